/*
 * Exercises geofence circles and polygons through their public methods: default values, the dirty
 * flag, JSON load and save, and copying. The tests build their shapes locally, so no shape passes
 * from one test to the next. The load tests take JSON text and an expected error from a table,
 * pass them through parse and loadFromJson, and then compare the result, the error text and what
 * is left in the shape. The dirty rules differ by shape: a copied fence circle starts clean while
 * a copied fence polygon starts dirty, so a rule seen in one must not be assumed for the other.
 */
#include "VyrFenceCircle.h"
#include "VyrFencePolygon.h"
#include "VyrMapCircle.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Text that is not valid JSON gives a warning and an empty object, so a typo in a test literal
// would surface as a missing-key error; the warning points at the real cause.
QJsonObject parse(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) {
        qWarning() << "bad test JSON" << error.errorString() << json;
    }
    return doc.object();
}

// The vertices carry no altitude because the saved arrays hold only two values each; with an
// altitude, the list read back would not compare equal.
const QList<QGeoCoordinate> kTriangle{ QGeoCoordinate(47.1, 8.2), QGeoCoordinate(47.2, 8.2), QGeoCoordinate(47.2, 8.3) };

} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data is not a test
// itself but fills the table for the slot of the same name, which then runs once per row.
class TestVyrFenceShapes : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void radiusMetaData();
    void circleDirtyRules();
    void circleLoadResetsFlags();
    void fenceCircleSave();
    void fenceCircleLoad_data();
    void fenceCircleLoad();
    void fenceCircleCopy();
    void fencePolygonRoundTrip();
    void fencePolygonLoad_data();
    void fencePolygonLoad();
    void fencePolygonCopyAndInclusion();
};

// Runs after each test function and each data row. No event loop is running in the tests, so
// objects given to deleteLater would pile up unless their delete events are sent by hand.
void TestVyrFenceShapes::cleanup()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestVyrFenceShapes::radiusMetaData()
{
    VyrMapCircle circle;
    // The starting value 0 lies below the minimum of 0.1 checked two lines further on, so a new
    // circle has no usable radius until one is set.
    QCOMPARE(circle.radius()->rawValue().toDouble(), 0.0);
    QCOMPARE(circle.radius()->decimalPlaces(), 1);
    QCOMPARE(circle.radius()->cookedMin().toDouble(), 0.1);
    QCOMPARE(circle.radius()->rawUnits(), QStringLiteral("m"));
    QCOMPARE(circle.radius()->shortDescription(), QStringLiteral("Radius for geofence circle."));
    QVERIFY(!circle.center().isValid());
    QVERIFY(!circle.interactive());
    QVERIFY(!circle.showRotation());
    QVERIFY(circle.clockwiseRotation());
    QVERIFY(!circle.dirty());
}

// Center and radius are content and mark the circle dirty; the three display and interaction flags
// are not.
void TestVyrFenceShapes::circleDirtyRules()
{
    VyrMapCircle circle;
    circle.setCenter(QGeoCoordinate(47.1, 8.2));
    QVERIFY(circle.dirty());
    circle.setDirty(false);

    QSignalSpy dirtySpy(&circle, &VyrMapCircle::dirtyChanged);
    QSignalSpy centerSpy(&circle, &VyrMapCircle::centerChanged);
    // Writing an equal center must be silent: no centerChanged and no dirty mark.
    circle.setCenter(QGeoCoordinate(47.1, 8.2));
    QVERIFY(!circle.dirty());
    QCOMPARE(centerSpy.count(), 0);

    circle.radius()->setRawValue(120.0);
    QVERIFY(circle.dirty());
    // The flag goes from false to true once, so exactly one signal is due, carrying the new value.
    QCOMPARE(dirtySpy.count(), 1);
    QCOMPARE(dirtySpy.at(0).at(0).toBool(), true);

    circle.setDirty(false);
    // All three writes differ from the defaults seen in radiusMetaData, so each is a real change
    // and not a skipped equal write.
    circle.setInteractive(true);
    circle.setShowRotation(true);
    circle.setClockwiseRotation(false);
    QVERIFY(!circle.dirty());
}

// Loading puts the three flags back to their defaults, since the JSON does not carry them.
void TestVyrFenceShapes::circleLoadResetsFlags()
{
    VyrMapCircle circle;
    circle.setInteractive(true);
    circle.setShowRotation(true);
    circle.setClockwiseRotation(false);
    circle.setDirty(false);

    QSignalSpy interactiveSpy(&circle, &VyrMapCircle::interactiveChanged);
    QSignalSpy showSpy(&circle, &VyrMapCircle::showRotationChanged);
    QSignalSpy clockwiseSpy(&circle, &VyrMapCircle::clockwiseRotationChanged);
    QString    errorString;
    QVERIFY(circle.loadFromJson(parse(R"({"circle": {"center": [47.5, 8.5], "radius": 75.5}})"), errorString));
    QVERIFY(errorString.isEmpty());
    QCOMPARE(circle.center(), QGeoCoordinate(47.5, 8.5));
    QCOMPARE(circle.radius()->rawValue().toDouble(), 75.5);
    QVERIFY(!circle.interactive());
    QVERIFY(!circle.showRotation());
    QVERIFY(circle.clockwiseRotation());
    // Counts cannot be negative, so a sum of 0 means none of the three signals fired. Whoever
    // mirrors these flags has to read them again after a load.
    QCOMPARE(interactiveSpy.count() + showSpy.count() + clockwiseSpy.count(), 0);
    // The circle was clean before the load and is dirty after it, unlike VyrFencePolygon, which
    // ends a load clean.
    QVERIFY(circle.dirty());
}

void TestVyrFenceShapes::fenceCircleSave()
{
    // The altitude of 30 is there to be dropped: the saved center holds latitude and longitude
    // only. Values given to the constructor do not count as edits, so the circle starts clean.
    VyrFenceCircle circle(QGeoCoordinate(47.1, 8.2, 30), 150, false);
    QVERIFY(!circle.dirty());
    QJsonObject json;
    circle.saveToJson(json);
    // JSON objects compare by key and value, so the order in which saveToJson inserts its keys
    // does not matter.
    QCOMPARE(json, parse(R"({"version": 1, "inclusion": false, "circle": {"center": [47.1, 8.2], "radius": 150}})"));
    QVERIFY(!circle.dirty());

    // The default circle is an inclusion circle.
    VyrFenceCircle defaultCircle;
    QVERIFY(defaultCircle.inclusion());
}

// An empty error means the load must succeed. Such rows need center 47.1, 8.2 and inclusion false,
// because fenceCircleLoad checks those fixed values; false also differs from the default, which
// shows that the key is really read.
void TestVyrFenceShapes::fenceCircleLoad_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("error");

    QTest::newRow("good")               << QByteArray(R"({"version": 1, "inclusion": false, "circle": {"center": [47.1, 8.2], "radius": 150}})")
                                        << QString();
    QTest::newRow("no inclusion")       << QByteArray(R"({"version": 1, "circle": {"center": [47.1, 8.2], "radius": 150}})")
                                        << "The following required keys are missing: inclusion";
    QTest::newRow("version 2")          << QByteArray(R"({"version": 2, "inclusion": true, "circle": {"center": [47.1, 8.2], "radius": 150}})")
                                        << "GeoFence Circle only supports version 1";
    QTest::newRow("inclusion as text")  << QByteArray(R"({"version": 1, "inclusion": "yes", "circle": {"center": [47.1, 8.2], "radius": 150}})")
                                        << "Incorrect value type - key:type:expected inclusion:String:Bool";
    QTest::newRow("no circle")          << QByteArray(R"({"version": 1, "inclusion": true})")
                                        << "The following required keys are missing: circle";
    QTest::newRow("center of three")    << QByteArray(R"({"version": 1, "inclusion": true, "circle": {"center": [47.1, 8.2, 10], "radius": 150}})")
                                        << "Coordinate array must contain 2 values";
    QTest::newRow("no radius")          << QByteArray(R"({"version": 1, "inclusion": true, "circle": {"center": [47.1, 8.2]}})")
                                        << "The following required keys are missing: radius";
    // The key is present, so the required-key check passes and the null is caught by the number
    // check instead.
    QTest::newRow("null radius")        << QByteArray(R"({"version": 1, "inclusion": true, "circle": {"center": [47.1, 8.2], "radius": null}})")
                                        << "Circle radius must be a number of at least 0.1 m";
    QTest::newRow("radius below 0.1")   << QByteArray(R"({"version": 1, "inclusion": true, "circle": {"center": [47.1, 8.2], "radius": 0.05}})")
                                        << "Circle radius must be a number of at least 0.1 m";
    QTest::newRow("negative radius")    << QByteArray(R"({"version": 1, "inclusion": true, "circle": {"center": [47.1, 8.2], "radius": -20}})")
                                        << "Circle radius must be a number of at least 0.1 m";
    // Together with the 0.05 row this pins the limit as inclusive: 0.1 itself is accepted.
    QTest::newRow("radius 0.1")         << QByteArray(R"({"version": 1, "inclusion": false, "circle": {"center": [47.1, 8.2], "radius": 0.1}})")
                                        << QString();
    // Two elements satisfy the length check, so the null has to be caught when the coordinate
    // itself is judged.
    QTest::newRow("null center")        << QByteArray(R"({"version": 1, "inclusion": true, "circle": {"center": [null, 8.2], "radius": 150}})")
                                        << "Circle center must be a valid latitude and longitude";
}

void TestVyrFenceShapes::fenceCircleLoad()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, error);

    VyrFenceCircle circle;
    // The old text must be emptied on success and replaced on failure, not kept or appended to.
    QString errorString = QStringLiteral("stale");
    QCOMPARE(circle.loadFromJson(parse(json), errorString), error.isEmpty());
    QCOMPARE(errorString, error);
    if (error.isEmpty()) {
        QCOMPARE(circle.center(), QGeoCoordinate(47.1, 8.2));
        QVERIFY(!circle.inclusion());
        QJsonObject saved;
        circle.saveToJson(saved);
        // Saving must give back the input exactly, key for key.
        QCOMPARE(saved, parse(json));
    } else {
        // A failed load leaves the circle as it was.
        QVERIFY(!circle.center().isValid());
        // The "null center" row has a good radius of 150, yet 0 must remain here. No value may be
        // applied until the whole object has passed its checks.
        QCOMPARE(circle.radius()->rawValue().toDouble(), 0.0);
        QVERIFY(circle.inclusion());
    }
}

// Copying takes over center, radius, inclusion and both rotation flags, but not the interactive
// state, and the copy starts clean.
void TestVyrFenceShapes::fenceCircleCopy()
{
    VyrFenceCircle source(QGeoCoordinate(-35.36, 149.16), 80, false);
    source.setShowRotation(true);
    source.setClockwiseRotation(false);
    source.setInteractive(true);

    VyrFenceCircle copy(source);
    QCOMPARE(copy.center(), source.center());
    QCOMPARE(copy.radius()->rawValue().toDouble(), 80.0);
    QVERIFY(!copy.inclusion());
    QVERIFY(copy.showRotation());
    QVERIFY(!copy.clockwiseRotation());
    QVERIFY(!copy.interactive());
    QVERIFY(!copy.dirty());

    // The inclusion flag marks the circle dirty.
    copy.setInclusion(true);
    QVERIFY(copy.dirty());
}

void TestVyrFenceShapes::fencePolygonRoundTrip()
{
    VyrFencePolygon polygon(false);
    polygon.appendVertices(kTriangle);
    QVERIFY(polygon.dirty());

    QJsonObject json;
    polygon.saveToJson(json);
    // Saving a fence polygon clears its dirty flag.
    QVERIFY(!polygon.dirty());
    QCOMPARE(json, parse(R"({"version": 1, "inclusion": false, "polygon": [[47.1, 8.2], [47.2, 8.2], [47.2, 8.3]]})"));

    VyrFencePolygon loaded(false);
    QString errorString;
    QVERIFY(loaded.loadFromJson(json, errorString));
    QCOMPARE(loaded.coordinateList(), kTriangle);
    QVERIFY(!loaded.inclusion());
    QVERIFY(!loaded.dirty());
}

// Every row has to fail and says inclusion true where the key matters, while the test polygon is
// built with false. A flag taken over before the rest was accepted would therefore show.
void TestVyrFenceShapes::fencePolygonLoad_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("error");

    QTest::newRow("version 2")    << QByteArray(R"({"version": 2, "inclusion": true, "polygon": [[47.1, 8.2], [47.2, 8.2], [47.2, 8.3]]})")
                                  << "GeoFence Polygon only supports version 1";
    QTest::newRow("no version")   << QByteArray(R"({"inclusion": true, "polygon": []})")
                                  << "The following required keys are missing: version";
    QTest::newRow("no polygon")   << QByteArray(R"({"version": 1, "inclusion": true})")
                                  << "The following required keys are missing: polygon";
    // The version and keys are fine here, so the failure comes only once the vertices are read;
    // inclusion must still be untouched at that point.
    QTest::newRow("3D vertices")  << QByteArray(R"({"version": 1, "inclusion": true, "polygon": [[47.1, 8.2, 5], [47.2, 8.2, 5], [47.2, 8.3, 5]]})")
                                  << "Coordinate array must contain 2 values";
}

void TestVyrFenceShapes::fencePolygonLoad()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, error);

    VyrFencePolygon polygon(false);
    QString errorString;
    QVERIFY(!polygon.loadFromJson(parse(json), errorString));
    QCOMPARE(errorString, error);
    QVERIFY(!polygon.inclusion());
}

void TestVyrFenceShapes::fencePolygonCopyAndInclusion()
{
    VyrFencePolygon source(false);
    source.appendVertices(kTriangle);
    source.setDirty(false);

    VyrFencePolygon copy(source);
    QCOMPARE(copy.coordinateList(), kTriangle);
    QVERIFY(!copy.inclusion());
    // The source was clean, so the copy is dirty in its own right.
    QVERIFY(copy.dirty());

    // Copies in a list, as the fence manager keeps them.
    QList<VyrFencePolygon> list;
    list.append(source);
    list.append(copy);
    // Assigning an empty polygon over a filled one must drop the old vertices and take the new
    // flag, without touching the neighbour in the list.
    list[1] = VyrFencePolygon(true);
    QCOMPARE(list[0].coordinateList(), kTriangle);
    QCOMPARE(list[1].count(), 0);
    QVERIFY(list[1].inclusion());

    source.setDirty(false);
    QSignalSpy dirtySpy(&source, &VyrMapPolygon::dirtyChanged);
    source.setInclusion(true);
    QVERIFY(source.dirty());
    QCOMPARE(dirtySpy.count(), 1);
    // The second write of the same value must not signal again.
    source.setInclusion(true);
    QCOMPARE(dirtySpy.count(), 1);
}

// A QCoreApplication is enough, so no display is needed. The moc include below is required because
// the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestVyrFenceShapes)
#include "tst_VyrFenceShapes.moc"
