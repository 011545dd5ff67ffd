/*
 * Gives the application its PX4 behaviour: it translates between flight mode names and PX4 mode
 * numbers, turns guided actions into MAVLink commands, and answers questions about capabilities,
 * mission commands, parameter files and board targets. One table of mode records, filled by the
 * constructor, drives flightModes, flightMode and setFlightMode. A guided action either switches
 * the flight mode by name or sends a command, and some of those commands are followed up later
 * through a signal or a handler. The factory returns the same plugin object for each PX4 request,
 * so what belongs to one vehicle is kept in the instance data that initializeVehicle attaches, or
 * in data that travels with a command.
 */
#include "PX4FirmwarePlugin.h"

#include "Fact.h"
#include "FirmwareUpgradeSettings.h"
#include "PX4AdvancedFlightModesController.h"
#include "PowerComponentController.h"
#include "SensorsComponentController.h"
#include "PX4AirframeLoader.h"
#include "PX4AutoPilotPlugin.h"
#include "PX4ParameterMetaData.h"
#include "PX4SimpleFlightModesController.h"
#include "ParameterManager.h"
#include "PlanViewSettings.h"
#include "SettingsManager.h"
#include "VehicleUserFeedback.h"
#include "VyrApplication.h"
#include "VyrToolbox.h"

#include <QQmlEngine>
#include <QSettings>
#include <QtMath>

#include <memory>

Q_DECLARE_LOGGING_CATEGORY(VehicleLog)

namespace {

// An AUTOPILOT_VERSION message from this component is not read as the autopilot's own version, so
// it cannot raise the old-firmware warning.
constexpr uint8_t kUdpBridgeComponentId = 240;

void showMessage(const QString& text)
{
    VehicleUserFeedback::instance()->showAppMessage(text);
}

// NaN stands for an altitude that is not known. It stays NaN through any addition, so callers test
// the result before building a command from it.
double vehicleAltitudeAMSL(Vehicle* vehicle)
{
    return vehicle->altitudeAMSL()->rawValue().toDouble();
}

/// The plan view's "useConditionGate": from the settings group when the application's settings
/// exist, else from the settings store.
bool useConditionGate()
{
    // The application, its toolbox, the settings manager and the plan view group are each tested
    // in turn, so the function also works before or without them, for example where no application
    // object exists.
    VyrApplication* app = VyrApplication::instance();
    SettingsManager* settingsManager = (app && app->toolbox()) ? app->toolbox()->settingsManager() : nullptr;
    if (settingsManager && settingsManager->planViewSettings()) {
        return settingsManager->planViewSettings()->useConditionGate()->rawValue().toBool();
    }
    QSettings settings;
    settings.beginGroup(QStringLiteral("PlanView"));
    // A store without this key gives false, so the gate command is not offered unless somebody has
    // switched it on.
    return settings.value(QStringLiteral("useConditionGate"), false).toBool();
}

} // namespace

// The mode names are translated here, once, and the records below point at these member strings
// instead of copying them. Names handed out by flightModes therefore compare equal in
// setFlightMode as long as they come from the same object. The settable, fixedWing and multirotor
// columns only filter the list made by flightModes; translation in either direction looks at all
// rows.
PX4FirmwarePlugin::PX4FirmwarePlugin(QObject* parent)
    : FirmwarePlugin(parent)
    , _manualFlightMode     (tr("Manual"))
    , _acroFlightMode       (tr("Acro"))
    , _stabilizedFlightMode (tr("Stabilized"))
    , _rattitudeFlightMode  (tr("Rattitude"))
    , _altCtlFlightMode     (tr("Altitude"))
    , _posCtlFlightMode     (tr("Position"))
    , _offboardFlightMode   (tr("Offboard"))
    , _readyFlightMode      (tr("Ready"))
    , _takeoffFlightMode    (tr("Takeoff"))
    , _holdFlightMode       (tr("Hold"))
    , _missionFlightMode    (tr("Mission"))
    , _rtlFlightMode        (tr("Return"))
    , _landingFlightMode    (tr("Land"))
    , _preclandFlightMode   (tr("Precision Land"))
    , _rtgsFlightMode       (tr("Return to Groundstation"))
    , _followMeFlightMode   (tr("Follow Me"))
    , _simpleFlightMode     (tr("Simple"))
    , _orbitFlightMode      (tr("Orbit"))
{
    // The PX4 setup pages' controllers, once per process.
    static const bool registered = [] {
        // Runs as the initialiser of a function-local static, so the first plugin constructed
        // registers the types and later ones skip it.
        qmlRegisterType<PX4AdvancedFlightModesController>("Tarvelin.Controllers", 1, 0, "PX4AdvancedFlightModesController");
        qmlRegisterType<PX4SimpleFlightModesController>("Tarvelin.Controllers", 1, 0, "PX4SimpleFlightModesController");
        qmlRegisterType<SensorsComponentController>("Tarvelin.Controllers", 1, 0, "SensorsComponentController");
        qmlRegisterType<PowerComponentController>("Tarvelin.Controllers", 1, 0, "PowerComponentController");
        // The value carries no information; the lambda must return something for the static to be
        // initialised with.
        return true;
    }();
    Q_UNUSED(registered)
    // PX4 main modes and auto sub modes.
    enum { MANUAL = 1, ALTCTL, POSCTL, AUTO, ACRO, OFFBOARD, STABILIZED, RATTITUDE, SIMPLE };
    // Sub modes count up from 1 in this order, so AUTO_RTL is 5 and AUTO_PRECLAND is 9. The
    // numbers are exchanged with the vehicle: an entry inserted or moved would silently shift the
    // meaning of those after it.
    enum { AUTO_READY = 1, AUTO_TAKEOFF, AUTO_LOITER, AUTO_MISSION, AUTO_RTL, AUTO_LAND, AUTO_RTGS, AUTO_FOLLOW_TARGET, AUTO_PRECLAND };
    // A sub mode only has meaning together with its main mode: 1 is Orbit under POSCTL but Ready
    // under AUTO.
    enum { POSCTL_ORBIT = 1 };

    //                     main        sub                 name                    settable fixedWing multirotor
    _flightModeRecords = {
        { MANUAL,       0,                  &_manualFlightMode,     true,   true,   true  },
        { STABILIZED,   0,                  &_stabilizedFlightMode, true,   true,   true  },
        { ACRO,         0,                  &_acroFlightMode,       true,   true,   true  },
        { RATTITUDE,    0,                  &_rattitudeFlightMode,  true,   true,   true  },
        { ALTCTL,       0,                  &_altCtlFlightMode,     true,   true,   true  },
        { OFFBOARD,     0,                  &_offboardFlightMode,   true,   false,  true  },
        { SIMPLE,       0,                  &_simpleFlightMode,     false,  false,  true  },
        { POSCTL,       0,                  &_posCtlFlightMode,     true,   true,   true  },
        { POSCTL,       POSCTL_ORBIT,       &_orbitFlightMode,      false,  false,  false },
        { AUTO,         AUTO_LOITER,        &_holdFlightMode,       true,   true,   true  },
        { AUTO,         AUTO_MISSION,       &_missionFlightMode,    true,   true,   true  },
        { AUTO,         AUTO_RTL,           &_rtlFlightMode,        true,   true,   true  },
        { AUTO,         AUTO_FOLLOW_TARGET, &_followMeFlightMode,   true,   false,  true  },
        { AUTO,         AUTO_LAND,          &_landingFlightMode,    false,  true,   true  },
        { AUTO,         AUTO_PRECLAND,      &_preclandFlightMode,   true,   false,  true  },
        { AUTO,         AUTO_READY,         &_readyFlightMode,      false,  true,   true  },
        { AUTO,         AUTO_RTGS,          &_rtgsFlightMode,       false,  true,   true  },
        { AUTO,         AUTO_TAKEOFF,       &_takeoffFlightMode,    false,  true,   true  },
    };
}

PX4FirmwarePlugin::~PX4FirmwarePlugin() = default;

AutoPilotPlugin* PX4FirmwarePlugin::autopilotPlugin(Vehicle* vehicle)
{
    auto* plugin = new PX4AutoPilotPlugin(vehicle, vehicle);
    PX4AirframeLoader::loadAirframeMetaData();
    return plugin;
}

// Attaches the per-vehicle record of whether the version warning was shown. It has to be in place
// before AUTOPILOT_VERSION arrives, because _handleAutopilotVersion returns without checking
// anything when it finds no such data.
void PX4FirmwarePlugin::initializeVehicle(Vehicle* vehicle)
{
    vehicle->setFirmwarePluginData(new PX4FirmwarePluginInstanceData(vehicle));
}

// True for fixed wing and VTOL only; a null vehicle gives false.
bool PX4FirmwarePlugin::abortLandingSupported(const Vehicle* vehicle) const
{
    if (!vehicle) {
        return false;
    }
    const VyrMAVLink::VehicleClass_t vehicleClass = VyrMAVLink::vehicleClass(static_cast<MAV_TYPE>(vehicle->vehicleType()));
    return vehicleClass == VyrMAVLink::FixedWing || vehicleClass == VyrMAVLink::VTOL;
}

// True only when all the requested bits are available, not just some of them. A multirotor asked
// for orbit and ROI together gives true; a VTOL gives false for the same pair, because it has
// orbit but not ROI.
bool PX4FirmwarePlugin::isCapable(const Vehicle* vehicle, FirmwareCapabilities capabilities)
{
    // Without a vehicle the class is Generic, which leaves just the three capabilities common to
    // all classes.
    const VyrMAVLink::VehicleClass_t vehicleClass =
        vehicle ? VyrMAVLink::vehicleClass(static_cast<MAV_TYPE>(vehicle->vehicleType())) : VyrMAVLink::Generic;
    int available = SetFlightModeCapability | PauseVehicleCapability | GuidedModeCapability;
    if (vehicleClass == VyrMAVLink::MultiRotor) {
        available |= OrbitModeCapability | TakeoffVehicleCapability | ROIModeCapability;
    } else if (vehicleClass == VyrMAVLink::VTOL) {
        available |= OrbitModeCapability | TakeoffVehicleCapability;
    }
    return (capabilities & available) == capabilities;
}

// The names come in table order. A multirotor gets all twelve settable modes; a fixed wing gets
// nine, without Offboard, Follow Me and Precision Land.
QStringList PX4FirmwarePlugin::flightModes(Vehicle* vehicle)
{
    const VyrMAVLink::VehicleClass_t vehicleClass = VyrMAVLink::vehicleClass(static_cast<MAV_TYPE>(vehicle->vehicleType()));
    QStringList modes;
    for (const PX4FlightModeRecord& record : qAsConst(_flightModeRecords)) {
        if (!record.settable) {
            continue;
        }
        // Only these two classes have a column in the table. Any other class, VTOL included,
        // passes this test and gets each settable mode.
        if ((vehicleClass == VyrMAVLink::FixedWing && !record.forFixedWing)
            || (vehicleClass == VyrMAVLink::MultiRotor && !record.forMultirotor)) {
            continue;
        }
        modes.append(*record.modeName);
    }
    return modes;
}

// Reads the sub mode from the top byte of customMode and the main mode from the byte below it. For
// example 0x05040000 gives main mode 4 (AUTO) and sub mode 5 (AUTO_RTL), which is "Return".
QString PX4FirmwarePlugin::flightMode(uint8_t baseMode, uint32_t customMode) const
{
    // Without this flag customMode carries no PX4 mode, so it must not be decoded.
    if (!(baseMode & MAV_MODE_FLAG_CUSTOM_MODE_ENABLED)) {
        return tr("Unknown");
    }
    const uint8_t mainMode = (customMode >> 16) & 0xFF;
    const uint8_t subMode  = (customMode >> 24) & 0xFF;
    for (const PX4FlightModeRecord& record : _flightModeRecords) {
        // Both numbers have to match. Position and Orbit share main mode 3 and differ only in the
        // sub mode, 0 against 1.
        if (record.mainMode == mainMode && record.subMode == subMode) {
            return *record.modeName;
        }
    }
    qWarning() << "Unknown flight mode" << customMode;
    return tr("Unknown %1:%2").arg(baseMode).arg(customMode);
}

// Looks a name up in the table and fills both outputs, which stay 0 when the name is unknown. The
// settable column is not consulted, so "Land" is accepted here although flightModes does not list
// it. The parameter customMode hides the method of the same name, hence the qualified call below.
bool PX4FirmwarePlugin::setFlightMode(const QString& flightMode, uint8_t* baseMode, uint32_t* customMode)
{
    *baseMode   = 0;
    *customMode = 0;
    for (const PX4FlightModeRecord& record : qAsConst(_flightModeRecords)) {
        if (flightMode == *record.modeName) {
            *baseMode   = MAV_MODE_FLAG_CUSTOM_MODE_ENABLED;
            *customMode = PX4FirmwarePlugin::customMode(record.mainMode, record.subMode);
            return true;
        }
    }
    qWarning() << "Unknown flight Mode" << flightMode;
    return false;
}

// Compares by name, so it relies on the vehicle reporting its mode with the strings that
// flightMode took from this plugin's table. Hold, Takeoff and Land count as guided; Return and
// Mission do not.
bool PX4FirmwarePlugin::isGuidedMode(const Vehicle* vehicle) const
{
    const QString mode = vehicle->flightMode();
    return mode == _holdFlightMode || mode == _takeoffFlightMode || mode == _landingFlightMode;
}

// Both directions end in holding position: switching on changes to the Hold mode by name,
// switching off sends the reposition command of pauseVehicle.
void PX4FirmwarePlugin::setGuidedMode(Vehicle* vehicle, bool guidedMode)
{
    if (guidedMode) {
        _setFlightModeAndValidate(vehicle, _holdFlightMode);
    } else {
        pauseVehicle(vehicle);
    }
}

void PX4FirmwarePlugin::pauseVehicle(Vehicle* vehicle)
{
    // Hold at the current position, keeping the yaw.
    vehicle->sendMavCommand(vehicle->defaultComponentId(), MAV_CMD_DO_REPOSITION, true /* showError */,
                            -1.0f, MAV_DO_REPOSITION_FLAGS_CHANGE_MODE, 0.0f, NAN, NAN, NAN, NAN);
}

void PX4FirmwarePlugin::guidedModeRTL(Vehicle* vehicle, bool /*smartRTL*/)
{
    _setFlightModeAndValidate(vehicle, _rtlFlightMode);
}

void PX4FirmwarePlugin::guidedModeLand(Vehicle* vehicle)
{
    _setFlightModeAndValidate(vehicle, _landingFlightMode);
}

// The height is added to the vehicle's present altitude above sea level, because the command takes
// an absolute altitude. Standing at 488 m with a request for 10 m, the vehicle is sent 498 m. With
// the altitude unknown nothing is sent.
void PX4FirmwarePlugin::guidedModeTakeoff(Vehicle* vehicle, double altitudeRelative)
{
    const double amslAltitude = vehicleAltitudeAMSL(vehicle);
    if (qIsNaN(amslAltitude)) {
        showMessage(tr("Unable to takeoff, vehicle position not known."));
        return;
    }
    // The vehicle is armed once it has accepted the takeoff.
    connect(vehicle, &Vehicle::mavCommandResult, this, &PX4FirmwarePlugin::_mavCommandResult);
    // Sent after the connect above, so that the result cannot arrive before _mavCommandResult is
    // listening.
    vehicle->sendMavCommand(vehicle->defaultComponentId(), MAV_CMD_NAV_TAKEOFF, true /* showError */,
                            -1.0f, 0.0f, 0.0f, NAN, NAN, NAN, static_cast<float>(amslAltitude + altitudeRelative));
}

// Second half of guidedModeTakeoff: it waits for the takeoff to be accepted and then arms. It
// finds the vehicle through sender(), so it works only when invoked by a signal and not when
// called directly.
void PX4FirmwarePlugin::_mavCommandResult(int /*vehicleId*/, int /*component*/, int command, int result, int /*failureCode*/)
{
    Vehicle* vehicle = qobject_cast<Vehicle*>(sender());
    if (!vehicle) {
        qWarning() << "Dynamic cast failed!";
        return;
    }
    if (command == MAV_CMD_NAV_TAKEOFF && result == MAV_RESULT_ACCEPTED) {
        // Results of later commands, the arming below among them, are no longer of interest, so
        // listening stops before that command goes out.
        disconnect(vehicle, &Vehicle::mavCommandResult, this, &PX4FirmwarePlugin::_mavCommandResult);
        // A vehicle that is already armed needs no second arm command.
        if (!vehicle->armed()) {
            vehicle->sendMavCommand(vehicle->defaultComponentId(), MAV_CMD_COMPONENT_ARM_DISARM, true /* showError */, 1.0f);
        }
    }
}

// The mode change comes first and arming is tried only after it has been confirmed, so a vehicle
// that refuses Mission mode is not armed by this call. Each of the two failures has its own
// message.
void PX4FirmwarePlugin::startMission(Vehicle* vehicle)
{
    if (_setFlightModeAndValidate(vehicle, missionFlightMode())) {
        if (!_armVehicleAndValidate(vehicle)) {
            showMessage(tr("Unable to start mission: Vehicle rejected arming."));
        }
    } else {
        showMessage(tr("Unable to start mission: Vehicle not changing to %1 flight mode.").arg(missionFlightMode()));
    }
}

// Flies to the coordinate's latitude and longitude at the vehicle's present altitude above sea
// level; any altitude inside gotoCoord is not used. The outcome is reported later by the vehicle's
// guidedGotoResult signal. When the altitude is unknown the user sees a message and no signal is
// emitted.
void PX4FirmwarePlugin::guidedModeGotoLocation(Vehicle* vehicle, const QGeoCoordinate& gotoCoord)
{
    const double amslAltitude = vehicleAltitudeAMSL(vehicle);
    if (qIsNaN(amslAltitude)) {
        showMessage(tr("Unable to go to location, vehicle position not known."));
        return;
    }
    // The go-to is under way once the vehicle accepts the reposition; any other answer, or
    // none, ends it.
    auto connection = std::make_shared<QMetaObject::Connection>();
    // The connection handle is shared with the lambda so that the lambda can disconnect itself;
    // the handle gets its value only after the lambda has been created and captured it. With the
    // vehicle as context object, the connection also ends when the vehicle is destroyed.
    const int vehicleId = vehicle->id();
    *connection = connect(vehicle, &Vehicle::mavCommandResult, vehicle,
        [vehicle, vehicleId, gotoCoord, connection](int resultVehicleId, int, int command, int ackResult, int failureCode) {
            // Results of other commands pass by, and an in-progress answer is not final, so the
            // connection stays for the one that follows.
            if (resultVehicleId != vehicleId || command != MAV_CMD_DO_REPOSITION || ackResult == MAV_RESULT_IN_PROGRESS) {
                return;
            }
            // Disconnecting before the emit makes sure that one go-to reports once, even if a slot
            // of guidedGotoResult sends the next reposition straight away.
            QObject::disconnect(*connection);
            // The acknowledgement counts only if the vehicle really answered; a timeout or a
            // duplicate command is reported as not taken whatever ackResult holds.
            const bool taken = failureCode == Vehicle::MavCmdResultAnswered && ackResult == MAV_RESULT_ACCEPTED;
            qCDebug(FirmwarePluginLog) << "Go-to" << gotoCoord << (taken ? "taken" : "not taken");
            emit vehicle->guidedGotoResult(gotoCoord, taken);
        });
    // The integer form is preferred for its precision. The plain command carries coordinates as
    // floats, whose steps near 100 degrees are about 0.0000076 degrees, or some 0.85 m of
    // longitude at the equator.
    if (vehicle->capabilityBits() & MAV_PROTOCOL_CAPABILITY_COMMAND_INT) {
        vehicle->sendMavCommandInt(vehicle->defaultComponentId(), MAV_CMD_DO_REPOSITION, MAV_FRAME_GLOBAL, true /* showError */,
                                   -1.0f, MAV_DO_REPOSITION_FLAGS_CHANGE_MODE, 0.0f, NAN,
                                   gotoCoord.latitude(), gotoCoord.longitude(), static_cast<float>(amslAltitude));
    } else {
        vehicle->sendMavCommand(vehicle->defaultComponentId(), MAV_CMD_DO_REPOSITION, true /* showError */,
                                -1.0f, MAV_DO_REPOSITION_FLAGS_CHANGE_MODE, 0.0f, NAN,
                                static_cast<float>(gotoCoord.latitude()), static_cast<float>(gotoCoord.longitude()),
                                static_cast<float>(amslAltitude));
    }
}

// Works out one absolute target and sends it either at once or after a confirmed pause. In this
// method the name pauseVehicle means the flag, not the method that pauses.
void PX4FirmwarePlugin::guidedModeChangeAltitude(Vehicle* vehicle, double altitudeChange, bool pauseVehicle)
{
    const QGeoCoordinate home = vehicle->homePosition();
    if (!home.isValid()) {
        showMessage(tr("Unable to change altitude, home position unknown."));
        return;
    }
    // A position can be valid with latitude and longitude alone, so the altitude needs its own
    // test before it goes into the sum.
    if (qIsNaN(home.altitude())) {
        showMessage(tr("Unable to change altitude, home position altitude unknown."));
        return;
    }

    const double currentAltRel = vehicle->altitudeRelative()->rawValue().toDouble();
    // The target is height above home plus the change plus home's altitude: 20 m up, a change of
    // 10 m and home at 488 m give 518 m. It is fixed now, so movement during the pause does not
    // alter it. The object is handed along until _changeAltAfterPause deletes it.
    auto* data = new PauseVehicleThenChangeAltData{ this, vehicle, currentAltRel + altitudeChange + home.altitude() };

    if (!pauseVehicle) {
        _changeAltAfterPause(data, true /* pauseSucceeded */);
        return;
    }
    // The reposition has no target here: the NaN values leave yaw and position as they are, so the
    // command only makes the vehicle hold. The altitude follows once the handler sees it accepted.
    vehicle->sendMavCommandWithHandler(_pauseVehicleThenChangeAltResultHandler, data, vehicle->defaultComponentId(),
                                       MAV_CMD_DO_REPOSITION, -1.0f, MAV_DO_REPOSITION_FLAGS_CHANGE_MODE, 0.0f,
                                       NAN, NAN, NAN, NAN);
}

// A plain callback without an object of its own, so the plugin comes out of the data block.
// Success and failure both have to end in _changeAltAfterPause, because that is where the block is
// freed.
void PX4FirmwarePlugin::_pauseVehicleThenChangeAltResultHandler(void* resultHandlerData, int /*compId*/, MAV_RESULT commandResult,
                                                                uint8_t /*progress*/, Vehicle::MavCmdResultFailureCode_t failureCode)
{
    auto* data = static_cast<PauseVehicleThenChangeAltData*>(resultHandlerData);
    if (commandResult == MAV_RESULT_ACCEPTED && failureCode == Vehicle::MavCmdResultAnswered) {
        data->plugin->_changeAltAfterPause(data, true);
        return;
    }
    // The cases differ only in what is logged; after any of them the altitude change is given up.
    switch (failureCode) {
    case Vehicle::MavCmdResultAnswered:
        qCDebug(FirmwarePluginLog) << QStringLiteral("MAV_CMD_DO_REPOSITION error(%1)").arg(commandResult);
        break;
    case Vehicle::MavCmdResultNoResponse:
        qCDebug(FirmwarePluginLog) << "MAV_CMD_DO_REPOSITION no response from vehicle";
        break;
    case Vehicle::MavCmdResultDuplicateCommand:
        qCDebug(FirmwarePluginLog) << "Internal Error: MAV_CMD_DO_REPOSITION could not be sent due to duplicate command";
        break;
    }
    data->plugin->_changeAltAfterPause(data, false);
}

// Takes ownership of data and deletes it on both paths, so callers must not touch it afterwards.
// After a failed pause no altitude is sent.
void PX4FirmwarePlugin::_changeAltAfterPause(PauseVehicleThenChangeAltData* data, bool pauseSucceeded)
{
    if (pauseSucceeded) {
        data->vehicle->sendMavCommand(data->vehicle->defaultComponentId(), MAV_CMD_DO_REPOSITION, true /* showError */,
                                      -1.0f, MAV_DO_REPOSITION_FLAGS_CHANGE_MODE, 0.0f, NAN, NAN, NAN,
                                      static_cast<float>(data->newAMSLAlt));
    } else {
        showMessage(tr("Unable to pause vehicle."));
    }
    delete data;
}

// Decided by the exact vehicle type and not by the vehicle class: ground rover and submarine give
// true, every other type false. The vehicle must not be null.
bool PX4FirmwarePlugin::supportsNegativeThrust(Vehicle* vehicle)
{
    const int type = vehicle->vehicleType();
    return type == MAV_TYPE_GROUND_ROVER || type == MAV_TYPE_SUBMARINE;
}

// Only looks at the message and leaves it unchanged. The result is true in every case, also when
// the version turns out to be too old.
bool PX4FirmwarePlugin::adjustIncomingMavlinkMessage(Vehicle* vehicle, mavlink_message_t* message)
{
    if (message->msgid == MAVLINK_MSG_ID_AUTOPILOT_VERSION && message->compid != kUdpBridgeComponentId) {
        _handleAutopilotVersion(vehicle, message);
    }
    return true;
}

void PX4FirmwarePlugin::_handleAutopilotVersion(Vehicle* vehicle, mavlink_message_t* message)
{
    // The plugin is shared between vehicles, so the flag that limits the warning to one showing is
    // read from the vehicle's own data.
    auto* instanceData = qobject_cast<PX4FirmwarePluginInstanceData*>(vehicle->firmwarePluginData());
    if (!instanceData || instanceData->versionWarningShown) {
        return;
    }

    // The decoder fills what a short payload lacks with zeros.
    mavlink_autopilot_version_t version;
    mavlink_msg_autopilot_version_decode(message, &version);

    constexpr int supportedMajor = 1;
    constexpr int supportedMinor = 4;
    constexpr int supportedPatch = 1;
    // A version of 0 says the vehicle does not know its version: nothing to warn about.
    if (version.flight_sw_version == 0) {
        return;
    }
    // Major, minor and patch sit in the three upper bytes; the lowest byte, the release type,
    // plays no part. 0x01040000 reads as 1.4.0.
    const int major = (version.flight_sw_version >> 24) & 0xFF;
    const int minor = (version.flight_sw_version >> 16) & 0xFF;
    const int patch = (version.flight_sw_version >> 8) & 0xFF;
    // Compares from major down to patch, and a lower field counts only when those above it are
    // equal. 1.4.0 is too old, 1.4.1 is accepted, and so is 2.0.0 in spite of its smaller minor
    // number.
    const bool tooOld = major < supportedMajor
                        || (major == supportedMajor && (minor < supportedMinor || (minor == supportedMinor && patch < supportedPatch)));
    if (tooOld) {
        // Set only when the warning is shown; a version that passes is simply checked again with
        // the next message.
        instanceData->versionWarningShown = true;
        showMessage(tr("Ostrevane supports PX4 Pro firmware Version %1.%2.%3 and above. You are using a version prior to that "
                       "which will lead to unpredictable results. Please upgrade your firmware.")
                        .arg(supportedMajor).arg(supportedMinor).arg(supportedPatch));
    }
}

void PX4FirmwarePlugin::getParameterMetaDataVersionInfo(const QString& metaDataFile, int& majorVersion, int& minorVersion)
{
    PX4ParameterMetaData::getParameterMetaDataVersionInfo(metaDataFile, majorVersion, minorVersion);
}

QString PX4FirmwarePlugin::internalParameterMetaDataFile(Vehicle* /*vehicle*/)
{
    return QStringLiteral(":/FirmwarePlugin/PX4/PX4ParameterFactMetaData.xml");
}

QObject* PX4FirmwarePlugin::loadParameterMetaData(const QString& metaDataFile)
{
    return _loadParameterMetaDataOfType<PX4ParameterMetaData>(metaDataFile);
}

FactMetaData* PX4FirmwarePlugin::_getMetaDataForFact(QObject* parameterMetaData, const QString& name,
                                                     FactMetaData::ValueType_t type, MAV_TYPE vehicleType)
{
    return _getMetaDataForFactOfType<PX4ParameterMetaData>(parameterMetaData, name, type, vehicleType,
        "Internal error: pointer passed to PX4FirmwarePlugin::getMetaDataForFact not PX4ParameterMetaData");
}

// Starts from the commands common to all classes, then adds those of the class and last the
// optional gate. Since the setting is read on each call, a change to it shows in the next list.
QList<MAV_CMD> PX4FirmwarePlugin::supportedMissionCommands(VyrMAVLink::VehicleClass_t vehicleClass)
{
    QList<MAV_CMD> commands = {
        MAV_CMD_NAV_WAYPOINT, MAV_CMD_NAV_LOITER_UNLIM, MAV_CMD_NAV_LOITER_TIME, MAV_CMD_NAV_RETURN_TO_LAUNCH,
        MAV_CMD_DO_JUMP, MAV_CMD_DO_DIGICAM_CONTROL, MAV_CMD_DO_SET_CAM_TRIGG_DIST, MAV_CMD_DO_SET_SERVO,
        MAV_CMD_DO_CHANGE_SPEED, MAV_CMD_DO_LAND_START, MAV_CMD_DO_SET_ROI_LOCATION, MAV_CMD_DO_SET_ROI_WPNEXT_OFFSET,
        MAV_CMD_DO_SET_ROI_NONE, MAV_CMD_DO_MOUNT_CONFIGURE, MAV_CMD_DO_MOUNT_CONTROL, MAV_CMD_SET_CAMERA_MODE,
        MAV_CMD_IMAGE_START_CAPTURE, MAV_CMD_IMAGE_STOP_CAPTURE, MAV_CMD_VIDEO_START_CAPTURE, MAV_CMD_VIDEO_STOP_CAPTURE,
        MAV_CMD_NAV_DELAY, MAV_CMD_CONDITION_YAW, MAV_CMD_NAV_LOITER_TO_ALT,
    };
    switch (vehicleClass) {
    // Generic is grouped with VTOL so that a plan made without a definite vehicle class can use
    // the VTOL commands as well as plain takeoff and land.
    case VyrMAVLink::Generic:
    case VyrMAVLink::VTOL:
        commands << MAV_CMD_DO_VTOL_TRANSITION << MAV_CMD_NAV_VTOL_TAKEOFF << MAV_CMD_NAV_VTOL_LAND
                 << MAV_CMD_NAV_LAND << MAV_CMD_NAV_TAKEOFF;
        break;
    case VyrMAVLink::FixedWing:
    case VyrMAVLink::MultiRotor:
        commands << MAV_CMD_NAV_LAND << MAV_CMD_NAV_TAKEOFF;
        break;
    // The remaining classes get neither takeoff nor land, just the common commands.
    default:
        break;
    }
    if (useConditionGate()) {
        commands << MAV_CMD_CONDITION_GATE;
    }
    return commands;
}

QString PX4FirmwarePlugin::missionCommandOverrides(VyrMAVLink::VehicleClass_t vehicleClass) const
{
    return _missionCommandOverridesFile("PX4-", vehicleClass, "PX4FirmwarePlugin");
}

QString PX4FirmwarePlugin::offlineEditingParamFile(Vehicle* /*vehicle*/)
{
    return QStringLiteral(":/FirmwarePlugin/PX4/PX4.OfflineEditing.params");
}

QString PX4FirmwarePlugin::brandImageIndoor(const Vehicle* /*vehicle*/) const
{
    return QStringLiteral("/qmlimages/PX4/BrandImage");
}

QString PX4FirmwarePlugin::brandImageOutdoor(const Vehicle* /*vehicle*/) const
{
    return QStringLiteral("/qmlimages/PX4/BrandImage");
}

QString PX4FirmwarePlugin::autoDisarmParameter(Vehicle* /*vehicle*/)
{
    return QStringLiteral("COM_DISARM_LAND");
}

// The shift puts the two bytes where flightMode looks for them: 0x0504 becomes 0x05040000, main
// mode 4 and sub mode 5, which is "Return".
uint32_t PX4FirmwarePlugin::highLatencyCustomModeTo32Bits(uint16_t hlCustomMode)
{
    // Main mode in the low byte, sub mode in the high byte.
    return uint32_t(hlCustomMode) << 16;
}

// Joins two 32-bit parameters into one count of microseconds and formats it as hours, minutes and
// seconds. A high half of 1 and a low half of 0 make 4294967296 microseconds, or 4294 whole
// seconds, shown as 0001:11:34. If either parameter is absent the text is 0000:00:00.
QString PX4FirmwarePlugin::getHobbsMeter(Vehicle* vehicle)
{
    static const QString hiName = QStringLiteral("LND_FLIGHT_T_HI");
    static const QString loName = QStringLiteral("LND_FLIGHT_T_LO");
    uint64_t seconds = 0;
    ParameterManager* parameters = vehicle->parameterManager();
    if (parameters && parameters->parameterExists(-1, hiName) && parameters->parameterExists(-1, loName)) {
        const QVariant hiValue = parameters->getParameter(-1, hiName)->rawValue();
        const QVariant loValue = parameters->getParameter(-1, loName)->rawValue();
        // The cast to 32 bits has to come before the widening to 64. A low half stored as the
        // signed value -1 becomes 0xFFFFFFFF this way; sign-extended, it would set the upper 32
        // bits too and overwrite the high half in the OR below.
        const uint64_t hi = static_cast<uint32_t>(hiValue.toLongLong());
        const uint64_t lo = static_cast<uint32_t>(loValue.toLongLong());
        qCDebug(VehicleLog) << "Hobbs Meter raw PX4:" << "(" << hiValue << loValue << ")";
        seconds = ((hi << 32) | lo) / 1000000;
    }
    const QString text = QString::asprintf("%04d:%02d:%02d", int(seconds / 3600), int((seconds % 3600) / 60), int(seconds % 60));
    qCDebug(VehicleLog) << "Hobbs Meter string:" << text;
    return text;
}

// Builds the address from the configured server and returns an empty string when there is none, be
// it for a null vehicle, absent settings or a blank value.
QString PX4FirmwarePlugin::_getLatestVersionFileUrl(Vehicle* vehicle)
{
    // The release list service's host is a setting.
    QString server;
    VyrToolbox* toolbox = vehicle ? vehicle->toolbox() : nullptr;
    if (toolbox && toolbox->settingsManager() && toolbox->settingsManager()->firmwareUpgradeSettings()) {
        server = toolbox->settingsManager()->firmwareUpgradeSettings()->px4ReleaseServer()->rawValue().toString();
    }
    // The path added below begins with a slash, so trailing ones are removed first. The loop
    // handles several in a row, and a value made of slashes alone ends up empty.
    while (server.endsWith(QLatin1Char('/'))) {
        server.chop(1);
    }
    return server.isEmpty() ? QString() : server + QStringLiteral("/repos/PX4/Firmware/releases");
}

// The group captures the number alone: "v1.4.1 Stable" yields "1.4.1". A release name without the
// word "Stable" after the number does not match.
QString PX4FirmwarePlugin::_versionRegex()
{
    return QStringLiteral("v([0-9,\\.]*) Stable");
}

// Maps a board id to the name of its build target. The map is built on the first call and lives as
// long as the process, so the returned reference stays valid. Ids must be unique, since a map
// keeps only one value for a key; the order of the rows does not matter.
const QMap<int, QString>& PX4FirmwarePlugin::px4BoardBuildTargets()
{
    static const QMap<int, QString> targets = {
        { 9,     QStringLiteral("px4_fmu-v2_default") },
        { 255,   QStringLiteral("px4_fmu-v3_default") },    // fmu-v3 boards report the fmu-v2 id 9
        { 11,    QStringLiteral("px4_fmu-v4_default") },
        { 13,    QStringLiteral("px4_fmu-v4pro_default") },
        { 20,    QStringLiteral("uvify_core_default") },
        { 50,    QStringLiteral("px4_fmu-v5_default") },
        { 51,    QStringLiteral("px4_fmu-v5x_default") },
        { 52,    QStringLiteral("px4_fmu-v6_default") },
        { 53,    QStringLiteral("px4_fmu-v6x_default") },
        { 54,    QStringLiteral("px4_fmu-v6u_default") },
        { 56,    QStringLiteral("px4_fmu-v6c_default") },
        { 55,    QStringLiteral("sky-drones_smartap-airlink_default") },
        { 88,    QStringLiteral("airmind_mindpx-v2_default") },
        { 12,    QStringLiteral("bitcraze_crazyflie_default") },
        { 14,    QStringLiteral("bitcraze_crazyflie21_default") },
        { 42,    QStringLiteral("omnibus_f4sd_default") },
        { 33,    QStringLiteral("mro_x21_default") },
        { 65,    QStringLiteral("intel_aerofc-v1_default") },
        { 123,   QStringLiteral("holybro_kakutef7_default") },
        { 41775, QStringLiteral("modalai_fc-v1_default") },
        { 41776, QStringLiteral("modalai_fc-v2_default") },
        { 78,    QStringLiteral("holybro_pix32v5_default") },
        { 79,    QStringLiteral("holybro_can-gps-v1_default") },
        { 28,    QStringLiteral("nxp_fmuk66-v3_default") },
        { 30,    QStringLiteral("nxp_fmuk66-e_default") },
        { 31,    QStringLiteral("nxp_fmurt1062-v1_default") },
        { 85,    QStringLiteral("freefly_can-rtk-gps_default") },
        { 120,   QStringLiteral("cubepilot_cubeyellow_default") },
        { 136,   QStringLiteral("mro_x21-777_default") },
        { 139,   QStringLiteral("holybro_durandal-v1_default") },
        { 140,   QStringLiteral("cubepilot_cubeorange_default") },
        { 141,   QStringLiteral("mro_ctrl-zero-f7_default") },
        { 142,   QStringLiteral("mro_ctrl-zero-f7-oem_default") },
        { 1009,  QStringLiteral("cuav_nora_default") },
        { 1010,  QStringLiteral("cuav_x7pro_default") },
        { 1017,  QStringLiteral("mro_pixracerpro_default") },
        { 1023,  QStringLiteral("mro_ctrl-zero-h7_default") },
        { 1024,  QStringLiteral("mro_ctrl-zero-h7-oem_default") },
    };
    return targets;
}

// Creates the plugin on the first PX4 request and returns that same object from then on, whatever
// the vehicle type. Members of the plugin are thus common to all PX4 vehicles and must not hold
// the state of a single one.
FirmwarePlugin* PX4FirmwarePluginFactory::firmwarePluginForAutopilot(MAV_AUTOPILOT autopilotType, MAV_TYPE /*vehicleType*/)
{
    if (autopilotType != MAV_AUTOPILOT_PX4) {
        return nullptr;
    }
    if (!_px4Plugin) {
        _px4Plugin = new PX4FirmwarePlugin();
    }
    return _px4Plugin;
}

// FirmwarePluginManager compares the autopilot number with this list before it calls
// firmwarePluginForAutopilot, so the list and the test in that method have to agree.
QList<FirmwareClass_t> PX4FirmwarePluginFactory::supportedFirmwareClasses() const
{
    return { FirmwareClassPX4 };
}
