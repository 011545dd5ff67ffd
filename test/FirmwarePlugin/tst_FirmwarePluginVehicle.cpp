// The firmware plugin's operations on a real vehicle: the arm and flight-mode waits, the version
// comparison, the latest-stable version check against a loopback HTTP server, FOLLOW_TARGET.

#include "AutopilotVersionResponder.h"
#include "FirmwarePlugin.h"
#include "FirmwarePluginManager.h"
#include "FollowMe.h"
#include "LinkManager.h"
#include "LoopbackHttpServer.h"
#include "MAVLinkProtocol.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"
#include "VyrApplication.h"
#include "VyrToolbox.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

namespace {

// Connects a mock peer over a UDP link to a vehicle that uses a test plugin, then checks what the
// plugin's operations return, what the peer received and how many pauses were taken. The plugin
// sits in a factory at namespace scope, so it outlives the single test and init clears what it
// recorded. A replaceable pause hook stands in for waiting: the default one only moves the
// fixture's clock, and tests swap in others that let traffic through, drop the link or free an
// argument. A message handler collects one log category, which the version check tests wait on.
constexpr MAV_AUTOPILOT kTestAutopilot  = MAV_AUTOPILOT_SLUGS;
// These two numbers only have to differ from each other. VersionedPlugin maps them in both
// directions: 4 is "Hold" and 3 is "Auto".
constexpr uint32_t      kHoldCustomMode = 4;
constexpr uint32_t      kAutoCustomMode = 3;

/// A plugin with two custom modes and a version file on the test's server.
class VersionedPlugin : public FirmwarePlugin
{
public:
    // Gives a name of its own only when the custom-mode flag is set. The armed heartbeats that
    // tests send with custom mode 0 lack the flag and are named by the base class.
    QString flightMode(uint8_t baseMode, uint32_t customMode) const override
    {
        if (baseMode & MAV_MODE_FLAG_CUSTOM_MODE_ENABLED) {
            if (customMode == kHoldCustomMode) {
                return QStringLiteral("Hold");
            }
            if (customMode == kAutoCustomMode) {
                return QStringLiteral("Auto");
            }
        }
        return FirmwarePlugin::flightMode(baseMode, customMode);
    }
    bool setFlightMode(const QString& flightMode, uint8_t* baseMode, uint32_t* customMode) override
    {
        // The outputs are written only for a known name, so on false the caller's variables keep
        // their values. The match is case sensitive: "hold" is refused here.
        if (flightMode != QLatin1String("Hold") && flightMode != QLatin1String("Auto")) {
            return false;
        }
        *baseMode   = MAV_MODE_FLAG_CUSTOM_MODE_ENABLED;
        *customMode = flightMode == QLatin1String("Hold") ? kHoldCustomMode : kAutoCustomMode;
        return true;
    }
    QString _getLatestVersionFileUrl(Vehicle*) override { return versionFileUrl; }
    // The group captures digits, commas and dots between "v" and " Stable". "v1.14.0 Stable
    // Release" gives "1.14.0", "v Stable Release" gives an empty capture because the star accepts
    // nothing, and "v1.15.0-beta1 Beta" does not match.
    QString _versionRegex() override { return QStringLiteral("v([0-9,\\.]*) Stable"); }
    void _versionFileDownloadFinished(QString& remoteFile, QString& localFile, Vehicle* vehicle) override
    {
        // Recorded before the base class handles the file. A list that stays empty therefore shows
        // that this step was not reached at all.
        downloadedFiles.append(localFile);
        FirmwarePlugin::_versionFileDownloadFinished(remoteFile, localFile, vehicle);
    }

    QString     versionFileUrl;
    QStringList downloadedFiles;
};

class VersionedFactory : public FirmwarePluginFactory
{
public:
    FirmwarePlugin* firmwarePluginForAutopilot(MAV_AUTOPILOT autopilotType, MAV_TYPE) override
    {
        // Returns the address of a member: the factory keeps ownership, and the pointer is valid
        // for as long as the factory lives. Any autopilot other than the test's gets null.
        return autopilotType == kTestAutopilot ? &plugin : nullptr;
    }
    QList<FirmwareClass_t> supportedFirmwareClasses() const override { return { static_cast<FirmwareClass_t>(kTestAutopilot) }; }

    VersionedPlugin plugin;
};

// Lives for the whole run, so the url and the file list in its plugin carry over from test to test
// until init clears them. Tests also call the plugin directly through this object.
VersionedFactory versionedFactory;

/// The COMMAND_LONGs of one command the peer received (the connect sequence sends others).
int commandCount(const MockVehiclePeer& peer, uint16_t command)
{
    int count = 0;
    for (const mavlink_message_t& message : peer.received(MAVLINK_MSG_ID_COMMAND_LONG)) {
        count += mavlink_msg_command_long_get_command(&message) == command ? 1 : 0;
    }
    return count;
}

// Packs a version in the layout of the MAVLink flight_sw_version field, one byte per part with the
// major number highest and the release type lowest. Version 1.2.3 of the official type (255) gives
// 0x010203FF. A minor or patch number above 255 would run into the byte above it.
uint32_t flightSwVersion(int major, int minor, int patch, int type)
{
    return (uint32_t(major) << 24) | (uint32_t(minor) << 16) | (uint32_t(patch) << 8) | uint32_t(type);
}

/// Keeps the FirmwarePluginLog lines while a test runs (and passes everything on).
QStringList         capturedLog;
// Filled by initTestCase and put back by cleanupTestCase. It is still null until the install call
// has returned, so captureHandler has to check it.
QtMessageHandler    previousHandler = nullptr;

void captureHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (context.category && QLatin1String(context.category) == QLatin1String("FirmwarePluginLog")) {
        capturedLog.append(message);
    }
    // Passing the message on matters for QTest::ignoreMessage in versionCompare: Qt Test matches
    // expected messages in its own handler, the one that was installed before this.
    if (previousHandler) {
        previousHandler(type, context, message);
    }
}

/// True once the vehicle has reported the answer to an arm command.
bool armAnswered(const QSignalSpy& results)
{
    // Argument 2 of mavCommandResult is compared with the command number, so results of other
    // commands are passed over. The outcome is not looked at: a refusal counts as an answer just
    // as an acceptance does.
    for (const QList<QVariant>& result : results) {
        if (result.at(2).toInt() == MAV_CMD_COMPONENT_ARM_DISARM) {
            return true;
        }
    }
    return false;
}

// Looks for the text anywhere in a line, so a test can give the fixed part of a message and leave
// out the values that follow it. qAsConst keeps the loop from detaching the shared list.
bool logContains(const QString& text)
{
    for (const QString& line : qAsConst(capturedLog)) {
        if (line.contains(text)) {
            return true;
        }
    }
    return false;
}

} // namespace

class TestFirmwarePluginVehicle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void armAlreadyArmed();
    void armValidated();
    void armNeverArmed_data();
    void armNeverArmed();
    void armOneHertzVehicle_data();
    void armOneHertzVehicle();
    void armVehicleGoneDuringWait();
    void flightModeAlreadySet();
    void flightModeValidatedOnSecondAttempt();
    void flightModeNeverReached();
    void flightModeVehicleGoneDuringWait();
    void flightModeNameGoneDuringWait();
    void versionCompare_data();
    void versionCompare();
    void latestStableCheck_data();
    void latestStableCheck();
    void latestStableCheckSkippedInUnitTestMode();
    void latestStableCheckKeepsDownloadFolder();
    void latestStableCheckVehicleGoneBeforeAnswer();
    void motionReport();
    void staticCameraList();
    void motionReportWithoutLink();

private:
    /// A vehicle of the test plugin at the firmware version, with its connect sequence done.
    Vehicle* connectVehicle(uint32_t swVersion = flightSwVersion(1, 2, 3, FIRMWARE_VERSION_TYPE_OFFICIAL));
    void     sendHeartbeat(uint8_t baseMode, uint32_t customMode);

    VehicleTestFixture              _fixture;
    std::unique_ptr<MockVehiclePeer> _peer;
    // Made by init and deleted by cleanup for each test; null in between.
    LoopbackHttpServer*             _server = nullptr;
    // Counted by the pause hooks. Several tests install a hook that leaves _pausedMSecs alone, so
    // the total means something only with the default hook or one that adds to it.
    int                             _pauses = 0;
    qint64                          _pausedMSecs = 0;
};

void TestFirmwarePluginVehicle::initTestCase()
{
    previousHandler = qInstallMessageHandler(captureHandler);
    // Debug lines that a category filter holds back do not reach captureHandler, and the tests
    // that wait for such a line would time out.
    QLoggingCategory::setFilterRules(QStringLiteral("FirmwarePluginLog.debug=true"));
}

void TestFirmwarePluginVehicle::cleanupTestCase()
{
    qInstallMessageHandler(previousHandler);
}

void TestFirmwarePluginVehicle::init()
{
    _fixture.setUp();
    capturedLog.clear();
    _pauses = 0;
    _pausedMSecs = 0;
    // An address left by an earlier test would point at a server that has been deleted since.
    versionedFactory.plugin.versionFileUrl.clear();
    versionedFactory.plugin.downloadedFiles.clear();
    _server = new LoopbackHttpServer(this);
    QVERIFY(_server->start());
    // By default a pause moves the vehicle clock only.
    FirmwarePlugin::setValidationPauseForTesting([this](int msecs) {
        _pauses++;
        _pausedMSecs += msecs;
        _fixture.clock.advance(msecs);
    });
}

void TestFirmwarePluginVehicle::cleanup()
{
    // The hook goes first. It captures this and, in some tests, locals of a test function that has
    // already returned, so a pause during the teardown must not run it.
    FirmwarePlugin::setValidationPauseForTesting(nullptr);
    _fixture.tearDown();
    _peer.reset();
    delete _server;
    _server = nullptr;
    // The version check tests switch this mode off. Restoring it here also covers a test that
    // failed half way, because Qt Test calls cleanup then too.
    VyrApplication::setRunningUnitTests(true);
}

// Reports failure by returning null, since QVERIFY expands to a plain return and cannot be used in
// a function that returns a pointer. Callers therefore have to verify the result before they use
// it.
Vehicle* TestFirmwarePluginVehicle::connectVehicle(uint32_t swVersion)
{
    quint16 port = 0;
    // addUdpLink fills in the port, so the link has to be added before the peer is built with it.
    _fixture.addUdpLink(QStringLiteral("fw"), &port);
    _peer.reset(new MockVehiclePeer(port, 1, MAV_COMP_ID_AUTOPILOT1, kTestAutopilot, MAV_TYPE_QUADROTOR));
    // Made before connectPeer, so that the version can be answered as soon as the connect sequence
    // asks for it.
    new AutopilotVersionResponder(_peer.get(), 0, MAV_PROTOCOL_CAPABILITY_MAVLINK2, swVersion);
    Vehicle* vehicle = _fixture.connectPeer(*_peer);
    // The major version stays at -1 until the vehicle has received one. Tests that compare
    // versions rely on this wait.
    if (vehicle && !QTest::qWaitFor([vehicle]() { return vehicle->firmwareMajorVersion() != -1; }, 5000)) {
        return nullptr;
    }
    // The component information step (refused by the responder) ends before the parameter step.
    if (vehicle && !_peer->waitForMessage(MAVLINK_MSG_ID_PARAM_REQUEST_LIST)) {
        return nullptr;
    }
    return vehicle;
}

void TestFirmwarePluginVehicle::sendHeartbeat(uint8_t baseMode, uint32_t customMode)
{
    // The state is standby for armed heartbeats too; tests vary only the two mode fields.
    _peer->sendHeartbeat(baseMode, customMode, MAV_STATE_STANDBY);
}

void TestFirmwarePluginVehicle::armAlreadyArmed()
{
    Vehicle* vehicle = connectVehicle();
    QVERIFY(vehicle);
    sendHeartbeat(MAV_MODE_FLAG_SAFETY_ARMED, 0);
    QTRY_VERIFY(vehicle->armed());
    _peer->clearReceived();

    QVERIFY(versionedFactory.plugin._armVehicleAndValidate(vehicle));
    QCOMPARE(_pauses, 0);
    // Gives a command sent by mistake time to reach the peer. Without the wait, a count of 0 would
    // prove little.
    QTest::qWait(200);
    QCOMPARE(commandCount(*_peer, MAV_CMD_COMPONENT_ARM_DISARM), 0);
}

void TestFirmwarePluginVehicle::armValidated()
{
    Vehicle* vehicle = connectVehicle();
    QVERIFY(vehicle);
    _peer->clearReceived();
    // The vehicle arms on the command; the first pause waits until its heartbeat has arrived.
    _peer->setMessageHandler(MAVLINK_MSG_ID_COMMAND_LONG, [this](const mavlink_message_t& message) {
        if (mavlink_msg_command_long_get_command(&message) == MAV_CMD_COMPONENT_ARM_DISARM) {
            sendHeartbeat(MAV_MODE_FLAG_SAFETY_ARMED, 0);
        }
    });
    // Replaces the default hook. It runs the event loop until the armed heartbeat has been
    // handled, so the plugin's next check succeeds and one pause is all that gets counted.
    FirmwarePlugin::setValidationPauseForTesting([this, vehicle](int msecs) {
        _pauses++;
        _fixture.clock.advance(msecs);
        // A QVERIFY that fails in a lambda marks the test as failed but returns only from the
        // lambda, so the plugin's wait goes on after it.
        QVERIFY(QTest::qWaitFor([vehicle]() { return vehicle->armed(); }, 5000));
    });

    QVERIFY(versionedFactory.plugin._armVehicleAndValidate(vehicle));
    QCOMPARE(_pauses, 1);
    QCOMPARE(commandCount(*_peer, MAV_CMD_COMPONENT_ARM_DISARM), 1);
    // Starts zeroed, so the check of the command number below fails if no arm command was found to
    // decode.
    mavlink_command_long_t command{};
    for (const mavlink_message_t& message : _peer->received(MAVLINK_MSG_ID_COMMAND_LONG)) {
        if (mavlink_msg_command_long_get_command(&message) == MAV_CMD_COMPONENT_ARM_DISARM) {
            mavlink_msg_command_long_decode(&message, &command);
        }
    }
    QCOMPARE(int(command.command), int(MAV_CMD_COMPONENT_ARM_DISARM));
    // A 1 in param1 asks to arm, where 0 would disarm. The 0 in param2 means that arming is not
    // forced past the vehicle's own checks.
    QCOMPARE(command.param1, 1.0f);
    QCOMPARE(command.param2, 0.0f);
    QCOMPARE(int(command.target_component), vehicle->defaultComponentId());
}

void TestFirmwarePluginVehicle::armNeverArmed_data()
{
    QTest::addColumn<bool>("answers");

    QTest::newRow("refused") << true;
    QTest::newRow("silent") << false;
}

void TestFirmwarePluginVehicle::armNeverArmed()
{
    QFETCH(bool, answers);

    Vehicle* vehicle = connectVehicle();
    QVERIFY(vehicle);
    _peer->clearReceived();
    // The spy has to exist before the command goes out, or an early result would be missed.
    QSignalSpy results(vehicle, &Vehicle::mavCommandResult);
    if (answers) {
        _peer->setCommandHandler([](const mavlink_command_long_t&, bool) { return int(MAV_RESULT_DENIED); });
        // The clock moves by simulated time, but the refusal crosses a real socket. Waiting for it
        // here has it processed before the plugin checks again; otherwise all the simulated pauses
        // could run out first.
        FirmwarePlugin::setValidationPauseForTesting([&](int msecs) {
            _pauses++;
            _fixture.clock.advance(msecs);
            QVERIFY(QTest::qWaitFor([&results]() { return armAnswered(results); }, 10000));
        });
    } else {
        _peer->setAnswerCommands(false);
    }

    QVERIFY(!versionedFactory.plugin._armVehicleAndValidate(vehicle));
    if (answers) {
        // The refusal ends the wait as soon as it arrives.
        QVERIFY(_pauses < 30);
    } else {
        // Three seconds: long enough for two heartbeats of a vehicle that sends one a second.
        QCOMPARE(_pauses, 30);
        // Thirty pauses that add up to 3000 ms make 100 ms each. They pass on the fixture's clock,
        // so the test itself takes far less.
        QCOMPARE(_pausedMSecs, qint64(3000));
    }
    // Sent at the start; the silent vehicle's side may read it only now.
    QTRY_VERIFY_WITH_TIMEOUT(commandCount(*_peer, MAV_CMD_COMPONENT_ARM_DISARM) >= 1, 10000);
    // Failure is only the answer: nothing is shown to the user.
    QVERIFY(_fixture.feedback.messages.isEmpty());
}

void TestFirmwarePluginVehicle::armOneHertzVehicle_data()
{
    QTest::addColumn<bool>("acknowledges");

    QTest::newRow("acknowledged") << true;
    QTest::newRow("not acknowledged") << false;
}

// A vehicle that sends its heartbeat once a second shows itself armed up to a second after the
// command (1.07 s here): the accepted acknowledgement, or else that heartbeat, is the answer.
void TestFirmwarePluginVehicle::armOneHertzVehicle()
{
    QFETCH(bool, acknowledges);

    Vehicle* vehicle = connectVehicle();
    QVERIFY(vehicle);
    _peer->clearReceived();
    _peer->setCommandHandler([acknowledges](const mavlink_command_long_t&, bool) {
        // The handler returns the MAV_RESULT to answer with, or -1 in the row where no
        // acknowledgement is to come.
        return acknowledges ? int(MAV_RESULT_ACCEPTED) : -1;
    });
    // With pauses of 100 ms the heartbeat goes out in the eleventh: the total is 1000 ms after ten
    // and 1100 ms after eleven, the first value that reaches 1070.
    constexpr qint64 kArmedHeartbeatMSecs = 1070;
    bool heartbeatSent = false;
    QSignalSpy results(vehicle, &Vehicle::mavCommandResult);
    FirmwarePlugin::setValidationPauseForTesting([&](int msecs) {
        _pauses++;
        _pausedMSecs += msecs;
        _fixture.clock.advance(msecs);
        if (acknowledges) {
            // The spy keeps the result, so a later pause would find it at once and not wait again.
            QVERIFY(QTest::qWaitFor([&results]() { return armAnswered(results); }, 10000));
        }
        // The flag limits this to one heartbeat, since the total stays above the threshold in
        // later pauses.
        if (!heartbeatSent && _pausedMSecs >= kArmedHeartbeatMSecs) {
            heartbeatSent = true;
            sendHeartbeat(MAV_MODE_FLAG_SAFETY_ARMED, 0);
            QVERIFY(QTest::qWaitFor([vehicle]() { return vehicle->armed(); }, 5000));
        }
    });

    QVERIFY(versionedFactory.plugin._armVehicleAndValidate(vehicle));
    if (acknowledges) {
        // A total below the threshold means that the armed heartbeat was not sent, so the success
        // came from the acknowledgement alone.
        QVERIFY(_pausedMSecs < kArmedHeartbeatMSecs);
    } else {
        QVERIFY(vehicle->armed());
    }
    QVERIFY(_fixture.feedback.messages.isEmpty());
}

void TestFirmwarePluginVehicle::armVehicleGoneDuringWait()
{
    // A QPointer turns null when the vehicle is deleted, where a plain pointer would dangle and
    // could not be checked afterwards.
    QPointer<Vehicle> vehicle = connectVehicle();
    QVERIFY(vehicle);
    // The link goes while the wait handles events: the vehicle is deleted under it.
    FirmwarePlugin::setValidationPauseForTesting([this](int) {
        _pauses++;
        _fixture.disconnectAllAndWaitForVehicles();
    });

    // The plugin gets a raw pointer, which does not change when the vehicle goes. It has to notice
    // the deletion by its own means and return false without touching the object.
    QVERIFY(!versionedFactory.plugin._armVehicleAndValidate(vehicle.data()));
    QVERIFY(vehicle.isNull());
    // The wait ends right after the pause in which the vehicle went, with no further round.
    QCOMPARE(_pauses, 1);
}

void TestFirmwarePluginVehicle::flightModeAlreadySet()
{
    Vehicle* vehicle = connectVehicle();
    QVERIFY(vehicle);
    // The flag is needed as well as the number: with 4 alone, the name would come from the base
    // class instead of VersionedPlugin.
    sendHeartbeat(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, kHoldCustomMode);
    QTRY_COMPARE(vehicle->flightMode(), QStringLiteral("Hold"));
    _peer->clearReceived();

    QVERIFY(versionedFactory.plugin._setFlightModeAndValidate(vehicle, QStringLiteral("Hold")));
    QCOMPARE(_pauses, 0);
    QVERIFY(_peer->noMessageWithin(MAVLINK_MSG_ID_SET_MODE, 200));
    // The comparison is exact: another spelling is another mode.
    QVERIFY(!versionedFactory.plugin._setFlightModeAndValidate(vehicle, QStringLiteral("hold")));
}

void TestFirmwarePluginVehicle::flightModeValidatedOnSecondAttempt()
{
    Vehicle* vehicle = connectVehicle();
    QVERIFY(vehicle);
    _peer->clearReceived();
    int setModes = 0;
    _peer->setMessageHandler(MAVLINK_MSG_ID_SET_MODE, [this, &setModes](const mavlink_message_t& message) {
        // The first request is left unanswered. The second is confirmed by a heartbeat that echoes
        // the modes it asked for, as a vehicle that changed its mode would report them.
        if (++setModes == 2) {
            sendHeartbeat(mavlink_msg_set_mode_get_base_mode(&message), mavlink_msg_set_mode_get_custom_mode(&message));
        }
    });
    // Each pause lets the link traffic through; the mode arrives after the second SET_MODE.
    FirmwarePlugin::setValidationPauseForTesting([this, vehicle](int msecs) {
        _pauses++;
        _fixture.clock.advance(msecs);
        // One attempt has thirteen pauses, so number 13 is the last of the first attempt and
        // number 14 the first of the second. Waiting here makes sure that the peer has read the
        // first SET_MODE before the second one is sent.
        if (_pauses == 13) {
            QVERIFY(QTest::qWaitFor([this]() { return _peer->receivedCount(MAVLINK_MSG_ID_SET_MODE) == 1; }, 5000));
        } else if (_pauses == 14) {
            QVERIFY(QTest::qWaitFor([vehicle]() { return vehicle->flightMode() == QLatin1String("Auto"); }, 5000));
        }
    });

    QVERIFY(versionedFactory.plugin._setFlightModeAndValidate(vehicle, QStringLiteral("Auto")));
    // Thirteen pauses of the failed first attempt and one of the second.
    QCOMPARE(_pauses, 14);
    QCOMPARE(_peer->receivedCount(MAVLINK_MSG_ID_SET_MODE), 2);
    mavlink_set_mode_t setMode;
    mavlink_msg_set_mode_decode(&_peer->received(MAVLINK_MSG_ID_SET_MODE).last(), &setMode);
    QCOMPARE(setMode.custom_mode, kAutoCustomMode);
}

void TestFirmwarePluginVehicle::flightModeNeverReached()
{
    Vehicle* vehicle = connectVehicle();
    QVERIFY(vehicle);
    _peer->clearReceived();

    QVERIFY(!versionedFactory.plugin._setFlightModeAndValidate(vehicle, QStringLiteral("Hold")));
    // Three attempts of thirteen checks, a pause after each failed check.
    QCOMPARE(_pauses, 39);
    // 39 pauses of 100 ms, all on the fixture's clock. Hardly any real time passes, so the
    // messages may still be on their way and are waited for below.
    QCOMPARE(_pausedMSecs, qint64(3900));
    // The wait proves that three messages arrive, and the quiet time after it that no fourth one
    // follows; the count alone could be read too early.
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_SET_MODE, 3));
    QVERIFY(_peer->noMessageWithin(MAVLINK_MSG_ID_SET_MODE, 200));
    QCOMPARE(_peer->receivedCount(MAVLINK_MSG_ID_SET_MODE), 3);
    QVERIFY(_fixture.feedback.messages.isEmpty());
}

void TestFirmwarePluginVehicle::flightModeVehicleGoneDuringWait()
{
    QPointer<Vehicle> vehicle = connectVehicle();
    QVERIFY(vehicle);
    FirmwarePlugin::setValidationPauseForTesting([this](int) {
        _pauses++;
        _fixture.disconnectAllAndWaitForVehicles();
    });

    QVERIFY(!versionedFactory.plugin._setFlightModeAndValidate(vehicle.data(), QStringLiteral("Hold")));
    QVERIFY(vehicle.isNull());
    // The first pause ends everything: neither the remaining checks of this attempt nor the other
    // two attempts may follow once the vehicle is gone.
    QCOMPARE(_pauses, 1);
}

void TestFirmwarePluginVehicle::flightModeNameGoneDuringWait()
{
    Vehicle* vehicle = connectVehicle();
    QVERIFY(vehicle);
    // The name belongs to an object that goes while the wait handles events, as a QML caller's
    // property may; its memory is used again at once. The vehicle reaches the mode meanwhile.
    std::unique_ptr<QString> modeName(new QString(QString::fromLatin1("Hold")));
    QList<QString> reused;
    FirmwarePlugin::setValidationPauseForTesting([this, vehicle, &modeName, &reused](int msecs) {
        _pauses++;
        _fixture.clock.advance(msecs);
        // The pointer is null after the first pause, so the name is freed and the heartbeat sent
        // only once.
        if (modeName) {
            modeName.reset();
            for (int i = 0; i < 16; i++) {
                // fromLatin1 puts the characters on the heap, unlike QStringLiteral, so the freed
                // name's memory can be handed out again. Sixteen strings with the other mode's
                // name make it likely that a stale reference would read "Auto" and miss the change
                // to "Hold".
                reused.append(QString::fromLatin1("Auto"));
            }
            sendHeartbeat(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, kHoldCustomMode);
            QVERIFY(QTest::qWaitFor([vehicle]() { return vehicle->flightMode() == QLatin1String("Hold"); }, 5000));
        }
    });

    QVERIFY(versionedFactory.plugin._setFlightModeAndValidate(vehicle, *modeName));
    // The mode is reached within the first pause, and the check after it has to compare with the
    // name as it was at the call.
    QCOMPARE(_pauses, 1);
}

void TestFirmwarePluginVehicle::versionCompare_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("patch");
    QTest::addColumn<QString>("compare");
    QTest::addColumn<int>("expected");

    // The sign is seen from the vehicle: -1 when its firmware is older than the text, 0 when
    // equal, 1 when newer.
    QTest::newRow("older patch")    << 4 << 0 << 9 << QStringLiteral("4.1.0") << -1;
    QTest::newRow("equal")          << 4 << 1 << 0 << QStringLiteral("4.1.0") << 0;
    QTest::newRow("newer minor")    << 4 << 2 << 0 << QStringLiteral("4.1.0") << 1;
    QTest::newRow("newer major")    << 5 << 0 << 0 << QStringLiteral("4.9.9") << 1;
    // A higher minor and patch do not make up for a lower major number: 3.9.9 is older than 4.0.0.
    QTest::newRow("major decides")  << 3 << 9 << 9 << QStringLiteral("4.0.0") << -1;
    // A part that is not a number counts as 0, so "4.x.0" equals 4.0.0.
    QTest::newRow("not a number")   << 4 << 0 << 0 << QStringLiteral("4.x.0") << 0;
    // A text without exactly three parts gives -1 whatever the numbers are, so -1 can mean a
    // malformed text as well as an older vehicle.
    QTest::newRow("two parts")      << 4 << 1 << 0 << QStringLiteral("4.1") << -1;
    QTest::newRow("four parts")     << 4 << 1 << 0 << QStringLiteral("4.1.0.1") << -1;
    // Two dots make this a valid form. The empty middle part counts as 0, so 4.1.0 is compared
    // with 4.0.0.
    QTest::newRow("empty part")     << 4 << 1 << 0 << QStringLiteral("4..0") << 1;
}

void TestFirmwarePluginVehicle::versionCompare()
{
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, patch);
    QFETCH(QString, compare);
    QFETCH(int, expected);

    Vehicle* vehicle = connectVehicle(flightSwVersion(major, minor, patch, FIRMWARE_VERSION_TYPE_OFFICIAL));
    QVERIFY(vehicle);
    if (compare.count(QLatin1Char('.')) != 2) {
        QTest::ignoreMessage(QtWarningMsg, "Error parsing version number: wrong format");
    }
    QCOMPARE(vehicle->versionCompare(compare), expected);
}

void TestFirmwarePluginVehicle::latestStableCheck_data()
{
    QTest::addColumn<uint>("swVersion");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<QStringList>("messages");

    // The beta comes first and has no " Stable" after its number, so the first match is 1.14.0.
    // The older stable entry behind it must not be the one that is used.
    const QByteArray releases = "[{\"name\": \"v1.15.0-beta1 Beta\"}, {\"name\": \"v1.14.0 Stable Release\"}, "
                                "{\"name\": \"v1.13.3 Stable Release\"}]";
    QTest::newRow("official older") << flightSwVersion(1, 13, 3, FIRMWARE_VERSION_TYPE_OFFICIAL) << 200 << releases
                                    << QStringLiteral("Latest stable version =")
                                    << QStringList{QStringLiteral("Vehicle is not running latest stable firmware! Running 1.13.3, latest stable is 1.14.0.")};
    // Only the release type differs from the row above. The log line shows that the latest version
    // was still read, yet no message follows for a release candidate.
    QTest::newRow("release candidate older") << flightSwVersion(1, 13, 3, FIRMWARE_VERSION_TYPE_RC) << 200 << releases
                                             << QStringLiteral("Latest stable version =") << QStringList();
    QTest::newRow("official latest") << flightSwVersion(1, 14, 0, FIRMWARE_VERSION_TYPE_OFFICIAL) << 200 << releases
                                     << QStringLiteral("Latest stable version =") << QStringList();
    QTest::newRow("official newer") << flightSwVersion(1, 15, 0, FIRMWARE_VERSION_TYPE_OFFICIAL) << 200 << releases
                                    << QStringLiteral("Latest stable version =") << QStringList();
    QTest::newRow("no version in file") << flightSwVersion(1, 13, 3, FIRMWARE_VERSION_TYPE_OFFICIAL) << 200
                                        << QByteArray("[{\"name\": \"nightly\"}]")
                                        << QStringLiteral("Unable to parse version info from file") << QStringList();
    // A version that is not three numbers says nothing about the vehicle's firmware.
    QTest::newRow("two-part version") << flightSwVersion(1, 14, 0, FIRMWARE_VERSION_TYPE_OFFICIAL) << 200
                                      << QByteArray("[{\"name\": \"v1.14 Stable Release\"}]")
                                      << QStringLiteral("Latest stable version is not of the form major.minor.patch:") << QStringList();
    // The expression matches here with an empty capture, which is a different case from a file
    // without any match.
    QTest::newRow("empty version") << flightSwVersion(1, 14, 0, FIRMWARE_VERSION_TYPE_OFFICIAL) << 200
                                   << QByteArray("[{\"name\": \"v Stable Release\"}]")
                                   << QStringLiteral("Latest stable version is not of the form major.minor.patch:") << QStringList();
    // The expression lets the comma through, and the two dots give three parts, but "1,15" is not
    // a number.
    QTest::newRow("comma in version") << flightSwVersion(1, 14, 0, FIRMWARE_VERSION_TYPE_OFFICIAL) << 200
                                      << QByteArray("[{\"name\": \"v1,15.0.2 Stable Release\"}]")
                                      << QStringLiteral("Latest stable version is not of the form major.minor.patch:") << QStringList();
    QTest::newRow("server error") << flightSwVersion(1, 13, 3, FIRMWARE_VERSION_TYPE_OFFICIAL) << 404 << QByteArray()
                                  << QStringLiteral("Failed to download the latest fw version file. Error:") << QStringList();
}

void TestFirmwarePluginVehicle::latestStableCheck()
{
    QFETCH(uint, swVersion);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, logLine);
    QFETCH(QStringList, messages);

    if (status == 200) {
        _server->setFile(QStringLiteral("/repos/releases"), body, "application/json");
    } else {
        _server->setStatus(QStringLiteral("/repos/releases"), status);
    }
    // The url and the mode switch below both have to be set before the vehicle connects, because
    // connecting is what starts the check.
    versionedFactory.plugin.versionFileUrl = _server->url(QStringLiteral("/repos/releases")).toString();
    VyrApplication::setRunningUnitTests(false);

    // The connect sequence starts the check once AUTOPILOT_VERSION has arrived.
    QVERIFY(connectVehicle(swVersion));
    QTRY_VERIFY(logContains(logLine));
    // The whole list is compared, so a second download of the file would fail the test as well.
    QCOMPARE(_server->requests(), QStringList{QStringLiteral("/repos/releases")});
    QCOMPARE(_fixture.feedback.messages, messages);
}

void TestFirmwarePluginVehicle::latestStableCheckSkippedInUnitTestMode()
{
    // A version far above the vehicle's 1.0.0: if the check ran after all, there would be
    // something to report.
    _server->setFile(QStringLiteral("/repos/releases"), "v9.9.9 Stable");
    versionedFactory.plugin.versionFileUrl = _server->url(QStringLiteral("/repos/releases")).toString();

    QVERIFY(connectVehicle(flightSwVersion(1, 0, 0, FIRMWARE_VERSION_TYPE_OFFICIAL)));
    QTRY_VERIFY(logContains(QStringLiteral("Skipping version check")));
    // Leaves time for a request to arrive, so that the empty list below means something.
    QTest::qWait(100);
    QVERIFY(_server->requests().isEmpty());
    QVERIFY(_fixture.feedback.messages.isEmpty());
}

void TestFirmwarePluginVehicle::latestStableCheckKeepsDownloadFolder()
{
    // A file of the same name in the user's download folder is never written over: the version
    // file goes to a folder private to the process.
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    QVERIFY(QDir().mkpath(downloads));
    // The name equals the last part of the url's path, which is the name a download into this
    // folder would naturally take.
    const QString userFile = downloads + QStringLiteral("/releases");
    {
        // The block closes the file, and so writes its content out, before the check starts.
        QFile file(userFile);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("the user's own file");
    }
    _server->setFile(QStringLiteral("/repos/releases"), "v2.0.0 Stable");
    versionedFactory.plugin.versionFileUrl = _server->url(QStringLiteral("/repos/releases")).toString();
    VyrApplication::setRunningUnitTests(false);

    QVERIFY(connectVehicle(flightSwVersion(1, 0, 0, FIRMWARE_VERSION_TYPE_OFFICIAL)));
    QTRY_COMPARE(versionedFactory.plugin.downloadedFiles.count(), 1);
    // The list above is filled before the base class reads the file, so the message to the user is
    // waited for separately.
    QTRY_COMPARE(_fixture.feedback.messages.count(), 1);

    const QFileInfo downloaded(versionedFactory.plugin.downloadedFiles.first());
    QVERIFY(downloaded.exists());
    QVERIFY(downloaded.absolutePath() != QDir(downloads).absolutePath());
    // Masks out everything but the rights of other users and expects nothing to be left, so the
    // folder is closed to them.
    QCOMPARE(QFileInfo(downloaded.absolutePath()).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
             QFile::Permissions());
    QFile file(userFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("the user's own file"));
    file.close();
    QFile::remove(userFile);
}

void TestFirmwarePluginVehicle::latestStableCheckVehicleGoneBeforeAnswer()
{
    // A slow server: the vehicle is gone before the file has arrived.
    _server->setSlowFile(QStringLiteral("/repos/releases"), "v2.0.0 Stable", 2, 300);
    versionedFactory.plugin.versionFileUrl = _server->url(QStringLiteral("/repos/releases")).toString();
    VyrApplication::setRunningUnitTests(false);

    QVERIFY(connectVehicle(flightSwVersion(1, 0, 0, FIRMWARE_VERSION_TYPE_OFFICIAL)));
    // The request has to have reached the server before the link is dropped, or the download might
    // not be under way when the vehicle goes.
    QTRY_COMPARE(_server->requests().count(), 1);
    QVERIFY(_fixture.disconnectAllAndWaitForVehicles());

    QTRY_VERIFY(logContains(QStringLiteral("Version file downloaded after its vehicle went")));
    // An empty list shows that _versionFileDownloadFinished was not called with the deleted
    // vehicle.
    QVERIFY(versionedFactory.plugin.downloadedFiles.isEmpty());
    QVERIFY(_fixture.feedback.messages.isEmpty());
}

void TestFirmwarePluginVehicle::motionReport()
{
    Vehicle* vehicle = connectVehicle();
    QVERIFY(vehicle);
    _peer->clearReceived();

    FollowMeMotionReport report;
    // Latitude and longitude are in degrees times 10^7, so this is 47.3977418 degrees. They have
    // to arrive as the same integers.
    report.lat_int          = 473977418;
    report.lon_int          = 85455939;
    report.altMetersAMSL    = 488.5;
    report.headingDegrees   = 90;
    report.vxMetersPerSec   = 1.5;
    report.vyMetersPerSec   = -2.25;
    report.vzMetersPerSec   = 0.75;
    report.pos_std_dev[0]   = 0.5;
    report.pos_std_dev[1]   = 0.6;
    report.pos_std_dev[2]   = 0.7;
    versionedFactory.plugin.sendGCSMotionReport(vehicle, report, 0x5);

    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_FOLLOW_TARGET));
    const mavlink_message_t message = _peer->received(MAVLINK_MSG_ID_FOLLOW_TARGET).first();
    QCOMPARE(int(message.sysid), _fixture.protocol()->systemId());
    // The message carries the ground station's system and component ids, not those of the vehicle
    // it is sent to.
    QCOMPARE(int(message.compid), int(MAV_COMP_ID_MISSIONPLANNER));
    mavlink_follow_target_t target;
    mavlink_msg_follow_target_decode(&message, &target);
    // The timestamp comes from the fixture's clock, which makes an exact comparison possible.
    QCOMPARE(target.timestamp, quint64(_fixture.clock.monotonicMSecs()));
    QCOMPARE(target.lat, report.lat_int);
    QCOMPARE(target.lon, report.lon_int);
    QCOMPARE(target.alt, 488.5f);
    QCOMPARE(target.vel[0], 1.5f);
    QCOMPARE(target.vel[1], -2.25f);
    QCOMPARE(target.vel[2], 0.75f);
    // The report's three standard deviations are carried over unchanged: 0.5 arrives as 0.5.
    QCOMPARE(target.position_cov[0], 0.5f);
    QCOMPARE(target.position_cov[1], 0.6f);
    QCOMPARE(target.position_cov[2], 0.7f);
    // The report has no attitude, acceleration or custom state to give, so these fields have to go
    // out as 0 and not as leftover memory.
    QCOMPARE(target.attitude_q[0], 0.0f);
    QCOMPARE(target.acc[0], 0.0f);
    QCOMPARE(int(target.custom_state), 0);
    QCOMPARE(int(target.est_capabilities), 0x5);
}

void TestFirmwarePluginVehicle::staticCameraList()
{
    Vehicle* vehicle = connectVehicle();
    QVERIFY(vehicle);
    // QML reads the plugin's built-in list through the vehicle.
    const QVariantList cameras = vehicle->property("staticCameraList").toList();
    // The number is fixed on purpose of the comparison: adding a camera to the built-in list, or
    // removing one, means changing it here too.
    QCOMPARE(cameras.count(), 37);
    QCOMPARE(cameras, versionedFactory.plugin.cameraList(vehicle));
}

void TestFirmwarePluginVehicle::motionReportWithoutLink()
{
    Vehicle* vehicle = connectVehicle();
    QVERIFY(vehicle);
    _peer->clearReceived();
    // The offline-editing vehicle has no link: nothing is sent, nothing fails.
    FollowMeMotionReport report;
    report.lat_int = 1;
    versionedFactory.plugin.sendGCSMotionReport(_fixture.manager()->offlineEditingVehicle(), report, 0);
    // The connected peer is the only one listening, so silence there shows that the report was not
    // sent over another vehicle's link instead.
    QVERIFY(_peer->noMessageWithin(MAVLINK_MSG_ID_FOLLOW_TARGET, 200));
}

QTEST_MAIN(TestFirmwarePluginVehicle)
#include "tst_FirmwarePluginVehicle.moc"
