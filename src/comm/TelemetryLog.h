#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

/// The telemetry log file format: a plain sequence of records, no file header and no trailer.
/// Each record is an 8-byte big-endian time stamp (microseconds since the Unix epoch)
/// followed by one complete MAVLink frame (received data) or the bytes of one link write
/// (sent data). There is no length field: a reader finds the end of a record by parsing
/// its frame.
namespace TelemetryLog {

constexpr int kTimestampSize = 8;

/// Name template of the running log in the temporary folder; "XXXXXX" stands for six digits.
QString runningLogNameTemplate();

/// The folder of the running logs: "FlightData-" and the user id, in the system's temporary
/// folder, readable by this user only (0700). Made when missing; empty when the temporary
/// folder does not exist or the folder is not a directory of this user's own (another user
/// made it first, or it is a link).
QString runningLogFolder();

/// Gives the running log at path an exclusive lock held through fd for as long as the file
/// stays open, so that another process's lost-log check leaves it alone.
bool lockRunningLog(int fd);

/// True when a live process holds the running log at path (its lock is taken).
bool isRunningLogHeld(const QString& path);

/// True for the names that this program gives its running logs:
/// "FlightData", six decimal digits, ".mavlink". Nothing else is ever listed, recovered or deleted.
bool isRunningLogFileName(const QString& fileName);

/// Full paths of the running-log files (plain files only) in folder.
QStringList runningLogFiles(const QString& folder);

/// Time stamp of a record for the wall-clock time msecsSinceEpoch: milliseconds times 1000.
quint64 timestampForMSecs(qint64 msecsSinceEpoch);

/// One record: the big-endian time stamp followed by data.
QByteArray makeRecord(quint64 timestampUsecs, const char* data, int length);
QByteArray makeRecord(quint64 timestampUsecs, const QByteArray& data);

/// Reads a big-endian time stamp from the first eight bytes at data.
quint64 readTimestamp(const char* data);

/// Writes the time stamp big-endian into the first eight bytes at data.
void writeTimestamp(quint64 timestampUsecs, char* data);

} // namespace TelemetryLog
