#pragma once

#include "ProtocolTimeSource.h"

#include <QAbstractListModel>
#include <QBitArray>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

Q_DECLARE_LOGGING_CATEGORY(LogDownloadLog)

class AppSettings;
class MultiVehicleManager;
class ProtocolTimer;
class UASInterface;
class Vehicle;

/// One log on the vehicle: a row of the log list.
class VyrLogEntry : public QObject
{
    Q_OBJECT

public:
    explicit VyrLogEntry(uint logId, const QDateTime& dateTime = QDateTime(), uint logSize = 0, bool received = false,
                         uint vehicleIdOffset = 0);

    Q_PROPERTY(uint      id       READ id       NOTIFY idChanged)
    /// The number the vehicle gives the log (ArduPilot counts from 1): what the list shows.
    Q_PROPERTY(uint      vehicleId READ vehicleId NOTIFY idChanged)
    Q_PROPERTY(QDateTime time     READ time     NOTIFY timeChanged)
    Q_PROPERTY(uint      size     READ size     NOTIFY sizeChanged)
    Q_PROPERTY(QString   sizeStr  READ sizeStr  NOTIFY sizeChanged)
    Q_PROPERTY(bool      received READ received NOTIFY receivedChanged)
    Q_PROPERTY(bool      selected READ selected WRITE setSelected NOTIFY selectedChanged)
    Q_PROPERTY(QString   status   READ status   NOTIFY statusChanged)

    uint      id() const       { return _logID; }
    uint      vehicleId() const { return _logID + _vehicleIdOffset; }
    QDateTime time() const     { return _logTimeUTC; }
    uint      size() const     { return _logSize; }
    QString   sizeStr() const;
    bool      received() const { return _received; }
    bool      selected() const { return _selected; }
    QString   status() const   { return _status; }

    void setId(uint id);
    void setTime(const QDateTime& time);
    void setSize(uint size);
    void setReceived(bool received);
    void setSelected(bool selected);
    void setStatus(const QString& status);

signals:
    void idChanged();
    void timeChanged();
    void sizeChanged();
    void receivedChanged();
    void selectedChanged();
    void statusChanged();

private:
    uint      _logID;
    uint      _vehicleIdOffset;
    uint      _logSize;
    QDateTime _logTimeUTC;
    bool      _received;
    bool      _selected = false;
    QString   _status;
};

/// The log list: one role, "logEntry", whose value is the row's VyrLogEntry.
class VyrLogModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Roles { ObjectRole = Qt::UserRole + 1 };

    explicit VyrLogModel(QObject* parent = nullptr);

    Q_PROPERTY(int count READ count NOTIFY countChanged)

    Q_INVOKABLE VyrLogEntry* get(int index) const;
    int  count() const { return _entries.count(); }
    void append(VyrLogEntry* entry);
    /// Appends entries as one insertion.
    void append(const QList<VyrLogEntry*>& entries);
    void clear();

    VyrLogEntry* operator[](int index) const { return get(index); }

    int      rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

signals:
    void countChanged();

protected:
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<VyrLogEntry*> _entries;
};

/// The one download in progress: the entry, its file and which bins of the current chunk are in.
class LogDownloadJob
{
public:
    static constexpr uint32_t kBinSize   = 90;   ///< data bytes of one LOG_DATA
    static constexpr uint32_t kChunkBins = 512;
    static constexpr uint32_t kChunkSize = kBinSize * kChunkBins;
    /// The furthest a log that grew past its listed size is read: the last chunk end that an
    /// offset of LOG_DATA reaches.
    static constexpr uint64_t kMaxGrownSize = (UINT32_MAX / kChunkSize) * static_cast<uint64_t>(kChunkSize);
    /// A log that grew is read to at most twice its listed size, and at least this far past it.
    static constexpr uint64_t kMinGrowthBytes = 1024 * 1024;

    explicit LogDownloadJob(VyrLogEntry* entry);
    ~LogDownloadJob();

    uint32_t binsInChunk() const;
    uint32_t chunkCount() const;
    void     nextChunk();
    /// The vehicle served data past the listed size: the log is read on, a chunk at a time,
    /// until the vehicle gives its end.
    void     growPastListedSize();
    /// The vehicle gave the end of a log that grew: end bytes in all.
    void     endAt(uint32_t end);

    QPointer<VyrLogEntry> entry;
    uint16_t              id;
    uint32_t              size;                    ///< the log's size as far as known
    uint32_t              listedSize;              ///< the size the vehicle listed
    bool                  growing = false;         ///< read past the listed size, the end not yet seen
    uint32_t              outOfOrderPackets = 0;   ///< LOG_DATA of another chunk than the current one
    QFile                 file;
    QString               fileName;
    uint32_t              current_chunk = 0;
    QBitArray             chunk_table;
    uint32_t              request_end   = 0;   ///< bin after the last one of the request in flight
    bool                  request_fresh = false;   ///< the request in flight brought a bin not yet here
    bool                  request_counted = false; ///< its outcome went into the retry count
    uint32_t              written       = 0;
    uint64_t              rate_bytes    = 0;
    double                rate_avg      = 0.0;
    ProtocolElapsedTimer  elapsed;
    ProtocolElapsedTimer  started;                 ///< since the first request: the time left
    QString               lastProblem;             ///< what was last wrong with the vehicle's data

    /// Bytes of the log in the file without a gap from its start.
    uint32_t contiguousBytes() const;
    /// The end of the furthest bin written so far.
    uint64_t writtenEnd() const;
    /// The furthest a log that grew past its listed size is read.
    uint64_t growthLimit() const;
};

/// Lists the active vehicle's on-board logs, downloads the selected ones into a folder and
/// erases them all, with LOG_REQUEST_LIST / LOG_ENTRY, LOG_REQUEST_DATA / LOG_DATA and
/// LOG_ERASE. Time-outs run on the protocol time source.
class LogDownloadController : public QObject
{
    Q_OBJECT

public:
    LogDownloadController();
    LogDownloadController(MultiVehicleManager* multiVehicleManager, AppSettings* appSettings);
    ~LogDownloadController() override;

    Q_PROPERTY(VyrLogModel* model          READ model          NOTIFY modelChanged)
    Q_PROPERTY(bool         requestingList  READ requestingList  NOTIFY requestingListChanged)
    Q_PROPERTY(bool         downloadingLogs READ downloadingLogs NOTIFY downloadingLogsChanged)
    /// Files of cancelled or failed downloads, with what had arrived, until the operator
    /// deletes them (full paths).
    Q_PROPERTY(QStringList  keptPartialFiles READ keptPartialFiles NOTIFY keptPartialFilesChanged)

    VyrLogModel* model()                { return &_logEntriesModel; }
    bool         requestingList() const { return _requestingLogEntries; }
    bool         downloadingLogs() const { return _downloadingLogs; }
    QStringList  keptPartialFiles() const { return _keptPartialFiles; }

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void download(QString path = QString());
    Q_INVOKABLE void eraseAll();
    Q_INVOKABLE void cancel();
    /// Deletes the kept partial files.
    Q_INVOKABLE void deletePartialFiles();

    static constexpr int kListTimeoutMs = 5000;
    static constexpr int kDataTimeoutMs = 500;
    static constexpr int kListRetries   = 3;
    /// The shortest waits for data: the wait follows the measured times between these floors
    /// and kDataTimeoutMs. For the first LOG_DATA of a request (a lost reply shows only by its
    /// absence), and within a stream of LOG_DATA (where a pause of the sender is no loss).
    static constexpr int kMinDataTimeoutMs = 5;
    static constexpr int kMinGapTimeoutMs  = 10;
    /// Requests in a row that bring no new data and are repeated without the full wait (at
    /// once when the vehicle's reply to them has ended, else after the measured wait).
    static constexpr int kFastRetries = 3;
    /// Then requests repeated at the full kDataTimeoutMs; one more without new data ends the
    /// log's download with an error.
    static constexpr int kDataRetries = 10;
    /// Free space left on the download folder's disk while a log grows past its listed size:
    /// the running telemetry log is often written to the same disk.
    static constexpr qint64 kTelemetryLogReserveBytes = 64 * 1024 * 1024;

    /// Bytes free in a folder (negative: unknown). The storage's own figure by default.
    using FreeSpaceQuery = std::function<qint64(const QString& folder)>;
    void setFreeSpaceQuery(FreeSpaceQuery query);

    /// The current wait for data in milliseconds.
    int dataTimeoutMs() const;

signals:
    void keptPartialFilesChanged();
    void requestingListChanged();
    void downloadingLogsChanged();
    void modelChanged();
    void selectionChanged();

public slots:
    void _setActiveVehicle(Vehicle* vehicle);
    void _logEntry(UASInterface* uas, uint32_t time_utc, uint32_t size, uint16_t id, uint16_t num_logs, uint16_t last_log_num);
    void _logData(UASInterface* uas, uint32_t ofs, uint16_t id, uint8_t count, const uint8_t* data);
    void _processDownload();

private:
    bool _entriesComplete() const;
    void _requestLogList(unsigned int start, unsigned int end);
    void _requestLogData(unsigned short id, unsigned int offset, unsigned int count, int retryCount = 0);
    void _findMissingEntries();
    void _requestMissingBins();
    /// The request in flight has ended (its last bin came back, or the wait ran out): counts it
    /// and asks again, at once or after the wait, or gives up.
    void _requestEnded(bool timedOut);
    /// After a LOG_DATA of bin (new when fresh) of the current chunk, or the end of the log
    /// (requestEnded): completes the log, moves to the next chunk, or asks again for what the
    /// request in flight did not bring.
    void _dataComplete(uint32_t bin, bool fresh, bool requestEnded);
    /// Empties the log list.
    void _clearEntries();
    /// Ends the current log's download with the reason on its row, keeps what arrived, and goes
    /// on with the next selected log.
    void _failDownload(const QString& reason);
    /// Ends the job without completing it: the file keeps the bytes that arrived without a gap
    /// (and is listed as kept), or goes when nothing arrived.
    void _keepPartialJob();
    /// Asks for the whole current chunk.
    void _requestChunk();
    /// Before a log that grew is read on to newSize bytes: answers whether that stays within its
    /// bound and leaves the reserve free on the disk; otherwise the reason it does not.
    QString _growthRefusal(uint64_t newSize) const;
    /// Moves on to the next chunk; for a log that grew, only when it may grow that far (else the
    /// download ends with the reason and false is answered).
    bool _nextChunk();
    /// Asks for bins first up to (not including) end of the current chunk and waits for them.
    void _requestBins(uint32_t first, uint32_t end, int retryCount = 0);
    bool _prepareLogDownload();
    void _startNextDownload();
    void _downloadToFolder(const QString& folder);
    void _clearSelection(bool canceled);
    void _updateTransferRate();
    bool _chunkFilled() const;
    bool _logFilled() const;
    void _setRequestingList(bool active);
    void _setDownloadingLogs(bool active);
    void _dropJob(bool removeFile);
    void _restartDataTimer();

    MultiVehicleManager*            _multiVehicleManager = nullptr;
    AppSettings*                    _appSettings         = nullptr;
    QPointer<Vehicle>               _vehicle;
    QPointer<UASInterface>          _uas;
    std::unique_ptr<LogDownloadJob> _downloadData;
    ProtocolTimer*                  _timer = nullptr;
    VyrLogModel                     _logEntriesModel;
    bool                            _downloadingLogs      = false;
    bool                            _requestingLogEntries = false;
    int                             _retryCount           = 0;
    int                             _receivedEntries      = 0;   ///< rows of the list that are received
    int                             _entryIdOffset        = 0;
    QString                         _downloadPath;
    QStringList                     _keptPartialFiles;
    FreeSpaceQuery                  _freeSpace;
    /// A smoothed time and its mean deviation, as TCP keeps its round trip (milliseconds).
    struct WaitEstimate {
        double mean      = -1.0;   ///< negative until measured
        double deviation = 0.0;
        void   add(double sample);
        bool   measured() const { return mean >= 0; }
        double wait() const { return mean + 4.0 * deviation + 1.0; }
    };
    // How long a request takes to its first LOG_DATA, and a LOG_DATA to the next one.
    WaitEstimate                    _replyWait;
    WaitEstimate                    _gapWait;
    ProtocolElapsedTimer            _sinceLast;          ///< since the last request or LOG_DATA
    bool                            _awaitingFirstData = false;
};
