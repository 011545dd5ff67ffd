/*
 * Tracks which messages a vehicle would be streaming, from the requests that reach the mock peer.
 * The constructor wraps the peer's handlers for stream requests and for commands: the older
 * handler runs first, then the request updates the running streams or the messages asked for one
 * by one. dueMessages joins the two into a list of message ids and sends nothing itself. The
 * destructor hands the older handlers back.
 */
#include "MockArduPilotStreams.h"

#include "MockVehiclePeer.h"

// Which messages each stream carries. A message should stand under one stream only, since
// dueMessages does not drop repeats between streams.
MockArduPilotStreams::Streams MockArduPilotStreams::arduPlane47()
{
    return {
        { MAV_DATA_STREAM_RAW_SENSORS,     { MAVLINK_MSG_ID_RAW_IMU, MAVLINK_MSG_ID_SCALED_IMU2, MAVLINK_MSG_ID_SCALED_PRESSURE } },
        { MAV_DATA_STREAM_EXTENDED_STATUS, { MAVLINK_MSG_ID_SYS_STATUS, MAVLINK_MSG_ID_POWER_STATUS, MAVLINK_MSG_ID_MEMINFO,
                                             MAVLINK_MSG_ID_MISSION_CURRENT, MAVLINK_MSG_ID_GPS_RAW_INT,
                                             MAVLINK_MSG_ID_NAV_CONTROLLER_OUTPUT } },
        { MAV_DATA_STREAM_RC_CHANNELS,     { MAVLINK_MSG_ID_SERVO_OUTPUT_RAW, MAVLINK_MSG_ID_RC_CHANNELS } },
        { MAV_DATA_STREAM_POSITION,        { MAVLINK_MSG_ID_GLOBAL_POSITION_INT, MAVLINK_MSG_ID_LOCAL_POSITION_NED } },
        { MAV_DATA_STREAM_EXTRA1,          { MAVLINK_MSG_ID_ATTITUDE, MAVLINK_MSG_ID_AHRS2 } },
        { MAV_DATA_STREAM_EXTRA2,          { MAVLINK_MSG_ID_VFR_HUD } },
        { MAV_DATA_STREAM_EXTRA3,          { MAVLINK_MSG_ID_AHRS, MAVLINK_MSG_ID_WIND, MAVLINK_MSG_ID_SYSTEM_TIME,
                                             MAVLINK_MSG_ID_BATTERY_STATUS, MAVLINK_MSG_ID_EKF_STATUS_REPORT,
                                             MAVLINK_MSG_ID_VIBRATION } },
    };
}

MockArduPilotStreams::MockArduPilotStreams(MockVehiclePeer* peer, const Streams& streams)
    : _peer(peer)
    , _streams(streams)
{
    _previousRequestHandler = peer->messageHandler(MAVLINK_MSG_ID_REQUEST_DATA_STREAM);
    const auto previousRequest = _previousRequestHandler;
    peer->setMessageHandler(MAVLINK_MSG_ID_REQUEST_DATA_STREAM, [this, previousRequest](const mavlink_message_t& message) {
        // Called before the target check, so the older handler also sees requests meant for other
        // systems.
        if (previousRequest) {
            previousRequest(message);
        }
        mavlink_request_data_stream_t request;
        mavlink_msg_request_data_stream_decode(&message, &request);
        if (request.target_system != _peer->systemId()) {
            return;
        }
        // MAV_DATA_STREAM_ALL (0) stands for every stream.
        QList<int> streamIds;
        if (request.req_stream_id == MAV_DATA_STREAM_ALL) {
            streamIds = _streams.keys();
        } else {
            // An id outside the table is counted and marked as running too, but adds no messages,
            // because dueMessages walks the table.
            streamIds << request.req_stream_id;
        }
        for (int stream : streamIds) {
            // A start needs both the flag and a rate above 0; a start with rate 0 stops the
            // stream. The rate itself is not kept. Each start is counted, also for a stream
            // already running, and a start of all streams adds one to every stream in the table.
            if (request.start_stop && request.req_message_rate > 0) {
                _startRequests[stream]++;
                _running.insert(stream);
            } else {
                _running.remove(stream);
            }
        }
    });
    _previousCommandHandler = peer->messageHandler(MAVLINK_MSG_ID_COMMAND_LONG);
    const auto previousCommand = _previousCommandHandler;
    peer->setMessageHandler(MAVLINK_MSG_ID_COMMAND_LONG, [this, previousCommand](const mavlink_message_t& message) {
        if (previousCommand) {
            previousCommand(message);
        }
        mavlink_command_long_t command;
        mavlink_msg_command_long_decode(&message, &command);
        if (command.target_system != _peer->systemId() || command.command != MAV_CMD_SET_MESSAGE_INTERVAL) {
            return;
        }
        // Message ids have at most 24 bits, which a float holds exactly.
        const auto messageId = static_cast<uint32_t>(command.param1);
        // param2 is the interval in microseconds, of which only the sign matters here: 200000 adds
        // the message, -1 removes it and 0 changes nothing. Removal undoes an earlier interval
        // request only; the message stays due while a stream that carries it runs.
        if (command.param2 > 0) {
            _intervalMessages.insert(messageId);
        } else if (command.param2 < 0) {
            _intervalMessages.remove(messageId);
        }
    });
}

MockArduPilotStreams::~MockArduPilotStreams()
{
    // The peer calls whatever handler it holds: an empty one is replaced by one that does nothing.
    const auto nothing = [](const mavlink_message_t&) {};
    // The installed handlers capture this object, so the peer must still exist here and must let
    // go of them.
    _peer->setMessageHandler(MAVLINK_MSG_ID_REQUEST_DATA_STREAM,
                             _previousRequestHandler ? _previousRequestHandler : Handler(nothing));
    _peer->setMessageHandler(MAVLINK_MSG_ID_COMMAND_LONG, _previousCommandHandler ? _previousCommandHandler : Handler(nothing));
}

QList<uint32_t> MockArduPilotStreams::dueMessages() const
{
    QList<uint32_t> ids;
    for (auto it = _streams.constBegin(); it != _streams.constEnd(); ++it) {
        if (_running.contains(it.key())) {
            ids << it.value();
        }
    }
    // With the EXTRA1 stream running and ATTITUDE also asked for by interval, ATTITUDE is listed
    // once.
    for (uint32_t id : _intervalMessages) {
        if (!ids.contains(id)) {
            ids << id;
        }
    }
    return ids;
}
