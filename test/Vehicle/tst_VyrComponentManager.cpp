#include "FTPManager.h"
#include "LinkInterface.h"
#include "MockCommandResponder.h"
#include "MockFtpServer.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"
#include "VyrComponentControl.h"
#include "VyrComponentManager.h"

#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <memory>

namespace {

QStringList g_warnings;
QtMessageHandler g_previousHandler = nullptr;

void recordWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg && QByteArray(context.category) == "ComponentManagerLog") {
        g_warnings.append(text);
    }
    if (g_previousHandler) {
        g_previousHandler(type, context, text);
    }
}

} // namespace

/// Component discovery on a vehicle link: the autopilot and scripted extra components of system 1
/// are MockVehiclePeers on the same loopback UDP link, speaking the real bytes. Discovery timing
/// runs on the fixture's manual protocol clock.
class TestVyrComponentManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void discoveryIgnoresCameras_data();
    void discoveryIgnoresCameras();
    void informationCreatesOneControl();
    void informationRequestRepeatsThenGivesUp();
    void silentComponentsRemovedOnePerTick();
    void ftpRepliesReachTheComponentsControl();

private:
    /// A peer for component compId of system 1 on the vehicle's link.
    MockVehiclePeer* addComponent(uint8_t compId);
    /// A responder on peer that answers the information request with COMPONENT_INFORMATION.
    MockCommandResponder* answerInformation(MockVehiclePeer* peer, const QByteArray& uri, uint32_t crc);
    /// Delivers a heartbeat of the peer and of the autopilot (so the vehicle link stays alive as
    /// protocol time moves); the manager has handled both on return.
    bool heartbeat(MockVehiclePeer* peer);
    /// Moves protocol time in steps of at most a second, the autopilot heartbeating after each.
    bool advance(qint64 msecs);
    /// Information requests the peer has received so far.
    int  infoRequests(MockVehiclePeer* peer);

    VehicleTestFixture          _fixture;
    ManualProtocolTimeSource&   _time = _fixture.clock;
    SharedLinkInterfacePtr      _link;
    quint16                     _port = 0;
    std::unique_ptr<MockVehiclePeer>                  _autopilot;
    QList<MockVehiclePeer*>     _components;
    QList<MockCommandResponder*> _responders;
    Vehicle*                    _vehicle = nullptr;
    VyrComponentManager*        _manager = nullptr;
};

void TestVyrComponentManager::init()
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    g_warnings.clear();
    g_previousHandler = qInstallMessageHandler(recordWarnings);
    _fixture.setUp();
    _link = _fixture.addUdpLink(QStringLiteral("Radio"), &_port);
    QVERIFY(_link);
    _fixture.manager()->heartbeatTimerForTesting()->stop();
    _autopilot.reset(new MockVehiclePeer(_port, 1, MAV_COMP_ID_AUTOPILOT1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR));
    // Commands for the extra components are theirs to answer; the autopilot refuses message
    // requests so that the connect sequence moves on at once.
    _autopilot->setCommandHandler([](const mavlink_command_long_t& command, bool) {
        if (command.target_component != MAV_COMP_ID_AUTOPILOT1) {
            return -1;
        }
        return command.command == MAV_CMD_REQUEST_MESSAGE ? int(MAV_RESULT_UNSUPPORTED) : int(MAV_RESULT_ACCEPTED);
    });
    _vehicle = _fixture.connectPeer(*_autopilot);
    QVERIFY(_vehicle);
    QVERIFY(_autopilot->waitForMessage(MAVLINK_MSG_ID_PARAM_REQUEST_LIST, 1, 30000));
    _manager = _vehicle->componentManager();
    QVERIFY(_manager);
}

void TestVyrComponentManager::cleanup()
{
    qDeleteAll(_responders);
    _responders.clear();
    qDeleteAll(_components);
    _components.clear();
    _vehicle = nullptr;
    _manager = nullptr;
    _fixture.tearDown();
    _autopilot.reset();
    _link.reset();
    qInstallMessageHandler(g_previousHandler);
    g_previousHandler = nullptr;
}

MockVehiclePeer* TestVyrComponentManager::addComponent(uint8_t compId)
{
    auto* peer = new MockVehiclePeer(_port, 1, compId, MAV_AUTOPILOT_INVALID, MAV_TYPE_GENERIC);
    _components.append(peer);
    // Silent unless a responder is added: commands for others are not its business.
    peer->setCommandHandler([compId](const mavlink_command_long_t& command, bool) {
        return command.target_component == compId ? int(MAV_RESULT_ACCEPTED) : -1;
    });
    return peer;
}

MockCommandResponder* TestVyrComponentManager::answerInformation(MockVehiclePeer* peer, const QByteArray& uri, uint32_t crc)
{
    auto* responder = new MockCommandResponder(peer);
    _responders.append(responder);
    responder->reply(MAV_CMD_REQUEST_MESSAGE, MAV_RESULT_ACCEPTED, MockCommandResponder::ReplyAfterAck,
                     [uri, crc, compId = peer->componentId()](const mavlink_command_long_t& command, mavlink_message_t* reply) {
                         if (command.target_component != compId || int(command.param1) != MAVLINK_MSG_ID_COMPONENT_INFORMATION) {
                             return false;
                         }
                         char general[100] = {};
                         char peripherals[100] = {};
                         std::memcpy(general, uri.constData(), size_t(qMin(uri.size(), 100)));
                         mavlink_msg_component_information_pack_chan(1, 0, MockVehiclePeer::kPackChannel, reply,
                                                                     1234, crc, general, 0, peripherals);
                         return true;
                     });
    return responder;
}

bool TestVyrComponentManager::heartbeat(MockVehiclePeer* peer)
{
    mavlink_message_t message;
    mavlink_msg_heartbeat_pack_chan(1, 0, MockVehiclePeer::kPackChannel, &message, MAV_TYPE_GENERIC,
                                    MAV_AUTOPILOT_INVALID, 0, 0, MAV_STATE_ACTIVE);
    mavlink_message_t autopilot;
    mavlink_msg_heartbeat_pack_chan(1, 0, MockVehiclePeer::kPackChannel, &autopilot, MAV_TYPE_QUADROTOR,
                                    MAV_AUTOPILOT_PX4, 0, 0, MAV_STATE_STANDBY);
    return _fixture.deliverToVehicle(_vehicle, *_autopilot, {autopilot}, 30000)
        && (!peer || _fixture.deliverToVehicle(_vehicle, *peer, {message}, 30000));
}

bool TestVyrComponentManager::advance(qint64 msecs)
{
    while (msecs > 0) {
        const qint64 step = qMin<qint64>(msecs, 1000);
        _time.advance(step);
        msecs -= step;
        if (!heartbeat(nullptr)) {
            return false;
        }
    }
    return true;
}

int TestVyrComponentManager::infoRequests(MockVehiclePeer* peer)
{
    // What the vehicle sent so far has reached the peer's socket after the flush.
    if (!_fixture.flushLinkWrites(30000)) {
        return -1;
    }
    peer->processPendingDatagrams();
    int count = 0;
    for (const mavlink_message_t& message : peer->received(MAVLINK_MSG_ID_COMMAND_LONG)) {
        mavlink_command_long_t command;
        mavlink_msg_command_long_decode(&message, &command);
        if (command.command == MAV_CMD_REQUEST_MESSAGE && command.target_component == peer->componentId()
            && int(command.param1) == MAVLINK_MSG_ID_COMPONENT_INFORMATION) {
            ++count;
        }
    }
    return count;
}

void TestVyrComponentManager::discoveryIgnoresCameras_data()
{
    QTest::addColumn<int>("compId");
    QTest::addColumn<bool>("discovered");

    QTest::newRow("99 below cameras")   << 99  << true;
    QTest::newRow("100 first camera")   << 100 << false;
    QTest::newRow("105 last camera")    << 105 << false;
    QTest::newRow("106 above cameras")  << 106 << true;
    QTest::newRow("154")                << 154 << true;
}

void TestVyrComponentManager::discoveryIgnoresCameras()
{
    QFETCH(int, compId);
    QFETCH(bool, discovered);

    MockVehiclePeer* peer = addComponent(uint8_t(compId));
    QVERIFY(heartbeat(peer));
    if (discovered) {
        QTRY_COMPARE_WITH_TIMEOUT(infoRequests(peer), 1, 30000);
    } else {
        QCOMPARE(infoRequests(peer), 0);
    }
    // A second heartbeat before the retry threshold asks nothing more.
    QVERIFY(heartbeat(peer));
    QCOMPARE(infoRequests(peer), discovered ? 1 : 0);
}

void TestVyrComponentManager::informationCreatesOneControl()
{
    QSignalSpy changed(_manager, &VyrComponentManager::componentsChanged);
    MockVehiclePeer* peer = addComponent(154);
    answerInformation(peer, QByteArrayLiteral("mftp://payload/release.xml"), 0xABCD6F91u);

    QVERIFY(heartbeat(peer));
    QTRY_COMPARE_WITH_TIMEOUT(_manager->components()->count(), 1, 30000);
    QCOMPARE(changed.count(), 1);

    VyrComponentControl* control = _manager->getComponentControl(154);
    QVERIFY(control);
    QCOMPARE(_manager->components()->get(0), static_cast<QObject*>(control));
    QCOMPARE(control->compID(), 154);
    QCOMPARE(control->getMetaDataURL(), QStringLiteral("mftp://payload/release.xml"));
    QCOMPARE(control->definitionVersion(), 0xABCD6F91u);
    QCOMPARE(int(control->ftpManager()->targetComponentId()), 154);
    QVERIFY(!_manager->getComponentControl(MAV_COMP_ID_AUTOPILOT1));

    // A later COMPONENT_INFORMATION of the same component makes no second control.
    mavlink_message_t again;
    char general[100] = "mftp://other.xml";
    char peripherals[100] = {};
    mavlink_msg_component_information_pack_chan(1, 0, MockVehiclePeer::kPackChannel, &again, 1, 7, general, 0, peripherals);
    QVERIFY(_fixture.deliverToVehicle(_vehicle, *peer, {again}, 30000));
    QCOMPARE(_manager->components()->count(), 1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(_manager->getComponentControl(154)->definitionVersion(), 0xABCD6F91u);
}

void TestVyrComponentManager::informationRequestRepeatsThenGivesUp()
{
    // The component acknowledges the request but never sends its information.
    MockVehiclePeer* peer = addComponent(154);
    QSignalSpy results(_vehicle, &Vehicle::mavCommandResult);
    // Each request is answered before protocol time moves on, so the vehicle never sends one again.
    auto answered = [&] {
        int count = 0;
        for (const QList<QVariant>& args : results) {
            count += args.at(1).toInt() == 154 ? 1 : 0;
        }
        return count;
    };
    auto settled = [&](int requests) {
        return QTest::qWaitFor([&] { return infoRequests(peer) == requests && answered() == requests; }, 30000);
    };

    QVERIFY(heartbeat(peer));
    QVERIFY(settled(1));

    // Heartbeats within the first 10 s of the record ask nothing more.
    QVERIFY(advance(5000));
    QVERIFY(heartbeat(peer));
    QVERIFY(advance(5000));
    QVERIFY(heartbeat(peer));
    QCOMPARE(infoRequests(peer), 1);

    // Past 10 s every heartbeat asks again, four times in all.
    for (int request = 2; request <= 5; ++request) {
        QVERIFY(advance(100));
        QVERIFY(heartbeat(peer));
        QVERIFY2(settled(request), qPrintable(QStringLiteral("request %1").arg(request)));
    }
    // (The autopilot, which refuses the request, is given up on in the same way.)
    const QString givingUp = QStringLiteral("Giving up requesting component info from 1 154");
    QCOMPARE(g_warnings.filter(givingUp).count(), 0);

    // Then it gives up, once, and a waiting component is never removed for silence.
    QVERIFY(advance(100));
    QVERIFY(heartbeat(peer));
    QVERIFY(advance(20000));
    QVERIFY(heartbeat(peer));
    QCOMPARE(infoRequests(peer), 5);
    QCOMPARE(g_warnings.filter(givingUp).count(), 1);
    QCOMPARE(_manager->components()->count(), 0);
}

void TestVyrComponentManager::silentComponentsRemovedOnePerTick()
{
    MockVehiclePeer* high = addComponent(154);
    MockVehiclePeer* low  = addComponent(25);
    answerInformation(high, QByteArrayLiteral("mftp://a.xml"), 1);
    answerInformation(low, QByteArrayLiteral("mftp://b.xml"), 2);
    QVERIFY(heartbeat(high));
    QVERIFY(heartbeat(low));
    QTRY_COMPARE_WITH_TIMEOUT(_manager->components()->count(), 2, 30000);

    // Heartbeats keep both listed well past the silence limit.
    for (int i = 0; i < 8; ++i) {
        QVERIFY(advance(1000));
        QVERIFY(heartbeat(high));
        QVERIFY(heartbeat(low));
    }
    QCOMPARE(_manager->components()->count(), 2);

    // Both fall silent at once: 154 goes first (key order is text order), 25 one tick later.
    QPointer<VyrComponentControl> highControl = _manager->getComponentControl(154);
    QPointer<VyrComponentControl> lowControl  = _manager->getComponentControl(25);
    QVERIFY(highControl && lowControl);
    qint64 silent = 0;
    while (_manager->components()->count() == 2) {
        QVERIFY(heartbeat(nullptr));
        const qint64 step = _time.advanceToNextTimeoutOf(_manager);
        QVERIFY(step > 0);
        silent += step;
        QVERIFY(silent <= 5500);
    }
    QVERIFY(silent > 5000);
    QVERIFY(!_manager->getComponentControl(154));
    QVERIFY(_manager->getComponentControl(25));
    QCOMPARE(g_warnings.filter(QStringLiteral("Component 154 stopped transmitting")).count(), 1);

    QCOMPARE(_time.advanceToNextTimeoutOf(_manager), qint64(VyrComponentManager::kCheckIntervalMSecs));
    QCOMPARE(_manager->components()->count(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!highControl);
    QVERIFY(!lowControl);

    // A component that comes back is discovered afresh.
    const int before = infoRequests(high);
    QVERIFY(heartbeat(high));
    QTRY_COMPARE_WITH_TIMEOUT(infoRequests(high), before + 1, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(_manager->components()->count(), 1, 30000);
    QVERIFY(_manager->getComponentControl(154));
}

void TestVyrComponentManager::ftpRepliesReachTheComponentsControl()
{
    MockVehiclePeer* peer = addComponent(154);
    answerInformation(peer, QByteArrayLiteral("mftp://buttons.xml"), 0);
    MockFtpServer server(peer, 154);
    const QByteArray contents("<command_buttons/>\n");
    server.addFile(QStringLiteral("/buttons.xml"), contents);

    QVERIFY(heartbeat(peer));
    QTRY_VERIFY_WITH_TIMEOUT(_manager->getComponentControl(154), 30000);
    FTPManager* ftp = _manager->getComponentControl(154)->ftpManager();

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QSignalSpy done(ftp, &FTPManager::downloadComplete);
    QSignalSpy vehicleDone(_vehicle->ftpManager(), &FTPManager::downloadComplete);
    QVERIFY(ftp->download(QStringLiteral("mftp://buttons.xml"), dir.path()));
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 30000);
    QCOMPARE(done.first().at(1).toString(), QString());
    QFile file(done.first().at(0).toString());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), contents);
    QCOMPARE(vehicleDone.count(), 0);
    QVERIFY(_vehicle->ftpManager()->isIdle());
}

QTEST_GUILESS_MAIN(TestVyrComponentManager)
#include "tst_VyrComponentManager.moc"
