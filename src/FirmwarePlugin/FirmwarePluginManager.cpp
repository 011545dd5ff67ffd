#include "FirmwarePluginManager.h"

#include "APMFirmwarePlugin.h"
#include "PX4FirmwarePlugin.h"

FirmwarePluginFactory::FirmwarePluginFactory()
{
    FirmwarePluginFactoryRegister::instance()->addFactory(this);
}

QList<VyrMAVLink::VehicleClass_t> FirmwarePluginFactory::supportedVehicleClasses() const
{
    return VyrMAVLink::allVehicleClasses();
}

FirmwarePluginFactoryRegister* FirmwarePluginFactoryRegister::instance()
{
    // Deliberately never deleted: static factories of other files may register before or
    // look up after any static destructor of this file.
    static FirmwarePluginFactoryRegister* instance = new FirmwarePluginFactoryRegister();
    return instance;
}

QList<FirmwarePluginFactory*> FirmwarePluginFactoryRegister::factories()
{
    if (!_builtInFactoriesAdded) {
        _builtInFactoriesAdded = true;
        _addBuiltInFactories();
    }
    return _factoryList;
}

void FirmwarePluginFactoryRegister::_addBuiltInFactories()
{
    // Made here rather than as static objects of their own files, so that the order is fixed
    // and no linker drops them. Each factory's constructor appends it to this register.
    // ArduPilot's family comes first, then PX4.
    new APMFirmwarePluginFactory();
    new PX4FirmwarePluginFactory();
}

FirmwarePluginManager::FirmwarePluginManager(VyrApplication* app, VyrToolbox* toolbox)
    : VyrTool(app, toolbox)
{
}

FirmwarePluginManager::~FirmwarePluginManager()
{
    delete _genericPlugin;
}

void FirmwarePluginManager::setToolbox(VyrToolbox* toolbox)
{
    VyrTool::setToolbox(toolbox);
}

namespace {

/// The factory that serves the firmware class of this value. The value is compared as a number:
/// an autopilot byte from a vehicle need not be one the class type names, and is never made one.
FirmwarePluginFactory* findPluginFactory(int firmwareClass)
{
    const QList<FirmwarePluginFactory*> factories = FirmwarePluginFactoryRegister::instance()->factories();
    for (FirmwarePluginFactory* factory : factories) {
        const QList<FirmwareClass_t> classes = factory->supportedFirmwareClasses();
        for (const FirmwareClass_t supported : classes) {
            if (static_cast<int>(supported) == firmwareClass) {
                return factory;
            }
        }
    }
    return nullptr;
}

} // namespace

FirmwarePluginFactory* FirmwarePluginManager::_findPluginFactory(FirmwareClass_t firmwareClass)
{
    return findPluginFactory(static_cast<int>(firmwareClass));
}

FirmwarePlugin* FirmwarePluginManager::firmwarePluginForAutopilot(MAV_AUTOPILOT autopilotType, MAV_TYPE vehicleType)
{
    // The firmware class values are the MAV_AUTOPILOT values of the families.
    FirmwarePluginFactory* factory = findPluginFactory(static_cast<int>(autopilotType));
    if (factory) {
        FirmwarePlugin* plugin = factory->firmwarePluginForAutopilot(autopilotType, vehicleType);
        if (plugin) {
            return plugin;
        }
    }
    if (!_genericPlugin) {
        _genericPlugin = new FirmwarePlugin();
    }
    return _genericPlugin;
}

QList<FirmwareClass_t> FirmwarePluginManager::supportedFirmwareClasses()
{
    if (_firmwareClassCache.isEmpty()) {
        const QList<FirmwarePluginFactory*> factories = FirmwarePluginFactoryRegister::instance()->factories();
        // A class that an earlier factory serves is listed once: that factory serves it.
        for (FirmwarePluginFactory* factory : factories) {
            for (FirmwareClass_t firmwareClass : factory->supportedFirmwareClasses()) {
                if (!_firmwareClassCache.contains(firmwareClass)) {
                    _firmwareClassCache.append(firmwareClass);
                }
            }
        }
        _firmwareClassCache.append(FirmwareClassGeneric);
    }
    return _firmwareClassCache;
}

QList<VyrMAVLink::VehicleClass_t> FirmwarePluginManager::supportedVehicleClasses(FirmwareClass_t firmwareClass)
{
    FirmwarePluginFactory* factory = _findPluginFactory(firmwareClass);
    if (factory) {
        return factory->supportedVehicleClasses();
    }
    if (firmwareClass != FirmwareClassGeneric) {
        qWarning() << "Request for unknown firmware plugin factory" << int(firmwareClass);
        return QList<VyrMAVLink::VehicleClass_t>();
    }
    QList<VyrMAVLink::VehicleClass_t> classes = VyrMAVLink::allVehicleClasses();
    classes.removeAll(VyrMAVLink::Generic);
    return classes;
}
