#pragma once

#include "FirmwarePlugin.h"
#include "VyrMAVLink.h"
#include "VyrToolbox.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantList>

class MissionCommandList;
class MissionCommandUIInfo;
class Vehicle;

/// Holds the mission command metadata of every firmware and vehicle class: the base description
/// of every command and the overrides per vehicle class and per firmware, merged on first use
/// into one command set per (firmware class, vehicle class) pair.
class MissionCommandTree : public VyrTool
{
    Q_OBJECT

public:
    MissionCommandTree(VyrApplication* app, VyrToolbox* toolbox);
    ~MissionCommandTree() override;

    /// The categories offered for the vehicle, "All commands" last.
    Q_INVOKABLE QStringList categoriesForVehicle(Vehicle* vehicle);
    /// The commands (MissionCommandUIInfo*) of one category, or of all of them for "All commands".
    /// showFlyThroughCommands false leaves out commands with a coordinate the vehicle flies through.
    Q_INVOKABLE QVariantList getCommandsForCategory(Vehicle* vehicle, const QString& category, bool showFlyThroughCommands);

    /// The merged record of the command for the vehicle, or null. vtolMode selects the phase a
    /// VTOL vehicle flies the item in (generic: its own class).
    MissionCommandUIInfo* getUIInfo(Vehicle* vehicle, VyrMAVLink::VehicleClass_t vtolMode, int command);

    /// Names from the base description; "MAV_CMD(<id>)" for an id it does not describe.
    QString rawName     (int command) const;
    QString friendlyName(int command) const;

    /// The ids of the base description, ascending.
    const QList<int>& baseCommandIds() const;

    bool isLandCommand(int command) const;

    /// Loads every command file the firmware plugins name.
    void setToolbox(VyrToolbox* toolbox) override;

    QString allCommandsCategory() const { return _allCommandsCategory; }

private:
    using CommandMap = QMap<int, MissionCommandUIInfo*>;

    void _firmwareAndVehicleClassInfo(Vehicle* vehicle, VyrMAVLink::VehicleClass_t vtolMode,
                                      FirmwareClass_t& firmwareClass, VyrMAVLink::VehicleClass_t& vehicleClass) const;
    void _buildMergedCommands(Vehicle* vehicle, VyrMAVLink::VehicleClass_t vtolMode);
    void _collapseHierarchy(const MissionCommandList* commandList, CommandMap& collapsedTree);
    MissionCommandUIInfo* _baseUIInfo(int command) const;

    QString _allCommandsCategory;
    QMap<FirmwareClass_t, QMap<VyrMAVLink::VehicleClass_t, MissionCommandList*>>    _staticCommandTree;
    QMap<FirmwareClass_t, QMap<VyrMAVLink::VehicleClass_t, CommandMap>>             _allCommands;
    QMap<FirmwareClass_t, QMap<VyrMAVLink::VehicleClass_t, QStringList>>            _supportedCategories;
};
