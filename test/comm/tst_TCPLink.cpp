#include <QtTest>

#include <QTcpServer>
#include <QScopeGuard>
#include <QTcpSocket>

#include <thread>

#include <sys/socket.h>

#include "LinkManager.h"
#include "ProtocolTimeSource.h"
#include "ToolboxTestFixture.h"
#include "TCPLink.h"
#include "VyrToolbox.h"

namespace {

/// Everything a spy on LinkInterface::bytesReceived has seen, in order.
QByteArray receivedBytes(const QSignalSpy& receivedSpy)
{
    QByteArray received;
    for (const auto& args : receivedSpy) {
        received += args.at(1).toByteArray();
    }
    return received;
}

} // namespace

class TestTCPLink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void configurationDefaultsAndHost();
    void saveAndLoad();
    void serverAcceptsBytesBothWays();
    void writeOnWireWhenCallReturns();
    void refusedReportsOnce();
    void droppedConnectionEndsLink();
    void writesFromAnotherThreadArriveInOrder();
    void largeTransfersArriveWholeAndInOrder_data();
    void largeTransfersArriveWholeAndInOrder();
    void peerThatDoesNotReadEndsLink_data();
    void peerThatDoesNotReadEndsLink();
    void slowPeerEndsLinkOnceBytesWait_data();
    void slowPeerEndsLinkOnceBytesWait();

private:
    struct Attempt {
        SharedLinkConfigurationPtr  config;
        SharedLinkInterfacePtr      link;       // kept alive past the manager's release
        QStringList                 errors;
        bool                        result = false;
        QObject                     context;    // ends the connections with the attempt
    };
    void _connect(Attempt& attempt, quint16 port);
    /// Starts server on a free loopback port and connects a link to it; answers the server's side
    /// of the connection, or null when the link did not connect. A small peer: the server's side
    /// takes little into its system buffer (a peer that reads slowly, or not at all, holds the
    /// link's writes back sooner).
    QTcpSocket* _connectToServer(QTcpServer& server, Attempt& attempt, bool smallPeer = false);
    /// Numbered pieces: a piece lost, repeated or out of place shows in a comparison.
    static QByteArray _numberedPieces(int pieces, int pieceBytes);

    ToolboxTestFixture _fixture;
    VyrToolbox*     _toolbox = nullptr;
    LinkManager*    _manager = nullptr;
};

void TestTCPLink::initTestCase()
{
    ToolboxTestFixture::initTestProcess(QStringLiteral("tst_TCPLink"));
}

void TestTCPLink::init()
{
    QVERIFY(_fixture.create());
    _toolbox = _fixture.toolbox();
    _manager = _fixture.linkManager();
}

void TestTCPLink::cleanup()
{
    _fixture.destroy();
}

void TestTCPLink::_connect(Attempt& attempt, quint16 port)
{
    auto* config = new TCPConfiguration(QStringLiteral("tcp"));
    config->setHost(QStringLiteral("127.0.0.1"));
    config->setPort(port);
    attempt.config = _manager->addConfiguration(config);
    // The link exists from the moment the configuration points to it, before it connects.
    connect(config, &LinkConfiguration::linkChanged, &attempt.context, [this, &attempt]() {
        if (LinkInterface* link = attempt.config->link()) {
            attempt.link = _manager->sharedLinkInterfacePointerForLink(link);
            connect(link, &LinkInterface::communicationError, &attempt.context, [&attempt](const QString& title, const QString& error) {
                attempt.errors.append(title + QStringLiteral(": ") + error);
            });
        }
    });
    attempt.result = _manager->createConnectedLink(attempt.config);
}

QTcpSocket* TestTCPLink::_connectToServer(QTcpServer& server, Attempt& attempt, bool smallPeer)
{
    if (!server.listen(QHostAddress(QHostAddress::LocalHost), 0)) {
        return nullptr;
    }
    if (smallPeer) {
        // Taken over by the accepted socket; a fixed size also stops the system growing it.
        const int size = 16384;
        if (::setsockopt(static_cast<int>(server.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &size, sizeof(size)) != 0) {
            return nullptr;
        }
    }
    _connect(attempt, server.serverPort());
    if (!attempt.result || !QTest::qWaitFor([&server] { return server.hasPendingConnections(); }, 10000)) {
        return nullptr;
    }
    return server.nextPendingConnection();
}

void TestTCPLink::configurationDefaultsAndHost()
{
    TCPConfiguration config(QStringLiteral("tcp"));
    QCOMPARE(config.host(), QHostAddress(QHostAddress::Any).toString());
    QCOMPARE(config.port(), quint16(5760));
    QCOMPARE(config.settingsURL(), QStringLiteral("TcpSettings.qml"));
    config.setHost(QStringLiteral("localhost"));
    QCOMPARE(config.host(), QStringLiteral("127.0.0.1"));
    QTest::ignoreMessage(QtWarningMsg, "TCP: Could not resolve host: \"no-such-host.invalid\"");
    config.setHost(QStringLiteral("no-such-host.invalid"));
    QCOMPARE(config.host(), QStringLiteral("127.0.0.1"));
}

void TestTCPLink::saveAndLoad()
{
    const QString file = _fixture.filePath(QStringLiteral("tcp.ini"));
    QSettings settings(file, QSettings::IniFormat);
    TCPConfiguration config(QStringLiteral("tcp"));
    config.setHost(QStringLiteral("10.2.3.4"));
    config.setPort(6000);
    config.saveSettings(settings, QStringLiteral("root"));
    QCOMPARE(settings.value("root/host").toString(), QStringLiteral("10.2.3.4"));
    QCOMPARE(settings.value("root/port").toInt(), 6000);

    TCPConfiguration loaded(QStringLiteral("loaded"));
    loaded.loadSettings(settings, QStringLiteral("root"));
    QCOMPARE(loaded.host(), QStringLiteral("10.2.3.4"));
    QCOMPARE(loaded.port(), quint16(6000));

    // A stored name is not looked up: the address is not valid and a connect fails.
    settings.setValue("named/host", "example.invalid");
    loaded.loadSettings(settings, QStringLiteral("named"));
    QVERIFY(loaded.address().isNull());
    QCOMPARE(loaded.port(), quint16(5760));
}

void TestTCPLink::serverAcceptsBytesBothWays()
{
    QTcpServer server;
    Attempt attempt;
    QTcpSocket* peer = _connectToServer(server, attempt);
    QVERIFY(peer);
    QVERIFY(attempt.errors.isEmpty());
    LinkInterface* link = attempt.link.get();
    QVERIFY(link->isConnected());

    QSignalSpy receivedSpy(link, &LinkInterface::bytesReceived);
    peer->write("from server");
    QTRY_VERIFY(!receivedSpy.isEmpty());
    QCOMPARE(receivedBytes(receivedSpy), QByteArray("from server"));

    QSignalSpy sentSpy(link, &LinkInterface::bytesSent);
    link->writeFromAnyThread("to server", 9);
    QCOMPARE(sentSpy.count(), 1);      // same thread: written at once
    QTRY_COMPARE(peer->bytesAvailable(), qint64(9));
    QCOMPARE(peer->readAll(), QByteArray("to server"));
}

void TestTCPLink::writeOnWireWhenCallReturns()
{
    // A write on the link's own thread reaches the peer without this thread's event loop
    // running again: a vehicle that answers each message is not kept waiting for it.
    QTcpServer server;
    Attempt attempt;
    QTcpSocket* peer = _connectToServer(server, attempt);
    QVERIFY(peer);
    LinkInterface* link = attempt.link.get();

    QByteArray received;
    for (const QByteArray& message : { QByteArray("first"), QByteArray("second") }) {
        link->writeFromAnyThread(message.constData(), message.size());
        // Waits on the peer's socket alone; no events of the link are processed meanwhile.
        QDeadlineTimer deadline(10000);
        while (received.size() < message.size() && !deadline.hasExpired()) {
            if (peer->waitForReadyRead(100)) {
                received += peer->readAll();
            }
        }
        QCOMPARE(received, message);
        received.clear();
    }
}

void TestTCPLink::refusedReportsOnce()
{
    quint16 closedPort = 0;
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress(QHostAddress::LocalHost), 0));
        closedPort = server.serverPort();
    }
    Attempt attempt;
    _connect(attempt, closedPort);
    QVERIFY(!attempt.result);
    QCOMPARE(attempt.errors.count(), 1);
    QVERIFY2(attempt.errors.first().startsWith(QStringLiteral("Link Error: Error on link tcp. Error on socket: ")), qPrintable(attempt.errors.first()));
    QVERIFY(!attempt.errors.first().contains(QStringLiteral("Connection failed")));
    QVERIFY(!attempt.link->isConnected());
    QVERIFY(!attempt.config->link());
    QVERIFY(_manager->links().isEmpty());

    // No socket any more: a write is dropped without a report.
    QSignalSpy sentSpy(attempt.link.get(), &LinkInterface::bytesSent);
    attempt.link->writeFromAnyThread("x", 1);
    QCOMPARE(sentSpy.count(), 0);
}

void TestTCPLink::droppedConnectionEndsLink()
{
    QTcpServer server;
    Attempt attempt;
    QTcpSocket* peer = _connectToServer(server, attempt);
    QVERIFY(peer);
    LinkInterface* link = attempt.link.get();
    QSignalSpy disconnectedSpy(link, &LinkInterface::disconnected);

    peer->close();
    QTRY_COMPARE(disconnectedSpy.count(), 1);
    QVERIFY(!link->isConnected());
    QCOMPARE(attempt.errors.count(), 1);
    QVERIFY2(attempt.errors.first().startsWith(QStringLiteral("Link Error: Error on link tcp. Error on socket: ")), qPrintable(attempt.errors.first()));
    QVERIFY(_manager->links().isEmpty());
    QVERIFY(!attempt.config->link());
    // The channel went back.
    QCOMPARE(int(_manager->allocateMavlinkChannel()), 1);
    _manager->freeMavlinkChannel(1);
}

void TestTCPLink::writesFromAnotherThreadArriveInOrder()
{
    QTcpServer server;
    Attempt attempt;
    QTcpSocket* peer = _connectToServer(server, attempt);
    QVERIFY(peer);

    LinkInterface* link = attempt.link.get();
    QByteArray expected;
    for (int i = 0; i < 500; i++) {
        expected += QByteArray::number(i) + ',';
    }
    std::thread writer([link]() {
        for (int i = 0; i < 500; i++) {
            const QByteArray packet = QByteArray::number(i) + ',';
            link->writeFromAnyThread(packet.constData(), packet.size());
        }
    });
    QByteArray received;
    QTRY_VERIFY_WITH_TIMEOUT((received += peer->readAll()).size() >= expected.size(), 30000);
    writer.join();
    QCOMPARE(received, expected);
}

QByteArray TestTCPLink::_numberedPieces(int pieces, int pieceBytes)
{
    QByteArray expected;
    expected.reserve(pieces * pieceBytes);
    for (int i = 0; i < pieces; i++) {
        QByteArray piece = QByteArray::number(i).rightJustified(8, '0');
        piece += QByteArray(pieceBytes - piece.size(), static_cast<char>('a' + i % 26));
        expected += piece;
    }
    return expected;
}

void TestTCPLink::largeTransfersArriveWholeAndInOrder_data()
{
    QTest::addColumn<bool>("fromPeer");
    // The link is not read while the peer writes: many blocks' worth waits with the system.
    QTest::newRow("from the peer, more than one read block") << true;
    // The peer takes little and does not read while the link writes: the system's send buffer
    // fills, and what it does not take waits in the socket, ahead of every later write.
    QTest::newRow("to the peer, more than the send buffer takes") << false;
}

void TestTCPLink::largeTransfersArriveWholeAndInOrder()
{
    QFETCH(bool, fromPeer);

    QTcpServer server;
    Attempt attempt;
    QTcpSocket* peer = _connectToServer(server, attempt, !fromPeer);
    QVERIFY(peer);
    LinkInterface* link = attempt.link.get();

    constexpr int kPieceBytes = 4096;
    const int pieces = fromPeer ? 256 : 1536;      // 1 MB from the peer, 6 MB to it
    const QByteArray expected = _numberedPieces(pieces, kPieceBytes);

    QByteArray received;
    if (fromPeer) {
        // The passes of the event loop, counted by a timer that fires at each of them.
        int pass = 0;
        QTimer passCounter;
        passCounter.setInterval(0);
        connect(&passCounter, &QTimer::timeout, this, [&pass] { pass++; });
        QList<int> blockPasses;
        QList<int> blockSizes;
        connect(link, &LinkInterface::bytesReceived, &attempt.context, [&](LinkInterface*, const QByteArray& bytes) {
            blockPasses.append(pass);
            blockSizes.append(bytes.size());
            received += bytes;
        });
        peer->write(expected);
        // Only the peer's socket is served meanwhile.
        while (peer->bytesToWrite() > 0 && peer->waitForBytesWritten(10000)) {
        }
        QCOMPARE(peer->bytesToWrite(), qint64(0));
        passCounter.start();
        QTRY_VERIFY_WITH_TIMEOUT(received.size() >= expected.size(), 30000);
        // One block at a time, with the rest of the event loop's work in between: a flood does
        // not hold the GUI thread, and the peer is held back by the system meanwhile.
        QVERIFY(blockPasses.count() >= expected.size() / TCPLink::kReadBlockBytes);
        for (int i = 0; i < blockPasses.count(); i++) {
            QVERIFY2(blockSizes[i] <= TCPLink::kReadBlockBytes, qPrintable(QString::number(blockSizes[i])));
            QVERIFY2(i == 0 || blockPasses[i] > blockPasses[i - 1],
                     qPrintable(QStringLiteral("blocks %1 and %2 in one pass").arg(i - 1).arg(i)));
        }
    } else {
        QSignalSpy sentSpy(link, &LinkInterface::bytesSent);
        for (int i = 0; i < pieces; i++) {
            link->writeFromAnyThread(expected.constData() + i * kPieceBytes, kPieceBytes);
        }
        QCOMPARE(sentSpy.count(), pieces);
        QTRY_VERIFY_WITH_TIMEOUT((received += peer->readAll()).size() >= expected.size(), 60000);
    }
    QCOMPARE(received.size(), expected.size());
    QVERIFY(received == expected);
    QVERIFY(link->isConnected());
    QVERIFY(attempt.errors.isEmpty());
}

void TestTCPLink::peerThatDoesNotReadEndsLink_data()
{
    QTest::addColumn<int>("megabytes");
    QTest::addColumn<bool>("advance");
    QTest::addColumn<QString>("error");

    // Less than the most that may wait, but the peer takes nothing of it for the time allowed.
    QTest::newRow("nothing taken for 10 s") << 7 << true
                                            << QStringLiteral("Link Error: Error on link tcp. The peer has taken nothing sent for 10 seconds.");
    // More waits than allowed: the link ends at once.
    QTest::newRow("more than 8 MB wait") << 14 << false
                                         << QStringLiteral("Link Error: Error on link tcp. More than 8 MB wait to be sent: the peer does not read.");
}

void TestTCPLink::peerThatDoesNotReadEndsLink()
{
    QFETCH(int, megabytes);
    QFETCH(bool, advance);
    QFETCH(QString, error);

    // The link's wait runs on protocol time, moved here by hand.
    ManualProtocolTimeSource clock(1700000000000);
    ProtocolTimeSource::setInstance(&clock);
    auto restore = qScopeGuard([] { ProtocolTimeSource::setInstance(nullptr); });

    QTcpServer server;
    Attempt attempt;
    QTcpSocket* peer = _connectToServer(server, attempt, true);
    QVERIFY(peer);
    peer->setReadBufferSize(16384);     // else its socket reads what comes into memory
    LinkInterface* link = attempt.link.get();
    QSignalSpy disconnectedSpy(link, &LinkInterface::disconnected);

    constexpr int kPieceBytes = 4096;
    const int pieces = megabytes * 256;
    const QByteArray expected = _numberedPieces(pieces, kPieceBytes);
    for (int i = 0; i < pieces && link->isConnected(); i++) {
        link->writeFromAnyThread(expected.constData() + i * kPieceBytes, kPieceBytes);
    }
    QTest::qWait(50);       // the socket writes what the system takes meanwhile
    if (advance) {
        QVERIFY(link->isConnected());
        QVERIFY(attempt.errors.isEmpty());
        clock.advance(TCPLink::kSendStallMs - 100);
        QVERIFY(link->isConnected());
        clock.advance(200);
    }
    QTRY_COMPARE(disconnectedSpy.count(), 1);
    QVERIFY(!link->isConnected());
    QCOMPARE(attempt.errors, QStringList{ error });
    QTRY_VERIFY(_manager->links().isEmpty());

    // What was sent before is intact: a prefix of the pieces, in order.
    QByteArray received;
    while (peer->waitForReadyRead(200)) {
        received += peer->readAll();
    }
    received += peer->readAll();
    QVERIFY(received.size() > 0);
    QVERIFY(received == expected.left(received.size()));
}

void TestTCPLink::slowPeerEndsLinkOnceBytesWait_data()
{
    // The link writes a steady stream in steps of protocol time; the peer reads some of it
    // every few steps. Whatever the system's send queue takes, a byte that the peer has not taken
    // after 10 s ends the link; a peer that keeps up never does.
    QTest::addColumn<int>("stepMs");
    QTest::addColumn<int>("writeBytes");        // per step
    QTest::addColumn<int>("readBytes");         // per read of the peer
    QTest::addColumn<int>("readEverySteps");
    QTest::addColumn<int>("endsWithinSeconds"); // 0: must not end

    QTest::newRow("never reads, 2 KB/s")       << 1000 << 2048 << 0    << 1  << 60;
    QTest::newRow("reads 1 byte/s, 1 KB/s")    << 1000 << 1024 << 1    << 1  << 90;
    QTest::newRow("reads 4 KB every 9.5 s")    << 500  << 512  << 4096 << 19 << 150;
    QTest::newRow("keeps up")                  << 1000 << 1024 << -1   << 1  << 0;
}

void TestTCPLink::slowPeerEndsLinkOnceBytesWait()
{
    QFETCH(int, stepMs);
    QFETCH(int, writeBytes);
    QFETCH(int, readBytes);
    QFETCH(int, readEverySteps);
    QFETCH(int, endsWithinSeconds);

    ManualProtocolTimeSource clock(1700000000000);
    ProtocolTimeSource::setInstance(&clock);
    auto restore = qScopeGuard([] { ProtocolTimeSource::setInstance(nullptr); });

    QTcpServer server;
    Attempt attempt;
    QTcpSocket* peer = _connectToServer(server, attempt, true);
    QVERIFY(peer);
    peer->setReadBufferSize(16384);
    LinkInterface* link = attempt.link.get();
    QSignalSpy disconnectedSpy(link, &LinkInterface::disconnected);

    const int limitMs = (endsWithinSeconds > 0 ? endsWithinSeconds : 120) * 1000;
    const QByteArray piece(writeBytes, 'x');
    QByteArray received;
    qint64 endedAtMs = -1;
    for (int elapsedMs = 0, step = 0; elapsedMs <= limitMs + 60000; elapsedMs += stepMs, step++) {
        if (!link->isConnected()) {
            endedAtMs = elapsedMs;
            break;
        }
        if (endsWithinSeconds == 0 && elapsedMs > limitMs) {
            break;
        }
        link->writeFromAnyThread(piece.constData(), piece.size());
        QTest::qWait(2);    // the bytes move between the sockets
        if (readBytes != 0 && step % readEverySteps == 0) {
            received += readBytes < 0 ? peer->readAll() : peer->read(readBytes);
        }
        clock.advance(stepMs);
    }
    if (endsWithinSeconds == 0) {
        QCOMPARE(disconnectedSpy.count(), 0);
        QVERIFY(link->isConnected());
        QVERIFY(attempt.errors.isEmpty());
        return;
    }
    QVERIFY2(endedAtMs >= 0 && endedAtMs <= limitMs, qPrintable(QStringLiteral("ended at %1 ms").arg(endedAtMs)));
    // Not before a byte had waited the time allowed.
    QVERIFY2(endedAtMs > TCPLink::kSendStallMs, qPrintable(QStringLiteral("ended at %1 ms").arg(endedAtMs)));
    QCOMPARE(disconnectedSpy.count(), 1);
    QCOMPARE(attempt.errors,
             QStringList{ QStringLiteral("Link Error: Error on link tcp. The peer has taken nothing sent for 10 seconds.") });
}

QTEST_GUILESS_MAIN(TestTCPLink)
#include "tst_TCPLink.moc"
