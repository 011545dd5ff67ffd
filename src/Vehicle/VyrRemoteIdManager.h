#pragma once

#include <QObject>

class Vehicle;

/// Holder of the vehicle's Remote ID manager; created through the firmware plugin for a live
/// vehicle and released by the multi-vehicle manager before the vehicle goes.
class VyrRemoteIdManager : public QObject
{
    Q_OBJECT

public:
    explicit VyrRemoteIdManager(Vehicle* vehicle);

    Vehicle* vehicle() const { return _vehicle; }

private:
    Vehicle* _vehicle;
};
