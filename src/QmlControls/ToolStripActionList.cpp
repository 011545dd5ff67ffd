/*
 * Lets QML fill and read a list of objects through static callbacks, which find their instance
 * through the data pointer that model() sets to this. Appending and clearing emit modelChanged
 * once the list has changed.
 */
#include "ToolStripActionList.h"

ToolStripActionList::ToolStripActionList(QObject* parent)
    : QObject(parent)
{
}

QQmlListProperty<QObject> ToolStripActionList::model()
{
    return QQmlListProperty<QObject>(this, this, &ToolStripActionList::_append, &ToolStripActionList::_count,
                                     &ToolStripActionList::_at, &ToolStripActionList::_clear);
}

void ToolStripActionList::_append(QQmlListProperty<QObject>* list, QObject* object)
{
    auto* self = static_cast<ToolStripActionList*>(list->data);
    self->_objects.append(object);
    emit self->modelChanged();
}

int ToolStripActionList::_count(QQmlListProperty<QObject>* list)
{
    return static_cast<ToolStripActionList*>(list->data)->_objects.count();
}

QObject* ToolStripActionList::_at(QQmlListProperty<QObject>* list, int index)
{
    // value() answers an index outside the list with nullptr, where at() would assert.
    return static_cast<ToolStripActionList*>(list->data)->_objects.value(index, nullptr);
}

void ToolStripActionList::_clear(QQmlListProperty<QObject>* list)
{
    auto* self = static_cast<ToolStripActionList*>(list->data);
    // Drops the pointers only; the objects themselves are not deleted.
    self->_objects.clear();
    emit self->modelChanged();
}
