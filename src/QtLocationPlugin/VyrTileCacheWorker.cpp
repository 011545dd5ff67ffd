/*
 * Runs the tile cache database on a thread of its own. enqueueTask() queues tasks and starts the
 * thread if its loop is not running; run() takes them off, does the SQL and reports through the
 * task. Tile saves and download bookkeeping share one open transaction that is committed after a
 * short pause, while other tasks force a commit first. Running totals follow saves and prunes and
 * are recounted once marked inexact. When the queue stays empty long enough, the database is
 * closed and the thread ends until the next task. The internet check does not use the database.
 */
#include "VyrTileCacheWorker.h"

#include "VyrLoggingCategory.h"
#include "VyrMapEngine.h"
#include "VyrMapTileSet.h"
#include "VyrMapUrlEngine.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QVariant>

VYR_LOGGING_CATEGORY(VyrTileCacheLog, "VyrTileCacheLog")

namespace {

constexpr int kPruneBatch = 128;
/// The most queued tile saves taken from the queue at once.
constexpr int kSaveBatch = 512;
/// A commit follows this long after the last write task, and at least this often while
/// write tasks keep coming.
constexpr int kCommitDelayMsecs    = 20;
constexpr int kCommitIntervalMsecs = 1000;

// Sums over many tiles say "+tileID": SQLite then reads "size" from the covering index "hash"
// instead of fetching each row by its id, which reads through the tile's bytes to reach "size".

/// The tile ids that belong to one set only: that set's unique tiles, the tiles with exactly one
/// SetTiles row, that row being the set's. One pass over SetTiles: the same tiles as joining
/// SetTiles with itself, several times faster on a large cache (the totals run it whenever the
/// worker's queue runs empty).
QString _uniqueTilesOf(quint64 setId)
{
    // With tile 7 linked to set 1 and tile 8 linked to sets 1 and 3, set 1 gets tile 7 alone.
    // MAX(setID) merely reads the set of the single row in such a group. A tile linked twice to
    // the same set would count as two rows and drop out, so a link must not be stored twice.
    return QStringLiteral("SELECT tileID FROM SetTiles GROUP BY tileID "
                          "HAVING COUNT(tileID) = 1 AND MAX(setID) = %1").arg(setId);
}

/// The same tiles for one set, found through the set's own links: for a set that is small
/// beside the whole cache.
QString _uniqueTilesOfSet(quint64 setId)
{
    return QStringLiteral("SELECT B.tileID FROM SetTiles B WHERE B.setID = %1 AND NOT EXISTS "
                          "(SELECT 1 FROM SetTiles C WHERE C.tileID = B.tileID AND C.rowid <> B.rowid)").arg(setId);
}

quint32 _nowSeconds()
{
    return static_cast<quint32>(QDateTime::currentDateTimeUtc().toSecsSinceEpoch());
}

// Turns the numeric type of a row back into a map name; the text is empty without a factory or for
// an id that is not registered.
QString _typeName(UrlFactory* factory, int id)
{
    return factory ? factory->getTypeFromId(id) : QString();
}

}

VyrCacheWorker::VyrCacheWorker(QObject* parent)
    : QThread(parent)
{
}

VyrCacheWorker::~VyrCacheWorker()
{
    // The thread has ended (the engine waited for it); only the handle and the queue remain.
    _db.reset();
    qDeleteAll(_taskQueue);
    _taskQueue.clear();
}

// Not locked, and read by _init() in the worker thread: set the path before the first task starts
// that thread.
void VyrCacheWorker::setDatabasePath(const QString& path)
{
    _databaseFilePath = path;
}

void VyrCacheWorker::setInternetCheckTarget(const QString& host, quint16 port)
{
    QMutexLocker lock(&_internetTargetMutex);
    _internetHost = host;
    _internetPort = port;
}

// Takes over the task in every case: it is queued for the loop or deleted here, so the caller must
// not rely on the pointer afterwards.
bool VyrCacheWorker::enqueueTask(VyrMapTask* task)
{
    if (_stopRequested) {
        delete task;
        return false;
    }
    // _valid becomes true in run() through _init(), so until then just an Init task gets in. That
    // task is what starts the thread the first time; _runTask() has nothing left to do for it.
    // Other tasks are refused with an error at once instead of waiting for a database that may not
    // open.
    if (!_valid && task->type() != VyrMapTask::Init) {
        task->setError(QStringLiteral("Database Not Initialized"));
        task->deleteLater();
        return false;
    }
    bool startThread = false;
    {
        // _loopRunning changes under the queue mutex, here and where the loop ends. The loop
        // clears it in the same locked stretch in which it decides to leave, so a new task is
        // either seen by the running loop or finds the flag cleared and starts the thread again.
        QMutexLocker lock(&_taskQueueMutex);
        _taskQueue.enqueue(task);
        if (_loopRunning) {
            _waitc.wakeAll();
        } else {
            _loopRunning = true;
            startThread = true;
        }
    }
    if (startThread) {
        // The loop has ended but the thread may still be closing the database: let it finish,
        // so that the start below is not ignored and the task does not wait for the next one.
        if (isRunning()) {
            wait();
        }
        start(QThread::HighPriority);
    }
    return true;
}

// Ends the loop but does not wait for it: a task already running is finished, queued ones are
// deleted without a report, and waiting for the thread is left to the caller. Later tasks are
// deleted by enqueueTask().
void VyrCacheWorker::stop()
{
    const int lookup = _hostLookupID.exchange(0);
    if (lookup) {
        QHostInfo::abortHostLookup(lookup);
    }
    QMutexLocker lock(&_taskQueueMutex);
    qDeleteAll(_taskQueue);
    _taskQueue.clear();
    // Set while the mutex is held, so that the loop cannot test the flag, miss the change and then
    // go to sleep without being woken.
    _stopRequested = true;
    if (isRunning()) {
        _waitc.wakeAll();
    }
}

// The life of one thread start: prepare the database, work until idle or stopped, close it. The
// queue mutex is held while the loop tests the queue and the stop flag and is released around
// database work, so a task can be queued while SQL is running.
void VyrCacheWorker::run()
{
    // _init() runs on the first start; after an idle stop _valid is still set and the file is just
    // opened again. Once it has failed it is not tried again here while _failed stays set.
    if (!_valid && !_failed) {
        _init();
    }
    if (_valid) {
        _openDatabase();
    }
    if (_valid) {
        _deleteBingNoTileTiles();
    }

    _taskQueueMutex.lock();
    while (!_stopRequested) {
        if (_taskQueue.isEmpty()) {
            if (_writeOpen) {
                // Tiles arriving one after the other share a commit: it follows once no task
                // has come for a moment.
                _waitc.wait(&_taskQueueMutex, kCommitDelayMsecs);
                if (_taskQueue.isEmpty()) {
                    _taskQueueMutex.unlock();
                    _commitWrites();
                    _taskQueueMutex.lock();
                }
                continue;
            }
            // If the queue is still empty after this wait, the idle time has run out or stop() has
            // been called, and the thread ends. The next accepted task starts it again.
            _waitc.wait(&_taskQueueMutex, idleTimeoutMsecs);
            if (_taskQueue.isEmpty()) {
                break;
            }
            continue;
        }
        VyrMapTask* task = _taskQueue.dequeue();
        if (task->type() == VyrMapTask::SaveTile) {
            // Tiles that arrive together are stored together: one transaction for the run of
            // save tasks at the head of the queue.
            QList<VyrMapTask*> saves{ task };
            while (saves.count() < kSaveBatch && !_taskQueue.isEmpty() && _taskQueue.head()->type() == VyrMapTask::SaveTile) {
                saves.append(_taskQueue.dequeue());
            }
            _taskQueueMutex.unlock();
            _saveTiles(saves);
            _taskQueueMutex.lock();
            for (VyrMapTask* save : saves) {
                save->deleteLater();
            }
        } else {
            _taskQueueMutex.unlock();
            // SQLite has no nested transactions, and several of these tasks begin their own, so
            // the shared one must be closed before they run. This also makes saved tiles permanent
            // before, say, a reset or an export works on the database.
            if (!_joinsWrites(task->type())) {
                _commitWrites();
            }
            _runTask(task);
            _taskQueueMutex.lock();
            task->deleteLater();
        }
        if (_writeOpen && _writeAge.elapsed() >= kCommitIntervalMsecs) {
            // While tasks keep coming, a commit at least once a second.
            _taskQueueMutex.unlock();
            _commitWrites();
            _taskQueueMutex.lock();
        }

        // Between 25 and 100 waiting tasks the interval stays as it was, which keeps it from
        // flipping back and forth at a single limit. With a long queue the totals go out less
        // often.
        const int count = _taskQueue.count();
        if (count > 100) {
            _updateTimeout = 5;
        } else if (count < 25) {
            _updateTimeout = 2;
        }
        // An empty queue sends the totals at once. Otherwise whole seconds are compared with >, so
        // an interval of 2 is over when the clock shows 3 seconds more. _updateTotals() emits a
        // signal and may run SQL, so the mutex is released for it.
        if (count == 0 || (QDateTime::currentSecsSinceEpoch() - _lastUpdate) > _updateTimeout) {
            if (_valid) {
                _taskQueueMutex.unlock();
                _updateTotals();
                _taskQueueMutex.lock();
            }
        }
    }
    _loopRunning = false;
    _taskQueueMutex.unlock();

    _closeDatabase();
}

// Called without the queue mutex. Handlers such as _getTile() check for the database themselves
// and report an error through the task; deletion is checked here because _deleteTileSet() gets
// just the id and has no task to report to.
void VyrCacheWorker::_runTask(VyrMapTask* task)
{
    switch (task->type()) {
    case VyrMapTask::Init:
        break;
    case VyrMapTask::TestInternet:
        _testInternet();
        break;
    case VyrMapTask::SaveTile:
        _saveTile(task);
        break;
    case VyrMapTask::FetchTile:
        _getTile(task);
        break;
    case VyrMapTask::FetchTileSets:
        _getTileSets(task);
        break;
    case VyrMapTask::CreateTileSet:
        _createTileSet(task);
        break;
    case VyrMapTask::GetTileDownloadList:
        _getTileDownloadList(task);
        break;
    case VyrMapTask::UpdateTileDownloadState:
        _updateTileDownloadState(task);
        break;
    case VyrMapTask::DeleteTileSet:
        if (_requireDatabase(task)) {
            auto* deleteTask = static_cast<VyrDeleteTileSetTask*>(task);
            _deleteTileSet(deleteTask->setID());
            deleteTask->setTileSetDeleted();
        }
        break;
    case VyrMapTask::RenameTileSet:
        _renameTileSet(task);
        break;
    case VyrMapTask::PruneCache:
        _pruneCache(task);
        break;
    case VyrMapTask::Reset:
        _resetCacheDatabase(task);
        break;
    case VyrMapTask::ExportSets:
        _exportSets(task);
        break;
    case VyrMapTask::ImportSets:
        _importSets(task);
        break;
    default:
        qCWarning(VyrTileCacheLog) << "_runTask given unhandled task type" << static_cast<int>(task->type());
        break;
    }
}

bool VyrCacheWorker::_connectDatabase()
{
    // The old handle goes first, since a connection should not be in use when another is added
    // under the same name. The options have to be set before open() to take effect.
    _db.reset();
    _db.reset(new QSqlDatabase(QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QString::fromLatin1(sessionName))));
    _db->setDatabaseName(_databaseFilePath);
    _db->setConnectOptions(QStringLiteral("QSQLITE_ENABLE_SHARED_CACHE"));
    return _db->open();
}

// Unlike _init() it creates no tables; it relies on a file whose schema _init() has already made.
// When the open fails _valid drops, and enqueueTask() then turns later tasks away.
bool VyrCacheWorker::_openDatabase()
{
    _valid = _connectDatabase();
    if (_valid) {
        _addIndexes(*_db);
    }
    return _valid;
}

bool VyrCacheWorker::_addIndexes(QSqlDatabase& db)
{
    // Indexes beyond the file's schema, which the cache's own queries need; added to a cache
    // of any age when it is opened (export files do without them).
    QSqlQuery query(db);
    // Asked before the index is created, because afterwards it would exist in any case. Its
    // absence marks a file whose stale links have not been removed yet and triggers the cleanup
    // below.
    const bool hadLinkIndex = query.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 'SetTilesTile'")) &&
                              query.next();
    query.finish();
    bool ok = query.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS SetTilesTile ON SetTiles ( tileID, setID )"));
    ok = query.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS SetTilesSet ON SetTiles ( setID, tileID )")) && ok;
    ok = query.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS TilesDownloadSet ON TilesDownload ( setID, state )")) && ok;
    // A tile's size by its id without reading through its bytes (the size lies behind them).
    ok = query.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS TilesSize ON Tiles ( tileID, size )")) && ok;
    if (!ok) {
        qWarning() << "Map Cache SQL error (create indexes):" << query.lastError().text();
    }
    if (ok && !hadLinkIndex) {
        // A cache from before kept the links of pruned and purged tiles; a tile saved later
        // under the same id would inherit them.
        if (!query.exec(QStringLiteral("DELETE FROM SetTiles WHERE tileID NOT IN (SELECT tileID FROM Tiles)"))) {
            qWarning() << "Map Cache SQL error (remove stale tile links):" << query.lastError().text();
        }
    }
    return ok;
}

// FetchTile can join because it reads through the same connection that holds the open transaction,
// and so finds tiles that are saved but not yet committed.
bool VyrCacheWorker::_joinsWrites(int type)
{
    // Tasks of a download and of the map view; every other task runs after a commit, in
    // transactions of its own.
    return type == VyrMapTask::SaveTile || type == VyrMapTask::FetchTile || type == VyrMapTask::GetTileDownloadList ||
           type == VyrMapTask::UpdateTileDownloadState;
}

// Opens the shared transaction or joins the one already open. _writeAge starts with the
// transaction, not with the latest write, so steady traffic cannot put off the commit in run(). If
// the transaction cannot be opened, SQLite commits the statements that follow one by one.
bool VyrCacheWorker::_beginWrites()
{
    if (!_writeOpen && _db && _db->isOpen()) {
        _writeOpen = _db->transaction();
        _writePending = _writeOpen;
        _writeAge.start();
    }
    return _writeOpen;
}

// _writeOpen is cleared before the commit and _writePending after it, so the latter stays set
// while the commit is under way. After a rollback the running totals would include tiles that are
// gone, hence the recount.
void VyrCacheWorker::_commitWrites()
{
    if (!_writeOpen) {
        return;
    }
    _writeOpen = false;
    if (!_db->commit()) {
        qWarning() << "Map Cache SQL error (commit):" << _db->lastError().text();
        _db->rollback();
        _totalsExact = false;
    }
    _writePending = false;
}

// The commit has to come first, while there is still a connection. The handle goes before
// removeDatabase(), because Qt expects no remaining user of a connection that is removed. Does
// nothing when the database is already closed.
void VyrCacheWorker::_closeDatabase()
{
    _commitWrites();
    if (_db) {
        _db.reset();
        QSqlDatabase::removeDatabase(QString::fromLatin1(sessionName));
    }
}

bool VyrCacheWorker::_createDB(QSqlDatabase& db, bool createDefaultSet)
{
    bool res = false;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS Tiles ("
            "tileID INTEGER PRIMARY KEY NOT NULL, "
            "hash TEXT NOT NULL UNIQUE, "
            "format TEXT NOT NULL, "
            "tile BLOB NULL, "
            "size INTEGER, "
            "type INTEGER, "
            "date INTEGER DEFAULT 0)"))) {
        qWarning() << "Map Cache SQL error (create Tiles db):" << query.lastError().text();
    } else {
        // The cache works without this index, as UNIQUE already gives hash one of its own. This
        // one also carries size and type, so that sums of sizes can be read without touching the
        // tile rows.
        query.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS hash ON Tiles ( hash, size, type ) "));
        if (!query.exec(QStringLiteral(
                "CREATE TABLE IF NOT EXISTS TileSets ("
                "setID INTEGER PRIMARY KEY NOT NULL, "
                "name TEXT NOT NULL UNIQUE, "
                "typeStr TEXT, "
                "topleftLat REAL DEFAULT 0.0, "
                "topleftLon REAL DEFAULT 0.0, "
                "bottomRightLat REAL DEFAULT 0.0, "
                "bottomRightLon REAL DEFAULT 0.0, "
                "minZoom INTEGER DEFAULT 3, "
                "maxZoom INTEGER DEFAULT 3, "
                "type INTEGER DEFAULT -1, "
                "numTiles INTEGER DEFAULT 0, "
                "defaultSet INTEGER DEFAULT 0, "
                "date INTEGER DEFAULT 0)"))) {
            qWarning() << "Map Cache SQL error (create TileSets db):" << query.lastError().text();
        } else if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS SetTiles (setID INTEGER, tileID INTEGER)"))) {
            qWarning() << "Map Cache SQL error (create SetTiles db):" << query.lastError().text();
        } else if (!query.exec(QStringLiteral(
                       "CREATE TABLE IF NOT EXISTS TilesDownload ("
                       "setID INTEGER, "
                       "hash TEXT NOT NULL UNIQUE, "
                       "type INTEGER, "
                       "x INTEGER, "
                       "y INTEGER, "
                       "z INTEGER, "
                       "state INTEGER DEFAULT 0)"))) {
            qWarning() << "Map Cache SQL error (create TilesDownload db):" << query.lastError().text();
        } else {
            res = true;
        }
    }

    if (res && createDefaultSet) {
        QSqlQuery lookup(db);
        lookup.prepare(QStringLiteral("SELECT name FROM TileSets WHERE name = ?"));
        lookup.addBindValue(QString::fromLatin1(defaultSetName));
        if (!lookup.exec()) {
            qWarning() << "Map Cache SQL error (Looking for default tile set):" << db.lastError();
        } else if (!lookup.next()) {
            QSqlQuery insert(db);
            insert.prepare(QStringLiteral("INSERT INTO TileSets(name, defaultSet, date) VALUES(?, ?, ?)"));
            insert.addBindValue(QString::fromLatin1(defaultSetName));
            insert.addBindValue(1);
            insert.addBindValue(_nowSeconds());
            if (!insert.exec()) {
                qWarning() << "Map Cache SQL error (Creating default tile set):" << db.lastError();
                res = false;
            }
        }
    }

    // Limited to the worker's own cache file: another database handed to this method stays in
    // place when its tables cannot be created.
    if (!res && db.databaseName() == _databaseFilePath && !_databaseFilePath.isEmpty()) {
        // A cache that cannot be used is started afresh next time, unless it holds offline
        // sets of the user (or cannot be read well enough to tell): those are never thrown away.
        bool holdsSets = false;
        if (db.tables().contains(QStringLiteral("TileSets"))) {
            QSqlQuery count(db);
            holdsSets = !count.exec(QStringLiteral("SELECT COUNT(*) FROM TileSets WHERE defaultSet = 0")) ||
                        !count.next() || count.value(0).toLongLong() > 0;
        }
        query.finish();
        if (holdsSets) {
            qWarning() << "Map Cache: the tile cache cannot be used; it is kept because it holds offline tile sets:"
                       << _databaseFilePath;
        } else {
            QFile file(_databaseFilePath);
            file.remove();
        }
    }
    return res;
}

bool VyrCacheWorker::_requireDatabase(VyrMapTask* task)
{
    if (!_valid) {
        task->setError(QStringLiteral("No Cache Database"));
        return false;
    }
    return true;
}

// UINT64_MAX means not looked up yet. The fallback 1 is the id SQLite gives the first row of an
// empty TileSets table, where a new cache puts its default set; it is not remembered, so the next
// call looks again.
quint64 VyrCacheWorker::_defaultSetId()
{
    if (_defaultSet != UINT64_MAX) {
        return _defaultSet;
    }
    QSqlQuery query(*_db);
    if (query.exec(QStringLiteral("SELECT setID FROM TileSets WHERE defaultSet = 1")) && query.next()) {
        _defaultSet = query.value(0).toULongLong();
        return _defaultSet;
    }
    return 1;
}

// Names are unique in TileSets, so one row at most matches. On false setId is left untouched;
// false also covers a failed query, so it does not prove that the name is free.
bool VyrCacheWorker::_findSetIdByName(const QString& name, quint64& setId)
{
    QSqlQuery query(*_db);
    query.prepare(QStringLiteral("SELECT setID FROM TileSets WHERE name = ?"));
    query.addBindValue(name);
    if (query.exec() && query.next()) {
        setId = query.value(0).toULongLong();
        return true;
    }
    return false;
}

void VyrCacheWorker::_saveTile(VyrMapTask* mtask)
{
    _saveTiles({ mtask });
}

// Stores a run of tiles with statements that are prepared once and reused. The tasks get no report
// from here, and deleting them stays with the caller.
void VyrCacheWorker::_saveTiles(const QList<VyrMapTask*>& tasks)
{
    if (!_valid) {
        if (_db) {
            qWarning() << "Map Cache SQL error (saveTile() open db):" << _db->lastError();
        } else {
            qWarning() << "Map Cache SQL error (saveTile() open db):";
        }
        return;
    }
    const quint64 defaultSet = _defaultSetId();
    _beginWrites();
    QSqlQuery     query(*_db);
    query.prepare(QStringLiteral("INSERT INTO Tiles(hash, format, tile, size, type, date) VALUES(?, ?, ?, ?, ?, ?)"));
    QSqlQuery link(*_db);
    link.prepare(QStringLiteral("INSERT INTO SetTiles(tileID, setID) VALUES(?, ?)"));
    // A tile of a set that is cached already (map browsing may have fetched it since the set
    // was made) still joins the set, once.
    QSqlQuery joinSet(*_db);
    joinSet.prepare(QStringLiteral("INSERT INTO SetTiles(tileID, setID) SELECT A.tileID, ? FROM Tiles A WHERE A.hash = ? "
                                   "AND NOT EXISTS (SELECT 1 FROM SetTiles B WHERE B.tileID = A.tileID AND B.setID = ?)"));
    quint32 addedCount = 0, addedDefaultCount = 0;
    quint64 addedSize = 0, addedDefaultSize = 0;
    for (VyrMapTask* mtask : tasks) {
        VyrCacheTile* tile = static_cast<VyrSaveTileTask*>(mtask)->tile();
        const quint64 size = static_cast<quint64>(tile->bytes().size());
        query.addBindValue(tile->hash());
        query.addBindValue(tile->format());
        query.addBindValue(tile->bytes());
        query.addBindValue(tile->bytes().size());
        query.addBindValue(UrlFactory::mapIdOf(tile->type()));
        query.addBindValue(_nowSeconds());
        if (!query.exec()) {
            // Already cached (the hash is unique).
            if (tile->setId() != VyrNoTileSet && tile->setId() != defaultSet) {
                joinSet.addBindValue(tile->setId());
                joinSet.addBindValue(tile->hash());
                joinSet.addBindValue(tile->setId());
                if (!joinSet.exec()) {
                    qWarning() << "Map Cache SQL error (add cached tile into SetTiles):" << joinSet.lastError().text();
                } else if (joinSet.numRowsAffected() > 0) {
                    // The tile is no longer only the default set's, or no longer only one set's.
                    _totalsExact = false;
                }
            }
            continue;
        }
        addedCount++;
        addedSize += size;
        const quint64 tileID = query.lastInsertId().toULongLong();
        const quint64 setID  = tile->setId() == VyrNoTileSet ? defaultSet : tile->setId();
        link.addBindValue(tileID);
        link.addBindValue(setID);
        if (!link.exec()) {
            qWarning() << "Map Cache SQL error (add tile into SetTiles):" << link.lastError().text();
            // A tile without its link: the totals are counted afresh.
            _totalsExact = false;
        } else if (setID == defaultSet) {
            // A new tile has no other link: it is one of the default set's own.
            addedDefaultCount++;
            addedDefaultSize += size;
        }
    }
    query.finish();
    link.finish();
    joinSet.finish();
    // Committed by the worker's loop; a failed commit has the totals counted afresh.
    _totalCount   += addedCount;
    _totalSize    += addedSize;
    _defaultCount += addedDefaultCount;
    _defaultSize  += addedDefaultSize;
}

void VyrCacheWorker::_getTile(VyrMapTask* mtask)
{
    if (!_requireDatabase(mtask)) {
        return;
    }
    auto* task = static_cast<VyrFetchTileTask*>(mtask);
    QSqlQuery query(*_db);
    query.prepare(QStringLiteral("SELECT tile, format, type FROM Tiles WHERE hash = ?"));
    query.addBindValue(task->hash());
    if (query.exec() && query.next()) {
        const QByteArray bytes = query.value(0).toByteArray();
        const QString format = query.value(1).toString();
        const QString type = _typeName(_urlFactory, query.value(2).toInt());
        task->setTileFetched(new VyrCacheTile(task->hash(), bytes, format, type));
        return;
    }
    task->setError(QStringLiteral("Tile not in cache database"));
}

void VyrCacheWorker::_getTileSets(VyrMapTask* mtask)
{
    if (!_requireDatabase(mtask)) {
        return;
    }
    auto* task = static_cast<VyrFetchTileSetTask*>(mtask);
    QSqlQuery query(*_db);
    if (!query.exec(QStringLiteral("SELECT * FROM TileSets ORDER BY defaultSet DESC, name ASC"))) {
        task->setError(QStringLiteral("No tile set in database"));
        return;
    }
    while (query.next()) {
        auto* set = new VyrCachedTileSet(query.value(QStringLiteral("name")).toString());
        set->setId(query.value(QStringLiteral("setID")).toULongLong());
        set->setMapTypeStr(query.value(QStringLiteral("typeStr")).toString());
        set->setTopleftLat(query.value(QStringLiteral("topleftLat")).toDouble());
        set->setTopleftLon(query.value(QStringLiteral("topleftLon")).toDouble());
        set->setBottomRightLat(query.value(QStringLiteral("bottomRightLat")).toDouble());
        set->setBottomRightLon(query.value(QStringLiteral("bottomRightLon")).toDouble());
        set->setMinZoom(query.value(QStringLiteral("minZoom")).toInt());
        set->setMaxZoom(query.value(QStringLiteral("maxZoom")).toInt());
        set->setType(_typeName(_urlFactory, query.value(QStringLiteral("type")).toInt()));
        set->setTotalTileCount(query.value(QStringLiteral("numTiles")).toUInt());
        emit set->totalTileCountChanged();
        set->setDefaultSet(query.value(QStringLiteral("defaultSet")).toInt() != 0);
        set->setCreationDate(QDateTime::fromSecsSinceEpoch(query.value(QStringLiteral("date")).toUInt()));
        // Must come before the move: after moveToThread() the set belongs to the application's
        // thread and the worker must not touch it again.
        _updateSetTotals(set);
        set->moveToThread(QCoreApplication::instance()->thread());
        task->setTileSetFetched(set);
    }
}

void VyrCacheWorker::_updateSetTotals(VyrCachedTileSet* set)
{
    // For the default set the fields mean something else: saved is the whole cache, total is the
    // tiles that belong to the default set alone. With 500 tiles cached, 200 of them linked to
    // offline sets and the rest just to the default set, it shows 500 saved and 300 in total.
    if (set->defaultSet()) {
        _updateTotals();
        set->setSavedTileCount(_totalCount);
        set->setSavedTileSize(_totalSize);
        set->setTotalTileCount(_defaultCount);
        set->setTotalTileSize(_defaultSize);
        emit set->savedTileCountChanged();
        emit set->savedTileSizeChanged();
        emit set->totalTileCountChanged();
        emit set->totalTilesSizeChanged();
        return;
    }

    // Both counts walk the set's own links (index on SetTiles(setID)), not the whole cache, and
    // take the sizes from the index beside the tiles.
    QSqlQuery subquery(*_db);
    // INDEXED BY makes SQLite use TilesSize or refuse the query, so _addIndexes() must have
    // created the index under exactly this name.
    subquery.prepare(QStringLiteral("SELECT COUNT(A.size), SUM(A.size) FROM SetTiles B INNER JOIN Tiles A INDEXED BY TilesSize "
                                    "ON A.tileID = B.tileID WHERE B.setID = ?"));
    subquery.addBindValue(set->setID());
    // SUM over no rows is NULL, which reads as 0, so a set without saved tiles passes through
    // normally. A failed query ends the method and leaves the remaining values as they were.
    if (!subquery.exec() || !subquery.next()) {
        return;
    }
    set->setSavedTileCount(subquery.value(0).toUInt());
    emit set->savedTileCountChanged();
    set->setSavedTileSize(subquery.value(1).toULongLong());
    emit set->savedTileSizeChanged();

    // Used to estimate the size of the full set. An incomplete set uses its own average once more
    // than 10 tiles are saved, and the provider's before that: with 200 of 1000 tiles saved in
    // 2,000,000 bytes, the average is 10,000 and the total 10,000,000. The count test also keeps
    // the division away from zero. A complete set shows its real size.
    quint64 avg = _urlFactory ? _urlFactory->averageSizeForType(set->type()) : UrlFactory::defaultAverageTileSize;
    if (set->savedTileCount() < set->totalTileCount()) {
        if (set->savedTileCount() > 10 && set->savedTileSize() != 0) {
            avg = set->savedTileSize() / set->savedTileCount();
        }
        set->setTotalTileSize(avg * set->totalTileCount());
    } else {
        set->setTotalTileSize(set->savedTileSize());
    }
    emit set->totalTilesSizeChanged();

    quint32 uniqueCount = 0;
    quint64 uniqueSize = 0;
    QSqlQuery unique(*_db);
    unique.prepare(QStringLiteral("SELECT COUNT(A.size), SUM(A.size) FROM SetTiles B INNER JOIN Tiles A INDEXED BY TilesSize "
                                  "ON A.tileID = B.tileID WHERE B.setID = ? AND NOT EXISTS "
                                  "(SELECT 1 FROM SetTiles C WHERE C.tileID = B.tileID AND C.rowid <> B.rowid)"));
    unique.addBindValue(set->setID());
    if (unique.exec() && unique.next()) {
        uniqueCount = unique.value(0).toUInt();
        uniqueSize = unique.value(1).toULongLong();
    }
    // Without tiles of its own the set shows what is still to be fetched, sized with the average
    // from above: 1000 tiles less 200 saved gives 800, or 8,000,000 bytes at 10,000 each. The
    // comparison keeps the unsigned difference from wrapping when more tiles are saved than the
    // set's total.
    if (uniqueCount != 0) {
        set->setUniqueTileCount(uniqueCount);
        set->setUniqueTileSize(uniqueSize);
    } else {
        const quint32 missing = set->totalTileCount() > set->savedTileCount() ? set->totalTileCount() - set->savedTileCount() : 0;
        set->setUniqueTileCount(missing);
        set->setUniqueTileSize(static_cast<quint64>(missing) * avg);
    }
}

void VyrCacheWorker::_updateTotals()
{
    // Saves and prunes keep the totals current as they go; what changes them otherwise
    // (opening, sets created, deleted or imported, a reset) has them counted afresh here.
    if (!_totalsExact) {
        _recountTotals();
    }
    emit updateTotals(_totalCount, _totalSize, _defaultCount, _defaultSize);
    _lastUpdate = QDateTime::currentSecsSinceEpoch();
}

// A pair of values changes just when its query succeeds. After a failure _totalsExact is false, so
// the next _updateTotals() counts again, while the last known values go out meanwhile.
void VyrCacheWorker::_recountTotals()
{
    bool      exact = true;
    QSqlQuery query(*_db);
    if (query.exec(QStringLiteral("SELECT COUNT(size), SUM(size) FROM Tiles")) && query.next()) {
        _totalCount = query.value(0).toUInt();
        _totalSize = query.value(1).toULongLong();
    } else {
        exact = false;
    }
    QSqlQuery unique(*_db);
    if (unique.exec(QStringLiteral("SELECT COUNT(size), SUM(size) FROM Tiles WHERE +tileID IN (%1)").arg(_uniqueTilesOf(_defaultSetId()))) &&
        unique.next()) {
        _defaultCount = unique.value(0).toUInt();
        _defaultSize = unique.value(1).toULongLong();
    } else {
        exact = false;
    }
    _totalsExact = exact;
}

// Stores a new set and splits its tiles in two: those already cached are linked to it at once, the
// others go to TilesDownload, from which _getTileDownloadList() later hands them out.
void VyrCacheWorker::_createTileSet(VyrMapTask* mtask)
{
    auto* task = static_cast<VyrCreateTileSetTask*>(mtask);
    if (!_valid) {
        task->setError(QStringLiteral("Error saving tile set"));
        return;
    }
    VyrCachedTileSet* set = task->tileSet();
    if (!_urlFactory || !_urlFactory->providerByName(set->type())) {
        // No provider: no tile of it could ever be fetched.
        qWarning() << "Map Cache: no map provider for the tile set's map type" << set->type();
        task->setError(QStringLiteral("Error saving tile set"));
        return;
    }
    const int mapId = UrlFactory::mapIdOf(set->type());
    QSqlQuery query(*_db);
    query.prepare(QStringLiteral("INSERT INTO TileSets("
                                 "name, typeStr, topleftLat, topleftLon, bottomRightLat, bottomRightLon, "
                                 "minZoom, maxZoom, type, numTiles, date"
                                 ") VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    query.addBindValue(set->name());
    query.addBindValue(set->mapTypeStr());
    query.addBindValue(set->topleftLat());
    query.addBindValue(set->topleftLon());
    query.addBindValue(set->bottomRightLat());
    query.addBindValue(set->bottomRightLon());
    query.addBindValue(set->minZoom());
    query.addBindValue(set->maxZoom());
    query.addBindValue(mapId);
    query.addBindValue(set->totalTileCount());
    query.addBindValue(_nowSeconds());
    // A name that is already taken fails here, because TileSets.name is unique.
    if (!query.exec()) {
        qWarning() << "Map Cache SQL error (add tileSet into TileSets):" << query.lastError().text();
        task->setError(QStringLiteral("Error saving tile set"));
        return;
    }
    const quint64 setID = query.lastInsertId().toULongLong();
    set->setId(setID);
    // One transaction for the links and pending rows, since a commit for each of possibly many
    // thousand rows would be far slower. It can be opened here because run() has committed the
    // shared one before this task.
    _db->transaction();

    QSqlQuery find(*_db);
    find.prepare(QStringLiteral("SELECT tileID FROM Tiles WHERE hash = ?"));
    QSqlQuery link(*_db);
    link.prepare(QStringLiteral("INSERT OR IGNORE INTO SetTiles(tileID, setID) VALUES(?, ?)"));
    QSqlQuery pending(*_db);
    pending.prepare(QStringLiteral("INSERT OR IGNORE INTO TilesDownload(setID, hash, type, x, y, z, state) VALUES(?, ?, ?, ?, ?, ?, ?)"));

    for (int z = set->minZoom(); z <= set->maxZoom(); z++) {
        // Both ends of the range belong to it: columns 10 to 12 and rows 5 to 6 are 3 * 2 = 6
        // tiles for this zoom level.
        const VyrTileRange range = VyrMapEngine::getTileCount(_urlFactory, z, set->topleftLon(), set->topleftLat(),
                                                              set->bottomRightLon(), set->bottomRightLat(), set->type());
        for (int x = range.tileX0; x <= range.tileX1; x++) {
            for (int y = range.tileY0; y <= range.tileY1; y++) {
                // The hash has to be built the same way as for a tile being saved, as it is the
                // key that connects a pending row with a cached tile.
                const QString hash = VyrMapEngine::getTileHash(set->type(), x, y, z);
                find.addBindValue(hash);
                if (find.exec() && find.next()) {
                    const quint64 tileID = find.value(0).toULongLong();
                    find.finish();
                    link.addBindValue(tileID);
                    link.addBindValue(setID);
                    if (!link.exec()) {
                        qWarning() << "Map Cache SQL error (add tile into SetTiles):" << link.lastError().text();
                    }
                } else {
                    find.finish();
                    pending.addBindValue(setID);
                    pending.addBindValue(hash);
                    pending.addBindValue(mapId);
                    pending.addBindValue(x);
                    pending.addBindValue(y);
                    pending.addBindValue(z);
                    pending.addBindValue(static_cast<int>(VyrTile::Pending));
                    if (!pending.exec()) {
                        qWarning() << "Map Cache SQL error (add tile into TilesDownload):" << pending.lastError().text();
                        _db->rollback();
                        task->setError(QStringLiteral("Error creating tile set download list"));
                        return;
                    }
                }
            }
        }
    }
    _db->commit();
    // Cached tiles linked to the new set are no longer the default set's own.
    _totalsExact = false;
    _updateSetTotals(set);
    task->setTileSetSaved();
}

void VyrCacheWorker::_getTileDownloadList(VyrMapTask* mtask)
{
    if (!_requireDatabase(mtask)) {
        return;
    }
    auto* task = static_cast<VyrGetTileDownloadListTask*>(mtask);
    QList<VyrTile*> tiles;
    QSqlQuery query(*_db);
    // The literal 0 has to match VyrTile::Pending, the state that _createTileSet() stores.
    query.prepare(QStringLiteral("SELECT hash, type, x, y, z FROM TilesDownload WHERE setID = ? AND state = 0 LIMIT ?"));
    query.addBindValue(task->setID());
    query.addBindValue(task->count());
    if (query.exec()) {
        while (query.next()) {
            auto* tile = new VyrTile;
            tile->hash = query.value(0).toString();
            tile->type = _typeName(_urlFactory, query.value(1).toInt());
            tile->x = query.value(2).toInt();
            tile->y = query.value(3).toInt();
            tile->z = query.value(4).toInt();
            tiles.append(tile);
        }
        // The rows are read to the end and the query is finished before the updates, which change
        // the very state that the query selects by.
        query.finish();
        _beginWrites();
        QSqlQuery update(*_db);
        update.prepare(QStringLiteral("UPDATE TilesDownload SET state = ? WHERE setID = ? AND hash = ?"));
        // Marked as handed out, so that the next batch does not contain them again; a state update
        // with the hash "*" can set the whole set back.
        for (VyrTile* tile : tiles) {
            update.addBindValue(static_cast<int>(VyrTile::Downloading));
            update.addBindValue(task->setID());
            update.addBindValue(tile->hash);
            if (!update.exec()) {
                qWarning() << "Map Cache SQL error (set TilesDownload state):" << update.lastError().text();
            }
        }
    }
    // Sent with an empty list too, when nothing is pending or the query failed. The VyrTile
    // objects are not freed here; they go with the list.
    task->setTileListFetched(tiles);
}

void VyrCacheWorker::_updateTileDownloadState(VyrMapTask* mtask)
{
    if (!_requireDatabase(mtask)) {
        return;
    }
    auto* task = static_cast<VyrUpdateTileDownloadStateTask*>(mtask);
    _beginWrites();
    QSqlQuery query(*_db);
    // A finished tile needs no row any more, so what remains in the table is the work still open.
    // Complete is tested first; the hash "*", meaning the whole set, has its effect with the other
    // states.
    if (task->state() == VyrTile::Complete) {
        query.prepare(QStringLiteral("DELETE FROM TilesDownload WHERE setID = ? AND hash = ?"));
        query.addBindValue(task->setID());
        query.addBindValue(task->hash());
    } else if (task->hash() == QLatin1String("*")) {
        query.prepare(QStringLiteral("UPDATE TilesDownload SET state = ? WHERE setID = ?"));
        query.addBindValue(static_cast<int>(task->state()));
        query.addBindValue(task->setID());
    } else {
        query.prepare(QStringLiteral("UPDATE TilesDownload SET state = ? WHERE setID = ? AND hash = ?"));
        query.addBindValue(static_cast<int>(task->state()));
        query.addBindValue(task->setID());
        query.addBindValue(task->hash());
    }
    if (!query.exec()) {
        qWarning() << "VyrCacheWorker::_updateTileDownloadState() Error:" << query.lastError().text();
    }
}

void VyrCacheWorker::_deleteTileSet(quint64 setId)
{
    _db->transaction();
    QSqlQuery query(*_db);
    // Has to come before the links are removed: whether a tile is the set's own is read from
    // SetTiles. Without the links the subquery would find nothing and the tiles would stay behind.
    // A tile shared with another set is kept.
    query.exec(QStringLiteral("DELETE FROM Tiles WHERE tileID IN (%1)").arg(_uniqueTilesOfSet(setId)));
    query.prepare(QStringLiteral("DELETE FROM TilesDownload WHERE setID = ?"));
    query.addBindValue(setId);
    query.exec();
    // The default set holds the tiles of plain map browsing: it is emptied, never removed.
    if (setId != _defaultSetId()) {
        query.prepare(QStringLiteral("DELETE FROM TileSets WHERE setID = ?"));
        query.addBindValue(setId);
        query.exec();
    }
    query.prepare(QStringLiteral("DELETE FROM SetTiles WHERE setID = ?"));
    query.addBindValue(setId);
    query.exec();
    query.finish();
    if (!_db->commit()) {
        qWarning() << "Map Cache SQL error (delete tile set):" << _db->lastError().text();
        _db->rollback();
    }
    // A tile that was shared with one other set may now be that set's own, so the default set's
    // figures can change beyond what was deleted.
    _totalsExact = false;
    _updateTotals();
}

void VyrCacheWorker::_renameTileSet(VyrMapTask* mtask)
{
    if (!_requireDatabase(mtask)) {
        return;
    }
    auto* task = static_cast<VyrRenameTileSetTask*>(mtask);
    QSqlQuery query(*_db);
    query.prepare(QStringLiteral("UPDATE TileSets SET name = ? WHERE setID = ?"));
    query.addBindValue(task->newName());
    query.addBindValue(task->setID());
    if (!query.exec()) {
        task->setError(QStringLiteral("Error renaming tile set"));
    }
}

void VyrCacheWorker::_pruneCache(VyrMapTask* mtask)
{
    if (!_requireDatabase(mtask)) {
        return;
    }
    auto* task = static_cast<VyrPruneCacheTask*>(mtask);
    QSqlQuery query(*_db);
    // Candidates are the default set's own tiles, oldest date first; a tile that an offline set
    // holds too is left alone.
    if (!query.exec(QStringLiteral("SELECT tileID, size, hash FROM Tiles WHERE tileID IN (%1) ORDER BY date ASC LIMIT %2")
                        .arg(_uniqueTilesOf(_defaultSetId()))
                        .arg(kPruneBatch))) {
        // Reported, so that the engine can ask for the next pass later.
        qWarning() << "Map Cache SQL error (prune cache):" << query.lastError().text();
        task->setError(QStringLiteral("Error pruning cache"));
        return;
    }
    QList<quint64> tileIDs;
    QList<quint64> tileSizes;
    qint64 amount = static_cast<qint64>(task->amount());
    // The test comes before the subtraction, so the batch goes past the amount by one tile instead
    // of stopping short. For 50,000 bytes and tiles of 20,000 the rest runs 30,000, 10,000,
    // -10,000: three tiles. kPruneBatch can end it sooner.
    while (query.next() && amount >= 0) {
        tileIDs.append(query.value(0).toULongLong());
        tileSizes.append(query.value(1).toULongLong());
        amount -= query.value(1).toLongLong();
    }
    query.finish();
    // A tile goes with its link, so that a tile saved later under the same id inherits none.
    _db->transaction();
    QSqlQuery remove(*_db);
    remove.prepare(QStringLiteral("DELETE FROM Tiles WHERE tileID = ?"));
    QSqlQuery unlink(*_db);
    unlink.prepare(QStringLiteral("DELETE FROM SetTiles WHERE tileID = ?"));
    quint32 removedCount = 0;
    quint64 removedSize  = 0;
    for (int i = 0; i < tileIDs.count(); i++) {
        remove.addBindValue(tileIDs[i]);
        unlink.addBindValue(tileIDs[i]);
        if (!remove.exec() || !unlink.exec()) {
            qWarning() << "Map Cache SQL error (prune tile):" << remove.lastError().text() << unlink.lastError().text();
            break;
        }
        removedCount++;
        removedSize += tileSizes[i];
    }
    remove.finish();
    unlink.finish();
    if (_db->commit()) {
        // The pruned tiles were the default set's own.
        _totalCount   -= qMin(_totalCount, removedCount);
        // qMin() stops the unsigned totals at 0; without it 5 tiles less 8 would become
        // 4,294,967,293.
        _totalSize    -= qMin(_totalSize, removedSize);
        _defaultCount -= qMin(_defaultCount, removedCount);
        _defaultSize  -= qMin(_defaultSize, removedSize);
    } else {
        qWarning() << "Map Cache SQL error (prune cache):" << _db->lastError().text();
        _db->rollback();
        _totalsExact = false;
    }
    task->setPruned();
}

void VyrCacheWorker::_resetCacheDatabase(VyrMapTask* mtask)
{
    if (!_requireDatabase(mtask)) {
        return;
    }
    auto* task = static_cast<VyrResetTask*>(mtask);
    QSqlQuery query(*_db);
    query.exec(QStringLiteral("DROP TABLE Tiles"));
    query.exec(QStringLiteral("DROP TABLE TileSets"));
    query.exec(QStringLiteral("DROP TABLE SetTiles"));
    query.exec(QStringLiteral("DROP TABLE TilesDownload"));
    query.finish();
    // Dropping a table drops its indexes with it, so both the schema and the extra indexes are
    // made again. _valid follows the outcome; if it turns false, enqueueTask() refuses later
    // tasks.
    _valid = _createDB(*_db);
    if (_valid) {
        _addIndexes(*_db);
    }
    _totalsExact = false;
    task->setResetCompleted();
}

// Removes cached tiles that are byte for byte the placeholder image kept as a resource. Needs an
// open database, so run() calls it after _openDatabase().
void VyrCacheWorker::_deleteBingNoTileTiles()
{
    static const char* doneKey = "_deleteBingNoTileTilesDone";
    QSettings settings;
    if (settings.value(QLatin1String(doneKey), false).toBool()) {
        return;
    }
    // Remembered in the application settings before the work starts, so there is one attempt for
    // these settings, whatever comes of it.
    settings.setValue(QLatin1String(doneKey), true);

    QFile file(QStringLiteral(":/res/BingNoTileBytes.dat"));
    if (!file.open(QFile::ReadOnly)) {
        qWarning() << "_deleteBingNoTileTiles: the Bing placeholder image is not available";
        return;
    }
    const QByteArray noTileBytes = file.readAll();
    if (noTileBytes.isEmpty()) {
        return;
    }

    QSqlQuery query(*_db);
    // The length narrows the candidates in SQL; just tiles of the same size are then compared byte
    // by byte.
    query.prepare(QStringLiteral("SELECT tileID, tile, hash FROM Tiles WHERE LENGTH(tile) = ?"));
    query.addBindValue(noTileBytes.size());
    if (!query.exec()) {
        qWarning() << "_deleteBingNoTileTiles query failed";
        return;
    }
    QList<quint64> idsToDelete;
    while (query.next()) {
        if (query.value(1).toByteArray() == noTileBytes) {
            idsToDelete.append(query.value(0).toULongLong());
        }
    }
    query.finish();
    // Each tile goes with its links, in one transaction.
    _db->transaction();
    QSqlQuery remove(*_db);
    remove.prepare(QStringLiteral("DELETE FROM Tiles WHERE tileID = ?"));
    QSqlQuery unlink(*_db);
    unlink.prepare(QStringLiteral("DELETE FROM SetTiles WHERE tileID = ?"));
    for (quint64 tileID : idsToDelete) {
        remove.addBindValue(tileID);
        unlink.addBindValue(tileID);
        if (!remove.exec() || !unlink.exec()) {
            qWarning() << "Delete failed";
        }
    }
    remove.finish();
    unlink.finish();
    if (!_db->commit()) {
        qWarning() << "_deleteBingNoTileTiles: commit failed" << _db->lastError().text();
        _db->rollback();
    }
    _totalsExact = false;
}

// The result is _failed, so true means that the cache cannot be used. The database is opened here
// to create missing tables and closed again; run() then opens it for work with _openDatabase().
bool VyrCacheWorker::_init()
{
    _failed = false;
    // A file opened afresh (at start, or after an import replaced it) has its totals counted.
    // Between idle stops they stay: no one but this worker writes the file.
    _totalsExact = false;
    if (_databaseFilePath.isEmpty()) {
        qCritical() << "Could not find suitable cache directory.";
        _failed = true;
    } else {
        qCDebug(VyrTileCacheLog) << "Mapping cache directory:" << _databaseFilePath;
        // Valid only once the schema is there.
        if (!_connectDatabase()) {
            qCritical() << "Map Cache SQL error (init() open db):" << _db->lastError();
            _failed = true;
        } else {
            _valid = _createDB(*_db);
            if (!_valid) {
                _failed = true;
            }
        }
        _closeDatabase();
    }
    if (!_hostLookupID) {
        _testInternet();
    }
    return _failed;
}

void VyrCacheWorker::_testInternet()
{
    if (_hostLookupID) {
        return;
    }
    QString host;
    {
        QMutexLocker lock(&_internetTargetMutex);
        host = _internetHost;
    }
    // The receiver is the worker object, and a QThread object belongs to the thread that created
    // it, not to the one it runs. _lookupReady() therefore comes through that other thread's event
    // loop, which is also why the target is read under a mutex.
    _hostLookupID = QHostInfo::lookupHost(host, this, &VyrCacheWorker::_lookupReady);
}

// A resolved name is not enough, as it may come from a cache; the answer is yes when a TCP
// connection to the first address succeeds.
void VyrCacheWorker::_lookupReady(QHostInfo info)
{
    _hostLookupID = 0;
    if (info.error() == QHostInfo::NoError && !info.addresses().isEmpty()) {
        quint16 port;
        {
            QMutexLocker lock(&_internetTargetMutex);
            port = _internetPort;
        }
        // A child of the worker, so that a probe still under way goes with the worker.
        auto* socket = new QTcpSocket(this);
        QNetworkProxy proxy;
        proxy.setType(QNetworkProxy::DefaultProxy);
        socket->setProxy(proxy);
        // One answer per check: the first of connected and error ends the probe.
        connect(socket, &QTcpSocket::connected, this, [this, socket]() {
            // Cuts the socket's connections to the worker, so a later error on it emits no second
            // answer. The socket is inside its own signal here, so it must be deleted later, from
            // the event loop.
            socket->disconnect(this);
            qCDebug(VyrTileCacheLog) << "Yes Internet Access";
            emit internetStatus(true);
            socket->deleteLater();
        });
        connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError error) {
            socket->disconnect(this);
            qCDebug(VyrTileCacheLog) << "No internet connection, reason:" << error;
            emit internetStatus(false);
            socket->deleteLater();
        });
        socket->connectToHost(info.addresses().first(), port);
    } else {
        qCDebug(VyrTileCacheLog) << "No Internet Access";
        emit internetStatus(false);
    }
}
