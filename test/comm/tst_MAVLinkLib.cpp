// Conformance tests of the generated MAVLink C library against the MAVLink wire format.
// Expected CRC extras, ids and lengths are the protocol's published values; golden frames were laid
// out by hand and their checksums are verified here by an independent bitwise CRC.
#include <QtTest>
#include <QCryptographicHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QDirIterator>

#include <cmath>
#include <cstring>
#include <vector>

#include "MAVLinkLib.h"

namespace {

// Bitwise CRC-16/MCRF4XX, written independently of the library's table-free byte step.
uint16_t referenceCrc(const uint8_t* data, size_t length, uint16_t crc = 0xFFFF)
{
    // The CRC is reflected: each byte enters at the low end and bits are shifted out to the right,
    // so 0x8408 is the CCITT polynomial 0x1021 with its bits reversed. An empty range returns the
    // seed unchanged, and passing an earlier result as crc continues a checksum over several
    // pieces.
    for (size_t i = 0; i < length; i++) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; bit++) {
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : static_cast<uint16_t>(crc >> 1);
        }
    }
    return crc;
}

using Bytes = std::vector<uint8_t>;

// Golden frames. HEARTBEAT: custom_mode 4, type 2 (quadrotor), autopilot 3 (ArduPilot), base_mode 0x51,
// system_status 4, mavlink_version 3.
const Bytes kHeartbeatV1 = {0xFE, 0x09, 0x00, 0x01, 0x01, 0x00, 0x04, 0x00, 0x00, 0x00, 0x02, 0x03, 0x51, 0x04,
                            0x03, 0xE1, 0x6D};
// Other sender and sequence than the MAVLink 1 frame above, but the same nine payload bytes. The
// header is ten bytes long and the checksum is stored low byte first, as in every frame here.
const Bytes kHeartbeatV2 = {0xFD, 0x09, 0x00, 0x00, 0x07, 0xFF, 0xBE, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,
                            0x02, 0x03, 0x51, 0x04, 0x03, 0x0F, 0xD4};
// PARAM_SET: target 1/1, "RC1_MIN" = 1000.0, MAV_PARAM_TYPE_REAL32.
const Bytes kParamSetV1 = {0xFE, 0x17, 0x03, 0xFF, 0xBE, 0x17, 0x00, 0x00, 0x7A, 0x44, 0x01, 0x01, 0x52, 0x43, 0x31,
                           0x5F, 0x4D, 0x49, 0x4E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0x73,
                           0x0E};
const Bytes kParamSetV2 = {0xFD, 0x17, 0x00, 0x00, 0x03, 0xFF, 0xBE, 0x17, 0x00, 0x00, 0x00, 0x00, 0x7A, 0x44,
                           0x01, 0x01, 0x52, 0x43, 0x31, 0x5F, 0x4D, 0x49, 0x4E, 0x00, 0x00, 0x00, 0x00, 0x00,
                           0x00, 0x00, 0x00, 0x00, 0x09, 0xB3, 0x49};
// COMMAND_ACK with extension fields: command 400, result 5, progress 50, result_param2 -5, target 255/190.
const Bytes kCommandAckExtV2 = {0xFD, 0x0A, 0x00, 0x00, 0x09, 0x01, 0x01, 0x4D, 0x00, 0x00, 0x90, 0x01, 0x05, 0x32,
                                0xFB, 0xFF, 0xFF, 0xFF, 0xFF, 0xBE, 0x93, 0x7B};
// The same in MAVLink 1: the extension fields are not sent.
const Bytes kCommandAckExtV1 = {0xFE, 0x03, 0x09, 0x01, 0x01, 0x4D, 0x90, 0x01, 0x05, 0xE0, 0xA4};
// COMMAND_ACK command 400, everything else zero: MAVLink 2 drops the trailing zeros (result too).
const Bytes kCommandAckTruncatedV2 = {0xFD, 0x02, 0x00, 0x00, 0x0A, 0x01, 0x01, 0x4D, 0x00, 0x00, 0x90, 0x01, 0x90,
                                      0xBC};
// ATTITUDE all zero: one payload byte always stays.
const Bytes kAttitudeZeroV2 = {0xFD, 0x01, 0x00, 0x00, 0x0B, 0x01, 0x01, 0x1E, 0x00, 0x00, 0x00, 0x6D, 0x19};
// SYS_STATUS with zero extension fields, sent with 31 of its 43 bytes; battery_remaining 80.
const Bytes kSysStatusTruncatedV2 = {0xFD, 0x1F, 0x00, 0x00, 0x0C, 0x01, 0x01, 0x01, 0x00, 0x00, 0x2F, 0x00, 0x00,
                                     0x00, 0x2F, 0x00, 0x00, 0x00, 0x2F, 0x00, 0x00, 0x00, 0xF4, 0x01, 0x38, 0x31,
                                     0xDC, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                     0x00, 0x50, 0x1F, 0x9F};

// Channels used by this test; each test starts from a clean channel.
constexpr uint8_t kTxChannel = 1;
// Parsing uses a channel of its own, so that frames packed on kTxChannel do not share sequence
// numbers, flags or signing pointers with the receiving side.
constexpr uint8_t kRxChannel = 2;
// A second receiver with independent state, for replaying a stream from scratch or for parsing
// without the signing set-up of kRxChannel.
constexpr uint8_t kRxChannel2 = 3;

// Assigning an empty status clears the counters, the sequence numbers, the protocol flags and both
// signing pointers. With the flags at zero the channel sends MAVLink 2, which tests that set no
// version rely on.
void resetChannel(uint8_t chan)
{
    *mavlink_get_channel_status(chan) = mavlink_status_t{};
    // The buffer holds the frame being assembled, so bytes left by an earlier test could otherwise
    // show up in a later, shorter frame.
    std::memset(mavlink_get_channel_buffer(chan), 0, sizeof(mavlink_message_t));
    // This comes last because it sets the parse state to idle on top of the zeroed status; done
    // first, the assignment above would overwrite it.
    mavlink_reset_channel_status(chan);
}

// Serialises a packed or parsed message to its exact wire bytes. The buffer fits the longest frame
// possible: 10 header + 255 payload + 2 checksum + 13 signature = 280 bytes. The returned length
// decides how much of it is kept.
Bytes toBytes(const mavlink_message_t& msg)
{
    uint8_t buffer[MAVLINK_MAX_PACKET_LEN];
    const uint16_t length = mavlink_msg_to_send_buffer(buffer, &msg);
    return Bytes(buffer, buffer + length);
}

// Accepted frames are kept whole and in stream order, while rejected ones are merely counted. A
// test can therefore check both what got through and why the rest did not.
struct ParseResult {
    std::vector<mavlink_message_t> messages;
    int badCrc = 0;
    int badSignature = 0;
};

// Feeds bytes to a channel byte by byte and sorts the outcomes.
ParseResult feed(uint8_t chan, const Bytes& bytes)
{
    ParseResult result;
    for (uint8_t c : bytes) {
        // Both outputs are new for each byte because the parser keeps its progress in the channel,
        // not in them. A frame may thus be split over several feed() calls on the same channel.
        mavlink_message_t msg{};
        mavlink_status_t status{};
        switch (mavlink_frame_char(chan, c, &msg, &status)) {
        case MAVLINK_FRAMING_OK:
            result.messages.push_back(msg);
            break;
        case MAVLINK_FRAMING_BAD_CRC:
            result.badCrc++;
            break;
        case MAVLINK_FRAMING_BAD_SIGNATURE:
            result.badSignature++;
            break;
        // Most bytes end up here: the frame is still incomplete, or the byte was skipped while
        // looking for a start byte.
        default:
            break;
        }
    }
    return result;
}

// Comparing hex text instead of vectors makes a failed QCOMPARE print the differing bytes. The
// space separator keeps each byte readable.
QByteArray hex(const Bytes& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size())).toHex(' ');
}

// Joins the parts in the order given, with nothing between them, so one feed() call sees the
// frames back to back as on a serial link.
Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

} // namespace

// QTest data columns pass their values through Qt's metatype system, which has to know Bytes
// before addColumn<Bytes>() and QFETCH can use it. The macro specialises a Qt template and so has
// to stand outside any other namespace.
Q_DECLARE_METATYPE(Bytes)

class TestMAVLinkLib : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init() before every test function and again before every data row, so rows
    // cannot influence each other through channel state.
    void init();

    // QtTest pairs a slot ending in _data with the test of the same name and runs that test once
    // per row. Renaming one of the two without the other breaks the pair.
    void crcExtras_data();
    void crcExtras();
    void enumValues_data();
    void enumValues();
    void goldenFramesAreConsistent_data();
    void goldenFramesAreConsistent();

    void packHeartbeat_data();
    void packHeartbeat();
    void packParamSet_data();
    void packParamSet();
    void packExtensionFields_data();
    void packExtensionFields();
    void packTruncatesTrailingZeros_data();
    void packTruncatesTrailingZeros();
    void parseGoldenFrames();
    void parseZeroExtendsTruncatedPayload();
    void forwardedFrameIsByteIdentical();
    void highMessageIdAlwaysUsesMavlink2();

    void corruptedStream_data();
    void corruptedStream();
    void unknownIncompatFlagIsRejected();
    void frameSplitAcrossCallsAndNoise();
    void statusCopyMatchesChannelAfterEveryByte();
    void threeByteMessageId();

    void signedFrameVerifies();
    void signatureRejected_data();
    void signatureRejected();
    void unsignedFrameOnSigningChannel();

    void messageInfoById_data();
    void messageInfoById();
    void messageInfoByName();
    void entryTableFindsEveryMessage();
    void decodeByFieldName();

    void channelTablesAreShared();
    void conversions_data();
    void conversions();

    void generatorIsDeterministic();
    void generatorReportsMissingDefinitions();
};

void TestMAVLinkLib::init()
{
    resetChannel(kTxChannel);
    resetChannel(kRxChannel);
    resetChannel(kRxChannel2);
}

void TestMAVLinkLib::crcExtras_data()
{
    QTest::addColumn<uint>("actualId");
    QTest::addColumn<uint>("actualCrc");
    QTest::addColumn<uint>("actualMinLen");
    QTest::addColumn<uint>("actualLen");
    QTest::addColumn<uint>("id");
    QTest::addColumn<uint>("crc");
    QTest::addColumn<uint>("minLen");
    QTest::addColumn<uint>("len");

// Puts the library's own constants next to the literal protocol values. ROW(HEARTBEAT, 0, 50, 9,
// 9) names the row "HEARTBEAT" and pastes the name into MAVLINK_MSG_ID_HEARTBEAT and its _CRC,
// _MIN_LEN and _LEN forms. The order must follow the addColumn() calls, and the uint casts must
// match the column type.
#define ROW(NAME, ID, CRC, MINLEN, LEN)                                                                            \
    QTest::newRow(#NAME) << uint(MAVLINK_MSG_ID_##NAME) << uint(MAVLINK_MSG_ID_##NAME##_CRC)                       \
                         << uint(MAVLINK_MSG_ID_##NAME##_MIN_LEN) << uint(MAVLINK_MSG_ID_##NAME##_LEN) << uint(ID) \
                         << uint(CRC) << uint(MINLEN) << uint(LEN)
    ROW(HEARTBEAT, 0, 50, 9, 9);
    // The two lengths differ by the extension fields: 31 bytes of base fields plus three 32-bit
    // extensions make 43. Messages without extensions have equal lengths.
    ROW(SYS_STATUS, 1, 124, 31, 43);
    ROW(SYSTEM_TIME, 2, 137, 12, 12);
    ROW(PARAM_REQUEST_READ, 20, 214, 20, 20);
    ROW(PARAM_REQUEST_LIST, 21, 159, 2, 2);
    ROW(PARAM_VALUE, 22, 220, 25, 25);
    ROW(PARAM_SET, 23, 168, 23, 23);
    ROW(GPS_RAW_INT, 24, 24, 30, 52);
    ROW(ATTITUDE, 30, 39, 28, 28);
    ROW(GLOBAL_POSITION_INT, 33, 104, 28, 28);
    ROW(MISSION_ITEM, 39, 254, 37, 38);
    ROW(MISSION_COUNT, 44, 221, 4, 9);
    ROW(MISSION_ACK, 47, 153, 3, 8);
    ROW(RC_CHANNELS, 65, 118, 42, 42);
    ROW(MISSION_ITEM_INT, 73, 38, 37, 38);
    ROW(VFR_HUD, 74, 20, 20, 20);
    ROW(COMMAND_LONG, 76, 152, 33, 33);
    // Seven extension bytes follow the three base bytes: progress (1), result_param2 (4),
    // target_system (1) and target_component (1).
    ROW(COMMAND_ACK, 77, 143, 3, 10);
    ROW(TIMESYNC, 111, 34, 16, 18);
    ROW(AUTOPILOT_VERSION, 148, 178, 60, 78);
    ROW(STATUSTEXT, 253, 83, 51, 54);
#undef ROW
}

void TestMAVLinkLib::crcExtras()
{
    QFETCH(uint, actualId);
    QFETCH(uint, actualCrc);
    QFETCH(uint, actualMinLen);
    QFETCH(uint, actualLen);
    QFETCH(uint, id);
    QFETCH(uint, crc);
    QFETCH(uint, minLen);
    QFETCH(uint, len);
    QCOMPARE(actualId, id);
    QCOMPARE(actualCrc, crc);
    QCOMPARE(actualMinLen, minLen);
    QCOMPARE(actualLen, len);

    // The run-time look-up table has to agree with the macros checked above. QVERIFY leaves the
    // test on a null entry, so the comparisons below never dereference one.
    const mavlink_msg_entry_t* entry = mavlink_get_msg_entry(id);
    QVERIFY(entry);
    QCOMPARE(uint(entry->msgid), id);
    QCOMPARE(uint(entry->crc_extra), crc);
    QCOMPARE(uint(entry->min_msg_len), minLen);
    QCOMPARE(uint(entry->max_msg_len), len);
}

void TestMAVLinkLib::enumValues_data()
{
    // A 64-bit signed column holds both enumerators and plain macros, so one test body serves
    // every row.
    QTest::addColumn<qlonglong>("actual");
    QTest::addColumn<qlonglong>("expected");
    QTest::newRow("MAV_AUTOPILOT_ARDUPILOTMEGA") << qlonglong(MAV_AUTOPILOT_ARDUPILOTMEGA) << 3LL;
    QTest::newRow("MAV_TYPE_QUADROTOR") << qlonglong(MAV_TYPE_QUADROTOR) << 2LL;
    QTest::newRow("MAV_MODE_FLAG_SAFETY_ARMED") << qlonglong(MAV_MODE_FLAG_SAFETY_ARMED) << 128LL;
    // The generated end marker is one past the highest entry of the enum, here 128 + 1.
    QTest::newRow("MAV_MODE_FLAG_ENUM_END") << qlonglong(MAV_MODE_FLAG_ENUM_END) << 129LL;
    QTest::newRow("MAV_CMD_COMPONENT_ARM_DISARM") << qlonglong(MAV_CMD_COMPONENT_ARM_DISARM) << 400LL;
    QTest::newRow("MAV_RESULT_IN_PROGRESS") << qlonglong(MAV_RESULT_IN_PROGRESS) << 5LL;
    // An entry that the ArduPilot dialect adds to an enum of the common set.
    QTest::newRow("MAV_CMD_DO_SEND_BANNER") << qlonglong(MAV_CMD_DO_SEND_BANNER) << 42428LL;
    QTest::newRow("COPTER_MODE_GUIDED") << qlonglong(COPTER_MODE_GUIDED) << 4LL;
    QTest::newRow("MAV_PARAM_TYPE_REAL32") << qlonglong(MAV_PARAM_TYPE_REAL32) << 9LL;
    // Framing constants.
    QTest::newRow("MAVLINK_STX") << qlonglong(MAVLINK_STX) << 253LL;
    // This reads as 0xFE with the suffix LL, that is 254, and not as a longer hex number.
    QTest::newRow("MAVLINK_STX_MAVLINK1") << qlonglong(MAVLINK_STX_MAVLINK1) << 0xFELL;
    QTest::newRow("MAVLINK_MAX_PACKET_LEN") << qlonglong(MAVLINK_MAX_PACKET_LEN) << 280LL;
    QTest::newRow("MAVLINK_NUM_CHECKSUM_BYTES") << qlonglong(MAVLINK_NUM_CHECKSUM_BYTES) << 2LL;
    QTest::newRow("MAVLINK_SIGNATURE_BLOCK_LEN") << qlonglong(MAVLINK_SIGNATURE_BLOCK_LEN) << 13LL;
    QTest::newRow("MAVLINK_IFLAG_SIGNED") << qlonglong(MAVLINK_IFLAG_SIGNED) << 1LL;
    // The incoming and outgoing version flags are separate bits, so a channel can receive one
    // framing while it sends the other.
    QTest::newRow("MAVLINK_STATUS_FLAG_IN_MAVLINK1") << qlonglong(MAVLINK_STATUS_FLAG_IN_MAVLINK1) << 1LL;
    QTest::newRow("MAVLINK_STATUS_FLAG_OUT_MAVLINK1") << qlonglong(MAVLINK_STATUS_FLAG_OUT_MAVLINK1) << 2LL;
    QTest::newRow("MAVLINK_VERSION") << qlonglong(MAVLINK_VERSION) << 3LL;
}

void TestMAVLinkLib::enumValues()
{
    QFETCH(qlonglong, actual);
    QFETCH(qlonglong, expected);
    QCOMPARE(actual, expected);
}

void TestMAVLinkLib::goldenFramesAreConsistent_data()
{
    QTest::addColumn<Bytes>("frame");
    QTest::addColumn<int>("crcExtra");
    QTest::newRow("heartbeat v1") << kHeartbeatV1 << 50;
    QTest::newRow("heartbeat v2") << kHeartbeatV2 << 50;
    QTest::newRow("param_set v1") << kParamSetV1 << 168;
    QTest::newRow("param_set v2") << kParamSetV2 << 168;
    QTest::newRow("command_ack ext v2") << kCommandAckExtV2 << 143;
    QTest::newRow("command_ack ext v1") << kCommandAckExtV1 << 143;
    QTest::newRow("command_ack truncated v2") << kCommandAckTruncatedV2 << 143;
    QTest::newRow("attitude zero v2") << kAttitudeZeroV2 << 39;
    QTest::newRow("sys_status truncated v2") << kSysStatusTruncatedV2 << 124;
}

// The golden data itself: lengths and checksums by the independent CRC.
void TestMAVLinkLib::goldenFramesAreConsistent()
{
    QFETCH(Bytes, frame);
    QFETCH(int, crcExtra);
    // The start byte alone tells the framing, and with it the header size. Byte 1 is the payload
    // length in both versions, so the heartbeat v1 frame has to measure 6 + 9 + 2 = 17 bytes. None
    // of the golden frames is signed, hence nothing follows the checksum.
    const bool v1 = frame[0] == 0xFE;
    const size_t header = v1 ? 6 : 10;
    QCOMPARE(frame.size(), header + frame[1] + 2);
    // The checksum covers everything between the start byte and itself, and then the CRC extra,
    // which is never sent. For heartbeat v1 that is 14 bytes of the frame plus one.
    Bytes covered(frame.begin() + 1, frame.end() - 2);
    covered.push_back(static_cast<uint8_t>(crcExtra));
    const uint16_t crc = referenceCrc(covered.data(), covered.size());
    // The low byte comes first on the wire: E1 6D at the end of heartbeat v1 stands for 0x6DE1.
    QCOMPARE(frame[frame.size() - 2], uint8_t(crc & 0xFF));
    QCOMPARE(frame[frame.size() - 1], uint8_t(crc >> 8));
}

void TestMAVLinkLib::packHeartbeat_data()
{
    QTest::addColumn<bool>("mavlink1");
    QTest::addColumn<int>("sysid");
    QTest::addColumn<int>("compid");
    QTest::addColumn<int>("seq");
    QTest::addColumn<Bytes>("expected");
    // The v2 row uses a different system id, component id and sequence number, all non-zero, so
    // header fields that were swapped or dropped would be noticed.
    QTest::newRow("v1") << true << 1 << 1 << 0 << kHeartbeatV1;
    QTest::newRow("v2") << false << 255 << 190 << 7 << kHeartbeatV2;
}

void TestMAVLinkLib::packHeartbeat()
{
    QFETCH(bool, mavlink1);
    QFETCH(int, sysid);
    QFETCH(int, compid);
    QFETCH(int, seq);
    QFETCH(Bytes, expected);

    mavlink_status_t* status = mavlink_get_channel_status(kTxChannel);
    // The protocol version and the next sequence number both live in the channel status, so they
    // have to be set before packing; the pack call takes neither as an argument.
    mavlink_set_proto_version(kTxChannel, mavlink1 ? 1 : 2);
    status->current_tx_seq = static_cast<uint8_t>(seq);

    mavlink_message_t msg{};
    const uint16_t length = mavlink_msg_heartbeat_pack_chan(static_cast<uint8_t>(sysid), static_cast<uint8_t>(compid),
                                                            kTxChannel, &msg, MAV_TYPE_QUADROTOR,
                                                            MAV_AUTOPILOT_ARDUPILOTMEGA, 0x51, 4, MAV_STATE_ACTIVE);
    // The return value is the size of the complete frame, not of the payload: 17 bytes for v1 and
    // 21 for v2.
    QCOMPARE(size_t(length), expected.size());
    QCOMPARE(hex(toBytes(msg)), hex(expected));
    // Packing uses the current number and then advances it by one. The field is eight bits wide,
    // so seq + 1 holds for the rows' values 0 and 7 but would not for 255.
    QCOMPARE(int(status->current_tx_seq), seq + 1);

    // The structure form packs the same bytes; mavlink_version is always the library's own.
    mavlink_heartbeat_t heartbeat{};
    heartbeat.custom_mode = 4;
    heartbeat.type = MAV_TYPE_QUADROTOR;
    heartbeat.autopilot = MAV_AUTOPILOT_ARDUPILOTMEGA;
    heartbeat.base_mode = 0x51;
    heartbeat.system_status = MAV_STATE_ACTIVE;
    // A deliberately wrong value: the expected frame still carries 3 in this field, so copying the
    // caller's 99 would fail the comparison.
    heartbeat.mavlink_version = 99;
    // The first pack call moved the sequence number on; setting it back lets the same golden frame
    // serve for the second one.
    status->current_tx_seq = static_cast<uint8_t>(seq);
    mavlink_msg_heartbeat_encode_chan(static_cast<uint8_t>(sysid), static_cast<uint8_t>(compid), kTxChannel, &msg,
                                      &heartbeat);
    QCOMPARE(hex(toBytes(msg)), hex(expected));
}

void TestMAVLinkLib::packParamSet_data()
{
    QTest::addColumn<bool>("mavlink1");
    QTest::addColumn<Bytes>("expected");
    QTest::newRow("v1") << true << kParamSetV1;
    QTest::newRow("v2") << false << kParamSetV2;
}

void TestMAVLinkLib::packParamSet()
{
    QFETCH(bool, mavlink1);
    QFETCH(Bytes, expected);
    mavlink_set_proto_version(kTxChannel, mavlink1 ? 1 : 2);
    // Both golden frames carry sequence number 3, whichever framing is used.
    mavlink_get_channel_status(kTxChannel)->current_tx_seq = 3;

    // A shorter string than the field is zero padded; nothing past its end is read.
    const char* name = "RC1_MIN";
    mavlink_message_t msg{};
    mavlink_msg_param_set_pack_chan(255, 190, kTxChannel, &msg, 1, 1, name, 1000.0f, MAV_PARAM_TYPE_REAL32);
    // The name takes 7 of the 16 bytes and nine zeros follow. They survive in MAVLink 2 as well,
    // because param_type, the last payload byte, is 9 and truncation removes zeros only from the
    // end. The payload keeps its 23 bytes.
    QCOMPARE(hex(toBytes(msg)), hex(expected));

    // A 16-character name fills the field without a terminator and is read back whole.
    mavlink_msg_param_set_pack_chan(255, 190, kTxChannel, &msg, 1, 1, "ABCDEFGHIJKLMNOP", 1.0f, MAV_PARAM_TYPE_REAL32);
    // The extra zeroed byte is the terminator. The getter copies 16 characters and reports that
    // count, and QByteArray(id) below would run past the array without a zero after them.
    char id[MAVLINK_MSG_PARAM_SET_FIELD_PARAM_ID_LEN + 1] = {};
    QCOMPARE(int(mavlink_msg_param_set_get_param_id(&msg, id)), 16);
    QCOMPARE(QByteArray(id), QByteArray("ABCDEFGHIJKLMNOP"));
}

void TestMAVLinkLib::packExtensionFields_data()
{
    QTest::addColumn<bool>("mavlink1");
    QTest::addColumn<Bytes>("expected");
    // Both rows pack the same values; the framing alone decides whether the seven extension bytes
    // are sent. The expected payloads are 10 and 3 bytes long.
    QTest::newRow("v2 sends extensions") << false << kCommandAckExtV2;
    QTest::newRow("v1 drops extensions") << true << kCommandAckExtV1;
}

void TestMAVLinkLib::packExtensionFields()
{
    QFETCH(bool, mavlink1);
    QFETCH(Bytes, expected);
    mavlink_set_proto_version(kTxChannel, mavlink1 ? 1 : 2);
    // The sequence number that both golden COMMAND_ACK frames carry.
    mavlink_get_channel_status(kTxChannel)->current_tx_seq = 9;

    mavlink_message_t msg{};
    // The extension values are all non-zero, so a dropped or misplaced one shows up in the v2
    // frame. The negative result_param2 also checks that the sign survives the round trip.
    mavlink_msg_command_ack_pack_chan(1, 1, kTxChannel, &msg, MAV_CMD_COMPONENT_ARM_DISARM, MAV_RESULT_IN_PROGRESS, 50,
                                      -5, 255, 190);
    QCOMPARE(hex(toBytes(msg)), hex(expected));

    // And back: the MAVLink 1 frame reads its extension fields as zero.
    const ParseResult parsed = feed(kRxChannel, expected);
    QCOMPARE(parsed.messages.size(), size_t(1));
    // Left uninitialised on purpose of the check below: the zeros expected for a MAVLink 1 frame
    // have to be written by the decode call, not inherited from here.
    mavlink_command_ack_t ack;
    mavlink_msg_command_ack_decode(&parsed.messages[0], &ack);
    QCOMPARE(int(ack.command), 400);
    QCOMPARE(int(ack.result), 5);
    QCOMPARE(int(ack.progress), mavlink1 ? 0 : 50);
    QCOMPARE(ack.result_param2, mavlink1 ? 0 : -5);
    QCOMPARE(int(ack.target_system), mavlink1 ? 0 : 255);
    QCOMPARE(int(ack.target_component), mavlink1 ? 0 : 190);
    // The parser records the framing of the frame it received in the channel flags, so the flag
    // has to follow the row.
    QCOMPARE(bool(mavlink_get_channel_status(kRxChannel)->flags & MAVLINK_STATUS_FLAG_IN_MAVLINK1), mavlink1);
}

void TestMAVLinkLib::packTruncatesTrailingZeros_data()
{
    // The pack functions take different arguments and do not fit into a table, so the row carries
    // a number that selects the call.
    QTest::addColumn<int>("which");
    QTest::addColumn<Bytes>("expected");
    QTest::newRow("command_ack to 2 bytes") << 0 << kCommandAckTruncatedV2;
    QTest::newRow("all-zero attitude keeps 1 byte") << 1 << kAttitudeZeroV2;
    QTest::newRow("sys_status without extensions") << 2 << kSysStatusTruncatedV2;
}

void TestMAVLinkLib::packTruncatesTrailingZeros()
{
    QFETCH(int, which);
    QFETCH(Bytes, expected);
    mavlink_set_proto_version(kTxChannel, 2);
    mavlink_message_t msg{};
    // Each case sets the sequence number found in its golden frame (10, 11 or 12) before it packs.
    switch (which) {
    case 0:
        mavlink_get_channel_status(kTxChannel)->current_tx_seq = 10;
        // Command 400 is 0x0190, so both of its bytes are non-zero and stay. The eight zero bytes
        // behind them go, which shortens the payload from 10 to 2.
        mavlink_msg_command_ack_pack_chan(1, 1, kTxChannel, &msg, MAV_CMD_COMPONENT_ARM_DISARM, 0, 0, 0, 0, 0);
        break;
    case 1:
        mavlink_get_channel_status(kTxChannel)->current_tx_seq = 11;
        // All 28 payload bytes are zero. Dropping every one would leave an empty payload, so the
        // first byte is kept.
        mavlink_msg_attitude_pack_chan(1, 1, kTxChannel, &msg, 0, 0, 0, 0, 0, 0, 0);
        break;
    default:
        mavlink_get_channel_status(kTxChannel)->current_tx_seq = 12;
        // battery_remaining, 80, sits at wire offset 30 and is the last non-zero byte. The 12
        // extension bytes behind it are cut and 31 remain. Zero fields in front of it are still
        // sent, since truncation stops at the first non-zero byte from the end.
        mavlink_msg_sys_status_pack_chan(1, 1, kTxChannel, &msg, 0x2F, 0x2F, 0x2F, 500, 12600, 1500, 80, 0, 0, 0, 0, 0,
                                         0, 0, 0, 0);
        break;
    }
    QCOMPARE(hex(toBytes(msg)), hex(expected));
}

void TestMAVLinkLib::parseGoldenFrames()
{
    // Both framings are mixed on one channel, so the parser has to choose the header layout anew
    // at every start byte.
    const ParseResult parsed = feed(kRxChannel, concat({kHeartbeatV1, kHeartbeatV2, kParamSetV1, kParamSetV2}));
    QCOMPARE(parsed.badCrc, 0);
    QCOMPARE(parsed.messages.size(), size_t(4));

    // Messages 0 and 1 are the same heartbeat in v1 and v2 framing: the magic differs, every
    // payload field must not.
    for (int i = 0; i < 2; i++) {
        const mavlink_message_t& hb = parsed.messages[size_t(i)];
        QCOMPARE(uint(hb.msgid), uint(MAVLINK_MSG_ID_HEARTBEAT));
        QCOMPARE(int(hb.magic), i == 0 ? 0xFE : 0xFD);
        QCOMPARE(int(mavlink_msg_heartbeat_get_type(&hb)), int(MAV_TYPE_QUADROTOR));
        QCOMPARE(int(mavlink_msg_heartbeat_get_autopilot(&hb)), int(MAV_AUTOPILOT_ARDUPILOTMEGA));
        QCOMPARE(int(mavlink_msg_heartbeat_get_base_mode(&hb)), 0x51);
        QCOMPARE(mavlink_msg_heartbeat_get_custom_mode(&hb), 4u);
        QCOMPARE(int(mavlink_msg_heartbeat_get_system_status(&hb)), int(MAV_STATE_ACTIVE));
        QCOMPARE(int(mavlink_msg_heartbeat_get_mavlink_version(&hb)), 3);
    }
    // These header values are those of the v2 golden frame. The v1 frame has 1, 1 and 0, so values
    // left over from it would be seen.
    QCOMPARE(int(parsed.messages[1].sysid), 255);
    QCOMPARE(int(parsed.messages[1].compid), 190);
    QCOMPARE(int(parsed.messages[1].seq), 7);

    for (int i = 2; i < 4; i++) {
        mavlink_param_set_t set;
        mavlink_msg_param_set_decode(&parsed.messages[size_t(i)], &set);
        QCOMPARE(set.param_value, 1000.0f);
        QCOMPARE(int(set.target_system), 1);
        QCOMPARE(int(set.target_component), 1);
        // An explicit length is needed on both sides: the field has no guaranteed terminator, and
        // the literal holds embedded zeros. Seven characters plus nine zeros fill the 16 bytes, so
        // the padding is compared too.
        QCOMPARE(QByteArray(set.param_id, 16), QByteArray("RC1_MIN\0\0\0\0\0\0\0\0\0", 16));
        QCOMPARE(int(set.param_type), int(MAV_PARAM_TYPE_REAL32));
        // The single-field getter reads the payload directly and has to agree with the decoded
        // structure.
        QCOMPARE(mavlink_msg_param_set_get_param_value(&parsed.messages[size_t(i)]), 1000.0f);
    }
    const mavlink_status_t* status = mavlink_get_channel_status(kRxChannel);
    QCOMPARE(int(status->packet_rx_success_count), 4);
    // The sequence numbers in this stream run 0, 7, 3, 3. Such jumps are not parse errors; those
    // count frames that could not be accepted.
    QCOMPARE(int(status->parse_error), 0);
    // Holds the sequence number of the last accepted frame, not a count.
    QCOMPARE(int(status->current_rx_seq), 3);
}

// Bytes that a previous, longer frame left in the channel buffer must not show through a
// truncated payload.
void TestMAVLinkLib::parseZeroExtendsTruncatedPayload()
{
    mavlink_set_proto_version(kTxChannel, 2);
    mavlink_message_t full{};
    // Every field is non-zero, and above all the last one, so nothing is truncated and all 43
    // payload bytes reach the channel buffer.
    mavlink_msg_sys_status_pack_chan(1, 1, kTxChannel, &full, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 0xAAAAAAAA,
                                     0xBBBBBBBB, 0xCCCCCCCC);
    QCOMPARE(int(full.len), MAVLINK_MSG_ID_SYS_STATUS_LEN);

    // Both frames go through the same channel without a reset in between. That is what puts the
    // long payload into the buffer before the short one arrives.
    const ParseResult parsed = feed(kRxChannel, concat({toBytes(full), kSysStatusTruncatedV2}));
    QCOMPARE(parsed.messages.size(), size_t(2));
    // Confirms that the long frame really delivered its last extension field; otherwise the zeros
    // checked below would prove nothing.
    QCOMPARE(mavlink_msg_sys_status_get_onboard_control_sensors_health_extended(&parsed.messages[0]), 0xCCCCCCCCu);

    const mavlink_message_t& truncated = parsed.messages[1];
    // The length stays as received even though the fields behind it read as zero. Sending the
    // message on byte for byte depends on this.
    QCOMPARE(int(truncated.len), 31);
    QCOMPARE(mavlink_msg_sys_status_get_onboard_control_sensors_present_extended(&truncated), 0u);
    QCOMPARE(mavlink_msg_sys_status_get_onboard_control_sensors_enabled_extended(&truncated), 0u);
    QCOMPARE(mavlink_msg_sys_status_get_onboard_control_sensors_health_extended(&truncated), 0u);
    QCOMPARE(int(mavlink_msg_sys_status_get_battery_remaining(&truncated)), 80);
    QCOMPARE(int(mavlink_msg_sys_status_get_voltage_battery(&truncated)), 12600);

    // decode() honours msg->len even on a message record whose tail holds stale bytes.
    mavlink_message_t stale = full;
    // Bytes 31 to 42 of the copy still hold the extension values of the full message; the
    // shortened length is the sole sign that they are not valid.
    stale.len = 31;
    mavlink_sys_status_t decoded;
    mavlink_msg_sys_status_decode(&stale, &decoded);
    QCOMPARE(decoded.onboard_control_sensors_health_extended, 0u);
    // This field lies within the first 31 bytes, so it has to keep its value: decoding may clear
    // just what lies beyond the length.
    QCOMPARE(int(decoded.errors_count4), 13);
}

void TestMAVLinkLib::forwardedFrameIsByteIdentical()
{
    // Chosen to cover both framings, two truncated payloads and one that is not truncated, from
    // different senders.
    const Bytes stream = concat({kHeartbeatV1, kCommandAckTruncatedV2, kSysStatusTruncatedV2, kParamSetV2});
    const ParseResult parsed = feed(kRxChannel, stream);
    QCOMPARE(parsed.messages.size(), size_t(4));
    Bytes again;
    for (const mavlink_message_t& msg : parsed.messages) {
        const Bytes frame = toBytes(msg);
        // The length query has to predict exactly what serialising produces, including the
        // shortened payload, because callers may size a buffer by it.
        QCOMPARE(size_t(mavlink_msg_get_send_buffer_length(&msg)), frame.size());
        again.insert(again.end(), frame.begin(), frame.end());
    }
    // Equality over the whole stream means that sequence number, sender, payload length and
    // checksum are all carried over from the received frame, not renewed on sending.
    QCOMPARE(hex(again), hex(stream));
}

void TestMAVLinkLib::highMessageIdAlwaysUsesMavlink2()
{
    mavlink_set_proto_version(kTxChannel, 1);
    QCOMPARE(mavlink_get_proto_version(kTxChannel), 1u);
    mavlink_message_t msg{};
    // Message id 0 fits the single id byte of MAVLink 1, so this shows that the version setting is
    // in effect before the exception is tried.
    mavlink_msg_heartbeat_pack_chan(1, 1, kTxChannel, &msg, 1, 1, 1, 1, 1);
    QCOMPARE(int(msg.magic), MAVLINK_STX_MAVLINK1);

    // A message id above 255 cannot be sent in MAVLink 1.
    QVERIFY(MAVLINK_MSG_ID_PROTOCOL_VERSION > 255);
    // Passed for both hash arrays of the message. The bytes are distinct and non-zero, so a
    // reversed or truncated array would not compare equal.
    const uint8_t hash[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    mavlink_msg_protocol_version_pack_chan(1, 1, kTxChannel, &msg, 200, 100, 200, hash, hash);
    // The framing is switched for this message although the channel is still set to version 1.
    QCOMPARE(int(msg.magic), MAVLINK_STX);
    const ParseResult parsed = feed(kRxChannel, toBytes(msg));
    QCOMPARE(parsed.messages.size(), size_t(1));
    QCOMPARE(uint(parsed.messages[0].msgid), uint(MAVLINK_MSG_ID_PROTOCOL_VERSION));
    uint8_t back[8] = {};
    // Array getters return the number of elements copied, here all eight.
    QCOMPARE(int(mavlink_msg_protocol_version_get_library_version_hash(&parsed.messages[0], back)), 8);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(back), 8), QByteArray(reinterpret_cast<const char*>(hash), 8));
}

void TestMAVLinkLib::corruptedStream_data()
{
    QTest::addColumn<int>("corruptIndex");
    // Offsets into the middle frame (kParamSetV2, 35 bytes).
    QTest::newRow("payload byte") << 20;
    // In this frame bytes 0 to 9 are the header, 10 to 32 the payload, and 33 and 34 the checksum.
    // No row touches the length byte, so the parser still finds the end of the damaged frame and
    // the start of the next one.
    QTest::newRow("sequence byte") << 4;
    // Flipping the lowest bit turns id 23 into 22, which is PARAM_VALUE, a known message with CRC
    // extra 220 instead of 168. The frame must fail on its checksum even though the id exists.
    QTest::newRow("message id byte") << 7;
    QTest::newRow("first checksum byte") << 33;
    QTest::newRow("second checksum byte") << 34;
}

void TestMAVLinkLib::corruptedStream()
{
    QFETCH(int, corruptIndex);
    Bytes middle = kParamSetV2;
    // XOR with a non-zero mask changes the byte whatever its value was, and one flipped bit is the
    // smallest damage possible.
    middle[size_t(corruptIndex)] ^= 0x01;
    const ParseResult parsed = feed(kRxChannel, concat({kHeartbeatV2, middle, kCommandAckExtV2}));
    QCOMPARE(parsed.messages.size(), size_t(2));
    QCOMPARE(uint(parsed.messages[0].msgid), uint(MAVLINK_MSG_ID_HEARTBEAT));
    QCOMPARE(uint(parsed.messages[1].msgid), uint(MAVLINK_MSG_ID_COMMAND_ACK));
    // Sequence number 9 identifies the frame right behind the damaged one, so the parser has
    // resynchronised without losing a good frame.
    QCOMPARE(int(parsed.messages[1].seq), 9);
    QCOMPARE(parsed.badCrc, 1);
    const mavlink_status_t* status = mavlink_get_channel_status(kRxChannel);
    // One damaged frame counts once in each error counter, and the good frames on either side do
    // not reset them.
    QCOMPARE(int(status->parse_error), 1);
    QCOMPARE(int(status->packet_rx_drop_count), 1);
    QCOMPARE(int(status->packet_rx_success_count), 2);

    // mavlink_parse_char reports only the good frames.
    resetChannel(kRxChannel2);
    int good = 0;
    mavlink_message_t msg{};
    mavlink_status_t copy{};
    for (uint8_t c : concat({kHeartbeatV2, middle, kCommandAckExtV2})) {
        // The call returns 1 on the byte that completes a good frame and 0 otherwise, so the sum
        // is the number of good frames.
        good += mavlink_parse_char(kRxChannel2, c, &msg, &copy);
    }
    QCOMPARE(good, 2);
    // The copy is from the last byte, long after the damaged frame: the error count has to persist
    // through the good frame that follows.
    QCOMPARE(int(copy.parse_error), 1);
}

void TestMAVLinkLib::unknownIncompatFlagIsRejected()
{
    Bytes bad = kHeartbeatV2;
    // Byte 2 holds the incompatibility flags. 0x01 is the signed flag; 0x02 is one the parser does
    // not know, and MAVLink 2 requires a receiver to discard such a frame because its layout may
    // differ.
    bad[2] = 0x02;
    const ParseResult parsed = feed(kRxChannel, concat({bad, kHeartbeatV2}));
    QCOMPARE(parsed.messages.size(), size_t(1));
    QCOMPARE(int(parsed.messages[0].incompat_flags), 0);
    // A lower bound, since the test does not fix how the remaining bytes of the refused frame are
    // counted.
    QVERIFY(mavlink_get_channel_status(kRxChannel)->parse_error >= 1);
}

void TestMAVLinkLib::frameSplitAcrossCallsAndNoise()
{
    // Noise between frames (no start byte in it) and a reset in the middle of a frame.
    const Bytes noise = {0x00, 0x55, 0xAA, 0x13};
    // Twelve bytes are the ten-byte header and two of the 23 payload bytes, which leaves the
    // parser waiting in the middle of a payload.
    Bytes partial(kParamSetV2.begin(), kParamSetV2.begin() + 12);
    ParseResult parsed = feed(kRxChannel, concat({noise, kHeartbeatV1, noise, partial}));
    QCOMPARE(parsed.messages.size(), size_t(1));
    // Shows that the parser is really inside a frame, so the reset below has something to undo.
    QVERIFY(mavlink_get_channel_status(kRxChannel)->parse_state != MAVLINK_PARSE_STATE_IDLE);
    // Without the reset, the bytes of the next frame would be taken as the missing 21 payload
    // bytes and the checksum of the unfinished one.
    mavlink_reset_channel_status(kRxChannel);
    QCOMPARE(mavlink_get_channel_status(kRxChannel)->parse_state, MAVLINK_PARSE_STATE_IDLE);
    parsed = feed(kRxChannel, kParamSetV1);
    QCOMPARE(parsed.messages.size(), size_t(1));
    QCOMPARE(uint(parsed.messages[0].msgid), uint(MAVLINK_MSG_ID_PARAM_SET));
    QVERIFY(mavlink_get_channel_status(kRxChannel)->flags & MAVLINK_STATUS_FLAG_IN_MAVLINK1);
}

namespace {

// A MAVLink 2 frame of a message id that needs all three id bytes (no dialect defines it, so its
// checksum takes no CRC extra), carrying the given payload.
Bytes frameWithThreeByteId(uint32_t msgid, const Bytes& payload)
{
    // The id and payload have to be in place before the finalize call, which computes the checksum
    // over them. The payload must fit the message's payload area, and trailing zeros in it would
    // be truncated like in any MAVLink 2 frame.
    mavlink_message_t msg{};
    msg.msgid = msgid;
    std::memcpy(_MAV_PAYLOAD_NON_CONST(&msg), payload.data(), payload.size());
    // A local, zeroed status means MAVLink 2 framing, sequence number 0 and no signing, without
    // touching a channel. The same arguments therefore give the same bytes every time.
    mavlink_status_t status{};
    mavlink_finalize_message_buffer(&msg, 7, 9, &status, uint8_t(payload.size()), uint8_t(payload.size()), 0);
    return toBytes(msg);
}

} // namespace

void TestMAVLinkLib::statusCopyMatchesChannelAfterEveryByte()
{
    // Every kind of step: noise, both framings, a payload cut short, a one-byte payload, a bad
    // checksum, a signed frame, a three-byte message id. The caller's copy is the channel's status
    // after each byte, field by field.
    Bytes corrupted = kParamSetV2;
    // Byte 14 is the fifth payload byte. The checksum is left as it was, so this is the one frame
    // in the stream that gets rejected.
    corrupted[14] ^= 0x40;
    mavlink_signing_t signing{};
    signing.flags = MAVLINK_SIGNING_FLAG_SIGN_OUTGOING;
    signing.link_id = 3;
    mavlink_set_proto_version(kTxChannel, 2);
    // The channel keeps a pointer to this local object, not a copy, so it has to be detached again
    // before the function returns. No check that could leave the function early stands in between.
    mavlink_get_channel_status(kTxChannel)->signing = &signing;
    mavlink_message_t signedMsg{};
    mavlink_msg_heartbeat_pack_chan(1, 1, kTxChannel, &signedMsg, MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_ARDUPILOTMEGA,
                                    0x51, 4, MAV_STATE_ACTIVE);
    // The signature was already made while packing and is part of the message, so toBytes() below
    // still writes it.
    mavlink_get_channel_status(kTxChannel)->signing = nullptr;
    const Bytes signedFrame = toBytes(signedMsg);
    QCOMPARE(int(signedFrame[2]), MAVLINK_IFLAG_SIGNED);
    // The receiving channel has no signing state, so the signed frames are accepted, and the same
    // one may even appear twice without being refused as a replay.
    const Bytes stream = concat({{0x00, 0x13}, kHeartbeatV1, kParamSetV2, corrupted, kSysStatusTruncatedV2,
                                 kCommandAckTruncatedV2, signedFrame, kAttitudeZeroV2,
                                 frameWithThreeByteId(0xC0FFEE, {1, 2, 3}), kCommandAckExtV1, signedFrame,
                                 kHeartbeatV1});
    int good = 0;
    for (size_t i = 0; i < stream.size(); i++) {
        mavlink_message_t msg{};
        mavlink_status_t copy;
        // A filler pattern instead of zeros: a status field that the parser forgot to write would
        // keep 0xA5 bytes and differ from the channel's value.
        std::memset(&copy, 0xA5, sizeof(copy));
        const uint8_t result = mavlink_frame_char(kRxChannel, stream[i], &msg, &copy);
        const mavlink_status_t* channel = mavlink_get_channel_status(kRxChannel);
        // The byte offset is the failure text of every check below, which tells which frame and
        // which part of it went wrong.
        const QByteArray where = QByteArray::number(qulonglong(i));
        // The framing result has to be the same in three places: the return value, the caller's
        // copy and the channel.
        QVERIFY2(copy.msg_received == channel->msg_received && copy.msg_received == result, where);
        QVERIFY2(copy.buffer_overrun == channel->buffer_overrun, where);
        QVERIFY2(copy.parse_error == channel->parse_error, where);
        QVERIFY2(copy.parse_state == channel->parse_state, where);
        QVERIFY2(copy.packet_idx == channel->packet_idx, where);
        QVERIFY2(copy.current_rx_seq == channel->current_rx_seq, where);
        QVERIFY2(copy.current_tx_seq == channel->current_tx_seq, where);
        QVERIFY2(copy.packet_rx_success_count == channel->packet_rx_success_count, where);
        QVERIFY2(copy.packet_rx_drop_count == channel->packet_rx_drop_count, where);
        QVERIFY2(copy.flags == channel->flags, where);
        QVERIFY2(copy.signature_wait == channel->signature_wait, where);
        QVERIFY2(copy.signing == channel->signing && copy.signing_streams == channel->signing_streams, where);
        good += result == MAVLINK_FRAMING_OK ? 1 : 0;
    }
    // Eleven frames go in and the corrupted one is dropped, which leaves ten.
    QCOMPARE(good, 10);
    QCOMPARE(int(mavlink_get_channel_status(kRxChannel)->packet_rx_drop_count), 1);
}

void TestMAVLinkLib::threeByteMessageId()
{
    // Each id byte lands in its place, after a frame whose id had other bytes there.
    const Bytes payload = {0x11, 0x22, 0x33, 0x44};
    // The order matters. The first id sets all 24 bits, and the MAVLink 1 heartbeat after it sends
    // one id byte, so stale upper bytes would spoil its id. 0x0A0B0C travels as 0C 0B 0A and
    // exposes swapped bytes; 0x010000 needs its two lower bytes cleared.
    const ParseResult parsed = feed(kRxChannel, concat({frameWithThreeByteId(0xFFFFFF, payload), kHeartbeatV1,
                                                        frameWithThreeByteId(0x0A0B0C, payload),
                                                        frameWithThreeByteId(0x010000, payload)}));
    QCOMPARE(parsed.badCrc, 0);
    QCOMPARE(parsed.messages.size(), size_t(4));
    QCOMPARE(uint(parsed.messages[0].msgid), 0xFFFFFFu);
    QCOMPARE(uint(parsed.messages[1].msgid), uint(MAVLINK_MSG_ID_HEARTBEAT));
    QCOMPARE(uint(parsed.messages[2].msgid), 0x0A0B0Cu);
    QCOMPARE(uint(parsed.messages[3].msgid), 0x010000u);
    QCOMPARE(QByteArray(_MAV_PAYLOAD(&parsed.messages[2]), 4), QByteArray("\x11\x22\x33\x44", 4));
    // The helper uses sequence number 0 on each call, so a frame built afresh must equal the one
    // that was parsed and sent again.
    QCOMPARE(hex(toBytes(parsed.messages[2])), hex(frameWithThreeByteId(0x0A0B0C, payload)));
}

namespace {

// Turns on signing for the transmit and receive channels for as long as the object lives. The
// channels point into this object, so it must stay where it was built, and a copy would not be
// connected to them.
struct SigningFixture {
    mavlink_signing_t tx{};
    mavlink_signing_t rx{};
    mavlink_signing_streams_t streams{};

    SigningFixture()
    {
        // 32 different bytes, 0xA0 to 0xBF, so that a key used in part or in the wrong order gives
        // another signature.
        for (int i = 0; i < 32; i++) {
            tx.secret_key[i] = static_cast<uint8_t>(0xA0 + i);
        }
        tx.flags = MAVLINK_SIGNING_FLAG_SIGN_OUTGOING;
        tx.link_id = 5;
        // Six different bytes that fill the 48-bit timestamp, which makes its byte order on the
        // wire checkable.
        tx.timestamp = 0x0123456789ABull;
        // Both sides need the same key, but rx is a separate object, so a test can change the
        // receiver's key without affecting the sender.
        std::memcpy(rx.secret_key, tx.secret_key, sizeof(rx.secret_key));
        // The first signed frame carries exactly this timestamp, and the receiver must still
        // accept it for a stream it has not seen before.
        rx.timestamp = tx.timestamp;
        mavlink_set_proto_version(kTxChannel, 2);
        mavlink_get_channel_status(kTxChannel)->signing = &tx;
        mavlink_get_channel_status(kRxChannel)->signing = &rx;
        // The receiver remembers here the last timestamp of each stream, which is how a repeated
        // frame is recognised.
        mavlink_get_channel_status(kRxChannel)->signing_streams = &streams;
    }
    // Detaches the channels before the pointed-to members disappear. As a destructor this also
    // runs when a failed QCOMPARE returns from the test early.
    ~SigningFixture()
    {
        mavlink_get_channel_status(kTxChannel)->signing = nullptr;
        mavlink_get_channel_status(kRxChannel)->signing = nullptr;
        mavlink_get_channel_status(kRxChannel)->signing_streams = nullptr;
    }

    // Every call advances the sequence number, and with signing active also the timestamp, so two
    // calls never return the same signed frame.
    Bytes signedHeartbeat()
    {
        mavlink_message_t msg{};
        mavlink_msg_heartbeat_pack_chan(1, 1, kTxChannel, &msg, MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_ARDUPILOTMEGA, 0x51,
                                        4, MAV_STATE_ACTIVE);
        return toBytes(msg);
    }
};

// Used as the receiver's callback for unsigned frames: returning true lets the frame through, so
// heartbeats pass and all other messages are refused.
bool acceptHeartbeatUnsigned(const mavlink_status_t*, uint32_t msgid)
{
    return msgid == MAVLINK_MSG_ID_HEARTBEAT;
}

} // namespace

void TestMAVLinkLib::signedFrameVerifies()
{
    SigningFixture fixture;
    const Bytes frame = fixture.signedHeartbeat();
    // A signed frame is the 21-byte v2 heartbeat with 13 signature bytes behind its checksum, 34
    // in all.
    QCOMPARE(frame.size(), size_t(21 + MAVLINK_SIGNATURE_BLOCK_LEN));
    QCOMPARE(int(frame[2]), MAVLINK_IFLAG_SIGNED);
    // The frame carries the old value and the counter then moves on by one, so the next frame is
    // newer.
    QCOMPARE(fixture.tx.timestamp, 0x0123456789ABull + 1);

    // Signature block: link id, 48-bit little-endian timestamp, first 6 bytes of
    // SHA-256(key | header | payload | checksum | link id | timestamp), computed here with Qt.
    const size_t signatureAt = frame.size() - MAVLINK_SIGNATURE_BLOCK_LEN;
    // With 34 bytes the block starts at 21: link id at 21, timestamp at 22 to 27, signature at 28
    // to 33.
    QCOMPARE(int(frame[signatureAt]), 5);
    const Bytes timestamp = {0xAB, 0x89, 0x67, 0x45, 0x23, 0x01};
    QCOMPARE(Bytes(frame.begin() + long(signatureAt) + 1, frame.begin() + long(signatureAt) + 7), timestamp);
    QByteArray input(reinterpret_cast<const char*>(fixture.tx.secret_key), 32);
    // Appends bytes 0 to 27, up to the end of the timestamp. Unlike the checksum, the signature
    // covers the start byte too. With the 32-byte key in front, 60 bytes are hashed.
    input.append(reinterpret_cast<const char*>(frame.data()), int(signatureAt + 7));
    const QByteArray digest = QCryptographicHash::hash(input, QCryptographicHash::Sha256);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(frame.data() + signatureAt + 7), 6), digest.left(6));

    const ParseResult parsed = feed(kRxChannel, frame);
    QCOMPARE(parsed.badSignature, 0);
    QCOMPARE(parsed.messages.size(), size_t(1));
    QVERIFY(mavlink_get_channel_status(kRxChannel)->flags & MAVLINK_STATUS_FLAG_IN_SIGNED);
    // A received signed frame can be passed on with its original signature, without signing it
    // again.
    QCOMPARE(hex(toBytes(parsed.messages[0])), hex(frame));
    // Accepting the first frame has to register its stream, since later replay checks compare
    // against that entry.
    QCOMPARE(int(fixture.streams.num_signing_streams), 1);

    // The next frame of the stream carries a newer timestamp and verifies too.
    QCOMPARE(feed(kRxChannel, fixture.signedHeartbeat()).messages.size(), size_t(1));

    // MAVLink 1 framing has no room for a signature: a MAVLink 1 channel sends unsigned frames.
    mavlink_set_proto_version(kTxChannel, 1);
    // The signing pointer and the outgoing flag are still set, yet the result is the plain 6 + 9 +
    // 2 = 17 bytes.
    const Bytes v1 = fixture.signedHeartbeat();
    QCOMPARE(v1.size(), size_t(17));
    QCOMPARE(int(v1[0]), MAVLINK_STX_MAVLINK1);
}

void TestMAVLinkLib::signatureRejected_data()
{
    // Selects which single thing is spoiled; everything else about the frame and the receiver
    // stays valid.
    QTest::addColumn<int>("fault");
    QTest::newRow("signature byte altered") << 0;
    QTest::newRow("payload altered, checksum fixed") << 1;
    QTest::newRow("wrong key") << 2;
    QTest::newRow("replayed frame") << 3;
    QTest::newRow("timestamp altered") << 4;
}

void TestMAVLinkLib::signatureRejected()
{
    QFETCH(int, fault);
    SigningFixture fixture;
    Bytes frame = fixture.signedHeartbeat();
    const size_t signatureAt = frame.size() - MAVLINK_SIGNATURE_BLOCK_LEN;
    switch (fault) {
    case 0:
        frame[frame.size() - 1] ^= 0x80;
        break;
    case 1: {
        // Byte 12 is the third byte of the little-endian custom_mode, so the mode changes from 4
        // to 65540. The checksum then has to be recomputed, or the frame would be refused for its
        // CRC before the signature is looked at.
        frame[12] ^= 0x01;
        // Stops in front of the two checksum bytes: bytes 1 to 18 are nine of header and nine of
        // payload.
        Bytes covered(frame.begin() + 1, frame.begin() + long(signatureAt) - 2);
        covered.push_back(MAVLINK_MSG_ID_HEARTBEAT_CRC);
        const uint16_t crc = referenceCrc(covered.data(), covered.size());
        frame[signatureAt - 2] = uint8_t(crc & 0xFF);
        frame[signatureAt - 1] = uint8_t(crc >> 8);
        break;
    }
    case 2:
        // The frame is untouched; here the receiver holds a key that differs in one bit.
        fixture.rx.secret_key[7] ^= 0x01;
        break;
    case 3:
        // The first delivery must succeed. The same frame is then fed again below, and its
        // timestamp is no longer newer than the one stored for the stream.
        QCOMPARE(feed(kRxChannel, frame).messages.size(), size_t(1));
        break;
    default:
        // Changes the lowest timestamp byte. The timestamp is part of the hashed data, so it
        // cannot be raised to get past the replay check.
        frame[signatureAt + 1] ^= 0x01;
        break;
    }
    const ParseResult parsed = feed(kRxChannel, concat({frame, kHeartbeatV2}));
    QCOMPARE(parsed.badSignature, 2); // the unsigned frame after it is refused too
    QCOMPARE(parsed.messages.size(), size_t(0));
    QVERIFY(mavlink_get_channel_status(kRxChannel)->parse_error >= 2);

    // parse_char reports nothing for a rejected frame.
    int good = 0;
    mavlink_message_t msg{};
    for (uint8_t c : frame) {
        // The same bad frame goes in once more. It stays bad in every row, as rejecting it did not
        // register anything that would make it acceptable.
        good += mavlink_parse_char(kRxChannel, c, &msg, nullptr);
    }
    QCOMPARE(good, 0);
}

void TestMAVLinkLib::unsignedFrameOnSigningChannel()
{
    SigningFixture fixture;
    // Without a callback, a channel with signing state refuses unsigned frames, even though their
    // checksum is right.
    QCOMPARE(feed(kRxChannel, kHeartbeatV2).badSignature, 1);
    fixture.rx.accept_unsigned_callback = acceptHeartbeatUnsigned;
    QCOMPARE(feed(kRxChannel, kHeartbeatV2).messages.size(), size_t(1));
    // The callback decides by message id, so allowing heartbeats does not open the channel to a
    // parameter write.
    QCOMPARE(feed(kRxChannel, kParamSetV2).badSignature, 1);

    // A channel without signing state takes signed frames as they come (it cannot check them).
    const Bytes frame = fixture.signedHeartbeat();
    // kRxChannel2 has no signing pointers, because the fixture attaches them to the other two
    // channels alone.
    QCOMPARE(feed(kRxChannel2, frame).messages.size(), size_t(1));
}

void TestMAVLinkLib::messageInfoById_data()
{
    QTest::addColumn<uint>("msgid");
    QTest::addColumn<QString>("messageName");
    QTest::addColumn<QString>("fieldName");
    QTest::addColumn<int>("type");
    QTest::addColumn<uint>("wireOffset");
    QTest::addColumn<uint>("arrayLength");
    // An array length of 0 marks a plain field, as opposed to an array of one element.
    QTest::newRow("ATTITUDE.time_boot_ms") << 30u << "ATTITUDE" << "time_boot_ms" << int(MAVLINK_TYPE_UINT32_T) << 0u << 0u;
    QTest::newRow("ATTITUDE.yawspeed") << 30u << "ATTITUDE" << "yawspeed" << int(MAVLINK_TYPE_FLOAT) << 24u << 0u;
    QTest::newRow("HEARTBEAT.type") << 0u << "HEARTBEAT" << "type" << int(MAVLINK_TYPE_UINT8_T) << 4u << 0u;
    // On the wire fields are sorted by element size, largest first. The 32-bit custom_mode
    // therefore sits at offset 0 and pushes type to 4, although type is defined first.
    QTest::newRow("HEARTBEAT.custom_mode") << 0u << "HEARTBEAT" << "custom_mode" << int(MAVLINK_TYPE_UINT32_T) << 0u << 0u;
    // Sorting goes by the element, not the whole array: sixteen one-byte characters come after the
    // 32-bit and 16-bit fields, at 8, and end where param_type starts, at 24.
    QTest::newRow("PARAM_VALUE.param_id") << 22u << "PARAM_VALUE" << "param_id" << int(MAVLINK_TYPE_CHAR) << 8u << 16u;
    QTest::newRow("PARAM_VALUE.param_type") << 22u << "PARAM_VALUE" << "param_type" << int(MAVLINK_TYPE_UINT8_T) << 24u << 0u;
    QTest::newRow("GPS_RAW_INT.fix_type") << 24u << "GPS_RAW_INT" << "fix_type" << int(MAVLINK_TYPE_UINT8_T) << 28u << 0u;
    // Extension fields are not sorted in with the others. They follow the 30 base bytes in
    // definition order: five 32-bit fields take 30 to 49, so yaw starts at 50.
    QTest::newRow("GPS_RAW_INT.yaw (extension)") << 24u << "GPS_RAW_INT" << "yaw" << int(MAVLINK_TYPE_UINT16_T) << 50u << 0u;
    QTest::newRow("ATTITUDE_QUATERNION.repr_offset_q") << 31u << "ATTITUDE_QUATERNION" << "repr_offset_q"
                                                       << int(MAVLINK_TYPE_FLOAT) << 32u << 4u;
    QTest::newRow("SYS_STATUS.battery_remaining") << 1u << "SYS_STATUS" << "battery_remaining" << int(MAVLINK_TYPE_INT8_T)
                                                  << 30u << 0u;
}

void TestMAVLinkLib::messageInfoById()
{
    QFETCH(uint, msgid);
    QFETCH(QString, messageName);
    QFETCH(QString, fieldName);
    QFETCH(int, type);
    QFETCH(uint, wireOffset);
    QFETCH(uint, arrayLength);

    const mavlink_message_info_t* info = mavlink_get_message_info_by_id(msgid);
    QVERIFY(info);
    QCOMPARE(uint(info->msgid), msgid);
    QCOMPARE(QString(info->name), messageName);
    // Comparing pointers checks that both look-ups lead to the same record, not just to one with
    // equal contents.
    QCOMPARE(mavlink_get_message_info_by_name(messageName.toLatin1().constData()), info);
    const mavlink_field_info_t* field = nullptr;
    // A linear search by name; field stays null when the name is not in the message, and the
    // QVERIFY below stops before it is used.
    for (unsigned i = 0; i < info->num_fields; i++) {
        if (fieldName == info->fields[i].name) {
            field = &info->fields[i];
        }
    }
    QVERIFY(field);
    QCOMPARE(int(field->type), type);
    QCOMPARE(field->wire_offset, wireOffset);
    // The structure lays out its members in wire order without gaps, so both offsets have to be
    // the same.
    QCOMPARE(field->structure_offset, wireOffset);
    QCOMPARE(field->array_length, arrayLength);
}

void TestMAVLinkLib::messageInfoByName()
{
    // Names have to match exactly, including case, and anything unknown yields null.
    QVERIFY(!mavlink_get_message_info_by_name("NO_SUCH_MESSAGE"));
    QVERIFY(!mavlink_get_message_info_by_name("heartbeat"));
    QVERIFY(!mavlink_get_message_info_by_name(""));
    QVERIFY(!mavlink_get_message_info_by_name(nullptr));
    QVERIFY(!mavlink_get_message_info_by_id(0xFFFFFF));

    // Every message in the table is found by its own name and id, and fields are in definition order.
    const mavlink_message_info_t* heartbeat = mavlink_get_message_info_by_name("HEARTBEAT");
    QVERIFY(heartbeat);
    QCOMPARE(heartbeat->num_fields, 6u);
    // Definition order differs from wire order: custom_mode comes fourth here although its wire
    // offset is 0.
    const char* order[] = {"type", "autopilot", "base_mode", "custom_mode", "system_status", "mavlink_version"};
    for (unsigned i = 0; i < 6; i++) {
        QCOMPARE(QByteArray(heartbeat->fields[i].name), QByteArray(order[i]));
    }
    const mavlink_message_info_t* autopilotVersion = mavlink_get_message_info_by_name("AUTOPILOT_VERSION");
    QVERIFY(autopilotVersion);
    QCOMPARE(uint(autopilotVersion->msgid), uint(MAVLINK_MSG_ID_AUTOPILOT_VERSION));
    // An id above 255, so the name look-up is also checked for a message that exists in MAVLink 2
    // framing alone.
    const mavlink_message_info_t* highId = mavlink_get_message_info_by_name("PROTOCOL_VERSION");
    QVERIFY(highId);
    QCOMPARE(uint(highId->msgid), uint(MAVLINK_MSG_ID_PROTOCOL_VERSION));
}

void TestMAVLinkLib::entryTableFindsEveryMessage()
{
    // The framing table and the message-information table list the same ids; the look-up (direct
    // for the low ids, a search above) finds each one and nothing else.
    int found = 0;
    for (uint32_t id = 0; id < 65536; id++) {
        const mavlink_msg_entry_t* entry = mavlink_get_msg_entry(id);
        const mavlink_message_info_t* info = mavlink_get_message_info_by_id(id);
        // Checks both directions at once: an id missing from either table fails, and the id is
        // printed.
        QVERIFY2((entry != nullptr) == (info != nullptr), QByteArray::number(id));
        if (entry) {
            QCOMPARE(uint(entry->msgid), uint(id));
            found++;
        }
    }
    // Two empty tables would agree on every id, so a minimum number of hits is required as well.
    QVERIFY(found > 300);
    // Beyond the range of the loop: the highest id that three bytes can hold.
    QVERIFY(!mavlink_get_msg_entry(0xFFFFFF));
}

void TestMAVLinkLib::decodeByFieldName()
{
    // yawspeed is the last field and non-zero, so the payload is not truncated.
    mavlink_message_t msg{};
    mavlink_msg_attitude_pack_chan(1, 1, kTxChannel, &msg, 1234, 0.5f, -0.25f, 3.0f, 0.01f, 0.02f, 0.03f);
    const mavlink_message_info_t* info = mavlink_get_message_info(&msg);
    QVERIFY(info);
    QCOMPARE(QString(info->name), QString("ATTITUDE"));
    QHash<QString, double> values;
    // Reads the message through the field table alone, without the generated structure, as a
    // generic inspector would do.
    for (unsigned i = 0; i < info->num_fields; i++) {
        const mavlink_field_info_t& f = info->fields[i];
        if (f.type == MAVLINK_TYPE_FLOAT) {
            float v;
            // The payload pointer counts in bytes, so the wire offset can be added directly.
            // memcpy avoids reading a float through a pointer of another type; the bytes are taken
            // as they are, which suits a little-endian host.
            std::memcpy(&v, _MAV_PAYLOAD(&msg) + f.wire_offset, sizeof(v));
            values.insert(f.name, double(v));
        } else if (f.type == MAVLINK_TYPE_UINT32_T) {
            uint32_t v;
            std::memcpy(&v, _MAV_PAYLOAD(&msg) + f.wire_offset, sizeof(v));
            values.insert(f.name, double(v));
        }
    }
    QCOMPARE(values.value("time_boot_ms"), 1234.0);
    // 0.5, -0.25 and 3.0 have exact binary forms and can be compared as double.
    QCOMPARE(values.value("roll"), 0.5);
    QCOMPARE(values.value("pitch"), -0.25);
    QCOMPARE(values.value("yaw"), 3.0);
    // 0.03 has no exact form, and the float widened to double differs from the double literal, so
    // the comparison goes back to float.
    QCOMPARE(float(values.value("yawspeed")), 0.03f);
}

void TestMAVLinkLib::channelTablesAreShared()
{
    QCOMPARE(MAVLINK_COMM_NUM_BUFFERS, 16);
    QCOMPARE(int(MAVLINK_COMM_15), 15);
    // Equal addresses show that the accessor and the table name the same storage, so code that
    // uses either sees the same channel state.
    QCOMPARE(mavlink_get_channel_status(7), &m_mavlink_status[7]);
    QCOMPARE(mavlink_get_channel_buffer(7), &m_mavlink_buffer[7]);

    // A channel number outside the table never reaches into it.
    mavlink_status_t* none = mavlink_get_channel_status(255);
    // The status returned for channel 255 has to lie outside the 16 entries, so that a wrong
    // number cannot disturb a real channel.
    QVERIFY(none < &m_mavlink_status[0] || none > &m_mavlink_status[15]);
    QVERIFY(mavlink_get_channel_buffer(16) != mavlink_get_channel_buffer(15));
    // Such a channel still has to parse a frame. init() does not reset it, so its state comes from
    // the library alone.
    const ParseResult parsed = feed(255, kHeartbeatV2);
    QCOMPARE(parsed.messages.size(), size_t(1));
}

void TestMAVLinkLib::conversions_data()
{
    // The angles are in radians. Every pitch stays within ±1.0, away from ±π/2 where roll and yaw
    // are no longer unique, and every yaw lies within ±π. Outside these limits a correct round
    // trip could return other angles.
    QTest::addColumn<float>("roll");
    QTest::addColumn<float>("pitch");
    QTest::addColumn<float>("yaw");
    QTest::newRow("level") << 0.0f << 0.0f << 0.0f;
    QTest::newRow("mixed") << 0.1f << -0.2f << 0.3f;
    QTest::newRow("yaw 90") << 0.0f << 0.0f << float(M_PI / 2);
    QTest::newRow("yaw near 180") << 0.0f << 0.0f << 3.1f;
    QTest::newRow("steep") << -1.2f << 1.0f << -2.5f;
}

void TestMAVLinkLib::conversions()
{
    QFETCH(float, roll);
    QFETCH(float, pitch);
    QFETCH(float, yaw);
    float q[4];
    mavlink_euler_to_quaternion(roll, pitch, yaw, q);
    // A rotation quaternion has length 1; the conversions below assume it.
    QVERIFY(std::fabs(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3] - 1.0f) < 1e-5f);
    float r, p, y;
    mavlink_quaternion_to_euler(q, &r, &p, &y);
    QVERIFY2(std::fabs(r - roll) < 1e-4f && std::fabs(p - pitch) < 1e-4f && std::fabs(y - yaw) < 1e-4f,
             qPrintable(QString("%1 %2 %3").arg(r).arg(p).arg(y)));

    float dcm[3][3];
    float dcmFromEuler[3][3];
    // Reaches the matrix by two routes, through the quaternion and straight from the angles. The
    // same axis and sign conventions have to hold in both for the elements to agree.
    mavlink_quaternion_to_dcm(q, dcm);
    mavlink_euler_to_dcm(roll, pitch, yaw, dcmFromEuler);
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            QVERIFY(std::fabs(dcm[i][j] - dcmFromEuler[i][j]) < 1e-5f);
        }
    }
    mavlink_dcm_to_euler(dcm, &r, &p, &y);
    QVERIFY(std::fabs(r - roll) < 1e-4f && std::fabs(p - pitch) < 1e-4f && std::fabs(y - yaw) < 1e-4f);
    float back[4];
    mavlink_dcm_to_quaternion(dcm, back);
    // q and -q describe the same rotation, so the conversion may return either. A negative dot
    // product means the opposite one came back: for back = -q it is about -1, and the factor -1
    // turns it round before comparing.
    const float sign = (back[0] * q[0] + back[1] * q[1] + back[2] * q[2] + back[3] * q[3]) < 0 ? -1.0f : 1.0f;
    for (int i = 0; i < 4; i++) {
        QVERIFY(std::fabs(sign * back[i] - q[i]) < 1e-5f);
    }
}

namespace {

// Maps each file's path relative to root to its contents, so trees in different folders can be
// compared directly. QMap keeps the paths sorted, which makes the result independent of the order
// in which the file system lists them.
QMap<QString, QByteArray> readTree(const QString& root)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // A file that cannot be opened is left out, so it shows up as a missing key when two trees
        // are compared.
        if (file.open(QIODevice::ReadOnly)) {
            files.insert(QDir(root).relativeFilePath(path), file.readAll());
        }
    }
    return files;
}

// Returns the generator's own exit code, or -1 when it could not be started, ran for more than two
// minutes or crashed. errorText is optional and is filled in once the process has finished.
int runGenerator(const QString& definitions, const QString& output, QString* errorText = nullptr)
{
    QProcess process;
    process.start("python3", {QString(OSTREVANE_SOURCE_DIR "/tools/mavgen/mavgen.py"), "--definitions", definitions,
                              "--dialect", "ardupilotmega", "--output", output});
    // Also false when python3 cannot be started, so that case ends here as well. A process still
    // running is killed when the QProcess is destroyed.
    if (!process.waitForFinished(120000)) {
        return -1;
    }
    if (errorText) {
        *errorText = QString::fromUtf8(process.readAllStandardError());
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QString definitionsFolder()
{
    return QString(OSTREVANE_MAVLINK_DEFINITIONS);
}

} // namespace

void TestMAVLinkLib::generatorIsDeterministic()
{
    // Two separate folders, removed automatically at the end, so that the second run cannot pick
    // up files of the first.
    QTemporaryDir first;
    QTemporaryDir second;
    QCOMPARE(runGenerator(definitionsFolder(), first.path()), 0);
    QCOMPARE(runGenerator(definitionsFolder(), second.path()), 0);
    const QMap<QString, QByteArray> a = readTree(first.path());
    const QMap<QString, QByteArray> b = readTree(second.path());
    // Two empty trees would also be equal; these checks make sure that something was generated.
    QVERIFY(a.contains("ardupilotmega/mavlink.h"));
    QVERIFY(a.contains("common/mavlink_msg_heartbeat.h") || a.contains("minimal/mavlink_msg_heartbeat.h"));
    // Comparing the file lists first tells a missing or extra file apart from a difference in
    // contents.
    QCOMPARE(a.keys(), b.keys());
    QVERIFY(a == b);
    // The build's own copy was generated from the same input.
    const QMap<QString, QByteArray> built = readTree(QString(OSTREVANE_BINARY_DIR "/generated/mavlink"));
    // value() gives an empty array for a path that is not there, so a missing header in the build
    // folder fails as a difference.
    QCOMPARE(built.value("ardupilotmega/mavlink.h"), a.value("ardupilotmega/mavlink.h"));
}

void TestMAVLinkLib::generatorReportsMissingDefinitions()
{
    QTemporaryDir empty;
    QTemporaryDir output;
    QString error;
    // Exactly 1 is expected, which keeps a reported error apart from the -1 of a process that did
    // not start or finish.
    QCOMPARE(runGenerator(empty.path(), output.path(), &error), 1);
    // Python also exits with 1 on an uncaught exception, so the exit code alone says little; the
    // error text has to name the definition file that is missing.
    QVERIFY2(error.contains("ardupilotmega.xml"), qPrintable(error));
}

// Creates a QCoreApplication without any GUI, so the test runs without a display. The .moc include
// below is needed because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestMAVLinkLib)
#include "tst_MAVLinkLib.moc"
