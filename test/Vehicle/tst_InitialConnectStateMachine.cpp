/*
 * Drives the initial connect sequence by hand against a fake vehicle that records each request and
 * leaves the answers to the test. The sequence asks for the autopilot version (state 0), component
 * information (1), parameters (2), mission (3), geofence (4) and rally points (5), and then
 * signals completion. Tests feed in results, failures or early reports and compare the state
 * index, the recorded calls, the capability bits and the progress values. The progress weights and
 * the decoding of the version message are static functions and are checked without a machine.
 */
#include "InitialConnectStateMachine.h"

#include <QSignalSpy>
#include <QtTest>

#include <cstring>

namespace {

/// Records what the sequence asks of its vehicle; completions are driven by the test.
class FakeConnectVehicle : public InitialConnectVehicle
{
public:
    int              firmwareType   = MAV_AUTOPILOT_PX4;
    // Has to be chosen before start(), since the test of a missing or unsuitable link expects the
    // first state to be passed at once.
    PrimaryLinkState linkState      = SuitablePrimaryLink;
    quint64          capabilities   = 0;
    // Tells capabilities that were set to 0 apart from capabilities that were never set.
    bool             capabilitiesSet = false;
    unsigned         maxProto       = 0;
    int              autopilotRequests = 0;
    QStringList      calls;
    AutopilotVersion applied;
    // The machine takes the vehicle in its constructor, so this link back can be set only
    // afterwards. It must be set before a fence or rally completion, because those two overrides
    // dereference it.
    InitialConnectStateMachine* machine = nullptr;

    int              initialConnectFirmwareType() const override { return firmwareType; }
    PrimaryLinkState initialConnectPrimaryLinkState() const override { return linkState; }
    quint64          initialConnectCapabilityBits() const override { return capabilities; }
    unsigned         initialConnectMaxProtoVersion() const override { return maxProto; }

    // Only notes the request. The test plays the answer with autopilotVersionResult, and can so
    // fail any chosen try.
    void requestAutopilotVersion(InitialConnectStateMachine*) override { autopilotRequests++; calls << "autopilotVersion"; }
    void applyAutopilotVersion(const AutopilotVersion& version) override { applied = version; }
    void setInitialConnectCapabilities(quint64 bits) override
    {
        capabilities = bits;
        capabilitiesSet = true;
        // The protocol version follows from the capability bits: 0xE00C contains the MAVLink 2 bit
        // 0x2000 and gives 200, 0xC00C does not and gives 100.
        maxProto = (bits & MAV_PROTOCOL_CAPABILITY_MAVLINK2) ? 200 : 100;
    }
    void requestComponentInformation(InitialConnectStateMachine*) override { calls << "compInfo"; }
    void requestAllParameters(InitialConnectStateMachine*) override { calls << "parameters"; }
    void stopParameterProgress(InitialConnectStateMachine*) override { calls << "stopParameterProgress"; }
    void reportNoPrimaryLink() override { calls << "noPrimaryLinkReported"; }
    void loadMission() override { calls << "mission"; }
    void dropFirstMissionLoad() override { calls << "dropMission"; }
    void loadGeoFence() override { calls << "geoFence"; }
    void dropFirstGeoFenceLoad() override { calls << "dropGeoFence"; }
    // Recorded before advance(), which may run further states before it returns; the other way
    // round the list would show later calls first.
    void firstGeoFenceLoadComplete() override { calls << "geoFenceComplete"; machine->advance(); }
    void loadRallyPoints() override { calls << "rally"; }
    // advance() can run to the end of the sequence, so the flag and the record are written first
    // and are in place when completion is signalled.
    void firstRallyPointLoadComplete() override { calls << "rallyComplete"; initialPlanRequestComplete = true; machine->advance(); }
    void signalInitialConnectComplete() override { calls << "complete"; }

    // Set by the rally completion alone, so it shows whether a sequence ended by way of the plan
    // states.
    bool initialPlanRequestComplete = false;
};

// The vendor id, product id and uid are fixed, distinct values, so a test can recognise them after
// decoding.
mavlink_message_t autopilotVersionMessage(quint64 capabilities, uint32_t swVersion, const uint8_t custom[8])
{
    mavlink_message_t message;
    const uint8_t zero[8] = {};
    const uint8_t uid2[18] = {};
    mavlink_msg_autopilot_version_pack(1, 1, &message, capabilities, swVersion, 0, 0, 0,
                                       custom, zero, zero, 0x1234, 0x5678, 0xABCDEF, uid2);
    return message;
}

// Passed along with failed results, where no version message came.
const mavlink_message_t kEmpty = {};

} // namespace

// Tests that run the sequence make their own vehicle and machine, so no init or cleanup is needed.
// The vehicle is declared first and is therefore destroyed after the machine that points to it.
class TestInitialConnectStateMachine : public QObject
{
    Q_OBJECT

private slots:
    void progressWeights_data();
    void progressWeights();
    void fullSequenceProgressInOrder();
    void autopilotVersionOnThirdTry();
    void autopilotVersionNeverAnswered_data();
    void autopilotVersionNeverAnswered();
    void replayLinkSkipsRequests();
    void noPrimaryLinkDoesNotHang();
    void unsupportedPlanItemsSkipped();
    void lateParametersReadyDoesNotSkipState();
    void gitHash_data();
    void gitHash();
    void zeroFlightSoftwareVersionKeepsVersion();
};

// The rows follow from state weights 1, 5, 5, 2, 1, 1 and 1, which add up to 16. Half of state 2
// is 1 + 5 + 0.5 * 5 = 8.5 sixteenths.
void TestInitialConnectStateMachine::progressWeights_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<float>("fraction");
    QTest::addColumn<float>("expected");
    QTest::newRow("enter 0") << 0 << 0.0f << 0.0f;
    QTest::newRow("enter 1") << 1 << 0.0f << 1.0f / 16;
    QTest::newRow("1 done") << 1 << 1.0f << 6.0f / 16;
    QTest::newRow("2 half") << 2 << 0.5f << 8.5f / 16;
    QTest::newRow("enter 3") << 3 << 0.0f << 11.0f / 16;
    QTest::newRow("enter 4") << 4 << 0.0f << 13.0f / 16;
    QTest::newRow("enter 5") << 5 << 0.0f << 14.0f / 16;
    QTest::newRow("enter 6") << 6 << 0.0f << 15.0f / 16;
    // State 7 is one past the last, where all the weights have been added up.
    QTest::newRow("end") << 7 << 0.0f << 1.0f;
}

void TestInitialConnectStateMachine::progressWeights()
{
    QFETCH(int, state);
    QFETCH(float, fraction);
    QFETCH(float, expected);
    QCOMPARE(InitialConnectStateMachine::progressFor(state, fraction), expected);
}

void TestInitialConnectStateMachine::fullSequenceProgressInOrder()
{
    FakeConnectVehicle vehicle;
    InitialConnectStateMachine machine(&vehicle);
    vehicle.machine = &machine;
    // Created before start(), so that the first value, 0, is recorded too.
    QSignalSpy progress(&machine, &InitialConnectStateMachine::progressUpdate);

    machine.start();
    QVERIFY(machine.active());
    QCOMPARE(vehicle.calls, QStringList({"autopilotVersion"}));
    const uint8_t custom[8] = {};
    // 0xE00C carries the fence bit, the rally bit and the MAVLink 2 bit, so no plan state is
    // skipped.
    machine.autopilotVersionResult(MAV_RESULT_ACCEPTED, InitialConnectVehicle::RequestNoFailure,
                                   autopilotVersionMessage(0xE00C, 0, custom));
    QCOMPARE(vehicle.capabilities, quint64(0xE00C));
    // State 1 starts at 1 sixteenth and weighs 5, so half of it gives 3.5 sixteenths.
    machine.gotProgressUpdate(0.5f);
    machine.gotProgressUpdate(1.0f);
    machine.componentInformationComplete();
    machine.gotProgressUpdate(1.0f);
    machine.parametersReady();
    QCOMPARE(machine.stateIndex(), 3);
    machine.advance();                  // mission loaded
    QCOMPARE(machine.stateIndex(), 4);
    machine.advance();                  // geofence loaded
    QCOMPARE(machine.stateIndex(), 5);
    // Rally loading ends through the vehicle, whose override calls advance() and so carries the
    // machine to its end.
    vehicle.firstRallyPointLoadComplete();

    QVERIFY(!machine.active());
    QVERIFY(vehicle.initialPlanRequestComplete);
    QCOMPARE(vehicle.calls, QStringList({"autopilotVersion", "compInfo", "parameters", "stopParameterProgress",
                                          "mission", "geoFence", "rally", "rallyComplete", "complete"}));

    QList<float> values;
    for (const QList<QVariant>& args : progress) {
        values << args.at(0).toFloat();
    }
    // 6/16 and 11/16 stand twice: once for a state reported as fully done and once for entering
    // the next. 15/16 is not among the values; the end of the rally state is followed by 1.0
    // twice.
    const QList<float> expected = {0.0f, 1.0f / 16, 3.5f / 16, 6.0f / 16, 6.0f / 16, 11.0f / 16, 11.0f / 16,
                                   13.0f / 16, 14.0f / 16, 1.0f, 1.0f};
    QCOMPARE(values, expected);
}

void TestInitialConnectStateMachine::autopilotVersionOnThirdTry()
{
    FakeConnectVehicle vehicle;
    InitialConnectStateMachine machine(&vehicle);
    vehicle.machine = &machine;
    machine.start();
    machine.autopilotVersionResult(MAV_RESULT_FAILED, InitialConnectVehicle::RequestCommandNoAnswer, kEmpty);
    // The command was accepted but the message itself never came. That has to count as a failed
    // try just like a command without an answer.
    machine.autopilotVersionResult(MAV_RESULT_ACCEPTED, InitialConnectVehicle::RequestNotReceived, kEmpty);
    QCOMPARE(vehicle.autopilotRequests, 3);
    QCOMPARE(machine.retryCount(), 2);
    QCOMPARE(machine.stateIndex(), 0);
    // While tries remain, no assumed capabilities may be put in place.
    QVERIFY(!vehicle.capabilitiesSet);
    const uint8_t custom[8] = {};
    machine.autopilotVersionResult(MAV_RESULT_ACCEPTED, InitialConnectVehicle::RequestNoFailure,
                                   autopilotVersionMessage(0x2004, 0x01020300, custom));
    QCOMPARE(vehicle.capabilities, quint64(0x2004));
    QCOMPARE(vehicle.applied.uid, quint64(0xABCDEF));
    QCOMPARE(vehicle.applied.vendorId, quint16(0x1234));
    // The version number 0x01020300 is read from the top byte down: 1, 2, 3, with 0 left as the
    // version type.
    QCOMPARE(vehicle.applied.majorVersion, 1);
    QCOMPARE(vehicle.applied.minorVersion, 2);
    QCOMPARE(vehicle.applied.patchVersion, 3);
    QCOMPARE(machine.stateIndex(), 1);
}

void TestInitialConnectStateMachine::autopilotVersionNeverAnswered_data()
{
    QTest::addColumn<int>("firmware");
    QTest::addColumn<quint64>("assumed");
    QTest::addColumn<bool>("plansLoaded");
    QTest::newRow("px4") << int(MAV_AUTOPILOT_PX4) << quint64(0xE00C) << true;
    QTest::newRow("ardupilot") << int(MAV_AUTOPILOT_ARDUPILOTMEGA) << quint64(0xE00C) << true;
    // The assumed 0x2000 is the MAVLink 2 bit alone. The protocol would do, but without the fence
    // and rally bits the plan states are skipped.
    QTest::newRow("generic") << int(MAV_AUTOPILOT_GENERIC) << quint64(0x2000) << false;
}

void TestInitialConnectStateMachine::autopilotVersionNeverAnswered()
{
    QFETCH(int, firmware);
    QFETCH(quint64, assumed);
    QFETCH(bool, plansLoaded);
    FakeConnectVehicle vehicle;
    vehicle.firmwareType = firmware;
    InitialConnectStateMachine machine(&vehicle);
    vehicle.machine = &machine;
    machine.start();
    // start() makes the first request and the first four failures make one more each. The fifth
    // failure makes none, but falls back to assumed capabilities and moves on.
    for (int i = 0; i < 5; i++) {
        QCOMPARE(machine.stateIndex(), 0);
        machine.autopilotVersionResult(MAV_RESULT_FAILED, InitialConnectVehicle::RequestCommandFailed, kEmpty);
    }
    QCOMPARE(vehicle.autopilotRequests, 5);
    QCOMPARE(vehicle.capabilities, assumed);
    QCOMPARE(machine.stateIndex(), 1);
    machine.componentInformationComplete();
    machine.parametersReady();
    machine.advance();
    // The fence is either loaded or reported complete without loading, so exactly one of the two
    // calls is recorded.
    QCOMPARE(vehicle.calls.contains("geoFence"), plansLoaded);
    QCOMPARE(vehicle.calls.contains("geoFenceComplete"), !plansLoaded);
}

void TestInitialConnectStateMachine::replayLinkSkipsRequests()
{
    FakeConnectVehicle vehicle;
    vehicle.linkState = InitialConnectVehicle::UnsuitablePrimaryLink;
    InitialConnectStateMachine machine(&vehicle);
    vehicle.machine = &machine;
    machine.start();
    QCOMPARE(machine.stateIndex(), 1);
    machine.componentInformationComplete();
    // One call runs from the parameter state to the end. The fake's drop calls do not advance, so
    // the machine has to go on by itself after each of them.
    machine.parametersReady();
    QVERIFY(!machine.active());
    // No version was asked for on this link, and none may be assumed either.
    QVERIFY(!vehicle.capabilitiesSet);
    QVERIFY(vehicle.initialPlanRequestComplete);
    QCOMPARE(vehicle.calls, QStringList({"compInfo", "parameters", "stopParameterProgress", "dropMission",
                                          "dropGeoFence", "rallyComplete", "complete"}));
}

void TestInitialConnectStateMachine::noPrimaryLinkDoesNotHang()
{
    FakeConnectVehicle vehicle;
    vehicle.linkState = InitialConnectVehicle::NoPrimaryLink;
    InitialConnectStateMachine machine(&vehicle);
    vehicle.machine = &machine;
    machine.start();
    QCOMPARE(machine.stateIndex(), 1);
    machine.componentInformationComplete();
    // The parameter state cannot be answered without a link and goes on at once.
    QVERIFY(!machine.active());
    QVERIFY(!vehicle.calls.contains("parameters"));
    // The user is told why, once.
    QCOMPARE(vehicle.calls.count(QStringLiteral("noPrimaryLinkReported")), 1);
    // Unlike on an unsuitable link, the sequence ends here without reporting the plan as
    // requested.
    QVERIFY(!vehicle.initialPlanRequestComplete);
    QCOMPARE(vehicle.calls.last(), QStringLiteral("complete"));
}

void TestInitialConnectStateMachine::unsupportedPlanItemsSkipped()
{
    FakeConnectVehicle vehicle;
    InitialConnectStateMachine machine(&vehicle);
    vehicle.machine = &machine;
    machine.start();
    const uint8_t custom[8] = {};
    // Fence and rally capable but limited to MAVLink 1.
    machine.autopilotVersionResult(MAV_RESULT_ACCEPTED, InitialConnectVehicle::RequestNoFailure,
                                   autopilotVersionMessage(0xC00C, 0, custom));
    // 0xC00C holds both plan bits but lacks 0x2000, so the fake reports protocol version 100.
    machine.componentInformationComplete();
    machine.parametersReady();
    // Ends the mission state. The fence and rally completions call advance() from inside this
    // call, so the machine is already inactive when it returns.
    machine.advance();
    QVERIFY(!machine.active());
    QVERIFY(vehicle.calls.contains("geoFenceComplete"));
    QVERIFY(vehicle.calls.contains("rallyComplete"));
    QVERIFY(!vehicle.calls.contains("geoFence"));
    QVERIFY(!vehicle.calls.contains("rally"));
}

void TestInitialConnectStateMachine::lateParametersReadyDoesNotSkipState()
{
    FakeConnectVehicle vehicle;
    InitialConnectStateMachine machine(&vehicle);
    vehicle.machine = &machine;
    machine.start();
    machine.parametersReady();              // too early: autopilot version still pending
    QCOMPARE(machine.stateIndex(), 0);
    // One failed try also keeps state 0; only an answer or the last failure leaves it.
    machine.autopilotVersionResult(MAV_RESULT_FAILED, InitialConnectVehicle::RequestCommandFailed, kEmpty);
    QCOMPARE(machine.stateIndex(), 0);
    const uint8_t custom[8] = {};
    machine.autopilotVersionResult(MAV_RESULT_ACCEPTED, InitialConnectVehicle::RequestNoFailure,
                                   autopilotVersionMessage(0xE00C, 0, custom));
    // Early once more, now while component information is pending, and again without effect.
    machine.parametersReady();
    QCOMPARE(machine.stateIndex(), 1);
    machine.componentInformationComplete();
    // The first report has already led into state 2; acting on the second would skip the
    // parameters.
    machine.componentInformationComplete();  // repeated report
    QCOMPARE(machine.stateIndex(), 2);
}

void TestInitialConnectStateMachine::gitHash_data()
{
    QTest::addColumn<int>("firmware");
    QTest::addColumn<QByteArray>("custom");
    QTest::addColumn<QString>("hash");
    QTest::newRow("ardupilot text") << int(MAV_AUTOPILOT_ARDUPILOTMEGA) << QByteArray("a1b2c3d4", 8) << QStringLiteral("a1b2c3d4");
    // The length is given because the array holds zero bytes, at which a plain literal would end.
    // ArduPilot's text stops at the first zero.
    QTest::newRow("ardupilot short") << int(MAV_AUTOPILOT_ARDUPILOTMEGA) << QByteArray("abc\0\0\0\0\0", 8) << QStringLiteral("abc");
    QTest::newRow("px4 bytes") << int(MAV_AUTOPILOT_PX4) << QByteArray("\x12\x34\x56\x78\x9a\xbc\xde\xef", 8)
                               << QStringLiteral("efdebc9a78563412");
    // PX4's bytes are written in hex from last to first, two digits each, so 0x0a must give 0a and
    // the inner zeros 00.
    QTest::newRow("px4 leading zero") << int(MAV_AUTOPILOT_PX4) << QByteArray("\x01\x00\x00\x00\x00\x00\x00\x0a", 8)
                                      << QStringLiteral("0a00000000000001");
}

void TestInitialConnectStateMachine::gitHash()
{
    QFETCH(int, firmware);
    QFETCH(QByteArray, custom);
    QFETCH(QString, hash);
    mavlink_autopilot_version_t version = {};
    // Copies 8 bytes whatever the row holds, so each row must supply at least that many.
    std::memcpy(version.flight_custom_version, custom.constData(), 8);
    const auto decoded = InitialConnectStateMachine::decodeAutopilotVersion(firmware, version);
    QCOMPARE(decoded.gitHash, hash);
    QCOMPARE(decoded.hasCustomVersion, firmware == MAV_AUTOPILOT_PX4);
    if (firmware == MAV_AUTOPILOT_PX4) {
        // The custom version shares bytes with the hash: byte 2 is the major and byte 0 the patch
        // number. In the row "px4 bytes" these are 0x56 = 86 and 0x12 = 18.
        QCOMPARE(decoded.customMajor, int(uint8_t(custom[2])));
        QCOMPARE(decoded.customPatch, int(uint8_t(custom[0])));
    }
}

void TestInitialConnectStateMachine::zeroFlightSoftwareVersionKeepsVersion()
{
    mavlink_autopilot_version_t version = {};
    const auto decoded = InitialConnectStateMachine::decodeAutopilotVersion(MAV_AUTOPILOT_PX4, version);
    QVERIFY(!decoded.hasFirmwareVersion);
    // A version word of 0 means that none was given, so the number stays at -1 and is not read as
    // 0.0.0.
    QCOMPARE(decoded.majorVersion, -1);
    // Read from the top byte: 0x04 = 4, 0x0D = 13, 0x02 = 2, and the lowest byte 0x03 is the
    // version type.
    version.flight_sw_version = 0x040D0203;
    const auto decoded2 = InitialConnectStateMachine::decodeAutopilotVersion(MAV_AUTOPILOT_PX4, version);
    QCOMPARE(decoded2.majorVersion, 4);
    QCOMPARE(decoded2.minorVersion, 13);
    QCOMPARE(decoded2.patchVersion, 2);
    QCOMPARE(decoded2.versionType, 3);
}

QTEST_GUILESS_MAIN(TestInitialConnectStateMachine)
#include "tst_InitialConnectStateMachine.moc"
