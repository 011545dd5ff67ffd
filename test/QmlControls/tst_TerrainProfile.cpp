/*
 * Checks the vertices, colours, altitude limits and signals that TerrainProfile derives from a
 * mission against numbers worked out by hand. init() sets up a new plan, item list and profile,
 * 500 wide and 200 high, for each test or data row, and cleanup() takes them down in reverse. A
 * test adds legs with _addLeg(), sets the mission distance and mostly the altitude limits itself,
 * and draws with _redraw(), which polishes first and then builds the nodes. vertices() reads the
 * result back. The y axis points down, so a higher altitude has a smaller y.
 */
#include "ComplexMissionItem.h"
#include "FlightPathSegment.h"
#include "MissionController.h"
#include "MissionItem.h"
#include "PlanItemTestSupport.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "TerrainProfile.h"
#include "ToolboxTestFixture.h"
#include "VehicleTestFixture.h"
#include "VisualMissionItem.h"

#include <QJsonArray>
#include <QSGFlatColorMaterial>
#include <QSGGeometryNode>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// What every plan item must answer; the profile reads none of it.
#define TEST_VISUAL_ITEM_OVERRIDES                                                                   \
    bool            dirty() const override                      { return false; }                   \
    bool            isStandaloneCoordinate() const override     { return false; }                   \
    bool            specifiesCoordinate() const override        { return true; }                    \
    bool            specifiesAltitudeOnly() const override      { return false; }                   \
    QString         commandDescription() const override         { return QStringLiteral("Test"); }  \
    QString         commandName() const override                { return QStringLiteral("Test"); }  \
    QString         abbreviation() const override               { return QString(); }               \
    QGeoCoordinate  coordinate() const override                 { return QGeoCoordinate(); }        \
    QGeoCoordinate  exitCoordinate() const override             { return QGeoCoordinate(); }        \
    double          amslEntryAlt() const override               { return 0; }                       \
    double          amslExitAlt() const override                { return 0; }                       \
    int             sequenceNumber() const override             { return 1; }                       \
    double          specifiedFlightSpeed() override             { return qQNaN(); }                 \
    double          specifiedGimbalYaw() override               { return qQNaN(); }                 \
    double          specifiedGimbalPitch() override             { return qQNaN(); }                 \
    bool            exitCoordinateSameAsEntry() const override  { return false; }                   \
    void            setDirty(bool) override                     {}                                  \
    void            setCoordinate(const QGeoCoordinate&) override {}                                \
    void            setSequenceNumber(int) override             {}                                  \
    int             lastSequenceNumber() const override         { return 1; }                       \
    void            save(QJsonArray&) override                  {}                                  \
    QString         mapVisualQML() const override               { return QString(); }               \
    void            appendMissionItems(QList<MissionItem*>&, QObject*) override {}                  \
    void            applyNewAltitude(double) override           {}                                  \
    double          additionalTimeDelay() const override        { return 0; }

/// A plan item that only has the leg to the next item.
class TestItem : public VisualMissionItem
{
public:
    // The item starts without a leg; a test assigns simpleFlightPathSegment before inserting it
    // into the list.
    explicit TestItem(PlanMasterController* masterController) : VisualMissionItem(masterController, false) {}
    bool isSimpleItem() const override { return true; }
    TEST_VISUAL_ITEM_OVERRIDES
};

/// A pattern with a length of its own and, optionally, segments of its own.
class TestPattern : public ComplexMissionItem
{
public:
    TestPattern(PlanMasterController* masterController, double distance)
        : ComplexMissionItem(masterController, false), _distance(distance) {}
    bool isSimpleItem() const override { return false; }
    TEST_VISUAL_ITEM_OVERRIDES

    QString patternName() const override                        { return QStringLiteral("Test pattern"); }
    double  minAMSLAltitude() const override                    { return 0; }
    double  maxAMSLAltitude() const override                    { return 0; }
    // The length given to the constructor. It moves later legs to the right when the pattern has
    // no segments of its own.
    double  complexDistance() const override                    { return _distance; }
    bool    load(const QJsonObject&, int, QString&) override    { return true; }
    double  greatestDistanceTo(const QGeoCoordinate&) const override { return 0; }

private:
    double _distance;
};

const QGeoCoordinate kStart(47.1234, 8.5432);

// A copied point, so that a test can keep results after the node's geometry has been refilled or
// deleted.
struct Vertex {
    float x;
    float y;
};

// The child index is one of TerrainProfile's node constants. The cast is unchecked: it relies on
// the child being a geometry node whose vertices are plain 2D points. An empty geometry gives an
// empty list.
QList<Vertex> vertices(QSGNode* root, int child)
{
    auto* node = static_cast<QSGGeometryNode*>(root->childAtIndex(child));
    QList<Vertex> list;
    const QSGGeometry::Point2D* points = node->geometry()->vertexDataAsPoint2D();
    for (int i = 0; i < node->geometry()->vertexCount(); i++) {
        list.append({ points[i].x, points[i].y });
    }
    return list;
}

bool near(double a, double b)
{
    // Vertices are stored as floats while expectations are computed in double, so exact equality
    // would fail on values such as 183.333. A thousandth of a pixel is far more than that rounding
    // and far less than anything visible.
    return std::fabs(a - b) < 1e-3;
}

} // namespace

/// The terrain profile's scene-graph nodes, built directly (no window, no GPU) from a mission of
/// test items whose flight path segments get scripted terrain heights.
class TerrainProfileTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void oneGenericSegment();
    void verticalMargin_data();
    void verticalMargin();
    void segmentWithoutHeightsAlongBottom();
    void terrainFrameFollowsTerrain();
    void patternWithoutSegmentsShiftsLaterLegs();
    void patternSegmentsAndCollisionDrawnRed();
    void nodesAreReused();
    void noScaleDrawsNothing();
    void renderThreadOnlyBuildsNodes();

private:
    /// A segment of length metres at the running end of the mission, answered with heights.
    FlightPathSegment* _addLeg(VisualMissionItem* item, FlightPathSegment::SegmentType type, double length, double alt1,
                               double alt2, const QList<double>& heights, double spacing, double finalSpacing);
    QSGNode* _redraw(QSGNode* old = nullptr);

    VehicleTestFixture                          _fixture;
    // A raw pointer deleted in cleanup(), since its lifetime has to end between that of the
    // profile and that of the fixture.
    PlanMasterController*                       _plan = nullptr;
    std::unique_ptr<FakeTerrainAnswerSource>    _terrain;
    QmlObjectListModel*                         _items = nullptr;
    std::unique_ptr<TerrainProfile>             _profile;
    // Owns the node tree, because there is no window here whose scene graph would delete it.
    std::unique_ptr<QSGNode>                    _root;
};

void TerrainProfileTest::initTestCase()
{
    ToolboxTestFixture::initTestProcess(QStringLiteral("TerrainProfileTest"));
}

void TerrainProfileTest::init()
{
    _fixture.setUp();
    // Has to exist before the first segment is created: _addLeg() looks for the segment's terrain
    // request in this object.
    _terrain.reset(new FakeTerrainAnswerSource);
    _plan  = newPlanForVehicle(_fixture.toolbox(), MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    _items = new QmlObjectListModel(_plan);
    _plan->missionController()->setVisualItems(_items);
    _profile.reset(new TerrainProfile);
    // The horizontal scale is the visible width divided by the mission distance, so a mission of
    // 100 m is drawn at 5 pixels per metre.
    _profile->setVisibleWidth(500);
    _profile->setHeight(200);
    _profile->setMissionController(_plan->missionController());
}

void TerrainProfileTest::cleanup()
{
    _root.reset();
    // The profile was given the plan's mission controller, so it goes before the plan does.
    _profile.reset();
    delete _plan;
    _plan = nullptr;
    _terrain.reset();
    _fixture.tearDown();
}

// The caller still has to attach the returned segment to an item. Creating the segment and
// answering its terrain request belong together, as the answer goes to whichever request came
// last. An empty list of heights is delivered as a failed query.
FlightPathSegment* TerrainProfileTest::_addLeg(VisualMissionItem* item, FlightPathSegment::SegmentType type, double length,
                                               double alt1, double alt2, const QList<double>& heights, double spacing,
                                               double finalSpacing)
{
    // Starting points are 1000 m apart to the east, by the number of items already inserted, while
    // each leg runs north. The legs do not join up on the map; the tests expect the profile to
    // line them up by length alone.
    const QGeoCoordinate from = kStart.atDistanceAndAzimuth(_items->count() * 1000.0, 90);
    auto* segment = new FlightPathSegment(type, from, alt1, from.atDistanceAndAzimuth(length, 0), alt2, true, item);
    TerrainPathHeights path;
    path.heights              = heights;
    path.distanceBetween      = spacing;
    path.finalDistanceBetween = finalSpacing;
    // Building the segment above has just queued its request, hence the last index.
    _terrain->answerPath(_terrain->pathRequests.count() - 1, !heights.isEmpty(), path);
    return segment;
}

QSGNode* TerrainProfileTest::_redraw(QSGNode* old)
{
    // As the window does it: a polish on the GUI thread, then the nodes on the render thread.
    _profile->updatePolish();
    QSGNode* root = _profile->updatePaintNode(old, nullptr);
    // When the old root is reused, _root already owns it, and resetting a unique_ptr to its own
    // pointer would delete the tree that is about to be returned. A different root replaces and
    // frees the previous one.
    if (root != _root.get()) {
        _root.reset(root);
    }
    return root;
}

void TerrainProfileTest::oneGenericSegment()
{
    auto* item = new TestItem(_plan);
    // Five heights 25 m apart cover the 100 m from end to end.
    item->simpleFlightPathSegment = _addLeg(item, FlightPathSegment::SegmentTypeGeneric, 100, 100, 150, { 20, 20, 20, 20, 20 }, 25, 25);
    _items->insert(_items->count(), item);
    MissionController* mission = _plan->missionController();
    mission->setMissionDistance(100);
    mission->setMinAMSLAltitude(100);
    mission->setMaxAMSLAltitude(150);

    QSignalSpy ppmSpy(_profile.get(), &TerrainProfile::pixelsPerMeterChanged);
    QSGNode* root = _redraw();
    // All four child nodes exist even when some of them have nothing to draw.
    QCOMPARE(root->childCount(), 4);
    // Lowest terrain 20, highest altitude 150: margin 13.
    QCOMPARE(_profile->minAMSLAlt(), 7.0);
    // The margin is a tenth of the span from 20 to 150, so the limits are 20 - 13 = 7 and 150 + 13
    // = 163.
    QCOMPARE(_profile->maxAMSLAlt(), 163.0);
    QCOMPARE(_profile->pixelsPerMeter(), 5.0);
    QCOMPARE(_profile->width(), 500.0);
    QCOMPARE(ppmSpy.count(), 1);

    // Maps the 156 m between the limits onto 200 pixels: altitude 7 lies at the bottom with y =
    // 200, altitude 163 at the top with y = 0, and the terrain at 20 comes to about 183.3.
    const auto y = [](double alt) { return 200.0 - (alt - 7.0) / 156.0 * 200.0; };
    const QList<Vertex> terrain = vertices(root, TerrainProfile::TerrainNode);
    QCOMPARE(terrain.count(), 5);
    for (int i = 0; i < 5; i++) {
        QVERIFY(near(terrain[i].x, i * 25 * 5.0));
        QVERIFY(near(terrain[i].y, y(20)));
    }
    const QList<Vertex> flight = vertices(root, TerrainProfile::FlightProfileNode);
    QCOMPARE(flight.count(), 2);
    QVERIFY(near(flight[0].x, 0) && near(flight[0].y, y(100)));
    QVERIFY(near(flight[1].x, 500) && near(flight[1].y, y(150)));
    QVERIFY(flight[1].y < flight[0].y);   // rising
    QVERIFY(vertices(root, TerrainProfile::MissingTerrainNode).isEmpty());
    QVERIFY(vertices(root, TerrainProfile::TerrainCollisionNode).isEmpty());

    // Both lists follow the child order. Only the first node is a connected strip. The others take
    // vertices in pairs, which allows gaps between lines but means that an inner point of a longer
    // line appears twice.
    const QList<QColor> colours{ QColor("green"), QColor("yellow"), QColor("orange"), QColor("red") };
    const QList<int>    modes{ QSGGeometry::DrawLineStrip, QSGGeometry::DrawLines, QSGGeometry::DrawLines, QSGGeometry::DrawLines };
    for (int i = 0; i < 4; i++) {
        auto* node = static_cast<QSGGeometryNode*>(root->childAtIndex(i));
        QCOMPARE(static_cast<QSGFlatColorMaterial*>(node->material())->color(), colours[i]);
        QCOMPARE(int(node->geometry()->drawingMode()), modes[i]);
        QCOMPARE(node->geometry()->lineWidth(), 2.0f);
    }
}

void TerrainProfileTest::verticalMargin_data()
{
    QTest::addColumn<double>("minAlt");
    QTest::addColumn<double>("maxAlt");
    QTest::addColumn<double>("expectedMin");
    QTest::addColumn<double>("expectedMax");
    // Every row spans 100 m, so the margin is 10. It is always added at the top, but at the bottom
    // it only applies to a minimum above zero and stops at zero: 50 becomes 40, while 5 - 10 = -5
    // is cut off at 0.
    QTest::newRow("zero is not lowered") << 0.0 << 100.0 << 0.0 << 110.0;
    QTest::newRow("below zero is not lowered") << -20.0 << 80.0 << -20.0 << 90.0;
    QTest::newRow("positive is lowered") << 50.0 << 150.0 << 40.0 << 160.0;
    QTest::newRow("never below zero") << 5.0 << 105.0 << 0.0 << 115.0;
}

void TerrainProfileTest::verticalMargin()
{
    QFETCH(double, minAlt);
    QFETCH(double, maxAlt);
    QFETCH(double, expectedMin);
    QFETCH(double, expectedMax);

    // Terrain well inside the planned altitudes.
    const double mid = (minAlt + maxAlt) / 2;
    auto* item = new TestItem(_plan);
    // The terrain lies halfway between the limits, for instance at 50 for 0 and 100, so it cannot
    // widen the range and the result depends on the mission altitudes alone.
    item->simpleFlightPathSegment = _addLeg(item, FlightPathSegment::SegmentTypeGeneric, 60, maxAlt, maxAlt, { mid, mid, mid }, 30, 30);
    _items->insert(_items->count(), item);
    _plan->missionController()->setMissionDistance(60);
    _plan->missionController()->setMinAMSLAltitude(minAlt);
    _plan->missionController()->setMaxAMSLAltitude(maxAlt);
    _redraw();
    QCOMPARE(_profile->minAMSLAlt(), expectedMin);
    QCOMPARE(_profile->maxAMSLAlt(), expectedMax);
}

void TerrainProfileTest::segmentWithoutHeightsAlongBottom()
{
    auto* first  = new TestItem(_plan);
    first->simpleFlightPathSegment = _addLeg(first, FlightPathSegment::SegmentTypeGeneric, 60, 100, 100, { 10, 10, 10 }, 30, 30);
    _items->insert(_items->count(), first);
    auto* second = new TestItem(_plan);
    // No heights: the terrain query of this leg counts as failed.
    second->simpleFlightPathSegment = _addLeg(second, FlightPathSegment::SegmentTypeGeneric, 40, 100, 100, {}, 0, 0);
    _items->insert(_items->count(), second);
    _plan->missionController()->setMissionDistance(100);
    _plan->missionController()->setMinAMSLAltitude(100);
    _plan->missionController()->setMaxAMSLAltitude(100);

    QSGNode* root = _redraw();
    QCOMPARE(vertices(root, TerrainProfile::TerrainNode).count(), 3);
    const QList<Vertex> missing = vertices(root, TerrainProfile::MissingTerrainNode);
    QCOMPARE(missing.count(), 2);
    // The missing stretch begins where the first leg ends, 60 m or 300 pixels in, and runs to the
    // right edge. Its y of 200 is the bottom of the item.
    QVERIFY(near(missing[0].x, 60 * 5.0) && near(missing[0].y, 200));
    QVERIFY(near(missing[1].x, 500) && near(missing[1].y, 200));
    // The flight line does not depend on terrain data, so both legs contribute two vertices.
    QCOMPARE(vertices(root, TerrainProfile::FlightProfileNode).count(), 4);
}

void TerrainProfileTest::terrainFrameFollowsTerrain()
{
    auto* item = new TestItem(_plan);
    // Terrain rises 30 m over 90 m; the leg is flown 50 m above it.
    item->simpleFlightPathSegment = _addLeg(item, FlightPathSegment::SegmentTypeTerrainFrame, 90, 150, 150, { 100, 110, 120, 130 }, 30, 30);
    _items->insert(_items->count(), item);
    _plan->missionController()->setMissionDistance(90);
    _plan->missionController()->setMinAMSLAltitude(150);
    _plan->missionController()->setMaxAMSLAltitude(150);

    QSGNode* root = _redraw();
    // The limits are taken from the profile itself, so this test checks the shape of the line and
    // does not depend on how the margin is worked out.
    const double range = _profile->maxAMSLAlt() - _profile->minAMSLAlt();
    const auto   y = [this, range](double alt) { return 200.0 - (alt - _profile->minAMSLAlt()) / range * 200.0; };
    const QList<Vertex> flight = vertices(root, TerrainProfile::FlightProfileNode);
    QCOMPARE(flight.count(), 6);   // three lines, inner samples written twice
    QVERIFY(near(flight[0].y, y(150)));
    QVERIFY(near(flight[1].y, y(160)) && near(flight[2].y, y(160)));
    // The height above terrain is fixed at the start of the leg, 150 - 100 = 50, and added to each
    // sample. The line therefore ends at 130 + 50 = 180 and not at the leg's nominal end altitude
    // of 150.
    QVERIFY(near(flight[5].y, y(180)));
    QVERIFY(near(flight[5].x, 500));
}

void TerrainProfileTest::patternWithoutSegmentsShiftsLaterLegs()
{
    // This pattern has a length of 50 m but no segments, so it draws nothing and only takes up
    // space.
    _items->insert(_items->count(), new TestPattern(_plan, 50));
    auto* item = new TestItem(_plan);
    item->simpleFlightPathSegment = _addLeg(item, FlightPathSegment::SegmentTypeGeneric, 50, 100, 100, { 10, 10 }, 50, 50);
    _items->insert(_items->count(), item);
    _plan->missionController()->setMissionDistance(100);
    _plan->missionController()->setMinAMSLAltitude(100);
    _plan->missionController()->setMaxAMSLAltitude(100);

    QSGNode* root = _redraw();
    const QList<Vertex> flight = vertices(root, TerrainProfile::FlightProfileNode);
    QCOMPARE(flight.count(), 2);
    // 50 m of pattern at 5 pixels per metre push the leg to x = 250, and its terrain moves along
    // with it.
    QVERIFY(near(flight[0].x, 250));
    QVERIFY(near(flight[1].x, 500));
    QVERIFY(near(vertices(root, TerrainProfile::TerrainNode)[0].x, 250));
}

void TerrainProfileTest::patternSegmentsAndCollisionDrawnRed()
{
    // A pattern whose own leg hits the terrain, then the leg from it to the next item.
    auto* pattern = new TestPattern(_plan, 999);
    // Flown level at 50 over terrain rising from 40 to 60, so the leg meets the ground on its way.
    // The length of 999 given to the pattern is deliberately unlike the 40 m of this segment,
    // which makes a wrong use of it obvious.
    FlightPathSegment* inner = _addLeg(pattern, FlightPathSegment::SegmentTypeGeneric, 40, 50, 50, { 40, 60 }, 40, 40);
    pattern->flightPathSegments()->insert(pattern->flightPathSegments()->count(), inner);
    pattern->simpleFlightPathSegment = _addLeg(pattern, FlightPathSegment::SegmentTypeGeneric, 60, 50, 50, { 10, 10, 10 }, 30, 30);
    _items->insert(_items->count(), pattern);
    // A precondition for the rest: without a collision on the segment there would be no red line
    // to look for.
    QVERIFY(inner->terrainCollision());
    _plan->missionController()->setMissionDistance(100);
    _plan->missionController()->setMinAMSLAltitude(50);
    _plan->missionController()->setMaxAMSLAltitude(50);

    QSGNode* root = _redraw();
    const QList<Vertex> flight    = vertices(root, TerrainProfile::FlightProfileNode);
    const QList<Vertex> collision = vertices(root, TerrainProfile::TerrainCollisionNode);
    QCOMPARE(flight.count(), 4);
    QCOMPARE(collision.count(), 2);
    // Red lies on the orange line of the colliding leg; the pattern's own length is not added twice.
    QVERIFY(near(collision[0].x, flight[0].x) && near(collision[0].y, flight[0].y));
    QVERIFY(near(collision[1].x, flight[1].x) && near(collision[1].y, flight[1].y));
    // The inner leg ends at 40 m, or 200 pixels, and the following 60 m reach the right edge at
    // 500. Adding the pattern's 999 m as well would put the second leg far outside.
    QVERIFY(near(flight[1].x, 200));
    QVERIFY(near(flight[3].x, 500));
    // Two samples from the inner leg and three from the leg that follows.
    QCOMPARE(vertices(root, TerrainProfile::TerrainNode).count(), 5);
}

void TerrainProfileTest::nodesAreReused()
{
    auto* item = new TestItem(_plan);
    item->simpleFlightPathSegment = _addLeg(item, FlightPathSegment::SegmentTypeGeneric, 60, 100, 100, { 10, 10, 10 }, 30, 30);
    _items->insert(_items->count(), item);
    _plan->missionController()->setMissionDistance(60);
    _plan->missionController()->setMinAMSLAltitude(100);
    _plan->missionController()->setMaxAMSLAltitude(100);

    QSGNode* root = _redraw();
    QList<QSGNode*> children;
    for (int i = 0; i < 4; i++) {
        children.append(root->childAtIndex(i));
    }
    // A second leg without heights: the same nodes, refilled.
    auto* second = new TestItem(_plan);
    second->simpleFlightPathSegment = _addLeg(second, FlightPathSegment::SegmentTypeGeneric, 60, 100, 100, {}, 0, 0);
    _items->insert(_items->count(), second);
    // The old root is handed back in, as the scene graph does on a repaint, and must come out
    // again. The mission distance stays at 60 here, since only node identity and vertex counts are
    // checked.
    QCOMPARE(_redraw(root), root);
    for (int i = 0; i < 4; i++) {
        QCOMPARE(root->childAtIndex(i), children[i]);
    }
    // This node was empty after the first drawing, so two vertices prove that the kept nodes were
    // really refilled.
    QCOMPARE(vertices(root, TerrainProfile::MissingTerrainNode).count(), 2);
}

void TerrainProfileTest::noScaleDrawsNothing()
{
    // A mission of zero length: the scale is not a number and nothing is drawn.
    auto* item = new TestItem(_plan);
    item->simpleFlightPathSegment = _addLeg(item, FlightPathSegment::SegmentTypeGeneric, 0, 100, 100, { 10, 10 }, 0, 0);
    _items->insert(_items->count(), item);
    _plan->missionController()->setMissionDistance(0);
    QSGNode* root = _redraw();
    // The nodes are still created, only without vertices.
    QCOMPARE(root->childCount(), 4);
    for (int i = 0; i < 4; i++) {
        QVERIFY(vertices(root, i).isEmpty());
    }
}

void TerrainProfileTest::renderThreadOnlyBuildsNodes()
{
    auto* item = new TestItem(_plan);
    item->simpleFlightPathSegment = _addLeg(item, FlightPathSegment::SegmentTypeGeneric, 100, 100, 150, { 20, 20, 20 }, 50, 50);
    _items->insert(_items->count(), item);
    _plan->missionController()->setMissionDistance(100);
    _plan->missionController()->setMinAMSLAltitude(100);
    _plan->missionController()->setMaxAMSLAltitude(150);
    // Differs from the width set in init(), so the polish has something to change: 300 pixels over
    // 100 m give a scale of 3.
    _profile->setVisibleWidth(300);

    // The scales, the width and their signals come from the polish (GUI thread) ...
    QSignalSpy scale(_profile.get(), &TerrainProfile::pixelsPerMeterChanged);
    QSignalSpy limits(_profile.get(), &TerrainProfile::maxAMSLAltChanged);
    QSignalSpy width(_profile.get(), &QQuickItem::widthChanged);
    _profile->updatePolish();
    QCOMPARE(scale.count(), 1);
    QCOMPARE(limits.count(), 1);
    QVERIFY(width.count() >= 1);
    QCOMPARE(_profile->width(), 300.0);
    QCOMPARE(_profile->pixelsPerMeter(), 3.0);

    // ... while building the nodes (render thread) publishes nothing and changes no property.
    scale.clear();
    limits.clear();
    width.clear();
    // Called directly, because _redraw() would polish again and its signals would blur the two
    // phases.
    _root.reset(_profile->updatePaintNode(nullptr, nullptr));
    QCOMPARE(scale.count(), 0);
    QCOMPARE(limits.count(), 0);
    QCOMPARE(width.count(), 0);
    QCOMPARE(vertices(_root.get(), TerrainProfile::TerrainNode).count(), 3);
    // The leg ends at 100 m, so the scale of 3 from the earlier polish is in use here.
    QVERIFY(near(vertices(_root.get(), TerrainProfile::FlightProfileNode)[1].x, 300));
}

QTEST_MAIN(TerrainProfileTest)
#include "tst_TerrainProfile.moc"
