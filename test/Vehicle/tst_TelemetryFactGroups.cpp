/*
 * Sends MAVLink messages from a mock peer to a connected vehicle and checks which values its facts
 * hold afterwards. Most cases are rows of a table: one function encodes the messages and lists the
 * expected values by path, its partner delivers them and looks each path up. The table thereby
 * fixes units, scaling, the markers for unknown values and which group a message may touch.
 * Further tests cover metadata, the creation and order of battery groups, the timing of change
 * signals and the start values of a group without a vehicle. A vehicle is connected anew before
 * each test and each row, so no value carries over.
 */
#include "AutopilotVersionResponder.h"
#include "FactGroup.h"
#include "GPSRTKFactGroup.h"
#include "MAVLinkProtocol.h"
#include "MockVehiclePeer.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"
#include "VehicleBatteryFactGroup.h"
#include "VehicleTestFixture.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

// Lets a list of messages travel through QVariant, which a QtTest data column and QFETCH need.
Q_DECLARE_METATYPE(QList<mavlink_message_t>)

namespace {

// Expands to a lambda that is called on the spot, so the packed message can stand inside a braced
// list. The record is read at that moment: changing and encoding the same record again later
// leaves earlier messages as they were, and the rows below rely on this. System and component id
// are both 1.
#define ENCODE(name, record) \
    [&]() { mavlink_message_t m; mavlink_msg_##name##_encode_chan(1, 1, MockVehiclePeer::kPackChannel, &m, &(record)); return m; }()

// Expected value for "not known". It never compares equal, not even to itself, so messagesToFacts
// tests for it with isnan.
const double NaN = qQNaN();

/// A quaternion (w, x, y, z) for a pure yaw rotation.
void yawQuaternion(float yawDegrees, float q[4])
{
    // A rotation by an angle is stored with the cosine and sine of half of it: -90 degrees gives w
    // = 0.7071 and z = -0.7071.
    const float half = static_cast<float>(qDegreesToRadians(static_cast<double>(yawDegrees)) / 2.0);
    q[0] = std::cos(half); q[1] = 0; q[2] = 0; q[3] = std::sin(half);
}

// Builds a BATTERY_STATUS from cell voltages in millivolts. The defaults for current, temperature
// and remaining time are the protocol's markers for "not known", so a row passes only what it
// checks. At most ten cells and four extension cells fit the arrays they are copied into.
mavlink_message_t batteryStatus(uint8_t id, std::initializer_list<uint16_t> cells, std::initializer_list<uint16_t> extCells = {},
                                int16_t current = -1, int16_t temperature = INT16_MAX, int32_t timeRemaining = 0)
{
    mavlink_battery_status_t battery{};
    battery.id = id;
    // Absent cells must read UINT16_MAX, because 0 would be a voltage. The extension cells are the
    // other way round: there 0, left by the zeroed record, means absent.
    std::fill(std::begin(battery.voltages), std::end(battery.voltages), UINT16_MAX);
    std::copy(cells.begin(), cells.end(), battery.voltages);
    std::copy(extCells.begin(), extCells.end(), battery.voltages_ext);
    battery.current_battery   = current;
    // -1 marks both the consumed charge and the remaining level as unknown; the rows that look at
    // them expect NaN.
    battery.current_consumed  = -1;
    battery.battery_remaining = -1;
    battery.temperature       = temperature;
    battery.time_remaining    = timeRemaining;
    return ENCODE(battery_status, battery);
}

} // namespace

// QtTest calls the private slots one by one. A slot whose name ends in _data fills the table for
// the slot without that ending, which then runs once per row.
class TestTelemetryFactGroups : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and before each data row, so a fact that a row's messages do
    // not touch still has its start value.
    void init();
    void cleanup();

    void messagesToFacts_data();
    void messagesToFacts();
    void metadataFromResources_data();
    void metadataFromResources();
    void batteryGroupsCreatedInIdOrder();
    void highLatency2CreatesBatteryZero();
    void batteryStatusChangesOnlyItsGroup();
    void valueChangedDeferredToGroupTick();
    void rtkGroupStartValues();

private:
    // Sets both _vehicle and _peer; false means that no vehicle came up.
    bool connectVehicle();
    /// Sends each message as the peer and waits until the vehicle has dispatched it.
    bool deliver(const QList<mavlink_message_t>& messages);
    // The ids in the order of the vehicle's battery list, as text, so that one comparison covers
    // both content and order.
    QStringList batteryIds() const;

    VehicleTestFixture                  _fixture;
    // Belongs to the fixture and is fetched again on each connect.
    MockVehiclePeer*             _peer = nullptr;
    Vehicle*                            _vehicle = nullptr;
};

void TestTelemetryFactGroups::init()
{
    _fixture.setUp();
    // When this check fails QtTest skips the test function, so the tests can use _vehicle without
    // testing it for null.
    QVERIFY(connectVehicle());
}

void TestTelemetryFactGroups::cleanup()
{
    // Dropped before the fixture takes the connection down, so that no pointer to a dead vehicle
    // stays behind.
    _vehicle = nullptr;
    _fixture.tearDown();
}

bool TestTelemetryFactGroups::connectVehicle()
{
    // Some messages sent here, such as ESC_STATUS and HYGROMETER_SENSOR, have ids above 255, which
    // only MAVLink 2 frames can carry.
    _vehicle = _fixture.connectScriptedVehicle(MAV_PROTOCOL_CAPABILITY_MAVLINK2);
    _peer = _fixture.peer();
    return _vehicle != nullptr;
}

bool TestTelemetryFactGroups::deliver(const QList<mavlink_message_t>& messages)
{
    // Dereferences _peer, so connectVehicle must have run first.
    return _fixture.deliverToVehicle(_vehicle, *_peer, messages);
}

QStringList TestTelemetryFactGroups::batteryIds() const
{
    QStringList ids;
    for (int i = 0; i < _vehicle->batteries()->count(); i++) {
        ids << _vehicle->batteries()->value<VehicleBatteryFactGroup*>(i)->id()->rawValue().toString();
    }
    return ids;
}

void TestTelemetryFactGroups::messagesToFacts_data()
{
    // The column names and types must match the QFETCH lines in messagesToFacts.
    QTest::addColumn<QList<mavlink_message_t>>("messages");
    // A row checks just the facts it names. The type of the expected value picks the comparison: 3
    // is compared as an integer, 3.0 with a tolerance, true as a flag and a string as text.
    QTest::addColumn<QVariantMap>("expected");   // "group.fact" (or a vehicle fact) -> raw value

    {
        mavlink_gps_raw_int_t gps{};
        // Positions come in units of 1e-7 degrees: 473977418 becomes 47.3977418.
        gps.lat = 473977418; gps.lon = 85455939; gps.fix_type = 3;
        // The largest value of each field means unknown. The dilutions and the course turn into
        // NaN, while the satellite count is a whole number and falls back to 0. The path gps2.lat
        // is listed to show that the second receiver is left alone.
        gps.eph = UINT16_MAX; gps.epv = UINT16_MAX; gps.cog = UINT16_MAX; gps.satellites_visible = UINT8_MAX;
        QTest::newRow("GPS_RAW_INT invalid markers") << QList<mavlink_message_t>{ ENCODE(gps_raw_int, gps) }
            << QVariantMap{ {"gps.lat", 47.3977418}, {"gps.lon", 8.5455939}, {"gps.hdop", NaN}, {"gps.vdop", NaN},
                            {"gps.courseOverGround", NaN}, {"gps.count", 0}, {"gps.lock", 3}, {"gps2.lat", NaN} };
        // These fields are in hundredths: 150 becomes 1.5, and a course of 9000 becomes 90
        // degrees.
        gps.eph = 150; gps.epv = 220; gps.cog = 9000; gps.satellites_visible = 12;
        QTest::newRow("GPS_RAW_INT values") << QList<mavlink_message_t>{ ENCODE(gps_raw_int, gps) }
            << QVariantMap{ {"gps.hdop", 1.5}, {"gps.vdop", 2.2}, {"gps.courseOverGround", 90.0}, {"gps.count", 12} };
    }
    {
        mavlink_gps2_raw_t gps2{};
        // Same scaling as for the first receiver, with a negative latitude added: -337000000
        // becomes -33.7. The gps paths in the row must keep their start values.
        gps2.lat = -337000000; gps2.lon = 1512000000; gps2.fix_type = 6; gps2.eph = 80; gps2.epv = UINT16_MAX;
        gps2.cog = 18000; gps2.satellites_visible = 20;
        QTest::newRow("GPS2_RAW changes gps2 only") << QList<mavlink_message_t>{ ENCODE(gps2_raw, gps2) }
            << QVariantMap{ {"gps2.lat", -33.7}, {"gps2.lon", 151.2}, {"gps2.lock", 6}, {"gps2.hdop", 0.8},
                            {"gps2.vdop", NaN}, {"gps2.courseOverGround", 180.0}, {"gps2.count", 20},
                            {"gps.lat", NaN}, {"gps.count", 0} };
    }
    {
        mavlink_high_latency2_t hl{};
        // The dilution is in tenths here, not in hundredths as in GPS_RAW_INT: 15 becomes 1.5. The
        // unknown marker is UINT8_MAX, as the field has only eight bits.
        hl.latitude = 100000000; hl.longitude = 200000000; hl.eph = 15; hl.epv = UINT8_MAX;
        // The summary packs the wind into small fields: the heading in steps of two degrees, so 45
        // becomes 90, and the speed in fifths of a metre per second, so 20 becomes 4. It has no
        // vertical wind, hence NaN for that fact.
        hl.wind_heading = 45; hl.windspeed = 20; hl.temperature_air = -5; hl.battery = 55;
        QTest::newRow("HIGH_LATENCY2") << QList<mavlink_message_t>{ ENCODE(high_latency2, hl) }
            << QVariantMap{ {"gps.lat", 10.0}, {"gps.lon", 20.0}, {"gps.hdop", 1.5}, {"gps.vdop", NaN}, {"gps.count", 0},
                            {"wind.direction", 90.0}, {"wind.speed", 4.0}, {"wind.verticalSpeed", NaN},
                            {"temperature.temperature1", -5.0}, {"battery0.percentRemaining", 55.0} };
        // -1 means that the level is unknown. The battery0 group must exist even so, since
        // messagesToFacts fails on a path it cannot find.
        hl.battery = -1;
        QTest::newRow("HIGH_LATENCY2 without battery level") << QList<mavlink_message_t>{ ENCODE(high_latency2, hl) }
            << QVariantMap{ {"battery0.percentRemaining", NaN}, {"battery0.voltage", NaN} };
    }
    {
        // The airspeed of the summary is the vehicle's own speed through the air, not wind.
        mavlink_high_latency_t hl{};
        // Nine satellites and fix type 3 are sent, yet the row expects 0 for both: from this
        // summary the gps group takes the position but neither of these two.
        hl.latitude = 100000000; hl.longitude = 200000000; hl.airspeed = 12; hl.gps_nsat = 9; hl.gps_fix_type = 3;
        hl.temperature_air = 17; hl.battery_remaining = 80;
        QTest::newRow("HIGH_LATENCY airspeed is not wind") << QList<mavlink_message_t>{ ENCODE(high_latency, hl) }
            << QVariantMap{ {"wind.speed", NaN}, {"wind.direction", NaN}, {"gps.count", 0}, {"gps.lock", 0},
                            {"gps.lat", 10.0}, {"temperature.temperature1", 17.0}, {"battery0.percentRemaining", 80.0} };
        // The level is unsigned in this message, so unknown is UINT8_MAX and not -1 as in
        // HIGH_LATENCY2.
        hl.battery_remaining = UINT8_MAX;
        QTest::newRow("HIGH_LATENCY without battery level") << QList<mavlink_message_t>{ ENCODE(high_latency, hl) }
            << QVariantMap{ {"battery0.percentRemaining", NaN} };
    }
    {
        mavlink_wind_t wind{};
        // The fact holds a direction from 0 up to 360, so -90 must arrive as 270.
        wind.direction = -90; wind.speed = 3; wind.speed_z = -1;
        QTest::newRow("WIND negative direction") << QList<mavlink_message_t>{ ENCODE(wind, wind) }
            << QVariantMap{ {"wind.direction", 270.0}, {"wind.speed", 3.0}, {"wind.verticalSpeed", -1.0} };
        mavlink_wind_cov_t cov{};
        // The vector has x to the north and y to the east. With x = 0 and y = 5 the angle is 90
        // degrees and the length 5.
        cov.wind_x = 0; cov.wind_y = 5;
        QTest::newRow("WIND_COV east") << QList<mavlink_message_t>{ ENCODE(wind_cov, cov) }
            << QVariantMap{ {"wind.direction", 90.0}, {"wind.speed", 5.0}, {"wind.verticalSpeed", 0.0} };
        // Both parts negative test the quadrant: atan2(-4, -3) is -126.8699 degrees, plus 360
        // gives 233.1301. A plain arctangent of y/x would give 53.13. The length is the root of 9
        // + 16, so 5.
        cov.wind_x = -3; cov.wind_y = -4;
        QTest::newRow("WIND_COV south-west") << QList<mavlink_message_t>{ ENCODE(wind_cov, cov) }
            << QVariantMap{ {"wind.direction", 233.1301}, {"wind.speed", 5.0} };
    }
    {
        mavlink_vibration_t vibration{};
        vibration.vibration_x = 1.5f; vibration.vibration_y = 2.5f; vibration.vibration_z = 30;
        // 4000000000 is above the signed 32-bit limit of 2147483647, so a count held as a signed
        // int would come out negative. The expected value is written as a double for the same
        // reason.
        vibration.clipping_0 = 1; vibration.clipping_1 = 2; vibration.clipping_2 = 4000000000u;
        QTest::newRow("VIBRATION") << QList<mavlink_message_t>{ ENCODE(vibration, vibration) }
            << QVariantMap{ {"vibration.xAxis", 1.5}, {"vibration.yAxis", 2.5}, {"vibration.zAxis", 30.0},
                            {"vibration.clipCount1", 1}, {"vibration.clipCount2", 2}, {"vibration.clipCount3", 4000000000.0} };
    }
    {
        // Temperatures are in hundredths of a degree. Three different values, one negative and one
        // of the smallest step, show that each message reaches its own fact.
        mavlink_scaled_pressure_t p1{};   p1.temperature = 2150;
        mavlink_scaled_pressure2_t p2{};  p2.temperature = -512;
        mavlink_scaled_pressure3_t p3{};  p3.temperature = 1;
        QTest::newRow("SCALED_PRESSURE 1 to 3") << QList<mavlink_message_t>{ ENCODE(scaled_pressure, p1), ENCODE(scaled_pressure2, p2),
                                                                        ENCODE(scaled_pressure3, p3) }
            << QVariantMap{ {"temperature.temperature1", 21.5}, {"temperature.temperature2", -5.12}, {"temperature.temperature3", 0.01} };
    }
    {
        mavlink_attitude_target_t target{};
        yawQuaternion(0, target.q);
        // Body rates arrive in radians per second and are shown in degrees: 1.0 becomes 57.29578
        // and -0.5 becomes -28.64789.
        target.body_roll_rate = 1.0f; target.body_yaw_rate = -0.5f;
        QTest::newRow("ATTITUDE_TARGET identity") << QList<mavlink_message_t>{ ENCODE(attitude_target, target) }
            << QVariantMap{ {"setpoint.roll", 0.0}, {"setpoint.pitch", 0.0}, {"setpoint.yaw", 0.0},
                            {"setpoint.rollRate", 57.29578}, {"setpoint.pitchRate", 0.0}, {"setpoint.yawRate", -28.64789} };
        // Only the attitude changes here. The yaw fact runs from 0 up to 360, so -90 is expected
        // as 270.
        yawQuaternion(-90, target.q);
        QTest::newRow("ATTITUDE_TARGET yaw -90") << QList<mavlink_message_t>{ ENCODE(attitude_target, target) }
            << QVariantMap{ {"setpoint.yaw", 270.0} };
    }
    {
        mavlink_distance_sensor_t sensor{};
        // Distances are sent in centimetres: 150 becomes 1.5 m. Only the fact of the reported
        // orientation may change, so rotationNone stays NaN.
        sensor.orientation = MAV_SENSOR_ROTATION_PITCH_270; sensor.current_distance = 150;
        sensor.min_distance = 20; sensor.max_distance = 4000;
        QTest::newRow("DISTANCE_SENSOR down") << QList<mavlink_message_t>{ ENCODE(distance_sensor, sensor) }
            << QVariantMap{ {"distanceSensor.rotationPitch270", 1.5}, {"distanceSensor.rotationNone", NaN},
                            {"distanceSensor.minDistance", 0.2}, {"distanceSensor.maxDistance", 40.0} };
        // The reading of 150 is still in the record, but no fact belongs to orientation 8, so it
        // must not land in another direction's fact. The range limits apply to the sensor as a
        // whole and are still taken: 1000 becomes 10 m.
        sensor.orientation = 8; sensor.max_distance = 1000;
        QTest::newRow("DISTANCE_SENSOR unlisted orientation") << QList<mavlink_message_t>{ ENCODE(distance_sensor, sensor) }
            << QVariantMap{ {"distanceSensor.rotationPitch270", NaN}, {"distanceSensor.rotationYaw315", NaN},
                            {"distanceSensor.maxDistance", 10.0} };
    }
    {
        mavlink_local_position_ned_t position{};
        position.x = 1; position.y = -2; position.z = -3; position.vx = 0.5f; position.vy = 0; position.vz = -0.25f;
        mavlink_position_target_local_ned_t target{};
        target.x = 10; target.y = 20; target.z = -30; target.vx = 1; target.vy = 2; target.vz = 3;
        // All mask bits are set, which marks the target's fields as ones to ignore, and the frame
        // is a body frame. The row expects the numbers as sent: neither the mask nor the frame
        // alters what is shown.
        target.type_mask = 0xFFFF; target.coordinate_frame = MAV_FRAME_BODY_NED;
        QTest::newRow("LOCAL_POSITION_NED and target") << QList<mavlink_message_t>{ ENCODE(local_position_ned, position),
                                                                               ENCODE(position_target_local_ned, target) }
            << QVariantMap{ {"localPosition.x", 1.0}, {"localPosition.y", -2.0}, {"localPosition.vz", -0.25},
                            {"localPositionSetpoint.x", 10.0}, {"localPositionSetpoint.z", -30.0}, {"localPositionSetpoint.vz", 3.0} };
    }
    {
        mavlink_esc_status_t first{};
        first.index = 0;
        // Each ESC gets its own numbers, 1000 to 1003 for the speed and 12 to 15 for the voltage,
        // so a mix-up between positions shows.
        for (int i = 0; i < 4; i++) { first.rpm[i] = 1000 + i; first.current[i] = 1.5f + i; first.voltage[i] = 12 + i; }
        mavlink_esc_status_t second = first;
        second.index = 4;
        for (int i = 0; i < 4; i++) { second.rpm[i] = 5000 + i; second.current[i] = 9; second.voltage[i] = 9; }
        // The group shows ESCs 0 to 3: a message for ESCs 4 to 7 leaves them alone.
        QTest::newRow("ESC_STATUS index 0 then 4") << QList<mavlink_message_t>{ ENCODE(esc_status, first), ENCODE(esc_status, second) }
            << QVariantMap{ {"escStatus.index", 0}, {"escStatus.rpmFirst", 1000.0}, {"escStatus.rpmFourth", 1003.0},
                            {"escStatus.currentSecond", 2.5}, {"escStatus.voltageThird", 14.0} };
        mavlink_esc_status_t middle = second;
        // The index is that of the first ESC in the message, so 2 covers ESCs 2 to 5. Entries 0
        // and 1 of the message go to the third and fourth fact, giving 5000 and 5001; entries 2
        // and 3 are outside the group. The first two facts keep 1000 and 1001 from the earlier
        // message.
        middle.index = 2;
        QTest::newRow("ESC_STATUS index 2 covers the last two") << QList<mavlink_message_t>{ ENCODE(esc_status, first), ENCODE(esc_status, middle) }
            << QVariantMap{ {"escStatus.index", 2}, {"escStatus.rpmFirst", 1000.0}, {"escStatus.rpmSecond", 1001.0},
                            {"escStatus.rpmThird", 5000.0}, {"escStatus.rpmFourth", 5001.0}, {"escStatus.voltageFourth", 9.0} };
        // The index of 0 expected here is the start value: a message that lies wholly outside the
        // group does not change the index either.
        QTest::newRow("ESC_STATUS index 4 alone") << QList<mavlink_message_t>{ ENCODE(esc_status, second) }
            << QVariantMap{ {"escStatus.index", 0}, {"escStatus.rpmFirst", NaN}, {"escStatus.currentFourth", NaN} };
    }
    {
        mavlink_estimator_status_t estimator{};
        // Three bits are set but the row expects only two flags to be true. The three other flags
        // it names must stay false, so bit 13 may not switch one of them on.
        estimator.flags = (1 << 0) | (1 << 10) | (1 << 13);
        estimator.vel_ratio = 0.25f; estimator.pos_vert_accuracy = 1.75f;
        QTest::newRow("ESTIMATOR_STATUS flags") << QList<mavlink_message_t>{ ENCODE(estimator_status, estimator) }
            << QVariantMap{ {"estimatorStatus.goodAttitudeEsimate", true}, {"estimatorStatus.gpsGlitch", true},
                            {"estimatorStatus.goodHorizVelEstimate", false}, {"estimatorStatus.accelError", false},
                            {"estimatorStatus.goodPredHorizPosAbsEstimate", false},
                            {"estimatorStatus.velRatio", 0.25}, {"estimatorStatus.vertPosAccuracy", 1.75},
                            {"estimatorStatus.magRatio", 0.0} };
    }
    {
        mavlink_hygrometer_sensor_t hygrometer{};
        // Both readings are in hundredths: 250 becomes 2.5 and 505 becomes 5.05. The id is taken
        // as it is.
        hygrometer.temperature = 250; hygrometer.humidity = 505; hygrometer.id = 3;
        QTest::newRow("HYGROMETER_SENSOR") << QList<mavlink_message_t>{ ENCODE(hygrometer_sensor, hygrometer) }
            << QVariantMap{ {"hygrometer.temperature", 2.5}, {"hygrometer.humidity", 5.05}, {"hygrometer.hygrometerid", 3} };
    }
    {
        mavlink_vfr_hud_t hud{};
        // Sent first, because the next message carries only errors and a setpoint is the current
        // value minus the error: 20 - 2 gives 18 for the airspeed. The altitude setpoint is 0 -
        // (-3) = 3 and not 103, so the 100 m sent here do not show up in it.
        hud.airspeed = 20; hud.alt = 100;
        mavlink_nav_controller_output_t nav{};
        nav.aspd_error = 2; nav.alt_error = -3; nav.xtrack_error = 1.5f;
        QTest::newRow("NAV_CONTROLLER_OUTPUT") << QList<mavlink_message_t>{ ENCODE(vfr_hud, hud), ENCODE(nav_controller_output, nav) }
            << QVariantMap{ {"airSpeedSetpoint", 18.0}, {"altitudeTuningSetpoint", 3.0}, {"xTrackError", 1.5} };
    }
    // Cells add up: three of 4000 mV make 12.0 V. The current of 1050 is in hundredths of an
    // ampere, so 10.5 A, and the power is 12.0 * 10.5 = 126 W. The time of 3725 s is 3600 + 2 * 60
    // + 5, shown as 01H:02M:05S.
    QTest::newRow("BATTERY_STATUS three cells")
        << QList<mavlink_message_t>{ batteryStatus(0, { 4000, 4000, 4000 }, {}, 1050, -250, 3725) }
        << QVariantMap{ {"battery0.voltage", 12.0}, {"battery0.current", 10.5}, {"battery0.instantPower", 126.0},
                        {"battery0.temperature", -2.5}, {"battery0.mahConsumed", NaN}, {"battery0.percentRemaining", NaN},
                        {"battery0.timeRemaining", 3725.0}, {"battery0.timeRemainingStr", "01H:02M:05S"} };
    // An extension cell alone makes no voltage: with all ten main cells absent the sum stays NaN,
    // and with it the power, although a current is known.
    QTest::newRow("BATTERY_STATUS without cells")
        << QList<mavlink_message_t>{ batteryStatus(0, {}, { 4000 }, 1050) }
        << QVariantMap{ {"battery0.voltage", NaN}, {"battery0.instantPower", NaN}, {"battery0.temperature", NaN},
                        {"battery0.timeRemaining", NaN}, {"battery0.timeRemainingStr", QString()} };
    // Ten cells of 3.5 V and one extension cell give 38.5 V. The 65535 must be skipped like the
    // zeros, or it would add another 65.5 V. Without a current there is no power.
    QTest::newRow("BATTERY_STATUS extension cells")
        << QList<mavlink_message_t>{ batteryStatus(0, { 3500, 3500, 3500, 3500, 3500, 3500, 3500, 3500, 3500, 3500 }, { 3500, 65535, 0, 0 }) }
        << QVariantMap{ {"battery0.voltage", 38.5}, {"battery0.current", NaN}, {"battery0.instantPower", NaN} };
    // A remaining time of 0 means unknown, not run out. After a known time of 60 s it must take
    // the number back to NaN and the text to dashes.
    QTest::newRow("BATTERY_STATUS time remaining lost")
        << QList<mavlink_message_t>{ batteryStatus(0, { 4000 }, {}, -1, 0, 60), batteryStatus(0, { 4000 }, {}, -1, 0, 0) }
        << QVariantMap{ {"battery0.timeRemaining", NaN}, {"battery0.timeRemainingStr", "--:--:--"} };
}

void TestTelemetryFactGroups::messagesToFacts()
{
    QFETCH(QList<mavlink_message_t>, messages);
    QFETCH(QVariantMap, expected);

    // The whole list is dispatched before the first check, so a row sees only the state after its
    // last message.
    QVERIFY(deliver(messages));

    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
        Fact* fact = _vehicle->getFact(it.key());
        // Ends the row with the path in the output instead of using a null fact.
        QVERIFY2(fact, qPrintable(it.key()));
        const QVariant actual = fact->rawValue();
        const QVariant& want = it.value();
        const QString context = QStringLiteral("%1: %2, expected %3").arg(it.key(), actual.toString(), want.toString());
        if (want.type() == QVariant::Double) {
            const double value = actual.toDouble();
            // Any comparison with NaN is false, so the tolerance check would fail even for a
            // correct NaN. It also makes the branch below fail when a number is expected and the
            // fact is NaN.
            if (std::isnan(want.toDouble())) {
                QVERIFY2(std::isnan(value), qPrintable(context));
            } else {
                // The absolute tolerance lets rounded numbers such as 57.29578 and 233.1301 stand
                // for computed ones.
                QVERIFY2(std::fabs(value - want.toDouble()) < 1e-4, qPrintable(context));
            }
        } else if (want.type() == QVariant::Bool) {
            QVERIFY2(actual.toBool() == want.toBool(), qPrintable(context));
        } else if (want.type() == QVariant::Int) {
            QVERIFY2(actual.toLongLong() == want.toLongLong(), qPrintable(context));
        } else {
            QVERIFY2(actual.toString() == want.toString(), qPrintable(context));
        }
    }
}

void TestTelemetryFactGroups::metadataFromResources_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("shortDescription");
    QTest::addColumn<QString>("units");
    QTest::addColumn<int>("decimalPlaces");
    QTest::addColumn<QString>("enumStrings");

    // The strings are compared as one comma-separated text, so their number and order count as
    // well: eight entries, the first two alike.
    QTest::newRow("gps.lock") << "gps.lock" << "GPS Lock" << "" << 0
        << "None,None,2D Lock,3D Lock,3D DGPS Lock,3D RTK GPS Lock (float),3D RTK GPS Lock (fixed),Static (fixed)";
    QTest::newRow("gps2.courseOverGround") << "gps2.courseOverGround" << "Course Over Ground" << "deg" << 1 << "";
    QTest::newRow("wind.speed") << "wind.speed" << "Wind Spd" << "m/s" << 1 << "";
    QTest::newRow("distanceSensor.maxDistance") << "distanceSensor.maxDistance" << "Maximum distance sensor can detect" << "m" << 2 << "";
    QTest::newRow("estimatorStatus.goodAttitudeEsimate") << "estimatorStatus.goodAttitudeEsimate" << "Good Attitude Esimate" << "" << 0 << "";
    QTest::newRow("escStatus.voltageFourth") << "escStatus.voltageFourth" << "Voltage" << "v" << 2 << "";
    QTest::newRow("hygrometer.humidity") << "hygrometer.humidity" << "Humidity %" << "%" << 3 << "";
    // A path without a dot names a fact of the vehicle itself and not of one of its groups.
    QTest::newRow("vehicle headingToHome") << "headingToHome" << "Heading to Home" << "deg" << 0 << "";
    QTest::newRow("vehicle missionItemIndex") << "missionItemIndex" << "Mission Item Index" << "" << 0 << "";
}

void TestTelemetryFactGroups::metadataFromResources()
{
    QFETCH(QString, path);
    QFETCH(QString, shortDescription);
    QFETCH(QString, units);
    QFETCH(int, decimalPlaces);
    QFETCH(QString, enumStrings);

    // No telemetry is delivered in this test: description, units, decimals and enum strings must
    // be there as soon as the vehicle is.
    Fact* fact = _vehicle->getFact(path);
    QVERIFY(fact);
    QCOMPARE(fact->shortDescription(), shortDescription);
    QCOMPARE(fact->rawUnits(), units);
    QCOMPARE(fact->decimalPlaces(), decimalPlaces);
    QCOMPARE(fact->enumStrings().join(QLatin1Char(',')), enumStrings);
}

void TestTelemetryFactGroups::batteryGroupsCreatedInIdOrder()
{
    // Battery groups are not there from the start; the first message with a new id creates one.
    QCOMPARE(_vehicle->batteries()->count(), 0);

    // The higher id comes first on purpose, so a list that only appends would read 2, 0.
    QVERIFY(deliver({ batteryStatus(2, { 4000 }), batteryStatus(0, { 4000 }) }));
    QCOMPARE(batteryIds(), QStringList({ "0", "2" }));

    // Covers the end and two gaps: 5 goes last, 1 between 0 and 2, and 3 between 2 and 5. Since id
    // 4 is absent, battery 5 sits at position 4, so a position in the list is not an id.
    QVERIFY(deliver({ batteryStatus(5, { 4000 }), batteryStatus(1, { 4000 }), batteryStatus(3, { 3000 }) }));
    QCOMPARE(batteryIds(), QStringList({ "0", "1", "2", "3", "5" }));
    const QStringList groupNames = _vehicle->factGroupNames().filter(QStringLiteral("battery"));
    QCOMPARE(groupNames, QStringList({ "battery0", "battery1", "battery2", "battery3", "battery5" }));

    // The message that created the group already reached it.
    QCOMPARE(_vehicle->getFact(QStringLiteral("battery3.voltage"))->rawValue().toDouble(), 3.0);

    // A known id creates nothing new.
    QVERIFY(deliver({ batteryStatus(3, { 3100 }) }));
    QCOMPARE(_vehicle->batteries()->count(), 5);
}

void TestTelemetryFactGroups::highLatency2CreatesBatteryZero()
{
    mavlink_high_latency2_t hl{};
    // Only the level is filled in. The summary names no battery, and its level goes to id 0.
    hl.battery = 42;
    QVERIFY(deliver({ ENCODE(high_latency2, hl) }));

    QCOMPARE(batteryIds(), QStringList({ "0" }));
    auto* battery = _vehicle->batteries()->value<VehicleBatteryFactGroup*>(0);
    QCOMPARE(battery->percentRemaining()->rawValue().toDouble(), 42.0);
    // The summary gives no voltage, so the fact must say unknown and not 0.
    QVERIFY(std::isnan(battery->voltage()->rawValue().toDouble()));
    QCOMPARE(battery->chargeState()->rawValue().toInt(), 0);
    QCOMPARE(battery->timeRemainingStr()->rawValue().toString(), QString());
    QVERIFY(battery->telemetryAvailable());
}

void TestTelemetryFactGroups::batteryStatusChangesOnlyItsGroup()
{
    QVERIFY(deliver({ batteryStatus(0, { 4000 }), batteryStatus(1, { 4000 }) }));
    // Two cells of 3000 mV raise battery 1 from 4.0 to 6.0 V, while battery 0 must keep its 4.0 V.
    QVERIFY(deliver({ batteryStatus(1, { 3000, 3000 }) }));

    QCOMPARE(_vehicle->getFact(QStringLiteral("battery0.voltage"))->rawValue().toDouble(), 4.0);
    QCOMPARE(_vehicle->getFact(QStringLiteral("battery1.voltage"))->rawValue().toDouble(), 6.0);
}

void TestTelemetryFactGroups::valueChangedDeferredToGroupTick()
{
    Fact* velRatio = _vehicle->getFact(QStringLiteral("estimatorStatus.velRatio"));
    Fact* hdop     = _vehicle->getFact(QStringLiteral("gps.hdop"));
    // The two groups tick at different rates, so the wait further down concerns the 500 ms of the
    // estimator group.
    QCOMPARE(_vehicle->estimatorStatusFactGroup()->updateRateMsecs(), 500);
    QCOMPARE(_vehicle->gpsFactGroup()->updateRateMsecs(), 1000);

    // The two spies tell the two signals apart: one for the raw value as it is set, the other for
    // what the interface listens to.
    QSignalSpy rawSpy(velRatio, &Fact::rawValueChanged);
    QSignalSpy valueSpy(velRatio, &Fact::valueChanged);
    mavlink_estimator_status_t estimator{};
    QList<mavlink_message_t> burst;
    for (int i = 1; i <= 3; i++) {
        // Each round packs its own copy, so the burst carries 1, 2 and 3.
        estimator.vel_ratio = i;
        burst << ENCODE(estimator_status, estimator);
    }
    QVERIFY(deliver(burst));

    // Raw values are current at once; the interface hears of them on the group's next tick,
    // once, with the latest value.
    QVERIFY(rawSpy.count() >= 1);
    QCOMPARE(velRatio->rawValue().toDouble(), 3.0);
    // A tick may fall into the delivery itself, so one signal is allowed by now. More than one for
    // three messages would mean that the changes are not gathered.
    const int valueChangesBeforeTick = valueSpy.count();
    QVERIFY(valueChangesBeforeTick <= 1);
    // The 30 s are a limit, not a delay: the wait ends with the first signal.
    QVERIFY(valueSpy.count() > valueChangesBeforeTick || valueSpy.wait(30000));
    QCOMPARE(valueSpy.last().at(0).toDouble(), 3.0);
    // A fact in a group with a tick must not send the signal by itself; checked here on a fact of
    // another group.
    QVERIFY(!hdop->sendValueChangedSignals());
}

void TestTelemetryFactGroups::rtkGroupStartValues()
{
    // Built on its own, as this group is not reached through the vehicle here.
    GPSRTKFactGroup rtk;
    // Comparing the lists fixes the order of the names as well as the names.
    QCOMPARE(rtk.factNames(), QStringList({ "connected", "currentDuration", "currentAccuracy", "currentLatitude",
                                            "currentLongitude", "currentAltitude", "valid", "active", "numSatellites" }));
    QCOMPARE(rtk.connected()->rawValue().toBool(), false);
    QCOMPARE(rtk.currentDuration()->rawValue().toDouble(), 0.0);
    // Measured quantities start as NaN, while the duration and the satellite count start at 0.
    QVERIFY(std::isnan(rtk.currentAccuracy()->rawValue().toDouble()));
    QVERIFY(std::isnan(rtk.currentAltitude()->rawValue().toDouble()));
    QCOMPARE(rtk.numSatellites()->rawValue().toInt(), 0);
    QCOMPARE(rtk.currentLatitude()->decimalPlaces(), 7);
}

// Runs without a display but with an event loop, which the timers and the signal waits need. The
// include below it is required because the class with Q_OBJECT is declared in a source file.
QTEST_GUILESS_MAIN(TestTelemetryFactGroups)
#include "tst_TelemetryFactGroups.moc"
