/*
 * Accepts a rally point section without checking it, so loading never fails, and signals a dirty
 * change only when the flag really flips.
 */
#include "PlanMissionElement.h"

#include <QDebug>

bool NullRallyPointElement::load(const QJsonObject& json, QString& errorString)
{
    errorString.clear();
    _held.load(json);
    emit containsItemsChanged(containsItems());
    return true;
}

void NullRallyPointElement::removeAll()
{
    _held.clear();
    emit containsItemsChanged(false);
}

void NullRallyPointElement::setDirty(bool dirty)
{
    if (dirty != _dirty) {
        _dirty = dirty;
        emit dirtyChanged(dirty);
    }
}
