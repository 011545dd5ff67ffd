#pragma once

#include <QMetaObject>

#include <functional>

class QObject;

/// An item that tracks unsaved changes with a dirtyChanged(bool) signal. A QmlObjectListModel
/// follows the dirty state of the items it holds through this interface, and clears them with it.
class VyrDirtyItem
{
public:
    virtual ~VyrDirtyItem() = default;

    /// Connects the item's dirtyChanged(bool) to the callback, for the lifetime of context.
    virtual QMetaObject::Connection connectDirtyChanged(QObject* context, std::function<void(bool)> callback) = 0;
    virtual void clearDirty() = 0;
};
