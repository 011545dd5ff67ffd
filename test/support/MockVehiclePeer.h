#pragma once

#include "MAVLinkLib.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTimer>
#include <QVector>

#include <functional>

class QTcpServer;
class QTcpSocket;
class QUdpSocket;

/// A scripted MAVLink vehicle on a loopback UDP socket that speaks the real bytes: it sends
/// heartbeats (and any other message) as the system and component it is told to be, parses and
/// records every frame the ground station sends it, and answers what it is scripted to answer.
///
/// Messages to send may be packed with any *_pack_chan function on kPackChannel; sendMessage()
/// gives them this peer's system and component id, its own sequence numbers and its framing
/// (MAVLink 1 or 2). Later protocols (parameters, missions, FTP, logs) hook in with
/// setMessageHandler() for the message ids they serve.
class MockVehiclePeer : public QObject
{
    Q_OBJECT

public:
    /// The channel the tests pack on; the link manager never hands it to a link.
    static constexpr uint8_t kPackChannel = 0;

    /// gcsPort: the UDP port the ground station's link listens on (127.0.0.1).
    MockVehiclePeer(quint16 gcsPort, uint8_t systemId = 1, uint8_t componentId = MAV_COMP_ID_AUTOPILOT1,
                    MAV_AUTOPILOT autopilot = MAV_AUTOPILOT_PX4, MAV_TYPE vehicleType = MAV_TYPE_QUADROTOR,
                    QObject* parent = nullptr);
    ~MockVehiclePeer() override;

    bool    isValid() const         { return _socket != nullptr; }
    quint16 localPort() const;

    /// Serves over TCP as well: listens on a port of 127.0.0.1 (tcpPort()) for the ground
    /// station's TCP link; once it has connected, everything goes over that connection.
    bool    listenTcp();
    quint16 tcpPort() const;
    bool    tcpConnected() const;
    /// Reads what has reached this peer's sockets by now, without processing events, until a
    /// frame of the message id has arrived in total count times or timeoutMs ran out (0: only
    /// what is there). Within a slot of the ground station it tells what is on the wire.
    bool    readFromWire(uint32_t messageId, int count, int timeoutMs);

    // Identity and framing
    uint8_t systemId() const                { return _systemId; }
    uint8_t componentId() const             { return _componentId; }
    void    setSystemId(uint8_t systemId)   { _systemId = systemId; }
    void    setComponentId(uint8_t compId)  { _componentId = compId; }
    void    setAutopilot(MAV_AUTOPILOT autopilot) { _autopilot = autopilot; }
    MAV_AUTOPILOT autopilot() const         { return _autopilot; }
    void    setVehicleType(MAV_TYPE type)   { _vehicleType = type; }
    MAV_TYPE vehicleType() const            { return _vehicleType; }
    void    setMavlink2(bool mavlink2);
    bool    mavlink2() const;
    /// Sets the sequence number of the next frame.
    void    setNextSequence(uint8_t sequence) { _txStatus.current_tx_seq = sequence; }
    uint8_t nextSequence() const            { return _txStatus.current_tx_seq; }

    // Sending
    void sendHeartbeat(uint8_t baseMode = 0, uint32_t customMode = 0, uint8_t systemStatus = MAV_STATE_STANDBY);
    /// The base mode of the periodic heartbeats (MAV_MODE_FLAG_SAFETY_ARMED arms the vehicle).
    void setHeartbeatBaseMode(uint8_t baseMode) { _heartbeatBaseMode = baseMode; }
    void sendHighLatency2();
    /// Sends the message as this peer (ids, sequence, framing are set here).
    void sendMessage(mavlink_message_t message);
    void sendBytes(const QByteArray& bytes);
    /// Sends every frame to `output` instead of the UDP socket (a serial line played on a
    /// pseudo-terminal, for one); an empty function goes back to the socket.
    void setByteOutput(std::function<void(const QByteArray& bytes)> output) { _byteOutput = std::move(output); }
    /// An image over the image transmission protocol: DATA_TRANSMISSION_HANDSHAKE with the type
    /// (MAVLINK_DATA_STREAM_TYPE), size, width, height and packet count, then the bytes in
    /// ENCAPSULATED_DATA packets of `payload` bytes (at most 253), numbered from 0.
    void sendImage(uint8_t type, uint16_t width, uint16_t height, const QByteArray& bytes, uint8_t payload = 253);
    /// One RC_CHANNELS: the count as given (any number up to 255) and up to 18 raw values;
    /// a missing or negative value goes out as 65535 (no value).
    void sendRcChannels(uint8_t channelCount, const QVector<int>& values);
    /// Sends a message of that id (any of the dialect) whose payload is all zeros: telemetry
    /// for code that only looks at which messages arrive.
    void sendZeroMessage(uint32_t messageId);
    /// Sends a MAVLink 2 frame of a message id the dialect does not define (its checksum has
    /// no extra byte), with the given payload (at most 255 bytes).
    void sendUnknownMessage(uint32_t messageId, const QByteArray& payload);
    /// Output of the vehicle's shell (or another serial device): SERIAL_CONTROL messages of at
    /// most 70 data bytes each, to the ground station (system 255, component 190).
    void sendSerialOutput(const QByteArray& output, uint8_t device = SERIAL_CONTROL_DEV_SHELL);
    /// A scripted shell: every line received on the shell device is answered with the line,
    /// then afterLine (its own prompt, for example). Replaces the SERIAL_CONTROL handler.
    void setShellEcho(const QByteArray& afterLine);
    /// What a Remote ID (Open Drone ID) transmitter on the vehicle reports: its basic id and
    /// its arm status (the texts are cut to their fields).
    void sendOpenDroneIdBasicId(uint8_t idType, uint8_t uaType, const QByteArray& uasId);
    void sendOpenDroneIdArmStatus(uint8_t status, const QByteArray& error);
    /// SYS_STATUS with the three sensor masks (present, enabled, healthy); the battery and
    /// communication fields carry the protocol's "unknown" values.
    void sendSysStatus(uint32_t present, uint32_t enabled, uint32_t health);
    /// OBSTACLE_DISTANCE: up to 72 sector distances in cm (missing ones go out as 65535, no
    /// data), the sector width (whole degrees and as a float), the range in cm and the angle
    /// of the first sector, in the vehicle's body frame.
    void sendObstacleDistance(const QVector<uint16_t>& distances, uint8_t increment, float incrementF,
                              uint16_t minDistance, uint16_t maxDistance, float angleOffset);
    /// DISTANCE_SENSOR of one sensor (MAV_SENSOR_ORIENTATION) with its reading and range in cm.
    void sendDistanceSensor(uint8_t orientation, uint16_t currentDistance, uint16_t minDistance, uint16_t maxDistance);
    /// TERRAIN_REPORT at the position (degrees) with the blocks still pending and loaded.
    void sendTerrainReport(double latitude, double longitude, uint16_t pending, uint16_t loaded);
    /// STATUSTEXT with the text (at most 50 bytes are sent).
    void sendStatusText(const QString& text, uint8_t severity = MAV_SEVERITY_INFO);
    /// COMMAND_ACK of the command to the ground station.
    void sendCommandAck(uint16_t command, uint8_t result);
    /// A COMMAND_LONG from the vehicle to the ground station (vehicle-initiated requests).
    void sendCommandLong(uint16_t command, float param1, float param2 = 0, float param3 = 0);
    /// RAW_IMU with the accelerometer and magnetometer readings.
    void sendRawImu(int16_t xacc, int16_t yacc, int16_t zacc, int16_t xmag, int16_t ymag, int16_t zmag);
    /// Sends RAW_IMU every intervalMs from the sample function (accelerometer, magnetometer);
    /// 0 stops. The function is asked for each message in turn.
    using ImuSample = std::function<void(int16_t acc[3], int16_t mag[3])>;
    void startRawImuStream(int intervalMs, ImuSample sample);
    void stopRawImuStream() { _imuTimer.stop(); }
    void sendMagCalProgress(uint8_t compassId, uint8_t calMask, uint8_t completionPct);
    void sendMagCalReport(uint8_t compassId, uint8_t calMask, uint8_t calStatus, float fitness);
    /// Sends a heartbeat every intervalMs until stopHeartbeats(); 0 stops.
    void startHeartbeats(int intervalMs);
    void stopHeartbeats() { _heartbeatTimer.stop(); }

    // What the ground station sent
    QList<mavlink_message_t> received() const { return _received; }
    /// Every received frame of that message id, in arrival order.
    QList<mavlink_message_t> received(uint32_t messageId) const;
    /// The raw datagrams as they arrived.
    QList<QByteArray>        receivedDatagrams() const { return _datagrams; }
    int  receivedCount(uint32_t messageId) const { return received(messageId).count(); }
    void clearReceived();
    /// Processes events until count frames of the message id have arrived in total, or timeoutMs
    /// ran out; true when they did.
    bool waitForMessage(uint32_t messageId, int count = 1, int timeoutMs = 5000);
    /// Reads and answers at once what is waiting in the socket. Loopback datagrams are there as
    /// soon as they are written: after VehicleTestFixture::flushLinkWrites() this handles
    /// everything the ground station has sent so far.
    void processPendingDatagrams() { _readPendingDatagrams(); }
    /// Processes events for waitMs and gives any frame of the id that arrives meanwhile.
    bool noMessageWithin(uint32_t messageId, int waitMs);

    // Scripting
    /// Answer to a COMMAND_LONG or COMMAND_INT: the result to acknowledge with, or -1 for none.
    using CommandHandler = std::function<int(const mavlink_command_long_t& command, bool commandInt)>;
    /// Without a handler every command is acknowledged with MAV_RESULT_ACCEPTED.
    void setCommandHandler(CommandHandler handler) { _commandHandler = std::move(handler); }
    void setAnswerCommands(bool answer) { _answerCommands = answer; }
    /// Called for every received frame of the message id before it is recorded.
    void setMessageHandler(uint32_t messageId, std::function<void(const mavlink_message_t&)> handler);
    /// The handler of a message id (empty when none), so that a second handler can chain it.
    std::function<void(const mavlink_message_t&)> messageHandler(uint32_t messageId) const { return _messageHandlers.value(messageId); }

signals:
    void messageReceived(const mavlink_message_t& message);

private slots:
    void _readPendingDatagrams();

private:
    void _handleCommand(const mavlink_message_t& message);
    void _parseBytes(const QByteArray& bytes);
    void _readTcp();

    QUdpSocket*         _socket = nullptr;
    QTcpServer*         _tcpServer = nullptr;
    QTcpSocket*         _tcpSocket = nullptr;
    QHostAddress        _gcsAddress{QHostAddress::LocalHost};
    quint16             _gcsPort;
    uint8_t             _systemId;
    uint8_t             _componentId;
    MAV_AUTOPILOT       _autopilot;
    MAV_TYPE            _vehicleType;
    mavlink_status_t    _txStatus{};
    mavlink_status_t    _rxStatus{};
    mavlink_message_t   _rxMessage{};
    QTimer              _heartbeatTimer;
    uint8_t             _heartbeatBaseMode = 0;
    QTimer              _imuTimer;
    ImuSample           _imuSample;
    bool                _imuTimerWired = false;
    bool                _answerCommands = true;
    CommandHandler      _commandHandler;
    std::function<void(const QByteArray&)> _byteOutput;
    QMap<uint32_t, std::function<void(const mavlink_message_t&)>> _messageHandlers;
    QList<mavlink_message_t> _received;
    QList<QByteArray>   _datagrams;
};
