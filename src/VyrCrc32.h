#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

/// The CRC-32 that MAVLink peers use for parameter hashes, component metadata files and
/// firmware images: reflected polynomial 0xEDB88320, the register starts at the given value
/// (0 for a fresh sum) and is not inverted at the end. "123456789" gives 0x2DFD2D88.
/// (This is not zlib's crc32(), which inverts the register on entry and exit.)
namespace VyrCrc32 {

/// The register after the bytes, starting from crc.
quint32 update(quint32 crc, const char* data, qint64 size);

/// The CRC of the bytes, continuing from crc.
inline quint32 of(const QByteArray& bytes, quint32 crc = 0)
{
    return update(crc, bytes.constData(), bytes.size());
}

/// The CRC of the whole file; false when it cannot be opened or read.
bool ofFile(const QString& fileName, quint32& crc);

} // namespace VyrCrc32
