/*
 * Runs the real map engine, its cache worker and the tile set manager on an SQLite cache in a
 * temporary directory, with a loopback HTTP server in the place of the tile host. A typical test
 * chooses the server's answer, starts a set with _download(), waits on the event loop until it
 * ends, and then compares the set's counters with rows read straight from the database. The
 * engine, the manager and the cache live through the whole run, so sets of earlier tests remain
 * and some later tests count on them. Work reaches the database with a delay, which is why many
 * checks are repeated until they hold.
 */
#include "AppSettings.h"
#include "LoopbackHttpServer.h"
#include "MapProviderSettings.h"
#include "SettingsTestEnvironment.h"
#include "TerrainTile.h"
#include "VyrMapEngine.h"
#include "VyrMapEngineManager.h"
#include "VyrMapTileSet.h"
#include "VyrMapUrlEngine.h"
#include "VyrTileCacheWorker.h"

#include <QBuffer>
#include <QImage>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

namespace {

// The downloads that run to their end use this provider, because initTestCase() points its host at
// the loopback server.
const QString kMap      = QStringLiteral("Statkart Topo");
// Tiles of this provider differ only in the query, so one rule for this path answers every tile
// request.
const char*   kTilePath = "/gatekeeper/gk/gk.open_gmaps";

// Returns a real PNG file, since the download checks the bytes of a reply and refuses what is no
// image.
QByteArray pngTile()
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(qRgb(90, 160, 60));
    QByteArray bytes;
    QBuffer    buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

/// Runs SQL on a database file of the test's own, outside the worker.
void runSql(const QString& file, const QStringList& statements)
{
    const QString connection = QStringLiteral("test-%1").arg(qHash(file));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(file);
        QVERIFY(db.open());
        QSqlQuery query(db);
        for (const QString& statement : statements) {
            QVERIFY2(query.exec(statement), qPrintable(statement));
        }
    }
    QSqlDatabase::removeDatabase(connection);
}

// Returns the first column of the first row as a number, or -1 if the file cannot be opened or the
// query fails. No real count equals -1, so a failure shows up in the caller's comparison.
int countRows(const QString& file, const QString& sql)
{
    // What the worker wrote is read once it is committed (a moment after its last write).
    // A write still uncommitted after the wait shows as a count that does not match.
    (void)QTest::qWaitFor([]() { return !VyrMapEngine::instance()->worker()->hasUncommittedWrites(); }, 30000);
    // The prefix differs from the one in runSql(), so both helpers can use the same file without
    // replacing each other's connection.
    const QString connection = QStringLiteral("count-%1").arg(qHash(file));
    int           result     = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(file);
        // Read-only opening keeps the check from changing the cache, and from creating an empty
        // database where the file is missing.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(sql) && query.next()) {
                result = query.value(0).toInt();
            }
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return result;
}

} // namespace

// Qt Test runs the slots in the order of their declaration, and that order matters here:
// replaceImportCopiesIntoOwnDatabase() expects the set "Kept" of an earlier test to disappear, and
// failedReplaceImportKeepsTheCache() expects the set "Replaced" that it leaves behind. A slot that
// is moved, or run alone, can therefore fail.
class OfflineTileSetsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void viewEstimate();
    void downloadFetchesEveryTileInBatches();
    void cancelStopsTheDownload();
    void failedTilesAndResume();
    void unreadableRepliesFailTheirTiles_data();
    void unreadableRepliesFailTheirTiles();
    void hungServerFailsTilesAfterTimeout();
    void storableFormatRefusesWhatIsNoTile_data();
    void storableFormatRefusesWhatIsNoTile();
    void elevationSetAccompaniesImageSet();
    void namesAndRenaming();
    void deletingTheDefaultSetKeepsOtherSets();
    void overlappingReloadsKeepTheDefaultSetFirst();
    void exportThenMergeImport();
    void mergeImportRenamesTakenNames();
    void replaceImportCopiesIntoOwnDatabase();
    void failedReplaceImportKeepsTheCache_data();
    void failedReplaceImportKeepsTheCache();
    void simpleProperties();

private:
    VyrCachedTileSet* _set(const QString& name) const;
    void              _reload();
    VyrCachedTileSet* _download(const QString& name, int zoom, double lonSpan, double latSpan = 0.02);
    int               _requestsAtZoom(int zoom) const;
    QString           _cacheFile() const;

    // Declared first, so it is constructed before the other members and destroyed after them.
    SettingsTestEnvironment              _env;
    LoopbackHttpServer                   _server;
    QTemporaryDir                        _dir;
    QScopedPointer<VyrMapEngineManager>  _manager;
    // Number of areas used so far. _download() derives the latitude from it and raises it with
    // each call.
    int                                  _setCounter = 0;
};

void OfflineTileSetsTest::initTestCase()
{
    // The server has to be listening before its port is written into the settings below.
    QVERIFY(_server.start());
    QVERIFY(_dir.isValid());
    UrlFactory* factory = VyrMapEngine::instance()->urlFactory();
    // The cache worker's internet check asks the loopback server.
    factory->hostSettings()->internetCheckHost()->setRawValue(QStringLiteral("127.0.0.1"));
    // The check's host and port are in place before init() starts the engine, so the first check
    // already goes to the loopback server.
    factory->hostSettings()->internetCheckPort()->setRawValue(_server.serverPort());
    VyrMapEngine::instance()->init(_dir.path());
    // The worker opens its database in the background, so init() returning does not mean that the
    // cache can be used.
    QTRY_VERIFY_WITH_TIMEOUT(VyrMapEngine::instance()->worker()->isValid(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(VyrMapEngine::instance()->isInternetActive(), 30000);
    factory->hostSettings()->statkartTileHost()->setRawValue(QStringLiteral("127.0.0.1:%1").arg(_server.serverPort()));
    _manager.reset(new VyrMapEngineManager(nullptr, nullptr));
    _manager->setToolbox(nullptr);
}

void OfflineTileSetsTest::cleanupTestCase()
{
    // The manager works on the engine, so it goes first. Deleting the engine here also ends its
    // use of the database before the temporary directory is removed with the test object.
    _manager.reset();
    VyrMapEngine::deleteInstance();
}

void OfflineTileSetsTest::init()
{
    // Nothing of an earlier test may still be downloading.
    for (int i = 0; i < _manager->tileSets()->count(); ++i) {
        qobject_cast<VyrCachedTileSet*>(_manager->tileSets()->get(i))->cancelDownloadTask();
    }
    // Several tests make the server fail, stall or send garbage; each test starts again from a
    // server that delivers good tiles.
    _server.setFile(kTilePath, pngTile(), "image/png");
    // Elevation is switched off again here. The replace flag of the import is not, so the tests
    // that turn it on also turn it off.
    _manager->setFetchElevation(false);
}

QString OfflineTileSetsTest::_cacheFile() const
{
    return VyrMapEngine::instance()->getCachePath() + QStringLiteral("/") + VyrMapEngine::instance()->cacheFile();
}

// Returns the first set with exactly this name, or null. The manager's list owns the answer to
// what exists, so tests look a set up again after _reload() instead of going on with an older
// pointer.
VyrCachedTileSet* OfflineTileSetsTest::_set(const QString& name) const
{
    for (int i = 0; i < _manager->tileSets()->count(); ++i) {
        auto* set = qobject_cast<VyrCachedTileSet*>(_manager->tileSets()->get(i));
        if (set->name() == name) {
            return set;
        }
    }
    return nullptr;
}

// A failing check in here returns only from this helper; the calling test goes on, already marked
// as failed.
void OfflineTileSetsTest::_reload()
{
    _manager->loadTileSets();
    // The listing is complete once the list holds every set the database has.
    QTRY_VERIFY_WITH_TIMEOUT(_manager->tileSets()->count() > 0
                             && _manager->tileSets()->count() == countRows(_cacheFile(), QStringLiteral("SELECT COUNT(*) FROM TileSets")),
                             20000);
}

void OfflineTileSetsTest::overlappingReloadsKeepTheDefaultSetFirst()
{
    VyrCachedTileSet* set = _download(QStringLiteral("Overlap"), 13, 0.02);
    QVERIFY(set);
    QTRY_VERIFY_WITH_TIMEOUT(!set->downloading(), 30000);
    const int sets = countRows(_cacheFile(), QStringLiteral("SELECT COUNT(*) FROM TileSets"));
    // With the default set alone the listing would be complete after one entry, and nothing would
    // be left to overlap.
    QVERIFY(sets >= 2);

    // A reload asked for while the previous listing is still arriving: the rest of the old
    // listing must not end up ahead of the new one.
    bool reloaded = false;
    QMetaObject::Connection connection = connect(_manager.data(), &VyrMapEngineManager::tileSetsChanged, this, [&] {
        // The first entry of a listing brings the count to 1. The flag is needed because the
        // second listing passes through 1 as well and would otherwise start reloads without end.
        if (!reloaded && _manager->tileSets()->count() == 1) {
            reloaded = true;
            _manager->loadTileSets();
        }
    });
    _manager->loadTileSets();
    QTRY_VERIFY_WITH_TIMEOUT(reloaded && _manager->tileSets()->count() == sets, 30000);
    // Leaves time for late entries of the first listing, which would raise the count or push the
    // default set from the first place.
    QTest::qWait(200);
    // The lambda refers to locals of this function while its context object, the test, lives on,
    // so the connection must end here.
    disconnect(connection);
    QCOMPARE(_manager->tileSets()->count(), sets);
    QVERIFY(qobject_cast<VyrCachedTileSet*>(_manager->tileSets()->get(0))->defaultSet());
    QVERIFY(_set(QStringLiteral("Overlap")));
}

int OfflineTileSetsTest::_requestsAtZoom(int zoom) const
{
    // The ampersands on both sides keep zoom 1 from matching "&zoom=16&".
    return _server.requests().filter(QStringLiteral("&zoom=%1&").arg(zoom)).count();
}

// Starts a download for one zoom level and returns its set as soon as the manager lists it, or
// null after 10 seconds. The download may still be running then. A set that already has this name
// would be found at once, so callers pass a name that is not in use.
VyrCachedTileSet* OfflineTileSetsTest::_download(const QString& name, int zoom, double lonSpan, double latSpan)
{
    // A fresh area each time, so that no tile of it is cached already.
    const double lat = 50.0 + (_setCounter++) * 0.5;
    // Starting points lie 0.5 degrees of latitude apart, 50.0, 50.5 and so on, while the largest
    // span in use is 0.1, so the areas do not overlap. The estimate must come first, as
    // startDownload() is given no area of its own.
    _manager->updateForCurrentView(10.0, lat, 10.0 + lonSpan, lat - latSpan, zoom, zoom, kMap);
    _manager->startDownload(name, kMap);
    VyrCachedTileSet* set = nullptr;
    // The waiting condition itself stores the pointer, so a result found in the last check is
    // returned without another search.
    return QTest::qWaitFor([&] { return (set = _set(name)) != nullptr; }, 10000) ? set : nullptr;
}

void OfflineTileSetsTest::viewEstimate()
{
    const VyrTileRange range = VyrMapEngine::instance()->getTileCount(15, 10.0, 50.0, 10.05, 49.98, kMap);
    _manager->updateForCurrentView(10.0, 50.0, 10.05, 49.98, 15, 15, kMap);
    QCOMPARE(_manager->tileCount(), range.tileCount);
    QCOMPARE(_manager->tileSize(), range.tileSize);

    // A maximum zoom below the minimum leaves no level to count, so the estimate is zero and not a
    // wrapped-around number.
    _manager->updateForCurrentView(10.0, 50.0, 10.05, 49.98, 15, 14, kMap);
    QCOMPARE(_manager->tileCount(), quint64(0));

    _manager->setFetchElevation(true);
    _manager->updateForCurrentView(10.0, 50.0, 10.05, 49.98, 15, 14, kMap);
    const VyrTileRange elevation =
        VyrMapEngine::instance()->getTileCount(1, 10.0, 50.0, 10.05, 49.98, QStringLiteral("Airmap Elevation"));
    // Checked first, since two zeros would make the next comparison meaningless.
    QVERIFY(elevation.tileCount > 0);
    // The image part is still empty with zooms 15 to 14, so the total is the elevation part alone,
    // counted once.
    QCOMPARE(_manager->tileCount(), elevation.tileCount);
}

void OfflineTileSetsTest::downloadFetchesEveryTileInBatches()
{
    const int         before = _server.requests().count();
    // At zoom 15 a tile is about 0.011 degrees wide, so 0.3 degrees from longitude 10 cover the
    // columns 17294 to 17321, 28 of them, by more than a dozen rows.
    VyrCachedTileSet* set    = _download(QStringLiteral("Batches"), 15, 0.3, 0.1);
    QVERIFY(set);
    const quint32 total = set->totalTileCount();
    // With no more tiles than one batch the test would pass without a second batch ever being
    // fetched.
    QVERIFY2(total > quint32(VyrCachedTileSet::batchSize), qPrintable(QString::number(total)));
    QTRY_VERIFY_WITH_TIMEOUT(!set->downloading(), 60000);
    QCOMPARE(set->errorCount(), quint32(0));
    QCOMPARE(set->savedTileCount(), total);
    QCOMPARE(set->totalTileCount(), total);
    QVERIFY(set->complete());
    // Exactly one request per tile: a tile fetched twice at the border of two batches would raise
    // the count.
    QCOMPARE(_server.requests().count() - before, int(total));

    // The database agrees: every tile is linked to the set and no download row is left.
    QTRY_COMPARE(countRows(_cacheFile(), QStringLiteral("SELECT COUNT(*) FROM SetTiles WHERE setID = %1").arg(set->setID())),
                 int(total));
    // Rows in TilesDownload stand for tiles still to fetch; a finished set must leave none, or a
    // resume would fetch them again.
    QCOMPARE(countRows(_cacheFile(), QStringLiteral("SELECT COUNT(*) FROM TilesDownload WHERE setID = %1").arg(set->setID())), 0);
}

void OfflineTileSetsTest::cancelStopsTheDownload()
{
    // Every tile takes a while, so that the download is still running when it is cancelled.
    _server.setSlowFile(kTilePath, pngTile(), 4, 100);
    VyrCachedTileSet* set = _download(QStringLiteral("Cancelled"), 16, 0.1);
    QVERIFY(set);
    // Zoom 16 is used by this test alone, so requests of other tests cannot be mistaken for its
    // own. The download must have begun, or there would be nothing to cancel.
    QTRY_VERIFY(_requestsAtZoom(16) > 0);
    QSignalSpy downloading(set, &VyrCachedTileSet::downloadingChanged);
    const int requestsBeforeCancel = _requestsAtZoom(16);
    // Cancelling takes effect at once: the flag is down and a single signal is sent before the
    // event loop runs again.
    set->cancelDownloadTask();
    QVERIFY(!set->downloading());
    QCOMPARE(downloading.count(), 1);

    // Requests already on their way may reach the server a moment later (at most one batch in
    // flight); none follows them. The settling time is generous for a loaded machine, and the
    // download, had it gone on, would keep adding requests through the second wait.
    QTest::qWait(1500);
    const int     requestsAtCancel = _requestsAtZoom(16);
    const quint32 savedAtCancel    = set->savedTileCount();
    QVERIFY(requestsAtCancel <= requestsBeforeCancel + VyrCachedTileSet::maxRequests);
    QTest::qWait(1500);
    QCOMPARE(_requestsAtZoom(16), requestsAtCancel);
    QCOMPARE(set->savedTileCount(), savedAtCancel);
    QVERIFY(!set->downloading());
    // Shows that the cancel came in the middle of the download; a set already complete would make
    // the waits above prove nothing.
    QVERIFY(set->savedTileCount() < set->totalTileCount());

    // A resume fetches the rest.
    _server.setFile(kTilePath, pngTile(), "image/png");
    // The flag rises within the call itself, so the wait below cannot end before the work has
    // begun.
    set->resumeDownloadTask();
    QVERIFY(set->downloading());
    QTRY_VERIFY_WITH_TIMEOUT(!set->downloading(), 60000);
    QVERIFY(set->complete());
}

void OfflineTileSetsTest::failedTilesAndResume()
{
    _server.setStatus(kTilePath, 500, "broken");
    VyrCachedTileSet* set = _download(QStringLiteral("Failing"), 14, 0.05);
    QVERIFY(set);
    const quint32 total = set->totalTileCount();
    // The download ends even though each request failed: a failed tile counts as dealt with and
    // does not hold up the rest.
    QTRY_VERIFY_WITH_TIMEOUT(!set->downloading(), 30000);
    QCOMPARE(set->errorCount(), total);
    QCOMPARE(set->savedTileCount(), quint32(0));
    QVERIFY(!set->complete());
    // Failed tiles keep their rows in TilesDownload, found here by state = 2, so the set can try
    // them again later.
    QTRY_COMPARE(countRows(_cacheFile(), QStringLiteral("SELECT COUNT(*) FROM TilesDownload WHERE setID = %1 AND state = 2")
                                             .arg(set->setID())),
                 int(total));

    _server.setFile(kTilePath, pngTile(), "image/png");
    QSignalSpy errors(set, &VyrCachedTileSet::errorCountChanged);
    // Resuming clears the error count before any new reply arrives. An old count left standing
    // would be added to the new one.
    set->resumeDownloadTask();
    QCOMPARE(set->errorCount(), quint32(0));
    QVERIFY(errors.count() >= 1);
    QTRY_VERIFY_WITH_TIMEOUT(!set->downloading(), 30000);
    QCOMPARE(set->errorCount(), quint32(0));
    QCOMPARE(set->savedTileCount(), total);
    QVERIFY(set->complete());
}

void OfflineTileSetsTest::unreadableRepliesFailTheirTiles_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("text")  << QByteArray("<html>quota exceeded</html>");
    QTest::newRow("empty") << QByteArray();
    // The hex escape ends at "P", which is no hex digit, so this is two bytes: the beginning of a
    // PNG signature, too short to be one.
    QTest::newRow("two bytes") << QByteArray("\x89P");
}

void OfflineTileSetsTest::unreadableRepliesFailTheirTiles()
{
    QFETCH(QByteArray, body);
    // The server answers 200 with bytes that are no tile image.
    _server.setFile(kTilePath, body, "image/png");
    // Takes up one occurrence of the warning and fails the test if there is none.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^VyrCachedTileSet: the tile's reply is no image"));
    // The row's tag is part of the name, because the sets of earlier rows are still in the cache.
    VyrCachedTileSet* set = _download(QStringLiteral("Garbage %1").arg(QTest::currentDataTag()), 14, 0.05);
    QVERIFY(set);
    const quint32 total = set->totalTileCount();
    QVERIFY(total > 1);
    QTRY_VERIFY_WITH_TIMEOUT(!set->downloading(), 30000);
    // Every tile failed, none is stored, and the set stays incomplete with its total.
    QCOMPARE(set->errorCount(), total);
    QCOMPARE(set->savedTileCount(), quint32(0));
    QCOMPARE(set->totalTileCount(), total);
    QVERIFY(!set->complete());
    QTRY_COMPARE_WITH_TIMEOUT(countRows(_cacheFile(), QStringLiteral("SELECT COUNT(*) FROM TilesDownload WHERE setID = %1 AND state = 2")
                                                          .arg(set->setID())),
                              int(total), 30000);
    // No link between the set and a tile may exist. Otherwise a later resume would treat the
    // garbage as a stored tile.
    QCOMPARE(countRows(_cacheFile(), QStringLiteral("SELECT COUNT(*) FROM SetTiles WHERE setID = %1").arg(set->setID())), 0);

    // Served properly, a resume completes the set with every tile in the database.
    _server.setFile(kTilePath, pngTile(), "image/png");
    set->resumeDownloadTask();
    QTRY_VERIFY_WITH_TIMEOUT(!set->downloading(), 30000);
    QCOMPARE(set->errorCount(), quint32(0));
    QVERIFY(set->complete());
    QTRY_COMPARE_WITH_TIMEOUT(countRows(_cacheFile(), QStringLiteral("SELECT COUNT(*) FROM SetTiles WHERE setID = %1").arg(set->setID())),
                              int(total), 30000);
}

void OfflineTileSetsTest::hungServerFailsTilesAfterTimeout()
{
    // The server takes every request and never answers.
    _server.setSilent(kTilePath);
    // The limit is static and so applies to every set. It is put back below, or later tests would
    // also run with 300 ms.
    VyrCachedTileSet::setRequestTimeoutMsecs(300);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("No answer within 300 ms"));
    VyrCachedTileSet* set = _download(QStringLiteral("Hung"), 14, 0.05);
    QVERIFY(set);
    const quint32 total = set->totalTileCount();
    // With a single tile the test could not show that the download moves on after a timeout.
    QVERIFY(total > 1);
    // Each request runs out of time, is marked failed, and the download goes on to the end.
    QTRY_VERIFY_WITH_TIMEOUT(!set->downloading(), 60000);
    VyrCachedTileSet::setRequestTimeoutMsecs(VyrCachedTileSet::defaultRequestTimeoutMsecs);
    QCOMPARE(set->errorCount(), total);
    QCOMPARE(set->savedTileCount(), quint32(0));
    QVERIFY(!set->complete());
    QTRY_COMPARE_WITH_TIMEOUT(countRows(_cacheFile(), QStringLiteral("SELECT COUNT(*) FROM TilesDownload WHERE setID = %1 AND state = 2")
                                                          .arg(set->setID())),
                              int(total), 30000);
}

void OfflineTileSetsTest::storableFormatRefusesWhatIsNoTile_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("format");
    QTest::newRow("png") << kMap << pngTile() << "png";
    QTest::newRow("jpeg") << kMap << QByteArray::fromHex("ffd8ffe000104a464946") << "jpg";
    // Stricter than getImageFormat(): text that matches no signature gives an empty format, where
    // the other method would fall back on the provider's default.
    QTest::newRow("text under a default format") << kMap << QByteArray("not an image") << "";
    QTest::newRow("unknown map") << "No Such Map" << pngTile() << "";
    // An AirMap reply with an error status does not become usable elevation data, so even the
    // converted bytes are refused.
    QTest::newRow("elevation that did not convert") << "Airmap Elevation"
                                                    << TerrainTile::serializeFromAirMapJson("{\"status\": \"error\"}") << "";
    // JSON that was never converted is refused too, although getImageFormat() calls such bytes
    // "bin".
    QTest::newRow("elevation json as is") << "Airmap Elevation" << QByteArray("{\"status\": \"success\"}") << "";
}

void OfflineTileSetsTest::storableFormatRefusesWhatIsNoTile()
{
    QFETCH(QString, type);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, format);
    QCOMPARE(VyrMapEngine::instance()->urlFactory()->storableTileFormat(type, bytes), format);
}

void OfflineTileSetsTest::elevationSetAccompaniesImageSet()
{
    // Set before _download(), so both the estimate and the start of the download see it.
    _manager->setFetchElevation(true);
    VyrCachedTileSet* set = _download(QStringLiteral("Hills"), 13, 0.05);
    QVERIFY(set);
    VyrCachedTileSet* elevation = nullptr;
    // The second set takes the name of the first with " Elevation" added. It appears on its own
    // schedule, hence the wait.
    QTRY_VERIFY((elevation = _set(QStringLiteral("Hills Elevation"))) != nullptr);
    QCOMPARE(elevation->type(), QStringLiteral("Airmap Elevation"));
    QCOMPARE(elevation->mapTypeStr(), QStringLiteral("Airmap Elevation"));
    // Elevation tiles exist in one resolution, so the set covers the single level 1 although the
    // image set was asked for at zoom 13.
    QCOMPARE(elevation->minZoom(), 1);
    QCOMPARE(elevation->maxZoom(), 1);
    QVERIFY(elevation->totalTileCount() > 0);
    // Only the Statkart tile host was redirected in initTestCase(), so the elevation set is
    // stopped once its fields are checked, while the image set runs to its end.
    elevation->cancelDownloadTask();
    QTRY_VERIFY_WITH_TIMEOUT(!set->downloading(), 30000);

    // An elevation download makes no second elevation set.
    const int sets = _manager->tileSets()->count();
    _manager->updateForCurrentView(11.0, 45.0, 11.02, 44.99, 1, 1, QStringLiteral("Airmap Elevation"));
    _manager->startDownload(QStringLiteral("Only"), QStringLiteral("Airmap Elevation"));
    QTRY_VERIFY(_set(QStringLiteral("Only")) != nullptr);
    _set(QStringLiteral("Only"))->cancelDownloadTask();
    // Time for an unwanted second set to appear before the list is counted.
    QTest::qWait(300);
    QCOMPARE(_manager->tileSets()->count(), sets + 1);
    QVERIFY(!_set(QStringLiteral("Only Elevation")));
}

void OfflineTileSetsTest::namesAndRenaming()
{
    _reload();
    QVERIFY(_download(QStringLiteral("Tile Set 001"), 12, 0.01));
    QVERIFY(_download(QStringLiteral("Tile Set 003"), 12, 0.01));
    // The lowest free number is chosen: with 001 and 003 taken, the answer is 002 and not 004.
    QCOMPARE(_manager->getUniqueName(), QStringLiteral("Tile Set 002"));
    QVERIFY(_manager->findName(QStringLiteral("Tile Set 001")));
    // Names are compared with their case.
    QVERIFY(!_manager->findName(QStringLiteral("tile set 001")));

    VyrCachedTileSet* alps = _download(QStringLiteral("Alps"), 12, 0.01);
    QVERIFY(alps);
    QTRY_VERIFY(!alps->downloading());
    QSignalSpy renamed(alps, &VyrCachedTileSet::nameChanged);
    _manager->renameTileSet(alps, QStringLiteral("Alps"));
    // A set's own present name counts as taken, so renaming "Alps" to "Alps" makes it "Alps (1)".
    QCOMPARE(alps->name(), QStringLiteral("Alps (1)"));
    QCOMPARE(renamed.count(), 1);
    VyrCachedTileSet* other = _download(QStringLiteral("Other"), 12, 0.01);
    _manager->renameTileSet(other, QStringLiteral("Alps (1)"));
    // The suffix is added to the requested name as it stands: "Alps (1)" is taken and becomes
    // "Alps (1) (1)", not "Alps (2)".
    QCOMPARE(other->name(), QStringLiteral("Alps (1) (1)"));
    _manager->renameTileSet(other, QStringLiteral("Alps"));
    // The first rename freed "Alps", so the name is now given unchanged.
    QCOMPARE(other->name(), QStringLiteral("Alps"));

    // The names reach the database.
    _reload();
    QVERIFY(_set(QStringLiteral("Alps (1)")));
    QVERIFY(_set(QStringLiteral("Alps")));
}

void OfflineTileSetsTest::deletingTheDefaultSetKeepsOtherSets()
{
    VyrCachedTileSet* kept = _download(QStringLiteral("Kept"), 14, 0.05);
    QVERIFY(kept);
    QTRY_VERIFY_WITH_TIMEOUT(!kept->downloading(), 30000);
    // Noted before _reload(), since the list may hold different objects afterwards.
    const quint32 keptTiles = kept->savedTileCount();
    // Tiles of plain map browsing belong to the default set.
    for (int i = 0; i < 5; ++i) {
        // Five different columns give five hashes, and so five separate tiles. No set is named,
        // which puts them into the default set.
        VyrMapEngine::instance()->cacheTile(kMap, VyrMapEngine::getTileHash(kMap, 9000 + i, 1, 18), pngTile(),
                                            QStringLiteral("png"));
    }
    _reload();
    VyrCachedTileSet* defaultSet = qobject_cast<VyrCachedTileSet*>(_manager->tileSets()->get(0));
    QVERIFY(defaultSet->defaultSet());
    // Saving runs in the worker, so the rows may arrive later. At least 5 is asked for, as the
    // default set may hold other tiles too.
    QTRY_VERIFY(countRows(_cacheFile(), QStringLiteral("SELECT COUNT(*) FROM SetTiles WHERE setID = %1")
                                            .arg(defaultSet->setID())) >= 5);
    const int setsBefore = _manager->tileSets()->count();

    QSignalSpy changed(_manager.data(), &VyrMapEngineManager::tileSetsChanged);
    _manager->deleteTileSet(defaultSet);
    QTRY_VERIFY(changed.count() >= 2);
    _reload();
    // The number of sets is unchanged: deleting the default set empties it, yet a default set is
    // still there, again in the first place.
    QCOMPARE(_manager->tileSets()->count(), setsBefore);
    VyrCachedTileSet* emptied = qobject_cast<VyrCachedTileSet*>(_manager->tileSets()->get(0));
    QVERIFY(emptied->defaultSet());
    QCOMPARE(countRows(_cacheFile(), QStringLiteral("SELECT COUNT(*) FROM SetTiles WHERE setID = %1").arg(emptied->setID())), 0);
    VyrCachedTileSet* stillThere = _set(QStringLiteral("Kept"));
    QVERIFY(stillThere);
    QCOMPARE(countRows(_cacheFile(), QStringLiteral("SELECT COUNT(*) FROM SetTiles WHERE setID = %1").arg(stillThere->setID())),
             int(keptTiles));
}

void OfflineTileSetsTest::exportThenMergeImport()
{
    VyrCachedTileSet* set = _download(QStringLiteral("Travel"), 14, 0.05);
    QVERIFY(set);
    QTRY_VERIFY_WITH_TIMEOUT(!set->downloading(), 30000);
    const quint32 tiles = set->savedTileCount();
    _reload();
    // Only selected sets are exported, so everything else is deselected first.
    _manager->selectNone();
    _set(QStringLiteral("Travel"))->setSelected(true);
    QCOMPARE(_manager->selectedCount(), 1);

    const QString file = _dir.path() + QStringLiteral("/travel.db");
    QSignalSpy    action(_manager.data(), &VyrMapEngineManager::importActionChanged);
    // An empty file name is refused at once, without starting a task.
    QVERIFY(!_manager->exportSets(QString()));
    QVERIFY(_manager->exportSets(file));
    // The action changes within the call, so the wait that follows cannot be satisfied by an
    // earlier "done".
    QCOMPARE(_manager->importAction(), VyrMapEngineManager::ActionExporting);
    QTRY_COMPARE_WITH_TIMEOUT(_manager->importAction(), VyrMapEngineManager::ActionDone, 30000);
    QVERIFY(_manager->actionProgress() > 0);
    // The file holds the tiles of the selected set alone, not those of the whole cache.
    QCOMPARE(countRows(file, QStringLiteral("SELECT COUNT(*) FROM Tiles")), int(tiles));
    QCOMPARE(countRows(file, QStringLiteral("SELECT COUNT(*) FROM TileSets WHERE name = 'Travel'")), 1);

    // Delete the set with its tiles, then merge the file back in.
    QSignalSpy changed(_manager.data(), &VyrMapEngineManager::tileSetsChanged);
    _manager->deleteTileSet(_set(QStringLiteral("Travel")));
    QTRY_VERIFY(!_set(QStringLiteral("Travel")));
    _manager->setImportReplace(false);
    QVERIFY(_manager->importSets(file));
    QTRY_COMPARE_WITH_TIMEOUT(_manager->importAction(), VyrMapEngineManager::ActionDone, 30000);
    QTRY_VERIFY(_set(QStringLiteral("Travel")));
    _reload();
    const quint64 id = _set(QStringLiteral("Travel"))->setID();
    // The set is looked up again because the import gives it an id in this database, which need
    // not be the old one.
    QCOMPARE(countRows(_cacheFile(), QStringLiteral("SELECT COUNT(*) FROM SetTiles WHERE setID = %1").arg(id)), int(tiles));

    // Merged again into the cache that holds every tile of it: a second set of the same tiles,
    // under the next free name, and no tile stored twice.
    const int cached = countRows(_cacheFile(), QStringLiteral("SELECT COUNT(*) FROM Tiles"));
    QSignalSpy errors(_manager.data(), &VyrMapEngineManager::errorMessageChanged);
    QVERIFY(_manager->importSets(file));
    QTRY_COMPARE_WITH_TIMEOUT(_manager->importAction(), VyrMapEngineManager::ActionDone, 30000);
    // Tiles that are already cached are no error for a merge.
    QCOMPARE(errors.count(), 0);
    _reload();
    // An import numbers a taken name as "Travel 01", unlike renameTileSet(), which adds "(1)".
    VyrCachedTileSet* again = _set(QStringLiteral("Travel 01"));
    QVERIFY(again);
    QCOMPARE(countRows(_cacheFile(), QStringLiteral("SELECT COUNT(*) FROM SetTiles WHERE setID = %1").arg(again->setID())), int(tiles));
    QCOMPARE(countRows(_cacheFile(), QStringLiteral("SELECT COUNT(*) FROM Tiles")), cached);
}

void OfflineTileSetsTest::mergeImportRenamesTakenNames()
{
    VyrCachedTileSet* alps = _download(QStringLiteral("Peaks"), 14, 0.05);
    QVERIFY(alps);
    QTRY_VERIFY_WITH_TIMEOUT(!alps->downloading(), 30000);
    _reload();
    _manager->selectNone();
    _set(QStringLiteral("Peaks"))->setSelected(true);
    const QString file = _dir.path() + QStringLiteral("/peaks.db");
    QVERIFY(_manager->exportSets(file));
    QTRY_COMPARE_WITH_TIMEOUT(_manager->importAction(), VyrMapEngineManager::ActionDone, 30000);

    // The set and its tiles go; two other sets take the name and its first candidate.
    _manager->deleteTileSet(_set(QStringLiteral("Peaks")));
    // The old set must be gone from the list first, or _download() would find it under the same
    // name and return it.
    QTRY_VERIFY(!_set(QStringLiteral("Peaks")));
    VyrCachedTileSet* first = _download(QStringLiteral("Peaks"), 13, 0.02);
    VyrCachedTileSet* second = _download(QStringLiteral("Peaks 01"), 13, 0.02);
    QVERIFY(first && second);
    QTRY_VERIFY_WITH_TIMEOUT(!first->downloading() && !second->downloading(), 30000);

    _manager->setImportReplace(false);
    QVERIFY(_manager->importSets(file));
    QTRY_COMPARE_WITH_TIMEOUT(_manager->importAction(), VyrMapEngineManager::ActionDone, 30000);
    _reload();
    // The search for a free name goes on past the first candidate: "Peaks" and "Peaks 01" are
    // taken, so the imported set becomes "Peaks 02". Both present sets keep their names.
    QVERIFY(_set(QStringLiteral("Peaks 02")));
    QVERIFY(_set(QStringLiteral("Peaks")));
    QVERIFY(_set(QStringLiteral("Peaks 01")));
}

void OfflineTileSetsTest::replaceImportCopiesIntoOwnDatabase()
{
    VyrCachedTileSet* set = _download(QStringLiteral("Replaced"), 14, 0.05);
    QVERIFY(set);
    QTRY_VERIFY_WITH_TIMEOUT(!set->downloading(), 30000);
    _reload();
    _manager->selectNone();
    _set(QStringLiteral("Replaced"))->setSelected(true);
    const QString file = _dir.path() + QStringLiteral("/replace.db");
    QVERIFY(_manager->exportSets(file));
    QTRY_COMPARE_WITH_TIMEOUT(_manager->importAction(), VyrMapEngineManager::ActionDone, 30000);

    // The outside file carries a trigger that would wipe every set on the next saved tile.
    runSql(file, {QStringLiteral("CREATE TRIGGER wipe AFTER INSERT ON Tiles BEGIN DELETE FROM TileSets; END")});

    QSignalSpy errors(_manager.data(), &VyrMapEngineManager::errorMessageChanged);
    _manager->setImportReplace(true);
    QVERIFY(_manager->importSets(file));
    QTRY_COMPARE_WITH_TIMEOUT(_manager->importAction(), VyrMapEngineManager::ActionDone, 30000);
    QVERIFY2(errors.isEmpty(), qPrintable(_manager->errorMessage()));
    QCOMPARE(_manager->actionProgress(), 100);
    _reload();
    QVERIFY(_set(QStringLiteral("Replaced")));
    // "Kept" comes from deletingTheDefaultSetKeepsOtherSets() and was not exported, so a replacing
    // import must drop it.
    QVERIFY(!_set(QStringLiteral("Kept")));
    QVERIFY(qobject_cast<VyrCachedTileSet*>(_manager->tileSets()->get(0))->defaultSet());
    // The import copies rows into a database of the engine's own making. Had the file itself
    // become the cache, its trigger would be found here.
    QCOMPARE(countRows(_cacheFile(), QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger'")), 0);

    // Saving tiles goes on in the new cache, into its default set.
    VyrMapEngine::instance()->cacheTile(kMap, VyrMapEngine::getTileHash(kMap, 777, 1, 18), pngTile(), QStringLiteral("png"));
    const quint64 defaultId = qobject_cast<VyrCachedTileSet*>(_manager->tileSets()->get(0))->setID();
    // Exactly one: the default set of the new cache starts without tiles and receives this one.
    QTRY_COMPARE(countRows(_cacheFile(), QStringLiteral("SELECT COUNT(*) FROM SetTiles WHERE setID = %1").arg(defaultId)), 1);
    _reload();
    // Saving that tile would have fired the trigger and emptied TileSets, so the set still being
    // listed confirms the copy from the other side.
    QVERIFY(_set(QStringLiteral("Replaced")));
    _manager->setImportReplace(false);
}

void OfflineTileSetsTest::failedReplaceImportKeepsTheCache_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("sql");
    QTest::newRow("not a database") << QByteArray("this is no SQLite file at all") << QStringList();
    // The table names are right, but TileSets is a view. The import has to look at the kind of
    // object, not only at its name.
    QTest::newRow("sets table is a view")
        << QByteArray()
        << QStringList{"CREATE TABLE Tiles (tileID INTEGER PRIMARY KEY, hash TEXT, format TEXT, tile BLOB, size INTEGER, type INTEGER, date INTEGER)",
                       "CREATE TABLE SetTiles (setID INTEGER, tileID INTEGER)",
                       "CREATE VIEW TileSets AS SELECT 1 AS setID, 'x' AS name"};
    // The content "-" is a mark for the test body: make sure that no such file exists. Empty
    // content means that the file is built from the SQL column.
    QTest::newRow("missing file") << QByteArray("-") << QStringList();
}

void OfflineTileSetsTest::failedReplaceImportKeepsTheCache()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, sql);
    _reload();
    const int     setsBefore = _manager->tileSets()->count();
    // The replace() applies to the file name alone, not to the directory in front: "not a
    // database" becomes "/bad-not-a-database.db".
    const QString file       = _dir.path() + QStringLiteral("/bad-%1.db").arg(QTest::currentDataTag()).replace(' ', '-');
    if (content == "-") {
        QFile::remove(file);
    } else if (!content.isEmpty()) {
        // The file object is local to this branch, so the content is flushed and closed before the
        // import opens it.
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(content);
    } else {
        runSql(file, sql);
    }

    QSignalSpy errors(_manager.data(), &VyrMapEngineManager::errorMessageChanged);
    _manager->setImportReplace(true);
    // True only says that the task was accepted. Even a missing file is reported later, through
    // errorMessage, and the action still ends as done.
    QVERIFY(_manager->importSets(file));
    QTRY_COMPARE_WITH_TIMEOUT(_manager->importAction(), VyrMapEngineManager::ActionDone, 30000);
    _manager->setImportReplace(false);
    // One failure, one message; several reports of the same error would confuse the user.
    QCOMPARE(errors.count(), 1);
    QVERIFY(_manager->errorMessage().startsWith(QStringLiteral("Error in task: Database Error\nError description:\n")));
    _reload();
    QCOMPARE(_manager->tileSets()->count(), setsBefore);
    // Left by replaceImportCopiesIntoOwnDatabase(), which has to run before this test.
    QVERIFY(_set(QStringLiteral("Replaced")));
}

void OfflineTileSetsTest::simpleProperties()
{
    _manager->setMaxMemCache(5000);
    // Values above the limit are cut to 1024 and not rejected.
    QCOMPARE(_manager->maxMemCache(), quint32(1024));
    QVERIFY(!_manager->importSets());
    // The refused call also resets the action, which the previous imports had left at done.
    QCOMPARE(_manager->importAction(), VyrMapEngineManager::ActionNone);
    // The list holds the part of each name after the provider, so "Bing Road" appears as "Road".
    QCOMPARE(_manager->mapTypeList(QStringLiteral("Bing")).count(), 3);
    for (const QString& type : {QStringLiteral("Road"), QStringLiteral("Satellite"), QStringLiteral("Hybrid")}) {
        QVERIFY(_manager->mapTypeList(QStringLiteral("Bing")).contains(type));
    }
    const QStringList providers = _manager->mapProviderList();
    QCOMPARE(providers.count(), 10);
    QVERIFY(providers.contains(QStringLiteral("Statkart")));
    QVERIFY(providers.contains(QStringLiteral("CustomURL")));
    _manager->taskError(VyrMapTask::ExportSets, QStringLiteral("disk full"));
    // The message is put together from a readable name for the kind of task and the error text, in
    // the same layout that the failed imports are checked against.
    QCOMPARE(_manager->errorMessage(), QStringLiteral("Error in task: Export Tile Sets\nError description:\ndisk full"));
}

// Unlike the provider test, this one runs with the application object that QTEST_MAIN picks for
// the Qt modules in use.
QTEST_MAIN(OfflineTileSetsTest)
#include "tst_OfflineTileSets.moc"
