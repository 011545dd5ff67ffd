/*
 * Runs GPSDriverUBX against a mock receiver that speaks either the configuration keys of
 * generation 9 or the legacy messages, over a test port with a hand-driven clock. The constants
 * and helpers spell out the expected messages byte by byte, independently of the driver, and build
 * the binary messages the receiver sends. A test usually configures a Rig, clears the recorded
 * messages, queues input and reads until nothing is on its way. The results of receive() are bits,
 * 1 for a position and 2 for satellites, with -1 for neither. Warnings the driver must log are
 * announced to QtTest before the call that causes them.
 */
#include "GPSDriverTestPort.h"
#include "GPSDriverUBX.h"
#include "MockUbxReceiver.h"
#include "ProtocolTimeSource.h"
#include "RtcmFrameAssembler.h"
#include "UbxFraming.h"

#include <QtTest>

#include <cmath>
#include <memory>

namespace {

using UbxFraming::messageId;
using KeyValues = MockUbxReceiver::KeyValues;
using Generation = MockUbxReceiver::Generation;

// Each identity is made of the class byte and the id byte. The driver's own warning text prints
// NAV-PVT in the same order, as 0x0107.
constexpr uint16_t kNavPvt     = messageId(0x01, 0x07);
constexpr uint16_t kNavDop     = messageId(0x01, 0x04);
constexpr uint16_t kNavSvinfo  = messageId(0x01, 0x30);
constexpr uint16_t kNavSat     = messageId(0x01, 0x35);
constexpr uint16_t kNavSvin    = messageId(0x01, 0x3B);
constexpr uint16_t kNavClock   = messageId(0x01, 0x22);
constexpr uint16_t kRxmRawx    = messageId(0x02, 0x15);
constexpr uint16_t kInfWarning = messageId(0x04, 0x01);
constexpr uint16_t kAckAck     = messageId(0x05, 0x01);
constexpr uint16_t kCfgPrt     = messageId(0x06, 0x00);
constexpr uint16_t kCfgMsg     = messageId(0x06, 0x01);
constexpr uint16_t kCfgRst     = messageId(0x06, 0x04);
constexpr uint16_t kCfgRate    = messageId(0x06, 0x08);
constexpr uint16_t kCfgNav5    = messageId(0x06, 0x24);
constexpr uint16_t kCfgTmode3  = messageId(0x06, 0x71);
constexpr uint16_t kCfgValset  = messageId(0x06, 0x8A);
constexpr uint16_t kMonVer     = messageId(0x0A, 0x04);

// The configuration keys of the receiver maker's interface description, written out here
// independently of the driver.
const KeyValues kPortKeys = {
    {0x20520002, 1}, {0x20520003, 0}, {0x20520004, 0},                       // UART1 stop bits, data bits, parity
    {0x10730001, 1}, {0x10730004, 0}, {0x10730002, 0},                       // UART1 in: UBX, RTCM3, NMEA
    {0x10740001, 1}, {0x10740004, 1}, {0x10740002, 0},                       // UART1 out
    {0x10770001, 1}, {0x10770004, 0}, {0x10770002, 0},                       // USB in
    {0x10780001, 1}, {0x10780004, 1}, {0x10780002, 0},                       // USB out
};
// Sent before the base mode is set, so no correction goes out while the position of the base is
// still open. The keys come in pairs that lie 2 apart and share one value.
const KeyValues kRtcmOff = {
    {0x209102BE, 0}, {0x209102C0, 0}, {0x209102CD, 0}, {0x209102CF, 0}, {0x209102D2, 0}, {0x209102D4, 0},
    {0x20910304, 0}, {0x20910306, 0}, {0x20910319, 0}, {0x2091031B, 0}, {0x209102D7, 0}, {0x209102D9, 0},
};
// The twelve keys of kRtcmOff with rates instead of zeros. The first entry slows the measurement
// period set by navigationKeys() to 1000 ms, and the last two switch off the survey-in message
// that the survey-in setting had put at 5.
const KeyValues kRtcmOn = {
    {0x30210001, 1000},
    {0x209102BE, 5}, {0x209102C0, 5}, {0x209102CD, 1}, {0x209102CF, 1}, {0x209102D2, 1}, {0x209102D4, 1},
    {0x20910304, 1}, {0x20910306, 1}, {0x20910319, 1}, {0x2091031B, 1}, {0x209102D7, 1}, {0x209102D9, 1},
    {0x2091008A, 0}, {0x2091008C, 0},
};

// The period is the one value that depends on the board: 100 ms for board 10 and 125 ms for the
// other generation 9 boards.
KeyValues navigationKeys(uint32_t measurementMs)
{
    return {{0x20110011, 3}, {0x2011001C, 3}, {0x20110021, 2}, {0x10220001, 0}, {0x10220002, 0}, {0x10220003, 0},
            {0x10220004, 0}, {0x1041000D, 1}, {0x30210001, measurementMs}, {0x30210002, 1}, {0x20210003, 0}};
}

// Writes the low byte first, as the protocol does. The two bytes must already exist in the array.
void putU16(QByteArray& bytes, int offset, uint16_t value)
{
    bytes[offset] = static_cast<char>(value & 0xFF);
    bytes[offset + 1] = static_cast<char>(value >> 8);
}
// Low byte first over four existing bytes: 115200 is 0x0001C200 and becomes 00 C2 01 00. Negative
// numbers are passed as their two's complement bits.
void putU32(QByteArray& bytes, int offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}
uint32_t getU32(const QByteArray& bytes, int offset)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        // Without the cast to uint8_t a byte above 0x7F would be sign-extended where char is
        // signed, and would overwrite the higher bytes.
        value = (value << 8) | static_cast<uint8_t>(bytes.at(offset + i));
    }
    return value;
}

// Takes ints so that byte values above 0x7F can be written as plain hex, without a cast at each
// place.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int value : values) {
        out.append(static_cast<char>(value));
    }
    return out;
}

/// A 92-byte NAV-PVT of 2026-12-27 12:00:00.5 UTC.
QByteArray navPvt(uint8_t fixType, uint8_t flags, int32_t lat, int32_t lon, int32_t heightMm = 540000,
                  int32_t hMslMm = 488000, int length = 92)
{
    QByteArray p(length, '\0');
    if (length < 92) {
        return p;
    }
    putU16(p, 4, 2026);
    p[6] = 12; p[7] = 27; p[8] = 12; p[9] = 0; p[10] = 0;
    p[11] = 0x07;                     // date, time, fully resolved
    // Half a second after the full second; the UTC time of the report must end in 500000
    // microseconds.
    putU32(p, 16, 500000000);         // nano
    p[20] = static_cast<char>(fixType);
    p[21] = static_cast<char>(flags);
    p[23] = 17;                       // satellites
    // Longitude comes before latitude in the message, the other way round from the parameters of
    // this function.
    putU32(p, 24, static_cast<uint32_t>(lon));
    putU32(p, 28, static_cast<uint32_t>(lat));
    putU32(p, 32, static_cast<uint32_t>(heightMm));
    putU32(p, 36, static_cast<uint32_t>(hMslMm));
    putU32(p, 40, 15);                // hAcc mm
    putU32(p, 44, 25);                // vAcc mm
    // Negative on purpose: the report must show -1.2 m/s, which fails if the field is read as
    // unsigned.
    putU32(p, 48, static_cast<uint32_t>(-1200)); // velN mm/s
    putU32(p, 60, 1500);              // gSpeed mm/s
    // In units of 1e-5 degrees, so the report should hold pi / 2.
    putU32(p, 64, 9000000);           // heading of motion 90 deg
    putU32(p, 68, 300);               // sAcc mm/s
    return p;
}

/// An RTCM3 frame of @p length payload bytes of 0x11 whose CRC is broken.
QByteArray brokenRtcmFrame(int length)
{
    // The header is the preamble and a length of ten bits, with the top two in the second byte: 40
    // bytes give D3 00 28.
    QByteArray frame = bytes({0xD3, (length >> 8) & 0x03, length & 0xFF}) + QByteArray(length, 0x11);
    const uint32_t crc = RtcmFrameAssembler::crc24q(reinterpret_cast<const uint8_t*>(frame.constData()),
                                                    static_cast<size_t>(frame.size()));
    // The right CRC is computed first and its last byte is then changed by XOR with a non-zero
    // value, so it is wrong whatever the payload.
    frame += bytes({static_cast<int>((crc >> 16) & 0xFF), static_cast<int>((crc >> 8) & 0xFF),
                    static_cast<int>((crc & 0xFF) ^ 0x5A)});
    return frame;
}

/// The CFG-VALSET items the receiver heard, in order.
QList<KeyValues> valsets(const MockUbxReceiver& receiver)
{
    QList<KeyValues> all;
    for (const MockUbxReceiver::Message& message : receiver.messagesOf(kCfgValset)) {
        KeyValues items;
        if (!MockUbxReceiver::decodeValset(message.payload, items)) {
            // A message that cannot be decoded keeps its place in the list as an impossible item,
            // so the comparison fails there and the entries after it do not shift.
            items = {{0xFFFFFFFF, 0xFFFFFFFF}}; // malformed
        }
        all.append(items);
    }
    return all;
}

// Flattens the recorded messages to their identities, for checks of order and number without
// looking at payloads.
QVector<uint16_t> messageIds(const MockUbxReceiver& receiver)
{
    QVector<uint16_t> ids;
    for (const MockUbxReceiver::Message& message : receiver.messages()) {
        ids.append(message.id);
    }
    return ids;
}

// Gives each CFG-MSG as hex text, class, id and rate: "01 07 01" is NAV-PVT at rate 1. Text makes
// a failed comparison easy to read.
QStringList cfgMsgRates(const MockUbxReceiver& receiver)
{
    QStringList rates;
    for (const MockUbxReceiver::Message& message : receiver.messagesOf(kCfgMsg)) {
        rates.append(QString::fromLatin1(message.payload.toHex(' ')));
    }
    return rates;
}

/// A receiver on a pseudo-terminal and a u-blox driver reaching it through the test port.
struct Rig {
    // With keepSatellites false the driver gets a null pointer in place of the satellite record
    // and has nowhere to put satellites.
    explicit Rig(Generation generation, int baud, bool keepSatellites = true)
        : port(clock)
        , receiver(port, generation, baud)
    {
        // Installed before the driver exists and removed after it is gone, so the driver has the
        // manual clock for its whole life.
        ProtocolTimeSource::setInstance(&clock);
        driver = std::make_unique<GPSDriverUBX>(&GPSDriverTestPort::callback, &port, &position,
                                                keepSatellites ? &satellites : nullptr);
        // The accuracy limit is in 0.1 mm, so 20000 is 2 m; the 180 is the shortest duration in
        // seconds.
        driver->setSurveyInSpecs(20000, 180);
    }
    ~Rig()
    {
        driver.reset();
        ProtocolTimeSource::setInstance(nullptr);
    }

    // The rate goes both ways: 0 asks for a search, and after success it holds the rate the link
    // ended at.
    int configure(unsigned& baud)
    {
        ReceiverConfig config;
        config.outputMode = GPSOutputMode::RTCM;
        return driver->configure(baud, config);
    }
    // For tests that do not care about the rate; it starts a search and drops the rate found.
    bool configure()
    {
        unsigned baud = 0;
        return configure(baud) == 0;
    }
    /// Reads until everything the receiver sent is in; the OR of the results.
    int receiveAll()
    {
        int result = 0;
        // Ends when the line is empty or after 50 calls, so a driver that stops reading fails the
        // test and does not hang it.
        for (int pass = 0; pass < 50 && port.bytesOnTheirWay(); ++pass) {
            const int one = driver->receive(1000);
            // A -1 is left out, since OR-ing it in would set every bit of the result.
            if (one > 0) {
                result |= one;
            }
        }
        return result;
    }

    // The port is built from the clock and the receiver from the port, so these members have to
    // keep their order. The driver comes last, as it points into the port and the reports.
    ManualProtocolTimeSource clock;
    GPSDriverTestPort port;
    MockUbxReceiver receiver;
    GPSPositionReport position;
    GPSSatelliteReport satellites;
    std::unique_ptr<GPSDriverUBX> driver;
};

} // namespace

// Lets the enumeration be a column type in addColumn() and QFETCH. It has to stand at global scope
// and ahead of the first test that uses it.
Q_DECLARE_METATYPE(Generation)

class tst_GPSDriverUBX : public QObject
{
    Q_OBJECT

private slots:
    void baudRateSearch_data();
    void baudRateSearch();
    void generation9Configuration_data();
    void generation9Configuration();
    void legacyConfiguration_data();
    void legacyConfiguration();
    void fixedBasePosition_data();
    void fixedBasePosition();
    void configurationFailures_data();
    void configurationFailures();
    void surveyInStartsRtcm_data();
    void surveyInStartsRtcm();
    void rtcmFramesInTheStream();
    void navPvtFixTypes_data();
    void navPvtFixTypes();
    void invalidLengthIsRefused();
    void navigationIgnoredBeforeConfiguration();
    void satelliteRecordHoldsTwenty_data();
    void satelliteRecordHoldsTwenty();
    void monVerBoardDetection_data();
    void monVerBoardDetection();
    void infTextIsCutAndTerminated();
    void unknownMessagesSwitchedOffOncePerSecond();
    void satellitesWithoutRecord_data();
    void satellitesWithoutRecord();
    void restart_data();
    void restart();
    void readErrorEndsReceive();
};

// The expected lists hold the rates tried in order and then the changes after the receiver was
// found. A receiver at 230400 is reached last and then moved back to 115200; one already at 115200
// needs no further entry. The legacy receiver of board 8 goes up in two steps, through 38400.
void tst_GPSDriverUBX::baudRateSearch_data()
{
    QTest::addColumn<Generation>("generation");
    QTest::addColumn<int>("receiverBaud");
    QTest::addColumn<QVector<int>>("expectedRates");
    QTest::addColumn<int>("finalBaud");
    QTest::newRow("generation 9 at 9600") << Generation::Generation9 << 9600
                                           << QVector<int>{38400, 57600, 9600, 115200} << 115200;
    QTest::newRow("generation 9 at 230400") << Generation::Generation9 << 230400
                                             << QVector<int>{38400, 57600, 9600, 115200, 230400, 115200} << 115200;
    QTest::newRow("generation 9 already at 115200") << Generation::Generation9 << 115200
                                                     << QVector<int>{38400, 57600, 9600, 115200} << 115200;
    QTest::newRow("legacy at 9600, board 8") << Generation::Legacy << 9600
                                             << QVector<int>{38400, 57600, 9600, 38400, 115200} << 115200;
}

void tst_GPSDriverUBX::baudRateSearch()
{
    QFETCH(Generation, generation);
    QFETCH(int, receiverBaud);
    QFETCH(QVector<int>, expectedRates);
    QFETCH(int, finalBaud);

    Rig rig(generation, receiverBaud);
    QVERIFY(rig.port.isValid());
    unsigned baud = 0;
    QCOMPARE(rig.configure(baud), 0);
    QVERIFY(!rig.port.transferStuck);
    // The whole history of the port is compared, so an extra try at a rate fails as well as a
    // skipped one.
    QCOMPARE(rig.port.baudRates, expectedRates);
    QCOMPARE(int(baud), finalBaud);
    // The rate must agree in three places: the value returned to the caller, the receiver's own
    // setting and the line itself.
    QCOMPARE(rig.receiver.baud(), finalBaud);
    QCOMPARE(rig.port.lineBaudRate(), finalBaud);
    QVERIFY(rig.driver->configured());
    QCOMPARE(rig.driver->usesConfigurationKeys(), generation == Generation::Generation9);
    // The first message the receiver understood was the port set-up at its own rate.
    QVERIFY(!rig.receiver.messages().isEmpty());
    // This holds for the legacy receiver too. The driver opens with a configuration key message,
    // and the reaction to it decides which of the two ways it goes on with.
    QCOMPARE(rig.receiver.messages().first().id, kCfgValset);
    QCOMPARE(rig.receiver.messages().first().baud, receiverBaud);
}

// Both rows are generation 9 and differ in the extension texts alone, which are what tells board
// 10 from board 9.
void tst_GPSDriverUBX::generation9Configuration_data()
{
    QTest::addColumn<QList<QByteArray>>("extensions");
    QTest::addColumn<int>("board");
    QTest::newRow("F9P") << QList<QByteArray>{"FWVER=HPG 1.13", "PROTVER=27.12", "MOD=ZED-F9P"} << 10;
    QTest::newRow("other generation 9") << QList<QByteArray>{"FWVER=SPG 4.04", "PROTVER=32.01", "MOD=NEO-M9N"} << 9;
}

void tst_GPSDriverUBX::generation9Configuration()
{
    QFETCH(QList<QByteArray>, extensions);
    QFETCH(int, board);

    // The receiver already sits at the first rate of the search, so no messages are lost on other
    // rates.
    Rig rig(Generation::Generation9, 38400);
    rig.receiver.setExtensions(extensions);
    QVERIFY(rig.configure());
    QCOMPARE(int(rig.driver->board()), board);
    QCOMPARE(int(rig.driver->dynamicModel()), 2);
    QVERIFY(rig.driver->usesNavPvt());

    // Nine messages: port and rate, the version query, then six settings. The query has to come
    // before the navigation settings because their period depends on the board.
    QCOMPARE(messageIds(rig.receiver),
             (QVector<uint16_t>{kCfgValset, kCfgValset, kMonVer, kCfgValset, kCfgValset, kCfgValset, kCfgValset,
                                kCfgValset, kCfgValset}));
    // Board 10 gets one more key in this group than the other boards.
    KeyValues i2c = {{0x10710001, 0}, {0x10710002, 0}, {0x10710004, 0}, {0x10720001, 0}, {0x10720002, 0}};
    if (board == 10) {
        i2c.append({0x10720004, 0});
    }
    const QList<KeyValues> expected = {
        kPortKeys,
        {{0x40520001, 115200}},
        navigationKeys(board == 10 ? 100 : 125),
        {{0x20140011, 3}},
        {{0x20910007, 1}, {0x20910009, 1}, {0x20910039, 1}, {0x2091003B, 1}, {0x20910016, 10}, {0x20910018, 10},
         {0x2091035A, 1}, {0x2091035C, 1}},
        i2c,
        kRtcmOff,
        {{0x20030001, 1}, {0x40030010, 180}, {0x40030011, 20000}, {0x2091008A, 5}, {0x2091008C, 5}},
    };
    QCOMPARE(valsets(rig.receiver), expected);
    // The port messages at the byte level: header, items, checksum.
    QCOMPARE(rig.receiver.messages().at(1).payload, bytes({0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x52, 0x40, 0x00, 0xC2, 0x01, 0x00}));
    // The version query is a frame with an empty payload; it is looked for in the raw bytes
    // written, outside what the mock decoded.
    QVERIFY(rig.port.written.contains(MockUbxReceiver::frame(kMonVer, {})));
}

void tst_GPSDriverUBX::legacyConfiguration_data()
{
    QTest::addColumn<QByteArray>("hardware");
    QTest::addColumn<bool>("navPvt");
    QTest::addColumn<int>("finalBaud");
    QTest::addColumn<QStringList>("messageRates");
    // Shared by the three rows: six correction messages at rate 0, then NAV-SVIN at 5, since the
    // base starts with a survey-in.
    const QStringList baseRates = {"f5 05 00", "f5 4d 00", "f5 57 00", "f5 e6 00", "f5 61 00", "f5 7f 00", "01 3b 05"};
    QTest::newRow("board 8 with NAV-PVT") << QByteArray("00080000") << true << 115200
                                          << (QStringList{"01 07 01", "01 04 01", "01 30 05", "0a 09 01"} + baseRates);
    QTest::newRow("board 7 with NAV-PVT") << QByteArray("00070000") << true << 38400
                                          << (QStringList{"01 07 01", "01 04 01", "01 30 05", "0a 09 01"} + baseRates);
    // Without NAV-PVT the first rate is refused and four separate navigation messages take its
    // place. The rest of the list is the same as for the newer boards.
    QTest::newRow("board 6 without NAV-PVT") << QByteArray("00040007") << false << 38400
                                             << (QStringList{"01 07 01", "01 21 05", "01 02 01", "01 06 01", "01 12 01",
                                                             "01 04 01", "01 30 05", "0a 09 01"} + baseRates);
}

void tst_GPSDriverUBX::legacyConfiguration()
{
    QFETCH(QByteArray, hardware);
    QFETCH(bool, navPvt);
    QFETCH(int, finalBaud);
    QFETCH(QStringList, messageRates);

    Rig rig(Generation::Legacy, 9600);
    rig.receiver.setHardwareVersion(hardware);
    if (!navPvt) {
        // A receiver that does not know NAV-PVT refuses its rate.
        rig.receiver.refuseRate(kNavPvt);
    }
    unsigned baud = 0;
    QCOMPARE(rig.configure(baud), 0);
    QCOMPARE(int(baud), finalBaud);
    QVERIFY(!rig.driver->usesConfigurationKeys());
    QCOMPARE(rig.driver->usesNavPvt(), navPvt);

    // Port set-up at 9600 (input UBX, output UBX and RTCM3), then the change of rate.
    const QList<MockUbxReceiver::Message> ports = rig.receiver.messagesOf(kCfgPrt);
    QVERIFY(ports.size() >= 2);
    // The first message sets the output up at 9600, the second moves the link to 38400 and a
    // third, for board 8 alone, to 115200.
    for (int i = 0; i < ports.size(); ++i) {
        const QByteArray& p = ports.at(i).payload;
        QCOMPARE(p.size(), 40);
        const uint32_t rate = i == 0 ? 9600 : i == 1 ? 38400 : 115200;
        // One payload of 40 bytes holds two port blocks of 20 bytes, for port 1 and port 3, with
        // equal settings.
        for (int block = 0; block < 2; ++block) {
            const int o = block * 20;
            QCOMPARE(int(uint8_t(p.at(o))), block == 0 ? 1 : 3);
            QCOMPARE(getU32(p, o + 4), 0x000008D0u);
            QCOMPARE(getU32(p, o + 8), rate);
            QCOMPARE(int(uint8_t(p.at(o + 12))), 0x01);
            QCOMPARE(int(uint8_t(p.at(o + 14))), 0x21);
        }
    }
    QCOMPARE(ports.size(), finalBaud == 115200 ? 3 : 2);

    const QList<MockUbxReceiver::Message> rate = rig.receiver.messagesOf(kCfgRate);
    QCOMPARE(rate.size(), 1);
    // The first two bytes are the measurement period, low byte first: 0xC8 is 200 ms. The
    // correction output later raises it to 0x03E8, which is 1000.
    QCOMPARE(rate.first().payload, bytes({0xC8, 0x00, 0x01, 0x00, 0x00, 0x00}));
    const QList<MockUbxReceiver::Message> nav5 = rig.receiver.messagesOf(kCfgNav5);
    QCOMPARE(nav5.size(), 1);
    QCOMPARE(nav5.first().payload, bytes({0x05, 0x00, 0x02, 0x02}) + QByteArray(32, '\0'));
    QCOMPARE(cfgMsgRates(rig.receiver), messageRates);

    // Time mode off, then a survey-in of 180 s down to 2 m.
    const QList<MockUbxReceiver::Message> tmode = rig.receiver.messagesOf(kCfgTmode3);
    // The all-zero message comes first and ends any earlier base mode before the survey-in is
    // started.
    QCOMPARE(tmode.size(), 2);
    QCOMPARE(tmode.at(0).payload, QByteArray(40, '\0'));
    QByteArray survey(40, '\0');
    survey[2] = 0x01;
    putU32(survey, 24, 180);
    putU32(survey, 28, 20000);
    QCOMPARE(tmode.at(1).payload, survey);
    // Nothing was sent with the configuration keys beyond the probe.
    QCOMPARE(rig.receiver.messagesOf(kCfgValset).size(), 1);
}

// Positions are sent in two parts. 47.123456789 degrees times 1e7 is 471234567.89, sent as
// 471234567 and 89; 488.0625 m is 48806.25 cm, sent as 48806 and 25. In the south west rows both
// parts are negative, so -3.0625 m is -306 and -25. The heights are sums of powers of two, so a
// float holds them exactly.
void tst_GPSDriverUBX::fixedBasePosition_data()
{
    QTest::addColumn<Generation>("generation");
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<float>("altitude");
    QTest::addColumn<int>("lat");
    QTest::addColumn<int>("latHp");
    QTest::addColumn<int>("lon");
    QTest::addColumn<int>("lonHp");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("heightHp");
    for (Generation generation : {Generation::Generation9, Generation::Legacy}) {
        const char* name = generation == Generation::Generation9 ? "generation 9" : "legacy";
        QTest::addRow("%s north east", name) << generation << 47.123456789 << 8.987654321 << 488.0625f
                                             << 471234567 << 89 << 89876543 << 21 << 48806 << 25;
        QTest::addRow("%s south west", name) << generation << -47.123456789 << -8.987654321 << -3.0625f
                                             << -471234567 << -89 << -89876543 << -21 << -306 << -25;
    }
}

void tst_GPSDriverUBX::fixedBasePosition()
{
    QFETCH(Generation, generation);
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QFETCH(float, altitude);
    QFETCH(int, lat);
    QFETCH(int, latHp);
    QFETCH(int, lon);
    QFETCH(int, lonHp);
    QFETCH(int, height);
    QFETCH(int, heightHp);

    Rig rig(generation, 38400);
    // Picks a board that suits the generation; the legacy board 7 stays at 38400.
    rig.receiver.setHardwareVersion(generation == Generation::Generation9 ? "00190000" : "00070000");
    // The accuracy of 2500 is given in mm and sent in 0.1 mm, as 25000.
    rig.driver->setBasePosition(latitude, longitude, altitude, 2500.0f);
    QVERIFY(rig.configure());
    // With a known position no survey-in is awaited, so the correction output is ready when
    // configure() returns.
    QVERIFY(rig.driver->rtcmAssembler());

    if (generation == Generation::Generation9) {
        const QList<KeyValues> sets = valsets(rig.receiver);
        QVERIFY(sets.size() >= 3);
        const KeyValues expectedPosition = {
            {0x20030001, 2}, {0x20030002, 1},
            {0x40030009, uint32_t(lat)}, {0x2003000C, uint32_t(uint8_t(int8_t(latHp)))},
            {0x4003000A, uint32_t(lon)}, {0x2003000D, uint32_t(uint8_t(int8_t(lonHp)))},
            {0x4003000B, uint32_t(height)}, {0x2003000E, uint32_t(uint8_t(int8_t(heightHp)))},
            {0x4003000F, 25000},
        };
        // The order counts: output off, position set, output on. Counting from the end keeps the
        // check free of the settings before it.
        QCOMPARE(sets.at(sets.size() - 3), kRtcmOff);
        QCOMPARE(sets.at(sets.size() - 2), expectedPosition);
        QCOMPARE(sets.last(), kRtcmOn);
        return;
    }

    const QList<MockUbxReceiver::Message> tmode = rig.receiver.messagesOf(kCfgTmode3);
    QCOMPARE(tmode.size(), 2);
    QByteArray fixed(40, '\0');
    // Low byte first this puts 2 in byte 2 and 1 in byte 3, the pair that the key form sends as
    // {0x20030001, 2} and {0x20030002, 1}.
    putU16(fixed, 2, 0x0102);
    putU32(fixed, 4, uint32_t(lat));
    putU32(fixed, 8, uint32_t(lon));
    putU32(fixed, 12, uint32_t(height));
    fixed[16] = char(latHp);
    fixed[17] = char(lonHp);
    fixed[18] = char(heightHp);
    putU32(fixed, 20, 25000);
    QCOMPARE(tmode.at(1).payload, fixed);
    // The RTCM output: one epoch a second, NAV-SVIN off, 1005 every fifth epoch, the rest each.
    const QList<MockUbxReceiver::Message> rates = rig.receiver.messagesOf(kCfgRate);
    QCOMPARE(rates.last().payload, bytes({0xE8, 0x03, 0x01, 0x00, 0x00, 0x00}));
    const QStringList messageRates = cfgMsgRates(rig.receiver);
    // The last seven rates belong to the correction output; those before them were set by the
    // general configuration.
    QCOMPARE(messageRates.mid(messageRates.size() - 7),
             (QStringList{"01 3b 00", "f5 05 05", "f5 4d 01", "f5 57 01", "f5 e6 01", "f5 61 01", "f5 7f 01"}));
}

void tst_GPSDriverUBX::configurationFailures_data()
{
    QTest::addColumn<Generation>("generation");
    QTest::addColumn<int>("fault");
    QTest::addColumn<qint64>("lastWait");
    // fault: 0 no MON-VER answer, 1 CFG-TMODE3 refused, 2 receiver silent at every rate
    QTest::newRow("no MON-VER answer") << Generation::Generation9 << 0 << qint64(250);
    QTest::newRow("time mode refused") << Generation::Legacy << 1 << qint64(2);
    QTest::newRow("silent receiver") << Generation::Generation9 << 2 << qint64(250);
}

void tst_GPSDriverUBX::configurationFailures()
{
    QFETCH(Generation, generation);
    QFETCH(int, fault);
    QFETCH(qint64, lastWait);

    // 4800 is not among the rates the driver tries, so that receiver understands nothing.
    Rig rig(generation, fault == 2 ? 4800 : 38400);
    rig.receiver.setHardwareVersion("00070000");
    if (fault == 0) {
        rig.receiver.setAnswerMonVer(false);
    } else if (fault == 1) {
        rig.receiver.refuse(kCfgTmode3);
    }
    // Taken before the search so that the total time can be checked as well as the last wait.
    const qint64 start = rig.clock.nowMSecs();
    unsigned baud = 0;
    QCOMPARE(rig.configure(baud), -1);
    QVERIFY(!rig.driver->configured());
    // The wait after the last message: the full acknowledgement time-out, or the refusal.
    QCOMPARE(rig.clock.nowMSecs() - rig.port.writeTimes.last(), lastWait);
    if (fault == 2) {
        QCOMPARE(rig.port.baudRates, (QVector<int>{38400, 57600, 9600, 115200, 230400}));
        // Each rate: 20 ms of flushing and two acknowledgement waits.
        QCOMPARE(rig.clock.nowMSecs() - start, qint64(5 * (20 + 250 + 250)));
    }
}

void tst_GPSDriverUBX::surveyInStartsRtcm_data()
{
    QTest::addColumn<Generation>("generation");
    QTest::newRow("generation 9") << Generation::Generation9;
    QTest::newRow("legacy") << Generation::Legacy;
}

// Takes a base from survey-in to correction output. The output must wait for a report that is
// valid and no longer active; valid alone is not enough, as the receiver may still be improving
// the position.
void tst_GPSDriverUBX::surveyInStartsRtcm()
{
    QFETCH(Generation, generation);
    Rig rig(generation, 38400);
    rig.receiver.setHardwareVersion(generation == Generation::Generation9 ? "00190000" : "00070000");
    const QByteArray firstFrame = MockUbxReceiver::makeRtcmFrame(19, 0x40);
    // The mock sends this frame once its correction output is switched on, so its arrival proves
    // that the switch worked.
    rig.receiver.setRtcmStartBytes(firstFrame);
    QVERIFY(rig.configure());
    rig.receiver.clearMessages();

    // A point near Zurich, 47.397742 N 8.545594 E, 488 m, as ECEF in 0.1 mm.
    const double a = 6378137.0, e2 = 0.0066943799901414;
    const double phi = 47.397742 * M_PI / 180, lambda = 8.545594 * M_PI / 180, h = 488.0;
    const double n = a / std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi));
    const qint64 x = std::llround((n + h) * std::cos(phi) * std::cos(lambda) * 1e4);
    const qint64 y = std::llround((n + h) * std::cos(phi) * std::sin(lambda) * 1e4);
    const qint64 z = std::llround((n * (1 - e2) + h) * std::sin(phi) * 1e4);
    // Splits each coordinate into whole cm and a rest in 0.1 mm. In 0.1 mm a coordinate near 6e10
    // would not fit 32 bits. Division and remainder both round toward zero, so the two parts carry
    // the same sign and add up again.
    auto svin = [&](bool valid, bool active, uint32_t duration) {
        return MockUbxReceiver::navSvin(duration, int32_t(x / 100), int32_t(y / 100), int32_t(z / 100), int8_t(x % 100),
                                        int8_t(y % 100), int8_t(z % 100), 15300, valid, active);
    };

    rig.receiver.sendUbx(kNavSvin, svin(false, true, 60));
    rig.receiver.sendUbx(kNavSvin, svin(true, true, 180));
    // A survey-in message alone gives no result, so a position follows it and makes the result 1.
    rig.receiver.sendUbx(kNavPvt, navPvt(3, 0x01, 473977420, 85455940));
    QCOMPARE(rig.receiveAll(), 1);
    QCOMPARE(rig.port.surveyIns.size(), 2);
    QCOMPARE(int(rig.port.surveyIns.at(0).flags), int(SurveyInReport::Active));
    const SurveyInReport& report = rig.port.surveyIns.at(1);
    QCOMPARE(int(report.flags), int(SurveyInReport::Valid | SurveyInReport::Active));
    QCOMPARE(report.duration, 180u);
    // The accuracy of 15300 in 0.1 mm is reported in mm.
    QCOMPARE(report.meanAccuracy, 1530u);
    QVERIFY2(std::fabs(report.latitude - 47.397742) < 1e-8, qPrintable(QString::number(report.latitude, 'f', 10)));
    QVERIFY2(std::fabs(report.longitude - 8.545594) < 1e-8, qPrintable(QString::number(report.longitude, 'f', 10)));
    QVERIFY2(std::fabs(report.altitude - 488.0f) < 0.01f, qPrintable(QString::number(report.altitude)));
    // Still surveying: nothing switched on.
    QVERIFY(rig.receiver.messages().isEmpty());
    QVERIFY(rig.port.rtcmFrames.isEmpty());

    // Valid and finished: the RTCM output goes on, and the first frame reaches the callback.
    rig.receiver.sendUbx(kNavSvin, svin(true, false, 181));
    // One unit more in latitude tells this position from the earlier one.
    rig.receiver.sendUbx(kNavPvt, navPvt(3, 0x01, 473977421, 85455940));
    // One call: the acknowledgement of the switch is read on from the same stream.
    QCOMPARE(rig.driver->receive(1000), 1);
    QVERIFY(!rig.port.bytesOnTheirWay());
    QCOMPARE(rig.position.lat, 473977421);
    QCOMPARE(rig.port.surveyIns.size(), 3);
    QCOMPARE(int(rig.port.surveyIns.last().flags), int(SurveyInReport::Valid));
    QCOMPARE(rig.port.rtcmFrames, QList<QByteArray>{firstFrame});
    if (generation == Generation::Generation9) {
        QCOMPARE(valsets(rig.receiver), QList<KeyValues>{kRtcmOn});
    } else {
        QCOMPARE(cfgMsgRates(rig.receiver),
                 (QStringList{"01 3b 00", "f5 05 05", "f5 4d 01", "f5 57 01", "f5 e6 01", "f5 61 01", "f5 7f 01"}));
        // The legacy way needs a message of its own for the slower measurement period; the keys
        // carry it in the same set.
        QCOMPARE(rig.receiver.messagesOf(kCfgRate).size(), 1);
    }
}

void tst_GPSDriverUBX::rtcmFramesInTheStream()
{
    Rig rig(Generation::Generation9, 38400);
    rig.driver->setBasePosition(47.0, 8.0, 400.0f, 1000.0f);
    QVERIFY(rig.configure());

    // A NAV-PVT whose latitude bytes hold the RTCM preamble, RTCM frames of payload length 0 and
    // 1023, one with a broken CRC, one between two UBX frames.
    const int32_t latitude = int32_t(0x1C0003D3);
    const QByteArray empty = MockUbxReceiver::makeRtcmFrame(0, 0);
    // 1023 is the largest length ten bits can hold. With three header and three CRC bytes the
    // frame has 1029 bytes, the capacity checked below.
    const QByteArray largest = MockUbxReceiver::makeRtcmFrame(1023, 0x21);
    const QByteArray between = MockUbxReceiver::makeRtcmFrame(100, 0x33);
    QByteArray dop(18, '\0');
    // The vertical value lies ahead of the horizontal one, both in hundredths: 150 is 1.5 and 85
    // is 0.85.
    putU16(dop, 10, 150);
    putU16(dop, 12, 85);
    rig.receiver.sendUbx(kNavPvt, navPvt(3, 0x01, latitude, 85000000));
    rig.receiver.send(empty);
    rig.receiver.send(largest);
    rig.receiver.send(brokenRtcmFrame(40));
    rig.receiver.sendUbx(kNavDop, dop);
    rig.receiver.send(between);
    // Arrives after the broken frame and the last good one, so its latitude shows that the parser
    // is in step again.
    rig.receiver.sendUbx(kNavPvt, navPvt(3, 0x01, latitude + 1, 85000000));

    // Has to be set up before the reading. The test also fails if the warning does not come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("RTCM3 frame with a bad CRC dropped"));
    QVERIFY(rig.receiveAll() & 1);
    QCOMPARE(rig.port.rtcmFrames, (QList<QByteArray>{empty, largest, between}));
    QCOMPARE(rig.driver->rtcmAssembler()->capacity(), uint16_t(1029));
    QCOMPARE(rig.driver->rtcmAssembler()->badFrameCount(), 1u);
    QCOMPARE(rig.position.lat, latitude + 1);
    QCOMPARE(rig.position.hdop, 0.85f);
    QCOMPARE(rig.position.vdop, 1.5f);
}

void tst_GPSDriverUBX::navPvtFixTypes_data()
{
    QTest::addColumn<int>("fixType");
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("expected");
    // Bit 0 of the flags says that the fix may be used; without it the type is 0 even for a 3D
    // fix. Bit 1 marks a differential fix, and the top two bits tell float (0x43) from fixed
    // (0x83).
    QTest::newRow("no fix OK") << 3 << 0x00 << 0;
    QTest::newRow("3D") << 3 << 0x01 << 3;
    QTest::newRow("differential") << 3 << 0x03 << 4;
    QTest::newRow("RTK float") << 3 << 0x43 << 5;
    QTest::newRow("RTK fixed") << 3 << 0x83 << 6;
}

void tst_GPSDriverUBX::navPvtFixTypes()
{
    QFETCH(int, fixType);
    QFETCH(int, flags);
    QFETCH(int, expected);
    Rig rig(Generation::Generation9, 38400);
    QVERIFY(rig.configure());
    rig.receiver.sendUbx(kNavPvt, navPvt(uint8_t(fixType), uint8_t(flags), 473977420, 85455940, 540000, 488000));
    QCOMPARE(rig.driver->receive(1000), 1);
    const GPSPositionReport& p = rig.position;
    QCOMPARE(int(p.fixType), expected);
    // Without a usable fix the velocity is marked invalid, while the position fields are still
    // filled in, as the checks below run for every row.
    QCOMPARE(p.velocityValid, expected != 0);
    QCOMPARE(p.lat, 473977420);
    QCOMPARE(p.lon, 85455940);
    QCOMPARE(p.altEllipsoid, 540000);
    QCOMPARE(p.altMsl, 488000);
    QCOMPARE(int(p.satellitesUsed), 17);
    QCOMPARE(p.horizontalAccuracy, 0.015f);
    QCOMPARE(p.velNorth, -1.2f);
    QCOMPARE(p.groundSpeed, 1.5f);
    QCOMPARE(p.speedAccuracy, 0.3f);
    QVERIFY(std::fabs(p.courseOverGround - float(M_PI / 2)) < 1e-6f);
    // Taken when the message was in, before the 2 ms read that ended the call.
    QCOMPARE(p.timestamp, uint64_t(rig.clock.nowMSecs() - 2) * 1000u);
    // 2026-12-27 12:00:00.5 UTC, also offered as the system clock.
    const QDateTime utc(QDate(2026, 12, 27), QTime(12, 0), Qt::UTC);
    QCOMPARE(p.timeUtcUsec, uint64_t(utc.toSecsSinceEpoch()) * 1000000u + 500000u);
    QCOMPARE(rig.port.clockReports.size(), 1);
    QCOMPARE(rig.port.clockReports.first().seconds, utc.toSecsSinceEpoch());
}

// A NAV-PVT of 100 bytes is skipped as a whole. The sound one after it must be found, which fails
// if the refused payload is not read past.
void tst_GPSDriverUBX::invalidLengthIsRefused()
{
    Rig rig(Generation::Generation9, 38400);
    QVERIFY(rig.configure());
    rig.receiver.sendUbx(kNavPvt, QByteArray(100, '\x11'));
    rig.receiver.sendUbx(kNavPvt, navPvt(3, 0x01, 123, 456));
    QTest::ignoreMessage(QtWarningMsg, "ubx msg 0x0107 invalid len 100");
    QCOMPARE(rig.receiveAll(), 1);
    QCOMPARE(rig.position.lat, 123);
    QCOMPARE(rig.position.lon, 456);
}

// There is no configure() here on purpose. The bytes are read from the line, but neither the
// position nor the clock may be taken from them.
void tst_GPSDriverUBX::navigationIgnoredBeforeConfiguration()
{
    Rig rig(Generation::Generation9, 38400);
    rig.receiver.sendUbx(kNavPvt, navPvt(3, 0x01, 123, 456));
    QCOMPARE(rig.driver->receive(100), -1);
    QCOMPARE(rig.position.lat, 0);
    QVERIFY(rig.port.clockReports.isEmpty());
    QVERIFY(!rig.port.bytesOnTheirWay());
}

void tst_GPSDriverUBX::satelliteRecordHoldsTwenty_data()
{
    QTest::addColumn<bool>("navSat");
    QTest::newRow("NAV-SAT") << true;
    QTest::newRow("NAV-SVINFO") << false;
}

void tst_GPSDriverUBX::satelliteRecordHoldsTwenty()
{
    QFETCH(bool, navSat);
    Rig rig(Generation::Generation9, 38400);
    QVERIFY(rig.configure());

    // 30 blocks: the first ten cover every numbering range, the last ten carry other numbers.
    struct Block { int gnss; int sv; int number; };
    // System, number in the system, expected number. System 3 is split: 2 becomes 160 but 7
    // becomes 35. Numbers that have no place, such as 40 in system 2, become 255.
    const QVector<Block> numbering = {
        {0, 5, 5}, {1, 131, 131}, {2, 3, 213}, {3, 2, 160}, {3, 7, 35},
        {4, 1, 173}, {5, 4, 196}, {6, 10, 74}, {7, 1, 255}, {2, 40, 255},
    };
    QByteArray payload(8, '\0');
    // The two messages keep the number of blocks in different header bytes, NAV-SAT in byte 5 and
    // NAV-SVINFO in byte 4.
    payload[4] = navSat ? 1 : 30;
    payload[5] = navSat ? 30 : 0;
    for (int i = 0; i < 30; ++i) {
        QByteArray block(12, '\0');
        // From the eleventh block on the number is 1 + i, so each block can still be told from its
        // neighbours.
        const int sv = i < numbering.size() ? numbering.at(i).sv : 1 + i;
        if (navSat) {
            block[0] = char(i < numbering.size() ? numbering.at(i).gnss : 0);
            block[1] = char(sv);
            block[2] = char(30 + i);              // C/N0
            block[3] = char(i == 0 ? -5 : 45);    // elevation
            putU16(block, 4, 180);                // azimuth
            putU32(block, 8, i % 2 ? 0x08 : 0x00);// used
        } else {
            block[0] = char(i);
            block[1] = char(sv);
            block[2] = char(i % 2 ? 0x01 : 0x00);
            block[4] = char(30 + i);
            block[5] = char(i == 0 ? -5 : 45);
            putU16(block, 6, 180);
        }
        payload += block;
    }
    rig.receiver.sendUbx(navSat ? kNavSat : kNavSvinfo, payload);
    rig.receiver.sendUbx(kNavPvt, navPvt(3, 0x01, 77, 88));
    // Position and satellites together, 1 | 2.
    QCOMPARE(rig.receiveAll(), 3);

    const GPSSatelliteReport& s = rig.satellites;
    QCOMPARE(int(s.count), 20);
    for (int i = 0; i < 20; ++i) {
        // NAV-SVINFO has no system byte, so its numbers are taken over unchanged; the mapping
        // applies to NAV-SAT.
        const int expectedNumber = navSat ? (i < numbering.size() ? numbering.at(i).number : 1 + i)
                                          : (i < numbering.size() ? numbering.at(i).sv : 1 + i);
        QCOMPARE(int(s.svid[i]), expectedNumber);
        QCOMPARE(int(s.prn[i]), expectedNumber);
        QCOMPARE(int(s.snr[i]), 30 + i);
        QCOMPARE(int(s.used[i]), i % 2);
        QCOMPARE(int(s.azimuth[i]), 127);
        // The cast brings back the sign of an elevation below the horizon, which a plain unsigned
        // byte would show as 251.
        QCOMPARE(int(int8_t(s.elevation[i])), i == 0 ? -5 : 45);
    }
    // The message after the long one is intact.
    QCOMPARE(rig.position.lat, 77);
}

void tst_GPSDriverUBX::monVerBoardDetection_data()
{
    QTest::addColumn<QByteArray>("hardware");
    QTest::addColumn<QList<QByteArray>>("extensions");
    QTest::addColumn<int>("board");
    QTest::addColumn<bool>("warning");
    // Fills the 30 bytes of an extension to the last one, so a search that relies on a closing NUL
    // would run on into the next bytes.
    const QByteArray full = "MOD=ZED-F9P;HW=ZED-F9P-02B;XYZ";    // 30 bytes, no NUL
    Q_ASSERT(full.size() == 30);
    QTest::newRow("extension of 30 bytes without NUL") << QByteArray("00190000") << QList<QByteArray>{full} << 10 << false;
    // Neither text has both parts. Searched as one run of text they would wrongly give board 10.
    QTest::newRow("MOD= and F9P in different texts")
        << QByteArray("00190000") << QList<QByteArray>{"PROTVER=27.12;MOD=ZED-XXXXXXX", "F9P"} << 9 << false;
    // The text refines board 9 only; another hardware version keeps its own number.
    QTest::newRow("F9P on a board 8") << QByteArray("00080000") << QList<QByteArray>{"MOD=ZED-F9P"} << 8 << false;
    QTest::newRow("hardware of 10 bytes without NUL") << QByteArray("0019000000") << QList<QByteArray>{} << 0 << true;
    QTest::newRow("board 5") << QByteArray("00040005") << QList<QByteArray>{} << 5 << false;
}

void tst_GPSDriverUBX::monVerBoardDetection()
{
    QFETCH(QByteArray, hardware);
    QFETCH(QList<QByteArray>, extensions);
    QFETCH(int, board);
    QFETCH(bool, warning);
    Rig rig(Generation::Generation9, 38400);
    rig.receiver.setHardwareVersion(hardware);
    rig.receiver.setExtensions(extensions);
    // An unknown version is logged and leaves the board at 0, but the configuration still
    // succeeds.
    if (warning) {
        QTest::ignoreMessage(QtWarningMsg, qPrintable("unknown board hw: " + QString::fromLatin1(hardware)));
    }
    QVERIFY(rig.configure());
    QCOMPARE(int(rig.driver->board()), board);
}

void tst_GPSDriverUBX::infTextIsCutAndTerminated()
{
    Rig rig(Generation::Generation9, 38400);
    QVERIFY(rig.configure());
    // Longer than the text kept by the driver, which logs the first 91 characters. The short text
    // after it shows that nothing of the long one is left over.
    rig.receiver.sendUbx(kInfWarning, QByteArray(120, 'W'));
    rig.receiver.sendUbx(kInfWarning, QByteArray("short"));
    QTest::ignoreMessage(QtWarningMsg, qPrintable("ubx msg: " + QString(91, 'W')));
    QTest::ignoreMessage(QtWarningMsg, "ubx msg: short");
    rig.receiver.sendUbx(kNavPvt, navPvt(3, 0x01, 1, 2));
    QCOMPARE(rig.receiveAll(), 1);
}

void tst_GPSDriverUBX::unknownMessagesSwitchedOffOncePerSecond()
{
    // Legacy: any unknown message is switched off with CFG-MSG rate 0, at most once a second.
    {
        Rig rig(Generation::Legacy, 38400);
        rig.receiver.setHardwareVersion("00070000");
        QVERIFY(rig.configure());
        rig.receiver.clearMessages();
        rig.receiver.sendUbx(kNavClock, QByteArray(20, '\0'));
        // A second copy within the same second must not cause a second message to the receiver.
        rig.receiver.sendUbx(kNavClock, QByteArray(20, '\0'));
        rig.receiver.sendUbx(kNavPvt, navPvt(3, 0x01, 1, 2));
        rig.receiveAll();
        QCOMPARE(cfgMsgRates(rig.receiver), QStringList{"01 22 00"});
        // Just over the limit of one second, so the next unknown message is answered again. The
        // record was not cleared, hence two entries.
        rig.clock.advance(1001);
        rig.receiver.sendUbx(kNavClock, QByteArray(20, '\0'));
        rig.receiver.sendUbx(kNavPvt, navPvt(3, 0x01, 1, 2));
        rig.receiveAll();
        QCOMPARE(cfgMsgRates(rig.receiver), (QStringList{"01 22 00", "01 22 00"}));
    }
    // Configuration keys: only RXM-SFRBX and RXM-RAWX are switched off; others are read past.
    {
        Rig rig(Generation::Generation9, 38400);
        QVERIFY(rig.configure());
        rig.receiver.clearMessages();
        rig.receiver.sendUbx(kNavClock, QByteArray(20, '\0'));
        rig.receiver.sendUbx(kRxmRawx, QByteArray(16, '\0'));
        rig.receiver.sendUbx(kRxmRawx, QByteArray(16, '\0'));
        rig.receiver.sendUbx(kNavPvt, navPvt(3, 0x01, 5, 6));
        QCOMPARE(rig.receiveAll(), 1);
        // Two raw measurement messages cause one set with both keys, and NAV-CLOCK causes none.
        QCOMPARE(valsets(rig.receiver), (QList<KeyValues>{{{0x209102A5, 0}, {0x209102A7, 0}}}));
        QCOMPARE(rig.position.lat, 5);
    }
}

void tst_GPSDriverUBX::satellitesWithoutRecord_data()
{
    QTest::addColumn<Generation>("generation");
    QTest::addColumn<uint16_t>("message");
    QTest::newRow("generation 9, NAV-SAT") << Generation::Generation9 << kNavSat;
    QTest::newRow("legacy, NAV-SVINFO") << Generation::Legacy << kNavSvinfo;
}

void tst_GPSDriverUBX::satellitesWithoutRecord()
{
    QFETCH(Generation, generation);
    QFETCH(uint16_t, message);
    // No satellite record is given to this driver.
    Rig rig(generation, 38400, false);
    rig.receiver.setHardwareVersion(generation == Generation::Generation9 ? "00190000" : "00070000");
    QVERIFY(rig.configure());
    rig.receiver.clearMessages();
    rig.receiver.sendUbx(message, QByteArray(8 + 12 * 3, '\x01'));
    rig.receiver.sendUbx(kNavPvt, navPvt(3, 0x01, 9, 10));
    // The satellite bit stays clear and the position after the unused message is still read.
    QCOMPARE(rig.receiveAll(), 1);
    QCOMPARE(rig.position.lat, 9);
    if (generation == Generation::Generation9) {
        // Nothing is switched off: with configuration keys only the raw measurements are.
        QVERIFY(rig.receiver.messages().isEmpty());
    } else {
        QCOMPARE(cfgMsgRates(rig.receiver), QStringList{"01 30 00"});
    }
}

// A writesLeft of -1 sets no limit. In the last row a single write is let through, too few for the
// whole message, so the receiver hears nothing and the result is -2.
void tst_GPSDriverUBX::restart_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("writesLeft");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("hot") << 1 << -1 << 0 << bytes({0x00, 0x00, 0x01, 0x00});
    QTest::newRow("warm") << 2 << -1 << 0 << bytes({0x01, 0x00, 0x01, 0x00});
    QTest::newRow("cold") << 3 << -1 << 0 << bytes({0xFF, 0xFF, 0x01, 0x00});
    QTest::newRow("unknown kind") << 4 << -1 << -2 << QByteArray();
    QTest::newRow("write fails") << 1 << 1 << -2 << QByteArray();
}

void tst_GPSDriverUBX::restart()
{
    QFETCH(int, kind);
    QFETCH(int, writesLeft);
    QFETCH(int, result);
    QFETCH(QByteArray, payload);
    Rig rig(Generation::Generation9, 38400);
    QVERIFY(rig.configure());
    rig.receiver.clearMessages();
    // Limited after configure(), which needs many writes of its own.
    rig.port.writesLeft = writesLeft;
    QCOMPARE(rig.driver->reset(static_cast<GPSHelper::ResetKind>(kind)), result);
    const QList<MockUbxReceiver::Message> resets = rig.receiver.messagesOf(kCfgRst);
    // An empty payload in the table means that no restart message may have arrived.
    QCOMPARE(resets.size(), payload.isEmpty() ? 0 : 1);
    if (!payload.isEmpty()) {
        QCOMPARE(resets.first().payload, payload);
    }
}

// The error is switched on after a good configuration, so the -1 and the warning come from the
// read in receive().
void tst_GPSDriverUBX::readErrorEndsReceive()
{
    Rig rig(Generation::Generation9, 38400);
    QVERIFY(rig.configure());
    rig.port.readError = true;
    QTest::ignoreMessage(QtWarningMsg, "ubx poll_or_read err");
    QCOMPARE(rig.driver->receive(1000), -1);
}

// Builds a main() without a GUI, so the tests can run where there is no display.
QTEST_GUILESS_MAIN(tst_GPSDriverUBX)
#include "tst_GPSDriverUBX.moc"
