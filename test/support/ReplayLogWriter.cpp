/*
 * Creates test logs by truncating the path and writing to it in one go; failure shows as an empty
 * list or false.
 */
#include "ReplayLogWriter.h"

#include "TelemetryLog.h"

#include <QFile>
#include <QtEndian>

namespace ReplayLogWriter {

QList<qint64> write(const QString& path, const QList<Record>& records, bool littleEndian)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return {};
    }
    QList<qint64> offsets;
    for (const Record& record : records) {
        // Taken before the write, so it points at the stamp: 0 first, then 28 after a 20-byte
        // frame.
        offsets.append(file.pos());
        QByteArray bytes = TelemetryLog::makeRecord(record.timestamp, record.frame);
        if (littleEndian) {
            qToLittleEndian<quint64>(record.timestamp, bytes.data());
        }
        if (file.write(bytes) != bytes.size()) {
            return {};
        }
    }
    return offsets;
}

bool writeRaw(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace ReplayLogWriter
