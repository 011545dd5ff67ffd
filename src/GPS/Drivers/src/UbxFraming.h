#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

/// UBX frame layout: 0xB5 0x62, class, id, payload length (uint16, little-endian), payload,
/// checksum A and B (8-bit Fletcher sums over class, id, length and payload).
namespace UbxFraming {

constexpr uint8_t kSync1 = 0xB5;
constexpr uint8_t kSync2 = 0x62;
constexpr size_t kHeaderLength = 6;
constexpr size_t kChecksumLength = 2;
/// The largest payload the length field can announce.
constexpr size_t kMaxPayloadLength = 0xFFFF;

/// A message inside the driver: class OR (id shifted left 8).
constexpr uint16_t messageId(uint8_t messageClass, uint8_t id)
{
    return static_cast<uint16_t>(messageClass | (id << 8));
}
constexpr uint8_t messageClass(uint16_t messageId) { return static_cast<uint8_t>(messageId & 0xFF); }
constexpr uint8_t messageIdByte(uint16_t messageId) { return static_cast<uint8_t>(messageId >> 8); }

/// Running 8-bit Fletcher checksum.
struct Checksum {
    uint8_t a = 0;
    uint8_t b = 0;

    void add(uint8_t byte)
    {
        a = static_cast<uint8_t>(a + byte);
        b = static_cast<uint8_t>(b + a);
    }
    void add(const uint8_t* data, size_t length)
    {
        for (size_t i = 0; i < length; ++i) {
            add(data[i]);
        }
    }
};

/// The 6 header bytes of a message with @p payloadLength payload bytes.
void header(uint16_t messageId, uint16_t payloadLength, uint8_t out[kHeaderLength]);

/// The checksum of a message: over the header bytes after the sync bytes and the payload.
Checksum checksum(uint16_t messageId, const uint8_t* payload, uint16_t payloadLength);

/// A whole frame, sync to checksum. @p payload may be null when @p payloadLength is 0.
std::vector<uint8_t> frame(uint16_t messageId, const uint8_t* payload, uint16_t payloadLength);

} // namespace UbxFraming
