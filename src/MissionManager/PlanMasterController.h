#pragma once

#include "MissionController.h"
#include "Vehicle.h"

#include <QObject>

class VyrToolbox;

/// One plan: its controller vehicle (the offline editing vehicle that stands for the kind of
/// vehicle being planned for), its manager vehicle (whose plan managers transfer the plan) and
/// its mission element. The QObject parent of every plan item.
///
/// This holds what the plan items read; the plan transfer sequencing, plan files, geofence and
/// rally point elements and plan creators build on it.
class PlanMasterController : public QObject
{
    Q_OBJECT

public:
    /// Uses the application's tools.
    explicit PlanMasterController(QObject* parent = nullptr);
    /// Uses the tools of toolbox (a program without the application object: tests, tools).
    explicit PlanMasterController(VyrToolbox* toolbox, QObject* parent = nullptr);
    ~PlanMasterController() override;

    Q_PROPERTY(bool                 flyView             READ flyView            WRITE setFlyView)
    Q_PROPERTY(Vehicle*             controllerVehicle   READ controllerVehicle  CONSTANT)
    Q_PROPERTY(Vehicle*             managerVehicle      READ managerVehicle     NOTIFY managerVehicleChanged)
    Q_PROPERTY(MissionController*   missionController   READ missionController  CONSTANT)
    Q_PROPERTY(bool                 offline             READ offline            NOTIFY offlineChanged)

    VyrToolbox*         toolbox() const             { return _toolbox; }
    bool                flyView() const             { return _flyView; }
    void                setFlyView(bool flyView)    { _flyView = flyView; }
    /// The offline editing vehicle created with this controller; never null, never changes.
    Vehicle*            controllerVehicle() const   { return _controllerVehicle; }
    /// The active vehicle, or the controller vehicle while none is connected; never null.
    Vehicle*            managerVehicle() const      { return _managerVehicle; }
    MissionController*  missionController()         { return &_missionController; }
    /// True while the manager vehicle is the controller vehicle.
    bool                offline() const             { return _offline; }

signals:
    void offlineChanged         (bool offlineEditing);
    void managerVehicleChanged  (Vehicle* managerVehicle);

private:
    void _init();

    VyrToolbox*         _toolbox            = nullptr;
    Vehicle*            _controllerVehicle  = nullptr;
    Vehicle*            _managerVehicle     = nullptr;
    bool                _flyView            = true;
    bool                _offline            = true;
    MissionController   _missionController;
};
