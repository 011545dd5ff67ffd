// The vehicle's handlers for the messages that change its state as a whole: armed state and
// flight mode, sensor health, landed and VTOL state, high-latency summaries, attitude and
// speeds, telemetry radio, RC channels, ping requests, battery warnings, camera trigger points,
// orbit display, capability bits and protocol version.

#include "Vehicle.h"

#include "APMFirmwarePlugin.h"
#include "AppSettings.h"
#include "FirmwarePlugin.h"
#include "MAVLinkChannel.h"
#include "MAVLinkProtocol.h"
#include "ParameterManager.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "SysStatusSensorInfo.h"
#include "VehicleLinkManager.h"
#include "VehicleUserFeedback.h"
#include "VideoManager.h"
#include "VideoSettings.h"
#include "VyrCameraManager.h"
#include "VyrMAVLink.h"
#include "VyrMapCircle.h"
#include "VyrMath.h"
#include "VyrQGeoCoordinate.h"
#include "VyrToolbox.h"

#include <QMutexLocker>
#include <QQmlEngine>
#include <QtMath>

#include <cmath>

namespace {

// Decodes MAVLink messages into the vehicle's fields and Facts and emits signals for what changed.
// The armed state can arrive by heartbeat, SYS_STATUS or HIGH_LATENCY, and all three meet in
// _updateArmed(), which starts and ends what belongs to a flight. _base_mode and _custom_mode are
// the shared source of flightMode(), so handlers take the old mode name before they overwrite the
// two. Arming also clears the battery announcement records and camera point lists that the
// handlers further down fill.
constexpr uint32_t kMotorOutputsBit = MAV_SYS_STATUS_SENSOR_MOTOR_OUTPUTS;     // 0x8000
constexpr uint32_t kPrearmCheckBit  = MAV_SYS_STATUS_PREARM_CHECK;             // 0x10000000
// Restarted with each orbit status, so it is the longest gap between two reports before the timer
// runs out.
constexpr int      kOrbitTimeoutMSecs = 3000;
constexpr uint8_t  kSiKRadioSystemId    = 51;
constexpr uint8_t  kSiKRadioComponentId = 68;

// Converts the radio's raw signal value to whole dBm: divide by 1.9, subtract 127, round. A raw
// 100 gives 52.6 - 127 = -74.4, so -74.
int sikRssiToDbm(uint8_t value)
{
    // Adding 0.5 before floor() rounds to the nearest integer for negative values too, where a
    // plain cast would cut towards zero.
    const double dbm = std::floor(value / 1.9 - 127.0 + 0.5);
    // The limits take effect at both ends of the byte range: raw 0 gives -127 and is raised to
    // -120, raw 255 gives 7 and is lowered to 0.
    return static_cast<int>(qBound(-120.0, dbm, 0.0));
}

} // namespace

void Vehicle::_sayLower(const QString& text)
{
    VehicleUserFeedback::instance()->say(text.toLower());
}

// True only when ARMING_REQUIRE exists and is 0. While the parameter is not there the answer is
// false, so the armed state is taken from the heartbeat until then.
bool Vehicle::_apmArmingNotRequired()
{
    const QString armingRequireParam = QStringLiteral("ARMING_REQUIRE");
    return _parameterManager && _parameterManager->parameterExists(-1, armingRequireParam) &&
           _parameterManager->getParameter(-1, armingRequireParam)->rawValue().toInt() == 0;
}

// Derived from the stored modes at each call, so the result changes as soon as _base_mode or
// _custom_mode is written. Handlers that compare names depend on this.
QString Vehicle::flightMode() const
{
    return _firmwarePlugin ? _firmwarePlugin->flightMode(_base_mode, _custom_mode) : QString();
}

QStringList Vehicle::flightModes()
{
    return _firmwarePlugin ? _firmwarePlugin->flightModes(this) : QStringList();
}

//-----------------------------------------------------------------------------
// Armed state and mode

void Vehicle::_handleHeartbeat(const mavlink_message_t& message)
{
    // Other components of the same vehicle send heartbeats as well, and their modes must not
    // overwrite the autopilot's.
    if (message.compid != _defaultComponentId) {
        return;
    }

    mavlink_heartbeat_t heartbeat;
    mavlink_msg_heartbeat_decode(&message, &heartbeat);

    // With no arming required, the heartbeat's flag is not used if the vehicle has the motor
    // outputs bit; _handleSysStatus() then sets the armed state from that bit. Using both sources
    // would let them switch _armed back and forth.
    const bool armingFromSysStatus = _firmwareType == MAV_AUTOPILOT_ARDUPILOTMEGA && _apmArmingNotRequired() &&
                                     (_onboardControlSensorsPresent & kMotorOutputsBit);
    if (!armingFromSysStatus) {
        _updateArmed(heartbeat.base_mode & MAV_MODE_FLAG_DECODE_POSITION_SAFETY);
    }

    if (heartbeat.base_mode != _base_mode || heartbeat.custom_mode != _custom_mode) {
        // Both modes at 0 are taken as nothing received yet. The empty name then makes the first
        // real mode emit flightModeChanged, even if the plugin also has a name for 0/0.
        const QString previousFlightMode = (_base_mode == 0 && _custom_mode == 0) ? QString() : flightMode();
        _base_mode   = heartbeat.base_mode;
        _custom_mode = heartbeat.custom_mode;
        const QString newFlightMode = flightMode();
        // Names are compared rather than bits, since base_mode also carries flags such as the
        // armed one: arming changes base_mode but need not change the mode name.
        if (newFlightMode != previousFlightMode) {
            emit flightModeChanged(newFlightMode);
        }
    }
}

// Single entry for armed changes. It is called for every heartbeat or status message, so
// everything below the first test must run on a real change only; otherwise the flight timer and
// the recorded path would restart with each message.
void Vehicle::_updateArmed(bool armed)
{
    if (_armed == armed) {
        return;
    }
    // Stored before the signal, so that slots and the calls below already see the new state.
    _armed = armed;
    emit armedChanged(_armed);

    // ArduPilot streams are asked for again after every change of the armed state.
    if (auto* apmPlugin = qobject_cast<APMFirmwarePlugin*>(_firmwarePlugin)) {
        apmPlugin->initializeStreamRates(this);
    }

    // "Disable video stream while disarmed": the stream is off while the vehicle is disarmed
    // and on again once it arms.
    VideoManager* video = _toolbox ? _toolbox->videoManager() : nullptr;
    // The stream is touched only if every object exists and the setting is on; in all other cases
    // the user's own choice of streamEnabled stays as it is.
    VideoSettings* videoSettings = (_toolbox && _toolbox->settingsManager()) ? _toolbox->settingsManager()->videoSettings() : nullptr;
    const bool videoFollowsArming = video && video->videoReceiver() && videoSettings
                                    && videoSettings->disableWhenDisarmed()->rawValue().toBool();

    if (_armed) {
        // An armed vehicle passed its pre-arm checks: a problem it reported before is gone.
        _forgetClearedPrearmError();
        // Written only while the stream is off, so a running stream is not set again.
        if (videoFollowsArming && !videoSettings->streamEnabled()->rawValue().toBool()) {
            qCDebug(VehicleLog) << "Armed: video stream enabled";
            videoSettings->streamEnabled()->setRawValue(true);
        }
        _flightTimer.start();
        _flightTimeUpdater.start();
        // The totals are zeroed at arming and not at disarming, so the last flight's values can
        // still be read on the ground.
        _flightDistanceFact.setRawValue(0);
        _flightTimeFact.setRawValue(0);
        // Points of the previous flight are deleted here, so nothing may keep a pointer to one of
        // them across an arming.
        _cameraFeedbackPoints->clearAndDeleteAll();
        _imageCapturedPoints->clearAndDeleteAll();
        emit totalImageCountInMissionChanged();
        if (_cameraManager) {
            _cameraManager->saveImageCountAtMissionStart();
            // Emitted a second time because the camera manager has just taken a new starting
            // count, after the signal above had already gone out.
            emit totalImageCountInMissionChanged();
        }
        // Forgetting both records lets a new flight have its own battery announcements: the next
        // status sets a new charge state baseline, and a low percentage may be spoken once more.
        _lowestBatteryChargeStateAnnouncedMap.clear();
        _batteryPercentAnnounced.clear();
        _trajectoryPoints->beginRecording();
    } else {
        // Only the updater and the recording are stopped; the flight time and distance Facts are
        // not written here.
        _flightTimeUpdater.stop();
        _trajectoryPoints->endRecording();
        // The stream goes off, which stops the receiver.
        if (videoFollowsArming) {
            qCDebug(VehicleLog) << "Disarmed: video stream disabled";
            videoSettings->streamEnabled()->setRawValue(false);
        }
    }
}

void Vehicle::_handleSysStatus(const mavlink_message_t& message)
{
    mavlink_sys_status_t sysStatus;
    mavlink_msg_sys_status_decode(&message, &sysStatus);
    _sysStatusSensorInfo->applySysStatus(sysStatus);

    // The pre-arm bit means something only while it is enabled. Without it _readyToFly keeps its
    // last value, and _readyToFlyAvailable is not taken back once it has been set.
    if (sysStatus.onboard_control_sensors_enabled & kPrearmCheckBit) {
        if (!_readyToFlyAvailable) {
            _readyToFlyAvailable = true;
            emit readyToFlyAvailableChanged(true);
        }
        const bool readyToFly = sysStatus.onboard_control_sensors_health & kPrearmCheckBit;
        if (readyToFly != _readyToFly) {
            _readyToFly = readyToFly;
            emit readyToFlyChanged(_readyToFly);
            // The vehicle's checks pass now: the pre-arm text it sent while they failed is old.
            if (_readyToFly) {
                _forgetClearedPrearmError();
            }
        }
    }

    // Healthy means that every enabled sensor also has its health bit. Enabled 0b0111 with health
    // 0b0101 leaves 0b0101 after the AND, which differs from enabled, so the result is false. With
    // no sensor enabled it is true.
    const bool allSensorsHealthy = (sysStatus.onboard_control_sensors_enabled & sysStatus.onboard_control_sensors_health) ==
                                   sysStatus.onboard_control_sensors_enabled;
    if (allSensorsHealthy != _allSensorsHealthy) {
        _allSensorsHealthy = allSensorsHealthy;
        emit allSensorsHealthyChanged(_allSensorsHealthy);
    }

    // The three bit fields are compared one by one, so a change in health alone does not announce
    // the present or enabled bits. The present bits are also what _handleHeartbeat() tests for
    // motor outputs.
    if (_onboardControlSensorsPresent != sysStatus.onboard_control_sensors_present) {
        _onboardControlSensorsPresent = sysStatus.onboard_control_sensors_present;
        emit sensorsPresentBitsChanged(static_cast<int>(_onboardControlSensorsPresent));
        emit requiresGpsFixChanged();
    }
    if (_onboardControlSensorsEnabled != sysStatus.onboard_control_sensors_enabled) {
        _onboardControlSensorsEnabled = sysStatus.onboard_control_sensors_enabled;
        emit sensorsEnabledBitsChanged(static_cast<int>(_onboardControlSensorsEnabled));
    }
    if (_onboardControlSensorsHealth != sysStatus.onboard_control_sensors_health) {
        _onboardControlSensorsHealth = sysStatus.onboard_control_sensors_health;
        emit sensorsHealthBitsChanged(static_cast<int>(_onboardControlSensorsHealth));
    }

    // Has to follow the update of _onboardControlSensorsEnabled above, as it reads the stored
    // field; placed earlier, it would use the bits of the previous message.
    if (_firmwareType == MAV_AUTOPILOT_ARDUPILOTMEGA && _apmArmingNotRequired()) {
        _updateArmed(_onboardControlSensorsEnabled & kMotorOutputsBit);
    }

    // Enabled sensors without a health bit: 0b0111 and 0b0101 give 0b0010. A sensor that is
    // unhealthy but not enabled is left out.
    const uint32_t unhealthy = _onboardControlSensorsEnabled & ~_onboardControlSensorsHealth;
    if (unhealthy != _onboardControlSensorsUnhealthy) {
        _onboardControlSensorsUnhealthy = unhealthy;
        emit sensorsUnhealthyBitsChanged(static_cast<int>(_onboardControlSensorsUnhealthy));
    }
}

// Called on arming and when the pre-arm bit turns healthy. An error that came from the check
// reports is kept, since those reports clear their own.
void Vehicle::_forgetClearedPrearmError()
{
    // A problem of the health and arming check reports goes with the report that clears it.
    if (!_prearmError.isEmpty() && !_prearmErrorFromChecks) {
        setPrearmError(QString());
    }
}

void Vehicle::setFlying(bool flying)
{
    if (flying != _flying) {
        _flying = flying;
        emit flyingChanged(_flying);
    }
}

bool Vehicle::guidedMode() const
{
    return _firmwarePlugin->isGuidedMode(this);
}

void Vehicle::setGuidedMode(bool guidedMode)
{
    _firmwarePlugin->setGuidedMode(this, guidedMode);
}

// Stores the four values that versionCompare() and firmwareVersionTypeString() read. No signal is
// emitted here.
void Vehicle::setFirmwareVersion(int majorVersion, int minorVersion, int patchVersion, FIRMWARE_VERSION_TYPE versionType)
{
    _firmwareMajorVersion = majorVersion;
    _firmwareMinorVersion = minorVersion;
    _firmwarePatchVersion = patchVersion;
    _firmwareVersionType  = versionType;
}

void Vehicle::setAdvancedConfig(bool advancedConfig)
{
    if (advancedConfig != _advancedConfig) {
        _advancedConfig = advancedConfig;
        emit advancedConfigChanged(_advancedConfig);
        // Sent along with the change so that listeners read flightModes() again as well.
        emit flightModesChanged();
    }
}

void Vehicle::_handleExtendedSysState(const mavlink_message_t& message)
{
    mavlink_extended_sys_state_t extendedState;
    mavlink_msg_extended_sys_state_decode(&message, &extendedState);

    // An undefined or unlisted landed state sets known to false, and the last flying and landing
    // values then stay instead of falling back to on the ground.
    bool known = true;
    bool flying = false;
    bool landing = false;
    switch (extendedState.landed_state) {
    case MAV_LANDED_STATE_ON_GROUND:
        break;
    case MAV_LANDED_STATE_TAKEOFF:
    case MAV_LANDED_STATE_IN_AIR:
        flying = true;
        break;
    case MAV_LANDED_STATE_LANDING:
        // A landing vehicle is still in the air, so both flags are set; flying ends only with the
        // on-ground state.
        flying = true;
        landing = true;
        break;
    default:
        known = false;
        break;
    }
    if (known) {
        if (flying != _flying) {
            _flying = flying;
            emit flyingChanged(_flying);
        }
        // The landing flag is followed only while armed, so a report from a disarmed vehicle does
        // not change it.
        if (_armed && landing != _landing) {
            _landing = landing;
            emit landingChanged(_landing);
        }
    }

    // A vehicle that reports a VTOL state is a VTOL whatever its type says: an ArduPilot
    // quadplane keeps the fixed-wing type unless its Q_MAV_TYPE is set.
    if (extendedState.vtol_state != MAV_VTOL_STATE_UNDEFINED && !_vtolStateReported) {
        // Set once and not cleared here, so a later undefined state does not turn the vehicle back
        // into a plain fixed wing.
        _vtolStateReported = true;
        // For a type that already is a VTOL the answer of vtol() was true before, so there is no
        // change to announce.
        if (VyrMAVLink::vehicleClass(static_cast<MAV_TYPE>(_vehicleType)) != VyrMAVLink::VTOL) {
            emit vtolChanged();
        }
    }
    // Asked after the flag above is set, so the very first VTOL report already updates the flight
    // direction state.
    if (vtol()) {
        // Only the fixed-wing state counts as forward flight; both transitions and the multicopter
        // state give false.
        const bool fwd = extendedState.vtol_state == MAV_VTOL_STATE_FW;
        if (fwd != _vtolInFwdFlight) {
            _vtolInFwdFlight = fwd;
            emit vtolInFwdFlightChanged(_vtolInFwdFlight);
        }
    }
}

//-----------------------------------------------------------------------------
// High-latency summaries

void Vehicle::_handleHighLatency(const mavlink_message_t& message)
{
    mavlink_high_latency_t highLatency;
    mavlink_msg_high_latency_decode(&message, &highLatency);

    const QString previousFlightMode = (_base_mode == 0 && _custom_mode == 0) ? QString() : flightMode();
    // The summary's short mode number is expanded by the plugin to the 32-bit form that heartbeats
    // use, and the base mode is reduced to the custom-mode flag so that flightMode() can work from
    // that number.
    _base_mode   = MAV_MODE_FLAG_CUSTOM_MODE_ENABLED;
    _custom_mode = _firmwarePlugin->highLatencyCustomModeTo32Bits(highLatency.custom_mode);
    const QString newFlightMode = flightMode();
    if (newFlightMode != previousFlightMode) {
        emit flightModeChanged(newFlightMode);
    }

    // The summary carries the armed flag in its base mode: follow it both ways, with every
    // effect of an arming (flight timer, flown path), so that a disarmed vehicle is not shown armed.
    _updateArmed(highLatency.base_mode & MAV_MODE_FLAG_SAFETY_ARMED);

    // Latitude and longitude arrive as integers in 1e-7 degrees: 473977420 becomes 47.397742.
    _coordinate = QGeoCoordinate(highLatency.latitude / 1e7, highLatency.longitude / 1e7, highLatency.altitude_amsl);
    emit coordinateChanged(_coordinate);

    _airSpeedFact.setRawValue(static_cast<double>(highLatency.airspeed));
    _groundSpeedFact.setRawValue(static_cast<double>(highLatency.groundspeed));
    _climbRateFact.setRawValue(static_cast<double>(highLatency.climb_rate));
    // The heading arrives in hundredths of a degree, so 18000 becomes 180.
    _headingFact.setRawValue(highLatency.heading / 100.0);
    // NaN marks the relative altitude as unknown; otherwise the last value from normal telemetry
    // would stay on display as if current.
    _altitudeRelativeFact.setRawValue(qQNaN());
    _altitudeAMSLFact.setRawValue(static_cast<double>(highLatency.altitude_amsl));
}

void Vehicle::_handleHighLatency2(const mavlink_message_t& message)
{
    mavlink_high_latency2_t highLatency2;
    mavlink_msg_high_latency2_decode(&message, &highLatency2);

    // As in the other mode handlers, the old name must be taken before the two modes are
    // overwritten, or old and new would be equal and no signal would go out.
    const QString previousFlightMode = (_base_mode == 0 && _custom_mode == 0) ? QString() : flightMode();
    _base_mode   = MAV_MODE_FLAG_CUSTOM_MODE_ENABLED;
    _custom_mode = _firmwarePlugin->highLatencyCustomModeTo32Bits(highLatency2.custom_mode);
    const QString newFlightMode = flightMode();
    if (newFlightMode != previousFlightMode) {
        emit flightModeChanged(newFlightMode);
    }

    // This summary carries no armed flag: the armed state stays as it is.

    _coordinate = QGeoCoordinate(highLatency2.latitude / 1e7, highLatency2.longitude / 1e7, highLatency2.altitude);
    emit coordinateChanged(_coordinate);

    // The values are packed into single bytes, hence the scaling: speeds come in fifths of a metre
    // per second (75 is 15 m/s), climb rate in tenths (25 is 2.5 m/s) and heading in steps of two
    // degrees (90 is 180).
    _airSpeedFact.setRawValue(highLatency2.airspeed / 5.0);
    _groundSpeedFact.setRawValue(highLatency2.groundspeed / 5.0);
    _climbRateFact.setRawValue(highLatency2.climb_rate / 10.0);
    _headingFact.setRawValue(highLatency2.heading * 2.0);
    _altitudeRelativeFact.setRawValue(qQNaN());
    _altitudeAMSLFact.setRawValue(static_cast<double>(highLatency2.altitude));

    struct FailureToSensor { uint16_t failure; uint32_t sensor; };
    static const FailureToSensor map[] = {
        { HL_FAILURE_FLAG_GPS,                  MAV_SYS_STATUS_SENSOR_GPS },
        { HL_FAILURE_FLAG_DIFFERENTIAL_PRESSURE, MAV_SYS_STATUS_SENSOR_DIFFERENTIAL_PRESSURE },
        { HL_FAILURE_FLAG_ABSOLUTE_PRESSURE,    MAV_SYS_STATUS_SENSOR_ABSOLUTE_PRESSURE },
        { HL_FAILURE_FLAG_3D_ACCEL,             MAV_SYS_STATUS_SENSOR_3D_ACCEL },
        { HL_FAILURE_FLAG_3D_GYRO,              MAV_SYS_STATUS_SENSOR_3D_GYRO },
        { HL_FAILURE_FLAG_3D_MAG,               MAV_SYS_STATUS_SENSOR_3D_MAG },
    };
    uint32_t sensors = 0;
    for (const FailureToSensor& entry : map) {
        if (highLatency2.failure_flags & entry.failure) {
            sensors |= entry.sensor;
        }
    }
    if (sensors != _onboardControlSensorsEnabled) {
        _onboardControlSensorsEnabled   = sensors;
        _onboardControlSensorsPresent   = sensors;
        _onboardControlSensorsUnhealthy = 0;
    }
}

//-----------------------------------------------------------------------------
// Capabilities and protocol version

void Vehicle::_setCapabilities(uint64_t capabilityBits)
{
    _capabilityBits = capabilityBits;
    // Set before the signals and before the last call of this method, because
    // _setMaxProtoVersionFromBothSources() returns at once while the bits are not known.
    _capabilityBitsKnown = true;
    emit capabilitiesKnownChanged(true);
    emit capabilityBitsChanged(_capabilityBits);

    const QString supports = QStringLiteral("supports");
    const QString notSupports = QStringLiteral("does not support");
    // Each text holds one %1, which is filled with one of the two phrases depending on whether the
    // bit is set.
    auto line = [&](const char* text, uint64_t bit) {
        qCDebug(VehicleLog) << QString::fromLatin1(text).arg((_capabilityBits & bit) ? supports : notSupports);
    };
    line("Vehicle %1 Mavlink 2.0",          MAV_PROTOCOL_CAPABILITY_MAVLINK2);
    line("Vehicle %1 MISSION_ITEM_INT",     MAV_PROTOCOL_CAPABILITY_MISSION_INT);
    line("Vehicle %1 MISSION_COMMAND_INT",  MAV_PROTOCOL_CAPABILITY_COMMAND_INT);
    line("Vehicle %1 GeoFence",             MAV_PROTOCOL_CAPABILITY_MISSION_FENCE);
    line("Vehicle %1 RallyPoints",          MAV_PROTOCOL_CAPABILITY_MISSION_RALLY);
    line("Vehicle %1 Terrain",              MAV_PROTOCOL_CAPABILITY_TERRAIN);

    _setMaxProtoVersionFromBothSources();
}

void Vehicle::_setMaxProtoVersionFromBothSources()
{
    if (!_capabilityBitsKnown) {
        return;
    }
    qCDebug(VehicleLog) << "_setMaxProtoVersionFromBothSources using capability bits";
    // 200 stands for MAVLink 2.0 and 100 for 1.0, the highest version the vehicle says it can
    // handle.
    _setMaxProtoVersion((_capabilityBits & MAV_PROTOCOL_CAPABILITY_MAVLINK2) ? 200 : 100);
}

void Vehicle::_setMaxProtoVersion(unsigned version)
{
    // 0 means not set yet and takes any version; after that the value can only go down. From 0, a
    // call with 200 stores 200, a later 100 lowers it, and another 200 is then ignored without a
    // signal.
    if (_maxProtoVersion == 0 || version < _maxProtoVersion) {
        qCDebug(VehicleLog) << "_setMaxProtoVersion before:after" << _maxProtoVersion << version;
        _maxProtoVersion = version;
        emit requestProtocolVersion(_maxProtoVersion);
    }
}

//-----------------------------------------------------------------------------
// Attitude and speeds

void Vehicle::_handleAttitudeWorker(double rollRadians, double pitchRadians, double yawRadians)
{
    const double roll  = qRadiansToDegrees(static_cast<double>(wrapAngleToPi(rollRadians)));
    const double pitch = qRadiansToDegrees(static_cast<double>(wrapAngleToPi(pitchRadians)));
    double yaw         = qRadiansToDegrees(static_cast<double>(wrapAngleToPi(yawRadians)));
    // Wrapping leaves yaw between -180 and 180, so the western half is moved up by a full turn:
    // -0.1 rad is -5.7 degrees and becomes 354.3.
    if (yaw < 0.0) {
        yaw += 360.0;
    }
    _rollFact.setRawValue(roll);
    _pitchFact.setRawValue(pitch);
    // The fraction is cut off, not rounded, so 354.3 is stored as 354 and 359.9 as 359, which
    // keeps the heading from reaching 360.
    _headingFact.setRawValue(static_cast<double>(static_cast<int>(yaw)));
}

void Vehicle::_handleAttitude(const mavlink_message_t& message)
{
    // Once a quaternion has been accepted, this message is ignored; with both in use, two sources
    // would write the same Facts in turn.
    if (message.sysid != _id || message.compid != _compID || _receivingAttitudeQuaternion) {
        return;
    }
    mavlink_attitude_t attitude;
    mavlink_msg_attitude_decode(&message, &attitude);
    _handleAttitudeWorker(attitude.roll, attitude.pitch, attitude.yaw);
}

void Vehicle::_handleAttitudeQuaternion(const mavlink_message_t& message)
{
    if (message.sysid != _id || message.compid != _compID) {
        return;
    }
    // Set only after the sender check, so a quaternion from another component does not switch off
    // the plain attitude message.
    _receivingAttitudeQuaternion = true;

    mavlink_attitude_quaternion_t attitude;
    mavlink_msg_attitude_quaternion_decode(&message, &attitude);

    float q[4] = { attitude.q1, attitude.q2, attitude.q3, attitude.q4 };
    float rates[3] = { attitude.rollspeed, attitude.pitchspeed, attitude.yawspeed };

    const float* o = attitude.repr_offset_q;
    // A usable offset is a unit quaternion with a norm near 1, while a sender without an offset
    // leaves all four values at zero. The limit of 0.5 separates the two cases clearly.
    const float offsetNorm = std::sqrt(o[0] * o[0] + o[1] * o[1] + o[2] * o[2] + o[3] * o[3]);
    if (offsetNorm >= 0.5f) {
        // Attitude := attitude x offset (Hamilton product, w first).
        const float w = q[0] * o[0] - q[1] * o[1] - q[2] * o[2] - q[3] * o[3];
        const float x = q[0] * o[1] + q[1] * o[0] + q[2] * o[3] - q[3] * o[2];
        const float y = q[0] * o[2] - q[1] * o[3] + q[2] * o[0] + q[3] * o[1];
        const float z = q[0] * o[3] + q[1] * o[2] - q[2] * o[1] + q[3] * o[0];
        q[0] = w; q[1] = x; q[2] = y; q[3] = z;

        // Rates rotated into the offset frame: v' = conj(o) * v * o.
        float dcm[3][3];
        mavlink_quaternion_to_dcm(o, dcm);
        float rotated[3];
        for (int i = 0; i < 3; i++) {
            // The matrix is read with its indices swapped, which applies the inverse rotation.
            // With an offset of 90 degrees about z, rates of (1, 0, 0) become (0, -1, 0).
            rotated[i] = dcm[0][i] * rates[0] + dcm[1][i] * rates[1] + dcm[2][i] * rates[2];
        }
        // Copied back only after the loop, since every rotated value is built from all three old
        // rates.
        rates[0] = rotated[0]; rates[1] = rotated[1]; rates[2] = rotated[2];
    }

    float roll, pitch, yaw;
    mavlink_quaternion_to_euler(q, &roll, &pitch, &yaw);
    _handleAttitudeWorker(roll, pitch, yaw);

    // The body rates come from this message alone; _handleAttitude() does not write them.
    _rollRateFact.setRawValue(qRadiansToDegrees(static_cast<double>(rates[0])));
    _pitchRateFact.setRawValue(qRadiansToDegrees(static_cast<double>(rates[1])));
    _yawRateFact.setRawValue(qRadiansToDegrees(static_cast<double>(rates[2])));
}

void Vehicle::_handleVfrHud(const mavlink_message_t& message)
{
    mavlink_vfr_hud_t vfrHud;
    mavlink_msg_vfr_hud_decode(&message, &vfrHud);

    // NaN in a speed field means the vehicle has no value for it, and it is shown as 0.
    _airSpeedFact.setRawValue(std::isnan(vfrHud.airspeed) ? 0.0 : static_cast<double>(vfrHud.airspeed));
    _groundSpeedFact.setRawValue(std::isnan(vfrHud.groundspeed) ? 0.0 : static_cast<double>(vfrHud.groundspeed));
    _climbRateFact.setRawValue(std::isnan(vfrHud.climb) ? 0.0 : static_cast<double>(vfrHud.climb));
    _throttlePctFact.setRawValue(static_cast<int>(vfrHud.throttle));
    // NaN in the offset means no reference yet. The first altitude becomes zero for the tuning
    // display: after a first 120 m, a report of 123.5 m is stored as 3.5.
    if (std::isnan(_altitudeTuningOffset)) {
        _altitudeTuningOffset = vfrHud.alt;
    }
    _altitudeTuningFact.setRawValue(vfrHud.alt - _altitudeTuningOffset);
}

//-----------------------------------------------------------------------------
// Telemetry radio and RC

void Vehicle::_handleRadioStatus(const mavlink_message_t& message)
{
    mavlink_radio_status_t radioStatus;
    mavlink_msg_radio_status_decode(&message, &radioStatus);

    int rssi, remrssi;
    // Radios with this system and component id send a raw scale that needs converting. Other
    // senders put signed dBm into the unsigned field, so the byte is read as signed: 200 becomes
    // -56.
    if (message.sysid == kSiKRadioSystemId && message.compid == kSiKRadioComponentId) {
        rssi    = sikRssiToDbm(radioStatus.rssi);
        remrssi = sikRssiToDbm(radioStatus.remrssi);
    } else {
        rssi    = static_cast<int8_t>(radioStatus.rssi);
        remrssi = static_cast<int8_t>(radioStatus.remrssi);
    }
    // Both noise values are read as signed bytes for every sender, without the conversion used for
    // the signal strength.
    const int lnoise = static_cast<int8_t>(radioStatus.noise);
    const int rnoise = static_cast<int8_t>(radioStatus.remnoise);

    // Each value is compared on its own, so a steady link stays silent and a slot is called only
    // for the value that moved.
    if (_telemetryLRSSI != rssi) {
        _telemetryLRSSI = rssi;
        emit telemetryLRSSIChanged(_telemetryLRSSI);
    }
    if (_telemetryRRSSI != remrssi) {
        _telemetryRRSSI = remrssi;
        emit telemetryRRSSIChanged(_telemetryRRSSI);
    }
    if (_telemetryRXErrors != radioStatus.rxerrors) {
        _telemetryRXErrors = radioStatus.rxerrors;
        emit telemetryRXErrorsChanged(_telemetryRXErrors);
    }
    if (_telemetryFixed != radioStatus.fixed) {
        _telemetryFixed = radioStatus.fixed;
        emit telemetryFixedChanged(_telemetryFixed);
    }
    if (_telemetryTXBuffer != radioStatus.txbuf) {
        _telemetryTXBuffer = radioStatus.txbuf;
        emit telemetryTXBufferChanged(_telemetryTXBuffer);
    }
    if (_telemetryLNoise != lnoise) {
        _telemetryLNoise = lnoise;
        emit telemetryLNoiseChanged(_telemetryLNoise);
    }
    if (_telemetryRNoise != rnoise) {
        _telemetryRNoise = rnoise;
        emit telemetryRNoiseChanged(_telemetryRNoise);
    }
}

void Vehicle::_handleRCChannels(const mavlink_message_t& message)
{
    mavlink_rc_channels_t channels;
    mavlink_msg_rc_channels_decode(&message, &channels);

    const uint16_t raw[cMaxRcChannels] = {
        channels.chan1_raw,  channels.chan2_raw,  channels.chan3_raw,  channels.chan4_raw,
        channels.chan5_raw,  channels.chan6_raw,  channels.chan7_raw,  channels.chan8_raw,
        channels.chan9_raw,  channels.chan10_raw, channels.chan11_raw, channels.chan12_raw,
        channels.chan13_raw, channels.chan14_raw, channels.chan15_raw, channels.chan16_raw,
        channels.chan17_raw, channels.chan18_raw,
    };
    int values[cMaxRcChannels];
    for (int i = 0; i < cMaxRcChannels; i++) {
        // -1 marks a channel without a value: either it lies beyond the reported channel count or
        // it carries UINT16_MAX, which MAVLink uses for unused channels. With a count of 8,
        // entries 8 and up are -1 whatever their raw fields hold.
        values[i] = (i >= channels.chancount || raw[i] == UINT16_MAX) ? -1 : raw[i];
    }
    emit remoteControlRSSIChanged(channels.rssi);
    emit rcChannelsChanged(channels.chancount, values);
}

//-----------------------------------------------------------------------------
// Ping

void Vehicle::_handlePing(LinkInterface* link, const mavlink_message_t& message)
{
    // Tested before anything is decoded, because the reply needs this link's channel for packing;
    // without it the ping stays unanswered.
    SharedLinkInterfacePtr primary = _primaryLinkForSending();
    if (!primary || !_mavlink) {
        qCDebug(VehicleLog) << "_handlePing: primary link gone!";
        return;
    }

    mavlink_ping_t ping;
    mavlink_msg_ping_decode(&message, &ping);
    // A target other than 0 marks the message as an answer to somebody's ping. Only requests to
    // all are answered, or two systems could answer each other without end.
    if (ping.target_system != 0 || ping.target_component != 0) {
        return;
    }

    // Packed on the primary link's channel, answered on the link the ping came on.
    const mavlink_message_t reply = MAVLinkChannel::pack([&](mavlink_message_t* out) {
        mavlink_msg_ping_pack_chan(static_cast<uint8_t>(_mavlink->systemId()),
                                   static_cast<uint8_t>(_mavlink->componentId()),
                                   primary->mavlinkChannel(), out,
                                   ping.time_usec, ping.seq, message.sysid, message.compid);
    });
    sendMessageOnLinkThreadSafe(link, reply);
}

//-----------------------------------------------------------------------------
// Battery warnings

void Vehicle::_handleBatteryStatus(const mavlink_message_t& message)
{
    mavlink_battery_status_t batteryStatus;
    mavlink_msg_battery_status_decode(&message, &batteryStatus);

    const uint8_t id = batteryStatus.id;
    const uint8_t chargeState = batteryStatus.charge_state;
    // The first report of a battery after connecting or arming becomes the baseline, and speech
    // follows only when a later state is worse than it.
    if (!_lowestBatteryChargeStateAnnouncedMap.contains(id)) {
        _lowestBatteryChargeStateAnnouncedMap[id] = chargeState;
    }

    QString batteryMessage;
    switch (chargeState) {
    case MAV_BATTERY_CHARGE_STATE_OK:
        // Back at OK the baseline drops again, so a later low state will be announced anew.
        _lowestBatteryChargeStateAnnouncedMap[id] = chargeState;
        break;
    case MAV_BATTERY_CHARGE_STATE_LOW:
    case MAV_BATTERY_CHARGE_STATE_CRITICAL:
    case MAV_BATTERY_CHARGE_STATE_EMERGENCY:
    case MAV_BATTERY_CHARGE_STATE_FAILED:
    case MAV_BATTERY_CHARGE_STATE_UNHEALTHY:
        // The states are numbered by rising severity, so > means worse than the last one
        // announced. Going from low to critical speaks once; repeats of critical, or a return to
        // low, stay silent.
        if (chargeState > _lowestBatteryChargeStateAnnouncedMap[id]) {
            _lowestBatteryChargeStateAnnouncedMap[id] = chargeState;
            switch (chargeState) {
            case MAV_BATTERY_CHARGE_STATE_LOW:       batteryMessage = tr("battery %1 level low"); break;
            case MAV_BATTERY_CHARGE_STATE_CRITICAL:  batteryMessage = tr("battery %1 level is critical"); break;
            case MAV_BATTERY_CHARGE_STATE_EMERGENCY: batteryMessage = tr("battery %1 level emergency"); break;
            case MAV_BATTERY_CHARGE_STATE_FAILED:    batteryMessage = tr("battery %1 failed"); break;
            default:                                 batteryMessage = tr("battery %1 unhealthy"); break;
            }
        }
        break;
    default:
        break;
    }

    if (!batteryMessage.isEmpty()) {
        // The battery number is spoken only if there are at least two battery groups; with a
        // single one it would tell the operator nothing.
        const QString batteryText = _batteryGroupCount() >= 2 ? QString::number(id) : QString();
        _sayLower(tr("warning"));
        _sayLower(QStringLiteral("%1 %2 ").arg(_vehicleIdForSpeech(), batteryMessage.arg(batteryText)));
    }

    // Runs for every report whatever the charge state, so the percentage is announced
    // independently of the state warnings.
    _announceBatteryPercent(id, batteryStatus.battery_remaining);
}

int Vehicle::_batteryGroupCount() const
{
    int batteryGroups = 0;
    for (const QString& name : _nameToFactGroupMap.keys()) {
        // Counts by the name prefix in the fact group map, so any group whose name starts with
        // "battery" is included.
        if (name.startsWith(QStringLiteral("battery"))) {
            batteryGroups++;
        }
    }
    return batteryGroups;
}

// The operator's announcement level ("Announce battery remaining percent"): said once as the
// battery's remaining charge falls below it, again only after the battery was reported above
// it or after the next arming. A level of 0 announces nothing; -1 (not known) is no report.
void Vehicle::_announceBatteryPercent(uint8_t id, int8_t percentRemaining)
{
    if (percentRemaining < 0) {
        return;
    }
    AppSettings* appSettings = (_toolbox && _toolbox->settingsManager()) ? _toolbox->settingsManager()->appSettings() : nullptr;
    if (!appSettings) {
        return;
    }
    // The setting is limited to 0 to 100. At 0 nothing is spoken, because percent is never below 0
    // by this point.
    const int level = qBound(0, appSettings->batteryPercentRemainingAnnounce()->rawValue().toInt(), 100);
    const int percent = qMin(static_cast<int>(percentRemaining), 100);
    // With a level of 30, a report of 31 clears the record, 30 changes nothing and 29 speaks once.
    // Leaving the exact level neutral avoids repeats when the value moves between 29 and 30.
    if (percent > level) {
        _batteryPercentAnnounced.remove(id);
        return;
    }
    if (percent == level || _batteryPercentAnnounced.contains(id)) {
        return;
    }
    // Recorded per battery id, so one low battery does not silence the announcement for another.
    _batteryPercentAnnounced.insert(id);
    const QString text = _batteryGroupCount() >= 2 ? tr("battery %1 at %2 percent").arg(id).arg(percent)
                                                   : tr("battery at %1 percent").arg(percent);
    _sayLower(_vehicleIdForSpeech() + text);
}

//-----------------------------------------------------------------------------
// Camera trigger points

QObject* Vehicle::cameraTriggerPoints() const
{
    // Points to whichever list is current; _handleCameraImageCaptured() switches it, so callers
    // should ask again after cameraTriggerPointsChanged.
    return _currentTriggerPoints;
}

int Vehicle::cameraFeedbackPointCount() const
{
    return _cameraFeedbackPoints ? _cameraFeedbackPoints->count() : 0;
}

int Vehicle::imageCapturedPointCount() const
{
    return _imageCapturedPoints ? _imageCapturedPoints->count() : 0;
}

static VyrQGeoCoordinate* newTriggerPoint(const QGeoCoordinate& coordinate, QObject* parent)
{
    auto* point = new VyrQGeoCoordinate(coordinate, parent);
    point->setDirty(false);
    // Explicit C++ ownership keeps the QML engine from deleting a point that the list still holds.
    // The points are freed by clearAndDeleteAll() at arming, or with their parent.
    QQmlEngine::setObjectOwnership(point, QQmlEngine::CppOwnership);
    return point;
}

void Vehicle::_handleCameraFeedback(const mavlink_message_t& message)
{
    mavlink_camera_feedback_t feedback;
    mavlink_msg_camera_feedback_decode(&message, &feedback);

    const QGeoCoordinate coordinate(feedback.lat / 1e7, feedback.lng / 1e7, feedback.alt_msl);
    qCDebug(VehicleLog) << "_handleCameraFeedback coord:index" << coordinate << feedback.img_idx;
    // Inserting at count() appends, so the points stay in the order in which they were received.
    _cameraFeedbackPoints->insert(_cameraFeedbackPoints->count(), newTriggerPoint(coordinate, this));
    emit totalImageCountInMissionChanged();
}

void Vehicle::_handleCameraImageCaptured(const mavlink_message_t& message)
{
    mavlink_camera_image_captured_t captured;
    mavlink_msg_camera_image_captured_decode(&message, &captured);

    // The altitude of this message is in millimetres, unlike the metres of camera feedback, so
    // 488250 becomes 488.25.
    const QGeoCoordinate coordinate(captured.lat / 1e7, captured.lon / 1e7, captured.alt / 1000.0);
    qCDebug(VehicleLog) << "_handleCameraImageCaptured coord:index:capture result " << coordinate
                        << captured.image_index << captured.capture_result;
    // 1 is the value for a successful capture; a failed one took no picture and must not add a
    // point or raise the count.
    if (captured.capture_result != 1) {
        return;
    }
    _imageCapturedPoints->insert(_imageCapturedPoints->count(), newTriggerPoint(coordinate, this));
    emit totalImageCountInMissionChanged();
    // From the first successful capture on, these points replace the current list, so pictures
    // reported by both messages are not counted twice. The signal is needed only for the switch
    // itself.
    if (_currentTriggerPoints != _imageCapturedPoints) {
        _currentTriggerPoints = _imageCapturedPoints;
        emit cameraTriggerPointsChanged();
    }
}

//-----------------------------------------------------------------------------
// Orbit

VyrMapCircle* Vehicle::orbitMapCircle()
{
    // Created on first use and then kept as a child of the vehicle, so the returned pointer stays
    // valid as long as the vehicle does.
    if (!_orbitMapCircle) {
        _orbitMapCircle = new VyrMapCircle(this);
        _orbitMapCircle->setClockwiseRotation(true);
    }
    return _orbitMapCircle;
}

void Vehicle::_handleOrbitExecutionStatus(const mavlink_message_t& message)
{
    mavlink_orbit_execution_status_t orbitStatus;
    mavlink_msg_orbit_execution_status_decode(&message, &orbitStatus);

    // The sign of the radius carries the direction: -50 means a circle of 50 m flown
    // counter-clockwise. Size and direction are therefore stored apart.
    const double radius = std::fabs(static_cast<double>(orbitStatus.radius));
    if (!fuzzyCompare(_orbitRadius, radius)) {
        _orbitRadius = radius;
    }
    _orbitClockwise = orbitStatus.radius > 0;
    const QGeoCoordinate center(orbitStatus.x / 1e7, orbitStatus.y / 1e7);
    if (center != _orbitCenter) {
        _orbitCenter = center;
    }
    VyrMapCircle* circle = orbitMapCircle();
    // Unchanged values are not written again, so a steady stream of reports does not make the map
    // redraw the circle each time.
    if (!fuzzyCompare(circle->radius()->rawValue().toDouble(), radius)) {
        circle->radius()->setRawValue(radius);
    }
    circle->setClockwiseRotation(_orbitClockwise);
    if (circle->center() != center) {
        circle->setCenter(center);
    }
    // Only the first report of an orbit, or the first one after a timeout, signals the start.
    if (!_orbitActive) {
        _orbitActive = true;
        circle->setShowRotation(true);
        emit orbitActiveChanged(true);
    }
    // Starting a running timer begins its interval again, so the orbit stays active while reports
    // keep coming.
    _orbitTelemetryTimer.start(kOrbitTimeoutMSecs);
}

// Only the active flag is dropped. The circle keeps its centre and radius, and the next status
// report sets the flag and signals again.
void Vehicle::_orbitTelemetryTimeout()
{
    _orbitActive = false;
    emit orbitActiveChanged(false);
}
