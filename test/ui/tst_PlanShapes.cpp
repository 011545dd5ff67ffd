/*
 * Drives the plan and fly views of a running application with synthesized mouse clicks and drags,
 * then checks the result in the controllers, in map item properties and in grabbed pixels.
 * initTestCase connects one scripted vehicle and opens the plan view, and the test functions share
 * that window, plan and vehicle. Qt Test runs them in the order the slots are declared, and the
 * order matters: fence polygons made by one test stay for the next ones, and the last test
 * disconnects the vehicles. Helpers find items by object name, convert between coordinates and
 * window points, and wait for the map to place a handle before pressing on it.
 */
#include "AppSettings.h"
#include "AutopilotVersionResponder.h"
#include "FakeSecretStore.h"
#include "FlightMapSettings.h"
#include "FlightPathSegment.h"
#include "GeoFenceController.h"
#include "LinkManager.h"
#include "LoopbackHttpServer.h"
#include "MissionController.h"
#include "MockMissionServer.h"
#include "MockParamServer.h"
#include "MockVehiclePeer.h"
#include "PlanViewTestWindow.h"
#include "MultiVehicleManager.h"
#include "ParameterManager.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "UDPLink.h"
#include "Vehicle.h"
#include "VisualMissionItem.h"
#include "VyrApplication.h"
#include "VyrFencePolygon.h"
#include "VyrMapEngine.h"
#include "VyrMapUrlEngine.h"
#include "VyrToolbox.h"
#include "WindowTestSupport.h"
#include "XvfbServer.h"

#include <QBuffer>
#include <QScopeGuard>
#include <QStyleHints>
#include <QDir>
#include <QGeoCoordinate>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtMath>
#include <QtTest>

#include <shapefil.h>

#include <cmath>
#include <memory>

// The program's own geo-service plugin, as the program imports it.
Q_IMPORT_PLUGIN(QGeoServiceProviderFactoryVyr)

// The shapes of the plan view edited in the main window on a real X server, with the mouse
// alone: edges split and shapes moved by their centre on every polygon and line the plan edits,
// a fence polygon traced click by click and uploaded to a scripted vehicle; the circular fence
// of the vehicle's parameters, the direction arrows of the flight path, and the plan of a second
// connected vehicle on the fly view's map.
namespace {

// The scripted vehicle reports this point both as its position and as its home, so tests that need
// a known place on the map centre on it.
constexpr double kVehicleLat    = 47.397742;
constexpr double kVehicleLon    = 8.545594;
constexpr double kVehicleAmsl   = 488.0;
constexpr double kZoom          = 16.5;
// In metres. The value goes out as the vehicle's GF_MAX_HOR_DIST parameter and is expected back as
// the radius of the circle on both maps.
constexpr double kCircularFence = 300.0;
const QColor kTileColor(0x60, 0x60, 0x70);
// The green channel is 0xa0 here and 0x60 in the tile colour, 64 apart, which is more than the
// default tolerance of 40 in colorAround.
const QColor kFenceInclusion(0x43, 0xa0, 0x47);

// Forwards to the shared helper and only adds the default tolerance of 40, so that the pixel
// checks below name a point, a colour and a search radius.
bool colorAround(const QImage& image, QPointF point, QColor expected, int radius, int tolerance = 40)
{
    return WindowTestSupport::colorAround(image, point, expected, radius, tolerance);
}

// Degrees scaled to the integers MAVLink carries: 47.397742 becomes 473977420. The largest
// longitude, 180, gives 1800000000, which still fits in 32 bits.
int32_t e7(double degrees) { return qRound(degrees * 1e7); }

// Reads the path by property name, so one function serves polygons and lines alike. The result is
// a copy taken at the time of the call, which lets callers hold a before and an after; a shape
// without the property gives an empty list.
QList<QGeoCoordinate> pathOf(QObject* shape)
{
    QList<QGeoCoordinate> path;
    for (const QVariant& vertex : QQmlProperty::read(shape, QStringLiteral("path")).toList()) {
        path.append(vertex.value<QGeoCoordinate>());
    }
    return path;
}

// Goes half the distance along the starting azimuth instead of averaging latitudes and longitudes,
// so the point lies on the great circle between the two ends.
QGeoCoordinate midpoint(const QGeoCoordinate& from, const QGeoCoordinate& to)
{
    return from.atDistanceAndAzimuth(from.distanceTo(to) / 2, from.azimuthTo(to));
}

/// A KML document holding one placemark with a polygon (closed by repeating its first vertex)
/// or a line through `points`.
QByteArray kmlDocument(const QList<QGeoCoordinate>& points, bool polygon)
{
    QByteArray coordinates;
    QList<QGeoCoordinate> written = points;
    // KML wants a ring to end on its first vertex, so five points are written as six. An empty
    // list is left empty, since first() may not be called on it.
    if (polygon && !points.isEmpty()) {
        written.append(points.first());
    }
    for (const QGeoCoordinate& point : written) {
        // KML puts longitude before latitude, then the altitude, with a space between tuples.
        // Seven decimals are steps of about a centimetre, well inside the 0.05 m that
        // polygonLoadedFromAFile allows.
        coordinates += QByteArray::number(point.longitude(), 'f', 7) + ',' + QByteArray::number(point.latitude(), 'f', 7) + ",0 ";
    }
    // A line is written as a LineString, with no Polygon element anywhere in the document; the
    // "kml line" case depends on that to be refused.
    const QByteArray shape = polygon
        ? "<Polygon><outerBoundaryIs><LinearRing><coordinates>" + coordinates + "</coordinates></LinearRing></outerBoundaryIs></Polygon>"
        : "<LineString><coordinates>" + coordinates + "</coordinates></LineString>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><Placemark>"
           + shape + "</Placemark></Document></kml>\n";
}

/// A shapefile of one entity through `points` (a polygon ring closed by its first vertex, or a
/// line) in geographic coordinates, with its index and projection files beside it.
bool writeShapefile(const QString& shpPath, const QList<QGeoCoordinate>& points, int shapeType)
{
    QList<QGeoCoordinate> written = points;
    // A polygon needs at least one point here, because first() is called without looking at the
    // count. A line is written as given and stays open.
    if (shapeType == SHPT_POLYGON) {
        written.append(points.first());
    }
    QVector<double> x, y;
    for (const QGeoCoordinate& point : written) {
        // Shapefile x is the longitude and y the latitude, the reverse of the order in which
        // QGeoCoordinate takes them.
        x.append(point.longitude());
        y.append(point.latitude());
    }
    SHPHandle handle = SHPCreate(shpPath.toUtf8().constData(), shapeType);
    if (!handle) {
        return false;
    }
    SHPObject* object = SHPCreateSimpleObject(shapeType, x.count(), x.constData(), y.constData(), nullptr);
    // Index -1 appends a new entity. In a file just created the first one gets index 0, which is
    // what the return value tests for; a failed write gives -1. The object and the handle are
    // released before that test, so neither leaks on failure.
    const int entity = SHPWriteObject(handle, -1, object);
    SHPDestroyObject(object);
    SHPClose(handle);
    // Cuts the four characters of ".shp" and puts ".prj" in their place, so the path has to end in
    // an extension of that length. Shapelib itself writes the .shx index beside the .shp.
    QFile prj(shpPath.left(shpPath.length() - 4) + QStringLiteral(".prj"));
    return entity == 0 && prj.open(QIODevice::WriteOnly)
           && prj.write("GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]]]\n") > 0;
}

} // namespace

// The pointers to the window, peer, servers and vehicle are borrowed from _fixture and not deleted
// here. Because the class is declared in a source file, its moc output is included at the end of
// main's section; without that include the slots would have no meta-object to run from.
class tst_PlanShapes : public QObject
{
    Q_OBJECT

public:
    // Keeps the application pointer without owning it, so the application has to outlive the test
    // object; main arranges this by creating the test inside the runner's callback.
    explicit tst_PlanShapes(VyrApplication* app) : _app(app), _fixture(app) {}

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test calls this after each test function, and after each row of a data-driven one.
    void cleanup();

    void complexItemShapeSplitAndMoved_data();
    void complexItemShapeSplitAndMoved();
    void fencePolygonsTracedSplitMovedAndUploaded();
    void circularFenceOfTheParametersAroundHome();
    void directionArrowsOnTheFlightPath();
    // With the vehicle connected and the plan view shown, as the ones above.
    void polygonLoadedFromAFile_data();
    void polygonLoadedFromAFile();
    void vertexKeptClearOfTheStatistics_data();
    void vertexKeptClearOfTheStatistics();
    void otherVehiclesPlanOnTheFlyMap();

private:
    QList<QQuickItem*> _findAll(const QString& objectName) const;
    QQuickItem*     _find(const QString& objectName) const;
    QQuickItem*     _mapNamed(const QString& objectName) const;
    QPointF         _windowPoint(QQuickItem* map, const QGeoCoordinate& coordinate) const;
    QGeoCoordinate  _coordinateAt(QQuickItem* map, QPointF point) const;
    QImage          _grab(const QString& screenshotName);
    void            _click(QQuickItem* item);
    void            _clickAt(QPointF point);
    void            _drag(QPointF from, QPointF to);
    /// The visible handle named `objectName` whose coordinate is nearest `coordinate`.
    QQuickItem*     _handleNear(const QString& objectName, const QGeoCoordinate& coordinate) const;
    /// Splits the edge from vertex `index` by a click on its split handle.
    void            _splitEdge(QObject* shape, const QString& handleName, int index);
    /// Drags the shape's move handle by `delta` pixels and checks every vertex moved with it.
    void            _dragCentre(QObject* shape, const QString& handleName, QPointF delta);
    void            _sendTelemetry();
    void            _showPlanView();
    void            _showFlyView();

    VyrApplication*                     _app;
    QQuickWindow*                       _window = nullptr;
    // Stays null when initTestCase fails before the plan view is open, which is why
    // cleanupTestCase looks at it first.
    PlanMasterController*               _plan = nullptr;
    MissionController*                  _mission = nullptr;
    PlanViewTestWindow                  _fixture;
    MockVehiclePeer*                    _peer = nullptr;
    MockParamServer*                    _params = nullptr;
    MockMissionServer*                  _server = nullptr;
    // Usable until the end of otherVehiclesPlanOnTheFlyMap, which takes down the links and waits
    // until the manager has no vehicles left.
    Vehicle*                            _vehicle = nullptr;
    QString                             _screenshotDir;
};

// The steps depend on each other: the window exists after start, the peer and servers after
// connectVehicle, the vehicle after waitForVehicle. A failed check here makes Qt Test skip the
// test functions, so they may rely on these members being set.
void tst_PlanShapes::initTestCase()
{
    _screenshotDir = WindowTestSupport::screenshotDir(QStringLiteral("plan-shapes"));
    QVERIFY(!_screenshotDir.isEmpty());
    QVERIFY(_fixture.start(kTileColor));
    _window = _fixture.window();

    // A PX4 vehicle with fences, an empty plan and a circular fence in its parameters.
    PlanViewTestWindow::VehicleSpec spec;
    spec.linkName  = QStringLiteral("Plan shapes test link");
    spec.addParams = [](MockParamServer& params) { params.addParam(QStringLiteral("GF_MAX_HOR_DIST"), MAV_PARAM_TYPE_REAL32, kCircularFence); };
    // The callback goes through _peer, which is assigned only after connectVehicle has returned.
    // Called earlier, it would meet a null pointer.
    spec.telemetry = [this]() { _sendTelemetry(); };
    QVERIFY(_fixture.connectVehicle(spec));
    _peer    = _fixture.peer();
    _params  = _fixture.params();
    _server  = _fixture.missionServer();
    QVERIFY(_fixture.waitForVehicle());
    _vehicle = _fixture.vehicle();
    // The home position comes with the telemetry and not with the connection, so it is waited for
    // separately. The circular fence test reads it without waiting again.
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->homePosition().isValid(), 30000);

    _plan = _fixture.openPlanView(QGeoCoordinate(kVehicleLat, kVehicleLon), kZoom);
    QVERIFY(_plan);
    _mission = _plan->missionController();
}

void tst_PlanShapes::cleanupTestCase()
{
    // Clears the plan's changed flag so that the window does not go down with edits still marked
    // as unsaved. The pointer is null if the setup stopped early.
    if (_plan) {
        _plan->setDirty(false);
    }
    QVERIFY(_fixture.stop());
}

// Turns warnings collected during a test into a failure of that test, even when its own checks
// passed. The texts are joined into the failure message, one to a line.
void tst_PlanShapes::cleanup()
{
    const QStringList warnings = WindowTestSupport::takeWarnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

QList<QQuickItem*> tst_PlanShapes::_findAll(const QString& objectName) const
{
    // Returns visible items only, so a count of 0 means that none is shown, not that none exists.
    // The handle counts in the tests rest on this.
    return WindowTestSupport::findAllVisible(_window->contentItem(), objectName);
}

QQuickItem* tst_PlanShapes::_find(const QString& objectName) const
{
    // Falls back to a hidden item when no visible one has the name, so callers that need it on
    // screen also ask isVisible(). The preference matters for names present in both views, such as
    // paramCircularFence: the one in the view being shown is found.
    return WindowTestSupport::findItem(_window->contentItem(), objectName, WindowTestSupport::ItemMatch::PreferVisible);
}

QQuickItem* tst_PlanShapes::_mapNamed(const QString& objectName) const
{
    return _find(objectName);
}

QPointF tst_PlanShapes::_windowPoint(QQuickItem* map, const QGeoCoordinate& coordinate) const
{
    // The point holds only for the map's present centre and zoom, so it has to be worked out again
    // after either changes.
    return WindowTestSupport::mapScenePoint(map, coordinate);
}

QGeoCoordinate tst_PlanShapes::_coordinateAt(QQuickItem* map, QPointF point) const
{
    // The inverse of _windowPoint. Tests take the coordinate before they click or drag, and
    // compare the model with it afterwards.
    return WindowTestSupport::mapCoordinateAt(map, point);
}

QImage tst_PlanShapes::_grab(const QString& screenshotName)
{
    // Saves the picture under the given name and also returns it. The circular fence test samples
    // pixels from the returned image, while the other callers want only the file.
    return WindowTestSupport::grabWindow(_window, 300, _screenshotDir, screenshotName);
}

void tst_PlanShapes::_click(QQuickItem* item)
{
    // A failed check returns from this helper, not from the test that called it: the failure is
    // recorded, no click is sent, and the caller goes on with its next line. The same holds for
    // the checks in _splitEdge and _dragCentre.
    QVERIFY(item);
    _clickAt(item->mapToScene(QPointF(item->width() / 2.0, item->height() / 2.0)));
}

void tst_PlanShapes::_clickAt(QPointF point)
{
    // QTest spaces the events of two clicks beyond the double-click interval itself.
    QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, point.toPoint(), 10);
}

void tst_PlanShapes::_drag(QPointF from, QPointF to)
{
    // The press is delivered before the pointer moves.
    WindowTestSupport::dragMouse(_window, from, to, true);
}

// Compares the coordinate property of each visible handle and keeps the closest; on a tie the
// first found wins. The closest counts only within 1 m: handles 0.3 m and 40 m away give the
// first, a single one 1.5 m away gives null. Callers therefore retry until the map has created the
// handle they expect.
QQuickItem* tst_PlanShapes::_handleNear(const QString& objectName, const QGeoCoordinate& coordinate) const
{
    QQuickItem* nearest = nullptr;
    double best = 1e9;
    for (QQuickItem* handle : _findAll(objectName)) {
        const double distance = QQmlProperty::read(handle, QStringLiteral("coordinate")).value<QGeoCoordinate>().distanceTo(coordinate);
        if (distance < best) {
            best = distance;
            nearest = handle;
        }
    }
    return best < 1.0 ? nearest : nullptr;
}

void tst_PlanShapes::_splitEdge(QObject* shape, const QString& handleName, int index)
{
    const QList<QGeoCoordinate> before = pathOf(shape);
    // Admits the last vertex too, whose edge closes a polygon. For a line the caller must stay
    // below that, because the wrap-around on the next line would name an edge the line does not
    // have.
    QVERIFY(index + 1 <= before.count());
    // The modulo joins the last vertex to the first: with 4 vertices and index 3 the edge runs
    // from vertex 3 to vertex 0, and the new vertex is then expected at position 4, the end of the
    // list.
    const QGeoCoordinate expected = midpoint(before[index], before[(index + 1) % before.count()]);
    QQuickItem* handle = nullptr;
    QTRY_VERIFY((handle = _handleNear(handleName, expected)) != nullptr);
    // Clicked once the map has placed it at its coordinate (on the map's next frame).
    QQuickItem* map = _mapNamed(QStringLiteral("planMap"));
    // The handle can be found by its coordinate before it is drawn there. A click at its old place
    // would miss the edge, so its middle has to be within 2 pixels of the expected point first.
    QTRY_VERIFY((handle->mapToScene(QPointF(handle->width() / 2.0, handle->height() / 2.0)) - _windowPoint(map, expected)).manhattanLength() < 2);
    _click(handle);
    QTRY_COMPARE(pathOf(shape).count(), before.count() + 1);
    const QList<QGeoCoordinate> after = pathOf(shape);
    // The new vertex is the middle of the edge; the others stay where they were.
    QVERIFY2(after[index + 1].distanceTo(expected) < 0.5, qPrintable(QString::number(after[index + 1].distanceTo(expected))));
    for (int i = 0; i < before.count(); i++) {
        // Vertices up to the split keep their index and later ones move up by one. Splitting edge
        // 2 of 6 vertices leaves 0 to 2 in place, puts the new one at 3 and the former 3 to 5 at 4
        // to 6.
        const QGeoCoordinate& now = after[i <= index ? i : i + 1];
        QVERIFY2(now.distanceTo(before[i]) < 0.01, qPrintable(QStringLiteral("vertex %1: %2 -> %3").arg(i).arg(before[i].toString(QGeoCoordinate::Degrees), now.toString(QGeoCoordinate::Degrees))));
    }
}

void tst_PlanShapes::_dragCentre(QObject* shape, const QString& handleName, QPointF delta)
{
    QQuickItem* map = _mapNamed(QStringLiteral("planMap"));
    QList<QQuickItem*> handles;
    // Exactly one move handle may be visible. With two, the drag might take hold of another shape
    // than the one being checked.
    QTRY_COMPARE((handles = _findAll(handleName)).count(), 1);
    QQuickItem* handle = handles.first();
    const QGeoCoordinate centre = QQmlProperty::read(handle, QStringLiteral("coordinate")).value<QGeoCoordinate>();
    QVERIFY(centre.isValid());
    const QList<QGeoCoordinate> before = pathOf(shape);
    // The middle of the handle, which stands at its anchor point from the centre.
    const QPointF anchor = QQmlProperty::read(handle, QStringLiteral("anchorPoint")).toPointF();
    // The anchor is the point of the item that sits on the coordinate, so subtracting it gives the
    // item's top left corner and half the size leads to its middle. A 40 by 40 handle anchored at
    // (20, 20) is pressed right on the centre; anchored at (20, 0), it is pressed 20 pixels below.
    const QPointF from = _windowPoint(map, centre) - anchor + QPointF(handle->width() / 2.0, handle->height() / 2.0);
    // Where the centre should end up, worked out before the drag. The pixel offset is applied to
    // the centre's own point, not to the pressed one, because the two can differ by the anchor.
    const QGeoCoordinate target = _coordinateAt(map, _windowPoint(map, centre) + delta);
    // The map places its items on its next frame: pressed once the handle stands at its centre.
    QTRY_VERIFY((handle->mapToScene(QPointF(handle->width() / 2.0, handle->height() / 2.0)) - from).manhattanLength() < 2);
    _drag(from, from + delta);
    // Waits for the drag to reach the model: the 10 m tell a moved shape from one that stayed. The
    // path is read again only after that.
    QTRY_VERIFY(pathOf(shape).first().distanceTo(before.first()) > 10);
    const QList<QGeoCoordinate> after = pathOf(shape);
    QCOMPARE(after.count(), before.count());
    // Every vertex went the way the centre went.
    const double distance = centre.distanceTo(target);
    const double azimuth = centre.azimuthTo(target);
    for (int i = 0; i < before.count(); i++) {
        // The shape is expected to be shifted and not rotated or scaled, so the same distance and
        // azimuth is applied to each old vertex. The 2 m leave room for whole-pixel mouse
        // positions.
        const QGeoCoordinate expected = before[i].atDistanceAndAzimuth(distance, azimuth);
        QVERIFY2(after[i].distanceTo(expected) < 2.0,
                 qPrintable(QStringLiteral("vertex %1 %2 m off").arg(i).arg(after[i].distanceTo(expected))));
    }
}

// Sends one round of heartbeat, position and home for system 1. It goes out through the fixture's
// telemetry callback, and the home message is what makes the vehicle's home position valid for
// initTestCase.
void tst_PlanShapes::_sendTelemetry()
{
    _peer->sendHeartbeat(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, 0x03040000, MAV_STATE_STANDBY);
    mavlink_message_t message;
    // Coordinates go out in 1e-7 degrees and altitudes in millimetres, so 488 m becomes 488000.
    // The velocities are zero: the vehicle stands still.
    mavlink_msg_global_position_int_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, 0, e7(kVehicleLat),
                                              e7(kVehicleLon), qRound(kVehicleAmsl * 1000), 0, 0, 0, 0, 0);
    _peer->sendMessage(message);
    // The unit quaternion, meaning no rotation at home.
    const float q[4] = {1, 0, 0, 0};
    mavlink_msg_home_position_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, e7(kVehicleLat), e7(kVehicleLon),
                                        qRound(kVehicleAmsl * 1000), 0, 0, 0, q, 0, 0, 0, 0);
    _peer->sendMessage(message);
}

void tst_PlanShapes::_showPlanView()
{
    // The switch counts as done once the map is visible. Finding the item is not enough, since
    // _find also returns hidden ones. _showFlyView works the same way with the fly view's map.
    _click(_find(QStringLiteral("planViewButton")));
    QTRY_VERIFY(_find(QStringLiteral("planMap")) && _find(QStringLiteral("planMap"))->isVisible());
}

void tst_PlanShapes::_showFlyView()
{
    _click(_find(QStringLiteral("flyViewButton")));
    QTRY_VERIFY(_find(QStringLiteral("flightMap")) && _find(QStringLiteral("flightMap"))->isVisible());
}

void tst_PlanShapes::complexItemShapeSplitAndMoved_data()
{
    // The handles column is a prefix of object names: "outline" leads to outlineSplitHandle,
    // outlineVertexHandle and outlineCenterHandle. The basicCount column is the number of vertices
    // the basic shape button is expected to draw.
    QTest::addColumn<QString>("itemName");
    QTest::addColumn<QString>("shapeProperty");
    QTest::addColumn<QString>("handles");
    QTest::addColumn<int>("basicCount");

    QTest::newRow("survey area") << MissionController::surveyComplexItemName() << "surveyAreaPolygon" << "polygon" << 4;
    QTest::newRow("structure outline") << MissionController::structureScanComplexItemName() << "structurePolygon" << "outline" << 4;
    QTest::newRow("corridor line") << MissionController::corridorScanComplexItemName() << "corridorPolyline" << "line" << 2;
}

void tst_PlanShapes::complexItemShapeSplitAndMoved()
{
    QFETCH(QString, itemName);
    QFETCH(QString, shapeProperty);
    QFETCH(QString, handles);
    QFETCH(int, basicCount);

    _mission->removeAll();
    // One entry remains at index 0 after everything is removed, so the pattern inserted next is
    // found at index 1.
    QTRY_COMPARE(_mission->visualItems()->count(), 1);
    // The pattern from the strip's menu, its shape from the shape tools.
    _click(_find(QStringLiteral("insertPatternButton")));
    QQuickItem* entry = nullptr;
    QTRY_VERIFY((entry = _find(QStringLiteral("pattern_") + itemName)) && entry->isVisible());
    _click(entry);
    QTRY_COMPARE(_mission->visualItems()->count(), 2);
    VisualMissionItem* item = _mission->visualItems()->value<VisualMissionItem*>(1);
    QVERIFY(item->isCurrentItem());
    // Each kind of item keeps its shape under another property name, so it is read by name and
    // held as a plain QObject. pathOf needs no more than that.
    QObject* shape = qvariant_cast<QObject*>(QQmlProperty::read(item, shapeProperty));
    QVERIFY(shape);
    QQuickItem* basic = nullptr;
    QTRY_VERIFY((basic = _find(QStringLiteral("shapeBasicButton"))) && basic->isVisible());
    _click(basic);
    QTRY_COMPARE(pathOf(shape).count(), basicCount);

    // A split handle in the middle of every edge (a line has one fewer than a polygon).
    const int edges = basicCount == 2 ? 1 : basicCount;
    QTRY_COMPARE(_findAll(handles + QStringLiteral("SplitHandle")).count(), edges);
    QTRY_COMPARE(_findAll(handles + QStringLiteral("VertexHandle")).count(), basicCount);
    // Edge 0 exists for polygons and lines alike, so the same step fits each row. A polygon goes
    // from 4 vertices to 5, and the corridor line from 2 to 3.
    _splitEdge(shape, handles + QStringLiteral("SplitHandle"), 0);
    QTRY_COMPARE(_findAll(handles + QStringLiteral("VertexHandle")).count(), basicCount + 1);
    QTRY_COMPARE(_findAll(handles + QStringLiteral("SplitHandle")).count(), edges + 1);
    _grab(QStringLiteral("shape-split-") + handles);

    // The move handle takes the whole shape with it.
    _dragCentre(shape, handles + QStringLiteral("CenterHandle"), QPointF(70, 45));
    _grab(QStringLiteral("shape-moved-") + handles);


    // Not the current item any more: no handles.
    _mission->setCurrentPlanViewSeqNum(0, true);
    QTRY_COMPARE(_findAll(handles + QStringLiteral("SplitHandle")).count(), 0);
    QTRY_COMPARE(_findAll(handles + QStringLiteral("CenterHandle")).count(), 0);
    // The next row starts from an empty plan that is marked as unchanged.
    _mission->removeAll();
    _plan->setDirty(false);
}

void tst_PlanShapes::fencePolygonsTracedSplitMovedAndUploaded()
{
    _mission->removeAll();
    QQuickItem* map = _mapNamed(QStringLiteral("planMap"));
    // The clicks below are placed relative to the middle of the map, so the map is brought back to
    // the vehicle in case an earlier drag or test left it elsewhere.
    QVERIFY(QQmlProperty::write(map, QStringLiteral("center"), QVariant::fromValue(QGeoCoordinate(kVehicleLat, kVehicleLon))));
    _click(_find(QStringLiteral("fenceLayerButton")));
    GeoFenceController* fence = _plan->geoFenceController();
    QTRY_VERIFY(fence->supported());
    QQuickItem* add = nullptr;
    QTRY_VERIFY((add = _find(QStringLiteral("addPolygonButton"))) && add->isVisible());
    _click(add);
    QmlObjectListModel* polygons = fence->polygons();
    QTRY_COMPARE(polygons->count(), 1);
    auto* traced = polygons->value<VyrFencePolygon*>(0);
    // A new fence polygon arrives with four vertices. Starting to trace throws them away, which
    // the zero count further down confirms, so the six at the end come from the clicks alone.
    QCOMPARE(traced->count(), 4);

    // Traced with six clicks: the fence has as many vertices as the operator wants.
    QQuickItem* trace = nullptr;
    QTRY_VERIFY((trace = _find(QStringLiteral("shapeTraceButton"))) && trace->isVisible());
    _click(trace);
    QTRY_VERIFY(traced->traceMode());
    QCOMPARE(traced->count(), 0);
    const QPointF middle = map->mapToScene(QPointF(map->width() * 0.5, map->height() * 0.5));
    QList<QGeoCoordinate> clicked;
    for (int i = 0; i < 6; i++) {
        const double angle = qDegreesToRadians(60.0 * i);
        // Six points, 60 degrees apart, on an ellipse of 200 by 170 pixels. Window y grows
        // downward, so the minus sign puts the first point at the top and the rest follow
        // clockwise: i = 1 gives about (173, -85) from the middle.
        const QPointF point = middle + QPointF(200 * qSin(angle), -170 * qCos(angle));
        clicked.append(_coordinateAt(map, point));
        _clickAt(point);
        // Each click must have added its vertex before the next one is sent, so a lost click fails
        // at its own step and not in the total.
        QTRY_COMPARE(traced->count(), i + 1);
    }
    _click(_find(QStringLiteral("shapeTraceButton")));
    QTRY_VERIFY(!traced->traceMode());
    QCOMPARE(traced->count(), 6);
    // Looks for each clicked point among all vertices, so the check does not depend on which
    // vertex the polygon starts with. The 3 m cover the rounding of clicks to whole pixels.
    for (const QGeoCoordinate& point : clicked) {
        bool found = false;
        for (const QGeoCoordinate& vertex : traced->coordinateList()) {
            found = found || vertex.distanceTo(point) < 3.0;
        }
        QVERIFY2(found, qPrintable(point.toString()));
    }
    QTRY_COMPARE(_findAll(QStringLiteral("fenceSplitHandle")).count(), 6);
    _grab(QStringLiteral("fence-traced"));

    // An edge split, then the whole polygon moved by its centre.
    _splitEdge(traced, QStringLiteral("fenceSplitHandle"), 2);
    _dragCentre(traced, QStringLiteral("fenceCenterHandle"), QPointF(-60, 40));
    QCOMPARE(traced->count(), 7);

    // A second polygon made an exclusion, chosen for editing and split: the handles follow the
    // polygon being edited.
    _click(add);
    QTRY_COMPARE(polygons->count(), 2);
    auto* exclusion = polygons->value<VyrFencePolygon*>(1);
    // Adding a polygon hands the editing over to it. The handle checks below need this settled,
    // because both polygons use the same handle names.
    QTRY_VERIFY(exclusion->interactive() && !traced->interactive());
    QList<QQuickItem*> checkBoxes;
    QQuickItem* list = _find(QStringLiteral("polygonList"));
    // Walks the visual children level by level and collects the visible check boxes by class name.
    // Entry 1 is taken to belong to the second polygon; the inclusion() check after the click
    // confirms it.
    QList<QQuickItem*> pending{list};
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        if (item->inherits("QQuickCheckBox") && item->isVisible()) {
            checkBoxes.append(item);
        }
        pending.append(item->childItems());
    }
    QCOMPARE(checkBoxes.count(), 2);
    _click(checkBoxes[1]);
    QTRY_VERIFY(!exclusion->inclusion());
    // Four handles belong to the new polygon alone. If the traced one still showed its seven,
    // there would be eleven.
    QTRY_COMPARE(_findAll(QStringLiteral("fenceSplitHandle")).count(), 4);
    // Edge 3 of 4 is the closing one, from the last vertex back to the first, so this goes through
    // the wrap-around in _splitEdge.
    _splitEdge(exclusion, QStringLiteral("fenceSplitHandle"), 3);
    QCOMPARE(exclusion->count(), 5);
    _grab(QStringLiteral("fence-exclusion-split"));

    // Uploaded: every vertex of both polygons, in order, as the vehicle's fence items.
    _click(_find(QStringLiteral("planUploadButton")));
    QTRY_VERIFY_WITH_TIMEOUT(_server->uploadComplete(MAV_MISSION_TYPE_FENCE), 30000);
    const QList<MockMissionServer::Item> items = _server->items(MAV_MISSION_TYPE_FENCE);
    // Seven vertices of the traced polygon, six clicked and one from the split, plus five of the
    // exclusion, four basic and one from the split.
    QCOMPARE(items.count(), 12);
    const QList<QGeoCoordinate> inclusionVertices = traced->coordinateList();
    const QList<QGeoCoordinate> exclusionVertices = exclusion->coordinateList();
    for (int i = 0; i < items.count(); i++) {
        const bool first = i < 7;
        const QGeoCoordinate vertex = first ? inclusionVertices[i] : exclusionVertices[i - 7];
        QCOMPARE(int(items[i].command), int(first ? MAV_CMD_NAV_FENCE_POLYGON_VERTEX_INCLUSION : MAV_CMD_NAV_FENCE_POLYGON_VERTEX_EXCLUSION));
        // MAVLink has every vertex item of a fence polygon repeat that polygon's vertex count in
        // param1. The receiver tells from it where one polygon ends and the next begins.
        QCOMPARE(qRound(items[i].param1), first ? 7 : 5);
        // One unit is 1e-7 degrees, about a centimetre in latitude; the tolerance lets the two
        // sides round differently.
        QVERIFY(qAbs(items[i].x - e7(vertex.latitude())) <= 1);
        QVERIFY(qAbs(items[i].y - e7(vertex.longitude())) <= 1);
    }
    // Goes back to the mission layer, whose tools the following tests click. Both polygons stay in
    // the plan, so later tests must not expect an empty fence.
    _click(_find(QStringLiteral("missionLayerButton")));
}

// Checks the circle first by its radius property and then by colour in the picture, on the plan
// map and on the fly map, and ends by switching it off and on through the parameter.
void tst_PlanShapes::circularFenceOfTheParametersAroundHome()
{
    const QGeoCoordinate home = _vehicle->homePosition();
    QTRY_COMPARE(_plan->geoFenceController()->paramCircularFence(), kCircularFence);
    QQuickItem* planMap = _mapNamed(QStringLiteral("planMap"));
    // The pixel checks need the whole circle inside the window, so centre and zoom are set again
    // and not taken over from the test before.
    QVERIFY(QQmlProperty::write(planMap, QStringLiteral("center"), QVariant::fromValue(home)));
    QVERIFY(QQmlProperty::write(planMap, QStringLiteral("zoomLevel"), kZoom));

    // Plan map: around the launch point, which is the vehicle's home.
    QTRY_VERIFY(_mission->plannedHomePosition().distanceTo(home) < 1.0);
    QQuickItem* planCircle = nullptr;
    QTRY_VERIFY((planCircle = _find(QStringLiteral("paramCircularFence"))) && planCircle->isVisible());
    QCOMPARE(QQmlProperty::read(planCircle, QStringLiteral("radius")).toDouble(), kCircularFence);
    QImage image = _grab(QStringLiteral("plan-circular-fence"));
    for (double azimuth : {0.0, 90.0, 180.0, 270.0}) {
        // Samples the edge north, east, south and west of home, searching 3 pixels around each
        // point. A wrong radius or centre would move the line away from at least one of them.
        QVERIFY2(colorAround(image, _windowPoint(planMap, home.atDistanceAndAzimuth(kCircularFence, azimuth)), kFenceInclusion, 3),
                 qPrintable(QString::number(azimuth)));
    }
    // Halfway out, 150 m to the north-east, the fence colour must be absent: the circle is an
    // outline and not a filled disc.
    QVERIFY(!colorAround(image, _windowPoint(planMap, home.atDistanceAndAzimuth(kCircularFence / 2, 45)), kFenceInclusion, 3));

    // Fly map: around the active vehicle's home.
    _showFlyView();
    QQuickItem* flightMap = _mapNamed(QStringLiteral("flightMap"));
    QVERIFY(QQmlProperty::write(flightMap, QStringLiteral("center"), QVariant::fromValue(home)));
    QVERIFY(QQmlProperty::write(flightMap, QStringLiteral("zoomLevel"), kZoom));
    QQuickItem* flyCircle = nullptr;
    QTRY_VERIFY((flyCircle = _find(QStringLiteral("paramCircularFence"))) && flyCircle->isVisible());
    QCOMPARE(QQmlProperty::read(flyCircle, QStringLiteral("radius")).toDouble(), kCircularFence);
    image = _grab(QStringLiteral("fly-circular-fence"));
    QVERIFY(colorAround(image, _windowPoint(flightMap, home.atDistanceAndAzimuth(kCircularFence, 90)), kFenceInclusion, 3));
    QVERIFY(colorAround(image, _windowPoint(flightMap, home.atDistanceAndAzimuth(kCircularFence, 270)), kFenceInclusion, 3));

    // No circle while the parameter is 0.
    Fact* radius = _vehicle->parameterManager()->getParameter(-1, QStringLiteral("GF_MAX_HOR_DIST"));
    QVERIFY(radius);
    radius->setRawValue(0);
    // Relies on the circle being hidden and not destroyed: _find then still returns the item, and
    // isVisible() has something to be called on.
    QTRY_VERIFY(!_find(QStringLiteral("paramCircularFence"))->isVisible());
    // The parameter gets its value back, since the vehicle is shared with the tests that follow,
    // and the plan view is brought back for the same reason.
    radius->setRawValue(kCircularFence);
    QTRY_VERIFY(_find(QStringLiteral("paramCircularFence"))->isVisible());
    _showPlanView();
}

void tst_PlanShapes::directionArrowsOnTheFlightPath()
{
    _mission->removeAll();
    QQuickItem* map = _mapNamed(QStringLiteral("planMap"));
    QVERIFY(QQmlProperty::write(map, QStringLiteral("center"), QVariant::fromValue(QGeoCoordinate(kVehicleLat, kVehicleLon))));
    // Takeoff, then waypoints clicked in a zigzag: arrows every sixth leg and on the last.
    _click(_find(QStringLiteral("insertTakeoffButton")));
    QTRY_COMPARE(_mission->visualItems()->count(), 2);
    for (int i = 0; i < 8; i++) {
        // Steps to the right by 8 percent of the map width while switching between two heights.
        // For i = 3 the click lands at 0.44 of the width and 0.35 of the height.
        const QPointF point = map->mapToScene(QPointF(map->width() * (0.2 + 0.08 * i), map->height() * (i % 2 ? 0.35 : 0.6)));
        _clickAt(point);
        // Two entries are there after the takeoff, and each click adds one: 3 after the first and
        // 10 after the eighth.
        QTRY_COMPARE(_mission->visualItems()->count(), 3 + i);
    }
    QmlObjectListModel* arrows = _mission->directionArrows();
    QTRY_COMPARE(arrows->count(), 2);
    QList<QQuickItem*> shown;
    // The model is counted before the map items because the items are created from it and may come
    // later.
    QTRY_COMPARE((shown = _findAll(QStringLiteral("flightPathArrow"))).count(), 2);
    for (int i = 0; i < arrows->count(); i++) {
        auto* segment = arrows->value<FlightPathSegment*>(i);
        const QGeoCoordinate middle = midpoint(segment->coordinate1(), segment->coordinate2());
        // An arrow belongs to a leg if it stands within 1 m of the leg's midpoint, which ties the
        // picture to the model without relying on the order of the items.
        QQuickItem* arrow = _handleNear(QStringLiteral("flightPathArrow"), middle);
        QVERIFY2(arrow, qPrintable(QString::number(i)));
        // Pointing the way the leg is flown (north up).
        QQuickItem* glyph = nullptr;
        for (QQuickItem* child : arrow->findChildren<QQuickItem*>()) {
            // Keeps the first text item found and passes over the others. The rotation is read
            // from this glyph and not from the map item that holds it.
            glyph = glyph ? glyph : (child->inherits("QQuickText") ? child : nullptr);
        }
        QVERIFY(glyph);
        const double expected = segment->coordinate1().azimuthTo(segment->coordinate2());
        // The remainder folds the difference into -180 to 180, so angles on both sides of north
        // compare well: 359.5 against 0.2 differs by 359.3, which becomes -0.7 and passes.
        QVERIFY2(qAbs(std::remainder(glyph->rotation() - expected, 360.0)) < 1.0,
                 qPrintable(QStringLiteral("%1 vs %2").arg(glyph->rotation()).arg(expected)));
    }
    _grab(QStringLiteral("plan-direction-arrows"));

    // Uploaded, the fly view shows the vehicle's mission with its arrows.
    _click(_find(QStringLiteral("planUploadButton")));
    // Waits for both sides: the server has the whole mission, and the controller has finished its
    // exchange before the view is changed.
    QTRY_VERIFY_WITH_TIMEOUT(_server->uploadComplete(MAV_MISSION_TYPE_MISSION) && !_plan->syncInProgress(), 30000);
    _showFlyView();
    QQuickItem* flightMap = _mapNamed(QStringLiteral("flightMap"));
    QVERIFY(QQmlProperty::write(flightMap, QStringLiteral("center"), QVariant::fromValue(QGeoCoordinate(kVehicleLat, kVehicleLon))));
    QVERIFY(QQmlProperty::write(flightMap, QStringLiteral("zoomLevel"), kZoom));
    // The arrows on this map depend on the vehicle's mission and not on the plan being edited, so
    // they get the longer wait. The test ends with the fly view showing, and the tests after it
    // switch back themselves.
    QTRY_VERIFY_WITH_TIMEOUT(_findAll(QStringLiteral("flightPathArrow")).count() >= 2, 30000);
    _grab(QStringLiteral("fly-direction-arrows"));
}

// Gives two vehicles on one link a plan each and checks that the fly map draws the inactive one's
// plan beside the active one's, in both directions. It takes the link down at the end, so tests
// that need the connected vehicle have to be declared before it.
void tst_PlanShapes::otherVehiclesPlanOnTheFlyMap()
{
    // The first vehicle's own plan, set up here: a takeoff and eight waypoints, and a fence of
    // two polygons, loaded from the vehicle.
    const QGeoCoordinate first(kVehicleLat, kVehicleLon);
    QList<MockMissionServer::Item> firstItems;
    firstItems.append(MockMissionServer::makeItem(MAV_MISSION_TYPE_MISSION, 0, MAV_CMD_NAV_TAKEOFF, MAV_FRAME_GLOBAL_RELATIVE_ALT_INT,
                                                  0, 0, 0, NAN, e7(kVehicleLat), e7(kVehicleLon), 30));
    for (int i = 0; i < 8; i++) {
        // Starts 150 m from the vehicle at 250 or 290 degrees in turn, then goes 40 m further
        // north for each step. Waypoint 3 is thus 150 m out at 290 degrees and then 120 m north.
        const QGeoCoordinate waypoint = first.atDistanceAndAzimuth(150, 270 + (i % 2 ? 20 : -20)).atDistanceAndAzimuth(40.0 * i, 0);
        firstItems.append(MockMissionServer::makeItem(MAV_MISSION_TYPE_MISSION, i + 1, MAV_CMD_NAV_WAYPOINT,
                                                      MAV_FRAME_GLOBAL_RELATIVE_ALT_INT, 0, 0, 0, NAN, e7(waypoint.latitude()),
                                                      e7(waypoint.longitude()), 30));
    }
    _server->setItems(MAV_MISSION_TYPE_MISSION, firstItems);
    QList<MockMissionServer::Item> firstFence;
    for (int polygon = 0; polygon < 2; polygon++) {
        const uint16_t command = polygon == 0 ? MAV_CMD_NAV_FENCE_POLYGON_VERTEX_INCLUSION : MAV_CMD_NAV_FENCE_POLYGON_VERTEX_EXCLUSION;
        // The first triangle is centred on the vehicle itself, at distance 0, and the second 100 m
        // south of it. With radii of 350 m and 40 m, the exclusion lies inside the inclusion.
        const QGeoCoordinate centre = first.atDistanceAndAzimuth(polygon == 0 ? 0 : 100, 200);
        for (int i = 0; i < 3; i++) {
            const QGeoCoordinate vertex = centre.atDistanceAndAzimuth(polygon == 0 ? 350 : 40, 120.0 * i);
            // The present size of the list serves as the sequence number, so it runs on from 0 to
            // 5 across both polygons and does not restart with the second. The 3 is the vertex
            // count of each triangle.
            firstFence.append(MockMissionServer::makeItem(MAV_MISSION_TYPE_FENCE, firstFence.count(), command, MAV_FRAME_GLOBAL, 3, 0,
                                                          0, 0, e7(vertex.latitude()), e7(vertex.longitude()), 0));
        }
    }
    _server->setItems(MAV_MISSION_TYPE_FENCE, firstFence);
    // A load started while another exchange is running would overlap with it, so the controller
    // has to be idle first.
    QTRY_VERIFY_WITH_TIMEOUT(!_plan->syncInProgress(), 30000);
    _plan->loadFromVehicle();
    // Ten entries: the one that is there even in an empty plan, the takeoff and eight waypoints.
    QTRY_VERIFY_WITH_TIMEOUT(!_plan->syncInProgress() && _mission->visualItems()->count() == 10, 30000);

    // A second vehicle on the same link, 400 m east of the first, holding three waypoints.
    const QGeoCoordinate second = QGeoCoordinate(kVehicleLat, kVehicleLon).atDistanceAndAzimuth(400, 90);
    // System 2 on the port of the existing link. The peer is declared before the responder and
    // servers that point to it, so it is destroyed after them.
    MockVehiclePeer peer(_fixture.linkPort(), 2, MAV_COMP_ID_AUTOPILOT1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    QVERIFY(peer.isValid());
    peer.setMavlink2(true);
    // The capabilities announce missions with integer coordinates and fences, the two plan parts
    // that the servers below hold for this vehicle.
    AutopilotVersionResponder version(&peer, 0, MAV_PROTOCOL_CAPABILITY_MISSION_INT | MAV_PROTOCOL_CAPABILITY_MAVLINK2
                                                    | MAV_PROTOCOL_CAPABILITY_MISSION_FENCE, 0x010E00FF);
    MockParamServer params(&peer);
    params.addSetupCompleteParams();
    MockMissionServer mission(&peer);
    QList<QGeoCoordinate> waypoints;
    QList<MockMissionServer::Item> items;
    for (int i = 0; i < 3; i++) {
        // The waypoints fan out around the second vehicle: 80 m at 20 degrees, 140 m at 90 and 200
        // m at 160. They are far enough apart for _handleNear to tell them from each other.
        waypoints.append(second.atDistanceAndAzimuth(80.0 + 60.0 * i, 20.0 + 70.0 * i));
        items.append(MockMissionServer::makeItem(MAV_MISSION_TYPE_MISSION, i, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT_INT,
                                                 0, 0, 0, NAN, e7(waypoints[i].latitude()), e7(waypoints[i].longitude()), 30));
    }
    mission.setItems(MAV_MISSION_TYPE_MISSION, items);
    QList<QGeoCoordinate> fenceVertices = { second.atDistanceAndAzimuth(250, 0), second.atDistanceAndAzimuth(250, 120),
                                            second.atDistanceAndAzimuth(250, 240) };
    QList<MockMissionServer::Item> fenceItems;
    for (int i = 0; i < fenceVertices.count(); i++) {
        fenceItems.append(MockMissionServer::makeItem(MAV_MISSION_TYPE_FENCE, i, MAV_CMD_NAV_FENCE_POLYGON_VERTEX_INCLUSION,
                                                      MAV_FRAME_GLOBAL, 3, 0, 0, 0, e7(fenceVertices[i].latitude()),
                                                      e7(fenceVertices[i].longitude()), 0));
    }
    mission.setItems(MAV_MISSION_TYPE_FENCE, fenceItems);
    QTimer telemetry;
    // The peer is captured by reference and is also the context object, so the connection ends
    // with it. The start point is copied into the lambda.
    connect(&telemetry, &QTimer::timeout, &peer, [&peer, second]() {
        peer.sendHeartbeat(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, 0x03040000, MAV_STATE_STANDBY);
        mavlink_message_t message;
        mavlink_msg_global_position_int_pack_chan(2, 1, MockVehiclePeer::kPackChannel, &message, 0, e7(second.latitude()),
                                                  e7(second.longitude()), qRound(kVehicleAmsl * 1000), 0, 0, 0, 0, 0);
        peer.sendMessage(message);
        const float q[4] = {1, 0, 0, 0};
        mavlink_msg_home_position_pack_chan(2, 1, MockVehiclePeer::kPackChannel, &message, e7(second.latitude()),
                                            e7(second.longitude()), qRound(kVehicleAmsl * 1000), 0, 0, 0, q, 0, 0, 0, 0);
        peer.sendMessage(message);
    });
    telemetry.start(200);

    _showFlyView();
    MultiVehicleManager* manager = _app->toolbox()->multiVehicleManager();
    QTRY_COMPARE_WITH_TIMEOUT(manager->vehicles()->count(), 2, 30000);
    Vehicle* vehicle2 = manager->getVehicleById(2);
    QVERIFY(vehicle2);
    // The vehicle shows up in the list before its plan has been fetched. Checking the map earlier
    // would race with that download.
    QTRY_VERIFY_WITH_TIMEOUT(vehicle2->initialPlanRequestComplete(), 30000);
    QCOMPARE(manager->activeVehicle(), _vehicle);

    QQuickItem* flightMap = _mapNamed(QStringLiteral("flightMap"));
    QVERIFY(QQmlProperty::write(flightMap, QStringLiteral("center"),
                                QVariant::fromValue(QGeoCoordinate(kVehicleLat, kVehicleLon).atDistanceAndAzimuth(200, 90))));
    QVERIFY(QQmlProperty::write(flightMap, QStringLiteral("zoomLevel"), 16.0));

    // The second vehicle's waypoints, path, arrows and fence, beside the active vehicle's plan.
    QTRY_COMPARE_WITH_TIMEOUT(_findAll(QStringLiteral("otherVehicleMissionItem")).count(), 3, 30000);
    for (int i = 0; i < waypoints.count(); i++) {
        QQuickItem* marker = _handleNear(QStringLiteral("otherVehicleMissionItem"), waypoints[i]);
        QVERIFY2(marker, qPrintable(QString::number(i)));
        // Labels count from 1 while the mission items are numbered from 0, so the marker of
        // waypoint 0 must read "1".
        QCOMPARE(QQmlProperty::read(marker, QStringLiteral("label")).toString(), QString::number(i + 1));
    }
    QQuickItem* path = nullptr;
    QTRY_VERIFY((path = _find(QStringLiteral("otherVehicleMissionPath"))) && path->isVisible());
    // The path shows before its plan's flight path has been worked out in full.
    QTRY_VERIFY(QQmlProperty::read(path, QStringLiteral("path")).toList().count() >= 3);
    const QVariantList pathPoints = QQmlProperty::read(path, QStringLiteral("path")).toList();
    QVERIFY(pathPoints.last().value<QGeoCoordinate>().distanceTo(waypoints.last()) < 1.0);
    QTRY_VERIFY(!_findAll(QStringLiteral("otherVehicleFlightPathArrow")).isEmpty());
    QTRY_COMPARE(_findAll(QStringLiteral("otherVehicleFencePolygon")).count(), 1);
    // The active vehicle's plan stays drawn as before, not twice.
    QVERIFY(_findAll(QStringLiteral("missionItemIndicator")).count() >= 8);
    _grab(QStringLiteral("fly-other-vehicle-plan"));

    // The second vehicle made active: now the first one's plan is the other one drawn.
    manager->setActiveVehicle(vehicle2);
    QTRY_COMPARE(manager->activeVehicle(), vehicle2);
    // Nine markers, the takeoff and eight waypoints set up for the first vehicle. Seeing 3 here
    // would mean the second vehicle's plan is still the one drawn.
    QTRY_COMPARE_WITH_TIMEOUT(_findAll(QStringLiteral("otherVehicleMissionItem")).count(), 9, 30000);
    // Its fence is the two polygons uploaded before.
    QTRY_COMPARE(_findAll(QStringLiteral("otherVehicleFencePolygon")).count(), 2);
    _grab(QStringLiteral("fly-other-vehicle-switched"));
    manager->setActiveVehicle(_vehicle);
    QTRY_COMPARE(manager->activeVehicle(), _vehicle);

    // Both senders are silenced before the link goes down, so no further telemetry from system 2
    // arrives while its vehicle is being removed.
    telemetry.stop();
    peer.stopHeartbeats();
    // The second vehicle goes with its peer: the link is told to forget it.
    _app->toolbox()->linkManager()->disconnectAll();
    QTRY_VERIFY_WITH_TIMEOUT(manager->vehicles()->count() == 0, 30000);
    QTRY_COMPARE(_findAll(QStringLiteral("otherVehicleMissionItem")).count(), 0);
}

// The X server is started while the arguments are being evaluated, before the runner is entered
// and the application created. The test object lives inside the callback, where the application
// exists, and the failure count from qExec is handed back to the runner.
int main(int argc, char* argv[])
{
    return WindowTestSupport::runWithVyrApplication(startXvfb(), argc, argv, [&](VyrApplication& app, const QString&) {
        tst_PlanShapes test(&app);
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_PlanShapes.moc"

void tst_PlanShapes::polygonLoadedFromAFile_data()
{
    QTest::addColumn<QString>("target");        // "structure" or "fence"
    QTest::addColumn<QString>("file");          // "kml", "kml line", "kml huge", "shp", "shp line"
    QTest::addColumn<QString>("refusal");       // empty: the file's polygon is taken

    QTest::newRow("structure outline from KML")    << "structure" << "kml"      << "";
    QTest::newRow("structure outline from SHP")    << "structure" << "shp"      << "";
    QTest::newRow("structure outline, KML line")   << "structure" << "kml line" << "Unable to find Polygon node in KML";
    QTest::newRow("fence polygon from KML")        << "fence"     << "kml"      << "";
    QTest::newRow("fence polygon from SHP")        << "fence"     << "shp"      << "";
    QTest::newRow("fence polygon, SHP line")       << "fence"     << "shp line" << "File does not contain a polygon.";
    // The file holds 10001 points, one more than the limit named in the message. The refusal
    // column is matched as a part of the text, so the wording around it may change.
    QTest::newRow("fence polygon, too many vertices") << "fence"  << "kml huge" << "at most 10000 are read";
}

// Draws a four-cornered polygon, loads a file into it through the dialog and expects either the
// pentagon or a message with the polygon left as it was. The files are generated here with known
// coordinates, so the result can be compared vertex by vertex.
void tst_PlanShapes::polygonLoadedFromAFile()
{
    QFETCH(QString, target);
    QFETCH(QString, file);
    QFETCH(QString, refusal);
    // The arrows test leaves the fly view showing, so the plan view is brought back when needed.
    // With the plan map already visible the button is not clicked.
    if (!_find(QStringLiteral("planMap"))->isVisible()) {
        _showPlanView();
    }

    // A clockwise pentagon 200 m around a point north-east of the vehicle.
    const QGeoCoordinate middle = QGeoCoordinate(kVehicleLat, kVehicleLon).atDistanceAndAzimuth(150, 45);
    QList<QGeoCoordinate> pentagon;
    for (int i = 0; i < 5; i++) {
        pentagon.append(middle.atDistanceAndAzimuth(200, 72.0 * i));
    }
    // In the missions folder, where the dialog starts, each under a name of its own.
    const QDir missions(_app->toolbox()->settingsManager()->appSettings()->missionSavePath());
    const QString base = missions.filePath(QStringLiteral("outline-%1-%2").arg(target, QString(file).replace(QLatin1Char(' '), QLatin1Char('-'))));
    QStringList written;
    // Runs on each way out, including the return inside a failed QVERIFY, so no file stays behind.
    // The list is captured by reference, which is why names added further down are removed too.
    auto removeWritten = qScopeGuard([&written]() {
        for (const QString& name : qAsConst(written)) {
            QFile::remove(name);
        }
    });
    QString path;
    if (file.startsWith(QLatin1String("shp"))) {
        path = base + QStringLiteral(".shp");
        written << path << base + QStringLiteral(".shx") << base + QStringLiteral(".prj");
        // The "shp line" case writes the same five points as an arc, so only the type of the shape
        // can be the reason for its refusal.
        QVERIFY(writeShapefile(path, pentagon, file == QLatin1String("shp") ? SHPT_POLYGON : SHPT_ARC));
    } else {
        QList<QGeoCoordinate> points = pentagon;
        if (file == QLatin1String("kml huge")) {
            points.clear();
            for (int i = 0; i < 10001; i++) {
                // Spreads the points around the 200 m circle about 0.13 m apart, which seven
                // decimals in the KML still keep distinct.
                points.append(middle.atDistanceAndAzimuth(200, 360.0 * i / 10001));
            }
        }
        path = base + QStringLiteral(".kml");
        written << path;
        // The file object ends with this block, which closes it and writes out its buffer before
        // the dialog opens the path.
        QFile kml(path);
        QVERIFY(kml.open(QIODevice::WriteOnly));
        kml.write(kmlDocument(points, file != QLatin1String("kml line")));
    }

    // The polygon to load into, drawn first with the shape tools' basic shape.
    _mission->removeAll();
    QTRY_COMPARE(_mission->visualItems()->count(), 1);
    QQuickItem* map = _mapNamed(QStringLiteral("planMap"));
    QVERIFY(QQmlProperty::write(map, QStringLiteral("center"), QVariant::fromValue(QGeoCoordinate(kVehicleLat, kVehicleLon))));
    GeoFenceController* fence = _plan->geoFenceController();
    // The fence polygons of the tests before stay as they are.
    const int fences = fence->polygons()->count();
    VyrMapPolygon* polygon = nullptr;
    if (target == QLatin1String("structure")) {
        _click(_find(QStringLiteral("insertPatternButton")));
        QQuickItem* entry = nullptr;
        QTRY_VERIFY((entry = _find(QStringLiteral("pattern_") + MissionController::structureScanComplexItemName())) && entry->isVisible());
        _click(entry);
        QTRY_COMPARE(_mission->visualItems()->count(), 2);
        polygon = qvariant_cast<VyrMapPolygon*>(QQmlProperty::read(_mission->visualItems()->get(1), QStringLiteral("structurePolygon")));
        QQuickItem* basic = nullptr;
        QTRY_VERIFY((basic = _find(QStringLiteral("shapeBasicButton"))) && basic->isVisible());
        _click(basic);
    } else {
        _click(_find(QStringLiteral("fenceLayerButton")));
        QTRY_VERIFY(fence->supported());
        QQuickItem* add = nullptr;
        QTRY_VERIFY((add = _find(QStringLiteral("addPolygonButton"))) && add->isVisible());
        _click(add);
        QTRY_COMPARE(fence->polygons()->count(), fences + 1);
        polygon = fence->polygons()->value<VyrFencePolygon*>(fences);
    }
    QVERIFY(polygon);
    // Both kinds start with four vertices, so a loaded pentagon shows as a change to 5 and a
    // refused file as an unchanged list.
    QTRY_COMPARE(polygon->count(), 4);
    const QList<QGeoCoordinate> before = polygon->coordinateList();

    // Through the shape tools' own load button and the file dialog.
    QQuickItem* load = nullptr;
    QTRY_VERIFY((load = _find(QStringLiteral("shapeLoadFileButton"))) && load->isVisible());
    _click(load);
    QVERIFY(WindowTestSupport::acceptFileDialog(path));

    // Looks the dialog up again on each call, so it copes with one created later. A missing or
    // hidden dialog gives an empty string, which the checks below read as no message.
    auto messageText = [this]() {
        QObject* dialog = _window->findChild<QObject*>(QStringLiteral("messageDialog"));
        return dialog && QQmlProperty::read(dialog, QStringLiteral("visible")).toBool()
                   ? QQmlProperty::read(dialog, QStringLiteral("text")).toString() : QString();
    };
    if (refusal.isEmpty()) {
        // The file repeats the first vertex to close the ring, so six points are written and five
        // must remain. They are then compared index by index, which means start and direction have
        // to survive the loading as well.
        QTRY_COMPARE(polygon->count(), 5);
        const QList<QGeoCoordinate> loaded = polygon->coordinateList();
        for (int i = 0; i < 5; i++) {
            QVERIFY2(loaded[i].distanceTo(pentagon[i]) < 0.05, qPrintable(QStringLiteral("vertex %1: %2 m off").arg(i).arg(loaded[i].distanceTo(pentagon[i]))));
        }
        QVERIFY(messageText().isEmpty());
        // The map draws it with its handles, the plan has changed.
        QTRY_COMPARE(_findAll(target == QLatin1String("fence") ? QStringLiteral("fenceVertexHandle") : QStringLiteral("outlineVertexHandle")).count(), 5);
        _grab(QStringLiteral("polygon-loaded-") + target + QLatin1Char('-') + QString(file).replace(QLatin1Char(' '), QLatin1Char('-')));
    } else {
        // Waits up to 30 seconds instead of the usual five, since the huge file has to be read
        // before it can be refused.
        QTRY_VERIFY_WITH_TIMEOUT(messageText().contains(refusal), 30000);
        _grab(QStringLiteral("polygon-refused-") + target + QLatin1Char('-') + QString(file).replace(QLatin1Char(' '), QLatin1Char('-')));
        QQuickItem* ok = nullptr;
        QTRY_VERIFY((ok = WindowTestSupport::findEnabledButton(_window->contentItem(), QStringLiteral("OK"))) != nullptr);
        _click(ok);
        QTRY_VERIFY(messageText().isEmpty());
        // The polygon stays as it was drawn.
        QCOMPARE(polygon->coordinateList(), before);
    }

    if (target == QLatin1String("fence")) {
        // Its editing handles gone first, as when another polygon is chosen for editing.
        fence->clearAllInteractive();
        QTRY_COMPARE(_findAll(QStringLiteral("fenceVertexHandle")).count(), 0);
        // Removes just the polygon this row added, leaving the fence as the row found it.
        fence->deletePolygon(fences);
        QTRY_COMPARE(fence->polygons()->count(), fences);
        _click(_find(QStringLiteral("missionLayerButton")));
    }
    _mission->removeAll();
    _plan->setDirty(false);
}

void tst_PlanShapes::vertexKeptClearOfTheStatistics_data()
{
    QTest::addColumn<QString>("itemName");
    QTest::addColumn<QString>("shapeProperty");
    QTest::addColumn<QString>("handleName");

    // These are full object names and not prefixes as in the split test, since only the vertex
    // handle is used here.
    QTest::newRow("survey corner") << MissionController::surveyComplexItemName() << "surveyAreaPolygon" << "polygonVertexHandle";
    QTest::newRow("structure corner") << MissionController::structureScanComplexItemName() << "structurePolygon" << "outlineVertexHandle";
    QTest::newRow("corridor end") << MissionController::corridorScanComplexItemName() << "corridorPolyline" << "lineVertexHandle";
}

// Drags the last vertex of a shape straight into the statistics panel and expects it to stop
// outside, where it can still be grabbed. The panels lie over the map, so a vertex beneath one
// would be out of reach for the mouse.
void tst_PlanShapes::vertexKeptClearOfTheStatistics()
{
    QFETCH(QString, itemName);
    QFETCH(QString, shapeProperty);
    QFETCH(QString, handleName);
    if (!_find(QStringLiteral("planMap"))->isVisible()) {
        _showPlanView();
    }

    _mission->removeAll();
    QTRY_COMPARE(_mission->visualItems()->count(), 1);
    QQuickItem* map = _mapNamed(QStringLiteral("planMap"));
    QVERIFY(QQmlProperty::write(map, QStringLiteral("center"), QVariant::fromValue(QGeoCoordinate(kVehicleLat, kVehicleLon))));
    _click(_find(QStringLiteral("insertPatternButton")));
    QQuickItem* entry = nullptr;
    QTRY_VERIFY((entry = _find(QStringLiteral("pattern_") + itemName)) && entry->isVisible());
    _click(entry);
    QTRY_COMPARE(_mission->visualItems()->count(), 2);
    QObject* shape = qvariant_cast<QObject*>(QQmlProperty::read(_mission->visualItems()->get(1), shapeProperty));
    QVERIFY(shape);
    QQuickItem* basic = nullptr;
    QTRY_VERIFY((basic = _find(QStringLiteral("shapeBasicButton"))) && basic->isVisible());
    _click(basic);
    // At least two vertices suits each row, a line's two as well as a polygon's four.
    QTRY_VERIFY(pathOf(shape).count() >= 2);

    // The panels along the bottom of the map: the statistics, and the terrain beside them.
    QQuickItem* stats = _find(QStringLiteral("missionStats"));
    // The height is awaited because the rectangles below are read once. A panel not yet laid out
    // would give an empty area, and the checks against it would mean nothing.
    QTRY_VERIFY(stats && stats->isVisible() && stats->height() > 0);
    QList<QRectF> panels;
    for (const char* name : { "missionStats", "terrainStatusPanel" }) {
        QQuickItem* panel = _find(QLatin1String(name));
        // The terrain panel may be absent or hidden, in which case it is left out; the statistics
        // have been checked just above.
        if (panel && panel->isVisible()) {
            panels << panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height()));
        }
    }
    const auto underAPanel = [&panels](QPointF point) {
        for (const QRectF& rect : panels) {
            if (rect.contains(point)) {
                return true;
            }
        }
        return false;
    };

    // The last vertex dragged down into the statistics: it stops clear of them.
    const int index = pathOf(shape).count() - 1;
    const QGeoCoordinate start = pathOf(shape)[index];
    QQuickItem* handle = nullptr;
    QTRY_VERIFY((handle = _handleNear(handleName, start)) != nullptr);
    QTRY_VERIFY((handle->mapToScene(QPointF(handle->width() / 2.0, handle->height() / 2.0)) - _windowPoint(map, start)).manhattanLength() < 2);
    const QPointF from = _windowPoint(map, start);
    // The basic shape stands clear of them too.
    for (const QGeoCoordinate& vertex : pathOf(shape)) {
        // If the basic shape began under a panel, the press at the start of the drag would hit the
        // panel and not the handle.
        QVERIFY2(!underAPanel(_windowPoint(map, vertex)), qPrintable(vertex.toString()));
    }
    const QRectF statsRect = stats->mapRectToScene(QRectF(0, 0, stats->width(), stats->height()));
    // Keeps the drag as vertical as possible: x stays where it is unless that misses the panel,
    // and is then moved to 10 pixels inside the nearer side. For a panel from 100 to 500, an x of
    // 40 becomes 110 and an x of 300 stays.
    const QPointF into(qBound(statsRect.left() + 10, from.x(), statsRect.right() - 10), statsRect.center().y());
    QVERIFY(underAPanel(into));
    _drag(from, into);
    // Waits until the model has moved by more than 5 m, so the position read next is from after
    // the drag.
    QTRY_VERIFY(pathOf(shape)[index].distanceTo(start) > 5);
    const QPointF dropped = _windowPoint(map, pathOf(shape)[index]);
    _grab(QStringLiteral("vertex-clear-of-statistics-") + handleName);
    QVERIFY2(!underAPanel(dropped), qPrintable(QStringLiteral("dropped at %1,%2 under a panel").arg(dropped.x()).arg(dropped.y())));
    // Window y grows downward, so the vertex has to end lower than it began. This rules out a
    // shape that passes the panel check merely by jumping back to its start.
    QVERIFY2(dropped.y() > from.y(), qPrintable(QStringLiteral("%1 not below %2").arg(dropped.y()).arg(from.y())));

    // And it is grabbed again where it stands.
    QTRY_VERIFY((handle = _handleNear(handleName, pathOf(shape)[index])) != nullptr);
    // The handle may lag behind the model by a frame, and the second drag presses at the dropped
    // point, so the two have to agree first.
    QTRY_VERIFY((handle->mapToScene(QPointF(handle->width() / 2.0, handle->height() / 2.0)) - dropped).manhattanLength() < 2);
    const QGeoCoordinate target = _coordinateAt(map, dropped + QPointF(-40, -60));
    _drag(dropped, dropped + QPointF(-40, -60));
    // Up and to the left, away from the panels, the vertex should follow the pointer exactly; the
    // 3 m allow for pixel rounding.
    QTRY_VERIFY2(pathOf(shape)[index].distanceTo(target) < 3.0, qPrintable(QString::number(pathOf(shape)[index].distanceTo(target))));

    _mission->removeAll();
    _plan->setDirty(false);
}
