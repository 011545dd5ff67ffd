/*
 * Sends a single guided-mode target to the vehicle, builds and uploads a shortened mission that
 * resumes partway, and tracks which mission item the vehicle is on. The two sending methods return
 * early while a transaction is in progress. The resume path copies items out of _missionItems,
 * trims and renumbers the copies, then hands them to the write machinery through
 * _writeMissionItems. Independently of that, incoming messages update the current index, and a
 * heartbeat in the mission flight mode promotes a cached index to the last current one.
 */
#include "MissionManager.h"

#include "FirmwarePlugin.h"
#include "MissionCommandTree.h"
#include "MissionCommandUIInfo.h"
#include "MissionItem.h"
#include "Vehicle.h"
#include "VehicleUserFeedback.h"
#include "VyrLoggingCategory.h"
#include "VyrMAVLink.h"

#include <cmath>

VYR_LOGGING_CATEGORY(MissionManagerLog, "MissionManagerLog")

namespace {

/// Commands before the resume point that a resume mission keeps: the camera, gimbal, fence and
/// speed state they set is still in force at the resume point.
const QList<int> kResumeKeepCommands = {
    MAV_CMD_DO_CONTROL_VIDEO, MAV_CMD_DO_SET_ROI, MAV_CMD_DO_DIGICAM_CONFIGURE, MAV_CMD_DO_DIGICAM_CONTROL,
    MAV_CMD_DO_MOUNT_CONFIGURE, MAV_CMD_DO_MOUNT_CONTROL, MAV_CMD_DO_SET_CAM_TRIGG_DIST, MAV_CMD_DO_FENCE_ENABLE,
    MAV_CMD_IMAGE_START_CAPTURE, MAV_CMD_IMAGE_STOP_CAPTURE, MAV_CMD_VIDEO_START_CAPTURE, MAV_CMD_VIDEO_STOP_CAPTURE,
    MAV_CMD_DO_CHANGE_SPEED, MAV_CMD_SET_CAMERA_MODE,
};

} // namespace

MissionManager::MissionManager(Vehicle* vehicle)
    : PlanManager(vehicle, MAV_MISSION_TYPE_MISSION)
{
    connect(_vehicle, &Vehicle::mavlinkMessageReceived, this, &MissionManager::_mavlinkMessageReceived);
}

MissionManager::~MissionManager() = default;

// Claims the transaction before sending, so that a second call is refused until this one ends. The
// altitude goes out in a relative frame, so gotoCoord.altitude() must be a height above home, not
// above sea level.
void MissionManager::writeArduPilotGuidedMissionItem(const QGeoCoordinate& gotoCoord)
{
    if (inProgress()) {
        qCDebug(MissionManagerLog) << "writeArduPilotGuidedMissionItem called while transaction in progress";
        return;
    }

    // No change signal here: it follows once the item is out.
    _transactionInProgress = TransactionWrite;
    _connectToMavlink();

    const uint8_t targetComponent = static_cast<uint8_t>(_vehicle->defaultComponentId());
    _sendMessage("writeArduPilotGuidedMissionItem", [&](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* message) {
        mavlink_msg_mission_item_pack_chan(systemId, componentId, channel, message, static_cast<uint8_t>(_vehicle->id()),
                                           targetComponent, 0 /* seq */, MAV_FRAME_GLOBAL_RELATIVE_ALT, MAV_CMD_NAV_WAYPOINT,
                                           2 /* current: guided mode */, 1 /* autocontinue */, 0, 0, 0, 0,
                                           static_cast<float>(gotoCoord.latitude()), static_cast<float>(gotoCoord.longitude()),
                                           static_cast<float>(gotoCoord.altitude()), MAV_MISSION_TYPE_MISSION);
    });

    _startAckTimeout(AckGuidedModeItem);
    emit inProgressChanged(true);
}

// Works on copies throughout and leaves _missionItems as it was. An offline vehicle, a running
// transaction, a jump command or an empty mission ends the call before anything is built.
void MissionManager::generateResumeMission(int resumeIndex)
{
    if (_vehicle->isOfflineEditingVehicle()) {
        return;
    }
    if (inProgress()) {
        qCDebug(MissionManagerLog) << "generateResumeMission called while transaction in progress";
        return;
    }

    // A jump names its target by sequence number, and the renumbering below would make that number
    // point at another item.
    for (const MissionItem* item : qAsConst(_missionItems)) {
        if (item->command() == MAV_CMD_DO_JUMP) {
            VehicleUserFeedback::instance()->showAppMessage(tr("Unable to generate resume mission due to MAV_CMD_DO_JUMP command."));
            return;
        }
    }

    if (_missionItems.isEmpty()) {
        // Nothing to resume: an index into an empty list is no index at all.
        qCWarning(MissionManagerLog) << "generateResumeMission called without a mission, index" << resumeIndex;
        return;
    }

    // Without a tree, or without info for a command, an item counts as not flying to a coordinate.
    // If that holds for all candidates, the resume point falls back to 0 and the whole mission is
    // sent.
    MissionCommandTree* tree = _missionCommandTree;
    const VyrMAVLink::VehicleClass_t vehicleClass = VyrMAVLink::vehicleClass(static_cast<MAV_TYPE>(_vehicle->vehicleType()));
    auto uiInfoOf = [&](const MissionItem* item) -> const MissionCommandUIInfo* {
        return tree ? tree->getUIInfo(_vehicle, vehicleClass, item->command()) : nullptr;
    };
    auto fliesToCoordinate = [&](int index) {
        const MissionCommandUIInfo* uiInfo = uiInfoOf(_missionItems[index]);
        return uiInfo && uiInfo->specifiesCoordinate() && !uiInfo->isStandaloneCoordinate();
    };

    // Clamps the request to the list: with 10 items, -1 becomes 0 and 12 becomes 9.
    int index = qMax(0, qMin(resumeIndex, _missionItems.count() - 1));

    // Resume at an item that flies to a coordinate, at or before the one asked for.
    int resumePoint = index;
    // For index 6 with a camera command at 6 and 5 and a waypoint at 4, the search settles on 4.
    // If it finds none, 0 stands and nothing is cut.
    if (!fliesToCoordinate(index)) {
        resumePoint = 0;
        for (int i = index - 1; i >= 1; i--) {
            if (fliesToCoordinate(i)) {
                resumePoint = i;
                break;
            }
        }
    }

    const bool addHomePosition = _vehicle->firmwarePlugin()->sendHomePositionToVehicle();

    QList<MissionItem*> resumeMission;
    int prefixCommandCount = 0;
    for (int i = 0; i < _missionItems.count(); i++) {
        const MissionItem* oldItem = _missionItems[i];
        const MissionCommandUIInfo* uiInfo = uiInfoOf(oldItem);
        // Example: home is sent, the resume point is 5 of 8 items, 1 is a takeoff, 3 a speed
        // change, 2 and 4 are waypoints. Items 0, 1, 3, 5, 6 and 7 are kept, and the prefix count
        // is 3.
        if ((i == 0 && addHomePosition) || i >= resumePoint || kResumeKeepCommands.contains(oldItem->command())
            || (uiInfo && uiInfo->isTakeoffCommand())) {
            if (i < resumePoint) {
                prefixCommandCount++;
            }
            // The manager is the parent of each copy, and the copy's current flag is cleared
            // because exactly one item is marked again further down.
            MissionItem* newItem = new MissionItem(*oldItem, this);
            newItem->setIsCurrentItem(false);
            resumeMission.append(newItem);
        }
    }
    prefixCommandCount = qMax(0, qMin(prefixCommandCount, resumeMission.count()));

    // Drop prefix commands whose state a later one overrides.
    bool foundROI = false;
    bool foundCameraSetMode = false;
    bool foundCameraStartStop = false;
    // Runs backwards so the last command of each kind is met first and survives. It also keeps
    // removal simple: taking out item i shifts only items already visited. Items from the resume
    // point on are not touched.
    for (int i = prefixCommandCount - 1; i >= 0; i--) {
        MissionItem* item = resumeMission[i];
        bool remove = false;
        switch (item->command()) {
        case MAV_CMD_DO_SET_ROI:
            remove = foundROI;
            foundROI = true;
            break;
        case MAV_CMD_SET_CAMERA_MODE:
            remove = foundCameraSetMode;
            foundCameraSetMode = true;
            break;
        case MAV_CMD_IMAGE_START_CAPTURE:
            if (item->param3() != 0) {
                // A fixed number of photos was taken there already (NaN included).
                remove = true;
                // Leaves before the shared flag is set, so a dropped fixed-count capture does not
                // displace an earlier camera command.
                break;
            }
            // A capture with a count of 0 shares one flag with the four commands below, so only
            // the last of the five kinds stays in the prefix.
            Q_FALLTHROUGH();
        case MAV_CMD_DO_SET_CAM_TRIGG_DIST:
        case MAV_CMD_IMAGE_STOP_CAPTURE:
        case MAV_CMD_VIDEO_START_CAPTURE:
        case MAV_CMD_VIDEO_STOP_CAPTURE:
            remove = foundCameraStartStop;
            foundCameraStartStop = true;
            break;
        default:
            break;
        }
        if (remove) {
            delete resumeMission.takeAt(i);
        }
    }

    // The copies come from scattered positions, so they are numbered again from 0 without gaps.
    for (int i = 0; i < resumeMission.count(); i++) {
        resumeMission[i]->setSequenceNumber(i);
    }

    // With a home position, item 0 is home and the flight starts at item 1.
    const int currentIndex = addHomePosition ? 1 : 0;
    if (currentIndex < resumeMission.count()) {
        resumeMission[currentIndex]->setIsCurrentItem(true);
    }

    qCDebug(MissionManagerLog) << "generateResumeMission resumePoint:count" << resumePoint << resumeMission.count();

    // The old write list must be cleared before the assignment; clearing afterwards would delete
    // the new copies.
    _clearAndDeleteWriteMissionItems();
    _writeMissionItems = resumeMission;
    _resumeMission = true;
    _writeMissionItemsWorker();
}

void MissionManager::_mavlinkMessageReceived(const mavlink_message_t& message)
{
    switch (message.msgid) {
    case MAVLINK_MSG_ID_MISSION_CURRENT: {
        mavlink_mission_current_t missionCurrent;
        mavlink_msg_mission_current_decode(&message, &missionCurrent);
        _updateMissionIndex(missionCurrent.seq);
        break;
    }
    case MAVLINK_MSG_ID_HIGH_LATENCY: {
        mavlink_high_latency_t highLatency;
        mavlink_msg_high_latency_decode(&message, &highLatency);
        _updateMissionIndex(highLatency.wp_num);
        break;
    }
    case MAVLINK_MSG_ID_HIGH_LATENCY2: {
        mavlink_high_latency2_t highLatency2;
        mavlink_msg_high_latency2_decode(&message, &highLatency2);
        _updateMissionIndex(highLatency2.wp_num);
        break;
    }
    case MAVLINK_MSG_ID_HEARTBEAT:
        _handleHeartbeat(message);
        break;
    default:
        break;
    }
}

// The current index follows each report at once, while the last current index waits for a
// heartbeat. With a last index of 3, a report of 4 signals the current index and caches 4;
// _lastCurrentIndex stays 3 for now.
void MissionManager::_updateMissionIndex(int index)
{
    if (index != _currentMissionIndex) {
        qCDebug(MissionManagerLog) << "_updateMissionIndex currentIndex:" << index;
        _currentMissionIndex = index;
        emit currentIndexChanged(_currentMissionIndex);
    }

    if (_currentMissionIndex != _lastCurrentIndex && _cachedLastCurrentIndex != _currentMissionIndex) {
        // Becomes the last current index once a heartbeat shows the mission flight mode.
        qCDebug(MissionManagerLog) << "_updateMissionIndex caching _lastCurrentIndex for possible update:" << _currentMissionIndex;
        _cachedLastCurrentIndex = _currentMissionIndex;
    }
}

void MissionManager::_handleHeartbeat(const mavlink_message_t& /*message*/)
{
    // A cached value of -1 means nothing is waiting. Resetting it after the promotion keeps later
    // heartbeats from signalling the same index again.
    if (_cachedLastCurrentIndex != -1 && _vehicle->flightMode() == _vehicle->firmwarePlugin()->missionFlightMode()) {
        qCDebug(MissionManagerLog) << "_handleHeartbeat updating lastCurrentIndex from cached value:" << _cachedLastCurrentIndex;
        _lastCurrentIndex = _cachedLastCurrentIndex;
        _cachedLastCurrentIndex = -1;
        emit lastCurrentIndexChanged(_lastCurrentIndex);
    }
}
