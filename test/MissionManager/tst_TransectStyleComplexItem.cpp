/*
 * Checks how a transect pattern turns flight lines into mission items, a flight path and a saved
 * block, and how it waits for terrain heights. A small concrete pattern takes its transects from
 * the test instead of computing them, so expected items can be worked out by hand. Each test
 * builds a pattern in a plan, sets camera and options, hands over a layout and compares the
 * generated items as short strings or by number. Terrain tests step the fixture's clock to bring
 * out a query, then emit its answer themselves. The plan and the parent of the generated items are
 * shared state, reset around each test.
 */
#include "FakeSecretStore.h"
#include "FakeTerrainTileManager.h"
#include "KMLPlanDocument.h"
#include "MissionController.h"
#include "MissionItem.h"
#include "PlanItemTestSupport.h"
#include "PlanMasterController.h"
#include "PlanViewSettings.h"
#include "SettingsManager.h"
#include "SettingsSecretStore.h"
#include "ToolboxTestFixture.h"
#include "TransectStyleComplexItem.h"
#include "VehicleTestFixture.h"
#include "VyrToolbox.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include "KMLPlanDocument.h"

#include <QDomDocument>
#include <QDomDocument>
#include <QtTest>

#include <cmath>
#include <memory>

// Lets the enum be a column of a data table, since addColumn and QFETCH store values through Qt's
// meta type system. The macro specializes a Qt template, so it stands outside the unnamed
// namespace.
Q_DECLARE_METATYPE(MAV_AUTOPILOT)

namespace {

using Kind = TransectStyleComplexItem::TransectPointKind;
using Point = TransectStyleComplexItem::TransectPoint_t;

// Latitude, longitude, no altitude. Every test position made by distance and azimuth starts here,
// and kmlSurveyArea looks for these digits in its output, so a change here has to be made there
// too.
const QGeoCoordinate kOrigin(47.3977, 8.5456);

/// One transect of the given kinds, its points 50 m apart eastwards, rows 40 m apart.
QList<Point> transectRow(int row, const QList<Kind>& kinds, bool reversed)
{
    // The kinds stay in flight order and only the positions are mirrored. Three kinds reversed
    // land in columns 2, 1, 0, so the row is flown westwards but still begins with its entry.
    QList<Point> points;
    for (int i = 0; i < kinds.count(); i++) {
        const int column = reversed ? kinds.count() - 1 - i : i;
        Point point;
        // First north by the row, then east by the column. With every second row reversed, a row
        // starts 40 m north of where the previous one ended: two rows of two points make legs of
        // 50, 40 and 50 m.
        point.coordinate = kOrigin.atDistanceAndAzimuth(40.0 * row, 0).atDistanceAndAzimuth(50.0 * column, 90);
        point.kind = kinds[i];
        points.append(point);
    }
    return points;
}

/// A pattern laid out by the test: phase 1 hands out the rows it was given.
class TestTransectItem : public TransectStyleComplexItem
{
public:
    TestTransectItem(PlanMasterController* plan)
        : TransectStyleComplexItem(plan, false, QStringLiteral("Survey"))
    {
    }

    // Read only when phase 1 runs. Assigning it directly changes nothing until the next rebuild,
    // which tests use to prepare what a later regeneration will find.
    QList<QList<Point>> layout;
    // Answers for the speed and camera angle overrides below. Tests set these before setLayout, so
    // the items are generated with them in force.
    bool    speedSpecified  = false;
    bool    angleSpecified  = false;
    int     phase1Runs      = 0;

    void setLayout(const QList<QList<Point>>& rows)
    {
        // The layout has to be in place before the rebuild, because phase 1 copies it from here.
        layout = rows;
        _rebuildTransects();
    }

    // Gives the query the pattern currently waits for, or null while none is out. The caller keeps
    // it in a QPointer, since the pattern lets go of the query at the next rebuild.
    TerrainPolyPathQuery* pendingPathQuery() const { return _currentTerrainPolyPathQuery.data(); }
    bool load(const QJsonObject& complexObject, int sequenceNumber, QString& errorString) override
    {
        // Loading sets many values, and a change to one of them can ask for a rebuild. The flag
        // makes phase 1 return early, so the mission items just read from the block survive, and
        // it stays up until the sequence number is set as well. It is lowered on a failed load
        // too, because the result is kept in ok instead of returned at once.
        _ignoreRecalc = true;
        const bool ok = _load(complexObject, false, errorString);
        setSequenceNumber(sequenceNumber);
        _ignoreRecalc = false;
        return ok;
    }
    bool loadPresetBlock(const QJsonObject& complexObject, QString& errorString)
    {
        _ignoreRecalc = true;
        const bool ok = _load(complexObject, true, errorString);
        _ignoreRecalc = false;
        return ok;
    }
    QJsonObject saveBlock()
    {
        // save() below is an empty stub, so tests reach the base class's _save through here and
        // get the bare block without a plan around it.
        QJsonObject object;
        _save(object);
        return object;
    }

    bool    specifiesCoordinate() const override    { return true; }
    void    save(QJsonArray&) override              {}
    QString mapVisualQML() const override           { return QString(); }
    double  additionalTimeDelay() const override    { return 0; }
    QString patternName() const override            { return QStringLiteral("Test"); }

protected:
    void _rebuildTransectsPhase1() override
    {
        phase1Runs++;
        // Must come before the discard: while a block loads, the stored items are the ones to
        // keep. In a normal rebuild they are dropped first, as they no longer belong to the new
        // transects.
        if (_ignoreRecalc) {
            return;
        }
        _discardLoadedMissionItems();
        _transects = layout;
    }
    void _recalcCameraShots() override
    {
        // Always 0 here, so the 17 shots that blockGoldenVersions expects can only have come from
        // the stored block.
        _cameraShots = 0;
        emit cameraShotsChanged();
    }
    bool    _surveySpeedSpecified() const override  { return speedSpecified; }
    // Differs from the speed before the survey, so generatedForms can tell the command that sets
    // the survey speed from the one that restores the old speed.
    double  _surveySpeed() const override           { return 7.5; }
    double  _speedBeforeSurvey() const override     { return 4; }
    bool    _cameraAngleSpecified() const override  { return angleSpecified; }
    double  _cameraAngle() const override           { return -45; }
};

// The part of a mission item that the tests compare as text. Other parameters are checked singly
// where they matter.
struct Cmd {
    int     command;
    int     frame;
    double  p1;
};

QList<Cmd> commands(const QList<MissionItem*>& items)
{
    QList<Cmd> list;
    for (const MissionItem* item : items) {
        list.append({ static_cast<int>(item->command()), static_cast<int>(item->frame()), item->param1() });
    }
    return list;
}

// Writes each item as command/frame/param1, so a relative waypoint without hold reads 16/3/0.
// Numbers are MAVLink values. Doubles print in their shortest form, 25.0 as 25, and a failed
// comparison shows the whole sequence at once.
QString describe(const QList<Cmd>& list)
{
    QStringList parts;
    for (const Cmd& c : list) {
        parts.append(QStringLiteral("%1/%2/%3").arg(c.command).arg(c.frame).arg(c.p1));
    }
    return parts.join(QLatin1Char(' '));
}

// Heights along one leg, both ends included: { 100, 110, 120 } is a leg with one sample between
// its ends. The spacing of 10 is a fixed filler and need not fit the leg's real length;
// terrainRateLimitsAndTolerance puts four heights on a 100 m leg and expects results for samples a
// third of the leg apart.
TerrainPathQuery::PathHeightInfo_t legHeights(const QList<double>& heights)
{
    TerrainPathQuery::PathHeightInfo_t info;
    info.distanceBetween = 10;
    info.finalDistanceBetween = 10;
    info.heights = heights;
    return info;
}

} // namespace

Q_DECLARE_METATYPE(QList<Kind>)

class TestTransectStyleComplexItem : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase once per run, and init and cleanup around each test, which for a
    // table means around each of its rows.
    void initTestCase();
    void init();
    void cleanup();

    // A slot ending in _data fills the table for the slot of the same name, which then runs once
    // per row. Both names have to change together.
    void lastSequenceNumberMatchesItems_data();
    void lastSequenceNumberMatchesItems();
    void generatedForms();
    void hoverAndCaptureForms();
    void noHiddenHolds();
    void settingsInterplay();
    void flatFlightPathAndVisuals();
    void kmlSurveyArea();

    void terrainAnswerLateSupersededFailed();
    void terrainResultWithWrongLegCountDiscarded();
    void terrainRateLimitsAndTolerance();
    void terrainFrameNeedsNoHeights();
    void noWaypointsIsNotReady_data();
    void noWaypointsIsNotReady();

    void blockRoundTripKeepsStoredItems();
    void terrainBlockWithUnknownSpeedLoads();
    void blockGoldenVersions_data();
    void blockGoldenVersions();
    void storedItemsOutsideGeneratorFormsRegenerate_data();
    void storedItemsOutsideGeneratorFormsRegenerate();
    void blockLoadErrors_data();
    void blockLoadErrors();

private:
    // The firmware counts only for the call that creates the plan. Later calls in the same test
    // add items to the plan that is already there.
    TestTransectItem* _newItem(MAV_AUTOPILOT firmware = MAV_AUTOPILOT_PX4);
    /// A camera that triggers every triggerDistance metres (0: no triggering), manual camera.
    void _setCamera(TestTransectItem* item, double triggerDistance, double altitude = 50);
    QList<MissionItem*> _items(TestTransectItem* item);

    VehicleTestFixture          _fixture;
    FakeSecretStore             _secrets;
    // Created by the first _newItem of a test and owned here. It is the QObject parent of the test
    // items, so deleting it deletes them.
    PlanMasterController*       _plan = nullptr;
    // Parent given to the generated mission items, so the lists returned by _items own nothing and
    // need no clearing.
    QObject*                    _itemParent = nullptr;
};

// The secret store is a member of the test object, so the pointer handed over here stays valid
// through all the tests.
void TestTransectStyleComplexItem::initTestCase()
{
    ToolboxTestFixture::initTestProcess(QStringLiteral("TransectItemTest"));
    SettingsSecrets::setStore(&_secrets);
}

void TestTransectStyleComplexItem::init()
{
    // The plan is left for _newItem to create, because only the test knows which firmware its
    // vehicle should have.
    _fixture.setUp();
    _plan = nullptr;
    _itemParent = new QObject;
}

void TestTransectStyleComplexItem::cleanup()
{
    // Teardown goes from the users to what they use: generated items, then the plan with its
    // patterns, then the toolbox in tearDown. Resetting the pointers makes the next test start
    // without a plan.
    delete _itemParent;
    _itemParent = nullptr;
    delete _plan;
    _plan = nullptr;
    // Objects released with deleteLater are normally deleted only when control returns to the
    // event loop. Sending those events now destroys them while the toolbox still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    _fixture.tearDown();
}

TestTransectItem* TestTransectStyleComplexItem::_newItem(MAV_AUTOPILOT firmware)
{
    // Reuses the plan within a test, so two patterns can stand side by side, as in the round trip.
    // To change the firmware a test has to delete the plan and null the pointer first.
    if (!_plan) {
        _plan = newPlanForVehicle(_fixture.toolbox(), firmware, MAV_TYPE_QUADROTOR);
        // The home altitude of 400 m is what relative altitudes are added to: a pattern 60 m above
        // home is expected at 460 m above sea level.
        _plan->missionController()->setPlannedHomePosition(QGeoCoordinate(kOrigin.latitude(), kOrigin.longitude(), 400));
    }
    auto* item = new TestTransectItem(_plan);
    // Ties the item to the plan's lifetime; tests never delete it themselves.
    item->setParent(_plan);
    return item;
}

// The frontal footprint of the manual camera serves as the trigger distance, so 25 here shows up
// as 206/2/25 in the generated items, and 0 leaves the camera commands out. The altitude is the
// distance to the surface, 50 m unless the test says otherwise.
void TestTransectStyleComplexItem::_setCamera(TestTransectItem* item, double triggerDistance, double altitude)
{
    CameraCalc* calc = item->cameraCalc();
    calc->setCameraBrand(calc->xlatManualCameraName());
    calc->adjustedFootprintFrontal()->setRawValue(triggerDistance);
    calc->adjustedFootprintSide()->setRawValue(30);
    calc->distanceToSurface()->setRawValue(altitude);
}

// Every call generates a fresh set of items from the current state. Lists from earlier calls stay
// usable until cleanup, even after the pattern has changed or is gone.
QList<MissionItem*> TestTransectStyleComplexItem::_items(TestTransectItem* item)
{
    QList<MissionItem*> items;
    item->appendMissionItems(items, _itemParent);
    return items;
}

void TestTransectStyleComplexItem::lastSequenceNumberMatchesItems_data()
{
    QTest::addColumn<MAV_AUTOPILOT>("firmware");
    QTest::addColumn<bool>("turnarounds");
    QTest::addColumn<bool>("triggerInTurnaround");
    QTest::addColumn<bool>("hoverAndCapture");
    QTest::addColumn<double>("trigger");
    QTest::addColumn<bool>("speed");
    QTest::addColumn<bool>("angle");
    QTest::addColumn<int>("rows");

    // Every combination of the six switches, with and without condition gates, over an empty
    // pattern and over three transects.
    for (int mask = 0; mask < 64; mask++) {
        // Each bit of the mask is one switch. Mask 13 is 8 + 4 + 1: turnarounds, hover and
        // capture, and a camera that triggers, the other three off.
        const bool turnarounds = mask & 1, inTurn = mask & 2, hover = mask & 4, triggers = mask & 8;
        const bool speed = mask & 16, angle = mask & 32;
        // The firmware follows from the mask and is not crossed with it: masks 0 to 2 use the
        // generic firmware, 3 to 5 PX4, and so on. Steps of three do not fall in line with the
        // powers of two, so each switch meets both firmwares, both on and off, while the table
        // stays at 128 rows.
        const MAV_AUTOPILOT firmware = (mask / 3) % 2 ? MAV_AUTOPILOT_PX4 : MAV_AUTOPILOT_GENERIC;
        {
            for (int rows : { 0, 3 }) {
                QTest::addRow("fw%d ta%d it%d hc%d tr%d sp%d an%d rows%d", int(firmware), turnarounds, inTurn, hover,
                              triggers, speed, angle, rows)
                    << firmware << turnarounds << inTurn << hover << (triggers ? 25.0 : 0.0) << speed << angle << rows;
            }
        }
    }
}

void TestTransectStyleComplexItem::lastSequenceNumberMatchesItems()
{
    QFETCH(MAV_AUTOPILOT, firmware);
    QFETCH(bool, turnarounds);
    QFETCH(bool, triggerInTurnaround);
    QFETCH(bool, hoverAndCapture);
    QFETCH(double, trigger);
    QFETCH(bool, speed);
    QFETCH(bool, angle);
    QFETCH(int, rows);

    // The setting alone does not bring gates. The firmware must list the command as well, which
    // generatedForms shows for PX4 but not for the generic firmware.
    _fixture.toolbox()->settingsManager()->planViewSettings()->useConditionGate()->setRawValue(true);
    TestTransectItem* item = _newItem(firmware);
    _setCamera(item, trigger);
    item->turnAroundDistance()->setRawValue(turnarounds ? 10 : 0);
    // Switched before the trigger in turnarounds, because hover and capture goes along with that
    // option being off, as hoverAndCaptureForms checks. The value from the table is written last.
    item->hoverAndCapture()->setRawValue(hoverAndCapture);
    item->cameraTriggerInTurnAround()->setRawValue(triggerInTurnaround);
    item->speedSpecified = speed;
    item->angleSpecified = angle;
    // A start other than 0 shows up any place that counts from zero instead of from the item's own
    // number.
    item->setSequenceNumber(5);

    QList<QList<Point>> layout;
    // A row has three points, or five with turnarounds at both ends, and the middle one is a hover
    // point or an interior point to match the capture mode. Odd rows are reversed, so the pattern
    // is flown back and forth.
    for (int row = 0; row < rows; row++) {
        QList<Kind> kinds;
        if (turnarounds) {
            kinds << TransectStyleComplexItem::PointKindTurnaround;
        }
        kinds << TransectStyleComplexItem::PointKindEntry;
        if (hoverAndCapture) {
            kinds << TransectStyleComplexItem::PointKindHoverTrigger;
        } else {
            kinds << TransectStyleComplexItem::PointKindInterior;
        }
        kinds << TransectStyleComplexItem::PointKindExit;
        if (turnarounds) {
            kinds << TransectStyleComplexItem::PointKindTurnaround;
        }
        layout.append(transectRow(row, kinds, row % 2));
    }
    item->setLayout(layout);

    const QList<MissionItem*> items = _items(item);
    // An item that makes nothing still keeps its own number.
    QCOMPARE(item->lastSequenceNumber(), 5 + std::max(int(items.count()), 1) - 1);
    // The numbers must also run without gaps or repeats, which the last number alone would not
    // show: seven items starting at 5 are 5 to 11.
    for (int i = 0; i < items.count(); i++) {
        QCOMPARE(items[i]->sequenceNumber(), 5 + i);
    }

    // The same count while the flight path waits for terrain: nothing but the mount items.
    item->cameraCalc()->setDistanceMode(TarvelinQmlGlobal::AltitudeModeCalcAboveTerrain);
    // Changing the mode empties the flight path at once, and no clock step follows that would let
    // a query go out, so the pattern stays in its waiting state for the rest of the test.
    QVERIFY(item->flightPathCoordInfo().isEmpty());
    const QList<MissionItem*> waiting = _items(item);
    // With a camera angle there is one mount command at the start and one at the end, neither of
    // which needs a waypoint. The speed commands are absent here even when a speed is specified.
    QCOMPARE(waiting.count(), angle ? 2 : 0);
    // An item that makes nothing still keeps its own number.
    QCOMPARE(item->lastSequenceNumber(), 5 + std::max(int(waiting.count()), 1) - 1);
}

// Pins the exact sequence of commands for two firmwares. A change in the generator that alters
// order, frame or first parameter shows up here as a different string.
void TestTransectStyleComplexItem::generatedForms()
{
    _fixture.toolbox()->settingsManager()->planViewSettings()->useConditionGate()->setRawValue(true);
    TestTransectItem* item = _newItem(MAV_AUTOPILOT_PX4);
    _setCamera(item, 25);
    item->turnAroundDistance()->setRawValue(10);
    item->cameraTriggerInTurnAround()->setRawValue(true);
    item->hoverAndCapture()->setRawValue(false);
    item->setSequenceNumber(1);
    item->setLayout({ transectRow(0, { TransectStyleComplexItem::PointKindTurnaround, TransectStyleComplexItem::PointKindEntry,
                                       TransectStyleComplexItem::PointKindExit, TransectStyleComplexItem::PointKindTurnaround }, false) });

    const QList<MissionItem*> items = _items(item);
    // Camera on at the first turnaround, through the pattern, off at the last turnaround; the
    // PX4 plugin lists the condition gate.
    const QString expected = QStringLiteral("4501/3/0 206/2/25 4501/3/0 206/2/25 16/3/0 4501/3/0 206/2/0");
    // Four points become seven items: gate and trigger at the first turnaround, the same pair at
    // the entry, a lone waypoint at the exit, then gate and trigger distance 0 at the last
    // turnaround. The gate replaces the waypoint only where a camera command follows, so the exit
    // stays a 16.
    QCOMPARE(describe(commands(items)), expected);
    QCOMPARE(items[0]->param2(), 1.0);
    // The default altitude of _setCamera, carried in the seventh parameter like that of a
    // waypoint.
    QCOMPARE(items[0]->param7(), 50.0);
    // In the MAVLink trigger distance command the third parameter asks for one picture at once, so
    // the first shot does not wait for 25 m of flight.
    QCOMPARE(items[1]->param3(), 1.0);
    QVERIFY(items[4]->param4() != items[4]->param4());     // NaN yaw
    // Seven items starting at number 1 end at 7.
    QCOMPARE(item->lastSequenceNumber(), 7);

    // No gate in the firmware's list: waypoints in their place; absolute altitudes in frame 0.
    TestTransectItem* generic = nullptr;
    {
        // Deleting the plan also deletes the PX4 item, so item must not be used below. The
        // generated items belong to _itemParent and live on. Without the null pointer, _newItem
        // would not create a plan for the other firmware.
        delete _plan;
        _plan = nullptr;
        generic = _newItem(MAV_AUTOPILOT_GENERIC);
    }
    _setCamera(generic, 25);
    generic->turnAroundDistance()->setRawValue(0);
    generic->cameraTriggerInTurnAround()->setRawValue(false);
    generic->cameraCalc()->setDistanceMode(TarvelinQmlGlobal::AltitudeModeAbsolute);
    generic->speedSpecified = true;
    generic->angleSpecified = true;
    generic->setLayout({ transectRow(0, { TransectStyleComplexItem::PointKindEntry, TransectStyleComplexItem::PointKindExit }, false),
                         transectRow(1, { TransectStyleComplexItem::PointKindEntry, TransectStyleComplexItem::PointKindExit }, true) });
    const QList<MissionItem*> genericItems = _items(generic);
    // The mount and speed commands enclose the pattern: angle first, survey speed early, then at
    // the end the old speed and the mount reset. Between them the camera goes on at each entry and
    // off at each exit, so it stays off on the way between rows. The four points give five
    // waypoints, as there is one both before and after the first speed command. That makes 13
    // items, numbered 0 to 12.
    QCOMPARE(describe(commands(genericItems)),
             QStringLiteral("205/2/-45 16/0/0 178/2/1 16/0/0 206/2/25 16/0/0 206/2/0 16/0/0 206/2/25 16/0/0 206/2/0 178/2/1 205/2/0"));
    // The second parameter of the speed command is the speed itself: the survey speed here, and
    // the speed before the survey in the last but one item.
    QCOMPARE(genericItems[2]->param2(), 7.5);
    QCOMPARE(genericItems[genericItems.count() - 2]->param2(), 4.0);
    QCOMPARE(genericItems[genericItems.count() - 1]->param7(), 2.0);
    QCOMPARE(generic->lastSequenceNumber(), genericItems.count() - 1);
}

void TestTransectStyleComplexItem::hoverAndCaptureForms()
{
    TestTransectItem* item = _newItem(MAV_AUTOPILOT_PX4);
    _setCamera(item, 25);
    item->turnAroundDistance()->setRawValue(0);
    item->hoverAndCapture()->setRawValue(true);
    // Hover and capture takes single pictures at standstill, and triggering by distance in the
    // turnarounds is off with it.
    QCOMPARE(item->cameraTriggerInTurnAround()->rawValue().toBool(), false);
    item->setLayout({ transectRow(0, { TransectStyleComplexItem::PointKindEntry, TransectStyleComplexItem::PointKindHoverTrigger,
                                       TransectStyleComplexItem::PointKindExit }, false) });
    const QList<MissionItem*> items = _items(item);
    // Each point is a waypoint with a 4 s hold followed by a command for one picture. Entry and
    // exit get this as well as the point marked as a hover trigger, and no distance trigger
    // appears although the footprint is 25.
    QCOMPARE(describe(commands(items)), QStringLiteral("16/3/4 2000/2/0 16/3/4 2000/2/0 16/3/4 2000/2/0"));
    QCOMPARE(items[1]->param3(), 1.0);
}

void TestTransectStyleComplexItem::noHiddenHolds()
{
    // No turnarounds, many points: every waypoint flies through (0 s) but hover points (4 s).
    TestTransectItem* item = _newItem(MAV_AUTOPILOT_GENERIC);
    // With trigger distance 0 there are no camera commands, so the items are waypoints and nothing
    // else.
    _setCamera(item, 0);
    item->turnAroundDistance()->setRawValue(0);
    QList<QList<Point>> layout;
    for (int row = 0; row < 20; row++) {
        layout.append(transectRow(row, { TransectStyleComplexItem::PointKindEntry, TransectStyleComplexItem::PointKindInterior,
                                         TransectStyleComplexItem::PointKindExit }, row % 2));
    }
    item->setLayout(layout);
    const QList<MissionItem*> items = _items(item);
    // 20 rows of three points, one waypoint each. An extra waypoint or command anywhere in the
    // pattern would change the count.
    QCOMPARE(items.count(), 60);
    for (const MissionItem* mi : items) {
        QCOMPARE(int(mi->command()), int(MAV_CMD_NAV_WAYPOINT));
        QCOMPARE(mi->param1(), 0.0);
    }
}

void TestTransectStyleComplexItem::settingsInterplay()
{
    TestTransectItem* item = _newItem();
    // The plan's vehicle is a quadrotor, which selects the multirotor variant of the turnaround
    // distance with its own default.
    QCOMPARE(item->turnAroundDistance()->name(), QStringLiteral("TurnAroundDistanceMultiRotor"));
    QCOMPARE(item->turnAroundDistance()->rawValue().toDouble(), 10.0);
    QVERIFY(item->hoverAndCaptureAllowed());
    // Both options are switched on first, so finding them off after the change to terrain
    // following shows that the mode itself cleared them.
    item->refly90Degrees()->setRawValue(true);
    item->hoverAndCapture()->setRawValue(true);
    item->cameraCalc()->setDistanceMode(TarvelinQmlGlobal::AltitudeModeCalcAboveTerrain);
    QCOMPARE(item->refly90Degrees()->rawValue().toBool(), false);
    QCOMPARE(item->hoverAndCapture()->rawValue().toBool(), false);
    QVERIFY(item->dirty());
    item->setDirty(false);
    // Clearing the flag on the pattern has to reach its camera calculation and its area polygon,
    // or the plan would count as changed right after saving.
    QVERIFY(!item->cameraCalc()->dirty());
    QVERIFY(!item->surveyAreaPolygon()->dirty());
}

void TestTransectStyleComplexItem::flatFlightPathAndVisuals()
{
    TestTransectItem* item = _newItem();
    _setCamera(item, 20, 60);
    // Before a layout is given there are no flight lines, which counts as missing data and not as
    // waiting for terrain.
    QCOMPARE(item->readyForSaveState(), VisualMissionItem::NotReadyForSaveData);
    // An empty layout runs the whole rebuild with no points. The distances must come out as 0 and
    // the coordinate as invalid, without reaching for a first point.
    item->setLayout({});
    QVERIFY(!item->coordinate().isValid());
    QCOMPARE(item->complexDistance(), 0.0);
    QCOMPARE(item->greatestDistanceTo(kOrigin), 0.0);

    // Being ready to save needs a drawn area as well as flight lines. The triangle does not shape
    // the transects, which come from the layout alone.
    item->surveyAreaPolygon()->appendVertices(QList<QGeoCoordinate>{ kOrigin, kOrigin.atDistanceAndAzimuth(100, 90),
                                                                     kOrigin.atDistanceAndAzimuth(100, 0) });
    item->setLayout({ transectRow(0, { TransectStyleComplexItem::PointKindEntry, TransectStyleComplexItem::PointKindExit }, false),
                      transectRow(1, { TransectStyleComplexItem::PointKindEntry, TransectStyleComplexItem::PointKindExit }, true) });
    QCOMPARE(item->readyForSaveState(), VisualMissionItem::ReadyForSave);
    QCOMPARE(item->visualTransectPoints().count(), 4);
    QCOMPARE(item->flightPathCoordInfo().count(), 4);
    // Points of the layout carry no altitude; the rebuild fills in the distance to the surface,
    // here 60 m.
    QCOMPARE(item->flightPathCoordInfo()[2].coordinate.altitude(), 60.0);
    // The legs are 50 m along the first row, 40 m across and 50 m back. The tolerance covers
    // rounding in the geodesic distances.
    QVERIFY(qAbs(item->complexDistance() - 140) < 0.5);
    // 400 m of home altitude plus 60 m. In absolute mode below, the same 60 is already an altitude
    // above sea level and home is left out.
    QCOMPARE(item->amslEntryAlt(), 460.0);
    QCOMPARE(item->amslExitAlt(), 460.0);
    item->cameraCalc()->setDistanceMode(TarvelinQmlGlobal::AltitudeModeAbsolute);
    QCOMPARE(item->amslEntryAlt(), 60.0);
    QCOMPARE(item->maxAMSLAltitude(), 60.0);

    // Segments follow on the next pass of the event loop, once however many changes asked.
    QTRY_COMPARE(item->flightPathSegments()->count(), 3);
}

void TestTransectStyleComplexItem::kmlSurveyArea()
{
    TestTransectItem* item = _newItem();
    item->surveyAreaPolygon()->appendVertices(QList<QGeoCoordinate>{ kOrigin, kOrigin.atDistanceAndAzimuth(100, 90),
                                                                     kOrigin.atDistanceAndAzimuth(100, 0) });
    KMLPlanDocument kml(QStringLiteral("Plan"));
    item->addKMLVisuals(kml);

    QDomDocument parsed;
    // Parsing the text instead of comparing it checks that it is well-formed XML and leaves the
    // order and spacing of elements open.
    QVERIFY(parsed.setContent(kml.xmlText()));
    QDomElement area;
    const QDomNodeList placemarks = parsed.elementsByTagName(QStringLiteral("Placemark"));
    for (int i = 0; i < placemarks.count(); i++) {
        const QDomElement placemark = placemarks.at(i).toElement();
        // Looked up by name, so other placemarks in the document do not disturb the test.
        if (placemark.firstChildElement(QStringLiteral("name")).text() == QLatin1String("Survey Area")) {
            area = placemark;
        }
    }
    QVERIFY(!area.isNull());
    QCOMPARE(area.firstChildElement(QStringLiteral("styleUrl")).text(), QStringLiteral("#SurveyPolygonStyle"));
    const QDomElement polygon = area.firstChildElement(QStringLiteral("Polygon"));
    QVERIFY(!polygon.isNull());
    // The ring holds the three vertices, closed on the first.
    const QString ring = polygon.elementsByTagName(QStringLiteral("coordinates")).at(0).toElement().text().simplified();
    QCOMPARE(ring.split(QLatin1Char(' '), Qt::SkipEmptyParts).count(), 4);
    // KML writes longitude before latitude, the reverse of the QGeoCoordinate constructor.
    QVERIFY(ring.startsWith(QStringLiteral("8.5456")) && ring.contains(QStringLiteral(",47.3977")));
}

void TestTransectStyleComplexItem::terrainFrameNeedsNoHeights()
{
    FakeTerrainTileManager tiles;
    tiles.cached = false;   // the test delivers every answer
    TestTransectItem* item = _newItem();
    _setCamera(item, 0, 50);
    item->setSequenceNumber(4);
    item->surveyAreaPolygon()->appendVertices(QList<QGeoCoordinate>{ kOrigin, kOrigin.atDistanceAndAzimuth(100, 90),
                                                                     kOrigin.atDistanceAndAzimuth(100, 0) });
    item->cameraCalc()->setDistanceMode(TarvelinQmlGlobal::AltitudeModeTerrainFrame);
    item->setLayout({ transectRow(0, { TransectStyleComplexItem::PointKindEntry, TransectStyleComplexItem::PointKindExit }, false),
                      transectRow(1, { TransectStyleComplexItem::PointKindEntry, TransectStyleComplexItem::PointKindExit }, true) });

    // Before any height arrives the waypoints are there, in the terrain frame at the distance.
    auto checkItems = [this, item]() {
        // Generates the items anew at each call, so it sees the current state. A QCOMPARE that
        // fails in here records the failure but returns only from the lambda, and the test body
        // continues.
        const QList<MissionItem*> items = _items(item);
        QCOMPARE(items.count(), 4);
        QCOMPARE(item->lastSequenceNumber(), 4 + 3);
        for (const MissionItem* missionItem : items) {
            QCOMPARE(int(missionItem->command()), int(MAV_CMD_NAV_WAYPOINT));
            QCOMPARE(int(missionItem->frame()), int(MAV_FRAME_GLOBAL_TERRAIN_ALT));
            QCOMPARE(missionItem->param7(), 50.0);
        }
    };
    // In the terrain frame the vehicle itself holds the height above ground, so the pattern is
    // ready without heights. In the mode that calculates altitudes above terrain the same moment
    // gives NotReadyForSaveTerrain.
    QCOMPARE(item->readyForSaveState(), VisualMissionItem::ReadyForSave);
    checkItems();

    // A failed answer takes nothing away.
    _fixture.clock.advance(1000);
    // The query goes out a second after the last change, which the clock step has just passed. It
    // is asked for even in this mode, because the drawn path still needs ground heights.
    QPointer<TerrainPolyPathQuery> failed = item->pendingPathQuery();
    QVERIFY(failed);
    emit failed->terrainDataReceived(false, {});
    QCOMPARE(item->readyForSaveState(), VisualMissionItem::ReadyForSave);
    checkItems();

    // Heights place the drawn path above the ground; the items stay the same.
    item->terrainAdjustTolerance()->setRawValue(0.5);
    // Changing the tolerance above starts a new wait. Without such a change no further query would
    // follow the failed one.
    _fixture.clock.advance(1000);
    QPointer<TerrainPolyPathQuery> answered = item->pendingPathQuery();
    QVERIFY(answered);
    // Four points have three legs: first row, crossing, second row. Neighbouring legs repeat the
    // height of the point they share, and with only two heights per leg there are no samples
    // between that could add points.
    emit answered->terrainDataReceived(true, { legHeights({ 100, 100 }), legHeights({ 100, 110 }), legHeights({ 110, 120 }) });
    QCOMPARE(item->flightPathCoordInfo().count(), 4);
    // Terrain of 120 m at the last point plus the distance of 50 m.
    QCOMPARE(item->flightPathCoordInfo()[3].coordinate.altitude(), 170.0);
    checkItems();

    // The test removes the queries it answered by hand. A QPointer turns null if its object is
    // already gone, and deleting null does nothing.
    for (QPointer<TerrainPolyPathQuery> query : { failed, answered }) {
        delete query.data();
    }
}

void TestTransectStyleComplexItem::noWaypointsIsNotReady_data()
{
    QTest::addColumn<bool>("nullVertex");
    QTest::addColumn<bool>("transects");
    QTest::addColumn<QString>("reason");
    // The two rows reach the same state for different reasons: the first has a valid area but no
    // transects, the second has transects but an area with an invalid vertex. The reason text has
    // to tell them apart.
    QTest::newRow("area without flight lines")  << false << false << QStringLiteral("no flight lines");
    QTest::newRow("vertex without a position")  << true  << true  << QStringLiteral("vertex without a position");
}

void TestTransectStyleComplexItem::noWaypointsIsNotReady()
{
    QFETCH(bool, nullVertex);
    QFETCH(bool, transects);
    QFETCH(QString, reason);

    TestTransectItem* item = _newItem();
    _setCamera(item, 0, 50);
    item->setSequenceNumber(6);
    item->surveyAreaPolygon()->appendVertices(QList<QGeoCoordinate>{
        // A default constructed QGeoCoordinate is invalid. The vertex still counts towards the
        // three of the polygon, so counting vertices would not find the problem.
        kOrigin, kOrigin.atDistanceAndAzimuth(100, 90), nullVertex ? QGeoCoordinate() : kOrigin.atDistanceAndAzimuth(100, 0) });
    QList<QList<Point>> layout;
    if (transects) {
        layout.append(transectRow(0, { TransectStyleComplexItem::PointKindEntry, TransectStyleComplexItem::PointKindExit }, false));
    }
    item->setLayout(layout);

    QCOMPARE(item->readyForSaveState(), VisualMissionItem::NotReadyForSaveData);
    QVERIFY2(item->readyForSaveReason().contains(reason), qPrintable(item->readyForSaveReason()));
    // Even without items the pattern keeps a number of its own.
    QVERIFY(item->lastSequenceNumber() >= item->sequenceNumber());

    // Once it yields waypoints it is ready, and says nothing.
    if (!nullVertex) {
        // The row with the valid area is completed with flight lines to show that the state and
        // the reason are worked out again after a rebuild.
        item->setLayout({ transectRow(0, { TransectStyleComplexItem::PointKindEntry, TransectStyleComplexItem::PointKindExit }, false) });
        QCOMPARE(item->readyForSaveState(), VisualMissionItem::ReadyForSave);
        QVERIFY(item->readyForSaveReason().isEmpty());
    }
}

void TestTransectStyleComplexItem::terrainAnswerLateSupersededFailed()
{
    FakeTerrainTileManager tiles;
    tiles.cached = false;   // nothing answers by itself: the test delivers every answer
    TestTransectItem* item = _newItem();
    _setCamera(item, 20, 50);
    item->cameraTriggerInTurnAround()->setRawValue(false);
    item->surveyAreaPolygon()->appendVertices(QList<QGeoCoordinate>{ kOrigin, kOrigin.atDistanceAndAzimuth(100, 90),
                                                                     kOrigin.atDistanceAndAzimuth(100, 0) });
    item->cameraCalc()->setDistanceMode(TarvelinQmlGlobal::AltitudeModeCalcAboveTerrain);
    const QList<Point> row = transectRow(0, { TransectStyleComplexItem::PointKindEntry, TransectStyleComplexItem::PointKindExit }, false);
    item->setLayout({ row });
    // With area and flight lines present, the heights are the only thing left to wait for, hence
    // the terrain state instead of the data state.
    QCOMPARE(item->readyForSaveState(), VisualMissionItem::NotReadyForSaveTerrain);
    QVERIFY(!item->pendingPathQuery());

    // One query a second after the last change.
    _fixture.clock.advance(999);
    // Nothing may be out at 999 ms; the next millisecond completes the second.
    QVERIFY(!item->pendingPathQuery());
    _fixture.clock.advance(1);
    QPointer<TerrainPolyPathQuery> first = item->pendingPathQuery();
    QVERIFY(first);

    // A rebuild abandons it at once: its late answer changes nothing.
    item->cameraCalc()->distanceToSurface()->setRawValue(70);
    // The clock has not moved since the change, so the old query is dropped by the rebuild itself
    // and not by the start of its successor.
    QVERIFY(!item->pendingPathQuery());
    // The test still holds the abandoned query and can emit its signal. Were the answer taken, the
    // path would be built from heights asked for an older state of the pattern.
    emit first->terrainDataReceived(true, { legHeights({ 100, 110, 120 }) });
    QCOMPARE(item->readyForSaveState(), VisualMissionItem::NotReadyForSaveTerrain);
    QVERIFY(item->flightPathCoordInfo().isEmpty());

    _fixture.clock.advance(1000);
    QPointer<TerrainPolyPathQuery> second = item->pendingPathQuery();
    QVERIFY(second && second != first);

    // A failure leaves the item waiting, without waypoints.
    emit second->terrainDataReceived(false, {});
    QCOMPARE(item->readyForSaveState(), VisualMissionItem::NotReadyForSaveTerrain);
    QVERIFY(!item->pendingPathQuery());
    // Without heights no altitude can be given to a waypoint, so nothing is generated at all, and
    // the last number falls back to the item's own.
    QCOMPARE(_items(item).count(), 0);
    QCOMPARE(item->lastSequenceNumber(), item->sequenceNumber());
    QVERIFY(item->readyForSaveReason().contains(QStringLiteral("No terrain heights")));

    // The next change asks again; a late answer of the current query is taken.
    item->terrainAdjustTolerance()->setRawValue(0.5);
    // The wait starts again with the change of tolerance. The small tolerance also keeps the
    // middle sample, 10 m above the entry's terrain, in the path.
    _fixture.clock.advance(1000);
    QPointer<TerrainPolyPathQuery> third = item->pendingPathQuery();
    QVERIFY(third);
    emit third->terrainDataReceived(true, { legHeights({ 100, 110, 120 }) });
    QCOMPARE(item->readyForSaveState(), VisualMissionItem::ReadyForSave);
    // Entry, one added terrain point and exit. The distance was raised to 70 m further up, so
    // terrain of 100, 110 and 120 m gives altitudes of 170, 180 and 190 m.
    QCOMPARE(item->flightPathCoordInfo().count(), 3);
    QCOMPARE(item->flightPathCoordInfo()[1].kind, TransectStyleComplexItem::PointKindTerrainAdded);
    QCOMPARE(item->flightPathCoordInfo()[2].coordinate.altitude(), 190.0);
    QCOMPARE(item->amslEntryAlt(), 170.0);
    QCOMPARE(item->minAMSLAltitude(), 170.0);
    QCOMPARE(item->maxAMSLAltitude(), 190.0);
    const QList<MissionItem*> items = _items(item);
    QCOMPARE(item->lastSequenceNumber(), item->sequenceNumber() + items.count() - 1);
    // The terrain is already included in the altitudes, so they are sent as heights above sea
    // level and not relative to home.
    QCOMPARE(int(items[0]->frame()), int(MAV_FRAME_GLOBAL));
    QCOMPARE(items.last()->param7(), 0.0);                   // trigger distance 0 after the exit
    // The last item switches the trigger off, so the exit waypoint is the one before it.
    QCOMPARE(items[items.count() - 2]->param7(), 190.0);     // exit at terrain + distance

    for (QPointer<TerrainPolyPathQuery> query : { first, second, third }) {
        delete query.data();
    }
}

void TestTransectStyleComplexItem::terrainResultWithWrongLegCountDiscarded()
{
    FakeTerrainTileManager tiles;
    tiles.cached = false;
    TestTransectItem* item = _newItem();
    _setCamera(item, 20, 50);
    item->cameraCalc()->setDistanceMode(TarvelinQmlGlobal::AltitudeModeCalcAboveTerrain);
    // Two rows of two points need three legs: two along the rows and one between them.
    item->setLayout({ transectRow(0, { TransectStyleComplexItem::PointKindEntry, TransectStyleComplexItem::PointKindExit }, false),
                      transectRow(1, { TransectStyleComplexItem::PointKindEntry, TransectStyleComplexItem::PointKindExit }, true) });
    _fixture.clock.advance(1000);
    QPointer<TerrainPolyPathQuery> query = item->pendingPathQuery();
    QVERIFY(query);
    // Three legs asked for, two answered.
    emit query->terrainDataReceived(true, { legHeights({ 1, 2 }), legHeights({ 3, 4 }) });
    // The whole answer is dropped. Using the two legs that did arrive would pair heights with the
    // wrong points or leave the last point without one.
    QVERIFY(item->flightPathCoordInfo().isEmpty());
    delete query.data();
}

void TestTransectStyleComplexItem::terrainRateLimitsAndTolerance()
{
    FakeTerrainTileManager tiles;
    tiles.cached = false;
    TestTransectItem* item = _newItem();
    _setCamera(item, 20, 50);
    item->cameraCalc()->setDistanceMode(TarvelinQmlGlobal::AltitudeModeCalcAboveTerrain);
    item->terrainAdjustTolerance()->setRawValue(5);
    // Entry at terrain 0 m, exit 100 m east at terrain 60 m, two samples between.
    Point entry{ kOrigin, TransectStyleComplexItem::PointKindEntry };
    Point exit{ kOrigin.atDistanceAndAzimuth(100, 90), TransectStyleComplexItem::PointKindExit };
    item->setLayout({ { entry, exit } });
    _fixture.clock.advance(1000);
    QPointer<TerrainPolyPathQuery> query = item->pendingPathQuery();
    QVERIFY(query);
    // Inner samples 1 m and 3 m above the entry's terrain: within the tolerance, dropped.
    emit query->terrainDataReceived(true, { legHeights({ 0, 1, 3, 60 }) });
    // The samples lie 1 m and 3 m above the terrain at the entry, both under the tolerance of 5 m,
    // so only entry and exit remain.
    QCOMPARE(item->flightPathCoordInfo().count(), 2);
    QCOMPARE(item->flightPathCoordInfo()[0].coordinate.altitude(), 50.0);
    // Terrain of 60 m plus the distance of 50 m. With no climb rate set yet, the jump of 60 m is
    // left as it is.
    QCOMPARE(item->flightPathCoordInfo()[1].coordinate.altitude(), 110.0);
    delete query.data();

    // Climbs of at most 2 m/s at 5 m/s: the earlier points are raised, none lowered, and the
    // raised added points now differ by more than the tolerance.
    item->terrainAdjustMaxClimbRate()->setRawValue(2);
    _fixture.clock.advance(1000);
    query = item->pendingPathQuery();
    QVERIFY(query);
    emit query->terrainDataReceived(true, { legHeights({ 0, 1, 3, 60 }) });
    const QList<Point>& path = item->flightPathCoordInfo();
    QCOMPARE(path.count(), 4);
    // The 100 m leg has three equal parts of about 33.3 m, each flown in about 6.67 s at 5 m/s. At
    // 2 m/s that allows about 13.3 m of climb per part, so going back from the exit at 110 m the
    // points lie near 96.7, 83.3 and 70 m. The entry is thereby raised from 50 to 70 m.
    const double legTime = kOrigin.distanceTo(exit.coordinate) / 3 / 5;
    QVERIFY(qAbs(path[2].coordinate.altitude() - (110 - 2 * legTime)) < 0.01);
    QVERIFY(qAbs(path[1].coordinate.altitude() - (110 - 4 * legTime)) < 0.01);
    QVERIFY(qAbs(path[0].coordinate.altitude() - (110 - 6 * legTime)) < 0.01);
    QCOMPARE(path[3].coordinate.altitude(), 110.0);
    delete query.data();
}

void TestTransectStyleComplexItem::blockRoundTripKeepsStoredItems()
{
    TestTransectItem* item = _newItem();
    _setCamera(item, 25);
    item->turnAroundDistance()->setRawValue(10);
    item->setLayout({ transectRow(0, { TransectStyleComplexItem::PointKindTurnaround, TransectStyleComplexItem::PointKindEntry,
                                       TransectStyleComplexItem::PointKindExit, TransectStyleComplexItem::PointKindTurnaround }, false) });
    const QJsonObject saved = item->saveBlock();
    const QJsonObject inner = saved.value(QStringLiteral("TransectStyleComplexItem")).toObject();
    QCOMPARE(inner.value(QStringLiteral("version")).toInt(), 2);
    // The number of stored items must agree with the range of sequence numbers that the pattern
    // claims in the plan.
    QCOMPARE(inner.value(QStringLiteral("Items")).toArray().count(), item->lastSequenceNumber() - item->sequenceNumber() + 1);
    // The terrain adjustment values are written only when altitudes are calculated above terrain;
    // terrainBlockWithUnknownSpeedLoads checks the other side.
    QVERIFY(!inner.contains(QStringLiteral("TerrainAdjustTolerance")));

    TestTransectItem* loaded = _newItem();
    QString error;
    QVERIFY2(loaded->load(saved, 10, error), qPrintable(error));
    QVERIFY(loaded->hasLoadedMissionItems());
    QCOMPARE(loaded->visualTransectPoints().count(), 4);
    // The stored items are counted from the number given to load, not from the numbers in the
    // block.
    QCOMPARE(loaded->lastSequenceNumber(), 10 + inner.value(QStringLiteral("Items")).toArray().count() - 1);
    const QList<MissionItem*> items = _items(loaded);
    QCOMPARE(items.first()->sequenceNumber(), 10);
    QCOMPARE(describe(commands(items)), describe(commands(_items(item))));
    // Saved again: the same block, the stored items renumbered from the item's own number.
    QJsonObject again = loaded->saveBlock().value(QStringLiteral("TransectStyleComplexItem")).toObject();
    QJsonObject original = inner;
    // The items are taken out before the rest is compared, because their numbers differ: the first
    // pattern starts at its own number, the loaded one at 10. Everything else in the block must
    // match exactly.
    const QJsonArray againItems = again.take(QStringLiteral("Items")).toArray();
    const QJsonArray originalItems = original.take(QStringLiteral("Items")).toArray();
    QCOMPARE(again, original);
    QCOMPARE(againItems.count(), originalItems.count());
    QCOMPARE(againItems.first().toObject().value(QStringLiteral("doJumpId")).toInt(), 10);

    // The first change regenerates; the stored items are gone for good.
    loaded->layout = item->layout;
    loaded->turnAroundDistance()->setRawValue(12);
    QVERIFY(!loaded->hasLoadedMissionItems());
}

void TestTransectStyleComplexItem::terrainBlockWithUnknownSpeedLoads()
{
    TestTransectItem* item = _newItem();
    _setCamera(item, 20);
    item->cameraCalc()->setDistanceMode(TarvelinQmlGlobal::AltitudeModeCalcAboveTerrain);
    MissionController::MissionFlightStatus_t status;    // vehicle speed unknown (NaN)
    item->setMissionFlightStatus(status);
    const QJsonObject saved = item->saveBlock();
    const QJsonObject inner = saved.value(QStringLiteral("TransectStyleComplexItem")).toObject();
    QVERIFY(inner.contains(QStringLiteral("TerrainAdjustTolerance")));
    // JSON has no NaN: Qt writes it as null, which would no longer read back as a number. An
    // unknown speed is therefore left out of the block.
    QVERIFY(!inner.contains(QStringLiteral("TerrainFlightSpeed")));

    // Through the file's text form, as a plan file is read back.
    const QJsonObject reread = QJsonDocument::fromJson(QJsonDocument(saved).toJson()).object();
    TestTransectItem* loaded = _newItem();
    QString error;
    QVERIFY2(loaded->load(reread, 1, error), qPrintable(error));
    QCOMPARE(int(loaded->cameraCalc()->distanceMode()), int(TarvelinQmlGlobal::AltitudeModeCalcAboveTerrain));
}

void TestTransectStyleComplexItem::blockGoldenVersions_data()
{
    // Blocks written out by hand in each format version, with the values expected after loading.
    // They are fixed inputs: a change to what is saved today should not touch them.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("shots");
    QTest::addColumn<int>("distanceMode");
    QTest::addColumn<int>("items");

    // The raw strings need the delimiter J because the camera name ends in a bracket followed by a
    // quote, which would close a plain raw string. This older camera section has a flag for
    // relative distance where the newer one has a distance mode; it is expected to load as mode 1.
    const QByteArray manualV1 = R"J("CameraCalc":{"version":1,"CameraName":"Manual (no camera specs)","AdjustedFootprintSide":30,
        "AdjustedFootprintFrontal":25,"DistanceToSurface":50,"DistanceToSurfaceRelative":true})J";
    // The oldest form has neither a shot count nor stored items, so both are expected as 0.
    QTest::newRow("v0") << (QByteArray(R"J({"TransectStyleComplexItem":{"version":0,"TurnAroundDistance":10,
        "CameraTriggerInTurnAround":true,"HoverAndCapture":false,"Refly90Degrees":false,"FollowTerrain":false,)J")
        + manualV1 + R"J(,"VisualTransectPoints":[[47.1,8.1],[47.1,8.2]],"Items":[]}})J") << 0 << 1 << 0;
    // Here FollowTerrain decides the mode: with the same camera section as the row above, the
    // result is 3 instead of 1. The items carry absolute altitudes of 120 and 140 m, from which
    // the altitude range is expected.
    QTest::newRow("v1 follow terrain") << (QByteArray(R"J({"TransectStyleComplexItem":{"version":1,"TurnAroundDistance":10,
        "CameraTriggerInTurnAround":true,"HoverAndCapture":false,"Refly90Degrees":false,"FollowTerrain":true,
        "TerrainAdjustTolerance":10,"TerrainAdjustMaxClimbRate":0,"TerrainAdjustMaxDescentRate":0,)J")
        + manualV1 + R"J(,"VisualTransectPoints":[[47.1,8.1],[47.1,8.2]],"Items":[
        {"type":"SimpleItem","frame":0,"command":16,"autoContinue":true,"doJumpId":1,"params":[0,0,0,null,47.1,8.1,120]},
        {"type":"SimpleItem","frame":2,"command":206,"autoContinue":true,"doJumpId":2,"params":[25,0,1,0,0,0,0]},
        {"type":"SimpleItem","frame":0,"command":16,"autoContinue":true,"doJumpId":3,"params":[0,0,0,null,47.1,8.2,140]},
        {"type":"SimpleItem","frame":2,"command":206,"autoContinue":true,"doJumpId":4,"params":[0,0,1,0,0,0,0]}]}})J")
        << 0 << 3 << 4;
    // The mode is given directly as 4 and there is no FollowTerrain key. The waypoints are in the
    // terrain frame at 50 m, so the altitudes to draw them at need heights from a query.
    QTest::newRow("v2") << QByteArray(R"J({"TransectStyleComplexItem":{"version":2,"TurnAroundDistance":0,
        "CameraTriggerInTurnAround":false,"HoverAndCapture":false,"Refly90Degrees":true,"CameraShots":17,
        "CameraCalc":{"version":2,"CameraName":"Manual (no camera specs)","AdjustedFootprintSide":30,
        "AdjustedFootprintFrontal":25,"DistanceToSurface":50,"DistanceMode":4},
        "VisualTransectPoints":[[47.1,8.1],[47.1,8.2]],"Items":[
        {"type":"SimpleItem","frame":10,"command":16,"autoContinue":true,"doJumpId":1,"params":[0,0,0,null,47.1,8.1,50]},
        {"type":"SimpleItem","frame":10,"command":16,"autoContinue":true,"doJumpId":2,"params":[0,0,0,null,47.1,8.2,50]}]}})J")
        << 17 << 4 << 2;
}

void TestTransectStyleComplexItem::blockGoldenVersions()
{
    QFETCH(QByteArray, json);
    QFETCH(int, shots);
    QFETCH(int, distanceMode);
    QFETCH(int, items);

    QJsonParseError parseError;
    const QJsonObject object = QJsonDocument::fromJson(json, &parseError).object();
    // Catches a slip in the handwritten text here, where it would otherwise look like a load error
    // of the pattern.
    QCOMPARE(parseError.error, QJsonParseError::NoError);
    // A terrain-frame item asks for the terrain at its stored waypoints.
    FakeTerrainTileManager tiles;
    // Terrain under the two stored waypoints, in their order.
    tiles.presetHeights = { 300, 320 };
    TestTransectItem* item = _newItem();
    QString error;
    QVERIFY2(item->load(object, 3, error), qPrintable(error));
    QCOMPARE(item->cameraShots(), shots);
    QCOMPARE(int(item->cameraCalc()->distanceMode()), distanceMode);
    // Loaded at number 3, four items end at 6, and a block without items ends at 3.
    QCOMPARE(item->lastSequenceNumber(), 3 + std::max(items, 1) - 1);   // a number of its own even without items
    QCOMPARE(_items(item).count(), items);
    QCOMPARE(item->coordinate(), QGeoCoordinate(47.1, 8.1));
    if (distanceMode == TarvelinQmlGlobal::AltitudeModeCalcAboveTerrain) {
        // These values come from the stored waypoints. No terrain answer has arrived, so they show
        // that a loaded pattern does not need one to know its altitudes.
        QCOMPARE(item->minAMSLAltitude(), 120.0);
        QCOMPARE(item->maxAMSLAltitude(), 140.0);
        QCOMPARE(item->amslExitAlt(), 140.0);
        QCOMPARE(item->readyForSaveState(), VisualMissionItem::NotReadyForSaveData);  // no area drawn
    }
    if (distanceMode == TarvelinQmlGlobal::AltitudeModeTerrainFrame) {
        // The flight path at the stored heights above the terrain under each waypoint, once
        // the batched height query has gone out.
        for (int i = 0; i < 50 && item->flightPathCoordInfo().isEmpty(); i++) {
            // The loop moves the fixture's clock for the timers and lets Qt deliver queued events.
            // It ends as soon as there is a path and gives up after 50 rounds, so a missing answer
            // fails the comparison below instead of hanging the test.
            _fixture.clock.advance(100);
            QCoreApplication::processEvents();
        }
        QCOMPARE(item->flightPathCoordInfo().count(), 2);
        // One request with two coordinates: the waypoints are asked for together and not one by
        // one.
        QCOMPARE(tiles.queries.count(), 1);
        QCOMPARE(tiles.queries.first().count(), 2);
        // Terrain of 300 m plus the stored 50 m; the second point is 320 + 50.
        QCOMPARE(item->flightPathCoordInfo()[0].coordinate.altitude(), 350.0);
        QCOMPARE(item->flightPathCoordInfo()[1].coordinate.altitude(), 370.0);
    }
}

void TestTransectStyleComplexItem::storedItemsOutsideGeneratorFormsRegenerate_data()
{
    QTest::addColumn<QByteArray>("item");
    // Each row holds one item that this pattern's settings would not produce. This one is an
    // ordinary waypoint in the right frame, and only its hold time of 30 s is out of place.
    QTest::newRow("hold of 30 s")       << QByteArray(R"J({"type":"SimpleItem","frame":3,"command":16,"autoContinue":true,"doJumpId":1,"params":[30,0,0,null,47.1,8.1,50]})J");
    QTest::newRow("land command")       << QByteArray(R"J({"type":"SimpleItem","frame":3,"command":21,"autoContinue":true,"doJumpId":1,"params":[0,0,0,null,47.1,8.1,0]})J");
    // The block uses relative altitudes, for which waypoints are generated in frame 3, so frame 0
    // does not fit although the command is right.
    QTest::newRow("other frame")        << QByteArray(R"J({"type":"SimpleItem","frame":0,"command":16,"autoContinue":true,"doJumpId":1,"params":[0,0,0,null,47.1,8.1,50]})J");
    QTest::newRow("jump")               << QByteArray(R"J({"type":"SimpleItem","frame":2,"command":177,"autoContinue":true,"doJumpId":1,"params":[1,5,0,0,0,0,0]})J");
    // The null in the place of the speed is how a NaN looks in JSON.
    QTest::newRow("speed of NaN")       << QByteArray(R"J({"type":"SimpleItem","frame":2,"command":178,"autoContinue":true,"doJumpId":1,"params":[1,null,-1,0,0,0,0]})J");
}

void TestTransectStyleComplexItem::storedItemsOutsideGeneratorFormsRegenerate()
{
    QFETCH(QByteArray, item);
    const QByteArray json = QByteArray(R"J({"TransectStyleComplexItem":{"version":2,"TurnAroundDistance":0,
        "CameraTriggerInTurnAround":false,"HoverAndCapture":false,"Refly90Degrees":false,"CameraShots":1,
        "CameraCalc":{"version":2,"CameraName":"Manual (no camera specs)","AdjustedFootprintSide":30,
        "AdjustedFootprintFrontal":0,"DistanceToSurface":50,"DistanceMode":1},
        "VisualTransectPoints":[[47.1,8.1],[47.1,8.2]],"Items":[)J") + item + "]}}";
    TestTransectItem* loaded = _newItem();
    // Set before loading, because the regeneration takes its transects from here and not from the
    // block.
    loaded->layout = { transectRow(0, { TransectStyleComplexItem::PointKindEntry, TransectStyleComplexItem::PointKindExit }, false) };
    QString error;
    // A foreign item is not a load error: the block loads, the stored items are given up and the
    // user gets one message.
    QVERIFY2(loaded->load(QJsonDocument::fromJson(json).object(), 1, error), qPrintable(error));
    QVERIFY(!loaded->hasLoadedMissionItems());
    QCOMPARE(_fixture.feedback.messages.count(), 1);
    QVERIFY(_fixture.feedback.messages.first().contains(QStringLiteral("generated again")));
    // Regenerated from the transects on the next pass of the event loop.
    QTRY_COMPARE(loaded->flightPathCoordInfo().count(), 2);
    // With no turnarounds and trigger distance 0, an entry and an exit give two plain waypoints,
    // so nothing of the stored item is left.
    QCOMPARE(describe(commands(_items(loaded))), QStringLiteral("16/3/0 16/3/0"));
}

void TestTransectStyleComplexItem::blockLoadErrors_data()
{
    QTest::addColumn<QJsonObject>("block");
    QTest::addColumn<QString>("error");

    // The base that each row spoils in one place. Its distance mode is the one calculated above
    // terrain, so that the terrain adjustment values are required and their checks can be reached.
    const QJsonObject good = QJsonDocument::fromJson(R"J({"version":2,"TurnAroundDistance":0,
        "CameraTriggerInTurnAround":false,"HoverAndCapture":false,"Refly90Degrees":false,"CameraShots":1,
        "CameraCalc":{"version":2,"CameraName":"Manual (no camera specs)","AdjustedFootprintSide":30,
        "AdjustedFootprintFrontal":0,"DistanceToSurface":50,"DistanceMode":3},
        "TerrainAdjustTolerance":10,"TerrainAdjustMaxClimbRate":0,"TerrainAdjustMaxDescentRate":0,
        "VisualTransectPoints":[],"Items":[]})J").object();
    // Works on a copy, so the rows do not affect each other. It can replace or add a key but not
    // remove one, which is why the row without a climb rate has its own lambda.
    auto with = [&good](const char* key, const QJsonValue& value) {
        QJsonObject json = good;
        json[QLatin1String(key)] = value;
        return json;
    };
    QTest::newRow("version 3")          << with("version", 3) << QStringLiteral("TransectStyleComplexItem version 3 not supported");
    QTest::newRow("version -1")         << with("version", -1) << QStringLiteral("version -1 not supported");
    QTest::newRow("null turnaround")    << with("TurnAroundDistance", QJsonValue::Null) << QStringLiteral("TurnAroundDistance");
    // Put in as a value in memory, since JSON text cannot hold a NaN.
    QTest::newRow("NaN turnaround")     << with("TurnAroundDistance", std::numeric_limits<double>::quiet_NaN()) << QStringLiteral("TurnAroundDistance");
    QTest::newRow("negative tolerance") << with("TerrainAdjustTolerance", -2) << QStringLiteral("TerrainAdjustTolerance");
    QTest::newRow("no climb rate")      << [&good]() { QJsonObject j = good; j.remove(QStringLiteral("TerrainAdjustMaxClimbRate")); return j; }()
                                        << QStringLiteral("TerrainAdjustMaxClimbRate");
    // A count has to be a whole number; 2.5 must be refused and not rounded.
    QTest::newRow("fractional shots")   << with("CameraShots", 2.5) << QStringLiteral("CameraShots");
    // The error arises in the nested camera section, and its message has to come through to the
    // caller.
    QTest::newRow("bad camera calc")    << with("CameraCalc", QJsonObject{ { QStringLiteral("version"), 7 } }) << QStringLiteral("CameraCalc section version 7");
    QTest::newRow("item not an object") << with("Items", QJsonArray{ 5 }) << QStringLiteral("Items");
}

void TestTransectStyleComplexItem::blockLoadErrors()
{
    QFETCH(QJsonObject, block);
    QFETCH(QString, error);
    TestTransectItem* item = _newItem();
    QString errorString;
    QVERIFY(!item->load(QJsonObject{ { QStringLiteral("TransectStyleComplexItem"), block } }, 1, errorString));
    // Only a part of the message is compared, enough to name the offending key or version, so the
    // wording around it can change.
    QVERIFY2(errorString.contains(error), qPrintable(errorString));
    // A failed load must not leave the pattern claiming stored items it did not fully read.
    QVERIFY(!item->hasLoadedMissionItems());
}

// Provides main with an application object, so timers and queued events work in the tests. The
// include after it brings in the meta object code that moc generates for a Q_OBJECT class defined
// in a source file.
QTEST_MAIN(TestTransectStyleComplexItem)
#include "tst_TransectStyleComplexItem.moc"
