/*
 * Checks how a simple mission item's speed and camera sections are emitted as mission commands and
 * recognised again when a list is scanned. Tests place their plan in the shared _plan pointer
 * before building waypoints or lists, because the helpers construct items from it. Table rows
 * become MissionItem records and then SimpleMissionItem entries; a scan absorbs matching entries
 * into the section and removes them from the list. The scans normally start at index 1, since the
 * waypoint that owns the sections sits at index 0. Per-test setup and teardown keep the fixture
 * alive for longer than the plan made from its toolbox.
 */
#include "CameraSection.h"
#include "FirmwarePlugin.h"
#include "MissionItem.h"
#include "PlanItemTestSupport.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "SimpleMissionItem.h"
#include "SpeedSection.h"
#include "ToolboxTestFixture.h"
#include "VehicleTestFixture.h"
#include "VyrToolbox.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>

// Qt Test carries table columns in QVariant, so types used with addColumn and QFETCH must be
// declared as metatypes at global scope.
Q_DECLARE_METATYPE(MAV_AUTOPILOT)
Q_DECLARE_METATYPE(MAV_TYPE)

namespace {

// NaN marks parameters that a command leaves unset. It compares unequal even to itself, so table
// checks need sameParam() rather than a plain ==.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

/// One mission command as the tables write it: command and the seven parameters.
struct Command {
    // Kept as an int so tables can write raw command numbers; _visualItems() casts it to MAV_CMD.
    int     command;
    // Zero-based, so params[0] is param1 and params[6] is param7. In { 178, { 1, 5, -1, 0, 0, 0, 0
    // } } the 5 is param2.
    double  params[7];
};

// Exact comparison except that two NaNs match. NaN against 0 is a mismatch, so a command that
// writes 0 where the table expects an unset parameter fails.
bool sameParam(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

// Failure text for the camera parameter loop: it prints the whole record, so one wrong parameter
// can be seen beside the other six.
QString describe(const MissionItem* item)
{
    return QStringLiteral("%1 [%2 %3 %4 %5 %6 %7 %8]").arg(item->command())
        .arg(item->param1()).arg(item->param2()).arg(item->param3()).arg(item->param4())
        .arg(item->param5()).arg(item->param6()).arg(item->param7());
}

} // namespace

// Has to follow the definition of Command and stay outside the unnamed namespace, because the
// macro specialises a Qt template.
Q_DECLARE_METATYPE(QList<Command>)

class TestItemSections : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test runs init() and cleanup() around every data row, not just around every test
    // function, so no row sees the plan or list of another.
    void init();
    void cleanup();

    // Qt Test pairs a slot ending in _data with the slot of the same name and runs the latter once
    // per row.
    void speedRoundTrip_data();
    void speedRoundTrip();
    void speedScanRefusesForeignForms_data();
    void speedScanRefusesForeignForms();
    void speedEditingDirtyAndCounts();

    void cameraRoundTrip_data();
    void cameraRoundTrip();
    void cameraScanRefusesForeignForms_data();
    void cameraScanRefusesForeignForms();
    void cameraScanTakesOneOfEachInAnyOrder();
    void cameraVideoStartAsDownloaded();
    void cameraLoneZeroTriggerDistanceStaysSeparate();
    void cameraStaticStopHelpers();
    void cameraGimbalSpecifiedValues();

private:
    // Needs _plan to be set already.
    SimpleMissionItem*  _newWaypoint();
    /// Simple items made from the records, as a download gives them.
    QmlObjectListModel* _visualItems(const QList<MissionItem*>& records);
    // Puts a waypoint in front of the commands, so commands[i] ends up at list index i + 1. The
    // overload taking records adds nothing.
    QmlObjectListModel* _visualItems(const QList<Command>& commands);
    // Runs pending deleteLater() requests at once, because a test function does not return to the
    // event loop between its steps.
    void                _settleDeletes();

    VehicleTestFixture                          _fixture;
    // Created by each test and deleted in cleanup(), which also covers tests that end early on a
    // failed check.
    PlanMasterController*                       _plan = nullptr;
    // Held for its lifetime: created once the fixture is up and released before the fixture is
    // torn down.
    std::unique_ptr<FakeTerrainAnswerSource>    _terrain;
};

void TestItemSections::initTestCase()
{
    ToolboxTestFixture::initTestProcess(QStringLiteral("ItemSectionsTest"));
}

void TestItemSections::init()
{
    // The fixture comes first, since each test later asks it for the toolbox from which the plan
    // is made.
    _fixture.setUp();
    _terrain.reset(new FakeTerrainAnswerSource);
}

void TestItemSections::cleanup()
{
    // The plan was built from the fixture's toolbox, so it goes before tearDown(). Deleting null
    // is harmless if the test stopped before creating a plan.
    delete _plan;
    // Without the reset, a following test that fails before assigning its own plan would make
    // cleanup() delete the old pointer twice.
    _plan = nullptr;
    _terrain.reset();
    _fixture.tearDown();
}

void TestItemSections::_settleDeletes()
{
    // A null receiver means every object with a pending deferred delete, not only items from the
    // list at hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

SimpleMissionItem* TestItemSections::_newWaypoint()
{
    // No command is set here. speedRoundTrip() expects such an item to be emitted as
    // MAV_CMD_NAV_WAYPOINT.
    auto* item = new SimpleMissionItem(_plan, false /* flyView */, false /* forLoad */);
    item->setCoordinate(QGeoCoordinate(47.1, 8.2));
    return item;
}

// Only reads the records and leaves them with the caller. Callers delete them straight afterwards,
// so the new items must hold their own copy of the data.
QmlObjectListModel* TestItemSections::_visualItems(const QList<MissionItem*>& records)
{
    auto* list = new QmlObjectListModel(_plan);
    for (MissionItem* record : records) {
        // Inserting at count() appends, which keeps list order equal to record order; the scans
        // depend on that order.
        list->insert(list->count(), new SimpleMissionItem(_plan, false, *record));
    }
    return list;
}

// An empty command list still gives a list of one waypoint, which makes index 1 the first index
// past the end.
QmlObjectListModel* TestItemSections::_visualItems(const QList<Command>& commands)
{
    QList<MissionItem*> records;
    // A waypoint first: the sections under test are its own.
    records.append(new MissionItem(0, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, 0, 47.1, 8.2, 50, true, false));
    for (const Command& c : commands) {
        // The count is read before the append, so the waypoint has sequence number 0 and the
        // commands get 1, 2, 3 and so on.
        records.append(new MissionItem(records.count(), static_cast<MAV_CMD>(c.command), MAV_FRAME_MISSION,
                                       c.params[0], c.params[1], c.params[2], c.params[3], c.params[4], c.params[5], c.params[6],
                                       true, false));
    }
    QmlObjectListModel* list = _visualItems(records);
    qDeleteAll(records);
    return list;
}

// ---- Speed section -------------------------------------------------------------------------

void TestItemSections::speedRoundTrip_data()
{
    // Where the section is available, speedType is the param1 expected on output: 1 for the
    // multi-rotor and helicopter rows, 0 for fixed wing. In the other rows it only fills the
    // command that the scan must refuse.
    QTest::addColumn<MAV_AUTOPILOT>("firmware");
    QTest::addColumn<MAV_TYPE>("vehicleType");
    QTest::addColumn<bool>("available");
    QTest::addColumn<double>("speedType");

    QTest::newRow("PX4 multi-rotor: ground speed")  << MAV_AUTOPILOT_PX4 << MAV_TYPE_QUADROTOR << true << 1.0;
    QTest::newRow("PX4 fixed wing: airspeed")       << MAV_AUTOPILOT_PX4 << MAV_TYPE_FIXED_WING << true << 0.0;
    QTest::newRow("ArduPilot helicopter")           << MAV_AUTOPILOT_ARDUPILOTMEGA << MAV_TYPE_HELICOPTER << true << 1.0;
    QTest::newRow("PX4 VTOL")                       << MAV_AUTOPILOT_PX4 << MAV_TYPE_VTOL_TAILSITTER_QUADROTOR << false << 0.0;
    QTest::newRow("ArduPilot rover")                << MAV_AUTOPILOT_ARDUPILOTMEGA << MAV_TYPE_GROUND_ROVER << false << 0.0;
    QTest::newRow("ArduPilot submarine")            << MAV_AUTOPILOT_ARDUPILOTMEGA << MAV_TYPE_SUBMARINE << false << 0.0;
    QTest::newRow("generic")                        << MAV_AUTOPILOT_GENERIC << MAV_TYPE_GENERIC << false << 0.0;
}

// Sends a speed out as a command and scans that same command into a fresh item. Vehicle types
// without a speed section take the early branch, which checks that neither direction does
// anything.
void TestItemSections::speedRoundTrip()
{
    QFETCH(MAV_AUTOPILOT, firmware);
    QFETCH(MAV_TYPE, vehicleType);
    QFETCH(bool, available);
    QFETCH(double, speedType);

    _plan = newPlanForVehicle(_fixture.toolbox(), firmware, vehicleType);
    SimpleMissionItem* waypoint = _newWaypoint();
    // A start other than 0 shows that the speed command is numbered from its waypoint: 3 for the
    // waypoint, so 4 for the speed record.
    waypoint->setSequenceNumber(3);
    SpeedSection* speed = waypoint->speedSection();
    QCOMPARE(speed->available(), available);

    // A request to take the section away is ignored.
    speed->setAvailable(false);
    QCOMPARE(speed->available(), available);

    if (available) {
        speed->setSpecifyFlightSpeed(true);
        speed->flightSpeed()->setRawValue(18.0);
    }

    QList<MissionItem*> records;
    // Appends newly made records that the test must delete itself, which it does on both branches.
    waypoint->appendMissionItems(records, this);
    if (!available) {
        // An unavailable section emits nothing and takes nothing back.
        QCOMPARE(records.count(), 1);
        qDeleteAll(records);
        QmlObjectListModel* list = _visualItems(QList<Command>{ { 178, { speedType, 18, -1, 0, 0, 0, 0 } } });
        QVERIFY(!list->value<SimpleMissionItem*>(0)->speedSection()->scanForSection(list, 1));
        // Both the waypoint and the refused speed command are still there, so the refusal lost
        // nothing.
        QCOMPARE(list->count(), 2);
        return;
    }
    QCOMPARE(records.count(), 2);
    QCOMPARE(records[0]->command(), MAV_CMD_NAV_WAYPOINT);
    QCOMPARE(records[1]->command(), MAV_CMD_DO_CHANGE_SPEED);
    QCOMPARE(records[1]->sequenceNumber(), 4);
    QCOMPARE(records[1]->frame(), MAV_FRAME_MISSION);
    QCOMPARE(records[1]->param1(), speedType);
    QCOMPARE(records[1]->param2(), 18.0);
    // The -1 matters on the way back too: the refusal table shows a command with 50 in this place
    // being left alone.
    QCOMPARE(records[1]->param3(), -1.0);
    QCOMPARE(records[1]->param4(), 0.0);
    QCOMPARE(records[1]->param7(), 0.0);
    QVERIFY(records[1]->autoContinue());

    // Read back: the section absorbs the command.
    QmlObjectListModel* list = _visualItems(records);
    qDeleteAll(records);
    SimpleMissionItem* readBack = list->value<SimpleMissionItem*>(0);
    QVERIFY(readBack->speedSection()->scanForSection(list, 1));
    // Pending deletions run before the checks, so the values read below cannot depend on the
    // absorbed command item still existing.
    _settleDeletes();
    QCOMPARE(list->count(), 1);
    QVERIFY(readBack->speedSection()->specifyFlightSpeed());
    QCOMPARE(readBack->speedSection()->flightSpeed()->rawValue().toDouble(), 18.0);
    QCOMPARE(readBack->specifiedFlightSpeed(), 18.0);
}

// The accepted form depends on the vehicle: param1 must be the speed type that the section itself
// would emit, with param3 at -1 and param4 at 0. Refused speed rows break one of these.
void TestItemSections::speedScanRefusesForeignForms_data()
{
    QTest::addColumn<MAV_TYPE>("vehicleType");
    QTest::addColumn<QList<Command>>("commands");
    QTest::addColumn<bool>("taken");

    QTest::newRow("fixed wing airspeed")          << MAV_TYPE_FIXED_WING << QList<Command>{ { 178, { 0, 15, -1, 0, 0, 0, 0 } } } << true;
    QTest::newRow("fixed wing ground speed")      << MAV_TYPE_FIXED_WING << QList<Command>{ { 178, { 1, 15, -1, 0, 0, 0, 0 } } } << false;
    QTest::newRow("multi-rotor airspeed")         << MAV_TYPE_QUADROTOR << QList<Command>{ { 178, { 0, 5, -1, 0, 0, 0, 0 } } } << false;
    QTest::newRow("with a throttle")              << MAV_TYPE_QUADROTOR << QList<Command>{ { 178, { 1, 5, 50, 0, 0, 0, 0 } } } << false;
    QTest::newRow("relative speed")               << MAV_TYPE_QUADROTOR << QList<Command>{ { 178, { 1, 5, -1, 1, 0, 0, 0 } } } << false;
    // This is the gimbal form that the camera section accepts, so the speed section has to leave
    // it in the list for that scan.
    QTest::newRow("another command")              << MAV_TYPE_QUADROTOR << QList<Command>{ { 205, { 0, 0, 0, 0, 0, 0, 2 } } } << false;
    QTest::newRow("index past the end")           << MAV_TYPE_QUADROTOR << QList<Command>{} << false;
}

void TestItemSections::speedScanRefusesForeignForms()
{
    QFETCH(MAV_TYPE, vehicleType);
    QFETCH(QList<Command>, commands);
    QFETCH(bool, taken);

    _plan = newPlanForVehicle(_fixture.toolbox(), MAV_AUTOPILOT_PX4, vehicleType);
    QmlObjectListModel* list = _visualItems(commands);
    const int countBefore = list->count();
    SpeedSection* speed = list->value<SimpleMissionItem*>(0)->speedSection();
    // Attached after the list is built, so it counts only signals from the scan. Taking a command
    // moves the count from 0 to 1 and must announce that once; a refusal must stay silent.
    QSignalSpy itemCountSpy(speed, &SpeedSection::itemCountChanged);
    QCOMPARE(speed->scanForSection(list, 1), taken);
    QCOMPARE(list->count(), countBefore - (taken ? 1 : 0));
    QCOMPARE(speed->specifyFlightSpeed(), taken);
    QCOMPARE(itemCountSpy.count(), taken ? 1 : 0);
}

void TestItemSections::speedEditingDirtyAndCounts()
{
    _plan = newPlanForVehicle(_fixture.toolbox(), MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    SimpleMissionItem* waypoint = _newWaypoint();
    waypoint->setSequenceNumber(1);
    // Setting up the item may have marked it dirty, so the flag is cleared to make later checks
    // reflect only the edits made here.
    waypoint->setDirty(false);
    SpeedSection* speed = waypoint->speedSection();

    // The default speed of a multi-rotor is its hover speed (offline editing setting, 5 m/s).
    QCOMPARE(speed->flightSpeed()->rawValue().toDouble(), 5.0);

    // Changing the speed while the section is off marks nothing and announces nothing.
    QSignalSpy specifiedSpy(waypoint, &SimpleMissionItem::specifiedFlightSpeedChanged);
    speed->flightSpeed()->setRawValue(7.0);
    QVERIFY(!speed->dirty());
    QVERIFY(!waypoint->dirty());
    QCOMPARE(specifiedSpy.count(), 0);

    QSignalSpy lastSpy(waypoint, &SimpleMissionItem::lastSequenceNumberChanged);
    speed->setSpecifyFlightSpeed(true);
    QVERIFY(speed->dirty());
    QVERIFY(waypoint->dirty());
    // The waypoint has number 1 and the speed command that is now switched on takes 2.
    QCOMPARE(waypoint->lastSequenceNumber(), 2);
    // Repeated announcements are tolerated here; what counts is that the last one carries the
    // final number. The specified speed signal, in contrast, must come exactly once.
    QVERIFY(!lastSpy.isEmpty());
    QCOMPARE(lastSpy.last().at(0).toInt(), 2);
    QCOMPARE(specifiedSpy.count(), 1);

    // Clearing the item clears its sections.
    waypoint->setDirty(false);
    QVERIFY(!speed->dirty());
    // The same kind of edit marked nothing while the section was off. Now that the speed is
    // emitted, it must dirty both the section and its item.
    speed->flightSpeed()->setRawValue(9.0);
    QVERIFY(speed->dirty());
    QVERIFY(waypoint->dirty());
    QCOMPARE(waypoint->specifiedFlightSpeed(), 9.0);
}

// ---- Camera section ------------------------------------------------------------------------

void TestItemSections::cameraRoundTrip_data()
{
    // The expected column lists what follows the waypoint, in the fixed output order: camera mode,
    // gimbal, action.
    QTest::addColumn<MAV_TYPE>("vehicleType");
    QTest::addColumn<bool>("cameraMode");
    QTest::addColumn<bool>("gimbal");
    QTest::addColumn<int>("action");
    QTest::addColumn<QList<Command>>("expected");

    const double n = kNaN;
    QTest::newRow("mode, gimbal, photos by time (multi-rotor)") << MAV_TYPE_QUADROTOR << true << true << int(CameraSection::TakePhotosIntervalTime)
        << QList<Command>{ { 530, { 0, 1, n, n, n, n, n } }, { 205, { -45, 0, 30, 0, 0, 0, 2 } }, { 2000, { 0, 7, 0, n, n, n, n } } };
    QTest::newRow("single photo (fixed wing)") << MAV_TYPE_FIXED_WING << false << false << int(CameraSection::TakePhoto)
        << QList<Command>{ { 2000, { 0, 0, 1, 0, n, n, n } } };
    QTest::newRow("photos by distance (VTOL)") << MAV_TYPE_VTOL_TAILSITTER_QUADROTOR << false << false << int(CameraSection::TakePhotoIntervalDistance)
        << QList<Command>{ { 206, { 12.5, 0, 1, 0, 0, 0, 0 } } };
    // One action can need two commands. Stopping photos ends both distance triggering and image
    // capture, so itemCount() is 2 for this row.
    QTest::newRow("stop photos (rover)") << MAV_TYPE_GROUND_ROVER << false << false << int(CameraSection::StopTakingPhotos)
        << QList<Command>{ { 206, { 0, 0, 0, 0, 0, 0, 0 } }, { 2001, { 0, n, n, n, n, n, n } } };
    QTest::newRow("gimbal and start video (submarine)") << MAV_TYPE_SUBMARINE << false << true << int(CameraSection::TakeVideo)
        << QList<Command>{ { 205, { -45, 0, 30, 0, 0, 0, 2 } }, { 2500, { 0, 0.2, n, n, n, n, n } } };
    QTest::newRow("mode and stop video (multi-rotor)") << MAV_TYPE_QUADROTOR << true << false << int(CameraSection::StopTakingVideo)
        << QList<Command>{ { 530, { 0, 1, n, n, n, n, n } }, { 2501, { 0, n, n, n, n, n, n } } };
    QTest::newRow("gimbal only") << MAV_TYPE_QUADROTOR << false << true << int(CameraSection::CameraActionNone)
        << QList<Command>{ { 205, { -45, 0, 30, 0, 0, 0, 2 } } };
}

// Emits a configured camera section, compares each parameter with the table, then scans the
// records into a new item and expects the same settings.
void TestItemSections::cameraRoundTrip()
{
    QFETCH(MAV_TYPE, vehicleType);
    QFETCH(bool, cameraMode);
    QFETCH(bool, gimbal);
    QFETCH(int, action);
    QFETCH(QList<Command>, expected);

    _plan = newPlanForVehicle(_fixture.toolbox(), MAV_AUTOPILOT_PX4, vehicleType);
    SimpleMissionItem* waypoint = _newWaypoint();
    waypoint->setSequenceNumber(5);
    CameraSection* camera = waypoint->cameraSection();
    // Holds for every vehicle type in the table, including the rover, submarine and VTOL types for
    // which the speed section is unavailable.
    QVERIFY(camera->available());
    QVERIFY(!camera->settingsSpecified());

    // Values are set in every row, even for parts that are switched off. The single photo row
    // therefore also proves that the interval 7 and the distance 12.5 do not leak into its output.
    camera->setSpecifyCameraMode(cameraMode);
    camera->cameraMode()->setRawValue(1);
    camera->setSpecifyGimbal(gimbal);
    camera->gimbalPitch()->setRawValue(-45);
    camera->gimbalYaw()->setRawValue(30);
    camera->cameraAction()->setRawValue(action);
    camera->cameraPhotoIntervalTime()->setRawValue(7);
    camera->cameraPhotoIntervalDistance()->setRawValue(12.5);
    QCOMPARE(camera->settingsSpecified(), true);
    QCOMPARE(camera->itemCount(), expected.count());
    // With three commands, as in the first row, the waypoint has 5, the commands have 6 to 8, and
    // the last sequence number is 8.
    QCOMPARE(waypoint->lastSequenceNumber(), 5 + expected.count());

    QList<MissionItem*> records;
    waypoint->appendMissionItems(records, this);
    QCOMPARE(records.count(), expected.count() + 1);
    for (int i = 0; i < expected.count(); i++) {
        const MissionItem* record = records[i + 1];
        QCOMPARE(record->sequenceNumber(), 6 + i);
        QCOMPARE(record->frame(), MAV_FRAME_MISSION);
        QCOMPARE(int(record->command()), expected[i].command);
        const double actual[7] = { record->param1(), record->param2(), record->param3(), record->param4(),
                                   record->param5(), record->param6(), record->param7() };
        for (int p = 0; p < 7; p++) {
            // NaN and 0 are told apart here, so an unset parameter must really be emitted as NaN.
            QVERIFY2(sameParam(actual[p], expected[i].params[p]), qPrintable(describe(record)));
        }
    }

    // Scanning the commands back restores the same section and removes them from the list.
    QmlObjectListModel* list = _visualItems(records);
    qDeleteAll(records);
    CameraSection* readBack = list->value<SimpleMissionItem*>(0)->cameraSection();
    QSignalSpy specifiedSpy(readBack, &CameraSection::settingsSpecifiedChanged);
    QVERIFY(readBack->scanForSection(list, 1));
    _settleDeletes();
    QCOMPARE(list->count(), 1);
    QVERIFY(readBack->settingsSpecified());
    // Announced at the end of the scan even when the recognised forms announced it already.
    QVERIFY(!specifiedSpy.isEmpty());
    QCOMPARE(specifiedSpy.last().at(0).toBool(), true);
    QCOMPARE(readBack->specifyCameraMode(), cameraMode);
    QCOMPARE(readBack->specifyGimbal(), gimbal);
    QCOMPARE(readBack->cameraAction()->rawValue().toInt(), action);
    QCOMPARE(readBack->itemCount(), expected.count());
    // Values are compared only for parts that were emitted. A part that is switched off sends no
    // command, so its value cannot come back.
    if (cameraMode) {
        QCOMPARE(readBack->cameraMode()->rawValue().toInt(), 1);
    }
    if (gimbal) {
        QCOMPARE(readBack->gimbalPitch()->rawValue().toDouble(), -45.0);
        QCOMPARE(readBack->gimbalYaw()->rawValue().toDouble(), 30.0);
    }
    if (action == CameraSection::TakePhotosIntervalTime) {
        QCOMPARE(readBack->cameraPhotoIntervalTime()->rawValue().toInt(), 7);
    }
    if (action == CameraSection::TakePhotoIntervalDistance) {
        QCOMPARE(readBack->cameraPhotoIntervalDistance()->rawValue().toDouble(), 12.5);
    }
}

void TestItemSections::cameraScanRefusesForeignForms_data()
{
    // Each row except the plain waypoint is close to a form the section accepts, with a detail
    // changed that the section could not reproduce on output.
    QTest::addColumn<QList<Command>>("commands");

    const double n = kNaN;
    QTest::newRow("mount control not MAVLink targeting") << QList<Command>{ { 205, { -45, 0, 30, 0, 0, 0, 0 } } };
    QTest::newRow("mount control with roll")             << QList<Command>{ { 205, { -45, 10, 30, 0, 0, 0, 2 } } };
    QTest::newRow("photos by time below one second")     << QList<Command>{ { 2000, { 0, 0.5, 0, n, n, n, n } } };
    QTest::newRow("photo of another camera")             << QList<Command>{ { 2000, { 1, 0, 1, 0, n, n, n } } };
    // Sets the limit for the tolerance that cameraVideoStartAsDownloaded() requires: the float32
    // form of 0.2 is taken, 0.25 is not.
    QTest::newRow("video status frequency not 0.2")      << QList<Command>{ { 2500, { 0, 0.25, n, n, n, n, n } } };
    QTest::newRow("video of another stream")             << QList<Command>{ { 2500, { 1, 0.2, n, n, n, n, n } } };
    QTest::newRow("stop video of another stream")        << QList<Command>{ { 2501, { 2, n, n, n, n, n, n } } };
    QTest::newRow("trigger distance without trigger")    << QList<Command>{ { 206, { 10, 0, 0, 0, 0, 0, 0 } } };
    QTest::newRow("camera mode 3")                       << QList<Command>{ { 530, { 0, 3, n, n, n, n, n } } };
    // Param3 is 0 where the section writes NaN, so even this small difference keeps the command
    // separate.
    QTest::newRow("camera mode with param3")             << QList<Command>{ { 530, { 0, 1, 0, n, n, n, n } } };
    QTest::newRow("a waypoint")                          << QList<Command>{ { 16, { 0, 0, 0, 0, 47, 8, 30 } } };
}

void TestItemSections::cameraScanRefusesForeignForms()
{
    QFETCH(QList<Command>, commands);

    _plan = newPlanForVehicle(_fixture.toolbox(), MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    QmlObjectListModel* list = _visualItems(commands);
    CameraSection* camera = list->value<SimpleMissionItem*>(0)->cameraSection();
    QVERIFY(!camera->scanForSection(list, 1));
    // The extra one is the leading waypoint. A refused scan must leave both the list and the
    // section as they were.
    QCOMPARE(list->count(), commands.count() + 1);
    QVERIFY(!camera->settingsSpecified());
    QCOMPARE(camera->cameraAction()->rawValue().toInt(), int(CameraSection::CameraActionNone));

    // Past the end, and for an unavailable section, nothing is even looked at.
    QVERIFY(!camera->scanForSection(list, list->count()));
}

void TestItemSections::cameraScanTakesOneOfEachInAnyOrder()
{
    _plan = newPlanForVehicle(_fixture.toolbox(), MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    const double n = kNaN;
    // Action, mode, gimbal, then a second action that must stay, then a waypoint.
    QmlObjectListModel* list = _visualItems(QList<Command>{
        { 2000, { 0, 0, 1, 0, n, n, n } },
        { 530,  { 0, 2, n, n, n, n, n } },
        { 205,  { -10, 0, 5, 0, 0, 0, 2 } },
        { 2501, { 0, n, n, n, n, n, n } },
        { 16,   { 0, 0, 0, 0, 47, 8, 30 } },
    });
    CameraSection* camera = list->value<SimpleMissionItem*>(0)->cameraSection();
    QVERIFY(camera->scanForSection(list, 1));
    _settleDeletes();
    // Six entries less the three absorbed leave the waypoint, the stop video command and the final
    // waypoint.
    QCOMPARE(list->count(), 3);
    // Stop video is a valid action by itself, but the photo already fills the section's single
    // action, so the scan stops there.
    QCOMPARE(list->value<SimpleMissionItem*>(1)->command(), int(MAV_CMD_VIDEO_STOP_CAPTURE));
    QCOMPARE(camera->cameraAction()->rawValue().toInt(), int(CameraSection::TakePhoto));
    QVERIFY(camera->specifyCameraMode());
    QCOMPARE(camera->cameraMode()->rawValue().toInt(), 2);
    QVERIFY(camera->specifyGimbal());
    QCOMPARE(camera->gimbalPitch()->rawValue().toDouble(), -10.0);
    QCOMPARE(camera->itemCount(), 3);
}

void TestItemSections::cameraVideoStartAsDownloaded()
{
    // A downloaded parameter is a float32: 0.2 arrives as the float nearest to it.
    _plan = newPlanForVehicle(_fixture.toolbox(), MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    const double n = kNaN;
    const double downloaded = static_cast<double>(0.2f);
    // Guards the premise of the test: widened to double, 0.2f is about 0.200000003, so an exact
    // comparison with 0.2 would miss it.
    QVERIFY(downloaded != 0.2);
    QmlObjectListModel* list = _visualItems(QList<Command>{ { 2500, { 0, downloaded, n, n, n, n, n } } });
    CameraSection* camera = list->value<SimpleMissionItem*>(0)->cameraSection();
    QVERIFY(camera->scanForSection(list, 1));
    _settleDeletes();
    QCOMPARE(list->count(), 1);
    QCOMPARE(camera->cameraAction()->rawValue().toInt(), int(CameraSection::TakeVideo));
}

void TestItemSections::cameraLoneZeroTriggerDistanceStaysSeparate()
{
    _plan = newPlanForVehicle(_fixture.toolbox(), MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    const double n = kNaN;

    // Alone: kept as the command it is (taking it in would re-emit it with a trigger).
    QmlObjectListModel* lone = _visualItems(QList<Command>{ { 206, { 0, 0, 0, 0, 0, 0, 0 } },
                                                           { 16,  { 0, 0, 0, 0, 47, 8, 30 } } });
    CameraSection* camera = lone->value<SimpleMissionItem*>(0)->cameraSection();
    // The scan must look at the following command before it takes a zero distance: here a waypoint
    // follows, so all three entries stay.
    QVERIFY(!camera->scanForSection(lone, 1));
    QCOMPARE(lone->count(), 3);
    QCOMPARE(camera->cameraAction()->rawValue().toInt(), int(CameraSection::CameraActionNone));
    QList<MissionItem*> records;
    lone->value<SimpleMissionItem*>(0)->appendMissionItems(records, this);
    // Only the waypoint is emitted, because the section took nothing in. The separate command is
    // not duplicated when the plan is written.
    QCOMPARE(records.count(), 1);
    qDeleteAll(records);

    // Followed by a stop capture it is "Stop taking photos", and both go.
    QmlObjectListModel* stop = _visualItems(QList<Command>{ { 206, { 0, 0, 0, 0, 0, 0, 0 } },
                                                           { 2001, { 0, n, n, n, n, n, n } } });
    CameraSection* stopCamera = stop->value<SimpleMissionItem*>(0)->cameraSection();
    QVERIFY(stopCamera->scanForSection(stop, 1));
    _settleDeletes();
    QCOMPARE(stop->count(), 1);
    QCOMPARE(stopCamera->cameraAction()->rawValue().toInt(), int(CameraSection::StopTakingPhotos));
}

void TestItemSections::cameraStaticStopHelpers()
{
    _plan = newPlanForVehicle(_fixture.toolbox(), MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    QList<MissionItem*> records;
    // Passed on from call to call and advanced per record: stopping photos uses 10 and 11,
    // stopping video uses 12, which leaves 13 as the next free number.
    int seqNum = 10;
    CameraSection::appendStopTakingPhotos(records, seqNum, this);
    CameraSection::appendStopTakingVideo(records, seqNum, this);
    QCOMPARE(seqNum, 13);
    QCOMPARE(records.count(), 3);
    QCOMPARE(records[0]->command(), MAV_CMD_DO_SET_CAM_TRIGG_DIST);
    QCOMPARE(records[1]->command(), MAV_CMD_IMAGE_STOP_CAPTURE);
    QCOMPARE(records[2]->command(), MAV_CMD_VIDEO_STOP_CAPTURE);
    QCOMPARE(records[2]->sequenceNumber(), 12);

    // This overload adds no leading waypoint, so the first stop command is at index 0.
    QmlObjectListModel* list = _visualItems(records);
    qDeleteAll(records);
    QVERIFY(!CameraSection::scanStopTakingPhotos(list, -1, true));
    QVERIFY(!CameraSection::scanStopTakingPhotos(list, 1, true));      // the first record is not a stop
    // With false as the last argument the scan only reports a match, so the count stays at 3. With
    // true it removes both photo commands.
    QVERIFY(CameraSection::scanStopTakingPhotos(list, 0, false));
    QCOMPARE(list->count(), 3);
    QVERIFY(CameraSection::scanStopTakingPhotos(list, 0, true));
    QCOMPARE(list->count(), 1);
    // Only the stop video command is left, at index 0, so index 1 is past the end and must be
    // refused.
    QVERIFY(!CameraSection::scanStopTakingVideo(list, 1, true));
    QVERIFY(CameraSection::scanStopTakingVideo(list, 0, true));
    QCOMPARE(list->count(), 0);
    _settleDeletes();
}

void TestItemSections::cameraGimbalSpecifiedValues()
{
    _plan = newPlanForVehicle(_fixture.toolbox(), MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    SimpleMissionItem* waypoint = _newWaypoint();
    waypoint->setDirty(false);
    CameraSection* camera = waypoint->cameraSection();

    // Not specified: pitch changes mark nothing.
    camera->gimbalPitch()->setRawValue(-30);
    QVERIFY(!camera->dirty());
    // NaN is how an item reports that it specifies no gimbal angle, which keeps it distinct from a
    // real angle of 0.
    QVERIFY(std::isnan(waypoint->specifiedGimbalPitch()));

    QSignalSpy yawSpy(waypoint, &SimpleMissionItem::specifiedGimbalYawChanged);
    QSignalSpy pitchSpy(waypoint, &SimpleMissionItem::specifiedGimbalPitchChanged);
    camera->setSpecifyGimbal(true);
    QVERIFY(camera->dirty());
    QVERIFY(waypoint->dirty());
    // The pitch entered while the gimbal was off was kept and takes effect now; the yaw was never
    // set and reads 0.
    QCOMPARE(waypoint->specifiedGimbalPitch(), -30.0);
    QCOMPARE(waypoint->specifiedGimbalYaw(), 0.0);
    QCOMPARE(yawSpy.count(), 1);
    QCOMPARE(pitchSpy.count(), 1);

    camera->setSpecifyGimbal(false);
    QVERIFY(std::isnan(camera->specifiedGimbalPitch()));
    QVERIFY(std::isnan(camera->specifiedGimbalYaw()));
    // Switching off changes the reported angles back to NaN, so each signal is due a second time.
    QCOMPARE(yawSpy.count(), 2);
    QCOMPARE(pitchSpy.count(), 2);

    // Camera mode is offered when the firmware lists SET_CAMERA_MODE, and always once it is set.
    const bool listed = _plan->controllerVehicle()->firmwarePlugin()->supportedMissionCommands(VyrMAVLink::Generic)
                            .contains(MAV_CMD_SET_CAMERA_MODE);
    QCOMPARE(camera->cameraModeSupported(), listed);
    // Once a mode is specified, support is reported even for firmware that does not list the
    // command.
    camera->setSpecifyCameraMode(true);
    QVERIFY(camera->cameraModeSupported());
}

// Supplies main() with an application object. The moc output is included after it because the
// Q_OBJECT class is defined in a source file rather than a header.
QTEST_MAIN(TestItemSections)
#include "tst_ItemSections.moc"
