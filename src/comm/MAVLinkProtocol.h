#pragma once

#include "VyrToolbox.h"

#include "MAVLinkLib.h"
#include "MAVLinkLossCounter.h"
#include "TelemetryLog.h"
#include "VyrTemporaryFile.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QMetaType>
#include <QSet>
#include <QString>

#include <atomic>
#include <limits>
#include <memory>
#include <cstdint>

class AppSettings;
class LinkInterface;
class LinkManager;
class MultiVehicleManager;

Q_DECLARE_LOGGING_CATEGORY(MAVLinkProtocolLog)

Q_DECLARE_METATYPE(mavlink_message_t)

/// Turns the bytes of every link into MAVLink messages, counts sequence loss per link
/// channel, forwards messages, keeps the telemetry log and holds the ground station's own
/// MAVLink identity and outbound protocol version.
class MAVLinkProtocol : public VyrTool
{
    Q_OBJECT

public:
    MAVLinkProtocol(VyrApplication* app, VyrToolbox* toolbox);
    ~MAVLinkProtocol() override;

    void setToolbox(VyrToolbox* toolbox) override;

    /// Zeroes the statistics of the link's channel and lets the link's next frame decide
    /// the outbound framing again.
    virtual void resetLinkStatistics(LinkInterface* link);

    static constexpr int kComponentId = 190;    // MAV_COMP_ID_MISSIONPLANNER

    int  systemId() const            { return _systemId; }
    int  componentId() const         { return kComponentId; }
    int  currentVersion() const      { return static_cast<int>(_currentVersion); }
    bool versionCheckEnabled() const { return _enableVersionCheck; }

    /// Sets the outbound framing of every link's channel: MAVLink 1 below 200, else MAVLink 2.
    void setVersion(unsigned version);

    /// Set by the log replay link while it plays: nothing is recorded and no log is opened.
    void setReplaySuspension(bool suspended) { _logSuspendReplay.store(suspended); }

    // Statistics of a channel (0..15).
    uint64_t receivedCount(uint8_t channel) const { return _lossCounter.receivedCount(channel); }
    uint64_t lossCount(uint8_t channel) const     { return _lossCounter.lossCount(channel); }
    float    lossPercent(uint8_t channel) const   { return _lossCounter.lossPercent(channel); }

    /// Full path of the open running log, empty when none is open.
    QString runningLogFileName() const;

signals:
    void vehicleHeartbeatInfo(LinkInterface* link, int vehicleId, int componentId, int vehicleFirmwareType, int vehicleType);
    void messageReceived(LinkInterface* link, mavlink_message_t message);
    void versionCheckChanged(bool enabled);
    void protocolStatusMessage(const QString& title, const QString& message);
    void systemIdChanged(int systemId);
    void mavlinkMessageStatus(int uasId, uint64_t totalSent, uint64_t totalReceived, uint64_t totalLoss, float lossPercent);
    void radioStatusChanged(LinkInterface* link, unsigned rxerrors, unsigned fixed, int rssi, int remrssi,
                            unsigned txbuf, unsigned noise, unsigned remnoise);
    void saveTelemetryLog(QString tempLogfile);
    void checkTelemetrySavePath();

public slots:
    void receiveBytes(LinkInterface* link, QByteArray bytes);
    /// Records bytes a link wrote at sentMSecsSinceEpoch (the wall clock at the write; -1: now).
    void logSentBytes(LinkInterface* link, QByteArray bytes, qint64 sentMSecsSinceEpoch = -1);
    void setSystemId(int id);
    void enableVersionCheck(bool enabled);
    void loadSettings();
    void storeSettings();
    void deleteTempLogFiles();
    void checkForLostLogFiles();

private slots:
    void _vehicleCountChanged();

private:
    bool _closeLogFile();
    void _startLogging();
    void _stopLogging();
    void _logFailed();
    /// Writes the buffered records out; a failure ends the log as a failed write does.
    void _flushLog();
    /// A running log is open and taking records.
    bool _logWritable() const;
    /// The running log's file was unlinked: its records go on in a new file.
    void _moveUnlinkedLog();
    bool _logFileUnlinked() const;
    /// Appends one record to the running log: the time stamp, then data. False when nothing was
    /// written (no log, logging suspended, or the write failed, which ends the log).
    bool _writeLogRecord(const char* data, qint64 length, qint64 msecsSinceEpoch);
    void _recordReceivedFrame(const mavlink_message_t& message);
    void _connectApplication();

    // Access to the rest of the application, each kept in one place.
    AppSettings* _appSettings() const;
    bool _forwardingEnabled() const;
    bool _persistenceDisabled() const;
    bool _telemetrySave() const;
    bool _telemetrySaveNotArmed() const;
    int  _vehicleCount() const;
    /// Opens a new running log in folder (the running-log folder when empty).
    bool _openTempLogFile(const QString& folder = QString());
    static QString _tempFolder();

    /// With the version check on: whether a heartbeat may make a vehicle (the operator is told
    /// once per system when not).
    bool _acceptHeartbeatVersion(uint8_t systemId, uint8_t componentId, const mavlink_heartbeat_t& heartbeat);

    bool     _enableVersionCheck = true;
    /// Systems whose heartbeats were refused for their MAVLink version, and told so.
    QSet<uint8_t> _versionRefusedSystems;
    int      _systemId           = 255;
    unsigned _currentVersion     = 100;

    MAVLinkLossCounter _lossCounter;

    mavlink_message_t _message;

    VyrTemporaryFile  _tempLogFile;
    /// A write failed: nothing is logged until the last vehicle has gone.
    bool              _logSuspendError = false;
    /// An open failed and was reported; further failed opens are not.
    bool              _logOpenFailureReported = false;
    /// A write to the running log failed: at its closing it is cut back to its whole records.
    bool              _logWriteFailed = false;
    TelemetryLog::RecordTracker _logRecords;
    /// When the flush last looked whether the running log was removed (monotonic time).
    static constexpr qint64 kUnlinkCheckIntervalMSecs = 1000;
    qint64            _lastUnlinkCheckMSecs = std::numeric_limits<qint64>::min() / 2;
    /// How deep the receive path is nested: records wait for the flush at its end.
    int               _receiveDepth = 0;
    std::atomic<bool> _logSuspendReplay{false};
    bool              _vehicleWasArmed = false;

    LinkManager*         _linkMgr             = nullptr;
    MultiVehicleManager* _multiVehicleManager = nullptr;
};
