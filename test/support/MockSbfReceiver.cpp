/*
 * Host bytes are cut into text commands, recorded and answered on the same line, while static
 * builders make binary blocks for a test to send. pvtGeodeticBody() returns only what follows the
 * header; block() puts the header and checksum in front.
 */
#include "MockSbfReceiver.h"

#include "GPSDriverSBF.h"

#include <cstring>

namespace {

template<typename T>
void put(QByteArray& bytes, int offset, T value)
{
    char raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T)); // little-endian host
    for (size_t i = 0; i < sizeof(T); ++i) {
        bytes[offset + static_cast<int>(i)] = raw[i];
    }
}

} // namespace

MockSbfReceiver::MockSbfReceiver(GPSTestLine& line)
    : _line(line)
{
    _line.setDevice(this);
}

MockSbfReceiver::~MockSbfReceiver()
{
    // The destructor still uses the line, so the line must outlive the receiver.
    _line.setDevice(nullptr);
}

QByteArray MockSbfReceiver::block(uint16_t number, const QByteArray& body, uint16_t lengthField)
{
    QByteArray bytes(8, '\0');
    bytes[0] = '$';
    bytes[1] = '@';
    bytes += body;
    const uint16_t length = lengthField ? lengthField : static_cast<uint16_t>(bytes.size());
    put<uint16_t>(bytes, 4, static_cast<uint16_t>(number | (1u << 13)));  // revision 1
    put<uint16_t>(bytes, 6, length);
    // The CRC starts at offset 4, after the sync bytes and itself, so id and length must be
    // written first: a 94-byte block covers 90 bytes. A length field above the real size is capped
    // here, so nothing past the end is read.
    const int covered = qMin<int>(length, bytes.size()) - 4;
    put<uint16_t>(bytes, 2, GPSDriverSBF::crc16(reinterpret_cast<const uint8_t*>(bytes.constData()) + 4,
                                                static_cast<size_t>(qMax(covered, 0))));
    return bytes;
}

QByteArray MockSbfReceiver::pvtGeodeticBody(uint8_t mode, uint8_t error, double latitudeRad, double longitudeRad,
                                            double height, float undulation, float vn, float ve, float vu, float cog,
                                            uint8_t satellites, uint16_t hAccuracy, uint16_t vAccuracy, uint32_t tow,
                                            uint16_t week)
{
    // Built with room for the header so that offsets count from the block start; mid(8) then
    // leaves 94 - 8 = 86 bytes. Fields not written stay zero.
    QByteArray block(94, '\0');
    put<uint32_t>(block, 8, tow);
    put<uint16_t>(block, 12, week);
    block[14] = static_cast<char>(mode);
    block[15] = static_cast<char>(error);
    put<double>(block, 16, latitudeRad);
    put<double>(block, 24, longitudeRad);
    put<double>(block, 32, height);
    put<float>(block, 40, undulation);
    put<float>(block, 44, vn);
    put<float>(block, 48, ve);
    put<float>(block, 52, vu);
    put<float>(block, 56, cog);
    block[74] = static_cast<char>(satellites);
    put<uint16_t>(block, 90, hAccuracy);
    put<uint16_t>(block, 92, vAccuracy);
    return block.mid(8);
}

void MockSbfReceiver::bytesFromHost(const QByteArray& bytes)
{
    // Commands may arrive in pieces: "ab\ncd" yields "ab\n" and keeps "cd" for the next call.
    _partial.append(bytes);
    int end;
    while ((end = _partial.indexOf('\n')) >= 0) {
        const QByteArray command = _partial.left(end + 1);
        _partial.remove(0, end + 1);
        _commands.append(command);
        bool silent = false;
        for (const QByteArray& prefix : qAsConst(_silenced)) {
            silent = silent || command.startsWith(prefix);
        }
        if (!silent && !command.startsWith("SSSSSSSSSS")) {
            _line.deviceWrite("$R: " + command.trimmed() + "\r\n");
        }
    }
}
