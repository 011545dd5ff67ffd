#pragma once

#include <QPointer>
#include <QString>
#include <QThread>

class Vehicle;

/// One joystick. Polling binds it to a vehicle and runs on the joystick's own thread, which
/// sends the stick values to that vehicle (Vehicle::sendJoystickDataThreadSafe).
///
/// This base class has no device behind it: it remembers the vehicle it polls for and starts no
/// thread. Device back ends derive from it and read their device in run().
class Joystick : public QThread
{
    Q_OBJECT

    Q_PROPERTY(QString name       READ name       CONSTANT)
    Q_PROPERTY(bool    calibrated READ calibrated NOTIFY calibratedChanged)

public:
    explicit Joystick(const QString& name, QObject* parent = nullptr);
    ~Joystick() override;

    QString  name() const            { return _name; }
    /// Whether the joystick's axes have been calibrated.
    bool     calibrated() const      { return _calibrated; }
    void     setCalibrated(bool calibrated);
    /// The vehicle polled for; null when not polling or after that vehicle went away.
    Vehicle* pollingVehicle() const;

    /// Binds the joystick to the vehicle and starts polling for it.
    virtual void startPolling(Vehicle* vehicle);
    /// Lets go of the vehicle and asks the polling thread to end; the caller waits for it
    /// (QThread::wait).
    virtual void stopPolling();

signals:
    void calibratedChanged(bool calibrated);

private:
    QString           _name;
    QPointer<Vehicle> _pollingVehicle;
    bool              _calibrated = false;
};
