/*
 * Checks where a takeoff mission item puts its takeoff point and its launch point, and when it
 * asks the user for more through wizard mode. A test first calls _newPlan(), which builds a plan
 * for one vehicle class and a separate item holding the launch point, and then creates the takeoff
 * item against both. Most tests read the launch point back from that shared item to see whether
 * the takeoff item wrote through to it. The launch altitude test instead works through the plan's
 * own mission controller and settings item, so that saving is covered too. Further tests load the
 * item from JSON, from text and from a mission record.
 */
#include "MissionController.h"
#include "MissionItem.h"
#include "MissionSettingsItem.h"
#include "PlanItemTestSupport.h"
#include "PlanMasterController.h"
#include "TakeoffMissionItem.h"
#include "ToolboxTestFixture.h"
#include "VehicleTestFixture.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTextStream>
#include <QtTest>

// QTest::addColumn and QFETCH carry values through QVariant, so each enum used as a column type
// needs its metatype declared before the tests use it.
Q_DECLARE_METATYPE(MAV_TYPE)
Q_DECLARE_METATYPE(MAV_CMD)
Q_DECLARE_METATYPE(TarvelinQmlGlobal::AltMode)

namespace {

// Has no altitude, and QGeoCoordinate equality includes altitude. Comparing with kHome therefore
// also checks that no altitude was added on the way.
const QGeoCoordinate kHome(47.3977, 8.5456);

} // namespace

// QtTest runs init() and cleanup() around every data row, so the plan and launch item never carry
// over from one row to the next. The takeoff items that tests build directly are locals, destroyed
// before cleanup() deletes the plan they were given.
class TestTakeoffMissionItem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // QtTest pairs a test with its rows by the _data suffix. Rename both together, or QFETCH finds
    // no columns.
    void newItemPerClass_data();
    void newItemPerClass();
    void takeoffWithoutPositionStandsOnLaunch_data();
    void takeoffWithoutPositionStandsOnLaunch();
    void launchMovesKeepTheLaunchAltitude_data();
    void launchMovesKeepTheLaunchAltitude();
    void launchPointPlacesTakeoff_data();
    void launchPointPlacesTakeoff();
    void takeoffPointStaysOnceSet();
    void sameLocationMovesLaunchPoint();
    void loadedFlag_data();
    void loadedFlag();
    void loadNeverLeavesWizardOn();
    void downloadedTakeoff();

private:
    // Call this before building a takeoff item: it is the one place that sets _plan and
    // _settingsItem, which are null at the start of each test.
    void _newPlan(MAV_TYPE vehicleType, MAV_AUTOPILOT autopilot = MAV_AUTOPILOT_PX4);

    VehicleTestFixture                          _fixture;
    PlanMasterController*                       _plan = nullptr;
    SimpleMissionItem*                          _settingsItem = nullptr;     // holds the launch point
    std::unique_ptr<FakeTerrainAnswerSource>    _terrain;
};

void TestTakeoffMissionItem::initTestCase()
{
    ToolboxTestFixture::initTestProcess(QStringLiteral("TakeoffMissionItemTest"));
}

void TestTakeoffMissionItem::init()
{
    _fixture.setUp();
    _terrain.reset(new FakeTerrainAnswerSource);
}

void TestTakeoffMissionItem::cleanup()
{
    // The plan was built from the fixture's toolbox, so it goes before tearDown(). Nulling the
    // pointer keeps the delete in the next _newPlan() harmless.
    delete _plan;
    _plan = nullptr;
    _settingsItem = nullptr;
    _terrain.reset();
    _fixture.tearDown();
}

void TestTakeoffMissionItem::_newPlan(MAV_TYPE vehicleType, MAV_AUTOPILOT autopilot)
{
    delete _plan;
    _plan = newPlanForVehicle(_fixture.toolbox(), autopilot, vehicleType);
    // NaN latitude and longitude make the launch coordinate invalid, which is how a plan with no
    // known home is represented. Tests that need a home set it on _settingsItem afterwards.
    MissionItem home(0, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL, 0, 0, 0, 0, qQNaN(), qQNaN(), 0, true, false);
    _settingsItem = new SimpleMissionItem(_plan, false, home);
}

void TestTakeoffMissionItem::newItemPerClass_data()
{
    QTest::addColumn<MAV_TYPE>("vehicleType");
    QTest::addColumn<MAV_CMD>("command");
    QTest::addColumn<bool>("homeKnown");
    QTest::addColumn<bool>("sameLocation");
    QTest::addColumn<bool>("wizard");
    QTest::addColumn<double>("distanceNorth");     // of the takeoff point from home; < 0: no position
    QTest::addColumn<bool>("ready");

    QTest::newRow("multi-rotor, home known")    << MAV_TYPE_QUADROTOR << MAV_CMD_NAV_TAKEOFF << true << true << false << 0.0 << true;
    // With no home there is nothing to place the takeoff point from, so every "no home" row
    // expects an invalid coordinate, the wizard on and an item not ready to save. The
    // same-location flag follows the vehicle class and is already true here.
    QTest::newRow("multi-rotor, no home")       << MAV_TYPE_QUADROTOR << MAV_CMD_NAV_TAKEOFF << false << true << true << -1.0 << false;
    // The climb-out point starts north of the launch point at a 30 degree climb to the default
    // 50 m; the wizard asks for it to be moved into the wind (and its Done makes it ready).
    QTest::newRow("fixed wing, home known")     << MAV_TYPE_FIXED_WING << MAV_CMD_NAV_TAKEOFF << true << false << true << 86.60254 << false;
    QTest::newRow("fixed wing, no home")        << MAV_TYPE_FIXED_WING << MAV_CMD_NAV_TAKEOFF << false << false << true << -1.0 << false;
    // The transition direction starts the default transition distance north.
    QTest::newRow("VTOL, home known")           << MAV_TYPE_VTOL_TAILSITTER_QUADROTOR << MAV_CMD_NAV_VTOL_TAKEOFF << true << false << false << 300.0 << true;
    QTest::newRow("VTOL, no home")              << MAV_TYPE_VTOL_TAILSITTER_QUADROTOR << MAV_CMD_NAV_VTOL_TAKEOFF << false << false << true << -1.0 << false;
}

void TestTakeoffMissionItem::newItemPerClass()
{
    QFETCH(MAV_TYPE, vehicleType);
    QFETCH(MAV_CMD, command);
    QFETCH(bool, homeKnown);
    QFETCH(bool, sameLocation);
    QFETCH(bool, wizard);
    QFETCH(double, distanceNorth);
    QFETCH(bool, ready);

    _newPlan(vehicleType);
    if (homeKnown) {
        _settingsItem->setCoordinate(kHome);
    }
    // Home is set before this line, so the constructor itself has to place the takeoff point.
    // launchPointPlacesTakeoff() covers a launch point that arrives later.
    TakeoffMissionItem item(command, _plan, false, _settingsItem);
    QVERIFY(item.isTakeoffItem());
    QCOMPARE(item.command(), int(command));
    QCOMPARE(item.launchTakeoffAtSameLocation(), sameLocation);
    QCOMPARE(item.wizardMode(), wizard);
    QCOMPARE(item.coordinate().isValid(), distanceNorth >= 0);
    if (distanceNorth == 0) {
        QCOMPARE(item.coordinate(), kHome);
    } else if (distanceNorth > 0) {
        QVERIFY2(qAbs(kHome.distanceTo(item.coordinate()) - distanceNorth) < 0.01,
                 qPrintable(QString::number(kHome.distanceTo(item.coordinate()))));
        // Distance alone would accept a point in any direction. Azimuth runs from 0 to 360, so due
        // north reads 0 while due south would read 180 and fail.
        QVERIFY(qAbs(kHome.azimuthTo(item.coordinate())) < 1e-6);
    }
    QCOMPARE(item.launchCoordinate().isValid(), homeKnown);
    if (homeKnown) {
        QCOMPARE(item.launchCoordinate(), kHome);
    }
    QCOMPARE(item.altitudeMode(), TarvelinQmlGlobal::AltitudeModeRelative);
    QCOMPARE(item.editorQml(), QStringLiteral("qrc:/qml/SimpleItemEditor.qml"));
    QCOMPARE(item.mapVisualQML(), QStringLiteral("TakeoffItemMapVisual.qml"));
    // Placing the point during construction must not count as an edit, or a new item would start
    // out dirty.
    QVERIFY(!item.dirty());
    QCOMPARE(item.readyForSaveState(), ready ? VisualMissionItem::ReadyForSave : VisualMissionItem::NotReadyForSaveData);
    QVERIFY(std::isnan(item.specifiedFlightSpeed()));
}

// ArduPilot's takeoff has no position: the plane climbs out ahead of its launch point. The item
// stands on the launch point, and no wizard asks for a climb-out point the item cannot hold.
void TestTakeoffMissionItem::takeoffWithoutPositionStandsOnLaunch_data()
{
    QTest::addColumn<bool>("homeKnown");
    QTest::newRow("home known") << true;
    QTest::newRow("no home") << false;
}

void TestTakeoffMissionItem::takeoffWithoutPositionStandsOnLaunch()
{
    QFETCH(bool, homeKnown);

    _newPlan(MAV_TYPE_FIXED_WING, MAV_AUTOPILOT_ARDUPILOTMEGA);
    if (homeKnown) {
        _settingsItem->setCoordinate(kHome);
    }
    TakeoffMissionItem item(MAV_CMD_NAV_TAKEOFF, _plan, false, _settingsItem);
    QVERIFY(!item.specifiesCoordinate());
    // A PX4 fixed wing starts with this flag false. Here the takeoff holds no coordinate of its
    // own, so the two points cannot differ.
    QVERIFY(item.launchTakeoffAtSameLocation());
    // Only without a launch point does the wizard ask for something: the launch point.
    QCOMPARE(item.wizardMode(), !homeKnown);
    if (homeKnown) {
        QCOMPARE(item.coordinate(), kHome);
        QCOMPARE(item.readyForSaveState(), VisualMissionItem::ReadyForSave);
    } else {
        item.setLaunchCoordinate(kHome);
        QCOMPARE(item.launchCoordinate(), kHome);
    }
}

// Map clicks and drags carry no real altitude: wherever the takeoff item moves the launch point,
// the planned home keeps its altitude, in the plan and in the saved file.
void TestTakeoffMissionItem::launchMovesKeepTheLaunchAltitude_data()
{
    // MAV_AUTOPILOT has no metatype declaration above, so the column holds an int that the test
    // casts back.
    QTest::addColumn<int>("autopilot");
    QTest::addColumn<MAV_TYPE>("vehicleType");
    QTest::addColumn<bool>("dragTakeoff");      // the takeoff marker dragged, else the launch marker

    QTest::newRow("ArduPilot plane, takeoff marker")    << int(MAV_AUTOPILOT_ARDUPILOTMEGA) << MAV_TYPE_FIXED_WING << true;
    QTest::newRow("multi-rotor, takeoff marker")        << int(MAV_AUTOPILOT_PX4) << MAV_TYPE_QUADROTOR << true;
    QTest::newRow("PX4 plane, launch marker")           << int(MAV_AUTOPILOT_PX4) << MAV_TYPE_FIXED_WING << false;
}

void TestTakeoffMissionItem::launchMovesKeepTheLaunchAltitude()
{
    QFETCH(int, autopilot);
    QFETCH(MAV_TYPE, vehicleType);
    QFETCH(bool, dragTakeoff);

    _newPlan(vehicleType, static_cast<MAV_AUTOPILOT>(autopilot));
    _plan->setFlyView(false);
    _plan->start();
    MissionController* mission = _plan->missionController();
    MissionSettingsItem* settings = mission->settingsItem();
    QVERIFY(settings);
    // The vehicle's home, as it arrives before the takeoff is made.
    const QGeoCoordinate home(kHome.latitude(), kHome.longitude(), 488.0);
    // 488 m is the value to preserve. It differs from the 0 m of a dropped marker, so an
    // overwritten altitude shows up in the checks below.
    settings->setHomePositionFromVehicle(home);
    QCOMPARE(settings->plannedHomePositionAltitude()->rawValue().toDouble(), 488.0);

    // The coordinate passed in is invalid, so the valid position checked below has to come from
    // the home set just before.
    auto* takeoff = qobject_cast<TakeoffMissionItem*>(mission->insertTakeoffItem(QGeoCoordinate(), 1, true));
    QVERIFY(takeoff);
    QVERIFY(takeoff->coordinate().isValid());
    QCOMPARE(takeoff->launchCoordinate(), home);

    // Where the map puts a dropped marker: altitude 0.
    const QGeoCoordinate dropped(kHome.latitude() + 0.0015, kHome.longitude(), 0.0);
    // The ArduPilot plane row asks for a takeoff drag, but its item specifies no coordinate, so it
    // takes the else branch and moves the launch point directly. The multi-rotor row moves it
    // indirectly: setCoordinate() carries the launch point along while both share one location.
    if (dragTakeoff && takeoff->specifiesCoordinate()) {
        takeoff->setCoordinate(dropped);
    } else {
        takeoff->setLaunchCoordinate(dropped);
    }
    QCOMPARE(mission->plannedHomePosition().latitude(), dropped.latitude());
    QCOMPARE(mission->plannedHomePosition().altitude(), 488.0);
    QCOMPARE(settings->plannedHomePositionAltitude()->rawValue().toDouble(), 488.0);
    QCOMPARE(settings->amslEntryAlt(), 488.0);

    QJsonObject saved;
    mission->save(saved);
    const QJsonArray plannedHome = saved[QStringLiteral("plannedHomePosition")].toArray();
    // The saved array is latitude, longitude, altitude, so index 2 is where a lost 488 would
    // appear as 0.
    QCOMPARE(plannedHome.count(), 3);
    QCOMPARE(plannedHome[0].toDouble(), dropped.latitude());
    QCOMPARE(plannedHome[2].toDouble(), 488.0);

    // Brought back to the takeoff point (same location switched on), still at that altitude.
    if (!takeoff->launchTakeoffAtSameLocation()) {
        // The PX4 plane is the row with separate points, so it is the one that exercises this
        // switch. The takeoff point supplies the position, but its altitude must not replace the
        // launch altitude.
        takeoff->setLaunchTakeoffAtSameLocation(true);
        QCOMPARE(mission->plannedHomePosition().latitude(), takeoff->coordinate().latitude());
        QCOMPARE(mission->plannedHomePosition().altitude(), 488.0);
    }
}

void TestTakeoffMissionItem::launchPointPlacesTakeoff_data()
{
    QTest::addColumn<MAV_TYPE>("vehicleType");
    QTest::addColumn<MAV_CMD>("command");
    QTest::addColumn<TarvelinQmlGlobal::AltMode>("mode");
    QTest::addColumn<double>("altitude");
    QTest::addColumn<double>("distanceNorth");

    // A 30 degree climb to 50 m above launch covers 50 / tan(30°) = 86.60 m of ground. The other
    // rows show where that formula does not apply: an AMSL altitude expects 75 m, a relative
    // altitude of 0 expects 300 m instead of a zero distance, and the VTOL distance is 300 m
    // despite the same 50 m altitude.
    QTest::newRow("fixed wing, relative 50 m")  << MAV_TYPE_FIXED_WING << MAV_CMD_NAV_TAKEOFF << TarvelinQmlGlobal::AltitudeModeRelative << 50.0 << 86.60254;
    QTest::newRow("fixed wing, AMSL 50 m")      << MAV_TYPE_FIXED_WING << MAV_CMD_NAV_TAKEOFF << TarvelinQmlGlobal::AltitudeModeAbsolute << 50.0 << 75.0;
    QTest::newRow("fixed wing, relative 0 m")   << MAV_TYPE_FIXED_WING << MAV_CMD_NAV_TAKEOFF << TarvelinQmlGlobal::AltitudeModeRelative << 0.0 << 300.0;
    QTest::newRow("VTOL")                       << MAV_TYPE_VTOL_TAILSITTER_QUADROTOR << MAV_CMD_NAV_VTOL_TAKEOFF << TarvelinQmlGlobal::AltitudeModeRelative << 50.0 << 300.0;
    QTest::newRow("multi-rotor, same location") << MAV_TYPE_QUADROTOR << MAV_CMD_NAV_TAKEOFF << TarvelinQmlGlobal::AltitudeModeRelative << 50.0 << 0.0;
}

void TestTakeoffMissionItem::launchPointPlacesTakeoff()
{
    QFETCH(MAV_TYPE, vehicleType);
    QFETCH(MAV_CMD, command);
    QFETCH(TarvelinQmlGlobal::AltMode, mode);
    QFETCH(double, altitude);
    QFETCH(double, distanceNorth);

    _newPlan(vehicleType);
    TakeoffMissionItem item(command, _plan, false, _settingsItem);
    QVERIFY(!item.coordinate().isValid());
    QVERIFY(item.wizardMode());
    // Mode and altitude are set while there is still no launch point, because the placement
    // triggered by setLaunchCoordinate() below has to use them.
    item.setAltitudeMode(mode);
    item.altitude()->setRawValue(altitude);

    QSignalSpy launchSpy(&item, &TakeoffMissionItem::launchCoordinateChanged);
    item.setLaunchCoordinate(QGeoCoordinate());         // ignored
    QCOMPARE(launchSpy.count(), 0);
    item.setLaunchCoordinate(kHome);
    // At least one signal is required, not exactly one, since setting the launch point also places
    // the takeoff point.
    QVERIFY(launchSpy.count() >= 1);
    QCOMPARE(item.launchCoordinate(), kHome);
    // The launch point is stored in the shared settings item, not just in the takeoff item.
    QCOMPARE(_settingsItem->coordinate(), kHome);
    QVERIFY(item.coordinate().isValid());
    QVERIFY(qAbs(kHome.distanceTo(item.coordinate()) - distanceNorth) < 0.01);
    if (distanceNorth > 0) {
        QVERIFY(qAbs(kHome.azimuthTo(item.coordinate())) < 1e-6);
    }
}

void TestTakeoffMissionItem::takeoffPointStaysOnceSet()
{
    _newPlan(MAV_TYPE_FIXED_WING);
    TakeoffMissionItem item(MAV_CMD_NAV_TAKEOFF, _plan, false, _settingsItem);
    const QGeoCoordinate climbOut(47.40, 8.55);
    // Setting the takeoff point before any launch point exists marks it as chosen. The launch
    // point set next must not trigger the automatic placement 86.6 m north of home.
    item.setCoordinate(climbOut);
    QCOMPARE(_settingsItem->coordinate().isValid(), false);        // separate launch point
    item.setLaunchCoordinate(kHome);
    QCOMPARE(item.coordinate(), climbOut);
    QCOMPARE(item.launchCoordinate(), kHome);

    // Switching to the same location brings the launch point to the takeoff point.
    QSignalSpy flagSpy(&item, &TakeoffMissionItem::launchTakeoffAtSameLocationChanged);
    // Clears the dirty state left by the earlier setters, so the final check proves that the flag
    // change alone marks the item dirty.
    item.setDirty(false);
    item.setLaunchTakeoffAtSameLocation(true);
    QCOMPARE(flagSpy.count(), 1);
    QCOMPARE(item.launchCoordinate(), climbOut);
    QVERIFY(item.dirty());
}

void TestTakeoffMissionItem::sameLocationMovesLaunchPoint()
{
    _newPlan(MAV_TYPE_QUADROTOR);
    _settingsItem->setCoordinate(kHome);
    TakeoffMissionItem item(MAV_CMD_NAV_TAKEOFF, _plan, false, _settingsItem);
    QVERIFY(item.launchTakeoffAtSameLocation());
    const QGeoCoordinate moved(47.3980, 8.5460);
    // While the flag is on, moving the takeoff point also writes the launch point in
    // _settingsItem.
    item.setCoordinate(moved);
    QCOMPARE(item.coordinate(), moved);
    QCOMPARE(_settingsItem->coordinate(), moved);

    // Once the flag is off the link is cut: the takeoff point returns to kHome and the launch
    // point stays at the moved position.
    item.setLaunchTakeoffAtSameLocation(false);
    item.setCoordinate(kHome);
    QCOMPARE(_settingsItem->coordinate(), moved);
}

void TestTakeoffMissionItem::loadedFlag_data()
{
    QTest::addColumn<MAV_TYPE>("vehicleType");
    QTest::addColumn<double>("latitude");
    QTest::addColumn<bool>("sameLocation");

    // The flag is not in the file, so loading derives it from vehicle class and position. A
    // multi-rotor at 47.3977, the home latitude, gets true and one at 47.4 gets false. A fixed
    // wing gets false even exactly at home.
    QTest::newRow("multi-rotor at home")        << MAV_TYPE_QUADROTOR << kHome.latitude() << true;
    QTest::newRow("multi-rotor elsewhere")      << MAV_TYPE_QUADROTOR << 47.4 << false;
    QTest::newRow("fixed wing at home")         << MAV_TYPE_FIXED_WING << kHome.latitude() << false;
}

void TestTakeoffMissionItem::loadedFlag()
{
    QFETCH(MAV_TYPE, vehicleType);
    QFETCH(double, latitude);
    QFETCH(bool, sameLocation);

    _newPlan(vehicleType);
    _settingsItem->setCoordinate(kHome);
    // In params, indexes 4, 5 and 6 are latitude, longitude and altitude. QJsonValue() writes a
    // JSON null, so loading must accept null for the fourth parameter and for AMSLAltAboveTerrain.
    const QJsonObject object{
        { QStringLiteral("type"), QStringLiteral("SimpleItem") },
        { QStringLiteral("command"), int(MAV_CMD_NAV_TAKEOFF) },
        { QStringLiteral("frame"), 3 },
        { QStringLiteral("autoContinue"), true },
        { QStringLiteral("doJumpId"), 2 },
        { QStringLiteral("params"), QJsonArray{ 15, 0, 0, QJsonValue(), latitude, kHome.longitude(), 30 } },
        { QStringLiteral("AltitudeMode"), 1 },
        { QStringLiteral("Altitude"), 30 },
        { QStringLiteral("AMSLAltAboveTerrain"), QJsonValue() },
    };
    TakeoffMissionItem item(_plan, false, _settingsItem, true);
    QString errorString;
    QVERIFY2(item.load(object, 1, errorString), qPrintable(errorString));
    QCOMPARE(item.launchTakeoffAtSameLocation(), sameLocation);
    // A loaded takeoff is already placed, so the wizard stays off even for the fixed wing, which
    // starts with it on when newly created.
    QVERIFY(!item.wizardMode());
    QCOMPARE(item.launchCoordinate(), kHome);
    QCOMPARE(item.altitude()->rawValue().toDouble(), 30.0);

    // Saved again exactly as a simple item.
    QJsonArray saved;
    item.save(saved);
    QCOMPARE(saved.count(), 1);
    QCOMPARE(saved[0].toObject()[QStringLiteral("command")].toInt(), int(MAV_CMD_NAV_TAKEOFF));
    QCOMPARE(saved[0].toObject()[QStringLiteral("params")].toArray()[4].toDouble(), latitude);
}

void TestTakeoffMissionItem::loadNeverLeavesWizardOn()
{
    _newPlan(MAV_TYPE_FIXED_WING);
    TakeoffMissionItem failed(_plan, false, _settingsItem, true);
    QString errorString;
    // A type other than SimpleItem makes load() fail. It must still fill in the error text and
    // leave the wizard off.
    QVERIFY(!failed.load(QJsonObject{ { QStringLiteral("type"), QStringLiteral("ComplexItem") } }, 1, errorString));
    QVERIFY(!errorString.isEmpty());
    QVERIFY(!failed.wizardMode());

    QString line = QStringLiteral("1\t0\t3\t22\t0\t0\t0\t0\t47.5\t8.5\t25\t1\n");
    // The stream reads from the string through its pointer, so line has to outlive it.
    QTextStream stream(&line);
    TakeoffMissionItem fromText(_plan, false, _settingsItem, true);
    QVERIFY(fromText.load(stream));
    QVERIFY(!fromText.wizardMode());
    // The fixed wing class keeps the points separate, and this plan has no launch point for the
    // loaded position to match.
    QVERIFY(!fromText.launchTakeoffAtSameLocation());
}

void TestTakeoffMissionItem::downloadedTakeoff()
{
    _newPlan(MAV_TYPE_QUADROTOR);
    _settingsItem->setCoordinate(kHome);
    // The record stands exactly on home, so the constructor that takes a MissionItem should derive
    // the same-location flag as true, as load() does for a multi-rotor.
    MissionItem record(1, MAV_CMD_NAV_TAKEOFF, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, qQNaN(),
                       kHome.latitude(), kHome.longitude(), 20, true, false);
    TakeoffMissionItem item(record, _plan, false, _settingsItem);
    QVERIFY(item.launchTakeoffAtSameLocation());
    QCOMPARE(item.altitude()->rawValue().toDouble(), 20.0);
    // Taking over an existing record is not an edit, so the item must start clean.
    QVERIFY(!item.dirty());
}

// The moc include has to stay: the Q_OBJECT class is defined in a .cpp, so its generated
// meta-object code must be compiled in here, after the class definition.
QTEST_MAIN(TestTakeoffMissionItem)
#include "tst_TakeoffMissionItem.moc"
