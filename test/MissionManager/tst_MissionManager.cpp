/*
 * Runs the mission manager against a mock vehicle and mission server and checks what it reports
 * and what it uploads. The vehicle connects as an ArduPilot quadrotor, so the factory defined here
 * supplies its firmware plugin, which fixes the flight mode names and puts the plan's home in item
 * 0. A test first connects, optionally with a mission already on the server, then sends telemetry
 * or calls the manager, and finally compares signals, manager state and server contents. The
 * connection helper fills the raw pointers that the test bodies use, so it has to succeed before
 * anything else is touched.
 */
#include "FirmwarePlugin.h"
#include "FirmwarePluginManager.h"
#include "MissionItem.h"
#include "MissionManager.h"
#include "MockMissionServer.h"
#include "MockVehiclePeer.h"
#include "PlanTestVehicle.h"
#include "ProtocolTimer.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"

#include <QLoggingCategory>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

using Item = MockMissionServer::Item;

// The two numbers only have to differ: flightMode() turns 3 into "Auto" and any other value into
// "Hold".
constexpr uint32_t kMissionCustomMode = 3;
constexpr uint32_t kHoldCustomMode    = 4;

/// An ArduPilot-like plugin: a mission flight mode, the plan's home position stored as item 0,
/// and ArduPilot's command description files.
class ResumePlugin : public FirmwarePlugin
{
public:
    QString flightMode(uint8_t /*baseMode*/, uint32_t customMode) const override
    {
        return customMode == kMissionCustomMode ? QStringLiteral("Auto") : QStringLiteral("Hold");
    }
    QString missionFlightMode() const override { return QStringLiteral("Auto"); }
    // With true, index 0 of a mission is the home position. The missions in the resume tables
    // therefore start with a waypoint standing for home, and their takeoff sits at index 1.
    bool sendHomePositionToVehicle() override { return true; }
    QString missionCommandOverrides(VyrMAVLink::VehicleClass_t vehicleClass) const override
    {
        switch (vehicleClass) {
        case VyrMAVLink::Generic:    return QStringLiteral(":/json/APM-MavCmdInfoCommon.json");
        case VyrMAVLink::MultiRotor: return QStringLiteral(":/json/APM-MavCmdInfoMultiRotor.json");
        default:                     return QString();
        }
    }
};

class ResumeFactory : public FirmwarePluginFactory
{
public:
    FirmwarePlugin* firmwarePluginForAutopilot(MAV_AUTOPILOT autopilotType, MAV_TYPE /*vehicleType*/) override
    {
        // Other autopilot types get null here. connectVehicle() compares the vehicle's plugin with
        // the address of this member to prove that the vehicle really runs on it.
        return autopilotType == MAV_AUTOPILOT_ARDUPILOTMEGA ? &plugin : nullptr;
    }
    QList<FirmwareClass_t> supportedFirmwareClasses() const override { return { FirmwareClassArduPilot }; }

    ResumePlugin plugin;
};

// Has static storage, so it is built before main() starts and outlives the vehicles that point at
// its plugin member.
ResumeFactory resumeFactory;

// Builds one server item whose position depends on its sequence number, so that no two global
// items of a mission coincide. Coordinates are integers in 1e-7 degrees: seq 2 gives 474000002,
// which is 47.4000002 degrees.
Item missionItem(int seq, uint16_t command, float param3 = 0)
{
    // Only waypoints and takeoffs carry a position. Other commands, the ROI included, get
    // MAV_FRAME_MISSION with zero x and y.
    const bool global = command == MAV_CMD_NAV_WAYPOINT || command == MAV_CMD_NAV_TAKEOFF;
    return MockMissionServer::makeItem(MAV_MISSION_TYPE_MISSION, seq, command,
                                       global ? MAV_FRAME_GLOBAL_RELATIVE_ALT_INT : MAV_FRAME_MISSION,
                                       0, 0, param3, 0, global ? 474000000 + seq : 0, global ? 85000000 + seq : 0, 30);
}

// Turns a compact command list into items numbered from 0. For example { MAV_CMD_NAV_WAYPOINT, -1
// } becomes a waypoint with seq 0 and an IMAGE_START_CAPTURE with seq 1 and param3 1. A capture
// given by its positive command number keeps param3 0.
QList<Item> missionOf(const QList<int>& commands)
{
    QList<Item> items;
    for (int i = 0; i < commands.count(); i++) {
        // A negative number is IMAGE_START_CAPTURE with that many photos (param3).
        items.append(commands[i] < 0 ? missionItem(i, MAV_CMD_IMAGE_START_CAPTURE, float(-commands[i]))
                                     : missionItem(i, uint16_t(commands[i])));
    }
    return items;
}

} // namespace

class TestMissionManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void currentAndLastCurrentIndex();
    void highLatencyIndex();
    void resumeMission_data();
    void resumeMission();
    void resumeRefused_data();
    void resumeRefused();
    void guidedItem_data();
    void guidedItem();

private:
    // Returns a bool instead of using QVERIFY itself, because a failing QVERIFY would only leave
    // the helper and let the test run on. Callers wrap the call in QVERIFY.
    bool connectVehicle(const QList<Item>& mission = {});
    void heartbeat(uint32_t customMode);

    VehicleTestFixture                  _fixture;
    std::unique_ptr<PlanTestVehicle>    _plan;
    // These three are borrowed from _plan and its vehicle, and are valid only between
    // connectVehicle() and cleanup().
    MockMissionServer*                  _server = nullptr;
    Vehicle*                            _vehicle = nullptr;
    MissionManager*                     _manager = nullptr;
};

void TestMissionManager::init()
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    _fixture.setUp();
}

void TestMissionManager::cleanup()
{
    // The plan vehicle was built on the fixture and its clock, so it has to go before the fixture
    // is torn down.
    _plan.reset();
    _server = nullptr;
    _vehicle = nullptr;
    _manager = nullptr;
    _fixture.tearDown();
}

bool TestMissionManager::connectVehicle(const QList<Item>& mission)
{
    _plan = std::make_unique<PlanTestVehicle>(_fixture, _fixture.clock, MAV_AUTOPILOT_ARDUPILOTMEGA, MAV_TYPE_QUADROTOR);
    _server = _plan->server();
    // The mission must be on the server before connect(), because the manager is expected to hold
    // it as soon as connect() returns.
    _server->setItems(MAV_MISSION_TYPE_MISSION, mission);
    _vehicle = _plan->connect();
    if (!_vehicle || _vehicle->firmwarePlugin() != &resumeFactory.plugin) {
        return false;
    }
    _manager = _vehicle->missionManager();
    // Drops messages gathered while connecting, so that resumeRefused() can compare the complete
    // message list.
    _fixture.feedback.clear();
    return _manager->missionItems().count() == mission.count();
}

void TestMissionManager::heartbeat(uint32_t customMode)
{
    // The spy must exist before the heartbeat is sent. A repeated mode emits nothing, so such a
    // call waits out the full 200 ms and then another 20 ms.
    QSignalSpy modeChanged(_vehicle, &Vehicle::flightModeChanged);
    _plan->peer()->sendHeartbeat(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, customMode);
    // A heartbeat of the same mode changes nothing visible: give it the time to arrive.
    if (!modeChanged.wait(200)) {
        QTest::qWait(20);
    }
}

// Shows that the two indexes are updated by different messages: a mission-current message moves
// currentIndex at once, while lastCurrentIndex takes that value over on a heartbeat in the mission
// flight mode.
void TestMissionManager::currentAndLastCurrentIndex()
{
    QVERIFY(connectVehicle());
    QSignalSpy current(_manager, &PlanManager::currentIndexChanged);
    QSignalSpy lastCurrent(_manager, &PlanManager::lastCurrentIndexChanged);

    heartbeat(kMissionCustomMode);
    QCOMPARE(_vehicle->flightMode(), QStringLiteral("Auto"));
    _server->sendMissionCurrent(4);
    QVERIFY(current.wait(30000));
    QCOMPARE(_manager->currentIndex(), 4);
    // Still -1, although the vehicle is in "Auto": no heartbeat has arrived since index 4 was
    // reported.
    QCOMPARE(_manager->lastCurrentIndex(), -1);
    heartbeat(kMissionCustomMode);
    QCOMPARE(lastCurrent.count(), 1);
    QCOMPARE(_manager->lastCurrentIndex(), 4);

    // Out of the mission flight mode the index moves, the resume point waits.
    heartbeat(kHoldCustomMode);
    _server->sendMissionCurrent(5);
    QVERIFY(current.wait(30000));
    QCOMPARE(_manager->currentIndex(), 5);
    heartbeat(kHoldCustomMode);
    QCOMPARE(_manager->lastCurrentIndex(), 4);
    // Returning to "Auto" picks up the index reached in the meantime, so the resume point goes
    // from 4 to 5.
    heartbeat(kMissionCustomMode);
    QCOMPARE(_manager->lastCurrentIndex(), 5);

    // The same index again announces nothing.
    const int currentSignals = current.count();
    _server->sendMissionCurrent(5);
    // Here the wait has to time out; a signal within 100 ms is the failure.
    QVERIFY(!current.wait(100));
    QCOMPARE(current.count(), currentSignals);
}

// The index can also come from a HIGH_LATENCY2 message: wp_num 7 must become currentIndex 7
// without any mission-current message being sent.
void TestMissionManager::highLatencyIndex()
{
    QVERIFY(connectVehicle());
    QSignalSpy current(_manager, &PlanManager::currentIndexChanged);
    mavlink_message_t message;
    mavlink_msg_high_latency2_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, 0 /* timestamp */, MAV_TYPE_QUADROTOR,
                                        MAV_AUTOPILOT_ARDUPILOTMEGA, 0 /* custom mode */, 0, 0, 0, 0 /* position */,
                                        0, 0, 0 /* heading, distance */, 0, 0, 0, 0, 0, 0 /* speeds, wind */,
                                        0, 0, 0, 0, 0 /* accuracy, air, climb, battery */,
                                        7 /* wp_num */, 0 /* failure flags */, 0, 0, 0);
    _plan->peer()->sendMessage(message);
    QVERIFY(current.wait(30000));
    QCOMPARE(_manager->currentIndex(), 7);
}

// Each row gives the stored mission, the index to resume at and the commands expected on the
// server afterwards. Home and takeoff stay in front in all rows.
void TestMissionManager::resumeMission_data()
{
    QTest::addColumn<QList<int>>("mission");
    QTest::addColumn<int>("resumeIndex");
    QTest::addColumn<QList<int>>("uploaded");

    const int wp = MAV_CMD_NAV_WAYPOINT;
    const int takeoff = MAV_CMD_NAV_TAKEOFF;
    const int roi = MAV_CMD_DO_SET_ROI;
    const int trigger = MAV_CMD_DO_SET_CAM_TRIGG_DIST;
    const int speed = MAV_CMD_DO_CHANGE_SPEED;
    const int mode = MAV_CMD_SET_CAMERA_MODE;
    const int startCapture = MAV_CMD_IMAGE_START_CAPTURE;   // param3 0: capture until stopped

    // Resuming at 6 drops the flown waypoints 2 and 4, but keeps the ROI at 3 and the trigger at
    // 5, so the camera works as it did before the break.
    QTest::newRow("camera state kept")
        << QList<int>{ wp, takeoff, wp, roi, wp, trigger, wp, wp } << 6 << QList<int>{ wp, takeoff, roi, trigger, wp, wp };
    // The -1 at index 5 is a capture of one photo, which is not repeated. Of the two ROI commands
    // one remains.
    QTest::newRow("last ROI only, counted capture dropped")
        << QList<int>{ wp, takeoff, roi, wp, roi, -1, wp, wp } << 6 << QList<int>{ wp, takeoff, roi, wp, wp };
    // The trigger at 4 replaces the endless capture at 3, and the mode at 5 replaces the one at 2,
    // so only items 4 and 5 are carried over.
    QTest::newRow("last camera activity only")
        << QList<int>{ wp, takeoff, mode, startCapture, trigger, mode, wp, wp } << 6 << QList<int>{ wp, takeoff, trigger, mode, wp, wp };
    // Index 3 is the speed change, not a waypoint. The resume moves back to waypoint 2, which here
    // leaves the whole mission in place.
    QTest::newRow("speed change resumes at its waypoint")
        << QList<int>{ wp, takeoff, wp, speed, wp } << 3 << QList<int>{ wp, takeoff, wp, speed, wp };
    // 99 is limited to the last item, index 3, so waypoint 2 is dropped and one waypoint remains
    // after the takeoff.
    QTest::newRow("index past the end")
        << QList<int>{ wp, takeoff, wp, wp } << 99 << QList<int>{ wp, takeoff, wp };
    QTest::newRow("negative index")
        << QList<int>{ wp, takeoff, wp } << -3 << QList<int>{ wp, takeoff, wp };
}

void TestMissionManager::resumeMission()
{
    QFETCH(QList<int>, mission);
    QFETCH(int, resumeIndex);
    QFETCH(QList<int>, uploaded);

    QVERIFY(connectVehicle(missionOf(mission)));
    QSignalSpy ready(_manager, &PlanManager::resumeMissionReady);
    QSignalSpy failed(_manager, &PlanManager::resumeMissionUploadFail);
    QSignalSpy sendComplete(_manager, &PlanManager::sendComplete);
    _manager->generateResumeMission(resumeIndex);
    // Stops on either outcome, so a failed upload shows up in the next check instead of running
    // into the time limit.
    QVERIFY(_plan->runUntil([&] { return ready.count() + failed.count() > 0; }));
    QCOMPARE(failed.count(), 0);
    QCOMPARE(sendComplete.count(), 1);
    // The argument is an error flag: false means the write succeeded.
    QCOMPARE(sendComplete.first().first().toBool(), false);

    const QList<Item> stored = _server->items(MAV_MISSION_TYPE_MISSION);
    QList<int> commands;
    // Dropped items must leave no gaps: the uploaded sequence numbers run from 0 upwards.
    for (int i = 0; i < stored.count(); i++) {
        commands.append(stored[i].command);
        QCOMPARE(int(stored[i].seq), i);
    }
    QCOMPARE(commands, uploaded);
    // The manager holds the resume mission; the takeoff after the home item is current.
    QCOMPARE(_manager->missionItems().count(), uploaded.count());
    QVERIFY(_manager->missionItems()[1]->isCurrentItem());
    QVERIFY(!_manager->missionItems()[0]->isCurrentItem());
    // The upload alone does not set an index; the server has reported no current item in this
    // test.
    QCOMPARE(_manager->currentIndex(), -1);
}

void TestMissionManager::resumeRefused_data()
{
    QTest::addColumn<QList<int>>("mission");
    QTest::addColumn<QStringList>("messages");

    QTest::newRow("jump in the mission")
        << QList<int>{ MAV_CMD_NAV_WAYPOINT, MAV_CMD_NAV_WAYPOINT, MAV_CMD_DO_JUMP, MAV_CMD_NAV_WAYPOINT }
        << QStringList{ QStringLiteral("Unable to generate resume mission due to MAV_CMD_DO_JUMP command.") };
    // An empty mission produces a log warning but no message for the user, hence the empty list.
    QTest::newRow("no mission") << QList<int>() << QStringList();
}

void TestMissionManager::resumeRefused()
{
    QFETCH(QList<int>, mission);
    QFETCH(QStringList, messages);

    QVERIFY(connectVehicle(missionOf(mission)));
    // An upload begins with a mission count message, so an unchanged counter proves that none was
    // started.
    const int countsBefore = _server->countsReceived();
    QSignalSpy inProgress(_manager, &PlanManager::inProgressChanged);
    if (mission.isEmpty()) {
        // Has to be registered before the call. It also makes the test fail if the warning does
        // not appear.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("generateResumeMission called without a mission")));
    }
    _manager->generateResumeMission(2);
    // Gives a wrongly started upload time to reach the server before the counters are compared.
    QTest::qWait(50);
    QCOMPARE(_fixture.feedback.messages, messages);
    QCOMPARE(inProgress.count(), 0);
    QCOMPARE(_server->countsReceived(), countsBefore);
    QCOMPARE(_manager->missionItems().count(), mission.count());
}

// A code of -1 stands for no error expected. In the "no answer" row the result value has no
// effect, since the server stays silent.
void TestMissionManager::guidedItem_data()
{
    QTest::addColumn<bool>("answer");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("error");

    QTest::newRow("accepted")   << true  << int(MAV_MISSION_ACCEPTED) << -1 << QString();
    QTest::newRow("refused")    << true  << int(MAV_MISSION_DENIED)   << int(PlanManager::VehicleResultError)
                                << QStringLiteral("Vehicle returned error: Not accepting any mission commands.. The vehicle may not be in a mode that takes a go-to point. Vehicle did not accept guided item.");
    QTest::newRow("no answer")  << false << int(MAV_MISSION_ACCEPTED) << int(PlanManager::NoResponseError)
                                << QStringLiteral("Vehicle did not respond to mission item communication: Guided Mode Item");
}

void TestMissionManager::guidedItem()
{
    QFETCH(bool, answer);
    QFETCH(int, result);
    QFETCH(int, code);
    QFETCH(QString, error);

    QVERIFY(connectVehicle(missionOf({ MAV_CMD_NAV_WAYPOINT, MAV_CMD_NAV_WAYPOINT })));
    // Must follow connectVehicle(), which needs the server's answers to load the mission.
    _server->setSilent(!answer);
    _server->setGuidedResult(MAV_MISSION_RESULT(result));
    QSignalSpy inProgress(_manager, &PlanManager::inProgressChanged);
    QSignalSpy sendComplete(_manager, &PlanManager::sendComplete);
    QSignalSpy errors(_manager, &PlanManager::error);

    _manager->writeArduPilotGuidedMissionItem(QGeoCoordinate(47.3981, 8.5441, 35));
    // The transaction starts inside the call, before any event loop runs; the second signal,
    // counted below, marks its end.
    QCOMPARE(inProgress.count(), 1);
    QVERIFY(_manager->inProgress());
    QVERIFY(_plan->runUntil([&] { return !_manager->inProgress(); }));

    // The silent server records the item too, so this also checks that an unanswered item is sent
    // just once.
    QCOMPARE(_server->guidedItems().count(), 1);
    const mavlink_mission_item_t item = _server->guidedItems().first();
    QCOMPARE(int(item.command), int(MAV_CMD_NAV_WAYPOINT));
    QCOMPARE(int(item.frame), int(MAV_FRAME_GLOBAL_RELATIVE_ALT));
    QCOMPARE(int(item.seq), 0);
    // This message type carries degrees as floats, so the expected values are float literals;
    // QCOMPARE needs the same type on both sides.
    QCOMPARE(item.x, 47.3981f);
    QCOMPARE(item.y, 8.5441f);
    QCOMPARE(item.z, 35.0f);
    QCOMPARE(int(item.target_component), _vehicle->defaultComponentId());

    QCOMPARE(inProgress.count(), 2);
    QCOMPARE(errors.count(), code < 0 ? 0 : 1);
    if (code >= 0) {
        QCOMPARE(errors.first().at(0).toInt(), code);
        QCOMPARE(errors.first().at(1).toString(), error);
    }
    // Only the unanswered item ends like a failed write; the mission is untouched either way.
    QCOMPARE(sendComplete.count(), answer ? 0 : 1);
    if (!answer) {
        QCOMPARE(sendComplete.first().first().toBool(), true);
    }
    QCOMPARE(_manager->missionItems().count(), 2);
}

// Generates main() with the application object. The moc file is included below because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestMissionManager)
#include "tst_MissionManager.moc"
