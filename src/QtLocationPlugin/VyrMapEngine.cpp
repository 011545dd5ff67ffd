/*
 * Owns the map tile cache: it picks the directory, runs the worker that handles the database, and
 * applies the size limits and the internet check. instance() creates the engine, but init() must
 * follow to give the worker its database path and queue the first task. Everything that touches
 * the database travels as a task through addTask(), and results come back as signals. Each totals
 * report from the worker is passed on to listeners and then compared with the disk limit, which
 * may queue a pruning task.
 */
#include "VyrMapEngine.h"

#include "TileFetchFailureLog.h"

#include "AppSettings.h"
#include "MapProviderSettings.h"
#include "VyrMapTileSet.h"
#include "VyrMapUrlEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>

Q_DECLARE_LOGGING_CATEGORY(VyrTileCacheLog)

namespace {

// Set by instance() and cleared by the destructor, so a deleted engine is never handed out.
VyrMapEngine* s_engine = nullptr;

/// The number formatting of the locale in force when the program started (taken while the
/// program loads, before a language choice can change the default).
const QLocale s_startLocale;

const QLocale& _startLocale()
{
    return s_startLocale;
}

}

VyrMapEngine::VyrMapEngine(AppSettings* appSettings, MapProviderSettings* hostSettings, QObject* parent)
    : QObject(parent)
{
    // The engine and the worker share this factory, which is why the destructor may free it only
    // after the worker's thread has ended.
    _urlFactory = new UrlFactory(appSettings, hostSettings);
    _worker.setUrlFactory(_urlFactory);

    // Signals that cross from the cache thread are delivered as queued calls, and Qt can copy
    // their arguments only if the types are registered.
    qRegisterMetaType<VyrMapTask::TaskType>("VyrMapTask::TaskType");
    qRegisterMetaType<VyrTile>("VyrTile");
    qRegisterMetaType<QList<VyrTile*>>("QList<VyrTile*>");
    qRegisterMetaType<VyrCacheTile*>("VyrCacheTile*");
    qRegisterMetaType<VyrCachedTileSet*>("VyrCachedTileSet*");

    connect(&_worker, &VyrCacheWorker::updateTotals, this, &VyrMapEngine::_updateTotals);
    connect(&_worker, &VyrCacheWorker::internetStatus, this, &VyrMapEngine::_internetStatus);
}

VyrMapEngine::~VyrMapEngine()
{
    // Order matters: ask the thread to stop, wait until it has, and then delete the factory it was
    // using.
    _worker.stop();
    _worker.wait();
    delete _urlFactory;
    _urlFactory = nullptr;
    // An engine constructed directly, beside the shared one, must not clear the shared pointer
    // when it goes.
    if (s_engine == this) {
        s_engine = nullptr;
    }
}

VyrMapEngine* VyrMapEngine::instance()
{
    if (!s_engine) {
        s_engine = new VyrMapEngine();
        // Its cache thread must end before the process does: it closes the database with the
        // SQL module's process-wide connection list, which goes once the application has.
        qAddPostRoutine(&VyrMapEngine::deleteInstance);
    }
    return s_engine;
}

void VyrMapEngine::deleteInstance()
{
    // Deleting null is harmless, so a second call does nothing.
    delete s_engine;
    s_engine = nullptr;
}

void VyrMapEngine::init()
{
    init(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation));
}

// Expects to run before other tasks are queued: the database path and the internet check target
// are set on the worker first, and the Init task goes in last.
void VyrMapEngine::init(const QString& genericCacheLocation)
{
    // Caches of older versions are removed whole.
    for (const char* oldFolder : { "/VyrMapCache55", "/VyrMapCache100" }) {
        const QString oldCache = genericCacheLocation + QLatin1String(oldFolder);
        QFileInfo info(oldCache);
        // exists() follows links and is false for one whose target is gone, so the link test is
        // needed to catch that case as well.
        if (info.exists() || info.isSymLink()) {
            _cacheWasReset = true;
            wipeDirectory(oldCache);
        }
    }

    QString cacheDir = genericCacheLocation + QStringLiteral("/VyrMapCache300");
    // mkpath() also succeeds when the directory already exists, so a cache from an earlier run is
    // kept. The fallback in the home directory is tried only on failure, and if that fails too the
    // path stays empty.
    if (!QDir::root().mkpath(cacheDir)) {
        qWarning() << "Could not create mapping disk cache directory: " << cacheDir;
        cacheDir = QDir::homePath() + QStringLiteral("/.vyrmapscache/");
        if (!QDir::root().mkpath(cacheDir)) {
            qWarning() << "Could not create mapping disk cache directory: " << cacheDir;
            cacheDir.clear();
        }
    }
    _cachePath = cacheDir;
    if (!_cachePath.isEmpty()) {
        _cacheFile = QStringLiteral("vyrMapCache.db");
        _worker.setDatabasePath(_cachePath + QStringLiteral("/") + _cacheFile);
        qDebug() << "Map Cache in:" << _cachePath << "/" << _cacheFile;
    } else {
        qCritical() << "Could not find suitable map cache directory.";
    }
    _updateInternetCheckTarget();
    addTask(new VyrMapTask(VyrMapTask::Init));
}

// Deletes depth first and returns false at the first entry that cannot be removed, leaving the
// rest in place. A directory that does not exist counts as success.
bool VyrMapEngine::wipeDirectory(const QString& dirPath)
{
    QFileInfo top(dirPath);
    if (top.isSymLink()) {
        // A link in place of the folder: remove the link, never what it points to.
        return QFile::remove(dirPath);
    }
    QDir dir(dirPath);
    if (!dir.exists()) {
        return true;
    }
    // Hidden and system entries are listed too, because rmdir() at the end succeeds only on an
    // empty directory and one overlooked entry would make it fail.
    const QFileInfoList entries = dir.entryInfoList(QDir::NoDotAndDotDot | QDir::System | QDir::Hidden |
                                                    QDir::AllDirs | QDir::Files, QDir::DirsFirst);
    for (const QFileInfo& entry : entries) {
        bool removed;
        if (entry.isDir() && !entry.isSymLink()) {
            removed = wipeDirectory(entry.absoluteFilePath());
        } else {
            // Files, and links to files or folders (removed as links).
            removed = QFile::remove(entry.absoluteFilePath());
        }
        if (!removed) {
            return false;
        }
    }
    return dir.rmdir(dirPath);
}

bool VyrMapEngine::addTask(VyrMapTask* task)
{
    // The callers here ignore the returned value and learn of failures through the task's error
    // signal.
    return _worker.enqueueTask(task);
}

void VyrMapEngine::cacheTile(const QString& type, const QString& hash, const QByteArray& image, const QString& format,
                             quint64 setId)
{
    // With persistence disabled the tile is dropped before any task is built. Without application
    // settings the tile is cached.
    AppSettings* appSettings = _urlFactory->appSettings();
    if (appSettings && appSettings->disableAllPersistence()->rawValue().toBool()) {
        return;
    }
    auto* tile = new VyrCacheTile(hash, image, format, type, setId);
    addTask(new VyrSaveTileTask(tile));
}

QString VyrMapEngine::getTileHash(const QString& type, int x, int y, int z)
{
    char hash[64];
    // Fixed widths keep the numbers from running into each other: id 7, x 12, y 34, z 5 gives
    // 00000000070000001200000034005. Without the padding, x 1 with y 23 and x 12 with y 3 would
    // look alike. Four ints need at most 44 characters, so the buffer is large enough.
    std::snprintf(hash, sizeof(hash), "%010d%08d%08d%03d", UrlFactory::mapIdOf(type), x, y, z);
    return QString::fromLatin1(hash);
}

VyrTileRange VyrMapEngine::getTileCount(int zoom, double topleftLon, double topleftLat, double bottomRightLon,
                                        double bottomRightLat, const QString& type) const
{
    return getTileCount(_urlFactory, zoom, topleftLon, topleftLat, bottomRightLon, bottomRightLat, type);
}

VyrTileRange VyrMapEngine::getTileCount(const UrlFactory* factory, int zoom, double topleftLon, double topleftLat,
                                        double bottomRightLon, double bottomRightLat, const QString& type)
{
    // No factory gives an empty range, which callers can add up like any other.
    if (!factory) {
        return VyrTileRange();
    }
    // Brings the level into 1 to 23: 0 is counted as 1 and 30 as 23.
    zoom = std::min(std::max(zoom, 1), 23);
    return factory->tileRange(zoom, topleftLon, topleftLat, bottomRightLon, bottomRightLat, type);
}

QStringList VyrMapEngine::getMapNameList() const
{
    return _urlFactory->providerNames();
}

quint32 VyrMapEngine::getMaxDiskCache()
{
    // Zero stands for "not read yet", so the settings are read on first use and the value is kept
    // from then on.
    if (!_maxDiskCache) {
        QSettings settings;
        _maxDiskCache = settings.value(QLatin1String(maxDiskCacheKey), defaultMaxDiskCache).toUInt();
    }
    return _maxDiskCache;
}

void VyrMapEngine::setMaxDiskCache(quint32 size)
{
    QSettings settings;
    settings.setValue(QLatin1String(maxDiskCacheKey), size);
    // Must be updated before the pruning check below, which reads the limit through
    // getMaxDiskCache().
    _maxDiskCache = size;
    // A lower limit applies at once to the tiles already cached, not only after the next save.
    _pruneIfOverLimit();
}

quint32 VyrMapEngine::getMaxMemCache()
{
    if (!_maxMemCache) {
        QSettings settings;
        _maxMemCache = settings.value(QLatin1String(maxMemoryCacheKey), defaultMaxMemoryCache).toUInt();
    }
    // Applied to the stored value as well, since the settings may hold a number above the limit
    // that setMaxMemCache() enforces.
    if (_maxMemCache > maxMemoryCacheLimit) {
        _maxMemCache = maxMemoryCacheLimit;
    }
    return _maxMemCache;
}

void VyrMapEngine::setMaxMemCache(quint32 size)
{
    if (size > maxMemoryCacheLimit) {
        size = maxMemoryCacheLimit;
    }
    QSettings settings;
    settings.setValue(QLatin1String(maxMemoryCacheKey), size);
    // Compared before the field is overwritten and after clamping, so asking for two different
    // sizes above the limit in a row sends the signal at most once.
    const bool changed = _maxMemCache != size;
    _maxMemCache = size;
    if (changed) {
        emit memoryCacheLimitChanged(size);
    }
}

QString VyrMapEngine::formatByteSize(quint64 bytes)
{
    const QLocale& locale = _startLocale();
    // Below 1024 the plain number is returned without a unit. Above that there is one decimal:
    // 1536 becomes 1.5 followed by kB, with the decimal sign of the start locale.
    if (bytes < 1024) {
        return locale.toString(bytes);
    }
    if (bytes < 1048576) {
        return locale.toString(static_cast<double>(bytes) / 1024.0, 'f', 1) + QStringLiteral("kB");
    }
    if (bytes < 1073741824) {
        return locale.toString(static_cast<double>(bytes) / 1048576.0, 'f', 1) + QStringLiteral("MB");
    }
    if (bytes < 1099511627776ULL) {
        return locale.toString(static_cast<double>(bytes) / 1073741824.0, 'f', 1) + QStringLiteral("GB");
    }
    return locale.toString(static_cast<double>(bytes) / 1099511627776.0, 'f', 1) + QStringLiteral("TB");
}

QString VyrMapEngine::formatMegabyteSize(quint64 megabytes)
{
    const QLocale& locale = _startLocale();
    // The input is already in megabytes, so the steps start one unit higher than in
    // formatByteSize(): 512 stays in MB, 1536 becomes 1.50 GB and 1048576 becomes 1.00 TB.
    if (megabytes < 1024) {
        return locale.toString(static_cast<double>(megabytes), 'f', 0) + QStringLiteral(" MB");
    }
    if (megabytes < 1048576) {
        return locale.toString(static_cast<double>(megabytes) / 1024.0, 'f', 2) + QStringLiteral(" GB");
    }
    return locale.toString(static_cast<double>(megabytes) / 1048576.0, 'f', 2) + QStringLiteral(" TB");
}

void VyrMapEngine::_updateTotals(uint totaltiles, qulonglong totalsize, uint defaulttiles, qulonglong defaultsize)
{
    emit updateTotals(totaltiles, totalsize, defaulttiles, defaultsize);
    // Only the default set's size is remembered, because the disk limit is measured against it and
    // tiles held just by offline sets do not count.
    _defaultSetSize = defaultsize;
    _pruneIfOverLimit();
}

void VyrMapEngine::_pruneIfOverLimit()
{
    // Widened to 64 bits before multiplying: a limit of 4096 gives 4294967296 bytes, one more than
    // 32 bits can hold.
    const quint64 limit = static_cast<quint64>(getMaxDiskCache()) * 1048576ULL;
    // One pass at a time, as a report arriving during pruning would otherwise request the same
    // excess again. With a limit of 1024 and a default set of 1100000000 bytes, the task is asked
    // to free 1100000000 - 1073741824 = 26258176 bytes. The subtraction cannot wrap, since the
    // size is above the limit here.
    if (!_prunning && _defaultSetSize > limit) {
        _prunning = true;
        auto* task = new VyrPruneCacheTask(_defaultSetSize - limit);
        connect(task, &VyrPruneCacheTask::pruned, this, &VyrMapEngine::_pruned);
        // A pass that failed (or was refused) must not end pruning for the rest of the run:
        // the next totals report asks again.
        connect(task, &VyrMapTask::error, this, [this](VyrMapTask::TaskType, QString) { _prunning = false; });
        addTask(task);
    }
}

void VyrMapEngine::_pruned()
{
    // Just allows the next pass; whether one is needed is decided at the next totals report or
    // limit change.
    _prunning = false;
}

void VyrMapEngine::testInternet()
{
    AppSettings* appSettings = _urlFactory->appSettings();
    if (!appSettings || appSettings->checkInternet()->rawValue().toBool()) {
        // Read again before each test, so a host or port changed in the settings is used without a
        // restart.
        _updateInternetCheckTarget();
        addTask(new VyrTestInternetTask());
    } else if (!_isInternetActive) {
        // With the check switched off the network is taken to be reachable without a test, and
        // listeners are told once, on the change.
        TileFetchFailureLog::networkRestored();
        _isInternetActive = true;
        emit internetUpdated();
    }
}

void VyrMapEngine::_internetStatus(bool active)
{
    // Done for each positive report, even when the state was already active, while internetUpdated
    // below is sent only on a change.
    if (active) {
        TileFetchFailureLog::networkRestored();
    }
    if (_isInternetActive != active) {
        _isInternetActive = active;
        emit internetUpdated();
    }
}

void VyrMapEngine::_updateInternetCheckTarget()
{
    MapProviderSettings* hosts = _urlFactory->hostSettings();
    // Without host settings the worker keeps the target it has.
    if (hosts) {
        _worker.setInternetCheckTarget(UrlFactory::settingText(hosts->internetCheckHost()),
                                       static_cast<quint16>(hosts->internetCheckPort()->rawValue().toUInt()));
    }
}

QString VyrMapEngine::userAgent() const
{
    return _urlFactory->userAgent();
}

void VyrMapEngine::setUserAgent(const QString& userAgent)
{
    _urlFactory->setUserAgent(userAgent);
}
