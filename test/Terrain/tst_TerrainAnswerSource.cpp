#include "FakeSecretStore.h"
#include "FlightPathSegment.h"
#include "LoopbackElevationServer.h"
#include "MapProviderSettings.h"
#include "MissionItem.h"
#include "PlanItemTestSupport.h"
#include "PlanMasterController.h"
#include "SettingsSecretStore.h"
#include "SimpleMissionItem.h"
#include "TerrainAnswerSource.h"
#include "TerrainQuery.h"
#include "TerrainTileManager.h"
#include "ToolboxTestFixture.h"
#include "VehicleTestFixture.h"
#include "VyrMapEngine.h"
#include "VyrMapUrlEngine.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

/// The plan items' default terrain source: the terrain queries over the terrain tile cache,
/// answered by a loopback elevation service.
class TestTerrainAnswerSource : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void waypointGetsTerrainFromTheQueries();
    void segmentGetsPathHeights();

private:
    VehicleTestFixture                          _fixture;
    FakeSecretStore                             _secrets;
    LoopbackElevationServer                     _server;
    std::unique_ptr<TerrainTileManager>         _manager;
    PlanMasterController*                       _plan = nullptr;
};

void TestTerrainAnswerSource::initTestCase()
{
    ToolboxTestFixture::initTestProcess(QStringLiteral("TerrainAnswerSourceTest"));
    SettingsSecrets::setStore(&_secrets);
    QVERIFY(_server.start());
}

void TestTerrainAnswerSource::cleanupTestCase()
{
    VyrMapEngine::deleteInstance();
    SettingsSecrets::setStore(nullptr);
}

void TestTerrainAnswerSource::init()
{
    _fixture.setUp();
    VyrMapEngine::instance()->urlFactory()->hostSettings()->airmapApiHost()->setRawValue(_server.host());
    _manager.reset(new TerrainTileManager);
    _manager->setNetworkAccessManager(_server.networkAccessManager());
    TerrainTileManager::setInstance(_manager.get());
    _plan = newPlanForVehicle(_fixture.toolbox(), MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
}

void TestTerrainAnswerSource::cleanup()
{
    delete _plan;
    _plan = nullptr;
    TerrainTileManager::setInstance(nullptr);
    _manager.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    _fixture.tearDown();
}

void TestTerrainAnswerSource::waypointGetsTerrainFromTheQueries()
{
    const QGeoCoordinate position(47.1 + 10.0 / 3600.0, 8.5 + 12.0 / 3600.0);
    MissionItem record(1, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, 0,
                       position.latitude(), position.longitude(), 30, true, false);
    SimpleMissionItem item(_plan, false, record);
    item.setAltitudeMode(TarvelinQmlGlobal::AltitudeModeCalcAboveTerrain);
    QSignalSpy terrainSpy(&item, &VisualMissionItem::terrainAltitudeChanged);

    // 500 ms after the item was placed it asks; the batch goes out 500 ms later.
    _fixture.clock.advance(500);
    _fixture.clock.advance(TerrainAtCoordinateBatchManager::batchTimeoutMSecs);
    QVERIFY(QTest::qWaitFor([&item]() { return !std::isnan(item.terrainAltitude()); }, 5000));
    const double expected = _server.gridHeight(position.latitude(), position.longitude());
    QVERIFY2(std::fabs(item.terrainAltitude() - expected) < 1.0,
             qPrintable(QStringLiteral("%1 vs %2").arg(item.terrainAltitude()).arg(expected)));
    QVERIFY(std::fabs(item.missionItem().param7() - (item.terrainAltitude() + 30)) < 1e-9);
    QCOMPARE(item.readyForSaveState(), VisualMissionItem::ReadyForSave);
    QCOMPARE(_server.cellRequests().count(), 1);
}

void TestTerrainAnswerSource::segmentGetsPathHeights()
{
    const QGeoCoordinate from(47.1 + 5.0 / 3600.0, 8.5 + 5.0 / 3600.0);
    const QGeoCoordinate to = from.atDistanceAndAzimuth(100, 0);
    // Terrain rises one metre per arc-second northwards: about 103 m to 108 m along the leg.
    FlightPathSegment lowLeg(FlightPathSegment::SegmentTypeGeneric, from, 50, to, 50, true, nullptr);
    FlightPathSegment highLeg(FlightPathSegment::SegmentTypeGeneric, from, 500, to, 500, true, nullptr);
    QVERIFY(QTest::qWaitFor([&]() { return !lowLeg.amslTerrainHeights().isEmpty() && !highLeg.amslTerrainHeights().isEmpty(); }, 5000));
    QVERIFY(lowLeg.amslTerrainHeights().count() >= 2);
    QVERIFY(lowLeg.distanceBetween() > 0);
    QVERIFY(lowLeg.terrainCollision());
    QVERIFY(!highLeg.terrainCollision());
}

QTEST_MAIN(TestTerrainAnswerSource)
#include "tst_TerrainAnswerSource.moc"
