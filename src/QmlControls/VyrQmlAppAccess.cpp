#include "VyrQmlAppAccess.h"

#include <QLocale>

// TODO(startup): application object and logging register.
bool vyrQmlFakeMobile()
{
    return false;
}

// TODO(settings): the application settings' language fact.
int vyrQmlLanguage()
{
    return QLocale::AnyLanguage;
}

QStringList vyrQmlLoggingCategories()
{
    return QStringList();
}

void vyrQmlSetCategoryLoggingOn(const QString&, bool)
{
}

bool vyrQmlCategoryLoggingOn(const QString&)
{
    return false;
}

void vyrQmlUpdateLoggingFilterRules()
{
}

// TODO(protocol): MAVLinkProtocol::versionCheckEnabled / enableVersionCheck / systemId / setSystemId.
bool vyrQmlVersionCheckEnabled(VyrToolbox*)
{
    return false;
}

void vyrQmlEnableVersionCheck(VyrToolbox*, bool)
{
}

int vyrQmlSystemId(VyrToolbox*)
{
    return 255;
}

void vyrQmlSetSystemId(VyrToolbox*, int)
{
}

// Firmware plugins (subsystem 6) are not built yet: no firmware class is reported.
QList<int> vyrQmlSupportedFirmwareClasses(FirmwarePluginManager*)
{
    return QList<int>();
}

QList<int> vyrQmlSupportedVehicleClasses(FirmwarePluginManager*, int)
{
    return QList<int>();
}

// TODO(startup): VyrApplication's RTK base-station fact group.
FactGroup* vyrQmlGpsRtkFactGroup(VyrApplication*)
{
    return nullptr;
}
