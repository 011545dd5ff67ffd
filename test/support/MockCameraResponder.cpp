/*
 * Acts as a camera on a peer: a command responder takes the requests, and its builders encode
 * replies from the public state structs, which a test may edit between requests. Commands that
 * start or stop capture change those same structs, so later replies and the send methods show the
 * result. Extended parameters bypass the responder and come in through three message handlers into
 * _handleParamExt(), which reads and writes the parameter map. The peer must outlive the object,
 * since the destructor still uses it.
 */
#include "MockCameraResponder.h"

#include "MockVehiclePeer.h"

#include <cstring>

namespace {
// Reads a MAVLink name field, which carries a terminating zero only when the name is shorter than
// the field. Without one the whole size is taken, so a 16 byte name is not read past its end.
QString nameOf(const char* field, int size)
{
    const void* nul = std::memchr(field, 0, size_t(size));
    return QString::fromUtf8(field, nul ? int(static_cast<const char*>(nul) - field) : size);
}
void copyName(char* out, const QString& name)
{
    const QByteArray bytes = name.toUtf8();
    // Copies up to 16 bytes and adds no terminator, so out must be a zeroed field of at least 16
    // bytes; both callers pass a struct initialised with {}.
    std::memcpy(out, bytes.constData(), size_t(qMin(bytes.size(), 16)));
}
}

MockCameraResponder::MockCameraResponder(MockVehiclePeer* peer)
    : _peer(peer)
    , _commands(peer)
{
    // The vehicle's other components can share the link, so commands for them are neither recorded
    // nor answered. The id is read once here; the parameter handlers ask the peer for it on each
    // message.
    _commands.setTargetComponentFilter(peer->componentId());
    storage.status           = STORAGE_STATUS_READY;
    storage.storage_count    = 1;
    storage.storage_id       = 1;
    storage.total_capacity   = 64000.0f;
    storage.available_capacity = 32000.0f;
    capture.available_capacity = 32000.0f;
    settings.mode_id         = CAMERA_MODE_IMAGE;

    const auto builder = [this](const mavlink_command_long_t& command, mavlink_message_t* reply) {
        return _reply(command, reply);
    };
    for (uint16_t command : {uint16_t(MAV_CMD_REQUEST_CAMERA_INFORMATION), uint16_t(MAV_CMD_REQUEST_CAMERA_SETTINGS),
                             uint16_t(MAV_CMD_REQUEST_STORAGE_INFORMATION), uint16_t(MAV_CMD_REQUEST_CAMERA_CAPTURE_STATUS),
                             uint16_t(MAV_CMD_REQUEST_MESSAGE), uint16_t(MAV_CMD_IMAGE_START_CAPTURE),
                             uint16_t(MAV_CMD_IMAGE_STOP_CAPTURE), uint16_t(MAV_CMD_VIDEO_START_CAPTURE),
                             uint16_t(MAV_CMD_VIDEO_STOP_CAPTURE), uint16_t(MAV_CMD_SET_CAMERA_MODE)}) {
        // The builder runs before the acknowledgement even with ReplyAfterAck; only the message it
        // fills in waits. Calling answer() or ignore() on commands() replaces the whole entry,
        // builder included, so a command scripted to fail no longer changes capture or settings.
        _commands.reply(command, MAV_RESULT_ACCEPTED, MockCommandResponder::ReplyAfterAck, builder);
    }
    // Stream requests: every stream asked for goes out as its own message.
    const auto streamBuilder = [this](const mavlink_command_long_t& command, mavlink_message_t*) {
        const int id = int(command.param1);
        for (int i = 0; i < streams.count(); ++i) {
            // With streams 1 and 2, a param1 of 2 sends only the second and 0 sends both; an
            // unknown id sends nothing but is still acknowledged.
            if (id != 0 && streams.at(i).stream_id != id) {
                continue;
            }
            if (command.command == MAV_CMD_REQUEST_VIDEO_STREAM_INFORMATION && answerStreamInfo) {
                sendStreamInformation(i);
            } else if (command.command == MAV_CMD_REQUEST_VIDEO_STREAM_STATUS && answerStreamStatus) {
                sendStreamStatus(i);
            }
        }
        // The messages have already gone to the peer, ahead of the acknowledgement. One reply slot
        // could not hold several streams, so it stays unused and false tells the responder to send
        // the acknowledgement alone.
        return false;
    };
    for (uint16_t command : {uint16_t(MAV_CMD_REQUEST_VIDEO_STREAM_INFORMATION), uint16_t(MAV_CMD_REQUEST_VIDEO_STREAM_STATUS)}) {
        _commands.reply(command, MAV_RESULT_ACCEPTED, MockCommandResponder::ReplyAfterAck, streamBuilder);
    }
    for (uint32_t id : {uint32_t(MAVLINK_MSG_ID_PARAM_EXT_REQUEST_LIST), uint32_t(MAVLINK_MSG_ID_PARAM_EXT_REQUEST_READ),
                        uint32_t(MAVLINK_MSG_ID_PARAM_EXT_SET)}) {
        _peer->setMessageHandler(id, [this](const mavlink_message_t& message) { _handleParamExt(message); });
    }
}

MockCameraResponder::~MockCameraResponder()
{
    for (uint32_t id : {uint32_t(MAVLINK_MSG_ID_PARAM_EXT_REQUEST_LIST), uint32_t(MAVLINK_MSG_ID_PARAM_EXT_REQUEST_READ),
                        uint32_t(MAVLINK_MSG_ID_PARAM_EXT_SET)}) {
        _peer->setMessageHandler(id, nullptr);
    }
}

void MockCameraResponder::setInfo(uint32_t flags, const QByteArray& vendor, const QByteArray& model, const QByteArray& uri,
                                  uint16_t definitionVersion, uint32_t firmwareVersion)
{
    // Clearing first pads the fixed fields with zeros, so a shorter name leaves no tail of an
    // earlier longer one. It also resets the fields of info that this method does not set.
    std::memset(&info, 0, sizeof(info));
    info.flags = flags;
    std::memcpy(info.vendor_name, vendor.constData(), size_t(qMin(vendor.size(), int(sizeof(info.vendor_name)))));
    std::memcpy(info.model_name, model.constData(), size_t(qMin(model.size(), int(sizeof(info.model_name)))));
    std::memcpy(info.cam_definition_uri, uri.constData(), size_t(qMin(uri.size(), int(sizeof(info.cam_definition_uri)))));
    info.cam_definition_version = definitionVersion;
    info.firmware_version       = firmwareVersion;
}

// Returns whether there is a message to send besides the acknowledgement. The request commands
// encode the current state; the capture and mode commands only update it and return false.
bool MockCameraResponder::_reply(const mavlink_command_long_t& command, mavlink_message_t* reply)
{
    const uint8_t sys = _peer->systemId(), comp = _peer->componentId(), chan = MockVehiclePeer::kPackChannel;
    switch (command.command) {
    case MAV_CMD_REQUEST_CAMERA_INFORMATION:
        mavlink_msg_camera_information_encode_chan(sys, comp, chan, reply, &info);
        return true;
    case MAV_CMD_REQUEST_CAMERA_SETTINGS:
        mavlink_msg_camera_settings_encode_chan(sys, comp, chan, reply, &settings);
        return true;
    case MAV_CMD_REQUEST_STORAGE_INFORMATION:
        mavlink_msg_storage_information_encode_chan(sys, comp, chan, reply, &storage);
        return true;
    case MAV_CMD_REQUEST_CAMERA_CAPTURE_STATUS:
        mavlink_msg_camera_capture_status_encode_chan(sys, comp, chan, reply, &capture);
        return true;
    case MAV_CMD_REQUEST_MESSAGE:
        if (int(command.param1) == MAVLINK_MSG_ID_CAMERA_INFORMATION) {
            mavlink_msg_camera_information_encode_chan(sys, comp, chan, reply, &info);
            return true;
        }
        // With a negative batteryRemaining, the default, the request is accepted but no message
        // follows. Message ids not handled here end the same way.
        if (int(command.param1) == MAVLINK_MSG_ID_BATTERY_STATUS && batteryRemaining >= 0) {
            mavlink_battery_status_t battery{};
            battery.battery_remaining = batteryRemaining;
            mavlink_msg_battery_status_encode_chan(sys, comp, chan, reply, &battery);
            return true;
        }
        return false;
    case MAV_CMD_IMAGE_START_CAPTURE:
        if (followCommands) {
            // A count of 1 in param3 gives status 1, and another count such as 0 or 5 gives 3. The
            // status then holds until a further command or the test changes it, as no timer runs
            // here.
            capture.image_status   = command.param3 == 1.0f ? 1 : 3;
            capture.image_interval = command.param2;
        }
        return false;
    case MAV_CMD_IMAGE_STOP_CAPTURE:
        if (followCommands) {
            capture.image_status = 0;
        }
        return false;
    case MAV_CMD_VIDEO_START_CAPTURE:
        if (followCommands) {
            capture.video_status = 1;
        }
        return false;
    case MAV_CMD_VIDEO_STOP_CAPTURE:
        if (followCommands) {
            capture.video_status = 0;
        }
        return false;
    case MAV_CMD_SET_CAMERA_MODE:
        if (followCommands) {
            settings.mode_id = uint8_t(command.param2);
        }
        return false;
    default:
        return false;
    }
}

void MockCameraResponder::_send(mavlink_message_t message)
{
    _peer->sendMessage(message);
}

void MockCameraResponder::sendCameraInformation()
{
    mavlink_message_t m;
    mavlink_msg_camera_information_encode_chan(_peer->systemId(), _peer->componentId(), MockVehiclePeer::kPackChannel, &m, &info);
    _send(m);
}

void MockCameraResponder::sendCaptureStatus()
{
    mavlink_message_t m;
    mavlink_msg_camera_capture_status_encode_chan(_peer->systemId(), _peer->componentId(), MockVehiclePeer::kPackChannel, &m, &capture);
    _send(m);
}

void MockCameraResponder::sendStorageInformation()
{
    mavlink_message_t m;
    mavlink_msg_storage_information_encode_chan(_peer->systemId(), _peer->componentId(), MockVehiclePeer::kPackChannel, &m, &storage);
    _send(m);
}

void MockCameraResponder::sendBatteryStatus()
{
    mavlink_battery_status_t battery{};
    battery.battery_remaining = batteryRemaining;
    mavlink_message_t m;
    mavlink_msg_battery_status_encode_chan(_peer->systemId(), _peer->componentId(), MockVehiclePeer::kPackChannel, &m, &battery);
    _send(m);
}

void MockCameraResponder::sendSettings()
{
    mavlink_message_t m;
    mavlink_msg_camera_settings_encode_chan(_peer->systemId(), _peer->componentId(), MockVehiclePeer::kPackChannel, &m, &settings);
    _send(m);
}

void MockCameraResponder::sendImageCaptured(int32_t imageIndex, int8_t captureResult)
{
    mavlink_camera_image_captured_t captured{};
    captured.image_index    = imageIndex;
    captured.capture_result = captureResult;
    captured.camera_id      = 1;
    mavlink_message_t m;
    mavlink_msg_camera_image_captured_encode_chan(_peer->systemId(), _peer->componentId(), MockVehiclePeer::kPackChannel, &m, &captured);
    _send(m);
}

void MockCameraResponder::setParam(const QString& name, const QByteArray& value128, uint8_t type)
{
    Param param;
    // Padded with zeros or cut to exactly 128 bytes, so a 4 byte value gets 124 zeros and
    // paramValue() returns 128 bytes for a stored parameter whatever length was given.
    param.value = value128.leftJustified(128, '\0', true);
    param.type  = type;
    _params.insert(name, param);
}

// Sends what it is given without storing it, so a test can announce a value that differs from
// paramValue(). param_count is the number of stored parameters, which this name need not be among.
void MockCameraResponder::sendParamValue(const QString& name, const QByteArray& value128, uint8_t type)
{
    mavlink_param_ext_value_t value{};
    copyName(value.param_id, name);
    const QByteArray bytes = value128.leftJustified(128, '\0', true);
    std::memcpy(value.param_value, bytes.constData(), 128);
    value.param_type  = type;
    value.param_count = uint16_t(_params.count());
    value.param_index = 0;
    mavlink_message_t m;
    mavlink_msg_param_ext_value_encode_chan(_peer->systemId(), _peer->componentId(), MockVehiclePeer::kPackChannel, &m, &value);
    _send(m);
}

void MockCameraResponder::_handleParamExt(const mavlink_message_t& message)
{
    switch (message.msgid) {
    case MAVLINK_MSG_ID_PARAM_EXT_REQUEST_LIST: {
        mavlink_param_ext_request_list_t list;
        mavlink_msg_param_ext_request_list_decode(&message, &list);
        // Only the exact component id is accepted here, so 0 does not pass as it does in the
        // command filter. Requests turned away are not counted either.
        if (list.target_component != _peer->componentId()) {
            return;
        }
        _paramLists++;
        if (_answerReads) {
            // The map is walked in name order, not in the order of the setParam() calls.
            for (auto it = _params.cbegin(); it != _params.cend(); ++it) {
                sendParamValue(it.key(), it.value().value, it.value().type);
            }
        }
        break;
    }
    case MAVLINK_MSG_ID_PARAM_EXT_REQUEST_READ: {
        mavlink_param_ext_request_read_t read;
        mavlink_msg_param_ext_request_read_decode(&message, &read);
        if (read.target_component != _peer->componentId()) {
            return;
        }
        // Counted even when no answer follows, so repeated reads can be checked while reads are
        // off. A read of an unknown name gets no reply.
        _paramReads++;
        const QString name = nameOf(read.param_id, 16);
        if (_answerReads && _params.contains(name)) {
            sendParamValue(name, _params.value(name).value, _params.value(name).type);
        }
        break;
    }
    case MAVLINK_MSG_ID_PARAM_EXT_SET: {
        mavlink_param_ext_set_t set;
        mavlink_msg_param_ext_set_decode(&message, &set);
        if (set.target_component != _peer->componentId()) {
            return;
        }
        _paramSets++;
        _sets.append(set);
        const QString name = nameOf(set.param_id, 16);
        if (_paramScript == ParamSilent) {
            return;
        }
        mavlink_param_ext_ack_t ack{};
        copyName(ack.param_id, name);
        ack.param_type = set.param_type;
        switch (_paramScript) {
        case ParamAccept:
            // The length is given because the value is binary and may hold zero bytes. Only this
            // script stores it; the others leave the map unchanged.
            setParam(name, QByteArray(set.param_value, 128), set.param_type);
            ack.param_result = PARAM_ACK_ACCEPTED;
            break;
        case ParamFail:          ack.param_result = PARAM_ACK_FAILED; break;
        case ParamUnsupported:   ack.param_result = PARAM_ACK_VALUE_UNSUPPORTED; break;
        case ParamInProgress:    ack.param_result = PARAM_ACK_IN_PROGRESS; break;
        default: break;
        }
        // Accepted and in progress echo the requested value, while the refusals report the stored
        // one, or 128 zeros for an unknown name. With 5 stored and 9 requested, ParamFail answers
        // 5 and ParamInProgress answers 9 while 5 stays stored.
        const QByteArray current = ack.param_result == PARAM_ACK_ACCEPTED || ack.param_result == PARAM_ACK_IN_PROGRESS
            ? QByteArray(set.param_value, 128) : _params.value(name).value.leftJustified(128, '\0', true);
        std::memcpy(ack.param_value, current.constData(), 128);
        if (ack.param_result != PARAM_ACK_ACCEPTED && _params.contains(name)) {
            ack.param_type = _params.value(name).type;
        }
        mavlink_message_t m;
        mavlink_msg_param_ext_ack_encode_chan(_peer->systemId(), _peer->componentId(), MockVehiclePeer::kPackChannel, &m, &ack);
        _send(m);
        break;
    }
    default:
        break;
    }
}

void MockCameraResponder::addStream(uint8_t streamId, const QByteArray& name, const QByteArray& uri, uint8_t type,
                                    uint16_t flags, uint16_t width, uint16_t height, uint16_t hfov)
{
    mavlink_video_stream_information_t stream{};
    stream.stream_id    = streamId;
    stream.type         = type;
    stream.flags        = flags;
    stream.resolution_h = width;
    stream.resolution_v = height;
    stream.hfov         = hfov;
    stream.framerate    = 30.0f;
    stream.bitrate      = 4000000;
    std::memcpy(stream.name, name.constData(), size_t(qMin(name.size(), int(sizeof(stream.name)))));
    std::memcpy(stream.uri, uri.constData(), size_t(qMin(uri.size(), int(sizeof(stream.uri)))));
    streams.append(stream);
}

void MockCameraResponder::sendStreamInformation(int index)
{
    // Works on a copy so that count reflects the list as it is now, even if streams were added
    // after this one. index is the list position, not the stream id, and must be in range.
    mavlink_video_stream_information_t stream = streams.at(index);
    stream.count = uint8_t(streams.count());
    mavlink_message_t m;
    mavlink_msg_video_stream_information_encode_chan(_peer->systemId(), _peer->componentId(), MockVehiclePeer::kPackChannel, &m, &stream);
    _send(m);
}

void MockCameraResponder::sendStreamStatus(int index)
{
    const mavlink_video_stream_information_t& stream = streams.at(index);
    mavlink_video_stream_status_t status{};
    status.stream_id    = stream.stream_id;
    status.flags        = stream.flags;
    status.framerate    = stream.framerate;
    status.resolution_h = stream.resolution_h;
    status.resolution_v = stream.resolution_v;
    status.bitrate      = stream.bitrate;
    status.rotation     = stream.rotation;
    status.hfov         = stream.hfov;
    mavlink_message_t m;
    mavlink_msg_video_stream_status_encode_chan(_peer->systemId(), _peer->componentId(), MockVehiclePeer::kPackChannel, &m, &status);
    _send(m);
}
