// The vehicle's own telemetry facts in their fixed order, its telemetry fact groups, the
// SYS_STATUS sensor list, the flown path and the obstacle distances.

#include "Vehicle.h"
#include "FirmwarePlugin.h"

#include "SysStatusSensorInfo.h"
#include "VehicleBatteryFactGroup.h"
#include "VehicleClockFactGroup.h"
#include "VehicleDistanceSensorFactGroup.h"
#include "VehicleEscStatusFactGroup.h"
#include "VehicleEstimatorStatusFactGroup.h"
#include "VehicleGPSFactGroup.h"
#include "VehicleHygrometerFactGroup.h"
#include "VehicleLocalPositionFactGroup.h"
#include "VehicleLocalPositionSetpointFactGroup.h"
#include "VehicleSetpointFactGroup.h"
#include "VehicleTemperatureFactGroup.h"
#include "VehicleVibrationFactGroup.h"
#include "VehicleWindFactGroup.h"

// Registers the vehicle's own facts and its telemetry fact groups by name, gives the facts their
// starting values, and creates the objects for batteries, sensor status, flown path and obstacle
// distances. _initTelemetry has to run before the rest is used: the accessors just hand out the
// pointers it stores, and _handleObstacleDistance calls through _objectAvoidance without testing
// it. Within it the order matters as well: metadata is loaded, facts are added, the firmware
// plugin adjusts their metadata, and then values are set.
void Vehicle::_initTelemetry()
{
    _nameToFactMetaDataMap = FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/Vehicle/VehicleFact.json"), this);

    // This order is also the order of the columns of the CSV telemetry log.
    Fact* const facts[] = {
        &_rollFact, &_pitchFact, &_headingFact, &_rollRateFact, &_pitchRateFact, &_yawRateFact,
        &_groundSpeedFact, &_airSpeedFact, &_airSpeedSetpointFact, &_climbRateFact,
        &_altitudeRelativeFact, &_altitudeAMSLFact, &_altitudeTuningFact, &_altitudeTuningSetpointFact,
        &_xTrackErrorFact, &_flightDistanceFact, &_flightTimeFact, &_distanceToHomeFact,
        &_missionItemIndexFact, &_headingToNextWPFact, &_headingToHomeFact, &_distanceToGCSFact,
        &_throttlePctFact, &_hobbsFact,
    };
    for (Fact* fact : facts) {
        // Registers each fact under the name it already carries, so a new fact has only to join
        // the array above. Its place there matters, since inserting one in the middle shifts the
        // log columns after it.
        _addFact(fact, fact->name());
    }
    // The firmware may name some facts differently (a submarine's altitude is its depth).
    if (_firmwarePlugin) {
        // Runs after every fact is added, because it passes on the metadata each fact holds by
        // then. Without a plugin the facts keep the metadata they were registered with.
        for (Fact* fact : facts) {
            _firmwarePlugin->adjustMetaData(static_cast<MAV_TYPE>(_vehicleType), fact->metaData());
        }
    }
    // Telemetry starts unknown.
    for (Fact* fact : { &_rollFact, &_pitchFact, &_headingFact, &_rollRateFact, &_pitchRateFact, &_yawRateFact,
                        &_groundSpeedFact, &_airSpeedFact, &_airSpeedSetpointFact, &_climbRateFact,
                        &_altitudeRelativeFact, &_altitudeAMSLFact, &_altitudeTuningFact,
                        &_altitudeTuningSetpointFact, &_xTrackErrorFact, &_distanceToHomeFact,
                        &_headingToNextWPFact, &_headingToHomeFact, &_distanceToGCSFact }) {
        // NaN keeps "nothing received yet" apart from a real reading: a roll or climb rate of 0 is
        // a valid value. Of the 24 facts above, 19 are reset here. Flight distance, flight time
        // and hobbs get their own start values below, while the mission item index and throttle
        // are not set in this method.
        fact->setRawValue(qQNaN());
    }
    // Distance and time are totals, so zero is a true starting value. NaN would not do, since
    // anything added to NaN stays NaN.
    _flightDistanceFact.setRawValue(0.0);
    _flightTimeFact.setRawValue(0.0);
    // This fact holds text rather than a number, so its start value is a string in the same form.
    _hobbsFact.setRawValue(QStringLiteral("0000:00:00"));

    // All the groups are created before the first is registered, because _addFactGroup is passed
    // the pointer stored here. A new group needs both a line in this block and one in the next.
    _gpsFactGroup                   = new VehicleGPSFactGroup(this);
    _gps2FactGroup                  = new VehicleGPS2FactGroup(this);
    _windFactGroup                  = new VehicleWindFactGroup(this);
    _vibrationFactGroup             = new VehicleVibrationFactGroup(this);
    _temperatureFactGroup           = new VehicleTemperatureFactGroup(this);
    _clockFactGroup                 = new VehicleClockFactGroup(this);
    _setpointFactGroup              = new VehicleSetpointFactGroup(this);
    _distanceSensorFactGroup        = new VehicleDistanceSensorFactGroup(this);
    _localPositionFactGroup         = new VehicleLocalPositionFactGroup(this);
    _localPositionSetpointFactGroup = new VehicleLocalPositionSetpointFactGroup(this);
    _escStatusFactGroup             = new VehicleEscStatusFactGroup(this);
    _estimatorStatusFactGroup       = new VehicleEstimatorStatusFactGroup(this);
    _hygrometerFactGroup            = new VehicleHygrometerFactGroup(this);

    // The string is the name the group is registered under, independent of the member and accessor
    // names. Changing it changes how the group is looked up by name, while C++ callers of the
    // accessor notice nothing.
    _addFactGroup(_gpsFactGroup,                    QStringLiteral("gps"));
    _addFactGroup(_gps2FactGroup,                   QStringLiteral("gps2"));
    _addFactGroup(_windFactGroup,                   QStringLiteral("wind"));
    _addFactGroup(_vibrationFactGroup,              QStringLiteral("vibration"));
    _addFactGroup(_temperatureFactGroup,            QStringLiteral("temperature"));
    _addFactGroup(_clockFactGroup,                  QStringLiteral("clock"));
    _addFactGroup(_setpointFactGroup,               QStringLiteral("setpoint"));
    _addFactGroup(_distanceSensorFactGroup,         QStringLiteral("distanceSensor"));
    _addFactGroup(_localPositionFactGroup,          QStringLiteral("localPosition"));
    _addFactGroup(_localPositionSetpointFactGroup,  QStringLiteral("localPositionSetpoint"));
    _addFactGroup(_escStatusFactGroup,              QStringLiteral("escStatus"));
    _addFactGroup(_estimatorStatusFactGroup,        QStringLiteral("estimatorStatus"));
    _addFactGroup(_hygrometerFactGroup,             QStringLiteral("hygrometer"));

    // Unlike the fixed groups above, the batteries are a list, and nothing is put into it here.
    _batteries           = new QmlObjectListModel(this);
    _sysStatusSensorInfo = new SysStatusSensorInfo(this);
    _trajectoryPoints    = new TrajectoryPoints(this, this);
    _objectAvoidance     = new VehicleObjectAvoidance(this, this);

    // The formatted text list changes with every new text and when the list is cleared.
    connect(this, &Vehicle::newFormattedMessage, this, &Vehicle::formattedMessagesChanged);
    // Both connections chain one signal to another with no slot between. A change that emits both
    // source signals therefore notifies listeners twice.
    connect(this, &Vehicle::messageCountChanged, this, &Vehicle::formattedMessagesChanged);
}

// The accessors return the base type, so callers can do without the concrete group headers. The
// conversion to the base needs the full class definitions, which is why this source includes them.
FactGroup* Vehicle::gpsFactGroup() const                    { return _gpsFactGroup; }
FactGroup* Vehicle::gps2FactGroup() const                   { return _gps2FactGroup; }
FactGroup* Vehicle::windFactGroup() const                   { return _windFactGroup; }
FactGroup* Vehicle::vibrationFactGroup() const              { return _vibrationFactGroup; }
FactGroup* Vehicle::temperatureFactGroup() const            { return _temperatureFactGroup; }
FactGroup* Vehicle::clockFactGroup() const                  { return _clockFactGroup; }
FactGroup* Vehicle::setpointFactGroupBase() const           { return _setpointFactGroup; }
FactGroup* Vehicle::distanceSensorFactGroup() const         { return _distanceSensorFactGroup; }
FactGroup* Vehicle::localPositionFactGroup() const          { return _localPositionFactGroup; }
FactGroup* Vehicle::localPositionSetpointFactGroup() const  { return _localPositionSetpointFactGroup; }
FactGroup* Vehicle::escStatusFactGroup() const              { return _escStatusFactGroup; }
FactGroup* Vehicle::estimatorStatusFactGroup() const        { return _estimatorStatusFactGroup; }
FactGroup* Vehicle::hygrometerFactGroup() const             { return _hygrometerFactGroup; }
// Returned as a plain QObject, so a caller that needs the concrete type has to cast it.
QObject*   Vehicle::sysStatusSensorInfoObject() const       { return _sysStatusSensorInfo; }

void Vehicle::_handleObstacleDistance(const mavlink_message_t& message)
{
    // Needs no initial value, as the decode call fills the whole struct.
    mavlink_obstacle_distance_t obstacleDistance;
    mavlink_msg_obstacle_distance_decode(&message, &obstacleDistance);
    // The decoded struct lives on the stack and is gone when this handler returns, so a pointer to
    // it must not be kept.
    _objectAvoidance->handleObstacleDistance(obstacleDistance);
}
