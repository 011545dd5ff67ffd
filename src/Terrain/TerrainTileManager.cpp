/*
 * Answers height requests from an in-memory map of elevation tiles and downloads absent tiles one
 * at a time. A request whose tiles are all present is answered by a signal inside the add call;
 * otherwise a fetch is started, unless one is running, and the request is queued. When a tile
 * arrives, _terrainDone stores it, then walks the queue, answering what is complete and starting
 * the next fetch for what is not. _state keeps downloads from overlapping, and _tilesMutex guards
 * the tile map.
 */
#include "TerrainTileManager.h"

#include "QGeoMapReplyVyr.h"
#include "TerrainQuery.h"
#include "VyrLoggingCategory.h"
#include "VyrMapEngine.h"
#include "VyrMapUrlEngine.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QtLocation/private/qgeotilespec_p.h>
#include <QtMath>

VYR_LOGGING_CATEGORY(TerrainQueryLog, "TerrainQueryLog")
VYR_LOGGING_CATEGORY(TerrainQueryVerboseLog, "TerrainQueryVerboseLog")

namespace {

// Used for the tile numbers, the URL and the hash alike; lookups find stored tiles because these
// all use the same name.
const QString               elevationMapName = QStringLiteral("Airmap Elevation");
QPointer<TerrainTileManager> s_processManager;
// Not owned. It takes precedence over s_processManager, and the destructor clears it so that
// instance() cannot return a deleted manager.
TerrainTileManager*          s_installed = nullptr;

} // namespace

TerrainTileManager::TerrainTileManager(QObject* parent)
    : QObject(parent)
{
}

TerrainTileManager::~TerrainTileManager()
{
    if (s_installed == this) {
        s_installed = nullptr;
    }
    // Ends a fetch still under way; with none running the pointer is null and the delete does
    // nothing.
    delete _currentReply.data();
}

TerrainTileManager* TerrainTileManager::instance()
{
    if (s_installed) {
        return s_installed;
    }
    if (!s_processManager) {
        // Owned by the application object so that it goes away at exit, before the network layer.
        s_processManager = new TerrainTileManager(QCoreApplication::instance());
    }
    return s_processManager;
}

// Takes no ownership. Passing null brings back the process-wide manager.
void TerrainTileManager::setInstance(TerrainTileManager* manager)
{
    s_installed = manager;
}

void TerrainTileManager::setNetworkAccessManager(QNetworkAccessManager* networkManager)
{
    _testNetwork = networkManager;
}

QNetworkAccessManager* TerrainTileManager::networkAccessManager() const
{
    if (_testNetwork) {
        return _testNetwork;
    }
    // Created on first use from a const method, hence the cast. The manager is the parent, so the
    // network object is destroyed with it.
    if (!_ownNetwork) {
        auto* self = const_cast<TerrainTileManager*>(this);
        self->_ownNetwork = new QNetworkAccessManager(self);
    }
    return _ownNetwork;
}

int TerrainTileManager::cachedTileCount() const
{
    QMutexLocker lock(&_tilesMutex);
    return _tiles.count();
}

TerrainTileManager::TileKey TerrainTileManager::_tileKey(const QGeoCoordinate& coordinate) const
{
    UrlFactory* factory = VyrMapEngine::instance()->urlFactory();
    TileKey key;
    key.x = factory->longitudeToTileX(elevationMapName, coordinate.longitude(), tileZoom);
    key.y = factory->latitudeToTileY(elevationMapName, coordinate.latitude(), tileZoom);
    return key;
}

// Must give the same string that _terrainDone builds from the reply's tile spec, or a fetched tile
// would be stored under a key that no lookup asks for.
QString TerrainTileManager::_tileHash(const TileKey& key)
{
    return VyrMapEngine::getTileHash(elevationMapName, key.x, key.y, tileZoom);
}

QString TerrainTileManager::_getTileHash(const QGeoCoordinate& coordinate) const
{
    const QString hash = _tileHash(_tileKey(coordinate));
    qCDebug(TerrainQueryVerboseLog) << "Computing unique tile hash for " << coordinate << hash;
    return hash;
}

// Returns the index of the first coordinate whose tile is absent, or -1 when all were read.
// Heights are appended, so the caller passes an empty list; on a miss it holds the heights read so
// far. With five coordinates and no tile for the third, the result is 2 and altitudes has two
// entries.
int TerrainTileManager::_lookup(const QList<QGeoCoordinate>& coordinates, QList<double>& altitudes, bool& error,
                                QString* missingHash) const
{
    error = false;
    for (int i = 0; i < coordinates.count(); i++) {
        const QGeoCoordinate& coordinate = coordinates[i];
        const QString         hash       = _getTileHash(coordinate);

        // Held while the iterator is in use, since it points into _tiles, and released before
        // logging and appending.
        QMutexLocker lock(&_tilesMutex);
        const auto it = _tiles.constFind(hash);
        if (it == _tiles.constEnd()) {
            if (missingHash) {
                *missingHash = hash;
            }
            return i;
        }
        const double elevation = it->elevation(coordinate);
        lock.unlock();
        // The loop goes on after a NaN, which is appended too. The height count therefore still
        // matches the coordinate count, and callers have to test error before comparing counts.
        if (qIsNaN(elevation)) {
            error = true;
            qWarning() << "TerrainTileManager::getAltitudesForCoordinates Internal Error: missing elevation in tile cache";
        }
        altitudes.append(elevation);
    }
    return -1;
}

// True means the lookup is finished, even if error is set; false means a tile is absent and
// altitudes may be partly filled. This method does not queue anything: a caller that wants a later
// answer has to append a request itself.
bool TerrainTileManager::getAltitudesForCoordinates(const QList<QGeoCoordinate>& coordinates, QList<double>& altitudes,
                                                    bool& error)
{
    const int missing = _lookup(coordinates, altitudes, error, nullptr);
    if (missing < 0) {
        return true;
    }
    // With a download running no second one is started; _terrainDone fetches the tile later for
    // requests that are in the queue.
    if (_state != State::Downloading) {
        _fetchTile(coordinates[missing]);
    }
    return false;
}

void TerrainTileManager::_fetchTile(const QGeoCoordinate& coordinate)
{
    const TileKey key = _tileKey(coordinate);
    QNetworkAccessManager* network = networkAccessManager();
    const QNetworkRequest request = VyrMapEngine::instance()->urlFactory()->getTileURL(elevationMapName, key.x, key.y, tileZoom, network);

    // Set before the URL check, so requests made until the deferred failure runs join the queue
    // and fail together with the first.
    _state = State::Downloading;
    qCDebug(TerrainQueryLog) << "TerrainTileManager fetching elevation tile" << key.x << key.y;

    if (request.url().isEmpty()) {
        // No elevation service configured: a reply would never report back. The fetch fails on
        // the next pass of the event loop, like a failed one.
        _noServiceFailure = true;
        // The delay matters because the add methods append their request after this call returns.
        // Failing the queue right here would miss that request and leave it waiting.
        QMetaObject::invokeMethod(this, [this]() {
            if (_noServiceFailure) {
                _noServiceFailure = false;
                // Idle before the receivers are told, so that one asking again from its slot
                // starts a new fetch instead of waiting on a download that does not exist.
                _state = State::Idle;
                qWarning() << "Elevation tile fetching returned error (no elevation service)";
                _failAllQueued();
            }
        }, Qt::QueuedConnection);
        return;
    }

    // The tile reply serves the tile from the tile database, or fetches the service's height
    // carpet, stores it and hands it over converted to the binary terrain form.
    const QGeoTileSpec spec(QStringLiteral("Tarvelin"), UrlFactory::mapIdOf(elevationMapName), tileZoom, key.x, key.y);
    auto* reply = new QGeoTiledMapReplyVyr(network, request, spec);
    _currentReply = reply;
    connect(reply, &QGeoTiledMapReplyVyr::terrainDone, this, &TerrainTileManager::_terrainDone);
}

void TerrainTileManager::addCoordinateQuery(TerrainOfflineAirMapQuery* queryInterface, const QList<QGeoCoordinate>& coordinates)
{
    qCDebug(TerrainQueryLog) << "TerrainTileManager::addCoordinateQuery count" << coordinates.count();
    // No signal is sent for an empty list, so a caller that waits for an answer has to handle that
    // case itself.
    if (coordinates.isEmpty()) {
        return;
    }

    QList<double> altitudes;
    bool          error = false;
    if (getAltitudesForCoordinates(coordinates, altitudes, error)) {
        if (error) {
            qWarning() << "addCoordinateQuery: signalling failure due to internal error";
            emit queryInterface->coordinateHeightsReceived(false, QList<double>());
        } else {
            emit queryInterface->coordinateHeightsReceived(coordinates.count() == altitudes.count(), altitudes);
        }
        return;
    }

    // A fetch is already under way at this point. The partial altitudes are dropped, and
    // _terrainDone looks up the whole list again.
    QueuedRequest request;
    request.queryInterface = queryInterface;
    request.queryMode      = QueryMode::Coordinates;
    request.coordinates    = coordinates;
    _requestQueue.append(request);
}

// Splits the path into equal steps no longer than about pathSampleSpacing and returns both ends as
// well. A distance of 2.5 spacings gives 3 steps and 4 coordinates, at 0, 1/3, 2/3 and the end.
QList<QGeoCoordinate> TerrainTileManager::pathQueryToCoords(const QGeoCoordinate& fromCoord, const QGeoCoordinate& toCoord,
                                                            double& distanceBetween, double& finalDistanceBetween)
{
    QList<QGeoCoordinate> coordinates;
    const double distance = toCoord.distanceTo(fromCoord);
    const int    steps    = qCeil(distance / pathSampleSpacing);

    // Zero distance: the point is listed twice, which avoids a division by zero below and still
    // gives the path a start and an end.
    if (steps == 0) {
        coordinates.append(fromCoord);
        coordinates.append(toCoord);
        distanceBetween = finalDistanceBetween = distance;
    } else {
        const double latDiff = toCoord.latitude() - fromCoord.latitude();
        const double lonDiff = toCoord.longitude() - fromCoord.longitude();
        for (int i = 0; i <= steps; i++) {
            // The multiplication comes first to stay in floating point; i / steps alone would be
            // an integer division, giving 0 for every point but the last.
            coordinates.append(QGeoCoordinate(fromCoord.latitude() + latDiff * i / steps,
                                              fromCoord.longitude() + lonDiff * i / steps));
        }
        // Replaces the computed end, which may be off by rounding, with the exact one.
        coordinates.last() = toCoord;
        // The steps are equal in degrees, so their lengths on the ground can differ slightly; the
        // first and last are measured separately.
        distanceBetween      = coordinates[0].distanceTo(coordinates[1]);
        finalDistanceBetween = coordinates[coordinates.count() - 2].distanceTo(coordinates.last());
    }

    qCDebug(TerrainQueryLog) << "TerrainTileManager::pathQueryToCoords fromCoord:toCoord:distanceBetween:finalDisanceBetween:coordCount"
                             << fromCoord << toCoord << distanceBetween << finalDistanceBetween << coordinates.count();
    return coordinates;
}

void TerrainTileManager::addPathQuery(TerrainOfflineAirMapQuery* queryInterface, const QGeoCoordinate& fromCoord,
                                      const QGeoCoordinate& toCoord)
{
    double distanceBetween      = 0;
    double finalDistanceBetween = 0;
    const QList<QGeoCoordinate> coordinates = pathQueryToCoords(fromCoord, toCoord, distanceBetween, finalDistanceBetween);

    QList<double> altitudes;
    bool          error = false;
    if (!getAltitudesForCoordinates(coordinates, altitudes, error)) {
        QueuedRequest request;
        request.queryInterface       = queryInterface;
        request.queryMode            = QueryMode::Path;
        // The distances travel with the request because the path signal carries them on success
        // and on failure.
        request.distanceBetween      = distanceBetween;
        request.finalDistanceBetween = finalDistanceBetween;
        request.coordinates          = coordinates;
        _requestQueue.append(request);
        qCDebug(TerrainQueryLog) << "TerrainTileManager::addPathQuery queue count" << _requestQueue.count();
        return;
    }

    if (error) {
        qWarning() << "addPathQuery: signalling failure due to internal error";
        emit queryInterface->pathHeightsReceived(false, distanceBetween, finalDistanceBetween, QList<double>());
    } else {
        emit queryInterface->pathHeightsReceived(coordinates.count() == altitudes.count(), distanceBetween,
                                                 finalDistanceBetween, altitudes);
    }
}

void TerrainTileManager::_answer(const QueuedRequest& request, bool error, const QList<double>& altitudes)
{
    TerrainOfflineAirMapQuery* query = request.queryInterface;
    // The query is gone, so nobody is left to tell and the request is dropped.
    if (!query) {
        return;
    }
    if (request.queryMode == QueryMode::Coordinates) {
        if (error) {
            qWarning() << "_terrainDone(coordinateQuery): signalling failure due to internal error";
            emit query->coordinateHeightsReceived(false, QList<double>());
        } else {
            emit query->coordinateHeightsReceived(request.coordinates.count() == altitudes.count(), altitudes);
        }
    } else {
        if (error) {
            emit query->pathHeightsReceived(false, request.distanceBetween, request.finalDistanceBetween, QList<double>());
        } else {
            emit query->pathHeightsReceived(request.coordinates.count() == altitudes.count(), request.distanceBetween,
                                            request.finalDistanceBetween, altitudes);
        }
    }
}

void TerrainTileManager::_fail(const QueuedRequest& request)
{
    TerrainOfflineAirMapQuery* query = request.queryInterface;
    if (!query) {
        return;
    }
    if (request.queryMode == QueryMode::Coordinates) {
        emit query->coordinateHeightsReceived(false, QList<double>());
    } else {
        emit query->pathHeightsReceived(false, request.distanceBetween, request.finalDistanceBetween, QList<double>());
    }
}

// Used when a fetch fails as a whole, so requests waiting for other tiles fail too.
void TerrainTileManager::_failAllQueued()
{
    // Taken out first: a receiver may queue new requests while it is told.
    const QList<QueuedRequest> failed = _requestQueue;
    _requestQueue.clear();
    for (const QueuedRequest& request : failed) {
        _fail(request);
    }
}

void TerrainTileManager::_terrainDone(QByteArray responseBytes, QNetworkReply::NetworkError error)
{
    // Idle first, so that the queue walk below, or a receiver's slot, can start the next fetch.
    _state = State::Idle;

    // sender() is set while a signal is being handled, so this slot has to be reached through the
    // reply's signal and not by a plain call.
    auto* reply = qobject_cast<QGeoTiledMapReplyVyr*>(sender());
    if (!reply) {
        qWarning() << "Elevation tile fetched but invalid reply data type.";
        return;
    }
    if (reply == _currentReply) {
        _currentReply = nullptr;
    }
    const QGeoTileSpec spec = reply->tileSpec();
    const QString      hash = VyrMapEngine::getTileHash(elevationMapName, spec.x(), spec.y(), spec.zoom());
    // Deleted later because the reply is still emitting the signal that led here.
    reply->deleteLater();

    if (error != QNetworkReply::NoError) {
        qWarning() << "Elevation tile fetching returned error (" << error << ")";
        _failAllQueued();
        return;
    }
    // A tile that cannot be read (also one whose reply converted to nothing) is not cached; the
    // requests that wait for exactly that tile are failed rather than fetching the same bad tile
    // again and again, and the others go on.
    QString invalidHash;
    const TerrainTile tile = responseBytes.isEmpty() ? TerrainTile() : TerrainTile(responseBytes);
    if (responseBytes.isEmpty()) {
        qWarning() << "Error in fetching elevation tile. Empty response.";
        invalidHash = hash;
    } else if (tile.isValid()) {
        qCDebug(TerrainQueryLog) << "Received some bytes of terrain data: " << responseBytes.size();
        // The lock ends with this branch; _lookup takes the same mutex in the loop below.
        QMutexLocker lock(&_tilesMutex);
        if (!_tiles.contains(hash)) {
            _tiles.insert(hash, tile);
        }
    } else {
        qWarning() << "Received invalid tile";
        invalidHash = hash;
    }

    // Last record first: requests appended by a receiver meanwhile are left for the next tile.
    for (int i = _requestQueue.count() - 1; i >= 0; i--) {
        // A slot may have shortened the queue during an emit. If four records shrink to one after
        // index 3, indexes 2 and 1 are skipped and 0 is still handled.
        if (i >= _requestQueue.count()) {
            continue;
        }
        QList<double> altitudes;
        bool          altError    = false;
        QString       missingHash;
        // A request that spans several absent tiles stays queued and gains one tile per round:
        // three absent tiles take three fetches before it is answered.
        const int     missing     = _lookup(_requestQueue[i].coordinates, altitudes, altError, &missingHash);
        if (missing >= 0) {
            // missingHash names the first absent tile only. A request that meets another absent
            // tile before the bad one stays in the queue.
            if (!invalidHash.isEmpty() && missingHash == invalidHash) {
                const QueuedRequest request = _requestQueue.takeAt(i);
                _fail(request);
            } else if (_state != State::Downloading) {
                _fetchTile(_requestQueue[i].coordinates[missing]);
            }
            continue;
        }
        // Removed before the signal goes out, because a slot may append to the queue, which would
        // invalidate a reference into it.
        const QueuedRequest request = _requestQueue.takeAt(i);
        _answer(request, altError, altitudes);
    }
}
