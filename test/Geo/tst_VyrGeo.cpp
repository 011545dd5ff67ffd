/*
 * Checks the conversions between geographic coordinates and local north-east-down offsets, UTM and
 * MGRS. Most of the tests convert there and back and compare with the start, which catches errors
 * in either direction; fixed values cover zone numbers, the antimeridian and altitude. Output
 * coordinates are often filled with recognisable values first, because a failed reverse conversion
 * has to leave them alone and a successful UTM or MGRS one has to keep the altitude. The inputs
 * favour the places where such formulas break down: coincident points, poles, the equator and the
 * 180 degree meridian.
 */
#include "VyrGeo.h"

#include <GeographicLib/UTMUPS.hpp>

#include <QRegularExpression>
#include <QtTest>

#include <cmath>

class tst_VyrGeo : public QObject
{
    Q_OBJECT

private slots:
    void nedOfOriginIsZero();
    void nedOfNearlyIdenticalPointsIsFinite_data();
    void nedOfNearlyIdenticalPointsIsFinite();
    void nedToGeoDownOnly();
    void nedRoundTrip_data();
    void nedRoundTrip();
    void nedToGeoAcrossAntimeridian_data();
    void nedToGeoAcrossAntimeridian();
    void utmKnownValues_data();
    void utmKnownValues();
    void utmRoundTrip_data();
    void utmRoundTrip();
    void utmPolarGivesZoneZero_data();
    void utmPolarGivesZoneZero();
    void utmReverseFailureLeavesCoordinate();
    void mgrsRoundTrip_data();
    void mgrsRoundTrip();
    void mgrsBlanksIgnored_data();
    void mgrsBlanksIgnored();
    void mgrsInvalid_data();
    void mgrsInvalid();
    void mgrsOfInvalidCoordinateIsEmpty();
};

void tst_VyrGeo::nedOfOriginIsZero()
{
    const QGeoCoordinate origin(47.3977419, 8.5455938, 488.0);
    // Starting at 1 makes an output that was not written fail. Against 0.0 the fuzzy comparison of
    // QCOMPARE leaves no tolerance, so the results must be exactly zero.
    double x = 1, y = 1, z = 1;
    geoToNed(origin, origin, &x, &y, &z);
    QCOMPARE(x, 0.0);
    QCOMPARE(y, 0.0);
    QCOMPARE(z, 0.0);
}

void tst_VyrGeo::nedOfNearlyIdenticalPointsIsFinite_data()
{
    QTest::addColumn<double>("originLat");
    QTest::addColumn<double>("originLon");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");

    // Pairs whose central-angle cosine rounds to just above 1.
    QTest::newRow("high north") << 78.66404295602322 << 15.7962260230112 << 78.66404295602322 << 15.7962260232112;
    // The arc cosine of a value above 1 is NaN, which would spread into the north and east
    // offsets.
    QTest::newRow("south west") << -70.02853907143663 << -51.930247160306095 << -70.02853907143663 << -51.93024716030509;
    QTest::newRow("tropics")    << -12.661109683348087 << -78.20331658962918 << -12.661109682348087 << -78.20331658862918;
}

void tst_VyrGeo::nedOfNearlyIdenticalPointsIsFinite()
{
    QFETCH(double, originLat);
    QFETCH(double, originLon);
    QFETCH(double, lat);
    QFETCH(double, lon);

    double x, y, z;
    geoToNed(QGeoCoordinate(lat, lon, 10), QGeoCoordinate(originLat, originLon, 10), &x, &y, &z);
    QVERIFY2(std::isfinite(x) && std::isfinite(y) && std::isfinite(z), qPrintable(QStringLiteral("%1 %2 %3").arg(x).arg(y).arg(z)));
    // The points lie a fraction of a millimetre apart, so a finite but large offset is wrong too.
    // Both altitudes are 10, hence the exact zero for z.
    QVERIFY(std::fabs(x) < 0.01);
    QVERIFY(std::fabs(y) < 0.01);
    QCOMPARE(z, 0.0);
}

void tst_VyrGeo::nedToGeoDownOnly()
{
    const QGeoCoordinate origin(-35.3632621, 149.1652374, 584.0);
    QGeoCoordinate coord;
    // Without a horizontal offset the distance to the origin is 0, where a formula that divides by
    // it has no result. Down is positive, so 5 lowers the altitude from 584 to 579.
    nedToGeo(0, 0, 5, origin, &coord);
    QCOMPARE(coord.latitude(), origin.latitude());
    QCOMPARE(coord.longitude(), origin.longitude());
    QCOMPARE(coord.altitude(), 579.0);
}

void tst_VyrGeo::nedRoundTrip_data()
{
    QTest::addColumn<double>("north");
    QTest::addColumn<double>("east");
    QTest::addColumn<double>("originLat");

    QTest::newRow("north east mid latitude") << 3000.0 << 4000.0 << 47.0;
    QTest::newRow("south west southern")     << -2500.0 << -1200.0 << -33.9;
    QTest::newRow("east only equator")       << 0.0 << 5000.0 << 0.0;
    QTest::newRow("high latitude")           << 1500.0 << -4500.0 << 78.2;
}

void tst_VyrGeo::nedRoundTrip()
{
    QFETCH(double, north);
    QFETCH(double, east);
    QFETCH(double, originLat);

    const QGeoCoordinate origin(originLat, 10.0, 100.0);
    QGeoCoordinate coord;
    // A down value of -20 means 20 m up: 100 becomes 120.
    nedToGeo(north, east, -20.0, origin, &coord);
    QCOMPARE(coord.altitude(), 120.0);

    // The projection is azimuthal equidistant: the distance to the origin is preserved.
    QVERIFY(std::fabs(origin.distanceTo(coord) - std::hypot(north, east)) < 1.0);

    double x, y, z;
    geoToNed(coord, origin, &x, &y, &z);
    // The way back is held to a micrometre, far tighter than the distance check, because both
    // directions have to use the same sphere and the same formulas.
    QVERIFY2(std::fabs(x - north) < 1e-6, qPrintable(QString::number(x, 'f', 9)));
    QVERIFY2(std::fabs(y - east) < 1e-6, qPrintable(QString::number(y, 'f', 9)));
    QCOMPARE(z, -20.0);
}

void tst_VyrGeo::nedToGeoAcrossAntimeridian_data()
{
    QTest::addColumn<double>("originLat");
    QTest::addColumn<double>("originLon");
    QTest::addColumn<double>("north");
    QTest::addColumn<double>("east");
    QTest::addColumn<double>("expectedLon");

    // 50 km along the equator is 0.44966 degrees of longitude.
    QTest::newRow("east across from 179.9")    << 0.0 << 179.9 << 0.0 << 50000.0 << -179.65034;
    // Worked example for the row above: 179.9 + 0.44966 = 180.34966, which wraps by 360 to
    // -179.65034. This row is its mirror image.
    QTest::newRow("west across from -179.9")   << 0.0 << -179.9 << 0.0 << -50000.0 << 179.65034;
    // At about 10 degrees north a degree of longitude is shorter, so 20 km is 0.18264 degrees and
    // not 0.17986.
    QTest::newRow("north east from 180")       << 10.0 << 180.0 << 1000.0 << 20000.0 << -179.81736;
    QTest::newRow("east short of the line")    << 0.0 << 179.0 << 0.0 << 50000.0 << 179.44966;
    QTest::newRow("west short of the line")    << 0.0 << -179.0 << 0.0 << -50000.0 << -179.44966;
}

void tst_VyrGeo::nedToGeoAcrossAntimeridian()
{
    QFETCH(double, originLat);
    QFETCH(double, originLon);
    QFETCH(double, north);
    QFETCH(double, east);
    QFETCH(double, expectedLon);

    const QGeoCoordinate origin(originLat, originLon, 0.0);
    QGeoCoordinate coord;
    nedToGeo(north, east, 0.0, origin, &coord);

    // A longitude beyond 180 makes a QGeoCoordinate invalid, so this already fails if the result
    // was not wrapped.
    QVERIFY(coord.isValid());
    QVERIFY(coord.longitude() >= -180.0 && coord.longitude() <= 180.0);
    QVERIFY2(std::fabs(coord.longitude() - expectedLon) < 1e-4, qPrintable(QString::number(coord.longitude(), 'f', 6)));
    QVERIFY(std::fabs(origin.distanceTo(coord) - std::hypot(north, east)) < 1.0);

    double x, y, z;
    // The longitudes of the two points now differ by almost 360 degrees, and the offset still has
    // to come out as the short way across the line.
    geoToNed(coord, origin, &x, &y, &z);
    QVERIFY(std::fabs(x - north) < 1e-6);
    QVERIFY(std::fabs(y - east) < 1e-6);
}

void tst_VyrGeo::utmKnownValues_data()
{
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::addColumn<int>("zone");
    QTest::addColumn<double>("easting");
    QTest::addColumn<double>("northing");

    // On a zone's central meridian the easting is the false easting; the equator has
    // northing 0 in the north and the false northing 10000 km in the south.
    QTest::newRow("zone 31 equator")        << 0.0 << 3.0 << 31 << 500000.0 << 0.0;
    QTest::newRow("zone 1 equator")         << 0.0 << -177.0 << 1 << 500000.0 << 0.0;
    // A billionth of a degree is about 0.1 mm, so the northing stays within the 1 mm tolerance of
    // the false northing.
    QTest::newRow("zone 60 just south")     << -1e-9 << 177.0 << 60 << 500000.0 << 10000000.0;
    // By the 6 degree grid 4 E belongs to zone 31 and, in the next row, 10 E to zone 32; the
    // exceptions move both one zone east. The -1 values mean that just the zone is checked.
    QTest::newRow("norway exception 32V")   << 60.0 << 4.0 << 32 << -1.0 << -1.0;
    QTest::newRow("svalbard exception 33X") << 78.0 << 10.0 << 33 << -1.0 << -1.0;
}

void tst_VyrGeo::utmKnownValues()
{
    QFETCH(double, lat);
    QFETCH(double, lon);
    QFETCH(int, zone);
    QFETCH(double, easting);
    QFETCH(double, northing);

    double e = 0, n = 0;
    QCOMPARE(geoToUtm(QGeoCoordinate(lat, lon), e, n), zone);
    // A negative easting in the row marks the coordinates as not given.
    if (easting >= 0) {
        QVERIFY(std::fabs(e - easting) < 1e-3);
        QVERIFY(std::fabs(n - northing) < 1e-3);
    }
}

void tst_VyrGeo::utmRoundTrip_data()
{
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");

    QTest::newRow("equator")          << 0.0 << 0.0;
    QTest::newRow("zurich")           << 47.3977419 << 8.5455938;
    QTest::newRow("canberra")         << -35.3632621 << 149.1652374;
    // The two limit rows stay just inside the UTM range, which ends at 84 north and 80 south.
    QTest::newRow("north limit")      << 83.9 << -40.0;
    QTest::newRow("south limit")      << -79.9 << 166.7;
    QTest::newRow("date line west")   << 12.5 << -179.99;
    QTest::newRow("date line east")   << -12.5 << 179.99;
}

void tst_VyrGeo::utmRoundTrip()
{
    QFETCH(double, lat);
    QFETCH(double, lon);

    double easting, northing;
    const int zone = geoToUtm(QGeoCoordinate(lat, lon), easting, northing);
    QVERIFY(zone >= 1 && zone <= 60);

    QGeoCoordinate back(1, 2, 33.0);
    // Northings repeat in the two hemispheres, so the flag lat < 0 has to say which one is meant;
    // the equator counts as north.
    QVERIFY(utmToGeo(easting, northing, zone, lat < 0, back));
    // 1e-8 degrees is about a millimetre on the ground.
    QVERIFY(std::fabs(back.latitude() - lat) < 1e-8);
    QVERIFY(std::fabs(back.longitude() - lon) < 1e-8);
    // UTM carries no height, so the 33 m set beforehand must survive.
    QCOMPARE(back.altitude(), 33.0);
}

void tst_VyrGeo::utmPolarGivesZoneZero_data()
{
    QTest::addColumn<double>("lat");
    QTest::newRow("85 north") << 85.0;
    QTest::newRow("north pole") << 90.0;
    QTest::newRow("80.5 south") << -80.5;
    QTest::newRow("south pole") << -90.0;
    // Zone 0 stands for the polar caps and for unusable input alike, so a caller cannot tell them
    // apart by it.
    QTest::newRow("invalid latitude") << 91.0;
}

void tst_VyrGeo::utmPolarGivesZoneZero()
{
    QFETCH(double, lat);
    double easting, northing;
    QCOMPARE(geoToUtm(QGeoCoordinate(lat, 20.0), easting, northing), 0);
}

void tst_VyrGeo::utmReverseFailureLeavesCoordinate()
{
    QGeoCoordinate coord(10, 20, 30);
    // Four separate reasons to fail: a zone above 60, an easting far outside the grid, the
    // library's marker for an invalid zone, and NaN. They share one coordinate, so the comparison
    // at the end covers the four calls together.
    QVERIFY(!utmToGeo(500000, 1000, 61, false, coord));
    QVERIFY(!utmToGeo(-5e7, 1000, 31, false, coord));
    QVERIFY(!utmToGeo(500000, 1000, GeographicLib::UTMUPS::INVALID, false, coord));
    QVERIFY(!utmToGeo(qQNaN(), 1000, 31, false, coord));
    QCOMPARE(coord, QGeoCoordinate(10, 20, 30));
}

void tst_VyrGeo::mgrsRoundTrip_data()
{
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::addColumn<QString>("pattern");

    // UTM references start with a zone number and a band from C to X. The polar ones below have no
    // number and start with A or B in the south, Y or Z in the north.
    const QString utm = QStringLiteral("^\\d{1,2}[C-X][A-Z]{2} \\d{5} \\d{5}$");
    const QString ups = QStringLiteral("^[ABYZ][A-Z]{2} \\d{5} \\d{5}$");

    QTest::newRow("zurich")      << 47.3977419 << 8.5455938 << utm;
    QTest::newRow("canberra")    << -35.3632621 << 149.1652374 << utm;
    QTest::newRow("equator")     << 0.0 << -78.5 << utm;
    QTest::newRow("svalbard")    << 78.2232 << 15.6267 << utm;
    QTest::newRow("ups north")   << 86.5 << -120.0 << ups;
    QTest::newRow("north pole")  << 90.0 << 0.0 << ups;
    QTest::newRow("ups south")   << -84.0 << 45.0 << ups;
    QTest::newRow("south pole")  << -90.0 << 0.0 << ups;
}

void tst_VyrGeo::mgrsRoundTrip()
{
    QFETCH(double, lat);
    QFETCH(double, lon);
    QFETCH(QString, pattern);

    const QGeoCoordinate coord(lat, lon);
    const QString mgrs = geoToMgrs(coord);
    QVERIFY2(QRegularExpression(pattern).match(mgrs).hasMatch(), qPrintable(mgrs));

    // The altitude of 7 has to be kept, as MGRS has no height either.
    QGeoCoordinate back(0, 0, 7.0);
    QVERIFY(mgrsToGeo(mgrs, back));
    // Precision 5 gives 1 m squares; the reverse conversion answers the square's centre.
    QVERIFY2(coord.distanceTo(back) < 1.5, qPrintable(QString::number(coord.distanceTo(back))));
    QCOMPARE(back.altitude(), 7.0);
}

void tst_VyrGeo::mgrsBlanksIgnored_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("two blanks")    << QStringLiteral("32TMT 12345 67890");
    QTest::newRow("no blank")      << QStringLiteral("32TMT1234567890");
    // Tabs and line breaks count as blanks, as in text pasted from elsewhere.
    QTest::newRow("extra blanks")  << QStringLiteral("  32TMT   12345\t67890 \n");
    QTest::newRow("inner blanks")  << QStringLiteral("32 T MT 123 45 678 90");
}

void tst_VyrGeo::mgrsBlanksIgnored()
{
    QFETCH(QString, text);

    QGeoCoordinate reference;
    QVERIFY(mgrsToGeo(QStringLiteral("32TMT1234567890"), reference));

    QGeoCoordinate coord;
    QVERIFY(mgrsToGeo(text, coord));
    QCOMPARE(coord.latitude(), reference.latitude());
    QCOMPARE(coord.longitude(), reference.longitude());
    // Encoding the square's centre gives back the same digits; a point on its edge could round
    // into the neighbouring square.
    QCOMPARE(geoToMgrs(coord), QStringLiteral("32TMT 12345 67890"));
}

void tst_VyrGeo::mgrsInvalid_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty")          << QString();
    QTest::newRow("garbage")        << QStringLiteral("hello");
    QTest::newRow("zone 61")        << QStringLiteral("61TMT 12345 67890");
    // 4 + 6 + 1 = 11 digits, which cannot be split evenly between easting and northing.
    QTest::newRow("odd digits")     << QStringLiteral("32TMT 1234 567890 1");
    QTest::newRow("bad band")       << QStringLiteral("32IMT 12345 67890");
    // GeographicLib accepts this word as the notation for an undefined position and does not
    // throw, so it needs a check of its own.
    QTest::newRow("invalid marker") << QStringLiteral("INVALID");
}

void tst_VyrGeo::mgrsInvalid()
{
    QFETCH(QString, text);
    QGeoCoordinate coord(1, 2, 3);
    QVERIFY(!mgrsToGeo(text, coord));
    QCOMPARE(coord, QGeoCoordinate(1, 2, 3));
}

void tst_VyrGeo::mgrsOfInvalidCoordinateIsEmpty()
{
    // One latitude out of range and one coordinate that was never set; both give an empty string.
    QCOMPARE(geoToMgrs(QGeoCoordinate(95.0, 10.0)), QString());
    QCOMPARE(geoToMgrs(QGeoCoordinate()), QString());
}

QTEST_GUILESS_MAIN(tst_VyrGeo)
#include "tst_VyrGeo.moc"
