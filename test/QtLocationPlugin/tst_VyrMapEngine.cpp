/*
 * Starts a map engine on a fresh temporary folder per test and checks its cache folder, limits,
 * hashes, prune trigger and size texts. init() builds the folder and settings, _makeEngine()
 * builds an engine on them, and cleanup() takes everything down with the engine first, since it
 * was given raw pointers to the settings. Constructing the engine is enough for limits, hashes and
 * tile counts; tests that need the database also call engine->init() and poll until the worker,
 * which opens it on its own thread, is valid. What was stored is read back over a separate SQLite
 * connection.
 */
#include <QtTest>

#include "AppSettings.h"
#include "FakeSecretStore.h"
#include "MapProviderSettings.h"
#include "MapTestSettings.h"
#include "SettingsSecretStore.h"
#include "SettingsTestEnvironment.h"
#include "VyrMapEngine.h"
#include "VyrMapUrlEngine.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <memory>

// The map engine: cache folders (old ones removed without following links), the home-folder
// fallback, the cache limits, tile hashes and counts, the prune trigger, persistence switch and
// the size texts.
class TestVyrMapEngine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void oldCachesRemoved_data();
    void oldCachesRemoved();
    void wipeNeverFollowsLinks();
    void homeFolderFallback();
    void cacheLimits();
    void tileHash();
    void tileCountClampsZoom();
    void oneRunningPruneAtATime();
    void noSavingWithoutPersistence();
    void byteSizeText_data();
    void byteSizeText();
    void megabyteSizeText_data();
    void megabyteSizeText();

private:
    // The pointer is for use only: _engine owns the object, and the next call or cleanup()
    // destroys it.
    VyrMapEngine* _makeEngine();
    // Gives -1 when the file cannot be opened or has no Tiles table yet, so a poll can tell that
    // from an empty table, which gives 0.
    qint64 _tileCount(const QString& dbPath);

    // The settings environment and secret store serve the whole run, while the members from _dir
    // on are rebuilt for each test.
    std::unique_ptr<SettingsTestEnvironment>    _env;
    FakeSecretStore                             _store;
    std::unique_ptr<QTemporaryDir>              _dir;
    std::unique_ptr<AppSettings>                _app;
    std::unique_ptr<MapProviderSettings>        _hosts;
    // Declared after the settings it points to, so that it is also destroyed before them if
    // cleanup() has not run.
    std::unique_ptr<VyrMapEngine>               _engine;
};

void TestVyrMapEngine::initTestCase()
{
    MapTestSettings::initTestCase(_env, _store);
}

void TestVyrMapEngine::cleanupTestCase()
{
    MapTestSettings::cleanupTestCase();
}

void TestVyrMapEngine::init()
{
    _dir.reset(new QTemporaryDir);
    MapTestSettings::init(*_env, _app, _hosts);
    _hosts->internetCheckHost()->setRawValue(QString());
}

void TestVyrMapEngine::cleanup()
{
    // The engine goes first because it still points to _hosts and _app, and its worker may have
    // the database below _dir open.
    _engine.reset();
    QSqlDatabase::removeDatabase(QStringLiteral("count"));
    _hosts.reset();
    _app.reset();
    _dir.reset();
}

VyrMapEngine* TestVyrMapEngine::_makeEngine()
{
    // reset() gets the finished new engine before it deletes the old one, so both exist for a
    // moment when a test calls this twice.
    _engine.reset(new VyrMapEngine(_app.get(), _hosts.get()));
    return _engine.get();
}

qint64 TestVyrMapEngine::_tileCount(const QString& dbPath)
{
    // Stays -1 unless the query delivers a row.
    qint64 count = -1;
    {
        // The inner block ends the lives of the query and the database handle before
        // removeDatabase(), because Qt warns and breaks the connection if a handle is still around
        // then. A new connection per call also means that each poll sees the file as it is now.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("count"));
        db.setDatabaseName(dbPath);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("SELECT COUNT(*) FROM Tiles")) && query.next()) {
                count = query.value(0).toLongLong();
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("count"));
    return count;
}

void TestVyrMapEngine::oldCachesRemoved_data()
{
    QTest::addColumn<QStringList>("oldFolders");
    QTest::addColumn<bool>("reset");
    // Without an old folder there is nothing to remove, and the engine must not report a reset.
    QTest::newRow("none")      << QStringList() << false;
    QTest::newRow("100")       << QStringList({ "VyrMapCache100" }) << true;
    QTest::newRow("55 and 100") << QStringList({ "VyrMapCache55", "VyrMapCache100" }) << true;
    // A folder with another number is left alone and does not count as a reset.
    QTest::newRow("other")     << QStringList({ "VyrMapCache200" }) << false;
}

void TestVyrMapEngine::oldCachesRemoved()
{
    QFETCH(QStringList, oldFolders);
    QFETCH(bool, reset);
    const QString location = _dir->path();
    for (const QString& folder : oldFolders) {
        // The nested hidden folder makes sure that the removal also takes entries which a plain
        // directory listing leaves out.
        QVERIFY(QDir(location).mkpath(folder + "/sub/.hidden"));
        QFile file(location + "/" + folder + "/sub/vyrMapCache.db");
        QVERIFY(file.open(QFile::WriteOnly));
        file.write("old");
    }
    VyrMapEngine* engine = _makeEngine();
    engine->init(location);
    QCOMPARE(engine->wasCacheReset(), reset);
    QVERIFY(!QFileInfo::exists(location + "/VyrMapCache55"));
    QVERIFY(!QFileInfo::exists(location + "/VyrMapCache100"));
    // Expected to exist only in the row that created it, so the engine neither removes it nor
    // makes one itself.
    QCOMPARE(QFileInfo::exists(location + "/VyrMapCache200"), oldFolders.contains("VyrMapCache200"));
    QCOMPARE(engine->getCachePath(), location + "/VyrMapCache300");
    QCOMPARE(engine->cacheFile(), QStringLiteral("vyrMapCache.db"));
    // The worker opens the database on its own thread, so the file can be expected only after this
    // wait.
    QTRY_VERIFY(engine->worker()->isValid());
    QVERIFY(QFileInfo::exists(location + "/VyrMapCache300/vyrMapCache.db"));
}

void TestVyrMapEngine::wipeNeverFollowsLinks()
{
    // Outside the old cache: a folder and a file that links inside the old cache point to.
    const QString location = _dir->path() + "/cache";
    const QString outside = _dir->path() + "/precious";
    QVERIFY(QDir().mkpath(outside + "/photos"));
    QFile keep(outside + "/photos/flight.jpg");
    QVERIFY(keep.open(QFile::WriteOnly));
    keep.write("jpg");
    keep.close();

    QVERIFY(QDir().mkpath(location + "/VyrMapCache100/tiles"));
    QVERIFY(QFile::link(outside, location + "/VyrMapCache100/tiles/linkToFolder"));
    QVERIFY(QFile::link(outside + "/photos/flight.jpg", location + "/VyrMapCache100/linkToFile"));
    // A link without a target counts as not existing for QFileInfo::exists(). A wipe that skipped
    // such entries would leave the folder non-empty and unremovable, which the check on
    // VyrMapCache100 would show.
    QVERIFY(QFile::link(_dir->path() + "/missing", location + "/VyrMapCache100/dangling"));
    // An old cache folder that is itself a link.
    QVERIFY(QFile::link(outside, location + "/VyrMapCache55"));

    VyrMapEngine* engine = _makeEngine();
    engine->init(location);
    QVERIFY(engine->wasCacheReset());
    QVERIFY(!QFileInfo(location + "/VyrMapCache100").exists());
    // isSymLink() looks at the entry itself. exists() would follow the link, and would also report
    // false if the link were left behind with its target wiped.
    QVERIFY(!QFileInfo(location + "/VyrMapCache55").isSymLink());
    QVERIFY(QFileInfo::exists(outside + "/photos/flight.jpg"));
    QVERIFY(QFileInfo(outside + "/photos").isDir());
}

void TestVyrMapEngine::homeFolderFallback()
{
    // A generic cache location below a plain file cannot be created, whoever runs the test.
    const QString blocker = _dir->path() + "/file";
    QFile file(blocker);
    QVERIFY(file.open(QFile::WriteOnly));
    file.close();
    VyrMapEngine* engine = _makeEngine();
    // ignoreMessage() also demands the message: the test fails if the engine falls back without
    // this warning.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Could not create mapping disk cache directory: "));
    engine->init(blocker + "/cache");
    // The fallback path ends in a slash, unlike the normal cache path, which has none.
    QCOMPARE(engine->getCachePath(), QDir::homePath() + "/.vyrmapscache/");
    // Stands before the removal below: if the home folder were not the one in the test
    // environment, the test would return here and not delete anything in it.
    QVERIFY(QDir::homePath().startsWith(_env->path()));
    QTRY_VERIFY(engine->worker()->isValid());
    QVERIFY(QFileInfo::exists(QDir::homePath() + "/.vyrmapscache/vyrMapCache.db"));
    // This folder is outside _dir, so cleanup() would not remove it and a later test would find
    // it.
    QDir(QDir::homePath() + "/.vyrmapscache").removeRecursively();
}

void TestVyrMapEngine::cacheLimits()
{
    VyrMapEngine* engine = _makeEngine();
    // With nothing stored the defaults apply, both in megabytes.
    QCOMPARE(engine->getMaxDiskCache(), 1024u);
    QCOMPARE(engine->getMaxMemCache(), 128u);

    // The memory value is stored above its limit on purpose: reading gives 1024 for 4096, while
    // the disk value of 50000 comes back unchanged.
    QSettings().setValue("MaxMemoryCache", 4096);
    QSettings().setValue("MaxDiskCache", 50000);
    VyrMapEngine* fresh = _makeEngine();
    QCOMPARE(fresh->getMaxMemCache(), 1024u);
    QCOMPARE(fresh->getMaxDiskCache(), 50000u);

    // The memory limit is capped on writing as well: 2000 is stored as 1024, so settings and
    // getter agree.
    fresh->setMaxMemCache(2000);
    QCOMPARE(QSettings().value("MaxMemoryCache").toUInt(), 1024u);
    QCOMPARE(fresh->getMaxMemCache(), 1024u);
    fresh->setMaxMemCache(300);
    QCOMPARE(QSettings().value("MaxMemoryCache").toUInt(), 300u);
    fresh->setMaxDiskCache(7);
    QCOMPARE(QSettings().value("MaxDiskCache").toUInt(), 7u);
    QCOMPARE(fresh->getMaxDiskCache(), 7u);
}

void TestVyrMapEngine::tileHash()
{
    const QString hash = VyrMapEngine::getTileHash("Bing Hybrid", 3, 4, 5);
    // Four zero-padded decimal fields: map id in 10 digits (0440989934), x in 8 (00000003), y in 8
    // (00000004) and zoom in 3 (005), 29 characters in all. The fixed widths keep different tiles
    // from running together into one hash.
    QCOMPARE(hash, QStringLiteral("04409899340000000300000004005"));
    QCOMPARE(hash.length(), 29);
    // toInt() reads base 10 by default, so the leading zero does not make it an octal number.
    QCOMPARE(hash.left(10).toInt(), UrlFactory::mapIdOf("Bing Hybrid"));
    QCOMPARE(VyrMapEngine::getTileHash("Airmap Elevation", 18854, 13737, 1),
             QStringLiteral("06905128390001885400013737001"));
}

void TestVyrMapEngine::tileCountClampsZoom()
{
    VyrMapEngine* engine = _makeEngine();
    const auto count = [engine](int zoom) {
        // The corners go in as longitude then latitude, top left before bottom right.
        return engine->getTileCount(zoom, 7.0, 47.5, 7.5, 46.5, "Google Satellite");
    };
    // Zoom is held within 1 to 23: 0 and -5 count as 1, and 30 counts as 23.
    QCOMPARE(count(0).tileCount, count(1).tileCount);
    QCOMPARE(count(-5).tileX1, count(1).tileX1);
    QCOMPARE(count(30).tileCount, count(23).tileCount);
    // More tiles at 23 than at 22 shows that 23 itself is still a level of its own and not already
    // clamped.
    QVERIFY(count(23).tileCount > count(22).tileCount);
    QVERIFY(engine->getMapNameList().contains("Airmap Elevation"));
    QCOMPARE(engine->getMapNameList().count(), 29);
}

void TestVyrMapEngine::oneRunningPruneAtATime()
{
    VyrMapEngine* engine = _makeEngine();
    engine->init(_dir->path());
    QTRY_VERIFY(engine->worker()->isValid());
    // Three small tiles of the default set, the oldest first.
    for (int i = 0; i < 3; i++) {
        engine->cacheTile("Bing Road", VyrMapEngine::getTileHash("Bing Road", i, 0, 9), QByteArray(10, 'a' + i), "png");
        // Waits after the first and second tile but not the last, as the factor is 1, 1, 0. With
        // 1.1 s between saves the stored dates differ, which gives the prune a definite oldest
        // tile.
        QTest::qWait(1100 * (i < 2));  // whole-second dates
    }
    const QString dbPath = engine->getCachePath() + "/vyrMapCache.db";
    QTRY_COMPARE(_tileCount(dbPath), 3);

    // Totals one byte over the limit start one prune of one byte; a second report while it is
    // on its way starts none.
    QSignalSpy totals(engine, &VyrMapEngine::updateTotals);
    // The default disk limit of 1024 MB in bytes, 1073741824.
    const quint64 limit = 1024ULL * 1048576ULL;
    // The signal is raised by the test itself, so no gigabyte of tiles is needed. It is emitted on
    // the engine's own thread, which lets the next line check the state at once.
    emit engine->worker()->updateTotals(3, 30, 3, limit + 1);
    QVERIFY(engine->isPruning());
    emit engine->worker()->updateTotals(3, 30, 3, limit + 1);
    QCOMPARE(totals.count(), 2);  // passed on unchanged
    QCOMPARE(totals.first().at(3).toULongLong(), limit + 1);
    QTRY_VERIFY(!engine->isPruning());
    // Asking for one byte costs a whole tile of 10 bytes, which leaves two of three. The wait that
    // follows gives a wrongly started second prune time to show as a count of 1.
    QTRY_COMPARE(_tileCount(dbPath), 2);
    QTest::qWait(200);
    QCOMPARE(_tileCount(dbPath), 2);

    // At the limit: no prune.
    emit engine->worker()->updateTotals(2, 20, 2, limit);
    QVERIFY(!engine->isPruning());
}

void TestVyrMapEngine::noSavingWithoutPersistence()
{
    VyrMapEngine* engine = _makeEngine();
    engine->init(_dir->path());
    QTRY_VERIFY(engine->worker()->isValid());
    _app->disableAllPersistence()->setRawValue(true);
    engine->cacheTile("Bing Road", VyrMapEngine::getTileHash("Bing Road", 1, 0, 9), QByteArray(10, 'a'), "png");
    // Persistence is back on before the worker need have run, so the first tile stays out only if
    // cacheTile() checks the setting at the time of the call.
    _app->disableAllPersistence()->setRawValue(false);
    engine->cacheTile("Bing Road", VyrMapEngine::getTileHash("Bing Road", 2, 0, 9), QByteArray(10, 'b'), "png");
    const QString dbPath = engine->getCachePath() + "/vyrMapCache.db";
    QTRY_COMPARE(_tileCount(dbPath), 1);
    // Reaching 1 could also mean that a second save is still to come, so the count is checked
    // again after a pause.
    QTest::qWait(200);
    QCOMPARE(_tileCount(dbPath), 1);
}

void TestVyrMapEngine::byteSizeText_data()
{
    // Numbers in the start-up locale; the units and decimals are fixed.
    const QLocale locale;
    QTest::addColumn<quint64>("bytes");
    QTest::addColumn<QString>("text");
    // Below 1024 the text is a bare whole number without unit or decimals.
    QTest::newRow("0")        << quint64(0) << locale.toString(0);
    QTest::newRow("1023")     << quint64(1023) << locale.toString(1023);
    QTest::newRow("1024")     << quint64(1024) << locale.toString(1.0, 'f', 1) + "kB";
    QTest::newRow("1536")     << quint64(1536) << locale.toString(1.5, 'f', 1) + "kB";
    // 1048575 / 1024 is 1023.999, which rounds to 1024.0 with one decimal. The unit is chosen
    // before rounding, so the text stays in kB and does not become 1.0MB.
    QTest::newRow("1 MB - 1") << quint64(1048575) << locale.toString(1048575 / 1024.0, 'f', 1) + "kB";
    QTest::newRow("1 MB")     << quint64(1048576) << locale.toString(1.0, 'f', 1) + "MB";
    QTest::newRow("2.5 GB")   << quint64(2684354560ULL) << locale.toString(2.5, 'f', 1) + "GB";
    QTest::newRow("1 TB")     << quint64(1099511627776ULL) << locale.toString(1.0, 'f', 1) + "TB";
    // TB is the largest unit, so bigger values keep it and the number grows.
    QTest::newRow("3000 TB")  << quint64(3000ULL * 1099511627776ULL) << locale.toString(3000.0, 'f', 1) + "TB";
}

void TestVyrMapEngine::byteSizeText()
{
    QFETCH(quint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(VyrMapEngine::formatByteSize(bytes), text);
}

void TestVyrMapEngine::megabyteSizeText_data()
{
    const QLocale locale;
    QTest::addColumn<quint64>("megabytes");
    QTest::addColumn<QString>("text");
    // The input here is already in megabytes, and the text differs from formatByteSize(): a space
    // before the unit, no decimals for MB and two for GB and TB. 1536 becomes 1536 / 1024 = 1.50
    // GB.
    QTest::newRow("12")      << quint64(12) << locale.toString(12.0, 'f', 0) + " MB";
    QTest::newRow("1023")    << quint64(1023) << locale.toString(1023.0, 'f', 0) + " MB";
    QTest::newRow("1024")    << quint64(1024) << locale.toString(1.0, 'f', 2) + " GB";
    QTest::newRow("1536")    << quint64(1536) << locale.toString(1.5, 'f', 2) + " GB";
    QTest::newRow("1048576") << quint64(1048576) << locale.toString(1.0, 'f', 2) + " TB";
}

void TestVyrMapEngine::megabyteSizeText()
{
    QFETCH(quint64, megabytes);
    QFETCH(QString, text);
    QCOMPARE(VyrMapEngine::formatMegabyteSize(megabytes), text);
}

// Runs the tests on a QCoreApplication, which gives an event loop without needing a display.
QTEST_GUILESS_MAIN(TestVyrMapEngine)
#include "tst_VyrMapEngine.moc"
