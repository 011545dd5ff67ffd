/*
 * Defines the mode table, the parameter renames and the few fixed answers in which a rover differs
 * from the common ArduPilot plugin. The constructor registers the modes with each plugin object,
 * while the rename table is static, filled by the first object and shared by later ones.
 */
#include "ArduRoverFirmwarePlugin.h"

#include "VehicleUserFeedback.h"

bool                                                ArduRoverFirmwarePlugin::_remapParamNameIntialized = false;
FirmwarePlugin::RemapParamNameMajorVersionMap_t     ArduRoverFirmwarePlugin::_remapParamName;

ArduRoverFirmwarePlugin::ArduRoverFirmwarePlugin(QObject* parent)
    : APMFirmwarePlugin(parent)
{
    const QMap<uint32_t, QString> names = {
        { 0,  QStringLiteral("Manual") },   { 1,  QStringLiteral("Acro") },
        { 3,  QStringLiteral("Steering") }, { 4,  QStringLiteral("Hold") },
        { 5,  QStringLiteral("Loiter") },   { 7,  QStringLiteral("Simple") },
        { 10, QStringLiteral("Auto") },     { 11, QStringLiteral("RTL") },
        { 12, QStringLiteral("Smart RTL") },{ 15, QStringLiteral("Guided") },
        { 16, QStringLiteral("Initializing") },
    };
    QList<APMCustomMode*> modes;
    // Every number listed here needs an entry in names above. Mode 16 is the one built with false
    // as its second argument.
    for (uint32_t mode : { 0, 1, 3, 4, 5, 7, 10, 11, 12, 15, 16 }) {
        modes.append(new APMCustomMode(mode, mode != 16, names));
    }
    _setSupportedModes(modes);

    if (!_remapParamNameIntialized) {
        // The outer key is the major version, the inner one the minor: [3][5] holds the renames
        // for 3.5.
        RemapParamNameMap_t& v35 = _remapParamName[3][5];
        v35[QStringLiteral("BATT_ARM_VOLT")]  = QStringLiteral("ARMING_VOLT_MIN");
        v35[QStringLiteral("BATT2_ARM_VOLT")] = QStringLiteral("ARMING_VOLT2_MIN");
        _remapParamNameIntialized = true;
    }
}

int ArduRoverFirmwarePlugin::remapParamNameHighestMinorVersion(int majorVersion) const
{
    // Must agree with the highest minor version filled in the constructor; -1 stands for a major
    // version without renames.
    return majorVersion == 3 ? 5 : -1;
}

void ArduRoverFirmwarePlugin::guidedModeChangeAltitude(Vehicle* /*vehicle*/, double /*altitudeChange*/, bool /*pauseVehicle*/)
{
    VehicleUserFeedback::instance()->showAppMessage(QStringLiteral("Change altitude not supported."));
}

bool ArduRoverFirmwarePlugin::supportsNegativeThrust(Vehicle* /*vehicle*/)
{
    return true;
}

QString ArduRoverFirmwarePlugin::offlineEditingParamFile(Vehicle* /*vehicle*/)
{
    return QStringLiteral(":/FirmwarePlugin/APM/Rover.OfflineEditing.params");
}
