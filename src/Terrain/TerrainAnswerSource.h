#pragma once

#include <QGeoCoordinate>
#include <QList>
#include <QObject>

/// Terrain heights along one straight path: samples from the start to the end, distanceBetween
/// metres apart except the last two, which are finalDistanceBetween apart.
struct TerrainPathHeights
{
    double          distanceBetween      = 0;
    double          finalDistanceBetween = 0;
    QList<double>   heights;
};
Q_DECLARE_METATYPE(TerrainPathHeights)

/// One pending answer to a height request at coordinates. It emits terrainDataReceived exactly
/// once (from the event loop, never from inside the request call) and then deletes itself
/// (deferred). A requester that loses interest disconnects from it; it is never deleted by the
/// requester.
class TerrainCoordinateAnswer : public QObject
{
    Q_OBJECT

public:
    explicit TerrainCoordinateAnswer(QObject* parent = nullptr) : QObject(parent) {}

    /// Emits the answer and schedules the deletion.
    void deliver(bool success, const QList<double>& heights);

signals:
    /// On success one height (metres AMSL) per requested coordinate, in request order.
    void terrainDataReceived(bool success, QList<double> heights);
};

/// One pending answer to a height request along a path; same life cycle as above.
class TerrainPathAnswer : public QObject
{
    Q_OBJECT

public:
    explicit TerrainPathAnswer(QObject* parent = nullptr) : QObject(parent) {}

    void deliver(bool success, const TerrainPathHeights& pathHeights);

signals:
    void terrainDataReceived(bool success, TerrainPathHeights pathHeights);
};

/// Where plan items and flight path segments ask for terrain heights. The program installs the
/// terrain queries' source at start-up (TerrainQueryAnswerSource); tests install their own. While
/// none is installed every request fails (terrain unknown) on the next pass of the event loop.
class TerrainAnswerSource
{
public:
    virtual ~TerrainAnswerSource() = default;

    /// The installed source; the failing source while none is installed.
    static TerrainAnswerSource* instance();
    /// Installs source (not owned); nullptr goes back to the failing source.
    static void setInstance(TerrainAnswerSource* source);

    /// Heights at the coordinates. The answer object has no parent and deletes itself.
    virtual TerrainCoordinateAnswer* requestCoordinateHeights(const QList<QGeoCoordinate>& coordinates) = 0;
    /// Heights along the straight path from one coordinate to another.
    virtual TerrainPathAnswer*       requestPathHeights(const QGeoCoordinate& fromCoord, const QGeoCoordinate& toCoord) = 0;
};

/// A source whose every request fails (terrain unknown) on the next pass of the event loop.
class UnavailableTerrainAnswerSource : public TerrainAnswerSource
{
public:
    TerrainCoordinateAnswer* requestCoordinateHeights(const QList<QGeoCoordinate>& coordinates) override;
    TerrainPathAnswer*       requestPathHeights(const QGeoCoordinate& fromCoord, const QGeoCoordinate& toCoord) override;
};
