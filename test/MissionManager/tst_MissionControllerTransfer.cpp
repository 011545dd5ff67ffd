/*
 * Runs a plan's download, upload, removal and fly view tracking against a mock vehicle. A typical
 * test fills the mock server through _connect, starts a master through _newMaster, waits until the
 * controller holds the downloaded items, then acts and compares rows, numbers, dirty state and
 * what the server received. The order matters: with a vehicle already active, starting the master
 * brings the download, while the offline tests start the master first. The plan counts its
 * settings item as number 0, so ArduPilot's numbers match the plan's and PX4's are one lower; much
 * of the expected data follows from that.
 */
#include "AppSettings.h"
#include "CameraSection.h"
#include "FixedWingLandingComplexItem.h"
#include "MissionController.h"
#include "MissionItem.h"
#include "MissionManager.h"
#include "MissionSettingsItem.h"
#include "MockMissionServer.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "PlanItemTestSupport.h"
#include "PlanMasterController.h"
#include "PlanTestVehicle.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "SimpleMissionItem.h"
#include "SurveyComplexItem.h"
#include "CameraCalc.h"
#include "VyrMapPolygon.h"
#include "TakeoffMissionItem.h"
#include "ToolboxTestFixture.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"
#include "VyrToolbox.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

using Item = MockMissionServer::Item;

// Builds a position record with latitude and longitude in degrees times 1e7, as the integer frame
// carries them. The cast cuts off rather than rounds, so a product just under a whole number loses
// one unit, about a centimetre on the ground. Position checks on such records therefore need a
// small tolerance.
Item missionItem(int seq, uint16_t command, double lat, double lon, float alt, float param1 = 0)
{
    return MockMissionServer::makeItem(MAV_MISSION_TYPE_MISSION, seq, command, MAV_FRAME_GLOBAL_RELATIVE_ALT_INT,
                                       param1, 0, 0, 0, static_cast<int32_t>(lat * 1e7), static_cast<int32_t>(lon * 1e7), alt);
}

/// What a vehicle holds: item 0 at the home position, a takeoff, two waypoints, a speed change
/// and a return to launch.
QList<Item> vehicleMission()
{
    // Sequence numbers equal list positions, so a test that replaces an entry must keep its
    // number, as homeAtZeroLeftUnset does with entry 0.
    return {
        missionItem(0, MAV_CMD_NAV_WAYPOINT, 47.40, 8.50, 0),
        missionItem(1, MAV_CMD_NAV_TAKEOFF, 47.40, 8.50, 30),
        missionItem(2, MAV_CMD_NAV_WAYPOINT, 47.41, 8.50, 30),
        MockMissionServer::makeItem(MAV_MISSION_TYPE_MISSION, 3, MAV_CMD_DO_CHANGE_SPEED, MAV_FRAME_MISSION,
                                    1 /* ground speed */, 7.5f, -1, 0, 0, 0, 0),
        missionItem(4, MAV_CMD_NAV_WAYPOINT, 47.42, 8.51, 40),
        missionItem(5, MAV_CMD_NAV_RETURN_TO_LAUNCH, 0, 0, 0),
    };
}

// Row 0 is the settings item, so the first mission item is at row 1.
VisualMissionItem* item(MissionController* mission, int row)
{
    return mission->visualItems()->value<VisualMissionItem*>(row);
}

// Lists the command of each row after the settings item, for comparing a whole plan at once.
// Records folded into another item do not show: six records on an ArduPilot vehicle give just 22,
// 16, 16, 20.
QList<int> commands(MissionController* mission)
{
    QList<int> result;
    for (int i = 1; i < mission->visualItems()->count(); i++) {
        auto* simple = mission->visualItems()->value<SimpleMissionItem*>(i);
        // A row that is not a simple item, such as a survey, gives -1, which is no command number
        // and so cannot pass for one.
        result.append(simple ? simple->command() : -1);
    }
    return result;
}

} // namespace

// Qt Test runs init() and cleanup() around every test and every data row, so each row begins with
// a new fixture and with no vehicle or master.
class TestMissionControllerTransfer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void downloadNumbering_data();
    void downloadNumbering();
    void homeAtZeroLeftUnset();
    void unrequestedDownloadKeepsPlan();
    void uploadClearsDirtyOnlyOnSuccess_data();
    void uploadClearsDirtyOnlyOnSuccess();
    void settingsItemAloneSendsEmptyMission();
    void uploadedHomeSlot_data();
    void uploadedHomeSlot();
    void notReadyItemsAreNotSent_data();
    void notReadyItemsAreNotSent();
    void scanItemsKeepNumbersAndUploadWhole();
    void refusedWhileOfflineOrBusy();
    void removeAllFromVehicleClearsPlan();
    void flyViewCurrentItem_data();
    void flyViewCurrentItem();
    void resumeIndex();
    void landingPatternCurrentAndFinished_data();
    void landingPatternCurrentAndFinished();
    void sendPreCheck();

private:
    bool _connect(MAV_AUTOPILOT autopilot, const QList<Item>& mission, MAV_TYPE vehicleType = MAV_TYPE_QUADROTOR);
    PlanMasterController* _newMaster(bool flyView);

    // Supplies the toolbox, clock and vehicle manager that the vehicle and the master are built
    // on, so it must be torn down after both.
    VehicleTestFixture                      _fixture;
    // Created after the fixture is set up and released after it is torn down, so it is there for
    // as long as a vehicle or a master is.
    std::unique_ptr<FakeTerrainAnswerSource> _terrain;
    // Null until _connect runs; the offline tests rely on that.
    std::unique_ptr<PlanTestVehicle>        _vehicle;
    // Owns the master whose raw pointer _newMaster hands out. Controllers fetched from it are gone
    // once this is reset.
    std::unique_ptr<PlanMasterController>   _master;
};

void TestMissionControllerTransfer::initTestCase()
{
    ToolboxTestFixture::initTestProcess(QStringLiteral("MissionControllerTransferTest"));
}

void TestMissionControllerTransfer::init()
{
    // Only debug output is switched off. Warnings must stay on, because refusedWhileOfflineOrBusy
    // expects certain warnings and fails when they do not come.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    _fixture.setUp();
    _terrain = std::make_unique<FakeTerrainAnswerSource>();
}

void TestMissionControllerTransfer::cleanup()
{
    // Takes things down in reverse order of dependence: the master works with the vehicle and the
    // toolbox, and the vehicle was built on the fixture.
    _master.reset();
    _vehicle.reset();
    _fixture.tearDown();
    _terrain.reset();
    // Objects released with deleteLater() wait for an event loop, which is not running here.
    // Flushing them now keeps them from living on into the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Connects a mock vehicle that already holds the given mission, and waits up to 5 seconds for the
// manager to make it the active one. Returns false when no vehicle comes up or another stays
// active, so callers wrap it in QVERIFY.
bool TestMissionControllerTransfer::_connect(MAV_AUTOPILOT autopilot, const QList<Item>& mission, MAV_TYPE vehicleType)
{
    _vehicle = std::make_unique<PlanTestVehicle>(_fixture, _fixture.clock, autopilot, vehicleType);
    // The mission is in place before the link comes up, so the first download already finds it.
    _vehicle->server()->setItems(MAV_MISSION_TYPE_MISSION, mission);
    Vehicle* vehicle = _vehicle->connect();
    return vehicle && QTest::qWaitFor([this, vehicle] { return _fixture.manager()->activeVehicle() == vehicle; }, 5000);
}

// Starts a plan for the edit view or the fly view. The pointer stays owned by _master and is valid
// until the next call or cleanup(). On a second call the new master is built before the old one is
// released, so a test that needs the old one gone first must reset _master itself.
PlanMasterController* TestMissionControllerTransfer::_newMaster(bool flyView)
{
    _master = std::make_unique<PlanMasterController>(_fixture.toolbox());
    // The view is chosen before start(), so the master starts up already knowing it.
    _master->setFlyView(flyView);
    _master->start();
    return _master.get();
}

void TestMissionControllerTransfer::downloadNumbering_data()
{
    QTest::addColumn<int>("autopilot");
    QTest::addColumn<QList<int>>("expectedCommands");
    QTest::addColumn<bool>("homeFromVehicle");

    // ArduPilot keeps the home position as item 0; PX4 numbers the mission from its first item.
    QTest::newRow("ArduPilot") << int(MAV_AUTOPILOT_ARDUPILOTMEGA) << QList<int>({ 22, 16, 16, 20 }) << true;
    // Item 0 is an ordinary waypoint here, hence the extra 16 in front and no home taken from the
    // vehicle.
    QTest::newRow("PX4") << int(MAV_AUTOPILOT_PX4) << QList<int>({ 16, 22, 16, 16, 20 }) << false;
}

// Checks how the same six records become plan rows on either firmware. The test never asks for the
// download; starting the master with a vehicle active is enough.
void TestMissionControllerTransfer::downloadNumbering()
{
    QFETCH(int, autopilot);
    QFETCH(QList<int>, expectedCommands);
    QFETCH(bool, homeFromVehicle);

    QVERIFY(_connect(static_cast<MAV_AUTOPILOT>(autopilot), vehicleMission()));
    MissionController* mission = _newMaster(false)->missionController();
    QTRY_VERIFY(mission->containsItems());

    // Six on both firmwares, as it counts the vehicle's records, although the plan has five rows
    // for ArduPilot and six for PX4, settings item included.
    QCOMPARE(mission->missionItemCount(), 6);
    // The speed change folds into the waypoint before it.
    QCOMPARE(commands(mission), expectedCommands);
    // On PX4 the waypoint made from item 0 comes first and pushes the takeoff from row 1 to row 2.
    auto* takeoff = qobject_cast<TakeoffMissionItem*>(item(mission, homeFromVehicle ? 1 : 2));
    QVERIFY(takeoff);
    QCOMPARE(mission->takeoffMissionItem(), takeoff);
    // A takeoff that came from a vehicle already has its place, so it must not ask the operator to
    // set it up.
    QVERIFY(!takeoff->wizardMode());
    const int speedRow = homeFromVehicle ? 2 : 3;
    QCOMPARE(item(mission, speedRow)->specifiedFlightSpeed(), 7.5);
    if (homeFromVehicle) {
        // The 0.1 m allowance covers the step through integer degrees, which can shift the
        // position by about a centimetre.
        QVERIFY(mission->plannedHomePosition().distanceTo(QGeoCoordinate(47.40, 8.50)) < 0.1);
    }
    // Numbers stay gap free; the waypoint with its speed section holds two.
    int expected = 0;
    // Each row must start right after the last number of the row before. ArduPilot's rows hold 0,
    // 1, 2 to 3, 4 and 5; PX4's hold 0, 1, 2, 3 to 4, 5 and 6.
    for (int row = 0; row < mission->visualItems()->count(); row++) {
        QCOMPARE(item(mission, row)->sequenceNumber(), expected);
        expected = item(mission, row)->lastSequenceNumber() + 1;
    }
    QCOMPARE(item(mission, speedRow)->lastSequenceNumber(), item(mission, speedRow)->sequenceNumber() + 1);
    QVERIFY(!mission->dirty());
}

// A home record at latitude and longitude 0 means that the vehicle has no home yet, and it must
// not place the plan's home in the ocean.
void TestMissionControllerTransfer::homeAtZeroLeftUnset()
{
    QList<Item> mission = vehicleMission();
    mission[0] = missionItem(0, MAV_CMD_NAV_WAYPOINT, 0, 0, 0);
    QVERIFY(_connect(MAV_AUTOPILOT_ARDUPILOTMEGA, mission));
    MissionController* controller = _newMaster(false)->missionController();
    QTRY_VERIFY(controller->containsItems());
    // Settings item plus four: record 0 is still used up as the home slot and does not turn into a
    // waypoint.
    QCOMPARE(controller->visualItems()->count(), 5);
    // Not at 0, 0: the plan view puts it beside the first waypoint instead.
    const QGeoCoordinate home = controller->plannedHomePosition();
    QVERIFY(home.isValid());
    // The guess lies about 30 m from the waypoint at 47.41, not from the takeoff at 47.40, which
    // is over a kilometre away.
    QVERIFY(std::fabs(home.distanceTo(QGeoCoordinate(47.41, 8.50)) - 30.0) < 1.0);
}

void TestMissionControllerTransfer::unrequestedDownloadKeepsPlan()
{
    QVERIFY(_connect(MAV_AUTOPILOT_PX4, vehicleMission()));
    PlanMasterController* master = _newMaster(false);
    MissionController* mission = master->missionController();
    // The first download has to be finished before the plan is edited, or its arrival would
    // replace the edits.
    QTRY_VERIFY(mission->containsItems());

    // A plan of the operator's own.
    mission->removeAll();
    // An index of -1 adds the item at the end, so the plan is now the settings item and this
    // waypoint.
    mission->insertSimpleMissionItem(QGeoCoordinate(46.0, 7.0, 50), -1);
    QCOMPARE(mission->visualItems()->count(), 2);

    // A download this controller did not ask for leaves the plan alone ...
    Vehicle* vehicle = _fixture.manager()->activeVehicle();
    // Attached after the first download, so it counts only what follows.
    QSignalSpy newItems(mission, &MissionController::newItemsFromVehicle);
    vehicle->missionManager()->loadFromVehicle();
    // The manager must be idle before the signal count means anything; during the transfer it
    // would be 0 in any case.
    QVERIFY(_vehicle->runUntil([vehicle] { return !vehicle->missionManager()->inProgress(); }));
    QCOMPARE(newItems.count(), 0);
    QCOMPARE(mission->visualItems()->count(), 2);

    // ... one it asked for replaces it, and the edited plan's dirty state goes with it: those
    // who show that state are told the plan is now the vehicle's.
    QVERIFY(mission->dirty());
    QSignalSpy dirtyChanges(mission, &MissionController::dirtyChanged);
    mission->loadFromVehicle();
    // The flag is up as soon as the call returns, before any reply from the vehicle has been
    // handled.
    QVERIFY(mission->syncInProgress());
    QVERIFY(_vehicle->runUntil([&] { return newItems.count() == 1; }));
    QCOMPARE(mission->visualItems()->count(), 6);
    QVERIFY(!mission->syncInProgress());
    QVERIFY(!mission->dirty());
    QVERIFY(!dirtyChanges.isEmpty());
    // Other changes may be announced on the way, so only the last value counts: it must leave
    // listeners with a plan that is not dirty.
    QCOMPARE(dirtyChanges.last().first().toBool(), false);
}

void TestMissionControllerTransfer::uploadClearsDirtyOnlyOnSuccess_data()
{
    QTest::addColumn<int>("autopilot");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("vehicleItems");     // items on the vehicle after a good upload

    // Two waypoints plus the home slot that ArduPilot keeps as item 0 make three; PX4 gets the two
    // waypoints alone.
    QTest::newRow("ArduPilot accepted") << int(MAV_AUTOPILOT_ARDUPILOTMEGA) << int(MAV_MISSION_ACCEPTED) << 3;
    QTest::newRow("PX4 accepted") << int(MAV_AUTOPILOT_PX4) << int(MAV_MISSION_ACCEPTED) << 2;
    // The -1 is a filler, as the item count is compared only after an accepted upload.
    QTest::newRow("PX4 refused") << int(MAV_AUTOPILOT_PX4) << int(MAV_MISSION_ERROR) << -1;
}

// The dirty flag may fall only when the vehicle confirms the upload. If it fell on sending, a
// refused plan would look as if it were on the vehicle.
void TestMissionControllerTransfer::uploadClearsDirtyOnlyOnSuccess()
{
    QFETCH(int, autopilot);
    QFETCH(int, result);
    QFETCH(int, vehicleItems);

    QVERIFY(_connect(static_cast<MAV_AUTOPILOT>(autopilot), {}));
    MissionController* mission = _newMaster(false)->missionController();
    mission->insertSimpleMissionItem(QGeoCoordinate(47.41, 8.50, 30), -1);
    mission->insertSimpleMissionItem(QGeoCoordinate(47.42, 8.51, 30), -1);
    QVERIFY(mission->dirty());

    _vehicle->server()->setUploadResult(static_cast<MAV_MISSION_RESULT>(result));
    QSignalSpy sent(_fixture.manager()->activeVehicle()->missionManager(), &PlanManager::sendComplete);
    mission->sendToVehicle();
    // Nothing is confirmed yet.
    QVERIFY(mission->dirty());
    QVERIFY(_vehicle->runUntil([&] { return sent.count() == 1; }));

    const bool accepted = result == MAV_MISSION_ACCEPTED;
    // The signal's argument is an error flag, so an accepted upload carries false. It must agree
    // with the dirty flag: the refused row ends with both true.
    QCOMPARE(sent.first().first().toBool(), !accepted);
    QCOMPARE(mission->dirty(), !accepted);
    if (accepted) {
        const QList<Item> onVehicle = _vehicle->server()->items(MAV_MISSION_TYPE_MISSION);
        QCOMPARE(onVehicle.count(), vehicleItems);
        // The last record is the second waypoint on either firmware, so its latitude of 47.42
        // degrees arrives as 474200000.
        QCOMPARE(onVehicle.last().x, 474200000);
    }
}

// A plan with nothing but its settings item must empty the vehicle. Not even ArduPilot's home slot
// is sent then.
void TestMissionControllerTransfer::settingsItemAloneSendsEmptyMission()
{
    QVERIFY(_connect(MAV_AUTOPILOT_ARDUPILOTMEGA, vehicleMission()));
    MissionController* mission = _newMaster(false)->missionController();
    QTRY_VERIFY(mission->containsItems());
    mission->removeAll();
    // Sections of the settings item alone are never sent.
    mission->settingsItem()->cameraSection()->setSpecifyGimbal(true);

    QSignalSpy sent(_fixture.manager()->activeVehicle()->missionManager(), &PlanManager::sendComplete);
    mission->sendToVehicle();
    QVERIFY(_vehicle->runUntil([&] { return sent.count() == 1; }));
    // The vehicle began with six items, so an empty list shows that the upload really replaced
    // them.
    QVERIFY(_vehicle->server()->items(MAV_MISSION_TYPE_MISSION).isEmpty());
}

void TestMissionControllerTransfer::uploadedHomeSlot_data()
{
    QTest::addColumn<bool>("vehicleHome");
    QTest::addColumn<bool>("operatorPlaced");
    QTest::addColumn<QGeoCoordinate>("homeSlot");

    const QGeoCoordinate vehicleHome(47.3977, 8.5456, 488);
    const QGeoCoordinate placed(47.40454, 8.54668, 0);
    QTest::newRow("vehicle home") << true << false << vehicleHome;
    QTest::newRow("no home known: empty slot") << false << false << QGeoCoordinate(0, 0, 0);
    // Both positions are known here and the operator's must win. Its altitude of 0 differs from
    // the vehicle's 488, so a slot that mixed the two would be caught.
    QTest::newRow("operator's launch point") << true << true << placed;
}

// ArduPilot keeps the mission's home in item 0: it carries the vehicle's home, or a launch point
// the operator placed, never the first guess beside the first waypoint.
void TestMissionControllerTransfer::uploadedHomeSlot()
{
    QFETCH(bool, vehicleHome);
    QFETCH(bool, operatorPlaced);
    QFETCH(QGeoCoordinate, homeSlot);

    QVERIFY(_connect(MAV_AUTOPILOT_ARDUPILOTMEGA, {}));
    Vehicle* vehicle = _fixture.manager()->activeVehicle();
    MissionController* mission = _newMaster(false)->missionController();
    if (vehicleHome) {
        // The home arrives while the plan view is open.
        vehicle->setHomePosition(QGeoCoordinate(47.3977, 8.5456, 488));
        // The plan follows the vehicle's home at once, without turning the event loop.
        QCOMPARE(mission->plannedHomePosition(), QGeoCoordinate(47.3977, 8.5456, 488));
    }
    mission->insertSimpleMissionItem(QGeoCoordinate(47.41, 8.50, 30), -1);
    mission->insertSimpleMissionItem(QGeoCoordinate(47.42, 8.51, 30), -1);
    if (operatorPlaced) {
        mission->settingsItem()->setCoordinate(QGeoCoordinate(47.40454, 8.54668, 0));
        // The altitude is a fact of its own and is set as well, because the z of item 0 is
        // compared with 0 below.
        mission->settingsItem()->plannedHomePositionAltitude()->setRawValue(0.0);
    }

    QSignalSpy sent(vehicle->missionManager(), &PlanManager::sendComplete);
    mission->sendToVehicle();
    QVERIFY(_vehicle->runUntil([&] { return sent.count() == 1; }));
    const QList<Item> onVehicle = _vehicle->server()->items(MAV_MISSION_TYPE_MISSION);
    // The slot is present even when no home is known; it is then filled with zeros so that the
    // waypoints keep numbers 1 and 2.
    QCOMPARE(onVehicle.count(), 3);
    // Rounding instead of cutting gives the exact integer, for example 473977000 for 47.3977.
    QCOMPARE(onVehicle[0].x, qRound(homeSlot.latitude() * 1e7));
    QCOMPARE(onVehicle[0].y, qRound(homeSlot.longitude() * 1e7));
    QCOMPARE(double(onVehicle[0].z), homeSlot.altitude());
}

void TestMissionControllerTransfer::notReadyItemsAreNotSent_data()
{
    QTest::addColumn<bool>("terrain");
    QTest::newRow("altitude waits for terrain") << true;
    QTest::newRow("item not set up") << false;
}

// A plan with an unfinished item must be refused before anything goes out, with the operator told
// and the plan still dirty. The two rows make the same waypoint unfinished in different ways.
void TestMissionControllerTransfer::notReadyItemsAreNotSent()
{
    QFETCH(bool, terrain);

    QVERIFY(_connect(MAV_AUTOPILOT_PX4, vehicleMission()));
    PlanMasterController* master = _newMaster(false);
    MissionController* mission = master->missionController();
    QTRY_VERIFY(mission->containsItems());
    // Row 3 on PX4 is the waypoint at 47.41, after the settings item, the waypoint from item 0 and
    // the takeoff.
    auto* waypoint = qobject_cast<SimpleMissionItem*>(item(mission, 3));
    QVERIFY(waypoint);
    if (terrain) {
        // Param 7 is the altitude. NaN is how an altitude that has not arrived yet looks to the
        // plan.
        waypoint->missionItem().setParam7(qQNaN());
    } else {
        waypoint->setWizardMode(true);
    }
    QVERIFY(mission->readyForSaveState() != VisualMissionItem::ReadyForSave);
    master->setDirty(true);

    QSignalSpy refused(mission, &MissionController::sendToVehicleRefused);
    QSignalSpy started(_fixture.manager()->activeVehicle()->missionManager(), &PlanManager::inProgressChanged);
    // Clears what connecting may have reported, so that the single message expected below comes
    // from the refused upload.
    _fixture.feedback.clear();
    // In the MAVLink mission protocol an upload opens with a count message, so an unchanged number
    // shows that none was begun.
    const int countsBefore = _vehicle->server()->countsReceived();
    master->sendToVehicle();
    QCOMPARE(refused.count(), 1);
    QCOMPARE(started.count(), 0);
    // The operator is told, and the plan is not shown as being on the vehicle.
    QCOMPARE(_fixture.feedback.messages.count(), 1);
    QVERIFY(master->dirty());
    QVERIFY(!master->syncInProgress());
    // The condition is never true, so this simply runs to its limit and gives a late upload the
    // chance to show up. The result is false by design and not looked at.
    _vehicle->runUntil([] { return false; }, 5);
    QCOMPARE(_vehicle->server()->countsReceived(), countsBefore);
}

// Follows survey patterns through numbering, refusal and upload. The rows are settings, waypoint,
// survey, second survey and waypoint, until the second survey is removed.
void TestMissionControllerTransfer::scanItemsKeepNumbersAndUploadWhole()
{
    QVERIFY(_connect(MAV_AUTOPILOT_PX4, {}));
    PlanMasterController* master = _newMaster(false);
    MissionController* mission = master->missionController();
    const QGeoCoordinate corner(47.40, 8.50);
    mission->insertSimpleMissionItem(QGeoCoordinate(47.399, 8.50, 30), -1);
    auto* survey = qobject_cast<SurveyComplexItem*>(mission->insertComplexMissionItem(mission->surveyComplexItemName(), corner, -1));
    QVERIFY(survey);
    // No area drawn yet, and a second pattern after it: every item has a number of its own.
    survey->surveyAreaPolygon()->clear();
    auto* empty = qobject_cast<SurveyComplexItem*>(mission->insertComplexMissionItem(mission->surveyComplexItemName(), corner, -1));
    QVERIFY(empty);
    empty->surveyAreaPolygon()->clear();
    mission->insertSimpleMissionItem(QGeoCoordinate(47.401, 8.51, 30), -1);
    // Checks that the items' number ranges rise and never overlap. Starting from -1 lets the
    // settings item hold 0, and the strict comparison makes even a pattern without an area take a
    // number. A failed check leaves only the lambda, but Qt still records it.
    auto checkNumbers = [mission]() {
        int previousLast = -1;
        for (int row = 0; row < mission->visualItems()->count(); row++) {
            VisualMissionItem* visual = item(mission, row);
            QVERIFY2(visual->sequenceNumber() > previousLast, qPrintable(QString::number(row)));
            QVERIFY(visual->lastSequenceNumber() >= visual->sequenceNumber());
            previousLast = visual->lastSequenceNumber();
        }
    };
    checkNumbers();

    // An empty pattern is not sent: the operator is told which one.
    QSignalSpy refused(mission, &MissionController::sendToVehicleRefused);
    mission->sendToVehicle();
    QCOMPARE(refused.count(), 1);
    // Both patterns are empty; the message must name the first one, by its sequence number.
    QVERIFY2(refused.first().first().toString().contains(QStringLiteral("Item %1").arg(survey->sequenceNumber())),
             qPrintable(refused.first().first().toString()));

    // A terrain-frame area is sent whole, without waiting for any height.
    QCOMPARE(item(mission, 3), static_cast<VisualMissionItem*>(empty));
    mission->removeVisualItem(3);
    survey->cameraCalc()->setDistanceMode(TarvelinQmlGlobal::AltitudeModeTerrainFrame);
    // A square with sides of 150 m: from the corner to the east, then north, then back above the
    // corner.
    survey->surveyAreaPolygon()->appendVertices({ corner, corner.atDistanceAndAzimuth(150, 90),
                                                  corner.atDistanceAndAzimuth(150, 90).atDistanceAndAzimuth(150, 0),
                                                  corner.atDistanceAndAzimuth(150, 0) });
    // Checked again because the survey now spans many numbers and the waypoint after it must have
    // moved up.
    checkNumbers();
    QCOMPARE(mission->readyForSaveState(), int(VisualMissionItem::ReadyForSave));
    // Passed along as the parent of the generated records, so that they are released with it at
    // the end of the test.
    QObject parent;
    QList<MissionItem*> generated;
    survey->appendMissionItems(generated, &parent);
    QVERIFY(generated.count() > 4);
    // The range that the survey claims must be exactly as long as the list of records it produces,
    // or the items behind it would be numbered wrongly.
    QCOMPARE(survey->lastSequenceNumber() - survey->sequenceNumber() + 1, generated.count());

    QSignalSpy sent(_fixture.manager()->activeVehicle()->missionManager(), &PlanManager::sendComplete);
    mission->sendToVehicle();
    QVERIFY(_vehicle->runUntil([&] { return sent.count() == 1; }));
    QCOMPARE(sent.first().first().toBool(), false);
    const QList<Item> onVehicle = _vehicle->server()->items(MAV_MISSION_TYPE_MISSION);
    QStringList sentCommands;
    for (const Item& sentItem : onVehicle) {
        sentCommands << QString::number(sentItem.command);
    }
    // Every record of every item, numbered as the items are (the vehicle does not keep home);
    // the pattern's own records run unbroken from its number on.
    const int lastRow = mission->visualItems()->count() - 1;
    // The plan numbers its records from 1 after the settings item, so the highest number equals
    // the count on a vehicle that stores no home.
    QVERIFY2(onVehicle.count() == item(mission, lastRow)->lastSequenceNumber(), qPrintable(sentCommands.join(' ')));
    for (int i = 0; i < generated.count(); i++) {
        // One less than the plan's number, because the vehicle's list starts at 0: an item
        // numbered 2 is found at index 1.
        QCOMPARE(int(onVehicle[survey->sequenceNumber() - 1 + i].command), int(generated[i]->command()));
    }
    int terrainWaypoints = 0;
    for (const Item& sentItem : onVehicle) {
        // Each comparison adds 0 or 1. Both spellings of the terrain frame count, integer and
        // plain.
        terrainWaypoints += sentItem.frame == MAV_FRAME_GLOBAL_TERRAIN_ALT_INT || sentItem.frame == MAV_FRAME_GLOBAL_TERRAIN_ALT;
    }
    QVERIFY(terrainWaypoints >= 4);
}

// Each of the three transfers must do nothing but warn, first without a vehicle and then while
// another transfer runs.
void TestMissionControllerTransfer::refusedWhileOfflineOrBusy()
{
    MissionController* mission = _newMaster(false)->missionController();
    // Names the warning expected from the next call, so it has to come before that call. The test
    // fails if the warning does not appear.
    QTest::ignoreMessage(QtWarningMsg, "MissionControllerLog::loadFromVehicle called while offline");
    mission->loadFromVehicle();
    QTest::ignoreMessage(QtWarningMsg, "MissionControllerLog::sendToVehicle called while offline");
    mission->sendToVehicle();
    QTest::ignoreMessage(QtWarningMsg, "MissionControllerLog::removeAllFromVehicle called while offline");
    mission->removeAllFromVehicle();
    // The offline master is released before the vehicle connects, so that it takes no part in the
    // second half.
    _master.reset();

    QVERIFY(_connect(MAV_AUTOPILOT_PX4, vehicleMission()));
    mission = _newMaster(false)->missionController();
    QTRY_VERIFY(mission->containsItems());
    // Starts the transfer that keeps the controller busy. No event loop turns between here and the
    // wait below, so it cannot finish while the three calls are tried.
    mission->loadFromVehicle();
    QVERIFY(mission->syncInProgress());
    QTest::ignoreMessage(QtWarningMsg, "MissionControllerLog::sendToVehicle called while syncInProgress");
    mission->sendToVehicle();
    QTest::ignoreMessage(QtWarningMsg, "MissionControllerLog::loadFromVehicle called while syncInProgress");
    mission->loadFromVehicle();
    QTest::ignoreMessage(QtWarningMsg, "MissionControllerLog::removeAllFromVehicle called while syncInProgress");
    mission->removeAllFromVehicle();
    QVERIFY(_vehicle->runUntil([mission] { return !mission->syncInProgress(); }));
    // The refused removal must not have reached the vehicle.
    QCOMPARE(_vehicle->server()->clearAllRequests(), 0);
}

void TestMissionControllerTransfer::removeAllFromVehicleClearsPlan()
{
    QVERIFY(_connect(MAV_AUTOPILOT_PX4, vehicleMission()));
    MissionController* mission = _newMaster(false)->missionController();
    QTRY_VERIFY(mission->containsItems());

    QSignalSpy newItems(mission, &MissionController::newItemsFromVehicle);
    mission->removeAllFromVehicle();
    // A finished removal is announced with the same signal as a download, as the plan again
    // mirrors the vehicle.
    QVERIFY(_vehicle->runUntil([&] { return newItems.count() == 1; }));
    QCOMPARE(_vehicle->server()->clearAllRequests(), 1);
    // The settings item stays even in an empty plan.
    QCOMPARE(mission->visualItems()->count(), 1);
    QVERIFY(!mission->containsItems());
}

void TestMissionControllerTransfer::flyViewCurrentItem_data()
{
    QTest::addColumn<int>("autopilot");
    QTest::addColumn<int>("currentRow");
    // The vehicle reports item 3 in both rows. ArduPilot's item 0 is the settings row, so 3 is row
    // 3; on PX4 item 0 is row 1, which makes it row 4.
    QTest::newRow("ArduPilot: vehicle numbers with home") << int(MAV_AUTOPILOT_ARDUPILOTMEGA) << 3;
    QTest::newRow("PX4: vehicle numbers without home") << int(MAV_AUTOPILOT_PX4) << 4;
}

void TestMissionControllerTransfer::flyViewCurrentItem()
{
    QFETCH(int, autopilot);
    QFETCH(int, currentRow);
    QList<Item> waypoints;
    // Plain waypoints take one record each, so row and record numbers differ only by the home
    // slot.
    for (int i = 0; i < 6; i++) {
        waypoints.append(missionItem(i, MAV_CMD_NAV_WAYPOINT, 47.40 + i * 0.01, 8.50, 30));
    }
    QVERIFY(_connect(static_cast<MAV_AUTOPILOT>(autopilot), waypoints));
    MissionController* mission = _newMaster(true)->missionController();
    QTRY_VERIFY(mission->containsItems());

    QSignalSpy currentSpy(mission, &MissionController::currentMissionIndexChanged);
    _vehicle->server()->sendMissionCurrent(3);
    QTRY_COMPARE(currentSpy.count(), 1);
    QCOMPARE(mission->currentMissionIndex(), currentRow);
    for (int row = 0; row < mission->visualItems()->count(); row++) {
        // Every row is checked, so a second row marked as current would fail as well.
        QCOMPARE(item(mission, row)->isCurrentItem(), row == currentRow);
    }
}

void TestMissionControllerTransfer::resumeIndex()
{
    QList<Item> waypoints;
    for (int i = 0; i < 9; i++) {
        waypoints.append(missionItem(i, MAV_CMD_NAV_WAYPOINT, 47.40 + i * 0.01, 8.50, 30));
    }
    QVERIFY(_connect(MAV_AUTOPILOT_ARDUPILOTMEGA, waypoints));
    MissionController* mission = _newMaster(true)->missionController();
    QTRY_VERIFY(mission->containsItems());
    // 0 means that there is nothing to resume.
    QCOMPARE(mission->resumeMissionIndex(), 0);

    // The vehicle flies item 5 of 8 in its mission mode ("Auto").
    Vehicle* vehicle = _fixture.manager()->activeVehicle();
    QSignalSpy resumeSpy(mission, &MissionController::resumeMissionIndexChanged);
    _vehicle->server()->sendMissionCurrent(5);
    // Waits until the position is known, so the heartbeat that follows finds item 5 as the current
    // one.
    QTRY_COMPARE(vehicle->missionManager()->currentIndex(), 5);
    _vehicle->peer()->sendHeartbeat(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, 3 /* Auto */);
    QTRY_COMPARE(resumeSpy.count(), 1);
    // The mission resumes one item before the one being flown, here 4 for 5, so that the leg
    // towards item 5 is flown again.
    QCOMPARE(mission->resumeMissionIndex(), 4);

    // At the last item there is nothing to resume.
    _vehicle->server()->sendMissionCurrent(8);
    QTRY_COMPARE(vehicle->missionManager()->currentIndex(), 8);
    _vehicle->peer()->sendHeartbeat(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, 3 /* Auto */);
    QTRY_COMPARE(resumeSpy.count(), 2);
    QCOMPARE(mission->resumeMissionIndex(), 0);
}

void TestMissionControllerTransfer::landingPatternCurrentAndFinished_data()
{
    QTest::addColumn<int>("autopilot");
    QTest::addColumn<int>("vehicleCurrent");    // the vehicle's own numbering
    QTest::addColumn<int>("currentRow");
    QTest::addColumn<int>("resumeIndex");

    // Rows: settings, takeoff, two waypoints, the landing pattern (land start, loiter down, land).
    // ArduPilot numbers with its home item, PX4 from the first mission item.
    QTest::newRow("ArduPilot, second waypoint")     << int(MAV_AUTOPILOT_ARDUPILOTMEGA) << 3 << 3 << 2;
    QTest::newRow("ArduPilot, land start")          << int(MAV_AUTOPILOT_ARDUPILOTMEGA) << 4 << 4 << 0;
    QTest::newRow("ArduPilot, loitering down")      << int(MAV_AUTOPILOT_ARDUPILOTMEGA) << 5 << 4 << 0;
    QTest::newRow("ArduPilot, landed")              << int(MAV_AUTOPILOT_ARDUPILOTMEGA) << 6 << 4 << 0;
    // The resume index uses the plan's numbers: vehicle item 2 is number 3 in the plan, and one
    // before it is 2, as in the matching ArduPilot row.
    QTest::newRow("PX4, second waypoint")           << int(MAV_AUTOPILOT_PX4) << 2 << 3 << 2;
    // Vehicle item 5 is number 6 in the plan, the last of the pattern's range of 4 to 6, so row 4
    // is current.
    QTest::newRow("PX4, landed")                    << int(MAV_AUTOPILOT_PX4) << 5 << 4 << 0;
}

// A landing pattern is one item of several records: the vehicle flying any of them is flying the
// pattern, and once there the mission is finished, with nothing left to resume.
void TestMissionControllerTransfer::landingPatternCurrentAndFinished()
{
    QFETCH(int, autopilot);
    QFETCH(int, vehicleCurrent);
    QFETCH(int, currentRow);
    QFETCH(int, resumeIndex);

    const bool apm = autopilot == MAV_AUTOPILOT_ARDUPILOTMEGA;
    QList<Item> onVehicle;
    if (apm) {
        onVehicle.append(missionItem(0, MAV_CMD_NAV_WAYPOINT, 47.40, 8.50, 0));
    }
    // Numbers each record by the length of the list so far, so the takeoff becomes 1 behind
    // ArduPilot's home and 0 on PX4 without separate lists.
    auto append = [&onVehicle](uint16_t command, uint8_t frame, float p1, float p2, float p3, float p4,
                               double lat, double lon, float alt) {
        onVehicle.append(MockMissionServer::makeItem(MAV_MISSION_TYPE_MISSION, onVehicle.count(), command, frame, p1, p2, p3, p4,
                                                     static_cast<int32_t>(lat * 1e7), static_cast<int32_t>(lon * 1e7), alt));
    };
    append(MAV_CMD_NAV_TAKEOFF, MAV_FRAME_GLOBAL_RELATIVE_ALT_INT, 15, 0, 0, 0, 47.40, 8.50, 50);
    append(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT_INT, 0, 0, 0, 0, 47.41, 8.50, 50);
    append(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT_INT, 0, 0, 0, 0, 47.41, 8.52, 50);
    // This record and the two after it together form the landing pattern, in this order.
    append(MAV_CMD_DO_LAND_START, MAV_FRAME_MISSION, 0, 0, 0, 0, 0, 0, 0);
    append(MAV_CMD_NAV_LOITER_TO_ALT, MAV_FRAME_GLOBAL_RELATIVE_ALT_INT, 1, 75, 0, 1, 47.405, 8.52, 40);
    append(MAV_CMD_NAV_LAND, MAV_FRAME_GLOBAL_RELATIVE_ALT_INT, 0, 0, 0, 0, 47.40, 8.505, 0);

    // The vehicle must be a fixed wing, as the pattern is expected to come back as a fixed wing
    // landing item.
    QVERIFY(_connect(static_cast<MAV_AUTOPILOT>(autopilot), onVehicle, MAV_TYPE_FIXED_WING));
    MissionController* mission = _newMaster(true)->missionController();
    QTRY_VERIFY(mission->containsItems());
    QCOMPARE(mission->visualItems()->count(), 5);
    VisualMissionItem* pattern = item(mission, 4);
    QVERIFY(qobject_cast<FixedWingLandingComplexItem*>(pattern));
    QCOMPARE(pattern->sequenceNumber(), 4);
    // The range is the same on both firmwares, because the settings item takes number 0 whether or
    // not the vehicle stores a home.
    QCOMPARE(pattern->lastSequenceNumber(), 6);

    // The vehicle in its mission mode reports the item it flies.
    Vehicle* vehicle = _fixture.manager()->activeVehicle();
    QSignalSpy resumeSpy(mission, &MissionController::resumeMissionIndexChanged);
    _vehicle->server()->sendMissionCurrent(vehicleCurrent);
    QTRY_COMPARE(vehicle->missionManager()->currentIndex(), vehicleCurrent);
    // The firmwares encode custom modes differently. ArduPlane uses a plain number, while PX4 puts
    // the main mode in bits 16 to 23 and the sub mode above it, here 4 in each.
    const uint32_t autoMode = apm ? 10u /* ArduPlane Auto */ : 0x04040000u /* PX4 Auto Mission */;
    _vehicle->peer()->sendHeartbeat(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, autoMode);
    // The signal is awaited even in the rows whose index ends at 0. How often it comes is left
    // open.
    QTRY_VERIFY(resumeSpy.count() >= 1);
    QCOMPARE(vehicle->missionManager()->lastCurrentIndex(), vehicleCurrent);

    for (int row = 0; row < mission->visualItems()->count(); row++) {
        QVERIFY2(item(mission, row)->isCurrentItem() == (row == currentRow), qPrintable(QString::number(row)));
    }
    QCOMPARE(mission->resumeMissionIndex(), resumeIndex);
}

// Takes one plan through the states of the check in order: no vehicle, wrong firmware, mission
// being flown. A second plan then shows the state that allows sending.
void TestMissionControllerTransfer::sendPreCheck()
{
    // A plan for a PX4 multirotor, edited before any vehicle is there.
    PlanMasterController* master = nullptr;
    // The returned pointer is taken over by _master, so cleanup() releases it like any other
    // master.
    _master.reset(newPlanForVehicle(_fixture.toolbox(), MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR));
    master = _master.get();
    master->setFlyView(false);
    master->start();
    MissionController* mission = master->missionController();
    QCOMPARE(mission->sendToVehiclePreCheck(), MissionController::SendToVehiclePreCheckStateNoActiveVehicle);
    mission->insertSimpleMissionItem(QGeoCoordinate(47.41, 8.50, 30), -1);

    // An ArduPilot vehicle connects: the plan was made for another firmware.
    QVERIFY(_connect(MAV_AUTOPILOT_ARDUPILOTMEGA, {}));
    QTRY_VERIFY(!master->offline());
    QCOMPARE(mission->sendToVehiclePreCheck(), MissionController::SendToVehiclePreCheckStateFirwmareVehicleMismatch);

    // Armed in its mission mode: flying the mission.
    Vehicle* vehicle = _fixture.manager()->activeVehicle();
    _vehicle->peer()->sendHeartbeat(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED | MAV_MODE_FLAG_SAFETY_ARMED, 3 /* Auto */);
    QTRY_VERIFY(vehicle->armed());
    // The firmware still differs, yet the running mission is what gets reported, so that check
    // takes precedence.
    QCOMPARE(mission->sendToVehiclePreCheck(), MissionController::SendToVehiclePreCheckStateActiveMission);

    // A plan made for this vehicle, disarmed.
    _vehicle->peer()->sendHeartbeat(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, 3 /* Auto */);
    QTRY_VERIFY(!vehicle->armed());
    // Started with the vehicle already active, this plan takes on its firmware. It is a local and
    // goes before cleanup() releases the vehicle.
    PlanMasterController own(_fixture.toolbox());
    own.setFlyView(false);
    own.start();
    QCOMPARE(own.missionController()->sendToVehiclePreCheck(), MissionController::SendToVehiclePreCheckStateOk);
}

// The test class is declared in a source file, so the generated moc code has to be included after
// it.
QTEST_MAIN(TestMissionControllerTransfer)
#include "tst_MissionControllerTransfer.moc"
