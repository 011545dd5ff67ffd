#include "PlanMissionElement.h"

#include <QDebug>

bool NullMissionElement::load(const QJsonObject& json, QString& errorString)
{
    errorString.clear();
    _held.load(json);
    emit containsItemsChanged(containsItems());
    return true;
}

void NullMissionElement::removeAll()
{
    _held.clear();
    emit containsItemsChanged(false);
    setDirty(true);
}

void NullMissionElement::setDirty(bool dirty)
{
    if (dirty != _dirty) {
        _dirty = dirty;
        emit dirtyChanged(dirty);
    }
}

void NullMissionElement::loadFromVehicle()
{
    qCWarning(PlanMasterControllerLog) << "Mission download is not available in this build";
}

void NullMissionElement::sendToVehicle()
{
    qCWarning(PlanMasterControllerLog) << "Mission upload is not available in this build";
}

void NullMissionElement::removeAllFromVehicle()
{
    qCWarning(PlanMasterControllerLog) << "Mission removal is not available in this build";
}

bool NullMissionElement::loadJsonFile(QFile& /*file*/, QString& errorString)
{
    errorString = tr("Mission files are not supported in this build");
    return false;
}

bool NullMissionElement::loadTextFile(QTextStream& /*stream*/, QString& errorString)
{
    errorString = tr("Mission files are not supported in this build");
    return false;
}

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
