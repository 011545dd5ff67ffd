/*
 * Computes a table-driven CRC-32 over memory or a file. ofFile() feeds chunks through of() into
 * update(), carrying the register from one chunk to the next.
 */
#include "VyrCrc32.h"

#include <QFile>

#include <array>

namespace {

const std::array<quint32, 256>& crcTable()
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> entries{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k) {
                // One step per bit, lowest first. Entry 128 shifts down to 1 in seven steps, and
                // the eighth makes it 0xEDB88320.
                c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
            }
            entries[n] = c;
        }
        return entries;
    }();
    return table;
}

} // namespace

quint32 VyrCrc32::update(quint32 crc, const char* data, qint64 size)
{
    const std::array<quint32, 256>& table = crcTable();
    for (qint64 i = 0; i < size; ++i) {
        crc = table[(crc ^ static_cast<quint8>(data[i])) & 0xFF] ^ (crc >> 8);
    }
    return crc;
}

bool VyrCrc32::ofFile(const QString& fileName, quint32& crc)
{
    QFile file(fileName);
    if (!file.open(QFile::ReadOnly)) {
        return false;
    }
    quint32 value = 0;
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(64 * 1024);
        if (chunk.isEmpty()) {
            if (file.error() != QFile::NoError) {
                return false;
            }
            break;
        }
        value = of(chunk, value);
    }
    if (file.error() != QFile::NoError) {
        return false;
    }
    // Written only on success, so a failed read leaves the caller's value alone; an empty file
    // gives 0.
    crc = value;
    return true;
}
