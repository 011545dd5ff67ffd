/*
 * Runs the radio calibration wizard, which turns a stream of channel values into stick mapping,
 * ranges, trims and reversals and writes them as parameters. _rcChannelsChanged() stores and
 * announces each usable sample and, while a step is active, hands it to that step's input function
 * from the state table. Those functions detect a stick, wait until it settles and call
 * _advanceState(). _currentStep ties it together: -1 is idle, any other value is a table row.
 * Next, Cancel and a finished write go through the same table or through _stopCalibration(), which
 * returns the page and the vehicle to idle.
 */
#include "RadioComponentController.h"

#include "Fact.h"
#include "ProtocolTimeSource.h"
#include "UAS.h"
#include "Vehicle.h"
#include "VehicleUserFeedback.h"
#include "VyrLoggingCategory.h"
#include "VyrMAVLink.h"

#include <QQmlProperty>
#include <QSettings>

VYR_LOGGING_CATEGORY(RadioComponentControllerLog, "RadioComponentControllerLog")

namespace {

// The constructor reads and the destructor writes under this group and key; they must stay the
// same in both for the mode to survive.
const char* const kSettingsGroup           = "RadioCalibration";
const char* const kSettingsKeyTransmitterMode = "TransmitterMode";

// File names only. _setHelpImage() puts the folder of the transmitter mode in front, so each
// picture is needed once for mode 1 and once for mode 2.
const char* const kImageHome            = "radioHome.png";
const char* const kImageCenter          = "radioCenter.png";
const char* const kImageThrottleUp      = "radioThrottleUp.png";
const char* const kImageThrottleDown    = "radioThrottleDown.png";
const char* const kImageYawLeft         = "radioYawLeft.png";
const char* const kImageYawRight        = "radioYawRight.png";
const char* const kImageRollLeft        = "radioRollLeft.png";
const char* const kImageRollRight       = "radioRollRight.png";
const char* const kImagePitchUp         = "radioPitchUp.png";
const char* const kImagePitchDown       = "radioPitchDown.png";
const char* const kImageSwitchMinMax    = "radioSwitchMinMax.png";

// QT_TRANSLATE_NOOP only marks the text for extraction; the translation is looked up later by tr()
// in _setupCurrentState(). tr() uses the class name as context, so the context given here has to
// match it.
const char* const kMsgBeginPX4 = QT_TRANSLATE_NOOP("RadioComponentController",
    "Lower the Throttle stick all the way down as shown in diagram.\n\n"
    "It is recommended to disconnect all motors for additional safety, however, the system is designed to not arm during the calibration.\n\n"
    "Click Next to continue");
const char* const kMsgBeginAPM = QT_TRANSLATE_NOOP("RadioComponentController",
    "Lower the Throttle stick all the way down as shown in diagram.\n"
    "Reset all transmitter trims to center.\n\n"
    "Please ensure all motor power is disconnected AND all props are removed from the vehicle.\n\n"
    "Click Next to continue");
const char* const kMsgBeginRover = QT_TRANSLATE_NOOP("RadioComponentController",
    "Center the Throttle stick as shown in diagram.\n"
    "Reset all transmitter trims to center.\n\n"
    "Please ensure all motor power is disconnected from the vehicle.\n\n"
    "Click Next to continue");
const char* const kMsgThrottleUp   = QT_TRANSLATE_NOOP("RadioComponentController", "Move the Throttle stick all the way up and hold it there...");
const char* const kMsgThrottleDown = QT_TRANSLATE_NOOP("RadioComponentController", "Move the Throttle stick all the way down and leave it there...");
const char* const kMsgYawLeft      = QT_TRANSLATE_NOOP("RadioComponentController", "Move the Yaw stick all the way to the left and hold it there...");
const char* const kMsgYawRight     = QT_TRANSLATE_NOOP("RadioComponentController", "Move the Yaw stick all the way to the right and hold it there...");
const char* const kMsgRollLeft     = QT_TRANSLATE_NOOP("RadioComponentController", "Move the Roll stick all the way to the left and hold it there...");
const char* const kMsgRollRight    = QT_TRANSLATE_NOOP("RadioComponentController", "Move the Roll stick all the way to the right and hold it there...");
const char* const kMsgPitchDown    = QT_TRANSLATE_NOOP("RadioComponentController", "Move the Pitch stick all the way down and hold it there...");
const char* const kMsgPitchUp      = QT_TRANSLATE_NOOP("RadioComponentController", "Move the Pitch stick all the way up and hold it there...");
const char* const kMsgPitchCenter  = QT_TRANSLATE_NOOP("RadioComponentController", "Allow the Pitch stick to move back to center...");
const char* const kMsgSwitchMinMax = QT_TRANSLATE_NOOP("RadioComponentController",
    "Move all the transmitter switches and/or dials back and forth to their extreme positions.");
const char* const kMsgComplete     = QT_TRANSLATE_NOOP("RadioComponentController",
    "All settings have been captured. Click Next to write the new parameters to your board.");

// Function-mapping parameters, by function (roll, pitch, yaw, throttle).
const char* const kMapParamsPX4[] = { "RC_MAP_ROLL", "RC_MAP_PITCH", "RC_MAP_YAW", "RC_MAP_THROTTLE" };
const char* const kMapParamsOther[] = { "RCMAP_ROLL", "RCMAP_PITCH", "RCMAP_YAW", "RCMAP_THROTTLE" };

/// The wizard saw the channel move through enough of its range to take the extremes it saw.
bool rangeMeasured(const RadioComponentController::ChannelCalibration& info)
{
    // Both ends must pass their limit. A channel that reached only its upper end counts as not
    // measured, because its lower end would be a guess.
    return info.rcMin <= RadioComponentController::kValidMinLimit && info.rcMax >= RadioComponentController::kValidMaxLimit;
}

} // namespace

RadioComponentController::RadioComponentController()
{
    // Until the first sample arrives, every channel reads as a centred stick.
    for (int& value : _rcRawValue) {
        value = kPwmCenter;
    }
    for (int& value : _rcValueSave) {
        value = kPwmCenter;
    }

    // Firmwares differ in how they store a reversed channel: a boolean RCn_REVERSED, or RCn_REV
    // with -1 or 1. Channel 1 decides for all channels, and both loading and writing follow the
    // two members set here.
    if (parameterExists(-1, QStringLiteral("RC1_REVERSED"))) {
        _revParamFormat = QStringLiteral("RC%1_REVERSED");
        _revParamIsBool = true;
    } else {
        _revParamFormat = QStringLiteral("RC%1_REV");
        _revParamIsBool = false;
    }

    if (Vehicle* vehicle = qobject_cast<Vehicle*>(_vehicle)) {
        connect(vehicle, &Vehicle::rcChannelsChanged, this, &RadioComponentController::_rcChannelsChanged);
    }

    QSettings settings;
    settings.beginGroup(QLatin1String(kSettingsGroup));
    // Anything but 1 or 2, including text that toInt() turns into 0, falls back to mode 2, since
    // _setHelpImage() has a folder only for these two.
    _transmitterMode = settings.value(QLatin1String(kSettingsKeyTransmitterMode), 2).toInt();
    if (_transmitterMode != 1 && _transmitterMode != 2) {
        _transmitterMode = 2;
    }

    // Marks every function as unmapped before samples come in. The values stored on the vehicle
    // are loaded later, by start().
    _resetInternalCalibrationValues();
}

RadioComponentController::~RadioComponentController()
{
    // Leaving the page in the middle of a calibration ends it as Cancel does: the vehicle is
    // told to stop and nothing is written.
    if (_currentStep != -1) {
        _currentStep = -1;
        if (Vehicle* vehicle = _liveVehicle()) {
            vehicle->stopCalibration(_px4Vehicle());
        }
    }
    QSettings settings;
    settings.beginGroup(QLatin1String(kSettingsGroup));
    // The mode is saved only here; setTransmitterMode() changes it in memory.
    settings.setValue(QLatin1String(kSettingsKeyTransmitterMode), _transmitterMode);
}

// Guards the commands to the vehicle and the loading and writing of its calibration. Code that
// needs just the vehicle's type or firmware casts _vehicle directly and so also works with the
// offline editing one.
Vehicle* RadioComponentController::_liveVehicle() const
{
    Vehicle* vehicle = qobject_cast<Vehicle*>(_vehicle);
    return vehicle && !vehicle->isOfflineEditingVehicle() ? vehicle : nullptr;
}

bool RadioComponentController::_px4Vehicle() const
{
    // False without a vehicle as well, which selects the texts and parameter names of the other
    // autopilots.
    Vehicle* vehicle = qobject_cast<Vehicle*>(_vehicle);
    return vehicle && vehicle->px4Firmware();
}

const RadioComponentController::stateMachineEntry* RadioComponentController::_getStateMachineEntry(int step) const
{

    // A row holds the function, text, picture, sample handler, Next action and Skip action. Stick
    // steps have no Next action and advance on their own once the stick settles; step 0, the
    // switch step and the last one wait for the user. A function's _inputStickDetect row must come
    // before its _inputStickMin row, because the latter listens only to the channel the former has
    // mapped.
    static const stateMachineEntry kStatesPX4[] = {
        { RadioComponentController::rcCalFunctionNone,     kMsgBeginPX4,     kImageHome,         &RadioComponentController::_inputCenterWaitBegin, &RadioComponentController::_saveAllTrims, nullptr },
        { RadioComponentController::rcCalFunctionThrottle, kMsgThrottleUp,   kImageThrottleUp,   &RadioComponentController::_inputStickDetect,     nullptr,           nullptr },
        { RadioComponentController::rcCalFunctionThrottle, kMsgThrottleDown, kImageThrottleDown, &RadioComponentController::_inputStickMin,        nullptr,           nullptr },
        { RadioComponentController::rcCalFunctionYaw,      kMsgYawRight,     kImageYawRight,     &RadioComponentController::_inputStickDetect,     nullptr,           nullptr },
        { RadioComponentController::rcCalFunctionYaw,      kMsgYawLeft,      kImageYawLeft,      &RadioComponentController::_inputStickMin,        nullptr,           nullptr },
        { RadioComponentController::rcCalFunctionRoll,     kMsgRollRight,    kImageRollRight,    &RadioComponentController::_inputStickDetect,     nullptr,           nullptr },
        { RadioComponentController::rcCalFunctionRoll,     kMsgRollLeft,     kImageRollLeft,     &RadioComponentController::_inputStickMin,        nullptr,           nullptr },
        { RadioComponentController::rcCalFunctionPitch,    kMsgPitchUp,      kImagePitchUp,      &RadioComponentController::_inputStickDetect,     nullptr,           nullptr },
        { RadioComponentController::rcCalFunctionPitch,    kMsgPitchDown,    kImagePitchDown,    &RadioComponentController::_inputStickMin,        nullptr,           nullptr },
        { RadioComponentController::rcCalFunctionPitch,    kMsgPitchCenter,  kImageHome,         &RadioComponentController::_inputCenterWait,      nullptr,           nullptr },
        { RadioComponentController::rcCalFunctionNone,     kMsgSwitchMinMax, kImageSwitchMinMax, &RadioComponentController::_inputSwitchMinMax,    &RadioComponentController::_advanceState, nullptr },
        { RadioComponentController::rcCalFunctionNone,     kMsgComplete,     kImageThrottleDown, nullptr,                   &RadioComponentController::_writeCalibration, nullptr },
    };

    // The table has 12 rows, so valid steps are 0 to 11.
    constexpr int kStepCount = int(sizeof(kStatesPX4) / sizeof(kStatesPX4[0]));
    // The table of the other autopilots differs only in step 0's text.
    static const stateMachineEntry kOtherStep0 = { rcCalFunctionNone, kMsgBeginAPM, kImageHome,
                                                   &RadioComponentController::_inputCenterWaitBegin,
                                                   &RadioComponentController::_saveAllTrims, nullptr };

    if (step < 0 || step >= kStepCount) {
        qWarning() << "Bad step value" << step;
        // Falls back to the first row instead of returning null; the idle value -1 would end up
        // here too, so callers check for it first.
        step = 0;
    }
    // A static entry, like the table, so the returned pointer stays valid after the call.
    if (step == 0 && !_px4Vehicle()) {
        return &kOtherStep0;
    }
    return &kStatesPX4[step];
}

// Rovers and boats get their own text and picture for step 0 on any firmware, PX4 included,
// because their throttle starts centred. All later steps are shared.
bool RadioComponentController::_roverStep0() const
{
    Vehicle* vehicle = qobject_cast<Vehicle*>(_vehicle);
    return _currentStep == 0 && vehicle
           && VyrMAVLink::vehicleClass(static_cast<MAV_TYPE>(vehicle->vehicleType())) == VyrMAVLink::RoverBoat;
}

const char* RadioComponentController::_stepImage() const
{
    // Asked both on entering a step and on a change of mode, so the redrawn picture matches the
    // step, with the rover case included.
    return _roverStep0() ? kImageCenter : _getStateMachineEntry(_currentStep)->image;
}

void RadioComponentController::_setItemText(QQuickItem* item, const QString& text)
{
    if (!item) {
        qWarning() << "Internal error";
        return;
    }
    // text belongs to the QML type and can only be reached by name, whereas enabled is a setter of
    // QQuickItem itself.
    QQmlProperty::write(item, QStringLiteral("text"), text);
}

void RadioComponentController::_setItemEnabled(QQuickItem* item, bool enabled)
{
    if (!item) {
        qWarning() << "Internal error";
        return;
    }
    item->setEnabled(enabled);
}

//-----------------------------------------------------------------------------
// Channel samples

void RadioComponentController::_rcChannelsChanged(int channelCount, int* pwmValues)
{
    // The vehicle's count may exceed the 18 values it hands over: nothing past them is read,
    // counted or stored.
    const int count = qBound(0, channelCount, int(kMaxChannels));
    // Each value is stored before the step's handler runs, because a handler can advance the
    // wizard and _setupCurrentState() then copies _rcRawValue as the new baseline.
    for (int channel = 0; channel < count; channel++) {
        const int value = pwmValues[channel];
        // -1 marks a channel without a value; its last value is kept and nothing is signalled.
        if (value == -1) {
            continue;
        }
        _rcRawValue[channel] = value;
        emit channelRCValueChanged(channel, value);

        // Read before the handler runs, so the sample that completes a mapping isn't yet announced
        // for its new function; the next one is.
        const rcCalFunctions function = _rgChannelInfo[channel].function;
        if (function != rcCalFunctionNone) {
            _emitFunctionValue(function, value);
        }

        // The count is taken only while idle, so the number of channels that are validated and
        // written can't change in the middle of a calibration. A message without a usable value
        // leaves it as it was.
        if (_currentStep == -1) {
            if (_chanCount != count) {
                _chanCount = count;
                emit channelCountChanged(_chanCount);
            }
        } else {
            // Looked up again for each channel, because a handler may advance the step in the
            // middle of this loop. The remaining channels of the same message then go to the next
            // step's handler. The last row has none.
            const stateMachineEntry* state = _getStateMachineEntry(_currentStep);
            if (state->rcInputFn) {
                (this->*state->rcInputFn)(state->function, channel, value);
            }
        }
    }
}

void RadioComponentController::_emitFunctionValue(rcCalFunctions function, int value)
{
    switch (function) {
    case rcCalFunctionRoll:     emit rollChannelRCValueChanged(value); break;
    case rcCalFunctionPitch:    emit pitchChannelRCValueChanged(value); break;
    case rcCalFunctionYaw:      emit yawChannelRCValueChanged(value); break;
    case rcCalFunctionThrottle: emit throttleChannelRCValueChanged(value); break;
    default: break;
    }
}

int RadioComponentController::_functionValue(rcCalFunctions function) const
{
    // kMaxChannels stands for "not mapped". It is one past the last index, so it has to be tested
    // before it is used on the arrays; an unmapped stick reads as centred.
    const int channel = _rgFunctionChannelMapping[function];
    return channel == kMaxChannels ? kPwmCenter : _rcRawValue[channel];
}

int RadioComponentController::_functionReversed(rcCalFunctions function) const
{
    const int channel = _rgFunctionChannelMapping[function];
    // The mapping test must stay first: the && then keeps the out-of-range index away from
    // _rgChannelInfo.
    return channel != kMaxChannels && _rgChannelInfo[channel].reversed ? 1 : 0;
}

//-----------------------------------------------------------------------------
// Input actions

void RadioComponentController::_inputCenterWaitBegin(rcCalFunctions /*function*/, int /*channel*/, int /*value*/)
{
    // No stick is detected in step 0. The user decides when the sticks are in place, and Next then
    // takes the trims through _saveAllTrims().
    _setItemEnabled(_nextButton, true);
}

bool RadioComponentController::_stickSettleComplete(int value)
{
    // The stick is settled when it stays within kSettleDelta of the reference for more than
    // kSettleMsecs. A larger move sets a new reference and restarts the wait. Small moves don't
    // shift the reference, so a slow drift adds up and restarts it as well.
    if (qAbs(_stickDetectValue - value) > kSettleDelta) {
        // Still moving.
        _stickDetectValue = value;
        _stickDetectSettleStarted = false;
        return false;
    }
    const qint64 now = ProtocolTimeSource::instance()->monotonicMSecs();
    // The first quiet sample only starts the clock, so at least two are needed before the stick
    // can count as settled.
    if (!_stickDetectSettleStarted) {
        _stickDetectSettleStarted = true;
        _stickDetectSettleStart = now;
        return false;
    }
    return now - _stickDetectSettleStart > kSettleMsecs;
}

void RadioComponentController::_inputStickDetect(rcCalFunctions function, int channel, int value)
{
    // A channel mapped in an earlier step is ignored, so moving the throttle during the yaw step
    // can't give it a second function.
    if (_rgChannelInfo[channel].function != rcCalFunctionNone) {
        return;
    }

    if (_stickDetectChannel == kMaxChannels) {
        // Compared with the value saved when the step began, not with the centre, so a control
        // that rests far from the centre isn't taken for a moving stick. The first channel past
        // the threshold is the candidate for the rest of the step.
        if (qAbs(_rcValueSave[channel] - value) > kStickDetectDelta) {
            _stickDetectChannel = channel;
            _stickDetectValue = value;
        }
        return;
    }
    // Other channels have to be turned away before _stickSettleComplete() is called, because it
    // keeps one shared reference and their values would restart the wait.
    if (channel != _stickDetectChannel || !_stickSettleComplete(value)) {
        return;
    }

    ChannelCalibration& info = _rgChannelInfo[channel];
    // The mapping is kept in both directions: by function for reading a stick's value, and by
    // channel for sorting incoming samples. Both must change together.
    _rgFunctionChannelMapping[function] = channel;
    info.function = function;
    // The Detect steps ask for up or right, which raises the value on a normal channel. From a
    // saved 1500, settling at 1900 means not reversed with rcMax 1900; settling at 1100 means
    // reversed with rcMin 1100.
    info.reversed = value < _rcValueSave[channel];
    if (info.reversed) {
        info.rcMin = value;
    } else {
        info.rcMax = value;
    }
    _signalAllAttitudeValueChanges();
    _advanceState();
}

void RadioComponentController::_inputStickMin(rcCalFunctions function, int channel, int value)
{
    // Only the channel mapped in the Detect step counts here, so other sticks may move freely.
    if (_rgFunctionChannelMapping[function] != channel) {
        return;
    }
    ChannelCalibration& info = _rgChannelInfo[channel];
    if (_stickDetectChannel == kMaxChannels) {
        // The stick is now at the opposite end, which is the low side on a normal channel and the
        // high side on a reversed one.
        if ((!info.reversed && value < kStickMinLow) || (info.reversed && value > kStickMinHigh)) {
            _stickDetectChannel = channel;
            _stickDetectValue = value;
        }
        return;
    }
    if (!_stickSettleComplete(value)) {
        return;
    }
    // Fills in the extreme the Detect step left open. Following the reversed example, a stick that
    // settles at 1900 sets rcMax to 1900 beside the rcMin of 1100. rcMin thus stays the smaller
    // number, and the direction lives only in the reversed flag.
    if (info.reversed) {
        info.rcMax = value;
    } else {
        info.rcMin = value;
    }
    // The throttle's neutral position is its low end, so this replaces the trim taken in step 0.
    if (function == rcCalFunctionThrottle) {
        info.rcTrim = value;
    }
    _advanceState();
}

void RadioComponentController::_inputCenterWait(rcCalFunctions function, int channel, int value)
{
    if (_rgFunctionChannelMapping[function] != channel) {
        return;
    }
    if (_stickDetectChannel == kMaxChannels) {
        // Waits for the stick to return near the centre and settle there. Nothing is stored,
        // because the trims were already taken in step 0.
        if (qAbs(kPwmCenter - value) < kCenterDelta) {
            _stickDetectChannel = channel;
            _stickDetectValue = value;
        }
        return;
    }
    if (_stickSettleComplete(value)) {
        _advanceState();
    }
}

void RadioComponentController::_inputSwitchMinMax(rcCalFunctions /*function*/, int channel, int value)
{
    ChannelCalibration& info = _rgChannelInfo[channel];
    // Stick channels have their range by now; this step collects extremes only for the channels
    // left over. It never advances by itself, since only the user knows when all switches have
    // been moved.
    if (info.function != rcCalFunctionNone) {
        return;
    }
    // Values close to the centre are no extreme and leave the range alone.
    if (qAbs(kPwmCenter - value) <= kStickDetectDelta) {
        return;
    }
    // The range only widens: with rcMax at 1900, samples of 2010 and then 1950 leave it at 2010.
    if (value >= kPwmCenter) {
        info.rcMax = qMax(info.rcMax, value);
    } else {
        info.rcMin = qMin(info.rcMin, value);
    }
}

void RadioComponentController::_saveAllTrims()
{
    // The position at the moment Next is clicked becomes the trim of each channel the receiver
    // reports. The throttle's is replaced later, and _validateCalibration() adjusts the others.
    for (int channel = 0; channel < _chanCount; channel++) {
        _rgChannelInfo[channel].rcTrim = _rcRawValue[channel];
    }
    _advanceState();
}

//-----------------------------------------------------------------------------
// The wizard

void RadioComponentController::_setupCurrentState()
{
    const stateMachineEntry* state = _getStateMachineEntry(_currentStep);
    // The rover text isn't in the state table, so it has to be chosen here.
    const char* instructions = _roverStep0() ? kMsgBeginRover : state->instructions;
    _setItemText(_statusText, tr(instructions));
    _setHelpImage(_stepImage());

    // A step must start without a candidate channel, or its handler would carry on with the stick
    // of the previous step. The values saved here are the baseline from which _inputStickDetect()
    // measures movement.
    _stickDetectChannel = kMaxChannels;
    _stickDetectSettleStarted = false;
    _rcCalSaveCurrentValues();

    // A row without an action disables its button, so the user can't click past a step that is
    // waiting for a stick.
    _setItemEnabled(_nextButton, state->nextFn != nullptr);
    _setItemEnabled(_skipButton, state->skipFn != nullptr);
}

void RadioComponentController::_advanceState()
{
    // Has no check for the end of the table: the last row's Next action is _writeCalibration(),
    // which doesn't advance.
    _currentStep++;
    _setupCurrentState();
}

void RadioComponentController::_rcCalSaveCurrentValues()
{
    for (int channel = 0; channel < kMaxChannels; channel++) {
        _rcValueSave[channel] = _rcRawValue[channel];
    }
}

void RadioComponentController::start()
{
    // Brings the items to their idle state, so the page should have set them before it calls
    // start(). It also ends a calibration that is still running.
    _stopCalibration();
    // Without a live vehicle there is nothing stored to read.
    if (_liveVehicle()) {
        _setInternalCalibrationValuesFromParameters();
    }
}

void RadioComponentController::nextButtonClicked()
{
    // One button serves both uses: it reads Calibrate while idle and Next during the wizard.
    if (_currentStep == -1) {
        _startCalibration();
        return;
    }
    const stateMachineEntry* state = _getStateMachineEntry(_currentStep);
    if (state && state->nextFn) {
        (this->*state->nextFn)();
    } else {
        qWarning() << "Internal error: nullptr _getStateMachineEntry return";
    }
}

void RadioComponentController::skipButtonClicked()
{
    if (_currentStep == -1) {
        qWarning() << "Internal error: _currentStep == -1";
        return;
    }
    const stateMachineEntry* state = _getStateMachineEntry(_currentStep);
    if (state && state->skipFn) {
        (this->*state->skipFn)();
    } else {
        qWarning() << "Internal error: nullptr _getStateMachineEntry return";
    }
}

void RadioComponentController::cancelButtonClicked()
{
    _stopCalibration();
}

void RadioComponentController::_startCalibration()
{
    // Checked before anything changes, so a refused start leaves the loaded values and the idle
    // page as they were.
    if (_chanCount < kMinChannelCount) {
        Vehicle* vehicle = qobject_cast<Vehicle*>(_vehicle);
        // The message names the vehicle's own autopilot.
        const QString autopilot = !vehicle || vehicle->px4Firmware() ? QStringLiteral("PX4") : vehicle->firmwareTypeString();
        VehicleUserFeedback::instance()->showAppMessage(
            tr("Detected %1 radio channels. To operate %2, you need at least %3 channels.")
                .arg(_chanCount).arg(autopilot).arg(kMinChannelCount));
        return;
    }

    // The loaded mapping has to go first: _inputStickDetect() skips channels that already have a
    // function, so a stick mapped from the vehicle's parameters would never be detected.
    _resetInternalCalibrationValues();
    if (Vehicle* vehicle = _liveVehicle()) {
        vehicle->startCalibration(Vehicle::CalibrationRadio);
    }
    _setItemText(_nextButton, tr("Next"));
    _setItemEnabled(_cancelButton, true);
    // Set before _setupCurrentState(), which picks the row by it. From now on samples also reach
    // the step handlers.
    _currentStep = 0;
    _setupCurrentState();
}

void RadioComponentController::_stopCalibration()
{
    // Comes first, so that whatever follows already finds the wizard idle.
    _currentStep = -1;
    if (Vehicle* vehicle = _liveVehicle()) {
        vehicle->stopCalibration(_px4Vehicle());
        // Replaces the wizard's working values with those of the parameters, so a cancelled run
        // leaves no half-measured mapping on the page.
        _setInternalCalibrationValuesFromParameters();
    } else {
        _resetInternalCalibrationValues();
    }
    // The items may not be set yet or may already be gone, and the helpers would log an error for
    // null, so each is tested here.
    if (_statusText) {
        _setItemText(_statusText, QString());
    }
    if (_nextButton) {
        _setItemText(_nextButton, tr("Calibrate"));
        _setItemEnabled(_nextButton, true);
    }
    if (_cancelButton) {
        _setItemEnabled(_cancelButton, false);
    }
    if (_skipButton) {
        _setItemEnabled(_skipButton, false);
    }
    _setHelpImage(kImageCenter);
}

//-----------------------------------------------------------------------------
// Values

void RadioComponentController::_resetInternalCalibrationValues()
{
    for (ChannelCalibration& info : _rgChannelInfo) {
        info = ChannelCalibration();
    }
    // kMaxChannels marks the function as unmapped; 0 can't serve, because it is the index of the
    // first channel.
    for (int& channel : _rgFunctionChannelMapping) {
        channel = kMaxChannels;
    }
    _signalAllAttitudeValueChanges();
}

void RadioComponentController::_setInternalCalibrationValuesFromParameters()
{
    // Cleared before loading, so a function without a valid channel parameter ends up unmapped
    // instead of keeping the one from the wizard.
    for (ChannelCalibration& info : _rgChannelInfo) {
        info.function = rcCalFunctionNone;
    }
    for (int& channel : _rgFunctionChannelMapping) {
        channel = kMaxChannels;
    }

    for (int channel = 0; channel < kMaxChannels; channel++) {
        ChannelCalibration& info = _rgChannelInfo[channel];
        const int n = channel + 1;
        // RCn_MIN stands for the channel's whole set of parameters. A firmware with fewer channels
        // lacks the higher numbers, and those get the defaults in the else branch.
        if (parameterExists(-1, QStringLiteral("RC%1_MIN").arg(n))) {
            Fact* trim = getParameterFact(-1, QStringLiteral("RC%1_TRIM").arg(n));
            Fact* min = getParameterFact(-1, QStringLiteral("RC%1_MIN").arg(n));
            Fact* max = getParameterFact(-1, QStringLiteral("RC%1_MAX").arg(n));
            info.rcTrim = trim ? trim->rawValue().toInt() : kPwmCenter;
            info.rcMin = min ? min->rawValue().toInt() : 1100;
            info.rcMax = max ? max->rawValue().toInt() : 1900;
            info.reversed = false;
            Fact* rev = getParameterFact(-1, _revParamFormat.arg(n), false);
            if (rev) {
                if (_revParamIsBool) {
                    info.reversed = rev->rawValue().toBool();
                } else {
                    bool ok = false;
                    const float value = rev->rawValue().toFloat(&ok);
                    // Only exactly -1 means reversed; 1, any other number or an unreadable value
                    // means normal. -1 has an exact float form, so the comparison is reliable.
                    info.reversed = ok && value == -1.0f;
                }
            }
        } else {
            info.rcMin = 1100;
            info.rcMax = 1900;
            info.rcTrim = kPwmCenter;
            info.reversed = false;
        }
    }

    const char* const* mapParams = _px4Vehicle() ? kMapParamsPX4 : kMapParamsOther;
    for (int function = 0; function < rcCalFunctionMax; function++) {
        Fact* fact = getParameterFact(-1, QLatin1String(mapParams[function]));
        if (!fact) {
            continue;
        }
        const int value = fact->rawValue().toInt();
        // The parameter counts channels from 1, so 3 maps the function to index 2. 0 and values
        // above kMaxChannels leave it unmapped. If two functions name the same channel, its
        // function field keeps the one loaded last.
        if (value >= 1 && value <= kMaxChannels) {
            _rgFunctionChannelMapping[function] = value - 1;
            _rgChannelInfo[value - 1].function = static_cast<rcCalFunctions>(function);
        }
    }
    _signalAllAttitudeValueChanges();
}

void RadioComponentController::_validateCalibration()
{
    for (int channel = 0; channel < kMaxChannels; channel++) {
        ChannelCalibration& info = _rgChannelInfo[channel];
        // Channels the receiver doesn't report get the full range, a centred trim and no reversal.
        if (channel >= _chanCount) {
            info.rcMin = 1000;
            info.rcMax = 2000;
            info.rcTrim = kPwmCenter;
            info.reversed = false;
        } else if (!rangeMeasured(info)) {
            // The measured part is discarded, but a detected reversal is kept, unlike for an
            // absent channel.
            info.rcMin = 1000;
            info.rcMax = 2000;
            info.rcTrim = kPwmCenter;
        } else if (info.function != rcCalFunctionNone) {
            // The trim was taken before the range was known and may lie outside it: 2000 in a
            // range of 1100 to 1900 becomes 1900.
            info.rcTrim = qBound(info.rcMin, info.rcTrim, info.rcMax);
        } else {
            // A switch has no neutral position, so its trim is the middle of its range: 1000 and
            // 2001 give 1500 by integer division.
            info.rcTrim = info.rcMin + (info.rcMax - info.rcMin) / 2;
        }
    }
}

void RadioComponentController::_writeCalibration()
{
    Vehicle* vehicle = _liveVehicle();
    if (!vehicle) {
        return;
    }
    const bool px4 = vehicle->px4Firmware();
    const VyrMAVLink::VehicleClass_t vehicleClass = VyrMAVLink::vehicleClass(static_cast<MAV_TYPE>(vehicle->vehicleType()));
    const bool multirotor = vehicleClass == VyrMAVLink::MultiRotor;

    const int throttleChannel = _rgFunctionChannelMapping[rcCalFunctionThrottle];
    // Tested before the first parameter is written, so a rejected calibration leaves the vehicle's
    // settings unchanged. It concerns only helicopters and multirotors that don't run PX4.
    if (!px4 && (vehicle->vehicleType() == MAV_TYPE_HELICOPTER || multirotor)
        && throttleChannel != kMaxChannels && _rgChannelInfo[throttleChannel].reversed) {
        emit throttleReversedCalFailure();
        _stopCalibration();
        return;
    }

    // Off PX4 only the channels the wizard measured are written: a channel that never moved
    // through its range keeps the calibration stored on the vehicle.
    bool measured[kMaxChannels];
    for (int channel = 0; channel < kMaxChannels; channel++) {
        // Has to be taken before _validateCalibration(), which overwrites the very ranges this
        // test looks at.
        measured[channel] = channel < _chanCount && rangeMeasured(_rgChannelInfo[channel]);
    }

    _validateCalibration();

    for (int channel = 0; channel < kMaxChannels; channel++) {
        const int n = channel + 1;
        if (!parameterExists(-1, QStringLiteral("RC%1_MIN").arg(n))) {
            continue;
        }
        // PX4 isn't skipped here, so its unmeasured channels are written with the values
        // _validateCalibration() filled in.
        if (!px4 && !measured[channel]) {
            continue;
        }
        const ChannelCalibration& info = _rgChannelInfo[channel];
        if (Fact* fact = getParameterFact(-1, QStringLiteral("RC%1_TRIM").arg(n))) {
            fact->setRawValue(info.rcTrim);
        }
        if (Fact* fact = getParameterFact(-1, QStringLiteral("RC%1_MIN").arg(n))) {
            fact->setRawValue(info.rcMin);
        }
        if (Fact* fact = getParameterFact(-1, QStringLiteral("RC%1_MAX").arg(n))) {
            fact->setRawValue(info.rcMax);
        }

        // Off PX4 a vehicle that isn't a multirotor keeps its stored reversal, whatever the wizard
        // detected.
        bool writeReversed = px4 || multirotor;
        bool reversed = info.reversed;
        // Only the local copy is flipped: with RCn_REV, a pitch channel detected as normal is
        // written as -1 and a reversed one as 1.
        if (!px4 && multirotor && channel == _rgFunctionChannelMapping[rcCalFunctionPitch]) {
            // This firmware's multirotors take pitch the other way round.
            reversed = !reversed;
        }
        if (writeReversed) {
            if (Fact* fact = getParameterFact(-1, _revParamFormat.arg(n))) {
                if (_revParamIsBool) {
                    fact->setRawValue(reversed);
                } else {
                    fact->setRawValue(reversed ? -1.0f : 1.0f);
                }
            }
        }
    }

    const char* const* mapParams = px4 ? kMapParamsPX4 : kMapParamsOther;
    for (int function = 0; function < rcCalFunctionMax; function++) {
        const QString name = QLatin1String(mapParams[function]);
        if (!parameterExists(-1, name)) {
            // A missing mapping parameter is reported, and the remaining functions are still
            // written.
            _reportMissingParameter(-1, name);
            continue;
        }
        Fact* fact = getParameterFact(-1, name);
        const int channel = _rgFunctionChannelMapping[function];
        // The inverse of the loading code: index 2 is written as 3, and an unmapped function as 0.
        const int value = channel == kMaxChannels ? 0 : channel + 1;
        // A parameter that already holds the right channel isn't written again.
        if (fact && fact->rawValue().toInt() != value) {
            fact->setRawValue(value);
        }
    }

    // Optional, unlike the mapping parameters: if it doesn't exist, it is left out without a
    // report.
    if (px4 && parameterExists(-1, QStringLiteral("RC_CHAN_CNT"))) {
        if (Fact* fact = getParameterFact(-1, QStringLiteral("RC_CHAN_CNT"))) {
            fact->setRawValue(qMin(_chanCount, int(kMaxChannels)));
        }
    }

    // Comes after all parameters are set, because it ends the calibration on the vehicle and
    // replaces the values used above.
    _stopCalibration();
}

void RadioComponentController::_signalAllAttitudeValueChanges()
{
    // Sends all eight signals without comparing old and new, so callers can change several
    // mappings and call this once. It must come after both the function and the channel tables are
    // up to date.
    emit rollChannelMappedChanged(_mapped(rcCalFunctionRoll));
    emit pitchChannelMappedChanged(_mapped(rcCalFunctionPitch));
    emit yawChannelMappedChanged(_mapped(rcCalFunctionYaw));
    emit throttleChannelMappedChanged(_mapped(rcCalFunctionThrottle));

    emit rollChannelReversedChanged(_functionReversed(rcCalFunctionRoll) != 0);
    emit pitchChannelReversedChanged(_functionReversed(rcCalFunctionPitch) != 0);
    emit yawChannelReversedChanged(_functionReversed(rcCalFunctionYaw) != 0);
    emit throttleChannelReversedChanged(_functionReversed(rcCalFunctionThrottle) != 0);
}

//-----------------------------------------------------------------------------
// Page items, mode and pictures

void RadioComponentController::setStatusText(QQuickItem* item)
{
    // Only stores the item; its text is filled in at the next step or when the calibration stops.
    // Setting the same item again sends no signal, and the button setters below work alike.
    if (_statusText != item) {
        _statusText = item;
        emit statusTextChanged();
    }
}

void RadioComponentController::setCancelButton(QQuickItem* item)
{
    if (_cancelButton != item) {
        _cancelButton = item;
        emit cancelButtonChanged();
    }
}

void RadioComponentController::setNextButton(QQuickItem* item)
{
    if (_nextButton != item) {
        _nextButton = item;
        emit nextButtonChanged();
    }
}

void RadioComponentController::setSkipButton(QQuickItem* item)
{
    if (_skipButton != item) {
        _skipButton = item;
        emit skipButtonChanged();
    }
}

void RadioComponentController::setTransmitterMode(int mode)
{
    // Any other number is ignored and the current mode stays.
    if (mode != 1 && mode != 2) {
        return;
    }
    _transmitterMode = mode;
    emit transmitterModeChanged(mode);
    // _stepImage() needs an active step, because the table lookup has no row for -1.
    if (_currentStep != -1) {
        _setHelpImage(_stepImage());
    }
}

void RadioComponentController::setImageHelp(const QString& source)
{
    // Takes a complete source and uses it as given, whereas _setHelpImage() builds one from a file
    // name.
    if (_imageHelp != source) {
        _imageHelp = source;
        emit imageHelpChanged(source);
    }
}

void RadioComponentController::_setHelpImage(const char* imageFile)
{
    QString mode;
    // Mode 2 with radioHome.png gives "calibration/mode2/radioHome.png".
    if (_transmitterMode == 1) {
        mode = QStringLiteral("mode1/");
    } else if (_transmitterMode == 2) {
        mode = QStringLiteral("mode2/");
    } else {
        qWarning() << "Internal error: Bad _transmitterMode value";
        return;
    }
    _imageHelp = QStringLiteral("calibration/") + mode + QLatin1String(imageFile);
    emit imageHelpChanged(_imageHelp);
}

//-----------------------------------------------------------------------------
// Commands

void RadioComponentController::spektrumBindMode(int mode)
{
    Vehicle* vehicle = _liveVehicle();
    // Without a live vehicle or its UAS object the request is dropped silently; mode is passed on
    // unchanged.
    if (vehicle && vehicle->uas()) {
        vehicle->uas()->pairRX(0, mode);
    }
}

void RadioComponentController::copyTrims()
{
    // Independent of the wizard: no step starts, _currentStep stays as it is and the page's items
    // aren't touched.
    if (Vehicle* vehicle = _liveVehicle()) {
        vehicle->startCalibration(Vehicle::CalibrationCopyTrims);
    }
}
