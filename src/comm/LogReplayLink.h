#pragma once

#include <QByteArray>
#include <QFile>
#include <QLoggingCategory>
#include <QString>
#include <QTimer>

#include <atomic>
#include <memory>

#include "LinkConfiguration.h"
#include "LinkInterface.h"
#include "MAVLinkLib.h"

class LinkManager;
class LogReplayLinkConfiguration;
class MAVLinkProtocol;

Q_DECLARE_LOGGING_CATEGORY(LogReplayLinkLog)

/// Plays a telemetry log back as a link: its frames reach the MAVLink receive path as if they
/// arrived now, paced by their time stamps and the playback speed. The link is a thread and
/// the object at once: the object, its read timer and its log file live in the link thread,
/// and other threads reach it only through queued signals.
class LogReplayLink : public LinkInterface
{
    Q_OBJECT

public:
    explicit LogReplayLink(const SharedLinkConfigurationPtr& config);
    ~LogReplayLink() override;

    /// The tools whose automatic connections and telemetry log a playing replay suspends.
    /// Set by the link manager before the link connects; either may be null.
    void setSuspensionTargets(LinkManager* linkManager, MAVLinkProtocol* protocol);

    /// Play and pause, from any thread.
    void play()  { emit _playOnThread(); }
    void pause() { emit _pauseOnThread(); }

    /// Moves the playhead to the first whole frame at or after the given share of the file
    /// (0..100); a playing link pauses first and stays paused. From any thread: the move
    /// itself runs in the link thread, which alone touches the log file.
    void seekToPercent(double percentComplete) { emit _seekToPercentOnThread(percentComplete); }

    // LinkInterface
    void disconnect() override;
    bool isConnected() const override { return _connected.load(); }
    bool isLogReplay() override { return true; }

    /// The log's length in whole seconds once the link thread has read the file, else -1.
    /// From any thread: a controller that starts following the link after logFileStats was
    /// emitted reads it here.
    int logDurationSecs() const { return _logDurationSecs.load(); }
    /// The speed the link plays at (set in the link thread, read from any thread).
    double playbackSpeed() const { return _playbackSpeed.load(); }

    /// Records sent at once when they are due; beyond this many the link first goes back to
    /// its event loop, so that pause and disconnect are served even while a log runs late.
    static constexpr int kMaxRecordsPerRun = 512;

signals:
    void logFileStats                   (int logDurationSecs);
    void playbackStarted                ();
    void playbackPaused                 ();
    void playbackAtEnd                  ();
    void playbackPercentCompleteChanged (double percentComplete);
    void currentLogTimeSecs             (int secs);

    // Carry requests from other threads into the link thread.
    void _playOnThread                  ();
    void _pauseOnThread                 ();
    void _setPlaybackSpeedOnThread      (double playbackSpeed);
    void _seekToPercentOnThread         (double percentComplete);

public slots:
    /// Callable from any thread.
    void setPlaybackSpeed(double playbackSpeed) { emit _setPlaybackSpeedOnThread(playbackSpeed); }

private slots:
    void _writeBytes(const QByteArray bytes) override;
    void _readNextLogEntry  ();
    void _play              ();
    void _pause             ();
    void _setPlaybackSpeed  (double playbackSpeed);
    void _seekToPercent     (double percentComplete);

protected:
    void run() override;

private:
    bool    _connect() override;

    bool    _openLog();
    void    _closeLog();
    void    _replayError(const QString& errorMsg);
    quint64 _readTimestamp(const char* bytes);
    quint64 _scanToNextFrame();
    void    _startReadTimer(int msecs);
    void    _suspendConnectionsAndLogging();
    void    _allowConnectionsAndLogging();
    int     _logSecs(quint64 logTime) const;

    // The scan parser: frame boundaries in the file, with a parse state of this link's own.
    void    _resetScanParser();
    uint8_t _scanByte(uint8_t byte);
    bool    _scanSawFrameStart() const { return _scanStatus.parse_state == MAVLINK_PARSE_STATE_GOT_STX; }
    bool    _scanIdle() const { return _scanStatus.parse_state <= MAVLINK_PARSE_STATE_IDLE; }

    // Buffered reading of the log file, in the link thread only.
    bool    _readByte(uint8_t& byte);
    bool    _readBytes(char* bytes, int count);
    bool    _seekFile(qint64 position);
    qint64  _filePosition() const { return _chunkStart + _chunkPos; }
    bool    _atEnd() const { return _filePosition() >= _fileSize; }

    LogReplayLinkConfiguration* _logConfig = nullptr;
    std::atomic<bool>           _connected{false};
    std::atomic<int>            _logDurationSecs{-1};
    QString                     _errorTitle;

    LinkManager*                _linkManager = nullptr;
    MAVLinkProtocol*            _protocol = nullptr;
    /// This replay's own hold on the link manager's connections.
    const quint64               _connectionHolder;

    QString     _logFileName;   ///< set before the thread starts, read by the thread
    QFile       _logFile;
    qint64      _fileSize = 0;
    QByteArray  _chunk;
    qint64      _chunkStart = 0;
    int         _chunkPos = 0;

    QTimer      _readTimer;
    bool        _playing = false;   ///< link thread only

    quint64     _logStartTime = 0;
    quint64     _logDuration = 0;
    quint64     _currentLogTime = 0;
    std::atomic<double> _playbackSpeed{1.0};
    qint64      _playbackStartWallTime = 0;
    quint64     _playbackStartLogTime = 0;

    enum ByteOrder { ByteOrderUndecided, BigEndianStamps, LittleEndianStamps };
    ByteOrder   _byteOrder = ByteOrderUndecided;    ///< of the open file's time stamps

    mavlink_message_t _scanMessage;
    mavlink_status_t  _scanStatus;
};
