/*
 * Splits a receiver's byte stream into UBX messages and RTCM3 frames with a state machine that
 * takes one byte per step. Bytes pass through a queue, so those put back after a rejected RTCM3
 * frame are parsed before newer ones. The handler chooses a message's treatment once its length is
 * known, sees the payload as it arrives and gets the final call only when both checksum bytes
 * match.
 */
#include "UbxFrameParser.h"

UbxFrameParser::UbxFrameParser(Handler& handler)
    : _handler(handler)
{
}

void UbxFrameParser::enableRtcm()
{
    if (!_rtcm) {
        _rtcm = std::make_unique<RtcmFrameAssembler>();
    }
}

// The queue is left alone, because a reset in the middle of parsing must not lose bytes still
// waiting there.
void UbxFrameParser::reset()
{
    _state = State::Sync1;
    _checksum = {};
    _messageId = 0;
    _payloadLength = 0;
    _payloadCount = 0;
    _handling = Handling::Ignore;
    if (_rtcm) {
        _rtcm->reset();
    }
}

int UbxFrameParser::parse(uint8_t byte)
{
    // The bytes behind a false RTCM preamble are parsed again in order, without recursion.
    return _queue.parse(byte, [this](uint8_t next) { return parseOne(next); });
}

int UbxFrameParser::parseOne(uint8_t byte)
{
    switch (_state) {
    case State::Sync1:
        if (byte == UbxFraming::kSync1) {
            _state = State::Sync2;
        } else if (startRtcmFrame(_rtcm.get(), byte)) {
            _state = State::Rtcm;
        }
        return 0;
    case State::Sync2:
        if (byte == UbxFraming::kSync2) {
            _state = State::Class;
        } else {
            // After the reset the state is Sync1, which never calls back here, so the recursion
            // goes one level deep. With sync1, sync1, sync2 the second byte thus still opens a
            // frame.
            reset();
            // The byte may itself start the next frame.
            return parseOne(byte);
        }
        return 0;
    case State::Class:
        _checksum.add(byte);
        _messageId = byte;
        _state = State::Id;
        return 0;
    case State::Id:
        _checksum.add(byte);
        // The class sits in the low byte and the id in the high byte: class 0x01 with id 0x07
        // gives 0x0701.
        _messageId = static_cast<uint16_t>(_messageId | (byte << 8));
        _state = State::Length1;
        return 0;
    case State::Length1:
        _checksum.add(byte);
        _payloadLength = byte;
        _state = State::Length2;
        return 0;
    case State::Length2:
        _checksum.add(byte);
        _payloadLength = static_cast<uint16_t>(_payloadLength | (byte << 8));
        _payloadCount = 0;
        _handling = _handler.messageStart(_messageId, _payloadLength);
        if (_handling == Handling::Disable || _handling == Handling::Error) {
            // The rest of a dropped message is not skipped by length; its bytes are scanned like
            // any others for a frame start.
            reset();
        } else {
            // An empty message must bypass Payload, since that state consumes a byte before it
            // compares the count.
            _state = _payloadLength == 0 ? State::ChecksumA : State::Payload;
        }
        return 0;
    case State::Payload:
        _checksum.add(byte);
        // The checksum is still unverified here, so these bytes count as provisional until
        // messageDone.
        _handler.payloadByte(_messageId, _payloadCount, byte);
        if (++_payloadCount >= _payloadLength) {
            _state = State::ChecksumA;
        }
        return 0;
    case State::ChecksumA:
        if (byte != _checksum.a) {
            ++_checksumErrors;
            reset();
        } else {
            _state = State::ChecksumB;
        }
        return 0;
    case State::ChecksumB: {
        int result = 0;
        if (byte != _checksum.b) {
            ++_checksumErrors;
        } else {
            // Bytes fed to parse() from inside this call are only queued, and are parsed after the
            // reset below.
            result = _handler.messageDone(_messageId, _payloadLength, _handling);
        }
        reset();
        return result;
    }
    case State::Rtcm:
        assembleRtcmByte(
            *_rtcm, byte, _queue.pending(), [this](const uint8_t* frame, int length) { _handler.rtcmFrame(frame, length); },
            [this] { reset(); });
        return 0;
    }
    return 0;
}
