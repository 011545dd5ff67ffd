#pragma once

#include "MAVLinkLib.h"

#include <QList>
#include <QMap>
#include <QSet>

#include <functional>

class MockVehiclePeer;

/// Scripts the telemetry streams of a MockVehiclePeer as ArduPilot serves them: a data stream
/// (MAV_DATA_STREAM id) is sent once the ground station asks for it with REQUEST_DATA_STREAM at
/// a rate above 0 and stops when asked to stop; a message asked for with
/// MAV_CMD_SET_MESSAGE_INTERVAL (HOME_POSITION, EXTENDED_SYS_STATE) is sent from then on. The
/// test moves time itself: dueMessages() is what the vehicle sends in one second, one of each
/// message (every rate counted as 1 Hz), for the test to send through the peer.
class MockArduPilotStreams
{
public:
    using Streams = QMap<int, QList<uint32_t>>;

    /// What an ArduPlane 4.7 with one GPS and no ESC telemetry, second GPS, rangefinder, mount
    /// or optical flow sends in each stream, besides messages no stream group of the ground
    /// station lists (WIND).
    static Streams arduPlane47();

    MockArduPilotStreams(MockVehiclePeer* peer, const Streams& streams);
    ~MockArduPilotStreams();

    /// The messages of every running stream and of every message interval asked for.
    QList<uint32_t> dueMessages() const;
    /// The vehicle stops sending a stream (as after its telemetry port was set up anew) until
    /// the ground station asks for it again.
    void stopStream(int stream) { _running.remove(stream); }
    bool streamRunning(int stream) const { return _running.contains(stream); }
    /// REQUEST_DATA_STREAMs to start this stream received so far (every repeated send counts).
    int startRequests(int stream) const { return _startRequests.value(stream); }

private:
    using Handler = std::function<void(const mavlink_message_t&)>;

    MockVehiclePeer*    _peer;
    Handler             _previousRequestHandler;
    Handler             _previousCommandHandler;
    Streams             _streams;
    QSet<int>           _running;
    QMap<int, int>      _startRequests;
    QSet<uint32_t>      _intervalMessages;
};
