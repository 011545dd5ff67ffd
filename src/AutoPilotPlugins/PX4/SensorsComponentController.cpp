/*
 * Drives sensor calibration from the page and translates the vehicle's progress texts into
 * buttons, help texts and the state of six orientations. A calibrate call opens the text
 * connection and sends the command; the visual part begins only when the vehicle answers with
 * "calibration started". Later texts update the sides until one reports done, cancelled or failed,
 * and _stopCalibration() then restores the buttons, refreshes parameters and clears the flags. The
 * in-progress flags tell the text handler and the stop step which sensor is running.
 */
#include "SensorsComponentController.h"

#include "Fact.h"
#include "LinkConfiguration.h"
#include "LinkInterface.h"
#include "ParameterManager.h"
#include "ProtocolTimer.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VehicleUserFeedback.h"

Q_LOGGING_CATEGORY(SensorsComponentControllerLog, "SensorsComponentControllerLog")

namespace {
constexpr int kDefaultComponent = -1;
}

// The reset acknowledgement has its own lasting connection, apart from the text connection that
// exists only during a calibration.
SensorsComponentController::SensorsComponentController()
{
    if (Vehicle* vehicle = _liveVehicle()) {
        connect(vehicle, &Vehicle::sensorsParametersResetAck, this, &SensorsComponentController::_handleParametersReset);
    }
}

void SensorsComponentController::_startLogCalibration()
{
    _unknownFirmwareVersion = false;
    setShowOrientationCalArea(false);
    if (Vehicle* vehicle = _liveVehicle()) {
        // Drops an earlier connection first; with two of them each text would be logged and
        // handled twice.
        disconnect(_textConnection);
        _textConnection = connect(vehicle, &Vehicle::textMessageReceived, this, &SensorsComponentController::_handleUASTextMessage);
    }
    // Cancel stays disabled until the vehicle confirms the start, when _startVisualCalibration()
    // enables it.
    _setButtonEnabled(_cancelButton, false);
    _setCalibrationActive(true);
}

void SensorsComponentController::_setCalibrationActive(bool active)
{
    // Signals only on a real change, so repeated calls with the same value are silent.
    if (active != _calibrationActive) {
        _calibrationActive = active;
        emit calibrationActiveChanged();
    }
}

void SensorsComponentController::_setCalButtonsEnabled(bool enabled)
{
    for (QQuickItem* button : {_compassButton.data(), _gyroButton.data(), _accelButton.data(), _airspeedButton.data(),
                               _levelButton.data(), _setOrientationsButton.data()}) {
        _setButtonEnabled(button, enabled);
    }
}

// Called once the vehicle has reported a start: locks the calibration buttons, allows cancelling,
// and resets the orientations and the progress bar.
void SensorsComponentController::_startVisualCalibration()
{
    _setCalButtonsEnabled(false);
    _setButtonEnabled(_cancelButton, true);
    _orientationReset();
    _setProgress(0);
}

// As in the other calibrate methods, the text connection is made before the command goes out, so
// the first reply is caught. Without a live vehicle nothing happens.
void SensorsComponentController::calibrateCompass()
{
    if (Vehicle* vehicle = _liveVehicle()) {
        _startLogCalibration();
        vehicle->startCalibration(Vehicle::CalibrationMag);
    }
}

void SensorsComponentController::calibrateGyro()
{
    if (Vehicle* vehicle = _liveVehicle()) {
        _startLogCalibration();
        vehicle->startCalibration(Vehicle::CalibrationGyro);
    }
}

void SensorsComponentController::calibrateAccel()
{
    if (Vehicle* vehicle = _liveVehicle()) {
        _startLogCalibration();
        vehicle->startCalibration(Vehicle::CalibrationAccel);
    }
}

void SensorsComponentController::calibrateLevel()
{
    if (Vehicle* vehicle = _liveVehicle()) {
        _startLogCalibration();
        vehicle->startCalibration(Vehicle::CalibrationLevel);
    }
}

void SensorsComponentController::calibrateAirspeed()
{
    if (Vehicle* vehicle = _liveVehicle()) {
        _startLogCalibration();
        vehicle->startCalibration(Vehicle::CalibrationAirspeed);
    }
}

void SensorsComponentController::cancelCalibration()
{
    // Set before the command is sent: when "calibration cancelled" comes back, this flag separates
    // a cancel asked for here from one counted as a failure. The calibration stays active until
    // that text arrives.
    setWaitingForCancel(true);
    _setButtonEnabled(_cancelButton, false);
    if (Vehicle* vehicle = _liveVehicle()) {
        vehicle->sendMavCommand(vehicle->defaultComponentId(), MAV_CMD_PREFLIGHT_CALIBRATION, true);
    }
}

void SensorsComponentController::resetFactoryParameters()
{
    if (_calibrationActive) {
        // Resetting the calibration the vehicle is in the middle of would leave it half done.
        qCWarning(SensorsComponentControllerLog) << "Factory reset refused while a calibration runs";
        return;
    }
    if (Vehicle* vehicle = _liveVehicle()) {
        vehicle->resetSensorsParameters();
    }
}

// Maps the vehicle's word for the side facing down to an index into _side: "front" is nose down,
// "back" is tail down. Matching is exact, and an unknown word gives -1, which callers must test
// before indexing.
int SensorsComponentController::_sideOf(const QString& word) const
{
    if (word == QLatin1String("down"))  return SideDown;
    if (word == QLatin1String("up"))    return SideUpsideDown;
    if (word == QLatin1String("left"))  return SideLeft;
    if (word == QLatin1String("right")) return SideRight;
    if (word == QLatin1String("front")) return SideNoseDown;
    if (word == QLatin1String("back"))  return SideTailDown;
    return -1;
}

void SensorsComponentController::_handleUASTextMessage(int uasId, int /*compId*/, int /*severity*/, QString text)
{
    Vehicle* vehicle = _liveVehicle();
    if (!vehicle || uasId != vehicle->id()) {
        return;
    }

    // Progress texts are handled first and return early, which keeps them out of the status log.
    // "progress <42>" sets the bar to 0.42, and 130 is limited to 1.0.
    if (text.contains(QLatin1String("progress <"))) {
        const int open = text.lastIndexOf(QLatin1Char('<'));
        const int close = text.indexOf(QLatin1Char('>'), open + 1);
        // A missing '>' gives -1 and fails this test, so a cut-off text leaves the bar as it was.
        if (close > open) {
            bool ok = false;
            const int percent = text.mid(open + 1, close - open - 1).toInt(&ok);
            if (ok) {
                if (_progressBar) {
                    _setProgress(double(qBound(0, percent, 100)) / 100.0);
                } else {
                    qCWarning(SensorsComponentControllerLog) << "Internal error";
                }
            }
        }
        return;
    }

    _appendStatusLog(text);

    // Once the version is found unsupported, texts are only logged; the next calibration start
    // clears the flag.
    if (_unknownFirmwareVersion) {
        return;
    }
    const QString calPrefix = QStringLiteral("[cal] ");
    if (!text.startsWith(calPrefix)) {
        return;
    }
    const QString rest = text.mid(calPrefix.length());

    const QString startedPrefix = QStringLiteral("calibration started: ");
    if (rest.startsWith(startedPrefix)) {
        const QStringList words = rest.mid(startedPrefix.length()).split(QLatin1Char(' '));
        if (words.count() != 2 && words.first().toInt() != 2) {
            _unknownFirmwareVersion = true;
            _appendStatusLog(tr("Unsupported calibration firmware version, using log"));
            return;
        }
        // For "calibration started: 2 mag" the words are "2" and "mag". Without a second word the
        // type is empty and no sensor flag is set.
        const QString type = words.count() > 1 ? words.at(1) : QString();
        _startVisualCalibration();
        if (type == QLatin1String("accel") || type == QLatin1String("mag") || type == QLatin1String("gyro")) {
            // Clears what an earlier run left, since each type below only switches on the sides it
            // needs.
            for (SideFlags& side : _side) {
                side.done = false;
                side.visible = false;
                side.inProgress = false;
            }
            _setHelpText(tr("Place your vehicle into one of the Incomplete orientations shown below and hold it still"));
            if (type == QLatin1String("accel")) {
                _accelCalInProgress = true;
                for (SideFlags& side : _side) {
                    side.visible = true;
                }
            } else if (type == QLatin1String("mag")) {
                _magCalInProgress = true;
                // 63 has all six bits set, so every side is wanted when the vehicle lacks the
                // parameter.
                int sides = 63;
                if (parameterExists(kDefaultComponent, QStringLiteral("CAL_MAG_SIDES"))) {
                    sides = int(getParameterFact(kDefaultComponent, QStringLiteral("CAL_MAG_SIDES"))->rawValue().toFloat());
                }
                // One bit per side, in the order tail, nose, left, right, upside down, down. A
                // value of 38 (2 + 4 + 32) shows nose down, left and down.
                _side[SideTailDown].visible = (sides & (1 << 0)) != 0;
                _side[SideNoseDown].visible = (sides & (1 << 1)) != 0;
                _side[SideLeft].visible = (sides & (1 << 2)) != 0;
                _side[SideRight].visible = (sides & (1 << 3)) != 0;
                _side[SideUpsideDown].visible = (sides & (1 << 4)) != 0;
                _side[SideDown].visible = (sides & (1 << 5)) != 0;
            } else {
                _gyroCalInProgress = true;
                // The gyro needs a single resting position, so only this side is shown.
                _side[SideDown].visible = true;
            }
            _emitSides(true, true, true, false);
            setShowOrientationCalArea(true);
        } else if (type == QLatin1String("airspeed")) {
            _airspeedCalInProgress = true;
        } else if (type == QLatin1String("level")) {
            _levelCalInProgress = true;
        }
        return;
    }

    if (rest.endsWith(QLatin1String("orientation detected"))) {
        // The first word names the side: "left orientation detected" gives SideLeft. With an
        // unknown word no side changes, yet the help text is still updated.
        const int side = _sideOf(rest.section(QLatin1Char(' '), 0, 0));
        if (side >= 0) {
            _side[side].inProgress = true;
            // Only the compass needs turning within a side; the other sensors want the vehicle
            // held still.
            if (_magCalInProgress) {
                _side[side].rotate = true;
            }
        }
        _setHelpText(_magCalInProgress ? tr("Rotate the vehicle continuously as shown in the diagram until marked as Completed")
                                       : tr("Hold still in the current orientation"));
        _emitSides(false, false, true, true);
        return;
    }

    // Moves the side from in progress to done and ends its rotation hint. The calibration itself
    // continues until a closing text arrives.
    if (rest.endsWith(QLatin1String("side done, rotate to a different side"))) {
        const int side = _sideOf(rest.section(QLatin1Char(' '), 0, 0));
        if (side >= 0) {
            _side[side].inProgress = false;
            _side[side].done = true;
            _side[side].rotate = false;
        }
        _setHelpText(tr("Place you vehicle into one of the orientations shown below and hold it still"));
        _emitSides(true, false, true, true);
        return;
    }

    if (rest.endsWith(QLatin1String("side already completed"))) {
        _setHelpText(tr("Orientation already completed, place you vehicle into one of the incomplete orientations shown below and hold it still"));
        return;
    }

    if (rest.startsWith(QLatin1String("calibration done:"))) {
        _stopCalibration(StopCalibrationSuccess);
        return;
    }
    if (rest.startsWith(QLatin1String("calibration cancelled"))) {
        // A cancellation that was not requested through cancelCalibration() is treated as a
        // failure.
        _stopCalibration(waitingForCancel() ? StopCalibrationCancelled : StopCalibrationFailed);
        return;
    }
    if (rest.startsWith(QLatin1String("calibration failed"))) {
        _stopCalibration(StopCalibrationFailed);
    }
}

void SensorsComponentController::_refreshParams()
{
    _refreshParameters({"CAL_MAG0_ID", "CAL_MAG1_ID", "CAL_MAG2_ID", "CAL_MAG0_ROT", "CAL_MAG1_ROT", "CAL_MAG2_ROT"},
                       {"CAL_", "SENS_"});
}

// The common end for every outcome. The text connection goes first, so later texts are neither
// logged nor handled, and parameters are refreshed even after a failure or a cancel.
void SensorsComponentController::_stopCalibration(StopCalibrationCode code)
{
    disconnect(_textConnection);
    _setCalButtonsEnabled(true);
    _setButtonEnabled(_cancelButton, false);
    _showCalibrationStopped(code == StopCalibrationSuccess);
    _refreshParams();

    switch (code) {
    case StopCalibrationSuccess:
        _setHelpText(tr("Calibration complete"));
        // Airspeed and level runs do not raise this signal. The sensor flags are read here and
        // just below, so they must not be cleared before the switch.
        if (!_airspeedCalInProgress && !_levelCalInProgress) {
            emit resetStatusTextArea();
        }
        if (_magCalInProgress) {
            emit magCalComplete();
        }
        break;
    default:
        _showCalibrationNotDone(code == StopCalibrationCancelled);
        break;
    }
    _magCalInProgress = false;
    _accelCalInProgress = false;
    _gyroCalInProgress = false;
    _airspeedCalInProgress = false;
    _levelCalInProgress = false;
    // Comes last, so resetFactoryParameters() keeps refusing until the rest of the clean-up is
    // through.
    _setCalibrationActive(false);
}

void SensorsComponentController::_handleParametersReset(bool success)
{
    if (success) {
        VehicleUserFeedback::instance()->showAppMessage(tr("Reset successful"));
        // Parameters are read again one second after the acknowledgement, not at once. Each
        // acknowledgement gets its own timer, a child of this controller, so it cannot outlive it.
        auto* timer = new ProtocolTimer(this);
        timer->setSingleShot(true);
        connect(timer, &ProtocolTimer::timeout, this, [this, timer]() {
            _refreshParams();
            // deleteLater() rather than delete, because the timer is still emitting its own signal
            // here.
            timer->deleteLater();
        });
        timer->start(1000);
    } else {
        VehicleUserFeedback::instance()->showAppMessage(tr("Reset failed"));
    }
}
