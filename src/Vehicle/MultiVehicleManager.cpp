#include "MultiVehicleManager.h"

#include "AppSettings.h"
#include "FirmwarePluginManager.h"
#include "JoystickManager.h"
#include "LinkConfiguration.h"
#include "LinkManager.h"
#include "MAVLinkChannel.h"
#include "MAVLinkProtocol.h"
#include "ParameterManager.h"
#include "SettingsManager.h"
#include "UAS.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VehicleUserFeedback.h"
#include "VyrCameraManager.h"
#include "VyrComponentManager.h"
#include "VyrCorePlugin.h"
#include "VyrLoggingCategory.h"
#include "VyrMAVLink.h"
#include "VyrOptions.h"
#include "VyrRemoteIdManager.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QSettings>

VYR_LOGGING_CATEGORY(MultiVehicleManagerLog, "MultiVehicleManagerLog")

namespace {
constexpr int kPX4FlowSystemId    = 81;
constexpr int kPX4FlowComponentId = 50;
}

MultiVehicleManager::MultiVehicleManager(VyrApplication* app, VyrToolbox* toolbox)
    : VyrTool(app, toolbox)
{
    qRegisterMetaType<Vehicle*>("Vehicle*");
    _gcsHeartbeatTimer.setInterval(gcsHeartbeatRateMSecs);
    _gcsHeartbeatTimer.setSingleShot(false);
    _gcsHeartBeatEnabled = QSettings().value(QString::fromLatin1(gcsHeartbeatEnabledKey), true).toBool();
}

MultiVehicleManager::~MultiVehicleManager()
{
    // Live vehicles have no parent: whatever is left at shutdown goes with the manager.
    const int count = _vehicles.count();
    QList<Vehicle*> remaining;
    for (int i = 0; i < count; ++i) {
        remaining.append(_vehicles.value<Vehicle*>(i));
    }
    _vehicles.clear();
    for (Vehicle* vehicle : qAsConst(remaining)) {
        // Let go of the links without starting another deletion.
        disconnect(vehicle->vehicleLinkManager(), nullptr, this, nullptr);
        vehicle->vehicleLinkManager()->closeVehicle();
    }
    remaining.append(_vehiclesPendingDeletion);
    _vehiclesPendingDeletion.clear();
    qDeleteAll(remaining);
}

void MultiVehicleManager::setToolbox(VyrToolbox* toolbox)
{
    VyrTool::setToolbox(toolbox);

    _firmwarePluginManager = toolbox->firmwarePluginManager();
    _joystickManager       = toolbox->joystickManager();
    _mavlinkProtocol       = toolbox->mavlinkProtocol();

    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    qmlRegisterUncreatableType<MultiVehicleManager>("Tarvelin.MultiVehicleManager", 1, 0, "MultiVehicleManager", QStringLiteral("Reference only"));

    if (_mavlinkProtocol) {
        connect(_mavlinkProtocol, &MAVLinkProtocol::vehicleHeartbeatInfo, this, &MultiVehicleManager::_vehicleHeartbeatInfo);
    }
    connect(&_gcsHeartbeatTimer, &QTimer::timeout, this, &MultiVehicleManager::_sendGCSHeartbeat);
    if (_gcsHeartBeatEnabled) {
        _gcsHeartbeatTimer.start();
    }

    _offlineEditingVehicle = new Vehicle(Vehicle::kFirmwareFromOfflineSettings, Vehicle::kVehicleFromOfflineSettings,
                                         _firmwarePluginManager, this);
}

bool MultiVehicleManager::_multiVehicleEnabled() const
{
    VyrCorePlugin* corePlugin = _toolbox ? _toolbox->corePlugin() : nullptr;
    return !corePlugin || corePlugin->options()->multiVehicleEnabled();
}

void MultiVehicleManager::_vehicleHeartbeatInfo(LinkInterface* link, int vehicleId, int componentId, int vehicleFirmwareType, int vehicleType)
{
    // A heartbeat may name an autopilot or a type that MAVLink does not define: generic.
    vehicleFirmwareType = VyrMAVLink::autopilotFromInt(vehicleFirmwareType);
    vehicleType         = VyrMAVLink::mavTypeFromInt(vehicleType);
    if (link->isPX4Flow()) {
        // An optical-flow board is one system whatever its heartbeat says.
        vehicleId           = kPX4FlowSystemId;
        componentId         = kPX4FlowComponentId;
        vehicleFirmwareType = MAV_AUTOPILOT_GENERIC;
        vehicleType         = MAV_TYPE_GENERIC;
    } else {
        const bool px4FlowComponent = vehicleId == kPX4FlowSystemId && componentId == kPX4FlowComponentId;
        if (componentId != MAV_COMP_ID_AUTOPILOT1 && !px4FlowComponent) {
            std::shared_ptr<LinkConfiguration> config = link->linkConfiguration();
            qCDebug(MultiVehicleManagerLog) << "Ignoring heartbeat from unknown component port:vehicleId:componentId:fwType:vehicleType"
                                            << (config ? config->name() : QString()) << vehicleId << componentId
                                            << vehicleFirmwareType << vehicleType;
            return;
        }
        if (vehicleFirmwareType == MAV_AUTOPILOT_ARDUPILOTMEGA && vehicleType == MAV_TYPE_GENERIC) {
            vehicleType = MAV_TYPE_QUADROTOR;
        }
    }

    if (_vehicles.count() > 0 && !_multiVehicleEnabled()) {
        return;
    }
    if (vehicleId == 0 || getVehicleById(vehicleId)) {
        return;
    }
    switch (vehicleType) {
    case MAV_TYPE_GCS:
    case MAV_TYPE_ONBOARD_CONTROLLER:
    case MAV_TYPE_GIMBAL:
    case MAV_TYPE_ADSB:
        return;
    default:
        break;
    }

    std::shared_ptr<LinkConfiguration> config = link->linkConfiguration();
    const QString linkName = _linkName(link);
    if (_vehicleCountOnLink(link) >= kMaxVehiclesPerLink) {
        if (_makeRoomOnFullLink(link, linkName, vehicleId)) {
            return;
        }
        bool warned = false;
        for (const QPointer<LinkInterface>& warnedLink : qAsConst(_vehicleCapWarnedLinks)) {
            warned = warned || warnedLink == link;
        }
        if (!warned) {
            _vehicleCapWarnedLinks.removeAll(QPointer<LinkInterface>());
            _vehicleCapWarnedLinks.append(link);
            qCWarning(MultiVehicleManagerLog) << "Vehicle cap reached on link" << linkName << ": system" << vehicleId << "and later ones ignored";
            VehicleUserFeedback::instance()->showAppMessage(
                tr("Link %1 already has %2 vehicles: the heartbeats of further systems on it are ignored (first: system %3).")
                    .arg(linkName).arg(kMaxVehiclesPerLink).arg(vehicleId));
        }
        return;
    }
    qCDebug(MultiVehicleManagerLog) << "Adding new vehicle link:vehicleId:componentId:vehicleFirmwareType:vehicleType "
                                    << (config ? config->name() : QString()) << vehicleId << componentId
                                    << vehicleFirmwareType << vehicleType;

    if (_mavlinkProtocol && vehicleId == _mavlinkProtocol->systemId()) {
        VehicleUserFeedback::instance()->showAppMessage(
            tr("Warning: A vehicle is using the same system id as %1: %2").arg(QCoreApplication::applicationName()).arg(vehicleId));
    }

    auto* vehicle = new Vehicle(link, vehicleId, componentId,
                                VyrMAVLink::autopilotFromInt(vehicleFirmwareType), VyrMAVLink::mavTypeFromInt(vehicleType),
                                _firmwarePluginManager, _joystickManager);
    connect(vehicle, &Vehicle::requestProtocolVersion, this, &MultiVehicleManager::_requestProtocolVersion);
    connect(vehicle->vehicleLinkManager(), &VehicleLinkManager::allLinksRemoved, this, &MultiVehicleManager::_deleteVehiclePhase1);
    connect(vehicle->parameterManager(), &ParameterManager::parametersReadyChanged, this, &MultiVehicleManager::_vehicleParametersReadyChanged);

    _vehicles.insert(_vehicles.count(), vehicle);
    _vehicleHomeLink.insert(vehicle, linkName);

    // The first thing a new vehicle hears from us, whether or not the periodic heartbeat is on.
    _sendGCSHeartbeat();

    if (_toolbox && _toolbox->settingsManager()) {
        _toolbox->settingsManager()->appSettings()->defaultFirmwareType()->setRawValue(vehicleFirmwareType);
    }

    emit vehicleAdded(vehicle);

    if (_vehicles.count() < 2) {
        setActiveVehicle(vehicle);
    } else {
        VehicleUserFeedback::instance()->showAppMessage(tr("Connected to Vehicle %1").arg(vehicleId));
    }
}

int MultiVehicleManager::_vehicleCountOnLink(LinkInterface* link) const
{
    int count = 0;
    for (int i = 0; i < _vehicles.count(); ++i) {
        if (auto* vehicle = _vehicles.value<Vehicle*>(i)) {
            count += vehicle->vehicleLinkManager()->containsLink(link) ? 1 : 0;
        }
    }
    return count;
}

QString MultiVehicleManager::_linkName(LinkInterface* link)
{
    std::shared_ptr<LinkConfiguration> config = link ? link->linkConfiguration() : nullptr;
    return config ? config->name() : QString();
}

bool MultiVehicleManager::_mayGiveUpPlace(Vehicle* vehicle) const
{
    // A vehicle that is flown or was set up keeps its place whatever its radio does: dropping
    // it would lose its parameters and mission and send the operator's commands elsewhere.
    return vehicle && !vehicle->armed() && !vehicle->flying()
        && vehicle != _activeVehicle && vehicle != _vehicleBeingSetActive
        && !vehicle->isInitialConnectComplete();
}

bool MultiVehicleManager::_wasEstablished(Vehicle* vehicle) const
{
    ParameterManager* parameters = vehicle->parameterManager();
    return vehicle->armed() || vehicle->flying() || vehicle == _activeVehicle
        || vehicle->isInitialConnectComplete()
        || (parameters && (parameters->parametersReady() || parameters->loadProgress() > 0));
}

void MultiVehicleManager::_rememberKnownSystem(const QString& linkName, int systemId)
{
    QList<int>& known = _knownSystemsByLink[linkName];
    known.removeAll(systemId);
    known.append(systemId);
    while (known.count() > kMaxKnownSystemsPerLink) {
        known.removeFirst();
    }
}

Vehicle* MultiVehicleManager::_replaceableVehicleOnLink(LinkInterface* link, qint64 minimumSilenceMSecs) const
{
    Vehicle* chosen = nullptr;
    qint64 longest = minimumSilenceMSecs >= 0 ? minimumSilenceMSecs : -1;
    for (int i = 0; i < _vehicles.count(); ++i) {
        auto* vehicle = _vehicles.value<Vehicle*>(i);
        if (!_mayGiveUpPlace(vehicle)) {
            continue;
        }
        const qint64 silence = vehicle->vehicleLinkManager()->silentMSecsOn(link);
        if (silence > longest) {
            longest = silence;
            chosen  = vehicle;
        }
    }
    return chosen;
}

// The link holds kMaxVehiclesPerLink vehicles and system systemId, not among them, sent a
// heartbeat. A system that was established on this link before comes back at once: the
// replaceable vehicle heard longest ago gives way. Any other newcomer gets a place only from a
// replaceable vehicle silent past kSilentVehicleMSecs, and only once per kFullLinkReplaceMSecs
// on the link, so ids that come and go cannot make and drop vehicles without end. The vehicle
// lets go of the link from the event loop (not inside this message's dispatch, since a
// vehicle's removal runs the event loop), and only when it still qualifies then: a vehicle
// heard again meanwhile keeps its place. The newcomer's next heartbeat makes its vehicle.
bool MultiVehicleManager::_makeRoomOnFullLink(LinkInterface* link, const QString& linkName, int systemId)
{
    const bool known = _knownSystemsByLink.value(linkName).contains(systemId);
    const qint64 minimumSilence = known ? -1 : kSilentVehicleMSecs;
    if (!known) {
        const auto last = _lastReplacementByLink.constFind(linkName);
        if (last != _lastReplacementByLink.constEnd() && !last->hasExpired(kFullLinkReplaceMSecs - 1)) {
            return false;
        }
    }
    Vehicle* candidate = _replaceableVehicleOnLink(link, minimumSilence);
    if (!candidate) {
        return false;
    }
    qCDebug(MultiVehicleManagerLog) << "Full link" << linkName << ": vehicle" << candidate->id()
                                    << "gives up its place to system" << systemId << (known ? "(known there)" : "");
    if (!known) {
        _lastReplacementByLink[linkName].start();
    }
    QMetaObject::invokeMethod(this, [this, vehicle = QPointer<Vehicle>(candidate), guardedLink = QPointer<LinkInterface>(link),
                                     linkName, systemId, minimumSilence]() {
        if (!vehicle || !guardedLink || _vehiclesPendingDeletion.contains(vehicle.data()) || !_mayGiveUpPlace(vehicle)) {
            return;
        }
        const qint64 silence = vehicle->vehicleLinkManager()->silentMSecsOn(guardedLink);
        if (minimumSilence >= 0 && silence <= minimumSilence) {
            qCDebug(MultiVehicleManagerLog) << "Vehicle" << vehicle->id() << "heard again: keeps its place on" << linkName;
            return;
        }
        const int vehicleId = vehicle->id();
        if (minimumSilence >= 0) {
            VehicleUserFeedback::instance()->showAppMessage(
                tr("Vehicle %1 was dropped from link %2: not heard there for %3 s, its place went to system %4.")
                    .arg(vehicleId).arg(linkName).arg(silence / 1000).arg(systemId));
        } else {
            VehicleUserFeedback::instance()->showAppMessage(
                tr("Vehicle %1 was dropped from link %2 to make room for vehicle %3, which was connected there before.")
                    .arg(vehicleId).arg(linkName).arg(systemId));
        }
        vehicle->vehicleLinkManager()->releaseLink(guardedLink);
    }, Qt::QueuedConnection);
    return true;
}

void MultiVehicleManager::_requestProtocolVersion(unsigned version)
{
    if (!_mavlinkProtocol) {
        return;
    }
    if (_vehicles.count() == 0) {
        _mavlinkProtocol->setVersion(version);
        return;
    }
    unsigned maxVersion = 0;
    for (int i = 0; i < _vehicles.count(); ++i) {
        maxVersion = qMax(maxVersion, static_cast<unsigned>(_vehicles.value<Vehicle*>(i)->maxProtoVersion()));
    }
    if (static_cast<int>(maxVersion) != _mavlinkProtocol->currentVersion()) {
        _mavlinkProtocol->setVersion(maxVersion);
    }
}

void MultiVehicleManager::_detachUAS(Vehicle* vehicle)
{
    // The UAS object keeps a pointer to its vehicle: it forgets it, so that nothing is forwarded
    // to a vehicle on its way out.
    if (UAS* uas = vehicle->uas()) {
        uas->clearVehicle();
    }
}

void MultiVehicleManager::_deleteVehiclePhase1(Vehicle* vehicle)
{
    qCDebug(MultiVehicleManagerLog) << "_deleteVehiclePhase1" << vehicle;

    // The event-loop passes below may deliver a second removal of the same vehicle: it is
    // deleted once.
    if (_vehiclesPendingDeletion.contains(vehicle)) {
        return;
    }
    _vehiclesPendingDeletion.append(vehicle);

    if (!_vehicles.removeOne(vehicle)) {
        qWarning() << "Vehicle not found in map!";
    }
    // A system that was really connected on its link gets its place back there first.
    const QString homeLink = _vehicleHomeLink.take(vehicle);
    if (_wasEstablished(vehicle)) {
        _rememberKnownSystem(homeLink, vehicle->id());
    }

    _detachUAS(vehicle);
    // Nothing reaches the vehicle any more while it goes away: a late message would make its
    // link manager take a link (and a reference on it) again.
    if (_mavlinkProtocol) {
        disconnect(_mavlinkProtocol, nullptr, vehicle, nullptr);
    }

    // A hand-over to this vehicle that has not finished yet goes to the first remaining
    // vehicle instead, so it never makes a vehicle on its way out active.
    if (_vehicleBeingSetActive == vehicle) {
        _vehicleBeingSetActive = _vehicles.count() > 0 ? _vehicles.value<Vehicle*>(0) : nullptr;
    }

    _activeVehicleAvailable = false;
    _parameterReadyVehicleAvailable = false;
    emit activeVehicleAvailableChanged(false);
    emit parameterReadyVehicleAvailableChanged(false);
    emit vehicleRemoved(vehicle);

    // Objects QML binds to go first, each followed by its change signal and one pass of the
    // event loop so that bindings let go of them.
    if (VyrCameraManager* cameraManager = vehicle->takeCameraManager()) {
        delete cameraManager;
        emit vehicle->cameraManagerChanged();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    if (VyrComponentManager* componentManager = vehicle->takeComponentManager()) {
        delete componentManager;
        emit vehicle->componentManagerChanged();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    if (VyrRemoteIdManager* remoteIdManager = vehicle->takeRemoteIdManager()) {
        delete remoteIdManager;
        emit vehicle->remoteIdManagerChanged();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

    QTimer::singleShot(kPhaseDelayMSecs, this, &MultiVehicleManager::_deleteVehiclePhase2);
}

void MultiVehicleManager::_deleteVehiclePhase2()
{
    if (_vehiclesPendingDeletion.isEmpty()) {
        return;
    }
    Vehicle* vehicle = _vehiclesPendingDeletion.first();
    qCDebug(MultiVehicleManagerLog) << "_deleteVehiclePhase2" << vehicle;

    // The vehicle the user had active stays active unless it is the one going away (or one
    // still waiting for deletion); only then the first remaining vehicle takes over.
    Vehicle* newActiveVehicle = nullptr;
    bool activeStillListed = false;
    for (int i = 0; i < _vehicles.count(); ++i) {
        if (_vehicles.value<Vehicle*>(i) == _activeVehicle) {
            activeStillListed = true;
            break;
        }
    }
    if (_activeVehicle && activeStillListed) {
        newActiveVehicle = _activeVehicle;
    } else if (_vehicles.count() > 0) {
        newActiveVehicle = _vehicles.value<Vehicle*>(0);
    }

    _activeVehicle = newActiveVehicle;
    emit activeVehicleChanged(_activeVehicle);

    if (_activeVehicle) {
        _activeVehicleAvailable = true;
        emit activeVehicleAvailableChanged(true);
        if (_activeVehicle->parameterManager()->parametersReady()) {
            _parameterReadyVehicleAvailable = true;
            emit parameterReadyVehicleAvailableChanged(true);
        }
    }

    _vehiclesPendingDeletion.removeFirst();
    delete vehicle;
}

void MultiVehicleManager::setActiveVehicle(Vehicle* vehicle)
{
    qCDebug(MultiVehicleManagerLog) << "setActiveVehicle" << vehicle;

    // Going back to the active vehicle while another hand-over is still pending is a change too.
    if (vehicle == _activeVehicle && _pendingActiveHandOvers == 0) {
        return;
    }
    if (vehicle && _vehiclesPendingDeletion.contains(vehicle)) {
        qCWarning(MultiVehicleManagerLog) << "setActiveVehicle: vehicle is being deleted" << vehicle->id();
        return;
    }
    if (_activeVehicle) {
        _activeVehicleAvailable = false;
        _parameterReadyVehicleAvailable = false;
        emit activeVehicleAvailableChanged(false);
        emit parameterReadyVehicleAvailableChanged(false);
    }
    _vehicleBeingSetActive = vehicle;
    ++_pendingActiveHandOvers;
    QTimer::singleShot(kPhaseDelayMSecs, this, &MultiVehicleManager::_setActiveVehiclePhase2);
}

void MultiVehicleManager::_setActiveVehiclePhase2()
{
    qCDebug(MultiVehicleManagerLog) << "_setActiveVehiclePhase2 _vehicleBeingSetActive" << _vehicleBeingSetActive;

    // Several hand-overs started in quick succession finish once, with the last choice:
    // listeners see one change, not the same vehicle announced again.
    if (--_pendingActiveHandOvers > 0) {
        return;
    }
    _pendingActiveHandOvers = 0;

    if (_activeVehicle) {
        disconnect(_activeVehicle, &Vehicle::coordinateChanged, this, &MultiVehicleManager::_coordinateChanged);
    }
    if (_vehicleBeingSetActive) {
        connect(_vehicleBeingSetActive, &Vehicle::coordinateChanged, this, &MultiVehicleManager::_coordinateChanged);
    }

    _activeVehicle = _vehicleBeingSetActive;
    emit activeVehicleChanged(_activeVehicle);

    if (_activeVehicle) {
        _activeVehicleAvailable = true;
        emit activeVehicleAvailableChanged(true);
        if (_activeVehicle->parameterManager()->parametersReady()) {
            _parameterReadyVehicleAvailable = true;
            emit parameterReadyVehicleAvailableChanged(true);
        }
    }
}

void MultiVehicleManager::_coordinateChanged(QGeoCoordinate coordinate)
{
    _lastKnownLocation = coordinate;
    emit lastKnownLocationChanged();
}

void MultiVehicleManager::_vehicleParametersReadyChanged(bool parametersReady)
{
    auto* parameterManager = qobject_cast<ParameterManager*>(sender());
    if (!parameterManager) {
        qWarning() << "Dynamic cast failed!";
        return;
    }
    if (parameterManager->vehicle() == _activeVehicle) {
        _parameterReadyVehicleAvailable = parametersReady;
        emit parameterReadyVehicleAvailableChanged(parametersReady);
    }
}

void MultiVehicleManager::setGcsHeartbeatEnabled(bool gcsHeartBeatEnabled)
{
    if (gcsHeartBeatEnabled == _gcsHeartBeatEnabled) {
        return;
    }
    _gcsHeartBeatEnabled = gcsHeartBeatEnabled;
    emit gcsHeartBeatEnabledChanged(gcsHeartBeatEnabled);
    QSettings().setValue(QString::fromLatin1(gcsHeartbeatEnabledKey), gcsHeartBeatEnabled);
    if (gcsHeartBeatEnabled) {
        _gcsHeartbeatTimer.start();
    } else {
        _gcsHeartbeatTimer.stop();
    }
}

void MultiVehicleManager::_sendGCSHeartbeat()
{
    LinkManager* linkManager = _toolbox ? _toolbox->linkManager() : nullptr;
    if (!linkManager || !_mavlinkProtocol) {
        return;
    }
    const QList<SharedLinkInterfacePtr> links = linkManager->links();
    for (const SharedLinkInterfacePtr& link : links) {
        std::shared_ptr<LinkConfiguration> config = link->linkConfiguration();
        if (!link->isConnected() || !config || config->isHighLatency()) {
            continue;
        }
        const mavlink_message_t message = MAVLinkChannel::pack([&](mavlink_message_t* out) {
            mavlink_msg_heartbeat_pack_chan(static_cast<uint8_t>(_mavlinkProtocol->systemId()),
                                            static_cast<uint8_t>(_mavlinkProtocol->componentId()),
                                            link->mavlinkChannel(), out,
                                            MAV_TYPE_GCS,
                                            MAV_AUTOPILOT_INVALID,
                                            MAV_MODE_FLAG_MANUAL_INPUT_ENABLED | MAV_MODE_FLAG_SAFETY_ARMED,
                                            0,
                                            MAV_STATE_ACTIVE);
        });
        uint8_t buffer[MAVLINK_MAX_PACKET_LEN];
        const uint16_t length = mavlink_msg_to_send_buffer(buffer, &message);
        link->writeFromAnyThread(reinterpret_cast<const char*>(buffer), length);
    }
}

void MultiVehicleManager::saveSetting(const QString& key, const QString& value)
{
    QSettings().setValue(key, value);
}

QString MultiVehicleManager::loadSetting(const QString& key, const QString& defaultValue)
{
    return QSettings().value(key, defaultValue).toString();
}

Vehicle* MultiVehicleManager::getVehicleById(int vehicleId) const
{
    for (int i = 0; i < _vehicles.count(); ++i) {
        Vehicle* vehicle = _vehicles.value<Vehicle*>(i);
        if (vehicle->id() == vehicleId) {
            return vehicle;
        }
    }
    return nullptr;
}
