/*
 * Turns raw joystick axis values into a calibration by stepping through a fixed table of wizard
 * steps, and passes the result to the joystick only at the last step. Each axis value first
 * updates a live mirror, then goes to the input handler of the current step, which records an
 * axis, direction or limit and moves the wizard on once the stick has come to rest. Until the
 * commit, everything measured lives in _axisStates and _functionAxis, so ending the wizard at any
 * point simply reloads both from the joystick. _stepIndex drives all of this: -1 means idle, and
 * the table lookup then yields null, which switches off the input handlers.
 */
#include "JoystickConfigController.h"

#include "JoystickManager.h"
#include "MultiVehicleManager.h"
#include "Vehicle.h"
#include "VehicleUserFeedback.h"
#include "VyrLoggingCategory.h"
#include "VyrQmlTypes.h"
#include "VyrToolbox.h"

#include <cstdlib>

VYR_LOGGING_CATEGORY(JoystickConfigControllerLog, "JoystickConfigControllerLog")

namespace {

// Raw axis values span the signed 16-bit range. Limits beyond it are reset in
// _validateCalibration(), and deadbands are capped at kMaxLimit.
constexpr int kMinLimit = -32768;
constexpr int kMaxLimit = 32767;
// Margin of ten percent over the largest value seen while the sticks rest, so that slightly
// stronger jitter later still falls inside the deadband.
constexpr float kDeadbandGrowth = 1.1f;

// Stick diagram positions (fractions of the diagram's width and height).
constexpr qreal kCenterLeftX  = 0.25;
constexpr qreal kCenterRightX = 0.75;
constexpr qreal kCenterY      = 0.5;
constexpr qreal kLeftStickLow   = 0.1542;
constexpr qreal kLeftStickHigh  = 0.3458;
constexpr qreal kRightStickLow  = 0.6542;
constexpr qreal kRightStickHigh = 0.8423;
// Vertical fractions count from the top of the diagram, so up is the smaller number: 0.3084 lies
// above the centre at 0.5 and 0.6916 below it.
constexpr qreal kStickUp   = 0.3084;
constexpr qreal kStickDown = 0.6916;

} // namespace

// Looks up a wizard step and returns null outside the table, which is how callers recognise the
// idle index -1. The row order matters: the row using _inputStickDetect must come before the
// _inputStickMin row of the same function, because the second handler only listens to the axis the
// first one assigned. Rows with functionCount belong to no single stick function.
const JoystickConfigController::CalibrationStep* JoystickConfigController::_stepEntry(int step)
{
    static const CalibrationStep steps[] = {
        { Joystick::functionCount,    "Allow all sticks to center as shown in diagram.\nClick Next to continue",
          diagramCentered,      &JoystickConfigController::_inputDeadbandGrow, &JoystickConfigController::_saveAllTrims, nullptr },
        { Joystick::functionThrottle, "Move the Throttle stick all the way up and hold it there...",
          diagramThrottleUp,    &JoystickConfigController::_inputStickDetect,  nullptr, nullptr },
        { Joystick::functionThrottle, "Move the Throttle stick all the way down and hold it there...",
          diagramThrottleDown,  &JoystickConfigController::_inputStickMin,     nullptr, nullptr },
        { Joystick::functionYaw,      "Move the Yaw stick all the way to the right and hold it there...",
          diagramYawRight,      &JoystickConfigController::_inputStickDetect,  nullptr, nullptr },
        { Joystick::functionYaw,      "Move the Yaw stick all the way to the left and hold it there...",
          diagramYawLeft,       &JoystickConfigController::_inputStickMin,     nullptr, nullptr },
        { Joystick::functionRoll,     "Move the Roll stick all the way to the right and hold it there...",
          diagramRollRight,     &JoystickConfigController::_inputStickDetect,  nullptr, nullptr },
        { Joystick::functionRoll,     "Move the Roll stick all the way to the left and hold it there...",
          diagramRollLeft,      &JoystickConfigController::_inputStickMin,     nullptr, nullptr },
        { Joystick::functionPitch,    "Move the Pitch stick all the way up and hold it there...",
          diagramPitchUp,       &JoystickConfigController::_inputStickDetect,  nullptr, nullptr },
        { Joystick::functionPitch,    "Move the Pitch stick all the way down and hold it there...",
          diagramPitchDown,     &JoystickConfigController::_inputStickMin,     nullptr, nullptr },
        { Joystick::functionPitch,    "Allow the Pitch stick to move back to center...",
          diagramCentered,      &JoystickConfigController::_inputCenterWait,   nullptr, nullptr },
        { Joystick::functionCount,    "All settings have been captured.\nClick Next to enable the joystick.",
          diagramCentered,      nullptr, &JoystickConfigController::_commitCalibration, nullptr },
    };
    constexpr int count = static_cast<int>(sizeof(steps) / sizeof(steps[0]));
    // The table is static, so the returned pointer stays valid even when a handler changes
    // _stepIndex while its caller still holds the entry.
    return (step >= 0 && step < count) ? &steps[step] : nullptr;
}

// Without a toolbox both managers are null. The other methods check for that, and a joystick can
// still be bound by calling _activeJoystickChanged() directly.
JoystickConfigController::JoystickConfigController()
    : JoystickConfigController(vyrQmlToolbox() ? vyrQmlToolbox()->joystickManager() : nullptr,
                               vyrQmlToolbox() ? vyrQmlToolbox()->multiVehicleManager() : nullptr)
{
}

JoystickConfigController::JoystickConfigController(JoystickManager* joystickManager, MultiVehicleManager* multiVehicleManager)
    : _joystickManager(joystickManager)
    , _multiVehicleManager(multiVehicleManager)
{
    // The array has no initialiser of its own, and the mapping getters read it as soon as the
    // first signals go out, so it needs -1 in each slot before a joystick is bound.
    _functionAxis.fill(-1);
    _stickPositions = { kCenterLeftX, kCenterY, kCenterRightX, kCenterY };
    if (_joystickManager) {
        connect(_joystickManager, &JoystickManager::activeJoystickChanged, this, &JoystickConfigController::_activeJoystickChanged);
        // The connection reports later changes only, so the joystick that is already active has to
        // be bound by hand.
        _activeJoystickChanged(_joystickManager->activeJoystick());
    }
    // Comes after the binding because the diagrams depend on _transmitterMode, which is read from
    // the joystick there.
    _computeStickDiagrams();
    _clearCalibrationState();
    _setStickPositions(diagramCentered);
}

JoystickConfigController::~JoystickConfigController()
{
    // The joystick can outlive the page, so its calibrating flag is cleared here. The QPointer is
    // null if the joystick went first.
    if (_activeJoystick) {
        _activeJoystick->setCalibrating(false);
    }
}

//-----------------------------------------------------------------------------
// Binding

void JoystickConfigController::_activeJoystickChanged(Joystick* joystick)
{
    // Releases the previous joystick, then binds the new one, if there is one. Records whether
    // anything was released, since only then is there old wizard state to bring back to idle.
    bool replaced = false;
    // The pointer alone is not enough as a test: a QPointer turns null when the joystick is
    // destroyed, while the axis arrays, the count or a running step from it may still be there.
    if (_activeJoystick || _axisCount > 0 || _stepIndex != -1) {
        disconnect(_axisConnection);
        // Must run while _axisCount still matches _axisStates, because it loops over the count and
        // indexes the array. The arrays and the count are emptied together right after.
        _clearCalibrationState();
        _axisStates.clear();
        _axisValueSave.clear();
        _axisLiveValue.clear();
        _axisCount = 0;
        _activeJoystick = nullptr;
        replaced = true;
    }
    if (!joystick) {
        // With no joystick to take over, a wizard that was running drops to idle and the page is
        // told.
        if (replaced && _stepIndex != -1) {
            _stepIndex = -1;
            _statusText.clear();
            emit statusTextChanged();
            emit calibratingChanged();
        }
        return;
    }

    _activeJoystick = joystick;
    if (replaced) {
        // At this point _axisCount is still 0, so the reload inside touches no axis. It serves to
        // reset the step, text and diagram; the real load follows once the arrays have their new
        // size.
        _endCalibration();
    }
    _activeJoystick->setCalibrating(false);
    _axisCount = _activeJoystick->axisCount();
    // Values start at 0 until the joystick reports: no trim from uninitialised memory.
    _axisStates = QVector<AxisCalState>(_axisCount);
    _axisValueSave = QVector<int>(_axisCount, 0);
    _axisLiveValue = QVector<int>(_axisCount, 0);
    _setInternalCalibrationValuesFromSettings();
    // The handle is kept so that exactly this connection can be cut when another joystick takes
    // over.
    _axisConnection = connect(_activeJoystick, &Joystick::rawAxisValueChanged, this, &JoystickConfigController::_axisValueChanged);
}

// Overwrites the working state with what the joystick holds. Because it also runs whenever the
// wizard ends, it discards uncommitted measurements and, after a commit, reads back the values
// just written. Without a joystick the axes get a default AxisCalibration and no function is
// mapped.
void JoystickConfigController::_setInternalCalibrationValuesFromSettings()
{
    _functionAxis.fill(-1);
    for (int axis = 0; axis < _axisCount; axis++) {
        AxisCalState& state = _axisStates[axis];
        state.function = Joystick::functionCount;
        const Joystick::AxisCalibration calibration = _activeJoystick ? _activeJoystick->axisCalibration(axis) : Joystick::AxisCalibration();
        state.min       = calibration.min;
        state.max       = calibration.max;
        state.trim      = calibration.center;
        state.reversed  = calibration.reversed;
        state.deadband  = calibration.deadband;
        emit axisDeadbandChanged(axis, state.deadband);
        qCDebug(JoystickConfigControllerLog) << "Read settings name:axis:min:max:trim:reversed"
                                             << (_activeJoystick ? _activeJoystick->name() : QString())
                                             << axis << state.min << state.max << state.trim << state.reversed;
    }
    if (_activeJoystick) {
        for (int function = 0; function < Joystick::functionCount; function++) {
            const int axis = _activeJoystick->functionAxisIndex(static_cast<Joystick::AxisFunction_t>(function));
            // A stored index that this joystick does not have is ignored: with four axes, an index
            // of 5 for yaw leaves yaw at -1, shown as unmapped, instead of indexing past
            // _axisStates.
            if (axis >= 0 && axis < _axisCount) {
                _functionAxis[function] = axis;
                _axisStates[axis].function = function;
            }
        }
        _transmitterMode = _activeJoystick->txMode();
    }
    _emitMappingSignals();
}

// Wipes the working copy only; the joystick's own records are not touched. Setting function to
// functionCount marks the axis as free, which _inputStickDetect() requires before it will assign
// it.
void JoystickConfigController::_clearCalibrationState()
{
    for (int axis = 0; axis < _axisCount; axis++) {
        AxisCalState& state = _axisStates[axis];
        state.function = Joystick::functionCount;
        state.reversed = false;
        state.deadband = 0;
        emit axisDeadbandChanged(axis, 0);
        state.min = 0;
        state.max = 0;
        state.trim = 0;
    }
    _functionAxis.fill(-1);
    _emitMappingSignals();
}

int JoystickConfigController::_functionReversed(int function) const
{
    // An unmapped function reads as not reversed. The range check covers both -1 and an index that
    // no longer fits the array.
    const int axis = _functionAxis[function];
    if (axis < 0 || axis >= _axisStates.count()) {
        return 0;
    }
    return _axisStates[axis].reversed ? 1 : 0;
}

// Sends all mapping signals without comparing old and new values, so callers need not track what
// changed; listeners may be told the same value again.
void JoystickConfigController::_emitMappingSignals()
{
    emit rollAxisMappedChanged(rollAxisMapped());
    emit pitchAxisMappedChanged(pitchAxisMapped());
    emit yawAxisMappedChanged(yawAxisMapped());
    emit throttleAxisMappedChanged(throttleAxisMapped());
    emit rollAxisReversedChanged(rollAxisReversed());
    emit pitchAxisReversedChanged(pitchAxisReversed());
    emit yawAxisReversedChanged(yawAxisReversed());
    emit throttleAxisReversedChanged(throttleAxisReversed());
    emit transmitterModeChanged(_transmitterMode);
}

//-----------------------------------------------------------------------------
// Stick diagrams

void JoystickConfigController::_computeStickDiagrams()
{
    const StickDiagram centered{ kCenterLeftX, kCenterY, kCenterRightX, kCenterY };
    _diagrams[diagramCentered] = centered;
    // For a mode outside 1 to 4 only the centred diagram is refreshed and the other entries stay
    // as they were.
    if (_transmitterMode < 1 || _transmitterMode > 4) {
        return;
    }
    // Which stick carries each function in each mode: left (true) or right.
    const bool throttleLeft = (_transmitterMode == 2 || _transmitterMode == 4);
    // Throttle and pitch take opposite sticks, as do yaw and roll. In mode 2 throttle and yaw are
    // on the left, pitch and roll on the right; in mode 1 pitch and yaw are on the left, throttle
    // and roll on the right.
    const bool yawLeft      = (_transmitterMode == 1 || _transmitterMode == 2);
    const bool rollLeft     = !yawLeft;
    const bool pitchLeft    = !throttleLeft;

    // Both helpers start from the centred diagram and move one coordinate, so the other stick and
    // the other direction stay in the middle.
    auto vertical = [&](bool left, qreal y) {
        StickDiagram diagram = centered;
        (left ? diagram.leftY : diagram.rightY) = y;
        return diagram;
    };
    auto horizontal = [&](bool left, bool low) {
        StickDiagram diagram = centered;
        if (left) {
            diagram.leftX = low ? kLeftStickLow : kLeftStickHigh;
        } else {
            diagram.rightX = low ? kRightStickLow : kRightStickHigh;
        }
        return diagram;
    };
    _diagrams[diagramThrottleUp]    = vertical(throttleLeft, kStickUp);
    _diagrams[diagramThrottleDown]  = vertical(throttleLeft, kStickDown);
    _diagrams[diagramPitchUp]       = vertical(pitchLeft, kStickUp);
    _diagrams[diagramPitchDown]     = vertical(pitchLeft, kStickDown);
    _diagrams[diagramYawLeft]       = horizontal(yawLeft, true);
    _diagrams[diagramYawRight]      = horizontal(yawLeft, false);
    _diagrams[diagramRollLeft]      = horizontal(rollLeft, true);
    _diagrams[diagramRollRight]     = horizontal(rollLeft, false);
}

void JoystickConfigController::_setStickPositions(Diagram diagram)
{
    const StickDiagram& positions = _diagrams[diagram];
    // The list order is left x, left y, right x, right y, and readers of stickPositions depend on
    // it.
    _stickPositions = { positions.leftX, positions.leftY, positions.rightX, positions.rightY };
    emit stickPositionsChanged();
}

//-----------------------------------------------------------------------------
// Wizard

bool JoystickConfigController::nextEnabled() const
{
    const CalibrationStep* step = _stepEntry(_stepIndex);
    return step && step->next;
}

bool JoystickConfigController::skipEnabled() const
{
    const CalibrationStep* step = _stepEntry(_stepIndex);
    return step && step->skip;
}

void JoystickConfigController::start()
{
    _endCalibration();
}

// While idle, Next starts the wizard. During the wizard it runs the action of the current step;
// steps that wait for a stick movement have none, so a click there does nothing.
void JoystickConfigController::nextButtonClicked()
{
    if (_stepIndex == -1) {
        _beginCalibration();
        return;
    }
    const CalibrationStep* step = _stepEntry(_stepIndex);
    if (step && step->next) {
        (this->*step->next)();
    }
}

void JoystickConfigController::skipButtonClicked()
{
    const CalibrationStep* step = _stepEntry(_stepIndex);
    if (step && step->skip) {
        (this->*step->skip)();
    }
}

// Nothing measured has reached the joystick yet, so reloading its stored values is all that is
// needed to undo the wizard.
void JoystickConfigController::cancelButtonClicked()
{
    _endCalibration();
}

void JoystickConfigController::_beginCalibration()
{
    // With too few axes the wizard stays idle and nothing is cleared, so the values loaded from
    // the joystick remain in place.
    if (!_activeJoystick || _axisCount < kMinAxes) {
        VehicleUserFeedback::instance()->showAppMessage(
            tr("Detected %1 joystick axes. To operate PX4, you need at least %2 axes.").arg(_axisCount).arg(kMinAxes));
        return;
    }
    _activeJoystick->setCalibrating(true);
    // Old assignments have to go first, otherwise each mapped axis would count as taken and the
    // detection steps would ignore it.
    _clearCalibrationState();
    _stepIndex = 0;
    _enterStep();
    emit calibratingChanged();
}

void JoystickConfigController::_endCalibration()
{
    // Set before any signal goes out, so that a listener asking calibrating() already gets false.
    _stepIndex = -1;
    if (_activeJoystick) {
        _activeJoystick->setCalibrating(false);
    }
    _setInternalCalibrationValuesFromSettings();
    _statusText.clear();
    emit statusTextChanged();
    emit calibratingChanged();
    _setStickPositions(diagramCentered);
}

// Prepares the step that _stepIndex points to: text, diagram, and a fresh detection with no
// watched axis and no settle time running. An index without a table entry changes nothing.
void JoystickConfigController::_enterStep()
{
    const CalibrationStep* step = _stepEntry(_stepIndex);
    if (!step) {
        return;
    }
    _statusText = QString::fromUtf8(step->instructions);
    emit statusTextChanged();
    _stickDetectAxis = -1;
    _settleStarted = false;
    // Taken anew for each step, so movement is measured from where the sticks are now. A throttle
    // still held down at the end of its step is the new reference, not a movement.
    _calSaveCurrentValues();
    _setStickPositions(step->diagram);
    emit nextEnabledChanged();
    emit skipEnabledChanged();
}

// Moves on from steps 0 to 9. The last step does not come through here; it ends in
// _commitCalibration().
void JoystickConfigController::_advanceStep()
{
    _stepIndex++;
    _enterStep();
}

void JoystickConfigController::_calSaveCurrentValues()
{
    qCDebug(JoystickConfigControllerLog) << "_calSaveCurrentValues";
    for (int axis = 0; axis < _axisCount; axis++) {
        _axisValueSave[axis] = _axisLiveValue[axis];
    }
}

void JoystickConfigController::_axisValueChanged(int axis, int value)
{
    if (axis < 0 || axis >= _axisCount) {
        return;
    }
    // Must be stored before the handler runs: the handler may advance the wizard, and _enterStep()
    // then copies the live values as the reference for the next step.
    _axisLiveValue[axis] = value;
    emit axisValueChanged(axis, value);
    const CalibrationStep* step = _stepEntry(_stepIndex);
    if (step && step->input) {
        (this->*step->input)(step->function, axis, value);
    }
}

// Locks detection onto one axis. _stickDetectValue is the reference the settle check compares with
// and may move; the initial value stays as it was for the log.
void JoystickConfigController::_startWatch(int axis, int value)
{
    _stickDetectAxis = axis;
    _stickDetectInitialValue = value;
    _stickDetectValue = value;
}

// Tells whether the watched stick has been held still long enough. It is evaluated only when a
// value arrives, so one value starts the timer and a later one, after kSettleMSecs, completes it.
bool JoystickConfigController::_stickSettleComplete(int axis, int value)
{
    if (axis < 0 || axis >= _axisCount) {
        qCWarning(JoystickConfigControllerLog) << "Invalid axis axis:_axisCount" << axis << _axisCount;
        return false;
    }
    // The reference moves only on a larger jump, so slow drift adds up. From a reference of 20000,
    // a value of 20500 counts as still, but 20700 becomes the new reference and the waiting time
    // starts over.
    if (std::abs(_stickDetectValue - value) > kSettleTolerance) {
        qCDebug(JoystickConfigControllerLog) << "_stickSettleComplete still moving, axis:_stickDetectValue:value"
                                             << axis << _stickDetectValue << value;
        _stickDetectValue = value;
        _settleStarted = false;
        return false;
    }
    if (!_settleStarted) {
        qCDebug(JoystickConfigControllerLog) << "_stickSettleComplete starting settle timer, axis:_stickDetectValue:value"
                                             << axis << _stickDetectValue << value;
        _settleStarted = true;
        _settleTimer.start();
        return false;
    }
    if (_settleTimer.hasExpired(kSettleMSecs)) {
        qCDebug(JoystickConfigControllerLog) << "_stickSettleComplete detection complete, axis:_stickDetectValue:value"
                                             << axis << _stickDetectValue << value;
        return true;
    }
    return false;
}

// Widens the deadband to cover the jitter seen while the sticks rest; it never shrinks. A value of
// 1000 gives 1100, and a later 900 would give 990 and is ignored. The size is measured from raw
// zero, not from the trim.
void JoystickConfigController::_inputDeadbandGrow(int /*function*/, int axis, int value)
{
    if (!_activeJoystick || !_activeJoystick->deadbandEnabled()) {
        return;
    }
    const float grown = static_cast<float>(std::abs(value)) * kDeadbandGrowth;
    if (grown > static_cast<float>(_axisStates[axis].deadband)) {
        _axisDeadbandChanged(axis, static_cast<int>(grown));
    }
}

// Finds the axis for a function in two phases: the first free axis that moves more than
// kMoveThreshold from its saved value is watched, then its resting value is recorded. While one
// axis is watched, values from the others are ignored. Axes already assigned are skipped, so
// returning the previous stick to centre cannot claim the next function.
void JoystickConfigController::_inputStickDetect(int function, int axis, int value)
{
    qCDebug(JoystickConfigControllerLog) << "_inputStickDetect function:axis:value" << function << axis << value;
    if (axis < 0 || axis >= _axisCount) {
        qCWarning(JoystickConfigControllerLog) << "Invalid axis axis:_axisCount" << axis << _axisCount;
        return;
    }
    // An axis already given to a function is never taken twice.
    if (_axisStates[axis].function != Joystick::functionCount) {
        return;
    }
    if (_stickDetectAxis == -1) {
        if (std::abs(_axisValueSave[axis] - value) > kMoveThreshold) {
            _startWatch(axis, value);
            qCDebug(JoystickConfigControllerLog) << "_inputStickDetect starting settle wait, function:axis:value"
                                                 << function << axis << value;
        }
        return;
    }
    if (axis != _stickDetectAxis || !_stickSettleComplete(axis, value)) {
        return;
    }
    AxisCalState& state = _axisStates[axis];
    _functionAxis[function] = axis;
    state.function = function;
    // Up and right are expected to raise the raw value. If throttle goes from 0 to -32768 when
    // pushed up, the axis is reversed and that value becomes min; the following step then supplies
    // max.
    state.reversed = value < _axisValueSave[axis];
    if (state.reversed) {
        state.min = value;
    } else {
        state.max = value;
    }
    qCDebug(JoystickConfigControllerLog) << "_inputStickDetect saving values, function:axis:value:reversed:_axisValueSave"
                                         << function << axis << value << state.reversed << _axisValueSave[axis];
    // Announced before the step changes, while the new assignment is complete with its direction.
    _emitMappingSignals();
    _advanceStep();
}

// Records the opposite end of the axis that _inputStickDetect() assigned; values of other axes are
// ignored.
void JoystickConfigController::_inputStickMin(int function, int axis, int value)
{
    qCDebug(JoystickConfigControllerLog) << "_inputStickMin function:axis:value" << function << axis << value;
    if (axis < 0 || axis >= _axisCount) {
        qCWarning(JoystickConfigControllerLog) << "Invalid axis axis:_axisCount" << axis << _axisCount;
        return;
    }
    if (_functionAxis[function] != axis) {
        return;
    }
    AxisCalState& state = _axisStates[axis];
    if (_stickDetectAxis == -1) {
        // The stick must pass to the far side of raw zero, which depends on the direction: a
        // normal axis has to go below -16384, a reversed one above 16384. The end still held from
        // the previous step therefore does not trigger it.
        if ((state.reversed && value > kMoveThreshold) || (!state.reversed && value < -kMoveThreshold)) {
            _startWatch(axis, value);
            qCDebug(JoystickConfigControllerLog) << "_inputStickMin detected movement _stickDetectAxis:_stickDetectInitialValue"
                                                 << _stickDetectAxis << _stickDetectInitialValue;
        }
        return;
    }
    if (!_stickSettleComplete(axis, value)) {
        return;
    }
    if (state.reversed) {
        state.max = value;
    } else {
        state.min = value;
    }
    qCDebug(JoystickConfigControllerLog) << "_inputStickMin saving values, function:axis:value:reversed"
                                         << function << axis << value << state.reversed;
    _advanceStep();
}

// Waits for the pitch stick to come back to rest near zero before the final step. It records
// nothing, since the trims were already taken in the first step.
void JoystickConfigController::_inputCenterWait(int function, int axis, int value)
{
    qCDebug(JoystickConfigControllerLog) << "_inputCenterWait function:axis:value" << function << axis << value;
    if (axis < 0 || axis >= _axisCount) {
        qCWarning(JoystickConfigControllerLog) << "Invalid axis axis:_axisCount" << axis << _axisCount;
        return;
    }
    if (_functionAxis[Joystick::functionPitch] != axis) {
        return;
    }
    if (_stickDetectAxis == -1) {
        int window = kCenterWindow;
        if (_activeJoystick && _activeJoystick->deadbandEnabled()) {
            // A wide deadband widens the window too, because a stick resting inside its deadband
            // counts as centred. With a deadband of 800 a value of 700 is accepted, although it
            // lies outside the default 500.
            window = qMax(kCenterWindow, _axisStates[axis].deadband);
        }
        if (std::abs(value) < window) {
            _startWatch(axis, value);
            qCDebug(JoystickConfigControllerLog) << "_inputStickMin detected possible center _stickDetectAxis:_stickDetectInitialValue"
                                                 << _stickDetectAxis << _stickDetectInitialValue;
        }
        return;
    }
    if (_stickSettleComplete(axis, value)) {
        _advanceStep();
    }
}

// Runs on Next in the first step, when the sticks are centred, and takes their current values as
// trims. An axis that has not reported yet gets 0.
void JoystickConfigController::_saveAllTrims()
{
    for (int axis = 0; axis < _axisCount; axis++) {
        qCDebug(JoystickConfigControllerLog) << "_saveAllTrims trim" << _axisLiveValue[axis];
        _axisStates[axis].trim = _axisLiveValue[axis];
    }
    _advanceStep();
}

void JoystickConfigController::_validateCalibration()
{
    for (int axis = 0; axis < _axisCount; axis++) {
        AxisCalState& state = _axisStates[axis];
        // If either end is out of range both are replaced, so the axis gets the full span instead
        // of a mix of measured and default limits.
        if (state.min < kMinLimit || state.max > kMaxLimit) {
            qCDebug(JoystickConfigControllerLog) << "_validateCalibration resetting axis" << axis;
            state.min = kMinLimit;
            state.max = kMaxLimit;
        }
        if (state.function >= 0 && state.function < Joystick::functionCount) {
            // Keeps the centre within the limits: with limits of -30000 and 31000 a trim of 120
            // stays, while a trim of -31000 becomes -30000.
            state.trim = qBound(state.min, state.trim, state.max);
        } else {
            state.trim = state.min + (state.max - state.min) / 2;
        }
    }
}

void JoystickConfigController::_commitCalibration()
{
    // The manager decides which joystick is written when there is one; the bound joystick is used
    // only without a manager. With neither, the measurements are dropped.
    Joystick* joystick = _joystickManager ? _joystickManager->activeJoystick() : _activeJoystick.data();
    if (!joystick) {
        _endCalibration();
        return;
    }
    _validateCalibration();
    for (int axis = 0; axis < _axisCount; axis++) {
        const AxisCalState& state = _axisStates[axis];
        // Only what the wizard measured is written: an axis it gave no function to (a gimbal
        // axis) keeps its record.
        if (state.function < 0 || state.function >= Joystick::functionCount) {
            continue;
        }
        Joystick::AxisCalibration calibration;
        calibration.min      = state.min;
        calibration.max      = state.max;
        calibration.center   = state.trim;
        calibration.deadband = state.deadband;
        calibration.reversed = state.reversed;
        joystick->setAxisCalibration(axis, calibration);
    }
    for (int function = 0; function < Joystick::functionCount; function++) {
        // Functions the wizard did not assign are left out, so the joystick keeps its earlier
        // index for them and never receives -1.
        if (_functionAxis[function] != -1) {
            joystick->setFunctionAxisIndex(static_cast<Joystick::AxisFunction_t>(function), _functionAxis[function]);
        }
    }
    // Has to follow the writes: it reloads from the joystick, so an earlier call would replace the
    // measurements with the old calibration.
    _endCalibration();
    if (Vehicle* vehicle = _multiVehicleManager ? _multiVehicleManager->activeVehicle() : nullptr) {
        vehicle->setJoystickEnabled(true);
    }
}

//-----------------------------------------------------------------------------
// Deadbands and modes

void JoystickConfigController::_axisDeadbandChanged(int axis, int value)
{
    if (axis < 0 || axis >= _axisCount) {
        return;
    }
    // The sign is dropped and the size capped: -300 is stored as 300, and 40000 as 32767. Only the
    // controller's copy changes here.
    const int deadband = qMin(std::abs(value), kMaxLimit);
    _axisStates[axis].deadband = deadband;
    emit axisDeadbandChanged(axis, deadband);
    qCDebug(JoystickConfigControllerLog) << "Axis:" << axis << "Deadband:" << deadband;
}

void JoystickConfigController::setDeadbandValue(int axis, int value)
{
    _axisDeadbandChanged(axis, value);
    Joystick* joystick = _joystickManager ? _joystickManager->activeJoystick() : _activeJoystick.data();
    if (!joystick) {
        return;
    }
    // The whole record is read first and written back with one field changed, so the limits,
    // centre and direction survive.
    Joystick::AxisCalibration calibration = joystick->axisCalibration(axis);
    // The joystick's copy is bounded like the controller's: a deadband outside the raw range
    // would swallow the whole stick.
    calibration.deadband = qMin(std::abs(value), kMaxLimit);
    joystick->setAxisCalibration(axis, calibration);
}

bool JoystickConfigController::deadbandToggle() const
{
    return _activeJoystick && _activeJoystick->deadbandEnabled();
}

// Does nothing without a joystick. While deadbands are off, the first wizard step does not widen
// them and the centre check uses its default window.
void JoystickConfigController::setDeadbandToggle(bool deadband)
{
    if (!_activeJoystick) {
        return;
    }
    _activeJoystick->setDeadbandEnabled(deadband);
    _emitMappingSignals();
    emit deadbandToggled(deadband);
}

void JoystickConfigController::setTransmitterMode(int mode)
{
    // Refused during calibration because the reload below would overwrite the measurements taken
    // so far.
    if (mode < 1 || mode > 4 || calibrating() || !_activeJoystick) {
        return;
    }
    _transmitterMode = mode;
    _computeStickDiagrams();
    // Must come before the reload, which reads txMode() back and would otherwise restore the
    // previous mode.
    _activeJoystick->setTXMode(mode);
    _setInternalCalibrationValuesFromSettings();
}
