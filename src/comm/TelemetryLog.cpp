/*
 * Finds a per-user folder for running telemetry logs, tells by file locks which logs are still in
 * use, builds timestamped records and works out where the last whole record in a file ends. A
 * writer holds its log's lock through an open descriptor, and another process tests the same lock
 * by path. RecordTracker keeps byte totals that must follow the file: each record is counted as it
 * is written, and a flush is noted once it has happened. The cut at the end relies on those
 * totals, because it never parses the file's contents.
 */
#include "TelemetryLog.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtEndian>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TelemetryLog {

QString runningLogNameTemplate()
{
    return QStringLiteral("FlightDataXXXXXX.mavlink");
}

// Returns an empty string on failure. The name depends only on the effective user ID, so later
// runs of the same user find the same folder.
QString runningLogFolder()
{
    const QString temp = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    if (temp.isEmpty() || !QFileInfo(temp).isDir()) {
        return QString();
    }
    const QString folder = QDir(temp).filePath(QStringLiteral("FlightData-%1").arg(::geteuid()));
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        return QString();
    }
    // The temporary folder is shared: the name may have been taken by someone else first.
    struct stat info {};
    // lstat does not follow a symbolic link, so a link under this name fails the directory test
    // even if it points to a folder the user owns.
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        return QString();
    }
    if ((info.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0) {
        return QString();
    }
    return folder;
}

// Each call makes another folder with an unpredictable name, so the returned path is the only way
// to find it again.
QString makeFallbackRunningLogFolder()
{
    const QString temp = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    if (temp.isEmpty() || !QFileInfo(temp).isDir()) {
        return QString();
    }
    // mkdtemp makes the folder itself, new, for this user only: nothing is followed.
    QByteArray name = QFile::encodeName(QDir(temp).filePath(QStringLiteral("FlightData-%1-XXXXXX").arg(::geteuid())));
    if (!::mkdtemp(name.data())) {
        return QString();
    }
    return QFile::decodeName(name);
}

// Never waits. The lock belongs to the open file, so the descriptor must stay open for as long as
// the log is in use.
bool lockRunningLog(int fd)
{
    return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

// A file that cannot be opened counts as not held. If the lock is free, it is taken here for a
// moment and released by the close.
bool isRunningLogHeld(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // The lock goes with the holder: a process that ended, crashed or not, holds nothing.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

bool isRunningLogFileName(const QString& fileName)
{
    static const QRegularExpression re(QStringLiteral("\\AFlightData[0-9]{6}\\.mavlink\\z"));
    return re.match(fileName).hasMatch();
}

QStringList runningLogFiles(const QString& folder)
{
    QStringList result;
    if (folder.isEmpty()) {
        return result;   // never the working folder
    }
    const QDir dir(folder);
    // The wildcard is only a coarse filter: FlightData12.mavlink passes it, but the six-digit
    // check below drops it.
    const QFileInfoList entries = dir.entryInfoList(QStringList{QStringLiteral("FlightData*.mavlink")},
                                                    QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& info : entries) {
        if (isRunningLogFileName(info.fileName())) {
            result.append(info.absoluteFilePath());
        }
    }
    return result;
}

quint64 timestampForMSecs(qint64 msecsSinceEpoch)
{
    return static_cast<quint64>(msecsSinceEpoch) * 1000u;
}

QByteArray makeRecord(quint64 timestampUsecs, const char* data, int length)
{
    QByteArray record(kTimestampSize + length, Qt::Uninitialized);
    writeTimestamp(timestampUsecs, record.data());
    if (length > 0) {
        memcpy(record.data() + kTimestampSize, data, static_cast<size_t>(length));
    }
    return record;
}

QByteArray makeRecord(quint64 timestampUsecs, const QByteArray& data)
{
    return makeRecord(timestampUsecs, data.constData(), data.size());
}

quint64 readTimestamp(const char* data)
{
    return qFromBigEndian<quint64>(data);
}

void writeTimestamp(quint64 timestampUsecs, char* data)
{
    qToBigEndian<quint64>(timestampUsecs, data);
}

void RecordTracker::reset()
{
    _end       = 0;
    _onDisk    = 0;
    _lastStamp = std::numeric_limits<qint64>::min();
    _pendingEnds.clear();
}

// After stamps 1000 and 1005, a record stamped 1003 gets 1005.
qint64 RecordTracker::orderedStamp(qint64 msecs)
{
    // A sent record is stamped when its link wrote it, and may reach the log after received
    // records stamped later: the log stays in time order, each stamp at least the one before.
    _lastStamp = qMax(_lastStamp, msecs);
    return _lastStamp;
}

void RecordTracker::recordWritten(qint64 bytes)
{
    _end += bytes;
    _pendingEnds.append(_end);
}

void RecordTracker::flushed()
{
    _onDisk = _end;
    _pendingEnds.clear();
}

// With 100 bytes flushed and then records of 40 and 60 bytes, the pending ends are 140 and 200; a
// size of 170 gives 140.
qint64 RecordTracker::wholeRecordsWithin(qint64 size) const
{
    qint64 whole = qMin(_onDisk, size);
    for (const qint64 end : _pendingEnds) {
        if (end > size) {
            break;
        }
        whole = end;
    }
    return whole;
}

// Returns the length kept, or -1 on failure. Truncating does not move the descriptor's file
// offset, and the tracker's totals stay as they were.
qint64 cutToWholeRecords(int fd, const RecordTracker& records)
{
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        return -1;
    }
    const qint64 whole = records.wholeRecordsWithin(static_cast<qint64>(info.st_size));
    if (whole < static_cast<qint64>(info.st_size) && ::ftruncate(fd, static_cast<off_t>(whole)) != 0) {
        return -1;
    }
    return whole;
}

} // namespace TelemetryLog
