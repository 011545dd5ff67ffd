/*
 * Sets up tiled map display for Qt Location: camera limits, map types, tile cache and tile
 * fetcher. The constructor does all of it in one pass, reading the providers, the cache path and
 * the memory limit from the shared VyrMapEngine, with the plugin parameters taking precedence for
 * the cache where they are usable. Afterwards createMap() supplies the maps, and a signal from the
 * map engine can still resize the memory cache.
 */
#include "QGeoTiledMappingManagerEngineVyr.h"

#include "QGeoTileFetcherVyr.h"
#include "VyrMapEngine.h"
#include "VyrMapUrlEngine.h"

#include <QDir>
#include <QtLocation/private/qgeocameracapabilities_p.h>
#include <QtLocation/private/qgeofiletilecache_p.h>
#include <QtLocation/private/qgeomaptype_p.h>

namespace {

const QString kUserAgentParameter   = QStringLiteral("useragent");
const QString kCacheFolderParameter = QStringLiteral("mapping.cache.directory");
const QString kMemoryCacheParameter = QStringLiteral("mapping.cache.memory.size");

/// Creates the folder with its parents; an empty text when that fails.
bool makeFolder(const QString& folder)
{
    if (QDir::root().mkpath(folder)) {
        return true;
    }
    qWarning() << "Could not create mapping disk cache directory: " << folder;
    return false;
}

} // namespace

QGeoTiledMapVyr::QGeoTiledMapVyr(QGeoTiledMappingManagerEngine* engine, QObject* parent)
    : QGeoTiledMap(engine, parent)
{
}

QGeoTiledMappingManagerEngineVyr::QGeoTiledMappingManagerEngineVyr(const QVariantMap& parameters,
                                                                   QGeoServiceProvider::Error* error,
                                                                   QString* errorString)
{
    QGeoCameraCapabilities capabilities;
    capabilities.setMinimumZoomLevel(2.0);
    capabilities.setMaximumZoomLevel(23.0);
    capabilities.setSupportsBearing(true);
    setCameraCapabilities(capabilities);

    setTileSize(QSize(256, 256));

    VyrMapEngine* mapEngine = VyrMapEngine::instance();
    UrlFactory*   factory   = mapEngine->urlFactory();
    QList<QGeoMapType> mapTypes;
    for (const QString& name : factory->providerNames()) {
        const MapProvider* provider = factory->providerByName(name);
        // Elevation sources are left out because their tiles hold terrain data, not pictures that
        // a map view could show.
        if (!provider || provider->isElevationSource()) {
            continue;
        }
        // The map id comes back in the tile specs, where the fetcher and the reply use it to find
        // the provider again.
        mapTypes << QGeoMapType(static_cast<QGeoMapType::MapStyle>(provider->mapStyle()), name, name, false, false, UrlFactory::mapIdOf(name),
                                QByteArrayLiteral("Tarvelin"), capabilities);
    }
    setSupportedMapTypes(mapTypes);

    if (parameters.contains(kUserAgentParameter)) {
        mapEngine->setUserAgent(QString::fromLatin1(parameters.value(kUserAgentParameter).toString().toLatin1()));
    }

    _setCache(parameters);

    // Comes after the rest because setting the fetcher also tells Qt that the engine is
    // initialised; map types, tile size and cache must be ready by then.
    setTileFetcher(new QGeoTileFetcherVyr(this));

    *error = QGeoServiceProvider::NoError;
    errorString->clear();
}

QGeoMap* QGeoTiledMappingManagerEngineVyr::createMap()
{
    return new QGeoTiledMapVyr(this);
}

int QGeoTiledMappingManagerEngineVyr::memoryCacheBytes(const QVariantMap& parameters)
{
    quint64 bytes = 0;
    if (parameters.contains(kMemoryCacheParameter)) {
        bool ok = false;
        bytes   = parameters.value(kMemoryCacheParameter).toString().toULongLong(&ok);
        if (!ok) {
            bytes = 0;
        }
    }
    // A missing, unreadable or zero size all end here. The engine's limit is multiplied up from
    // megabytes, so 128 gives 134217728 bytes; widening before the multiplication keeps 2048 from
    // overflowing an int. The bounds below apply to either source.
    if (bytes == 0) {
        bytes = static_cast<quint64>(VyrMapEngine::instance()->getMaxMemCache()) * 1024 * 1024;
    }
    return static_cast<int>(qBound<quint64>(minMemoryCache, bytes, maxMemoryCache));
}

void QGeoTiledMappingManagerEngineVyr::_setCache(const QVariantMap& parameters)
{
    QString folder;
    if (parameters.contains(kCacheFolderParameter)) {
        folder = parameters.value(kCacheFolderParameter).toString();
    } else {
        folder = VyrMapEngine::instance()->getCachePath();
        // Only the map engine's own path falls back to the home folder; a folder given as a
        // parameter does not. The fallback itself is created by the next check.
        if (!QDir(folder).exists() && !makeFolder(folder)) {
            folder = QDir::homePath() + QStringLiteral("/.vyrmapscache/");
        }
    }
    if (!QDir(folder).exists() && !makeFolder(folder)) {
        folder.clear();
    }

    auto* cache = new QGeoFileTileCache(folder);
    cache->setMaxDiskUsage(diskCacheBytes);
    cache->setMaxMemoryUsage(memoryCacheBytes(parameters));
    // Hands ownership of the cache to the engine, with both limits already set.
    setTileCache(cache);

    // Without a size of the map's own, the memory cache follows the limit set while it runs.
    bool readable = false;
    const quint64 ownSize = parameters.contains(kMemoryCacheParameter)
                                ? parameters.value(kMemoryCacheParameter).toString().toULongLong(&readable) : 0;
    // Same reading as in memoryCacheBytes(): "50000000" is a size of its own and gets no
    // connection, while "0" or "abc" counts as none and follows the engine's limit. The empty map
    // passed in the lambda leads memoryCacheBytes() to that limit.
    if (!readable || ownSize == 0) {
        connect(VyrMapEngine::instance(), &VyrMapEngine::memoryCacheLimitChanged, this, [this]() {
            if (QAbstractGeoTileCache* running = tileCache()) {
                running->setMaxMemoryUsage(memoryCacheBytes(QVariantMap()));
            }
        });
    }
}
