/*
 * Runs ESC calibration and bus actuator configuration by sending a command and then following the
 * vehicle's text messages. A start clears old warnings, connects the text handler and arms a
 * silence timer; every accepted "[cal] " text arms it again. Success, failure, a stop request or
 * the timeout closes the connection. The two calculators are static and independent of this state.
 */
#include "PowerComponentController.h"

#include "ProtocolTimer.h"
#include "Vehicle.h"

#include <cmath>
#include <limits>

namespace {

double scaled(double measured, double factor, double reported)
{
    if (!std::isfinite(measured) || !std::isfinite(factor) || !std::isfinite(reported)
            || measured == 0 || reported == 0) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    // Corrects the factor by the ratio of measured to reported: 12.6 V measured, divider 10 and
    // 12.0 V reported give 10.5.
    const double result = measured * factor / reported;
    return std::isfinite(result) && result > 0 ? result : std::numeric_limits<double>::quiet_NaN();
}

} // namespace

double PowerComponentController::voltageDividerFor(double measuredVolts, double divider, double vehicleVolts)
{
    return scaled(measuredVolts, divider, vehicleVolts);
}

double PowerComponentController::ampsPerVoltFor(double measuredAmps, double ampsPerVolt, double vehicleAmps)
{
    return scaled(measuredAmps, ampsPerVolt, vehicleAmps);
}

PowerComponentController::PowerComponentController()
{
    // A single shot timer owned by this object. When it fires, listening ends before the failure
    // is signalled, so a handler may start again at once.
    _silenceTimer = new ProtocolTimer(this);
    _silenceTimer->setSingleShot(true);
    _silenceTimer->setInterval(kSilenceTimeoutMsecs);
    connect(_silenceTimer, &ProtocolTimer::timeout, this, [this]() {
        _stopListening();
        emit calibrationFailed(tr("No answer from the vehicle"));
    });
}

// The offline editing vehicle counts as none, so no command is ever sent to it.
Vehicle* PowerComponentController::_liveVehicle() const
{
    Vehicle* vehicle = qobject_cast<Vehicle*>(_vehicle);
    return vehicle && !vehicle->isOfflineEditingVehicle() ? vehicle : nullptr;
}

void PowerComponentController::_startListening()
{
    _warningMessages.clear();
    Vehicle* vehicle = _liveVehicle();
    // A second start keeps the one connection.
    if (vehicle && !_textConnection) {
        _textConnection = connect(vehicle, &Vehicle::textMessageReceived, this, &PowerComponentController::_handleVehicleTextMessage);
    }
    _silenceTimer->start();
}

void PowerComponentController::_stopListening()
{
    // Resetting the handle after the disconnect makes listening() false and lets the next
    // _startListening() connect anew.
    disconnect(_textConnection);
    _textConnection = QMetaObject::Connection();
    _silenceTimer->stop();
}

void PowerComponentController::_addWarning(const QString& warning)
{
    if (_warningMessages.count() < kMaxWarnings) {
        _warningMessages.append(warning);
    }
}

void PowerComponentController::calibrateEsc()
{
    Vehicle* vehicle = _liveVehicle();
    if (!vehicle) {
        return;
    }
    // Listen before sending, so that an early answer is not missed.
    _startListening();
    vehicle->startCalibration(Vehicle::CalibrationEsc);
}

void PowerComponentController::startBusConfigureActuators()
{
    Vehicle* vehicle = _liveVehicle();
    if (!vehicle) {
        return;
    }
    _startListening();
    vehicle->sendMavCommand(vehicle->defaultComponentId(), MAV_CMD_PREFLIGHT_UAVCAN, true, 1);
}

void PowerComponentController::stopBusConfigureActuators()
{
    // Listening ends first, so texts that follow the stop command raise no signals; this happens
    // even when no live vehicle is left.
    _stopListening();
    if (Vehicle* vehicle = _liveVehicle()) {
        vehicle->sendMavCommand(vehicle->defaultComponentId(), MAV_CMD_PREFLIGHT_UAVCAN, true, 0);
    }
}

void PowerComponentController::_handleVehicleTextMessage(int vehicleId, int /*compId*/, int /*severity*/, QString text)
{
    Vehicle* vehicle = _liveVehicle();
    const QString calPrefix = QStringLiteral("[cal] ");
    if (!vehicle || vehicleId != vehicle->id() || !text.startsWith(calPrefix)) {
        return;
    }
    text = text.mid(calPrefix.length());
    _silenceTimer->start();     // the vehicle is still at it

    const QString startedPrefix = QStringLiteral("calibration started: ");
    const QString failedPrefix = QStringLiteral("calibration failed: ");
    const QString warningPrefix = QStringLiteral("config warning: ");
    const QString busFailPrefix = QStringLiteral("bus conf fail:");
    const QString busWarnPrefix = QStringLiteral("bus conf warn: ");

    if (text.startsWith(startedPrefix)) {
        // Two words are expected after the prefix, as in "2 esc". Any other count is signalled,
        // but listening goes on.
        if (text.mid(startedPrefix.length()).split(QLatin1Char(' ')).count() != 2) {
            emit incorrectFirmwareRevReporting();
        }
        return;
    }
    if (text == QLatin1String("Connect battery now")) {
        emit connectBattery();
    } else if (text == QLatin1String("Battery connected")) {
        emit batteryConnected();
    } else if (text.startsWith(failedPrefix)) {
        const QString rest = text.mid(failedPrefix.length());
        // A request to disconnect the battery does not end the procedure: the connection and the
        // timer stay active for what follows.
        if (rest.startsWith(QLatin1String("Disconnect battery"))) {
            emit disconnectBattery();
        } else {
            _stopListening();
            emit calibrationFailed(rest);
        }
    } else if (text.startsWith(QLatin1String("calibration done:"))) {
        // Stopping leaves _warningMessages untouched, so the collected warnings can still be
        // handed over here.
        _stopListening();
        emit calibrationSuccess(_warningMessages);
    } else {
        if (text.startsWith(warningPrefix)) {
            _addWarning(text.mid(warningPrefix.length()));
        }
        if (text.startsWith(busFailPrefix)) {
            _stopListening();
            emit calibrationFailed(text.mid(busFailPrefix.length()));
        } else if (text.startsWith(busWarnPrefix)) {
            _addWarning(text.mid(busWarnPrefix.length()));
        }
    }
}
