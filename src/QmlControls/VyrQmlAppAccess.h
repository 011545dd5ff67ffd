#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class FactGroup;
class FirmwarePluginManager;
class VyrApplication;
class VyrToolbox;

// The few application services that the QML support objects reach, gathered in one place
// so that the QML-facing classes do not depend on how those services are spelled.

/// Whether the program runs with "--fake-mobile".
bool vyrQmlFakeMobile();

/// The application settings' language (a QLocale::Language value).
int vyrQmlLanguage();

/// The logging register's category names, sorted case-sensitively.
QStringList vyrQmlLoggingCategories();
void        vyrQmlSetCategoryLoggingOn(const QString& category, bool enable);
bool        vyrQmlCategoryLoggingOn(const QString& category);
/// Rebuilds the filter rules from the settings, keeping the command-line list.
void        vyrQmlUpdateLoggingFilterRules();

/// The MAVLink protocol tool's version-check flag and ground-station system id.
bool vyrQmlVersionCheckEnabled(VyrToolbox* toolbox);
void vyrQmlEnableVersionCheck(VyrToolbox* toolbox, bool enable);
int  vyrQmlSystemId(VyrToolbox* toolbox);
void vyrQmlSetSystemId(VyrToolbox* toolbox, int id);

/// The firmware classes the firmware plugin manager supports, and the vehicle classes of one.
QList<int> vyrQmlSupportedFirmwareClasses(FirmwarePluginManager* manager);
QList<int> vyrQmlSupportedVehicleClasses(FirmwarePluginManager* manager, int firmwareClass);

/// The application's RTK base-station fact group.
FactGroup* vyrQmlGpsRtkFactGroup(VyrApplication* app);
