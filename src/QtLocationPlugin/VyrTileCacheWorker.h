#pragma once

#include "VyrMapTasks.h"

#include <QElapsedTimer>
#include <QHostInfo>
#include <QMutex>
#include <QQueue>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <memory>

class QSqlDatabase;
class UrlFactory;
class VyrCachedTileSet;

/// The thread that owns the tile cache database. It runs the map tasks of its queue one after
/// the other, publishes the cache totals at a bounded rate and checks whether the internet can
/// be reached. It starts with the first task and ends after five seconds without work; the next
/// task starts it again.
class VyrCacheWorker : public QThread
{
    Q_OBJECT

public:
    VyrCacheWorker(QObject* parent = nullptr);
    ~VyrCacheWorker() override;

    void setDatabasePath(const QString& path);
    const QString& databasePath() const { return _databaseFilePath; }
    /// The map provider registry used for map names and sizes (not owned).
    void setUrlFactory(UrlFactory* factory) { _urlFactory = factory; }
    /// The host and port that the internet check connects to.
    void setInternetCheckTarget(const QString& host, quint16 port);

    /// Hands over a task; the worker owns it from then on. A task other than Init is refused
    /// (with "Database Not Initialized") while the database is not valid.
    bool enqueueTask(VyrMapTask* task);

    /// Shutting down: aborts a pending host lookup, deletes the queued tasks without signals and
    /// wakes the thread; the caller then waits for it.
    void stop();

    /// Limits export files to this many database pages (0: no limit), so that a full disk can
    /// be shown in tests. Set before the export is queued.
    void setExportPageLimit(int pages) { _exportPageLimit = pages; }

    bool isValid() const  { return _valid; }
    /// True while written tiles and download states wait for their commit (at most a moment
    /// after the last of them, and at least once a second while they keep coming).
    bool hasUncommittedWrites() const { return _writePending; }
    bool hasFailed() const { return _failed; }

    static constexpr const char* sessionName = "QGeoTileWorkerSession";
    static constexpr const char* exportSessionName = "QGeoTileExportSession";
    static constexpr const char* defaultSetName = "Default Tile Set";
    static constexpr int idleTimeoutMsecs = 5000;

signals:
    void updateTotals(uint totaltiles, qulonglong totalsize, uint defaulttiles, qulonglong defaultsize);
    void internetStatus(bool active);

protected:
    void run() override;

private slots:
    void _lookupReady(QHostInfo info);

private:
    void _runTask(VyrMapTask* task);

    bool _connectDatabase();
    bool _openDatabase();
    void _closeDatabase();
    bool _createDB(QSqlDatabase& db, bool createDefaultSet = true);
    bool _requireDatabase(VyrMapTask* task);
    quint64 _defaultSetId();
    bool _findSetIdByName(const QString& name, quint64& setId);

    void _saveTile(VyrMapTask* task);
    /// Stores the tiles of several save tasks in one transaction.
    void _saveTiles(const QList<VyrMapTask*>& tasks);
    void _getTile(VyrMapTask* task);
    void _getTileSets(VyrMapTask* task);
    void _updateSetTotals(VyrCachedTileSet* set);
    void _updateTotals();
    void _recountTotals();
    bool _addIndexes(QSqlDatabase& db);
    /// Tasks that may run inside the open write transaction.
    static bool _joinsWrites(int type);
    bool _beginWrites();
    void _commitWrites();
    void _createTileSet(VyrMapTask* task);
    void _getTileDownloadList(VyrMapTask* task);
    void _updateTileDownloadState(VyrMapTask* task);
    void _deleteTileSet(quint64 setId);
    void _renameTileSet(VyrMapTask* task);
    void _pruneCache(VyrMapTask* task);
    void _resetCacheDatabase(VyrMapTask* task);
    void _deleteBingNoTileTiles();
    // Export and import of tile sets (VyrTileCacheWorkerExport.cpp).
    void _exportSets(VyrMapTask* task);
    void _importSets(VyrMapTask* task);

    bool _init();
    void _testInternet();

    QQueue<VyrMapTask*>             _taskQueue;
    QMutex                          _taskQueueMutex;
    QWaitCondition                  _waitc;
    QString                         _databaseFilePath;
    std::unique_ptr<QSqlDatabase>   _db;
    std::atomic<bool>               _valid{false};
    std::atomic<bool>               _failed{false};
    quint64                         _defaultSet         = UINT64_MAX;
    quint64                         _totalSize          = 0;
    quint32                         _totalCount         = 0;
    quint64                         _defaultSize        = 0;
    quint32                         _defaultCount       = 0;
    bool                            _totalsExact        = false;   // the four totals match the file
    bool                            _writeOpen          = false;   // a write transaction is open (worker thread)
    std::atomic<bool>               _writePending{false};
    QElapsedTimer                   _writeAge;
    qint64                          _lastUpdate         = 0;
    int                             _updateTimeout      = 2;
    std::atomic<int>                _hostLookupID{0};

    bool                            _loopRunning        = false;  // guarded by _taskQueueMutex
    std::atomic<bool>               _stopRequested{false};
    UrlFactory*                     _urlFactory         = nullptr;
    std::atomic<int>                _exportPageLimit{0};
    QMutex                          _internetTargetMutex;
    QString                         _internetHost;
    quint16                         _internetPort       = 80;
};
