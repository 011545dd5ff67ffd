/*
 * Host bytes pass through the UBX parser, whose callbacks collect one payload at a time; each
 * finished message is recorded and then handed to answer(), which decides on silence, ACK-NAK or
 * ACK-ACK and applies the effect. The simulated line speed is the state that ties this together:
 * bytes are parsed only while it equals the port's speed, and an accepted port configuration
 * changes it. The static builders make frames and payloads without touching that state.
 */
#include "MockUbxReceiver.h"

#include "RtcmFrameAssembler.h"
#include "UbxFraming.h"

namespace {

constexpr uint16_t kAckNak    = UbxFraming::messageId(0x05, 0x00);
constexpr uint16_t kAckAck    = UbxFraming::messageId(0x05, 0x01);
constexpr uint16_t kCfgPrt    = UbxFraming::messageId(0x06, 0x00);
constexpr uint16_t kCfgMsg    = UbxFraming::messageId(0x06, 0x01);
constexpr uint16_t kCfgRst    = UbxFraming::messageId(0x06, 0x04);
constexpr uint16_t kCfgValset = UbxFraming::messageId(0x06, 0x8A);
constexpr uint16_t kMonVer    = UbxFraming::messageId(0x0A, 0x04);
// Bits 28 to 30 of a key give the size of its value: 4 here means four bytes, 2 in the next key
// means one byte.
constexpr uint32_t kUart1Baudrate = 0x40520001;
constexpr uint32_t kMsgoutRtcm1005Uart1 = 0x209102BE;

// Little-endian read, highest byte first: 00 C2 01 00 gives 0x0001C200 = 115200. The caller must
// have checked that four bytes exist at the offset. The cast to uint8_t keeps bytes from 0x80 up
// from being sign-extended into the higher bits.
uint32_t readU32(const QByteArray& bytes, int offset)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | static_cast<uint8_t>(bytes.at(offset + i));
    }
    return value;
}

void appendU32(QByteArray& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes.append(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

// Cutting comes first, so the padding length is never negative: "00080000" in a field of 10 gets
// two NULs, and a text of 30 or more in a field of 30 gets none.
QByteArray field(const QByteArray& text, int size)
{
    QByteArray out = text.left(size);
    out.append(QByteArray(size - out.size(), '\0'));
    return out;
}

} // namespace

MockUbxReceiver::MockUbxReceiver(GPSTestLine& port, Generation generation, int baud)
    : _port(port)
    , _generation(generation)
    , _baud(baud)
    , _parser(*this)
{
    // Only the legacy branch replaces the hardware text; generation 9 keeps the member's default.
    // The setters can override both texts afterwards.
    if (generation == Generation::Generation9) {
        _extensions = {QByteArrayLiteral("FWVER=HPG 1.13"), QByteArrayLiteral("PROTVER=27.12"),
                       QByteArrayLiteral("MOD=ZED-F9P")};
    } else {
        _hardware = QByteArrayLiteral("00080000");
        _extensions = {QByteArrayLiteral("FWVER=HPG 1.40"), QByteArrayLiteral("PROTVER=20.30")};
    }
    _port.setDevice(this);
}

MockUbxReceiver::~MockUbxReceiver()
{
    _port.setDevice(nullptr);
}

QList<MockUbxReceiver::Message> MockUbxReceiver::messagesOf(uint16_t messageId) const
{
    QList<Message> result;
    for (const Message& message : _messages) {
        if (message.id == messageId) {
            result.append(message);
        }
    }
    return result;
}

QByteArray MockUbxReceiver::frame(uint16_t messageId, const QByteArray& payload)
{
    const std::vector<uint8_t> bytes = UbxFraming::frame(
        messageId, reinterpret_cast<const uint8_t*>(payload.constData()), static_cast<uint16_t>(payload.size()));
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
}

// The length field has 10 bits, so payloadLength must stay within 0 to 1023. The payload is a
// repeatable pattern, seed + 7 * i modulo 256: seed 1 gives 1, 8, 15. The CRC covers header and
// payload and is appended high byte first, which makes the frame payloadLength + 6 bytes long.
QByteArray MockUbxReceiver::makeRtcmFrame(int payloadLength, uint8_t seed)
{
    QByteArray frame;
    frame.append(static_cast<char>(0xD3));
    frame.append(static_cast<char>((payloadLength >> 8) & 0x03));
    frame.append(static_cast<char>(payloadLength & 0xFF));
    for (int i = 0; i < payloadLength; ++i) {
        frame.append(static_cast<char>(static_cast<uint8_t>(seed + i * 7)));
    }
    const uint32_t crc = RtcmFrameAssembler::crc24q(reinterpret_cast<const uint8_t*>(frame.constData()),
                                                    static_cast<size_t>(frame.size()));
    frame.append(static_cast<char>((crc >> 16) & 0xFF));
    frame.append(static_cast<char>((crc >> 8) & 0xFF));
    frame.append(static_cast<char>(crc & 0xFF));
    return frame;
}

// Accepts only a header of 0, 1, 0, 0, followed by items of a 4-byte key and a value. A header
// without items is valid and gives an empty list. On false, items may already hold the entries
// decoded before the bad one, so use it only when the result is true.
bool MockUbxReceiver::decodeValset(const QByteArray& payload, KeyValues& items)
{
    items.clear();
    if (payload.size() < 4 || payload.at(0) != 0 || payload.at(1) != 1 || payload.at(2) != 0 || payload.at(3) != 0) {
        return false;
    }
    int offset = 4;
    while (offset < payload.size()) {
        if (offset + 4 > payload.size()) {
            return false;
        }
        const uint32_t key = readU32(payload, offset);
        offset += 4;
        int size = 0;
        // Key 0x209102BE has size code 2, so one value byte follows; 0x40520001 has code 4, so
        // four follow. With any other code the next key can't be located, and decoding stops.
        switch ((key >> 28) & 0x07) {
        case 1:
        case 2: size = 1; break;
        case 3: size = 2; break;
        case 4: size = 4; break;
        default: return false;
        }
        if (offset + size > payload.size()) {
            return false;
        }
        uint32_t value = 0;
        for (int i = size - 1; i >= 0; --i) {
            value = (value << 8) | static_cast<uint8_t>(payload.at(offset + i));
        }
        offset += size;
        items.append(qMakePair(key, value));
    }
    return true;
}

QByteArray MockUbxReceiver::monVer(const QByteArray& software, const QByteArray& hardware,
                                   const QList<QByteArray>& extensions)
{
    // 40 bytes plus 30 for each extension: three extensions give 130.
    QByteArray payload = field(software, 30) + field(hardware, 10);
    for (const QByteArray& extension : extensions) {
        payload += field(extension, 30);
    }
    return payload;
}

// The append order is the wire layout and adds up to 40 bytes. Each axis is the centimetre value
// plus its high-precision part: 100 cm with a part of 5 means 100.05 cm. Negative coordinates keep
// their two's complement bits through the casts.
QByteArray MockUbxReceiver::navSvin(uint32_t durationS, int32_t meanXcm, int32_t meanYcm, int32_t meanZcm, int8_t xHp,
                                    int8_t yHp, int8_t zHp, uint32_t meanAccuracy01mm, bool valid, bool active)
{
    QByteArray payload;
    payload.append(QByteArray(4, '\0'));     // version, reserved
    appendU32(payload, 123456000);           // iTOW
    appendU32(payload, durationS);
    appendU32(payload, static_cast<uint32_t>(meanXcm));
    appendU32(payload, static_cast<uint32_t>(meanYcm));
    appendU32(payload, static_cast<uint32_t>(meanZcm));
    payload.append(static_cast<char>(xHp));
    payload.append(static_cast<char>(yHp));
    payload.append(static_cast<char>(zHp));
    payload.append('\0');
    appendU32(payload, meanAccuracy01mm);
    appendU32(payload, durationS);           // observations
    payload.append(static_cast<char>(valid ? 1 : 0));
    payload.append(static_cast<char>(active ? 1 : 0));
    payload.append(QByteArray(2, '\0'));
    return payload;
}

void MockUbxReceiver::bytesFromHost(const QByteArray& bytes)
{
    // The speed is compared once per call, so a change made by a message within these bytes takes
    // effect at the next call. The reset discards a half-received frame, which would otherwise be
    // joined to bytes that arrive later at the right speed.
    if (_port.lineBaudRate() != _baud) {
        // At another line speed the receiver hears noise.
        _parser.reset();
        return;
    }
    for (char byte : bytes) {
        _parser.parse(static_cast<uint8_t>(byte));
    }
}

UbxFrameParser::Handling MockUbxReceiver::messageStart(uint16_t, uint16_t)
{
    _payload.clear();
    return UbxFrameParser::Handling::Handle;
}

void MockUbxReceiver::payloadByte(uint16_t, uint16_t, uint8_t byte)
{
    _payload.append(static_cast<char>(byte));
}

int MockUbxReceiver::messageDone(uint16_t messageId, uint16_t, UbxFrameParser::Handling)
{
    Message message;
    message.id = messageId;
    message.payload = _payload;
    message.baud = _baud;
    // Recorded before answering, so ignored and refused messages are listed too, and a message
    // that changes the speed carries the speed it was heard at.
    _messages.append(message);
    answer(message);
    return 1;
}

// The payload names the acknowledged message, class byte first: 06 8A for CFG-VALSET.
void MockUbxReceiver::acknowledge(uint16_t messageId, bool ack)
{
    QByteArray payload;
    payload.append(static_cast<char>(UbxFraming::messageClass(messageId)));
    payload.append(static_cast<char>(UbxFraming::messageIdByte(messageId)));
    sendUbx(ack ? kAckAck : kAckNak, payload);
}

void MockUbxReceiver::answer(const Message& message)
{
    const uint16_t id = message.id;
    // Checked first, so ignore() wins over refuse() for the same message.
    if (_ignored.contains(id)) {
        return;
    }
    if (id == kMonVer) {
        // Only an empty payload is a poll.
        if (_answerMonVer && message.payload.isEmpty()) {
            sendUbx(kMonVer, monVer(QByteArrayLiteral("ROM CORE 3.01 (107888)"), _hardware, _extensions));
        }
        return;
    }
    if (UbxFraming::messageClass(id) != 0x06 || id == kCfgRst) {
        return;
    }
    if (id == kCfgValset && _generation == Generation::Legacy) {
        return; // unknown to a legacy receiver
    }
    bool refused = _refused.contains(id);
    // The three-byte form holds class, id and rate, so a refusal can be aimed at one output
    // message while other CFG-MSGs are still accepted.
    if (id == kCfgMsg && message.payload.size() == 3) {
        const uint16_t target = UbxFraming::messageId(static_cast<uint8_t>(message.payload.at(0)),
                                                      static_cast<uint8_t>(message.payload.at(1)));
        refused = refused || _refusedRates.contains(target);
    }
    // Must come before the effects below: the host awaits the acknowledgement at the old speed,
    // and the RTCM start bytes have to follow it. A refused message changes nothing.
    acknowledge(id, !refused);
    if (refused) {
        return;
    }

    if (id == kCfgValset) {
        KeyValues items;
        if (decodeValset(message.payload, items)) {
            for (const auto& item : items) {
                if (item.first == kUart1Baudrate) {
                    _baud = static_cast<int>(item.second);
                } else if (item.first == kMsgoutRtcm1005Uart1 && item.second != 0) {
                    send(_rtcmStartBytes);
                }
            }
        }
    } else if (id == kCfgPrt && message.payload.size() >= 20) {
        // The speed is at offset 8 of the 20-byte port configuration: 00 96 00 00 gives 38400.
        // Shorter CFG-PRT payloads are acknowledged without a speed change.
        _baud = static_cast<int>(readU32(message.payload, 8));
    } else if (id == kCfgMsg && message.payload.size() == 3 && static_cast<uint8_t>(message.payload.at(0)) == 0xF5
               && static_cast<uint8_t>(message.payload.at(1)) == 0x05 && message.payload.at(2) != 0) {
        // Legacy counterpart of the RTCM 1005 key: message F5 05 with a rate other than 0. A rate
        // of 0 switches the output off and sends nothing.
        send(_rtcmStartBytes);
    }
}
