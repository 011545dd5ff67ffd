/*
 * Exercises the survey pattern from polygon to mission items. Polygons drawn in metres on a local
 * plane are turned into coordinates, a survey lays its transects over them, and the result is
 * projected back and compared with lines worked out by hand. The Survey subclass opens the
 * transect list, the rebuild and the pending terrain query to the tests, while _newSurvey supplies
 * a shared plan and a manual camera with simple numbers. Plan-file tests assemble JSON from text
 * fragments and pass it through load. The test slots share the fixture, plan, item parent and
 * vehicle, so init and cleanup have to run around them.
 */
#include "ComplexItemFactory.h"
#include "CorridorScanComplexItem.h"
#include "FakeSecretStore.h"
#include "FakeTerrainTileManager.h"
#include "MissionController.h"
#include "MissionItem.h"
#include "MockParamServer.h"
#include "ParameterManager.h"
#include "MultiVehicleManager.h"
#include "PlanItemTestSupport.h"
#include "PlanMasterController.h"
#include "PlanTestVehicle.h"
#include "ProtocolTimer.h"
#include "SettingsSecretStore.h"
#include "SimpleMissionItem.h"
#include "StructureScanComplexItem.h"
#include "SurveyComplexItem.h"
#include "ToolboxTestFixture.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"
#include "VyrGeo.h"
#include "VyrToolbox.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

#include <cmath>
#include <memory>

// Makes the vehicle type usable as a column of the constructorRulesPerVehicleClass table;
// addColumn and QFETCH need the metatype.
Q_DECLARE_METATYPE(MAV_TYPE)

namespace {

using Point = TransectStyleComplexItem::TransectPoint_t;
using Kind = TransectStyleComplexItem::TransectPointKind;

// Zero point of the local plane: geo and plane both convert about it, so a point sent through one
// and back through the other returns to its own metres.
const QGeoCoordinate kOrigin(47.3977, 8.5456, 0);

// Plane points hold east in x and north in y, whereas nedToGeo takes north first, hence the
// swapped arguments. QPointF(0, 100) lies 100 m north of kOrigin.
QGeoCoordinate geo(const QPointF& point)
{
    QGeoCoordinate coordinate;
    nedToGeo(point.y(), point.x(), 0, kOrigin, &coordinate);
    return coordinate;
}

// Inverse of geo. The down component is dropped, so comparisons made on the plane ignore altitude;
// tests that care about height look at the coordinate itself.
QPointF plane(const QGeoCoordinate& coordinate)
{
    double north = 0, east = 0, down = 0;
    geoToNed(coordinate, kOrigin, &north, &east, &down);
    return QPointF(east, north);
}

/// A rectangle width metres east by height metres north, clockwise from the origin.
QList<QPointF> rect(double width, double height)
{
    return { QPointF(0, 0), QPointF(0, height), QPointF(width, height), QPointF(width, 0) };
}

/// An L: a 190 x 95 m foot with a 95 x 95 m leg on its west half, clockwise.
QList<QPointF> lShape()
{
    return { QPointF(0, 0), QPointF(0, 190), QPointF(95, 190), QPointF(95, 95), QPointF(190, 95), QPointF(190, 0) };
}

/// A comb of teeth pointing north: every tooth adds two concave corners.
QList<QPointF> comb(int teeth)
{
    // The outline has 4 * teeth + 4 vertices and is 20 * teeth + 10 m wide. comb(1) runs (0,0),
    // (0,100), (10,100), (10,50), (20,50), (20,100), (30,100), (30,0): its notch from 10 to 20 m
    // puts the two concave corners at height 50.
    QList<QPointF> points { QPointF(0, 0), QPointF(0, 100) };
    for (int i = 0; i < teeth; i++) {
        const double x = 20.0 * i;
        points << QPointF(x + 10, 100) << QPointF(x + 10, 50) << QPointF(x + 20, 50) << QPointF(x + 20, 100);
    }
    points << QPointF(20.0 * teeth + 10, 100) << QPointF(20.0 * teeth + 10, 0);
    return points;
}

/// Area of a plane polygon (either winding).
double planeArea(const QPolygonF& polygon)
{
    // Shoelace sum: the cross products of neighbouring vertices add up to twice the signed area,
    // and the index wraps so that the last edge closes the outline. The sign depends on the
    // winding, which fabs removes.
    double twice = 0;
    for (int i = 0; i < polygon.count(); i++) {
        const QPointF& a = polygon[i];
        const QPointF& b = polygon[(i + 1) % polygon.count()];
        twice += a.x() * b.y() - b.x() * a.y();
    }
    return std::fabs(twice) / 2;
}

/// True when the parts are convex and tile the polygon: their areas add up to its area.
bool convexTiling(const QPolygonF& polygon, const QList<QPolygonF>& parts)
{
    // Rejects the split at the first concave corner found in a part. The areas are then compared
    // with a relative tolerance, since cuts produce rounding errors: for a polygon of 8400 square
    // metres the sum may be off by 0.0084.
    double sum = 0;
    for (const QPolygonF& part : parts) {
        for (int i = 0; i < part.count(); i++) {
            if (SurveyComplexItem::_VertexIsConcaveCorner(part, i)) {
                return false;
            }
        }
        sum += planeArea(part);
    }
    return qAbs(sum - planeArea(polygon)) < 1e-6 * planeArea(polygon);
}

/// Vertical transects (east x, running from north y1 to y2) as expected plane transects.
QPolygonF ns(double x, double y1, double y2)
{
    return QPolygonF(QVector<QPointF>{ QPointF(x, y1), QPointF(x, y2) });
}

QPolygonF ew(double y, double x1, double x2)
{
    return QPolygonF(QVector<QPointF>{ QPointF(x1, y), QPointF(x2, y) });
}

/// The north-south grid lines of a rectangle height metres tall, flown in the given order of
/// their east positions, every other one reversed (lawnmower).
QList<QPolygonF> mowed(const QList<double>& xs, double height)
{
    // Even positions fly south and odd ones north, counted by flying order and not by place.
    // mowed({20, 50}, 100) gives (20,100) to (20,0), then (50,0) to (50,100).
    QList<QPolygonF> transects;
    for (int i = 0; i < xs.count(); i++) {
        transects << (i % 2 ? ns(xs[i], 0, height) : ns(xs[i], height, 0));
    }
    return transects;
}

/// The survey with its transect list open to the test.
class Survey : public SurveyComplexItem
{
public:
    using SurveyComplexItem::SurveyComplexItem;

    // Returned by value, so a list taken before an edit keeps the old layout for comparison.
    QList<QList<Point>> transects() const { return _transects; }
    void rebuild() { _rebuildTransects(); }
    void storePreset(const QString& name, QJsonObject object) { _storePresetObject(name, object); }
    // Null when no terrain query is outstanding. The pointer stays valid just as long as the query
    // lives, so the caller keeps it in a QPointer.
    TerrainPolyPathQuery* pendingPathQuery() const { return _currentTerrainPolyPathQuery.data(); }
};

QList<QPolygonF> planeTransects(const Survey* survey)
{
    // Keeps the flying order of transects and points but loses point kinds and altitudes; tests
    // that need those go through transects() directly.
    QList<QPolygonF> result;
    for (const QList<Point>& transect : survey->transects()) {
        QPolygonF points;
        for (const Point& point : transect) {
            points << plane(point.coordinate);
        }
        result << points;
    }
    return result;
}

// Order and direction count: the same line flown the other way is a mismatch. Points may differ by
// less than 5 cm to absorb the conversion to coordinates and back. The text in why is written on a
// mismatch and is left alone on success, so one QString can serve several comparisons.
bool sameTransects(const QList<QPolygonF>& actual, const QList<QPolygonF>& expected, QString& why)
{
    auto text = [](const QList<QPolygonF>& list) {
        QStringList parts;
        for (const QPolygonF& t : list) {
            QStringList points;
            for (const QPointF& p : t) {
                points << QStringLiteral("(%1,%2)").arg(p.x(), 0, 'f', 1).arg(p.y(), 0, 'f', 1);
            }
            parts << points.join(QStringLiteral("->"));
        }
        return parts.join(QStringLiteral(" "));
    };
    bool same = actual.count() == expected.count();
    // The flag in both loop conditions stops at the first difference. It also guards the indexing:
    // expected[i][j] is read after the list lengths and the point counts have been found equal.
    for (int i = 0; same && i < actual.count(); i++) {
        same = actual[i].count() == expected[i].count();
        for (int j = 0; same && j < actual[i].count(); j++) {
            same = QLineF(actual[i][j], expected[i][j]).length() < 0.05;
        }
    }
    if (!same) {
        why = QStringLiteral("actual   %1\nexpected %2").arg(text(actual), text(expected));
    }
    return same;
}

QJsonObject parse(const QByteArray& json)
{
    // Malformed text is reported as a warning and yields an empty object, so a typo in a test
    // fragment shows up in the log next to the load failure it causes.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) {
        qWarning() << "bad test JSON:" << error.errorString() << json;
    }
    return document.object();
}

// A polygon of a 190 x 100 m rectangle (clockwise) in the plan-file form.
const QByteArray kPolygonJson = [] {
    // Runs during static initialisation and calls geo, which reads kOrigin. That works because
    // kOrigin is defined earlier in the same source file; moving it below would feed an unset
    // origin into the polygon.
    QJsonArray array;
    for (const QPointF& point : rect(190, 100)) {
        const QGeoCoordinate c = geo(point);
        array.append(QJsonArray({ c.latitude(), c.longitude() }));
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}();

// The two waypoints are 0.0009 degrees of latitude apart, about 100 m, with the camera started at
// 25 m after the first and stopped after the second. The stored count of 17 deliberately differs
// from what that line would give, so a test can tell a kept count from a computed one.
const QByteArray kTransectBlockV2 = R"J("TransectStyleComplexItem":{"version":2,"TurnAroundDistance":10,
    "CameraTriggerInTurnAround":true,"HoverAndCapture":false,"Refly90Degrees":false,"CameraShots":17,
    "CameraCalc":{"version":2,"CameraName":"Manual (no camera specs)","AdjustedFootprintSide":30,
    "AdjustedFootprintFrontal":25,"DistanceToSurface":50,"DistanceMode":1},
    "VisualTransectPoints":[[47.3977,8.5456],[47.3986,8.5456]],"Items":[
    {"type":"SimpleItem","frame":3,"command":16,"autoContinue":true,"doJumpId":1,"params":[0,0,0,null,47.3977,8.5456,50]},
    {"type":"SimpleItem","frame":2,"command":206,"autoContinue":true,"doJumpId":2,"params":[25,0,1,0,0,0,0]},
    {"type":"SimpleItem","frame":3,"command":16,"autoContinue":true,"doJumpId":3,"params":[0,0,0,null,47.3986,8.5456,50]},
    {"type":"SimpleItem","frame":2,"command":206,"autoContinue":true,"doJumpId":4,"params":[0,0,1,0,0,0,0]}]})J";

// The extra text lands between two members of the object, so it is either empty or ends with a
// comma. Callers patch the result with replace(), which depends on the exact spelling here,
// without spaces after the colons.
QByteArray surveyV5(const QByteArray& extra)
{
    return "{\"version\":5,\"type\":\"ComplexItem\",\"complexItemType\":\"survey\",\"angle\":30,"
           "\"flyAlternateTransects\":false,\"entryLocation\":2,\"SurveySpeed\":6,\"SurveySpeedType\":2,"
           "\"CameraAngleSet\":true,\"CameraAngle\":-60," + extra + "\"polygon\":" + kPolygonJson + ","
           + kTransectBlockV2 + "}";
}

// The grid object is left open on purpose: surveyV3 appends further members and then the closing
// brace.
const QByteArray kGridV3 = R"J("grid":{"altitude":60,"relativeAltitude":true,"angle":45,"spacing":30,"turnAroundDistance":15)J";

// The two insertion points differ in their commas: gridExtra goes to the end of the open grid
// object and starts with a comma, while extra is the last member of the outer object and carries
// none.
QByteArray surveyV3(int version, const QByteArray& type, const QByteArray& gridExtra, const QByteArray& extra)
{
    return "{\"version\":" + QByteArray::number(version) + ",\"type\":\"" + type + "\",\"complexItemType\":\"survey\","
           "\"polygon\":" + kPolygonJson + "," + kGridV3 + gridExtra + "},\"cameraTriggerDistance\":25,"
           "\"fixedValueIsAltitude\":true," + extra + "}";
}

} // namespace

// Lets a list of expected transects be a table column of gridTransects_data.
Q_DECLARE_METATYPE(QList<QPolygonF>)

class TestSurveyComplexItem : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test, and init and cleanup around each run of a
    // test function, which means once per row for functions with a _data table.
    void initTestCase();
    void init();
    void cleanup();

    void gridTransects_data();
    void gridTransects();
    void gridAngleFolding_data();
    void gridAngleFolding();
    void rotateEntryPointCycles();
    void hoverAndTurnaroundPoints_data();
    void hoverAndTurnaroundPoints();

    void convexSplit();
    void splitPartConnectorIsPlainWaypoint();
    void splitConnectorFollowsTerrain_data();
    void splitConnectorFollowsTerrain();
    void splitTooComplexFliesUnsplit();
    void transectCountCapped();

    void constructorRulesPerVehicleClass_data();
    void constructorRulesPerVehicleClass();
    void autoSpeedFromCameraInterval_data();
    void autoSpeedFromCameraInterval();
    void autoSpeedFromVehicleCameraInterval_data();
    void autoSpeedFromVehicleCameraInterval();
    void flightStatusSpeed();
    void wizardModeAndCenter();
    void commandedSpeedAndAngleRounded_data();
    void commandedSpeedAndAngleRounded();
    void cameraShots_data();
    void cameraShots();

    void goldenVersions_data();
    void goldenVersions();
    void loadErrors_data();
    void loadErrors();
    void saveLoadRoundTrip();
    void counterClockwiseAreaLoadsClockwise();
    void presetsRoundTripAndRefuseBadFlyNth();

    void insertFromKmlFile();

private:
    // The vehicle type takes effect on the first call within a test, when the plan is made; later
    // calls share that plan.
    Survey* _newSurvey(const QList<QPointF>& polygon = {}, MAV_TYPE vehicleType = MAV_TYPE_QUADROTOR);
    void    _setCamera(Survey* survey, double spacing, double triggerDistance);
    void    _setPolygon(Survey* survey, const QList<QPointF>& polygon);
    // The survey as the mission items it would send. They are parented to _itemParent and go away
    // with it in cleanup, so callers must not delete them.
    QList<MissionItem*> _items(Survey* survey);

    // Provides the toolbox, the manual clock that releases delayed work, and the feedback object
    // that records messages shown to the user.
    VehicleTestFixture      _fixture;
    // Installed by pointer for the whole process run, so it has to be a member and not a local of
    // initTestCase.
    FakeSecretStore         _secrets;
    // Made on demand by _newSurvey or directly by a test, and deleted in cleanup either way. A
    // test that makes its own must not call _newSurvey first, or the earlier plan would be lost.
    PlanMasterController*   _plan = nullptr;
    // Parent of the generated mission items, fresh for each test run.
    QObject*                _itemParent = nullptr;
    // Becomes the protocol time source in the one test that connects a vehicle; cleanup takes it
    // out again.
    ManualProtocolTimeSource _time;
    // Declared after the fixture and the time source it is built on, so member destruction would
    // take it down before them.
    std::unique_ptr<PlanTestVehicle> _vehicle;
    // Holds the KML files written by insertFromKmlFile; QTemporaryDir removes the directory when
    // the test object is destroyed.
    QTemporaryDir           _dir;
};

void TestSurveyComplexItem::initTestCase()
{
    ToolboxTestFixture::initTestProcess(QStringLiteral("SurveyItemTest"));
    // Has to happen before the first init, because the fixture set up there may already touch
    // settings that hold secrets.
    SettingsSecrets::setStore(&_secrets);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    QVERIFY(_dir.isValid());
}

void TestSurveyComplexItem::init()
{
    _fixture.setUp();
    // Removes the whole Survey settings group. Survey defaults are read from there, so values left
    // by an earlier run, such as those written in constructorRulesPerVehicleClass, would change
    // the layout of the next test.
    QSettings().remove(QStringLiteral("Survey"));
    _plan = nullptr;
    _itemParent = new QObject;
}

void TestSurveyComplexItem::cleanup()
{
    // Teardown goes from the dependent objects to what they stand on: mission items, plan,
    // vehicle, and last the toolbox behind them.
    delete _itemParent;
    _itemParent = nullptr;
    delete _plan;
    _plan = nullptr;
    _vehicle.reset();
    // No event loop runs at this point, so objects released with deleteLater would still be
    // queued. Delivering the deferred deletions now destroys them while the toolbox is still up,
    // ahead of tearDown.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    _fixture.tearDown();
    // Done for each test, whether or not it installed _time, and after tearDown so that whatever
    // is shut down there still finds a time source.
    ProtocolTimeSource::setInstance(nullptr);
}

Survey* TestSurveyComplexItem::_newSurvey(const QList<QPointF>& polygon, MAV_TYPE vehicleType)
{
    // Several surveys of one test are laid out in the same plan, which makes their transects
    // comparable. The planned home is at 400 m, well away from the 50 m flying height, so that the
    // two cannot be confused in a result.
    if (!_plan) {
        _plan = newPlanForVehicle(_fixture.toolbox(), MAV_AUTOPILOT_PX4, vehicleType);
        _plan->missionController()->setPlannedHomePosition(QGeoCoordinate(kOrigin.latitude(), kOrigin.longitude(), 400));
    }
    auto* survey = new Survey(_plan, false, QString());
    _setCamera(survey, 30, 0);
    survey->turnAroundDistance()->setRawValue(0);
    // With no polygon the survey stays without an area, and the test can make its settings first
    // and lay out the grid once by calling _setPolygon.
    if (!polygon.isEmpty()) {
        _setPolygon(survey, polygon);
    }
    return survey;
}

void TestSurveyComplexItem::_setCamera(Survey* survey, double spacing, double triggerDistance)
{
    CameraCalc* calc = survey->cameraCalc();
    // With the manual camera the footprints are plain numbers: the side footprint is the distance
    // between lines and the frontal one the distance between pictures, where 0 stands for no
    // pictures. No overlap or sensor arithmetic gets between the test values and the grid.
    calc->setCameraBrand(calc->xlatManualCameraName());
    calc->adjustedFootprintSide()->setRawValue(spacing);
    calc->adjustedFootprintFrontal()->setRawValue(triggerDistance);
    calc->distanceToSurface()->setRawValue(50);
}

void TestSurveyComplexItem::_setPolygon(Survey* survey, const QList<QPointF>& polygon)
{
    QList<QGeoCoordinate> coordinates;
    for (const QPointF& point : polygon) {
        coordinates << geo(point);
    }
    // Cleared first, so calling this on a survey that already has an area replaces it and does not
    // extend it.
    survey->surveyAreaPolygon()->clear();
    survey->surveyAreaPolygon()->appendVertices(coordinates);
}

QList<MissionItem*> TestSurveyComplexItem::_items(Survey* survey)
{
    QList<MissionItem*> items;
    survey->appendMissionItems(items, _itemParent);
    return items;
}

// ---- Grid ------------------------------------------------------------------------------------

void TestSurveyComplexItem::gridTransects_data()
{
    // The column names have to match the QFETCH names in gridTransects. Expected transects are
    // listed in flying order with their direction, at 5 cm tolerance.
    QTest::addColumn<QList<QPointF>>("polygon");
    QTest::addColumn<double>("spacing");
    QTest::addColumn<double>("angle");
    QTest::addColumn<int>("entryLocation");
    QTest::addColumn<bool>("alternate");
    QTest::addColumn<int>("nth");
    QTest::addColumn<bool>("refly");
    QTest::addColumn<bool>("split");
    QTest::addColumn<QList<QPolygonF>>("expected");

    // Lines are laid 1000 m west of the area and every 30 m after: inside a rectangle that starts
    // at 0 they stand at 20, 50, 80 ...
    const QList<double> six { 20, 50, 80, 110, 140, 170 };
    // Entry location 0 starts at the north end of the westernmost line, which is the order and
    // direction mowed produces.
    QTest::newRow("north-south, lawnmower") << rect(190, 100) << 30.0 << 0.0 << 0 << false << 1 << false << false
                                            << mowed(six, 100);
    // The lines lie 45 and 15 m on either side of the centre at north 50. Those are the same
    // offsets the north-south lines at 50, 80, 110 and 140 have from their centre at 95, so
    // turning the grid by 90 degrees keeps its spacing about the centre.
    QTest::newRow("east-west") << rect(190, 100) << 30.0 << 90.0 << 0 << false << 1 << false << false
                               << QList<QPolygonF>({ ew(95, 0, 190), ew(65, 190, 0), ew(35, 0, 190), ew(5, 190, 0) });

    // In a 70 m wide area the lines at 20 and 50 fit and the one at 80 falls outside. Two lines
    // are enough to tell the four entry corners apart: 1 starts north-east, 2 south-west, 3
    // south-east.
    QTest::newRow("entry 1: transects reversed") << rect(70, 60) << 30.0 << 0.0 << 1 << false << 1 << false << false
                                                 << QList<QPolygonF>({ ns(50, 60, 0), ns(20, 0, 60) });
    QTest::newRow("entry 2: points reversed") << rect(70, 60) << 30.0 << 0.0 << 2 << false << 1 << false << false
                                              << QList<QPolygonF>({ ns(20, 0, 60), ns(50, 60, 0) });
    QTest::newRow("entry 3: both") << rect(70, 60) << 30.0 << 0.0 << 3 << false << 1 << false << false
                                   << QList<QPolygonF>({ ns(50, 0, 60), ns(20, 60, 0) });

    // Out over the first, third and fifth line and back over the sixth, fourth and second.
    // Neighbouring turns are then 60 m wide and not 30, apart from the single change from 140 to
    // 170.
    QTest::newRow("alternate, 6 transects") << rect(190, 100) << 30.0 << 0.0 << 0 << true << 1 << false << false
                                            << mowed({ 20, 80, 140, 170, 110, 50 }, 100);
    QTest::newRow("every 2nd, 6 transects") << rect(190, 100) << 30.0 << 0.0 << 0 << false << 2 << false << false
                                            << mowed({ 20, 80, 140, 170, 110, 50 }, 100);
    // Both settings are active here; the result equals the plain alternate order, so the value 3
    // has no effect.
    QTest::newRow("alternate wins over every 3rd") << rect(190, 100) << 30.0 << 0.0 << 0 << true << 3 << false << false
                                                   << mowed({ 20, 80, 140, 170, 110, 50 }, 100);
    // Counted from 0, the lines are flown as 1, 4, then 6, 3, 0, then 2, 5. Each sweep moves in
    // steps of three lines, 90 m, and the next one starts at a line near the end where the last
    // stopped.
    QTest::newRow("every 3rd, 7 transects") << rect(220, 100) << 30.0 << 0.0 << 0 << false << 3 << false << false
                                            << mowed({ 50, 140, 200, 110, 20, 80, 170 }, 100);
    QTest::newRow("every 4th, 8 transects") << rect(250, 100) << 30.0 << 0.0 << 0 << false << 4 << false << false
                                            << mowed({ 50, 170, 230, 110, 20, 140, 200, 80 }, 100);

    // A spacing this small does not give hundreds of lines: it collapses to one transect through
    // the middle, at 190 / 2 = 95.
    QTest::newRow("spacing 0.3: one line through the center") << rect(190, 100) << 0.3 << 0.0 << 0 << false << 1 << false << false
                                                              << QList<QPolygonF>({ ns(95, 100, 0) });
    // Zero spacing must not turn into an endless or empty grid; it takes the same single centre
    // line.
    QTest::newRow("spacing 0: one line through the center") << rect(190, 100) << 0.0 << 0.0 << 0 << false << 1 << false << false
                                                            << QList<QPolygonF>({ ns(95, 100, 0) });
    // In a 45 m wide area just the line at 20 would cross. A lone line is placed in the middle, at
    // 22.5, so that both sides are covered equally.
    QTest::newRow("one line crosses: moved to the center") << rect(45, 10) << 30.0 << 0.0 << 0 << false << 1 << false << false
                                                           << QList<QPolygonF>({ ns(22.5, 10, 0) });

    // The sixth line is flown north, which is why the first pass ends at (170, 100) and the second
    // begins at the north-east end of the line at 95.
    QList<QPolygonF> refly = mowed(six, 100);
    // The second pass starts at the corner nearest to where the first ended, (170, 100).
    refly << ew(95, 190, 0) << ew(65, 0, 190) << ew(35, 190, 0) << ew(5, 0, 190);
    QTest::newRow("refly at 90 degrees") << rect(190, 100) << 30.0 << 0.0 << 0 << false << 1 << true << false << refly;

    QTest::newRow("split of a convex polygon: one part") << rect(190, 100) << 30.0 << 0.0 << 0 << false << 1 << false << true
                                                         << mowed(six, 100);

    // Foot first (its lines run north from the south edge up to the diagonal or the top), then a
    // waypoint at the vertex the two parts share, then the leg.
    QList<QPolygonF> split { ns(20, 0, 20), ns(50, 50, 0), ns(80, 0, 80), ns(110, 95, 0), ns(140, 0, 95), ns(170, 95, 0),
                             QPolygonF(QVector<QPointF>{ QPointF(95, 95) }),
                             ns(2.5, 190, 2.5), ns(32.5, 32.5, 190), ns(62.5, 190, 62.5), ns(92.5, 92.5, 190) };
    // The cut runs along the diagonal from (0,0) to (95,95), so the lines at 20, 50 and 80 stop at
    // a height equal to their east position. The leg gets a grid of its own, starting at 2.5, and
    // does not continue the 20, 50, 80 of the foot.
    QTest::newRow("L split into two parts") << lShape() << 30.0 << 0.0 << 0 << false << 1 << false << true << split;
}

void TestSurveyComplexItem::gridTransects()
{
    QFETCH(QList<QPointF>, polygon);
    QFETCH(double, spacing);
    QFETCH(double, angle);
    QFETCH(int, entryLocation);
    QFETCH(bool, alternate);
    QFETCH(int, nth);
    QFETCH(bool, refly);
    QFETCH(bool, split);
    QFETCH(QList<QPolygonF>, expected);

    // Made without an area, so the settings below are in place before the first layout and the
    // outcome does not depend on the order in which they were changed.
    Survey* survey = _newSurvey();
    survey->cameraCalc()->adjustedFootprintSide()->setRawValue(spacing);
    survey->gridAngle()->setRawValue(angle);
    survey->flyAlternateTransects()->setRawValue(alternate);
    survey->flyNthTransects()->setRawValue(nth);
    survey->refly90Degrees()->setRawValue(refly);
    survey->splitConcavePolygons()->setRawValue(split);
    // Steps to the wanted corner through the public rotation, starting from 0;
    // rotateEntryPointCycles checks that each call advances by one.
    for (int i = 0; i < entryLocation; i++) {
        survey->rotateEntryPoint();
    }
    _setPolygon(survey, polygon);

    QString why;
    QVERIFY2(sameTransects(planeTransects(survey), expected, why), qPrintable(why));
    // With no turnaround distance a transect starts with an entry and ends with an exit point. A
    // transect of a single point is the connector between two split parts, and it is marked
    // interior because no pictures start or stop there.
    for (const QList<Point>& transect : survey->transects()) {
        if (transect.count() == 1) {
            QCOMPARE(transect.first().kind, TransectStyleComplexItem::PointKindInterior);
        } else {
            QCOMPARE(transect.first().kind, TransectStyleComplexItem::PointKindEntry);
            QCOMPARE(transect.last().kind, TransectStyleComplexItem::PointKindExit);
        }
    }
}

void TestSurveyComplexItem::gridAngleFolding_data()
{
    QTest::addColumn<double>("angle");
    QTest::addColumn<double>("other");
    QTest::addColumn<bool>("same");

    // A grid line at 100 degrees is the same line as at -80, and both must also start from the
    // same end.
    QTest::newRow("100 is flown as -80") << 100.0 << -80.0 << true;
    QTest::newRow("-100 is flown as 80") << -100.0 << 80.0 << true;
    // The boundary value is not folded: 90 and -90 give the same lines flown in opposite
    // directions, so their transects must differ.
    QTest::newRow("90 stays 90") << 90.0 << -90.0 << false;
    QTest::newRow("-90 stays -90") << -90.0 << 90.0 << false;
}

void TestSurveyComplexItem::gridAngleFolding()
{
    QFETCH(double, angle);
    QFETCH(double, other);
    QFETCH(bool, same);

    Survey* first = _newSurvey(rect(190, 100));
    first->gridAngle()->setRawValue(angle);
    Survey* second = _newSurvey(rect(190, 100));
    second->gridAngle()->setRawValue(other);
    QString why;
    // Two empty lists would compare as equal, so make sure there is a grid before trusting the
    // comparison.
    QVERIFY(!first->transects().isEmpty());
    QCOMPARE(sameTransects(planeTransects(first), planeTransects(second), why), same);
}

void TestSurveyComplexItem::rotateEntryPointCycles()
{
    Survey* survey = _newSurvey(rect(190, 100));
    const QList<QPolygonF> start = planeTransects(survey);
    QList<int> locations;
    for (int i = 0; i < 4; i++) {
        survey->rotateEntryPoint();
        locations << survey->entryLocation();
    }
    // The fourth call wraps from 3 to 0. The transects must then be back at their starting order,
    // which shows that the layout follows the location and does not pile up reversals.
    QCOMPARE(locations, QList<int>({ 1, 2, 3, 0 }));
    QString why;
    QVERIFY2(sameTransects(planeTransects(survey), start, why), qPrintable(why));
    QVERIFY(survey->dirty());
}

void TestSurveyComplexItem::hoverAndTurnaroundPoints_data()
{
    QTest::addColumn<bool>("hover");
    QTest::addColumn<double>("trigger");
    QTest::addColumn<double>("turnaround");
    QTest::addColumn<QList<int>>("kinds");
    // Signed distances of the points from the entry along the transect.
    QTest::addColumn<QList<double>>("offsets");

    // The enumerators are copied into ints because the kinds column is a list of int. The offsets
    // column holds one distance for each kind, with the entry at 0, so a turnaround before it is
    // negative.
    const int entry = TransectStyleComplexItem::PointKindEntry, exit = TransectStyleComplexItem::PointKindExit;
    const int hover = TransectStyleComplexItem::PointKindHoverTrigger, turn = TransectStyleComplexItem::PointKindTurnaround;
    QTest::newRow("plain") << false << 30.0 << 0.0 << QList<int>({ entry, exit }) << QList<double>({ 0, 100 });
    QTest::newRow("turnarounds") << false << 30.0 << 10.0 << QList<int>({ turn, entry, exit, turn })
                                 << QList<double>({ -10, 0, 100, 110 });
    // Pictures at 30, 60 and 90 m; the next would be at 120, past the end of the 100 m line. The
    // exit point follows 10 m after the last one.
    QTest::newRow("hover every 30 m") << true << 30.0 << 0.0 << QList<int>({ entry, hover, hover, hover, exit })
                                      << QList<double>({ 0, 30, 60, 90, 100 });
    // A trigger distance of 0 must not be used as a step along the line, or the points would never
    // advance.
    QTest::newRow("hover, trigger 0: none") << true << 0.0 << 0.0 << QList<int>({ entry, exit }) << QList<double>({ 0, 100 });
    // The first picture would be at 150 m, beyond the 100 m line, so no hover points are inserted;
    // the turnarounds are added regardless.
    QTest::newRow("hover longer than the transect") << true << 150.0 << 5.0 << QList<int>({ turn, entry, exit, turn })
                                                    << QList<double>({ -5, 0, 100, 105 });
}

void TestSurveyComplexItem::hoverAndTurnaroundPoints()
{
    QFETCH(bool, hover);
    QFETCH(double, trigger);
    QFETCH(double, turnaround);
    QFETCH(QList<int>, kinds);
    QFETCH(QList<double>, offsets);

    Survey* survey = _newSurvey();
    _setCamera(survey, 30, trigger);
    survey->hoverAndCapture()->setRawValue(hover);
    survey->turnAroundDistance()->setRawValue(turnaround);
    _setPolygon(survey, rect(190, 100));

    const QList<Point> first = survey->transects().first();     // from (20, 100) south to (20, 0)
    QList<int> actualKinds;
    for (const Point& point : first) {
        actualKinds << point.kind;
    }
    // Compared before the loop below, so the number of points is known to match the table when
    // offsets[i] is read.
    QCOMPARE(actualKinds, kinds);
    for (int i = 0; i < first.count(); i++) {
        const QPointF p = plane(first[i].coordinate);
        // The line runs south from north 100, so the distance flown from the entry is 100 - y: a
        // turnaround 10 m before the entry lies at y = 110 and gives -10.
        QVERIFY2(qAbs(p.x() - 20) < 0.05 && qAbs((100 - p.y()) - offsets[i]) < 0.05,
                 qPrintable(QStringLiteral("point %1 at (%2, %3)").arg(i).arg(p.x()).arg(p.y())));
        // A turnaround has no altitude of its own yet, which is expressed as NaN and not as 0, a
        // value that could be taken for a height.
        if (first[i].kind == TransectStyleComplexItem::PointKindTurnaround) {
            QVERIFY(std::isnan(first[i].coordinate.altitude()));
        }
    }
    // Hover and capture waits 4 s at every point of the pattern.
    QCOMPARE(survey->additionalTimeDelay(), hover ? 4.0 * survey->visualTransectPoints().count() : 0.0);
}

// ---- Convex split ----------------------------------------------------------------------------

void TestSurveyComplexItem::convexSplit()
{
    QList<QPolygonF> parts;
    // The one concave corner, (95,95), is joined to the opposite corner (0,0). That single
    // diagonal is enough to leave two convex parts.
    QVERIFY(SurveyComplexItem::_SplitIntoConvexParts(QPolygonF(QVector<QPointF>::fromList(lShape())), parts));
    QCOMPARE(parts.count(), 2);
    // Exact comparison is possible because the parts are built from the original vertices, with no
    // computed intersection points. Both parts keep the clockwise order of the outline.
    QCOMPARE(parts[0], QPolygonF(QVector<QPointF>{ QPointF(95, 95), QPointF(190, 95), QPointF(190, 0), QPointF(0, 0) }));
    QCOMPARE(parts[1], QPolygonF(QVector<QPointF>{ QPointF(0, 0), QPointF(0, 190), QPointF(95, 190), QPointF(95, 95) }));

    // The list from the previous call is passed in again: the result replaces its content, so a
    // convex polygon leaves a single part and not three.
    QVERIFY(SurveyComplexItem::_SplitIntoConvexParts(QPolygonF(QVector<QPointF>::fromList(rect(10, 10))), parts));
    QCOMPARE(parts.count(), 1);

    // Two notches: every part is convex.
    const QPolygonF notched(QVector<QPointF>{ QPointF(0, 0), QPointF(0, 100), QPointF(40, 100), QPointF(40, 60), QPointF(60, 60),
                              QPointF(60, 100), QPointF(100, 100), QPointF(100, 0), QPointF(60, 0), QPointF(60, 40),
                              QPointF(40, 40), QPointF(40, 0) });
    QVERIFY(SurveyComplexItem::_SplitIntoConvexParts(notched, parts));
    // There are four concave corners and a cut can settle two at best, one at each of its ends.
    // Two cuts are therefore the minimum, which makes three parts; a finer split is accepted too.
    QVERIFY(parts.count() >= 3);
    QVERIFY(convexTiling(notched, parts));

    // Three teeth (six concave corners, 16 vertices) are within reach.
    const QPolygonF threeTeeth(QVector<QPointF>::fromList(comb(3)));
    QVERIFY(SurveyComplexItem::_SplitIntoConvexParts(threeTeeth, parts));
    // Six concave corners need at least three cuts and so four parts, by the same count as above.
    QVERIFY(parts.count() >= 4);
    QVERIFY(convexTiling(threeTeeth, parts));

    // A comb of 20 teeth would take an exponential search: refused within the step limit.
    QVERIFY(!SurveyComplexItem::_SplitIntoConvexParts(QPolygonF(QVector<QPointF>::fromList(comb(20))), parts));
    // On refusal the list is emptied as well, so a caller cannot carry on with parts of an
    // unfinished split or of the previous polygon.
    QVERIFY(parts.isEmpty());
}

void TestSurveyComplexItem::splitPartConnectorIsPlainWaypoint()
{
    Survey* survey = _newSurvey();
    // A trigger distance above 0 brings camera commands into the items, which can then be counted.
    // Triggering in turnarounds is switched off next, so the camera starts anew on each transect.
    _setCamera(survey, 30, 25);
    survey->cameraTriggerInTurnAround()->setRawValue(false);
    survey->turnAroundDistance()->setRawValue(10);
    survey->splitConcavePolygons()->setRawValue(true);
    _setPolygon(survey, lShape());

    const QGeoCoordinate shared = geo(QPointF(95, 95));
    const QList<MissionItem*> items = _items(survey);
    QList<int> atShared;
    int triggerStarts = 0;
    for (int i = 0; i < items.count(); i++) {
        const MissionItem* item = items[i];
        // The same command with a distance of 0 stops the camera, so just positive values count as
        // starts.
        if (item->command() == MAV_CMD_DO_SET_CAM_TRIGG_DIST && item->param1() > 0) {
            triggerStarts++;
        }
        // A radius of 1 m keeps neighbours out: the closest other point is the start of the leg's
        // line at (92.5, 92.5), about 3.5 m from the shared vertex.
        if (item->command() == MAV_CMD_NAV_WAYPOINT && QGeoCoordinate(item->param5(), item->param6()).distanceTo(shared) < 1) {
            atShared << i;
        }
    }
    // One waypoint at the shared vertex, between the turnaround after the foot and the one
    // before the leg; the camera starts once per real transect (6 + 4) and never there.
    QCOMPARE(atShared.count(), 1);
    // The connector must have a neighbour on both sides. If it were first or last, the index
    // arithmetic below would leave the list.
    const int i = atShared.first();
    QVERIFY(i > 0 && i + 1 < items.count());
    QCOMPARE(items[i - 1]->command(), MAV_CMD_NAV_WAYPOINT);
    QCOMPARE(items[i + 1]->command(), MAV_CMD_NAV_WAYPOINT);
    QCOMPARE(triggerStarts, 10);
    // The sequence numbers the survey claims must cover its items exactly, connector included;
    // otherwise the items after it in the mission would be numbered with a gap or an overlap.
    QCOMPARE(survey->lastSequenceNumber() - survey->sequenceNumber() + 1, items.count());

    // The connector is a point of its own: no transect of zero length, no turnarounds.
    const QVariantList points = survey->visualTransectPoints();
    // Doubles as a duplicate check: a second point at the shared vertex would find the index
    // already set and fail the comparison with -1.
    int at = -1;
    for (int j = 0; j < points.count(); j++) {
        if (points[j].value<QGeoCoordinate>().distanceTo(shared) < 1) {
            QCOMPARE(at, -1);
            at = j;
        }
    }
    QVERIFY(at > 0 && at + 1 < points.count());
    // The neighbours are the turnarounds at (170, -10) and (2.5, 200), roughly 129 and 140 m away.
    // A connector treated as a transect would have its own turnarounds 10 m off and fail here.
    QVERIFY(points[at - 1].value<QGeoCoordinate>().distanceTo(shared) > 50);
    QVERIFY(points[at + 1].value<QGeoCoordinate>().distanceTo(shared) > 50);
}

void TestSurveyComplexItem::splitConnectorFollowsTerrain_data()
{
    QTest::addColumn<int>("distanceMode");
    QTest::newRow("calculated above terrain") << int(TarvelinQmlGlobal::AltitudeModeCalcAboveTerrain);
    QTest::newRow("terrain frame") << int(TarvelinQmlGlobal::AltitudeModeTerrainFrame);
}

void TestSurveyComplexItem::splitConnectorFollowsTerrain()
{
    QFETCH(int, distanceMode);

    FakeTerrainTileManager tiles;
    // Keeps the terrain answer from arriving at once, so the query stays pending and the test can
    // supply the heights itself.
    tiles.cached = false;
    Survey* survey = _newSurvey();
    survey->cameraCalc()->setDistanceMode(distanceMode);
    survey->splitConcavePolygons()->setRawValue(true);
    _setPolygon(survey, lShape());
    // The terrain request is delayed after an edit; advancing the fixture clock lets it go out
    // without waiting in real time.
    _fixture.clock.advance(1000);
    QPointer<TerrainPolyPathQuery> query = survey->pendingPathQuery();
    // Without a pending query the emit further down would go through a null pointer, so stop here.
    QVERIFY(query);

    // Flat terrain 7 m high: one leg between every two points of the path.
    const int legs = survey->visualTransectPoints().count() - 1;
    QList<TerrainPathQuery::PathHeightInfo_t> heights;
    for (int i = 0; i < legs; i++) {
        TerrainPathQuery::PathHeightInfo_t info;
        info.distanceBetween = 10;
        info.finalDistanceBetween = 10;
        // Ground height at the start and the end of the leg. Being equal, they leave the survey no
        // reason to add points between them, which keeps the count below predictable.
        info.heights = { 7, 7 };
        heights << info;
    }
    // Stands in for the terrain service: the survey handles the heights inside this emit, so its
    // flight path is complete when the next line runs.
    emit query->terrainDataReceived(true, heights);
    delete query.data();

    const QGeoCoordinate shared = geo(QPointF(95, 95));
    int connectors = 0;
    for (const Point& point : survey->flightPathCoordInfo()) {
        if (point.coordinate.distanceTo(shared) < 1) {
            connectors++;
            QCOMPARE(point.kind, TransectStyleComplexItem::PointKindInterior);
            // Surface distance plus ground: 50 + 7, in both altitude modes. A connector passed
            // over by the terrain handling would lack the 7 m.
            QCOMPARE(point.coordinate.altitude(), 57.0);
        }
    }
    QCOMPARE(connectors, 1);
    // 10 transects of two points each and the connector.
    QCOMPARE(survey->flightPathCoordInfo().count(), 21);
    // Item count and sequence range must still agree after the terrain pass has rebuilt the path.
    QCOMPARE(_items(survey).count(), survey->lastSequenceNumber() - survey->sequenceNumber() + 1);
}

void TestSurveyComplexItem::splitTooComplexFliesUnsplit()
{
    // The reference is laid out with splitting off, and it must raise no message, so the one
    // counted later belongs to the refused split.
    Survey* unsplit = _newSurvey(comb(20));
    const QList<QPolygonF> expected = planeTransects(unsplit);
    QVERIFY(!expected.isEmpty());
    QVERIFY(_fixture.feedback.messages.isEmpty());

    Survey* survey = _newSurvey(comb(20));
    // Switching the split on triggers a new layout. The comb has 40 concave corners, the split is
    // refused, and the grid of the whole polygon is flown in its place.
    survey->splitConcavePolygons()->setRawValue(true);
    QString why;
    QVERIFY2(sameTransects(planeTransects(survey), expected, why), qPrintable(why));
    QCOMPARE(_fixture.feedback.messages.count(), 1);
    QVERIFY(_fixture.feedback.messages.first().contains(QStringLiteral("flown as one polygon")));

    // Further edits of the same trouble stay quiet.
    survey->gridAngle()->setRawValue(10);
    QCOMPARE(_fixture.feedback.messages.count(), 1);
}

void TestSurveyComplexItem::transectCountCapped()
{
    // 20 km across at 1 m spacing: 22 000 lines.
    Survey* survey = _newSurvey();
    // The spacing is set before the area, so the oversized grid is the first one asked for and the
    // message count starts from zero.
    _setCamera(survey, 1, 0);
    _setPolygon(survey, rect(20000, 20000));
    // Over the limit no grid is made at all; a truncated one would leave part of the area
    // uncovered without a sign of it.
    QVERIFY(survey->transects().isEmpty());
    QVERIFY(survey->visualTransectPoints().isEmpty());
    QCOMPARE(_fixture.feedback.messages.count(), 1);
    QVERIFY(_fixture.feedback.messages.first().contains(QStringLiteral("10000")));
    survey->gridAngle()->setRawValue(20);
    QCOMPARE(_fixture.feedback.messages.count(), 1);

    // A spacing that fits gives the grid back: lines at 80, 170 ... 19 970 m.
    survey->gridAngle()->setRawValue(0);
    survey->cameraCalc()->adjustedFootprintSide()->setRawValue(90);
    // Lines start at 80 and come every 90 m: (19970 - 80) / 90 = 221 steps, which makes 222 lines.
    QCOMPARE(survey->transects().count(), 222);
}

// ---- Settings, speed, camera -----------------------------------------------------------------

void TestSurveyComplexItem::constructorRulesPerVehicleClass_data()
{
    QTest::addColumn<MAV_TYPE>("vehicleType");
    QTest::addColumn<bool>("keepsOrderSettings");
    QTest::addColumn<double>("turnaround");

    QTest::newRow("multirotor") << MAV_TYPE_QUADROTOR << false << 10.0;
    QTest::newRow("fixed wing") << MAV_TYPE_FIXED_WING << true << 30.0;
    QTest::newRow("vtol") << MAV_TYPE_VTOL_TILTROTOR << true << 30.0;
    QTest::newRow("rover") << MAV_TYPE_GROUND_ROVER << false << 30.0;
}

void TestSurveyComplexItem::constructorRulesPerVehicleClass()
{
    QFETCH(MAV_TYPE, vehicleType);
    QFETCH(bool, keepsOrderSettings);
    QFETCH(double, turnaround);

    QSettings settings;
    // Stored before the survey is constructed, because the constructor reads them. The values
    // differ from the defaults checked below, so a restored value and a reset one can be told
    // apart.
    settings.setValue(QStringLiteral("Survey/FlyAlternateTransects"), true);
    settings.setValue(QStringLiteral("Survey/FlyNthTransects"), 3);
    settings.setValue(QStringLiteral("Survey/SurveySpeedType"), 2);
    settings.setValue(QStringLiteral("Survey/CameraAngle"), -30.0);

    // The survey is built directly: _newSurvey would overwrite the turnaround distance this test
    // is about.
    _plan = newPlanForVehicle(_fixture.toolbox(), MAV_AUTOPILOT_PX4, vehicleType);
    auto* survey = new Survey(_plan, false, QString());
    QCOMPARE(survey->flyAlternateTransects()->rawValue().toBool(), keepsOrderSettings);
    // For multirotors and rovers the stored 3 is replaced by 1, the plain order; fixed wing and
    // VTOL vehicles keep it.
    QCOMPARE(survey->flyNthTransects()->rawValue().toInt(), keepsOrderSettings ? 3 : 1);
    QCOMPARE(survey->turnAroundDistance()->rawValue().toDouble(), turnaround);
    // Speed and camera angle do not carry over from the settings for any of these vehicles:
    // despite the stored 2 and -30, a new survey starts with speed control off and the default
    // angle.
    QCOMPARE(survey->surveySpeedType()->rawValue().toInt(), 0);
    QCOMPARE(survey->surveySpeed()->rawValue().toDouble(), 5.0);
    QCOMPARE(survey->cameraAngleSet()->rawValue().toBool(), false);
    QCOMPARE(survey->cameraAngle()->rawValue().toDouble(), -90.0);
    // Applying the per-vehicle rules must not count as an edit, or a freshly created survey would
    // look changed by the user.
    QVERIFY(!survey->dirty());
    QCOMPARE(survey->patternName(), MissionController::surveyComplexItemName());
}

void TestSurveyComplexItem::autoSpeedFromCameraInterval_data()
{
    QTest::addColumn<double>("trigger");
    QTest::addColumn<double>("cameraInterval");
    QTest::addColumn<int>("speedType");
    QTest::addColumn<double>("speed");

    // Speed is the picture distance over the minimum interval: 25 / 2 = 12.5 m/s, limited to 10.
    QTest::newRow("25 m every 2 s: capped at 10") << 25.0 << 2.0 << 1 << 10.0;
    QTest::newRow("15 m every 2 s") << 15.0 << 2.0 << 1 << 7.5;
    // An interval of 0 means unknown and is replaced by one second, which also avoids the division
    // by zero: 8 / 1 = 8.
    QTest::newRow("no interval: 1 s") << 8.0 << 0.0 << 1 << 8.0;
    // With type 2 the computed 4 m/s is not applied and the default of 5 stays.
    QTest::newRow("manual: untouched") << 8.0 << 2.0 << 2 << 5.0;
}

void TestSurveyComplexItem::autoSpeedFromCameraInterval()
{
    QFETCH(double, trigger);
    QFETCH(double, cameraInterval);
    QFETCH(int, speedType);
    QFETCH(double, speed);

    Survey* survey = _newSurvey(rect(190, 100));
    survey->cameraCalc()->minTriggerInterval()->setRawValue(cameraInterval);
    survey->cameraCalc()->adjustedFootprintFrontal()->setRawValue(trigger);
    // Attached before the type is changed, so it sees the signal that change has to send. That
    // holds for the manual row as well, where the speed value itself does not move.
    QSignalSpy speedChanged(survey, &VisualMissionItem::specifiedFlightSpeedChanged);
    survey->surveySpeedType()->setRawValue(speedType);
    QVERIFY(speedChanged.count() >= 1);
    QCOMPARE(survey->surveySpeed()->rawValue().toDouble(), speed);
}

void TestSurveyComplexItem::autoSpeedFromVehicleCameraInterval_data()
{
    QTest::addColumn<double>("trigger");
    QTest::addColumn<double>("speed");

    // The vehicle's 2000 ms wins over the camera's 1 s.
    QTest::newRow("25 m: 12.5 capped at 10") << 25.0 << 10.0;
    // 15 m over 2 s is 7.5 m/s, below the limit, so this row shows the vehicle's value in use
    // where the capped row would look the same with either interval.
    QTest::newRow("15 m") << 15.0 << 7.5;
}

void TestSurveyComplexItem::autoSpeedFromVehicleCameraInterval()
{
    QFETCH(double, trigger);
    QFETCH(double, speed);

    // The survey is made before the vehicle arrives: it finds the parameter once the vehicle's
    // parameters are ready.
    Survey* survey = _newSurvey(rect(190, 100));
    survey->cameraCalc()->minTriggerInterval()->setRawValue(1);
    survey->cameraCalc()->adjustedFootprintFrontal()->setRawValue(trigger);
    survey->surveySpeedType()->setRawValue(SurveyComplexItem::surveySpeedTypeAuto);
    // Still on the camera's own interval of 1 s, where the speed equals the trigger distance: 25
    // and 15 are both limited to 10.
    QCOMPARE(survey->surveySpeed()->rawValue().toDouble(), qMin(10.0, trigger));
    QVERIFY(!survey->cameraMinIntervalFact());

    // Installed before the vehicle is made, so that the vehicle and its protocols run on the time
    // the test controls.
    ProtocolTimeSource::setInstance(&_time);
    _vehicle = std::make_unique<PlanTestVehicle>(_fixture, _time);
    // Added before connecting, so that it is part of the parameter set the vehicle reports. The
    // unit is milliseconds.
    _vehicle->params()->addParam(QStringLiteral("CAM_MIN_INTERVAL"), MAV_PARAM_TYPE_INT32, 2000);
    QVERIFY(_vehicle->connect());
    // Parameters arrive through the event loop, so wait with a limit and not check at once. When
    // the fact appears, the speed must already have been recomputed.
    QTRY_VERIFY_WITH_TIMEOUT(survey->cameraMinIntervalFact(), 30000);
    QCOMPARE(survey->surveySpeed()->rawValue().toDouble(), speed);

    // A new value of the parameter is followed.
    survey->cameraMinIntervalFact()->setRawValue(5000);
    // 5000 ms are 5 s, giving 5 and 3 m/s for the two rows; both are under the limit, so the new
    // interval shows directly.
    QCOMPARE(survey->surveySpeed()->rawValue().toDouble(), trigger / 5);
}

void TestSurveyComplexItem::flightStatusSpeed()
{
    Survey* survey = _newSurvey();
    _setCamera(survey, 30, 24);
    _setPolygon(survey, rect(190, 100));

    // Without a survey speed the mission's speed is flown.
    MissionController::MissionFlightStatus_t status;
    status.vehicleSpeed = 12;
    survey->setMissionFlightStatus(status);
    // 24 m between pictures at the mission's 12 m/s take 2 s.
    QCOMPARE(survey->timeBetweenShots(), 2.0);

    // With one, the survey flies its own and restores the one it found.
    survey->surveySpeedType()->setRawValue(SurveyComplexItem::surveySpeedTypeManual);
    survey->surveySpeed()->setRawValue(8);
    survey->setMissionFlightStatus(status);
    // Now at the survey's own 8 m/s: 24 / 8 = 3 s, although the status still says 12.
    QCOMPARE(survey->timeBetweenShots(), 3.0);
    QList<double> speeds;
    for (const MissionItem* item : _items(survey)) {
        if (item->command() == MAV_CMD_DO_CHANGE_SPEED) {
            speeds << item->param2();
        }
    }
    // The first command sets the survey's speed and the last returns to the 12 m/s taken from the
    // flight status, so the mission after the survey is flown as before.
    QCOMPARE(speeds, QList<double>({ 8, 12 }));

    status.vehicleSpeed = 0;
    survey->surveySpeedType()->setRawValue(SurveyComplexItem::surveySpeedTypeDisabled);
    survey->setMissionFlightStatus(status);
    // At a speed of 0 the time between pictures is reported as 0, where the plain division would
    // give infinity.
    QCOMPARE(survey->timeBetweenShots(), 0.0);
}

void TestSurveyComplexItem::wizardModeAndCenter()
{
    Survey* survey = _newSurvey();
    survey->setWizardMode(true);
    // Tracing mode tells the survey that the outline is still being drawn. Adding vertices must
    // therefore not end the wizard; leaving the mode with a finished area does.
    survey->surveyAreaPolygon()->setTraceMode(true);
    _setPolygon(survey, rect(190, 100));
    QVERIFY(survey->wizardMode());
    QSignalSpy wizard(survey, &VisualMissionItem::wizardModeChanged);
    survey->surveyAreaPolygon()->setTraceMode(false);
    QVERIFY(!survey->wizardMode());
    // One signal for one change; the spy is attached after the polygon was set, so earlier signals
    // are not counted.
    QCOMPARE(wizard.count(), 1);

    // Moving the center moves the whole area and its grid.
    const QGeoCoordinate target = geo(QPointF(1000, 500));
    QSignalSpy centerChanged(survey, &SurveyComplexItem::centerCoordinateChanged);
    survey->setCenterCoordinate(target);
    QVERIFY(survey->centerCoordinate().distanceTo(target) < 0.5);
    QVERIFY(centerChanged.count() >= 1);
    // Centred on (1000, 500), the 190 x 100 m area spans 905 to 1095 east and 450 to 550 north.
    // Its first line is again 20 m from the west edge, at 925, and starts at the north edge.
    const QPointF firstEntry = plane(survey->transects().first().first().coordinate);
    QVERIFY2(QLineF(firstEntry, QPointF(1000 - 95 + 20, 550)).length() < 0.5,
             qPrintable(QStringLiteral("(%1, %2)").arg(firstEntry.x()).arg(firstEntry.y())));
}

void TestSurveyComplexItem::commandedSpeedAndAngleRounded_data()
{
    QTest::addColumn<int>("speedType");
    QTest::addColumn<double>("speed");
    QTest::addColumn<double>("angle");
    QTest::addColumn<double>("commandedSpeed");     // NaN: no speed command
    QTest::addColumn<double>("commandedAngle");

    // Values are rounded to one decimal for the vehicle: 4.26 becomes 4.3 and -45.56 becomes
    // -45.6. The other rows round towards zero, -12.34 to -12.3, so cutting off digits alone would
    // not pass both.
    QTest::newRow("manual 4.26, angle -45.56") << 2 << 4.26 << -45.56 << 4.3 << -45.6;
    QTest::newRow("manual 7, angle -12.34") << 2 << 7.0 << -12.34 << 7.0 << -12.3;
    QTest::newRow("disabled: no speed command") << 0 << 7.0 << -12.34 << qQNaN() << -12.3;
}

void TestSurveyComplexItem::commandedSpeedAndAngleRounded()
{
    QFETCH(int, speedType);
    QFETCH(double, speed);
    QFETCH(double, angle);
    QFETCH(double, commandedSpeed);
    QFETCH(double, commandedAngle);

    Survey* survey = _newSurvey(rect(190, 100));
    survey->surveySpeedType()->setRawValue(speedType);
    survey->surveySpeed()->setRawValue(speed);
    survey->cameraAngleSet()->setRawValue(true);
    survey->cameraAngle()->setRawValue(angle);
    // Lays the pattern out again with the settings just made, so the items below cannot stem from
    // an earlier state.
    survey->rebuild();

    const QList<MissionItem*> items = _items(survey);
    QList<double> speeds;
    for (const MissionItem* item : items) {
        if (item->command() == MAV_CMD_DO_CHANGE_SPEED) {
            speeds << item->param2();
        }
    }
    if (std::isnan(commandedSpeed)) {
        QVERIFY(speeds.isEmpty());
    } else {
        // Two commands, one on entering the survey and one restoring the mission's speed; the
        // rounding is checked on the first.
        QCOMPARE(speeds.count(), 2);
        QCOMPARE(speeds.first(), commandedSpeed);
    }
    // The camera must be pointed before the first waypoint is flown, so the mount command leads
    // the list. Its first parameter is the pitch angle.
    QCOMPARE(items.first()->command(), MAV_CMD_DO_MOUNT_CONTROL);
    QCOMPARE(items.first()->param1(), commandedAngle);
}

void TestSurveyComplexItem::cameraShots_data()
{
    QTest::addColumn<double>("trigger");
    QTest::addColumn<double>("turnaround");
    QTest::addColumn<bool>("inTurnaround");
    QTest::addColumn<int>("shots");

    // Six transects of 100 m.
    QTest::newRow("no trigger distance") << 0.0 << 10.0 << false << 0;
    // Pictures at 0, 30, 60 and 90 m make 4 for a line, times 6 lines.
    QTest::newRow("transects only") << 30.0 << 0.0 << false << 24;
    // The 10 m turnarounds lengthen the path, yet the count stays at 24 because the camera is off
    // outside the transects.
    QTest::newRow("turnarounds left out") << 30.0 << 10.0 << false << 24;
}

void TestSurveyComplexItem::cameraShots()
{
    QFETCH(double, trigger);
    QFETCH(double, turnaround);
    QFETCH(bool, inTurnaround);
    QFETCH(int, shots);

    Survey* survey = _newSurvey();
    _setCamera(survey, 30, trigger);
    survey->turnAroundDistance()->setRawValue(turnaround);
    survey->cameraTriggerInTurnAround()->setRawValue(inTurnaround);
    _setPolygon(survey, rect(190, 100));
    QCOMPARE(survey->cameraShots(), shots);

    // Triggering in the turnarounds counts over the whole path.
    survey->cameraTriggerInTurnAround()->setRawValue(true);
    // Here the camera runs without a break, so the turns between the lines count too and the total
    // is the full path length over the distance, rounded up. The zero case is split off to avoid
    // dividing by it.
    QCOMPARE(survey->cameraShots(), trigger == 0 ? 0 : int(std::ceil(survey->complexDistance() / trigger)));
}

// ---- Plan file -------------------------------------------------------------------------------

void TestSurveyComplexItem::goldenVersions_data()
{
    // The shots column is compared just for rows with stored items; the older versions carry 0 as
    // a filler.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<double>("angle");
    QTest::addColumn<int>("entryLocation");
    QTest::addColumn<bool>("split");
    QTest::addColumn<double>("turnaround");
    QTest::addColumn<bool>("storedItems");
    QTest::addColumn<bool>("manualCamera");
    QTest::addColumn<int>("shots");

    // The 17 comes from the stored count. With 25 m spacing on the stored 100 m line it cannot
    // have been computed.
    QTest::newRow("v5") << surveyV5("\"flyNthTransects\":3,\"splitConcavePolygons\":true,")
                        << 30.0 << 2 << true << 10.0 << true << true << 17;
    // Without a stored count the pictures are counted along the stored items: 100 m at 25 m.
    QTest::newRow("v5 counts its pictures") << surveyV5("\"flyNthTransects\":3,\"splitConcavePolygons\":true,")
                                                   .replace("\"CameraShots\":17", "\"CameraShots\":0")
                                                   .replace("\"CameraTriggerInTurnAround\":true", "\"CameraTriggerInTurnAround\":false")
                                            << 30.0 << 2 << true << 10.0 << true << true << 5;
    // Version 4 has no split key, and its absence is not an error. The setting keeps the value the
    // survey had before loading, off in this case.
    QTest::newRow("v4 leaves the split setting alone") << surveyV5("\"flyNthTransects\":3,").replace("\"version\":5", "\"version\":4")
                                                       << 30.0 << 2 << false << 10.0 << true << true << 17;
    // The grid holds no entry location here, and the loader falls back to 1, not to the 0 a new
    // survey starts with.
    QTest::newRow("v3 manual grid, entry 1 by default") << surveyV3(3, "ComplexItem", "", "\"manualGrid\":true")
                                                        << 45.0 << 1 << false << 15.0 << false << true << 0;
    QTest::newRow("v3 grid entry location") << surveyV3(3, "ComplexItem", ",\"entryLocation\":3", "\"manualGrid\":true")
                                            << 45.0 << 3 << false << 15.0 << false << true << 0;
    // Version 2 appears with two type names, the item's own kind or the general one; this row and
    // the next show that both are read.
    QTest::newRow("v2 of type survey") << surveyV3(2, "survey", "", "\"manualGrid\":true")
                                       << 45.0 << 1 << false << 15.0 << false << true << 0;
    QTest::newRow("v2 of type ComplexItem") << surveyV3(2, "ComplexItem", "", "\"manualGrid\":true")
                                            << 45.0 << 1 << false << 15.0 << false << true << 0;
    // Without a manual grid the spacing follows from the camera object, so its sensor and overlap
    // values have to arrive in the camera calculation.
    QTest::newRow("v3 with camera") << surveyV3(3, "ComplexItem", "",
        R"J("manualGrid":false,"camera":{"groundResolution":3,"imageFrontalOverlap":70,"imageSizeOverlap":60,
            "sensorWidth":13.2,"sensorHeight":8.8,"resolutionWidth":5472,"resolutionHeight":3648,"focalLength":8.8,
            "name":"My Camera","orientationLandscape":true})J")
                                    << 45.0 << 1 << false << 15.0 << false << false << 0;
}

void TestSurveyComplexItem::goldenVersions()
{
    QFETCH(QByteArray, json);
    QFETCH(double, angle);
    QFETCH(int, entryLocation);
    QFETCH(bool, split);
    QFETCH(double, turnaround);
    QFETCH(bool, storedItems);
    QFETCH(bool, manualCamera);
    QFETCH(int, shots);

    Survey* survey = _newSurvey();
    QString errorString;
    // The second argument is the sequence number the item takes in the mission; 7 differs from a
    // default, so the next check proves it was used.
    QVERIFY2(survey->load(parse(json), 7, errorString), qPrintable(errorString));
    QCOMPARE(survey->sequenceNumber(), 7);
    QCOMPARE(survey->gridAngle()->rawValue().toDouble(), angle);
    QCOMPARE(survey->entryLocation(), entryLocation);
    QCOMPARE(survey->splitConcavePolygons()->rawValue().toBool(), split);
    QCOMPARE(survey->turnAroundDistance()->rawValue().toDouble(), turnaround);
    QCOMPARE(survey->surveyAreaPolygon()->count(), 4);
    QCOMPARE(survey->hasLoadedMissionItems(), storedItems);
    QCOMPARE(survey->cameraCalc()->isManualCamera(), manualCamera);
    if (storedItems) {
        // The file's items stand for the pattern; the stored shot count is kept.
        QCOMPARE(_items(survey).count(), 4);
        // For one row the stored count is 0, and the pictures are counted along the stored line in
        // its place: at 0, 25, 50, 75 and 100 m, which makes 5.
        QCOMPARE(survey->cameraShots(), shots);
        QCOMPARE(survey->flyNthTransects()->rawValue().toInt(), 3);
        QCOMPARE(survey->surveySpeedType()->rawValue().toInt(), 2);
        QCOMPARE(survey->cameraAngle()->rawValue().toDouble(), -60.0);
    } else {
        // Older versions are laid out again from the grid values.
        QVERIFY(!survey->transects().isEmpty());
        if (manualCamera) {
            // The old grid fields end up in the camera calculation: spacing becomes the side
            // footprint and altitude the distance to the surface.
            QCOMPARE(survey->cameraCalc()->adjustedFootprintSide()->rawValue().toDouble(), 30.0);
            QCOMPARE(survey->cameraCalc()->distanceToSurface()->rawValue().toDouble(), 60.0);
        }
        // Follows from relativeAltitude being true in the old grid object.
        QCOMPARE(survey->cameraCalc()->distanceMode(), TarvelinQmlGlobal::AltitudeModeRelative);
    }
    if (!manualCamera) {
        // The old file spells the side overlap imageSizeOverlap; the 60 must not be mixed up with
        // the frontal 70.
        QCOMPARE(survey->cameraCalc()->sideOverlap()->rawValue().toInt(), 60);
        QCOMPARE(survey->cameraCalc()->imageWidth()->rawValue().toInt(), 5472);
        QCOMPARE(survey->cameraCalc()->cameraName()->rawValue().toString(), QStringLiteral("My Camera"));
    }
}

void TestSurveyComplexItem::loadErrors_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("error");

    // 1 and 6 lie just outside the versions that load, 2 to 5.
    QTest::newRow("version 1") << QByteArray(R"({"version":1,"type":"ComplexItem","complexItemType":"survey"})")
                               << QStringLiteral("Survey items do not support version 1");
    QTest::newRow("version 6") << QByteArray(R"({"version":6,"type":"ComplexItem","complexItemType":"survey"})")
                               << QStringLiteral("Survey items do not support version 6");
    // The version is fine, so the refusal has to come from the item type. The message names both
    // type strings of the file.
    QTest::newRow("other kind") << surveyV5("\"splitConcavePolygons\":true,").replace("\"complexItemType\":\"survey\"", "\"complexItemType\":\"CorridorScan\"")
                                << QStringLiteral("does not support loading this complex mission item type: ComplexItem:CorridorScan");
    // Version 5 introduced this key, so here its absence is an error, unlike in version 4.
    QTest::newRow("v5 without split key") << surveyV5("") << QStringLiteral("splitConcavePolygons");
    // The permitted range is 1 to 7. The rows take the first value above it, the first below it
    // and a fraction, which must be refused and not rounded.
    QTest::newRow("fly every 8th") << surveyV5("\"flyNthTransects\":8,\"splitConcavePolygons\":true,")
                                   << QStringLiteral("flyNthTransects must be a whole number from 1 to 7");
    QTest::newRow("fly every 0th") << surveyV5("\"flyNthTransects\":0,\"splitConcavePolygons\":true,")
                                   << QStringLiteral("flyNthTransects must be a whole number from 1 to 7");
    QTest::newRow("fly every 2.5th") << surveyV5("\"flyNthTransects\":2.5,\"splitConcavePolygons\":true,")
                                     << QStringLiteral("flyNthTransects must be a whole number from 1 to 7");
    QTest::newRow("v3 camera missing") << surveyV3(3, "ComplexItem", "", "\"manualGrid\":false")
                                       << QStringLiteral("manualGrid = false but camera object is missing");
    // A required member of the grid object is cut out by text replacement; the message has to name
    // the key.
    QTest::newRow("v3 grid without spacing")
        << surveyV3(3, "ComplexItem", "", "\"manualGrid\":true").replace("\"spacing\":30,", "")
        << QStringLiteral("spacing");
}

void TestSurveyComplexItem::loadErrors()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, error);

    Survey* survey = _newSurvey();
    QString errorString;
    // The expected text is searched within the message, so the wording around it may change
    // without breaking the rows.
    QVERIFY(!survey->load(parse(json), 1, errorString));
    QVERIFY2(errorString.contains(error), qPrintable(errorString));

    // A failed load leaves the item usable: a new polygon is laid out.
    _setPolygon(survey, rect(190, 100));
    QVERIFY(!survey->transects().isEmpty());
}

void TestSurveyComplexItem::counterClockwiseAreaLoadsClockwise()
{
    Survey* clockwise = _newSurvey(lShape());
    // Changed after the area was set, so the survey saved below is already split.
    clockwise->splitConcavePolygons()->setRawValue(true);
    QJsonArray array;
    clockwise->save(array);
    // A copy of the saved object is edited, which keeps the test independent of how the rest of
    // the file looks.
    QJsonObject object = array.first().toObject();
    QJsonArray polygon = object.value(QStringLiteral("polygon")).toArray();
    QJsonArray reversed;
    for (int i = polygon.count() - 1; i >= 0; i--) {
        reversed.append(polygon[i]);
    }
    object[QStringLiteral("polygon")] = reversed;

    // The outline of the file is counter-clockwise: loaded, it is clockwise, and the next
    // rebuild splits the L as it does a drawn one.
    Survey* loaded = _newSurvey();
    QString errorString;
    QVERIFY2(loaded->load(object, 1, errorString), qPrintable(errorString));
    QCOMPARE(loaded->surveyAreaPolygon()->count(), 6);
    const QList<QGeoCoordinate> vertices = loaded->surveyAreaPolygon()->coordinateList();
    // Trapezoid form of the area sum with longitude as x and latitude as y; a positive total means
    // clockwise. The large constant part of the latitudes cancels out, since the longitude
    // differences around a closed ring add up to 0.
    double sum = 0;
    for (int i = 0; i < vertices.count(); i++) {
        const QGeoCoordinate& a = vertices[i];
        const QGeoCoordinate& b = vertices[(i + 1) % vertices.count()];
        sum += (b.longitude() - a.longitude()) * (b.latitude() + a.latitude());
    }
    QVERIFY(sum > 0);
    loaded->gridAngle()->setRawValue(1);
    // After loading, the stored items stand for the pattern. Changing the angle on both surveys
    // forces a new layout of each from its polygon, so the comparison really covers the loaded
    // outline.
    clockwise->gridAngle()->setRawValue(1);
    QString why;
    QVERIFY2(sameTransects(planeTransects(loaded), planeTransects(clockwise), why), qPrintable(why));

    // Dragged into counter-clockwise order and set right again, the area is split once more.
    Survey* drawn = _newSurvey();
    drawn->splitConcavePolygons()->setRawValue(true);
    // Reversing the L gives the outline a user might draw the other way round.
    QList<QPointF> backwards = lShape();
    std::reverse(backwards.begin(), backwards.end());
    _setPolygon(drawn, backwards);
    // Turns the vertex order around in place. The angle change after it lays the grid out again,
    // now over an outline the split can work with.
    drawn->surveyAreaPolygon()->verifyClockwiseWinding();
    drawn->gridAngle()->setRawValue(1);
    QVERIFY2(sameTransects(planeTransects(drawn), planeTransects(clockwise), why), qPrintable(why));
}

void TestSurveyComplexItem::saveLoadRoundTrip()
{
    Survey* survey = _newSurvey(lShape());
    // Each setting is moved away from its default, so a value lost in saving or loading cannot
    // pass by coincidence.
    survey->gridAngle()->setRawValue(15);
    survey->flyNthTransects()->setRawValue(2);
    survey->splitConcavePolygons()->setRawValue(true);
    survey->surveySpeedType()->setRawValue(2);
    survey->surveySpeed()->setRawValue(6.5);
    survey->cameraAngleSet()->setRawValue(true);
    survey->cameraAngle()->setRawValue(-70);
    // One step from 0, so the file must hold entry location 1.
    survey->rotateEntryPoint();

    QJsonArray array;
    survey->save(array);
    QCOMPARE(array.count(), 1);
    const QJsonObject object = array.first().toObject();
    QCOMPARE(object.value(QStringLiteral("version")).toInt(), 5);
    QCOMPARE(object.value(QStringLiteral("type")).toString(), QStringLiteral("ComplexItem"));
    QCOMPARE(object.value(QStringLiteral("complexItemType")).toString(), QStringLiteral("survey"));
    QCOMPARE(object.value(QStringLiteral("entryLocation")).toInt(), 1);

    // Starts without an area, so the six vertices checked below can come from the file alone.
    Survey* loaded = _newSurvey();
    QString errorString;
    QVERIFY2(loaded->load(object, 3, errorString), qPrintable(errorString));
    QCOMPARE(loaded->gridAngle()->rawValue().toDouble(), 15.0);
    QCOMPARE(loaded->flyNthTransects()->rawValue().toInt(), 2);
    QCOMPARE(loaded->splitConcavePolygons()->rawValue().toBool(), true);
    QCOMPARE(loaded->surveySpeed()->rawValue().toDouble(), 6.5);
    QCOMPARE(loaded->cameraAngle()->rawValue().toDouble(), -70.0);
    QCOMPARE(loaded->entryLocation(), 1);
    QCOMPARE(loaded->surveyAreaPolygon()->count(), 6);

    QList<MissionItem*> original = _items(survey);
    QList<MissionItem*> stored = _items(loaded);
    // Equal counts come first, as the loop indexes both lists.
    QCOMPARE(stored.count(), original.count());
    for (int i = 0; i < stored.count(); i++) {
        QCOMPARE(stored[i]->command(), original[i]->command());
        // Command and latitude are enough to pin the order of the pattern, while the sequence
        // numbers may differ because the copy was loaded at 3.
        QCOMPARE(stored[i]->param5(), original[i]->param5());
    }
    QCOMPARE(loaded->cameraShots(), survey->cameraShots());
}

void TestSurveyComplexItem::presetsRoundTripAndRefuseBadFlyNth()
{
    Survey* survey = _newSurvey(rect(190, 100));
    survey->gridAngle()->setRawValue(33);
    survey->flyNthTransects()->setRawValue(3);
    survey->savePreset(QStringLiteral("Fields"));
    QVERIFY(survey->presetNames().contains(QStringLiteral("Fields")));

    Survey* other = _newSurvey(rect(190, 100));
    // Set to values unlike the preset's, so the later checks show that loading changed them.
    other->gridAngle()->setRawValue(0);
    other->flyNthTransects()->setRawValue(1);
    // Saved by one survey and loaded by another, so presets are shared between items and not tied
    // to the one that made them.
    other->loadPreset(QStringLiteral("Fields"));
    QCOMPARE(other->gridAngle()->rawValue().toDouble(), 33.0);
    QCOMPARE(other->flyNthTransects()->rawValue().toInt(), 3);
    QCOMPARE(other->surveyAreaPolygon()->count(), 4);
    QVERIFY(_fixture.feedback.messages.isEmpty());

    // A preset edited to fly every 9th transect is refused.
    QJsonObject bad = parse(surveyV5("\"flyNthTransects\":9,\"splitConcavePolygons\":false,"));
    // Written straight to storage, past savePreset, to stand for a preset edited by hand.
    other->storePreset(QStringLiteral("Bad"), bad);
    other->loadPreset(QStringLiteral("Bad"));
    // The value from the earlier preset survives: the refused load leaves this setting as it was
    // and reports the reason to the user once.
    QCOMPARE(other->flyNthTransects()->rawValue().toInt(), 3);
    QCOMPARE(_fixture.feedback.messages.count(), 1);
    QVERIFY2(_fixture.feedback.messages.first().startsWith(QStringLiteral("Internal Error: Preset load failed. Name: Bad Error:")),
             qPrintable(_fixture.feedback.messages.first()));
}

// ---- Mission controller ------------------------------------------------------------------------

void TestSurveyComplexItem::insertFromKmlFile()
{
    QString kml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><Placemark><Polygon>"
                                 "<outerBoundaryIs><LinearRing><coordinates>");
    QList<QPointF> ring = rect(190, 100);
    // A KML ring repeats its first point at the end. The area read from it must have 4 vertices,
    // not 5.
    ring << QPointF(0, 0);
    for (const QPointF& point : qAsConst(ring)) {
        const QGeoCoordinate c = geo(point);
        // KML puts longitude before latitude. Nine decimals resolve about a tenth of a millimetre,
        // so writing the text costs no accuracy that matters here.
        kml += QStringLiteral("%1,%2,0 ").arg(c.longitude(), 0, 'f', 9).arg(c.latitude(), 0, 'f', 9);
    }
    kml += QStringLiteral("</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark></Document></kml>");
    const QString path = _dir.filePath(QStringLiteral("area.kml"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(kml.toUtf8());
    file.close();

    _plan = newPlanForVehicle(_fixture.toolbox(), MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    _plan->setFlyView(false);
    _plan->start();
    MissionController* mission = _plan->missionController();
    // Mixed mode leaves the altitude mode to the single items, so the waypoint can differ from the
    // plan and hand its own mode on.
    mission->setGlobalAltitudeMode(TarvelinQmlGlobal::AltitudeModeMixed);
    auto* waypoint = qobject_cast<SimpleMissionItem*>(mission->insertSimpleMissionItem(geo(QPointF(0, -50)), -1));
    QVERIFY(waypoint);
    waypoint->setAltitudeMode(TarvelinQmlGlobal::AltitudeModeAbsolute);

    // Inserted after the waypoint, it takes the waypoint's altitude mode.
    auto* survey = qobject_cast<SurveyComplexItem*>(
        mission->insertComplexMissionItemFromKMLOrSHP(MissionController::surveyComplexItemName(), path, 2, true));
    QVERIFY(survey);
    // The item the plan starts with, the waypoint and the survey.
    QCOMPARE(mission->visualItems()->count(), 3);
    QCOMPARE(survey->surveyAreaPolygon()->count(), 4);
    QVERIFY(!survey->visualTransectPoints().isEmpty());
    QCOMPARE(survey->cameraCalc()->distanceMode(), TarvelinQmlGlobal::AltitudeModeAbsolute);
    // The survey was put at index 2, right behind the waypoint, and its numbering continues
    // without a gap.
    QCOMPARE(survey->sequenceNumber(), waypoint->lastSequenceNumber() + 1);
    // Its area is already there: it does not wait in the wizard for one and can be sent.
    QVERIFY(!survey->wizardMode());
    QCOMPARE(survey->readyForSaveState(), VisualMissionItem::ReadyForSave);

    // A plan file's "survey" object is read by a survey.
    std::unique_ptr<ComplexMissionItem> byType(ComplexItemFactory::createByType(QStringLiteral("survey"), _plan, false));
    // Created outside the mission and owned by the unique_ptr, so it does not add to the item
    // counts checked below.
    QVERIFY(qobject_cast<SurveyComplexItem*>(byType.get()));

    // The same by name on the map.
    auto* byName = qobject_cast<SurveyComplexItem*>(
        mission->insertComplexMissionItem(MissionController::surveyComplexItemName(), geo(QPointF(50, 50)), 2));
    QVERIFY(byName);
    QCOMPARE(byName->cameraCalc()->distanceMode(), TarvelinQmlGlobal::AltitudeModeAbsolute);

    auto* structure = qobject_cast<StructureScanComplexItem*>(
        mission->insertComplexMissionItemFromKMLOrSHP(MissionController::structureScanComplexItemName(), path, -1, false));
    QVERIFY(structure);
    QCOMPARE(structure->structurePolygon()->count(), 4);
    QVERIFY(!structure->wizardMode());

    const QString linePath = _dir.filePath(QStringLiteral("line.kml"));
    QFile lineFile(linePath);
    QVERIFY(lineFile.open(QIODevice::WriteOnly));
    // A line, not a ring: its three points become the corridor's polyline.
    lineFile.write("<kml><Document><Placemark><LineString><coordinates>8.5,47.4 8.51,47.4 8.51,47.41</coordinates>"
                   "</LineString></Placemark></Document></kml>");
    lineFile.close();
    auto* corridor = qobject_cast<CorridorScanComplexItem*>(
        mission->insertComplexMissionItemFromKMLOrSHP(MissionController::corridorScanComplexItemName(), linePath, -1, false));
    QVERIFY(corridor);
    QCOMPARE(corridor->corridorPolyline()->count(), 3);
    QVERIFY(!corridor->wizardMode());
    QCOMPARE(corridor->readyForSaveState(), VisualMissionItem::ReadyForSave);

    // Has to be registered before the call that warns. Qt Test also fails the test if the
    // announced warning does not come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Unknown complex item")));
    QVERIFY(!mission->insertComplexMissionItemFromKMLOrSHP(QStringLiteral("Winch Delivery"), path, -1, false));
    // The three from before plus the survey added by name, the structure and the corridor; the
    // unknown name adds nothing.
    QCOMPARE(mission->visualItems()->count(), 6);

    // A file that cannot be read inserts nothing and says why, for each of the three.
    const QString broken = _dir.filePath(QStringLiteral("broken.kml"));
    QFile brokenFile(broken);
    QVERIFY(brokenFile.open(QIODevice::WriteOnly));
    // The tags are left open, so the XML ends in the middle of the polygon and no outline can be
    // read.
    brokenFile.write("<kml><Document><Placemark><Polygon>");
    brokenFile.close();
    for (const QString& name : { MissionController::surveyComplexItemName(), MissionController::structureScanComplexItemName(),
                                 MissionController::corridorScanComplexItemName() }) {
        // Emptied for each name, so a message left by the previous one cannot satisfy the check
        // below.
        _fixture.feedback.clear();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("nothing read from")));
        QVERIFY(!mission->insertComplexMissionItemFromKMLOrSHP(name, broken, -1, false));
        // Same count as before the attempt: a failed insert must not leave a half-made item in the
        // mission.
        QCOMPARE(mission->visualItems()->count(), 6);
        QVERIFY2(_fixture.feedback.messages.count() >= 1, qPrintable(name));
    }
}

// Supplies main and runs the slots in the order they are declared. The moc output is included
// after it because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestSurveyComplexItem)
#include "tst_SurveyComplexItem.moc"
