#pragma once

#include "ActuatorGeometry.h"

#include <QList>
#include <QMap>
#include <QPointF>
#include <QQuickImageProvider>

#include <memory>

class VyrPalette;

namespace GeometryImage {

/// The airframe top view of the actuator page, registered as the image provider "actuators".
/// Records and the motor markers of the last drawing are kept per vehicle: the image id is
/// "geometry/<vehicle id>/<refresh flag>".
class VehicleGeometryImageProvider : public QQuickImageProvider
{
public:
    struct MotorMarker {
        ActuatorGeometry::Type type = ActuatorGeometry::Type::Motor;
        int     index = 0;
        QPointF position;
        float   radius = 0.f;
    };

    static VehicleGeometryImageProvider* instance();
    /// A provider to hand to a QML engine (which takes ownership of it): it draws through
    /// instance(), which itself lives for the life of the process.
    static QQuickImageProvider* createEngineProvider();
    ~VehicleGeometryImageProvider() override;

    QPixmap requestPixmap(const QString& id, QSize* size, const QSize& requestedSize) override;

    /// Draws the vehicle's records at the given size and records its motor markers.
    QPixmap drawVehicle(int vehicleId, const QSize& size);

    QList<ActuatorGeometry>& actuators(int vehicleId) { return _vehicles[vehicleId].actuators; }
    const QList<MotorMarker>& markers(int vehicleId)  { return _vehicles[vehicleId].markers; }
    int getHighlightedMotorIndexAtPos(int vehicleId, const QPointF& position);
    void removeVehicle(int vehicleId) { _vehicles.remove(vehicleId); }

    /// The vehicle id an image id names, -1 when none.
    static int vehicleIdFromImageId(const QString& id);

private:
    VehicleGeometryImageProvider();

    struct VehicleRecords {
        QList<ActuatorGeometry> actuators;
        QList<MotorMarker>      markers;
    };

    QMap<int, VehicleRecords>   _vehicles;
    std::unique_ptr<VyrPalette> _palette;
};

} // namespace GeometryImage
