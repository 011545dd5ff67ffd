/*
 * Runs the fence and rally point managers against a mock mission server and checks both the items
 * on the wire and the state each manager keeps. connectVehicle() fills the server, connects a
 * vehicle and fetches its managers; a test then starts a transfer and pumps it with runUntil()
 * until the completion signal arrives. Signal spies are set up before the transfer starts, so an
 * early signal is counted too. A manual time source is installed before the vehicle exists and
 * removed after it is gone. Much of the checking concerns failure: what a manager still holds
 * after a refused, broken or unanswered transfer.
 */
#include "GeoFenceManager.h"
#include "MockMissionServer.h"
#include "PlanTestVehicle.h"
#include "ProtocolTimer.h"
#include "QmlObjectListModel.h"
#include "RallyPointManager.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"

#include <QLoggingCategory>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

namespace {

using Item = MockMissionServer::Item;

// Builds a fence item as a vehicle would send it. The sequence number is left at 0 for numbered()
// to fill in.
Item fenceItem(uint16_t command, float param1, double latitude, double longitude, float altitude = 0)
{
    // Positions travel as integers of 1e-7 degrees, so 47.05 becomes 470500000. lround() keeps a
    // product just below a whole number from being cut down to the next lower one. The return
    // point uses the relative altitude frame, while vertices and circles use the global one.
    return MockMissionServer::makeItem(MAV_MISSION_TYPE_FENCE, 0, command,
                                       command == MAV_CMD_NAV_FENCE_RETURN_POINT ? MAV_FRAME_GLOBAL_RELATIVE_ALT_INT : MAV_FRAME_GLOBAL_INT,
                                       param1, 0, 0, 0, int32_t(std::lround(latitude * 1e7)), int32_t(std::lround(longitude * 1e7)),
                                       altitude);
}

/// Numbers the items by their position, as a vehicle stores them.
QList<Item> numbered(QList<Item> items)
{
    // The list comes in by value, so the caller's items keep their numbers. Counting starts at 0.
    for (int i = 0; i < items.count(); i++) {
        items[i].seq = uint16_t(i);
    }
    return items;
}

} // namespace

// Makes Item known to QVariant, which the QList<Item> columns of the download tables need.
Q_DECLARE_METATYPE(MockMissionServer::Item)

class TestFenceRallyManagers : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fenceUploadEncoding();
    void emptyFenceUpload();
    void failedFenceUploadKeepsFence();
    void fenceDownload_data();
    void fenceDownload();
    void fenceDownloadKeepsReturnPoint();
    void failedFenceDownload();
    void fenceRemoveAll();
    void rallyUpload_data();
    void rallyUpload();
    void rallyDownload_data();
    void rallyDownload();
    void rallyRemoveAll_data();
    void rallyRemoveAll();
    void refusedRallyUploadCompletes();

private:
    // Both lists are empty by default, which stands for a vehicle with nothing stored. If it
    // returns false the managers are not set, so callers check it with QVERIFY.
    bool connectVehicle(const QList<Item>& fence = {}, const QList<Item>& rally = {});
    // True only if the upload has completed and reported no error. polygonInclusion needs one
    // entry for each polygon, as the two lists are read by the same index.
    bool sendFence(const QList<QList<QGeoCoordinate>>& polygons, const QList<bool>& polygonInclusion,
                   const QList<QPair<QGeoCoordinate, double>>& circles, const QGeoCoordinate& breachReturn);

    VehicleTestFixture                  _fixture;
    // Installed by address, and passed to the vehicle helper as well, so it has to outlive both
    // uses.
    ManualProtocolTimeSource           _time;
    // Made by connectVehicle(), not by init(), because each test chooses what the vehicle holds at
    // the start.
    std::unique_ptr<PlanTestVehicle>    _plan;
    // This and the pointers below are taken from _plan and its vehicle; they are not owned and are
    // cleared together with it.
    MockMissionServer*                  _server = nullptr;
    Vehicle*                            _vehicle = nullptr;
    GeoFenceManager*                    _fence = nullptr;
    RallyPointManager*                  _rally = nullptr;
};

void TestFenceRallyManagers::init()
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    _fixture.setUp();
    // Installed before a vehicle is created, so its protocol timers run on the manual time from
    // the start.
    ProtocolTimeSource::setInstance(&_time);
}

void TestFenceRallyManagers::cleanup()
{
    // The vehicle helper goes first, as it was built on the fixture and the time source.
    _plan.reset();
    _server = nullptr;
    _vehicle = nullptr;
    _fence = nullptr;
    _rally = nullptr;
    _fixture.tearDown();
    // Withdrawn last, when nothing of the vehicle is left that could still ask for the time.
    ProtocolTimeSource::setInstance(nullptr);
}

bool TestFenceRallyManagers::connectVehicle(const QList<Item>& fence, const QList<Item>& rally)
{
    _plan = std::make_unique<PlanTestVehicle>(_fixture, _time);
    _server = _plan->server();
    // The items have to be on the server before connect(), since connecting loads the plan:
    // several tests find the managers filled as soon as this function returns.
    _server->setItems(MAV_MISSION_TYPE_FENCE, numbered(fence));
    _server->setItems(MAV_MISSION_TYPE_RALLY, numbered(rally));
    _vehicle = _plan->connect();
    // Leaves before the managers are fetched, as there is no vehicle to ask.
    if (!_vehicle) {
        return false;
    }
    _fence = _vehicle->geoFenceManager();
    _rally = _vehicle->rallyPointManager();
    return true;
}

bool TestFenceRallyManagers::sendFence(const QList<QList<QGeoCoordinate>>& polygons, const QList<bool>& polygonInclusion,
                                       const QList<QPair<QGeoCoordinate, double>>& circles, const QGeoCoordinate& breachReturn)
{
    // Parent of the polygons and circles below. It is declared before the models and so destroyed
    // after them, and the models never hold deleted objects.
    QObject owner;
    QmlObjectListModel polygonModel;
    QmlObjectListModel circleModel;
    for (int i = 0; i < polygons.count(); i++) {
        // The inclusion flag selects the command the vertices are uploaded with.
        auto* polygon = new VyrFencePolygon(polygonInclusion[i], &owner);
        for (const QGeoCoordinate& vertex : polygons[i]) {
            polygon->appendVertex(vertex);
        }
        polygonModel.insert(polygonModel.count(), polygon);
    }
    for (const auto& circle : circles) {
        // Circles are sent as exclusion here, which fenceUploadEncoding() relies on.
        circleModel.insert(circleModel.count(), new VyrFenceCircle(circle.first, circle.second, false, &owner));
    }
    // Made before the send, so that a completion signalled from within the call is counted as
    // well.
    QSignalSpy sendComplete(_fence, &GeoFenceManager::sendComplete);
    _fence->sendToVehicle(breachReturn, polygonModel, circleModel);
    // The signal's argument is true on failure, hence the negation. The && also keeps first() from
    // being called on an empty spy when runUntil() gives up. The wait happens inside this
    // function, so the models live as long as the upload.
    return _plan->runUntil([&] { return sendComplete.count() == 1; }) && !sendComplete.first().first().toBool();
}

void TestFenceRallyManagers::fenceUploadEncoding()
{
    QVERIFY(connectVehicle());
    // Four different corners, so a swapped latitude and longitude or a changed order would show in
    // the stored items.
    const QList<QGeoCoordinate> square = { QGeoCoordinate(47.0, 8.0), QGeoCoordinate(47.0, 8.1),
                                           QGeoCoordinate(47.1, 8.1), QGeoCoordinate(47.1, 8.0) };
    const QGeoCoordinate breachReturn(47.05, 8.05, 40);
    QVERIFY(sendFence({ square }, { true }, { { QGeoCoordinate(47.2, 8.2), 50.0 } }, breachReturn));

    const QList<Item> stored = _server->items(MAV_MISSION_TYPE_FENCE);
    // Four vertices, one circle and one return point, in that order.
    QCOMPARE(stored.count(), 6);
    for (int i = 0; i < 4; i++) {
        QCOMPARE(int(stored[i].command), int(MAV_CMD_NAV_FENCE_POLYGON_VERTEX_INCLUSION));
        QCOMPARE(int(stored[i].frame), int(MAV_FRAME_GLOBAL));
        // Each vertex carries the size of its whole polygon. There is no other mark for the end of
        // a polygon, so a reader counts vertices up to this number.
        QCOMPARE(stored[i].param1, 4.0f);
        QCOMPARE(stored[i].x, int32_t(std::lround(square[i].latitude() * 1e7)));
        QCOMPARE(stored[i].y, int32_t(std::lround(square[i].longitude() * 1e7)));
        // Fence items are not flown, so none asks to continue to the next.
        QCOMPARE(int(stored[i].autocontinue), 0);
    }
    // The circle takes one item, with its radius of 50 in param1.
    QCOMPARE(int(stored[4].command), int(MAV_CMD_NAV_FENCE_CIRCLE_EXCLUSION));
    QCOMPARE(stored[4].param1, 50.0f);
    QCOMPARE(int(stored[5].command), int(MAV_CMD_NAV_FENCE_RETURN_POINT));
    // The return point's altitude is relative to home, unlike the frame of the vertices.
    QCOMPARE(int(stored[5].frame), int(MAV_FRAME_GLOBAL_RELATIVE_ALT));
    QCOMPARE(stored[5].z, 40.0f);

    // After a successful upload the manager itself holds what was sent, without another download.
    QCOMPARE(_fence->polygons().count(), 1);
    QCOMPARE(_fence->polygons().first().coordinateList(), square);
    QVERIFY(_fence->polygons().first().inclusion());
    QCOMPARE(_fence->circles().count(), 1);
    QVERIFY(!_fence->circles().first().inclusion());
    QCOMPARE(_fence->breachReturnPoint(), breachReturn);
}

void TestFenceRallyManagers::emptyFenceUpload()
{
    // The vehicle starts with a circle, and the next line confirms that the manager has it, so the
    // empty lists at the end really come from the upload.
    QVERIFY(connectVehicle({ fenceItem(MAV_CMD_NAV_FENCE_CIRCLE_INCLUSION, 80, 47, 8) }));
    QCOMPARE(_fence->circles().count(), 1);
    // An invalid coordinate means no return point, so this sends no items at all.
    QVERIFY(sendFence({}, {}, {}, QGeoCoordinate()));
    QVERIFY(_server->items(MAV_MISSION_TYPE_FENCE).isEmpty());
    QVERIFY(_fence->circles().isEmpty());
}

void TestFenceRallyManagers::failedFenceUploadKeepsFence()
{
    QVERIFY(connectVehicle());
    const QGeoCoordinate breachReturn(47.05, 8.05, 40);
    // This upload succeeds and gives the manager a known fence to fall back on.
    QVERIFY(sendFence({}, {}, { { QGeoCoordinate(47.2, 8.2), 75.0 } }, breachReturn));

    // The vehicle refuses the next fence: the manager still has the one the vehicle keeps.
    _server->setUploadResult(MAV_MISSION_NO_SPACE);
    // Made after the first upload, so it counts the errors of the refused one only.
    QSignalSpy errors(_fence, &GeoFenceManager::error);
    // The refused fence differs in each part: it has a polygon, no circle and another return
    // point, so a mix of old and new would show.
    QVERIFY(!sendFence({ { QGeoCoordinate(46, 7), QGeoCoordinate(46, 7.1), QGeoCoordinate(46.1, 7) } }, { false }, {},
                       QGeoCoordinate(46.05, 7.05, 10)));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().at(0).toInt(), int(PlanManager::VehicleResultError));
    // The triangle's vertices are items 0 to 2, so item 3, the last one sent, is the return point.
    QCOMPARE(_fixture.feedback.messages.last(),
             QStringLiteral("GeoFence transfer failed. Error: Mission item exceeds storage space. Item #3 Command: MAV_CMD(5000)"));
    // The first fence had no polygon, so an entry here would come from the refused one.
    QVERIFY(_fence->polygons().isEmpty());
    QCOMPARE(_fence->circles().count(), 1);
    QCOMPARE(_fence->circles().first().radius()->rawValue().toDouble(), 75.0);
    QCOMPARE(_fence->breachReturnPoint(), breachReturn);
}

void TestFenceRallyManagers::fenceDownload_data()
{
    QTest::addColumn<QList<Item>>("items");
    QTest::addColumn<QList<int>>("polygonSizes");
    QTest::addColumn<int>("circles");
    // -1 means that no error is expected; any other value is the code the manager has to report.
    QTest::addColumn<int>("errorCode");
    QTest::addColumn<QString>("error");

    const uint16_t in = MAV_CMD_NAV_FENCE_POLYGON_VERTEX_INCLUSION;
    const uint16_t out = MAV_CMD_NAV_FENCE_POLYGON_VERTEX_EXCLUSION;
    const uint16_t circle = MAV_CMD_NAV_FENCE_CIRCLE_INCLUSION;

    // The count in param1 changes from 3 to 4 exactly when the triangle is full, so this is a new
    // polygon and not an error. The circle after the square shows that the second polygon was
    // closed too.
    QTest::newRow("triangle then square")
        << QList<Item>{ fenceItem(in, 3, 47, 8), fenceItem(in, 3, 47, 8.1), fenceItem(in, 3, 47.1, 8),
                        fenceItem(in, 4, 46, 7), fenceItem(in, 4, 46, 7.1), fenceItem(in, 4, 46.1, 7.1), fenceItem(in, 4, 46.1, 7),
                        fenceItem(circle, 120, 45, 6) }
        << QList<int>{ 3, 4 } << 1 << -1 << QString();
    // After one vertex of three, the next claims a polygon of four. The half-built polygon is
    // dropped, so no sizes are expected.
    QTest::newRow("vertex count changes")
        << QList<Item>{ fenceItem(in, 3, 47, 8), fenceItem(in, 4, 47, 8.1) }
        << QList<int>() << 0 << int(GeoFenceManager::BadPolygonItemError)
        << QStringLiteral("GeoFence load: Vertex count change mid-polygon - actual:expected");
    // The count still matches here; the change from inclusion to exclusion alone breaks the
    // polygon off.
    QTest::newRow("polygon type changes")
        << QList<Item>{ fenceItem(in, 3, 47, 8), fenceItem(out, 3, 47, 8.1) }
        << QList<int>() << 0 << int(GeoFenceManager::BadPolygonItemError)
        << QStringLiteral("GeoFence load: Polygon type changed before last load complete - actual:expected");
    // The circle is valid in itself but comes after one vertex of three. Loading stops there, so
    // the circle is not taken over either.
    QTest::newRow("circle inside a polygon")
        << QList<Item>{ fenceItem(in, 3, 47, 8), fenceItem(circle, 50, 47, 8.1) }
        << QList<int>() << 0 << int(GeoFenceManager::IncompletePolygonError)
        << QStringLiteral("GeoFence load: Incomplete polygon loaded");
    // What was read before the bad item stays, so the circle in front of it is still counted.
    QTest::newRow("rally item in the fence")
        << QList<Item>{ fenceItem(circle, 50, 47, 8.1), fenceItem(MAV_CMD_NAV_RALLY_POINT, 0, 47, 8) }
        << QList<int>() << 1 << int(GeoFenceManager::UnsupportedCommandError)
        << QStringLiteral("GeoFence load: Unsupported command 5100");
    // A download that ends inside a polygon has lost part of the fence: it says so.
    QTest::newRow("polygon left incomplete")
        << QList<Item>{ fenceItem(circle, 50, 47, 8.1), fenceItem(out, 3, 47, 8), fenceItem(out, 3, 47, 8.1) }
        << QList<int>() << 1 << int(GeoFenceManager::IncompletePolygonError)
        << QStringLiteral("GeoFence load: Incomplete polygon loaded (2 of 3 vertices)");
    // Three items arrive, but 2.5 is no number of vertices, so the count is rejected as such and
    // not rounded to something that fits.
    QTest::newRow("vertex count 2.5")
        << QList<Item>{ fenceItem(in, 2.5, 47, 8), fenceItem(in, 2.5, 47, 8.1), fenceItem(in, 2.5, 47.1, 8) }
        << QList<int>() << 0 << int(GeoFenceManager::BadPolygonItemError)
        << QStringLiteral("GeoFence load: Polygon vertex count 2.5 is not a count of 3 or more");
    // 1e20 is a whole number but far beyond int, and C++ leaves such a conversion undefined, so
    // the value has to be judged while it is still a float.
    QTest::newRow("vertex count 1e20")
        << QList<Item>{ fenceItem(in, 1e20f, 47, 8) }
        << QList<int>() << 0 << int(GeoFenceManager::BadPolygonItemError)
        << QStringLiteral("GeoFence load: Polygon vertex count 1e+20 is not a count of 3 or more");
    // 200 degrees becomes 2000000000, which still fits a 32-bit integer (up to 2147483647). The
    // item therefore arrives intact, and only a check of the position can reject it.
    QTest::newRow("vertex at latitude 200")
        << QList<Item>{ fenceItem(in, 3, 47, 8), fenceItem(in, 3, 200, 8.1), fenceItem(in, 3, 47.1, 8) }
        << QList<int>() << 0 << int(GeoFenceManager::BadPolygonItemError)
        << QStringLiteral("GeoFence load: Polygon vertex at latitude 200, longitude 8.1 is not a valid position");
    // A float field can carry infinity over the link, so a test for a radius above zero would let
    // it pass.
    QTest::newRow("circle of infinite radius")
        << QList<Item>{ fenceItem(circle, std::numeric_limits<float>::infinity(), 47, 8.1) }
        << QList<int>() << 0 << int(GeoFenceManager::BadPolygonItemError)
        << QStringLiteral("GeoFence load: Circle at latitude 47, longitude 8.1 with radius inf is not valid");
}

void TestFenceRallyManagers::fenceDownload()
{
    QFETCH(QList<Item>, items);
    QFETCH(QList<int>, polygonSizes);
    QFETCH(int, circles);
    QFETCH(int, errorCode);
    QFETCH(QString, error);

    // Connects with an empty fence and puts the row's items on the server afterwards, so the
    // download under test is the explicit one below.
    QVERIFY(connectVehicle());
    _server->setItems(MAV_MISSION_TYPE_FENCE, numbered(items));
    QSignalSpy loadComplete(_fence, &GeoFenceManager::loadComplete);
    QSignalSpy errors(_fence, &GeoFenceManager::error);
    _fence->loadFromVehicle();
    // The completion signal is expected in the error rows too; a load that fails must still end.
    QVERIFY(_plan->runUntil([&] { return loadComplete.count() == 1; }));

    QList<int> sizes;
    for (const VyrFencePolygon& polygon : _fence->polygons()) {
        sizes.append(polygon.count());
        // The one row with exclusion vertices never completes its polygon, so each polygon that
        // gets this far is an inclusion.
        QVERIFY(polygon.inclusion());
    }
    // Compares the number of polygons and their sizes in one step, for example 3, 4 for the
    // triangle and the square.
    QCOMPARE(sizes, polygonSizes);
    QCOMPARE(_fence->circles().count(), circles);
    // A bad fence is reported once, not once for each item after the fault.
    QCOMPARE(errors.count(), errorCode < 0 ? 0 : 1);
    if (errorCode >= 0) {
        QCOMPARE(errors.first().at(0).toInt(), errorCode);
        QCOMPARE(errors.first().at(1).toString(), error);
    }
}

void TestFenceRallyManagers::fenceDownloadKeepsReturnPoint()
{
    QVERIFY(connectVehicle());
    const QGeoCoordinate breachReturn(47.05, 8.05, 40);
    // Uploads nothing but a return point, so the manager knows one before the download.
    QVERIFY(sendFence({}, {}, {}, breachReturn));
    // Replaces the server's fence with one that has no return point.
    _server->setItems(MAV_MISSION_TYPE_FENCE, numbered({ fenceItem(MAV_CMD_NAV_FENCE_CIRCLE_INCLUSION, 30, 47, 8) }));
    QSignalSpy loadComplete(_fence, &GeoFenceManager::loadComplete);
    _fence->loadFromVehicle();
    QVERIFY(_plan->runUntil([&] { return loadComplete.count() == 1; }));
    QCOMPARE(_fence->circles().count(), 1);
    // A download without a return point does not clear the one the manager has; only the circles
    // are replaced.
    QCOMPARE(_fence->breachReturnPoint(), breachReturn);
}

void TestFenceRallyManagers::failedFenceDownload()
{
    QVERIFY(connectVehicle({ fenceItem(MAV_CMD_NAV_FENCE_CIRCLE_INCLUSION, 30, 47, 8) }));
    // Confirms that there is something to lose before the download fails.
    QCOMPARE(_fence->circles().count(), 1);
    // The server stops answering, so the request is repeated until the retries are used up, and
    // that is the error expected below.
    _server->setSilent(true);
    QSignalSpy loadComplete(_fence, &GeoFenceManager::loadComplete);
    QSignalSpy errors(_fence, &GeoFenceManager::error);
    _fence->loadFromVehicle();
    QVERIFY(_plan->runUntil([&] { return loadComplete.count() == 1; }));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().at(0).toInt(), int(PlanManager::RetriesExceededError));
    // A failed download leaves the manager empty, while a refused upload keeps the old fence, as
    // failedFenceUploadKeepsFence() shows.
    QVERIFY(_fence->circles().isEmpty());
    QVERIFY(_fence->polygons().isEmpty());
}

void TestFenceRallyManagers::fenceRemoveAll()
{
    QVERIFY(connectVehicle({ fenceItem(MAV_CMD_NAV_FENCE_CIRCLE_INCLUSION, 30, 47, 8),
                             fenceItem(MAV_CMD_NAV_FENCE_RETURN_POINT, 0, 47.01, 8.01, 20) }));
    QVERIFY(_fence->breachReturnPoint().isValid());
    QSignalSpy removeComplete(_fence, &GeoFenceManager::removeAllComplete);
    _fence->removeAll();
    // The fence is emptied within the call itself, before the vehicle has answered. The rally
    // manager behaves differently and waits for the confirmation.
    QVERIFY(_fence->circles().isEmpty());
    QVERIFY(!_fence->breachReturnPoint().isValid());
    QVERIFY(_plan->runUntil([&] { return removeComplete.count() == 1; }));
    QCOMPARE(removeComplete.first().first().toBool(), false);
    // The items have to be gone from the vehicle as well, not just from the manager.
    QVERIFY(_server->items(MAV_MISSION_TYPE_FENCE).isEmpty());
}

void TestFenceRallyManagers::rallyUpload_data()
{
    QTest::addColumn<int>("result");

    QTest::newRow("accepted") << int(MAV_MISSION_ACCEPTED);
    QTest::newRow("refused")  << int(MAV_MISSION_ERROR);
}

void TestFenceRallyManagers::rallyUpload()
{
    QFETCH(int, result);

    // The same point as the item below in degrees: 469000000 is 46.9 and 74000000 is 7.4.
    const QGeoCoordinate held(46.9, 7.4, 12);
    QVERIFY(connectVehicle({}, { MockMissionServer::makeItem(MAV_MISSION_TYPE_RALLY, 0, MAV_CMD_NAV_RALLY_POINT,
                                                             MAV_FRAME_GLOBAL_RELATIVE_ALT_INT, 0, 0, 0, 0, 469000000, 74000000, 12) }));
    QCOMPARE(_rally->points(), QList<QGeoCoordinate>{ held });
    // Set after connecting, so it applies to the upload under test. The column holds an int, hence
    // the cast back to the enum.
    _server->setUploadResult(MAV_MISSION_RESULT(result));
    const QList<QGeoCoordinate> points = { QGeoCoordinate(47.1, 8.5, 30), QGeoCoordinate(47.2, 8.6, 35), QGeoCoordinate(47.3, 8.7, 40) };
    QSignalSpy sendComplete(_rally, &RallyPointManager::sendComplete);
    _rally->sendToVehicle(points);
    QVERIFY(_plan->runUntil([&] { return sendComplete.count() == 1; }));

    // Looks at what arrived, not at what is stored: in the refused row the three points also reach
    // the server, and the refusal ends the transfer.
    const QList<Item> received = _server->itemsReceived();
    QCOMPARE(received.count(), 3);
    for (int i = 0; i < 3; i++) {
        QCOMPARE(int(received[i].command), int(MAV_CMD_NAV_RALLY_POINT));
        QCOMPARE(int(received[i].frame), int(MAV_FRAME_GLOBAL_RELATIVE_ALT));
        QCOMPARE(int(received[i].mission_type), int(MAV_MISSION_TYPE_RALLY));
        // Rally points use no parameters; only position and altitude carry data.
        QCOMPARE(received[i].param1, 0.0f);
        QCOMPARE(received[i].x, int32_t(std::lround(points[i].latitude() * 1e7)));
        // The altitude goes through a float field, so the expected value is narrowed in the same
        // way.
        QCOMPARE(received[i].z, float(points[i].altitude()));
        QCOMPARE(int(received[i].autocontinue), 0);
    }
    const bool failed = result != MAV_MISSION_ACCEPTED;
    QCOMPARE(sendComplete.first().first().toBool(), failed);
    // A refused upload leaves the vehicle with the points it held.
    QCOMPARE(_rally->points(), failed ? QList<QGeoCoordinate>{ held } : points);
}

void TestFenceRallyManagers::rallyDownload_data()
{
    QTest::addColumn<QList<Item>>("items");
    QTest::addColumn<int>("points");

    // Only the latitude varies, so it identifies a point in the checks; the longitude is 8.5 and
    // the altitude 25 throughout.
    auto rally = [](double latitude) {
        return MockMissionServer::makeItem(MAV_MISSION_TYPE_RALLY, 0, MAV_CMD_NAV_RALLY_POINT, MAV_FRAME_GLOBAL_RELATIVE_ALT_INT,
                                           0, 0, 0, 0, int32_t(std::lround(latitude * 1e7)), 85000000, 25);
    };
    // A copy of a valid rally item with only its command changed, so the command is the only
    // reason to skip it.
    Item waypoint = rally(47.5);
    waypoint.command = MAV_CMD_NAV_WAYPOINT;

    QTest::newRow("none")                   << QList<Item>() << 0;
    // The waypoint sits third of four, so the point behind it has to move up to index 2.
    QTest::newRow("skips a waypoint")       << QList<Item>{ rally(47.1), rally(47.2), waypoint, rally(47.3) } << 3;
}

void TestFenceRallyManagers::rallyDownload()
{
    QFETCH(QList<Item>, items);
    QFETCH(int, points);

    QVERIFY(connectVehicle());
    _server->setItems(MAV_MISSION_TYPE_RALLY, numbered(items));
    QSignalSpy loadComplete(_rally, &RallyPointManager::loadComplete);
    _rally->loadFromVehicle();
    QVERIFY(_plan->runUntil([&] { return loadComplete.count() == 1; }));
    // Waits another 50 ms for a second completion signal; qWaitFor() returns false when none
    // comes, which is what is wanted.
    QVERIFY(!QTest::qWaitFor([&] { return loadComplete.count() > 1; }, 50));
    QCOMPARE(_rally->points().count(), points);
    // at() must not be called on the empty list of the first row. Indexes 1 and 2 are the points
    // on either side of the skipped waypoint.
    if (points > 0) {
        QCOMPARE(_rally->points().at(1), QGeoCoordinate(47.2, 8.5, 25));
        QCOMPARE(_rally->points().at(2), QGeoCoordinate(47.3, 8.5, 25));
    }
}

void TestFenceRallyManagers::rallyRemoveAll_data()
{
    QTest::addColumn<int>("result");

    QTest::newRow("confirmed")  << int(MAV_MISSION_ACCEPTED);
    QTest::newRow("refused")    << int(MAV_MISSION_DENIED);
}

void TestFenceRallyManagers::rallyRemoveAll()
{
    QFETCH(int, result);

    // One stored point, so that both keeping and clearing it can be seen.
    QVERIFY(connectVehicle({}, { MockMissionServer::makeItem(MAV_MISSION_TYPE_RALLY, 0, MAV_CMD_NAV_RALLY_POINT,
                                                             MAV_FRAME_GLOBAL_RELATIVE_ALT_INT, 0, 0, 0, 0, 471000000, 85000000, 25) }));
    QCOMPARE(_rally->points().count(), 1);
    // Only the answer to the clear request differs between the rows.
    _server->setClearAllResult(MAV_MISSION_RESULT(result));
    QSignalSpy removeComplete(_rally, &RallyPointManager::removeAllComplete);
    _rally->removeAll();
    // The vehicle still holds its point until it confirms the clear.
    QCOMPARE(_rally->points().count(), 1);
    // A refused clear has to complete as well, with its argument set to true.
    QVERIFY(_plan->runUntil([&] { return removeComplete.count() == 1; }));
    const bool failed = result != MAV_MISSION_ACCEPTED;
    QCOMPARE(removeComplete.first().first().toBool(), failed);
    // The point goes once the vehicle has confirmed and stays when it refuses, so the manager
    // matches what the vehicle holds.
    QCOMPARE(_rally->points().count(), failed ? 1 : 0);
}

void TestFenceRallyManagers::refusedRallyUploadCompletes()
{
    QVERIFY(connectVehicle({}, { MockMissionServer::makeItem(MAV_MISSION_TYPE_RALLY, 0, MAV_CMD_NAV_RALLY_POINT,
                                                             MAV_FRAME_GLOBAL_RELATIVE_ALT_INT, 0, 0, 0, 0, 471000000, 85000000, 25) }));
    // Both spies come before the first transfer, as the refused write may complete before the
    // download does.
    QSignalSpy sendComplete(_rally, &RallyPointManager::sendComplete);
    QSignalSpy loadComplete(_rally, &RallyPointManager::loadComplete);
    _rally->loadFromVehicle();
    // Confirms that the download is really running; otherwise the write below would simply be
    // accepted.
    QVERIFY(_rally->inProgress());
    // Busy: the write is refused, and still completes, as a failure.
    _rally->sendToVehicle({ QGeoCoordinate(10, 20, 30) });
    // Waits for both signals: the refused write must not break off the download, and the download
    // must not swallow the write's completion.
    QVERIFY(_plan->runUntil([&] { return sendComplete.count() == 1 && loadComplete.count() == 1; }));
    QCOMPARE(sendComplete.first().first().toBool(), true);
    // The point comes from the download. The refused 10, 20, 30 must not have been taken over.
    QCOMPARE(_rally->points(), QList<QGeoCoordinate>{ QGeoCoordinate(47.1, 8.5, 25) });
    // No item of the refused write ever reached the vehicle.
    QVERIFY(_server->itemsReceived().isEmpty());
}

// As the test class is declared in this source file, its moc output has to be included after it.
QTEST_MAIN(TestFenceRallyManagers)
#include "tst_FenceRallyManagers.moc"
