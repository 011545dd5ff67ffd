/*
 * Tests how LogDownloadController lists, downloads, cancels and erases a vehicle's logs, with a
 * MockLogServer answering in the vehicle's place and a temporary folder taking the files. A test
 * calls connect(), adds logs to the server, lists them with listAll(), selects rows and calls
 * download(), then compares row status, written bytes and the requests the server recorded.
 * Replies need the Qt event loop, while time-outs need the fixture's manual clock, so a test must
 * drive both; runUntil() does this for the longer downloads. The controller's switch for
 * communication-lost detection is checked along the way: off while it works, on again afterwards.
 */
#include "LogDownloadController.h"

#include "AppSettings.h"
#include "MockLogServer.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "SettingsManager.h"
#include "UAS.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VehicleTestFixture.h"
#include "VyrMapEngine.h"
#include "VyrToolbox.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QFile>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <functional>
#include <memory>

#include <sys/resource.h>

namespace {

// The same size and seed give the same bytes, so a test can build the expected content again
// instead of keeping it. Different seeds keep logs distinguishable, which shows up data written to
// the wrong file or offset.
QByteArray patternBytes(int size, quint32 seed = 7)
{
    QByteArray bytes(size, '\0');
    quint32    x = seed;
    for (int i = 0; i < size; ++i) {
        // Unsigned arithmetic wraps modulo 2^32, so the overflow is well defined. The top byte is
        // taken because the low bits of such a generator repeat after short periods.
        x        = x * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(x >> 24);
    }
    return bytes;
}

// Narrows to the 16-bit pair in which the server records list requests, because QCOMPARE needs the
// same type on both sides.
QPair<uint16_t, uint16_t> range(int start, int end)
{
    return qMakePair(static_cast<uint16_t>(start), static_cast<uint16_t>(end));
}

// A file that cannot be opened reads as empty, so a missing file fails a comparison with expected
// content instead of needing its own check.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The on-board log list and download against a scripted vehicle on loopback UDP; time-outs run
// on the manual protocol clock.
class tst_LogDownloadController : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void noLogs();
    void listInRanges();
    void listRetriesGiveUp();
    void downloadsChunkByChunk();
    void ardupilotNumbersFromOne();
    void refusedData_data();
    void refusedData();
    void grownLogIsReadToItsEnd_data();
    void grownLogIsReadToItsEnd();
    void grownLogNeverCutBelowWhatItHolds_data();
    void grownLogNeverCutBelowWhatItHolds();
    void endlessLogIsBounded_data();
    void endlessLogIsBounded();
    void staleChunkDataIgnoredQuietly();
    void listCountsEntriesAsTheyArrive();
    void deletePartialSparesLogTakingItsName();
    void hostileVehicleIsPaced_data();
    void hostileVehicleIsPaced();
    void progressShowsPercentAndTimeLeft();
    void emptyLogCompletesAtOnce();
    void nameTakenGetsSuffix();
    void unwritableFolderEndsInError();
    void diskFillingUpSaysDiskFull();
    void tooLargeForFreeSpace_data();
    void tooLargeForFreeSpace();
    void shortDataStaysMissing();
    void lostBinsAskedAtOnce();
    void lostLastBinWaitsShort();
    void seededLossCompletesIdentical();
    void cancelKeepsPartialFile();
    void vehicleLossEndsDownload();
    void destructionEndsDownload();
    void eraseAllRelists();

private:
    bool connect(MAV_AUTOPILOT autopilot = MAV_AUTOPILOT_PX4);
    bool listAll();
    /// Runs until done(); while the vehicle sends nothing the manual clock moves on by the data
    /// time-out, so that lost replies are asked for again.
    bool runUntil(const std::function<bool()>& done, int timeoutMs = 60000);
    // Reads through _vehicle, so it must not be called before connect() or once the vehicle is
    // gone.
    bool communicationLostEnabled() const { return _vehicle->vehicleLinkManager()->communicationLostEnabled(); }
    QString onlyFile() const;

    VehicleTestFixture                     _fixture;
    // Both raw pointers belong to objects handed out by the fixture; they are cleared before its
    // tearDown() and never deleted here.
    MockVehiclePeer*                       _peer    = nullptr;
    Vehicle*                               _vehicle = nullptr;
    std::unique_ptr<MockLogServer>         _server;
    std::unique_ptr<LogDownloadController> _controller;
    std::unique_ptr<QTemporaryDir>         _folder;
    // Real time since the last log data reached the vehicle's UAS. runUntil() uses it to tell a
    // quiet link from a busy one.
    QElapsedTimer                          _lastData;
};

void tst_LogDownloadController::init()
{
    _fixture.setUp();
    _folder.reset(new QTemporaryDir);
    QVERIFY(_folder->isValid());
}

void tst_LogDownloadController::cleanup()
{
    // The controller goes first, while its vehicle and folder still exist: destroying it during a
    // download still restores communication-lost detection and tidies the file. The server goes
    // before the fixture because it was built on the fixture's peer. The folder goes last.
    _controller.reset();
    _server.reset();
    _vehicle = nullptr;
    _peer    = nullptr;
    _fixture.tearDown();
    _folder.reset();
}

// Brings up link, peer, server, vehicle and controller in that order, and returns false at the
// first step that fails. It returns bool because a QVERIFY in a helper would leave only the
// helper, not the test. Its name hides QObject::connect, so signal connections in this class must
// be written with the QObject:: prefix.
bool tst_LogDownloadController::connect(MAV_AUTOPILOT autopilot)
{
    _peer = _fixture.addLinkWithPeer();
    if (!_peer) {
        return false;
    }
    // Autopilot type and log server are in place before the vehicle connects, so it is met with
    // both from the start.
    _peer->setAutopilot(autopilot);
    _server.reset(new MockLogServer(_peer));
    _vehicle = _fixture.connectPeer(*_peer, 30000);
    // The vehicle must also be the active one, since the controller is given the manager and not a
    // vehicle.
    if (!_vehicle || !_fixture.waitForManagerPhases() || _fixture.manager()->activeVehicle() != _vehicle) {
        return false;
    }
    QObject::connect(_vehicle->uas(), &UASInterface::logData, this, [this]() { _lastData.restart(); });
    // Started here as well as on data, because a QElapsedTimer that was never started has no
    // defined elapsed time.
    _lastData.start();
    _controller.reset(new LogDownloadController(_fixture.manager(), _fixture.toolbox()->settingsManager()->appSettings()));
    return true;
}

// done() is tested before anything else, so a condition that already holds returns true without
// handling events or moving the clock. The limit counts real time, since the manual clock stands
// still unless someone advances it.
bool tst_LogDownloadController::runUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer wall;
    wall.start();
    while (!done()) {
        if (wall.hasExpired(timeoutMs)) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // The clock moves only when the server has finished sending and 30 ms of real time passed
        // without data. Advancing earlier would make replies still under way count as lost and add
        // requests.
        if (!_server->sending() && _lastData.hasExpired(30)) {
            _fixture.clock.advance(LogDownloadController::kDataTimeoutMs);
            // Restarting spaces the jumps at least 30 ms apart, which gives the request set off by
            // one time-out time to be answered before the next one.
            _lastData.restart();
        }
    }
    return true;
}

bool tst_LogDownloadController::listAll()
{
    // refresh() sets requestingList() before it returns, so the wait below cannot end before the
    // listing has begun. The count check then fails a listing that ended with the wrong number of
    // rows.
    _controller->refresh();
    return runUntil([this]() { return !_controller->requestingList(); }) && _controller->model()->count() == _server->logCount();
}

QString tst_LogDownloadController::onlyFile() const
{
    const QStringList files = QDir(_folder->path()).entryList(QDir::Files);
    // Empty when the folder holds no file and also when it holds several. A test that compares
    // content through this therefore also proves that no second file was left behind.
    return files.size() == 1 ? QDir(_folder->path()).filePath(files.first()) : QString();
}

void tst_LogDownloadController::noLogs()
{
    QVERIFY(connect());
    QSignalSpy listing(_controller.get(), &LogDownloadController::requestingListChanged);
    _controller->refresh();
    QVERIFY(_controller->requestingList());
    QVERIFY(!communicationLostEnabled());
    QTRY_VERIFY(!_controller->requestingList());
    QCOMPARE(_controller->model()->count(), 0);
    // Two changes: on inside refresh(), off when the reply came. A third would mean that the
    // listing started again.
    QCOMPARE(listing.count(), 2);
    QVERIFY(communicationLostEnabled());
    QCOMPARE(_server->listRequests().size(), 1);
    // The size of the list is unknown at first, so the first request asks for 50 entries, 0 to 49.
    QCOMPARE(_server->listRequests().first(), range(0, 49));
}

void tst_LogDownloadController::listInRanges()
{
    QVERIFY(connect());
    for (int i = 0; i < 120; ++i) {
        // Log i holds 10 + i bytes, so the size identifies the row: row 119 must show 129.
        _server->addLog(QByteArray(10 + i, 'x'), QDateTime(QDate(2023, 5, 7), QTime(9, 12, 44)));
    }
    _controller->refresh();
    VyrLogModel* model = _controller->model();
    // All 120 rows exist as soon as the first entries tell the total, although only 0 to 49 were
    // asked for. Rows 50 to 119 stay "Pending" until their own entry comes.
    QTRY_COMPARE(model->count(), 120);
    QTRY_VERIFY(model->get(49)->received());
    QVERIFY(!model->get(50)->received());
    QCOMPARE(model->get(50)->status(), QString("Pending"));
    QVERIFY(_controller->requestingList());

    // 500 ms after the last entry the gap is asked for as one range.
    _fixture.clock.advance(LogDownloadController::kDataTimeoutMs);
    QTRY_VERIFY(!_controller->requestingList());
    QCOMPARE(_server->listRequests().size(), 2);
    // The second request covers all 70 missing rows; the limit of 50 holds for the first request
    // only.
    QCOMPARE(_server->listRequests().at(1), range(50, 119));
    QCOMPARE(model->get(119)->size(), 129u);
    QCOMPARE(model->get(119)->status(), QString("Available"));
    QCOMPARE(model->get(119)->time(), QDateTime(QDate(2023, 5, 7), QTime(9, 12, 44)));
    // An index one past the last row gives null, not a fresh or clamped entry.
    QVERIFY(model->get(120) == nullptr);
    QVERIFY(communicationLostEnabled());
}

void tst_LogDownloadController::listRetriesGiveUp()
{
    QVERIFY(connect());
    for (int i = 0; i < 6; ++i) {
        _server->addLog(QByteArray(100, 'x'));
    }
    _server->setSilentEntries({ 2, 3 });
    _controller->refresh();
    // Row 5 is the last entry to arrive, so once it is in, only 2 and 3 are open and the clock may
    // move.
    QTRY_VERIFY(_controller->model()->count() == 6 && _controller->model()->get(5)->received());
    for (int retry = 1; retry <= LogDownloadController::kListRetries; ++retry) {
        _fixture.clock.advance(_controller->requestingList() ? LogDownloadController::kListTimeoutMs : 0);
        // The request travels over the link, so its arrival is waited for before the next
        // time-out. Each retry asks for rows 2 to 3 alone and not for the whole list.
        QTRY_COMPARE(_server->listRequests().size(), 1 + retry);
        QCOMPARE(_server->listRequests().last(), range(2, 3));
    }
    QVERIFY(_controller->requestingList());
    // After the last retry one more time-out ends the listing within the clock call itself, hence
    // the plain QVERIFY below. Rows that did arrive stay usable.
    _fixture.clock.advance(LogDownloadController::kListTimeoutMs);
    QVERIFY(!_controller->requestingList());
    QCOMPARE(_controller->model()->get(2)->status(), QString("Error: the vehicle did not list this log"));
    QCOMPARE(_controller->model()->get(3)->status(), QString("Error: the vehicle did not list this log"));
    QCOMPARE(_controller->model()->get(4)->status(), QString("Available"));
    QVERIFY(communicationLostEnabled());
}

void tst_LogDownloadController::downloadsChunkByChunk()
{
    QVERIFY(connect());
    const QByteArray bytes = patternBytes(100000);
    _server->addLog(bytes, QDateTime(QDate(2023, 5, 7), QTime(9, 12, 44)));
    _server->addLog(patternBytes(50, 3));
    QVERIFY(listAll());
    _controller->model()->get(0)->setSelected(true);

    bool commLostSeenOff = false;
    // The state is sampled inside the signal because detection must already be off when the
    // download is announced. The |= keeps that sighting when the later signal for the end finds it
    // on again.
    QObject::connect(_controller.get(), &LogDownloadController::downloadingLogsChanged, this,
                     [&]() { commLostSeenOff |= _controller->downloadingLogs() && !communicationLostEnabled(); });
    _controller->download(_folder->path());
    QVERIFY(commLostSeenOff);
    QTRY_VERIFY(!_controller->downloadingLogs());

    QCOMPARE(_controller->model()->get(0)->status(), QString("Downloaded"));
    QCOMPARE(_controller->model()->get(1)->status(), QString("Available"));
    const QString file = onlyFile();
    // Month and day carry no leading zero while the time does. The PX4 default of connect() gives
    // the .ulg ending; the ArduPilot test expects .bin.
    QCOMPARE(QFileInfo(file).fileName(), QString("log_0_2023-5-7-09-12-44.ulg"));
    QCOMPARE(readFile(file), bytes);
    const auto requests = _server->dataRequests();
    QCOMPARE(requests.size(), 3);
    QCOMPARE(requests[0].offset, 0u);
    // A chunk is 512 bins of 90 bytes, 46080 in all.
    QCOMPARE(requests[0].count, 46080u);
    QCOMPARE(requests[1].offset, 46080u);
    QCOMPARE(requests[1].count, 46080u);
    QCOMPARE(requests[2].offset, 92160u);
    // Requests are rounded up to whole bins: 100000 - 92160 leaves 7840 bytes, which need 88 bins
    // or 7920 bytes. The range asked for therefore ends at 100080, 80 bytes past the log.
    QCOMPARE(requests[2].count, 7920u);
    QCOMPARE(requests[2].id, uint16_t(0));
    QVERIFY(communicationLostEnabled());
}

void tst_LogDownloadController::ardupilotNumbersFromOne()
{
    QVERIFY(connect(MAV_AUTOPILOT_ARDUPILOTMEGA));
    // The server now numbers logs from 1 while rows still start at 0, so row 0 must turn into id 1
    // in requests and in the file name.
    _server->setIdsFromOne(true);
    const QByteArray first = patternBytes(1000, 1);
    _server->addLog(first);
    _server->addLog(patternBytes(200, 2));
    QVERIFY(listAll());
    QCOMPARE(_controller->model()->get(0)->size(), 1000u);
    QCOMPARE(_controller->model()->get(1)->size(), 200u);
    // The list shows the vehicle's own numbers.
    QCOMPARE(_controller->model()->get(0)->vehicleId(), 1u);
    QCOMPARE(_controller->model()->get(1)->vehicleId(), 2u);

    _controller->model()->get(0)->setSelected(true);
    _controller->download(_folder->path());
    QTRY_VERIFY(!_controller->downloadingLogs());
    QCOMPARE(_controller->model()->get(0)->status(), QString("Downloaded"));
    QCOMPARE(_server->dataRequests().first().id, uint16_t(1));
    // The log was added without a time, which gives UnknownDate in the name.
    const QString file = onlyFile();
    // Named as listed: the vehicle's log 1.
    QCOMPARE(QFileInfo(file).fileName(), QString("log_1_UnknownDate.bin"));
    QCOMPARE(readFile(file), first);
}

void tst_LogDownloadController::refusedData_data()
{
    QTest::addColumn<int>("forcedCount");
    QTest::addColumn<QString>("reason");
    // A block without data says that the log has ended. At offset 0 of a log listed with 500 bytes
    // this contradicts the list, so the download ends with its own message and not with the count
    // of vain requests.
    QTest::newRow("count 0") << 0 << "Error: the vehicle has no data at offset 0 of the listed 500 bytes";
    // A log data message carries 90 bytes at most, so 91 is the first impossible count and 255 the
    // largest the 8-bit field can hold. 500 bytes make six bins, the last at 5 * 90 = 450, which
    // is why the last problem names that offset.
    QTest::newRow("count 91") << 91 << "Error: 14 requests in a row brought no new data from the vehicle "
                                       "(last problem: a data block claiming 91 bytes at offset 450 (90 at most))";
    QTest::newRow("count 255") << 255 << "Error: 14 requests in a row brought no new data from the vehicle "
                                         "(last problem: a data block claiming 255 bytes at offset 450 (90 at most))";
}

void tst_LogDownloadController::refusedData()
{
    // Nothing of it is written; the download ends with the reason on the row and no file.
    QFETCH(int, forcedCount);
    QFETCH(QString, reason);
    QVERIFY(connect());
    _server->addLog(patternBytes(500));
    _server->addLog(patternBytes(90));
    QVERIFY(listAll());
    _server->setForcedCount(forcedCount);
    VyrLogEntry* entry = _controller->model()->get(0);
    entry->setSelected(true);
    // The warnings are expected here and would only flood the output.
    QLoggingCategory::setFilterRules(QStringLiteral("default.warning=false"));
    _controller->download(_folder->path());
    const bool ended = runUntil([this]() { return !_controller->downloadingLogs(); });
    // The rules hold for the whole process, so they are reset before the first check: a failing
    // QVERIFY returns at once and would leave warnings off for the tests that follow.
    QLoggingCategory::setFilterRules(QString());
    QVERIFY(ended);
    QCOMPARE(entry->status(), reason);
    QVERIFY(onlyFile().isEmpty());
    QVERIFY(_controller->keptPartialFiles().isEmpty());
    // Refresh, Download and Erase are theirs again: a new download runs.
    _server->setForcedCount(-1);
    _controller->model()->get(1)->setSelected(true);
    _controller->download(_folder->path());
    QVERIFY(runUntil([this]() { return !_controller->downloadingLogs(); }));
    QCOMPARE(_controller->model()->get(1)->status(), QString("Downloaded"));
}

void tst_LogDownloadController::grownLogIsReadToItsEnd_data()
{
    // A log still being written when it was listed: the vehicle serves what it holds since.
    QTest::addColumn<int>("held");
    QTest::addColumn<bool>("endOfFileReply");
    QTest::addColumn<QString>("status");
    // The last chunk asked for by the listed size reaches to 100080, so it already covers the real
    // end. The bin at 99990 comes with 80 bytes instead of 90, and that marks the end.
    QTest::newRow("ends in a short bin") << 100070 << true << "Downloaded";
    // 138240 is exactly three chunks, so its last bin is full and shows no end. Only a reply
    // without data to a request past it does.
    QTest::newRow("ends at a chunk's end") << 138240 << true << "Downloaded";
    // Five chunks make 230400 bytes; the sixth ends in a short bin of 85 bytes at 249930.
    QTest::newRow("grows by several chunks") << 250015 << true << "Downloaded";
    // Nothing tells where it ends: the copy is not called complete.
    QTest::newRow("no answer past its end") << 138240 << false
        << "Error: the log grew after it was listed with 100000 bytes, and the vehicle sent nothing past 138240 bytes";
}

void tst_LogDownloadController::grownLogIsReadToItsEnd()
{
    QFETCH(int, held);
    QFETCH(bool, endOfFileReply);
    QFETCH(QString, status);
    QVERIFY(connect(MAV_AUTOPILOT_ARDUPILOTMEGA));
    _server->setIdsFromOne(true);
    _server->setEndOfFileReply(endOfFileReply);
    const QByteArray bytes = patternBytes(held, 21);
    // The list says 100000 bytes while the server holds more or less than that by the row's own
    // figure; only the listed size is known to the controller before the download.
    _server->addLogWithSize(bytes, 100000);
    QVERIFY(listAll());
    VyrLogEntry* entry = _controller->model()->get(0);
    QCOMPARE(entry->size(), 100000u);
    entry->setSelected(true);
    QLoggingCategory::setFilterRules(QStringLiteral("default.warning=false"));
    _controller->download(_folder->path());
    const bool ended = runUntil([this]() { return !_controller->downloadingLogs(); });
    QLoggingCategory::setFilterRules(QString());
    QVERIFY(ended);
    QCOMPARE(entry->status(), status);
    // Every byte the vehicle has, and no more.
    QCOMPARE(readFile(onlyFile()), bytes);
    if (endOfFileReply) {
        // Once the end is known, the row takes over the real size. Without that proof the same
        // full content counts as a partial file, so the operator can still find or delete it.
        QCOMPARE(entry->size(), static_cast<uint>(held));
        QVERIFY(_controller->keptPartialFiles().isEmpty());
    } else {
        QCOMPARE(_controller->keptPartialFiles(), QStringList{ onlyFile() });
    }
}

void tst_LogDownloadController::grownLogNeverCutBelowWhatItHolds_data()
{
    // Listed with 100000 bytes, holding 200000: once the read is past 120000 (in chunk 2, from
    // 92160), one stray short copy of a bin arrives. It is no end of the log.
    QTest::addColumn<quint32>("offset");
    QTest::addColumn<int>("count");
    // The offsets are all multiples of 90, as real bins are, and lie in chunk 2. Two are below the
    // listed 100000 bytes, which the log must hold in any case; two are above that but below the
    // 120000 already read.
    QTest::newRow("5 bytes at 92160, below the listed end") << 92160u << 5;
    QTest::newRow("no data at 92250, below the listed end") << 92250u << 0;
    QTest::newRow("5 bytes at 100080, below what is written") << 100080u << 5;
    QTest::newRow("no data at 110070, below what is written") << 110070u << 0;
}

void tst_LogDownloadController::grownLogNeverCutBelowWhatItHolds()
{
    QFETCH(quint32, offset);
    QFETCH(int, count);
    QVERIFY(connect(MAV_AUTOPILOT_ARDUPILOTMEGA));
    _server->setIdsFromOne(true);
    const QByteArray bytes = patternBytes(200000, 33);
    _server->addLogWithSize(bytes, 100000);
    QVERIFY(listAll());
    VyrLogEntry* entry = _controller->model()->get(0);
    entry->setSelected(true);
    bool sent = false;
    QObject::connect(_vehicle->uas(), &UASInterface::logData, this,
                     [&](UASInterface*, uint32_t ofs, uint16_t, uint8_t, const uint8_t*) {
                         // The window starts above all four stray offsets, so real data beyond
                         // them has been seen, and it ends where chunk 2 does. The flag is set
                         // before sending so that the stray block goes out once.
                         if (!sent && ofs >= 120000 && ofs < 138240) {
                             sent = true;
                             // The bytes are the true ones for that offset and only the count is
                             // short, so a wrong size or a truncated file can come only from
                             // taking the block as the end.
                             _server->sendLogData(1, offset, static_cast<uint8_t>(count), bytes.mid(static_cast<int>(offset), count));
                         }
                     });
    QLoggingCategory::setFilterRules(QStringLiteral("default.warning=false"));
    _controller->download(_folder->path());
    const bool ended = runUntil([this]() { return !_controller->downloadingLogs(); });
    QLoggingCategory::setFilterRules(QString());
    QVERIFY(ended);
    // Without this the test would also pass if the stray block had never been sent.
    QVERIFY(sent);
    QCOMPARE(entry->status(), QString("Downloaded"));
    QCOMPARE(entry->size(), 200000u);
    QCOMPARE(readFile(onlyFile()), bytes);
}

void tst_LogDownloadController::endlessLogIsBounded_data()
{
    // A vehicle serves full bins at every offset asked for, past the 1000 bytes it listed.
    QTest::addColumn<qint64>("diskBytes");      // the download folder's disk, as the query says
    QTest::addColumn<QString>("statusStart");
    QTest::addColumn<qint64>("keptBytes");
    // The disk would be full long before: the listed part is kept, and the reserve stays free.
    QTest::newRow("16 MiB disk") << qint64(16) * 1024 * 1024 << QStringLiteral("Error: disk full: ") << qint64(1000);
    // Room enough: read on to its bound, then stopped.
    QTest::newRow("large disk") << qint64(1) << QStringLiteral("Error: the log grew after it was listed with 1000 bytes; it is read to 1049576 bytes at most")
                                << qint64(1013760);
}

void tst_LogDownloadController::endlessLogIsBounded()
{
    QFETCH(qint64, diskBytes);
    QFETCH(QString, statusStart);
    QFETCH(qint64, keptBytes);
    if (diskBytes == 1) {
        // Stands for a disk of 1 TiB, too large to play a part.
        diskBytes = qint64(1024) * 1024 * 1024 * 1024;
    }
    QVERIFY(connect());
    // The listed part is taken from the same endless sequence, so the whole kept file can be
    // compared with one run of it.
    _server->addLog(MockLogServer::endlessBytes(0, 1000));
    _server->setEndless(true);
    QVERIFY(listAll());
    // A small disk without a real one: what the folder's files take is gone from it.
    const QString folderPath = _folder->path();
    // Free space is worked out anew at each query from what lies in the folder, so it shrinks as
    // the download writes.
    _controller->setFreeSpaceQuery([&](const QString&) {
        qint64 used = 0;
        for (const QFileInfo& info : QDir(folderPath).entryInfoList(QDir::Files)) {
            used += info.size();
        }
        return diskBytes - used;
    });
    VyrLogEntry* entry = _controller->model()->get(0);
    entry->setSelected(true);
    QLoggingCategory::setFilterRules(QStringLiteral("default.warning=false"));
    _controller->download(folderPath);
    // Twice the usual limit, as over 1 MB goes through the link in blocks of 90 bytes.
    const bool ended = runUntil([this]() { return !_controller->downloadingLogs(); }, 120000);
    QLoggingCategory::setFilterRules(QString());
    QVERIFY(ended);
    QVERIFY2(entry->status().startsWith(statusStart), qPrintable(entry->status()));
    // What arrived is kept, whole and in order.
    QCOMPARE(_controller->keptPartialFiles(), QStringList{ onlyFile() });
    QCOMPARE(readFile(onlyFile()), MockLogServer::endlessBytes(0, static_cast<int>(keptBytes)));
    // Nothing was asked for past the bound.
    for (const MockLogServer::DataRequest& request : _server->dataRequests()) {
        // A request may start at 1013760 at the latest, below 1013760 + 46080 = 1059840. One at
        // the next chunk start would fail.
        QVERIFY2(request.offset < keptBytes + LogDownloadJob::kChunkSize, qPrintable(QString::number(request.offset)));
    }
}

void tst_LogDownloadController::staleChunkDataIgnoredQuietly()
{
    // Data of a chunk already complete (replies still on their way once the next chunk is asked
    // for) is ignored, and not with a warning each.
    QVERIFY(connect());
    const QByteArray bytes = patternBytes(100000, 8);
    _server->addLog(bytes);
    QVERIFY(listAll());
    QObject::connect(_server.get(), &MockLogServer::dataRequested, this, [this]() {
        // The second request means that chunk 0 is complete. The 40 stale bins cover offsets 0 to
        // 3599 of it and are filled with 0xff, so the content check would show any that got
        // written.
        if (_server->dataRequests().size() == 2) {
            for (int bin = 0; bin < 40; ++bin) {
                _server->sendLogData(0, static_cast<uint32_t>(bin * 90), 90, QByteArray(90, '\xff'));
            }
        }
    });
    // A message handler is a plain function pointer, so the lambda cannot capture; static
    // variables are how it reaches the list and the previous handler. They outlive the call, hence
    // the clear().
    static QStringList warnings;
    warnings.clear();
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (type == QtWarningMsg) {
            warnings << text;
        }
        // Passing messages on keeps QtTest's own logging working.
        previous(type, context, text);
    });
    _controller->model()->get(0)->setSelected(true);
    _controller->download(_folder->path());
    const bool ended = runUntil([this]() { return !_controller->downloadingLogs(); });
    // Put back before any check can return, or later tests would run with this handler.
    qInstallMessageHandler(previous);
    QVERIFY(ended);
    QCOMPARE(_controller->model()->get(0)->status(), QString("Downloaded"));
    QCOMPARE(readFile(onlyFile()), bytes);
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
}

void tst_LogDownloadController::listCountsEntriesAsTheyArrive()
{
    // The list is complete once every row has its entry, whatever the order, with repeats and
    // entries for no row in between.
    QVERIFY(connect());
    for (int i = 0; i < 5; ++i) {
        _server->addLog(QByteArray(100, 'x'));
    }
    // With the server silent on all five rows, the entries can be fed in by hand in a chosen
    // order. The clock does not move, so no retry interferes.
    _server->setSilentEntries({ 0, 1, 2, 3, 4 });
    _controller->refresh();
    QTRY_COMPARE(_server->listRequests().size(), 1);
    UASInterface* uas = _vehicle->uas();
    // The message is swallowed once, and the test fails if it does not come.
    QTest::ignoreMessage(QtWarningMsg, "Received log entry for out-of-bound index: 9");
    // Seven entries for five rows, with row 2 left out. Counting messages would end the listing
    // after the fifth one (3, 3, 0, 4, 9), while rows 1 and 2 are still open.
    for (int id : { 3, 3, 0, 4, 9, 0, 1 }) {
        _controller->_logEntry(uas, 0, 100 + static_cast<uint32_t>(id), static_cast<uint16_t>(id), 5, 4);
        QVERIFY2(_controller->requestingList(), qPrintable(QString("after entry %1").arg(id)));
    }
    QCOMPARE(_controller->model()->count(), 5);
    _controller->_logEntry(uas, 0, 102, 2, 5, 4);
    // Row 2 was the last one open, and its entry ends the listing within the call.
    QVERIFY(!_controller->requestingList());
    for (int i = 0; i < 5; ++i) {
        // Each size is 100 plus the id, which shows that every entry landed on its own row despite
        // the order.
        QCOMPARE(_controller->model()->get(i)->size(), 100u + i);
    }
    // A new listing counts afresh.
    _server->setSilentEntries({});
    QVERIFY(listAll());
    QCOMPARE(_server->listRequests().size(), 2);
}

void tst_LogDownloadController::deletePartialSparesLogTakingItsName()
{
    // A cancelled download keeps its file; the operator removes it by hand, and the next
    // download of the log takes the free name: deleting the partial files spares that log.
    QVERIFY(connect());
    const QByteArray bytes = patternBytes(9000, 13);
    _server->addLog(bytes);
    QVERIFY(listAll());
    _server->setAnswerData(false);
    VyrLogEntry* entry = _controller->model()->get(0);
    entry->setSelected(true);
    _controller->download(_folder->path());
    QTRY_COMPARE(_server->dataRequests().size(), 1);
    // 400 ms stay under the full data time-out, so the block arrives as a late answer to the first
    // request.
    _fixture.clock.advance(400);
    _server->sendLogData(0, 0, 90, bytes.left(90));
    QTRY_VERIFY(entry->status() != QLatin1String("Waiting"));
    _controller->cancel();
    const QString partial = onlyFile();
    QCOMPARE(_controller->keptPartialFiles(), QStringList{ partial });
    QVERIFY(QFile::remove(partial));

    _server->setAnswerData(true);
    // Cancelling deselects the rows, so the log must be selected again.
    entry->setSelected(true);
    _controller->download(_folder->path());
    QVERIFY(runUntil([this]() { return !_controller->downloadingLogs(); }));
    QCOMPARE(entry->status(), QString("Downloaded"));
    QCOMPARE(onlyFile(), partial);
    // The name was dropped from the kept list although the file of that name exists again. Had it
    // stayed, deletePartialFiles() would remove the finished log.
    QVERIFY(_controller->keptPartialFiles().isEmpty());
    _controller->deletePartialFiles();
    QCOMPARE(readFile(partial), bytes);
}

void tst_LogDownloadController::hostileVehicleIsPaced_data()
{
    QTest::addColumn<bool>("onlyLastBin");
    QTest::newRow("never sends bin 5") << false;
    QTest::newRow("sends only the last bin of a request") << true;
}

void tst_LogDownloadController::hostileVehicleIsPaced()
{
    // A vehicle that answers but never with what is missing: a few requests at once, then one
    // per full wait, then the download ends with the reason on its row.
    QFETCH(bool, onlyLastBin);
    QVERIFY(connect());
    const QByteArray bytes = patternBytes(9000, 4);
    _server->addLog(bytes);
    QVERIFY(listAll());
    if (onlyLastBin) {
        _server->setOnlyLastBin(true);
    } else {
        // Bin 5 starts at 450. Bins 0 to 4 and 6 to 99 do arrive, so each answer leaves the same
        // gap.
        _server->setNeverSent({ 5 * 90 });
    }
    VyrLogEntry* entry = _controller->model()->get(0);
    entry->setSelected(true);
    _controller->download(_folder->path());

    // The first request, and one at once for each of the fast retries.
    const int atOnce = 2 + LogDownloadController::kFastRetries;
    QTRY_COMPARE(_server->dataRequests().size(), atOnce);
    // Real time passes but the clock stands still, so a further request here would mean that the
    // fast retries have no limit.
    QTest::qWait(100);
    QCOMPARE(_server->dataRequests().size(), atOnce);
    for (int i = 1; i <= LogDownloadController::kDataRetries; ++i) {
        // Stopping 1 ms short and then adding it pins the wait to the full time-out: no request
        // before it, exactly one at it.
        _fixture.clock.advance(LogDownloadController::kDataTimeoutMs - 1);
        QTest::qWait(20);
        QCOMPARE(_server->dataRequests().size(), atOnce + i - 1);
        QVERIFY(_controller->downloadingLogs());
        _fixture.clock.advance(1);
        QTRY_COMPARE(_server->dataRequests().size(), atOnce + i);
    }
    // No clock step is needed any more: the vain answer to the last request ends the download.
    QTRY_VERIFY(!_controller->downloadingLogs());
    const int requests = atOnce + LogDownloadController::kDataRetries;
    // The first request did bring data, so the count in the message leaves it out.
    QCOMPARE(entry->status(), QString("Error: %1 requests in a row brought no new data from the vehicle").arg(requests - 1));
    _fixture.clock.advance(10 * LogDownloadController::kDataTimeoutMs);
    QTest::qWait(50);
    QCOMPARE(_server->dataRequests().size(), requests);
    // What arrived without a gap is kept; with nothing from the start of the log there is no file.
    const QString kept = onlyFile();
    if (onlyLastBin) {
        QVERIFY(kept.isEmpty());
        QVERIFY(_controller->keptPartialFiles().isEmpty());
    } else {
        QCOMPARE(_controller->keptPartialFiles(), QStringList{ kept });
        // Bins 6 to 99 were received but lie behind the gap, so only the first 450 bytes are kept:
        // a partial file never has a hole.
        QCOMPARE(readFile(kept), bytes.left(5 * 90));
    }
    QVERIFY(communicationLostEnabled());
}

void tst_LogDownloadController::progressShowsPercentAndTimeLeft()
{
    QVERIFY(connect());
    _server->addLog(patternBytes(9000));
    QVERIFY(listAll());
    _server->setAnswerData(false);
    VyrLogEntry* entry = _controller->model()->get(0);
    entry->setSelected(true);
    _controller->download(_folder->path());
    QTRY_COMPARE(_server->dataRequests().size(), 1);
    // 90 bytes in 400 ms: 1 % of the log, and the 8910 bytes left take 40 s at that pace.
    _fixture.clock.advance(400);
    _server->sendLogData(0, 0, 90, patternBytes(9000).left(90));
    QTRY_VERIFY(entry->status() != QLatin1String("Waiting"));
    // 90 bytes in 400 ms are 225 a second, and 8910 / 225 = 39.6 gives 40 s. The rate printed
    // beside it is a separate figure, 11 bytes a second here; the time left is not derived from
    // it. The % before " of" is no place marker, as no digit follows it.
    QCOMPARE(entry->status(), QString("1 % of %1, %2/s, 40 s left")
                                  .arg(VyrMapEngine::formatByteSize(9000), VyrMapEngine::formatByteSize(11)));
    _controller->cancel();
}

void tst_LogDownloadController::emptyLogCompletesAtOnce()
{
    QVERIFY(connect());
    _server->addLog(QByteArray());
    _server->addLog(patternBytes(300));
    QVERIFY(listAll());
    _controller->model()->get(0)->setSelected(true);
    _controller->model()->get(1)->setSelected(true);
    _controller->download(_folder->path());
    // Checked before any event is handled: an empty log needs no data, so it finishes inside
    // download() and the batch goes on to the next row.
    QCOMPARE(_controller->model()->get(0)->status(), QString("Downloaded"));
    QTRY_VERIFY(!_controller->downloadingLogs());
    QCOMPARE(_controller->model()->get(1)->status(), QString("Downloaded"));
    QCOMPARE(QFileInfo(QDir(_folder->path()).filePath("log_0_UnknownDate.ulg")).size(), 0);
    QCOMPARE(readFile(QDir(_folder->path()).filePath("log_1_UnknownDate.ulg")), patternBytes(300));
    // Only the second log was asked for.
    QCOMPARE(_server->dataRequests().size(), 1);
    QCOMPARE(_server->dataRequests().first().id, uint16_t(1));
}

void tst_LogDownloadController::nameTakenGetsSuffix()
{
    QVERIFY(connect());
    _server->addLog(patternBytes(400), QDateTime(QDate(2023, 5, 7), QTime(9, 12, 44)));
    QVERIFY(listAll());
    QFile taken(QDir(_folder->path()).filePath("log_0_2023-5-7-09-12-44.ulg"));
    QVERIFY(taken.open(QIODevice::WriteOnly));
    taken.write("keep me");
    taken.close();
    // The second file is empty, yet its name counts as taken: what matters is that a file exists,
    // not what it holds. The log must therefore go to _2.
    QFile alsoTaken(QDir(_folder->path()).filePath("log_0_2023-5-7-09-12-44_1.ulg"));
    QVERIFY(alsoTaken.open(QIODevice::WriteOnly));
    alsoTaken.close();

    _controller->model()->get(0)->setSelected(true);
    // A trailing slash on the folder must not change the result.
    _controller->download(_folder->path() + "/");
    QTRY_VERIFY(!_controller->downloadingLogs());
    QCOMPARE(readFile(taken.fileName()), QByteArray("keep me"));
    QCOMPARE(readFile(QDir(_folder->path()).filePath("log_0_2023-5-7-09-12-44_2.ulg")), patternBytes(400));
}

void tst_LogDownloadController::unwritableFolderEndsInError()
{
    QVERIFY(connect());
    _server->addLog(patternBytes(400));
    _server->addLog(patternBytes(400));
    QVERIFY(listAll());
    // A folder below a plain file cannot be written, whoever runs the test.
    QFile plain(QDir(_folder->path()).filePath("plain"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    _controller->model()->get(0)->setSelected(true);
    _controller->model()->get(1)->setSelected(true);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Failed to create log file:"));
    _controller->download(plain.fileName() + "/logs");
    // The failure shows inside download() itself, before any request goes out, so nothing has to
    // be waited for.
    QVERIFY(!_controller->downloadingLogs());
    QVERIFY2(_controller->model()->get(0)->status().startsWith(QStringLiteral("Error: cannot create ")),
             qPrintable(_controller->model()->get(0)->status()));
    // The rest of the batch is deselected and keeps waiting.
    QCOMPARE(_controller->model()->get(1)->status(), QString("Waiting"));
    QVERIFY(!_controller->model()->get(1)->selected());
    QCOMPARE(_server->dataRequests().size(), 0);
    QVERIFY(communicationLostEnabled());
}

void tst_LogDownloadController::diskFillingUpSaysDiskFull()
{
    // The disk fills up (something else writes to it) during the download: the file cannot grow
    // past its first chunk any more, and the storage then reports no free space.
    QVERIFY(connect());
    const QByteArray bytes = patternBytes(100000, 5);
    _server->addLog(bytes);
    QVERIFY(listAll());
    bool full = false;
    // Reports 1 TiB until the flag is set, which lets the check at the start of the download pass.
    _controller->setFreeSpaceQuery([&full](const QString&) { return full ? qint64(0) : qint64(1) << 40; });
    rlimit saved{};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
    // Writing past the file size limit raises SIGXFSZ, which ends the process by default. Ignored,
    // it lets the write fail with an error that the controller can handle.
    const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
    // Covers an early return from the test. Limit and signal handling belong to the whole process
    // and would otherwise affect the tests that follow.
    auto restore = qScopeGuard([&]() {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, savedSignal);
    });
    // The first data request comes after the space check and before any data is written, so this
    // is the moment to let the disk fill.
    QObject::connect(_server.get(), &MockLogServer::dataRequested, this, [&]() {
        if (!full) {
            full = true;
            rlimit limit = saved;
            // Only the soft limit is lowered, so it can be raised again later. At 46080 bytes the
            // first chunk still fits whole and the second cannot be written.
            limit.rlim_cur = LogDownloadJob::kChunkSize;
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
    });
    VyrLogEntry* entry = _controller->model()->get(0);
    entry->setSelected(true);
    QLoggingCategory::setFilterRules(QStringLiteral("default.warning=false"));
    _controller->download(_folder->path());
    const bool ended = runUntil([this]() { return !_controller->downloadingLogs(); });
    QLoggingCategory::setFilterRules(QString());
    // Restored by hand before the checks, so that reporting their results is not subject to the
    // limit; the guard is dismissed because its work is done here.
    restore.dismiss();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedSignal);
    QVERIFY(ended);
    // The failed write alone reports a file size limit, not a full disk. The reason comes from the
    // free space query, which now answers 0.
    QCOMPARE(entry->status(), QStringLiteral("Error: disk full: cannot write %1").arg(onlyFile()));
    // What arrived before is kept.
    QCOMPARE(readFile(onlyFile()), bytes.left(static_cast<int>(LogDownloadJob::kChunkSize)));
}

void tst_LogDownloadController::tooLargeForFreeSpace_data()
{
    QTest::addColumn<qint64>("freeBytes");
    QTest::addColumn<bool>("fits");
    QTest::newRow("one byte short") << qint64(4999) << false;
    QTest::newRow("none") << qint64(0) << false;
    // The listed size may use the free space to the last byte.
    QTest::newRow("exactly") << qint64(5000) << true;
    // A negative answer means that the free space is not known, which must not block the download.
    QTest::newRow("unknown") << qint64(-1) << true;
}

void tst_LogDownloadController::tooLargeForFreeSpace()
{
    QFETCH(qint64, freeBytes);
    QFETCH(bool, fits);
    QVERIFY(connect());
    const QByteArray bytes = patternBytes(5000);
    _server->addLog(bytes);
    QVERIFY(listAll());
    QString askedFolder;
    _controller->setFreeSpaceQuery([&](const QString& folder) {
        askedFolder = folder;
        return freeBytes;
    });
    _controller->model()->get(0)->setSelected(true);
    if (!fits) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Not enough free space for log file:"));
    }
    _controller->download(_folder->path());
    // Compared as QDir, since the folder may be asked for with a trailing slash.
    QCOMPARE(QDir(askedFolder), QDir(_folder->path()));
    if (!fits) {
        QCOMPARE(_controller->model()->get(0)->status(),
                 QString("Error: not enough free space in %1 (%2 needed, %3 free)")
                     .arg(QDir::toNativeSeparators(_folder->path() + "/"), VyrMapEngine::formatByteSize(5000),
                          VyrMapEngine::formatByteSize(static_cast<quint64>(freeBytes))));
        QVERIFY(!_controller->downloadingLogs());
        QVERIFY(onlyFile().isEmpty());
        // The refusal comes before a file is created or the vehicle is asked for anything.
        QCOMPARE(_server->dataRequests().size(), 0);
    } else {
        QVERIFY(runUntil([this]() { return !_controller->downloadingLogs(); }));
        QCOMPARE(_controller->model()->get(0)->status(), QString("Downloaded"));
        QCOMPARE(readFile(onlyFile()), bytes);
    }
}

void tst_LogDownloadController::shortDataStaysMissing()
{
    // Every reply claims 10 bytes: no bin is whole, nothing counts, the bins are asked again.
    QVERIFY(connect());
    const QByteArray bytes = patternBytes(900);
    _server->addLog(bytes);
    QVERIFY(listAll());
    _server->setForcedCount(10);
    VyrLogEntry* entry = _controller->model()->get(0);
    entry->setSelected(true);
    // 900 bytes make ten bins, the last at 810. Ten bytes there lie below the listed end, so they
    // are not taken for the end of the log.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Ignored short log data: count 10 at offset 810"));
    _controller->download(_folder->path());
    QTRY_VERIFY(!_server->sending() && _server->dataRequests().size() == 1);
    QTest::qWait(100);
    QVERIFY(_controller->downloadingLogs());
    QVERIFY(entry->status() != QLatin1String("Downloaded"));
    // Short replies set off no immediate request; only the time-out does.
    QCOMPARE(_server->dataRequests().size(), 1);

    // Whole bins from now on: the time-out asks for all ten again and the log completes.
    QLoggingCategory::setFilterRules(QStringLiteral("default.warning=false"));
    _server->setForcedCount(-1);
    _fixture.clock.advance(LogDownloadController::kDataTimeoutMs);
    QVERIFY(runUntil([this]() { return !_controller->downloadingLogs(); }));
    QLoggingCategory::setFilterRules(QString());
    QCOMPARE(entry->status(), QString("Downloaded"));
    // The second request starts at 0 again with the full 900 bytes, which proves that none of the
    // short bins was counted.
    QCOMPARE(_server->dataRequests().at(1).offset, 0u);
    QCOMPARE(_server->dataRequests().at(1).count, 900u);
    QCOMPARE(readFile(onlyFile()), bytes);
}

void tst_LogDownloadController::lostBinsAskedAtOnce()
{
    // Bins lost inside a request are asked for as soon as the rest of it is in: the clock never
    // moves, so no time-out can help. Bin 5 is lost twice: the second loss shows when the bin
    // after it comes back.
    QVERIFY(connect());
    const QByteArray bytes = patternBytes(100000, 5);
    _server->addLog(bytes);
    QVERIFY(listAll());
    // Each offset listed drops one reply, so 5 * 90 listed twice loses the first answer and the
    // repeated one.
    _server->dropOnce({ 5 * 90, 5 * 90, 300 * 90, 301 * 90, 46080 + 90 });
    _controller->model()->get(0)->setSelected(true);
    _controller->download(_folder->path());
    QTRY_VERIFY_WITH_TIMEOUT(!_controller->downloadingLogs(), 30000);
    QCOMPARE(_controller->model()->get(0)->status(), QString("Downloaded"));
    QCOMPARE(readFile(onlyFile()), bytes);
    // The chunk first, then each gap: from its first missing bin up to and with the next
    // received one.
    const auto requests = _server->dataRequests();
    QCOMPARE(requests.size(), 7);
    QCOMPARE(requests[0].offset, 0u);
    QCOMPARE(requests[0].count, 46080u);
    for (int i : { 1, 2 }) {
        QCOMPARE(requests[i].offset, 5u * 90);
        // Bin 5 plus the received bin 6, two bins or 180 bytes. Bin 6 serves as the marker: when
        // it comes back without bin 5, the loss is known without a time-out.
        QCOMPARE(requests[i].count, 180u);
    }
    QCOMPARE(requests[3].offset, 300u * 90);
    // Bins 300 and 301 form one gap, and with bin 302 the request has 3 * 90 = 270 bytes. It goes
    // out only after the gap at bin 5 is closed.
    QCOMPARE(requests[3].count, 270u);
    QCOMPARE(requests[4].offset, 46080u);
    // Chunk 1 is asked for once chunk 0 has no gap left.
    QCOMPARE(requests[4].count, 46080u);
    QCOMPARE(requests[5].offset, 46080u + 90);
    QCOMPARE(requests[5].count, 180u);
    QCOMPARE(requests[6].offset, 92160u);
    QCOMPARE(requests[6].count, 7920u);
}

void tst_LogDownloadController::lostLastBinWaitsShort()
{
    // The last bin of a request is lost: nothing tells but the quiet, and the wait for it follows
    // the measured round trip (here nearly nothing) instead of the full time-out.
    QVERIFY(connect());
    const QByteArray bytes = patternBytes(2000, 9);
    _server->addLog(bytes);
    QVERIFY(listAll());
    // 2000 bytes make 23 bins; the last, at 1980, holds 20 bytes. No bin follows it that could
    // reveal the loss.
    _server->dropOnce({ 22 * 90 });
    VyrLogEntry* entry = _controller->model()->get(0);
    entry->setSelected(true);
    _controller->download(_folder->path());
    QTRY_VERIFY(!_server->sending() && _server->dataRequests().size() == 1);
    QTest::qWait(50);
    // Quiet in real time is not enough; the wait runs on the manual clock.
    QCOMPARE(_server->dataRequests().size(), 1);
    QVERIFY(_controller->dataTimeoutMs() < LogDownloadController::kDataTimeoutMs);
    _fixture.clock.advance(_controller->dataTimeoutMs());
    QTRY_COMPARE(entry->status(), QString("Downloaded"));
    QCOMPARE(_server->dataRequests().size(), 2);
    QCOMPARE(_server->dataRequests().at(1).offset, 22u * 90);
    QCOMPARE(readFile(onlyFile()), bytes);

    // A vehicle that stops answering gets a few short waits, then the full one: it is not flooded.
    _server->addLog(bytes);
    QVERIFY(listAll());
    _server->setAnswerData(false);
    _controller->model()->get(1)->setSelected(true);
    _controller->download(_folder->path());
    for (int i = 0; i < LogDownloadController::kFastRetries; ++i) {
        // The short wait measured in the first download still applies at the start of this one,
        // although the log list was read again in between.
        QVERIFY(_controller->dataTimeoutMs() < LogDownloadController::kDataTimeoutMs);
        _fixture.clock.advance(_controller->dataTimeoutMs());
    }
    QCOMPARE(_controller->dataTimeoutMs(), LogDownloadController::kDataTimeoutMs);
    // The first request and one per short wait.
    QTRY_COMPARE(_server->dataRequests().size(), 2 + 1 + LogDownloadController::kFastRetries);
    _fixture.clock.advance(LogDownloadController::kDataTimeoutMs - 1);
    QTest::qWait(50);
    QCOMPARE(_server->dataRequests().size(), 2 + 1 + LogDownloadController::kFastRetries);
    _controller->cancel();
}

void tst_LogDownloadController::seededLossCompletesIdentical()
{
    QVERIFY(connect());
    const QByteArray bytes = patternBytes(100000, 11);
    _server->addLog(bytes);
    QVERIFY(listAll());
    // The fixed seed makes the losses repeatable, with about one reply in twenty dropped.
    _server->setDropRate(0.05, 1234);
    _controller->model()->get(0)->setSelected(true);
    _controller->download(_folder->path());
    QVERIFY(runUntil([this]() { return !_controller->downloadingLogs(); }));
    QCOMPARE(_controller->model()->get(0)->status(), QString("Downloaded"));
    // Makes sure that the run did lose replies, or the comparison would prove nothing.
    QVERIFY(_server->repliesDropped() > 0);
    QCOMPARE(readFile(onlyFile()), bytes);
    // Without loss, 100000 bytes take three requests, so more than three shows that lost bins were
    // asked for again.
    QVERIFY(_server->dataRequests().size() > 3);
}

void tst_LogDownloadController::cancelKeepsPartialFile()
{
    // Cancel keeps what arrived, says where, and the operator deletes it.
    QVERIFY(connect());
    const QByteArray bytes = patternBytes(100000);
    _server->addLog(bytes);
    _server->addLog(patternBytes(100));
    _server->addLog(patternBytes(100));
    QVERIFY(listAll());
    // Bin 10 of the second chunk never comes, so the download stalls with a known amount in order:
    // 46080 + 900 = 46980 bytes.
    _server->setNeverSent({ 46080 + 10 * 90 });
    for (int i = 0; i < 3; ++i) {
        _controller->model()->get(i)->setSelected(true);
    }
    QSignalSpy kept(_controller.get(), &LogDownloadController::keptPartialFilesChanged);
    _controller->download(_folder->path());
    // Both chunks asked for, the gap and its fast retries; then the download waits.
    QTRY_COMPARE(_server->dataRequests().size(), 3 + LogDownloadController::kFastRetries);
    QTest::qWait(50);
    QVERIFY(_controller->downloadingLogs());
    QVERIFY(_controller->keptPartialFiles().isEmpty());
    _controller->cancel();
    QVERIFY(!_controller->downloadingLogs());
    const QString file = onlyFile();
    QVERIFY(!file.isEmpty());
    QCOMPARE(readFile(file), bytes.left(46080 + 10 * 90));
    QCOMPARE(_controller->keptPartialFiles(), QStringList{ file });
    // One change, at the cancel: the file is not reported as kept while the download still runs.
    QCOMPARE(kept.count(), 1);
    for (int i = 0; i < 3; ++i) {
        // Rows 1 and 2 had not begun, yet the cancel covers the whole batch.
        QCOMPARE(_controller->model()->get(i)->status(), QString("Canceled"));
        QVERIFY(!_controller->model()->get(i)->selected());
    }
    QVERIFY(communicationLostEnabled());

    _controller->deletePartialFiles();
    QVERIFY(onlyFile().isEmpty());
    QVERIFY(_controller->keptPartialFiles().isEmpty());
}

void tst_LogDownloadController::vehicleLossEndsDownload()
{
    QVERIFY(connect());
    _server->addLog(patternBytes(100000));
    QVERIFY(listAll());
    _server->setAnswerData(false);
    _controller->model()->get(0)->setSelected(true);
    _controller->download(_folder->path());
    QVERIFY(_controller->downloadingLogs());

    QVERIFY(_fixture.disconnectAllAndWaitForVehicles(30000));
    // The vehicle is gone, so the pointer would dangle.
    _vehicle = nullptr;
    QTRY_VERIFY(!_controller->downloadingLogs());
    // No data had arrived, so there is nothing to keep and no empty file stays behind.
    QVERIFY(onlyFile().isEmpty());
    QCOMPARE(_controller->model()->count(), 0);
    // Nothing runs on: no timer asks a vehicle that is gone.
    _fixture.clock.advance(10 * LogDownloadController::kDataTimeoutMs);
}

void tst_LogDownloadController::destructionEndsDownload()
{
    QVERIFY(connect());
    _server->addLog(patternBytes(100000));
    QVERIFY(listAll());
    _server->setAnswerData(false);
    _controller->model()->get(0)->setSelected(true);
    _controller->download(_folder->path());
    QVERIFY(!communicationLostEnabled());
    _controller.reset();
    // The vehicle outlives the controller here, so a detection left off would stay off for good.
    QVERIFY(communicationLostEnabled());
    QVERIFY(onlyFile().isEmpty());
}

void tst_LogDownloadController::eraseAllRelists()
{
    QVERIFY(connect());
    _server->addLog(patternBytes(10));
    _server->addLog(patternBytes(10));
    QVERIFY(listAll());
    _controller->eraseAll();
    // eraseAll() starts the new listing by itself; the test calls no refresh().
    QTRY_VERIFY(!_controller->requestingList());
    QCOMPARE(_server->eraseRequests(), 1);
    QCOMPARE(_controller->model()->count(), 0);
}

// Runs the private slots as tests, each once per row of its _data function where it has one. The
// moc file is included below because the Q_OBJECT class is defined in this source file and not in
// a header.
QTEST_MAIN(tst_LogDownloadController)
#include "tst_LogDownloadController.moc"
