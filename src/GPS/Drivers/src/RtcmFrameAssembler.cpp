/*
 * Collects one RTCM3 frame byte by byte, learns its length from the three header bytes and checks
 * the CRC once the last byte is in. After a good or a rejected frame no more bytes are taken until
 * reset(). The rejected bytes stay in the buffer until then, so rejectedTail() must be called
 * before reset().
 */
#include "RtcmFrameAssembler.h"

#include "GPSHelper.h"

#include <cstring>

RtcmFrameAssembler::RtcmFrameAssembler()
{
    reset();
}

void RtcmFrameAssembler::reset()
{
    if (!_buffer) {
        _buffer.reset(new uint8_t[kInitialCapacity]);
        _capacity = kInitialCapacity;
    }
    _position = 0;
    // The real length is unknown before the header is in; the capacity stands in for it so that
    // addByte accepts the first bytes.
    _frameLength = _capacity;
    _rejected = false;
}

bool RtcmFrameAssembler::addByte(uint8_t byte)
{
    if (_rejected || _position >= _frameLength) {
        return false;
    }
    _buffer[_position++] = byte;

    if (_position == 3) {
        // Header bytes D3 01 2C give a payload of 300 and a frame of 306 bytes, so the initial
        // 300-byte buffer is replaced by one of 306.
        const uint16_t payloadLength = static_cast<uint16_t>(((_buffer[1] & 0x03) << 8) | _buffer[2]);
        const uint16_t frameLength = static_cast<uint16_t>(payloadLength + kFrameOverhead);
        if (frameLength > _capacity) {
            std::unique_ptr<uint8_t[]> larger(new uint8_t[frameLength]);
            // Only the header has arrived at this point, so three bytes are all there is to keep.
            std::memcpy(larger.get(), _buffer.get(), 3);
            _buffer = std::move(larger);
            _capacity = frameLength;
        }
        _frameLength = frameLength;
    }

    if (_position < 3 || _position < _frameLength) {
        return false;
    }

    const size_t crcOffset = _frameLength - 3u;
    const uint32_t received = (static_cast<uint32_t>(_buffer[crcOffset]) << 16)
                            | (static_cast<uint32_t>(_buffer[crcOffset + 1]) << 8)
                            | _buffer[crcOffset + 2];
    if (crc24q(_buffer.get(), crcOffset) == received) {
        return true;
    }
    ++_badFrames;
    _rejected = true;
    qCWarning(RTKGPSLog) << "RTCM3 frame with a bad CRC dropped, length" << _frameLength
                             << "dropped so far" << _badFrames;
    return false;
}

std::vector<uint8_t> RtcmFrameAssembler::rejectedTail() const
{
    if (!_rejected || _position < 1) {
        return {};
    }
    return std::vector<uint8_t>(_buffer.get() + 1, _buffer.get() + _position);
}

uint32_t RtcmFrameAssembler::crc24q(const uint8_t* data, size_t length)
{
    uint32_t crc = 0;
    for (size_t i = 0; i < length; ++i) {
        crc ^= static_cast<uint32_t>(data[i]) << 16;
        for (int bit = 0; bit < 8; ++bit) {
            crc <<= 1;
            // Bit 24 is the one just shifted out of the 24-bit remainder; the polynomial includes
            // that bit, so the XOR also clears it.
            if (crc & 0x1000000u) {
                crc ^= 0x1864CFBu;
            }
        }
    }
    return crc & 0xFFFFFFu;
}
