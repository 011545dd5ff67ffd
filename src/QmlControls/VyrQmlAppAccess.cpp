/*
 * Forwards each call to the application object, the logging register, the MAVLink protocol tool or
 * the firmware plugin manager, and keeps no state of its own. The functions that take a pointer
 * accept null: getters then return false, 0, null or an empty list, and setters do nothing. The
 * protocol tool is checked as well as the toolbox. Enum values leave here as plain ints, so
 * callers need none of the enum headers.
 */
#include "VyrQmlAppAccess.h"

#include "AppSettings.h"
#include "FirmwarePluginManager.h"
#include "GPSRTKFactGroup.h"
#include "MAVLinkProtocol.h"
#include "VyrApplication.h"
#include "VyrLoggingCategory.h"
#include "VyrToolbox.h"

#include <QLocale>

bool vyrQmlFakeMobile()
{
    const VyrApplication* app = VyrApplication::instance();
    return app && app->fakeMobile();
}

int vyrQmlLanguage()
{
    // The language setting is written to the store the moment it changes, so the stored
    // value is the fact's value, and it is there before the settings manager exists.
    return AppSettings::_qLocaleLanguageEarlyAccess();
}

QStringList vyrQmlLoggingCategories()
{
    return VyrLoggingCategoryRegister::instance()->registeredCategories();
}

void vyrQmlSetCategoryLoggingOn(const QString& category, bool enable)
{
    VyrLoggingCategoryRegister::instance()->setCategoryLoggingOn(category, enable);
}

bool vyrQmlCategoryLoggingOn(const QString& category)
{
    return VyrLoggingCategoryRegister::instance()->categoryLoggingOn(category);
}

void vyrQmlUpdateLoggingFilterRules()
{
    VyrLoggingCategoryRegister::instance()->setFilterRulesFromSettings(QString());
}

bool vyrQmlVersionCheckEnabled(VyrToolbox* toolbox)
{
    // The conditional binds more loosely than &&, so both pointers are tested first. False
    // therefore means either "switched off" or "no protocol tool yet".
    return toolbox && toolbox->mavlinkProtocol() ? toolbox->mavlinkProtocol()->versionCheckEnabled() : false;
}

void vyrQmlEnableVersionCheck(VyrToolbox* toolbox, bool enable)
{
    if (toolbox && toolbox->mavlinkProtocol()) {
        toolbox->mavlinkProtocol()->enableVersionCheck(enable);
    }
}

int vyrQmlSystemId(VyrToolbox* toolbox)
{
    // 0 is the answer when there is no protocol tool to ask.
    return toolbox && toolbox->mavlinkProtocol() ? toolbox->mavlinkProtocol()->systemId() : 0;
}

void vyrQmlSetSystemId(VyrToolbox* toolbox, int id)
{
    if (toolbox && toolbox->mavlinkProtocol()) {
        toolbox->mavlinkProtocol()->setSystemId(id);
    }
}

QList<int> vyrQmlSupportedFirmwareClasses(FirmwarePluginManager* manager)
{
    QList<int> classes;
    if (manager) {
        for (FirmwareClass_t firmwareClass : manager->supportedFirmwareClasses()) {
            classes.append(static_cast<int>(firmwareClass));
        }
    }
    return classes;
}

QList<int> vyrQmlSupportedVehicleClasses(FirmwarePluginManager* manager, int firmwareClass)
{
    QList<int> classes;
    if (manager) {
        // The cast reverses the one in vyrQmlSupportedFirmwareClasses, so an entry of that list
        // reaches the manager as the enum value it came from.
        for (VyrMAVLink::VehicleClass_t vehicleClass : manager->supportedVehicleClasses(static_cast<FirmwareClass_t>(firmwareClass))) {
            classes.append(static_cast<int>(vehicleClass));
        }
    }
    return classes;
}

FactGroup* vyrQmlGpsRtkFactGroup(VyrApplication* app)
{
    return app ? app->gpsRtkFactGroup() : nullptr;
}
