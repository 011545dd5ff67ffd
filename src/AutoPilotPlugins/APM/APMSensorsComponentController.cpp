/*
 * Runs the sensor calibrations of a vehicle and turns its answers into log lines, progress, side
 * pictures and button states. A start method normally sets _calTypeInProgress, which then decides
 * how incoming messages, acknowledgements and timeouts are read. Command results come in through
 * _mavCommandResult, where pending flags match them to the request they answer. Compass
 * calibration starts with a probe and then runs either on the vehicle or in _compassCal. Success,
 * failure and cancel meet in _stopCalibration, which drops the message connections, restores what
 * was changed and clears the type.
 */
#include "APMSensorsComponentController.h"

#include "APMSetupPages.h"
#include "AutoPilotPlugin.h"
#include "Fact.h"
#include "LinkConfiguration.h"
#include "LinkInterface.h"
#include "MAVLinkProtocol.h"
#include "ParameterManager.h"
#include "ProtocolTimer.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VehicleUserFeedback.h"
#include "VyrToolbox.h"

#include <QVariant>

Q_LOGGING_CATEGORY(APMSensorsComponentControllerLog, "APMSensorsComponentControllerLog")

namespace {

constexpr int kDefaultComponent = -1;
constexpr int kMagCalSuccess = 4;               // MAG_CAL_SUCCESS
// Both values travel as float command parameters. 16777215 is 2^24 - 1 and 16777216 is 2^24, which
// a float still holds exactly, so the integer comparisons in _handleAccelCalPosition can tell them
// apart.
constexpr int kAccelCalSuccess = 16777215;
constexpr int kAccelCalFailed = 16777216;

// The row is the compass index, also used for the bits of the calibration mask and for the
// _rgCompassCal arrays, so the order of the rows matters. Column 0 names the device id, column 1
// the use flag.
const char* const kCompassParams[3][2] = {
    {"COMPASS_DEV_ID", "COMPASS_USE"},
    {"COMPASS_DEV_ID2", "COMPASS_USE2"},
    {"COMPASS_DEV_ID3", "COMPASS_USE3"},
};

} // namespace

APMSensorsComponentController::APMSensorsComponentController()
{
    _answerTimer = new ProtocolTimer(this);
    _answerTimer->setSingleShot(true);
    _answerTimer->setInterval(kAnswerTimeoutMsecs);
    connect(_answerTimer, &ProtocolTimer::timeout, this, &APMSensorsComponentController::_answerTimedOut);

    // Without a vehicle (a page shown offline) there is nothing to calibrate and nothing to warn about.
    Vehicle* vehicle = _liveVehicle();
    if (vehicle) {
        _compassCal.setVehicle(vehicle);
    }
    connect(&_compassCal, &APMCompassCal::vehicleTextMessage, this, &APMSensorsComponentController::_handleUASTextMessage);
    connect(&_compassCal, &APMCompassCal::calibrationFinished, this, &APMSensorsComponentController::_compassCalFinished);

    if (vehicle) {
        // This connection is not tied to a calibration, unlike the message connections. The answer
        // to the compass probe arrives while no calibration type is set yet, and it would be
        // missed if results were connected only by _startLogCalibration.
        connect(vehicle, &Vehicle::mavCommandResult, this, &APMSensorsComponentController::_mavCommandResult);
        if (AutoPilotPlugin* plugin = vehicle->autopilotPlugin()) {
            // The first sensors page found is the source of the two setup-needed answers. Without
            // one the pointer stays null and both answer false.
            for (const QVariant& page : plugin->vehicleComponents()) {
                if (auto* sensors = qobject_cast<APMSensorsComponent*>(page.value<QObject*>())) {
                    _sensorsComponent = sensors;
                    break;
                }
            }
        }
    }
    if (_sensorsComponent) {
        connect(_sensorsComponent, &APMSensorsComponent::setupCompleteChanged, this, &APMSensorsComponentController::setupNeededChanged);
    } else if (vehicle) {
        qCWarning(APMSensorsComponentControllerLog) << "Sensors component is missing";
    }
}

APMSensorsComponentController::~APMSensorsComponentController()
{
    // Leaving the page mid-calibration: the vehicle is told to stop, the compass fit limit and
    // communication-lost detection come back (the ground-side run restores its own offsets).
    Vehicle* vehicle = _liveVehicle();
    // The compass run on the ground gets no command here, the onboard one has its own cancel
    // command, and the other kinds take the general stop. _stopCalibration is not used, so no
    // signals go to a page that is being closed.
    if (vehicle && _calTypeInProgress != CalTypeNone) {
        if (_calTypeInProgress == CalTypeOnboardCompass) {
            vehicle->sendMavCommand(vehicle->defaultComponentId(), MAV_CMD_DO_CANCEL_MAG_CAL, false);
        } else if (_calTypeInProgress != CalTypeOffboardCompass) {
            vehicle->stopCalibration(false);
        }
    }
    // This call and the next can run with no calibration in progress: each acts only if its flag
    // says that this controller changed the setting earlier.
    _restoreCompassCalFitness();
    _communicationLost(true);
}

bool APMSensorsComponentController::compassSetupNeeded() const
{
    return _sensorsComponent ? _sensorsComponent->compassSetupNeeded() : false;
}

bool APMSensorsComponentController::accelSetupNeeded() const
{
    return _sensorsComponent ? _sensorsComponent->accelSetupNeeded() : false;
}

// Switches communication-lost detection off for a calibration and on again afterwards.
// _commLostOff remembers that it was this controller that switched it off, so a call with true
// changes nothing when no call with false came before it, as after the simple accelerometer
// calibration.
void APMSensorsComponentController::_communicationLost(bool enabled)
{
    Vehicle* vehicle = _liveVehicle();
    if (!vehicle || !vehicle->vehicleLinkManager()) {
        return;
    }
    if (!enabled) {
        _commLostOff = true;
        vehicle->vehicleLinkManager()->setCommunicationLostEnabled(false);
    } else if (_commLostOff) {
        _commLostOff = false;
        vehicle->vehicleLinkManager()->setCommunicationLostEnabled(true);
    }
}

void APMSensorsComponentController::_connectMessages(bool connectIt)
{
    // The old connections go first, because a second connection to the same signal would handle
    // each message twice. The text connection is dropped here too but not made again: a caller
    // that wants the vehicle's texts connects them after this call.
    disconnect(_protocolConnection);
    disconnect(_textConnection);
    Vehicle* vehicle = _liveVehicle();
    if (!connectIt || !vehicle) {
        return;
    }
    if (vehicle->toolbox() && vehicle->toolbox()->mavlinkProtocol()) {
        _protocolConnection = connect(vehicle->toolbox()->mavlinkProtocol(), &MAVLinkProtocol::messageReceived,
                                      this, &APMSensorsComponentController::_mavlinkMessageReceived);
    }
}

// Callers set _calTypeInProgress first, because the buttons follow from it: motor interference
// enables Next, the two compass kinds enable Cancel, and gyro, level and pressure leave both
// disabled.
void APMSensorsComponentController::_startLogCalibration()
{
    // Each calibration starts with an empty log: the lines of an earlier one do not mix in.
    emit resetStatusTextArea();
    setShowOrientationCalArea(false);
    if (Vehicle* vehicle = _liveVehicle()) {
        disconnect(_textConnection);
        _textConnection = connect(vehicle, &Vehicle::textMessageReceived, this, &APMSensorsComponentController::_handleUASTextMessage);
    }
    emit setAllCalButtonsEnabled(false);
    _setButtonEnabled(_nextButton, _calTypeInProgress == CalTypeAccel || _calTypeInProgress == CalTypeCompassMot);
    _setButtonEnabled(_cancelButton, _calTypeInProgress == CalTypeOnboardCompass || _calTypeInProgress == CalTypeOffboardCompass);
    if (Vehicle* vehicle = _liveVehicle()) {
        if (vehicle->toolbox() && vehicle->toolbox()->mavlinkProtocol()) {
            disconnect(_protocolConnection);
            _protocolConnection = connect(vehicle->toolbox()->mavlinkProtocol(), &MAVLinkProtocol::messageReceived,
                                          this, &APMSensorsComponentController::_mavlinkMessageReceived);
        }
    }
}

// Gyro, level and pressure: the vehicle's COMMAND_ACK ends them, within the answer time.
void APMSensorsComponentController::_startVehicleCalibration()
{
    _communicationLost(false);
    _startLogCalibration();
    // _stopCalibration stops this timer, so an answer in time prevents the timeout.
    // cancelCalibration starts the same timer again for the answer to a cancel.
    _answerTimer->start();
}

// Does nothing without a vehicle or while another calibration is in progress. The type, the
// connections and the timer are in place before the request is sent, so that the acknowledgement
// finds a calibration to end. The level and pressure calibrations keep the same order.
void APMSensorsComponentController::calibrateGyro()
{
    Vehicle* vehicle = _liveVehicle();
    if (!vehicle || _calTypeInProgress != CalTypeNone) {
        return;
    }
    _calTypeInProgress = CalTypeGyro;
    _startVehicleCalibration();
    _appendStatusLog(tr("Requesting gyro calibration..."));
    vehicle->startCalibration(Vehicle::CalibrationGyro);
}

void APMSensorsComponentController::levelHorizon()
{
    Vehicle* vehicle = _liveVehicle();
    if (!vehicle || _calTypeInProgress != CalTypeNone) {
        return;
    }
    _calTypeInProgress = CalTypeLevelHorizon;
    _startVehicleCalibration();
    // Logged after the start helper, because that helper resets the log and would wipe out a line
    // written earlier.
    _appendStatusLog(tr("Hold the vehicle in its level flight position."));
    vehicle->startCalibration(Vehicle::CalibrationLevel);
}

void APMSensorsComponentController::calibratePressure()
{
    Vehicle* vehicle = _liveVehicle();
    if (!vehicle || _calTypeInProgress != CalTypeNone) {
        return;
    }
    _calTypeInProgress = CalTypePressure;
    _startVehicleCalibration();
    _appendStatusLog(tr("Requesting pressure calibration..."));
    vehicle->startCalibration(Vehicle::CalibrationPressure);
}

// No answer timer runs here, because the operator sets the pace: the calibration goes on until
// nextClicked acknowledges it and stops it as a success. The instructions go to the log, which the
// start helper has just emptied.
void APMSensorsComponentController::calibrateMotorInterference()
{
    Vehicle* vehicle = _liveVehicle();
    if (!vehicle || _calTypeInProgress != CalTypeNone) {
        return;
    }
    _calTypeInProgress = CalTypeCompassMot;
    _communicationLost(false);
    _startLogCalibration();
    _appendStatusLog(tr("Raise the throttle slowly to between 50% ~ 75% (the props will spin!) for 5 ~ 10 seconds."));
    _appendStatusLog(tr("Quickly bring the throttle back down to zero"));
    _appendStatusLog(tr("Press the Next button to complete the calibration"));
    vehicle->startCalibration(Vehicle::CalibrationMotorInterference);
}

void APMSensorsComponentController::calibrateAccel(bool doSimpleAccelCal)
{
    Vehicle* vehicle = _liveVehicle();
    if (!vehicle || _calTypeInProgress != CalTypeNone) {
        return;
    }
    _calTypeInProgress = CalTypeAccel;
    // The two forms end in different ways. The simple one becomes CalTypeAccelFast and ends with
    // the command's acknowledgement or the timeout. The six-sided one stays CalTypeAccel, for
    // which _handleCommandAck does not end anything: the position messages drive it, and no timer
    // limits it.
    if (doSimpleAccelCal) {
        _startLogCalibration();
        _calTypeInProgress = CalTypeAccelFast;
        _answerTimer->start();
        vehicle->startCalibration(Vehicle::CalibrationAccelSimple);
        return;
    }

    _communicationLost(false);
    emit resetStatusTextArea();
    emit setAllCalButtonsEnabled(false);
    _setButtonEnabled(_cancelButton, true);
    _setButtonEnabled(_nextButton, false);
    _orientationReset();
    _setProgress(0);
    // Must come before the text connection is made below, since this call drops any existing one.
    _connectMessages(true);
    // The vehicle's own texts ("Place vehicle level and press any key.", why it failed) go to
    // the log, which a failed calibration then shows.
    _textConnection = connect(vehicle, &Vehicle::textMessageReceived, this, &APMSensorsComponentController::_handleUASTextMessage);
    // Cancel stays enabled: every side of the procedure can be left.
    _setHelpText(tr("Hold still in the current orientation and press Next when ready"));
    // Marks left by an earlier run would be taken for this one. A side still flagged as in
    // progress would make _handleAccelCalPosition ignore the vehicle's request for it, and Next
    // would stay disabled.
    for (SideFlags& side : _side) {
        side.done = false;
        side.visible = true;
        side.inProgress = false;
    }
    _emitSides(true, true, true, false);
    setShowOrientationCalArea(true);
    // Sent last, so that the first position request finds the sides reset and the message
    // connection made.
    vehicle->startCalibration(Vehicle::CalibrationAccel);
}

// The calibration type stays CalTypeNone here; _fixedYawPending alone marks the request as open
// and blocks a second one. The end comes from _mavCommandResult. The first command parameter is
// the yaw, with zero for north, followed by the compass mask and the position.
void APMSensorsComponentController::calibrateCompassNorth(float lat, float lon, int mask)
{
    Vehicle* vehicle = _liveVehicle();
    if (!vehicle || _calTypeInProgress != CalTypeNone || _fixedYawPending) {
        return;
    }
    _startLogCalibration();
    _fixedYawPending = true;
    vehicle->sendMavCommand(vehicle->defaultComponentId(), MAV_CMD_FIXED_MAG_CAL_YAW, true,
                            0, float(mask), lat, lon);
}

// Sends a cancel although nothing is running: an accepting vehicle has onboard calibration, a
// refusing one does not. _probePending blocks a second probe and lets _mavCommandResult tell this
// answer from the one to a real cancel, which uses the same command.
void APMSensorsComponentController::calibrateCompass()
{
    Vehicle* vehicle = _liveVehicle();
    if (!vehicle || _calTypeInProgress != CalTypeNone || _probePending) {
        return;
    }
    // The answer tells whether the vehicle calibrates its compasses itself.
    _probePending = true;
    vehicle->sendMavCommand(vehicle->defaultComponentId(), MAV_CMD_DO_CANCEL_MAG_CAL, false);
}

// Matches a command result to the request that is waiting for it. Each branch clears its pending
// flag first, so a result is used once and one that nobody waits for is ignored. The result value
// counts only when the vehicle really answered; otherwise the request is treated as unanswered.
void APMSensorsComponentController::_mavCommandResult(int vehicleId, int /*component*/, int command, int result, int failureCode)
{
    Vehicle* vehicle = _liveVehicle();
    if (!vehicle || vehicleId != vehicle->id()) {
        return;
    }
    const bool answered = failureCode == Vehicle::MavCmdResultAnswered;

    if (command == MAV_CMD_DO_CANCEL_MAG_CAL && _probePending) {
        _probePending = false;
        if (!answered) {
            _appendStatusLog(tr("The vehicle did not answer."));
            _stopCalibration(StopCalibrationFailed);
            return;
        }
        if (result != MAV_RESULT_ACCEPTED) {
            // No onboard calibration: the ground station calibrates the compasses.
            _calTypeInProgress = CalTypeOffboardCompass;
            _startLogCalibration();
            _compassCal.startCalibration();
            // The start call returns no result, so running() tells whether the run began. If it
            // did not, the calibration is ended as failed here, and the buttons do not stay locked
            // waiting for an end.
            if (!_compassCal.running()) {
                _stopCalibration(StopCalibrationFailed);
            }
            return;
        }
        _calTypeInProgress = CalTypeOnboardCompass;
        // The reset comes before the loop that builds the mask, because that loop marks unused
        // compasses as complete. In the other order those marks would be lost and the run would
        // wait for reports that do not come.
        for (int i = 0; i < 3; i++) {
            _rgCompassCalProgress[i] = 0;
            _rgCompassCalComplete[i] = false;
        }
        _startLogCalibration();

        uint8_t compassMask = 0;
        for (int i = 0; i < 3; i++) {
            Fact* devId = getParameterFact(kDefaultComponent, QString::fromLatin1(kCompassParams[i][0]));
            Fact* use = getParameterFact(kDefaultComponent, QString::fromLatin1(kCompassParams[i][1]));
            // A compass takes part when it has a device id above zero and is switched on for use.
            // With the first and third in use the mask is 1 | 4 = 5.
            if (devId && use && devId->rawValue().toInt() > 0 && use->rawValue().toBool()) {
                compassMask |= uint8_t(1 << i);
            } else {
                // A compass left out is entered as finished and successful with fitness 0, because
                // _handleMagCalReport ends the run only when all three entries are complete. With
                // one compass in use, its single report is then enough.
                _rgCompassCalComplete[i] = true;
                _rgCompassCalSucceeded[i] = true;
                _rgCompassCalFitness[i] = 0;
            }
        }
        // The vehicle's own limit is saved and raised before the start command goes out; a larger
        // limit accepts a poorer fit. The pending flag makes sure that the saved value is written
        // back once, however the run ends.
        if (Fact* fit = getParameterFact(kDefaultComponent, QStringLiteral("COMPASS_CAL_FIT"))) {
            _previousCompassCalFitness = fit->rawValue().toFloat();
            _restoreCompassCalFitnessPending = true;
            fit->setRawValue(100.0);
        }
        _appendStatusLog(tr("Rotate the vehicle randomly around all axes until the progress bar fills all the way to the right ."));
        _startMagCalPending = true;
        // After the mask come no automatic retry, automatic saving of the result and no start
        // delay.
        vehicle->sendMavCommand(vehicle->defaultComponentId(), MAV_CMD_DO_START_MAG_CAL, true,
                                compassMask, 0, 1, 0, 0, 0, 0);
        return;
    }

    if (command == MAV_CMD_DO_START_MAG_CAL && _startMagCalPending) {
        _startMagCalPending = false;
        if (!answered || result != MAV_RESULT_ACCEPTED) {
            // Called before the type check, because _stopCalibration restores the limit only while
            // the type is still the onboard compass. When both calls are reached, the second finds
            // the flag cleared and does nothing.
            _restoreCompassCalFitness();
            if (_calTypeInProgress == CalTypeOnboardCompass) {
                _appendStatusLog(answered ? tr("The vehicle refused to start the compass calibration.")
                                          : tr("The vehicle did not answer."));
                _stopCalibration(StopCalibrationFailed);
            }
        }
        return;
    }

    // Next and Cancel use the same command in the six-sided calibration, so the pending flags tell
    // whose answer this is. The two are not open together: nextClicked returns while a cancel is
    // pending, and cancelCalibration holds its command back while Next is.
    if (command == MAV_CMD_ACCELCAL_VEHICLE_POS && _accelNextPending) {
        _accelNextPending = false;
        if (_calTypeInProgress != CalTypeAccel) {
            return;
        }
        // The operator cancelled while the position was unanswered. The held-back cancel goes out
        // now, whatever the vehicle said about the position.
        if (_accelCancelAfterNext) {
            _accelCancelAfterNext = false;
            _sendAccelCancel();
            return;
        }
        _setButtonEnabled(_cancelButton, true);
        if (answered && result == MAV_RESULT_ACCEPTED) {
            // The vehicle measures the side and then asks for the next one, which enables Next.
            return;
        }
        // _accelPosition is unchanged, so pressing Next again sends the same position. The help
        // text goes back from holding still to how the vehicle has to be placed.
        _setButtonEnabled(_nextButton, true);
        _setHelpText(_accelPositionText(_accelPosition));
        _appendStatusLog(answered ? tr("The vehicle did not take this position. Place the vehicle as shown and press Next again.")
                                  : tr("The vehicle did not answer. Press Next again."));
        return;
    }

    if (command == MAV_CMD_ACCELCAL_VEHICLE_POS && _accelCancelPending) {
        _accelCancelPending = false;
        if (_calTypeInProgress != CalTypeAccel) {
            return;
        }
        if (answered && result == MAV_RESULT_ACCEPTED) {
            _stopCalibration(StopCalibrationCancelled);
            return;
        }
        // The autopilot takes no cancel while it waits for a side: it ends the calibration only
        // once every position is done, or when it reboots. The page goes on following it, so
        // that the operator can finish it; a second Cancel only stops following it here.
        setWaitingForCancel(false);
        _setAccelCancelRefused(true);
        _setButtonEnabled(_cancelButton, true);
        const QString message = tr("The vehicle did not accept the cancel: its accelerometer calibration goes on and it "
                                   "keeps asking for the next position. The vehicle ends the calibration only when every "
                                   "position has been done, or when it reboots. Finish the calibration by placing the "
                                   "vehicle as asked and pressing Next for each position, or press Stop Following to "
                                   "leave it and reboot the vehicle to end it.");
        _appendStatusLog(message);
        VehicleUserFeedback::instance()->showAppMessage(message);
        return;
    }

    if (command == MAV_CMD_FIXED_MAG_CAL_YAW && _fixedYawPending) {
        _fixedYawPending = false;
        if (answered && result == MAV_RESULT_ACCEPTED) {
            _appendStatusLog(tr("Successfully completed"));
            _stopCalibration(StopCalibrationSuccessShowLog);
        } else {
            _appendStatusLog(tr("Failed"));
            _stopCalibration(StopCalibrationFailed);
        }
    }
}

void APMSensorsComponentController::_compassCalFinished(int outcome)
{
    // The end of a ground-side run counts only while that run is the calibration in progress. One
    // that comes after the calibration was stopped must not end whatever was started since.
    if (_calTypeInProgress != CalTypeOffboardCompass) {
        return;
    }
    switch (outcome) {
    case CalWorkerThread::Succeeded:
        _stopCalibration(StopCalibrationSuccessShowLog);
        break;
    case CalWorkerThread::Cancelled:
        _stopCalibration(StopCalibrationCancelled);
        break;
    default:
        _stopCalibration(StopCalibrationFailed);
        break;
    }
}

void APMSensorsComponentController::_answerTimedOut()
{
    if (_calTypeInProgress == CalTypeNone) {
        return;
    }
    // Written before the stop, so that the log already holds the reason when the failure is shown.
    // This covers an unanswered start as well as an unanswered cancel.
    _appendStatusLog(tr("The vehicle did not answer."));
    _stopCalibration(StopCalibrationFailed);
}

void APMSensorsComponentController::_mavlinkMessageReceived(LinkInterface* /*link*/, mavlink_message_t message)
{
    Vehicle* vehicle = _liveVehicle();
    if (!vehicle || message.sysid != vehicle->id()) {
        return;
    }
    switch (message.msgid) {
    case MAVLINK_MSG_ID_COMMAND_LONG: {
        mavlink_command_long_t command;
        mavlink_msg_command_long_decode(&message, &command);
        // The vehicle asks for a side by sending the position command itself, with the position in
        // the float param1. This is a request, not the answer to a position sent by Next, which
        // arrives in _mavCommandResult.
        if (command.command == MAV_CMD_ACCELCAL_VEHICLE_POS && _calTypeInProgress == CalTypeAccel) {
            _handleAccelCalPosition(static_cast<int>(command.param1));
        }
        break;
    }
    case MAVLINK_MSG_ID_COMMAND_ACK:
        _handleCommandAck(message);
        break;
    case MAVLINK_MSG_ID_MAG_CAL_PROGRESS:
        if (_calTypeInProgress == CalTypeOnboardCompass) {
            _handleMagCalProgress(message);
        }
        break;
    case MAVLINK_MSG_ID_MAG_CAL_REPORT:
        if (_calTypeInProgress == CalTypeOnboardCompass) {
            _handleMagCalReport(message);
        }
        break;
    default:
        break;
    }
}

void APMSensorsComponentController::_handleCommandAck(const mavlink_message_t& message)
{
    mavlink_command_ack_t ack;
    mavlink_msg_command_ack_decode(&message, &ack);
    // Acknowledgements of other commands, such as the compass and position commands, are left to
    // _mavCommandResult.
    if (ack.command != MAV_CMD_PREFLIGHT_CALIBRATION) {
        return;
    }
    // The six-sided calibration's cancel is another command: its own result answers it.
    if (waitingForCancel() && _calTypeInProgress != CalTypeNone && _calTypeInProgress != CalTypeOffboardCompass
            && _calTypeInProgress != CalTypeOnboardCompass && _calTypeInProgress != CalTypeAccel) {
        // The answer to the user's cancel.
        _stopCalibration(StopCalibrationCancelled);
        return;
    }
    switch (_calTypeInProgress) {
    case CalTypeGyro:
    case CalTypeLevelHorizon:
    case CalTypePressure:
    case CalTypeAccelFast:
        if (ack.result == MAV_RESULT_ACCEPTED) {
            _appendStatusLog(tr("Successfully completed"));
            _stopCalibration(StopCalibrationSuccessShowLog);
        } else {
            _appendStatusLog(tr("Failed"));
            _stopCalibration(StopCalibrationFailed);
        }
        break;
    // For the other kinds an acknowledgement is not the end: the six-sided calibration ends by its
    // position messages, motor interference by Next.
    default:
        break;
    }
}

void APMSensorsComponentController::_handleAccelCalPosition(int position)
{
    struct Step { int inProgressSide; int doneSide; double progress; };
    // The side the vehicle now asks for, and the one it has finished.
    static const Step steps[] = {
        {SideDown, -1, -1},
        {SideLeft, SideDown, 0.17},
        {SideRight, SideLeft, 0.34},
        {SideNoseDown, SideRight, 0.51},
        {SideTailDown, SideNoseDown, 0.68},
        {SideUpsideDown, SideTailDown, 0.85},
    };
    if (position == kAccelCalSuccess) {
        _stopCalibration(StopCalibrationSuccess);
        return;
    }
    if (position == kAccelCalFailed) {
        _stopCalibration(StopCalibrationFailed);
        return;
    }
    // The table below has six rows for positions 1 to 6, so any other value would index outside
    // it. Position 3 reads row 2: the right side is now in progress, the left side is done and the
    // progress is 0.34.
    if (position < 1 || position > 6) {
        return;
    }
    const Step& step = steps[position - 1];
    _accelPosition = position;
    // A repeated request for the side already in progress stops here. Without this check it would
    // enable Next again while the vehicle is still measuring, and replace the text that asks to
    // hold still.
    if (_side[step.inProgressSide].inProgress) {
        return;
    }
    // The vehicle's own texts name the position too, but only in the log, and its first one
    // ("press any key") stays the last shown until it sends another: the position it asks
    // for is said above the pictures.
    _setHelpText(_accelPositionText(position));
    // The first row holds -1: no side is finished when the vehicle asks for the level position, so
    // the progress stays where it is.
    if (step.doneSide >= 0) {
        _side[step.doneSide].done = true;
        _side[step.doneSide].inProgress = false;
        _setProgress(step.progress);
    }
    // Next confirms the side the vehicle asks for; a vehicle that carries on with a calibration
    // it started earlier may begin with any side.
    _setButtonEnabled(_nextButton, true);
    _side[step.inProgressSide].inProgress = true;
    _emitSides(true, false, true, true);
}

QString APMSensorsComponentController::_accelPositionText(int position)
{
    switch (position) {
    case 1:  return tr("Place the vehicle level and press Next.");
    case 2:  return tr("Place the vehicle on its LEFT side and press Next.");
    case 3:  return tr("Place the vehicle on its RIGHT side and press Next.");
    case 4:  return tr("Place the vehicle nose DOWN and press Next.");
    case 5:  return tr("Place the vehicle nose UP (tail down) and press Next.");
    case 6:  return tr("Place the vehicle on its BACK (upside down) and press Next.");
    default: return QString();
    }
}

void APMSensorsComponentController::_handleMagCalProgress(const mavlink_message_t& message)
{
    mavlink_mag_cal_progress_t progress;
    mavlink_msg_mag_cal_progress_decode(&message, &progress);
    if (progress.compass_id < 3) {
        int compasses = 0;
        for (int bit = 0; bit < 3; bit++) {
            compasses += (progress.cal_mask >> bit) & 1;
        }
        if (compasses > 0) {
            // Each compass contributes its share of the whole. With two in the mask, 80% and 60%
            // become 40 and 30, and the bar shows 0.7. The division drops fractions, so three
            // compasses at 100% give 33 each and 0.99. A mask with none of the three bits set
            // would divide by zero, so it leaves the old share.
            _rgCompassCalProgress[progress.compass_id] = uint8_t(qMin<int>(progress.completion_pct, 100) / compasses);
        }
    }
    const int sum = _rgCompassCalProgress[0] + _rgCompassCalProgress[1] + _rgCompassCalProgress[2];
    _setProgress(double(sum) / 100.0);
}

void APMSensorsComponentController::_handleMagCalReport(const mavlink_message_t& message)
{
    mavlink_mag_cal_report_t report;
    mavlink_msg_mag_cal_report_decode(&message, &report);
    bool recorded = false;
    // Only the first report of a compass counts. A repeated one leaves its result as it is, and
    // because recorded stays false it does not log the request to continue rotating again.
    if (report.compass_id < 3 && !_rgCompassCalComplete[report.compass_id]) {
        const bool success = report.cal_status == kMagCalSuccess;
        _appendStatusLog(success ? tr("Compass %1 calibration complete").arg(report.compass_id)
                                 : tr("Compass %1 calibration below quality threshold").arg(report.compass_id));
        _rgCompassCalComplete[report.compass_id] = true;
        _rgCompassCalSucceeded[report.compass_id] = success;
        _rgCompassCalFitness[report.compass_id] = report.fitness;
        recorded = true;
    }
    // One failed compass does not end the run early: the verdict waits until each entry is
    // complete, and then a single failure fails the whole. The fitness and success signals go out
    // before _stopCalibration, so they are known when the end is announced.
    if (_rgCompassCalComplete[0] && _rgCompassCalComplete[1] && _rgCompassCalComplete[2]) {
        emit compass1CalFitnessChanged(_rgCompassCalFitness[0]);
        emit compass2CalFitnessChanged(_rgCompassCalFitness[1]);
        emit compass3CalFitnessChanged(_rgCompassCalFitness[2]);
        emit compass1CalSucceededChanged(_rgCompassCalSucceeded[0]);
        emit compass2CalSucceededChanged(_rgCompassCalSucceeded[1]);
        emit compass3CalSucceededChanged(_rgCompassCalSucceeded[2]);
        if (_rgCompassCalSucceeded[0] && _rgCompassCalSucceeded[1] && _rgCompassCalSucceeded[2]) {
            _appendStatusLog(tr("All compasses calibrated successfully"));
            _appendStatusLog(tr("YOU MUST REBOOT YOUR VEHICLE NOW FOR NEW SETTINGS TO TAKE AFFECT"));
            // This code keeps the log on the page, which matters here because the log holds the
            // reboot notice. Plain success would reset it.
            _stopCalibration(StopCalibrationSuccessShowLog);
        } else {
            _appendStatusLog(tr("Compass calibration failed"));
            _appendStatusLog(tr("YOU MUST REBOOT YOUR VEHICLE NOW AND RETRY COMPASS CALIBRATION PRIOR TO FLIGHT"));
            _stopCalibration(StopCalibrationFailed);
        }
    } else if (recorded) {
        _appendStatusLog(tr("Continue rotating..."));
    }
}

void APMSensorsComponentController::_handleUASTextMessage(int uasId, int /*compId*/, int /*severity*/, QString text)
{
    Vehicle* vehicle = _liveVehicle();
    if (!vehicle || uasId != vehicle->id()) {
        return;
    }
    const QString lower = text.toLower();
    // The comparison ignores case and looks only at the start of the text. "PreArm: Compass not
    // calibrated" is dropped, while "Place vehicle level and press any key." goes to the log.
    for (const char* prefix : {"prearm:", "ekf", "arm", "initialising"}) {
        if (lower.startsWith(QLatin1String(prefix))) {
            return;
        }
    }
    _appendStatusLog(text);
}

void APMSensorsComponentController::nextClicked()
{
    Vehicle* vehicle = _liveVehicle();
    if (!vehicle || !vehicle->vehicleLinkManager()) {
        return;
    }
    // Position 0 means that the vehicle has not asked for a side yet, so there is nothing to
    // confirm. The pending flags keep a double click from sending a second command before the
    // first is answered.
    if (_calTypeInProgress == CalTypeAccel) {
        // Each side is confirmed with the position the vehicle asked for. A key press (an
        // acknowledgement) would do only until the vehicle has been sent any position: the
        // "failed" one of a refused cancel ends the key presses for the rest of the calibration.
        if (_accelPosition < 1 || _accelNextPending || _accelCancelPending) {
            return;
        }
        _accelNextPending = true;
        _setHelpText(tr("Hold the vehicle still while it measures this position."));
        _setButtonEnabled(_nextButton, false);
        _setButtonEnabled(_cancelButton, false);
        vehicle->sendMavCommand(vehicle->defaultComponentId(), MAV_CMD_ACCELCAL_VEHICLE_POS, false /* showError */,
                                float(_accelPosition));
        return;
    }
    // The primary link is held weakly; locking it keeps it alive until the message has been handed
    // over, and gives null if the link is gone.
    SharedLinkInterfacePtr link = vehicle->vehicleLinkManager()->primaryLink().lock();
    if (!link || !vehicle->toolbox() || !vehicle->toolbox()->mavlinkProtocol()) {
        return;
    }
    MAVLinkProtocol* protocol = vehicle->toolbox()->mavlinkProtocol();
    mavlink_message_t message;
    mavlink_msg_command_ack_pack_chan(static_cast<uint8_t>(protocol->systemId()), static_cast<uint8_t>(protocol->componentId()),
                                      link->mavlinkChannel(), &message, 0, 1, 0, 0, 0, 0);
    vehicle->sendMessageOnLinkThreadSafe(link.get(), message);
    // The acknowledgement just sent is what ends the motor interference run on the vehicle, so it
    // has to go out before the page stops. No answer is awaited.
    if (_calTypeInProgress == CalTypeCompassMot) {
        _stopCalibration(StopCalibrationSuccess);
    }
}

// How a cancel ends depends on the kind: the onboard compass stops at once, the ground-side
// compass when its run ends, the six-sided calibration when the vehicle accepts, and the others
// with an acknowledgement or the timeout. Cancel is disabled first, so that one press gives one
// request.
void APMSensorsComponentController::cancelCalibration()
{
    Vehicle* vehicle = _liveVehicle();
    _setButtonEnabled(_cancelButton, false);
    if (_calTypeInProgress == CalTypeOffboardCompass) {
        setWaitingForCancel(true);
        if (_compassCal.running()) {
            _compassCal.cancelCalibration();     // the run's end stops the calibration
        } else {
            _stopCalibration(StopCalibrationCancelled);
        }
    } else if (_calTypeInProgress == CalTypeOnboardCompass) {
        if (vehicle) {
            vehicle->sendMavCommand(vehicle->defaultComponentId(), MAV_CMD_DO_CANCEL_MAG_CAL, true);
        }
        // The page does not wait for the vehicle here. The answer that comes later finds no probe
        // pending and is ignored by _mavCommandResult.
        _stopCalibration(StopCalibrationCancelled);
    } else if (_calTypeInProgress == CalTypeAccel && _accelCancelRefused) {
        // The vehicle would refuse the cancel again: the page stops following the calibration,
        // which the vehicle keeps running until every position is done or it reboots.
        _stopCalibration(StopCalibrationCancelled);
        VehicleUserFeedback::instance()->showAppMessage(
            tr("The page no longer follows the accelerometer calibration. The vehicle keeps running it until every "
               "position has been done or it reboots: reboot the vehicle before flight."));
    } else if (_calTypeInProgress == CalTypeAccel) {
        // The autopilot answers the calibration stop command "unsupported" during its six-sided
        // calibration: it is told instead that the calibration failed, with the vehicle-position
        // command and the failed value. Only its acceptance ends the calibration; a refusal
        // (the autopilot goes on asking for the side) is told to the operator.
        if (!vehicle) {
            _stopCalibration(StopCalibrationCancelled);
            return;
        }
        if (_accelNextPending) {
            // One position command at a time: the cancel follows Next's answer.
            _accelCancelAfterNext = true;
            setWaitingForCancel(true);
            return;
        }
        _sendAccelCancel();
    } else if (_calTypeInProgress != CalTypeNone) {
        setWaitingForCancel(true);
        // The vehicle's COMMAND_ACK ends it; a silent vehicle ends it as failed.
        _answerTimer->start();
        // Without a vehicle no stop is sent, but the timer already runs and still ends the
        // calibration.
        if (vehicle) {
            vehicle->stopCalibration(true);
        }
    }
}

void APMSensorsComponentController::_sendAccelCancel()
{
    Vehicle* vehicle = _liveVehicle();
    // A cancel that is still unanswered is not sent again, so the one pending flag always stands
    // for one command.
    if (!vehicle || _accelCancelPending) {
        return;
    }
    _accelCancelPending = true;
    setWaitingForCancel(true);
    _setButtonEnabled(_cancelButton, false);
    vehicle->sendMavCommand(vehicle->defaultComponentId(), MAV_CMD_ACCELCAL_VEHICLE_POS, false /* showError */,
                            float(kAccelCalFailed));
}

void APMSensorsComponentController::_setAccelCancelRefused(bool refused)
{
    if (_accelCancelRefused != refused) {
        _accelCancelRefused = refused;
        emit accelCancelRefusedChanged();
    }
}

void APMSensorsComponentController::_restoreCompassCalFitness()
{
    if (!_restoreCompassCalFitnessPending) {
        return;
    }
    // The flag is used up by the first call, so a later one cannot overwrite a limit that was
    // changed after the run.
    _restoreCompassCalFitnessPending = false;
    if (Fact* fit = getParameterFact(kDefaultComponent, QStringLiteral("COMPASS_CAL_FIT"))) {
        fit->setRawValue(double(_previousCompassCalFitness));
    }
}

// Calibration changes these offsets on the vehicle, so the values held here are requested again.
// This happens after a failed or cancelled run too.
void APMSensorsComponentController::_refreshParams()
{
    _refreshParameters({"COMPASS_OFS_X", "COMPASS_OFS_Y", "COMPASS_OFS_Z", "INS_ACCOFFS_X", "INS_ACCOFFS_Y", "INS_ACCOFFS_Z"},
                       {"COMPASS_", "INS_"});
}

// The common end of a calibration, also used when a compass probe or a fixed-yaw request fails
// before any type was set. The order matters: pending state and connections go first, the steps
// that depend on the type come next, and the signals that announce the end come last.
void APMSensorsComponentController::_stopCalibration(StopCalibrationCode code)
{
    _answerTimer->stop();
    // A late answer to a cancel or a side belongs to this calibration only.
    _accelCancelPending = false;
    _accelNextPending = false;
    _accelCancelAfterNext = false;
    _accelPosition = 0;
    _setAccelCancelRefused(false);
    disconnect(_protocolConnection);
    disconnect(_textConnection);
    _communicationLost(true);

    emit setAllCalButtonsEnabled(true);
    _setButtonEnabled(_nextButton, false);
    _setButtonEnabled(_cancelButton, false);

    // Reads the type, so it has to stay above the line that clears it.
    if (_calTypeInProgress == CalTypeOnboardCompass) {
        _restoreCompassCalFitness();
    }

    _showCalibrationStopped(code == StopCalibrationSuccess);
    // Only plain success gets here, which the six-sided accelerometer and motor interference
    // calibrations report. Firmware without the parameter skips the step.
    if (code == StopCalibrationSuccess && parameterExists(kDefaultComponent, QStringLiteral("COMPASS_LEARN"))) {
        if (Fact* learn = getParameterFact(kDefaultComponent, QStringLiteral("COMPASS_LEARN"))) {
            learn->setRawValue(0);
        }
    }

    _refreshParams();

    // The signals below still need the kind, but the type is cleared before they are sent. A slot
    // that starts the next calibration at once would otherwise be turned away by the check in the
    // start methods.
    const CalType_t kind = _calTypeInProgress;
    _calTypeInProgress = CalTypeNone;
    switch (code) {
    case StopCalibrationSuccess:
        _setHelpText(tr("Calibration complete"));
        emit resetStatusTextArea();
        emit calibrationComplete(kind);
        break;
    case StopCalibrationSuccessShowLog:
        emit calibrationComplete(kind);
        break;
    // Failed and cancelled runs share this branch; the argument tells them apart.
    // calibrationComplete is not sent for either.
    default:
        _showCalibrationNotDone(code == StopCalibrationCancelled);
        break;
    }
}
