/*
 * Checks the plan's first item, which holds the planned home position together with the speed and
 * camera sections, and the mission items and JSON it produces. Tests build the item on the stack
 * against a fresh plan controller, change it directly or through the controller's vehicle, and
 * then look at signals, coordinates and generated items. A recurring question is who decides the
 * home position: the vehicle, a first guess or the operator. Generated mission items belong to a
 * shared parent object that is emptied after each test.
 */
#include "MissionItem.h"
#include "MissionSettingsItem.h"
#include "PlanMasterController.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"

#include <QJsonArray>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

class TestMissionSettingsItem : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void newItem();
    void speedSectionItems();
    void coordinateSignals();
    void altitudeFactMovesCoordinate();
    void homePositionFollowsVehicle_data();
    void homePositionFollowsVehicle();
    void vehicleHomeKeepsItsAltitude();
    void dirtyRules();

private:
    VehicleTestFixture                      _fixture;
    std::unique_ptr<PlanMasterController>   _master;
    // Owns the items made by appendMissionItems(), so the tests need not delete them.
    QObject                                 _itemParent;
};

void TestMissionSettingsItem::init()
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    _fixture.setUp();
    _master = std::make_unique<PlanMasterController>(_fixture.toolbox());
}

void TestMissionSettingsItem::cleanup()
{
    // Frees the generated items, then the controller, and only then the fixture whose toolbox the
    // controller was given.
    qDeleteAll(_itemParent.children());
    _master.reset();
    _fixture.tearDown();
    // Objects released with deleteLater() are destroyed here, so that they do not linger into the
    // next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestMissionSettingsItem::newItem()
{
    // Being local, the item is destroyed before cleanup() deletes the controller it was given.
    MissionSettingsItem item(_master.get(), false);
    QVERIFY(!item.coordinate().isValid());
    QCOMPARE(item.plannedHomePositionAltitude()->rawValue().toDouble(), 0.0);
    QCOMPARE(item.plannedHomePositionAltitude()->shortDescription(), QStringLiteral("Launch position altitude"));
    QCOMPARE(item.sequenceNumber(), 0);
    // With no section in use the item takes a single sequence number, so first and last are equal.
    QCOMPARE(item.lastSequenceNumber(), 0);
    QVERIFY(item.homePosition());
    QCOMPARE(item.commandName(), QStringLiteral("Mission Start"));
    QCOMPARE(item.abbreviation(), QStringLiteral("Launch"));
    // The second constructor argument is the fly view flag, which shortens "Launch" to "L".
    QCOMPARE(MissionSettingsItem(_master.get(), true).abbreviation(), QStringLiteral("L"));
    QCOMPARE(item.readyForSaveState(), VisualMissionItem::ReadyForSave);

    QList<MissionItem*> items;
    item.appendMissionItems(items, &_itemParent);
    QCOMPARE(items.count(), 1);
    QCOMPARE(items[0]->command(), MAV_CMD_NAV_WAYPOINT);
    QCOMPARE(items[0]->frame(), MAV_FRAME_GLOBAL);
    // Without a valid coordinate, latitude and longitude go out as NaN while the altitude is 0.
    // NaN is unequal even to itself, so QCOMPARE against a NaN constant would not be a plain
    // equality test.
    QVERIFY(qIsNaN(items[0]->param5()));
    QVERIFY(qIsNaN(items[0]->param6()));
    QCOMPARE(items[0]->param7(), 0.0);
    QVERIFY(items[0]->autoContinue());

    // The home item is stored by the mission section, not here.
    QJsonArray saved;
    item.save(saved);
    QVERIFY(saved.isEmpty());

    QString errorString;
    // Loading an empty object succeeds, which fits save() writing nothing for a new item.
    QVERIFY(item.load(QJsonObject(), 0, errorString));
}

// Turning on the flight speed adds a second command behind the home item: starting at 4, home gets
// number 4 and the speed change gets 5.
void TestMissionSettingsItem::speedSectionItems()
{
    MissionSettingsItem item(_master.get(), false);
    item.setSequenceNumber(4);
    QSignalSpy lastSpy(&item, &VisualMissionItem::lastSequenceNumberChanged);
    item.speedSection()->setSpecifyFlightSpeed(true);
    QCOMPARE(item.lastSequenceNumber(), 5);
    // The number of signals is left open; only the last announced value has to be right.
    QVERIFY(!lastSpy.isEmpty());
    QCOMPARE(lastSpy.last().at(0).toInt(), 5);
    QVERIFY(item.dirty());
    QCOMPARE(item.specifiedFlightSpeed(), item.speedSection()->flightSpeed()->rawValue().toDouble());

    QList<MissionItem*> items;
    item.appendMissionItems(items, &_itemParent);
    // Ties the announced range to the real output: 5 - 4 + 1 = 2 items.
    QCOMPARE(items.count(), item.lastSequenceNumber() - item.sequenceNumber() + 1);
    QCOMPARE(items[0]->sequenceNumber(), 4);
    QCOMPARE(items[1]->sequenceNumber(), 5);
    QCOMPARE(items[1]->command(), MAV_CMD_DO_CHANGE_SPEED);

    QJsonArray saved;
    item.save(saved);
    // Two items are generated but only the speed change is saved, as home is stored elsewhere.
    QCOMPARE(saved.count(), 1);
    QCOMPARE(saved[0].toObject()[QStringLiteral("command")].toInt(), int(MAV_CMD_DO_CHANGE_SPEED));
}

void TestMissionSettingsItem::coordinateSignals()
{
    MissionSettingsItem item(_master.get(), false);
    QSignalSpy coordinateSpy(&item, &VisualMissionItem::coordinateChanged);
    QSignalSpy exitSpy(&item, &VisualMissionItem::exitCoordinateChanged);
    item.setCoordinate(QGeoCoordinate(47.1, 8.2, 0));
    // Setting an equal coordinate must stay silent, so both spies still count one signal.
    item.setCoordinate(QGeoCoordinate(47.1, 8.2, 0));
    QCOMPARE(coordinateSpy.count(), 1);
    QCOMPARE(exitSpy.count(), 1);
    item.setHomePositionFromUser(QGeoCoordinate(47.2, 8.3, 0));
    QCOMPARE(item.coordinate(), QGeoCoordinate(47.2, 8.3, 0));
    // Entry and exit are the same point for this item, so whoever moves one must announce both.
    QCOMPARE(item.exitCoordinate(), item.coordinate());
}

void TestMissionSettingsItem::altitudeFactMovesCoordinate()
{
    MissionSettingsItem item(_master.get(), false);
    // Placed before the spies are created, so that they count only what the altitude change
    // causes.
    item.setCoordinate(QGeoCoordinate(47.1, 8.2, 0));

    QSignalSpy coordinateSpy(&item, &VisualMissionItem::coordinateChanged);
    QSignalSpy exitSpy(&item, &VisualMissionItem::exitCoordinateChanged);
    QSignalSpy entrySpy(&item, &VisualMissionItem::amslEntryAltChanged);
    QSignalSpy exitAltSpy(&item, &VisualMissionItem::amslExitAltChanged);
    QSignalSpy minSpy(&item, &ComplexMissionItem::minAMSLAltitudeChanged);
    QSignalSpy maxSpy(&item, &ComplexMissionItem::maxAMSLAltitudeChanged);
    // The altitude lives both in this fact and in the coordinate. Writing 100 to the fact must
    // carry over to the coordinate, with exactly one signal each for coordinate and exit
    // coordinate.
    item.plannedHomePositionAltitude()->setRawValue(100.0);

    QCOMPARE(item.coordinate().altitude(), 100.0);
    QCOMPARE(item.amslEntryAlt(), 100.0);
    QCOMPARE(coordinateSpy.count(), 1);
    QCOMPARE(exitSpy.count(), 1);
    QVERIFY(entrySpy.count() >= 1);
    QVERIFY(exitAltSpy.count() >= 1);
    QVERIFY(minSpy.count() >= 1);
    QVERIFY(maxSpy.count() >= 1);

    QList<MissionItem*> items;
    item.appendMissionItems(items, &_itemParent);
    QCOMPARE(items[0]->param7(), 100.0);
}

// Only one combination holds against the vehicle: a point set by the operator in the plan view.
// The fly view follows the vehicle even then.
void TestMissionSettingsItem::homePositionFollowsVehicle_data()
{
    QTest::addColumn<bool>("flyView");
    QTest::addColumn<int>("placedBefore");     // 0 nothing, 1 a first guess, 2 the operator's point
    QTest::addColumn<bool>("follows");

    QTest::newRow("plan view")                  << false << 0 << true;
    QTest::newRow("plan view, first guess")     << false << 1 << true;
    QTest::newRow("plan view, operator's point") << false << 2 << false;
    QTest::newRow("fly view")                   << true  << 0 << true;
    QTest::newRow("fly view, operator's point") << true  << 2 << true;
}

void TestMissionSettingsItem::homePositionFollowsVehicle()
{
    QFETCH(bool, flyView);
    QFETCH(int, placedBefore);
    QFETCH(bool, follows);

    MissionSettingsItem item(_master.get(), flyView);
    const QGeoCoordinate placed(47.40454, 8.54668, 0);
    if (placedBefore == 1) {
        // A first guess does not count as a choice, so the vehicle's home may still replace it.
        item.setInitialHomePosition(placed);
        QVERIFY(!item.homePositionChosen());
    } else if (placedBefore == 2) {
        // Setting the coordinate directly does count as the operator's choice.
        item.setCoordinate(placed);
        QVERIFY(item.homePositionChosen());
    }
    // The altitude differs from the 0 of the placed point, so the checks below also show that the
    // altitude was taken over.
    const QGeoCoordinate home(47.3977, 8.5456, 488);
    _master->managerVehicle()->setHomePosition(home);
    QCOMPARE(item.coordinate(), follows ? home : placed);
    if (follows) {
        // The altitude goes out with the home item.
        QCOMPARE(item.plannedHomePositionAltitude()->rawValue().toDouble(), 488.0);
        QList<MissionItem*> items;
        item.appendMissionItems(items, &_itemParent);
        QCOMPARE(items[0]->param5(), home.latitude());
        QCOMPARE(items[0]->param7(), 488.0);
    }
}

// Covers the order of precedence for the altitude: the vehicle's home beats the terrain value, and
// a typed altitude beats later vehicle homes.
void TestMissionSettingsItem::vehicleHomeKeepsItsAltitude()
{
    MissionSettingsItem item(_master.get(), false);
    _master->managerVehicle()->setHomePosition(QGeoCoordinate(47.3977, 8.5456, 488));
    // The terrain model does not overrule the vehicle's own home altitude ...
    emit item.terrainAltitudeChanged(470.0);
    // Stays at 488 rather than dropping to the terrain's 470.
    QCOMPARE(item.coordinate().altitude(), 488.0);
    QVERIFY(!item.homePositionChosen());

    // ... but the operator's typed altitude holds against the vehicle's next home.
    item.plannedHomePositionAltitude()->setRawValue(500.0);
    // Typing just the altitude marks the whole position as chosen, latitude and longitude
    // included.
    QVERIFY(item.homePositionChosen());
    _master->managerVehicle()->setHomePosition(QGeoCoordinate(47.3978, 8.5457, 489));
    // The result combines the first home's latitude and longitude with the typed 500; nothing of
    // the second home gets in.
    QCOMPARE(item.coordinate(), QGeoCoordinate(47.3977, 8.5456, 500));
}

void TestMissionSettingsItem::dirtyRules()
{
    MissionSettingsItem item(_master.get(), false);
    // A change inside a section has to make the owning item dirty as well, or the edit would go
    // unnoticed at the item level.
    item.cameraSection()->setSpecifyGimbal(true);
    QVERIFY(item.dirty());
    QVERIFY(item.cameraSection()->dirty());

    // Setting it leaves the sections alone; clearing it clears them.
    item.setDirty(true);
    QVERIFY(item.cameraSection()->dirty());
    // Clearing goes downwards: if a section kept its flag, it would still report changes under a
    // clean item.
    item.setDirty(false);
    QVERIFY(!item.dirty());
    QVERIFY(!item.cameraSection()->dirty());
    QVERIFY(!item.speedSection()->dirty());
    QCOMPARE(item.specifiedGimbalYaw(), item.cameraSection()->specifiedGimbalYaw());
}

QTEST_MAIN(TestMissionSettingsItem)
#include "tst_MissionSettingsItem.moc"
