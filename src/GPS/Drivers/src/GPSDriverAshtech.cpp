/*
 * Drives a GNSS receiver over text commands and turns its byte stream into position, satellite,
 * survey-in and RTCM reports. Bytes read from the device queue in _input; receive feeds them one
 * at a time to parseOne, and decodeSentence fills the report objects from each sentence with a
 * good checksum. Commands wait for their answers through that same path, so receive and
 * decodeSentence can run nested inside a wait and share _replyState, _replyKind and _awaiting.
 * configure must run first: it finds the baud rate, port letter and board on which the later
 * commands depend. In RTCM mode on an MBTwo board, the first complete position after that starts
 * the base output.
 */
#include "GPSDriverAshtech.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
// A ZDA time before this bound is not trusted: the system clock is not reported and the report's
// UTC time becomes 0.
constexpr int64_t kEarliestUtcSeconds = 1234567891;

/// The comma-separated fields of a sentence, from the dollar sign to the star (both excluded).
std::vector<std::string> fieldsOf(const std::string& sentence)
{
    // Index 0 is therefore the sentence name without its dollar sign. Empty fields keep their
    // place, so "$GPHDT,,T*.." gives "GPHDT", "" and "T". The text must hold at least one
    // character, or substr throws.
    std::string body = sentence.substr(1);
    const size_t star = body.find('*');
    if (star != std::string::npos) {
        body.resize(star);
    }
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        const size_t comma = body.find(',', start);
        fields.push_back(body.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return fields;
}

// Commas are counted over the whole sentence; decodeSentence compares the count with the expected
// layout before it uses fixed field indices.
int commaCount(const std::string& text)
{
    int count = 0;
    for (char c : text) {
        count += c == ',';
    }
    return count;
}

/// A number field; false when it is empty or not a number.
bool number(const std::vector<std::string>& fields, size_t index, double& value)
{
    if (index >= fields.size() || fields[index].empty()) {
        return false;
    }
    const char* text = fields[index].c_str();
    char* end = nullptr;
    // strtod stops at the first character it cannot use, so "12abc" is accepted as 12. The output
    // is written even when the function then returns false, but an empty or absent field leaves it
    // untouched.
    value = std::strtod(text, &end);
    return end != text && std::isfinite(value);
}

// Missing, unreadable and non-finite fields are all replaced by the fallback, so a caller cannot
// tell them from a real value equal to it.
double numberOr(const std::vector<std::string>& fields, size_t index, double fallback)
{
    double value = 0;
    return number(fields, index, value) ? value : fallback;
}

/// A whole-number field within [min, max], fallback when the field is empty; false for
/// anything else (a value such as 1e30 has no int to convert to).
bool integerField(const std::vector<std::string>& fields, size_t index, int min, int max, int fallback, int& value)
{
    if (index >= fields.size() || fields[index].empty()) {
        value = fallback;
        return true;
    }
    double raw = 0;
    // The range is tested on the double, before the cast, because converting a value that int
    // cannot hold is undefined. A fraction is cut off: 3.7 becomes 3.
    if (!number(fields, index, raw) || raw < min || raw > max) {
        return false;
    }
    value = static_cast<int>(raw);
    return true;
}

/// ddmm.mmmm (or dddmm.mmmm) to degrees.
double degreesFromNmea(double value)
{
    // The digits above the hundreds are whole degrees, the rest is minutes: 4807.038 gives 48 and
    // 7.038, hence 48 + 7.038 / 60 = 48.1173.
    const double degrees = std::floor(std::fabs(value) / 100.0);
    const double minutes = std::fabs(value) - degrees * 100.0;
    const double result = degrees + minutes / 60.0;
    return value < 0 ? -result : result;
}

/// Degrees to ddmm.mmmm with the hemisphere letter.
double nmeaFromDegrees(double degrees, char positive, char negative, char& hemisphere)
{
    // The sign moves into the letter and the number stays positive: -33.5 with 'N' and 'S' gives
    // 3330.0 and 'S'.
    hemisphere = degrees < 0 ? negative : positive;
    const double magnitude = std::fabs(degrees);
    const double whole = std::floor(magnitude);
    return whole * 100.0 + (magnitude - whole) * 60.0;
}

/// A coordinate field and its hemisphere field, in 1e-7 degrees; false when missing or out of range.
bool coordinate(const std::vector<std::string>& fields, size_t index, char negative, double limit, double& degrees)
{
    double raw = 0;
    if (!number(fields, index, raw)) {
        return false;
    }
    // The result is in plain degrees; toE7 does the scaling for the report. Only the negative
    // letter flips the sign, so a missing or different letter leaves the number as it was read.
    // The output is also written when the limit check fails, so use it only on true.
    degrees = degreesFromNmea(raw);
    if (index + 1 < fields.size() && !fields[index + 1].empty() && fields[index + 1][0] == negative) {
        degrees = -degrees;
    }
    return std::fabs(degrees) <= limit;
}

// The argument must already be limited to a valid coordinate: 180 degrees gives 1.8e9, which still
// fits in 32 bits.
int32_t toE7(double degrees)
{
    return static_cast<int32_t>(std::lround(degrees * 1e7));
}

int32_t toMm(double metres)
{
    // The 2e6 metre bound keeps the product at 2e9 or less, within int32_t. NaN, infinity and
    // larger values become 0.
    if (!std::isfinite(metres) || std::fabs(metres) > 2e6) {
        return 0;
    }
    return static_cast<int32_t>(std::lround(metres * 1000.0));
}

uint8_t azimuthByte(double degrees)
{
    // A full circle is scaled to 255 and cut to a whole number, so 90 degrees becomes 63. fmod
    // keeps the sign of its argument, hence the added turn for negative angles.
    double value = std::fmod(degrees, 360.0);
    if (value < 0) {
        value += 360.0;
    }
    return static_cast<uint8_t>(value * 255.0 / 360.0);
}

uint8_t clampByte(double value)
{
    // Written as a negation so that NaN, for which each comparison is false, also ends up as 0.
    if (!(value > 0)) {
        return 0;
    }
    return value >= 255 ? 255 : static_cast<uint8_t>(value);
}

} // namespace

// headingOffset is in radians: it is subtracted after the HDT heading has been converted from
// degrees.
GPSDriverAshtech::GPSDriverAshtech(GPSCallbackPtr callback, void* callbackUser, GPSPositionReport* positionReport,
                                   GPSSatelliteReport* satelliteReport, float headingOffset)
    : GPSBaseStationSupport(callback, callbackUser, positionReport, satelliteReport)
    , _headingOffset(headingOffset)
{
}

GPSDriverAshtech::~GPSDriverAshtech() = default;

int GPSDriverAshtech::reset(ResetKind)
{
    return -1;
}

// Returns the parser to searching for the start of a sentence or frame. The characters in
// _sentence are left alone, because decodeSentence reads them after parseOne has called this.
void GPSDriverAshtech::resetParser()
{
    _state = ParseState::Idle;
    _count = 0;
    if (_outputMode != GPSOutputMode::GPS) {
        readyRtcmAssembler(_rtcm);
    }
}

// A partial write counts as failure, so callers do not wait for an answer to a truncated command.
bool GPSDriverAshtech::writeCommand(const std::string& text)
{
    return writeDevice(text.data(), static_cast<int>(text.size())) == static_cast<int>(text.size());
}

// The outcome of the wait is dropped: a refused or unanswered command does not stop the sequence
// it belongs to.
void GPSDriverAshtech::commandWithReply(const std::string& text, ReplyKind kind)
{
    if (writeCommand(text)) {
        awaitReply(kind);
    }
}

int GPSDriverAshtech::awaitReply(ReplyKind kind)
{
    _replyKind = kind;
    _replyState = ReplyState::Waiting;
    // Waits can nest: a sentence handled during one wait may call startBaseOutput or
    // finishSurveyIn, which send commands of their own. Restoring the outer flag lets the outer
    // receive notice that _replyState is no longer Waiting and return, instead of reading on to
    // its time-out.
    const bool outerWait = _awaiting;
    _awaiting = true;
    const int64_t start = nowMs();
    // receive also returns for position and satellite reports, so it is called again until the
    // answer arrives, is refused or the time runs out.
    while (_replyState == ReplyState::Waiting) {
        const int64_t elapsed = nowMs() - start;
        if (elapsed >= kReplyTimeoutMs) {
            break;
        }
        // Half the remaining time: receive reads for twice its time-out.
        receive(static_cast<unsigned>(qMax<int64_t>(1, (kReplyTimeoutMs - elapsed + 1) / 2)));
    }
    _awaiting = outerWait;
    const bool received = _replyState == ReplyState::Received;
    // Back in Idle, a late answer is ignored, since decodeSentence accepts replies only while
    // Waiting.
    _replyState = ReplyState::Idle;
    return received ? 0 : -1;
}

int GPSDriverAshtech::configure(unsigned& baudrate, const ReceiverConfig& config)
{
    // The mode has to be set before resetParser, which uses it to decide whether to ready the RTCM
    // assembler. Clearing _configured keeps positions that arrive during the waits below from
    // starting the base output early.
    _outputMode = config.outputMode;
    _correctionOutputStarted = false;
    _configured = false;
    resetParser();
    _input.clear();

    static const unsigned kRates[] = {9600, 38400, 19200, 57600, 115200};
    bool found = false;
    for (const unsigned rate : kRates) {
        // A baudrate of 0 tries each rate in turn; any other value tries just that rate, and one
        // that is not in the list ends in -1. The rate that answered is written back to the
        // caller.
        if (baudrate != 0 && rate != baudrate) {
            continue;
        }
        setBaudrate(rate);
        for (int attempt = 0; attempt < 2 && !found; ++attempt) {
            // This query does two jobs: an answer proves the baud rate, and its port letter goes
            // into the output commands that follow.
            if (writeCommand("$PASHQ,PRT\r\n") && awaitReply(ReplyKind::Port) == 0) {
                found = true;
            }
        }
        if (found) {
            baudrate = rate;
            break;
        }
    }
    if (!found) {
        return -1;
    }

    // The answer sets _board, which selects the commands below and decides whether base output is
    // possible, so it must come before them.
    if (writeCommand("$PASHQ,RID\r\n") && awaitReply(ReplyKind::ReceiverId) != 0) {
        return -1;
    }

    commandWithReply("$PASHS,POP,20\r\n");
    if (_outputMode == GPSOutputMode::RTCM || _board != Board::MBTwo) {
        commandWithReply("$PASHS,SNS,SOL\r\n");
    } else {
        commandWithReply("$PASHS,SNS,DUO,2\r\n");
    }

    const char p = _portLetter;
    // The first two patterns switch output off, so they must precede the ones that switch single
    // sentences on.
    for (const char* pattern : {"$PASHS,NME,ALL,%c,OFF\r\n", "$PASHS,ATM,ALL,%c,OFF\r\n", "$PASHS,OUT,%c,ON\r\n",
                                "$PASHS,NME,ZDA,%c,ON,3\r\n", "$PASHS,NME,GST,%c,ON,3\r\n",
                                "$PASHS,NME,POS,%c,ON,0.05\r\n", "$PASHS,NME,GSV,%c,ON,1\r\n"}) {
        commandWithReply(format(pattern, p));
    }
    if (_outputMode != GPSOutputMode::RTCM && _board == Board::MBTwo) {
        commandWithReply(format("$PASHS,NME,HDT,%c,ON,0.05\r\n", p));
    }

    if (_outputMode == GPSOutputMode::RTCM && _board == Board::MBTwo) {
        // The base set-up follows with the first good position.
        reportSurveyInState(NAN, NAN, NAN, 0, SurveyInReport::Active);
    }
    // Set last: from here on, a complete position may make decodeSentence call startBaseOutput,
    // whose commands would otherwise mix with the ones above.
    _configured = true;
    return 0;
}

// NAN coordinates stand for a position that is not known. Flags of 0 mean neither active nor
// valid, which is how a failed set-up is reported.
void GPSDriverAshtech::reportSurveyInState(double latitude, double longitude, float altitude, uint32_t duration,
                                           uint8_t flags)
{
    SurveyInReport report;
    report.latitude = latitude;
    report.longitude = longitude;
    report.altitude = altitude;
    report.meanAccuracy = 0;
    report.duration = duration;
    report.flags = flags;
    reportSurveyIn(report);
}

void GPSDriverAshtech::startBaseOutput()
{
    // Set before the first command, because the waits below decode further position sentences, and
    // each of them would otherwise start the base output again. It also stays set after a failure,
    // so later positions do not repeat the attempt.
    _correctionOutputStarted = true;

    if (_baseSettings.type == BaseType::FixedPosition) {
        const FixedPositionSettings& fixed = _baseSettings.fixedPosition;
        char ns = 'N';
        char ew = 'E';
        const double lat = nmeaFromDegrees(fixed.latitude, 'N', 'S', ns);
        const double lon = nmeaFromDegrees(fixed.longitude, 'E', 'W', ew);
        const std::string text =
            format("$PASHS,POS,%.8f,%c,%.8f,%c,%.5f,PC1", lat, ns, lon, ew, static_cast<double>(fixed.altitude));
        bool written = false;
        // A command of 100 characters or more is not sent and is handled like a failed write.
        if (text.size() < 100) {
            written = writeCommand(text + "\r\n");
            if (written) {
                awaitReply(ReplyKind::Ack);
            }
        }
        if (!written) {
            // The receiver did not get the position: no base, no corrections.
            reportSurveyInState(NAN, NAN, NAN, 0, 0);
            return;
        }
        enableRtcmOutput(true);
        reportSurveyInState(fixed.latitude, fixed.longitude, fixed.altitude, 0, SurveyInReport::Valid);
        return;
    }

    // The averaging is under way before it is asked for: a receiver that has averaged already
    // may report its end while the commands below still wait for their replies.
    _surveyInReportedSeconds = 0;
    // A nonzero start time marks the averaging as running, and receive reports progress from it
    // until finishSurveyIn sets it to 0. Set after the command, it could overwrite that 0 and let
    // Active reports follow the final one.
    _surveyInStartUs = nowUs();
    reportSurveyInState(NAN, NAN, NAN, 0, SurveyInReport::Active);
    // Corrections are not switched on here; that happens in finishSurveyIn, when a receipt
    // containing FINISHED arrives.
    commandWithReply(format("$PASHS,POS,AVG,%i\r\n", static_cast<int>(_baseSettings.surveyIn.minimumDuration)),
                     ReplyKind::Receipt);
    commandWithReply("$PASHS,ANP,OWN,TRM55971.00\r\n");
    commandWithReply("$PASHS,STI,0001\r\n");
}

// Each command waits for its own answer, so with a silent receiver this call lasts for many reply
// time-outs.
void GPSDriverAshtech::enableRtcmOutput(bool withPositionOutput)
{
    const char p = _portLetter;
    if (withPositionOutput) {
        commandWithReply(format("$PASHS,NME,POS,%c,ON,0.2\r\n", p));
    }
    for (const char* pattern : {"$PASHS,RT3,1074,%c,ON,1\r\n", "$PASHS,RT3,1084,%c,ON,1\r\n",
                                "$PASHS,RT3,1094,%c,ON,1\r\n", "$PASHS,RT3,1114,%c,ON,1\r\n",
                                "$PASHS,RT3,1124,%c,ON,1\r\n", "$PASHS,RT3,1006,%c,ON,1\r\n",
                                "$PASHS,RT3,1033,%c,ON,31\r\n", "$PASHS,RT3,1013,%c,ON,1\r\n",
                                "$PASHS,RT3,1029,%c,ON,1\r\n", "$PASHS,RT3,1230,%c,ON\r\n",
                                "$PASHS,RT3,1005,%c,ON,1\r\n", "$PASHS,RT3,1077,%c,ON,1\r\n",
                                "$PASHS,RT3,1087,%c,ON,1\r\n"}) {
        commandWithReply(format(pattern, p));
    }
}

// Returns 1 for a new position, 2 for a complete satellite list, 0 when an awaited reply was
// settled and -1 on a time-out or read error. Queued bytes are handled before the clock is
// checked.
int GPSDriverAshtech::receive(unsigned timeoutMs)
{
    const int64_t start = nowMs();
    const int64_t limit = 2 * static_cast<int64_t>(timeoutMs);
    while (true) {
        while (!_input.empty()) {
            const uint8_t byte = _input.front();
            // The byte is removed before it is parsed, because decoding may call receive again;
            // the nested call then carries on with the next byte in order.
            _input.pop_front();
            const int length = parseOne(byte);
            if (length > 0) {
                const int result = decodeSentence(length);
                // Checked after decoding, so a sentence that ends the survey has already cleared
                // the start time. Progress goes out at most once per whole second: 2.4 s and 2.9 s
                // both count as 2, and only the first is reported.
                if (_surveyInStartUs != 0) {
                    const uint32_t seconds = static_cast<uint32_t>((nowUs() - _surveyInStartUs) / 1000000u);
                    if (seconds != _surveyInReportedSeconds) {
                        _surveyInReportedSeconds = seconds;
                        reportSurveyInState(NAN, NAN, NAN, seconds, SurveyInReport::Active);
                    }
                }
                if (result > 0) {
                    return result; // what follows stays for the next call
                }
            }
            // An answered or refused wait ends here, and the unread bytes stay in _input for the
            // next call.
            if (_awaiting && _replyState != ReplyState::Waiting) {
                return 0;
            }
        }

        const int64_t elapsed = nowMs() - start;
        if (elapsed > limit) {
            return -1;
        }
        uint8_t buffer[1024];
        // The wait is at least 1 ms, so a call with timeoutMs 0 can still pick up data that is
        // ready.
        const int read = readDevice(buffer, sizeof(buffer), static_cast<unsigned>(qMax<int64_t>(1, limit - elapsed)));
        if (read < 0) {
            return -1;
        }
        _input.insert(_input.end(), buffer, buffer + read);
        if (read == 0 && nowMs() - start >= limit) {
            return -1;
        }
    }
}

// Returns the length of a sentence whose checksum matches, otherwise 0. An RTCM frame can begin
// only in Idle; its bytes go to the assembler and do not end receive.
int GPSDriverAshtech::parseOne(uint8_t byte)
{
    switch (_state) {
    case ParseState::Idle:
        if (byte == '$') {
            _sentence[0] = '$';
            _count = 1;
            _state = ParseState::GotDollar;
        } else if (startRtcmFrame(_rtcm.get(), byte)) {
            _state = ParseState::Rtcm;
        }
        return 0;
    case ParseState::GotDollar:
        // A dollar sign inside a sentence means the earlier one was cut short, so collection
        // starts afresh from this one.
        if (byte == '$') {
            _count = 1;
            return 0;
        }
        // An overlong sentence is dropped whole, and its remaining bytes are skipped in Idle until
        // a new start is found.
        if (_count >= kSentenceLimit) {
            resetParser();
            return 0;
        }
        _sentence[_count++] = static_cast<char>(byte);
        if (byte == '*') {
            _state = ParseState::GotStar;
        }
        return 0;
    case ParseState::GotStar:
    case ParseState::GotFirstDigit: {
        if (_count >= kSentenceLimit) {
            resetParser();
            return 0;
        }
        _sentence[_count++] = static_cast<char>(byte);
        if (_state == ParseState::GotStar) {
            _state = ParseState::GotFirstDigit;
            return 0;
        }
        // XOR of everything between the dollar sign and the star, as upper-case hexadecimal.
        uint8_t checksum = 0;
        // _count includes the star and both digits, so the loop stops before the star. For "$A*41"
        // _count is 5, only 'A' (0x41) is summed, and the digits 4 and 1 match.
        for (int i = 1; i < _count - 3; ++i) {
            checksum ^= static_cast<uint8_t>(_sentence[i]);
        }
        static const char kHex[] = "0123456789ABCDEF";
        const bool good = _sentence[_count - 2] == kHex[checksum >> 4] && _sentence[_count - 1] == kHex[checksum & 0x0F];
        // Taken before resetParser sets _count to 0.
        const int length = good ? _count : 0;
        resetParser();
        return length;
    }
    case ParseState::Rtcm:
        assembleRtcmByte(
            *_rtcm, byte, _input, [this](const uint8_t* frame, int length) { reportRtcmFrame(frame, length); },
            [this] { resetParser(); });
        return 0;
    }
    return 0;
}

// Returns 1 when a position was stored, 2 when a satellite list is complete and 0 for everything
// else, including replies, which act through _replyState.
int GPSDriverAshtech::decodeSentence(int length)
{
    if (length < 7 || length > kSentenceLimit) {
        return 0;
    }
    // Works on a copy, because commands sent from here run receive again and overwrite _sentence.
    const std::string sentence(_sentence, static_cast<size_t>(length));
    const std::vector<std::string> fields = fieldsOf(sentence);
    const int commas = commaCount(sentence);
    const std::string type = sentence.substr(3, 3);
    GPSPositionReport* report = _positionReport;

    if (type == "ZDA" && commas == 6 && report) {
        // $xxZDA,hhmmss.ss,dd,mm,yyyy,zz,zz
        double time = 0, day = 0, month = 0, year = 0;
        if (number(fields, 1, time) && number(fields, 2, day) && number(fields, 3, month) && number(fields, 4, year)
            && time >= 0 && time < 240000 && year >= 1970 && year < 3000 && month >= 1 && month <= 12 && day >= 1 && day <= 31) {
            // The time is split by decimal digits: 123519.25 gives 12 h, 35 min, 19 s and a
            // fraction of 0.25, or 250000000 ns.
            const int hhmmss = static_cast<int>(time);
            std::tm tm {};
            tm.tm_year = static_cast<int>(year) - 1900;
            tm.tm_mon = static_cast<int>(month) - 1;
            tm.tm_mday = static_cast<int>(day);
            tm.tm_hour = hhmmss / 10000;
            tm.tm_min = (hhmmss / 100) % 100;
            tm.tm_sec = hhmmss % 100;
            // timegm reads the fields as UTC; mktime would apply the computer's time zone.
            const int64_t epoch = static_cast<int64_t>(timegm(&tm));
            const double fraction = time - hhmmss;
            if (epoch >= kEarliestUtcSeconds) {
                GPSTimeValue clock;
                clock.seconds = epoch;
                clock.nanoseconds = static_cast<int64_t>(fraction * 1e9);
                reportSystemClock(clock);
                report->timeUtcUsec = static_cast<uint64_t>(epoch) * 1000000u + static_cast<uint64_t>(fraction * 1e6);
            } else {
                report->timeUtcUsec = 0;
            }
        }
        _lastTimestampUs = nowUs();
        return 0;
    }

    // GGA serves only until a $PASHR,POS sentence has been seen. It has no speed and writes zeros,
    // which would otherwise overwrite the velocity from POS.
    if (type == "GGA" && commas == 14 && !_proprietaryPositionSeen && report) {
        // $xxGGA,time,lat,N,lon,E,quality,satellites,hdop,altitude,M,separation,M,age,station
        int quality = 0;
        if (!integerField(fields, 6, 0, 255, 0, quality)) {
            return 0;       // a sentence whose quality is no number of the field is not used
        }
        double latitude = 0, longitude = 0;
        // If either coordinate is unusable, both keep their previous values, so latitude and
        // longitude always belong together.
        if (coordinate(fields, 2, 'S', 90.0, latitude) && coordinate(fields, 4, 'W', 180.0, longitude)) {
            report->lat = toE7(latitude);
            report->lon = toE7(longitude);
        }
        report->altMsl = toMm(numberOr(fields, 9, 0));
        // Quality 1 becomes 3, 2 becomes 4 and 4 becomes 6. Quality 5 (RTK float) stays 5, since
        // adding 2 would place it above RTK fixed.
        report->fixType = static_cast<uint8_t>(quality == 0 ? 0 : quality == 5 ? 5 : qBound(0, quality + 2, 255));
        report->velNorth = 0;
        report->velEast = 0;
        report->velDown = 0;
        report->groundSpeed = 0;
        report->courseOverGround = 0;
        report->velocityValid = true;
        report->courseAccuracy = 0.1f;
        report->timestamp = nowUs();
        return 1;
    }

    if (sentence.compare(0, 7, "$GPHDT,") == 0 && commas == 2 && report) {
        double degrees = 0;
        if (number(fields, 1, degrees)) {
            double heading = degrees * kPi / 180.0 - _headingOffset;
            // Angles above half a turn become negative: with no offset, 270 degrees is 4.712 and
            // becomes -1.571.
            if (heading > kPi) {
                heading -= 2 * kPi;
            }
            report->heading = static_cast<float>(heading);
        }
        return 0;
    }

    if (sentence.compare(0, 11, "$PASHR,POS,") == 0 && commas == 18 && report) {
        // $PASHR,POS,mode,satellites,time,lat,N,lon,E,altitude,age,course,speed,vertical,pdop,hdop,vdop,tdop,version
        int mode = 0;
        if (!integerField(fields, 2, 0, 255, 0, mode)) {
            return 0;       // a sentence whose mode is no number of the field is not used
        }
        // Set even when the position fields are empty, so from the first such sentence on GGA is
        // no longer used.
        _proprietaryPositionSeen = true;
        double latitude = 0, longitude = 0, altitude = 0;
        const bool haveLat = coordinate(fields, 5, 'S', 90.0, latitude);
        const bool haveLon = coordinate(fields, 7, 'W', 180.0, longitude);
        const bool haveAlt = number(fields, 9, altitude) && std::fabs(altitude) < 1e6;
        if (haveLat && haveLon && haveAlt) {
            // Modes outside the listed pairs are shifted by 3, so 0 gives 3, 1 gives 4, 2 gives 5
            // and 3 gives 6.
            if (mode == 9 || mode == 10) {
                report->fixType = 4;
            } else if (mode == 12 || mode == 22) {
                report->fixType = 5;
            } else if (mode == 13 || mode == 23) {
                report->fixType = 6;
            } else {
                report->fixType = static_cast<uint8_t>(qBound(0, mode + 3, 255));
            }
            report->lat = toE7(latitude);
            report->lon = toE7(longitude);
            report->altMsl = toMm(altitude);
        } else {
            // An incomplete position is marked by fix type 0 alone; the coordinates and altitude
            // of the previous one remain in the report.
            report->fixType = 0;
        }
        const double course = numberOr(fields, 11, 0) * kPi / 180.0;
        const double speed = numberOr(fields, 12, 0) / kKnotsPerMps;
        report->groundSpeed = static_cast<float>(speed);
        // The course is clockwise from north, so cosine gives north and sine gives east: at 90
        // degrees all the speed is in velEast.
        report->velNorth = static_cast<float>(speed * std::cos(course));
        report->velEast = static_cast<float>(speed * std::sin(course));
        // The sign is turned because the report counts downward motion as positive.
        report->velDown = static_cast<float>(-numberOr(fields, 13, 0));
        report->courseOverGround = static_cast<float>(course);
        report->velocityValid = true;
        report->courseAccuracy = 0.1f;
        report->hdop = static_cast<float>(numberOr(fields, 15, 0));
        report->vdop = static_cast<float>(numberOr(fields, 16, 0));
        report->timestamp = nowUs();

        // Placed after the report is filled, because startBaseOutput waits for replies and further
        // sentences may update the same report before this call returns 1.
        if (haveLat && haveLon && haveAlt && _configured && _outputMode == GPSOutputMode::RTCM
            && _board == Board::MBTwo && !_correctionOutputStarted) {
            startBaseOutput();
        }
        return 1;
    }

    if (type == "GST" && commas == 8 && report) {
        // $xxGST,time,rms,major,minor,orientation,latitude error,longitude error,altitude error
        const double latError = numberOr(fields, 6, 0);
        const double lonError = numberOr(fields, 7, 0);
        // The two errors combine as a right triangle: 3 m and 4 m give 5 m.
        report->horizontalAccuracy = static_cast<float>(std::sqrt(latError * latError + lonError * lonError));
        report->verticalAccuracy = static_cast<float>(numberOr(fields, 8, 0));
        report->speedAccuracy = 0;
        return 0;
    }

    if (sentence.compare(0, 6, "$GPGSV") == 0) {
        // $GPGSV,total,number,satellites,{prn,elevation,azimuth,snr} x 4
        int total = 0, current = 0, count = 0;
        if (!integerField(fields, 1, 0, 99, 0, total) || !integerField(fields, 2, 0, 99, 0, current)
            || !integerField(fields, 3, 0, 255, 0, count)) {
            return 0;
        }
        // Sentence numbers start at 1; this check keeps the slot computed below from going
        // negative.
        if (current < 1 || current > total || !_satelliteReport) {
            return 0;
        }
        GPSSatelliteReport& satellites = *_satelliteReport;
        for (int i = 0; i < 4; ++i) {
            // Each sentence carries up to four satellites: in sentence 2, the second group (i = 1)
            // goes to slot 5 and starts at field 8. Groups without a PRN and slots past the array
            // are skipped.
            const int slot = (current - 1) * 4 + i;
            const size_t base = 4 + static_cast<size_t>(i) * 4;
            double prn = 0;
            if (slot >= GPSSatelliteReport::kMaxSatellites || !number(fields, base, prn)) {
                continue;
            }
            satellites.svid[slot] = clampByte(prn);
            satellites.prn[slot] = clampByte(prn);
            satellites.elevation[slot] = clampByte(numberOr(fields, base + 1, 0));
            satellites.azimuth[slot] = azimuthByte(numberOr(fields, base + 2, 0));
            satellites.snr[slot] = clampByte(numberOr(fields, base + 3, 0));
            satellites.used[slot] = satellites.snr[slot] > 0 ? 1 : 0;
        }
        // Only the last sentence of the series publishes the count and time stamp, so the caller
        // is told once per list.
        if (current == total) {
            satellites.count = static_cast<uint8_t>(qBound(0, count, int(GPSSatelliteReport::kMaxSatellites)));
            satellites.timestamp = nowUs();
            return 2;
        }
        return 0;
    }

    // A refusal ends a wait of any kind at once, rather than letting it run into the time-out.
    if (sentence.compare(0, 10, "$PASHR,NAK") == 0) {
        if (_replyState == ReplyState::Waiting) {
            _replyState = ReplyState::Refused;
        }
        return 0;
    }
    if (sentence.compare(0, 10, "$PASHR,ACK") == 0) {
        if (_replyState == ReplyState::Waiting && _replyKind == ReplyKind::Ack) {
            _replyState = ReplyState::Received;
        }
        return 0;
    }
    if (sentence.compare(0, 11, "$PASHR,PRT,") == 0 && commas == 3) {
        if (_replyState == ReplyState::Waiting && _replyKind == ReplyKind::Port) {
            _replyState = ReplyState::Received;
            // The prefix is 11 characters long, so index 11 is the first character after it.
            _portLetter = sentence[11];
        }
        return 0;
    }
    if (sentence.compare(0, 11, "$PASHR,RID,") == 0) {
        if (_replyState == ReplyState::Waiting && _replyKind == ReplyKind::ReceiverId) {
            _replyState = ReplyState::Received;
            _board = sentence.compare(11, 3, "MB2") == 0 ? Board::MBTwo : Board::Other;
        }
        return 0;
    }
    if (sentence.compare(0, 15, "$PASHR,RECEIPT,") == 0) {
        if (_replyState == ReplyState::Waiting && _replyKind == ReplyKind::Receipt) {
            _replyState = ReplyState::Received;
        }
        // The same sentence type confirms the averaging command and announces its end, so the end
        // is handled whether or not a wait is running.
        if (sentence.find("FINISHED,") != std::string::npos) {
            finishSurveyIn(sentence);
        }
        return 0;
    }
    return 0;
}

void GPSDriverAshtech::finishSurveyIn(const std::string& sentence)
{
    // Cleared first, so that the waits in enableRtcmOutput do not send further progress reports.
    _surveyInStartUs = 0;
    if (sentence.find("ERR") != std::string::npos) {
        reportSurveyInState(NAN, NAN, NAN, 0, 0);
        return;
    }
    // ...,FINISHED,<field>,lat,N,lon,E,altitude
    const std::vector<std::string> fields = fieldsOf(sentence);
    size_t finished = 0;
    // The position is located relative to the FINISHED field: at index 5, latitude is 7, longitude
    // 9 and altitude 11. Without such a field the index ends past the list, and the lookups below
    // fail on their bounds checks.
    while (finished < fields.size() && fields[finished] != "FINISHED") {
        ++finished;
    }
    double latitude = NAN, longitude = NAN, altitude = NAN;
    double lat = 0, lon = 0;
    if (coordinate(fields, finished + 2, 'S', 90.0, lat) && coordinate(fields, finished + 4, 'W', 180.0, lon)) {
        latitude = lat;
        longitude = lon;
    }
    // An empty or absent altitude leaves NAN in place, which is then reported as unknown.
    number(fields, finished + 6, altitude);
    reportSurveyInState(latitude, longitude, static_cast<float>(altitude), _surveyInReportedSeconds, SurveyInReport::Valid);
    enableRtcmOutput(true);
}
