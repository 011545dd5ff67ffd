/*
 * Plays a vehicle on the wire for a ground station. Outgoing messages are packed by the send
 * methods and go through sendMessage(), which stamps them with this peer's identity and sequence,
 * to sendBytes(), which picks the one transport in use. Incoming bytes from UDP and TCP meet in
 * _parseBytes(), whose parser state outlives each read; complete frames go to a scripted handler,
 * into the record that the waiting methods count, and, when they are commands, to an automatic
 * acknowledgement. Timers and socket signals need a running event loop, while readFromWire() polls
 * the sockets directly.
 */
#include "MockVehiclePeer.h"

#include <memory>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <algorithm>
#include <cstring>

MockVehiclePeer::MockVehiclePeer(quint16 gcsPort, uint8_t systemId, uint8_t componentId,
                                 MAV_AUTOPILOT autopilot, MAV_TYPE vehicleType, QObject* parent)
    : QObject(parent)
    , _gcsPort(gcsPort)
    , _systemId(systemId)
    , _componentId(componentId)
    , _autopilot(autopilot)
    , _vehicleType(vehicleType)
{
    // The member is set only once the bind has succeeded, so a null _socket means that binding
    // failed: isValid() is then false, localPort() returns 0 and the read loops skip UDP. Port 0
    // lets the system choose a free port, so several peers can run side by side.
    auto* socket = new QUdpSocket(this);
    if (socket->bind(QHostAddress(QHostAddress::LocalHost), 0)) {
        _socket = socket;
        connect(_socket, &QUdpSocket::readyRead, this, &MockVehiclePeer::_readPendingDatagrams);
    } else {
        delete socket;
    }
    // The base mode is read when the timer fires, so a change through setHeartbeatBaseMode() shows
    // in the next periodic heartbeat without restarting the timer. Custom mode and system status
    // take the defaults of sendHeartbeat().
    connect(&_heartbeatTimer, &QTimer::timeout, this, [this] { sendHeartbeat(_heartbeatBaseMode); });
}

MockVehiclePeer::~MockVehiclePeer() = default;

quint16 MockVehiclePeer::localPort() const
{
    return _socket ? _socket->localPort() : 0;
}

bool MockVehiclePeer::listenTcp()
{
    // Calling this again while listening keeps the existing server and its port.
    if (_tcpServer) {
        return true;
    }
    auto* server = new QTcpServer(this);
    if (!server->listen(QHostAddress(QHostAddress::LocalHost), 0)) {
        delete server;
        return false;
    }
    // Stored only after listen() succeeded, so tcpPort() stays 0 after a failure and a later call
    // can try again.
    _tcpServer = server;
    connect(_tcpServer, &QTcpServer::newConnection, this, [this]() {
        while (QTcpSocket* socket = _tcpServer->nextPendingConnection()) {
            if (_tcpSocket) {
                // One ground station at a time.
                socket->deleteLater();
                continue;
            }
            _tcpSocket = socket;
            // Sockets handed out by a QTcpServer are its children; this one is moved over to the
            // peer, which then owns it.
            _tcpSocket->setParent(this);
            connect(_tcpSocket, &QTcpSocket::readyRead, this, &MockVehiclePeer::_readTcp);
            connect(_tcpSocket, &QTcpSocket::disconnected, this, [this, socket]() {
                // Clearing the pointer makes room for the next connection and sends later output
                // back to UDP. The comparison keeps the disconnect of one socket from dropping
                // another that is current by then. deleteLater() is used because the socket is
                // still emitting its signal here.
                if (_tcpSocket == socket) {
                    _tcpSocket = nullptr;
                }
                socket->deleteLater();
            });
        }
    });
    return true;
}

quint16 MockVehiclePeer::tcpPort() const
{
    return _tcpServer ? _tcpServer->serverPort() : 0;
}

bool MockVehiclePeer::tcpConnected() const
{
    return _tcpSocket && _tcpSocket->state() == QAbstractSocket::ConnectedState;
}

// The count is the total since the last clearReceived(), not the number of new frames. Handlers
// and command acknowledgements run from here as usual, because the reads go through _parseBytes().
bool MockVehiclePeer::readFromWire(uint32_t messageId, int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (true) {
        if (_tcpSocket) {
            _readTcp();
        }
        _readPendingDatagrams();
        // Checked after reading and before the deadline, so a timeout of 0 still makes one full
        // pass over both sockets before it can return false.
        if (receivedCount(messageId) >= count) {
            return true;
        }
        if (deadline.hasExpired()) {
            return false;
        }
        // Waits in slices of at most 5 ms on one socket, so that each round also looks at the
        // other one and at the deadline.
        if (_tcpSocket) {
            _tcpSocket->waitForReadyRead(5);
        } else if (_socket) {
            _socket->waitForReadyRead(5);
        }
    }
}

void MockVehiclePeer::_readTcp()
{
    if (_tcpSocket) {
        const QByteArray bytes = _tcpSocket->readAll();
        if (!bytes.isEmpty()) {
            // TCP has no datagram boundaries: an entry added here is whatever one read returned,
            // which can be part of a frame or several frames.
            _datagrams.append(bytes);
            _parseBytes(bytes);
        }
    }
}

// Changes only what is sent; received frames of either version are parsed. The flag is clear in a
// fresh _txStatus, so a new peer speaks MAVLink 2.
void MockVehiclePeer::setMavlink2(bool mavlink2)
{
    if (mavlink2) {
        _txStatus.flags &= ~MAVLINK_STATUS_FLAG_OUT_MAVLINK1;
    } else {
        _txStatus.flags |= MAVLINK_STATUS_FLAG_OUT_MAVLINK1;
    }
}

bool MockVehiclePeer::mavlink2() const
{
    return !(_txStatus.flags & MAVLINK_STATUS_FLAG_OUT_MAVLINK1);
}

void MockVehiclePeer::sendHeartbeat(uint8_t baseMode, uint32_t customMode, uint8_t systemStatus)
{
    mavlink_message_t message;
    mavlink_msg_heartbeat_pack_chan(_systemId, _componentId, kPackChannel, &message,
                                    _vehicleType, _autopilot, baseMode, customMode, systemStatus);
    sendMessage(message);
}

void MockVehiclePeer::sendHighLatency2()
{
    mavlink_message_t message;
    // Zero-initialised, so every field other than the type and autopilot goes out as 0.
    mavlink_high_latency2_t hl{};
    hl.type      = _vehicleType;
    hl.autopilot = _autopilot;
    mavlink_msg_high_latency2_encode_chan(_systemId, _componentId, kPackChannel, &message, &hl);
    sendMessage(message);
}

// Takes the message by value because it is finalized a second time: the ids, sequence number and
// checksum from packing are replaced, and the caller's copy stays as it was. An id unknown to the
// dialect is dropped, since its lengths and checksum seed are needed; sendUnknownMessage() serves
// those.
void MockVehiclePeer::sendMessage(mavlink_message_t message)
{
    const mavlink_msg_entry_t* entry = mavlink_get_msg_entry(message.msgid);
    if (!entry || (!_socket && !_byteOutput)) {
        return;
    }
    // Packing stored the checksum right after the (trimmed) payload: clear everything past the
    // packed length so that finalizing again as this peer does not take it for payload.
    if (message.len < entry->max_msg_len) {
        // For example, a message packed to 20 bytes whose full length is 36 gets bytes 20 to 35
        // zeroed. Without this the old checksum would be sent as the values of the last fields.
        std::memset(reinterpret_cast<char*>(message.payload64) + message.len, 0, entry->max_msg_len - message.len);
    }
    // Framing starts again from the full length: MAVLink 2 trims trailing zeros, MAVLink 1 sends
    // just the minimum length, without extension fields. The call also advances the sequence
    // number in _txStatus, which is separate from the one of kPackChannel.
    mavlink_finalize_message_buffer(&message, _systemId, _componentId, &_txStatus,
                                    entry->min_msg_len, entry->max_msg_len, entry->crc_extra);
    uint8_t buffer[MAVLINK_MAX_PACKET_LEN];
    const uint16_t length = mavlink_msg_to_send_buffer(buffer, &message);
    sendBytes(QByteArray(reinterpret_cast<const char*>(buffer), length));
}

void MockVehiclePeer::sendZeroMessage(uint32_t messageId)
{
    const mavlink_msg_entry_t* entry = mavlink_get_msg_entry(messageId);
    if (!entry) {
        return;
    }
    mavlink_message_t message{};
    message.msgid = messageId;
    // The full length is set so that sendMessage() finds nothing to clear. On the wire MAVLink 2
    // trims an all-zero payload to a single byte, and MAVLink 1 sends the minimum length.
    message.len   = entry->max_msg_len;
    sendMessage(message);
}

void MockVehiclePeer::sendOpenDroneIdBasicId(uint8_t idType, uint8_t uaType, const QByteArray& uasId)
{
    uint8_t idOrMac[20] = {};
    uint8_t uasIdField[20] = {};
    // The packing function copies all 20 bytes, so a shorter id is padded with zeros. An id of 20
    // bytes or more fills the field and leaves no terminating zero.
    std::memcpy(uasIdField, uasId.constData(), static_cast<size_t>(qMin(uasId.size(), int(sizeof(uasIdField)))));
    mavlink_message_t message;
    mavlink_msg_open_drone_id_basic_id_pack_chan(_systemId, _componentId, kPackChannel, &message, 0, 0, idOrMac, idType, uaType,
                                                 uasIdField);
    sendMessage(message);
}

void MockVehiclePeer::sendOpenDroneIdArmStatus(uint8_t status, const QByteArray& error)
{
    char errorField[50] = {};
    // Cut or zero-padded to 50 bytes in the same way; a text that fills the field has no
    // terminating zero.
    std::memcpy(errorField, error.constData(), static_cast<size_t>(qMin(error.size(), int(sizeof(errorField)))));
    mavlink_message_t message;
    mavlink_msg_open_drone_id_arm_status_pack_chan(_systemId, _componentId, kPackChannel, &message, status, errorField);
    sendMessage(message);
}

void MockVehiclePeer::sendSysStatus(uint32_t present, uint32_t enabled, uint32_t health)
{
    mavlink_message_t message;
    mavlink_msg_sys_status_pack_chan(_systemId, _componentId, kPackChannel, &message, present, enabled, health, 0,
                                     UINT16_MAX, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    sendMessage(message);
}

void MockVehiclePeer::sendObstacleDistance(const QVector<uint16_t>& distances, uint8_t increment, float incrementF,
                                           uint16_t minDistance, uint16_t maxDistance, float angleOffset)
{
    uint16_t sectors[72];
    for (int i = 0; i < 72; ++i) {
        // The message has a fixed array of 72 sectors, so each one needs a value. With 5
        // distances, sectors 5 to 71 are filled in here; entries past the 72nd are ignored.
        sectors[i] = i < distances.size() ? distances[i] : UINT16_MAX;
    }
    mavlink_message_t message;
    mavlink_msg_obstacle_distance_pack_chan(_systemId, _componentId, kPackChannel, &message, 0, MAV_DISTANCE_SENSOR_LASER,
                                            sectors, increment, minDistance, maxDistance, incrementF, angleOffset,
                                            MAV_FRAME_BODY_FRD);
    sendMessage(message);
}

void MockVehiclePeer::sendDistanceSensor(uint8_t orientation, uint16_t currentDistance, uint16_t minDistance,
                                         uint16_t maxDistance)
{
    const float quaternion[4] = {0, 0, 0, 0};
    mavlink_message_t message;
    // The message wants minimum, maximum, current, unlike this method's parameters. The
    // orientation is also used as the sensor id, so sensors facing different ways have different
    // ids.
    mavlink_msg_distance_sensor_pack_chan(_systemId, _componentId, kPackChannel, &message, 0, minDistance, maxDistance,
                                          currentDistance, MAV_DISTANCE_SENSOR_LASER, orientation, orientation, 0, 0, 0,
                                          quaternion, 0);
    sendMessage(message);
}

void MockVehiclePeer::sendTerrainReport(double latitude, double longitude, uint16_t pending, uint16_t loaded)
{
    mavlink_message_t message;
    // Positions travel as integers in 1e-7 degrees: 47.3977 becomes 473977000. Even 180 degrees
    // gives 1800000000, which fits in an int32_t. The 100 is the grid spacing, and both heights
    // are sent as 0.
    mavlink_msg_terrain_report_pack_chan(_systemId, _componentId, kPackChannel, &message, int32_t(qRound(latitude * 1e7)),
                                         int32_t(qRound(longitude * 1e7)), 100, 0, 0, pending, loaded);
    sendMessage(message);
}

void MockVehiclePeer::sendSerialOutput(const QByteArray& output, uint8_t device)
{
    constexpr int kChunk = 70;
    // 150 bytes go out as chunks of 70, 70 and 10; empty output sends nothing. The count field
    // tells the receiver how much of the zero-padded last chunk is data.
    for (int at = 0; at < output.size(); at += kChunk) {
        const QByteArray chunk = output.mid(at, kChunk);
        uint8_t data[kChunk] = {};
        memcpy(data, chunk.constData(), static_cast<size_t>(chunk.size()));
        mavlink_message_t message;
        mavlink_msg_serial_control_pack_chan(_systemId, _componentId, kPackChannel, &message, device, 0, 0, 0,
                                             static_cast<uint8_t>(chunk.size()), data, 255, 190);
        sendMessage(message);
    }
}

void MockVehiclePeer::setShellEcho(const QByteArray& afterLine)
{
    // Holds an unfinished line between messages. It is shared because std::function copies its
    // lambda: every copy of the handler, such as one obtained from messageHandler(), must continue
    // the same line.
    auto pending = std::make_shared<QByteArray>();
    setMessageHandler(MAVLINK_MSG_ID_SERIAL_CONTROL, [this, pending, afterLine](const mavlink_message_t& message) {
        mavlink_serial_control_t control;
        mavlink_msg_serial_control_decode(&message, &control);
        if (control.device != SERIAL_CONTROL_DEV_SHELL) {
            return;
        }
        // The count comes from the wire and can exceed the 70-byte data field, so it is capped
        // before the copy.
        pending->append(reinterpret_cast<const char*>(control.data), qMin<int>(control.count, sizeof(control.data)));
        int end;
        // One message can complete several lines or none. With "ls\npw" pending, "ls" plus
        // afterLine is sent and "pw" stays for later. The newline is not echoed, so afterLine has
        // to bring one if the reply needs it.
        while ((end = pending->indexOf('\n')) >= 0) {
            sendSerialOutput(pending->left(end) + afterLine);
            pending->remove(0, end + 1);
        }
    });
}

void MockVehiclePeer::sendUnknownMessage(uint32_t messageId, const QByteArray& payload)
{
    // Ids the dialect defines are refused, as is a payload that would not fit the message buffer.
    if (mavlink_get_msg_entry(messageId) || payload.size() > MAVLINK_MAX_PAYLOAD_LEN) {
        return;
    }
    mavlink_message_t message{};
    message.msgid = messageId;
    std::memcpy(reinterpret_cast<char*>(message.payload64), payload.constData(), static_cast<size_t>(payload.size()));
    // Only MAVLink 2 carries ids above 255.
    const uint8_t flags = _txStatus.flags;
    _txStatus.flags &= ~MAVLINK_STATUS_FLAG_OUT_MAVLINK1;
    const auto length = static_cast<uint8_t>(payload.size());
    // The given length serves as both minimum and maximum, there being no dialect entry to ask.
    // Trailing zeros are still trimmed: a payload of 01 02 00 00 arrives with length 2.
    mavlink_finalize_message_buffer(&message, _systemId, _componentId, &_txStatus, length, length, 0);
    _txStatus.flags = flags;
    uint8_t buffer[MAVLINK_MAX_PACKET_LEN];
    const uint16_t size = mavlink_msg_to_send_buffer(buffer, &message);
    sendBytes(QByteArray(reinterpret_cast<const char*>(buffer), size));
}

void MockVehiclePeer::sendRcChannels(uint8_t channelCount, const QVector<int>& values)
{
    uint16_t raw[18];
    for (int i = 0; i < 18; i++) {
        // Values {1500, -1} give 1500 for the first channel and 65535 for the other 17.
        // channelCount is sent as given and is not checked against the values.
        raw[i] = i < values.count() && values.at(i) >= 0 ? static_cast<uint16_t>(values.at(i)) : UINT16_MAX;
    }
    mavlink_message_t message;
    mavlink_msg_rc_channels_pack_chan(_systemId, _componentId, kPackChannel, &message, 0, channelCount,
                                      raw[0], raw[1], raw[2], raw[3], raw[4], raw[5], raw[6], raw[7], raw[8],
                                      raw[9], raw[10], raw[11], raw[12], raw[13], raw[14], raw[15], raw[16], raw[17],
                                      200);
    sendMessage(message);
}

void MockVehiclePeer::sendStatusText(const QString& text, uint8_t severity)
{
    char chars[MAVLINK_MSG_STATUSTEXT_FIELD_TEXT_LEN] = {};
    const QByteArray utf8 = text.toUtf8();
    // The limit counts UTF-8 bytes, not characters. A text of 50 bytes or more fills the field
    // without a terminating zero.
    std::memcpy(chars, utf8.constData(), size_t(qMin(utf8.size(), int(sizeof(chars)))));
    mavlink_message_t message;
    mavlink_msg_statustext_pack_chan(_systemId, _componentId, kPackChannel, &message, severity, chars, 0, 0);
    sendMessage(message);
}

void MockVehiclePeer::sendCommandAck(uint16_t command, uint8_t result)
{
    mavlink_message_t message;
    // Addressed to system 255, component 190 whatever the ground station calls itself, whereas
    // _handleCommand() replies to the ids found in the command.
    mavlink_msg_command_ack_pack_chan(_systemId, _componentId, kPackChannel, &message, command, result, 0, 0, 255, 190);
    sendMessage(message);
}

void MockVehiclePeer::sendCommandLong(uint16_t command, float param1, float param2, float param3)
{
    mavlink_message_t message;
    // Target system and component are 0, MAVLink's broadcast address, so the receiver's ids need
    // not be known.
    mavlink_msg_command_long_pack_chan(_systemId, _componentId, kPackChannel, &message, 0, 0, command, 0,
                                       param1, param2, param3, 0, 0, 0, 0);
    sendMessage(message);
}

void MockVehiclePeer::sendRawImu(int16_t xacc, int16_t yacc, int16_t zacc, int16_t xmag, int16_t ymag, int16_t zmag)
{
    mavlink_message_t message;
    mavlink_msg_raw_imu_pack_chan(_systemId, _componentId, kPackChannel, &message, 0, xacc, yacc, zacc, 0, 0, 0,
                                  xmag, ymag, zmag, 0, 0);
    sendMessage(message);
}

void MockVehiclePeer::startRawImuStream(int intervalMs, ImuSample sample)
{
    // The running timer calls whatever is stored here, so a new sample function takes over from
    // the next tick. An empty one stops the stream, as does an interval of 0 or less, because the
    // timer would otherwise call an empty function.
    _imuSample = std::move(sample);
    if (intervalMs <= 0 || !_imuSample) {
        _imuTimer.stop();
        return;
    }
    // The connection is made once and kept across stops. Connecting on every start would send each
    // sample several times after a restart.
    if (!_imuTimerWired) {
        _imuTimerWired = true;
        connect(&_imuTimer, &QTimer::timeout, this, [this]() {
            int16_t acc[3] = {0, 0, 0};
            int16_t mag[3] = {0, 0, 0};
            _imuSample(acc, mag);
            sendRawImu(acc[0], acc[1], acc[2], mag[0], mag[1], mag[2]);
        });
    }
    _imuTimer.start(intervalMs);
}

void MockVehiclePeer::sendMagCalProgress(uint8_t compassId, uint8_t calMask, uint8_t completionPct)
{
    const uint8_t mask[10] = {};
    mavlink_message_t message;
    // The status is fixed at step two of a running calibration and the attempt at 1; the
    // completion mask and direction are zeros.
    mavlink_msg_mag_cal_progress_pack_chan(_systemId, _componentId, kPackChannel, &message, compassId, calMask,
                                           MAG_CAL_RUNNING_STEP_TWO, 1, completionPct, mask, 0, 0, 0);
    sendMessage(message);
}

void MockVehiclePeer::sendMagCalReport(uint8_t compassId, uint8_t calMask, uint8_t calStatus, float fitness)
{
    mavlink_message_t message;
    // The 1 after the status reports the result as autosaved; the offsets and the other values
    // after the fitness are zeros.
    mavlink_msg_mag_cal_report_pack_chan(_systemId, _componentId, kPackChannel, &message, compassId, calMask,
                                         calStatus, 1, fitness, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    sendMessage(message);
}

void MockVehiclePeer::sendImage(uint8_t type, uint16_t width, uint16_t height, const QByteArray& bytes, uint8_t payload)
{
    // Limited to the size of the data field, since each chunk is copied into a buffer of that
    // size. Zero is turned away next because it would divide by zero in the packet count.
    payload = std::min<uint8_t>(payload, MAVLINK_MSG_ENCAPSULATED_DATA_FIELD_DATA_LEN);
    if (payload == 0) {
        return;
    }
    // Rounds up: 600 bytes at 253 per packet give (600 + 252) / 253 = 3 packets, holding 253, 253
    // and 94 bytes. Empty input gives 0, so the handshake goes out alone.
    const int packets = (bytes.size() + payload - 1) / payload;
    mavlink_message_t message;
    mavlink_msg_data_transmission_handshake_pack_chan(_systemId, _componentId, kPackChannel, &message, type,
                                                      static_cast<uint32_t>(bytes.size()), width, height,
                                                      static_cast<uint16_t>(packets), payload, 0);
    sendMessage(message);
    for (int seq = 0; seq < packets; seq++) {
        uint8_t data[MAVLINK_MSG_ENCAPSULATED_DATA_FIELD_DATA_LEN] = {};
        const QByteArray chunk = bytes.mid(seq * payload, payload);
        std::memcpy(data, chunk.constData(), static_cast<size_t>(chunk.size()));
        mavlink_msg_encapsulated_data_pack_chan(_systemId, _componentId, kPackChannel, &message, static_cast<uint16_t>(seq), data);
        sendMessage(message);
    }
}

// Exactly one path is used, in this order: the byte output, the TCP connection, the UDP socket.
// With none of them the bytes are dropped silently.
void MockVehiclePeer::sendBytes(const QByteArray& bytes)
{
    if (_byteOutput) {
        _byteOutput(bytes);
        return;
    }
    if (_tcpSocket) {
        _tcpSocket->write(bytes);
        // Hands the data to the system at once instead of when the event loop next runs, so that
        // frames leave even while no events are processed.
        _tcpSocket->flush();
        return;
    }
    if (_socket) {
        _socket->writeDatagram(bytes, _gcsAddress, _gcsPort);
    }
}

void MockVehiclePeer::startHeartbeats(int intervalMs)
{
    if (intervalMs <= 0) {
        _heartbeatTimer.stop();
        return;
    }
    // Starting a running timer restarts it with the new interval. The first heartbeat comes after
    // one interval, not immediately.
    _heartbeatTimer.start(intervalMs);
}

QList<mavlink_message_t> MockVehiclePeer::received(uint32_t messageId) const
{
    QList<mavlink_message_t> messages;
    for (const mavlink_message_t& message : _received) {
        if (message.msgid == messageId) {
            messages.append(message);
        }
    }
    return messages;
}

// Counts for waitForMessage() and readFromWire() start again from 0. The parser state is kept, so
// a frame that is half received still completes.
void MockVehiclePeer::clearReceived()
{
    _received.clear();
    _datagrams.clear();
}

bool MockVehiclePeer::waitForMessage(uint32_t messageId, int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // Frames recorded earlier count too: with 2 already there, waiting for 2 returns at once. Call
    // clearReceived() first, or ask for a higher total, to wait for new ones.
    while (receivedCount(messageId) < count) {
        if (deadline.hasExpired()) {
            return false;
        }
        // Event processing runs timers and TCP signals, which the UDP wait below does not do. The
        // short waits keep the loop from spinning and let the deadline be checked often.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (_socket) {
            _socket->waitForReadyRead(5);
        }
    }
    return true;
}

bool MockVehiclePeer::noMessageWithin(uint32_t messageId, int waitMs)
{
    // Compares against the count at the start, so earlier frames of this id do not matter. The
    // full waitMs is spent even if a frame arrives early.
    const int before = receivedCount(messageId);
    QDeadlineTimer deadline(waitMs);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (_socket) {
            _socket->waitForReadyRead(5);
        }
    }
    return receivedCount(messageId) == before;
}

void MockVehiclePeer::setMessageHandler(uint32_t messageId, std::function<void(const mavlink_message_t&)> handler)
{
    // There is one handler per message id, and a new one replaces the old. To keep both, fetch the
    // old one with messageHandler() and call it from the new one.
    _messageHandlers.insert(messageId, std::move(handler));
}

void MockVehiclePeer::_readPendingDatagrams()
{
    // Empties the socket completely, because one readyRead can stand for several datagrams and Qt
    // does not emit it again while none has been read.
    while (_socket && _socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = _socket->receiveDatagram();
        const QByteArray bytes = datagram.data();
        _datagrams.append(bytes);
        _parseBytes(bytes);
    }
}

void MockVehiclePeer::_parseBytes(const QByteArray& bytes)
{
    for (char c : bytes) {
        mavlink_message_t message;
        mavlink_status_t status;
        // The parser keeps its progress in _rxMessage and _rxStatus, so a 21-byte frame split into
        // 10 and 11 bytes completes on the second call. Frames with a bad checksum are skipped
        // here, which includes ids the dialect does not know, but their bytes remain in
        // _datagrams.
        if (mavlink_frame_char_buffer(&_rxMessage, &_rxStatus, static_cast<uint8_t>(c), &message, &status) != MAVLINK_FRAMING_OK) {
            continue;
        }
        // The order matters to scripts: a handler runs before its frame is counted by
        // receivedCount(), and by the time messageReceived is emitted the frame is recorded and
        // any automatic acknowledgement has been sent.
        const auto handler = _messageHandlers.constFind(message.msgid);
        if (handler != _messageHandlers.constEnd()) {
            (*handler)(message);
        }
        _received.append(message);
        if (message.msgid == MAVLINK_MSG_ID_COMMAND_LONG || message.msgid == MAVLINK_MSG_ID_COMMAND_INT) {
            _handleCommand(message);
        }
        emit messageReceived(message);
    }
}

void MockVehiclePeer::_handleCommand(const mavlink_message_t& message)
{
    mavlink_command_long_t command{};
    // Both command forms are brought into the COMMAND_LONG layout so that one handler serves both;
    // the flag tells it which one arrived.
    const bool commandInt = message.msgid == MAVLINK_MSG_ID_COMMAND_INT;
    if (commandInt) {
        mavlink_command_int_t ci;
        mavlink_msg_command_int_decode(&message, &ci);
        command.command          = ci.command;
        command.target_system    = ci.target_system;
        command.target_component = ci.target_component;
        command.param1 = ci.param1;
        command.param2 = ci.param2;
        command.param3 = ci.param3;
        command.param4 = ci.param4;
        // The integer is converted as it stands, without scaling to degrees, and a float keeps
        // about 7 digits: 473977418 becomes 473977408. Handlers should allow for the rounding and
        // look at commandInt before reading a position.
        command.param5 = static_cast<float>(ci.x);
        command.param6 = static_cast<float>(ci.y);
        command.param7 = ci.z;
    } else {
        mavlink_msg_command_long_decode(&message, &command);
    }
    // Only the system id has to match: a command for any component is answered, a broadcast to
    // system 0 is not. With answering switched off the command handler is not called either,
    // though the frame has already been recorded.
    if (command.target_system != _systemId || !_answerCommands) {
        return;
    }
    const int result = _commandHandler ? _commandHandler(command, commandInt) : MAV_RESULT_ACCEPTED;
    // A negative result means no acknowledgement, which lets a script play a vehicle that stays
    // silent or answers later with sendCommandAck().
    if (result < 0) {
        return;
    }
    mavlink_message_t ack;
    mavlink_msg_command_ack_pack_chan(_systemId, _componentId, kPackChannel, &ack,
                                      command.command, static_cast<uint8_t>(result), 0, 0,
                                      message.sysid, message.compid);
    sendMessage(ack);
}
