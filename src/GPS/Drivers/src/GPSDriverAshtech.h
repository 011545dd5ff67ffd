#pragma once

#include "GPSHelper.h"
#include "RtcmFrameAssembler.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

/// Drives Trimble receivers through the Ashtech command set ("$PASHQ" queries, "$PASHS" settings,
/// "$PASHR" replies) and reads their NMEA sentences. The MB-Two board is made an RTK base
/// (averaged or fixed position, then RTCM3 output); other boards only report positions.
///
/// Waiting is done through the callback's reads; elapsed time comes from the installed
/// ProtocolTimeSource. Bytes that follow a decoded sentence within a read are kept for the next
/// receive().
class GPSDriverAshtech : public GPSBaseStationSupport
{
public:
    enum class Board : uint8_t { Other = 0, MBTwo = 1 };

    static constexpr unsigned kReplyTimeoutMs = 200;
    static constexpr uint16_t kSentenceLimit  = 507;
    static constexpr double   kKnotsPerMps    = 1.9438446;

    GPSDriverAshtech(GPSCallbackPtr callback, void* callbackUser, GPSPositionReport* positionReport,
                     GPSSatelliteReport* satelliteReport, float headingOffset = 0);
    ~GPSDriverAshtech() override;

    int  configure(unsigned& baudrate, const ReceiverConfig& config) override;
    int  receive(unsigned timeoutMs) override;
    /// Not supported.
    int  reset(ResetKind kind) override;
    bool acceptsRtcmInput() const override { return true; }

    Board board() const { return _board; }
    char  portLetter() const { return _portLetter; }
    bool  configured() const { return _configured; }
    bool  correctionOutputStarted() const { return _correctionOutputStarted; }

private:
    enum class ReplyKind : uint8_t { Ack = 0, Port = 1, ReceiverId = 2, Receipt = 3 };
    enum class ReplyState : uint8_t { Idle, Waiting, Refused, Received };
    enum class ParseState : uint8_t { Idle, GotDollar, GotStar, GotFirstDigit, Rtcm };

    int  awaitReply(ReplyKind kind);
    /// Writes the command; true when it was written completely.
    bool writeCommand(const std::string& text);
    /// Writes the command and, when it was written completely, waits for a reply (ignored).
    void commandWithReply(const std::string& text, ReplyKind kind = ReplyKind::Ack);
    /// One byte; the length of a sentence it completed with a good checksum, else 0.
    int  parseOne(uint8_t byte);
    int  decodeSentence(int length);
    void startBaseOutput();
    void enableRtcmOutput(bool withPositionOutput);
    void finishSurveyIn(const std::string& sentence);
    void reportSurveyInState(double latitude, double longitude, float altitude, uint32_t duration, uint8_t flags);
    void resetParser();

    bool     _correctionOutputStarted = false;
    bool     _configured = false;
    bool     _proprietaryPositionSeen = false;
    char     _portLetter = 'A';
    char     _sentence[kSentenceLimit + 1] = {};
    uint16_t _count = 0;
    uint64_t _lastTimestampUs = 0;
    float    _headingOffset = 0;
    uint64_t _surveyInStartUs = 0;
    uint32_t _surveyInReportedSeconds = 0;
    ReplyKind  _replyKind = ReplyKind::Ack;
    ReplyState _replyState = ReplyState::Idle;
    Board    _board = Board::Other;
    ParseState _state = ParseState::Idle;
    GPSOutputMode _outputMode = GPSOutputMode::GPS;
    std::unique_ptr<RtcmFrameAssembler> _rtcm;

    /// Bytes read but not yet parsed, in order: kept for the next receive (or a reply wait that
    /// starts while a sentence is being handled); the bytes behind a false RTCM preamble go back
    /// to its front.
    std::deque<uint8_t> _input;
    bool     _awaiting = false;
};
