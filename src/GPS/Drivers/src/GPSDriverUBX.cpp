/*
 * Finds the receiver's baud rate, configures a u-blox receiver and turns its UBX messages and
 * RTCM3 frames into reports. configure() tries configuration keys first and falls back to the
 * legacy messages; _useConfigurationKeys records the choice for later commands. Bytes go from
 * receive() into the parser, which calls back messageStart(), payloadByte() and messageDone().
 * Acknowledgements arrive on the same stream, so awaitAcknowledgement() itself calls receive(),
 * which must therefore cope with being nested. A base sends corrections at once from a fixed
 * position, otherwise only after a NAV-SVIN message shows the survey-in finished and valid.
 */
#include "GPSDriverUBX.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

using UbxFraming::messageId;

// Messages (class OR id << 8).
constexpr uint16_t kNavPosllh    = messageId(0x01, 0x02);
constexpr uint16_t kNavDop       = messageId(0x01, 0x04);
constexpr uint16_t kNavSol       = messageId(0x01, 0x06);
constexpr uint16_t kNavPvt       = messageId(0x01, 0x07);
constexpr uint16_t kNavVelned    = messageId(0x01, 0x12);
constexpr uint16_t kNavTimeutc   = messageId(0x01, 0x21);
constexpr uint16_t kNavSvinfo    = messageId(0x01, 0x30);
constexpr uint16_t kNavSat       = messageId(0x01, 0x35);
constexpr uint16_t kNavSvin      = messageId(0x01, 0x3B);
constexpr uint16_t kNavRelposned = messageId(0x01, 0x3C);
constexpr uint16_t kRxmSfrbx     = messageId(0x02, 0x13);
constexpr uint16_t kRxmRawx      = messageId(0x02, 0x15);
constexpr uint16_t kInfError     = messageId(0x04, 0x00);
constexpr uint16_t kInfWarning   = messageId(0x04, 0x01);
constexpr uint16_t kInfNotice    = messageId(0x04, 0x02);
constexpr uint16_t kInfDebug     = messageId(0x04, 0x04);
constexpr uint16_t kAckNak       = messageId(0x05, 0x00);
constexpr uint16_t kAckAck       = messageId(0x05, 0x01);
constexpr uint16_t kCfgPrt       = messageId(0x06, 0x00);
constexpr uint16_t kCfgMsg       = messageId(0x06, 0x01);
constexpr uint16_t kCfgRst       = messageId(0x06, 0x04);
constexpr uint16_t kCfgRate      = messageId(0x06, 0x08);
constexpr uint16_t kCfgNav5      = messageId(0x06, 0x24);
constexpr uint16_t kCfgTmode3    = messageId(0x06, 0x71);
constexpr uint16_t kCfgValset    = messageId(0x06, 0x8A);
constexpr uint16_t kMonVer       = messageId(0x0A, 0x04);
constexpr uint16_t kMonHw        = messageId(0x0A, 0x09);
constexpr uint16_t kMonRf        = messageId(0x0A, 0x38);
// In class 0xF5 the id is the RTCM message number less 1000: 0x4D is 77 for 1077 and 0xE6 is 230
// for 1230.
constexpr uint16_t kRtcm1005     = messageId(0xF5, 0x05);
constexpr uint16_t kRtcm1077     = messageId(0xF5, 0x4D);
constexpr uint16_t kRtcm1087     = messageId(0xF5, 0x57);
constexpr uint16_t kRtcm1230     = messageId(0xF5, 0xE6);
constexpr uint16_t kRtcm1097     = messageId(0xF5, 0x61);
constexpr uint16_t kRtcm1127     = messageId(0xF5, 0x7F);

// Configuration keys; the value size is in bits 28-30 of the key.
constexpr uint32_t kUart1Baudrate        = 0x40520001;
// The size code is the key's top hex digit here: 0x20520002 has 2, a one-byte value, while
// 0x40520001 above has 4, a four-byte value.
constexpr uint32_t kUart1Stopbits        = 0x20520002;
constexpr uint32_t kUart1Databits        = 0x20520003;
constexpr uint32_t kUart1Parity          = 0x20520004;
constexpr uint32_t kUart1InprotUbx       = 0x10730001;
constexpr uint32_t kUart1InprotNmea      = 0x10730002;
constexpr uint32_t kUart1InprotRtcm3x    = 0x10730004;
constexpr uint32_t kUart1OutprotUbx      = 0x10740001;
constexpr uint32_t kUart1OutprotNmea     = 0x10740002;
constexpr uint32_t kUart1OutprotRtcm3x   = 0x10740004;
constexpr uint32_t kUsbInprotUbx         = 0x10770001;
constexpr uint32_t kUsbInprotNmea        = 0x10770002;
constexpr uint32_t kUsbInprotRtcm3x      = 0x10770004;
constexpr uint32_t kUsbOutprotUbx        = 0x10780001;
constexpr uint32_t kUsbOutprotNmea       = 0x10780002;
constexpr uint32_t kUsbOutprotRtcm3x     = 0x10780004;
constexpr uint32_t kI2cInprotUbx         = 0x10710001;
constexpr uint32_t kI2cInprotNmea        = 0x10710002;
constexpr uint32_t kI2cInprotRtcm3x      = 0x10710004;
constexpr uint32_t kI2cOutprotUbx        = 0x10720001;
constexpr uint32_t kI2cOutprotNmea       = 0x10720002;
constexpr uint32_t kI2cOutprotRtcm3x     = 0x10720004;
constexpr uint32_t kNavspgFixmode        = 0x20110011;
constexpr uint32_t kNavspgUtcstandard    = 0x2011001C;
constexpr uint32_t kNavspgDynmodel       = 0x20110021;
constexpr uint32_t kOdoUseOdo            = 0x10220001;
constexpr uint32_t kOdoUseCog            = 0x10220002;
constexpr uint32_t kOdoOutlpvel          = 0x10220003;
constexpr uint32_t kOdoOutlpcog          = 0x10220004;
constexpr uint32_t kItfmEnable           = 0x1041000D;
constexpr uint32_t kRateMeas             = 0x30210001;
constexpr uint32_t kRateNav              = 0x30210002;
constexpr uint32_t kRateTimeref          = 0x20210003;
constexpr uint32_t kNavhpgDgnssmode      = 0x20140011;
constexpr uint32_t kTmodeMode            = 0x20030001;
constexpr uint32_t kTmodePosType         = 0x20030002;
constexpr uint32_t kTmodeLat             = 0x40030009;
constexpr uint32_t kTmodeLon             = 0x4003000A;
constexpr uint32_t kTmodeHeight          = 0x4003000B;
constexpr uint32_t kTmodeLatHp           = 0x2003000C;
constexpr uint32_t kTmodeLonHp           = 0x2003000D;
constexpr uint32_t kTmodeHeightHp        = 0x2003000E;
constexpr uint32_t kTmodeFixedPosAcc     = 0x4003000F;
constexpr uint32_t kTmodeSvinMinDur      = 0x40030010;
constexpr uint32_t kTmodeSvinAccLimit    = 0x40030011;
// Message output rates, UART1 variant; the USB variant is the UART1 key + 2.
constexpr uint32_t kMsgoutNavPvtUart1    = 0x20910007;
constexpr uint32_t kMsgoutNavDopUart1    = 0x20910039;
constexpr uint32_t kMsgoutNavSatUart1    = 0x20910016;
constexpr uint32_t kMsgoutMonRfUart1     = 0x2091035A;
constexpr uint32_t kMsgoutNavSvinUart1   = 0x2091008A;
constexpr uint32_t kMsgoutRxmSfrbxUart1  = 0x20910232;
constexpr uint32_t kMsgoutRxmRawxUart1   = 0x209102A5;
constexpr uint32_t kMsgoutRtcm1005Uart1  = 0x209102BE;
constexpr uint32_t kMsgoutRtcm1077Uart1  = 0x209102CD;
constexpr uint32_t kMsgoutRtcm1087Uart1  = 0x209102D2;
constexpr uint32_t kMsgoutRtcm1230Uart1  = 0x20910304;
constexpr uint32_t kMsgoutRtcm1097Uart1  = 0x20910319;
constexpr uint32_t kMsgoutRtcm1127Uart1  = 0x209102D7;
// For NAV-PVT the UART1 key 0x20910007 becomes 0x20910009 for USB.
constexpr uint32_t kUsbOffset            = 2;

// Protocol masks of the legacy port configuration.
constexpr uint16_t kProtoUbx   = 0x01;
// The masks are single bits and are combined with OR: UBX and RTCM3 together give 0x21.
constexpr uint16_t kProtoRtcm3 = 0x20;
constexpr uint32_t kPortMode8N1 = 0x000008D0;
constexpr uint8_t  kPortUart1 = 1;
constexpr uint8_t  kPortUsb   = 3;

/// UTC times before this (seconds since 1970) are the receiver's guess, not a fix.
constexpr int64_t kEarliestUtcSeconds = 1234567891;

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegToRad = kPi / 180.0;

// UBX fields are little-endian. They are put together byte by byte, so neither the host's byte
// order nor the field's alignment matters.
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t u32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16)
         | (static_cast<uint32_t>(p[3]) << 24);
}
int32_t i32(const uint8_t* p) { return static_cast<int32_t>(u32(p)); }
// Signed fields are two's complement: the bytes 9C FF form 0xFF9C, which is -100.
int16_t i16(const uint8_t* p) { return static_cast<int16_t>(u16(p)); }
int8_t  i8(const uint8_t* p) { return static_cast<int8_t>(p[0]); }

void put16(std::vector<uint8_t>& out, uint16_t v)
{
    // Low byte first, whatever the host's byte order.
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v)
{
    put16(out, static_cast<uint16_t>(v));
    put16(out, static_cast<uint16_t>(v >> 16));
}

/// Bounded search of @p needle in the first @p size bytes of @p text (stops at a NUL).
bool fieldContains(const char* text, size_t size, const char* needle)
{
    const size_t length = strnlen(text, size);
    const size_t needleLength = std::strlen(needle);
    // An empty needle counts as found. A needle longer than the text cannot match.
    if (needleLength == 0 || needleLength > length) {
        return needleLength == 0;
    }
    for (size_t i = 0; i + needleLength <= length; ++i) {
        if (std::memcmp(text + i, needle, needleLength) == 0) {
            return true;
        }
    }
    return false;
}

/// A CFG-VALSET payload: version 0, RAM layer, then key/value items.
class Valset
{
public:
    Valset() : _bytes{0x00, 0x01, 0x00, 0x00} {}

    void add(uint32_t key, uint32_t value)
    {
        put32(_bytes, key);
        // The receiver derives each value's width from its key, so a wrong width would shift all
        // items behind it. kRateMeas (0x30210001) has code 3 and takes two bytes, making an item
        // of six.
        switch ((key >> 28) & 0x07) {
        case 1: // one bit, stored in a byte
        case 2:
            _bytes.push_back(static_cast<uint8_t>(value));
            break;
        case 3:
            put16(_bytes, static_cast<uint16_t>(value));
            break;
        // Reached here by code 4, the four-byte values.
        default:
            put32(_bytes, value);
            break;
        }
    }
    /// The UART1 and the USB variant of a message output rate, in that order.
    void addPorts(uint32_t uart1Key, uint32_t value)
    {
        // Both ports are set because the driver does not know here which one it is connected to.
        add(uart1Key, value);
        add(uart1Key + kUsbOffset, value);
    }

    const uint8_t* data() const { return _bytes.data(); }
    uint16_t size() const { return static_cast<uint16_t>(_bytes.size()); }

private:
    std::vector<uint8_t> _bytes;
};

/// Splits @p value into a main part (@p value / 100) and a high-precision remainder of the same
/// sign, both truncated towards zero.
void splitHighPrecision(int64_t value, int32_t& main, int8_t& highPrecision)
{
    // Integer division and remainder both truncate towards zero, so the signs agree: -12345 gives
    // -123 and -45. The remainder stays within ±99 and fits the int8_t.
    main = static_cast<int32_t>(value / 100);
    highPrecision = static_cast<int8_t>(value % 100);
}

/// Degrees to 1e-7 degrees and a 1e-9 degree remainder; NaN and out-of-range values give 0.
void splitDegrees(double degrees, int32_t& main, int8_t& highPrecision)
{
    if (!std::isfinite(degrees) || std::fabs(degrees) > 180.0) {
        degrees = 0;
    }
    // At 1e-9 degrees, 180 degrees is 180000000000, which needs 64 bits. A scaled 47123456789
    // splits into 471234567 and 89.
    splitHighPrecision(static_cast<int64_t>(std::trunc(degrees * 1e9)), main, highPrecision);
}

/// Metres to cm and a 0.1 mm remainder; NaN and heights beyond ±100 km give 0.
void splitHeight(double metres, int32_t& main, int8_t& highPrecision)
{
    if (!std::isfinite(metres) || std::fabs(metres) > 100000.0) {
        metres = 0;
    }
    // 123.5 m becomes 1235000 tenths of a millimetre, split into 12350 cm and 0.
    splitHighPrecision(static_cast<int64_t>(std::trunc(metres * 1e4)), main, highPrecision);
}

/// Millimetres to 0.1 mm, kept within the field.
uint32_t accuracyTenthMm(float mm)
{
    const double tenths = static_cast<double>(mm) * 10.0;
    // Negative, NaN and infinite inputs all give 0; 2.5 mm gives 25.
    if (!std::isfinite(tenths) || tenths <= 0) {
        return 0;
    }
    // Limited before the cast, because converting a double beyond the range of uint32_t is
    // undefined.
    return tenths >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(tenths);
}

/// The satellite number of a NAV-SAT block in the one range of the satellite record.
uint8_t satelliteNumber(uint8_t gnssId, uint8_t svId)
{
    // Each system is moved to its own offset, and a number outside its system's range gives 255.
    // GPS 12 stays 12, Galileo 5 becomes 215 and GLONASS 1 becomes 65.
    switch (gnssId) {
    case 0: // GPS
        return svId >= 1 && svId <= 32 ? svId : 255;
    case 1: // SBAS
        return svId >= 120 && svId <= 158 ? svId : 255;
    case 2: // Galileo
        return svId >= 1 && svId <= 36 ? static_cast<uint8_t>(svId + 210) : 255;
    case 3: // BeiDou
        // BeiDou is mapped in two pieces: 1 to 4 become 159 to 162, and 5 onwards start at 33.
        if (svId >= 1 && svId <= 4) {
            return static_cast<uint8_t>(svId + 158);
        }
        return svId >= 5 && svId <= 37 ? static_cast<uint8_t>(svId + 28) : 255;
    case 4: // IMES
        return svId >= 1 && svId <= 10 ? static_cast<uint8_t>(svId + 172) : 255;
    case 5: // QZSS
        return svId >= 1 && svId <= 10 ? static_cast<uint8_t>(svId + 192) : 255;
    case 6: // GLONASS
        return svId >= 1 && svId <= 32 ? static_cast<uint8_t>(svId + 64) : 255;
    default:
        return 255;
    }
}

uint8_t azimuthByte(int16_t degrees)
{
    // The remainder keeps the sign of its operand, hence the correction below: -90 becomes 270,
    // and 270 * 255 / 360 gives 191. A full turn of 360 gives 0.
    int value = static_cast<int>(degrees) % 360;
    if (value < 0) {
        value += 360;
    }
    return static_cast<uint8_t>(value * 255 / 360);
}

} // namespace

// The parser receives a reference to this driver and reports message starts, payload bytes,
// finished messages and RTCM frames back through it.
GPSDriverUBX::GPSDriverUBX(GPSCallbackPtr callback, void* callbackUser, GPSPositionReport* positionReport,
                           GPSSatelliteReport* satelliteReport, uint8_t dynamicModel)
    : GPSBaseStationSupport(callback, callbackUser, positionReport, satelliteReport)
    , _parser(*this)
    , _dynamicModel(dynamicModel)
{
    resetParser();
}

GPSDriverUBX::~GPSDriverUBX() = default;

void GPSDriverUBX::resetParser()
{
    // The output mode must be set before this call, as it decides whether the parser looks for
    // RTCM frames.
    if (_outputMode != GPSOutputMode::GPS) {
        _parser.enableRtcm();
    }
    _parser.reset();
}

void GPSDriverUBX::flushInput(unsigned ms)
{
    // Bytes already read but not yet parsed are dropped as well. Since _rxLength stays 0, nothing
    // the reads below put into the buffer is ever parsed.
    _rxLength = 0;
    _rxPosition = 0;
    const int64_t start = nowMs();
    while (true) {
        const int64_t elapsed = nowMs() - start;
        if (elapsed >= ms) {
            return;
        }
        if (readDevice(_rxBuffer, sizeof(_rxBuffer), static_cast<unsigned>(ms - elapsed)) < 0) {
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Sending

bool GPSDriverUBX::sendUbxMessage(uint16_t id, const uint8_t* payload, uint16_t length)
{
    // The frame goes out in three writes: header, payload, checksum. A false return can therefore
    // follow a frame that was partly sent. A null payload or zero length sends an empty message,
    // which is how configure() polls MON-VER.
    uint8_t header[UbxFraming::kHeaderLength];
    UbxFraming::header(id, length, header);
    const UbxFraming::Checksum sum = UbxFraming::checksum(id, payload, length);
    const uint8_t checksum[UbxFraming::kChecksumLength] = {sum.a, sum.b};

    if (writeDevice(header, sizeof(header)) != static_cast<int>(sizeof(header))) {
        return false;
    }
    if (payload && length > 0 && writeDevice(payload, length) != length) {
        return false;
    }
    return writeDevice(checksum, sizeof(checksum)) == static_cast<int>(sizeof(checksum));
}

bool GPSDriverUBX::configureMessageRate(uint16_t id, uint8_t rate)
{
    // The three-byte form of CFG-MSG sets the rate for the port the message arrives on. Nothing is
    // awaited here, so this can also be called while a message is being parsed.
    const uint8_t payload[3] = {UbxFraming::messageClass(id), UbxFraming::messageIdByte(id), rate};
    return sendUbxMessage(kCfgMsg, payload, sizeof(payload));
}

bool GPSDriverUBX::configureMessageRateAndAck(uint16_t id, uint8_t rate)
{
    // False covers a failed write, a refusal and a timeout alike.
    return configureMessageRate(id, rate) && awaitAcknowledgement(kCfgMsg) == 0;
}

int GPSDriverUBX::awaitAcknowledgement(uint16_t id)
{
    // Starting to wait after the command was written loses nothing, because input is parsed only
    // inside receive() and the answer is still unread.
    _ackState = AckState::Waiting;
    _ackWaitingId = id;
    const int64_t start = nowMs();
    while (_ackState == AckState::Waiting) {
        const int64_t elapsed = nowMs() - start;
        if (elapsed >= kConfigTimeoutMs) {
            break;
        }
        // payloadRxDone() changes _ackState from inside this call. The result is ignored on
        // purpose: other messages, timeouts and read errors just lead to another round until the
        // time is used up.
        receive(static_cast<unsigned>(kConfigTimeoutMs - elapsed));
    }
    const bool acknowledged = _ackState == AckState::GotAck;
    // Back to Idle, so that after configuration payloadRxInit() ignores acknowledgements nobody
    // waits for.
    _ackState = AckState::Idle;
    return acknowledged ? 0 : -1;
}

void GPSDriverUBX::switchMessageOff(uint16_t id)
{
    const uint64_t now = nowUs();
    // One interval is shared by all message ids, so a burst of unwanted messages causes a single
    // request; the others get their turn when they show up again later. A value of 0 means nothing
    // was requested yet.
    if (_disableRequestUs != 0 && now - _disableRequestUs <= kDisableIntervalUs) {
        return;
    }
    // Legacy receivers can have any message switched off by its id. The acknowledgement is not
    // awaited, because this runs while the parser is inside a message.
    if (!_useConfigurationKeys) {
        _disableRequestUs = now;
        configureMessageRate(id, 0);
        return;
    }
    if (!_configured || (id != kRxmSfrbx && id != kRxmRawx)) {
        return; // with configuration keys only these two are switched off
    }
    Valset valset;
    // Rate 0 on both ports stops the message.
    valset.addPorts(id == kRxmSfrbx ? kMsgoutRxmSfrbxUart1 : kMsgoutRxmRawxUart1, 0);
    _disableRequestUs = now;
    sendUbxMessage(kCfgValset, valset.data(), valset.size());
}

int GPSDriverUBX::reset(ResetKind kind)
{
    uint16_t clearMask = 0;
    // The mask selects which stored data the receiver forgets: nothing for a hot start, everything
    // for a cold one.
    switch (kind) {
    case ResetKind::Hot:
        clearMask = 0x0000;
        break;
    case ResetKind::Warm:
        clearMask = 0x0001;
        break;
    case ResetKind::Cold:
        clearMask = 0xFFFF;
        break;
    default:
        return -2;
    }
    // Reset mode 1: controlled software reset.
    const uint8_t payload[4] = {static_cast<uint8_t>(clearMask), static_cast<uint8_t>(clearMask >> 8), 0x01, 0x00};
    // A result of 0 means the command was written completely, not that the receiver has restarted.
    return sendUbxMessage(kCfgRst, payload, sizeof(payload)) ? 0 : -2;
}

// ---------------------------------------------------------------------------------------------
// Receiving

int GPSDriverUBX::receive(unsigned timeoutMs)
{
    // An acknowledgement wait inside the handling of a message (the RTCM start after a
    // survey-in) reads on through a nested receive: what it decodes is handed to the outer call,
    // and only the outer call consumes the position and velocity flags.
    struct Depth {
        // A guard object keeps the depth right on every return path of this function.
        explicit Depth(int& depth) : _depth(depth) { ++_depth; }
        ~Depth() { --_depth; }
        int& _depth;
    } depth(_receiveDepth);
    // The counter already includes this call, so the outermost one sees 1.
    const bool nested = _receiveDepth > 1;

    const int64_t start = nowMs();
    int result = 0;
    bool handled = false;

    while (true) {
        // Bytes of an earlier read come first.
        while (_rxPosition < _rxLength) {
            // The position moves on before the byte is parsed. A nested receive() started below
            // goes on with the next byte and may refill the buffer; this loop then continues from
            // the shared position and length.
            int one = _parser.parse(_rxBuffer[_rxPosition++]);
            // Runs only after parse() has returned, so the parser is between bytes when the nested
            // reads begin. _rtcmStarting stays set during the start and keeps those reads from
            // starting it a second time.
            if (_rtcmStartPending && !_rtcmStarting) {
                _rtcmStarting = true;
                const int started = enableRtcmOutput(true);
                _rtcmStarting = false;
                _rtcmStartPending = false;
                if (one >= 0) {
                    // Adds what the nested calls decoded during the wait, so the caller still
                    // learns of those updates.
                    one |= _carriedResult;
                }
                _carriedResult = 0;
                if (started != 0) {
                    // OR-ing -1 into the result sets every bit, so the call ends up returning -1
                    // whatever else was decoded.
                    one = -1;
                }
            }
            if (one != 0) {
                result |= one;
                handled = handled || one > 0;
                if (nested && one > 0) {
                    // The nested call's own return value is dropped by awaitAcknowledgement(), so
                    // its bits are kept here for the outer call.
                    _carriedResult |= one;
                }
            }
        }

        const int64_t elapsed = nowMs() - start;
        if (elapsed >= timeoutMs) {
            return -1;
        }
        // Once configured, a call is complete when position and velocity are both in: NAV-PVT
        // brings them together, while the older messages bring them separately. During
        // configuration any handled message is enough, such as an acknowledgement.
        const bool ready = _configured ? (_gotPosition && _gotVelocity) : handled;
        // When ready, the short timeout collects what still follows in the same burst, for example
        // DOP or satellite messages, and the first empty read then ends the call.
        const unsigned readTimeout = ready ? kReadyReadTimeoutMs : static_cast<unsigned>(timeoutMs - elapsed);
        const int count = readDevice(_rxBuffer, sizeof(_rxBuffer), readTimeout);
        // Cleared before the error check, so that after a failed read no old bytes are parsed
        // again.
        _rxPosition = 0;
        _rxLength = 0;
        if (count < 0) {
            qCWarning(RTKGPSLog, "ubx poll_or_read err");
            return -1;
        }
        if (count == 0) {
            if (ready) {
                // A nested call leaves the flags set; otherwise the outer call would wait for
                // another position and velocity.
                if (!nested) {
                    _gotPosition = false;
                    _gotVelocity = false;
                }
                return result;
            }
            // Nothing has arrived and the call is not ready, so the loop goes round to check the
            // remaining time.
            continue;
        }
        _rxLength = count;
    }
}

UbxFrameParser::Handling GPSDriverUBX::messageStart(uint16_t id, uint16_t payloadLength)
{
    return payloadRxInit(id, payloadLength);
}

// Decides what happens to a message once its length is known and before its payload arrives.
// Navigation messages are ignored until _configured is set, so reports stay untouched during
// setup.
UbxFrameParser::Handling GPSDriverUBX::payloadRxInit(uint16_t id, uint16_t length)
{
    using Handling = UbxFrameParser::Handling;
    Handling handling = Handling::Handle;
    bool badLength = false;

    switch (id) {
    case kNavPvt:
        // Both lengths contain all fields read later, the last of which ends at byte 75.
        if (length != 84 && length != 92) {
            badLength = true;
        } else if (!_configured) {
            handling = Handling::Ignore;
        } else if (!_useNavPvt) {
            handling = Handling::Disable;
        }
        break;
    case kNavPosllh:
    case kNavSol:
    case kNavVelned:
    case kNavTimeutc: {
        // These four messages replace NAV-PVT on receivers that refuse it. Where NAV-PVT is in use
        // they are redundant and get switched off.
        const uint16_t expected = id == kNavPosllh ? 28 : id == kNavSol ? 52 : id == kNavVelned ? 36 : 20;
        if (length != expected) {
            badLength = true;
        } else if (!_configured) {
            handling = Handling::Ignore;
        } else if (_useNavPvt) {
            handling = Handling::Disable;
        }
        break;
    }
    case kNavDop:
        badLength = length != 18;
        handling = _configured ? Handling::Handle : Handling::Ignore;
        break;
    case kMonHw:
        // Two layouts exist, and payloadRxDone() uses the length to find the jamming indicator.
        badLength = length != 60 && length != 68;
        handling = _configured ? Handling::Handle : Handling::Ignore;
        break;
    case kMonRf:
        // Four header bytes and 24 per RF block, with at least one block: 28 and 52 pass, 4 and 30
        // do not.
        badLength = !(length > 27 && (length - 4) % 24 == 0);
        handling = _configured ? Handling::Handle : Handling::Ignore;
        break;
    case kNavSvinfo:
    case kNavSat:
        // With nowhere to store satellites the message is only load on the link, so it is turned
        // off.
        if (!_satelliteReport) {
            handling = Handling::Disable;
        } else if (!_configured) {
            handling = Handling::Ignore;
        } else {
            *_satelliteReport = GPSSatelliteReport();
            // The report starts empty for each message. While the channel count is 0 no block is
            // stored, so the count in the header has to arrive first.
            _satelliteChannels = 0;
        }
        break;
    case kNavSvin:
        badLength = length != 40;
        handling = _configured ? Handling::Handle : Handling::Ignore;
        break;
    case kNavRelposned:
        badLength = length != 64;
        // Used only by a rover with a moving base, which this system never selects.
        handling = _configured && _mode == Mode::RoverWithMovingBase ? Handling::Handle : Handling::Ignore;
        break;
    case kAckAck:
    case kAckNak:
        badLength = length != 2;
        // After configuration an acknowledgement matters only to a wait in progress (the RTCM
        // start after a survey-in waits for one).
        if (_configured && _ackState != AckState::Waiting) {
            handling = Handling::Ignore;
        }
        break;
    case kMonVer:
    case kInfError:
    case kInfWarning:
    case kInfNotice:
    case kInfDebug:
        break;
    default:
        if (_useConfigurationKeys && id != kRxmSfrbx && id != kRxmRawx) {
            // Receivers with configuration keys have only these two switched off; other
            // unknown messages are read past.
            handling = Handling::Ignore;
        } else {
            handling = Handling::Disable;
        }
        break;
    }

    // Checked before anything else is done, so a message of the wrong length neither clears the
    // payload buffer nor causes a request to switch it off.
    if (badLength) {
        qCWarning(RTKGPSLog, "ubx msg 0x%04x invalid len %u",
                  static_cast<unsigned>((UbxFraming::messageClass(id) << 8) | UbxFraming::messageIdByte(id)),
                  static_cast<unsigned>(length));
        return Handling::Error;
    }
    if (handling == Handling::Disable) {
        switchMessageOff(id);
    }
    if (handling == Handling::Handle) {
        // Fields are read at fixed offsets, so bytes a shorter message does not have must read as
        // zero and not as leftovers of the previous one.
        std::memset(_payload, 0, sizeof(_payload));
        if (id == kInfError || id == kInfWarning || id == kInfNotice || id == kInfDebug) {
            std::memset(_infText, 0, sizeof(_infText));
        }
    }
    return handling;
}

void GPSDriverUBX::payloadByte(uint16_t id, uint16_t index, uint8_t byte)
{
    // MON-VER and the satellite lists vary in length and are evaluated while they arrive. Messages
    // of the default branch are kept and read in payloadRxDone().
    switch (id) {
    case kMonVer:
        payloadRxAddMonVer(index, byte);
        return;
    case kNavSvinfo:
    case kNavSat:
        if (_satelliteReport && _configured) {
            payloadRxAddSatellites(id, index, byte);
        }
        return;
    case kInfError:
    case kInfWarning:
    case kInfNotice:
    case kInfDebug:
        if (index < kInfTextLength) {
            _infText[index] = static_cast<char>(byte);
        }
        return;
    default:
        // Bytes past the buffer are dropped; the parser still counts them as part of the message.
        if (index < kPayloadBufferSize) {
            _payload[index] = byte;
        }
        return;
    }
}

void GPSDriverUBX::payloadRxAddMonVer(uint16_t index, uint8_t byte)
{
    // MON-VER holds 30 bytes of software version, 10 of hardware version and then any number of
    // 30-byte extensions.
    if (index < 30) {
        return; // software version
    }
    if (index < 40) {
        _monVerHardware[index - 30] = static_cast<char>(byte);
        // Index 39 is the last hardware byte, so the field is complete and can be looked up.
        if (index == 39) {
            static const struct { const char* text; Board board; } kBoards[] = {
                {"00040005", Board::U5}, {"00040007", Board::U6}, {"00070000", Board::U7},
                {"00080000", Board::U8}, {"00190000", Board::U9},
            };
            _board = Board::Unknown;
            for (const auto& entry : kBoards) {
                // The comparison stops at a zero byte or after ten characters, so the field needs
                // no terminator.
                if (std::strncmp(_monVerHardware, entry.text, sizeof(_monVerHardware)) == 0) {
                    _board = entry.board;
                    break;
                }
            }
            // An unknown board is only logged; configuration goes on with the settings that do not
            // depend on the board.
            if (_board == Board::Unknown) {
                qCWarning(RTKGPSLog, "unknown board hw: %.10s", _monVerHardware);
            }
        }
        return;
    }
    // Extensions share one 30-byte buffer, each overwriting the last: index 69 is offset 29 and
    // ends the first, index 70 is offset 0 of the second.
    const uint16_t offset = static_cast<uint16_t>((index - 40) % 30);
    _monVerExtension[offset] = static_cast<char>(byte);
    // Checked only when an extension is complete. The hardware field came earlier, so the board is
    // already known to be a U9 and is just narrowed down, for example by "MOD=ZED-F9P".
    if (offset == 29 && _board == Board::U9
        && fieldContains(_monVerExtension, sizeof(_monVerExtension), "MOD=")
        && fieldContains(_monVerExtension, sizeof(_monVerExtension), "F9P")) {
        _board = Board::U9F9P;
    }
}

void GPSDriverUBX::payloadRxAddSatellites(uint16_t id, uint16_t index, uint8_t byte)
{
    constexpr uint16_t kHeader = 8;
    constexpr uint16_t kBlock = 12;
    if (index < kHeader) {
        // NAV-SVINFO: numCh at 4; NAV-SAT: version at 4, numSvs at 5.
        if (index == (id == kNavSvinfo ? 4 : 5)) {
            _satelliteChannels = byte;
        }
        return;
    }
    // Blocks of twelve bytes follow the eight-byte header: index 8 is block 0 offset 0, and index
    // 31 is block 1 offset 11.
    const uint16_t block = static_cast<uint16_t>((index - kHeader) / kBlock);
    const uint16_t offset = static_cast<uint16_t>((index - kHeader) % kBlock);
    if (block >= GPSSatelliteReport::kMaxSatellites || block >= _satelliteChannels) {
        return; // channels beyond the record are read past
    }
    // One block buffer serves all channels, so a block is copied to the report as soon as its last
    // byte is in.
    _satelliteBlock[offset] = byte;
    if (offset != kBlock - 1) {
        return;
    }
    GPSSatelliteReport& report = *_satelliteReport;
    const uint8_t* b = _satelliteBlock;
    if (id == kNavSvinfo) {
        // chn, svid, flags, quality, cno, elev, azim (I2), prRes (I4)
        report.svid[block] = b[1];
        report.used[block] = b[2] & 0x01;
        report.snr[block] = b[4];
        report.elevation[block] = static_cast<uint8_t>(i8(b + 5));
        report.azimuth[block] = azimuthByte(i16(b + 6));
        report.prn[block] = b[1];
    } else {
        // gnssId, svId, cno, elev, azim (I2), prRes (I2), flags (X4: bit 3 used)
        const uint8_t number = satelliteNumber(b[0], b[1]);
        // NAV-SAT numbers satellites per system, so the number is converted first and then used
        // for both svid and prn.
        report.svid[block] = number;
        report.used[block] = (u32(b + 8) >> 3) & 0x01;
        report.snr[block] = b[2];
        report.elevation[block] = static_cast<uint8_t>(i8(b + 3));
        report.azimuth[block] = azimuthByte(i16(b + 4));
        report.prn[block] = number;
    }
    // Raised only after a block is fully stored, so entries below the count are always complete.
    report.count = static_cast<uint8_t>(block + 1);
}

int GPSDriverUBX::messageDone(uint16_t id, uint16_t payloadLength, UbxFrameParser::Handling handling)
{
    // Messages that were ignored, switched off or malformed end here without touching the reports.
    if (handling != UbxFrameParser::Handling::Handle) {
        return 0;
    }
    const int result = payloadRxDone(id, payloadLength);
    if (result != 0 && _positionReport) {
        // The difference in microseconds between taking the UTC time and stamping the position.
        // Both are made signed first, since the result can be negative: 5000100 - 5000150 gives
        // -50.
        _positionReport->timestampTimeRelative =
            static_cast<int32_t>(static_cast<int64_t>(_lastTimestampUs) - static_cast<int64_t>(_positionReport->timestamp));
    }
    return result;
}

void GPSDriverUBX::rtcmFrame(const uint8_t* frame, int length)
{
    reportRtcmFrame(frame, length);
}

void GPSDriverUBX::takeUtcTime(uint16_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute,
                               uint8_t second, int32_t nanoseconds)
{
    std::tm time {};
    // std::tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2.
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    // timegm() reads the fields as UTC; mktime() would apply the host's time zone.
    const time_t epoch = timegm(&time);
    // An invalid or too early date clears the UTC time and leaves both the system clock and
    // _lastTimestampUs as they were.
    if (epoch == static_cast<time_t>(-1) || static_cast<int64_t>(epoch) < kEarliestUtcSeconds) {
        _positionReport->timeUtcUsec = 0;
        return;
    }
    GPSTimeValue clock;
    clock.seconds = static_cast<int64_t>(epoch);
    clock.nanoseconds = nanoseconds;
    reportSystemClock(clock);
    // The nanoseconds are signed and may be negative, because the receiver rounds its seconds:
    // -500000 ns moves the time back by 500 µs.
    const int64_t usec = static_cast<int64_t>(epoch) * 1000000 + nanoseconds / 1000;
    _positionReport->timeUtcUsec = usec > 0 ? static_cast<uint64_t>(usec) : 0;
    _lastTimestampUs = nowUs();
}

int GPSDriverUBX::payloadRxDone(uint16_t id, uint16_t payloadLength)
{
    // The return value is made of bits for the caller of receive(): 1 for a handled message that
    // may have changed the position report, 2 for satellites, 0 for nothing. Acknowledgements also
    // return 1, which lets receive() finish early during configuration.
    const uint8_t* p = _payload;
    GPSPositionReport* report = _positionReport;

    switch (id) {
    case kInfError:
    case kInfWarning:
        // payloadByte() stores at most kInfTextLength characters, so this slot is free for the
        // terminator.
        _infText[kInfTextLength] = '\0';
        qCWarning(RTKGPSLog, "ubx msg: %s", _infText);
        return 0;
    case kInfNotice:
    case kInfDebug:
        return 0;
    case kAckAck:
    case kAckNak:
        // The payload names the acknowledged message by class and id. One for another command is
        // passed over and the wait goes on.
        if (_ackState == AckState::Waiting && UbxFraming::messageId(p[0], p[1]) == _ackWaitingId) {
            _ackState = id == kAckAck ? AckState::GotAck : AckState::GotNak;
        }
        return 1;
    case kMonVer:
        // The MON-VER poll is answered by the message itself, which therefore counts as its
        // acknowledgement.
        if (_ackState == AckState::Waiting && _ackWaitingId == kMonVer) {
            _ackState = AckState::GotAck;
        }
        return 1;
    default:
        break;
    }

    // Past this point the report is written without further checks. Without one only the survey-in
    // is followed, since it controls the RTCM start.
    if (!report) {
        return id == kNavSvin ? handleSurveyIn() : 0;
    }

    switch (id) {
    case kNavPvt: {
        const uint8_t valid = p[11];
        const uint8_t fixType = p[20];
        const uint8_t flags = p[21];
        // Without the fix-OK bit the fix type is reported as 0, whatever the message says. The
        // later tests override the earlier: flags 0x83 first give 4 for the differential bit, then
        // 6, because the carrier field is 2.
        if (flags & 0x01) {
            report->fixType = fixType;
            if (flags & 0x02) {
                report->fixType = 4;
            }
            const uint8_t carrier = static_cast<uint8_t>((flags >> 6) & 0x03);
            if (carrier == 1) {
                report->fixType = 5;
            } else if (carrier == 2) {
                report->fixType = 6;
            }
            report->velocityValid = true;
        } else {
            report->fixType = 0;
            report->velocityValid = false;
        }
        report->satellitesUsed = p[23];
        // Positions are already in 1e-7 degrees and heights in millimetres, so these are copied
        // unscaled.
        report->lon = i32(p + 24);
        report->lat = i32(p + 28);
        report->altEllipsoid = i32(p + 32);
        report->altMsl = i32(p + 36);
        // Millimetres become metres: 1500 gives 1.5.
        report->horizontalAccuracy = static_cast<float>(u32(p + 40) * 1e-3);
        report->verticalAccuracy = static_cast<float>(u32(p + 44) * 1e-3);
        report->velNorth = static_cast<float>(i32(p + 48) * 1e-3);
        report->velEast = static_cast<float>(i32(p + 52) * 1e-3);
        report->velDown = static_cast<float>(i32(p + 56) * 1e-3);
        report->groundSpeed = static_cast<float>(i32(p + 60) * 1e-3);
        // Angles come in 1e-5 degrees: 9000000 is 90 degrees, or about 1.5708 rad.
        report->courseOverGround = static_cast<float>(i32(p + 64) * 1e-5 * kDegToRad);
        report->speedAccuracy = static_cast<float>(u32(p + 68) * 1e-3);
        report->courseAccuracy = static_cast<float>(u32(p + 72) * 1e-5 * kDegToRad);
        report->heading = NAN;
        // All three bits are needed: valid date, valid time and fully resolved seconds. Otherwise
        // the time is cleared and the clock is left alone.
        if ((valid & 0x07) == 0x07) {
            takeUtcTime(u16(p + 4), p[6], p[7], p[8], p[9], p[10], i32(p + 16));
        } else {
            report->timeUtcUsec = 0;
        }
        report->timestamp = nowUs();
        // This one message satisfies both conditions receive() waits for.
        _gotPosition = true;
        _gotVelocity = true;
        return 1;
    }
    case kNavPosllh:
        report->lon = i32(p + 4);
        report->lat = i32(p + 8);
        report->altEllipsoid = i32(p + 12);
        report->altMsl = i32(p + 16);
        report->horizontalAccuracy = static_cast<float>(u32(p + 20) * 1e-3);
        report->verticalAccuracy = static_cast<float>(u32(p + 24) * 1e-3);
        report->timestamp = nowUs();
        // Only half of what receive() waits for; the velocity comes with NAV-VELNED.
        _gotPosition = true;
        return 1;
    case kNavSol:
        report->fixType = p[10];
        // NAV-SOL and NAV-VELNED use centimetres where NAV-PVT uses millimetres, hence the factor
        // 1e-2: 250 gives 2.5 m/s.
        report->speedAccuracy = static_cast<float>(u32(p + 40) * 1e-2);
        report->satellitesUsed = p[47];
        return 1;
    case kNavVelned:
        report->velNorth = static_cast<float>(i32(p + 4) * 1e-2);
        report->velEast = static_cast<float>(i32(p + 8) * 1e-2);
        report->velDown = static_cast<float>(i32(p + 12) * 1e-2);
        report->groundSpeed = static_cast<float>(u32(p + 20) * 1e-2);
        report->courseOverGround = static_cast<float>(i32(p + 24) * 1e-5 * kDegToRad);
        report->courseAccuracy = static_cast<float>(u32(p + 32) * 1e-5 * kDegToRad);
        report->velocityValid = true;
        _gotVelocity = true;
        return 1;
    case kNavTimeutc:
        // Bit 2 states that the UTC time is valid.
        if (p[19] & 0x04) {
            takeUtcTime(u16(p + 12), p[14], p[15], p[16], p[17], p[18], i32(p + 8));
        } else {
            report->timeUtcUsec = 0;
        }
        return 1;
    case kNavDop:
        // DOP values are stored in hundredths: 125 means 1.25.
        report->vdop = static_cast<float>(u16(p + 10) * 0.01);
        report->hdop = static_cast<float>(u16(p + 12) * 0.01);
        return 1;
    case kMonHw:
        report->noisePerMs = u16(p + 16);
        report->automaticGainControl = u16(p + 18);
        // In the 68-byte layout this field lies eight bytes further on.
        report->jammingIndicator = payloadLength == 68 ? p[53] : p[45];
        return 1;
    case kMonRf:
        // First RF block at offset 4.
        report->jammingState = static_cast<uint8_t>(p[4 + 1] & 0x03);
        report->noisePerMs = u16(p + 4 + 12);
        report->jammingIndicator = p[4 + 16];
        return 1;
    case kNavSvinfo:
    case kNavSat:
        // The channels were already filled in as the bytes arrived; only the time is added here.
        if (_satelliteReport) {
            _satelliteReport->timestamp = nowUs();
        }
        return 2;
    case kNavSvin:
        return handleSurveyIn();
    default:
        return 0;
    }
}

int GPSDriverUBX::handleSurveyIn()
{
    const uint8_t* p = _payload;
    // The coordinate is in centimetres with a remainder in tenths of a millimetre: 100000 and 25
    // give (100000 + 0.25) * 0.01 = 1000.0025 m.
    const double x = (i32(p + 12) + i8(p + 24) * 0.01) * 0.01;
    const double y = (i32(p + 16) + i8(p + 25) * 0.01) * 0.01;
    const double z = (i32(p + 20) + i8(p + 26) * 0.01) * 0.01;

    // ECEF to geodetic on WGS-84, Bowring's method.
    constexpr double a = 6378137.0;
    // The polar radius b and the values below all follow from the ellipsoid: e2 is the first
    // eccentricity squared, ep2b the second eccentricity squared times b, and e2a is e2 times a.
    constexpr double b = 6356752.314245179;
    constexpr double e2 = 0.0066943799901414;
    constexpr double ep2b = 42841.311513313565;
    constexpr double e2a = 42697.6727071805;
    // Distance from the Earth's axis.
    const double pr = std::sqrt(x * x + y * y);
    // The auxiliary angle makes a single closed step enough; no iteration is needed.
    const double theta = std::atan2(z * a, pr * b);
    const double sinTheta = std::sin(theta);
    const double cosTheta = std::cos(theta);
    const double latitude = std::atan2(z + ep2b * sinTheta * sinTheta * sinTheta,
                                       pr - e2a * cosTheta * cosTheta * cosTheta);
    const double longitude = std::atan2(y, x);
    const double sinLat = std::sin(latitude);
    // Radius of curvature in the prime vertical at this latitude; subtracting it below leaves the
    // height above the ellipsoid.
    const double n = a / std::sqrt(1.0 - e2 * sinLat * sinLat);
    const double altitude = pr / std::cos(latitude) - n;

    SurveyInReport report;
    report.latitude = latitude / kDegToRad;
    report.longitude = longitude / kDegToRad;
    report.altitude = static_cast<float>(altitude);
    report.duration = u32(p + 8);
    // Tenths of a millimetre become whole millimetres, rounded down: 20456 gives 2045.
    report.meanAccuracy = u32(p + 28) / 10;
    const uint8_t valid = p[36];
    const uint8_t active = p[37];
    report.flags = static_cast<uint8_t>((valid == 1 ? SurveyInReport::Valid : 0) | (active == 1 ? SurveyInReport::Active : 0));
    reportSurveyIn(report);

    // Both conditions are needed: a survey can already be valid while it is still running.
    if (valid == 1 && active == 0) {
        // Switched on once the parser is out of this message: the switch waits for an
        // acknowledgement that is read on from the same stream.
        _rtcmStartPending = true;
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Configuration

bool GPSDriverUBX::sendPortConfiguration(unsigned baudrate)
{
    // A pure RTCM base accepts only UBX commands (0x01). The other modes also take corrections,
    // which gives 0x21.
    const uint16_t inMask = _outputMode == GPSOutputMode::RTCM ? kProtoUbx : static_cast<uint16_t>(kProtoUbx | kProtoRtcm3);
    const uint16_t outMask = static_cast<uint16_t>(kProtoUbx | kProtoRtcm3);
    std::vector<uint8_t> payload;
    // One message carries two blocks of 20 bytes, UART1 and USB, so both ports get the same
    // protocols.
    for (uint8_t port : {kPortUart1, kPortUsb}) {
        payload.push_back(port);
        payload.push_back(0);       // reserved
        put16(payload, 0);          // tx ready
        put32(payload, kPortMode8N1);
        put32(payload, baudrate);
        put16(payload, inMask);
        put16(payload, outMask);
        put16(payload, 0);          // flags
        put16(payload, 0);          // reserved
    }
    return sendUbxMessage(kCfgPrt, payload.data(), static_cast<uint16_t>(payload.size()));
}

bool GPSDriverUBX::sendRate(uint16_t measurementMs)
{
    // The interval sets the rate of everything that is output per navigation solution: 200 ms
    // gives five a second, 1000 ms gives one.
    std::vector<uint8_t> payload;
    put16(payload, measurementMs);
    put16(payload, 1);  // navigation rate: every measurement
    put16(payload, 0);  // time reference: UTC
    return sendUbxMessage(kCfgRate, payload.data(), static_cast<uint16_t>(payload.size()));
}

bool GPSDriverUBX::sendTimeMode3(uint16_t flags, bool withBaseSettings)
{
    // Fields that do not belong to the requested mode stay zero.
    uint8_t payload[40] = {};
    // The low byte of the flags is the mode and bit 8 marks a position given as latitude,
    // longitude and altitude. The caller must pass flags that match the base settings used below.
    payload[2] = static_cast<uint8_t>(flags);
    payload[3] = static_cast<uint8_t>(flags >> 8);
    auto put32At = [&payload](int offset, uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            payload[offset + i] = static_cast<uint8_t>(value >> (8 * i));
        }
    };
    // Without withBaseSettings only the flags are sent, which is how the time mode is turned off.
    if (withBaseSettings && _baseSettings.type == BaseType::FixedPosition) {
        const FixedPositionSettings& fixed = _baseSettings.fixedPosition;
        int32_t lat = 0, lon = 0, alt = 0;
        int8_t latHp = 0, lonHp = 0, altHp = 0;
        splitDegrees(fixed.latitude, lat, latHp);
        splitDegrees(fixed.longitude, lon, lonHp);
        splitHeight(fixed.altitude, alt, altHp);
        put32At(4, static_cast<uint32_t>(lat));
        put32At(8, static_cast<uint32_t>(lon));
        put32At(12, static_cast<uint32_t>(alt));
        // The remainders keep their sign as two's complement bytes: -45 is sent as 0xD3.
        payload[16] = static_cast<uint8_t>(latHp);
        payload[17] = static_cast<uint8_t>(lonHp);
        payload[18] = static_cast<uint8_t>(altHp);
        put32At(20, accuracyTenthMm(fixed.positionAccuracy));
    } else if (withBaseSettings) {
        // The survey-in limits go to offsets 24 and 28, behind the fixed-position fields.
        put32At(24, _baseSettings.surveyIn.minimumDuration);
        put32At(28, _baseSettings.surveyIn.accuracyLimit);
    }
    return sendUbxMessage(kCfgTmode3, payload, sizeof(payload));
}

int GPSDriverUBX::configure(unsigned& baudrate, const ReceiverConfig& config)
{
    // While this is false, navigation messages are ignored and receive() returns after any handled
    // message, which keeps the acknowledgement waits below short.
    _configured = false;
    _outputMode = config.outputMode;
    const bool rtcmOutput = _outputMode != GPSOutputMode::GPS;
    const bool takesCorrections = _outputMode != GPSOutputMode::RTCM;
    const unsigned requested = baudrate;

    unsigned desired = requested != 0 ? requested : 115200;
    static const unsigned kRates[] = {38400, 57600, 9600, 115200, 230400};
    std::vector<unsigned> rates;
    // A rate given by the caller is the only one tried; 0 means search through the list.
    if (requested != 0) {
        rates.push_back(requested);
    } else {
        rates.assign(std::begin(kRates), std::end(kRates));
    }

    unsigned found = 0;
    for (const unsigned rate : rates) {
        // The host changes its rate first. Input received at the previous rate is unreadable, so
        // it is flushed before the receiver is addressed.
        setBaudrate(rate);
        resetParser();
        flushInput(kFlushMs);
        resetParser();

        // This message both configures the ports and probes the receiver: an acknowledgement shows
        // that the rate is right and that configuration keys are supported.
        Valset port;
        port.add(kUart1Stopbits, 1);
        port.add(kUart1Databits, 0);
        port.add(kUart1Parity, 0);
        port.add(kUart1InprotUbx, 1);
        // Corrections are accepted as input unless the receiver is itself the base.
        port.add(kUart1InprotRtcm3x, takesCorrections ? 1 : 0);
        port.add(kUart1InprotNmea, 0);
        port.add(kUart1OutprotUbx, 1);
        // RTCM output is switched on when needed; in GPS mode the setting is not sent at all.
        if (rtcmOutput) {
            port.add(kUart1OutprotRtcm3x, 1);
        }
        port.add(kUart1OutprotNmea, 0);
        port.add(kUsbInprotUbx, 1);
        port.add(kUsbInprotRtcm3x, takesCorrections ? 1 : 0);
        port.add(kUsbInprotNmea, 0);
        port.add(kUsbOutprotUbx, 1);
        if (rtcmOutput) {
            port.add(kUsbOutprotRtcm3x, 1);
        }
        port.add(kUsbOutprotNmea, 0);

        if (sendUbxMessage(kCfgValset, port.data(), port.size()) && awaitAcknowledgement(kCfgValset) == 0) {
            _useConfigurationKeys = true;
            // The rate is changed in a message of its own, after the probe was acknowledged at the
            // current rate.
            Valset baud;
            baud.add(kUart1Baudrate, desired);
            if (!sendUbxMessage(kCfgValset, baud.data(), baud.size())) {
                continue;
            }
            // Answered at the new rate, or not at all: the result does not matter.
            awaitAcknowledgement(kCfgValset);
            // Records the rate at which the receiver answered, so that the host can be switched
            // below if the new one differs.
            found = rate;
            break;
        }

        _useConfigurationKeys = false;
        // The legacy probe repeats the rate being tried, so the acknowledgement is still readable.
        // Only the second message changes it.
        if (sendPortConfiguration(rate) && awaitAcknowledgement(kCfgPrt) == 0) {
            // Legacy receivers stay at 38400 unless a rate was asked for.
            desired = requested != 0 ? requested : 38400;
            if (sendPortConfiguration(desired)) {
                awaitAcknowledgement(kCfgPrt);
            }
            found = rate;
            break;
        }
    }

    // No candidate rate was acknowledged in either command set.
    if (found == 0) {
        return -1;
    }
    // The receiver has moved to the new rate by now, so the host follows and drops the bytes
    // garbled by the change.
    if (found != desired) {
        setBaudrate(desired);
        resetParser();
        flushInput(kFlushMs);
        resetParser();
    }
    baudrate = desired;

    // The reply sets _board, which the steps below use to choose rates and keys, so it must come
    // before them.
    if (!sendUbxMessage(kMonVer, nullptr, 0) || awaitAcknowledgement(kMonVer) != 0) {
        return -1;
    }

    // A U8 on the serial port is raised from the searched default to 115200. A rate the caller
    // asked for is left alone.
    if (_interface == Interface::Uart && requested == 0 && _board == Board::U8) {
        if (sendPortConfiguration(115200)) {
            awaitAcknowledgement(kCfgPrt);
            // The host switches only after the receiver has been told, otherwise the command would
            // go out at the wrong rate.
            setBaudrate(115200);
            resetParser();
            baudrate = 115200;
        }
    }

    // Must precede the device configuration, which sends the model to the receiver.
    if (_outputMode == GPSOutputMode::RTCM) {
        _dynamicModel = kDynamicModelStationary;
    }

    const int deviceResult = _useConfigurationKeys ? configureDevice(config.gnssSystems)
                                                   : configureDevicePreV27(config.gnssSystems);
    if (deviceResult != 0) {
        return deviceResult;
    }

    // Comes last, since with a fixed position it starts the RTCM output at once.
    if (_outputMode == GPSOutputMode::RTCM && restartBaseStation() < 0) {
        return -1;
    }
    // From here on navigation messages are handled and receive() waits for position and velocity.
    _configured = true;
    return 0;
}

int GPSDriverUBX::configureDevice(GNSSSystemsMask)
{
    // The GNSS signal groups are left to the receiver: the system selects none.
    Valset navigation;
    navigation.add(kNavspgFixmode, 3);
    navigation.add(kNavspgUtcstandard, 3);
    navigation.add(kNavspgDynmodel, _dynamicModel);
    navigation.add(kOdoUseOdo, 0);
    navigation.add(kOdoUseCog, 0);
    navigation.add(kOdoOutlpvel, 0);
    navigation.add(kOdoOutlpcog, 0);
    navigation.add(kItfmEnable, 1);
    // Interval in milliseconds: 100 gives ten solutions a second, 125 gives eight.
    navigation.add(kRateMeas, _board == Board::U9F9P ? 100 : 125);
    navigation.add(kRateNav, 1);
    navigation.add(kRateTimeref, 0);
    if (!sendUbxMessage(kCfgValset, navigation.data(), navigation.size()) || awaitAcknowledgement(kCfgValset) != 0) {
        return -1;
    }

    // Sent apart from the rest, because a receiver rejects a whole message when it does not know
    // one of its keys. The refusal then costs nothing else.
    Valset dgnss;
    dgnss.add(kNavhpgDgnssmode, 3);
    if (!sendUbxMessage(kCfgValset, dgnss.data(), dgnss.size())) {
        return -1;
    }
    awaitAcknowledgement(kCfgValset); // not every receiver has high-precision navigation

    Valset outputs;
    outputs.addPorts(kMsgoutNavPvtUart1, 1);
    outputs.addPorts(kMsgoutNavDopUart1, 1);
    // Rates count solutions: 10 means about every 1.25 s at 125 ms. With no satellite report the
    // message is turned off.
    outputs.addPorts(kMsgoutNavSatUart1, _satelliteReport ? 10 : 0);
    outputs.addPorts(kMsgoutMonRfUart1, 1);
    if (!sendUbxMessage(kCfgValset, outputs.data(), outputs.size()) || awaitAcknowledgement(kCfgValset) != 0) {
        return -1;
    }
    // Makes payloadRxInit() accept NAV-PVT and switch off the older messages that carry the same
    // data.
    _useNavPvt = true;

    // The I2C port is silenced only when the receiver is attached by UART.
    if (_interface == Interface::Uart) {
        Valset i2c;
        i2c.add(kI2cInprotUbx, 0);
        i2c.add(kI2cInprotNmea, 0);
        i2c.add(kI2cInprotRtcm3x, 0);
        i2c.add(kI2cOutprotUbx, 0);
        i2c.add(kI2cOutprotNmea, 0);
        // Added only for this board; one unknown key would make the receiver refuse the whole
        // message and the configuration fail.
        if (_board == Board::U9F9P) {
            i2c.add(kI2cOutprotRtcm3x, 0);
        }
        if (!sendUbxMessage(kCfgValset, i2c.data(), i2c.size()) || awaitAcknowledgement(kCfgValset) != 0) {
            return -1;
        }
    }
    return 0;
}

int GPSDriverUBX::configureDevicePreV27(GNSSSystemsMask)
{
    // Five solutions a second; the message rates further down count in these steps.
    if (!sendRate(200) || awaitAcknowledgement(kCfgRate) != 0) {
        return -1;
    }

    uint8_t nav5[36] = {};
    nav5[0] = 0x05; // mask: dynamic model and fix mode
    nav5[2] = _dynamicModel;
    nav5[3] = 2;    // 3D only
    if (!sendUbxMessage(kCfgNav5, nav5, sizeof(nav5)) || awaitAcknowledgement(kCfgNav5) != 0) {
        return -1;
    }

    // The GNSS selection (CFG-GNSS) is left to the receiver: the system selects none.

    if (!configureMessageRate(kNavPvt, 1)) {
        return -1;
    }
    // A refusal is no failure here: it marks a receiver without NAV-PVT, which then gets the four
    // older messages below.
    _useNavPvt = awaitAcknowledgement(kCfgMsg) == 0;
    if (!_useNavPvt) {
        // The time is sent with every fifth solution, once a second at 200 ms; the others come
        // with each one.
        if (!configureMessageRateAndAck(kNavTimeutc, 5) || !configureMessageRateAndAck(kNavPosllh, 1)
            || !configureMessageRateAndAck(kNavSol, 1) || !configureMessageRateAndAck(kNavVelned, 1)) {
            return -1;
        }
    }

    if (!configureMessageRateAndAck(kNavDop, 1) || !configureMessageRateAndAck(kNavSvinfo, _satelliteReport ? 5 : 0)
        || !configureMessageRateAndAck(kMonHw, 1)) {
        return -1;
    }
    return 0;
}

int GPSDriverUBX::restartBaseStation()
{
    // Only a receiver configured as a base can be restarted; the other modes get -1.
    if (_outputMode != GPSOutputMode::RTCM) {
        return -1;
    }
    if (!_useConfigurationKeys) {
        return restartSurveyInPreV27();
    }

    // Corrections stop on both ports before the position changes, so none go out for the old
    // position while the new one is being set. A refusal is tolerated.
    Valset off;
    for (uint32_t key : {kMsgoutRtcm1005Uart1, kMsgoutRtcm1077Uart1, kMsgoutRtcm1087Uart1, kMsgoutRtcm1230Uart1,
                         kMsgoutRtcm1097Uart1, kMsgoutRtcm1127Uart1}) {
        off.addPorts(key, 0);
    }
    if (sendUbxMessage(kCfgValset, off.data(), off.size())) {
        awaitAcknowledgement(kCfgValset);
    }

    if (_baseSettings.type == BaseType::FixedPosition) {
        const FixedPositionSettings& fixed = _baseSettings.fixedPosition;
        int32_t lat = 0, lon = 0, height = 0;
        int8_t latHp = 0, lonHp = 0, heightHp = 0;
        splitDegrees(fixed.latitude, lat, latHp);
        splitDegrees(fixed.longitude, lon, lonHp);
        splitHeight(fixed.altitude, height, heightHp);

        Valset position;
        // Mode 2 is a fixed position, and position type 1 says it is given as latitude, longitude
        // and height.
        position.add(kTmodeMode, 2);
        position.add(kTmodePosType, 1);
        position.add(kTmodeLat, static_cast<uint32_t>(lat));
        // Passed as a raw byte, so a negative remainder keeps its two's complement form: -45
        // becomes 0xD3.
        position.add(kTmodeLatHp, static_cast<uint8_t>(latHp));
        position.add(kTmodeLon, static_cast<uint32_t>(lon));
        position.add(kTmodeLonHp, static_cast<uint8_t>(lonHp));
        position.add(kTmodeHeight, static_cast<uint32_t>(height));
        position.add(kTmodeHeightHp, static_cast<uint8_t>(heightHp));
        position.add(kTmodeFixedPosAcc, accuracyTenthMm(fixed.positionAccuracy));
        if (!sendUbxMessage(kCfgValset, position.data(), position.size()) || awaitAcknowledgement(kCfgValset) != 0) {
            return -1;
        }
        // A known position needs no survey, so corrections start right away.
        return enableRtcmOutput(true);
    }

    Valset survey;
    // Mode 1 is survey-in. NAV-SVIN is requested with every fifth solution, because it is what
    // tells the driver about progress and completion.
    survey.add(kTmodeMode, 1);
    survey.add(kTmodeSvinMinDur, _baseSettings.surveyIn.minimumDuration);
    survey.add(kTmodeSvinAccLimit, _baseSettings.surveyIn.accuracyLimit);
    survey.addPorts(kMsgoutNavSvinUart1, 5);
    if (!sendUbxMessage(kCfgValset, survey.data(), survey.size()) || awaitAcknowledgement(kCfgValset) != 0) {
        return -1;
    }
    // Success means only that the survey has started. RTCM output follows later from receive(),
    // when handleSurveyIn() sees a valid and finished survey.
    return 0;
}

int GPSDriverUBX::restartSurveyInPreV27()
{
    // These acknowledgements are not awaited. They cannot be mistaken for the next one, since
    // awaitAcknowledgement() compares the message id.
    for (uint16_t id : {kRtcm1005, kRtcm1077, kRtcm1087, kRtcm1230, kRtcm1097, kRtcm1127}) {
        configureMessageRate(id, 0);
    }

    // The time mode is turned off first, so that a survey or fixed position still active from
    // before ends and the new setting starts afresh.
    if (!sendTimeMode3(0x0000, false)) {
        qCWarning(RTKGPSLog, "TMODE3 failed. Device w/o base station support?");
        return -1;
    }
    if (awaitAcknowledgement(kCfgTmode3) != 0) {
        return -1;
    }

    if (_baseSettings.type == BaseType::FixedPosition) {
        // Mode fixed, position given as latitude, longitude and altitude.
        if (!sendTimeMode3(0x0102, true) || awaitAcknowledgement(kCfgTmode3) != 0) {
            return -1;
        }
        return enableRtcmOutput(true);
    }

    // Flags 0x0001 select survey-in with the limits from the base settings.
    if (!sendTimeMode3(0x0001, true) || awaitAcknowledgement(kCfgTmode3) != 0) {
        return -1;
    }
    // Without NAV-SVIN the end of the survey would go unnoticed and RTCM would never start, so a
    // refusal counts as failure.
    return configureMessageRateAndAck(kNavSvin, 5) ? 0 : -1;
}

// Called directly for a fixed position, and from receive() once a survey-in has finished. In the
// second case the acknowledgement is read by a nested receive().
int GPSDriverUBX::enableRtcmOutput(bool reduceUpdateRate)
{
    if (_useConfigurationKeys) {
        Valset rtcm;
        if (reduceUpdateRate) {
            // One measurement a second; the output rates below count in these steps.
            rtcm.add(kRateMeas, 1000);
        }
        // The station position is sent every fifth second at this rate, the observations every
        // second.
        rtcm.addPorts(kMsgoutRtcm1005Uart1, 5);
        rtcm.addPorts(kMsgoutRtcm1077Uart1, 1);
        rtcm.addPorts(kMsgoutRtcm1087Uart1, 1);
        rtcm.addPorts(kMsgoutRtcm1230Uart1, 1);
        rtcm.addPorts(kMsgoutRtcm1097Uart1, 1);
        rtcm.addPorts(kMsgoutRtcm1127Uart1, 1);
        // The survey reports end here. Each further one would show a finished, valid survey again
        // and trigger another start.
        rtcm.addPorts(kMsgoutNavSvinUart1, 0);
        if (!sendUbxMessage(kCfgValset, rtcm.data(), rtcm.size()) || awaitAcknowledgement(kCfgValset) != 0) {
            return -1;
        }
        return 0;
    }

    // The legacy path only writes its commands. A result of 0 means they were sent completely, not
    // that the receiver accepted them.
    if (reduceUpdateRate && !sendRate(1000)) {
        return -1;
    }
    // Stops the survey reports, as in the branch above.
    if (!configureMessageRate(kNavSvin, 0)) {
        return -1;
    }
    const struct { uint16_t id; uint8_t rate; } kOutputs[] = {
        {kRtcm1005, 5}, {kRtcm1077, 1}, {kRtcm1087, 1}, {kRtcm1230, 1}, {kRtcm1097, 1}, {kRtcm1127, 1},
    };
    for (const auto& output : kOutputs) {
        // Stops at the first failed write, and the outputs enabled before it stay on.
        if (!configureMessageRate(output.id, output.rate)) {
            return -1;
        }
    }
    return 0;
}
