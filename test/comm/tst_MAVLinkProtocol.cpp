/*
 * Runs the protocol object inside a whole toolbox and feeds it real datagrams over a loopback UDP
 * link, then checks the signals, counters, forwarding, settings and telemetry log files that
 * result. For each test, init() builds the toolbox, a peer socket and a connected link, and
 * cleanup() takes them down. Frames go from the peer to the link's port, and the tests wait in the
 * event loop until the protocol has announced them. Time comes from a clock set by hand, and
 * settings and temporary files live in private folders, so time stamps and file contents can be
 * compared exactly.
 */
#include "TelemetryLogRuleRows.h"
#include "AutoConnectIsolation.h"
#include "LinkInterface.h"
#include "LinkManager.h"
#include "MAVLinkProtocol.h"
#include "MultiVehicleManager.h"
#include "MAVLinkTestFrames.h"
#include "ProtocolTimeSource.h"
#include "AppSettings.h"
#include "Fact.h"
#include "SettingsManager.h"
#include "TelemetryLog.h"
#include "UDPLink.h"
#include "VyrToolbox.h"

#include <QFile>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtEndian>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace MAVLinkTestFrames;

// Lets the link pointer be stored in a QVariant, which is how QSignalSpy keeps signal arguments
// and how messagesFrom() reads them back.
Q_DECLARE_METATYPE(LinkInterface*)

namespace {

/// X.25 checksum as the MAVLink wire format defines it, written out independently of the
/// MAVLink library so that the golden bytes do not come from the code under test.
uint16_t crcX25(const QByteArray& bytes, uint8_t crcExtra)
{
    // The register starts at 0xFFFF and is returned as it stands, with no final inversion.
    uint16_t crc = 0xFFFF;
    auto accumulate = [&crc](uint8_t data) {
        uint8_t tmp = data ^ static_cast<uint8_t>(crc & 0xFF);
        // The cast keeps the shifted value to eight bits. The shift itself is done in int, and the
        // upper bits would otherwise spill into the steps below.
        tmp ^= static_cast<uint8_t>(tmp << 4);
        crc = static_cast<uint16_t>((crc >> 8) ^ (tmp << 8) ^ (tmp << 3) ^ (tmp >> 4));
    };
    for (char c : bytes) {
        accumulate(static_cast<uint8_t>(c));
    }
    // The extra byte belongs to the message type and is not sent. It goes in last, after the body,
    // so a receiver with another definition of the message gets a different checksum.
    accumulate(crcExtra);
    return crc;
}

/// A MAVLink 1 HEARTBEAT assembled byte by byte.
QByteArray goldenHeartbeatV1(uint8_t seq, uint8_t sysid, uint8_t compid, uint8_t baseMode)
{
    QByteArray body;
    body.append(char(9));                 // payload length
    body.append(char(seq));
    body.append(char(sysid));
    body.append(char(compid));
    body.append(char(0));                 // message id HEARTBEAT
    body.append(QByteArray::fromHex("04000000"));   // custom_mode 4, little-endian
    body.append(char(2));                 // type: quadrotor
    body.append(char(3));                 // autopilot: ArduPilot
    body.append(char(baseMode));
    body.append(char(4));                 // system_status: active
    body.append(char(3));                 // mavlink_version
    // The checksum covers the body from the length byte on, but not the start byte, which is why
    // the body is built apart from the frame.
    const uint16_t crc = crcX25(body, 50);
    QByteArray frame;
    frame.append(char(0xFE));
    frame.append(body);
    // The low byte goes first. The whole frame is 1 start byte, 5 header bytes, 9 payload bytes
    // and 2 checksum bytes: 17 in all.
    frame.append(char(crc & 0xFF));
    frame.append(char(crc >> 8));
    return frame;
}

/// A MAVLink 2 HEARTBEAT whose payload is cut after the autopilot field (6 of 9 bytes), as a
/// sender that trims trailing zero bytes sends it.
QByteArray trimmedHeartbeatV2(uint8_t seq, uint8_t sysid, uint8_t compid, uint8_t type, uint8_t autopilot)
{
    QByteArray body;
    // The length states the six bytes sent: four of custom_mode, then type and autopilot. The
    // receiver reads the three fields cut off, base mode, system status and version, as 0.
    body.append(char(6));                 // payload length
    body.append(char(0));                 // incompatibility flags
    body.append(char(0));                 // compatibility flags
    body.append(char(seq));
    body.append(char(sysid));
    body.append(char(compid));
    body.append(QByteArray(3, '\0'));    // message id 0, 24 bits
    body.append(QByteArray(4, '\0'));    // custom_mode 0
    body.append(char(type));
    body.append(char(autopilot));
    const uint16_t crc = crcX25(body, 50);
    QByteArray frame;
    frame.append(char(0xFD));
    frame.append(body);
    frame.append(char(crc & 0xFF));
    frame.append(char(crc >> 8));
    return frame;
}

/// A MAVLink 2 HEARTBEAT of a quadrotor (or, with another component id, of that component)
/// whose mavlink_version field holds @p version.
QByteArray heartbeatOfVersion(uint8_t sysid, uint8_t seq, uint8_t version, uint8_t compid = MAV_COMP_ID_AUTOPILOT1)
{
    mavlink_status_t* status = mavlink_get_channel_status(MAVLINK_COMM_0);
    // With this flag cleared the library packs MAVLink 2. The channel status is shared by the
    // whole process, so both the flag and the sequence are set here at each call rather than
    // relied on.
    status->flags &= ~MAVLINK_STATUS_FLAG_OUT_MAVLINK1;
    status->current_tx_seq = seq;
    mavlink_message_t message;
    const bool autopilot = compid == MAV_COMP_ID_AUTOPILOT1;
    mavlink_msg_heartbeat_pack_chan(sysid, compid, MAVLINK_COMM_0, &message, autopilot ? MAV_TYPE_QUADROTOR : MAV_TYPE_GIMBAL,
                                    autopilot ? MAV_AUTOPILOT_ARDUPILOTMEGA : MAV_AUTOPILOT_INVALID, 0, 0, MAV_STATE_ACTIVE);
    // The pack function writes its own version number, so the field is overwritten afterwards. It
    // is byte 8, the last of the payload, after custom_mode (0 to 3), type, autopilot, base mode
    // and system status.
    _MAV_PAYLOAD_NON_CONST(&message)[8] = char(version);
    // Packing has already used up one sequence number and computed a checksum over the old
    // version. The sequence is set back and the message finished a second time; without that the
    // frame would carry seq + 1 and a checksum that does not match. A version of 0 is also trimmed
    // off the payload at this point.
    status->current_tx_seq = seq;
    mavlink_finalize_message_chan(&message, sysid, compid, MAVLINK_COMM_0, MAVLINK_MSG_ID_HEARTBEAT_MIN_LEN,
                                  MAVLINK_MSG_ID_HEARTBEAT_LEN, MAVLINK_MSG_ID_HEARTBEAT_CRC);
    return toBytes(message);
}

/// The messages of @p spy (on MAVLinkProtocol::messageReceived) that came in on @p link.
QList<mavlink_message_t> messagesFrom(const QSignalSpy& spy, LinkInterface* link)
{
    QList<mavlink_message_t> messages;
    for (const QList<QVariant>& args : spy) {
        // Messages of other links, such as a forwarding link, reach the same signal and must not
        // be counted for this one.
        if (args.at(0).value<LinkInterface*>() == link) {
            messages.append(args.at(1).value<mavlink_message_t>());
        }
    }
    return messages;
}

} // namespace

// Holds the fixture shared by the protocol tests. The folders and the clock last for the whole
// run; the toolbox, link and peer are renewed around each test. The protocol and link manager
// pointers are borrowed from the toolbox and are valid only while it lives.
class MAVLinkProtocolTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void identityDefaults();
    void heartbeatInfo_data();
    void heartbeatInfo();
    void versionCheck_data();
    void versionCheck();
    void lossCounting_data();
    void lossCounting();
    void badChecksumBetweenGoodFrames();
    void switchToMavlink2OnFirstFrame();
    void mavlink1FirstFrameKeepsVersion();
    void statusEvery32ndMessage();
    void setVersionSetsEveryLinkChannel();
    void resetLinkStatistics();
    void linkRemovedDuringDelivery();
    void forwarding();
    void forwardingWithoutLink();
    void noForwardingBackToForwardingLink();
    void goldenHeartbeatRecord();
    void logReadBackMatchesFrames();
    void logKeepDeleteRules_data();
    void logKeepDeleteRules();
    void emptyLogRemoved();
    void logOpenFailureReported();
    void logWriteFailureReported_data();
    void logWriteFailureReported();
    void removedLogFolderKeepsRecords_data();
    void removedLogFolderKeepsRecords();
    void sentRecordStampedAtWrite();
    void recordsInTimeOrder();
    void noLogWithPersistenceDisabled();
    void replaySuspendsRecording();
    void lostLogsOnlyOwnFiles();
    void deleteTempLogsOnlyOwnFiles();
    void runningLogIsPrivateAndLocked();
    void lostLogsSkipFilesStillHeld();
    void foreignLogFolderRefused();
    void systemIdSettings_data();
    void systemIdSettings();
    void systemIdWrittenAtOnce();

private:
    // Goes through the toolbox, so it can be called only between init() and cleanup().
    AppSettings* appSettings() { return _toolbox->settingsManager()->appSettings(); }
    void send(const QByteArray& bytes);
    SharedLinkInterfacePtr connectUdpLink(UDPConfiguration* config);
    static quint16 learnPort(LinkInterface* link, QUdpSocket* socket);
    void sendAndWait(const QByteArray& bytes, int messages = 1);

    QTemporaryDir        _settingsDir;
    QTemporaryDir        _tempDir;
    // The value of TMPDIR found at the start, put back by cleanupTestCase().
    QByteArray           _oldTmpDir;
    // Moves only when a test advances it. init() sets it back to this same start, so that tests
    // may count on the exact value.
    ManualProtocolTimeSource  _clock{1700000000123};
    VyrToolbox*          _toolbox  = nullptr;
    MAVLinkProtocol*     _protocol = nullptr;
    LinkManager*         _linkMgr  = nullptr;
    // The test's own share of the link. linkRemovedDuringDelivery() gives it up early, after which
    // sendAndWait() has no link to match messages against.
    SharedLinkInterfacePtr _link;
    // The port the link sends from, and therefore the one the peer must send to. The link binds to
    // port 0, so the system picks it and it is known only after the greeting.
    quint16              _linkPort = 0;
    QUdpSocket*          _peer     = nullptr;
};

void MAVLinkProtocolTest::initTestCase()
{
    QVERIFY(_settingsDir.isValid());
    QVERIFY(_tempDir.isValid());
    QCoreApplication::setOrganizationName(QStringLiteral("OstrevaneTest"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_MAVLinkProtocol"));
    // The format and path must be set before the first QSettings object is made, so that the tests
    // read and write an INI file in the private folder and leave the user's own settings alone.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _settingsDir.path());
    _oldTmpDir = qgetenv("TMPDIR");
    // QDir::tempPath() follows TMPDIR on Unix, so the running logs land in the private folder.
    // logOpenFailureReported() uses the same variable to make the folder unreachable.
    qputenv("TMPDIR", _tempDir.path().toLocal8Bit());
    qRegisterMetaType<LinkInterface*>("LinkInterface*");
    ProtocolTimeSource::setInstance(&_clock);
}

void MAVLinkProtocolTest::cleanupTestCase()
{
    // The clock is a member of this object and goes away with it, so it must not stay installed as
    // the time source.
    ProtocolTimeSource::setInstance(nullptr);
    qputenv("TMPDIR", _oldTmpDir);
}

void MAVLinkProtocolTest::init()
{
    // Settings changed by the test before must be gone before the toolbox is built, or its objects
    // could start from them.
    QSettings().clear();
    AutoConnectIsolation::switchOff();
    _clock.setMSecsSinceEpoch(1700000000123);
    // Removes only plain files lying directly in the temporary folder. The running logs are in a
    // folder of their own, which is removed separately below.
    for (const QString& name : QDir(_tempDir.path()).entryList(QDir::Files)) {
        QFile::remove(QDir(_tempDir.path()).filePath(name));
    }
    QDir(TelemetryLog::runningLogFolder()).removeRecursively();

    _toolbox = new VyrToolbox(nullptr);
    _toolbox->setChildToolboxes();
    _protocol = _toolbox->mavlinkProtocol();
    _linkMgr  = _toolbox->linkManager();
    // These tests look at the protocol alone: no vehicle is created from the peer's heartbeats,
    // so nothing but the peer's frames reaches the telemetry log and the vehicle count stays
    // under the test's control.
    QObject::disconnect(_protocol, &MAVLinkProtocol::vehicleHeartbeatInfo, _toolbox->multiVehicleManager(), nullptr);
    // Nor does the ground station's own heartbeat timer write into the log under test.
    _toolbox->multiVehicleManager()->heartbeatTimerForTesting()->stop();

    // The link greets the peer, which takes the link's port from the greeting.
    _peer = new QUdpSocket();
    // Port 0 lets the system choose a free port, so that runs side by side do not collide. The
    // link's configuration below can name the peer only because the peer is bound first.
    QVERIFY(_peer->bind(QHostAddress(QHostAddress::LocalHost), 0));
    auto* config = new UDPConfiguration(QStringLiteral("Protocol test"));
    config->setLocalPort(0);
    config->addHost(QStringLiteral("127.0.0.1"), _peer->localPort());
    // The raw configuration is handed over to the link manager here; the test keeps no pointer to
    // it and does not delete it.
    _link = connectUdpLink(config);
    QVERIFY(_link);
    _linkPort = learnPort(_link.get(), _peer);
    QVERIFY(_linkPort != 0);
}

/// Lets link send one byte to socket and answers the port it came from.
quint16 MAVLinkProtocolTest::learnPort(LinkInterface* link, QUdpSocket* socket)
{
    // The literal is one zero byte, and the length is passed explicitly because the data has no
    // other end mark. A zero does not start a MAVLink frame.
    link->writeFromAnyThread("\0", 1);
    if (!QTest::qWaitFor([socket]() { return socket->hasPendingDatagrams(); }, 5000)) {
        // 0 is never the port of a bound socket, so callers check for it as the sign of failure.
        return 0;
    }
    QByteArray greeting(int(socket->pendingDatagramSize()), Qt::Uninitialized);
    quint16 port = 0;
    // Reading the greeting also takes it off the queue. noForwardingBackToForwardingLink() depends
    // on this, as it compares the first datagram it finds afterwards.
    socket->readDatagram(greeting.data(), greeting.size(), nullptr, &port);
    return port;
}

void MAVLinkProtocolTest::cleanup()
{
    delete _peer;
    _peer = nullptr;
    // The test's share of the link is dropped before the toolbox, which owns the link manager, is
    // deleted.
    _link.reset();
    delete _toolbox;
    _toolbox  = nullptr;
    // Both objects belonged to the toolbox just deleted, so the pointers are only cleared.
    _protocol = nullptr;
    _linkMgr  = nullptr;
}

/// Creates the link and waits until its socket is bound; empty when that fails.
SharedLinkInterfacePtr MAVLinkProtocolTest::connectUdpLink(UDPConfiguration* config)
{
    SharedLinkConfigurationPtr shared = _linkMgr->addConfiguration(config);
    // An empty pointer is the answer to every failure here. A QVERIFY cannot be used in this
    // method because it returns without a value; callers check the result instead.
    if (!_linkMgr->createConnectedLink(shared)) {
        return SharedLinkInterfacePtr();
    }
    SharedLinkInterfacePtr link = _linkMgr->sharedLinkInterfacePointerForLink(shared->link());
    if (!link) {
        return link;
    }
    // The link reports its bind from its own thread; poll the state instead of racing the signal.
    if (!QTest::qWaitFor([&link]() { return link->isConnected(); }, 5000)) {
        return SharedLinkInterfacePtr();
    }
    return link;
}

void MAVLinkProtocolTest::send(const QByteArray& bytes)
{
    // A failed check in a helper leaves only the helper: the test is marked as failed, but the
    // caller goes on. The same holds for sendAndWait().
    QCOMPARE(_peer->writeDatagram(bytes, QHostAddress::LocalHost, _linkPort), qint64(bytes.size()));
}

void MAVLinkProtocolTest::sendAndWait(const QByteArray& bytes, int messages)
{
    // The spy is connected before anything is sent, so an early message cannot be missed. It
    // counts the messages of this call alone, whatever came before.
    QSignalSpy spy(_protocol, &MAVLinkProtocol::messageReceived);
    send(bytes);
    // The wait runs the event loop and ends as soon as the count is reached. It does not show that
    // nothing more follows; tests that need this wait a little longer themselves.
    QTRY_COMPARE_WITH_TIMEOUT(messagesFrom(spy, _link.get()).count(), messages, 30000);
}

void MAVLinkProtocolTest::identityDefaults()
{
    QCOMPARE(_protocol->systemId(), 255);
    QCOMPARE(_protocol->componentId(), 190);
    // 100 stands for MAVLink 1 and 200 for MAVLink 2, as the tests of the framing switch show.
    QCOMPARE(_protocol->currentVersion(), 100);
    QVERIFY(_protocol->versionCheckEnabled());
}

void MAVLinkProtocolTest::heartbeatInfo_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("systemId");
    QTest::addColumn<int>("componentId");
    QTest::addColumn<int>("autopilot");
    QTest::addColumn<int>("type");

    QTest::newRow("heartbeat v1") << heartbeat(3, 1, 0, false, MAV_AUTOPILOT_PX4, MAV_TYPE_FIXED_WING) << 3 << 1 << int(MAV_AUTOPILOT_PX4) << int(MAV_TYPE_FIXED_WING);
    QTest::newRow("heartbeat v2") << heartbeat(4, 1, 0, true, MAV_AUTOPILOT_ARDUPILOTMEGA, MAV_TYPE_QUADROTOR) << 4 << 1 << int(MAV_AUTOPILOT_ARDUPILOTMEGA) << int(MAV_TYPE_QUADROTOR);
    // The version field is cut off here and reads as 0. The row passes although the version check
    // is on by default, because 0 counts as not stated.
    QTest::newRow("heartbeat v2 trimmed") << trimmedHeartbeatV2(0, 5, 1, MAV_TYPE_GROUND_ROVER, MAV_AUTOPILOT_PX4) << 5 << 1 << int(MAV_AUTOPILOT_PX4) << int(MAV_TYPE_GROUND_ROVER);
    // HIGH_LATENCY carries neither autopilot nor vehicle type, so both are expected as 0, the
    // generic value. HIGH_LATENCY2 in the next row has both fields.
    QTest::newRow("high latency") << highLatency(7, 1, 0, false) << 7 << 1 << 0 << 0;
    QTest::newRow("high latency2") << highLatency2(9, 2, 0, MAV_AUTOPILOT_PX4, MAV_TYPE_VTOL_TAILSITTER_QUADROTOR) << 9 << 2 << int(MAV_AUTOPILOT_PX4) << int(MAV_TYPE_VTOL_TAILSITTER_QUADROTOR);
}

void MAVLinkProtocolTest::heartbeatInfo()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, systemId);
    QFETCH(int, componentId);
    QFETCH(int, autopilot);
    QFETCH(int, type);

    QSignalSpy heartbeatSpy(_protocol, &MAVLinkProtocol::vehicleHeartbeatInfo);
    // Once sendAndWait() returns the frame has been delivered, so the heartbeat signal can be
    // counted without another wait.
    sendAndWait(frame);
    QCOMPARE(heartbeatSpy.count(), 1);
    const QList<QVariant> args = heartbeatSpy.first();
    QCOMPARE(args[0].value<LinkInterface*>(), _link.get());
    QCOMPARE(args[1].toInt(), systemId);
    QCOMPARE(args[2].toInt(), componentId);
    QCOMPARE(args[3].toInt(), autopilot);
    QCOMPARE(args[4].toInt(), type);

    // A message of another kind gives no heartbeat information.
    sendAndWait(attitude(uint8_t(systemId), uint8_t(componentId), 1, false, 10));
    // Still the one from before: the attitude message came from the same system and component, so
    // the message kind alone makes the difference.
    QCOMPARE(heartbeatSpy.count(), 1);
}

void MAVLinkProtocolTest::versionCheck_data()
{
    QTest::addColumn<bool>("checkOn");
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("componentId");
    // Whether the heartbeat information is passed on. It is also true for the gimbal, whose
    // heartbeats are announced like the others but not compared by version.
    QTest::addColumn<bool>("accepted");

    const int autopilot = MAV_COMP_ID_AUTOPILOT1;
    QTest::newRow("check on, same version")       << true  << int(MAVLINK_VERSION) << autopilot << true;
    QTest::newRow("check on, other version")      << true  << 2 << autopilot << false;
    // A sender that leaves the field empty states no version (a trimmed payload reads as 0).
    QTest::newRow("check on, version not stated") << true  << 0 << autopilot << true;
    QTest::newRow("check off, other version")     << false << 2 << autopilot << true;
    // A gimbal of another dialect beside the autopilot makes no vehicle either way: not checked.
    QTest::newRow("check on, gimbal of another dialect") << true << 1 << int(MAV_COMP_ID_GIMBAL) << true;
}

void MAVLinkProtocolTest::versionCheck()
{
    QFETCH(bool, checkOn);
    QFETCH(int, version);
    QFETCH(int, componentId);
    QFETCH(bool, accepted);

    _protocol->enableVersionCheck(checkOn);
    QSignalSpy heartbeatSpy(_protocol, &MAVLinkProtocol::vehicleHeartbeatInfo);
    QSignalSpy statusSpy(_protocol, &MAVLinkProtocol::protocolStatusMessage);
    // The sequences 0, 1 and 2 follow each other, so that the rows differ only in version,
    // component and check setting.
    for (int i = 0; i < 3; i++) {
        // Every heartbeat still reaches the listeners.
        sendAndWait(heartbeatOfVersion(6, uint8_t(i), uint8_t(version), uint8_t(componentId)));
    }
    QCOMPARE(heartbeatSpy.count(), accepted ? 3 : 0);
    // A refused system is named once, not at each heartbeat.
    QCOMPARE(statusSpy.count(), accepted ? 0 : 1);
    if (!accepted) {
        const QString message = statusSpy.first().at(1).toString();
        QVERIFY2(message.contains(QStringLiteral("Vehicle 6 speaks MAVLink version 2"))
                     && message.contains(QStringLiteral("Only accept MAVs with same protocol version")),
                 qPrintable(message));
        // Once the operator clears the box, the next heartbeat makes the vehicle.
        _protocol->enableVersionCheck(false);
        sendAndWait(heartbeatOfVersion(6, 3, uint8_t(version)));
        // The three refused heartbeats gave no signal, so this one is the first. The status count
        // stays at 1 because accepting a system is not reported.
        QCOMPARE(heartbeatSpy.count(), 1);
        QCOMPARE(statusSpy.count(), 1);
    }
}

void MAVLinkProtocolTest::lossCounting_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<int>("lost");

    QTest::newRow("254 then 0") << 254 << 0 << 1;
    QTest::newRow("255 then 0") << 255 << 0 << 0;
    QTest::newRow("10 then 12") << 10 << 12 << 1;
    // The same modulo 256 rule as in the counter's own tests: 5 - 10 - 1 = -6 wraps to 250. These
    // rows go through the socket and the parser as well.
    QTest::newRow("10 then 5")  << 10 << 5 << 250;
}

void MAVLinkProtocolTest::lossCounting()
{
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(int, lost);

    // The counters are kept by MAVLink channel, not by link, so the number given to this link has
    // to be asked for.
    const uint8_t channel = _link->mavlinkChannel();
    sendAndWait(attitude(1, 1, uint8_t(first), false, 1));
    // The first message of a system and component pair has nothing to be compared with, whatever
    // its sequence.
    QCOMPARE(_protocol->lossCount(channel), uint64_t(0));
    sendAndWait(attitude(1, 1, uint8_t(second), false, 2));
    QCOMPARE(_protocol->receivedCount(channel), uint64_t(2));
    QCOMPARE(_protocol->lossCount(channel), uint64_t(lost));
}

void MAVLinkProtocolTest::badChecksumBetweenGoodFrames()
{
    QSignalSpy spy(_protocol, &MAVLinkProtocol::messageReceived);
    QByteArray bad = attitude(1, 1, 1, false, 222);
    // The last byte belongs to the checksum. An exclusive or with a value other than 0 is sure to
    // change it, while length, header and payload stay intact.
    bad[bad.size() - 1] = char(bad[bad.size() - 1] ^ 0x5A);
    // All three frames travel in one datagram, so the parser has to drop the bad one and find the
    // start of the next within the same data.
    send(attitude(1, 1, 0, false, 111) + bad + attitude(1, 1, 2, false, 333));
    QTRY_COMPARE_WITH_TIMEOUT(messagesFrom(spy, _link.get()).count(), 2, 30000);
    // Gives a wrongly accepted third message the time to show up before the count is checked
    // again.
    QTest::qWait(50);
    const QList<mavlink_message_t> received = messagesFrom(spy, _link.get());
    QCOMPARE(received.count(), 2);

    const mavlink_message_t first  = received[0];
    const mavlink_message_t second = received[1];
    QCOMPARE(mavlink_msg_attitude_get_time_boot_ms(&first), 111u);
    QCOMPARE(mavlink_msg_attitude_get_time_boot_ms(&second), 333u);

    // The bad frame counts only as the gap in the sequence it leaves.
    const uint8_t channel = _link->mavlinkChannel();
    QCOMPARE(_protocol->receivedCount(channel), uint64_t(2));
    // Sequences 0 and 2 were accepted, so 1 is missing: 2 - 0 - 1 = 1.
    QCOMPARE(_protocol->lossCount(channel), uint64_t(1));
}

void MAVLinkProtocolTest::switchToMavlink2OnFirstFrame()
{
    const uint8_t channel = _link->mavlinkChannel();
    // The channel starts out sending MAVLink 1. Without this check the one below could pass on a
    // channel that was set to MAVLink 2 from the beginning.
    QVERIFY(mavlink_get_channel_status(channel)->flags & MAVLINK_STATUS_FLAG_OUT_MAVLINK1);
    sendAndWait(heartbeat(1, 1, 0, true));
    QCOMPARE(_protocol->currentVersion(), 200);
    QVERIFY(!(mavlink_get_channel_status(channel)->flags & MAVLINK_STATUS_FLAG_OUT_MAVLINK1));
}

void MAVLinkProtocolTest::mavlink1FirstFrameKeepsVersion()
{
    const uint8_t channel = _link->mavlinkChannel();
    sendAndWait(heartbeat(1, 1, 0, false));
    // A MAVLink 2 frame that is not the link's first is still decoded, but no longer changes how
    // the link sends.
    sendAndWait(heartbeat(1, 1, 1, true));
    QCOMPARE(_protocol->currentVersion(), 100);
    QVERIFY(mavlink_get_channel_status(channel)->flags & MAVLINK_STATUS_FLAG_OUT_MAVLINK1);
}

void MAVLinkProtocolTest::statusEvery32ndMessage()
{
    QSignalSpy statusSpy(_protocol, &MAVLinkProtocol::mavlinkMessageStatus);
    QByteArray batch;
    for (int i = 0; i < 31; i++) {
        batch += attitude(5, 1, uint8_t(i), false, uint32_t(i));
    }
    // With 31 messages the status must still be silent; the single one sent next is the 32nd on
    // this channel.
    sendAndWait(batch, 31);
    QCOMPARE(statusSpy.count(), 0);
    sendAndWait(attitude(6, 1, 0, false, 0));
    QCOMPARE(statusSpy.count(), 1);
    const QList<QVariant> args = statusSpy.first();
    QCOMPARE(args[0].toInt(), 6);                  // system id of the 32nd message
    QCOMPARE(args[1].value<uint64_t>(), uint64_t(32));
    QCOMPARE(args[2].value<uint64_t>(), uint64_t(32));
    // System 6 starts its own sequence at 0. If it were taken to follow system 5, which ended at
    // 30, the result would be 225 lost.
    QCOMPARE(args[3].value<uint64_t>(), uint64_t(0));
}

void MAVLinkProtocolTest::setVersionSetsEveryLinkChannel()
{
    QUdpSocket otherPeer;
    QVERIFY(otherPeer.bind(QHostAddress(QHostAddress::LocalHost), 0));
    auto* config = new UDPConfiguration(QStringLiteral("Second link"));
    config->setLocalPort(0);
    SharedLinkInterfacePtr second = connectUdpLink(config);
    QVERIFY(second);
    // Two links on one channel would share one status, and the loops below would check the same
    // flag twice.
    QVERIFY(second->mavlinkChannel() != _link->mavlinkChannel());

    // MAVLink 2 is set first because the links start with MAVLink 1; only then does setting 100
    // have something to change back.
    _protocol->setVersion(200);
    QCOMPARE(_protocol->currentVersion(), 200);
    for (const auto& link : {_link, second}) {
        QVERIFY(!(mavlink_get_channel_status(link->mavlinkChannel())->flags & MAVLINK_STATUS_FLAG_OUT_MAVLINK1));
    }
    _protocol->setVersion(100);
    QCOMPARE(_protocol->currentVersion(), 100);
    for (const auto& link : {_link, second}) {
        QVERIFY(mavlink_get_channel_status(link->mavlinkChannel())->flags & MAVLINK_STATUS_FLAG_OUT_MAVLINK1);
    }
}

void MAVLinkProtocolTest::resetLinkStatistics()
{
    const uint8_t channel = _link->mavlinkChannel();
    sendAndWait(heartbeat(1, 1, 10, false));
    sendAndWait(heartbeat(1, 1, 20, false));
    // 20 - 10 - 1 = 9.
    QCOMPARE(_protocol->lossCount(channel), uint64_t(9));
    QVERIFY(_link->firstFrameDecoded());

    // Must clear three things together: the totals, the sequences remembered for the pairs on this
    // channel, and the link's mark that its first frame was decoded.
    _protocol->resetLinkStatistics(_link.get());
    QCOMPARE(_protocol->receivedCount(channel), uint64_t(0));
    QCOMPARE(_protocol->lossCount(channel), uint64_t(0));
    QCOMPARE(_protocol->lossPercent(channel), 0.0f);
    QVERIFY(!_link->firstFrameDecoded());

    // The pair starts afresh, and the link's next frame decides the framing again.
    sendAndWait(heartbeat(1, 1, 100, true));
    // Compared with the old sequence 20, this frame would have counted 79 lost. The version
    // becomes 200 only because the first-frame mark was cleared as well.
    QCOMPARE(_protocol->lossCount(channel), uint64_t(0));
    QCOMPARE(_protocol->currentVersion(), 200);
}

void MAVLinkProtocolTest::linkRemovedDuringDelivery()
{
    LinkInterface* link = _link.get();
    // The test lets go of its share so that it does not keep the link alive while the handler
    // disconnects it. From here on the raw pointer serves to disconnect once and then as a key for
    // the lookup at the end.
    _link.reset();
    int delivered = 0;
    connect(_protocol, &MAVLinkProtocol::messageReceived, this, [&delivered, link](LinkInterface*, mavlink_message_t) {
        if (++delivered == 1) {
            link->disconnect();
        }
    });
    QSignalSpy spy(_protocol, &MAVLinkProtocol::messageReceived);
    // All three frames are in one datagram, so the link goes away while two decoded or waiting
    // frames remain. sendAndWait() cannot be used, as _link is empty now.
    send(attitude(1, 1, 0, false, 1) + attitude(1, 1, 1, false, 2) + attitude(1, 1, 2, false, 3));
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 30000);
    // Leaves time for the second and third message to arrive if delivery did not stop.
    QTest::qWait(50);
    QCOMPARE(delivered, 1);
    // The link must also be gone from the link manager, not merely silent.
    QVERIFY(!_linkMgr->sharedLinkInterfacePointerForLink(link, true));
}

void MAVLinkProtocolTest::forwarding()
{
    QUdpSocket listener;
    QVERIFY(listener.bind(QHostAddress(QHostAddress::LocalHost), 0));

    appSettings()->forwardMavlink()->setRawValue(true);
    auto* config = new UDPConfiguration(QStringLiteral("MAVLink Forwarding Link"));
    config->setLocalPort(0);
    config->addHost(QStringLiteral("127.0.0.1"), listener.localPort());
    // The returned pointer is not kept: the link manager holds the link, which the next check
    // confirms.
    QVERIFY(connectUdpLink(config));
    QVERIFY(_linkMgr->mavlinkForwardingLink());

    const QByteArray frame = heartbeat(1, 1, 0, false);
    sendAndWait(frame);
    QTRY_VERIFY_WITH_TIMEOUT(listener.hasPendingDatagrams(), 30000);
    QByteArray datagram(int(listener.pendingDatagramSize()), Qt::Uninitialized);
    listener.readDatagram(datagram.data(), datagram.size());
    // No greeting was asked for on this link, so the first datagram is the forwarded frame itself.
    // It must match byte for byte, header and checksum included.
    QCOMPARE(datagram, frame);
}

void MAVLinkProtocolTest::noForwardingBackToForwardingLink()
{
    QUdpSocket target;
    QVERIFY(target.bind(QHostAddress(QHostAddress::LocalHost), 0));

    appSettings()->forwardMavlink()->setRawValue(true);
    auto* config = new UDPConfiguration(QStringLiteral("MAVLink Forwarding Link"));
    config->setLocalPort(0);
    config->addHost(QStringLiteral("127.0.0.1"), target.localPort());
    SharedLinkInterfacePtr forwardingLink = connectUdpLink(config);
    QVERIFY(forwardingLink);
    // Besides finding the port, this takes the greeting off the target's queue, so that the first
    // datagram left there is a forwarded one.
    const quint16 forwardingPort = learnPort(forwardingLink.get(), &target);
    QVERIFY(forwardingPort != 0);

    // The forwarding target talks to us: its messages are parsed but not sent back to it.
    QSignalSpy spy(_protocol, &MAVLinkProtocol::messageReceived);
    const QByteArray frame = heartbeat(200, 1, 0, false);
    // Sent straight to the forwarding link's port. sendAndWait() would send to the vehicle link
    // and count only its messages.
    QCOMPARE(target.writeDatagram(frame, QHostAddress::LocalHost, forwardingPort), qint64(frame.size()));
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 30000);
    QCOMPARE(spy.first().first().value<LinkInterface*>(), forwardingLink.get());

    // Traffic of the vehicle link is still forwarded; it arrives after anything sent earlier.
    const QByteArray vehicleFrame = heartbeat(1, 1, 0, false);
    sendAndWait(vehicleFrame);
    QTRY_VERIFY_WITH_TIMEOUT(target.hasPendingDatagrams(), 30000);
    QByteArray datagram(int(target.pendingDatagramSize()), Qt::Uninitialized);
    target.readDatagram(datagram.data(), datagram.size());
    // An echo of the target's own frame would have been queued earlier and be read here instead.
    // System id 200 in one frame and 1 in the other makes the two differ.
    QCOMPARE(datagram, vehicleFrame);
}

void MAVLinkProtocolTest::forwardingWithoutLink()
{
    appSettings()->forwardMavlink()->setRawValue(true);
    QSignalSpy errorSpy(_protocol, &MAVLinkProtocol::protocolStatusMessage);
    sendAndWait(heartbeat(1, 1, 0, false));
    // Forwarding switched on with no link to forward to is a normal state: the message is still
    // delivered and nothing is reported.
    QCOMPARE(errorSpy.count(), 0);
}

void MAVLinkProtocolTest::goldenHeartbeatRecord()
{
    // The first heartbeat opens the log and is not in it; the second is the first record.
    sendAndWait(goldenHeartbeatV1(0, 1, 1, 0x51));
    const QString logPath = _protocol->runningLogFileName();
    QVERIFY(!logPath.isEmpty());
    // The name follows the pattern by which a later start recognises logs left behind, so a file
    // named otherwise would not be found again.
    QVERIFY(TelemetryLog::isRunningLogFileName(QFileInfo(logPath).fileName()));
    QCOMPARE(QFileInfo(logPath).absolutePath(), QFileInfo(TelemetryLog::runningLogFolder()).absoluteFilePath());
    QCOMPARE(QFileInfo(QFileInfo(logPath).absolutePath()).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());

    const QByteArray frame = goldenHeartbeatV1(1, 1, 1, 0x51);
    QCOMPARE(frame.size(), 17);
    sendAndWait(frame);

    QFile file(logPath);
    // The log is still open in the protocol. The record can be read because it has reached the
    // file by the time the message is announced.
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    // 1700000000123 ms -> 1700000000123000 us = 0x00060A2418202078
    QCOMPARE(content, QByteArray::fromHex("00060A2418202078") + frame);
    QCOMPARE(content.size(), 8 + 17);
}

void MAVLinkProtocolTest::logReadBackMatchesFrames()
{
    // Not among the expected frames, as the heartbeat that opens the log is not recorded. It takes
    // sequence 0, so the frames below start at 1.
    sendAndWait(heartbeat(1, 1, 0, false));   // opens the log
    QVERIFY(!_protocol->runningLogFileName().isEmpty());

    QList<QByteArray> frames;
    QList<quint64>    stamps;
    for (int i = 0; i < 20; i++) {
        QByteArray frame;
        switch (i % 4) {
        case 0: frame = attitude(1, 1, uint8_t(1 + i), i % 8 == 0, uint32_t(i * 100)); break;
        case 1: frame = heartbeat(1, 1, uint8_t(1 + i), true, MAV_AUTOPILOT_ARDUPILOTMEGA, MAV_TYPE_QUADROTOR, MAV_MODE_FLAG_SAFETY_ARMED); break;
        case 2: frame = statusText(1, 1, uint8_t(1 + i), true, MAV_SEVERITY_INFO, "EKF3 IMU0 is using GPS"); break;
        case 3: frame = attitude(1, 1, uint8_t(1 + i), false, uint32_t(i * 100)); break;
        }
        // The clock moves before the frame is sent, so frame i is stamped 7 * (i + 1) ms after the
        // start: the first at 1700000000130 ms, the last at 1700000000263 ms.
        _clock.advance(7);
        frames.append(frame);
        stamps.append(quint64(_clock.currentMSecsSinceEpoch()) * 1000);
        sendAndWait(frame);
    }
    // Sent data is recorded as written.
    _clock.advance(3);
    const QByteArray sent = heartbeat(255, 190, 0, true, MAV_AUTOPILOT_INVALID, MAV_TYPE_GCS);
    // Given directly, without a link writing it, and with no time of its own, so the current clock
    // value is expected.
    _protocol->logSentBytes(_link.get(), sent);
    frames.append(sent);
    stamps.append(quint64(_clock.currentMSecsSinceEpoch()) * 1000);

    // Must be read before the log is closed, as the name is empty afterwards.
    const QString logPath = _protocol->runningLogFileName();
    QSignalSpy saveSpy(_protocol, &MAVLinkProtocol::saveTelemetryLog);
    _link->disconnect();
    // No vehicles are created in these tests, so the slot that closes the log is called by name in
    // place of a real change. It runs at once in the same thread, so the signals can be counted
    // right after.
    QMetaObject::invokeMethod(_protocol, "_vehicleCountChanged");
    QCOMPARE(saveSpy.count(), 1);               // armed: offered for saving
    QCOMPARE(saveSpy.first().first().toString(), logPath);

    bool ok = false;
    const QList<LogRecord> records = readTelemetryLog(logPath, &ok);
    QVERIFY(ok);
    QCOMPARE(records.count(), frames.count());
    for (int i = 0; i < records.count(); i++) {
        // Order matters as well as content: the records must come back in the order in which the
        // frames went in.
        QCOMPARE(records[i].frame, frames[i]);
        QCOMPARE(records[i].timestamp, stamps[i]);
        QCOMPARE(records[i].timestamp % 1000, quint64(0));
    }
}

void MAVLinkProtocolTest::logKeepDeleteRules_data()
{
    addTelemetryLogRuleRows();
}

void MAVLinkProtocolTest::logKeepDeleteRules()
{
    QFETCH(bool, armed);
    QFETCH(bool, saveNotArmed);
    QFETCH(bool, save);
    QFETCH(bool, offered);

    appSettings()->telemetrySaveNotArmed()->setRawValue(saveNotArmed);
    appSettings()->telemetrySave()->setRawValue(save);

    sendAndWait(heartbeat(1, 1, 0, false));
    // The armed flag is on the second heartbeat, the first one that is recorded.
    sendAndWait(heartbeat(1, 1, 1, false, MAV_AUTOPILOT_ARDUPILOTMEGA, MAV_TYPE_QUADROTOR,
                          armed ? MAV_MODE_FLAG_SAFETY_ARMED : 0));
    const QString logPath = _protocol->runningLogFileName();
    // Makes sure the rules for a log with content are tested; an empty one is removed whatever the
    // settings, as emptyLogRemoved() shows.
    QVERIFY(QFileInfo(logPath).size() > 0);

    QSignalSpy saveSpy(_protocol, &MAVLinkProtocol::saveTelemetryLog);
    QMetaObject::invokeMethod(_protocol, "_vehicleCountChanged");
    QVERIFY(_protocol->runningLogFileName().isEmpty());
    QCOMPARE(saveSpy.count(), offered ? 1 : 0);
    // The file stays exactly when it is offered. Whoever receives the signal needs it to be there
    // still, and a log that is not offered is deleted at once.
    QCOMPARE(QFile::exists(logPath), offered);
}

void MAVLinkProtocolTest::emptyLogRemoved()
{
    sendAndWait(heartbeat(1, 1, 0, false));
    const QString logPath = _protocol->runningLogFileName();
    QVERIFY(QFile::exists(logPath));
    QSignalSpy saveSpy(_protocol, &MAVLinkProtocol::saveTelemetryLog);
    // With this setting a log with content would be offered even though nothing was armed, so the
    // removal can come only from the log being empty.
    appSettings()->telemetrySaveNotArmed()->setRawValue(true);
    QMetaObject::invokeMethod(_protocol, "_vehicleCountChanged");
    QCOMPARE(saveSpy.count(), 0);
    QVERIFY(!QFile::exists(logPath));
}

void MAVLinkProtocolTest::logOpenFailureReported()
{
    const QString missing = QDir(_tempDir.path()).filePath(QStringLiteral("missing"));
    // The folder is not created, so no log folder can be made inside it.
    qputenv("TMPDIR", missing.toLocal8Bit());
    QSignalSpy errorSpy(_protocol, &MAVLinkProtocol::protocolStatusMessage);
    QSignalSpy checkSpy(_protocol, &MAVLinkProtocol::checkTelemetrySavePath);
    sendAndWait(heartbeat(1, 1, 0, false));
    // Tried again at the next heartbeat, and not told again.
    sendAndWait(heartbeat(1, 1, 1, false));
    qputenv("TMPDIR", _tempDir.path().toLocal8Bit());

    QCOMPARE(errorSpy.count(), 1);
    QCOMPARE(errorSpy.first().at(0).toString(), QStringLiteral("MAVLink Protocol"));
    const QString message = errorSpy.first().at(1).toString();
    QVERIFY2(message.startsWith(QStringLiteral("Opening Flight Data file for writing failed. Unable to write to ")), qPrintable(message));
    // This signal goes with a log that was opened, so it must wait until the third heartbeat.
    QCOMPARE(checkSpy.count(), 0);
    QVERIFY(_protocol->runningLogFileName().isEmpty());
    // Nothing went to the working folder instead.
    QVERIFY(QDir::current().entryList({QStringLiteral("FlightData*.mavlink")}, QDir::Files).isEmpty());

    // The next heartbeat tries again and now succeeds.
    sendAndWait(heartbeat(1, 1, 2, false));
    QCOMPARE(errorSpy.count(), 1);
    QCOMPARE(checkSpy.count(), 1);
    QVERIFY(!_protocol->runningLogFileName().isEmpty());
}

void MAVLinkProtocolTest::logWriteFailureReported_data()
{
    // What still fits into the file when the disk fills: nothing, or all of the next record but
    // its last two bytes.
    QTest::addColumn<int>("spareBytes");
    QTest::newRow("nothing more fits") << 0;
    // The record is then cut inside its frame, so that part of it reaches the file and has to be
    // taken away again.
    QTest::newRow("next record cut short") << -2;
}

void MAVLinkProtocolTest::logWriteFailureReported()
{
    QFETCH(int, spareBytes);
    // Nothing is armed here. Without this setting the log would be deleted at the end instead of
    // offered.
    appSettings()->telemetrySaveNotArmed()->setRawValue(true);
    sendAndWait(heartbeat(1, 1, 0, false));   // opens the log
    const QString logPath = _protocol->runningLogFileName();
    QVERIFY(!logPath.isEmpty());
    const QByteArray kept = attitude(1, 1, 1, false, 100);
    sendAndWait(kept);
    const qint64 written = QFileInfo(logPath).size();
    QVERIFY(written > 0);

    // The file cannot grow any more, as on a full disk: the next record fails to reach it,
    // and so would every record of a new file. Heartbeats go on coming meanwhile.
    QSignalSpy errorSpy(_protocol, &MAVLinkProtocol::protocolStatusMessage);
    QSignalSpy saveSpy(_protocol, &MAVLinkProtocol::saveTelemetryLog);
    QSignalSpy checkSpy(_protocol, &MAVLinkProtocol::checkTelemetrySavePath);
    // The limit applies to the whole process, so the old value is kept to be put back after the
    // writes.
    rlimit saved{};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write fail with an error, as a full disk would.
    const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit full = saved;
    const QByteArray cut = attitude(1, 1, 2, false, 200);
    // The limit is a file size, so it is counted from what is already written. For a frame of n
    // bytes the record has n + 8; with -2 the file can take n + 6 more.
    full.rlim_cur = static_cast<rlim_t>(written + (spareBytes < 0 ? 8 + cut.size() + spareBytes : spareBytes));
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &full) == 0);
    sendAndWait(cut);
    // Ten rounds of what could open a new file or write to it: a heartbeat, another message and
    // sent data. Any of them could bring a second message or a new log.
    for (uint8_t seq = 3; seq < 13; seq++) {
        sendAndWait(heartbeat(1, 1, seq, false));
        sendAndWait(attitude(1, 1, seq, false, seq));
        _protocol->logSentBytes(_link.get(), QByteArray("sent"));
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedSignal);

    // Told once; logging stays off, with no new file, for the rest of the connection.
    QCOMPARE(errorSpy.count(), 1);
    QCOMPARE(errorSpy.first().at(0).toString(), QStringLiteral("MAVLink Protocol"));
    QCOMPARE(errorSpy.first().at(1).toString(),
             QStringLiteral("MAVLink Logging failed. Could not write to file %1, logging disabled.").arg(logPath));
    QVERIFY(_protocol->runningLogFileName().isEmpty());
    QCOMPARE(checkSpy.count(), 0);
    // The limit is lifted by now, so a new log could be opened. That none is shows that logging
    // was switched off, not merely failing.
    sendAndWait(heartbeat(1, 1, 20, false));
    QVERIFY(_protocol->runningLogFileName().isEmpty());
    QCOMPARE(errorSpy.count(), 1);

    // What was written before the failure is offered for saving, whole.
    QCOMPARE(saveSpy.count(), 1);
    QCOMPARE(saveSpy.first().first().toString(), logPath);
    // In the row with the record cut short this shows that the partial bytes were taken off again.
    // Left in place, they would end the file in the middle of a record.
    QCOMPARE(QFileInfo(logPath).size(), written);
    bool ok = false;
    const QList<LogRecord> records = readTelemetryLog(logPath, &ok);
    QVERIFY(ok);
    QCOMPARE(records.count(), 1);
    QCOMPARE(records.first().frame, kept);
    // No further file was left behind by the heartbeats that came after the failure.
    QCOMPARE(TelemetryLog::runningLogFiles(TelemetryLog::runningLogFolder()), QStringList{ logPath });

    // The next connection logs again.
    QMetaObject::invokeMethod(_protocol, "_vehicleCountChanged");
    // The change of the vehicle count ended the old connection, so this heartbeat may open a log
    // again, under a new name.
    sendAndWait(heartbeat(1, 1, 21, false));
    QVERIFY(!_protocol->runningLogFileName().isEmpty());
    QVERIFY(_protocol->runningLogFileName() != logPath);
    QCOMPARE(errorSpy.count(), 1);
}

void MAVLinkProtocolTest::removedLogFolderKeepsRecords_data()
{
    QTest::addColumn<bool>("replacedByLink");
    QTest::newRow("folder removed") << false;
    // Its name then taken by a link to somewhere else: nothing is written through it, and the
    // records go on in a new folder of this user's own.
    QTest::newRow("folder replaced by a link") << true;
}

void MAVLinkProtocolTest::removedLogFolderKeepsRecords()
{
    QFETCH(bool, replacedByLink);
    // Nothing is armed, and the log has to be offered at the end so that its path can be checked.
    appSettings()->telemetrySaveNotArmed()->setRawValue(true);
    sendAndWait(heartbeat(1, 1, 0, false));   // opens the log
    const QString logPath = _protocol->runningLogFileName();
    QVERIFY(!logPath.isEmpty());
    QList<QByteArray> frames;
    frames.append(attitude(1, 1, 1, false, 100));
    sendAndWait(frames.last());

    // A cleaner empties the temporary folder in flight.
    QSignalSpy errorSpy(_protocol, &MAVLinkProtocol::protocolStatusMessage);
    const QString folderPath = TelemetryLog::runningLogFolder();
    // On Unix a removed file lives on for the descriptor that has it open, and writes to it go on
    // succeeding. The loss therefore shows only when the path is looked at.
    QVERIFY(QDir(folderPath).removeRecursively());
    QVERIFY(!QFile::exists(logPath));
    const QDir temp(QDir::tempPath());
    const QString elsewhere = temp.filePath(QStringLiteral("elsewhere"));
    // Runs also when a check fails. Removing the path takes away only the link, and the folder it
    // pointed to is removed after it.
    auto restore = qScopeGuard([&]() {
        if (replacedByLink) {
            QFile::remove(folderPath);
            QDir(elsewhere).removeRecursively();
        }
    });
    if (replacedByLink) {
        QVERIFY(temp.mkdir(QStringLiteral("elsewhere")));
        QVERIFY(QFile::link(elsewhere, folderPath));
    }
    // Without this step the next record would go to the removed file unnoticed, as the clock does
    // not move by itself.
    _clock.advance(1000);       // the file is looked at once a second
    frames.append(attitude(1, 1, 2, false, 200));
    sendAndWait(frames.last());

    // Noticed at the next look: the records go on in a new file, which holds the earlier ones too.
    QCOMPARE(errorSpy.count(), 1);
    const QString movedPath = _protocol->runningLogFileName();
    QVERIFY(!movedPath.isEmpty());
    QVERIFY(movedPath != logPath);
    QVERIFY(QFile::exists(movedPath));
    QCOMPARE(errorSpy.first().at(1).toString(),
             QStringLiteral("The telemetry log file %1 was removed while it was being written. "
                            "Its records have been copied to %2, where logging goes on.").arg(logPath, movedPath));
    if (replacedByLink) {
        QVERIFY(QFileInfo(movedPath).absolutePath() != QFileInfo(folderPath).absoluteFilePath());
        struct stat info {};
        // lstat() looks at the name itself. stat() would follow a link and report the folder
        // behind it, so a link could not be told from a real folder.
        QCOMPARE(::lstat(QFile::encodeName(QFileInfo(movedPath).absolutePath()).constData(), &info), 0);
        QVERIFY(S_ISDIR(info.st_mode));
        QCOMPARE(info.st_mode & 0777, mode_t(0700));
    }
    // Written after the move, it shows that the new file is not just a copy but the one where
    // recording continues.
    frames.append(attitude(1, 1, 3, false, 300));
    sendAndWait(frames.last());

    QSignalSpy saveSpy(_protocol, &MAVLinkProtocol::saveTelemetryLog);
    QMetaObject::invokeMethod(_protocol, "_vehicleCountChanged");
    QCOMPARE(saveSpy.count(), 1);
    QCOMPARE(saveSpy.first().first().toString(), movedPath);
    bool ok = false;
    const QList<LogRecord> records = readTelemetryLog(movedPath, &ok);
    QVERIFY(ok);
    // Three records are expected: one from before the removal, the one at which it was noticed and
    // one from after it.
    QCOMPARE(records.count(), frames.count());
    for (int i = 0; i < records.count(); i++) {
        QCOMPARE(records[i].frame, frames[i]);
    }
    if (replacedByLink) {
        // Hidden files are listed too, so that one with a leading dot would also be found.
        QVERIFY(QDir(elsewhere).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

void MAVLinkProtocolTest::sentRecordStampedAtWrite()
{
    sendAndWait(heartbeat(1, 1, 0, false));   // opens the log
    const QString logPath = _protocol->runningLogFileName();
    QVERIFY(!logPath.isEmpty());
    // An older datagram in the queue, such as one sent when the link connected, could end the wait
    // below before the new write has gone out.
    while (_peer->hasPendingDatagrams()) {
        _peer->receiveDatagram();
    }

    // The link writes on its own thread while this one is busy: the record of the write is
    // stamped with the time it went out, not the time this thread got to it.
    const qint64 sentAt = _clock.currentMSecsSinceEpoch();
    const QByteArray sent = heartbeat(255, 190, 0, true, MAV_AUTOPILOT_INVALID, MAV_TYPE_GCS);
    _link->writeFromAnyThread(sent.constData(), sent.size());
    // The event loop of this thread does not run here, so the link's notice of the write stays
    // waiting until QTRY_VERIFY below. By then the clock has moved on by 110 ms.
    QVERIFY(_peer->waitForReadyRead(10000));     // serves the peer's socket alone
    _clock.advance(110);
    QTRY_VERIFY(QFileInfo(logPath).size() >= qint64(8 + sent.size()));

    bool ok = false;
    const QList<LogRecord> records = readTelemetryLog(logPath, &ok);
    QVERIFY(ok);
    QCOMPARE(records.count(), 1);
    QCOMPARE(records.first().frame, sent);
    // A record stamped when this thread handles it would be 110000 microseconds later.
    QCOMPARE(records.first().timestamp, quint64(sentAt) * 1000);
}

void MAVLinkProtocolTest::recordsInTimeOrder()
{
    sendAndWait(heartbeat(1, 1, 0, false));   // opens the log
    const QString logPath = _protocol->runningLogFileName();
    QVERIFY(!logPath.isEmpty());

    // A write stamped when the link made it reaches the log after a received record of a
    // later time: it is not written as if it went out before.
    const qint64 sentAt = _clock.currentMSecsSinceEpoch();
    // With T as the time of the write, the received record gets T + 4 ms and the last one T + 8
    // ms, while the sent one is handed in between them with T.
    _clock.advance(4);
    const QByteArray received = attitude(1, 1, 1, false, 100);
    sendAndWait(received);
    const QByteArray sent = heartbeat(255, 190, 0, true, MAV_AUTOPILOT_INVALID, MAV_TYPE_GCS);
    // The third argument is the time at which the link made the write; without it the current
    // clock value is used, as in logReadBackMatchesFrames().
    _protocol->logSentBytes(_link.get(), sent, sentAt);
    _clock.advance(4);
    const QByteArray later = attitude(1, 1, 2, false, 200);
    sendAndWait(later);

    bool ok = false;
    const QList<LogRecord> records = readTelemetryLog(logPath, &ok);
    QVERIFY(ok);
    QCOMPARE(records.count(), 3);
    QCOMPARE(records[0].frame, received);
    // The records stay in the order in which they reached the log; the sent one is not moved ahead
    // of the received one.
    QCOMPARE(records[1].frame, sent);
    QCOMPARE(records[2].frame, later);
    QCOMPARE(records[0].timestamp, quint64(sentAt + 4) * 1000);
    for (int i = 1; i < records.count(); i++) {
        // For the sent record this means T + 4 ms or more, although it was handed in with T.
        // Readers of the log can rely on time never running backwards.
        QVERIFY2(records[i].timestamp >= records[i - 1].timestamp, qPrintable(QString::number(i)));
    }
    QCOMPARE(records[2].timestamp, quint64(sentAt + 8) * 1000);
}

void MAVLinkProtocolTest::noLogWithPersistenceDisabled()
{
    appSettings()->disableAllPersistence()->setRawValue(true);
    // Two heartbeats, as the first would open a log and the second would be its first record.
    sendAndWait(heartbeat(1, 1, 0, false));
    sendAndWait(heartbeat(1, 1, 1, false));
    QVERIFY(_protocol->runningLogFileName().isEmpty());
    QVERIFY(TelemetryLog::runningLogFiles(TelemetryLog::runningLogFolder()).isEmpty());
}

void MAVLinkProtocolTest::replaySuspendsRecording()
{
    // No log is opened while a replay plays.
    _protocol->setReplaySuspension(true);
    sendAndWait(heartbeat(1, 1, 0, false));
    QVERIFY(_protocol->runningLogFileName().isEmpty());

    _protocol->setReplaySuspension(false);
    sendAndWait(heartbeat(1, 1, 1, false));
    const QString logPath = _protocol->runningLogFileName();
    QVERIFY(!logPath.isEmpty());

    // An open log records nothing while a replay plays, and goes on afterwards.
    _protocol->setReplaySuspension(true);
    sendAndWait(attitude(1, 1, 2, false, 2));
    _protocol->logSentBytes(_link.get(), QByteArray("sent"));
    // The log was opened by a heartbeat that is not recorded, so it was empty before the replay
    // and must be so still.
    QCOMPARE(QFileInfo(logPath).size(), qint64(0));
    _protocol->setReplaySuspension(false);
    const QByteArray frame = attitude(1, 1, 3, false, 3);
    sendAndWait(frame);
    // Exactly one record: what came during the replay was dropped, not kept back and written
    // later.
    QCOMPARE(QFileInfo(logPath).size(), qint64(8 + frame.size()));
}

void MAVLinkProtocolTest::lostLogsOnlyOwnFiles()
{
    // The tests write straight into this folder, although init() removed it: asking for its path
    // is enough to have it in place.
    const QDir temp(TelemetryLog::runningLogFolder());
    auto write = [&temp](const QString& name, const QByteArray& data) {
        QFile f(temp.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    };
    // A log's name is FlightData, six digits and .mavlink. The first two files fit, one with
    // content and one empty; each of the other four misses the pattern in one way.
    write(QStringLiteral("FlightData123456.mavlink"), "data");
    write(QStringLiteral("FlightData654321.mavlink"), QByteArray());
    write(QStringLiteral("other.mavlink"), "someone else's");
    write(QStringLiteral("FlightData12345.mavlink"), "five digits");
    write(QStringLiteral("FlightDataabcdef.mavlink"), "letters");
    write(QStringLiteral("xFlightData123456.mavlink"), "prefix");

    QSignalSpy saveSpy(_protocol, &MAVLinkProtocol::saveTelemetryLog);
    _protocol->checkForLostLogFiles();
    QCOMPARE(saveSpy.count(), 1);
    QCOMPARE(saveSpy.first().first().toString(), temp.filePath(QStringLiteral("FlightData123456.mavlink")));
    // An empty log holds nothing to save, so it is deleted without being offered.
    QVERIFY(!temp.exists(QStringLiteral("FlightData654321.mavlink")));
    for (const char* name : {"other.mavlink", "FlightData12345.mavlink", "FlightDataabcdef.mavlink", "xFlightData123456.mavlink"}) {
        QVERIFY2(temp.exists(QString::fromLatin1(name)), name);
    }
}

void MAVLinkProtocolTest::deleteTempLogsOnlyOwnFiles()
{
    const QDir temp(TelemetryLog::runningLogFolder());
    // The third name has seven digits, one more than the pattern allows, and must be left in
    // place.
    for (const char* name : {"FlightData000001.mavlink", "other.mavlink", "FlightData0000001.mavlink"}) {
        QFile f(temp.filePath(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    _protocol->deleteTempLogFiles();
    // Deleted although it has content: this call clears the logs away and does not offer them
    // first.
    QVERIFY(!temp.exists(QStringLiteral("FlightData000001.mavlink")));
    QVERIFY(temp.exists(QStringLiteral("other.mavlink")));
    QVERIFY(temp.exists(QStringLiteral("FlightData0000001.mavlink")));
}

void MAVLinkProtocolTest::runningLogIsPrivateAndLocked()
{
    sendAndWait(heartbeat(1, 1, 0, false));
    const QString logPath = _protocol->runningLogFileName();
    QVERIFY(!logPath.isEmpty());

    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(QFileInfo(logPath).absolutePath()).constData(), &info), 0);
    // The mask leaves out the file type, which st_mode holds as well. Only the owner may list or
    // enter the folder, and only the owner may read or write the log.
    QCOMPARE(info.st_mode & 0777, mode_t(0700));
    QCOMPARE(::stat(QFile::encodeName(logPath).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, mode_t(0600));

    // Held while it is written: a lost-log check elsewhere leaves it alone.
    QVERIFY(TelemetryLog::isRunningLogHeld(logPath));
    QMetaObject::invokeMethod(_protocol, "_vehicleCountChanged");
    QVERIFY(_protocol->runningLogFileName().isEmpty());
}

void MAVLinkProtocolTest::lostLogsSkipFilesStillHeld()
{
    const QDir folder(TelemetryLog::runningLogFolder());
    const QString held = folder.filePath(QStringLiteral("FlightData222222.mavlink"));
    const QString heldEmpty = folder.filePath(QStringLiteral("FlightData333333.mavlink"));
    const QString lost = folder.filePath(QStringLiteral("FlightData444444.mavlink"));
    // The held empty file matters most here: by its size alone it would be deleted while its
    // writer has yet to put the first record in it.
    for (const QString& path : { held, heldEmpty, lost }) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(path == heldEmpty ? QByteArray() : QByteArray("data"));
    }
    // Another instance still writing two of them: its descriptors hold their locks.
    const int heldFd = ::open(QFile::encodeName(held).constData(), O_RDWR);
    const int heldEmptyFd = ::open(QFile::encodeName(heldEmpty).constData(), O_RDWR);
    // Closes the descriptors if a check fails on the way. It is dismissed further down, where they
    // are closed by hand, as closing them twice could hit a descriptor opened since.
    auto closeFds = qScopeGuard([=]() { ::close(heldFd); ::close(heldEmptyFd); });
    QVERIFY(TelemetryLog::lockRunningLog(heldFd));
    QVERIFY(TelemetryLog::lockRunningLog(heldEmptyFd));

    QSignalSpy saveSpy(_protocol, &MAVLinkProtocol::saveTelemetryLog);
    _protocol->checkForLostLogFiles();
    QCOMPARE(saveSpy.count(), 1);
    QCOMPARE(saveSpy.first().first().toString(), lost);
    QVERIFY(QFile::exists(held));
    QVERIFY(QFile::exists(heldEmpty));

    // Deleting has to respect the locks just as the search for lost logs does.
    _protocol->deleteTempLogFiles();
    QVERIFY(!QFile::exists(lost));
    QVERIFY(QFile::exists(held));

    // Once the writer is gone, its file counts as lost.
    closeFds.dismiss();
    ::close(heldFd);
    ::close(heldEmptyFd);
    // The spy still holds the signal for the third file, which would spoil the count below.
    saveSpy.clear();
    _protocol->checkForLostLogFiles();
    QCOMPARE(saveSpy.count(), 1);
    QCOMPARE(saveSpy.first().first().toString(), held);
    // With its lock gone the empty file is treated like any other empty log and removed.
    QVERIFY(!QFile::exists(heldEmpty));
}

void MAVLinkProtocolTest::foreignLogFolderRefused()
{
    // The folder's name, taken in the shared temporary folder by a link to somewhere else.
    const QDir temp(QDir::tempPath());
    const QString folderPath = TelemetryLog::runningLogFolder();
    QVERIFY(!folderPath.isEmpty());
    // The folder has to go first, because its name is needed for the link.
    QVERIFY(QDir(folderPath).removeRecursively());
    QVERIFY(temp.mkdir(QStringLiteral("elsewhere")));
    QVERIFY(QFile::link(temp.filePath(QStringLiteral("elsewhere")), folderPath));
    auto restore = qScopeGuard([&]() { QFile::remove(folderPath); });

    QSignalSpy errorSpy(_protocol, &MAVLinkProtocol::protocolStatusMessage);
    sendAndWait(heartbeat(1, 1, 0, false));
    QCOMPARE(errorSpy.count(), 1);
    QVERIFY(errorSpy.first().at(1).toString().startsWith(QStringLiteral("Opening Flight Data file for writing failed.")));
    QVERIFY(_protocol->runningLogFileName().isEmpty());
    // Refusing the folder must also mean that nothing was written through the link before it was
    // noticed.
    QVERIFY(QDir(temp.filePath(QStringLiteral("elsewhere"))).entryList(QDir::Files).isEmpty());

    // A folder of this user's own that others may read is closed up again.
    QFile::remove(folderPath);
    QVERIFY(temp.mkdir(QFileInfo(folderPath).fileName()));
    // Read, write and execute for everybody, the widest permissions the folder can have.
    QVERIFY(QFile::setPermissions(folderPath, QFileDevice::Permissions(0x7777)));
    // Asking for the folder is what repairs it. The path stays the same, and the check below finds
    // the permissions back at 0700.
    QCOMPARE(TelemetryLog::runningLogFolder(), folderPath);
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(folderPath).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, mode_t(0700));
}

void MAVLinkProtocolTest::systemIdSettings_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("expected");

    // Accepted ids run from 1 to 255. A stored value outside that range, or one that is not a
    // number, leaves the default of 255 in place.
    QTest::newRow("0 ignored")   << QVariant(0)   << 255;
    QTest::newRow("300 ignored") << QVariant(300) << 255;
    QTest::newRow("text ignored") << QVariant(QStringLiteral("abc")) << 255;
    QTest::newRow("1 taken")     << QVariant(1)   << 1;
    QTest::newRow("255 taken")   << QVariant(255) << 255;
    QTest::newRow("42 taken")    << QVariant(42)  << 42;
}

void MAVLinkProtocolTest::systemIdSettings()
{
    QFETCH(QVariant, stored);
    QFETCH(int, expected);

    QSettings().setValue(QStringLiteral("Vyr_MAVLINK_PROTOCOL/GCS_SYSTEM_ID"), stored);
    // The protocol was built in init(), before this value was stored, so the settings have to be
    // read again.
    _protocol->loadSettings();
    QCOMPARE(_protocol->systemId(), expected);
}

void MAVLinkProtocolTest::systemIdWrittenAtOnce()
{
    _protocol->setSystemId(42);
    QCOMPARE(_protocol->systemId(), 42);
    // Stored before shut-down, so that a crash does not lose it.
    QCOMPARE(QSettings().value(QStringLiteral("Vyr_MAVLINK_PROTOCOL/GCS_SYSTEM_ID")).toInt(), 42);

    QSignalSpy versionSpy(_protocol, &MAVLinkProtocol::versionCheckChanged);
    _protocol->enableVersionCheck(false);
    QCOMPARE(versionSpy.count(), 1);
    QCOMPARE(versionSpy.first().first().toBool(), false);
    QCOMPARE(QSettings().value(QStringLiteral("Vyr_MAVLINK_PROTOCOL/VERSION_CHECK_ENABLED")).toBool(), false);

    // One below and one above the range. Neither may change the id in use or the stored one, so a
    // wrong entry does not replace a good id.
    _protocol->setSystemId(0);
    _protocol->setSystemId(256);
    QCOMPARE(_protocol->systemId(), 42);
    QCOMPARE(QSettings().value(QStringLiteral("Vyr_MAVLINK_PROTOCOL/GCS_SYSTEM_ID")).toInt(), 42);
}

// Creates the application object whose event loop delivers the socket data and queued signals
// while the tests wait.
QTEST_MAIN(MAVLinkProtocolTest)
#include "tst_MAVLinkProtocol.moc"
