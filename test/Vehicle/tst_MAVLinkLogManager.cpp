/*
 * Runs the log manager on real files in a temporary folder and checks the outcome on disk, in
 * QSettings, in its signals and in the requests that reach a local server. The save path is set
 * before each test; list and upload tests then write their files before makeManager, so that the
 * new manager finds them. Uploads start from selected entries and finish in the event loop, while
 * streaming tests connect a scripted vehicle and start and stop a log. Calling makeManager a
 * second time stands for a restart of the program. One HTTPS server serves all tests, so request
 * counts are compared with a count taken beforehand.
 */
#include "MAVLinkLogManager.h"

#include "AppSettings.h"
#include "Fact.h"
#include "LoopbackHttpsServer.h"
#include "MockLogServer.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"
#include "VyrToolbox.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// A failed check marks the test as failed but returns only from this helper; the calling test goes
// on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

// A file that cannot be opened reads as empty, so compare the result with content that is not
// empty.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// The parts of a multipart form body: name and content, in order.
QList<QPair<QString, QByteArray>> formParts(const LoopbackHttpServer::Request& request)
{
    QList<QPair<QString, QByteArray>> parts;
    const QByteArray contentType = request.header("Content-Type");
    const int        at          = contentType.indexOf("boundary=");
    // Without a boundary there are no parts, and the caller's comparison of names fails.
    if (at < 0) {
        return parts;
    }
    QByteArray boundary = contentType.mid(at + 9);
    // The boundary may be quoted in the header, but the body uses it without the quotes.
    if (boundary.startsWith('"')) {
        boundary = boundary.mid(1, boundary.size() - 2);
    }
    const QByteArray      delimiter = "--" + boundary;
    QList<QByteArray>     pieces;
    int                   from = request.body.indexOf(delimiter);
    while (from >= 0) {
        const int next = request.body.indexOf(delimiter, from + delimiter.size());
        // The closing delimiter has no successor. A part is cut only between two delimiters, so
        // nothing after the last one is taken.
        if (next < 0) {
            break;
        }
        // Leaves out the line break after this delimiter and the one before the next. With a 10
        // byte delimiter at 0 and the next at 50, the piece starts at 12 and is 36 long, ending at
        // 48.
        pieces << request.body.mid(from + delimiter.size() + 2, next - from - delimiter.size() - 4);
        from = next;
    }
    for (const QByteArray& piece : pieces) {
        // The first blank line ends the part's header; later ones belong to the content, which may
        // be binary.
        const int        headEnd = piece.indexOf("\r\n\r\n");
        const QByteArray head    = piece.left(headEnd);
        // Takes the first match, which matters for the file part: filename=" contains the same
        // text but comes after the name. The 6 skips name=" itself.
        const int        nameAt  = head.indexOf("name=\"") + 6;
        parts << qMakePair(QString::fromUtf8(head.mid(nameAt, head.indexOf('"', nameAt) - nameAt)), piece.mid(headEnd + 4));
    }
    return parts;
}

} // namespace

// The log manager: its settings, the list of streamed files, the upload of selected files to a
// TLS server on loopback, and the stream from a scripted PX4 vehicle.
class tst_MAVLinkLogManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void settingsDefaultsAndStoredValues();
    void fileListKeepsEachFilesPath();
    void deleteSkipsFilesInUse();
    void uploadPostsTheForm();
    void uploadDeletesAfterwards();
    void uploadFailures_data();
    void uploadFailures();
    void cancelEndsTheSeries();
    void onlyHttpsUploads();
    void missingFileFailsAndGoesOn();
    void streamsIntoAFile();
    void deniedStartDeletesTheFile();
    void secondStartIsIgnored();
    void autoStartFollowsArming();
    void otherAutopilotsNeverStart();
    void noSavePathNoFiles();

private:
    MAVLinkLogManager* makeManager();
    MockVehiclePeer*   connectVehicle(MAV_AUTOPILOT autopilot = MAV_AUTOPILOT_PX4);
    // Usable only between init and cleanup, while _save holds a folder.
    QString            logFolder() const { return QDir(_save->path()).filePath(AppSettings::logDirectory); }
    // The index is a place in the current list, so it shifts when an entry before it is deleted.
    MAVLinkLogFiles*   entry(int index) const { return qobject_cast<MAVLinkLogFiles*>(_manager->logFiles()->get(index)); }
    int                commandCount(int command) const;

    VehicleTestFixture                 _fixture;
    std::unique_ptr<QTemporaryDir>     _save;
    std::unique_ptr<MAVLinkLogManager> _manager;
    std::unique_ptr<MockLogServer>     _logServer;
    // Started once and kept for the whole run; its list of received requests grows from test to
    // test.
    LoopbackHttpsServer                _https;
    Vehicle*                           _vehicle = nullptr;
};

void tst_MAVLinkLogManager::initTestCase()
{
    QVERIFY2(_https.start(), qPrintable(_https.errorText()));
    // Each path stands for one outcome, which a test picks through the upload URL.
    _https.setStatus("/upload", 200, "{\"ok\":true}");
    _https.setStatus("/broken", 500, "oops");
    _https.setDropped("/dropped");
    // Never answers, so an upload to it stays under way until it is cancelled.
    _https.setSilent("/stalled");
}

void tst_MAVLinkLogManager::init()
{
    _fixture.setUp();
    _save.reset(new QTemporaryDir);
    QVERIFY(_save->isValid());
    // Must come before makeManager, since the manager takes its log folder from this setting.
    _fixture.toolbox()->settingsManager()->appSettings()->savePath()->setRawValue(_save->path());
}

void tst_MAVLinkLogManager::cleanup()
{
    // The manager goes first, while the toolbox, the vehicle and the folder it works with still
    // exist. The log server follows before tearDown because it was built on the fixture's peer,
    // and the folder is removed last.
    _manager.reset();
    _logServer.reset();
    _vehicle = nullptr;
    _fixture.tearDown();
    _save.reset();
}

MAVLinkLogManager* tst_MAVLinkLogManager::makeManager()
{
    // The new manager is constructed before the old one is deleted, but it is given the toolbox
    // only after that. Fetch entries again through entry() afterwards.
    _manager.reset(new MAVLinkLogManager(nullptr, nullptr));
    _manager->setToolbox(_fixture.toolbox());
    return _manager.get();
}

MockVehiclePeer* tst_MAVLinkLogManager::connectVehicle(MAV_AUTOPILOT autopilot)
{
    MockVehiclePeer* peer = _fixture.addLinkWithPeer();
    if (!peer) {
        return nullptr;
    }
    // The autopilot type and the log server are put in place before the peer connects, so they
    // hold from the first exchange on.
    peer->setAutopilot(autopilot);
    _logServer.reset(new MockLogServer(peer));
    _vehicle = _fixture.connectPeer(*peer, 30000);
    // A null result covers each kind of failure, and callers check it with QVERIFY before using
    // the peer.
    if (!_vehicle || !_fixture.waitForManagerPhases()) {
        return nullptr;
    }
    return peer;
}

// Counts all such commands the peer has received so far, repeats included. It needs a connected
// peer.
int tst_MAVLinkLogManager::commandCount(int command) const
{
    int count = 0;
    for (const mavlink_message_t& message : _fixture.peer()->received(MAVLINK_MSG_ID_COMMAND_LONG)) {
        // The comparison adds 1 or 0.
        count += mavlink_msg_command_long_get_command(&message) == command;
    }
    return count;
}

void tst_MAVLinkLogManager::settingsDefaultsAndStoredValues()
{
    makeManager();
    QSettings settings;
    settings.beginGroup(MAVLinkLogManager::kGroup);
    QCOMPARE(settings.value("Email").toString(), QString());
    QCOMPARE(settings.value("Description").toString(), QString("Tarvelin Session"));
    // No upload service until the user names one.
    QVERIFY(settings.contains("LogURL"));
    // A key that is absent also reads as an empty string, so the check with contains is what
    // proves that the default was stored.
    QCOMPARE(settings.value("LogURL").toString(), QString());
    QCOMPARE(settings.value("VideoURL").toString(), QString());
    QCOMPARE(settings.value("EnableAutoUpload").toBool(), false);
    QCOMPARE(settings.value("EnableAutoStart").toBool(), false);
    QCOMPARE(settings.value("EnableDelete").toBool(), false);
    QCOMPARE(settings.value("WindSpeed").toInt(), -1);
    QCOMPARE(settings.value("RateKey").toString(), QString("notset"));
    QCOMPARE(settings.value("PublicLog").toBool(), false);
    // The same holds for false: toBool() gives it for an absent key too.
    QVERIFY(settings.contains("PublicLog") && settings.contains("EnableAutoUpload"));

    // Values the user chose stay.
    settings.setValue("PublicLog", true);
    settings.setValue("EnableAutoUpload", true);
    settings.setValue("WindSpeed", 8);
    // Writes the values out before the next manager reads its settings.
    settings.sync();
    makeManager();
    QVERIFY(_manager->publicLog());
    QVERIFY(_manager->enableAutoUpload());
    QCOMPARE(_manager->windSpeed(), 8);

    QSignalSpy changed(_manager.get(), &MAVLinkLogManager::uploadURLChanged);
    _manager->setUploadURL(QStringLiteral("https://logs.example.com/upload"));
    _manager->setUploadURL(QString());
    QCOMPARE(_manager->uploadURL(), QString());
    // One signal for setting the address and one for clearing it. No upload is started, so the
    // address is never contacted.
    QCOMPARE(changed.count(), 2);
    _manager->setFeedback("not stored");
    QSettings again;
    // Searches the keys of all groups, and leaves out the first letter so that either case is
    // found.
    QVERIFY(!again.childKeys().contains("Feedback") && !again.allKeys().join(',').contains("eedback"));
}

void tst_MAVLinkLogManager::fileListKeepsEachFilesPath()
{
    QVERIFY(QDir().mkpath(logFolder()));
    const QString folder = logFolder();
    writeFile(folder + "/c.ulg", QByteArray(300, 'c'));
    writeFile(folder + "/c.uploaded", QByteArray());
    // Entry names end at the first dot, so this file and a.ulg are both listed as "a" and only the
    // path tells them apart.
    writeFile(folder + "/a.b.ulg", QByteArray(20, 'b'));
    writeFile(folder + "/a.ulg", QByteArray(10, 'a'));
    writeFile(folder + "/notes.txt", "not a log");
    // A folder with the right suffix must not be listed as a log.
    QVERIFY(QDir().mkpath(folder + "/sub.ulg"));
    makeManager();

    QCOMPARE(_manager->logFiles()->count(), 3);
    QStringList names;
    // A set, because the order of the two entries named "a" is left open.
    QSet<quint32> sizes;
    for (int i = 0; i < 3; ++i) {
        names << entry(i)->name();
        sizes << entry(i)->size();
    }
    QCOMPARE(names, QStringList({ "a", "a", "c" }));
    QCOMPARE(sizes, QSet<quint32>({ 10, 20, 300 }));
    MAVLinkLogFiles* c = entry(2);
    QVERIFY(c->uploaded());
    QCOMPARE(c->size(), 300u);

    // Deleting the "a" of a.b.ulg removes that file, not a.ulg.
    MAVLinkLogFiles* ab = entry(0)->size() == 20 ? entry(0) : entry(1);
    // The entry was picked by its size of 20. Its path must be the file's own, because one rebuilt
    // from the name would point at a.ulg.
    QCOMPARE(ab->filePath(), folder + "/a.b.ulg");
    QSignalSpy changed(_manager.get(), &MAVLinkLogManager::logFilesChanged);
    ab->setSelected(true);
    _manager->deleteLog();
    QCOMPARE(changed.count(), 1);
    QVERIFY(!QFile::exists(folder + "/a.b.ulg"));
    QCOMPARE(readFile(folder + "/a.ulg"), QByteArray(10, 'a'));
    // With one "a" gone, c moves from index 2 to index 1.
    QCOMPARE(_manager->logFiles()->count(), 2);

    // Deleting c takes its marker with it.
    entry(1)->setSelected(true);
    _manager->deleteLog();
    QVERIFY(!QFile::exists(folder + "/c.ulg"));
    QVERIFY(!QFile::exists(folder + "/c.uploaded"));
}

// The vehicle is connected before the manager exists, the reverse of the streaming tests, so it
// has to be made active once more.
void tst_MAVLinkLogManager::deleteSkipsFilesInUse()
{
    QVERIFY(connectVehicle());
    makeManager();
    // The manager follows the vehicle from its next activation on.
    _fixture.manager()->setActiveVehicle(nullptr);
    _fixture.manager()->setActiveVehicle(_vehicle);
    QTRY_VERIFY(_manager->canStartLog());
    _manager->startLogging();
    QCOMPARE(_manager->logFiles()->count(), 1);
    MAVLinkLogFiles* writing = entry(0);
    QVERIFY(writing->writing());
    writing->setSelected(true);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Not deleting a log file in use"));
    _manager->deleteLog();
    QCOMPARE(_manager->logFiles()->count(), 1);
    QVERIFY(QFile::exists(writing->filePath()));
    // The entry stays but loses its selection, so a later delete does not pick it up again.
    QVERIFY(!writing->selected());
}

void tst_MAVLinkLogManager::uploadPostsTheForm()
{
    QVERIFY(QDir().mkpath(logFolder()));
    QByteArray bytes(200000, '\0');
    for (int i = 0; i < bytes.size(); ++i) {
        // Since 31 is odd, any 256 bytes in a row take every value once, among them zeros and line
        // breaks. The upload must carry them unchanged.
        bytes[i] = char(i * 31 + 7);
    }
    writeFile(logFolder() + "/001-2024-05-06-14-03-59-120.ulg", bytes);
    writeFile(logFolder() + "/002-2024-05-06-15-00-00-000.ulg", "second");
    // An empty file with this suffix is all that marks the log beside it as uploaded.
    writeFile(logFolder() + "/002-2024-05-06-15-00-00-000.uploaded", QByteArray());
    makeManager();
    // A named object, so that it lives until the test ends; an unnamed one would be gone before
    // the upload begins.
    LoopbackHttpsServer::TrustedTestCertificate trust(_https.certificate());
    _manager->setEmailAddress("pilot@example.com");
    _manager->setUploadURL(_https.url("/upload").toString());
    // The feedback and the video address are left empty on purpose: the form must then carry "None
    // Given" and "None".
    _manager->setFeedback(QString());
    _manager->setVideoURL(QString());
    _manager->setPublicLog(false);
    _manager->setWindSpeed(5);
    _manager->setRating("good");
    _manager->setDescription("Evening flight");

    QSignalSpy succeed(_manager.get(), &MAVLinkLogManager::succeed);
    QSignalSpy failed(_manager.get(), &MAVLinkLogManager::failed);
    QSignalSpy response(_manager.get(), &MAVLinkLogManager::readyRead);
    const int  before = _https.receivedRequests().size();
    entry(0)->setSelected(true);
    entry(1)->setSelected(true);  // already uploaded: only deselected
    _manager->uploadLog();
    // Checked before the event loop runs again: uploadLog returns with the transfer under way and
    // the entry already deselected.
    QVERIFY(_manager->uploading());
    QVERIFY(entry(0)->uploading());
    QVERIFY(!entry(0)->selected());
    QTRY_COMPARE(succeed.count(), 1);
    // The success signal may come before the series is closed, so both are waited for.
    QTRY_VERIFY(!_manager->uploading());
    QVERIFY(!entry(1)->selected());
    QCOMPARE(failed.count(), 0);
    QCOMPARE(response.first().first().toByteArray(), QByteArray("{\"ok\":true}"));
    // Just one more request, so the log that was already marked was not sent again.
    QCOMPARE(_https.receivedRequests().size(), before + 1);
    QVERIFY(entry(0)->uploaded());
    QVERIFY(!entry(0)->uploading());
    QCOMPARE(entry(0)->progress(), 1.0);
    // The marker is written beside the log under the same base name.
    QVERIFY(QFile::exists(logFolder() + "/001-2024-05-06-14-03-59-120.uploaded"));

    const LoopbackHttpServer::Request request = _https.receivedRequests().last();
    QCOMPARE(request.method, QByteArray("POST"));
    const auto parts = formParts(request);
    QStringList names;
    for (const auto& part : parts) {
        names << part.first;
    }
    // Compares the order of the fields too; the indexes below rely on it.
    QCOMPARE(names, QStringList({ "email", "description", "source", "version", "type", "windSpeed", "rating", "public",
                                  "feedback", "videoUrl", "filearg" }));
    QCOMPARE(parts[0].second, QByteArray("pilot@example.com"));
    QCOMPARE(parts[1].second, QByteArray("Evening flight"));
    QCOMPARE(parts[2].second, QByteArray("Tarvelin"));
    QCOMPARE(parts[3].second, QCoreApplication::applicationVersion().toUtf8());
    QCOMPARE(parts[4].second, QByteArray("flightreport"));
    QCOMPARE(parts[5].second, QByteArray("5"));
    QCOMPARE(parts[6].second, QByteArray("good"));
    QCOMPARE(parts[7].second, QByteArray("false"));
    QCOMPARE(parts[8].second, QByteArray("None Given"));
    QCOMPARE(parts[9].second, QByteArray("None"));
    QCOMPARE(parts[10].second, bytes);
    QVERIFY(request.body.contains("name=\"filearg\"; filename=\"001-2024-05-06-14-03-59-120.ulg\""));

    // The marker survives a restart.
    makeManager();
    QVERIFY(entry(0)->uploaded());
}

void tst_MAVLinkLogManager::uploadDeletesAfterwards()
{
    QVERIFY(QDir().mkpath(logFolder()));
    writeFile(logFolder() + "/a.ulg", "log bytes");
    makeManager();
    LoopbackHttpsServer::TrustedTestCertificate trust(_https.certificate());
    _manager->setEmailAddress("pilot@example.com");
    _manager->setUploadURL(_https.url("/upload").toString());
    _manager->setDeleteAfterUpload(true);
    QSignalSpy succeed(_manager.get(), &MAVLinkLogManager::succeed);
    entry(0)->setSelected(true);
    _manager->uploadLog();
    QTRY_COMPARE(succeed.count(), 1);
    QTRY_VERIFY(!_manager->uploading());
    // The entry, the log and the marker must all be gone, or a restart would list the log again or
    // leave a stray marker.
    QCOMPARE(_manager->logFiles()->count(), 0);
    QVERIFY(!QFile::exists(logFolder() + "/a.ulg"));
    QVERIFY(!QFile::exists(logFolder() + "/a.uploaded"));
}

void tst_MAVLinkLogManager::uploadFailures_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("500") << "/broken";
    QTest::newRow("dropped") << "/dropped";
}

void tst_MAVLinkLogManager::uploadFailures()
{
    QFETCH(QString, path);
    QVERIFY(QDir().mkpath(logFolder()));
    writeFile(logFolder() + "/a.ulg", "log bytes");
    writeFile(logFolder() + "/b.ulg", "more bytes");
    makeManager();
    LoopbackHttpsServer::TrustedTestCertificate trust(_https.certificate());
    _manager->setEmailAddress("pilot@example.com");
    _manager->setUploadURL(_https.url(path).toString());
    QSignalSpy failed(_manager.get(), &MAVLinkLogManager::failed);
    QSignalSpy succeed(_manager.get(), &MAVLinkLogManager::succeed);
    entry(0)->setSelected(true);
    entry(1)->setSelected(true);
    // Registered twice, once for each selected file, as one registration covers one message.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Log Upload Error: "));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Log Upload Error: "));
    _manager->uploadLog();
    // Each failure goes on with the next selected file.
    QTRY_COMPARE(failed.count(), 2);
    QTRY_VERIFY(!_manager->uploading());
    QCOMPARE(succeed.count(), 0);
    QVERIFY(!entry(0)->uploaded() && !entry(1)->uploaded());
    QVERIFY(!entry(0)->uploading() && !entry(1)->uploading());
    // Without a marker the log can be selected and uploaded again later.
    QVERIFY(!QFile::exists(logFolder() + "/a.uploaded"));
}

void tst_MAVLinkLogManager::cancelEndsTheSeries()
{
    QVERIFY(QDir().mkpath(logFolder()));
    writeFile(logFolder() + "/a.ulg", "log bytes");
    writeFile(logFolder() + "/b.ulg", "more bytes");
    makeManager();
    LoopbackHttpsServer::TrustedTestCertificate trust(_https.certificate());
    _manager->setEmailAddress("pilot@example.com");
    _manager->setUploadURL(_https.url("/stalled").toString());
    QSignalSpy failed(_manager.get(), &MAVLinkLogManager::failed);
    const int  before = _https.receivedRequests().size();
    entry(0)->setSelected(true);
    entry(1)->setSelected(true);
    _manager->uploadLog();
    // Waits until the request has reached the server, so that the cancel meets a running transfer.
    QTRY_COMPARE(_https.receivedRequests().size(), before + 1);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Log Upload Error: "));
    _manager->cancelUpload();
    // Cancelling also clears the files still waiting. A plain failure would go on with them.
    QVERIFY(!entry(1)->selected());
    QTRY_COMPARE(failed.count(), 1);
    QTRY_VERIFY(!_manager->uploading());
    // The second file never reached the server.
    QCOMPARE(_https.receivedRequests().size(), before + 1);
    QVERIFY(!entry(0)->uploaded());
}

void tst_MAVLinkLogManager::onlyHttpsUploads()
{
    QVERIFY(QDir().mkpath(logFolder()));
    writeFile(logFolder() + "/a.ulg", "log bytes");
    writeFile(logFolder() + "/b.ulg", "more bytes");
    makeManager();
    LoopbackHttpServer plain;
    QVERIFY(plain.start());
    // Would answer an upload with success, so anything sent by mistake shows up among its
    // requests.
    plain.setStatus("/upload", 200, "ok");
    _manager->setEmailAddress("pilot@example.com");
    // Refused as it is entered: the address before stays (none), and the page is told.
    const QString httpsUrl = QStringLiteral("https://logs.example.com/upload");
    _manager->setUploadURL(httpsUrl);
    // Both spies start after the accepted address was set, so they count only what the refused one
    // causes.
    QSignalSpy refused(_manager.get(), &MAVLinkLogManager::uploadURLRefused);
    QSignalSpy changed(_manager.get(), &MAVLinkLogManager::uploadURLChanged);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not an https address"));
    _manager->setUploadURL(plain.url("/upload").toString());
    QCOMPARE(refused.count(), 1);
    // A refusal also emits the change signal, although the value stays the same.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(_manager->uploadURL(), httpsUrl);
    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("%1/LogURL").arg(MAVLinkLogManager::kGroup)).toString(), httpsUrl);

    // One stored by an older version is dropped at start; nothing is sent in the clear.
    settings.setValue(QStringLiteral("%1/LogURL").arg(MAVLinkLogManager::kGroup), plain.url("/upload").toString());
    settings.sync();
    makeManager();
    QCOMPARE(_manager->uploadURL(), QString());
    _manager->setEmailAddress("pilot@example.com");
    QSignalSpy failed(_manager.get(), &MAVLinkLogManager::failed);
    entry(0)->setSelected(true);
    entry(1)->setSelected(true);
    _manager->uploadLog();
    // With no address the series never starts, so there is no failure to report either.
    QCOMPARE(failed.count(), 0);
    QVERIFY(!_manager->uploading());
    QVERIFY(!entry(0)->uploading() && !entry(1)->uploading());
    // Gives a wrongly started request time to arrive before its absence is checked.
    QTest::qWait(200);
    QCOMPARE(plain.receivedRequests().size(), 0);
}

void tst_MAVLinkLogManager::missingFileFailsAndGoesOn()
{
    QVERIFY(QDir().mkpath(logFolder()));
    writeFile(logFolder() + "/a.ulg", "log bytes");
    writeFile(logFolder() + "/b.ulg", "more bytes");
    makeManager();
    // Removed after the list was built, so the entry is still there while its file is not.
    QVERIFY(QFile::remove(logFolder() + "/a.ulg"));
    LoopbackHttpsServer::TrustedTestCertificate trust(_https.certificate());
    _manager->setEmailAddress("pilot@example.com");
    _manager->setUploadURL(_https.url("/upload").toString());
    QSignalSpy failed(_manager.get(), &MAVLinkLogManager::failed);
    QSignalSpy succeed(_manager.get(), &MAVLinkLogManager::succeed);
    entry(0)->setSelected(true);
    entry(1)->setSelected(true);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Log file missing:"));
    _manager->uploadLog();
    // The missing file fails inside uploadLog itself. No waiting is needed, and the next file is
    // already uploading when the call returns.
    QCOMPARE(failed.count(), 1);
    QVERIFY(!entry(0)->uploading());
    QVERIFY(entry(1)->uploading());
    QTRY_COMPARE(succeed.count(), 1);
    QTRY_VERIFY(!_manager->uploading());
    QVERIFY(entry(1)->uploaded());
    QVERIFY(!entry(0)->uploaded());
}

void tst_MAVLinkLogManager::streamsIntoAFile()
{
    makeManager();
    MockVehiclePeer* peer = connectVehicle();
    QVERIFY(peer);
    QTRY_VERIFY(_manager->canStartLog());
    QSignalSpy running(_manager.get(), &MAVLinkLogManager::logRunningChanged);
    _manager->startLogging();
    QVERIFY(_manager->logRunning());
    QTRY_COMPARE(commandCount(MAV_CMD_LOGGING_START), 1);
    QCOMPARE(_manager->logFiles()->count(), 1);
    MAVLinkLogFiles* file = entry(0);
    QVERIFY(file->writing());
    // The folder starts out empty, so the first log gets number 001.
    QVERIFY(QFileInfo(file->filePath()).fileName().startsWith("001-"));

    QByteArray expected("ULog\x01\x12\x35\x01\x00\x00\x00\x00\x00\x00\x00\x00", 16);
    const QByteArray m1 = QByteArray("\x05\x00" "Ihello", 8);
    // The literal is split because D, a, b and c are hex digits, which the escape \x00 would
    // otherwise swallow.
    const QByteArray m2 = QByteArray("\x03\x00" "Dabc", 6);
    // The second message is cut after two bytes: this packet carries 16 + 8 + 2 = 26 bytes and the
    // next one the other 4. The file must join them to 30 bytes without a gap.
    _logServer->sendLoggingData(0, 0, expected + m1 + m2.left(2));
    _logServer->sendLoggingData(1, 4, m2.mid(2), true);
    expected += m1 + m2;
    QTRY_COMPARE(file->size(), quint32(expected.size()));
    // The acknowledged one is acknowledged.
    QTRY_VERIFY(peer->receivedCount(MAVLINK_MSG_ID_LOGGING_ACK) >= 1);

    _manager->stopLogging();
    QVERIFY(!_manager->logRunning());
    // One change for the start and one for the stop.
    QCOMPARE(running.count(), 2);
    QVERIFY(!file->writing());
    QTRY_COMPARE(commandCount(MAV_CMD_LOGGING_STOP), 1);
    QCOMPARE(readFile(file->filePath()), expected);

    // Data after the run is dropped.
    QTest::ignoreMessage(QtWarningMsg, "MAVLink log data received when not expected.");
    QSignalSpy data(_vehicle, &Vehicle::mavlinkLogData);
    _logServer->sendLoggingData(2, 0, m1);
    // Waits until the vehicle has passed the late data on; otherwise the file would be compared
    // before there was anything to drop.
    QTRY_VERIFY(data.count() >= 1);
    QCOMPARE(readFile(file->filePath()), expected);
}

void tst_MAVLinkLogManager::deniedStartDeletesTheFile()
{
    makeManager();
    MockVehiclePeer* peer = connectVehicle();
    QVERIFY(peer);
    // Refuses the start command alone and accepts all others, so connecting works as usual.
    peer->setCommandHandler([](const mavlink_command_long_t& command, bool) {
        return command.command == MAV_CMD_LOGGING_START ? MAV_RESULT_DENIED : MAV_RESULT_ACCEPTED;
    });
    QTRY_VERIFY(_manager->canStartLog());
    QTest::ignoreMessage(QtWarningMsg, "Start MAVLink log command denied.");
    _manager->startLogging();
    // Kept as a copy, because the entry is removed once the refusal arrives.
    const QString path = entry(0)->filePath();
    // The file is created at once, before the vehicle has answered the command.
    QVERIFY(QFile::exists(path));
    QTRY_VERIFY(!_manager->canStartLog());
    QVERIFY(!_manager->logRunning());
    QCOMPARE(_manager->logFiles()->count(), 0);
    QVERIFY(!QFile::exists(path));

    _manager->startLogging();
    QCOMPARE(_manager->logFiles()->count(), 0);
    QTest::qWait(200);
    // After a refusal, a further start neither creates a file nor sends the command again.
    QCOMPARE(commandCount(MAV_CMD_LOGGING_START), 1);
}

void tst_MAVLinkLogManager::secondStartIsIgnored()
{
    makeManager();
    QVERIFY(connectVehicle());
    QTRY_VERIFY(_manager->canStartLog());
    _manager->startLogging();
    // Moves the fixture's clock so that the two starts do not fall on the same time.
    _fixture.clock.advance(5);
    _manager->startLogging();
    QCOMPARE(_manager->logFiles()->count(), 1);
    QVERIFY(entry(0)->writing());
    QTRY_COMPARE(commandCount(MAV_CMD_LOGGING_START), 1);
    _manager->stopLogging();
    QVERIFY(!entry(0)->writing());
}

void tst_MAVLinkLogManager::autoStartFollowsArming()
{
    makeManager();
    MockVehiclePeer* peer = connectVehicle();
    QVERIFY(peer);
    QTRY_VERIFY(_manager->canStartLog());
    _manager->setEnableAutoStart(true);
    // Arming is reported in the heartbeat, and that alone has to start the log; the test makes no
    // call to startLogging.
    peer->sendHeartbeat(MAV_MODE_FLAG_SAFETY_ARMED | MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, 0, MAV_STATE_ACTIVE);
    QTRY_VERIFY(_manager->logRunning());
    QTRY_COMPARE(commandCount(MAV_CMD_LOGGING_START), 1);
    // The same heartbeat without the armed flag must stop the log again.
    peer->sendHeartbeat(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, 0, MAV_STATE_STANDBY);
    QTRY_VERIFY(!_manager->logRunning());
    QTRY_COMPARE(commandCount(MAV_CMD_LOGGING_STOP), 1);
    QCOMPARE(_manager->logFiles()->count(), 1);
    QVERIFY(!entry(0)->writing());
}

void tst_MAVLinkLogManager::otherAutopilotsNeverStart()
{
    makeManager();
    QVERIFY(connectVehicle(MAV_AUTOPILOT_ARDUPILOTMEGA));
    // Gives the manager time to allow logging, so that the check below means more than that
    // nothing has happened yet.
    QTest::qWait(100);
    QVERIFY(!_manager->canStartLog());
    _manager->startLogging();
    QVERIFY(!_manager->logRunning());
    QCOMPARE(_manager->logFiles()->count(), 0);
    QTest::qWait(200);
    QCOMPARE(commandCount(MAV_CMD_LOGGING_START), 0);
}

void tst_MAVLinkLogManager::noSavePathNoFiles()
{
    // Undoes the path set in init, and does so before the manager is built.
    _fixture.toolbox()->settingsManager()->appSettings()->savePath()->setRawValue(QString());
    // An empty folder name could turn a file name into one in the working directory, or with a
    // leading slash into one in the root. Both places are checked at the end.
    const QString cwd = QDir::currentPath();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not create MAVLink log download path:"));
    makeManager();
    QVERIFY(_manager->loggingDisabled());
    QVERIFY(connectVehicle());
    QTest::qWait(100);
    QVERIFY(!_manager->canStartLog());
    _manager->startLogging();
    QVERIFY(!_manager->logRunning());
    QCOMPARE(_manager->logFiles()->count(), 0);
    QCOMPARE(QDir(cwd).entryList({ "*.ulg" }, QDir::Files), QStringList());
    QCOMPARE(QDir("/").entryList({ "*.ulg" }, QDir::Files), QStringList());
}

QTEST_MAIN(tst_MAVLinkLogManager)
#include "tst_MAVLinkLogManager.moc"
