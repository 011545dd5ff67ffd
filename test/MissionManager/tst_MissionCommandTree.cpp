/*
 * Checks the command tree that merges a base set of mission command descriptions with overrides
 * per firmware and per vehicle class. FamilyFactory hands out two FamilyPlugin objects, whose
 * paths name the override files of a family and whose supported lists the tests fill. Before each
 * test init() empties those lists, sets up the fixture and borrows its tree; cleanup() deletes the
 * vehicles before the fixture goes. The tests ask the tree for records and categories and compare
 * them as plain lists of parameter numbers or command ids, which the helper functions extract.
 */
#include "FirmwarePlugin.h"
#include "FirmwarePluginManager.h"
#include "MissionCommandTree.h"
#include "MissionCommandUIInfo.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"
#include "VyrToolbox.h"

#include <QtTest>

#include <memory>

namespace {

/// A firmware family's plugin as the tree sees it: the override files of its family and a
/// supported-command list the test sets.
class FamilyPlugin : public FirmwarePlugin
{
public:
    explicit FamilyPlugin(const QString& prefix) : _prefix(prefix) {}

    // The class argument is ignored: a vehicle of any class sees the same list, in the order the
    // test wrote it.
    QList<MAV_CMD> supportedMissionCommands(VyrMAVLink::VehicleClass_t /*vehicleClass*/) override { return supported; }

    // Puts the family prefix into a resource path, so "PX4" with FixedWing gives
    // ":/json/PX4-MavCmdInfoFixedWing.json". Generic maps to the Common file and RoverBoat to the
    // Rover file. A class outside the switch gets a null string.
    QString missionCommandOverrides(VyrMAVLink::VehicleClass_t vehicleClass) const override
    {
        switch (vehicleClass) {
        case VyrMAVLink::Generic:    return QStringLiteral(":/json/%1-MavCmdInfoCommon.json").arg(_prefix);
        case VyrMAVLink::FixedWing:  return QStringLiteral(":/json/%1-MavCmdInfoFixedWing.json").arg(_prefix);
        case VyrMAVLink::MultiRotor: return QStringLiteral(":/json/%1-MavCmdInfoMultiRotor.json").arg(_prefix);
        case VyrMAVLink::RoverBoat:  return QStringLiteral(":/json/%1-MavCmdInfoRover.json").arg(_prefix);
        case VyrMAVLink::Sub:        return QStringLiteral(":/json/%1-MavCmdInfoSub.json").arg(_prefix);
        case VyrMAVLink::VTOL:       return QStringLiteral(":/json/%1-MavCmdInfoVTOL.json").arg(_prefix);
        default:                     return QString();
        }
    }

    // Set this before the first category query for a vehicle: the tree computes the categories
    // once and does not notice later changes.
    QList<MAV_CMD> supported;

private:
    QString _prefix;
};

/// Serves PX4 and ArduPilot vehicles with the family plugins above.
class FamilyFactory : public FirmwarePluginFactory
{
public:
    // Returns the address of a member, so the factory keeps ownership and the result must not be
    // deleted. The vehicle type plays no part.
    FirmwarePlugin* firmwarePluginForAutopilot(MAV_AUTOPILOT autopilotType, MAV_TYPE /*vehicleType*/) override
    {
        switch (autopilotType) {
        case MAV_AUTOPILOT_PX4:             return &px4;
        case MAV_AUTOPILOT_ARDUPILOTMEGA:   return &apm;
        default:                            return nullptr;
        }
    }
    QList<FirmwareClass_t> supportedFirmwareClasses() const override
    {
        return { FirmwareClassPX4, FirmwareClassArduPilot };
    }

    FamilyPlugin px4{ QStringLiteral("PX4") };
    FamilyPlugin apm{ QStringLiteral("APM") };
};

// One object for the whole run, so a supported list would carry over into the next test if init()
// did not clear it.
FamilyFactory familyFactory;

// Only the flag written by paramInfoFor() counts here; the returned record is ignored, so a
// parameter that is described but hidden is left out.
QList<int> shownParams(const MissionCommandUIInfo* info)
{
    QList<int> shown;
    for (int param = 1; param <= 7; param++) {
        bool showUI = false;
        info->paramInfoFor(param, showUI);
        if (showUI) {
            shown.append(param);
        }
    }
    return shown;
}

// Numbers of the parameters that have a record, shown or not. Read together with shownParams(): 1,
// 2, 3, 4 here and 1, 4 there means that 2 and 3 are described but hidden.
QList<int> describedParams(const MissionCommandUIInfo* info)
{
    return info->paramInfoMap().keys();
}

// Keeps the order of the list, so comparing the result also checks sorting. Each entry has to hold
// a MissionCommandUIInfo pointer, because value() yields null for another type and the result is
// used at once.
QList<int> commandIdsOf(const QVariantList& list)
{
    QList<int> ids;
    for (const QVariant& entry : list) {
        ids.append(entry.value<MissionCommandUIInfo*>()->intCommand());
    }
    return ids;
}

} // namespace

// QTest::addColumn() and QFETCH need these types in Qt's meta-type system, and the macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(MAV_AUTOPILOT)
Q_DECLARE_METATYPE(MAV_TYPE)
Q_DECLARE_METATYPE(VyrMAVLink::VehicleClass_t)

class TestMissionCommandTree : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void merged_data();
    void merged();
    void mergedSetBuiltOncePerPair();
    void names();
    void categoriesGenericVehicle();
    void categoriesFollowSupportedCommands();
    void commandsForCategory_data();
    void commandsForCategory();

private:
    // The new vehicle is recorded in _vehicles and deleted by cleanup(), so callers must not
    // delete it.
    Vehicle* _offlineVehicle(MAV_AUTOPILOT autopilot, MAV_TYPE type);

    VehicleTestFixture      _fixture;
    // Borrowed from the toolbox and valid only between init() and cleanup().
    MissionCommandTree*     _tree = nullptr;
    QList<Vehicle*>         _vehicles;
};

void TestMissionCommandTree::init()
{
    familyFactory.px4.supported.clear();
    familyFactory.apm.supported.clear();
    _fixture.setUp();
    _tree = _fixture.toolbox()->missionCommandTree();
}

void TestMissionCommandTree::cleanup()
{
    // The vehicles were constructed with the toolbox's firmware plugin manager, so they go before
    // the fixture is torn down.
    qDeleteAll(_vehicles);
    _vehicles.clear();
    _fixture.tearDown();
    _tree = nullptr;
}

Vehicle* TestMissionCommandTree::_offlineVehicle(MAV_AUTOPILOT autopilot, MAV_TYPE type)
{
    Vehicle* vehicle = new Vehicle(autopilot, type, _fixture.toolbox()->firmwarePluginManager());
    _vehicles.append(vehicle);
    return vehicle;
}

// Each row names a vehicle, a command and two lists: the parameters shown and the parameters that
// have a record at all. A vtolMode of Generic means that no flight phase is given.
void TestMissionCommandTree::merged_data()
{
    QTest::addColumn<MAV_AUTOPILOT>("autopilot");
    QTest::addColumn<MAV_TYPE>("type");
    QTest::addColumn<VyrMAVLink::VehicleClass_t>("vtolMode");
    QTest::addColumn<int>("command");
    QTest::addColumn<QList<int>>("shown");
    QTest::addColumn<QList<int>>("described");

    const VyrMAVLink::VehicleClass_t generic = VyrMAVLink::Generic;
    // The PX4 layer removes 2 and 3; the generic multi-rotor file leaves 16 alone.
    QTest::newRow("PX4 multi-rotor waypoint")
        << MAV_AUTOPILOT_PX4 << MAV_TYPE_QUADROTOR << generic << int(MAV_CMD_NAV_WAYPOINT) << QList<int>{ 1, 4 } << QList<int>{ 1, 2, 3, 4 };
    // Multi-rotor file describes param 4, the ArduPilot multi-rotor file hides 1 to 4.
    QTest::newRow("ArduPilot multi-rotor takeoff")
        << MAV_AUTOPILOT_ARDUPILOTMEGA << MAV_TYPE_HEXAROTOR << generic << int(MAV_CMD_NAV_TAKEOFF) << QList<int>() << QList<int>{ 4 };
    // Fixed wing removes 1 and 4, ArduPilot 2, ArduPilot fixed wing 1, 3 and 4.
    QTest::newRow("ArduPilot fixed-wing waypoint")
        << MAV_AUTOPILOT_ARDUPILOTMEGA << MAV_TYPE_FIXED_WING << generic << int(MAV_CMD_NAV_WAYPOINT) << QList<int>() << QList<int>{ 1, 2, 3, 4 };
    QTest::newRow("ArduPilot fixed-wing takeoff pitch")
        << MAV_AUTOPILOT_ARDUPILOTMEGA << MAV_TYPE_FIXED_WING << generic << int(MAV_CMD_NAV_TAKEOFF) << QList<int>{ 1 } << QList<int>{ 1 };
    // An override describes a parameter the base did not: shown with the override's record.
    QTest::newRow("ArduPilot relay setting")
        << MAV_AUTOPILOT_ARDUPILOTMEGA << MAV_TYPE_GROUND_ROVER << generic << int(MAV_CMD_DO_SET_RELAY) << QList<int>{ 1, 2 } << QList<int>{ 1, 2 };
    QTest::newRow("ArduPilot mount control")
        << MAV_AUTOPILOT_ARDUPILOTMEGA << MAV_TYPE_QUADROTOR << generic << int(MAV_CMD_DO_MOUNT_CONTROL) << QList<int>{ 1, 2, 3 } << QList<int>{ 1, 2, 3, 7 };
    // A VTOL vehicle: its own class's set, or the phase's set when a mode is given.
    QTest::newRow("PX4 VTOL waypoint")
        << MAV_AUTOPILOT_PX4 << MAV_TYPE_VTOL_TAILSITTER_QUADROTOR << generic << int(MAV_CMD_NAV_WAYPOINT) << QList<int>{ 1, 4 } << QList<int>{ 1, 2, 3, 4 };
    // Same vehicle and command as the row before; only the phase differs, and with it 1 and 4
    // leave the shown list.
    QTest::newRow("PX4 VTOL waypoint flown as fixed wing")
        << MAV_AUTOPILOT_PX4 << MAV_TYPE_VTOL_TAILSITTER_QUADROTOR << VyrMAVLink::FixedWing << int(MAV_CMD_NAV_WAYPOINT) << QList<int>() << QList<int>{ 1, 2, 3, 4 };
    QTest::newRow("PX4 VTOL loiter flown as multi-rotor")
        << MAV_AUTOPILOT_PX4 << MAV_TYPE_VTOL_TAILSITTER_QUADROTOR << VyrMAVLink::MultiRotor << int(MAV_CMD_NAV_LOITER_UNLIM) << QList<int>{ 4 } << QList<int>{ 3, 4 };
    // FamilyFactory returns null for this autopilot, so neither family's override files come from
    // it.
    QTest::newRow("generic multi-rotor loiter turns")
        << MAV_AUTOPILOT_GENERIC << MAV_TYPE_QUADROTOR << generic << int(MAV_CMD_NAV_LOITER_TURNS) << QList<int>() << QList<int>{ 1, 2, 3, 4 };
    QTest::newRow("generic rover waypoint")
        << MAV_AUTOPILOT_GENERIC << MAV_TYPE_GROUND_ROVER << generic << int(MAV_CMD_NAV_WAYPOINT) << QList<int>{ 1, 2, 3, 4 } << QList<int>{ 1, 2, 3, 4 };
    QTest::newRow("PX4 video capture")
        << MAV_AUTOPILOT_PX4 << MAV_TYPE_SUBMARINE << generic << int(MAV_CMD_VIDEO_START_CAPTURE) << QList<int>() << QList<int>{ 2 };
}

void TestMissionCommandTree::merged()
{
    QFETCH(MAV_AUTOPILOT, autopilot);
    QFETCH(MAV_TYPE, type);
    QFETCH(VyrMAVLink::VehicleClass_t, vtolMode);
    QFETCH(int, command);
    QFETCH(QList<int>, shown);
    QFETCH(QList<int>, described);

    Vehicle* vehicle = _offlineVehicle(autopilot, type);
    const MissionCommandUIInfo* info = _tree->getUIInfo(vehicle, vtolMode, command);
    // Ends the row when there is no record, before the pointer is used.
    QVERIFY(info);
    QCOMPARE(info->intCommand(), command);
    QCOMPARE(shownParams(info), shown);
    QCOMPARE(describedParams(info), described);
}

void TestMissionCommandTree::mergedSetBuiltOncePerPair()
{
    Vehicle* copter = _offlineVehicle(MAV_AUTOPILOT_ARDUPILOTMEGA, MAV_TYPE_QUADROTOR);
    MissionCommandUIInfo* takeoff = _tree->getUIInfo(copter, VyrMAVLink::Generic, MAV_CMD_NAV_TAKEOFF);
    QVERIFY(takeoff);
    QVERIFY(!takeoff->specifiesCoordinate());
    QVERIFY(takeoff->specifiesAltitudeOnly());
    QCOMPARE(takeoff->description(), QStringLiteral("Take off from the ground and ascend to specified altitude."));
    // Starts as true, so the false checked below must have been written by the call.
    bool showUI = true;
    QCOMPARE(takeoff->paramInfoFor(4, showUI)->label(), QStringLiteral("Yaw"));
    QVERIFY(!showUI);

    // Another vehicle of the same pair gets the same records; the base is not touched by merging.
    Vehicle* otherCopter = _offlineVehicle(MAV_AUTOPILOT_ARDUPILOTMEGA, MAV_TYPE_HEXAROTOR);
    // Compares addresses, not contents: quadrotor and hexarotor are both multi-rotors, so with the
    // same firmware they share one merged set.
    QCOMPARE(_tree->getUIInfo(otherCopter, VyrMAVLink::Generic, MAV_CMD_NAV_TAKEOFF), takeoff);
    Vehicle* generic = _offlineVehicle(MAV_AUTOPILOT_GENERIC, MAV_TYPE_GENERIC);
    MissionCommandUIInfo* baseTakeoff = _tree->getUIInfo(generic, VyrMAVLink::Generic, MAV_CMD_NAV_TAKEOFF);
    // The ArduPilot record has an altitude only and a description, while the base record still has
    // its coordinate and no description. Merging therefore has to work on a copy.
    QVERIFY(baseTakeoff != takeoff);
    QVERIFY(baseTakeoff->specifiesCoordinate());
    QCOMPARE(baseTakeoff->description(), QString());
    // An id the tree does not know gives null, so a caller has to check the result.
    QVERIFY(!_tree->getUIInfo(generic, VyrMAVLink::Generic, 99999));
}

void TestMissionCommandTree::names()
{
    QCOMPARE(_tree->rawName(MAV_CMD_NAV_WAYPOINT), QStringLiteral("MAV_CMD_NAV_WAYPOINT"));
    QCOMPARE(_tree->friendlyName(MAV_CMD_NAV_WAYPOINT), QStringLiteral("Waypoint"));
    // An unknown id still yields a name, built from the number, in both the raw and the friendly
    // form.
    QCOMPARE(_tree->rawName(99999), QStringLiteral("MAV_CMD(99999)"));
    QCOMPARE(_tree->friendlyName(99999), QStringLiteral("MAV_CMD(99999)"));
    // A command without a friendly name of its own falls back to its raw name.
    QCOMPARE(_tree->friendlyName(MAV_CMD_DO_MOUNT_CONTROL_QUAT), QStringLiteral("MAV_CMD_DO_MOUNT_CONTROL_QUAT"));
    QCOMPARE(_tree->friendlyName(95), QStringLiteral("Home Position"));
    QVERIFY(_tree->isLandCommand(MAV_CMD_NAV_LAND));
    QVERIFY(_tree->isLandCommand(MAV_CMD_NAV_VTOL_LAND));
    QVERIFY(!_tree->isLandCommand(MAV_CMD_NAV_WAYPOINT));
    QVERIFY(!_tree->isLandCommand(99999));

    const QList<int> ids = _tree->baseCommandIds();
    // This count has to change whenever a command is added to or removed from the base set.
    QCOMPARE(ids.count(), 91);
    QVERIFY(std::is_sorted(ids.begin(), ids.end()));
}

void TestMissionCommandTree::categoriesGenericVehicle()
{
    // The generic plugin supports no list: only "All commands", which holds every merged command.
    Vehicle* vehicle = _offlineVehicle(MAV_AUTOPILOT_GENERIC, MAV_TYPE_GENERIC);
    QCOMPARE(_tree->categoriesForVehicle(vehicle), QStringList{ _tree->allCommandsCategory() });
    const QList<int> all = commandIdsOf(_tree->getCommandsForCategory(vehicle, _tree->allCommandsCategory(), true));
    QCOMPARE(all, _tree->baseCommandIds());
    // A category can be queried by name even though categoriesForVehicle() does not list it for
    // this vehicle.
    QCOMPARE(commandIdsOf(_tree->getCommandsForCategory(vehicle, QStringLiteral("Loiter"), true)),
             (QList<int>{ 17, 18, 19, 31 }));
}

void TestMissionCommandTree::categoriesFollowSupportedCommands()
{
    // The ids are not in numeric order here, so the category order expected below can only come
    // from sorting. Waypoint and land share Basic, which must appear once.
    familyFactory.px4.supported = { MAV_CMD_DO_SET_CAM_TRIGG_DIST, MAV_CMD_NAV_WAYPOINT, MAV_CMD_DO_CHANGE_SPEED,
                                    MAV_CMD_NAV_LAND, MAV_CMD_NAV_LOITER_UNLIM, MAV_CMD_CONDITION_GATE };
    Vehicle* vehicle = _offlineVehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    QCOMPARE(vehicle->firmwarePlugin(), &familyFactory.px4);
    // In ascending command order: 16 Basic, 17 Loiter, 21 Basic, 178 Flight control, 206 Camera, 4501 Conditionals.
    QCOMPARE(_tree->categoriesForVehicle(vehicle),
             (QStringList{ "Basic", "Loiter", "Flight control", "Camera", "Conditionals", _tree->allCommandsCategory() }));

    // Computed once: a later change of the supported list does not reach the categories.
    familyFactory.px4.supported.append(MAV_CMD_DO_FENCE_ENABLE);
    // Still the five categories found at first plus "All commands".
    QCOMPARE(_tree->categoriesForVehicle(vehicle).count(), 6);
}

void TestMissionCommandTree::commandsForCategory_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<bool>("flyThrough");
    QTest::addColumn<QList<int>>("ids");

    QTest::newRow("all")                << QStringLiteral("All commands") << true  << QList<int>{ 16, 22, 178, 201, 2000 };
    // Without fly-through commands 16 and 22 drop out of the five supported ones.
    QTest::newRow("all, no fly-through") << QStringLiteral("All commands") << false << QList<int>{ 178, 201, 2000 };
    QTest::newRow("camera")             << QStringLiteral("Camera")       << true  << QList<int>{ 201, 2000 };
    QTest::newRow("basic, no fly-through") << QStringLiteral("Basic")     << false << QList<int>();
    // A name that no command carries gives an empty list, not an error.
    QTest::newRow("unknown category")   << QStringLiteral("Nothing")      << true  << QList<int>();
}

void TestMissionCommandTree::commandsForCategory()
{
    QFETCH(QString, category);
    QFETCH(bool, flyThrough);
    QFETCH(QList<int>, ids);

    familyFactory.px4.supported = { MAV_CMD_IMAGE_START_CAPTURE, MAV_CMD_DO_SET_ROI, MAV_CMD_NAV_TAKEOFF,
                                    MAV_CMD_DO_CHANGE_SPEED, MAV_CMD_NAV_WAYPOINT };
    Vehicle* vehicle = _offlineVehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    QCOMPARE(commandIdsOf(_tree->getCommandsForCategory(vehicle, category, flyThrough)), ids);
}

// QTEST_MAIN supplies main(). The moc include follows the class because a Q_OBJECT class defined
// in a source file needs its meta-object code compiled in the same file.
QTEST_MAIN(TestMissionCommandTree)
#include "tst_MissionCommandTree.moc"
