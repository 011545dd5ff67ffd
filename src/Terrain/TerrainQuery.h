#pragma once

#include <QGeoCoordinate>
#include <QList>
#include <QLoggingCategory>
#include <QMetaType>
#include <QObject>
#include <QPointer>

#include "ProtocolTimer.h"
#include "TerrainTileManager.h"

/// The asynchronous terrain height request interface of a terrain source. Answers arrive as the
/// signals below (heights in metres above mean sea level).
class TerrainQueryInterface : public QObject
{
    Q_OBJECT

public:
    explicit TerrainQueryInterface(QObject* parent = nullptr) : QObject(parent) {}

    virtual void requestCoordinateHeights(const QList<QGeoCoordinate>& coordinates) = 0;
    virtual void requestPathHeights(const QGeoCoordinate& fromCoord, const QGeoCoordinate& toCoord) = 0;
    virtual void requestCarpetHeights(const QGeoCoordinate& swCoord, const QGeoCoordinate& neCoord, bool statsOnly) = 0;

signals:
    void coordinateHeightsReceived(bool success, QList<double> heights);
    void pathHeightsReceived(bool success, double distanceBetween, double finalDistanceBetween, QList<double> heights);
    void carpetHeightsReceived(bool success, double minHeight, double maxHeight, QList<QList<double>> carpet);
};

/// The back-end that answers from the terrain tile manager's elevation tiles.
class TerrainOfflineAirMapQuery : public TerrainQueryInterface
{
    Q_OBJECT

public:
    explicit TerrainOfflineAirMapQuery(QObject* parent = nullptr);

    void requestCoordinateHeights(const QList<QGeoCoordinate>& coordinates) override;
    void requestPathHeights(const QGeoCoordinate& fromCoord, const QGeoCoordinate& toCoord) override;
    /// Not supported: warns and never answers.
    void requestCarpetHeights(const QGeoCoordinate& swCoord, const QGeoCoordinate& neCoord, bool statsOnly) override;
};

class TerrainAtCoordinateQuery;

/// Merges the requests of all TerrainAtCoordinateQuery objects into batches: a request starts a
/// 500 ms timer, and when it fires the queued requests go out together, whole, until a batch
/// holds more than 50 coordinates. One batch is under way at a time.
class TerrainAtCoordinateBatchManager : public QObject
{
    Q_OBJECT

public:
    TerrainAtCoordinateBatchManager();

    /// The process-wide batch manager, created on first use.
    static TerrainAtCoordinateBatchManager* instance();

    void addQuery(TerrainAtCoordinateQuery* terrainAtCoordinateQuery, const QList<QGeoCoordinate>& coordinates);

    static constexpr int batchTimeoutMSecs   = 500;
    static constexpr int batchCoordinateLimit = 50;

    int  queuedRequestCount() const { return _requestQueue.count(); }
    bool isDownloading() const { return _state == State::Downloading; }

private slots:
    void _sendNextBatch();
    void _queryObjectDestroyed(QObject* elevationProvider);
    void _coordinateHeights(bool success, QList<double> heights);

private:
    enum class State { Idle, Downloading };

    struct QueuedRequest {
        TerrainAtCoordinateQuery*   terrainAtCoordinateQuery;
        QList<QGeoCoordinate>       coordinates;
    };

    struct SentRequest {
        TerrainAtCoordinateQuery*   terrainAtCoordinateQuery;
        bool                        queryObjectDestroyed;
        int                         cCoord;
    };

    QString _stateToString(State state) const;

    QList<QueuedRequest>        _requestQueue;
    QList<SentRequest>          _sentRequests;
    State                       _state = State::Idle;
    ProtocolTimer               _batchTimer;
    TerrainOfflineAirMapQuery   _terrainQuery;
};

/// Terrain heights at a list of coordinates, batched with the requests of other queries.
class TerrainAtCoordinateQuery : public QObject
{
    Q_OBJECT

public:
    explicit TerrainAtCoordinateQuery(bool autoDelete);

    /// Asks once; an empty list is ignored (never answered).
    void requestData(const QList<QGeoCoordinate>& coordinates);

    /// Used by the batch manager to hand over this query's answer.
    void _signalTerrainData(bool success, const QList<double>& heights);

signals:
    /// On success one height per coordinate, in order; on failure an empty list.
    void terrainDataReceived(bool success, QList<double> heights);

private:
    bool _autoDelete;
};

/// Terrain heights sampled along the straight path between two coordinates.
class TerrainPathQuery : public QObject
{
    Q_OBJECT

public:
    struct PathHeightInfo_t {
        double          distanceBetween      = 0;   ///< spacing of consecutive samples
        double          finalDistanceBetween = 0;   ///< spacing of the last two samples
        QList<double>   heights;                    ///< from the start to the end point
    };

    explicit TerrainPathQuery(bool autoDelete);

    void requestData(const QGeoCoordinate& fromCoord, const QGeoCoordinate& toCoord);

signals:
    /// On failure heights is empty while both distances are still given.
    void terrainDataReceived(bool success, const TerrainPathQuery::PathHeightInfo_t& pathHeightInfo);

private slots:
    void _pathHeights(bool success, double distanceBetween, double finalDistanceBetween, QList<double> heights);

private:
    bool                        _autoDelete;
    TerrainOfflineAirMapQuery   _terrainQuery;
};

Q_DECLARE_METATYPE(TerrainPathQuery::PathHeightInfo_t)

/// Terrain heights along every leg of a polyline, asked leg after leg.
class TerrainPolyPathQuery : public QObject
{
    Q_OBJECT

public:
    explicit TerrainPolyPathQuery(bool autoDelete);

    /// polyPath holds at least two coordinates.
    void requestData(const QList<QGeoCoordinate>& polyPath);

signals:
    /// On success one entry per leg (leg i from coordinate i to i + 1); on failure an empty list.
    void terrainDataReceived(bool success, const QList<TerrainPathQuery::PathHeightInfo_t>& rgPathHeightInfo);

private slots:
    void _terrainDataReceived(bool success, const TerrainPathQuery::PathHeightInfo_t& pathHeightInfo);

private:
    bool                                        _autoDelete;
    int                                         _curIndex = 0;
    QList<QGeoCoordinate>                       _rgCoords;
    QList<TerrainPathQuery::PathHeightInfo_t>   _rgPathHeightInfo;
    TerrainPathQuery                            _pathQuery;
};
