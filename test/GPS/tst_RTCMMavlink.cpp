/*
 * Sends RTCM frames through RTCMMavlink and checks the GPS_RTCM_DATA records that come out at a
 * mock vehicle. For each test init() connects a new vehicle and then empties the peer's list, so
 * record 0 belongs to the test's own first frame. The sending tests follow one order: hand over
 * the frames, flush the link, wait for the expected number of records, then decode them. The
 * bandwidth test instead captures standard output and moves the fixture's clock by hand.
 */
#include "MAVLinkProtocol.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "RTCMMavlink.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"

#include <QtTest>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

// The pattern starts 7, 38, 69 and repeats only after 256 bytes, so pieces of 180 bytes that are
// swapped or sent twice show up when the joined data is compared.
QByteArray frameOf(int size)
{
    QByteArray frame(size, '\0');
    for (int i = 0; i < size; ++i) {
        frame[i] = static_cast<char>((i * 31 + 7) & 0xFF);
    }
    return frame;
}

// The flags here leave out the sequence id: bit 0 marks a split frame and the next two bits hold
// the piece index, so 5 is the piece with index 2.
struct Piece {
    int flags;
    int length;
};

/// Qt's messages of every logging category, while standard output is captured: to standard
/// error, where they cannot mix with the printed lines (the test library writes them to
/// standard output, and a debug rule of the environment may switch any category on).
void messagesToStderr(QtMsgType /*type*/, const QMessageLogContext& context, const QString& message)
{
    std::fprintf(stderr, "%s: %s\n", context.category ? context.category : "default", qPrintable(message));
}

/// Runs @p work with the process's standard output going into a pipe; what was printed.
template<typename Work>
QByteArray capturedStdout(Work work)
{
    const QtMessageHandler previous = qInstallMessageHandler(messagesToStderr);
    // Text still waiting in the stdio buffer has to leave before the descriptor is switched, or it
    // would end up in the pipe.
    std::fflush(stdout);
    int pipeFds[2];
    // Without a pipe the work is not run, and the text returned makes the caller's comparison
    // fail.
    if (::pipe(pipeFds) != 0) {
        qInstallMessageHandler(previous);
        return QByteArray("pipe failed");
    }
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(pipeFds[1], STDOUT_FILENO);
    // Nothing reads the pipe until the work is done, so it may print no more than the pipe can
    // hold; beyond that its write would block.
    work();
    // Flushed while standard output is still the pipe, otherwise the buffered lines would go to
    // the real output and be missing from the result.
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    qInstallMessageHandler(previous);
    ::close(pipeFds[1]);
    QByteArray out;
    char buffer[256];
    ssize_t n;
    // The read reports the end only when no write end is open. Restoring standard output closed
    // one and the close above the other; with either left open this loop would wait forever.
    while ((n = ::read(pipeFds[0], buffer, sizeof(buffer))) > 0) {
        out.append(buffer, static_cast<int>(n));
    }
    ::close(pipeFds[0]);
    return out;
}

} // namespace

// Lets the type be used as a test data column. The macro has to stand outside any namespace, hence
// its place after the closing brace.
Q_DECLARE_METATYPE(QVector<Piece>)

// RTCM corrections to a scripted vehicle on loopback UDP: GPS_RTCM_DATA pieces as the vehicle
// receives them.
class tst_RTCMMavlink : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pieces_data();
    void pieces();
    void oversizedFrameIsDropped();
    void sequenceIdWrapsInFiveBits();
    void noVehicleStillAdvances();
    void bandwidthLineOncePerSecond();

private:
    QList<mavlink_gps_rtcm_data_t> receivedRecords() const;

    VehicleTestFixture _fixture;
    MockVehiclePeer*   _peer = nullptr;
    Vehicle*           _vehicle = nullptr;
};

void tst_RTCMMavlink::init()
{
    _fixture.setUp();
    _peer = _fixture.addLinkWithPeer();
    QVERIFY(_peer);
    _vehicle = _fixture.connectPeer(*_peer, 30000);
    QVERIFY(_vehicle);
    // Comes last, so that traffic from connecting does not count as a test's records.
    _peer->clearReceived();
}

void tst_RTCMMavlink::cleanup()
{
    _vehicle = nullptr;
    _peer = nullptr;
    _fixture.tearDown();
}

QList<mavlink_gps_rtcm_data_t> tst_RTCMMavlink::receivedRecords() const
{
    QList<mavlink_gps_rtcm_data_t> records;
    for (const mavlink_message_t& message : _peer->received(MAVLINK_MSG_ID_GPS_RTCM_DATA)) {
        mavlink_gps_rtcm_data_t record;
        mavlink_msg_gps_rtcm_data_decode(&message, &record);
        records.append(record);
    }
    return records;
}

void tst_RTCMMavlink::pieces_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QVector<Piece>>("expected");
    QTest::newRow("179 bytes whole") << 179 << QVector<Piece>{{0, 179}};
    // A frame that ends with a full piece below four pieces gets an empty one after it, or a
    // vehicle would wait for more.
    QTest::newRow("180 bytes in one piece and an empty one") << 180 << QVector<Piece>{{1, 180}, {3, 0}};
    QTest::newRow("360 bytes in two and an empty one") << 360 << QVector<Piece>{{1, 180}, {3, 180}, {5, 0}};
    QTest::newRow("540 bytes in three and an empty one") << 540 << QVector<Piece>{{1, 180}, {3, 180}, {5, 180}, {7, 0}};
    QTest::newRow("400 bytes in three") << 400 << QVector<Piece>{{1, 180}, {3, 180}, {5, 40}};
    // Four full pieces use up the two-bit index, so no empty piece can follow. 4 x 180 = 720 is
    // thus the longest frame that can be sent.
    QTest::newRow("720 bytes in four") << 720 << QVector<Piece>{{1, 180}, {3, 180}, {5, 180}, {7, 180}};
}

void tst_RTCMMavlink::pieces()
{
    QFETCH(int, size);
    QFETCH(QVector<Piece>, expected);

    RTCMMavlink forwarder(_fixture.toolbox());
    // A first frame moves the sequence id to 1.
    forwarder.RTCMDataUpdate(frameOf(10));
    const QByteArray frame = frameOf(size);
    forwarder.RTCMDataUpdate(frame);
    QVERIFY(_fixture.flushLinkWrites(30000));
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_GPS_RTCM_DATA, 1 + expected.size(), 30000));

    const QList<mavlink_message_t> messages = _peer->received(MAVLINK_MSG_ID_GPS_RTCM_DATA);
    const QList<mavlink_gps_rtcm_data_t> records = receivedRecords();
    QCOMPARE(records.size(), 1 + expected.size());
    QCOMPARE(int(records.first().flags), 0);
    QByteArray joined;
    for (int i = 0; i < expected.size(); ++i) {
        const mavlink_gps_rtcm_data_t& record = records.at(1 + i);
        // The sequence id sits above the three piece bits. With id 1 the last piece of the
        // 400-byte frame arrives as 5 | 8 = 13.
        QCOMPARE(int(record.flags), expected.at(i).flags | (1 << 3));
        QCOMPARE(int(record.len), expected.at(i).length);
        joined.append(reinterpret_cast<const char*>(record.data), record.len);
        // The rest of a short piece must be zero, with nothing left over from the full piece
        // before it.
        for (int j = record.len; j < RTCMMavlink::kPieceSize; ++j) {
            QCOMPARE(int(record.data[j]), 0);
        }
        QCOMPARE(int(messages.at(1 + i).sysid), _fixture.protocol()->systemId());
        QCOMPARE(int(messages.at(1 + i).compid), 190);
    }
    QCOMPARE(joined, frame);
    // The id counts frames, not pieces: two frames give 2 however many records they took.
    QCOMPARE(int(forwarder.sequenceId()), 2);
}

void tst_RTCMMavlink::oversizedFrameIsDropped()
{
    RTCMMavlink forwarder(_fixture.toolbox());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("RTCM frame of 721 bytes is too long"));
    forwarder.RTCMDataUpdate(frameOf(721));
    forwarder.RTCMDataUpdate(frameOf(20));
    QVERIFY(_fixture.flushLinkWrites(30000));
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_GPS_RTCM_DATA, 1, 30000));
    _peer->processPendingDatagrams();
    const QList<mavlink_gps_rtcm_data_t> records = receivedRecords();
    // Only the small frame went out; nothing of the long one.
    QCOMPARE(records.size(), 1);
    QCOMPARE(int(records.first().len), 20);
    // Flags of 0 also show that the dropped frame used up no sequence id; otherwise this frame
    // would carry 1 << 3 = 8.
    QCOMPARE(int(records.first().flags), 0);
}

void tst_RTCMMavlink::sequenceIdWrapsInFiveBits()
{
    RTCMMavlink forwarder(_fixture.toolbox());
    for (int i = 0; i < 33; ++i) {
        forwarder.RTCMDataUpdate(frameOf(12));
    }
    QVERIFY(_fixture.flushLinkWrites(30000));
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_GPS_RTCM_DATA, 33, 30000));
    const QList<mavlink_gps_rtcm_data_t> records = receivedRecords();
    // The 32nd frame has id 31, the largest that fits in five bits. The next one is sent as 0,
    // while the forwarder's own counter runs on to 33.
    QCOMPARE(int(records.at(31).flags), 31 << 3);
    QCOMPARE(int(records.at(32).flags), 0);
    QCOMPARE(int(forwarder.sequenceId()), 33);
}

void tst_RTCMMavlink::noVehicleStillAdvances()
{
    QVERIFY(_fixture.disconnectAllAndWaitForVehicles(30000));
    RTCMMavlink forwarder(_fixture.toolbox());
    forwarder.RTCMDataUpdate(frameOf(50));
    forwarder.RTCMDataUpdate(frameOf(500));
    // The 500-byte frame would need three pieces, yet it adds just one, and it does so with no
    // vehicle to receive it.
    QCOMPARE(int(forwarder.sequenceId()), 2);
}

void tst_RTCMMavlink::bandwidthLineOncePerSecond()
{
    RTCMMavlink forwarder(_fixture.toolbox());
    QByteArray printed = capturedStdout([&] {
        forwarder.RTCMDataUpdate(frameOf(100));
        _fixture.clock.advance(1000);
        forwarder.RTCMDataUpdate(frameOf(100));   // exactly one second: not yet
    });
    QCOMPARE(printed, QByteArray());
    printed = capturedStdout([&] {
        // Brings the time since the first frame to 1024 ms, just past the second that must be
        // exceeded before a line is printed.
        _fixture.clock.advance(24);
        forwarder.RTCMDataUpdate(frameOf(824));   // 1024 bytes in 1024 ms
        forwarder.RTCMDataUpdate(frameOf(100));   // the timer started again
    });
    // 100 + 100 + 824 bytes in 1024 ms are 1000 bytes per second; divided by 1024 that is 0.977,
    // printed as 0.98. The last frame adds no second line.
    QCOMPARE(printed, QByteArray("RTCM bandwidth: 0.98 kB/s\n"));
}

QTEST_MAIN(tst_RTCMMavlink)
#include "tst_RTCMMavlink.moc"
