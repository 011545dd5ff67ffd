/*
 * Turns requested actuator values into a paced series of test commands, with one command
 * outstanding at a time. The public methods mostly change per-channel states; sendNext picks the
 * next command, and ackHandler records its outcome and calls sendNext again. A driven channel
 * normally goes from Active through StopRequest and Stopping to NotActive. The watchdog timer
 * requests stops for channels that are no longer refreshed, and the pace timer wakes sendNext for
 * the next refresh. _states runs parallel to _actuators, so the two have to be rebuilt together.
 */
#include "ActuatorTesting.h"

#include "ActuatorsCommon.h"
#include "VehicleUserFeedback.h"

#include <cmath>

using namespace ActuatorTesting;

ActuatorTest::ActuatorTest(Vehicle* vehicle)
    : QObject()
    , _vehicle(vehicle)
    , _actuators(new QmlObjectListModel(this))
{
    _watchdogTimer.setInterval(kWatchdogMSecs);
    _watchdogTimer.setSingleShot(false);
    connect(&_watchdogTimer, &ProtocolTimer::timeout, this, &ActuatorTest::watchdogTimeout);
    _paceTimer.setSingleShot(true);
    connect(&_paceTimer, &ProtocolTimer::timeout, this, &ActuatorTest::sendNext);
}

ActuatorTest::~ActuatorTest() = default;

void ActuatorTest::updateFunctions(const QList<Actuator*>& actuators)
{
    // Channels still driven are stopped before their states go.
    for (int i = 0; i < _states.size() && i < _actuators->count(); ++i) {
        // A stop that is not yet confirmed counts too. The function number is saved because the
        // index loses its meaning once the list is replaced. Appending keeps a pending stop
        // already in flight at the front, where ackHandler expects it.
        if (_states[i].state != ActuatorState::NotActive) {
            _pendingStops.append({_actuators->value<Actuator*>(i)->function(), 0});
        }
    }
    for (int i = 0; i < _actuators->count(); ++i) {
        _actuators->get(i)->deleteLater();
    }
    _actuators->clear();
    if (_allMotorsActuator) {
        _allMotorsActuator->deleteLater();
        _allMotorsActuator = nullptr;
    }
    Actuator* lastMotor = nullptr;
    for (Actuator* actuator : actuators) {
        _actuators->insert(_actuators->count(), actuator);
        if (actuator->isMotor()) {
            lastMotor = actuator;
        }
    }
    // Range, default and function come from the last motor in the list. The entry stays outside
    // _actuators, so it has no channel index or state of its own.
    if (lastMotor) {
        _allMotorsActuator = new Actuator(this, tr("All Motors"), lastMotor->min(), lastMotor->max(),
                                          lastMotor->defaultValue(), lastMotor->function(), true);
    }
    resetStates();
    emit actuatorsChanged();
    sendNext();
}

void ActuatorTest::resetStates()
{
    _states.clear();
    // A late reply to a command for the old list now finds no valid index and cannot alter the new
    // entries. _commandInProgress is left alone, so that reply is still awaited before anything
    // else is sent.
    _currentIndex = -1;
    for (int i = 0; i < _actuators->count(); ++i) {
        _states.append(ActuatorStateEntry());
    }
    updateWatchdog();
}

void ActuatorTest::setActive(bool active)
{
    qCDebug(ActuatorsConfigLog) << "setting active: " << active;
    // Switching off requests a stop for each driven channel; switching on only lets setChannelTo
    // through.
    if (!active) {
        stopControl(-1);
    }
    _active = active;
}

void ActuatorTest::setChannelTo(int index, float value)
{
    if (!_active || index < 0 || index >= _states.size()) {
        return;
    }
    qCDebug(ActuatorsConfigLog) << "setting actuator: index:" << index << "value:" << value;
    _states[index].value = value;
    // Also overrides a stop that is requested or in flight, so the channel is driven again.
    _states[index].state = ActuatorState::Active;
    _states[index].stopRetries = 0;
    // Restarts the channel's watchdog period. A caller has to repeat the call to keep the channel
    // running, even with the same value.
    _states[index].lastUpdated.start();
    updateWatchdog();
    sendNext();
}

void ActuatorTest::stopControl(int index)
{
    // An index of -1 means all channels.
    if (index >= _states.size() || index < -1) {
        return;
    }
    qCDebug(ActuatorsConfigLog) << "stop actuator control: index:" << index;
    if (index == -1) {
        for (ActuatorStateEntry& state : _states) {
            if (state.state == ActuatorState::Active) {
                state.state = ActuatorState::StopRequest;
            }
        }
    } else if (_states[index].state == ActuatorState::Active) {
        _states[index].state = ActuatorState::StopRequest;
    }
    sendNext();
}

void ActuatorTest::watchdogTimeout()
{
    for (int i = 0; i < _states.size(); ++i) {
        // The check is periodic, so a stop can come almost two intervals after the last update.
        // With an update at 10 ms and checks at 100 and 200 ms, the first sees an age of 90 ms and
        // the second, at 190 ms, requests the stop.
        if (_states[i].state == ActuatorState::Active && _states[i].lastUpdated.hasExpired(kWatchdogMSecs)) {
            qCWarning(ActuatorsConfigLog) << "Stopping actuator due to timeout:" << i;
            _states[i].state = ActuatorState::StopRequest;
        }
    }
    sendNext();
    updateWatchdog();
}

void ActuatorTest::updateWatchdog()
{
    bool driven = false;
    for (const ActuatorStateEntry& state : qAsConst(_states)) {
        driven = driven || state.state == ActuatorState::Active;
    }
    // A running timer is not restarted, since frequent setChannelTo calls would otherwise keep
    // pushing the check back for all channels.
    if (driven && !_watchdogTimer.isActive()) {
        _watchdogTimer.start();
    } else if (!driven && _watchdogTimer.isActive()) {
        _watchdogTimer.stop();
    }
}

void ActuatorTest::sendNext()
{
    // Nothing is lost by returning here: the states keep the request, and ackHandler calls this
    // method again.
    if (_commandInProgress) {
        return;
    }
    // Stops left over from a replaced list go before anything for the new one. The entry stays
    // queued until its reply, so that it can be repeated.
    if (!_pendingStops.isEmpty()) {
        _sendingPendingStop = true;
        sendMavlinkRequest(_pendingStops.first().function, NAN, 0.f);
        return;
    }
    _paceTimer.stop();
    if (_states.isEmpty()) {
        return;
    }
    // A driven channel is due when it has not been commanded yet, when its value changed, or
    // when its last command is kRefreshMSecs old; one that is not due waits for the pace timer
    // while the others (stops above all) take their turn.
    qint64 nextDueMSecs = -1;
    int index = _currentIndex;
    for (int i = 0; i < _states.size(); ++i) {
        // The search starts after the channel served last and ends with that channel. With four
        // channels and _currentIndex 2 the order is 3, 0, 1, 2, so no channel can starve the
        // others.
        index = (index + 1) % _states.size();
        ActuatorStateEntry& state = _states[index];
        const int function = _actuators->value<Actuator*>(index)->function();
        if (state.state == ActuatorState::Active) {
            // A channel without a valid send time counts as due at once.
            const qint64 sinceSent = state.lastSent.isValid() ? state.lastSent.elapsed() : kRefreshMSecs;
            if (sinceSent >= kRefreshMSecs || state.sentValue != state.value) {
                _currentIndex = index;
                state.lastSent.start();
                state.sentValue = state.value;
                sendMavlinkRequest(function, state.value, 1.f);
                return;
            }
            const qint64 due = kRefreshMSecs - sinceSent;
            // Keeps the shortest wait. Channels last sent 30 and 80 ms ago are due in 70 and 20
            // ms, so the timer is set to 20.
            nextDueMSecs = nextDueMSecs < 0 ? due : qMin(nextDueMSecs, due);
        } else if (state.state == ActuatorState::StopRequest) {
            _currentIndex = index;
            state.state = ActuatorState::Stopping;
            // Forgets the send time, so that driving the channel again after the stop is not held
            // back by the refresh interval.
            state.lastSent.invalidate();
            sendMavlinkRequest(function, NAN, 0.f);
            return;
        }
    }
    if (nextDueMSecs >= 0) {
        _paceTimer.start(static_cast<int>(qMax<qint64>(1, nextDueMSecs)));
    }
}

void ActuatorTest::sendMavlinkRequest(int function, float value, float timeout)
{
    qCDebug(ActuatorsConfigLog) << "Sending actuator test function:" << function << "value:" << value;
    // Set before the call, so that a reply delivered during the call would not have its reset
    // overwritten.
    _commandInProgress = true;
    // The value and time-out are the first two command parameters and the output function is the
    // fifth, offset by 1000: function 101 goes out as 1101. A stop is sent as NaN with a zero
    // time-out.
    _vehicle->_sendMavCommandWorker(false, false, &ActuatorTest::ackHandlerEntry, this, 1, MAV_CMD_ACTUATOR_TEST,
                                    MAV_FRAME_GLOBAL, value, timeout, 0.f, 0.f, 1000 + function, 0., 0.f);
}

void ActuatorTest::ackHandlerEntry(void* resultHandlerData, int /*compId*/, MAV_RESULT commandResult,
                                   uint8_t /*progress*/, Vehicle::MavCmdResultFailureCode_t failureCode)
{
    // The command interface takes a plain function pointer, so the object comes back through the
    // data pointer given with the command.
    static_cast<ActuatorTest*>(resultHandlerData)->ackHandler(commandResult, failureCode);
}

void ActuatorTest::ackHandler(MAV_RESULT result, Vehicle::MavCmdResultFailureCode_t failureCode)
{
    _commandInProgress = false;
    if (_sendingPendingStop) {
        _sendingPendingStop = false;
        if (!_pendingStops.isEmpty()) {
            // Only silence leads to a repeat, giving at most four sends with kStopRetries at 3.
            // Any actual answer, even a refusal, removes the entry.
            if (failureCode == Vehicle::MavCmdResultNoResponse && _pendingStops.first().retries < kStopRetries) {
                ++_pendingStops.first().retries;
            } else {
                _pendingStops.removeFirst();
            }
        }
        sendNext();
        return;
    }
    const bool validIndex = _currentIndex >= 0 && _currentIndex < _states.size();
    // Checked before the result, which carries no answer from the vehicle in this case. An
    // unanswered drive command needs no action, since its channel is still Active and is sent
    // again when due.
    if (failureCode == Vehicle::MavCmdResultNoResponse) {
        // An unanswered stop goes out again, a bounded number of times.
        if (validIndex && _states[_currentIndex].state == ActuatorState::Stopping
            && _states[_currentIndex].stopRetries < kStopRetries) {
            // The count is reset only by setChannelTo, so it covers all attempts at one stop. Once
            // it is used up the channel stays in Stopping, which sendNext passes over.
            ++_states[_currentIndex].stopRetries;
            _states[_currentIndex].state = ActuatorState::StopRequest;
        }
    } else if (result != MAV_RESULT_ACCEPTED) {
        if (validIndex) {
            // Takes a refused channel out of the rotation, so it is not commanded again until
            // setChannelTo is called.
            _states[_currentIndex].state = ActuatorState::NotActive;
        }
        if (result == MAV_RESULT_TEMPORARILY_REJECTED) {
            // Not a lasting refusal: testing stays possible.
            if (!_hadFailure && !_temporaryRejectionShown) {
                // Limits the message to one per run of rejections; an accepted command allows it
                // again.
                _temporaryRejectionShown = true;
                VehicleUserFeedback::instance()->showAppMessage(tr("Actuator test command temporarily rejected"));
            }
        } else if (!_hadFailure) {
            QString message;
            switch (result) {
            case MAV_RESULT_DENIED:      message = tr("Actuator test command denied"); break;
            case MAV_RESULT_UNSUPPORTED: message = tr("Actuator test command not supported"); break;
            default:                     message = tr("Actuator test command failed"); break;
            }
            VehicleUserFeedback::instance()->showAppMessage(message);
            // Stays set for the life of the object, so later failures show no further message.
            _hadFailure = true;
            emit hadFailureChanged();
        }
    } else {
        _temporaryRejectionShown = false;
        // If setChannelTo was called while the stop was in flight, the state is Active again and
        // must not be cleared by the stop's acknowledgement.
        if (validIndex && _states[_currentIndex].state == ActuatorState::Stopping) {
            _states[_currentIndex].state = ActuatorState::NotActive;
        }
    }
    updateWatchdog();
    sendNext();
}
