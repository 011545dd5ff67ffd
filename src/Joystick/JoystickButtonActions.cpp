// The button actions of a Joystick: the assignable list, bindings and their settings, and the
// action part of the button pass (polling thread).
#include "Joystick.h"

#include "Vehicle.h"
#include "VehicleUserFeedback.h"

#include <QMutexLocker>
#include <QSettings>

namespace {

// This text must stay equal to what disabledActionName() returns in the header, since
// setButtonAction takes either it or an empty string as a request to unbind.
const char* kNoAction               = "No Action";
// The %1 is replaced by the button index, so the binding of button 3 is stored under
// ButtonActionName3 and ButtonActionRepeat3.
const char* kButtonActionNameKey    = "ButtonActionName%1";
const char* kButtonActionRepeatKey  = "ButtonActionRepeat%1";

// A title is the action's identity: the same text is listed, stored in the settings and compared
// in _executeButtonAction. Changing one leaves bindings saved under the old text without a
// matching branch.
const char* kArm                    = "Arm";
const char* kDisarm                 = "Disarm";
const char* kToggleArm              = "Toggle Arm";
const char* kVTOLFixedWing          = "VTOL: Fixed Wing";
const char* kVTOLMultiRotor         = "VTOL: Multi-Rotor";
const char* kContinuousZoomIn       = "Continuous Zoom In";
const char* kContinuousZoomOut      = "Continuous Zoom Out";
const char* kStepZoomIn             = "Step Zoom In";
const char* kStepZoomOut            = "Step Zoom Out";
const char* kNextStream             = "Next Video Stream";
const char* kPreviousStream         = "Previous Video Stream";
const char* kNextCamera             = "Next Camera";
const char* kPreviousCamera         = "Previous Camera";
const char* kTriggerCamera          = "Trigger Camera";
const char* kStartVideoRecord       = "Start Recording Video";
const char* kStopVideoRecord        = "Stop Recording Video";
const char* kToggleVideoRecord      = "Toggle Recording Video";
const char* kGimbalDown             = "Gimbal Down";
const char* kGimbalUp               = "Gimbal Up";
const char* kGimbalLeft             = "Gimbal Left";
const char* kGimbalRight            = "Gimbal Right";
const char* kGimbalCenter           = "Gimbal Center";
const char* kEmergencyStop          = "Emergency Stop";

// Bounds of the gimbal targets that the button steps add up. Yaw stops at its ends and does not
// wrap: a step right from 180 stays at 180.
constexpr double kGimbalPitchMin = -90.0;
constexpr double kGimbalPitchMax = 35.0;
constexpr double kGimbalYawMin   = -180.0;
constexpr double kGimbalYawMax   = 180.0;

// Exact, case-sensitive comparison. Titles are read as Latin-1 here and in
// _rebuildAssignableActions, so they must stay within that character set.
bool is(const QString& action, const char* title)
{
    return action == QLatin1String(title);
}

} // namespace

// An allow list: a new title does not repeat until it is added here. setButtonAction and
// setButtonRepeat apply this rule before publishing; the button pass then goes by the published
// flag alone.
bool Joystick::actionCanRepeat(const QString& action)
{
    for (const char* title : { kContinuousZoomIn, kContinuousZoomOut, kStepZoomIn, kStepZoomOut,
                               kGimbalDown, kGimbalUp, kGimbalLeft, kGimbalRight }) {
        if (is(action, title)) {
            return true;
        }
    }
    return false;
}

// Builds the list anew because the flight modes depend on the vehicle; with a null vehicle they
// are left out. Bindings are kept by title in _assignedActions, so replacing these objects does
// not touch them.
void Joystick::_rebuildAssignableActions(Vehicle* vehicle)
{
    if (_assignableButtonActions.count() > 0) {
        _assignableButtonActions.clearAndDeleteAll();
    }
    _availableActionTitles.clear();

    auto add = [this](const char* title) {
        const QString action = QString::fromLatin1(title);
        _assignableButtonActions.insert(_assignableButtonActions.count(), new AssignableButtonAction(action, actionCanRepeat(action), this));
    };
    add(kNoAction);
    add(kArm);
    add(kDisarm);
    add(kToggleArm);
    if (vehicle) {
        for (const QString& mode : vehicle->flightModes() + vehicle->extraJoystickFlightModes()) {
            _assignableButtonActions.insert(_assignableButtonActions.count(), new AssignableButtonAction(mode, false, this));
        }
    }
    for (const char* title : { kVTOLFixedWing, kVTOLMultiRotor, kContinuousZoomIn, kContinuousZoomOut,
                               kStepZoomIn, kStepZoomOut, kNextStream, kPreviousStream, kNextCamera,
                               kPreviousCamera, kTriggerCamera, kStartVideoRecord, kStopVideoRecord,
                               kToggleVideoRecord, kGimbalDown, kGimbalUp, kGimbalLeft, kGimbalRight,
                               kGimbalCenter, kEmergencyStop }) {
        add(title);
    }
    for (const JoystickMavCommand& command : qAsConst(_customCommands)) {
        _assignableButtonActions.insert(_assignableButtonActions.count(), new AssignableButtonAction(command.name(), false, this));
    }

    // The titles are read back from the finished model, so both lists have the same order and an
    // index into one fits the other.
    for (int index = 0; index < _assignableButtonActions.count(); index++) {
        if (auto* action = qobject_cast<AssignableButtonAction*>(_assignableButtonActions.get(index))) {
            _availableActionTitles.append(action->action());
        }
    }
    // The model and title properties share this signal, so it goes out only after both are filled.
    emit assignableActionsChanged();
}

// Turns the GUI thread's binding objects into plain values for the polling thread, which never
// touches the objects themselves. It has to run after a change to _assignedActions, or the thread
// goes on with the old copy. Unbound buttons keep an empty action.
void Joystick::_publishBindings()
{
    QVector<ButtonBinding> bindings(_totalButtonCount);
    for (int button = 0; button < _totalButtonCount; button++) {
        if (AssignedButtonAction* assigned = _assignedActions[button]) {
            bindings[button].action = assigned->actionName;
            bindings[button].repeat = assigned->repeat;
        }
    }
    QMutexLocker lock(&_configMutex);
    // The restart counts must be carried over. Fresh zeros would drop a restart asked for by
    // setButtonRepeat and would look like a change to _takeBindings, which would then restart
    // timers nobody asked about.
    for (int button = 0; button < _totalButtonCount && button < _bindings.count(); button++) {
        bindings[button].restarts = _bindings[button].restarts;
    }
    _bindings = bindings;
    // Raised under the same lock as the copy, so the polling thread cannot see the new number with
    // the old bindings.
    _bindingsGeneration++;
}

// Writes bound buttons only. The keys of an unbound button are not removed here; setButtonAction
// does that when it unbinds.
void Joystick::_saveButtonSettings()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("Joysticks"));
    settings.beginGroup(_settingsGroup());
    for (int button = 0; button < _totalButtonCount; button++) {
        if (AssignedButtonAction* assigned = _assignedActions[button]) {
            settings.setValue(QString(kButtonActionNameKey).arg(button), assigned->actionName);
            settings.setValue(QString(kButtonActionRepeatKey).arg(button), assigned->repeat);
        }
    }
}

// One entry for each button, so the position in the list is the button number; unbound buttons
// give "No Action".
QStringList Joystick::buttonActions() const
{
    QStringList list;
    for (int button = 0; button < _totalButtonCount; button++) {
        list.append(getButtonAction(button));
    }
    return list;
}

// Changes the binding object, then its settings keys, then the polling thread's copy. The title is
// not checked against the assignable list, so a flight mode that the current vehicle lacks can be
// bound.
void Joystick::setButtonAction(int button, const QString& action)
{
    if (!_validButton(button)) {
        return;
    }
    qCWarning(JoystickLog) << "setButtonAction:" << button << action;

    QSettings settings;
    settings.beginGroup(QStringLiteral("Joysticks"));
    settings.beginGroup(_settingsGroup());
    if (action.isEmpty() || action == QLatin1String(kNoAction)) {
        if (AssignedButtonAction* assigned = _assignedActions[button]) {
            // The polling thread works on its own copy: the old object may go at once.
            _assignedActions[button] = nullptr;
            assigned->deleteLater();
            settings.remove(QString(kButtonActionNameKey).arg(button));
            settings.remove(QString(kButtonActionRepeatKey).arg(button));
        }
    } else {
        AssignedButtonAction* assigned = _assignedActions[button];
        if (assigned) {
            assigned->actionName = action;
            // A rebound button keeps its repeat flag only if the new action allows it: from "Step
            // Zoom In" to "Gimbal Up" it stays, to "Arm" it is cleared.
            if (!actionCanRepeat(action)) {
                assigned->repeat = false;
            }
        } else {
            assigned = new AssignedButtonAction(action, this);
            _assignedActions[button] = assigned;
        }
        settings.setValue(QString(kButtonActionNameKey).arg(button), assigned->actionName);
        settings.setValue(QString(kButtonActionRepeatKey).arg(button), assigned->repeat);
    }
    _publishBindings();
    emit buttonActionsChanged();
}

QString Joystick::getButtonAction(int button) const
{
    if (button >= 0 && button < _totalButtonCount && _assignedActions[button]) {
        return _assignedActions[button]->actionName;
    }
    return QString::fromLatin1(kNoAction);
}

// Needs a bound button, as the flag lives in the binding. Besides the flag it asks the polling
// thread to restart that button's repeat timer, through the restart count.
void Joystick::setButtonRepeat(int button, bool repeat)
{
    if (!_validButton(button) || !_assignedActions[button]) {
        return;
    }
    AssignedButtonAction* assigned = _assignedActions[button];
    // The request is cut down to what the action allows: true for "Arm" is stored as false.
    assigned->repeat = repeat && actionCanRepeat(assigned->actionName);
    assigned->repeatTimer.start();
    {
        // The inner scope gives the lock back before _publishBindings takes it again; a default
        // QMutex is not recursive and would deadlock.
        QMutexLocker lock(&_configMutex);
        if (button < _bindings.count()) {
            // Written into _bindings first because _publishBindings carries the counts over from
            // there. The counter is shared by all buttons, so a request always gets a number the
            // thread has not seen: button 2 may get 1, button 5 then 2, button 2 again 3.
            _bindings[button].restarts = ++_restartCounter;
        }
    }
    _publishBindings();
    QSettings settings;
    settings.beginGroup(QStringLiteral("Joysticks"));
    settings.beginGroup(_settingsGroup());
    settings.setValue(QString(kButtonActionRepeatKey).arg(button), assigned->repeat);
}

bool Joystick::getButtonRepeat(int button) const
{
    if (button >= 0 && button < _totalButtonCount && _assignedActions[button]) {
        return _assignedActions[button]->repeat;
    }
    return false;
}

// Needs a non-null vehicle. Earlier connections are dropped first, or one press would reach the
// vehicle twice or still reach the former one. With the vehicle as context object, the connections
// end when it is destroyed, so the lambda never runs on a dead pointer.
void Joystick::_connectActionSignals(Vehicle* vehicle)
{
    _disconnectActionSignals();
    // Emitted on the polling thread: each reaches the vehicle queued, on the GUI thread.
    _actionConnections.append(connect(this, &Joystick::setArmed, vehicle, [vehicle](bool arm) {
        // An enforced pre-flight checklist holds arming until it has passed; disarming stays free.
        if (arm && vehicle->armingHeldByChecklist()) {
            qCWarning(JoystickLog) << "Arming held: the pre-flight checklist has not passed";
            VehicleUserFeedback::instance()->showAppMessage(
                Joystick::tr("Arming is held until the pre-flight checklist has passed."));
            return;
        }
        vehicle->setArmed(arm, true);
    }));
    _actionConnections.append(connect(this, &Joystick::setVtolInFwdFlight, vehicle, &Vehicle::setVtolInFwdFlight));
    _actionConnections.append(connect(this, &Joystick::setFlightMode, vehicle, &Vehicle::setFlightMode));
    _actionConnections.append(connect(this, &Joystick::gimbalControlValue, vehicle, &Vehicle::gimbalControlValue));
    _actionConnections.append(connect(this, &Joystick::emergencyStop, vehicle, &Vehicle::emergencyStop));
}

void Joystick::_disconnectActionSignals()
{
    // Disconnects by stored handle, so other receivers of the same signals keep their connections.
    for (const QMetaObject::Connection& connection : qAsConst(_actionConnections)) {
        disconnect(connection);
    }
    _actionConnections.clear();
}

// The request arrives queued, so the vehicle may be gone or its joystick switched off since the
// press; both are checked again here. The index was found in _customCommandNames, so that list and
// _customCommands must keep the same order.
void Joystick::_sendCustomCommand(int index)
{
    Vehicle* vehicle = _vehicle.data();
    if (!vehicle || !vehicle->joystickEnabled() || index < 0 || index >= _customCommands.count()) {
        return;
    }
    _customCommands.at(index).sendToVehicle(vehicle);
}

//-----------------------------------------------------------------------------
// Polling thread

void Joystick::_takeBindings()
{
    QMutexLocker lock(&_configMutex);
    // The thread's number starts at the largest quint64 and the published one at 0, so the first
    // call always copies. Later passes without a change end here.
    if (_bindingsGeneration == _threadGeneration) {
        return;
    }
    _threadGeneration = _bindingsGeneration;
    // QVector shares its data until one side writes, so the lock is held only briefly and the loop
    // below runs without it.
    const QVector<ButtonBinding> bindings = _bindings;
    lock.unlock();

    for (int button = 0; button < _totalButtonCount && button < bindings.count(); button++) {
        // Compared with the previous copy, which is why _threadBindings is replaced only after the
        // loop. The timers are started here and not by setButtonRepeat because they belong to the
        // polling thread.
        const quint32 before = button < _threadBindings.count() ? _threadBindings[button].restarts : 0;
        if (bindings[button].restarts != before) {
            _repeatTimers[button].start();
        }
    }
    _threadBindings = bindings;
}

// Works on the button states of this pass: a press is handled and marked held, and a release is
// recognised by comparing with _previousButtonStates.
void Joystick::_handleButtonActions(const ButtonPassContext& context)
{
    for (int button = 0; button < _totalButtonCount; button++) {
        const ButtonBinding binding = button < _threadBindings.count() ? _threadBindings[button] : ButtonBinding();
        quint8& state = _buttonStates[button];
        const bool bound = !binding.action.isEmpty();

        if (state == buttonPressed || state == buttonHeld) {
            if (!bound) {
                // Marked as processed even without a binding, so a non-repeating action bound
                // while the button is down does not run until the next press.
                state = buttonHeld;
                continue;
            }
            if (is(binding.action, kNoAction)) {
                continue;
            }
            if (binding.repeat) {
                // The timer gates the first run too. After a long pause a press runs at once; with
                // an interval of 200 ms, a press 120 ms after the last run waits for the remaining
                // 80 ms and does nothing if released sooner. Repeating buttons skip the
                // combination check below.
                if (_repeatTimers[button].hasExpired(context.repeatIntervalMSecs)) {
                    _repeatTimers[button].start();
                    qCDebug(JoystickLog) << "Repeat button triggered" << button << binding.action;
                    _executeButtonAction(binding.action, true, context);
                }
                state = buttonHeld;
                continue;
            }
            if (state == buttonPressed) {
                // Every button that carries this title must be down: a combination runs once
                // its last button is pressed.
                QList<int> buttons{button};
                bool complete = true;
                for (int other = 0; other < _totalButtonCount; other++) {
                    if (other == button || other >= _threadBindings.count() || _threadBindings[other].action != binding.action) {
                        continue;
                    }
                    // Held counts as down. If buttons 4 and 6 both carry "Arm" and 4 is pressed
                    // first, its pass finds 6 up and runs nothing; when 6 follows in a later pass,
                    // 4 is held and the action runs.
                    if (_buttonStates[other] == buttonUp) {
                        complete = false;
                        break;
                    }
                    buttons.append(other);
                }
                if (complete) {
                    qCDebug(JoystickLog) << "Action triggered" << buttons << binding.action;
                    _executeButtonAction(binding.action, true, context);
                }
                // Set even when the combination is incomplete: the button pressed last completes
                // it, not this one.
                state = buttonHeld;
            }
            continue;
        }

        if (button < 256 && _previousButtonStates[button] != buttonUp && bound && !is(binding.action, kNoAction)) {
            qCDebug(JoystickLog) << "Button up" << button << binding.action;
            _executeButtonAction(binding.action, false, context);
        }
    }
}

void Joystick::_executeButtonAction(const QString& action, bool buttonDown, const ButtonPassContext& context)
{
    // Applies to presses and releases alike, and to the gimbal targets, which do not move while
    // the joystick is disabled.
    if (!context.vehicleBound || !context.vehicleJoystickEnabled || is(action, kNoAction)) {
        return;
    }
    if (is(action, kArm)) {
        if (buttonDown) emit setArmed(true);
    } else if (is(action, kDisarm)) {
        if (buttonDown) emit setArmed(false);
    } else if (is(action, kToggleArm)) {
        // Inverts the armed state copied for this pass, not a value asked of the vehicle at this
        // moment.
        if (buttonDown) emit setArmed(!context.vehicleArmed);
    } else if (is(action, kVTOLFixedWing)) {
        if (buttonDown) emit setVtolInFwdFlight(true);
    } else if (is(action, kVTOLMultiRotor)) {
        if (buttonDown) emit setVtolInFwdFlight(false);
    } else if (context.flightModes.contains(action)) {
        // Only modes of the bound vehicle match. A mode bound for another vehicle falls through to
        // the last branch and is merely logged.
        if (buttonDown) emit setFlightMode(action);
    } else if (is(action, kContinuousZoomIn) || is(action, kContinuousZoomOut)) {
        // The only action that also emits on release. With repeat on, the start signal is emitted
        // again at each interval while the button is held.
        if (buttonDown) {
            emit startContinuousZoom(is(action, kContinuousZoomIn) ? 1 : -1);
        } else {
            emit stopContinuousZoom();
        }
    } else if (is(action, kStepZoomIn) || is(action, kStepZoomOut)) {
        if (buttonDown) emit stepZoom(is(action, kStepZoomIn) ? 1 : -1);
    } else if (is(action, kNextStream) || is(action, kPreviousStream)) {
        if (buttonDown) emit stepStream(is(action, kNextStream) ? 1 : -1);
    } else if (is(action, kNextCamera) || is(action, kPreviousCamera)) {
        if (buttonDown) emit stepCamera(is(action, kNextCamera) ? 1 : -1);
    } else if (is(action, kTriggerCamera)) {
        if (buttonDown) emit triggerCamera();
    } else if (is(action, kStartVideoRecord)) {
        if (buttonDown) emit startVideoRecord();
    } else if (is(action, kStopVideoRecord)) {
        if (buttonDown) emit stopVideoRecord();
    } else if (is(action, kToggleVideoRecord)) {
        if (buttonDown) emit toggleVideoRecord();
    } else if (is(action, kGimbalUp) || is(action, kGimbalDown)) {
        if (buttonDown) {
            // The target is the joystick's own running value, starting at 0 and not read back from
            // the gimbal. Each run moves it by 1, so going from 0 to -90 takes 90 runs, or about
            // 18 seconds at 200 ms each. Both targets are sent because the signal carries an
            // absolute pair.
            _gimbalPitchTarget = qBound(kGimbalPitchMin, _gimbalPitchTarget + (is(action, kGimbalUp) ? 1.0 : -1.0), kGimbalPitchMax);
            emit gimbalControlValue(_gimbalPitchTarget, _gimbalYawTarget);
        }
    } else if (is(action, kGimbalLeft) || is(action, kGimbalRight)) {
        if (buttonDown) {
            _gimbalYawTarget = qBound(kGimbalYawMin, _gimbalYawTarget + (is(action, kGimbalRight) ? 1.0 : -1.0), kGimbalYawMax);
            emit gimbalControlValue(_gimbalPitchTarget, _gimbalYawTarget);
        }
    } else if (is(action, kGimbalCenter)) {
        if (buttonDown) {
            // The stored targets are reset as well, so the next "Gimbal Up" sends 1 and does not
            // jump back to the old position.
            _gimbalPitchTarget = 0.0;
            _gimbalYawTarget = 0.0;
            emit gimbalControlValue(0.0, 0.0);
        }
    } else if (is(action, kEmergencyStop)) {
        if (buttonDown) emit emergencyStop();
    } else {
        // Read without a lock, which works because the names do not change after construction.
        // Being last, it is not reached by a custom command that shares its title with an action
        // above.
        const int index = _customCommandNames.indexOf(action);
        if (index >= 0 && buttonDown) {
            // Sent by the vehicle on the GUI thread.
            emit _customCommandRequested(index);
        } else {
            qCDebug(JoystickLog) << "_buttonAction unknown action:" << action;
        }
    }
}
