// The PX4 plugin: its mode table and encoding, capabilities, metadata and mission-command answers,
// and its guided actions as the commands a scripted PX4 vehicle receives.

#include "AutopilotVersionResponder.h"
#include "FirmwarePluginManager.h"
#include "FirmwareUpgradeSettings.h"
#include "LoopbackHttpServer.h"
#include "MockParamServer.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "PX4AirframeLoader.h"
#include "PX4AutoPilotPlugin.h"
#include "PX4FirmwarePlugin.h"
#include "PX4ParameterMetaData.h"
#include "ParameterManager.h"
#include "ReceivedCommands.h"
#include "PlanViewSettings.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"
#include "VyrApplication.h"
#include "VyrToolbox.h"

#include <QFile>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// The MAVLink system id the scripted vehicle sends with. The pack calls below use the same value,
// so their messages are attributed to the connected vehicle; a different id would not reach
// _vehicle.
constexpr uint8_t kSystemId = 1;

// Packs a version the way AUTOPILOT_VERSION carries flight_sw_version: one byte each for major,
// minor, patch and release type. For example, 1.14.0 official gives 0x010E00FF. Parts must stay
// within 0 to 255, or they spill into the next byte.
uint32_t flightSwVersion(int major, int minor, int patch, int type = FIRMWARE_VERSION_TYPE_OFFICIAL)
{
    return (uint32_t(major) << 24) | (uint32_t(minor) << 16) | (uint32_t(patch) << 8) | uint32_t(type);
}

// The full list of modes offered to the user, in the order the plugin must return them, because
// QStringList comparison is order sensitive. Takeoff, Land and Orbit are decodable or reachable by
// an action but are not offered here.
QStringList allSettable()
{
    return { "Manual", "Stabilized", "Acro", "Rattitude", "Altitude", "Offboard", "Position", "Hold", "Mission", "Return",
             "Follow Me", "Precision Land" };
}

} // namespace

// Drives one shared PX4FirmwarePlugin against a real Vehicle that is connected over UDP to a
// scripted peer. Tests of plain answers call the plugin directly; tests of actions call
// connectVehicle() first, trigger the action, then inspect the messages the peer received and the
// feedback shown to the user. Blocking validation pauses are replaced by a hook that advances the
// fixture's clock, so retries run without real waiting. The fixture, peer and hook are set up and
// dropped around every data row, so rows do not share a vehicle.
class TestPX4FirmwarePlugin : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs the private slots in declaration order and calls init() and cleanup() around
    // every test function, and around every row where a matching _data slot supplies rows.
    void init();
    void cleanup();

    void pluginChoice();
    void flightModeDecode_data();
    void flightModeDecode();
    void setFlightModeEncode_data();
    void setFlightModeEncode();
    void flightModesPerClass_data();
    void flightModesPerClass();
    void capabilities_data();
    void capabilities();
    void fixedAnswers();
    void missionCommands_data();
    void missionCommands();
    void missionCommandOverrides_data();
    void missionCommandOverrides();
    void parameterMetaData();
    void boardBuildTargets();
    void offlineEditingParameters();
    void autopilotPluginHoldsAirframeLoader();

    void pauseVehicle();
    void modeActions_data();
    void modeActions();
    void takeoffArmsOnAccept();
    void positionUnknownMessages();
    void gotoLocation_data();
    void gotoLocation();
    void changeAltitude_data();
    void changeAltitude();
    void orbit_data();
    void orbit();
    void startMission_data();
    void startMission();
    void versionWarning_data();
    void versionWarning();
    void hobbsMeter_data();
    void hobbsMeter();
    void latestStableCheckAsksSettingHost();

private:
    // Builds the peer, connects it and returns the vehicle, or null when the connection or its
    // capabilities do not arrive. Callers wrap it in QVERIFY, so a test never goes on with a null
    // _vehicle.
    Vehicle* connectVehicle(MAV_TYPE type = MAV_TYPE_QUADROTOR, quint64 capabilities = MAV_PROTOCOL_CAPABILITY_MAVLINK2,
                            uint32_t swVersion = flightSwVersion(1, 14, 0));
    void     sendPosition(double amsl, double relative);
    void     sendHome(double altitude);
    // Returns the COMMAND_LONG messages of this id received since the peer's record was last
    // cleared. COMMAND_INT messages are not included and have to be checked through the peer.
    QList<mavlink_command_long_t> commands(uint16_t command) const;
    /// Waits until the peer has received count COMMAND_LONG of the command.
    bool     waitForCommand(uint16_t command, int count = 1);

    // Provides the toolbox, the vehicle manager, the links, the test clock and the recorded user
    // feedback. It must be set up before anything else here is used.
    VehicleTestFixture                  _fixture;
    std::unique_ptr<MockVehiclePeer>    _peer;
    PX4FirmwarePlugin*                  _plugin = nullptr;
    // Not owned here: cleanup() only sets it to null, after the fixture's teardown.
    Vehicle*                            _vehicle = nullptr;
    // Counts validation pauses since init(), which tells a test how long the plugin kept retrying
    // a mode change.
    int                                 _pauses = 0;
    QStringList                         _connectMessages;   ///< shown while connecting
};

void TestPX4FirmwarePlugin::init()
{
    _fixture.setUp();
    // A failed cast yields null, so the check below also proves that the manager hands out the PX4
    // plugin for a quadrotor. Every test uses this pointer, and a failure in init() makes QtTest
    // skip the test body.
    _plugin = qobject_cast<PX4FirmwarePlugin*>(
        _fixture.toolbox()->firmwarePluginManager()->firmwarePluginForAutopilot(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR));
    QVERIFY(_plugin);
    _pauses = 0;
    // The hook is static and therefore shared by all plugins. Instead of sleeping it counts the
    // pause and moves the test clock forward by the same amount, so time-based logic still sees
    // time pass.
    FirmwarePlugin::setValidationPauseForTesting([this](int msecs) {
        _pauses++;
        _fixture.clock.advance(msecs);
    });
}

void TestPX4FirmwarePlugin::cleanup()
{
    // The hook captures this test object and is static, so it is removed first, before the objects
    // it reaches are torn down.
    FirmwarePlugin::setValidationPauseForTesting(nullptr);
    // The fixture goes down while the peer still exists; only then is the peer destroyed.
    _fixture.tearDown();
    _peer.reset();
    _vehicle = nullptr;
    // latestStableCheckAsksSettingHost() switches this flag off. Restoring it here, not in that
    // test, covers the case where a failed check makes the test return early.
    VyrApplication::setRunningUnitTests(true);
}

Vehicle* TestPX4FirmwarePlugin::connectVehicle(MAV_TYPE type, quint64 capabilities, uint32_t swVersion)
{
    quint16 port = 0;
    // The fixture fills in the port, which the peer then needs as its destination, so the link has
    // to be added before the peer is created.
    _fixture.addUdpLink(QStringLiteral("px4"), &port);
    _peer.reset(new MockVehiclePeer(port, kSystemId, MAV_COMP_ID_AUTOPILOT1, MAV_AUTOPILOT_PX4, type));
    // The responder is attached before connecting so that the version request of the connect
    // sequence gets an answer. The capabilities and version given here are what the vehicle will
    // believe about itself.
    new AutopilotVersionResponder(_peer.get(), 0, capabilities, swVersion);
    _vehicle = _fixture.connectPeer(*_peer);
    // A connected vehicle is not enough: whether an action goes out as COMMAND_INT or COMMAND_LONG
    // depends on the capability bits. If they are not known within five seconds, the connection
    // counts as failed.
    if (_vehicle && !QTest::qWaitFor([this]() { return _vehicle->capabilitiesKnown(); }, 5000)) {
        _vehicle = nullptr;
    }
    if (_vehicle) {
        // Drops the traffic of the connect sequence, so that first() and count() in the tests
        // refer to messages caused by the action under test.
        _peer->clearReceived();
        // The messages shown so far are kept for the tests on connect-time warnings and then
        // cleared, so other tests can compare the feedback list exactly.
        _connectMessages = _fixture.feedback.messages;
        _fixture.feedback.clear();
    }
    return _vehicle;
}

// Reports a fixed place with the given altitudes in metres and returns once the vehicle has taken
// them in. The wait shows something only if amsl differs from the vehicle's present value.
void TestPX4FirmwarePlugin::sendPosition(double amsl, double relative)
{
    mavlink_message_t message;
    // The message holds latitude and longitude in 1e-7 degrees and both altitudes in millimetres:
    // 473977420 is 47.3977420 degrees, and 488.0 m is sent as 488000.
    mavlink_msg_global_position_int_pack_chan(kSystemId, MAV_COMP_ID_AUTOPILOT1, MockVehiclePeer::kPackChannel, &message, 0,
                                              473977420, 85455940, int32_t(amsl * 1000), int32_t(relative * 1000), 0, 0, 0, 0);
    _peer->sendMessage(message);
    QTRY_COMPARE(_vehicle->altitudeAMSL()->rawValue().toDouble(), amsl);
}

// Reports a home position at the same place as sendPosition(), with the altitude in metres above
// sea level. Altitude changes need it, because the plugin adds the home altitude to a relative
// height.
void TestPX4FirmwarePlugin::sendHome(double altitude)
{
    mavlink_message_t message;
    // The identity rotation, w first, as the message needs some valid orientation.
    const float q[4] = { 1, 0, 0, 0 };
    mavlink_msg_home_position_pack_chan(kSystemId, MAV_COMP_ID_AUTOPILOT1, MockVehiclePeer::kPackChannel, &message,
                                        473977420, 85455940, int32_t(altitude * 1000), 0, 0, 0, q, 0, 0, 0, 0);
    _peer->sendMessage(message);
    // Waits for a valid home position. It does not compare the altitude, so a second call in one
    // test would not wait for the new value.
    QTRY_VERIFY(_vehicle->homePosition().isValid());
}

QList<mavlink_command_long_t> TestPX4FirmwarePlugin::commands(uint16_t command) const
{
    return receivedCommandLongs(*_peer, command);
}

bool TestPX4FirmwarePlugin::waitForCommand(uint16_t command, int count)
{
    // Keeps the event loop running until enough commands have arrived. More than count also
    // passes, so a test that needs an exact number waits a little longer and then compares
    // count().
    return QTest::qWaitFor([this, command, count]() { return commands(command).count() >= count; }, 5000);
}

void TestPX4FirmwarePlugin::pluginChoice()
{
    FirmwarePluginManager* manager = _fixture.toolbox()->firmwarePluginManager();
    // Compares pointers, not just types: a submarine and a fixed wing must get the very same
    // plugin object as the quadrotor in init(). Per-vehicle state therefore cannot live in the
    // plugin itself.
    QCOMPARE(manager->firmwarePluginForAutopilot(MAV_AUTOPILOT_PX4, MAV_TYPE_SUBMARINE), static_cast<FirmwarePlugin*>(_plugin));
    QCOMPARE(manager->firmwarePluginForAutopilot(MAV_AUTOPILOT_PX4, MAV_TYPE_FIXED_WING), static_cast<FirmwarePlugin*>(_plugin));
    QVERIFY(manager->supportedFirmwareClasses().contains(FirmwareClassPX4));
    // The order matters here: the generic class has to come last in the list, whatever other
    // classes are supported.
    QCOMPARE(manager->supportedFirmwareClasses().last(), FirmwareClassGeneric);
    QCOMPARE(manager->supportedVehicleClasses(FirmwareClassPX4).count(), 6);
}

void TestPX4FirmwarePlugin::flightModeDecode_data()
{
    QTest::addColumn<int>("baseMode");
    QTest::addColumn<uint>("customMode");
    QTest::addColumn<QString>("name");

    // The custom mode holds the main mode in bits 16 to 23 and the sub mode in bits 24 to 31, so
    // 0x04040000 is main 4, sub 4. Base mode 0x81 is the custom-mode flag 0x01 plus the armed flag
    // 0x80; being armed must not change the name.
    QTest::newRow("mission")   << 0x81 << 0x04040000u << "Mission";
    QTest::newRow("hold")      << 0x01 << 0x03040000u << "Hold";
    // A mode without a sub mode leaves the top byte at zero; only main mode 1 is set.
    QTest::newRow("manual")    << 0x01 << 0x00010000u << "Manual";
    QTest::newRow("orbit")     << 0x01 << 0x01030000u << "Orbit";
    QTest::newRow("takeoff")   << 0x01 << 0x02040000u << "Takeoff";
    // Without the 0x01 flag the custom mode has no meaning, so even the Mission value must decode
    // to plain Unknown.
    QTest::newRow("no custom") << 0x80 << 0x04040000u << "Unknown";
    // Main mode 99 is 0x63, and 0x63 shifted left by 16 is 6488064. The fallback name shows the
    // base mode and this number in decimal.
    QTest::newRow("main 99")   << 0x01 << 0x00630000u << "Unknown 1:6488064";
}

void TestPX4FirmwarePlugin::flightModeDecode()
{
    QFETCH(int, baseMode);
    QFETCH(uint, customMode);
    QFETCH(QString, name);
    // The trailing space separates the two fallbacks: "Unknown 1:6488064" comes with a warning,
    // plain "Unknown" does not. An announced message that never appears fails the test, so it may
    // be announced only for the row that logs it.
    if (name.startsWith(QLatin1String("Unknown "))) {
        QTest::ignoreMessage(QtWarningMsg, "Unknown flight mode 6488064");
    }
    QCOMPARE(_plugin->flightMode(uint8_t(baseMode), customMode), name);
}

void TestPX4FirmwarePlugin::setFlightModeEncode_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<uint>("customMode");

    QTest::newRow("hold")           << "Hold"           << true  << 0x03040000u;
    QTest::newRow("takeoff")        << "Takeoff"        << true  << 0x02040000u;   // not offered, still accepted
    QTest::newRow("precision land") << "Precision Land" << true  << 0x09040000u;
    QTest::newRow("stabilized")     << "Stabilized"     << true  << 0x00070000u;
    // Mode names are matched with case, so "hold" is refused although "Hold" exists.
    QTest::newRow("lower case")     << "hold"           << false << 0u;
}

void TestPX4FirmwarePlugin::setFlightModeEncode()
{
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    QFETCH(uint, customMode);
    // Both outputs start with all bits set, so the zeros expected after a refusal can only come
    // from the plugin writing them.
    uint8_t base = 0xFF;
    uint32_t custom = 0xFFFFFFFF;
    if (!accepted) {
        QTest::ignoreMessage(QtWarningMsg, "Unknown flight Mode \"hold\"");
    }
    QCOMPARE(_plugin->setFlightMode(name, &base, &custom), accepted);
    // On success the base mode is exactly the custom-mode flag, 1; the armed bit is not part of
    // what the plugin returns.
    QCOMPARE(int(base), accepted ? 1 : 0);
    QCOMPARE(custom, customMode);
    if (accepted) {
        // Round trip: the encoded pair must decode back to the same name, which keeps the two
        // directions of the mode table in step.
        QCOMPARE(_plugin->flightMode(base, custom), name);
    }
}

void TestPX4FirmwarePlugin::flightModesPerClass_data()
{
    QTest::addColumn<int>("mavType");
    QTest::addColumn<QStringList>("modes");

    // A fixed wing gets the common list without Offboard, Follow Me and Precision Land; the
    // remaining modes keep their order.
    QTest::newRow("fixed wing") << int(MAV_TYPE_FIXED_WING)
                                << QStringList{"Manual", "Stabilized", "Acro", "Rattitude", "Altitude", "Position", "Hold", "Mission", "Return"};
    QTest::newRow("multirotor") << int(MAV_TYPE_HEXAROTOR) << allSettable();
    QTest::newRow("vtol")       << int(MAV_TYPE_VTOL_TILTROTOR) << allSettable();
    QTest::newRow("rover")      << int(MAV_TYPE_GROUND_ROVER) << allSettable();
}

void TestPX4FirmwarePlugin::flightModesPerClass()
{
    QFETCH(int, mavType);
    QFETCH(QStringList, modes);
    QVERIFY(connectVehicle(static_cast<MAV_TYPE>(mavType)));
    // The list depends on the type of the connected vehicle, so a real connection is needed and
    // not just the plugin.
    QCOMPARE(_plugin->flightModes(_vehicle), modes);
}

void TestPX4FirmwarePlugin::capabilities_data()
{
    QTest::addColumn<int>("mavType");
    QTest::addColumn<int>("supported");

    // The number is a mask of the six lowest capability bits: 63 is all of them, 31 lacks the bit
    // worth 32, and 7 keeps only 1, 2 and 4.
    QTest::newRow("multirotor") << int(MAV_TYPE_QUADROTOR)       << 63;
    QTest::newRow("vtol")       << int(MAV_TYPE_VTOL_TILTROTOR)  << 31;
    QTest::newRow("fixed wing") << int(MAV_TYPE_FIXED_WING)      << 7;
    QTest::newRow("generic")    << int(MAV_TYPE_GENERIC)         << 7;
}

void TestPX4FirmwarePlugin::capabilities()
{
    QFETCH(int, mavType);
    QFETCH(int, supported);
    QVERIFY(connectVehicle(static_cast<MAV_TYPE>(mavType)));
    // Asks for one bit at a time: 1, 2, 4, 8, 16, 32. For a VTOL with mask 31 the first five must
    // be true and the last false.
    for (int bit = 1; bit <= 32; bit <<= 1) {
        QCOMPARE(_plugin->isCapable(_vehicle, static_cast<FirmwarePlugin::FirmwareCapabilities>(bit)), (supported & bit) != 0);
    }
    // A combination needs every bit.
    QCOMPARE(_plugin->isCapable(_vehicle, static_cast<FirmwarePlugin::FirmwareCapabilities>(
                                              FirmwarePlugin::GuidedModeCapability | FirmwarePlugin::ROIModeCapability)),
             supported == 63);
}

void TestPX4FirmwarePlugin::fixedAnswers()
{
    // The high-latency form carries only the upper 16 bits of the custom mode, so 0x0404 is moved
    // back up by 16 bits to give 0x04040000, the Mission mode.
    QCOMPARE(_plugin->highLatencyCustomModeTo32Bits(0x0404), 0x04040000u);
    QCOMPARE(_plugin->pauseFlightMode(), QStringLiteral("Hold"));
    QCOMPARE(_plugin->missionFlightMode(), QStringLiteral("Mission"));
    QCOMPARE(_plugin->rtlFlightMode(), QStringLiteral("Return"));
    QCOMPARE(_plugin->landFlightMode(), QStringLiteral("Land"));
    QCOMPARE(_plugin->takeControlFlightMode(), QStringLiteral("Manual"));
    QCOMPARE(_plugin->followFlightMode(), QStringLiteral("Follow Me"));
    // These answers do not depend on a vehicle, so they have to work with a null one.
    QCOMPARE(_plugin->autoDisarmParameter(nullptr), QStringLiteral("COM_DISARM_LAND"));
    QCOMPARE(_plugin->offlineEditingParamFile(nullptr), QStringLiteral(":/FirmwarePlugin/PX4/PX4.OfflineEditing.params"));
    QCOMPARE(_plugin->brandImageIndoor(nullptr), QStringLiteral("/qmlimages/PX4/BrandImage"));
    // The captured group is the version itself: from "v1.14.3 Stable Release" it takes 1.14.3. A
    // name without the word Stable directly after the number does not match.
    QCOMPARE(_plugin->_versionRegex(), QStringLiteral("v([0-9,\\.]*) Stable"));
}

void TestPX4FirmwarePlugin::missionCommands_data()
{
    QTest::addColumn<int>("vehicleClass");
    QTest::addColumn<bool>("conditionGate");
    QTest::addColumn<QList<int>>("tail");   // what follows the common 23 commands

    // The tail lists MAV_CMD numbers in order. The generic class gets the commands of both the
    // multirotor and the VTOL lists, since the kind of vehicle is not known.
    QTest::newRow("generic") << int(VyrMAVLink::Generic) << false << QList<int>{3000, 84, 85, 21, 22};
    // 4501 appears only when the condition gate setting is on, and it comes after everything else.
    QTest::newRow("vtol gate") << int(VyrMAVLink::VTOL) << true << QList<int>{3000, 84, 85, 21, 22, 4501};
    QTest::newRow("multirotor") << int(VyrMAVLink::MultiRotor) << false << QList<int>{21, 22};
    QTest::newRow("rover gate") << int(VyrMAVLink::RoverBoat) << true << QList<int>{4501};
}

void TestPX4FirmwarePlugin::missionCommands()
{
    QFETCH(int, vehicleClass);
    QFETCH(bool, conditionGate);
    QFETCH(QList<int>, tail);
    // The setting is read when the list is built, so it must be set before the call. Every row
    // writes it, on or off, and so does not depend on an earlier value.
    _fixture.toolbox()->settingsManager()->planViewSettings()->useConditionGate()->setRawValue(conditionGate);

    const QList<MAV_CMD> commands = _plugin->supportedMissionCommands(static_cast<VyrMAVLink::VehicleClass_t>(vehicleClass));
    const QList<int> common = { 16, 17, 19, 20, 177, 203, 206, 183, 178, 189, 195, 196, 197, 204, 205, 530, 2000, 2001, 2500, 2501, 93, 115, 31 };
    QList<int> got;
    for (MAV_CMD command : commands) {
        got.append(int(command));
    }
    // Compares the common part and the tail as one ordered list, so a command that is added,
    // dropped or moved fails the test.
    QCOMPARE(got, common + tail);
}

void TestPX4FirmwarePlugin::missionCommandOverrides_data()
{
    QTest::addColumn<int>("vehicleClass");
    QTest::addColumn<QString>("file");
    // Vehicle classes are written as their numeric values; those with a row of their own each have
    // a separate override file.
    QTest::newRow("generic") << 0  << ":/json/PX4-MavCmdInfoCommon.json";
    QTest::newRow("fixed")   << 1  << ":/json/PX4-MavCmdInfoFixedWing.json";
    QTest::newRow("multi")   << 2  << ":/json/PX4-MavCmdInfoMultiRotor.json";
    QTest::newRow("rover")   << 10 << ":/json/PX4-MavCmdInfoRover.json";
    QTest::newRow("sub")     << 12 << ":/json/PX4-MavCmdInfoSub.json";
    QTest::newRow("vtol")    << 20 << ":/json/PX4-MavCmdInfoVTOL.json";
    // A class without an override file gives an empty name and a warning that contains the class
    // number.
    QTest::newRow("airship") << 7  << QString();
}

void TestPX4FirmwarePlugin::missionCommandOverrides()
{
    QFETCH(int, vehicleClass);
    QFETCH(QString, file);
    if (file.isEmpty()) {
        QTest::ignoreMessage(QtWarningMsg, "PX4FirmwarePlugin::missionCommandOverrides called with bad VehicleClass_t: 7");
    }
    QCOMPARE(_plugin->missionCommandOverrides(static_cast<VyrMAVLink::VehicleClass_t>(vehicleClass)), file);
    // Also confirms that the named resource is really built into the program, since a correct name
    // for an absent file would only fail later, on loading.
    QVERIFY(file.isEmpty() || QFile::exists(file));
}

void TestPX4FirmwarePlugin::parameterMetaData()
{
    const QString builtIn = _plugin->internalParameterMetaDataFile(nullptr);
    QCOMPARE(builtIn, QStringLiteral(":/FirmwarePlugin/PX4/PX4ParameterFactMetaData.xml"));
    // The loaded holder has no parent, as checked below, so the caller must delete it; unique_ptr
    // does that even when a check returns early.
    std::unique_ptr<QObject> holder(_plugin->loadParameterMetaData(builtIn));
    QVERIFY(qobject_cast<PX4ParameterMetaData*>(holder.get()));
    QVERIFY(!holder->parent());
    // The metadata is looked up through the holder, so the holder stays alive while the result is
    // read.
    FactMetaData* metaData = _plugin->_getMetaDataForFact(holder.get(), QStringLiteral("COM_DISARM_LAND"),
                                                          FactMetaData::valueTypeFloat, MAV_TYPE_QUADROTOR);
    QCOMPARE(metaData->rawUnits(), QStringLiteral("s"));
    // Both outputs start at zero, so major 1 shows that the version was read from the file. Minor
    // 0 equals its start value.
    int major = 0;
    int minor = 0;
    _plugin->getParameterMetaDataVersionInfo(builtIn, major, minor);
    QCOMPARE(major, 1);
    QCOMPARE(minor, 0);

    // An empty name gives an empty holder; a foreign holder is refused.
    std::unique_ptr<QObject> empty(_plugin->loadParameterMetaData(QString()));
    QVERIFY(qobject_cast<PX4ParameterMetaData*>(empty.get()));
    // A plain QObject stands for a holder of another firmware. The lookup must check the type and
    // return null with a warning, not cast blindly.
    QObject foreign;
    QTest::ignoreMessage(QtWarningMsg, "Internal error: pointer passed to PX4FirmwarePlugin::getMetaDataForFact not PX4ParameterMetaData");
    QVERIFY(!_plugin->_getMetaDataForFact(&foreign, QStringLiteral("X"), FactMetaData::valueTypeFloat, MAV_TYPE_QUADROTOR));
}

void TestPX4FirmwarePlugin::boardBuildTargets()
{
    const QMap<int, QString>& targets = PX4FirmwarePlugin::px4BoardBuildTargets();
    // Adding or removing a board means changing this number too. The single lookups below pin a
    // few ids whose build target must not shift.
    QCOMPARE(targets.count(), 38);
    QCOMPARE(targets.value(9), QStringLiteral("px4_fmu-v2_default"));
    QCOMPARE(targets.value(255), QStringLiteral("px4_fmu-v3_default"));
    QCOMPARE(targets.value(41776), QStringLiteral("modalai_fc-v2_default"));
    QCOMPARE(targets.value(1024), QStringLiteral("mro_ctrl-zero-h7-oem_default"));
    // Uses contains() because value() would quietly return an empty string for an unknown board
    // id.
    QVERIFY(!targets.contains(10));
}

void TestPX4FirmwarePlugin::offlineEditingParameters()
{
    // The offline-editing vehicle follows the default firmware class, PX4, and loads the
    // plugin's offline-editing parameter set.
    Vehicle* offline = _fixture.manager()->offlineEditingVehicle();
    QVERIFY(offline);
    QCOMPARE(offline->firmwarePlugin(), static_cast<FirmwarePlugin*>(_plugin));
    QVERIFY(QFile::exists(_plugin->offlineEditingParamFile(offline)));
    ParameterManager* parameters = offline->parameterManager();
    // Component -1 stands for the default component, as no real component id is known for a
    // vehicle that was never connected.
    QVERIFY(parameters->parameterExists(-1, QStringLiteral("COM_DISARM_LAND")));
    QCOMPARE(parameters->getParameter(-1, QStringLiteral("COM_DISARM_LAND"))->rawValue().toDouble(), 2.0);
    // With no flight time to report, the meter still gives a complete text of zeros, not an empty
    // one.
    QCOMPARE(_plugin->getHobbsMeter(offline), QStringLiteral("0000:00:00"));
}

void TestPX4FirmwarePlugin::autopilotPluginHoldsAirframeLoader()
{
    QVERIFY(connectVehicle());
    auto* autopilot = qobject_cast<PX4AutoPilotPlugin*>(_vehicle->autopilotPlugin());
    QVERIFY(autopilot);
    // Ownership differs between the two objects: the autopilot plugin is a child of its vehicle
    // and is deleted with it, while the airframe loader has no QObject parent, so nothing deletes
    // it through the object tree.
    QCOMPARE(autopilot->parent(), _vehicle);
    QCOMPARE(autopilot->vehicle(), _vehicle);
    QVERIFY(autopilot->airframeLoader());
    QVERIFY(!autopilot->airframeLoader()->parent());
}

void TestPX4FirmwarePlugin::pauseVehicle()
{
    QVERIFY(connectVehicle());
    // Leaving guided mode pauses the vehicle.
    _plugin->setGuidedMode(_vehicle, false);
    QVERIFY(waitForCommand(MAV_CMD_DO_REPOSITION));
    const mavlink_command_long_t command = commands(MAV_CMD_DO_REPOSITION).first();
    QCOMPARE(command.param1, -1.0f);
    // The change-mode flag allows the vehicle to leave its current mode to carry out the command.
    QCOMPARE(command.param2, float(MAV_DO_REPOSITION_FLAGS_CHANGE_MODE));
    QCOMPARE(command.param3, 0.0f);
    // NaN means "keep the present value" for yaw, latitude, longitude and altitude, so the vehicle
    // stops where it is. NaN is unequal to itself, hence isnan() and not a plain comparison.
    QVERIFY(std::isnan(command.param4) && std::isnan(command.param5) && std::isnan(command.param6) && std::isnan(command.param7));
    QCOMPARE(int(command.target_component), int(MAV_COMP_ID_AUTOPILOT1));
}

void TestPX4FirmwarePlugin::modeActions_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<uint>("customMode");
    QTest::newRow("land")       << "land"       << 0x06040000u;
    QTest::newRow("rtl")        << "rtl"        << 0x05040000u;
    // Smart RTL sends the same mode as plain RTL: the flag makes no difference for PX4.
    QTest::newRow("smart rtl")  << "smartRtl"   << 0x05040000u;
    // Guided mode is entered through Hold; 0x03040000 is main 4, sub 3.
    QTest::newRow("guided on")  << "guidedOn"   << 0x03040000u;
}

void TestPX4FirmwarePlugin::modeActions()
{
    QFETCH(QString, action);
    QFETCH(uint, customMode);
    QVERIFY(connectVehicle());
    // The vehicle never changes mode: three SET_MODE of the action's mode.
    if (action == QLatin1String("land")) {
        _plugin->guidedModeLand(_vehicle);
    } else if (action == QLatin1String("rtl")) {
        _plugin->guidedModeRTL(_vehicle, false);
    } else if (action == QLatin1String("smartRtl")) {
        _plugin->guidedModeRTL(_vehicle, true);
    } else {
        _plugin->setGuidedMode(_vehicle, true);
    }
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_SET_MODE, 3));
    for (const mavlink_message_t& message : _peer->received(MAVLINK_MSG_ID_SET_MODE)) {
        QCOMPARE(mavlink_msg_set_mode_get_custom_mode(&message), customMode);
        QCOMPARE(int(mavlink_msg_set_mode_get_base_mode(&message)), int(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED));
    }
    // Three attempts with 13 pauses each give 39. A change to the retry count or to the wait per
    // attempt shows up here, and in the refused row of startMission().
    QCOMPARE(_pauses, 39);
}

void TestPX4FirmwarePlugin::takeoffArmsOnAccept()
{
    QVERIFY(connectVehicle());
    // Takeoff needs a known altitude; without this the call ends with the message tested in
    // positionUnknownMessages().
    sendPosition(488.0, 0.0);
    _vehicle->guidedModeTakeoff(15.0);

    QVERIFY(waitForCommand(MAV_CMD_NAV_TAKEOFF));
    const mavlink_command_long_t takeoff = commands(MAV_CMD_NAV_TAKEOFF).first();
    QCOMPARE(takeoff.param1, -1.0f);
    QCOMPARE(takeoff.param2, 0.0f);
    QVERIFY(std::isnan(takeoff.param4) && std::isnan(takeoff.param5) && std::isnan(takeoff.param6));
    // The command takes an altitude above sea level, not a height: 488 m now plus the requested 15
    // m gives 503.
    QCOMPARE(takeoff.param7, 503.0f);
    // Accepted: the plugin arms the vehicle, once.
    QVERIFY(waitForCommand(MAV_CMD_COMPONENT_ARM_DISARM));
    QCOMPARE(commands(MAV_CMD_COMPONENT_ARM_DISARM).first().param1, 1.0f);
    // Leaves time for a second arm or takeoff command to arrive, so that the exact counts below
    // mean something.
    QTest::qWait(300);
    QCOMPARE(commands(MAV_CMD_COMPONENT_ARM_DISARM).count(), 1);
    QCOMPARE(commands(MAV_CMD_NAV_TAKEOFF).count(), 1);
}

void TestPX4FirmwarePlugin::positionUnknownMessages()
{
    // Neither sendPosition() nor sendHome() is called, so each of the three actions has to stop at
    // its own check. The messages are compared in call order.
    QVERIFY(connectVehicle());
    _vehicle->guidedModeTakeoff(10.0);
    _plugin->guidedModeGotoLocation(_vehicle, QGeoCoordinate(47.0, 8.0));
    _plugin->guidedModeChangeAltitude(_vehicle, 5.0, false);
    QCOMPARE(_fixture.feedback.messages,
             (QStringList{QStringLiteral("Unable to takeoff, vehicle position not known."),
                          QStringLiteral("Unable to go to location, vehicle position not known."),
                          QStringLiteral("Unable to change altitude, home position unknown.")}));
    // Nothing can be waited for when no command is expected, so the test gives a stray one 200 ms
    // to show up.
    QTest::qWait(200);
    QVERIFY(commands(MAV_CMD_NAV_TAKEOFF).isEmpty());
    QVERIFY(commands(MAV_CMD_DO_REPOSITION).isEmpty());
}

void TestPX4FirmwarePlugin::gotoLocation_data()
{
    QTest::addColumn<bool>("commandInt");
    QTest::newRow("COMMAND_INT") << true;
    QTest::newRow("COMMAND_LONG") << false;
}

void TestPX4FirmwarePlugin::gotoLocation()
{
    QFETCH(bool, commandInt);
    // The only difference between the rows is the COMMAND_INT bit in the reported capabilities;
    // the plugin picks the message form from it.
    QVERIFY(connectVehicle(MAV_TYPE_QUADROTOR, MAV_PROTOCOL_CAPABILITY_MAVLINK2 | (commandInt ? MAV_PROTOCOL_CAPABILITY_COMMAND_INT : 0)));
    // The two altitudes are chosen far apart, 512.5 above sea level and 30 above home, so that a
    // mix-up would be visible in the command.
    sendPosition(512.5, 30.0);
    const QGeoCoordinate target(47.3980012, 8.5460234);
    _plugin->guidedModeGotoLocation(_vehicle, target);

    if (commandInt) {
        QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_COMMAND_INT));
        mavlink_command_int_t command;
        mavlink_msg_command_int_decode(&_peer->received(MAVLINK_MSG_ID_COMMAND_INT).first(), &command);
        QCOMPARE(int(command.command), int(MAV_CMD_DO_REPOSITION));
        QCOMPARE(command.param1, -1.0f);
        QCOMPARE(command.param2, 1.0f);
        QCOMPARE(command.param3, 0.0f);
        QVERIFY(std::isnan(command.param4));
        // COMMAND_INT carries the position as integers in 1e-7 degrees, so 47.3980012 arrives
        // exactly as 473980012.
        QCOMPARE(command.x, 473980012);
        QCOMPARE(command.y, 85460234);
        // The target has no altitude of its own; the vehicle keeps its current height above sea
        // level.
        QCOMPARE(command.z, 512.5f);
    } else {
        QVERIFY(waitForCommand(MAV_CMD_DO_REPOSITION));
        const mavlink_command_long_t command = commands(MAV_CMD_DO_REPOSITION).first();
        QCOMPARE(command.param2, 1.0f);
        // COMMAND_LONG has only floats. Near 47 degrees their step is about 0.000004 degrees, so
        // the expected value is rounded to float in the same way before comparing.
        QCOMPARE(command.param5, float(target.latitude()));
        QCOMPARE(command.param6, float(target.longitude()));
        QCOMPARE(command.param7, 512.5f);
        QVERIFY(_peer->received(MAVLINK_MSG_ID_COMMAND_INT).isEmpty());
    }
}

void TestPX4FirmwarePlugin::orbit_data()
{
    QTest::addColumn<int>("vehicleType");
    QTest::addColumn<bool>("commandInt");

    QTest::newRow("multirotor, COMMAND_INT") << int(MAV_TYPE_QUADROTOR) << true;
    QTest::newRow("multirotor, COMMAND_LONG") << int(MAV_TYPE_QUADROTOR) << false;
    // COMMAND_INT is reported as supported here, so the refusal can only come from the vehicle
    // type.
    QTest::newRow("fixed wing cannot orbit") << int(MAV_TYPE_FIXED_WING) << true;
}

void TestPX4FirmwarePlugin::orbit()
{
    // Orbit is the vehicle's own action; the PX4 plugin only says which vehicles may orbit.
    QFETCH(int, vehicleType);
    QFETCH(bool, commandInt);
    QVERIFY(connectVehicle(static_cast<MAV_TYPE>(vehicleType),
                           MAV_PROTOCOL_CAPABILITY_MAVLINK2 | (commandInt ? MAV_PROTOCOL_CAPABILITY_COMMAND_INT : 0)));
    const QGeoCoordinate center(47.3980012, 8.5460234);
    _vehicle->guidedModeOrbit(center, 25.0, 540.5);

    if (vehicleType == MAV_TYPE_FIXED_WING) {
        QCOMPARE(_fixture.feedback.messages, QStringList{QStringLiteral("Orbit mode not supported by Vehicle.")});
        // A command sent afterwards arrives alone: nothing was sent for the orbit.
        _plugin->pauseVehicle(_vehicle);
        QVERIFY(waitForCommand(MAV_CMD_DO_REPOSITION));
        QVERIFY(commands(MAV_CMD_DO_ORBIT).isEmpty());
        QVERIFY(_peer->received(MAVLINK_MSG_ID_COMMAND_INT).isEmpty());
        return;
    }
    if (commandInt) {
        QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_COMMAND_INT));
        mavlink_command_int_t command;
        mavlink_msg_command_int_decode(&_peer->received(MAVLINK_MSG_ID_COMMAND_INT).first(), &command);
        QCOMPARE(int(command.command), int(MAV_CMD_DO_ORBIT));
        QCOMPARE(int(command.target_system), int(kSystemId));
        QCOMPARE(int(command.target_component), int(MAV_COMP_ID_AUTOPILOT1));
        // The global frame makes z an altitude above sea level, so the requested 540.5 is passed
        // on unchanged.
        QCOMPARE(int(command.frame), int(MAV_FRAME_GLOBAL));
        QCOMPARE(command.param1, 25.0f);
        QVERIFY(std::isnan(command.param2));
        QCOMPARE(command.param3, 0.0f);
        QVERIFY(std::isnan(command.param4));
        QCOMPARE(command.x, 473980012);
        QCOMPARE(command.y, 85460234);
        QCOMPARE(command.z, 540.5f);
        // The command must go out in one form only; the other branch checks the reverse.
        QVERIFY(commands(MAV_CMD_DO_ORBIT).isEmpty());
    } else {
        QVERIFY(waitForCommand(MAV_CMD_DO_ORBIT));
        const mavlink_command_long_t command = commands(MAV_CMD_DO_ORBIT).first();
        QCOMPARE(int(command.target_system), int(kSystemId));
        QCOMPARE(int(command.target_component), int(MAV_COMP_ID_AUTOPILOT1));
        QCOMPARE(int(command.confirmation), 0);
        QCOMPARE(command.param1, 25.0f);
        QVERIFY(std::isnan(command.param2));
        QCOMPARE(command.param3, 0.0f);
        QVERIFY(std::isnan(command.param4));
        QCOMPARE(command.param5, float(center.latitude()));
        QCOMPARE(command.param6, float(center.longitude()));
        QCOMPARE(command.param7, 540.5f);
        QVERIFY(_peer->received(MAVLINK_MSG_ID_COMMAND_INT).isEmpty());
    }
    QVERIFY(_fixture.feedback.messages.isEmpty());
}

void TestPX4FirmwarePlugin::changeAltitude_data()
{
    QTest::addColumn<bool>("pause");
    QTest::addColumn<int>("pauseResult");     // -1: no pause asked
    QTest::addColumn<int>("repositions");
    QTest::addColumn<QStringList>("messages");

    // The number of repositions counts the pause as well: a move alone is 1, an accepted pause
    // plus the move is 2, and a refused pause is 1 because the move is then never sent.
    QTest::newRow("without pause") << false << -1 << 1 << QStringList();
    QTest::newRow("pause accepted") << true << int(MAV_RESULT_ACCEPTED) << 2 << QStringList();
    QTest::newRow("pause refused") << true << int(MAV_RESULT_DENIED) << 1 << QStringList{QStringLiteral("Unable to pause vehicle.")};
}

void TestPX4FirmwarePlugin::changeAltitude()
{
    QFETCH(bool, pause);
    QFETCH(int, pauseResult);
    QFETCH(int, repositions);
    QFETCH(QStringList, messages);

    QVERIFY(connectVehicle());
    sendPosition(520.0, 20.0);
    // Fits the position sent before: 20 m above a home at 500 m is 520 m above sea level.
    sendHome(500.0);
    // Only the pause rows install a handler; with -1 the peer keeps its default answer. The
    // handler answers every reposition alike, pause or move.
    if (pauseResult >= 0) {
        _peer->setCommandHandler([pauseResult](const mavlink_command_long_t& command, bool) {
            return command.command == MAV_CMD_DO_REPOSITION ? pauseResult : int(MAV_RESULT_ACCEPTED);
        });
    }
    _plugin->guidedModeChangeAltitude(_vehicle, 7.5, pause);

    QVERIFY(waitForCommand(MAV_CMD_DO_REPOSITION, repositions));
    // The refusal message appears only once the peer's answer has come back, so it is awaited and
    // not compared at once.
    QTRY_COMPARE(_fixture.feedback.messages, messages);
    QTest::qWait(300);
    const QList<mavlink_command_long_t> sent = commands(MAV_CMD_DO_REPOSITION);
    QCOMPARE(sent.count(), repositions);
    if (pause) {
        // The pause has to come first. It is recognised by its NaN altitude, whereas the move
        // carries a number.
        QVERIFY(std::isnan(sent.first().param7));
    }
    // In the refused row the last command is the pause itself, so there is no move to check.
    if (pauseResult != int(MAV_RESULT_DENIED)) {
        // relative 20 + change 7.5 + home 500
        QCOMPARE(sent.last().param7, 527.5f);
        QCOMPARE(sent.last().param1, -1.0f);
        QCOMPARE(sent.last().param2, 1.0f);
        QVERIFY(std::isnan(sent.last().param5) && std::isnan(sent.last().param6));
    }
}

void TestPX4FirmwarePlugin::startMission_data()
{
    QTest::addColumn<bool>("reachesMission");
    QTest::addColumn<bool>("arms");
    QTest::addColumn<QStringList>("messages");

    QTest::newRow("started") << true << true << QStringList();
    QTest::newRow("arming rejected") << true << false << QStringList{QStringLiteral("Unable to start mission: Vehicle rejected arming.")};
    QTest::newRow("mode refused") << false << false
                                  << QStringList{QStringLiteral("Unable to start mission: Vehicle not changing to Mission flight mode.")};
}

void TestPX4FirmwarePlugin::startMission()
{
    QFETCH(bool, reachesMission);
    QFETCH(bool, arms);
    QFETCH(QStringList, messages);

    QVERIFY(connectVehicle());
    // The simulated vehicle's state, shared by both handlers below. The arming heartbeat thus
    // repeats the mode set earlier and does not throw the vehicle back to Hold.
    uint8_t  baseMode   = MAV_MODE_FLAG_CUSTOM_MODE_ENABLED;
    uint32_t customMode = PX4FirmwarePlugin::customMode(4, 3);  // Hold
    // Without this handler the peer never reports the new mode, which is the refused case: the
    // plugin runs out of attempts and must not arm.
    if (reachesMission) {
        _peer->setMessageHandler(MAVLINK_MSG_ID_SET_MODE, [&](const mavlink_message_t& message) {
            customMode = mavlink_msg_set_mode_get_custom_mode(&message);
            _peer->sendHeartbeat(baseMode, customMode);
        });
    }
    _peer->setCommandHandler([&](const mavlink_command_long_t& command, bool) {
        if (command.command == MAV_CMD_COMPONENT_ARM_DISARM) {
            if (!arms) {
                // The lambda has no declared return type, so both results are cast to int to
                // agree.
                return int(MAV_RESULT_DENIED);
            }
            // The armed bit is set and reported before the command is accepted, and it remains set
            // in later heartbeats.
            baseMode |= MAV_MODE_FLAG_SAFETY_ARMED;
            _peer->sendHeartbeat(baseMode, customMode);
        }
        return int(MAV_RESULT_ACCEPTED);
    });
    // The first pause lets the mode arrive, the second the armed state.
    FirmwarePlugin::setValidationPauseForTesting([this, reachesMission, arms](int msecs) {
        _pauses++;
        _fixture.clock.advance(msecs);
        if (_pauses == 1 && reachesMission) {
            // A failed QVERIFY returns from this lambda only; the test is marked as failed, but
            // startMission() carries on.
            QVERIFY(QTest::qWaitFor([this]() { return _vehicle->flightMode() == QLatin1String("Mission"); }, 5000));
        } else if (_pauses == 2 && arms) {
            QVERIFY(QTest::qWaitFor([this]() { return _vehicle->armed(); }, 5000));
        }
    });

    // The plugin's own steps: the vehicle's check for a mission on board is tested with it.
    _vehicle->firmwarePlugin()->startMission(_vehicle);
    QCOMPARE(_fixture.feedback.messages, messages);
    QCOMPARE(_vehicle->armed(), arms);
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_SET_MODE));
    mavlink_set_mode_t setMode;
    mavlink_msg_set_mode_decode(&_peer->received(MAVLINK_MSG_ID_SET_MODE).first(), &setMode);
    QCOMPARE(setMode.custom_mode, 0x04040000u);
    QCOMPARE(int(setMode.base_mode), 1);
    if (reachesMission) {
        QVERIFY(waitForCommand(MAV_CMD_COMPONENT_ARM_DISARM));
    } else {
        // As in modeActions(), 39 pauses means that all three attempts were used up before the
        // plugin gave up.
        QCOMPARE(_pauses, 39);
        QVERIFY(commands(MAV_CMD_COMPONENT_ARM_DISARM).isEmpty());
    }
}

void TestPX4FirmwarePlugin::versionWarning_data()
{
    QTest::addColumn<uint>("swVersion");
    QTest::addColumn<int>("warnings");
    // The rows sit around the limit 1.4.1: 1.4.0 is just below it, 1.4.1 itself is accepted.
    QTest::newRow("1.4.0") << flightSwVersion(1, 4, 0) << 1;
    // Parts must be compared from major down. Here the patch 9 is above 1, and in the next row
    // minor and patch are both above the limit, yet both versions are too old.
    QTest::newRow("1.3.9") << flightSwVersion(1, 3, 9) << 1;
    QTest::newRow("0.9.9") << flightSwVersion(0, 9, 9) << 1;
    QTest::newRow("1.4.1") << flightSwVersion(1, 4, 1) << 0;
    QTest::newRow("2.0.0") << flightSwVersion(2, 0, 0) << 0;
    // A version of 0 means the vehicle did not report one, so there is nothing to warn about.
    QTest::newRow("unknown (0)") << 0u << 0;
}

void TestPX4FirmwarePlugin::versionWarning()
{
    QFETCH(uint, swVersion);
    QFETCH(int, warnings);
    QVERIFY(connectVehicle(MAV_TYPE_QUADROTOR, MAV_PROTOCOL_CAPABILITY_MAVLINK2, swVersion));
    const QString warning = QStringLiteral("Ostrevane supports PX4 Pro firmware Version 1.4.1 and above. You are using a version "
                                           "prior to that which will lead to unpredictable results. Please upgrade your firmware.");
    // The warning appears during connection, so it is found in the saved messages and not in the
    // current feedback.
    QCOMPARE(_connectMessages, warnings ? QStringList{warning} : QStringList());
    // The connect sequence's AUTOPILOT_VERSION was the first; two more arrive.
    for (int i = 0; i < 2; i++) {
        mavlink_message_t message;
        const uint8_t custom[8] = {};
        const uint8_t uid2[18] = {};
        mavlink_msg_autopilot_version_pack_chan(kSystemId, MAV_COMP_ID_AUTOPILOT1, MockVehiclePeer::kPackChannel, &message,
                                                MAV_PROTOCOL_CAPABILITY_MAVLINK2, swVersion, 0, 0, 0, custom, custom, custom,
                                                0, 0, 0, uid2);
        _peer->sendMessage(message);
    }
    QTest::qWait(200);
    // The "already shown" flag is kept in data attached to the vehicle, because one plugin object
    // serves all PX4 vehicles.
    auto* instanceData = qobject_cast<PX4FirmwarePluginInstanceData*>(_vehicle->firmwarePluginData());
    QVERIFY(instanceData);
    QCOMPARE(instanceData->versionWarningShown, warnings > 0);
    // Shown once for the vehicle, at the first AUTOPILOT_VERSION: none of the two later ones.
    QVERIFY(_fixture.feedback.messages.isEmpty());
}

void TestPX4FirmwarePlugin::hobbsMeter_data()
{
    QTest::addColumn<bool>("withParameters");
    QTest::addColumn<qlonglong>("hi");
    QTest::addColumn<qlonglong>("lo");
    QTest::addColumn<QString>("text");

    // The flight time is a 64-bit count of microseconds split over two 32-bit parameters:
    // 3600000000 us is 3600 s, one hour.
    QTest::newRow("one hour") << true << 0LL << 3600000000LL << "0001:00:00";
    // A high word of 1 is 4294 whole seconds: 1 h (3600), 11 min (660) and 34 s. The fraction .967
    // is cut off, not rounded up.
    QTest::newRow("high word") << true << 1LL << 0LL << "0001:11:34";     // 2^32 us = 4294.967296 s
    QTest::newRow("no parameters") << false << 0LL << 0LL << "0000:00:00";
}

void TestPX4FirmwarePlugin::hobbsMeter()
{
    QFETCH(bool, withParameters);
    QFETCH(qlonglong, hi);
    QFETCH(qlonglong, lo);
    QFETCH(QString, text);

    // Connects by hand and not through connectVehicle(), because the parameter server has to be on
    // the peer before the vehicle asks for its parameters.
    quint16 port = 0;
    _fixture.addUdpLink(QStringLiteral("px4"), &port);
    _peer.reset(new MockVehiclePeer(port, kSystemId, MAV_COMP_ID_AUTOPILOT1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR));
    new AutopilotVersionResponder(_peer.get(), 0, MAV_PROTOCOL_CAPABILITY_MAVLINK2, flightSwVersion(1, 14, 0));
    auto* params = new MockParamServer(_peer.get(), MAV_COMP_ID_AUTOPILOT1, _peer.get());
    if (withParameters) {
        params->addParam(QStringLiteral("LND_FLIGHT_T_HI"), MAV_PARAM_TYPE_INT32, QVariant(qint32(hi)));
        // Parameters are signed 32-bit, and 3600000000 does not fit: it is stored as -694967296.
        // The plugin has to read the low word as unsigned to get the hour back.
        params->addParam(QStringLiteral("LND_FLIGHT_T_LO"), MAV_PARAM_TYPE_INT32, QVariant(qint32(quint32(lo))));
    } else {
        // One unrelated parameter lets the download finish, so the meter is tested with a loaded
        // list that lacks the two flight-time entries.
        params->addParam(QStringLiteral("COM_DISARM_LAND"), MAV_PARAM_TYPE_REAL32, QVariant(2.0f));
    }
    _vehicle = _fixture.connectPeer(*_peer);
    QVERIFY(_vehicle);
    // The meter is read from the parameters, so asking before the download is complete would give
    // zeros in the other rows too.
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->parameterManager()->parametersReady(), 30000);
    QCOMPARE(_plugin->getHobbsMeter(_vehicle), text);
}

void TestPX4FirmwarePlugin::latestStableCheckAsksSettingHost()
{
    LoopbackHttpServer server;
    QVERIFY(server.start());
    // The newest entry is a beta whose name does not match the version pattern, so the check must
    // skip it and take 1.14.3 from the second.
    server.setFile(QStringLiteral("/repos/PX4/Firmware/releases"),
                   "[{\"tag_name\": \"v1.15.0-rc1\", \"name\": \"v1.15.0-rc1 Beta\"}, {\"name\": \"v1.14.3 Stable Release\"}]");
    // The server setting is changed before connecting, since the check runs as part of the
    // connection and would otherwise use the default host.
    _fixture.toolbox()->settingsManager()->firmwareUpgradeSettings()->px4ReleaseServer()->setRawValue(
        server.url(QStringLiteral("/")).toString());
    // The release check does not run while the application is marked as running unit tests, so the
    // mark is lifted for this test.
    VyrApplication::setRunningUnitTests(false);

    // 1.13.3 is older than the offered 1.14.3 but newer than 1.4.1, so the version warning stays
    // away and exactly one message is expected.
    QVERIFY(connectVehicle(MAV_TYPE_QUADROTOR, MAV_PROTOCOL_CAPABILITY_MAVLINK2, flightSwVersion(1, 13, 3)));
    // The reply can arrive before or after connectVehicle() saves and clears the messages, so both
    // lists are joined before comparing.
    QTRY_COMPARE(_connectMessages + _fixture.feedback.messages,
                 QStringList{QStringLiteral("Vehicle is not running latest stable firmware! Running 1.13.3, latest stable is 1.14.3.")});
    // Exactly one request, to this path: the check asks once per connection and joins the path to
    // the configured server address.
    QCOMPARE(server.requests(), QStringList{QStringLiteral("/repos/PX4/Firmware/releases")});
}

// Supplies main() for this test program. The class with Q_OBJECT is defined in a .cpp file, so the
// generated moc file has to be included after it.
QTEST_MAIN(TestPX4FirmwarePlugin)
#include "tst_PX4FirmwarePlugin.moc"
