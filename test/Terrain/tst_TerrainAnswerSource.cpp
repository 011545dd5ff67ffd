#include "FakeSecretStore.h"
#include "LoopbackElevationServer.h"
#include "MissionItem.h"
#include "PlanItemTestSupport.h"
#include "PlanMasterController.h"
#include "SettingsSecretStore.h"
#include "SimpleMissionItem.h"
#include "TerrainAnswerSource.h"
#include "TerrainQuery.h"
#include "TerrainQueryAnswerSource.h"
#include "TerrainTileManager.h"
#include "ToolboxTestFixture.h"
#include "VehicleTestFixture.h"
#include "VyrMapEngine.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

/// A plan item with the program's terrain source: its debounced lookup goes through the batched
/// coordinate queries and the terrain tile manager to a loopback elevation service.
class TestTerrainAnswerSource : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void waypointGetsTerrainFromTheQueries();

private:
    VehicleTestFixture                  _fixture;
    FakeSecretStore                     _secrets;
    LoopbackElevationServer             _server;
    QTemporaryDir                       _cacheFolder;
    std::unique_ptr<TerrainTileManager> _manager;
    PlanMasterController*               _plan = nullptr;
};

void TestTerrainAnswerSource::initTestCase()
{
    ToolboxTestFixture::initTestProcess(QStringLiteral("TerrainAnswerSourceTest"));
    SettingsSecrets::setStore(&_secrets);
    QVERIFY(_server.start());
    QVERIFY(_cacheFolder.isValid());
    QVERIFY(_server.startMapEngine(_cacheFolder.path()));
    TerrainQueryAnswerSource::install();
}

void TestTerrainAnswerSource::cleanupTestCase()
{
    TerrainAnswerSource::setInstance(nullptr);
    VyrMapEngine::deleteInstance();
    SettingsSecrets::setStore(nullptr);
}

void TestTerrainAnswerSource::init()
{
    _fixture.setUp();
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
    const QGeoCoordinate position(47.1234, 8.5432);
    MissionItem record(1, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, 0,
                       position.latitude(), position.longitude(), 30, true, false);
    SimpleMissionItem item(_plan, false, record);
    item.setAltitudeMode(TarvelinQmlGlobal::AltitudeModeCalcAboveTerrain);
    QCOMPARE(item.readyForSaveState(), VisualMissionItem::NotReadyForSaveTerrain);

    // 500 ms after the item was placed it asks; the batch goes out 500 ms later.
    _fixture.clock.advance(500);
    _fixture.clock.advance(TerrainAtCoordinateBatchManager::batchTimeoutMSecs);
    QVERIFY(QTest::qWaitFor([&item]() { return !std::isnan(item.terrainAltitude()); }, 5000));
    const double expected = 100.0 + 3600.0 * (position.latitude() - std::floor(position.latitude()));
    QVERIFY2(std::fabs(item.terrainAltitude() - expected) < 1e-6,
             qPrintable(QStringLiteral("%1 vs %2").arg(item.terrainAltitude()).arg(expected)));
    QVERIFY(std::fabs(item.missionItem().param7() - (expected + 30)) < 1e-6);
    QCOMPARE(item.readyForSaveState(), VisualMissionItem::ReadyForSave);
}

QTEST_MAIN(TestTerrainAnswerSource)
#include "tst_TerrainAnswerSource.moc"
