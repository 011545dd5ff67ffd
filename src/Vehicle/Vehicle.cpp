/*
 * Builds, wires and tears down a vehicle, either one on a link or one for offline editing, and
 * holds the common way its messages go out. Both constructors prepare settings and types, run
 * _commonInit() for the managers they share, and then add what is their own. Outgoing messages are
 * built by a callback that gets the system id, component id and channel, and end in
 * sendMessageOnLinkThreadSafe(), where the firmware plugin may still change them. Messages without
 * an acknowledgement can instead be queued and repeated by a timer.
 */
#include "Vehicle.h"

#include "AppSettings.h"
#include "AutoPilotPlugin.h"
#include "ChecklistManager.h"
#include "FirmwarePlugin.h"
#include "FirmwarePluginManager.h"
#include "ComponentInformationManager.h"
#include "FTPManager.h"
#include "ImageProtocolManager.h"
#include "JoystickManager.h"
#include "LinkConfiguration.h"
#include "LinkManager.h"
#include "MAVLinkChannel.h"
#include "MAVLinkProtocol.h"
#include "MultiVehicleManager.h"
#include "ParameterManager.h"
#include "ProtocolTimeSource.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "UAS.h"
#include "VehicleLinkManager.h"
#include "VehicleUserFeedback.h"
#include "VideoSettings.h"
#include "VyrCameraManager.h"
#include "VyrComponentManager.h"
#include "VyrCorePlugin.h"
#include "VyrLoggingCategory.h"
#include "VyrMAVLink.h"
#include "VyrRemoteIdManager.h"
#include "VyrToolbox.h"
#include "GeoFenceManager.h"
#include "MissionManager.h"
#include "PlanMasterController.h"
#include "RallyPointManager.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cstring>

VYR_LOGGING_CATEGORY(VehicleLog, "VehicleLog")

// Categories of the vehicle core and its protocol clients that live in files of their own
// once those exist; listed here so that the logging settings offer them from the start.
VYR_LOGGING_CATEGORY_NAME(ActuatorsConfigLog,               "ActuatorsConfigLog");
VYR_LOGGING_CATEGORY_NAME(HealthAndArmingChecks,            "HealthAndArmingChecks");
VYR_LOGGING_CATEGORY_NAME(InitialConnectStateMachineLog,    "InitialConnectStateMachineLog");

namespace {

constexpr int     kSendMultipleIntervalMSecs = 500;
// A message queued alone goes out five times, the last about two seconds after the first. Several
// queued messages share the 500 ms ticks and take correspondingly longer.
constexpr int     kDataStreamSends           = 5;
// Terrain is left out here because _offlineFirmwareTypeSettingChanged() sets or clears that bit by
// firmware type.
constexpr quint64 kOfflineCapabilityBits     = MAV_PROTOCOL_CAPABILITY_MISSION_FENCE | MAV_PROTOCOL_CAPABILITY_MISSION_RALLY;

/// The toolbox that a tool belongs to: every tool is a QObject child of its toolbox.
VyrToolbox* toolboxOf(QObject* tool)
{
    // The result is null without a tool or when its parent is not a toolbox, which is why the code
    // below checks _toolbox before using it.
    return tool ? qobject_cast<VyrToolbox*>(tool->parent()) : nullptr;
}

/// The fixed-point manual-control value of a stick position in [-1, 1], truncated toward 0.
int16_t manualControlValue(float value)
{
    // A stick at 0.2567 gives 256 and one at -0.2567 gives -256.
    return static_cast<int16_t>(value * 1000.0f);
}

} // namespace

//-----------------------------------------------------------------------------
// Construction and teardown

Vehicle::Vehicle(LinkInterface*          link,
                 int                     vehicleId,
                 int                     defaultComponentId,
                 MAV_AUTOPILOT           firmwareType,
                 MAV_TYPE                vehicleType,
                 FirmwarePluginManager*  firmwarePluginManager,
                 JoystickManager*        joystickManager)
    : FactGroup(100, nullptr)
    , _id(vehicleId)
    , _defaultComponentId(defaultComponentId)
    , _firmwareType(firmwareType)
    , _vehicleType(vehicleType)
    , _toolbox(toolboxOf(firmwarePluginManager))
    , _firmwarePluginManager(firmwarePluginManager)
    , _joystickManager(joystickManager)
{
    _settingsManager = _toolbox ? _toolbox->settingsManager() : nullptr;
    if (_settingsManager) {
        // The speeds are read once here; a vehicle on a link does not follow later changes of
        // these settings, as the offline-editing one does.
        _defaultCruiseSpeed = _settingsManager->appSettings()->offlineEditingCruiseSpeed()->rawValue().toDouble();
        _defaultHoverSpeed  = _settingsManager->appSettings()->offlineEditingHoverSpeed()->rawValue().toDouble();
    }
    _linkManager = _toolbox ? _toolbox->linkManager() : nullptr;

    _mavlink = _toolbox ? _toolbox->mavlinkProtocol() : nullptr;
    if (_mavlink) {
        qCDebug(VehicleLog) << "Link started with Mavlink " << (_mavlink->currentVersion() >= 200 ? "V2" : "V1");
        connect(_mavlink, &MAVLinkProtocol::messageReceived, this, &Vehicle::_mavlinkMessageReceived);
    }

    _uas = new UAS(_id, this, this);

    // Has to run before the lines below: it creates _vehicleLinkManager, which takes the link, and
    // chooses _firmwarePlugin, which makes the autopilot plugin and the managers.
    _commonInit();

    _vehicleLinkManager->_addLink(link);

    _autopilotPlugin = _firmwarePlugin->autopilotPlugin(this);
    _autopilotPlugin->setParent(this);

    // Command acknowledgement time-outs and resends.
    _mavCommandResponseCheckTimer.setSingleShot(false);
    _mavCommandResponseCheckTimer.setInterval(kMavCommandResponseCheckMSecs);
    connect(&_mavCommandResponseCheckTimer, &ProtocolTimer::timeout, this, &Vehicle::_sendMavCommandResponseTimeoutCheck);
    _mavCommandResponseCheckTimer.start();

    _firmwarePlugin->initializeVehicle(this);

    _sendMultipleTimer.setInterval(kSendMultipleIntervalMSecs);
    _sendMultipleTimer.setSingleShot(false);
    connect(&_sendMultipleTimer, &ProtocolTimer::timeout, this, &Vehicle::_sendMessageMultipleNext);
    _sendMultipleTimer.start();

    // Each manager is stored before its signal goes out, so that a listener reading the property
    // gets the new object. The offline-editing constructor creates none of these three.
    _cameraManager = _firmwarePlugin->createCameraManager(this);
    emit cameraManagerChanged();
    _componentManager = _firmwarePlugin->createComponentManager(this);
    emit componentManagerChanged();
    _remoteIdManager = _firmwarePlugin->createRemoteIdManager(this);
    emit remoteIdManagerChanged();

    _startCsvLogTick();

    // Comes last, so that the timers, the autopilot plugin and the managers are in place before
    // the connect sequence takes its first step.
    _startInitialConnect();
}

// Builds a vehicle with id 0 that gets no link, no timers and no connect sequence. Its protocol
// version and capabilities are given as known from the start, since there is no vehicle to ask.
Vehicle::Vehicle(MAV_AUTOPILOT           firmwareType,
                 MAV_TYPE                vehicleType,
                 FirmwarePluginManager*  firmwarePluginManager,
                 QObject*                parent)
    : FactGroup(100, parent)
    , _id(0)
    , _defaultComponentId(0)
    , _offlineEditingVehicle(true)
    , _firmwareType(firmwareType)
    , _vehicleType(vehicleType)
    , _toolbox(toolboxOf(firmwarePluginManager))
    , _maxProtoVersion(200)
    , _capabilityBitsKnown(true)
    , _capabilityBits(kOfflineCapabilityBits)
    , _firmwarePluginManager(firmwarePluginManager)
{
    _settingsManager = _toolbox ? _toolbox->settingsManager() : nullptr;
    if (_settingsManager) {
        _defaultCruiseSpeed = _settingsManager->appSettings()->offlineEditingCruiseSpeed()->rawValue().toDouble();
        _defaultHoverSpeed  = _settingsManager->appSettings()->offlineEditingHoverSpeed()->rawValue().toDouble();
    }
    _linkManager = _toolbox ? _toolbox->linkManager() : nullptr;

    // Here the firmware type is only a marker that stands for the settings. It must be replaced by
    // the real types before _commonInit(), which chooses the firmware plugin from both the
    // firmware and the vehicle type.
    if (firmwareType == kFirmwareFromOfflineSettings) {
        followOfflineTypeSettings();
    }

    _commonInit();

    if (_settingsManager) {
        AppSettings* appSettings = _settingsManager->appSettings();
        connect(appSettings->offlineEditingCruiseSpeed(), &Fact::rawValueChanged, this, &Vehicle::_offlineCruiseSpeedSettingChanged);
        connect(appSettings->offlineEditingHoverSpeed(),  &Fact::rawValueChanged, this, &Vehicle::_offlineHoverSpeedSettingChanged);
    }

    // Also needed when the caller gave a fixed firmware type: nothing before this line has put the
    // terrain capability in step with it.
    _offlineFirmwareTypeSettingChanged(_firmwareType);

    _firmwarePlugin->initializeVehicle(this);
}

// The shared part of both constructors. The order matters: the firmware plugin is looked up first
// because later steps ask it for more, and the managers are created before anything connects to
// them.
void Vehicle::_commonInit()
{
    _firmwarePlugin = _firmwarePluginManager->firmwarePluginForAutopilot(static_cast<MAV_AUTOPILOT>(_firmwareType),
                                                                         static_cast<MAV_TYPE>(_vehicleType));
    connect(_firmwarePlugin, &FirmwarePlugin::toolIndicatorsChanged, this, &Vehicle::toolIndicatorsChanged);
    connect(_firmwarePlugin, &FirmwarePlugin::modeIndicatorsChanged, this, &Vehicle::modeIndicatorsChanged);

    _vehicleLinkManager = new VehicleLinkManager(this);
    _checklistManager = new ChecklistManager(this);

    _ftpManager = new FTPManager(this);
    _componentInformationManager = new ComponentInformationManager(this);

    _parameterManager = new ParameterManager(this);
    // The component information manager supplies the parameter metadata, so it has to exist before
    // the parameter manager. The destructor deletes the two in the opposite order.
    _parameterManager->setMetaDataSource(_componentInformationManager);
    connect(_parameterManager, &ParameterManager::parametersReadyChanged, this, &Vehicle::_parametersReady);

    // Plan transfers: every error is shown; the first load of each advances the connect sequence.
    _missionManager = new MissionManager(this);
    connect(_missionManager, &MissionManager::error, this, [](int /*errorCode*/, const QString& errorMsg) {
        VehicleUserFeedback::instance()->showAppMessage(tr("Mission transfer failed. Error: %1").arg(errorMsg));
    });
    // The connection handle is kept because this handler is meant for the first load alone, while
    // the other connections to the same signal stay for later loads.
    _firstMissionLoadConnection = connect(_missionManager, &MissionManager::newMissionItemsAvailable,
                                          this, &Vehicle::_firstMissionLoadComplete);
    connect(_missionManager, &MissionManager::currentIndexChanged,      this, &Vehicle::_updateHeadingToNextWP);
    connect(_missionManager, &MissionManager::currentIndexChanged,      this, &Vehicle::_updateMissionItemIndex);
    // A mission counts as new both when it was loaded from the vehicle and when it was sent to it,
    // so both signals clear the trigger points and save the image counts. Qt calls the slots of a
    // signal in the order they were connected, so the first-load handler comes before these.
    connect(_missionManager, &MissionManager::newMissionItemsAvailable, this, &Vehicle::_clearCameraTriggerPoints);
    connect(_missionManager, &MissionManager::sendComplete,             this, &Vehicle::_clearCameraTriggerPoints);
    connect(_missionManager, &MissionManager::newMissionItemsAvailable, this, &Vehicle::_saveImageCountAtMissionStartForAllCameras);
    connect(_missionManager, &MissionManager::sendComplete,             this, &Vehicle::_saveImageCountAtMissionStartForAllCameras);

    _geoFenceManager = new GeoFenceManager(this);
    connect(_geoFenceManager, &GeoFenceManager::error, this, [](int /*errorCode*/, const QString& errorMsg) {
        VehicleUserFeedback::instance()->showAppMessage(tr("GeoFence transfer failed. Error: %1").arg(errorMsg));
    });
    _firstGeoFenceLoadConnection = connect(_geoFenceManager, &GeoFenceManager::loadComplete,
                                           this, &Vehicle::_firstGeoFenceLoadComplete);

    _rallyPointManager = new RallyPointManager(this);
    connect(_rallyPointManager, &RallyPointManager::error, this, [](int /*errorCode*/, const QString& errorMsg) {
        VehicleUserFeedback::instance()->showAppMessage(tr("Rally Point transfer failed. Error: %1").arg(errorMsg));
    });
    _firstRallyPointLoadConnection = connect(_rallyPointManager, &RallyPointManager::loadComplete,
                                             this, &Vehicle::_firstRallyPointLoadComplete);

    // Extra fact groups of the firmware plugin, in the name order of its map.
    const QMap<QString, FactGroup*> pluginGroups = _firmwarePlugin->vehicleFactGroups(this);
    for (auto it = pluginGroups.constBegin(); it != pluginGroups.constEnd(); ++it) {
        // The key in the plugin's map becomes the name under which the group is added.
        _addFactGroup(it.value(), it.key());
    }

    // A submarine is flown by its camera: switch a disabled video stream on.
    if (_settingsManager && VyrMAVLink::vehicleClass(static_cast<MAV_TYPE>(_vehicleType)) == VyrMAVLink::Sub) {
        VideoSettings* video = _settingsManager->videoSettings();
        // The texts are compared with and written as stored setting values, so they have to match
        // those values exactly and must not be translated. Any source other than the disabled one
        // is left as it is.
        if (video->videoSource()->rawValue().toString() == QStringLiteral("Video Stream Disabled")) {
            video->videoSource()->setRawValue(QStringLiteral("UDP h.264 Video Stream"));
            video->lowLatencyMode()->setRawValue(true);
        }
    }

    _initVehicleState();
    _initStatusTextsAndEvents();
    _initTerrainAndTuning();
    _createInitialConnect();
}

Vehicle::~Vehicle()
{
    qCDebug(VehicleLog) << "~Vehicle" << this;

    // The plugin is a child of this object, and QObject would delete it only after the Vehicle
    // members are gone. Deleting it here lets its destructor run while the vehicle is still whole.
    delete _autopilotPlugin;
    _autopilotPlugin = nullptr;

    delete _uas;
    _uas = nullptr;

    // Polling ends before the managers are deleted, because the joystick's thread may call into
    // this vehicle until then.
    _stopActiveJoystickPolling();

    // A manager handed out by its take method leaves a null pointer behind, and deleting null does
    // nothing, so it is not deleted a second time here.
    delete _cameraManager;
    delete _componentManager;
    delete _remoteIdManager;
    delete _imageProtocolManager;

    // The parameter facts point into the metadata the component information holds: the facts
    // go first, the metadata after them.
    delete _parameterManager;
    _parameterManager = nullptr;
    delete _componentInformationManager;
    _componentInformationManager = nullptr;
}

void Vehicle::_stopActiveJoystickPolling()
{
    // Only a joystick that polls for this vehicle is stopped: another vehicle's removal must not
    // cut the manual control of the one being flown. Once stopPolling has returned the polling
    // thread no longer reaches this vehicle; the wait only lets the run end.
    Joystick* joystick = _activeJoystick();
    if (joystick && joystick->pollingVehicle() == this) {
        joystick->stopPolling();
        // The wait is bounded, so a slow polling thread delays the destructor by half a second at
        // most.
        joystick->wait(500);
    }
}

QObject* Vehicle::cameraManagerObject() const
{
    return _cameraManager;
}

// Gives the manager away: the member becomes null, so the explicit delete in the destructor no
// longer reaches it and the caller has to see to its end. A second call returns null. The next two
// methods work the same way.
VyrCameraManager* Vehicle::takeCameraManager()
{
    VyrCameraManager* manager = _cameraManager;
    _cameraManager = nullptr;
    return manager;
}

VyrComponentManager* Vehicle::takeComponentManager()
{
    VyrComponentManager* manager = _componentManager;
    _componentManager = nullptr;
    return manager;
}

VyrRemoteIdManager* Vehicle::takeRemoteIdManager()
{
    VyrRemoteIdManager* manager = _remoteIdManager;
    _remoteIdManager = nullptr;
    return manager;
}

// setJoystickEnabled is with the flight actions (VehicleFlightActions.cpp).

QString Vehicle::_vehicleIdForSpeech()
{
    MultiVehicleManager* manager = _toolbox ? _toolbox->multiVehicleManager() : nullptr;
    // The id is spoken only when there is more than one vehicle to tell apart. The text ends in a
    // space so that it can stand directly before the words that follow: vehicle 3 gives "Vehicle 3
    // ".
    if (manager && manager->vehicles()->count() > 1) {
        return tr("Vehicle %1 ").arg(_id);
    }
    return QString();
}

void Vehicle::closeVehicle()
{
    _vehicleLinkManager->closeVehicle();
}

void Vehicle::sendPlan(QString planFile)
{
    // Nothing here keeps the controller. After a successful load it is left to delete itself once
    // sending has completed, as the flag below asks; after a failed load this method schedules the
    // deletion.
    auto* controller = new PlanMasterController(_toolbox);
    controller->setFlyView(true);
    controller->startStaticActiveVehicle(this, true /* deleteWhenSendCompleted */);
    controller->loadFromFile(planFile);
    // A file that did not load leaves the controller with an empty plan: sending that would wipe
    // the vehicle's mission, fence and rally points instead of uploading the file.
    if (controller->currentPlanFile().isEmpty()) {
        qCWarning(VehicleLog) << "sendPlan: plan file not loaded, nothing sent" << planFile;
        controller->deleteLater();
        return;
    }
    controller->sendToVehicle();
}

//-----------------------------------------------------------------------------
// Offline-editing vehicle

void Vehicle::followOfflineTypeSettings()
{
    if (!_settingsManager) {
        return;
    }
    AppSettings* appSettings = _settingsManager->appSettings();
    // The old connections go first, so that a repeated call does not make every settings change
    // run the slots twice.
    disconnect(_offlineFirmwareTypeConnection);
    disconnect(_offlineVehicleTypeConnection);
    _offlineFirmwareTypeConnection = connect(appSettings->offlineEditingFirmwareClass(), &Fact::rawValueChanged,
                                             this, &Vehicle::_offlineFirmwareTypeSettingChanged);
    _offlineVehicleTypeConnection  = connect(appSettings->offlineEditingVehicleClass(), &Fact::rawValueChanged,
                                             this, &Vehicle::_offlineVehicleTypeSettingChanged);

    // The current settings are applied at once, because the connections above report only later
    // changes.
    _offlineFirmwareTypeSettingChanged(appSettings->offlineEditingFirmwareClass()->rawValue());
    _vehicleType = VyrMAVLink::mavTypeFromInt(appSettings->offlineEditingVehicleClass()->rawValue().toInt());
    emit vehicleTypeChanged();
}

// The types taken over so far stay in force; only later changes of the settings are ignored. The
// cruise and hover speeds have connections of their own and are still followed.
void Vehicle::stopFollowingOfflineTypeSettings()
{
    disconnect(_offlineFirmwareTypeConnection);
    disconnect(_offlineVehicleTypeConnection);
}

void Vehicle::_offlineFirmwareTypeSettingChanged(QVariant varFirmwareType)
{
    _firmwareType = VyrMAVLink::autopilotFromInt(varFirmwareType.toInt());
    // The plugin depends on the firmware type, so it is looked up again before the signals below
    // tell listeners about the change.
    _firmwarePlugin = _firmwarePluginManager->firmwarePluginForAutopilot(static_cast<MAV_AUTOPILOT>(_firmwareType),
                                                                         static_cast<MAV_TYPE>(_vehicleType));
    if (_firmwareType == MAV_AUTOPILOT_ARDUPILOTMEGA) {
        _capabilityBits |= MAV_PROTOCOL_CAPABILITY_TERRAIN;
    } else {
        // The bit is widened to 64 bits before it is inverted, so the mask keeps all other
        // capabilities, such as fence and rally.
        _capabilityBits &= ~static_cast<quint64>(MAV_PROTOCOL_CAPABILITY_TERRAIN);
    }
    emit firmwareTypeChanged();
    emit capabilityBitsChanged(_capabilityBits);
}

void Vehicle::_offlineVehicleTypeSettingChanged(QVariant varVehicleType)
{
    _vehicleType = VyrMAVLink::mavTypeFromInt(varVehicleType.toInt());
    emit vehicleTypeChanged();
}

void Vehicle::_offlineCruiseSpeedSettingChanged(QVariant value)
{
    _defaultCruiseSpeed = value.toDouble();
    emit defaultCruiseSpeedChanged(_defaultCruiseSpeed);
}

void Vehicle::_offlineHoverSpeedSettingChanged(QVariant value)
{
    _defaultHoverSpeed = value.toDouble();
    emit defaultHoverSpeedChanged(_defaultHoverSpeed);
}

void Vehicle::setOfflineEditingDefaultComponentId(int defaultComponentId)
{
    // The component id of a vehicle on a link was fixed in its constructor; a call for such a
    // vehicle changes nothing and leaves a warning in the log.
    if (_offlineEditingVehicle) {
        _defaultComponentId = defaultComponentId;
    } else {
        qWarning() << "Call to Vehicle::setOfflineEditingDefaultComponentId on vehicle which is not offline";
    }
}

// The message dispatch (_mavlinkMessageReceived and its inline handlers) is in VehicleDispatch.cpp.

//-----------------------------------------------------------------------------
// Sending

SharedLinkInterfacePtr Vehicle::_primaryLinkForSending() const
{
    // Locking the weak pointer yields a shared one that keeps the link object alive as long as the
    // caller holds it, even if the link is dropped meanwhile. The result is null without a link
    // manager or a primary link.
    return _vehicleLinkManager ? _vehicleLinkManager->primaryLink().lock() : SharedLinkInterfacePtr();
}

// Builds a message without sending it, for callers that want to send the same one repeatedly. When
// it returns false, *message has not been touched.
bool Vehicle::packOnPrimaryLink(const char* caller, const PackMessage& pack, mavlink_message_t* message)
{
    SharedLinkInterfacePtr link = _primaryLinkForSending();
    if (!link || !_mavlink) {
        qCDebug(VehicleLog).noquote() << QStringLiteral("%1: primary link gone!").arg(QLatin1String(caller));
        return false;
    }
    const uint8_t systemId    = static_cast<uint8_t>(_mavlink->systemId());
    const uint8_t componentId = static_cast<uint8_t>(_mavlink->componentId());
    // The channel has to be that of the link in use, because MAVLink keeps the sequence number and
    // the protocol version per channel.
    const uint8_t channel     = link->mavlinkChannel();
    *message = MAVLinkChannel::pack([&](mavlink_message_t* msg) { pack(systemId, componentId, channel, msg); });
    return true;
}

bool Vehicle::packAndSendOnPrimaryLink(const char* caller, const PackMessage& pack)
{
    SharedLinkInterfacePtr link = _primaryLinkForSending();
    if (!link || !_mavlink) {
        qCDebug(VehicleLog).noquote() << QStringLiteral("%1: primary link gone!").arg(QLatin1String(caller));
        return false;
    }
    // The local shared pointer holds the link while the callee works with the bare one.
    return packAndSendOnLink(link.get(), pack);
}

bool Vehicle::packAndSendOnLink(LinkInterface* link, const PackMessage& pack)
{
    // Callers may bring a link of their own, as the terrain handler does, so the link is checked
    // here as well.
    if (!link || !_mavlink) {
        return false;
    }
    const uint8_t systemId    = static_cast<uint8_t>(_mavlink->systemId());
    const uint8_t componentId = static_cast<uint8_t>(_mavlink->componentId());
    const uint8_t channel     = link->mavlinkChannel();
    const mavlink_message_t message =
        MAVLinkChannel::pack([&](mavlink_message_t* msg) { pack(systemId, componentId, channel, msg); });
    return sendMessageOnLinkThreadSafe(link, message);
}

bool Vehicle::sendMessageOnLinkThreadSafe(LinkInterface* link, mavlink_message_t message)
{
    if (!link || !link->isConnected()) {
        qCDebug(VehicleLog) << "sendMessageOnLinkThreadSafe" << link << "not connected!";
        return false;
    }

    // The message came by value, so the plugin changes a copy and a queued message stays as it was
    // packed. This has to happen before the bytes are taken from it below.
    _firmwarePlugin->adjustOutgoingMavlinkMessage(this, link, &message);

    uint8_t buffer[MAVLINK_MAX_PACKET_LEN];
    const uint16_t length = mavlink_msg_to_send_buffer(buffer, &message);
    // The signal lets Qt pass the bytes to the thread the link lives in. QByteArray copies them,
    // so they outlive the local buffer. A return of true therefore means handed to the link, not
    // written or received.
    emit link->_invokeWriteBytes(QByteArray(reinterpret_cast<const char*>(buffer), length));

    ++_messagesSent;
    emit messagesSentChanged();
    return true;
}

void Vehicle::_sendMessageMultiple(const mavlink_message_t& message)
{
    // Nothing looks for an equal message already in the list: queuing the same request twice sends
    // it ten times.
    _sendMessageMultipleList.append({ message, kDataStreamSends });
}

void Vehicle::_sendMessageMultipleNext()
{
    // One message per tick, taken in turn: with A and B queued the order is A, B, A, B and so on,
    // until each has had its five turns.
    if (_nextSendMessageMultipleIndex < _sendMessageMultipleList.count()) {
        SendMessageMultipleInfo_t& entry = _sendMessageMultipleList[_nextSendMessageMultipleIndex];
        qCDebug(VehicleLog) << "_sendMessageMultipleNext:" << entry.message.msgid;

        SharedLinkInterfacePtr link = _primaryLinkForSending();
        if (link) {
            sendMessageOnLinkThreadSafe(link.get(), entry.message);
        }

        // The turn is used up even when there was no link, so messages do not pile up while the
        // vehicle is out of reach.
        if (--entry.retryCount > 0) {
            ++_nextSendMessageMultipleIndex;
        } else {
            // The index stays where it is, because the next entry has just moved into this place;
            // stepping on would pass it over.
            _sendMessageMultipleList.removeAt(_nextSendMessageMultipleIndex);
        }
    }
    // Returns to the front after the last entry. This also covers a list that has just become
    // empty, so the index is valid for the next message queued.
    if (_nextSendMessageMultipleIndex >= _sendMessageMultipleList.count()) {
        _nextSendMessageMultipleIndex = 0;
    }
}

void Vehicle::requestDataStream(MAV_DATA_STREAM stream, uint16_t rate, bool startStop)
{
    mavlink_message_t message;
    const bool packed = packOnPrimaryLink("requestDataStream", [&](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* msg) {
        mavlink_msg_request_data_stream_pack_chan(systemId, componentId, channel, msg,
                                                  static_cast<uint8_t>(_id),
                                                  static_cast<uint8_t>(_defaultComponentId),
                                                  static_cast<uint8_t>(stream), rate,
                                                  startStop ? 1 : 0);
    }, &message);
    // Without a primary link there is no packed message, and nothing is queued for later.
    // Otherwise the first copy leaves on a tick of the repeat timer, not from within this call.
    if (packed) {
        // Stream requests are not acknowledged: the request goes out several times.
        _sendMessageMultiple(message);
    }
}

void Vehicle::_sendVyrTimeToVehicle()
{
    // The clock gives milliseconds and SYSTEM_TIME wants microseconds. The boot time field is sent
    // as 0.
    const quint64 timeUnixUsec = static_cast<quint64>(ProtocolTimeSource::instance()->currentMSecsSinceEpoch()) * 1000;
    packAndSendOnPrimaryLink("_sendVyrTimeToVehicle", [&](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* message) {
        mavlink_msg_system_time_pack_chan(systemId, componentId, channel, message, timeUnixUsec, 0);
    });
}

void Vehicle::sendJoystickDataThreadSafe(float roll, float pitch, float yaw, float thrust, quint16 buttons)
{
    SharedLinkInterfacePtr link = _primaryLinkForSending();
    if (!link || !_mavlink) {
        qCDebug(VehicleLog) << "sendJoystickDataThreadSafe: primary link gone!";
        return;
    }
    // Manual control never goes over a high-latency link.
    std::shared_ptr<LinkConfiguration> config = link->linkConfiguration();
    // A link without a configuration counts as an ordinary one, and the values are sent.
    if (config && config->isHighLatency()) {
        return;
    }

    packAndSendOnLink(link.get(), [&](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* message) {
        // MANUAL_CONTROL takes its axes as x, y, z and r, which are pitch, roll, thrust and yaw;
        // the order differs from this method's parameters. A roll of 0.25 goes out as 250 in the
        // second place.
        mavlink_msg_manual_control_pack_chan(systemId, componentId, channel, message,
                                             static_cast<uint8_t>(_id),
                                             manualControlValue(pitch), manualControlValue(roll),
                                             manualControlValue(thrust), manualControlValue(yaw),
                                             buttons,
                                             0, 0, 0, 0,             // buttons2, enabled_extensions, s, t
                                             0, 0, 0, 0, 0, 0);      // aux1 .. aux6
    });
}

void Vehicle::virtualTabletJoystickValue(double roll, double pitch, double yaw, double thrust)
{
    // An enabled joystick has precedence; otherwise the vehicle would get values from two sources
    // in turn.
    if (_joystickEnabled) {
        return;
    }
    sendJoystickDataThreadSafe(static_cast<float>(roll), static_cast<float>(pitch),
                               static_cast<float>(yaw), static_cast<float>(thrust), 0);
}

void Vehicle::sendParamMapRC(const QString& paramName, double scale, double centerValue, int tuningID,
                             double minValue, double maxValue)
{
    // param_id is 16 characters, zero-filled, without a terminator when all 16 are used.
    char paramId[MAVLINK_MSG_PARAM_MAP_RC_FIELD_PARAM_ID_LEN] = {};
    // Latin-1 gives one byte per character, so a name of 20 characters is cut to its first 16,
    // while a shorter one leaves the zeros of the array behind it.
    const QByteArray latin1 = paramName.toLatin1().left(MAVLINK_MSG_PARAM_MAP_RC_FIELD_PARAM_ID_LEN);
    std::memcpy(paramId, latin1.constData(), static_cast<size_t>(latin1.size()));

    packAndSendOnPrimaryLink("sendParamMapRC", [&](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* message) {
        // The index -1 makes the vehicle go by paramId; with a real index the name would be
        // ignored.
        mavlink_msg_param_map_rc_pack_chan(systemId, componentId, channel, message,
                                           static_cast<uint8_t>(_id), MAV_COMP_ID_AUTOPILOT1,
                                           paramId, -1, static_cast<uint8_t>(tuningID),
                                           static_cast<float>(centerValue), static_cast<float>(scale),
                                           static_cast<float>(minValue), static_cast<float>(maxValue));
    });
}

void Vehicle::clearAllParamMapRC()
{
    const char paramId[MAVLINK_MSG_PARAM_MAP_RC_FIELD_PARAM_ID_LEN] = {};
    // Clears the tuning channels 0, 1 and 2 with one message each. The index -2 asks for the
    // mapping of that channel to be removed, so the name stays empty.
    for (uint8_t channelIndex = 0; channelIndex < 3; ++channelIndex) {
        const bool sent = packAndSendOnPrimaryLink("clearAllParamMapRC", [&](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* message) {
            mavlink_msg_param_map_rc_pack_chan(systemId, componentId, channel, message,
                                               static_cast<uint8_t>(_id), MAV_COMP_ID_AUTOPILOT1,
                                               paramId, -2, channelIndex, 0, 0, 0, 0);
        });
        // If one message finds no link, the remaining ones are not tried.
        if (!sent) {
            return;
        }
    }
}

void Vehicle::_ackMavlinkLogData(uint16_t sequence)
{
    packAndSendOnPrimaryLink("_ackMavlinkLogData", [&](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* message) {
        mavlink_msg_logging_ack_pack_chan(systemId, componentId, channel, message,
                                          static_cast<uint8_t>(_id), static_cast<uint8_t>(_defaultComponentId),
                                          sequence);
    });
}

void Vehicle::_parametersReady(bool parametersReady)
{
    qCDebug(VehicleLog) << "_parametersReady" << parametersReady;

    // The vehicle gets the ground station's clock twice on every call, ready or not.
    _sendVyrTimeToVehicle();
    _sendVyrTimeToVehicle();

    if (!parametersReady) {
        return;
    }
    // The part below is for the first time the parameters are ready. Without the disconnect, a
    // later parameter reload would run it again and connect the auto-disarm signal twice.
    disconnect(_parameterManager, &ParameterManager::parametersReadyChanged, this, &Vehicle::_parametersReady);

    const QString autoDisarmParameter = _firmwarePlugin->autoDisarmParameter(this);
    // An empty name means that the firmware has no such parameter, and a vehicle may lack one that
    // the plugin names. In both cases autoDisarmChanged is not connected here.
    if (!autoDisarmParameter.isEmpty() && _parameterManager->parameterExists(-1, autoDisarmParameter)) {
        connect(_parameterManager->getParameter(-1, autoDisarmParameter), &Fact::rawValueChanged, this, &Vehicle::autoDisarmChanged);
        // Sent once by hand because the value has only now become readable; from here on the
        // parameter's own change signal does it.
        emit autoDisarmChanged();
    }
    _initialConnectParametersReady();
}

// The command sender and the message requests are in VehicleCommandSender.cpp.
