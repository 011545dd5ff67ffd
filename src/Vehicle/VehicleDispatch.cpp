// The vehicle's message dispatch: every message that the MAVLink protocol parses reaches every
// vehicle here, once. The order of the steps is part of the contract: a message that a hook
// drops (or that a protocol client consumes) is never seen by anything after it.

#include "Vehicle.h"

#include "ADSBVehicleManager.h"
#include "Fact.h"
#include "FirmwarePlugin.h"
#include "FTPManager.h"
#include "ImageProtocolManager.h"
#include "MAVLinkProtocol.h"
#include "ParameterManager.h"
#include "TerrainProtocolHandler.h"
#include "UAS.h"
#include "EventHandler.h"
#include "VehicleBatteryFactGroup.h"
#include "VehicleLinkManager.h"
#include "VyrCorePlugin.h"
#include "VyrToolbox.h"

#include <QtMath>

#include <cmath>
#include <cstring>

namespace {

// MAVLink sends latitude and longitude as integers in degrees times 1e7. The divisor is a double
// so that the division keeps the fraction: 473977418 becomes 47.3977418.
constexpr double kDegE7 = 10000000.0;
// Millimetres to metres, again as a double: an altitude of 488500 becomes 488.5, where an integer
// divisor would cut it to 488.
constexpr double kMilli = 1000.0;

// The count and length fields are single bytes and can claim up to 255, more than either array
// holds, so the handlers compare them with these limits before they build a byte array from the
// data.
constexpr int kSerialControlMaxCount = 70;      // size of SERIAL_CONTROL's data field
constexpr int kLoggingDataMaxLength  = 249;     // size of LOGGING_DATA's data field

} // namespace

void Vehicle::_mavlinkMessageReceived(LinkInterface* link, mavlink_message_t message)
{
    // 1. Protocol version from the link side.
    if (_mavlink) {
        const uint32_t currentVersion = static_cast<uint32_t>(_mavlink->currentVersion());
        // Both conditions matter: a version below 200 leaves the value alone, and an unchanged
        // version is not logged again with every message.
        if (currentVersion != _maxProtoVersion && currentVersion >= 200) {
            _maxProtoVersion = currentVersion;
            qCDebug(VehicleLog) << "_mavlinkMessageReceived Link already running Mavlink v2. Setting _maxProtoVersion" << _maxProtoVersion;
        }
    }

    // 2. Only this system's messages, system 0, and RADIO_STATUS arriving on one of our links.
    if (message.sysid != _id && message.sysid != 0) {
        // A telemetry radio reports under its own system id, not the vehicle's. For vehicle 1, a
        // RADIO_STATUS from system 51 passes if it came in on one of this vehicle's links; any
        // other message from system 51 ends here.
        if (!(message.msgid == MAVLINK_MSG_ID_RADIO_STATUS && _vehicleLinkManager->containsLink(link))) {
            return;
        }
    }

    // 3. Link bookkeeping; a RADIO_STATUS does not keep a link alive.
    if (message.msgid != MAVLINK_MSG_ID_RADIO_STATUS) {
        // Done before the hooks below can drop anything, so a message that a plugin rejects still
        // counts as traffic on its link.
        _vehicleLinkManager->mavlinkMessageReceived(link, message);
    }

    // 4. Count.
    ++_messagesReceived;
    // The count therefore includes messages that a later step drops, as well as those from system
    // 0 and from a radio.
    emit messagesReceivedChanged();

    // 5. Sequence loss on the component of the first heartbeat.
    _updateSequenceLoss(message);

    // 6. and 7. The firmware plugin's and the core plugin's hooks may drop the message; the
    // firmware plugin may also rewrite it for everything after it.
    if (!_firmwarePlugin->adjustIncomingMavlinkMessage(this, &message)) {
        // The message was passed to this function by value, so the hook's rewrite changes this
        // vehicle's copy for the steps below and does not reach the other vehicles.
        return;
    }
    // Without a toolbox there is no core plugin to ask, and the message goes on as if it had been
    // accepted.
    VyrCorePlugin* corePlugin = _toolbox ? _toolbox->corePlugin() : nullptr;
    if (corePlugin && !corePlugin->acceptIncomingMessage(this, link, message)) {
        return;
    }

    // 8. Terrain: TERRAIN_REQUEST and TERRAIN_REPORT end here.
    if (_terrainProtocolHandler && !_terrainProtocolHandler->mavlinkMessageReceived(message)) {
        return;
    }

    // 9. MAVLink FTP.
    if (_ftpManager) {
        _ftpManager->_mavlinkMessageReceived(message);
    }

    // 10. Parameters.
    if (_parameterManager) {
        _parameterManager->mavlinkMessageReceived(message);
    }

    // 11. Image transmission.
    if (_imageProtocolManager) {
        _imageProtocolManager->mavlinkMessageReceived(message);
    }

    // 12. Pending message requests.
    _waitForMavlinkMessageMessageReceived(message);

    // 13. The first message of a battery creates its group, so that the next step reaches it.
    switch (message.msgid) {
    case MAVLINK_MSG_ID_BATTERY_STATUS:
        VehicleBatteryFactGroup::_batteryGroupForId(this, mavlink_msg_battery_status_get_id(&message));
        break;
    case MAVLINK_MSG_ID_HIGH_LATENCY:
    case MAVLINK_MSG_ID_HIGH_LATENCY2:
        // The high latency messages name no battery, so the group with id 0 is requested for them.
        VehicleBatteryFactGroup::_batteryGroupForId(this, 0);
        break;
    default:
        break;
    }

    // 14. Telemetry fact groups, in the order of their names. The list is held (shared, not
    // copied) for the walk: a group added meanwhile replaces the vehicle's list, not this one.
    const QVector<FactGroup*> groups = factGroups();
    // The list is fetched after step 13, so a battery group made there is already in it. The
    // groups also run before the handlers below, so a handler that reads a group's facts finds
    // them as this message left them.
    for (FactGroup* group : groups) {
        group->handleMessage(this, message);
    }

    // 15. The vehicle's own handling.
    switch (message.msgid) {
    case MAVLINK_MSG_ID_HEARTBEAT:
        _handleHeartbeat(message);
        break;
    case MAVLINK_MSG_ID_SYS_STATUS:
        _handleSysStatus(message);
        break;
    case MAVLINK_MSG_ID_EXTENDED_SYS_STATE:
        _handleExtendedSysState(message);
        break;
    case MAVLINK_MSG_ID_HIGH_LATENCY:
        _handleHighLatency(message);
        break;
    case MAVLINK_MSG_ID_HIGH_LATENCY2:
        _handleHighLatency2(message);
        break;
    case MAVLINK_MSG_ID_ATTITUDE:
        _handleAttitude(message);
        break;
    case MAVLINK_MSG_ID_ATTITUDE_QUATERNION:
        _handleAttitudeQuaternion(message);
        break;
    case MAVLINK_MSG_ID_VFR_HUD:
        _handleVfrHud(message);
        break;
    case MAVLINK_MSG_ID_RADIO_STATUS:
        _handleRadioStatus(message);
        break;
    case MAVLINK_MSG_ID_RC_CHANNELS:
        _handleRCChannels(message);
        break;
    case MAVLINK_MSG_ID_BATTERY_STATUS:
        _handleBatteryStatus(message);
        break;
    case MAVLINK_MSG_ID_CAMERA_FEEDBACK:
        _handleCameraFeedback(message);
        break;
    case MAVLINK_MSG_ID_CAMERA_IMAGE_CAPTURED:
        _handleCameraImageCaptured(message);
        break;
    case MAVLINK_MSG_ID_ORBIT_EXECUTION_STATUS:
        _handleOrbitExecutionStatus(message);
        break;
    case MAVLINK_MSG_ID_PING:
        _handlePing(link, message);
        break;
    case MAVLINK_MSG_ID_GPS_RAW_INT:
        _handleGpsRawInt(message);
        break;
    case MAVLINK_MSG_ID_SCALED_IMU:
        // The IMU messages are not decoded here. Each sensor has its own signal, which passes the
        // whole message on to whoever is connected.
        emit mavlinkScaledImu1(message);
        break;
    case MAVLINK_MSG_ID_RAW_IMU:
        emit mavlinkRawImu(message);
        break;
    case MAVLINK_MSG_ID_GLOBAL_POSITION_INT:
        _handleGlobalPositionInt(message);
        break;
    case MAVLINK_MSG_ID_NAV_CONTROLLER_OUTPUT:
        _handleNavControllerOutput(message);
        break;
    case MAVLINK_MSG_ID_COMMAND_ACK:
        _handleCommandAck(message);
        break;
    case MAVLINK_MSG_ID_SCALED_IMU2:
        emit mavlinkScaledImu2(message);
        break;
    case MAVLINK_MSG_ID_SERIAL_CONTROL:
        _handleSerialControl(message);
        break;
    case MAVLINK_MSG_ID_SCALED_IMU3:
        emit mavlinkScaledImu3(message);
        break;
    case MAVLINK_MSG_ID_ALTITUDE:
        _handleAltitude(message);
        break;
    case MAVLINK_MSG_ID_HOME_POSITION:
        _handleHomePosition(message);
        break;
    case MAVLINK_MSG_ID_ADSB_VEHICLE:
        _handleADSBVehicle(message);
        break;
    case MAVLINK_MSG_ID_MOUNT_ORIENTATION:
        _handleGimbalOrientation(message);
        break;
    case MAVLINK_MSG_ID_LOGGING_DATA:
        _handleMavlinkLoggingData(message);
        break;
    case MAVLINK_MSG_ID_LOGGING_DATA_ACKED:
        _handleMavlinkLoggingDataAcked(message);
        break;
    case MAVLINK_MSG_ID_OBSTACLE_DISTANCE:
        _handleObstacleDistance(message);
        break;
    case MAVLINK_MSG_ID_STATUSTEXT:
        _handleStatusText(message);
        break;
    case MAVLINK_MSG_ID_EVENT:
    case MAVLINK_MSG_ID_CURRENT_EVENT_SEQUENCE:
    case MAVLINK_MSG_ID_RESPONSE_EVENT_ERROR:
        componentEventHandler(message.compid).handleEvents(message);
        // Each component numbers its own events, so the handler is chosen by the sender's
        // component id. All three messages must reach the same handler: the event itself, the
        // current sequence and the error answer to a request belong to one numbering.
        break;
    // A message without a case is no error: the groups have had it already, and the signal and the
    // legacy object below still get it.
    default:
        break;
    }

    // 16. Everyone else.
    emit mavlinkMessageReceived(message);

    // 17. The legacy per-vehicle object.
    if (_uas) {
        _uas->receiveMessage(message);
    }
}

// Counts missing frames from the gap between the sequence number that arrives and the one expected
// next, kept in _messageSeq. It must run before the hooks that may drop a message, otherwise each
// dropped frame would look like a lost one.
void Vehicle::_updateSequenceLoss(const mavlink_message_t& message)
{
    if (!_heardFrom) {
        // Counting starts at the first heartbeat, which also decides whose numbers are followed.
        // Anything that arrives earlier has no reference to be compared with.
        if (message.msgid == MAVLINK_MSG_ID_HEARTBEAT) {
            _heardFrom  = true;
            _compID     = message.compid;
            // The cast makes the expectation wrap as the counter does: after 255 comes 0, not 256.
            _messageSeq = static_cast<uint8_t>(message.seq + 1);
        }
        return;
    }
    // Every component has its own counter. Comparing a camera's numbers with the autopilot's
    // expectation would report losses that never happened.
    if (message.compid != _compID) {
        return;
    }

    // Sequence numbers count modulo 256: the gap is the 8-bit difference, so 250 followed by 2
    // misses 7 frames. A frame that repeats the previous number lost nothing.
    const uint8_t expected = _messageSeq;
    // With 10 expected, a second frame 9 is a repeat. Without this test its 8-bit difference, 9 -
    // 10, would count as 255 lost frames.
    const bool    repeated = message.seq == static_cast<uint8_t>(expected - 1);
    const uint8_t lost     = repeated ? 0 : static_cast<uint8_t>(message.seq - expected);

    // The expectation follows the frame that arrived, even after a gap, so one gap is counted
    // once: with 10 expected, frame 13 adds 3, and frame 14 then adds nothing.
    _messageSeq = static_cast<uint8_t>(message.seq + 1);
    if (lost != 0) {
        _messagesLost += lost;
        emit messagesLostChanged();
    }
}

//-----------------------------------------------------------------------------
// Inline handlers

void Vehicle::_setCoordinate(const QGeoCoordinate& coordinate)
{
    // Shared by both position handlers. A vehicle that stands still repeats its position, and the
    // comparison keeps those repeats from raising the signal.
    if (coordinate != _coordinate) {
        _coordinate = coordinate;
        emit coordinateChanged(_coordinate);
    }
}

// The raw GPS position is only a stand-by: it feeds the coordinate until GLOBAL_POSITION_INT has
// delivered a usable position, and the altitude fact until an ALTITUDE message arrives.
void Vehicle::_handleGpsRawInt(const mavlink_message_t& message)
{
    mavlink_gps_raw_int_t gpsRawInt;
    mavlink_msg_gps_raw_int_decode(&message, &gpsRawInt);

    // The fix types are ordered by quality, so the comparison refuses no fix and a 2D fix, whose
    // altitude is not usable, and lets the differential and RTK fixes through.
    if (gpsRawInt.fix_type < GPS_FIX_TYPE_3D_FIX || _globalPositionIntMessageAvailable) {
        return;
    }
    _setCoordinate(QGeoCoordinate(gpsRawInt.lat / kDegE7, gpsRawInt.lon / kDegE7, gpsRawInt.alt / kMilli));
    if (!_altitudeMessageAvailable) {
        _altitudeAMSLFact.setRawValue(gpsRawInt.alt / kMilli);
    }
}

// Takes over from the raw GPS as source of the coordinate. The altitudes are taken before the test
// for a missing fix, so they are updated even when the position is refused.
void Vehicle::_handleGlobalPositionInt(const mavlink_message_t& message)
{
    mavlink_global_position_int_t globalPositionInt;
    mavlink_msg_global_position_int_decode(&message, &globalPositionInt);

    if (!_altitudeMessageAvailable) {
        _altitudeRelativeFact.setRawValue(globalPositionInt.relative_alt / kMilli);
        _altitudeAMSLFact.setRawValue(globalPositionInt.alt / kMilli);
    }

    // A position of exactly 0, 0 is what a vehicle without a fix sends.
    if (globalPositionInt.lat == 0 && globalPositionInt.lon == 0) {
        // Leaving before the flag is set keeps _handleGpsRawInt as the source as long as no real
        // position has come this way.
        return;
    }
    _globalPositionIntMessageAvailable = true;
    _setCoordinate(QGeoCoordinate(globalPositionInt.lat / kDegE7, globalPositionInt.lon / kDegE7, globalPositionInt.alt / kMilli));
}

void Vehicle::_handleAltitude(const mavlink_message_t& message)
{
    mavlink_altitude_t altitude;
    mavlink_msg_altitude_decode(&message, &altitude);

    // From now on the position messages leave the altitude facts alone.
    _altitudeMessageAvailable = true;
    // ALTITUDE carries metres as floats, so these values need no scaling, unlike the millimetres
    // of the position messages.
    _altitudeRelativeFact.setRawValue(altitude.altitude_relative);
    _altitudeAMSLFact.setRawValue(altitude.altitude_amsl);
}

void Vehicle::_handleNavControllerOutput(const mavlink_message_t& message)
{
    mavlink_nav_controller_output_t navControllerOutput;
    mavlink_msg_nav_controller_output_decode(&message, &navControllerOutput);

    // The message gives errors, not targets, so the setpoint is worked out from the vehicle's own
    // current value: at 50 m with an error of 2, the setpoint becomes 48. The airspeed below is
    // treated in the same way.
    _altitudeTuningSetpointFact.setRawValue(_altitudeTuningFact.rawValue().toDouble() - navControllerOutput.alt_error);
    _xTrackErrorFact.setRawValue(navControllerOutput.xtrack_error);
    _airSpeedSetpointFact.setRawValue(_airSpeedFact.rawValue().toDouble() - navControllerOutput.aspd_error);
}

void Vehicle::_handleHomePosition(const mavlink_message_t& message)
{
    mavlink_home_position_t homePosition;
    mavlink_msg_home_position_decode(&message, &homePosition);

    setHomePosition(QGeoCoordinate(homePosition.latitude / kDegE7, homePosition.longitude / kDegE7, homePosition.altitude / kMilli));
}

// Keeps the home that mission altitudes are measured from. The signal goes out only on a change,
// so a vehicle may repeat its home position as often as it likes.
void Vehicle::setHomePosition(const QGeoCoordinate& homePosition)
{
    if (homePosition != _homePosition) {
        _homePosition = homePosition;
        emit homePositionChanged(_homePosition);
    }
}

void Vehicle::_handleGimbalOrientation(const mavlink_message_t& message)
{
    mavlink_mount_orientation_t orientation;
    mavlink_msg_mount_orientation_decode(&message, &orientation);

    // Small movements are held back to spare the listeners. The comparison is with the last angle
    // published, not the last received, so a slow drift still gets through: after 10.0, an angle
    // of 10.3 is ignored and 10.6 is published.
    if (std::fabs(_gimbalRoll - orientation.roll) > 0.5f) {
        _gimbalRoll = orientation.roll;
        emit gimbalRollChanged();
    }
    if (std::fabs(_gimbalPitch - orientation.pitch) > 0.5f) {
        _gimbalPitch = orientation.pitch;
        emit gimbalPitchChanged();
    }
    if (std::fabs(_gimbalYaw - orientation.yaw) > 0.5f) {
        _gimbalYaw = orientation.yaw;
        emit gimbalYawChanged();
    }
    // Raised once, after the angles are stored, so a slot on this signal already finds them. The
    // gimbal step and centre actions do nothing until this flag is set.
    if (!_haveGimbalData) {
        _haveGimbalData = true;
        emit gimbalDataChanged();
    }
}

void Vehicle::_handleSerialControl(const mavlink_message_t& message)
{
    mavlink_serial_control_t serialControl;
    mavlink_msg_serial_control_decode(&message, &serialControl);

    // A count above the limit would make the byte array read past the end of the data field, so
    // the whole message is dropped rather than shortened.
    if (serialControl.count > kSerialControlMaxCount) {
        qWarning() << "Invalid count for SERIAL_CONTROL, discarding." << serialControl.count;
        return;
    }
    // The byte array copies just count bytes out of the local structure, so it stays valid after
    // this handler returns. A count of 0 gives an empty array.
    emit mavlinkSerialControl(serialControl.device, serialControl.flags, serialControl.timeout, serialControl.baudrate,
                              QByteArray(reinterpret_cast<const char*>(serialControl.data), serialControl.count));
}

void Vehicle::_handleMavlinkLoggingData(const mavlink_message_t& message)
{
    mavlink_logging_data_t loggingData;
    mavlink_msg_logging_data_decode(&message, &loggingData);

    if (loggingData.length > kLoggingDataMaxLength) {
        qWarning() << "Invalid length for LOGGING_DATA, discarding." << loggingData.length;
        return;
    }
    emit mavlinkLogData(this, loggingData.target_system, loggingData.target_component, loggingData.sequence,
                        loggingData.first_message_offset,
                        QByteArray(reinterpret_cast<const char*>(loggingData.data), loggingData.length), false);
}

void Vehicle::_handleMavlinkLoggingDataAcked(const mavlink_message_t& message)
{
    mavlink_logging_data_acked_t loggingData;
    mavlink_msg_logging_data_acked_decode(&message, &loggingData);

    // Acknowledged before the length is checked: the sender repeats a block until it is
    // acknowledged, so a block refused below would otherwise come again and again.
    _ackMavlinkLogData(loggingData.sequence);

    if (loggingData.length > kLoggingDataMaxLength) {
        qWarning() << "Invalid length for LOGGING_DATA_ACKED, discarding." << loggingData.length;
        return;
    }
    emit mavlinkLogData(this, loggingData.target_system, loggingData.target_component, loggingData.sequence,
                        loggingData.first_message_offset,
                        QByteArray(reinterpret_cast<const char*>(loggingData.data), loggingData.length), false);
}

void Vehicle::_handleADSBVehicle(const mavlink_message_t& message)
{
    ADSBVehicleManager* adsbManager = _toolbox ? _toolbox->adsbVehicleManager() : nullptr;
    if (!adsbManager) {
        return;
    }

    mavlink_adsb_vehicle_t adsbVehicle;
    mavlink_msg_adsb_vehicle_decode(&message, &adsbVehicle);

    constexpr uint32_t kMaxTimeSinceLastComms = 15;
    // A report without coordinates has nothing to place on the map, and one whose last contact is
    // more than 15 seconds old is stale. Exactly 15 still passes.
    if (!(adsbVehicle.flags & ADSB_FLAGS_VALID_COORDS) || adsbVehicle.tslc > kMaxTimeSinceLastComms) {
        return;
    }

    // Each optional value gets its bit in availableFlags only when the message supplies it. A
    // reader must test the bit before using the value.
    ADSBVehicle::VehicleInfo_t vehicleInfo;
    vehicleInfo.availableFlags = 0;
    vehicleInfo.icaoAddress    = adsbVehicle.ICAO_address;
    vehicleInfo.location       = QGeoCoordinate(adsbVehicle.lat / kDegE7, adsbVehicle.lon / kDegE7);
    vehicleInfo.availableFlags |= ADSBVehicle::LocationAvailable;

    // The callsign field holds at most 9 characters and need not be terminated. Only a callsign
    // the message flags as valid is taken: an unflagged field would clear the one already known.
    if (adsbVehicle.flags & ADSB_FLAGS_VALID_CALLSIGN) {
        // One byte longer than the field and filled with zeros, so the text ends properly even
        // when all the characters of the field are used.
        char callsign[sizeof(adsbVehicle.callsign) + 1] = {};
        std::memcpy(callsign, adsbVehicle.callsign, sizeof(adsbVehicle.callsign));
        vehicleInfo.callsign = QString::fromLatin1(callsign).trimmed();
        // A callsign of nothing but blanks is empty after trimming and is not announced as
        // available.
        if (!vehicleInfo.callsign.isEmpty()) {
            vehicleInfo.availableFlags |= ADSBVehicle::CallsignAvailable;
        }
    }

    if (adsbVehicle.flags & ADSB_FLAGS_VALID_ALTITUDE) {
        vehicleInfo.altitude = adsbVehicle.altitude / kMilli;
        vehicleInfo.availableFlags |= ADSBVehicle::AltitudeAvailable;
    }
    if (adsbVehicle.flags & ADSB_FLAGS_VALID_HEADING) {
        // The heading comes in hundredths of a degree: 27050 becomes 270.5.
        vehicleInfo.heading = adsbVehicle.heading / 100.0;
        vehicleInfo.availableFlags |= ADSBVehicle::HeadingAvailable;
    }

    adsbManager->adsbVehicleUpdate(vehicleInfo);
}
