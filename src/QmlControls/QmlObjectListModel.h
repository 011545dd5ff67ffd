#pragma once

#include "VyrDirtyItem.h"

#include <QAbstractListModel>
#include <QList>
#include <QMultiHash>

/// Flat, ordered list of QObject pointers handed to QML.
///
/// Roles "object" (the pointer) and "text" (its objectName), a `count` property and an
/// invokable `get`. The `dirty` flag follows the dirty state of the held objects: every held
/// object that has a `dirtyChanged(bool)` signal is connected to it. The model never deletes
/// the objects it holds, except through clearAndDeleteAll(). Inserting an object marks it as
/// owned by C++ so the QML engine never collects it.
class QmlObjectListModel : public QAbstractListModel, public VyrDirtyItem
{
    Q_OBJECT

public:
    QMetaObject::Connection connectDirtyChanged(QObject* context, std::function<void(bool)> callback) override
    {
        return connect(this, &QmlObjectListModel::dirtyChanged, context, std::move(callback));
    }
    void clearDirty() override { setDirty(false); }

private:

public:
    explicit QmlObjectListModel(QObject* parent = nullptr);
    ~QmlObjectListModel() override;

    Q_PROPERTY(int  count READ count NOTIFY countChanged)
    Q_PROPERTY(bool dirty READ dirty WRITE setDirty NOTIFY dirtyChanged)

    /// The object at @p index, or null when the index is outside the list.
    Q_INVOKABLE QObject* get(int index);

    int  count() const;
    bool dirty() const { return _dirty; }
    void setDirty(bool dirty);

    /// Appending is insert(count(), object).
    void insert(int i, QObject* object);
    void insert(int i, QList<QObject*> objects);

    /// Removes the entry at @p i and returns it without deleting it.
    QObject* takeAt(int i);
    /// takeAt() of the first entry equal to @p object.
    QObject* removeOne(QObject* object);

    /// Empties the list; objects are neither deleted nor disconnected.
    void clear();
    /// Schedules every held object for deletion and empties the list.
    void clearAndDeleteAll();

    /// Replaces the whole list in one reset and returns the old list. No ownership or dirty
    /// bookkeeping happens for the swapped objects.
    QList<QObject*> swapContents(QList<QObject*> newlist);

    /// Open and close an external reset, under which clear() and swapContents() do not reset
    /// the model on their own. A single flag: resets do not nest.
    void beginReset();
    void endReset();

    template<class T>
    T value(int index) const
    {
        Q_ASSERT(index >= 0 && index < _objectList.count());
        return qobject_cast<T>(_objectList[index]);
    }

    // QAbstractListModel
    int                    rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant               data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool                   setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool                   insertRows(int position, int rows, const QModelIndex& index = QModelIndex()) override;
    bool                   removeRows(int position, int rows, const QModelIndex& index = QModelIndex()) override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged(int count);
    void dirtyChanged(bool dirtyChanged);

private slots:
    void _childDirtyChanged(bool dirty);

private:
    static const int ObjectRole;
    static const int TextRole;

    void _connectDirty(QObject* object);
    void _disconnectDirty(QObject* object);
    void _markDirty();

    QList<QObject*> _objectList;
    QMultiHash<QObject*, QMetaObject::Connection> _dirtyConnections;
    bool            _dirty              = false;
    bool            _externalBeginReset = false;
};
