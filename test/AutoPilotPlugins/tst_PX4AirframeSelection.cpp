/*
 * Drives AirframeComponentController against a mock PX4 quadrotor and checks both what it reads
 * and what it sends. A test connects the vehicle with a chosen SYS_AUTOSTART and then builds the
 * controller as a local, so the controller is gone before cleanup destroys what it works on. The
 * delays under test run on the fixture's clock and pass when a test advances it, while messages
 * travel in real time and are waited for. Waits and clock steps therefore alternate, and their
 * order matters.
 */
#include "AirframeComponentController.h"
#include "Fact.h"
#include "FakeVehicleAccess.h"
#include "LinkManager.h"
#include "MockParamServer.h"
#include "MockVehiclePeer.h"
#include "PX4AirframeLoader.h"
#include "ParameterManager.h"
#include "PlanTestVehicle.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"
#include "VyrToolbox.h"

#include <QGuiApplication>
#include <QtTest>

#include <memory>

// The PX4 airframe page's controller on the compiled-in airframe file against a scripted PX4
// vehicle: the groups, the vehicle's current airframe, and applying a new one (two confirmed
// writes, a reboot, the links closed), with a vehicle that never confirms.
class tst_PX4AirframeSelection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void currentAirframe_data();
    void currentAirframe();
    void applyRebootsOnceConfirmed();
    void silentVehicleTimesOut();

private:
    Vehicle* _connect(int autostart);

    VehicleTestFixture               _fixture;
    std::unique_ptr<PlanTestVehicle>   _scripted;
    std::unique_ptr<FakeVehicleAccess> _access;
};

void tst_PX4AirframeSelection::initTestCase()
{
    // Loaded once for the whole run. currentAirframe expects the same 35 groups again from the
    // controller's own list.
    PX4AirframeLoader::loadAirframeMetaData();
    QCOMPARE(PX4AirframeLoader::airframeTable().count(), 35);
}

void tst_PX4AirframeSelection::init()
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    _fixture.setUp();
}

void tst_PX4AirframeSelection::cleanup()
{
    // Teardown runs from user to used: _access was given the vehicle that _scripted connected, and
    // _scripted was built on _fixture.
    _access.reset();
    _scripted.reset();
    _fixture.tearDown();
    // The override cursor belongs to the application, so one left behind by a test would still be
    // there in the next.
    QVERIFY(!QGuiApplication::overrideCursor());
}

Vehicle* tst_PX4AirframeSelection::_connect(int autostart)
{
    _scripted.reset(new PlanTestVehicle(_fixture, _fixture.clock, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR));
    // Both parameters have to be on the mock before connect(), because they must be loaded by the
    // time the check below runs.
    _scripted->params()->addParam(QStringLiteral("SYS_AUTOSTART"), MAV_PARAM_TYPE_INT32, autostart);
    _scripted->params()->addParam(QStringLiteral("SYS_AUTOCONFIG"), MAV_PARAM_TYPE_INT32, 0);
    Vehicle* vehicle = _scripted->connect();
    // Failure is reported as nullptr so that the caller's QVERIFY ends the test; a QVERIFY in a
    // helper leaves only the helper.
    if (!vehicle || !vehicle->parameterManager()->parametersReady()) {
        return nullptr;
    }
    _access.reset(new FakeVehicleAccess);
    _access->useVehicle(vehicle);
    return vehicle;
}

void tst_PX4AirframeSelection::currentAirframe_data()
{
    QTest::addColumn<int>("autostart");
    QTest::addColumn<QString>("group");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("custom");
    QTest::newRow("not set") << 0 << QString() << 0 << false;
    QTest::newRow("quad x, first") << 4001 << "Quadrotor x" << 0 << false;
    // The index counts within the group, not over the whole table: 4011 is the fifth entry of
    // "Quadrotor x", so 4.
    QTest::newRow("quad x, later") << 4011 << "Quadrotor x" << 4 << false;
    // Airframes of the firmware's list in groups of their own.
    QTest::newRow("quad H") << 4040 << "Quadrotor H" << 0 << false;
    QTest::newRow("quad wide") << 10016 << "Quadrotor Wide" << 1 << false;
    QTest::newRow("tricopter Y-") << 14002 << "Tricopter Y-" << 0 << false;
    QTest::newRow("octoplane") << 13050 << "VTOL Octoplane" << 0 << false;
    QTest::newRow("A-tail plane") << 2106 << "Plane A-Tail" << 0 << false;
    QTest::newRow("balloon") << 18001 << "Balloon" << 0 << false;
    // An unknown id also has an empty group and index 0, like the id 0 of the first row. The
    // custom flag is what tells the two apart.
    QTest::newRow("not in the table") << 123456 << QString() << 0 << true;
}

void tst_PX4AirframeSelection::currentAirframe()
{
    QFETCH(int, autostart);
    QFETCH(QString, group);
    QFETCH(int, index);
    QFETCH(bool, custom);

    QVERIFY(_connect(autostart));
    AirframeComponentController controller;
    QCOMPARE(controller.autostartId(), autostart);
    QCOMPARE(controller.currentAirframeType(), group);
    QCOMPARE(controller.currentVehicleIndex(), index);
    QCOMPARE(controller.showCustomConfigPanel(), custom);
    // A name is expected exactly when a group was found, so the unset and the unknown id both give
    // an empty name.
    QCOMPARE(controller.currentVehicleName().isEmpty(), group.isEmpty());

    const QVariantList types = controller.airframeTypes();
    QCOMPARE(types.count(), 35);
    auto* first = qobject_cast<AirframeType*>(types.first().value<QObject*>());
    QCOMPARE(first->name(), QStringLiteral("Airship"));
    for (const QVariant& entry : types) {
        auto* type = qobject_cast<AirframeType*>(entry.value<QObject*>());
        if (type->name() == QLatin1String("Underwater Robot")) {
            QCOMPARE(type->imageResource(), QStringLiteral("qrc:/qmlimages/Airframe/AirframeUnknown"));
        }
        if (type->name() == QLatin1String("Hexarotor x")) {
            QCOMPARE(type->imageResource(), QStringLiteral("qrc:/qmlimages/Airframe/HexaRotorX"));
            QCOMPARE(type->airframes().count(), 3);
        }
        if (type->name() == QLatin1String("Hexarotor Coaxial")) {
            QCOMPARE(type->imageResource(), QStringLiteral("qrc:/qmlimages/Airframe/Y6B"));
        }
    }
}

void tst_PX4AirframeSelection::applyRebootsOnceConfirmed()
{
    QVERIFY(_connect(0));
    AirframeComponentController controller;
    controller.setAutostartId(4001);
    // Drops what arrived while connecting, so the count of 0 commands further down speaks for
    // changeAutostart() alone.
    _scripted->peer()->clearReceived();

    controller.changeAutostart();
    QVERIFY(controller.applying());
    QVERIFY(QGuiApplication::overrideCursor());
    QTRY_COMPARE_WITH_TIMEOUT(_scripted->params()->sets().count(), 2, 30000);
    Fact* autostart = _scripted->vehicle()->parameterManager()->getParameter(-1, QStringLiteral("SYS_AUTOSTART"));
    QTRY_COMPARE_WITH_TIMEOUT(autostart->rawValue().toInt(), 4001, 30000);
    // Waits until the controller has its reboot timer pending. Advancing the clock earlier would
    // use up the time before the timer exists, and the reboot would never come due.
    QTRY_VERIFY_WITH_TIMEOUT(_fixture.clock.nextTimeoutOf(&controller) == AirframeComponentController::rebootDelayMs, 30000);
    QCOMPARE(_scripted->peer()->receivedCount(MAVLINK_MSG_ID_COMMAND_LONG), 0);

    _fixture.clock.advance(AirframeComponentController::rebootDelayMs);
    // The timer fired on the test clock, but the command still has to cross the mock link, so this
    // wait is in real time.
    QVERIFY(_scripted->peer()->waitForMessage(MAVLINK_MSG_ID_COMMAND_LONG, 1, 30000));
    mavlink_command_long_t command;
    mavlink_msg_command_long_decode(&_scripted->peer()->received(MAVLINK_MSG_ID_COMMAND_LONG).first(), &command);
    QCOMPARE(command.command, uint16_t(MAV_CMD_PREFLIGHT_REBOOT_SHUTDOWN));
    QCOMPARE(command.param1, 1.0f);
    QVERIFY(controller.applying());

    // Makes the final check meaningful: the link list must hold something before it can be seen to
    // become empty.
    QVERIFY(!_fixture.toolbox()->linkManager()->links().isEmpty());
    _fixture.clock.advance(AirframeComponentController::disconnectDelayMs);
    QVERIFY(!controller.applying());
    QVERIFY(!QGuiApplication::overrideCursor());
    QTRY_VERIFY_WITH_TIMEOUT(_fixture.toolbox()->linkManager()->links().isEmpty(), 30000);
}

void tst_PX4AirframeSelection::silentVehicleTimesOut()
{
    QVERIFY(_connect(0));
    // The mock still records the writes but no longer echoes them, so the controller gets no
    // confirmation.
    _scripted->params()->setEchoWrites(false);
    _fixture.feedback.clear();
    AirframeComponentController controller;
    controller.setAutostartId(6001);
    _scripted->peer()->clearReceived();

    controller.changeAutostart();
    // The write must have reached the vehicle before time moves, so that the timeout is for a
    // missing answer and not for an unsent request.
    QTRY_VERIFY_WITH_TIMEOUT(!_scripted->params()->sets().isEmpty(), 30000);
    _fixture.clock.advance(AirframeComponentController::confirmTimeoutMs);
    QVERIFY(!controller.applying());
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(_fixture.feedback.messages.contains(QString::fromLatin1(AirframeComponentController::confirmTimeoutMessage)));
    // Runs past both later delays, so a reboot step still pending after the timeout would fire
    // here and be seen by the next check.
    _fixture.clock.advance(AirframeComponentController::rebootDelayMs + AirframeComponentController::disconnectDelayMs);
    QVERIFY(_scripted->peer()->noMessageWithin(MAVLINK_MSG_ID_COMMAND_LONG, 200));
}

QTEST_MAIN(tst_PX4AirframeSelection)
#include "tst_PX4AirframeSelection.moc"
