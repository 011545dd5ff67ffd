/*
 * Checks how a flight path segment turns terrain answers into sample heights, a collision flag and
 * an unknown flag. Three tests use a fake answer source: constructing or moving a segment files a
 * path request, and the test answers it by index when it chooses. The other two install the real
 * terrain query and a tile manager that talk to a loopback server, then wait for the segment's
 * signals. Clock, secret store, server and map engine are set up once and shared, so tiles stored
 * by one test are still there for the next.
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


namespace {

const QGeoCoordinate kStart(47.1234, 8.5432);

// The spacing applies to each step but the last, which has its own length. Samples at 0, 30, 60,
// 90 and 100 m are five heights with 30 and 10. The count is not checked against the spacings, so
// a caller must keep them consistent.
TerrainPathHeights pathHeights(const QList<double>& heights, double distanceBetween, double finalDistanceBetween)
{
    TerrainPathHeights path;
    path.heights              = heights;
    path.distanceBetween      = distanceBetween;
    path.finalDistanceBetween = finalDistanceBetween;
    return path;
}

} // namespace

/// Flight path segments and their terrain: the last sample spacing, failed terrain queries, and
/// the answers of the real terrain queries against a loopback elevation service.
class FlightPathSegmentTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void lastStepUsesFinalSpacing();
    void failedQueryMarksTerrainUnknown();
    void zeroLengthAndInvalidSegments();
    void heightsFromElevationService();
    void elevationServiceFailureLeavesTerrainUnknown();

private:
    std::unique_ptr<SettingsTestEnvironment>    _env;
    FakeSecretStore                             _secrets;
    // Moves only when a test calls advance(), so delays measured on it pass without real waiting.
    ManualProtocolTimeSource                    _clock;
    LoopbackElevationServer                     _server;
    QTemporaryDir                               _cacheFolder;
};

void FlightPathSegmentTest::initTestCase()
{
    _env.reset(new SettingsTestEnvironment);
    SettingsSecrets::setStore(&_secrets);
    ProtocolTimeSource::setInstance(&_clock);
    QVERIFY(_server.start());
    QVERIFY(_cacheFolder.isValid());
    QVERIFY(_server.startMapEngine(_cacheFolder.path()));
}

// The clock and the secret store are members of this object, so the global pointers to them are
// cleared before the members are destroyed. The map engine goes while the secret store is still
// installed and the cache folder still exists.
void FlightPathSegmentTest::cleanupTestCase()
{
    ProtocolTimeSource::setInstance(nullptr);
    VyrMapEngine::deleteInstance();
    SettingsSecrets::setStore(nullptr);
}

void FlightPathSegmentTest::lastStepUsesFinalSpacing()
{
    // Samples at 0, 30, 60, 90 and 100 m: the last one is above the climb only at its true place.
    FakeTerrainAnswerSource terrain;
    // The leg climbs from 0 to 100 m over 100 m, so its altitude equals the distance flown. The
    // first four samples lie 1 m below it and the last, 101 at 100 m, lies 1 m above. Placed a
    // full 30 m step on, at 120 m, the last sample would seem to be below the climb.
    FlightPathSegment segment(FlightPathSegment::SegmentTypeGeneric, kStart, 0, kStart.atDistanceAndAzimuth(100, 30), 100, true, nullptr);
    QSignalSpy collisionSpy(&segment, &FlightPathSegment::terrainCollisionChanged);
    QVERIFY(terrain.answerPath(0, true, pathHeights({ -1, 29, 59, 89, 101 }, 30, 10)));
    QCOMPARE(segment.finalDistanceBetween(), 10.0);
    QVERIFY(segment.terrainCollision());
    QCOMPARE(collisionSpy.count(), 1);
    QVERIFY(!segment.terrainUnknown());
}

void FlightPathSegmentTest::failedQueryMarksTerrainUnknown()
{
    FakeTerrainAnswerSource terrain;
    FlightPathSegment segment(FlightPathSegment::SegmentTypeGeneric, kStart, 100, kStart.atDistanceAndAzimuth(100, 0), 100, true, nullptr);
    QSignalSpy unknownSpy(&segment, &FlightPathSegment::terrainUnknownChanged);
    // The leg is level at 100 m, so only the middle sample, 130 m, reaches above it.
    QVERIFY(terrain.answerPath(0, true, pathHeights({ 95, 130, 95 }, 50, 50)));
    QVERIFY(segment.terrainCollision());
    QVERIFY(!segment.terrainUnknown());

    // The leg moves and its terrain cannot be had: it is not reported clear.
    segment.setCoordinate2(kStart.atDistanceAndAzimuth(120, 10));
    _clock.advance(200);
    QCOMPARE(terrain.pathRequests.count(), 2);
    // The failed answer still carries a spacing of 30, which the segment must not keep: the checks
    // below expect 0 and no heights.
    QVERIFY(terrain.answerPath(1, false, pathHeights({}, 30, 30)));
    QVERIFY(segment.amslTerrainHeights().isEmpty());
    QCOMPARE(segment.distanceBetween(), 0.0);
    QVERIFY(!segment.terrainCollision());
    // No collision means clear terrain only while this flag is false, so the two have to be read
    // together.
    QVERIFY(segment.terrainUnknown());
    QCOMPARE(unknownSpy.count(), 1);

    // Heights come again with the next move.
    segment.setCoordinate2(kStart.atDistanceAndAzimuth(100, 0));
    _clock.advance(200);
    QVERIFY(terrain.answerPath(2, true, pathHeights({ 95, 95, 95 }, 50, 50)));
    QVERIFY(!segment.terrainUnknown());
    QCOMPARE(unknownSpy.count(), 2);
}

void FlightPathSegmentTest::zeroLengthAndInvalidSegments()
{
    FakeTerrainAnswerSource terrain;
    FlightPathSegment zero(FlightPathSegment::SegmentTypeGeneric, kStart, 100, kStart, 100, true, nullptr);
    QCOMPARE(zero.totalDistance(), 0.0);
    // The heights are 400 m above the leg, but with no length and a spacing of 0 there is no path
    // to compare them with, and no collision is reported.
    QVERIFY(terrain.answerPath(0, true, pathHeights({ 500, 500 }, 0, 0)));
    QVERIFY(!zero.terrainCollision());

    FlightPathSegment invalid(FlightPathSegment::SegmentTypeGeneric, QGeoCoordinate(), 100, kStart, 100, true, nullptr);
    QCOMPARE(invalid.totalDistance(), 0.0);
    // The single request is the one from the zero-length segment; the invalid start asks for
    // nothing.
    QCOMPARE(terrain.pathRequests.count(), 1);
}

void FlightPathSegmentTest::heightsFromElevationService()
{
    // The real terrain source: path query, tile manager, loopback elevation service.
    TerrainTileManager manager;
    manager.setNetworkAccessManager(_server.networkAccessManager());
    TerrainTileManager::setInstance(&manager);
    TerrainQueryAnswerSource::install();
    _server.answerFor = nullptr;

    const QGeoCoordinate end = kStart.atDistanceAndAzimuth(100, 0);
    FlightPathSegment segment(FlightPathSegment::SegmentTypeGeneric, kStart, 10000, end, 10000, true, nullptr);
    // The answer arrives through the event loop, so a spy made after the constructor still sees
    // it.
    QSignalSpy heightsSpy(&segment, &FlightPathSegment::amslTerrainHeightsChanged);
    QVERIFY(heightsSpy.wait(5000));

    double distanceBetween = 0;
    double finalDistanceBetween = 0;
    // Yields the points at which the heights are expected, in the same order, so index i means the
    // same place in both lists. The two spacings are filled in by reference.
    const QList<QGeoCoordinate> samples = TerrainTileManager::pathQueryToCoords(kStart, end, distanceBetween, finalDistanceBetween);
    QCOMPARE(segment.amslTerrainHeights().count(), samples.count());
    for (int i = 0; i < samples.count(); i++) {
        // The loopback terrain rises with the fraction of the latitude: at 47.1234 it is 100 +
        // 3600 * 0.1234 = 544.24 m, so even the start lies above 540 m.
        const double expected = 100.0 + 3600.0 * (samples[i].latitude() - std::floor(samples[i].latitude()));
        QVERIFY(std::fabs(segment.amslTerrainHeights()[i].toDouble() - expected) < 1e-6);
    }
    QCOMPARE(segment.distanceBetween(), distanceBetween);
    QVERIFY(!segment.terrainCollision());

    // The terrain climbs to about 547 m: a leg at 540 m hits it.
    segment.setCoord1AMSLAlt(540);
    segment.setCoord2AMSLAlt(540);
    // Checked without another wait: a change of altitude is tested against the heights already
    // held.
    QVERIFY(segment.terrainCollision());
    QVERIFY(!segment.terrainUnknown());

    TerrainAnswerSource::setInstance(nullptr);
    TerrainTileManager::setInstance(nullptr);
}

void FlightPathSegmentTest::elevationServiceFailureLeavesTerrainUnknown()
{
    TerrainTileManager manager;
    manager.setNetworkAccessManager(_server.networkAccessManager());
    TerrainTileManager::setInstance(&manager);
    TerrainQueryAnswerSource::install();
    // Each tile request now fails. This shows only where a tile must be fetched, as one stored by
    // an earlier test could be used without asking the server.
    _server.answerFor = [](double, double) { return LoopbackElevationServer::Answer::HttpError; };

    // A place whose tile is not in the tile database yet.
    const QGeoCoordinate start(kStart.latitude() + 0.05, kStart.longitude());
    // At 0 m the leg is below the loopback terrain, which starts at 100 m, so any heights that did
    // arrive would show up as a collision.
    FlightPathSegment segment(FlightPathSegment::SegmentTypeGeneric, start, 0, start.atDistanceAndAzimuth(100, 0), 0, true, nullptr);
    QSignalSpy unknownSpy(&segment, &FlightPathSegment::terrainUnknownChanged);
    QVERIFY(unknownSpy.wait(5000));
    QVERIFY(segment.terrainUnknown());
    QVERIFY(segment.amslTerrainHeights().isEmpty());
    QVERIFY(!segment.terrainCollision());

    // The server outlives this test, so its normal answers are restored along with the global
    // instances.
    _server.answerFor = nullptr;
    TerrainAnswerSource::setInstance(nullptr);
    TerrainTileManager::setInstance(nullptr);
}

// The Q_OBJECT class is declared in this source file, so its moc output has to be included here as
// well.
QTEST_MAIN(FlightPathSegmentTest)
#include "tst_FlightPathSegmentTerrain.moc"
