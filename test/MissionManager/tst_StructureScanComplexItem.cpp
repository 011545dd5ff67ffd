/*
 * Checks the structure scan mission item end to end: settings and an outline go in, and layer
 * altitudes, the flight polygon, mission commands, flight path segments, saved JSON and QML
 * visuals come out. Qt Test runs init and cleanup around each test function and data row, so each
 * run gets a fresh fixture and plan. Tests build items through _newItem, set heights and an
 * outline from square, then compare results with numbers worked out by hand. Items point at the
 * shared plan, so those held by a test must be gone before cleanup deletes it. Results delivered
 * through the event loop need QTRY macros or processEvents before they are compared.
 */
#include "FlightPathSegment.h"
#include "MissionController.h"
#include "MissionItem.h"
#include "PlanItemTestSupport.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "StructureScanComplexItem.h"
#include "ToolboxTestFixture.h"
#include "VehicleTestFixture.h"
#include "VyrGeoBoundingCube.h"
#include "VyrQmlTypes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// Everything is laid out about this point, so tests can compare the camera target and bounding
// cube with it directly. The map in editedOnAMap writes the same two numbers out again in its QML
// text; keep them equal, or the outline moves off the map's centre.
const QGeoCoordinate kCenter(47.3977, 8.5456);

/// A square of the given side about kCenter, corners from the south-west, clockwise or not as
/// seen on a north-up map.
QList<QGeoCoordinate> square(double side, bool clockwise)
{
    // Going half a side south and then half a side west reaches the south-west corner; the other
    // corners follow by full sides. With side 40 the corners lie 20 m north or south and 20 m east
    // or west of kCenter.
    const double half = side / 2;
    const QGeoCoordinate sw = kCenter.atDistanceAndAzimuth(half, 180).atDistanceAndAzimuth(half, 270);
    const QGeoCoordinate nw = sw.atDistanceAndAzimuth(side, 0);
    const QGeoCoordinate ne = nw.atDistanceAndAzimuth(side, 90);
    const QGeoCoordinate se = sw.atDistanceAndAzimuth(side, 90);
    // Both windings start at the south-west corner, so vertex 0 is the same point either way.
    // Clockwise, edge 0 is the west side; counter-clockwise it is the south side. Tests that split
    // or add a vertex on edge 0 depend on this.
    return clockwise ? QList<QGeoCoordinate>{ sw, nw, ne, se } : QList<QGeoCoordinate>{ sw, se, ne, nw };
}

/// The distance from point to the segment a-b, on a local plane about a.
double distanceToSegment(const QGeoCoordinate& point, const QGeoCoordinate& a, const QGeoCoordinate& b)
{
    // Turns distance and azimuth into metres east (x) and north (y) of a. Azimuth counts clockwise
    // from north, hence sine for x and cosine for y: 10 m at 90 degrees becomes (10, 0). The flat
    // plane holds only over short distances such as these outlines.
    auto local = [&a](const QGeoCoordinate& c) {
        const double d = a.distanceTo(c);
        const double az = qDegreesToRadians(a.azimuthTo(c));
        return QPointF(d * std::sin(az), d * std::cos(az));
    };
    const QPointF p = local(point);
    const QPointF e = local(b);
    // t is the place of the foot of the perpendicular along the segment, 0 at a and 1 at b.
    // Clamping makes a point beyond an end measure to that end and not to the endless line. a and
    // b must differ, or the division has a zero divisor.
    const double t = qBound(0.0, QPointF::dotProduct(p, e) / QPointF::dotProduct(e, e), 1.0);
    const QPointF closest = e * t;
    return std::hypot(p.x() - closest.x(), p.y() - closest.y());
}

} // namespace

// Slots ending in _data fill the rows for the slot of the same name without the suffix, and Qt
// Test runs that slot once per row. A new test must be declared under private slots to be found;
// the private helpers below are not run as tests.
class TestStructureScanComplexItem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void layers_data();
    void layers();
    void missionItems();
    void rotateEntryPoint();
    void flightPolygonOutsideWhateverTheWinding_data();
    void flightPolygonOutsideWhateverTheWinding();
    void outlineThatCannotBeOffset();
    void cameraShots();
    void flightPathSegments();
    void noPlannedHome();
    void clearedOutline();
    void gimbalPitchFollowsCamera();
    void saveAndLoad();
    void loadErrors_data();
    void loadErrors();
    void insertedAndLoadedThroughMissionController();
    void fromShapeFile_data();
    void fromShapeFile();
    void qmlLoadsWithoutWarnings_data();
    void qmlLoadsWithoutWarnings();
    void editedOnAMap();

private:
    /// A new item on the current plan with a manual camera: distance to the structure, layer
    /// height and trigger distance as given.
    StructureScanComplexItem* _newItem(double scanDistance = 10, double layerHeight = 10, double triggerDistance = 25);
    static QList<MissionItem*> _missionItems(StructureScanComplexItem* item, QObject* parent);

    VehicleTestFixture                          _fixture;
    // Owned by hand: created in init and deleted in cleanup, because it has to go before the
    // fixture whose toolbox it was made from is torn down. It is null between runs.
    PlanMasterController*                       _plan = nullptr;
    std::unique_ptr<FakeTerrainAnswerSource>    _terrain;
};

void TestStructureScanComplexItem::initTestCase()
{
    ToolboxTestFixture::initTestProcess(QStringLiteral("StructureScanComplexItemTest"));
}

void TestStructureScanComplexItem::init()
{
    // The order matters: the plan is built from the toolbox, which the fixture has to set up
    // first, and the terrain source is in place before the plan exists.
    _fixture.setUp();
    _terrain.reset(new FakeTerrainAnswerSource);
    _plan = newPlanForVehicle(_fixture.toolbox(), MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
}

void TestStructureScanComplexItem::cleanup()
{
    // Takes things down in the reverse order of init. By now the items a test held in local smart
    // pointers are already destroyed, since the test function has returned.
    delete _plan;
    _plan = nullptr;
    _terrain.reset();
    _fixture.tearDown();
}

StructureScanComplexItem* TestStructureScanComplexItem::_newItem(double scanDistance, double layerHeight, double triggerDistance)
{
    auto* item = new StructureScanComplexItem(_plan, false, QString());
    CameraCalc* camera = item->cameraCalc();
    // The name is written only when the camera is not manual yet. The three values that follow are
    // then set on a manual camera, after the switch, so that a change of camera cannot replace
    // them.
    if (!camera->isManualCamera()) {
        camera->cameraName()->setRawValue(camera->xlatManualCameraName());
    }
    camera->distanceToSurface()->setRawValue(scanDistance);
    // The frontal footprint serves as the layer height and the side footprint as the distance
    // between photos along the orbit. Swapping the two would change both the layer count and the
    // shot count in the tests.
    camera->adjustedFootprintFrontal()->setRawValue(layerHeight);
    camera->adjustedFootprintSide()->setRawValue(triggerDistance);
    return item;
}

QList<MissionItem*> TestStructureScanComplexItem::_missionItems(StructureScanComplexItem* item, QObject* parent)
{
    // The items are created with the caller's parent, which owns them. Callers pass a QObject on
    // the stack, so the items are freed when it goes out of scope and must not be used after that.
    QList<MissionItem*> items;
    item->appendMissionItems(items, parent);
    return items;
}

void TestStructureScanComplexItem::layers_data()
{
    QTest::addColumn<double>("structureHeight");
    QTest::addColumn<double>("scanBottomAlt");
    QTest::addColumn<double>("layerHeight");
    QTest::addColumn<bool>("fromTop");
    QTest::addColumn<QList<double>>("altitudes");
    QTest::addColumn<double>("top");
    QTest::addColumn<double>("bottom");

    // The scanned height is cut into layers and each is flown at its middle: 100 - 50 = 50 m gives
    // 5 layers of 10 m, the highest at 100 - 5 = 95 and the lowest at 50 + 5 = 55.
    QTest::newRow("from top")           << 100.0 << 50.0 << 10.0 << true  << QList<double>{ 95, 85, 75, 65, 55 } << 95.0 << 55.0;
    // The same five altitudes in the opposite order. The top and bottom flight altitudes stay 95
    // and 55, as they do not depend on the direction of flight.
    QTest::newRow("from bottom")        << 100.0 << 50.0 << 10.0 << false << QList<double>{ 55, 65, 75, 85, 95 } << 95.0 << 55.0;
    // A partial layer counts as a whole one: 100 - 72 = 28 m needs 3 layers of 10 m. They are
    // measured down from the top, so the last one, at 75, covers 80 to 70 and reaches below the
    // scan bottom.
    QTest::newRow("partial layer")      << 100.0 << 72.0 << 10.0 << true  << QList<double>{ 95, 85, 75 } << 95.0 << 75.0;
    // With the bottom above the structure's top there is no height to divide, yet one layer
    // remains, half a layer height below the top: 40 - 5 = 35.
    QTest::newRow("bottom above top")   << 40.0  << 50.0 << 10.0 << true  << QList<double>{ 35 } << 35.0 << 35.0;
    // A zero layer height must not be divided by. The result is one layer at the scan bottom
    // altitude, 50.
    QTest::newRow("layer height 0")     << 100.0 << 50.0 << 0.0  << false << QList<double>{ 50 } << 50.0 << 50.0;
}

void TestStructureScanComplexItem::layers()
{
    QFETCH(double, structureHeight);
    QFETCH(double, scanBottomAlt);
    QFETCH(double, layerHeight);
    QFETCH(bool, fromTop);
    QFETCH(QList<double>, altitudes);
    QFETCH(double, top);
    QFETCH(double, bottom);

    std::unique_ptr<StructureScanComplexItem> item(_newItem(10, layerHeight));
    item->structurePolygon()->appendVertices(square(40, true));
    item->startFromTop()->setRawValue(fromTop);
    item->structureHeight()->setRawValue(structureHeight);
    item->scanBottomAlt()->setRawValue(scanBottomAlt);

    QCOMPARE(item->layers()->rawValue().toInt(), altitudes.count());
    QCOMPARE(item->topFlightAlt(), top);
    QCOMPARE(item->bottomFlightAlt(), bottom);

    // Each layer's first orbit waypoint is followed by the trigger start: its altitude is the layer's.
    QObject parent;
    const QList<MissionItem*> items = _missionItems(item.get(), &parent);
    QList<double> flown;
    // Starts at 1 because the loop looks back one item. Only trigger starts carry 1 in param3; the
    // stops carry 0, so each layer adds one altitude and the list keeps the order in which the
    // layers are flown.
    for (int i = 1; i < items.count(); i++) {
        if (items[i]->command() == MAV_CMD_DO_SET_CAM_TRIGG_DIST && items[i]->param3() == 1) {
            flown.append(items[i - 1]->param7());
        }
    }
    QCOMPARE(flown, altitudes);
}

void TestStructureScanComplexItem::missionItems()
{
    std::unique_ptr<StructureScanComplexItem> item(_newItem(10, 10, 25));
    item->structurePolygon()->appendVertices(square(40, true));
    item->structureHeight()->setRawValue(100.0);
    item->scanBottomAlt()->setRawValue(50.0);
    item->entranceAlt()->setRawValue(60.0);
    item->setSequenceNumber(7);
    QCOMPARE(item->layers()->rawValue().toInt(), 5);

    QObject parent;
    const QList<MissionItem*> items = _missionItems(item.get(), &parent);
    // Each layer takes 7 items: 5 waypoints, as the first corner is flown again to close the
    // orbit, plus a trigger start and a trigger stop. The other 4 are the entry, the camera
    // target, its release and the exit.
    QCOMPARE(items.count(), 39);                            // (4 + 3) x 5 + 4
    // Numbers run without gaps from the item's own: 39 items from 7 end at 45. The next mission
    // item is numbered from this value, so it has to agree with what appendMissionItems produces.
    QCOMPARE(item->lastSequenceNumber(), 7 + 38);
    for (int i = 0; i < items.count(); i++) {
        QCOMPARE(items[i]->sequenceNumber(), 7 + i);
        QVERIFY(items[i]->autoContinue());
        QVERIFY(!items[i]->isCurrentItem());
        QCOMPARE(items[i]->parent(), &parent);
    }

    const QList<QGeoCoordinate> flight = item->flightPolygon()->coordinateList();
    const MissionItem* entry = items.first();
    QCOMPARE(int(entry->command()), int(MAV_CMD_NAV_WAYPOINT));
    QCOMPARE(int(entry->frame()), int(MAV_FRAME_GLOBAL_RELATIVE_ALT));
    // In a MAVLink waypoint param4 is the yaw angle, and NaN leaves the heading unset. A plain 0
    // would ask for north, which is why the test insists on NaN here.
    QVERIFY(std::isnan(entry->param4()));
    QCOMPARE(entry->param5(), flight[0].latitude());
    QCOMPARE(entry->param6(), flight[0].longitude());
    QCOMPARE(entry->param7(), 60.0);

    const MissionItem* roi = items[1];
    QCOMPARE(int(roi->command()), int(MAV_CMD_DO_SET_ROI));
    QCOMPARE(int(roi->frame()), int(MAV_FRAME_GLOBAL_RELATIVE_ALT));
    QCOMPARE(roi->param1(), 3.0);
    // The camera target is the middle of the structure, compared by distance and not by exact
    // values because the corners are computed on a curved earth.
    QVERIFY(QGeoCoordinate(roi->param5(), roi->param6()).distanceTo(kCenter) < 0.1);
    QVERIFY(std::isfinite(roi->param7()));

    // First layer: 5 waypoints round the polygon back to the entry vertex, the trigger start
    // after the first, the trigger stop after the last.
    const int start = 2;
    QCOMPARE(int(items[start]->command()), int(MAV_CMD_NAV_WAYPOINT));
    QCOMPARE(int(items[start + 1]->command()), int(MAV_CMD_DO_SET_CAM_TRIGG_DIST));
    QCOMPARE(int(items[start + 1]->frame()), int(MAV_FRAME_MISSION));
    QCOMPARE(items[start + 1]->param1(), 25.0);
    QCOMPARE(items[start + 1]->param3(), 1.0);
    // Index 3 holds the trigger start, so the remaining orbit waypoints are items 4 to 7. With k =
    // 4 the remainder is 0, which brings the orbit back to the entry vertex. All of them stay at
    // the first layer's altitude, 95.
    for (int k = 1; k <= 4; k++) {
        const MissionItem* waypoint = items[start + 1 + k];
        QCOMPARE(int(waypoint->command()), int(MAV_CMD_NAV_WAYPOINT));
        QCOMPARE(waypoint->param5(), flight[k % 4].latitude());
        QCOMPARE(waypoint->param7(), 95.0);
    }
    const MissionItem* stop = items[start + 6];
    QCOMPARE(int(stop->command()), int(MAV_CMD_DO_SET_CAM_TRIGG_DIST));
    QCOMPARE(stop->param1(), 0.0);
    QCOMPARE(stop->param3(), 0.0);

    const MissionItem* release = items[items.count() - 2];
    QCOMPARE(int(release->command()), int(MAV_CMD_DO_SET_ROI));
    QCOMPARE(int(release->frame()), int(MAV_FRAME_MISSION));
    QCOMPARE(release->param1(), 0.0);
    const MissionItem* exit = items.last();
    QCOMPARE(int(exit->command()), int(MAV_CMD_NAV_WAYPOINT));
    QCOMPARE(exit->param5(), flight[0].latitude());
    QCOMPARE(exit->param7(), 60.0);
}

void TestStructureScanComplexItem::rotateEntryPoint()
{
    std::unique_ptr<StructureScanComplexItem> item(_newItem());
    item->structurePolygon()->appendVertices(square(40, true));
    // Copied once before turning. The loop below compares with this fixed list, so it shows that
    // the entry index moves while the corners keep their order.
    const QList<QGeoCoordinate> flight = item->flightPolygon()->coordinateList();
    QCOMPARE(flight.count(), 4);

    QSignalSpy coordinateSpy(item.get(), &VisualMissionItem::coordinateChanged);
    // Five turns on four corners: the fourth wraps from 3 to 0 and the fifth ends at 1, which
    // leaves the item off its starting vertex for the checks that follow.
    for (int expected : { 1, 2, 3, 0, 1 }) {
        item->rotateEntryPoint();
        QCOMPARE(item->entryVertex(), expected);
        QCOMPARE(item->coordinate(), flight[expected]);
        QCOMPARE(item->exitCoordinate(), flight[expected]);
    }
    QCOMPARE(coordinateSpy.count(), 5);

    // The orbit starts and ends at the new entry vertex.
    QObject parent;
    const QList<MissionItem*> items = _missionItems(item.get(), &parent);
    QCOMPARE(items.first()->param5(), flight[1].latitude());
    // Item 2 is the first orbit waypoint and item 3 the trigger start, so the second corner is
    // item 4. Entry at vertex 1 therefore puts vertex 2 there.
    QCOMPARE(items[2]->param5(), flight[1].latitude());
    QCOMPARE(items[4]->param5(), flight[2].latitude());
    QCOMPARE(items.last()->param5(), flight[1].latitude());

    // The entry vertex is not saved: a loaded item starts at vertex 0.
    QJsonArray saved;
    item->save(saved);
    std::unique_ptr<StructureScanComplexItem> loaded(_newItem());
    QString error;
    QVERIFY2(loaded->load(saved[0].toObject(), 1, error), qPrintable(error));
    QCOMPARE(loaded->entryVertex(), 0);
}

void TestStructureScanComplexItem::flightPolygonOutsideWhateverTheWinding_data()
{
    QTest::addColumn<QList<QGeoCoordinate>>("outline");

    QTest::newRow("clockwise")          << square(40, true);
    QTest::newRow("counter-clockwise")  << square(40, false);
    // An L-shaped outline drawn counter-clockwise (a concave corner).
    const QGeoCoordinate a = kCenter;
    // Runs 60 m east, 30 m north, 30 m back west, 30 m north, 30 m west and home. The inner corner
    // is d, 30 m east and 30 m north of a, where moving the edges outward shortens them instead of
    // lengthening them.
    const QGeoCoordinate b = a.atDistanceAndAzimuth(60, 90);
    const QGeoCoordinate c = b.atDistanceAndAzimuth(30, 0);
    const QGeoCoordinate d = c.atDistanceAndAzimuth(30, 270);
    const QGeoCoordinate e = d.atDistanceAndAzimuth(30, 0);
    const QGeoCoordinate f = e.atDistanceAndAzimuth(30, 270);
    QTest::newRow("concave, counter-clockwise") << QList<QGeoCoordinate>{ a, b, c, d, e, f };
}

void TestStructureScanComplexItem::flightPolygonOutsideWhateverTheWinding()
{
    QFETCH(QList<QGeoCoordinate>, outline);

    std::unique_ptr<StructureScanComplexItem> item(_newItem(15));
    item->structurePolygon()->appendVertices(outline);

    VyrMapPolygon* flight = item->flightPolygon();
    // The flight polygon has one vertex per outline vertex in the same order. The edge check below
    // relies on this when it pairs flight edge i with outline edge i.
    QCOMPARE(flight->count(), outline.count());
    QVERIFY(item->flightPolygonError().isEmpty());
    QVERIFY(flight->area() > item->structurePolygon()->area());
    for (const QGeoCoordinate& vertex : outline) {
        QVERIFY(flight->containsCoordinate(vertex));
    }
    // Every flight edge runs at the scan distance from the structure edge it follows.
    const QList<QGeoCoordinate> orbit = flight->coordinateList();
    for (int i = 0; i < orbit.count(); i++) {
        // The middle of each flight edge is measured, since the ends lie farther off at a corner:
        // at 15 m, a right-angled corner is about 21.2 m from its structure vertex. The remainder
        // pairs the last vertex with the first to close the ring.
        const QGeoCoordinate mid = orbit[i].atDistanceAndAzimuth(orbit[i].distanceTo(orbit[(i + 1) % orbit.count()]) / 2,
                                                                  orbit[i].azimuthTo(orbit[(i + 1) % orbit.count()]));
        const double distance = distanceToSegment(mid, outline[i], outline[(i + 1) % outline.count()]);
        QVERIFY2(qAbs(distance - 15.0) < 0.1, qPrintable(QString::number(distance)));
    }

    // A new scan distance moves the orbit out again on the same side.
    item->cameraCalc()->distanceToSurface()->setRawValue(30.0);
    for (const QGeoCoordinate& vertex : outline) {
        QVERIFY(item->flightPolygon()->containsCoordinate(vertex));
    }
}

void TestStructureScanComplexItem::outlineThatCannotBeOffset()
{
    std::unique_ptr<StructureScanComplexItem> item(_newItem());
    item->setSequenceNumber(3);
    // A vertex in the middle of a straight edge: the two edges at it never meet when moved out.
    const QList<QGeoCoordinate> corners = square(40, true);
    // Halfway up the 40 m west side, between corners 0 and 1. Both edges at this vertex run along
    // one line, so their shifted copies are parallel and have no crossing point.
    const QGeoCoordinate middle = corners[0].atDistanceAndAzimuth(20, 0);
    // The outline's path is announced twice by a bulk append; each rebuild tries the offset.
    QTest::ignoreMessage(QtWarningMsg, "Intersection failed");
    QTest::ignoreMessage(QtWarningMsg, "Intersection failed");
    item->structurePolygon()->appendVertices({ corners[0], middle, corners[1], corners[2], corners[3] });

    QCOMPARE(item->readyForSaveState(), VisualMissionItem::NotReadyForSaveData);
    QVERIFY(!item->flightPolygonError().isEmpty());
    QCOMPARE(item->flightPolygon()->count(), 0);
    QVERIFY(!item->coordinate().isValid());
    QObject parent;
    QVERIFY(_missionItems(item.get(), &parent).isEmpty());
    QCOMPARE(item->lastSequenceNumber(), 3);    // nothing generated, yet the number stays its own: the next item takes 4
    QCOMPARE(item->cameraShots(), 0);
    QCOMPARE(item->complexDistance(), 0.0);

    // Taking the extra vertex out mends it.
    QSignalSpy readySpy(item.get(), &VisualMissionItem::readyForSaveStateChanged);
    // Index 1 is the middle vertex. Removing it leaves the plain square, from which the item
    // recovers by itself: the error text empties, the state turns ready and the full set of 7
    // items per layer plus 4 is generated again.
    item->structurePolygon()->removeVertex(1);
    QVERIFY(item->flightPolygonError().isEmpty());
    QCOMPARE(item->readyForSaveState(), VisualMissionItem::ReadyForSave);
    QVERIFY(readySpy.count() >= 1);
    QCOMPARE(_missionItems(item.get(), &parent).count(), (4 + 3) * item->layers()->rawValue().toInt() + 4);
}

void TestStructureScanComplexItem::cameraShots()
{
    // A 30 m outline 10 m away gives a 50 m square orbit: perimeter 200 m. Three layers.
    std::unique_ptr<StructureScanComplexItem> item(_newItem(10, 10, 30));
    item->structurePolygon()->appendVertices(square(30, true));
    item->structureHeight()->setRawValue(80.0);
    item->scanBottomAlt()->setRawValue(50.0);
    QCOMPARE(item->layers()->rawValue().toInt(), 3);
    // Photos are counted per orbit in whole numbers and then multiplied: 200 / 30 = 6.67 gives 6,
    // times 3 layers is 18. Dividing the whole 600 m at once would give 20.
    QCOMPARE(item->cameraShots(), 18);
    QVERIFY(qAbs(item->complexDistance() - (200.0 * 3 + 30.0)) < 0.5);

    QSignalSpy shotsSpy(item.get(), &StructureScanComplexItem::cameraShotsChanged);
    // A trigger distance of zero gives no shots instead of a division by zero, and the change is
    // announced once.
    item->cameraCalc()->adjustedFootprintSide()->setRawValue(0.0);
    QCOMPARE(item->cameraShots(), 0);
    QCOMPARE(shotsSpy.count(), 1);

    // The photo interval follows the mission's vehicle speed.
    item->cameraCalc()->adjustedFootprintSide()->setRawValue(30.0);
    // Until a flight status arrives there is no speed to divide by, so the interval is 0. At 5 m/s
    // and 30 m between photos it becomes 30 / 5 = 6 s.
    QCOMPARE(item->timeBetweenShots(), 0.0);
    MissionController::MissionFlightStatus_t status;
    status.vehicleSpeed = 5;
    QSignalSpy intervalSpy(item.get(), &StructureScanComplexItem::timeBetweenShotsChanged);
    item->setMissionFlightStatus(status);
    QCOMPARE(intervalSpy.count(), 1);
    QCOMPARE(item->timeBetweenShots(), 6.0);
}

void TestStructureScanComplexItem::flightPathSegments()
{
    // Home is set first, at 400 m, because segments hold altitudes above sea level: home plus the
    // relative altitude. The entrance at 60 thus becomes 460, and the layers at 75, 65 and 55
    // become 475, 465 and 455.
    _plan->missionController()->setPlannedHomePosition(QGeoCoordinate(47.39, 8.54, 400));
    std::unique_ptr<StructureScanComplexItem> item(_newItem(10, 10));
    item->structureHeight()->setRawValue(80.0);
    item->scanBottomAlt()->setRawValue(50.0);
    item->entranceAlt()->setRawValue(60.0);
    item->structurePolygon()->appendVertices(square(40, true));

    // Queued and compressed: nothing inside the change, one rebuild after it.
    QCOMPARE(item->flightPathSegments()->count(), 0);
    const int layers = 3;
    // One segment from the entrance to the first layer, four sides for each of 3 layers, 2 moves
    // between layers and one back to the exit: 1 + 12 + 2 + 1 = 16.
    const int expected = 1 + (layers * 4) + (layers - 1) + 1;
    // The retrying compare runs the event loop until the queued rebuild has happened. A plain
    // compare at this place would still see an empty list.
    QTRY_COMPARE(item->flightPathSegments()->count(), expected);

    auto segment = [&item](int i) { return qobject_cast<FlightPathSegment*>(item->flightPathSegments()->get(i)); };
    // Segment 0 climbs from the entrance, 1 to 4 are the first orbit, 5 goes down to the second
    // layer and 15 returns to the exit. The item is left at its default direction, which starts
    // from the top.
    QCOMPARE(segment(0)->coord1AMSLAlt(), 460.0);
    QCOMPARE(segment(0)->coord2AMSLAlt(), 475.0);
    QCOMPARE(segment(1)->coord1AMSLAlt(), 475.0);
    QCOMPARE(segment(5)->coord1AMSLAlt(), 475.0);      // climb ... descend to the second layer
    QCOMPARE(segment(5)->coord2AMSLAlt(), 465.0);
    QCOMPARE(segment(expected - 1)->coord1AMSLAlt(), 455.0);
    QCOMPARE(segment(expected - 1)->coord2AMSLAlt(), 460.0);
    // The lowest point is the last layer at 455, not the entrance at 460, so both limits come from
    // the layers here.
    QCOMPARE(item->minAMSLAltitude(), 455.0);
    QCOMPARE(item->maxAMSLAltitude(), 475.0);
    QCOMPARE(item->amslEntryAlt(), 460.0);
}

void TestStructureScanComplexItem::noPlannedHome()
{
    std::unique_ptr<StructureScanComplexItem> item(_newItem(10, 10));
    item->entranceAlt()->setRawValue(60.0);
    item->structurePolygon()->appendVertices(square(40, true));
    QVERIFY(!_plan->missionController()->plannedHomePosition().isValid());

    // With no home altitude, heights above sea level are unknown and are given as NaN, not as a
    // number that looks real. The segments are still built, so the path can be shown without its
    // heights.
    QVERIFY(std::isnan(item->amslEntryAlt()));
    QVERIFY(std::isnan(item->minAMSLAltitude()));
    QTRY_VERIFY(item->flightPathSegments()->count() > 0);
    QVERIFY(std::isnan(qobject_cast<FlightPathSegment*>(item->flightPathSegments()->get(0))->coord1AMSLAlt()));

    // The generated items use relative altitudes and do not need home.
    QObject parent;
    const QList<MissionItem*> items = _missionItems(item.get(), &parent);
    QCOMPARE(items.first()->param7(), 60.0);
    for (const MissionItem* missionItem : items) {
        QVERIFY(std::isfinite(missionItem->param7()));
    }
}

void TestStructureScanComplexItem::clearedOutline()
{
    std::unique_ptr<StructureScanComplexItem> item(_newItem());
    item->structurePolygon()->appendVertices(square(40, true));
    QVERIFY(item->coordinate().isValid());
    QVERIFY(item->boundingCube()->pointNW.latitude() > kCenter.latitude());
    QVERIFY(!item->isIncomplete());
    QCOMPARE(item->readyForSaveState(), VisualMissionItem::ReadyForSave);

    item->structurePolygon()->clear();
    QCOMPARE(item->flightPolygon()->count(), 0);
    // The empty cube is turned inside out: its north-west corner has the southernmost latitude and
    // easternmost longitude, and the south-east corner the reverse, so it encloses no point. Code
    // that reads the cube has to expect these values when there is no outline.
    QCOMPARE(item->boundingCube()->pointNW, QGeoCoordinate(-90, 180, 100000));
    QCOMPARE(item->boundingCube()->pointSE, QGeoCoordinate(90, -180, 0));
    QVERIFY(!item->coordinate().isValid());
    QVERIFY(!item->exitCoordinate().isValid());
    QCOMPARE(item->readyForSaveState(), VisualMissionItem::NotReadyForSaveData);
    QCOMPARE(item->cameraShots(), 0);
    QCOMPARE(item->complexDistance(), 0.0);
    QObject parent;
    QVERIFY(_missionItems(item.get(), &parent).isEmpty());
}

void TestStructureScanComplexItem::gimbalPitchFollowsCamera()
{
    std::unique_ptr<StructureScanComplexItem> item(_newItem());
    item->gimbalPitch()->setRawValue(-45.0);
    // Moves from the manual camera to the custom one. That switch sets the pitch back to 0, so a
    // pitch entered for the manual camera, here -45, does not carry over.
    item->cameraCalc()->cameraName()->setRawValue(item->cameraCalc()->xlatCustomCameraName());
    QVERIFY(!item->cameraCalc()->isManualCamera());
    QCOMPARE(item->gimbalPitch()->rawValue().toDouble(), 0.0);
}

void TestStructureScanComplexItem::saveAndLoad()
{
    std::unique_ptr<StructureScanComplexItem> item(_newItem(12, 8, 20));
    item->structurePolygon()->appendVertices(square(40, false));
    item->structureHeight()->setRawValue(70.0);
    item->scanBottomAlt()->setRawValue(30.0);
    item->entranceAlt()->setRawValue(55.0);
    item->gimbalPitch()->setRawValue(-20.0);
    item->startFromTop()->setRawValue(false);
    QVERIFY(item->dirty());
    // A camera edit alone changes the generated mission too: the plan has unsaved changes.
    item->setDirty(false);
    item->cameraCalc()->distanceToSurface()->setRawValue(12.5);
    QVERIFY(item->dirty());
    item->cameraCalc()->distanceToSurface()->setRawValue(12.0);
    item->setDirty(false);
    const QGeoCoordinate moved = item->structurePolygon()->vertexCoordinate(0).atDistanceAndAzimuth(1, 200);
    item->structurePolygon()->adjustVertex(0, moved);
    QVERIFY(item->dirty());
    item->structurePolygon()->adjustVertex(0, square(40, false).first());

    QJsonArray saved;
    item->save(saved);
    QCOMPARE(saved.count(), 1);
    const QJsonObject object = saved[0].toObject();
    QCOMPARE(object[QStringLiteral("version")].toInt(), 3);
    QCOMPARE(object[QStringLiteral("type")].toString(), QStringLiteral("ComplexItem"));
    QCOMPARE(object[QStringLiteral("complexItemType")].toString(), QStringLiteral("StructureScan"));
    // 70 - 30 = 40 m at a layer height of 8 gives 5 layers. The value is derived from the other
    // settings but written to the file as well.
    QCOMPARE(object[QStringLiteral("Layers")].toInt(), 5);
    QCOMPARE(object[QStringLiteral("polygon")].toArray().count(), 4);
    QVERIFY(object[QStringLiteral("CameraCalc")].isObject());

    // Built directly and not through _newItem, so the camera values compared below can only have
    // come from the saved object.
    std::unique_ptr<StructureScanComplexItem> loaded(new StructureScanComplexItem(_plan, false, QString()));
    QString error;
    QVERIFY2(loaded->load(object, 9, error), qPrintable(error));
    QCOMPARE(loaded->sequenceNumber(), 9);
    QCOMPARE(loaded->structureHeight()->rawValue().toDouble(), 70.0);
    QCOMPARE(loaded->scanBottomAlt()->rawValue().toDouble(), 30.0);
    QCOMPARE(loaded->entranceAlt()->rawValue().toDouble(), 55.0);
    QCOMPARE(loaded->gimbalPitch()->rawValue().toDouble(), -20.0);
    QCOMPARE(loaded->startFromTop()->rawValue().toBool(), false);
    QCOMPARE(loaded->layers()->rawValue().toInt(), 5);
    QCOMPARE(loaded->cameraCalc()->distanceToSurface()->rawValue().toDouble(), 12.0);
    QCOMPARE(loaded->structurePolygon()->coordinateList(), item->structurePolygon()->coordinateList());

    // The loaded item flies what the saved one flew.
    QObject parent;
    const QList<MissionItem*> before = _missionItems(item.get(), &parent);
    const QList<MissionItem*> after  = _missionItems(loaded.get(), &parent);
    QCOMPARE(after.count(), before.count());
    for (int i = 0; i < before.count(); i++) {
        QCOMPARE(int(after[i]->command()), int(before[i]->command()));
        QCOMPARE(after[i]->param5(), before[i]->param5());
        QCOMPARE(after[i]->param7(), before[i]->param7());
    }
}

void TestStructureScanComplexItem::loadErrors_data()
{
    // The change column is a JSON object laid over a valid saved item, where null stands for
    // removing the key. The message column is text that the error must contain.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("message");

    QTest::newRow("version 2")          << R"({"version": 2})" << "StructureScan version 2 not supported";
    QTest::newRow("other kind")         << R"({"complexItemType": "survey"})" << "does not support loading this complex mission item type: ComplexItem:survey";
    QTest::newRow("not a complex item") << R"({"type": "SimpleItem"})" << "does not support loading this complex mission item type: SimpleItem:StructureScan";
    QTest::newRow("no layers")          << R"({"Layers": null})" << "Layers";
    QTest::newRow("start flag a number") << R"({"StartFromTop": 1})" << "StartFromTop";
    // The first point has one number instead of two. Its message is empty, and every string
    // contains the empty string, so for this row the test asks only for a failure with some error
    // text.
    QTest::newRow("bad polygon")        << R"({"polygon": [[47.1], [47.2, 8.5]]})" << "";
}

void TestStructureScanComplexItem::loadErrors()
{
    QFETCH(QString, change);
    QFETCH(QString, message);

    std::unique_ptr<StructureScanComplexItem> item(_newItem());
    item->structurePolygon()->appendVertices(square(40, true));
    QJsonArray saved;
    item->save(saved);
    QJsonObject object = saved[0].toObject();
    const QJsonObject changes = QJsonDocument::fromJson(change.toUtf8()).object();
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (it.value().isNull()) {
            object.remove(it.key());
        } else {
            object[it.key()] = it.value();
        }
    }

    std::unique_ptr<StructureScanComplexItem> loaded(_newItem());
    // The target already has an outline of its own, so the count of 0 below shows that a failed
    // load cleared it, and not that it was empty from the start.
    loaded->structurePolygon()->appendVertices(square(20, true));
    QString error;
    QVERIFY(!loaded->load(object, 1, error));
    QVERIFY(!error.isEmpty());
    QVERIFY2(error.contains(message), qPrintable(error));
    // These two rows fail in the check of keys and their types. What becomes of the old outline in
    // that case is left unchecked.
    if (message != QLatin1String("Layers") && message != QLatin1String("StartFromTop")) {
        // A failure after the key check leaves no outline behind.
        QCOMPARE(loaded->structurePolygon()->count(), 0);
    }
}

void TestStructureScanComplexItem::insertedAndLoadedThroughMissionController()
{
    _plan->start();
    MissionController* missionController = _plan->missionController();
    auto* inserted = qobject_cast<StructureScanComplexItem*>(
        missionController->insertComplexMissionItem(MissionController::structureScanComplexItemName(), kCenter, -1));
    QVERIFY(inserted);
    QVERIFY(inserted->wizardMode());
    QCOMPARE(inserted->readyForSaveState(), VisualMissionItem::NotReadyForSaveData);
    QCOMPARE(inserted->patternName(), MissionController::structureScanComplexItemName());
    QCOMPARE(inserted->mapVisualQML(), QStringLiteral("StructureScanMapVisual.qml"));

    // Drawing the outline ends the wizard.
    inserted->structurePolygon()->appendVertices(square(40, true));
    QVERIFY(!inserted->wizardMode());
    QCOMPARE(inserted->readyForSaveState(), VisualMissionItem::ReadyForSave);

    // A mission with a structure scan and a waypoint after it: the waypoint is numbered after
    // the scan's last item.
    missionController->insertSimpleMissionItem(kCenter.atDistanceAndAzimuth(200, 0), -1);
    QJsonObject saved;
    missionController->save(saved);

    // A second plan, so that the loaded mission shares no items with the first. Its owner is local
    // and deletes it when the test returns, before cleanup tears down the fixture both plans
    // depend on.
    PlanMasterController* other = newPlanForVehicle(_fixture.toolbox(), MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    std::unique_ptr<PlanMasterController> otherOwner(other);
    other->start();
    QString error;
    QVERIFY2(other->missionController()->load(saved, error), qPrintable(error));
    QmlObjectListModel* visualItems = other->missionController()->visualItems();
    // Settings item first, the waypoint last; the camera section's own commands may stand between.
    QVERIFY(visualItems->count() >= 3);
    StructureScanComplexItem* loaded = nullptr;
    int scanIndex = -1;
    // The cast gives null for other kinds of item, and the loop ends at the first scan with
    // scanIndex at its place. The scan has to be second from the end, followed directly by the
    // waypoint.
    for (int i = 0; i < visualItems->count() && !loaded; i++) {
        loaded = qobject_cast<StructureScanComplexItem*>(visualItems->get(i));
        scanIndex = i;
    }
    QVERIFY(loaded);
    QCOMPARE(scanIndex, visualItems->count() - 2);
    QCOMPARE(loaded->structurePolygon()->count(), 4);
    QCOMPARE(loaded->structurePolygon()->coordinateList(), inserted->structurePolygon()->coordinateList());
    QCOMPARE(loaded->sequenceNumber(), inserted->sequenceNumber());
    // Shows that the scan reserves numbers for all the items it generates: the waypoint takes the
    // number after the scan's last one, not the number after its first.
    QCOMPARE(visualItems->value<VisualMissionItem*>(scanIndex + 1)->sequenceNumber(), loaded->lastSequenceNumber() + 1);
}

void TestStructureScanComplexItem::fromShapeFile_data()
{
    QTest::addColumn<bool>("readable");
    QTest::newRow("counter-clockwise KML outline")  << true;
    QTest::newRow("missing file")                   << false;
}

void TestStructureScanComplexItem::fromShapeFile()
{
    QFETCH(bool, readable);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("outline.kml"));
    const QList<QGeoCoordinate> outline = square(40, false);
    if (readable) {
        QString coordinates;
        // KML wants a closed ring, so the first corner is written again at the end: 5 points in
        // the file, but 4 vertices in the loaded polygon. KML also puts longitude before latitude.
        // Nine decimals keep each corner to about a tenth of a millimetre.
        for (const QGeoCoordinate& vertex : outline + QList<QGeoCoordinate>{ outline.first() }) {
            coordinates += QStringLiteral("%1,%2,0 ").arg(vertex.longitude(), 0, 'f', 9).arg(vertex.latitude(), 0, 'f', 9);
        }
        // The file object lives only in this block, and its destructor closes and flushes it. The
        // item constructed below therefore reads the complete text.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><Placemark><Polygon>"
                                  "<outerBoundaryIs><LinearRing><coordinates>%1</coordinates></LinearRing></outerBoundaryIs>"
                                  "</Polygon></Placemark></Document></kml>\n").arg(coordinates).toUtf8());
    }

    StructureScanComplexItem item(_plan, false, path);
    // Reading the outline in the constructor is not a user edit, so neither the item nor its
    // polygon may come out marked as changed, whether the file could be read or not.
    QVERIFY(!item.dirty());
    QVERIFY(!item.structurePolygon()->dirty());
    if (!readable) {
        QCOMPARE(item.structurePolygon()->count(), 0);
        // A file that cannot be read is reported once to the user and leaves an item without an
        // outline, which is not ready to be saved.
        QCOMPARE(_fixture.feedback.messages.count(), 1);
        QCOMPARE(item.readyForSaveState(), VisualMissionItem::NotReadyForSaveData);
        return;
    }
    QCOMPARE(item.structurePolygon()->count(), 4);
    for (const QGeoCoordinate& vertex : outline) {
        QVERIFY(item.flightPolygon()->containsCoordinate(vertex));
    }
    QVERIFY(item.flightPolygon()->area() > item.structurePolygon()->area());

    // Inserted into a mission from the file, the scan has its outline already: the wizard, which
    // every new pattern starts in, ends at once and the scan is ready.
    _plan->start();
    auto* inserted = qobject_cast<StructureScanComplexItem*>(
        _plan->missionController()->insertComplexMissionItemFromKMLOrSHP(MissionController::structureScanComplexItemName(), path, -1, true));
    QVERIFY(inserted);
    QCOMPARE(inserted->structurePolygon()->count(), 4);
    QVERIFY(!inserted->wizardMode());
    QCOMPARE(inserted->readyForSaveState(), VisualMissionItem::ReadyForSave);
    // Without an outline the wizard stays on.
    std::unique_ptr<StructureScanComplexItem> empty(_newItem());
    empty->setWizardMode(true);
    QVERIFY(empty->wizardMode());
}

void TestStructureScanComplexItem::qmlLoadsWithoutWarnings_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("editor")     << "StructureScanEditor.qml";
    QTest::newRow("map visual") << "StructureScanMapVisual.qml";
}

namespace {
// Shared by the two QML tests, since a message handler is a plain function and cannot carry state
// of its own. Each test must clear the list before it installs the handler.
QStringList qmlWarnings;
QtMessageHandler previousHandler = nullptr;
void captureWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg) {
        qmlWarnings.append(message);
    }
    // Passes messages on, so that Qt Test still sees the warnings this handler records; debug
    // messages stop here.
    if (previousHandler && type != QtDebugMsg) {
        previousHandler(type, context, message);
    }
}
} // namespace

void TestStructureScanComplexItem::qmlLoadsWithoutWarnings()
{
    QFETCH(QString, file);

    // The types have to be registered before the engine loads a component that imports them. The
    // item is declared ahead of the engine and the created objects, so it is destroyed after them
    // and their bindings do not outlive it.
    vyrRegisterQmlTypes(nullptr, _fixture.toolbox());
    std::unique_ptr<StructureScanComplexItem> item(_newItem());
    item->setWizardMode(true);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qml"));
    qmlWarnings.clear();
    previousHandler = qInstallMessageHandler(captureWarnings);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qml/") + file));
    std::unique_ptr<QObject> object(component.createWithInitialProperties({ { QStringLiteral("missionItem"), QVariant::fromValue<QObject*>(item.get()) } }));
    QCoreApplication::processEvents();
    // Drawing the outline, current item, tab and start changes re-evaluate every binding. On the
    // map the outline is drawn by clicks while the item is in its wizard.
    if (object && file.contains(QLatin1String("MapVisual"))) {
        const QList<QGeoCoordinate> corners = square(40, true);
        for (int i = 0; i < 3; i++) {
            QVERIFY(item->wizardMode());
            QVERIFY(QMetaObject::invokeMethod(object.get(), "mapClicked", Q_ARG(QVariant, QVariant::fromValue(corners[i]))));
        }
        QCOMPARE(item->structurePolygon()->count(), 3);     // the wizard ends with the third vertex
        QVERIFY(!item->wizardMode());
        QVERIFY(QMetaObject::invokeMethod(object.get(), "mapClicked", Q_ARG(QVariant, QVariant::fromValue(corners[3]))));
        QCOMPARE(item->structurePolygon()->count(), 3);     // then clicks no longer add vertices
        // Empties the triangle left by the clicks, so that both rows go on with the full square
        // and not with seven vertices.
        item->structurePolygon()->clear();
    }
    item->structurePolygon()->appendVertices(square(40, true));
    item->setIsCurrentItem(true);
    item->startFromTop()->setRawValue(false);
    item->rotateEntryPoint();
    QCoreApplication::processEvents();
    item->structurePolygon()->clear();
    QCoreApplication::processEvents();
    // Creates the component once more without a mission item. It happens while warnings are still
    // captured, so a binding that does not cope with a missing item fails the test.
    std::unique_ptr<QObject> empty(component.createWithInitialProperties({ { QStringLiteral("missionItem"), QVariant() } }));
    qInstallMessageHandler(previousHandler);
    QVERIFY2(object, qPrintable(component.errorString()));
    QVERIFY(empty);
    QVERIFY2(qmlWarnings.isEmpty(), qPrintable(qmlWarnings.join('\n')));
    // The two properties differ in form: the editor is given as a full resource address, the map
    // visual as a bare file name.
    if (file.contains(QLatin1String("Editor"))) {
        QCOMPARE(item->editorQml(), QStringLiteral("qrc:/qml/") + file);
    } else {
        QCOMPARE(item->mapVisualQML(), file);
    }
}

void TestStructureScanComplexItem::editedOnAMap()
{
    // A map that needs no tile service; the visual is put on it as the plan view does.
    static const char* kMapQml =
        "import QtQuick 2.15\n"
        "import QtLocation 5.15\n"
        "import QtPositioning 5.15\n"
        "Map {\n"
        "    id: map\n"
        "    width: 400; height: 400\n"
        "    plugin: Plugin { name: 'itemsoverlay' }\n"
        "    center: QtPositioning.coordinate(47.3977, 8.5456)\n"
        "    zoomLevel: 16\n"
        "    function show(item) {\n"
        "        var component = Qt.createComponent('qrc:/qml/StructureScanMapVisual.qml')\n"
        "        var visual = component.createObject(map, { missionItem: item, map: map })\n"
        "        map.addMapItemGroup(visual)\n"
        "        return visual\n"
        "    }\n"
        "    function count(name) {\n"
        "        var n = 0\n"
        "        for (var i = 0; i < mapItems.length; i++) { if (mapItems[i].objectName === name) n++ }\n"
        "        return n\n"
        "    }\n"
        "}\n";

    vyrRegisterQmlTypes(nullptr, _fixture.toolbox());
    std::unique_ptr<StructureScanComplexItem> item(_newItem());
    item->structurePolygon()->appendVertices(square(40, true));
    item->setIsCurrentItem(true);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qml"));
    QQuickWindow window;
    QQmlComponent component(&engine);
    component.setData(kMapQml, QUrl(QStringLiteral("qrc:/test/StructureScanMap.qml")));
    std::unique_ptr<QObject> map(component.create());
    QVERIFY2(map, qPrintable(component.errorString()));
    // The map is an item and needs a window to belong to. The window is declared earlier, so it is
    // destroyed after the map.
    qobject_cast<QQuickItem*>(map.get())->setParentItem(window.contentItem());
    qmlWarnings.clear();
    previousHandler = qInstallMessageHandler(captureWarnings);
    QVariant visual;
    // The QML function creates the visual as a child of the map and adds it to the map as an item
    // group, then hands it back. An invalid result means the visual did not load, which is checked
    // once the handler is restored.
    QMetaObject::invokeMethod(map.get(), "show", Q_RETURN_ARG(QVariant, visual), Q_ARG(QVariant, QVariant::fromValue<QObject*>(item.get())));
    QCoreApplication::processEvents();
    // Counts the map's items by object name, so the handles in the visual must keep the names used
    // here. Counts are stored now and compared later: a failing check returns at once and would
    // leave the capturing handler installed for later tests.
    auto count = [&map](const char* name) {
        QVariant n;
        QMetaObject::invokeMethod(map.get(), "count", Q_RETURN_ARG(QVariant, n), Q_ARG(QVariant, QString::fromLatin1(name)));
        return n.toInt();
    };

    // While current: a drag handle per vertex and a split handle per edge. The new vertex of a
    // split stands on the straight edge, so there is no flight path until it is moved.
    const int vertexHandles = count("outlineVertexHandle");
    const int splitHandles  = count("outlineSplitHandle");
    item->structurePolygon()->splitPolygonSegment(0);
    QCoreApplication::processEvents();
    // The split itself causes this warning, so it is taken out of the list. The text must match in
    // full, and other warnings stay and fail the test.
    qmlWarnings.removeAll(QStringLiteral("Intersection failed"));
    const bool splitNotFlyable = !item->flightPolygonError().isEmpty();
    // Vertex 1 is the new one, in the middle of the west side. Moving it 5 m west pushes it
    // outward, so its two edges are no longer in line and can be offset again.
    item->structurePolygon()->adjustVertex(1, item->structurePolygon()->vertexCoordinate(1).atDistanceAndAzimuth(5, 270));
    const bool movedFlyable = item->flightPolygonError().isEmpty();
    const int vertexHandlesAfterSplit = count("outlineVertexHandle");
    const int splitHandlesAfterSplit  = count("outlineSplitHandle");
    item->setIsCurrentItem(false);
    QCoreApplication::processEvents();
    const int vertexHandlesNotCurrent = count("outlineVertexHandle");
    const int splitHandlesNotCurrent  = count("outlineSplitHandle");
    qInstallMessageHandler(previousHandler);

    QVERIFY(visual.value<QObject*>());
    QVERIFY2(qmlWarnings.isEmpty(), qPrintable(qmlWarnings.join('\n')));
    QCOMPARE(vertexHandles, 4);
    QCOMPARE(splitHandles, 4);
    QVERIFY(splitNotFlyable);
    QVERIFY(movedFlyable);
    // Splitting one side of the square leaves five corners and five sides, hence five handles of
    // each kind. An item that is not current shows none.
    QCOMPARE(vertexHandlesAfterSplit, 5);
    QCOMPARE(splitHandlesAfterSplit, 5);
    QCOMPARE(vertexHandlesNotCurrent, 0);
    QCOMPARE(splitHandlesNotCurrent, 0);
    // The visual goes first, while the map, the engine and the mission item it is bound to still
    // exist.
    delete visual.value<QObject*>();
}

// Provides main with an application object and runs the class. The include after it brings in the
// generated meta-object code, which a Q_OBJECT class declared in a source file needs in order to
// link.
QTEST_MAIN(TestStructureScanComplexItem)
#include "tst_StructureScanComplexItem.moc"
