/*
 * Builds a complete UBX message in one buffer: frame sizes it, lets header fill the first six
 * bytes, copies the payload and appends the sums from checksum.
 */
#include "UbxFraming.h"

namespace UbxFraming {

void header(uint16_t messageId, uint16_t payloadLength, uint8_t out[kHeaderLength])
{
    out[0] = kSync1;
    out[1] = kSync2;
    out[2] = messageClass(messageId);
    out[3] = messageIdByte(messageId);
    out[4] = static_cast<uint8_t>(payloadLength & 0xFF);
    out[5] = static_cast<uint8_t>(payloadLength >> 8);
}

Checksum checksum(uint16_t messageId, const uint8_t* payload, uint16_t payloadLength)
{
    uint8_t head[kHeaderLength];
    header(messageId, payloadLength, head);
    Checksum sum;
    // Skipping the two sync bytes leaves class, id and both length bytes, which must be summed
    // before the payload.
    sum.add(head + 2, kHeaderLength - 2);
    if (payload) {
        sum.add(payload, payloadLength);
    }
    return sum;
}

std::vector<uint8_t> frame(uint16_t messageId, const uint8_t* payload, uint16_t payloadLength)
{
    // The length is zeroed before the header is written, so the announced length matches the bytes
    // that follow.
    if (!payload) {
        payloadLength = 0;
    }
    std::vector<uint8_t> bytes(kHeaderLength + payloadLength + kChecksumLength);
    header(messageId, payloadLength, bytes.data());
    for (uint16_t i = 0; i < payloadLength; ++i) {
        bytes[kHeaderLength + i] = payload[i];
    }
    const Checksum sum = checksum(messageId, payload, payloadLength);
    bytes[kHeaderLength + payloadLength] = sum.a;
    bytes[kHeaderLength + payloadLength + 1] = sum.b;
    return bytes;
}

} // namespace UbxFraming
