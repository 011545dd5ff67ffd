#pragma once

#include <QObject>

class Vehicle;

/// Holder of the vehicle's component manager (XML-defined component controls); created through the firmware plugin for a live
/// vehicle and released by the multi-vehicle manager before the vehicle goes.
class VyrComponentManager : public QObject
{
    Q_OBJECT

public:
    explicit VyrComponentManager(Vehicle* vehicle);

    Vehicle* vehicle() const { return _vehicle; }

private:
    Vehicle* _vehicle;
};
