/*
 * Each test starts from a submarine vehicle connected through a mock peer, with a fake access
 * object pointed at it. The vehicle is put into a custom mode first, then the controller is
 * created and fed text, either through the vehicle's signal or straight into its handler. What was
 * collected is read back as one string in which a newline ends each message.
 */
#include "APMSubMotorComponentController.h"
#include "FakeVehicleAccess.h"
#include "MockParamServer.h"
#include "MockVehiclePeer.h"
#include "ParameterManager.h"
#include "PlanTestVehicle.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"

#include <QtTest>

#include <memory>

// The submarine motor page's controller against a scripted submarine: status texts about
// thrusters and motors are collected only during motor detection, as plain single lines, and
// only the last ones are kept.
class tst_APMSubMotorController : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void collectsDuringDetection_data();
    void collectsDuringDetection();
    void keepsTheLastLines();

private:
    void _setMode(uint32_t customMode);

    VehicleTestFixture                 _fixture;
    std::unique_ptr<PlanTestVehicle>   _scripted;
    std::unique_ptr<FakeVehicleAccess> _access;
};

void tst_APMSubMotorController::init()
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    _fixture.setUp();
    _scripted.reset(new PlanTestVehicle(_fixture, _fixture.clock, MAV_AUTOPILOT_ARDUPILOTMEGA, MAV_TYPE_SUBMARINE));
    _scripted->params()->setFloatValues(true);
    Vehicle* vehicle = _scripted->connect();
    QVERIFY(vehicle);
    _access.reset(new FakeVehicleAccess);
    _access->useVehicle(vehicle);
}

void tst_APMSubMotorController::cleanup()
{
    // Teardown reverses init(): the access object was given the scripted vehicle, which in turn
    // was built on the fixture and its clock.
    _access.reset();
    _scripted.reset();
    _fixture.tearDown();
}

void tst_APMSubMotorController::_setMode(uint32_t customMode)
{
    _scripted->peer()->sendHeartbeat(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, customMode);
    Vehicle* vehicle = _scripted->vehicle();
    // Keeps the event loop turning for up to 30 seconds until the vehicle reports the mode sent in
    // the heartbeat.
    QTRY_COMPARE_WITH_TIMEOUT(vehicle->customMode(), customMode, 30000);
}

void tst_APMSubMotorController::collectsDuringDetection_data()
{
    // Rows must stream exactly this type, hence 20u: a plain 20 is an int and fails QtTest's
    // column type check.
    QTest::addColumn<uint32_t>("mode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("collected");
    QTest::newRow("motor, any case") << 20u << "MOTOR 3 reversed" << "MOTOR 3 reversed\n";
    QTest::newRow("thruster") << 20u << "Thruster 1 ok" << "Thruster 1 ok\n";
    // The inner break becomes a space, so two source lines still count as one message.
    QTest::newRow("line break inside") << 20u << "motor 1\nmotor 2" << "motor 1 motor 2\n";
    QTest::newRow("other text") << 20u << "EKF ok" << "";
    QTest::newRow("other mode") << 19u << "motor 1 ok" << "";
}

void tst_APMSubMotorController::collectsDuringDetection()
{
    QFETCH(uint32_t, mode);
    QFETCH(QString, text);
    QFETCH(QString, collected);

    _setMode(mode);
    APMSubMotorComponentController controller;
    QSignalSpy changed(&controller, &APMSubMotorComponentController::motorDetectionMessagesChanged);
    emit _scripted->vehicle()->textMessageReceived(1, 1, MAV_SEVERITY_INFO, text);
    QCOMPARE(controller.motorDetectionMessages(), collected);
    // Ignored text must not emit the signal at all.
    QCOMPARE(changed.count(), collected.isEmpty() ? 0 : 1);
}

void tst_APMSubMotorController::keepsTheLastLines()
{
    _setMode(20);
    APMSubMotorComponentController controller;
    // Five more than the limit, so messages 0 to 4 drop out and "motor 5 " becomes the first line.
    const int total = APMSubMotorComponentController::maxLines + 5;
    for (int i = 0; i < total; ++i) {
        controller.handleNewMessages(1, 1, MAV_SEVERITY_INFO, QStringLiteral("motor %1 ").arg(i) + QString(500, QLatin1Char('x')));
    }
    // The newline after the last message would otherwise add an empty entry to the count.
    const QStringList lines = controller.motorDetectionMessages().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.count(), APMSubMotorComponentController::maxLines);
    QVERIFY(lines.first().startsWith(QStringLiteral("motor 5 ")));
    QVERIFY(lines.last().startsWith(QStringLiteral("motor %1 ").arg(total - 1)));
    // The text sent was over 500 characters, so this checks the cut, while the prefix check above
    // shows that the start survives.
    QCOMPARE(lines.last().size(), APMSubMotorComponentController::maxLineLength);
}

QTEST_MAIN(tst_APMSubMotorController)
#include "tst_APMSubMotorController.moc"
