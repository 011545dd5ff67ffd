/*
 * Defines the interface through which the plan editor, in QML and C++, handles different kinds of
 * mission item alike. Pure virtual functions ask a concrete item about its coordinates, altitudes,
 * commands and saving, while plain fields hold values handed in from outside through setters.
 * Properties pair the getters with change signals, so an implementation has to emit the matching
 * signal when an answer changes. The terrain lookup is private and hangs on coordinateChanged
 * alone, and NaN stands for an unknown or unset number throughout.
 */
#pragma once

#include "VyrDirtyItem.h"

#include "MissionController.h"
#include "PlanMasterController.h"
#include "ProtocolTimer.h"
#include "QmlObjectListModel.h"
#include "VyrGeoBoundingCube.h"

#include <QGeoCoordinate>
#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QString>

// Pointers to these types are enough here, so declarations replace their headers and keep the
// include chain shorter.
class FlightPathSegment;
class MissionItem;
class TerrainCoordinateAnswer;
class Vehicle;

/// Base of every entry of the plan editor's mission list: entry and exit coordinates and their
/// AMSL altitudes, sequence numbers, dirty and save readiness, the editor and map visual, the
/// terrain height under the coordinate (asked for 500 ms after the last move) and the display
/// values that the mission controller computes along the mission.
class VisualMissionItem : public QObject, public VyrDirtyItem
{
    Q_OBJECT

public:
    // Lets code that knows the item just as a VyrDirtyItem follow its dirty state. The connection
    // ends when context is destroyed, so whatever the callback captures should live at least as
    // long as context; the returned handle allows an earlier disconnect.
    QMetaObject::Connection connectDirtyChanged(QObject* context, std::function<void(bool)> callback) override
    {
        return connect(this, &VisualMissionItem::dirtyChanged, context, std::move(callback));
    }
    // Goes through the virtual setDirty(), so an item that holds further state can clear that too.
    void clearDirty() override { setDirty(false); }

private:

public:
    VisualMissionItem(PlanMasterController* masterController, bool flyView);
    // Virtual, because items are handled through pointers to this base class.
    ~VisualMissionItem() override;

    // The two NotReady values separate a state that can resolve by itself, when terrain data
    // arrives, from one that needs input from the user.
    enum ReadyForSaveState {
        ReadyForSave,
        NotReadyForSaveTerrain,     ///< an altitude still waits for terrain data
        NotReadyForSaveData,        ///< the item is not fully specified
    };
    // Registers the names with the meta-object system, so that QML can receive the value as a
    // property and compare it by name.
    Q_ENUM(ReadyForSaveState)

    Q_PROPERTY(bool                 homePosition            READ homePosition                               CONSTANT)
    Q_PROPERTY(QGeoCoordinate       coordinate              READ coordinate             WRITE setCoordinate NOTIFY coordinateChanged)
    Q_PROPERTY(double               amslEntryAlt            READ amslEntryAlt                               NOTIFY amslEntryAltChanged)
    Q_PROPERTY(double               terrainAltitude         READ terrainAltitude                            NOTIFY terrainAltitudeChanged)
    Q_PROPERTY(QGeoCoordinate       exitCoordinate          READ exitCoordinate                             NOTIFY exitCoordinateChanged)
    Q_PROPERTY(double               amslExitAlt             READ amslExitAlt                                NOTIFY amslExitAltChanged)
    Q_PROPERTY(bool                 exitCoordinateSameAsEntry READ exitCoordinateSameAsEntry                NOTIFY exitCoordinateSameAsEntryChanged)
    Q_PROPERTY(QString              commandDescription      READ commandDescription                         NOTIFY commandDescriptionChanged)
    Q_PROPERTY(QString              commandName             READ commandName                                NOTIFY commandNameChanged)
    Q_PROPERTY(QString              abbreviation            READ abbreviation                               NOTIFY abbreviationChanged)
    Q_PROPERTY(bool                 dirty                   READ dirty                  WRITE setDirty      NOTIFY dirtyChanged)
    Q_PROPERTY(bool                 isCurrentItem           READ isCurrentItem          WRITE setIsCurrentItem NOTIFY isCurrentItemChanged)
    Q_PROPERTY(bool                 hasCurrentChildItem     READ hasCurrentChildItem    WRITE setHasCurrentChildItem NOTIFY hasCurrentChildItemChanged)
    Q_PROPERTY(int                  sequenceNumber          READ sequenceNumber         WRITE setSequenceNumber NOTIFY sequenceNumberChanged)
    Q_PROPERTY(int                  lastSequenceNumber      READ lastSequenceNumber                         NOTIFY lastSequenceNumberChanged)
    Q_PROPERTY(bool                 specifiesCoordinate     READ specifiesCoordinate                        NOTIFY specifiesCoordinateChanged)
    Q_PROPERTY(bool                 isStandaloneCoordinate  READ isStandaloneCoordinate                     NOTIFY isStandaloneCoordinateChanged)
    Q_PROPERTY(bool                 specifiesAltitudeOnly   READ specifiesAltitudeOnly                      NOTIFY specifiesAltitudeOnlyChanged)
    Q_PROPERTY(bool                 isSimpleItem            READ isSimpleItem                               NOTIFY isSimpleItemChanged)
    Q_PROPERTY(bool                 isTakeoffItem           READ isTakeoffItem                              NOTIFY isTakeoffItemChanged)
    Q_PROPERTY(bool                 isLandCommand           READ isLandCommand                              NOTIFY isLandCommandChanged)
    Q_PROPERTY(bool                 isSurveyItem            READ isSurveyItem                               CONSTANT)
    Q_PROPERTY(QString              editorQml               MEMBER _editorQml                               CONSTANT)
    Q_PROPERTY(QString              mapVisualQML            READ mapVisualQML                               CONSTANT)
    Q_PROPERTY(double               specifiedFlightSpeed    READ specifiedFlightSpeed                       NOTIFY specifiedFlightSpeedChanged)
    Q_PROPERTY(double               specifiedGimbalYaw      READ specifiedGimbalYaw                         NOTIFY specifiedGimbalYawChanged)
    Q_PROPERTY(double               specifiedGimbalPitch    READ specifiedGimbalPitch                       NOTIFY specifiedGimbalPitchChanged)
    Q_PROPERTY(double               specifiedVehicleYaw     READ specifiedVehicleYaw                        NOTIFY specifiedVehicleYawChanged)
    Q_PROPERTY(double               missionGimbalYaw        READ missionGimbalYaw                           NOTIFY missionGimbalYawChanged)
    Q_PROPERTY(double               missionVehicleYaw       READ missionVehicleYaw                          NOTIFY missionVehicleYawChanged)
    Q_PROPERTY(bool                 flyView                 READ flyView                                    CONSTANT)
    Q_PROPERTY(bool                 wizardMode              READ wizardMode             WRITE setWizardMode NOTIFY wizardModeChanged)
    Q_PROPERTY(int                  previousVTOLMode        MEMBER _previousVTOLMode                        NOTIFY previousVTOLModeChanged)
    Q_PROPERTY(PlanMasterController* masterController       READ masterController                           CONSTANT)
    Q_PROPERTY(ReadyForSaveState    readyForSaveState       READ readyForSaveState                          NOTIFY readyForSaveStateChanged)
    Q_PROPERTY(VisualMissionItem*   parentItem              READ parentItem             WRITE setParentItem NOTIFY parentItemChanged)
    Q_PROPERTY(QmlObjectListModel*  childItems              READ childItems                                 CONSTANT)
    Q_PROPERTY(VyrGeoBoundingCube*  boundingCube            READ boundingCube                               NOTIFY boundingCubeChanged)
    Q_PROPERTY(double               altDifference           READ altDifference          WRITE setAltDifference NOTIFY altDifferenceChanged)
    Q_PROPERTY(double               altPercent              READ altPercent             WRITE setAltPercent NOTIFY altPercentChanged)
    Q_PROPERTY(double               terrainPercent          READ terrainPercent         WRITE setTerrainPercent NOTIFY terrainPercentChanged)
    Q_PROPERTY(bool                 terrainCollision        READ terrainCollision       WRITE setTerrainCollision NOTIFY terrainCollisionChanged)
    /// No terrain heights could be had for a leg to or within the item: a collision cannot be ruled out.
    Q_PROPERTY(bool                 terrainUnknown          READ terrainUnknown         NOTIFY terrainUnknownChanged)
    Q_PROPERTY(double               azimuth                 READ azimuth                WRITE setAzimuth    NOTIFY azimuthChanged)
    Q_PROPERTY(double               distance                READ distance               WRITE setDistance   NOTIFY distanceChanged)
    Q_PROPERTY(double               distanceFromStart       READ distanceFromStart      WRITE setDistanceFromStart NOTIFY distanceFromStartChanged)

    // Plain fields
    bool                    homePosition() const        { return _homePosition; }
    // Metres under the coordinate, or NaN while no answer has come, after a failed query, and
    // right after a move. Test with qIsNaN(), as a comparison with == does not find it.
    double                  terrainAltitude() const     { return _terrainAltitude; }
    bool                    isCurrentItem() const       { return _isCurrentItem; }
    bool                    hasCurrentChildItem() const { return _hasCurrentChildItem; }
    // Starts as NaN and is refreshed by setMissionFlightStatus().
    double                  missionGimbalYaw() const    { return _missionGimbalYaw; }
    double                  missionVehicleYaw() const   { return _missionVehicleYaw; }
    bool                    flyView() const             { return _flyView; }
    bool                    wizardMode() const          { return _wizardMode; }
    // The VTOL mode in force before this item, as an int; it is an input from the mission walk and
    // not something the item decides.
    int                     previousVTOLMode() const    { return _previousVTOLMode; }
    PlanMasterController*   masterController() const    { return _masterController; }
    VisualMissionItem*      parentItem() const          { return _parentItem; }
    // Hands out the address of a member: the list belongs to the item, must not be deleted by the
    // caller and becomes invalid together with the item.
    QmlObjectListModel*     childItems()                { return &_childItems; }
    double                  altDifference() const       { return _altDifference; }
    double                  altPercent() const          { return _altPercent; }
    double                  terrainPercent() const      { return _terrainPercent; }
    bool                    terrainCollision() const    { return _terrainCollision; }
    // Independent of terrainCollision(): false there together with true here means that no
    // collision was found but the check was incomplete.
    bool                    terrainUnknown() const      { return _terrainUnknown; }
    double                  azimuth() const             { return _azimuth; }
    double                  distance() const            { return _distance; }
    double                  distanceFromStart() const   { return _distanceFromStart; }
    // Empty unless a derived constructor sets it, as this class assigns no value.
    QString                 editorQml() const           { return _editorQml; }

    // The setters from here on emit nothing when the new value equals the stored one, so they can
    // be called for the whole mission after each recalculation without flooding the view.
    void setIsCurrentItem       (bool isCurrentItem);
    void setHasCurrentChildItem (bool hasCurrentChildItem);
    void setDistance            (double distance);
    void setDistanceFromStart   (double distanceFromStart);
    void setAltDifference       (double altDifference);
    void setAltPercent          (double altPercent);
    void setTerrainPercent      (double terrainPercent);
    void setTerrainCollision    (bool terrainCollision);
    // The property has no WRITE, so QML can show this flag but not change it; the value comes from
    // C++.
    void setTerrainUnknown      (bool terrainUnknown);
    void setAzimuth             (double azimuth);
    // Also without a WRITE on its property, for the same reason.
    void setMissionVehicleYaw   (double vehicleYaw);
    void setWizardMode          (bool wizardMode);
    // Stores the pointer without taking ownership and without touching the QObject parent, which
    // stays the master controller.
    void setParentItem          (VisualMissionItem* parentItem);
    void setPreviousVTOLMode    (int previousVTOLMode);
    // Taken by value and copied into the member that the default boundingCube() returns.
    void setBoundingCube        (VyrGeoBoundingCube boundingCube);

    // Operations every item answers
    virtual bool            dirty() const = 0;
    virtual bool            isSimpleItem() const = 0;
    // This and the next two default to false, so an item of one of these kinds has to override its
    // own function to be recognised.
    virtual bool            isTakeoffItem() const   { return false; }
    virtual bool            isLandCommand() const   { return false; }
    virtual bool            isSurveyItem() const    { return false; }
    virtual bool            isStandaloneCoordinate() const = 0;
    // Gates the terrain lookup: while it is false no query is sent, even if coordinate() is valid.
    // It is asked twice, when the item moves and again when the timer fires.
    virtual bool            specifiesCoordinate() const = 0;
    virtual bool            specifiesAltitudeOnly() const = 0;
    virtual QString         commandDescription() const = 0;
    virtual QString         commandName() const = 0;
    virtual QString         abbreviation() const = 0;
    // Where the path enters the item. The terrain height is looked up for this point and not for
    // exitCoordinate().
    virtual QGeoCoordinate  coordinate() const = 0;
    virtual QGeoCoordinate  exitCoordinate() const = 0;
    /// Metres AMSL.
    virtual double          amslEntryAlt() const = 0;
    // Altitude at exitCoordinate(), on the same AMSL scale as the entry. A vertical landing shows
    // the difference: both coordinates can coincide while the altitudes do not.
    virtual double          amslExitAlt() const = 0;
    virtual int             sequenceNumber() const = 0;
    /// m/s; NaN when the item sets none.
    virtual double          specifiedFlightSpeed() = 0;
    /// Degrees; NaN when the item sets none.
    virtual double          specifiedGimbalYaw() = 0;
    virtual double          specifiedGimbalPitch() = 0;
    // NaN by default, so an item that has no say over the yaw need not override it.
    virtual double          specifiedVehicleYaw()   { return qQNaN(); }
    // By default the address of the stored cube, which stays owned by the item. An override that
    // returns another object must keep it alive in the same way.
    virtual VyrGeoBoundingCube* boundingCube()      { return &_boundingCube; }
    /// Takes the flight status in force at this item (the mission controller's status walk).
    virtual void            setMissionFlightStatus(MissionController::MissionFlightStatus_t& missionFlightStatus);
    virtual bool            exitCoordinateSameAsEntry() const = 0;
    // Pure virtual because the class holds no dirty flag itself; the implementation stores it and
    // emits dirtyChanged, on which connectDirtyChanged() depends.
    virtual void            setDirty(bool dirty) = 0;
    // An implementation must emit coordinateChanged when the position changes. Without it the old
    // terrain height stays in place and no new one is requested.
    virtual void            setCoordinate(const QGeoCoordinate& coordinate) = 0;
    virtual void            setSequenceNumber(int sequenceNumber) = 0;
    // Equals sequenceNumber() for an item that generates one command and lies above it for one
    // that generates several: with a first number of 5 and three commands it is 7.
    virtual int             lastSequenceNumber() const = 0;
    // The default suits an item that is complete from the start. An override should come with one
    // of readyForSaveReason(), whose default is an empty text, and has to emit
    // readyForSaveStateChanged when the state changes.
    virtual ReadyForSaveState readyForSaveState() const { return ReadyForSave; }
    /// Why the item is not ready for save, in the user's words; empty while it is ready.
    virtual QString         readyForSaveReason() const  { return QString(); }
    /// Appends the item's plan-file objects.
    virtual void            save(QJsonArray& missionItems) = 0;
    /// File name of the map visual.
    virtual QString         mapVisualQML() const = 0;
    /// Appends the mission commands the item generates, each with the given QObject parent.
    virtual void            appendMissionItems(QList<MissionItem*>& items, QObject* missionItemParent) = 0;
    /// The user applied one altitude to the whole mission.
    virtual void            applyNewAltitude(double newAltitude) = 0;
    /// Seconds the vehicle waits at the item.
    virtual double          additionalTimeDelay() const = 0;

    /// The leg from this item to the next one; the mission controller keeps it.
    FlightPathSegment*  simpleFlightPathSegment = nullptr;

signals:
    void altDifferenceChanged               (double altDifference);
    void altPercentChanged                  (double altPercent);
    void terrainPercentChanged              (double terrainPercent);
    void terrainCollisionChanged            (bool terrainCollision);
    void terrainUnknownChanged              (bool terrainUnknown);
    void azimuthChanged                     (double azimuth);
    void commandDescriptionChanged          ();
    void commandNameChanged                 ();
    void abbreviationChanged                ();
    // Besides informing the view this drives the terrain lookup, so emitting it discards the known
    // height even if the position is the same as before.
    void coordinateChanged                  (QGeoCoordinate coordinate);
    void exitCoordinateChanged              (QGeoCoordinate exitCoordinate);
    // connectDirtyChanged() forwards this signal to its callback.
    void dirtyChanged                       (bool dirty);
    void distanceChanged                    (double distance);
    void distanceFromStartChanged           (double distanceFromStart);
    void isCurrentItemChanged               (bool isCurrentItem);
    void hasCurrentChildItemChanged         (bool hasCurrentChildItem);
    void sequenceNumberChanged              (int sequenceNumber);
    void isSimpleItemChanged                (bool isSimpleItem);
    void isTakeoffItemChanged               (bool isTakeoffItem);
    void isLandCommandChanged               ();
    void specifiesCoordinateChanged         ();
    void isStandaloneCoordinateChanged      ();
    void specifiesAltitudeOnlyChanged       ();
    void specifiedFlightSpeedChanged        ();
    void specifiedGimbalYawChanged          ();
    void specifiedGimbalPitchChanged        ();
    void specifiedVehicleYawChanged         ();
    void lastSequenceNumberChanged          (int sequenceNumber);
    void missionGimbalYawChanged            (double missionGimbalYaw);
    void missionVehicleYawChanged           (double missionVehicleYaw);
    // Usually comes twice for a move: first with NaN, when the old height is dropped, and then
    // with the result of the query. Listeners must accept NaN as a value.
    void terrainAltitudeChanged             (double terrainAltitude);
    void additionalTimeDelayChanged         ();
    void boundingCubeChanged                ();
    // Carries no value; listeners call readyForSaveState() and readyForSaveReason() to get both.
    void readyForSaveStateChanged           ();
    void wizardModeChanged                  (bool wizardMode);
    void parentItemChanged                  (VisualMissionItem* parentItem);
    // Derived classes can send this through the protected slot _amslEntryAltChanged(), which fills
    // in the current altitude.
    void amslEntryAltChanged                (double alt);
    void amslExitAltChanged                 (double alt);
    void previousVTOLModeChanged            ();
    /// The item changes the VTOL mode of the items after it.
    void currentVTOLModeChanged             ();
    void exitCoordinateSameAsEntryChanged   (bool exitCoordinateSameAsEntry);

protected slots:
    // Meant as targets for signals of whatever the altitude depends on. They take no arguments, so
    // signals with different parameters can be connected to them.
    void _amslEntryAltChanged();
    void _amslExitAltChanged();

private slots:
    // First step of the terrain lookup, run for each coordinateChanged: drops the height and
    // starts or restarts the timer.
    void _updateTerrainAltitude         ();
    // Second step, run by the timer: sends the query unless the height for this place is already
    // known.
    void _reallyUpdateTerrainAltitude   ();
    // Last step: stores the height and forgets the query.
    void _terrainDataReceived           (bool success, QList<double> heights);

protected:
    // Derived classes can write these fields directly, but doing so skips the comparison and the
    // signal in the setters. Where a setter exists, use it once the item is in use.
    bool                    _flyView                = false;
    bool                    _isCurrentItem          = false;
    bool                    _hasCurrentChildItem    = false;
    // Has no setter and its property is CONSTANT, so a derived class must set it during
    // construction, before QML reads it.
    bool                    _homePosition           = false;
    bool                    _wizardMode             = false;
    // NaN, not 0, because 0 is a valid terrain height at sea level.
    double                  _terrainAltitude        = qQNaN();
    double                  _altDifference          = 0;
    double                  _altPercent             = 0;
    // Begins as NaN, unlike altPercent, so that missing terrain cannot be mistaken for terrain at
    // the bottom of the scale.
    double                  _terrainPercent         = qQNaN();
    bool                    _terrainCollision       = false;
    bool                    _terrainUnknown         = false;
    double                  _azimuth                = 0;
    double                  _distance               = 0;
    double                  _distanceFromStart      = 0;
    // To be assigned in the derived constructor; the property is CONSTANT, so QML does not notice
    // a later change.
    QString                 _editorQml;
    double                  _missionGimbalYaw       = qQNaN();
    double                  _missionVehicleYaw      = qQNaN();
    int                     _previousVTOLMode       = 0;
    // This and the next two pointers are taken once from the constructor argument and are not
    // owned. They are not refreshed later, so an item keeps the vehicle it was created with.
    PlanMasterController*   _masterController       = nullptr;
    MissionController*      _missionController      = nullptr;
    Vehicle*                _controllerVehicle      = nullptr;
    // Null for an item without a parent in the list. This is separate from QObject::parent(),
    // which governs deletion.
    VisualMissionItem*      _parentItem             = nullptr;
    VyrGeoBoundingCube      _boundingCube;
    QmlObjectListModel      _childItems;

private:
    // Gathers bursts of moves into one query. It is a member that also gets this item as its
    // parent: members are destroyed before the QObject base, so it leaves the parent's child list
    // in time and is not deleted twice.
    ProtocolTimer               _updateTerrainTimer;
    // Set from the sending of a query until its answer arrives, otherwise null. It is not owned,
    // because the answer object deletes itself; holding it longer than that would leave a dangling
    // pointer.
    TerrainCoordinateAnswer*    _currentTerrainAtCoordinateQuery = nullptr;
    // Position of the last query sent, whether or not it succeeded. The initial 0 cannot pass for
    // a real earlier query, because the comparison also requires a known height and that starts as
    // NaN.
    double                      _lastLatTerrainQuery = 0;
    double                      _lastLonTerrainQuery = 0;
};
