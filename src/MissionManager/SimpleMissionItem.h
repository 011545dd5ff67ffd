/*
 * Presents one mission command to the plan editor through Qt properties and to other mission code
 * through the VisualMissionItem overrides. Command and sequence number are read straight from the
 * embedded MissionItem, while the altitude facts, the fact lists and the dirty flag are kept
 * beside it. The facts and lists are handed out as pointers to embedded members, so they last
 * exactly as long as the item. The speed and camera sections are separate objects that can be
 * exchanged, so users have to follow their change signals. An item constructed with forLoad needs
 * one successful load call before it is complete.
 */
#pragma once

#include "CameraSection.h"
#include "Fact.h"
#include "MissionItem.h"
#include "QmlObjectListModel.h"
#include "SpeedSection.h"
#include "TarvelinQmlGlobal.h"
#include "VisualMissionItem.h"

#include <QJsonObject>

// Forward declarations are enough here because these types appear only as pointers or references.
// Fact, MissionItem and QmlObjectListModel are members by value and need their full headers.
class FactMetaData;
class MissionCommandTree;
class MissionCmdParamInfo;
class MissionCommandUIInfo;
class QTextStream;

/// The plan item for one MAVLink mission command: wraps one MissionItem and shows its command
/// and parameters to the editor as facts, labelled from the mission command metadata of the
/// plan's vehicle. Owns a camera and a speed section, whose commands follow it in the mission.
/// The altitude is edited as a number in one of the altitude modes; frame and param7 follow.
class SimpleMissionItem : public VisualMissionItem
{
    Q_OBJECT

public:
    /// A new waypoint; forLoad: only the metadata is built, one of the load operations completes
    /// the item.
    SimpleMissionItem(PlanMasterController* masterController, bool flyView, bool forLoad);
    /// An item for a downloaded or otherwise ready-made mission command.
    SimpleMissionItem(PlanMasterController* masterController, bool flyView, const MissionItem& missionItem);
    // Ends the life of the embedded facts, lists and mission record too, so a pointer or reference
    // obtained from altitude(), textFieldFacts() or missionItem() must not be used after the item
    // is gone.
    ~SimpleMissionItem() override;

    // The CONSTANT entries promise only that the pointer stays the same; a fact's value or a
    // list's contents may still change and are announced by the fact or list itself. category and
    // specifiesAltitude depend on the command and therefore share its notify signal, so
    // commandChanged has to be emitted for them to be read again.
    Q_PROPERTY(QString              category            READ category                                   NOTIFY commandChanged)
    Q_PROPERTY(bool                 friendlyEditAllowed READ friendlyEditAllowed                        NOTIFY friendlyEditAllowedChanged)
    Q_PROPERTY(bool                 rawEdit             READ rawEdit            WRITE setRawEdit        NOTIFY rawEditChanged)
    Q_PROPERTY(bool                 specifiesAltitude   READ specifiesAltitude                          NOTIFY commandChanged)
    Q_PROPERTY(Fact*                altitude            READ altitude                                   CONSTANT)
    Q_PROPERTY(TarvelinQmlGlobal::AltMode altitudeMode  READ altitudeMode       WRITE setAltitudeMode   NOTIFY altitudeModeChanged)
    Q_PROPERTY(Fact*                amslAltAboveTerrain READ amslAltAboveTerrain                        CONSTANT)
    Q_PROPERTY(int                  command             READ command            WRITE setCommand        NOTIFY commandChanged)
    Q_PROPERTY(bool                 isLoiterItem        READ isLoiterItem                               NOTIFY isLoiterItemChanged)
    Q_PROPERTY(bool                 showLoiterRadius    READ showLoiterRadius                           NOTIFY showLoiterRadiusChanged)
    Q_PROPERTY(double               loiterRadius        READ loiterRadius       WRITE setLoiterRadius   NOTIFY loiterRadiusChanged)
    Q_PROPERTY(QObject*             speedSection        READ speedSection                               NOTIFY speedSectionChanged)
    Q_PROPERTY(QObject*             cameraSection       READ cameraSection                              NOTIFY cameraSectionChanged)
    Q_PROPERTY(QmlObjectListModel*  comboboxFacts       READ comboboxFacts                              CONSTANT)
    Q_PROPERTY(QmlObjectListModel*  textFieldFacts      READ textFieldFacts                             CONSTANT)
    Q_PROPERTY(QmlObjectListModel*  nanFacts            READ nanFacts                                   CONSTANT)

    /// Remembers where the map was centred; the command picker calls it just before it writes
    /// command, so that a new coordinate command lands there.
    Q_INVOKABLE void setMapCenterHintForCommandChange(QGeoCoordinate mapCenter) { _mapCenterHint = mapCenter; }

    QString                     category() const;
    bool                        friendlyEditAllowed() const;
    bool                        rawEdit() const;
    bool                        specifiesAltitude() const;
    // Points into the item, which keeps ownership; callers must not delete it. The same goes for
    // the other facts and lists returned by address below.
    Fact*                       altitude()              { return &_altitudeFact; }
    TarvelinQmlGlobal::AltMode  altitudeMode() const    { return _altitudeMode; }
    Fact*                       amslAltAboveTerrain()   { return &_amslAltAboveTerrainFact; }
    int                         command() const         { return _missionItem.command(); }
    bool                        isLoiterItem() const;
    bool                        showLoiterRadius() const;
    double                      loiterRadius() const;
    // Null until the sections have been built. Because a change of command replaces the sections,
    // fetch the pointer again on cameraSectionChanged or speedSectionChanged instead of storing
    // it.
    CameraSection*              cameraSection()         { return _cameraSection; }
    SpeedSection*               speedSection()          { return _speedSection; }
    QmlObjectListModel*         textFieldFacts()        { return &_textFieldFacts; }
    QmlObjectListModel*         nanFacts()              { return &_nanFacts; }
    QmlObjectListModel*         comboboxFacts()         { return &_comboboxFacts; }

    /// The embedded record; the sections' scanners and the mission controller work on it.
    MissionItem&                missionItem()           { return _missionItem; }
    const MissionItem&          missionItem() const     { return _missionItem; }

    void setCommand         (int command);
    void setRawEdit         (bool rawEdit);
    void setAltitudeMode    (TarvelinQmlGlobal::AltMode altitudeMode);
    void setLoiterRadius    (double loiterRadius);

    // VisualMissionItem
    bool            dirty() const override                  { return _dirty; }
    bool            isSimpleItem() const override           { return true; }
    // False whatever the command is, even for a takeoff command; a subclass that stands for a
    // takeoff has to override this.
    bool            isTakeoffItem() const override          { return false; }
    bool            isLandCommand() const override;
    bool            isSurveyItem() const override           { return false; }
    bool            isStandaloneCoordinate() const override;
    bool            specifiesCoordinate() const override;
    bool            specifiesAltitudeOnly() const override;
    QString         commandDescription() const override;
    QString         commandName() const override;
    QString         abbreviation() const override;
    QGeoCoordinate  coordinate() const override;
    // The item begins and ends at one point. This getter, amslExitAlt() and
    // exitCoordinateSameAsEntry() all express that, so a subclass that changes one has to change
    // the others to match.
    QGeoCoordinate  exitCoordinate() const override         { return coordinate(); }
    double          amslEntryAlt() const override;
    double          amslExitAlt() const override            { return amslEntryAlt(); }
    // Number of the item's own command only. Commands from the sections come after it and are not
    // counted here.
    int             sequenceNumber() const override         { return _missionItem.sequenceNumber(); }
    double          specifiedFlightSpeed() override;
    double          specifiedGimbalYaw() override;
    double          specifiedGimbalPitch() override;
    double          specifiedVehicleYaw() override;
    void            setMissionFlightStatus(MissionController::MissionFlightStatus_t& missionFlightStatus) override;
    bool            exitCoordinateSameAsEntry() const override { return true; }
    void            setDirty(bool dirty) override;
    void            setCoordinate(const QGeoCoordinate& coordinate) override;
    void            setSequenceNumber(int sequenceNumber) override;
    // Has to cover the section commands as well. For example, if the item is number 4, the camera
    // section adds nothing and a flight speed is specified, the speed command takes number 5 and
    // the next item can start at 6.
    int             lastSequenceNumber() const override;
    ReadyForSaveState readyForSaveState() const override;
    void            save(QJsonArray& missionItems) override;
    // A bare file name without a path, so the code that loads it has to resolve the location.
    QString         mapVisualQML() const override           { return QStringLiteral("SimpleItemMapVisual.qml"); }
    void            appendMissionItems(QList<MissionItem*>& items, QObject* missionItemParent) override;
    void            applyNewAltitude(double newAltitude) override;
    double          additionalTimeDelay() const override;

    /// Completes an item built for loading from one plan-file object.
    virtual bool load(const QJsonObject& json, int sequenceNumber, QString& errorString);
    /// Completes an item built for loading from one text waypoint line.
    virtual bool load(QTextStream& loadStream);

    // These spellings are part of the plan-file format. Changing one would stop the item from
    // finding that value in plans saved earlier.
    static constexpr const char* jsonAltitudeModeKey        = "AltitudeMode";
    static constexpr const char* jsonAltitudeKey            = "Altitude";
    static constexpr const char* jsonAMSLAltAboveTerrainKey = "AMSLAltAboveTerrain";

signals:
    // Also the notify signal of category and specifiesAltitude, so one emission refreshes all
    // three properties.
    void commandChanged             (int command);
    void friendlyEditAllowedChanged (bool friendlyEditAllowed);
    void rawEditChanged             (bool rawEdit);
    void cameraSectionChanged       (QObject* cameraSection);
    void speedSectionChanged        (QObject* speedSection);
    // Carries no value, as do the two loiter signals after it; receivers read the current state
    // from the getter.
    void altitudeModeChanged        ();
    void isLoiterItemChanged        ();
    void showLoiterRadiusChanged    ();
    void loiterRadiusChanged        (double loiterRadius);

private slots:
    // Most of these slots take no arguments, which lets them be connected to signals with any
    // parameter list, since Qt drops the surplus arguments.
    void _setDirty                          ();
    // Receives both directions: a section emits dirtyChanged with false when it is reset as well
    // as with true when it is edited, so the argument has to be looked at.
    void _sectionDirtyChanged               (bool dirty);
    void _sendCommandChanged                ();
    void _sendCoordinateChanged             ();
    void _sendFriendlyEditAllowedChanged    ();
    void _altitudeChanged                   ();
    void _altitudeModeChanged               ();
    void _terrainAltChanged                 ();
    void _updateLastSequenceNumber          ();
    void _rebuildFacts                      ();
    void _rebuildTextFieldFacts             ();
    void _possibleAdditionalTimeDelayChanged();
    void _setDefaultsForCommand             ();
    void _possibleVehicleYawChanged         ();
    void _signalIfVTOLTransitionCommand     ();
    void _possibleRadiusChanged             ();

private:
    void _init                      ();
    void _connectSignals            ();
    void _setupMetaData             ();
    void _rebuildSections           ();
    void _rebuildNaNFacts           ();
    void _rebuildComboBoxFacts      ();
    void _rebuildRawFacts           ();
    /// Parameter paramIndex's fact, named and formatted as the command's description says.
    Fact* _labelParamFact           (int paramIndex, const MissionCmdParamInfo& paramInfo, bool withEnums = false);
    void _restoreAltitudeFromFrame  ();
    const MissionCommandUIInfo* _uiInfo() const;
    Fact* _paramFact(int param);
    int   _vehicleClass() const;

    // Held by value, so its address is fixed for the life of the item. command() and
    // sequenceNumber() keep no copy of their own, and a change made through missionItem() shows in
    // them at once.
    MissionItem                 _missionItem;
    bool                        _rawEdit                = false;
    // dirty() returns this flag alone and does not ask the sections, so a change inside a section
    // has to be carried over to it.
    bool                        _dirty                  = false;
    bool                        _ignoreDirtyChangeSignals = false;
    // A default QGeoCoordinate is invalid, which marks that no map centre has been given yet.
    QGeoCoordinate              _mapCenterHint;
    SpeedSection*               _speedSection           = nullptr;
    CameraSection*              _cameraSection          = nullptr;
    MissionCommandTree*         _commandTree            = nullptr;
    TarvelinQmlGlobal::AltMode  _altitudeMode           = TarvelinQmlGlobal::AltitudeModeRelative;
    Fact                        _altitudeFact;
    Fact                        _amslAltAboveTerrainFact;
    QmlObjectListModel          _textFieldFacts;
    QmlObjectListModel          _nanFacts;
    QmlObjectListModel          _comboboxFacts;
    // One slot for each of the seven MAVLink parameters, counted from zero: param1 belongs to
    // index 0 and param7 to index 6. All slots start out null.
    FactMetaData*               _paramMetaData[7]       = {};
};
