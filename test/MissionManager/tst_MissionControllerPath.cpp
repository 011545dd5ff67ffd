/*
 * Checks what MissionController derives from a plan: selection flags, flight path segments and
 * arrows, distances and times, battery figures and the KML export. A test gets a
 * PlanMasterController from _newPlan(), fills the mission through _build() with a short text
 * script or direct inserts, and reads the results back through the controller's getters. Segments
 * and statistics are rebuilt by queued events, so settle() has to run between a change and the
 * check of what was rebuilt. init() and cleanup() give each data row its own fixture and terrain
 * source, while the battery plugin is static and carries its figures from one test to the next.
 * Expected values rest on the speeds and the altitude set in init() and on waypoints lying due
 * north of one home position.
 */
#include "AppSettings.h"
#include "CameraSection.h"
#include "FirmwarePlugin.h"
#include "FirmwarePluginManager.h"
#include "FlightPathSegment.h"
#include "KMLPlanDocument.h"
#include "MissionController.h"
#include "MissionItem.h"
#include "MissionSettingsItem.h"
#include "PlanItemTestSupport.h"
#include "PlanMasterController.h"
#include "PlanViewSettings.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "SimpleMissionItem.h"
#include "SpeedSection.h"
#include "SurveyComplexItem.h"
#include "VyrMapPolygon.h"
#include "TakeoffMissionItem.h"
#include "ToolboxTestFixture.h"
#include "VehicleTestFixture.h"
#include "VyrToolbox.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>

namespace {

// Altitude 0 makes an altitude relative to home equal to the one above sea level, so the default
// item altitude of 50 shows up as 50 in the AMSL checks.
const QGeoCoordinate kHome(47.0, 8.0, 0);

/// The generic firmware with battery data for the statistics.
class BatteryFirmwarePlugin : public FirmwarePlugin
{
public:
    // Hands out whatever the test stored last. The capacity starts at 0, and batteryFigures() puts
    // it back to 0 when it is done.
    void batteryConsumptionData(Vehicle*, int& mAhBattery, double& hoverAmps, double& cruiseAmps) const override
    {
        mAhBattery = batteryMah;
        hoverAmps  = hover;
        cruiseAmps = cruise;
    }

    int     batteryMah  = 0;
    double  hover       = 0;
    double  cruise      = 0;
};

// One shared object, built on first use: the factory hands it to the controller's side, and
// batteryFigures() changes its fields through the same pointer. A separate instance per call would
// cut that link.
BatteryFirmwarePlugin* batteryPlugin()
{
    static BatteryFirmwarePlugin plugin;
    return &plugin;
}

class BatteryFirmwareFactory : public FirmwarePluginFactory
{
public:
    FirmwarePlugin* firmwarePluginForAutopilot(MAV_AUTOPILOT autopilotType, MAV_TYPE) override
    {
        // Plans made for another autopilot, such as the PX4 default of _newPlan(), get null from
        // this factory and so do not see the battery figures.
        return autopilotType == MAV_AUTOPILOT_GENERIC ? batteryPlugin() : nullptr;
    }
    QList<FirmwareClass_t> supportedFirmwareClasses() const override { return { VyrMAVLink::FirmwareClassGeneric }; }
};

/// n km north of the planned home.
QGeoCoordinate north(double km)
{
    // Azimuth 0 keeps the points on one meridian, so distances simply add up: from north(1) to
    // north(3) is 2000 m. north(0) is the home position itself.
    return kHome.atDistanceAndAzimuth(km * 1000.0, 0);
}

// Equal to within 1 cm on the ground; distanceTo() leaves altitude out. Two invalid coordinates do
// not count as the same place, so a check cannot pass on coordinates that were never set.
bool samePlace(const QGeoCoordinate& a, const QGeoCoordinate& b)
{
    return a.isValid() && b.isValid() && a.distanceTo(b) < 0.01;
}

/// Runs the queued segment rebuild and the status walk that it asks for.
void settle()
{
    // Handles posted events and does not wait for timers, so tests that depend on a delayed
    // request use processEvents() or QTRY_VERIFY instead. Objects given to deleteLater() also
    // remain until DeferredDelete events are sent explicitly.
    for (int i = 0; i < 4; i++) {
        QCoreApplication::sendPostedEvents();
    }
}

// Row 0 is the settings item with the home position, so the first item of a script sits in row 1.
// Rows are positions in the list; selection in the controller goes by sequence number instead.
VisualMissionItem* item(MissionController* mission, int row)
{
    return mission->visualItems()->value<VisualMissionItem*>(row);
}

} // namespace

// Qt Test calls a function ending in _data once to fill its table, then runs init(), the test and
// cleanup() for each row. Column names there must match the QFETCH names and types in the test.
class TestMissionControllerPath : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void selectionFlags_data();
    void selectionFlags();
    void selectingChildMarksParent();
    void splitSegmentDelayedAndImmediate();
    void takeoffNotRequiredSetting();

    void segments_data();
    void segments();
    void flyViewBuildsOnlyArrowSegments();
    void flyViewLastArrowFollowsItems();
    void reusedSegmentMatchesPair();
    void oneStatusConnectionPerItem();
    void failedTerrainMarksLegAndItemUnknown();
    void roiLegsSpecialVisual();

    void statistics_data();
    void statistics();
    void altitudeRangeAndTerrain();
    void gimbalInForce_data();
    void gimbalInForce();
    void batteryFigures_data();
    void batteryFigures();
    void surveyLegs_data();
    void surveyLegs();

    void kmlExport();

private:
    MissionController* _newPlan(MAV_TYPE vehicleType, bool flyView = false, MAV_AUTOPILOT firmware = MAV_AUTOPILOT_PX4);
    /// Builds the mission of a script of space separated tokens: T takeoff, W<km> waypoint km
    /// north of home, L land item, R region of interest, C cancel region of interest, S<m/s>
    /// speed section on the last item, D<s> hold time on the last item, X<state> VTOL
    /// transition command, H<m> waypoint frame above terrain for the last item.
    void _build(MissionController* mission, const QString& script);

    VehicleTestFixture      _fixture;
    // Owned here through a raw pointer: _newPlan() deletes the previous plan and cleanup() the
    // last one.
    PlanMasterController*   _plan = nullptr;
    // Keeps the terrain requests until a test answers them by index, which lets a test look at the
    // state before an answer and choose between heights and failure.
    std::unique_ptr<FakeTerrainAnswerSource> _terrain;
};

void TestMissionControllerPath::initTestCase()
{
    ToolboxTestFixture::initTestProcess(QStringLiteral("MissionControllerPathTest"));
    // Created before the first init() sets up a toolbox and kept until the process ends, so the
    // same factory serves each plan for the generic autopilot.
    new BatteryFirmwareFactory();
}

void TestMissionControllerPath::init()
{
    _fixture.setUp();
    _terrain = std::make_unique<FakeTerrainAnswerSource>();
    AppSettings* appSettings = _fixture.toolbox()->settingsManager()->appSettings();
    // The four speeds differ so that a time shows which one was applied: 1000 m takes 200 s at the
    // hover speed of 5 and about 67 s at the cruise speed of 15, while 50 m of descent at 1 m/s
    // takes 50 s. Changing a value here means recalculating the tables of statistics_data(),
    // batteryFigures_data() and surveyLegs().
    appSettings->offlineEditingCruiseSpeed()->setRawValue(15.0);
    appSettings->offlineEditingHoverSpeed()->setRawValue(5.0);
    appSettings->offlineEditingAscentSpeed()->setRawValue(3.0);
    appSettings->offlineEditingDescentSpeed()->setRawValue(1.0);
    appSettings->defaultMissionItemAltitude()->setRawValue(50.0);
}

void TestMissionControllerPath::cleanup()
{
    // The plan goes first, as it was made with the fixture's toolbox, and the toolbox goes last. A
    // null pointer is fine here for a test that made no plan.
    delete _plan;
    // _newPlan() deletes whatever _plan holds, so a stale pointer would be deleted a second time
    // in the next test.
    _plan = nullptr;
    _terrain.reset();
    _fixture.tearDown();
    // Objects released with deleteLater() during the test are destroyed now instead of lingering
    // into the next one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Replaces the current plan, so a controller or item pointer from an earlier call is invalid
// afterwards. The returned controller belongs to the plan and must not be deleted by the test.
MissionController* TestMissionControllerPath::_newPlan(MAV_TYPE vehicleType, bool flyView, MAV_AUTOPILOT firmware)
{
    delete _plan;
    _plan = newPlanForVehicle(_fixture.toolbox(), firmware, vehicleType);
    // The view mode is set before start(), so the controller begins in the mode under test. In the
    // fly view it creates fewer segments, as flyViewBuildsOnlyArrowSegments() shows.
    _plan->setFlyView(flyView);
    _plan->start();
    _plan->missionController()->setPlannedHomePosition(kHome);
    return _plan->missionController();
}

// Appends one item per T, W, L, R, C or X token, while S, D and H change the item remembered in
// last. "W1 S10 W2" therefore puts the speed on the first waypoint, and it takes effect on the leg
// to the second.
void TestMissionControllerPath::_build(MissionController* mission, const QString& script)
{
    SimpleMissionItem* last = nullptr;
    for (const QString& token : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QChar kind = token.at(0);
        const double value = token.mid(1).toDouble();
        if (kind == QLatin1Char('T')) {
            last = qobject_cast<SimpleMissionItem*>(mission->insertTakeoffItem(QGeoCoordinate(), -1));
            // The script's distances count from the launch point: a climb-out or transition
            // point placed apart from it is dragged back onto it.
            last->setCoordinate(kHome);
        } else if (kind == QLatin1Char('W')) {
            last = qobject_cast<SimpleMissionItem*>(mission->insertSimpleMissionItem(north(value), -1));
        } else if (kind == QLatin1Char('L')) {
            VisualMissionItem* land = mission->insertLandItem(north(value), -1);
            // The land item may be of a class other than SimpleMissionItem, depending on the
            // vehicle. Then last stays on the item before it, and a following S, D or H would
            // change that one.
            if (auto* simple = qobject_cast<SimpleMissionItem*>(land)) {
                last = simple;
            }
        } else if (kind == QLatin1Char('R')) {
            last = qobject_cast<SimpleMissionItem*>(mission->insertROIMissionItem(north(value), -1));
        } else if (kind == QLatin1Char('C')) {
            last = qobject_cast<SimpleMissionItem*>(mission->insertCancelROIMissionItem(-1));
        } else if (kind == QLatin1Char('S')) {
            // S, D and H need an item before them. A failed check returns from _build() alone,
            // without settle(), and the calling test continues with the mission as far as it was
            // built.
            QVERIFY(last && last->speedSection());
            last->speedSection()->setSpecifyFlightSpeed(true);
            last->speedSection()->flightSpeed()->setRawValue(value);
        } else if (kind == QLatin1Char('D')) {
            QVERIFY(last);
            // For a waypoint command, parameter 1 is the hold time in seconds, so "W0 D30" waits
            // 30 s at the first waypoint.
            last->missionItem().setParam1(value);
        } else if (kind == QLatin1Char('X')) {
            // Inserted as an ordinary item without a coordinate and then turned into the
            // transition command, so it adds no leg. Parameter 1 is the MAVLink VTOL state: X3
            // asks for multicopter flight.
            last = qobject_cast<SimpleMissionItem*>(mission->insertSimpleMissionItem(QGeoCoordinate(), -1));
            last->setCommand(MAV_CMD_DO_VTOL_TRANSITION);
            last->missionItem().setParam1(value);
        } else if (kind == QLatin1Char('H')) {
            QVERIFY(last);
            last->missionItem().setFrame(MAV_FRAME_GLOBAL_TERRAIN_ALT);
        } else {
            QFAIL(qPrintable(QStringLiteral("bad token ") + token));
        }
    }
    // Tests can read segments and statistics straight after _build() because the queued rebuild
    // has run by the time it returns.
    settle();
}

// ---- selection ---------------------------------------------------------------------------------

void TestMissionControllerPath::selectionFlags_data()
{
    QTest::addColumn<int>("vehicleType");
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("selectRow");         // -1: a number no item has
    QTest::addColumn<bool>("onlyInsertTakeoff");
    QTest::addColumn<bool>("insertTakeoff");
    QTest::addColumn<bool>("insertLand");
    QTest::addColumn<bool>("flyThrough");
    QTest::addColumn<bool>("roiActive");
    QTest::addColumn<bool>("roiBeginCurrent");

    const int quad = MAV_TYPE_QUADROTOR;
    // With nothing but the settings item, a takeoff is the one thing that may be inserted, so the
    // "only takeoff" flag is set and the others are off.
    QTest::newRow("empty plan")                 << quad << ""           << 0 << true  << true  << false << false << false << false;
    QTest::newRow("settings before takeoff")    << quad << "T W1 L"     << 0 << false << false << false << false << false << false;
    QTest::newRow("waypoint before land")       << quad << "T W1 L"     << 2 << false << false << false << true  << false << false;
    QTest::newRow("the land")                   << quad << "T W1 L"     << 3 << false << false << false << false << false << false;
    QTest::newRow("last waypoint, no land")     << quad << "T W1"       << 2 << false << false << true  << true  << false << false;
    QTest::newRow("before the last waypoint")   << quad << "T W1 W2"    << 2 << false << false << false << true  << false << false;
    // A plan that already has waypoints is not forced to take a takeoff. One may still be inserted
    // as long as the settings item is selected, and the next row shows that this ends at the first
    // waypoint.
    QTest::newRow("settings, no takeoff")       << quad << "W1 W2"      << 0 << false << true  << false << true  << false << false;
    QTest::newRow("first waypoint")             << quad << "W1 W2"      << 1 << false << false << false << true  << false << false;
    // The rows are 0 settings, 1 W1, 2 R2, 3 W2, 4 C and 5 W3. Row 3 lies between begin and
    // cancel, so the region is active; row 5 lies after the cancel, so it is not; row 2 is the
    // begin itself and sets both region flags.
    QTest::newRow("inside region of interest")  << quad << "W1 R2 W2 C W3" << 3 << false << false << false << true << true << false;
    QTest::newRow("after the cancel")           << quad << "W1 R2 W2 C W3" << 5 << false << false << true  << true << false << false;
    QTest::newRow("the region of interest")     << quad << "W1 R2 W2 C W3" << 2 << false << false << false << true << true << true;
    QTest::newRow("no such item")               << quad << "T W1"       << -1 << false << false << true << true << false << false;
    // The same script gives opposite answers by vehicle: after a fixed-wing landing neither
    // another landing nor fly-through commands are allowed, while a VTOL plan may go on after
    // landing.
    QTest::newRow("after fixed-wing landing")   << int(MAV_TYPE_FIXED_WING)     << "T W1 L2" << 3 << false << false << false << false << false << false;
    QTest::newRow("after VTOL landing")         << int(MAV_TYPE_VTOL_TAILSITTER_QUADROTOR) << "T W1 L2" << 3 << false << false << true  << true  << false << false;
}

void TestMissionControllerPath::selectionFlags()
{
    QFETCH(int, vehicleType);
    QFETCH(QString, script);
    QFETCH(int, selectRow);
    QFETCH(bool, onlyInsertTakeoff);
    QFETCH(bool, insertTakeoff);
    QFETCH(bool, insertLand);
    QFETCH(bool, flyThrough);
    QFETCH(bool, roiActive);
    QFETCH(bool, roiBeginCurrent);

    MissionController* mission = _newPlan(static_cast<MAV_TYPE>(vehicleType));
    _build(mission, script);
    // The scripts create a handful of items, so 999 matches none of their sequence numbers.
    const int sequenceNumber = selectRow >= 0 ? item(mission, selectRow)->sequenceNumber() : 999;

    // Attached after _build(), so changes of the current item during the insertions are not
    // counted.
    QSignalSpy itemSpy(mission, &MissionController::currentPlanViewItemChanged);
    // Force makes the controller announce the selection even if that number is already current, so
    // the count is one for each row of the table.
    mission->setCurrentPlanViewSeqNum(sequenceNumber, true);
    QCOMPARE(itemSpy.count(), 1);

    QCOMPARE(mission->onlyInsertTakeoffValid(), onlyInsertTakeoff);
    QCOMPARE(mission->isInsertTakeoffValid(), insertTakeoff);
    QCOMPARE(mission->isInsertLandValid(), insertLand);
    QCOMPARE(mission->flyThroughCommandsAllowed(), flyThrough);
    QCOMPARE(mission->isROIActive(), roiActive);
    QCOMPARE(mission->isROIBeginCurrentItem(), roiBeginCurrent);

    if (selectRow >= 0) {
        QCOMPARE(mission->currentPlanViewSeqNum(), sequenceNumber);
        QCOMPARE(mission->currentPlanViewVIIndex(), selectRow);
        QCOMPARE(mission->currentPlanViewItem(), item(mission, selectRow));
    } else {
        // An unknown number is not kept: the selection is cleared, with -1 for both numbers and a
        // null item.
        QCOMPARE(mission->currentPlanViewSeqNum(), -1);
        QCOMPARE(mission->currentPlanViewVIIndex(), -1);
        QVERIFY(!mission->currentPlanViewItem());
    }
    // Exactly the selected item is current.
    for (int row = 0; row < mission->visualItems()->count(); row++) {
        // With selectRow at -1 the right side is false for each row, which also proves that no
        // item stayed current after the failed lookup.
        QCOMPARE(item(mission, row)->isCurrentItem(), row == selectRow);
    }

    // The same number again without force changes nothing.
    mission->setCurrentPlanViewSeqNum(mission->currentPlanViewSeqNum(), false);
    QCOMPARE(itemSpy.count(), 1);
}

void TestMissionControllerPath::selectingChildMarksParent()
{
    MissionController* mission = _newPlan(MAV_TYPE_QUADROTOR);
    _build(mission, "W1 W2 C");
    // The cancel command has no coordinate and becomes a child of the waypoint before it, in row
    // 2.
    QCOMPARE(item(mission, 3)->parentItem(), item(mission, 2));

    mission->setCurrentPlanViewSeqNum(item(mission, 3)->sequenceNumber(), false);
    QVERIFY(item(mission, 3)->isCurrentItem());
    QVERIFY(item(mission, 2)->hasCurrentChildItem());
    QVERIFY(!item(mission, 2)->isCurrentItem());
    // The last coordinate before the selection is where a new item would continue from.
    QVERIFY(samePlace(mission->previousCoordinate(), north(2)));
    // No leg ends at an item without a coordinate, so there is nothing to split.
    QVERIFY(!mission->splitSegment());

    // Moving from the child to its parent clears the child mark. The previous coordinate steps
    // back from W2 to W1, because the selected item's own coordinate does not count.
    mission->setCurrentPlanViewSeqNum(item(mission, 2)->sequenceNumber(), false);
    QVERIFY(!item(mission, 2)->hasCurrentChildItem());
    QVERIFY(samePlace(mission->previousCoordinate(), north(1)));
}

void TestMissionControllerPath::splitSegmentDelayedAndImmediate()
{
    MissionController* mission = _newPlan(MAV_TYPE_QUADROTOR);
    _build(mission, "W1");
    QSignalSpy splitSpy(mission, &MissionController::splitSegmentChanged);

    // Right after the insertion the segments are not rebuilt yet: the rebuild supplies the split.
    VisualMissionItem* second = mission->insertSimpleMissionItem(north(2), -1, true /* makeCurrentItem */);
    QVERIFY(second->isCurrentItem());
    QVERIFY(!mission->splitSegment());
    // Drops what the insertion itself announced, so that the count below can come from nothing but
    // the rebuild.
    splitSpy.clear();
    settle();
    FlightPathSegment* segment = mission->segmentForItemPair(item(mission, 1), second);
    QVERIFY(segment);
    QCOMPARE(mission->splitSegment(), segment);
    QVERIFY(splitSpy.count() >= 1);

    // Segments known: at once.
    mission->setCurrentPlanViewSeqNum(1, false);
    QVERIFY(!mission->splitSegment());
    mission->setCurrentPlanViewSeqNum(second->sequenceNumber(), false);
    QCOMPARE(mission->splitSegment(), segment);
    QVERIFY(samePlace(segment->coordinate1(), north(1)));
    QVERIFY(samePlace(segment->coordinate2(), north(2)));

    // The leg goes away in a rebuild while selected (its end becomes a land): the split
    // segment follows to the new leg instead of pointing at a deleted one.
    QPointer<FlightPathSegment> watch(segment);
    qobject_cast<SimpleMissionItem*>(second)->setCommand(MAV_CMD_NAV_LAND);
    settle();
    // The replaced segment is released through a deferred delete that settle() does not deliver.
    // Without this call the watch would still hold the old object.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(watch.isNull());
    QVERIFY(mission->splitSegment());
    QCOMPARE(mission->splitSegment(), mission->segmentForItemPair(item(mission, 1), second));
    QCOMPARE(mission->splitSegment()->segmentType(), FlightPathSegment::SegmentTypeLand);
}

void TestMissionControllerPath::takeoffNotRequiredSetting()
{
    MissionController* mission = _newPlan(MAV_TYPE_QUADROTOR);
    QVERIFY(mission->onlyInsertTakeoffValid());
    // The flags are read right after each change with no settle() in between, so the controller
    // has to react to the setting directly, in both directions.
    Fact* setting = _fixture.toolbox()->settingsManager()->planViewSettings()->takeoffItemNotRequired();
    setting->setRawValue(true);
    QVERIFY(!mission->onlyInsertTakeoffValid());
    QVERIFY(mission->flyThroughCommandsAllowed());
    setting->setRawValue(false);
    QVERIFY(mission->onlyInsertTakeoffValid());
}

// ---- segments ----------------------------------------------------------------------------------

void TestMissionControllerPath::segments_data()
{
    QTest::addColumn<int>("vehicleType");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QList<int>>("segmentTypes");   // in mission order
    QTest::addColumn<QList<int>>("arrowEnds");      // row the leg of each arrow ends at (0: home)
    QTest::addColumn<int>("pathPoints");

    const int quad = MAV_TYPE_QUADROTOR;
    const int generic = FlightPathSegment::SegmentTypeGeneric;
    const int takeoff = FlightPathSegment::SegmentTypeTakeoff;
    const int land = FlightPathSegment::SegmentTypeLand;
    const int terrain = FlightPathSegment::SegmentTypeTerrainFrame;

    // A mission without legs still yields a path of two points, the first at latitude and
    // longitude 0, as segments() checks.
    QTest::newRow("settings item only") << quad << "" << QList<int>() << QList<int>() << 2;
    QTest::newRow("no coordinates") << quad << "C C" << QList<int>() << QList<int>() << 2;
    QTest::newRow("no takeoff: no leg from home") << quad << "W1 W2 W3" << QList<int>({ generic, generic })
                                                  << QList<int>({ 3 }) << 3;
    // Home to takeoff and takeoff to W1 make two legs and three path points. The arrow belongs to
    // the last leg, which ends in row 2.
    QTest::newRow("takeoff from home") << quad << "T W1" << QList<int>({ takeoff, generic }) << QList<int>({ 2 }) << 3;
    QTest::newRow("rover starts at home") << int(MAV_TYPE_GROUND_ROVER) << "W1 W2" << QList<int>({ generic, generic })
                                          << QList<int>({ 2 }) << 3;
    // For the multirotor the L token is a return to launch. The third leg runs back to home, hence
    // the arrow end 0, and W3 after it gets no leg. In the plan view the way back is not part of
    // the path, which leaves home, takeoff and W1 as its three points.
    QTest::newRow("return to launch") << quad << "T W1 L W3" << QList<int>({ takeoff, generic, generic })
                                      << QList<int>({ 0 }) << 3;
    QTest::newRow("land command") << int(MAV_TYPE_FIXED_WING) << "W1 W2" << QList<int>({ generic }) << QList<int>({ 2 }) << 2;
    // The H applies to W1, so the leg that starts there is of the terrain type, while the one from
    // W2 to W3 is generic again.
    QTest::newRow("terrain frame start") << quad << "W1 H W2 W3" << QList<int>({ terrain, generic }) << QList<int>({ 3 }) << 3;
    Q_UNUSED(land)

    QString twenty = QStringLiteral("T");
    QList<int> types{ takeoff };
    // The takeoff is row 1 and the waypoint made with i lands in row i, from W0.2 in row 2 to W2.1
    // in row 21. That gives 21 legs and, with home, 22 path points.
    for (int i = 2; i <= 21; i++) {
        twenty += QStringLiteral(" W%1").arg(i * 0.1);
        types.append(generic);
    }
    // Arrows fall on the legs ending in rows 8, 14 and 20, six apart. The last leg, ending in row
    // 21, gets one regardless of the spacing.
    QTest::newRow("every sixth leg has an arrow") << quad << twenty << types.mid(0, 21) << QList<int>({ 8, 14, 20, 21 }) << 22;
}

void TestMissionControllerPath::segments()
{
    QFETCH(int, vehicleType);
    QFETCH(QString, script);
    QFETCH(QList<int>, segmentTypes);
    QFETCH(QList<int>, arrowEnds);
    QFETCH(int, pathPoints);

    MissionController* mission = _newPlan(static_cast<MAV_TYPE>(vehicleType));
    _build(mission, script);

    QmlObjectListModel* segments = mission->simpleFlightPathSegments();
    QList<int> types;
    for (int i = 0; i < segments->count(); i++) {
        types.append(segments->value<FlightPathSegment*>(i)->segmentType());
    }
    QCOMPARE(types, segmentTypes);

    QList<int> ends;
    for (int i = 0; i < mission->directionArrows()->count(); i++) {
        auto* arrow = mission->directionArrows()->value<FlightPathSegment*>(i);
        // An arrow is a segment and does not tell its rows, so the pair of items it belongs to is
        // searched among all combinations, including home as row 0. It stays -1 if no pair
        // matches, which fails the comparison below.
        int end = -1;
        for (int row = 0; row < mission->visualItems()->count(); row++) {
            VisualMissionItem* to = item(mission, row);
            for (int from = 0; from < mission->visualItems()->count(); from++) {
                if (mission->segmentForItemPair(item(mission, from), to) == arrow) {
                    end = row;
                }
            }
        }
        ends.append(end);
    }
    QCOMPARE(ends, arrowEnds);
    QCOMPARE(mission->waypointPath().count(), pathPoints);
    if (segmentTypes.isEmpty()) {
        QCOMPARE(mission->waypointPath().first().value<QGeoCoordinate>(), QGeoCoordinate(0, 0));
    }
    QCOMPARE(mission->incompleteComplexItemLines()->count(), 0);

    // Every segment is the outgoing segment of the item its leg starts at.
    for (int i = 0; i < segments->count(); i++) {
        auto* segment = segments->value<FlightPathSegment*>(i);
        bool found = false;
        for (int row = 0; row < mission->visualItems()->count(); row++) {
            // Rebuilding has to keep this back reference in step with the list; a segment that no
            // item points to fails the check.
            found |= item(mission, row)->simpleFlightPathSegment == segment;
        }
        QVERIFY(found);
    }

    if (script.startsWith(QLatin1Char('T')) && vehicleType == MAV_TYPE_QUADROTOR) {
        // A multirotor climbs straight up first, then flies level to the takeoff point.
        auto* first = segments->value<FlightPathSegment*>(0);
        // Both ends carry the takeoff item's altitude, not the altitude of home, although the leg
        // starts at home.
        QCOMPARE(first->coord1AMSLAlt(), first->coord2AMSLAlt());
        QCOMPARE(first->coord2AMSLAlt(), item(mission, 1)->amslEntryAlt());
    }
}

void TestMissionControllerPath::flyViewBuildsOnlyArrowSegments()
{
    MissionController* mission = _newPlan(MAV_TYPE_QUADROTOR, true /* flyView */);
    mission->setPlannedHomePosition(kHome);
    _build(mission, "T W1 W2 W3 L");
    // Legs home-T, T-W1 (no arrow: index 1 / counter), W1-W2, W2-W3, back home. Arrows only where
    // the counter allows; the leg back home always.
    QmlObjectListModel* segments = mission->simpleFlightPathSegments();
    // The one segment is the leg from W3 in row 4 back to home in row 0, and it carries the arrow.
    // The other four legs are flown but get no segment object in this view.
    QCOMPARE(segments->count(), 1);
    QCOMPARE(segments->value<FlightPathSegment*>(0), mission->segmentForItemPair(item(mission, 4), item(mission, 0)));
    QCOMPARE(mission->directionArrows()->count(), 1);
    // The fly view draws the way back home too.
    QCOMPARE(mission->waypointPath().count(), 6);
    QCOMPARE(mission->waypointPath().last().value<QGeoCoordinate>(), kHome);
}

void TestMissionControllerPath::flyViewLastArrowFollowsItems()
{
    MissionController* mission = _newPlan(MAV_TYPE_QUADROTOR, true /* flyView */);
    mission->setPlannedHomePosition(kHome);
    _build(mission, "W1 W2 W3");
    // No leg here carries an arrow of its own: only the last one gets its segment, for the arrow.
    QCOMPARE(mission->simpleFlightPathSegments()->count(), 0);
    QCOMPARE(mission->directionArrows()->count(), 1);
    auto* arrow = mission->directionArrows()->value<FlightPathSegment*>(0);
    QCOMPARE(arrow, mission->segmentForItemPair(item(mission, 2), item(mission, 3)));

    // It follows its items like every other segment.
    item(mission, 3)->setCoordinate(north(4));
    QVERIFY(samePlace(arrow->coordinate2(), north(4)));
    item(mission, 2)->setCoordinate(north(2.5));
    QVERIFY(samePlace(arrow->coordinate1(), north(2.5)));
}

void TestMissionControllerPath::reusedSegmentMatchesPair()
{
    MissionController* mission = _newPlan(MAV_TYPE_QUADROTOR);
    _build(mission, "W1 W2");
    VisualMissionItem* first = item(mission, 1);
    VisualMissionItem* second = item(mission, 2);
    FlightPathSegment* generic = mission->segmentForItemPair(first, second);
    QVERIFY(generic);
    QCOMPARE(generic->segmentType(), FlightPathSegment::SegmentTypeGeneric);

    // Unchanged pair: the same segment, kept current by its connections.
    second->setCoordinate(north(3));
    settle();
    QCOMPARE(mission->segmentForItemPair(first, second), generic);
    QVERIFY(samePlace(generic->coordinate2(), north(3)));

    // Same pair, but the leg now ends at a land command: a land segment, not the old one.
    qobject_cast<SimpleMissionItem*>(second)->setCommand(MAV_CMD_NAV_LAND);
    settle();
    FlightPathSegment* landSegment = mission->segmentForItemPair(first, second);
    QVERIFY(landSegment);
    QCOMPARE(landSegment->segmentType(), FlightPathSegment::SegmentTypeLand);
    QVERIFY(landSegment != generic);
}

void TestMissionControllerPath::oneStatusConnectionPerItem()
{
    MissionController* mission = _newPlan(MAV_TYPE_QUADROTOR);
    _build(mission, "W1 W2");
    VisualMissionItem* last = item(mission, 2);
    QSignalSpy status(mission, &MissionController::_recalcMissionFlightStatusSignal);

    // Settles first so that requests still pending from earlier steps are not counted, then counts
    // the signal for a single move. Each call needs a new distance, because setting the same
    // coordinate might announce nothing.
    auto statusRunsForOneMove = [&](double km) {
        settle();
        status.clear();
        last->setCoordinate(north(km));
        settle();
        return status.count();
    };
    // The count for a fresh mission serves as the baseline, so the test does not depend on how
    // many signals one move causes.
    const int fresh = statusRunsForOneMove(3);
    QVERIFY(fresh >= 1);

    // New predecessors one after the other: each leg to the item is a new segment, the item's
    // own announcement is still made once.
    for (int i = 0; i < 5; i++) {
        // Inserting in row 2 makes the new waypoint the predecessor of the last item, and removing
        // it gives that place back to W1. Should a rebuild add another connection to the item each
        // time, the count after five rounds would exceed the baseline.
        mission->insertSimpleMissionItem(north(1.5 + i * 0.1), 2);
        settle();
        mission->removeVisualItem(2);
        settle();
    }
    QCOMPARE(item(mission, 2), last);
    QCOMPARE(statusRunsForOneMove(4), fresh);
}

void TestMissionControllerPath::failedTerrainMarksLegAndItemUnknown()
{
    MissionController* mission = _newPlan(MAV_TYPE_QUADROTOR);
    _build(mission, "W1 W2");
    settle();
    FlightPathSegment* leg = mission->segmentForItemPair(item(mission, 1), item(mission, 2));
    QVERIFY(leg);
    int request = -1;
    // Takes the last request ending at W2 that can still be answered, because earlier rebuilds may
    // have asked for the same leg too.
    for (int i = 0; i < _terrain->pathRequests.count(); i++) {
        if (samePlace(_terrain->pathRequests[i].toCoord, north(2)) && _terrain->pathRequests[i].answer) {
            request = i;
        }
    }
    QVERIFY(request >= 0);

    // No heights for the leg: neither drawn clear nor counted as clear for the item it leads to.
    QVERIFY(_terrain->answerPath(request, false, TerrainPathHeights()));
    QVERIFY(leg->terrainUnknown());
    QVERIFY(!leg->terrainCollision());
    // The leg knows about the failure at once, but the item learns of it in the status walk, which
    // settle() runs. The same order holds below when the flag clears.
    settle();
    QVERIFY(item(mission, 2)->terrainUnknown());

    // Heights once the leg is asked for again: known, and the flag clears.
    item(mission, 2)->setCoordinate(north(2.5));
    // A moved leg asks for its terrain after a delay, so the fixture's clock has to advance and
    // the event loop has to run before the new request shows up.
    _fixture.clock.advance(1000);
    QCoreApplication::processEvents();
    int again = -1;
    for (int i = 0; i < _terrain->pathRequests.count(); i++) {
        if (samePlace(_terrain->pathRequests[i].toCoord, north(2.5)) && _terrain->pathRequests[i].answer) {
            again = i;
        }
    }
    QVERIFY(again >= 0);
    QVERIFY(_terrain->answerPath(again, true, FakeTerrainAnswerSource::flatPath(10, 0)));
    // Still the same segment: the move to 2.5 km kept the object, so the pointer taken at the
    // start can be checked.
    QVERIFY(!leg->terrainUnknown());
    settle();
    QVERIFY(!item(mission, 2)->terrainUnknown());
}

void TestMissionControllerPath::roiLegsSpecialVisual()
{
    MissionController* mission = _newPlan(MAV_TYPE_QUADROTOR);
    // The begin and cancel commands have no leg of their own, so seven items give five legs. The
    // mark starts with the leg after the begin and ends with the leg after the cancel.
    _build(mission, "T W1 R1 W2 W3 C W4");
    QList<bool> special;
    for (int i = 0; i < mission->simpleFlightPathSegments()->count(); i++) {
        special.append(mission->simpleFlightPathSegments()->value<FlightPathSegment*>(i)->specialVisual());
    }
    // home-T, T-W1, W1-W2 (after the begin), W2-W3, W3-W4 (after the cancel)
    QCOMPARE(special, QList<bool>({ false, false, true, true, false }));
}

// ---- statistics --------------------------------------------------------------------------------

void TestMissionControllerPath::statistics_data()
{
    QTest::addColumn<int>("vehicleType");
    QTest::addColumn<QString>("script");
    QTest::addColumn<double>("hoverDistance");
    QTest::addColumn<double>("cruiseDistance");
    QTest::addColumn<double>("hoverTime");       // without the climb to the takeoff altitude
    QTest::addColumn<double>("cruiseTime");
    QTest::addColumn<bool>("climb");            // the takeoff climb at 3 m/s is in the hover time
    QTest::addColumn<double>("descentFrom");    // relative altitude the return descends from at 1 m/s

    const int quad = MAV_TYPE_QUADROTOR;
    const int plane = MAV_TYPE_FIXED_WING;
    const int vtol = MAV_TYPE_VTOL_TAILSITTER_QUADROTOR;
    // W0 lies on home, so distances start from there: 1000 m and 2000 m at 5 m/s take 600 s.
    QTest::newRow("multirotor legs hover")  << quad  << "W0 W1 W3" << 3000.0 << 0.0 << 600.0 << 0.0 << false << 0.0;
    // 3000 m at 15 m/s take 200 s, and the hold of 20 s counts as cruise time for a plane.
    QTest::newRow("fixed wing legs cruise") << plane << "W0 W1 W3 D20" << 0.0 << 3000.0 << 0.0 << 220.0 << false << 0.0;
    // The leg to W1 is still flown at 5 m/s in 200 s, and the leg to W2 at 10 m/s in 100 s, 300 s
    // in all. In the next row speed 0 is not taken over, so both legs stay at 200 s.
    QTest::newRow("speed after its item")   << quad  << "W0 W1 S10 W2" << 2000.0 << 0.0 << 300.0 << 0.0 << false << 0.0;
    QTest::newRow("zero speed ignored")     << quad  << "W0 W1 S0 W2" << 2000.0 << 0.0 << 400.0 << 0.0 << false << 0.0;
    QTest::newRow("hold time")              << quad  << "W0 D30 W1" << 1000.0 << 0.0 << 230.0 << 0.0 << false << 0.0;
    QTest::newRow("takeoff climb")          << quad  << "T W1" << 1000.0 << 0.0 << 200.0 << 0.0 << true << 0.0;
    // 1000 m out and 1000 m back take 400 s, plus 50 s for the descent from 50 m at 1 m/s. The leg
    // to W5 would add kilometres if items after the return were counted.
    QTest::newRow("return home, later items not flown") << quad << "W0 W1 L W5" << 2000.0 << 0.0 << 400.0 << 0.0 << false << 50.0;
    // The VTOL climbs in hover, then cruises 2000 m from takeoff to W2 at 15 m/s. After the
    // transition the last 1000 m are hover again, at 5 m/s in 200 s.
    QTest::newRow("vtol transitions")       << vtol  << "T W1 W2 X3 W3" << 1000.0 << 2000.0 << 200.0 << 2000.0 / 15.0 << true << 0.0;
}

void TestMissionControllerPath::statistics()
{
    QFETCH(int, vehicleType);
    QFETCH(QString, script);
    QFETCH(double, hoverDistance);
    QFETCH(double, cruiseDistance);
    QFETCH(double, hoverTime);
    QFETCH(double, cruiseTime);
    QFETCH(bool, climb);
    QFETCH(double, descentFrom);

    MissionController* mission = _newPlan(static_cast<MAV_TYPE>(vehicleType));
    _build(mission, script);

    if (climb) {
        // The altitude is read from the takeoff item rather than assumed. With home at altitude 0
        // it equals the height to climb, divided here by the ascent speed from init().
        hoverTime += mission->takeoffMissionItem()->amslExitAlt() / 3.0;
    }
    hoverTime += descentFrom / 1.0;

    // Allows half a metre or half a second, since the distances come from calculations on the
    // globe and are not exact.
    const auto near = [](double a, double b) { return std::fabs(a - b) < 0.5; };
    QVERIFY2(near(mission->missionHoverDistance(), hoverDistance), qPrintable(QString::number(mission->missionHoverDistance())));
    QVERIFY2(near(mission->missionCruiseDistance(), cruiseDistance), qPrintable(QString::number(mission->missionCruiseDistance())));
    QVERIFY2(near(mission->missionHoverTime(), hoverTime), qPrintable(QString::number(mission->missionHoverTime())));
    QVERIFY2(near(mission->missionCruiseTime(), cruiseTime), qPrintable(QString::number(mission->missionCruiseTime())));
    QVERIFY(near(mission->missionDistance(), hoverDistance + cruiseDistance));
    QVERIFY(near(mission->missionTime(), hoverTime + cruiseTime));
    QVERIFY(std::isfinite(mission->missionTime()));
    // No firmware of this build reports battery data.
    QCOMPARE(mission->batteriesRequired(), -1);
    QCOMPARE(mission->batteryChangePoint(), -1);
}

void TestMissionControllerPath::altitudeRangeAndTerrain()
{
    MissionController* mission = _newPlan(MAV_TYPE_QUADROTOR);
    _build(mission, "W1 W2");
    QSignalSpy profileSpy(mission, &MissionController::recalcTerrainProfile);
    // All at one altitude: no percentages.
    QCOMPARE(mission->minAMSLAltitude(), 50.0);
    QCOMPARE(mission->maxAMSLAltitude(), 50.0);
    QCOMPARE(item(mission, 1)->altPercent(), 0.0);
    QVERIFY(std::isnan(item(mission, 1)->terrainPercent()));

    // The range is now 50 to 150. The second item sits at its top, so its percentage is (150 - 50)
    // / 100 = 1, and it is 100 above the item before it.
    qobject_cast<SimpleMissionItem*>(item(mission, 2))->altitude()->setRawValue(150.0);
    settle();
    QCOMPARE(mission->minAMSLAltitude(), 50.0);
    QCOMPARE(mission->maxAMSLAltitude(), 150.0);
    QCOMPARE(item(mission, 2)->altPercent(), 1.0);
    QCOMPARE(item(mission, 2)->altDifference(), 100.0);
    QVERIFY(profileSpy.count() >= 1);

    // The terrain under the first waypoint rises above it.
    _fixture.clock.advance(1000);
    QTRY_VERIFY(!_terrain->coordinateRequests.isEmpty());
    for (int i = 0; i < _terrain->coordinateRequests.count(); i++) {
        const auto& request = _terrain->coordinateRequests[i];
        // Answers just the single-point request for the first waypoint. Requests for other places
        // stay open, so the second item gets no height from here.
        if (request.answer && request.coordinates.count() == 1 && request.coordinates.first().distanceTo(north(1)) < 1) {
            _terrain->answerCoordinates(i, true, { 100.0 });
        }
    }
    QTRY_COMPARE(item(mission, 1)->terrainAltitude(), 100.0);
    settle();
    QVERIFY(item(mission, 1)->terrainCollision());
    // Terrain percentages use the same range as the altitudes: (100 - 50) / (150 - 50) = 0.5.
    // Terrain at 100 is above the waypoint at 50, hence the collision.
    QCOMPARE(item(mission, 1)->terrainPercent(), 0.5);
    QVERIFY(!item(mission, 2)->terrainCollision());
}

void TestMissionControllerPath::gimbalInForce_data()
{
    QTest::addColumn<bool>("onlyWhenSet");
    QTest::addColumn<double>("laterYaw");
    // The yaw is set on the first waypoint and read on the third, which sets none itself: it
    // either carries over as 45 or is NaN for "not set here".
    QTest::newRow("stays in force") << false << 45.0;
    QTest::newRow("only where set") << true << qQNaN();
}

void TestMissionControllerPath::gimbalInForce()
{
    QFETCH(bool, onlyWhenSet);
    QFETCH(double, laterYaw);
    _fixture.toolbox()->settingsManager()->planViewSettings()->showGimbalOnlyWhenSet()->setRawValue(onlyWhenSet);

    MissionController* mission = _newPlan(MAV_TYPE_QUADROTOR);
    _build(mission, "W1 W2 W3");
    auto* first = qobject_cast<SimpleMissionItem*>(item(mission, 1));
    QVERIFY(first->cameraSection());
    first->cameraSection()->setSpecifyGimbal(true);
    first->cameraSection()->gimbalYaw()->setRawValue(45.0);
    settle();
    QCOMPARE(item(mission, 1)->missionGimbalYaw(), 45.0);
    const double later = item(mission, 3)->missionGimbalYaw();
    // NaN is not equal to itself, so the expected NaN needs its own branch.
    QVERIFY2(std::isnan(laterYaw) ? std::isnan(later) : later == laterYaw, qPrintable(QString::number(later)));
}

void TestMissionControllerPath::batteryFigures_data()
{
    QTest::addColumn<double>("hoverAmps");
    QTest::addColumn<double>("announcePercent");
    QTest::addColumn<int>("batteries");
    QTest::addColumn<int>("changePoint");

    // 5000 mAh with 30 % announcement: 210 A min per battery; the mission hovers 20 minutes.
    QTest::newRow("one battery") << 10.0 << 30.0 << 1 << 0;
    // 220 A min: the last leg (to sequence number 4) empties the first battery.
    QTest::newRow("two batteries") << 11.0 << 30.0 << 2 << 3;
    // Nothing usable above the announcement: no figures, not infinitely many batteries.
    QTest::newRow("announce at 100 %") << 11.0 << 100.0 << -1 << -1;
}

void TestMissionControllerPath::batteryFigures()
{
    QFETCH(double, hoverAmps);
    QFETCH(double, announcePercent);
    QFETCH(int, batteries);
    QFETCH(int, changePoint);

    // Set before the plan exists, so the figures are in place from its first calculation on.
    // Cruise stays at 0 because a multirotor mission has hover legs alone.
    batteryPlugin()->batteryMah = 5000;
    batteryPlugin()->hover = hoverAmps;
    batteryPlugin()->cruise = 0;
    _fixture.toolbox()->settingsManager()->appSettings()->batteryPercentRemainingAnnounce()->setRawValue(announcePercent);

    // The generic autopilot is what leads to the plugin of this test; with the default autopilot
    // there would be no battery figures.
    MissionController* mission = _newPlan(MAV_TYPE_QUADROTOR, false, MAV_AUTOPILOT_GENERIC);
    _build(mission, "W0 W1 W3 W6");
    // Change points are sequence numbers. Here they equal the rows, since each waypoint takes one
    // number.
    QCOMPARE(item(mission, 4)->sequenceNumber(), 4);
    // 6000 m at 5 m/s make the 20 minutes on which the table is based.
    QVERIFY(std::fabs(mission->missionHoverTime() - 1200.0) < 0.5);
    QCOMPARE(mission->batteriesRequired(), batteries);
    QCOMPARE(mission->batteryChangePoint(), changePoint);
    // The plugin is static and outlives this test, so the capacity goes back to its initial value
    // for later plans with the generic autopilot.
    batteryPlugin()->batteryMah = 0;
}

void TestMissionControllerPath::surveyLegs_data()
{
    QTest::addColumn<int>("speedType");
    QTest::addColumn<double>("surveySpeed");
    QTest::addColumn<double>("expectedSpeed");
    // The survey's own speed is 2 in both rows. With the type disabled it must be ignored in
    // favour of the mission's 5 m/s.
    QTest::newRow("at the mission's speed") << SurveyComplexItem::surveySpeedTypeDisabled << 2.0 << 5.0;
    QTest::newRow("at its own speed") << SurveyComplexItem::surveySpeedTypeManual << 2.0 << 2.0;
}

void TestMissionControllerPath::surveyLegs()
{
    QFETCH(int, speedType);
    QFETCH(double, surveySpeed);
    QFETCH(double, expectedSpeed);

    MissionController* mission = _newPlan(MAV_TYPE_QUADROTOR);
    _build(mission, "W0");
    auto* survey = qobject_cast<SurveyComplexItem*>(
        mission->insertComplexMissionItem(MissionController::surveyComplexItemName(), north(1), -1));
    QVERIFY(survey);
    // Replaces whatever area the survey has with a known one, about 300 m by 300 m, with its
    // southern edge 1 km north of home.
    survey->surveyAreaPolygon()->clear();
    survey->surveyAreaPolygon()->appendVertices({ north(1), north(1.3), north(1.3).atDistanceAndAzimuth(300, 90),
                                                  north(1).atDistanceAndAzimuth(300, 90) });
    survey->setWizardMode(false);
    survey->surveySpeedType()->setRawValue(speedType);
    survey->surveySpeed()->setRawValue(surveySpeed);
    mission->insertLandItem(QGeoCoordinate(), -1);     // return to launch
    settle();
    settle();
    QVERIFY(!survey->isIncomplete());
    const double complexDistance = survey->complexDistance();
    // Ensures that the two speeds can be told apart: 300 m take 60 s at 5 m/s and 150 s at 2 m/s,
    // far beyond the tolerance of half a second.
    QVERIFY(complexDistance > 300);

    // Legs: W0 to the survey's entry, the survey itself, and back home from its exit.
    const double toSurvey = north(0).distanceTo(survey->coordinate());
    const double home = survey->exitCoordinate().distanceTo(kHome);
    const double descent = std::fabs(survey->amslExitAlt() - mission->settingsItem()->amslEntryAlt()) / 1.0;
    // The survey's speed applies inside it alone; the way there and the way home are flown at 5
    // m/s. The descent on return is added at 1 m/s, so its height in metres is also its time in
    // seconds.
    const double expected = toSurvey / 5.0 + complexDistance / expectedSpeed + home / 5.0 + descent;
    QVERIFY2(std::fabs(mission->missionHoverTime() - expected) < 0.5,
             qPrintable(QStringLiteral("%1 %2").arg(mission->missionHoverTime()).arg(expected)));
    QVERIFY(std::fabs(mission->missionDistance() - (toSurvey + complexDistance + home)) < 0.5);
    // The survey's greatest distance from home counts for the telemetry range.
    QVERIFY(mission->missionMaxTelemetry() >= survey->greatestDistanceTo(kHome) - 0.01);
}

// ---- KML ---------------------------------------------------------------------------------------

void TestMissionControllerPath::kmlExport()
{
    MissionController* mission = _newPlan(MAV_TYPE_QUADROTOR);
    _build(mission, "T W1 W2");
    KMLPlanDocument kml(QStringLiteral("test"));
    mission->addMissionToKML(kml);
    const QString text = kml.xmlText();
    // A placemark for the home position and each item with its sequence number, and the
    // waypoints in the flight path.
    QCOMPARE(text.count(QStringLiteral("<Point>")), 4);
    QVERIFY(text.contains(QStringLiteral("Lat: %1").arg(QString::number(north(2).latitude(), 'f', 7))));
    // W2 has sequence number 3 after home and takeoff. The exported name has a space after the
    // number, and the text searched for must keep it.
    QVERIFY(text.contains(QStringLiteral("<name>3 </name>")));
    QVERIFY(text.contains(QStringLiteral("Flight Path")));
}

QTEST_MAIN(TestMissionControllerPath)
#include "tst_MissionControllerPath.moc"
