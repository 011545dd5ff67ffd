/*
 * Tests when a mission item asks for the terrain altitude under it, how it treats the answers, and
 * when its setters signal a change. Time moves only when a test advances the fixture's clock, so
 * the 500 ms delay before a query can be checked to the millisecond. Queries collect in a fake
 * terrain source, where a test reads them by index and answers them when it chooses. Each test
 * gets a new fixture, terrain source and plan, and most build their waypoint through one helper
 * that places it at latitude 0, longitude 0.
 */
#include "MissionItem.h"
#include "PlanItemTestSupport.h"
#include "PlanMasterController.h"
#include "SimpleMissionItem.h"
#include "ToolboxTestFixture.h"
#include "VehicleTestFixture.h"
#include "VisualMissionItem.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>

// Lets Qt's meta-type system carry MAV_TYPE, which the vehicleType column of the data-driven test
// needs.
Q_DECLARE_METATYPE(MAV_TYPE)

class TestVisualMissionItem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test runs init() and cleanup() around every test function and around every data row, so
    // no requests or clock time carry over between rows.
    void init();
    void cleanup();

    void terrainQueryAfterLastMove();
    void supersededAnswerIsIgnored();
    void failedAnswerLeavesTerrainUnknown();
    void originKeepsTerrainAndAsksNothing();
    void commandWithoutCoordinateNeverAsks();
    // Qt Test pairs this with noQueryFor() by the _data suffix; renaming one without the other
    // breaks the link.
    void noQueryFor_data();
    void noQueryFor();
    void deletedItemIgnoresLateAnswer();
    void settersCompareFuzzily();
    void flightStatusGimbalAndVtolMode();
    void boundingCubeDefaultAndAssignment();

private:
    SimpleMissionItem* _waypoint(bool flyView = false);

    VehicleTestFixture                  _fixture;
    // Owned by hand: noQueryFor() replaces it during a test, and cleanup() deletes whichever plan
    // is current.
    PlanMasterController*               _plan = nullptr;
    // Requests keep their index after later ones arrive, so a test can answer them in any order.
    std::unique_ptr<FakeTerrainAnswerSource> _terrain;
};

void TestVisualMissionItem::initTestCase()
{
    ToolboxTestFixture::initTestProcess(QStringLiteral("VisualMissionItemTest"));
}

void TestVisualMissionItem::init()
{
    // The fixture must come first because the plan is built from its toolbox.
    _fixture.setUp();
    // cleanup() has already emptied this pointer, so a new source is not constructed while an old
    // one is still alive.
    _terrain.reset(new FakeTerrainAnswerSource);
    _plan = newPlanForVehicle(_fixture.toolbox(), MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
}

void TestVisualMissionItem::cleanup()
{
    // Teardown runs in the reverse order of init(): the plan goes before the terrain source and
    // the toolbox it was built with.
    delete _plan;
    _plan = nullptr;
    _terrain.reset();
    _fixture.tearDown();
}

SimpleMissionItem* TestVisualMissionItem::_waypoint(bool flyView)
{
    // The two zeros before the altitude of 30 are latitude and longitude. Starting there means a
    // first move to 47, 8 changes both values.
    MissionItem record(1, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, 0, 0, 0, 30, true, false);
    return new SimpleMissionItem(_plan, flyView, record);
}

void TestVisualMissionItem::terrainQueryAfterLastMove()
{
    SimpleMissionItem* item = _waypoint();
    QSignalSpy terrainSpy(item, &VisualMissionItem::terrainAltitudeChanged);

    // Five moves within 500 ms: one query, 500 ms after the last, for the last position.
    for (int i = 0; i < 5; i++) {
        // The moves happen at 0, 100, 200, 300 and 400 ms, and each one restarts the wait.
        item->setCoordinate(QGeoCoordinate(47.0 + i * 0.001, 8.0));
        _fixture.clock.advance(100);
    }
    // Latitude and longitude are two parameters: the first move changes both, the others one.
    QCOMPARE(terrainSpy.count(), 6);
    QVERIFY(std::isnan(item->terrainAltitude()));
    QCOMPARE(_terrain->coordinateRequests.count(), 0);
    // The loop ended 100 ms after the last move, so this reaches 499 ms of waiting and the next
    // step reaches exactly 500.
    _fixture.clock.advance(399);
    QCOMPARE(_terrain->coordinateRequests.count(), 0);
    _fixture.clock.advance(1);
    QCOMPARE(_terrain->coordinateRequests.count(), 1);
    QCOMPARE(_terrain->coordinateRequests[0].coordinates, QList<QGeoCoordinate>{ QGeoCoordinate(47.004, 8.0) });

    QVERIFY(_terrain->answerCoordinates(0, true, { 488.5 }));
    QCOMPARE(item->terrainAltitude(), 488.5);
    // The signal carries the new altitude as its argument, so listeners need not read it back.
    QCOMPARE(terrainSpy.last().at(0).toDouble(), 488.5);

    // Nothing more is asked while the item stays where it is.
    _fixture.clock.advance(5000);
    QCOMPARE(_terrain->coordinateRequests.count(), 1);
}

void TestVisualMissionItem::supersededAnswerIsIgnored()
{
    SimpleMissionItem* item = _waypoint();
    item->setCoordinate(QGeoCoordinate(47.0, 8.0));
    // Waiting the full 500 ms sends the first query; a shorter wait would merge both moves into
    // one.
    _fixture.clock.advance(500);
    item->setCoordinate(QGeoCoordinate(47.1, 8.0));
    _fixture.clock.advance(500);
    QCOMPARE(_terrain->coordinateRequests.count(), 2);

    // The first answer arrives late, after the second query went out.
    QVERIFY(_terrain->answerCoordinates(0, true, { 999 }));
    QVERIFY(std::isnan(item->terrainAltitude()));
    QVERIFY(_terrain->answerCoordinates(1, true, { 120 }));
    QCOMPARE(item->terrainAltitude(), 120.0);
}

void TestVisualMissionItem::failedAnswerLeavesTerrainUnknown()
{
    SimpleMissionItem* item = _waypoint();
    item->setCoordinate(QGeoCoordinate(47.0, 8.0));
    _fixture.clock.advance(500);
    // Created after the move, so the signals from the move itself are not counted.
    QSignalSpy terrainSpy(item, &VisualMissionItem::terrainAltitudeChanged);
    QVERIFY(_terrain->answerCoordinates(0, false, {}));
    // A failed answer is still announced once, although the value was NaN before and stays NaN.
    QCOMPARE(terrainSpy.count(), 1);
    QVERIFY(std::isnan(item->terrainAltitude()));

    // No retry until the item moves again.
    _fixture.clock.advance(5000);
    QCOMPARE(_terrain->coordinateRequests.count(), 1);
    item->setCoordinate(QGeoCoordinate(47.0, 8.1));
    _fixture.clock.advance(500);
    QCOMPARE(_terrain->coordinateRequests.count(), 2);
}

void TestVisualMissionItem::originKeepsTerrainAndAsksNothing()
{
    // An item still being built sits at latitude 0 and longitude 0: nothing is asked for it.
    MissionItem record(1, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, 0, 0, 0, 30, true, false);
    auto* item = new SimpleMissionItem(_plan, false, record);
    QCOMPARE(item->coordinate(), QGeoCoordinate(0, 0));
    _fixture.clock.advance(1000);
    QCOMPARE(_terrain->coordinateRequests.count(), 0);

    // The same record somewhere else asks once.
    MissionItem placed(1, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, 0, 47, 8, 30, true, false);
    // Construction alone starts the wait, with no setCoordinate() call. The total of 1 also
    // confirms that the item at the origin added nothing.
    new SimpleMissionItem(_plan, false, placed);
    _fixture.clock.advance(500);
    QCOMPARE(_terrain->coordinateRequests.count(), 1);
}

void TestVisualMissionItem::commandWithoutCoordinateNeverAsks()
{
    auto* item = new SimpleMissionItem(_plan, false, false);
    item->setCommand(MAV_CMD_DO_CHANGE_SPEED);
    QVERIFY(!item->specifiesCoordinate());
    QSignalSpy terrainSpy(item, &VisualMissionItem::terrainAltitudeChanged);
    item->setCoordinate(QGeoCoordinate(47.0, 8.0));
    // Latitude and longitude each signal once, with NaN as the altitude, even though no query
    // follows for this command.
    QCOMPARE(terrainSpy.count(), 2);
    QVERIFY(std::isnan(terrainSpy.last().at(0).toDouble()));
    _fixture.clock.advance(1000);
    QCOMPARE(_terrain->coordinateRequests.count(), 0);
}

void TestVisualMissionItem::noQueryFor_data()
{
    QTest::addColumn<MAV_TYPE>("vehicleType");
    QTest::addColumn<bool>("flyView");
    QTest::addColumn<bool>("queried");

    QTest::newRow("multi-rotor plan view")  << MAV_TYPE_QUADROTOR << false << true;
    QTest::newRow("rover plan view")        << MAV_TYPE_GROUND_ROVER << false << true;
    // Differs from the first row only in flyView, so the view alone accounts for the missing
    // query.
    QTest::newRow("multi-rotor fly view")   << MAV_TYPE_QUADROTOR << true << false;
    QTest::newRow("surface boat")           << MAV_TYPE_SURFACE_BOAT << false << false;
    QTest::newRow("submarine")              << MAV_TYPE_SUBMARINE << false << false;
}

void TestVisualMissionItem::noQueryFor()
{
    QFETCH(MAV_TYPE, vehicleType);
    QFETCH(bool, flyView);
    QFETCH(bool, queried);

    // init() built a PX4 quadrotor plan; this swaps in one for the row's vehicle type before the
    // item is created.
    delete _plan;
    _plan = newPlanForVehicle(_fixture.toolbox(), MAV_AUTOPILOT_ARDUPILOTMEGA, vehicleType);
    QCOMPARE(_plan->controllerVehicle()->vehicleType(), int(vehicleType));
    SimpleMissionItem* item = _waypoint(flyView);
    item->setCoordinate(QGeoCoordinate(47.0, 8.0));
    _fixture.clock.advance(500);
    QCOMPARE(_terrain->coordinateRequests.count(), queried ? 1 : 0);
    // Holds for queried rows too, because this test never answers the request.
    QVERIFY(std::isnan(item->terrainAltitude()));
}

void TestVisualMissionItem::deletedItemIgnoresLateAnswer()
{
    SimpleMissionItem* item = _waypoint();
    item->setCoordinate(QGeoCoordinate(47.0, 8.0));
    _fixture.clock.advance(500);
    QCOMPARE(_terrain->coordinateRequests.count(), 1);
    delete item;
    // The answer still arrives; nobody is there to take it.
    QVERIFY(_terrain->answerCoordinates(0, true, { 100 }));
}

void TestVisualMissionItem::settersCompareFuzzily()
{
    SimpleMissionItem* item = _waypoint();
    QSignalSpy distanceSpy(item, &VisualMissionItem::distanceChanged);
    item->setDistance(100.0);
    // The two values differ by about 1e-12, so an exact comparison would signal a second time.
    item->setDistance(100.0 * (1 + 1e-14));
    QCOMPARE(distanceSpy.count(), 1);

    QSignalSpy terrainPercentSpy(item, &VisualMissionItem::terrainPercentChanged);
    // NaN never equals itself, so a plain inequality check would signal here; the setter has to
    // treat two NaNs as equal.
    item->setTerrainPercent(qQNaN());       // NaN to NaN
    QCOMPARE(terrainPercentSpy.count(), 0);
    item->setTerrainPercent(0.5);
    QCOMPARE(terrainPercentSpy.count(), 1);

    QSignalSpy wizardSpy(item, &VisualMissionItem::wizardModeChanged);
    QSignalSpy readySpy(item, &VisualMissionItem::readyForSaveStateChanged);
    item->setWizardMode(false);
    QCOMPARE(wizardSpy.count(), 0);
    item->setWizardMode(true);
    QCOMPARE(wizardSpy.count(), 1);
    // Turning wizard mode on also changes the save state, so both signals fire from one call.
    QCOMPARE(readySpy.count(), 1);
    QCOMPARE(item->readyForSaveState(), VisualMissionItem::NotReadyForSaveData);

    QSignalSpy yawSpy(item, &VisualMissionItem::missionVehicleYawChanged);
    item->setMissionVehicleYaw(qQNaN());
    QCOMPARE(yawSpy.count(), 0);
    item->setMissionVehicleYaw(90);
    QCOMPARE(yawSpy.count(), 1);
}

void TestVisualMissionItem::flightStatusGimbalAndVtolMode()
{
    SimpleMissionItem* item = _waypoint();
    QSignalSpy gimbalSpy(item, &VisualMissionItem::missionGimbalYawChanged);
    QSignalSpy vtolSpy(item, &VisualMissionItem::previousVTOLModeChanged);

    MissionController::MissionFlightStatus_t status;
    // One status feeds several properties, and each signals only if its own value changed.
    item->setMissionFlightStatus(status);          // NaN gimbal yaw, generic mode: nothing changes
    QCOMPARE(gimbalSpy.count(), 0);
    QCOMPARE(vtolSpy.count(), 0);

    status.gimbalYaw = 45;
    status.vtolMode = VyrMAVLink::FixedWing;
    item->setMissionFlightStatus(status);
    QCOMPARE(gimbalSpy.count(), 1);
    QCOMPARE(item->missionGimbalYaw(), 45.0);
    QCOMPARE(vtolSpy.count(), 1);
    QCOMPARE(item->previousVTOLMode(), int(VyrMAVLink::FixedWing));
    // Repeating the same status leaves both counts at 1.
    item->setMissionFlightStatus(status);
    QCOMPARE(gimbalSpy.count(), 1);
    QCOMPARE(vtolSpy.count(), 1);
}

void TestVisualMissionItem::boundingCubeDefaultAndAssignment()
{
    SimpleMissionItem* item = _waypoint();
    VyrGeoBoundingCube* cube = item->boundingCube();
    QVERIFY(cube);
    // The pointer is never null here; an item without an area is recognised by an invalid cube
    // equal to a default one.
    QVERIFY(!cube->isValid());
    QCOMPARE(*cube, VyrGeoBoundingCube());

    QSignalSpy cubeSpy(item, &VisualMissionItem::boundingCubeChanged);
    item->setBoundingCube(VyrGeoBoundingCube());
    QCOMPARE(cubeSpy.count(), 0);
    const VyrGeoBoundingCube area(QGeoCoordinate(47.1, 8.0, 10), QGeoCoordinate(47.0, 8.1, 90));
    item->setBoundingCube(area);
    QCOMPARE(cubeSpy.count(), 1);
    QCOMPARE(*item->boundingCube(), area);
    // Compared by value: assigning an equal area again does not signal.
    item->setBoundingCube(area);
    QCOMPARE(cubeSpy.count(), 1);
}

// Provides main() and runs the private slots. The .moc include after it is needed because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestVisualMissionItem)
#include "tst_VisualMissionItem.moc"
