#pragma once

#include "RtcmFrameAssembler.h"
#include "UbxFraming.h"

#include <cstdint>
#include <memory>

/// The byte-at-a-time parser of a u-blox receiver's stream: UBX frames with their checksums
/// and, while idle between frames, RTCM3 frames (once RTCM output is on). What a message means
/// is the handler's business; the parser only frames and checks.
class UbxFrameParser
{
public:
    enum class State { Sync1, Sync2, Class, Id, Length1, Length2, Payload, ChecksumA, ChecksumB, Rtcm };
    enum class Handling { Handle, Ignore, Disable, Error };

    class Handler
    {
    public:
        virtual ~Handler() = default;
        /// After the length: how to treat the message. Disable and Error drop it at once.
        virtual Handling messageStart(uint16_t messageId, uint16_t payloadLength) = 0;
        /// One payload byte (only for Handle and Ignore), @p index from 0.
        virtual void payloadByte(uint16_t messageId, uint16_t index, uint8_t byte) = 0;
        /// A message with a good checksum was received; its result is the parser's result.
        virtual int messageDone(uint16_t messageId, uint16_t payloadLength, Handling handling) = 0;
        /// A complete RTCM3 frame whose CRC holds.
        virtual void rtcmFrame(const uint8_t* frame, int length) = 0;
    };

    explicit UbxFrameParser(Handler& handler);

    /// From now on a 0xD3 between UBX frames starts an RTCM3 frame.
    void enableRtcm();
    bool rtcmEnabled() const { return static_cast<bool>(_rtcm); }
    const RtcmFrameAssembler* rtcmAssembler() const { return _rtcm.get(); }

    /// Feeds one byte; the OR of the results of the messages it completed (0 if none).
    int parse(uint8_t byte);
    /// Back to waiting for the first sync byte (or an RTCM preamble).
    void reset();

    State state() const { return _state; }
    /// UBX frames dropped for a bad checksum since construction.
    uint32_t checksumErrors() const { return _checksumErrors; }

private:
    int parseOne(uint8_t byte);

    Handler& _handler;
    State _state = State::Sync1;
    UbxFraming::Checksum _checksum;
    uint16_t _messageId = 0;
    uint16_t _payloadLength = 0;
    uint16_t _payloadCount = 0;
    Handling _handling = Handling::Ignore;
    uint32_t _checksumErrors = 0;
    std::unique_ptr<RtcmFrameAssembler> _rtcm;
    ParserByteQueue _queue;
};
