/*
 * Turns gimbal angles, a camera mode and a camera action into mission items, and rebuilds those
 * settings from such items. Writing goes through appendSectionItems, which draws sequence numbers
 * from the caller's counter and has to agree with itemCount. Reading goes through scanForSection,
 * which tries the private matchers at one index; a match takes its items out of the list and
 * stores their values in the flags and Facts. Writers and matchers mirror each other parameter by
 * parameter, so a change to one side needs the same change on the other. Changes to flags and
 * Facts return through slots that keep the dirty state, the item count and the specified state
 * current.
 */
#include "CameraSection.h"

#include "FactMetaData.h"
#include "FirmwarePlugin.h"
#include "MissionItem.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "SimpleMissionItem.h"
#include "Vehicle.h"
#include "VyrLoggingCategory.h"

#include <limits>

VYR_LOGGING_CATEGORY(CameraSectionLog, "CameraSectionLog")

QMap<QString, FactMetaData*> CameraSection::_metaDataMap;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Held as a double because it is written to and compared with param7, which is a double like the
// other command parameters.
constexpr double kMountModeMavlinkTargeting = MAV_MOUNT_MODE_MAVLINK_TARGETING;

/// The mission item of the simple item at index, or null for any other kind of item.
MissionItem* simpleMissionItemAt(QmlObjectListModel* visualItems, int index)
{
    // The range check lets matchers look one past their own item: scanStopTakingPhotos asks for
    // scanIndex + 1, which equals count() when the list ends there, and gets null.
    if (index < 0 || index >= visualItems->count()) {
        return nullptr;
    }
    // The typed lookup gives null for a visual item of another class, such as a complex item, so a
    // scan stops there. The returned pointer refers to a member of the simple item and is valid
    // only as long as that item lives.
    SimpleMissionItem* item = visualItems->value<SimpleMissionItem*>(index);
    return item ? &item->missionItem() : nullptr;
}

// Takes out count consecutive items starting at index. The index stays the same in the loop
// because the list closes up after each takeAt: with index 4 and count 2, the items that were at 4
// and 5 go. The caller must have checked that they exist.
void removeItemsAt(QmlObjectListModel* visualItems, int index, int count)
{
    for (int i = 0; i < count; i++) {
        // Deletion waits for the event loop, so a MissionItem pointer that a matcher still holds
        // does not dangle during the scan.
        visualItems->takeAt(index)->deleteLater();
    }
}

} // namespace

CameraSection::CameraSection(PlanMasterController* masterController, QObject* parent)
    : Section(masterController, parent)
    , _gimbalYawFact                    (0, QString::fromLatin1(gimbalYawName),                     FactMetaData::valueTypeDouble, this)
    , _gimbalPitchFact                  (0, QString::fromLatin1(gimbalPitchName),                   FactMetaData::valueTypeDouble, this)
    , _cameraActionFact                 (0, QString::fromLatin1(cameraActionName),                  FactMetaData::valueTypeUint32, this)
    , _cameraPhotoIntervalDistanceFact  (0, QString::fromLatin1(cameraPhotoIntervalDistanceName),   FactMetaData::valueTypeDouble, this)
    , _cameraPhotoIntervalTimeFact      (0, QString::fromLatin1(cameraPhotoIntervalTimeName),       FactMetaData::valueTypeUint32, this)
    , _cameraModeFact                   (0, QString::fromLatin1(cameraModeName),                    FactMetaData::valueTypeUint32, this)
{
    // The map is static and shared by the sections: the first constructor fills it and later ones
    // reuse it. If the load yields nothing, the next constructor tries again.
    if (_metaDataMap.isEmpty()) {
        _metaDataMap = FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/CameraSection.FactMetaData.json"), nullptr);
    }

    Fact* const facts[] = { &_gimbalPitchFact, &_gimbalYawFact, &_cameraActionFact,
                            &_cameraPhotoIntervalDistanceFact, &_cameraPhotoIntervalTimeFact, &_cameraModeFact };
    for (Fact* fact : facts) {
        // Metadata is looked up by the Fact's name, so the name constants in the header must equal
        // the names in the JSON file. A Fact without an entry simply keeps no metadata from here
        // and is passed over for its default below.
        if (FactMetaData* metaData = _metaDataMap.value(fact->name())) {
            fact->setMetaData(metaData);
        }
    }
    // Defaults are set before the connections are made, so constructing a section neither marks it
    // dirty nor emits its change signals.
    for (Fact* fact : facts) {
        if (fact->metaData() && fact->metaData()->defaultValueAvailable()) {
            fact->setRawValue(fact->rawDefaultValue());
        }
    }

    // These three inputs decide how many commands the section writes, so they go through
    // _specifyChanged, which also refreshes the item count and the specified state. The angles,
    // intervals and mode value change only the content of a command.
    connect(this,               &CameraSection::specifyGimbalChanged,       this, &CameraSection::_specifyChanged);
    connect(this,               &CameraSection::specifyCameraModeChanged,   this, &CameraSection::_specifyChanged);
    connect(&_cameraActionFact, &Fact::valueChanged,                        this, &CameraSection::_cameraActionChanged);

    // The gimbal angles are written only while the gimbal is specified, so editing them otherwise
    // leaves the section's dirty state alone.
    connect(&_gimbalPitchFact,  &Fact::valueChanged,                        this, &CameraSection::_dirtyIfSpecified);
    connect(&_gimbalYawFact,    &Fact::valueChanged,                        this, &CameraSection::_dirtyIfSpecified);

    connect(&_cameraPhotoIntervalDistanceFact,  &Fact::valueChanged,        this, &CameraSection::_setDirty);
    connect(&_cameraPhotoIntervalTimeFact,      &Fact::valueChanged,        this, &CameraSection::_setDirty);
    connect(&_cameraModeFact,                   &Fact::valueChanged,        this, &CameraSection::_setDirty);
    connect(this,               &CameraSection::specifyGimbalChanged,       this, &CameraSection::_setDirty);
    connect(this,               &CameraSection::specifyCameraModeChanged,   this, &CameraSection::_setDirty);

    connect(&_gimbalYawFact,    &Fact::valueChanged,                        this, &CameraSection::_updateSpecifiedGimbalYaw);
    connect(&_gimbalPitchFact,  &Fact::valueChanged,                        this, &CameraSection::_updateSpecifiedGimbalPitch);
}

bool CameraSection::cameraModeSupported() const
{
    // A mode that is already specified keeps the setting supported even where the firmware does
    // not list the command, for instance after a mission with a mode command was read.
    if (_specifyCameraMode) {
        return true;
    }
    FirmwarePlugin* plugin = _masterController->controllerVehicle()->firmwarePlugin();
    return plugin && plugin->supportedMissionCommands(VyrMAVLink::Generic).contains(MAV_CMD_SET_CAMERA_MODE);
}

void CameraSection::setSpecifyGimbal(bool specifyGimbal)
{
    if (specifyGimbal != _specifyGimbal) {
        // The flag must change before the signals go out, because the specified angles and
        // itemCount() read it. Switching off sends NaN for both angles; switching on sends the
        // current Fact values.
        _specifyGimbal = specifyGimbal;
        emit specifyGimbalChanged(specifyGimbal);
        emit specifiedGimbalYawChanged(specifiedGimbalYaw());
        emit specifiedGimbalPitchChanged(specifiedGimbalPitch());
    }
}

void CameraSection::setSpecifyCameraMode(bool specifyCameraMode)
{
    if (specifyCameraMode != _specifyCameraMode) {
        _specifyCameraMode = specifyCameraMode;
        emit specifyCameraModeChanged(specifyCameraMode);
    }
}

double CameraSection::specifiedGimbalYaw() const
{
    return _specifyGimbal ? _gimbalYawFact.rawValue().toDouble() : kNaN;
}

double CameraSection::specifiedGimbalPitch() const
{
    return _specifyGimbal ? _gimbalPitchFact.rawValue().toDouble() : kNaN;
}

void CameraSection::setAvailable(bool available)
{
    if (available != _available) {
        _available = available;
        emit availableChanged(available);
    }
}

void CameraSection::setDirty(bool dirty)
{
    if (_dirty != dirty) {
        _dirty = dirty;
        emit dirtyChanged(_dirty);
    }
}

// Must equal the number of items appendSectionItems adds for the same settings. With a mode, a
// gimbal and StopTakingPhotos it is 1 + 1 + 2 = 4.
int CameraSection::itemCount() const
{
    int count = 0;
    if (_specifyCameraMode) {
        count++;
    }
    if (_specifyGimbal) {
        count++;
    }
    switch (_cameraActionFact.rawValue().toInt()) {
    case CameraActionNone:
        break;
    case StopTakingPhotos:
        // Stopping photos takes two commands, as appendStopTakingPhotos writes them.
        count += 2;
        break;
    default:
        count++;
        break;
    }
    return count;
}

// Items are appended in the order mode, gimbal, action, so the camera mode is requested before a
// capture starts. nextSequenceNumber is advanced once per item: starting at 5 with a mode, a
// gimbal and StopTakingPhotos, the items get 5 to 8 and the caller continues at 9.
void CameraSection::appendSectionItems(QList<MissionItem*>& items, QObject* missionItemParent, int& nextSequenceNumber)
{
    if (_specifyCameraMode) {
        // _scanSetCameraMode requires the third parameter to be NaN, so the NaN written here is
        // part of the pattern that is recognised on reading.
        items.append(new MissionItem(nextSequenceNumber++, MAV_CMD_SET_CAMERA_MODE, MAV_FRAME_MISSION,
                                     0,                                             // camera id: all
                                     _cameraModeFact.rawValue().toDouble(),
                                     kNaN, kNaN, kNaN, kNaN, kNaN,
                                     true, false, missionItemParent));
    }

    if (_specifyGimbal) {
        // Pitch goes in param1 and yaw in param3, with the mount mode in param7. _scanGimbal reads
        // them from the same places and rejects other values in the remaining parameters.
        items.append(new MissionItem(nextSequenceNumber++, MAV_CMD_DO_MOUNT_CONTROL, MAV_FRAME_MISSION,
                                     _gimbalPitchFact.rawValue().toDouble(),
                                     0,                                             // roll
                                     _gimbalYawFact.rawValue().toDouble(),
                                     0, 0, 0,
                                     kMountModeMavlinkTargeting,
                                     true, false, missionItemParent));
    }

    switch (_cameraActionFact.rawValue().toInt()) {
    case TakePhotosIntervalTime:
        // Shares its command with TakePhoto below. The photo count in param3 tells them apart when
        // read back: 0 here, 1 for a single photo.
        items.append(new MissionItem(nextSequenceNumber++, MAV_CMD_IMAGE_START_CAPTURE, MAV_FRAME_MISSION,
                                     0,                                             // camera id: all
                                     _cameraPhotoIntervalTimeFact.rawValue().toInt(),   // whole seconds
                                     0,                                             // photos: until stopped
                                     kNaN, kNaN, kNaN, kNaN,
                                     true, false, missionItemParent));
        break;
    case TakePhotoIntervalDistance:
        items.append(new MissionItem(nextSequenceNumber++, MAV_CMD_DO_SET_CAM_TRIGG_DIST, MAV_FRAME_MISSION,
                                     _cameraPhotoIntervalDistanceFact.rawValue().toDouble(),
                                     0,                                             // shutter: no change
                                     1,                                             // trigger once now
                                     0, 0, 0, 0,
                                     true, false, missionItemParent));
        break;
    case StopTakingPhotos:
        appendStopTakingPhotos(items, nextSequenceNumber, missionItemParent);
        break;
    case TakeVideo:
        // A status frequency of 0.2 Hz asks for a capture status every 5 seconds. The matcher
        // compares this value, so both places must change together.
        items.append(new MissionItem(nextSequenceNumber++, MAV_CMD_VIDEO_START_CAPTURE, MAV_FRAME_MISSION,
                                     0,                                             // stream id: all
                                     0.2,                                           // status frequency
                                     kNaN, kNaN, kNaN, kNaN, kNaN,
                                     true, false, missionItemParent));
        break;
    case StopTakingVideo:
        appendStopTakingVideo(items, nextSequenceNumber, missionItemParent);
        break;
    case TakePhoto:
        items.append(new MissionItem(nextSequenceNumber++, MAV_CMD_IMAGE_START_CAPTURE, MAV_FRAME_MISSION,
                                     0,                                             // camera id: all
                                     0,                                             // interval
                                     1,                                             // one photo
                                     0, kNaN, kNaN, kNaN,
                                     true, false, missionItemParent));
        break;
    default:
        break;
    }
}

void CameraSection::appendStopTakingPhotos(QList<MissionItem*>& items, int& nextSequenceNumber, QObject* missionItemParent)
{
    // Photos may have been started by distance or by time, and each way has its own stop: a zero
    // trigger distance ends the first, the stop-capture command the second. Both are sent, so the
    // stop works whichever start came before.
    items.append(new MissionItem(nextSequenceNumber++, MAV_CMD_DO_SET_CAM_TRIGG_DIST, MAV_FRAME_MISSION,
                                 0, 0, 0, 0, 0, 0, 0,
                                 true, false, missionItemParent));
    items.append(new MissionItem(nextSequenceNumber++, MAV_CMD_IMAGE_STOP_CAPTURE, MAV_FRAME_MISSION,
                                 0, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN,
                                 true, false, missionItemParent));
}

void CameraSection::appendStopTakingVideo(QList<MissionItem*>& items, int& nextSequenceNumber, QObject* missionItemParent)
{
    items.append(new MissionItem(nextSequenceNumber++, MAV_CMD_VIDEO_STOP_CAPTURE, MAV_FRAME_MISSION,
                                 0, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN,
                                 true, false, missionItemParent));
}

bool CameraSection::scanStopTakingPhotos(QmlObjectListModel* visualItems, int scanIndex, bool removeScannedItems)
{
    // Both commands are checked before either is removed, so a lone zero-distance command stays in
    // the list as an ordinary item.
    MissionItem* item = simpleMissionItemAt(visualItems, scanIndex);
    if (!item || item->command() != MAV_CMD_DO_SET_CAM_TRIGG_DIST) {
        return false;
    }
    // A NaN in one of these parameters also fails the match, since NaN differs from 0.
    if (item->param1() != 0 || item->param2() != 0 || item->param3() != 0 || item->param4() != 0
            || item->param5() != 0 || item->param6() != 0 || item->param7() != 0) {
        return false;
    }
    MissionItem* next = simpleMissionItemAt(visualItems, scanIndex + 1);
    if (!next || next->command() != MAV_CMD_IMAGE_STOP_CAPTURE || next->param1() != 0) {
        return false;
    }
    if (removeScannedItems) {
        removeItemsAt(visualItems, scanIndex, 2);
    }
    return true;
}

bool CameraSection::scanStopTakingVideo(QmlObjectListModel* visualItems, int scanIndex, bool removeScannedItems)
{
    // Only the command and the stream id in param1 are compared; the NaN filler written by
    // appendStopTakingVideo is not required.
    MissionItem* item = simpleMissionItemAt(visualItems, scanIndex);
    if (!item || item->command() != MAV_CMD_VIDEO_STOP_CAPTURE || item->param1() != 0) {
        return false;
    }
    if (removeScannedItems) {
        removeItemsAt(visualItems, scanIndex, 1);
    }
    return true;
}

bool CameraSection::_scanGimbal(QmlObjectListModel* visualItems, int scanIndex)
{
    MissionItem* item = simpleMissionItemAt(visualItems, scanIndex);
    if (!item || item->command() != MAV_CMD_DO_MOUNT_CONTROL) {
        return false;
    }
    // The section has no place for a roll or the other parameters, so a command that uses them, or
    // another mount mode, is left in the mission instead of losing those values.
    if (item->param2() != 0 || item->param4() != 0 || item->param5() != 0 || item->param6() != 0
            || item->param7() != kMountModeMavlinkTargeting) {
        return false;
    }
    // The angles are copied out before the item leaves the list and is scheduled for deletion.
    const double pitch = item->param1();
    const double yaw = item->param3();
    removeItemsAt(visualItems, scanIndex, 1);
    // With the flag set first, the value changes that follow count as specified: they mark the
    // section dirty and send the new angles through specifiedGimbalPitchChanged and
    // specifiedGimbalYawChanged.
    setSpecifyGimbal(true);
    _gimbalPitchFact.setRawValue(pitch);
    _gimbalYawFact.setRawValue(yaw);
    return true;
}

bool CameraSection::_scanTakePhoto(QmlObjectListModel* visualItems, int scanIndex)
{
    MissionItem* item = simpleMissionItemAt(visualItems, scanIndex);
    // Interval 0 with a count of 1 is the single photo. The parameters after the count are not
    // compared.
    if (!item || item->command() != MAV_CMD_IMAGE_START_CAPTURE
            || item->param1() != 0 || item->param2() != 0 || item->param3() != 1) {
        return false;
    }
    removeItemsAt(visualItems, scanIndex, 1);
    _cameraActionFact.setRawValue(TakePhoto);
    return true;
}

bool CameraSection::_scanTakePhotosIntervalTime(QmlObjectListModel* visualItems, int scanIndex)
{
    MissionItem* item = simpleMissionItemAt(visualItems, scanIndex);
    // Written as a negated >= so that NaN is refused along with intervals below 1. A count of 0
    // means capture until stopped; a limited series such as 10 photos does not match and stays in
    // the mission.
    if (!item || item->command() != MAV_CMD_IMAGE_START_CAPTURE
            || item->param1() != 0 || !(item->param2() >= 1) || item->param3() != 0) {
        return false;
    }
    const double interval = item->param2();
    removeItemsAt(visualItems, scanIndex, 1);
    _cameraActionFact.setRawValue(TakePhotosIntervalTime);
    _cameraPhotoIntervalTimeFact.setRawValue(interval);
    return true;
}

bool CameraSection::_scanStopTakingPhotos(QmlObjectListModel* visualItems, int scanIndex)
{
    if (!scanStopTakingPhotos(visualItems, scanIndex, true)) {
        return false;
    }
    _cameraActionFact.setRawValue(StopTakingPhotos);
    return true;
}

bool CameraSection::_scanTriggerStartDistance(QmlObjectListModel* visualItems, int scanIndex)
{
    // A trigger distance of 0 is not taken: as "Take photos (distance)" it would come back out as
    // a command that triggers a photo, which the mission did not hold.
    MissionItem* item = simpleMissionItemAt(visualItems, scanIndex);
    // The negated comparison also refuses a NaN distance. Param3 must be 1, the immediate trigger
    // that appendSectionItems writes; a command with 0 there stays a separate item.
    if (!item || item->command() != MAV_CMD_DO_SET_CAM_TRIGG_DIST || !(item->param1() > 0)
            || item->param2() != 0 || item->param3() != 1 || item->param4() != 0
            || item->param5() != 0 || item->param6() != 0 || item->param7() != 0) {
        return false;
    }
    const double distance = item->param1();
    removeItemsAt(visualItems, scanIndex, 1);
    _cameraActionFact.setRawValue(TakePhotoIntervalDistance);
    _cameraPhotoIntervalDistanceFact.setRawValue(distance);
    return true;
}

bool CameraSection::_scanTakeVideo(QmlObjectListModel* visualItems, int scanIndex)
{
    // The status frequency travels as a float32: 0.2 comes back as the float nearest to it.
    MissionItem* item = simpleMissionItemAt(visualItems, scanIndex);
    if (!item || item->command() != MAV_CMD_VIDEO_START_CAPTURE || item->param1() != 0
            || static_cast<float>(item->param2()) != 0.2f) {
        return false;
    }
    removeItemsAt(visualItems, scanIndex, 1);
    _cameraActionFact.setRawValue(TakeVideo);
    return true;
}

bool CameraSection::_scanStopTakingVideo(QmlObjectListModel* visualItems, int scanIndex)
{
    if (!scanStopTakingVideo(visualItems, scanIndex, true)) {
        return false;
    }
    _cameraActionFact.setRawValue(StopTakingVideo);
    return true;
}

bool CameraSection::_scanSetCameraMode(QmlObjectListModel* visualItems, int scanIndex)
{
    MissionItem* item = simpleMissionItemAt(visualItems, scanIndex);
    if (!item || item->command() != MAV_CMD_SET_CAMERA_MODE || item->param1() != 0) {
        return false;
    }
    const double mode = item->param2();
    // A NaN mode fails here too, as it differs from the three known modes. The NaN check on param3
    // keeps a command that carries a value there out of the section, which would otherwise write
    // it back as NaN.
    if ((mode != CAMERA_MODE_IMAGE && mode != CAMERA_MODE_VIDEO && mode != CAMERA_MODE_IMAGE_SURVEY)
            || !qIsNaN(item->param3())) {
        return false;
    }
    removeItemsAt(visualItems, scanIndex, 1);
    setSpecifyCameraMode(true);
    _cameraModeFact.setRawValue(mode);
    return true;
}

bool CameraSection::scanForSection(QmlObjectListModel* visualItems, int scanIndex)
{
    qCDebug(CameraSectionLog) << "CameraSection::scanForCameraSection visualItems->count():scanIndex;"
                              << visualItems->count() << scanIndex;

    // Returning here leaves the list, the settings and settingsSpecified untouched, and no signal
    // is sent.
    if (!_available || scanIndex >= visualItems->count()) {
        return false;
    }

    bool foundGimbal = false;
    bool foundCameraAction = false;
    bool foundCameraMode = false;

    // scanIndex never advances, because a match removes its items and the next one moves into that
    // place. With gimbal, photo and waypoint items at 3, 4 and 5, the gimbal is taken at 3, then
    // the photo at 3, and the waypoint now at 3 ends the loop.
    while (scanIndex < visualItems->count()) {
        // The found flags allow one match per kind, in whatever order the kinds come. A second
        // gimbal command is therefore not taken; it ends the scan and stays in the mission.
        if (!foundGimbal && _scanGimbal(visualItems, scanIndex)) {
            foundGimbal = true;
            continue;
        }
        // Short-circuiting matters: a matcher that succeeds has already removed its items, so
        // trying another would test the item that follows. The patterns exclude one another, so
        // their order does not affect the result.
        if (!foundCameraAction && (_scanTakePhoto(visualItems, scanIndex)
                                   || _scanTakePhotosIntervalTime(visualItems, scanIndex)
                                   || _scanStopTakingPhotos(visualItems, scanIndex)
                                   || _scanTriggerStartDistance(visualItems, scanIndex)
                                   || _scanTakeVideo(visualItems, scanIndex)
                                   || _scanStopTakingVideo(visualItems, scanIndex))) {
            foundCameraAction = true;
            continue;
        }
        if (!foundCameraMode && _scanSetCameraMode(visualItems, scanIndex)) {
            foundCameraMode = true;
            continue;
        }
        break;
    }

    qCDebug(CameraSectionLog) << "CameraSection::scanForCameraSection foundGimbal:foundCameraAction:foundCameraMode;"
                              << foundGimbal << foundCameraAction << foundCameraMode;

    // The signal goes out at the end of every completed scan, even with an unchanged value, unlike
    // in _updateSettingsSpecified.
    _settingsSpecified = foundGimbal || foundCameraAction || foundCameraMode;
    emit settingsSpecifiedChanged(_settingsSpecified);
    return _settingsSpecified;
}

// Takes no argument, so signals with different parameters can connect to it. It only ever sets the
// flag; clearing is left to callers of setDirty(false).
void CameraSection::_setDirty()
{
    setDirty(true);
}

void CameraSection::_setDirtyAndUpdateItemCount()
{
    emit itemCountChanged(itemCount());
    setDirty(true);
}

void CameraSection::_updateSpecifiedGimbalYaw()
{
    // While the gimbal is not specified the reported yaw is NaN whatever the Fact holds, so there
    // is no change to announce.
    if (_specifyGimbal) {
        emit specifiedGimbalYawChanged(specifiedGimbalYaw());
    }
}

void CameraSection::_updateSpecifiedGimbalPitch()
{
    if (_specifyGimbal) {
        emit specifiedGimbalPitchChanged(specifiedGimbalPitch());
    }
}

void CameraSection::_specifyChanged()
{
    emit itemCountChanged(itemCount());
    setDirty(true);
    _updateSettingsSpecified();
}

void CameraSection::_cameraActionChanged()
{
    // Going from one action to another can change the item count as well: TakePhoto needs one
    // command, StopTakingPhotos two.
    _specifyChanged();
}

void CameraSection::_updateSettingsSpecified()
{
    // Any one of the three parts is enough. Turning the gimbal off while an action is still chosen
    // leaves the result true, and no signal is sent.
    const bool newSettingsSpecified = _specifyGimbal || _specifyCameraMode || _cameraActionFact.rawValue().toInt() != CameraActionNone;
    if (newSettingsSpecified != _settingsSpecified) {
        _settingsSpecified = newSettingsSpecified;
        emit settingsSpecifiedChanged(newSettingsSpecified);
    }
}

void CameraSection::_dirtyIfSpecified()
{
    if (_specifyGimbal) {
        setDirty(true);
    }
}
