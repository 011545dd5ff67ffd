#pragma once

#include "VyrDirtyItem.h"

#include <QList>
#include <QObject>

class MissionItem;
class PlanMasterController;
class QmlObjectListModel;

/// An optional group of extra mission commands that a plan item emits right after its own
/// command and that the user edits as part of the item (camera and speed). When a mission comes
/// back from a file or a vehicle the section takes back the commands it would have written.
class Section : public QObject, public VyrDirtyItem
{
    Q_OBJECT

public:
    QMetaObject::Connection connectDirtyChanged(QObject* context, std::function<void(bool)> callback) override
    {
        return connect(this, &Section::dirtyChanged, context, std::move(callback));
    }
    void clearDirty() override { setDirty(false); }

private:

public:
    Section(PlanMasterController* masterController, QObject* parent)
        : QObject(parent)
        , _masterController(masterController)
    {
    }

    Q_PROPERTY(bool available           READ available          WRITE setAvailable  NOTIFY availableChanged)
    Q_PROPERTY(bool settingsSpecified   READ settingsSpecified                      NOTIFY settingsSpecifiedChanged)
    Q_PROPERTY(bool dirty               READ dirty              WRITE setDirty      NOTIFY dirtyChanged)

    /// The section can be used on its item.
    virtual bool available() const = 0;
    /// The section is switched on and will emit commands.
    virtual bool settingsSpecified() const = 0;
    virtual bool dirty() const = 0;
    virtual void setAvailable(bool available) = 0;
    virtual void setDirty(bool dirty) = 0;
    /// Looks at the items from scanIndex on; when they are this section's commands, removes them
    /// from visualItems (deleting them later), takes over their settings and returns true.
    virtual bool scanForSection(QmlObjectListModel* visualItems, int scanIndex) = 0;
    /// Appends this section's commands with the given parent, numbered from seqNum on (which is
    /// advanced past the last one).
    virtual void appendSectionItems(QList<MissionItem*>& items, QObject* missionItemParent, int& seqNum) = 0;
    /// Number of commands appendSectionItems appends now.
    virtual int  itemCount() const = 0;

signals:
    void availableChanged           (bool available);
    void settingsSpecifiedChanged   (bool settingsSpecified);
    void dirtyChanged               (bool dirty);
    void itemCountChanged           (int itemCount);

protected:
    PlanMasterController* _masterController = nullptr;
};
