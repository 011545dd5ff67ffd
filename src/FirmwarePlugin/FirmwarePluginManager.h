#pragma once

#include "FirmwarePlugin.h"
#include "VyrMAVLink.h"
#include "VyrToolbox.h"

#include <QList>
#include <QObject>

/// One firmware family's source of plugins. A factory registers itself, during static
/// initialisation, with FirmwarePluginFactoryRegister.
class FirmwarePluginFactory : public QObject
{
    Q_OBJECT

public:
    FirmwarePluginFactory();

    /// The family's plugin for the pair, or null when this factory does not serve it.
    virtual FirmwarePlugin* firmwarePluginForAutopilot(MAV_AUTOPILOT autopilotType, MAV_TYPE vehicleType) = 0;
    virtual QList<FirmwareClass_t> supportedFirmwareClasses() const = 0;
    /// All vehicle classes unless the family says otherwise.
    virtual QList<VyrMAVLink::VehicleClass_t> supportedVehicleClasses() const;
};

/// The process-wide list of factories, in registration order. Created on first use, never
/// deleted; factories never leave it.
///
/// The built-in families join on the first look-up, in this fixed order: ArduPilot, then PX4.
/// A factory that other code registers before that (a custom build, a test) comes first and so
/// serves its firmware classes in their place.
class FirmwarePluginFactoryRegister : public QObject
{
    Q_OBJECT

public:
    static FirmwarePluginFactoryRegister* instance();

    void addFactory(FirmwarePluginFactory* factory) { _factoryList.append(factory); }
    QList<FirmwarePluginFactory*> factories();

private:
    void _addBuiltInFactories();

    QList<FirmwarePluginFactory*> _factoryList;
    bool                          _builtInFactoriesAdded = false;
};

/// Picks the firmware plugin of an autopilot and vehicle type from the registered factories;
/// anything no factory claims gets the one generic plugin.
class FirmwarePluginManager : public VyrTool
{
    Q_OBJECT

public:
    FirmwarePluginManager(VyrApplication* app, VyrToolbox* toolbox);
    ~FirmwarePluginManager() override;

    void setToolbox(VyrToolbox* toolbox) override;

    /// Never null.
    FirmwarePlugin*                     firmwarePluginForAutopilot  (MAV_AUTOPILOT autopilotType, MAV_TYPE vehicleType);
    QList<FirmwareClass_t>              supportedFirmwareClasses    ();
    QList<VyrMAVLink::VehicleClass_t>   supportedVehicleClasses     (FirmwareClass_t firmwareClass);

private:
    FirmwarePluginFactory* _findPluginFactory(FirmwareClass_t firmwareClass);

    FirmwarePlugin*         _genericPlugin = nullptr;
    QList<FirmwareClass_t>  _firmwareClassCache;
};
