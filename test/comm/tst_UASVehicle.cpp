/*
 * Connects scripted peers over UDP and checks how the status-text handler and a vehicle's UAS
 * object behave with the vehicles that result. The text tests emit Vehicle::textMessageReceived by
 * hand, so their path starts at the vehicle and runs through the handler to its list, counters and
 * the recorded feedback. The handler follows the active vehicle, so these tests first wait until
 * the right one is active. The pairing test covers the way to the wire and back: command out,
 * acknowledgement in.
 */
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "QmlObjectListModel.h"
#include "UAS.h"
#include "UASMessage.h"
#include "UASMessageHandler.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"
#include "VyrToolbox.h"

#include <QApplication>
#include <QSignalSpy>
#include <QtTest>


/// The status-text handler and the UAS object against vehicles that a scripted peer created.
class UASVehicleTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each data row as well, so the port and the link belong to one row only.
    void init();
    void cleanup();

    void collectsTextsOfActiveVehicle();
    void criticalTextsOnceForwardingIsOn();
    void switchingActiveVehicleSwitchesSource();
    void activeVehicleGoneEmptiesList();
    void calibrationFilter_data();
    void calibrationFilter();
    void pairRXSendsStartRxPair_data();
    void pairRXSendsStartRxPair();

private:
    // Looked up on each call and not cached, because the fixture is set up again for every test
    // and row.
    UASMessageHandler*  handler() { return _fixture.toolbox()->uasMessageHandler(); }
    Vehicle*            connectPeer(MockVehiclePeer& peer);
    // Plain texts in list order, so that a test can compare content and order in one step.
    QStringList         texts() const;

    VehicleTestFixture      _fixture;
    SharedLinkInterfacePtr  _link;
    quint16                 _port = 0;
};

void UASVehicleTest::init()
{
    _fixture.setUp();
    _link = _fixture.addUdpLink(QStringLiteral("Loopback"), &_port);
    QVERIFY(_link);
}

void UASVehicleTest::cleanup()
{
    // Gives up the test's own reference before the fixture is torn down, so that the link is not
    // held from here.
    _link.reset();
    _fixture.tearDown();
}

Vehicle* UASVehicleTest::connectPeer(MockVehiclePeer& peer)
{
    return _fixture.connectPeer(peer);
}

QStringList UASVehicleTest::texts() const
{
    QStringList result;
    // Goes through the toolbox itself because handler() is not const.
    for (const UASMessage* message : _fixture.toolbox()->uasMessageHandler()->messages()) {
        result.append(message->text());
    }
    return result;
}

void UASVehicleTest::collectsTextsOfActiveVehicle()
{
    MockVehiclePeer peer(_port);
    Vehicle* vehicle = connectPeer(peer);
    QVERIFY(vehicle);
    // Existing and being active are separate states. A text emitted before the vehicle is active
    // would not reach the list.
    QTRY_COMPARE_WITH_TIMEOUT(_fixture.manager()->activeVehicle(), vehicle, 30000);

    // The active vehicle takes the counts for its message indicator as they change; this test
    // reads them from the handler itself.
    QObject::disconnect(handler(), &UASMessageHandler::textMessageCountChanged, vehicle, nullptr);
    QSignalSpy countSpy(handler(), &UASMessageHandler::textMessageCountChanged);
    // The signal is emitted in the test's own thread and the checks follow without a wait, so they
    // count on the handler having run by the time emit returns.
    emit vehicle->textMessageReceived(vehicle->id(), 1, 4, QStringLiteral("Low battery"));
    emit vehicle->textMessageReceived(vehicle->id(), 1, 6, QStringLiteral("Takeoff"));
    QCOMPARE(texts(), (QStringList{"Low battery", "Takeoff"}));
    QCOMPARE(countSpy.count(), 2);
    // Reading a counter resets it. With the vehicle's slot still connected, the count could
    // already have been taken and this would see 0.
    QCOMPARE(handler()->takeWarningCount(), 1);
    QCOMPARE(handler()->takeNormalCount(), 1);
    QCOMPARE(handler()->messages().first()->severity(), 4);
}

void UASVehicleTest::criticalTextsOnceForwardingIsOn()
{
    MockVehiclePeer peer(_port);
    Vehicle* vehicle = connectPeer(peer);
    QVERIFY(vehicle);
    QTRY_COMPARE_WITH_TIMEOUT(_fixture.manager()->activeVehicle(), vehicle, 30000);

    emit vehicle->textMessageReceived(vehicle->id(), 1, 2, QStringLiteral("before"));
    QVERIFY(_fixture.feedback.criticals.isEmpty());
    // The error is remembered even while forwarding is off; only the message to the user is held
    // back.
    QCOMPARE(handler()->latestError(), QStringLiteral(" Critical: before"));

    handler()->enableCriticalMessageForwarding();
    for (int severity = 0; severity <= 7; severity++) {
        emit vehicle->textMessageReceived(vehicle->id(), 1, severity, QStringLiteral("sev%1").arg(severity));
    }
    QCOMPARE(_fixture.feedback.criticals, (QStringList{"sev0", "sev1", "sev2", "sev3"}));
    // One text from before the switch plus the eight severities from 0 to 7 make 9: forwarding
    // does not change what is stored.
    QCOMPARE(handler()->messages().count(), 9);
}

void UASVehicleTest::switchingActiveVehicleSwitchesSource()
{
    // Both peers use the same link and are told apart by system id alone.
    MockVehiclePeer first(_port, 1);
    MockVehiclePeer second(_port, 2);
    Vehicle* vehicle1 = connectPeer(first);
    Vehicle* vehicle2 = connectPeer(second);
    QVERIFY(vehicle1 && vehicle2);
    // The vehicle connected first is active, and the arrival of the second does not change that.
    QTRY_COMPARE_WITH_TIMEOUT(_fixture.manager()->activeVehicle(), vehicle1, 30000);

    emit vehicle1->textMessageReceived(1, 1, 6, QStringLiteral("from 1"));
    emit vehicle2->textMessageReceived(2, 1, 6, QStringLiteral("from 2, not active"));
    QCOMPARE(texts(), QStringList{"from 1"});

    // Set up after the first texts, so its first entry belongs to the switch.
    QSignalSpy receivedSpy(handler(), &UASMessageHandler::textMessageReceived);
    _fixture.manager()->setActiveVehicle(vehicle2);
    QTRY_COMPARE_WITH_TIMEOUT(_fixture.manager()->activeVehicle(), vehicle2, 30000);
    // The old vehicle's texts are gone with it.
    QVERIFY(texts().isEmpty());
    QVERIFY(!receivedSpy.isEmpty());
    // A null message tells listeners that the list was emptied and that there is no new text to
    // show.
    QCOMPARE(receivedSpy.first().first().value<UASMessage*>(), static_cast<UASMessage*>(nullptr));

    // Vehicle 1 is still connected and still emits; its text is ignored because the handler now
    // listens to vehicle 2.
    emit vehicle1->textMessageReceived(1, 1, 6, QStringLiteral("from 1, no longer active"));
    emit vehicle2->textMessageReceived(2, 1, 6, QStringLiteral("from 2"));
    QCOMPARE(texts(), QStringList{"from 2"});
}

void UASVehicleTest::activeVehicleGoneEmptiesList()
{
    MockVehiclePeer peer(_port);
    Vehicle* vehicle = connectPeer(peer);
    QVERIFY(vehicle);
    QTRY_COMPARE_WITH_TIMEOUT(_fixture.manager()->activeVehicle(), vehicle, 30000);
    emit vehicle->textMessageReceived(1, 1, 3, QStringLiteral("Error text"));
    QCOMPARE(handler()->messages().count(), 1);

    // Both spies start after the error text, so they record only what the disconnect sets off.
    QSignalSpy receivedSpy(handler(), &UASMessageHandler::textMessageReceived);
    QSignalSpy countSpy(handler(), &UASMessageHandler::textMessageCountChanged);
    QVERIFY(_fixture.disconnectAllAndWaitForVehicles());
    QVERIFY(handler()->messages().isEmpty());
    QVERIFY(!receivedSpy.isEmpty());
    // The last signals count here: however many come before, listeners must end up with a null
    // message and a count of 0.
    QCOMPARE(receivedSpy.last().first().value<UASMessage*>(), static_cast<UASMessage*>(nullptr));
    QCOMPARE(countSpy.last().first().toInt(), 0);
    // The latest error outlives the vehicle.
    QCOMPARE(handler()->latestError(), QStringLiteral(" Error: Error text"));
}

void UASVehicleTest::calibrationFilter_data()
{
    QTest::addColumn<int>("autopilot");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("kept");

    // Only a PX4 text that starts with the lower-case tag in brackets followed by a blank is
    // dropped. The next three rows each break one part of that rule, and the last keeps the text
    // but changes the autopilot.
    QTest::newRow("PX4 calibration progress")   << int(MAV_AUTOPILOT_PX4) << QStringLiteral("[cal] progress <50>") << false;
    QTest::newRow("PX4 other case")             << int(MAV_AUTOPILOT_PX4) << QStringLiteral("[CAL] progress") << true;
    QTest::newRow("PX4 no blank")               << int(MAV_AUTOPILOT_PX4) << QStringLiteral("[cal]progress") << true;
    QTest::newRow("PX4 not at the start")       << int(MAV_AUTOPILOT_PX4) << QStringLiteral(" [cal] progress") << true;
    QTest::newRow("PX4 plain text")             << int(MAV_AUTOPILOT_PX4) << QStringLiteral("Takeoff detected") << true;
    QTest::newRow("ArduPilot calibration text") << int(MAV_AUTOPILOT_ARDUPILOTMEGA) << QStringLiteral("[cal] progress <50>") << true;
}

void UASVehicleTest::calibrationFilter()
{
    QFETCH(int, autopilot);
    QFETCH(QString, text);
    QFETCH(bool, kept);

    MockVehiclePeer peer(_port, 1, MAV_COMP_ID_AUTOPILOT1, MAV_AUTOPILOT(autopilot));
    Vehicle* vehicle = connectPeer(peer);
    QVERIFY(vehicle);
    QTRY_COMPARE_WITH_TIMEOUT(_fixture.manager()->activeVehicle(), vehicle, 30000);
    // Makes sure the vehicle took its firmware type from the peer; otherwise a row could pass for
    // the wrong reason.
    QCOMPARE(vehicle->px4Firmware(), autopilot == MAV_AUTOPILOT_PX4);

    handler()->enableCriticalMessageForwarding();
    // The vehicle's own counters would take the error count; this test reads the handler's.
    QObject::disconnect(handler(), &UASMessageHandler::textMessageCountChanged, vehicle, nullptr);
    QSignalSpy receivedSpy(handler(), &UASMessageHandler::textMessageReceived);
    // Severity 2 makes a kept text show up everywhere: signal, list, forwarded texts and error
    // count. A filtered one must leave no trace in any of them.
    emit vehicle->textMessageReceived(1, 1, 2, text);
    QCOMPARE(receivedSpy.count(), kept ? 1 : 0);
    QCOMPARE(texts(), kept ? QStringList{text} : QStringList());
    QCOMPARE(_fixture.feedback.criticals, kept ? QStringList{text} : QStringList());
    QCOMPARE(handler()->takeErrorCount(), kept ? 1 : 0);
}

void UASVehicleTest::pairRXSendsStartRxPair_data()
{
    QTest::addColumn<int>("systemId");
    QTest::addColumn<int>("componentId");
    QTest::addColumn<int>("rxType");
    QTest::addColumn<int>("rxSubType");

    QTest::newRow("Spektrum DSMX 8")            << 1  << 1  << 0 << 8;
    // A system id other than 1 shows that the target is taken from the vehicle and is not a fixed
    // value.
    QTest::newRow("other type, system 7")       << 7  << 1  << 1 << 3;
    // The optical-flow board's vehicle has component 50 as its default component.
    QTest::newRow("default component 50")       << 81 << 50 << 0 << 5;
}

void UASVehicleTest::pairRXSendsStartRxPair()
{
    QFETCH(int, systemId);
    QFETCH(int, componentId);
    QFETCH(int, rxType);
    QFETCH(int, rxSubType);

    MockVehiclePeer peer(_port, uint8_t(systemId), uint8_t(componentId));
    Vehicle* vehicle = connectPeer(peer);
    QVERIFY(vehicle);
    QVERIFY(vehicle->uas());
    QCOMPARE(vehicle->uas()->getUASID(), systemId);
    QCOMPARE(vehicle->defaultComponentId(), componentId);

    // Set up before the command goes out, so that a fast acknowledgement is not missed.
    QSignalSpy resultSpy(vehicle, &Vehicle::mavCommandResult);
    vehicle->uas()->pairRX(rxType, rxSubType);

    // The vehicle's own start-up requests may share the wire: look for the pairing command.
    auto pairCommands = [&peer]() {
        // Built afresh from the peer's received messages on each call, which lets the QTRY macro
        // below poll it until the command arrives.
        QList<mavlink_command_long_t> commands;
        for (mavlink_message_t message : peer.received(MAVLINK_MSG_ID_COMMAND_LONG)) {
            mavlink_command_long_t command;
            mavlink_msg_command_long_decode(&message, &command);
            if (command.command == MAV_CMD_START_RX_PAIR) {
                commands.append(command);
            }
        }
        return commands;
    };
    QTRY_COMPARE_WITH_TIMEOUT(pairCommands().count(), 1, 30000);
    // The command has to travel as COMMAND_LONG only; a second copy as COMMAND_INT would ask for
    // pairing twice.
    for (mavlink_message_t message : peer.received(MAVLINK_MSG_ID_COMMAND_INT)) {
        mavlink_command_int_t command;
        mavlink_msg_command_int_decode(&message, &command);
        QVERIFY(command.command != MAV_CMD_START_RX_PAIR);
    }

    const mavlink_command_long_t command = pairCommands().first();
    // The target is the vehicle's own system and its default component, so the last data row
    // expects 81 and 50.
    QCOMPARE(int(command.target_system), systemId);
    QCOMPARE(int(command.target_component), componentId);
    // Type and subtype travel as floats in the first two parameters: the first row gives 0 and 8.
    // The five unused ones must be zero.
    QCOMPARE(command.param1, float(rxType));
    QCOMPARE(command.param2, float(rxSubType));
    QCOMPARE(command.param3, 0.0f);
    QCOMPARE(command.param4, 0.0f);
    QCOMPARE(command.param5, 0.0f);
    QCOMPARE(command.param6, 0.0f);
    QCOMPARE(command.param7, 0.0f);

    // No result handler: the acknowledgement comes out as the vehicle's command result.
    auto pairResults = [&resultSpy]() {
        QList<int> results;
        for (const QList<QVariant>& arguments : resultSpy) {
            // The signal carries the command at index 2 and its result at index 3. Results of
            // other commands, such as start-up requests, are skipped.
            if (arguments.at(2).toInt() == MAV_CMD_START_RX_PAIR) {
                results.append(arguments.at(3).toInt());
            }
        }
        return results;
    };
    // Comparing the whole list demands exactly one result, so a repeated or a rejected one fails
    // as well.
    QTRY_COMPARE_WITH_TIMEOUT(pairResults(), QList<int>{int(MAV_RESULT_ACCEPTED)}, 30000);
}

int main(int argc, char** argv)
{
    // The test object holds the fixture, so it is created after the application object and
    // destroyed before it.
    QApplication app(argc, argv);
    UASVehicleTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_UASVehicle.moc"
