/*
 * Checks when a flight leg counts as hitting the terrain and how it obtains the heights for that.
 * A segment asks the installed terrain source for heights along its path when it is built, and
 * again 200 ms after its last coordinate change; the answer is stored and compared with the
 * straight line between the two altitudes. Altitude changes reuse the stored heights. Most tests
 * answer by hand through a fake source and move a manual clock, while the last two run the real
 * query chain against the loopback server. Sources and managers are installed globally, so they
 * must be in place before a segment is built.
 */
#include "FakeSecretStore.h"
#include "FlightPathSegment.h"
#include "LoopbackElevationServer.h"
#include "MapProviderSettings.h"
#include "PlanItemTestSupport.h"
#include "ProtocolTimer.h"
#include "SettingsSecretStore.h"
#include "SettingsTestEnvironment.h"
#include "TerrainQueryAnswerSource.h"
#include "TerrainTileManager.h"
#include "VyrMapEngine.h"
#include "VyrMapUrlEngine.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

// The test data tables store this enum in a QVariant, which needs the type declared here before
// addColumn and QFETCH use it.
Q_DECLARE_METATYPE(FlightPathSegment::SegmentType)

namespace {

const QGeoCoordinate kStart(47.1234, 8.5432);

// Packs a scripted answer. The last step has its own length because a leg is rarely a whole
// multiple of the sample spacing.
TerrainPathHeights pathHeights(const QList<double>& heights, double distanceBetween, double finalDistanceBetween)
{
    TerrainPathHeights path;
    path.heights              = heights;
    path.distanceBetween      = distanceBetween;
    path.finalDistanceBetween = finalDistanceBetween;
    return path;
}

} // namespace

/// Flight path segments: the collision rule on heights handed in by a scripted terrain source,
/// the delayed terrain query on a manual clock, and the terrain answers of the real terrain
/// queries against a loopback elevation service.
class FlightPathSegmentTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void collisionRule_data();
    void collisionRule();
    void altitudeChangeRechecksCollision();
    void failedQueryMarksTerrainUnknown();
    void coordinateChangesAreDebounced();
    void noTerrainQueryWhenNotAsked();
    void zeroLengthAndInvalidSegments();
    void heightsFromElevationService();
    void elevationServiceFailureLeavesTerrainUnknown();

private:
    std::unique_ptr<SettingsTestEnvironment>    _env;
    // The secrets, clock, server and folder are handed to global objects by address or path, so
    // cleanupTestCase has to detach those before the members are destroyed.
    FakeSecretStore                             _secrets;
    ManualProtocolTimeSource                    _clock;
    LoopbackElevationServer                     _server;
    QTemporaryDir                               _cacheFolder;
};

void FlightPathSegmentTest::initTestCase()
{
    _env.reset(new SettingsTestEnvironment);
    SettingsSecrets::setStore(&_secrets);
    // Segments built after this run their query delay on the manual clock, which moves in advance
    // alone.
    ProtocolTimeSource::setInstance(&_clock);
    QVERIFY(_server.start());
    QVERIFY(_cacheFolder.isValid());
    // The map engine stores its tiles in the temporary folder, so folder and server have to be
    // ready first.
    QVERIFY(_server.startMapEngine(_cacheFolder.path()));
}

void FlightPathSegmentTest::cleanupTestCase()
{
    ProtocolTimeSource::setInstance(nullptr);
    // The engine goes while the cache folder it works in still exists.
    VyrMapEngine::deleteInstance();
    SettingsSecrets::setStore(nullptr);
}

void FlightPathSegmentTest::collisionRule_data()
{
    QTest::addColumn<FlightPathSegment::SegmentType>("segmentType");
    QTest::addColumn<double>("alt1");
    QTest::addColumn<double>("alt2");
    QTest::addColumn<QList<double>>("heights");
    QTest::addColumn<double>("distanceBetween");
    // Length of the last step. In the last row a step of 30 m would put the final sample at 120 m,
    // where the line has reached 120 m and terrain of 101 m stays below it. With 10 m it sits at
    // 100 m and collides.
    QTest::addColumn<double>("finalDistanceBetween");
    QTest::addColumn<bool>("collision");

    const auto generic = FlightPathSegment::SegmentTypeGeneric;
    const auto takeoff = FlightPathSegment::SegmentTypeTakeoff;
    const auto land    = FlightPathSegment::SegmentTypeLand;
    // 100 m legs, samples 25 m apart unless said otherwise.
    QTest::newRow("terrain 5 m below the lower altitude") << generic << 100.0 << 150.0 << QList<double>{ 95, 95, 95, 95, 95 } << 25.0 << 25.0 << false;
    // The middle sample lies at 50 m, where the line from 100 to 150 is at 125 m: 130 is above it,
    // and 124 in the next row is not.
    QTest::newRow("middle sample above the climb") << generic << 100.0 << 150.0 << QList<double>{ 95, 95, 130, 95, 95 } << 25.0 << 25.0 << true;
    QTest::newRow("middle sample just below the climb") << generic << 100.0 << 150.0 << QList<double>{ 95, 95, 124, 95, 95 } << 25.0 << 25.0 << false;
    // The line climbs 1 m per metre, so it is at 0, 25, 50, 75 and 100 m over the samples. Just
    // the first sample, 5 against 0, is above it, and takeoff skips the first 10 m.
    QTest::newRow("takeoff: start above the line is ignored") << takeoff << 0.0 << 100.0 << QList<double>{ 5, 20, 40, 60, 80 } << 25.0 << 25.0 << false;
    QTest::newRow("generic: the same start collides") << generic << 0.0 << 100.0 << QList<double>{ 5, 20, 40, 60, 80 } << 25.0 << 25.0 << true;
    // The sample at 25 m is past the skipped stretch, and its 30 m is above the line at 25 m.
    QTest::newRow("takeoff: beyond 10 m counts") << takeoff << 0.0 << 100.0 << QList<double>{ 5, 30, 40, 60, 80 } << 25.0 << 25.0 << true;
    // Mirror image of the takeoff row: the line falls to 0 at 100 m, and the 5 m sample there lies
    // in the skipped last 10 m.
    QTest::newRow("land: the end above the line is ignored") << land << 100.0 << 0.0 << QList<double>{ 80, 60, 40, 20, 5 } << 25.0 << 25.0 << false;
    QTest::newRow("generic: the same end collides") << generic << 100.0 << 0.0 << QList<double>{ 80, 60, 40, 20, 5 } << 25.0 << 25.0 << true;
    // Halfway the line is at 50 m and the terrain at 60 m. The end sample at 0 does not rise above
    // the line, so the middle one decides.
    QTest::newRow("land: before the last 10 m counts") << land << 100.0 << 0.0 << QList<double>{ 80, 60, 60, 20, 0 } << 25.0 << 25.0 << true;
    // Terrain 400 m above the leg gives no collision for this type.
    QTest::newRow("terrain frame is never checked") << FlightPathSegment::SegmentTypeTerrainFrame << 100.0 << 100.0 << QList<double>{ 500, 500, 500 } << 50.0 << 50.0 << false;
    // Samples at 0, 30, 60, 90 and 100 m: the last one is above the line only at its true place.
    QTest::newRow("last step uses the final spacing") << generic << 0.0 << 100.0 << QList<double>{ -1, 29, 59, 89, 101 } << 30.0 << 10.0 << true;
}

void FlightPathSegmentTest::collisionRule()
{
    QFETCH(FlightPathSegment::SegmentType, segmentType);
    QFETCH(double, alt1);
    QFETCH(double, alt2);
    QFETCH(QList<double>, heights);
    QFETCH(double, distanceBetween);
    QFETCH(double, finalDistanceBetween);
    QFETCH(bool, collision);

    // Has to exist before the segment, whose constructor already sends the first request.
    FakeTerrainAnswerSource terrain;
    FlightPathSegment segment(segmentType, kStart, alt1, kStart.atDistanceAndAzimuth(100, 30), alt2, true, nullptr);
    QSignalSpy collisionSpy(&segment, &FlightPathSegment::terrainCollisionChanged);
    QSignalSpy heightsSpy(&segment, &FlightPathSegment::amslTerrainHeightsChanged);
    QCOMPARE(terrain.pathRequests.count(), 1);
    QCOMPARE(terrain.pathRequests[0].fromCoord, kStart);
    QVERIFY(std::fabs(segment.totalDistance() - 100.0) < 1e-6);

    // The first argument is the index of the request in pathRequests.
    QVERIFY(terrain.answerPath(0, true, pathHeights(heights, distanceBetween, finalDistanceBetween)));
    QCOMPARE(heightsSpy.count(), 1);
    QCOMPARE(segment.amslTerrainHeights().count(), heights.count());
    QCOMPARE(segment.distanceBetween(), distanceBetween);
    QCOMPARE(segment.finalDistanceBetween(), finalDistanceBetween);
    QCOMPARE(segment.terrainCollision(), collision);
    // A new segment starts without collision, so the signal is due solely in the rows that end
    // with one.
    QCOMPARE(collisionSpy.count(), collision ? 1 : 0);
    QVERIFY(!segment.terrainUnknown());
}

void FlightPathSegmentTest::altitudeChangeRechecksCollision()
{
    FakeTerrainAnswerSource terrain;
    FlightPathSegment segment(FlightPathSegment::SegmentTypeGeneric, kStart, 100, kStart.atDistanceAndAzimuth(100, 0), 150, true, nullptr);
    // At 50 m the climbing line is at 125 m, so the 120 m sample is still 5 m below it.
    QVERIFY(terrain.answerPath(0, true, pathHeights({ 95, 95, 120, 95, 95 }, 25, 25)));
    QVERIFY(!segment.terrainCollision());

    QSignalSpy altSpy(&segment, &FlightPathSegment::coord2AMSLAltChanged);
    QSignalSpy collisionSpy(&segment, &FlightPathSegment::terrainCollisionChanged);
    // Within the comparison tolerance: nothing happens.
    segment.setCoord2AMSLAlt(150.0 + 1e-12);
    // Doubles near 150 are about 3e-14 apart, so the added 1e-12 is a real difference that a plain
    // inequality would report.
    QCOMPARE(altSpy.count(), 0);

    // Line at 50 m falls to 100 m: the 120 m sample is above it now. No new query is sent.
    segment.setCoord2AMSLAlt(100);
    QCOMPARE(altSpy.count(), 1);
    QCOMPARE(collisionSpy.count(), 1);
    QCOMPARE(collisionSpy.at(0).at(0).toBool(), true);
    // Still the request from the constructor: the heights do not depend on the leg's altitudes, so
    // the stored ones are compared again.
    QCOMPARE(terrain.pathRequests.count(), 1);
}

void FlightPathSegmentTest::failedQueryMarksTerrainUnknown()
{
    FakeTerrainAnswerSource terrain;
    FlightPathSegment segment(FlightPathSegment::SegmentTypeGeneric, kStart, 100, kStart.atDistanceAndAzimuth(100, 0), 100, true, nullptr);
    QSignalSpy unknownSpy(&segment, &FlightPathSegment::terrainUnknownChanged);
    QVERIFY(terrain.answerPath(0, true, pathHeights({ 95, 130, 95 }, 50, 50)));
    // The 130 m sample is above the level leg at 100 m. This collision must not outlive the
    // heights it came from.
    QVERIFY(segment.terrainCollision());
    QVERIFY(!segment.terrainUnknown());

    // The leg moves and its terrain cannot be had: it is not reported clear.
    segment.setCoordinate2(kStart.atDistanceAndAzimuth(120, 10));
    // A move sends its query after 200 ms, so without this step there would be no second request
    // to answer.
    _clock.advance(200);
    QCOMPARE(terrain.pathRequests.count(), 2);
    QVERIFY(terrain.answerPath(1, false, pathHeights({}, 30, 30)));
    QVERIFY(segment.amslTerrainHeights().isEmpty());
    // The failed answer carries spacings of 30, but these are dropped along with the heights.
    QCOMPARE(segment.distanceBetween(), 0.0);
    // Without heights there is no collision to report, so terrainUnknown is what tells a leg that
    // is clear from one that could not be checked.
    QVERIFY(!segment.terrainCollision());
    QVERIFY(segment.terrainUnknown());
    QCOMPARE(unknownSpy.count(), 1);

    // Heights come again with the next move.
    segment.setCoordinate2(kStart.atDistanceAndAzimuth(100, 0));
    _clock.advance(200);
    QVERIFY(terrain.answerPath(2, true, pathHeights({ 95, 95, 95 }, 50, 50)));
    QVERIFY(!segment.terrainUnknown());
    // One signal for becoming unknown and one for becoming known again.
    QCOMPARE(unknownSpy.count(), 2);
}

void FlightPathSegmentTest::coordinateChangesAreDebounced()
{
    FakeTerrainAnswerSource terrain;
    FlightPathSegment segment(FlightPathSegment::SegmentTypeGeneric, kStart, 100, kStart.atDistanceAndAzimuth(100, 0), 100, true, nullptr);
    QSignalSpy totalSpy(&segment, &FlightPathSegment::totalDistanceChanged);
    QCOMPARE(terrain.pathRequests.count(), 1);

    segment.setCoordinate2(kStart.atDistanceAndAzimuth(150, 0));
    // 150 of the 200 ms pass before the second move, which starts the delay afresh.
    _clock.advance(150);
    const QGeoCoordinate last = kStart.atDistanceAndAzimuth(200, 0);
    segment.setCoordinate2(last);
    // The distance follows each move at once; it is the terrain query that waits.
    QCOMPARE(totalSpy.count(), 2);
    QVERIFY(std::fabs(segment.totalDistance() - 200) < 1e-6);
    _clock.advance(199);
    // This is 349 ms after the first move but 199 ms after the second, so nothing has been sent.
    // One more millisecond completes the delay.
    QCOMPARE(terrain.pathRequests.count(), 1);
    _clock.advance(1);
    QCOMPARE(terrain.pathRequests.count(), 2);
    // The place 150 m away was passed over and is never queried.
    QCOMPARE(terrain.pathRequests[1].toCoord, last);

    // The first query's late answer is not wanted any more.
    QVERIFY(terrain.answerPath(0, true, pathHeights({ 500, 500, 500, 500, 500 }, 25, 25)));
    // Heights of 500 m would collide with the leg at 100 m. They belong to the old end point, so
    // neither heights nor collision may appear.
    QVERIFY(segment.amslTerrainHeights().isEmpty());
    QVERIFY(!segment.terrainCollision());
    QVERIFY(terrain.answerPath(1, true, pathHeights({ 90, 90 }, 200, 200)));
    QCOMPARE(segment.amslTerrainHeights().count(), 2);
}

void FlightPathSegmentTest::noTerrainQueryWhenNotAsked()
{
    FakeTerrainAnswerSource terrain;
    // The sixth argument, false, turns terrain queries off for this segment.
    FlightPathSegment segment(FlightPathSegment::SegmentTypeGeneric, kStart, 100, kStart.atDistanceAndAzimuth(100, 0), 100, false, nullptr);
    segment.setCoordinate1(kStart.atDistanceAndAzimuth(10, 90));
    // Five times the usual delay, so a query started by the move would have been sent by now.
    _clock.advance(1000);
    QVERIFY(terrain.pathRequests.isEmpty());
    QVERIFY(segment.amslTerrainHeights().isEmpty());
    QVERIFY(!segment.terrainCollision());
    // Unknown is kept for a query that failed; a segment that did not ask stays at false.
    QVERIFY(!segment.terrainUnknown());
}

void FlightPathSegmentTest::zeroLengthAndInvalidSegments()
{
    FakeTerrainAnswerSource terrain;
    FlightPathSegment zero(FlightPathSegment::SegmentTypeGeneric, kStart, 100, kStart, 100, true, nullptr);
    QCOMPARE(zero.totalDistance(), 0.0);
    // A leg of no length still sends its request. Terrain of 500 m is above its 100 m, yet no
    // collision results, and both spacings are 0, so there is no length to interpolate over.
    QVERIFY(terrain.answerPath(0, true, pathHeights({ 500, 500 }, 0, 0)));
    QVERIFY(!zero.terrainCollision());

    FlightPathSegment invalid(FlightPathSegment::SegmentTypeGeneric, QGeoCoordinate(), 100, kStart, 100, true, nullptr);
    QCOMPARE(invalid.totalDistance(), 0.0);
    // The one request belongs to the segment above. An invalid end point gives distance 0 and
    // sends nothing.
    QCOMPARE(terrain.pathRequests.count(), 1);
}

void FlightPathSegmentTest::heightsFromElevationService()
{
    // The real terrain source: path query, tile manager, loopback elevation service.
    TerrainTileManager manager;
    // Tile requests go through the server's own access manager and so reach the loopback service.
    manager.setNetworkAccessManager(_server.networkAccessManager());
    TerrainTileManager::setInstance(&manager);
    TerrainQueryAnswerSource::install();
    _server.answerFor = nullptr;

    const QGeoCoordinate end = kStart.atDistanceAndAzimuth(100, 0);
    // At 10000 m the leg is far above the terrain, so the first check finds no collision.
    FlightPathSegment segment(FlightPathSegment::SegmentTypeGeneric, kStart, 10000, end, 10000, true, nullptr);
    QSignalSpy heightsSpy(&segment, &FlightPathSegment::amslTerrainHeightsChanged);
    // The constructor sends its query without the delay, so the manual clock need not move; the
    // wait is for real network events.
    QVERIFY(heightsSpy.wait(30000));

    double distanceBetween = 0;
    double finalDistanceBetween = 0;
    // The same sampling function the query chain offers gives the expected places, so heights can
    // be compared one by one.
    const QList<QGeoCoordinate> samples = TerrainTileManager::pathQueryToCoords(kStart, end, distanceBetween, finalDistanceBetween);
    QCOMPARE(segment.amslTerrainHeights().count(), samples.count());
    for (int i = 0; i < samples.count(); i++) {
        // Terrain of the loopback service rises with the fraction of the latitude. At 47.1234 that
        // is 100 + 3600 * 0.1234 = 544.24 m.
        const double expected = 100.0 + 3600.0 * (samples[i].latitude() - std::floor(samples[i].latitude()));
        QVERIFY(std::fabs(segment.amslTerrainHeights()[i].toDouble() - expected) < 1e-6);
    }
    QCOMPARE(segment.distanceBetween(), distanceBetween);
    QVERIFY(!segment.terrainCollision());

    // The terrain climbs to about 547 m: a leg at 540 m hits it.
    segment.setCoord1AMSLAlt(540);
    segment.setCoord2AMSLAlt(540);
    // Even the start, at 544.24 m, is above 540. The heights are already stored, so the result is
    // there without another wait.
    QVERIFY(segment.terrainCollision());
    QVERIFY(!segment.terrainUnknown());

    // The tile manager is a local object, so the global pointer to it has to be cleared before it
    // goes out of scope.
    TerrainAnswerSource::setInstance(nullptr);
    TerrainTileManager::setInstance(nullptr);
}

void FlightPathSegmentTest::elevationServiceFailureLeavesTerrainUnknown()
{
    TerrainTileManager manager;
    manager.setNetworkAccessManager(_server.networkAccessManager());
    TerrainTileManager::setInstance(&manager);
    TerrainQueryAnswerSource::install();
    // Each tile request is answered with an HTTP error from here on.
    _server.answerFor = [](double, double) { return LoopbackElevationServer::Answer::HttpError; };

    // A place whose tile is not in the tile database yet.
    const QGeoCoordinate start(kStart.latitude() + 0.05, kStart.longitude());
    // At altitude 0 heights from the service, which start at 100 m, would collide at once. No
    // collision below therefore also shows that none arrived.
    FlightPathSegment segment(FlightPathSegment::SegmentTypeGeneric, start, 0, start.atDistanceAndAzimuth(100, 0), 0, true, nullptr);
    QSignalSpy unknownSpy(&segment, &FlightPathSegment::terrainUnknownChanged);
    // The failure travels back through the tile manager and the query before the segment learns of
    // it, so the signal is awaited.
    QVERIFY(unknownSpy.wait(30000));
    QVERIFY(segment.terrainUnknown());
    QVERIFY(segment.amslTerrainHeights().isEmpty());
    QVERIFY(!segment.terrainCollision());

    // The server is shared by the whole test class, so its normal answers are restored.
    _server.answerFor = nullptr;
    TerrainAnswerSource::setInstance(nullptr);
    TerrainTileManager::setInstance(nullptr);
}

QTEST_MAIN(FlightPathSegmentTest)
#include "tst_FlightPathSegment.moc"
