#include "Joystick.h"

#include "Vehicle.h"

Joystick::Joystick(const QString& name, QObject* parent)
    : QThread(parent)
    , _name(name)
{
}

Joystick::~Joystick()
{
    stopPolling();
    wait();
}

Vehicle* Joystick::pollingVehicle() const
{
    return _pollingVehicle;
}

void Joystick::startPolling(Vehicle* vehicle)
{
    _pollingVehicle = vehicle;
}

void Joystick::stopPolling()
{
    _pollingVehicle = nullptr;
    requestInterruption();
}

void Joystick::setCalibrated(bool calibrated)
{
    if (calibrated != _calibrated) {
        _calibrated = calibrated;
        emit calibratedChanged(_calibrated);
    }
}
