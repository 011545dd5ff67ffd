/*
 * Starts an HTTPS server inside the test process and sends requests to it through VyrFileDownload
 * and QNetworkAccessManager. One server, started in initTestCase(), serves the whole class, so its
 * request log and scripted paths carry over from test to test; the tests look at the last request
 * or compare counts taken before and after. A test that expects an answer first creates a
 * TrustedTestCertificate, whose lifetime decides how long the default SSL configuration holds the
 * server's certificate.
 */
#include <QtTest>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include "LoopbackHttpsServer.h"
#include "VyrFileDownload.h"

// The TLS test server: the program reaches it only while its certificate is trusted, requests
// arrive in full (method, headers, body), and scripted answers come back through TLS.
class TestLoopbackHttpsServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void downloadWhenTrusted();
    void refusedWhenNotTrusted();
    void postBodyArrivesInFull();
    void scriptedAnswers_data();
    void scriptedAnswers();

private:
    // Declared before the server, so it is destroyed after it; the folder and its contents go
    // last.
    QScopedPointer<QTemporaryDir> _tmp;
    LoopbackHttpsServer           _server;
};

void TestLoopbackHttpsServer::initTestCase()
{
    _tmp.reset(new QTemporaryDir);
    QVERIFY(_tmp->isValid());
    // Has to happen before the first download, because Qt on Unix looks up its temporary folder
    // through this variable.
    qputenv("TMPDIR", QFile::encodeName(_tmp->path()));
    // When initTestCase() fails, QtTest runs none of the test functions, so a server that can't
    // start gives one clear error instead of a series of time-outs.
    QVERIFY2(_server.start(), qPrintable(_server.errorText()));
    QCOMPARE(_server.url("/a?b=1").scheme(), QString("https"));
    QCOMPARE(_server.url("/a?b=1").host(), QString("127.0.0.1"));
    QVERIFY(!_server.certificate().isNull());
    // A TLS client checks the host of the address against the names in the certificate, so this
    // name has to agree with the host that url() gives.
    QCOMPARE(_server.certificate().subjectInfo(QSslCertificate::CommonName), QStringList("127.0.0.1"));
}

void TestLoopbackHttpsServer::downloadWhenTrusted()
{
    // A TLS record carries at most 16384 bytes, so 100000 bytes need at least seven records and
    // the download has to join them.
    const QByteArray body(100000, 'f');
    _server.setFile("/fw/image.bin", body);

    // Created before the downloader and therefore destroyed after it, so the certificate stays in
    // the default configuration for the whole transfer.
    LoopbackHttpsServer::TrustedTestCertificate trust(_server.certificate());
    VyrFileDownload                             downloader;
    QSignalSpy                                  done(&downloader, &VyrFileDownload::downloadComplete);
    QVERIFY(downloader.download(_server.url("/fw/image.bin").toString()));
    QVERIFY(done.wait(30000));
    // The arguments of downloadComplete are the remote address, the local file and the error text;
    // an empty error text means success.
    QCOMPARE(done.at(0).at(2).toString(), QString());
    QFile file(done.at(0).at(1).toString());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), body);
    QCOMPARE(_server.receivedRequests().last().method, QByteArray("GET"));
    QCOMPARE(_server.receivedRequests().last().target, QString("/fw/image.bin"));
}

void TestLoopbackHttpsServer::refusedWhenNotTrusted()
{
    // The path does exist on the server, so the failure below can't be a plain 404.
    _server.setFile("/secret.bin", "never sent");
    // Earlier tests have left entries in both counters, so only the change from here on tells
    // something.
    const int before      = _server.receivedRequests().size();
    const int failsBefore = _server.failedHandshakes();
    {
        // Trusted a moment ago, and no longer: the previous list is back.
        LoopbackHttpsServer::TrustedTestCertificate trust(_server.certificate());
        QVERIFY(QSslConfiguration::defaultConfiguration().caCertificates().contains(_server.certificate()));
    }
    QVERIFY(!QSslConfiguration::defaultConfiguration().caCertificates().contains(_server.certificate()));

    VyrFileDownload downloader;
    QSignalSpy      done(&downloader, &VyrFileDownload::downloadComplete);
    QVERIFY(downloader.download(_server.url("/secret.bin").toString()));
    QVERIFY(done.wait(30000));
    QCOMPARE(done.at(0).at(1).toString(), QString());
    QVERIFY(!done.at(0).at(2).toString().isEmpty());
    // The handshake fails before any HTTP is sent, so the server has logged no request.
    QCOMPARE(_server.receivedRequests().size(), before);
    // The server may notice the broken handshake later than the client does, so this keeps the
    // event loop running until the counter moves.
    QTRY_VERIFY(_server.failedHandshakes() > failsBefore);
}

void TestLoopbackHttpsServer::postBodyArrivesInFull()
{
    _server.setStatus("/upload", 200, "ok");
    LoopbackHttpsServer::TrustedTestCertificate trust(_server.certificate());
    QNetworkAccessManager                       network;

    auto*           multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart       text;
    text.setHeader(QNetworkRequest::ContentDispositionHeader, QVariant("form-data; name=\"description\""));
    text.setBody("a flight");
    multiPart->append(text);
    QHttpPart  file;
    // Since 7 is odd, i * 7 runs through all 256 byte values before it repeats. The payload thus
    // holds zero bytes and line breaks, which would cut or change a body handled as text.
    QByteArray payload(300000, '\0');
    for (int i = 0; i < payload.size(); ++i) {
        payload[i] = char(i * 7);
    }
    file.setHeader(QNetworkRequest::ContentDispositionHeader, QVariant("form-data; name=\"filearg\"; filename=\"x.ulg\""));
    file.setBody(payload);
    multiPart->append(file);

    QNetworkReply* reply = network.post(QNetworkRequest(_server.url("/upload")), multiPart);
    // The multipart object has to live until the upload is over; as a child of the reply it is
    // deleted along with it.
    multiPart->setParent(reply);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(30000));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(reply->readAll(), QByteArray("ok"));

    const LoopbackHttpServer::Request request = _server.receivedRequests().last();
    QCOMPARE(request.method, QByteArray("POST"));
    QVERIFY(request.header("content-type").startsWith("multipart/form-data; boundary="));
    // One header is asked for in lower case and the other with capitals, so the lookup has to cope
    // with both spellings.
    QCOMPARE(request.body.size(), request.header("Content-Length").toInt());
    const int description = request.body.indexOf("name=\"description\"");
    const int fileAt      = request.body.indexOf("name=\"filearg\"; filename=\"x.ulg\"");
    // indexOf() gives -1 for a missing part, and 0 is impossible because a boundary line precedes
    // the first part.
    QVERIFY(description > 0 && fileAt > description);
    QVERIFY(request.body.contains(payload));
    reply->deleteLater();
}

void TestLoopbackHttpsServer::scriptedAnswers_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("error");
    QTest::newRow("500") << "/broken" << 500 << int(QNetworkReply::InternalServerError);
    // No script is set for this path, so the row covers the server's answer to an unknown address.
    QTest::newRow("404") << "/nothing" << 404 << int(QNetworkReply::ContentNotFoundError);
    // A dropped connection brings no status line; the attribute is then an invalid QVariant, and
    // toInt() turns it into 0.
    QTest::newRow("dropped") << "/dropped" << 0 << int(QNetworkReply::RemoteHostClosedError);
}

void TestLoopbackHttpsServer::scriptedAnswers()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(int, error);
    _server.setStatus("/broken", 500, "oops");
    _server.setDropped("/dropped");

    LoopbackHttpsServer::TrustedTestCertificate trust(_server.certificate());
    QNetworkAccessManager                       network;
    QNetworkReply* reply = network.post(QNetworkRequest(_server.url(path)), QByteArray("body"));
    QSignalSpy     finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(30000));
    QCOMPARE(int(reply->error()), error);
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
    // Holds for the dropped row too: the server reads and logs the complete request before it
    // closes the connection.
    QCOMPARE(_server.receivedRequests().last().body, QByteArray("body"));
    reply->deleteLater();
}

QTEST_GUILESS_MAIN(TestLoopbackHttpsServer)
#include "tst_LoopbackHttpsServer.moc"
