/*
 * Declares the item through which the editor and the mission code see one structure scan. Settings
 * are Facts that QML edits in place, while derived figures are read-only and announce changes
 * through NOTIFY signals. The private slots carry the recalculation: the outline leads to the
 * flight polygon, and from that polygon and the layer settings follow distance, shot count and
 * altitudes. Several getters only return a cached field, so their answer is as fresh as the last
 * recalculation.
 */
#pragma once

#include "CameraCalc.h"
#include "ComplexMissionItem.h"
#include "SettingsFact.h"
#include "VyrMapPolygon.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(StructureScanComplexItemLog)

/// Photographs the sides of a structure by orbiting it in horizontal layers. The operator draws
/// the structure's outline; the flight polygon is that outline with every edge moved outward by
/// the camera's distance to the surface. The number of layers follows from the structure height,
/// the scan bottom altitude and the camera's layer height; each layer orbits the flight polygon
/// once, triggering the camera by distance, with the camera pointed at the centre. Entry and exit
/// are at the entrance altitude over the entry vertex. All altitudes are relative to home.
class StructureScanComplexItem : public ComplexMissionItem
{
    Q_OBJECT

public:
    StructureScanComplexItem(PlanMasterController* masterController, bool flyView, const QString& kmlOrShpFile);

    // CONSTANT promises QML that the pointer stays the same for the item's lifetime, not that the
    // value behind it does: a value change is announced by the Fact's own signals. Replacing one
    // of these objects later would leave QML bindings on the old one.
    Q_PROPERTY(CameraCalc*      cameraCalc          READ cameraCalc         CONSTANT)
    Q_PROPERTY(Fact*            entranceAlt         READ entranceAlt        CONSTANT)
    Q_PROPERTY(Fact*            structureHeight     READ structureHeight    CONSTANT)
    Q_PROPERTY(Fact*            scanBottomAlt       READ scanBottomAlt      CONSTANT)
    Q_PROPERTY(Fact*            layers              READ layers             CONSTANT)
    Q_PROPERTY(Fact*            gimbalPitch         READ gimbalPitch        CONSTANT)
    Q_PROPERTY(Fact*            startFromTop        READ startFromTop       CONSTANT)
    Q_PROPERTY(double           bottomFlightAlt     READ bottomFlightAlt    NOTIFY bottomFlightAltChanged)
    Q_PROPERTY(double           topFlightAlt        READ topFlightAlt       NOTIFY topFlightAltChanged)
    Q_PROPERTY(int              cameraShots         READ cameraShots        NOTIFY cameraShotsChanged)
    Q_PROPERTY(double           timeBetweenShots    READ timeBetweenShots   NOTIFY timeBetweenShotsChanged)
    Q_PROPERTY(VyrMapPolygon*   structurePolygon    READ structurePolygon   CONSTANT)
    Q_PROPERTY(VyrMapPolygon*   flightPolygon       READ flightPolygon      CONSTANT)
    /// Why no flight path can be made from the outline (empty when one can).
    Q_PROPERTY(QString          flightPolygonError  READ flightPolygonError NOTIFY flightPolygonErrorChanged)

    /// Moves the entry (and exit) to the next flight polygon vertex.
    Q_INVOKABLE void rotateEntryPoint();

    // The address of a member is handed out, so the pointer dies with the item and a caller must
    // not delete it. The same holds for the two polygons below.
    CameraCalc*     cameraCalc()        { return &_cameraCalc; }
    Fact*           entranceAlt()       { return _entranceAltFact; }
    Fact*           structureHeight()   { return _structureHeightFact; }
    Fact*           scanBottomAlt()     { return _scanBottomAltFact; }
    Fact*           layers()            { return _layersFact; }
    Fact*           gimbalPitch()       { return _gimbalPitchFact; }
    Fact*           startFromTop()      { return _startFromTopFact; }
    VyrMapPolygon*  structurePolygon()  { return &_structurePolygon; }
    VyrMapPolygon*  flightPolygon()     { return &_flightPolygon; }

    // Neither altitude has a field of its own, so both are worked out on request. QML reads them
    // again only when the matching NOTIFY signal is emitted, so code that changes one of their
    // inputs has to see to that.
    double  bottomFlightAlt() const;
    double  topFlightAlt() const;
    // Returns the count cached in _cameraShots and calculates nothing: it is 0 until a count has
    // been stored.
    int     cameraShots() const         { return _cameraShots; }
    double  timeBetweenShots() const;
    QString flightPolygonError() const  { return _flightPolygonError; }
    // A plain C++ getter: it is neither a property nor invokable, so QML cannot read the index and
    // can only move it through rotateEntryPoint().
    int     entryVertex() const         { return _entryVertex; }

    // ComplexMissionItem
    QString     patternName() const final       { return tr("Structure Scan"); }
    // The distance is cached in _scanDistance, so anything that changes the perimeter, the layers
    // or the entrance has to have it recalculated before callers ask again.
    double      complexDistance() const final   { return _scanDistance; }
    // The scan's own altitudes are relative to home, while this one is above sea level, so the
    // home altitude has to be added: with home at 100 m, flying 20 m above home is 120 m here.
    double      minAMSLAltitude() const final;
    double      maxAMSLAltitude() const final;
    bool        load(const QJsonObject& complexObject, int sequenceNumber, QString& errorString) final;
    bool        isSingleItem() const final      { return false; }
    double      greatestDistanceTo(const QGeoCoordinate& other) const final;

    // VisualMissionItem
    bool            dirty() const final                     { return _dirty; }
    bool            isSimpleItem() const final              { return false; }
    bool            isTakeoffItem() const final             { return false; }
    bool            isLandCommand() const final             { return false; }
    bool            isSurveyItem() const final              { return false; }
    bool            isStandaloneCoordinate() const final    { return false; }
    bool            specifiesCoordinate() const final       { return true; }
    bool            specifiesAltitudeOnly() const final     { return false; }
    QString         commandDescription() const final        { return tr("Structure Scan"); }
    QString         commandName() const final               { return tr("Structure Scan"); }
    QString         abbreviation() const final              { return QStringLiteral("S"); }
    QGeoCoordinate  coordinate() const final;
    // The orbit is closed, so the next leg of the mission starts where this item was entered.
    // exitCoordinateSameAsEntry() below has to keep agreeing with this.
    QGeoCoordinate  exitCoordinate() const final            { return coordinate(); }
    double          amslEntryAlt() const final;
    double          amslExitAlt() const final               { return amslEntryAlt(); }
    int             sequenceNumber() const final            { return _sequenceNumber; }
    // NaN stands for no value. It compares unequal to everything, itself included, so a caller has
    // to test with qIsNaN() and not with ==.
    double          specifiedFlightSpeed() final            { return qQNaN(); }
    double          specifiedGimbalYaw() final              { return qQNaN(); }
    double          specifiedGimbalPitch() final            { return qQNaN(); }
    double          specifiedVehicleYaw() final             { return qQNaN(); }
    void            setMissionFlightStatus(MissionController::MissionFlightStatus_t& missionFlightStatus) final;
    bool            exitCoordinateSameAsEntry() const final { return true; }
    void            setDirty(bool dirty) final;
    // The position follows from the flight polygon and the entry vertex, so a coordinate written
    // from outside has nowhere to go and is dropped.
    void            setCoordinate(const QGeoCoordinate& /*coordinate*/) final {}
    void            setSequenceNumber(int sequenceNumber) final;
    int             lastSequenceNumber() const final;
    ReadyForSaveState readyForSaveState() const final;
    QString         readyForSaveReason() const final;
    void            save(QJsonArray& missionItems) final;
    QString         mapVisualQML() const final              { return QStringLiteral("StructureScanMapVisual.qml"); }
    void            appendMissionItems(QList<MissionItem*>& items, QObject* missionItemParent) final;
    void            applyNewAltitude(double newAltitude) final;
    // The camera is triggered by distance in passing, so there is no waiting time to add to the
    // flying time.
    double          additionalTimeDelay() const final       { return 0; }

    static constexpr const char* jsonComplexItemTypeValue   = "StructureScan";
    static constexpr const char* settingsGroup              = "StructureScan";

    static constexpr const char* scanBottomAltName          = "ScanBottomAlt";
    static constexpr const char* structureHeightName        = "StructureHeight";
    static constexpr const char* layersName                 = "Layers";
    static constexpr const char* gimbalPitchName            = "GimbalPitch";
    static constexpr const char* startFromTopName           = "StartFromTop";
    static constexpr const char* entranceAltName            = "EntranceAltitude";

signals:
    // A NOTIFY signal may carry one parameter, which then has to be the property's new value. The
    // other signals carry none, and receivers read the getter.
    void cameraShotsChanged             (int cameraShots);
    void timeBetweenShotsChanged        ();
    void bottomFlightAltChanged         ();
    void topFlightAltChanged            ();
    void _updateFlightPathSegmentsSignal();
    void flightPolygonErrorChanged      ();

private slots:
    void _segmentTerrainCollisionChanged(bool terrainCollision) final;
    void _setDirty                      ();
    void _polygonDirtyChanged           (bool dirty);
    void _flightPathChanged             ();
    void _clearInternal                 ();
    void _updateCoordinateAltitudes     ();
    void _rebuildFlightPolygon          ();
    void _recalcCameraShots             ();
    void _recalcLayerInfo               ();
    void _updateLastSequenceNumber      ();
    void _updateGimbalPitch             ();
    void _signalTopBottomAltChanged     ();
    void _recalcScanDistance            ();
    void _updateWizardMode              ();
    void _updateFlightPathSegmentsDontCallDirectly();

private:
    SettingsFact*   _newSettingsFact(const char* name);
    /// The first layer's altitude, relative to home.
    double          _firstLayerAltitude() const;
    /// The altitude of layer index (0 is the first flown), relative to home.
    double          _layerAltitude(int layerIndex) const;
    /// Perimeter of the flight polygon in metres, closing edge included.
    double          _flightPolygonPerimeter() const;
    double          _plannedHomeAltitude() const;
    int             _layerCount() const;
    void            _setFlightPolygonError(const QString& error);
    void            _setShowAltColor(bool showAltColor);

    int             _sequenceNumber     = 0;
    // The outline is the operator's input and the flight polygon is derived from it, so an edit
    // belongs in the first: a change made to the second is lost at the next rebuild.
    VyrMapPolygon   _structurePolygon;
    VyrMapPolygon   _flightPolygon;
    // An index into _flightPolygon, meaningful only for its current vertices: with four of them
    // the valid values are 0 to 3, so a rebuild that leaves fewer vertices can put a kept index
    // out of range.
    int             _entryVertex        = 0;
    double          _scanDistance       = 0;
    int             _cameraShots        = 0;
    // Stays 0 until a speed has been stored, so code that divides by it has to handle 0.
    double          _vehicleSpeed       = 0;
    CameraCalc      _cameraCalc;
    bool            _dirty              = false;
    QString         _flightPolygonError;

    // Unlike the fields above, these pointers have no initializer here, so the constructor has to
    // set each one before a getter can be called. Members are built in the order of declaration,
    // so the polygons and the camera calculation already exist when the Facts are made.
    SettingsFact*   _scanBottomAltFact;
    SettingsFact*   _structureHeightFact;
    SettingsFact*   _layersFact;
    SettingsFact*   _gimbalPitchFact;
    SettingsFact*   _startFromTopFact;
    SettingsFact*   _entranceAltFact;
};
