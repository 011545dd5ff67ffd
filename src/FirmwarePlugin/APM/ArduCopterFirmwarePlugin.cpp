/*
 * Gives the base class ArduCopter's flight modes and parameter name remaps, and answers questions
 * about a vehicle from its parameters or instance data. The mode list is built for each plugin
 * object, while the remap table is static, filled by the first object constructed and shared by
 * later ones. Landing is requested by mode name, so the text used there has to match the
 * constructor's name table.
 */
#include "ArduCopterFirmwarePlugin.h"

#include "VehicleUserFeedback.h"

#include "Fact.h"
#include "ParameterManager.h"
#include "Vehicle.h"

bool                                                ArduCopterFirmwarePlugin::_remapParamNameIntialized = false;
FirmwarePlugin::RemapParamNameMajorVersionMap_t     ArduCopterFirmwarePlugin::_remapParamName;

ArduCopterFirmwarePlugin::ArduCopterFirmwarePlugin(QObject* parent)
    : APMFirmwarePlugin(parent)
{
    // Keys are the custom mode numbers the vehicle reports, so a wrong key would show one mode
    // under another's name. The numbering has gaps, for example at 8 and 10.
    const QMap<uint32_t, QString> names = {
        { 0,  QStringLiteral("Stabilize") },     { 1,  QStringLiteral("Acro") },
        { 2,  QStringLiteral("Altitude Hold") }, { 3,  QStringLiteral("Auto") },
        { 4,  QStringLiteral("Guided") },        { 5,  QStringLiteral("Loiter") },
        { 6,  QStringLiteral("RTL") },           { 7,  QStringLiteral("Circle") },
        { 9,  QStringLiteral("Land") },          { 11, QStringLiteral("Drift") },
        { 13, QStringLiteral("Sport") },         { 14, QStringLiteral("Flip") },
        { 15, QStringLiteral("Autotune") },      { 16, QStringLiteral("Position Hold") },
        { 17, QStringLiteral("Brake") },         { 18, QStringLiteral("Throw") },
        { 19, QStringLiteral("Avoid ADSB") },    { 20, QStringLiteral("Guided No GPS") },
        { 21, QStringLiteral("Smart RTL") },     { 22, QStringLiteral("Flow Hold") },
        { 24, QStringLiteral("ZigZag") },
    };
    QList<APMCustomMode*> modes;
    // Lists the numbers one by one because of the gaps. A new mode has to be added both here and
    // in the name table above.
    for (uint32_t mode : { 0, 1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 24 }) {
        modes.append(new APMCustomMode(mode, true, names));
    }
    _setSupportedModes(modes);

    // The table is static, so a second plugin object skips this block. The flag is set last, once
    // every entry is in place.
    if (!_remapParamNameIntialized) {
        // Subscripting creates the map for major 3, minor 6 on first use, and the reference then
        // fills it in place. Each entry leads from the key name to the name filed for that
        // version.
        RemapParamNameMap_t& v36 = _remapParamName[3][6];
        v36[QStringLiteral("BATT_AMP_PERVLT")]  = QStringLiteral("BATT_AMP_PERVOL");
        v36[QStringLiteral("BATT2_AMP_PERVLT")] = QStringLiteral("BATT2_AMP_PERVOL");
        v36[QStringLiteral("BATT_LOW_MAH")]     = QStringLiteral("FS_BATT_MAH");
        v36[QStringLiteral("BATT_LOW_VOLT")]    = QStringLiteral("FS_BATT_VOLTAGE");
        v36[QStringLiteral("BATT_FS_LOW_ACT")]  = QStringLiteral("FS_BATT_ENABLE");
        v36[QStringLiteral("PSC_ACCZ_P")]       = QStringLiteral("ACCEL_Z_P");
        v36[QStringLiteral("PSC_ACCZ_I")]       = QStringLiteral("ACCEL_Z_I");

        RemapParamNameMap_t& v37 = _remapParamName[3][7];
        v37[QStringLiteral("BATT_ARM_VOLT")]    = QStringLiteral("ARMING_VOLT_MIN");
        v37[QStringLiteral("BATT2_ARM_VOLT")]   = QStringLiteral("ARMING_VOLT2_MIN");
        // Adds six entries, from RC7_OPTION to CH7_OPT up to RC12_OPTION to CH12_OPT.
        for (int channel = 7; channel <= 12; channel++) {
            v37[QStringLiteral("RC%1_OPTION").arg(channel)] = QStringLiteral("CH%1_OPT").arg(channel);
        }

        RemapParamNameMap_t& v40 = _remapParamName[4][0];
        v40[QStringLiteral("TUNE_MIN")] = QStringLiteral("TUNE_HIGH");
        v40[QStringLiteral("TUNE_MAX")] = QStringLiteral("TUNE_LOW");

        _remapParamNameIntialized = true;
    }
}

int ArduCopterFirmwarePlugin::remapParamNameHighestMinorVersion(int majorVersion) const
{
    // The 7 is the highest minor key filled under major 3 in the constructor. Adding a table for a
    // later 3.x means raising it too.
    return majorVersion == 3 ? 7 : -1;
}

void ArduCopterFirmwarePlugin::guidedModeLand(Vehicle* vehicle)
{
    // A failed mode change is only reported to the user; there is no retry, and the caller gets no
    // result.
    if (!_setFlightModeAndValidate(vehicle, QStringLiteral("Land"))) {
        VehicleUserFeedback::instance()->showAppMessage(tr("Unable to land: Vehicle failed to change to Land mode."));
    }
}

bool ArduCopterFirmwarePlugin::coaxialMotors(Vehicle* vehicle)
{
    const APMFirmwarePluginInstanceData* data = existingInstanceData(vehicle);
    // A vehicle without instance data counts as not coaxial; the test on the left keeps a null
    // pointer from being read.
    return data && data->coaxialMotors;
}

bool ArduCopterFirmwarePlugin::xConfigMotors(Vehicle* vehicle)
{
    ParameterManager* parameters = vehicle ? vehicle->parameterManager() : nullptr;
    const QString frame = QStringLiteral("FRAME");
    // A null vehicle, a missing parameter manager or an absent FRAME parameter ends here with
    // false, before getParameter is reached.
    if (!parameters || !parameters->parameterExists(-1, frame)) {
        return false;
    }
    // Any nonzero FRAME counts: 0 gives false, while 1 and 2 both give true.
    return parameters->getParameter(-1, frame)->rawValue().toInt() != 0;
}

QString ArduCopterFirmwarePlugin::offlineEditingParamFile(Vehicle* /*vehicle*/)
{
    return QStringLiteral(":/FirmwarePlugin/APM/Copter.OfflineEditing.params");
}

QString ArduCopterFirmwarePlugin::autoDisarmParameter(Vehicle* /*vehicle*/)
{
    return QStringLiteral("DISARM_DELAY");
}
