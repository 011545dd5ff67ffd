#pragma once

#include <QGeoCoordinate>
#include <QObject>
#include <QVariantList>

class Vehicle;

/// The path the vehicle flies while armed, thinned so that a straight stretch keeps one
/// segment; every recorded step adds to the vehicle's flight distance.
class TrajectoryPoints : public QObject
{
    Q_OBJECT

public:
    TrajectoryPoints(Vehicle* vehicle, QObject* parent = nullptr);

    Q_INVOKABLE QVariantList list() const { return _recordedPoints; }

    void beginRecording();
    void endRecording();

public slots:
    void clear();

signals:
    void pointAdded(QGeoCoordinate coordinate);
    void updateLastPoint(QGeoCoordinate coordinate);
    void pointsCleared();

private slots:
    void _vehicleCoordinateChanged(QGeoCoordinate coordinate);

private:
    static constexpr double kDistanceTolerance  = 2.0;  ///< metres a step must exceed
    static constexpr double kAzimuthTolerance   = 1.5;  ///< degrees a step may turn and still replace

    Vehicle*                _vehicle;
    QVariantList            _recordedPoints;
    QGeoCoordinate          _lastRecordedPoint;
    double                  _lastSegmentAzimuth = qQNaN();
    QMetaObject::Connection _coordinateConnection;
};
