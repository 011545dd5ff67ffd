/*
 * Checks geometry helpers against fixed numbers: tolerant comparison of doubles, angle wrapping, a
 * coordinate object with change signals, and a bounding cube held as a north-west and a south-east
 * corner. A function ending in _data fills a table, and Qt Test runs the function of the same name
 * once per row, which fetches the columns by their string names. Each test builds its own objects,
 * so no state passes from one to the next.
 */
#include <QtTest>
#include <QSignalSpy>
#include <QQmlEngine>

#include <cmath>
#include <limits>

#include "VyrGeoBoundingCube.h"
#include "VyrMath.h"
#include "VyrQGeoCoordinate.h"

class TestVyrGeometry : public QObject
{
    Q_OBJECT

private slots:
    void fuzzyCompare_data();
    void fuzzyCompare();
    void wrapAngleToPi_data();
    void wrapAngleToPi();
    void coordinateObject();
    void resetCubeIsInvalid();
    void halfSetCubeIsInvalid();
    void cubeMeasures();
    void polygonClipping_data();
    void polygonClipping();
    void cubeCopyAndCompare();
};

void TestVyrGeometry::fuzzyCompare_data()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<bool>("equal");

    QTest::newRow("nan nan") << nan << nan << true;
    QTest::newRow("nan 1") << nan << 1.0 << false;
    QTest::newRow("1 nan") << 1.0 << nan << false;
    // The tolerance is relative, so next to zero it shrinks to nothing and even 1e-300 counts as
    // different.
    QTest::newRow("0 tiny") << 0.0 << 1e-300 << false;
    QTest::newRow("0 0") << 0.0 << 0.0 << true;
    QTest::newRow("0 -0") << 0.0 << -0.0 << true;
    // This row and the next bracket the tolerance: a relative difference of 1e-13 passes, 1e-11
    // does not. At 1e20 the same 1e-13 allows an absolute gap of about 1e7.
    QTest::newRow("1 1+1e-13") << 1.0 << 1.0 + 1e-13 << true;
    QTest::newRow("1 1+1e-11") << 1.0 << 1.0 + 1e-11 << false;
    QTest::newRow("large relative") << 1e20 << 1e20 * (1.0 + 1e-13) << true;
    QTest::newRow("negative") << -5.0 << -5.0 - 1e-12 << true;
    // Subtracting equal infinities gives NaN, so a test on the difference alone would fail here.
    // In the last row, a tolerance scaled by infinity would wrongly accept 1e308.
    QTest::newRow("inf inf") << inf << inf << true;
    QTest::newRow("inf -inf") << inf << -inf << false;
    QTest::newRow("inf 1e308") << inf << 1e308 << false;
}

void TestVyrGeometry::fuzzyCompare()
{
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(bool, equal);
    // The leading :: selects the free function; without it the name would resolve to this test
    // slot. The swapped call checks that the order of arguments does not matter.
    QCOMPARE(::fuzzyCompare(a, b), equal);
    QCOMPARE(::fuzzyCompare(b, a), equal);
}

void TestVyrGeometry::wrapAngleToPi_data()
{
    QTest::addColumn<double>("angle");
    QTest::addColumn<double>("expected");

    QTest::newRow("inside") << 1.0 << 1.0;
    QTest::newRow("3.5") << 3.5 << -2.7831854820251465;
    // The bound is a float slightly above pi. Its negative moves up one turn, -3.14159298 +
    // 6.28318548 = 3.14159250, while the positive value stays as it is.
    QTest::newRow("minus bound flips") << -3.1415929794311523 << 3.1415925025939941;
    QTest::newRow("bound kept") << 3.1415929794311523 << 3.1415929794311523;
    QTest::newRow("several turns") << 19.0 << 19.0 - 3 * 6.2831854820251465;
    QTest::newRow("negative turns") << -19.0 << -19.0 + 3 * 6.2831854820251465;
    // Unlike 19, which loses three full turns, 100 is reduced by multiples of pi: 31 * pi is about
    // 97.389, leaving 2.611.
    QTest::newRow("100 uses remainder by pi") << 100.0 << static_cast<double>(std::fmod(100.0f, 3.14159265f));
}

void TestVyrGeometry::wrapAngleToPi()
{
    QFETCH(double, angle);
    QFETCH(double, expected);
    // QCOMPARE needs both sides to have the same type, hence the cast. For floats it tolerates a
    // relative difference of about 1e-5, so the bound rows turn on the sign rather than the last
    // digits.
    QCOMPARE(::wrapAngleToPi(angle), static_cast<float>(expected));
    if (QByteArray(QTest::currentDataTag()) == "100 uses remainder by pi") {
        QVERIFY(qAbs(::wrapAngleToPi(angle) - 2.6106f) < 1e-3f);
    }
}

void TestVyrGeometry::coordinateObject()
{
    VyrQGeoCoordinate coordinate(QGeoCoordinate(47.0, 8.0, 500.0));
    QCOMPARE(QQmlEngine::objectOwnership(&coordinate), QQmlEngine::CppOwnership);
    QCOMPARE(coordinate.dirty(), false);

    QSignalSpy coordSpy(&coordinate, &VyrQGeoCoordinate::coordinateChanged);
    QSignalSpy dirtySpy(&coordinate, &VyrQGeoCoordinate::dirtyChanged);

    // An equal coordinate must change nothing: neither signal fires and the object stays clean.
    coordinate.setCoordinate(QGeoCoordinate(47.0, 8.0, 500.0));
    QCOMPARE(coordSpy.count(), 0);
    QCOMPARE(dirtySpy.count(), 0);
    QCOMPARE(coordinate.dirty(), false);

    coordinate.setCoordinate(QGeoCoordinate(47.1, 8.0, 500.0));
    QCOMPARE(coordSpy.count(), 1);
    QCOMPARE(coordSpy.at(0).at(0).value<QGeoCoordinate>(), QGeoCoordinate(47.1, 8.0, 500.0));
    QCOMPARE(dirtySpy.count(), 1);
    QVERIFY(coordinate.dirty());

    coordinate.setCoordinate(QGeoCoordinate(47.2, 8.0, 500.0));
    QCOMPARE(coordSpy.count(), 2);
    QCOMPARE(dirtySpy.count(), 1);  // already dirty

    // dirtyChanged reports transitions in both directions, so clearing the flag raises the count
    // to 2 and clearing it again adds nothing.
    coordinate.setDirty(false);
    QCOMPARE(dirtySpy.count(), 2);
    coordinate.setDirty(false);
    QCOMPARE(dirtySpy.count(), 2);
}

void TestVyrGeometry::resetCubeIsInvalid()
{
    VyrGeoBoundingCube cube;
    QVERIFY(!cube.isValid());
    QVERIFY(!cube.center().isValid());
    // The measures of an unset cube are zero, not distances between its placeholder corners.
    QCOMPARE(cube.width(), 0.0);
    QCOMPARE(cube.height(), 0.0);
    QCOMPARE(cube.area(), 0.0);
    QCOMPARE(cube.radius(), 0.0);
    QVERIFY(cube.polygon2D().isEmpty());
    QCOMPARE(cube.pointNW, QGeoCoordinate(-90.0, 180.0, 1000000.0));
    QCOMPARE(cube.pointSE, QGeoCoordinate(90.0, -180.0, -1000000.0));
}

void TestVyrGeometry::halfSetCubeIsInvalid()
{
    VyrGeoBoundingCube cube;
    cube.pointNW = QGeoCoordinate(47.5, 8.0, 100.0);
    QVERIFY(!cube.isValid());

    // Each remaining sentinel alone keeps the cube invalid.
    const QGeoCoordinate goodSE(47.0, 8.5, 0.0);
    cube.pointSE = goodSE;
    QVERIFY(cube.isValid());
    cube.pointSE.setAltitude(-1000000.0);
    QVERIFY(!cube.isValid());
    // Restoring the good corner first leaves the longitude set next as the only placeholder value.
    cube.pointSE = goodSE;
    cube.pointNW.setLongitude(180.0);
    QVERIFY(!cube.isValid());
    cube.pointNW = QGeoCoordinate(47.5, 8.0, 1000000.0);
    QVERIFY(!cube.isValid());
}

void TestVyrGeometry::cubeMeasures()
{
    const QGeoCoordinate nw(47.5, 8.0, 200.0);
    const QGeoCoordinate se(47.4, 8.2, 100.0);
    VyrGeoBoundingCube   cube(nw, se);
    QVERIFY(cube.isValid());

    const QGeoCoordinate c = cube.center();
    QCOMPARE(c.latitude(), 47.45);
    QCOMPARE(c.longitude(), 8.1);
    QCOMPARE(c.altitude(), 150.0);

    // Width is measured along the northern edge and height along the western one. distanceTo
    // ignores altitude, so the corners' 100 m difference has no effect.
    const double width  = nw.distanceTo(QGeoCoordinate(47.5, 8.2));
    const double height = nw.distanceTo(QGeoCoordinate(47.4, 8.0));
    QCOMPARE(cube.width(), width);
    QCOMPARE(cube.height(), height);
    QVERIFY(width > 15000 && width < 15100);    // 0.2 degrees of longitude at 47.5 N
    QVERIFY(height > 11100 && height < 11150);  // 0.1 degrees of latitude
    // Distances are in metres but the area is in square kilometres, here about 15.0 * 11.1 = 167.
    QCOMPARE(cube.area(), (width / 1000.0) * (height / 1000.0));
    QCOMPARE(cube.radius(), nw.distanceTo(se) / 2.0);

    // Crossing the antimeridian is not special: the centre follows the formula.
    VyrGeoBoundingCube wide(QGeoCoordinate(10, -170, 0), QGeoCoordinate(0, 170, 0));
    QCOMPARE(wide.center().longitude(), 0.0);
}

void TestVyrGeometry::polygonClipping_data()
{
    QTest::addColumn<double>("clipTo");
    QTest::addColumn<bool>("clipped");
    QTest::newRow("no clip") << 0.0 << false;
    QTest::newRow("negative") << -4.0 << false;
    QTest::newRow("at or above area") << 1000.0 << false;
    QTest::newRow("clip to 4 km2") << 4.0 << true;
}

void TestVyrGeometry::polygonClipping()
{
    QFETCH(double, clipTo);
    QFETCH(bool, clipped);

    const QGeoCoordinate nw(47.5, 8.0, 200.0);
    const QGeoCoordinate se(47.4, 8.2, 100.0);
    VyrGeoBoundingCube   cube(nw, se);
    // Guards the table: the area must lie between the clip sizes 4 and 1000 for those rows to take
    // different paths.
    QVERIFY(cube.area() > 100 && cube.area() < 1000);

    const QList<QGeoCoordinate> ring = cube.polygon2D(clipTo);
    QCOMPARE(ring.count(), 5);
    QCOMPARE(ring.first(), ring.last());
    if (!clipped) {
        // The unclipped ring runs NW, NE, SE, SW and back to NW, with every point at the
        // south-east corner's altitude of 100, not the north-west's 200.
        QCOMPARE(ring[0], QGeoCoordinate(47.5, 8.0, 100.0));
        QCOMPARE(ring[1], QGeoCoordinate(47.5, 8.2, 100.0));
        QCOMPARE(ring[2], QGeoCoordinate(47.4, 8.2, 100.0));
        QCOMPARE(ring[3], QGeoCoordinate(47.4, 8.0, 100.0));
        return;
    }
    // A square of about 2 km by 2 km around the centre, at the centre's altitude.
    const QGeoCoordinate c = cube.center();
    // Points 0 and 2 are opposite corners, so they rebuild a cube whose sides can be measured; the
    // square root of 4 km2 gives 2000 m.
    VyrGeoBoundingCube   square(ring[0], ring[2]);
    QVERIFY(qAbs(square.width() - 2000.0) < 5.0);
    QVERIFY(qAbs(square.height() - 2000.0) < 5.0);
    QVERIFY(qAbs(square.center().latitude() - c.latitude()) < 1e-4);
    QVERIFY(qAbs(square.center().longitude() - c.longitude()) < 1e-4);
    for (const QGeoCoordinate& point : ring) {
        QCOMPARE(point.altitude(), c.altitude());
    }
}

void TestVyrGeometry::cubeCopyAndCompare()
{
    VyrGeoBoundingCube a(QGeoCoordinate(1, 1, 10), QGeoCoordinate(0, 2, 0));
    VyrGeoBoundingCube b;
    QVERIFY(a != b);
    b = a;
    QVERIFY(a == b);
    VyrGeoBoundingCube copy(a);
    QVERIFY(copy == a);
    // Resetting the copy must leave the source untouched, so the two differ again.
    copy.reset();
    QVERIFY(copy != a);
    QVERIFY(!copy.isValid());
}

QTEST_GUILESS_MAIN(TestVyrGeometry)
#include "tst_VyrGeometry.moc"
