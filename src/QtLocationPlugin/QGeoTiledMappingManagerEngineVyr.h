#pragma once

#include <QGeoServiceProvider>
#include <QtLocation/private/qgeotiledmap_p.h>
#include <QtLocation/private/qgeotiledmappingmanagerengine_p.h>

class QGeoTiledMappingManagerEngineVyr;

/// The map object of a map view; all of its behaviour is Qt's tiled map.
class QGeoTiledMapVyr : public QGeoTiledMap
{
    Q_OBJECT

public:
    QGeoTiledMapVyr(QGeoTiledMappingManagerEngine* engine, QObject* parent = nullptr);
};

/// The mapping engine of the "Tarvelin" geo-service plugin: the map types of every map provider
/// but the elevation source, Qt's tile cache held small on disk, and the tile fetcher that asks
/// the tile cache database before the network.
class QGeoTiledMappingManagerEngineVyr : public QGeoTiledMappingManagerEngine
{
    Q_OBJECT

public:
    QGeoTiledMappingManagerEngineVyr(const QVariantMap& parameters, QGeoServiceProvider::Error* error,
                                     QString* errorString);

    QGeoMap* createMap() override;

    /// Limits of Qt's own tile cache.
    static constexpr int diskCacheBytes    = 102400;
    static constexpr int minMemoryCache    = 1048576;
    static constexpr int maxMemoryCache    = 1073741824;

    /// The memory limit that the plugin parameters give (see _setCache), clamped to its bounds.
    static int memoryCacheBytes(const QVariantMap& parameters);

private:
    void _setCache(const QVariantMap& parameters);
};
