/*
 * Tests GeoFenceController as a PlanMasterController owns it, first with plan JSON and no vehicle,
 * then against a simulated vehicle whose mission server holds fence items. Init sets up the
 * fixture, installs the manual clock and creates the master. Tests that need a vehicle call
 * connectVehicle and then start the master, which brings the vehicle's fence into the controller.
 * Transfers run asynchronously, so those tests attach a signal spy first and then drive the
 * simulation with runUntil until the signal arrives.
 */
#include "GeoFenceController.h"
#include "GeoFenceManager.h"
#include "MockMissionServer.h"
#include "MockParamServer.h"
#include "MultiVehicleManager.h"
#include "PlanMasterController.h"
#include "PlanTestVehicle.h"
#include "ProtocolTimer.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"
#include "VyrQGeoCoordinate.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

using Item = MockMissionServer::Item;

// Malformed JSON gives an empty object rather than an error, and the controller loads an empty
// object successfully. A typo in a test literal can therefore look like an empty fence.
QJsonObject parse(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}

// Several tests rely on the exact contents: two triangles, one circle and a return point become 3
// + 3 + 1 + 1 = 8 mission items on upload. A change here means changing the counts and coordinates
// expected below.
const QByteArray kFullSection = R"({
    "version": 2,
    "polygons": [
        {"version": 1, "inclusion": true,  "polygon": [[47.1, 8.2], [47.2, 8.2], [47.2, 8.3]]},
        {"version": 1, "inclusion": false, "polygon": [[47.15, 8.22], [47.16, 8.22], [47.16, 8.23]]}
    ],
    "circles": [
        {"version": 1, "inclusion": false, "circle": {"center": [47.12, 8.25], "radius": 80}}
    ],
    "breachReturn": [47.11, 8.21, 35]
})";

// Latitude and longitude are sent as integers in units of 1e-7 degree, so 47.1 becomes 471000000.
// Rounding matters because a product that lands just below the whole number would lose a unit if
// it were truncated. The sequence number stays 0 until numbered() assigns it.
Item fenceItem(uint16_t command, float param1, double latitude, double longitude)
{
    Item item = MockMissionServer::makeItem(MAV_MISSION_TYPE_FENCE, 0, command, MAV_FRAME_GLOBAL_INT, param1, 0, 0, 0,
                                            int32_t(std::lround(latitude * 1e7)), int32_t(std::lround(longitude * 1e7)), 0);
    return item;
}

// Works on its own copy of the list and numbers the items from 0 in list order, so tests can write
// fences without sequence numbers.
QList<Item> numbered(QList<Item> items)
{
    for (int i = 0; i < items.count(); i++) {
        items[i].seq = uint16_t(i);
    }
    return items;
}

} // namespace

class TestGeoFenceController : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void loadSection_data();
    void loadSection();
    void saveRoundTrip();
    void saveWithoutBreachReturn();
    void failedShapeNotAdded();
    void addInclusionShapes_data();
    void addInclusionShapes();
    void deleteShapes();
    void dirtyRules();
    void offlineState();

    void showsVehicleFence();
    void uploadAndDownload();
    void vehicleFenceReplacesOnlyEmptyFence();
    void circularFenceParameter();

private:
    bool connectVehicle(const QList<Item>& fence = {});

    // The fixture and the clock are declared before the plan and the master that are built on
    // them, so they are also destroyed after them.
    VehicleTestFixture                      _fixture;
    ManualProtocolTimeSource               _time;
    std::unique_ptr<PlanTestVehicle>        _plan;
    std::unique_ptr<PlanMasterController>   _master;
    // Borrowed from _plan, which returned it from connect(); it must not be used once _plan is
    // reset.
    Vehicle*                                _vehicle = nullptr;
};

void TestGeoFenceController::init()
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    // The fixture has to be set up before its toolbox is handed to the master, and the manual
    // clock is installed before the master exists.
    _fixture.setUp();
    ProtocolTimeSource::setInstance(&_time);
    _master = std::make_unique<PlanMasterController>(_fixture.toolbox());
    _master->setFlyView(false);
}

void TestGeoFenceController::cleanup()
{
    // Teardown runs opposite to init: the master goes before the simulated vehicle it may be
    // showing, and the fixture goes after both.
    _master.reset();
    _plan.reset();
    _vehicle = nullptr;
    _fixture.tearDown();
    ProtocolTimeSource::setInstance(nullptr);
    // Objects released with deleteLater are destroyed here, so none of them lingers into the next
    // test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Makes the simulated vehicle active, with the given items as its stored fence. Returns false if
// no vehicle appeared or it did not become active within 5 seconds, so callers wrap it in QVERIFY.
bool TestGeoFenceController::connectVehicle(const QList<Item>& fence)
{
    _plan = std::make_unique<PlanTestVehicle>(_fixture, _time);
    // Items and parameters are in place before connect(), so whatever the vehicle is asked for
    // during connection is already there.
    _plan->server()->setItems(MAV_MISSION_TYPE_FENCE, numbered(fence));
    _plan->params()->addParam(QStringLiteral("GF_MAX_HOR_DIST"), MAV_PARAM_TYPE_REAL32, 250.0);
    _vehicle = _plan->connect();
    // The multi-vehicle manager hands the active vehicle over on a short timer.
    return _vehicle && QTest::qWaitFor([this] { return _fixture.manager()->activeVehicle() == _vehicle; }, 5000);
}

void TestGeoFenceController::loadSection_data()
{
    // An empty error text means load must succeed. Any other text must match the reported error
    // exactly, not just in part.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("polygons");
    QTest::addColumn<int>("circles");

    QTest::newRow("full")          << kFullSection << QString() << 2 << 1;
    QTest::newRow("empty object")  << QByteArray("{}") << QString() << 0 << 0;
    // An older format leaves the fence empty, and says so, without failing the plan.
    QTest::newRow("version 1")     << QByteArray(R"({"version": 1, "polygon": [[47.1, 8.2], [47.2, 8.2], [47.2, 8.3]]})")
                                   << QString() << 0 << 0;
    // Both lists are present here, yet without a version the section is treated like an old
    // format, unlike the completely empty object above.
    QTest::newRow("no version")    << QByteArray(R"({"polygons": [], "circles": []})")
                                   << QString() << 0 << 0;
    // A newer version is a hard failure, whereas an older one only produces a message to the user.
    QTest::newRow("version 3")     << QByteArray(R"({"version": 3, "polygons": [], "circles": []})")
                                   << "GeoFence supports version 2" << 0 << 0;
    QTest::newRow("no circles")    << QByteArray(R"({"version": 2, "polygons": []})")
                                   << "The following required keys are missing: circles" << 0 << 0;
    QTest::newRow("polygon text")  << QByteArray(R"({"version": 2, "polygons": ["x"], "circles": []})")
                                   << "GeoFence polygon not stored as object" << 0 << 0;
    QTest::newRow("circle number") << QByteArray(R"({"version": 2, "polygons": [], "circles": [5]})")
                                   << "GeoFence circle not stored as object" << 0 << 0;
    // The return point may be left out, but when present it needs an altitude as its third value.
    QTest::newRow("breach 2D")     << QByteArray(R"({"version": 2, "polygons": [], "circles": [], "breachReturn": [47, 8]})")
                                   << "Coordinate array must contain 3 values" << 0 << 0;
    QTest::newRow("two vertices")  << QByteArray(R"({"version": 2, "circles": [],
                                        "polygons": [{"version": 1, "inclusion": true, "polygon": [[47.1, 8.2], [47.2, 8.2]]}]})")
                                   << "GeoFence polygon needs at least 3 vertices; it has 2" << 0 << 0;
    // The message counts vertices from 1, so the bad latitude at array index 1 is reported as
    // vertex 2.
    QTest::newRow("vertex at 200") << QByteArray(R"({"version": 2, "circles": [],
                                        "polygons": [{"version": 1, "inclusion": true, "polygon": [[47.1, 8.2], [200, 8.2], [47.2, 8.3]]}]})")
                                   << "polygon vertex 2 is not a valid latitude and longitude" << 0 << 0;
    // 1e308 is valid JSON and a finite double, so it passes parsing and has to be turned down by
    // the radius check itself.
    QTest::newRow("radius 1e308")  << QByteArray(R"({"version": 2, "polygons": [],
                                        "circles": [{"version": 1, "inclusion": false, "circle": {"center": [47.12, 8.25], "radius": 1e308}}]})")
                                   << "Circle radius must be a number of at least 0.1 m" << 0 << 0;
}

void TestGeoFenceController::loadSection()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, error);
    QFETCH(int, polygons);
    QFETCH(int, circles);

    GeoFenceController* fence = _master->geoFenceController();
    // Setting a point makes the fence dirty, so the clean state expected after a successful load
    // has to come from load itself.
    fence->setBreachReturnPoint(QGeoCoordinate(1, 1, 1));
    QString errorString;
    // Drops messages from setup, so that the single message counted below can only come from load.
    _fixture.feedback.clear();
    QCOMPARE(fence->load(parse(json), errorString), error.isEmpty());
    QCOMPARE(errorString, error);
    QCOMPARE(fence->polygons()->count(), polygons);
    QCOMPARE(fence->circles()->count(), circles);
    const QByteArray tag = QTest::currentDataTag();
    if (tag == "version 1" || tag == "no version") {
        QCOMPARE(_fixture.feedback.messages.count(), 1);
        QVERIFY(_fixture.feedback.messages.first().contains(tag == "version 1" ? QStringLiteral("(version 1) and was not read")
                                                                               : QStringLiteral("(version none) and was not read")));
    }
    // The dirty flag and containsItems are checked only after success; what a failed load leaves
    // in them is not pinned down here.
    if (error.isEmpty()) {
        QVERIFY(!fence->dirty());
        QCOMPARE(fence->containsItems(), polygons + circles > 0);
    }
}

void TestGeoFenceController::saveRoundTrip()
{
    GeoFenceController* fence = _master->geoFenceController();
    QString errorString;
    QVERIFY2(fence->load(parse(kFullSection), errorString), qPrintable(errorString));
    QCOMPARE(fence->breachReturnPoint(), QGeoCoordinate(47.11, 8.21, 35));
    QCOMPARE(fence->breachReturnAltitude()->rawValue().toDouble(), 35.0);
    QVERIFY(fence->polygons()->value<VyrFencePolygon*>(0)->inclusion());
    QVERIFY(!fence->polygons()->value<VyrFencePolygon*>(1)->inclusion());
    QVERIFY(!fence->circles()->value<VyrFenceCircle*>(0)->inclusion());

    QJsonObject saved;
    fence->save(saved);
    // Comparing whole objects catches missing and extra keys alike, and key order does not matter
    // because QJsonObject keeps its keys sorted.
    QCOMPARE(saved, parse(kFullSection));

    // The altitude fact is what the breach return point is saved with.
    fence->breachReturnAltitude()->setRawValue(60.0);
    QVERIFY(fence->dirty());
    fence->save(saved);
    // The array holds latitude, longitude and altitude in that order. Only the fact was edited,
    // not the point itself.
    QCOMPARE(saved[QStringLiteral("breachReturn")].toArray().at(2).toDouble(), 60.0);
}

void TestGeoFenceController::saveWithoutBreachReturn()
{
    GeoFenceController* fence = _master->geoFenceController();
    QString errorString;
    QVERIFY(fence->load(parse(R"({"version": 2, "polygons": [], "circles": []})"), errorString));
    QVERIFY(!fence->breachReturnPoint().isValid());
    // The application's default mission item altitude.
    QCOMPARE(fence->breachReturnAltitude()->rawValue().toDouble(), 50.0);

    QJsonObject saved;
    fence->save(saved);
    // With no valid return point the breachReturn key is left out altogether, even though the
    // altitude fact still holds 50.
    QCOMPARE(saved, parse(R"({"version": 2, "polygons": [], "circles": []})"));
}

void TestGeoFenceController::failedShapeNotAdded()
{
    GeoFenceController* fence = _master->geoFenceController();
    QString errorString;
    // The first polygon is good and the second has an unsupported version of its own, separate
    // from the section's version. Loading stops there without undoing earlier work, so the first
    // polygon stays and the count is 1.
    QVERIFY(!fence->load(parse(R"({"version": 2, "polygons": [
        {"version": 1, "inclusion": true, "polygon": [[47.1, 8.2], [47.2, 8.2], [47.2, 8.3]]},
        {"version": 2, "inclusion": true, "polygon": []}], "circles": []})"), errorString));
    QCOMPARE(errorString, QStringLiteral("GeoFence Polygon only supports version 1"));
    QCOMPARE(fence->polygons()->count(), 1);
}

void TestGeoFenceController::addInclusionShapes_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("polygonWidth");
    QTest::addColumn<double>("polygonHeight");
    QTest::addColumn<double>("radius");

    // Three quarters of 10000 m would be 7500 m, but the expected side is limited to 3000 m. The
    // radius is half the polygon's shorter side.
    QTest::newRow("10 km view")     << 10000.0 << 10000.0 << 3000.0 << 3000.0 << 1500.0;
    // Below the limit the three quarters apply directly: 750 by 450 m, and a radius of 450 / 2 =
    // 225 m.
    QTest::newRow("1000 x 600 m")   << 1000.0  << 600.0   << 750.0  << 450.0  << 225.0;
}

void TestGeoFenceController::addInclusionShapes()
{
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(double, polygonWidth);
    QFETCH(double, polygonHeight);
    QFETCH(double, radius);

    const QGeoCoordinate topLeft(47.4, 8.5);
    // The corner takes its latitude from a point due south and its longitude from a point due
    // east, giving a view of the requested height and width.
    const QGeoCoordinate bottomRight(topLeft.atDistanceAndAzimuth(height, 180).latitude(),
                                     topLeft.atDistanceAndAzimuth(width, 90).longitude());
    GeoFenceController* fence = _master->geoFenceController();
    fence->addInclusionPolygon(topLeft, bottomRight);
    fence->addInclusionCircle(topLeft, bottomRight);

    auto* polygon = fence->polygons()->value<VyrFencePolygon*>(0);
    QVERIFY(polygon->inclusion());
    QCOMPARE(polygon->count(), 4);
    const QList<QGeoCoordinate> v = polygon->coordinateList();
    // North-west, north-east, south-east, south-west.
    QVERIFY(qAbs(v[0].distanceTo(v[1]) - polygonWidth) < polygonWidth * 0.002);
    // North-south length is held to 0.5 m. East-west length gets 0.2 %, or 6 m at 3000 m, because
    // the metres in a degree of longitude change with latitude.
    QVERIFY(qAbs(v[1].distanceTo(v[2]) - polygonHeight) < 0.5);
    QVERIFY(v[0].latitude() > v[3].latitude() && v[1].longitude() > v[0].longitude());

    auto* circle = fence->circles()->value<VyrFenceCircle*>(0);
    QVERIFY(circle->inclusion());
    QVERIFY(qAbs(circle->radius()->rawValue().toDouble() - radius) < radius * 0.002);
    QVERIFY(circle->center().distanceTo(polygon->center()) < 5);

    // Only the newest shape is interactive.
    QVERIFY(!polygon->interactive());
    QVERIFY(circle->interactive());
    QVERIFY(fence->dirty());
    QVERIFY(fence->containsItems());
}

void TestGeoFenceController::deleteShapes()
{
    GeoFenceController* fence = _master->geoFenceController();
    QString errorString;
    QVERIFY(fence->load(parse(kFullSection), errorString));
    // Indexes outside the lists, here -1 and 2 for two polygons and 1 for one circle, must be
    // ignored without marking the fence dirty.
    fence->deletePolygon(-1);
    fence->deletePolygon(2);
    fence->deleteCircle(1);
    QCOMPARE(fence->polygons()->count(), 2);
    QCOMPARE(fence->circles()->count(), 1);
    QVERIFY(!fence->dirty());

    // A QPointer turns null when its object is destroyed, which lets the test tell removal from
    // the list apart from actual deletion.
    QPointer<QObject> removed = fence->polygons()->get(0);
    fence->deletePolygon(0);
    QCOMPARE(fence->polygons()->count(), 1);
    QVERIFY(fence->dirty());
    QVERIFY(removed);   // deleted later, not at once
    // Deferred deletes wait for an event loop, and none is running at this point in the test, so
    // they are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!removed);

    // Clears the return point as well as the remaining shapes.
    fence->removeAll();
    QVERIFY(!fence->containsItems());
    QVERIFY(!fence->breachReturnPoint().isValid());
}

void TestGeoFenceController::dirtyRules()
{
    GeoFenceController* fence = _master->geoFenceController();
    QString errorString;
    QVERIFY(fence->load(parse(kFullSection), errorString));
    QVERIFY(!fence->dirty());

    // A vertex moved on the map.
    auto* polygon = fence->polygons()->value<VyrFencePolygon*>(0);
    // The edit happens on the polygon, so the controller can only become dirty by following the
    // state of its shapes.
    polygon->adjustVertex(0, QGeoCoordinate(47.05, 8.2));
    QVERIFY(fence->dirty());

    // Attached after the fence is already dirty, so the single signal expected below belongs to
    // the clearing alone.
    QSignalSpy dirtySpy(fence, &GeoFenceController::dirtyChanged);
    fence->setDirty(false);
    QCOMPARE(dirtySpy.count(), 1);
    QVERIFY(!fence->dirty());
    QVERIFY(!polygon->dirty());
    // Clearing has to reach down from the controller through the polygon to the moved vertex.
    QVERIFY(!polygon->pathModel().value<VyrQGeoCoordinate*>(0)->dirty());

    // A circle's radius and the breach return point count too.
    fence->circles()->value<VyrFenceCircle*>(0)->radius()->setRawValue(90.0);
    QVERIFY(fence->dirty());
    // The flag is cleared between edits so that each later check proves its own cause.
    fence->setDirty(false);
    fence->setBreachReturnPoint(QGeoCoordinate(47.3, 8.3));
    QVERIFY(fence->dirty());
    fence->setDirty(false);
    // Setting the same point again is no change, so the fence must stay clean.
    fence->setBreachReturnPoint(QGeoCoordinate(47.3, 8.3));
    QVERIFY(!fence->dirty());
}

void TestGeoFenceController::offlineState()
{
    GeoFenceController* fence = _master->geoFenceController();
    _master->start();
    QVERIFY(_master->offline());
    // With no vehicle to read the parameter from, the value is 0.
    QCOMPARE(fence->paramCircularFence(), 0.0);
    QVERIFY(fence->supported());   // the offline editing vehicle plans fences

    // Transfers are refused while offline.
    QTest::ignoreMessage(QtWarningMsg, "GeoFenceController::sendToVehicle called while offline");
    fence->sendToVehicle();
    // The expected warning is registered before the call that emits it; QTest fails the test if
    // the message never arrives.
    QTest::ignoreMessage(QtWarningMsg, "GeoFenceController::loadFromVehicle called while offline");
    fence->loadFromVehicle();
    QTest::ignoreMessage(QtWarningMsg, "GeoFenceController::showPlanFromManagerVehicle called while offline");
    // The refusal is reported as true, so a caller cannot take true as proof that a fence was
    // shown.
    QVERIFY(fence->showPlanFromManagerVehicle());
}

void TestGeoFenceController::showsVehicleFence()
{
    // Each vertex item carries the polygon's vertex count in its first parameter, so three
    // consecutive items with 3 form one triangle. For the circle the same parameter is the radius,
    // 500 m.
    QVERIFY(connectVehicle({ fenceItem(MAV_CMD_NAV_FENCE_POLYGON_VERTEX_EXCLUSION, 3, 47.1, 8.2),
                             fenceItem(MAV_CMD_NAV_FENCE_POLYGON_VERTEX_EXCLUSION, 3, 47.2, 8.2),
                             fenceItem(MAV_CMD_NAV_FENCE_POLYGON_VERTEX_EXCLUSION, 3, 47.2, 8.3),
                             fenceItem(MAV_CMD_NAV_FENCE_CIRCLE_INCLUSION, 500, 47.15, 8.25) }));
    // The vehicle is already active when the master starts, so the master goes online and shows
    // the stored fence without an explicit download.
    _master->start();
    QVERIFY(!_master->offline());
    GeoFenceController* fence = _master->geoFenceController();
    QVERIFY(fence->supported());

    QCOMPARE(fence->polygons()->count(), 1);
    QCOMPARE(fence->circles()->count(), 1);
    auto* polygon = fence->polygons()->value<VyrFencePolygon*>(0);
    QVERIFY(!polygon->inclusion());
    QCOMPARE(polygon->count(), 3);
    // One unit of 1e-7 degree is about 1 cm of latitude, so 5 cm leaves room for the integer
    // conversion.
    QVERIFY(polygon->vertexCoordinate(1).distanceTo(QGeoCoordinate(47.2, 8.2)) < 0.05);
    QCOMPARE(fence->circles()->value<VyrFenceCircle*>(0)->radius()->rawValue().toDouble(), 500.0);
    // Showing what the vehicle already holds does not count as an edit.
    QVERIFY(!fence->dirty());
}

void TestGeoFenceController::uploadAndDownload()
{
    QVERIFY(connectVehicle());
    _master->start();
    GeoFenceController* fence = _master->geoFenceController();
    QString errorString;
    QVERIFY(fence->load(parse(kFullSection), errorString));
    // Loading left the fence clean, so it is marked dirty to show that sending clears the flag.
    // That happens as soon as sendToVehicle returns, before the transfer has finished.
    fence->setDirty(true);

    QSignalSpy sendSpy(_vehicle->geoFenceManager(), &GeoFenceManager::sendComplete);
    fence->sendToVehicle();
    QVERIFY(!fence->dirty());
    QVERIFY(_plan->runUntil([&] { return sendSpy.count() == 1; }));
    // The signal's flag is false when the upload succeeded.
    QCOMPARE(sendSpy.first().first().toBool(), false);

    // Three plus three vertices, one circle, the return point; the return altitude is relative.
    const QList<Item> items = _plan->server()->items(MAV_MISSION_TYPE_FENCE);
    QCOMPARE(items.count(), 8);
    QCOMPARE(items.last().command, uint16_t(MAV_CMD_NAV_FENCE_RETURN_POINT));
    QCOMPARE(items.last().z, 35.0f);
    QCOMPARE(items.last().frame, uint8_t(MAV_FRAME_GLOBAL_RELATIVE_ALT));

    // Download into an emptied controller gives the same fence back.
    fence->removeAll();
    // The controller was emptied first, so the shapes found below can only have come from the
    // download.
    QSignalSpy loadSpy(fence, &GeoFenceController::loadComplete);
    fence->loadFromVehicle();
    QVERIFY(_plan->runUntil([&] { return loadSpy.count() == 1; }));
    QCOMPARE(fence->polygons()->count(), 2);
    QCOMPARE(fence->circles()->count(), 1);
    QVERIFY(fence->breachReturnPoint().distanceTo(QGeoCoordinate(47.11, 8.21)) < 0.05);
    QCOMPARE(fence->breachReturnAltitude()->rawValue().toDouble(), 35.0);
    QVERIFY(!fence->dirty());
}

void TestGeoFenceController::vehicleFenceReplacesOnlyEmptyFence()
{
    QVERIFY(connectVehicle({ fenceItem(MAV_CMD_NAV_FENCE_CIRCLE_INCLUSION, 500, 47.15, 8.25) }));
    _master->start();
    GeoFenceController* fence = _master->geoFenceController();
    QCOMPARE(fence->circles()->count(), 1);

    // The plan editor's own fence is kept when the vehicle reports a download nobody asked for.
    QString errorString;
    // The two fences must differ in a visible way: this one has two polygons and a circle, the
    // vehicle's has just a circle. The polygon count tells which one is shown.
    QVERIFY(fence->load(parse(kFullSection), errorString));
    QSignalSpy managerLoad(_vehicle->geoFenceManager(), &GeoFenceManager::loadComplete);
    // Calls the manager directly, bypassing the controller, so the controller sees a download
    // finish that it did not request.
    _vehicle->geoFenceManager()->loadFromVehicle();
    QVERIFY(_plan->runUntil([&] { return managerLoad.count() == 1; }));
    QCOMPARE(fence->polygons()->count(), 2);

    // An empty fence takes it.
    fence->removeAll();
    _vehicle->geoFenceManager()->loadFromVehicle();
    // The spy keeps counting across both downloads, hence 2 here and 1 above.
    QVERIFY(_plan->runUntil([&] { return managerLoad.count() == 2; }));
    QCOMPARE(fence->polygons()->count(), 0);
    QCOMPARE(fence->circles()->count(), 1);
}

void TestGeoFenceController::circularFenceParameter()
{
    QVERIFY(connectVehicle());
    GeoFenceController* fence = _master->geoFenceController();
    // Attached before the master starts, since the change is signalled while it takes over the
    // vehicle.
    QSignalSpy paramSpy(fence, &GeoFenceController::paramCircularFenceChanged);
    _master->start();
    // Only a lower bound is checked, as the signal may be sent more than once during start.
    QVERIFY(paramSpy.count() >= 1);
    // This is the GF_MAX_HOR_DIST value that connectVehicle put on the simulated vehicle.
    QCOMPARE(fence->paramCircularFence(), 250.0);
}

QTEST_MAIN(TestGeoFenceController)
#include "tst_GeoFenceController.moc"
