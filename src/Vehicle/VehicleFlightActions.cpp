// What the operator's flight actions send: arming, modes, guided actions, calibration, reboot,
// motor test, gimbal, and the spoken announcements that follow mode and arming changes.

#include "Vehicle.h"

#include "FactMetaData.h"
#include "FirmwarePlugin.h"
#include "FlyViewSettings.h"
#include "JoystickManager.h"
#include "MAVLinkProtocol.h"
#include "MissionItem.h"
#include "MissionManager.h"
#include "MultiVehicleManager.h"
#include "SettingsManager.h"
#include "VehicleLinkManager.h"
#include "VehicleUserFeedback.h"
#include "VyrToolbox.h"

#include <QSettings>
#include <QThread>

#include <cmath>
#include <limits>

namespace {
// This value and the next go into the second parameter of the arm/disarm command, where they turn
// an ordinary request into a forced one. They are part of the agreement with the firmware and must
// match it exactly.
constexpr float kForceArmValue      = 2989.0f;
constexpr float kEmergencyStopValue = 21196.0f;
// Sent as the fifth parameter of the bootloader command. As a float it is still exact, since whole
// numbers up to 16777216 are.
constexpr float kFlashBootloaderMagic = 290876.0f;
// In metres. It applies only when there is no settings manager to supply the operator's own limit.
constexpr double kDefaultMaxGoToDistance = 1000.0;
}

//-----------------------------------------------------------------------------
// Arming

void Vehicle::setArmed(bool arm, bool showError)
{
    // This only asks: no armed state is changed here.
    sendMavCommand(_defaultComponentId, MAV_CMD_COMPONENT_ARM_DISARM, showError, arm ? 1.0f : 0.0f);
}

void Vehicle::forceArm()
{
    sendMavCommand(_defaultComponentId, MAV_CMD_COMPONENT_ARM_DISARM, true, 1.0f, kForceArmValue);
}

// Disarms with the forcing value, so it is meant to take effect in flight as well: the motors stop
// and the vehicle falls. It differs from setArmed(false) only in that second parameter and in
// always showing errors.
void Vehicle::emergencyStop()
{
    sendMavCommand(_defaultComponentId, MAV_CMD_COMPONENT_ARM_DISARM, true, 0.0f, kEmergencyStopValue);
}

void Vehicle::abortLanding(double climbOutAltitude)
{
    sendMavCommand(_defaultComponentId, MAV_CMD_DO_GO_AROUND, true, static_cast<float>(climbOutAltitude));
}

// Requests a transition and leaves _vtolInFwdFlight as it is. A call for the state already held
// sends nothing.
void Vehicle::setVtolInFwdFlight(bool vtolInFwdFlight)
{
    if (_vtolInFwdFlight == vtolInFwdFlight) {
        return;
    }
    // The firmware knows how its vehicles take a transition (a command, or a mode change).
    _firmwarePlugin->vtolTransition(this, vtolInFwdFlight);
}

void Vehicle::motorTest(int motor, int percent, int timeoutSecs, bool showError)
{
    // The throttle type in the second parameter makes the third one a percentage, and the board
    // order in the sixth makes the motor number follow the outputs of the board rather than the
    // frame's own sequence.
    sendMavCommand(_defaultComponentId, MAV_CMD_DO_MOTOR_TEST, showError,
                   motor, MOTOR_TEST_THROTTLE_PERCENT, percent, timeoutSecs, 0, MOTOR_TEST_ORDER_BOARD, 0);
}

void Vehicle::triggerSimpleCamera()
{
    sendMavCommand(_defaultComponentId, MAV_CMD_DO_DIGICAM_CONTROL, true, 0, 0, 0, 0, 1);
}

void Vehicle::flashBootloader()
{
    sendMavCommand(_defaultComponentId, MAV_CMD_FLASH_BOOTLOADER, true, 0, 0, 0, 0, kFlashBootloaderMagic);
}

void Vehicle::stopCalibration(bool showError)
{
    // No calibration is selected here, which the vehicle takes as a request to cancel the one in
    // progress.
    sendMavCommand(_defaultComponentId, MAV_CMD_PREFLIGHT_CALIBRATION, showError);
}

void Vehicle::stopMavlinkLog()
{
    sendMavCommand(_defaultComponentId, MAV_CMD_LOGGING_STOP, false);
}

// Sends absolute angles in degrees, pitch first and yaw third; the roll between them stays 0.
// Errors are not shown, as this can be called many times in a row.
void Vehicle::gimbalControlValue(double pitch, double yaw)
{
    sendMavCommand(_defaultComponentId, MAV_CMD_DO_MOUNT_CONTROL, false,
                   static_cast<float>(pitch), 0, static_cast<float>(yaw), 0, 0, 0, MAV_MOUNT_MODE_MAVLINK_TARGETING);
}

// Moves relative to the last reported angle: at a pitch of -30, a direction of 1 asks for -29 and
// repeats the current yaw so that it does not move. Steps made before a new angle is reported all
// start from the same value and do not add up.
void Vehicle::gimbalPitchStep(int direction)
{
    if (_haveGimbalData) {
        gimbalControlValue(static_cast<double>(_gimbalPitch) + direction, static_cast<double>(_gimbalYaw));
    }
}

void Vehicle::gimbalYawStep(int direction)
{
    if (_haveGimbalData) {
        gimbalControlValue(static_cast<double>(_gimbalPitch), static_cast<double>(_gimbalYaw) + direction);
    }
}

// Needs the reported data too, although it sends fixed angles: the flag is the sign that the
// vehicle has a gimbal at all.
void Vehicle::centerGimbal()
{
    if (_haveGimbalData) {
        gimbalControlValue(0.0, 0.0);
    }
}

//-----------------------------------------------------------------------------
// Calibration start: sent directly, nothing waits for its acknowledgement

void Vehicle::startCalibration(Vehicle::CalibrationType calType)
{
    // All zeros to start with, and each type sets a single entry. The index is one lower than the
    // parameter's number, so param[3] = 1 is the fourth parameter of the command.
    float param[7] = {};
    switch (calType) {
    case CalibrationRadio:              param[3] = 1; break;
    case CalibrationGyro:               param[0] = 1; break;
    case CalibrationMag:                param[1] = 1; break;
    case CalibrationAccel:              param[4] = 1; break;
    case CalibrationLevel:              param[4] = 2; break;
    case CalibrationEsc:                param[6] = 1; break;
    case CalibrationCopyTrims:          param[3] = 2; break;
    // Motor interference and airspeed send the same parameter and value. The two types are told
    // apart by the vehicle that receives them, not by the message.
    case CalibrationMotorInterference:  param[5] = 1; break;
    case CalibrationPressure:           param[2] = 1; break;
    case CalibrationAirspeed:           param[5] = 1; break;
    case CalibrationAccelSimple:        param[4] = 4; break;
    default:                            break;      // anything else cancels
    }

    // The function object refers to the local array, so it must be run before this method returns.
    // It is handed the sender's ids and the channel, which the packing needs.
    packAndSendOnPrimaryLink("startCalibration", [&](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* message) {
        mavlink_msg_command_long_pack_chan(systemId, componentId, channel, message,
                                           static_cast<uint8_t>(_id), static_cast<uint8_t>(_defaultComponentId),
                                           MAV_CMD_PREFLIGHT_CALIBRATION, 0,
                                           param[0], param[1], param[2], param[3], param[4], param[5], param[6]);
    });
}

// Goes through the worker rather than sendMavCommand because it needs a result handler. The
// vehicle passes itself as the handler's data.
void Vehicle::resetSensorsParameters()
{
    _sendMavCommandWorker(false, false, _sensorsResetResultHandler, this, _defaultComponentId,
                          MAV_CMD_PREFLIGHT_STORAGE, MAV_FRAME_GLOBAL, 3, -1, 0, 0, 0, 0, 0);
}

// The handler gets the vehicle back as a plain pointer, which must be the one that
// resetSensorsParameters passed in.
void Vehicle::_sensorsResetResultHandler(void* resultHandlerData, int /*compId*/, MAV_RESULT commandResult,
                                         uint8_t /*progress*/, MavCmdResultFailureCode_t failureCode)
{
    // An answer is reported by the command sender itself; here only its absence.
    if (failureCode != MavCmdResultAnswered) {
        // Without this signal, whoever waits for the reset would wait forever when the vehicle
        // stays silent or the command is a duplicate.
        emit static_cast<Vehicle*>(resultHandlerData)->sensorsParametersResetAck(false);
    }
    Q_UNUSED(commandResult)
}

//-----------------------------------------------------------------------------
// Reboot

void Vehicle::rebootVehicle()
{
    // Errors are not shown by the worker, since the result handler gives its own message.
    _sendMavCommandWorker(false, false, _rebootCommandResultHandler, this, _defaultComponentId,
                          MAV_CMD_PREFLIGHT_REBOOT_SHUTDOWN, MAV_FRAME_GLOBAL, 1, 0, 0, 0, 0, 0, 0);
}

void Vehicle::_rebootCommandResultHandler(void* resultHandlerData, int /*compId*/, MAV_RESULT commandResult,
                                          uint8_t /*progress*/, MavCmdResultFailureCode_t failureCode)
{
    auto* vehicle = static_cast<Vehicle*>(resultHandlerData);
    // Both tests are needed: the result is the vehicle's word only when it has really answered.
    // Then the vehicle is closed at once, because a rebooting vehicle drops its connection anyway.
    if (commandResult == MAV_RESULT_ACCEPTED && failureCode == MavCmdResultAnswered) {
        vehicle->closeVehicle();
        return;
    }
    // The causes differ only in the log. The operator sees the same message for all three.
    switch (failureCode) {
    case MavCmdResultAnswered:
        qCDebug(VehicleLog) << QStringLiteral("MAV_CMD_PREFLIGHT_REBOOT_SHUTDOWN error(%1)").arg(commandResult);
        break;
    case MavCmdResultNoResponse:
        qCDebug(VehicleLog) << "MAV_CMD_PREFLIGHT_REBOOT_SHUTDOWN failed: no response from vehicle";
        break;
    case MavCmdResultDuplicateCommand:
        qCDebug(VehicleLog) << "MAV_CMD_PREFLIGHT_REBOOT_SHUTDOWN failed: duplicate command";
        break;
    }
    VehicleUserFeedback::instance()->showAppMessage(tr("Vehicle reboot failed."));
}

//-----------------------------------------------------------------------------
// Flight mode and mission item

void Vehicle::_sendSetMode(uint8_t baseMode, uint32_t customMode)
{
    // Keeps the other bits of the current base mode, such as the armed bit, and replaces only the
    // custom mode bit. From 0x81 (armed, custom mode), a baseMode of 0 gives 0x80, and a baseMode
    // of 1 gives 0x81 again.
    const uint8_t newBaseMode = static_cast<uint8_t>((_base_mode & ~MAV_MODE_FLAG_DECODE_POSITION_CUSTOM_MODE) | baseMode);
    packAndSendOnPrimaryLink("setFlightMode", [&](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* message) {
        mavlink_msg_set_mode_pack_chan(systemId, componentId, channel, message,
                                       static_cast<uint8_t>(_id), newBaseMode, customMode);
    });
}

// The plugin translates the mode's name into the two numbers that MAVLink uses. A name it does not
// know sends nothing, so the vehicle stays in its present mode.
void Vehicle::setFlightMode(const QString& flightMode)
{
    uint8_t  baseMode   = 0;
    uint32_t customMode = 0;
    if (!_firmwarePlugin->setFlightMode(flightMode, &baseMode, &customMode)) {
        qCWarning(VehicleLog) << "FirmwarePlugin::setFlightMode failed, flightMode:" << flightMode;
        return;
    }
    _sendSetMode(baseMode, customMode);
}

void Vehicle::setCurrentMissionSequence(int seq)
{
    // Sequence numbers here count the home position as item 0. If the firmware is not sent that
    // item, its own list starts one later, so item 3 here is item 2 on the vehicle.
    if (!_firmwarePlugin->sendHomePositionToVehicle()) {
        seq--;
    }
    packAndSendOnPrimaryLink("setCurrentMissionSequence", [&](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* message) {
        mavlink_msg_mission_set_current_pack_chan(systemId, componentId, channel, message,
                                                  static_cast<uint8_t>(_id), _compID, static_cast<uint16_t>(seq));
    });
}

//-----------------------------------------------------------------------------
// Guided actions

namespace {
// Marked for translation here but translated where it is shown. The context must be "Vehicle", the
// one that tr() searches in this class.
const char* kGuidedNotSupported = QT_TRANSLATE_NOOP("Vehicle", "Guided mode not supported by Vehicle.");
}

// Holds a return, so it can leave the calling method and fits only methods that return nothing. It
// must stand before the first step with an effect. The semicolon is already inside, which is why
// the uses have none.
#define VEHICLE_REQUIRE_GUIDED()                                                                        \
    if (!_firmwarePlugin->isCapable(this, FirmwarePlugin::GuidedModeCapability)) {                      \
        VehicleUserFeedback::instance()->showAppMessage(tr(kGuidedNotSupported));                       \
        return;                                                                                         \
    }

void Vehicle::guidedModeRTL(bool smartRTL)
{
    VEHICLE_REQUIRE_GUIDED()
    _firmwarePlugin->guidedModeRTL(this, smartRTL);
}

void Vehicle::guidedModeLand()
{
    VEHICLE_REQUIRE_GUIDED()
    _firmwarePlugin->guidedModeLand(this);
}

void Vehicle::guidedModeTakeoff(double altitudeRelative)
{
    VEHICLE_REQUIRE_GUIDED()
    _firmwarePlugin->guidedModeTakeoff(this, altitudeRelative);
}

void Vehicle::guidedModeChangeAltitude(double altitudeChange, bool pauseVehicle)
{
    VEHICLE_REQUIRE_GUIDED()
    _firmwarePlugin->guidedModeChangeAltitude(this, altitudeChange, pauseVehicle);
}

// Refuses targets that are too far from the vehicle's present position, to catch a slip on the
// map. Without a valid position the distance cannot be judged, and the call ends without a
// message.
void Vehicle::guidedModeGotoLocation(const QGeoCoordinate& gotoCoord)
{
    VEHICLE_REQUIRE_GUIDED()
    if (!_coordinate.isValid()) {
        return;
    }
    double maxDistance = kDefaultMaxGoToDistance;
    if (_settingsManager) {
        maxDistance = _settingsManager->flyViewSettings()->maxGoToLocationDistance()->rawValue().toDouble();
    }
    // Compared in metres over the ground; a difference in altitude does not count. A target
    // exactly at the limit is accepted.
    if (maxDistance < _coordinate.distanceTo(gotoCoord)) {
        // Converted for the message only, so that the operator reads the limit in the units chosen
        // in the settings.
        const double inUnits = FactMetaData::metersToAppSettingsHorizontalDistanceUnits(maxDistance).toDouble();
        VehicleUserFeedback::instance()->showAppMessage(
            QStringLiteral("New location is too far. Must be less than %1 %2.")
                .arg(static_cast<qint64>(std::round(inUnits)))
                .arg(FactMetaData::appSettingsHorizontalDistanceUnitsString()));
        return;
    }
    _firmwarePlugin->guidedModeGotoLocation(this, gotoCoord);
}

double Vehicle::minimumTakeoffAltitude()
{
    return _firmwarePlugin->minimumTakeoffAltitude(this);
}

int Vehicle::missionItemCountOnVehicle() const
{
    if (!_missionManager) {
        return 0;
    }
    // A vehicle that keeps its home position as item 0 still holds that item after a clear.
    const int count = _missionManager->missionItems().count();
    // With home as item 0, a list of one item means no mission and gives 0. The lower bound covers
    // a list that is still empty, where the subtraction would give -1.
    return qMax(0, count - (_firmwarePlugin->sendHomePositionToVehicle() ? 1 : 0));
}

// Gives an item's altitude above home in metres, or NaN if that cannot be told. Callers must test
// for NaN before they calculate or compare.
double Vehicle::_relativeAltitudeOf(const MissionItem* item) const
{
    constexpr double kHighestAltitude = 10000.0;
    double altitude = std::numeric_limits<double>::quiet_NaN();
    switch (item->frame()) {
    case MAV_FRAME_GLOBAL_RELATIVE_ALT:
    case MAV_FRAME_GLOBAL_RELATIVE_ALT_INT:
        altitude = item->param7();
        break;
    case MAV_FRAME_GLOBAL:
    case MAV_FRAME_GLOBAL_INT:
        // An altitude above sea level needs the home to subtract: 520 with a home at 488 gives 32.
        // Frames not listed, such as those relative to terrain, stay NaN.
        if (_homePosition.isValid()) {
            altitude = item->param7() - _homePosition.altitude();
        }
        break;
    default:
        break;
    }
    // The limit is applied after the conversion and in both directions, since a landing point may
    // lie below home. The finite test also catches a home position that has no altitude.
    return std::isfinite(altitude) && std::fabs(altitude) <= kHighestAltitude ? altitude
                                                                             : std::numeric_limits<double>::quiet_NaN();
}

// Searches from the end, so with several landings the last one counts. Returns -1 without a
// mission manager or without a landing, and the two altitude methods rely on that: an index of 0
// or more proves that the manager exists.
int Vehicle::_lastLandingItemIndex() const
{
    if (!_missionManager) {
        return -1;
    }
    const QList<MissionItem*>& items = _missionManager->missionItems();
    for (int i = items.count() - 1; i >= 0; i--) {
        if (items[i]->command() == MAV_CMD_NAV_LAND) {
            return i;
        }
    }
    return -1;
}

double Vehicle::landingPointAltitude() const
{
    const int land = _lastLandingItemIndex();
    return land < 0 ? std::numeric_limits<double>::quiet_NaN()
                    : _relativeAltitudeOf(_missionManager->missionItems()[land]);
}

double Vehicle::landingApproachAltitude() const
{
    const int land = _lastLandingItemIndex();
    // The navigation item before the landing (DO_ items such as DO_LAND_START go between):
    // where the landing pattern starts its approach. An autopilot's item 0 that is its home is
    // no item of the mission.
    constexpr int kLastNavigationCommand = 95;   // MAV_CMD_NAV_LAST
    const int first = _firmwarePlugin && _firmwarePlugin->sendHomePositionToVehicle() ? 1 : 0;
    // With home, takeoff, waypoint, DO_LAND_START and landing as items 0 to 4, the search begins
    // at 3, passes over the DO_ item because its number is not below 95, and returns the
    // waypoint's altitude. Without a landing, land is -1 and the loop never runs.
    for (int i = land - 1; i >= first; i--) {
        const MissionItem* item = _missionManager->missionItems()[i];
        if (item->command() < kLastNavigationCommand) {
            return _relativeAltitudeOf(item);
        }
    }
    return std::numeric_limits<double>::quiet_NaN();
}

void Vehicle::startMission()
{
    // On the ground a start arms the vehicle first: without a mission the start that follows
    // fails and leaves the vehicle armed where it stands.
    if (!_flying && missionItemCountOnVehicle() == 0) {
        VehicleUserFeedback::instance()->showAppMessage(tr("Unable to start mission: the vehicle holds no mission."));
        return;
    }
    // In flight the mission count is not checked, so the decision is left to the firmware plugin.
    _firmwarePlugin->startMission(this);
}

void Vehicle::pauseVehicle()
{
    if (!_firmwarePlugin->isCapable(this, FirmwarePlugin::PauseVehicleCapability)) {
        VehicleUserFeedback::instance()->showAppMessage(QStringLiteral("Pause not supported by vehicle."));
        return;
    }
    _firmwarePlugin->pauseVehicle(this);
}

// Sends a command that carries a position in the form that suits the vehicle. The coordinates stay
// doubles up to the worker, so no precision is lost on the way.
void Vehicle::_sendCommandIntOrLong(MAV_CMD command, bool showError, float param1, float param2, float param3,
                                    float param4, double latitude, double longitude, float param7)
{
    // COMMAND_INT holds latitude and longitude as scaled integers. COMMAND_LONG holds them as
    // floats, which near 122 degrees can only step by about 0.0000076 degrees, close to a metre,
    // so it is used only when the vehicle does not announce the better form.
    const bool commandInt = _capabilityBits & MAV_PROTOCOL_CAPABILITY_COMMAND_INT;
    _sendMavCommandWorker(commandInt, showError, nullptr, nullptr, _defaultComponentId, command, MAV_FRAME_GLOBAL,
                          param1, param2, param3, param4, latitude, longitude, param7);
}

void Vehicle::guidedModeOrbit(const QGeoCoordinate& centerCoord, double radius, double amslAltitude)
{
    if (!_firmwarePlugin->isCapable(this, FirmwarePlugin::OrbitModeCapability)) {
        VehicleUserFeedback::instance()->showAppMessage(QStringLiteral("Orbit mode not supported by Vehicle."));
        return;
    }
    // NaN tells the vehicle that no value is given, so that it uses its own choice. A 0 would be
    // taken as a real value.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    _sendCommandIntOrLong(MAV_CMD_DO_ORBIT, true, static_cast<float>(radius), nan, 0.0f, nan,
                          centerCoord.latitude(), centerCoord.longitude(), static_cast<float>(amslAltitude));
}

void Vehicle::guidedModeROI(const QGeoCoordinate& centerCoord)
{
    if (!_firmwarePlugin->isCapable(this, FirmwarePlugin::ROIModeCapability)) {
        VehicleUserFeedback::instance()->showAppMessage(QStringLiteral("ROI mode not supported by Vehicle."));
        return;
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    _sendCommandIntOrLong(MAV_CMD_DO_SET_ROI_LOCATION, true, nan, nan, nan, nan,
                          centerCoord.latitude(), centerCoord.longitude(), static_cast<float>(centerCoord.altitude()));
}

void Vehicle::stopGuidedModeROI()
{
    if (!_firmwarePlugin->isCapable(this, FirmwarePlugin::ROIModeCapability)) {
        VehicleUserFeedback::instance()->showAppMessage(QStringLiteral("ROI mode not supported by Vehicle."));
        return;
    }
    _sendCommandIntOrLong(MAV_CMD_DO_SET_ROI, true, 0, 0, 0, 0, 0, 0, 0);
    // A refusal above returns before this line, so the flag is raised only when a stop has really
    // been requested.
    _stopROIPending = true;
}

//-----------------------------------------------------------------------------
// Announcements

void Vehicle::_handleFlightModeChanged(const QString& flightMode)
{
    // The vehicle is named in the announcement so that the operator can tell which one changed.
    _sayLower(tr("%1 %2 flight mode").arg(_vehicleIdForSpeech(), flightMode));
    emit guidedModeChanged(_firmwarePlugin->isGuidedMode(this));
}

QStringList Vehicle::extraJoystickFlightModes()
{
    return _firmwarePlugin->extraJoystickFlightModes(this);
}

// Remembers where the vehicle was armed. Disarming leaves that position in place, so it can still
// be read after the flight.
void Vehicle::_announceArmedChanged(bool armed)
{
    _sayLower(QStringLiteral("%1 %2").arg(_vehicleIdForSpeech(), armed ? tr("armed") : tr("disarmed")));
    if (armed) {
        _armedPosition = _coordinate;
        emit armedPositionChanged();
    }
}

//-----------------------------------------------------------------------------
// Joystick use

namespace {
const char* kJoystickEnabledKey = "JoystickEnabled";
}

Joystick* Vehicle::_activeJoystick() const
{
    return _joystickManager ? _joystickManager->activeJoystick() : nullptr;
}

bool Vehicle::_joystickListed() const
{
    return _joystickManager && !_joystickManager->joysticks().isEmpty();
}

// Without a toolbox or manager no vehicle counts as active, and so none can start or stop the
// joystick.
bool Vehicle::_isActiveVehicle() const
{
    MultiVehicleManager* manager = _toolbox ? _toolbox->multiVehicleManager() : nullptr;
    return manager && manager->activeVehicle() == this;
}

// The flag is stored first because the joystick reads it from the vehicle. Without an active
// joystick, the flag and the signal still change and only the polling is left out.
void Vehicle::setJoystickEnabled(bool enabled)
{
    _joystickEnabled = enabled;
    if (_activeJoystick()) {
        startJoystick(enabled);
    }
    saveJoystickSettings();
    emit joystickEnabledChanged(_joystickEnabled);
}

void Vehicle::startJoystick(bool start)
{
    Joystick* joystick = _activeJoystick();
    if (!joystick) {
        return;
    }
    if (start) {
        // The joystick flies one vehicle: the active one. Another vehicle never takes it over.
        if (!_isActiveVehicle()) {
            qCDebug(VehicleLog) << "startJoystick: not the active vehicle, joystick left alone";
            return;
        }
        joystick->startPolling(this);
    } else {
        // Another vehicle may be the one using the joystick now, so an inactive vehicle must not
        // stop it.
        if (!_isActiveVehicle()) {
            return;
        }
        // The request to stop must come before the wait, which would otherwise only run out. The
        // wait is limited so that a joystick that does not end cannot block the caller for good.
        joystick->stopPolling();
        joystick->wait(500);
    }
}

void Vehicle::saveJoystickSettings()
{
    // With no joystick connected nothing is written, so the choice stored earlier for this vehicle
    // survives.
    if (!_joystickListed()) {
        return;
    }
    QSettings settings;
    // The group is named after the vehicle's id, so vehicle 1 uses "Vehicle1". Loading must build
    // the same name or it will not find the stored value.
    settings.beginGroup(QStringLiteral("Vehicle%1").arg(_id));
    settings.setValue(QLatin1String(kJoystickEnabledKey), _joystickEnabled);
}

void Vehicle::loadJoystickSettings()
{
    if (!_joystickListed()) {
        return;
    }
    QSettings settings;
    settings.beginGroup(QStringLiteral("Vehicle%1").arg(_id));
    // A vehicle without a stored choice starts with the joystick disabled.
    const bool enabled = settings.value(QLatin1String(kJoystickEnabledKey), false).toBool();
    settings.endGroup();
    // When the stored value is false, this call stops the polling on the active vehicle, so the
    // start that follows must come after it. It also saves the value just read, which changes
    // nothing.
    setJoystickEnabled(enabled);
    // The joystick decides from the vehicle's flag which commands it sends; only the active
    // vehicle starts it.
    startJoystick(true);
}
