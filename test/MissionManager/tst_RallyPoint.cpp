/*
 * Checks a single RallyPoint on its own: how its coordinate, its three facts, its dirty flag and
 * its change signals stay in step. An edit can enter through setCoordinate or through a fact, and
 * each test drives one side and reads the other. A point built at a nonzero position starts dirty,
 * so the later tests clear the flag before they attach signal spies.
 */
#include "Fact.h"
#include "FactMetaData.h"
#include "RallyPoint.h"
#include "ToolboxTestFixture.h"

#include <QSignalSpy>
#include <QtTest>

class TestRallyPoint : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void construction();
    void sameCoordinateChangesNothing();
    void editingAFactMovesThePoint();
    void setCoordinateUpdatesFacts();
};

namespace {
// The list holds Fact pointers inside QVariants; value() yields null when the stored type does not
// match, and index must be below the list's size.
Fact* factAt(const RallyPoint& point, int index)
{
    return point.textFieldFacts().at(index).value<Fact*>();
}
} // namespace

void TestRallyPoint::initTestCase()
{
    ToolboxTestFixture::initTestProcess(QStringLiteral("RallyPointTest"));
}

void TestRallyPoint::construction()
{
    RallyPoint point(QGeoCoordinate(47.1, 8.5, 30));
    QCOMPARE(point.coordinate(), QGeoCoordinate(47.1, 8.5, 30));
    QVERIFY(point.dirty());

    const QVariantList facts = point.textFieldFacts();
    QCOMPARE(facts.count(), 3);
    // Longitude comes first, the reverse of the QGeoCoordinate argument order.
    QCOMPARE(factAt(point, 0)->name(), QStringLiteral("Longitude"));
    QCOMPARE(factAt(point, 1)->name(), QStringLiteral("Latitude"));
    QCOMPARE(factAt(point, 2)->name(), QStringLiteral("RelativeAltitude"));
    // Metadata from the resource file.
    QCOMPARE(factAt(point, 0)->decimalPlaces(), 7);
    QCOMPARE(factAt(point, 2)->decimalPlaces(), 2);
    QCOMPARE(factAt(point, 2)->rawUnits(), QStringLiteral("m"));
    QCOMPARE(factAt(point, 1)->shortDescription(), QStringLiteral("Latitude of rally point position"));

    // Zero in all three values starts clean, whereas (47.1, 8.5, 30) above starts dirty.
    RallyPoint origin(QGeoCoordinate(0, 0, 0));
    QVERIFY(!origin.dirty());
}

void TestRallyPoint::sameCoordinateChangesNothing()
{
    RallyPoint point(QGeoCoordinate(47.1, 8.5, 30));
    point.setDirty(false);
    QSignalSpy coordinateChanged(&point, &RallyPoint::coordinateChanged);
    QSignalSpy dirtyChanged(&point, &RallyPoint::dirtyChanged);
    point.setCoordinate(QGeoCoordinate(47.1, 8.5, 30));
    QCOMPARE(coordinateChanged.count(), 0);
    QCOMPARE(dirtyChanged.count(), 0);
    QVERIFY(!point.dirty());
}

void TestRallyPoint::editingAFactMovesThePoint()
{
    RallyPoint point(QGeoCoordinate(47.1, 8.5, 30));
    point.setDirty(false);
    QSignalSpy coordinateChanged(&point, &RallyPoint::coordinateChanged);
    factAt(point, 2)->setRawValue(55.5);
    QCOMPARE(coordinateChanged.count(), 1);
    QCOMPARE(coordinateChanged.first().first().value<QGeoCoordinate>(), QGeoCoordinate(47.1, 8.5, 55.5));
    QCOMPARE(point.coordinate(), QGeoCoordinate(47.1, 8.5, 55.5));
    // An edit through a fact leaves the point's own flag alone, unlike setCoordinate with a new
    // position.
    QVERIFY(!point.dirty());
}

void TestRallyPoint::setCoordinateUpdatesFacts()
{
    RallyPoint point(QGeoCoordinate(47.1, 8.5, 30));
    point.setDirty(false);
    QSignalSpy coordinateChanged(&point, &RallyPoint::coordinateChanged);
    QSignalSpy dirtyChanged(&point, &RallyPoint::dirtyChanged);
    point.setCoordinate(QGeoCoordinate(-33.9, 151.2, 12));
    QCOMPARE(factAt(point, 0)->rawValue().toDouble(), 151.2);
    QCOMPARE(factAt(point, 1)->rawValue().toDouble(), -33.9);
    QCOMPARE(factAt(point, 2)->rawValue().toDouble(), 12.0);
    // The number of signals is left open; only the last one has to carry all three new values.
    QVERIFY(!coordinateChanged.isEmpty());
    QCOMPARE(coordinateChanged.last().first().value<QGeoCoordinate>(), QGeoCoordinate(-33.9, 151.2, 12));
    QCOMPARE(dirtyChanged.count(), 1);
    QVERIFY(point.dirty());
}

QTEST_MAIN(TestRallyPoint)
#include "tst_RallyPoint.moc"
