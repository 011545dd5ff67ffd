#pragma once

#include "MAVLinkLib.h"
#include "UASInterface.h"

#include <QLoggingCategory>

class Vehicle;

Q_DECLARE_LOGGING_CATEGORY(UASLog)

/// Per-vehicle object: owned by its vehicle, which hands it every received message.
class UAS : public UASInterface
{
    Q_OBJECT

public:
    /// uasId is the vehicle's MAVLink system id; vehicle may be null (then nothing is sent).
    UAS(int uasId, Vehicle* vehicle, QObject* parent = nullptr);

    int     getUASID() const override { return _uasId; }
    /// The vehicle it sends through; null once cleared.
    Vehicle* vehicle() const { return _vehicle; }
    /// Forgets the vehicle (before the vehicle is deleted): nothing is sent through it any more.
    void    clearVehicle() { _vehicle = nullptr; }
    quint64 getUptime() const override;

public slots:
    virtual void receiveMessage(mavlink_message_t message);
    void pairRX(int rxType, int rxSubType) override;

private:
    int      _uasId;
    qint64   _startTime;
    Vehicle* _vehicle;
};
