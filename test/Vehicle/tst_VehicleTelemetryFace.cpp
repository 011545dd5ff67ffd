/*
 * Feeds hand-built MAVLink messages to a vehicle connected to a scripted peer, then checks what
 * its telemetry objects and its QML face report. Small helpers fill message records and encode
 * them, deliver() hands them to the vehicle through the fixture, and arm() switches the armed
 * state by heartbeat. The vehicle is connected anew for each test function and each data row, so
 * no state is meant to carry over. Signal spies are created right before the step they measure,
 * since earlier traffic would add to their counts.
 */
#include "AutopilotVersionResponder.h"
#include "FactGroup.h"
#include "MAVLinkProtocol.h"
#include "MockVehiclePeer.h"
#include "QmlObjectListModel.h"
#include "SysStatusSensorInfo.h"
#include "TrajectoryPoints.h"
#include "Vehicle.h"
#include "VehicleObjectAvoidance.h"
#include "VehicleTestFixture.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// Builds the packed message in a lambda that is called on the spot, so it can stand inside an
// initializer list. The record's address is taken, so it must be a named variable: a call such as
// sysStatus(...) cannot be passed directly.
#define ENCODE(name, record) \
    [&]() { mavlink_message_t m; mavlink_msg_##name##_encode_chan(1, 1, MockVehiclePeer::kPackChannel, &m, &(record)); return m; }()

// The three arguments are bit masks over the same sensor bits. Value initialization leaves the
// remaining fields of the record at zero.
mavlink_sys_status_t sysStatus(uint32_t present, uint32_t enabled, uint32_t health)
{
    mavlink_sys_status_t status{};
    status.onboard_control_sensors_present = present;
    status.onboard_control_sensors_enabled = enabled;
    status.onboard_control_sensors_health  = health;
    return status;
}

mavlink_message_t globalPosition(const QGeoCoordinate& coordinate)
{
    mavlink_global_position_int_t position{};
    // The message carries degrees times 1e7 as a 32-bit integer: 47.0 becomes 470000000, and even
    // 180 degrees (1800000000) fits. Rounding instead of truncating keeps the error within half a
    // unit, which the distance checks below rely on.
    position.lat = static_cast<int32_t>(std::llround(coordinate.latitude() * 1e7));
    position.lon = static_cast<int32_t>(std::llround(coordinate.longitude() * 1e7));
    // Altitude is in millimetres, so this is 100 m for each position, and only horizontal movement
    // differs between messages.
    position.alt = 100000;
    return ENCODE(global_position_int, position);
}

mavlink_message_t obstacleDistanceMessage(uint16_t maxDistance, float incrementF, uint8_t increment, uint16_t sector0)
{
    mavlink_obstacle_distance_t obstacle{};
    // UINT16_MAX marks a sector without a reading. Zero would be a distance, so the array must be
    // filled before sector 0 gets its value.
    std::fill(std::begin(obstacle.distances), std::end(obstacle.distances), UINT16_MAX);
    obstacle.distances[0] = sector0;
    obstacle.max_distance = maxDistance;
    obstacle.min_distance = 20;
    obstacle.increment    = increment;
    obstacle.increment_f  = incrementF;
    return ENCODE(obstacle_distance, obstacle);
}

} // namespace

// QtTest calls init() and cleanup() around each test function and each of its data rows, which
// gives every row its own connection.
class TestVehicleTelemetryFace : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void sensorLists_data();
    void sensorLists();
    void sensorInfoChangesAnnouncedOnce();
    void sysStatusFeedsSensorInfo();
    void trajectoryThinsStraightFlight();
    void trajectoryTurnAddsPointAndRearmClears();
    void obstacleDistance_data();
    void obstacleDistance();
    void qmlFace_data();
    void qmlFace();

private:
    bool connectVehicle();
    bool deliver(const QList<mavlink_message_t>& messages);
    bool arm(bool armed);

    VehicleTestFixture                  _fixture;
    MockVehiclePeer*             _peer = nullptr;
    Vehicle*                            _vehicle = nullptr;
};

void TestVehicleTelemetryFace::init()
{
    _fixture.setUp();
    // A failed check here makes QtTest skip the test function, so the tests can use _vehicle
    // without testing it for null.
    QVERIFY(connectVehicle());
}

void TestVehicleTelemetryFace::cleanup()
{
    // The pointer is dropped before the fixture tears down, so it never refers to a vehicle that
    // is gone.
    _vehicle = nullptr;
    _fixture.tearDown();
}

bool TestVehicleTelemetryFace::connectVehicle()
{
    _vehicle = _fixture.connectScriptedVehicle(MAV_PROTOCOL_CAPABILITY_MAVLINK2);
    // The peer is fetched after the connection is made; deliver() and arm() both dereference it.
    _peer = _fixture.peer();
    return _vehicle != nullptr;
}

bool TestVehicleTelemetryFace::deliver(const QList<mavlink_message_t>& messages)
{
    return _fixture.deliverToVehicle(_vehicle, *_peer, messages);
}

bool TestVehicleTelemetryFace::arm(bool armed)
{
    _peer->sendHeartbeat(armed ? MAV_MODE_FLAG_SAFETY_ARMED : 0);
    // The heartbeat takes effect only once the vehicle has handled it, so this runs the event loop
    // for up to 5 seconds. It returns at once if the state already matches, and false on timeout.
    return QTest::qWaitFor([&]() { return _vehicle->armed() == armed; }, 5000);
}

// Names and states are parallel lists. The rows fix their order as well: errors first, then normal
// sensors, disabled ones last.
void TestVehicleTelemetryFace::sensorLists_data()
{
    QTest::addColumn<uint>("present");
    QTest::addColumn<uint>("enabled");
    QTest::addColumn<uint>("health");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("states");

    QTest::newRow("nothing yet") << 0u << 0u << 0u << QStringList() << QStringList();
    // 0x21 sets bits 0 and 5, but health has only bit 0. Bit 5 (GPS) is therefore in error and
    // moves ahead of the gyro, despite its higher bit.
    QTest::newRow("unhealthy first") << 0x21u << 0x21u << 0x01u
        << QStringList({ "GPS", "Gyro" }) << QStringList({ "Error", "Normal" });
    // Bit 2 is present and healthy but not enabled (0x7 against 0x3), which is enough to list the
    // magnetometer as disabled.
    QTest::newRow("disabled last") << 0x7u << 0x3u << 0x7u
        << QStringList({ "Gyro", "Accelerometer", "Magnetometer" }) << QStringList({ "Normal", "Normal", "Disabled" });
    QTest::newRow("disabled and unhealthy is disabled") << 0x3u << 0x1u << 0x1u
        << QStringList({ "Gyro", "Accelerometer" }) << QStringList({ "Normal", "Disabled" });
    // Bits 31 and 1 are both normal here, yet the higher bit comes first, so the order within a
    // state is not simply ascending. A bit without a known name still gets an entry.
    QTest::newRow("bit 31 sorts first") << 0x80000002u << 0x80000002u << 0x80000002u
        << QStringList({ "Unknown sensor", "Accelerometer" }) << QStringList({ "Normal", "Normal" });
}

void TestVehicleTelemetryFace::sensorLists()
{
    QFETCH(uint, present);
    QFETCH(uint, enabled);
    QFETCH(uint, health);
    QFETCH(QStringList, names);
    QFETCH(QStringList, states);

    SysStatusSensorInfo info;
    info.applySysStatus(sysStatus(present, enabled, health));
    QCOMPARE(info.sensorNames(), names);
    QCOMPARE(info.sensorStatus(), states);
}

void TestVehicleTelemetryFace::sensorInfoChangesAnnouncedOnce()
{
    SysStatusSensorInfo info;
    QSignalSpy spy(&info, &SysStatusSensorInfo::sensorInfoChanged);

    // 0x23 sets bits 0, 1 and 5: gyro, accelerometer and GPS.
    info.applySysStatus(sysStatus(0x23, 0x23, 0x23));
    QCOMPARE(spy.count(), 1);
    // The same masks again must stay silent; only a changed result is announced.
    info.applySysStatus(sysStatus(0x23, 0x23, 0x23));
    QCOMPARE(spy.count(), 1);
    info.applySysStatus(sysStatus(0x23, 0x23, 0x03));     // GPS unhealthy
    QCOMPARE(spy.count(), 2);
    QCOMPARE(info.sensorNames().first(), QStringLiteral("GPS"));
    info.applySysStatus(sysStatus(0x03, 0x03, 0x03));     // GPS gone
    QCOMPARE(spy.count(), 3);
    QCOMPARE(info.sensorNames(), QStringList({ "Gyro", "Accelerometer" }));
}

void TestVehicleTelemetryFace::sysStatusFeedsSensorInfo()
{
    // The getter's result is cast to the concrete type, and the check below catches both a null
    // object and one of another type.
    auto* info = qobject_cast<SysStatusSensorInfo*>(_vehicle->sysStatusSensorInfoObject());
    QVERIFY(info);
    QSignalSpy spy(info, &SysStatusSensorInfo::sensorInfoChanged);
    mavlink_sys_status_t status = sysStatus(0x21, 0x21, 0x01);
    QVERIFY(deliver({ ENCODE(sys_status, status) }));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(info->sensorStatus(), QStringList({ "Error", "Normal" }));
}

void TestVehicleTelemetryFace::trajectoryThinsStraightFlight()
{
    TrajectoryPoints* path = _vehicle->trajectoryPoints();
    QVERIFY(arm(true));
    QVERIFY(path->list().isEmpty());
    QCOMPARE(_vehicle->flightDistance()->rawValue().toDouble(), 0.0);

    // Both spies start after arming, so they count only what the positions cause.
    QSignalSpy added(path, &TrajectoryPoints::pointAdded);
    QSignalSpy replaced(path, &TrajectoryPoints::updateLastPoint);

    // Steps of 0.95 m due north: only positions more than 2 m from the last point count, so
    // every third one (1.9 m stays below that even with the message's 1e-7 degree resolution).
    const QGeoCoordinate start(47.0, 8.0);
    QList<mavlink_message_t> positions;
    // The steps accepted are i = 0, 3, 6 and 9, at 0, 2.85, 5.70 and 8.55 m. The first two add
    // points, and the last two move the end point further along the line.
    for (int i = 0; i <= 9; i++) {
        positions << globalPosition(start.atDistanceAndAzimuth(i * 0.95, 0));
    }
    QVERIFY(deliver(positions));

    QCOMPARE(added.count(), 2);       // the start and the first accepted step
    QCOMPARE(replaced.count(), 2);    // each later step in line replaces the last point
    QCOMPARE(path->list().count(), 2);
    // Distance is summed over accepted steps, 3 x 2.85 = 8.55 m, although only two points remain
    // in the list. The tolerance covers coordinate rounding.
    QVERIFY(std::fabs(_vehicle->flightDistance()->rawValue().toDouble() - 8.55) < 0.05);
    const QGeoCoordinate last = path->list().last().value<QGeoCoordinate>();
    QVERIFY(last.distanceTo(start.atDistanceAndAzimuth(8.55, 0)) < 0.05);
}

void TestVehicleTelemetryFace::trajectoryTurnAddsPointAndRearmClears()
{
    TrajectoryPoints* path = _vehicle->trajectoryPoints();
    QVERIFY(arm(true));
    const QGeoCoordinate start(47.0, 8.0);
    const QGeoCoordinate north = start.atDistanceAndAzimuth(10, 0);
    // Ten metres north, then ten metres east: the 90 degree turn must keep the corner, which makes
    // three points instead of two.
    QVERIFY(deliver({ globalPosition(start), globalPosition(north), globalPosition(north.atDistanceAndAzimuth(10, 90)) }));
    QCOMPARE(path->list().count(), 3);

    // Disarmed: nothing more is recorded, the path stays.
    QVERIFY(arm(false));
    // This position lies 50 m away, far beyond the 2 m threshold, so only the disarmed state can
    // explain the unchanged count.
    QVERIFY(deliver({ globalPosition(start.atDistanceAndAzimuth(50, 180)) }));
    QCOMPARE(path->list().count(), 3);

    // Created after the first arming, so the one expected signal belongs to the re-arm.
    QSignalSpy cleared(path, &TrajectoryPoints::pointsCleared);
    QVERIFY(arm(true));
    QCOMPARE(cleared.count(), 1);
    QVERIFY(path->list().isEmpty());
}

void TestVehicleTelemetryFace::obstacleDistance_data()
{
    QTest::addColumn<float>("setpointYaw");
    QTest::addColumn<float>("incrementF");
    QTest::addColumn<int>("increment");
    QTest::addColumn<int>("sector0");
    QTest::addColumn<double>("expectedIncrement");
    QTest::addColumn<int>("gridSize");
    QTest::addColumn<QPointF>("grid0");

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Grid points are fractions of the maximum distance: 500 / 1000 = 0.5, straight ahead on the x
    // axis.
    QTest::newRow("sector ahead") << 0.0f << 0.0f << 5 << 500 << 5.0 << 1 << QPointF(0.5, 0);
    QTest::newRow("float increment wins") << 0.0f << 2.5f << 5 << 500 << 2.5 << 1 << QPointF(0.5, 0);
    QTest::newRow("NaN float increment") << 0.0f << nan << 10 << 500 << 10.0 << 1 << QPointF(0.5, 0);
    // A setpoint of 90 degrees turns the same reading from (0.5, 0) to (0, -0.5).
    QTest::newRow("yaw setpoint 90") << 90.0f << 0.0f << 5 << 500 << 5.0 << 1 << QPointF(0, -0.5);
    // A reading equal to the maximum does not count as an obstacle: the grid is empty and grid(0)
    // falls back to (0, 0).
    QTest::newRow("at max distance") << 0.0f << 0.0f << 5 << 1000 << 5.0 << 0 << QPointF(0, 0);
    // Without a yaw setpoint the sectors stay relative to the vehicle.
    QTest::newRow("no yaw setpoint") << nan << 0.0f << 5 << 250 << 5.0 << 1 << QPointF(0.25, 0);
}

void TestVehicleTelemetryFace::obstacleDistance()
{
    QFETCH(float, setpointYaw);
    QFETCH(float, incrementF);
    QFETCH(int, increment);
    QFETCH(int, sector0);
    QFETCH(double, expectedIncrement);
    QFETCH(int, gridSize);
    QFETCH(QPointF, grid0);

    // For the NaN row no attitude target is sent at all, so the vehicle has no yaw setpoint.
    if (!std::isnan(setpointYaw)) {
        mavlink_attitude_target_t target{};
        // A pure yaw rotation is the quaternion (cos(yaw/2), 0, 0, sin(yaw/2)); 90 degrees gives
        // about 0.707 for both q[0] and q[3].
        const float half = static_cast<float>(qDegreesToRadians(static_cast<double>(setpointYaw)) / 2.0);
        target.q[0] = std::cos(half);
        target.q[3] = std::sin(half);
        QVERIFY(deliver({ ENCODE(attitude_target, target) }));
    }

    VehicleObjectAvoidance* avoidance = _vehicle->objectAvoidance();
    QVERIFY(!avoidance->available());
    QSignalSpy changed(avoidance, &VehicleObjectAvoidance::objectAvoidanceChanged);
    QVERIFY(deliver({ obstacleDistanceMessage(1000, incrementF, static_cast<uint8_t>(increment), static_cast<uint16_t>(sector0)) }));

    QCOMPARE(changed.count(), 1);
    QVERIFY(avoidance->available());
    // All 72 sectors of the message are kept, even though 71 carry no reading; only the grid
    // leaves those out.
    QCOMPARE(avoidance->distances().count(), 72);
    QCOMPARE(avoidance->increment(), expectedIncrement);
    QCOMPARE(avoidance->maxDistance(), 1000);
    QCOMPARE(avoidance->gridSize(), gridSize);
    const QPointF point = avoidance->grid(0);
    QVERIFY2(std::fabs(point.x() - grid0.x()) < 1e-6 && std::fabs(point.y() - grid0.y()) < 1e-6,
             qPrintable(QStringLiteral("(%1, %2)").arg(point.x()).arg(point.y())));
    // Indexes past the end give zero values. distance(gridSize) asks for the entry just after the
    // last one.
    QCOMPARE(avoidance->grid(5), QPointF(0, 0));
    QCOMPARE(avoidance->distance(gridSize), 0.0);
    // No CP_DIST parameter: collision prevention is off and cannot be switched.
    QVERIFY(!avoidance->enabled());
    // With no parameter to write, start() must change nothing, so the signal count stays at one.
    avoidance->start(100);
    QCOMPARE(changed.count(), 1);
}

// Each row is a JavaScript expression and its result as text. The values expected from messages
// come from the four records qmlFace() sends before evaluating.
void TestVehicleTelemetryFace::qmlFace_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("expected");

    QTest::newRow("own fact") << "vehicle.hobbs.value" << "0000:00:00";
    QTest::newRow("new fact") << "isNaN(vehicle.xTrackError.rawValue)" << "true";
    QTest::newRow("group property") << "vehicle.gps.count.rawValue" << "7";
    QTest::newRow("distanceSensors is distanceSensor") << "vehicle.distanceSensors === vehicle.getFactGroup('distanceSensor')" << "true";
    // The wind message says -90, and the fact must show the same direction as 270.
    QTest::newRow("group by name") << "vehicle.getFact('wind.direction').rawValue" << "270";
    // Only the first cell holds a voltage, 4000 mV, so the single battery reads 4 V.
    QTest::newRow("batteries") << "vehicle.batteries.count + ':' + vehicle.batteries.get(0).voltage.rawValue" << "1:4";
    QTest::newRow("battery function property") << "vehicle.batteries.get(0).function.enumStringValue" << "Propulsion";
    QTest::newRow("sensor info") << "vehicle.sysStatusSensorInfo.sensorNames.join(',')" << "GPS,Gyro";
    QTest::newRow("estimator spelling") << "vehicle.estimatorStatus.goodAttitudeEstimate.name" << "goodAttitudeEsimate";
    QTest::newRow("hygrometer properties") << "vehicle.hygrometer.hygroID.rawValue" << "0";
    QTest::newRow("trajectory") << "vehicle.trajectoryPoints.list().length" << "0";
    QTest::newRow("object avoidance") << "vehicle.objectAvoidance.available" << "false";
    // The leading strings make each + a concatenation, so the three booleans end up as one word.
    QTest::newRow("kind") << "vehicle.firmwareTypeString + '/' + vehicle.vehicleTypeString + '/' + vehicle.multiRotor + vehicle.px4Firmware + vehicle.genericFirmware"
                          << "PX4 Pro/Multi-Rotor/truetruefalse";
    QTest::newRow("terrain frame not on PX4") << "vehicle.supportsTerrainFrame" << "false";
    QTest::newRow("message type none") << "vehicle.messageTypeNone + '/' + vehicle.messageTypeError" << "true/false";
    // The test vehicle runs 1.2.3 of type dev.
    QTest::newRow("version compare") << "[vehicle.versionCompare(1, 2, 3), vehicle.versionCompare(1, 2, 4), vehicle.versionCompare(1, 1, 9)].join(',')"
                                     << "0,-1,1";
    QTest::newRow("version type text") << "vehicle.firmwareVersionTypeString" << "dev";
    // The comma expression assigns first and then reads back, which tests the setter and the
    // getter in one row.
    QTest::newRow("check list writer") << "(vehicle.checkListState = Vehicle.CheckListPassed, vehicle.checkListState)" << "1";
}

void TestVehicleTelemetryFace::qmlFace()
{
    QFETCH(QString, expression);
    QFETCH(QString, expected);

    mavlink_gps_raw_int_t gps{};
    gps.satellites_visible = 7;
    mavlink_wind_t wind{};
    wind.direction = -90;
    mavlink_battery_status_t battery{};
    // UINT16_MAX marks unused cells. Left at zero, they would pass for cells with a reading.
    std::fill(std::begin(battery.voltages), std::end(battery.voltages), UINT16_MAX);
    battery.voltages[0] = 4000;
    battery.battery_function = MAV_BATTERY_FUNCTION_PROPULSION;
    mavlink_sys_status_t status = sysStatus(0x21, 0x21, 0x01);
    QVERIFY(deliver({ ENCODE(gps_raw_int, gps), ENCODE(wind, wind), ENCODE(battery_status, battery), ENCODE(sys_status, status) }));

    QString error;
    const QString result = _fixture.evaluateVehicleQml(_vehicle, expression, &error);
    // Checked before the result, so a broken expression fails with the engine's own message rather
    // than a text mismatch.
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(result, expected);
}

QTEST_MAIN(TestVehicleTelemetryFace)
#include "tst_VehicleTelemetryFace.moc"
