#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class ComplexMissionItem;
class PlanMasterController;
class QmlObjectListModel;

/// The one place complex mission items are made: each kind registers itself under its display
/// name (what the plan view inserts) and its "complexItemType" (what a plan file carries). The
/// landing patterns also register a scan that turns a flat land sequence of a loaded or
/// downloaded mission back into their item.
namespace ComplexItemFactory
{
    using Creator     = std::function<ComplexMissionItem*(PlanMasterController* masterController, bool flyView)>;
    /// Replaces one landing sequence in the list by a landing item; true when it found one.
    using LandingScan = std::function<bool(QmlObjectListModel* visualItems, bool flyView, PlanMasterController* masterController)>;

    /// Registers (or replaces) the kind with the given display name and "complexItemType".
    void registerKind(const QString& patternName, const QString& complexItemType, Creator creator);
    /// Adds a landing pattern scan; scans run in registration order, the first that finds a
    /// sequence ends the scanning.
    void registerLandingScan(LandingScan scan);

    /// A new item of the named kind, or nullptr when no kind has that display name.
    ComplexMissionItem* createByName(const QString& patternName, PlanMasterController* masterController, bool flyView);
    /// A new item for a "complexItemType", or nullptr when no kind reads that type.
    ComplexMissionItem* createByType(const QString& complexItemType, PlanMasterController* masterController, bool flyView);
    bool                hasName(const QString& patternName);

    /// Registers the complex item kinds the application ships with (once per process; the mission
    /// controller calls it when it is made). A kind registered later under the same name or type
    /// replaces the built-in one.
    void registerBuiltInKinds();

    /// Runs the registered landing scans; true when one of them replaced a sequence.
    bool scanForLandingPattern(QmlObjectListModel* visualItems, bool flyView, PlanMasterController* masterController);
}
