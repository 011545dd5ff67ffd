#include "TerrainQuery.h"

#include <QCoreApplication>
#include <QSslSocket>

namespace {

const int carpetMetaTypeId   = qRegisterMetaType<QList<QList<double>>>("QList<QList<double>>");
const int pathInfoMetaTypeId = qRegisterMetaType<TerrainPathQuery::PathHeightInfo_t>("TerrainPathQuery::PathHeightInfo_t");
const int pathInfoListTypeId = qRegisterMetaType<QList<TerrainPathQuery::PathHeightInfo_t>>("QList<TerrainPathQuery::PathHeightInfo_t>");

} // namespace

// TerrainOfflineAirMapQuery

TerrainOfflineAirMapQuery::TerrainOfflineAirMapQuery(QObject* parent)
    : TerrainQueryInterface(parent)
{
    (void)carpetMetaTypeId;
    qCDebug(TerrainQueryVerboseLog) << "supportsSsl" << QSslSocket::supportsSsl()
                                    << "sslLibraryBuildVersionString" << QSslSocket::sslLibraryBuildVersionString();
}

void TerrainOfflineAirMapQuery::requestCoordinateHeights(const QList<QGeoCoordinate>& coordinates)
{
    if (coordinates.isEmpty()) {
        return;
    }
    TerrainTileManager::instance()->addCoordinateQuery(this, coordinates);
}

void TerrainOfflineAirMapQuery::requestPathHeights(const QGeoCoordinate& fromCoord, const QGeoCoordinate& toCoord)
{
    TerrainTileManager::instance()->addPathQuery(this, fromCoord, toCoord);
}

void TerrainOfflineAirMapQuery::requestCarpetHeights(const QGeoCoordinate& /*swCoord*/, const QGeoCoordinate& /*neCoord*/,
                                                     bool /*statsOnly*/)
{
    qWarning() << "Carpet queries are currently not supported from offline air map data";
}

// TerrainAtCoordinateBatchManager

TerrainAtCoordinateBatchManager::TerrainAtCoordinateBatchManager()
    : QObject(nullptr)
    , _batchTimer(this)
    , _terrainQuery(this)
{
    _batchTimer.setSingleShot(true);
    _batchTimer.setInterval(batchTimeoutMSecs);
    connect(&_batchTimer, &ProtocolTimer::timeout, this, &TerrainAtCoordinateBatchManager::_sendNextBatch);
    connect(&_terrainQuery, &TerrainQueryInterface::coordinateHeightsReceived, this,
            &TerrainAtCoordinateBatchManager::_coordinateHeights);
}

TerrainAtCoordinateBatchManager* TerrainAtCoordinateBatchManager::instance()
{
    static QPointer<TerrainAtCoordinateBatchManager> s_manager;
    if (!s_manager) {
        s_manager = new TerrainAtCoordinateBatchManager();
        if (QCoreApplication* app = QCoreApplication::instance()) {
            s_manager->setParent(app);
        }
    }
    return s_manager;
}

void TerrainAtCoordinateBatchManager::addQuery(TerrainAtCoordinateQuery* terrainAtCoordinateQuery,
                                               const QList<QGeoCoordinate>& coordinates)
{
    if (coordinates.isEmpty()) {
        return;
    }
    connect(terrainAtCoordinateQuery, &QObject::destroyed, this, &TerrainAtCoordinateBatchManager::_queryObjectDestroyed);
    _requestQueue.append({ terrainAtCoordinateQuery, coordinates });
    if (!_batchTimer.isActive()) {
        _batchTimer.start();
    }
}

void TerrainAtCoordinateBatchManager::_sendNextBatch()
{
    qCDebug(TerrainQueryLog) << "TerrainAtCoordinateBatchManager::_sendNextBatch _state:_requestQueue.count:_sentRequests.count"
                             << _stateToString(_state) << _requestQueue.count() << _sentRequests.count();

    if (_state != State::Idle) {
        qCDebug(TerrainQueryLog) << "TerrainAtCoordinateBatchManager::_sendNextBatch waiting for current batch, restarting timer";
        _batchTimer.start();
        return;
    }
    if (_requestQueue.isEmpty()) {
        return;
    }

    _sentRequests.clear();
    QList<QGeoCoordinate> coordinates;
    int taken = 0;
    for (const QueuedRequest& request : qAsConst(_requestQueue)) {
        _sentRequests.append({ request.terrainAtCoordinateQuery, false, static_cast<int>(request.coordinates.count()) });
        coordinates += request.coordinates;
        taken++;
        if (coordinates.count() > batchCoordinateLimit) {
            break;
        }
    }
    _requestQueue.erase(_requestQueue.begin(), _requestQueue.begin() + taken);

    qCDebug(TerrainQueryLog) << "TerrainAtCoordinateBatchManager::_sendNextBatch requesting next batch _state:_requestQueue.count:_sentRequests.count"
                             << _stateToString(_state) << _requestQueue.count() << _sentRequests.count();

    _state = State::Downloading;
    _terrainQuery.requestCoordinateHeights(coordinates);
}

void TerrainAtCoordinateBatchManager::_queryObjectDestroyed(QObject* elevationProvider)
{
    qCDebug(TerrainQueryLog) << "_TerrainAtCoordinateQueryDestroyed TerrainAtCoordinateQuery" << elevationProvider;

    for (int i = _requestQueue.count() - 1; i >= 0; i--) {
        if (_requestQueue[i].terrainAtCoordinateQuery == elevationProvider) {
            qCDebug(TerrainQueryLog) << "Removing deleted provider from _requestQueue index:terrainAtCoordinateQuery" << i
                                     << _requestQueue[i].terrainAtCoordinateQuery;
            _requestQueue.removeAt(i);
        }
    }
    for (int i = 0; i < _sentRequests.count(); i++) {
        if (_sentRequests[i].terrainAtCoordinateQuery == elevationProvider) {
            qCDebug(TerrainQueryLog) << "Zombieing deleted provider from _sentRequests index:terrainAtCoordinateQuery" << i
                                     << _sentRequests[i].terrainAtCoordinateQuery;
            _sentRequests[i].queryObjectDestroyed = true;
        }
    }
}

QString TerrainAtCoordinateBatchManager::_stateToString(State state) const
{
    switch (state) {
    case State::Idle:
        return QStringLiteral("Idle");
    case State::Downloading:
        return QStringLiteral("Downloading");
    }
    return QStringLiteral("State unknown");
}

void TerrainAtCoordinateBatchManager::_coordinateHeights(bool success, QList<double> heights)
{
    _state = State::Idle;
    qCDebug(TerrainQueryLog) << "TerrainAtCoordinateBatchManager::_coordinateHeights signalled success:count" << success << heights.count();

    // Answers may add new requests (they queue behind this batch) or destroy other queries of
    // this batch (their entries are then marked and skipped).
    int offset = 0;
    for (int i = 0; i < _sentRequests.count(); i++) {
        const SentRequest request = _sentRequests[i];
        if (!_sentRequests[i].queryObjectDestroyed) {
            disconnect(request.terrainAtCoordinateQuery, &QObject::destroyed, this,
                       &TerrainAtCoordinateBatchManager::_queryObjectDestroyed);
            if (success) {
                qCDebug(TerrainQueryVerboseLog) << "TerrainAtCoordinateBatchManager::_coordinateHeights returned TerrainCoordinateQuery:count"
                                                << request.terrainAtCoordinateQuery << request.cCoord;
                request.terrainAtCoordinateQuery->_signalTerrainData(true, heights.mid(offset, request.cCoord));
            } else {
                request.terrainAtCoordinateQuery->_signalTerrainData(false, QList<double>());
            }
        }
        offset += request.cCoord;
    }
    _sentRequests.clear();

    // Also after a failed batch: the requests that wait behind it go out on the next timeout.
    if (!_requestQueue.isEmpty() && !_batchTimer.isActive()) {
        _batchTimer.start();
    }
}

// TerrainAtCoordinateQuery

TerrainAtCoordinateQuery::TerrainAtCoordinateQuery(bool autoDelete)
    : _autoDelete(autoDelete)
{
}

void TerrainAtCoordinateQuery::requestData(const QList<QGeoCoordinate>& coordinates)
{
    if (coordinates.isEmpty()) {
        return;
    }
    TerrainAtCoordinateBatchManager::instance()->addQuery(this, coordinates);
}

void TerrainAtCoordinateQuery::_signalTerrainData(bool success, const QList<double>& heights)
{
    emit terrainDataReceived(success, heights);
    if (_autoDelete) {
        deleteLater();
    }
}

// TerrainPathQuery

TerrainPathQuery::TerrainPathQuery(bool autoDelete)
    : _autoDelete(autoDelete)
    , _terrainQuery(this)
{
    (void)pathInfoMetaTypeId;
    (void)pathInfoListTypeId;
    connect(&_terrainQuery, &TerrainQueryInterface::pathHeightsReceived, this, &TerrainPathQuery::_pathHeights);
}

void TerrainPathQuery::requestData(const QGeoCoordinate& fromCoord, const QGeoCoordinate& toCoord)
{
    _terrainQuery.requestPathHeights(fromCoord, toCoord);
}

void TerrainPathQuery::_pathHeights(bool success, double distanceBetween, double finalDistanceBetween, QList<double> heights)
{
    PathHeightInfo_t pathHeightInfo;
    pathHeightInfo.distanceBetween      = distanceBetween;
    pathHeightInfo.finalDistanceBetween = finalDistanceBetween;
    pathHeightInfo.heights              = heights;
    emit terrainDataReceived(success, pathHeightInfo);
    if (_autoDelete) {
        deleteLater();
    }
}

// TerrainPolyPathQuery

TerrainPolyPathQuery::TerrainPolyPathQuery(bool autoDelete)
    : _autoDelete(autoDelete)
    , _pathQuery(false)
{
    _pathQuery.setParent(this);
    connect(&_pathQuery, &TerrainPathQuery::terrainDataReceived, this, &TerrainPolyPathQuery::_terrainDataReceived);
}

void TerrainPolyPathQuery::requestData(const QList<QGeoCoordinate>& polyPath)
{
    qCDebug(TerrainQueryLog) << "TerrainPolyPathQuery::requestData count" << polyPath.count();
    _rgCoords = polyPath;
    _curIndex = 0;
    _rgPathHeightInfo.clear();
    if (_rgCoords.count() < 2) {
        return;
    }
    _pathQuery.requestData(_rgCoords[0], _rgCoords[1]);
}

void TerrainPolyPathQuery::_terrainDataReceived(bool success, const TerrainPathQuery::PathHeightInfo_t& pathHeightInfo)
{
    qCDebug(TerrainQueryLog) << "TerrainPolyPathQuery::_terrainDataReceived success:_curIndex" << success << _curIndex;

    if (!success) {
        _rgPathHeightInfo.clear();
        emit terrainDataReceived(false, QList<TerrainPathQuery::PathHeightInfo_t>());
        if (_autoDelete) {
            deleteLater();
        }
        return;
    }

    _rgPathHeightInfo.append(pathHeightInfo);
    if (++_curIndex < _rgCoords.count() - 1) {
        _pathQuery.requestData(_rgCoords[_curIndex], _rgCoords[_curIndex + 1]);
    } else {
        qCDebug(TerrainQueryLog) << "TerrainPolyPathQuery::_terrainDataReceived complete";
        emit terrainDataReceived(true, _rgPathHeightInfo);
        if (_autoDelete) {
            deleteLater();
        }
    }
}
