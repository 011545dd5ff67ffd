/*
 * Drives a controller that republishes radio channel values and one that fills dialog facts for a
 * tuning parameter, and compares their state and signals with fixed expectations. One test feeds a
 * real Vehicle from a scripted UDP peer; the others call slots and setters directly, mostly on top
 * of a FakeVehicleAccess. Where a test uses that fake, it is declared before the controller and so
 * outlives it. The class has no members and no init slot, so a test gets everything from its own
 * locals.
 */
#include "Fact.h"
#include "FactMetaData.h"
#include "FakeVehicleAccess.h"
#include "LinkInterface.h"
#include "MockVehiclePeer.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"
#include "RCChannelMonitorController.h"
#include "RCToParamDialogController.h"

#include <QtTest>

#include <limits>

class tst_RCControllers : public QObject
{
    Q_OBJECT

private slots:
    void channelMonitorFollowsVehicle();
    void channelValues();
    void channelCountShrinks();
    void zeroChannelsEmitNothing();
    void dialogFacts();
    void dialogTuningFact();
    void dialogFactWithoutLimits();
    void readyOnlyAfterVehicleAnswer();
};

void tst_RCControllers::channelMonitorFollowsVehicle()
{
    // A real vehicle fed RC_CHANNELS by a scripted peer.
    VehicleTestFixture fixture;
    fixture.setUp();
    quint16 port = 0;
    SharedLinkInterfacePtr link = fixture.addUdpLink(QStringLiteral("Radio"), &port);
    QVERIFY(link);
    MockVehiclePeer peer(port, 1);
    Vehicle* vehicle = fixture.connectPeer(peer);
    QVERIFY(vehicle);
    FakeVehicleAccess access;
    // Set before the controller is built, because the controller is expected to report this
    // vehicle straight after construction.
    access.realActive = vehicle;

    auto controller = std::make_unique<RCChannelMonitorController>();
    QCOMPARE(controller->vehicle(), static_cast<QObject*>(vehicle));
    QCOMPARE(controller->channelCount(), 0);
    QSignalSpy count(controller.get(), &RCChannelMonitorController::channelCountChanged);
    QSignalSpy values(controller.get(), &RCChannelMonitorController::channelRCValueChanged);
    mavlink_message_t message;
    // Four channels are announced: 1500, unused, 1100 and 1900. UINT16_MAX is MAVLink's mark for
    // an unused channel, so only the zero-based indexes 0, 2 and 3 may produce a value signal.
    mavlink_msg_rc_channels_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, 0, 4,
                                      1500, UINT16_MAX, 1100, 1900, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 200);
    peer.sendMessage(message);
    // The message crosses a UDP link, so the test spins the event loop until the third value
    // arrives. The count signal precedes the values and can then be checked without waiting.
    QTRY_COMPARE_WITH_TIMEOUT(values.count(), 3, 30000);
    QCOMPARE(count.count(), 1);
    QCOMPARE(count.first().first().toInt(), 4);
    QCOMPARE(values.at(0), (QList<QVariant>{0, 1500}));
    QCOMPARE(values.at(1), (QList<QVariant>{2, 1100}));
    QCOMPARE(values.at(2), (QList<QVariant>{3, 1900}));

    // The page may outlive its vehicle: the controller lets go of it instead of dangling.
    QVERIFY(fixture.disconnectAllAndWaitForVehicles());
    QCOMPARE(controller->vehicle(), static_cast<QObject*>(nullptr));
    // Without a vehicle, parameter lookups answer false and null instead of failing.
    QVERIFY(!controller->parameterExists(-1, QStringLiteral("RC1_MIN")));
    QVERIFY(!controller->getParameterFact(-1, QStringLiteral("RC1_MIN"), false));
    // The controller goes first, while the access object and the fixture it was working with still
    // exist.
    controller.reset();
    fixture.tearDown();
}

void tst_RCControllers::channelValues()
{
    FakeVehicleAccess access;
    RCChannelMonitorController controller;
    QSignalSpy count(&controller, &RCChannelMonitorController::channelCountChanged);
    QSignalSpy values(&controller, &RCChannelMonitorController::channelRCValueChanged);

    // 16 of the 18 entries count as channels. Five of them (indexes 1 and 4 to 7) hold -1 and are
    // skipped, which leaves 16 - 5 = 11 value signals. The two trailing zeros lie beyond the count
    // and must not show up.
    int pwm[18] = {1500, -1, 1100, 1900, -1, -1, -1, -1, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 2000, 0, 0};
    controller._rcChannelsChanged(16, pwm);
    QCOMPARE(count.count(), 1);
    QCOMPARE(count.at(0).at(0).toInt(), 16);
    QCOMPARE(controller.channelCount(), 16);
    QCOMPARE(values.count(), 11);
    QCOMPARE(values.at(0), (QList<QVariant>{0, 1500}));
    QCOMPARE(values.at(1), (QList<QVariant>{2, 1100}));
    QCOMPARE(values.last(), (QList<QVariant>{15, 2000}));
}

void tst_RCControllers::channelCountShrinks()
{
    FakeVehicleAccess access;
    RCChannelMonitorController controller;
    int pwm[18] = {};
    for (int& v : pwm) {
        v = 1500;
    }
    controller._rcChannelsChanged(16, pwm);

    // Two separate spies could not show the order between two signals, so both handlers append to
    // one list. Expected are one count signal followed by values 0 to 7, nine entries in all; a
    // receiver thus knows the new count before any value arrives.
    QList<QString> order;
    connect(&controller, &RCChannelMonitorController::channelCountChanged, [&](int n) { order << QStringLiteral("count %1").arg(n); });
    connect(&controller, &RCChannelMonitorController::channelRCValueChanged, [&](int c, int) { order << QStringLiteral("value %1").arg(c); });
    controller._rcChannelsChanged(8, pwm);
    QCOMPARE(order.first(), QStringLiteral("count 8"));
    QCOMPARE(order.at(1), QStringLiteral("value 0"));
    QCOMPARE(order.count(), 9);
}

void tst_RCControllers::zeroChannelsEmitNothing()
{
    FakeVehicleAccess access;
    RCChannelMonitorController controller;
    int pwm[18] = {1500, 1500, 1500};
    controller._rcChannelsChanged(3, pwm);
    QSignalSpy count(&controller, &RCChannelMonitorController::channelCountChanged);
    QSignalSpy values(&controller, &RCChannelMonitorController::channelRCValueChanged);
    // A count of zero is ignored as a whole: the three channels reported before remain, and
    // neither signal is emitted.
    controller._rcChannelsChanged(0, pwm);
    QCOMPARE(count.count(), 0);
    QCOMPARE(values.count(), 0);
    QCOMPARE(controller.channelCount(), 3);
}

void tst_RCControllers::dialogFacts()
{
    RCToParamDialogController controller;
    QCOMPARE(controller.scale()->name(), QStringLiteral("Scale"));
    QCOMPARE(controller.scale()->rawValue().toDouble(), 1.0);
    QCOMPARE(controller.scale()->shortDescription(), QStringLiteral("Scale the RC range"));
    QCOMPARE(controller.center()->name(), QStringLiteral("CenterValue"));
    QCOMPARE(controller.center()->metaData()->rawMin().toDouble(), -180.0);
    // Passes when the metadata has no default, or else when the fact starts at zero.
    QVERIFY(!controller.center()->metaData()->defaultValueAvailable() || controller.center()->rawValue().toDouble() == 0.0);
    QCOMPARE(controller.min()->name(), QStringLiteral("MinValue"));
    QCOMPARE(controller.max()->name(), QStringLiteral("MaxValue"));
    QCOMPARE(controller.max()->decimalPlaces(), 7);
    QVERIFY(!controller.ready());
    QVERIFY(controller.tuningFact() == nullptr);
}

void tst_RCControllers::dialogTuningFact()
{
    FakeVehicleAccess access;
    Fact* param = access.addParameter(1, QStringLiteral("ATC_RAT_RLL_P"), FactMetaData::valueTypeFloat);
    auto* metaData = new FactMetaData(FactMetaData::valueTypeFloat, param);
    metaData->setRawMin(0.01f);
    metaData->setRawMax(0.5f);
    param->setMetaData(metaData, false);
    param->setRawValue(0.135f);

    RCToParamDialogController controller;
    QSignalSpy changed(&controller, &RCToParamDialogController::tuningFactChanged);
    controller.setTuningFact(param);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(controller.tuningFact(), param);
    // The facts hold doubles widened from floats. 0.135f widened differs from the double 0.135 by
    // more than QCOMPARE tolerates, so the expected values take the same detour.
    QCOMPARE(controller.center()->rawValue().toDouble(), double(0.135f));
    QCOMPARE(controller.min()->rawValue().toDouble(), double(0.01f));
    QCOMPARE(controller.max()->rawValue().toDouble(), double(0.5f));
    // Setting the fact also asks for one refresh of the parameter, with component id -1 although
    // the fact was added under component 1.
    QCOMPARE(access.refreshed, (QList<QPair<int, QString>>{{-1, QStringLiteral("ATC_RAT_RLL_P")}}));
}

void tst_RCControllers::dialogFactWithoutLimits()
{
    FakeVehicleAccess access;
    Fact* param = access.addParameter(1, QStringLiteral("TUNE_X"), FactMetaData::valueTypeInt16);
    RCToParamDialogController controller;
    controller.setTuningFact(param);
    // With no explicit limits, the range of the fact's type is used, here that of a signed 16-bit
    // integer.
    QCOMPARE(controller.min()->rawValue().toDouble(), -32768.0);
    QCOMPARE(controller.max()->rawValue().toDouble(), 32767.0);
}

void tst_RCControllers::readyOnlyAfterVehicleAnswer()
{
    FakeVehicleAccess access;
    Fact* param = access.addParameter(1, QStringLiteral("TUNE_Y"), FactMetaData::valueTypeInt32);
    RCToParamDialogController controller;
    QSignalSpy ready(&controller, &RCToParamDialogController::readyChanged);
    controller.setTuningFact(param);

    // A change made on our side is not an answer of the vehicle.
    param->setRawValue(7);
    QVERIFY(!controller.ready());
    QCOMPARE(ready.count(), 0);

    // The vehicle answers with the unchanged value: still counts.
    param->_containerSetRawValue(7);
    QVERIFY(controller.ready());
    QCOMPARE(ready.count(), 1);
    // Another answer emits readyChanged again although ready is already true, so a receiver cannot
    // take the signal as a false-to-true edge.
    param->_containerSetRawValue(7);
    QCOMPARE(ready.count(), 2);
}

// Runs with a QCoreApplication only, so nothing tested here may need a GUI application.
QTEST_GUILESS_MAIN(tst_RCControllers)
#include "tst_RCControllers.moc"
