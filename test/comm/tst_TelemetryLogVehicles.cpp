/*
 * Drives scripted vehicle peers against the fixture's toolbox over UDP links and checks the
 * telemetry log file that the protocol object names while vehicles are connected. A peer's
 * heartbeat leads to a vehicle and an open log; disconnecting the link leads to vehicleRemoved,
 * after which the tests look at the closed log. The temporary folder is emptied before the fixture
 * is set up, and the link is given up before the fixture is torn down.
 */
#include "TelemetryLogRuleRows.h"
#include "AppSettings.h"
#include "Fact.h"
#include "MAVLinkProtocol.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "TelemetryLog.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"
#include "VyrToolbox.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Holds only what the tests count by; time stamp and payload are dropped.
struct LoggedFrame {
    int systemId;
    int messageId;
};

/// Parses a telemetry log: time stamp, then one frame, until the end; false on a torn record.
QList<LoggedFrame> readLog(const QString& path, bool* ok)
{
    *ok = false;
    // On failure the list may still hold the frames read before the torn record, so callers must
    // look at ok first. An empty file gives an empty list and true.
    QList<LoggedFrame> frames;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return frames;
    }
    const QByteArray data = file.readAll();
    int position = 0;
    while (position < data.size()) {
        if (data.size() - position < TelemetryLog::kTimestampSize) {
            return frames;
        }
        position += TelemetryLog::kTimestampSize;
        // Parser state is new for each record, so a half-read frame cannot spill into the next
        // one. Local buffers also keep this parser off the MAVLink channels that live links may be
        // using.
        mavlink_message_t buffer{}, message{};
        mavlink_status_t bufferStatus{}, status{};
        bool complete = false;
        // Stops at the byte that completes the frame, which leaves position on the next time
        // stamp. A frame with a bad checksum does not count as complete, so reading goes on past
        // it.
        while (position < data.size() && !complete) {
            complete = mavlink_frame_char_buffer(&buffer, &bufferStatus, uint8_t(data[position++]), &message, &status)
                       == MAVLINK_FRAMING_OK;
        }
        if (!complete) {
            return frames;
        }
        frames.append({message.sysid, int(message.msgid)});
    }
    *ok = true;
    return frames;
}
} // namespace

/// The telemetry log as real vehicles come and go: a heartbeat creates the vehicle and opens
/// the log, the last vehicle leaving closes it and keeps, offers or deletes it.
class TelemetryLogVehiclesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test runs init() and cleanup() around each data row too, so a row never inherits a
    // vehicle or a log from the one before.
    void init();
    void cleanup();

    void vehicleFramesAreLogged();
    void lastVehicleGoneClosesLog_data();
    void lastVehicleGoneClosesLog();
    void logStaysOpenWhileAVehicleRemains();

private:
    AppSettings* appSettings() { return _fixture.toolbox()->settingsManager()->appSettings(); }
    Vehicle*     connectPeer(MockVehiclePeer& peer, uint8_t baseMode = 0);
    /// Sends a heartbeat and waits until the protocol has handled it.
    bool         sendHeartbeat(MockVehiclePeer& peer, uint8_t baseMode = 0);

    QTemporaryDir           _tempDir;
    // Value of TMPDIR before the test, put back by cleanupTestCase().
    QByteArray              _oldTmpDir;
    VehicleTestFixture      _fixture;
    SharedLinkInterfacePtr  _link;
    // Filled in by addUdpLink(); the peers are constructed with it.
    quint16                 _port = 0;
};

void TelemetryLogVehiclesTest::initTestCase()
{
    QVERIFY(_tempDir.isValid());
    _oldTmpDir = qgetenv("TMPDIR");
    // Has to happen before the first setUp(), so that the running log folder ends up below
    // _tempDir; vehicleFramesAreLogged() checks that it does.
    qputenv("TMPDIR", _tempDir.path().toLocal8Bit());
}

void TelemetryLogVehiclesTest::cleanupTestCase()
{
    qputenv("TMPDIR", _oldTmpDir);
}

void TelemetryLogVehiclesTest::init()
{
    // The listing covers files at the top level only, which is why the running log folder is
    // removed separately below.
    for (const QString& name : QDir(_tempDir.path()).entryList(QDir::Files)) {
        QFile::remove(QDir(_tempDir.path()).filePath(name));
    }
    QDir(TelemetryLog::runningLogFolder()).removeRecursively();
    _fixture.setUp();
    _link = _fixture.addUdpLink(QStringLiteral("Loopback"), &_port);
    QVERIFY(_link);
}

void TelemetryLogVehiclesTest::cleanup()
{
    // Drops the test's share of the link first, so that nothing here keeps it alive during
    // tearDown().
    _link.reset();
    _fixture.tearDown();
}

Vehicle* TelemetryLogVehiclesTest::connectPeer(MockVehiclePeer& peer, uint8_t baseMode)
{
    peer.sendHeartbeat(baseMode);
    return _fixture.waitForVehicle(peer.systemId());
}

bool TelemetryLogVehiclesTest::sendHeartbeat(MockVehiclePeer& peer, uint8_t baseMode)
{
    // The spy must exist before the heartbeat is sent or a quick arrival would be missed. Any
    // received message ends the wait, and five seconds without one give false.
    QSignalSpy receivedSpy(_fixture.protocol(), &MAVLinkProtocol::messageReceived);
    peer.sendHeartbeat(baseMode);
    return receivedSpy.wait(5000);
}

void TelemetryLogVehiclesTest::vehicleFramesAreLogged()
{
    QVERIFY(_fixture.protocol()->runningLogFileName().isEmpty());
    MockVehiclePeer peer(_port, 3);
    QVERIFY(connectPeer(peer));
    const QString logPath = _fixture.protocol()->runningLogFileName();
    QVERIFY(!logPath.isEmpty());
    QCOMPARE(QFileInfo(logPath).absolutePath(), QFileInfo(TelemetryLog::runningLogFolder()).absoluteFilePath());
    QCOMPARE(QFileInfo(QFileInfo(logPath).absolutePath()).absolutePath(), QFileInfo(_tempDir.path()).absoluteFilePath());
    QVERIFY(TelemetryLog::isRunningLogFileName(QFileInfo(logPath).fileName()));

    // These three are sent one at a time with the log already open, and they are the ones the
    // lower bound of 3 below relies on.
    for (int i = 0; i < 3; i++) {
        QVERIFY(sendHeartbeat(peer));
    }
    // The ground station's own heartbeat goes out on the vehicle's link and is logged as sent.
    _fixture.manager()->heartbeatTimerForTesting()->setInterval(1);
    QVERIFY(peer.waitForMessage(MAVLINK_MSG_ID_HEARTBEAT, 2));

    bool ok = false;
    // The vehicle is still connected, so the log is read while in use; ok demands that it ends on
    // a whole record.
    const QList<LoggedFrame> frames = readLog(logPath, &ok);
    QVERIFY(ok);
    int vehicleHeartbeats = 0;
    int gcsHeartbeats = 0;
    for (const LoggedFrame& frame : frames) {
        if (frame.messageId == MAVLINK_MSG_ID_HEARTBEAT) {
            (frame.systemId == 3 ? vehicleHeartbeats : gcsHeartbeats)++;
        }
    }
    // The heartbeat that opened the log is recorded before the log opens.
    QVERIFY(vehicleHeartbeats >= 3);
    QVERIFY(gcsHeartbeats >= 1);
}

void TelemetryLogVehiclesTest::lastVehicleGoneClosesLog_data()
{
    addTelemetryLogRuleRows();
}

void TelemetryLogVehiclesTest::lastVehicleGoneClosesLog()
{
    QFETCH(bool, armed);
    QFETCH(bool, saveNotArmed);
    QFETCH(bool, save);
    QFETCH(bool, offered);

    // Both settings are in place before the vehicle exists, so they hold for the whole life of its
    // log.
    appSettings()->telemetrySaveNotArmed()->setRawValue(saveNotArmed);
    appSettings()->telemetrySave()->setRawValue(save);

    MockVehiclePeer peer(_port);
    const uint8_t baseMode = armed ? MAV_MODE_FLAG_SAFETY_ARMED : 0;
    QVERIFY(connectPeer(peer, baseMode));
    // The first heartbeat only opens the log. This second one, with the same armed state, puts a
    // frame into it, as the size check needs.
    QVERIFY(sendHeartbeat(peer, baseMode));
    const QString logPath = _fixture.protocol()->runningLogFileName();
    QVERIFY(QFileInfo(logPath).size() > 0);

    // The path was fetched above because the protocol reports an empty name once the log is
    // closed. The spies are set before the disconnect so that no signal is missed.
    QSignalSpy saveSpy(_fixture.protocol(), &MAVLinkProtocol::saveTelemetryLog);
    QSignalSpy removedSpy(_fixture.manager(), &MultiVehicleManager::vehicleRemoved);
    _link->disconnect();
    QTRY_COMPARE_WITH_TIMEOUT(removedSpy.count(), 1, 30000);

    QVERIFY(_fixture.protocol()->runningLogFileName().isEmpty());
    QCOMPARE(saveSpy.count(), offered ? 1 : 0);
    if (offered) {
        QCOMPARE(saveSpy.first().first().toString(), logPath);
    }
    // An offered log stays on disk for whoever handles the signal; one that is not offered must be
    // gone.
    QCOMPARE(QFile::exists(logPath), offered);
}

void TelemetryLogVehiclesTest::logStaysOpenWhileAVehicleRemains()
{
    // The peers are never armed, so without this setting the single offer expected at the end
    // would not be certain.
    appSettings()->telemetrySaveNotArmed()->setRawValue(true);
    quint16 secondPort = 0;
    // A link of its own lets the first vehicle be dropped without touching the second.
    SharedLinkInterfacePtr secondLink = _fixture.addUdpLink(QStringLiteral("Second"), &secondPort);
    QVERIFY(secondLink);

    MockVehiclePeer first(_port, 1);
    MockVehiclePeer second(secondPort, 2);
    QVERIFY(connectPeer(first));
    QVERIFY(connectPeer(second));
    QVERIFY(sendHeartbeat(first));
    const QString logPath = _fixture.protocol()->runningLogFileName();
    QVERIFY(!logPath.isEmpty());

    QSignalSpy saveSpy(_fixture.protocol(), &MAVLinkProtocol::saveTelemetryLog);
    QSignalSpy removedSpy(_fixture.manager(), &MultiVehicleManager::vehicleRemoved);
    _link->disconnect();
    QTRY_COMPARE_WITH_TIMEOUT(removedSpy.count(), 1, 30000);
    QCOMPARE(_fixture.manager()->vehicles()->count(), 1);
    // The same path shows that the log went on and was not closed and started anew.
    QCOMPARE(_fixture.protocol()->runningLogFileName(), logPath);
    QCOMPARE(saveSpy.count(), 0);

    secondLink->disconnect();
    QTRY_COMPARE_WITH_TIMEOUT(removedSpy.count(), 2, 30000);
    QVERIFY(_fixture.protocol()->runningLogFileName().isEmpty());
    QCOMPARE(saveSpy.count(), 1);
    QVERIFY(QFile::exists(logPath));
    secondLink.reset();
}

QTEST_MAIN(TelemetryLogVehiclesTest)

#include "tst_TelemetryLogVehicles.moc"
