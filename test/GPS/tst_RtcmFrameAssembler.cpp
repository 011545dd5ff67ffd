/*
 * Feeds RtcmFrameAssembler byte by byte with whole, damaged and false RTCM3 frames. The order of
 * calls is reset(), then addByte() until it returns true or rejected() turns true, then buffer()
 * or rejectedTail(), then reset() again before the next frame. rtcmFrame() builds its frames with
 * the assembler's own crc24q(), so one test ties that function to fixed values that do not depend
 * on it. splitStream() stands in for a driver that looks for frames in a stream.
 */
#include "GPSHelper.h"
#include "RtcmFrameAssembler.h"

#include <QtTest>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

/// A well-formed RTCM3 frame with @p payloadLength payload bytes (a counting pattern).
Bytes rtcmFrame(uint16_t payloadLength, uint8_t seed = 0x11)
{
    // The length field has ten bits, the upper two in the second byte: 300 gives 0x01, 0x2C. A
    // payload over 1023 bytes would not fit, as the mask cuts the length.
    Bytes frame = {0xD3, static_cast<uint8_t>((payloadLength >> 8) & 0x03), static_cast<uint8_t>(payloadLength & 0xFF)};
    for (uint16_t i = 0; i < payloadLength; ++i) {
        frame.push_back(static_cast<uint8_t>(seed + i * 7));
    }
    // The checksum covers the header and the payload, so it is taken before its own three bytes
    // are added, high byte first. A frame is thus 6 bytes longer than its payload.
    const uint32_t crc = RtcmFrameAssembler::crc24q(frame.data(), frame.size());
    frame.push_back(static_cast<uint8_t>(crc >> 16));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    frame.push_back(static_cast<uint8_t>(crc));
    return frame;
}

/// Plays a driver's idle parser over a byte stream: 0xD3 starts a frame, anything else between
/// frames is dropped; the bytes after the preamble of a rejected frame are parsed again.
/// Returns the frames handed on.
std::vector<Bytes> splitStream(RtcmFrameAssembler& assembler, Bytes stream)
{
    std::vector<Bytes> frames;
    bool inFrame = false;
    for (size_t i = 0; i < stream.size(); ++i) {
        const uint8_t byte = stream[i];
        if (!inFrame) {
            if (byte != RtcmFrameAssembler::kPreamble) {
                continue;
            }
            // Clears the previous frame or rejection. The preamble itself is not skipped but goes
            // on to addByte() below as the first byte of the frame.
            assembler.reset();
            inFrame = true;
        }
        if (assembler.addByte(byte)) {
            // Copied out at once, because the next frame is assembled in the same buffer.
            frames.emplace_back(assembler.buffer(), assembler.buffer() + assembler.position());
            inFrame = false;
        } else if (assembler.rejected()) {
            // The tail goes in right after the current byte, so the loop reads it next. It lacks
            // the preamble, so each rejection leaves at least one byte less to parse and the loop
            // comes to an end.
            const Bytes tail = assembler.rejectedTail();
            stream.insert(stream.begin() + static_cast<std::ptrdiff_t>(i) + 1, tail.begin(), tail.end());
            inFrame = false;
        }
    }
    return frames;
}

} // namespace

class tst_RtcmFrameAssembler : public QObject
{
    Q_OBJECT

private slots:
    void crcMatchesTheCatalogueCheckValue();
    void frameIsDeliveredWhole_data();
    void frameIsDeliveredWhole();
    void grownBufferIsKeptAcrossReset();
    void badFrameIsDroppedAndCounted_data();
    void badFrameIsDroppedAndCounted();
    void strayPreambleWithLargeLengthDoesNotSwallowTheNextFrame();
};

void tst_RtcmFrameAssembler::crcMatchesTheCatalogueCheckValue()
{
    const QByteArray check("123456789");
    QCOMPARE(RtcmFrameAssembler::crc24q(reinterpret_cast<const uint8_t*>(check.constData()), 9), 0xCDE703u);
    // A station-coordinates message as a receiver sends it.
    const Bytes frame = {0xD3, 0x00, 0x13, 0x3E, 0xD7, 0xD3, 0x02, 0x02, 0x98, 0x0E, 0xDE, 0xEF, 0x34,
                         0xB4, 0xBD, 0x62, 0xAC, 0x09, 0x41, 0x98, 0x6F, 0x33, 0x36, 0x0B, 0x98};
    RtcmFrameAssembler assembler;
    bool complete = false;
    for (uint8_t byte : frame) {
        // Only the answer to the last byte is kept. Length 0x13 is 19 payload bytes, so the frame
        // is complete at byte 25.
        complete = assembler.addByte(byte);
    }
    QVERIFY(complete);
    QCOMPARE(assembler.position(), static_cast<uint16_t>(frame.size()));
}

void tst_RtcmFrameAssembler::frameIsDeliveredWhole_data()
{
    QTest::addColumn<int>("payloadLength");
    QTest::addColumn<int>("capacity");
    QTest::newRow("empty payload") << 0 << 300;
    QTest::newRow("one byte") << 1 << 300;
    QTest::newRow("fills the first buffer") << 294 << 300;
    // 295 + 6 = 301 bytes do not fit the first 300, and the buffer grows to just the size of the
    // frame. The row before it, 294 + 6, still fits.
    QTest::newRow("one past the first buffer") << 295 << 301;
    QTest::newRow("largest frame") << 1023 << 1029;
}

void tst_RtcmFrameAssembler::frameIsDeliveredWhole()
{
    QFETCH(int, payloadLength);
    QFETCH(int, capacity);
    const Bytes frame = rtcmFrame(static_cast<uint16_t>(payloadLength));

    RtcmFrameAssembler assembler;
    assembler.reset();
    for (size_t i = 0; i + 1 < frame.size(); ++i) {
        QVERIFY2(!assembler.addByte(frame[i]), qPrintable(QStringLiteral("complete early at byte %1").arg(i)));
    }
    QVERIFY(assembler.addByte(frame.back()));
    QCOMPARE(int(assembler.position()), payloadLength + 6);
    QCOMPARE(int(assembler.capacity()), capacity);
    QCOMPARE(Bytes(assembler.buffer(), assembler.buffer() + assembler.position()), frame);
    QCOMPARE(assembler.badFrameCount(), 0u);
    // Nothing is stored past the frame.
    QVERIFY(!assembler.addByte(0xD3));
    QCOMPARE(int(assembler.position()), payloadLength + 6);
}

void tst_RtcmFrameAssembler::grownBufferIsKeptAcrossReset()
{
    RtcmFrameAssembler assembler;
    const std::vector<Bytes> first = splitStream(assembler, rtcmFrame(1023));
    QCOMPARE(first.size(), size_t(1));
    assembler.reset();
    QCOMPARE(int(assembler.capacity()), 1029);
    QCOMPARE(int(assembler.position()), 0);

    const Bytes small = rtcmFrame(0);
    const std::vector<Bytes> second = splitStream(assembler, small);
    QCOMPARE(second.size(), size_t(1));
    QCOMPARE(second.front(), small);
    // The six-byte frame does not shrink the buffer that the 1029-byte frame needed.
    QCOMPARE(int(assembler.capacity()), 1029);
}

void tst_RtcmFrameAssembler::badFrameIsDroppedAndCounted_data()
{
    QTest::addColumn<int>("payloadLength");
    QTest::addColumn<int>("brokenByte");
    // With 20 payload bytes the frame has 26: header 0 to 2, payload 3 to 22, CRC 23 to 25. The
    // rows leave the header intact, since a changed length would move the point where the frame
    // ends.
    QTest::newRow("payload bit") << 20 << 10;
    QTest::newRow("last CRC byte") << 20 << 25;
    QTest::newRow("first CRC byte of an empty frame") << 0 << 3;
    QTest::newRow("largest frame") << 1023 << 600;
}

void tst_RtcmFrameAssembler::badFrameIsDroppedAndCounted()
{
    QFETCH(int, payloadLength);
    QFETCH(int, brokenByte);
    Bytes frame = rtcmFrame(static_cast<uint16_t>(payloadLength));
    frame[static_cast<size_t>(brokenByte)] ^= 0x04;

    RtcmFrameAssembler assembler;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("RTCM3 frame with a bad CRC dropped"));
    for (uint8_t byte : frame) {
        QVERIFY(!assembler.addByte(byte));
    }
    // addByte() returns false both for an unfinished frame and for a bad one; only rejected()
    // tells them apart.
    QVERIFY(assembler.rejected());
    QCOMPARE(assembler.badFrameCount(), 1u);
    // Everything after the preamble is handed back, 25 of 26 bytes in the first row, because a
    // real frame may start inside a false one.
    QCOMPARE(assembler.rejectedTail(), Bytes(frame.begin() + 1, frame.end()));
    // A rejected frame takes no more bytes until the parser starts a new one.
    QVERIFY(!assembler.addByte(0x00));
    // Ends the rejection and empties the tail, but leaves the count of bad frames alone.
    assembler.reset();
    QVERIFY(!assembler.rejected());
    QVERIFY(assembler.rejectedTail().empty());

    // The next good frame goes through and the count stays.
    const Bytes good = rtcmFrame(5);
    bool complete = false;
    for (uint8_t byte : good) {
        complete = assembler.addByte(byte);
    }
    QVERIFY(complete);
    QCOMPARE(assembler.badFrameCount(), 1u);
}

void tst_RtcmFrameAssembler::strayPreambleWithLargeLengthDoesNotSwallowTheNextFrame()
{
    // Line noise: 0xD3 with the length field at 1023, then two real frames and filler that
    // would complete the false frame.
    const Bytes firstFrame = rtcmFrame(19, 0x40);
    const Bytes secondFrame = rtcmFrame(300, 0x90);
    // The 0x00 is skipped as noise. The false header then claims 1023 + 6 = 1029 bytes, with 0x5A
    // as its first payload byte.
    Bytes stream = {0x00, 0xD3, 0x03, 0xFF, 0x5A};
    stream.insert(stream.end(), firstFrame.begin(), firstFrame.end());
    stream.insert(stream.end(), secondFrame.begin(), secondFrame.end());
    // The noise and the two frames take 5 + 25 + 306 = 336 bytes. Filling up to 1100 lets the
    // false frame end at index 1029, inside the filler and before the last frame.
    while (stream.size() < 1100) {
        stream.push_back(0x00);
    }
    const Bytes lastFrame = rtcmFrame(1, 0x77);
    stream.insert(stream.end(), lastFrame.begin(), lastFrame.end());

    RtcmFrameAssembler assembler;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("RTCM3 frame with a bad CRC dropped"));
    const std::vector<Bytes> frames = splitStream(assembler, stream);

    QCOMPARE(assembler.badFrameCount(), 1u);
    // The first two frames are found when the rejected tail is parsed again, the third in the
    // stream behind it.
    QCOMPARE(frames.size(), size_t(3));
    QCOMPARE(frames[0], firstFrame);
    QCOMPARE(frames[1], secondFrame);
    QCOMPARE(frames[2], lastFrame);
}

QTEST_GUILESS_MAIN(tst_RtcmFrameAssembler)
#include "tst_RtcmFrameAssembler.moc"
