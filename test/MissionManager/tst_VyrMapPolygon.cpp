/*
 * Tests how an editable map polygon keeps its parts in step: the coordinate path, the model of
 * vertex objects, the vertex count, the center, the selected vertex and the dirty flag. Most tests
 * start from a 100 m square built around one fixed corner, change the polygon through one method,
 * and compare the outcome with distances worked out by hand. The helper consistent is called after
 * edits to confirm that path and model still agree. Signal spies check how often listeners are
 * told, which matters because edits can be grouped into one model reset. JSON and KML are covered
 * as well, including what a failed load leaves behind.
 */
#include "KMLDocument.h"
#include "RecordingFeedbackScope.h"
#include "VehicleTestFixture.h"
#include "VyrMapPolygon.h"
#include "VyrQGeoCoordinate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The south-west corner that the test shapes are measured from. It has no altitude, so coordinates
// derived from it survive a JSON round trip unchanged.
const QGeoCoordinate kSW(47.3700, 8.5400);

/// A square of the given side about kSW: clockwise SW, NW, NE, SE, or the reverse order.
QList<QGeoCoordinate> square(double side, bool clockwise = true)
{
    // Azimuths are degrees clockwise from north: 0 goes north, 90 goes east. The side from NE to
    // SE is not laid out directly but results from the other three, and over 100 m its error is
    // far below the tolerances used in the tests.
    const QGeoCoordinate nw = kSW.atDistanceAndAzimuth(side, 0);
    const QGeoCoordinate ne = nw.atDistanceAndAzimuth(side, 90);
    const QGeoCoordinate se = kSW.atDistanceAndAzimuth(side, 90);
    // Both orders start at kSW, so only the direction of travel differs between them.
    return clockwise ? QList<QGeoCoordinate>{ kSW, nw, ne, se } : QList<QGeoCoordinate>{ kSW, se, ne, nw };
}

/// path and pathModel hold the same coordinates in the same order.
bool consistent(VyrMapPolygon& polygon)
{
    const QVariantList path = polygon.path();
    // Comparing the counts first keeps the index in the loop valid for both path and model.
    if (path.count() != polygon.pathModel().count() || path.count() != polygon.count()) {
        qWarning() << "path" << path.count() << "model" << polygon.pathModel().count();
        return false;
    }
    for (int i = 0; i < path.count(); i++) {
        // The parent check matters for copies: a polygon that shared vertex objects with its
        // source would have equal coordinates but the wrong parent.
        auto* vertex = polygon.pathModel().value<VyrQGeoCoordinate*>(i);
        if (!vertex || vertex->coordinate() != path[i].value<QGeoCoordinate>() || vertex->parent() != &polygon) {
            qWarning() << "vertex" << i << "differs";
            return false;
        }
    }
    return true;
}

QList<double> sideLengths(const QList<QGeoCoordinate>& vertices)
{
    QList<double> sides;
    for (int i = 0; i < vertices.count(); i++) {
        // The modulo closes the ring: with 4 vertices, vertex 3 is measured against vertex 0.
        sides.append(vertices[i].distanceTo(vertices[(i + 1) % vertices.count()]));
    }
    return sides;
}

} // namespace

class TestVyrMapPolygon : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void removeVertex_data();
    void removeVertex();
    void splitPolygonSegment_data();
    void splitPolygonSegment();
    void clearSequence();
    void offset_data();
    void offset();
    void offsetLeavesPolygonUnchanged_data();
    void offsetLeavesPolygonUnchanged();
    void verifyClockwiseWinding();
    void areaAndContains_data();
    void areaAndContains();
    void centerIsVertexMean();
    void centerWriteMovesVertices_data();
    void centerWriteMovesVertices();
    void resetBrackets();
    void dirtyRules();
    void selectVertexBounds();
    void jsonRoundTrip();
    void jsonLoadFailures_data();
    void jsonLoadFailures();
    void kmlPolygonElement();
    void loadKMLOrSHPFile();
    void copyAssignment();

private:
    // Shared by all tests of the class and handed over again by init before each one.
    // loadKMLOrSHPFile relies on it holding no messages when it starts.
    RecordingUserFeedback _feedback;
};

// Runs before each test function and each data row, and is paired with cleanup, so the recorder is
// in place for every test.
void TestVyrMapPolygon::init()
{
    RecordingFeedbackScope::init(_feedback);
}

void TestVyrMapPolygon::cleanup()
{
    RecordingFeedbackScope::cleanup();
}

// A selection of -1 means that no vertex is selected. The selection has to stay on the same
// corner, not on the same number, when vertices move up.
void TestVyrMapPolygon::removeVertex_data()
{
    QTest::addColumn<int>("vertexCount");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("removeIndex");
    QTest::addColumn<int>("expectedCount");
    QTest::addColumn<int>("expectedSelected");

    // Three vertices are the least a polygon can have, so the removal is refused and nothing
    // changes.
    QTest::newRow("three refuses")        << 3 << 1  << 0 << 3 << 1;
    // Removing vertex 1 moves the old vertex 3 to index 2, and the selection follows it.
    QTest::newRow("below selection")      << 4 << 3  << 1 << 3 << 2;
    QTest::newRow("selected one")         << 4 << 3  << 3 << 3 << -1;
    QTest::newRow("above selection")      << 4 << 1  << 2 << 3 << 1;
    QTest::newRow("no selection")         << 4 << -1 << 0 << 3 << -1;
    QTest::newRow("bad index")            << 4 << 2  << 4 << 4 << 2;
    QTest::newRow("negative index")       << 4 << 2  << -1 << 4 << 2;
}

void TestVyrMapPolygon::removeVertex()
{
    QFETCH(int, vertexCount);
    QFETCH(int, selected);
    QFETCH(int, removeIndex);
    QFETCH(int, expectedCount);
    QFETCH(int, expectedSelected);

    QList<QGeoCoordinate> vertices = square(100);
    // The square without its last corner, SE, serves as the triangle.
    if (vertexCount == 3) {
        vertices.removeLast();
    }
    VyrMapPolygon polygon;
    polygon.appendVertices(vertices);
    polygon.selectVertex(selected);

    if (removeIndex < 0 || removeIndex >= vertexCount) {
        // The expected text has to be registered before the call that logs it, and must match
        // exactly. Qt Test fails the test if the message never arrives, so it is registered for
        // bad indexes only.
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("Call to removePolygonCoordinate with bad vertexIndex:count %1 %2")
                                                          .arg(removeIndex).arg(vertexCount)));
    }
    // The index is clamped so that the bad-index rows also fetch an existing object: 4 becomes 3
    // and -1 becomes 0. QPointer turns null once the object is destroyed, which the end of the
    // test depends on.
    QPointer<QObject> removedVertex = polygon.pathModel().get(qBound(0, removeIndex, vertexCount - 1));
    polygon.removeVertex(removeIndex);

    QCOMPARE(polygon.count(), expectedCount);
    QCOMPARE(polygon.selectedVertex(), expectedSelected);
    QVERIFY(consistent(polygon));
    if (expectedCount < vertexCount) {
        vertices.removeAt(removeIndex);
        QCOMPARE(polygon.coordinateList(), vertices);
        // Taken out of the model but deleted only later.
        QVERIFY(removedVertex);
        // Without a running event loop the deferred delete happens only when it is sent
        // explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!removedVertex);
    }
}

// Splitting at index i puts a new vertex between i and the one after it, so it lands at i + 1. A
// selection above i shifts by one to stay on its corner.
void TestVyrMapPolygon::splitPolygonSegment_data()
{
    QTest::addColumn<int>("splitIndex");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("newIndex");      // -1: nothing inserted
    QTest::addColumn<int>("expectedSelected");

    // Index 3 is the side from the last vertex back to the first. The new vertex goes to the end,
    // at index 4, not in front of vertex 0.
    QTest::newRow("last vertex appends")  << 3 << 2 << 4 << 2;
    QTest::newRow("vertex 0, selection 2") << 0 << 2 << 1 << 3;
    QTest::newRow("vertex 2, selection 1") << 2 << 1 << 3 << 1;
    QTest::newRow("vertex 1, none")       << 1 << -1 << 2 << -1;
    QTest::newRow("bad index")            << 4 << 1 << -1 << 1;
}

void TestVyrMapPolygon::splitPolygonSegment()
{
    QFETCH(int, splitIndex);
    QFETCH(int, selected);
    QFETCH(int, newIndex);
    QFETCH(int, expectedSelected);

    const QList<QGeoCoordinate> vertices = square(100);
    VyrMapPolygon polygon;
    polygon.appendVertices(vertices);
    polygon.selectVertex(selected);
    polygon.splitPolygonSegment(splitIndex);

    QVERIFY(consistent(polygon));
    QCOMPARE(polygon.selectedVertex(), expectedSelected);
    // A bad index must leave vertices and selection alone, so there is no midpoint to measure.
    if (newIndex < 0) {
        QCOMPARE(polygon.coordinateList(), vertices);
        return;
    }
    QCOMPARE(polygon.count(), 5);
    const QGeoCoordinate from = vertices[splitIndex];
    const QGeoCoordinate to   = vertices[(splitIndex + 1) % vertices.count()];
    const QGeoCoordinate mid  = polygon.vertexCoordinate(newIndex);
    // The sides are 100 m long, so the new vertex must lie 50 m from both ends, within 1 cm.
    // Checking both distances rules out a point that is off to the side.
    QVERIFY(qAbs(mid.distanceTo(from) - 50.0) < 0.01);
    QVERIFY(qAbs(mid.distanceTo(to) - 50.0) < 0.01);
}

// Pins both the order of the signals from clear and the vertex count that a listener sees at each
// of them.
void TestVyrMapPolygon::clearSequence()
{
    QList<QGeoCoordinate> vertices = square(100);
    vertices.append(kSW.atDistanceAndAzimuth(50, 135));
    VyrMapPolygon polygon;
    polygon.appendVertices(vertices);
    polygon.setDirty(false);

    QStringList events;
    // Sender and receiver live in the same thread, so the lambda runs during the emit and records
    // the count at that very moment.
    connect(&polygon, &VyrMapPolygon::pathChanged, this, [&] { events << QStringLiteral("path:%1").arg(polygon.count()); });
    connect(&polygon, &VyrMapPolygon::cleared, this, [&] { events << QStringLiteral("cleared:%1").arg(polygon.count()); });

    polygon.clear();
    // Five vertices give a single pathChanged, sent while one vertex is still counted; cleared
    // follows when none is left. A pathChanged handler therefore cannot take count() as final
    // during a clear, but a handler of cleared can.
    QCOMPARE(events, (QStringList{ "path:1", "cleared:0" }));
    QCOMPARE(polygon.count(), 0);
    QVERIFY(polygon.dirty());
    QVERIFY(polygon.empty());
    QVERIFY(!polygon.center().isValid());
    QVERIFY(consistent(polygon));
}

// A positive distance moves each side to the left of the direction of travel. That is outwards for
// a clockwise ring and inwards for the reverse. Each side changes at both ends, so 100 m becomes
// 100 + 2 * 10 = 120 or 100 - 2 * 10 = 80.
void TestVyrMapPolygon::offset_data()
{
    QTest::addColumn<bool>("clockwise");
    QTest::addColumn<double>("distance");
    QTest::addColumn<double>("expectedSide");

    QTest::newRow("+10 clockwise grows")          << true  << 10.0  << 120.0;
    QTest::newRow("-10 clockwise shrinks")        << true  << -10.0 << 80.0;
    QTest::newRow("+10 counter-clockwise shrinks") << false << 10.0  << 80.0;
}

void TestVyrMapPolygon::offset()
{
    QFETCH(bool, clockwise);
    QFETCH(double, distance);
    QFETCH(double, expectedSide);

    VyrMapPolygon polygon;
    polygon.appendVertices(square(100, clockwise));
    const QGeoCoordinate center = polygon.center();

    // Replacing all vertices must reach views as one reset, not as a series of removals and
    // insertions.
    QSignalSpy resetSpy(&polygon.pathModel(), &QAbstractItemModel::modelReset);
    QVERIFY(polygon.offset(distance));

    QCOMPARE(resetSpy.count(), 1);
    QCOMPARE(polygon.count(), 4);
    QVERIFY(consistent(polygon));
    for (double side : sideLengths(polygon.coordinateList())) {
        QVERIFY2(qAbs(side - expectedSide) < 0.05, qPrintable(QString::number(side)));
    }
    // All four sides move by the same distance, so the middle of the square must stay where it
    // was.
    QVERIFY2(polygon.center().distanceTo(center) < 0.05, qPrintable(QString::number(polygon.center().distanceTo(center))));
    // Allows 0.1 percent: for a side of 120 m that is 14.4 out of 14400 square metres.
    QVERIFY(qAbs(polygon.area() - expectedSide * expectedSide) < expectedSide * expectedSide * 0.001);
}

void TestVyrMapPolygon::offsetLeavesPolygonUnchanged_data()
{
    QTest::addColumn<QList<QGeoCoordinate>>("vertices");
    QTest::addColumn<bool>("warns");

    // Collinear along the first vertex's meridian: exactly straight in the local plane.
    const QGeoCoordinate n1 = kSW.atDistanceAndAzimuth(50, 0);
    const QGeoCoordinate n2 = kSW.atDistanceAndAzimuth(100, 0);
    const QGeoCoordinate e  = n2.atDistanceAndAzimuth(100, 90);
    // The sides kSW to n1 and n1 to n2 lie on one line, so their shifted copies never cross and no
    // new corner can be computed.
    QTest::newRow("three collinear")   << QList<QGeoCoordinate>{ kSW, n1, n2, e } << true;
    // The side from n2 to n2 has no length and so no direction to shift it in.
    QTest::newRow("repeated vertex")   << QList<QGeoCoordinate>{ kSW, n2, n2, e } << true;
    // With fewer than three vertices the call is refused quietly, so no warning may be expected
    // here; an expected message that does not come would fail the row.
    QTest::newRow("two vertices")      << QList<QGeoCoordinate>{ kSW, n2 } << false;
    QTest::newRow("one vertex")        << QList<QGeoCoordinate>{ kSW } << false;
}

void TestVyrMapPolygon::offsetLeavesPolygonUnchanged()
{
    QFETCH(QList<QGeoCoordinate>, vertices);
    QFETCH(bool, warns);

    VyrMapPolygon polygon;
    polygon.appendVertices(vertices);
    polygon.setDirty(false);
    QSignalSpy pathSpy(&polygon, &VyrMapPolygon::pathChanged);

    if (warns) {
        QTest::ignoreMessage(QtWarningMsg, "Intersection failed");
    }
    // A failure halfway through must not show: vertices, path signal and dirty flag are all as
    // before the call.
    QVERIFY(!polygon.offset(10));
    QCOMPARE(polygon.coordinateList(), vertices);
    QCOMPARE(pathSpy.count(), 0);
    QVERIFY(!polygon.dirty());
}

void TestVyrMapPolygon::verifyClockwiseWinding()
{
    VyrMapPolygon polygon;
    const QList<QGeoCoordinate> ccw = square(100, false);
    polygon.appendVertices(ccw);
    polygon.verifyClockwiseWinding();
    QList<QGeoCoordinate> reversed;
    for (int i = ccw.count() - 1; i >= 0; i--) {
        reversed.append(ccw[i]);
    }
    // The whole list is turned round, so the first vertex becomes the last: SW, SE, NE, NW turns
    // into NW, NE, SE, SW. Vertex indexes held from before no longer point at the same corners.
    QCOMPARE(polygon.coordinateList(), reversed);
    QCOMPARE(polygon.vertexCoordinate(3), ccw.first());
    QVERIFY(consistent(polygon));

    // Clockwise already: untouched.
    polygon.setDirty(false);
    QSignalSpy pathSpy(&polygon, &VyrMapPolygon::pathChanged);
    polygon.verifyClockwiseWinding();
    QCOMPARE(polygon.coordinateList(), reversed);
    QCOMPARE(pathSpy.count(), 0);
    QVERIFY(!polygon.dirty());
}

void TestVyrMapPolygon::areaAndContains_data()
{
    QTest::addColumn<QList<QGeoCoordinate>>("vertices");
    QTest::addColumn<double>("area");
    QTest::addColumn<QGeoCoordinate>("point");
    QTest::addColumn<bool>("inside");

    const QList<QGeoCoordinate> sq = square(100);
    // Half the diagonal of a 100 m square is 70.7 m, so this point is the middle. The full
    // diagonal is 141.4 m, which puts the 150 m point of the next row just past the far corner.
    QTest::newRow("square, centre")   << sq << 10000.0 << kSW.atDistanceAndAzimuth(70.7, 45) << true;
    QTest::newRow("square, outside")  << sq << 10000.0 << kSW.atDistanceAndAzimuth(150, 45) << false;
    // Winding must affect neither the sign of the area nor the containment test.
    QTest::newRow("ccw square")       << square(100, false) << 10000.0 << kSW.atDistanceAndAzimuth(70.7, 45) << true;

    // An L shape: the notch in the north-east is outside.
    const QGeoCoordinate n2 = kSW.atDistanceAndAzimuth(100, 0);
    const QGeoCoordinate n1 = kSW.atDistanceAndAzimuth(50, 0);
    const QList<QGeoCoordinate> ell{ kSW, n2, n2.atDistanceAndAzimuth(50, 90), n1.atDistanceAndAzimuth(50, 90),
                                     n1.atDistanceAndAzimuth(100, 90), kSW.atDistanceAndAzimuth(100, 90) };
    // The area is 100 * 100 less the 50 * 50 notch, so 7500. The point lies about 75 m east and 75
    // m north, within the bounding box but inside the notch, so a test against the box alone would
    // get it wrong.
    QTest::newRow("L, notch")         << ell << 7500.0 << kSW.atDistanceAndAzimuth(106, 45) << false;
    QTest::newRow("L, arm")           << ell << 7500.0 << kSW.atDistanceAndAzimuth(30, 20) << true;
    QTest::newRow("two vertices")     << sq.mid(0, 2) << 0.0 << kSW.atDistanceAndAzimuth(1, 45) << false;
}

void TestVyrMapPolygon::areaAndContains()
{
    QFETCH(QList<QGeoCoordinate>, vertices);
    QFETCH(double, area);
    QFETCH(QGeoCoordinate, point);
    QFETCH(bool, inside);

    VyrMapPolygon polygon;
    polygon.appendVertices(vertices);
    // The comparison includes equality because the two-vertex row has an area of 0 and so a
    // tolerance of 0; the result must then be exactly 0.
    QVERIFY2(qAbs(polygon.area() - area) <= area * 0.001, qPrintable(QString::number(polygon.area())));
    QCOMPARE(polygon.containsCoordinate(point), inside);
    QCOMPARE(polygon.isValid(), vertices.count() >= 3);
}

void TestVyrMapPolygon::centerIsVertexMean()
{
    VyrMapPolygon polygon;
    QSignalSpy    centerSpy(&polygon, &VyrMapPolygon::centerChanged);
    polygon.appendVertex(kSW);
    polygon.appendVertex(kSW.atDistanceAndAzimuth(100, 0));
    // Two vertices do not make a polygon yet: the center stays invalid and no signal is sent for
    // it.
    QVERIFY(!polygon.center().isValid());
    QCOMPARE(centerSpy.count(), 0);

    // A triangle with a crowded corner: the vertex mean, not the area centroid.
    const QGeoCoordinate east = kSW.atDistanceAndAzimuth(300, 90);
    polygon.appendVertex(east);
    polygon.appendVertex(east.atDistanceAndAzimuth(1, 0));
    const QGeoCoordinate center = polygon.center();
    QVERIFY(center.isValid());
    QVERIFY(centerSpy.count() >= 1);
    QCOMPARE(centerSpy.last().at(0).value<QGeoCoordinate>(), center);
    // Mean of (0,0), (0,100), (300,0), (300,1) in east/north metres: (150, 25.25).
    const QGeoCoordinate expected = kSW.atDistanceAndAzimuth(std::hypot(150.0, 25.25), qRadiansToDegrees(std::atan2(150.0, 25.25)));
    // Azimuth counts from north, so atan2 takes east first and then north, which gives about 152.1
    // m at 80.4 degrees. The centroid of the triangle would lie near (100, 33), some 50 m away, so
    // the 5 cm limit clearly tells the two apart.
    QVERIFY2(center.distanceTo(expected) < 0.05, qPrintable(QString::number(center.distanceTo(expected))));
}

// An ordinary write reports the path once for each of the 4 vertices, while a write during a
// center drag reports it once for the whole move.
void TestVyrMapPolygon::centerWriteMovesVertices_data()
{
    QTest::addColumn<bool>("centerDrag");
    QTest::addColumn<int>("pathChanges");

    QTest::newRow("single write") << false << 4;
    QTest::newRow("center drag")  << true  << 1;
}

void TestVyrMapPolygon::centerWriteMovesVertices()
{
    QFETCH(bool, centerDrag);
    QFETCH(int, pathChanges);

    VyrMapPolygon polygon;
    const QList<QGeoCoordinate> vertices = square(100);
    polygon.appendVertices(vertices);
    polygon.setDirty(false);
    polygon.setCenterDrag(centerDrag);

    const QGeoCoordinate oldCenter = polygon.center();
    const QGeoCoordinate newCenter = oldCenter.atDistanceAndAzimuth(500, 30);
    QSignalSpy pathSpy(&polygon, &VyrMapPolygon::pathChanged);
    QSignalSpy centerSpy(&polygon, &VyrMapPolygon::centerChanged);
    polygon.setCenter(newCenter);

    QCOMPARE(pathSpy.count(), pathChanges);
    // Every moved vertex shifts the mean, yet listeners get just one centerChanged, in both modes.
    QCOMPARE(centerSpy.count(), 1);
    QCOMPARE(polygon.center(), newCenter);
    QVERIFY(polygon.dirty());
    QVERIFY(consistent(polygon));
    for (int i = 0; i < vertices.count(); i++) {
        const QGeoCoordinate moved = polygon.vertexCoordinate(i);
        // Each vertex has to travel the same 500 m as the center; checking only the center would
        // miss a distorted shape.
        QVERIFY(qAbs(vertices[i].distanceTo(moved) - 500.0) < 0.5);
    }
    // Equal write: nothing.
    polygon.setCenter(newCenter);
    QCOMPARE(centerSpy.count(), 1);

    // Below three vertices the center is invalid and a write moves nothing.
    VyrMapPolygon line;
    line.appendVertices(vertices.mid(0, 2));
    line.setCenter(newCenter);
    QCOMPARE(line.coordinateList(), vertices.mid(0, 2));
}

// beginReset and endReset let a caller join several edits into one model reset. Edits inside the
// pair must not open a reset of their own, and count and center still have to be reported.
void TestVyrMapPolygon::resetBrackets()
{
    VyrMapPolygon polygon;
    QSignalSpy aboutSpy(&polygon.pathModel(), &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy resetSpy(&polygon.pathModel(), &QAbstractItemModel::modelReset);
    QSignalSpy countSpy(&polygon, &VyrMapPolygon::countChanged);

    // Alone: one reset of its own.
    polygon.appendVertices(square(100));
    QCOMPARE(aboutSpy.count(), 1);
    QCOMPARE(resetSpy.count(), 1);
    QCOMPARE(countSpy.last().at(0).toInt(), 4);

    // Inside the caller's bracket: none of its own; clear and append rebuild in one reset.
    QSignalSpy centerSpy(&polygon, &VyrMapPolygon::centerChanged);
    polygon.beginReset();
    polygon.clear();
    polygon.appendVertices(square(50));
    // The count is still the 1 from the first append: the bracket is open, so neither clear nor
    // appendVertices may have finished a reset.
    QCOMPARE(resetSpy.count(), 1);
    countSpy.clear();
    polygon.endReset();
    QCOMPARE(aboutSpy.count(), 2);
    QCOMPARE(resetSpy.count(), 2);
    QVERIFY(centerSpy.count() >= 1);
    // The last center reported must be that of the new 50 m square, not one from an intermediate
    // state.
    QCOMPARE(centerSpy.last().at(0).value<QGeoCoordinate>(), polygon.center());
    QCOMPARE(polygon.count(), 4);
    QVERIFY(consistent(polygon));

    // A rebuild to an empty polygon inside a bracket still reports the new count.
    countSpy.clear();
    polygon.beginReset();
    polygon.clear();
    polygon.endReset();
    QCOMPARE(polygon.count(), 0);
    QVERIFY(!countSpy.isEmpty());
    QCOMPARE(countSpy.last().at(0).toInt(), 0);
}

void TestVyrMapPolygon::dirtyRules()
{
    VyrMapPolygon polygon;
    QSignalSpy    dirtySpy(&polygon, &VyrMapPolygon::dirtyChanged);
    polygon.appendVertex(kSW);
    QVERIFY(polygon.dirty());
    QCOMPARE(dirtySpy.count(), 1);

    // The first corner is already in the polygon, so it is skipped here to avoid a repeated
    // vertex.
    polygon.appendVertices(square(100).mid(1));
    polygon.setDirty(false);
    QVERIFY(!polygon.dirty());
    QVERIFY(!polygon.pathModel().dirty());
    // Clearing the flag has to reach down through the model to each vertex object.
    for (int i = 0; i < polygon.pathModel().count(); i++) {
        QVERIFY(!polygon.pathModel().value<VyrQGeoCoordinate*>(i)->dirty());
    }

    // A vertex object that changes marks the polygon.
    const QGeoCoordinate moved = kSW.atDistanceAndAzimuth(10, 10);
    polygon.pathModel().value<VyrQGeoCoordinate*>(2)->setCoordinate(moved);
    QVERIFY(polygon.dirty());
    // Sends the same move through the polygon's own method, so that path holds it too by the time
    // consistent compares path and model.
    polygon.adjustVertex(2, moved);
    polygon.setDirty(false);

    polygon.adjustVertex(1, kSW.atDistanceAndAzimuth(90, 0));
    QVERIFY(polygon.dirty());
    QVERIFY(consistent(polygon));
    polygon.setDirty(false);

    // Flags do not make it dirty.
    polygon.setInteractive(true);
    polygon.setTraceMode(true);
    polygon.setShowAltColor(true);
    polygon.selectVertex(1);
    QVERIFY(!polygon.dirty());

    // Bad indexes are ignored.
    polygon.adjustVertex(7, kSW);
    QVERIFY(!polygon.dirty());
    // The text names the requested index and then the count, both 4: valid indexes end at 3.
    QTest::ignoreMessage(QtWarningMsg, "VyrMapPolygon::vertexCoordinate bad vertex requested:count 4 4");
    QVERIFY(!polygon.vertexCoordinate(4).isValid());
}

void TestVyrMapPolygon::selectVertexBounds()
{
    VyrMapPolygon polygon;
    polygon.appendVertices(square(100));
    QSignalSpy spy(&polygon, &VyrMapPolygon::selectedVertexChanged);

    polygon.selectVertex(2);
    QCOMPARE(spy.count(), 1);
    // Selecting the vertex that is already selected sends no signal.
    polygon.selectVertex(2);
    QCOMPARE(spy.count(), 1);

    QTest::ignoreMessage(QtWarningMsg,
        "VyrMapPolygon: Selected vertex index (4) is out of bounds! Polygon vertices indexes range is [0..3].");
    // An index out of range drops the current selection of 2 instead of keeping it. That differs
    // from removeVertex, where a bad index leaves the selection alone.
    polygon.selectVertex(4);
    QCOMPARE(polygon.selectedVertex(), -1);
    QCOMPARE(spy.last().at(0).toInt(), -1);
}

void TestVyrMapPolygon::jsonRoundTrip()
{
    VyrMapPolygon polygon;
    const QList<QGeoCoordinate> vertices = square(100);
    polygon.appendVertices(vertices);

    QJsonObject json;
    polygon.saveToJson(json);
    QVERIFY(!polygon.dirty());
    const QJsonArray array = json[QStringLiteral("polygon")].toArray();
    QCOMPARE(array.count(), 4);
    QCOMPARE(array[1].toArray().count(), 2);
    // Each pair holds latitude first and longitude second, the reverse of the order in the KML
    // output.
    QCOMPARE(array[1].toArray()[0].toDouble(), vertices[1].latitude());
    QCOMPARE(array[1].toArray()[1].toDouble(), vertices[1].longitude());

    VyrMapPolygon loaded;
    // The polygon is not empty before the load, so the comparison below also shows that loading
    // replaces vertices instead of appending to them.
    loaded.appendVertex(kSW);
    QSignalSpy pathSpy(&loaded, &VyrMapPolygon::pathChanged);
    QString errorString = QStringLiteral("stale");
    QVERIFY(loaded.loadFromJson(json, errorString));
    QVERIFY(errorString.isEmpty());
    QCOMPARE(loaded.coordinateList(), vertices);
    QVERIFY(!loaded.dirty());
    QVERIFY(!pathSpy.isEmpty());
    QVERIFY(consistent(loaded));
    QVERIFY(loaded.center().isValid());
}

void TestVyrMapPolygon::jsonLoadFailures_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("error");

    QTest::newRow("missing key")   << QByteArray(R"({"path": []})") << "The following required keys are missing: polygon";
    QTest::newRow("with altitude") << QByteArray(R"({"polygon": [[47, 8, 100], [47.1, 8, 100], [47, 8.1, 100]]})")
                                   << "Coordinate array must contain 2 values";
    QTest::newRow("not an array")  << QByteArray(R"({"polygon": 5})") << "value for coordinate array is not array";
    // The 3 is the number of the String entry in QJsonValue::Type, which the message prints in
    // place of a name.
    QTest::newRow("text element")  << QByteArray(R"({"polygon": [[47, "8"]]})")
                                   << "Coordinate array may only contain double values, found: 3";
}

void TestVyrMapPolygon::jsonLoadFailures()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, error);

    VyrMapPolygon polygon;
    polygon.appendVertices(square(100));
    QString errorString;
    QVERIFY(!polygon.loadFromJson(QJsonDocument::fromJson(json).object(), errorString));
    QCOMPARE(errorString, error);
    // A failed JSON load leaves the polygon empty, even when only the key is missing. Callers that
    // need the old vertices must keep them; a failed KML import, by contrast, preserves them.
    QCOMPARE(polygon.count(), 0);
    QVERIFY(consistent(polygon));
}

void TestVyrMapPolygon::kmlPolygonElement()
{
    VyrMapPolygon polygon;
    // Only the middle vertex has an altitude, so one run covers both the given height and the
    // fallback for a missing one.
    const QList<QGeoCoordinate> triangle{ QGeoCoordinate(47.1, 8.2), QGeoCoordinate(47.2, 8.2, 30.0), QGeoCoordinate(47.2, 8.3) };
    polygon.appendVertices(triangle);

    KMLDocument doc(QStringLiteral("test"));
    const QDomElement element = polygon.toKmlPolygonElement(doc);
    // The element comes back detached, and the caller decides where to insert it in the document.
    QVERIFY(element.parentNode().isNull());
    QCOMPARE(element.tagName(), QStringLiteral("Polygon"));

    QStringList children;
    for (QDomElement e = element.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        children << e.tagName();
    }
    QCOMPARE(children, (QStringList{ "altitudeMode", "outerBoundaryIs" }));
    QCOMPARE(element.firstChildElement(QStringLiteral("altitudeMode")).text(), QStringLiteral("clampToGround"));
    const QDomElement coordinates = element.firstChildElement(QStringLiteral("outerBoundaryIs"))
                                        .firstChildElement(QStringLiteral("LinearRing"))
                                        .firstChildElement(QStringLiteral("coordinates"));
    // KML wants longitude before latitude and a closed ring, so three vertices give four lines,
    // the last repeating the first. A missing altitude is written as 0.00, because NaN would not
    // be a usable number in the file.
    QCOMPARE(coordinates.text(), QStringLiteral("8.2000000,47.1000000,0.00\n"
                                                "8.2000000,47.2000000,30.00\n"
                                                "8.3000000,47.2000000,0.00\n"
                                                "8.2000000,47.1000000,0.00\n"));
}

void TestVyrMapPolygon::loadKMLOrSHPFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString good = dir.filePath(QStringLiteral("area.kml"));
    {
        // The file object lives in its own block so that it is flushed and closed before the
        // polygon reads the path.
        QFile file(good);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Counter-clockwise in the file; the polygon takes it clockwise.
        file.write("<kml><Document><Placemark><Polygon><outerBoundaryIs><LinearRing><coordinates>"
                   "8,47 8.1,47 8.1,47.1 8,47.1 8,47</coordinates></LinearRing></outerBoundaryIs></Polygon>"
                   "</Placemark></Document></kml>");
    }

    VyrMapPolygon polygon;
    polygon.appendVertices(square(100));
    QSignalSpy resetSpy(&polygon.pathModel(), &QAbstractItemModel::modelReset);
    QVERIFY(polygon.loadKMLOrSHPFile(good));
    QCOMPARE(resetSpy.count(), 1);
    // The five points in the file run SW, SE, NE, NW and SW again. The closing repeat is dropped
    // and the rest reversed, which leaves NW, NE, SE, SW and none of the 100 m square that was
    // there before.
    QCOMPARE(polygon.coordinateList(), (QList<QGeoCoordinate>{ QGeoCoordinate(47.1, 8), QGeoCoordinate(47.1, 8.1),
                                                               QGeoCoordinate(47, 8.1), QGeoCoordinate(47, 8) }));
    QVERIFY(consistent(polygon));
    QVERIFY(_feedback.messages.isEmpty());

    // A failed import is shown and keeps the vertices.
    const QList<QGeoCoordinate> before = polygon.coordinateList();
    const QString missing = dir.filePath(QStringLiteral("none.kml"));
    QVERIFY(!polygon.loadKMLOrSHPFile(missing));
    QCOMPARE(polygon.coordinateList(), before);
    // The list is compared as a whole, so the failure must be reported exactly once, with the full
    // path.
    QCOMPARE(_feedback.messages, QStringList{ QStringLiteral("KML file load failed. File not found: %1").arg(missing) });
}

void TestVyrMapPolygon::copyAssignment()
{
    VyrMapPolygon source;
    source.appendVertices(square(100));
    source.setInteractive(true);
    source.selectVertex(2);

    VyrMapPolygon copy;
    // The target is declared on a line of its own so that the assignment operator runs;
    // initialising it from source would call the copy constructor instead.
    copy = source;
    QCOMPARE(copy.coordinateList(), source.coordinateList());
    // Only the geometry is taken over. The copy counts as edited, while the interactive flag and
    // the selection belong to the source and stay behind.
    QVERIFY(copy.dirty());
    QVERIFY(!copy.interactive());
    QCOMPARE(copy.selectedVertex(), -1);
    // Includes the parent check, so the copy must own vertex objects of its own.
    QVERIFY(consistent(copy));
}

// The macro defines main, so these tests link as a program of their own, and it creates no GUI
// application.
QTEST_GUILESS_MAIN(TestVyrMapPolygon)
#include "tst_VyrMapPolygon.moc"
