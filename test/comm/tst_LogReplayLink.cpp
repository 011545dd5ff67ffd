/*
 * Plays small made-up telemetry logs through real replay links and checks when each frame comes
 * out, what the link reports, and how the link manager, the MAVLink protocol and the replay
 * controller react. A virtual clock stands in for the wall clock: a wait moves it on and ends at
 * once, so long logs play in moments and gaps can be compared to the millisecond. _start() lists
 * and connects a configuration and attaches a ReplayRecorder and the controller before the link's
 * thread runs. Frames are noted in the link's thread and reports in the test's thread, so tests
 * wait for a report with the QTRY macros and then read the frames. Attitude records carry their
 * index, which makes order, gaps and repeats visible.
 */
#include <QtTest>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>

#include "AutoConnectIsolation.h"
#include "FakeVehicleAccess.h"
#include "LinkManager.h"
#include "LogReplayLink.h"
#include "LogReplayLinkConfiguration.h"
#include "LogReplayLinkController.h"
#include "LogReplayTimeSource.h"
#include "MAVLinkLib.h"
#include "MAVLinkProtocol.h"
#include "MAVLinkTestFrames.h"
#include "MultiVehicleManager.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"
#include "ReplayLogWriter.h"
#include "VyrQmlTypes.h"
#include "VyrToolbox.h"

namespace {

// Wall time is in milliseconds and log time in microseconds. In the same unit the log starts at
// 1600000000000 ms, 100000000000 ms before the clock, so mixing up the two times would give waits
// that no test could miss.
constexpr qint64  kWallStart = 1700000000000;       // the virtual wall clock at the start, ms
constexpr quint64 kLogStart  = 1600000000000000;    // first time stamp of most test logs, us
// One second in the unit of the log's time stamps.
constexpr quint64 kSecond    = 1000000;

/// Lets replay time pass instantly: a wait moves the clock on by its length and the timer
/// fires at once. While holding, the clock stands still and waits take their real length
/// (seconds with the logs used), so the link sits between two records.
class VirtualReplayTime : public LogReplayTimeSource
{
public:
    // Called from the link's thread as well as the test's, which is why both fields are atomic.
    qint64 currentMSecsSinceEpoch() override { return now.load(); }
    int timerInterval(int msecs) override
    {
        if (holding.load()) {
            return msecs;
        }
        // A wait of 500 ms puts the clock 500 ms ahead and returns a timer length of 0. Time moves
        // in no other way while a test plays, so the gap between two frames is exactly the sum of
        // the waits asked for, however slow the machine is.
        now.fetch_add(msecs);
        return 0;
    }

    std::atomic<qint64> now{kWallStart};
    std::atomic<bool>   holding{false};
};

struct Emission {
    qint64     time;    ///< virtual time of the emission
    QByteArray frame;
};

/// Index carried by a test record: ATTITUDE's time_boot_ms; -1 for any other frame.
int recordIndex(const QByteArray& frame)
{
    // Parses with its own buffer and status instead of a library channel. The function also runs
    // in link threads, and separateReplaysDoNotShareParseState() demands that channel 0 stays
    // untouched.
    mavlink_message_t buffer;
    mavlink_status_t  status;
    std::memset(&buffer, 0, sizeof(buffer));
    std::memset(&status, 0, sizeof(status));
    status.parse_state = MAVLINK_PARSE_STATE_IDLE;
    mavlink_message_t message;
    for (char c : frame) {
        // Stops at the first whole frame; a frame with a wrong checksum does not count as one.
        if (mavlink_frame_char_buffer(&buffer, &status, static_cast<uint8_t>(c), &message, nullptr) == MAVLINK_FRAMING_OK) {
            return message.msgid == MAVLINK_MSG_ID_ATTITUDE ? static_cast<int>(mavlink_msg_attitude_get_time_boot_ms(&message)) : -1;
        }
    }
    return -2;  // no whole frame
}

ReplayLogWriter::Record attitudeRecord(quint64 timestamp, int index)
{
    // recordIndex() reads back the last, 32-bit argument. The 8-bit one wraps after 255 and could
    // not tell the records of a longer log apart.
    return { timestamp, MAVLinkTestFrames::attitude(1, 1, static_cast<uint8_t>(index), true, static_cast<uint32_t>(index)) };
}

ReplayLogWriter::Record heartbeatRecord(quint64 timestamp, uint8_t systemId = 1)
{
    return { timestamp, MAVLinkTestFrames::heartbeat(systemId, 1, 0, true, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR) };
}

/// Attitude records index 0..count-1, spacing apart, from start on.
QList<ReplayLogWriter::Record> evenLog(int count, quint64 spacing, quint64 start = kLogStart)
{
    // The last stamp is (count - 1) * spacing after the first: six records one second apart make a
    // log of 5 seconds, not 6.
    QList<ReplayLogWriter::Record> records;
    for (int i = 0; i < count; i++) {
        records.append(attitudeRecord(start + static_cast<quint64>(i) * spacing, i));
    }
    return records;
}

} // namespace

// Lets a list of records be a column of test data, as timeJumpsNotWaitedFor_data() needs. The
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(ReplayLogWriter::Record)

/// Watches one replay link: its frames in the link thread (stamped with the virtual time),
/// its reports on the test thread.
class ReplayRecorder : public QObject
{
    Q_OBJECT

public:
    ReplayRecorder(LogReplayLink* link, VirtualReplayTime* time)
    {
        // A direct connection runs this in the thread that emits, at the moment of emission.
        // Queued to the test thread, it would read a clock that had already moved on. The
        // connection belongs to the link, so the recorder has to stay alive for as long as the
        // link may send.
        QObject::connect(link, &LinkInterface::bytesReceived, link, [this, time](LinkInterface*, QByteArray bytes) {
            // The link's thread appends while the test thread may be reading.
            std::lock_guard<std::mutex> lock(_mutex);
            _emissions.append({ time->currentMSecsSinceEpoch(), bytes });
        }, Qt::DirectConnection);

        // From here on the recorder is the receiver, so reports from the link's thread are queued
        // to the test thread. The plain counters need no lock for that reason, but they change
        // only while the event loop runs.
        connect(link, &LinkInterface::connected,                        this, [this]() { connectedCount++; });
        connect(link, &LinkInterface::disconnected,                     this, [this]() { disconnectedCount++; });
        connect(link, &LinkInterface::communicationError,               this, [this](const QString& title, const QString& error) {
            errorTitles.append(title);
            errors.append(error);
        });
        connect(link, &LogReplayLink::logFileStats,                     this, [this](int secs) { logFileStatsSecs = secs; });
        connect(link, &LogReplayLink::playbackStarted,                  this, [this]() { started++; });
        connect(link, &LogReplayLink::playbackPaused,                   this, [this]() { paused++; });
        connect(link, &LogReplayLink::playbackAtEnd,                    this, [this]() { atEnd++; });
        connect(link, &LogReplayLink::currentLogTimeSecs,               this, [this](int secs) { logTimeSecs.append(secs); });
        connect(link, &LogReplayLink::playbackPercentCompleteChanged,   this, [this](double percent) { percents.append(percent); });
    }

    QList<Emission> emissions() const
    {
        // Returns a copy made under the lock, so a test can walk through it while the link goes on
        // sending.
        std::lock_guard<std::mutex> lock(_mutex);
        return _emissions;
    }
    int emissionCount() const { return emissions().count(); }

    int         connectedCount = 0;
    int         disconnectedCount = 0;
    int         started = 0;
    int         paused = 0;
    int         atEnd = 0;
    // -1 until the link has reported a length, which keeps "no report" apart from a length of 0.
    int         logFileStatsSecs = -1;
    QStringList errorTitles;
    QStringList errors;
    QList<int>  logTimeSecs;
    QList<double> percents;

private:
    mutable std::mutex _mutex;
    QList<Emission>    _emissions;
};

class TestLogReplayLink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void timing_data();
    void timing();
    void recordsDueTogetherGoOutInOneRun();
    void speedChangeRetimesWithoutJump();
    void nextReplayPlaysAtTheChosenSpeed();
    void endThenPlayStartsAgain();
    void seek_data();
    void seek();
    void corruptOrEmpty_data();
    void corruptOrEmpty();
    void timeJumpsNotWaitedFor_data();
    void timeJumpsNotWaitedFor();
    void refusedWhileVehicleActive();
    void startLogReplayReturnsLink();
    void playingSuspendsConnectionsAndLogging();
    void suspensionLiftedOnlyAfterLastRecord();
    void disconnectWhilePlayingLiftsSuspension();
    void replayFeedsTheMessageRoad();
    void separateReplaysDoNotShareParseState();

    void timeText_data();
    void timeText();
    void controllerFollowsLinkReports();
    void controllerWithoutLinkDoesNothing();
    void controllerIsQmlType();

private:
    /// Lists a replay configuration for path and connects it, attaching a recorder (and an
    /// optional set-up in the link thread before the first play) before the link thread starts.
    LogReplayLink* _start(const QString& path, bool* connectOk = nullptr, std::function<void(LogReplayLink*)> onConnected = {});
    void _restoreTmpDir();
    // Test logs live in a folder of their own, apart from the one that receives the running
    // telemetry log.
    QString _path(const QString& name) const { return QDir(_files->path()).filePath(name); }

    QByteArray _originalTmpDir;
    // Needed beside the value, because a variable that is not set and one that is empty both read
    // as empty.
    bool       _hadTmpDir = false;
    // Installed for the whole process in initTestCase() and shared by all links, so it lives in
    // the test object and not in a single test.
    VirtualReplayTime                 _time;
    std::unique_ptr<QTemporaryDir>    _settingsDir;
    std::unique_ptr<QTemporaryDir>    _files;
    std::unique_ptr<QTemporaryDir>    _tmpDir;
    // Owned here and deleted in cleanup(); the manager and protocol below come from it and go with
    // it.
    VyrToolbox*                       _toolbox = nullptr;
    LinkManager*                      _manager = nullptr;
    MAVLinkProtocol*                  _protocol = nullptr;
    // _start() replaces it for every link, so its counters cover one replay configuration at a
    // time.
    std::unique_ptr<ReplayRecorder>   _recorder;
    std::unique_ptr<LogReplayLinkController> _controller;
};

void TestLogReplayLink::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("OstrevaneTest"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_LogReplayLink"));
    // INI files can be redirected with setPath() on every platform, which init() relies on to give
    // each test an empty store.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    _hadTmpDir = qEnvironmentVariableIsSet("TMPDIR");
    _originalTmpDir = qgetenv("TMPDIR");
    // Has to happen before the first link is made, so that none is timed by the real clock.
    LogReplayTimeSource::setInstance(&_time);
}

void TestLogReplayLink::cleanupTestCase()
{
    // Takes the virtual clock out of use before the test object that holds it is destroyed.
    LogReplayTimeSource::setInstance(nullptr);
}

void TestLogReplayLink::_restoreTmpDir()
{
    // An originally missing variable has to be removed again; setting it to an empty text would
    // leave the process in a different state.
    if (_hadTmpDir) {
        qputenv("TMPDIR", _originalTmpDir);
    } else {
        qunsetenv("TMPDIR");
    }
}

void TestLogReplayLink::init()
{
    // Every test starts at the same virtual time with waits that end at once, whatever the test
    // before did.
    _time.now = kWallStart;
    _time.holding = false;

    // All three folders are made while TMPDIR still has its original value. They therefore lie
    // side by side, and none is inside another.
    _settingsDir.reset(new QTemporaryDir);
    _files.reset(new QTemporaryDir);
    _tmpDir.reset(new QTemporaryDir);
    QVERIFY(_settingsDir->isValid() && _files->isValid() && _tmpDir->isValid());
    // The paths are set before the toolbox is built, so settings it opens while starting up
    // already go to the test's folder and not to the user's.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _settingsDir->path());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, _settingsDir->path());
    // The running telemetry log goes to the temporary folder.
    qputenv("TMPDIR", QFile::encodeName(_tmpDir->path()));
    AutoConnectIsolation::switchOff();

    _toolbox = new VyrToolbox(nullptr);
    _toolbox->setChildToolboxes();
    _manager  = _toolbox->linkManager();
    _protocol = _toolbox->mavlinkProtocol();
    _controller.reset(new LogReplayLinkController);
}

void TestLogReplayLink::cleanup()
{
    // The order matters here. The controller goes first so that it no longer follows a link, then
    // the links are stopped while the recorder can still take their frames.
    _controller.reset();
    _manager->disconnectAll();
    // Delivers reports still queued by the links' threads while the recorder exists.
    QCoreApplication::processEvents();
    _recorder.reset();
    // Only now, with no link left that feeds it, can the toolbox go; the other raw pointers are
    // stale from here on.
    delete _toolbox;
    _toolbox = nullptr;
    // The next test's temporary folders must not be made inside the folder removed here.
    _restoreTmpDir();
    _tmpDir.reset();
    _files.reset();
    _settingsDir.reset();
}

LogReplayLink* TestLogReplayLink::_start(const QString& path, bool* connectOk, std::function<void(LogReplayLink*)> onConnected)
{
    auto* config = new LogReplayLinkConfiguration(QFileInfo(path).fileName());
    config->setFileName(path);
    // Holds a reference for the whole call, so the raw config pointer used in the lambda stays
    // valid even if the connect fails.
    SharedLinkConfigurationPtr shared = _manager->addConfiguration(config);

    LogReplayLink* started = nullptr;
    // The configuration learns its link before the link connects: watch it from there on.
    QMetaObject::Connection watch = connect(config, &LinkConfiguration::linkChanged, this, [&]() {
        auto* link = qobject_cast<LogReplayLink*>(config->link());
        // The signal also comes when the configuration loses its link after a failure, and link()
        // is null then. The second condition makes sure the recorder is made only once.
        if (!link || started) {
            return;
        }
        started = link;
        // Attached before the link's thread starts, so not even the first frame or an early error
        // is missed.
        _recorder.reset(new ReplayRecorder(link, &_time));
        // The controller gets the link just as early, which lets the speed it holds apply from the
        // first record on.
        _controller->setLink(link);
        if (onConnected) {
            // A direct connection runs the set-up in the link's thread as part of its connected
            // signal, ahead of the first play. Queued, it could come after some records had gone
            // out.
            QObject::connect(link, &LinkInterface::connected, link, [link, onConnected]() { onConnected(link); }, Qt::DirectConnection);
        }
    });
    const bool ok = _manager->createConnectedLink(shared);
    // The lambda refers to local variables of this function, so the connection must be gone before
    // they are.
    disconnect(watch);
    if (connectOk) {
        *connectOk = ok;
    }
    // Null after a failed connect, even if a link existed for a moment. _recorder stays and holds
    // the error, which the failure tests read.
    return ok ? started : nullptr;
}

//-----------------------------------------------------------------------------
// Timing

void TestLogReplayLink::timing_data()
{
    QTest::addColumn<double>("speed");
    QTest::addColumn<bool>("littleEndian");
    QTest::addColumn<qint64>("spacing");

    // The expected gap is the gap in the log divided by the speed: 1000 ms / 2 gives 500 ms, and
    // 1000 ms / 0.1 in the next row gives 10000 ms.
    QTest::newRow("speed 2: one second apart in the log, half a second apart") << 2.0 << false << qint64(500);
    QTest::newRow("speed 0.1: ten seconds apart")                               << 0.1 << false << qint64(10000);
    // The first stamps' low bytes are zero: read alone, each also passes as a big-endian stamp.
    QTest::newRow("little-endian time stamps play the same")                   << 1.0 << true  << qint64(1000);
}

void TestLogReplayLink::timing()
{
    QFETCH(double, speed);
    QFETCH(bool, littleEndian);
    QFETCH(qint64, spacing);

    const QString path = _path(QStringLiteral("even.tlog"));
    // The writer returns the offset of each record, so an empty list means that the file was not
    // written.
    QVERIFY(!ReplayLogWriter::write(path, evenLog(6, kSecond), littleEndian).isEmpty());

    // Setting the speed this way puts it in place before the first play, so the whole log is timed
    // by it.
    LogReplayLink* link = _start(path, nullptr, [speed](LogReplayLink* l) { l->setPlaybackSpeed(speed); });
    QVERIFY(link);
    QTRY_COMPARE(_recorder->atEnd, 1);
    // The length from first to last stamp, as the log has it; the playback speed has no part in
    // it.
    QCOMPARE(_recorder->logFileStatsSecs, 5);
    QVERIFY(_recorder->errors.isEmpty());

    const QList<Emission> emissions = _recorder->emissions();
    QCOMPARE(emissions.count(), 6);
    for (int i = 0; i < emissions.count(); i++) {
        QCOMPARE(recordIndex(emissions[i].frame), i);
        // The first record goes out 1 ms after the play, which starts the clock.
        const qint64 offset = emissions[i].time - emissions[0].time;
        // Offsets count from the first frame, which leaves the start of the play out of the sum.
        // At speed 2, record 4 has to come 4 * 500 = 2000 ms after record 0.
        QVERIFY2(qAbs(offset - i * spacing) <= 1, qPrintable(QStringLiteral("record %1 at +%2 ms").arg(i).arg(offset)));
    }
    // Reaching the end counts as a pause, but the link stays connected so that it can be played
    // again.
    QCOMPARE(_recorder->paused, 1);
    QVERIFY(link->isConnected());
}

// Two bunches of records, stamped 0, 1 and 2 ms and then 1000 and 1001 ms. Within a bunch the link
// must not start a timer for each record, so the virtual clock stands still.
void TestLogReplayLink::recordsDueTogetherGoOutInOneRun()
{
    const QString path = _path(QStringLiteral("burst.tlog"));
    QList<ReplayLogWriter::Record> records;
    const quint64 ms = 1000;
    for (quint64 t : { quint64(0), 1 * ms, 2 * ms, 1000 * ms, 1001 * ms }) {
        // count() is read before the record is added, which numbers the records 0 to 4.
        records.append(attitudeRecord(kLogStart + t, records.count()));
    }
    QVERIFY(!ReplayLogWriter::write(path, records).isEmpty());

    QVERIFY(_start(path));
    QTRY_COMPARE(_recorder->atEnd, 1);
    const QList<Emission> e = _recorder->emissions();
    QCOMPARE(e.count(), 5);
    // No wait between records due within 3 ms of each other.
    QCOMPARE(e[1].time, e[0].time);
    QCOMPARE(e[2].time, e[0].time);
    QCOMPARE(e[4].time, e[3].time);
    // The wait between the bunches still follows the log: 1000 ms from record 0 to record 3.
    QVERIFY(qAbs(e[3].time - e[0].time - 1000) <= 1);
}

// Changing the speed must not reinterpret the time already played. Two seconds have passed at
// record 2; counted again at double speed they would stand for four seconds of log, and records 3
// and 4 would go out at once.
void TestLogReplayLink::speedChangeRetimesWithoutJump()
{
    const QString path = _path(QStringLiteral("even.tlog"));
    QVERIFY(!ReplayLogWriter::write(path, evenLog(6, kSecond)).isEmpty());

    // Doubles the speed in the link thread while record 2 goes out.
    LogReplayLink* link = _start(path, nullptr, [](LogReplayLink* l) {
        QObject::connect(l, &LinkInterface::bytesReceived, l, [l](LinkInterface*, QByteArray bytes) {
            // Runs inside the emission of record 2, so the change falls at an exact place in the
            // log. The recorder was connected earlier and has already noted the frame.
            if (recordIndex(bytes) == 2) {
                l->setPlaybackSpeed(2.0);
            }
        }, Qt::DirectConnection);
    });
    QVERIFY(link);
    QTRY_COMPARE(_recorder->atEnd, 1);

    const QList<Emission> e = _recorder->emissions();
    QCOMPARE(e.count(), 6);
    // The first gap may be 1 ms off because of how the play starts; the later gaps have to be
    // exact.
    QVERIFY(qAbs(e[1].time - e[0].time - 1000) <= 1);
    QCOMPARE(e[2].time - e[1].time, qint64(1000));
    // From record 2 on at double speed, timed from record 2's log time: no jump.
    QCOMPARE(e[3].time - e[2].time, qint64(500));
    QCOMPARE(e[4].time - e[3].time, qint64(500));
    QCOMPARE(e[5].time - e[4].time, qint64(500));
}

void TestLogReplayLink::nextReplayPlaysAtTheChosenSpeed()
{
    const QString path = _path(QStringLiteral("even.tlog"));
    QVERIFY(!ReplayLogWriter::write(path, evenLog(4, kSecond)).isEmpty());

    // The operator picks 2x during a first replay, which then ends and is closed.
    QVERIFY(_start(path));
    // Set while the link is already playing, so the change can fall on any record; this replay's
    // gaps are therefore not checked.
    _controller->setPlaybackSpeed(2.0);
    QTRY_COMPARE(_recorder->atEnd, 1);
    _manager->disconnectAll();
    // The controller lets go of a link that disconnected, but keeps the chosen speed for the next
    // one.
    QTRY_VERIFY(!_controller->link());
    QCOMPARE(_controller->playbackSpeed(), 2.0);

    // The next replay plays at the 2x the bar still shows.
    QVERIFY(_start(path));
    // _start() made a new recorder, so its count begins at zero again and the first end is 1.
    QTRY_COMPARE(_recorder->atEnd, 1);
    const QList<Emission> e = _recorder->emissions();
    QCOMPARE(e.count(), 4);
    for (int i = 1; i < e.count(); i++) {
        // Each gap has to be 1000 / 2 = 500 ms, including the first ones. A speed that arrived
        // only after the start would show there as a gap of 1000 ms.
        QVERIFY2(qAbs(e[i].time - e[i - 1].time - 500) <= 1,
                 qPrintable(QStringLiteral("record %1 %2 ms after the one before").arg(i).arg(e[i].time - e[i - 1].time)));
    }
}

// After the end the same link can play the log again from the first record, without a new connect.
void TestLogReplayLink::endThenPlayStartsAgain()
{
    const QString path = _path(QStringLiteral("even.tlog"));
    QVERIFY(!ReplayLogWriter::write(path, evenLog(4, kSecond)).isEmpty());

    LogReplayLink* link = _start(path);
    QVERIFY(link);
    QSignalSpy playheadSpy(_controller.get(), &LogReplayLinkController::playheadTimeChanged);

    QTRY_COMPARE(_recorder->atEnd, 1);
    // The controller hears of the end through queued signals, so its state may follow a little
    // after the recorder's.
    QTRY_VERIFY(!_controller->isPlaying());
    // Four records one second apart span three seconds, and at the end the playhead shows the same
    // time as the total.
    QCOMPARE(_controller->totalTime(), QStringLiteral("00m:03s"));
    QCOMPARE(_controller->playheadTime(), QStringLiteral("00m:03s"));
    QCOMPARE(_controller->percentComplete(), 100.0);
    QVERIFY(!_manager->connectionsSuspended());

    // Forgets the first run, so that the first entry afterwards belongs to the second one.
    playheadSpy.clear();
    _controller->setIsPlaying(true);
    // The same recorder counts on, hence two ends and two starts.
    QTRY_COMPARE(_recorder->atEnd, 2);
    QCOMPARE(_recorder->started, 2);

    const QList<Emission> e = _recorder->emissions();
    QCOMPARE(e.count(), 8);
    for (int i = 0; i < 8; i++) {
        // Eight frames in all: 0 to 3 from the first run and 0 to 3 again from the second.
        QCOMPARE(recordIndex(e[i].frame), i % 4);
    }
    QTRY_VERIFY(!playheadSpy.isEmpty());
    // The playhead has to jump back to the start before it moves on, or the display would stay at
    // the end of the log.
    QCOMPARE(playheadSpy.first().first().toString(), QStringLiteral("00m:00s"));

    // The controller lets go of a link that disconnects.
    link->disconnect();
    // Checked without waiting: the controller has dropped the link when disconnect() returns, so
    // it never offers one that has stopped.
    QVERIFY(!_controller->link());
    QCOMPARE(_controller->totalTime(), QString());
}

//-----------------------------------------------------------------------------
// Seeking

void TestLogReplayLink::seek_data()
{
    QTest::addColumn<int>("target");       // record whose offset is sought; -1 for 100 %
    QTest::addColumn<int>("intoRecord");   // bytes past the record's start
    QTest::addColumn<int>("expected");     // record found; -1 for the end of the log

    QTest::newRow("0 %")                                  << 0  << 0  << 0;
    QTest::newRow("just before a stamp with a start byte") << 5  << 0  << 5;
    // A record is an 8-byte stamp followed by its frame, so 12 bytes in lies 4 bytes into the
    // frame of record 3. That frame's start has been passed, and the next whole one is record 4's.
    QTest::newRow("inside a record: the next whole frame") << 3  << 12 << 4;
    QTest::newRow("100 %: the end, next play from the start") << -1 << 0 << -1;
}

void TestLogReplayLink::seek()
{
    QFETCH(int, target);
    QFETCH(int, intoRecord);
    QFETCH(int, expected);

    // Record 5's time stamp holds a MAVLink 2 start byte (00 05 FD 00 ...) that begins a
    // frame which swallows the real frame's start; the seek must still land on record 5.
    const quint64 falseStartStamp = 0x0005FD0000000000ull;
    const quint64 spacing = 10 * kSecond;
    const QString path = _path(QStringLiteral("seek.tlog"));
    // Starting five spacings early gives record 5 exactly the stamp with the false start byte.
    const QList<qint64> offsets = ReplayLogWriter::write(path, evenLog(10, spacing, falseStartStamp - 5 * spacing));
    QVERIFY(!offsets.isEmpty());
    const qint64 size = QFileInfo(path).size();

    _time.holding = true;   // the link waits for real between records: ten seconds
    LogReplayLink* link = _start(path);
    QVERIFY(link);
    // Record 0 went out and the link waits for record 1.
    QTRY_COMPARE(_recorder->logTimeSecs, QList<int>{ 10 });
    // With the clock held, the link sits in a ten-second wait, far longer than the checks take.
    // Nothing else is sent, and the seek meets a link that is playing.
    QCOMPARE(_recorder->emissionCount(), 1);
    QVERIFY(_controller->isPlaying());

    // The position asked for is a share of the file's bytes, while the progress reported below is
    // a share of the log's time. The two agree only roughly, so the test works out each on its
    // own.
    const double percent = target < 0 ? 100.0 : double(offsets[target] + intoRecord) * 100.0 / double(size);
    _controller->setPercentComplete(percent);

    // A seek while playing pauses first, and the link stays paused.
    QTRY_COMPARE(_recorder->logTimeSecs.count(), 2);
    QCOMPARE(_recorder->paused, 1);
    QVERIFY(!_controller->isPlaying());
    // Ten records ten seconds apart end at 90 s. Record 5 is therefore at 50 s, and 50 * 100 / 90
    // gives about 55.6 percent.
    const int expectedSecs = expected < 0 ? 90 : expected * 10;
    QCOMPARE(_recorder->logTimeSecs.last(), expectedSecs);
    // One report came with record 0 and one comes with the seek.
    QCOMPARE(_recorder->percents.count(), 2);
    QCOMPARE(_recorder->percents.last(), expectedSecs * 100.0 / 90.0);
    QCOMPARE(_controller->percentComplete(), expectedSecs * 100.0 / 90.0);
    QCOMPARE(_controller->playheadTime(), LogReplayLinkController::timeText(expectedSecs));
    // A seek only moves the position; no frame may go out until the operator plays again.
    QCOMPARE(_recorder->emissionCount(), 1);
    QVERIFY(_recorder->errors.isEmpty());

    // Play continues from the frame found; after the end, from the first record.
    _controller->setIsPlaying(true);
    // The clock is still held, so one record goes out and the next wait begins, which makes the
    // count stop at 2.
    QTRY_COMPARE(_recorder->emissionCount(), 2);
    QCOMPARE(recordIndex(_recorder->emissions()[1].frame), expected < 0 ? 0 : expected);
}

//-----------------------------------------------------------------------------
// Failures

void TestLogReplayLink::corruptOrEmpty_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("error");

    const QByteArray frame = MAVLinkTestFrames::attitude(1, 1, 0, true, 0);
    // Builds one log record by hand: the stamp as 8 bytes, high byte first, then the frame. Every
    // record gets the same frame, since only the stamps matter here.
    auto record = [&frame](quint64 t) {
        QByteArray bytes(8, 0);
        qToBigEndian<quint64>(t, bytes.data());
        return bytes + frame;
    };
    const QString corrupt = QStringLiteral("The log file '%1' is corrupt or empty.");
    QTest::newRow("empty")          << QByteArray()                                   << corrupt;
    // A stamp with no frame after it.
    QTest::newRow("8 bytes")        << record(kLogStart).left(8)                      << corrupt;
    // A length needs two stamps, so a log of one record is refused as well.
    QTest::newRow("one record")     << record(kLogStart)                              << corrupt;
    // Equal stamps make a log of length zero. The next row fails at the other end: 100 years are
    // 3153600000 seconds, more than the 2147483647 that a 32-bit int can hold, and the link
    // reports the length as an int.
    QTest::newRow("last not after first") << record(kLogStart) + record(kLogStart)    << corrupt;
    // 100 years: the duration in seconds would not fit.
    QTest::newRow("last far in the future") << record(kLogStart) + record(kLogStart + 100ull * 365 * 24 * 3600 * 1000000) << corrupt;
    // The contents "-" and "|" in these two rows are marks for the test function, which then makes
    // no file or a pipe instead of writing them.
    QTest::newRow("no such file")   << QByteArray("-")                                << QStringLiteral("Unable to open log file: '%1', error: ");
    QTest::newRow("a pipe: refused, not waited on") << QByteArray("|")                << QStringLiteral("Unable to open log file: '%1', error: ");
}

void TestLogReplayLink::corruptOrEmpty()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, error);

    QString path = _path(QStringLiteral("bad.tlog"));
    if (content == "-") {
        path = _path(QStringLiteral("missing/none.tlog"));
    } else if (content == "|") {
        // Opening a pipe for reading normally waits until someone opens it for writing. Nobody
        // does here, so a link that did not look at the kind of file first would hang.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
        QVERIFY(ReplayLogWriter::writeRaw(path, content));
    }

    bool connectOk = false;
    // The result is not judged: the test relies on the error report, whichever way the connect
    // call itself ended.
    _start(path, &connectOk);
    QVERIFY(_recorder);
    QTRY_COMPARE(_recorder->errors.count(), 1);
    // Compares only the beginning, because a message about opening the file goes on with the
    // reason for the failure.
    QVERIFY2(_recorder->errors.first().startsWith(error.arg(path)), qPrintable(_recorder->errors.first()));
    QCOMPARE(_recorder->errorTitles.first(), QStringLiteral("Log Replay Error"));

    // Nothing plays, and the link is let go of with its MAVLink channel.
    QTRY_VERIFY(_manager->links().isEmpty());
    QCOMPARE(_recorder->connectedCount, 0);
    QCOMPARE(_recorder->started, 0);
    // Getting number 1 shows that the failed link gave its channel back; it is freed again at
    // once, as no link owns it.
    QCOMPARE(int(_manager->allocateMavlinkChannel()), 1);
    _manager->freeMavlinkChannel(1);
    Q_UNUSED(connectOk)
}

void TestLogReplayLink::timeJumpsNotWaitedFor_data()
{
    QTest::addColumn<QList<ReplayLogWriter::Record>>("records");
    QTest::addColumn<int>("durationSecs");
    QTest::addColumn<qint64>("playMSecs");

    const quint64 tenYears = 10ull * 365 * 24 * 3600 * 1000000;
    QList<ReplayLogWriter::Record> spike = evenLog(6, kSecond);
    // Only record 3 is moved, ten years ahead. The last record keeps its stamp, so the log still
    // counts as 5 seconds long and the odd stamp lies beyond its end.
    spike[3].timestamp = kLogStart + tenYears;
    // Record 3 goes out with record 2; record 4 follows two seconds later, as stamped.
    QTest::newRow("one stamp beyond the end") << spike << 5 << qint64(5000);

    QList<ReplayLogWriter::Record> gap = evenLog(3, kSecond);
    const quint64 twoHours = 2ull * 3600 * 1000000;
    // The second half continues the seconds after a gap of two hours: records 3 to 5 are stamped
    // 7203, 7204 and 7205 seconds after the start.
    for (int i = 3; i < 6; i++) {
        gap.append(attitudeRecord(kLogStart + twoHours + quint64(i) * kSecond, i));
    }
    // The length covers the gap, but playing does not: two seconds up to record 2, nothing for the
    // gap, and two more from record 3 to 5, which makes 4000 ms.
    QTest::newRow("two hours without records") << gap << 7205 << qint64(4000);
}

void TestLogReplayLink::timeJumpsNotWaitedFor()
{
    QFETCH(QList<ReplayLogWriter::Record>, records);
    QFETCH(int, durationSecs);
    QFETCH(qint64, playMSecs);

    const QString path = _path(QStringLiteral("jump.tlog"));
    QVERIFY(!ReplayLogWriter::write(path, records).isEmpty());
    QVERIFY(_start(path));
    QTRY_COMPARE(_recorder->atEnd, 1);
    QVERIFY(_recorder->errors.isEmpty());
    QCOMPARE(_recorder->logFileStatsSecs, durationSecs);

    const QList<Emission> emissions = _recorder->emissions();
    QCOMPARE(emissions.count(), records.count());
    for (int i = 0; i < emissions.count(); i++) {
        // A bad stamp may change when a record goes out, but no record is lost or moved.
        QCOMPARE(recordIndex(emissions[i].frame), i);
    }
    const qint64 played = emissions.last().time - emissions.first().time;
    QVERIFY2(qAbs(played - playMSecs) <= 2, qPrintable(QString::number(played)));
}

void TestLogReplayLink::refusedWhileVehicleActive()
{
    const QString path = _path(QStringLiteral("even.tlog"));
    QVERIFY(!ReplayLogWriter::write(path, evenLog(3, kSecond)).isEmpty());

    FakeVehicleAccess vehicle(true);
    // Starts as true, so that the false below must have been written by _start().
    bool connectOk = true;
    QVERIFY(!_start(path, &connectOk));
    QVERIFY(!connectOk);
    // Exactly one error, and it is there right after the call, since the refusal comes before the
    // link's thread has anything to play.
    QCOMPARE(_recorder->errors, QStringList{ QStringLiteral("You must close all connections prior to replaying a log.") });
    QVERIFY(_manager->links().isEmpty());
    // The manager's shortcut for replays has to meet the same refusal.
    QVERIFY(!_manager->startLogReplay(path));
}

void TestLogReplayLink::startLogReplayReturnsLink()
{
    const QString path = _path(QStringLiteral("flight.tlog"));
    QVERIFY(!ReplayLogWriter::write(path, evenLog(3, kSecond)).isEmpty());

    // Goes through the manager's own shortcut instead of _start(), so this link has no recorder
    // and no controller.
    LogReplayLink* link = _manager->startLogReplay(path);
    QVERIFY(link);
    QVERIFY(link->isLogReplay());
    QCOMPARE(_manager->links().count(), 1);
    QCOMPARE(link->linkConfiguration()->name(), QStringLiteral("flight.tlog"));
    QTRY_VERIFY(link->isConnected());
    // Writes go nowhere.
    QSignalSpy sent(link, &LinkInterface::bytesSent);
    link->writeFromAnyThread("abc", 3);
    // Gives a signal that was queued for this thread the chance to arrive before the count is
    // taken as zero.
    QCoreApplication::processEvents();
    QCOMPARE(sent.count(), 0);
}

//-----------------------------------------------------------------------------
// Suspension of automatic connections and of the telemetry log

void TestLogReplayLink::playingSuspendsConnectionsAndLogging()
{
    const QString path = _path(QStringLiteral("heartbeats.tlog"));
    QList<ReplayLogWriter::Record> records{ heartbeatRecord(kLogStart) };
    // The heartbeat comes first and the attitudes follow at 10, 20 and 30 seconds. With the clock
    // held, the link stays in the playing state after that one heartbeat.
    records.append(evenLog(3, 10 * kSecond, kLogStart + 10 * kSecond));
    QVERIFY(!ReplayLogWriter::write(path, records).isEmpty());

    QSignalSpy heartbeats(_protocol, &MAVLinkProtocol::vehicleHeartbeatInfo);
    _time.holding = true;
    LogReplayLink* link = _start(path);
    QVERIFY(link);
    QTRY_COMPARE(_recorder->started, 1);
    QVERIFY(_manager->connectionsSuspended());
    QCOMPARE(_manager->connectionsSuspendedReason(), QStringLiteral("Connect not allowed during Flight Data replay."));

    // The replayed heartbeat opens no telemetry log, nor does one arriving now.
    QTRY_COMPARE(heartbeats.count(), 1);
    QVERIFY(_protocol->runningLogFileName().isEmpty());
    // Given to the protocol directly, as bytes arriving during the replay. The heartbeat is still
    // reported, which the count of 2 shows; only the recording is held back.
    _protocol->receiveBytes(link, MAVLinkTestFrames::heartbeat(2, 1, 0, true));
    QCOMPARE(heartbeats.count(), 2);
    QVERIFY(_protocol->runningLogFileName().isEmpty());

    link->pause();
    QTRY_COMPARE(_recorder->paused, 1);
    // Pausing lifts the suspension, so the heartbeat sent next opens a telemetry log.
    QVERIFY(!_manager->connectionsSuspended());
    _protocol->receiveBytes(link, MAVLinkTestFrames::heartbeat(2, 1, 1, true));
    QVERIFY(!_protocol->runningLogFileName().isEmpty());

    // Playing again suspends both again.
    link->play();
    // The second start is counted on top of the first; the suspension has to be taken anew with
    // each play.
    QTRY_COMPARE(_recorder->started, 2);
    QVERIFY(_manager->connectionsSuspended());
}

void TestLogReplayLink::suspensionLiftedOnlyAfterLastRecord()
{
    // The log ends with a heartbeat: it reaches the protocol after the link has reached its
    // end, and must still be treated as replayed.
    const QString path = _path(QStringLiteral("ends-with-heartbeat.tlog"));
    QList<ReplayLogWriter::Record> records = evenLog(2, kSecond);
    records.append(heartbeatRecord(kLogStart + 2 * kSecond));
    QVERIFY(!ReplayLogWriter::write(path, records).isEmpty());

    QSignalSpy heartbeats(_protocol, &MAVLinkProtocol::vehicleHeartbeatInfo);
    LogReplayLink* link = _start(path);
    QVERIFY(link);
    QTRY_COMPARE(_recorder->atEnd, 1);
    // The end and the last heartbeat reach the test by different ways, so each is waited for.
    // Lifting the suspension as soon as the link reports its end would let this heartbeat open a
    // telemetry log.
    QTRY_COMPARE(heartbeats.count(), 1);
    QVERIFY(_protocol->runningLogFileName().isEmpty());
    // The suspension goes only after that heartbeat has been handled, hence the waiting.
    QTRY_VERIFY(!_manager->connectionsSuspended());

    // Recording is back for live traffic.
    _protocol->receiveBytes(link, MAVLinkTestFrames::heartbeat(2, 1, 0, true));
    QVERIFY(!_protocol->runningLogFileName().isEmpty());
}

void TestLogReplayLink::disconnectWhilePlayingLiftsSuspension()
{
    const QString path = _path(QStringLiteral("even.tlog"));
    QVERIFY(!ReplayLogWriter::write(path, evenLog(3, 10 * kSecond)).isEmpty());

    // Keeps the link in the wait for record 1, so that it is still playing when it is
    // disconnected.
    _time.holding = true;
    LogReplayLink* link = _start(path);
    QVERIFY(link);
    QTRY_COMPARE(_recorder->started, 1);
    QVERIFY(_manager->connectionsSuspended());

    // Without a pause before it: the suspension has to be lifted on this way out too, or automatic
    // connections would stay off after the replay is gone.
    link->disconnect();
    QVERIFY(_manager->links().isEmpty());
    // The manager drops the link at once, while the suspension may be lifted only once the event
    // loop has run.
    QTRY_VERIFY(!_manager->connectionsSuspended());
}

//-----------------------------------------------------------------------------
// The message road

void TestLogReplayLink::replayFeedsTheMessageRoad()
{
    // A short log with a heartbeat at each end and two attitudes between them, to follow replayed
    // frames through the same signals that a live link's bytes cause.
    const QString path = _path(QStringLiteral("road.tlog"));
    QList<ReplayLogWriter::Record> records{ heartbeatRecord(kLogStart, 7) };
    records.append(attitudeRecord(kLogStart + kSecond, 11));
    records.append(attitudeRecord(kLogStart + 2 * kSecond, 12));
    records.append(heartbeatRecord(kLogStart + 3 * kSecond, 7));
    QVERIFY(!ReplayLogWriter::write(path, records).isEmpty());

    // Both spies are in place before the link exists, so the first message is counted as well.
    QSignalSpy heartbeats(_protocol, &MAVLinkProtocol::vehicleHeartbeatInfo);
    QSignalSpy messages(_protocol, &MAVLinkProtocol::messageReceived);
    LogReplayLink* link = _start(path);
    QVERIFY(link);
    QTRY_COMPARE(messages.count(), 4);

    QList<uint32_t> ids;
    for (const QList<QVariant>& args : messages) {
        // Every message names the replay link as its source, so a receiver can tell it from other
        // links.
        QCOMPARE(args[0].value<LinkInterface*>(), static_cast<LinkInterface*>(link));
        ids.append(args[1].value<mavlink_message_t>().msgid);
    }
    QCOMPARE(ids, (QList<uint32_t>{ MAVLINK_MSG_ID_HEARTBEAT, MAVLINK_MSG_ID_ATTITUDE, MAVLINK_MSG_ID_ATTITUDE, MAVLINK_MSG_ID_HEARTBEAT }));
    const mavlink_message_t attitude = messages[1][1].value<mavlink_message_t>();
    // 11 is the index given to the first attitude record, which shows that the contents came
    // through and not just the message ids.
    QCOMPARE(mavlink_msg_attitude_get_time_boot_ms(&attitude), 11u);

    QCOMPARE(heartbeats.count(), 2);
    const QList<QVariant> hb = heartbeats.first();
    QCOMPARE(hb[0].value<LinkInterface*>(), static_cast<LinkInterface*>(link));
    QCOMPARE(hb[1].toInt(), 7);
    QCOMPARE(hb[2].toInt(), 1);
    QCOMPARE(hb[3].toInt(), int(MAV_AUTOPILOT_PX4));
    QCOMPARE(hb[4].toInt(), int(MAV_TYPE_QUADROTOR));

    // The replayed heartbeat made a vehicle, as a live link's would.
    MultiVehicleManager* vehicles = _toolbox->multiVehicleManager();
    // The vehicle may be made after the last message was counted, so this waits for it. Two
    // heartbeats from system 7 still give one vehicle, with the system id as its id.
    QTRY_COMPARE(vehicles->vehicles()->count(), 1);
    QCOMPARE(vehicles->vehicles()->value<Vehicle*>(0)->id(), 7);
}

void TestLogReplayLink::separateReplaysDoNotShareParseState()
{
    const QString first  = _path(QStringLiteral("first.tlog"));
    const QString second = _path(QStringLiteral("second.tlog"));
    // 50 records 20 ms apart here and 30 ms apart in the second log, so that the two replays run
    // at different paces.
    QVERIFY(!ReplayLogWriter::write(first, evenLog(50, 20000)).isEmpty());
    QVERIFY(!ReplayLogWriter::write(second, evenLog(50, 30000)).isEmpty());

    // No replay parses with a library channel's state (channel 0 is the one that no link
    // holds): its status stays exactly as it was, and two replays at once play intact.
    mavlink_status_t* channel0 = mavlink_get_channel_status(MAVLINK_COMM_0);
    // Puts channel 0 in the middle of a frame on purpose. A parser that used this channel would
    // move it on or reset it, and the comparison at the end would show it.
    channel0->parse_state = MAVLINK_PARSE_STATE_GOT_MSGID3;
    channel0->packet_idx = 3;
    mavlink_status_t before;
    std::memcpy(&before, channel0, sizeof(before));

    LogReplayLink* a = _start(first);
    QVERIFY(a);
    // The next _start() replaces _recorder, which would delete the recorder that the first link
    // still sends to. Taking it over here keeps it alive.
    std::unique_ptr<ReplayRecorder> recorderA(_recorder.release());
    LogReplayLink* b = _start(second);
    QVERIFY(b);
    // Both links move the same virtual clock, so times mean nothing in this test; only order and
    // completeness are checked.
    QTRY_COMPARE(recorderA->atEnd, 1);
    QTRY_COMPARE(_recorder->atEnd, 1);
    for (ReplayRecorder* recorder : { recorderA.get(), _recorder.get() }) {
        const QList<Emission> e = recorder->emissions();
        QCOMPARE(e.count(), 50);
        for (int i = 0; i < e.count(); i++) {
            QCOMPARE(recordIndex(e[i].frame), i);
        }
    }
    // Compares every byte of the status with the copy taken before the replays.
    QCOMPARE(std::memcmp(&before, channel0, sizeof(before)), 0);
    // Done here and not left to cleanup(): recorderA is destroyed at the end of this function, and
    // by then the first link must have stopped sending to it.
    _manager->disconnectAll();
    // The channel state belongs to the whole process, so it is put back for the tests that follow.
    channel0->parse_state = MAVLINK_PARSE_STATE_IDLE;
}

//-----------------------------------------------------------------------------
// Controller

void TestLogReplayLink::timeText_data()
{
    QTest::addColumn<int>("secs");
    QTest::addColumn<QString>("text");
    // 3725 = 1 * 3600 + 2 * 60 + 5. Hours appear only from one hour on; 59 seconds are shown with
    // minutes and seconds alone.
    QTest::newRow("3725") << 3725  << "01h:02m:05s";
    QTest::newRow("59")   << 59    << "00m:59s";
    QTest::newRow("65")   << 65    << "01m:05s";
    QTest::newRow("0")    << 0     << "00m:00s";
    QTest::newRow("10 h") << 36000 << "10h:00m:00s";
}

void TestLogReplayLink::timeText()
{
    QFETCH(int, secs);
    QFETCH(QString, text);
    QCOMPARE(LogReplayLinkController::timeText(secs), text);
}

void TestLogReplayLink::controllerFollowsLinkReports()
{
    // A link that never connects: its reports are emitted here, on the controller's thread.
    SharedLinkConfigurationPtr config(new LogReplayLinkConfiguration(QStringLiteral("r")));
    // A local link that no manager knows. Emitting its signals by hand lets the test give the
    // controller any report it likes, in any order.
    LogReplayLink link(config);
    LogReplayLinkController& c = *_controller;

    QSignalSpy linkSpy(&c, &LogReplayLinkController::linkChanged);
    c.setLink(&link);
    QCOMPARE(linkSpy.count(), 1);

    emit link.logFileStats(3725);
    QCOMPARE(c.totalTime(), QStringLiteral("01h:02m:05s"));
    emit link.logFileStats(59);
    QCOMPARE(c.totalTime(), QStringLiteral("00m:59s"));
    emit link.playbackStarted();
    QVERIFY(c.isPlaying());
    emit link.playbackAtEnd();      // the end comes with a pause
    // The end alone does not clear the playing flag; the pause report that comes with it does.
    QVERIFY(c.isPlaying());
    emit link.playbackPaused();
    QVERIFY(!c.isPlaying());
    emit link.currentLogTimeSecs(61);
    QCOMPARE(c.playheadTime(), QStringLiteral("01m:01s"));
    emit link.playbackPercentCompleteChanged(12.5);
    QCOMPARE(c.percentComplete(), 12.5);

    QSignalSpy speedSpy(&c, &LogReplayLinkController::playbackSpeedChanged);
    c.setPlaybackSpeed(2.0);
    // Setting the same speed again changes nothing and must not signal, so one signal is expected
    // for two calls.
    c.setPlaybackSpeed(2.0);
    QCOMPARE(speedSpy.count(), 1);

    // Letting go: initial texts and flags, in this order of signals.
    QStringList order;
    connect(&c, &LogReplayLinkController::isPlayingChanged,       this, [&order]() { order << "isPlaying"; });
    connect(&c, &LogReplayLinkController::percentCompleteChanged, this, [&order]() { order << "percent"; });
    connect(&c, &LogReplayLinkController::playheadTimeChanged,    this, [&order]() { order << "playhead"; });
    connect(&c, &LogReplayLinkController::totalTimeChanged,       this, [&order]() { order << "total"; });
    connect(&c, &LogReplayLinkController::linkChanged,            this, [&order]() { order << "link"; });
    emit link.playbackStarted();
    // The start just before makes the flag true, so there is something to reset. Clearing
    // afterwards leaves only the signals caused by letting go.
    order.clear();
    c.setLink(nullptr);
    // The link signal comes last: a listener that reacts to it finds the other values already
    // reset.
    QCOMPARE(order, (QStringList{ "isPlaying", "percent", "playhead", "total", "link" }));
    QVERIFY(!c.link());
    QVERIFY(!c.isPlaying());
    QCOMPARE(c.percentComplete(), 0.0);
    QCOMPARE(c.totalTime(), QString());
    QCOMPARE(c.playheadTime(), QString());

    // A new link: texts empty until it reports; the old link is no longer heard.
    LogReplayLink second(config);
    c.setLink(&second);
    order.clear();
    emit link.logFileStats(100);
    emit link.playbackStarted();
    // Reports of the first link must have no effect any more, or two replays would mix in one
    // display.
    QVERIFY(order.isEmpty());
    QCOMPARE(c.totalTime(), QString());
    // The speed is the operator's choice and not a report of the link, so it outlives a change of
    // link.
    QCOMPARE(c.playbackSpeed(), 2.0);
    emit second.logFileStats(100);
    QCOMPARE(c.totalTime(), QStringLiteral("01m:40s"));
    // Both links are local and the controller lives on until cleanup(), so it has to let go before
    // they are destroyed.
    c.setLink(nullptr);
}

// Without a link the requests are dropped. The controller shows only what a link reports, so
// neither its values nor its signals may change here.
void TestLogReplayLink::controllerWithoutLinkDoesNothing()
{
    LogReplayLinkController& c = *_controller;
    QSignalSpy playing(&c, &LogReplayLinkController::isPlayingChanged);
    QSignalSpy percent(&c, &LogReplayLinkController::percentCompleteChanged);
    c.setIsPlaying(true);
    c.setPercentComplete(50);
    QCOMPARE(playing.count(), 0);
    QCOMPARE(percent.count(), 0);
    QVERIFY(!c.isPlaying());
    QCOMPARE(c.percentComplete(), 0.0);
}

void TestLogReplayLink::controllerIsQmlType()
{
    // The types have to be registered before a component that imports them is compiled.
    vyrRegisterQmlTypes(nullptr, _toolbox);
    QQmlEngine engine;
    QQmlComponent creatable(&engine);
    // Setting the speed in QML shows that the property can be written there and not just read.
    creatable.setData("import Tarvelin 1.0\nLogReplayLinkController { playbackSpeed: 5 }\n", QUrl());
    // create() hands the object to its caller, so the unique_ptr deletes it, and does so before
    // the engine goes.
    std::unique_ptr<QObject> object(creatable.create());
    QVERIFY2(object, qPrintable(creatable.errorString()));
    QVERIFY(qobject_cast<LogReplayLinkController*>(object.get()));
    QCOMPARE(object->property("playbackSpeed").toDouble(), 5.0);

    QQmlComponent refOnly(&engine);
    refOnly.setData("import Tarvelin 1.0\nLogReplayLink {}\n", QUrl());
    // The link type is known to QML by name, so that properties can use it, but it cannot be
    // created there; the error text tells why.
    QVERIFY(!refOnly.create());
    QVERIFY2(refOnly.errorString().contains(QStringLiteral("Reference only")), qPrintable(refOnly.errorString()));
}

// Unlike the link manager's tests, this runs with Qt's full application object for the test build
// rather than the one without a user interface; the event loop it brings also delivers the reports
// queued from the link threads.
QTEST_MAIN(TestLogReplayLink)
#include "tst_LogReplayLink.moc"
