#include "MissionController.h"

#include "PlanMasterController.h"

MissionController::MissionController(PlanMasterController* masterController)
    : PlanMissionElement(masterController, masterController)
{
}

void MissionController::setPlannedHomePosition(const QGeoCoordinate& plannedHomePosition)
{
    if (plannedHomePosition != _plannedHomePosition) {
        _plannedHomePosition = plannedHomePosition;
        emit plannedHomePositionChanged(_plannedHomePosition);
    }
}

void MissionController::setGlobalAltitudeMode(TarvelinQmlGlobal::AltMode altMode)
{
    if (altMode != _globalAltitudeMode) {
        _globalAltitudeMode = altMode;
        emit globalAltitudeModeChanged();
    }
}

TarvelinQmlGlobal::AltMode MissionController::globalAltitudeModeDefault() const
{
    return _globalAltitudeMode == TarvelinQmlGlobal::AltitudeModeMixed ? TarvelinQmlGlobal::AltitudeModeRelative
                                                                       : _globalAltitudeMode;
}

void MissionController::setVisualItems(QmlObjectListModel* visualItems)
{
    _visualItems = visualItems;
    emit visualItemsChanged();
}

bool MissionController::load(const QJsonObject& json, QString& errorString)
{
    errorString.clear();
    _held.load(json);
    emit containsItemsChanged(containsItems());
    return true;
}

void MissionController::removeAll()
{
    _held.clear();
    emit containsItemsChanged(false);
    setDirty(true);
}

void MissionController::setDirty(bool dirty)
{
    if (dirty != _dirty) {
        _dirty = dirty;
        emit dirtyChanged(dirty);
    }
}

void MissionController::loadFromVehicle()
{
    qCWarning(PlanMasterControllerLog) << "Mission download is not available in this build";
}

void MissionController::sendToVehicle()
{
    qCWarning(PlanMasterControllerLog) << "Mission upload is not available in this build";
}

void MissionController::removeAllFromVehicle()
{
    qCWarning(PlanMasterControllerLog) << "Mission removal is not available in this build";
}

bool MissionController::loadJsonFile(QFile& /*file*/, QString& errorString)
{
    errorString = tr("Mission files are not supported in this build");
    return false;
}

bool MissionController::loadTextFile(QTextStream& /*stream*/, QString& errorString)
{
    errorString = tr("Mission files are not supported in this build");
    return false;
}
