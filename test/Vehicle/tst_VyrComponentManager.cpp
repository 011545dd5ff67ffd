#include "AppSettings.h"
#include "CameraTestVehicle.h"
#include "FTPManager.h"
#include "LinkInterface.h"
#include "LoopbackHttpServer.h"
#include "MockCommandResponder.h"
#include "MockFtpServer.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"
#include "SettingsManager.h"
#include "VehicleTestFixture.h"
#include "VyrCommandController.h"
#include "VyrComponentControl.h"
#include "VyrComponentManager.h"
#include "VyrToolbox.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <memory>

#include <zlib.h>

namespace {

/// A definition with one widget button: a press sends command 31010 with the input "speed"
/// (default 2.5) as param1 and 7 as param3; a release sends 31011.
const QByteArray kDefinition =
    "<command_buttons><widget_container title=\"Payload\">"
    "<command_button button_text=\"Release\" row_index=\"0\">"
    "<inputs><input label=\"Speed\" id=\"speed\" default_value=\"2.5\"/></inputs>"
    "<events>"
    "<event name=\"btn_press\"><command command_enum=\"31010\"><params>"
    "<param position=\"1\" bound_input_ctrl_id=\"speed\"/><param position=\"3\" value=\"7\"/>"
    "</params></command></event>"
    "<event name=\"btn_release\"><command command_enum=\"31011\"/></event>"
    "</events></command_button>"
    "</widget_container></command_buttons>\n";

uint16_t crcOf(const QByteArray& data)
{
    return VyrComponentControl::crc16(data);
}

QByteArray gzip(const QByteArray& data)
{
    z_stream stream = {};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return QByteArray();
    }
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))) + 64, Qt::Uninitialized);
    stream.next_in   = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in  = uInt(data.size());
    stream.next_out  = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(int(stream.total_out));
    deflateEnd(&stream);
    return result == Z_STREAM_END ? out : QByteArray();
}

/// Every file below folder, as paths relative to it (the parameter manager's own folder left out).
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = QDir(folder).relativeFilePath(it.next());
        // Every vehicle keeps its parameter files and its checklist there too.
        if (!file.startsWith(QLatin1String("Parameters/")) && !file.startsWith(QLatin1String("Checklists/"))) {
            files.append(file);
        }
    }
    files.sort();
    return files;
}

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

    void ftpDefinitionLoadsAndIsCached();
    void cachedDefinitionUsedWhenItsCrcMatches();
    void ftpDefinitionWithWrongCrcIsNeverUsed();
    void httpDefinitions_data();
    void httpDefinitions();
    void cachedCopyAfterFailedTriesOnlyWhenItMatches_data();
    void cachedCopyAfterFailedTriesOnlyWhenItMatches();
    void noSaveFolderCachesNothing();
    void pressSendsCommandLong();
    void refusedAndFailedCommandsTellTheUser();
    void onlyPayloadButtonsLoadAndSend_data();
    void onlyPayloadButtonsLoadAndSend();

private:
    /// Discovers component 154 with a definition at uri and waits until its control has made
    /// its first try (or, with a matching cache, loaded it).
    VyrComponentControl* discover(MockVehiclePeer* peer, const QByteArray& uri, uint32_t crc);
    /// Moves protocol time through the control's remaining download tries.
    bool exhaustTries(VyrComponentControl* control, MockVehiclePeer* peer);
    /// advance() with the component heartbeating too, so that it stays listed.
    bool advanceWith(MockVehiclePeer* peer, qint64 msecs);
    QString cacheFolder() const { return _saveDir->path() + QStringLiteral("/ComponentDefXMLs"); }
    int  commandsReceived(MockVehiclePeer* peer, int command, mavlink_command_long_t* last = nullptr);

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
    std::unique_ptr<QTemporaryDir> _saveDir;
};

void TestVyrComponentManager::init()
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    g_warnings.clear();
    g_previousHandler = qInstallMessageHandler(recordWarnings);
    // Definition files are cached in a save folder of the test's own.
    _vehicle = CameraTestVehicle::connectAutopilot(_fixture, _saveDir, _link, _port, _autopilot);
    QVERIFY(_vehicle);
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
    _saveDir.reset();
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

    QTest::newRow("1 the autopilot")    << 1   << false;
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
    // The control's own FTP client fetches the definition from the component; the vehicle's
    // client (aimed at the autopilot) sees none of it.
    MockVehiclePeer* peer = addComponent(154);
    MockFtpServer server(peer, 154);
    server.addFile(QStringLiteral("/buttons.xml"), kDefinition);
    QSignalSpy vehicleDone(_vehicle->ftpManager(), &FTPManager::downloadComplete);

    VyrComponentControl* control = discover(peer, QByteArrayLiteral("mftp://buttons.xml"), crcOf(kDefinition));
    QVERIFY(control);
    QTRY_VERIFY_WITH_TIMEOUT(control->commandController() && control->commandController()->commandsLoaded(), 30000);
    QVERIFY(server.requestCount(MavlinkFTP::kCmdOpenFileRO) >= 1);
    QCOMPARE(vehicleDone.count(), 0);
    QVERIFY(_vehicle->ftpManager()->isIdle());
    QVERIFY(control->ftpManager()->isIdle());
}

VyrComponentControl* TestVyrComponentManager::discover(MockVehiclePeer* peer, const QByteArray& uri, uint32_t crc)
{
    answerInformation(peer, uri, crc);
    if (!heartbeat(peer)) {
        return nullptr;
    }
    if (!QTest::qWaitFor([this] { return _manager->getComponentControl(154) != nullptr; }, 30000)) {
        return nullptr;
    }
    return _manager->getComponentControl(154);
}

bool TestVyrComponentManager::advanceWith(MockVehiclePeer* peer, qint64 msecs)
{
    while (msecs > 0) {
        const qint64 step = qMin<qint64>(msecs, 1000);
        _time.advance(step);
        msecs -= step;
        if (!heartbeat(peer)) {
            return false;
        }
    }
    return true;
}

bool TestVyrComponentManager::exhaustTries(VyrComponentControl* control, MockVehiclePeer* peer)
{
    // Each try is given its 5 s; the autopilot heartbeats meanwhile.
    for (int i = 0; i < 2 * VyrComponentControl::kDownloadTries + 2; ++i) {
        // A try runs to its end before time moves on (its own time-outs would fire otherwise).
        if (!QTest::qWaitFor([control] { return !control->downloadInProgress(); }, 30000)) {
            return false;
        }
        if (!control->downloadRetryTimer()->isActive()) {
            return true;
        }
        if (!advanceWith(peer, VyrComponentControl::kDownloadRetryMSecs)) {
            return false;
        }
        QTest::qWait(20);
    }
    return !control->downloadRetryTimer()->isActive();
}

int TestVyrComponentManager::commandsReceived(MockVehiclePeer* peer, int command, mavlink_command_long_t* last)
{
    if (!_fixture.flushLinkWrites(30000)) {
        return -1;
    }
    peer->processPendingDatagrams();
    int count = 0;
    for (const mavlink_message_t& message : peer->received(MAVLINK_MSG_ID_COMMAND_LONG)) {
        mavlink_command_long_t decoded;
        mavlink_msg_command_long_decode(&message, &decoded);
        if (decoded.command == command) {
            ++count;
            if (last) {
                *last = decoded;
            }
        }
    }
    return count;
}

void TestVyrComponentManager::ftpDefinitionLoadsAndIsCached()
{
    MockVehiclePeer* peer = addComponent(154);
    MockFtpServer server(peer, 154);
    // The URL's folders and name only fetch: the cache name comes from the component id.
    server.addFile(QStringLiteral("/defs/../pay.xml"), kDefinition);

    VyrComponentControl* control = discover(peer, QByteArrayLiteral("mftp://defs/../pay.xml"), 0xABCD0000u | crcOf(kDefinition));
    QVERIFY(control);
    QVERIFY(control->useFtp());
    QTRY_VERIFY_WITH_TIMEOUT(control->commandController() && control->commandController()->commandsLoaded(), 30000);
    QVERIFY(!control->downloadRetryTimer()->isActive());
    QCOMPARE(control->cacheFile(), cacheFolder() + QStringLiteral("/component_def_file_154.xml"));
    QCOMPARE(filesBelow(_saveDir->path()), QStringList({QStringLiteral("ComponentDefXMLs/component_def_file_154.xml")}));
    QFile cached(control->cacheFile());
    QVERIFY(cached.open(QIODevice::ReadOnly));
    QCOMPARE(cached.readAll(), kDefinition);
    QVERIFY(control->commandController()->getButtonLayout(QStringLiteral("widget_container")));
}

void TestVyrComponentManager::cachedDefinitionUsedWhenItsCrcMatches()
{
    // A .gz cache whose CRC matches: inflated next to itself and used, nothing fetched.
    const QByteArray compressed = gzip(kDefinition);
    QVERIFY(!compressed.isEmpty());
    QVERIFY(QDir().mkpath(cacheFolder()));
    QFile file(cacheFolder() + QStringLiteral("/component_def_file_154.xml.gz"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(compressed);
    file.close();

    MockVehiclePeer* peer = addComponent(154);
    MockFtpServer server(peer, 154);
    VyrComponentControl* control = discover(peer, QByteArrayLiteral("mftp://pay.xml.gz"), crcOf(compressed));
    QVERIFY(control);
    QVERIFY(control->commandController());
    QVERIFY(control->commandController()->commandsLoaded());
    QCOMPARE(filesBelow(cacheFolder()), QStringList({QStringLiteral("component_def_file_154.xml"),
                                                     QStringLiteral("component_def_file_154.xml.gz")}));
    QTest::qWait(200);
    QCOMPARE(server.requestCount(MavlinkFTP::kCmdOpenFileRO), 0);
}

void TestVyrComponentManager::ftpDefinitionWithWrongCrcIsNeverUsed()
{
    // A stale cache under the component's name stays as it is.
    QVERIFY(QDir().mkpath(cacheFolder()));
    const QByteArray stale("<command_buttons/>");
    QFile file(cacheFolder() + QStringLiteral("/component_def_file_154.xml"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(stale);
    file.close();

    MockVehiclePeer* peer = addComponent(154);
    MockFtpServer server(peer, 154);
    server.addFile(QStringLiteral("/pay.xml"), kDefinition);
    VyrComponentControl* control = discover(peer, QByteArrayLiteral("mftp://pay.xml"), crcOf(kDefinition) ^ 0x0101u);
    QVERIFY(control);
    QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(MavlinkFTP::kCmdOpenFileRO), 1, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(control->ftpManager()->isIdle(), 30000);
    QVERIFY(exhaustTries(control, peer));

    QTRY_VERIFY_WITH_TIMEOUT(control->ftpManager()->isIdle(), 30000);
    QCOMPARE(server.requestCount(MavlinkFTP::kCmdOpenFileRO), VyrComponentControl::kDownloadTries);
    QCOMPARE(control->remainingDownloadRetryCount(), 0);
    QVERIFY(!control->commandController());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), stale);
    QCOMPARE(filesBelow(_saveDir->path()), QStringList({QStringLiteral("ComponentDefXMLs/component_def_file_154.xml")}));
}

void TestVyrComponentManager::httpDefinitions_data()
{
    QTest::addColumn<QString>("path");          // served at this path; empty: the URL is used as is
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("url");           // %1: the server's base address
    QTest::addColumn<int>("crcDelta");          // added to the body's CRC in the advertisement
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QStringList>("cached");    // files in the cache folder afterwards
    QTest::addColumn<int>("requests");          // requests the server saw

    const QString xml = QStringLiteral("component_def_file_154.xml");
    const QByteArray big = "<command_buttons><!--" + QByteArray(int(VyrComponentControl::kMaxDefinitionFileBytes), 'x')
                           + "--></command_buttons>";

    QTest::newRow("good")       << "/defs/pay.xml" << kDefinition << "%1/defs/pay.xml" << 0 << true << QStringList{xml} << 1;
    QTest::newRow("wrong CRC")  << "/defs/pay.xml" << kDefinition << "%1/defs/pay.xml" << 1 << false << QStringList{} << 4;
    QTest::newRow(".gz")        << "/defs/pay.xml.gz" << gzip(kDefinition) << "%1/defs/pay.xml.gz" << 0 << true
                                << QStringList{xml, xml + QStringLiteral(".gz")} << 1;
    QTest::newRow("../ in name") << "/evil.xml" << kDefinition << "%1/defs/../../evil.xml" << 0 << true << QStringList{xml} << 1;
    QTest::newRow("too large")  << "/big.xml" << big << "%1/big.xml" << 0 << false << QStringList{} << 4;
    QTest::newRow("file: URL")  << "" << QByteArray() << "file:///etc/hostname" << 0 << false << QStringList{} << 0;
    QTest::newRow("ftp: URL")   << "" << QByteArray() << "ftp://127.0.0.1/pay.xml" << 0 << false << QStringList{} << 0;
}

void TestVyrComponentManager::httpDefinitions()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(QString, url);
    QFETCH(int, crcDelta);
    QFETCH(bool, loaded);
    QFETCH(QStringList, cached);
    QFETCH(int, requests);

    LoopbackHttpServer server;
    QVERIFY(server.start());
    const QString base = server.url(QString()).toString();
    const QString fullUrl = url.contains(QStringLiteral("%1")) ? url.arg(base) : url;
    if (!path.isEmpty()) {
        // Served under the path as written and as a client may have resolved it.
        server.setFile(path, body);
        server.setFile(QUrl(fullUrl).path(), body);
    }

    MockVehiclePeer* peer = addComponent(154);
    VyrComponentControl* control = discover(peer, fullUrl.toUtf8(), uint16_t(crcOf(body) + crcDelta));
    QVERIFY(control);
    QVERIFY(!control->useFtp());
    if (loaded) {
        QTRY_VERIFY_WITH_TIMEOUT(control->commandController() && control->commandController()->commandsLoaded(), 30000);
    } else if (requests > 0) {
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().count(), 1, 30000);
        QVERIFY(exhaustTries(control, peer));
        QCOMPARE(control->remainingDownloadRetryCount(), 0);
        QVERIFY(!control->commandController());
    } else {
        QVERIFY(!control->downloadRetryTimer()->isActive());
        QVERIFY(!control->commandController());
    }
    QCOMPARE(server.requests().count(), requests);
    QCOMPARE(filesBelow(cacheFolder()), cached);
    // Nothing lands anywhere else in the save folder.
    QStringList everything = filesBelow(_saveDir->path());
    for (const QString& file : qAsConst(everything)) {
        QVERIFY2(file.startsWith(QStringLiteral("ComponentDefXMLs/component_def_file_154.xml")), qPrintable(file));
    }
}

void TestVyrComponentManager::cachedCopyAfterFailedTriesOnlyWhenItMatches_data()
{
    QTest::addColumn<QByteArray>("cachedContent");
    QTest::addColumn<int>("crcDelta");      // added to the cached file's CRC in the advertisement
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<bool>("cacheKept");

    QTest::newRow("matching copy")          << kDefinition << 0 << true << true;
    // The cache is named after the component id alone: it may be another vehicle's.
    QTest::newRow("copy of another CRC")    << kDefinition << 1 << false << true;
    // Read once, found broken, deleted; no further download once the tries are spent.
    QTest::newRow("matching but not XML")   << QByteArray("<command_buttons><") << 0 << false << false;
}

void TestVyrComponentManager::cachedCopyAfterFailedTriesOnlyWhenItMatches()
{
    QFETCH(QByteArray, cachedContent);
    QFETCH(int, crcDelta);
    QFETCH(bool, loaded);
    QFETCH(bool, cacheKept);

    // The server has no file (404): every HTTP try fails.
    LoopbackHttpServer server;
    QVERIFY(server.start());
    QVERIFY(QDir().mkpath(cacheFolder()));
    QFile file(cacheFolder() + QStringLiteral("/component_def_file_154.xml"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(cachedContent);
    file.close();

    MockVehiclePeer* peer = addComponent(154);
    VyrComponentControl* control = discover(peer, server.url(QStringLiteral("/pay.xml")).toString().toUtf8(),
                                            uint16_t(crcOf(cachedContent) + crcDelta));
    QVERIFY(control);
    QTRY_COMPARE_WITH_TIMEOUT(server.requests().count(), 1, 30000);
    QVERIFY(!control->commandController());
    QVERIFY(exhaustTries(control, peer));
    QTest::qWait(200);
    QCOMPARE(!!control->commandController(), loaded);
    if (loaded) {
        QVERIFY(control->commandController()->commandsLoaded());
    }
    QCOMPARE(server.requests().count(), VyrComponentControl::kDownloadTries);
    QVERIFY(!control->downloadRetryTimer()->isActive());
    QCOMPARE(QFile::exists(file.fileName()), cacheKept);
}

void TestVyrComponentManager::noSaveFolderCachesNothing()
{
    _fixture.toolbox()->settingsManager()->appSettings()->savePath()->setRawValue(QString());
    QVERIFY(_fixture.toolbox()->settingsManager()->appSettings()->componentDefXMLSavePath().isEmpty());

    MockVehiclePeer* peer = addComponent(154);
    MockFtpServer server(peer, 154);
    server.addFile(QStringLiteral("/pay.xml"), kDefinition);
    VyrComponentControl* control = discover(peer, QByteArrayLiteral("mftp://pay.xml"), crcOf(kDefinition));
    QVERIFY(control);
    QTRY_VERIFY_WITH_TIMEOUT(control->commandController() && control->commandController()->commandsLoaded(), 30000);
    QVERIFY(control->cacheFile().isEmpty());
    QCOMPARE(filesBelow(_saveDir->path()), QStringList());
}

void TestVyrComponentManager::pressSendsCommandLong()
{
    MockVehiclePeer* peer = addComponent(154);
    MockFtpServer server(peer, 154);
    server.addFile(QStringLiteral("/pay.xml"), kDefinition);
    VyrComponentControl* control = discover(peer, QByteArrayLiteral("mftp://pay.xml"), crcOf(kDefinition));
    QVERIFY(control);
    QTRY_VERIFY_WITH_TIMEOUT(control->commandController() && control->commandController()->commandsLoaded(), 30000);
    VyrCommandController* controller = control->commandController();
    VyrComponentCommandButton* button = controller->getCommandButtonFromIndex(QStringLiteral("0"));
    QVERIFY(button);
    button->getXMLInput(QStringLiteral("speed"))->fact()->setRawValue(4.75);

    QSignalSpy results(_vehicle, &Vehicle::mavCommandResult);
    controller->sendCommands(0, QStringLiteral("btn_press"));
    mavlink_command_long_t command = {};
    QTRY_COMPARE_WITH_TIMEOUT(commandsReceived(peer, 31010, &command), 1, 30000);
    QCOMPARE(int(command.target_system), 1);
    QCOMPARE(int(command.target_component), 154);
    QCOMPARE(command.param1, 4.75f);
    QCOMPARE(command.param2, 0.0f);
    QCOMPARE(command.param3, 7.0f);
    QCOMPARE(command.param7, 0.0f);
    QTRY_VERIFY_WITH_TIMEOUT(!results.isEmpty(), 30000);
    QCOMPARE(results.last().at(3).toInt(), int(MAV_RESULT_ACCEPTED));
    QVERIFY(_fixture.feedback.messages.isEmpty());
}

void TestVyrComponentManager::refusedAndFailedCommandsTellTheUser()
{
    MockVehiclePeer* peer = addComponent(154);
    VyrComponentControl* control = discover(peer, QByteArray(), 0);
    QVERIFY(control);
    // The component denies 31011 and never answers 31012.
    MockCommandResponder* responder = _responders.last();
    responder->answer(31011, MAV_RESULT_DENIED);
    responder->ignore(31012);
    const QVector<float> params(7, 1.0f);

    // Commands other than payload commands are never sent, whatever the target; the user is
    // told.
    QSignalSpy results(_vehicle, &Vehicle::mavCommandResult);
    control->sendCommand(MAV_CMD_COMPONENT_ARM_DISARM, -1, params);
    control->sendCommand(MAV_CMD_NAV_LAND, 1, params);
    control->sendCommand(MAV_CMD_DO_SET_MODE, 154, params);
    QCOMPARE(_fixture.feedback.messages.count(), 3);
    QVERIFY2(_fixture.feedback.messages.first().contains(QStringLiteral("Command 400 of component 154 was not sent")),
             qPrintable(_fixture.feedback.messages.first()));
    _fixture.feedback.clear();
    // A wrong parameter count or target is refused too.
    control->sendCommand(31010, 300, params);
    control->sendCommand(31010, -1, QVector<float>(3, 0.0f));

    // A denied command tells the user.
    control->sendCommand(31011, -1, params);
    QTRY_VERIFY_WITH_TIMEOUT(!_fixture.feedback.messages.isEmpty(), 30000);
    QVERIFY2(_fixture.feedback.messages.last().contains(QStringLiteral("denied")), qPrintable(_fixture.feedback.messages.last()));
    QCOMPARE(commandsReceived(peer, MAV_CMD_COMPONENT_ARM_DISARM), 0);
    QCOMPARE(commandsReceived(peer, MAV_CMD_NAV_LAND), 0);
    QCOMPARE(commandsReceived(_autopilot.get(), MAV_CMD_NAV_LAND), 0);
    QCOMPARE(commandsReceived(peer, MAV_CMD_DO_SET_MODE), 0);
    QCOMPARE(commandsReceived(peer, 31010), 0);

    // The same command again while the first waits for its answer: refused, and said so.
    _fixture.feedback.clear();
    control->sendCommand(31012, -1, params);
    control->sendCommand(31012, -1, params);
    QTRY_VERIFY_WITH_TIMEOUT(!_fixture.feedback.messages.isEmpty(), 30000);
    QVERIFY2(_fixture.feedback.messages.first().contains(QStringLiteral("Waiting on previous response")),
             qPrintable(_fixture.feedback.messages.first()));

    // No answer at all, after the vehicle's tries: said so too.
    _fixture.feedback.clear();
    for (int i = 0; i < 10 && _fixture.feedback.messages.isEmpty(); ++i) {
        QVERIFY(advanceWith(peer, 1000));
    }
    QVERIFY(!_fixture.feedback.messages.isEmpty());
    QVERIFY2(_fixture.feedback.messages.first().contains(QStringLiteral("did not respond")),
             qPrintable(_fixture.feedback.messages.first()));
}

void TestVyrComponentManager::onlyPayloadButtonsLoadAndSend_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("payload");

    QTest::newRow("DO_MOTOR_TEST 209")          << 209   << false;
    QTest::newRow("DO_PARACHUTE 208")           << 208   << false;
    QTest::newRow("DO_CHANGE_SPEED 178")        << 178   << false;
    QTest::newRow("DO_SET_MISSION_CURRENT 224") << 224   << false;
    QTest::newRow("ACTUATOR_TEST 310")          << 310   << false;
    QTest::newRow("DO_SET_SERVO 183")           << 183   << true;
    QTest::newRow("IMAGE_START_CAPTURE 2000")   << 2000  << true;
    QTest::newRow("USER_3 31012")               << 31012 << true;
}

void TestVyrComponentManager::onlyPayloadButtonsLoadAndSend()
{
    QFETCH(int, command);
    QFETCH(bool, payload);

    // The component's definition aims a button at the autopilot (component 1).
    const QByteArray definition = "<command_buttons><widget_container title=\"Payload\">"
                                  "<command_button button_text=\"Drop\" row_index=\"0\"><events>"
                                  "<event name=\"btn_press\"><command command_enum=\"" + QByteArray::number(command)
                                  + "\" component_id=\"1\"/></event></events></command_button>"
                                  "</widget_container></command_buttons>\n";
    MockVehiclePeer* peer = addComponent(154);
    MockFtpServer server(peer, 154);
    server.addFile(QStringLiteral("/pay.xml"), definition);
    VyrComponentControl* control = discover(peer, QByteArrayLiteral("mftp://pay.xml"), crcOf(definition));
    QVERIFY(control);
    QTRY_VERIFY_WITH_TIMEOUT(control->commandController() && control->commandController()->commandsLoaded(), 30000);
    VyrCommandController* controller = control->commandController();

    if (payload) {
        QCOMPARE(controller->buttonCount(), 1);
        controller->sendCommands(0, QStringLiteral("btn_press"));
        QTRY_COMPARE_WITH_TIMEOUT(commandsReceived(_autopilot.get(), command), 1, 30000);
        QVERIFY(_fixture.feedback.messages.isEmpty());
        return;
    }
    // Dropped at load, and the user learns which button.
    QCOMPARE(controller->buttonCount(), 0);
    QCOMPARE(_fixture.feedback.messages.count(), 1);
    QVERIFY2(_fixture.feedback.messages.first().contains(QStringLiteral("Drop (command %1)").arg(command)),
             qPrintable(_fixture.feedback.messages.first()));
    // Nor does the control send it when asked directly.
    control->sendCommand(command, 1, QVector<float>(7, 0.0f));
    QCOMPARE(_fixture.feedback.messages.count(), 2);
    QVERIFY(_fixture.flushLinkWrites(30000));
    QTest::qWait(50);
    QCOMPARE(commandsReceived(_autopilot.get(), command), 0);
}

QTEST_GUILESS_MAIN(TestVyrComponentManager)
#include "tst_VyrComponentManager.moc"
