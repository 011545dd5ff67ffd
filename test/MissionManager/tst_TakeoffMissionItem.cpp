#include "MissionItem.h"
#include "PlanItemTestSupport.h"
#include "PlanMasterController.h"
#include "TakeoffMissionItem.h"
#include "ToolboxTestFixture.h"
#include "VehicleTestFixture.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTextStream>
#include <QtTest>

Q_DECLARE_METATYPE(MAV_TYPE)
Q_DECLARE_METATYPE(MAV_CMD)
Q_DECLARE_METATYPE(TarvelinQmlGlobal::AltMode)

namespace {

const QGeoCoordinate kHome(47.3977, 8.5456);

} // namespace

class TestTakeoffMissionItem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void newItemPerClass_data();
    void newItemPerClass();
    void launchPointPlacesTakeoff_data();
    void launchPointPlacesTakeoff();
    void takeoffPointStaysOnceSet();
    void sameLocationMovesLaunchPoint();
    void loadedFlag_data();
    void loadedFlag();
    void loadNeverLeavesWizardOn();
    void downloadedTakeoff();

private:
    void _newPlan(MAV_TYPE vehicleType);

    VehicleTestFixture                          _fixture;
    PlanMasterController*                       _plan = nullptr;
    SimpleMissionItem*                          _settingsItem = nullptr;     // holds the launch point
    std::unique_ptr<FakeTerrainAnswerSource>    _terrain;
};

void TestTakeoffMissionItem::initTestCase()
{
    ToolboxTestFixture::initTestProcess(QStringLiteral("TakeoffMissionItemTest"));
}

void TestTakeoffMissionItem::init()
{
    _fixture.setUp();
    _terrain.reset(new FakeTerrainAnswerSource);
}

void TestTakeoffMissionItem::cleanup()
{
    delete _plan;
    _plan = nullptr;
    _settingsItem = nullptr;
    _terrain.reset();
    _fixture.tearDown();
}

void TestTakeoffMissionItem::_newPlan(MAV_TYPE vehicleType)
{
    delete _plan;
    _plan = newPlanForVehicle(_fixture.toolbox(), MAV_AUTOPILOT_PX4, vehicleType);
    MissionItem home(0, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL, 0, 0, 0, 0, qQNaN(), qQNaN(), 0, true, false);
    _settingsItem = new SimpleMissionItem(_plan, false, home);
}

void TestTakeoffMissionItem::newItemPerClass_data()
{
    QTest::addColumn<MAV_TYPE>("vehicleType");
    QTest::addColumn<MAV_CMD>("command");
    QTest::addColumn<bool>("homeKnown");
    QTest::addColumn<bool>("sameLocation");
    QTest::addColumn<bool>("wizard");
    QTest::addColumn<bool>("placed");
    QTest::addColumn<bool>("ready");

    QTest::newRow("multi-rotor, home known")    << MAV_TYPE_QUADROTOR << MAV_CMD_NAV_TAKEOFF << true << true << false << true << true;
    QTest::newRow("multi-rotor, no home")       << MAV_TYPE_QUADROTOR << MAV_CMD_NAV_TAKEOFF << false << true << true << false << false;
    QTest::newRow("fixed wing, home known")     << MAV_TYPE_FIXED_WING << MAV_CMD_NAV_TAKEOFF << true << false << true << false << false;
    // No wizard, but the transition direction has no position yet: not ready to save.
    QTest::newRow("VTOL, home known")           << MAV_TYPE_VTOL_TAILSITTER_QUADROTOR << MAV_CMD_NAV_VTOL_TAKEOFF << true << false << false << false << false;
    QTest::newRow("VTOL, no home")              << MAV_TYPE_VTOL_TAILSITTER_QUADROTOR << MAV_CMD_NAV_VTOL_TAKEOFF << false << false << true << false << false;
}

void TestTakeoffMissionItem::newItemPerClass()
{
    QFETCH(MAV_TYPE, vehicleType);
    QFETCH(MAV_CMD, command);
    QFETCH(bool, homeKnown);
    QFETCH(bool, sameLocation);
    QFETCH(bool, wizard);
    QFETCH(bool, placed);
    QFETCH(bool, ready);

    _newPlan(vehicleType);
    if (homeKnown) {
        _settingsItem->setCoordinate(kHome);
    }
    TakeoffMissionItem item(command, _plan, false, _settingsItem);
    QVERIFY(item.isTakeoffItem());
    QCOMPARE(item.command(), int(command));
    QCOMPARE(item.launchTakeoffAtSameLocation(), sameLocation);
    QCOMPARE(item.wizardMode(), wizard);
    QCOMPARE(item.coordinate().isValid(), placed);
    if (placed) {
        QCOMPARE(item.coordinate(), kHome);
    }
    QCOMPARE(item.launchCoordinate().isValid(), homeKnown);
    QCOMPARE(item.altitudeMode(), TarvelinQmlGlobal::AltitudeModeRelative);
    QCOMPARE(item.editorQml(), QStringLiteral("qrc:/qml/SimpleItemEditor.qml"));
    QCOMPARE(item.mapVisualQML(), QStringLiteral("TakeoffItemMapVisual.qml"));
    QVERIFY(!item.dirty());
    QCOMPARE(item.readyForSaveState(), ready ? VisualMissionItem::ReadyForSave : VisualMissionItem::NotReadyForSaveData);
    QVERIFY(std::isnan(item.specifiedFlightSpeed()));
}

void TestTakeoffMissionItem::launchPointPlacesTakeoff_data()
{
    QTest::addColumn<MAV_TYPE>("vehicleType");
    QTest::addColumn<MAV_CMD>("command");
    QTest::addColumn<TarvelinQmlGlobal::AltMode>("mode");
    QTest::addColumn<double>("altitude");
    QTest::addColumn<double>("distanceNorth");

    QTest::newRow("fixed wing, relative 50 m")  << MAV_TYPE_FIXED_WING << MAV_CMD_NAV_TAKEOFF << TarvelinQmlGlobal::AltitudeModeRelative << 50.0 << 86.60254;
    QTest::newRow("fixed wing, AMSL 50 m")      << MAV_TYPE_FIXED_WING << MAV_CMD_NAV_TAKEOFF << TarvelinQmlGlobal::AltitudeModeAbsolute << 50.0 << 75.0;
    QTest::newRow("fixed wing, relative 0 m")   << MAV_TYPE_FIXED_WING << MAV_CMD_NAV_TAKEOFF << TarvelinQmlGlobal::AltitudeModeRelative << 0.0 << 300.0;
    QTest::newRow("VTOL")                       << MAV_TYPE_VTOL_TAILSITTER_QUADROTOR << MAV_CMD_NAV_VTOL_TAKEOFF << TarvelinQmlGlobal::AltitudeModeRelative << 50.0 << 300.0;
    QTest::newRow("multi-rotor, same location") << MAV_TYPE_QUADROTOR << MAV_CMD_NAV_TAKEOFF << TarvelinQmlGlobal::AltitudeModeRelative << 50.0 << 0.0;
}

void TestTakeoffMissionItem::launchPointPlacesTakeoff()
{
    QFETCH(MAV_TYPE, vehicleType);
    QFETCH(MAV_CMD, command);
    QFETCH(TarvelinQmlGlobal::AltMode, mode);
    QFETCH(double, altitude);
    QFETCH(double, distanceNorth);

    _newPlan(vehicleType);
    TakeoffMissionItem item(command, _plan, false, _settingsItem);
    QVERIFY(!item.coordinate().isValid());
    QVERIFY(item.wizardMode());
    item.setAltitudeMode(mode);
    item.altitude()->setRawValue(altitude);

    QSignalSpy launchSpy(&item, &TakeoffMissionItem::launchCoordinateChanged);
    item.setLaunchCoordinate(QGeoCoordinate());         // ignored
    QCOMPARE(launchSpy.count(), 0);
    item.setLaunchCoordinate(kHome);
    QVERIFY(launchSpy.count() >= 1);
    QCOMPARE(item.launchCoordinate(), kHome);
    QCOMPARE(_settingsItem->coordinate(), kHome);
    QVERIFY(item.coordinate().isValid());
    QVERIFY(qAbs(kHome.distanceTo(item.coordinate()) - distanceNorth) < 0.01);
    if (distanceNorth > 0) {
        QVERIFY(qAbs(kHome.azimuthTo(item.coordinate())) < 1e-6);
    }
}

void TestTakeoffMissionItem::takeoffPointStaysOnceSet()
{
    _newPlan(MAV_TYPE_FIXED_WING);
    TakeoffMissionItem item(MAV_CMD_NAV_TAKEOFF, _plan, false, _settingsItem);
    const QGeoCoordinate climbOut(47.40, 8.55);
    item.setCoordinate(climbOut);
    QCOMPARE(_settingsItem->coordinate().isValid(), false);        // separate launch point
    item.setLaunchCoordinate(kHome);
    QCOMPARE(item.coordinate(), climbOut);
    QCOMPARE(item.launchCoordinate(), kHome);

    // Switching to the same location brings the launch point to the takeoff point.
    QSignalSpy flagSpy(&item, &TakeoffMissionItem::launchTakeoffAtSameLocationChanged);
    item.setDirty(false);
    item.setLaunchTakeoffAtSameLocation(true);
    QCOMPARE(flagSpy.count(), 1);
    QCOMPARE(item.launchCoordinate(), climbOut);
    QVERIFY(item.dirty());
}

void TestTakeoffMissionItem::sameLocationMovesLaunchPoint()
{
    _newPlan(MAV_TYPE_QUADROTOR);
    _settingsItem->setCoordinate(kHome);
    TakeoffMissionItem item(MAV_CMD_NAV_TAKEOFF, _plan, false, _settingsItem);
    QVERIFY(item.launchTakeoffAtSameLocation());
    const QGeoCoordinate moved(47.3980, 8.5460);
    item.setCoordinate(moved);
    QCOMPARE(item.coordinate(), moved);
    QCOMPARE(_settingsItem->coordinate(), moved);

    item.setLaunchTakeoffAtSameLocation(false);
    item.setCoordinate(kHome);
    QCOMPARE(_settingsItem->coordinate(), moved);
}

void TestTakeoffMissionItem::loadedFlag_data()
{
    QTest::addColumn<MAV_TYPE>("vehicleType");
    QTest::addColumn<double>("latitude");
    QTest::addColumn<bool>("sameLocation");

    QTest::newRow("multi-rotor at home")        << MAV_TYPE_QUADROTOR << kHome.latitude() << true;
    QTest::newRow("multi-rotor elsewhere")      << MAV_TYPE_QUADROTOR << 47.4 << false;
    QTest::newRow("fixed wing at home")         << MAV_TYPE_FIXED_WING << kHome.latitude() << false;
}

void TestTakeoffMissionItem::loadedFlag()
{
    QFETCH(MAV_TYPE, vehicleType);
    QFETCH(double, latitude);
    QFETCH(bool, sameLocation);

    _newPlan(vehicleType);
    _settingsItem->setCoordinate(kHome);
    const QJsonObject object{
        { QStringLiteral("type"), QStringLiteral("SimpleItem") },
        { QStringLiteral("command"), int(MAV_CMD_NAV_TAKEOFF) },
        { QStringLiteral("frame"), 3 },
        { QStringLiteral("autoContinue"), true },
        { QStringLiteral("doJumpId"), 2 },
        { QStringLiteral("params"), QJsonArray{ 15, 0, 0, QJsonValue(), latitude, kHome.longitude(), 30 } },
        { QStringLiteral("AltitudeMode"), 1 },
        { QStringLiteral("Altitude"), 30 },
        { QStringLiteral("AMSLAltAboveTerrain"), QJsonValue() },
    };
    TakeoffMissionItem item(_plan, false, _settingsItem, true);
    QString errorString;
    QVERIFY2(item.load(object, 1, errorString), qPrintable(errorString));
    QCOMPARE(item.launchTakeoffAtSameLocation(), sameLocation);
    QVERIFY(!item.wizardMode());
    QCOMPARE(item.launchCoordinate(), kHome);
    QCOMPARE(item.altitude()->rawValue().toDouble(), 30.0);

    // Saved again exactly as a simple item.
    QJsonArray saved;
    item.save(saved);
    QCOMPARE(saved.count(), 1);
    QCOMPARE(saved[0].toObject()[QStringLiteral("command")].toInt(), int(MAV_CMD_NAV_TAKEOFF));
    QCOMPARE(saved[0].toObject()[QStringLiteral("params")].toArray()[4].toDouble(), latitude);
}

void TestTakeoffMissionItem::loadNeverLeavesWizardOn()
{
    _newPlan(MAV_TYPE_FIXED_WING);
    TakeoffMissionItem failed(_plan, false, _settingsItem, true);
    QString errorString;
    QVERIFY(!failed.load(QJsonObject{ { QStringLiteral("type"), QStringLiteral("ComplexItem") } }, 1, errorString));
    QVERIFY(!errorString.isEmpty());
    QVERIFY(!failed.wizardMode());

    QString line = QStringLiteral("1\t0\t3\t22\t0\t0\t0\t0\t47.5\t8.5\t25\t1\n");
    QTextStream stream(&line);
    TakeoffMissionItem fromText(_plan, false, _settingsItem, true);
    QVERIFY(fromText.load(stream));
    QVERIFY(!fromText.wizardMode());
    QVERIFY(!fromText.launchTakeoffAtSameLocation());
}

void TestTakeoffMissionItem::downloadedTakeoff()
{
    _newPlan(MAV_TYPE_QUADROTOR);
    _settingsItem->setCoordinate(kHome);
    MissionItem record(1, MAV_CMD_NAV_TAKEOFF, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, qQNaN(),
                       kHome.latitude(), kHome.longitude(), 20, true, false);
    TakeoffMissionItem item(record, _plan, false, _settingsItem);
    QVERIFY(item.launchTakeoffAtSameLocation());
    QCOMPARE(item.altitude()->rawValue().toDouble(), 20.0);
    QVERIFY(!item.dirty());
}

QTEST_MAIN(TestTakeoffMissionItem)
#include "tst_TakeoffMissionItem.moc"
