/*
 * Runs whole plan transfers between the managers of a connected Vehicle and a scripted
 * MockMissionServer that can fall silent, lose messages or answer wrongly. A typical test
 * connects, scripts the server, attaches signal spies, starts a read, write or clear, and lets run
 * carry on until the finishing signal appears. Only then does it compare the server's records with
 * the manager's. Spies come before the start because a refusal can be reported inside the call
 * itself. The connect sequence already downloads plans, so several counters are taken as a
 * baseline first and compared as differences. Retry times are measured on the fixture's clock.
 */
#include "GeoFenceManager.h"
#include "MissionItem.h"
#include "MissionManager.h"
#include "MockMissionServer.h"
#include "MockVehiclePeer.h"
#include "PlanTestVehicle.h"
#include "RallyPointManager.h"
#include "ProtocolTimer.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"
#include "VyrToolbox.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

namespace {

using Item = MockMissionServer::Item;

// Stands for a value that is not set: a coordinate of this value goes out as the largest int32, a
// float parameter stays NaN.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Takes x and y as degrees times 1e7. The parameters are fixed at 1, 2, 3 and 4, so a mix-up of
// parameters shows when the item is read back.
Item waypoint(int seq, int32_t x, int32_t y, float z, MAV_MISSION_TYPE type = MAV_MISSION_TYPE_MISSION)
{
    return MockMissionServer::makeItem(type, seq, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT_INT, 1, 2, 3, 4, x, y, z);
}

/// Records the vehicle takes over (the manager deletes them).
QList<MissionItem*> planItems(int count)
{
    QList<MissionItem*> items;
    for (int i = 0; i < count; i++) {
        // Param1 repeats the plan index, so a stored record still tells which plan item it came
        // from after renumbering. Each step moves the position by 0.0001 degrees, which is 1000
        // units on the wire: item 2 is at latitude 47.3979419.
        items.append(new MissionItem(i, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, i, 0, 0, kNaN,
                                     47.3977419 + i * 0.0001, 8.5455938 - i * 0.0001, 25 + i, true, false));
    }
    return items;
}

} // namespace

class TestPlanManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void coordinateScaling_data();
    void coordinateScaling();
    void readEmpty();
    void silentVehicle_data();
    void silentVehicle();
    void readWithLoss_data();
    void readWithLoss();
    void writeWithLoss_data();
    void writeWithLoss();
    void homeSkipAndJumpRenumbering();
    void readJumpToNoItemRefused_data();
    void readJumpToNoItemRefused();
    void writeFailures_data();
    void writeFailures();
    void valuesThatDoNotFitAreNotSent_data();
    void valuesThatDoNotFitAreNotSent();
    void stopsRequestingAfterFirstItem();
    void finalAckLost();
    void itemRequestedTwice();
    void legacyRequestsAnswered();
    void foreignMissionTypeIgnored();
    void foreignItemTypeDuringRead();
    void legacyItemRepliesNeverHeard();
    void ardupilotQuirks();
    void removeAllWhileReading();
    void removeAll();
    void connectDownloadsPlans();
    void ackOnWireBeforePlanBuilt_data();
    void ackOnWireBeforePlanBuilt();
    void answerOnWireFromHandler_data();
    void answerOnWireFromHandler();
    void vehicleGoneDuringTransfer();
    void offlineVehicleRefuses();

private:
    // Returns null if the connection fails, which leaves _manager null too, so callers wrap the
    // call in QVERIFY.
    Vehicle* connectVehicle(MAV_AUTOPILOT autopilot = MAV_AUTOPILOT_PX4, const std::function<void(MockMissionServer*)>& setup = {});
    bool     run(const std::function<bool()>& done) { return _plan->runUntil(done); }

    VehicleTestFixture                  _fixture;
    std::unique_ptr<PlanTestVehicle>    _plan;
    // These three pointers are borrowed. The server comes from _plan and the manager belongs to
    // the vehicle, so none of them may be used once _plan has been reset.
    MockMissionServer*                  _server = nullptr;
    Vehicle*                            _vehicle = nullptr;
    MissionManager*                     _manager = nullptr;
    QStringList                         _connectMessages;   ///< shown during the connect sequence
};

void TestPlanManager::init()
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    _fixture.setUp();
}

void TestPlanManager::cleanup()
{
    // The plan vehicle was built on the fixture and its clock, so it has to go before tearDown.
    _plan.reset();
    _server = nullptr;
    _vehicle = nullptr;
    _manager = nullptr;
    _fixture.tearDown();
}

// The setup callback runs when the server exists but the vehicle has not connected yet. That is
// the only moment at which a plan can be placed for the download of the connect sequence.
Vehicle* TestPlanManager::connectVehicle(MAV_AUTOPILOT autopilot, const std::function<void(MockMissionServer*)>& setup)
{
    _plan = std::make_unique<PlanTestVehicle>(_fixture, _fixture.clock, autopilot);
    _server = _plan->server();
    if (setup) {
        setup(_server);
    }
    _vehicle = _plan->connect();
    if (_vehicle) {
        _manager = _vehicle->missionManager();
        // Moved aside so that a test can compare the whole message list with just what its own
        // transfer caused.
        _connectMessages = _fixture.feedback.messages;
        _fixture.feedback.clear();
    }
    return _vehicle;
}

void TestPlanManager::coordinateScaling_data()
{
    QTest::addColumn<double>("degrees");
    QTest::addColumn<int>("frame");
    QTest::addColumn<int>("wire");

    // 0.00000019 times 1e7 is 1.9 and must become 2; plain truncation would give 1. The next row
    // checks the same away from zero on the negative side.
    QTest::newRow("tiny positive rounds up")   << 0.00000019 << int(MAV_FRAME_GLOBAL) << 2;
    QTest::newRow("tiny negative rounds down") << -0.00000019 << int(MAV_FRAME_GLOBAL) << -2;
    QTest::newRow("below half")                << 0.00000014 << int(MAV_FRAME_GLOBAL) << 1;
    QTest::newRow("typical latitude")          << 47.3977419 << int(MAV_FRAME_GLOBAL_RELATIVE_ALT) << 473977419;
    // The widest longitude still fits an int32, whose lower limit is -2147483648.
    QTest::newRow("longitude -180")            << -180.0 << int(MAV_FRAME_GLOBAL) << -1800000000;
    QTest::newRow("NaN is not set")            << kNaN << int(MAV_FRAME_GLOBAL) << std::numeric_limits<int32_t>::max();
    QTest::newRow("infinity is not set")       << std::numeric_limits<double>::infinity() << int(MAV_FRAME_GLOBAL) << std::numeric_limits<int32_t>::max();
    // 1000 times 1e7 is 1e10, above the int32 limit of 2147483647, so the value goes out as not
    // set instead of wrapping round.
    QTest::newRow("too large for the field")   << 1000.0 << int(MAV_FRAME_GLOBAL) << std::numeric_limits<int32_t>::max();
    // In the mission frame the field is an ordinary number and not an angle, so no scaling applies
    // in either direction.
    QTest::newRow("mission frame as is")       << 12.0 << int(MAV_FRAME_MISSION) << 12;
}

void TestPlanManager::coordinateScaling()
{
    QFETCH(double, degrees);
    QFETCH(int, frame);
    QFETCH(int, wire);

    QCOMPARE(PlanManager::coordinateToMissionInt(degrees, MAV_FRAME(frame)), int32_t(wire));
    const double back = PlanManager::missionIntToCoordinate(wire, MAV_FRAME(frame));
    // The largest int32 marks a value that is not set, and the way back gives NaN. NaN never
    // equals itself, so it needs isnan.
    if (wire == std::numeric_limits<int32_t>::max()) {
        QVERIFY(std::isnan(back));
    } else {
        // Compared with the wire value and not with the input, because rounding loses digits:
        // 0.00000019 goes out as 2 and comes back as 0.0000002.
        QVERIFY(std::fabs(back - (frame == MAV_FRAME_MISSION ? double(wire) : wire / 1e7)) < 1e-12);
    }
}

void TestPlanManager::readEmpty()
{
    QVERIFY(connectVehicle());
    QSignalSpy available(_manager, &PlanManager::newMissionItemsAvailable);
    QSignalSpy progress(_manager, &PlanManager::progressPct);
    // Counts mission acknowledgements only, since the fence and rally downloads of the connect
    // sequence are acknowledged to the same server.
    auto missionAcks = [this]() {
        int count = 0;
        for (const mavlink_mission_ack_t& ack : _server->acksReceived()) {
            count += ack.mission_type == MAV_MISSION_TYPE_MISSION ? 1 : 0;
        }
        return count;
    };
    const int acksBefore = missionAcks();

    _manager->loadFromVehicle();
    QVERIFY(_manager->inProgress());
    QVERIFY(run([&] { return available.count() == 1; }));

    QCOMPARE(available.first().first().toBool(), false);
    QVERIFY(_manager->missionItems().isEmpty());
    // An empty plan still has to drive the progress to its end, or a progress display would stay
    // open.
    QCOMPARE(progress.last().first().toDouble(), 1.0);
    QVERIFY(!_manager->inProgress());
    // The vehicle gets its acknowledgement at once.
    QTRY_COMPARE(missionAcks(), acksBefore + 1);
    QCOMPARE(int(_server->acksReceived().last().type), int(MAV_MISSION_ACCEPTED));
}

void TestPlanManager::silentVehicle_data()
{
    QTest::addColumn<int>("transaction");
    QTest::addColumn<QString>("error");

    QTest::newRow("read")       << int(PlanManager::TransactionRead)      << QStringLiteral("Mission request list failed, maximum retries exceeded.");
    QTest::newRow("write")      << int(PlanManager::TransactionWrite)     << QStringLiteral("Mission write mission count failed, maximum retries exceeded.");
    QTest::newRow("remove all") << int(PlanManager::TransactionRemoveAll) << QStringLiteral("Mission remove all, maximum retries exceeded.");
}

void TestPlanManager::silentVehicle()
{
    QFETCH(int, transaction);
    QFETCH(QString, error);

    QVERIFY(connectVehicle());
    _server->setSilent(true);
    QSignalSpy errors(_manager, &PlanManager::error);
    QSignalSpy inProgress(_manager, &PlanManager::inProgressChanged);
    QSignalSpy sendComplete(_manager, &PlanManager::sendComplete);
    QSignalSpy removeComplete(_manager, &PlanManager::removeAllComplete);
    QSignalSpy available(_manager, &PlanManager::newMissionItemsAvailable);

    // The connect sequence has already sent requests, so the clock and the counters are read just
    // before the transfer starts.
    const qint64 start = _fixture.clock.nowMSecs();
    const int listBefore = _server->listRequests();
    const int countsBefore = _server->countsReceived();
    const int clearsBefore = _server->clearAllRequests();
    switch (transaction) {
    case PlanManager::TransactionRead:      _manager->loadFromVehicle(); break;
    case PlanManager::TransactionWrite:     _manager->writeMissionItems(planItems(3)); break;
    default:                                _manager->removeAll(); break;
    }
    QVERIFY(run([&] { return errors.count() > 0; }));

    // Sent once and resent six times, 1500 ms apart; failing at the seventh timeout.
    QCOMPARE(_fixture.clock.nowMSecs() - start, qint64(7 * PlanManager::ackTimeoutMilliseconds));
    // Seven is the first message plus six resends, 10500 ms in all. The zeros show that a timeout
    // repeats only the message of the running transaction.
    QCOMPARE(_server->listRequests() - listBefore,       transaction == PlanManager::TransactionRead ? 7 : 0);
    QCOMPARE(_server->countsReceived() - countsBefore,   transaction == PlanManager::TransactionWrite ? 7 : 0);
    QCOMPARE(_server->clearAllRequests() - clearsBefore, transaction == PlanManager::TransactionRemoveAll ? 7 : 0);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().at(0).toInt(), int(PlanManager::RetriesExceededError));
    QCOMPARE(errors.first().at(1).toString(), error);
    // The user sees exactly one message, the error text wrapped once, however many resends came
    // before it.
    QCOMPARE(_fixture.feedback.messages, QStringList{ QStringLiteral("Mission transfer failed. Error: %1").arg(error) });
    // One change when the transfer starts and one when it gives up.
    QCOMPARE(inProgress.count(), 2);
    QVERIFY(!_manager->inProgress());
    // A failed transaction still ends with its own completion signal and with neither of the other
    // two, so a listener waiting for it is released. The flag carried by the two completion
    // signals checked below is true on failure.
    QCOMPARE(available.count(), transaction == PlanManager::TransactionRead ? 1 : 0);
    QCOMPARE(sendComplete.count(), transaction == PlanManager::TransactionWrite ? 1 : 0);
    QCOMPARE(removeComplete.count(), transaction == PlanManager::TransactionRemoveAll ? 1 : 0);
    if (sendComplete.count()) {
        QCOMPARE(sendComplete.first().first().toBool(), true);
    }
    if (removeComplete.count()) {
        QCOMPARE(removeComplete.first().first().toBool(), true);
    }
}

void TestPlanManager::readWithLoss_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("dropRate");
    QTest::addColumn<quint32>("seed");

    // The seed fixes which messages are dropped, so a failing row can be run again with the same
    // losses.
    QTest::newRow("120 items, no loss")   << 120 << 0.0  << 1u;
    QTest::newRow("120 items, 10% loss")  << 120 << 0.1  << 7u;
    QTest::newRow("120 items, 25% loss")  << 120 << 0.25 << 11u;
}

void TestPlanManager::readWithLoss()
{
    QFETCH(int, count);
    QFETCH(double, dropRate);
    QFETCH(quint32, seed);

    QVERIFY(connectVehicle());
    QList<Item> items;
    for (int i = 0; i < count; i++) {
        // Position, altitude, command and autocontinue vary at different rhythms, so a swapped or
        // repeated item shows in at least one field. The altitudes end in .5 and are exact in a
        // float, which allows an exact comparison below.
        Item item = waypoint(i, 473977419 + i * 13, -1224622760 + i * 7, 10.5f + i);
        item.command = i % 3 ? MAV_CMD_NAV_WAYPOINT : MAV_CMD_NAV_LOITER_TIME;
        item.autocontinue = i % 2;
        items.append(item);
    }
    _server->setItems(MAV_MISSION_TYPE_MISSION, items);
    _server->setDropRate(dropRate, seed);

    QSignalSpy available(_manager, &PlanManager::newMissionItemsAvailable);
    QSignalSpy errors(_manager, &PlanManager::error);
    _manager->loadFromVehicle();
    QVERIFY(run([&] { return available.count() == 1; }));
    QCOMPARE(errors.count(), 0);
    // A lossy row in which nothing was dropped would prove nothing about recovery.
    QVERIFY(dropRate == 0.0 || _server->dropped() > 0);

    const QList<MissionItem*>& read = _manager->missionItems();
    QCOMPARE(read.count(), count);
    for (int i = 0; i < count; i++) {
        const MissionItem* item = read[i];
        QCOMPARE(item->sequenceNumber(), i);
        QCOMPARE(int(item->command()), int(items[i].command));
        // The INT frames arrive as their float-coordinate names.
        QCOMPARE(item->frame(), MAV_FRAME_GLOBAL_RELATIVE_ALT);
        QCOMPARE(item->autoContinue(), bool(items[i].autocontinue));
        QCOMPARE(item->param1(), 1.0);
        QCOMPARE(item->param4(), 4.0);
        // The expected value uses the same division as a decoded coordinate, so the doubles can be
        // compared without a tolerance of their own.
        QCOMPARE(item->param5(), items[i].x / 1e7);
        QCOMPARE(item->param6(), items[i].y / 1e7);
        QCOMPARE(item->param7(), double(items[i].z));
    }
}

void TestPlanManager::writeWithLoss_data()
{
    QTest::addColumn<double>("dropRate");
    QTest::addColumn<quint32>("seed");

    QTest::newRow("no loss")   << 0.0 << 1u;
    QTest::newRow("10% loss")  << 0.1 << 3u;
    QTest::newRow("20% loss")  << 0.2 << 5u;
}

void TestPlanManager::writeWithLoss()
{
    QFETCH(double, dropRate);
    QFETCH(quint32, seed);

    QVERIFY(connectVehicle());
    _server->setDropRate(dropRate, seed);
    QSignalSpy sendComplete(_manager, &PlanManager::sendComplete);
    QSignalSpy errors(_manager, &PlanManager::error);

    const int count = 80;
    // 81 records are handed over and 80 reach the vehicle. The manager takes over the records, so
    // the test does not delete them.
    _manager->writeMissionItems(planItems(count + 1));   // the first is the plan's home position
    QVERIFY(run([&] { return sendComplete.count() == 1; }));
    QCOMPARE(errors.count(), 0);
    QCOMPARE(sendComplete.first().first().toBool(), false);
    QVERIFY(_server->uploadComplete(MAV_MISSION_TYPE_MISSION));

    const QList<Item> stored = _server->items(MAV_MISSION_TYPE_MISSION);
    QCOMPARE(stored.count(), count);
    for (int i = 0; i < count; i++) {
        // Dropping the home position shifts all numbers by one: the record stored at 0 is plan
        // item 1, with param1 1, and the one at 79 is plan item 80.
        const int planIndex = i + 1;
        QCOMPARE(int(stored[i].seq), i);
        // Only the first record sent is marked as current, so the vehicle has one defined starting
        // item.
        QCOMPARE(int(stored[i].current), i == 0 ? 1 : 0);
        QCOMPARE(int(stored[i].frame), int(MAV_FRAME_GLOBAL_RELATIVE_ALT));
        QCOMPARE(stored[i].param1, float(planIndex));
        // The unset heading parameter must arrive as NaN and not as 0, which would be a real
        // value.
        QVERIFY(std::isnan(stored[i].param4));
        // For plan item 1 the latitude 47.3978419 becomes 473978419 and the longitude 8.5454938
        // becomes 85454938.
        QCOMPARE(stored[i].x, int32_t(std::lround((47.3977419 + planIndex * 0.0001) * 1e7)));
        QCOMPARE(stored[i].y, int32_t(std::lround((8.5455938 - planIndex * 0.0001) * 1e7)));
        QCOMPARE(stored[i].z, float(25 + planIndex));
    }
    // The manager now holds what the vehicle has.
    QCOMPARE(_manager->missionItems().count(), count);
    QCOMPARE(_manager->missionItems().first()->sequenceNumber(), 0);
    QVERIFY(_manager->missionItems().first()->isCurrentItem());
}

void TestPlanManager::homeSkipAndJumpRenumbering()
{
    QVERIFY(connectVehicle());
    QSignalSpy sendComplete(_manager, &PlanManager::sendComplete);

    // Plan: home, waypoint, waypoint, jump to plan item 3, waypoint.
    QList<MissionItem*> items = planItems(5);
    // The jump target is set to 3 in the plan's own numbering, where home is item 0.
    items[3]->setCommand(MAV_CMD_DO_JUMP);
    items[3]->setFrame(MAV_FRAME_MISSION);
    items[3]->setParam1(3);
    items[3]->setParam2(2);
    _manager->writeMissionItems(items);
    QVERIFY(run([&] { return sendComplete.count() == 1; }));
    QCOMPARE(sendComplete.first().first().toBool(), false);

    const QList<Item> stored = _server->items(MAV_MISSION_TYPE_MISSION);
    QCOMPARE(stored.count(), 4);
    QCOMPARE(int(stored[2].command), int(MAV_CMD_DO_JUMP));
    // The vehicle does not receive home, so its numbers are one lower than the plan's: target 3
    // goes out as 2. The jump itself, plan item 3, is stored as number 2 for the same reason.
    QCOMPARE(stored[2].param1, 2.0f);
    QCOMPARE(int(stored[2].seq), 2);

    // Read back: the jump points at plan item 3 again.
    QSignalSpy available(_manager, &PlanManager::newMissionItemsAvailable);
    _manager->loadFromVehicle();
    QVERIFY(run([&] { return available.count() == 1; }));
    QCOMPARE(_manager->missionItems().count(), 4);
    // Reading adds the one back, 2 to 3. If only one direction were adjusted, each round trip
    // would shift the target.
    QCOMPARE(_manager->missionItems()[2]->param1(), 3.0);
}

void TestPlanManager::readJumpToNoItemRefused_data()
{
    QTest::addColumn<double>("target");
    QTest::newRow("NaN") << kNaN;
    // The rows cover each way a float can fail to be an item number: not a number, beyond the
    // integer range, negative and fractional.
    QTest::newRow("1e30") << 1e30;
    QTest::newRow("-1") << -1.0;
    QTest::newRow("2.5") << 2.5;
}

void TestPlanManager::readJumpToNoItemRefused()
{
    QFETCH(double, target);

    QVERIFY(connectVehicle());
    QList<Item> items = { waypoint(0, 473977419, 85455938, 20), waypoint(1, 473978419, 85456938, 20),
                          waypoint(2, 473979419, 85457938, 20) };
    items[1].command = MAV_CMD_DO_JUMP;
    items[1].frame = MAV_FRAME_MISSION;
    // The field is a float on the wire, so the expected text below is formatted from the value
    // after the same conversion.
    items[1].param1 = static_cast<float>(target);
    _server->setItems(MAV_MISSION_TYPE_MISSION, items);

    QSignalSpy available(_manager, &PlanManager::newMissionItemsAvailable);
    QSignalSpy errors(_manager, &PlanManager::error);
    _manager->loadFromVehicle();
    // The end of a refused read is still announced with newMissionItemsAvailable, so this wait
    // finishes on failure too.
    QVERIFY(run([&] { return available.count() == 1; }));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().at(1).toString(), QStringLiteral("Mission read failed: item 1 jumps to %1, which is not an item number.")
                                              .arg(static_cast<double>(static_cast<float>(target))));
    // The two valid waypoints are not kept either: a plan with a broken jump is refused as a
    // whole.
    QCOMPARE(_manager->missionItems().count(), 0);
    QVERIFY(!_manager->inProgress());
}

// In ackAfterItems and firstRequest, -1 leaves that deviation out. Each row therefore scripts one
// departure from a normal upload, and the rest of the exchange runs as usual.
void TestPlanManager::writeFailures_data()
{
    QTest::addColumn<int>("ackAfterItems");
    QTest::addColumn<int>("earlyResult");
    QTest::addColumn<int>("finalResult");
    QTest::addColumn<int>("firstRequest");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("error");

    // The upload has four items. An acceptance after two is reported as an error, because the
    // vehicle cannot have the whole plan at that point.
    QTest::newRow("accepted after two of four")
        << 2 << int(MAV_MISSION_ACCEPTED) << int(MAV_MISSION_ACCEPTED) << -1 << int(PlanManager::VehicleResultError)
        << QStringLiteral("Mission accepted. Item #1 Command: Waypoint");
    QTest::newRow("frame refused")
        << 1 << int(MAV_MISSION_UNSUPPORTED_FRAME) << int(MAV_MISSION_ACCEPTED) << -1 << int(PlanManager::VehicleResultError)
        << QStringLiteral("Coordinate frame is not supported. Item #0 Command: Waypoint Frame: 3");
    // The refusal comes after the last item, so it is reported for item #3. That is plan item 4,
    // at latitude 47.3981419, shown with six digits as 47.3981.
    QTest::newRow("latitude refused")
        << -1 << int(MAV_MISSION_ACCEPTED) << int(MAV_MISSION_INVALID_PARAM5_X) << -1 << int(PlanManager::VehicleResultError)
        << QStringLiteral("Param 5 invalid value. Item #3 Command: Waypoint Value: 47.3981");
    QTest::newRow("unknown result")
        << -1 << int(MAV_MISSION_ACCEPTED) << 77 << -1 << int(PlanManager::VehicleResultError)
        << QStringLiteral("Unknown error: 77. Item #3 Command: Waypoint");
    // With four items the valid requests are 0 to 3, so 4 is the first one past the end.
    QTest::newRow("request past the end")
        << -1 << int(MAV_MISSION_ACCEPTED) << int(MAV_MISSION_ACCEPTED) << 4 << int(PlanManager::RequestOutOfRangeError)
        << QStringLiteral("Vehicle requested item outside range, count:request 4:4. Send to Vehicle failed.");
}

void TestPlanManager::writeFailures()
{
    QFETCH(int, ackAfterItems);
    QFETCH(int, earlyResult);
    QFETCH(int, finalResult);
    QFETCH(int, firstRequest);
    QFETCH(int, code);
    QFETCH(QString, error);

    QVERIFY(connectVehicle());
    // Only the row with result 77, which is no known mission result, produces this warning. Qt
    // Test fails a test whose expected message does not appear, so it cannot be registered for all
    // rows.
    if (finalResult == 77) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Fell off end of switch statement")));
    }
    // What the vehicle held before.
    QSignalSpy sendComplete(_manager, &PlanManager::sendComplete);
    _manager->writeMissionItems(planItems(3));
    QVERIFY(run([&] { return sendComplete.count() == 1; }));
    // Three records less the home position. This is the state that the failed write must not
    // disturb.
    QCOMPARE(_manager->missionItems().count(), 2);

    _server->setAckAfterItems(ackAfterItems, static_cast<uint8_t>(earlyResult));
    _server->setUploadResult(static_cast<uint8_t>(finalResult));
    _server->setFirstRequest(firstRequest);
    QSignalSpy errors(_manager, &PlanManager::error);
    _manager->writeMissionItems(planItems(5));
    // The spy has already counted the first write, so the second completion brings it to two.
    QVERIFY(run([&] { return sendComplete.count() == 2; }));

    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().at(0).toInt(), code);
    QCOMPARE(errors.first().at(1).toString(), error);
    QCOMPARE(sendComplete.last().first().toBool(), true);
    QVERIFY(!_manager->inProgress());
    // A failed write leaves the items of the last good one.
    QCOMPARE(_manager->missionItems().count(), 2);
    // The last kept item is plan item 2 of the first write, at latitude 47.3979419. The failed
    // write would have ended at 47.3981419, so mixing the two lists would show.
    QCOMPARE(_manager->missionItems().last()->param5(), 47.3977419 + 2 * 0.0001);
}

void TestPlanManager::valuesThatDoNotFitAreNotSent_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("badItem");       // -1: none
    QTest::addColumn<int>("badField");      // 5 latitude, 7 altitude, 1 jump target
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("error");

    // 65,536 records for the vehicle (the home record is not sent to it): the count would go out as 0.
    QTest::newRow("65536 items")    << 65537 << -1 << 0 << 0.0 << QStringLiteral("Plan not sent. The plan has 65536 items; a vehicle takes at most 65535.");
    QTest::newRow("latitude 200")   << 3 << 1 << 5 << 200.0 << QStringLiteral("Plan not sent. Item 1: latitude 200 is outside -90 to 90.");
    // 1e308 is finite as a double but overflows the float field, so a check on the double alone
    // would let infinity go out.
    QTest::newRow("altitude 1e308") << 3 << 2 << 7 << 1e308 << QStringLiteral("Plan not sent. Item 2: param 7 (1e+308) is not a finite number of the field.");
    QTest::newRow("jump target NaN") << 3 << 2 << 1 << kNaN << QStringLiteral("Plan not sent. Item 2: jump target nan is not an item number.");
}

void TestPlanManager::valuesThatDoNotFitAreNotSent()
{
    QFETCH(int, count);
    QFETCH(int, badItem);
    QFETCH(int, badField);
    QFETCH(double, value);
    QFETCH(QString, error);

    QVERIFY(connectVehicle());
    QSignalSpy sendComplete(_manager, &PlanManager::sendComplete);
    _manager->writeMissionItems(planItems(3));
    QVERIFY(run([&] { return sendComplete.count() == 1; }));
    // Taken after the good write, so that any further count sent to the vehicle would show.
    const int countsBefore = _server->countsReceived();

    QList<MissionItem*> items = planItems(count);
    if (badItem >= 0) {
        MissionItem* bad = items[badItem];
        if (badField == 5) {
            bad->setParam5(value);
        } else if (badField == 7) {
            bad->setParam7(value);
        } else {
            // For a bad jump target the item must first become a jump, because param1 of a
            // waypoint has a different meaning.
            bad->setCommand(MAV_CMD_DO_JUMP);
            bad->setFrame(MAV_FRAME_MISSION);
            bad->setParam1(value);
        }
    }
    QSignalSpy errors(_manager, &PlanManager::error);
    // The refusal is also logged. The expectation has to be registered before the call that logs
    // it, since the refusal happens inside that call.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refused")));
    _manager->writeMissionItems(items);

    // Refused at once: nothing goes out, the vehicle keeps what it had and the failure is one.
    QCOMPARE(errors.count(), 1);
    // Checked straight after the call, without run in between: the refusal is reported before
    // writeMissionItems returns. The text counts items in the plan's numbering, with home as 0.
    QCOMPARE(errors.first().at(1).toString(), error);
    QCOMPARE(sendComplete.count(), 2);
    QCOMPARE(sendComplete.last().first().toBool(), true);
    QVERIFY(!_manager->inProgress());
    QCOMPARE(_server->countsReceived(), countsBefore);
    // The two items of the earlier write remain, so a refused plan does not replace the known
    // state of the vehicle.
    QCOMPARE(_manager->missionItems().count(), 2);
}

void TestPlanManager::stopsRequestingAfterFirstItem()
{
    QVERIFY(connectVehicle());
    // Three items are due, but the vehicle asks for one and then goes quiet.
    _server->setStopAfterRequests(1);
    QSignalSpy errors(_manager, &PlanManager::error);
    QSignalSpy sendComplete(_manager, &PlanManager::sendComplete);
    const int countsBefore = _server->countsReceived();

    _manager->writeMissionItems(planItems(4));
    QVERIFY(run([&] { return sendComplete.count() == 1; }));
    // The transfer had begun, so the failure is an incomplete write and not the exhausted retries
    // that a vehicle silent from the start gives.
    QCOMPARE(errors.first().at(0).toInt(), int(PlanManager::WriteIncompleteError));
    QCOMPARE(errors.first().at(1).toString(), QStringLiteral("Vehicle did not request all items from ground station: MISSION_REQUEST"));
    // The count is not sent again once the requests have begun.
    QCOMPARE(_server->countsReceived() - countsBefore, 1);
    QCOMPARE(sendComplete.first().first().toBool(), true);
}

void TestPlanManager::finalAckLost()
{
    QVERIFY(connectVehicle());
    // All items arrive in this test and only the closing acknowledgement is lost, which the
    // manager cannot tell from a vehicle that did not store the plan.
    _server->setDropFinalAck(true);
    QSignalSpy errors(_manager, &PlanManager::error);
    QSignalSpy sendComplete(_manager, &PlanManager::sendComplete);
    _manager->writeMissionItems(planItems(3));
    QVERIFY(run([&] { return sendComplete.count() == 1; }));
    QCOMPARE(errors.first().at(0).toInt(), int(PlanManager::WriteIncompleteError));
    QCOMPARE(errors.first().at(1).toString(), QStringLiteral("Mission write failed, vehicle failed to send final ack."));
    // Never reported as sent.
    QCOMPARE(sendComplete.first().first().toBool(), true);
    // The manager takes the written items as its own only once they are acknowledged. There was no
    // earlier write, so the list stays empty.
    QVERIFY(_manager->missionItems().isEmpty());
}

void TestPlanManager::itemRequestedTwice()
{
    QVERIFY(connectVehicle());
    // The vehicle asks for item 1 a second time, as it would if the first answer had been lost.
    _server->setRequestTwice(1);
    QSignalSpy sendComplete(_manager, &PlanManager::sendComplete);
    _manager->writeMissionItems(planItems(4));
    QVERIFY(run([&] { return sendComplete.count() == 1; }));
    QCOMPARE(sendComplete.first().first().toBool(), false);
    QList<int> sent;
    for (const Item& item : _server->itemsReceived()) {
        sent.append(item.seq);
    }
    // The repeated request gets a repeated answer, and the transfer then goes on to item 2 instead
    // of failing or starting again.
    QCOMPARE(sent, (QList<int>{ 0, 1, 1, 2 }));
}

void TestPlanManager::legacyRequestsAnswered()
{
    QVERIFY(connectVehicle());
    // A vehicle that asks with MISSION_REQUEST still gets MISSION_ITEM_INT.
    _server->setLegacyRequests(true);
    QSignalSpy sendComplete(_manager, &PlanManager::sendComplete);
    _manager->writeMissionItems(planItems(4));
    QVERIFY(run([&] { return sendComplete.count() == 1; }));
    QCOMPARE(sendComplete.first().first().toBool(), false);
    QCOMPARE(_server->items(MAV_MISSION_TYPE_MISSION).count(), 3);
    // The last of three stored records is plan item 3: 47.3980419 degrees, or 473980419 on the
    // wire.
    QCOMPARE(_server->items(MAV_MISSION_TYPE_MISSION).last().x, int32_t(std::lround((47.3977419 + 3 * 0.0001) * 1e7)));
}

void TestPlanManager::foreignMissionTypeIgnored()
{
    QVERIFY(connectVehicle());
    QSignalSpy sendComplete(_manager, &PlanManager::sendComplete);
    QSignalSpy errors(_manager, &PlanManager::error);
    _server->setSilent(true);
    _manager->writeMissionItems(planItems(3));
    // Waits until the count has reached the server, so that the foreign messages below arrive
    // during a write that is really waiting for a request.
    QVERIFY(QTest::qWaitFor([&] { return _server->countsReceived() > 0; }, 5000));

    // A fence acknowledgement neither ends the mission write nor stops its timer.
    _server->sendAck(MAV_MISSION_TYPE_FENCE, MAV_MISSION_ACCEPTED);
    // A rally request for item 0 must not be answered with mission item 0, although the number
    // would fit.
    _server->sendRequest(MAV_MISSION_TYPE_RALLY, 0);
    // Gives the two foreign messages time to arrive; the checks below would otherwise pass before
    // they had been handled.
    QTest::qWait(50);
    QVERIFY(_manager->inProgress());
    QCOMPARE(sendComplete.count(), 0);
    QVERIFY(_server->itemsReceived().isEmpty());

    _server->setSilent(false);
    // The server ignored the first count, so the write can only finish through a resend. That
    // happens only if the fence acknowledgement left the timer running.
    QVERIFY(run([&] { return sendComplete.count() == 1; }));
    QCOMPARE(sendComplete.first().first().toBool(), false);
    QCOMPARE(errors.count(), 0);
    QCOMPARE(_server->items(MAV_MISSION_TYPE_MISSION).count(), 2);
}

void TestPlanManager::foreignItemTypeDuringRead()
{
    QVERIFY(connectVehicle());
    _server->setItems(MAV_MISSION_TYPE_MISSION, { waypoint(0, 470000000, 80000000, 10), waypoint(1, 471000000, 81000000, 11) });
    // The first answer to item 1 arrives as a fence item with other values: it must not be taken.
    bool rewritten = false;
    // Alters a single reply. The flag lets the repeated answer to item 1 pass unchanged, so the
    // read can finish.
    _server->setReplyFilter([&rewritten](mavlink_message_t& reply) {
        if (reply.msgid != MAVLINK_MSG_ID_MISSION_ITEM_INT || rewritten) {
            return;
        }
        mavlink_mission_item_int_t item;
        mavlink_msg_mission_item_int_decode(&reply, &item);
        if (item.seq == 1) {
            rewritten = true;
            // Packs a new message into the same reply buffer. It keeps the awaited number 1 and
            // differs in mission type, command and position, so a check on the number alone would
            // accept it.
            mavlink_msg_mission_item_int_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &reply, 255, 190, 1,
                                                   MAV_FRAME_GLOBAL_INT, MAV_CMD_NAV_FENCE_CIRCLE_INCLUSION, 0, 0, 99, 0, 0,
                                                   0, 10, 10, 0, MAV_MISSION_TYPE_FENCE);
        }
    });

    QSignalSpy available(_manager, &PlanManager::newMissionItemsAvailable);
    _manager->loadFromVehicle();
    QVERIFY(run([&] { return available.count() == 1; }));
    QVERIFY(rewritten);
    QCOMPARE(_manager->missionItems().count(), 2);
    QCOMPARE(int(_manager->missionItems()[1]->command()), int(MAV_CMD_NAV_WAYPOINT));
    // 47.1 comes from the second answer; the fence item would have given 10 / 1e7 degrees.
    QCOMPARE(_manager->missionItems()[1]->param5(), 47.1);
    // Item 1 was asked for again after the 250 ms item timeout.
    QCOMPARE(_server->itemRequests().count(1), 2);
}

void TestPlanManager::legacyItemRepliesNeverHeard()
{
    QVERIFY(connectVehicle());
    _server->setItems(MAV_MISSION_TYPE_MISSION, { waypoint(0, 470000000, 80000000, 10) });
    // The server now answers with the older item message, which the manager does not accept as an
    // answer.
    _server->setLegacyItemReplies(true);
    QSignalSpy errors(_manager, &PlanManager::error);
    QSignalSpy available(_manager, &PlanManager::newMissionItemsAvailable);
    const int requestsBefore = _server->itemRequests().count();
    _manager->loadFromVehicle();
    QVERIFY(run([&] { return available.count() == 1; }));
    // The request for item 0 goes out once and is repeated six times, the same limit that
    // silentVehicle measures for the opening message of a transfer.
    QCOMPARE(_server->itemRequests().count() - requestsBefore, 7);
    QCOMPARE(errors.first().at(1).toString(), QStringLiteral("Mission read failed, maximum retries exceeded."));
    QVERIFY(_manager->missionItems().isEmpty());
}

void TestPlanManager::ardupilotQuirks()
{
    QVERIFY(connectVehicle(MAV_AUTOPILOT_ARDUPILOTMEGA));
    QSignalSpy sendComplete(_manager, &PlanManager::sendComplete);
    QSignalSpy home(_vehicle, &Vehicle::homePositionChanged);
    _server->setSilent(true);
    _manager->writeMissionItems(planItems(3));
    QVERIFY(QTest::qWaitFor([&] { return _server->countsReceived() > 0; }, 5000));

    // Its bogus out-of-sequence acknowledgement is ignored, its home announcement taken.
    _server->sendAck(MAV_MISSION_TYPE_MISSION, MAV_MISSION_INVALID_SEQUENCE);
    // Item 0 arrives although no read is running. It is taken as the home position, with 471234567
    // becoming 47.1234567 degrees.
    _server->sendItem(MockMissionServer::makeItem(MAV_MISSION_TYPE_MISSION, 0, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL,
                                                  0, 0, 0, 0, 471234567, 81234567, 488.5f));
    QVERIFY(home.wait(30000));
    QCOMPARE(_vehicle->homePosition(), QGeoCoordinate(47.1234567, 8.1234567, 488.5));
    // Neither message may end the write, which is still waiting for its first request.
    QVERIFY(_manager->inProgress());

    _server->setSilent(false);
    QVERIFY(run([&] { return sendComplete.count() == 1; }));
    QCOMPARE(sendComplete.first().first().toBool(), false);
}

void TestPlanManager::removeAllWhileReading()
{
    QVERIFY(connectVehicle());
    _server->setWaypoints(20);
    QSignalSpy removeComplete(_manager, &PlanManager::removeAllComplete);
    QSignalSpy current(_manager, &PlanManager::currentIndexChanged);
    QSignalSpy available(_manager, &PlanManager::newMissionItemsAvailable);
    _manager->loadFromVehicle();
    // Called directly after the start, with no events processed in between, so the read is
    // certainly still running. The request is dropped and not queued: no clear message goes out,
    // no completion is signalled and all 20 items arrive.
    _manager->removeAll();
    QVERIFY(run([&] { return available.count() == 1; }));
    QCOMPARE(removeComplete.count(), 0);
    QCOMPARE(current.count(), 0);
    QCOMPARE(_server->clearAllRequests(), 0);
    QCOMPARE(_manager->missionItems().count(), 20);
}

void TestPlanManager::removeAll()
{
    // The waypoints are placed before connecting, so the manager already holds five items from the
    // connect download.
    QVERIFY(connectVehicle(MAV_AUTOPILOT_PX4, [](MockMissionServer* server) { server->setWaypoints(5); }));
    QCOMPARE(_manager->missionItems().count(), 5);
    QSignalSpy removeComplete(_manager, &PlanManager::removeAllComplete);
    _manager->removeAll();
    // The manager's list is emptied at once, before the vehicle has answered; the completion
    // signal follows later and tells whether the vehicle agreed.
    QVERIFY(_manager->missionItems().isEmpty());
    QVERIFY(run([&] { return removeComplete.count() == 1; }));
    QCOMPARE(removeComplete.first().first().toBool(), false);
    QVERIFY(_server->items(MAV_MISSION_TYPE_MISSION).isEmpty());

    // A refusal still signals completion, with the flag set to true and the reason in the error
    // text.
    _server->setClearAllResult(MAV_MISSION_DENIED);
    QSignalSpy errors(_manager, &PlanManager::error);
    _manager->removeAll();
    QVERIFY(run([&] { return removeComplete.count() == 2; }));
    QCOMPARE(removeComplete.last().first().toBool(), true);
    QCOMPARE(errors.first().at(1).toString(), QStringLiteral("Vehicle remove all failed. Error: Not accepting any mission commands."));
}

void TestPlanManager::connectDownloadsPlans()
{
    QVERIFY(connectVehicle(MAV_AUTOPILOT_PX4, [](MockMissionServer* server) {
        server->setWaypoints(500);
        server->setItems(MAV_MISSION_TYPE_FENCE, { MockMissionServer::makeItem(MAV_MISSION_TYPE_FENCE, 0,
                                                   MAV_CMD_NAV_FENCE_CIRCLE_INCLUSION, MAV_FRAME_GLOBAL, 150, 0, 0, 0,
                                                   474000000, 85000000, 0) });
        server->setItems(MAV_MISSION_TYPE_RALLY, { MockMissionServer::makeItem(MAV_MISSION_TYPE_RALLY, 0,
                                                   MAV_CMD_NAV_RALLY_POINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, 0,
                                                   474100000, 85100000, 30) });
        // The loss starts before the connection, so the connect messages and all three downloads
        // have to get through it.
        server->setDropRate(0.05, 21);
    }));
    // The connect sequence ended after the three downloads.
    QVERIFY(_vehicle->initialPlanRequestComplete());
    QCOMPARE(_manager->missionItems().count(), 500);
    // Item 499 lies 499 steps of 100 wire units from the start: 474049900, or 47.40499 degrees.
    QCOMPARE(_manager->missionItems()[499]->param5(), (474000000 + 499 * 100) / 1e7);
    QCOMPARE(_vehicle->geoFenceManager()->circles().count(), 1);
    // The first parameter of a circle item is its radius, so the 150 set above comes back in
    // metres.
    QCOMPARE(_vehicle->geoFenceManager()->circles().first().radius()->rawValue().toDouble(), 150.0);
    QCOMPARE(_vehicle->rallyPointManager()->points(), (QList<QGeoCoordinate>{ QGeoCoordinate(47.41, 8.51, 30) }));
    // Losses that are recovered by a resend must not show the user any message.
    QVERIFY2(_connectMessages.isEmpty(), qPrintable(_connectMessages.join(QLatin1Char('\n'))));
}

void TestPlanManager::ackOnWireBeforePlanBuilt_data()
{
    QTest::addColumn<bool>("tcp");
    QTest::addColumn<int>("planType");
    // Two links times three plan types give six rows; the link name goes into the row name.
    for (bool tcp : { false, true }) {
        const char* link = tcp ? "TCP" : "UDP";
        QTest::addRow("%s mission", link) << tcp << int(MAV_MISSION_TYPE_MISSION);
        QTest::addRow("%s fence", link) << tcp << int(MAV_MISSION_TYPE_FENCE);
        QTest::addRow("%s rally", link) << tcp << int(MAV_MISSION_TYPE_RALLY);
    }
}

void TestPlanManager::ackOnWireBeforePlanBuilt()
{
    // A download ends with MISSION_ACK on the wire before the items are handed on to be built
    // into the plan: the vehicle hears the end of the transfer however long the building takes.
    QFETCH(bool, tcp);
    QFETCH(int, planType);
    const auto type = static_cast<MAV_MISSION_TYPE>(planType);
    // Built directly and not through connectVehicle, which does not offer a choice of transport.
    _plan = std::make_unique<PlanTestVehicle>(_fixture, _fixture.clock, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR, 1,
                                              PlanTestVehicle::defaultCapabilities,
                                              tcp ? PlanTestVehicle::Transport::Tcp : PlanTestVehicle::Transport::Udp);
    QVERIFY(_plan->isValid());
    _server = _plan->server();
    _server->setWaypoints(20);
    QList<Item> fence;
    for (int i = 0; i < 3; ++i) {
        // Each vertex carries the vertex count 3 in its first parameter. The i % 2 term moves the
        // middle point sideways, so the three points form a triangle and not a line.
        fence.append(MockMissionServer::makeItem(MAV_MISSION_TYPE_FENCE, i, MAV_CMD_NAV_FENCE_POLYGON_VERTEX_INCLUSION,
                                                 MAV_FRAME_GLOBAL, 3, 0, 0, 0, 474000000 + i * 1000, 85000000 + (i % 2) * 1000, 0));
    }
    _server->setItems(MAV_MISSION_TYPE_FENCE, fence);
    _server->setItems(MAV_MISSION_TYPE_RALLY, { MockMissionServer::makeItem(MAV_MISSION_TYPE_RALLY, 0, MAV_CMD_NAV_RALLY_POINT,
                                                                            MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, 0,
                                                                            474100000, 85100000, 30) });
    _vehicle = _plan->connect();
    QVERIFY(_vehicle);
    // The connect's own downloads (mission, fence, rally) end first: their acknowledgements are
    // not the one looked at below.
    QVERIFY(run([&] { return _vehicle->initialPlanRequestComplete(); }));
    // The three managers have different types, so each branch is cast to the common base to give
    // the expression one type.
    PlanManager* manager = type == MAV_MISSION_TYPE_MISSION ? static_cast<PlanManager*>(_vehicle->missionManager())
                           : type == MAV_MISSION_TYPE_FENCE ? static_cast<PlanManager*>(_vehicle->geoFenceManager())
                                                            : static_cast<PlanManager*>(_vehicle->rallyPointManager());
    MockVehiclePeer* peer = _plan->peer();
    const int acksBefore = peer->receivedCount(MAVLINK_MSG_ID_MISSION_ACK);
    int  handedOn = 0;
    bool ackOnWire = false;
    // The slot runs inside the signal, at the moment the items are handed on. If the
    // acknowledgement were still waiting for the event loop, the read from the socket would end
    // without it after 2000 ms.
    QObject::connect(manager, &PlanManager::newMissionItemsAvailable, this, [&]() {
        ++handedOn;
        // No event loop runs here, as none runs while the plan is built.
        ackOnWire = peer->readFromWire(MAVLINK_MSG_ID_MISSION_ACK, acksBefore + 1, 2000);
    });
    manager->loadFromVehicle();
    QVERIFY(run([&] { return handedOn > 0; }));
    QVERIFY(ackOnWire);
    // The connect downloads had finished earlier, so the latest acknowledgement belongs to the
    // transfer started here.
    const mavlink_mission_ack_t ack = _server->acksReceived().last();
    QCOMPARE(int(ack.mission_type), planType);
    QCOMPARE(int(ack.type), int(MAV_MISSION_ACCEPTED));
    QCOMPARE(manager->missionItems().count(), type == MAV_MISSION_TYPE_MISSION ? 20 : type == MAV_MISSION_TYPE_FENCE ? 3 : 1);
}

void TestPlanManager::answerOnWireFromHandler_data()
{
    QTest::addColumn<bool>("download");
    QTest::newRow("download: next request after each item") << true;
    QTest::newRow("upload: item after each request")        << false;
}

void TestPlanManager::answerOnWireFromHandler()
{
    // Over TCP (on the GUI thread) each answer of a transfer is on the wire when the handler of
    // the vehicle's message returns: the vehicle does not wait for a pass of the event loop.
    QFETCH(bool, download);
    constexpr int kCount = 5;
    _plan = std::make_unique<PlanTestVehicle>(_fixture, _fixture.clock, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR, 1,
                                              PlanTestVehicle::defaultCapabilities, PlanTestVehicle::Transport::Tcp);
    QVERIFY(_plan->isValid());
    _server = _plan->server();
    _server->setWaypoints(kCount);
    _vehicle = _plan->connect();
    QVERIFY(_vehicle);
    _manager = _vehicle->missionManager();
    MockVehiclePeer* peer = _plan->peer();

    // The vehicle's message that the manager answers, and the answer.
    const uint32_t heard  = download ? MAVLINK_MSG_ID_MISSION_ITEM_INT : MAVLINK_MSG_ID_MISSION_REQUEST_INT;
    // A download hears items and answers with requests, an upload the reverse. The rest of the
    // test is written in terms of these two message ids.
    const uint32_t answer = download ? MAVLINK_MSG_ID_MISSION_REQUEST_INT : MAVLINK_MSG_ID_MISSION_ITEM_INT;
    // The connect sequence has already downloaded the mission, so requests are on record before
    // the transfer under test begins.
    const int answersBefore = peer->receivedCount(answer);
    int  handled  = 0;
    int  onWire   = 0;
    bool finished = false;
    QObject::connect(_manager, &PlanManager::inProgressChanged, this, [&](bool inProgress) { finished = !inProgress; });
    auto watch = [&]() {
        // Connected after the manager's own connection: runs once the manager has handled the
        // message, with no event loop run in between.
        return QObject::connect(_vehicle, &Vehicle::mavlinkMessageReceived, this, [&](const mavlink_message_t& message) {
            // Once an answer is missing, the two counters differ and further messages are skipped.
            // The test then fails at the end without waiting two seconds for each remaining item.
            if (message.msgid != heard || onWire != handled) {
                return;
            }
            ++handled;
            // The last item of a download is answered by the acknowledgement, not a request.
            if (download && handled == kCount) {
                return;
            }
            // A download's first request answers the count.
            const int expected = answersBefore + handled + (download ? 1 : 0);
            // With five items, a download has sent request 0 before item 0 is heard, so after the
            // first item two requests are expected. An upload expects one item after the first
            // request.
            if (peer->readFromWire(answer, expected, 2000)) {
                ++onWire;
            }
        });
    };
    // The progress of each step is reported once its answer is out, not before: the slots the
    // progress drives (the view's progress bar) do not hold the vehicle back.
    int progressed = 0;
    int answeredFirst = 0;
    auto watchProgress = [&]() {
        return QObject::connect(_manager, &PlanManager::progressPct, this, [&](double progress) {
            // The closing progress of 1 is left out and not counted. In a download the fifth step
            // is skipped too, because the acknowledgement answers the last item and no request
            // follows.
            if (progress >= 1 || ++progressed > kCount || (download && progressed == kCount)) {
                return;
            }
            if (peer->readFromWire(answer, answersBefore + progressed + (download ? 1 : 0), 500)) {
                ++answeredFirst;
            }
        });
    };
    QMetaObject::Connection watching;
    QMetaObject::Connection watchingProgress;
    if (download) {
        _manager->loadFromVehicle();
    } else {
        _manager->writeMissionItems(planItems(kCount + 1));   // the first is the plan's home position
    }
    // Connecting after the start misses nothing, since the vehicle's messages are handled only
    // when run processes events.
    watching = watch();
    watchingProgress = watchProgress();
    QVERIFY(run([&] { return finished; }));
    QObject::disconnect(watching);
    QObject::disconnect(watchingProgress);
    // A download of five items has four requests that follow an item, while each of the five
    // requests of an upload is answered by an item.
    QCOMPARE(onWire, download ? kCount - 1 : kCount);
    QCOMPARE(handled, kCount);
    QCOMPARE(answeredFirst, download ? kCount - 1 : kCount);
}

void TestPlanManager::vehicleGoneDuringTransfer()
{
    QVERIFY(connectVehicle());
    _server->setSilent(true);
    QSignalSpy sendComplete(_manager, &PlanManager::sendComplete);
    QSignalSpy errors(_manager, &PlanManager::error);
    _manager->writeMissionItems(planItems(3));
    QVERIFY(QTest::qWaitFor([&] { return _server->countsReceived() > 0; }, 5000));

    // The managers go with their vehicle, timers included: nothing is reported afterwards.
    QPointer<MissionManager> manager = _manager;
    // The QPointer taken above clears when the manager is destroyed, which shows that it really
    // went with its vehicle.
    QVERIFY(_fixture.disconnectAllAndWaitForVehicles());
    // The vehicle and its manager no longer exist, so the borrowed pointers are cleared before
    // anything else can use them.
    _vehicle = nullptr;
    _manager = nullptr;
    QVERIFY(manager.isNull());
    QCOMPARE(sendComplete.count(), 0);
    QCOMPARE(errors.count(), 0);
    // 20 times 1500 ms is 30000 ms, well past the 10500 ms after which a live transfer would have
    // reported its failure.
    _fixture.clock.advance(20 * PlanManager::ackTimeoutMilliseconds);
    QCoreApplication::processEvents();
    QCOMPARE(sendComplete.count(), 0);
}

void TestPlanManager::offlineVehicleRefuses()
{
    // Built from an autopilot and a vehicle type only, without a link, so there is nothing a
    // transfer could talk to.
    Vehicle offline(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR, _fixture.toolbox()->firmwarePluginManager());
    MissionManager* manager = offline.missionManager();
    QVERIFY(manager);
    QSignalSpy inProgress(manager, &PlanManager::inProgressChanged);
    manager->loadFromVehicle();
    QList<MissionItem*> items = planItems(2);
    manager->writeMissionItems(items);
    // The refusal comes before any state changes, so not even a short switch to in progress and
    // back is signalled.
    QCOMPARE(inProgress.count(), 0);
    QVERIFY(!manager->inProgress());
    // Refused records stay the caller's.
    QCOMPARE(items.first()->parent(), nullptr);
    // An accepted write hands the records to the manager. This one was refused, so the test has to
    // delete them.
    qDeleteAll(items);
}

QTEST_MAIN(TestPlanManager)
#include "tst_PlanManager.moc"
