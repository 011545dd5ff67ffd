#include "LogReplayLink.h"

#include <QFileInfo>
#include <QtEndian>

#include <climits>
#include <cmath>
#include <cstring>

#include "LinkManager.h"
#include "LogReplayLinkConfiguration.h"
#include "LogReplayTimeSource.h"
#include "MAVLinkProtocol.h"
#include "VyrLoggingCategory.h"
#include "VyrVehicleAccess.h"

VYR_LOGGING_CATEGORY(LogReplayLinkLog, "LogReplayLinkLog")

namespace {
constexpr int kTimestampSize = 8;
constexpr int kChunkSize     = 64 * 1024;
/// Records due within this many milliseconds go out in the same run.
constexpr qint64 kSameRunMSecs = 3;
// A step between two records longer than this is not waited for: the log was not recording
// in between (or the stamp is damaged), and playback goes straight on.
constexpr quint64 kMaxRecordGapUSecs = 3600ull * 1000 * 1000;
}

LogReplayLink::LogReplayLink(const SharedLinkConfigurationPtr& config)
    : LinkInterface(config)
    , _logConfig(qobject_cast<LogReplayLinkConfiguration*>(config.get()))
    , _errorTitle(tr("Log Replay Error"))
    , _connectionHolder(LinkManager::newConnectionHolder())
{
    if (!_logConfig) {
        qWarning() << "Internal error";
    }
    qRegisterMetaType<LogReplayLink*>("LogReplayLink*");

    std::memset(&_scanMessage, 0, sizeof(_scanMessage));
    std::memset(&_scanStatus, 0, sizeof(_scanStatus));
    _resetScanParser();

    _readTimer.setSingleShot(true);
    _readTimer.moveToThread(this);
    _logFile.moveToThread(this);
    moveToThread(this);

    QObject::connect(&_readTimer, &QTimer::timeout,                        this, &LogReplayLink::_readNextLogEntry);
    QObject::connect(this, &LogReplayLink::_playOnThread,                  this, &LogReplayLink::_play);
    QObject::connect(this, &LogReplayLink::_pauseOnThread,                 this, &LogReplayLink::_pause);
    QObject::connect(this, &LogReplayLink::_setPlaybackSpeedOnThread,      this, &LogReplayLink::_setPlaybackSpeed);
    QObject::connect(this, &LogReplayLink::_seekToPercentOnThread,         this, &LogReplayLink::_seekToPercent);
}

LogReplayLink::~LogReplayLink()
{
    disconnect();
    // Also a thread that ended by itself (a log that did not open) is waited for, so that
    // it has finished with this object before the object goes.
    requestInterruption();
    quit();
    wait();
}

void LogReplayLink::setSuspensionTargets(LinkManager* linkManager, MAVLinkProtocol* protocol)
{
    _linkManager = linkManager;
    _protocol    = protocol;
}

//-----------------------------------------------------------------------------
// Connecting and the thread

bool LogReplayLink::_connect()
{
    if (VyrVehicleAccess::instance()->activeVehicle()) {
        emit communicationError(_errorTitle, tr("You must close all connections prior to replaying a log."));
        return false;
    }

    if (isRunning()) {
        quit();
        wait();
    }

    // The thread reads its own copy of the name: the configuration may be edited meanwhile.
    _logFileName = _logConfig ? _logConfig->fileName() : QString();

    // A file that cannot be opened at all is refused here, so that the caller learns it at
    // once; the thread opens the file for itself and reads it. Only plain files: opening a
    // pipe would wait for a writer.
    const QFileInfo info(_logFileName);
    if (info.exists() && !info.isFile()) {
        _replayError(tr("Unable to open log file: '%1', error: %2").arg(_logFileName, tr("not a plain file")));
        return false;
    }
    QFile probe(_logFileName);
    if (!probe.open(QIODevice::ReadOnly)) {
        _replayError(tr("Unable to open log file: '%1', error: %2").arg(_logFileName, probe.errorString()));
        return false;
    }
    probe.close();

    start(QThread::HighPriority);
    return true;
}

void LogReplayLink::run()
{
    if (!_openLog()) {
        // Nothing plays: let the link manager and the controller let go of the link (and its
        // MAVLink channel) as after a disconnect.
        emit disconnected();
        return;
    }

    _connected.store(true);
    emit connected();

    _play();

    exec();

    _readTimer.stop();
    if (_playing) {
        // Disconnected while playing: the suspensions must not outlive the replay.
        _playing = false;
        _allowConnectionsAndLogging();
    }
    _closeLog();
}

void LogReplayLink::disconnect()
{
    if (QThread::currentThread() == this) {
        // The link's own thread cannot wait for itself.
        qCWarning(LogReplayLinkLog) << "disconnect called from the link thread";
        quit();
        return;
    }
    if (isRunning()) {
        // Also ends the opening scan of a large log early.
        requestInterruption();
        quit();
        wait();
    }
    if (_connected.exchange(false)) {
        emit disconnected();
    }
}

void LogReplayLink::_writeBytes(const QByteArray bytes)
{
    // A log replay has no vehicle to talk to: writes go nowhere.
    Q_UNUSED(bytes)
}

//-----------------------------------------------------------------------------
// The log file

bool LogReplayLink::_openLog()
{
    const QString fileName = _logFileName;

    if (_logFile.isOpen()) {
        _replayError(tr("Attempt to load new log while log being played"));
        return false;
    }

    _logFile.setFileName(fileName);
    if (!_logFile.open(QIODevice::ReadOnly)) {
        _replayError(tr("Unable to open log file: '%1', error: %2").arg(fileName, _logFile.errorString()));
        return false;
    }
    _fileSize = _logFile.size();
    _chunk.clear();
    _chunkStart = 0;
    _chunkPos = 0;

    // The byte order of the time stamps is decided once for the file, by the majority of its
    // records: read one by one, a little-endian stamp whose low bytes happen to be zero
    // looks like a plausible big-endian one and would be misread.
    _byteOrder = ByteOrderUndecided;
    char firstStamp[kTimestampSize] = {};
    char lastStamp[kTimestampSize]  = {};
    const bool haveFirst = _readBytes(firstStamp, kTimestampSize);
    _seekFile(0);
    _resetScanParser();

    int stampCount = 0;
    int futureAsBigEndian = 0;
    const quint64 nowUSecs = static_cast<quint64>(LogReplayTimeSource::instance()->currentMSecsSinceEpoch()) * 1000;
    while (_fileSize - _filePosition() > kTimestampSize) {
        _readBytes(lastStamp, kTimestampSize);
        stampCount++;
        if (qFromBigEndian<quint64>(lastStamp) > nowUSecs) {
            futureAsBigEndian++;
        }
        uint8_t byte;
        while (_readByte(byte)) {
            if (_scanByte(byte) == MAVLINK_FRAMING_OK) {
                break;
            }
        }
        if ((stampCount & 0xFFF) == 0 && isInterruptionRequested()) {
            // Disconnected while opening: nothing to report.
            _closeLog();
            return false;
        }
    }
    if (stampCount > 0) {
        _byteOrder = futureAsBigEndian * 2 > stampCount ? LittleEndianStamps : BigEndianStamps;
    }
    const quint64 startTime = haveFirst ? _readTimestamp(firstStamp) : 0;
    const quint64 endTime   = stampCount > 0 ? _readTimestamp(lastStamp) : 0;

    // The duration is reported in whole seconds as an int: a log that does not fit has a
    // damaged time stamp (the last one far in the future), not decades of data.
    if (startTime < endTime && (endTime - startTime) / 1000000 <= static_cast<quint64>(INT_MAX)) {
        _logStartTime   = startTime;
        _logDuration    = endTime - startTime;
        _currentLogTime = startTime;
        // Playback starts at the first record's frame; its time stamp is the start time.
        _seekFile(kTimestampSize);
        _resetScanParser();
        _logDurationSecs.store(static_cast<int>(_logDuration / 1000000));
        emit logFileStats(static_cast<int>(_logDuration / 1000000));
        return true;
    }

    _closeLog();
    _replayError(tr("The log file '%1' is corrupt or empty.").arg(fileName));
    return false;
}

void LogReplayLink::_closeLog()
{
    if (_logFile.isOpen()) {
        _logFile.close();
    }
    _chunk.clear();
    _chunkStart = 0;
    _chunkPos = 0;
}

void LogReplayLink::_replayError(const QString& errorMsg)
{
    qCDebug(LogReplayLinkLog) << _errorTitle << errorMsg;
    emit communicationError(_errorTitle, errorMsg);
}

quint64 LogReplayLink::_readTimestamp(const char* bytes)
{
    switch (_byteOrder) {
    case BigEndianStamps:
        return qFromBigEndian<quint64>(bytes);
    case LittleEndianStamps:
        return qFromLittleEndian<quint64>(bytes);
    case ByteOrderUndecided:
        break;
    }
    quint64 timestamp = qFromBigEndian<quint64>(bytes);
    const quint64 nowUSecs = static_cast<quint64>(LogReplayTimeSource::instance()->currentMSecsSinceEpoch()) * 1000;
    if (timestamp > nowUSecs) {
        // A time in the future: the log was written with little-endian time stamps.
        timestamp = qFromLittleEndian<quint64>(bytes);
    }
    return timestamp;
}

bool LogReplayLink::_readByte(uint8_t& byte)
{
    if (_chunkPos >= _chunk.size()) {
        if (!_logFile.isOpen()) {
            return false;
        }
        _chunkStart += _chunk.size();
        _chunkPos = 0;
        _chunk.resize(kChunkSize);
        const qint64 count = _logFile.read(_chunk.data(), kChunkSize);
        _chunk.resize(count > 0 ? static_cast<int>(count) : 0);
        if (_chunk.isEmpty()) {
            return false;
        }
    }
    byte = static_cast<uint8_t>(_chunk.at(_chunkPos++));
    return true;
}

bool LogReplayLink::_readBytes(char* bytes, int count)
{
    for (int i = 0; i < count; i++) {
        uint8_t byte;
        if (!_readByte(byte)) {
            return false;
        }
        bytes[i] = static_cast<char>(byte);
    }
    return true;
}

bool LogReplayLink::_seekFile(qint64 position)
{
    if (position < 0 || position > _fileSize) {
        return false;
    }
    if (position >= _chunkStart && position <= _chunkStart + _chunk.size()) {
        // Within the bytes already read: the file itself stays where it is.
        _chunkPos = static_cast<int>(position - _chunkStart);
        return true;
    }
    if (!_logFile.seek(position)) {
        return false;
    }
    _chunk.clear();
    _chunkStart = position;
    _chunkPos = 0;
    return true;
}

//-----------------------------------------------------------------------------
// The scan parser

void LogReplayLink::_resetScanParser()
{
    _scanStatus.parse_state = MAVLINK_PARSE_STATE_IDLE;
}

uint8_t LogReplayLink::_scanByte(uint8_t byte)
{
    return mavlink_frame_char_buffer(&_scanMessage, &_scanStatus, byte, nullptr, nullptr);
}

quint64 LogReplayLink::_scanToNextFrame()
{
    _resetScanParser();
    qint64 frameStart = -1;

    while (true) {
        const qint64 bytePosition = _filePosition();
        uint8_t byte;
        if (!_readByte(byte)) {
            if (frameStart >= 0) {
                // A start byte whose frame never completed: the real frame may begin after it.
                _seekFile(frameStart + 1);
                _resetScanParser();
                frameStart = -1;
                continue;
            }
            return 0;
        }

        const uint8_t result = _scanByte(byte);
        if (_scanSawFrameStart()) {
            frameStart = bytePosition;
            continue;
        }
        if (result == MAVLINK_FRAMING_OK && frameStart >= kTimestampSize) {
            char stamp[kTimestampSize];
            _seekFile(frameStart - kTimestampSize);
            _readBytes(stamp, kTimestampSize);
            // The position is now at the frame's start byte.
            return _readTimestamp(stamp);
        }
        if (frameStart >= 0 && _scanIdle()) {
            // A rejected frame (or one without room for a time stamp before it) was a start
            // byte inside other data: look again from the byte after it.
            _seekFile(frameStart + 1);
            _resetScanParser();
            frameStart = -1;
        }
    }
}

//-----------------------------------------------------------------------------
// Playback, in the link thread

void LogReplayLink::_startReadTimer(int msecs)
{
    _readTimer.start(LogReplayTimeSource::instance()->timerInterval(msecs));
}

void LogReplayLink::_suspendConnectionsAndLogging()
{
    // Queued to the GUI thread: the reason travels by value, and the change lands in order
    // with the bytes this link emits (those are queued to the GUI thread as well).
    const QString reason = tr("Connect not allowed during Flight Data replay.");
    if (LinkManager* manager = _linkManager) {
        const quint64 holder = _connectionHolder;
        QMetaObject::invokeMethod(manager, [manager, reason, holder]() { manager->setConnectionsSuspended(reason, holder); },
                                  Qt::QueuedConnection);
    }
    if (MAVLinkProtocol* protocol = _protocol) {
        QMetaObject::invokeMethod(protocol, [protocol]() { protocol->setReplaySuspension(true); }, Qt::QueuedConnection);
    }
}

void LogReplayLink::_allowConnectionsAndLogging()
{
    // Lifted only after the GUI thread has handled every record sent before: a replayed
    // heartbeat must not open a telemetry log, nor a replayed frame be recorded.
    if (LinkManager* manager = _linkManager) {
        const quint64 holder = _connectionHolder;
        QMetaObject::invokeMethod(manager, [manager, holder]() { manager->setConnectionsAllowed(holder); }, Qt::QueuedConnection);
    }
    if (MAVLinkProtocol* protocol = _protocol) {
        QMetaObject::invokeMethod(protocol, [protocol]() { protocol->setReplaySuspension(false); }, Qt::QueuedConnection);
    }
}

int LogReplayLink::_logSecs(quint64 logTime) const
{
    const qint64 elapsed = static_cast<qint64>(logTime - _logStartTime);
    return elapsed > 0 ? static_cast<int>(elapsed / 1000000) : 0;
}

void LogReplayLink::_play()
{
    if (!_logFile.isOpen()) {
        return;
    }
    _suspendConnectionsAndLogging();

    const bool restart = _atEnd();
    if (restart) {
        _seekFile(kTimestampSize);
        _currentLogTime = _logStartTime;
    }

    _playbackStartWallTime = LogReplayTimeSource::instance()->currentMSecsSinceEpoch();
    _playbackStartLogTime  = _currentLogTime;
    _playing = true;

    _startReadTimer(1);
    emit playbackStarted();
    if (restart) {
        // The playhead goes back to the start with the playback.
        emit currentLogTimeSecs(0);
    }
}

void LogReplayLink::_pause()
{
    _allowConnectionsAndLogging();
    _playing = false;
    _readTimer.stop();
    emit playbackPaused();
}

void LogReplayLink::_setPlaybackSpeed(double playbackSpeed)
{
    if (!(playbackSpeed > 0) || !std::isfinite(playbackSpeed)) {
        qCWarning(LogReplayLinkLog) << "Invalid playback speed ignored:" << playbackSpeed;
        return;
    }
    _playbackSpeed = playbackSpeed;
    if (_playing) {
        // Re-timed from the current log time, so the playhead does not jump.
        _playbackStartWallTime = LogReplayTimeSource::instance()->currentMSecsSinceEpoch();
        _playbackStartLogTime  = _currentLogTime;
        _startReadTimer(1);
    }
    // A paused link takes the speed at its next play.
}

void LogReplayLink::_readNextLogEntry()
{
    for (int sent = 1; ; sent++) {
        QByteArray frame;
        quint64 nextTimestamp = 0;
        uint8_t byte;
        while (_readByte(byte)) {
            const uint8_t result = _scanByte(byte);
            if (_scanSawFrameStart()) {
                frame.clear();
            }
            frame.append(static_cast<char>(byte));
            if (result == MAVLINK_FRAMING_OK) {
                char stamp[kTimestampSize];
                if (_readBytes(stamp, kTimestampSize)) {
                    nextTimestamp = _readTimestamp(stamp);
                }
                break;
            }
        }

        emit bytesReceived(this, frame);

        const float percent = static_cast<float>(static_cast<qint64>(_currentLogTime - _logStartTime))
                              / static_cast<float>(_logDuration) * 100.0f;
        emit playbackPercentCompleteChanged(static_cast<double>(percent));

        if (_atEnd()) {
            _allowConnectionsAndLogging();
            _playing = false;
            _readTimer.stop();
            emit playbackPaused();
            emit playbackAtEnd();
            return;
        }

        if (nextTimestamp > _logStartTime + _logDuration) {
            // Later than the file's last record: a damaged stamp. Played without waiting, and
            // the playhead stays where it was.
            qCWarning(LogReplayLinkLog) << "Time stamp beyond the end of the log skipped:" << nextTimestamp;
            nextTimestamp = _currentLogTime;
        } else if (nextTimestamp > _currentLogTime && nextTimestamp - _currentLogTime > kMaxRecordGapUSecs) {
            // A long pause in the recording: played without waiting, paced on from there.
            qCDebug(LogReplayLinkLog) << "Gap in the log skipped:" << (nextTimestamp - _currentLogTime) / 1000000 << "s";
            _playbackStartLogTime += nextTimestamp - _currentLogTime;
        }
        _currentLogTime = nextTimestamp;

        // Due when the wall clock reaches the start wall time plus the log time passed since
        // the start, divided by the speed.
        const qint64 logMSecs  = static_cast<qint64>(_currentLogTime - _playbackStartLogTime) / 1000;
        const qint64 wallMSecs = static_cast<qint64>(static_cast<double>(logMSecs) / _playbackSpeed.load());
        const qint64 delay     = wallMSecs + _playbackStartWallTime - LogReplayTimeSource::instance()->currentMSecsSinceEpoch();

        if (delay < kSameRunMSecs && sent < kMaxRecordsPerRun) {
            continue;
        }

        emit currentLogTimeSecs(_logSecs(_currentLogTime));
        _startReadTimer(static_cast<int>(qBound<qint64>(0, delay, INT_MAX)));
        return;
    }
}

void LogReplayLink::_seekToPercent(double percentComplete)
{
    if (!_logFile.isOpen()) {
        return;
    }
    if (_playing) {
        _pause();
    }

    const double fraction = qBound(0.0, percentComplete, 100.0) / 100.0;
    if (!_seekFile(static_cast<qint64>(static_cast<double>(_fileSize) * fraction))) {
        _replayError(tr("Unable to seek to new position"));
        return;
    }

    // The first whole frame from the sought byte on. Without one (the end of the file) the
    // playhead shows the end, and the next play starts again from the first record.
    const quint64 frameTime = _scanToNextFrame();
    _currentLogTime = frameTime != 0 ? qBound(_logStartTime, frameTime, _logStartTime + _logDuration)
                                     : _logStartTime + _logDuration;

    emit currentLogTimeSecs(_logSecs(_currentLogTime));
    emit playbackPercentCompleteChanged(static_cast<double>(static_cast<qint64>(_currentLogTime - _logStartTime))
                                        / static_cast<double>(_logDuration) * 100.0);
}
