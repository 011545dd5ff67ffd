/*
 * Gives the base class ArduPlane's flight modes and parameter name remaps, and handles landing and
 * transitions for VTOL planes. Landing depends on whether the vehicle is a VTOL, and transitions
 * on whether it is flying its mission. In the cases handled here the action is a change to a named
 * flight mode, and a failure is shown to the user.
 */
#include "ArduPlaneFirmwarePlugin.h"

#include "Vehicle.h"
#include "VehicleUserFeedback.h"

bool                                                ArduPlaneFirmwarePlugin::_remapParamNameIntialized = false;
FirmwarePlugin::RemapParamNameMajorVersionMap_t     ArduPlaneFirmwarePlugin::_remapParamName;

ArduPlaneFirmwarePlugin::ArduPlaneFirmwarePlugin(QObject* parent)
    : APMFirmwarePlugin(parent)
{
    // These numbers are ArduPlane's own and differ from ArduCopter's: 5 is FBW A here but Loiter
    // there.
    const QMap<uint32_t, QString> names = {
        { 0,  QStringLiteral("Manual") },               { 1,  QStringLiteral("Circle") },
        { 2,  QStringLiteral("Stabilize") },            { 3,  QStringLiteral("Training") },
        { 4,  QStringLiteral("Acro") },                 { 5,  QStringLiteral("FBW A") },
        { 6,  QStringLiteral("FBW B") },                { 7,  QStringLiteral("Cruise") },
        { 8,  QStringLiteral("Autotune") },             { 10, QStringLiteral("Auto") },
        { 11, QStringLiteral("RTL") },                  { 12, QStringLiteral("Loiter") },
        { 13, QStringLiteral("Takeoff") },              { 14, QStringLiteral("Avoid ADSB") },
        { 15, QStringLiteral("Guided") },               { 16, QStringLiteral("Initializing") },
        { 17, QStringLiteral("QuadPlane Stabilize") },  { 18, QStringLiteral("QuadPlane Hover") },
        { 19, QStringLiteral("QuadPlane Loiter") },     { 20, QStringLiteral("QuadPlane Land") },
        { 21, QStringLiteral("QuadPlane RTL") },        { 22, QStringLiteral("QuadPlane AutoTune") },
        { 23, QStringLiteral("QuadPlane Acro") },       { 24, QStringLiteral("Thermal") },
    };
    QList<APMCustomMode*> modes;
    // Number 9 has no mode, so the values are listed instead of counted. The list has to keep the
    // same numbers as the name table.
    for (uint32_t mode : { 0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24 }) {
        const bool settable = mode != 14 && mode != 16;    // Avoid ADSB and Initializing are the vehicle's own
        modes.append(new APMCustomMode(mode, settable, names));
    }
    _setSupportedModes(modes);

    // Filled once for all objects of this class; the flag and table are separate from the
    // ArduCopter ones.
    if (!_remapParamNameIntialized) {
        RemapParamNameMap_t& v310 = _remapParamName[3][10];
        v310[QStringLiteral("BATT_ARM_VOLT")]  = QStringLiteral("ARMING_VOLT_MIN");
        v310[QStringLiteral("BATT2_ARM_VOLT")] = QStringLiteral("ARMING_VOLT2_MIN");
        _remapParamNameIntialized = true;
    }
}

int ArduPlaneFirmwarePlugin::remapParamNameHighestMinorVersion(int majorVersion) const
{
    // Matches the single table filled above, major 3 minor 10, and has to rise with any later 3.x
    // table.
    return majorVersion == 3 ? 10 : -1;
}

QString ArduPlaneFirmwarePlugin::offlineEditingParamFile(Vehicle* /*vehicle*/)
{
    return QStringLiteral(":/FirmwarePlugin/APM/Plane.OfflineEditing.params");
}

QString ArduPlaneFirmwarePlugin::autoDisarmParameter(Vehicle* /*vehicle*/)
{
    return QStringLiteral("LAND_DISARMDELAY");
}

bool ArduPlaneFirmwarePlugin::guidedModeLandSupported(const Vehicle* vehicle) const
{
    // A null vehicle gives false, and so does a plane without VTOL ability.
    return vehicle && vehicle->vtol();
}

void ArduPlaneFirmwarePlugin::guidedModeLand(Vehicle* vehicle)
{
    // The vehicle is used without a null test, so callers must pass a valid one. A plane that is
    // not a VTOL is left to the base class.
    if (!vehicle->vtol()) {
        APMFirmwarePlugin::guidedModeLand(vehicle);
        return;
    }
    const QString mode = QStringLiteral("QuadPlane Land");
    if (!_setFlightModeAndValidate(vehicle, mode)) {
        VehicleUserFeedback::instance()->showAppMessage(tr("Unable to land: Vehicle failed to change to %1 mode.").arg(mode));
    }
}

void ArduPlaneFirmwarePlugin::vtolTransition(Vehicle* vehicle, bool forwardFlight)
{
    // The current mode name is worked out from the base and custom mode and compared with the
    // mission mode. During a mission the base class handles the transition, so the mode is not
    // changed here.
    if (flightMode(vehicle->baseMode(), vehicle->customMode()) == missionFlightMode()) {
        APMFirmwarePlugin::vtolTransition(vehicle, forwardFlight);
        return;
    }
    // Both modes hold the vehicle where it is without the pilot: circling, or hovering.
    const QString mode = forwardFlight ? QStringLiteral("Loiter") : QStringLiteral("QuadPlane Loiter");
    // From here the transition is made purely by changing mode: forwardFlight true selects Loiter,
    // number 12, and false selects QuadPlane Loiter, number 19.
    qCDebug(APMFirmwarePluginLog) << "VTOL transition outside Auto: mode" << mode;
    if (!_setFlightModeAndValidate(vehicle, mode)) {
        VehicleUserFeedback::instance()->showAppMessage(tr("Unable to transition: Vehicle failed to change to %1 mode.").arg(mode));
    }
}
