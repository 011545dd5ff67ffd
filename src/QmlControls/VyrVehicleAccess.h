#pragma once

#include <QGeoCoordinate>
#include <QObject>
#include <QString>

class Fact;

/// How the QML controllers reach the active vehicle and its parameters.
///
/// The controllers ask this object instead of the multi-vehicle manager, the vehicle and
/// its parameter manager directly, so that they can be exercised against a scripted vehicle.
/// Vehicles are handed around as QObject pointers.
class VyrVehicleAccess
{
public:
    virtual ~VyrVehicleAccess();

    /// The multi-vehicle manager's active vehicle; null when there is none.
    virtual QObject* activeVehicle() = 0;
    /// The multi-vehicle manager's offline-editing vehicle.
    virtual QObject* offlineEditingVehicle() = 0;

    virtual QObject*       uas(QObject* vehicle) = 0;
    virtual QObject*       autopilotPlugin(QObject* vehicle) = 0;
    virtual QGeoCoordinate coordinate(QObject* vehicle) = 0;
    virtual int            defaultComponentId(QObject* vehicle) = 0;

    /// The vehicle's parameter manager. Component -1 is the vehicle's default component.
    virtual bool  parameterExists(QObject* vehicle, int componentId, const QString& name) = 0;
    virtual Fact* getParameter(QObject* vehicle, int componentId, const QString& name) = 0;
    virtual void  refreshParameter(QObject* vehicle, int componentId, const QString& name) = 0;

    /// The application's missing-parameter list (one message for all of them).
    virtual void noteMissingParameter(int componentId, const QString& name) = 0;

    /// The access in use; the application's own unless a test installed another.
    static VyrVehicleAccess* instance();
    /// Installs access (not owned); null restores the application's own.
    static void setInstance(VyrVehicleAccess* access);
};
