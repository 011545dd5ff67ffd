#pragma once

#include "GeoFenceController.h"
#include "MissionController.h"
#include "PlanMissionElement.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"

#include <QJsonDocument>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class MultiVehicleManager;
class VyrToolbox;

/// Owner of one plan: its mission, geofence and rally point elements. Follows the active
/// vehicle (or one fixed vehicle), keeps an offline editing vehicle for planning without a
/// connection, chains the transfers mission - geofence - rally points, and reads and writes
/// plan files and the KML export.
class PlanMasterController : public QObject
{
    Q_OBJECT

public:
    /// On the toolbox of the QML types (the form QML creates), else the application's.
    explicit PlanMasterController(QObject* parent = nullptr);
    explicit PlanMasterController(VyrToolbox* toolbox, QObject* parent = nullptr);
    ~PlanMasterController() override;

    Q_PROPERTY(bool                     flyView                 READ flyView            WRITE setFlyView)
    /// True: the plan stays on the offline editing vehicle and is never taken from or sent to
    /// a vehicle (the plan editor, where the core plugin's options say so).
    Q_PROPERTY(bool                     disableVehicleConnection READ disableVehicleConnection WRITE setDisableVehicleConnection)
    Q_PROPERTY(Vehicle*                 controllerVehicle       READ controllerVehicle                          CONSTANT)
    Q_PROPERTY(Vehicle*                 managerVehicle          READ managerVehicle                             NOTIFY managerVehicleChanged)
    Q_PROPERTY(MissionController*       missionController       READ missionController                          CONSTANT)
    Q_PROPERTY(GeoFenceController*      geoFenceController      READ geoFenceController                         CONSTANT)
    Q_PROPERTY(PlanElementController*   rallyPointController    READ rallyPointController                       CONSTANT)
    Q_PROPERTY(bool                     offline                 READ offline                                    NOTIFY offlineChanged)
    Q_PROPERTY(bool                     containsItems           READ containsItems                              NOTIFY containsItemsChanged)
    Q_PROPERTY(bool                     syncInProgress          READ syncInProgress                             NOTIFY syncInProgressChanged)
    Q_PROPERTY(bool                     dirty                   READ dirty              WRITE setDirty          NOTIFY dirtyChanged)
    Q_PROPERTY(QString                  fileExtension           READ fileExtension                              CONSTANT)
    Q_PROPERTY(QString                  kmlFileExtension        READ kmlFileExtension                           CONSTANT)
    Q_PROPERTY(QString                  currentPlanFile         READ currentPlanFile                            NOTIFY currentPlanFileChanged)
    Q_PROPERTY(QStringList              loadNameFilters         READ loadNameFilters                            CONSTANT)
    Q_PROPERTY(QStringList              saveNameFilters         READ saveNameFilters                            CONSTANT)
    Q_PROPERTY(QmlObjectListModel*      planCreators            READ planCreators       WRITE setPlanCreators   NOTIFY planCreatorsChanged)

    Q_INVOKABLE void start();
    Q_INVOKABLE void startStaticActiveVehicle(Vehicle* vehicle, bool deleteWhenSendCompleted = false);
    Q_INVOKABLE int  readyForSaveState();
    /// The first item that is not ready for save and why; empty when every item is ready.
    Q_INVOKABLE QString readyForSaveReason();
    Q_INVOKABLE void showPlanFromManagerVehicle();
    Q_INVOKABLE void loadFromVehicle();
    Q_INVOKABLE void sendToVehicle();
    Q_INVOKABLE void loadFromFile(const QString& filename);
    Q_INVOKABLE void saveToCurrent();
    Q_INVOKABLE void saveToFile(const QString& filename);
    Q_INVOKABLE void saveToKml(const QString& filename);
    /// True while the current plan file holds the plan as it stands.
    Q_INVOKABLE bool savedToFile();
    Q_INVOKABLE void removeAll();
    Q_INVOKABLE void removeAllFromVehicle();

    bool                    flyView() const             { return _flyView; }
    void                    setFlyView(bool flyView)    { _flyView = flyView; }
    bool                    disableVehicleConnection() const { return _disableVehicleConnection; }
    /// Once started on the active vehicle, turning it on goes over to the offline editing
    /// vehicle and turning it off back to the active vehicle.
    void                    setDisableVehicleConnection(bool disable);
    Vehicle*                controllerVehicle() const   { return _controllerVehicle; }
    Vehicle*                managerVehicle() const      { return _managerVehicle; }
    MissionController*      missionController() const   { return _missionController.get(); }
    GeoFenceController*     geoFenceController() const  { return _geoFenceController.get(); }
    PlanElementController*  rallyPointController() const { return _rallyPointController.get(); }
    bool                    offline() const             { return _offline; }
    bool                    containsItems() const;
    bool                    syncInProgress() const;
    bool                    dirty() const;
    void                    setDirty(bool dirty);
    QString                 fileExtension() const       { return QStringLiteral("plan"); }
    QString                 kmlFileExtension() const    { return QStringLiteral("kml"); }
    QString                 currentPlanFile() const     { return _currentPlanFile; }
    QStringList             loadNameFilters() const;
    QStringList             saveNameFilters() const;
    QmlObjectListModel*     planCreators() const        { return _planCreators; }
    void                    setPlanCreators(QmlObjectListModel* planCreators);
    VyrToolbox*             toolbox() const             { return _toolbox; }

    /// The plan as a plan file document.
    QJsonDocument buildPlanDocument();

    /// Makes the mission and rally point elements of every new controller (tests, and the
    /// controllers that take the stand-ins' place). Empty functions restore the stand-ins.
    using MissionElementFactory = std::function<MissionController*(PlanMasterController*)>;
    using RallyElementFactory   = std::function<PlanElementController*(PlanMasterController*)>;
    static void setElementFactories(MissionElementFactory missionFactory, RallyElementFactory rallyFactory);

    static const char* jsonMissionObjectKey;        ///< "mission"
    static const char* jsonGeoFenceObjectKey;       ///< "geoFence"
    static const char* jsonRallyPointsObjectKey;    ///< "rallyPoints"

signals:
    void containsItemsChanged(bool containsItems);
    void syncInProgressChanged();
    void dirtyChanged(bool dirty);
    void offlineChanged(bool offlineEditing);
    void currentPlanFileChanged();
    void planCreatorsChanged(QmlObjectListModel* planCreators);
    void managerVehicleChanged(Vehicle* managerVehicle);
    void promptForPlanUsageOnVehicleChange();

private slots:
    void _activeVehicleChanged(Vehicle* activeVehicle);
    void _loadMissionComplete();
    void _loadGeoFenceComplete();
    void _loadRallyPointsComplete();
    void _sendMissionComplete(bool error);
    void _sendGeoFenceComplete(bool error);
    void _sendRallyPointsComplete(bool error);
    void _missionSendRefused(const QString& reason);
    void _updatePlanCreatorsList();

private:
    void _init();
    void _startElements(bool flyView);
    void _showManagerVehiclePlan();
    /// False (and a message for high-latency links) when the manager vehicle cannot transfer.
    bool _vehicleLinkAllowsTransfer(bool upload);
    bool _fenceSupported() const;
    bool _rallySupported() const;
    void _releaseOneShot();
    void _setCurrentPlanFile(const QString& planFile);
    void _showLoadError(const QString& filename, const QString& detail);
    /// The plan's three sections with their dirty flags, to put a failed load back.
    struct Snapshot {
        QJsonObject mission, geoFence, rallyPoints;
        bool        missionDirty = false, geoFenceDirty = false, rallyPointsDirty = false;
    };
    Snapshot _snapshot();
    void     _restore(const Snapshot& snapshot);

    VyrToolbox*             _toolbox                = nullptr;
    MultiVehicleManager*    _multiVehicleMgr        = nullptr;
    Vehicle*                _controllerVehicle      = nullptr;
    Vehicle*                _managerVehicle         = nullptr;
    bool                    _flyView                = true;
    bool                    _offline                = true;
    bool                    _disableVehicleConnection = false;
    bool                    _followsActiveVehicle   = false;    ///< started with start()
    std::unique_ptr<MissionController>      _missionController;
    std::unique_ptr<GeoFenceController>     _geoFenceController;
    std::unique_ptr<PlanElementController>  _rallyPointController;
    bool                    _loadGeoFence           = false;
    bool                    _loadRallyPoints        = false;
    bool                    _sendGeoFence           = false;
    bool                    _sendRallyPoints        = false;
    bool                    _uploadFailed           = false;
    QString                 _currentPlanFile;
    QByteArray              _savedPlan;     ///< the plan as last written to or read from _currentPlanFile
    bool                    _deleteWhenSendCompleted = false;
    QmlObjectListModel*     _planCreators           = nullptr;
    QList<QMetaObject::Connection> _managerConnections;
};
