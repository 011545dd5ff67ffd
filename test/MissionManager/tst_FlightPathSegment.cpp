/*
 * Checks FlightPathSegment against a fake terrain source and a clock that moves only when a test
 * advances it. Terrain requests pile up in the fake's pathRequests list, and a test answers one by
 * its index, then looks at the heights, the collision flag and the signals that result. Init
 * installs the clock globally and places the leg's end 100 m north of its start; cleanup undoes
 * this in an order that keeps the clock and terrain alive until the segments are gone.
 */
#include "FlightPathSegment.h"
#include "PlanItemTestSupport.h"
#include "ProtocolTimeSource.h"

#include <QSignalSpy>
#include <QtTest>

// Lets the enum travel through the QTest data table, which stores its cells as QVariant.
Q_DECLARE_METATYPE(FlightPathSegment::SegmentType)

namespace {

/// Heights along a 100 m leg sampled every 10 m (11 samples), all at base except one.
TerrainPathHeights legHeights(double base, int raisedSample = -1, double raisedHeight = 0)
{
    // Eleven samples include both ends, so sample i lies i * 10 m along the leg: sample 5 is at 50
    // m.
    TerrainPathHeights path = FakeTerrainAnswerSource::flatPath(11, base);
    // A negative index keeps the path flat. There is no upper check, so callers must stay within 0
    // to 10.
    if (raisedSample >= 0) {
        path.heights[raisedSample] = raisedHeight;
    }
    return path;
}

} // namespace

class TestFlightPathSegment : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void collision_data();
    void collision();
    void coordinateChangesQueryOnce();
    void altitudeChangeRechecksWithinTolerance();
    void noQueryWhenTurnedOff();

private:
    FlightPathSegment* _segment(FlightPathSegment::SegmentType type, double alt1, double alt2, bool query = true);

    std::unique_ptr<ManualProtocolTimeSource>   _clock;
    std::unique_ptr<FakeTerrainAnswerSource>    _terrain;
    // Segments are created with a null parent, so this list is their only owner.
    QList<FlightPathSegment*>                   _segments;
    const QGeoCoordinate _start{ 47.0, 8.0 };
    QGeoCoordinate       _end;
};

void TestFlightPathSegment::init()
{
    _clock.reset(new ManualProtocolTimeSource);
    ProtocolTimeSource::setInstance(_clock.get());
    _terrain.reset(new FakeTerrainAnswerSource);
    _end = _start.atDistanceAndAzimuth(100, 0);
}

void TestFlightPathSegment::cleanup()
{
    // Segments go first, while the terrain source and clock they were built against still exist.
    qDeleteAll(_segments);
    _segments.clear();
    _terrain.reset();
    // The global pointer is cleared before the clock it refers to is destroyed.
    ProtocolTimeSource::setInstance(nullptr);
    _clock.reset();
}

FlightPathSegment* TestFlightPathSegment::_segment(FlightPathSegment::SegmentType type, double alt1, double alt2, bool query)
{
    auto* segment = new FlightPathSegment(type, _start, alt1, _end, alt2, query, nullptr);
    _segments.append(segment);
    return segment;
}

void TestFlightPathSegment::collision_data()
{
    QTest::addColumn<FlightPathSegment::SegmentType>("type");
    QTest::addColumn<double>("alt1");
    QTest::addColumn<double>("alt2");
    QTest::addColumn<int>("raisedSample");
    QTest::addColumn<double>("raisedHeight");
    QTest::addColumn<bool>("collision");

    using S = FlightPathSegment;
    QTest::newRow("terrain below the leg")          << S::SegmentTypeGeneric << 100.0 << 100.0 << -1 << 0.0 << false;
    // The leg climbs from 100 to 120, so at 50 m it is at 110: terrain at 111 collides, while 109
    // in the next row does not.
    QTest::newRow("a middle sample above")          << S::SegmentTypeGeneric << 100.0 << 120.0 << 5 << 111.0 << true;
    QTest::newRow("a middle sample just below")     << S::SegmentTypeGeneric << 100.0 << 120.0 << 5 << 109.0 << false;
    QTest::newRow("takeoff: first 10 m ignored")    << S::SegmentTypeTakeoff << 95.0 << 150.0 << 0 << 120.0 << false;
    // At 10 m the leg is at 95 + 5.5 = 100.5, below the 120 m terrain. Sample 0 in the row above
    // is just as high but lies inside the ignored stretch.
    QTest::newRow("takeoff: at 10 m counted")       << S::SegmentTypeTakeoff << 95.0 << 150.0 << 1 << 120.0 << true;
    QTest::newRow("land: last 10 m ignored")        << S::SegmentTypeLand << 150.0 << 95.0 << 10 << 120.0 << false;
    // Sample 8 is at 80 m, where the leg has descended to 150 - 44 = 106, below 140.
    QTest::newRow("land: before them counted")      << S::SegmentTypeLand << 150.0 << 95.0 << 8 << 140.0 << true;
    QTest::newRow("terrain frame never collides")   << S::SegmentTypeTerrainFrame << 10.0 << 10.0 << 5 << 500.0 << false;
}

void TestFlightPathSegment::collision()
{
    QFETCH(FlightPathSegment::SegmentType, type);
    QFETCH(double, alt1);
    QFETCH(double, alt2);
    QFETCH(int, raisedSample);
    QFETCH(double, raisedHeight);
    QFETCH(bool, collision);

    FlightPathSegment* segment = _segment(type, alt1, alt2);
    QVERIFY(qAbs(segment->totalDistance() - 100.0) < 1e-6);
    QCOMPARE(_terrain->pathRequests.count(), 1);           // the first query is not delayed
    QSignalSpy collisionSpy(segment, &FlightPathSegment::terrainCollisionChanged);
    QSignalSpy heightsSpy(segment, &FlightPathSegment::amslTerrainHeightsChanged);
    QVERIFY(_terrain->answerPath(0, true, legHeights(90, raisedSample, raisedHeight)));
    QCOMPARE(segment->terrainCollision(), collision);
    // The flag starts out false, so an answer without a collision must not signal a change.
    QCOMPARE(collisionSpy.count(), collision ? 1 : 0);
    QCOMPARE(heightsSpy.count(), 1);
    QCOMPARE(segment->amslTerrainHeights().count(), 11);
    QCOMPARE(segment->distanceBetween(), 10.0);
}

void TestFlightPathSegment::coordinateChangesQueryOnce()
{
    FlightPathSegment* segment = _segment(FlightPathSegment::SegmentTypeGeneric, 100, 100);
    QSignalSpy distanceSpy(segment, &FlightPathSegment::totalDistanceChanged);
    segment->setCoordinate2(_start.atDistanceAndAzimuth(150, 0));
    _clock->advance(100);
    segment->setCoordinate2(_start.atDistanceAndAzimuth(200, 0));
    QCOMPARE(distanceSpy.count(), 2);
    // This is 299 ms after the first move but only 199 ms after the second, so a missing request
    // shows that the second move restarted the 200 ms wait.
    _clock->advance(199);
    QCOMPARE(_terrain->pathRequests.count(), 1);
    _clock->advance(1);
    QCOMPARE(_terrain->pathRequests.count(), 2);

    // The answer of the superseded first query is ignored.
    QVERIFY(_terrain->answerPath(0, true, legHeights(500)));
    // Terrain at 500 is far above the 100 m leg, so accepting the stale answer would show up as a
    // collision.
    QVERIFY(!segment->terrainCollision());
    QVERIFY(segment->amslTerrainHeights().isEmpty());
    QVERIFY(_terrain->answerPath(1, true, legHeights(500)));
    QVERIFY(segment->terrainCollision());
}

void TestFlightPathSegment::altitudeChangeRechecksWithinTolerance()
{
    FlightPathSegment* segment = _segment(FlightPathSegment::SegmentTypeGeneric, 100, 100);
    QVERIFY(_terrain->answerPath(0, true, legHeights(90, 5, 105)));
    QVERIFY(segment->terrainCollision());
    QSignalSpy altSpy(segment, &FlightPathSegment::coord2AMSLAltChanged);
    // The value differs from 100 by about 1e-12, a distinct double that still has to count as
    // unchanged.
    segment->setCoord2AMSLAlt(100 * (1 + 1e-14));
    QCOMPARE(altSpy.count(), 0);
    segment->setCoord1AMSLAlt(120);
    segment->setCoord2AMSLAlt(120);
    // The stored heights are compared again with the raised leg: 120 now clears the 105 m sample.
    QVERIFY(!segment->terrainCollision());
    QCOMPARE(_terrain->pathRequests.count(), 1);          // altitudes need no new terrain
}

void TestFlightPathSegment::noQueryWhenTurnedOff()
{
    FlightPathSegment* segment = _segment(FlightPathSegment::SegmentTypeGeneric, 100, 100, false);
    segment->setCoordinate1(_start.atDistanceAndAzimuth(10, 90));
    _clock->advance(1000);
    QCOMPARE(_terrain->pathRequests.count(), 0);
    QVERIFY(segment->amslTerrainHeights().isEmpty());
    QVERIFY(!segment->terrainCollision());

    // Invalid coordinates: no distance and no query either.
    FlightPathSegment* invalid = new FlightPathSegment(FlightPathSegment::SegmentTypeGeneric, QGeoCoordinate(), 0, _end, 0, true, nullptr);
    // Built without _segment because that helper always starts at _start, so it has to be added to
    // the list by hand for cleanup to delete it.
    _segments.append(invalid);
    QCOMPARE(invalid->totalDistance(), 0.0);
    QCOMPARE(_terrain->pathRequests.count(), 0);
}

QTEST_MAIN(TestFlightPathSegment)
#include "tst_FlightPathSegment.moc"
