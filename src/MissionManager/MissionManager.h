#pragma once

#include "PlanManager.h"

#include <QGeoCoordinate>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(MissionManagerLog)

/// The vehicle's mission transfer. Beyond the transactions of its base it follows the vehicle's
/// current mission item (and the last one flown in the mission flight mode, from which an
/// interrupted mission can be resumed), builds and uploads resume missions, and sends the
/// ArduPilot guided go-to item.
class MissionManager : public PlanManager
{
    Q_OBJECT

public:
    explicit MissionManager(Vehicle* vehicle);
    ~MissionManager() override;

    /// Sends the guided go-to item (one MISSION_ITEM with current 2); the coordinate's altitude
    /// is the altitude sent.
    void writeArduPilotGuidedMissionItem(const QGeoCoordinate& gotoCoord);

    /// Uploads a shortened copy of the vehicle's mission that starts again at the item
    /// resumeIndex of missionItems(), keeping the camera, gimbal, speed and takeoff commands in
    /// force there. Ends with sendComplete and then resumeMissionReady or resumeMissionUploadFail.
    void generateResumeMission(int resumeIndex);

private slots:
    void _mavlinkMessageReceived(const mavlink_message_t& message);

private:
    void _updateMissionIndex(int index);
    void _handleHeartbeat(const mavlink_message_t& message);

    int _cachedLastCurrentIndex = -1;
};
