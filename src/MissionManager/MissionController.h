#pragma once

#include "PlanMissionElement.h"
#include "TarvelinQmlGlobal.h"
#include "VyrMAVLink.h"

#include "VyrGeoBoundingCube.h"

#include <QGeoCoordinate>
#include <QObject>
#include <QTimer>

class ComplexMissionItem;
class MissionSettingsItem;
class PlanMasterController;
class QmlObjectListModel;
class SimpleMissionItem;
class TakeoffMissionItem;
class VisualMissionItem;

/// The editable mission of one plan: the ordered list of visual items with the mission settings
/// item at row 0, their gap-free sequence numbers, the parent and child relation of the items
/// without a coordinate, the planned home position, the mission-wide altitude mode and the
/// travel bounding cube. It reads and writes the "mission" section of plan files and reads the
/// older mission file formats. Vehicle transfer is not available yet: it refuses with a warning.
class MissionController : public PlanMissionElement
{
    Q_OBJECT

public:
    /// The running state of the flight as the status walk reaches an item.
    struct MissionFlightStatus_t {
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
        int     batteryChangePoint      = -1;
        int     batteriesRequired       = -1;
        double  vehicleYaw              = qQNaN();
        double  gimbalYaw               = qQNaN();
        double  gimbalPitch             = qQNaN();
        VyrMAVLink::VehicleClass_t vtolMode = VyrMAVLink::Generic;
        double  cruiseSpeed             = qQNaN();
        double  hoverSpeed              = qQNaN();
        double  vehicleSpeed            = qQNaN();
    };

    explicit MissionController(PlanMasterController* masterController);
    ~MissionController() override;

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
    Q_INVOKABLE VisualMissionItem* insertCancelROIMissionItem(int visualItemIndex, bool makeCurrentItem = false);
    Q_INVOKABLE VisualMissionItem* insertComplexMissionItem(QString itemName, QGeoCoordinate mapCenterCoordinate, int visualItemIndex, bool makeCurrentItem = false);
    /// A survey built from the polygon of a KML or shape file (the file is not checked here: the
    /// item reports what it could not read). Other names are refused.
    Q_INVOKABLE VisualMissionItem* insertComplexMissionItemFromKMLOrSHP(QString itemName, QString file, int visualItemIndex, bool makeCurrentItem = false);
    Q_INVOKABLE void removeVisualItem(int viIndex);
    Q_INVOKABLE void applyDefaultMissionAltitude();

    QmlObjectListModel*     visualItems() const         { return _visualItems; }
    /// Shows another item list (not owned, not wired) in place of the controller's own; for
    /// views that only read a list.
    void setVisualItems(QmlObjectListModel* visualItems);

    /// Total planned horizontal distance in metres, and the lowest and highest planned altitude
    /// above mean sea level, as the flight status walk last computed them (NaN while unknown).
    double missionDistance() const  { return _missionDistance; }
    double minAMSLAltitude() const  { return _minAMSLAltitude; }
    double maxAMSLAltitude() const  { return _maxAMSLAltitude; }
    void   setMissionDistance(double missionDistance) { _missionDistance = missionDistance; }
    void   setMinAMSLAltitude(double minAMSLAltitude) { _minAMSLAltitude = minAMSLAltitude; }
    void   setMaxAMSLAltitude(double maxAMSLAltitude) { _maxAMSLAltitude = maxAMSLAltitude; }
    MissionSettingsItem*    settingsItem() const        { return _settingsItem; }
    TakeoffMissionItem*     takeoffMissionItem() const  { return _takeoffMissionItem; }
    bool                    flyView() const             { return _flyView; }
    QStringList             complexMissionItemNames() const;
    const VyrGeoBoundingCube& travelBoundingCube() const { return _travelBoundingCube; }
    QGeoCoordinate          takeoffCoordinate() const   { return _takeoffCoordinate; }

    static QString surveyComplexItemName();
    static QString corridorScanComplexItemName();
    static QString structureScanComplexItemName();
    static QString fixedWingLandingComplexItemName();
    static QString vtolLandingComplexItemName();
    static QString winchDeliveryComplexItemName();

    static bool isROIBeginItem(SimpleMissionItem* item);
    static bool isROICancelItem(SimpleMissionItem* item);

    /// The planned home position (launch point): the settings item's coordinate; invalid until known.
    QGeoCoordinate plannedHomePosition() const;
    /// Sets the planned home position as chosen by the user.
    void setPlannedHomePosition(const QGeoCoordinate& plannedHomePosition);

    TarvelinQmlGlobal::AltMode globalAltitudeMode() const { return _globalAltitudeMode; }
    void setGlobalAltitudeMode(TarvelinQmlGlobal::AltMode altMode);
    /// The mission-wide mode new items start with: Relative while the mission mode is Mixed.
    TarvelinQmlGlobal::AltMode globalAltitudeModeDefault() const;

    /// The first sequence number after the last item.
    int nextSequenceNumber() const;

    // PlanElementController. The readers leave the current mission unchanged when they fail; the
    // plan master controller puts "Mission: " before their messages.
    void start(bool flyView) override;
    void save(QJsonObject& json) override;
    bool load(const QJsonObject& json, QString& errorString) override;
    void loadFromVehicle() override;
    void removeAll() override;
    bool showPlanFromManagerVehicle() override                  { return false; }
    bool supported() const override                             { return true; }
    bool containsItems() const override;
    bool syncInProgress() const override                        { return false; }
    bool dirty() const override;
    void setDirty(bool dirty) override;
    void sendToVehicle() override;
    void removeAllFromVehicle() override;

    // PlanMissionElement
    bool loadJsonFile(QFile& file, QString& errorString) override;
    bool loadTextFile(QTextStream& stream, QString& errorString) override;
    int  readyForSaveState() const override;
    void addMissionToKML(KMLPlanDocument& /*kmlDocument*/) override {}

    /// Folds flat command sequences of a loaded or downloaded list back into the landing
    /// patterns, the settings item's sections and the simple items' sections.
    static void scanForAdditionalSettings(QmlObjectListModel* visualItems, PlanMasterController* masterController, bool flyView);

    static constexpr int boundingCubeDelayMsecs = 5000;

signals:
    void plannedHomePositionChanged (QGeoCoordinate plannedHomePosition);
    void globalAltitudeModeChanged  ();
    /// The terrain profile of the mission needs to be drawn again.
    void recalcTerrainProfile       ();
    void visualItemsChanged         ();
    void complexMissionItemNamesChanged();
    void missionBoundingCubeChanged ();
    void _recalcFlightPathSegmentsSignal();
    void _recalcMissionFlightStatusSignal();

private:
    MissionSettingsItem* _addMissionSettings(QmlObjectListModel* visualItems);
    void    _initAllVisualItems();
    void    _deinitAllVisualItems();
    void    _initVisualItem(VisualMissionItem* item);
    void    _deinitVisualItem(VisualMissionItem* item);
    void    _initLoadedVisualItems(QmlObjectListModel* loadedVisualItems);
    void    _recalcSequence();
    void    _recalcChildItems();
    void    _setPlannedHomePositionFromFirstCoordinate(const QGeoCoordinate& clickCoordinate);
    void    _recalcAll();
    void    _recalcAllWithCoordinate(const QGeoCoordinate& coordinate);
    void    _updateTimeout();
    void    _itemCommandChanged();
    void    _updateContainsItems();
    void    _visualItemsDirtyChanged(bool dirty);
    void    _complexBoundingBoxChanged();
    void    _selectItem(VisualMissionItem* item);
    bool    _validInsertIndex(int visualItemIndex) const;
    void    _insertItem(VisualMissionItem* item, int visualItemIndex);
    bool    _findPreviousAltitude(int newIndex, double* prevAltitude, TarvelinQmlGlobal::AltMode* prevAltitudeMode);
    VisualMissionItem* _insertSimpleMissionItemWorker(const QGeoCoordinate& coordinate, int command, int visualItemIndex, bool makeCurrentItem);
    VisualMissionItem* _insertComplexMissionItemWorker(const QGeoCoordinate& mapCenterCoordinate, ComplexMissionItem* complexItem, int visualItemIndex, bool makeCurrentItem);
    bool    _vehicleHasPitchGimbal() const;
    static bool _isSurveyStyle(const VisualMissionItem* item, bool includeStructureScan);

    struct LoadedSettings {
        bool                        hasVehicleType  = false;
        int                         firmwareType    = 0;
        int                         vehicleType     = 0;
        bool                        hasCruiseSpeed  = false;
        double                      cruiseSpeed     = 0;
        bool                        hasHoverSpeed   = false;
        double                      hoverSpeed      = 0;
        bool                        hasAltitudeMode = false;
        TarvelinQmlGlobal::AltMode  altitudeMode    = TarvelinQmlGlobal::AltitudeModeMixed;
        bool                        applyVehicle    = false;
    };
    bool    _loadJsonMissionFileV1(const QJsonObject& json, QmlObjectListModel* visualItems, QString& errorString);
    bool    _loadJsonMissionFileV2(const QJsonObject& json, QmlObjectListModel* visualItems, LoadedSettings& settings, QString& errorString);
    bool    _loadTextMissionFile(QTextStream& stream, QmlObjectListModel* visualItems, QString& errorString);
    VisualMissionItem* _loadSimpleItem(const QJsonObject& json, int sequenceNumber, MissionSettingsItem* settingsItem, QString& errorString);
    void    _applyLoadedSettings(const LoadedSettings& settings);
    void    _releaseList(QmlObjectListModel* visualItems);

    QGeoCoordinate              _plannedHomePosition;   ///< used only before start()
    TarvelinQmlGlobal::AltMode  _globalAltitudeMode = TarvelinQmlGlobal::AltitudeModeRelative;
    QmlObjectListModel*         _visualItems        = nullptr;
    MissionSettingsItem*        _settingsItem       = nullptr;
    TakeoffMissionItem*         _takeoffMissionItem = nullptr;
    bool                        _flyView            = false;
    bool                        _started            = false;
    bool                        _inRecalcSequence   = false;
    QTimer                      _boundingCubeTimer;
    VyrGeoBoundingCube          _travelBoundingCube;
    QGeoCoordinate              _takeoffCoordinate;
    QList<QMetaObject::Connection> _settingsItemConnections;
    double                      _missionDistance    = 0;
    double                      _minAMSLAltitude    = qQNaN();
    double                      _maxAMSLAltitude    = qQNaN();
};
