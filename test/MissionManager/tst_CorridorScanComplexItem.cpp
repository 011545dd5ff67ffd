/*
 * Checks how a corridor scan item turns a line, a width and a camera footprint into passes, an
 * area polygon, a shot count and saved data. Each test builds a probe on a fresh plan, sets the
 * camera and the line through the helpers, and then reads the results straight after the setters,
 * so the item has to rebuild synchronously. Expected positions are metre offsets from one origin,
 * which keeps the tables readable as numbers on a plane. init() and cleanup() run around each
 * table row as well, so no row sees the plan, messages or settings of another. The later tests
 * take the item through JSON, a whole mission, a KML file and presets, and compare the rebuilt
 * geometry with the source.
 */
#include "AppSettings.h"
#include "ComplexItemFactory.h"
#include "CorridorScanComplexItem.h"
#include "FakeSecretStore.h"
#include "MissionController.h"
#include "MissionItem.h"
#include "PlanItemTestSupport.h"
#include "PlanMasterController.h"
#include "RecordingFeedbackScope.h"
#include "SettingsManager.h"
#include "SettingsSecretStore.h"
#include "ToolboxTestFixture.h"
#include "VehicleTestFixture.h"
#include "VyrToolbox.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QtTest>

#include <cmath>

namespace {

using Kind = TransectStyleComplexItem::TransectPointKind;

// Every expected position is an offset from this point, and the planned home uses its latitude and
// longitude too.
const QGeoCoordinate kOrigin(47.3977, 8.5456);

/// A point kilometres north and east of the origin, as the local plane of the line puts it.
QGeoCoordinate at(double north, double east)
{
    // Goes east first and then north from there. Negative distances go the other way, so at(-20,
    // 1000) lies 20 m south of the line's far end and at(0, -10) lies 10 m west of its start.
    return kOrigin.atDistanceAndAzimuth(east, 90).atDistanceAndAzimuth(north, 0);
}

/// Same coordinates in the same order, to a millimetre.
bool samePoints(const QVariantList& a, const QVariantList& b)
{
    // The count is checked first, as the loop below indexes b by the length of a.
    if (a.count() != b.count()) {
        return false;
    }
    for (int i = 0; i < a.count(); i++) {
        // distanceTo() leaves altitude out, so two lists that differ in altitude alone count as
        // the same.
        if (a[i].value<QGeoCoordinate>().distanceTo(b[i].value<QGeoCoordinate>()) > 0.001) {
            return false;
        }
    }
    return true;
}

/// Expected transect point: metres north and east of the origin, and its kind.
struct ExpectedPoint {
    // Offsets in metres, handed to at() when the row is checked.
    double  north;
    double  east;
    // One of the constants below, kept as int so that it compares directly with the item's kind
    // cast to int.
    int     kind;
};
using ExpectedTransects = QList<QList<ExpectedPoint>>;

// Short names keep a whole pass on one table line: { 0, 0, E }, { 0, 1000, X } is a pass entered
// at the origin and left 1000 m east of it.
constexpr int E = TransectStyleComplexItem::PointKindEntry;
constexpr int I = TransectStyleComplexItem::PointKindInterior;
constexpr int X = TransectStyleComplexItem::PointKindExit;
constexpr int T = TransectStyleComplexItem::PointKindTurnaround;

/// Reaches the transects the item laid out.
class CorridorProbe : public CorridorScanComplexItem
{
public:
    using CorridorScanComplexItem::CorridorScanComplexItem;
    // Returns a reference to the item's own list, not a copy. Take it after the last change to the
    // item, as transects() does.
    const QList<QList<TransectPoint_t>>& transects() const { return _transects; }
};

} // namespace

// Lets a QVariant hold the nested list, which addColumn() and QFETCH need. The macro specialises a
// Qt template, so it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(ExpectedTransects)

class TestCorridorScanComplexItem : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test, while init() and cleanup() run around each
    // test function and, for table tests, around each row.
    void initTestCase();
    void init();
    void cleanup();

    // A slot named like a test plus _data fills its table: Qt Test calls it first and then runs
    // the test once per row.
    void transects_data();
    void transects();
    void rotateEntryPointCycles();
    void corridorPolygon();
    void cameraShots_data();
    void cameraShots();
    void transectLimit_data();
    void transectLimit();
    void newItemDefaultsAndWizard();
    void lineFromKml();
    void registeredKindAndPlanRoundTrip();

    void jsonRoundTrip();
    void loadErrors_data();
    void loadErrors();
    void presets();

private:
    // The probe belongs to _plan, so a test must neither delete it nor use it after cleanup().
    CorridorProbe* _newItem();
    /// Manual camera with the given spacing and trigger distance.
    void _setCamera(CorridorProbe* item, double spacing, double triggerDistance);
    // Replaces the whole line; an earlier line of the item does not survive.
    void _setLine(CorridorProbe* item, const QList<QGeoCoordinate>& line);
    // The item's own JSON object, as save() writes it into a plan.
    QJsonObject _saved(CorridorProbe* item);

    // Brought up before _plan is made and taken down after it is deleted, since the plan is built
    // from its toolbox.
    VehicleTestFixture      _fixture;
    RecordingUserFeedback   _feedback;
    // Registered by address in initTestCase() and not unregistered here, so it has to live as long
    // as the test object.
    FakeSecretStore         _secrets;
    // Made in init() and deleted in cleanup(). It is the parent of the probes and of the second
    // plan in the round trip test.
    PlanMasterController*   _plan = nullptr;
};

void TestCorridorScanComplexItem::initTestCase()
{
    ToolboxTestFixture::initTestProcess(QStringLiteral("CorridorScanTest"));
    // Set once for the whole run, before the first init() brings up the fixture.
    SettingsSecrets::setStore(&_secrets);
}

void TestCorridorScanComplexItem::init()
{
    // The toolbox has to exist before newPlanForVehicle() can take it.
    _fixture.setUp();
    RecordingFeedbackScope::init(_feedback);
    // Removes this key and all keys below it, so what one test stores there cannot reach the next.
    // presets() expects exactly one preset name, and the defaults test expects the width to be 50.
    QSettings().remove(QStringLiteral("CorridorScan"));
    _plan = newPlanForVehicle(_fixture.toolbox(), MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    // Home gets an altitude of 400, yet transects() expects NaN altitudes, so a home altitude
    // leaking into the points would show.
    _plan->missionController()->setPlannedHomePosition(QGeoCoordinate(kOrigin.latitude(), kOrigin.longitude(), 400));
}

void TestCorridorScanComplexItem::cleanup()
{
    // Deletes the plan and the probes parented to it while the toolbox is still up. Tearing the
    // fixture down first would leave them with a toolbox that is gone.
    delete _plan;
    _plan = nullptr;
    RecordingFeedbackScope::cleanup();
    _fixture.tearDown();
}

CorridorProbe* TestCorridorScanComplexItem::_newItem()
{
    auto* item = new CorridorProbe(_plan, false);
    // Hands ownership to the plan, which frees the probe when cleanup() deletes it.
    item->setParent(_plan);
    return item;
}

void TestCorridorScanComplexItem::_setCamera(CorridorProbe* item, double spacing, double triggerDistance)
{
    // Switches to the manual camera first, then writes the footprint directly, so spacing and
    // trigger distance are plain inputs of the test.
    CameraCalc* calc = item->cameraCalc();
    calc->setCameraBrand(calc->xlatManualCameraName());
    // The side footprint sets how far apart the passes lie: 30 in a 50 m corridor gives two
    // passes.
    calc->adjustedFootprintSide()->setRawValue(spacing);
    // The frontal footprint is the distance between shots; 0 stands for no triggering in
    // cameraShots_data().
    calc->adjustedFootprintFrontal()->setRawValue(triggerDistance);
}

void TestCorridorScanComplexItem::_setLine(CorridorProbe* item, const QList<QGeoCoordinate>& line)
{
    // appendVertices() adds to what is there, so the old line has to go first. For a moment the
    // item has no line at all, and it must cope with that.
    item->corridorPolyline()->clear();
    item->corridorPolyline()->appendVertices(line);
}

QJsonObject TestCorridorScanComplexItem::_saved(CorridorProbe* item)
{
    // save() appends to the array it is given; the corridor item is the first entry.
    QJsonArray array;
    item->save(array);
    return array.first().toObject();
}

void TestCorridorScanComplexItem::transects_data()
{
    QTest::addColumn<QList<QGeoCoordinate>>("line");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("spacing");
    QTest::addColumn<double>("turnaround");
    QTest::addColumn<int>("rotations");
    QTest::addColumn<ExpectedTransects>("expected");

    // The line runs due east, so a pass's sideways offset shows as the north value and the
    // progress along it as the east value.
    const QList<QGeoCoordinate> east = { at(0, 0), at(0, 1000) };

    QTest::newRow("width 0: the line itself")
        << east << 0.0 << 30.0 << 0.0 << 0 << ExpectedTransects{ { { 0, 0, E }, { 0, 1000, X } } };
    // Positions 15 m and 45 m in from the +25 m edge; the second pass flies back.
    QTest::newRow("50 m at 30 m: +10 and -20")
        << east << 50.0 << 30.0 << 0.0 << 0
        << ExpectedTransects{ { { 10, 0, E }, { 10, 1000, X } }, { { -20, 1000, E }, { -20, 0, X } } };
    // Dividing 500 m by 0.2 m would give 2500 passes. A spacing this small counts as no usable
    // footprint, and the item lays one pass on the line itself.
    QTest::newRow("unknown footprint: one pass")
        << east << 500.0 << 0.2 << 0.0 << 0 << ExpectedTransects{ { { 0, 0, E }, { 0, 1000, X } } };
    // The turnaround points extend the pass along its own direction, 10 m before its entry (-10)
    // and 10 m after its exit (1010). Entry and exit stay at the ends of the line.
    QTest::newRow("turnarounds before and beyond")
        << east << 0.0 << 30.0 << 10.0 << 0
        << ExpectedTransects{ { { 0, -10, T }, { 0, 0, E }, { 0, 1000, X }, { 0, 1010, T } } };
    // The order of the passes is swapped but the first one flown still runs east, so -20 now comes
    // first and +10 is the one flown back.
    QTest::newRow("entry 1: passes reversed")
        << east << 50.0 << 30.0 << 0.0 << 1
        << ExpectedTransects{ { { -20, 0, E }, { -20, 1000, X } }, { { 10, 1000, E }, { 10, 0, X } } };
    // The order of the passes stays, while each one runs the other way: +10 starts at 1000 m and
    // -20 returns from 0.
    QTest::newRow("entry 2: points reversed")
        << east << 50.0 << 30.0 << 0.0 << 2
        << ExpectedTransects{ { { 10, 1000, E }, { 10, 0, X } }, { { -20, 0, E }, { -20, 1000, X } } };
    // Both swaps apply, so flight starts at the far end of the -20 pass. The turnaround points
    // turn with the pass: the leading one is at 1005 and the trailing one at -5.
    QTest::newRow("entry 3: both, with turnarounds")
        << east << 50.0 << 30.0 << 5.0 << 3
        << ExpectedTransects{ { { -20, 1005, T }, { -20, 1000, E }, { -20, 0, X }, { -20, -5, T } },
                              { { 10, -5, T }, { 10, 0, E }, { 10, 1000, X }, { 10, 1005, T } } };
    // With width 0 the pass follows the line, so the corner at 500 m east comes out as an interior
    // point between entry and exit.
    QTest::newRow("bent line: interior vertex")
        << QList<QGeoCoordinate>{ at(0, 0), at(0, 500), at(500, 500) } << 0.0 << 30.0 << 0.0 << 0
        << ExpectedTransects{ { { 0, 0, E }, { 0, 500, I }, { 500, 500, X } } };
    // One vertex gives no direction to fly, so a width of 50 and a valid spacing still yield no
    // pass.
    QTest::newRow("single vertex: nothing")
        << QList<QGeoCoordinate>{ at(0, 0) } << 50.0 << 30.0 << 0.0 << 0 << ExpectedTransects{};
}

void TestCorridorScanComplexItem::transects()
{
    QFETCH(QList<QGeoCoordinate>, line);
    QFETCH(double, width);
    QFETCH(double, spacing);
    QFETCH(double, turnaround);
    QFETCH(int, rotations);
    QFETCH(ExpectedTransects, expected);

    CorridorProbe* item = _newItem();
    // The trigger distance of 25 does not matter here, since only the geometry is compared.
    _setCamera(item, spacing, 25);
    item->turnAroundDistance()->setRawValue(turnaround);
    item->corridorWidth()->setRawValue(width);
    // The line comes after camera, turnaround and width, so those setters also run on an item that
    // has no line yet.
    _setLine(item, line);
    // Rotation works on the finished passes; each call moves the entry point on by one.
    for (int i = 0; i < rotations; i++) {
        item->rotateEntryPoint();
    }

    const auto& transects = item->transects();
    // QCOMPARE leaves the function on a mismatch, so the count checks here and below keep the
    // indexing in range.
    QCOMPARE(transects.count(), expected.count());
    for (int t = 0; t < expected.count(); t++) {
        QCOMPARE(transects[t].count(), expected[t].count());
        for (int p = 0; p < expected[t].count(); p++) {
            const ExpectedPoint& want = expected[t][p];
            const QGeoCoordinate& got = transects[t][p].coordinate;
            const double miss = got.distanceTo(at(want.north, want.east));
            // Half a metre allows for the difference between the item's local plane and at()'s
            // steps over the sphere, and is still far below the 5 m turnaround, the smallest
            // offset in the table.
            QVERIFY2(miss < 0.5, qPrintable(QStringLiteral("transect %1 point %2 is %3 m off").arg(t).arg(p).arg(miss)));
            QCOMPARE(int(transects[t][p].kind), want.kind);
            // The points carry no altitude at this stage, which shows as NaN.
            QVERIFY(std::isnan(got.altitude()));
        }
    }
}

void TestCorridorScanComplexItem::rotateEntryPointCycles()
{
    CorridorProbe* item = _newItem();
    _setCamera(item, 30, 25);
    item->corridorWidth()->setRawValue(50.0);
    _setLine(item, { at(0, 0), at(0, 1000) });
    // Clears what the setup marked as changed, so that dirty() further down can only come from the
    // rotation.
    item->setDirty(false);
    // A copy by value, so later rebuilds leave it untouched.
    const QVariantList start = item->visualTransectPoints();

    item->rotateEntryPoint();
    QCOMPARE(item->entryPoint(), 1);
    QVERIFY(!samePoints(item->visualTransectPoints(), start));
    // The start corner is saved with the plan: changing it is an edit.
    QVERIFY(item->dirty());

    // Three more turns after the first make four, 1, 2, 3 and back to 0, which has to restore the
    // first layout point for point.
    for (int i = 0; i < 3; i++) {
        item->rotateEntryPoint();
    }
    QCOMPARE(item->entryPoint(), 0);
    QVERIFY(samePoints(item->visualTransectPoints(), start));
}

void TestCorridorScanComplexItem::corridorPolygon()
{
    CorridorProbe* item = _newItem();
    _setCamera(item, 30, 25);
    // Half the width lies on each side of the line, so 40 gives edges at +20 and -20.
    item->corridorWidth()->setRawValue(40.0);
    _setLine(item, { at(0, 0), at(0, 1000) });

    // The +20 m side in line order, then the -20 m side back.
    const QList<QGeoCoordinate> expected = { at(20, 0), at(20, 1000), at(-20, 1000), at(-20, 0) };
    // Vertex order is compared too: the same corners in another order could describe a polygon
    // that crosses itself.
    const QVariantList path = item->surveyAreaPolygon()->path();
    QCOMPARE(path.count(), expected.count());
    for (int i = 0; i < expected.count(); i++) {
        QVERIFY2(path[i].value<QGeoCoordinate>().distanceTo(expected[i]) < 0.5, qPrintable(QString::number(i)));
    }
    QCOMPARE(item->readyForSaveState(), VisualMissionItem::ReadyForSave);

    // A width change follows at once.
    item->corridorWidth()->setRawValue(100.0);
    // Half of 100 puts the first corner 50 m north of the line's start.
    QVERIFY(item->surveyAreaPolygon()->path().first().value<QGeoCoordinate>().distanceTo(at(50, 0)) < 0.5);

    // Down to one vertex: no area, no transects, nothing to save.
    _setLine(item, { at(0, 0) });
    // The area, the passes and the points drawn on the map have to vanish together; a leftover
    // from the longer line would show an area that is no longer flown.
    QCOMPARE(item->surveyAreaPolygon()->count(), 0);
    QVERIFY(item->transects().isEmpty());
    QVERIFY(item->visualTransectPoints().isEmpty());
    QCOMPARE(item->readyForSaveState(), VisualMissionItem::NotReadyForSaveData);
    QVERIFY(!item->specifiesCoordinate());
}

void TestCorridorScanComplexItem::cameraShots_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("trigger");
    QTest::addColumn<bool>("inTurnarounds");
    QTest::addColumn<double>("turnaround");
    QTest::addColumn<int>("shots");

    // Two passes along 1000 m at 30 m: 34 shots each.
    QTest::newRow("passes x line length")   << 50.0 << 30.0 << false << 10.0 << 68;
    // The whole flown path, turnarounds and the cross leg included: (1020 + 30 + 1020 m) / 25 m.
    QTest::newRow("whole path")             << 50.0 << 25.0 << true  << 10.0 << 83;
    // A trigger distance of 0 has to give zero shots and must not end up as a divisor.
    QTest::newRow("no triggering")          << 50.0 << 0.0  << false << 10.0 << 0;
}

void TestCorridorScanComplexItem::cameraShots()
{
    QFETCH(double, width);
    QFETCH(double, trigger);
    QFETCH(bool, inTurnarounds);
    QFETCH(double, turnaround);
    QFETCH(int, shots);

    CorridorProbe* item = _newItem();
    // The spacing stays at 30, so the 50 m corridor has two passes in each row. In the first row
    // 1000 / 30 is 33.3, rounded up to 34 per pass, and its 10 m turnarounds do not count.
    _setCamera(item, 30, trigger);
    item->turnAroundDistance()->setRawValue(turnaround);
    item->cameraTriggerInTurnAround()->setRawValue(inTurnarounds);
    item->corridorWidth()->setRawValue(width);
    _setLine(item, { at(0, 0), at(0, 1000) });

    // With shots in the turnarounds the path is taken as a whole: 2070 / 25 is 82.8, rounded up to
    // 83 once and not per pass.
    QCOMPARE(item->cameraShots(), shots);
}

void TestCorridorScanComplexItem::transectLimit_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("transects");
    QTest::addColumn<bool>("reported");

    // The test sets a spacing of 1 m, so the width in metres is the number of passes and this
    // width gives exactly the limit.
    QTest::newRow("at the limit")       << double(CorridorScanComplexItem::maxTransectCount) << CorridorScanComplexItem::maxTransectCount << false;
    // Half a metre more rounds up to one pass too many. The item then lays out no passes at all,
    // not a list cut off at the limit.
    QTest::newRow("one past")           << double(CorridorScanComplexItem::maxTransectCount) + 0.5 << 0 << true;
    // This many passes does not fit an int, so a count converted before it is compared with the
    // limit could not be relied on.
    QTest::newRow("beyond int range")   << 1.0e12 << 0 << true;
}

void TestCorridorScanComplexItem::transectLimit()
{
    QFETCH(double, width);
    QFETCH(int, transects);
    QFETCH(bool, reported);

    CorridorProbe* item = _newItem();
    _setCamera(item, 1, 25);
    _setLine(item, { at(0, 0), at(0, 100) });
    // Drops messages from the setup, so the count below comes from the width change alone.
    _feedback.clear();
    item->corridorWidth()->setRawValue(width);

    QCOMPARE(item->transects().count(), transects);
    QCOMPARE(_feedback.messages.count(), reported ? 1 : 0);
    // A shot count worked out from a huge width could overflow and turn negative.
    QVERIFY(item->cameraShots() >= 0);

    if (reported) {
        // Once per excess, not on every further change.
        item->turnAroundDistance()->setRawValue(3.0);
        // The turnaround change gives the item a reason to rebuild while it is still over the
        // limit; a second message here would mean one for each edit.
        QCOMPARE(_feedback.messages.count(), 1);
        QVERIFY(_feedback.messages.first().contains(QString::number(CorridorScanComplexItem::maxTransectCount)));
        // Back within the limit the passes return; the next excess is reported again.
        item->corridorWidth()->setRawValue(10.0);
        // 10 m at 1 m spacing gives 10 passes.
        QCOMPARE(item->transects().count(), 10);
        item->corridorWidth()->setRawValue(width);
        QCOMPARE(_feedback.messages.count(), 2);
    }
}

void TestCorridorScanComplexItem::newItemDefaultsAndWizard()
{
    // Set before the item is created, as a new item takes its altitude from this setting.
    _fixture.toolbox()->settingsManager()->appSettings()->defaultMissionItemAltitude()->setRawValue(77.0);
    CorridorProbe* item = _newItem();
    QVERIFY(item->cameraCalc()->isManualCamera());
    QCOMPARE(item->cameraCalc()->distanceToSurface()->rawValue().toDouble(), 77.0);
    QCOMPARE(item->corridorWidth()->rawValue().toDouble(), 50.0);
    QVERIFY(!item->dirty());
    QCOMPARE(item->editorQml(), QStringLiteral("qrc:/qml/CorridorScanEditor.qml"));

    // The wizard ends once a line of two vertices is drawn, but not while it is still traced.
    item->setWizardMode(true);
    // Tracing has to be on before the vertices arrive, or the second vertex would already end the
    // wizard.
    item->corridorPolyline()->setTraceMode(true);
    _setLine(item, { at(0, 0), at(0, 100) });
    QVERIFY(item->wizardMode());
    item->corridorPolyline()->setTraceMode(false);
    // Ending the trace is enough to finish the wizard, as the line already has its two vertices.
    QVERIFY(!item->wizardMode());
    QVERIFY(item->dirty());
}

void TestCorridorScanComplexItem::lineFromKml()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("road.kml"));
    {
        // The inner block closes the file, which writes out its buffer, before the item reads it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // KML gives longitude before latitude. The last pair, 8.51,47.41, must therefore become
        // latitude 47.41 and longitude 8.51, as checked below.
        file.write("<kml><Document><Placemark><LineString><coordinates>8.5,47.4 8.51,47.4 8.51,47.41</coordinates>"
                   "</LineString></Placemark></Document></kml>");
    }

    // Lives on the stack and is gone before cleanup() deletes the plan, so it does not go through
    // _newItem().
    CorridorProbe item(_plan, false, path);
    QCOMPARE(item.corridorPolyline()->count(), 3);
    QVERIFY(item.corridorPolyline()->vertexCoordinate(2).distanceTo(QGeoCoordinate(47.41, 8.51)) < 0.01);
    // Each of the three vertices gives one corner on either side of the line.
    QCOMPARE(item.surveyAreaPolygon()->count(), 6);
    QVERIFY(!item.transects().isEmpty());
    // A new item from a file is not an edit yet.
    QVERIFY(!item.corridorPolyline()->dirty());
    QVERIFY(!item.dirty());
}

void TestCorridorScanComplexItem::registeredKindAndPlanRoundTrip()
{
    // The factory returns the base type and the test owns the result; the cast shows that the name
    // leads to the corridor class.
    std::unique_ptr<ComplexMissionItem> byType(
        ComplexItemFactory::createByType(QStringLiteral("CorridorScan"), _plan, false));
    QVERIFY(qobject_cast<CorridorScanComplexItem*>(byType.get()));

    _plan->start();
    VisualMissionItem* inserted = _plan->missionController()->insertComplexMissionItem(
        MissionController::corridorScanComplexItemName(), at(0, 0), -1);
    auto* corridor = qobject_cast<CorridorScanComplexItem*>(inserted);
    QVERIFY(corridor);
    QCOMPARE(corridor->patternName(), MissionController::corridorScanComplexItemName());
    // An item inserted through the controller starts in the wizard, unlike one made by _newItem().
    QVERIFY(corridor->wizardMode());

    // Through the mission section of a plan and back.
    corridor->corridorWidth()->setRawValue(70.0);
    // The vertices are added without tracing, so the wizard ends at once.
    corridor->corridorPolyline()->appendVertices({ at(0, 0), at(0, 400), at(200, 600) });
    QVERIFY(!corridor->wizardMode());
    QJsonObject mission;
    _plan->missionController()->save(mission);

    PlanMasterController* other = newPlanForVehicle(_fixture.toolbox(), MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    // Parented to the first plan, so cleanup() frees both.
    other->setParent(_plan);
    other->start();
    QString errorString;
    QVERIFY2(other->missionController()->load(mission, errorString), qPrintable(errorString));
    CorridorScanComplexItem* loaded = nullptr;
    // The list can hold other visual items besides the corridor, so the search goes by class and
    // not by a fixed index.
    QmlObjectListModel* items = other->missionController()->visualItems();
    for (int i = 0; i < items->count(); i++) {
        if (auto* found = qobject_cast<CorridorScanComplexItem*>(items->get(i))) {
            loaded = found;
        }
    }
    QVERIFY(loaded);
    QCOMPARE(loaded->corridorWidth()->rawValue().toDouble(), 70.0);
    QCOMPARE(loaded->corridorPolyline()->count(), 3);
    // Compares the number of mission items through the span of sequence numbers, which does not
    // depend on where the item starts in either mission.
    QCOMPARE(loaded->lastSequenceNumber() - loaded->sequenceNumber(), corridor->lastSequenceNumber() - corridor->sequenceNumber());
}

void TestCorridorScanComplexItem::jsonRoundTrip()
{
    CorridorProbe* item = _newItem();
    _setCamera(item, 30, 25);
    item->corridorWidth()->setRawValue(50.0);
    item->turnAroundDistance()->setRawValue(8.0);
    _setLine(item, { at(0, 0), at(0, 600), at(300, 900) });
    // Two turns move the entry point from 0 to 2, a value that differs from the default and so
    // shows whether it is saved.
    item->rotateEntryPoint();
    item->rotateEntryPoint();
    // The item is saved at 4 and loaded at 7 below, so the number after loading can only come from
    // the argument of load().
    item->setSequenceNumber(4);

    const QJsonObject saved = _saved(item);
    QCOMPARE(saved.value(QStringLiteral("version")).toInt(), 2);
    QCOMPARE(saved.value(QStringLiteral("type")).toString(), QStringLiteral("ComplexItem"));
    QCOMPARE(saved.value(QStringLiteral("complexItemType")).toString(), QStringLiteral("CorridorScan"));
    QCOMPARE(saved.value(QStringLiteral("EntryPoint")).toInt(), 2);
    QCOMPARE(saved.value(QStringLiteral("polyline")).toArray().count(), 3);
    // Saving also marks the line as unchanged.
    QVERIFY(!item->corridorPolyline()->dirty());

    QList<MissionItem*> generated;
    // Owns the generated and the reloaded mission items and frees them when the test ends; the
    // lists hold bare pointers.
    QObject parent;
    item->appendMissionItems(generated, &parent);

    // Through the file's text, as a plan file carries it.
    const QJsonObject reread = QJsonDocument::fromJson(QJsonDocument(saved).toJson()).object();
    CorridorProbe* loaded = _newItem();
    // Differs from the saved 50, so the check after loading shows that load() replaced it.
    loaded->corridorWidth()->setRawValue(10.0);
    QString errorString;
    QVERIFY2(loaded->load(reread, 7, errorString), qPrintable(errorString));
    QCOMPARE(loaded->sequenceNumber(), 7);
    QCOMPARE(loaded->entryPoint(), 2);
    QCOMPARE(loaded->corridorWidth()->rawValue().toDouble(), 50.0);
    QCOMPARE(loaded->corridorPolyline()->count(), 3);
    QCOMPARE(loaded->surveyAreaPolygon()->count(), 6);
    QVERIFY(samePoints(loaded->visualTransectPoints(), item->visualTransectPoints()));
    QCOMPARE(loaded->cameraShots(), item->cameraShots());
    QVERIFY(qAbs(loaded->complexDistance() - item->complexDistance()) < 0.01);

    // Until its first change the loaded item flies the stored items.
    QVERIFY(loaded->hasLoadedMissionItems());
    QList<MissionItem*> reloaded;
    loaded->appendMissionItems(reloaded, &parent);
    QCOMPARE(reloaded.count(), generated.count());
    // The items take the numbers from 7 on without a gap, so the last one is 7 plus the count
    // minus 1.
    QCOMPARE(loaded->lastSequenceNumber(), 7 + generated.count() - 1);
    for (int i = 0; i < generated.count(); i++) {
        QCOMPARE(reloaded[i]->command(), generated[i]->command());
        // param5 and param6 carry latitude and longitude. They are compared directly, so the
        // stored positions must come through the JSON text unchanged.
        QCOMPARE(reloaded[i]->param5(), generated[i]->param5());
        QCOMPARE(reloaded[i]->param6(), generated[i]->param6());
    }

    // The first change rebuilds from the loaded values.
    loaded->rotateEntryPoint();
    // Once the stored items are dropped, the entry point goes on from the loaded 2 to 3 and does
    // not restart at 0.
    QVERIFY(!loaded->hasLoadedMissionItems());
    QCOMPARE(loaded->entryPoint(), 3);
}

void TestCorridorScanComplexItem::loadErrors_data()
{
    QTest::addColumn<QString>("key");
    // An undefined value marks a key that the test takes out of the saved object.
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("error");

    // The message starts with the application's name, so it is read at run time instead of being
    // written into the rows.
    const QString app = QCoreApplication::applicationName();
    QTest::newRow("version 1")      << "version" << QJsonValue(1) << "CorridorScan complex item version 1 not supported";
    QTest::newRow("other kind")     << "complexItemType" << QJsonValue("survey")
                                    << app + " does not support loading this complex mission item type: ComplexItem:survey";
    QTest::newRow("not complex")    << "type" << QJsonValue("SimpleItem")
                                    << app + " does not support loading this complex mission item type: SimpleItem:CorridorScan";
    QTest::newRow("no polyline")    << "polyline" << QJsonValue(QJsonValue::Undefined) << "polyline";
    QTest::newRow("width as text")  << "CorridorWidth" << QJsonValue("wide") << "CorridorWidth";
    // Entry points run from 0 to 3, so 4 is the first value out of range.
    QTest::newRow("entry point 4")  << "EntryPoint" << QJsonValue(4) << "EntryPoint";
    QTest::newRow("no base block")  << "TransectStyleComplexItem" << QJsonValue(QJsonValue::Undefined) << "TransectStyleComplexItem";
}

void TestCorridorScanComplexItem::loadErrors()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QFETCH(QString, error);

    CorridorProbe* source = _newItem();
    _setCamera(source, 30, 25);
    _setLine(source, { at(0, 0), at(0, 500) });
    // Starts from an object the item itself wrote, so the one altered key is the only reason for
    // the load to fail.
    QJsonObject object = _saved(source);
    if (value.isUndefined()) {
        object.remove(key);
    } else {
        object[key] = value;
    }

    CorridorProbe* item = _newItem();
    _setCamera(item, 30, 25);
    QString errorString;
    QVERIFY(!item->load(object, 3, errorString));
    // Some rows give only the name of the key, so the message has to contain the text, not equal
    // it.
    QVERIFY2(errorString.contains(error), qPrintable(errorString));

    // A failed load leaves the item rebuilding on changes.
    _setLine(item, { at(0, 0), at(0, 200) });
    // The line is set after the failed load; had the load left rebuilding switched off, there
    // would be no passes here.
    QVERIFY(!item->transects().isEmpty());
}

void TestCorridorScanComplexItem::presets()
{
    CorridorProbe* item = _newItem();
    _setCamera(item, 30, 25);
    // 90 m at 30 m spacing gives three passes, the count expected again once the preset is loaded.
    item->corridorWidth()->setRawValue(90.0);
    _setLine(item, { at(0, 0), at(0, 500) });
    item->setSequenceNumber(5);
    item->savePreset(QStringLiteral("Wide"));
    QCOMPARE(item->presetNames(), QStringList{ QStringLiteral("Wide") });

    // Width and line both change after saving, so the test can tell what the preset restores from
    // what it leaves alone.
    item->corridorWidth()->setRawValue(0.0);
    _setLine(item, { at(0, 0), at(0, 800) });
    QCOMPARE(item->transects().count(), 1);

    // The preset brings its width back; the line and the item's place in the mission stay.
    item->loadPreset(QStringLiteral("Wide"));
    QVERIFY2(_feedback.messages.isEmpty(), qPrintable(_feedback.messages.join('\n')));
    QCOMPARE(item->corridorWidth()->rawValue().toDouble(), 90.0);
    QCOMPARE(item->corridorPolyline()->count(), 2);
    QVERIFY(item->corridorPolyline()->vertexCoordinate(1).distanceTo(at(0, 800)) < 0.5);
    QCOMPARE(item->sequenceNumber(), 5);
    QCOMPARE(item->transects().count(), 3);

    // A preset that is not there is reported and the item is rebuilt all the same.
    item->loadPreset(QStringLiteral("Nope"));
    QCOMPARE(_feedback.messages.count(), 1);
    // The text after "Error: " gives the cause and is left open, so only the start is compared.
    QVERIFY2(_feedback.messages.first().startsWith(QStringLiteral("Internal Error: Preset load failed. Name: Nope Error: ")),
             qPrintable(_feedback.messages.first()));
    // The width of 90 from the preset before is still in force, so the three passes remain.
    QCOMPARE(item->transects().count(), 3);
}

// The class with Q_OBJECT is declared in this source file, so its moc output is included below;
// without it the program would not link.
QTEST_MAIN(TestCorridorScanComplexItem)
#include "tst_CorridorScanComplexItem.moc"
