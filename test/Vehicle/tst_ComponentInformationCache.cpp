/*
 * Checks the component information cache by what it returns and by what it leaves on disk: for
 * each entry a .cache file with the data and a .meta file with a 16-byte record. init() makes a
 * new temporary folder for every test and data row and cleanup() deletes it, so no test sees the
 * files of another. Each test builds a cache on that folder and calls initializeDirectory() before
 * its first insert or access. The usage counters in the records decide what is evicted and carry
 * the order of use over a restart.
 */
#include "ComponentInformationCache.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

/// The component information cache on real files in a temporary folder.
class TestComponentInformationCache : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void freshFolderAndFirstInsert();
    void scanKeepsValidPairsOnly_data();
    void scanKeepsValidPairsOnly();
    void evictsLeastRecentlyUsed_data();
    void evictsLeastRecentlyUsed();
    void duplicateInsertKeepsExisting();
    void accessWithoutDataFileMisses();
    void countersSurviveRestart();

private:
    QString cacheDir() const { return _root->path() + QStringLiteral("/VyrCompInfoCache"); }
    /// A file outside the cache with the given contents, to be inserted.
    QString download(const QString& name, const QByteArray& contents);
    static QByteArray record(quint32 magic, quint32 version, quint64 counter);
    void writeFile(const QString& path, const QByteArray& contents);

    // Created in init() and deleted in cleanup(); the destructor of QTemporaryDir removes the
    // folder with all it holds.
    QTemporaryDir* _root = nullptr;
};

void TestComponentInformationCache::init()
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    _root = new QTemporaryDir;
    QVERIFY(_root->isValid());
}

void TestComponentInformationCache::cleanup()
{
    delete _root;
    _root = nullptr;
}

// The file lies beside the cache folder, not in it, so a test can tell whether insert() took it
// away.
QString TestComponentInformationCache::download(const QString& name, const QByteArray& contents)
{
    const QString path = _root->path() + QLatin1Char('/') + name;
    writeFile(path, contents);
    return path;
}

// Lays out a .meta record in the host's byte order: magic at offset 0, version at 4, counter at 8.
// The scan test feeds these bytes to the cache, so the offsets have to stay those the cache itself
// uses.
QByteArray TestComponentInformationCache::record(quint32 magic, quint32 version, quint64 counter)
{
    QByteArray bytes(16, '\0');
    std::memcpy(bytes.data(), &magic, 4);
    std::memcpy(bytes.data() + 4, &version, 4);
    std::memcpy(bytes.data() + 8, &counter, 8);
    return bytes;
}

void TestComponentInformationCache::writeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    QVERIFY(file.open(QFile::WriteOnly | QFile::Truncate));
    QCOMPARE(file.write(contents), qint64(contents.size()));
}

void TestComponentInformationCache::freshFolderAndFirstInsert()
{
    // The folder does not exist yet, so initializeDirectory() has to create it. 50 is the number
    // of entries the cache may hold.
    ComponentInformationCache cache(QDir(cacheDir()), 50);
    cache.initializeDirectory();
    QVERIFY(QDir(cacheDir()).exists());
    QCOMPARE(cache.nextCounterForTesting(), quint64(0));
    QVERIFY(cache.access(QStringLiteral("000000ab_01_0")).isEmpty());

    const QString source = download(QStringLiteral("params.json"), "{\"version\":1}");
    const QString cached = cache.insert(QStringLiteral("000000ab_01_0"), source);
    QCOMPARE(cached, QDir(cacheDir()).filePath(QStringLiteral("000000ab_01_0.cache")));
    QVERIFY(!QFile::exists(source));

    QFile data(cached);
    QVERIFY(data.open(QFile::ReadOnly));
    QCOMPARE(data.readAll(), QByteArray("{\"version\":1}"));

    QFile meta(QDir(cacheDir()).filePath(QStringLiteral("000000ab_01_0.meta")));
    QVERIFY(meta.open(QFile::ReadOnly));
    const QByteArray bytes = meta.readAll();
    // Written out byte for byte instead of built with record(), so a changed magic or layout fails
    // here even if record() changes with it. The first insert takes counter 0, hence the zeros at
    // the end.
    QCOMPARE(bytes, QByteArray::fromHex("0ead9c9a000000000000000000000000"));

    // A hit renews the counter in the record.
    QCOMPARE(cache.access(QStringLiteral("000000ab_01_0")), cached);
    // The handle opened before the hit is read again, so the cache has to rewrite the same file: a
    // new file put in its place could leave this handle on the old contents.
    meta.seek(0);
    QCOMPARE(meta.readAll(), record(ComponentInformationCache::kMagic, 0, 1));
    QCOMPARE(cache.countersForTesting(), QList<quint64>{ 1 });
}

void TestComponentInformationCache::scanKeepsValidPairsOnly_data()
{
    QTest::addColumn<QByteArray>("badRecord");
    QTest::addColumn<bool>("badHasData");

    // Cut to 12 of 16 bytes, the record ends in the middle of its counter. All rows use counter 5,
    // which must not turn up among the counters 3, 7 and 9 of the good entries.
    QTest::newRow("short record")   << record(ComponentInformationCache::kMagic, 0, 5).left(12) << true;
    QTest::newRow("version 1")      << record(ComponentInformationCache::kMagic, 1, 5)          << true;
    QTest::newRow("foreign magic")  << record(0x12345678, 0, 5)                                 << true;
    QTest::newRow("no data file")   << record(ComponentInformationCache::kMagic, 0, 5)          << false;
}

void TestComponentInformationCache::scanKeepsValidPairsOnly()
{
    QFETCH(QByteArray, badRecord);
    QFETCH(bool, badHasData);

    QDir dir(cacheDir());
    QVERIFY(dir.mkpath(QStringLiteral(".")));
    for (quint64 counter : { 3, 7, 9 }) {
        const QString tag = QStringLiteral("good%1").arg(counter);
        writeFile(dir.filePath(tag + QStringLiteral(".meta")), record(ComponentInformationCache::kMagic, 0, counter));
        writeFile(dir.filePath(tag + QStringLiteral(".cache")), "{}");
    }
    writeFile(dir.filePath(QStringLiteral("bad.meta")), badRecord);
    if (badHasData) {
        writeFile(dir.filePath(QStringLiteral("bad.cache")), "{}");
    }
    writeFile(dir.filePath(QStringLiteral("notes.txt")), "unrelated");
    writeFile(dir.filePath(QStringLiteral("orphan.cache")), "{}");

    ComponentInformationCache cache(dir, 50);
    cache.initializeDirectory();

    QCOMPARE(cache.countersForTesting(), (QList<quint64>{ 3, 7, 9 }));
    // The next counter is one above the highest found, 9 + 1 = 10, so new entries rank as more
    // recent than all those scanned.
    QCOMPARE(cache.nextCounterForTesting(), quint64(10));
    QCOMPARE(cache.entryCountForTesting(), 3);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("notes.txt"))));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("bad.meta"))));
    // In the "no data file" row this file was never written; in the other rows the scan has to
    // delete it along with the bad record.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("bad.cache"))));
    // A data file without a record is neither listed nor deleted.
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("orphan.cache"))));
    QVERIFY(cache.access(QStringLiteral("orphan")).isEmpty());
    QVERIFY(!cache.access(QStringLiteral("good7")).isEmpty());
}

void TestComponentInformationCache::evictsLeastRecentlyUsed_data()
{
    QTest::addColumn<bool>("touchOldest");
    QTest::newRow("no access")       << false;
    QTest::newRow("oldest accessed") << true;
}

void TestComponentInformationCache::evictsLeastRecentlyUsed()
{
    QFETCH(bool, touchOldest);

    ComponentInformationCache cache(QDir(cacheDir()), 50);
    cache.initializeDirectory();
    // Fills the cache exactly to its limit: tag0 to tag49 get the counters 0 to 49. An access to
    // tag0 then moves it to 50, which leaves tag1 with the lowest counter, so the insert of tag50
    // pushes out tag1 instead of tag0.
    for (int i = 0; i < 50; ++i) {
        const QString tag = QStringLiteral("tag%1").arg(i);
        QVERIFY(!cache.insert(tag, download(tag, QByteArray::number(i))).isEmpty());
    }
    if (touchOldest) {
        QVERIFY(!cache.access(QStringLiteral("tag0")).isEmpty());
    }
    QVERIFY(!cache.insert(QStringLiteral("tag50"), download(QStringLiteral("tag50"), "50")).isEmpty());

    const QString gone = touchOldest ? QStringLiteral("tag1") : QStringLiteral("tag0");
    const QString kept = touchOldest ? QStringLiteral("tag0") : QStringLiteral("tag1");
    QDir dir(cacheDir());
    QVERIFY(!QFile::exists(dir.filePath(gone + QStringLiteral(".cache"))));
    QVERIFY(!QFile::exists(dir.filePath(gone + QStringLiteral(".meta"))));
    QVERIFY(!cache.access(kept).isEmpty());
    QCOMPARE(cache.entryCountForTesting(), 50);
    // 50 entries with two files each: an eviction has to delete both files of the pair.
    QCOMPARE(dir.entryList(QDir::Files).count(), 100);
}

void TestComponentInformationCache::duplicateInsertKeepsExisting()
{
    ComponentInformationCache cache(QDir(cacheDir()), 50);
    cache.initializeDirectory();
    const QString first = cache.insert(QStringLiteral("t"), download(QStringLiteral("a"), "first"));
    const quint64 next = cache.nextCounterForTesting();

    const QString second = download(QStringLiteral("b"), "second");
    QCOMPARE(cache.insert(QStringLiteral("t"), second), first);
    QVERIFY(!QFile::exists(second));
    // The first insert took 0, so the next counter is 1 before and after: a duplicate uses up no
    // counter, though its source file is deleted as for a real insert.
    QCOMPARE(cache.nextCounterForTesting(), next);
    QFile data(first);
    QVERIFY(data.open(QFile::ReadOnly));
    QCOMPARE(data.readAll(), QByteArray("first"));
}

void TestComponentInformationCache::accessWithoutDataFileMisses()
{
    ComponentInformationCache cache(QDir(cacheDir()), 50);
    cache.initializeDirectory();
    const QString cached = cache.insert(QStringLiteral("t"), download(QStringLiteral("a"), "x"));
    QVERIFY(QFile::remove(cached));
    // The entry's record is still there, so the cache has to look for the data file itself before
    // it returns a path.
    QVERIFY(cache.access(QStringLiteral("t")).isEmpty());
}

void TestComponentInformationCache::countersSurviveRestart()
{
    {
        // The inner scope destroys the first cache, so the second one can know the counters only
        // from the files. The insert of a takes 0, that of b takes 1, and the access renews a to
        // 2.
        ComponentInformationCache cache(QDir(cacheDir()), 50);
        cache.initializeDirectory();
        cache.insert(QStringLiteral("a"), download(QStringLiteral("a"), "a"));
        cache.insert(QStringLiteral("b"), download(QStringLiteral("b"), "b"));
        cache.access(QStringLiteral("a"));
    }
    ComponentInformationCache cache(QDir(cacheDir()), 50);
    cache.initializeDirectory();
    // b was used at 1, a last at 2.
    QCOMPARE(cache.countersForTesting(), (QList<quint64>{ 1, 2 }));
    QCOMPARE(cache.nextCounterForTesting(), quint64(3));
}

// An application without a GUI is enough here. The .moc file included below is needed because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestComponentInformationCache)
#include "tst_ComponentInformationCache.moc"
