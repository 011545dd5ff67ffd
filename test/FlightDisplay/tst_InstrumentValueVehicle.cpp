#include "Fact.h"
#include "FactValueGrid.h"
#include "HorizontalFactValueGrid.h"
#include "InstrumentValueData.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"

#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

// A cell follows the active vehicle of a scripted vehicle on loopback UDP: it binds to the
// vehicle when it comes, reads its telemetry through the range rule, and lets go of its fact
// when the vehicle goes (the offline-editing vehicle's fact is bound instead).
class tst_InstrumentValueVehicle : public QObject
{
    Q_OBJECT

private slots:
    void init()     { _fixture.setUp(); }
    void cleanup()  { _fixture.tearDown(); }
    void followsTheActiveVehicle();
    void builtInLayoutStaysBuiltInUntilEdited();

private:
    VehicleTestFixture _fixture;
};

void tst_InstrumentValueVehicle::followsTheActiveVehicle()
{
    Vehicle* offline = _fixture.manager()->offlineEditingVehicle();
    FactValueGrid grid(_fixture.toolbox(), nullptr);
    InstrumentValueData cell(&grid, nullptr);
    cell.setFact(QStringLiteral("Vehicle"), QStringLiteral("AltitudeRelative"));
    cell.setRangeType(InstrumentValueData::ColorRange);
    cell.setRangeValues({10.0});
    cell.setRangeColors({QVariant::fromValue(QColor(Qt::green)), QVariant::fromValue(QColor(Qt::red))});
    QCOMPARE(cell.vehicle(), offline);
    QCOMPARE(cell.fact(), offline->getFact(QStringLiteral("altitudeRelative")));

    Vehicle* vehicle = _fixture.connectScriptedVehicle(MAV_PROTOCOL_CAPABILITY_MAVLINK2);
    QVERIFY(vehicle);
    QTRY_COMPARE_WITH_TIMEOUT(cell.vehicle(), vehicle, 30000);
    Fact* liveFact = vehicle->getFact(QStringLiteral("altitudeRelative"));
    QCOMPARE(cell.fact(), liveFact);

    // The vehicle climbs above the limit: the colour of the second range.
    mavlink_message_t message;
    mavlink_msg_global_position_int_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, 0, 473977420, 85455940,
                                              500000, 25000, 0, 0, 0, 0);
    QVERIFY(_fixture.deliverToVehicle(vehicle, *_fixture.peer(), {message}, 30000));
    QTRY_COMPARE_WITH_TIMEOUT(cell.currentColor(), QColor(Qt::red), 30000);

    // The vehicle goes: the cell holds the offline vehicle's fact, never the gone one.
    QSignalSpy facts(&cell, &InstrumentValueData::factChanged);
    QVERIFY(_fixture.disconnectAllAndWaitForVehicles(30000));
    QVERIFY(facts.count() >= 1);
    QCOMPARE(cell.vehicle(), offline);
    QCOMPARE(cell.fact(), offline->getFact(QStringLiteral("altitudeRelative")));
    QCOMPARE(cell.factName(), QStringLiteral("AltitudeRelative"));
    QCOMPARE(cell.currentColor(), offline->getFact(QStringLiteral("altitudeRelative"))->rawValue().toDouble() > 10.0
                                      ? QColor(Qt::red) : QColor(Qt::green));
}

void tst_InstrumentValueVehicle::builtInLayoutStaysBuiltInUntilEdited()
{
    const QString userGroup    = HorizontalFactValueGrid::telemetryBarUserSettingsGroup + QStringLiteral("-2");
    const QString defaultGroup = HorizontalFactValueGrid::telemetryBarDefaultSettingsGroup + QStringLiteral("-2");
    QSettings settings;
    QVERIFY(!settings.childGroups().contains(userGroup));
    HorizontalFactValueGrid grid(_fixture.toolbox(), nullptr);
    grid.setUserSettingsGroup(HorizontalFactValueGrid::telemetryBarUserSettingsGroup);
    grid.setDefaultSettingsGroup(HorizontalFactValueGrid::telemetryBarDefaultSettingsGroup);
    grid._loadSettings();
    QVERIFY(grid.cells().count() > 1);
    QVERIFY(settings.childGroups().contains(defaultGroup));
    const QVariant written = settings.value(defaultGroup + QStringLiteral("/columns/size"));

    // A vehicle connects: every cell binds to its facts, and nothing is written.
    Vehicle* vehicle = _fixture.connectScriptedVehicle(MAV_PROTOCOL_CAPABILITY_MAVLINK2);
    QVERIFY(vehicle);
    QTRY_COMPARE_WITH_TIMEOUT(grid.cell(0, 0)->vehicle(), vehicle, 30000);
    QVERIFY(grid.cell(0, 0)->fact());
    QTest::qWait(200);
    settings.sync();
    QVERIFY(!settings.childGroups().contains(userGroup));
    QVERIFY(settings.childGroups().contains(defaultGroup));
    QCOMPARE(settings.value(defaultGroup + QStringLiteral("/columns/size")), written);

    // The vehicle goes: the same.
    QVERIFY(_fixture.disconnectAllAndWaitForVehicles(30000));
    settings.sync();
    QVERIFY(!settings.childGroups().contains(userGroup));

    // The first edit makes the user's layout.
    grid.cell(0, 0)->setFact(QStringLiteral("Vehicle"), QStringLiteral("GroundSpeed"));
    settings.sync();
    QVERIFY(settings.childGroups().contains(userGroup));
    QVERIFY(!settings.childGroups().contains(defaultGroup));
}

QTEST_MAIN(tst_InstrumentValueVehicle)

#include "tst_InstrumentValueVehicle.moc"
