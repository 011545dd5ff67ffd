/*
 * Feeds hand-built byte streams through a UbxFrameParser one byte at a time and compares what
 * reaches a recording handler with what went in. The helpers build valid UBX and RTCM frames,
 * which the cases then damage, join or hide inside other data, so the exact bytes to expect back
 * are known. Bytes go from feed() into the parser and come out through the handler's callbacks as
 * two lists, one of UBX messages and one of RTCM frames. RTCM is recognised once enableRtcm() has
 * been called; before that such frames are noise between messages.
 */
#include "RtcmFrameAssembler.h"
#include "UbxFrameParser.h"
#include "UbxFraming.h"

#include <QtTest>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// messageId() takes the class first and the id second, the order of the two bytes on the wire:
// this one appears as 06 04 in frameLayoutAndChecksum().
constexpr uint16_t kCfgRst = UbxFraming::messageId(0x06, 0x04);
constexpr uint16_t kAckAck = UbxFraming::messageId(0x05, 0x01);
constexpr uint16_t kMonVer = UbxFraming::messageId(0x0A, 0x04);
constexpr uint16_t kRxmRawx = UbxFraming::messageId(0x02, 0x15);

struct Message {
    uint16_t id;
    Bytes payload;
    bool operator==(const Message& other) const { return id == other.id && payload == other.payload; }
};

/// Records what the parser delivers; RXM-RAWX is switched off, everything else handled.
class RecordingHandler : public UbxFrameParser::Handler
{
public:
    UbxFrameParser::Handling messageStart(uint16_t messageId, uint16_t) override
    {
        // Starting afresh here discards payload bytes left over from a message whose checksum
        // failed.
        _current = {messageId, {}};
        return messageId == kRxmRawx ? UbxFrameParser::Handling::Disable : UbxFrameParser::Handling::Handle;
    }
    void payloadByte(uint16_t, uint16_t index, uint8_t byte) override
    {
        // A failing QCOMPARE returns from this method, so the byte is not stored and messageDone()
        // then finds the length wrong.
        QCOMPARE(size_t(index), _current.payload.size());
        _current.payload.push_back(byte);
    }
    int messageDone(uint16_t messageId, uint16_t payloadLength, UbxFrameParser::Handling) override
    {
        // feed() ignores the -1, so a mismatch shows up as a message missing from the list.
        if (messageId != _current.id || payloadLength != _current.payload.size()) {
            return -1;
        }
        messages.push_back(_current);
        return 1;
    }
    void rtcmFrame(const uint8_t* frame, int length) override { rtcm.emplace_back(frame, frame + length); }

    std::vector<Message> messages;
    std::vector<Bytes> rtcm;

private:
    Message _current{0, {}};
};

Bytes ubx(uint16_t id, const Bytes& payload)
{
    // The length travels in 16 bits, so a payload must stay below 65536 bytes.
    return UbxFraming::frame(id, payload.data(), static_cast<uint16_t>(payload.size()));
}

// The length has 10 bits, two in the second byte and eight in the third: 1023 (0x3FF) gives 03 FF
// and a frame of 3 + 1023 + 3 = 1029 bytes. A larger value would be cut in the header but not in
// the loop.
Bytes rtcmFrame(uint16_t payloadLength, uint8_t seed)
{
    Bytes frame = {0xD3, static_cast<uint8_t>((payloadLength >> 8) & 0x03), static_cast<uint8_t>(payloadLength & 0xFF)};
    for (uint16_t i = 0; i < payloadLength; ++i) {
        frame.push_back(static_cast<uint8_t>(seed + i * 13));
    }
    // The CRC covers header and payload, so it is taken before its own three bytes are appended,
    // high byte first.
    const uint32_t crc = RtcmFrameAssembler::crc24q(frame.data(), frame.size());
    frame.push_back(static_cast<uint8_t>(crc >> 16));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    frame.push_back(static_cast<uint8_t>(crc));
    return frame;
}

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

int feed(UbxFrameParser& parser, const Bytes& bytes)
{
    int result = 0;
    for (uint8_t byte : bytes) {
        const int one = parser.parse(byte);
        // Positive results are merged by OR, so two messages that each answer 1 still give 1. A
        // negative one would set the high bits and hide that.
        if (one > 0) {
            result |= one;
        }
    }
    return result;
}

} // namespace

// Lets Bytes be a test data column. The macro specialises a Qt template and has to stand at global
// scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Bytes)

class tst_UbxFrameParser : public QObject
{
    Q_OBJECT

private slots:
    void frameLayoutAndChecksum();
    void messagesAreFramed_data();
    void messagesAreFramed();
    void badChecksumIsDropped_data();
    void badChecksumIsDropped();
    void rtcmBetweenUbxFrames();
    void preambleInsideUbxPayloadIsNotRtcm();
    void preambleIgnoredWithoutRtcmOutput();
    void strayPreambleDoesNotSwallowTheFollowingMessages();
};

void tst_UbxFrameParser::frameLayoutAndChecksum()
{
    // Hot restart, worked out by hand: sums over 06 04 04 00 00 00 01 00.
    const Bytes payload = {0x00, 0x00, 0x01, 0x00};
    QCOMPARE(ubx(kCfgRst, payload), (Bytes{0xB5, 0x62, 0x06, 0x04, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x0F, 0x66}));
    // A poll without payload: sums over 0A 04 00 00.
    QCOMPARE(ubx(kMonVer, {}), (Bytes{0xB5, 0x62, 0x0A, 0x04, 0x00, 0x00, 0x0E, 0x34}));
    // The length is little-endian.
    const Bytes big = ubx(kMonVer, Bytes(300, 0x20));
    // 300 is 0x012C, so 2C comes first. The total of 308 is the payload plus 6 bytes in front and
    // 2 checksum bytes.
    QCOMPARE(int(big[4]), 0x2C);
    QCOMPARE(int(big[5]), 0x01);
    QCOMPARE(big.size(), size_t(308));
}

void tst_UbxFrameParser::messagesAreFramed_data()
{
    QTest::addColumn<Bytes>("stream");
    QTest::addColumn<int>("messageCount");
    const Bytes ack = ubx(kAckAck, {0x06, 0x8A});
    QTest::newRow("one message") << ack << 1;
    QTest::newRow("empty payload") << ubx(kMonVer, {}) << 1;
    // The B5 just before the message makes the sequence B5 B5 62, and D3 is noise because RTCM
    // stays off in this test.
    QTest::newRow("noise before and between") << join({{0x00, 0x62, 0xB5}, ack, {0x11, 0xD3, 0x00}, ack}) << 2;
    QTest::newRow("repeated first sync byte") << join({{0xB5}, ack}) << 1;
    QTest::newRow("switched-off message skipped") << join({ubx(kRxmRawx, {0x01, 0x02, 0x03}), ack}) << 1;
    QTest::newRow("sync bytes inside a payload") << ubx(kMonVer, {0xB5, 0x62, 0x0A, 0x04, 0x00, 0x00}) << 1;
}

void tst_UbxFrameParser::messagesAreFramed()
{
    QFETCH(Bytes, stream);
    QFETCH(int, messageCount);
    RecordingHandler handler;
    UbxFrameParser parser(handler);
    QCOMPARE(feed(parser, stream), 1);
    QCOMPARE(int(handler.messages.size()), messageCount);
    QCOMPARE(parser.checksumErrors(), 0u);
    // Sync1 at the end means that the last frame was consumed down to its final byte.
    QCOMPARE(parser.state(), UbxFrameParser::State::Sync1);
    QVERIFY(handler.messages.back().id != kRxmRawx);
}

void tst_UbxFrameParser::badChecksumIsDropped_data()
{
    // Index into the 10-byte frame: sync 0-1, class 2, id 3, length 4-5, payload 6-7, checksum
    // 8-9. The length is left intact, since a changed one would move the place where the checksum
    // is expected and could take in bytes of the good frame.
    QTest::addColumn<int>("brokenByte");
    QTest::newRow("class") << 2;
    QTest::newRow("payload") << 7;
    QTest::newRow("checksum A") << 8;
    QTest::newRow("checksum B") << 9;
}

void tst_UbxFrameParser::badChecksumIsDropped()
{
    QFETCH(int, brokenByte);
    Bytes broken = ubx(kAckAck, {0x06, 0x8A});
    broken[static_cast<size_t>(brokenByte)] ^= 0x01;
    // A payload unlike the broken one tells which of the two frames was delivered.
    const Bytes good = ubx(kAckAck, {0x06, 0x01});

    RecordingHandler handler;
    UbxFrameParser parser(handler);
    feed(parser, join({broken, good}));
    QCOMPARE(parser.checksumErrors(), 1u);
    QCOMPARE(handler.messages.size(), size_t(1));
    QCOMPARE(handler.messages.front().payload, (Bytes{0x06, 0x01}));
}

void tst_UbxFrameParser::rtcmBetweenUbxFrames()
{
    const Bytes first = ubx(kAckAck, {0x06, 0x8A});
    const Bytes second = ubx(kMonVer, Bytes(40, 0x30));
    // The shortest and the longest frame, 6 and 1029 bytes, sit back to back between UBX messages,
    // so the parser has to change protocol in both directions.
    const Bytes empty = rtcmFrame(0, 0);
    const Bytes largest = rtcmFrame(1023, 0x21);

    RecordingHandler handler;
    UbxFrameParser parser(handler);
    parser.enableRtcm();
    feed(parser, join({first, empty, largest, second}));
    QCOMPARE(handler.rtcm.size(), size_t(2));
    QCOMPARE(handler.rtcm[0], empty);
    QCOMPARE(handler.rtcm[1], largest);
    QCOMPARE(handler.messages.size(), size_t(2));
    QCOMPARE(handler.messages[0].id, kAckAck);
    QCOMPARE(handler.messages[1].id, kMonVer);
    QCOMPARE(handler.messages[1].payload, Bytes(40, 0x30));
}

void tst_UbxFrameParser::preambleInsideUbxPayloadIsNotRtcm()
{
    // Starts like a zero-length RTCM frame (D3 00 00 and three more bytes) and ends like a header
    // announcing 1023 bytes. Neither may reach the assembler, because the UBX length decides what
    // belongs to the payload.
    const Bytes payload = {0xD3, 0x00, 0x00, 0x47, 0xEA, 0x4B, 0xD3, 0x03, 0xFF};
    RecordingHandler handler;
    UbxFrameParser parser(handler);
    parser.enableRtcm();
    feed(parser, ubx(kMonVer, payload));
    QVERIFY(handler.rtcm.empty());
    QCOMPARE(handler.messages.size(), size_t(1));
    QCOMPARE(handler.messages.front().payload, payload);
    QCOMPARE(parser.rtcmAssembler()->badFrameCount(), 0u);
}

void tst_UbxFrameParser::preambleIgnoredWithoutRtcmOutput()
{
    RecordingHandler handler;
    UbxFrameParser parser(handler);
    const Bytes ack = ubx(kAckAck, {0x06, 0x8A});
    feed(parser, join({rtcmFrame(4, 1), ack}));
    QVERIFY(handler.rtcm.empty());
    QVERIFY(!parser.rtcmEnabled());
    QCOMPARE(handler.messages.size(), size_t(1));
}

void tst_UbxFrameParser::strayPreambleDoesNotSwallowTheFollowingMessages()
{
    // A lone 0xD3 whose length field says 1023, then real traffic: the false frame completes
    // over the following bytes, fails its CRC, and the bytes behind it are parsed again.
    const Bytes ack = ubx(kAckAck, {0x06, 0x8A});
    const Bytes frame = rtcmFrame(40, 0x05);
    const Bytes version = ubx(kMonVer, Bytes(900, 0x41));
    // The false frame takes 1029 bytes: 3 of its own, 10 of ack, 46 of frame, 908 of version and
    // 62 of the zeros. Without the padding it would still be incomplete at the end of the stream.
    // The last ack arrives after the drop and shows that normal parsing has resumed.
    const Bytes stream = join({{0xD3, 0x03, 0xFF}, ack, frame, version, Bytes(200, 0x00), ack});

    RecordingHandler handler;
    UbxFrameParser parser(handler);
    parser.enableRtcm();
    // Besides silencing the warning, this makes the test fail if the warning does not come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("RTCM3 frame with a bad CRC dropped"));
    QCOMPARE(feed(parser, stream), 1);
    QCOMPARE(parser.rtcmAssembler()->badFrameCount(), 1u);
    QCOMPARE(handler.rtcm.size(), size_t(1));
    QCOMPARE(handler.rtcm.front(), frame);
    QCOMPARE(handler.messages.size(), size_t(3));
    QCOMPARE(handler.messages[0].id, kAckAck);
    QCOMPARE(handler.messages[1].id, kMonVer);
    QCOMPARE(handler.messages[1].payload.size(), size_t(900));
    QCOMPARE(handler.messages[2].id, kAckAck);
}

QTEST_GUILESS_MAIN(tst_UbxFrameParser)
#include "tst_UbxFrameParser.moc"
