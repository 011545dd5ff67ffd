/*
 * Keeps an ordered list of QObject pointers and presents it to Qt views and QML as a flat model
 * with an object role and a text role. Insertion and takeAt announce the exact rows that change
 * and then mark the list dirty, while clear and swapContents announce a whole-model reset and
 * leave the dirty flag as it is. Items that implement VyrDirtyItem are connected on insertion, so
 * their changes reach the list's own flag. A caller can bracket bulk changes with beginReset and
 * endReset, and clear and swapContents then leave the announcement to that bracket. Removing an
 * entry hands back the pointer; only clearAndDeleteAll schedules objects for deletion.
 */
#include "QmlObjectListModel.h"

#include <QDebug>
#include <QQmlEngine>

const int QmlObjectListModel::ObjectRole = Qt::UserRole;
const int QmlObjectListModel::TextRole   = Qt::UserRole + 1;

QmlObjectListModel::QmlObjectListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

QmlObjectListModel::~QmlObjectListModel() = default;

QObject* QmlObjectListModel::get(int index)
{
    // A null result can mean a bad index or a null entry, since insertion accepts null pointers.
    if (index < 0 || index >= _objectList.count()) {
        return nullptr;
    }
    return _objectList[index];
}

int QmlObjectListModel::count() const
{
    return rowCount();
}

int QmlObjectListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: rows have no children of their own.
    if (parent.isValid()) {
        return 0;
    }
    return _objectList.count();
}

QVariant QmlObjectListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= _objectList.count()) {
        return QVariant();
    }
    QObject* object = _objectList[index.row()];
    if (role == ObjectRole) {
        return QVariant::fromValue(object);
    }
    if (role == TextRole) {
        // A null entry yields an empty string, so delegates still get a valid text value.
        return QVariant::fromValue(object ? object->objectName() : QString());
    }
    return QVariant();
}

bool QmlObjectListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only ObjectRole is writable; the text role is derived from the object's name.
    if (!index.isValid() || index.model() != this || role != ObjectRole
        || index.row() < 0 || index.row() >= _objectList.count()) {
        return false;
    }
    // A variant that holds no QObject pointer converts to null, and that null is stored in the
    // row.
    _objectList.replace(index.row(), value.value<QObject*>());
    emit dataChanged(index, index);
    return true;
}

QHash<int, QByteArray> QmlObjectListModel::roleNames() const
{
    return {
        { ObjectRole, "object" },
        { TextRole,   "text" },
    };
}

bool QmlObjectListModel::insertRows(int position, int rows, const QModelIndex& parent)
{
    Q_UNUSED(parent)
    if (position < 0 || position > _objectList.count() + 1) {
        qWarning() << "Invalid position position:count" << position << _objectList.count();
    }
    // The rows are already in the list: announce them where they really are.
    position = qBound(0, position, qMax(0, _objectList.count() - rows));
    if (rows > 0) {
        beginInsertRows(QModelIndex(), position, position + rows - 1);
        endInsertRows();
    }
    emit countChanged(count());
    return true;
}

bool QmlObjectListModel::removeRows(int position, int rows, const QModelIndex& parent)
{
    Q_UNUSED(parent)
    if (position < 0 || position >= _objectList.count()) {
        qWarning() << "Invalid position position:count" << position << _objectList.count();
    } else if (position + rows > _objectList.count()) {
        qWarning() << "Invalid rows position:rows:count" << position << rows << _objectList.count();
    }
    // Only the entries that exist are announced and removed.
    const int first = position;
    // The range is cut at the end of the list: with 5 entries, position 3 and rows 4, last is
    // min(7, 5) - 1 = 4, so rows 3 and 4 go.
    const int last  = qMin(position + rows, _objectList.count()) - 1;
    if (first >= 0 && rows > 0 && first <= last) {
        beginRemoveRows(QModelIndex(), first, last);
        for (int row = first; row <= last; row++) {
            // Each removal shifts the later entries down, so the next one to remove is again at
            // first.
            _objectList.removeAt(first);
        }
        endRemoveRows();
    }
    emit countChanged(count());
    return true;
}

void QmlObjectListModel::_connectDirty(QObject* object)
{
    // Objects without the VyrDirtyItem interface stay in the list but never affect its dirty flag.
    if (auto* item = dynamic_cast<VyrDirtyItem*>(object)) {
        _dirtyConnections.insert(object, item->connectDirtyChanged(this, [this](bool dirty) { _childDirtyChanged(dirty); }));
    }
}

void QmlObjectListModel::_disconnectDirty(QObject* object)
{
    // One connection per time the object was added.
    auto it = _dirtyConnections.find(object);
    if (it != _dirtyConnections.end()) {
        disconnect(it.value());
        _dirtyConnections.erase(it);
    }
}

void QmlObjectListModel::_markDirty()
{
    // Signals only on the change from clean to dirty, so repeated edits of a dirty list stay
    // silent.
    if (!_dirty) {
        _dirty = true;
        emit dirtyChanged(_dirty);
    }
}

void QmlObjectListModel::insert(int i, QObject* object)
{
    if (i < 0 || i > _objectList.count()) {
        qWarning() << "Invalid index index:count" << i << _objectList.count();
    }
    if (object) {
        // Without explicit C++ ownership, the QML engine could garbage-collect a parentless object
        // that it received from an invokable call while the list still points to it.
        QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
        _connectDirty(object);
    }
    // An index out of range is clamped, not refused: 9 in a list of 4 appends at row 4, and a
    // negative index inserts at row 0.
    i = qBound(0, i, _objectList.count());
    // Views are told before the rows appear and after they are in place, as Qt's model
    // contract requires.
    beginInsertRows(QModelIndex(), i, i);
    _objectList.insert(i, object);
    endInsertRows();
    emit countChanged(count());
    _markDirty();
}

void QmlObjectListModel::insert(int i, QList<QObject*> objects)
{
    if (i < 0 || i > _objectList.count()) {
        qWarning() << "Invalid index index:count" << i << _objectList.count();
    }
    i = qBound(0, i, _objectList.count());
    if (!objects.isEmpty()) {
        // The announced range is inclusive: 3 objects at row 2 become rows 2 to 4. An empty list
        // has no such range, so it skips the begin/end pair.
        beginInsertRows(QModelIndex(), i, i + objects.count() - 1);
    }
    int j = i;
    for (QObject* object : objects) {
        if (object) {
            QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
            _connectDirty(object);
        }
        // Advancing j with each insertion keeps the objects in their given order.
        _objectList.insert(j, object);
        j++;
    }
    if (!objects.isEmpty()) {
        endInsertRows();
    }
    emit countChanged(count());
    _markDirty();
}

QObject* QmlObjectListModel::takeAt(int i)
{
    if (i < 0 || i >= _objectList.count()) {
        // Nothing to take: callers only pass positions inside the list.
        qWarning() << "QmlObjectListModel::takeAt invalid index index:count" << i << _objectList.count();
        return nullptr;
    }
    // The pointer is read first because removeRows drops it from the list. The object itself is
    // not deleted, so the caller decides what happens to it.
    QObject* removedObject = _objectList[i];
    _disconnectDirty(removedObject);
    removeRows(i, 1);
    _markDirty();
    return removedObject;
}

QObject* QmlObjectListModel::removeOne(QObject* object)
{
    if (!object) {
        return nullptr;
    }
    // When the same object was added more than once, only its first occurrence is taken.
    const int index = _objectList.indexOf(object);
    if (index < 0) {
        return nullptr;
    }
    return takeAt(index);
}

void QmlObjectListModel::clear()
{
    // Between beginReset and endReset the model is already in a reset, which covers this change
    // too.
    if (!_externalBeginReset) {
        beginResetModel();
    }
    _objectList.clear();
    if (!_externalBeginReset) {
        endResetModel();
        emit countChanged(count());
    }
}

void QmlObjectListModel::clearAndDeleteAll()
{
    beginResetModel();
    for (QObject* object : qAsConst(_objectList)) {
        if (object) {
            // Deferred deletion keeps the objects alive until control returns to the event loop,
            // so code still running with a pointer to one does not lose it midway.
            object->deleteLater();
        }
    }
    clear();
    endResetModel();
}

QList<QObject*> QmlObjectListModel::swapContents(QList<QObject*> newlist)
{
    // Keeps the previous entries for the return value before the assignment replaces them; none of
    // the objects are deleted.
    QList<QObject*> oldlist(_objectList);
    if (!_externalBeginReset) {
        beginResetModel();
    }
    _objectList = newlist;
    if (!_externalBeginReset) {
        endResetModel();
        emit countChanged(count());
    }
    return oldlist;
}

void QmlObjectListModel::beginReset()
{
    if (_externalBeginReset) {
        qWarning() << "QmlObjectListModel::beginReset already set";
    }
    // While this flag is set, clear and swapContents change the list without announcing a reset of
    // their own.
    _externalBeginReset = true;
    beginResetModel();
}

void QmlObjectListModel::endReset()
{
    if (!_externalBeginReset) {
        qWarning() << "QmlObjectListModel::endReset begin not set";
    }
    _externalBeginReset = false;
    endResetModel();
}

void QmlObjectListModel::setDirty(bool dirty)
{
    if (_dirty == dirty) {
        return;
    }
    _dirty = dirty;
    if (!dirty) {
        // Cleaning the list also cleans its items, but marking it dirty leaves them untouched.
        for (QObject* object : qAsConst(_objectList)) {
            if (auto* item = dynamic_cast<VyrDirtyItem*>(object)) {
                item->clearDirty();
            }
        }
    }
    emit dirtyChanged(_dirty);
}

void QmlObjectListModel::_childDirtyChanged(bool dirty)
{
    // A child can make the list dirty but never clean: if the list is dirty and a child reports
    // false, the flag stays true and true is signalled again. Only setDirty(false) clears it.
    _dirty |= dirty;
    emit dirtyChanged(_dirty);
}
