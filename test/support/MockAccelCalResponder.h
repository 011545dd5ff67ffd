#pragma once

#include "MAVLinkLib.h"

#include <QList>

#include <functional>

class MockVehiclePeer;

/// The six-sided accelerometer calibration of an ArduPilot autopilot, on a MockVehiclePeer.
/// MAV_CMD_PREFLIGHT_CALIBRATION with param5 1 starts it: the vehicle asks for each side in turn
/// with a COMMAND_LONG MAV_CMD_ACCELCAL_VEHICLE_POS naming the position (1 level, 2 left,
/// 3 right, 4 nose down, 5 nose up, 6 back) and, after the last, sends the success value.
///
/// A side is confirmed by MAV_CMD_ACCELCAL_VEHICLE_POS with the asked position (accepted) or by
/// a key press, a COMMAND_ACK with command 0 and result 1. As ArduPilot does, any
/// MAV_CMD_ACCELCAL_VEHICLE_POS (also a refused one, such as the "failed" value a cancel sends)
/// ends the taking of key presses for the rest of the calibration; other positions are refused
/// with MAV_RESULT_FAILED and change nothing.
///
/// The responder does not answer commands itself: the test's command handler (or a
/// MockCommandResponder) asks answer() for the result of the two commands it serves.
class MockAccelCalResponder
{
public:
    static constexpr int kNotServed = -2;
    static constexpr int kSuccess   = 16777215;
    static constexpr int kFailed    = 16777216;

    explicit MockAccelCalResponder(MockVehiclePeer* peer);
    ~MockAccelCalResponder();

    /// The result for a received command, or kNotServed for a command it does not serve.
    int answer(const mavlink_command_long_t& command);

    /// The position asked for now; 0 while no calibration runs.
    int  position() const           { return _position; }
    bool running() const            { return _position != 0; }
    bool takesKeyPresses() const    { return _takesKeys; }
    /// A vehicle that takes the "failed" value: it ends the calibration as failed.
    void setAcceptsFailed(bool accepts) { _acceptsFailed = accepts; }
    /// Sends the request for the current position again (the autopilot repeats it every second).
    void askAgain();
    /// The calibration fails on the vehicle: it sends the failed value and ends.
    void fail() { _end(kFailed); }
    /// How the last calibration ended: 0 still running or none, else kSuccess or kFailed.
    int  outcome() const            { return _outcome; }
    /// Key presses received that the vehicle did not take.
    int  ignoredKeyPresses() const  { return _ignoredKeys; }
    /// Positions confirmed, in order.
    QList<int> confirmed() const    { return _confirmed; }

private:
    void _keyPress(const mavlink_message_t& message);
    void _confirm();
    void _end(int outcome);

    MockVehiclePeer* _peer;
    std::function<void(const mavlink_message_t&)> _previousAckHandler;
    int              _position      = 0;
    bool             _takesKeys     = false;
    bool             _acceptsFailed = false;
    int              _outcome       = 0;
    int              _ignoredKeys   = 0;
    QList<int>       _confirmed;
};
