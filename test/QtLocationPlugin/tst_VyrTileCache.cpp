/*
 * Drives the tile cache worker through its task queue and checks the outcome from its signals and
 * by reading the same SQLite file over a second connection. _startEngine() brings the worker up,
 * _run() queues one task and waits until it is destroyed, and _db() waits for the worker's commit
 * before the test reads or writes. _publishedTotals() and _recountedTotals() hold the worker's
 * totals against a full count. Other tests write a database file by hand first, to start from an
 * old cache or to import. Tasks are dangling once _run() returns, so handlers and spies must be
 * attached before it.
 */
#include <QtTest>

#include "AppSettings.h"
#include "FakeSecretStore.h"
#include "LoopbackHttpServer.h"
#include "MapProviderSettings.h"
#include "MapTestSettings.h"
#include "SettingsSecretStore.h"
#include "SettingsTestEnvironment.h"
#include "VyrMapEngine.h"
#include "VyrMapTasks.h"
#include "VyrMapTileSet.h"
#include "VyrMapUrlEngine.h"
#include "VyrTileCacheWorker.h"
#include "TerrainTile.h"

#include <QImage>
#include <QBuffer>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <memory>

// The cache worker is a thread of its own that shares the machine with parallel test runs:
// waits for it get far more than QTRY's default 5 s before they count as failures.
#define WAIT_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 30000)
// Both macros evaluate their expression again on each poll, so a _scalar() inside one runs its
// query afresh every time.
#define WAIT_COMPARE(actual, expected) QTRY_COMPARE_WITH_TIMEOUT(actual, expected, 30000)

// The tile cache database and its worker thread, on a real SQLite file in a temporary folder:
// schema and default set, tiles, sets and their download lists, pruning, reset, refusal of
// tasks without a database, the idle stop, and the internet check against a loopback server.
class TestVyrTileCache : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void schemaAndDefaultSet();
    void existingCacheKeepsItsData();
    void saveAndFetchTile();
    void createSetLinksCachedAndListsMissing();
    void createSetFailureDeletesTheSet();
    void secondSetOverSameAreaListsNothing();
    void downloadListAndStates();
    void listSetsWithCounters();
    void deleteSetKeepsSharedTiles();
    void tileCachedMeanwhileJoinsItsSet();
    void renameSet();
    void prune_data();
    void prune();
    void failedPruneDoesNotStopPruning();
    void lowerDiskLimitPrunesAtOnce();
    void resetRecreatesSchema();
    void bingPurgeRunsOncePerInstallation();
    void schemaFailureKeepsCacheWithSets_data();
    void schemaFailureKeepsCacheWithSets();
    void tasksRefusedWithoutDatabase();
    void idleStopAndRestart();
    void internetCheck_data();
    void internetCheck();
    void totalsMatchRecount_data();
    void totalsMatchRecount();
    void oldCacheGainsIndexesAndKeepsSets();
    void queuedSavesShareTransactions();
    void exportToFullDiskFails();
    void mergeImportCountsWhatWasCopied_data();
    void mergeImportCountsWhatWasCopied();
    void sharedTilesSurviveExportAndImport();
    void replaceImportRefusesDamagedRows();

private:
    void _startEngine();
    void _stopEngine();
    /// Hands the task to the engine and waits until the worker has run and released it.
    bool _run(VyrMapTask* task);
    // Without a set id the tile is linked to the default set.
    void _saveTile(const QString& type, int x, int y, int z, const QByteArray& bytes, quint64 set = VyrNoTileSet);
    QSqlDatabase _db();
    qint64 _scalar(const QString& sql);
    // Gives null if the worker reports no saved set; otherwise the caller has to delete the
    // result.
    VyrCachedTileSet* _createSet(const QString& name, const QString& type, double lon0, double lat0, double lon1,
                                 double lat1, int minZoom, int maxZoom);
    // Lists the default set first, then the others by name. The caller has to delete the sets.
    QList<VyrCachedTileSet*> _fetchSets();
    /// The totals the worker publishes once its queue has run empty.
    QList<QVariant> _publishedTotals();
    /// Whole-cache count and size, and count and size of the default set's unique tiles,
    /// counted afresh with the schema's own definition.
    QList<QVariant> _recountedTotals();
    /// Runs an export or import task and gives its error texts.
    QStringList _runAction(VyrMapTask* task);

    std::unique_ptr<SettingsTestEnvironment>    _env;
    FakeSecretStore                             _store;
    std::unique_ptr<QTemporaryDir>              _dir;
    std::unique_ptr<AppSettings>                _app;
    std::unique_ptr<MapProviderSettings>        _hosts;
    std::unique_ptr<VyrMapEngine>               _engine;
    // Worked out in init() without asking the engine, so that a test can put a prepared database
    // there before the engine starts.
    QString                                     _dbPath;
};

namespace {

// Makes exactly size bytes: the 8 that open a PNG file, then the fill character, so _png(100, 'a')
// is 8 + 92. No decoder could read the rest, but the import tests show that such a tile is
// accepted while bytes without this start are refused. size must be at least 8.
QByteArray _png(int size, char fill)
{
    QByteArray bytes = QByteArray::fromHex("89504e470d0a1a0a");
    bytes.append(QByteArray(size - bytes.size(), fill));
    return bytes;
}

/// The cache's schema as an older version wrote it: tables and the "hash" index only.
const QStringList kSchema = {
    "CREATE TABLE Tiles (tileID INTEGER PRIMARY KEY NOT NULL, hash TEXT NOT NULL UNIQUE, format TEXT NOT NULL, "
    "tile BLOB NULL, size INTEGER, type INTEGER, date INTEGER DEFAULT 0)",
    "CREATE INDEX hash ON Tiles ( hash, size, type )",
    "CREATE TABLE TileSets (setID INTEGER PRIMARY KEY NOT NULL, name TEXT NOT NULL UNIQUE, typeStr TEXT, "
    "topleftLat REAL DEFAULT 0.0, topleftLon REAL DEFAULT 0.0, bottomRightLat REAL DEFAULT 0.0, "
    "bottomRightLon REAL DEFAULT 0.0, minZoom INTEGER DEFAULT 3, maxZoom INTEGER DEFAULT 3, type INTEGER DEFAULT -1, "
    "numTiles INTEGER DEFAULT 0, defaultSet INTEGER DEFAULT 0, date INTEGER DEFAULT 0)",
    "CREATE TABLE SetTiles (setID INTEGER, tileID INTEGER)",
    "CREATE TABLE TilesDownload (setID INTEGER, hash TEXT NOT NULL UNIQUE, type INTEGER, x INTEGER, y INTEGER, "
    "z INTEGER, state INTEGER DEFAULT 0)",
};

/// Runs statements on a database file of the test's own.
bool _sqlOn(const QString& file, const QStringList& statements)
{
    bool ok = true;
    {
        // The connection lives in an inner block, so the query and handle are gone before
        // removeDatabase() and the file is closed when the engine opens it.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "file");
        db.setDatabaseName(file);
        ok = db.open();
        QSqlQuery query(db);
        for (const QString& statement : statements) {
            // The first failure is logged with its statement and clears ok, which makes the loop
            // pass over all later statements.
            if (ok && !query.exec(statement)) {
                qWarning() << statement << query.lastError().text();
                ok = false;
            }
        }
    }
    QSqlDatabase::removeDatabase("file");
    return ok;
}

// The counterpart of _scalar() for files other than the cache: it opens and drops its own
// connection on each call, so an exported file is not held open between checks. Failure gives -1.
qint64 _scalarIn(const QString& file, const QString& sql)
{
    qint64 result = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "scalar");
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(sql) && query.next()) {
                result = query.value(0).toLongLong();
            }
        }
    }
    QSqlDatabase::removeDatabase("scalar");
    return result;
}

/// A tile row of a file: hash, format, bytes as a blob literal, size, map id.
QString _tileRow(int tileID, const QString& type, int x, int y, int z, const QByteArray& bytes)
{
    // Each arg() call searches the whole text again for the lowest remaining place marker, so an
    // inserted text must not contain one itself; hashes of digits and hex bytes do not. The size
    // column gets the true byte count, and X'..' takes two hex digits per byte.
    return QString("INSERT INTO Tiles(tileID, hash, format, tile, size, type, date) VALUES(%1, '%2', 'png', X'%3', %4, %5, 0)")
        .arg(tileID).arg(VyrMapEngine::getTileHash(type, x, y, z)).arg(QString::fromLatin1(bytes.toHex()))
        .arg(bytes.size()).arg(UrlFactory::mapIdOf(type));
}

}

void TestVyrTileCache::initTestCase()
{
    // The error() signal carries this enum between threads, and both queued delivery and
    // QSignalSpy need the type registered under its name.
    qRegisterMetaType<VyrMapTask::TaskType>("VyrMapTask::TaskType");
    MapTestSettings::initTestCase(_env, _store);
}

void TestVyrTileCache::cleanupTestCase()
{
    MapTestSettings::cleanupTestCase();
}

void TestVyrTileCache::init()
{
    _dir.reset(new QTemporaryDir);
    MapTestSettings::init(*_env, _app, _hosts);
    // Never the real internet: the check at start-up goes nowhere.
    _hosts->internetCheckHost()->setRawValue(QString());
    // The numbered folder and the file name must match what the engine chooses below the location
    // given to init(); schemaAndDefaultSet() checks that they do.
    _dbPath = _dir->path() + QStringLiteral("/VyrMapCache300/vyrMapCache.db");
}

void TestVyrTileCache::cleanup()
{
    // Comes first, because a running worker still uses the database file in _dir and the engine
    // points to the settings freed below.
    _stopEngine();
    {
        // The false asks for the connection without opening it. The block drops the returned
        // handle before removeDatabase(), which needs all handles gone.
        QSqlDatabase::database(QStringLiteral("test"), false).close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("test"));
    _hosts.reset();
    _app.reset();
    _dir.reset();
}

// Returns when the worker either has its database or has given up, so tests of a failing start can
// use it too; they then check hasFailed() themselves.
void TestVyrTileCache::_startEngine()
{
    _engine.reset(new VyrMapEngine(_app.get(), _hosts.get()));
    // Attached before init(), since the worker may publish its first totals before this thread
    // gets to wait for them.
    QSignalSpy totals(_engine.get(), &VyrMapEngine::updateTotals);
    _engine->init(_dir->path());
    WAIT_VERIFY(_engine->worker()->isValid() || _engine->worker()->hasFailed());
    if (_engine->worker()->isValid()) {
        // The Init task has run: its totals are in.
        WAIT_VERIFY(!totals.isEmpty());
    }
}

void TestVyrTileCache::_stopEngine()
{
    _engine.reset();
    // deleteLater() takes effect only when events are processed. A test that stops and restarts
    // the engine does not return to the event loop in between, so pending deletions are carried
    // out here for all objects.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A task has been run once it is destroyed, whether it succeeded or failed, so true says nothing
// about its result. False means that the worker refused it or did not release it in 30 s.
bool TestVyrTileCache::_run(VyrMapTask* task)
{
    // Set up before the task is queued, because afterwards the worker may destroy it at any
    // moment.
    QSignalSpy released(task, &QObject::destroyed);
    if (!_engine->addTask(task)) {
        return false;
    }
    // Waiting runs the event loop, so signals queued for this thread are delivered meanwhile.
    return released.wait(30000);
}

void TestVyrTileCache::_saveTile(const QString& type, int x, int y, int z, const QByteArray& bytes, quint64 set)
{
    // The result of _run() is not checked: a save that fails shows later, in the counts that the
    // test compares.
    _run(new VyrSaveTileTask(new VyrCacheTile(VyrMapEngine::getTileHash(type, x, y, z), bytes, "png", type, set)));
}

QSqlDatabase TestVyrTileCache::_db()
{
    // What the worker wrote is read once it is committed (a moment after its last write).
    if (_engine && !QTest::qWaitFor([this]() { return !_engine->worker()->hasUncommittedWrites(); }, 30000)) {
        // Only warns: the read goes on and the test fails on the values it gets, with this line in
        // the log to explain them.
        qWarning() << "the worker did not commit";
    }
    // One connection named "test" is made on first use and then shared by all reads of a test. The
    // false avoids opening it here, so a connection that exists but is closed is reopened below.
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("test"), false);
    if (!db.isValid()) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("test"));
        db.setDatabaseName(_dbPath);
    }
    if (!db.isOpen()) {
        db.open();
    }
    return db;
}

qint64 TestVyrTileCache::_scalar(const QString& sql)
{
    // Going through _db() makes each read wait for outstanding commits, so a count taken right
    // after _run() already includes that task's writes.
    QSqlQuery query(_db());
    if (!query.exec(sql) || !query.next()) {
        qWarning() << "test query failed" << sql << query.lastError().text();
        // No count can be negative, so -1 cannot pass for a real result.
        return -1;
    }
    return query.value(0).toLongLong();
}

VyrCachedTileSet* TestVyrTileCache::_createSet(const QString& name, const QString& type, double lon0, double lat0,
                                               double lon1, double lat1, int minZoom, int maxZoom)
{
    auto* set = new VyrCachedTileSet(name);
    set->setMapTypeStr(type);
    set->setType(type);
    set->setTopleftLon(lon0);
    set->setTopleftLat(lat0);
    set->setBottomRightLon(lon1);
    set->setBottomRightLat(lat1);
    set->setMinZoom(minZoom);
    set->setMaxZoom(maxZoom);
    // The set has to be given its tile count, which the worker stores as numTiles. It is the sum
    // over all zoom levels: for zooms 3 to 4 the count at 3 plus the count at 4.
    quint32 total = 0;
    for (int z = minZoom; z <= maxZoom; z++) {
        total += _engine->getTileCount(z, lon0, lat0, lon1, lat1, type).tileCount;
    }
    set->setTotalTileCount(total);
    auto* task = new VyrCreateTileSetTask(set);
    VyrCachedTileSet* saved = nullptr;
    // The test object is the receiver, so a signal emitted on the worker thread is queued to this
    // one, and saved is written here without a data race.
    connect(task, &VyrCreateTileSetTask::tileSetSaved, this, [&saved](VyrCachedTileSet* s) { saved = s; });
    _run(task);
    // Delivers a result that is still queued after the task has been destroyed. The handler refers
    // to the local variable, so it has to run before this method returns.
    QCoreApplication::processEvents();
    return saved;
}

QList<VyrCachedTileSet*> TestVyrTileCache::_fetchSets()
{
    QList<VyrCachedTileSet*> sets;
    auto* task = new VyrFetchTileSetTask;
    // The signal comes once per set, so the list keeps the order in which the worker sent them.
    connect(task, &VyrFetchTileSetTask::tileSetFetched, this, [&sets](VyrCachedTileSet* s) { sets.append(s); });
    _run(task);
    QCoreApplication::processEvents();
    return sets;
}

QList<QVariant> TestVyrTileCache::_publishedTotals()
{
    QSignalSpy totals(_engine.get(), &VyrMapEngine::updateTotals);
    // A lookup of a hash that no tile has changes nothing, but it gives the worker a queue to
    // finish, and the totals follow when that is empty.
    _run(new VyrFetchTileTask("none"));
    // The spy records on the worker thread: the totals may be in before the task is released.
    if (!QTest::qWaitFor([&totals]() { return !totals.isEmpty(); }, 30000)) {
        // An empty list cannot equal the four recounted values, so a timeout makes the comparison
        // fail.
        return {};
    }
    return totals.last();
}

QList<QVariant> TestVyrTileCache::_recountedTotals()
{
    const qint64 defaultSet = _scalar("SELECT setID FROM TileSets WHERE defaultSet = 1");
    // The join gives one row per link of each tile in the default set. A tile linked to sets 1 and
    // 2 gives two rows and drops out; a tile linked to set 1 alone gives one and counts as unique.
    const QString unique = QString("SELECT A.tileID FROM SetTiles A JOIN SetTiles B ON A.tileID = B.tileID WHERE B.setID = %1 "
                                   "GROUP BY A.tileID HAVING COUNT(A.tileID) = 1").arg(defaultSet);
    // In the order of the updateTotals signal. SUM over no rows is NULL in SQL, which IFNULL turns
    // into 0 for an empty cache. QVariant compares whole numbers by value, so the differing
    // integer types of the two lists do not matter.
    return { _scalar("SELECT COUNT(*) FROM Tiles"), _scalar("SELECT IFNULL(SUM(size), 0) FROM Tiles"),
             _scalar(QString("SELECT COUNT(*) FROM Tiles WHERE tileID IN (%1)").arg(unique)),
             _scalar(QString("SELECT IFNULL(SUM(size), 0) FROM Tiles WHERE tileID IN (%1)").arg(unique)) };
}

QStringList TestVyrTileCache::_runAction(VyrMapTask* task)
{
    QStringList errors;
    bool        completed = false;
    connect(task, &VyrMapTask::error, this, [&errors](VyrMapTask::TaskType, const QString& text) { errors << text; });
    // Each of the two task classes declares its own actionCompleted signal, so the cast picks the
    // one to connect to.
    if (auto* exportTask = qobject_cast<VyrExportTileTask*>(task)) {
        connect(exportTask, &VyrExportTileTask::actionCompleted, this, [&completed]() { completed = true; });
    } else if (auto* importTask = qobject_cast<VyrImportTileTask*>(task)) {
        connect(importTask, &VyrImportTileTask::actionCompleted, this, [&completed]() { completed = true; });
    }
    _run(task);
    // Completion is expected after an error too. If it does not come, an extra text enters the
    // list, so tests that compare the exact errors also check that the action ended.
    if (!QTest::qWaitFor([&completed]() { return completed; }, 30000)) {
        errors << "not completed";
    }
    return errors;
}

void TestVyrTileCache::schemaAndDefaultSet()
{
    // Taken before the start so that the set's date can be checked against both ends of the time
    // span.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    _startEngine();
    QVERIFY(_engine->worker()->isValid());
    QCOMPARE(_engine->getCachePath(), _dir->path() + "/VyrMapCache300");
    QVERIFY(QFileInfo::exists(_dbPath));

    QSqlDatabase db = _db();
    QStringList tables = db.tables();
    tables.sort();
    QCOMPARE(tables, QStringList({ "SetTiles", "TileSets", "Tiles", "TilesDownload" }));
    QCOMPARE(_scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = 'hash' AND tbl_name = 'Tiles'"), 1);

    QSqlQuery query(db);
    QVERIFY(query.exec("SELECT setID, name, typeStr, topleftLat, minZoom, maxZoom, type, numTiles, defaultSet, date FROM TileSets"));
    QVERIFY(query.next());
    QCOMPARE(query.value("name").toString(), QStringLiteral("Default Tile Set"));
    // The columns from here to numTiles hold the defaults of the schema: the default set has no
    // map type, area or tile count of its own.
    QVERIFY(query.value("typeStr").isNull());
    QCOMPARE(query.value("topleftLat").toDouble(), 0.0);
    QCOMPARE(query.value("minZoom").toInt(), 3);
    QCOMPARE(query.value("maxZoom").toInt(), 3);
    QCOMPARE(query.value("type").toInt(), -1);
    QCOMPARE(query.value("numTiles").toInt(), 0);
    QCOMPARE(query.value("defaultSet").toInt(), 1);
    QVERIFY(query.value("date").toLongLong() >= before);
    QVERIFY(query.value("date").toLongLong() <= QDateTime::currentSecsSinceEpoch());
    // One set in all: a new cache starts with nothing but the default set.
    QVERIFY(!query.next());

    // The unique constraints of the schema.
    QVERIFY(!query.exec("INSERT INTO TileSets(name) VALUES('Default Tile Set')"));
    // The hash is unique over the whole table, not within a set, so a tile can wait in the
    // download list of one set at a time.
    QVERIFY(query.exec("INSERT INTO TilesDownload(setID, hash) VALUES(1, 'h')"));
    QVERIFY(!query.exec("INSERT INTO TilesDownload(setID, hash) VALUES(2, 'h')"));
}

void TestVyrTileCache::existingCacheKeepsItsData()
{
    _startEngine();
    _saveTile("Bing Road", 1, 2, 3, _png(100, 'a'));
    // The set is stored too, so that the restart has both a tile and a user set to keep.
    const std::unique_ptr<VyrCachedTileSet> set(_createSet("Alps", "Bing Road", 7.0, 47.0, 7.1, 46.9, 5, 5));
    QVERIFY(set);
    _stopEngine();

    _startEngine();
    QCOMPARE(_scalar("SELECT COUNT(*) FROM Tiles"), 1);
    // The user set and one default set: the second start must find the existing default set and
    // not add another.
    QCOMPARE(_scalar("SELECT COUNT(*) FROM TileSets"), 2);
    QCOMPARE(_scalar("SELECT COUNT(*) FROM TileSets WHERE name = 'Default Tile Set'"), 1);
}

void TestVyrTileCache::saveAndFetchTile()
{
    _startEngine();
    QSignalSpy totals(_engine.get(), &VyrMapEngine::updateTotals);
    const QByteArray bytes = _png(500, 'x');
    const QString hash = VyrMapEngine::getTileHash("Bing Hybrid", 536, 358, 10);
    _engine->cacheTile("Bing Hybrid", hash, bytes, "png");
    _engine->cacheTile("Bing Hybrid", hash, _png(600, 'y'), "png");  // already cached: ignored

    VyrCacheTile* fetched = nullptr;
    auto* fetch = new VyrFetchTileTask(hash);
    // Ownership of the tile passes with the signal, hence the unique_ptr below.
    connect(fetch, &VyrFetchTileTask::tileFetched, this, [&fetched](VyrCacheTile* tile) { fetched = tile; });
    // The fetch is queued behind both saves, so it finds the tile and also shows which bytes won.
    QVERIFY(_run(fetch));
    WAIT_VERIFY(fetched);
    std::unique_ptr<VyrCacheTile> owned(fetched);
    QCOMPARE(fetched->hash(), hash);
    QCOMPARE(fetched->bytes(), bytes);
    QCOMPARE(fetched->format(), QStringLiteral("png"));
    QCOMPARE(fetched->type(), QStringLiteral("Bing Hybrid"));
    // The fetched tile names no set, although its row is linked to the default set.
    QCOMPARE(fetched->setId(), VyrNoTileSet);

    QCOMPARE(_scalar("SELECT COUNT(*) FROM Tiles"), 1);
    QCOMPARE(_scalar("SELECT size FROM Tiles"), 500);
    // The column holds the numeric map id, the same number that opens the tile's hash in ten
    // digits.
    QCOMPARE(_scalar("SELECT type FROM Tiles"), 440989934);
    QCOMPARE(_scalar("SELECT COUNT(*) FROM SetTiles"), 1);
    QCOMPARE(_scalar("SELECT setID FROM SetTiles"), _scalar("SELECT setID FROM TileSets WHERE defaultSet = 1"));

    // The worker publishes the totals once its queue is empty.
    WAIT_VERIFY(!totals.isEmpty() && totals.last().at(0).toUInt() == 1u);
    const QList<QVariant> last = totals.last();
    QCOMPARE(last.at(0).toUInt(), 1u);
    QCOMPARE(last.at(1).toULongLong(), 500u);
    // The tile has no link but the one to the default set, so the unique figures equal the
    // whole-cache figures.
    QCOMPARE(last.at(2).toUInt(), 1u);
    QCOMPARE(last.at(3).toULongLong(), 500u);

    // A hash that is not cached.
    auto* missing = new VyrFetchTileTask(VyrMapEngine::getTileHash("Bing Hybrid", 1, 1, 1));
    // The spy keeps its records after the task is destroyed, so they can be read once _run() is
    // back.
    QSignalSpy error(missing, &VyrMapTask::error);
    QVERIFY(_run(missing));
    WAIT_COMPARE(error.count(), 1);
    QCOMPARE(error.first().at(0).value<VyrMapTask::TaskType>(), VyrMapTask::FetchTile);
    QCOMPARE(error.first().at(1).toString(), QStringLiteral("Tile not in cache database"));
}

void TestVyrTileCache::createSetLinksCachedAndListsMissing()
{
    _startEngine();
    const QString type = QStringLiteral("Bing Road");
    // 3 x 2 tiles at zoom 3 and their 6 x 3 children at zoom 4 (see the ranges below).
    const VyrTileRange z3 = _engine->getTileCount(3, 1.0, 40.0, 100.0, -10.0, type);
    // Columns at zoom 3 are 360 / 8 = 45 degrees wide: longitude 1 lies in column 4 and longitude
    // 100 in column 6, so three columns over two rows.
    QCOMPARE(z3.tileCount, 6u);
    // The two opposite corner tiles are cached first, so creating the set has to link them instead
    // of listing them for download.
    _saveTile(type, z3.tileX0, z3.tileY0, 3, _png(300, 'a'));
    _saveTile(type, z3.tileX1, z3.tileY1, 3, _png(400, 'b'));
    _saveTile(type, 0, 0, 1, _png(50, 'c'));  // outside the set

    VyrCachedTileSet* set = _createSet("Wide", type, 1.0, 40.0, 100.0, -10.0, 3, 4);
    QVERIFY(set);
    std::unique_ptr<VyrCachedTileSet> owned(set);
    const VyrTileRange z4 = _engine->getTileCount(4, 1.0, 40.0, 100.0, -10.0, type);
    const qint64 total = z3.tileCount + z4.tileCount;
    QVERIFY(set->setID() > 0);
    QCOMPARE(_scalar(QString("SELECT numTiles FROM TileSets WHERE setID = %1").arg(set->setID())), total);
    QCOMPARE(_scalar(QString("SELECT type FROM TileSets WHERE setID = %1").arg(set->setID())), UrlFactory::mapIdOf(type));
    QCOMPARE(_scalar(QString("SELECT COUNT(*) FROM SetTiles WHERE setID = %1").arg(set->setID())), 2);
    // Cached tiles and listed tiles together make up the set: two are linked, the other total - 2
    // wait in state 0.
    QCOMPARE(_scalar(QString("SELECT COUNT(*) FROM TilesDownload WHERE setID = %1 AND state = 0").arg(set->setID())), total - 2);
    QCOMPARE(_scalar(QString("SELECT COUNT(*) FROM TilesDownload WHERE z = 4 AND x = %1 AND y = %2").arg(z4.tileX0).arg(z4.tileY1)), 1);

    // Counters: two saved tiles; the rest estimated at the provider's average size.
    QCOMPARE(set->savedTileCount(), 2u);
    // 300 + 400 bytes; the tile of 50 bytes lies outside the set and is not counted.
    QCOMPARE(set->savedTileSize(), 700u);
    // While tiles are missing, the estimate covers all tiles of the set, the saved ones included,
    // at 1297 bytes each.
    QCOMPARE(set->totalTilesSize(), quint64(total) * 1297u);
    QCOMPARE(set->uniqueTileCount(), 0u + quint32(total) - 2u);  // its tiles are shared with the default set

    // A set whose tiles are all cached gets no download list.
    VyrCachedTileSet* cached = _createSet("One", type, z3.tileX0 * 45.0 - 179.0, 40.0, z3.tileX0 * 45.0 - 179.0, 40.0, 3, 3);
    QVERIFY(cached);
    std::unique_ptr<VyrCachedTileSet> ownedCached(cached);
    QCOMPARE(cached->totalTileCount(), 1u);
    QCOMPARE(_scalar(QString("SELECT COUNT(*) FROM TilesDownload WHERE setID = %1").arg(cached->setID())), 0);
    QCOMPARE(_scalar(QString("SELECT COUNT(*) FROM SetTiles WHERE setID = %1").arg(cached->setID())), 1);
    // With nothing missing, the size is the real one of the cached 300-byte tile, not an estimate
    // of 1297.
    QCOMPARE(cached->totalTilesSize(), 300u);
    QVERIFY(cached->complete());
}

void TestVyrTileCache::createSetFailureDeletesTheSet()
{
    _startEngine();
    std::unique_ptr<VyrCachedTileSet> first(_createSet("Twice", "Bing Road", 7.0, 47.0, 7.1, 46.9, 5, 5));
    QVERIFY(first);

    // Names are unique in TileSets, so a second "Twice" cannot be inserted. QPointer turns null
    // when the object is deleted, which lets the test see who cleaned up.
    QPointer<VyrCachedTileSet> set = new VyrCachedTileSet("Twice");
    set->setType("Bing Road");
    auto* task = new VyrCreateTileSetTask(set);
    QSignalSpy error(task, &VyrMapTask::error);
    QSignalSpy saved(task, &VyrCreateTileSetTask::tileSetSaved);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Map Cache SQL error \\(add tileSet into TileSets\\):"));
    QVERIFY(_run(task));
    QCOMPARE(error.count(), 1);
    QCOMPARE(error.first().at(1).toString(), QStringLiteral("Error saving tile set"));
    // Without tileSetSaved nobody takes the set over, so it must be deleted along with the task.
    QCOMPARE(saved.count(), 0);
    QVERIFY(set.isNull());  // died with its task

    // A map type without provider.
    auto* unknown = new VyrCachedTileSet("Unknown");
    unknown->setType("Plain Map");
    auto* unknownTask = new VyrCreateTileSetTask(unknown);
    QSignalSpy unknownError(unknownTask, &VyrMapTask::error);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Map Cache: no map provider for the tile set's map type"));
    QVERIFY(_run(unknownTask));
    QCOMPARE(unknownError.count(), 1);
    QCOMPARE(_scalar("SELECT COUNT(*) FROM TileSets WHERE name = 'Unknown'"), 0);
    // All listed downloads belong to the first set, so neither failed attempt left rows behind.
    QCOMPARE(_scalar("SELECT COUNT(*) FROM TilesDownload"), _scalar(QString("SELECT COUNT(*) FROM TilesDownload WHERE setID = %1").arg(first->setID())));
}

void TestVyrTileCache::secondSetOverSameAreaListsNothing()
{
    _startEngine();
    std::unique_ptr<VyrCachedTileSet> a(_createSet("A", "Bing Road", 7.0, 47.0, 7.5, 46.5, 6, 6));
    // The area is the same as that of A, whose tiles are already listed. As a hash can be listed
    // once only, B gets no rows and the tiles are not downloaded twice.
    std::unique_ptr<VyrCachedTileSet> b(_createSet("B", "Bing Road", 7.0, 47.0, 7.5, 46.5, 6, 6));
    QVERIFY(a && b);
    QVERIFY(_scalar(QString("SELECT COUNT(*) FROM TilesDownload WHERE setID = %1").arg(a->setID())) > 0);
    QCOMPARE(_scalar(QString("SELECT COUNT(*) FROM TilesDownload WHERE setID = %1").arg(b->setID())), 0);

    QList<VyrTile*> tiles;
    // An empty list is a valid answer, so a flag is needed to tell it from no answer at all.
    bool fetched = false;
    auto* task = new VyrGetTileDownloadListTask(b->setID(), 256);
    connect(task, &VyrGetTileDownloadListTask::tileListFetched, this, [&](QList<VyrTile*> list) {
        tiles = list;
        fetched = true;
    });
    QVERIFY(_run(task));
    WAIT_VERIFY(fetched);
    QVERIFY(tiles.isEmpty());
}

void TestVyrTileCache::downloadListAndStates()
{
    _startEngine();
    // One column and two rows at zoom 7.
    std::unique_ptr<VyrCachedTileSet> set(_createSet("Two", "Google Satellite", 7.0, 47.5, 7.5, 46.5, 7, 7));
    QVERIFY(set);
    QCOMPARE(set->totalTileCount(), 2u);
    QCOMPARE(_scalar(QString("SELECT COUNT(*) FROM TilesDownload WHERE setID = %1").arg(set->setID())), 2);
    // Fetches up to count tiles and marks them as handed out. The signal handler writes to locals
    // by reference, so processEvents() must deliver it before the lambda returns.
    const auto list = [this, &set](int count) {
        QList<VyrTile*> tiles;
        bool fetched = false;
        auto* task = new VyrGetTileDownloadListTask(set->setID(), count);
        connect(task, &VyrGetTileDownloadListTask::tileListFetched, this, [&](QList<VyrTile*> l) {
            tiles = l;
            fetched = true;
        });
        _run(task);
        QCoreApplication::processEvents();
        return tiles;
    };
    QList<VyrTile*> first = list(1);
    QCOMPARE(first.count(), 1);
    VyrTile* tile = first.first();
    QCOMPARE(tile->type, QStringLiteral("Google Satellite"));
    QCOMPARE(tile->z, 7);
    QCOMPARE(tile->hash, VyrMapEngine::getTileHash("Google Satellite", tile->x, tile->y, 7));
    // The list does not fill in the set, although the tile came from this set's list.
    QCOMPARE(tile->setId, VyrNoTileSet);
    // State 1 marks a tile that has been handed out, 0 one that waits and 2 one that failed.
    QCOMPARE(_scalar(QString("SELECT state FROM TilesDownload WHERE hash = '%1'").arg(tile->hash)), 1);

    // Handed-out tiles are not handed out again.
    QList<VyrTile*> second = list(256);
    QCOMPARE(second.count(), 1);
    QVERIFY(second.first()->hash != tile->hash);
    // Neither tile is offered again as long as its state is not put back to 0.
    QCOMPARE(list(256).count(), 0);

    _run(new VyrUpdateTileDownloadStateTask(set->setID(), VyrTile::Failed, second.first()->hash));
    QCOMPARE(_scalar(QString("SELECT state FROM TilesDownload WHERE hash = '%1'").arg(second.first()->hash)), 2);
    // A finished tile has no state of its own: its row is removed.
    _run(new VyrUpdateTileDownloadStateTask(set->setID(), VyrTile::Complete, tile->hash));
    QCOMPARE(_scalar(QString("SELECT COUNT(*) FROM TilesDownload WHERE hash = '%1'").arg(tile->hash)), 0);
    // A resume puts every row of the set back.
    _run(new VyrUpdateTileDownloadStateTask(set->setID(), VyrTile::Pending, "*"));
    // One row is left of two: the failed tile waits again, while the finished one had no row to
    // put back.
    QCOMPARE(_scalar(QString("SELECT COUNT(*) FROM TilesDownload WHERE setID = %1 AND state = 0").arg(set->setID())), 1);
    qDeleteAll(first);
    qDeleteAll(second);
}

void TestVyrTileCache::listSetsWithCounters()
{
    _startEngine();
    const QString type = QStringLiteral("Bing Road");
    // Beta is made before Alpha, so the order checked below cannot come from the order of
    // creation.
    std::unique_ptr<VyrCachedTileSet> b(_createSet("Beta", type, 7.0, 47.0, 7.5, 46.5, 6, 6));
    std::unique_ptr<VyrCachedTileSet> a(_createSet("Alpha", type, 7.0, 47.0, 7.5, 46.5, 6, 6));
    QVERIFY(a && b);
    _saveTile(type, 9, 9, 9, _png(1000, 'd'));                 // default set
    _saveTile(type, 10, 10, 9, _png(2000, 'e'), b->setID());   // Beta's own

    QList<VyrCachedTileSet*> sets = _fetchSets();
    QCOMPARE(sets.count(), 3);
    QCOMPARE(sets.at(0)->name(), QStringLiteral("Default Tile Set"));
    QCOMPARE(sets.at(1)->name(), QStringLiteral("Alpha"));
    QCOMPARE(sets.at(2)->name(), QStringLiteral("Beta"));
    for (VyrCachedTileSet* set : sets) {
        // The sets are made by the worker but must belong to the main thread, where their signals
        // and deletion take place.
        QCOMPARE(set->thread(), QCoreApplication::instance()->thread());
    }

    VyrCachedTileSet* def = sets.at(0);
    QVERIFY(def->defaultSet());
    // For the default set the saved figures mean the whole cache, 1000 + 2000 bytes, while the
    // total figures mean the tiles that no other set has.
    QCOMPARE(def->savedTileCount(), 2u);      // every tile of the cache
    QCOMPARE(def->savedTileSize(), 3000u);
    QCOMPARE(def->totalTileCount(), 1u);      // its unique tiles
    QCOMPARE(def->totalTilesSize(), 1000u);

    VyrCachedTileSet* beta = sets.at(2);
    QCOMPARE(beta->setID(), b->setID());
    QCOMPARE(beta->type(), type);
    QCOMPARE(beta->mapTypeStr(), type);
    QCOMPARE(beta->minZoom(), 6);
    QCOMPARE(beta->topleftLon(), 7.0);
    QCOMPARE(beta->bottomRightLat(), 46.5);
    QVERIFY(beta->creationDate().isValid());
    QCOMPARE(beta->totalTileCount(), b->totalTileCount());
    // Beta has one tile saved for it directly, which no other set shares, so its saved and unique
    // figures are the same.
    QCOMPARE(beta->savedTileCount(), 1u);
    QCOMPARE(beta->savedTileSize(), 2000u);
    QCOMPARE(beta->uniqueTileCount(), 1u);
    QCOMPARE(beta->uniqueTileSize(), 2000u);

    // Alpha has no unique tile: its missing tiles at the provider's average size.
    VyrCachedTileSet* alpha = sets.at(1);
    // Nothing is saved for Alpha, so the unique figures stand for what is still to be downloaded:
    // all its tiles at 1297 bytes each.
    QCOMPARE(alpha->savedTileCount(), 0u);
    QCOMPARE(alpha->uniqueTileCount(), alpha->totalTileCount());
    QCOMPARE(alpha->uniqueTileSize(), quint64(alpha->totalTileCount()) * 1297u);
    qDeleteAll(sets);
}

void TestVyrTileCache::deleteSetKeepsSharedTiles()
{
    _startEngine();
    const QString type = QStringLiteral("Bing Road");
    std::unique_ptr<VyrCachedTileSet> set(_createSet("Gone", type, 7.0, 47.0, 7.5, 46.5, 6, 6));
    QVERIFY(set);
    _saveTile(type, 1, 1, 9, _png(100, 'a'), set->setID());   // unique to the set
    _saveTile(type, 2, 2, 9, _png(100, 'b'));                  // default set ...
    // _db() waits until the worker has committed. An open write transaction there would lock the
    // file against the insert below.
    QSqlQuery query(_db());
    // ... and linked to the set as well.
    QVERIFY(query.exec(QString("INSERT INTO SetTiles(tileID, setID) SELECT tileID, %1 FROM Tiles WHERE hash = '%2'")
                           .arg(set->setID()).arg(VyrMapEngine::getTileHash(type, 2, 2, 9))));

    auto* task = new VyrDeleteTileSetTask(set->setID());
    QSignalSpy deleted(task, &VyrDeleteTileSetTask::tileSetDeleted);
    // Attached before the task runs, so that the totals published after the deletion are not
    // missed.
    QSignalSpy totals(_engine.get(), &VyrMapEngine::updateTotals);
    QVERIFY(_run(task));
    WAIT_COMPARE(deleted.count(), 1);
    QCOMPARE(deleted.first().first().toULongLong(), set->setID());
    WAIT_VERIFY(!totals.isEmpty());

    // Of two tiles one is left: the one linked to this set alone goes, the shared one loses just a
    // link.
    QCOMPARE(_scalar("SELECT COUNT(*) FROM Tiles"), 1);
    QCOMPARE(_scalar(QString("SELECT COUNT(*) FROM Tiles WHERE hash = '%1'").arg(VyrMapEngine::getTileHash(type, 2, 2, 9))), 1);
    QCOMPARE(_scalar(QString("SELECT COUNT(*) FROM TileSets WHERE setID = %1").arg(set->setID())), 0);
    QCOMPARE(_scalar(QString("SELECT COUNT(*) FROM SetTiles WHERE setID = %1").arg(set->setID())), 0);
    // The tiles still waiting for download are dropped with the set, otherwise they would block
    // other sets from listing the same hashes.
    QCOMPARE(_scalar(QString("SELECT COUNT(*) FROM TilesDownload WHERE setID = %1").arg(set->setID())), 0);
}

void TestVyrTileCache::tileCachedMeanwhileJoinsItsSet()
{
    // The set is made while its tile is not cached; map browsing caches it before the set's own
    // download saves it.
    _startEngine();
    const QString type = QStringLiteral("Bing Road");
    // Equal corners at one zoom level give a set of exactly one tile.
    std::unique_ptr<VyrCachedTileSet> set(_createSet("Late", type, 7.0, 47.0, 7.0, 47.0, 6, 6));
    QVERIFY(set);
    const VyrTileRange range = _engine->getTileCount(6, 7.0, 47.0, 7.0, 47.0, type);
    QCOMPARE(range.tileCount, 1u);
    const QString hash = VyrMapEngine::getTileHash(type, range.tileX0, range.tileY0, 6);
    QCOMPARE(_scalar(QString("SELECT COUNT(*) FROM TilesDownload WHERE setID = %1").arg(set->setID())), 1);
    _saveTile(type, range.tileX0, range.tileY0, 6, _png(100, 'a'));
    // The tile is in the cache already, so no row is added and its bytes stay; what must happen is
    // the link to the set.
    _saveTile(type, range.tileX0, range.tileY0, 6, _png(100, 'a'), set->setID());
    // Saved again for the set (a download resumed twice): still one link.
    _saveTile(type, range.tileX0, range.tileY0, 6, _png(100, 'a'), set->setID());

    // arg(hash) fills the lowest marker and leaves the other, which each later arg() call fills
    // with a set id.
    const QString linksOf = QString("SELECT COUNT(*) FROM SetTiles B JOIN Tiles A ON A.tileID = B.tileID "
                                    "WHERE A.hash = '%1' AND B.setID = %2").arg(hash);
    QCOMPARE(_scalar("SELECT COUNT(*) FROM Tiles"), 1);
    QCOMPARE(_scalar(linksOf.arg(set->setID())), 1);
    // Joining the user set does not take away the link that browsing made to the default set.
    QCOMPARE(_scalar(linksOf.arg(_scalar("SELECT setID FROM TileSets WHERE defaultSet = 1"))), 1);
    // Shared now: the default set no longer counts it as its own.
    QCOMPARE(_publishedTotals(), _recountedTotals());
}

void TestVyrTileCache::renameSet()
{
    _startEngine();
    std::unique_ptr<VyrCachedTileSet> a(_createSet("A", "Bing Road", 7.0, 47.0, 7.1, 46.9, 5, 5));
    std::unique_ptr<VyrCachedTileSet> b(_createSet("B", "Bing Road", 7.0, 47.0, 7.1, 46.9, 5, 5));
    // The name contains both kinds of quotes and the end of a statement. It comes back unchanged
    // only if it reaches SQLite as a bound value and not as part of the statement's text.
    const QString quoted = QStringLiteral("Lake \"Geneva\"'); DROP TABLE Tiles; --");
    QVERIFY(_run(new VyrRenameTileSetTask(a->setID(), quoted)));
    QSqlQuery query(_db());
    QVERIFY(query.exec(QString("SELECT name FROM TileSets WHERE setID = %1").arg(a->setID())) && query.next());
    QCOMPARE(query.value(0).toString(), quoted);
    QVERIFY(_db().tables().contains("Tiles"));

    // Set names are unique, so giving B the name that A now has must fail and be reported.
    auto* clash = new VyrRenameTileSetTask(b->setID(), quoted);
    QSignalSpy error(clash, &VyrMapTask::error);
    QVERIFY(_run(clash));
    QCOMPARE(error.count(), 1);
    QCOMPARE(error.first().at(1).toString(), QStringLiteral("Error renaming tile set"));
}

void TestVyrTileCache::prune_data()
{
    QTest::addColumn<quint64>("amount");
    // Tiles of 100 bytes go, oldest first, until the amount falls below 0. An amount of 1 ends at
    // -99 after one tile; 200 passes 100 and 0 and ends at -100 after three.
    QTest::addColumn<int>("removed");
    QTest::newRow("one byte")       << quint64(1) << 1;
    QTest::newRow("exactly two")    << quint64(200) << 3;   // the tile that takes it below 0 goes too
    // One task removes at most 128 tiles, however much it is asked to free.
    QTest::newRow("beyond a batch") << quint64(1000000) << 128;
}

void TestVyrTileCache::prune()
{
    QFETCH(quint64, amount);
    QFETCH(int, removed);
    _startEngine();
    const QString type = QStringLiteral("Bing Road");
    QSqlDatabase db = _db();
    // 140 tiles of 100 bytes in the default set, the oldest first by date, and one older tile
    // that a user set shares.
    const qint64 defaultSet = _scalar("SELECT setID FROM TileSets WHERE defaultSet = 1");
    std::unique_ptr<VyrCachedTileSet> set(_createSet("Keep", type, 7.0, 47.0, 7.1, 46.9, 5, 5));
    QSqlQuery query(db);
    // One transaction makes the 141 inserts fast. The task may be queued only after the commit,
    // since the worker can neither see the rows nor write to the file before.
    db.transaction();
    for (int i = 0; i <= 140; i++) {
        query.prepare("INSERT INTO Tiles(hash, format, tile, size, type, date) VALUES(?, 'png', ?, 100, ?, ?)");
        query.addBindValue(VyrMapEngine::getTileHash(type, i, 0, 12));
        query.addBindValue(QByteArray(100, 'p'));
        query.addBindValue(UrlFactory::mapIdOf(type));
        // Dates run from 1000 to 1140 and set the order of pruning. Tile 0 is the oldest and would
        // go first if it were not shared.
        query.addBindValue(1000 + i);
        QVERIFY(query.exec());
        const qint64 tileID = query.lastInsertId().toLongLong();
        QVERIFY(query.exec(QString("INSERT INTO SetTiles(tileID, setID) VALUES(%1, %2)").arg(tileID).arg(defaultSet)));
        if (i == 0) {
            QVERIFY(query.exec(QString("INSERT INTO SetTiles(tileID, setID) VALUES(%1, %2)").arg(tileID).arg(set->setID())));
        }
    }
    QVERIFY(db.commit());

    auto* task = new VyrPruneCacheTask(amount);
    QSignalSpy pruned(task, &VyrPruneCacheTask::pruned);
    QVERIFY(_run(task));
    QCOMPARE(pruned.count(), 1);
    QCOMPARE(_scalar("SELECT COUNT(*) FROM Tiles"), 141 - removed);
    // The shared tile stays; the oldest unique tiles went first.
    QCOMPARE(_scalar(QString("SELECT COUNT(*) FROM Tiles WHERE hash = '%1'").arg(VyrMapEngine::getTileHash(type, 0, 0, 12))), 1);
    // Tile 0 is left out by the condition. With three removed, the dates 1001 to 1003 are gone and
    // the oldest left is 1004 = 1001 + 3.
    QCOMPARE(_scalar("SELECT MIN(date) FROM Tiles WHERE date > 1000"), 1001 + removed);
    // The pruned tiles' links went with them.
    QCOMPARE(_scalar("SELECT COUNT(*) FROM SetTiles"), 142 - removed);
    QCOMPARE(_scalar("SELECT COUNT(*) FROM SetTiles WHERE tileID NOT IN (SELECT tileID FROM Tiles)"), 0);
}

void TestVyrTileCache::failedPruneDoesNotStopPruning()
{
    _startEngine();
    // One megabyte, 1048576 bytes, which a single 600 kB tile fits and two exceed.
    _engine->setMaxDiskCache(1);
    const QString type = QStringLiteral("Bing Road");
    // The statement that selects the tiles to prune fails while SetTiles is away.
    QSqlQuery query(_db());
    QVERIFY(query.exec("ALTER TABLE SetTiles RENAME TO SetTilesAway"));
    // The expected warnings: one from the prune and one from each of the two saves, whose links
    // have no table to go to.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Map Cache SQL error \\(prune cache\\):"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Map Cache SQL error \\(add tile into SetTiles\\):"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Map Cache SQL error \\(add tile into SetTiles\\):"));
    // Two tiles of 600 kB each: 1.2 MB over a limit of 1 MB (their links added by hand below).
    _saveTile(type, 1, 1, 10, _png(600 * 1024, 'a'));
    _saveTile(type, 2, 1, 10, _png(600 * 1024, 'b'));
    // The table comes back just long enough to add the missing links, as only linked tiles can be
    // pruned, and goes away again before the prune.
    QVERIFY(query.exec("ALTER TABLE SetTilesAway RENAME TO SetTiles"));
    QVERIFY(query.exec("INSERT INTO SetTiles(tileID, setID) SELECT tileID, 1 FROM Tiles"));
    QVERIFY(query.exec("ALTER TABLE SetTiles RENAME TO SetTilesAway"));

    // Make the worker publish totals that exceed the limit, then fail to prune.
    emit _engine->worker()->updateTotals(2, 1228800, 2, 1228800);
    QVERIFY(_engine->isPruning());
    // The failed prune must clear this state as well. While it is set no further prune starts, so
    // the cache would grow without limit.
    WAIT_VERIFY(!_engine->isPruning());
    QCOMPARE(_scalar("SELECT COUNT(*) FROM Tiles"), 2);

    // Once the table is back, the next totals report prunes.
    QVERIFY(query.exec("ALTER TABLE SetTilesAway RENAME TO SetTiles"));
    // A lookup that finds nothing makes the worker publish its totals again, and these still
    // exceed the limit. Removing one tile frees more than the 180224 bytes of excess, so one is
    // left.
    _run(new VyrFetchTileTask("none"));
    WAIT_COMPARE(_scalar("SELECT COUNT(*) FROM Tiles"), 1);
}

// A disk limit lowered below what the cache holds prunes it then, not at the next tile saved.
void TestVyrTileCache::lowerDiskLimitPrunesAtOnce()
{
    _startEngine();
    // 16 MB is well above the 1228800 bytes saved below, so the saves alone start no prune.
    _engine->setMaxDiskCache(16);
    const QString type = QStringLiteral("Bing Road");
    QSignalSpy totals(_engine.get(), &VyrMapEngine::updateTotals);
    _saveTile(type, 1, 1, 10, _png(600 * 1024, 'a'));
    _saveTile(type, 2, 1, 10, _png(600 * 1024, 'b'));
    // The totals after the saves hold both tiles, within the limit.
    WAIT_VERIFY(!totals.isEmpty() && totals.last().at(3).toULongLong() >= 2 * 600 * 1024);
    QVERIFY(!_engine->isPruning());
    QCOMPARE(_scalar("SELECT COUNT(*) FROM Tiles"), 2);

    // No task is queued after this. The engine has to compare the new limit with the totals it got
    // last, 180224 bytes too many, and prune one tile.
    _engine->setMaxDiskCache(1);
    QCOMPARE(QSettings().value("MaxDiskCache").toUInt(), 1u);
    WAIT_COMPARE(_scalar("SELECT COUNT(*) FROM Tiles"), 1);
}

void TestVyrTileCache::resetRecreatesSchema()
{
    _startEngine();
    _saveTile("Bing Road", 1, 2, 3, _png(100, 'a'));
    // Gives the download list and the sets table something to lose, beside the tile and its link.
    std::unique_ptr<VyrCachedTileSet> set(_createSet("S", "Bing Road", 7.0, 47.0, 7.5, 46.5, 6, 6));
    auto* task = new VyrResetTask;
    QSignalSpy done(task, &VyrResetTask::resetCompleted);
    QVERIFY(_run(task));
    QCOMPARE(done.count(), 1);
    // The worker must end up with an open database and a new schema, not just with an empty file.
    QVERIFY(_engine->worker()->isValid());
    QCOMPARE(_scalar("SELECT COUNT(*) FROM Tiles"), 0);
    QCOMPARE(_scalar("SELECT COUNT(*) FROM TilesDownload"), 0);
    QCOMPARE(_scalar("SELECT COUNT(*) FROM SetTiles"), 0);
    // The default set has to be made again, since tiles saved without a set are linked to it.
    QCOMPARE(_scalar("SELECT COUNT(*) FROM TileSets"), 1);
    QCOMPARE(_scalar("SELECT defaultSet FROM TileSets"), 1);
    // The cache works on.
    _saveTile("Bing Road", 1, 2, 3, _png(100, 'a'));
    QCOMPARE(_scalar("SELECT COUNT(*) FROM Tiles"), 1);
}

void TestVyrTileCache::bingPurgeRunsOncePerInstallation()
{
    QFile placeholder(":/res/BingNoTileBytes.dat");
    QVERIFY(placeholder.open(QFile::ReadOnly));
    const QByteArray noTile = placeholder.readAll();
    QVERIFY(noTile.size() > 2);
    _startEngine();
    // The first start purges an empty cache and records that it did, so the placeholder saved
    // below is not removed by it.
    WAIT_VERIFY(QSettings().value("_deleteBingNoTileTilesDone").toBool());
    // Cached placeholders left by an older version, and a real tile of the same length.
    _saveTile("Bing Road", 1, 1, 5, noTile);
    QByteArray other = noTile;
    // Flips one bit of the last byte, so the tile has the placeholder's length but other contents.
    // A purge that went by size alone would delete it wrongly.
    other[other.size() - 1] = char(other.at(other.size() - 1) ^ 1);
    _saveTile("Bing Road", 2, 1, 5, other);
    _stopEngine();

    // Done once per installation: a second start leaves them.
    _startEngine();
    QCOMPARE(_scalar("SELECT COUNT(*) FROM Tiles"), 2);
    _stopEngine();

    // Clearing the flag makes the next start purge again, this time with a placeholder in the
    // cache.
    QSettings().setValue("_deleteBingNoTileTilesDone", false);
    _startEngine();
    WAIT_COMPARE(_scalar("SELECT COUNT(*) FROM Tiles"), 1);
    // The tile that is left is the altered one, so the purge compares the bytes.
    QCOMPARE(_scalar(QString("SELECT COUNT(*) FROM Tiles WHERE hash = '%1'").arg(VyrMapEngine::getTileHash("Bing Road", 2, 1, 5))), 1);
    QVERIFY(QSettings().value("_deleteBingNoTileTilesDone").toBool());
    // The purged tile's link went with it.
    QCOMPARE(_scalar("SELECT COUNT(*) FROM SetTiles"), 1);
    QCOMPARE(_scalar("SELECT COUNT(*) FROM SetTiles WHERE tileID NOT IN (SELECT tileID FROM Tiles)"), 0);
}

void TestVyrTileCache::schemaFailureKeepsCacheWithSets_data()
{
    QTest::addColumn<bool>("withUserSet");
    QTest::newRow("offline set kept") << true;
    QTest::newRow("no set: started afresh") << false;
}

void TestVyrTileCache::schemaFailureKeepsCacheWithSets()
{
    QFETCH(bool, withUserSet);
    // A cache in which the SetTiles table cannot be created: an index already has that name.
    QVERIFY(QDir().mkpath(QFileInfo(_dbPath).path()));
    {
        // No engine is running yet, so _db() does not wait for a worker and creates the file
        // itself.
        QSqlQuery query(_db());
        QVERIFY(query.exec("CREATE TABLE TileSets (setID INTEGER PRIMARY KEY NOT NULL, name TEXT NOT NULL UNIQUE, "
                           "typeStr TEXT, defaultSet INTEGER DEFAULT 0, date INTEGER DEFAULT 0)"));
        QVERIFY(query.exec("INSERT INTO TileSets(name, defaultSet) VALUES('Default Tile Set', 1)"));
        if (withUserSet) {
            QVERIFY(query.exec("INSERT INTO TileSets(name, defaultSet) VALUES('Survey area', 0)"));
        }
        // SQLite keeps tables and indexes in one name space, so creating the SetTiles table fails
        // while this index exists.
        QVERIFY(query.exec("CREATE INDEX SetTiles ON TileSets(typeStr)"));
    }
    // Closes and drops the test's connection so that the engine has the file to itself, and can
    // delete it in the row where it should.
    _db().close();
    QSqlDatabase::removeDatabase("test");

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Map Cache SQL error \\(create SetTiles db\\):"));
    if (withUserSet) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Map Cache: the tile cache cannot be used; it is kept"));
    }
    _startEngine();
    QVERIFY(_engine->worker()->hasFailed());
    // A user set makes the file worth keeping although it cannot be used. With the default set
    // alone the file is removed.
    QCOMPARE(QFileInfo::exists(_dbPath), withUserSet);
    if (withUserSet) {
        QCOMPARE(_scalar("SELECT COUNT(*) FROM TileSets WHERE name = 'Survey area'"), 1);
    }
}

void TestVyrTileCache::tasksRefusedWithoutDatabase()
{
    // A database file that cannot be created: its folder does not exist.
    VyrCacheWorker worker;
    worker.setInternetCheckTarget(QString(), 80);
    worker.setDatabasePath(_dir->path() + "/missing/folder/vyrMapCache.db");
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Map Cache SQL error \\(init\\(\\) open db\\):"));
    // An Init task must be accepted without a database, since it is the one that opens it.
    QVERIFY(worker.enqueueTask(new VyrMapTask(VyrMapTask::Init)));
    WAIT_VERIFY(worker.hasFailed());
    QVERIFY(!worker.isValid());

    QPointer<VyrFetchTileTask> task = new VyrFetchTileTask("h");
    QSignalSpy error(task.data(), &VyrMapTask::error);
    // The refusal is immediate: the error signal has been sent by the time enqueueTask() returns.
    // The worker still takes care of deleting the task, so the caller must not.
    QVERIFY(!worker.enqueueTask(task));
    QCOMPARE(error.count(), 1);
    QCOMPARE(error.first().at(0).value<VyrMapTask::TaskType>(), VyrMapTask::FetchTile);
    QCOMPARE(error.first().at(1).toString(), QStringLiteral("Database Not Initialized"));
    WAIT_VERIFY(task.isNull());

    // Later starts do not try again.
    QVERIFY(worker.enqueueTask(new VyrMapTask(VyrMapTask::Init)));
    QVERIFY(!worker.enqueueTask(new VyrSaveTileTask(new VyrCacheTile("h", "b", "png", "Bing Road"))));
    worker.stop();
    // A QThread object must not be destroyed while its thread runs, so the test waits for the end
    // before worker goes out of scope.
    worker.wait();
}

void TestVyrTileCache::idleStopAndRestart()
{
    _startEngine();
    VyrCacheWorker* worker = _engine->worker();
    _saveTile("Bing Road", 1, 1, 1, _png(100, 'a'));
    QVERIFY(worker->isRunning());
    // The thread ends by itself once it has had nothing to do for a while.
    QTRY_VERIFY_WITH_TIMEOUT(!worker->isRunning(), 30000);
    // A Qt database connection may be used only by the thread that made it, so the worker must
    // drop it on stopping and make a new one when it runs again.
    QVERIFY(!QSqlDatabase::contains(VyrCacheWorker::sessionName));

    // The next task starts it again and the database is open again.
    VyrCacheTile* fetched = nullptr;
    auto* fetch = new VyrFetchTileTask(VyrMapEngine::getTileHash("Bing Road", 1, 1, 1));
    connect(fetch, &VyrFetchTileTask::tileFetched, this, [&fetched](VyrCacheTile* tile) { fetched = tile; });
    QVERIFY(_run(fetch));
    // Still running right after the task, so the idle stop does not come at once when the queue is
    // empty.
    QVERIFY(worker->isRunning());
    WAIT_VERIFY(fetched);
    delete fetched;
}

void TestVyrTileCache::internetCheck_data()
{
    QTest::addColumn<bool>("listening");
    QTest::addColumn<bool>("emptyHost");
    QTest::addColumn<bool>("active");
    QTest::newRow("server answers")  << true << false << true;
    QTest::newRow("port closed")     << false << false << false;
    QTest::newRow("no such host")    << false << true << false;
}

void TestVyrTileCache::internetCheck()
{
    QFETCH(bool, listening);
    QFETCH(bool, emptyHost);
    QFETCH(bool, active);
    LoopbackHttpServer server;
    // Started in every row, as this is how the test gets a port number. Closing it again leaves a
    // local port on which nothing listens.
    QVERIFY(server.start());
    const quint16 port = server.serverPort();
    if (!listening) {
        server.close();
    }
    _hosts->internetCheckHost()->setRawValue(emptyHost ? QString() : QStringLiteral("127.0.0.1"));
    _hosts->internetCheckPort()->setRawValue(port);

    // The worker checks once when it starts, and again on every request.
    _engine.reset(new VyrMapEngine(_app.get(), _hosts.get()));
    // The engine is built here and not by _startEngine(), so that both spies are attached before
    // init() starts the first check.
    QSignalSpy status(_engine->worker(), &VyrCacheWorker::internetStatus);
    QSignalSpy updated(_engine.get(), &VyrMapEngine::internetUpdated);
    _engine->init(_dir->path());
    WAIT_COMPARE(status.count(), 1);
    QCOMPARE(status.first().first().toBool(), active);
    QCOMPARE(_engine->isInternetActive(), active);
    // internetUpdated reports changes only. The engine starts out as inactive, so a failed check
    // sends nothing, and a second equal answer adds nothing either.
    QCOMPARE(updated.count(), active ? 1 : 0);

    _engine->testInternet();
    WAIT_COMPARE(status.count(), 2);
    QCOMPARE(status.last().first().toBool(), active);
    QCOMPARE(updated.count(), active ? 1 : 0);
    QTest::qWait(100);
    QCOMPARE(status.count(), 2);  // one answer per check

    // With the check switched off the internet counts as there.
    _app->checkInternet()->setRawValue(false);
    _engine->testInternet();
    _engine->testInternet();
    QVERIFY(_engine->isInternetActive());
    // One change in all rows: where the check succeeded the state was already active, and
    // elsewhere the first of the two calls switches it. The unchanged status count shows that no
    // check was made.
    QCOMPARE(updated.count(), 1);
    QCOMPARE(status.count(), 2);
}

void TestVyrTileCache::totalsMatchRecount_data()
{
    // Steps: d save two tiles without a set, s save two tiles to the user set, q queue 40
    // saves at once, c create a second set over cached tiles, p prune one tile, x delete the
    // user set, e export the user set and m merge that file back, r reset.
    QTest::addColumn<QString>("steps");
    QTest::newRow("saves")                   << "ddss";
    QTest::newRow("queued saves")            << "dqsd";
    QTest::newRow("set over cached tiles")   << "ddcd";
    QTest::newRow("prunes")                  << "ddpdp";
    QTest::newRow("delete the user set")     << "dssxd";
    QTest::newRow("export, delete, merge")   << "dsesxmd";
    QTest::newRow("reset and save again")    << "dsrd";
    // The steps depend on each other: s and e need the user set and must come before x, and m
    // needs the file that e writes.
    QTest::newRow("everything")              << "dqscpsexmpd";
}

void TestVyrTileCache::totalsMatchRecount()
{
    QFETCH(QString, steps);
    _startEngine();
    const QString type = QStringLiteral("Bing Road");
    // The set covers zoom 8 while the steps save tiles at zoom 12, so no saved tile meets its
    // download list; tiles get into it by the set id given on saving.
    std::unique_ptr<VyrCachedTileSet> user(_createSet("User", type, 7.0, 47.0, 7.2, 46.8, 8, 8));
    QVERIFY(user);
    std::unique_ptr<VyrCachedTileSet> second;
    const QString exported = _dir->path() + "/exported.db";
    // Counts on through all steps, so each save makes a tile with a new hash.
    int x = 0;
    for (const QChar step : steps) {
        switch (step.toLatin1()) {
        case 'd':
            for (int i = 0; i < 2; i++, x++) {
                // The size depends on x, so tiles differ in size and a total that lost or doubled
                // the wrong one would not add up by chance.
                _saveTile(type, x, 1, 12, _png(300 + x, 'd'));
            }
            break;
        case 's':
            for (int i = 0; i < 2; i++, x++) {
                _saveTile(type, x, 2, 12, _png(500 + x, 's'), user->setID());
            }
            break;
        case 'q': {
            QList<QPointer<VyrMapTask>> queued;
            for (int i = 0; i < 40; i++) {
                // Every third tile goes to the user set, 14 of 40, so the queue mixes tiles that
                // count as the default set's own with ones that do not.
                auto* task = new VyrSaveTileTask(new VyrCacheTile(VyrMapEngine::getTileHash(type, x++, 3, 12), _png(200 + i, 'q'),
                                                                  "png", type, i % 3 == 0 ? user->setID() : VyrNoTileSet));
                queued << task;
                QVERIFY(_engine->addTask(task));
            }
            // Tasks are destroyed when done, so the QPointers turn null one by one and all of them
            // null means that the queue is through.
            WAIT_VERIFY(std::all_of(queued.cbegin(), queued.cend(), [](const QPointer<VyrMapTask>& t) { return t.isNull(); }));
            break;
        }
        case 'c':
            // Over the tiles saved so far at zoom 12 (columns from 0, rows 1 to 3) and more.
            second.reset(_createSet("Second", type, -180.0, 85.05, -176.0, 84.9, 12, 12));
            QVERIFY(second);
            QVERIFY(_scalar(QString("SELECT COUNT(*) FROM SetTiles WHERE setID = %1").arg(second->setID())) > 0);
            break;
        case 'p':
            // One byte costs one tile, as in prune().
            QVERIFY(_run(new VyrPruneCacheTask(1)));
            break;
        case 'x':
            // Only the database row goes; the user object keeps its id, which the check after the
            // loop no longer looks up.
            QVERIFY(_run(new VyrDeleteTileSetTask(user->setID())));
            break;
        case 'e': {
            QList<VyrCachedTileSet*> sets = _fetchSets();
            std::vector<VyrCachedTileSet*> chosen;
            for (VyrCachedTileSet* set : sets) {
                if (set->setID() == user->setID()) {
                    chosen.push_back(set);
                }
            }
            QCOMPARE(int(chosen.size()), 1);
            QCOMPARE(_runAction(new VyrExportTileTask(chosen, exported)), QStringList());
            qDeleteAll(sets);
            break;
        }
        case 'm':
            // The texts are not compared here, because what the merge reports depends on the steps
            // before it. The totals after it are what counts.
            _runAction(new VyrImportTileTask(exported, false));
            break;
        case 'r':
            QVERIFY(_run(new VyrResetTask));
            break;
        }
        // After every step the published totals are those of a full count.
        QCOMPARE(_publishedTotals(), _recountedTotals());
    }

    // And the counters of every listed set agree with the database.
    QList<VyrCachedTileSet*> sets = _fetchSets();
    QVERIFY(!sets.isEmpty());
    for (VyrCachedTileSet* set : sets) {
        if (set->defaultSet()) {
            QCOMPARE(qint64(set->savedTileCount()), _scalar("SELECT COUNT(*) FROM Tiles"));
            continue;
        }
        QCOMPARE(qint64(set->savedTileCount()),
                 _scalar(QString("SELECT COUNT(*) FROM SetTiles B JOIN Tiles A ON A.tileID = B.tileID WHERE B.setID = %1").arg(set->setID())));
        // The same definition of a unique tile as in _recountedTotals(), for a single set.
        const qint64 unique = _scalar(QString("SELECT COUNT(*) FROM (SELECT A.tileID FROM SetTiles A JOIN SetTiles B ON A.tileID = B.tileID "
                                              "WHERE B.setID = %1 GROUP BY A.tileID HAVING COUNT(A.tileID) = 1)").arg(set->setID()));
        // Without a unique tile the set reports its missing tiles instead, so the two numbers
        // would not be comparable.
        if (unique) {
            QCOMPARE(qint64(set->uniqueTileCount()), unique);
        }
    }
    qDeleteAll(sets);
    // No link outlives its tile.
    QCOMPARE(_scalar("SELECT COUNT(*) FROM SetTiles WHERE tileID NOT IN (SELECT tileID FROM Tiles)"), 0);
}

void TestVyrTileCache::oldCacheGainsIndexesAndKeepsSets()
{
    // A cache of an older version: no indexes beyond "hash", and the link of a tile that was
    // pruned then (tile id 3 is gone, its link is not).
    QVERIFY(QDir().mkpath(QFileInfo(_dbPath).path()));
    const QString type = QStringLiteral("Bing Road");
    QStringList statements = kSchema;
    // Set 2 links tiles 1, 2 and 3, but only tiles 1 and 2 exist.
    statements << "INSERT INTO TileSets(setID, name, defaultSet) VALUES(1, 'Default Tile Set', 1)"
               << QString("INSERT INTO TileSets(setID, name, typeStr, type, numTiles, minZoom, maxZoom) VALUES(2, 'Old', '%1', %2, 4, 9, 9)")
                      .arg(type).arg(UrlFactory::mapIdOf(type))
               << _tileRow(1, type, 1, 1, 9, _png(100, 'a')) << _tileRow(2, type, 2, 1, 9, _png(200, 'b'))
               << "INSERT INTO SetTiles(setID, tileID) VALUES(2, 1)" << "INSERT INTO SetTiles(setID, tileID) VALUES(2, 2)"
               << "INSERT INTO SetTiles(setID, tileID) VALUES(2, 3)";
    QVERIFY(_sqlOn(_dbPath, statements));

    _startEngine();
    QVERIFY(_engine->worker()->isValid());
    // The indexes are added when an existing file is opened, not only when a new one is made.
    for (const char* index : { "hash", "SetTilesTile", "SetTilesSet", "TilesDownloadSet", "TilesSize" }) {
        QCOMPARE(_scalar(QString("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = '%1'").arg(index)), 1);
    }
    // The dead link must go before any tile is saved. SQLite gives a new row the highest id plus
    // one, here 3, so the next tile would otherwise turn up in the set "Old".
    QCOMPARE(_scalar("SELECT COUNT(*) FROM SetTiles WHERE tileID = 3"), 0);

    // A tile saved now takes id 3 and inherits no link of the old one.
    _saveTile(type, 3, 1, 9, _png(300, 'c'));
    QCOMPARE(_scalar(QString("SELECT tileID FROM Tiles WHERE hash = '%1'").arg(VyrMapEngine::getTileHash(type, 3, 1, 9))), 3);
    // Its one link is the new one to the default set.
    QCOMPARE(_scalar("SELECT COUNT(*) FROM SetTiles WHERE tileID = 3"), 1);

    QList<VyrCachedTileSet*> sets = _fetchSets();
    QCOMPARE(sets.count(), 2);
    QCOMPARE(sets.at(1)->name(), QStringLiteral("Old"));
    QCOMPARE(sets.at(1)->savedTileCount(), 2u);
    // 100 + 200 bytes of the two tiles that exist. The default set counts all three tiles as saved
    // and only the new one as its own.
    QCOMPARE(sets.at(1)->savedTileSize(), 300u);
    QCOMPARE(sets.at(1)->uniqueTileCount(), 2u);
    QCOMPARE(sets.at(0)->savedTileCount(), 3u);
    QCOMPARE(sets.at(0)->totalTileCount(), 1u);
    qDeleteAll(sets);
    QCOMPARE(_publishedTotals(), _recountedTotals());
}

void TestVyrTileCache::queuedSavesShareTransactions()
{
    _startEngine();
    const QString type = QStringLiteral("Bing Road");
    // Saves queued together, one of them a tile that is cached already.
    _saveTile(type, 5, 5, 14, _png(100, 'a'));
    QList<QPointer<VyrMapTask>> queued;
    for (int i = 0; i < 700; i++) {
        auto* task = new VyrSaveTileTask(new VyrCacheTile(VyrMapEngine::getTileHash(type, i, 5, 14), _png(100, 'q'), "png", type));
        queued << task;
        // Queued without waiting in between, unlike _saveTile(), so the worker finds many saves at
        // once and can commit them together.
        QVERIFY(_engine->addTask(task));
    }
    WAIT_VERIFY(std::all_of(queued.cbegin(), queued.cend(), [](const QPointer<VyrMapTask>& t) { return t.isNull(); }));
    QCOMPARE(_scalar("SELECT COUNT(*) FROM Tiles"), 700);
    QCOMPARE(_scalar("SELECT COUNT(*) FROM SetTiles"), 700);
    // The cached tile kept its bytes and gained no second link.
    QCOMPARE(_scalar(QString("SELECT COUNT(*) FROM SetTiles A JOIN Tiles B ON A.tileID = B.tileID WHERE B.hash = '%1'")
                         .arg(VyrMapEngine::getTileHash(type, 5, 5, 14))), 1);
    QCOMPARE(_publishedTotals(), _recountedTotals());
}

void TestVyrTileCache::exportToFullDiskFails()
{
    _startEngine();
    const QString type = QStringLiteral("Bing Road");
    std::unique_ptr<VyrCachedTileSet> set(_createSet("Full", type, 7.0, 47.0, 7.2, 46.8, 8, 8));
    QVERIFY(set);
    for (int i = 0; i < 30; i++) {
        // 30 tiles of 8000 bytes are 240000 bytes, whereas 40 pages of 4096 bytes hold 163840, so
        // the limit set below is reached part of the way through.
        _saveTile(type, i, 7, 13, _png(8000, char('a' + i % 20)), set->setID());
    }
    QList<VyrCachedTileSet*> sets = _fetchSets();
    std::vector<VyrCachedTileSet*> chosen;
    for (VyrCachedTileSet* listed : sets) {
        if (listed->setID() == set->setID()) {
            chosen.push_back(listed);
        }
    }
    QCOMPARE(int(chosen.size()), 1);

    // The file may grow to 40 pages (a disk that fills after a few tiles).
    const QString path = _dir->path() + "/full.db";
    _engine->worker()->setExportPageLimit(40);
    // Which statement runs out of room depends on how the pages fill, so any of the three may be
    // the one that reports it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Map Cache SQL error \\(export (tile|tile link|commit)\\):"));
    const QStringList errors = _runAction(new VyrExportTileTask(chosen, path));
    QCOMPARE(errors, QStringList({ "Error adding tiles to exported database" }));
    // A failed export removes what it wrote, the journal included, so no partial file is left that
    // looks like a complete one.
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(!QFileInfo::exists(path + "-journal"));

    // With room enough the same export writes every tile.
    _engine->worker()->setExportPageLimit(0);
    QCOMPARE(_runAction(new VyrExportTileTask(chosen, path)), QStringList());
    QVERIFY(QFileInfo::exists(path));
    // Both exports used the same set objects, so the task leaves them alone and they are deleted
    // only now.
    qDeleteAll(sets);
    QCOMPARE(_scalarIn(path, "SELECT COUNT(*) FROM Tiles"), 30);
    QCOMPARE(_scalarIn(path, "SELECT COUNT(*) FROM SetTiles"), 30);
}

void TestVyrTileCache::mergeImportCountsWhatWasCopied_data()
{
    // The file's tiles: what they are, and the error texts of the merge.
    QTest::addColumn<QString>("content");
    QTest::addColumn<QStringList>("errors");
    // imported counts the rows added to Tiles, setLinks the tiles linked to the new set; they
    // differ when the cache already has the tiles.
    QTest::addColumn<int>("imported");
    QTest::addColumn<int>("setLinks");   ///< tiles of the imported set; 0: no set
    QTest::newRow("new tiles") << "new" << QStringList() << 2 << 2;
    // A station that showed the area already: the set is made of the tiles it holds.
    QTest::newRow("all cached already") << "cached" << QStringList() << 0 << 2;
    // A merge copies tiles by way of their sets, so tiles that belong to none are left behind and
    // the result is reported as empty.
    QTest::newRow("tiles of no set") << "unlinked" << QStringList({ "No unique tiles in imported database" }) << 0 << 0;
    QTest::newRow("damaged tiles")
        << "damaged"
        << QStringList({ "No unique tiles in imported database", "2 damaged tile sets or tiles of the imported database were skipped" })
        << 0 << 0;
    // Both tiles of this row are good, but with their set refused nothing leads to them and they
    // are not copied.
    QTest::newRow("damaged set row")
        << "badset"
        << QStringList({ "No unique tiles in imported database", "1 damaged tile sets or tiles of the imported database were skipped" })
        << 0 << 0;
}

void TestVyrTileCache::mergeImportCountsWhatWasCopied()
{
    QFETCH(QString, content);
    QFETCH(QStringList, errors);
    QFETCH(int, imported);
    QFETCH(int, setLinks);
    _startEngine();
    const QString type = QStringLiteral("Bing Road");
    if (content == "cached") {
        _saveTile(type, 1, 1, 10, _png(100, 'a'));
        _saveTile(type, 2, 1, 10, _png(100, 'b'));
    }
    // Neither the text nor the zero bytes start like an image, so the import has to skip both
    // tiles.
    const QByteArray first  = content == "damaged" ? QByteArray("not an image at all") : _png(100, 'a');
    const QByteArray second = content == "damaged" ? QByteArray(300, '\0') : _png(100, 'b');
    QStringList statements = kSchema;
    // The refused variant has impossible values in three columns: a negative zoom, a far too large
    // zoom and a negative tile count.
    statements << (content == "badset"
                       ? QString("INSERT INTO TileSets(setID, name, minZoom, maxZoom, numTiles, type) VALUES(5, 'Peaks', -5, 99999, -1, %1)")
                             .arg(UrlFactory::mapIdOf(type))
                       : QString("INSERT INTO TileSets(setID, name, minZoom, maxZoom, numTiles, type) VALUES(5, 'Peaks', 10, 10, 2, %1)")
                             .arg(UrlFactory::mapIdOf(type)))
               << _tileRow(1, type, 1, 1, 10, first) << _tileRow(2, type, 2, 1, 10, second);
    if (content != "unlinked") {
        statements << "INSERT INTO SetTiles(setID, tileID) VALUES(5, 1)" << "INSERT INTO SetTiles(setID, tileID) VALUES(5, 2)";
    }
    const QString file = _dir->path() + "/import.db";
    QVERIFY(_sqlOn(file, statements));

    // Already 2 in the row with cached tiles, so only the difference tells what the merge added.
    const qint64 before = _scalar("SELECT COUNT(*) FROM Tiles");
    if (content == "damaged") {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Map Cache: import skips a damaged tile"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Map Cache: import skips a damaged tile"));
    } else if (content == "badset") {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Map Cache: import skips a damaged tile set"));
    }
    QCOMPARE(_runAction(new VyrImportTileTask(file, false)), errors);
    QCOMPARE(_scalar("SELECT COUNT(*) FROM Tiles") - before, qint64(imported));
    // The pattern also catches a copy named with a number added, such as "Peaks 01", so an extra
    // set cannot slip by.
    QCOMPARE(_scalar("SELECT COUNT(*) FROM TileSets WHERE name LIKE 'Peaks%'"), setLinks ? 1 : 0);
    QCOMPARE(_scalar("SELECT COUNT(*) FROM SetTiles B JOIN TileSets S ON S.setID = B.setID WHERE S.name = 'Peaks'"),
             qint64(setLinks));
    QCOMPARE(_publishedTotals(), _recountedTotals());
}

void TestVyrTileCache::sharedTilesSurviveExportAndImport()
{
    // Two sets that share a tile, exported together and merged back into the cache that holds
    // every tile already: each imported set has all its tiles, and progress ends at 100.
    _startEngine();
    const QString type = QStringLiteral("Bing Road");
    std::unique_ptr<VyrCachedTileSet> lake(_createSet("Lake", type, 7.0, 47.0, 7.2, 46.8, 8, 8));
    std::unique_ptr<VyrCachedTileSet> ridge(_createSet("Ridge", type, 7.0, 47.0, 7.2, 46.8, 9, 9));
    QVERIFY(lake && ridge);
    for (int x = 1; x <= 3; ++x) {
        _saveTile(type, x, 1, 12, _png(200, char('a' + x)), lake->setID());
    }
    // Column 3 is saved by both loops with the same bytes. The second save adds a link to Ridge
    // and no tile, so there are 5 tiles and 6 links.
    for (int x = 3; x <= 5; ++x) {
        _saveTile(type, x, 1, 12, _png(200, char('a' + x)), ridge->setID());
    }
    QCOMPARE(_scalar(QString("SELECT COUNT(*) FROM SetTiles WHERE setID = %1").arg(ridge->setID())), 3);

    QList<VyrCachedTileSet*> sets = _fetchSets();
    std::vector<VyrCachedTileSet*> chosen;
    for (VyrCachedTileSet* listed : sets) {
        if (listed->name() == "Lake" || listed->name() == "Ridge") {
            chosen.push_back(listed);
        }
    }
    QCOMPARE(int(chosen.size()), 2);
    const QString path = _dir->path() + "/shared.db";
    // Made before _runAction() so that progress can be connected first; the pointer is of no use
    // after that call.
    auto* exportTask = new VyrExportTileTask(chosen, path);
    QList<int> exportProgress;
    connect(exportTask, &VyrExportTileTask::actionProgress, this, [&exportProgress](int p) { exportProgress << p; });
    QCOMPARE(_runAction(exportTask), QStringList());
    qDeleteAll(sets);
    // The shared tile is written once and linked twice, so each set still has its 3 tiles.
    QCOMPARE(_scalarIn(path, "SELECT COUNT(*) FROM Tiles"), 5);
    for (const char* name : { "Lake", "Ridge" }) {
        QCOMPARE(_scalarIn(path, QString("SELECT COUNT(*) FROM SetTiles B JOIN TileSets S ON S.setID = B.setID "
                                         "WHERE S.name = '%1'").arg(name)), 3);
    }
    QVERIFY(!exportProgress.isEmpty());
    QCOMPARE(exportProgress.last(), 100);
    // The shared tile is met twice, once per set, and must not push the progress beyond 100.
    QVERIFY(*std::max_element(exportProgress.begin(), exportProgress.end()) <= 100);

    auto* importTask = new VyrImportTileTask(path, false);
    QList<int> importProgress;
    connect(importTask, &VyrImportTileTask::actionProgress, this, [&importProgress](int p) { importProgress << p; });
    QCOMPARE(_runAction(importTask), QStringList());
    QVERIFY(!importProgress.isEmpty());
    QCOMPARE(importProgress.last(), 100);
    // The cache already had all five tiles, so the merge adds sets and links only.
    QCOMPARE(_scalar("SELECT COUNT(*) FROM Tiles"), 5);
    const QString linksOf = QStringLiteral("SELECT COUNT(*) FROM SetTiles B JOIN Tiles A ON A.tileID = B.tileID "
                                           "JOIN TileSets S ON S.setID = B.setID WHERE S.name = '%1'");
    // The names Lake and Ridge are taken, so the imported sets get a number added.
    QCOMPARE(_scalar(linksOf.arg("Lake 01")), 3);
    QCOMPARE(_scalar(linksOf.arg("Ridge 01")), 3);
    QCOMPARE(_scalar("SELECT numTiles FROM TileSets WHERE name = 'Ridge 01'"), 3);

    // The Lake sets go; the tile Ridge shares with them stays.
    for (const char* name : { "Lake", "Lake 01" }) {
        const qint64 setId = _scalar(QString("SELECT setID FROM TileSets WHERE name = '%1'").arg(name));
        QVERIFY(_run(new VyrDeleteTileSetTask(static_cast<quint64>(setId))));
    }
    QCOMPARE(_scalar(linksOf.arg("Ridge 01")), 3);
    QCOMPARE(_scalar(linksOf.arg("Ridge")), 3);
    QCOMPARE(_scalar("SELECT COUNT(*) FROM Tiles"), 3);
    QCOMPARE(_publishedTotals(), _recountedTotals());
}

void TestVyrTileCache::replaceImportRefusesDamagedRows()
{
    _startEngine();
    const QString type = QStringLiteral("Bing Road");
    const QString elevation = QStringLiteral("Airmap Elevation");
    // An elevation tile whose header claims a grid far larger than the bytes that follow.
    QByteArray lying(TerrainTile::tileInfoSize, '\0');
    {
        TerrainTile::TileInfo_s info{};
        info.swLat = 47.0; info.swLon = 8.0; info.neLat = 47.01; info.neLon = 8.01;
        // The header promises 30000 * 30000, or 900 million, grid values, and 64 bytes follow. The
        // import must notice this, as a reader that believed the header would run far past the
        // end.
        info.gridSizeLat = 30000; info.gridSizeLon = 30000;
        // Copies no more than the smaller of the two sizes, because the buffer has just
        // tileInfoSize bytes and the struct may be larger through padding.
        memcpy(lying.data(), &info, qMin<size_t>(sizeof(info), TerrainTile::tileInfoSize));
        lying.append(QByteArray(64, '\1'));
    }
    QStringList statements = kSchema;
    // Set 2 is good and links the good tile 1 and the lying tile 2; set 3 has impossible values
    // and links the good tile 3.
    statements << "INSERT INTO TileSets(setID, name, defaultSet) VALUES(1, 'Default Tile Set', 1)"
               << QString("INSERT INTO TileSets(setID, name, minZoom, maxZoom, numTiles, type) VALUES(2, 'Good', 10, 10, 1, %1)")
                      .arg(UrlFactory::mapIdOf(type))
               << QString("INSERT INTO TileSets(setID, name, topleftLat, minZoom, maxZoom, numTiles, type) "
                          "VALUES(3, 'Lying', 1e308, -5, 99999, -1, %1)").arg(UrlFactory::mapIdOf(type))
               << _tileRow(1, type, 1, 1, 10, _png(100, 'a'))
               << _tileRow(2, elevation, 100, 200, 1, lying)
               << _tileRow(3, type, 3, 1, 10, _png(100, 'c'))
               << "INSERT INTO SetTiles(setID, tileID) VALUES(2, 1)" << "INSERT INTO SetTiles(setID, tileID) VALUES(2, 2)"
               << "INSERT INTO SetTiles(setID, tileID) VALUES(3, 3)";
    const QString file = _dir->path() + "/replace.db";
    QVERIFY(_sqlOn(file, statements));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Map Cache: import skipped 2 damaged rows"));
    // The two rows counted are set 3 and tile 2. The links that go with them are removed as well
    // but do not add to the number.
    QCOMPARE(_runAction(new VyrImportTileTask(file, true)),
             QStringList({ "2 damaged tile sets, tiles or links of the imported database were skipped" }));
    QVERIFY(_engine->worker()->isValid());
    QCOMPARE(_scalar("SELECT COUNT(*) FROM TileSets WHERE name = 'Good'"), 1);
    QCOMPARE(_scalar("SELECT COUNT(*) FROM TileSets WHERE name = 'Lying'"), 0);
    // The good image tiles came along (also the one of the refused set, which is no one's now);
    // the lying elevation tile and every link of refused rows did not.
    QCOMPARE(_scalar("SELECT COUNT(*) FROM Tiles"), 2);
    QCOMPARE(_scalar(QString("SELECT COUNT(*) FROM Tiles WHERE type = %1").arg(UrlFactory::mapIdOf(elevation))), 0);
    QCOMPARE(_scalar("SELECT COUNT(*) FROM SetTiles"), 1);
    QCOMPARE(_scalar("SELECT COUNT(*) FROM SetTiles WHERE tileID NOT IN (SELECT tileID FROM Tiles)"), 0);
}

// The worker's results reach the tests as signals queued between threads, which needs the
// QCoreApplication that this macro creates.
QTEST_GUILESS_MAIN(TestVyrTileCache)
#include "tst_VyrTileCache.moc"
