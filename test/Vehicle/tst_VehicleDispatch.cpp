/*
 * Checks how a Vehicle handles incoming MAVLink messages: which systems it listens to, how it
 * counts lost frames, where the firmware plugin's hook sits, and what becomes of position, gimbal,
 * IMU, serial, log and ADS-B data. Tests call connectVehicle, which waits until the connect
 * sequence has settled, then pass packed frames to deliver and compare the vehicle's state and
 * signals. deliver returns once the ground station has parsed that very frame, so results can be
 * checked without further waiting. A plugin factory at namespace scope supplies the firmware
 * plugin whose hook drops one message type and rewrites another.
 */
#include "ADSBVehicleManager.h"
#include "AutopilotVersionResponder.h"
#include "FirmwarePlugin.h"
#include "FirmwarePluginManager.h"
#include "LinkInterface.h"
#include "MAVLinkProtocol.h"
#include "MockCommandResponder.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"
#include "VyrToolbox.h"

#include <QSignalSpy>
#include <QtTest>

#include <cstring>
#include <memory>

namespace {

/// An autopilot family that only this test uses.
constexpr MAV_AUTOPILOT kHookAutopilot = MAV_AUTOPILOT_SMACCMPILOT;

/// A firmware plugin whose incoming hook drops HOME_POSITION and rewrites MOUNT_ORIENTATION
/// (roll + 10 degrees), so that the tests see where in the order the hook sits.
class HookFirmwarePlugin : public FirmwarePlugin
{
public:
    bool adjustIncomingMavlinkMessage(Vehicle* /*vehicle*/, mavlink_message_t* message) override
    {
        // Returning false makes the vehicle drop the message; true lets it go on, changed or not.
        if (message->msgid == MAVLINK_MSG_ID_HOME_POSITION) {
            return false;
        }
        if (message->msgid == MAVLINK_MSG_ID_MOUNT_ORIENTATION) {
            // Decodes to a struct, changes it and packs it back into the same buffer, so the
            // caller sees the new roll through its own pointer. Packing again also renews the
            // checksum, and the sender's ids are passed on so that the message still comes from
            // the same component.
            mavlink_mount_orientation_t orientation;
            mavlink_msg_mount_orientation_decode(message, &orientation);
            orientation.roll += 10.0f;
            mavlink_msg_mount_orientation_encode_chan(message->sysid, message->compid, MockVehiclePeer::kPackChannel,
                                                      message, &orientation);
        }
        return true;
    }
};

// Answers for kHookAutopilot alone and returns null for other autopilots, so tests that connect
// with the default PX4 do not get the hook.
class HookFirmwarePluginFactory : public FirmwarePluginFactory
{
public:
    FirmwarePlugin* firmwarePluginForAutopilot(MAV_AUTOPILOT autopilotType, MAV_TYPE /*vehicleType*/) override
    {
        return autopilotType == kHookAutopilot ? &_plugin : nullptr;
    }
    QList<FirmwareClass_t> supportedFirmwareClasses() const override
    {
        return { static_cast<FirmwareClass_t>(kHookAutopilot) };
    }

private:
    // The factory hands out this one instance by address, so the plugin lives as long as the
    // factory and callers must not delete it.
    HookFirmwarePlugin _plugin;
};

// A static object, constructed before main runs, so the factory already exists when a test
// connects with kHookAutopilot.
HookFirmwarePluginFactory hookFirmwarePluginFactory;

mavlink_message_t homePosition(int32_t lat, int32_t lon, int32_t alt)
{
    mavlink_message_t message;
    // The identity quaternion, with w first: no rotation.
    const float q[4] = { 1, 0, 0, 0 };
    mavlink_msg_home_position_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, lat, lon, alt, 0, 0, 0, q, 0, 0, 0, 0);
    return message;
}

// Angles are in degrees, in the order of the message: roll, pitch, yaw.
mavlink_message_t mountOrientation(float roll, float pitch, float yaw)
{
    mavlink_message_t message;
    mavlink_msg_mount_orientation_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, 0, roll, pitch, yaw, 0);
    return message;
}

// Same units as homePosition. The fix type is a parameter because it decides whether the vehicle
// takes the position; accuracy and satellite count stay fixed.
mavlink_message_t gpsRawInt(uint8_t fixType, int32_t lat, int32_t lon, int32_t alt)
{
    mavlink_message_t message;
    mavlink_msg_gps_raw_int_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, 0, fixType, lat, lon, alt,
                                      100, 100, 0, 0, 10, 0, 0, 0, 0, 0, 0);
    return message;
}

mavlink_message_t globalPositionInt(int32_t lat, int32_t lon, int32_t alt)
{
    mavlink_message_t message;
    // The relative altitude is fixed at 5000 mm, unlike the altitudes the tests pass in, so mixing
    // up the two fields would show in the coordinate.
    mavlink_msg_global_position_int_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, 0, lat, lon, alt, 5000, 0, 0, 0, 0);
    return message;
}

mavlink_message_t statusText()
{
    mavlink_message_t message;
    // Packing copies the whole 50-byte text field, so the array must have the full length even for
    // a short text.
    char text[50] = "hello";
    mavlink_msg_statustext_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, MAV_SEVERITY_INFO, text, 0, 0);
    return message;
}

} // namespace

// Holds the link, peer and vehicle of the running test. They are built by connectVehicle and
// released in cleanup, so no sequence number, position or gimbal state carries over to the next
// test or data row.
class TestVehicleDispatch : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void systemFilter_data();
    void systemFilter();
    void sequenceLoss_data();
    void sequenceLoss();
    void lossFollowsFirstHeartbeatComponent();
    void firmwareHookDropsAndRewrites();
    void ackHandledBeforeListeners();
    void positionMessages();
    void homePositionChangesOnce();
    void gimbalOrientation_data();
    void gimbalOrientation();
    void imuSignals_data();
    void imuSignals();
    void serialControlBounds_data();
    void serialControlBounds();
    void loggingDataBounds_data();
    void loggingDataBounds();
    void adsbReports_data();
    void adsbReports();
    void adsbCallsignKeptByUnflaggedReports();

private:
    // The autopilot type in the peer's heartbeat selects the firmware plugin. Returns false when
    // the link, the vehicle or the end of the connect sequence does not come.
    bool connectVehicle(MAV_AUTOPILOT autopilot = MAV_AUTOPILOT_PX4);
    /// Sends the message as the peer and waits until the ground station has parsed it (every
    /// vehicle has then dispatched it).
    bool deliver(const mavlink_message_t& message);

    VehicleTestFixture                  _fixture;
    SharedLinkInterfacePtr              _link;
    quint16                             _port = 0;
    std::unique_ptr<MockVehiclePeer>    _peer;
    Vehicle*                            _vehicle = nullptr;
};

void TestVehicleDispatch::init()
{
    // QSignalSpy stores signal arguments as QVariants, so these types must be known to the
    // meta-type system before a spy is created.
    qRegisterMetaType<QGeoCoordinate>("QGeoCoordinate");
    qRegisterMetaType<uint8_t>("uint8_t");
    qRegisterMetaType<uint16_t>("uint16_t");
    qRegisterMetaType<uint32_t>("uint32_t");
    qRegisterMetaType<Vehicle*>("Vehicle*");
    _fixture.setUp();
}

void TestVehicleDispatch::cleanup()
{
    // Peer and link are released before the fixture, and the vehicle pointer is cleared since it
    // must not be used after tearDown.
    _peer.reset();
    _link.reset();
    _vehicle = nullptr;
    _fixture.tearDown();
}

bool TestVehicleDispatch::connectVehicle(MAV_AUTOPILOT autopilot)
{
    _link = _fixture.addUdpLink(QStringLiteral("Loopback"), &_port);
    if (!_link) {
        return false;
    }
    _peer = std::make_unique<MockVehiclePeer>(_port, 1, MAV_COMP_ID_AUTOPILOT1, autopilot);
    // Answer the connect sequence's AUTOPILOT_VERSION and COMPONENT_INFORMATION requests and let
    // them settle (the parameter step follows), so that no acknowledgement arrives during a test.
    new AutopilotVersionResponder(_peer.get(), 0, MAV_PROTOCOL_CAPABILITY_MAVLINK2);
    _peer->sendHeartbeat();
    _vehicle = _fixture.waitForVehicle(1);
    // The null check comes first because the wait's lambda dereferences the vehicle. The parameter
    // request is the sign that the version and component steps are over.
    if (!_vehicle || !QTest::qWaitFor([this]() { return _vehicle->capabilitiesKnown(); }, 5000)
        || !_peer->waitForMessage(MAVLINK_MSG_ID_PARAM_REQUEST_LIST)) {
        return false;
    }
    // Forgets the requests made while connecting, so that a later waitForMessage cannot be met by
    // one of them.
    _peer->clearReceived();
    return true;
}

bool TestVehicleDispatch::deliver(const mavlink_message_t& message)
{
    // Waits for this very frame (its id, sender and sequence number), not just any: an earlier
    // frame still on its way must not count as this one's delivery.
    bool delivered = false;
    // Read before sending, as this is the number the frame will carry; afterwards the peer has
    // moved on to the next one.
    const uint8_t sequence    = _peer->nextSequence();
    const uint8_t systemId    = _peer->systemId();
    const uint8_t componentId = _peer->componentId();
    const uint32_t messageId  = message.msgid;
    // The lambda holds references to locals of this call, so the connection has to be cut before
    // the function returns.
    QMetaObject::Connection connection = connect(_fixture.protocol(), &MAVLinkProtocol::messageReceived, this,
        [&](LinkInterface*, const mavlink_message_t& received) {
            if (received.msgid == messageId && received.seq == sequence
                    && received.sysid == systemId && received.compid == componentId) {
                delivered = true;
            }
        });
    _peer->sendMessage(message);
    QDeadlineTimer deadline(5000);
    // Runs the event loop in slices of at most 20 ms, so that socket and protocol get their turn.
    // It ends with the matching frame or after 5 seconds, and in the latter case the result is
    // false.
    while (!delivered && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    disconnect(connection);
    return delivered;
}

void TestVehicleDispatch::systemFilter_data()
{
    QTest::addColumn<int>("systemId");
    QTest::addColumn<int>("messageId");
    QTest::addColumn<bool>("accepted");

    // The vehicle has system id 1. Messages from 1 and 0 pass and those from 7 do not, while
    // RADIO_STATUS gets through although it comes from 51.
    QTest::newRow("own system")                    << 1  << int(MAVLINK_MSG_ID_HOME_POSITION) << true;
    QTest::newRow("system 0 is treated as own")    << 0  << int(MAVLINK_MSG_ID_HOME_POSITION) << true;
    QTest::newRow("other system")                  << 7  << int(MAVLINK_MSG_ID_HOME_POSITION) << false;
    QTest::newRow("status text of other system")   << 7  << int(MAVLINK_MSG_ID_STATUSTEXT)    << false;
    QTest::newRow("radio status of a radio")       << 51 << int(MAVLINK_MSG_ID_RADIO_STATUS)  << true;
}

void TestVehicleDispatch::systemFilter()
{
    QFETCH(int, systemId);
    QFETCH(int, messageId);
    QFETCH(bool, accepted);
    QVERIFY(connectVehicle());

    mavlink_message_t message;
    switch (messageId) {
    case MAVLINK_MSG_ID_HOME_POSITION:
        message = homePosition(473977419, 85455939, 488000);
        break;
    case MAVLINK_MSG_ID_STATUSTEXT:
        message = statusText();
        break;
    default:
        mavlink_msg_radio_status_pack_chan(51, 68, MockVehiclePeer::kPackChannel, &message, 200, 180, 50, 10, 5, 0, 0);
        break;
    }

    // The connect sequence has already been counted, so only the difference from here tells
    // anything.
    const quint32 receivedBefore = _vehicle->messagesReceived();
    QSignalSpy messageSpy(_vehicle, &Vehicle::mavlinkMessageReceived);
    // Just this one frame goes out under the other id. The peer returns to id 1 right after it,
    // before the results are compared.
    _peer->setSystemId(uint8_t(systemId));
    QVERIFY(deliver(message));
    _peer->setSystemId(1);

    // A message from another system is neither counted nor passed on to listeners.
    QCOMPARE(_vehicle->messagesReceived(), receivedBefore + (accepted ? 1 : 0));
    QCOMPARE(messageSpy.count(), accepted ? 1 : 0);
    // Nothing before this has sent a home position, so a valid one shows that the handler ran.
    if (messageId == MAVLINK_MSG_ID_HOME_POSITION) {
        QCOMPARE(_vehicle->homePosition().isValid(), accepted);
    }
}

void TestVehicleDispatch::sequenceLoss_data()
{
    QTest::addColumn<int>("heartbeatSequence");
    QTest::addColumn<QList<int>>("sequences");
    QTest::addColumn<int>("lost");

    // Loss is the gap between the expected and the received number, modulo 256. After 9, 10 and 11
    // the expected number is 12, so a 14 in the next row means two lost.
    QTest::newRow("none")                   << 9   << QList<int>{ 10, 11, 12 }      << 0;
    QTest::newRow("gap of two")             << 9   << QList<int>{ 10, 11, 14 }      << 2;
    QTest::newRow("wrap without loss")      << 254 << QList<int>{ 255, 0, 1 }       << 0;
    // After 250 the expected number is 251. Missing are 251 to 255, which is five, and 0 and 1,
    // which makes seven.
    QTest::newRow("wrap 250 to 2")          << 249 << QList<int>{ 250, 2 }          << 7;
    QTest::newRow("wrap with two lost")     << 253 << QList<int>{ 254, 1 }          << 2;
    // A repeat must count as zero. Plain modulo arithmetic would make it 255 lost, since 11 - 12
    // wraps around to 255.
    QTest::newRow("repeated frame")         << 9   << QList<int>{ 10, 11, 11, 12 }  << 0;
    QTest::newRow("repeated at the wrap")   << 254 << QList<int>{ 255, 255, 0 }     << 0;
}

void TestVehicleDispatch::sequenceLoss()
{
    QFETCH(int, heartbeatSequence);
    QFETCH(QList<int>, sequences);
    QFETCH(int, lost);
    QVERIFY(connectVehicle());

    // A heartbeat with a known sequence number sets the number expected next; whatever it
    // counted itself is the baseline.
    _peer->setNextSequence(uint8_t(heartbeatSequence));
    mavlink_message_t heartbeat;
    // Packed by hand so that it can go through deliver, which waits for it to be parsed before the
    // baseline is read.
    mavlink_msg_heartbeat_pack_chan(1, 1, 0, &heartbeat, MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0, 0, MAV_STATE_STANDBY);
    QVERIFY(deliver(heartbeat));
    const quint32 baseline = _vehicle->messagesLost();

    // Created after the heartbeat, so the signal that its own jump may cause is not recorded.
    QSignalSpy lostSpy(_vehicle, &Vehicle::messagesLostChanged);
    for (int sequence : qAsConst(sequences)) {
        _peer->setNextSequence(uint8_t(sequence));
        QVERIFY(deliver(statusText()));
    }
    QCOMPARE(int(_vehicle->messagesLost() - baseline), lost);
    // The signal must come when frames were lost and must stay away when none were.
    QCOMPARE(lostSpy.isEmpty(), lost == 0);
}

void TestVehicleDispatch::lossFollowsFirstHeartbeatComponent()
{
    QVERIFY(connectVehicle());
    // The heartbeat goes out as 20 and the status text as 21. Waiting for the status text covers
    // the heartbeat sent before it.
    _peer->setNextSequence(20);
    _peer->sendHeartbeat();
    QVERIFY(deliver(statusText()));
    const quint32 baseline = _vehicle->messagesLost();

    // Another component of the vehicle with its own numbering never counts.
    _peer->setComponentId(MAV_COMP_ID_CAMERA);
    // In the autopilot's numbering these jumps would be large losses: 100 to 150 alone would be 49
    // frames.
    for (int sequence : { 100, 150, 3 }) {
        _peer->setNextSequence(uint8_t(sequence));
        QVERIFY(deliver(statusText()));
    }
    _peer->setComponentId(MAV_COMP_ID_AUTOPILOT1);
    QCOMPARE(_vehicle->messagesLost(), baseline);

    // The autopilot's last frame was 21, so 25 leaves 22 to 24 missing. The camera's frames in
    // between must not have changed the expected number.
    _peer->setNextSequence(25);
    QSignalSpy lostSpy(_vehicle, &Vehicle::messagesLostChanged);
    QVERIFY(deliver(statusText()));
    // One late frame gives one signal, however many frames were missing before it.
    QCOMPARE(lostSpy.count(), 1);
}

void TestVehicleDispatch::firmwareHookDropsAndRewrites()
{
    // This autopilot type leads to HookFirmwarePlugin through the factory above.
    QVERIFY(connectVehicle(kHookAutopilot));

    // A dropped message is counted, but nothing after the hook sees it.
    const quint32 receivedBefore = _vehicle->messagesReceived();
    QSignalSpy messageSpy(_vehicle, &Vehicle::mavlinkMessageReceived);
    QSignalSpy homeSpy(_vehicle, &Vehicle::homePositionChanged);
    QVERIFY(deliver(homePosition(473977419, 85455939, 488000)));
    // The count goes up although the hook drops the message, so counting happens before the hook.
    // The two empty spies below show that handlers and listeners come after it.
    QCOMPARE(_vehicle->messagesReceived(), receivedBefore + 1);
    QCOMPARE(homeSpy.count(), 0);
    QCOMPARE(messageSpy.count(), 0);

    // A rewritten message reaches the handlers and the listeners as rewritten.
    QVERIFY(deliver(mountOrientation(5.0f, 0.0f, 0.0f)));
    // 5 sent plus the hook's 10: the gimbal handler saw the rewritten message.
    QCOMPARE(_vehicle->gimbalRoll(), 15.0f);
    // One and not two, because the dropped home position never reached the listeners.
    QCOMPARE(messageSpy.count(), 1);
    // Copied out of the spy's QVariant, since the getter below needs the address of a real
    // message.
    const mavlink_message_t seen = messageSpy.first().first().value<mavlink_message_t>();
    QCOMPARE(mavlink_msg_mount_orientation_get_roll(&seen), 15.0f);
}

void TestVehicleDispatch::ackHandledBeforeListeners()
{
    QVERIFY(connectVehicle());
    MockCommandResponder responder(_peer.get());
    // Keeps the peer from answering by itself, so the command stays pending until sendAck below.
    responder.ignore(MAV_CMD_COMPONENT_ARM_DISARM);

    QSignalSpy resultSpy(_vehicle, &Vehicle::mavCommandResult);
    // Three outcomes can be told apart: -1 means the listener never saw the acknowledgement, 0
    // that it was called before the result was reported, and 1 that the result came first, as it
    // should.
    int resultsSeenByListener = -1;
    connect(_vehicle, &Vehicle::mavlinkMessageReceived, this, [&](const mavlink_message_t& message) {
        if (message.msgid == MAVLINK_MSG_ID_COMMAND_ACK) {
            resultsSeenByListener = resultSpy.count();
        }
    });
    _vehicle->sendMavCommand(MAV_COMP_ID_AUTOPILOT1, MAV_CMD_COMPONENT_ARM_DISARM, false, 1.0f);
    // The acknowledgement must not go out before the command has reached the peer, so that it
    // answers a pending command.
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_COMMAND_LONG));
    responder.sendAck(MAV_CMD_COMPONENT_ARM_DISARM, MAV_RESULT_ACCEPTED);
    QTRY_COMPARE_WITH_TIMEOUT(resultSpy.count(), 1, 30000);
    QCOMPARE(resultsSeenByListener, 1);
}

void TestVehicleDispatch::positionMessages()
{
    QVERIFY(connectVehicle());
    QSignalSpy coordinateSpy(_vehicle, &Vehicle::coordinateChanged);

    // GPS_RAW_INT without a 3D fix leaves the position alone.
    QVERIFY(deliver(gpsRawInt(GPS_FIX_TYPE_2D_FIX, 473977419, 85455939, 488000)));
    // A 2D fix has no reliable altitude. No signal and a coordinate that is still invalid show
    // that nothing was taken from it.
    QCOMPARE(coordinateSpy.count(), 0);
    QVERIFY(!_vehicle->coordinate().isValid());

    QVERIFY(deliver(gpsRawInt(GPS_FIX_TYPE_3D_FIX, 473977419, 85455939, 488000)));
    QCOMPARE(coordinateSpy.count(), 1);
    // 1e-7 degrees become degrees and millimetres become metres: 488000 gives 488.0.
    QCOMPARE(_vehicle->coordinate(), QGeoCoordinate(47.3977419, 8.5455939, 488.0));

    // The same position again emits nothing.
    QVERIFY(deliver(gpsRawInt(GPS_FIX_TYPE_3D_FIX, 473977419, 85455939, 488000)));
    QCOMPARE(coordinateSpy.count(), 1);

    // GLOBAL_POSITION_INT at 0, 0 is no position.
    QVERIFY(deliver(globalPositionInt(0, 0, 100000)));
    // The altitude of 100 m in that message does not help: latitude and longitude of zero are
    // enough for it to be ignored.
    QCOMPARE(coordinateSpy.count(), 1);

    // Southern latitudes are negative, and 1512092955 still fits a signed 32-bit integer. The
    // 12500 mm must come out as 12.5 m and not as the 5 m of relative altitude that is also in the
    // message.
    QVERIFY(deliver(globalPositionInt(-338688197, 1512092955, 12500)));
    QCOMPARE(coordinateSpy.count(), 2);
    QCOMPARE(_vehicle->coordinate(), QGeoCoordinate(-33.8688197, 151.2092955, 12.5));

    // From now on GPS_RAW_INT never moves the vehicle.
    QVERIFY(deliver(gpsRawInt(GPS_FIX_TYPE_RTK_FIXED, 473977419, 85455939, 488000)));
    // RTK fixed is a better fix than the 3D one accepted earlier, so the message type decides here
    // and not the fix quality.
    QCOMPARE(coordinateSpy.count(), 2);
    QCOMPARE(_vehicle->coordinate(), QGeoCoordinate(-33.8688197, 151.2092955, 12.5));
}

void TestVehicleDispatch::homePositionChangesOnce()
{
    QVERIFY(connectVehicle());
    QSignalSpy homeSpy(_vehicle, &Vehicle::homePositionChanged);
    QVERIFY(deliver(homePosition(473977419, 85455939, 488000)));
    QVERIFY(deliver(homePosition(473977419, 85455939, 488000)));
    // Two equal messages give one signal, as the second does not change the position.
    QCOMPARE(homeSpy.count(), 1);
    QCOMPARE(homeSpy.first().first().value<QGeoCoordinate>(), QGeoCoordinate(47.3977419, 8.5455939, 488.0));
    QCOMPARE(_vehicle->homePosition(), QGeoCoordinate(47.3977419, 8.5455939, 488.0));
}

void TestVehicleDispatch::gimbalOrientation_data()
{
    QTest::addColumn<float>("roll");
    QTest::addColumn<float>("pitch");
    QTest::addColumn<float>("yaw");
    QTest::addColumn<QList<int>>("changes");       // roll, pitch, yaw signals for the second message

    // First message (10, -20, 30) always sets the values and marks gimbal data seen.
    QTest::newRow("below threshold")    << 10.4f << -20.4f << 30.5f << QList<int>{ 0, 0, 0 };
    // Roll is 0.6 away, pitch 1.0 and yaw 1.0, so all three change. In the row above, yaw is
    // exactly 0.5 away and still counts as unchanged, so a change has to be larger than 0.5
    // degrees.
    QTest::newRow("above threshold")    << 10.6f << -21.0f << 29.0f << QList<int>{ 1, 1, 1 };
    // The axes are judged separately: roll and yaw equal the first message, so pitch alone is
    // signalled.
    QTest::newRow("only pitch")         << 10.0f << -25.0f << 30.0f << QList<int>{ 0, 1, 0 };
}

void TestVehicleDispatch::gimbalOrientation()
{
    QFETCH(float, roll);
    QFETCH(float, pitch);
    QFETCH(float, yaw);
    QFETCH(QList<int>, changes);
    QVERIFY(connectVehicle());

    QSignalSpy dataSpy(_vehicle, &Vehicle::gimbalDataChanged);
    QVERIFY(deliver(mountOrientation(10.0f, -20.0f, 30.0f)));
    // Announces that gimbal data exists. It is compared again after the second message and must
    // still be 1, because this happens once.
    QCOMPARE(dataSpy.count(), 1);
    QVERIFY(_vehicle->gimbalData());
    QCOMPARE(_vehicle->gimbalRoll(), 10.0f);

    // Created after the first message, so they record the changes of the second one only.
    QSignalSpy rollSpy(_vehicle, &Vehicle::gimbalRollChanged);
    QSignalSpy pitchSpy(_vehicle, &Vehicle::gimbalPitchChanged);
    QSignalSpy yawSpy(_vehicle, &Vehicle::gimbalYawChanged);
    QVERIFY(deliver(mountOrientation(roll, pitch, yaw)));
    QCOMPARE((QList<int>{ rollSpy.count(), pitchSpy.count(), yawSpy.count() }), changes);
    QCOMPARE(dataSpy.count(), 1);
    // Below the threshold the old value stays as well: after 10.4 the roll still reads 10.0, so
    // this is more than a held-back signal.
    QCOMPARE(_vehicle->gimbalRoll(), changes[0] ? roll : 10.0f);
    QCOMPARE(_vehicle->gimbalPitch(), changes[1] ? pitch : -20.0f);
}

void TestVehicleDispatch::imuSignals_data()
{
    QTest::addColumn<int>("messageId");
    // Holds the text that the SIGNAL macro makes. The test compares it with texts from the same
    // macro, so the signatures must be written alike in both places.
    QTest::addColumn<QByteArray>("signal");

    QTest::newRow("SCALED_IMU")  << int(MAVLINK_MSG_ID_SCALED_IMU)  << QByteArray(SIGNAL(mavlinkScaledImu1(mavlink_message_t)));
    QTest::newRow("RAW_IMU")     << int(MAVLINK_MSG_ID_RAW_IMU)     << QByteArray(SIGNAL(mavlinkRawImu(mavlink_message_t)));
    QTest::newRow("SCALED_IMU2") << int(MAVLINK_MSG_ID_SCALED_IMU2) << QByteArray(SIGNAL(mavlinkScaledImu2(mavlink_message_t)));
    QTest::newRow("SCALED_IMU3") << int(MAVLINK_MSG_ID_SCALED_IMU3) << QByteArray(SIGNAL(mavlinkScaledImu3(mavlink_message_t)));
}

void TestVehicleDispatch::imuSignals()
{
    QFETCH(int, messageId);
    QFETCH(QByteArray, signal);
    QVERIFY(connectVehicle());

    mavlink_message_t message;
    // The four messages have different pack functions, so each case calls its own. SCALED_IMU3
    // takes the default branch.
    switch (messageId) {
    case MAVLINK_MSG_ID_SCALED_IMU:
        mavlink_msg_scaled_imu_pack_chan(1, 1, 0, &message, 1, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        break;
    case MAVLINK_MSG_ID_RAW_IMU:
        mavlink_msg_raw_imu_pack_chan(1, 1, 0, &message, 1, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        break;
    case MAVLINK_MSG_ID_SCALED_IMU2:
        mavlink_msg_scaled_imu2_pack_chan(1, 1, 0, &message, 1, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        break;
    default:
        mavlink_msg_scaled_imu3_pack_chan(1, 1, 0, &message, 1, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        break;
    }

    // Spies on all four signals, so that a message sent out through the wrong signal shows up as
    // well as one that is missing. The list holds pointers because a QSignalSpy cannot be copied.
    QList<QSignalSpy*> spies;
    const QList<QByteArray> all = { SIGNAL(mavlinkScaledImu1(mavlink_message_t)), SIGNAL(mavlinkRawImu(mavlink_message_t)),
                                    SIGNAL(mavlinkScaledImu2(mavlink_message_t)), SIGNAL(mavlinkScaledImu3(mavlink_message_t)) };
    for (const QByteArray& name : all) {
        spies.append(new QSignalSpy(_vehicle, name.constData()));
    }
    QVERIFY(deliver(message));
    for (int i = 0; i < all.count(); i++) {
        QCOMPARE(spies[i]->count(), all[i] == signal ? 1 : 0);
    }
    const int index = all.indexOf(signal);
    // The right signal must also carry the right message, not just fire.
    QCOMPARE(int(spies[index]->first().first().value<mavlink_message_t>().msgid), messageId);
    qDeleteAll(spies);
}

void TestVehicleDispatch::serialControlBounds_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("emitted");
    // The data field holds 70 bytes, so 70 is the largest valid count. A count of 71 claims more
    // than the message has and must be discarded.
    QTest::newRow("70 bytes") << 70 << true;
    QTest::newRow("5 bytes")  << 5  << true;
    QTest::newRow("71 bytes") << 71 << false;
}

void TestVehicleDispatch::serialControlBounds()
{
    QFETCH(int, count);
    QFETCH(bool, emitted);
    QVERIFY(connectVehicle());

    uint8_t data[70];
    for (int i = 0; i < 70; i++) {
        // Starts at 1, so no byte is zero. MAVLink 2 cuts trailing zero bytes from a payload, and
        // a byte that went missing would differ from the zero put in its place.
        data[i] = uint8_t(i + 1);
    }
    mavlink_message_t message;
    mavlink_msg_serial_control_pack_chan(1, 1, 0, &message, SERIAL_CONTROL_DEV_SHELL, SERIAL_CONTROL_FLAG_REPLY, 10, 57600,
                                         uint8_t(count), data, 0, 0);
    if (!emitted) {
        // Must be registered before the message is sent. It also makes the test fail if the
        // warning with this exact count never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Invalid count for SERIAL_CONTROL, discarding\\. 71$")));
    }
    QSignalSpy serialSpy(_vehicle, &Vehicle::mavlinkSerialControl);
    QVERIFY(deliver(message));
    QCOMPARE(serialSpy.count(), emitted ? 1 : 0);
    if (emitted) {
        const QList<QVariant> args = serialSpy.first();
        QCOMPARE(args.at(0).toInt(), int(SERIAL_CONTROL_DEV_SHELL));
        QCOMPARE(args.at(2).toInt(), 10);
        QCOMPARE(args.at(3).toUInt(), 57600u);
        // The emitted array is cut to the count: for 5 it holds bytes 1 to 5 and not the whole
        // field.
        QCOMPARE(args.at(4).toByteArray(), QByteArray(reinterpret_cast<const char*>(data), count));
    }
}

void TestVehicleDispatch::loggingDataBounds_data()
{
    QTest::addColumn<bool>("acked");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("emitted");
    QTest::newRow("data 249")          << false << 249 << true;
    // The data field holds 249 bytes. A length of 250 still fits the one-byte length field, so
    // such a message can really arrive.
    QTest::newRow("data 250")          << false << 250 << false;
    QTest::newRow("acked 249")         << true  << 249 << true;
    QTest::newRow("acked 250")         << true  << 250 << false;
}

void TestVehicleDispatch::loggingDataBounds()
{
    QFETCH(bool, acked);
    QFETCH(int, length);
    QFETCH(bool, emitted);
    QVERIFY(connectVehicle());

    uint8_t data[249];
    for (int i = 0; i < 249; i++) {
        data[i] = uint8_t(i);
    }
    mavlink_message_t message;
    // Both message types get the same values, so one set of expectations serves for either.
    if (acked) {
        mavlink_msg_logging_data_acked_pack_chan(1, 1, 0, &message, 255, 190, 1234, uint8_t(length), 7, data);
    } else {
        mavlink_msg_logging_data_pack_chan(1, 1, 0, &message, 255, 190, 1234, uint8_t(length), 7, data);
    }
    if (!emitted) {
        // The two handlers name their own message in the warning, so the pattern depends on which
        // one was sent.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(acked ? QStringLiteral("^Invalid length for LOGGING_DATA_ACKED, discarding\\. 250$")
                                                                    : QStringLiteral("^Invalid length for LOGGING_DATA, discarding\\. 250$")));
    }
    QSignalSpy logSpy(_vehicle, &Vehicle::mavlinkLogData);
    QVERIFY(deliver(message));
    QCOMPARE(logSpy.count(), emitted ? 1 : 0);
    if (emitted) {
        const QList<QVariant> args = logSpy.first();
        // Sequence 1234 and first message offset 7, as packed above, followed by the data cut to
        // its length.
        QCOMPARE(args.at(3).toUInt(), 1234u);
        QCOMPARE(args.at(4).toUInt(), 7u);
        QCOMPARE(args.at(5).toByteArray(), QByteArray(reinterpret_cast<const char*>(data), length));
        QCOMPARE(args.at(6).toBool(), false);
    }

    // An acked block is acknowledged whatever its length.
    if (acked) {
        QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_LOGGING_ACK));
        const mavlink_message_t ack = _peer->received(MAVLINK_MSG_ID_LOGGING_ACK).first();
        // The acknowledgement must name the block it answers, here by the sequence 1234 that was
        // sent.
        QCOMPARE(int(mavlink_msg_logging_ack_get_sequence(&ack)), 1234);
    } else {
        // Plain LOGGING_DATA asks for no answer, so the peer listens for a short while to make
        // sure that none comes.
        QVERIFY(_peer->noMessageWithin(MAVLINK_MSG_ID_LOGGING_ACK, 100));
    }
}

void TestVehicleDispatch::adsbReports_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("tslc");
    QTest::addColumn<QByteArray>("callsign");
    QTest::addColumn<bool>("known");
    // In the expected bits, 4 goes with the position and 2 with the callsign, while 8 and 16 are
    // added when altitude and heading are flagged too.
    QTest::addColumn<int>("availableFlags");
    QTest::addColumn<QString>("expectedCallsign");

    const int coords = ADSB_FLAGS_VALID_COORDS;
    const int named = ADSB_FLAGS_VALID_COORDS | ADSB_FLAGS_VALID_CALLSIGN;
    const int all = ADSB_FLAGS_VALID_COORDS | ADSB_FLAGS_VALID_ALTITUDE | ADSB_FLAGS_VALID_HEADING | ADSB_FLAGS_VALID_CALLSIGN;
    // The message does carry a callsign, but without its flag it must be ignored, so the expected
    // text is empty.
    QTest::newRow("position only")      << coords << 1  << QByteArray("DLH4AB")    << true  << 4                << QString();
    QTest::newRow("flagged callsign")   << named  << 1  << QByteArray("DLH4AB")    << true  << (2 | 4)          << QStringLiteral("DLH4AB");
    QTest::newRow("all fields")         << all    << 15 << QByteArray("SWR123")    << true  << (2 | 4 | 8 | 16) << QStringLiteral("SWR123");
    // Nine characters fill the field completely and leave no room for a terminating zero, so the
    // reader has to stop at the field's end.
    QTest::newRow("nine characters")    << named  << 0  << QByteArray("ABCDEFGHI") << true  << (2 | 4)          << QStringLiteral("ABCDEFGHI");
    // A callsign of nothing but blanks counts as none, so its bit is missing although the flag was
    // sent.
    QTest::newRow("flagged but blank")  << named  << 0  << QByteArray("        ")  << true  << 4                << QString();
    // tslc is the time in seconds since the aircraft was last heard. The 15 of the row "all
    // fields" is still accepted, 16 is too old.
    QTest::newRow("stale report")       << all    << 16 << QByteArray("OLD1")      << false << 0                << QString();
    QTest::newRow("no coordinates")     << int(ADSB_FLAGS_VALID_ALTITUDE) << 1 << QByteArray("NOPOS") << false << 0 << QString();
}

void TestVehicleDispatch::adsbReports()
{
    QFETCH(int, flags);
    QFETCH(int, tslc);
    QFETCH(QByteArray, callsign);
    QFETCH(bool, known);
    QFETCH(int, availableFlags);
    QFETCH(QString, expectedCallsign);
    QVERIFY(connectVehicle());

    char callsignField[9];
    // Zeros first, then at most nine characters on top, so a short callsign is terminated and a
    // full one is not.
    std::memset(callsignField, 0, sizeof(callsignField));
    std::memcpy(callsignField, callsign.constData(), size_t(qMin(callsign.size(), 9)));
    mavlink_message_t message;
    // The altitude is in millimetres and the heading in hundredths of a degree: 1500500 becomes
    // 1500.5 m and 27050 becomes 270.5 degrees.
    mavlink_msg_adsb_vehicle_pack_chan(1, 1, 0, &message, 0x4B1234, 473977419, 85455939, ADSB_ALTITUDE_TYPE_GEOMETRIC,
                                       1500500, 27050, 200, 0, callsignField, ADSB_EMITTER_TYPE_LIGHT, uint8_t(tslc),
                                       uint16_t(flags), 1200);
    QVERIFY(deliver(message));

    ADSBVehicleManager* adsb = _fixture.toolbox()->adsbVehicleManager();
    ADSBVehicle::VehicleInfo_t info;
    QCOMPARE(adsb->adsbVehicleInfo(0x4B1234, &info), known);
    // A rejected report leaves no entry behind, so there are no fields to compare.
    if (!known) {
        return;
    }
    QCOMPARE(int(info.availableFlags), availableFlags);
    QCOMPARE(info.callsign, expectedCallsign);
    // A coordinate without altitude equals only another one without altitude, so the location must
    // be purely horizontal. Altitude is compared on its own below.
    QCOMPARE(info.location, QGeoCoordinate(47.3977419, 8.5455939));
    QVERIFY(!info.alert);
    // The one row that flags the altitude flags the heading as well, so this bit is enough to
    // guard both comparisons.
    if (availableFlags & ADSBVehicle::AltitudeAvailable) {
        QCOMPARE(info.altitude, 1500.5);
        QCOMPARE(info.heading, 270.5);
    }
}

void TestVehicleDispatch::adsbCallsignKeptByUnflaggedReports()
{
    QVERIFY(connectVehicle());
    // Sends a report for the same aircraft address each time, so the three calls update one entry.
    // Position and age stay the same; flags and callsign vary.
    auto report = [this](uint16_t flags, const char* callsign) {
        char callsignField[9] = {};
        std::memcpy(callsignField, callsign, qMin(std::strlen(callsign), sizeof(callsignField)));
        mavlink_message_t message;
        mavlink_msg_adsb_vehicle_pack_chan(1, 1, 0, &message, 0x4B1234, 473977419, 85455939, ADSB_ALTITUDE_TYPE_GEOMETRIC,
                                           1500500, 27050, 200, 0, callsignField, ADSB_EMITTER_TYPE_LIGHT, 1, flags, 1200);
        return deliver(message);
    };
    QVERIFY(report(ADSB_FLAGS_VALID_COORDS | ADSB_FLAGS_VALID_CALLSIGN, "SWR123"));
    // Neither an empty nor a different callsign may replace the known one, as both reports come
    // without the callsign flag.
    QVERIFY(report(ADSB_FLAGS_VALID_COORDS, ""));
    QVERIFY(report(ADSB_FLAGS_VALID_COORDS, "JUNK"));

    ADSBVehicle::VehicleInfo_t info;
    QVERIFY(_fixture.toolbox()->adsbVehicleManager()->adsbVehicleInfo(0x4B1234, &info));
    QCOMPARE(info.callsign, QStringLiteral("SWR123"));
}

// Runs the tests under a QCoreApplication, which the event loop and sockets need; no display is
// required.
QTEST_GUILESS_MAIN(TestVehicleDispatch)

#include "tst_VehicleDispatch.moc"
