/*
 * Downloads files through a connected vehicle's FTP client and checks three results: the
 * completion signal, the file left on disk and the requests the mock server logged. Qt Test runs
 * init() and cleanup() around every test function and data row, so link, folder and vehicle are
 * new each time. A test first calls startVehicle(), then sets up files and faults on the server,
 * starts a download and calls runUntil(), which alternates between letting traffic settle and
 * firing the client's next timeout. Nothing makes protocol time pass by itself, so a retry happens
 * only when a test moves the clock.
 */
#include "FTPManager.h"
#include "LinkInterface.h"
#include "MAVLinkProtocol.h"
#include "MockFtpServer.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "ProtocolTimer.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <functional>

using namespace MavlinkFTP;

/// MAVLink FTP downloads from a scripted vehicle on loopback UDP, through the vehicle's dispatch.
/// The client's ack timer runs on a manual time source: the tests let the real traffic settle,
/// then move protocol time to the next timeout at once.
class TestFTPManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void parseURI_data();
    void parseURI();
    void download_data();
    void download();
    void sequenceWrapInsideBurst();
    void repliesThatMustBeIgnored_data();
    void repliesThatMustBeIgnored();
    void failures_data();
    void failures();
    void burstPastAnnouncedSizeRejected();
    void sizeBoundPerCaller_data();
    void sizeBoundPerCaller();
    void emptyDataAcksUseUpRetries_data();
    void emptyDataAcksUseUpRetries();
    void secondDownloadRefused();
    void componentSelectorSticks();
    void abortDuringBurst();
    void abortBeforeOpenAckOrWhenIdleDoesNothing();

private:
    // Not part of init(): a test calls it before it touches _peer, _server, _vehicle or _ftp,
    // which are null until then. serverComponent is the component the FTP server answers as; the
    // peer itself stays the autopilot.
    void    startVehicle(uint8_t serverComponent = MAV_COMP_ID_AUTOPILOT1);
    // Waits in real time only and leaves protocol time where it is, so no ack timeout can fire in
    // here.
    void    settle();
    /// Settles and moves protocol time timeout by timeout until done() holds.
    void    runUntil(const std::function<bool()>& done, int maxTimeouts = 200);
    QByteArray pattern(int size) const;
    void    sendReply(Request reply, uint8_t fromComponent, uint8_t targetSystem = 255);

    VehicleTestFixture          _fixture;
    // A reference into _fixture, so _fixture has to stay declared above it: members are
    // initialised in order of declaration.
    ManualProtocolTimeSource&   _time = _fixture.clock;
    SharedLinkInterfacePtr      _link;
    // Filled in by addUdpLink() in init(), then given to the peer in startVehicle() as the port to
    // talk to.
    quint16                     _port = 0;
    MockVehiclePeer*            _peer = nullptr;
    MockFtpServer*              _server = nullptr;
    // _vehicle and _ftp are borrowed: cleanup() only clears them. _peer, _server and _dir are
    // owned here and deleted there.
    Vehicle*                    _vehicle = nullptr;
    FTPManager*                 _ftp = nullptr;
    QTemporaryDir*              _dir = nullptr;
    qint64                      _ftpDelivered = 0;      ///< FTP messages the ground station took in
    // The receiver is the test object, which outlives the single test, so its lifetime does not
    // end this connection; cleanup() cuts it by hand.
    QMetaObject::Connection     _ftpCount;
};

void TestFTPManager::init()
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    _fixture.setUp();
    _link = _fixture.addUdpLink(QStringLiteral("Radio"), &_port);
    QVERIFY(_link);
    // settle() counts the datagrams that reach the peer, so periodic traffic would keep restarting
    // its quiet period.
    _fixture.manager()->heartbeatTimerForTesting()->stop();
    _dir = new QTemporaryDir;
    QVERIFY(_dir->isValid());
}

void TestFTPManager::cleanup()
{
    QObject::disconnect(_ftpCount);
    // The server was built on the peer and holds its pointer, so it goes first, then the peer.
    // Both are gone before the link is released and the fixture torn down.
    delete _server;
    _server = nullptr;
    delete _peer;
    _peer = nullptr;
    _vehicle = nullptr;
    _ftp = nullptr;
    _link.reset();
    _fixture.tearDown();
    delete _dir;
    _dir = nullptr;
}

void TestFTPManager::startVehicle(uint8_t serverComponent)
{
    _peer = new MockVehiclePeer(_port, 1, MAV_COMP_ID_AUTOPILOT1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    _server = new MockFtpServer(_peer, serverComponent);
    // The vehicle's connect sequence would time out its requests as the tests move the clock and
    // then download component information over this same FTP client: refusing every
    // REQUEST_MESSAGE takes it past that step at once, to its parameter request.
    _peer->setCommandHandler([](const mavlink_command_long_t& command, bool) {
        return command.command == MAV_CMD_REQUEST_MESSAGE ? int(MAV_RESULT_UNSUPPORTED) : int(MAV_RESULT_ACCEPTED);
    });
    // The same test object serves all tests, so the count must start from zero again with the new
    // server: settle() compares it with that server's repliesSent().
    _ftpDelivered = 0;
    _ftpCount = connect(_fixture.protocol(), &MAVLinkProtocol::messageReceived, this,
                        [this](LinkInterface*, const mavlink_message_t& message) {
                            // Counts FTP messages whether or not the client accepts them, which
                            // lets settle() see that a reply meant to be ignored has arrived too.
                            if (message.msgid == MAVLINK_MSG_ID_FILE_TRANSFER_PROTOCOL) {
                                ++_ftpDelivered;
                            }
                        });
    // Gives the server a live view of how many FTP messages the ground station has taken in.
    _server->setDeliveryWindow([this] { return _ftpDelivered; });
    // The command handler and the message counter are in place before this point, because the
    // connect sequence starts sending requests as soon as the vehicle is known.
    _vehicle = _fixture.connectPeer(*_peer);
    QVERIFY(_vehicle);
    // The parameter request marks the end of the component information step, so from here on the
    // FTP client is free for the test's own downloads.
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_PARAM_REQUEST_LIST));
    _ftp = _vehicle->ftpManager();
    QVERIFY(_ftp);
}

// Samples the traffic counters every 2 ms and returns after six samples in a row that match the
// one before, about 12 ms of silence. A change, a running burst or an undelivered reply starts the
// count again. The 20 s guard runs on real time.
void TestFTPManager::settle()
{
    // Real traffic on loopback: wait until nothing has moved for a few milliseconds.
    QElapsedTimer guard;
    guard.start();
    // The signature is never negative, so the first sample cannot match and only serves as the
    // base for the next.
    qint64 last = -1;
    int quiet = 0;
    while (guard.elapsed() < 20000) {
        // Requests still queued on a busy link thread, or replies not yet taken in, would
        // otherwise look like silence.
        QVERIFY(_fixture.flushLinkWrites());
        QTest::qWait(2);
        // Folds four counters into one number. As long as they only grow, the sum stays the same
        // only if none of them moved, even when one spills into another's digits. For example, 3
        // datagrams, 5 burst packets, 2 requests and 4 delivered messages give 4003002005.
        const qint64 signature = _peer->receivedDatagrams().count() * 1000000LL + _server->burstPacketsSent()
                               + _server->requests().count() * 1000LL + _ftpDelivered * 1000000000LL;
        // Equal counters are not enough: a burst may be between two passes, or a reply may still
        // be on its way through the link thread. The comparison is >= because replies from
        // sendReply() go out through the peer, not the server, and can put the delivered count
        // ahead.
        if (signature == last && !_server->burstRunning() && _ftpDelivered >= _server->repliesSent()) {
            if (++quiet >= 6) {
                return;
            }
        } else {
            quiet = 0;
            last = signature;
        }
    }
}

void TestFTPManager::runUntil(const std::function<bool()>& done, int maxTimeouts)
{
    // Settling before the first check lets answers already on their way arrive, so a download that
    // needs no timeout finishes without the clock being moved.
    settle();
    for (int i = 0; i < maxTimeouts && !done(); ++i) {
        // A negative result is taken to mean that the client has no timeout pending, so moving the
        // clock could change nothing more. The loop ends without failing the test; callers check
        // the outcome themselves.
        if (_time.advanceToNextTimeoutOf(_ftp) < 0) {
            break;
        }
        settle();
    }
}

QByteArray TestFTPManager::pattern(int size) const
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        // Without the i / 251 term the bytes would repeat every 256, and data written at an offset
        // wrong by 256 would go unnoticed. With it, byte 0 is 0 but byte 256 is 1, and byte 251 is
        // (32881 + 1) & 0xff = 114. The product fits an int up to about 16 million bytes.
        bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xff);
    }
    return bytes;
}

// Sends a hand-made reply past the mock server, so a test can choose header fields the server
// would not produce. The default target 255 is the ground station under test.
void TestFTPManager::sendReply(Request reply, uint8_t fromComponent, uint8_t targetSystem)
{
    mavlink_message_t message;
    // The pack function copies the full fixed-length payload array, so Request must have the
    // layout of the wire format and be at least that long. The 0 is the target network, meaning
    // broadcast.
    mavlink_msg_file_transfer_protocol_pack_chan(1, fromComponent, MockVehiclePeer::kPackChannel, &message,
                                                 0, targetSystem, MAV_COMP_ID_MISSIONPLANNER,
                                                 reinterpret_cast<const uint8_t*>(&reply));
    const uint8_t own = _peer->componentId();
    // The peer takes on the sending component's ID for this one message and gets its own back, so
    // later traffic comes from the autopilot again.
    _peer->setComponentId(fromComponent);
    _peer->sendMessage(message);
    _peer->setComponentId(own);
}

//-----------------------------------------------------------------------------

void TestFTPManager::parseURI_data()
{
    QTest::addColumn<QString>("uri");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("compId");
    QTest::addColumn<QString>("fileName");

    QTest::newRow("plain")            << "mftp://etc/x.json"              << true  << "/etc/x.json"   << 1   << "x.json";
    QTest::newRow("upper-case scheme")<< "MFTP://etc/x"                   << true  << "/etc/x"        << 1   << "x";
    // The path is a slash plus whatever follows the selector. The text after the bracket already
    // begins with a slash, hence two of them; componentSelectorSticks() registers its file under
    // the same double slash.
    QTest::newRow("component")        << "mftp://[;comp=100]/etc/x.json"  << true  << "//etc/x.json"  << 100 << "x.json";
    // Only the low 8 bits of the number are kept: 258 = 256 + 2 gives component 2.
    QTest::newRow("component low 8")  << "mftp://[;comp=258]/x"           << true  << "//x"           << 2   << "x";
    // The path is passed on unchanged, but the local name starts after the last backslash as well
    // as after the last slash, so "..\\" cannot become part of it.
    QTest::newRow("backslash")        << "mftp://a\\..\\x.json"           << true  << "/a\\..\\x.json"<< 1   << "x.json";
    QTest::newRow("http")             << "http://host/x.json"             << false << ""              << 1   << "";
    QTest::newRow("file")             << "file:///etc/passwd"             << false << ""              << 1   << "";
    // The number does not fit 32 bits. The URI is refused and the component keeps its earlier
    // value, 1.
    QTest::newRow("bad component")    << "mftp://[;comp=99999999999]/x"   << false << ""              << 1   << "";
    // This row and the next parse correctly but give no usable local name, so it is download()
    // that has to refuse them.
    QTest::newRow("folder")           << "mftp://etc/"                    << true  << "/etc/"         << 1   << "";
    QTest::newRow("dot-dot")          << "mftp://etc/.."                  << true  << "/etc/.."       << 1   << "";
}

void TestFTPManager::parseURI()
{
    QFETCH(QString, uri);
    QFETCH(bool, ok);
    QFETCH(QString, path);
    QFETCH(int, compId);
    QFETCH(QString, fileName);

    QString parsedPath;
    // Preset to 1 so that the comparison below also shows that a URI without a selector, or a
    // refused one, leaves the component alone.
    uint8_t parsedComp = 1;
    QCOMPARE(FTPManager::_parseURI(uri, parsedPath, parsedComp), ok);
    QCOMPARE(int(parsedComp), compId);
    if (ok) {
        QCOMPARE(parsedPath, path);
        QCOMPARE(FTPManager::_localFileName(parsedPath), fileName);
    }

    // A URI without a local file name is refused by download() as well.
    startVehicle();
    const bool startable = ok && !fileName.isEmpty();
    QSignalSpy complete(_ftp, &FTPManager::downloadComplete);
    QCOMPARE(_ftp->download(uri, _dir->path()), startable);
    if (!startable) {
        // A refusal must be silent: no request and no completion signal. Settling first gives a
        // stray request time to reach the server before the counts are compared with zero.
        QVERIFY(_ftp->isIdle());
        settle();
        QCOMPARE(_server->requests().count(), 0);
        QCOMPARE(complete.count(), 0);
    }
}

void TestFTPManager::download_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("burstPackets");
    QTest::addColumn<QList<int>>("dropped");
    QTest::addColumn<double>("dropRate");
    // Number of ReadFile requests, which the client uses to fill gaps left by a burst.
    QTest::addColumn<int>("expectedReads");   // -1: not checked

    QTest::newRow("one packet")          << 100        << 0 << QList<int>{}      << 0.0  << 0;
    QTest::newRow("zero length")         << 0          << 0 << QList<int>{}      << 0.0  << 0;
    QTest::newRow("exact packets")       << 239 * 3    << 0 << QList<int>{}      << 0.0  << 0;
    // 2395 bytes make ten full packets and one of 5 bytes, so bursts of four give 4, 4 and 3
    // packets.
    QTest::newRow("bursts of four")      << 239 * 10 + 5 << 4 << QList<int>{}    << 0.0  << 0;
    QTest::newRow("burst ends at EOF")   << 239 * 8    << 4 << QList<int>{}      << 0.0  << 0;
    // Packets count from 0 and carry 239 bytes, so losing packet 2 leaves a gap at bytes 478 to
    // 716, which one read fills.
    QTest::newRow("dropped packet")      << 239 * 6    << 0 << QList<int>{2}     << 0.0  << 1;
    // Two neighbouring losses form one gap of 478 bytes, but a read brings back one packet at
    // most, so it takes two.
    QTest::newRow("dropped pair")        << 239 * 6    << 0 << QList<int>{2, 3}  << 0.0  << 2;
    // With nothing received after packet 3, there is no gap to fill: the next burst simply starts
    // at byte 717, where the data ended, and no ReadFile is sent.
    QTest::newRow("dropped last of burst") << 239 * 8  << 4 << QList<int>{3}     << 0.0  << 0;
    // The lost packet is the last of the whole file, bytes 1195 to 1433. Here the missing end is
    // fetched with one ReadFile.
    QTest::newRow("dropped tail")        << 239 * 6    << 0 << QList<int>{5}     << 0.0  << 1;
    // 60000 bytes are 252 packets, of which about a dozen get lost. How many reads that takes
    // depends on which ones, so the count is left open.
    QTest::newRow("5% loss")             << 60000      << 0 << QList<int>{}      << 0.05 << -1;
}

void TestFTPManager::download()
{
    QFETCH(int, size);
    QFETCH(int, burstPackets);
    QFETCH(QList<int>, dropped);
    QFETCH(double, dropRate);
    QFETCH(int, expectedReads);

    startVehicle();
    const QByteArray contents = pattern(size);
    _server->addFile(QStringLiteral("/fs/data.bin"), contents);
    _server->setBurstPackets(burstPackets);
    _server->setDroppedBurstPackets(QSet<int>(dropped.begin(), dropped.end()));
    _server->setDropRate(dropRate, 17);

    // The spies are set up before download() so that no signal can be missed. The completion
    // signal carries the local path first and the error text second.
    QSignalSpy complete(_ftp, &FTPManager::downloadComplete);
    QSignalSpy progress(_ftp, &FTPManager::commandProgress);
    QVERIFY(_ftp->download(QStringLiteral("mftp://fs/data.bin"), _dir->path()));
    runUntil([&complete] { return complete.count() > 0; });

    QCOMPARE(complete.count(), 1);
    const QString expectedPath = QDir(_dir->path()).absoluteFilePath(QStringLiteral("data.bin"));
    QCOMPARE(complete.at(0).at(0).toString(), expectedPath);
    QCOMPARE(complete.at(0).at(1).toString(), QString());
    QFile file(expectedPath);
    QVERIFY(file.open(QFile::ReadOnly));
    QVERIFY(file.readAll() == contents);
    QVERIFY(_ftp->isIdle());

    // The first request carries 1; reads of gaps never ask for more than one packet holds.
    QCOMPARE(_server->requests().first().hdr.seqNumber, uint16_t(1));
    QCOMPARE(_server->requests().first().hdr.opcode, uint8_t(kCmdOpenFileRO));
    const QList<Request> reads = _server->requests(kCmdReadFile);
    if (expectedReads >= 0) {
        QCOMPARE(reads.count(), expectedReads);
    }
    for (const Request& read : reads) {
        QVERIFY(read.hdr.size <= kDataLength);
        QCOMPARE(read.hdr.session, uint8_t(3));
    }
    // A finished download ends with exactly one ResetSessions, and nothing is sent after it. An
    // aborted one sends TerminateSession instead, see abortDuringBurst().
    QCOMPARE(_server->requestCount(kCmdResetSessions), 1);
    QCOMPARE(_server->requests().last().hdr.opcode, uint8_t(kCmdResetSessions));

    // Progress is a fraction of the file size, which has no meaning for an empty file, so none is
    // expected there.
    if (size == 0) {
        QCOMPARE(progress.count(), 0);
    } else {
        QVERIFY(progress.count() > 0);
        QCOMPARE(progress.last().at(0).toFloat(), 1.0f);
    }
}

void TestFTPManager::sequenceWrapInsideBurst()
{
    // One burst of one-byte packets runs the sequence numbers past 65535. OpenFileRO and its Ack
    // are numbers 1 and 2, the burst request 3, so burst packet i carries i + 4: packet 65531 is
    // number 65535 and is lost, the next is 0.
    startVehicle();
    // Enough one-byte packets to pass the wrap and go on for a while: the last packet, 65999,
    // would be number 66003, which is 467 in 16 bits.
    const int size = 66000;
    const QByteArray contents = pattern(size);
    _server->addFile(QStringLiteral("/fs/long.bin"), contents);
    _server->setPacketDataSize(1);
    _server->setPacketsPerPass(32);
    _server->setDroppedBurstPackets({ 65531 });

    QSignalSpy complete(_ftp, &FTPManager::downloadComplete);
    QVERIFY(_ftp->download(QStringLiteral("mftp://fs/long.bin"), _dir->path()));
    // Far fewer timeouts than the default: one lost packet must not cost a long string of retries.
    runUntil([&complete] { return complete.count() > 0; }, 20);

    QCOMPARE(complete.count(), 1);
    QCOMPARE(complete.at(0).at(1).toString(), QString());
    QFile file(complete.at(0).at(0).toString());
    QVERIFY(file.open(QFile::ReadOnly));
    QVERIFY(file.readAll() == contents);
    // The packet after the wrap was taken: the lost byte became a gap of its own, read with
    // one ReadFile (had the burst stopped there, a repeated burst would have covered it).
    const QList<Request> reads = _server->requests(kCmdReadFile);
    QCOMPARE(reads.count(), 1);
    // With one byte per packet, the lost packet's index is also its offset in the file.
    QCOMPARE(reads.at(0).hdr.offset, uint32_t(65531));
    QCOMPARE(int(reads.at(0).hdr.size), 1);
}

void TestFTPManager::repliesThatMustBeIgnored_data()
{
    QTest::addColumn<int>("seq");
    QTest::addColumn<int>("reqOpcode");
    QTest::addColumn<int>("fromComponent");
    QTest::addColumn<int>("targetSystem");

    // The client waits for the answer to request 1, which carries number 2, names OpenFileRO,
    // comes from component 1 and is addressed to system 255. Each row changes just one of these
    // four, so a row that fails points at the check concerned.
    QTest::newRow("old sequence number")  << 1 << int(kCmdOpenFileRO)   << 1 << 255;
    QTest::newRow("wrong request opcode") << 2 << int(kCmdReadFile)     << 1 << 255;
    QTest::newRow("other component")      << 2 << int(kCmdOpenFileRO)   << 2 << 255;
    QTest::newRow("other ground station") << 2 << int(kCmdOpenFileRO)   << 1 << 254;
}

void TestFTPManager::repliesThatMustBeIgnored()
{
    QFETCH(int, seq);
    QFETCH(int, reqOpcode);
    QFETCH(int, fromComponent);
    QFETCH(int, targetSystem);

    startVehicle();
    _server->addFile(QStringLiteral("/x"), pattern(10));
    // Keeps the server from answering the open, so the replies made below are the only ones the
    // client gets.
    _server->setSilentOpcode(kCmdOpenFileRO);
    QSignalSpy complete(_ftp, &FTPManager::downloadComplete);
    QVERIFY(_ftp->download(QStringLiteral("mftp://x"), _dir->path()));
    settle();
    QCOMPARE(_server->requestCount(kCmdOpenFileRO), 1);
    QCOMPARE(_server->requests().first().hdr.seqNumber, uint16_t(1));

    // A Nak that would fail the download if it were taken.
    Request nak{};
    nak.hdr.seqNumber  = static_cast<uint16_t>(seq);
    nak.hdr.opcode     = kRspNak;
    nak.hdr.req_opcode = static_cast<uint8_t>(reqOpcode);
    // One byte of data: the error code alone.
    nak.hdr.size       = 1;
    nak.data[0]        = kErrFailFileNotFound;
    sendReply(nak, static_cast<uint8_t>(fromComponent), static_cast<uint8_t>(targetSystem));
    settle();
    QCOMPARE(complete.count(), 0);
    // The clock has not moved since the request, so the full ack timeout must still lie ahead.
    // This shows that the reply did not stop the timer either.
    QCOMPARE(_time.nextTimeoutOf(_ftp), qint64(FTPManager::kUnitTestAckTimeoutMSecs));   // still waiting

    // The proper answer is still taken.
    nak.hdr.seqNumber  = 2;
    nak.hdr.req_opcode = kCmdOpenFileRO;
    sendReply(nak, 1);
    // No timeout is needed here, only delivery of the reply, so the event loop is run in real time
    // and the clock stays put.
    QTRY_COMPARE(complete.count(), 1);
    QCOMPARE(complete.at(0).at(1).toString(), QStringLiteral("Download failed"));
}

void TestFTPManager::failures_data()
{
    QTest::addColumn<QString>("uri");
    QTest::addColumn<int>("silentOpcode");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("opcodeCounted");
    QTest::addColumn<int>("requestsOfIt");

    // A silentOpcode of -1 leaves the server answering everything; here it is the server's own
    // refusal that ends the download.
    QTest::newRow("file not found")   << "mftp://nothing"  << -1                     << "Download failed" << int(kCmdOpenFileRO)    << 1;
    QTest::newRow("open never acked") << "mftp://fs/a.bin" << int(kCmdOpenFileRO)    << "Download failed" << int(kCmdOpenFileRO)    << 1;
    // One request and ten repeats. The open and the reset are sent only once, even when nobody
    // answers them.
    QTest::newRow("burst never acked")<< "mftp://fs/a.bin" << int(kCmdBurstReadFile) << "Download failed" << int(kCmdBurstReadFile) << 11;
    // By the time the reset is sent the data is complete, so a missing answer to it must not turn
    // the result into a failure.
    QTest::newRow("reset never acked")<< "mftp://fs/a.bin" << int(kCmdResetSessions) << ""                << int(kCmdResetSessions) << 1;
}

void TestFTPManager::failures()
{
    QFETCH(QString, uri);
    QFETCH(int, silentOpcode);
    QFETCH(QString, error);
    QFETCH(int, opcodeCounted);
    QFETCH(int, requestsOfIt);

    startVehicle();
    _server->addFile(QStringLiteral("/fs/a.bin"), pattern(1000));
    if (silentOpcode >= 0) {
        _server->setSilentOpcode(static_cast<uint8_t>(silentOpcode));
    }
    QSignalSpy complete(_ftp, &FTPManager::downloadComplete);
    QVERIFY(_ftp->download(uri, _dir->path()));
    runUntil([&complete] { return complete.count() > 0; });

    QCOMPARE(complete.count(), 1);
    QCOMPARE(complete.at(0).at(1).toString(), error);
    QCOMPARE(_server->requestCount(static_cast<uint8_t>(opcodeCounted)), requestsOfIt);
    // A failed download leaves no file behind; a successful one does.
    QCOMPARE(QFile::exists(complete.at(0).at(0).toString()), error.isEmpty());
    // Retries repeat the request's sequence number.
    const QList<Request> repeated = _server->requests(static_cast<uint8_t>(opcodeCounted));
    for (const Request& request : repeated) {
        QCOMPARE(request.hdr.seqNumber, repeated.first().hdr.seqNumber);
    }
    QVERIFY(_ftp->isIdle());
}

void TestFTPManager::burstPastAnnouncedSizeRejected()
{
    // The vehicle announces 300 bytes and then streams 2000: nothing past the announced size is
    // written, the download fails and its file is removed.
    startVehicle();
    _server->addFile(QStringLiteral("/fs/big.bin"), pattern(2000));
    // Packet 0 covers bytes 0 to 238 and fits. Packet 1 covers 239 to 477 and crosses 300, so it
    // is rejected as a whole, not cut to size.
    _server->setAnnouncedSize(QStringLiteral("/fs/big.bin"), 300);
    QSignalSpy complete(_ftp, &FTPManager::downloadComplete);
    QSignalSpy progress(_ftp, &FTPManager::commandProgress);
    QVERIFY(_ftp->download(QStringLiteral("mftp://fs/big.bin"), _dir->path()));
    runUntil([&complete] { return complete.count() > 0; });

    QCOMPARE(complete.count(), 1);
    QCOMPARE(complete.at(0).at(1).toString(), QStringLiteral("Download failed"));
    QVERIFY(!QFile::exists(complete.at(0).at(0).toString()));
    // Breaking the announced size ends the download at once; the client does not go on to fetch
    // the rest by reads.
    QCOMPARE(_server->requestCount(kCmdReadFile), 0);
    // Only the first packet lay inside the announced size.
    QCOMPARE(progress.count(), 1);
    QVERIFY(progress.first().at(0).toFloat() <= 1.0f);
}

void TestFTPManager::sizeBoundPerCaller_data()
{
    QTest::addColumn<qint64>("announced");    // -1: the contents' size
    QTest::addColumn<qint64>("bound");        // -1: the default
    QTest::addColumn<QString>("error");
    // The largest value a 32-bit size can hold, 4294967295. Only the announcement is that large;
    // the contents stay at 1000 bytes.
    QTest::newRow("4 GB announced") << qint64(0xFFFFFFFFu) << qint64(-1)
                                    << QStringLiteral("Download failed: the file is larger than %1 bytes").arg(FTPManager::kDefaultMaxFileBytes);
    QTest::newRow("above the caller's bound") << qint64(-1) << qint64(999)
                                              << QStringLiteral("Download failed: the file is larger than 999 bytes");
    // The bound is inclusive: 1000 bytes pass with a bound of 1000, while the row above fails with
    // 999.
    QTest::newRow("at the caller's bound") << qint64(-1) << qint64(1000) << QString();
}

void TestFTPManager::sizeBoundPerCaller()
{
    QFETCH(qint64, announced);
    QFETCH(qint64, bound);
    QFETCH(QString, error);
    startVehicle();
    const QByteArray contents = pattern(1000);
    _server->addFile(QStringLiteral("/fs/a.bin"), contents);
    if (announced >= 0) {
        _server->setAnnouncedSize(QStringLiteral("/fs/a.bin"), static_cast<quint32>(announced));
    }
    QSignalSpy complete(_ftp, &FTPManager::downloadComplete);
    // A negative bound leaves the third argument out, so the client's own default applies.
    QVERIFY(bound < 0 ? _ftp->download(QStringLiteral("mftp://fs/a.bin"), _dir->path())
                      : _ftp->download(QStringLiteral("mftp://fs/a.bin"), _dir->path(), static_cast<quint32>(bound)));
    runUntil([&complete] { return complete.count() > 0; });

    QCOMPARE(complete.count(), 1);
    QCOMPARE(complete.at(0).at(1).toString(), error);
    if (error.isEmpty()) {
        QFile file(complete.at(0).at(0).toString());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), contents);
    } else {
        // Refused at the open: nothing read, no file made.
        QCOMPARE(_server->requestCount(kCmdBurstReadFile), 0);
        QVERIFY(!QFile::exists(complete.at(0).at(0).toString()));
    }
    QVERIFY(_ftp->isIdle());
}

void TestFTPManager::emptyDataAcksUseUpRetries_data()
{
    QTest::addColumn<int>("emptyOpcode");
    QTest::newRow("empty burst packets") << int(kCmdBurstReadFile);
    QTest::newRow("empty gap-fill answers") << int(kCmdReadFile);
}

void TestFTPManager::emptyDataAcksUseUpRetries()
{
    QFETCH(int, emptyOpcode);
    startVehicle();
    _server->addFile(QStringLiteral("/fs/a.bin"), pattern(239 * 4));
    // Packet 1 of four is lost, leaving bytes 239 to 477 to the gap fill. Without it the row for
    // ReadFile would never send that request.
    _server->setDroppedBurstPackets({1});     // a gap for the gap fill
    _server->setEmptyDataOpcode(static_cast<uint8_t>(emptyOpcode));
    QSignalSpy complete(_ftp, &FTPManager::downloadComplete);
    QVERIFY(_ftp->download(QStringLiteral("mftp://fs/a.bin"), _dir->path()));
    runUntil([&complete] { return complete.count() > 0; });

    // Answers that carry nothing end the download after the retries, not never.
    QCOMPARE(complete.count(), 1);
    QCOMPARE(complete.at(0).at(1).toString(), QStringLiteral("Download failed"));
    QVERIFY(!QFile::exists(complete.at(0).at(0).toString()));
    // An empty answer has a valid header, so a client that took it as progress would start its
    // retry count afresh each time and never end. The limit is a ceiling, not an exact count.
    QVERIFY(_server->requestCount(static_cast<uint8_t>(emptyOpcode)) <= 2 * FTPManager::kMaxRetries);
    QVERIFY(_ftp->isIdle());
}

void TestFTPManager::secondDownloadRefused()
{
    startVehicle();
    const QByteArray contents = pattern(5000);
    _server->addFile(QStringLiteral("/fs/a.bin"), contents);
    _server->addFile(QStringLiteral("/fs/b.bin"), pattern(10));
    QSignalSpy complete(_ftp, &FTPManager::downloadComplete);
    QVERIFY(_ftp->download(QStringLiteral("mftp://fs/a.bin"), _dir->path()));
    // No event is processed between the two calls, so the first download is certain to be still
    // running. The refused call must leave no trace: no open request, no signal of its own, no
    // file.
    QVERIFY(!_ftp->download(QStringLiteral("mftp://fs/b.bin"), _dir->path()));
    runUntil([&complete] { return complete.count() > 0; });

    QCOMPARE(complete.count(), 1);
    QVERIFY(complete.at(0).at(0).toString().endsWith(QStringLiteral("/a.bin")));
    QCOMPARE(complete.at(0).at(1).toString(), QString());
    QCOMPARE(_server->requestCount(kCmdOpenFileRO), 1);
    QVERIFY(!QFile::exists(QDir(_dir->path()).filePath(QStringLiteral("b.bin"))));
}

void TestFTPManager::componentSelectorSticks()
{
    startVehicle(100);
    // Files are registered under the path the client will ask for: a double slash after a
    // selector, a single one without.
    _server->addFile(QStringLiteral("//etc/x.json"), pattern(300));
    _server->addFile(QStringLiteral("/etc/y.json"), pattern(400));
    QSignalSpy complete(_ftp, &FTPManager::downloadComplete);

    QVERIFY(_ftp->download(QStringLiteral("mftp://[;comp=100]/etc/x.json"), _dir->path()));
    runUntil([&complete] { return complete.count() > 0; });
    QCOMPARE(complete.count(), 1);
    QCOMPARE(complete.at(0).at(1).toString(), QString());
    QCOMPARE(_ftp->targetComponentId(), uint8_t(100));

    // No selector: the component of the earlier URI.
    QVERIFY(_ftp->download(QStringLiteral("mftp://etc/y.json"), _dir->path()));
    // The spy still holds the first signal, so the second download is done when the count passes
    // 1.
    runUntil([&complete] { return complete.count() > 1; });
    QCOMPARE(complete.count(), 2);
    QCOMPARE(complete.at(1).at(1).toString(), QString());
    QFile file(complete.at(1).at(0).toString());
    QVERIFY(file.open(QFile::ReadOnly));
    QVERIFY(file.readAll() == pattern(400));
}

void TestFTPManager::abortDuringBurst()
{
    startVehicle();
    _server->addFile(QStringLiteral("/fs/a.bin"), pattern(239 * 400));
    // One packet per pass spreads the burst out, so the abort takes effect while packets are still
    // being sent.
    _server->setPacketsPerPass(1);
    QSignalSpy complete(_ftp, &FTPManager::downloadComplete);
    bool aborted = false;
    connect(_ftp, &FTPManager::commandProgress, this, [this, &aborted](float value) {
        // 5% of 95600 bytes is 4780, or 20 of the 400 packets, so most of the file is still to
        // come. The flag keeps later progress reports from aborting a second time.
        if (!aborted && value > 0.05f) {
            aborted = true;
            _ftp->abortDownload();
        }
    });
    QVERIFY(_ftp->download(QStringLiteral("mftp://fs/a.bin"), _dir->path()));
    runUntil([&complete] { return complete.count() > 0; });

    QVERIFY(aborted);
    QCOMPARE(complete.count(), 1);
    QCOMPARE(complete.at(0).at(1).toString(), QStringLiteral("Aborted"));
    QVERIFY(!QFile::exists(complete.at(0).at(0).toString()));
    const QList<Request> terminates = _server->requests(kCmdTerminateSession);
    QCOMPARE(terminates.count(), 1);
    QCOMPARE(terminates.first().hdr.session, uint8_t(3));
    // The terminate request starts the numbering again at 1 and does not continue from the burst.
    QCOMPARE(terminates.first().hdr.seqNumber, uint16_t(1));
    QCOMPARE(_server->requestCount(kCmdResetSessions), 0);
}

void TestFTPManager::abortBeforeOpenAckOrWhenIdleDoesNothing()
{
    startVehicle();
    _server->addFile(QStringLiteral("/fs/a.bin"), pattern(1000));
    QSignalSpy complete(_ftp, &FTPManager::downloadComplete);

    // Idle after a finished download (its file size is still known): nothing at all.
    QVERIFY(_ftp->download(QStringLiteral("mftp://fs/a.bin"), _dir->path()));
    runUntil([&complete] { return complete.count() > 0; });
    QCOMPARE(complete.count(), 1);
    _ftp->abortDownload();
    // The condition never holds, so this moves through up to 15 timeouts, or until none is
    // pending, and would bring out any late effect of the abort.
    runUntil([] { return false; }, 15);
    QCOMPARE(complete.count(), 1);
    QCOMPARE(_server->requestCount(kCmdTerminateSession), 0);

    // Before the open was acknowledged: the download goes on and fails on its own time-out.
    _server->setSilentOpcode(kCmdOpenFileRO);
    QVERIFY(_ftp->download(QStringLiteral("mftp://fs/a.bin"), _dir->path()));
    // Makes sure the open request has reached the server and is waiting for its answer when the
    // abort comes.
    settle();
    _ftp->abortDownload();
    runUntil([&complete] { return complete.count() > 1; });
    QCOMPARE(complete.count(), 2);
    // An abort that had taken effect would report "Aborted", as in abortDuringBurst().
    QCOMPARE(complete.at(1).at(1).toString(), QStringLiteral("Download failed"));
    QCOMPARE(_server->requestCount(kCmdTerminateSession), 0);
}

// The tests need an event loop but no GUI. The moc include below is required because the Q_OBJECT
// class is defined in a .cpp and not in a header.
QTEST_GUILESS_MAIN(TestFTPManager)
#include "tst_FTPManager.moc"
