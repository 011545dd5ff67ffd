/*
 * Declares the camera settings that can accompany a mission item, as properties for QML and as a
 * Section for the code that builds and reads missions. Two flags and the action Fact decide which
 * commands exist, while the other Facts supply their parameters. An owner makes the section
 * available before scanning; scanForSection then moves matching commands out of the visual item
 * list into the settings, and appendSectionItems turns the settings back into commands. The static
 * stop helpers work without a section, on whatever list the caller passes.
 */
#pragma once

#include "Fact.h"
#include "Section.h"

#include <QLoggingCategory>
#include <QMap>

Q_DECLARE_LOGGING_CATEGORY(CameraSectionLog)

class FactMetaData;

/// The camera part of a simple item and of the mission settings item: optional gimbal angles, an
/// optional camera mode and one camera action, written as standard MAVLink commands after the
/// item's own command and recognised again when a mission is read back.
class CameraSection : public Section
{
    Q_OBJECT

public:
    CameraSection(PlanMasterController* masterController, QObject* parent = nullptr);

    // The raw value of cameraAction is one of these, from 0 for CameraActionNone to 6 for
    // TakePhoto. Reordering them changes which action a raw value selects. A new action needs a
    // case in appendSectionItems, a matcher for reading, and a count in itemCount if it takes more
    // than one command.
    enum CameraAction {
        CameraActionNone,
        TakePhotosIntervalTime,
        TakePhotoIntervalDistance,
        StopTakingPhotos,
        TakeVideo,
        StopTakingVideo,
        TakePhoto,
    };
    Q_ENUM(CameraAction)

    Q_PROPERTY(bool     specifyGimbal               READ specifyGimbal          WRITE setSpecifyGimbal      NOTIFY specifyGimbalChanged)
    Q_PROPERTY(Fact*    gimbalPitch                 READ gimbalPitch                                        CONSTANT)
    Q_PROPERTY(Fact*    gimbalYaw                   READ gimbalYaw                                          CONSTANT)
    Q_PROPERTY(Fact*    cameraAction                READ cameraAction                                       CONSTANT)
    Q_PROPERTY(Fact*    cameraPhotoIntervalTime     READ cameraPhotoIntervalTime                            CONSTANT)
    Q_PROPERTY(Fact*    cameraPhotoIntervalDistance READ cameraPhotoIntervalDistance                        CONSTANT)
    Q_PROPERTY(bool     cameraModeSupported         READ cameraModeSupported                                CONSTANT)
    Q_PROPERTY(bool     specifyCameraMode           READ specifyCameraMode      WRITE setSpecifyCameraMode  NOTIFY specifyCameraModeChanged)
    Q_PROPERTY(Fact*    cameraMode                  READ cameraMode                                         CONSTANT)

    bool    specifyGimbal() const               { return _specifyGimbal; }
    bool    specifyCameraMode() const           { return _specifyCameraMode; }
    // These accessors return pointers to members: the section owns the Facts, and the pointers are
    // valid only while it exists.
    Fact*   gimbalYaw()                         { return &_gimbalYawFact; }
    Fact*   gimbalPitch()                       { return &_gimbalPitchFact; }
    Fact*   cameraAction()                      { return &_cameraActionFact; }
    Fact*   cameraPhotoIntervalTime()           { return &_cameraPhotoIntervalTimeFact; }
    Fact*   cameraPhotoIntervalDistance()       { return &_cameraPhotoIntervalDistanceFact; }
    Fact*   cameraMode()                        { return &_cameraModeFact; }
    // True when the firmware's generic mission commands include the camera mode command, or when a
    // mode is already specified.
    bool    cameraModeSupported() const;

    void setSpecifyGimbal       (bool specifyGimbal);
    void setSpecifyCameraMode   (bool specifyCameraMode);

    /// The gimbal yaw or pitch while the gimbal is specified, NaN otherwise.
    double specifiedGimbalYaw() const;
    double specifiedGimbalPitch() const;

    // Section
    bool available() const override         { return _available; }
    bool settingsSpecified() const override { return _settingsSpecified; }
    bool dirty() const override             { return _dirty; }
    // A section starts unavailable, and scanForSection returns false until this has been called
    // with true.
    void setAvailable(bool available) override;
    void setDirty(bool dirty) override;
    // Changes visualItems: the recognised items are removed from scanIndex onwards and deleted
    // later, so the caller must not keep indexes or a count from before the call. Storing the
    // values can also mark the section dirty.
    bool scanForSection(QmlObjectListModel* visualItems, int scanIndex) override;
    // Appends to items without clearing it. The new items receive missionItemParent as their
    // parent, and nextSequenceNumber is left at the first unused number.
    void appendSectionItems(QList<MissionItem*>& items, QObject* missionItemParent, int& nextSequenceNumber) override;
    int  itemCount() const override;

    /// The two commands that stop photos (zero trigger distance, then stop capture).
    static void appendStopTakingPhotos(QList<MissionItem*>& items, int& nextSequenceNumber, QObject* missionItemParent);
    /// The command that stops video capture.
    static void appendStopTakingVideo(QList<MissionItem*>& items, int& nextSequenceNumber, QObject* missionItemParent);
    /// True when the items at scanIndex are the stop-photo commands; removes them when asked.
    static bool scanStopTakingPhotos(QmlObjectListModel* visualItems, int scanIndex, bool removeScannedItems);
    // As for photos, but for the single stop-video command; false means the list is unchanged.
    static bool scanStopTakingVideo(QmlObjectListModel* visualItems, int scanIndex, bool removeScannedItems);

    // These names are both the Facts' names and the keys under which the constructor finds their
    // metadata.
    static constexpr const char* gimbalPitchName                    = "GimbalPitch";
    static constexpr const char* gimbalYawName                      = "GimbalYaw";
    static constexpr const char* cameraActionName                   = "CameraAction";
    static constexpr const char* cameraPhotoIntervalDistanceName    = "CameraPhotoIntervalDistance";
    static constexpr const char* cameraPhotoIntervalTimeName        = "CameraPhotoIntervalTime";
    static constexpr const char* cameraModeName                     = "CameraMode";

signals:
    void specifyGimbalChanged       (bool specifyGimbal);
    void specifyCameraModeChanged   (bool specifyCameraMode);
    // Both angle signals carry NaN when the gimbal setting is switched off.
    void specifiedGimbalYawChanged  (double gimbalYaw);
    void specifiedGimbalPitchChanged(double gimbalPitch);

private slots:
    void _setDirty                  ();
    void _setDirtyAndUpdateItemCount();
    void _updateSpecifiedGimbalYaw  ();
    void _updateSpecifiedGimbalPitch();
    void _specifyChanged            ();
    void _updateSettingsSpecified   ();
    void _cameraActionChanged       ();
    void _dirtyIfSpecified          ();

private:
    // The matchers share one contract: false leaves the list and the settings as they were, true
    // means the matched items are already gone and their values stored. They must not be called
    // just to test an item.
    bool _scanGimbal        (QmlObjectListModel* visualItems, int scanIndex);
    bool _scanTakePhoto     (QmlObjectListModel* visualItems, int scanIndex);
    bool _scanTakePhotosIntervalTime(QmlObjectListModel* visualItems, int scanIndex);
    bool _scanStopTakingPhotos(QmlObjectListModel* visualItems, int scanIndex);
    bool _scanTriggerStartDistance(QmlObjectListModel* visualItems, int scanIndex);
    bool _scanTakeVideo     (QmlObjectListModel* visualItems, int scanIndex);
    bool _scanStopTakingVideo(QmlObjectListModel* visualItems, int scanIndex);
    bool _scanSetCameraMode (QmlObjectListModel* visualItems, int scanIndex);

    bool    _available          = false;
    // Kept as a stored value so that _updateSettingsSpecified can tell whether the combined state
    // really changed before it signals.
    bool    _settingsSpecified  = false;
    bool    _specifyGimbal      = false;
    bool    _specifyCameraMode  = false;
    Fact    _gimbalYawFact;
    Fact    _gimbalPitchFact;
    Fact    _cameraActionFact;
    Fact    _cameraPhotoIntervalDistanceFact;
    Fact    _cameraPhotoIntervalTimeFact;
    Fact    _cameraModeFact;
    bool    _dirty              = false;

    // Metadata by Fact name, shared by the sections and filled by the first constructor.
    static QMap<QString, FactMetaData*> _metaDataMap;
};
