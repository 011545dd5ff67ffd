/*
 * Sends the receiver plain-text commands, then decodes the SBF blocks and RTCM3 frames that share
 * its output stream. configure() has to succeed first: until then receive() only drains input.
 * Afterwards each byte passes through parseChar() and parseOne(), which gather either an SBF block
 * or an RTCM frame, and payloadRxDone() checks a gathered block and copies its fields into the
 * reports. A position update is returned only while _receivedMarks holds the marks of PVTGeodetic,
 * VelCovGeodetic and DOP together. Command replies are read by sendMessageAndWaitForAck()
 * directly, so bytes arriving during such a wait never reach the parser.
 */
#include "GPSDriverSBF.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;
/// 1980-01-06 00:00:00 UTC, the start of GPS weeks, in seconds since 1970.
constexpr int64_t kGpsEpochSeconds = 315964800;
// Receiver times up to and including this value are not taken: payloadRxDone() then writes a UTC
// time of 0 and leaves the system clock alone.
constexpr int64_t kEarliestUtcSeconds = 1234567890;

// Each command must end in a newline, because configure() splits the text there and sends one line
// at a time. DOP and VelCovGeodetic come once a second and PVTGeodetic every 200 ms, so about five
// PVT blocks share one set of accuracy values.
const char kBaseConfiguration[] =
    "setDataInOut, USB1, Auto, RTCMv3+SBF\n"
    "setPVTMode, Rover, All, auto\n"
    "setSatelliteTracking, All\n"
    "setSatelliteUsage, All\n"
    "setElevationMask, All, 10\n"
    "setReceiverDynamics, Moderate, Automotive\n"
    "setSBFOutput, Stream1, DSK1, Support, msec100\n"
    "setSBFOutput, Stream2, USB1, DOP+VelCovGeodetic, sec1\n"
    "setSBFOutput, Stream3, USB1, PVTGeodetic, msec200\n"
    "setFileNaming, DSK1, Incremental\n"
    "setFileNaming, DSK1, , 'ra4vavu'\n";

// SBF is little-endian. Building the value from single bytes works on any host and at odd
// addresses: A7 0F gives 0x0FA7, which is 4007.
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t u32(const uint8_t* p)
{
    // The casts come before the shifts because a byte promoted to int and shifted by 24 could run
    // into the sign bit.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16)
         | (static_cast<uint32_t>(p[3]) << 24);
}
float f32(const uint8_t* p)
{
    const uint32_t bits = u32(p);
    float value;
    // Copying the bits avoids reading an integer through a float pointer, which the aliasing rules
    // forbid.
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}
double f64(const uint8_t* p)
{
    // The low word comes first, as in the rest of the block.
    const uint64_t bits = static_cast<uint64_t>(u32(p)) | (static_cast<uint64_t>(u32(p + 4)) << 32);
    double value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}


} // namespace

// Both report pointers may be null; payloadRxDone() tests each one before it writes.
GPSDriverSBF::GPSDriverSBF(GPSCallbackPtr callback, void* callbackUser, GPSPositionReport* positionReport,
                           GPSSatelliteReport* satelliteReport, uint8_t dynamicModel)
    : GPSBaseStationSupport(callback, callbackUser, positionReport, satelliteReport)
    , _satellites(satelliteReport)
    , _dynamicModel(dynamicModel)
{
}

GPSDriverSBF::~GPSDriverSBF() = default;

uint16_t GPSDriverSBF::crc16(const uint8_t* data, size_t length)
{
    uint16_t crc = 0;
    for (size_t i = 0; i < length; ++i) {
        // The byte enters at the top, so bits are taken highest first. For the single byte 0x01
        // the value starts at 0x0100, reaches 0x8000 after seven shifts, and the eighth gives
        // 0x1021.
        crc = static_cast<uint16_t>(crc ^ (data[i] << 8));
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
        }
    }
    return crc;
}

void GPSDriverSBF::resetParser()
{
    // The bytes in _buffer may stay, since the length field is read only after eight new ones are
    // in.
    _state = ParseState::Idle;
    _count = 0;
    // The output mode decides whether the RTCM assembler is prepared, so configure() sets
    // _outputMode before it calls this.
    if (_outputMode != GPSOutputMode::GPS) {
        readyRtcmAssembler(_rtcm);
    }
}

void GPSDriverSBF::drain(unsigned ms)
{
    uint8_t buffer[1024];
    const int64_t start = nowMs();
    while (true) {
        const int64_t elapsed = nowMs() - start;
        // Each read gets only the time that is left, so a steady stream cannot stretch the wait. A
        // read error ends it early.
        if (elapsed >= ms || readDevice(buffer, sizeof(buffer), static_cast<unsigned>(ms - elapsed)) < 0) {
            return;
        }
    }
}

bool GPSDriverSBF::sendMessageAndWaitForAck(const std::string& text, int timeoutMs)
{
    // A partial write counts as a failure, and no reply is waited for.
    if (writeDevice(text.data(), static_cast<int>(text.size())) != static_cast<int>(text.size())) {
        return false;
    }
    char buffer[1024] = {};
    int filled = 0;
    bool replied = false;
    const int64_t start = nowMs();
    // The loop does not stop at the reply but uses up the whole timeout, so the rest of the answer
    // is gone before the next command. The eleven lines of the base configuration therefore take
    // about 11 x 500 ms = 5.5 s.
    while (true) {
        const int64_t elapsed = nowMs() - start;
        if (elapsed >= timeoutMs) {
            break;
        }
        uint8_t chunk[1024];
        const int read = readDevice(chunk, sizeof(chunk), static_cast<unsigned>(timeoutMs - elapsed));
        if (read < 0) {
            qCWarning(RTKGPSLog, "sbf poll_or_read err");
            return false;
        }
        // The text continues after what is in; when it would not fit, it starts again.
        const int capacity = static_cast<int>(sizeof(buffer)) - 1;
        // With 900 bytes held and 200 more read, 1100 exceeds the capacity of 1023, so the new
        // bytes are stored from the start.
        if (filled + read > capacity) {
            filled = 0;
        }
        // A full chunk of 1024 bytes is cut to 1023 to leave room for the terminator.
        const int kept = qMin(read, capacity);
        std::memcpy(buffer + filled, chunk, static_cast<size_t>(kept));
        filled += kept;
        buffer[filled] = '\0';
        static const char kReply[] = "$R: ";
        // The search runs over a byte range and not over a C string, because binary SBF data with
        // zero bytes can precede the reply.
        if (!replied && std::search(buffer, buffer + filled, kReply, kReply + 4) != buffer + filled) {
            replied = true;
        }
    }
    return replied;
}

int GPSDriverSBF::configure(unsigned& baudrate, const ReceiverConfig& config)
{
    // Cleared first, so that the receive() call below discards its input and a failed
    // configuration leaves the driver unconfigured.
    _configured = false;
    setBaudrate(kBaudrate);
    // The caller's rate is replaced: this driver runs at one rate only.
    baudrate = kBaudrate;
    _outputMode = config.outputMode;
    if (_outputMode != GPSOutputMode::RTCM) {
        const char wakeUp[] = "SSSSSSSSSS\n";
        writeDevice(wakeUp, sizeof(wakeUp) - 1);
    }

    const std::string comSettings = format("setCOMSettings, COM1, baud%u\n", kBaudrate);
    if (writeDevice(comSettings.data(), static_cast<int>(comSettings.size())) != static_cast<int>(comSettings.size())) {
        return -1;
    }

    resetParser();
    // With _configured still false this just drops whatever arrives during 50 ms.
    receive(50);
    resetParser();

    // This is the one command whose reply decides the outcome; without it the configuration fails
    // here.
    if (!sendMessageAndWaitForAck("setSBFOutput, all, COM1, none, off\n", kReplyTimeoutMs)) {
        return -1;
    }

    // The base configuration, line by line; the replies are not checked.
    const char* line = kBaseConfiguration;
    while (*line) {
        const char* end = std::strchr(line, '\n');
        // The length includes the newline, so the next line starts right behind it and the loop
        // ends at the terminating zero.
        const size_t length = end ? static_cast<size_t>(end - line) + 1 : std::strlen(line);
        sendMessageAndWaitForAck(std::string(line, length), kReplyTimeoutMs);
        line += length;
    }

    // These commands must follow the base configuration, which selects the Rover mode and Moderate
    // dynamics that they replace with Static and Low.
    if (_baseSettings.type == BaseType::FixedPosition) {
        const FixedPositionSettings& fixed = _baseSettings.fixedPosition;
        sendMessageAndWaitForAck(format("setStaticPosGeodetic, Geodetic1, %f, %f, %f\n", fixed.latitude,
                                        fixed.longitude, static_cast<double>(fixed.altitude)),
                                 kReplyTimeoutMs);
        sendMessageAndWaitForAck(format("setAntennaOffset, Main, %f, %f, %f\n", 0.0, 0.0, 0.0), kReplyTimeoutMs);
        sendMessageAndWaitForAck("setReceiverDynamics, Low, Static\n", kReplyTimeoutMs);
        sendMessageAndWaitForAck("setPVTMode, Static, , Geodetic1\n", kReplyTimeoutMs);
    }

    _configured = true;
    return 0;
}

int GPSDriverSBF::receive(unsigned timeoutMs)
{
    if (!_configured) {
        drain(timeoutMs);
        return 0;
    }
    uint8_t buffer[1024];
    const int64_t start = nowMs();
    while (true) {
        // The clock is checked after the read, so even a timeout of 0 reads once.
        const int read = readDevice(buffer, sizeof(buffer), timeoutMs);
        if (read < 0) {
            qCWarning(RTKGPSLog, "ubx poll_or_read err");
            return -1;
        }
        int result = 0;
        for (int i = 0; i < read; ++i) {
            const int one = parseChar(buffer[i]);
            if (one > 0) {
                // The whole chunk is parsed before returning, so the update bits of several blocks
                // are merged into one result.
                result |= one;
            }
        }
        if (result > 0) {
            return result;
        }
        if (nowMs() - start > static_cast<int64_t>(timeoutMs)) {
            return -1;
        }
    }
}

int GPSDriverSBF::parseChar(uint8_t byte)
{
    // The bytes behind a false RTCM preamble are parsed again in order, without recursion.
    return _queue.parse(byte, [this](uint8_t next) { return parseOne(next); });
}

int GPSDriverSBF::parseOne(uint8_t byte)
{
    switch (_state) {
    case ParseState::Idle:
        // SBF blocks open with the two bytes "$@" (0x24, 0x40). Only a byte other than "$" is
        // tried as the start of an RTCM frame.
        if (byte == 0x24) {
            _buffer[0] = byte;
            _count = 1;
            _state = ParseState::Sync1;
        } else if (startRtcmFrame(_rtcm.get(), byte)) {
            _state = ParseState::Rtcm;
        }
        return 0;
    case ParseState::Sync1:
        if (byte == 0x40) {
            _buffer[1] = byte;
            _count = 2;
            _state = ParseState::ReadingBlock;
        } else {
            resetParser();
        }
        return 0;
    case ParseState::ReadingBlock: {
        // Never written past the buffer: a longer block is counted on and then dropped.
        if (_count < kBlockBufferSize) {
            _buffer[_count] = byte;
        }
        ++_count;
        int result = 0;
        // The length field occupies bytes 6 and 7, so it is valid once eight bytes are in. A block
        // that claims 200 bytes stops at the 111th; payloadRxDone() is then told 110, finds 200
        // larger and drops it.
        if ((_count > 7 && _count >= u16(_buffer + 6)) || _count > kBlockBufferSize) {
            result = payloadRxDone(_count > kBlockBufferSize ? kBlockBufferSize : _count);
            resetParser();
        }
        return result;
    }
    case ParseState::Rtcm:
        assembleRtcmByte(
            *_rtcm, byte, _queue.pending(), [this](const uint8_t* frame, int length) { reportRtcmFrame(frame, length); },
            [this] { resetParser(); });
        return 0;
    }
    return 0;
}

int GPSDriverSBF::payloadRxDone(uint16_t received)
{
    const uint16_t length = u16(_buffer + 6);
    // The lower bound also keeps length - 4u below from wrapping round to a huge count.
    if (length <= 4 || length > received) {
        return 0;
    }
    // The checksum stored at offset 2 covers everything from the block number at offset 4 to the
    // end.
    if (crc16(_buffer + 4, length - 4u) != u16(_buffer + 2)) {
        return 0;
    }
    // The low 13 bits are the block number and the upper three its revision: 0x4FA7 gives 0x0FA7,
    // or 4007.
    const uint16_t number = u16(_buffer + 4) & 0x1FFF;
    const uint8_t* b = _buffer;
    GPSPositionReport* report = _positionReport;

    switch (number) {
    case kBlockDOP:
        if (length < 24) {
            return 0;
        }
        // Marks are set even without a position report, so the return value does not depend on
        // having one.
        _receivedMarks |= MarkDOP;
        if (report) {
            report->hdop = static_cast<float>(u16(b + 20) * 0.01);
            report->vdop = static_cast<float>(u16(b + 22) * 0.01);
        }
        break;
    case kBlockVelCovGeodetic:
        if (length < 28) {
            return 0;
        }
        _receivedMarks |= MarkVelCovGeodetic;
        if (report) {
            // std::fmax passes over a NaN operand, so one unusable value does not hide the other
            // two.
            report->speedAccuracy = std::fmax(std::fmax(f32(b + 16), f32(b + 20)), f32(b + 24));
        }
        break;
    case kBlockPVTGeodetic: {
        // The last field read ends at byte 93.
        if (length < 94) {
            return 0;
        }
        _receivedMarks |= MarkPVTGeodetic;
        if (!report) {
            break;
        }
        const uint8_t mode = b[14] & 0x0F;
        const uint8_t error = b[15];
        const double latitude = f64(b + 16);
        const double longitude = f64(b + 24);
        const double height = f64(b + 32);
        const float undulation = f32(b + 40);
        const float vn = f32(b + 44);
        const float ve = f32(b + 48);
        const float vu = f32(b + 52);
        const float cog = f32(b + 56);
        const uint8_t satellites = b[74];

        // Fix types use the same scale as the UBX driver: 4 differential, 5 carrier float, 6
        // carrier fixed.
        switch (mode) {
        case 0: report->fixType = 1; break;
        case 4:
        case 7: report->fixType = 6; break;
        case 5:
        case 8: report->fixType = 5; break;
        case 6: report->fixType = 4; break;
        default: report->fixType = 3; break;
        }
        // The receiver marks unusable floats with -2e10, which fails these limits; a NaN fails
        // them too.
        report->velocityValid = report->fixType >= 2 && error == 0 && std::fabs(vn) <= 600.0f
                             && std::fabs(ve) <= 600.0f && std::fabs(vu) <= 600.0f;
        const bool positionInRange = std::fabs(latitude) <= kPi / 2 && std::fabs(longitude) <= kPi
                                  && std::fabs(height) <= 100000.0 && std::fabs(undulation) <= 100000.0f;
        // Out of range means no fix, and the report keeps its previous coordinates.
        if (!positionInRange) {
            report->fixType = 0;
        }

        // A value of 255 stands for unknown and is reported as 0 satellites.
        report->satellitesUsed = satellites == 255 ? 0 : satellites;
        if (_satellites && satellites != 255) {
            _satellites->timestamp = nowUs();
            _satellites->count = static_cast<uint8_t>(satellites > GPSSatelliteReport::kMaxSatellites
                                                          ? GPSSatelliteReport::kMaxSatellites : satellites);
        }

        if (positionInRange) {
            // Radians become 1e-7 degrees: 0.5 rad is 28.64788976 degrees, stored as 286478898.
            report->lat = static_cast<int32_t>(std::lround(latitude * 180.0 / kPi * 1e7));
            report->lon = static_cast<int32_t>(std::lround(longitude * 180.0 / kPi * 1e7));
            report->altEllipsoid = static_cast<int32_t>(std::lround(height * 1000.0));
            // Height above sea level is the ellipsoid height less the undulation: 150 m and 48.5 m
            // give 101500 mm.
            report->altMsl = static_cast<int32_t>(std::lround((height - undulation) * 1000.0));
        }
        report->horizontalAccuracy = u16(b + 90) / 200.0f;
        report->verticalAccuracy = u16(b + 92) / 200.0f;
        report->velNorth = vn;
        report->velEast = ve;
        // The block gives the upward speed and the report wants it downward.
        report->velDown = -vu;
        report->groundSpeed = std::sqrt(vn * vn + ve * ve);
        report->courseOverGround = cog > 360.0f ? NAN : static_cast<float>(cog * kPi / 180.0);
        // A constant of one degree, not a value from the block.
        report->courseAccuracy = static_cast<float>(kPi / 180.0);

        const uint32_t tow = u32(b + 8);
        const uint16_t week = u16(b + 12);
        // The week is widened before multiplying. Week 2200 with 345600500 ms gives 315964800 +
        // 1330560000 + 345600 = 1646870400 s, and the remaining 500 ms go into the nanoseconds.
        const int64_t seconds = kGpsEpochSeconds + static_cast<int64_t>(week) * 604800 + tow / 1000;
        if (seconds > kEarliestUtcSeconds) {
            GPSTimeValue clock;
            clock.seconds = seconds;
            clock.nanoseconds = static_cast<int64_t>(tow % 1000) * 1000000;
            reportSystemClock(clock);
            report->timeUtcUsec = static_cast<uint64_t>(seconds) * 1000000u + static_cast<uint64_t>(tow % 1000) * 1000u;
        } else {
            report->timeUtcUsec = 0;
        }
        report->timestamp = nowUs();
        _lastTimestampUs = report->timestamp;
        break;
    }
    default:
        return 0;
    }

    int result = 0;
    // The DOP and velocity marks stay set between their blocks, so a new PVTGeodetic block is
    // enough to complete the set again.
    if (_receivedMarks == (MarkPVTGeodetic | MarkVelCovGeodetic | MarkDOP)) {
        result |= GPSHelper::PositionUpdated;
    }
    // Only PVTGeodetic carries the satellite count, so no other block can announce it.
    if (number == kBlockPVTGeodetic && _satellites && b[74] != 255) {
        result |= GPSHelper::SatellitesUpdated;
    }
    if (result != 0 && report) {
        report->timestampTimeRelative = 0;
    }
    if (result == GPSHelper::PositionUpdated) {
        _receivedMarks &= static_cast<uint8_t>(~MarkPVTGeodetic);
    }
    return result;
}

// Needs no prior configure(). An unknown kind and a missing reply both give -2, and the call lasts
// the full reply timeout.
int GPSDriverSBF::reset(ResetKind kind)
{
    const char* text = nullptr;
    switch (kind) {
    case ResetKind::Hot:
        text = "SSSSSSSSSS\nExeResetReceiver, soft, none\n";
        break;
    case ResetKind::Warm:
        text = "SSSSSSSSSS\nExeResetReceiver, soft, PVTData\n";
        break;
    case ResetKind::Cold:
        text = "SSSSSSSSSS\nExeResetReceiver, hard, SatData\n";
        break;
    default:
        return -2;
    }
    return sendMessageAndWaitForAck(text, kReplyTimeoutMs) ? 0 : -2;
}
