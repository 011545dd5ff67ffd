#pragma once

#include "TerrainTile.h"

#include <QByteArray>
#include <QGeoCoordinate>
#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QMutex>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;
class TerrainOfflineAirMapQuery;

Q_DECLARE_LOGGING_CATEGORY(TerrainQueryLog)
Q_DECLARE_LOGGING_CATEGORY(TerrainQueryVerboseLog)

/// The process-wide cache of elevation tiles. It answers heights at a list of coordinates and
/// heights sampled along a straight path. When every tile a request needs is in memory it
/// answers at once; otherwise it queues the request, fetches the missing tiles one at a time
/// (from the tile database or the elevation service) and answers every queued request that a
/// new tile completes. Answers are the signals of the query back-end that made the request.
///
/// The vehicle's terrain protocol asks getAltitudesForCoordinates() directly.
///
/// Tests may install a stand-in with setInstance(); instance() then returns it.
class TerrainTileManager : public QObject
{
    Q_OBJECT

public:
    explicit TerrainTileManager(QObject* parent = nullptr);
    ~TerrainTileManager() override;

    /// The process-wide manager (created on first use, owned by the application object), or the
    /// one a test installed.
    static TerrainTileManager* instance();
    /// Installs manager (not owned) in place of the process-wide one; nullptr goes back to it.
    static void setInstance(TerrainTileManager* manager);

    /// Answers through coordinateHeightsReceived of queryInterface, at once or once the tiles are
    /// fetched. An empty list is never answered.
    void addCoordinateQuery(TerrainOfflineAirMapQuery* queryInterface, const QList<QGeoCoordinate>& coordinates);
    /// Answers through pathHeightsReceived of queryInterface, samples at most 30 m apart.
    void addPathQuery(TerrainOfflineAirMapQuery* queryInterface, const QGeoCoordinate& fromCoord, const QGeoCoordinate& toCoord);

    /// True when the tiles of all coordinates are cached: their heights (metres) are appended to
    /// altitudes in coordinate order, and error is set when a cached tile holds no height for a
    /// coordinate. False when a tile is not cached yet: altitudes then holds the heights before
    /// the first coordinate whose tile is missing, and a fetch of that tile has been started
    /// unless one is under way; the caller asks again later. GUI thread only.
    virtual bool getAltitudesForCoordinates(const QList<QGeoCoordinate>& coordinates, QList<double>& altitudes,
                                            bool& error);

    /// The sample points of the straight path: at most 30 m apart, the last one toCoord itself.
    static QList<QGeoCoordinate> pathQueryToCoords(const QGeoCoordinate& fromCoord, const QGeoCoordinate& toCoord,
                                                   double& distanceBetween, double& finalDistanceBetween);

    /// Greatest spacing of path samples, metres.
    static constexpr double pathSampleSpacing = 30.0;
    /// Zoom level every elevation tile is requested at.
    static constexpr int    tileZoom          = 1;

    /// The network access manager the tile fetches use. A test may hand in its own (not owned);
    /// nullptr goes back to the manager's own.
    void setNetworkAccessManager(QNetworkAccessManager* networkManager);
    QNetworkAccessManager* networkAccessManager() const;

    /// Number of tiles in memory.
    int  cachedTileCount() const;
    /// True while a tile fetch is under way.
    bool isDownloading() const { return _state == State::Downloading; }
    /// Number of requests waiting for tiles.
    int  queuedRequestCount() const { return _requestQueue.count(); }

private slots:
    /// The end of one tile fetch: the tile's bytes in the binary terrain form, or an error.
    void _terrainDone(QByteArray responseBytes, QNetworkReply::NetworkError error);

private:
    enum class State { Idle, Downloading };
    enum class QueryMode { Coordinates, Path };

    struct QueuedRequest {
        QPointer<TerrainOfflineAirMapQuery> queryInterface;
        QueryMode                           queryMode            = QueryMode::Coordinates;
        double                              distanceBetween      = 0;
        double                              finalDistanceBetween = 0;
        QList<QGeoCoordinate>               coordinates;
    };

    struct TileKey {
        int x = 0;
        int y = 0;
    };

    TileKey _tileKey(const QGeoCoordinate& coordinate) const;
    QString _getTileHash(const QGeoCoordinate& coordinate) const;
    static QString _tileHash(const TileKey& key);
    /// Heights of the cached coordinates; the index of the first coordinate whose tile is not
    /// cached (its hash in missingHash), or -1 when all are.
    int     _lookup(const QList<QGeoCoordinate>& coordinates, QList<double>& altitudes, bool& error,
                    QString* missingHash) const;
    /// Starts fetching the tile under coordinate; the one place a tile reply is made.
    void    _fetchTile(const QGeoCoordinate& coordinate);
    void    _answer(const QueuedRequest& request, bool error, const QList<double>& altitudes);
    void    _fail(const QueuedRequest& request);
    void    _failAllQueued();

    QList<QueuedRequest>            _requestQueue;
    State                           _state = State::Idle;
    QNetworkAccessManager*          _ownNetwork = nullptr;
    QPointer<QNetworkAccessManager> _testNetwork;
    QPointer<QObject>               _currentReply;      ///< the tile reply under way (owned)
    bool                            _noServiceFailure = false;

    mutable QMutex                  _tilesMutex;
    QHash<QString, TerrainTile>     _tiles;
};
