#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

/// Writes telemetry logs for replay tests and benchmarks: each record an 8-byte time stamp
/// (big-endian as the program writes it, or little-endian as some older logs hold it)
/// followed by one frame.
namespace ReplayLogWriter {

struct Record {
    quint64    timestamp = 0;   ///< microseconds since the epoch
    QByteArray frame;
};

/// Writes the records to path; answers the file offset of each record's time stamp, or an
/// empty list when the file cannot be written.
QList<qint64> write(const QString& path, const QList<Record>& records, bool littleEndian = false);

/// Writes raw bytes to path (for damaged and empty files).
bool writeRaw(const QString& path, const QByteArray& bytes);

} // namespace ReplayLogWriter
