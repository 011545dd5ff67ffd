/*
 * Decides for a PX4 vehicle which setup pages demand attention, when they count as finished and
 * which QML shows them. Every constructor hands FixedSetupPage a list of title, description, icon
 * and QML addresses, and the overrides add what depends on the vehicle's parameters or type.
 * Values are read through the inherited _rawValue() and _parameter() at each call; no parameter
 * value is stored in these classes. The radio and flight mode pages share px4RadioNotUsed(), so
 * both stop asking for setup under the same condition.
 */
#include "PX4SetupPages.h"

#include "Fact.h"
#include "ParameterManager.h"
#include "Vehicle.h"
#include "VyrMAVLink.h"

#include <cmath>

namespace {
// Turns a bare file name into a Qt resource address: "PowerComponent.qml" becomes
// "qrc:/qml/PowerComponent.qml". The name is read as Latin-1, so keep it plain ASCII.
QString qml(const char* file) { return QStringLiteral("qrc:/qml/") + QLatin1String(file); }

/// A float parameter counts as set unless it is exactly 0 (a NaN counts as set).
bool floatNonZero(const QVariant& value) { return value.toFloat() != 0.0f || std::isnan(value.toFloat()); }
} // namespace

// Without a vehicle, a parameter manager or the parameter itself the answer is false, so callers
// go on treating the radio as needed. Only the exact value 1 gives true.
bool px4RadioNotUsed(Vehicle* vehicle)
{
    ParameterManager* parameters = vehicle ? vehicle->parameterManager() : nullptr;
    if (!parameters) {
        return false;
    }
    Fact* fact = parameters->getParameter(-1, QStringLiteral("COM_RC_IN_MODE"));
    return fact && fact->rawValue().toInt() == 1;
}

// The list is positional: title, description, icon, page QML, summary QML. tr() runs here, so the
// texts take the language in force when the page is built.
AirframeComponent::AirframeComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : FixedSetupPage(vehicle, autopilot,
                     {tr("Airframe"),
                      tr("Airframe Setup is used to select the airframe that matches your vehicle. This will in turn "
                         "set up the various tuning values for flight parameters."),
                      QStringLiteral("/qmlimages/AirframeComponentIcon.png"), qml("AirframeComponent.qml"),
                      qml("AirframeComponentSummary.qml")},
                     parent)
{
}

// Autostart id 0 means that no airframe has been chosen; other values complete the page.
bool AirframeComponent::setupComplete() const
{
    return _rawValue(QStringLiteral("SYS_AUTOSTART")).toInt() != 0;
}

// The summary address stays empty in the list because summaryQmlSource() picks it by vehicle
// class.
SensorsComponent::SensorsComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : FixedSetupPage(vehicle, autopilot,
                     {tr("Sensors"), tr("Sensors Setup is used to calibrate the sensors within your vehicle."),
                      QStringLiteral("/qmlimages/SensorsComponentIcon.png"), qml("SensorsComponent.qml"), QString()},
                     parent)
    , _sensorIdParams{QStringLiteral("CAL_GYRO0_ID"), QStringLiteral("CAL_ACC0_ID")}
{
}

// Gates the airspeed check in setupComplete(), the choice of summary and the extra trigger names,
// so a class added here changes all three.
bool SensorsComponent::_airspeedClass() const
{
    const VyrMAVLink::VehicleClass_t vehicleClass = VyrMAVLink::vehicleClass(static_cast<MAV_TYPE>(_mavType()));
    return vehicleClass == VyrMAVLink::FixedWing || vehicleClass == VyrMAVLink::VTOL
        || vehicleClass == VyrMAVLink::Airship;
}

bool SensorsComponent::setupComplete() const
{
    // A calibration id of 0 means the sensor has not been calibrated; one such id is enough to
    // leave the page incomplete.
    for (const QString& name : _sensorIdParams) {
        if (_rawValue(name).toFloat() == 0.0f) {
            return false;
        }
    }
    // A vehicle without SYS_HAS_MAG is taken to have a compass. Only a parameter that exists and
    // reads 0 lifts the demand for CAL_MAG0_ID.
    const bool hasMag = !_parameter(QStringLiteral("SYS_HAS_MAG")) || _rawValue(QStringLiteral("SYS_HAS_MAG")).toBool();
    if (hasMag && _rawValue(QStringLiteral("CAL_MAG0_ID")).toFloat() == 0.0f) {
        return false;
    }
    // Airspeed blocks completion only when all three tests agree: mode 0, breaker not exactly
    // 162128 and offset 0. With mode 0, breaker 0 and offset 0 the page is incomplete; an offset
    // of 0.5 alone completes it.
    if (_airspeedClass() && !_rawValue(QStringLiteral("FW_ARSP_MODE")).toBool()
        && _rawValue(QStringLiteral("CBRK_AIRSPD_CHK")).toInt() != 162128
        && _rawValue(QStringLiteral("SENS_DPRES_OFF")).toFloat() == 0.0f) {
        return false;
    }
    return true;
}

// Replaces the empty summary address given to the base class; the vehicle type is looked up on
// each call.
QUrl SensorsComponent::summaryQmlSource() const
{
    return QUrl(_airspeedClass() ? qml("SensorsComponentSummaryFixedWing.qml") : qml("SensorsComponentSummary.qml"));
}

QStringList SensorsComponent::triggerParameterNames() const
{
    QStringList names = _sensorIdParams;
    names << QStringLiteral("CAL_MAG0_ID") << QStringLiteral("SYS_HAS_MAG");
    // The airspeed names are added only for classes whose completion depends on them.
    if (_airspeedClass()) {
        names << QStringLiteral("SENS_DPRES_OFF") << QStringLiteral("CBRK_AIRSPD_CHK");
    }
    return names;
}

PX4RadioComponent::PX4RadioComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : FixedSetupPage(vehicle, autopilot,
                     {tr("Radio"),
                      tr("Radio Setup is used to calibrate your transmitter. It also assign channels for Roll, Pitch, "
                         "Yaw and Throttle vehicle control as well as determining whether they are reversed."),
                      QStringLiteral("/qmlimages/RadioComponentIcon.png"), qml("RadioComponent.qml"),
                      qml("PX4RadioComponentSummary.qml")},
                     parent)
{
}

// Setup is demanded unless COM_RC_IN_MODE is 1, so the answer can change while the page exists.
bool PX4RadioComponent::requiresSetup() const
{
    return !px4RadioNotUsed(_vehicle);
}

bool PX4RadioComponent::setupComplete() const
{
    // Must come before the mapping test: with no radio in use the four channels may well be 0, and
    // the page would otherwise never complete.
    if (px4RadioNotUsed(_vehicle)) {
        return true;
    }
    // 0 stands for an unassigned channel. Roll 1, pitch 2, yaw 4 and throttle 0 leave the page
    // incomplete.
    for (const char* name : {"RC_MAP_ROLL", "RC_MAP_PITCH", "RC_MAP_YAW", "RC_MAP_THROTTLE"}) {
        if (_rawValue(QLatin1String(name)).toInt() == 0) {
            return false;
        }
    }
    return true;
}

QStringList PX4RadioComponent::triggerParameterNames() const
{
    // COM_RC_IN_MODE belongs here beside the mappings because it alone can flip both
    // requiresSetup() and setupComplete().
    return {QStringLiteral("COM_RC_IN_MODE"), QStringLiteral("RC_MAP_ROLL"), QStringLiteral("RC_MAP_PITCH"),
            QStringLiteral("RC_MAP_YAW"), QStringLiteral("RC_MAP_THROTTLE")};
}

FlightModesComponent::FlightModesComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : FixedSetupPage(vehicle, autopilot,
                     {tr("Flight Modes"),
                      tr("Flight Modes Setup is used to configure the transmitter switches associated with Flight Modes."),
                      QStringLiteral("/qmlimages/FlightModesComponentIcon.png"), qml("PX4FlightModes.qml"),
                      qml("FlightModesComponentSummary.qml")},
                     parent)
{
}

bool FlightModesComponent::requiresSetup() const
{
    return !px4RadioNotUsed(_vehicle);
}

// Either way of choosing modes is enough: a mode switch channel or a single flight mode channel.
// RC_MAP_MODE_SW 0 with RC_MAP_FLTMODE 5 is complete.
bool FlightModesComponent::setupComplete() const
{
    if (px4RadioNotUsed(_vehicle)) {
        return true;
    }
    if (_rawValue(QStringLiteral("RC_MAP_MODE_SW")).toInt() != 0) {
        return true;
    }
    // Fetched as a Fact and checked for null, so a vehicle lacking this parameter simply counts as
    // not set up.
    Fact* flightMode = _parameter(QStringLiteral("RC_MAP_FLTMODE"));
    return flightMode && flightMode->rawValue().toInt() != 0;
}

PowerComponent::PowerComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : FixedSetupPage(vehicle, autopilot,
                     {tr("Power"),
                      tr("Power Setup is used to setup battery parameters as well as advanced settings for propellers."),
                      QStringLiteral("/qmlimages/PowerComponentIcon.png"), qml("PowerComponent.qml"),
                      qml("PowerComponentSummary.qml"), true, false},
                     parent)
{
}

QString PowerComponent::_batteryParam(const char* suffix) const
{
    // Current firmware numbers its batteries (BAT1_N_CELLS, BAT2_...); older firmware has one
    // battery without a number. The first battery is the one that must be set up, as on the page.
    const QString indexed = QStringLiteral("BAT1_") + QLatin1String(suffix);
    // The probe is BAT1_N_CELLS whatever the suffix, so the three values tested in setupComplete()
    // come from one naming scheme and are never mixed.
    return _parameter(QStringLiteral("BAT1_N_CELLS")) ? indexed : QStringLiteral("BAT_") + QLatin1String(suffix);
}

// Both voltages and the cell count must be set. The voltages go through floatNonZero(), so a NaN
// passes, while the cell count is compared as an integer.
bool PowerComponent::setupComplete() const
{
    return floatNonZero(_rawValue(_batteryParam("V_CHARGED"))) && floatNonZero(_rawValue(_batteryParam("V_EMPTY")))
        && _rawValue(_batteryParam("N_CELLS")).toInt() != 0;
}

QStringList PowerComponent::triggerParameterNames() const
{
    // Both forms: those the vehicle lacks are skipped.
    return {QStringLiteral("BAT1_V_CHARGED"), QStringLiteral("BAT1_V_EMPTY"), QStringLiteral("BAT1_N_CELLS"),
            QStringLiteral("BAT_V_CHARGED"),  QStringLiteral("BAT_V_EMPTY"),  QStringLiteral("BAT_N_CELLS")};
}

SafetyComponent::SafetyComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : FixedSetupPage(vehicle, autopilot,
                     {tr("Safety"), QString(), QStringLiteral("/qmlimages/SafetyComponentIcon.png"),
                      qml("SafetyComponent.qml"), qml("SafetyComponentSummary.qml"), true, true},
                     parent)
{
}

// Page and summary addresses are empty here; setupSource() supplies the page by vehicle type.
PX4TuningComponent::PX4TuningComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : FixedSetupPage(vehicle, autopilot,
                     {tr("PID Tuning"), tr("Tuning Setup is used to tune the flight controllers."),
                      QStringLiteral("/qmlimages/TuningComponentIcon.png"), QString(), QString(), true, true},
                     parent)
{
}

// The multirotor test comes first, then VTOL. A type matching neither gets an empty QUrl, meaning
// there is no tuning page to load.
QUrl PX4TuningComponent::setupSource() const
{
    const int type = _mavType();
    if (SetupPageTypes::isMultiRotorType(type)) {
        return QUrl(qml("PX4TuningComponentCopter.qml"));
    }
    if (SetupPageTypes::isVtolType(type)) {
        return QUrl(qml("PX4TuningComponentVTOL.qml"));
    }
    return QUrl();
}

PX4FlightBehavior::PX4FlightBehavior(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : FixedSetupPage(vehicle, autopilot,
                     {tr("Flight Behavior"), tr("Flight Behavior is used to configure flight characteristics."),
                      QStringLiteral("/qmlimages/TuningComponentIcon.png"), QString(), QString(), true, true},
                     parent)
{
}

// Only multirotors have a page here; other types, VTOL included unless it also counts as a
// multirotor, get an empty QUrl.
QUrl PX4FlightBehavior::setupSource() const
{
    return SetupPageTypes::isMultiRotorType(_mavType()) ? QUrl(qml("PX4FlightBehaviorCopter.qml")) : QUrl();
}

CameraComponent::CameraComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : FixedSetupPage(vehicle, autopilot,
                     {tr("Camera"), tr("Camera setup is used to adjust camera and gimbal settings."),
                      QStringLiteral("/qmlimages/CameraComponentIcon.png"), qml("CameraComponent.qml"),
                      qml("CameraComponentSummary.qml")},
                     parent)
{
}
