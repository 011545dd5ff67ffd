#include "LinkConfiguration.h"
#include "LinkManager.h"
#include "MAVLinkTestFrames.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "PseudoTerminal.h"
#include "QmlObjectListModel.h"
#include "SerialLink.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VehicleTestFixture.h"

#include <QSignalSpy>
#include <QtTest>

class TestVehicleLinkManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void singleLinkSilentThenRegained();
    void radioStatusDoesNotKeepLinkAlive();
    void communicationLostDisabled();
    void autoDisconnectClosesVehicle();
    void primaryLostSwitchesToSecondary();
    void usbDirectSerialPreferredAsPrimary();
    void highLatencyLinkTakesOverAndHandsBack();
    void linkDisconnectEndsVehicle();
    void closedVehicleReleasesLinkWhilePeerTalks();
    void sequenceLossCounting_data();
    void sequenceLossCounting();

private:
    Vehicle* connectPeer(MockVehiclePeer& peer);
    /// Sends a heartbeat from the peer and waits until the vehicle counted it.
    bool heardFrom(MockVehiclePeer& peer, Vehicle* vehicle);

    VehicleTestFixture      _fixture;
    SharedLinkInterfacePtr  _link;
    quint16                 _port = 0;
};

void TestVehicleLinkManager::init()
{
    _fixture.setUp();
    _link = _fixture.addUdpLink(QStringLiteral("Radio"), &_port);
    QVERIFY(_link);
}

void TestVehicleLinkManager::cleanup()
{
    _link.reset();
    _fixture.tearDown();
}

Vehicle* TestVehicleLinkManager::connectPeer(MockVehiclePeer& peer)
{
    // A silent peer: the vehicle's connect-sequence requests are left unanswered, so that only
    // the messages a test sends keep a link alive.
    peer.setAnswerCommands(false);
    peer.sendHeartbeat();
    // The manual clock stands still until a test moves it: the vehicle's once-a-second link
    // check runs at whole seconds after the link was added.
    return _fixture.waitForVehicle(peer.systemId());
}

bool TestVehicleLinkManager::heardFrom(MockVehiclePeer& peer, Vehicle* vehicle)
{
    // Wait for this heartbeat itself: other traffic (a command's acknowledgement) may arrive first.
    int heartbeats = 0;
    QMetaObject::Connection connection = connect(vehicle, &Vehicle::mavlinkMessageReceived, this,
                                                 [&heartbeats](const mavlink_message_t& message) {
        if (message.msgid == MAVLINK_MSG_ID_HEARTBEAT) {
            ++heartbeats;
        }
    });
    peer.sendHeartbeat();
    QDeadlineTimer deadline(5000);
    while (heartbeats == 0 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    disconnect(connection);
    return heartbeats > 0;
}

void TestVehicleLinkManager::singleLinkSilentThenRegained()
{
    MockVehiclePeer peer(_port);
    Vehicle* vehicle = connectPeer(peer);
    QVERIFY(vehicle);
    VehicleLinkManager* links = vehicle->vehicleLinkManager();
    QCOMPARE(links->linkNames(), QStringList{QStringLiteral("Radio")});
    QCOMPARE(links->primaryLinkName(), QStringLiteral("Radio"));

    // 3.5 s of silence is not yet a loss, and the check after it runs at the next whole second.
    _fixture.clock.advance(3500);
    QVERIFY(!links->communicationLost());
    QSignalSpy lostSpy(links, &VehicleLinkManager::communicationLostChanged);
    _fixture.clock.advance(499);
    QVERIFY(!links->communicationLost());
    _fixture.clock.advance(1);
    QVERIFY(links->communicationLost());
    QCOMPARE(lostSpy.count(), 1);
    QCOMPARE(links->linkStatuses(), QStringList{QStringLiteral("Comm Lost")});
    QCOMPARE(_fixture.feedback.spoken, QStringList{QStringLiteral("communication lost")});

    // Later checks do not announce the loss again.
    _fixture.clock.advance(3000);
    QCOMPARE(_fixture.feedback.spoken.count(), 1);

    QVERIFY(heardFrom(peer, vehicle));
    QVERIFY(!links->communicationLost());
    QCOMPARE(lostSpy.count(), 2);
    QCOMPARE(links->linkStatuses(), QStringList{QString()});
    QCOMPARE(_fixture.feedback.spoken.last(), QStringLiteral("communication regained"));
    QVERIFY(_fixture.feedback.messages.isEmpty());
}

void TestVehicleLinkManager::radioStatusDoesNotKeepLinkAlive()
{
    MockVehiclePeer peer(_port);
    Vehicle* vehicle = connectPeer(peer);
    QVERIFY(vehicle);
    _fixture.clock.advance(3000);

    mavlink_message_t radioStatus;
    mavlink_msg_radio_status_pack_chan(peer.systemId(), peer.componentId(), MockVehiclePeer::kPackChannel, &radioStatus,
                                       100, 90, 50, 10, 12, 0, 0);
    QSignalSpy spy(vehicle, &Vehicle::messagesReceivedChanged);
    peer.sendMessage(radioStatus);
    QVERIFY(spy.wait(30000));

    _fixture.clock.advance(1000);
    QVERIFY(vehicle->vehicleLinkManager()->communicationLost());
}

void TestVehicleLinkManager::communicationLostDisabled()
{
    MockVehiclePeer peer(_port);
    Vehicle* vehicle = connectPeer(peer);
    QVERIFY(vehicle);
    vehicle->vehicleLinkManager()->setCommunicationLostEnabled(false);
    _fixture.clock.advance(60000);
    QVERIFY(!vehicle->vehicleLinkManager()->communicationLost());
    QCOMPARE(vehicle->vehicleLinkManager()->linkStatuses(), QStringList{QString()});
    QVERIFY(_fixture.feedback.spoken.isEmpty());
}

void TestVehicleLinkManager::autoDisconnectClosesVehicle()
{
    MockVehiclePeer peer(_port);
    Vehicle* vehicle = connectPeer(peer);
    QVERIFY(vehicle);
    vehicle->vehicleLinkManager()->setAutoDisconnect(true);
    QSignalSpy removedSpy(vehicle->vehicleLinkManager(), &VehicleLinkManager::allLinksRemoved);
    QSignalSpy destroyedSpy(vehicle, &QObject::destroyed);
    _fixture.clock.advance(4000);
    QCOMPARE(removedSpy.count(), 1);
    QVERIFY(_fixture.feedback.spoken.isEmpty());
    QVERIFY(destroyedSpy.wait(30000));
    QCOMPARE(_fixture.manager()->vehicles()->count(), 0);
}

void TestVehicleLinkManager::primaryLostSwitchesToSecondary()
{
    quint16 port2 = 0;
    SharedLinkInterfacePtr link2 = _fixture.addUdpLink(QStringLiteral("Wifi"), &port2);
    QVERIFY(link2);
    MockVehiclePeer radio(_port);
    MockVehiclePeer wifi(port2);
    Vehicle* vehicle = connectPeer(radio);
    QVERIFY(vehicle);
    VehicleLinkManager* links = vehicle->vehicleLinkManager();
    QVERIFY(heardFrom(wifi, vehicle));
    QCOMPARE(links->linkNames(), (QStringList{QStringLiteral("Radio"), QStringLiteral("Wifi")}));
    QCOMPARE(links->primaryLinkName(), QStringLiteral("Radio"));

    _fixture.clock.advance(3600);
    QVERIFY(heardFrom(wifi, vehicle));
    QSignalSpy primarySpy(links, &VehicleLinkManager::primaryLinkChanged);
    _fixture.clock.advance(400);
    QCOMPARE(links->primaryLinkName(), QStringLiteral("Wifi"));
    QVERIFY(primarySpy.count() >= 1);
    QVERIFY(!links->communicationLost());
    QCOMPARE(links->linkStatuses(), (QStringList{QStringLiteral("Comm Lost"), QString()}));
    QCOMPARE(_fixture.feedback.spoken, (QStringList{QStringLiteral("communication lost on primary link."),
                                                    QStringLiteral("switching communication to secondary link.")}));
    QCOMPARE(_fixture.feedback.messages, QStringList{QStringLiteral("Switching communication to secondary link.")});

    // What the vehicle sends now goes out on the second link.
    wifi.clearReceived();
    vehicle->sendMavCommand(1, MAV_CMD_REQUEST_MESSAGE, false, 148);
    QVERIFY(wifi.waitForMessage(MAVLINK_MSG_ID_COMMAND_LONG));

    // Heard again on the radio: it is a secondary link now, the primary stays.
    _fixture.feedback.clear();
    QVERIFY(heardFrom(radio, vehicle));
    QCOMPARE(_fixture.feedback.spoken, QStringList{QStringLiteral("communication regained on secondary link")});
    QCOMPARE(links->primaryLinkName(), QStringLiteral("Wifi"));
}

void TestVehicleLinkManager::usbDirectSerialPreferredAsPrimary()
{
    // Radio first, then Wifi, then a serial link straight to the vehicle's USB port.
    quint16 port2 = 0;
    SharedLinkInterfacePtr wifiLink = _fixture.addUdpLink(QStringLiteral("Wifi"), &port2);
    QVERIFY(wifiLink);
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    auto* serialConfig = new SerialConfiguration(QStringLiteral("USB"));
    serialConfig->setPortName(pty.slavePath());
    serialConfig->setBaud(115200);
    serialConfig->setUsbDirect(true);
    SharedLinkConfigurationPtr usbConfig = _fixture.linkManager()->addConfiguration(serialConfig);
    QVERIFY(_fixture.linkManager()->createConnectedLink(usbConfig));

    MockVehiclePeer radio(_port);
    MockVehiclePeer wifi(port2);
    Vehicle* vehicle = connectPeer(radio);
    QVERIFY(vehicle);
    VehicleLinkManager* links = vehicle->vehicleLinkManager();
    QVERIFY(heardFrom(wifi, vehicle));
    uint8_t usbSequence = 0;
    auto heardOnUsb = [&]() {
        QSignalSpy received(vehicle, &Vehicle::mavlinkMessageReceived);
        if (!pty.write(MAVLinkTestFrames::heartbeat(1, MAV_COMP_ID_AUTOPILOT1, usbSequence++, true,
                                                    MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR))) {
            return false;
        }
        return received.wait(5000);
    };
    QVERIFY(heardOnUsb());
    QCOMPARE(links->linkNames(), (QStringList{QStringLiteral("Radio"), QStringLiteral("Wifi"), QStringLiteral("USB")}));
    QCOMPARE(links->primaryLinkName(), QStringLiteral("Radio"));

    // The radio goes silent: of the two live links the USB one takes over, although Wifi
    // comes first.
    _fixture.clock.advance(3600);
    QVERIFY(heardFrom(wifi, vehicle));
    QVERIFY(heardOnUsb());
    _fixture.clock.advance(400);
    QCOMPARE(links->primaryLinkName(), QStringLiteral("USB"));
    QVERIFY(!links->communicationLost());
}

void TestVehicleLinkManager::highLatencyLinkTakesOverAndHandsBack()
{
    quint16 hlPort = 0;
    SharedLinkInterfacePtr hlLink = _fixture.addUdpLink(QStringLiteral("Satellite"), &hlPort, true);
    QVERIFY(hlLink);
    MockVehiclePeer radio(_port);
    MockVehiclePeer satellite(hlPort);
    Vehicle* vehicle = connectPeer(radio);
    QVERIFY(vehicle);
    VehicleLinkManager* links = vehicle->vehicleLinkManager();

    {
        QSignalSpy spy(vehicle, &Vehicle::messagesReceivedChanged);
        satellite.sendHighLatency2();
        QVERIFY(spy.wait(30000));
    }
    QCOMPARE(links->linkNames().count(), 2);
    QCOMPARE(links->primaryLinkName(), QStringLiteral("Radio"));

    // The radio falls silent: the satellite link takes over and is told to start transmitting.
    _fixture.clock.advance(4000);
    QCOMPARE(links->primaryLinkName(), QStringLiteral("Satellite"));
    QVERIFY(!links->communicationLost());
    QVERIFY(satellite.waitForMessage(MAVLINK_MSG_ID_COMMAND_LONG, 1));
    mavlink_command_long_t command;
    mavlink_msg_command_long_decode(&satellite.received(MAVLINK_MSG_ID_COMMAND_LONG).at(0), &command);
    QCOMPARE(int(command.command), int(MAV_CMD_CONTROL_HIGH_LATENCY));
    QCOMPARE(command.param1, 1.0f);
    QCOMPARE(int(command.target_system), 1);
    QCOMPARE(int(command.target_component), 1);
    // The peer acknowledges it; until then a second MAV_CMD_CONTROL_HIGH_LATENCY would be refused
    // as a duplicate of the pending one.
    QTRY_COMPARE_WITH_TIMEOUT(vehicle->pendingCommandCount(), 0, 30000);

    // A high-latency link is never declared lost by time.
    _fixture.clock.advance(600000);
    QCOMPARE(links->linkStatuses().at(1), QString());
    QVERIFY(!links->communicationLost());
    // The satellite reports in: a peer silent for ten minutes would be forgotten by the UDP link.
    {
        QSignalSpy spy(vehicle, &Vehicle::messagesReceivedChanged);
        satellite.sendHighLatency2();
        QVERIFY(spy.wait(30000));
    }

    // The radio is heard again: the satellite link is told to stop first, then the radio is primary.
    QVERIFY(heardFrom(radio, vehicle));
    QCOMPARE(links->primaryLinkName(), QStringLiteral("Radio"));
    // Only the high-latency commands count here (the connect sequence sends requests as well).
    auto highLatencyCommands = [&satellite]() {
        QList<mavlink_command_long_t> commands;
        for (const mavlink_message_t& message : satellite.received(MAVLINK_MSG_ID_COMMAND_LONG)) {
            mavlink_command_long_t decoded;
            mavlink_msg_command_long_decode(&message, &decoded);
            if (decoded.command == MAV_CMD_CONTROL_HIGH_LATENCY) {
                commands.append(decoded);
            }
        }
        return commands;
    };
    QTRY_VERIFY_WITH_TIMEOUT(highLatencyCommands().count() >= 2, 30000);
    command = highLatencyCommands().at(1);
    QCOMPARE(int(command.command), int(MAV_CMD_CONTROL_HIGH_LATENCY));
    QCOMPARE(command.param1, 0.0f);
    QVERIFY(_fixture.feedback.spoken.contains(QStringLiteral("switching communication to new primary link")));
    QVERIFY(_fixture.feedback.messages.contains(QStringLiteral("Switching communication to new primary link")));
    for (const mavlink_message_t& message : radio.received(MAVLINK_MSG_ID_COMMAND_LONG)) {
        mavlink_command_long_t radioCommand;
        mavlink_msg_command_long_decode(&message, &radioCommand);
        QVERIFY(radioCommand.command != MAV_CMD_CONTROL_HIGH_LATENCY);
    }
}

void TestVehicleLinkManager::linkDisconnectEndsVehicle()
{
    MockVehiclePeer peer(_port);
    Vehicle* vehicle = connectPeer(peer);
    QVERIFY(vehicle);
    QSignalSpy removedSpy(vehicle->vehicleLinkManager(), &VehicleLinkManager::allLinksRemoved);
    QSignalSpy destroyedSpy(vehicle, &QObject::destroyed);
    _link->disconnect();
    QVERIFY(destroyedSpy.wait(30000));
    QCOMPARE(removedSpy.count(), 1);
    QCOMPARE(_fixture.manager()->vehicles()->count(), 0);
}

void TestVehicleLinkManager::closedVehicleReleasesLinkWhilePeerTalks()
{
    MockVehiclePeer peer(_port);
    Vehicle* vehicle = connectPeer(peer);
    QVERIFY(vehicle);
    QCOMPARE(_link->vehicleReferenceCount(), 1);
    // The peer keeps talking while the vehicle is taken apart: no late message may take the
    // link (and a reference on it) again. (Not heartbeats: those would rightly make a new vehicle.)
    QTimer chatter;
    connect(&chatter, &QTimer::timeout, this, [&peer] {
        mavlink_message_t message;
        mavlink_msg_system_time_pack_chan(peer.systemId(), peer.componentId(), MockVehiclePeer::kPackChannel, &message, 0, 1);
        peer.sendMessage(message);
    });
    chatter.start(1);
    QSignalSpy destroyedSpy(vehicle, &QObject::destroyed);
    QSignalSpy linkNames(vehicle->vehicleLinkManager(), &VehicleLinkManager::linkNamesChanged);
    vehicle->vehicleLinkManager()->closeVehicle();
    QVERIFY(destroyedSpy.wait(30000));
    chatter.stop();
    QCOMPARE(linkNames.count(), 1);     // the removal only, no link taken again
    QCOMPARE(_fixture.manager()->vehicles()->count(), 0);
    QCOMPARE(_link->vehicleReferenceCount(), 0);
}

void TestVehicleLinkManager::sequenceLossCounting_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<int>("lost");
    QTest::newRow("in order")   << 10  << 11 << 0;
    QTest::newRow("gap")        << 10  << 15 << 4;
    QTest::newRow("wrap")       << 250 << 2  << 7;     // 251 to 255, 0 and 1 are missing
    QTest::newRow("wrap clean") << 255 << 0  << 0;
}

void TestVehicleLinkManager::sequenceLossCounting()
{
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(int, lost);
    MockVehiclePeer peer(_port);
    peer.setNextSequence(uint8_t(first));
    Vehicle* vehicle = connectPeer(peer);
    QVERIFY(vehicle);
    QTRY_COMPARE_WITH_TIMEOUT(vehicle->messagesReceived(), quint32(1), 30000);
    peer.setNextSequence(uint8_t(second));
    QVERIFY(heardFrom(peer, vehicle));
    QCOMPARE(vehicle->messagesReceived(), quint32(2));
    QCOMPARE(vehicle->messagesLost(), quint32(lost));

    // Another component's sequence does not count.
    peer.setComponentId(MAV_COMP_ID_CAMERA);
    peer.setNextSequence(uint8_t(second + 100));
    QVERIFY(heardFrom(peer, vehicle));
    QCOMPARE(vehicle->messagesLost(), quint32(lost));
}

QTEST_MAIN(TestVehicleLinkManager)
#include "tst_VehicleLinkManager.moc"
