#pragma once

#include "ProtocolTimer.h"
#include "Vehicle.h"

#include <QObject>
#include <QString>

/// The autopilot's automatic tuning of its attitude controllers, followed from the ground:
/// MAV_CMD_DO_AUTOTUNE_ENABLE starts it and is repeated once a second to learn the progress the
/// vehicle reports in the acknowledgement.
class Autotune : public QObject
{
    Q_OBJECT

public:
    explicit Autotune(Vehicle* vehicle);

signals:
    void autotuneChanged();

public slots:
    void handleEnabled();
    void sendMavlinkRequest();

public:
    Q_INVOKABLE void autotuneRequest();

    Q_PROPERTY(bool     autotuneEnabled     READ autotuneEnabled    NOTIFY autotuneChanged)
    Q_PROPERTY(bool     autotuneInProgress  READ autotuneInProgress NOTIFY autotuneChanged)
    Q_PROPERTY(float    autotuneProgress    READ autotuneProgress   NOTIFY autotuneChanged)
    Q_PROPERTY(QString  autotuneStatus      READ autotuneStatus     NOTIFY autotuneChanged)

    /// The vehicle is flying, or a run is being followed.
    bool    autotuneEnabled() const     { return _vehicle->flying() || _autotuneInProgress; }
    bool    autotuneInProgress() const  { return _autotuneInProgress; }
    float   autotuneProgress() const    { return _autotuneProgress; }
    QString autotuneStatus() const      { return _autotuneStatus; }

    static void ackHandler(void* data, int compId, MAV_RESULT result, uint8_t progress,
                           Vehicle::MavCmdResultFailureCode_t failureCode);

    static constexpr int kPollIntervalMSecs = 1000;

private:
    void _handleAck(MAV_RESULT result, uint8_t progress, Vehicle::MavCmdResultFailureCode_t failureCode);
    void _handleProgress(uint8_t progress);
    void _stopFollowing();

    Vehicle*        _vehicle;
    bool            _autotuneInProgress = false;
    float           _autotuneProgress   = 0.0f;
    QString         _autotuneStatus;
    bool            _disarmMessageDisplayed = false;
    /// A request has been sent and its outcome is not in yet: the next poll waits for it.
    bool            _requestOutstanding = false;
    ProtocolTimer   _pollTimer;
};
