/*
 * Sends terrain height requests through a real tile manager and checks the answers, the tile
 * fetches behind them and their order. Requests reach the manager directly or through queries that
 * a timer gathers into batches; the tiles then come from memory, the tile database or the loopback
 * server, whose request log shows how often it was asked. The default terrain is a plane rising
 * northwards, so expected heights follow from the coordinates alone. Batches wait for a test to
 * advance the manual clock, while fetches need the event loop to run. The manager and cache folder
 * are new for each test; server and clock are shared.
 */
#include "FakeSecretStore.h"
#include "LoopbackElevationServer.h"
#include "MapProviderSettings.h"
#include "ProtocolTimer.h"
#include "SettingsSecretStore.h"
#include "SettingsTestEnvironment.h"
#include "TerrainQuery.h"
#include "TerrainQueryAnswerSource.h"
#include "TerrainTileManager.h"
#include "VyrMapEngine.h"
#include "VyrMapTasks.h"
#include "VyrMapUrlEngine.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// One 0.01 degree cell is 36 of these wide, so second offsets passed to inCell() have to stay
// below 36 to remain in the intended cell.
constexpr double kArcSecond = 1.0 / 3600.0;

/// Expected height of the default loopback terrain (one metre per arc-second northwards).
double terrainHeight(const QGeoCoordinate& coordinate)
{
    // Only the fraction of the latitude counts: 47.1 degrees plus 10.3 arc-seconds gives 100 + 360
    // + 10.3 = 470.3. Because the height is linear in latitude, interpolating between grid points
    // reproduces it without error beyond rounding.
    return 100.0 + 3600.0 * (coordinate.latitude() - std::floor(coordinate.latitude()));
}

/// A point inside the 0.01 degree cell with the given index north and east of 47.1, 8.5.
QGeoCoordinate inCell(int north, int east, double latSeconds = 10.3, double lonSeconds = 12.7)
{
    // The default offsets lie between grid points, so a lookup there has to interpolate. Example:
    // inCell(2, 3) lies in the cell whose south-west corner is 47.12, 8.53.
    return QGeoCoordinate(47.1 + north * 0.01 + latSeconds * kArcSecond, 8.5 + east * 0.01 + lonSeconds * kArcSecond);
}

// Lays the points out in columns of 30: the latitude runs from 1 to 30 arc-seconds, then the
// longitude moves on by one. Point 0 is at (1, 2), point 29 at (30, 2) and point 30 at (1, 3).
// Neighbouring points differ in height, so a list shifted by one entry does not compare equal.
QList<QGeoCoordinate> pointsInCell(int north, int east, int count)
{
    QList<QGeoCoordinate> points;
    for (int i = 0; i < count; i++) {
        points.append(inCell(north, east, 1.0 + (i % 30), 2.0 + i / 30));
    }
    return points;
}

// A failing check returns from this helper only; the calling test is marked as failed but runs on.
void compareHeights(const QList<double>& heights, const QList<QGeoCoordinate>& coordinates)
{
    // The counts come first because the loop indexes both lists with the size of the first one.
    QCOMPARE(heights.count(), coordinates.count());
    for (int i = 0; i < heights.count(); i++) {
        QVERIFY2(std::fabs(heights[i] - terrainHeight(coordinates[i])) < 1e-6,
                 qPrintable(QStringLiteral("%1: %2 != %3").arg(i).arg(heights[i]).arg(terrainHeight(coordinates[i]))));
    }
}

} // namespace

/// The terrain tile manager and the terrain queries against a loopback elevation service. The
/// process-wide manager is replaced by a fresh one for every test (its tile cache starts empty);
/// the batch timer runs on a manual clock.
class TerrainQueryTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase() and cleanupTestCase() once around the whole run, and init() and
    // cleanup() around each test function and each of its data rows.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void pathSamples_data();
    void pathSamples();
    void coordinateQueryFetchesOnceThenAnswersFromCache();
    void emptyCoordinateListIsNeverAnswered();
    void oneTileFetchAtATime();
    void requestSpanningCachedAndMissingTile();
    void fetchErrorFailsEveryQueuedRequest();
    void invalidTileIsNotFetchedAgainAndAgain();
    void tilesComeFromTheTileDatabaseFirst();
    void terrainProtocolLookupFetchesMissingTile();

    void batchesGatherFor500msUpTo50Coordinates();
    void batchComposition_data();
    void batchComposition();
    void destroyedQueriesAreSkipped();
    void failedBatchDoesNotStallQueuedRequests();
    void pathQueries_data();
    void pathQueries();
    void polyPathQuery();
    void polyPathFailedLegFailsWhole();
    void answerSourceAnswersFromEventLoop();

private:
    /// Runs the event loop until the manager is idle with nothing queued (or 5 s pass).
    bool _waitForManager();
    /// Fires the batch timer and waits for the tile fetches it causes.
    void _runBatch();

    std::unique_ptr<SettingsTestEnvironment>    _env;
    FakeSecretStore                             _secrets;
    // Stands still until a test advances it, so batch timing does not depend on how fast the
    // machine is.
    ManualProtocolTimeSource                    _clock;
    // Lives for the whole run. Its request log and its answerFor hook are state shared between
    // tests, which is why init() resets both.
    LoopbackElevationServer                     _server;
    std::unique_ptr<TerrainTileManager>         _manager;
    std::unique_ptr<QTemporaryDir>              _cacheFolder;
};

void TerrainQueryTest::initTestCase()
{
    _env.reset(new SettingsTestEnvironment);
    SettingsSecrets::setStore(&_secrets);
    // The batch manager is process-wide: its timer takes the clock installed when it is made.
    ProtocolTimeSource::setInstance(&_clock);
    QVERIFY(_server.start());
}

void TerrainQueryTest::cleanupTestCase()
{
    VyrMapEngine::deleteInstance();
    // The store installed in initTestCase() is a member of this object, so the global pointer is
    // cleared before the member goes away.
    SettingsSecrets::setStore(nullptr);
}

void TerrainQueryTest::init()
{
    // A fresh tile database for every test: tiles come from the service first.
    _cacheFolder.reset(new QTemporaryDir);
    QVERIFY(_server.startMapEngine(_cacheFolder->path()));
    _server.clearRequests();
    // With no hook set the server delivers the default terrain. A test that installs a hook need
    // not remove it.
    _server.answerFor = nullptr;
    _manager.reset(new TerrainTileManager);
    _manager->setNetworkAccessManager(_server.networkAccessManager());
    TerrainTileManager::setInstance(_manager.get());
}

void TerrainQueryTest::cleanup()
{
    // The global pointer is cleared before the manager is destroyed, so that no caller can reach a
    // dead manager through instance().
    TerrainTileManager::setInstance(nullptr);
    _manager.reset();
    // Let the answered queries delete themselves.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The engine keeps its tile database in the cache folder, and QTemporaryDir removes the folder
    // when it is destroyed. The engine therefore goes first.
    VyrMapEngine::deleteInstance();
    _cacheFolder.reset();
}

bool TerrainQueryTest::_waitForManager()
{
    // Both conditions are needed: a request can still be queued when one fetch ends, and the next
    // fetch may already be running. The condition is tested before any waiting, so an idle manager
    // returns at once.
    return QTest::qWaitFor([this]() { return !_manager->isDownloading() && _manager->queuedRequestCount() == 0; }, 5000);
}

void TerrainQueryTest::_runBatch()
{
    // Advancing the manual clock fires the timer within this call; the wait that follows uses real
    // time, because the fetches go over the event loop.
    _clock.advance(TerrainAtCoordinateBatchManager::batchTimeoutMSecs);
    QVERIFY(_waitForManager());
}

void TerrainQueryTest::pathSamples_data()
{
    QTest::addColumn<double>("distance");
    QTest::addColumn<int>("samples");
    QTest::newRow("same point") << 0.0 << 2;
    QTest::newRow("30 m: one step") << 30.0 << 2;
    // Two steps of 30.5 m would exceed the sample spacing, so the path gets three of about 20.3 m.
    // Samples are one more than steps, as both end points are included.
    QTest::newRow("61 m: three steps") << 61.0 << 4;
    QTest::newRow("100 m: four steps") << 100.0 << 5;
}

void TerrainQueryTest::pathSamples()
{
    QFETCH(double, distance);
    QFETCH(int, samples);

    const QGeoCoordinate from(47.12, 8.53);
    const QGeoCoordinate to = from.atDistanceAndAzimuth(distance, 60);
    // Starting at -1 makes a value that was never written fail the checks below, even in the row
    // with distance 0.
    double distanceBetween = -1;
    double finalDistanceBetween = -1;
    const QList<QGeoCoordinate> coords = TerrainTileManager::pathQueryToCoords(from, to, distanceBetween, finalDistanceBetween);

    QCOMPARE(coords.count(), samples);
    QCOMPARE(coords.first(), from);
    QCOMPARE(coords.last(), to);
    QVERIFY(distanceBetween <= TerrainTileManager::pathSampleSpacing);
    // Even identical points give two samples, so the divisor is at least 1. For 100 m the expected
    // step is 100 / 4 = 25 m.
    QVERIFY(std::fabs(distanceBetween - distance / (samples - 1)) < 0.05);
    // The last gap is reported separately because the list ends exactly at the given end point,
    // which need not be a full step away from the sample before it.
    QVERIFY(std::fabs(finalDistanceBetween - coords[samples - 2].distanceTo(to)) < 1e-9);
    for (int i = 1; i < samples - 1; i++) {
        QVERIFY(std::fabs(coords[i].distanceTo(coords[i - 1]) - distanceBetween) < 0.05);
    }
}

void TerrainQueryTest::coordinateQueryFetchesOnceThenAnswersFromCache()
{
    TerrainOfflineAirMapQuery query;
    QSignalSpy answers(&query, &TerrainQueryInterface::coordinateHeightsReceived);
    const QList<QGeoCoordinate> coords{ inCell(0, 0, 3.5, 4.0), inCell(0, 0, 30.25, 20.0) };

    query.requestCoordinateHeights(coords);
    // Nothing is answered inside the call when the tile is missing; the answer needs the event
    // loop. Both points share one cell, hence the single request counted below.
    QCOMPARE(answers.count(), 0);
    QVERIFY(_manager->isDownloading());
    QVERIFY(answers.wait(30000));
    QCOMPARE(answers.at(0).at(0).toBool(), true);
    compareHeights(answers.at(0).at(1).value<QList<double>>(), coords);
    QCOMPARE(_server.cellRequests().count(), 1);
    QCOMPARE(_manager->cachedTileCount(), 1);

    // Cached now: answered before the call returns, without asking the service.
    const QList<QGeoCoordinate> again{ inCell(0, 0, 20.0, 1.0) };
    query.requestCoordinateHeights(again);
    QCOMPARE(answers.count(), 2);
    compareHeights(answers.at(1).at(1).value<QList<double>>(), again);
    QCOMPARE(_server.cellRequests().count(), 1);
}

void TerrainQueryTest::emptyCoordinateListIsNeverAnswered()
{
    TerrainOfflineAirMapQuery query;
    QSignalSpy answers(&query, &TerrainQueryInterface::coordinateHeightsReceived);
    // Tries both ways in: straight to the manager and through the query object. Neither may queue
    // anything or emit a signal, so a caller must not wait for an answer to an empty list.
    _manager->addCoordinateQuery(&query, {});
    query.requestCoordinateHeights({});
    // Gives an answer or a fetch that was merely posted to the event loop the time to show up.
    QTest::qWait(50);
    QCOMPARE(answers.count(), 0);
    QCOMPARE(_manager->queuedRequestCount(), 0);
    QVERIFY(!_manager->isDownloading());
    QVERIFY(_server.cellRequests().isEmpty());
}

void TerrainQueryTest::oneTileFetchAtATime()
{
    TerrainOfflineAirMapQuery first;
    TerrainOfflineAirMapQuery second;
    QObject     context;   // ends the connections to the server with this test
    QStringList events;
    // Records, at the moment of the answer, whether the manager is already fetching again. This
    // makes the order of steps inside the manager visible in the event list.
    connect(&first, &TerrainQueryInterface::coordinateHeightsReceived, &context, [&](bool success, QList<double>) {
        events.append(QStringLiteral("first %1, next fetch %2").arg(success).arg(_manager->isDownloading() ? "started" : "not started"));
    });
    connect(&second, &TerrainQueryInterface::coordinateHeightsReceived, &context, [&](bool success, QList<double>) {
        events.append(QStringLiteral("second %1").arg(success));
    });
    // Tiles in memory whenever the service is asked: the second fetch starts only after the first tile.
    QList<int> cachedAtRequest;
    connect(&_server, &LoopbackElevationServer::cellRequested, &context, [&](double, double) {
        events.append("fetch " + _server.cellRequests().last());
        cachedAtRequest.append(_manager->cachedTileCount());
    });

    first.requestCoordinateHeights({ inCell(0, 0) });
    second.requestCoordinateHeights({ inCell(2, 3) });
    // The first request stays queued while its tile is being fetched, so both are counted here.
    QCOMPARE(_manager->queuedRequestCount(), 2);
    QVERIFY(_waitForManager());

    // The walk (last request first) starts the second tile's fetch before it answers the first.
    QCOMPARE(events, QStringList({ "fetch 47.1,8.5", "first 1, next fetch started", "fetch 47.12,8.53", "second 1" }));
    // Two fetches running side by side would give 0 and 0 here.
    QCOMPARE(cachedAtRequest, QList<int>({ 0, 1 }));
    QCOMPARE(_manager->cachedTileCount(), 2);
}

void TerrainQueryTest::requestSpanningCachedAndMissingTile()
{
    TerrainOfflineAirMapQuery query;
    QSignalSpy answers(&query, &TerrainQueryInterface::coordinateHeightsReceived);
    query.requestCoordinateHeights({ inCell(0, 0) });
    QVERIFY(answers.wait(30000));

    // The third point returns to the first cell. The heights therefore have to follow the order of
    // the coordinates, not be grouped by tile.
    const QList<QGeoCoordinate> spanning{ inCell(0, 0, 1, 1), inCell(1, 0, 2, 2), inCell(0, 0, 3, 3) };
    query.requestCoordinateHeights(spanning);
    // The heights already in memory are not delivered on their own: the query gets one answer,
    // after the last missing tile has arrived.
    QCOMPARE(answers.count(), 1);
    QVERIFY(answers.wait(30000));
    QCOMPARE(answers.at(1).at(0).toBool(), true);
    compareHeights(answers.at(1).at(1).value<QList<double>>(), spanning);
    QCOMPARE(_server.cellRequests(), QStringList({ "47.1,8.5", "47.11,8.5" }));
}

void TerrainQueryTest::fetchErrorFailsEveryQueuedRequest()
{
    _server.answerFor = [](double south, double) {
        // The limit lies halfway between the cells starting at 47.1 and 47.11, so the comparison
        // does not hang on how a corner is rounded. Only the first cell fails; the path's own cell
        // would have been delivered.
        return south < 47.105 ? LoopbackElevationServer::Answer::HttpError : LoopbackElevationServer::Answer::Carpet;
    };
    TerrainOfflineAirMapQuery coordinateQuery;
    TerrainOfflineAirMapQuery pathQuery;
    QSignalSpy coordinateAnswers(&coordinateQuery, &TerrainQueryInterface::coordinateHeightsReceived);
    QSignalSpy pathAnswers(&pathQuery, &TerrainQueryInterface::pathHeightsReceived);

    coordinateQuery.requestCoordinateHeights({ inCell(0, 0) });
    // This one waits for another tile, and fails with the first fetch too.
    const QGeoCoordinate from = inCell(3, 3);
    const QGeoCoordinate to   = from.atDistanceAndAzimuth(100, 90);
    pathQuery.requestPathHeights(from, to);
    QVERIFY(_waitForManager());

    QCOMPARE(coordinateAnswers.count(), 1);
    QCOMPARE(coordinateAnswers.at(0).at(0).toBool(), false);
    QVERIFY(coordinateAnswers.at(0).at(1).value<QList<double>>().isEmpty());
    QCOMPARE(pathAnswers.count(), 1);
    QCOMPARE(pathAnswers.at(0).at(0).toBool(), false);
    // A failed path answer still carries its sampling: 100 m in four steps of 25 m. Only the list
    // of heights is empty.
    QVERIFY(std::fabs(pathAnswers.at(0).at(1).toDouble() - 25.0) < 0.05);
    QVERIFY(pathAnswers.at(0).at(2).toDouble() > 24.9);
    QVERIFY(pathAnswers.at(0).at(3).value<QList<double>>().isEmpty());
    QCOMPARE(_manager->cachedTileCount(), 0);

    // The failed tile is not cached: a later request asks for it again.
    _server.answerFor = nullptr;
    coordinateQuery.requestCoordinateHeights({ inCell(0, 0) });
    QVERIFY(coordinateAnswers.wait(30000));
    QCOMPARE(coordinateAnswers.at(1).at(0).toBool(), true);
    // One failed request and one repeat. The tile of the path query was not asked for at all.
    QCOMPARE(_server.cellRequests().count(), 2);
}

void TerrainQueryTest::invalidTileIsNotFetchedAgainAndAgain()
{
    // An empty carpet converts to a tile without a grid, which is not usable.
    _server.answerFor = [](double south, double) {
        return south < 47.105 ? LoopbackElevationServer::Answer::EmptyCarpet : LoopbackElevationServer::Answer::Carpet;
    };
    TerrainOfflineAirMapQuery badTile;
    TerrainOfflineAirMapQuery goodTile;
    QSignalSpy badAnswers(&badTile, &TerrainQueryInterface::coordinateHeightsReceived);
    QSignalSpy goodAnswers(&goodTile, &TerrainQueryInterface::coordinateHeightsReceived);

    badTile.requestCoordinateHeights({ inCell(0, 0) });
    goodTile.requestCoordinateHeights({ inCell(4, 4) });
    QVERIFY(_waitForManager());
    // Leaves time for a repeated fetch of the bad tile to reach the server and show up in the
    // request list.
    QTest::qWait(100);

    QCOMPARE(badAnswers.count(), 1);
    QCOMPARE(badAnswers.at(0).at(0).toBool(), false);
    QCOMPARE(goodAnswers.count(), 1);
    QCOMPARE(goodAnswers.at(0).at(0).toBool(), true);
    // Unlike an HTTP error, an unusable tile fails only the request that needs it. The other
    // request goes on to its own tile, and the bad one is asked for once.
    QCOMPARE(_server.cellRequests(), QStringList({ "47.1,8.5", "47.14,8.54" }));
    QCOMPARE(_manager->cachedTileCount(), 1);

    // The unusable tile was not stored either: a later request asks the service again.
    _server.answerFor = nullptr;
    badTile.requestCoordinateHeights({ inCell(0, 0) });
    QVERIFY(badAnswers.wait(30000));
    QCOMPARE(badAnswers.at(1).at(0).toBool(), true);
    QCOMPARE(_server.cellRequests().count(), 3);
}

void TerrainQueryTest::tilesComeFromTheTileDatabaseFirst()
{
    TerrainOfflineAirMapQuery query;
    QSignalSpy answers(&query, &TerrainQueryInterface::coordinateHeightsReceived);
    query.requestCoordinateHeights({ inCell(0, 0) });
    QVERIFY(answers.wait(30000));
    QCOMPARE(_server.cellRequests().count(), 1);

    // Wait until the fetched tile is stored, as the map engine does it on its worker thread.
    const QString hash = VyrMapEngine::getTileHash(QStringLiteral("Airmap Elevation"), 18850, 13710, 1);
    // Polls with a new task on each attempt, since a task reports either the tile or an error. An
    // error here usually means that the tile is not written yet, so the attempt returns false and
    // is repeated.
    QVERIFY(QTest::qWaitFor([&hash] {
        auto*      task = new VyrFetchTileTask(hash);
        QSignalSpy found(task, &VyrFetchTileTask::tileFetched);
        QSignalSpy missing(task, &VyrMapTask::error);
        VyrMapEngine::instance()->addTask(task);
        if (!QTest::qWaitFor([&] { return found.count() + missing.count() > 0; }, 2000) || found.isEmpty()) {
            return false;
        }
        // The signal hands over a heap object, which the receiver has to delete.
        delete found.first().at(0).value<VyrCacheTile*>();
        return true;
    }, 5000));

    // A manager with nothing in memory (as after a restart) gets the tile without the service.
    TerrainTileManager fresh;
    fresh.setNetworkAccessManager(_server.networkAccessManager());
    // The query looks up the process-wide manager, so installing the empty one is enough to
    // redirect it.
    TerrainTileManager::setInstance(&fresh);
    const QList<QGeoCoordinate> coords{ inCell(0, 0, 17, 3) };
    query.requestCoordinateHeights(coords);
    QVERIFY(answers.wait(30000));
    QCOMPARE(answers.at(1).at(0).toBool(), true);
    compareHeights(answers.at(1).at(1).value<QList<double>>(), coords);
    QCOMPARE(_server.cellRequests().count(), 1);
    // Restored before the local manager goes out of scope, so that the global pointer does not
    // outlive it.
    TerrainTileManager::setInstance(_manager.get());
}

void TerrainQueryTest::terrainProtocolLookupFetchesMissingTile()
{
    // The vehicle's terrain protocol asks the process-wide manager directly and asks again later.
    QCOMPARE(TerrainTileManager::instance(), _manager.get());
    const QList<QGeoCoordinate> coords{ inCell(0, 0, 5, 5), inCell(1, 1, 6, 6) };
    QList<double> altitudes;
    // Starts as true so that a successful lookup has to clear it.
    bool error = true;
    // Returns false while a tile is missing and starts the fetch of that tile. No query is
    // registered, so nobody is told when it arrives; the caller has to ask again.
    QVERIFY(!TerrainTileManager::instance()->getAltitudesForCoordinates(coords, altitudes, error));
    QVERIFY(altitudes.isEmpty());
    QVERIFY(_manager->isDownloading());
    QVERIFY(QTest::qWaitFor([this] { return _manager->cachedTileCount() == 1; }, 5000));

    // Emptied between calls so that the count below belongs to one call alone.
    altitudes.clear();
    QVERIFY(!TerrainTileManager::instance()->getAltitudesForCoordinates(coords, altitudes, error));
    // The lookup goes through the coordinates in order and stops at the first missing tile. A
    // false result can thus leave a partial list, here the height of the first point.
    QCOMPARE(altitudes.count(), 1);
    QVERIFY(QTest::qWaitFor([this] { return _manager->cachedTileCount() == 2; }, 5000));

    altitudes.clear();
    QVERIFY(TerrainTileManager::instance()->getAltitudesForCoordinates(coords, altitudes, error));
    QVERIFY(!error);
    compareHeights(altitudes, coords);
}

void TerrainQueryTest::batchesGatherFor500msUpTo50Coordinates()
{
    // The tile is cached first, so each batch is answered as it is sent.
    TerrainOfflineAirMapQuery warmUp;
    QSignalSpy warm(&warmUp, &TerrainQueryInterface::coordinateHeightsReceived);
    warmUp.requestCoordinateHeights({ inCell(0, 0) });
    QVERIFY(warm.wait(30000));

    QList<QPointer<TerrainAtCoordinateQuery>> queries;
    QList<std::shared_ptr<QSignalSpy>>        spies;
    QList<QList<QGeoCoordinate>>              coords;
    for (int i = 0; i < 3; i++) {
        auto* query = new TerrainAtCoordinateQuery(true);
        queries.append(query);
        spies.append(std::make_shared<QSignalSpy>(query, &TerrainAtCoordinateQuery::terrainDataReceived));
        coords.append(pointsInCell(0, 0, 30));
        // Moves the first point of each query by a different amount (0, 1 and 2 arc-seconds).
        // Otherwise the queries would have equal heights, and an answer given to the wrong query
        // would go unnoticed.
        coords.last().first().setLatitude(coords.last().first().latitude() + i * kArcSecond);
        query->requestData(coords.last());
        _clock.advance(100);
    }

    // The requests came at 0, 100 and 200 ms and the clock now stands at 300. Advancing 199 ms
    // reaches 499, one short of the timeout, which shows that later requests do not restart the
    // timer begun by the first.
    _clock.advance(TerrainAtCoordinateBatchManager::batchTimeoutMSecs - 300 - 1);
    QCOMPARE(spies[0]->count(), 0);
    _clock.advance(1);
    // 60 coordinates passed 50: the third query waits for the next batch.
    QCOMPARE(spies[0]->count(), 1);
    QCOMPARE(spies[1]->count(), 1);
    QCOMPARE(spies[2]->count(), 0);
    for (int i = 0; i < 2; i++) {
        QCOMPARE(spies[i]->at(0).at(0).toBool(), true);
        compareHeights(spies[i]->at(0).at(1).value<QList<double>>(), coords[i]);
    }

    // A new full timeout runs for the query left over, counted from the moment the first batch was
    // sent.
    _clock.advance(TerrainAtCoordinateBatchManager::batchTimeoutMSecs - 1);
    QCOMPARE(spies[2]->count(), 0);
    _clock.advance(1);
    QCOMPARE(spies[2]->count(), 1);
    compareHeights(spies[2]->at(0).at(1).value<QList<double>>(), coords[2]);

    // Auto-deleting queries release themselves after their answer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const auto& query : queries) {
        QVERIFY(query.isNull());
    }
}

void TerrainQueryTest::batchComposition_data()
{
    QTest::addColumn<QList<int>>("sizes");
    QTest::addColumn<int>("inFirstBatch");
    // A batch takes whole queries until its coordinates pass 50, and a single query is not split.
    // So 50 + 1 makes 51 and closes the batch, 51 closes it alone, and five times 10 makes exactly
    // 50, which leaves it open.
    QTest::newRow("one query of 200 goes whole") << QList<int>{ 200 } << 1;
    QTest::newRow("51 then 1") << QList<int>{ 51, 1 } << 1;
    QTest::newRow("50 then 1 then 1") << QList<int>{ 50, 1, 1 } << 2;
    QTest::newRow("10 five times") << QList<int>{ 10, 10, 10, 10, 10 } << 5;
}

void TerrainQueryTest::batchComposition()
{
    QFETCH(QList<int>, sizes);
    QFETCH(int, inFirstBatch);

    QList<std::shared_ptr<TerrainAtCoordinateQuery>> queries;
    QList<std::shared_ptr<QSignalSpy>>               spies;
    QList<QList<QGeoCoordinate>>                     coords;
    for (int size : sizes) {
        queries.append(std::make_shared<TerrainAtCoordinateQuery>(false));
        spies.append(std::make_shared<QSignalSpy>(queries.last().get(), &TerrainAtCoordinateQuery::terrainDataReceived));
        // Each query gets a cell of its own (the count is 1 for the first), so a batch of several
        // queries spans several tiles.
        coords.append(pointsInCell(0, queries.count(), size));
        queries.last()->requestData(coords.last());
    }

    _runBatch();
    for (int i = 0; i < sizes.count(); i++) {
        QCOMPARE(spies[i]->count(), i < inFirstBatch ? 1 : 0);
    }
    // Sends what was left. The queries of the first batch must still have a single answer
    // afterwards.
    _runBatch();
    for (int i = 0; i < sizes.count(); i++) {
        QCOMPARE(spies[i]->count(), 1);
        QCOMPARE(spies[i]->at(0).at(0).toBool(), true);
        compareHeights(spies[i]->at(0).at(1).value<QList<double>>(), coords[i]);
    }
}

void TerrainQueryTest::destroyedQueriesAreSkipped()
{
    // The tile comes slowly, so the batch is still under way when a query goes away.
    _server.answerFor = [](double, double) { return LoopbackElevationServer::Answer::Slow; };
    auto* first     = new TerrainAtCoordinateQuery(false);
    auto* gone      = new TerrainAtCoordinateQuery(false);
    auto* third     = new TerrainAtCoordinateQuery(false);
    auto* neverSent = new TerrainAtCoordinateQuery(false);
    QSignalSpy firstSpy(first, &TerrainAtCoordinateQuery::terrainDataReceived);
    QSignalSpy thirdSpy(third, &TerrainAtCoordinateQuery::terrainDataReceived);
    const QList<QGeoCoordinate> firstCoords = pointsInCell(0, 0, 20);
    // The batch holds 20 + 10 + 10 coordinates and its answer is divided by position. The part of
    // the destroyed query, entries 20 to 29, must still be stepped over: otherwise the third query
    // would get heights for 21 to 30 arc-seconds instead of 1 to 10.
    const QList<QGeoCoordinate> thirdCoords = pointsInCell(0, 0, 40).mid(30);
    first->requestData(firstCoords);
    gone->requestData(pointsInCell(0, 0, 30).mid(20));
    third->requestData(thirdCoords);
    _clock.advance(TerrainAtCoordinateBatchManager::batchTimeoutMSecs);
    // Asked after the batch went out, so it waits for the next one and is destroyed while still
    // queued.
    neverSent->requestData(pointsInCell(5, 5, 3));
    QVERIFY(_manager->isDownloading());

    delete gone;
    delete neverSent;
    QVERIFY(firstSpy.wait(30000));
    QCOMPARE(firstSpy.at(0).at(0).toBool(), true);
    compareHeights(firstSpy.at(0).at(1).value<QList<double>>(), firstCoords);
    QCOMPARE(thirdSpy.count(), 1);
    compareHeights(thirdSpy.at(0).at(1).value<QList<double>>(), thirdCoords);

    // The query destroyed while queued is never sent.
    _runBatch();
    QCOMPARE(_server.cellRequests(), QStringList({ "47.1,8.5" }));
    // Created without auto-deletion, so these two belong to the test.
    delete first;
    delete third;
}

void TerrainQueryTest::failedBatchDoesNotStallQueuedRequests()
{
    _server.answerFor = [](double, double) { return LoopbackElevationServer::Answer::HttpError; };
    QList<std::shared_ptr<TerrainAtCoordinateQuery>> queries;
    QList<std::shared_ptr<QSignalSpy>>               spies;
    for (int i = 0; i < 3; i++) {
        queries.append(std::make_shared<TerrainAtCoordinateQuery>(false));
        spies.append(std::make_shared<QSignalSpy>(queries.last().get(), &TerrainAtCoordinateQuery::terrainDataReceived));
        queries.last()->requestData(pointsInCell(0, 0, 30));
    }

    // The first two queries make 60 coordinates and fill the batch; the third stays queued while
    // they fail.
    _runBatch();
    for (int i = 0; i < 2; i++) {
        QCOMPARE(spies[i]->count(), 1);
        QCOMPARE(spies[i]->at(0).at(0).toBool(), false);
        QVERIFY(spies[i]->at(0).at(1).value<QList<double>>().isEmpty());
    }
    QCOMPARE(spies[2]->count(), 0);

    // No new request comes; the waiting one still goes out on the next timeout.
    _server.answerFor = nullptr;
    _runBatch();
    QCOMPARE(spies[2]->count(), 1);
    QCOMPARE(spies[2]->at(0).at(0).toBool(), true);
    // A failed query is not sent again with the next batch.
    QCOMPARE(spies[0]->count(), 1);
}

void TerrainQueryTest::pathQueries_data()
{
    QTest::addColumn<double>("distance");
    QTest::addColumn<int>("samples");
    QTest::newRow("identical points") << 0.0 << 2;
    QTest::newRow("100 m north-east") << 100.0 << 5;
}

void TerrainQueryTest::pathQueries()
{
    QFETCH(double, distance);
    QFETCH(int, samples);

    const QGeoCoordinate from = inCell(1, 1);
    const QGeoCoordinate to   = from.atDistanceAndAzimuth(distance, 45);
    QPointer<TerrainPathQuery> query = new TerrainPathQuery(true);
    QSignalSpy answers(query.data(), &TerrainPathQuery::terrainDataReceived);
    query->requestData(from, to);
    QVERIFY(answers.wait(30000));

    QCOMPARE(answers.at(0).at(0).toBool(), true);
    const auto info = answers.at(0).at(1).value<TerrainPathQuery::PathHeightInfo_t>();
    double distanceBetween = 0;
    double finalDistanceBetween = 0;
    // Samples the path again with the manager's own function, so that both distances and each
    // height can be compared with what the query used.
    const QList<QGeoCoordinate> coords = TerrainTileManager::pathQueryToCoords(from, to, distanceBetween, finalDistanceBetween);
    QCOMPARE(coords.count(), samples);
    QCOMPARE(info.distanceBetween, distanceBetween);
    QCOMPARE(info.finalDistanceBetween, finalDistanceBetween);
    compareHeights(info.heights, coords);

    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(query.isNull());
}

void TerrainQueryTest::polyPathQuery()
{
    // The first leg stays in one cell, the second crosses into the next one north and needs two
    // tiles. Three points give two legs, each sampled on its own, so the middle point occurs in
    // both.
    const QList<QGeoCoordinate> polyline{ inCell(0, 0, 5, 5), inCell(0, 0, 30, 5), inCell(1, 0, 20, 30) };
    QPointer<TerrainPolyPathQuery> query = new TerrainPolyPathQuery(true);
    QSignalSpy answers(query.data(), &TerrainPolyPathQuery::terrainDataReceived);
    query->requestData(polyline);
    QVERIFY(answers.wait(30000));

    QCOMPARE(answers.at(0).at(0).toBool(), true);
    const auto legs = answers.at(0).at(1).value<QList<TerrainPathQuery::PathHeightInfo_t>>();
    QCOMPARE(legs.count(), 2);
    for (int i = 0; i < 2; i++) {
        double distanceBetween = 0;
        double finalDistanceBetween = 0;
        const auto coords = TerrainTileManager::pathQueryToCoords(polyline[i], polyline[i + 1], distanceBetween, finalDistanceBetween);
        QCOMPARE(legs[i].distanceBetween, distanceBetween);
        compareHeights(legs[i].heights, coords);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(query.isNull());
}

void TerrainQueryTest::polyPathFailedLegFailsWhole()
{
    _server.answerFor = [](double south, double) {
        return south > 47.115 ? LoopbackElevationServer::Answer::HttpError : LoopbackElevationServer::Answer::Carpet;
    };
    // The second leg runs from the cell at 47.1 through 47.11 to 47.12, where the server fails.
    // Its last tile therefore decides the result after the first leg already had its heights.
    const QList<QGeoCoordinate> polyline{ inCell(0, 0, 5, 5), inCell(0, 0, 30, 5), inCell(2, 0, 20, 30) };
    QPointer<TerrainPolyPathQuery> query = new TerrainPolyPathQuery(true);
    QSignalSpy answers(query.data(), &TerrainPolyPathQuery::terrainDataReceived);
    query->requestData(polyline);
    QVERIFY(QTest::qWaitFor([&answers] { return answers.count() > 0; }, 5000));
    // Lets a second answer for the same query show up, if one were sent.
    QTest::qWait(50);

    QCOMPARE(answers.count(), 1);
    QCOMPARE(answers.at(0).at(0).toBool(), false);
    QVERIFY(answers.at(0).at(1).value<QList<TerrainPathQuery::PathHeightInfo_t>>().isEmpty());
    QCOMPARE(_server.cellRequests(), QStringList({ "47.1,8.5", "47.11,8.5", "47.12,8.5" }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(query.isNull());
}

void TerrainQueryTest::answerSourceAnswersFromEventLoop()
{
    TerrainQueryAnswerSource::install();
    const QGeoCoordinate from = inCell(0, 0);
    const QGeoCoordinate to   = from.atDistanceAndAzimuth(50, 0);

    // The first path answer waits for the tile; the second is in memory and still comes later.
    for (int round = 0; round < 2; round++) {
        TerrainPathAnswer* pathAnswer = TerrainAnswerSource::instance()->requestPathHeights(from, to);
        QSignalSpy pathSpy(pathAnswer, &TerrainPathAnswer::terrainDataReceived);
        // The answer object is returned first and emits later, even when the tile is in memory.
        // This gives the caller the time to connect to it.
        QCOMPARE(pathSpy.count(), 0);
        QVERIFY(pathSpy.wait(30000));
        QCOMPARE(pathSpy.at(0).at(0).toBool(), true);
        // 50 m is split into two steps of 25 m, which makes three samples.
        QCOMPARE(pathSpy.at(0).at(1).value<TerrainPathHeights>().heights.count(), 3);
    }
    QCOMPARE(_server.cellRequests().count(), 1);

    const QList<QGeoCoordinate> coords{ inCell(0, 0, 3, 3), inCell(0, 0, 7, 7) };
    TerrainCoordinateAnswer* coordinateAnswer = TerrainAnswerSource::instance()->requestCoordinateHeights(coords);
    QSignalSpy coordinateSpy(coordinateAnswer, &TerrainCoordinateAnswer::terrainDataReceived);
    QCOMPARE(coordinateSpy.count(), 0);
    // Coordinate answers pass through the batch timer, so without this step none would come. The
    // signal may be emitted during the call itself, hence the count is checked before waiting.
    _clock.advance(TerrainAtCoordinateBatchManager::batchTimeoutMSecs);
    QVERIFY(coordinateSpy.count() == 1 || coordinateSpy.wait(30000));
    QCOMPARE(coordinateSpy.at(0).at(0).toBool(), true);
    compareHeights(coordinateSpy.at(0).at(1).value<QList<double>>(), coords);
    TerrainAnswerSource::setInstance(nullptr);
}

QTEST_MAIN(TerrainQueryTest)
#include "tst_TerrainQuery.moc"
