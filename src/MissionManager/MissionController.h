/*
 * Declares the controller behind the plan view, a QObject whose state reaches QML through
 * properties and whose edits come in as invokable calls. An edit changes the list of visual items,
 * after which sequence numbers, child relations, flight path segments and flight status have to be
 * brought back in step by the private recalculation methods. Plan files are read into a separate
 * list and a settings record first, and these are applied to the controller in a later step.
 * Transfers to and from a vehicle go through its mission manager, whose results come back in the
 * private handler methods. Pointers to the settings item, takeoff item, selected item and split
 * segment are kept beside the containers, so replacing a list or removing an object affects them
 * too.
 */
#pragma once

#include "PlanMissionElement.h"
#include "TarvelinQmlGlobal.h"
#include "VyrMAVLink.h"

#include "VyrGeoBoundingCube.h"
#include "FlightPathSegment.h"
#include "QmlObjectListModel.h"

#include <QGeoCoordinate>
#include <QHash>
#include <QLoggingCategory>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QTimer>
#include <QVariantList>

// Declares the category for code that includes this header; exactly one source file has to define
// it with Q_LOGGING_CATEGORY, or the link fails.
Q_DECLARE_LOGGING_CATEGORY(MissionControllerLog)

class ComplexMissionItem;
// This header uses these classes through pointers, so their names are enough here. Code that calls
// members on what the accessors return has to include the matching header itself.
class MissionItem;
class MissionManager;
class Vehicle;
class MissionSettingsItem;
class PlanMasterController;
class SimpleMissionItem;
class TakeoffMissionItem;
class VisualMissionItem;

/// The editable mission of one plan: the ordered list of visual items with the mission settings
/// item at row 0, their gap-free sequence numbers, the parent and child relation of the items
/// without a coordinate, the planned home position, the mission-wide altitude mode and the
/// travel bounding cube. It reads and writes the "mission" section of plan files and reads the
/// older mission file formats, transfers the mission through the manager vehicle's mission
/// manager, keeps the plan-view selection with the insert rules that follow from it, and
/// computes the flight path segments and the mission statistics.
class MissionController : public PlanMissionElement
{
    Q_OBJECT

public:
    /// The running state of the flight as the status walk reaches an item.
    struct MissionFlightStatus_t {
        // The totals start at zero so that the walk can add each leg to them. A fresh struct
        // therefore reads as a mission of no length and no duration, not as an unknown one.
        double  maxTelemetryDistance    = 0;
        double  totalDistance           = 0;
        double  totalTime               = 0;
        double  hoverDistance           = 0;
        double  hoverTime               = 0;
        double  cruiseDistance          = 0;
        double  cruiseTime              = 0;
        int     batteryMah              = 0;
        double  hoverAmps               = 0;
        double  cruiseAmps              = 0;
        double  ampMinutesAvailable     = 0;
        double  hoverAmpsTotal          = 0;
        double  cruiseAmpsTotal         = 0;
        // Minus one cannot be mistaken for a real position or a count. batteryChangePoint() and
        // batteriesRequired() pass it on unchanged, so a reader must test for it before showing
        // the number.
        int     batteryChangePoint      = -1;
        int     batteriesRequired       = -1;
        // NaN marks an angle that is not known, which zero could not do because zero is a valid
        // heading. Test with qIsNaN(): a comparison with == is false even between two NaN values,
        // and NaN used in a sum makes the whole sum NaN.
        double  vehicleYaw              = qQNaN();
        double  gimbalYaw               = qQNaN();
        double  gimbalPitch             = qQNaN();
        VyrMAVLink::VehicleClass_t vtolMode = VyrMAVLink::Generic;
        // NaN until a speed is filled in. Dividing a distance by it gives a NaN time, and adding
        // that to a total would spoil the total for the rest of the walk.
        double  cruiseSpeed             = qQNaN();
        double  hoverSpeed              = qQNaN();
        double  vehicleSpeed            = qQNaN();
    };

    // The values count up from zero, with Ok as 0, so a plain truth test on the result is true for
    // the states that are not ok. Compare with the named value instead.
    enum SendToVehiclePreCheckState {
        SendToVehiclePreCheckStateOk,                   ///< ok to send plan to vehicle
        SendToVehiclePreCheckStateNoActiveVehicle,      ///< there is no active vehicle
        SendToVehiclePreCheckStateFirwmareVehicleMismatch, ///< firmware/vehicle type of the plan differ from the vehicle
        SendToVehiclePreCheckStateActiveMission,        ///< the vehicle is flying its mission
    };
    // Registers the names with the meta-object system, so QML can compare the result of
    // sendToVehiclePreCheck() by name rather than by number.
    Q_ENUM(SendToVehiclePreCheckState)

    explicit MissionController(PlanMasterController* masterController);
    ~MissionController() override;

    // CONSTANT fits the three line models because their getters return the address of a member,
    // which stays the same while the rows change and the model reports those changes itself.
    // waypointPath is a list handed out by value, so it needs a signal of its own. For the
    // properties declared with MEMBER, the generated code reads the field directly, and C++ code
    // that changes such a field has to emit the NOTIFY signal itself.
    Q_PROPERTY(QmlObjectListModel*  simpleFlightPathSegments    READ simpleFlightPathSegments   CONSTANT)
    Q_PROPERTY(QVariantList         waypointPath                READ waypointPath               NOTIFY waypointPathChanged)
    Q_PROPERTY(QmlObjectListModel*  directionArrows             READ directionArrows            CONSTANT)
    Q_PROPERTY(QmlObjectListModel*  incompleteComplexItemLines  READ incompleteComplexItemLines CONSTANT)
    Q_PROPERTY(QGeoCoordinate       previousCoordinate          MEMBER _previousCoordinate      NOTIFY previousCoordinateChanged)
    Q_PROPERTY(FlightPathSegment*   splitSegment                MEMBER _splitSegment            NOTIFY splitSegmentChanged)
    Q_PROPERTY(double               progressPct                 READ progressPct                NOTIFY progressPctChanged)
    Q_PROPERTY(int                  missionItemCount            READ missionItemCount           NOTIFY missionItemCountChanged)
    Q_PROPERTY(int                  currentMissionIndex         READ currentMissionIndex        NOTIFY currentMissionIndexChanged)
    Q_PROPERTY(int                  resumeMissionIndex          READ resumeMissionIndex         NOTIFY resumeMissionIndexChanged)
    Q_PROPERTY(VyrGeoBoundingCube*  travelBoundingCube          READ _travelBoundingCubeObject  NOTIFY missionBoundingCubeChanged)
    Q_PROPERTY(int                  currentPlanViewSeqNum       READ currentPlanViewSeqNum      NOTIFY currentPlanViewSeqNumChanged)
    Q_PROPERTY(int                  currentPlanViewVIIndex      READ currentPlanViewVIIndex     NOTIFY currentPlanViewVIIndexChanged)
    Q_PROPERTY(VisualMissionItem*   currentPlanViewItem         READ currentPlanViewItem        NOTIFY currentPlanViewItemChanged)
    Q_PROPERTY(TakeoffMissionItem*  takeoffMissionItem          READ takeoffMissionItem         NOTIFY takeoffMissionItemChanged)
    Q_PROPERTY(double               missionDistance             READ missionDistance            NOTIFY missionDistanceChanged)
    Q_PROPERTY(double               missionTime                 READ missionTime                NOTIFY missionTimeChanged)
    Q_PROPERTY(double               missionHoverDistance        READ missionHoverDistance       NOTIFY missionHoverDistanceChanged)
    Q_PROPERTY(double               missionCruiseDistance       READ missionCruiseDistance      NOTIFY missionCruiseDistanceChanged)
    Q_PROPERTY(double               missionHoverTime            READ missionHoverTime           NOTIFY missionHoverTimeChanged)
    Q_PROPERTY(double               missionCruiseTime           READ missionCruiseTime          NOTIFY missionCruiseTimeChanged)
    Q_PROPERTY(double               missionMaxTelemetry         READ missionMaxTelemetry        NOTIFY missionMaxTelemetryChanged)
    Q_PROPERTY(int                  batteryChangePoint          READ batteryChangePoint         NOTIFY batteryChangePointChanged)
    Q_PROPERTY(int                  batteriesRequired           READ batteriesRequired          NOTIFY batteriesRequiredChanged)
    Q_PROPERTY(bool                 onlyInsertTakeoffValid      MEMBER _onlyInsertTakeoffValid  NOTIFY onlyInsertTakeoffValidChanged)
    Q_PROPERTY(bool                 isInsertTakeoffValid        MEMBER _isInsertTakeoffValid    NOTIFY isInsertTakeoffValidChanged)
    Q_PROPERTY(bool                 isInsertLandValid           MEMBER _isInsertLandValid       NOTIFY isInsertLandValidChanged)
    Q_PROPERTY(bool                 isROIActive                 MEMBER _isROIActive             NOTIFY isROIActiveChanged)
    Q_PROPERTY(bool                 isROIBeginCurrentItem       MEMBER _isROIBeginCurrentItem   NOTIFY isROIBeginCurrentItemChanged)
    Q_PROPERTY(bool                 flyThroughCommandsAllowed   MEMBER _flyThroughCommandsAllowed NOTIFY flyThroughCommandsAllowedChanged)
    Q_PROPERTY(double               minAMSLAltitude             READ minAMSLAltitude    WRITE setMinAMSLAltitude NOTIFY minAMSLAltitudeChanged)
    Q_PROPERTY(double               maxAMSLAltitude             READ maxAMSLAltitude    WRITE setMaxAMSLAltitude NOTIFY maxAMSLAltitudeChanged)
    Q_PROPERTY(TarvelinQmlGlobal::AltMode globalAltitudeModeDefault READ globalAltitudeModeDefault NOTIFY globalAltitudeModeChanged)

    Q_PROPERTY(TarvelinQmlGlobal::AltMode globalAltitudeMode READ globalAltitudeMode WRITE setGlobalAltitudeMode NOTIFY globalAltitudeModeChanged)
    Q_PROPERTY(QmlObjectListModel*  visualItems             READ visualItems                NOTIFY visualItemsChanged)
    Q_PROPERTY(QGeoCoordinate       plannedHomePosition     READ plannedHomePosition        NOTIFY plannedHomePositionChanged)
    Q_PROPERTY(QStringList          complexMissionItemNames READ complexMissionItemNames    NOTIFY complexMissionItemNamesChanged)
    Q_PROPERTY(QString              surveyComplexItemName       READ surveyComplexItemName       CONSTANT)
    Q_PROPERTY(QString              corridorScanComplexItemName READ corridorScanComplexItemName CONSTANT)
    Q_PROPERTY(QString              structureScanComplexItemName READ structureScanComplexItemName CONSTANT)

    Q_INVOKABLE VisualMissionItem* insertSimpleMissionItem(QGeoCoordinate coordinate, int visualItemIndex, bool makeCurrentItem = false);
    Q_INVOKABLE VisualMissionItem* insertTakeoffItem(QGeoCoordinate coordinate, int visualItemIndex, bool makeCurrentItem = false);
    Q_INVOKABLE VisualMissionItem* insertLandItem(QGeoCoordinate coordinate, int visualItemIndex, bool makeCurrentItem = false);
    Q_INVOKABLE VisualMissionItem* insertROIMissionItem(QGeoCoordinate coordinate, int visualItemIndex, bool makeCurrentItem = false);
    // Takes no coordinate, unlike the other insert calls, since a cancel has no place on the map.
    Q_INVOKABLE VisualMissionItem* insertCancelROIMissionItem(int visualItemIndex, bool makeCurrentItem = false);
    // itemName selects the kind of item by its text. The static name functions below supply these
    // texts, so use them, or the properties built on them, rather than a literal.
    Q_INVOKABLE VisualMissionItem* insertComplexMissionItem(QString itemName, QGeoCoordinate mapCenterCoordinate, int visualItemIndex, bool makeCurrentItem = false);
    /// A survey or structure scan built from the polygon of a KML or shape file, or a corridor scan
    /// from the line of a KML file (the file is not checked here: the item reports what it could
    /// not read). Other names are refused.
    Q_INVOKABLE VisualMissionItem* insertComplexMissionItemFromKMLOrSHP(QString itemName, QString file, int visualItemIndex, bool makeCurrentItem = false);
    // viIndex is a row of visualItems(), not a sequence number. The two drift apart as soon as one
    // visual item stands for several mission commands: if the item in row 1 covers numbers 1 to 4,
    // the item in row 2 starts at number 5.
    Q_INVOKABLE void removeVisualItem(int viIndex);
    Q_INVOKABLE void applyDefaultMissionAltitude();
    // The call returns no result. resumeMissionReady and resumeMissionUploadFail are the signals
    // for the outcome, so connect to them before calling.
    Q_INVOKABLE void resumeMission(int resumeIndex);
    /// Recomputes the plan-view selection for the item of the sequence number, and with it the
    /// rules for what may be inserted there. Without force nothing happens for the number
    /// already selected.
    Q_INVOKABLE void setCurrentPlanViewSeqNum(int sequenceNumber, bool force);
    // The states cover the vehicle and its match with the plan, not the items. An item that is not
    // ready is reported separately, by sendToVehicleRefused once sendToVehicle() is called.
    Q_INVOKABLE SendToVehiclePreCheckState sendToVehiclePreCheck();

    // Returns the list shown at this moment. Another list can take its place, so fetch the pointer
    // again after visualItemsChanged instead of keeping it.
    QmlObjectListModel*     visualItems() const         { return _visualItems; }
    /// Shows another item list (not owned, not wired) in place of the controller's own; for
    /// views that only read a list.
    void setVisualItems(QmlObjectListModel* visualItems);

    /// Total planned horizontal distance in metres, and the lowest and highest planned altitude
    /// above mean sea level, as the flight status walk last computed them (NaN while unknown).
    double missionDistance() const          { return _missionFlightStatus.totalDistance; }
    // The statistics getters read the struct of the status walk directly. There is no second copy
    // to keep in step, but the values are as old as the last walk.
    double missionTime() const              { return _missionFlightStatus.totalTime; }
    double missionHoverDistance() const     { return _missionFlightStatus.hoverDistance; }
    double missionCruiseDistance() const    { return _missionFlightStatus.cruiseDistance; }
    double missionHoverTime() const         { return _missionFlightStatus.hoverTime; }
    double missionCruiseTime() const        { return _missionFlightStatus.cruiseTime; }
    double missionMaxTelemetry() const      { return _missionFlightStatus.maxTelemetryDistance; }
    int    batteryChangePoint() const       { return _missionFlightStatus.batteryChangePoint; }
    int    batteriesRequired() const        { return _missionFlightStatus.batteriesRequired; }
    // A reference to the live struct, which the next walk overwrites. Copy it to compare the
    // figures before and after an edit.
    const MissionFlightStatus_t& missionFlightStatus() const { return _missionFlightStatus; }
    double minAMSLAltitude() const  { return _minAMSLAltitude; }
    double maxAMSLAltitude() const  { return _maxAMSLAltitude; }
    /// For views that show a list of their own (setVisualItems); the status walk overwrites it.
    void   setMissionDistance(double missionDistance) { _missionFlightStatus.totalDistance = missionDistance; }
    // The two altitude setters back writable properties that have NOTIFY signals.
    // setMissionDistance() above differs: it stores its number and emits nothing, so a binding on
    // missionDistance does not refresh through it.
    void   setMinAMSLAltitude(double minAMSLAltitude);
    void   setMaxAMSLAltitude(double maxAMSLAltitude);

    // The three models are members of the controller. The returned pointers stay valid as long as
    // the controller lives and must not be deleted by the caller.
    QmlObjectListModel* simpleFlightPathSegments()      { return &_simpleFlightPathSegments; }
    QmlObjectListModel* directionArrows()               { return &_directionArrows; }
    QmlObjectListModel* incompleteComplexItemLines()    { return &_incompleteComplexItemLines; }
    QVariantList        waypointPath() const            { return _waypointPath; }
    FlightPathSegment*  splitSegment() const            { return _splitSegment; }
    QGeoCoordinate      previousCoordinate() const      { return _previousCoordinate; }
    /// The segment of the leg from the first item to the second, from the last rebuild; null when none.
    FlightPathSegment*  segmentForItemPair(VisualMissionItem* from, VisualMissionItem* to) const
    { return _segmentsByItemPair.value(VisualItemPair(from, to), nullptr); }

    double              progressPct() const             { return _progressPct; }
    int                 missionItemCount() const        { return _missionItemCount; }
    int                 currentMissionIndex() const;
    int                 resumeMissionIndex() const;
    // The selection is held three ways: as sequence number, as row and as item pointer. An insert
    // or a removal can change the number and the row of an item that stays selected, so take each
    // one from its own getter and do not derive one from another.
    int                 currentPlanViewSeqNum() const   { return _currentPlanViewSeqNum; }
    int                 currentPlanViewVIIndex() const  { return _currentPlanViewVIIndex; }
    VisualMissionItem*  currentPlanViewItem() const     { return _currentPlanViewItem; }
    bool                onlyInsertTakeoffValid() const  { return _onlyInsertTakeoffValid; }
    bool                isInsertTakeoffValid() const    { return _isInsertTakeoffValid; }
    bool                isInsertLandValid() const       { return _isInsertLandValid; }
    bool                isROIActive() const             { return _isROIActive; }
    bool                isROIBeginCurrentItem() const   { return _isROIBeginCurrentItem; }
    bool                flyThroughCommandsAllowed() const { return _flyThroughCommandsAllowed; }
    MissionSettingsItem*    settingsItem() const        { return _settingsItem; }
    TakeoffMissionItem*     takeoffMissionItem() const  { return _takeoffMissionItem; }
    bool                    flyView() const             { return _flyView; }
    QStringList             complexMissionItemNames() const;
    const VyrGeoBoundingCube& travelBoundingCube() const { return _travelBoundingCube; }
    // The same object as travelBoundingCube(), but as a writable pointer, because the property
    // type is a pointer. Changes made through it alter the controller's own box.
    VyrGeoBoundingCube*       _travelBoundingCubeObject()  { return &_travelBoundingCube; }
    QGeoCoordinate          takeoffCoordinate() const   { return _takeoffCoordinate; }

    // Being static, the names can be used without a controller. The survey, corridor scan and
    // structure scan names are also properties for QML; the two landing names and the winch
    // delivery name can be reached from C++ alone here.
    static QString surveyComplexItemName();
    static QString corridorScanComplexItemName();
    static QString structureScanComplexItemName();
    static QString fixedWingLandingComplexItemName();
    static QString vtolLandingComplexItemName();
    static QString winchDeliveryComplexItemName();

    // The two ROI tests judge a single item. Whether an ROI is in force at the selected place
    // depends on the items before it, and that result is kept in _isROIActive.
    static bool isROIBeginItem(SimpleMissionItem* item);
    static bool isROICancelItem(SimpleMissionItem* item);

    /// The planned home position (launch point): the settings item's coordinate; invalid until known.
    QGeoCoordinate plannedHomePosition() const;
    /// Sets the planned home position as chosen by the user.
    void setPlannedHomePosition(const QGeoCoordinate& plannedHomePosition);

    TarvelinQmlGlobal::AltMode globalAltitudeMode() const { return _globalAltitudeMode; }
    // globalAltitudeModeChanged also announces globalAltitudeModeDefault, which is derived from
    // this mode, so one emission refreshes both properties.
    void setGlobalAltitudeMode(TarvelinQmlGlobal::AltMode altMode);
    /// The mission-wide mode new items start with: Relative while the mission mode is Mixed.
    TarvelinQmlGlobal::AltMode globalAltitudeModeDefault() const;

    /// The first sequence number after the last item.
    int nextSequenceNumber() const;

    // PlanElementController. The readers leave the current mission unchanged when they fail; the
    // plan master controller puts "Mission: " before their messages.
    void start(bool flyView) override;
    void save(QJsonObject& json) override;
    // The loaders below take the target list as an argument instead of writing to _visualItems.
    // This is what allows a file that breaks off halfway to be dropped with the shown mission
    // intact.
    bool load(const QJsonObject& json, QString& errorString) override;
    // The request and its result are separate: the items arrive later through
    // _newMissionItemsAvailableFromVehicle(). Wait for newItemsFromVehicle before reading the
    // list.
    void loadFromVehicle() override;
    void removeAll() override;
    bool showPlanFromManagerVehicle() override;
    // Does not depend on the vehicle, so this element of the plan counts as supported even with
    // none connected.
    bool supported() const override                             { return true; }
    bool containsItems() const override;
    bool syncInProgress() const override;
    bool dirty() const override;
    void setDirty(bool dirty) override;
    // Returns nothing even when it refuses. A caller that must know whether a transfer began has
    // to listen to sendToVehicleRefused.
    void sendToVehicle() override;
    void removeAllFromVehicle() override;

    // PlanMissionElement
    bool loadJsonFile(QFile& file, QString& errorString) override;
    bool loadTextFile(QTextStream& stream, QString& errorString) override;
    // Gives the state as a plain int, without a cause. readyForSaveReason() supplies the text that
    // can be shown to the user.
    int  readyForSaveState() const override;
    /// The first item that is not ready for save, with the reason it gives; empty when all are.
    QString readyForSaveReason() const;
    void addMissionToKML(KMLPlanDocument& planKML) override;

    /// Folds flat command sequences of a loaded or downloaded list back into the landing
    /// patterns, the settings item's sections and the simple items' sections.
    static void scanForAdditionalSettings(QmlObjectListModel* visualItems, PlanMasterController* masterController, bool flyView);

    // In milliseconds, so 5 seconds. The travel box can lag behind an edit by this time; code that
    // needs the new box should wait for missionBoundingCubeChanged rather than read it right after
    // the change.
    static constexpr int boundingCubeDelayMsecs = 5000;

signals:
    void plannedHomePositionChanged (QGeoCoordinate plannedHomePosition);
    void globalAltitudeModeChanged  ();
    /// The terrain profile of the mission needs to be drawn again.
    void recalcTerrainProfile       ();
    void visualItemsChanged         ();
    void complexMissionItemNamesChanged();
    void missionBoundingCubeChanged ();
    // This signal and the next are requests rather than reports: emitting them asks for a segment
    // rebuild or a status walk. Whether the work runs at once or later from the event loop is
    // decided by the connection, so do not count on fresh results in the line after the emit.
    void _recalcFlightPathSegmentsSignal();
    void _recalcMissionFlightStatusSignal();
    void waypointPathChanged        ();
    void splitSegmentChanged        ();
    /// A rebuild from the vehicle's mission has finished.
    void newItemsFromVehicle        ();
    void missionDistanceChanged     (double missionDistance);
    // The three time signals carry no value, unlike the distance signals, so a slot has to call
    // the getter.
    void missionTimeChanged         ();
    void missionHoverDistanceChanged(double missionHoverDistance);
    void missionHoverTimeChanged    ();
    void missionCruiseDistanceChanged(double missionCruiseDistance);
    void missionCruiseTimeChanged   ();
    void missionMaxTelemetryChanged (double missionMaxTelemetry);
    void resumeMissionIndexChanged  ();
    void resumeMissionReady         ();
    void resumeMissionUploadFail    ();
    void batteryChangePointChanged  (int batteryChangePoint);
    void batteriesRequiredChanged   (int batteriesRequired);
    void progressPctChanged         (double progressPct);
    void currentMissionIndexChanged (int currentMissionIndex);
    void currentPlanViewSeqNumChanged();
    void currentPlanViewVIIndexChanged();
    void currentPlanViewItemChanged ();
    void takeoffMissionItemChanged  ();
    void missionItemCountChanged    (int missionItemCount);
    void onlyInsertTakeoffValidChanged();
    void isInsertTakeoffValidChanged();
    void isInsertLandValidChanged   ();
    void isROIActiveChanged         ();
    void isROIBeginCurrentItemChanged();
    void flyThroughCommandsAllowedChanged();
    void previousCoordinateChanged  ();
    void minAMSLAltitudeChanged     (double minAMSLAltitude);
    void maxAMSLAltitudeChanged     (double maxAMSLAltitude);
    /// sendToVehicle() sent nothing: an item is not ready to be flown (terrain heights still
    /// missing, or an item not fully set up yet).
    void sendToVehicleRefused       (const QString& reason);

private:
    // The pair is ordered, first item to second item. A lookup for B to A does not find the leg
    // stored for A to B.
    typedef QPair<VisualMissionItem*, VisualMissionItem*> VisualItemPair;
    typedef QHash<VisualItemPair, FlightPathSegment*> FlightPathSegmentHashTable;

    void    _managerVehicleChanged(Vehicle* managerVehicle);
    void    _newMissionItemsAvailableFromVehicle(bool removeAllRequested);
    void    _inProgressChanged(bool inProgress);
    void    _progressPctChanged(double progressPct);
    void    _managerSendComplete(bool error);
    void    _managerRemoveAllComplete(bool error);
    void    _currentMissionIndexChanged(int sequenceNumber);
    void    _takeoffItemNotRequiredChanged();
    // The opposite direction of scanForAdditionalSettings(): one visual item can yield several
    // flat mission items here. missionItemParent is the QObject parent for the new items, so the
    // list must not be used after that parent is gone.
    void    _convertToMissionItems(QmlObjectListModel* visualMissionItems, QList<MissionItem*>& rgMissionItems, QObject* missionItemParent);
    // Const applies to the controller; the list passed in is what gets changed.
    void    _setUploadHomeItem(QList<MissionItem*>& missionItems) const;
    // Autopilots differ in this: ArduPilot keeps home as item 0 of the mission, while PX4 does
    // not. A wrong answer would shift the numbers between plan and vehicle by one.
    bool    _firmwareSendsHome() const;
    void    _setTakeoffMissionItem(TakeoffMissionItem* takeoffItem);

    // Rebuilds the table of legs from the item order. The table of the previous run is handed to
    // _addFlightPathSegment(), which can take over a segment for an unchanged pair where
    // _segmentFitsPair() accepts it and turn to _createFlightPathSegmentWorker() otherwise.
    // Segments that no leg uses any more then have to go through _releaseSegment().
    void    _recalcFlightPathSegments();
    FlightPathSegment* _createFlightPathSegmentWorker(VisualItemPair& pair, bool mavlinkTerrainFrame);
    FlightPathSegment* _addFlightPathSegment(FlightPathSegmentHashTable& prevItemPairHashTable, VisualItemPair& pair, bool mavlinkTerrainFrame);
    // The same two items are not enough for reuse: the type or the terrain frame of the leg may
    // have changed since the segment was made, and an old segment would then draw the wrong
    // profile.
    bool    _segmentFitsPair(FlightPathSegment* segment, const VisualItemPair& pair, bool mavlinkTerrainFrame) const;
    bool    _takeoffClimbsFirst(const VisualItemPair& pair) const;
    // A segment can be referred to from several places at once: the line model, the pair table,
    // _splitSegment and _climbFirstSegments. None of them may keep the pointer once the segment is
    // deleted.
    void    _releaseSegment(FlightPathSegment* segment);
    FlightPathSegment::SegmentType _segmentTypeForPair(const VisualItemPair& pair, bool mavlinkTerrainFrame) const;

    // Starts from a reset struct, since the totals are built by adding; without the reset a second
    // walk would add the same legs again.
    void    _recalcMissionFlightStatus();
    void    _resetMissionFlightStatus();
    // The caller gives both times for the same distance, because hover and cruise speed differ. A
    // leg of 300 m takes 60 s in hover at 5 m/s but 20 s in cruise at 15 m/s, and vtolInHover
    // tells which phase a VTOL is in. Booking both would count the leg twice.
    void    _addTimeDistance(bool vtolInHover, double hoverTime, double cruiseTime, double extraTime, double distance, int seqNum);
    void    _bookLeg(bool hover, double time, double distance, int seqNum);
    // Takes the sequence number so that the place where a battery runs out can be tied to an item.
    void    _updateBatteryFigures(int sequenceNumber);
    VyrMAVLink::VehicleClass_t _vehicleClass(Vehicle* vehicle) const;

    // Works on the list it is given, so a list still being loaded can get its settings item before
    // it replaces the shown one.
    MissionSettingsItem* _addMissionSettings(QmlObjectListModel* visualItems);
    void    _initAllVisualItems();
    // Takes no list, so it acts on the current one. When the list is replaced, call it before
    // _visualItems changes, or the old items stay wired to the controller.
    void    _deinitAllVisualItems();
    void    _initVisualItem(VisualMissionItem* item);
    void    _deinitVisualItem(VisualMissionItem* item);
    void    _initLoadedVisualItems(QmlObjectListModel* loadedVisualItems);
    // Numbers must be assigned before anything that looks items up by sequence number, such as the
    // plan-view selection.
    void    _recalcSequence();
    // The relation follows from the order of the items, so inserting, removing or moving one can
    // give other items a new parent.
    void    _recalcChildItems();
    void    _setPlannedHomePositionFromFirstCoordinate(const QGeoCoordinate& clickCoordinate);
    void    _recalcAll();
    void    _recalcAllWithCoordinate(const QGeoCoordinate& coordinate);
    void    _updateTimeout();
    // A new command can turn an item that has a coordinate into one that has none, or the reverse.
    // That changes the child relation and the legs, not just the item itself.
    void    _itemCommandChanged();
    void    _updateContainsItems();
    void    _visualItemsDirtyChanged(bool dirty);
    void    _complexBoundingBoxChanged();
    // Row 0 belongs to the settings item. An insert in front of it would break the order on which
    // the whole list relies.
    bool    _validInsertIndex(int visualItemIndex) const;
    void    _insertItem(VisualMissionItem* item, int visualItemIndex);
    // The altitude and its mode belong together: 50 m relative to home and 50 m above sea level
    // are different heights. Use the two outputs only when the result is true.
    bool    _findPreviousAltitude(int newIndex, double* prevAltitude, TarvelinQmlGlobal::AltMode* prevAltitudeMode);
    VisualMissionItem* _insertSimpleMissionItemWorker(const QGeoCoordinate& coordinate, int command, int visualItemIndex, bool makeCurrentItem);
    VisualMissionItem* _insertComplexMissionItemWorker(const QGeoCoordinate& mapCenterCoordinate, ComplexMissionItem* complexItem, int visualItemIndex, bool makeCurrentItem);
    bool    _vehicleHasPitchGimbal() const;
    static bool _isSurveyStyle(const VisualMissionItem* item, bool includeStructureScan);

    // What a file said about the mission as a whole, kept apart until the items have been read.
    // Each "has" flag tells whether the values after it were present. Without the flag, a file
    // with no cruise speed would look like one that asks for a speed of 0. hasVehicleType covers
    // both the firmware type and the vehicle type.
    struct LoadedSettings {
        bool                        hasVehicleType  = false;
        int                         firmwareType    = 0;
        int                         vehicleType     = 0;
        bool                        hasCruiseSpeed  = false;
        double                      cruiseSpeed     = 0;
        bool                        hasHoverSpeed   = false;
        double                      hoverSpeed      = 0;
        bool                        hasAltitudeMode = false;
        // Differs from the controller's own starting mode, which is relative, so it must not be
        // applied unless hasAltitudeMode is set.
        TarvelinQmlGlobal::AltMode  altitudeMode    = TarvelinQmlGlobal::AltitudeModeMixed;
        bool                        applyVehicle    = false;
    };
    // The four values travel as one set, so that _vehicleTypes() can take a snapshot and
    // _setVehicleTypes() can put the same set back.
    struct VehicleTypes {
        int firmwareClass   = 0;
        int vehicleClass    = 0;
        int firmwareType    = 0;
        int vehicleType     = 0;
    };
    VehicleTypes _vehicleTypes() const;
    void    _setVehicleTypes(const VehicleTypes& types);
    void    _applyLoadedVehicleTypes(const LoadedSettings& settings);
    static bool _checkLoadedItemCount(QmlObjectListModel* visualItems, QString& errorString);
    // Has no settings output, and neither has the text reader; the version 2 reader is the one
    // that fills a LoadedSettings.
    bool    _loadJsonMissionFileV1(const QJsonObject& json, QmlObjectListModel* visualItems, QString& errorString);
    bool    _loadJsonMissionFileV2(const QJsonObject& json, QmlObjectListModel* visualItems, LoadedSettings& settings, QString& errorString);
    bool    _loadTextMissionFile(QTextStream& stream, QmlObjectListModel* visualItems, QString& errorString);
    VisualMissionItem* _loadSimpleItem(const QJsonObject& json, int sequenceNumber, MissionSettingsItem* settingsItem, QString& errorString);
    // Changes the controller, unlike the readers, so it belongs after the last step of a load that
    // can still fail.
    void    _applyLoadedSettings(const LoadedSettings& settings);
    void    _releaseList(QmlObjectListModel* visualItems);

    // The settings item holds the position once it exists. Reading this copy after that would
    // return an outdated home.
    QGeoCoordinate              _plannedHomePosition;   ///< used only before start()
    TarvelinQmlGlobal::AltMode  _globalAltitudeMode = TarvelinQmlGlobal::AltitudeModeRelative;
    // Either the controller's own list or one passed to setVisualItems(), which is not owned. Code
    // that deletes or unwires items has to know which of the two it has.
    QmlObjectListModel*         _visualItems        = nullptr;
    // Points to the item in row 0 of the controller's own list, so it has to change together with
    // that list.
    MissionSettingsItem*        _settingsItem       = nullptr;
    TakeoffMissionItem*         _takeoffMissionItem = nullptr;
    bool                        _flyView            = false;
    bool                        _started            = false;
    // Guards against re-entry: giving an item a new number can emit signals that lead back to
    // _recalcSequence() while the loop is still running.
    bool                        _inRecalcSequence   = false;
    QTimer                      _boundingCubeTimer;
    VyrGeoBoundingCube          _travelBoundingCube;
    QGeoCoordinate              _takeoffCoordinate;
    // Stored handles allow exactly these connections to be cut when the settings item is replaced,
    // including any made to a lambda, which cannot be named again for a disconnect.
    QList<QMetaObject::Connection> _settingsItemConnections;
    double                      _minAMSLAltitude    = 0;
    double                      _maxAMSLAltitude    = 0;
    MissionFlightStatus_t       _missionFlightStatus;
    bool                        _missionContainsVTOLTakeoff = false;

    // The vehicle and its mission manager change together, and _managerConnections belongs to that
    // pair. Handlers left connected to a former manager would mix its progress and results into
    // this plan.
    Vehicle*                    _managerVehicle     = nullptr;
    MissionManager*             _missionManager     = nullptr;
    QList<QMetaObject::Connection> _managerConnections;
    bool                        _downloadRequested  = false;
    int                         _missionItemCount   = 0;
    double                      _progressPct        = 0;

    // Zero is the place of the settings item and can be selected, so minus one stands for no
    // selection.
    int                         _currentPlanViewSeqNum  = -1;
    int                         _currentPlanViewVIIndex = -1;
    VisualMissionItem*          _currentPlanViewItem    = nullptr;
    // A default QGeoCoordinate is invalid, so check isValid() before using it as the start of a
    // line.
    QGeoCoordinate              _previousCoordinate;
    // Borrowed from the flight path segments, not owned. A rebuild can release the segment, which
    // makes this pointer stale unless it is renewed.
    FlightPathSegment*          _splitSegment           = nullptr;
    bool                        _splitSegmentPending    = false;
    // The starting flags describe a plan without flight items: a takeoff may be inserted and
    // nothing else, so landing and fly-through commands are off until the selection is computed.
    bool                        _onlyInsertTakeoffValid = true;
    bool                        _isInsertTakeoffValid   = true;
    bool                        _isInsertLandValid      = false;
    bool                        _isROIActive            = false;
    bool                        _flyThroughCommandsAllowed = false;
    bool                        _isROIBeginCurrentItem  = false;

    QmlObjectListModel          _simpleFlightPathSegments;
    QmlObjectListModel          _directionArrows;
    QmlObjectListModel          _incompleteComplexItemLines;
    QVariantList                _waypointPath;
    // Holds plain pointers, and clearing a QHash does not delete what they point to.
    FlightPathSegmentHashTable  _segmentsByItemPair;
    // Normally a leg starts at the altitude of its first item. For these legs the vehicle climbs
    // first: with a takeoff to 50 m, the leg starts at 50 m instead of ground level. The set
    // compares addresses, so remove a released segment from it, or a new one at the same address
    // would be taken for a climb-first leg.
    QSet<const FlightPathSegment*> _climbFirstSegments;    ///< start altitude follows the takeoff item
};
