/*
 * Runs VyrFileDownload against an HTTP server in the same process, where each path is scripted to
 * give a body, a status, a redirect, a slow body or silence. initTestCase() redirects the
 * temporary folder and starts the server before any download. After that, tests usually go through
 * run(), which makes one download and hands back the three values of its completion signal, and
 * then compare these and the saved file with what was scripted. Server and scripts are shared by
 * the whole class, so a test that needs special behaviour sets up a path of its own.
 */
#include <QtTest>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "LoopbackHttpServer.h"
#include "VyrFileDownload.h"

namespace {

// Holds the arguments of downloadComplete in signal order. A success has a local file and an empty
// error text; a failure has an error text and an empty local file.
struct Completion {
    QString remoteFile;
    QString localFile;
    QString errorMsg;
};

// A file that can't be opened reads as empty. The bodies compared with it are not empty, so a
// missing file still fails the comparison.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestVyrFileDownload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void downloads_data();
    void downloads();
    void errors_data();
    void errors();
    void redirectReportsRequestedAddress();
    void redirectChainIsBounded();
    void redirectToOtherSchemeRefused_data();
    void redirectToOtherSchemeRefused();
    void slowServerReportsProgress();
    void cancelledDownload();
    void stalledServerTimesOut_data();
    void stalledServerTimesOut();
    void slowButMovingDownloadGoesOn();
    void sameNameNeverOverwrites();
    void hostileNamesStayInsideFolder_data();
    void hostileNamesStayInsideFolder();
    void refusedBeforeRequest_data();
    void refusedBeforeRequest();
    void localFileOnRequest();
    void sanitizedFileName_data();
    void sanitizedFileName();
    void sizeLimit_data();
    void sizeLimit();

private:
    bool run(VyrFileDownload& downloader, const QString& remote, Completion& completion);
    void checkPrivateLocation(const QString& localFile);

    QScopedPointer<QTemporaryDir> _tmp;
    LoopbackHttpServer            _server;
    // Filled in initTestCase(), which QtTest runs before the _data functions, so downloads_data()
    // can already put it in its rows.
    QByteArray                    _body;
};

void TestVyrFileDownload::initTestCase()
{
    // Everything the downloader saves goes below this folder.
    _tmp.reset(new QTemporaryDir);
    QVERIFY(_tmp->isValid());
    qputenv("TMPDIR", QFile::encodeName(_tmp->path()));
    // Stops here if the platform doesn't take its temporary folder from TMPDIR; the location
    // checks further down would otherwise look in the wrong place. cleanPath() evens out
    // differences such as a trailing slash.
    QCOMPARE(QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::TempLocation)),
             QDir::cleanPath(_tmp->path()));

    QVERIFY(_server.start());
    _body = QByteArray("{\"fileType\":\"FactMetaData\",\"version\":1}");
    _server.setFile("/meta/file.json", _body, "application/json");
    // A path that ends in a slash has content but no file name, which makes the downloader choose
    // a name itself.
    _server.setFile("/meta/", "index page");
    _server.setFile("/", "root page");
    _server.setStatus("/missing.json", 404, "nope");
    _server.setStatus("/broken.json", 500, "oops");
    _server.setFile("/final/target.bin", "redirected body");
    _server.setRedirect("/hop1", "/hop2");
    // The first hop uses a relative address, this one an absolute address and status 301, so a
    // single chain covers both forms.
    _server.setRedirect("/hop2", _server.url("/final/target.bin").toEncoded(), 301);
    _server.setRedirect("/loop", "/loop");
}

// Makes one download and returns true only after exactly one completion. A refusal, ten seconds
// without a completion or a second completion gives false and a warning, and leaves the caller's
// struct as it was. wait() counts only signals that arrive after it is called, so the completion
// has to come from the event loop and not from inside download().
bool TestVyrFileDownload::run(VyrFileDownload& downloader, const QString& remote, Completion& completion)
{
    QSignalSpy spy(&downloader, &VyrFileDownload::downloadComplete);
    if (!downloader.download(remote)) {
        qWarning() << "download() refused" << remote;
        return false;
    }
    if (!spy.wait(10000)) {
        qWarning() << "no downloadComplete for" << remote;
        return false;
    }
    // Exactly one completion per download.
    for (int i = 0; i < 20; i++) {
        // A second completion could still be queued when wait() returns; these rounds deliver it
        // so that the count below can catch it.
        QCoreApplication::processEvents();
    }
    if (spy.count() != 1) {
        qWarning() << "downloadComplete emitted" << spy.count() << "times";
        return false;
    }
    completion.remoteFile = spy.at(0).at(0).toString();
    completion.localFile  = spy.at(0).at(1).toString();
    completion.errorMsg   = spy.at(0).at(2).toString();
    return true;
}

// QVERIFY and QCOMPARE return from this helper only. A failure marks the test as failed, but the
// calling test goes on with its next line.
void TestVyrFileDownload::checkPrivateLocation(const QString& localFile)
{
    // <tmp>/VyrFileDownload-XXXXXX/<per-download>/<name>: a folder of this process, owner only.
    const QFileInfo info(localFile);
    const QDir      perDownload = info.dir();
    QDir            root        = perDownload;
    QVERIFY(root.cdUp());
    // root.path() has no trailing slash, so QFileInfo takes its last part as a name and dir()
    // gives the parent. Canonical paths are compared because the temporary folder may be reached
    // through a symbolic link.
    QCOMPARE(QFileInfo(root.path()).dir().canonicalPath(), QDir(_tmp->path()).canonicalPath());
    QVERIFY(QFileInfo(root.path()).fileName().startsWith("VyrFileDownload-"));
    const QFile::Permissions perms = QFileInfo(root.path()).permissions();
    QVERIFY(!(perms & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther)));
}

void TestVyrFileDownload::downloads_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("200") << "/meta/file.json" << "file.json" << _body;
    // The query contains a slash on purpose: cutting the whole address at its last slash would
    // name the file "b".
    QTest::newRow("query dropped") << "/meta/file.json?x=1&y=a/b" << "file.json" << _body;
    QTest::newRow("empty name") << "/meta/" << "DownloadedFile" << QByteArray("index page");
    // With an empty path the client asks the server for "/", hence the body of the root page.
    QTest::newRow("bare host") << "" << "DownloadedFile" << QByteArray("root page");
}

void TestVyrFileDownload::downloads()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(QByteArray, body);

    VyrFileDownload downloader;
    const QString   remote = _server.url(path).toString();
    if (name == "DownloadedFile") {
        // Does more than keep the log quiet: the test fails if the announced warning doesn't come.
        // It has to be set before the download starts, and the pattern must match the logged text
        // letter by letter.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Unabled to parse filename from remote url"));
    }
    Completion c;
    QVERIFY(run(downloader, remote, c));
    QCOMPARE(c.errorMsg, QString());
    QCOMPARE(c.remoteFile, remote);
    QCOMPARE(QFileInfo(c.localFile).fileName(), name);
    QCOMPARE(readAll(c.localFile), body);
    checkPrivateLocation(c.localFile);
}

void TestVyrFileDownload::sizeLimit_data()
{
    QTest::addColumn<int>("bodySize");
    QTest::addColumn<int>("parts");       // a body sent in parts comes in several progress steps
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<bool>("accepted");

    // The limit itself is still allowed: 4096 bytes pass a limit of 4096, and 4097 do not.
    QTest::newRow("at the limit")         << 4096   << 1 << qint64(4096) << true;
    QTest::newRow("one byte over")        << 4097   << 1 << qint64(4096) << false;
    // Eight parts of about 25000 bytes each, so the first part alone is already over the limit
    // while the rest is still to come.
    QTest::newRow("far over, in parts")   << 200000 << 8 << qint64(4096) << false;
    // A limit of 0 switches the check off.
    QTest::newRow("no limit")             << 200000 << 1 << qint64(0)    << true;
}

void TestVyrFileDownload::sizeLimit()
{
    QFETCH(int, bodySize);
    QFETCH(int, parts);
    QFETCH(qint64, maxBytes);
    QFETCH(bool, accepted);

    // Size and number of parts are both in the path, because two rows use 200000 bytes:
    // "/sized/200000-8.bin" and "/sized/200000-1.bin" keep separate scripts.
    const QString path = QStringLiteral("/sized/%1-%2.bin").arg(bodySize).arg(parts);
    if (parts > 1) {
        _server.setSlowFile(path, QByteArray(bodySize, 'z'), parts, 20);
    } else {
        _server.setFile(path, QByteArray(bodySize, 'z'));
    }
    VyrFileDownload downloader;
    downloader.setMaxBytes(maxBytes);
    if (!accepted) {
        // The number is fixed here and in the error text below, so a new refused row has to use
        // the same limit or these texts must change with it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("more than 4096 bytes"));
    }
    Completion c;
    QVERIFY(run(downloader, _server.url(path).toString(), c));
    if (accepted) {
        QCOMPARE(c.errorMsg, QString());
        QCOMPARE(QFileInfo(c.localFile).size(), qint64(bodySize));
    } else {
        QCOMPARE(c.errorMsg, QStringLiteral("Download failed: larger than 4096 bytes"));
        // A body over the limit yields no path at all, so the caller can't pick up a partial file.
        QCOMPARE(c.localFile, QString());
    }
}

void TestVyrFileDownload::errors_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("error");
    QTest::newRow("404") << "/missing.json" << "Error: File Not Found";
    QTest::newRow("unknown path") << "/nothing/here" << "Error: File Not Found";
    // Only "not found" has a text of its own. Other failures show Qt's error code and not the HTTP
    // status: a 500 answer reads "Error: 401", the value of InternalServerError.
    QTest::newRow("500") << "/broken.json"
                         << QString("Error during download. Error: %1").arg(int(QNetworkReply::InternalServerError));
}

void TestVyrFileDownload::errors()
{
    QFETCH(QString, path);
    QFETCH(QString, error);
    VyrFileDownload downloader;
    Completion      c;
    const QString   remote = _server.url(path).toString();
    QVERIFY(run(downloader, remote, c));
    QCOMPARE(c.remoteFile, remote);
    QCOMPARE(c.localFile, QString());
    QCOMPARE(c.errorMsg, error);
}

void TestVyrFileDownload::redirectReportsRequestedAddress()
{
    VyrFileDownload downloader;
    Completion      c;
    const QString   remote = _server.url("/hop1").toString();
    QVERIFY(run(downloader, remote, c));
    QCOMPARE(c.errorMsg, QString());
    QCOMPARE(c.remoteFile, remote);  // the address asked for, not the last one
    // The name follows the last address of the chain, unlike the reported remote address, which
    // stays the first.
    QCOMPARE(QFileInfo(c.localFile).fileName(), QString("target.bin"));
    QCOMPARE(readAll(c.localFile), QByteArray("redirected body"));

    // The same object can be used again: the redirect count starts afresh.
    QVERIFY(run(downloader, remote, c));
    QCOMPARE(c.errorMsg, QString());
}

void TestVyrFileDownload::redirectChainIsBounded()
{
    VyrFileDownload downloader;
    Completion      c;
    // The server's log already holds requests from earlier tests, so the difference is what
    // counts.
    const int       before = _server.requests().count();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("more than 10 redirects"));
    QVERIFY(run(downloader, _server.url("/loop").toString(), c));
    QCOMPARE(c.localFile, QString());
    QCOMPARE(c.errorMsg, QString("Download failed: more than 10 redirects"));
    // The first request plus ten followed redirects make eleven requests. The eleventh answer is a
    // redirect as well and ends the download without a further request.
    QCOMPARE(_server.requests().count() - before, VyrFileDownload::maxRedirects + 1);
}

void TestVyrFileDownload::redirectToOtherSchemeRefused_data()
{
    QTest::addColumn<QByteArray>("location");
    // QNetworkAccessManager can open file: addresses itself, so without the scheme check a server
    // could make the downloader copy a file from the local disk.
    QTest::newRow("file") << QByteArray("file:///etc/passwd");
    QTest::newRow("ftp") << QByteArray("ftp://127.0.0.1/x");
    QTest::newRow("data") << QByteArray("data:text/plain,hello");
}

void TestVyrFileDownload::redirectToOtherSchemeRefused()
{
    QFETCH(QByteArray, location);
    // Each row replaces the redirect of the row before, which works because the rows run one after
    // another.
    _server.setRedirect("/evil-redirect", location);
    VyrFileDownload downloader;
    Completion      c;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not http or https"));
    QVERIFY(run(downloader, _server.url("/evil-redirect").toString(), c));
    QCOMPARE(c.localFile, QString());
    QVERIFY2(c.errorMsg.startsWith("Download failed: redirect to an address that is not http or https"),
             qPrintable(c.errorMsg));
}

void TestVyrFileDownload::slowServerReportsProgress()
{
    QByteArray body(256 * 1024, 'x');
    for (int i = 0; i < body.size(); i++) {
        // Because 7 and 26 have no common factor, the pattern runs through the whole alphabet.
        // Missing or shifted bytes show up in the comparison, which a body of one repeated letter
        // would hide.
        body[i] = static_cast<char>('a' + (i * 7) % 26);
    }
    // The network layer reports progress at most every 100 ms, so the parts come 120 ms apart.
    _server.setSlowFile("/slow/big.bin", body, 3, 120);

    VyrFileDownload downloader;
    QSignalSpy      progress(&downloader, &VyrFileDownload::downloadProgress);
    Completion      c;
    QVERIFY(run(downloader, _server.url("/slow/big.bin").toString(), c));
    QCOMPARE(c.errorMsg, QString());
    QCOMPARE(readAll(c.localFile), body);

    QVERIFY(progress.count() >= 2);
    // Starts below zero so that a first report of 0 bytes is accepted. From then on the received
    // count may stay level or rise, but not fall.
    qlonglong last = -1;
    for (const QList<QVariant>& args : qAsConst(progress)) {
        QVERIFY(args.at(0).toLongLong() >= last);
        last = args.at(0).toLongLong();
        QCOMPARE(args.at(1).toLongLong(), qlonglong(body.size()));
    }
    // The last report has to reach the full 262144 bytes; stopping short would leave a progress
    // bar unfinished.
    QCOMPARE(last, qlonglong(body.size()));
}

void TestVyrFileDownload::cancelledDownload()
{
    // Fifty parts 20 ms apart take about a second, which leaves time to abort in mid-transfer.
    _server.setSlowFile("/slow/cancel.bin", QByteArray(64 * 1024, 'c'), 50, 20);
    VyrFileDownload downloader;
    QSignalSpy      complete(&downloader, &VyrFileDownload::downloadComplete);
    QSignalSpy      progress(&downloader, &VyrFileDownload::downloadProgress);
    QVERIFY(downloader.download(_server.url("/slow/cancel.bin").toString()));
    // Waiting for the first progress makes sure that the transfer is running when it is aborted.
    QVERIFY(progress.wait(30000));
    // The downloader doesn't hand out its reply, so the test searches its object tree. This relies
    // on the reply being a direct or indirect child of the downloader and on there being one at a
    // time.
    const QList<QNetworkReply*> replies = downloader.findChildren<QNetworkReply*>();
    QCOMPARE(replies.count(), 1);
    replies.first()->abort();
    // Passes whether the completion comes during abort() or later from the event loop.
    QTRY_COMPARE(complete.count(), 1);
    QCOMPARE(complete.at(0).at(1).toString(), QString());
    QCOMPARE(complete.at(0).at(2).toString(), QString("Download cancelled"));
}

void TestVyrFileDownload::stalledServerTimesOut_data()
{
    QTest::addColumn<QString>("path");
    _server.setSilent("/stalled/silent.json");
    // The second half is due an hour later, far beyond any wait here, so the transfer starts
    // normally and then stalls.
    _server.setSlowFile("/stalled/half.bin", QByteArray(64 * 1024, 'h'), 2, 3600 * 1000);
    // The redirect is answered at once and the silence comes after it, so the time limit must also
    // cover the follow-up request.
    _server.setRedirect("/stalled/hop", "/stalled/silent.json");
    QTest::newRow("accepts and never answers") << "/stalled/silent.json";
    QTest::newRow("stops in the middle") << "/stalled/half.bin";
    QTest::newRow("redirect to a silent server") << "/stalled/hop";
}

void TestVyrFileDownload::stalledServerTimesOut()
{
    QFETCH(QString, path);
    VyrFileDownload downloader;
    // Well below the ten seconds that run() waits, so the downloader's own time-out ends the
    // download first. The 1500 ms appear as "1.5 seconds" in the error text.
    downloader.setTransferTimeout(1500);
    Completion c;
    QVERIFY(run(downloader, _server.url(path).toString(), c));
    QCOMPARE(c.localFile, QString());
    QCOMPARE(c.errorMsg, QString("Download timed out: no data for 1.5 seconds"));
}

void TestVyrFileDownload::slowButMovingDownloadGoesOn()
{
    // Ten parts 300 ms apart take longer than the time-out, but none of the pauses does.
    const QByteArray body(10 * 1024, 'm');
    _server.setSlowFile("/slow/moving.bin", body, 10, 300);
    VyrFileDownload downloader;
    // Nine pauses of 300 ms add up to 2700 ms, more than this limit, while a single pause stays
    // far below it. The download therefore succeeds only if arriving data restarts the time limit.
    downloader.setTransferTimeout(2000);
    QCOMPARE(downloader.transferTimeout(), 2000);
    Completion c;
    QVERIFY(run(downloader, _server.url("/slow/moving.bin").toString(), c));
    QCOMPARE(c.errorMsg, QString());
    QCOMPARE(readAll(c.localFile), body);
}

void TestVyrFileDownload::sameNameNeverOverwrites()
{
    // A file of the same name in the temporary folder itself is not touched.
    const QString unrelated = QDir(_tmp->path()).filePath("file.json");
    {
        // The inner block closes the file, so its content is on disk before the downloads begin.
        QFile file(unrelated);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("precious");
    }
    _server.setFile("/other/file.json", "second body");

    // Both downloaders stay alive until the end of the test, so both saved files can be compared
    // side by side.
    VyrFileDownload first;
    VyrFileDownload second;
    Completion      c1, c2;
    QVERIFY(run(first, _server.url("/meta/file.json").toString(), c1));
    QVERIFY(run(second, _server.url("/other/file.json").toString(), c2));
    QCOMPARE(QFileInfo(c1.localFile).fileName(), QString("file.json"));
    // The second file keeps its plain name and gets no counter; the two differ by their folder.
    QCOMPARE(QFileInfo(c2.localFile).fileName(), QString("file.json"));
    QVERIFY(c1.localFile != c2.localFile);
    QCOMPARE(readAll(c1.localFile), _body);
    QCOMPARE(readAll(c2.localFile), QByteArray("second body"));
    QCOMPARE(readAll(unrelated), QByteArray("precious"));
}

void TestVyrFileDownload::hostileNamesStayInsideFolder_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("serverPath");
    QTest::addColumn<QString>("name");

    // %2F decodes to a slash, so the decoded name would be "../../escape.txt". What remains is the
    // part after the last separator.
    QTest::newRow("encoded slashes") << "/a/..%2F..%2Fescape.txt" << "/a/..%2F..%2Fescape.txt" << "escape.txt";
    QTest::newRow("backslashes") << "/a/..%5C..%5Cwin.txt" << "/a/..%5C..%5Cwin.txt" << "win.txt";
    // The leading dot is dropped, so the saved file isn't a hidden one on Unix.
    QTest::newRow("hidden file") << "/a/.bashrc" << "/a/.bashrc" << "bashrc";
    // Windows reserves CON as a device name even with an extension, so an underscore goes in
    // front.
    QTest::newRow("device name") << "/a/CON.json" << "/a/CON.json" << "_CON.json";
}

void TestVyrFileDownload::hostileNamesStayInsideFolder()
{
    QFETCH(QString, path);
    QFETCH(QString, serverPath);
    QFETCH(QString, name);
    _server.setFile(serverPath, "hostile");

    VyrFileDownload downloader;
    Completion      c;
    if (name == "DownloadedFile") {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Unabled to parse filename from remote url"));
    }
    QVERIFY(run(downloader, _server.url(path).toString(), c));
    QCOMPARE(c.errorMsg, QString());
    QCOMPARE(QFileInfo(c.localFile).fileName(), name);
    QCOMPARE(readAll(c.localFile), QByteArray("hostile"));
    checkPrivateLocation(c.localFile);
    // Two steps up from <tmp>/VyrFileDownload-XXXXXX/<per-download> is <tmp> itself, so this is
    // where the file would land if the ".." parts took effect.
    QVERIFY(!QFile::exists(QDir(_tmp->path()).filePath("escape.txt")));
}

void TestVyrFileDownload::refusedBeforeRequest_data()
{
    QTest::addColumn<QString>("remote");
    QTest::addColumn<QString>("warning");
    QTest::newRow("empty") << "" << "^downloadFile empty$";
    QTest::newRow("local path") << "/etc/hostname" << "^Local file download not allowed";
    // The scheme is compared with its case: capital letters don't count as http, and the address
    // is treated as a local path.
    QTest::newRow("capital scheme is a local path") << "HTTP://127.0.0.1/x" << "^Local file download not allowed";
    QTest::newRow("other scheme") << "mftp://[;comp=1]general.json" << "^Local file download not allowed";
    // Has a space in the host and a port above 65535, so QUrl can't accept it although the scheme
    // is right.
    QTest::newRow("invalid url") << "http://exa mple.com:99999/x" << "^Remote URL is invalid";
}

void TestVyrFileDownload::refusedBeforeRequest()
{
    QFETCH(QString, remote);
    QFETCH(QString, warning);
    VyrFileDownload downloader;
    QSignalSpy      complete(&downloader, &VyrFileDownload::downloadComplete);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    // A refusal is reported by the return value alone. No completion follows, so a caller must not
    // wait for the signal after false.
    QVERIFY(!downloader.download(remote));
    QCoreApplication::processEvents();
    QCOMPARE(complete.count(), 0);
}

void TestVyrFileDownload::localFileOnRequest()
{
    QTemporaryDir source;
    QVERIFY(source.isValid());
    const QString chosen = source.filePath("firmware.apj");
    {
        QFile file(chosen);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("firmware image");
    }

    VyrFileDownload downloader;
    QVERIFY(!downloader.localFileAllowed());
    // Local paths are refused unless the caller asks for them, as the line above checks for a new
    // object.
    downloader.setLocalFileAllowed(true);
    Completion c;
    QVERIFY(run(downloader, chosen, c));
    QCOMPARE(c.errorMsg, QString());
    QCOMPARE(c.remoteFile, chosen);
    QCOMPARE(QFileInfo(c.localFile).fileName(), QString("firmware.apj"));
    // The result is a copy in the downloader's own folder, so the caller can change or delete it
    // without touching the chosen file.
    QVERIFY(c.localFile != chosen);
    QCOMPARE(readAll(c.localFile), QByteArray("firmware image"));
    checkPrivateLocation(c.localFile);

    // A local file that is not there.
    QVERIFY(run(downloader, source.filePath("missing.apj"), c));
    // A missing local file isn't refused up front: download() returns true, and the error arrives
    // through the completion signal, as with a remote failure.
    QCOMPARE(c.localFile, QString());
    QVERIFY(!c.errorMsg.isEmpty());
}

void TestVyrFileDownload::sanitizedFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "general.json.xz" << "general.json.xz";
    // The accented letter is two bytes in UTF-8 but one character in the QString, so it becomes
    // one underscore.
    QTest::newRow("spaces and unicode") << QString::fromUtf8("my file\xC3\xA9.json") << "my_file_.json";
    QTest::newRow("dots only") << ".." << "DownloadedFile";
    QTest::newRow("empty") << "" << "DownloadedFile";
    // Here separators are replaced, not cut at: the whole input counts as one name. In a download
    // the part after the last separator is what remains, as in the "escape.txt" row above.
    QTest::newRow("separators") << "a/b\\c:d" << "a_b_c_d";
    // The device name check ignores case and also applies without an extension.
    QTest::newRow("reserved lower case") << "nul" << "_nul";
    // The result has at most 128 characters: 123 letters plus the five of ".json". The base name
    // is shortened, so the file type stays recognisable.
    QTest::newRow("long keeps extension") << QString(300, 'a') + ".json" << QString(123, 'a') + ".json";
}

void TestVyrFileDownload::sanitizedFileName()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    // A static function, so these rows need neither a downloader nor the server.
    QCOMPARE(VyrFileDownload::sanitizedFileName(name), expected);
}

QTEST_GUILESS_MAIN(TestVyrFileDownload)
#include "tst_VyrFileDownload.moc"
