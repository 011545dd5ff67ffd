#include "RallyPointManager.h"

#include "MissionItem.h"
#include "Vehicle.h"
#include "VyrLoggingCategory.h"

VYR_LOGGING_CATEGORY(RallyPointManagerLog, "RallyPointManagerLog")

RallyPointManager::RallyPointManager(Vehicle* vehicle)
    : PlanManager(vehicle, MAV_MISSION_TYPE_RALLY)
{
    connect(this, &PlanManager::inProgressChanged,          this, &RallyPointManager::inProgressChanged);
    connect(this, &PlanManager::error,                      this, &RallyPointManager::error);
    connect(this, &PlanManager::removeAllComplete,          this, &RallyPointManager::_removeAllComplete);
    connect(this, &PlanManager::sendComplete,               this, &RallyPointManager::_sendComplete);
    connect(this, &PlanManager::newMissionItemsAvailable,   this, &RallyPointManager::_planManagerLoadComplete);
}

RallyPointManager::~RallyPointManager() = default;

void RallyPointManager::sendToVehicle(const QList<QGeoCoordinate>& rgPoints)
{
    if (inProgress() || _vehicle->isOfflineEditingVehicle()) {
        // The base would refuse the write. The upload in progress keeps its points, and the
        // caller still gets its completion, as a failure, once control returns to the loop.
        qCWarning(RallyPointManagerLog) << "sendToVehicle refused: offline vehicle or transfer in progress";
        QMetaObject::invokeMethod(this, [this] { emit sendComplete(true); }, Qt::QueuedConnection);
        return;
    }

    _rgSendPoints = rgPoints;

    QList<MissionItem*> rallyItems;
    for (const QGeoCoordinate& point : rgPoints) {
        rallyItems.append(new MissionItem(0, MAV_CMD_NAV_RALLY_POINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, 0,
                                          point.latitude(), point.longitude(), point.altitude(), false, false, this));
    }
    writeMissionItems(rallyItems);
}

void RallyPointManager::removeAll()
{
    if (inProgress()) {
        // The base refuses: the vehicle keeps its points, and so does this manager.
        return;
    }
    // The points are emptied once the vehicle confirms the clear (_removeAllComplete).
    PlanManager::removeAll();
}

void RallyPointManager::_sendComplete(bool error)
{
    // A failed upload leaves the vehicle with what it held before.
    if (!error) {
        _rgPoints = _rgSendPoints;
    }
    _rgSendPoints.clear();
    emit sendComplete(error);
}

void RallyPointManager::_planManagerLoadComplete(bool /*removeAllRequested*/)
{
    _rgPoints.clear();

    const QList<MissionItem*>& rallyItems = missionItems();
    for (const MissionItem* item : rallyItems) {
        if (item->command() == MAV_CMD_NAV_RALLY_POINT) {
            _rgPoints.append(QGeoCoordinate(item->param5(), item->param6(), item->param7()));
        } else {
            // Skip it; the rally points that follow are still read.
            qCWarning(RallyPointManagerLog) << QStringLiteral("RallyPointManager load: Unsupported command %1").arg(item->command());
        }
    }

    emit loadComplete();
}

void RallyPointManager::_removeAllComplete(bool error)
{
    if (!error) {
        _rgPoints.clear();
    }
    emit removeAllComplete(error);
}
