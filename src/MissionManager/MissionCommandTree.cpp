/*
 * Loads the command files named by the firmware plugins and merges them, layer by layer, into one
 * command set per pair of firmware and vehicle class. Queries for a vehicle first work out its
 * pair, then build the merged set if it is not there yet, and read from it. Name lookups and
 * isLandCommand bypass the merge and use the base list alone. Merged sets are kept once built, so
 * setToolbox must load the lists before the first vehicle query; a set built earlier would stay
 * empty.
 */
#include "MissionCommandTree.h"

#include "FirmwarePluginManager.h"
#include "MissionCommandList.h"
#include "MissionCommandUIInfo.h"
#include "Vehicle.h"

MissionCommandTree::MissionCommandTree(VyrApplication* app, VyrToolbox* toolbox)
    : VyrTool(app, toolbox)
    , _allCommandsCategory(tr("All commands"))
{
}

MissionCommandTree::~MissionCommandTree()
{
    // The merged records have no parent; the lists (and the records they lend) are children.
    for (const auto& vehicleClassMap : qAsConst(_allCommands)) {
        // This runs before QObject deletes the child lists, so merged records go while the
        // parameter descriptions they borrow from the lists still exist.
        for (const CommandMap& commands : vehicleClassMap) {
            qDeleteAll(commands);
        }
    }
}

void MissionCommandTree::setToolbox(VyrToolbox* toolbox)
{
    VyrTool::setToolbox(toolbox);

    // Without a plugin manager no list is loaded, and base lookups then find nothing.
    FirmwarePluginManager* pluginManager = toolbox ? toolbox->firmwarePluginManager() : nullptr;
    if (!pluginManager) {
        return;
    }

    const QList<FirmwareClass_t> firmwareClasses = pluginManager->supportedFirmwareClasses();
    for (FirmwareClass_t firmwareClass : firmwareClasses) {
        // Keeps lists from an earlier call, since merged records may hold pointers into them.
        if (_staticCommandTree.contains(firmwareClass)) {
            continue;
        }
        // One plugin answers for all vehicle classes of this firmware: the vehicle type here is
        // fixed, and the class is passed to missionCommandOverrides below.
        FirmwarePlugin* plugin = pluginManager->firmwarePluginForAutopilot(static_cast<MAV_AUTOPILOT>(firmwareClass),
                                                                          MAV_TYPE_QUADROTOR);
        const QList<VyrMAVLink::VehicleClass_t> vehicleClasses = VyrMAVLink::allVehicleClasses();
        for (VyrMAVLink::VehicleClass_t vehicleClass : vehicleClasses) {
            const QString overrideFile = plugin->missionCommandOverrides(vehicleClass);
            // No entry is stored for this pair. The merge later reads it as null and skips the
            // layer.
            if (overrideFile.isEmpty()) {
                continue;
            }
            // Just the generic/generic file must hold full objects; the others are loaded as
            // partial overrides.
            const bool baseFile = firmwareClass == FirmwareClassGeneric && vehicleClass == VyrMAVLink::Generic;
            _staticCommandTree[firmwareClass][vehicleClass] = new MissionCommandList(overrideFile, baseFile, this);
        }
    }
}

// Gives the pair that keys all three maps. Queries must pass the same vtolMode here and to
// _buildMergedCommands, or they would read a set other than the one just built.
void MissionCommandTree::_firmwareAndVehicleClassInfo(Vehicle* vehicle, VyrMAVLink::VehicleClass_t vtolMode,
                                                      FirmwareClass_t& firmwareClass,
                                                      VyrMAVLink::VehicleClass_t& vehicleClass) const
{
    switch (vehicle->firmwareType()) {
    case MAV_AUTOPILOT_PX4:
        firmwareClass = FirmwareClassPX4;
        break;
    case MAV_AUTOPILOT_ARDUPILOTMEGA:
        firmwareClass = FirmwareClassArduPilot;
        break;
    default:
        firmwareClass = FirmwareClassGeneric;
        break;
    }
    vehicleClass = VyrMAVLink::vehicleClass(static_cast<MAV_TYPE>(vehicle->vehicleType()));
    // vtolMode counts for VTOL vehicles alone. A VTOL queried with Generic keeps class VTOL, and a
    // vehicle of another class ignores the mode.
    if (vehicleClass == VyrMAVLink::VTOL && vtolMode != VyrMAVLink::Generic) {
        vehicleClass = vtolMode;
    }
}

// Lays one list over the merged set. Call it from the lowest layer to the highest, because later
// values win.
void MissionCommandTree::_collapseHierarchy(const MissionCommandList* commandList, CommandMap& collapsedTree)
{
    if (!commandList) {
        return;
    }
    for (int command : commandList->commandIds()) {
        MissionCommandUIInfo* uiInfo = commandList->getUIInfo(command);
        if (!uiInfo) {
            continue;
        }
        if (collapsedTree.contains(command)) {
            collapsedTree[command]->applyOverride(uiInfo);
        } else {
            // Copies the record so that later overrides change the merged set and not the loaded
            // list, which other pairs also merge from.
            collapsedTree[command] = new MissionCommandUIInfo(*uiInfo);
        }
    }
}

void MissionCommandTree::_buildMergedCommands(Vehicle* vehicle, VyrMAVLink::VehicleClass_t vtolMode)
{
    FirmwareClass_t             firmwareClass;
    VyrMAVLink::VehicleClass_t  vehicleClass;
    _firmwareAndVehicleClassInfo(vehicle, vtolMode, firmwareClass, vehicleClass);

    // Categories are filled in the same pass as the commands, so this one check covers both maps.
    if (_allCommands.contains(firmwareClass) && _allCommands[firmwareClass].contains(vehicleClass)) {
        return;
    }

    CommandMap& collapsed = _allCommands[firmwareClass][vehicleClass];

    // Lowest layer first: base, generic vehicle class, firmware, firmware and vehicle class.
    _collapseHierarchy(_staticCommandTree[FirmwareClassGeneric].value(VyrMAVLink::Generic, nullptr), collapsed);
    // The class checks keep a list from being applied twice. A PX4 VTOL merges generic/generic,
    // generic/VTOL, PX4/generic and PX4/VTOL; a generic vehicle of generic class merges just the
    // first.
    if (vehicleClass != VyrMAVLink::Generic) {
        _collapseHierarchy(_staticCommandTree[FirmwareClassGeneric].value(vehicleClass, nullptr), collapsed);
    }
    if (firmwareClass != FirmwareClassGeneric) {
        _collapseHierarchy(_staticCommandTree[firmwareClass].value(VyrMAVLink::Generic, nullptr), collapsed);
        if (vehicleClass != VyrMAVLink::Generic) {
            _collapseHierarchy(_staticCommandTree[firmwareClass].value(vehicleClass, nullptr), collapsed);
        }
    }

    QStringList& categories = _supportedCategories[firmwareClass][vehicleClass];
    const QList<MAV_CMD> supported = vehicle->firmwarePlugin()->supportedMissionCommands(vehicleClass);
    // Runs in ascending command id, so categories appear in the order of their lowest supported
    // id.
    for (auto it = collapsed.constBegin(); it != collapsed.constEnd(); ++it) {
        if (supported.contains(static_cast<MAV_CMD>(it.key()))) {
            const QString category = it.value()->category();
            if (!categories.contains(category)) {
                categories.append(category);
            }
        }
    }
    categories.append(_allCommandsCategory);
}

QStringList MissionCommandTree::categoriesForVehicle(Vehicle* vehicle)
{
    if (!vehicle) {
        return QStringList{ _allCommandsCategory };
    }
    FirmwareClass_t             firmwareClass;
    VyrMAVLink::VehicleClass_t  vehicleClass;
    _firmwareAndVehicleClassInfo(vehicle, VyrMAVLink::Generic, firmwareClass, vehicleClass);
    _buildMergedCommands(vehicle, VyrMAVLink::Generic);
    return _supportedCategories[firmwareClass][vehicleClass];
}

QVariantList MissionCommandTree::getCommandsForCategory(Vehicle* vehicle, const QString& category, bool showFlyThroughCommands)
{
    QVariantList list;
    if (!vehicle) {
        return list;
    }

    FirmwareClass_t             firmwareClass;
    VyrMAVLink::VehicleClass_t  vehicleClass;
    _firmwareAndVehicleClassInfo(vehicle, VyrMAVLink::Generic, firmwareClass, vehicleClass);
    _buildMergedCommands(vehicle, VyrMAVLink::Generic);

    // The plugin of the class pair answers, asked on every call so that later changes show.
    QList<MAV_CMD> supported;
    if (FirmwarePluginManager* pluginManager = _toolbox ? _toolbox->firmwarePluginManager() : nullptr) {
        FirmwarePlugin* plugin = pluginManager->firmwarePluginForAutopilot(static_cast<MAV_AUTOPILOT>(firmwareClass),
                                                                          static_cast<MAV_TYPE>(vehicleClass));
        supported = plugin->supportedMissionCommands(vehicleClass);
    }

    const CommandMap& commands = _allCommands[firmwareClass][vehicleClass];
    for (auto it = commands.constBegin(); it != commands.constEnd(); ++it) {
        // An empty supported list means no filtering here, so all merged commands pass this test.
        if (!supported.isEmpty() && !supported.contains(static_cast<MAV_CMD>(it.key()))) {
            continue;
        }
        MissionCommandUIInfo* uiInfo = it.value();
        // _allCommandsCategory is a translated string set at construction. Callers should pass the
        // text from allCommandsCategory() or categoriesForVehicle(), not a literal.
        if (uiInfo->category() != category && category != _allCommandsCategory) {
            continue;
        }
        if (!showFlyThroughCommands && uiInfo->flysThroughCoordinate()) {
            continue;
        }
        // The list holds pointers to records the tree owns; they stay valid until the tree is
        // destroyed.
        list.append(QVariant::fromValue(uiInfo));
    }
    return list;
}

MissionCommandUIInfo* MissionCommandTree::getUIInfo(Vehicle* vehicle, VyrMAVLink::VehicleClass_t vtolMode, int command)
{
    if (!vehicle) {
        return nullptr;
    }
    FirmwareClass_t             firmwareClass;
    VyrMAVLink::VehicleClass_t  vehicleClass;
    _firmwareAndVehicleClassInfo(vehicle, vtolMode, firmwareClass, vehicleClass);
    _buildMergedCommands(vehicle, vtolMode);
    return _allCommands[firmwareClass][vehicleClass].value(command, nullptr);
}

// Uses value() instead of operator[], so a lookup in this const method adds no empty entries and
// gives null when no base list is loaded.
MissionCommandUIInfo* MissionCommandTree::_baseUIInfo(int command) const
{
    const MissionCommandList* baseList = _staticCommandTree.value(FirmwareClassGeneric).value(VyrMAVLink::Generic, nullptr);
    return baseList ? baseList->getUIInfo(command) : nullptr;
}

QString MissionCommandTree::rawName(int command) const
{
    if (const MissionCommandUIInfo* uiInfo = _baseUIInfo(command)) {
        return uiInfo->rawName();
    }
    return QStringLiteral("MAV_CMD(%1)").arg(command);
}

QString MissionCommandTree::friendlyName(int command) const
{
    if (const MissionCommandUIInfo* uiInfo = _baseUIInfo(command)) {
        return uiInfo->friendlyName();
    }
    return QStringLiteral("MAV_CMD(%1)").arg(command);
}

const QList<int>& MissionCommandTree::baseCommandIds() const
{
    // The method returns a reference, so the empty result must outlive the call; a local list
    // would dangle.
    static const QList<int> emptyList;
    const MissionCommandList* baseList = _staticCommandTree.value(FirmwareClassGeneric).value(VyrMAVLink::Generic, nullptr);
    return baseList ? baseList->commandIds() : emptyList;
}

// Reads the flag from the base description, so an override of it for some vehicle shows in
// getUIInfo but not here. An unknown id gives false.
bool MissionCommandTree::isLandCommand(int command) const
{
    const MissionCommandUIInfo* uiInfo = _baseUIInfo(command);
    return uiInfo && uiInfo->isLandCommand();
}
