#pragma once

#include "MAVLinkLib.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QVector>

class Fact;
class Vehicle;

/// The vehicle's last OBSTACLE_DISTANCE report (72 range sectors around it) for the obstacle
/// overlays, and switching collision prevention on and off through the parameter "CP_DIST".
class VehicleObjectAvoidance : public QObject
{
    Q_OBJECT

public:
    VehicleObjectAvoidance(Vehicle* vehicle, QObject* parent = nullptr);

    Q_PROPERTY(bool         available   READ available      NOTIFY objectAvoidanceChanged)
    Q_PROPERTY(bool         enabled     READ enabled        NOTIFY objectAvoidanceChanged)
    Q_PROPERTY(QList<int>   distances   READ distances      NOTIFY objectAvoidanceChanged)
    Q_PROPERTY(qreal        increment   READ increment      NOTIFY objectAvoidanceChanged)
    Q_PROPERTY(int          minDistance READ minDistance    NOTIFY objectAvoidanceChanged)
    Q_PROPERTY(int          maxDistance READ maxDistance    NOTIFY objectAvoidanceChanged)
    Q_PROPERTY(qreal        angleOffset READ angleOffset    NOTIFY objectAvoidanceChanged)
    Q_PROPERTY(int          gridSize    READ gridSize       NOTIFY objectAvoidanceChanged)

    /// Writes minDistance (cm) to "CP_DIST" when the vehicle has that parameter.
    Q_INVOKABLE void    start(int minDistance);
    /// Writes -1 to "CP_DIST" when the vehicle has that parameter.
    Q_INVOKABLE void    stop();
    /// Point i of the normalised grid; (0, 0) outside it.
    Q_INVOKABLE QPointF grid(int i);
    /// Normalised distance of point i; 0 outside the grid.
    Q_INVOKABLE qreal   distance(int i);

    bool        available() const   { return !_distances.isEmpty(); }
    bool        enabled();
    QList<int>  distances() const   { return _distances; }
    qreal       increment() const   { return _increment; }
    int         minDistance() const { return _minDistance; }
    int         maxDistance() const { return _maxDistance; }
    qreal       angleOffset() const { return _angleOffset; }
    int         gridSize() const    { return _gridPoints.count(); }

    void handleObstacleDistance(const mavlink_obstacle_distance_t& obstacleDistance);

signals:
    void objectAvoidanceChanged();

private:
    Fact* _collisionPreventionParameter();

    Vehicle*            _vehicle;
    QList<int>          _distances;
    QVector<QPointF>    _gridPoints;
    QVector<qreal>      _gridDistances;
    qreal               _increment      = 0;
    int                 _minDistance    = 0;
    int                 _maxDistance    = 0;
    qreal               _angleOffset    = 0;
};
