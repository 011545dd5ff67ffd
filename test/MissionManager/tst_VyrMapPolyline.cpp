/*
 * Checks a polyline that shows its vertices in two forms, a path of coordinates and a model of
 * vertex objects, and compares the two after edits, resets and loads. Tables of rows drive the
 * removal, splitting and offset tests; length, reset brackets, JSON and KML are walked through
 * step by step. Shapes are laid out from kStart by distance and bearing, and offsets are judged in
 * metres in a flat east/north plane about that point. A failed check returns from its function at
 * once, so counts are compared before they are used as index ranges. Messages to the user land in
 * a recorder that the KML test reads back.
 */
#include "RecordingFeedbackScope.h"
#include "VehicleTestFixture.h"
#include "VyrGeo.h"
#include "VyrMapPolyline.h"
#include "VyrQGeoCoordinate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// Also the origin of the local plane, so expected positions can be written as small numbers of
// metres. It has no altitude.
const QGeoCoordinate kStart(47.3700, 8.5400);

// True when the path and the model hold the same coordinates in the same order. The edit, reset
// and load tests call it, because a change that reached just one of the two forms would still give
// a plausible count.
bool consistent(VyrMapPolyline& line)
{
    const QVariantList path = line.path();
    // Counts come first so that the loop can use one index for both lists.
    if (path.count() != line.pathModel().count()) {
        return false;
    }
    for (int i = 0; i < path.count(); i++) {
        auto* vertex = line.pathModel().value<VyrQGeoCoordinate*>(i);
        // A model entry that is not a VyrQGeoCoordinate comes out as null and counts as a mismatch
        // instead of being dereferenced.
        if (!vertex || vertex->coordinate() != path[i].value<QGeoCoordinate>()) {
            return false;
        }
    }
    return true;
}

/// North and east metres of a coordinate about an origin.
QPointF localOffset(const QGeoCoordinate& coordinate, const QGeoCoordinate& origin)
{
    double north = 0, east = 0, down = 0;
    geoToNed(coordinate, origin, &north, &east, &down);
    // x is east and y is north, the order used by the expected shifts in the tables. The down
    // component is dropped.
    return QPointF(east, north);
}

} // namespace

// QTest pairs each slot with the _data slot of the same name and runs init and cleanup around
// every row, so the two names of a pair must change together.
class TestVyrMapPolyline : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void removeVertex_data();
    void removeVertex();
    void splitSegment_data();
    void splitSegment();
    void offsetCoordinates_data();
    void offsetCoordinates();
    void offsetStaysWithinBound_data();
    void offsetStaysWithinBound();
    void length();
    void resetBrackets();
    void jsonRoundTripAndFailure();
    void loadKMLFile();

private:
    // One object serves the whole run, as QTest calls all slots on the same instance. loadKMLFile
    // compares the complete message list, so a message left over from an earlier slot would make
    // it fail.
    RecordingUserFeedback _feedback;
};

void TestVyrMapPolyline::init()
{
    RecordingFeedbackScope::init(_feedback);
}

void TestVyrMapPolyline::cleanup()
{
    RecordingFeedbackScope::cleanup();
}

void TestVyrMapPolyline::removeVertex_data()
{
    QTest::addColumn<int>("vertexCount");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("removeIndex");
    QTest::addColumn<int>("expectedCount");
    QTest::addColumn<int>("expectedSelected");

    // A line keeps at least two vertices: removal from two is refused and the selection stays,
    // while removal from three is accepted.
    QTest::newRow("two refuses")     << 2 << 1 << 0 << 2 << 1;
    QTest::newRow("three accepts")   << 3 << -1 << 1 << 2 << -1;
    // The selection follows its vertex. With vertex 3 selected, removing vertex 0 moves the rest
    // down by one, so the selected index becomes 2.
    QTest::newRow("below selection") << 4 << 3 << 0 << 3 << 2;
    // Removing the selected vertex itself leaves nothing selected, which is -1.
    QTest::newRow("selected one")    << 4 << 2 << 2 << 3 << -1;
    // Index 3 of three vertices is the first one past the end; neither the count nor the selection
    // may change.
    QTest::newRow("bad index")       << 3 << 0 << 3 << 3 << 0;
}

void TestVyrMapPolyline::removeVertex()
{
    QFETCH(int, vertexCount);
    QFETCH(int, selected);
    QFETCH(int, removeIndex);
    QFETCH(int, expectedCount);
    QFETCH(int, expectedSelected);

    QList<QGeoCoordinate> vertices;
    for (int i = 0; i < vertexCount; i++) {
        // Vertices lie 100 m apart on one bearing, and vertex 0 is kStart itself, so each has its
        // own coordinate and a wrong removal shows up in the list comparison.
        vertices.append(kStart.atDistanceAndAzimuth(100.0 * i, 60));
    }
    VyrMapPolyline line;
    line.appendVertices(vertices);
    line.selectVertex(selected);

    // The expected warning must be announced before the call that prints it. QTest also fails the
    // test if an announced message never arrives, so this checks that the warning is given.
    if (removeIndex >= vertexCount) {
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("Call to removeVertex with bad vertexIndex:count %1 %2")
                                                          .arg(removeIndex).arg(vertexCount)));
    }
    line.removeVertex(removeIndex);
    QCOMPARE(line.count(), expectedCount);
    QCOMPARE(line.selectedVertex(), expectedSelected);
    QVERIFY(consistent(line));
    // Where a vertex was removed, the same removal from the local list gives the exact coordinates
    // and order that must remain. The refused rows are covered by the counts above.
    if (expectedCount < vertexCount) {
        vertices.removeAt(removeIndex);
        QCOMPARE(line.coordinateList(), vertices);
    }
}

void TestVyrMapPolyline::splitSegment_data()
{
    QTest::addColumn<int>("vertexCount");
    QTest::addColumn<int>("splitIndex");
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("splits");

    QTest::newRow("vertex 0 of two")    << 2 << 0 << -1 << true;
    // A split index names the vertex at the start of a segment. Vertex 2 of three is the last and
    // starts none, so the line keeps its three vertices.
    QTest::newRow("last vertex")        << 3 << 2 << -1 << false;
    QTest::newRow("selection unchanged") << 3 << 0 << 2 << true;
    QTest::newRow("negative")           << 3 << -1 << -1 << false;
}

void TestVyrMapPolyline::splitSegment()
{
    QFETCH(int, vertexCount);
    QFETCH(int, splitIndex);
    QFETCH(int, selected);
    QFETCH(bool, splits);

    QList<QGeoCoordinate> vertices;
    for (int i = 0; i < vertexCount; i++) {
        vertices.append(kStart.atDistanceAndAzimuth(100.0 * i, 60));
    }
    VyrMapPolyline line;
    line.appendVertices(vertices);
    line.selectVertex(selected);
    line.splitSegment(splitIndex);

    // A refused split must leave the count alone, a successful one adds exactly one vertex.
    QCOMPARE(line.count(), vertexCount + (splits ? 1 : 0));
    QCOMPARE(line.selectedVertex(), selected);
    QVERIFY(consistent(line));
    if (splits) {
        // The new vertex goes directly after the one that was split at: splitting at 0 puts it at
        // index 1, and the old vertex 1 moves to index 2.
        const QGeoCoordinate mid = line.vertexCoordinate(splitIndex + 1);
        // Segments are 100 m long, so the new vertex must be 50 m from both ends, to within 1 cm.
        // Two distances that add up to the full length also place it on the segment.
        QVERIFY(qAbs(mid.distanceTo(vertices[splitIndex]) - 50.0) < 0.01);
        QVERIFY(qAbs(mid.distanceTo(vertices[splitIndex + 1]) - 50.0) < 0.01);
    }
}

void TestVyrMapPolyline::offsetCoordinates_data()
{
    QTest::addColumn<QList<QGeoCoordinate>>("vertices");
    QTest::addColumn<double>("distance");
    QTest::addColumn<QList<QPointF>>("expectedShift"); // east, north metres from each input vertex

    const QGeoCoordinate e1 = kStart.atDistanceAndAzimuth(100, 90);
    const QGeoCoordinate e2 = kStart.atDistanceAndAzimuth(200, 90);
    const QList<QGeoCoordinate> straight{ kStart, e1, e2 };
    // A positive distance shifts to the left of the direction of travel: for a line running east,
    // +10 is north and -10 is south.
    QTest::newRow("straight +10 north") << straight << 10.0  << QList<QPointF>{ { 0, 10 }, { 0, 10 }, { 0, 10 } };
    QTest::newRow("straight -10 south") << straight << -10.0 << QList<QPointF>{ { 0, -10 }, { 0, -10 }, { 0, -10 } };

    // East, then north: a left turn; the corner of the +10 line is the inner one.
    const QList<QGeoCoordinate> rightAngle{ kStart, e1, e1.atDistanceAndAzimuth(100, 0) };
    // The inner corner is where the two shifted legs cross. In metres, the first leg moves to
    // north 10 and the second from east 100 to east 90, so the corner (100, 0) goes to (90, 10), a
    // shift of (-10, 10). The end vertex has one leg and shifts west only.
    QTest::newRow("left turn +10") << rightAngle << 10.0 << QList<QPointF>{ { 0, 10 }, { -10, 10 }, { -10, 0 } };
    QTest::newRow("left turn -10") << rightAngle << -10.0 << QList<QPointF>{ { 0, -10 }, { 10, -10 }, { 10, 0 } };
}

void TestVyrMapPolyline::offsetCoordinates()
{
    QFETCH(QList<QGeoCoordinate>, vertices);
    QFETCH(double, distance);
    QFETCH(QList<QPointF>, expectedShift);

    VyrMapPolyline line;
    line.appendVertices(vertices);
    // Appending may have marked the line as changed. With the flag cleared here, a set flag
    // further down could only come from offsetCoordinates, which must compute its result without
    // touching the line.
    line.setDirty(false);
    const QList<QGeoCoordinate> result = line.offsetCoordinates(distance);

    QCOMPARE(line.coordinateList(), vertices);
    QVERIFY(!line.dirty());
    QCOMPARE(result.count(), vertices.count());
    for (int i = 0; i < result.count(); i++) {
        // Both points are projected about the same origin before subtracting, so the difference is
        // the shift in metres. The 5 cm tolerance is for the step between the globe and the flat
        // plane.
        const QPointF shift = localOffset(result[i], kStart) - localOffset(vertices[i], kStart);
        QVERIFY2(std::hypot(shift.x() - expectedShift[i].x(), shift.y() - expectedShift[i].y()) < 0.05,
                 qPrintable(QStringLiteral("vertex %1 shifted %2,%3").arg(i).arg(shift.x()).arg(shift.y())));
    }

    // A single vertex has no segment and therefore no direction to shift across, so the result is
    // empty.
    VyrMapPolyline single;
    single.appendVertex(kStart);
    QVERIFY(single.offsetCoordinates(10).isEmpty());
}

namespace {

// Shortest distance in metres from a point to the polyline, in the local plane about kStart.
double distanceToLine(const QPointF& point, const QList<QPointF>& line)
{
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i + 1 < line.count(); i++) {
        const QPointF a = line[i];
        const QPointF ab = line[i + 1] - a;
        const double len2 = ab.x() * ab.x() + ab.y() * ab.y();
        // t is the position of the foot of the perpendicular along the segment, 0 at a and 1 at
        // its end. A segment of zero length would divide by zero, so its start point is used; the
        // repeated-vertex rows rely on this.
        double t = len2 > 0 ? ((point.x() - a.x()) * ab.x() + (point.y() - a.y()) * ab.y()) / len2 : 0;
        // Clamping keeps the nearest point on the segment. For a segment from (0, 0) to (100, 0)
        // and the point (120, 15), t is 1.2 and becomes 1, which gives a distance of 25 to the end
        // instead of 15 to the extended line.
        t = qBound(0.0, t, 1.0);
        const QPointF nearest = a + t * ab;
        best = std::min(best, std::hypot(point.x() - nearest.x(), point.y() - nearest.y()));
    }
    return best;
}

} // namespace

void TestVyrMapPolyline::offsetStaysWithinBound_data()
{
    QTest::addColumn<QList<QGeoCoordinate>>("vertices");
    QTest::addColumn<bool>("neverCloser");   // every offset point at least the distance from the line
    QTest::addColumn<int>("pointCount");

    const QGeoCoordinate e1 = kStart.atDistanceAndAzimuth(100, 90);
    QTest::newRow("straight") << QList<QGeoCoordinate>{ kStart, e1, kStart.atDistanceAndAzimuth(200, 90) } << true << 3;
    QTest::newRow("right angle") << QList<QGeoCoordinate>{ kStart, e1, e1.atDistanceAndAzimuth(100, 0) } << true << 3;
    // Out east and straight back west, 2 m to the north of the way out.
    QTest::newRow("hairpin") << QList<QGeoCoordinate>{ kStart, e1, kStart.atDistanceAndAzimuth(2, 0) } << false << 4;
    // Both reversal rows expect four points from three vertices, one more than a plain corner
    // gives. Closeness is not checked for them: in the hairpin, the start shifted 15 m north is
    // only 13 m from the end of the way back.
    QTest::newRow("exact reversal") << QList<QGeoCoordinate>{ kStart, e1, kStart } << false << 4;
    // Segments of zero length add no point of their own: four vertices with one repeated give
    // three points, and three with a doubled start give two.
    QTest::newRow("repeated vertex") << QList<QGeoCoordinate>{ kStart, e1, e1, e1.atDistanceAndAzimuth(100, 90) } << true << 3;
    QTest::newRow("zero-length first segment") << QList<QGeoCoordinate>{ kStart, kStart, e1 } << true << 2;
    // Without any segment of real length there is no direction, so no points come back. The loop
    // over the points then never runs, and the neverCloser value of this row has no effect.
    QTest::newRow("all on one spot") << QList<QGeoCoordinate>{ kStart, kStart, kStart } << true << 0;
}

void TestVyrMapPolyline::offsetStaysWithinBound()
{
    QFETCH(QList<QGeoCoordinate>, vertices);
    QFETCH(bool, neverCloser);
    QFETCH(int, pointCount);

    VyrMapPolyline line;
    line.appendVertices(vertices);
    QList<QPointF> local;
    for (const QGeoCoordinate& vertex : vertices) {
        local.append(localOffset(vertex, kStart));
    }
    // Both signs are tried so that each corner is tested once as the inner and once as the outer
    // one.
    for (double distance : { 15.0, -15.0 }) {
        const QList<QGeoCoordinate> result = line.offsetCoordinates(distance);
        QCOMPARE(result.count(), pointCount);
        for (int i = 0; i < result.count(); i++) {
            const double away = distanceToLine(localOffset(result[i], kStart), local);
            // The mitre limit caps how far a corner may stick out. At the right angle the outer
            // corner lies 15 times the square root of 2, about 21.2 m, from the line, while the
            // inner one lies 15 m from both legs.
            QVERIFY2(away <= VyrMapPolyline::kMitreLimit * 15.0 + 0.05,
                     qPrintable(QStringLiteral("offset %1 point %2 lies %3 m from the line").arg(distance).arg(i).arg(away)));
            if (neverCloser) {
                QVERIFY2(away >= 15.0 - 0.05,
                         qPrintable(QStringLiteral("offset %1 point %2 pinched to %3 m").arg(distance).arg(i).arg(away)));
            }
        }
    }
}

void TestVyrMapPolyline::length()
{
    VyrMapPolyline line;
    QCOMPARE(line.length(), 0.0);
    line.appendVertex(kStart);
    QCOMPARE(line.length(), 0.0);
    line.appendVertex(kStart.atDistanceAndAzimuth(300, 10));
    line.appendVertex(kStart.atDistanceAndAzimuth(300, 10).atDistanceAndAzimuth(400, 100));
    // The two legs meet at a right angle, so the direct distance from start to end would be 500 m.
    // Expecting 700 shows that the segments are summed.
    QVERIFY(qAbs(line.length() - 700.0) < 0.01);
}

void TestVyrMapPolyline::resetBrackets()
{
    VyrMapPolyline line;
    // The model spy counts finished resets and the path spy counts reports of a changed path.
    // Their counts show whether an append opened its own bracket or joined the caller's.
    QSignalSpy resetSpy(&line.pathModel(), &QAbstractItemModel::modelReset);
    QSignalSpy pathSpy(&line, &VyrMapPolyline::pathChanged);

    // Alone: a reset of its own, whose end reports the path.
    line.appendVertices({ kStart, kStart.atDistanceAndAzimuth(100, 0) });
    QCOMPARE(resetSpy.count(), 1);
    QCOMPARE(pathSpy.count(), 1);

    // In the caller's bracket: no reset and no path report of its own.
    line.beginReset();
    // Just the path count starts again from zero. The reset count runs on, from 1 for the first
    // append to 2 once the caller's bracket ends.
    pathSpy.clear();
    line.appendVertices({ kStart.atDistanceAndAzimuth(200, 0) });
    QCOMPARE(pathSpy.count(), 0);
    QCOMPARE(resetSpy.count(), 1);
    line.endReset();
    QCOMPARE(resetSpy.count(), 2);
    QCOMPARE(pathSpy.count(), 1);
    QCOMPARE(line.count(), 3);
    QVERIFY(consistent(line));
    QVERIFY(line.isValid());
}

void TestVyrMapPolyline::jsonRoundTripAndFailure()
{
    VyrMapPolyline line;
    const QList<QGeoCoordinate> vertices{ kStart, kStart.atDistanceAndAzimuth(100, 45), kStart.atDistanceAndAzimuth(200, 45) };
    line.appendVertices(vertices);
    QJsonObject json;
    line.saveToJson(json);
    QVERIFY(!line.dirty());
    QCOMPARE(json[QStringLiteral("polyline")].toArray().count(), 3);
    // Each vertex is saved as two values, without altitude, the same form that loading insists on
    // below.
    QCOMPARE(json[QStringLiteral("polyline")].toArray()[2].toArray().count(), 2);

    VyrMapPolyline loaded;
    QString errorString;
    QVERIFY(loaded.loadFromJson(json, errorString));
    QCOMPARE(loaded.coordinateList(), vertices);
    QVERIFY(!loaded.dirty());
    QVERIFY(consistent(loaded));

    const QJsonObject withAltitude = QJsonDocument::fromJson(R"({"polyline": [[47, 8, 10], [47.1, 8, 10]]})").object();
    // The coordinates here have three values each, so loading must refuse them. The line still
    // holds three vertices from the good load, and the count of 0 afterwards shows that a failed
    // JSON load empties it, unlike a failed KML load.
    QVERIFY(!loaded.loadFromJson(withAltitude, errorString));
    QCOMPARE(errorString, QStringLiteral("Coordinate array must contain 2 values"));
    QCOMPARE(loaded.count(), 0);
    QVERIFY(!loaded.loadFromJson(QJsonObject(), errorString));
    QCOMPARE(errorString, QStringLiteral("The following required keys are missing: polyline"));
}

void TestVyrMapPolyline::loadKMLFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString lineFile = dir.filePath(QStringLiteral("line.kml"));
    const QString polygonFile = dir.filePath(QStringLiteral("area.kml"));
    {
        // The inner block closes both files when it ends, so their content is on disk before the
        // line reads them.
        QFile file(lineFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<kml><Document><Placemark><LineString><coordinates>8,47 8.01,47 8.01,47.01</coordinates>"
                   "</LineString></Placemark></Document></kml>");
        QFile other(polygonFile);
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("<kml><Document><Placemark><Polygon><outerBoundaryIs><LinearRing><coordinates>8,47 8,47.1 8.1,47 8,47"
                    "</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark></Document></kml>");
    }

    VyrMapPolyline line;
    QSignalSpy aboutSpy(&line.pathModel(), &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy resetSpy(&line.pathModel(), &QAbstractItemModel::modelReset);
    QVERIFY(line.loadKMLFile(lineFile));
    // KML writes longitude before latitude, so "8,47" must become latitude 47, longitude 8. The
    // extra parentheses keep the macro from splitting its arguments at the commas in the braces.
    QCOMPARE(line.coordinateList(), (QList<QGeoCoordinate>{ QGeoCoordinate(47, 8), QGeoCoordinate(47, 8.01), QGeoCoordinate(47.01, 8.01) }));
    QCOMPARE(resetSpy.count(), 1);
    QVERIFY(consistent(line));

    // No LineString: the error is shown, the line and the bracket are as they were.
    const QList<QGeoCoordinate> before = line.coordinateList();
    QVERIFY(!line.loadKMLFile(polygonFile));
    QCOMPARE(line.coordinateList(), before);
    QCOMPARE(_feedback.messages, QStringList{ QStringLiteral("KML file load failed. Unable to find LineString node in KML") });
    // Each announced reset must have a finished one. Unequal counts would mean that the failed
    // load left the model in the middle of a reset.
    QCOMPARE(aboutSpy.count(), resetSpy.count());
    // A caller's bracket is not closed by a failed load.
    line.beginReset();
    QVERIFY(!line.loadKMLFile(polygonFile));
    // The bracket opened by the caller is still open, so one more reset has been announced than
    // finished. Equal counts here would mean that the failed load had ended a bracket it did not
    // open.
    QCOMPARE(aboutSpy.count(), resetSpy.count() + 1);
    line.endReset();
    QCOMPARE(aboutSpy.count(), resetSpy.count());
}

// No test here needs a window system, so the application object is made without GUI support.
QTEST_GUILESS_MAIN(TestVyrMapPolyline)
#include "tst_VyrMapPolyline.moc"
