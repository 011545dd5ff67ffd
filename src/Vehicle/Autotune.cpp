/*
 * Starts the autopilot's tuning run with a MAVLink command and follows it by repeating that
 * command on a timer, reading the progress from the acknowledgements. autotuneRequest() sends the
 * first command and starts the timer; answers arrive through the static ackHandler() in
 * _handleAck(), which updates the status or ends the run. _autotuneInProgress marks a run being
 * followed, and _requestOutstanding holds back a new command until the last one is answered.
 */
#include "Autotune.h"

#include "VehicleUserFeedback.h"

Autotune::Autotune(Vehicle* vehicle)
    : QObject(vehicle)
    , _vehicle(vehicle)
    , _autotuneStatus(tr("Autotune: Not performed"))
    , _pollTimer(this)
{
    // autotuneEnabled() depends on the vehicle's flying state, so QML bindings have to be notified
    // when that state changes.
    connect(_vehicle, &Vehicle::flyingChanged,  this, &Autotune::handleEnabled);
    connect(_vehicle, &Vehicle::landingChanged, this, &Autotune::handleEnabled);

    _pollTimer.setSingleShot(false);
    _pollTimer.setInterval(kPollIntervalMSecs);
    connect(&_pollTimer, &ProtocolTimer::timeout, this, &Autotune::sendMavlinkRequest);
}

void Autotune::handleEnabled()
{
    emit autotuneChanged();
}

void Autotune::autotuneRequest()
{
    // Sent at once, because the timer first fires after a full interval.
    sendMavlinkRequest();
    _pollTimer.start();
    _autotuneInProgress = true;
    _autotuneStatus = tr("Autotune: In progress");
    emit autotuneChanged();
}

void Autotune::sendMavlinkRequest()
{
    if (_requestOutstanding) {
        // A vehicle busy tuning may take longer than a poll interval to answer: asking again
        // now would only be refused as a duplicate of the request still waiting.
        qCDebug(VehicleLog) << "Autotune: previous request still awaits its acknowledgement";
        return;
    }
    // Set before the call, so that an answer delivered during the send can clear it without being
    // overwritten afterwards.
    _requestOutstanding = true;
    _vehicle->sendMavCommandWithHandler(&Autotune::ackHandler, this, MAV_COMP_ID_AUTOPILOT1,
                                        MAV_CMD_DO_AUTOTUNE_ENABLE, 1.0f);
}

// A static function has no object of its own; data is the this pointer that sendMavlinkRequest()
// passed along.
void Autotune::ackHandler(void* data, int /*compId*/, MAV_RESULT result, uint8_t progress,
                          Vehicle::MavCmdResultFailureCode_t failureCode)
{
    static_cast<Autotune*>(data)->_handleAck(result, progress, failureCode);
}

void Autotune::_handleAck(MAV_RESULT result, uint8_t progress, Vehicle::MavCmdResultFailureCode_t failureCode)
{
    // Cleared ahead of the early returns below: left set, it would block every later poll.
    _requestOutstanding = false;

    if (!_autotuneInProgress) {
        qWarning() << "Ack received for a command different from MAV_CMD_DO_AUTOTUNE_ENABLE ot wrong UI state.";
        return;
    }

    if (failureCode == Vehicle::MavCmdResultDuplicateCommand) {
        // Someone else's MAV_CMD_DO_AUTOTUNE_ENABLE is still waiting: the run goes on and the next
        // poll asks again.
        qCDebug(VehicleLog) << "Autotune: request refused as a duplicate, still following";
        return;
    }

    if (result == MAV_RESULT_ACCEPTED || result == MAV_RESULT_IN_PROGRESS) {
        _handleProgress(progress);
    } else {
        _stopFollowing();
        // Lets the next run show the landing message again.
        _disarmMessageDisplayed = false;
        _autotuneStatus = result == MAV_RESULT_FAILED ? tr("Autotune: Failed")
                                                      : tr("Autotune: Ack error %1").arg(static_cast<int>(result));
    }
    emit autotuneChanged();
}

void Autotune::_handleProgress(uint8_t progress)
{
    _autotuneProgress = progress / 100.0f;

    if (progress < 20) {
        _autotuneStatus = tr("Autotune: initializing");
    } else if (progress < 40) {
        _autotuneStatus = tr("Autotune: roll");
    } else if (progress < 60) {
        _autotuneStatus = tr("Autotune: pitch");
    } else if (progress < 80) {
        _autotuneStatus = tr("Autotune: yaw");
    } else if (progress == 95) {
        // Only exactly 95 leads here; 80 to 94 and 96 to 99 get the general text below. Polls can
        // report 95 repeatedly, so the flag limits the message to one showing.
        _autotuneStatus = tr("Wait for disarm");
        if (!_disarmMessageDisplayed) {
            VehicleUserFeedback::instance()->showAppMessage(tr("Land and disarm the vehicle in order to apply the parameters."));
            _disarmMessageDisplayed = true;
        }
    } else if (progress < 100) {
        _autotuneStatus = tr("Autotune: in progress");
    } else if (progress == 100) {
        _autotuneStatus = tr("Autotune: Success");
        _stopFollowing();
        VehicleUserFeedback::instance()->showAppMessage(tr("Autotune successful."));
    } else {
        // Reached by values from 101 to 255, which a uint8_t can hold but which are no percentage.
        _autotuneStatus = tr("Autotune: Unknown error");
        _stopFollowing();
    }
}

void Autotune::_stopFollowing()
{
    _pollTimer.stop();
    _autotuneInProgress = false;
}
