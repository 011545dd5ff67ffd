// The ArduPilot plugin family against scripted ArduPilot vehicles on loopback UDP: the factory,
// the four mode tables, the message fix-ups as the bytes that reach the vehicle and the peer,
// the flying state, and the Sub's values and names.

#include "APMFirmwarePlugin.h"
#include "ArduCopterFirmwarePlugin.h"
#include "ArduRoverFirmwarePlugin.h"
#include "ArduSubFirmwarePlugin.h"
#include "AutopilotVersionResponder.h"
#include "FirmwarePluginManager.h"
#include "LinkInterface.h"
#include "MAVLinkProtocol.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VehicleTestFixture.h"
#include "VyrToolbox.h"

#include <QtTest>

#include <atomic>
#include <cstring>
#include <memory>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Copies the float's memory as it stands. The hex strings in the tables below are therefore right
// for a little-endian host, where 1.5f gives 00 00 c0 3f.
QByteArray valueBytes(float value)
{
    QByteArray bytes(4, 0);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

// The reverse of valueBytes; the array must hold at least four bytes. The result need not be an
// ordinary number: feffffff, the int32 -2, is a NaN when read as a float, so such values have to
// be compared as bytes.
float floatFromBytes(const QByteArray& bytes)
{
    float value;
    std::memcpy(&value, bytes.constData(), 4);
    return value;
}

} // namespace

// QtTest runs init and cleanup around every data row, so each row gets a fresh toolbox, fresh
// links and fresh plugin objects. State that one row leaves in a plugin or vehicle cannot reach
// the next.
class TestAPMFirmwarePlugin : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void factoryChoice_data();
    void factoryChoice();
    void flightModes_data();
    void flightModes();
    void flightModeNames_data();
    void flightModeNames();
    void setFlightMode_data();
    void setFlightMode();
    void capabilities_data();
    void capabilities();
    void fixedModeNames_data();
    void fixedModeNames();

    void paramValueReencoded_data();
    void paramValueReencoded();
    void paramValueFromBridgeUntouched();
    void paramSetReencoded_data();
    void paramSetReencoded();
    void paramSetForOtherComponentsUntouched_data();
    void paramSetForOtherComponentsUntouched();
    void paramSetRepackHoldsPackLock();
    void statusText_data();
    void statusText();
    void rcRssi_data();
    void rcRssi();
    void flyingFromHeartbeat();
    void coaxialFlagIsPerVehicle();

    void subNamedValues_data();
    void subNamedValues();
    void subValuesArePerVehicle();
    void subFactDescriptions();
    void roverChangeAltitude();

private:
    /// A scripted ArduPilot vehicle of the system id and type on a link of its own.
    MockVehiclePeer* addPeer(uint8_t systemId, MAV_TYPE type);
    // Gives null if the peer is null, if no vehicle appears or if the extra heartbeat is not
    // handled. The name hides QObject::connect inside this class, which is why signals are
    // connected with the QObject:: prefix.
    Vehicle* connect(MockVehiclePeer* peer);
    /// Sends as the peer and waits until the vehicle has handled the message.
    bool deliver(MockVehiclePeer* peer, Vehicle* vehicle, const mavlink_message_t& message);
    /// Sends and gives the message as the vehicle's handlers saw it.
    mavlink_message_t deliverAndCapture(MockVehiclePeer* peer, Vehicle* vehicle, const mavlink_message_t& message);

    VehicleTestFixture                              _fixture;
    // Owned through pointers, so that the raw pointers addPeer hands out stay valid when the
    // vector grows.
    std::vector<std::unique_ptr<MockVehiclePeer>>   _peers;
};

void TestAPMFirmwarePlugin::init()
{
    _fixture.setUp();
}

void TestAPMFirmwarePlugin::cleanup()
{
    // The toolbox with its vehicles and links is taken down while the peers still exist. After the
    // clear, every pointer from addPeer is dangling.
    _fixture.tearDown();
    _peers.clear();
}

MockVehiclePeer* TestAPMFirmwarePlugin::addPeer(uint8_t systemId, MAV_TYPE type)
{
    quint16 port = 0;
    // The system id goes into the link's name, so two peers of one test should have different ids.
    // A failure gives null, which connect passes on: tests check the vehicle first and use the
    // peer only after that.
    if (!_fixture.addUdpLink(QStringLiteral("apm%1").arg(systemId), &port)) {
        return nullptr;
    }
    // All peers start as the autopilot component of an ArduPilot system. Tests that need another
    // component change its id later.
    _peers.emplace_back(new MockVehiclePeer(port, systemId, MAV_COMP_ID_AUTOPILOT1, MAV_AUTOPILOT_ARDUPILOTMEGA, type));
    return _peers.back().get();
}

Vehicle* TestAPMFirmwarePlugin::connect(MockVehiclePeer* peer)
{
    // connectPeer is skipped for a null peer, so a failed addPeer shows up as the null vehicle
    // that the tests already check for.
    Vehicle* vehicle = peer ? _fixture.connectPeer(*peer) : nullptr;
    if (vehicle) {
        // The heartbeat that created the vehicle reached the plugin only once the vehicle
        // existed: one more marks the autopilot as ArduPilot for the fix-ups.
        mavlink_message_t heartbeat;
        mavlink_msg_heartbeat_pack_chan(peer->systemId(), MAV_COMP_ID_AUTOPILOT1, MockVehiclePeer::kPackChannel, &heartbeat,
                                        peer->vehicleType(), MAV_AUTOPILOT_ARDUPILOTMEGA, 0, 0, MAV_STATE_STANDBY);
        if (!deliver(peer, vehicle, heartbeat)) {
            return nullptr;
        }
    }
    return vehicle;
}

// Runs the event loop until the vehicle signals a message with the same id, for at most five
// seconds. The contents are not compared, so two messages of one kind should be delivered one
// after the other and not together.
bool TestAPMFirmwarePlugin::deliver(MockVehiclePeer* peer, Vehicle* vehicle, const mavlink_message_t& message)
{
    // Other messages (command acknowledgements) may arrive meanwhile: wait for this one.
    bool handled = false;
    const QMetaObject::Connection connection = QObject::connect(
        vehicle, &Vehicle::mavlinkMessageReceived, vehicle, [&handled, &message](const mavlink_message_t& received) {
            // Once true it stays true, so a different message arriving before the wait looks again
            // cannot undo it.
            handled = handled || received.msgid == message.msgid;
        });
    peer->sendMessage(message);
    const bool ok = QTest::qWaitFor([&handled]() { return handled; }, 5000);
    // The lambda refers to local variables of this call, so the connection has to be cut before
    // returning, after a timeout too.
    QObject::disconnect(connection);
    return ok;
}

mavlink_message_t TestAPMFirmwarePlugin::deliverAndCapture(MockVehiclePeer* peer, Vehicle* vehicle, const mavlink_message_t& message)
{
    // Zeroed so that a timeout gives a defined message. The function then only warns and does not
    // fail the test; the caller notices by checking the message id or the fields.
    mavlink_message_t seen{};
    bool got = false;
    const QMetaObject::Connection connection = QObject::connect(
        vehicle, &Vehicle::mavlinkMessageReceived, vehicle, [&seen, &got, &message](const mavlink_message_t& received) {
            if (received.msgid == message.msgid) {
                // Copies the message as signalled by the vehicle, which is after the plugin has
                // worked on it. Comparing the copy with what the peer sent therefore shows the
                // fix-up.
                seen = received;
                got  = true;
            }
        });
    peer->sendMessage(message);
    if (!QTest::qWaitFor([&got]() { return got; }, 5000)) {
        qWarning() << "message not seen by the vehicle" << message.msgid;
    }
    QObject::disconnect(connection);
    return seen;
}

//-----------------------------------------------------------------------------
// Factory and modes

void TestAPMFirmwarePlugin::factoryChoice_data()
{
    QTest::addColumn<int>("autopilot");
    QTest::addColumn<int>("mavType");
    QTest::addColumn<QString>("className");

    // The first two columns are the MAVLink numbers for autopilot (3 is ArduPilot, 12 is PX4) and
    // vehicle type. An empty class name means that the family has no plugin for the type and the
    // generic one is expected.
    QTest::newRow("quad")       << 3 << 2  << "ArduCopterFirmwarePlugin";
    QTest::newRow("coaxial")    << 3 << 3  << "ArduCopterFirmwarePlugin";
    QTest::newRow("heli")       << 3 << 4  << "ArduCopterFirmwarePlugin";
    QTest::newRow("hexa")       << 3 << 13 << "ArduCopterFirmwarePlugin";
    QTest::newRow("tri")        << 3 << 15 << "ArduCopterFirmwarePlugin";
    QTest::newRow("plane")      << 3 << 1  << "ArduPlaneFirmwarePlugin";
    // 19 and 25 are the two ends of the VTOL range, and both must go to the Plane plugin.
    QTest::newRow("vtol 19")    << 3 << 19 << "ArduPlaneFirmwarePlugin";
    QTest::newRow("vtol 25")    << 3 << 25 << "ArduPlaneFirmwarePlugin";
    QTest::newRow("rover")      << 3 << 10 << "ArduRoverFirmwarePlugin";
    QTest::newRow("boat")       << 3 << 11 << "ArduRoverFirmwarePlugin";
    QTest::newRow("sub")        << 3 << 12 << "ArduSubFirmwarePlugin";
    QTest::newRow("gcs type")   << 3 << 6  << "";
    QTest::newRow("generic")    << 3 << 0  << "";
    QTest::newRow("tracker")    << 3 << 5  << "";
    QTest::newRow("px4 quad")   << 12 << 2 << "PX4FirmwarePlugin";
}

void TestAPMFirmwarePlugin::factoryChoice()
{
    QFETCH(int, autopilot);
    QFETCH(int, mavType);
    QFETCH(QString, className);

    // What the family's factory does not serve gets the generic plugin from the manager.
    FirmwarePluginManager* manager = _fixture.toolbox()->firmwarePluginManager();
    QVERIFY(manager->supportedFirmwareClasses().contains(FirmwareClassArduPilot));
    FirmwarePlugin* plugin = manager->firmwarePluginForAutopilot(static_cast<MAV_AUTOPILOT>(autopilot), static_cast<MAV_TYPE>(mavType));
    QVERIFY(plugin);
    // The class name is compared instead of casting, because a cast would also accept a subclass
    // and could not tell the generic plugin from the ones derived from it.
    QCOMPARE(QString::fromLatin1(plugin->metaObject()->className()), className.isEmpty() ? QStringLiteral("FirmwarePlugin") : className);
    QCOMPARE(qobject_cast<APMFirmwarePlugin*>(plugin) != nullptr, className.startsWith(QLatin1String("Ardu")));
    // Every vehicle of the kind gets the same object.
    QCOMPARE(manager->firmwarePluginForAutopilot(static_cast<MAV_AUTOPILOT>(autopilot), static_cast<MAV_TYPE>(mavType)), plugin);
    // Different types served by one class share one object too. A plugin must therefore not keep
    // data about a single vehicle as if it were its own; coaxialFlagIsPerVehicle and
    // subValuesArePerVehicle check this.
    QCOMPARE(manager->firmwarePluginForAutopilot(MAV_AUTOPILOT_ARDUPILOTMEGA, MAV_TYPE_QUADROTOR),
             manager->firmwarePluginForAutopilot(MAV_AUTOPILOT_ARDUPILOTMEGA, MAV_TYPE_HEXAROTOR));
}

void TestAPMFirmwarePlugin::flightModes_data()
{
    QTest::addColumn<int>("mavType");
    QTest::addColumn<bool>("advanced");
    QTest::addColumn<QStringList>("modes");

    // The lists are compared in order as well as in content. For each vehicle type the short list
    // is a selection from the advanced one in the same order, for instance 10 of the 21 Copter
    // modes.
    QTest::newRow("copter") << 2 << false
        << QStringList{ "Stabilize", "Altitude Hold", "Auto", "Guided", "Loiter", "RTL", "Land", "Avoid ADSB", "Guided No GPS", "Smart RTL" };
    QTest::newRow("copter advanced") << 2 << true
        << QStringList{ "Stabilize", "Acro", "Altitude Hold", "Auto", "Guided", "Loiter", "RTL", "Circle", "Land", "Drift", "Sport",
                        "Flip", "Autotune", "Position Hold", "Brake", "Throw", "Avoid ADSB", "Guided No GPS", "Smart RTL",
                        "Flow Hold", "ZigZag" };
    QTest::newRow("plane") << 1 << false
        << QStringList{ "Manual", "Stabilize", "Training", "Acro", "FBW A", "FBW B", "Autotune", "Auto", "Loiter",
                        "QuadPlane Loiter", "QuadPlane Land", "QuadPlane RTL", "QuadPlane Acro" };
    QTest::newRow("plane advanced") << 1 << true
        << QStringList{ "Manual", "Circle", "Stabilize", "Training", "Acro", "FBW A", "FBW B", "Cruise", "Autotune", "Auto", "RTL",
                        "Loiter", "Takeoff", "Guided", "QuadPlane Stabilize", "QuadPlane Hover", "QuadPlane Loiter",
                        "QuadPlane Land", "QuadPlane RTL", "QuadPlane AutoTune", "QuadPlane Acro", "Thermal" };
    QTest::newRow("rover") << 10 << false << QStringList{ "Manual", "Steering", "Hold", "Loiter", "Auto", "Smart RTL" };
    QTest::newRow("rover advanced") << 10 << true
        << QStringList{ "Manual", "Acro", "Steering", "Hold", "Loiter", "Simple", "Auto", "RTL", "Smart RTL", "Guided" };
    QTest::newRow("sub") << 12 << false << QStringList{ "Manual", "Stabilize", "Depth Hold", "Auto", "Guided" };
    QTest::newRow("sub advanced") << 12 << true
        << QStringList{ "Manual", "Stabilize", "Acro", "Depth Hold", "Auto", "Guided", "Circle", "Position Hold" };
}

void TestAPMFirmwarePlugin::flightModes()
{
    QFETCH(int, mavType);
    QFETCH(bool, advanced);
    QFETCH(QStringList, modes);

    Vehicle* vehicle = connect(addPeer(1, static_cast<MAV_TYPE>(mavType)));
    QVERIFY(vehicle);
    // The spy must exist before the configuration is switched, or the signal would be missed.
    QSignalSpy modesChanged(vehicle, &Vehicle::flightModesChanged);
    vehicle->setAdvancedConfig(advanced);
    // A new vehicle is not in advanced configuration, so setting false changes nothing and must
    // not signal.
    QCOMPARE(modesChanged.count(), advanced ? 1 : 0);
    QCOMPARE(vehicle->firmwarePlugin()->flightModes(vehicle), modes);
}

void TestAPMFirmwarePlugin::flightModeNames_data()
{
    QTest::addColumn<int>("mavType");
    QTest::addColumn<int>("baseMode");
    QTest::addColumn<uint>("customMode");
    QTest::addColumn<QString>("name");

    // Bit 0 of the base mode says that the custom mode number is in use. Without it the number 5
    // means nothing, even though Copter has a mode 5.
    QTest::newRow("custom flag clear")      << 2  << 0    << 5u  << "Unknown";
    QTest::newRow("copter loiter")          << 2  << 1    << 5u  << "Loiter";
    // 0x81 is the armed bit 0x80 plus the custom mode bit. Bits other than the custom one must not
    // affect the name.
    QTest::newRow("armed copter loiter")    << 2  << 0x81 << 5u  << "Loiter";
    QTest::newRow("copter hole in table")   << 2  << 1    << 8u  << "Unknown";
    // Naming does not depend on the advanced setting: ZigZag is missing from the short list, but a
    // vehicle in that mode still has to be shown correctly.
    QTest::newRow("copter hidden mode")     << 2  << 1    << 24u << "ZigZag";
    // A vehicle can report a mode that the lists never offer, and it gets its name all the same.
    QTest::newRow("plane not settable")     << 1  << 1    << 16u << "Initializing";
    QTest::newRow("sub manual")             << 12 << 1    << 19u << "Manual";
    QTest::newRow("sub surface")            << 12 << 1    << 9u  << "Surface";
}

void TestAPMFirmwarePlugin::flightModeNames()
{
    QFETCH(int, mavType);
    QFETCH(int, baseMode);
    QFETCH(uint, customMode);
    QFETCH(QString, name);

    // flightMode works from the two numbers alone, so the plugin is taken straight from the
    // manager and no vehicle is connected.
    FirmwarePlugin* plugin = _fixture.toolbox()->firmwarePluginManager()->firmwarePluginForAutopilot(MAV_AUTOPILOT_ARDUPILOTMEGA, static_cast<MAV_TYPE>(mavType));
    QCOMPARE(plugin->flightMode(static_cast<uint8_t>(baseMode), customMode), name);
}

void TestAPMFirmwarePlugin::setFlightMode_data()
{
    QTest::addColumn<int>("mavType");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<uint>("customMode");

    // Names are matched without regard to case.
    QTest::newRow("copter lower case")      << 2  << "loiter"        << true  << 5u;
    // Modes left out of the short list, and even out of the advanced one as in the next row, can
    // still be looked up by name.
    QTest::newRow("copter hidden")          << 2  << "Flip"          << true  << 14u;
    QTest::newRow("rover not settable")     << 10 << "Initializing"  << true  << 16u;
    QTest::newRow("plane quadplane")        << 1  << "QuadPlane RTL" << true  << 21u;
    // The Copter and Rover mode tables hold no number for this name, so the request is refused.
    QTest::newRow("copter follow")          << 2  << "Follow"        << false << 0u;
    QTest::newRow("rover follow")           << 10 << "Follow"        << false << 0u;
    QTest::newRow("empty")                  << 12 << ""              << false << 0u;
}

void TestAPMFirmwarePlugin::setFlightMode()
{
    QFETCH(int, mavType);
    QFETCH(QString, name);
    QFETCH(bool, ok);
    QFETCH(uint, customMode);

    FirmwarePlugin* plugin = _fixture.toolbox()->firmwarePluginManager()->firmwarePluginForAutopilot(MAV_AUTOPILOT_ARDUPILOTMEGA, static_cast<MAV_TYPE>(mavType));
    // The start values differ from anything expected, so the zeros checked after a failure prove
    // that the function wrote them.
    uint8_t base = 0xFF;
    uint32_t custom = 0xFFFF;
    if (!ok) {
        // Must come before the call. QtTest also fails the test if the announced warning does not
        // appear, so this checks the warning as well as hiding it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Unknown flight Mode")));
    }
    QCOMPARE(plugin->setFlightMode(name, &base, &custom), ok);
    // Success gives exactly the custom mode bit. The armed bit is not part of the result.
    QCOMPARE(int(base), ok ? 1 : 0);
    QCOMPARE(custom, customMode);
}

void TestAPMFirmwarePlugin::capabilities_data()
{
    QTest::addColumn<int>("mavType");
    QTest::addColumn<int>("capabilities");
    QTest::addColumn<bool>("capable");

    QTest::newRow("quad orbit")         << 2  << int(FirmwarePlugin::OrbitModeCapability)       << false;
    QTest::newRow("quad takeoff")       << 2  << int(FirmwarePlugin::TakeoffVehicleCapability)  << true;
    QTest::newRow("quad roi")           << 2  << int(FirmwarePlugin::ROIModeCapability)         << true;
    // 0x37 is binary 110111: every bit up to 0x20 is asked for at once, apart from 0x08.
    QTest::newRow("quad all but orbit") << 2  << 0x37                                           << true;
    // Type 20 is a VTOL and so gets the Plane plugin, which takes off but does not offer a region
    // of interest.
    QTest::newRow("vtol roi")           << 20 << int(FirmwarePlugin::ROIModeCapability)         << false;
    QTest::newRow("vtol takeoff")       << 20 << int(FirmwarePlugin::TakeoffVehicleCapability)  << true;
    QTest::newRow("rover takeoff")      << 10 << int(FirmwarePlugin::TakeoffVehicleCapability)  << false;
    QTest::newRow("rover guided")       << 10 << int(FirmwarePlugin::GuidedModeCapability)      << true;
    QTest::newRow("sub guided")         << 12 << int(FirmwarePlugin::GuidedModeCapability)      << false;
    QTest::newRow("sub pause")          << 12 << int(FirmwarePlugin::PauseVehicleCapability)    << true;
    // 0x03 asks for two capabilities in one call, and the Sub has both although it lacks guided
    // mode.
    QTest::newRow("sub set and pause")  << 12 << 0x03                                           << true;
}

void TestAPMFirmwarePlugin::capabilities()
{
    QFETCH(int, mavType);
    QFETCH(int, capabilities);
    QFETCH(bool, capable);

    Vehicle* vehicle = connect(addPeer(1, static_cast<MAV_TYPE>(mavType)));
    QVERIFY(vehicle);
    // The answer is asked for a particular vehicle, so unlike the mode name tests this one has to
    // connect a peer.
    QCOMPARE(vehicle->firmwarePlugin()->isCapable(vehicle, static_cast<FirmwarePlugin::FirmwareCapabilities>(capabilities)), capable);
}

void TestAPMFirmwarePlugin::fixedModeNames_data()
{
    QTest::addColumn<int>("mavType");
    QTest::addColumn<QStringList>("names");     // pause, land, take control, follow
    QTest::addColumn<bool>("smartRTL");

    // An empty string means that the plugin has no mode for that purpose. Code that uses these
    // names has to expect it: the Sub has none of the four.
    QTest::newRow("copter") << 2  << QStringList{ "Brake", "Land", "Loiter", "Follow" } << true;
    QTest::newRow("plane")  << 1  << QStringList{ "Loiter", "", "", "" }                << false;
    QTest::newRow("rover")  << 10 << QStringList{ "Hold", "", "", "Follow" }            << true;
    QTest::newRow("sub")    << 12 << QStringList{ "", "", "", "" }                      << false;
}

void TestAPMFirmwarePlugin::fixedModeNames()
{
    QFETCH(int, mavType);
    QFETCH(QStringList, names);
    QFETCH(bool, smartRTL);

    FirmwarePlugin* plugin = _fixture.toolbox()->firmwarePluginManager()->firmwarePluginForAutopilot(MAV_AUTOPILOT_ARDUPILOTMEGA, static_cast<MAV_TYPE>(mavType));
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    QCOMPARE((QStringList{ plugin->pauseFlightMode(), plugin->landFlightMode(), plugin->takeControlFlightMode(),
                           plugin->followFlightMode() }),
             names);
    QCOMPARE(plugin->supportsSmartRTL(), smartRTL);
    QCOMPARE(plugin->missionFlightMode(), QStringLiteral("Auto"));
    QCOMPARE(plugin->rtlFlightMode(), QStringLiteral("RTL"));
    // The name is the same for all four, even for Plane and Sub, which do not support the mode.
    // Having the name is therefore no sign of support; supportsSmartRTL has to be asked.
    QCOMPARE(plugin->smartRTLFlightMode(), QStringLiteral("Smart RTL"));
    QCOMPARE(plugin->gotoFlightMode(), QStringLiteral("Guided"));
}

//-----------------------------------------------------------------------------
// Message fix-ups

void TestAPMFirmwarePlugin::paramValueReencoded_data()
{
    // ArduPilot sends each parameter as a plain number in the float field, while the vehicle code
    // expects the bytes of the declared type there. The last column is the float field's memory
    // after the fix-up.
    QTest::addColumn<int>("paramType");
    QTest::addColumn<float>("value");
    QTest::addColumn<QByteArray>("bytes");

    // Small types fill the low bytes and the rest is zero, not sign-extended: -3 becomes fd 00 00
    // 00 and not fd ff ff ff.
    QTest::newRow("int8 -3")            << int(MAV_PARAM_TYPE_INT8)   << -3.0f          << QByteArray::fromHex("fd000000");
    QTest::newRow("uint8 200")          << int(MAV_PARAM_TYPE_UINT8)  << 200.0f         << QByteArray::fromHex("c8000000");
    // 513 is 0x0201, so the low byte 01 comes first. Different bytes make a swapped order visible.
    QTest::newRow("uint16 513")         << int(MAV_PARAM_TYPE_UINT16) << 513.0f         << QByteArray::fromHex("01020000");
    QTest::newRow("int16 -1000")        << int(MAV_PARAM_TYPE_INT16)  << -1000.0f       << QByteArray::fromHex("18fc0000");
    // 4000000000 is 0xee6b2800, above the largest int32, so it has to be converted as unsigned. A
    // float holds it exactly, so no rounding blurs the check.
    QTest::newRow("uint32 4000000000")  << int(MAV_PARAM_TYPE_UINT32) << 4000000000.0f  << QByteArray::fromHex("00286bee");
    // The fraction is cut off towards zero: -2.7 becomes -2, which is fffffffe, and not -3.
    QTest::newRow("int32 -2.7")         << int(MAV_PARAM_TYPE_INT32)  << -2.7f          << QByteArray::fromHex("feffffff");
    QTest::newRow("real32 1.5")         << int(MAV_PARAM_TYPE_REAL32) << 1.5f           << valueBytes(1.5f);
    // Eight bytes do not fit into the four of the field, so the value stays as received and an
    // error is logged.
    QTest::newRow("real64 as received") << int(MAV_PARAM_TYPE_REAL64) << 2.5f           << valueBytes(2.5f);
}

void TestAPMFirmwarePlugin::paramValueReencoded()
{
    QFETCH(int, paramType);
    QFETCH(float, value);
    QFETCH(QByteArray, bytes);

    MockVehiclePeer* peer = addPeer(1, MAV_TYPE_QUADROTOR);
    Vehicle* vehicle = connect(peer);
    QVERIFY(vehicle);

    if (paramType == MAV_PARAM_TYPE_REAL64) {
        // The 10 in the text is the number of MAV_PARAM_TYPE_REAL64. The message has to be
        // announced before delivery, and the test fails if it is not logged.
        QTest::ignoreMessage(QtCriticalMsg, "Invalid/Unsupported data type used in parameter: 10");
    }
    mavlink_message_t message;
    mavlink_msg_param_value_pack_chan(1, MAV_COMP_ID_AUTOPILOT1, MockVehiclePeer::kPackChannel, &message,
                                      "TEST_PARAM", value, static_cast<uint8_t>(paramType), 100, 42);
    const mavlink_message_t seen = deliverAndCapture(peer, vehicle, message);
    QCOMPARE(seen.msgid, uint32_t(MAVLINK_MSG_ID_PARAM_VALUE));

    mavlink_param_value_t decoded;
    mavlink_msg_param_value_decode(&seen, &decoded);
    // Compared as bytes, since the int32 -2 is a NaN when read as a float, and a NaN does not
    // equal even itself.
    QCOMPARE(valueBytes(decoded.param_value), bytes);
    QCOMPARE(int(decoded.param_type), paramType);
    QCOMPARE(int(decoded.param_count), 100);
    QCOMPARE(int(decoded.param_index), 42);
    // The name field has 16 bytes and need not end in a zero, so just the ten characters sent are
    // taken.
    QCOMPARE(QByteArray(decoded.param_id, 10), QByteArray("TEST_PARAM"));
    // The message must still appear to come from the vehicle's autopilot, because parameters are
    // told apart by the component that sent them.
    QCOMPARE(int(seen.sysid), 1);
    QCOMPARE(int(seen.compid), int(MAV_COMP_ID_AUTOPILOT1));
}

void TestAPMFirmwarePlugin::paramValueFromBridgeUntouched()
{
    MockVehiclePeer* peer = addPeer(1, MAV_TYPE_QUADROTOR);
    Vehicle* vehicle = connect(peer);
    QVERIFY(vehicle);

    // Even a heartbeat naming ArduPilot does not make the UDP bridge (240) an ArduPilot component.
    peer->setComponentId(240);
    // Sent before the parameter, so the plugin has seen the ArduPilot heartbeat of component 240
    // when the value arrives.
    peer->sendHeartbeat();
    mavlink_message_t message;
    mavlink_msg_param_value_pack_chan(1, 240, MockVehiclePeer::kPackChannel, &message, "BRIDGE", -3.0f, MAV_PARAM_TYPE_INT8, 1, 0);
    const mavlink_message_t seen = deliverAndCapture(peer, vehicle, message);
    QCOMPARE(int(seen.compid), 240);
    // Re-encoding would have left the bytes fd 00 00 00, which read as a tiny float. An unchanged
    // -3.0 shows that the fix-up was skipped.
    QCOMPARE(mavlink_msg_param_value_get_param_value(&seen), -3.0f);
}

// The opposite direction from paramValueReencoded_data: the station packs the bytes of the
// declared type, and the vehicle has to receive the plain number as a float.
void TestAPMFirmwarePlugin::paramSetReencoded_data()
{
    QTest::addColumn<int>("paramType");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<float>("value");

    QTest::newRow("uint8 200")      << int(MAV_PARAM_TYPE_UINT8)  << QByteArray::fromHex("c8000000") << 200.0f;
    QTest::newRow("int8 -3")        << int(MAV_PARAM_TYPE_INT8)   << QByteArray::fromHex("fd000000") << -3.0f;
    // All sixteen bits are set, so reading the field as signed would give -1.
    QTest::newRow("uint16 65535")   << int(MAV_PARAM_TYPE_UINT16) << QByteArray::fromHex("ffff0000") << 65535.0f;
    QTest::newRow("int16 -1000")    << int(MAV_PARAM_TYPE_INT16)  << QByteArray::fromHex("18fc0000") << -1000.0f;
    // The bytes are 0x80000000, the first value beyond int32. Signed reading would give
    // -2147483648.
    QTest::newRow("uint32 2^31")    << int(MAV_PARAM_TYPE_UINT32) << QByteArray::fromHex("00000080") << 2147483648.0f;
    QTest::newRow("int32 -2")       << int(MAV_PARAM_TYPE_INT32)  << QByteArray::fromHex("feffffff") << -2.0f;
    QTest::newRow("real32 1.5")     << int(MAV_PARAM_TYPE_REAL32) << valueBytes(1.5f)                << 1.5f;
}

void TestAPMFirmwarePlugin::paramSetReencoded()
{
    QFETCH(int, paramType);
    QFETCH(QByteArray, bytes);
    QFETCH(float, value);

    MockVehiclePeer* peer = addPeer(1, MAV_TYPE_QUADROTOR);
    Vehicle* vehicle = connect(peer);
    QVERIFY(vehicle);
    // primaryLink gives a weak pointer. The locked copy keeps the link alive while the test uses
    // its channel and sends on it.
    SharedLinkInterfacePtr link = vehicle->vehicleLinkManager()->primaryLink().lock();
    QVERIFY(link);

    mavlink_message_t message;
    // Packed like the station's own message: system 255, on the link's channel, and with the
    // autopilot component as target. The target component decides whether the value is re-encoded.
    mavlink_msg_param_set_pack_chan(255, MAV_COMP_ID_MISSIONPLANNER, link->mavlinkChannel(), &message, 1, MAV_COMP_ID_AUTOPILOT1,
                                    "TEST_PARAM", floatFromBytes(bytes), static_cast<uint8_t>(paramType));
    QVERIFY(vehicle->sendMessageOnLinkThreadSafe(link.get(), message));
    QVERIFY(peer->waitForMessage(MAVLINK_MSG_ID_PARAM_SET));

    // Taken from what the peer received over UDP, so this checks the bytes that really left and
    // not a copy inside the station.
    const mavlink_message_t sent = peer->received(MAVLINK_MSG_ID_PARAM_SET).last();
    mavlink_param_set_t decoded;
    mavlink_msg_param_set_decode(&sent, &decoded);
    QCOMPARE(decoded.param_value, value);
    QCOMPARE(int(decoded.param_type), paramType);
    QCOMPARE(int(decoded.target_system), 1);
    QCOMPARE(int(decoded.target_component), int(MAV_COMP_ID_AUTOPILOT1));
    QCOMPARE(QByteArray(decoded.param_id, 10), QByteArray("TEST_PARAM"));
    // The re-packed message must still carry the station's ids as its sender, and not those of the
    // vehicle it is meant for.
    QCOMPARE(int(sent.sysid), 255);
    QCOMPARE(int(sent.compid), int(MAV_COMP_ID_MISSIONPLANNER));
}

void TestAPMFirmwarePlugin::paramSetForOtherComponentsUntouched_data()
{
    QTest::addColumn<int>("targetComponent");
    QTest::addColumn<int>("heartbeatAutopilot");    // -1: the component never sent one

    // The three rows are three reasons to leave a value alone: the component has not said what it
    // is, it named another autopilot, or it is the bridge, which does not count even when it names
    // ArduPilot.
    QTest::newRow("never sent a heartbeat") << 50 << -1;
    QTest::newRow("other autopilot")        << 51 << int(MAV_AUTOPILOT_GENERIC);
    QTest::newRow("bridge")                 << 240 << int(MAV_AUTOPILOT_ARDUPILOTMEGA);
}

void TestAPMFirmwarePlugin::paramSetForOtherComponentsUntouched()
{
    QFETCH(int, targetComponent);
    QFETCH(int, heartbeatAutopilot);

    MockVehiclePeer* peer = addPeer(1, MAV_TYPE_QUADROTOR);
    Vehicle* vehicle = connect(peer);
    QVERIFY(vehicle);
    // With -1 no heartbeat is sent, although the autopilot component of the same system has
    // already named itself ArduPilot. That must not count for its neighbours.
    if (heartbeatAutopilot >= 0) {
        mavlink_message_t heartbeat;
        mavlink_msg_heartbeat_pack_chan(1, static_cast<uint8_t>(targetComponent), MockVehiclePeer::kPackChannel, &heartbeat,
                                        MAV_TYPE_GIMBAL, static_cast<uint8_t>(heartbeatAutopilot), 0, 0, MAV_STATE_ACTIVE);
        peer->setComponentId(static_cast<uint8_t>(targetComponent));
        QVERIFY(deliver(peer, vehicle, heartbeat));
        // Put back so that the peer acts as the autopilot again for the rest of the test.
        peer->setComponentId(MAV_COMP_ID_AUTOPILOT1);
    }
    SharedLinkInterfacePtr link = vehicle->vehicleLinkManager()->primaryLink().lock();
    QVERIFY(link);

    // c8 is the uint8 200. A wrongly applied fix-up would send 200.0f, whose bytes are 00 00 48
    // 43, so the byte comparison at the end tells the two apart.
    const QByteArray bytes = QByteArray::fromHex("c8000000");
    mavlink_message_t message;
    mavlink_msg_param_set_pack_chan(255, MAV_COMP_ID_MISSIONPLANNER, link->mavlinkChannel(), &message, 1,
                                    static_cast<uint8_t>(targetComponent), "TEST_PARAM", floatFromBytes(bytes), MAV_PARAM_TYPE_UINT8);
    QVERIFY(vehicle->sendMessageOnLinkThreadSafe(link.get(), message));
    QVERIFY(peer->waitForMessage(MAVLINK_MSG_ID_PARAM_SET));
    QCOMPARE(valueBytes(mavlink_msg_param_set_get_param_value(&peer->received(MAVLINK_MSG_ID_PARAM_SET).last())), bytes);
}

void TestAPMFirmwarePlugin::paramSetRepackHoldsPackLock()
{
    // The re-pack draws the link channel's next sequence number, which every packer on the
    // channel shares: it must wait for the channel's pack lock like any of them.
    MockVehiclePeer* peer = addPeer(1, MAV_TYPE_QUADROTOR);
    Vehicle* vehicle = connect(peer);
    QVERIFY(vehicle);
    SharedLinkInterfacePtr link = vehicle->vehicleLinkManager()->primaryLink().lock();
    QVERIFY(link);

    mavlink_message_t message;
    // A REAL32 value has the same bytes before and after the fix-up. The test still expects the
    // send to wait, so the lock matters for every type and not just for those whose value changes.
    mavlink_msg_param_set_pack_chan(255, MAV_COMP_ID_MISSIONPLANNER, link->mavlinkChannel(), &message, 1, MAV_COMP_ID_AUTOPILOT1,
                                    "TEST_PARAM", 1.0f, MAV_PARAM_TYPE_REAL32);
    // Written by the sender thread and read by this one, hence atomic.
    std::atomic<bool> sent{ false };
    // Declared outside the locked block because it is joined after the block ends. Joining while
    // the lock is held would wait forever for a thread that itself waits for the lock.
    std::thread sender;
    {
        std::lock_guard<std::mutex> lock(mavlinkChannelPackMutex());
        sender = std::thread([&]() {
            vehicle->sendMessageOnLinkThreadSafe(link.get(), message);
            sent = true;
        });
        // A plain sleep, not an event loop: the receive path takes the same lock, so parsing a
        // datagram on this thread while it holds the lock would deadlock the test.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Still unsent after 100 ms means that the sender is blocked. The pause gives the thread
        // time to start and reach the lock; without it the check could pass before the thread had
        // done anything.
        QVERIFY2(!sent, "PARAM_SET was re-packed without the channel's pack lock");
    }
    // The lock is free by now, so the sender can finish. After the join the flag must be set and
    // the message must reach the peer.
    sender.join();
    QVERIFY(sent);
    QVERIFY(peer->waitForMessage(MAVLINK_MSG_ID_PARAM_SET));
}

void TestAPMFirmwarePlugin::statusText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("severity");
    QTest::addColumn<int>("expectedSeverity");
    QTest::addColumn<bool>("coaxial");

    // Texts that merely tell the user what to do or that all went well arrive as critical (2) or
    // error (3) and are lowered to info (6). Other texts keep their severity, as the fence row
    // shows.
    QTest::newRow("place vehicle")          << QByteArray("PreArm: Place vehicle level")  << 2 << 6 << false;
    QTest::newRow("calibration successful") << QByteArray("Calibration successful")       << 3 << 6 << false;
    QTest::newRow("other text")             << QByteArray("PreArm: Check fence")          << 2 << 2 << false;
    QTest::newRow("frame quad")             << QByteArray("Frame: QUAD/X")                << 6 << 6 << false;
    // A frame text sets the vehicle's coaxial flag. The severity of 6 stays as it is, so these
    // rows test the flag alone.
    QTest::newRow("frame y6")               << QByteArray("Frame: Y6")                    << 6 << 6 << true;
    QTest::newRow("frame octa quad")        << QByteArray("Frame: OCTA_QUAD")             << 6 << 6 << true;
    // The frame name counts as a whole: COAX is coaxial, while COAX/X in this row is not.
    QTest::newRow("frame coax/x")           << QByteArray("Frame: COAX/X")                << 6 << 6 << false;
    QTest::newRow("frame coax")             << QByteArray("Frame: COAX")                  << 6 << 6 << true;
    // The frame text must start at the first character, so a leading space keeps it from being
    // recognised.
    QTest::newRow("leading space")          << QByteArray(" Frame: Y6")                   << 6 << 6 << false;
    // Fifty characters fill the field to the end and leave no room for a closing zero, so the text
    // must be read by length and not as a C string.
    QTest::newRow("fifty characters")       << QByteArray("Place vehicle").leftJustified(50, 'x') << 4 << 6 << false;
}

void TestAPMFirmwarePlugin::statusText()
{
    QFETCH(QByteArray, text);
    QFETCH(int, severity);
    QFETCH(int, expectedSeverity);
    QFETCH(bool, coaxial);

    MockVehiclePeer* peer = addPeer(1, MAV_TYPE_QUADROTOR);
    Vehicle* vehicle = connect(peer);
    QVERIFY(vehicle);

    char field[MAVLINK_MSG_STATUSTEXT_FIELD_TEXT_LEN] = {};
    // The copy is limited to the field's size, and the zeros set above end any shorter text.
    std::memcpy(field, text.constData(), qMin<int>(text.size(), sizeof(field)));
    mavlink_message_t message;
    mavlink_msg_statustext_pack_chan(1, MAV_COMP_ID_AUTOPILOT1, MockVehiclePeer::kPackChannel, &message,
                                     static_cast<uint8_t>(severity), field, 7, 3);
    const mavlink_message_t seen = deliverAndCapture(peer, vehicle, message);
    mavlink_statustext_t decoded;
    mavlink_msg_statustext_decode(&seen, &decoded);
    // Severity may change, but text, id and chunk number must survive. The values 7 and 3 are not
    // zero, so a field forgotten in the re-pack would show.
    QCOMPARE(int(decoded.severity), expectedSeverity);
    QCOMPARE(QByteArray(decoded.text, qMin<int>(text.size(), sizeof(decoded.text))), text.left(sizeof(decoded.text)));
    QCOMPARE(int(decoded.id), 7);
    QCOMPARE(int(decoded.chunk_seq), 3);
    // Each row has a new vehicle, so a true value here can only come from this row's text.
    QCOMPARE(vehicle->firmwarePlugin()->coaxialMotors(vehicle), coaxial);
}

void TestAPMFirmwarePlugin::rcRssi_data()
{
    QTest::addColumn<bool>("raw");
    QTest::addColumn<int>("rssi");
    QTest::addColumn<int>("scaled");

    // The signal strength goes from 0..255 to percent: 128 * 100 / 255 is 50.2 and gives 50, 200
    // gives 78 from 78.4, and 1 gives 0 from 0.39.
    QTest::newRow("255")        << false << 255 << 100;
    QTest::newRow("128")        << false << 128 << 50;
    QTest::newRow("1")          << false << 1   << 0;
    QTest::newRow("0")          << false << 0   << 0;
    QTest::newRow("raw 255")    << true  << 255 << 100;
    QTest::newRow("raw 200")    << true  << 200 << 78;
}

void TestAPMFirmwarePlugin::rcRssi()
{
    QFETCH(bool, raw);
    QFETCH(int, rssi);
    QFETCH(int, scaled);

    MockVehiclePeer* peer = addPeer(1, MAV_TYPE_QUADROTOR);
    Vehicle* vehicle = connect(peer);
    QVERIFY(vehicle);

    mavlink_message_t message;
    if (raw) {
        // RC_CHANNELS_RAW takes a port number, here 0, before its eight channels. RC_CHANNELS
        // below takes the channel count, 8, and always has 18 channel fields, of which the last
        // ten are left at 0.
        mavlink_msg_rc_channels_raw_pack_chan(1, MAV_COMP_ID_AUTOPILOT1, MockVehiclePeer::kPackChannel, &message, 1000, 0,
                                              1100, 1200, 1300, 1400, 1500, 1600, 1700, 1800, static_cast<uint8_t>(rssi));
    } else {
        mavlink_msg_rc_channels_pack_chan(1, MAV_COMP_ID_AUTOPILOT1, MockVehiclePeer::kPackChannel, &message, 1000, 8,
                                          1100, 1200, 1300, 1400, 1500, 1600, 1700, 1800, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                          static_cast<uint8_t>(rssi));
    }
    const mavlink_message_t seen = deliverAndCapture(peer, vehicle, message);
    // Also catches a timeout, since deliverAndCapture then gives a message with id 0.
    QCOMPARE(seen.msgid, message.msgid);
    if (raw) {
        mavlink_rc_channels_raw_t decoded;
        mavlink_msg_rc_channels_raw_decode(&seen, &decoded);
        QCOMPARE(int(decoded.rssi), scaled);
        // The last used channel has a value of its own, so a channel lost or shifted in the
        // re-pack would show.
        QCOMPARE(int(decoded.chan8_raw), 1800);
    } else {
        mavlink_rc_channels_t decoded;
        mavlink_msg_rc_channels_decode(&seen, &decoded);
        QCOMPARE(int(decoded.rssi), scaled);
        QCOMPARE(int(decoded.chan8_raw), 1800);
        QCOMPARE(int(decoded.chancount), 8);
    }
    // Re-packed as the ground station's own message on the primary link's channel.
    QCOMPARE(int(seen.sysid), _fixture.protocol()->systemId());
    // 190 is MAV_COMP_ID_MISSIONPLANNER, the component id that the parameter tests use for the
    // station too. This differs from re-encoded parameter values, which keep the vehicle's ids.
    QCOMPARE(int(seen.compid), 190);
}

void TestAPMFirmwarePlugin::flyingFromHeartbeat()
{
    MockVehiclePeer* peer = addPeer(1, MAV_TYPE_QUADROTOR);
    Vehicle* vehicle = connect(peer);
    QVERIFY(vehicle);
    QSignalSpy flyingChanged(vehicle, &Vehicle::flyingChanged);

    // Sends an armed heartbeat in custom mode 5 with the given system status and waits until it is
    // handled, so the vehicle's state can be checked right after the call.
    const auto heartbeat = [&](uint8_t systemStatus) {
        mavlink_message_t message;
        mavlink_msg_heartbeat_pack_chan(1, MAV_COMP_ID_AUTOPILOT1, MockVehiclePeer::kPackChannel, &message, MAV_TYPE_QUADROTOR,
                                        MAV_AUTOPILOT_ARDUPILOTMEGA, MAV_MODE_FLAG_SAFETY_ARMED | MAV_MODE_FLAG_CUSTOM_MODE_ENABLED,
                                        5, systemStatus);
        return deliver(peer, vehicle, message);
    };
    QVERIFY(heartbeat(MAV_STATE_STANDBY));
    QVERIFY(vehicle->armed());
    // Critical says that something is wrong, not that the vehicle is in the air. Coming after
    // standby, it must not turn flying on.
    QVERIFY(heartbeat(MAV_STATE_CRITICAL));
    QVERIFY(!vehicle->flying());
    QVERIFY(heartbeat(MAV_STATE_ACTIVE));
    QVERIFY(vehicle->flying());
    // After active, critical and emergency both keep the flying state: a vehicle in trouble in the
    // air must not be taken for landed. Standby is what ends it here.
    QVERIFY(heartbeat(MAV_STATE_CRITICAL));
    QVERIFY(vehicle->flying());
    QVERIFY(heartbeat(MAV_STATE_EMERGENCY));
    QVERIFY(vehicle->flying());
    QVERIFY(heartbeat(MAV_STATE_STANDBY));
    QVERIFY(!vehicle->flying());
    // Six heartbeats, but just two changes: on with active and off with the last standby. A status
    // that merely keeps the state must not signal.
    QCOMPARE(flyingChanged.count(), 2);

    // A disarmed vehicle is not flying, whatever it reports.
    QVERIFY(heartbeat(MAV_STATE_ACTIVE));
    QVERIFY(vehicle->flying());
    peer->sendHeartbeat(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, 5, MAV_STATE_ACTIVE);
    QTRY_VERIFY(!vehicle->armed());
    QVERIFY(heartbeat(MAV_STATE_ACTIVE) && !vehicle->flying());
}

void TestAPMFirmwarePlugin::coaxialFlagIsPerVehicle()
{
    // Two copters share one plugin object; the frame of one is not the frame of the other.
    MockVehiclePeer* first  = addPeer(1, MAV_TYPE_QUADROTOR);
    // A hexacopter on purpose: another type and another system id, but still the same Copter
    // plugin.
    MockVehiclePeer* second = addPeer(2, MAV_TYPE_HEXAROTOR);
    Vehicle* y6   = connect(first);
    Vehicle* quad = connect(second);
    QVERIFY(y6 && quad);
    // Without a shared plugin object the check at the end would prove nothing.
    QCOMPARE(y6->firmwarePlugin(), quad->firmwarePlugin());

    char field[MAVLINK_MSG_STATUSTEXT_FIELD_TEXT_LEN] = "Frame: Y6";
    mavlink_message_t message;
    mavlink_msg_statustext_pack_chan(1, MAV_COMP_ID_AUTOPILOT1, MockVehiclePeer::kPackChannel, &message, 6, field, 0, 0);
    // Only the first vehicle gets the text. A flag kept once per plugin would make the second one
    // coaxial as well.
    QVERIFY(deliver(first, y6, message));
    QVERIFY(y6->firmwarePlugin()->coaxialMotors(y6));
    QVERIFY(!quad->firmwarePlugin()->coaxialMotors(quad));
}

//-----------------------------------------------------------------------------
// Sub and Rover

void TestAPMFirmwarePlugin::subNamedValues_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("fact");
    QTest::addColumn<double>("stored");

    // Tilt, lights and gain arrive as a fraction and are stored as percent, so 0.5 becomes 50.
    // Tether turns, input hold and roll/pitch are stored as they come.
    QTest::newRow("camera tilt")    << QByteArray("CamTilt")   << 0.5f  << "cameraTilt"      << 50.0;
    QTest::newRow("tether turns")   << QByteArray("TetherTrn") << 3.0f  << "tetherTurns"     << 3.0;
    QTest::newRow("lights 1")       << QByteArray("Lights1")   << 0.25f << "lights1"         << 25.0;
    QTest::newRow("lights 2")       << QByteArray("Lights2")   << 1.0f  << "lights2"         << 100.0;
    // 0.7 has no exact float, so the expected value is computed in float and widened afterwards. A
    // plain 70.0 might differ in the last digits.
    QTest::newRow("pilot gain")     << QByteArray("PilotGain") << 0.7f  << "pilotGain"       << double(0.7f * 100.0f);
    QTest::newRow("input hold")     << QByteArray("InputHold") << 1.0f  << "inputHold"       << 1.0;
    QTest::newRow("roll pitch")     << QByteArray("RollPitch") << 0.0f  << "rollPitchToggle" << 0.0;
    // NaN: the fact keeps the value it had.
    QTest::newRow("lower case")     << QByteArray("camtilt")   << 0.5f  << "cameraTilt"      << qQNaN();
    // The name matches no fact, so any fact can be watched; this one must keep its value.
    QTest::newRow("unknown")        << QByteArray("Depth")     << 9.0f  << "rollPitchToggle" << qQNaN();
}

void TestAPMFirmwarePlugin::subNamedValues()
{
    QFETCH(QByteArray, name);
    QFETCH(float, value);
    QFETCH(QString, fact);
    QFETCH(double, stored);

    MockVehiclePeer* peer = addPeer(1, MAV_TYPE_SUBMARINE);
    Vehicle* vehicle = connect(peer);
    QVERIFY(vehicle);
    FactGroup* group = vehicle->getFactGroup(QStringLiteral("apmSubInfo"));
    // Besides a wrong type, the cast also catches a missing group, since it gives null for null.
    QVERIFY(qobject_cast<APMSubmarineFactGroup*>(group));

    char field[MAVLINK_MSG_NAMED_VALUE_FLOAT_FIELD_NAME_LEN] = {};
    // The message's name field holds ten characters, so the copy is cut to that size; zeros fill
    // the rest of a shorter name.
    std::memcpy(field, name.constData(), qMin<int>(name.size(), sizeof(field)));
    mavlink_message_t message;
    mavlink_msg_named_value_float_pack_chan(1, MAV_COMP_ID_AUTOPILOT1, MockVehiclePeer::kPackChannel, &message, 0, field, value);
    // Read before the message is sent, because the rows marked with NaN compare against this
    // earlier value.
    const QVariant before = group->getFact(fact)->rawValue();
    QVERIFY(deliver(peer, vehicle, message));
    const double raw = group->getFact(fact)->rawValue().toDouble();
    if (qIsNaN(stored)) {
        QCOMPARE(group->getFact(fact)->rawValue(), before);
    } else {
        QCOMPARE(raw, stored);
    }
}

void TestAPMFirmwarePlugin::subValuesArePerVehicle()
{
    MockVehiclePeer* firstPeer  = addPeer(1, MAV_TYPE_SUBMARINE);
    MockVehiclePeer* secondPeer = addPeer(2, MAV_TYPE_SUBMARINE);
    Vehicle* first  = connect(firstPeer);
    Vehicle* second = connect(secondPeer);
    QVERIFY(first && second);
    // The two Subs share one plugin object, so the values have to be kept in a fact group for each
    // vehicle.
    QCOMPARE(first->firmwarePlugin(), second->firmwarePlugin());

    auto* firstGroup  = qobject_cast<APMSubmarineFactGroup*>(first->getFactGroup(QStringLiteral("apmSubInfo")));
    auto* secondGroup = qobject_cast<APMSubmarineFactGroup*>(second->getFactGroup(QStringLiteral("apmSubInfo")));
    QVERIFY(firstGroup && secondGroup);
    QVERIFY(firstGroup != secondGroup);

    mavlink_message_t message;
    mavlink_msg_rangefinder_pack_chan(1, MAV_COMP_ID_AUTOPILOT1, MockVehiclePeer::kPackChannel, &message, 1.25f, 0.9f);
    QVERIFY(deliver(firstPeer, first, message));
    // 1.25 is exact in float and in double, so storing it as either leaves an equal value.
    QCOMPARE(firstGroup->rangefinderDistance()->rawValue().toDouble(), 1.25);
    // NaN marks a distance that was never received. The second vehicle must still show it after
    // the first one's message.
    QVERIFY(qIsNaN(secondGroup->rangefinderDistance()->rawValue().toDouble()));
    // No RollPitch value has arrived, so this is the start value 2, which differs from the 0 that
    // the named value test stores.
    QCOMPARE(firstGroup->rollPitchToggle()->rawValue().toInt(), 2);

    // The message still reaches the vehicle's own handling.
    QCOMPARE(first->getFactGroup(QStringLiteral("apmSubInfo")), static_cast<FactGroup*>(firstGroup));
}

void TestAPMFirmwarePlugin::subFactDescriptions()
{
    Vehicle* sub = connect(addPeer(1, MAV_TYPE_SUBMARINE));
    Vehicle* copter = connect(addPeer(2, MAV_TYPE_QUADROTOR));
    QVERIFY(sub && copter);
    // The Sub gives its vehicle's own facts other descriptions and blanks the one for altitude
    // above sea level.
    QCOMPARE(sub->altitudeRelative()->shortDescription(), QStringLiteral("Depth"));
    QCOMPARE(sub->flightTime()->shortDescription(), QStringLiteral("Dive Time"));
    QCOMPARE(sub->altitudeAMSL()->shortDescription(), QString());
    // The copter is connected after the Sub, so its unchanged text shows that the new descriptions
    // do not leak into other vehicles.
    QVERIFY(!copter->altitudeRelative()->shortDescription().isEmpty());
    QVERIFY(copter->altitudeRelative()->shortDescription() != QStringLiteral("Depth"));
    QVERIFY(!copter->getFactGroup(QStringLiteral("apmSubInfo")));

    FirmwarePlugin* plugin = sub->firmwarePlugin();
    QCOMPARE(plugin->defaultJoystickTXMode(), 3);
    QVERIFY(!plugin->supportsRadio());
    QVERIFY(plugin->supportsJSButton());
    QCOMPARE(plugin->toolIndicators(sub).count(), 3);
    // The list's order matters to this check: the joystick indicator comes third.
    QCOMPARE(plugin->toolIndicators(sub).at(2).toUrl(), QUrl(QStringLiteral("qrc:/toolbar/JoystickIndicator.qml")));
    QCOMPARE(plugin->modeIndicators(sub).at(0).toUrl(), QUrl(QStringLiteral("qrc:/toolbar/ModeIndicator.qml")));
}

void TestAPMFirmwarePlugin::roverChangeAltitude()
{
    MockVehiclePeer* peer = addPeer(1, MAV_TYPE_GROUND_ROVER);
    Vehicle* rover = connect(peer);
    QVERIFY(rover);
    // Connecting already caused traffic and perhaps feedback. Both records are emptied so that the
    // checks below see just what the altitude call does.
    peer->clearReceived();
    _fixture.feedback.clear();
    rover->firmwarePlugin()->guidedModeChangeAltitude(rover, 10.0, true);
    // The list must match as a whole, so exactly one message is shown to the user.
    QCOMPARE(_fixture.feedback.messages, QStringList{ QStringLiteral("Change altitude not supported.") });
    // Waits 100 ms for a message that must not come. The SET_MODE count is read after it, so a
    // wrongly sent mode change has had time to arrive too.
    QVERIFY(peer->noMessageWithin(MAVLINK_MSG_ID_SET_POSITION_TARGET_LOCAL_NED, 100));
    QCOMPARE(peer->receivedCount(MAVLINK_MSG_ID_SET_MODE), 0);
    QVERIFY(rover->firmwarePlugin()->supportsNegativeThrust(rover));
}

// Creates a core application without a GUI, which is enough for the event loop that the UDP links
// and the waits depend on.
QTEST_GUILESS_MAIN(TestAPMFirmwarePlugin)
#include "tst_APMFirmwarePlugin.moc"
