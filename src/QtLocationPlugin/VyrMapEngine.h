#pragma once

#include "MapProvider.h"
#include "VyrMapTasks.h"
#include "VyrTileCacheWorker.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

class AppSettings;
class MapProviderSettings;
class UrlFactory;

/// The process-wide map tile engine. It owns the tile cache worker and the map provider
/// registry, chooses the cache folder at start, forms tile hashes, queues tile saves, holds the
/// disk and memory cache limits, starts pruning when the cached tiles pass the disk limit and
/// keeps whether the internet can be reached.
class VyrMapEngine : public QObject
{
    Q_OBJECT

public:
    /// Settings groups default to those of the running application (see UrlFactory).
    explicit VyrMapEngine(AppSettings* appSettings = nullptr, MapProviderSettings* hostSettings = nullptr,
                          QObject* parent = nullptr);
    ~VyrMapEngine() override;

    /// The engine; created without parent on the first call (from the application's entry
    /// code, before any other thread uses it).
    static VyrMapEngine* instance();
    /// Deletes the engine that instance() created (at exit, after the application).
    static void deleteInstance();

    /// Chooses the cache folder and file and starts the worker with its Init task.
    void init();
    /// As init, with another folder in place of the platform's generic cache location.
    void init(const QString& genericCacheLocation);

    bool addTask(VyrMapTask* task);
    void cacheTile(const QString& type, const QString& hash, const QByteArray& image, const QString& format,
                   quint64 setId = VyrNoTileSet);

    static QString getTileHash(const QString& type, int x, int y, int z);
    VyrTileRange getTileCount(int zoom, double topleftLon, double topleftLat, double bottomRightLon,
                              double bottomRightLat, const QString& type) const;
    /// The tile range at a zoom clamped to 1..23.
    static VyrTileRange getTileCount(const UrlFactory* factory, int zoom, double topleftLon, double topleftLat,
                                     double bottomRightLon, double bottomRightLat, const QString& type);
    QStringList getMapNameList() const;

    quint32 getMaxDiskCache();
    void    setMaxDiskCache(quint32 size);
    quint32 getMaxMemCache();
    void    setMaxMemCache(quint32 size);

    static QString formatByteSize(quint64 bytes);
    static QString formatMegabyteSize(quint64 megabytes);

    /// Starts an internet check, or reports the internet as available when checks are off.
    void testInternet();

    UrlFactory*     urlFactory() const          { return _urlFactory; }
    QString         userAgent() const;
    void            setUserAgent(const QString& userAgent);
    const QString&  getCachePath() const        { return _cachePath; }
    const QString&  cacheFile() const           { return _cacheFile; }
    bool            wasCacheReset() const       { return _cacheWasReset; }
    bool            isInternetActive() const    { return _isInternetActive; }
    bool            isPruning() const           { return _prunning; }
    VyrCacheWorker* worker()                    { return &_worker; }

    /// Removes a folder with everything in it. Symbolic links are removed as links: their
    /// targets are never entered or touched.
    static bool wipeDirectory(const QString& dirPath);

    static constexpr const char* maxDiskCacheKey    = "MaxDiskCache";
    static constexpr const char* maxMemoryCacheKey  = "MaxMemoryCache";
    static constexpr quint32 defaultMaxDiskCache    = 1024;
    static constexpr quint32 defaultMaxMemoryCache  = 128;
    static constexpr quint32 maxMemoryCacheLimit    = 1024;

signals:
    void updateTotals(uint totaltiles, qulonglong totalsize, uint defaulttiles, qulonglong defaultsize);
    void internetUpdated();
    /// The memory cache limit was changed (megabytes): the map plugin's running cache follows.
    void memoryCacheLimitChanged(quint32 megabytes);

private slots:
    void _updateTotals(uint totaltiles, qulonglong totalsize, uint defaulttiles, qulonglong defaultsize);
    void _pruned();
    void _internetStatus(bool active);

private:
    void _updateInternetCheckTarget();
    void _pruneIfOverLimit();

    VyrCacheWorker          _worker;
    QString                 _cachePath;
    QString                 _cacheFile;
    UrlFactory*             _urlFactory         = nullptr;
    quint32                 _maxDiskCache       = 0;
    quint32                 _maxMemCache        = 0;
    bool                    _prunning           = false;
    quint64                 _defaultSetSize     = 0;    ///< bytes of the default set's unique tiles, as last reported
    bool                    _cacheWasReset      = false;
    bool                    _isInternetActive   = false;
};
