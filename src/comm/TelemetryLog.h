#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <limits>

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

/// A new folder of this user's own (0700) in the system's temporary folder, for the running log
/// when its usual folder cannot be used any more (its name was taken by a link while the log was
/// written). Empty when none could be made.
QString makeFallbackRunningLogFolder();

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

/// Keeps a running log's records whole and in time order: where each record written ends, which
/// of them are known to be on disk, and the last time stamp.
class RecordTracker
{
public:
    /// A new, empty log.
    void   reset();
    /// The time stamp for a record written now: msecs, or the one before when that is later.
    qint64 orderedStamp(qint64 msecs);
    /// One record of bytes was appended (to the file's buffer).
    void   recordWritten(qint64 bytes);
    /// Everything written so far reached the file.
    void   flushed();
    /// The end of the last whole record within the first size bytes of the file.
    qint64 wholeRecordsWithin(qint64 size) const;

private:
    qint64          _end = 0;
    qint64          _onDisk = 0;
    qint64          _lastStamp = std::numeric_limits<qint64>::min();
    QVector<qint64> _pendingEnds;   ///< ends of the records written since the last flush
};

/// Cuts the file open at fd back to its whole records (see RecordTracker); answers the size
/// it keeps, or -1 when the file could not be looked at.
qint64 cutToWholeRecords(int fd, const RecordTracker& records);

} // namespace TelemetryLog
