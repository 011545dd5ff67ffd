#pragma once

#include <QGeoPositionInfoSource>
#include <QTimer>

class MultiVehicleManager;
class Vehicle;

/// A position source that invents a slowly moving position: 0.5 m north-east and 0.1 m up per
/// second at the 1 s interval, starting at the first vehicle's home once one is known.
class SimulatedPosition : public QGeoPositionInfoSource
{
    Q_OBJECT

public:
    explicit SimulatedPosition(MultiVehicleManager* multiVehicleManager);

    QGeoPositionInfo lastKnownPosition(bool fromSatellitePositioningMethodsOnly = false) const override;
    PositioningMethods supportedPositioningMethods() const override { return AllPositioningMethods; }
    int  minimumUpdateInterval() const override { return 1000; }
    Error error() const override { return QGeoPositionInfoSource::NoError; }

public slots:
    void startUpdates() override;
    void stopUpdates() override;
    void requestUpdate(int timeout = 5000) override;

private slots:
    void _updatePosition();
    void _vehicleAdded(Vehicle* vehicle);
    void _vehicleHomePositionChanged(QGeoCoordinate home);

private:
    QTimer           _updateTimer;
    QGeoPositionInfo _lastPosition;
};
