/*
 * Runs the setup page lists of the ArduPilot and PX4 plugins against a scripted vehicle whose
 * parameters each test chooses. A test first calls _connect, which builds the vehicle and loads
 * its parameters, then _plugin, which creates a plugin on that vehicle; the page list takes shape
 * when the plugin is first asked for it. Tests then change parameters from the vehicle's side
 * through _vehicleChanges and check that pages and prerequisites follow without a new plugin. The
 * fixture, the vehicle and the plugin are shared members, built up in that order and torn down in
 * reverse after each test.
 */
#include "APMAutoPilotPlugin.h"
#include "APMSetupPages.h"
#include "AutoPilotPlugin.h"
#include "Fact.h"
#include "FixedSetupPage.h"
#include "MockParamServer.h"
#include "MockVehiclePeer.h"
#include "PX4AutoPilotPlugin.h"
#include "ParameterManager.h"
#include "PlanTestVehicle.h"
#include "Vehicle.h"
#include "VehicleComponent.h"
#include "VehicleTestFixture.h"

#include <QtTest>

#include <memory>

// The ArduPilot and PX4 page lists against scripted vehicles: which pages, in which order, which
// are hidden, which page must come first and how completion follows the vehicle's parameters.
namespace {

using Params = QList<QPair<QString, QVariant>>;
using Version = QList<int>;

} // namespace

// Qt Test runs the private slots in declared order and calls init and cleanup around each data
// row, so rows share no vehicle or plugin. A slot ending in _data supplies the rows of the slot
// with the same name without that ending.
class tst_SetupPageLists : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pageList_data();
    void pageList();
    void apmPrerequisitesFollowFrameAndRadio();
    void px4Prerequisites_data();
    void px4Prerequisites();
    void px4PowerFollowsTheFirstBattery_data();
    void px4PowerFollowsTheFirstBattery();
    void px4HilVehicleHasNoSensorsPage();
    void px4HitlWarning();
    void px4FixedWingAirspeed();

private:
    // Returns null when no vehicle connects or when its parameters did not finish loading, so one
    // QVERIFY on the result covers both. Must run before _plugin and _vehicleChanges, which use
    // the vehicle it creates.
    Vehicle* _connect(MAV_AUTOPILOT autopilot, MAV_TYPE type, const Params& params, uint8_t systemId = 1);
    void     _vehicleChanges(const QString& name, const QVariant& value);
    /// A new plugin of the vehicle's firmware (its page list is built on first use).
    AutoPilotPlugin* _plugin(MAV_AUTOPILOT autopilot, const Version& version = {});
    static QStringList _names(AutoPilotPlugin* plugin);
    static VehicleComponent* _page(AutoPilotPlugin* plugin, const QString& name);

    // Declared in order of dependence: the scripted vehicle takes a reference to the fixture, and
    // the plugin is built on the vehicle. Members are destroyed in reverse order, so this order
    // also holds if cleanup has not run.
    VehicleTestFixture               _fixture;
    std::unique_ptr<PlanTestVehicle> _scripted;
    std::unique_ptr<AutoPilotPlugin> _ownPlugin;
    /// Parameters of the set-up vehicle that the next _connect leaves out.
    QStringList                      _removeBeforeConnect;
};

void tst_SetupPageLists::initTestCase()
{
}

void tst_SetupPageLists::init()
{
    // Set before the fixture is built, so debug output is already off while it sets up.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    _fixture.setUp();
}

void tst_SetupPageLists::cleanup()
{
    // Teardown runs against the order of construction: the plugin was given a pointer to the
    // vehicle, and the vehicle was given the fixture, so each goes before what it was built on.
    _ownPlugin.reset();
    _scripted.reset();
    _fixture.tearDown();
}

Vehicle* tst_SetupPageLists::_connect(MAV_AUTOPILOT autopilot, MAV_TYPE type, const Params& params, uint8_t systemId)
{
    _scripted.reset(new PlanTestVehicle(_fixture, _fixture.clock, autopilot, type, systemId));
    // ArduPilot sends every value as a float.
    _scripted->params()->setFloatValues(autopilot == MAV_AUTOPILOT_ARDUPILOTMEGA);
    // The given values replace those of the set-up vehicle.
    _scripted->params()->removeParams(_removeBeforeConnect);
    // The list applies to one connection. Without the clear, a later data row would lose the same
    // parameters.
    _removeBeforeConnect.clear();
    // Removal is a pass of its own, before anything is added. The second pass adds one parameter
    // per entry and does not merge, so a name should occur once in the list.
    for (const auto& param : params) {
        _scripted->params()->removeParams({param.first});
    }
    for (const auto& param : params) {
        // The C++ literal picks the wire type: a double such as 4.2 or 0.0 becomes REAL32,
        // anything else INT32. Writing 0 instead of 0.0 for a real parameter therefore changes its
        // declared type.
        const bool real = param.second.type() == QVariant::Double;
        _scripted->params()->addParam(param.first, real ? MAV_PARAM_TYPE_REAL32 : MAV_PARAM_TYPE_INT32, param.second);
    }
    Vehicle* vehicle = _scripted->connect();
    // A vehicle that connected but lacks its parameters counts as a failure too, since pages built
    // on it would be judged on incomplete data.
    if (vehicle && !vehicle->parameterManager()->parametersReady()) {
        return nullptr;
    }
    return vehicle;
}

// Plays a change made on the vehicle itself: the mock server's value is replaced and sent out, and
// the helper returns once the Fact has reported the update. On a timeout QVERIFY records the
// failure and leaves this helper, not the calling test. The parameter must already exist on the
// vehicle.
void tst_SetupPageLists::_vehicleChanges(const QString& name, const QVariant& value)
{
    Fact* fact = _scripted->vehicle()->parameterManager()->getParameter(-1, name);
    // The spy must be connected before the send. Its wait counts signals emitted while it is
    // waiting, so the update has to arrive through the event loop.
    QSignalSpy updated(fact, &Fact::vehicleUpdated);
    _scripted->params()->setParamValue(name, value);
    _scripted->params()->sendParam(_scripted->params()->indexOf(name));
    QVERIFY(updated.wait(30000));
}

// The returned pointer stays owned by _ownPlugin. A second call, as in px4HitlWarning, replaces
// the plugin, after which pointers to the earlier plugin and its pages must not be used.
AutoPilotPlugin* tst_SetupPageLists::_plugin(MAV_AUTOPILOT autopilot, const Version& version)
{
    Vehicle* vehicle = _scripted->vehicle();
    // Version{4, 0, 0} is applied as major, minor and patch; an empty version leaves the vehicle's
    // own in place. It is set before the plugin exists, so the page list is built with the version
    // already known.
    if (version.count() == 3) {
        vehicle->setFirmwareVersion(version[0], version[1], version[2]);
    }
    if (autopilot == MAV_AUTOPILOT_PX4) {
        _ownPlugin.reset(new PX4AutoPilotPlugin(vehicle, nullptr));
    } else {
        _ownPlugin.reset(new APMAutoPilotPlugin(vehicle, nullptr));
    }
    return _ownPlugin.get();
}

QStringList tst_SetupPageLists::_names(AutoPilotPlugin* plugin)
{
    // A page without menu entry is marked with a trailing minus.
    QStringList names;
    for (const QVariant& entry : plugin->vehicleComponents()) {
        // An entry that is no VehicleComponent gives a null cast and is listed as a question mark,
        // so the list comparison fails readably instead of crashing.
        auto* page = qobject_cast<VehicleComponent*>(entry.value<QObject*>());
        names.append(page ? page->name() + (page->setupSource().isEmpty() ? QStringLiteral("-") : QString())
                          : QStringLiteral("?"));
    }
    return names;
}

// Returns the first page with that name, or null if there is none. Names need not be unique: the
// "sub 3.5.2" row expects two pages called Frame, and a search there would give the one without a
// menu entry.
VehicleComponent* tst_SetupPageLists::_page(AutoPilotPlugin* plugin, const QString& name)
{
    for (const QVariant& entry : plugin->vehicleComponents()) {
        auto* page = qobject_cast<VehicleComponent*>(entry.value<QObject*>());
        if (page && page->name() == name) {
            return page;
        }
    }
    return nullptr;
}

void tst_SetupPageLists::pageList_data()
{
    QTest::addColumn<int>("autopilot");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("systemId");
    QTest::addColumn<Version>("version");
    QTest::addColumn<Params>("params");
    QTest::addColumn<QStringList>("pages");

    // Kept as int because a streamed value must have its column's type; pageList casts back to the
    // MAVLink enums.
    const int apm = MAV_AUTOPILOT_ARDUPILOTMEGA;
    const int px4 = MAV_AUTOPILOT_PX4;
    const Params frame{{QStringLiteral("FRAME_CLASS"), 1}};

    QTest::newRow("copter") << apm << int(MAV_TYPE_QUADROTOR) << 1 << Version{4, 0, 0} << frame
                            << QStringList{"Frame", "Radio", "Flight Modes", "Sensors", "Power", "Motors", "Safety", "Tuning"};
    QTest::newRow("heli 3.6") << apm << int(MAV_TYPE_HELICOPTER) << 1 << Version{3, 6, 9} << frame
                              << QStringList{"Frame-", "Radio", "Flight Modes", "Sensors", "Power", "Motors", "Safety", "Tuning"};
    // Differs from the 3.6 row in version alone: with 4.0 a Heli page appears between Safety and
    // Tuning.
    QTest::newRow("heli 4.0") << apm << int(MAV_TYPE_HELICOPTER) << 1 << Version{4, 0, 0} << frame
                              << QStringList{"Frame-", "Radio", "Flight Modes", "Sensors", "Power", "Motors", "Safety",
                                             "Heli", "Tuning"};
    QTest::newRow("sub 3.4") << apm << int(MAV_TYPE_SUBMARINE) << 1 << Version{3, 4, 9} << Params()
                             << QStringList{"Frame-", "Flight Modes", "Sensors", "Power", "Safety", "Tuning", "Lights"};
    // Compared with 3.4, the Flight Modes page is gone and a second Frame page, this one with a
    // menu entry, closes the list.
    QTest::newRow("sub 3.5.2") << apm << int(MAV_TYPE_SUBMARINE) << 1 << Version{3, 5, 2} << Params()
                               << QStringList{"Frame-", "Sensors", "Power", "Safety", "Tuning", "Lights", "Frame"};
    QTest::newRow("sub 4.x gimbal") << apm << int(MAV_TYPE_SUBMARINE) << 1 << Version{4, 1, 0}
                                    << Params{{QStringLiteral("MNT_RC_IN_PAN"), 0}}
                                    << QStringList{"Frame-", "Sensors", "Power", "Motors", "Safety", "Tuning", "Camera",
                                                   "Lights", "Frame"};
    // ArduPilot 4.3 and later name the mount MNT1_ and the camera CAM1_.
    QTest::newRow("copter 4.3 mount") << apm << int(MAV_TYPE_QUADROTOR) << 1 << Version{4, 5, 7}
                                      << Params{{QStringLiteral("FRAME_CLASS"), 1}, {QStringLiteral("MNT1_TYPE"), 1}}
                                      << QStringList{"Frame", "Radio", "Flight Modes", "Sensors", "Power", "Motors", "Safety",
                                                     "Tuning", "Camera"};
    QTest::newRow("plane 4.3 camera only") << apm << int(MAV_TYPE_FIXED_WING) << 1 << Version{4, 5, 7}
                                           << Params{{QStringLiteral("CAM1_TYPE"), 0}}
                                           << QStringList{"Frame-", "Radio", "Flight Modes", "Sensors", "Power", "Motors",
                                                          "Safety", "Tuning-", "Camera"};
    QTest::newRow("rover") << apm << int(MAV_TYPE_GROUND_ROVER) << 1 << Version{4, 2, 0} << frame
                           << QStringList{"Frame", "Radio", "Flight Modes", "Sensors", "Power", "Motors", "Safety", "Tuning-"};
    // Follow mode where the firmware has it, after Tuning.
    QTest::newRow("copter with follow") << apm << int(MAV_TYPE_QUADROTOR) << 1 << Version{4, 3, 0}
                                        << Params{{QStringLiteral("FRAME_CLASS"), 1}, {QStringLiteral("FOLL_ENABLE"), 0},
                                                  {QStringLiteral("MNT_RC_IN_PAN"), 0}}
                                        << QStringList{"Frame", "Radio", "Flight Modes", "Sensors", "Power", "Motors", "Safety",
                                                       "Tuning", "Follow Me", "Camera"};
    // FOLL_ENABLE is 1 here and 0 in the copter row, yet both expect Follow Me: the parameter's
    // presence brings the page, not its value.
    QTest::newRow("rover with follow") << apm << int(MAV_TYPE_GROUND_ROVER) << 1 << Version{4, 2, 0}
                                       << Params{{QStringLiteral("FRAME_CLASS"), 1}, {QStringLiteral("FOLL_ENABLE"), 1}}
                                       << QStringList{"Frame", "Radio", "Flight Modes", "Sensors", "Power", "Motors", "Safety",
                                                      "Tuning-", "Follow Me"};
    // Still three entries, so _plugin does pass the version on. The expected list equals that of
    // the 3.4 row, meaning an unknown version gets the older layout.
    QTest::newRow("unknown version sub") << apm << int(MAV_TYPE_SUBMARINE) << 1 << Version{-1, -1, -1} << Params()
                                         << QStringList{"Frame-", "Flight Modes", "Sensors", "Power", "Safety", "Tuning",
                                                        "Lights"};

    // The seven pages that open each PX4 list below; the rows append what depends on vehicle type
    // and parameters.
    const QStringList px4Common{"Airframe", "Sensors", "Radio", "Flight Modes", "Power", "Motors", "Safety"};
    QTest::newRow("px4 quad") << px4 << int(MAV_TYPE_QUADROTOR) << 1 << Version()
                              << Params{{QStringLiteral("SYS_VEHICLE_RESP"), -0.4}}
                              << (px4Common + QStringList{"PID Tuning", "Flight Behavior"});
    QTest::newRow("px4 fixed wing") << px4 << int(MAV_TYPE_FIXED_WING) << 1 << Version()
                                    << Params{{QStringLiteral("SYS_VEHICLE_RESP"), 0.5}}
                                    << (px4Common + QStringList{"PID Tuning-", "Flight Behavior-"});
    // Without SYS_VEHICLE_RESP there is no Flight Behavior page at all, unlike the fixed wing row,
    // where the page exists but has no menu entry.
    QTest::newRow("px4 vtol") << px4 << int(MAV_TYPE_VTOL_TAILSITTER_QUADROTOR) << 1 << Version() << Params()
                              << (px4Common + QStringList{"PID Tuning"});
    // The autopilot's parameters are its default component's, whatever the system id.
    const Params extras{{QStringLiteral("SYS_VEHICLE_RESP"), 0.5}, {QStringLiteral("TRIG_MODE"), 0},
                        {QStringLiteral("SLNK_RADIO_CHAN"), 80}};
    // Both ids must give an identical list. TRIG_MODE is 0, and Camera is expected all the same.
    for (int systemId : {1, 2}) {
        QTest::addRow("px4 system id %d", systemId)
            << px4 << int(MAV_TYPE_QUADROTOR) << systemId << Version() << extras
            << (px4Common + QStringList{"PID Tuning", "Flight Behavior", "Camera", "Syslink"});
    }
}

void tst_SetupPageLists::pageList()
{
    QFETCH(int, autopilot);
    QFETCH(int, type);
    QFETCH(int, systemId);
    QFETCH(Version, version);
    QFETCH(Params, params);
    QFETCH(QStringList, pages);

    QVERIFY(_connect(static_cast<MAV_AUTOPILOT>(autopilot), static_cast<MAV_TYPE>(type), params, uint8_t(systemId)));
    AutoPilotPlugin* plugin = _plugin(static_cast<MAV_AUTOPILOT>(autopilot), version);
    QCOMPARE(_names(plugin), pages);

    // Built once: the same pages on every call, owned by the plugin.
    const QVariantList first = plugin->vehicleComponents();
    // A list rebuilt on the second call would hold new page objects and so differ from the first.
    QCOMPARE(plugin->vehicleComponents(), first);
    // Being children of the plugin, pages are deleted with it. Taking the first entry is valid
    // because the name comparison above has already passed against a list that is not empty.
    QCOMPARE(first.first().value<QObject*>()->parent(), static_cast<QObject*>(plugin));
}

void tst_SetupPageLists::apmPrerequisitesFollowFrameAndRadio()
{
    // Frame class 0 leaves the Frame page incomplete, and the radio values below leave Radio
    // incomplete. The remaining pages start out complete, which is why finishing these two is
    // enough for the whole plugin to report complete later on.
    Params params{{QStringLiteral("FRAME_CLASS"), 0}, {QStringLiteral("INS_ACCOFFS_X"), 0.001}};
    const char* maps[] = {"RCMAP_ROLL", "RCMAP_PITCH", "RCMAP_YAW", "RCMAP_THROTTLE"};
    // Channels 1 to 4 carry the sticks. Channel 5 gets calibration values but no stick, so that
    // pitch can be moved to it later.
    for (int channel = 1; channel <= 5; ++channel) {
        if (channel <= 4) {
            params.append({QLatin1String(maps[channel - 1]), channel});
        }
        params.append({QStringLiteral("RC%1_MIN").arg(channel), 1100});
        params.append({QStringLiteral("RC%1_MAX").arg(channel), 1900});
        params.append({QStringLiteral("RC%1_TRIM").arg(channel), 1500});
    }
    QVERIFY(_connect(MAV_AUTOPILOT_ARDUPILOTMEGA, MAV_TYPE_QUADROTOR, params));
    AutoPilotPlugin* plugin = _plugin(MAV_AUTOPILOT_ARDUPILOTMEGA, {4, 0, 0});
    plugin->parametersReadyPreChecks();
    QVERIFY(!plugin->setupComplete());

    // Flight Modes depends on Radio as well, but while Frame is open the answer is Frame: one
    // prerequisite is named at a time, the earliest first.
    for (const char* page : {"Radio", "Power", "Safety", "Tuning", "Sensors", "Flight Modes"}) {
        QCOMPARE(plugin->prerequisiteSetup(_page(plugin, QLatin1String(page))), QStringLiteral("Frame"));
    }
    QCOMPARE(plugin->prerequisiteSetup(_page(plugin, QStringLiteral("Motors"))), QString());
    QVERIFY(_page(plugin, QStringLiteral("Frame"))->requiresSetup());

    _vehicleChanges(QStringLiteral("FRAME_CLASS"), 1);
    QVERIFY(_page(plugin, QStringLiteral("Frame"))->setupComplete());
    QCOMPARE(plugin->prerequisiteSetup(_page(plugin, QStringLiteral("Radio"))), QString());
    // With Frame done, the next open prerequisite shows up.
    QCOMPARE(plugin->prerequisiteSetup(_page(plugin, QStringLiteral("Flight Modes"))), QStringLiteral("Radio"));
    QVERIFY(!plugin->setupComplete());

    // The pitch stick moves to channel 5: the page follows that channel's calibration, not channel 2's.
    VehicleComponent* radio = _page(plugin, QStringLiteral("Radio"));
    _vehicleChanges(QStringLiteral("RCMAP_PITCH"), 5);
    _vehicleChanges(QStringLiteral("RC2_TRIM"), 1501);
    QVERIFY(!radio->setupComplete());
    // Created after the change to RC2_TRIM, so what it records belongs to the RC5_TRIM change
    // alone.
    QSignalSpy radioComplete(radio, &VehicleComponent::setupCompleteChanged);
    // Channels 1, 3 and 4 still hold 1100, 1900 and 1500 at this point, so one changed value on a
    // mapped channel is enough to complete the page. The same 1501 on channel 2 was not, as no
    // stick uses that channel any more.
    _vehicleChanges(QStringLiteral("RC5_TRIM"), 1501);
    QVERIFY(radio->setupComplete());
    QVERIFY(!radioComplete.isEmpty());
    QCOMPARE(plugin->prerequisiteSetup(_page(plugin, QStringLiteral("Flight Modes"))), QString());
    QVERIFY(plugin->setupComplete());

    // An unmapped stick makes the radio incomplete whatever the calibration.
    _vehicleChanges(QStringLiteral("RCMAP_ROLL"), 0);
    QVERIFY(!radio->setupComplete());
    // Completion is not latched: a page that falls back takes the plugin's overall state with it.
    QVERIFY(!plugin->setupComplete());
}

void tst_SetupPageLists::px4Prerequisites_data()
{
    QTest::addColumn<int>("rcInMode");
    QTest::addRow("radio in use") << 0;
    QTest::addRow("no radio") << 1;
}

void tst_SetupPageLists::px4Prerequisites()
{
    QFETCH(int, rcInMode);
    // Each zero keeps one page open: SYS_AUTOSTART the airframe, RC_MAP_ROLL the radio when it is
    // in use, BAT1_N_CELLS the power page. The other sticks are mapped, so roll alone is missing.
    const Params params{{QStringLiteral("SYS_AUTOSTART"), 0}, {QStringLiteral("COM_RC_IN_MODE"), rcInMode},
                        {QStringLiteral("RC_MAP_ROLL"), 0},   {QStringLiteral("RC_MAP_PITCH"), 2},
                        {QStringLiteral("RC_MAP_YAW"), 4},    {QStringLiteral("RC_MAP_THROTTLE"), 3},
                        {QStringLiteral("RC_MAP_MODE_SW"), 0}, {QStringLiteral("BAT1_N_CELLS"), 0}};
    QVERIFY(_connect(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR, params));
    AutoPilotPlugin* plugin = _plugin(MAV_AUTOPILOT_PX4);
    plugin->vehicleComponents();

    VehicleComponent* radio = _page(plugin, QStringLiteral("Radio"));
    VehicleComponent* modes = _page(plugin, QStringLiteral("Flight Modes"));
    // Mode 1 takes Radio and Flight Modes out of the sequence: they need no airframe first and
    // count as complete although roll is unmapped. Mode 0 makes both wait for Airframe.
    const QString airframeOrNone = rcInMode == 1 ? QString() : QStringLiteral("Airframe");
    QCOMPARE(plugin->prerequisiteSetup(radio), airframeOrNone);
    QCOMPARE(plugin->prerequisiteSetup(modes), airframeOrNone);
    QCOMPARE(radio->requiresSetup(), rcInMode != 1);
    QCOMPARE(radio->setupComplete(), rcInMode == 1);
    QCOMPARE(modes->setupComplete(), rcInMode == 1);
    for (const char* page : {"PID Tuning", "Power", "Safety", "Sensors"}) {
        QCOMPARE(plugin->prerequisiteSetup(_page(plugin, QLatin1String(page))), QStringLiteral("Airframe"));
    }
    QCOMPARE(plugin->prerequisiteSetup(_page(plugin, QStringLiteral("Motors"))), QString());
    VehicleComponent* power = _page(plugin, QStringLiteral("Power"));
    QVERIFY(!power->setupComplete());

    _vehicleChanges(QStringLiteral("SYS_AUTOSTART"), 4001);
    QVERIFY(_page(plugin, QStringLiteral("Airframe"))->setupComplete());
    // In mode 0 the prerequisite moves on from Airframe to Radio, because RC_MAP_ROLL is still 0.
    QCOMPARE(plugin->prerequisiteSetup(modes), rcInMode == 1 ? QString() : QStringLiteral("Radio"));
    QCOMPARE(plugin->prerequisiteSetup(power), QString());

    QSignalSpy powerComplete(power, &VehicleComponent::setupCompleteChanged);
    _vehicleChanges(QStringLiteral("BAT1_N_CELLS"), 4);
    QVERIFY(power->setupComplete());
    // Going from 0 to 4 cells flips the state once, so exactly one signal is expected; repeated
    // signals for the same state would fail here.
    QCOMPARE(powerComplete.count(), 1);
}

void tst_SetupPageLists::px4PowerFollowsTheFirstBattery_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addRow("numbered batteries") << "BAT1_";
    QTest::addRow("one battery without number") << "BAT_";
}

void tst_SetupPageLists::px4PowerFollowsTheFirstBattery()
{
    QFETCH(QString, prefix);
    // Older firmware has one battery without a number, and no numbered ones.
    if (prefix != QLatin1String("BAT1_")) {
        // _connect by itself removes just the names it is given, which here start with BAT_. The
        // numbered ones must be listed, or the vehicle would have both sets and not resemble the
        // older firmware.
        _removeBeforeConnect = QStringList{QStringLiteral("BAT1_V_CHARGED"), QStringLiteral("BAT1_V_EMPTY"),
                                           QStringLiteral("BAT1_N_CELLS")};
    }
    // Both voltages are set and the cell count is 0, so the cell count is the one value that keeps
    // Power incomplete at the start.
    const Params params{{QStringLiteral("SYS_AUTOSTART"), 4001}, {prefix + QStringLiteral("V_CHARGED"), 4.2},
                        {prefix + QStringLiteral("V_EMPTY"), 3.5}, {prefix + QStringLiteral("N_CELLS"), 0}};
    QVERIFY(_connect(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR, params));
    AutoPilotPlugin* plugin = _plugin(MAV_AUTOPILOT_PX4);
    VehicleComponent* power = _page(plugin, QStringLiteral("Power"));
    QVERIFY(power);
    QVERIFY(power->requiresSetup());
    QVERIFY(!power->setupComplete());

    // Each of the first battery's values is followed.
    QSignalSpy powerComplete(power, &VehicleComponent::setupCompleteChanged);
    _vehicleChanges(prefix + QStringLiteral("N_CELLS"), 4);
    QVERIFY(power->setupComplete());
    QCOMPARE(powerComplete.count(), 1);
    // The signal is expected for the loss of completion too. The spy keeps counting: 1 after the
    // cell count is set, 2 after the empty voltage drops to zero.
    _vehicleChanges(prefix + QStringLiteral("V_EMPTY"), 0.0);
    QVERIFY(!power->setupComplete());
    QCOMPARE(powerComplete.count(), 2);
}

void tst_SetupPageLists::px4HilVehicleHasNoSensorsPage()
{
    QVERIFY(_connect(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR, Params()));
    Vehicle* vehicle = _scripted->vehicle();
    _scripted->peer()->sendHeartbeat(MAV_MODE_FLAG_HIL_ENABLED);
    // The flag must have reached the vehicle before the plugin is created, since the page list is
    // built once and would otherwise include Sensors. The macro runs the event loop while it
    // polls, so the heartbeat can be processed.
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->baseMode() & MAV_MODE_FLAG_HIL_ENABLED, 30000);
    // On an ordinary PX4 vehicle the second name is Sensors; here Radio moves up directly behind
    // Airframe.
    QCOMPARE(_names(_plugin(MAV_AUTOPILOT_PX4)).mid(0, 2), (QStringList{"Airframe", "Radio"}));
}

void tst_SetupPageLists::px4HitlWarning()
{
    // SYS_AUTOSTART 0 leaves setup unfinished on purpose, so that both messages appear and their
    // order can be checked.
    QVERIFY(_connect(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR,
                     Params{{QStringLiteral("SYS_HITL"), 1}, {QStringLiteral("SYS_AUTOSTART"), 0}}));
    // Drops whatever was reported while connecting, because the comparison below expects exactly
    // two messages.
    _fixture.feedback.clear();
    _plugin(MAV_AUTOPILOT_PX4)->parametersReadyPreChecks();
    QCOMPARE(_fixture.feedback.messages,
             (QStringList{QString::fromLatin1(AutoPilotPlugin::setupRequiredMessage),
                          QString::fromLatin1(PX4AutoPilotPlugin::hitlWarning)}));

    _vehicleChanges(QStringLiteral("SYS_HITL"), 0);
    // The warning from the first half is still recorded and would make the check below fail.
    _fixture.feedback.clear();
    _plugin(MAV_AUTOPILOT_PX4)->parametersReadyPreChecks();
    // Checks for the absence of the warning rather than for an empty list, as the airframe is
    // still unset and the setup message may be reported again.
    QVERIFY(!_fixture.feedback.messages.contains(QString::fromLatin1(PX4AutoPilotPlugin::hitlWarning)));
}

void tst_SetupPageLists::px4FixedWingAirspeed()
{
    // The gyro, accelerometer and magnetometer ids are nonzero, so those sensors count as
    // calibrated and the airspeed sensor is what keeps the page incomplete.
    const Params params{{QStringLiteral("CAL_GYRO0_ID"), 1}, {QStringLiteral("CAL_ACC0_ID"), 2},
                        {QStringLiteral("CAL_MAG0_ID"), 3},  {QStringLiteral("FW_ARSP_MODE"), 0},
                        {QStringLiteral("CBRK_AIRSPD_CHK"), 0}, {QStringLiteral("SENS_DPRES_OFF"), 0.0}};
    QVERIFY(_connect(MAV_AUTOPILOT_PX4, MAV_TYPE_FIXED_WING, params));
    AutoPilotPlugin* plugin = _plugin(MAV_AUTOPILOT_PX4);
    VehicleComponent* sensors = _page(plugin, QStringLiteral("Sensors"));
    QVERIFY(sensors);
    QCOMPARE(sensors->summaryQmlSource(), QUrl(QStringLiteral("qrc:/qml/SensorsComponentSummaryFixedWing.qml")));
    QVERIFY(!sensors->setupComplete());
    QSignalSpy complete(sensors, &VehicleComponent::setupCompleteChanged);
    // SENS_DPRES_OFF is still 0.0 here, so this parameter alone completes the page, without an
    // airspeed calibration.
    _vehicleChanges(QStringLiteral("CBRK_AIRSPD_CHK"), 162128);
    QVERIFY(sensors->setupComplete());
    QCOMPARE(complete.count(), 1);
}

// Supplies main. The moc include after it is needed because the Q_OBJECT class is declared in this
// source file rather than in a header.
QTEST_MAIN(tst_SetupPageLists)
#include "tst_SetupPageLists.moc"
