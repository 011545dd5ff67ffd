/*
 * Declares a staged conversion whose stages each keep their result in a member list. The subclass
 * fills _transects in _rebuildTransectsPhase1(), terrain heights for the legs arrive later through
 * slots, and the path with altitudes ends up in _rgFlightPathCoordInfo, the source of the mission
 * items. While _loadedMissionItems is not empty, stored items take the place of generated ones.
 * Since terrain answers come asynchronously, they can be out of step with the transects, which is
 * why a leg count and a failure flag are kept beside the queries. Distance, entry, exit and AMSL
 * range are derived state that goes stale whenever the transects change.
 */
#pragma once

#include "CameraCalc.h"
#include "ComplexMissionItem.h"
#include "MissionItem.h"
#include "ProtocolTimer.h"
#include "SettingsFact.h"
#include "TarvelinQmlGlobal.h"
#include "TerrainQuery.h"
#include "VyrLoggingCategory.h"
#include "VyrMapPolygon.h"

#include <QGeoCoordinate>
#include <QList>
#include <QPointer>
#include <QVariantList>

// Only declares the category; exactly one source file has to define it with Q_LOGGING_CATEGORY, or
// linking fails.
Q_DECLARE_LOGGING_CATEGORY(TransectStyleComplexItemLog)

/// Base of the area-coverage items (survey grid, corridor scan). The subclass lays out the
/// transects; this class turns them into the flight path (flat, or with terrain heights), its
/// segments, the mission items and their count, the common settings and the common plan block.
class TransectStyleComplexItem : public ComplexMissionItem
{
    Q_OBJECT

public:
    // Pure virtual methods make this class abstract, so only a subclass constructor can call this.
    // The body must not rely on _rebuildTransectsPhase1() or _recalcCameraShots(), because virtual
    // calls made here do not reach the subclass yet.
    TransectStyleComplexItem(PlanMasterController* masterController, bool flyView, const QString& settingsGroup);
    ~TransectStyleComplexItem() override;

    // CONSTANT on the pointer properties promises that the pointer stays the same for the item's
    // lifetime; changes of the value inside are announced by the object pointed to. The computed
    // properties have a NOTIFY signal instead, and a QML binding on them is evaluated again only
    // when that signal is emitted.
    Q_PROPERTY(VyrMapPolygon*   surveyAreaPolygon           READ surveyAreaPolygon          CONSTANT)
    Q_PROPERTY(CameraCalc*      cameraCalc                  READ cameraCalc                 CONSTANT)
    Q_PROPERTY(Fact*            turnAroundDistance          READ turnAroundDistance         CONSTANT)
    Q_PROPERTY(Fact*            cameraTriggerInTurnAround   READ cameraTriggerInTurnAround  CONSTANT)
    Q_PROPERTY(Fact*            hoverAndCapture             READ hoverAndCapture            CONSTANT)
    Q_PROPERTY(Fact*            refly90Degrees              READ refly90Degrees             CONSTANT)
    Q_PROPERTY(int              cameraShots                 READ cameraShots                NOTIFY cameraShotsChanged)
    Q_PROPERTY(double           timeBetweenShots            READ timeBetweenShots           NOTIFY timeBetweenShotsChanged)
    Q_PROPERTY(double           coveredArea                 READ coveredArea                NOTIFY coveredAreaChanged)
    Q_PROPERTY(bool             hoverAndCaptureAllowed      READ hoverAndCaptureAllowed     CONSTANT)
    Q_PROPERTY(QVariantList     visualTransectPoints        READ visualTransectPoints       NOTIFY visualTransectPointsChanged)
    Q_PROPERTY(Fact*            terrainAdjustTolerance      READ terrainAdjustTolerance     CONSTANT)
    Q_PROPERTY(Fact*            terrainAdjustMaxDescentRate READ terrainAdjustMaxDescentRate CONSTANT)
    Q_PROPERTY(Fact*            terrainAdjustMaxClimbRate   READ terrainAdjustMaxClimbRate  CONSTANT)

    enum TransectPointKind {
        // The numbers are written out, so reordering the lines does not change a kind's value.
        PointKindInterior       = 0,
        PointKindHoverTrigger   = 1,
        PointKindTerrainAdded   = 2,
        PointKindEntry          = 3,
        PointKindExit           = 4,
        PointKindTurnaround     = 5,
    };

    /// A point of a transect (no altitude: NaN) or of the flight path (altitude in metres).
    struct TransectPoint_t {
        // Default construction gives an invalid coordinate. Test a missing altitude with qIsNaN(),
        // since NaN compares unequal even to itself.
        QGeoCoordinate      coordinate;
        // A point is interior unless tagged, so code that adds entry, exit, turnaround, hover or
        // terrain points has to set the kind itself.
        TransectPointKind   kind = PointKindInterior;
    };

    // Points into this item, which keeps ownership: callers must not delete it or hold it after
    // the item is gone. The same goes for cameraCalc().
    VyrMapPolygon*  surveyAreaPolygon()             { return &_surveyAreaPolygon; }
    CameraCalc*     cameraCalc()                    { return &_cameraCalc; }
    Fact*           turnAroundDistance()            { return _turnAroundDistanceFact; }
    Fact*           cameraTriggerInTurnAround()     { return _cameraTriggerInTurnAroundFact; }
    Fact*           hoverAndCapture()               { return _hoverAndCaptureFact; }
    Fact*           refly90Degrees()                { return _refly90DegreesFact; }
    Fact*           terrainAdjustTolerance()        { return _terrainAdjustToleranceFact; }
    Fact*           terrainAdjustMaxDescentRate()   { return _terrainAdjustMaxDescentRateFact; }
    Fact*           terrainAdjustMaxClimbRate()     { return _terrainAdjustMaxClimbRateFact; }

    // Returns the stored count without calculating. The base class has no formula for it, as
    // _recalcCameraShots() is left to the subclass.
    int             cameraShots() const             { return _cameraShots; }
    double          coveredArea() const;
    bool            hoverAndCaptureAllowed() const;
    QVariantList    visualTransectPoints() const    { return _visualTransectPoints; }
    // The base class knows no shot interval and answers 0. An override also has to see that
    // timeBetweenShotsChanged() is emitted, or QML keeps showing the old value.
    virtual double  timeBetweenShots()              { return 0; }

    /// The flight path with altitudes that the mission items are made from.
    const QList<TransectPoint_t>& flightPathCoordInfo() const { return _rgFlightPathCoordInfo; }
    /// True while stored mission items of a loaded plan stand in for generated ones.
    bool            hasLoadedMissionItems() const   { return !_loadedMissionItems.isEmpty(); }

    // VisualMissionItem
    bool            dirty() const override                      { return _dirty; }
    bool            isSimpleItem() const override               { return false; }
    bool            isStandaloneCoordinate() const override     { return false; }
    bool            specifiesAltitudeOnly() const override      { return false; }
    QString         commandDescription() const override         { return tr("Transect"); }
    QString         commandName() const override                { return tr("Transect"); }
    QString         abbreviation() const override               { return tr("T"); }
    QGeoCoordinate  coordinate() const override                 { return _coordinate; }
    QGeoCoordinate  exitCoordinate() const override             { return _exitCoordinate; }
    double          amslEntryAlt() const override;
    double          amslExitAlt() const override;
    int             sequenceNumber() const override             { return _sequenceNumber; }
    // NaN here even when the subclass sets a survey speed; that speed is available through
    // surveySpeedSpecified() and surveySpeed().
    double          specifiedFlightSpeed() override             { return qQNaN(); }
    /// True when the item flies its own speed over the area (surveySpeed(), m/s).
    bool            surveySpeedSpecified() const                { return _surveySpeedSpecified(); }
    // Ask surveySpeedSpecified() first: the base class returns 0 here together with false there,
    // and that 0 is not a speed to fly.
    double          surveySpeed() const                         { return _surveySpeed(); }
    double          specifiedGimbalYaw() override               { return qQNaN(); }
    double          specifiedGimbalPitch() override             { return qQNaN(); }
    void            setMissionFlightStatus(MissionController::MissionFlightStatus_t& missionFlightStatus) override;
    bool            exitCoordinateSameAsEntry() const override  { return false; }
    void            setDirty(bool dirty) override;
    // Deliberately empty: a coordinate set from outside is dropped, and coordinate() goes on
    // returning the stored entry point.
    void            setCoordinate(const QGeoCoordinate&) override {}
    void            setSequenceNumber(int sequenceNumber) override;
    int             lastSequenceNumber() const override;
    ReadyForSaveState readyForSaveState() const override;
    QString         readyForSaveReason() const override;
    void            appendMissionItems(QList<MissionItem*>& items, QObject* missionItemParent) override;
    /// The survey area as a styled polygon placemark of a plan's KML export.
    void            addKMLVisuals(KMLPlanDocument& kmlDocument) override;
    void            applyNewAltitude(double newAltitude) override;

    // ComplexMissionItem
    double          minAMSLAltitude() const override;
    double          maxAMSLAltitude() const override;
    double          complexDistance() const override            { return _complexDistance; }
    double          greatestDistanceTo(const QGeoCoordinate& other) const override;

    // This key is part of the plan format. With a different string, blocks in plans saved earlier
    // would no longer be found.
    static constexpr const char* jsonTransectStyleComplexItemKey = "TransectStyleComplexItem";
    static constexpr const char* turnAroundDistanceName          = "TurnAroundDistance";
    // Both turnaround names are served by a single field, _turnAroundDistanceFact, and a single
    // accessor, so users of turnAroundDistance() need not know which name applies.
    static constexpr const char* turnAroundDistanceMultiRotorName = "TurnAroundDistanceMultiRotor";
    static constexpr const char* cameraTriggerInTurnAroundName   = "CameraTriggerInTurnAround";
    static constexpr const char* hoverAndCaptureName             = "HoverAndCapture";
    static constexpr const char* refly90DegreesName              = "Refly90Degrees";
    static constexpr const char* terrainAdjustToleranceName      = "TerrainAdjustTolerance";
    static constexpr const char* terrainAdjustMaxClimbRateName   = "TerrainAdjustMaxClimbRate";
    static constexpr const char* terrainAdjustMaxDescentRateName = "TerrainAdjustMaxDescentRate";

signals:
    // The signals carry no value, so a listener reads the getter again. Store the new value before
    // emitting, or the listener picks up the old one.
    void cameraShotsChanged             ();
    void timeBetweenShotsChanged        ();
    void visualTransectPointsChanged    ();
    void coveredAreaChanged             ();
    // Emit this to ask for new flight path segments instead of calling
    // _updateFlightPathSegmentsDontCallDirectly(), as that slot's name demands.
    void _updateFlightPathSegmentsSignal();

protected slots:
    // Having no parameter, this slot can be connected to signals of any signature, while
    // _setIfDirty() needs a signal that delivers a bool.
    void _setDirty                          ();
    void _setIfDirty                        (bool dirty);
    void _updateCoordinateAltitudes         ();
    // The answer describes the transects as they were when the query was made. It can be used only
    // if it still fits them, which is what _queriedLegCount is there to check.
    void _polyPathTerrainData               (bool success, const QList<TerrainPathQuery::PathHeightInfo_t>& rgPathHeightInfo);
    void _missionItemCoordTerrainData       (bool success, QList<double> heights);
    void _rebuildTransects                  ();
    void _reallyQueryTransectsPathHeightInfo();
    void _handleHoverAndCaptureEnabled      (QVariant enabled);
    void _updateFlightPathSegmentsDontCallDirectly();
    void _segmentTerrainCollisionChanged    (bool terrainCollision) override;
    void _distanceModeChanged               (int distanceMode);

protected:
    // The subclass's layout step: it fills _transects with points without altitude and drops the
    // stored items through _discardLoadedMissionItems(). If it kept them, the old plan's items
    // would go on standing in for the new layout.
    virtual void    _rebuildTransectsPhase1 () = 0;
    virtual void    _recalcCameraShots      () = 0;
    // Each "Specified" test belongs to the value method after it. Override the two together: while
    // the test returns false, the 0 or -90 beside it is only a filler.
    virtual bool    _surveySpeedSpecified   () const { return false; }
    virtual double  _surveySpeed            () const { return 0; }
    virtual bool    _cameraAngleSpecified   () const { return false; }
    virtual double  _cameraAngle            () const { return -90; }
    // Has no "Specified" test of its own, unlike the survey speed and camera angle, so callers
    // have only the number to go by.
    virtual double  _speedBeforeSurvey      () const { return 0; }

    /// Writes the "TransectStyleComplexItem" block into complexObject.
    void _save(QJsonObject& complexObject);
    /// Reads the block of complexObject; see the class description for what a load keeps.
    bool _load(const QJsonObject& complexObject, bool forPresets, QString& errorString);
    /// Forgets the stored mission items of a loaded plan (the subclass's phase 1 calls it).
    void _discardLoadedMissionItems();
    void _queryMissionItemCoordHeights();
    void _adjustForAvailableTerrainData();
    // Used for altitudes calculated here from terrain heights; the variant below serves the
    // terrain frame. Both depend on _rgPathHeightInfo matching the current _transects.
    void _buildFlightPathCoordInfoFromPathHeightInfoForCalcAboveTerrain();
    void _buildFlightPathCoordInfoFromPathHeightInfoForTerrainFrame();
    /// Gives a transect's lone waypoint (a link between split parts) the altitude above the
    /// terrain of the leg to or from it; false when neither leg has heights yet.
    bool _loneWaypointOverTerrain(int pathIndex, double distance, TransectPoint_t& point) const;
    // Runs the other way round from normal generation, from mission items to path, so that a path
    // can exist while stored items are in use.
    void _buildFlightPathCoordInfoFromMissionItems();
    // This and _adjustForTolerance() take no arguments and return nothing, so they work through
    // members alone and need a flight path that has already been built.
    void _adjustForMaxRates();
    void _adjustForTolerance();
    /// The command's UI information says it has a coordinate that is flown to.
    bool _flownCoordinateCommand(int command) const;
    bool _cameraTriggers() const;

    int                         _sequenceNumber = 0;
    // Entry and exit are invalid coordinates until first assigned.
    QGeoCoordinate              _coordinate;
    QGeoCoordinate              _exitCoordinate;
    VyrMapPolygon               _surveyAreaPolygon;
    QVariantList                _visualTransectPoints;
    // One inner list per transect, in flying order. Flattened, 3 transects of 4 points give 12
    // points and 11 legs: 9 inside the transects and 2 linking one to the next.
    QList<QList<TransectPoint_t>> _transects;
    // Heights leg by leg, valid only for the point list that was queried; changed transects make
    // them stale even if the number of legs happens to be equal.
    QList<TerrainPathQuery::PathHeightInfo_t> _rgPathHeightInfo;
    // Parallel to the list of terrain heights below: the height at an index belongs to the
    // coordinate at that index, so neither may be reordered or trimmed alone.
    QList<QGeoCoordinate>       _rgFlyThroughMissionItemCoords;
    QList<double>               _rgFlyThroughMissionItemCoordsTerrainHeights;
    // Kept apart from _transects because terrain following can add points and sets altitudes,
    // while the transects stay as laid out and can be converted again.
    QList<TransectPoint_t>      _rgFlightPathCoordInfo;
    bool                        _ignoreRecalc       = false;
    // NaN means not calculated yet, and it spreads: a sum that includes it is NaN as well.
    double                      _complexDistance    = qQNaN();
    int                         _cameraShots        = 0;
    // Starts above zero, so dividing by it stays finite before a real speed is stored: 100 / 5
    // gives 20.
    double                      _vehicleSpeed       = 5;
    CameraCalc                  _cameraCalc;
    // NaN until a range is known. Begin a minimum or maximum search from the first real altitude,
    // because comparisons with NaN are false and could leave NaN in place.
    double                      _minAMSLAltitude    = qQNaN();
    double                      _maxAMSLAltitude    = qQNaN();
    // Raw pointers. Deleting the QObject parent deletes its children too, so the list has to be
    // cleared in the same step, or hasLoadedMissionItems() would still report items that no longer
    // exist.
    QList<MissionItem*>         _loadedMissionItems;
    QObject*                    _loadedMissionItemsParent = nullptr;
    /// Pending terrain queries; they delete themselves once answered.
    QPointer<TerrainPolyPathQuery>      _currentTerrainPolyPathQuery;
    // QPointer turns null when the query object is destroyed, so a null test is reliable here; a
    // plain pointer would dangle after the query deleted itself.
    QPointer<TerrainAtCoordinateQuery>  _currentTerrainAtCoordinateQuery;
    ProtocolTimer               _terrainQueryTimer;
    /// Legs of the flattened point list the pending or last path query was made for.
    int                         _queriedLegCount    = 0;
    /// The last terrain answer for the current transects was a failure or did not fit them.
    bool                        _terrainQueryFailed = false;

    // These pointers have no initial value, so the constructor must set all of them before an
    // accessor is used. They must not be redirected later, as the properties are declared
    // CONSTANT.
    SettingsFact*   _turnAroundDistanceFact;
    SettingsFact*   _cameraTriggerInTurnAroundFact;
    SettingsFact*   _hoverAndCaptureFact;
    SettingsFact*   _refly90DegreesFact;
    SettingsFact*   _terrainAdjustToleranceFact;
    SettingsFact*   _terrainAdjustMaxClimbRateFact;
    SettingsFact*   _terrainAdjustMaxDescentRateFact;

private:
    // Choices that hold for a whole generation run, gathered in one value so that the steps using
    // them work from the same answers.
    struct MissionItemFlags_t {
        bool cameraTriggerInTurnAround  = false;
        bool hasTurnarounds             = false;
        bool imagesEverywhere           = false;
        bool useConditionGate           = false;
    };

    // Static and returned by reference, so all items share one map; an entry must not be deleted
    // when a single item goes away.
    static QMap<QString, FactMetaData*>& _transectMetaDataMap();
    SettingsFact*       _newSettingsFact(const QString& settingsGroup, const char* name);
    MissionItemFlags_t  _missionItemFlags() const;
    ReadyForSaveState   _readyForSave(QString* reason) const;
    // Needed when the transects change while a query is pending; otherwise its late answer could
    // be applied to a layout it was not made for.
    void    _abandonTerrainQueries();
    void    _buildFlightPathFromTransects();
    QList<QGeoCoordinate> _flattenedTransectPoints() const;
    int     _vehicleClass() const;
    MAV_FRAME _coordinateFrame() const;
    bool    _invalidMode(const char* operation, const char* text) const;
    void    _appendLoadedMissionItems   (QList<MissionItem*>& items, QObject* missionItemParent);
    void    _buildAndAppendMissionItems (QList<MissionItem*>& items, QObject* missionItemParent);
    // seqNum is passed by reference so that numbering carries on from call to call: starting at 7,
    // three appended items take 7, 8 and 9, and the next is 10. The altitude is a separate
    // argument because a transect coordinate has none.
    void    _appendWaypoint             (QList<MissionItem*>& items, QObject* parent, int& seqNum, MAV_FRAME frame,
                                         float holdTime, const QGeoCoordinate& coordinate, double altitude);
    // Takes no frame or position, so its place in the list decides where it happens: it has to be
    // appended right after the waypoint it belongs to.
    void    _appendSinglePhotoCapture   (QList<MissionItem*>& items, QObject* parent, int& seqNum);
    void    _appendConditionGate        (QList<MissionItem*>& items, QObject* parent, int& seqNum, MAV_FRAME frame,
                                         const QGeoCoordinate& coordinate, double altitude);
    void    _appendTriggerDistanceChange(QList<MissionItem*>& items, QObject* parent, int& seqNum, MAV_FRAME frame,
                                         const QGeoCoordinate& coordinate, double altitude, float triggerDistance,
                                         bool useConditionGate);
    // The seven parameters of a MAVLink command. They are double because p5 and p6 can hold
    // degrees: near 120 a float moves in steps of about 0.0000076 degrees, roughly 0.85 m of
    // longitude at the equator.
    void    _appendCommand              (QList<MissionItem*>& items, QObject* parent, int& seqNum, MAV_CMD command,
                                         double p1, double p2, double p3, double p4, double p5, double p6, double p7);
    // Looks at the list handed in, which can already contain items from earlier in the mission, so
    // the result depends on more than this item's own output.
    bool    isNavWaypointFoundAfterTakeoff(const QList<MissionItem*>& items) const;
    /// Stored items are used only when each is a command in a form this class generates.
    bool    _loadedItemsAreGeneratorForms(QString& reason) const;

    // Private, so subclasses have to go through setDirty() or the dirty slots and cannot change
    // the flag unnoticed.
    bool    _dirty = false;
};
