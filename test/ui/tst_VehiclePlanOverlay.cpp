/*
 * Checks the overlay that turns a vehicle's downloaded mission, fence and rally items into lists
 * for drawing. Each test puts raw protocol items on a mock server, connects a test vehicle that
 * downloads them, hands that vehicle to an overlay and compares the overlay's lists with the
 * input. Later changes go the same way: the server's items or its answer are altered, the
 * vehicle's mission manager is started, and the test runs until the manager is idle again. The
 * fixture, the server and the vehicle are rebuilt for every data row.
 */
#include "MissionManager.h"
#include "MockMissionServer.h"
#include "PlanTestVehicle.h"
#include "Vehicle.h"
#include "VehiclePlanOverlay.h"
#include "VehicleTestFixture.h"

#include <QGeoCoordinate>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// What the fly view draws of a vehicle's plan, from the vehicle's own downloads.
namespace {

using Item = MockMissionServer::Item;

// Converts to the protocol's integer degrees, so 47.397 becomes 473970000. Rounding matters
// because the product may land just below the whole number, which a plain cast would cut to one
// less. Longitude 180 gives 1.8e9, which still fits in 32 bits.
int32_t e7(double degrees) { return qRound(degrees * 1e7); }

// The meaning of param1 depends on the command: the callers pass a vertex count for a fence
// polygon, a radius for a fence circle. z is the altitude, 30 unless given.
Item item(MAV_MISSION_TYPE type, int seq, uint16_t command, uint8_t frame, double lat, double lon,
          float param1 = 0, float z = 30)
{
    return MockMissionServer::makeItem(type, seq, command, frame, param1, 0, 0, 0, e7(lat), e7(lon), z);
}

// An index past the end does not crash: value() then yields an empty variant, and from it an
// invalid coordinate.
QGeoCoordinate coordinateAt(const QVariantList& list, int index)
{
    return list.value(index).value<QGeoCoordinate>();
}

/// Positions travel as degrees * 1e7: equal within that resolution.
bool samePlace(const QGeoCoordinate& a, double lat, double lon)
{
    // An invalid coordinate has NaN for latitude and longitude, and any comparison with NaN is
    // false, so a missing point fails the check.
    return qAbs(a.latitude() - lat) < 1e-7 && qAbs(a.longitude() - lon) < 1e-7;
}

} // namespace

class tst_VehiclePlanOverlay : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void missionPathHoldsPositionalItemsOnly_data();
    void missionPathHoldsPositionalItemsOnly();
    void fenceAndRallyPoints();
    void followsTheVehicle();
    void clearOfTheVehicleEmptiesTheMission_data();
    void clearOfTheVehicleEmptiesTheMission();

private:
    bool _connect(const QList<Item>& mission, const QList<Item>& fence = {}, const QList<Item>& rally = {},
                  MAV_AUTOPILOT autopilot = MAV_AUTOPILOT_PX4);

    // Declared ahead of the test vehicle, which is built on the fixture and its clock.
    VehicleTestFixture                  _fixture;
    std::unique_ptr<PlanTestVehicle>    _plan;
    // Borrowed from the test vehicle, not owned. It must be set to null when the connection is
    // closed.
    Vehicle*                            _vehicle = nullptr;
};

void tst_VehiclePlanOverlay::init()
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    _fixture.setUp();
}

// Runs after every data row, also when a check has ended the test early. The test vehicle uses the
// fixture and its clock, so it is released before the fixture is torn down.
void tst_VehiclePlanOverlay::cleanup()
{
    _plan.reset();
    _vehicle = nullptr;
    _fixture.tearDown();
}

// Fills the server before connecting, so that the first download already finds the three lists.
// The tests read the overlay right after this without waiting. False means no vehicle came up;
// callers wrap the call in QVERIFY so that they stop before using the null pointer.
bool tst_VehiclePlanOverlay::_connect(const QList<Item>& mission, const QList<Item>& fence, const QList<Item>& rally,
                                      MAV_AUTOPILOT autopilot)
{
    _plan = std::make_unique<PlanTestVehicle>(_fixture, _fixture.clock, autopilot);
    _plan->server()->setItems(MAV_MISSION_TYPE_MISSION, mission);
    _plan->server()->setItems(MAV_MISSION_TYPE_FENCE, fence);
    _plan->server()->setItems(MAV_MISSION_TYPE_RALLY, rally);
    _vehicle = _plan->connect();
    return _vehicle != nullptr;
}

void tst_VehiclePlanOverlay::missionPathHoldsPositionalItemsOnly_data()
{
    QTest::addColumn<int>("autopilot");
    QTest::addColumn<int>("firstNumber");   // what the plan view calls the takeoff item
    // PX4 numbers its items from 0, the plan view from 1 (its 0 is the mission start);
    // ArduPilot's item 0 is its home, so its numbers are the plan view's.
    QTest::newRow("PX4")       << int(MAV_AUTOPILOT_PX4) << 1;
    QTest::newRow("ArduPilot") << int(MAV_AUTOPILOT_ARDUPILOTMEGA) << 1;
}

// Mixes items that have a place on the map with items that have none, and checks which are drawn,
// how they are numbered and how many are counted.
void tst_VehiclePlanOverlay::missionPathHoldsPositionalItemsOnly()
{
    QFETCH(int, autopilot);
    QFETCH(int, firstNumber);
    const bool apm = autopilot == MAV_AUTOPILOT_ARDUPILOTMEGA;
    const uint8_t rel = MAV_FRAME_GLOBAL_RELATIVE_ALT_INT;
    QList<Item> mission{
        item(MAV_MISSION_TYPE_MISSION, 0, MAV_CMD_NAV_TAKEOFF,       rel, 47.3970, 8.5450),
        item(MAV_MISSION_TYPE_MISSION, 1, MAV_CMD_NAV_WAYPOINT,      rel, 47.3980, 8.5460),
        item(MAV_MISSION_TYPE_MISSION, 2, MAV_CMD_DO_CHANGE_SPEED,   MAV_FRAME_MISSION, 0, 0, 1),
        item(MAV_MISSION_TYPE_MISSION, 3, MAV_CMD_NAV_WAYPOINT,      rel, 0, 0),           // no position given
        item(MAV_MISSION_TYPE_MISSION, 4, MAV_CMD_NAV_WAYPOINT,      MAV_FRAME_LOCAL_NED, 47.0, 8.0),
        item(MAV_MISSION_TYPE_MISSION, 5, MAV_CMD_NAV_LOITER_TIME,   MAV_FRAME_GLOBAL_INT, 47.3990, 8.5470),
        item(MAV_MISSION_TYPE_MISSION, 6, MAV_CMD_NAV_RETURN_TO_LAUNCH, MAV_FRAME_MISSION, 0, 0),
    };
    if (apm) {
        // ArduPilot's home, ahead of the mission: a positional item that is no mission item.
        mission.prepend(item(MAV_MISSION_TYPE_MISSION, 0, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL, 47.3960, 8.5440));
        // Home takes number 0, so the others move up by one: the takeoff goes from 0 to 1 and the
        // return from 6 to 7.
        for (int seq = 1; seq < mission.count(); seq++) {
            mission[seq].seq = static_cast<uint16_t>(seq);
        }
    }
    QVERIFY(_connect(mission, {}, {}, static_cast<MAV_AUTOPILOT>(autopilot)));
    VehiclePlanOverlay overlay;
    // Attached before the vehicle is set, so the count of 1 shows that setting it signals the
    // mission exactly once.
    QSignalSpy missionChanged(&overlay, &VehiclePlanOverlay::missionChanged);
    overlay.setVehicle(_vehicle);
    QCOMPARE(missionChanged.count(), 1);

    const QVariantList path = overlay.missionPath();
    // Items 0, 1 and 5 of the list above remain. The speed change and the return have no position,
    // item 3 has zero for both coordinates, and item 4 is in a local frame, so its 47.0 and 8.0
    // are not degrees. ArduPilot's home is left out as well, although it has a position.
    QCOMPARE(path.count(), 3);
    QVERIFY(samePlace(coordinateAt(path, 0), 47.3970, 8.5450));
    QVERIFY(samePlace(coordinateAt(path, 1), 47.3980, 8.5460));
    QVERIFY(samePlace(coordinateAt(path, 2), 47.3990, 8.5470));
    // The altitude comes from z, left at its default by item().
    QCOMPARE(coordinateAt(path, 2).altitude(), 30.0);
    const QVariantList items = overlay.missionItems();
    QCOMPARE(items.count(), 3);
    QCOMPARE(items[0].toMap().value(QStringLiteral("sequenceNumber")).toInt(), firstNumber);
    QCOMPARE(items[1].toMap().value(QStringLiteral("sequenceNumber")).toInt(), firstNumber + 1);
    // Numbers keep the gaps of the items that are not drawn. The loiter is number 5 on PX4, shown
    // as 5 + 1 = 6; on ArduPilot home has already moved it to 6, shown unchanged.
    QCOMPARE(items[2].toMap().value(QStringLiteral("sequenceNumber")).toInt(), firstNumber + 5);
    // Every item counts for a start, positional or not; home does not.
    QCOMPARE(overlay.missionItemCount(), 7);
    // The return flies home from the last positional item before it.
    QVERIFY(samePlace(overlay.returnLegStart(), 47.3990, 8.5470));
}

void tst_VehiclePlanOverlay::fenceAndRallyPoints()
{
    const uint8_t global = MAV_FRAME_GLOBAL_INT;
    // The three vertices each carry 3 in param1, the size of their polygon, which makes them one
    // polygon. The circle carries its radius of 40 there. The mission is left empty.
    QVERIFY(_connect({}, {
        item(MAV_MISSION_TYPE_FENCE, 0, MAV_CMD_NAV_FENCE_POLYGON_VERTEX_INCLUSION, global, 47.390, 8.540, 3),
        item(MAV_MISSION_TYPE_FENCE, 1, MAV_CMD_NAV_FENCE_POLYGON_VERTEX_INCLUSION, global, 47.400, 8.540, 3),
        item(MAV_MISSION_TYPE_FENCE, 2, MAV_CMD_NAV_FENCE_POLYGON_VERTEX_INCLUSION, global, 47.400, 8.560, 3),
        item(MAV_MISSION_TYPE_FENCE, 3, MAV_CMD_NAV_FENCE_CIRCLE_EXCLUSION,         global, 47.395, 8.550, 40),
    }, {
        item(MAV_MISSION_TYPE_RALLY, 0, MAV_CMD_NAV_RALLY_POINT, MAV_FRAME_GLOBAL_RELATIVE_ALT_INT, 47.391, 8.541, 0, 25),
    }));
    VehiclePlanOverlay overlay;
    overlay.setVehicle(_vehicle);

    // Fence and rally positions must not leak into the mission path.
    QCOMPARE(overlay.missionPath().count(), 0);
    const QVariantList polygons = overlay.fencePolygons();
    QCOMPARE(polygons.count(), 1);
    const QVariantMap polygon = polygons[0].toMap();
    // The flag follows from the command: true for the inclusion vertices, false for the exclusion
    // circle below.
    QCOMPARE(polygon.value(QStringLiteral("inclusion")).toBool(), true);
    const QVariantList vertices = polygon.value(QStringLiteral("path")).toList();
    QCOMPARE(vertices.count(), 3);
    // The last vertex is checked because it shows that the order of the download is kept.
    QVERIFY(samePlace(coordinateAt(vertices, 2), 47.400, 8.560));

    const QVariantList circles = overlay.fenceCircles();
    QCOMPARE(circles.count(), 1);
    const QVariantMap circle = circles[0].toMap();
    QCOMPARE(circle.value(QStringLiteral("inclusion")).toBool(), false);
    QCOMPARE(circle.value(QStringLiteral("radius")).toDouble(), 40.0);
    QVERIFY(samePlace(circle.value(QStringLiteral("center")).value<QGeoCoordinate>(), 47.395, 8.550));

    const QVariantList rally = overlay.rallyPoints();
    QCOMPARE(rally.count(), 1);
    QVERIFY(samePlace(coordinateAt(rally, 0), 47.391, 8.541));
}

// Takes one overlay through a new download, no vehicle, the same vehicle again and a vehicle that
// disconnects.
void tst_VehiclePlanOverlay::followsTheVehicle()
{
    const uint8_t rel = MAV_FRAME_GLOBAL_RELATIVE_ALT_INT;
    QVERIFY(_connect({
        item(MAV_MISSION_TYPE_MISSION, 0, MAV_CMD_NAV_WAYPOINT, rel, 47.3970, 8.5450),
        item(MAV_MISSION_TYPE_MISSION, 1, MAV_CMD_NAV_WAYPOINT, rel, 47.3980, 8.5460),
    }));
    VehiclePlanOverlay overlay;
    QSignalSpy vehicleChanged(&overlay, &VehiclePlanOverlay::vehicleChanged);
    overlay.setVehicle(_vehicle);
    QCOMPARE(overlay.missionPath().count(), 2);

    // A new download replaces the path.
    _plan->server()->setItems(MAV_MISSION_TYPE_MISSION, {item(MAV_MISSION_TYPE_MISSION, 0, MAV_CMD_NAV_WAYPOINT, rel, 47.1, 8.1)});
    // Created after the first setVehicle(), so it counts signals of the reload alone.
    QSignalSpy missionChanged(&overlay, &VehiclePlanOverlay::missionChanged);
    _vehicle->missionManager()->loadFromVehicle();
    // The download needs several messages, so the test runs until the manager is idle before it
    // looks at the overlay.
    QVERIFY(_plan->runUntil([&] { return !_vehicle->missionManager()->inProgress(); }));
    QVERIFY(missionChanged.count() >= 1);
    QCOMPARE(overlay.missionPath().count(), 1);
    QVERIFY(samePlace(coordinateAt(overlay.missionPath(), 0), 47.1, 8.1));

    // No vehicle: nothing drawn.
    overlay.setVehicle(nullptr);
    QCOMPARE(overlay.missionPath().count(), 0);
    // One signal for setting the vehicle and one for removing it.
    QCOMPARE(vehicleChanged.count(), 2);
    overlay.setVehicle(_vehicle);
    // The single item is back with no new download: the overlay takes what the vehicle already
    // holds.
    QCOMPARE(overlay.missionPath().count(), 1);

    // The vehicle goes away while shown: the overlay empties instead of reading a dead vehicle.
    QVERIFY(_fixture.disconnectAllAndWaitForVehicles());
    // The vehicle is gone after the disconnect, so the raw pointer must not be used again.
    _vehicle = nullptr;
    QVERIFY(!overlay.vehicle());
    // Setting the vehicle again was the third change; its disappearance is the fourth, without a
    // call to setVehicle().
    QCOMPARE(vehicleChanged.count(), 4);
    QCOMPARE(overlay.missionPath().count(), 0);
    QCOMPARE(overlay.fencePolygons().count(), 0);
}

void tst_VehiclePlanOverlay::clearOfTheVehicleEmptiesTheMission_data()
{
    QTest::addColumn<int>("autopilot");
    QTest::addColumn<bool>("clearAccepted");
    QTest::newRow("PX4")                 << int(MAV_AUTOPILOT_PX4) << true;
    QTest::newRow("ArduPilot")           << int(MAV_AUTOPILOT_ARDUPILOTMEGA) << true;
    QTest::newRow("ArduPilot refuses")   << int(MAV_AUTOPILOT_ARDUPILOTMEGA) << false;
}

// Clears a shown mission and checks that path, items, count and return leg all go, whether the
// server accepts the clear or reports an error.
void tst_VehiclePlanOverlay::clearOfTheVehicleEmptiesTheMission()
{
    QFETCH(int, autopilot);
    QFETCH(bool, clearAccepted);
    const uint8_t rel = MAV_FRAME_GLOBAL_RELATIVE_ALT_INT;
    QList<Item> mission;
    for (int seq = 0; seq < 4; seq++) {
        mission.append(item(MAV_MISSION_TYPE_MISSION, seq, MAV_CMD_NAV_WAYPOINT, rel, 47.397 + seq * 0.001, 8.545));
    }
    QVERIFY(_connect(mission, {}, {}, static_cast<MAV_AUTOPILOT>(autopilot)));
    VehiclePlanOverlay overlay;
    overlay.setVehicle(_vehicle);
    // Four waypoints are on the server, but ArduPilot's item 0 is taken as home and neither
    // counted nor drawn, which leaves 3.
    const int expected = autopilot == MAV_AUTOPILOT_ARDUPILOTMEGA ? 3 : 4;
    QCOMPARE(overlay.missionItemCount(), expected);
    QCOMPARE(overlay.missionPath().count(), expected);

    // Plan > Clear Vehicle: the manager's list goes at once, and the map follows at the end
    // of the clear, whatever the vehicle answered.
    _plan->server()->setClearAllResult(clearAccepted ? MAV_MISSION_ACCEPTED : MAV_MISSION_ERROR);
    QSignalSpy missionChanged(&overlay, &VehiclePlanOverlay::missionChanged);
    _vehicle->missionManager()->removeAll();
    QVERIFY(_plan->runUntil([&] { return !_vehicle->missionManager()->inProgress(); }));
    // At least one signal is asked for, as the exact number does not matter here.
    QVERIFY(missionChanged.count() >= 1);
    QCOMPARE(overlay.missionPath().count(), 0);
    QCOMPARE(overlay.missionItems().count(), 0);
    QCOMPARE(overlay.missionItemCount(), 0);
    // With no positional item left there is no place to return from, which shows as an invalid
    // coordinate.
    QVERIFY(!overlay.returnLegStart().isValid());

    if (autopilot == MAV_AUTOPILOT_ARDUPILOTMEGA && clearAccepted) {
        // Read back, ArduPilot holds its home item alone: still no mission to start.
        _plan->server()->setItems(MAV_MISSION_TYPE_MISSION, {mission.first()});
        _vehicle->missionManager()->loadFromVehicle();
        QVERIFY(_plan->runUntil([&] { return !_vehicle->missionManager()->inProgress(); }));
        // The manager does list the home item; it is the overlay's count and path, and the
        // vehicle's own count, that leave it out.
        QCOMPARE(_vehicle->missionManager()->missionItems().count(), 1);
        QCOMPARE(overlay.missionItemCount(), 0);
        QCOMPARE(overlay.missionPath().count(), 0);
        QCOMPARE(_vehicle->missionItemCountOnVehicle(), 0);
    }
}

// No window is opened here, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(tst_VehiclePlanOverlay)
#include "tst_VehiclePlanOverlay.moc"
