#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

/// Lifts one RTCM3 frame (preamble 0xD3, 6 reserved bits and a 10-bit payload length, the
/// payload, a 24-bit CRC-24Q) out of a receiver's byte stream, one byte at a time.
///
/// A driver's idle parser hands the 0xD3 preamble and every following byte to addByte. The
/// buffer starts at 300 bytes and grows to exactly length + 6 when a longer frame announces
/// itself; it never shrinks. A complete frame is handed on only when its CRC-24Q holds. A frame
/// with a bad CRC is dropped and counted: rejected() then answers true and rejectedTail() holds
/// the bytes that followed the false preamble, which the driver parses again so that the next
/// 0xD3 (or one of its own messages) is found.
class RtcmFrameAssembler
{
public:
    static constexpr uint16_t kInitialCapacity = 300;
    static constexpr uint16_t kFrameOverhead   = 6;   ///< 3 header bytes and 3 CRC bytes
    static constexpr uint8_t  kPreamble        = 0xD3;

    RtcmFrameAssembler();

    /// Allocates the first buffer if there is none; the fill position goes back to 0 and the
    /// frame length to the capacity. A rejected frame is forgotten.
    void reset();

    /// Stores one byte. True when it completed a frame whose CRC-24Q is correct; false while the
    /// frame is incomplete and when the completed frame was dropped (see rejected()).
    bool addByte(uint8_t byte);

    /// True after addByte completed a frame whose CRC did not match; the assembler then takes no
    /// more bytes until reset().
    bool rejected() const { return _rejected; }
    /// The bytes after the false preamble of a rejected frame (empty otherwise).
    std::vector<uint8_t> rejectedTail() const;
    /// Frames dropped for a bad CRC since construction.
    uint32_t badFrameCount() const { return _badFrames; }

    const uint8_t* buffer() const { return _buffer.get(); }
    uint16_t position() const { return _position; }
    uint16_t capacity() const { return _capacity; }

    /// CRC-24Q (polynomial 0x1864CFB, initial value 0) of @p length bytes.
    static uint32_t crc24q(const uint8_t* data, size_t length);

private:
    std::unique_ptr<uint8_t[]> _buffer;
    uint16_t _capacity    = 0;
    uint16_t _position    = 0;
    uint16_t _frameLength = 0;
    bool     _rejected    = false;
    uint32_t _badFrames   = 0;
};

/// Makes the assembler where there is none yet and readies it for the next frame (a driver's
/// parser going back to idle while RTCM output is on).
inline void readyRtcmAssembler(std::unique_ptr<RtcmFrameAssembler>& rtcm)
{
    if (!rtcm) {
        rtcm = std::make_unique<RtcmFrameAssembler>();
    }
    rtcm->reset();
}

/// The idle state of a driver's parser: with an assembler (RTCM output on), a preamble starts an
/// RTCM3 frame. True when it did.
inline bool startRtcmFrame(RtcmFrameAssembler* rtcm, uint8_t byte)
{
    if (!rtcm || byte != RtcmFrameAssembler::kPreamble) {
        return false;
    }
    rtcm->reset();
    rtcm->addByte(byte);
    return true;
}

/// The RTCM state of a driver's byte-at-a-time parser: @p byte goes to @p rtcm. A complete frame
/// is handed to @p onFrame (buffer, length) and then @p resetParser runs; a rejected one runs
/// @p resetParser and puts the bytes behind its false preamble at the front of @p reparse, to be
/// parsed again in order.
template <typename OnFrame, typename ResetParser>
void assembleRtcmByte(RtcmFrameAssembler& rtcm, uint8_t byte, std::deque<uint8_t>& reparse, OnFrame&& onFrame,
                      ResetParser&& resetParser)
{
    if (rtcm.addByte(byte)) {
        onFrame(rtcm.buffer(), static_cast<int>(rtcm.position()));
        resetParser();
    } else if (rtcm.rejected()) {
        const std::vector<uint8_t> tail = rtcm.rejectedTail();
        resetParser();
        reparse.insert(reparse.begin(), tail.begin(), tail.end());
    }
}

/// The bytes a driver's parser takes one at a time, with those it puts back (see
/// assembleRtcmByte) parsed again first, in order and without recursion.
class ParserByteQueue
{
public:
    /// Parses @p byte, and what is put back on the way, with @p parseOne (int(uint8_t)): the OR of
    /// the positive results, else the first negative one, else 0. Called again from within
    /// parseOne, it only queues the byte.
    template <typename ParseOne>
    int parse(uint8_t byte, ParseOne&& parseOne)
    {
        _pending.push_back(byte);
        if (_parsing) {
            return 0;
        }
        _parsing = true;
        int result = 0;
        while (!_pending.empty()) {
            const uint8_t next = _pending.front();
            _pending.pop_front();
            const int one = parseOne(next);
            if (one > 0) {
                result |= one;
            } else if (one < 0 && result == 0) {
                result = one;
            }
        }
        _parsing = false;
        return result;
    }

    /// Where assembleRtcmByte puts bytes back.
    std::deque<uint8_t>& pending() { return _pending; }

private:
    std::deque<uint8_t> _pending;
    bool _parsing = false;
};
