#pragma once

#include "LinkInterface.h"
#include "ProtocolTimeSource.h"
#include "QmlObjectListModel.h"
#include "VyrToolbox.h"

#include <QGeoCoordinate>
#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

class FirmwarePluginManager;
class JoystickManager;
class MAVLinkProtocol;
class Vehicle;

Q_DECLARE_LOGGING_CATEGORY(MultiVehicleManagerLog)

/// Turns the first acceptable heartbeat of an unknown system into a Vehicle, keeps the list of
/// vehicles and the active one, owns the offline-editing vehicle, deletes vehicles whose links
/// are all gone, and sends the ground station's own heartbeat on every usable link.
class MultiVehicleManager : public VyrTool
{
    Q_OBJECT

public:
    MultiVehicleManager(VyrApplication* app, VyrToolbox* toolbox);
    ~MultiVehicleManager() override;

    Q_PROPERTY(bool                 activeVehicleAvailable          READ activeVehicleAvailable         NOTIFY activeVehicleAvailableChanged)
    Q_PROPERTY(bool                 parameterReadyVehicleAvailable  READ parameterReadyVehicleAvailable NOTIFY parameterReadyVehicleAvailableChanged)
    Q_PROPERTY(Vehicle*             activeVehicle                   READ activeVehicle      WRITE setActiveVehicle      NOTIFY activeVehicleChanged)
    Q_PROPERTY(QmlObjectListModel*  vehicles                        READ vehicles                       CONSTANT)
    Q_PROPERTY(bool                 gcsHeartBeatEnabled             READ gcsHeartbeatEnabled WRITE setGcsHeartbeatEnabled NOTIFY gcsHeartBeatEnabledChanged)
    Q_PROPERTY(Vehicle*             offlineEditingVehicle           READ offlineEditingVehicle          CONSTANT)
    Q_PROPERTY(QGeoCoordinate       lastKnownLocation               READ lastKnownLocation              NOTIFY lastKnownLocationChanged)

    Q_INVOKABLE void        saveSetting     (const QString& key, const QString& value);
    Q_INVOKABLE QString     loadSetting     (const QString& key, const QString& defaultValue);
    Q_INVOKABLE Vehicle*    getVehicleById  (int vehicleId) const;

    void setToolbox(VyrToolbox* toolbox) override;

    bool                activeVehicleAvailable() const          { return _activeVehicleAvailable; }
    bool                parameterReadyVehicleAvailable() const  { return _parameterReadyVehicleAvailable; }
    Vehicle*            activeVehicle() const                   { return _activeVehicle; }
    void                setActiveVehicle(Vehicle* vehicle);
    QmlObjectListModel* vehicles()                              { return &_vehicles; }
    bool                gcsHeartbeatEnabled() const             { return _gcsHeartBeatEnabled; }
    void                setGcsHeartbeatEnabled(bool gcsHeartBeatEnabled);
    Vehicle*            offlineEditingVehicle() const           { return _offlineEditingVehicle; }
    QGeoCoordinate      lastKnownLocation() const               { return _lastKnownLocation; }

    static constexpr const char* gcsHeartbeatEnabledKey = "gcsHeartbeatEnabled";
    static constexpr int gcsHeartbeatRateMSecs = 1000;
    static constexpr int kPhaseDelayMSecs = 20;
    /// Vehicles made from the heartbeats of one link: a peer that sends heartbeats under many
    /// system ids cannot make vehicles (and their connect sequences) without end.
    static constexpr int kMaxVehiclesPerLink = 32;
    /// A vehicle not heard on a full link for this long gives up its place there to a newcomer.
    static constexpr int kSilentVehicleMSecs = 30000;
    /// On a full link at most one vehicle gives up its place to a newcomer in this time.
    static constexpr int kFullLinkReplaceMSecs = 30000;
    /// Systems remembered per link as having been connected there (the most recent ones).
    static constexpr int kMaxKnownSystemsPerLink = kMaxVehiclesPerLink;

    /// The 1000 ms heartbeat timer; tests fire it by hand.
    QTimer* heartbeatTimerForTesting() { return &_gcsHeartbeatTimer; }

signals:
    void vehicleAdded                           (Vehicle* vehicle);
    void vehicleRemoved                         (Vehicle* vehicle);
    void activeVehicleAvailableChanged          (bool activeVehicleAvailable);
    void parameterReadyVehicleAvailableChanged  (bool parameterReadyVehicleAvailable);
    void activeVehicleChanged                   (Vehicle* activeVehicle);
    void gcsHeartBeatEnabledChanged             (bool gcsHeartBeatEnabled);
    void lastKnownLocationChanged               ();

private slots:
    void _vehicleHeartbeatInfo          (LinkInterface* link, int vehicleId, int componentId, int vehicleFirmwareType, int vehicleType);
    void _requestProtocolVersion        (unsigned version);
    void _deleteVehiclePhase1           (Vehicle* vehicle);
    void _deleteVehiclePhase2           ();
    void _setActiveVehiclePhase2        ();
    void _vehicleParametersReadyChanged (bool parametersReady);
    void _sendGCSHeartbeat              ();
    void _coordinateChanged             (QGeoCoordinate coordinate);

private:
    bool _multiVehicleEnabled() const;
    /// Number of vehicles that use the link.
    int  _vehicleCountOnLink(LinkInterface* link) const;
    /// The vehicle on link that may give up its place there and was heard there longest ago;
    /// with minimumSilenceMSecs >= 0 only one silent for longer than that.
    Vehicle* _replaceableVehicleOnLink(LinkInterface* link, qint64 minimumSilenceMSecs) const;
    /// False for a vehicle that is flown or being set up: armed, flying, active (or about to be)
    /// or through its connect sequence.
    bool _mayGiveUpPlace(Vehicle* vehicle) const;
    /// True for a vehicle that was really connected: it finished its connect sequence, sent
    /// parameters, was armed, flying or active.
    bool _wasEstablished(Vehicle* vehicle) const;
    void _rememberKnownSystem(const QString& linkName, int systemId);
    /// Full link: lets a vehicle give up its place to systemId when one may; true when one does.
    bool _makeRoomOnFullLink(LinkInterface* link, const QString& linkName, int systemId);
    static QString _linkName(LinkInterface* link);
    void _detachUAS(Vehicle* vehicle);

    bool                    _activeVehicleAvailable         = false;
    bool                    _parameterReadyVehicleAvailable = false;
    Vehicle*                _activeVehicle                  = nullptr;
    Vehicle*                _offlineEditingVehicle          = nullptr;
    QList<Vehicle*>         _vehiclesPendingDeletion;
    QPointer<Vehicle>       _vehicleBeingSetActive;
    int                     _pendingActiveHandOvers         = 0;   ///< hand-overs whose second phase has not run yet
    QmlObjectListModel      _vehicles;
    FirmwarePluginManager*  _firmwarePluginManager          = nullptr;
    JoystickManager*        _joystickManager                = nullptr;
    MAVLinkProtocol*        _mavlinkProtocol                = nullptr;
    QGeoCoordinate          _lastKnownLocation;
    QTimer                  _gcsHeartbeatTimer;
    bool                    _gcsHeartBeatEnabled            = true;
    /// Links whose vehicle cap has been told of (once each).
    QList<QPointer<LinkInterface>> _vehicleCapWarnedLinks;
    /// Per link configuration name: the systems that were established there, newest last.
    QHash<QString, QList<int>>  _knownSystemsByLink;
    /// Per link configuration name: when a vehicle last gave up its place to a newcomer there.
    QHash<QString, ProtocolElapsedTimer> _lastReplacementByLink;
    /// The link configuration name of the link whose heartbeat made each vehicle.
    QHash<Vehicle*, QString>    _vehicleHomeLink;
};
