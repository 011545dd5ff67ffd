#include "AutopilotVersionResponder.h"
#include "LinkConfiguration.h"
#include "LinkManager.h"
#include "MAVLinkProtocol.h"
#include "MissionManager.h"
#include "MockMissionServer.h"
#include "MockParamServer.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "ParameterManager.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "AppSettings.h"
#include "UDPLink.h"
#include "VideoSettings.h"
#include <QUdpSocket>
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VehicleTestFixture.h"
#include "VyrToolbox.h"

#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

namespace {

/// A link flagged as an optical-flow board that moves no bytes.
class FlowBoardLink : public LinkInterface
{
public:
    explicit FlowBoardLink(const std::shared_ptr<LinkConfiguration>& config) : LinkInterface(config, true) {}
    void disconnect() override {}
    bool isConnected() const override { return true; }

private:
    void _writeBytes(const QByteArray) override {}
    bool _connect() override { return true; }
};

} // namespace

class TestMultiVehicleManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void heartbeatAcceptance_data();
    void heartbeatAcceptance();
    void ardupilotGenericBecomesQuadrotor();
    void px4FlowLinkMakesSystem81();
    void submarineSwitchesVideoOn_data();
    void submarineSwitchesVideoOn();
    void gcsHeartbeatOnCreationAndTimer();
    void gcsHeartbeatDisabledStillSendsOnCreation();
    void noGcsHeartbeatOnHighLatencyLink();
    void sameSystemIdAsGroundStationWarns();
    void twoVehicles();
    void vehiclesPerLinkCapped();
    void silentVehicleGivesUpItsPlace();
    void fullLinkKeepsFlownVehicle_data();
    void fullLinkKeepsFlownVehicle();
    void releaseLooksAgainWhenItRuns();
    void knownSystemReturnsFirst();
    void fullLinkReplacesAtLimitedRate();
    void unknownAutopilotAndTypeAreGeneric();
    void deleteOnlyVehicle();
    void deletingOtherVehicleKeepsActive();
    void deletingActiveVehicleFallsBackToFirst();
    void handOverToDeletedVehicleGoesToRemaining();
    void lastChoiceOfQuickHandOversWins();
    void setActiveVehicleToCurrentEmitsNothing();
    void linkShutdownDeletesVehicles();
    void offlineVehicle();
    void offlineVehicleFollowsSettings();

private:
    Vehicle* connectPeer(MockVehiclePeer& peer);
    /// Heartbeats from the peer under each system id, waiting until the protocol saw them all.
    bool heartbeatsFrom(MockVehiclePeer& peer, int firstId, int count);
    /// Messages shown to the operator that contain the text.
    QStringList messagesWith(const QString& text) const;

    VehicleTestFixture      _fixture;
    SharedLinkInterfacePtr  _link;
    quint16                 _port = 0;
};

void TestMultiVehicleManager::init()
{
    _fixture.setUp();
    _link = _fixture.addUdpLink(QStringLiteral("Loopback"), &_port);
    QVERIFY(_link);
}

void TestMultiVehicleManager::cleanup()
{
    _link.reset();
    _fixture.tearDown();
}

Vehicle* TestMultiVehicleManager::connectPeer(MockVehiclePeer& peer)
{
    return _fixture.connectPeer(peer);
}

bool TestMultiVehicleManager::heartbeatsFrom(MockVehiclePeer& peer, int firstId, int count)
{
    QSignalSpy heartbeats(_fixture.protocol(), &MAVLinkProtocol::vehicleHeartbeatInfo);
    const uint8_t ownId = peer.systemId();
    for (int systemId = firstId; systemId < firstId + count; ++systemId) {
        peer.setSystemId(uint8_t(systemId));
        peer.sendHeartbeat();
    }
    peer.setSystemId(ownId);
    const bool seen = QTest::qWaitFor([&]() { return heartbeats.count() >= count; }, 60000);
    // What the heartbeats queued (a release, a hand-over) has run too.
    return seen && _fixture.waitForManagerPhases();
}

QStringList TestMultiVehicleManager::messagesWith(const QString& text) const
{
    QStringList found;
    for (const QString& message : qAsConst(_fixture.feedback.messages)) {
        if (message.contains(text)) {
            found.append(message);
        }
    }
    return found;
}

void TestMultiVehicleManager::heartbeatAcceptance_data()
{
    QTest::addColumn<int>("systemId");
    QTest::addColumn<int>("componentId");
    QTest::addColumn<int>("vehicleType");
    QTest::addColumn<bool>("created");
    QTest::addColumn<int>("defaultComponent");

    QTest::newRow("autopilot component")    << 1  << 1  << int(MAV_TYPE_QUADROTOR) << true  << 1;
    QTest::newRow("system 0")               << 0  << 1  << int(MAV_TYPE_QUADROTOR) << false << 0;
    QTest::newRow("component 2")            << 3  << 2  << int(MAV_TYPE_QUADROTOR) << false << 0;
    QTest::newRow("optical flow 81:50")     << 81 << 50 << int(MAV_TYPE_QUADROTOR) << true  << 50;
    QTest::newRow("component 50 of 7")      << 7  << 50 << int(MAV_TYPE_QUADROTOR) << false << 0;
    QTest::newRow("ground station")         << 4  << 1  << int(MAV_TYPE_GCS) << false << 0;
    QTest::newRow("onboard controller")     << 4  << 1  << int(MAV_TYPE_ONBOARD_CONTROLLER) << false << 0;
    QTest::newRow("gimbal")                 << 4  << 1  << int(MAV_TYPE_GIMBAL) << false << 0;
    QTest::newRow("ADS-B")                  << 4  << 1  << int(MAV_TYPE_ADSB) << false << 0;
}

void TestMultiVehicleManager::heartbeatAcceptance()
{
    QFETCH(int, systemId);
    QFETCH(int, componentId);
    QFETCH(int, vehicleType);
    QFETCH(bool, created);
    QFETCH(int, defaultComponent);

    QSignalSpy heartbeatSpy(_fixture.protocol(), &MAVLinkProtocol::vehicleHeartbeatInfo);
    MockVehiclePeer peer(_port, uint8_t(systemId), uint8_t(componentId), MAV_AUTOPILOT_PX4, MAV_TYPE(vehicleType));
    peer.sendHeartbeat();
    QTRY_COMPARE_WITH_TIMEOUT(heartbeatSpy.count(), 1, 30000);

    QCOMPARE(_fixture.manager()->vehicles()->count(), created ? 1 : 0);
    if (created) {
        Vehicle* vehicle = _fixture.manager()->getVehicleById(systemId);
        QVERIFY(vehicle);
        QCOMPARE(vehicle->defaultComponentId(), defaultComponent);
        QCOMPARE(vehicle->vehicleType(), vehicleType);
        QVERIFY(vehicle->firmwarePlugin());
        // Alone, it becomes the active vehicle after the 20 ms hand-over.
        QTRY_COMPARE_WITH_TIMEOUT(_fixture.manager()->activeVehicle(), vehicle, 30000);
        QVERIFY(_fixture.manager()->activeVehicleAvailable());
        QVERIFY(_fixture.feedback.messages.isEmpty());
    }
}

void TestMultiVehicleManager::ardupilotGenericBecomesQuadrotor()
{
    MockVehiclePeer ardupilot(_port, 1, 1, MAV_AUTOPILOT_ARDUPILOTMEGA, MAV_TYPE_GENERIC);
    Vehicle* vehicle = connectPeer(ardupilot);
    QVERIFY(vehicle);
    QCOMPARE(vehicle->vehicleType(), int(MAV_TYPE_QUADROTOR));
    QCOMPARE(_fixture.toolbox()->settingsManager()->appSettings()->defaultFirmwareType()->rawValue().toInt(),
             int(MAV_AUTOPILOT_ARDUPILOTMEGA));

    MockVehiclePeer px4(_port, 2, 1, MAV_AUTOPILOT_PX4, MAV_TYPE_GENERIC);
    vehicle = connectPeer(px4);
    QVERIFY(vehicle);
    QCOMPARE(vehicle->vehicleType(), int(MAV_TYPE_GENERIC));
}

void TestMultiVehicleManager::px4FlowLinkMakesSystem81()
{
    // The link manager flags only serial optical-flow boards, so the flagged link is a local one
    // and the heartbeat information comes as the protocol would deliver it.
    auto config = std::make_shared<UDPConfiguration>(QStringLiteral("Flow"));
    FlowBoardLink flowLink(config);
    QVERIFY(flowLink.isPX4Flow());
    for (int i = 0; i < 2; ++i) {
        emit _fixture.protocol()->vehicleHeartbeatInfo(&flowLink, 12, 3, MAV_AUTOPILOT_PX4, MAV_TYPE_FIXED_WING);
    }
    Vehicle* vehicle = _fixture.manager()->getVehicleById(81);
    QVERIFY(vehicle);
    QCOMPARE(_fixture.manager()->vehicles()->count(), 1);
    // Whatever the board says, it is system 81, component 50, generic firmware and type.
    QCOMPARE(vehicle->defaultComponentId(), 50);
    QCOMPARE(vehicle->firmwareType(), int(MAV_AUTOPILOT_GENERIC));
    QCOMPARE(vehicle->vehicleType(), int(MAV_TYPE_GENERIC));
    // The link manager does not know the local link, so the vehicle has no link and goes.
    vehicle->closeVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(!_fixture.manager()->getVehicleById(81), 30000);
}

void TestMultiVehicleManager::submarineSwitchesVideoOn_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("lowLatency");
    QTest::newRow("disabled") << QStringLiteral("Video Stream Disabled") << QStringLiteral("UDP h.264 Video Stream") << true;
    QTest::newRow("rtsp")     << QStringLiteral("RTSP Video Stream") << QStringLiteral("RTSP Video Stream") << false;
}

void TestMultiVehicleManager::submarineSwitchesVideoOn()
{
    QFETCH(QString, source);
    QFETCH(QString, expected);
    QFETCH(bool, lowLatency);
    VideoSettings* video = _fixture.toolbox()->settingsManager()->videoSettings();
    video->videoSource()->setRawValue(source);
    video->lowLatencyMode()->setRawValue(false);
    MockVehiclePeer sub(_port, 1, 1, MAV_AUTOPILOT_ARDUPILOTMEGA, MAV_TYPE_SUBMARINE);
    QVERIFY(connectPeer(sub));
    QCOMPARE(video->videoSource()->rawValue().toString(), expected);
    QCOMPARE(video->lowLatencyMode()->rawValue().toBool(), lowLatency);
}

void TestMultiVehicleManager::gcsHeartbeatOnCreationAndTimer()
{
    MockVehiclePeer peer(_port);
    // Disable the periodic heartbeat's real timer so that the count below is exact; the test
    // fires the timer's slot itself.
    QTimer* timer = _fixture.manager()->heartbeatTimerForTesting();
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 1000);
    QVERIFY(!timer->isSingleShot());
    timer->stop();

    QVERIFY(connectPeer(peer));
    QVERIFY(peer.waitForMessage(MAVLINK_MSG_ID_HEARTBEAT, 1));

    const mavlink_message_t message = peer.received(MAVLINK_MSG_ID_HEARTBEAT).first();
    mavlink_heartbeat_t heartbeat;
    mavlink_msg_heartbeat_decode(&message, &heartbeat);
    QCOMPARE(int(message.sysid), 255);
    QCOMPARE(int(message.compid), 190);
    QCOMPARE(int(heartbeat.type), 6);
    QCOMPARE(int(heartbeat.autopilot), 8);
    QCOMPARE(int(heartbeat.base_mode), 192);
    QCOMPARE(int(heartbeat.system_status), 4);
    QCOMPARE(int(heartbeat.custom_mode), 0);
    QCOMPARE(int(heartbeat.mavlink_version), 3);

    QVERIFY(QMetaObject::invokeMethod(_fixture.manager(), "_sendGCSHeartbeat"));
    QVERIFY(peer.waitForMessage(MAVLINK_MSG_ID_HEARTBEAT, 2));
}

void TestMultiVehicleManager::gcsHeartbeatDisabledStillSendsOnCreation()
{
    QSignalSpy enabledSpy(_fixture.manager(), &MultiVehicleManager::gcsHeartBeatEnabledChanged);
    _fixture.manager()->setGcsHeartbeatEnabled(false);
    _fixture.manager()->setGcsHeartbeatEnabled(false);
    QCOMPARE(enabledSpy.count(), 1);
    QVERIFY(!_fixture.manager()->heartbeatTimerForTesting()->isActive());
    QCOMPARE(QSettings().value(QStringLiteral("gcsHeartbeatEnabled")).toBool(), false);

    MockVehiclePeer peer(_port);
    QVERIFY(connectPeer(peer));
    QVERIFY(peer.waitForMessage(MAVLINK_MSG_ID_HEARTBEAT, 1));
    QVERIFY(peer.noMessageWithin(MAVLINK_MSG_ID_HEARTBEAT, 100));
    QCOMPARE(peer.receivedCount(MAVLINK_MSG_ID_HEARTBEAT), 1);
}

void TestMultiVehicleManager::noGcsHeartbeatOnHighLatencyLink()
{
    quint16 hlPort = 0;
    SharedLinkInterfacePtr hlLink = _fixture.addUdpLink(QStringLiteral("Satellite"), &hlPort, true);
    QVERIFY(hlLink);
    MockVehiclePeer satellite(hlPort, 1);
    MockVehiclePeer normal(_port, 2);
    // The high-latency peer must be known to its link for anything to reach it at all.
    satellite.sendHighLatency2();
    QVERIFY(_fixture.waitForVehicle(1));
    QVERIFY(connectPeer(normal));
    QVERIFY(normal.waitForMessage(MAVLINK_MSG_ID_HEARTBEAT, 1));
    QVERIFY(satellite.noMessageWithin(MAVLINK_MSG_ID_HEARTBEAT, 100));
    QCOMPARE(satellite.receivedCount(MAVLINK_MSG_ID_HEARTBEAT), 0);
}

void TestMultiVehicleManager::sameSystemIdAsGroundStationWarns()
{
    MockVehiclePeer peer(_port, 255);
    QVERIFY(connectPeer(peer));
    QCOMPARE(_fixture.feedback.messages.count(), 1);
    QCOMPARE(_fixture.feedback.messages.first(),
             QStringLiteral("Warning: A vehicle is using the same system id as %1: 255").arg(QCoreApplication::applicationName()));
}

void TestMultiVehicleManager::twoVehicles()
{
    QSignalSpy addedSpy(_fixture.manager(), &MultiVehicleManager::vehicleAdded);
    MockVehiclePeer first(_port, 1);
    MockVehiclePeer second(_port, 2);
    Vehicle* vehicle1 = connectPeer(first);
    QVERIFY(vehicle1);
    QTRY_COMPARE_WITH_TIMEOUT(_fixture.manager()->activeVehicle(), vehicle1, 30000);
    Vehicle* vehicle2 = connectPeer(second);
    QVERIFY(vehicle2);
    QCOMPARE(addedSpy.count(), 2);
    QCOMPARE(_fixture.feedback.messages, QStringList{QStringLiteral("Connected to Vehicle 2")});
    QVERIFY(_fixture.waitForManagerPhases());
    QCOMPARE(_fixture.manager()->activeVehicle(), vehicle1);

    // Later heartbeats of a known system create nothing: once a third system's heartbeat, sent
    // after them on the same link, has made its vehicle, they have been handled too.
    first.sendHeartbeat();
    second.sendHeartbeat();
    MockVehiclePeer third(_port, 3);
    Vehicle* vehicle3 = connectPeer(third);
    QVERIFY(vehicle3);
    QCOMPARE(_fixture.manager()->vehicles()->count(), 3);
    QCOMPARE(_fixture.manager()->getVehicleById(1), vehicle1);
    QCOMPARE(_fixture.manager()->getVehicleById(2), vehicle2);

    // Both peers hear the ground station.
    QVERIFY(first.waitForMessage(MAVLINK_MSG_ID_HEARTBEAT, 1));
    QVERIFY(second.waitForMessage(MAVLINK_MSG_ID_HEARTBEAT, 1));
}

// A peer that sends heartbeats under 100 system ids on one link makes vehicles up to the
// link's cap, and is told of once; another link still gets its vehicles.
void TestMultiVehicleManager::vehiclesPerLinkCapped()
{
    QSignalSpy heartbeats(_fixture.protocol(), &MAVLinkProtocol::vehicleHeartbeatInfo);
    MockVehiclePeer peer(_port, 1);
    for (int round = 0; round < 2; ++round) {
        for (int systemId = 1; systemId <= 100; ++systemId) {
            peer.setSystemId(uint8_t(systemId));
            peer.sendHeartbeat();
        }
    }
    // Every heartbeat has been seen (in the order sent on the link).
    QTRY_VERIFY_WITH_TIMEOUT(heartbeats.count() >= 200, 60000);
    QCOMPARE(_fixture.manager()->vehicles()->count(), MultiVehicleManager::kMaxVehiclesPerLink);
    for (int systemId = 1; systemId <= MultiVehicleManager::kMaxVehiclesPerLink; ++systemId) {
        QVERIFY2(_fixture.manager()->getVehicleById(systemId), qPrintable(QString::number(systemId)));
    }
    QVERIFY(!_fixture.manager()->getVehicleById(MultiVehicleManager::kMaxVehiclesPerLink + 1));
    QStringList capMessages;
    for (const QString& message : qAsConst(_fixture.feedback.messages)) {
        if (message.contains(QStringLiteral("heartbeats of further systems"))) {
            capMessages.append(message);
        }
    }
    QCOMPARE(capMessages.count(), 1);
    QVERIFY2(capMessages.first().contains(QStringLiteral("Loopback")), qPrintable(capMessages.first()));

    // The cap is the link's own.
    quint16 otherPort = 0;
    SharedLinkInterfacePtr other = _fixture.addUdpLink(QStringLiteral("Other"), &otherPort);
    QVERIFY(other);
    MockVehiclePeer otherPeer(otherPort, 200);
    QVERIFY(_fixture.connectPeer(otherPeer));
    QCOMPARE(_fixture.manager()->vehicles()->count(), MultiVehicleManager::kMaxVehiclesPerLink + 1);
}

// A burst of heartbeats under 32 stray ids fills the link before the real vehicle speaks: while
// the strays are live it waits; once one has been silent past the limit, its place goes to the
// vehicle that is still talking, and the link stays at its cap.
void TestMultiVehicleManager::silentVehicleGivesUpItsPlace()
{
    QSignalSpy heartbeats(_fixture.protocol(), &MAVLinkProtocol::vehicleHeartbeatInfo);
    MockVehiclePeer strays(_port, 100);
    for (int systemId = 100; systemId < 100 + MultiVehicleManager::kMaxVehiclesPerLink; ++systemId) {
        strays.setSystemId(uint8_t(systemId));
        strays.sendHeartbeat();
    }
    QTRY_VERIFY_WITH_TIMEOUT(heartbeats.count() >= MultiVehicleManager::kMaxVehiclesPerLink, 60000);
    QCOMPARE(_fixture.manager()->vehicles()->count(), MultiVehicleManager::kMaxVehiclesPerLink);

    MockVehiclePeer real(_port, 1);
    auto heardFromReal = [&]() {
        const int before = heartbeats.count();
        real.sendHeartbeat();
        return QTest::qWaitFor([&]() { return heartbeats.count() > before; }, 30000);
    };
    // Every stray is live: the newcomer is kept out.
    _fixture.clock.advance(MultiVehicleManager::kSilentVehicleMSecs / 2);
    QVERIFY(heardFromReal());
    QVERIFY(heardFromReal());
    QCoreApplication::processEvents();
    QVERIFY(!_fixture.manager()->getVehicleById(1));

    // The strays fall silent; one gives up its place, and the next heartbeat takes it.
    _fixture.clock.advance(MultiVehicleManager::kSilentVehicleMSecs / 2 + 1000);
    for (int tries = 0; tries < 10 && !_fixture.manager()->getVehicleById(1); ++tries) {
        QVERIFY(heardFromReal());
        QCoreApplication::processEvents();
    }
    QVERIFY(_fixture.manager()->getVehicleById(1));
    QTRY_COMPARE_WITH_TIMEOUT(_fixture.manager()->vehicles()->count(), MultiVehicleManager::kMaxVehiclesPerLink, 30000);
}

// Vehicle 1 and 31 strays fill one link; vehicle 1's radio drops for 31 s and a 33rd system
// sends heartbeats. A vehicle that is armed, active or through its connect sequence keeps its
// place (a silent stray gives way instead); only a vehicle that is none of these is dropped,
// and the operator is told.
void TestMultiVehicleManager::fullLinkKeepsFlownVehicle_data()
{
    QTest::addColumn<bool>("armed");
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("setUp");
    QTest::addColumn<bool>("dropped");
    QTest::newRow("armed")              << true  << false << false << false;
    QTest::newRow("active")             << false << true  << false << false;
    QTest::newRow("connect complete")   << false << false << true  << false;
    QTest::newRow("none of these")      << false << false << false << true;
}

void TestMultiVehicleManager::fullLinkKeepsFlownVehicle()
{
    QFETCH(bool, armed);
    QFETCH(bool, active);
    QFETCH(bool, setUp);
    QFETCH(bool, dropped);

    MockVehiclePeer peer(_port, 1);
    if (setUp) {
        new AutopilotVersionResponder(&peer, 0, 0xE00C);
        auto* params = new MockParamServer(&peer, MAV_COMP_ID_AUTOPILOT1, &peer);
        params->addNumberedParams(300);
        auto* missions = new MockMissionServer(&peer, MAV_COMP_ID_AUTOPILOT1, &peer);
        missions->setWaypoints(6);
    }
    Vehicle* vehicle1 = connectPeer(peer);
    QVERIFY(vehicle1);
    QPointer<Vehicle> guarded(vehicle1);
    if (setUp) {
        QTRY_VERIFY_WITH_TIMEOUT(vehicle1->isInitialConnectComplete(), 60000);
        QCOMPARE(vehicle1->missionManager()->missionItems().count(), 6);
    }
    if (armed) {
        peer.sendHeartbeat(MAV_MODE_FLAG_SAFETY_ARMED);
        QTRY_VERIFY_WITH_TIMEOUT(vehicle1->armed(), 30000);
    }

    // Strays say nothing but their heartbeats; vehicle 1's radio is about to drop.
    MockVehiclePeer strays(_port, 100);
    strays.setAnswerCommands(false);
    QVERIFY(heartbeatsFrom(strays, 100, MultiVehicleManager::kMaxVehiclesPerLink - 1));
    QCOMPARE(_fixture.manager()->vehicles()->count(), MultiVehicleManager::kMaxVehiclesPerLink);
    peer.setAnswerCommands(false);
    Vehicle* activeVehicle = vehicle1;
    if (!active) {
        activeVehicle = _fixture.manager()->getVehicleById(100);
        _fixture.manager()->setActiveVehicle(activeVehicle);
        QVERIFY(_fixture.waitForManagerPhases());
    }
    QCOMPARE(_fixture.manager()->activeVehicle(), activeVehicle);
    _fixture.feedback.clear();

    // Everything on the link falls silent for 31 s; vehicle 1 was heard longest ago.
    _fixture.clock.advance(MultiVehicleManager::kSilentVehicleMSecs + 1000);
    QVERIFY(heartbeatsFrom(strays, 200, 1));
    QVERIFY(heartbeatsFrom(strays, 200, 1));

    QCOMPARE(!_fixture.manager()->getVehicleById(1), dropped);
    QVERIFY(_fixture.manager()->getVehicleById(200));
    QCOMPARE(_fixture.manager()->vehicles()->count(), MultiVehicleManager::kMaxVehiclesPerLink);
    QCOMPARE(_fixture.manager()->activeVehicle(), activeVehicle);
    const QStringList droppedTexts = messagesWith(QStringLiteral("was dropped from link Loopback"));
    QCOMPARE(droppedTexts.count(), 1);
    if (dropped) {
        QCOMPARE(droppedTexts.first(), QStringLiteral("Vehicle 1 was dropped from link Loopback: not heard there for 31 s, "
                                                      "its place went to system 200."));
    } else {
        QVERIFY2(!droppedTexts.first().startsWith(QStringLiteral("Vehicle 1 ")), qPrintable(droppedTexts.first()));
        QVERIFY(guarded);
        if (setUp) {
            QVERIFY(vehicle1->parameterManager()->parametersReady());
            QCOMPARE(vehicle1->missionManager()->missionItems().count(), 6);
        }
    }
}

// The release of a silent vehicle is queued; a vehicle heard again before it runs (here in the
// very datagram that carried the newcomer's heartbeat) keeps its place.
void TestMultiVehicleManager::releaseLooksAgainWhenItRuns()
{
    MockVehiclePeer strays(_port, 100);
    strays.setAnswerCommands(false);
    QVERIFY(heartbeatsFrom(strays, 100, MultiVehicleManager::kMaxVehiclesPerLink));
    QCOMPARE(_fixture.manager()->vehicles()->count(), MultiVehicleManager::kMaxVehiclesPerLink);
    Vehicle* quiet = _fixture.manager()->getVehicleById(105);
    QVERIFY(quiet);

    // All but system 105 are heard again after 31 s: it alone qualifies for release.
    _fixture.clock.advance(MultiVehicleManager::kSilentVehicleMSecs + 1000);
    QVERIFY(heartbeatsFrom(strays, 100, 5));
    QVERIFY(heartbeatsFrom(strays, 106, MultiVehicleManager::kMaxVehiclesPerLink - 6));

    QSignalSpy heartbeats(_fixture.protocol(), &MAVLinkProtocol::vehicleHeartbeatInfo);
    QSignalSpy removed(_fixture.manager(), &MultiVehicleManager::vehicleRemoved);
    auto frame = [](uint8_t systemId) {
        mavlink_message_t message;
        mavlink_msg_heartbeat_pack_chan(systemId, MAV_COMP_ID_AUTOPILOT1, MockVehiclePeer::kPackChannel, &message,
                                        MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0, 0, MAV_STATE_STANDBY);
        uint8_t buffer[MAVLINK_MAX_PACKET_LEN];
        const uint16_t length = mavlink_msg_to_send_buffer(buffer, &message);
        return QByteArray(reinterpret_cast<const char*>(buffer), length);
    };
    strays.sendBytes(frame(200) + frame(105));
    QTRY_VERIFY_WITH_TIMEOUT(heartbeats.count() >= 2, 30000);
    QVERIFY(_fixture.waitForManagerPhases());

    QCOMPARE(_fixture.manager()->getVehicleById(105), quiet);
    QCOMPARE(removed.count(), 0);
    QVERIFY(messagesWith(QStringLiteral("was dropped")).isEmpty());
}

// A system that was connected on a link (here the active vehicle) comes back first when the
// link is up again and strays have filled it meanwhile: one of them makes room at once.
void TestMultiVehicleManager::knownSystemReturnsFirst()
{
    {
        MockVehiclePeer peer(_port, 1);
        Vehicle* vehicle1 = connectPeer(peer);
        QVERIFY(vehicle1);
        QVERIFY(_fixture.waitForManagerPhases());
        QCOMPARE(_fixture.manager()->activeVehicle(), vehicle1);
        // The operator disconnects it, which lets the link go too.
        QSignalSpy destroyed(vehicle1, &QObject::destroyed);
        vehicle1->closeVehicle();
        QVERIFY(destroyed.wait(30000));
    }

    // The link of that name comes up again; the strays are heard first.
    _link = _fixture.addUdpLink(QStringLiteral("Loopback"), &_port);
    QVERIFY(_link);
    MockVehiclePeer strays(_port, 100);
    strays.setAnswerCommands(false);
    QVERIFY(heartbeatsFrom(strays, 100, MultiVehicleManager::kMaxVehiclesPerLink));
    QCOMPARE(_fixture.manager()->vehicles()->count(), MultiVehicleManager::kMaxVehiclesPerLink);
    Vehicle* activeStray = _fixture.manager()->activeVehicle();
    QVERIFY(activeStray);

    // Every stray is live, and the returning system still gets in, without waiting.
    MockVehiclePeer peer(_port, 1);
    QVERIFY(heartbeatsFrom(peer, 1, 1));
    QVERIFY(heartbeatsFrom(peer, 1, 1));
    QVERIFY(_fixture.manager()->getVehicleById(1));
    QCOMPARE(_fixture.manager()->vehicles()->count(), MultiVehicleManager::kMaxVehiclesPerLink);
    QCOMPARE(_fixture.manager()->activeVehicle(), activeStray);
    QCOMPARE(messagesWith(QStringLiteral("was dropped from link Loopback to make room for vehicle 1, "
                                         "which was connected there before.")).count(), 1);

    // A stranger does not: the strays are live.
    QVERIFY(heartbeatsFrom(strays, 201, 1));
    QVERIFY(heartbeatsFrom(strays, 201, 1));
    QVERIFY(!_fixture.manager()->getVehicleById(201));
}

// Ids that come and go on a full link: at most one vehicle gives way per interval, however many
// newcomers call, and the active vehicle stays.
void TestMultiVehicleManager::fullLinkReplacesAtLimitedRate()
{
    MockVehiclePeer strays(_port, 100);
    strays.setAnswerCommands(false);
    QVERIFY(heartbeatsFrom(strays, 100, MultiVehicleManager::kMaxVehiclesPerLink));
    Vehicle* activeVehicle = _fixture.manager()->activeVehicle();
    QVERIFY(activeVehicle);
    QSignalSpy removed(_fixture.manager(), &MultiVehicleManager::vehicleRemoved);
    QSignalSpy added(_fixture.manager(), &MultiVehicleManager::vehicleAdded);

    _fixture.clock.advance(MultiVehicleManager::kSilentVehicleMSecs + 1000);
    for (int round = 0; round < 3; ++round) {
        QVERIFY(heartbeatsFrom(strays, 200, 10));
    }
    QCOMPARE(removed.count(), 1);
    QCOMPARE(added.count(), 1);

    _fixture.clock.advance(MultiVehicleManager::kFullLinkReplaceMSecs - 2000);
    QVERIFY(heartbeatsFrom(strays, 200, 10));
    QCOMPARE(removed.count(), 1);

    _fixture.clock.advance(2000);
    for (int round = 0; round < 3; ++round) {
        QVERIFY(heartbeatsFrom(strays, 200, 10));
    }
    QCOMPARE(removed.count(), 2);
    QCOMPARE(added.count(), 2);
    QCOMPARE(_fixture.manager()->vehicles()->count(), MultiVehicleManager::kMaxVehiclesPerLink);
    QCOMPARE(_fixture.manager()->activeVehicle(), activeVehicle);
}

// A heartbeat whose autopilot and type MAVLink does not define makes a generic vehicle.
void TestMultiVehicleManager::unknownAutopilotAndTypeAreGeneric()
{
    MockVehiclePeer peer(_port, 7);
    QSignalSpy added(_fixture.manager(), &MultiVehicleManager::vehicleAdded);
    mavlink_message_t heartbeat;
    mavlink_msg_heartbeat_pack_chan(7, MAV_COMP_ID_AUTOPILOT1, MockVehiclePeer::kPackChannel, &heartbeat,
                                    250 /* type */, 200 /* autopilot */, 0, 0, MAV_STATE_STANDBY);
    peer.sendMessage(heartbeat);
    QTRY_COMPARE_WITH_TIMEOUT(added.count(), 1, 30000);
    Vehicle* vehicle = _fixture.manager()->getVehicleById(7);
    QVERIFY(vehicle);
    QCOMPARE(vehicle->firmwareType(), int(MAV_AUTOPILOT_GENERIC));
    QCOMPARE(vehicle->vehicleType(), int(MAV_TYPE_GENERIC));
}

void TestMultiVehicleManager::deleteOnlyVehicle()
{
    MockVehiclePeer peer(_port);
    Vehicle* vehicle = connectPeer(peer);
    QVERIFY(vehicle);
    QTRY_VERIFY_WITH_TIMEOUT(_fixture.manager()->activeVehicleAvailable(), 30000);

    QSignalSpy activeSpy(_fixture.manager(), &MultiVehicleManager::activeVehicleChanged);
    QSignalSpy removedSpy(_fixture.manager(), &MultiVehicleManager::vehicleRemoved);
    QSignalSpy destroyedSpy(vehicle, &QObject::destroyed);
    vehicle->closeVehicle();
    QCOMPARE(removedSpy.count(), 1);
    QCOMPARE(_fixture.manager()->vehicles()->count(), 0);
    QVERIFY(!_fixture.manager()->activeVehicleAvailable());
    QVERIFY(destroyedSpy.wait(30000));
    QCOMPARE(activeSpy.count(), 1);
    QCOMPARE(activeSpy.first().first().value<Vehicle*>(), static_cast<Vehicle*>(nullptr));
    QVERIFY(!_fixture.manager()->activeVehicle());
    QVERIFY(!_fixture.manager()->activeVehicleAvailable());
    QVERIFY(!_fixture.manager()->parameterReadyVehicleAvailable());
}

void TestMultiVehicleManager::deletingOtherVehicleKeepsActive()
{
    MockVehiclePeer first(_port, 1);
    MockVehiclePeer second(_port, 2);
    MockVehiclePeer third(_port, 3);
    Vehicle* vehicle1 = connectPeer(first);
    Vehicle* vehicle2 = connectPeer(second);
    Vehicle* vehicle3 = connectPeer(third);
    QVERIFY(vehicle1 && vehicle2 && vehicle3);

    _fixture.manager()->setActiveVehicle(vehicle3);
    QTRY_COMPARE_WITH_TIMEOUT(_fixture.manager()->activeVehicle(), vehicle3, 30000);

    // The user flies vehicle 3; vehicle 2 goes away. Vehicle 3 stays active: the active
    // vehicle does not jump to the first remaining one (vehicle 1).
    QSignalSpy destroyedSpy(vehicle2, &QObject::destroyed);
    vehicle2->closeVehicle();
    QVERIFY(destroyedSpy.wait(30000));
    QCOMPARE(_fixture.manager()->activeVehicle(), vehicle3);
    QVERIFY(_fixture.manager()->activeVehicleAvailable());
    QCOMPARE(_fixture.manager()->vehicles()->count(), 2);
}

void TestMultiVehicleManager::handOverToDeletedVehicleGoesToRemaining()
{
    MockVehiclePeer first(_port, 1);
    MockVehiclePeer second(_port, 2);
    Vehicle* vehicle1 = connectPeer(first);
    Vehicle* vehicle2 = connectPeer(second);
    QVERIFY(vehicle1 && vehicle2);
    QTRY_COMPARE_WITH_TIMEOUT(_fixture.manager()->activeVehicle(), vehicle1, 30000);

    // The user picks vehicle 2, which goes away before the hand-over finishes: no signal may
    // carry the deleted vehicle, and vehicle 1 ends up active.
    QList<Vehicle*> announced;
    QObject context;    // ends the connection with this test
    connect(_fixture.manager(), &MultiVehicleManager::activeVehicleChanged, &context,
            [&announced](Vehicle* vehicle) { announced.append(vehicle); });
    QSignalSpy destroyedSpy(vehicle2, &QObject::destroyed);
    _fixture.manager()->setActiveVehicle(vehicle2);
    vehicle2->closeVehicle();
    QVERIFY(destroyedSpy.wait(30000));
    // A vehicle on its way out cannot be made active either.
    QTRY_COMPARE_WITH_TIMEOUT(_fixture.manager()->activeVehicle(), vehicle1, 30000);
    QVERIFY(_fixture.waitForManagerPhases());
    QVERIFY(!announced.contains(vehicle2));
    QCOMPARE(_fixture.manager()->activeVehicle(), vehicle1);
    QCOMPARE(_fixture.manager()->vehicles()->count(), 1);
}

void TestMultiVehicleManager::lastChoiceOfQuickHandOversWins()
{
    MockVehiclePeer first(_port, 1);
    MockVehiclePeer second(_port, 2);
    Vehicle* vehicle1 = connectPeer(first);
    Vehicle* vehicle2 = connectPeer(second);
    QVERIFY(vehicle1 && vehicle2);
    QTRY_COMPARE_WITH_TIMEOUT(_fixture.manager()->activeVehicle(), vehicle1, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(_fixture.manager()->activeVehicleAvailable(), 30000);

    // The user picks vehicle 2 and at once goes back to vehicle 1: vehicle 1 stays active and
    // the hand-over is announced once.
    QSignalSpy changed(_fixture.manager(), &MultiVehicleManager::activeVehicleChanged);
    _fixture.manager()->setActiveVehicle(vehicle2);
    _fixture.manager()->setActiveVehicle(vehicle1);
    QTRY_VERIFY_WITH_TIMEOUT(_fixture.manager()->activeVehicleAvailable(), 30000);
    QVERIFY(_fixture.waitForManagerPhases());
    QCOMPARE(_fixture.manager()->activeVehicle(), vehicle1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().first().value<Vehicle*>(), vehicle1);
}

void TestMultiVehicleManager::deletingActiveVehicleFallsBackToFirst()
{
    MockVehiclePeer first(_port, 1);
    MockVehiclePeer second(_port, 2);
    MockVehiclePeer third(_port, 3);
    Vehicle* vehicle1 = connectPeer(first);
    Vehicle* vehicle2 = connectPeer(second);
    Vehicle* vehicle3 = connectPeer(third);
    QVERIFY(vehicle1 && vehicle2 && vehicle3);
    _fixture.manager()->setActiveVehicle(vehicle2);
    QTRY_COMPARE_WITH_TIMEOUT(_fixture.manager()->activeVehicle(), vehicle2, 30000);

    // Two deletions before the first one's second phase: deleted in the order requested.
    QList<QObject*> destroyedOrder;
    connect(vehicle2, &QObject::destroyed, this, [&destroyedOrder](QObject* o) { destroyedOrder.append(o); });
    connect(vehicle3, &QObject::destroyed, this, [&destroyedOrder](QObject* o) { destroyedOrder.append(o); });
    QObject* v2 = vehicle2;
    QObject* v3 = vehicle3;
    vehicle2->closeVehicle();
    vehicle3->closeVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(destroyedOrder.count(), 2, 30000);
    QCOMPARE(destroyedOrder, (QList<QObject*>{v2, v3}));
    QCOMPARE(_fixture.manager()->activeVehicle(), vehicle1);
    QVERIFY(_fixture.manager()->activeVehicleAvailable());
}

void TestMultiVehicleManager::setActiveVehicleToCurrentEmitsNothing()
{
    MockVehiclePeer peer(_port);
    Vehicle* vehicle = connectPeer(peer);
    QVERIFY(vehicle);
    QTRY_COMPARE_WITH_TIMEOUT(_fixture.manager()->activeVehicle(), vehicle, 30000);
    QSignalSpy activeSpy(_fixture.manager(), &MultiVehicleManager::activeVehicleChanged);
    QSignalSpy availableSpy(_fixture.manager(), &MultiVehicleManager::activeVehicleAvailableChanged);
    _fixture.manager()->setActiveVehicle(vehicle);
    QVERIFY(_fixture.waitForManagerPhases());
    QCOMPARE(activeSpy.count(), 0);
    QCOMPARE(availableSpy.count(), 0);
}

void TestMultiVehicleManager::linkShutdownDeletesVehicles()
{
    MockVehiclePeer first(_port, 1);
    MockVehiclePeer second(_port, 2);
    QVERIFY(connectPeer(first));
    QVERIFY(connectPeer(second));
    QSignalSpy removedSpy(_fixture.manager(), &MultiVehicleManager::vehicleRemoved);
    _fixture.linkManager()->shutdown();
    QCOMPARE(_fixture.manager()->vehicles()->count(), 0);
    QCOMPARE(removedSpy.count(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(!_fixture.manager()->activeVehicle(), 30000);
    QVERIFY(_fixture.manager()->offlineEditingVehicle());
}

void TestMultiVehicleManager::offlineVehicle()
{
    Vehicle* offline = _fixture.manager()->offlineEditingVehicle();
    QVERIFY(offline);
    QCOMPARE(offline->parent(), _fixture.manager());
    QVERIFY(offline->isOfflineEditingVehicle());
    QCOMPARE(offline->id(), 0);
    // Its offline-editing parameters (the PX4 set, all of component 1) name the default component.
    QCOMPARE(offline->defaultComponentId(), 1);
    QCOMPARE(offline->firmwareType(), int(MAV_AUTOPILOT_PX4));
    QCOMPARE(offline->vehicleType(), int(MAV_TYPE_QUADROTOR));
    QCOMPARE(offline->capabilityBits(), quint64(0xC000));
    QVERIFY(offline->capabilitiesKnown());
    QCOMPARE(offline->maxProtoVersion(), uint32_t(200));
    QVERIFY(!offline->uas());
    QVERIFY(!offline->autopilotPlugin());
    QCOMPARE(_fixture.manager()->vehicles()->count(), 0);
}

void TestMultiVehicleManager::offlineVehicleFollowsSettings()
{
    Vehicle* offline = _fixture.manager()->offlineEditingVehicle();
    AppSettings* appSettings = _fixture.toolbox()->settingsManager()->appSettings();
    FirmwarePlugin* pluginBefore = offline->firmwarePlugin();

    QSignalSpy firmwareSpy(offline, &Vehicle::firmwareTypeChanged);
    QSignalSpy bitsSpy(offline, &Vehicle::capabilityBitsChanged);
    appSettings->offlineEditingFirmwareClass()->setRawValue(3);
    QCOMPARE(offline->firmwareType(), 3);
    QCOMPARE(offline->capabilityBits(), quint64(0xC200));
    QCOMPARE(firmwareSpy.count(), 1);
    QCOMPARE(bitsSpy.count(), 1);

    QSignalSpy typeSpy(offline, &Vehicle::vehicleTypeChanged);
    pluginBefore = offline->firmwarePlugin();
    appSettings->offlineEditingVehicleClass()->setRawValue(1);
    QCOMPARE(offline->vehicleType(), 1);
    QCOMPARE(typeSpy.count(), 1);
    QCOMPARE(offline->firmwarePlugin(), pluginBefore);

    offline->stopFollowingOfflineTypeSettings();
    appSettings->offlineEditingFirmwareClass()->setRawValue(12);
    appSettings->offlineEditingVehicleClass()->setRawValue(2);
    QCOMPARE(offline->firmwareType(), 3);
    QCOMPARE(offline->vehicleType(), 1);
    QCOMPARE(offline->capabilityBits(), quint64(0xC200));
}

QTEST_MAIN(TestMultiVehicleManager)
#include "tst_MultiVehicleManager.moc"
