#pragma once

#include "VyrVehicleAccess.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QPointer>

/// A scripted vehicle for the QML controllers: installed for its lifetime, it holds a
/// parameter table and records what the controllers asked of the vehicle.
class FakeVehicleAccess : public VyrVehicleAccess
{
public:
    explicit FakeVehicleAccess(bool withActiveVehicle = true);
    ~FakeVehicleAccess() override;

    /// Makes the real vehicle the active one, its parameter manager answering for parameters.
    void useVehicle(QObject* vehicle) { realActive = vehicle; _realParameters = true; }

    /// Adds a parameter Fact (owned by the fake) on a component; answers it.
    Fact* addParameter(int componentId, const QString& name, int type = 5 /* Int32 */);

    QObject*       activeVehicle() override;
    QObject*       offlineEditingVehicle() override;
    QObject*       uas(QObject* vehicle) override;
    QObject*       autopilotPlugin(QObject* vehicle) override;
    QGeoCoordinate coordinate(QObject* vehicle) override;
    int            defaultComponentId(QObject* vehicle) override;
    bool           parameterExists(QObject* vehicle, int componentId, const QString& name) override;
    Fact*          getParameter(QObject* vehicle, int componentId, const QString& name) override;
    void           refreshParameter(QObject* vehicle, int componentId, const QString& name) override;
    void           noteMissingParameter(int componentId, const QString& name) override;

    QObject                   active;
    QObject                   offline;
    QObject                   uasObject;
    QObject                   autopilotObject;
    bool                      hasActive = true;
    int                       defaultComponent = 1;
    QGeoCoordinate            vehicleCoordinate;
    QList<QPair<int, QString>> refreshed;
    QList<QPair<int, QString>> missing;
    /// When set, the active vehicle is this one (a real Vehicle) instead of the stand-in.
    QPointer<QObject>         realActive;

private:
    int _resolve(int componentId) const { return componentId == -1 ? defaultComponent : componentId; }

    bool                             _realParameters = false;
    QMap<QPair<int, QString>, Fact*> _parameters;
    QObject                          _factOwner;
};
