/*
 * Checks what a Vehicle puts on the wire by joining it to a mock peer over a UDP link and decoding
 * the messages that the peer collects. Before a test, init() builds the fixture, link, peer and
 * vehicle in that order and empties the peer's list, so that counts start at zero. Repeated sends
 * follow the fixture's manual clock: a test moves that clock, then waits in real time for the
 * datagrams to arrive. Where an exact number matters, the test waits for that many messages and
 * then checks that no further one follows.
 */
#include "LinkConfiguration.h"
#include "LinkInterface.h"
#include "MAVLinkProtocol.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "ParameterManager.h"
#include "ProtocolTimeSource.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VehicleTestFixture.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <cstring>

// The private slots are the tests. A slot ending in _data fills the table for the slot with the
// same name without that ending, which then runs once per row, with init() and cleanup() around
// each row.
class TestVehicleSending : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void notConnectedLinkDropsMessage();
    void requestDataStreamFiveSends_data();
    void requestDataStreamFiveSends();
    void twoStreamRequestsAlternate();
    void requestDataStreamWithoutPrimaryLink();
    void manualControlScaling_data();
    void manualControlScaling();
    void manualControlNotOnHighLatencyLink();
    void virtualJoystickOnlyWithoutJoystick();
    void paramMapRC_data();
    void paramMapRC();
    void clearAllParamMapRC();
    void systemTimeTwiceOnParametersReady();
    void parametersReadyHandledOnce();
    void loggingAckForEveryAckedLogData();
    void framingFollowsChannel();
    void sendFromAnotherThread();

private:
    void tickSendMultiple(int ticks);

    VehicleTestFixture      _fixture;
    // This reference is given up in cleanup() before tearDown(), so the test does not keep the
    // link alive past the fixture.
    SharedLinkInterfacePtr  _link;
    quint16                 _port = 0;
    MockVehiclePeer*        _peer = nullptr;
    // Not owned: cleanup() only forgets this pointer, whereas it deletes _peer.
    Vehicle*                _vehicle = nullptr;
};

void TestVehicleSending::init()
{
    _fixture.setUp();
    // Set before the vehicle exists, so that its timers start from this moment. SYSTEM_TIME must
    // later carry this value times 1000.
    _fixture.clock.setMSecsSinceEpoch(1700000000123);
    _link = _fixture.addUdpLink(QStringLiteral("Radio"), &_port);
    QVERIFY(_link);
    _peer = new MockVehiclePeer(_port, 7, 1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    _peer->sendHeartbeat();
    _vehicle = _fixture.waitForVehicle(7);
    QVERIFY(_vehicle);
    // Stopped before the wait below: the heartbeat already on its way is received and then
    // cleared. A later one from the timer could satisfy the heartbeat wait in
    // notConnectedLinkDropsMessage() without the vehicle having sent anything.
    _fixture.manager()->heartbeatTimerForTesting()->stop();
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_HEARTBEAT));
    _peer->clearReceived();
}

void TestVehicleSending::cleanup()
{
    delete _peer;
    _peer = nullptr;
    _vehicle = nullptr;
    _link.reset();
    _fixture.tearDown();
}

void TestVehicleSending::tickSendMultiple(int ticks)
{
    // The repeated-send timer runs every 500 ms from the vehicle's creation on the manual clock.
    _fixture.clock.advance(500 * ticks);
}

// A link that is not connected makes the send return false and leaves messagesSent() alone; the
// same message on the open link raises the count by one.
void TestVehicleSending::notConnectedLinkDropsMessage()
{
    quint16 port2 = 0;
    SharedLinkInterfacePtr other = _fixture.addUdpLink(QStringLiteral("Other"), &port2);
    QVERIFY(other);
    other->disconnect();
    QTRY_VERIFY_WITH_TIMEOUT(!other->isConnected(), 30000);

    mavlink_message_t message;
    mavlink_msg_heartbeat_pack_chan(255, 190, _link->mavlinkChannel(), &message, MAV_TYPE_GCS, MAV_AUTOPILOT_INVALID, 0, 0, 0);
    const quint32 before = _vehicle->messagesSent();
    QVERIFY(!_vehicle->sendMessageOnLinkThreadSafe(other.get(), message));
    QCOMPARE(_vehicle->messagesSent(), before);

    QSignalSpy sentSpy(_vehicle, &Vehicle::messagesSentChanged);
    QVERIFY(_vehicle->sendMessageOnLinkThreadSafe(_link.get(), message));
    QCOMPARE(_vehicle->messagesSent(), before + 1);
    QCOMPARE(sentSpy.count(), 1);
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_HEARTBEAT));
}

void TestVehicleSending::requestDataStreamFiveSends_data()
{
    QTest::addColumn<bool>("start");
    QTest::newRow("start") << true;
    QTest::newRow("stop")  << false;
}

// A request is sent five times, one per timer period, and then stops. In clock time: nothing by
// 499 ms, four sends by 2499 ms, the fifth at 2500 ms and no sixth by 3500 ms.
void TestVehicleSending::requestDataStreamFiveSends()
{
    QFETCH(bool, start);
    _vehicle->requestDataStream(MAV_DATA_STREAM_POSITION, 4, start);
    // One send per 500 ms tick: none before the first tick, the fifth on the fifth.
    _fixture.clock.advance(499);
    QVERIFY(_peer->noMessageWithin(MAVLINK_MSG_ID_REQUEST_DATA_STREAM, 50));
    tickSendMultiple(4);
    _fixture.clock.advance(1);
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_REQUEST_DATA_STREAM, 5));
    tickSendMultiple(2);
    QVERIFY(_peer->noMessageWithin(MAVLINK_MSG_ID_REQUEST_DATA_STREAM, 50));
    const QList<mavlink_message_t> messages = _peer->received(MAVLINK_MSG_ID_REQUEST_DATA_STREAM);
    QCOMPARE(messages.count(), 5);
    mavlink_request_data_stream_t request;
    mavlink_msg_request_data_stream_decode(&messages.first(), &request);
    QCOMPARE(int(request.target_system), 7);
    QCOMPARE(int(request.target_component), 1);
    QCOMPARE(int(request.req_stream_id), int(MAV_DATA_STREAM_POSITION));
    QCOMPARE(int(request.req_message_rate), 4);
    // The request asks for what the caller said: start, or stop.
    QCOMPARE(int(request.start_stop), start ? 1 : 0);
}

// Two requests of five sends each share the one timer and take turns, so ten ticks send them in
// the order POSITION, EXTRA1, POSITION and so on. Two more ticks show that both have run out.
void TestVehicleSending::twoStreamRequestsAlternate()
{
    _vehicle->requestDataStream(MAV_DATA_STREAM_POSITION, 2);
    _vehicle->requestDataStream(MAV_DATA_STREAM_EXTRA1, 10);
    tickSendMultiple(12);
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_REQUEST_DATA_STREAM, 10));
    QVERIFY(_peer->noMessageWithin(MAVLINK_MSG_ID_REQUEST_DATA_STREAM, 50));
    const QList<mavlink_message_t> messages = _peer->received(MAVLINK_MSG_ID_REQUEST_DATA_STREAM);
    QCOMPARE(messages.count(), 10);
    for (int i = 0; i < messages.count(); ++i) {
        mavlink_request_data_stream_t request;
        mavlink_msg_request_data_stream_decode(&messages.at(i), &request);
        QCOMPARE(int(request.req_stream_id), int(i % 2 == 0 ? MAV_DATA_STREAM_POSITION : MAV_DATA_STREAM_EXTRA1));
    }
}

// The offline editing vehicle has no primary link: the request is logged and given up. Running the
// timer's slot by hand afterwards must not raise the sent count.
void TestVehicleSending::requestDataStreamWithoutPrimaryLink()
{
    Vehicle* offline = _fixture.manager()->offlineEditingVehicle();
    QTest::ignoreMessage(QtDebugMsg, "requestDataStream: primary link gone!");
    // Debug output of this category has to be on for the expected text to appear. Filter rules
    // hold for the whole process, so they are replaced again right after the call.
    QLoggingCategory::setFilterRules(QStringLiteral("VehicleLog.debug=true"));
    offline->requestDataStream(MAV_DATA_STREAM_ALL, 2);
    QLoggingCategory::setFilterRules(QString());
    const quint32 before = offline->messagesSent();
    QVERIFY(QMetaObject::invokeMethod(offline, "_sendMessageMultipleNext"));
    QCOMPARE(offline->messagesSent(), before);
}

void TestVehicleSending::manualControlScaling_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("0.5")    << 0.5f    << 500;
    QTest::newRow("-0.25")  << -0.25f  << -250;
    // 0.0004 * 1000 is 0.4, and the conversion to an integer drops the fraction.
    QTest::newRow("0.0004") << 0.0004f << 0;
    QTest::newRow("1.0")    << 1.0f    << 1000;
    QTest::newRow("-1.0")   << -1.0f   << -1000;
}

// An axis is multiplied by 1000 and cut to a 16-bit integer. Pitch gets half the value and yaw its
// negative, so that a mix-up with them shows: for 0.5, y is 500, x is 250, r is -500 and z is 500.
void TestVehicleSending::manualControlScaling()
{
    QFETCH(float, value);
    QFETCH(int, expected);
    // roll -> y, pitch -> x, yaw -> r, thrust -> z
    _vehicle->sendJoystickDataThreadSafe(value, value / 2, -value, value, 0x0105);
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_MANUAL_CONTROL));
    mavlink_manual_control_t control;
    mavlink_msg_manual_control_decode(&_peer->received(MAVLINK_MSG_ID_MANUAL_CONTROL).first(), &control);
    QCOMPARE(int(control.target), 7);
    QCOMPARE(int(control.y), expected);
    QCOMPARE(int(control.x), int(static_cast<int16_t>((value / 2) * 1000.0f)));
    QCOMPARE(int(control.r), -expected);
    QCOMPARE(int(control.z), expected);
    // 0x0105 has bits in both bytes; a field cut to eight bits would arrive as 5.
    QCOMPARE(int(control.buttons), 0x0105);
    QCOMPARE(int(control.buttons2), 0);
    QCOMPARE(int(control.enabled_extensions), 0);
}

// The high latency flag counts at the time of sending: switching it on for a link already in use
// is enough to hold back stick data.
void TestVehicleSending::manualControlNotOnHighLatencyLink()
{
    _link->linkConfiguration()->setHighLatency(true);
    _vehicle->sendJoystickDataThreadSafe(0.5f, 0.5f, 0.5f, 0.5f, 0);
    QVERIFY(_peer->noMessageWithin(MAVLINK_MSG_ID_MANUAL_CONTROL, 100));
    _link->linkConfiguration()->setHighLatency(false);
}

// Values from the on-screen sticks are dropped while a joystick is enabled, so the two do not
// steer together. The fourth argument is thrust, so 0.4 arrives as z = 400.
void TestVehicleSending::virtualJoystickOnlyWithoutJoystick()
{
    _vehicle->setJoystickEnabled(true);
    _vehicle->virtualTabletJoystickValue(0.1, 0.2, 0.3, 0.4);
    QVERIFY(_peer->noMessageWithin(MAVLINK_MSG_ID_MANUAL_CONTROL, 100));
    _vehicle->setJoystickEnabled(false);
    _vehicle->virtualTabletJoystickValue(0.1, 0.2, 0.3, 0.4);
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_MANUAL_CONTROL));
    mavlink_manual_control_t control;
    mavlink_msg_manual_control_decode(&_peer->received(MAVLINK_MSG_ID_MANUAL_CONTROL).first(), &control);
    QCOMPARE(int(control.z), 400);
    QCOMPARE(int(control.buttons), 0);
}

void TestVehicleSending::paramMapRC_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("expectedId");
    // The id field has 16 bytes: twenty characters are cut to the first sixteen, with no closing
    // zero, and five are filled up with eleven zero bytes.
    QTest::newRow("20 characters") << QStringLiteral("ABCDEFGHIJKLMNOPQRST") << QByteArray("ABCDEFGHIJKLMNOP");
    QTest::newRow("5 characters")  << QStringLiteral("RATE_") << QByteArray("RATE_").append(QByteArray(11, '\0'));
}

void TestVehicleSending::paramMapRC()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, expectedId);
    _vehicle->sendParamMapRC(name, 0.5, 1.25, 2, -3.0, 4.0);
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_PARAM_MAP_RC));
    mavlink_param_map_rc_t map;
    mavlink_msg_param_map_rc_decode(&_peer->received(MAVLINK_MSG_ID_PARAM_MAP_RC).first(), &map);
    QCOMPARE(QByteArray(map.param_id, 16), expectedId);
    QCOMPARE(int(map.target_system), 7);
    QCOMPARE(int(map.target_component), 1);
    QCOMPARE(int(map.param_index), -1);
    QCOMPARE(int(map.parameter_rc_channel_index), 2);
    QCOMPARE(map.param_value0, 1.25f);
    QCOMPARE(map.scale, 0.5f);
    QCOMPARE(map.param_value_min, -3.0f);
    QCOMPARE(map.param_value_max, 4.0f);
}

// Clearing sends one message per channel, 0 to 2 in that order, with an index of -2, which in
// MAVLink switches the channel's mapping off; the id stays empty.
void TestVehicleSending::clearAllParamMapRC()
{
    _vehicle->clearAllParamMapRC();
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_PARAM_MAP_RC, 3));
    QVERIFY(_peer->noMessageWithin(MAVLINK_MSG_ID_PARAM_MAP_RC, 50));
    const QList<mavlink_message_t> messages = _peer->received(MAVLINK_MSG_ID_PARAM_MAP_RC);
    QCOMPARE(messages.count(), 3);
    for (int i = 0; i < 3; ++i) {
        mavlink_param_map_rc_t map;
        mavlink_msg_param_map_rc_decode(&messages.at(i), &map);
        QCOMPARE(int(map.parameter_rc_channel_index), i);
        QCOMPARE(int(map.param_index), -2);
        QCOMPARE(QByteArray(map.param_id, 16), QByteArray(16, '\0'));
    }
}

// A call sends SYSTEM_TIME twice, so two calls give four messages. The argument false means not
// ready; the time goes out all the same.
void TestVehicleSending::systemTimeTwiceOnParametersReady()
{
    QVERIFY(QMetaObject::invokeMethod(_vehicle, "_parametersReady", Q_ARG(bool, false)));
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_SYSTEM_TIME, 2));
    mavlink_system_time_t time;
    mavlink_msg_system_time_decode(&_peer->received(MAVLINK_MSG_ID_SYSTEM_TIME).first(), &time);
    QCOMPARE(quint64(time.time_unix_usec), quint64(1700000000123) * 1000);
    QCOMPARE(int(time.time_boot_ms), 0);

    // Still connected to the parameter manager after a not-ready call.
    QVERIFY(QMetaObject::invokeMethod(_vehicle, "_parametersReady", Q_ARG(bool, false)));
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_SYSTEM_TIME, 4));
}

// Signals are public in Qt, so the test emits the parameter manager's own signal and needs no
// parameter download.
void TestVehicleSending::parametersReadyHandledOnce()
{
    ParameterManager* parameters = _vehicle->parameterManager();
    emit parameters->parametersReadyChanged(true);
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_SYSTEM_TIME, 2));
    // After the first ready signal the vehicle no longer listens.
    emit parameters->parametersReadyChanged(true);
    emit parameters->parametersReadyChanged(false);
    QVERIFY(_peer->noMessageWithin(MAVLINK_MSG_ID_SYSTEM_TIME, 100));
    QCOMPARE(_peer->receivedCount(MAVLINK_MSG_ID_SYSTEM_TIME), 2);
}

// The acknowledgement carries the sequence of the data it answers and goes back to its sender,
// system 7, component 1. 4242 needs both bytes of the sequence field.
void TestVehicleSending::loggingAckForEveryAckedLogData()
{
    mavlink_message_t data;
    uint8_t bytes[249] = {};
    mavlink_msg_logging_data_acked_pack_chan(7, 1, MockVehiclePeer::kPackChannel, &data, 255, 190, 4242, 10, 0, bytes);
    _peer->sendMessage(data);
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_LOGGING_ACK));
    mavlink_logging_ack_t ack;
    mavlink_msg_logging_ack_decode(&_peer->received(MAVLINK_MSG_ID_LOGGING_ACK).first(), &ack);
    QCOMPARE(int(ack.sequence), 4242);
    QCOMPARE(int(ack.target_system), 7);
    QCOMPARE(int(ack.target_component), 1);
}

void TestVehicleSending::framingFollowsChannel()
{
    // MAVLink 2: SYSTEM_TIME with time_boot_ms 0 loses its trailing zero bytes: the four of
    // time_boot_ms and the top byte of time_unix_usec (1700000000123000 < 2^56).
    _fixture.protocol()->setVersion(200);
    QVERIFY(QMetaObject::invokeMethod(_vehicle, "_parametersReady", Q_ARG(bool, false)));
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_SYSTEM_TIME, 2));
    QByteArray frame;
    for (const QByteArray& datagram : _peer->receivedDatagrams()) {
        if (!datagram.isEmpty() && uint8_t(datagram.at(0)) == 0xFD) {
            frame = datagram;
        }
    }
    // Ten header bytes, seven of the twelve payload bytes and two checksum bytes make 19. The
    // second byte of the frame is the payload length.
    QCOMPARE(frame.size(), 10 + 7 + 2);
    QCOMPARE(int(uint8_t(frame.at(1))), 7);

    // MAVLink 1: start byte 0xFE and the full 12-byte payload.
    _peer->clearReceived();
    _fixture.protocol()->setVersion(100);
    QVERIFY(QMetaObject::invokeMethod(_vehicle, "_parametersReady", Q_ARG(bool, false)));
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_SYSTEM_TIME, 2));
    const QByteArray v1 = _peer->receivedDatagrams().first();
    QCOMPARE(int(uint8_t(v1.at(0))), 0xFE);
    QCOMPARE(v1.size(), 6 + 12 + 2);
    _fixture.protocol()->setVersion(200);
}

// Two threads send through one vehicle at the same time. Stick messages must arrive complete and
// in order, and neither a count nor a signal may be lost.
void TestVehicleSending::sendFromAnotherThread()
{
    constexpr int kMessages = 200;
    const quint32 before = _vehicle->messagesSent();
    // messagesSentChanged is emitted on the sending thread; a receiver on the GUI thread gets it queued.
    int sentSignals = 0;
    QObject receiver;   // lives no longer than the counter: signals still queued at the end are dropped
    connect(_vehicle, &Vehicle::messagesSentChanged, &receiver, [&sentSignals] { ++sentSignals; }, Qt::QueuedConnection);

    // A joystick-like sender thread while the GUI thread sends stream requests and changes the
    // vehicle's links underneath it.
    QThread* sender = QThread::create([this] {
        for (int i = 0; i < kMessages; ++i) {
            // The button field carries the message's number, so the receiving side can check the
            // order.
            _vehicle->sendJoystickDataThreadSafe(0.1f, 0.2f, 0.3f, 0.4f, static_cast<quint16>(i));
        }
    });
    // The loop moves the clock by 10 s while only the second peer sends heartbeats: the radio
    // stays the primary link only with the link check off.
    _vehicle->vehicleLinkManager()->setCommunicationLostEnabled(false);
    quint16 port2 = 0;
    SharedLinkInterfacePtr other = _fixture.addUdpLink(QStringLiteral("Other"), &port2);
    // It uses system id 7 as well, so the vehicle gains a second link instead of a second vehicle
    // appearing.
    MockVehiclePeer otherPeer(port2, 7);
    sender->start();
    for (int i = 0; i < 20; ++i) {
        _vehicle->requestDataStream(MAV_DATA_STREAM_ALL, 1);
        tickSendMultiple(1);
        otherPeer.sendHeartbeat();
        // Delivers socket data and queued signals on the GUI thread, which does not return to its
        // event loop by itself here.
        QCoreApplication::processEvents();
    }
    QVERIFY(sender->wait(10000));
    delete sender;

    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_MANUAL_CONTROL, kMessages, 10000));
    const QList<mavlink_message_t> controls = _peer->received(MAVLINK_MSG_ID_MANUAL_CONTROL);
    for (int i = 0; i < kMessages; ++i) {
        mavlink_manual_control_t control;
        mavlink_msg_manual_control_decode(&controls.at(i), &control);
        QCOMPARE(int(control.buttons), i);
    }
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_REQUEST_DATA_STREAM, 20));
    // Every send is counted and signalled once, from either thread (the vehicle's other timers
    // may have sent a retry or two while the clock moved).
    QVERIFY(_vehicle->messagesSent() >= before + kMessages + 20);
    // Retried because the queued signals are delivered while the event loop runs; equal numbers
    // mean that no send was counted without a signal.
    QTRY_COMPARE_WITH_TIMEOUT(quint32(sentSignals), _vehicle->messagesSent() - before, 30000);
}

QTEST_MAIN(TestVehicleSending)
#include "tst_VehicleSending.moc"
