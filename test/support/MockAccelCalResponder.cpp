/*
 * Plays the vehicle's side of the calibration as a small state machine whose state is _position: 0
 * when idle, 1 to 6 while running. Commands come in through answer and key presses through the
 * handler set on the peer; both confirm a side in _confirm, which asks for the next one or ends
 * the run. What follows a command or key press is posted with a zero timer, so the caller can send
 * its acknowledgement first.
 */
#include "MockAccelCalResponder.h"

#include "MockVehiclePeer.h"

#include <QTimer>

MockAccelCalResponder::MockAccelCalResponder(MockVehiclePeer* peer)
    : _peer(peer)
{
    _previousAckHandler = _peer->messageHandler(MAVLINK_MSG_ID_COMMAND_ACK);
    auto previous = _previousAckHandler;
    _peer->setMessageHandler(MAVLINK_MSG_ID_COMMAND_ACK, [this, previous](const mavlink_message_t& message) {
        _keyPress(message);
        if (previous) {
            previous(message);
        }
    });
}

MockAccelCalResponder::~MockAccelCalResponder()
{
    // The peer calls whatever handler it holds: an empty one would throw.
    if (_previousAckHandler) {
        // This is the handler found at construction; one set on the peer since then is replaced
        // too.
        _peer->setMessageHandler(MAVLINK_MSG_ID_COMMAND_ACK, _previousAckHandler);
    } else {
        _peer->setMessageHandler(MAVLINK_MSG_ID_COMMAND_ACK, [](const mavlink_message_t&) {});
    }
}

int MockAccelCalResponder::answer(const mavlink_command_long_t& command)
{
    if (command.command == MAV_CMD_PREFLIGHT_CALIBRATION) {
        if (command.param5 == 1.0f) {
            // A start during a run goes back to position 1. _ignoredKeys is not reset and counts
            // over all runs.
            _position = 1;
            _takesKeys = true;
            _outcome = 0;
            _confirmed.clear();
            // Asked after the acknowledgement, as the autopilot's calibration loop does.
            QTimer::singleShot(0, _peer, [this]() { askAgain(); });
            return MAV_RESULT_ACCEPTED;
        }
        // The stop command is not taken during the six-sided calibration.
        return running() ? int(MAV_RESULT_UNSUPPORTED) : kNotServed;
    }
    if (command.command != MAV_CMD_ACCELCAL_VEHICLE_POS) {
        return kNotServed;
    }
    _takesKeys = false;
    // A float holds whole numbers exactly up to 16777216, so kSuccess and kFailed both survive in
    // param1.
    const int position = static_cast<int>(command.param1);
    if (running() && position == _position) {
        _confirm();
        return MAV_RESULT_ACCEPTED;
    }
    if (running() && position == kFailed && _acceptsFailed) {
        QTimer::singleShot(0, _peer, [this]() { _end(kFailed); });
        return MAV_RESULT_ACCEPTED;
    }
    return MAV_RESULT_FAILED;
}

void MockAccelCalResponder::askAgain()
{
    // A posted request may arrive after fail() has ended the run.
    if (running()) {
        _peer->sendCommandLong(MAV_CMD_ACCELCAL_VEHICLE_POS, float(_position));
    }
}

void MockAccelCalResponder::_keyPress(const mavlink_message_t& message)
{
    mavlink_command_ack_t ack;
    mavlink_msg_command_ack_decode(&message, &ack);
    if (ack.command != 0 || ack.result != 1 || !running()) {
        return;
    }
    if (!_takesKeys) {
        _ignoredKeys++;
        return;
    }
    _confirm();
}

void MockAccelCalResponder::_confirm()
{
    _confirmed.append(_position);
    if (_position == 6) {
        QTimer::singleShot(0, _peer, [this]() { _end(kSuccess); });
        return;
    }
    _position++;
    QTimer::singleShot(0, _peer, [this]() { askAgain(); });
}

void MockAccelCalResponder::_end(int outcome)
{
    // The first ending wins: if fail() comes before the posted success, the run stays failed and
    // no second value is sent.
    if (!running()) {
        return;
    }
    _position = 0;
    _takesKeys = false;
    _outcome = outcome;
    _peer->sendCommandLong(MAV_CMD_ACCELCAL_VEHICLE_POS, float(outcome));
}
