/*
 * Edits one position in several notations and checks that the controller keeps them in step.
 * setCoordinate stores the position, initValues copies it into the latitude, longitude, UTM and
 * MGRS facts, and the setFrom methods read the facts back, store the result and emit
 * coordinateChanged. Input that cannot be converted leaves the coordinate alone and refills the
 * facts from it. Expected UTM and MGRS values come from the free functions of VyrGeo.h, so the
 * tests cover the wiring and not the accuracy of the projection.
 */
#include "EditPositionDialogController.h"
#include "FakeVehicleAccess.h"
#include "Fact.h"
#include "FactMetaData.h"
#include "VyrGeo.h"

#include <QtTest>

#include <cmath>

class tst_EditPositionDialogController : public QObject
{
    Q_OBJECT

private slots:
    void factsCarryTheirMetaData();
    // Qt Test runs a slot ending in _data first and then calls the slot of the same name once for
    // each row it added.
    void initValuesHemisphere_data();
    void initValuesHemisphere();
    void polarKeepsUtmFields();
    void sameCoordinateEmitsNothing();
    void setFromGeo();
    void setFromUtm();
    void setFromUtmFailureResets();
    void setFromMgrs_data();
    void setFromMgrs();
    void setFromMgrsFailureResets();
    void setFromVehicle();
};

void tst_EditPositionDialogController::factsCarryTheirMetaData()
{
    EditPositionDialogController controller;
    QCOMPARE(controller.latitude()->name(), QStringLiteral("Latitude"));
    QCOMPARE(controller.latitude()->componentId(), 0);
    QCOMPARE(controller.latitude()->shortDescription(), QStringLiteral("Latitude of item position"));
    QCOMPARE(controller.latitude()->decimalPlaces(), 7);
    QCOMPARE(controller.latitude()->metaData()->rawMin().toDouble(), -90.0);
    QCOMPARE(controller.longitude()->metaData()->rawMax().toDouble(), 180.0);
    QCOMPARE(controller.zone()->type(), FactMetaData::valueTypeUint8);
    QCOMPARE(controller.zone()->metaData()->rawMax().toInt(), 60);
    QCOMPARE(controller.hemisphere()->enumStrings(), QStringList({"North", "South"}));
    QCOMPARE(controller.mgrs()->type(), FactMetaData::valueTypeString);
    QCOMPARE(controller.mgrs()->shortDescription(), QStringLiteral("MGRS coordinate"));

    // A second controller shares the process-wide metadata.
    EditPositionDialogController other;
    // This compares two pointers, so an equal copy made for the second controller would fail.
    QCOMPARE(other.latitude()->metaData(), controller.latitude()->metaData());
}

void tst_EditPositionDialogController::initValuesHemisphere_data()
{
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::addColumn<int>("hemisphere");
    // The last column is an index into the enum strings North, South, so 1 means south. The
    // equator row pins the boundary: latitude 0.0 counts as north.
    QTest::newRow("south") << -35.3632621 << 149.1652374 << 1;
    QTest::newRow("equator") << 0.0 << 10.0 << 0;
    QTest::newRow("north") << 47.3977419 << 8.5455938 << 0;
}

void tst_EditPositionDialogController::initValuesHemisphere()
{
    QFETCH(double, lat);
    QFETCH(double, lon);
    QFETCH(int, hemisphere);

    EditPositionDialogController controller;
    // The altitude of 10 is left out of the expected values below, which shows that it does not
    // influence any of the facts.
    controller.setCoordinate(QGeoCoordinate(lat, lon, 10));
    controller.initValues();

    double easting, northing;
    const int zone = geoToUtm(QGeoCoordinate(lat, lon), easting, northing);
    // QCOMPARE on doubles is relative to the smaller value, so in the equator row a latitude of 0
    // has to match exactly.
    QCOMPARE(controller.latitude()->rawValue().toDouble(), lat);
    QCOMPARE(controller.longitude()->rawValue().toDouble(), lon);
    QCOMPARE(controller.zone()->rawValue().toInt(), zone);
    QCOMPARE(controller.hemisphere()->rawValue().toInt(), hemisphere);
    QCOMPARE(controller.easting()->rawValue().toDouble(), easting);
    QCOMPARE(controller.northing()->rawValue().toDouble(), northing);
    QCOMPARE(controller.mgrs()->rawValue().toString(), geoToMgrs(QGeoCoordinate(lat, lon)));
}

void tst_EditPositionDialogController::polarKeepsUtmFields()
{
    EditPositionDialogController controller;
    controller.setCoordinate(QGeoCoordinate(-35.0, 149.0));
    controller.initValues();
    // Longitude 149 lies in zone 55, so the facts hold real southern values before the move to the
    // pole.
    const QVariant zone = controller.zone()->rawValue();
    const QVariant easting = controller.easting()->rawValue();

    // UTM ends at 84 degrees north, so 87 has no zone to show.
    controller.setCoordinate(QGeoCoordinate(87.0, 20.0));
    controller.initValues();
    QCOMPARE(controller.zone()->rawValue(), zone);
    // The new position is northern, yet the value stays at 1 for south: the UTM facts keep the old
    // position as a group, while latitude and MGRS follow the new one.
    QCOMPARE(controller.hemisphere()->rawValue().toInt(), 1);
    QCOMPARE(controller.easting()->rawValue(), easting);
    QCOMPARE(controller.latitude()->rawValue().toDouble(), 87.0);
    // Polar MGRS references have no zone number. They start with Y or Z in the north, followed by
    // two letters for the square.
    QVERIFY(QRegularExpression("^[YZ][A-Z]{2} \\d{5} \\d{5}$").match(controller.mgrs()->rawValue().toString()).hasMatch());
}

void tst_EditPositionDialogController::sameCoordinateEmitsNothing()
{
    EditPositionDialogController controller;
    controller.setCoordinate(QGeoCoordinate(1, 2, 3));
    // The spy is attached after the first setCoordinate, so that change is not counted.
    QSignalSpy spy(&controller, &EditPositionDialogController::coordinateChanged);
    controller.setCoordinate(QGeoCoordinate(1, 2, 3));
    QCOMPARE(spy.count(), 0);
    // A difference in altitude alone is a change and is reported.
    controller.setCoordinate(QGeoCoordinate(1, 2, 4));
    QCOMPARE(spy.count(), 1);
}

void tst_EditPositionDialogController::setFromGeo()
{
    EditPositionDialogController controller;
    // Neither latitude nor longitude carries the altitude, so the 30 must survive from the
    // coordinate held before.
    controller.setCoordinate(QGeoCoordinate(1, 2, 30));
    QSignalSpy spy(&controller, &EditPositionDialogController::coordinateChanged);
    controller.latitude()->setRawValue(45.5);
    controller.longitude()->setRawValue(-122.25);
    controller.setFromGeo();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(controller.coordinate(), QGeoCoordinate(45.5, -122.25, 30));
    QCOMPARE(spy.at(0).at(0).value<QGeoCoordinate>(), QGeoCoordinate(45.5, -122.25, 30));
}

void tst_EditPositionDialogController::setFromUtm()
{
    const QGeoCoordinate target(-33.8688, 151.2093);
    double easting, northing;
    const int zone = geoToUtm(target, easting, northing);

    EditPositionDialogController controller;
    // The start differs from the target in zone and hemisphere. Of this position just the altitude
    // of 12 may remain after the conversion.
    controller.setCoordinate(QGeoCoordinate(0, 0, 12));
    QSignalSpy spy(&controller, &EditPositionDialogController::coordinateChanged);
    controller.zone()->setRawValue(zone);
    controller.hemisphere()->setRawValue(1);
    controller.easting()->setRawValue(easting);
    controller.northing()->setRawValue(northing);
    controller.setFromUTM();

    QCOMPARE(spy.count(), 1);
    // The way through UTM and back rounds, hence a tolerance of 1 cm. distanceTo ignores altitude,
    // so that is compared separately.
    QVERIFY(controller.coordinate().distanceTo(target) < 0.01);
    QCOMPARE(controller.coordinate().altitude(), 12.0);
}

void tst_EditPositionDialogController::setFromUtmFailureResets()
{
    EditPositionDialogController controller;
    const QGeoCoordinate start(47.0, 8.0, 400);
    controller.setCoordinate(start);
    controller.initValues();
    const QVariant easting = controller.easting()->rawValue();

    QSignalSpy spy(&controller, &EditPositionDialogController::coordinateChanged);
    // Zone 61 is one above the metadata maximum of 60. Longitude 8 belongs to zone 32, which must
    // be back after the failed conversion.
    controller.zone()->setRawValue(61);
    // The easting was valid until this edit, so its return shows that all edited UTM facts are
    // refilled, not just the bad one.
    controller.easting()->setRawValue(123.0);
    controller.setFromUTM();

    QCOMPARE(spy.count(), 0);
    QCOMPARE(controller.coordinate(), start);
    QCOMPARE(controller.zone()->rawValue().toInt(), 32);
    QCOMPARE(controller.easting()->rawValue(), easting);
}

void tst_EditPositionDialogController::setFromMgrs_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("with blanks") << QStringLiteral("32TMT 12345 67890");
    QTest::newRow("without blanks") << QStringLiteral("32TMT1234567890");
    QTest::newRow("extra white space") << QStringLiteral("  32TMT  12345   67890 ");
}

void tst_EditPositionDialogController::setFromMgrs()
{
    QFETCH(QString, text);

    QGeoCoordinate expected;
    // The compact form serves as reference for the three rows, which differ in white space alone.
    QVERIFY(mgrsToGeo(QStringLiteral("32TMT1234567890"), expected));

    EditPositionDialogController controller;
    controller.setCoordinate(QGeoCoordinate(0, 0, 5));
    QSignalSpy spy(&controller, &EditPositionDialogController::coordinateChanged);
    controller.mgrs()->setRawValue(text);
    controller.setFromMGRS();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(controller.coordinate().latitude(), expected.latitude());
    QCOMPARE(controller.coordinate().longitude(), expected.longitude());
    QCOMPARE(controller.coordinate().altitude(), 5.0);
}

void tst_EditPositionDialogController::setFromMgrsFailureResets()
{
    EditPositionDialogController controller;
    const QGeoCoordinate start(47.0, 8.0);
    controller.setCoordinate(start);
    QSignalSpy spy(&controller, &EditPositionDialogController::coordinateChanged);
    controller.mgrs()->setRawValue(QStringLiteral("not a grid reference"));
    controller.setFromMGRS();
    QCOMPARE(spy.count(), 0);
    QCOMPARE(controller.coordinate(), start);
    // initValues was not called here, so this text can come from the failed setFromMGRS alone.
    QCOMPARE(controller.mgrs()->rawValue().toString(), geoToMgrs(start));
}

void tst_EditPositionDialogController::setFromVehicle()
{
    FakeVehicleAccess access;
    access.vehicleCoordinate = QGeoCoordinate(-35.36, 149.16, 584);
    EditPositionDialogController controller;
    QSignalSpy spy(&controller, &EditPositionDialogController::coordinateChanged);
    controller.setFromVehicle();
    QCOMPARE(spy.count(), 1);
    // Equality of QGeoCoordinate includes the altitude, so the 584 has to come from the vehicle as
    // well.
    QCOMPARE(controller.coordinate(), access.vehicleCoordinate);

    access.hasActive = false;
    controller.setFromVehicle();
    // Without an active vehicle the call changes nothing, and the count stays at 1.
    QCOMPARE(spy.count(), 1);
}

QTEST_GUILESS_MAIN(tst_EditPositionDialogController)
#include "tst_EditPositionDialogController.moc"
