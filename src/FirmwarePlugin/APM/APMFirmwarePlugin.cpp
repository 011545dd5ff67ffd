/*
 * Adapts vehicles that run ArduPilot to the ground station: flight modes, guided actions,
 * telemetry streams, parameter metadata and mission commands. Incoming messages pass through
 * adjustIncomingMavlinkMessage(), which feeds the stream watchdog, learns from heartbeats which
 * components are ArduPilot, and rewrites parameter values, RC signal strength and some status
 * texts of those components. Outgoing PARAM_SET messages get the reverse value conversion. One
 * plugin object serves all vehicles of its kind, so what is known about a single vehicle lives in
 * its instance data, and the component map is keyed by system id.
 */
#include "APMFirmwarePlugin.h"

#include "APMFlightModesComponentController.h"
#include "APMSensorsComponentController.h"

#include "APMAutoPilotPlugin.h"
#include "APMMavlinkStreamRateSettings.h"
#include "APMParameterMetaData.h"
#include "AppSettings.h"
#include "ArduCopterFirmwarePlugin.h"
#include "ArduPlaneFirmwarePlugin.h"
#include "ArduRoverFirmwarePlugin.h"
#include "ArduSubFirmwarePlugin.h"
#include "FirmwareUpgradeSettings.h"
#include "GeoFenceManager.h"
#include "LinkManager.h"
#include "MAVLinkChannel.h"
#include "MAVLinkProtocol.h"
#include "MissionManager.h"
#include "MultiVehicleManager.h"
#include "ParameterManager.h"
#include "PlanViewSettings.h"
#include "RallyPointManager.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VehicleUserFeedback.h"
#include "VideoSettings.h"
#include "ProtocolTimeSource.h"
#include "VyrApplication.h"
#include "VyrLoggingCategory.h"
#include "VyrToolbox.h"

#include <QFile>
#include <QQmlEngine>
#include <QSettings>
#include <QTcpSocket>

#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>

VYR_LOGGING_CATEGORY(APMFirmwarePluginLog, "APMFirmwarePluginLog")
VYR_LOGGING_CATEGORY_NAME(apmCompassCal, "APMCompassCalLog");
VYR_LOGGING_CATEGORY_NAME(apmSensorsController, "APMSensorsComponentControllerLog");
VYR_LOGGING_CATEGORY_NAME(apmSensorsControllerVerbose, "APMSensorsComponentControllerVerboseLog");

// Held from setting the framing of the reserved channel to the end of the pack that uses it. It is
// static because plugins of different vehicle kinds share that one channel.
std::mutex               APMFirmwarePlugin::_reencodeMavlinkChannelMutex;
const QRegularExpression APMFirmwarePlugin::_frameStatusTextRegExp(QStringLiteral("^Frame: "));

namespace {

constexpr int       kUdpBridgeComponentId       = 240;
constexpr uint8_t   kRepackComponentId          = 190;  // MAV_COMP_ID_MISSIONPLANNER
// Means that no channel is reserved. The value is also what _reencodeChannel() takes from the link
// manager as a failed allocation.
constexpr uint8_t   kNoChannel                  = 255;
// Used for the stream groups, HOME_POSITION and EXTENDED_SYS_STATE alike, both as the silence that
// counts as stale and as the shortest gap between two requests.
constexpr qint64    kStreamStaleMSecs           = 5000;
// Compared with whole seconds after an integer division, so the restart comes at 11 s: 10999 ms /
// 1000 is 10 and does not exceed the limit, while 11000 ms does.
constexpr qint64    kStreamReinitialiseSecs     = 10;
constexpr int       kDefaultComponent           = -1;    // the vehicle's default component
constexpr double    kDefaultMinimumTakeoffAltitude = 10.0;
constexpr int       kFirstMissionItem           = 1;     // item 0 of an ArduPilot mission is home
constexpr float     kExtendedSysStateIntervalUs = 1000000.0f;   // 1 Hz
/// Requests for EXTENDED_SYS_STATE that did not bring it, after which it is given up.
constexpr int       kExtendedSysStateMaxRequests = 3;
// In metres, and applied to the size of the change, so it holds for climbing and sinking.
constexpr double    kMinimumAltitudeChange      = 0.01;
// A set bit tells the vehicle to ignore the field it stands for. 0xFFF8 has only its three lowest
// bits clear, those of x, y and z.
constexpr uint16_t  kPositionOnlyTypeMask       = 0xFFF8;  // x, y and z only

void showMessage(const QString& text)
{
    VehicleUserFeedback::instance()->showAppMessage(text);
}

// Gives null for a null vehicle and for one without a toolbox or settings manager, so that callers
// can fall back to a default.
SettingsManager* settingsManagerOf(const Vehicle* vehicle)
{
    VyrToolbox* toolbox = vehicle ? vehicle->toolbox() : nullptr;
    return toolbox ? toolbox->settingsManager() : nullptr;
}

/// "apmStartMavlinkStreams": whether the ground station asks for the streams at all.
bool startMavlinkStreams(const Vehicle* vehicle)
{
    SettingsManager* settings = settingsManagerOf(vehicle);
    if (settings && settings->appSettings()) {
        return settings->appSettings()->apmStartMavlinkStreams()->rawValue().toBool();
    }
    // When the settings manager itself is missing, streamRateSetting() gives -1 for each group, so
    // no group is requested in spite of this default.
    return true;
}

/// The rate setting (Hz, negative: leave to the vehicle) of a stream; -1 without settings.
int streamRateSetting(const Vehicle* vehicle, MAV_DATA_STREAM stream)
{
    SettingsManager* settings = settingsManagerOf(vehicle);
    APMMavlinkStreamRateSettings* rates = settings ? settings->apmMavlinkStreamRateSettings() : nullptr;
    if (!rates) {
        return -1;
    }
    Fact* fact = nullptr;
    switch (stream) {
    case MAV_DATA_STREAM_RAW_SENSORS:       fact = rates->streamRateRawSensors();       break;
    case MAV_DATA_STREAM_EXTENDED_STATUS:   fact = rates->streamRateExtendedStatus();   break;
    case MAV_DATA_STREAM_RC_CHANNELS:       fact = rates->streamRateRCChannels();       break;
    case MAV_DATA_STREAM_POSITION:          fact = rates->streamRatePosition();         break;
    case MAV_DATA_STREAM_EXTRA1:            fact = rates->streamRateExtra1();           break;
    case MAV_DATA_STREAM_EXTRA2:            fact = rates->streamRateExtra2();           break;
    case MAV_DATA_STREAM_EXTRA3:            fact = rates->streamRateExtra3();           break;
    default:                                                                            break;
    }
    return fact ? fact->rawValue().toInt() : -1;
}

// Takes the setting from the application's toolbox, since the callers have only a vehicle class
// and no vehicle at hand.
bool useConditionGate()
{
    VyrApplication* app = VyrApplication::instance();
    SettingsManager* settingsManager = (app && app->toolbox()) ? app->toolbox()->settingsManager() : nullptr;
    if (settingsManager && settingsManager->planViewSettings()) {
        return settingsManager->planViewSettings()->useConditionGate()->rawValue().toBool();
    }
    // Without a toolbox the stored value is read directly. Group and key have to stay the same as
    // those the setting is saved under; an absent key gives false.
    QSettings settings;
    settings.beginGroup(QStringLiteral("PlanView"));
    return settings.value(QStringLiteral("useConditionGate"), false).toBool();
}

/// A float truncated toward zero, clamped to the 64-bit range; NaN gives 0.
int64_t truncatedInt64(float value)
{
    if (std::isnan(value)) {
        return 0;
    }
    // The limit lies just below 2^63, about 9.223e18. Casting a float outside the 64-bit range is
    // undefined in C++, so such values, infinity included, are caught before the cast.
    if (value >= 9.2e18f) {
        return std::numeric_limits<int64_t>::max();
    }
    if (value <= -9.2e18f) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(value);
}

/// A float truncated toward zero, clamped to the 32-bit range; NaN gives 0.
int32_t truncatedInt32(float value)
{
    // The range test is made on a 64-bit integer, where the value still fits: 3e9 becomes
    // 3000000000 and is then clamped to 2147483647.
    const int64_t wide = truncatedInt64(value);
    if (wide > std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<int32_t>::max();
    }
    if (wide < std::numeric_limits<int32_t>::min()) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(wide);
}

/// Makes the channel frame like the message (MAVLink 1 or 2), so that a re-pack keeps the
/// extension fields of a MAVLink 2 message.
void matchChannelFraming(uint8_t channel, const mavlink_message_t& message)
{
    MAVLinkChannel::setOutgoingMavlink1(channel, message.magic == MAVLINK_STX_MAVLINK1);
}

} // namespace

//-----------------------------------------------------------------------------
// Mode record and per-vehicle data

QString APMCustomMode::modeString() const
{
    // A mode number without a name still gets a text of its own: 42 gives "mode42".
    const auto it = _enumToString.constFind(_mode);
    return it != _enumToString.constEnd() ? it.value() : QStringLiteral("mode") + QString::number(_mode);
}

APMFirmwarePluginInstanceData::APMFirmwarePluginInstanceData(QObject* parent)
    : QObject(parent)
{
    // Both times start at the creation of the data, so neither message counts as overdue from the
    // beginning.
    lastBatteryStatusTime = lastHomePositionTime = ProtocolTimeSource::instance()->monotonicMSecs();
}

//-----------------------------------------------------------------------------
// Plugin

APMFirmwarePlugin::APMFirmwarePlugin(QObject* parent)
    : FirmwarePlugin(parent)
{
    // The ArduPilot setup pages' controllers, once per process. The flight-mode page reads
    // the controller's enumeration through this same creatable type.
    static const bool registered = [] {
        qmlRegisterType<APMFlightModesComponentController>("Tarvelin.Controllers", 1, 0, "APMFlightModesComponentController");
        qmlRegisterType<APMSensorsComponentController>("Tarvelin.Controllers", 1, 0, "APMSensorsComponentController");
        return true;
    }();
    Q_UNUSED(registered)
}

APMFirmwarePlugin::~APMFirmwarePlugin()
{
    // The plugin owns the mode records it was given through _setSupportedModes().
    qDeleteAll(_supportedModes);
}

// Mode numbers that flightModes() leaves out unless the vehicle has its advanced configuration on.
// flightMode() and setFlightMode() do not look at this list, so a hidden mode still shows its name
// and can still be set by it.
const QList<uint32_t>& APMFirmwarePlugin::hiddenModesUnlessAdvanced()
{
    static const QList<uint32_t> hidden = { 1, 7, 11, 13, 14, 15, 16, 17, 18, 22, 24 };
    return hidden;
}

// Ties each data stream to the message ids that show it is alive. The watchdog takes the newest
// arrival within a group, so one flowing message keeps the whole group fresh; an id that is in no
// group does not count. initializeStreamRates() requests the streams in this order.
const QList<APMFirmwarePlugin::StreamGroup>& APMFirmwarePlugin::streamGroups()
{
    static const QList<StreamGroup> groups = {
        { MAV_DATA_STREAM_RAW_SENSORS,     { 27, 116, 129, 29, 137, 143, 150 } },
        { MAV_DATA_STREAM_EXTENDED_STATUS, { 1, 125, 152, 42, 24, 127, 124, 128, 62, 162, 87 } },
        { MAV_DATA_STREAM_RC_CHANNELS,     { 36, 65, 35 } },
        { MAV_DATA_STREAM_POSITION,        { 33, 32 } },
        { MAV_DATA_STREAM_EXTRA1,          { 30, 164, 178, 182, 194 } },
        { MAV_DATA_STREAM_EXTRA2,          { 74 } },
        { MAV_DATA_STREAM_EXTRA3,          { 163, 165, 2, 173, 132, 181, 147, 158, 100, 200, 192, 191, 193, 241, 226,
                                             11030, 11031, 11032 } },
    };
    return groups;
}

// Takes ownership of the records and deletes the previous ones. The caller must pass newly made
// objects, not ones from the current list, and pointers to earlier records are invalid afterwards.
void APMFirmwarePlugin::_setSupportedModes(const QList<APMCustomMode*>& supportedModes)
{
    qDeleteAll(_supportedModes);
    _supportedModes = supportedModes;
}

APMFirmwarePluginInstanceData* APMFirmwarePlugin::existingInstanceData(const Vehicle* vehicle)
{
    // The cast also gives null when the vehicle holds plugin data of another class.
    return vehicle ? qobject_cast<APMFirmwarePluginInstanceData*>(vehicle->firmwarePluginData()) : nullptr;
}

// Creates the data on first use as a child of the vehicle, which deletes it. Code that only wants
// to look uses existingInstanceData(), which creates nothing. The result is null only for a null
// vehicle.
APMFirmwarePluginInstanceData* APMFirmwarePlugin::instanceData(Vehicle* vehicle)
{
    APMFirmwarePluginInstanceData* data = existingInstanceData(vehicle);
    if (!data && vehicle) {
        data = new APMFirmwarePluginInstanceData(vehicle);
        vehicle->setFirmwarePluginData(data);
    }
    return data;
}

AutoPilotPlugin* APMFirmwarePlugin::autopilotPlugin(Vehicle* vehicle)
{
    return new APMAutoPilotPlugin(vehicle, vehicle);
}

void APMFirmwarePlugin::initializeVehicle(Vehicle* vehicle)
{
    instanceData(vehicle);

    SettingsManager* settings = settingsManagerOf(vehicle);
    VideoSettings* video = settings ? settings->videoSettings() : nullptr;
    if (video && video->videoSource()->rawValue().toString() == QLatin1String(VideoSettings::videoSource3DRSolo)) {
        _openSoloVideoLink(vehicle);
    }

    // The offline-editing vehicle needs only a firmware version to plan for. It returns before the
    // stream requests.
    if (vehicle->isOfflineEditingVehicle()) {
        _setOfflineEditingFirmwareVersion(vehicle);
        return;
    }

    // The stream-rate settings ask the active vehicle of this vehicle's toolbox.
    VyrToolbox* toolbox = vehicle->toolbox();
    // The requester is kept after this call and may outlast the manager, hence the QPointer. It
    // looks up the active vehicle each time it runs, so it is not tied to the vehicle initialised
    // here.
    QPointer<MultiVehicleManager> manager = toolbox ? toolbox->multiVehicleManager() : nullptr;
    if (manager) {
        APMMavlinkStreamRateSettings::setStreamRequester([manager](int streamId, int rateHz) {
            Vehicle* active = manager ? manager->activeVehicle() : nullptr;
            if (active) {
                active->requestDataStream(static_cast<MAV_DATA_STREAM>(streamId), static_cast<uint16_t>(rateHz));
            }
        });
    }

    initializeStreamRates(vehicle);
}

// The version chosen here later decides the parameter metadata file. A plane gets 3.9.0, which
// passes the 3.9 threshold in internalParameterMetaDataFile() but not the one for 3.10, and so
// leads to the 3.9 file. The signal is emitted by hand after the version is set.
void APMFirmwarePlugin::_setOfflineEditingFirmwareVersion(Vehicle* vehicle)
{
    int major = -1;
    int minor = -1;
    switch (vehicle->vehicleType()) {
    case MAV_TYPE_FIXED_WING:
    case MAV_TYPE_VTOL_TAILSITTER_DUOROTOR:
    case MAV_TYPE_VTOL_TAILSITTER_QUADROTOR:
    case MAV_TYPE_VTOL_TILTROTOR:
    case MAV_TYPE_VTOL_FIXEDROTOR:
    case MAV_TYPE_VTOL_TAILSITTER:
    case MAV_TYPE_VTOL_TILTWING:
    case MAV_TYPE_VTOL_RESERVED5:
        major = 3; minor = 9;
        break;
    case MAV_TYPE_QUADROTOR:
    case MAV_TYPE_COAXIAL:
    case MAV_TYPE_HELICOPTER:
    case MAV_TYPE_HEXAROTOR:
    case MAV_TYPE_OCTOROTOR:
    case MAV_TYPE_TRICOPTER:
        major = 3; minor = 6;
        break;
    case MAV_TYPE_GROUND_ROVER:
    case MAV_TYPE_SURFACE_BOAT:
        major = 3; minor = 5;
        break;
    case MAV_TYPE_SUBMARINE:
        major = 3; minor = 4;
        break;
    default:
        return;     // keeps its version
    }
    vehicle->setFirmwareVersion(major, minor, 0, FIRMWARE_VERSION_TYPE_OFFICIAL);
    emit vehicle->firmwareVersionChanged();
}

// Precondition: the vehicle has a settings manager with video settings. initializeVehicle() has
// checked both before it calls this.
void APMFirmwarePlugin::_openSoloVideoLink(Vehicle* vehicle)
{
    // The controller's address is a setting; the link is opened only with the Solo video source.
    VideoSettings* video = settingsManagerOf(vehicle)->videoSettings();
    const QString address = video->soloVideoLinkAddress()->rawValue().toString();
    const quint16 port    = static_cast<quint16>(video->soloVideoLinkPort()->rawValue().toUInt());

    // One connection per vehicle, closed when the vehicle goes.
    auto* socket = new QTcpSocket(instanceData(vehicle));
    // Connected before connectToHost(), which returns at once; a failed connection is reported
    // later through this signal.
    connect(socket, &QAbstractSocket::errorOccurred, this, &APMFirmwarePlugin::_artooSocketError);
    qCDebug(APMFirmwarePluginLog) << "Solo video link to" << address << port;
    socket->connectToHost(address, port, QIODevice::ReadWrite);
}

void APMFirmwarePlugin::_artooSocketError(QAbstractSocket::SocketError socketError)
{
    showMessage(tr("Error during Solo video link setup: %1").arg(static_cast<int>(socketError)));
}

// A vehicle class that is neither multirotor nor VTOL gets the three basic capabilities, and so
// does a null vehicle, which counts as generic.
bool APMFirmwarePlugin::isCapable(const Vehicle* vehicle, FirmwareCapabilities capabilities)
{
    const VyrMAVLink::VehicleClass_t vehicleClass =
        vehicle ? VyrMAVLink::vehicleClass(static_cast<MAV_TYPE>(vehicle->vehicleType())) : VyrMAVLink::Generic;
    int available = SetFlightModeCapability | PauseVehicleCapability | GuidedModeCapability;
    if (vehicleClass == VyrMAVLink::MultiRotor) {
        available |= TakeoffVehicleCapability | ROIModeCapability;
    } else if (vehicleClass == VyrMAVLink::VTOL || (vehicle && vehicle->vtol())) {
        // A quadplane of type fixed wing tells it is one by its VTOL state.
        available |= TakeoffVehicleCapability;
    }
    // Every requested bit has to be available. For a vehicle without takeoff, guided mode alone
    // gives true, but guided mode and takeoff asked for together give false.
    return (capabilities & available) == capabilities;
}

QStringList APMFirmwarePlugin::flightModes(Vehicle* vehicle)
{
    const bool advanced = vehicle && vehicle->advancedConfig();
    QStringList modes;
    for (const APMCustomMode* mode : qAsConst(_supportedModes)) {
        if (!advanced && hiddenModesUnlessAdvanced().contains(mode->modeAsInt())) {
            continue;
        }
        if (mode->canBeSet()) {
            modes.append(mode->modeString());
        }
    }
    return modes;
}

QString APMFirmwarePlugin::flightMode(uint8_t baseMode, uint32_t customMode) const
{
    // The custom mode number is looked up only when the heartbeat's flag says it is in use.
    // "Unknown" is also the text that _restoreFlightMode() takes as a mode it cannot go back to.
    if (baseMode & MAV_MODE_FLAG_CUSTOM_MODE_ENABLED) {
        for (const APMCustomMode* mode : _supportedModes) {
            if (mode->modeAsInt() == customMode) {
                return mode->modeString();
            }
        }
    }
    return QStringLiteral("Unknown");
}

// The reverse of flightMode(): finds the record by its name, ignoring case, and gives the numbers
// to send. Both outputs are zeroed first, so an unknown name returns false with 0 and 0. It does
// not ask canBeSet(), which only filters the list that flightModes() offers.
bool APMFirmwarePlugin::setFlightMode(const QString& flightMode, uint8_t* baseMode, uint32_t* customMode)
{
    *baseMode   = 0;
    *customMode = 0;
    for (const APMCustomMode* mode : qAsConst(_supportedModes)) {
        if (flightMode.compare(mode->modeString(), Qt::CaseInsensitive) == 0) {
            *baseMode   = MAV_MODE_FLAG_CUSTOM_MODE_ENABLED;
            *customMode = mode->modeAsInt();
            return true;
        }
    }
    qCWarning(APMFirmwarePluginLog) << "Unknown flight Mode" << flightMode;
    return false;
}

bool APMFirmwarePlugin::isGuidedMode(const Vehicle* vehicle) const
{
    // Asks the vehicle's own plugin, not this object, whose mode list may belong to another
    // vehicle kind.
    FirmwarePlugin* plugin = vehicle ? vehicle->firmwarePlugin() : nullptr;
    return plugin && plugin->flightMode(vehicle->baseMode(), vehicle->customMode()) == QLatin1String("Guided");
}

QString APMFirmwarePlugin::brandImageIndoor(const Vehicle* /*vehicle*/) const
{
    return QStringLiteral("/qmlimages/APM/BrandImage");
}

QString APMFirmwarePlugin::brandImageOutdoor(const Vehicle* /*vehicle*/) const
{
    return QStringLiteral("/qmlimages/APM/BrandImage");
}

//-----------------------------------------------------------------------------
// Guided actions

void APMFirmwarePlugin::setGuidedMode(Vehicle* vehicle, bool guidedMode)
{
    if (guidedMode) {
        _setFlightModeAndValidate(vehicle, QStringLiteral("Guided"));
    } else {
        // Leaving guided mode means going to the pause mode of the vehicle kind, with the messages
        // that pauseVehicle() shows when that fails.
        pauseVehicle(vehicle);
    }
}

void APMFirmwarePlugin::pauseVehicle(Vehicle* vehicle)
{
    // A confirmed pause never ends in silence.
    if (pauseFlightMode().isEmpty()) {
        showMessage(QStringLiteral("Pause not supported by vehicle."));
    } else if (!_pauseAndValidate(vehicle)) {
        showMessage(tr("Unable to pause vehicle."));
    }
}

QString APMFirmwarePlugin::_currentFlightMode(const Vehicle* vehicle) const
{
    return flightMode(vehicle->baseMode(), vehicle->customMode());
}

// Switches to Guided and then arms, showing the caller's message for the step that failed. The
// current mode is read before the switch, so that a failed arming can put it back instead of
// leaving the vehicle in Guided. True means that the vehicle is armed and still exists; callers
// rely on this when they go on using the pointer.
bool APMFirmwarePlugin::_armInGuided(Vehicle* vehicle, const QString& noGuidedMessage, const QString& noArmMessage)
{
    // The waits below handle events: the vehicle may go meanwhile.
    QPointer<Vehicle> guardedVehicle(vehicle);
    const QString previousMode = _currentFlightMode(vehicle);
    if (!_setFlightModeAndValidate(vehicle, QStringLiteral("Guided"))) {
        showMessage(noGuidedMessage);
        return false;
    }
    bool armRefused = false;
    // The vehicle is checked before it is used, since the mode change has waited. If it is gone,
    // armRefused is still false and noArmMessage is shown.
    if (!guardedVehicle || !_armVehicleAndValidate(vehicle, &armRefused)) {
        // A refusal is shown by the vehicle with its reason; a vehicle that did not answer here.
        if (!armRefused) {
            showMessage(noArmMessage);
        }
        if (guardedVehicle) {
            _restoreFlightMode(vehicle, previousMode);
        }
        return false;
    }
    return !guardedVehicle.isNull();
}

void APMFirmwarePlugin::_restoreFlightMode(Vehicle* vehicle, const QString& previousMode)
{
    // Nothing to put back if the vehicle was in Guided already, and nothing to ask for if its
    // earlier mode had no name that setFlightMode() could look up.
    if (previousMode == QLatin1String("Guided") || previousMode == QLatin1String("Unknown") || previousMode.isEmpty()) {
        return;
    }
    qCDebug(APMFirmwarePluginLog) << "Putting back flight mode" << previousMode;
    if (!_setFlightModeAndValidate(vehicle, previousMode)) {
        showMessage(tr("The vehicle did not go back to %1 mode: it is in %2 mode.")
                        .arg(previousMode, _currentFlightMode(vehicle)));
    }
}

bool APMFirmwarePlugin::_pauseAndValidate(Vehicle* vehicle)
{
    // A kind without a pause mode (the sub) cannot pause: nothing to ask the vehicle for.
    const QString mode = pauseFlightMode();
    if (mode.isEmpty()) {
        qCDebug(APMFirmwarePluginLog) << "No pause flight mode for this vehicle kind";
        return false;
    }
    return _setFlightModeAndValidate(vehicle, mode);
}

void APMFirmwarePlugin::guidedModeRTL(Vehicle* vehicle, bool smartRTL)
{
    const QString mode = smartRTL ? smartRTLFlightMode() : rtlFlightMode();
    if (!_setFlightModeAndValidate(vehicle, mode)) {
        showMessage(tr("Unable to return: Vehicle failed to change to %1 mode.").arg(mode));
    }
}

// The result is in metres. A PILOT_TKOFF_ALT of 250 gives 250 / 100 = 2.5, and a Q_RTL_ALT of 15
// gives 15. A missing parameter or a value of 0 gives the default of 10.
double APMFirmwarePlugin::minimumTakeoffAltitude(Vehicle* vehicle)
{
    const bool vtol = vehicle->vtol();
    // Q_RTL_ALT is in metres, PILOT_TKOFF_ALT in centimetres.
    const QString name  = vtol ? QStringLiteral("Q_RTL_ALT") : QStringLiteral("PILOT_TKOFF_ALT");
    const double  scale = vtol ? 1.0 : 100.0;

    ParameterManager* parameters = vehicle->parameterManager();
    if (!parameters || !parameters->parameterExists(kDefaultComponent, name)) {
        return kDefaultMinimumTakeoffAltitude;
    }
    const double altitude = parameters->getParameter(kDefaultComponent, name)->rawValue().toDouble() / scale;
    return altitude == 0.0 ? kDefaultMinimumTakeoffAltitude : altitude;
}

void APMFirmwarePlugin::guidedModeTakeoff(Vehicle* vehicle, double takeoffAltRel)
{
    _guidedModeTakeoff(vehicle, takeoffAltRel);
}

// The checks come before _armInGuided(), so a vehicle that cannot take off is neither switched nor
// armed. True means that the takeoff command was handed over for sending; its answer is not
// awaited here.
bool APMFirmwarePlugin::_guidedModeTakeoff(Vehicle* vehicle, double takeoffAltRel)
{
    const VyrMAVLink::VehicleClass_t vehicleClass = VyrMAVLink::vehicleClass(static_cast<MAV_TYPE>(vehicle->vehicleType()));
    // The class comes from the reported type, which would turn away a quadplane that reports fixed
    // wing, so vtol() is asked as well.
    if (vehicleClass != VyrMAVLink::MultiRotor && vehicleClass != VyrMAVLink::VTOL && !vehicle->vtol()) {
        showMessage(tr("Vehicle does not support guided takeoff"));
        return false;
    }

    if (std::isnan(vehicle->altitudeAMSL()->rawValue().toDouble())) {
        showMessage(tr("Unable to takeoff, vehicle position not known."));
        return false;
    }

    const double minimum  = minimumTakeoffAltitude(vehicle);
    // A request that is not above the minimum is raised to it, and so is NaN. With a minimum of
    // 2.5, a request for 1 gives 2.5 and one for 20 stays 20.
    const double altitude = (!std::isnan(takeoffAltRel) && takeoffAltRel > minimum) ? takeoffAltRel : minimum;

    if (!_armInGuided(vehicle, tr("Unable to takeoff: Vehicle failed to change to Guided mode."),
                      tr("Unable to takeoff: Vehicle failed to arm."))) {
        return false;
    }
    // MAV_CMD_NAV_TAKEOFF carries the altitude in its seventh parameter; the six before it are
    // left at 0.
    vehicle->sendMavCommand(vehicle->defaultComponentId(), MAV_CMD_NAV_TAKEOFF, true /* showError */,
                            0, 0, 0, 0, 0, 0, static_cast<float>(altitude));
    return true;
}

// A vehicle in flight only changes to Auto and goes on at its current item. On the ground the
// order is fixed: a plane goes back to the first item, the vehicle is armed in Guided if it is not
// armed yet, and then the mission is started by mode or by command. A step that fails ends the
// start, so nothing is armed for a mission that cannot begin at its first item.
void APMFirmwarePlugin::startMission(Vehicle* vehicle)
{
    QPointer<Vehicle> guardedVehicle(vehicle);
    const auto changeToAuto = [this, vehicle]() {
        if (!_setFlightModeAndValidate(vehicle, QStringLiteral("Auto"))) {
            showMessage(tr("Unable to start mission: Vehicle failed to change to Auto mode."));
        }
    };

    if (vehicle->flying()) {
        changeToAuto();
        return;
    }

    // ArduPlane (fixed wing and VTOL) takes Auto, and MAV_CMD_MISSION_START too, as "go on at the
    // current item": a plane that landed at the end of its mission still holds its landing item
    // and would sit on the runway armed. The start goes back to the first item (ArduPilot's item
    // 0 is home) before anything is armed.
    const bool planeFirmware = qobject_cast<ArduPlaneFirmwarePlugin*>(this) != nullptr;
    if (planeFirmware && !_setCurrentMissionItemAndValidate(vehicle, kFirstMissionItem)) {
        showMessage(tr("Unable to start mission: Vehicle failed to go back to the first mission item."));
        return;
    }
    if (!guardedVehicle) {
        return;
    }

    // An armed vehicle skips this step and keeps its mode. When the step runs and succeeds, the
    // vehicle is known to exist still, so the code below needs no check of its own.
    if (!vehicle->armed()
        && !_armInGuided(vehicle, tr("Unable to start mission: Vehicle failed to change to Guided mode."),
                         tr("Unable to start mission: Vehicle failed to arm."))) {
        return;
    }

    // Decided by the reported type alone, so a quadplane that reports fixed wing is also started
    // by changing to Auto.
    if (VyrMAVLink::vehicleClass(static_cast<MAV_TYPE>(vehicle->vehicleType())) == VyrMAVLink::FixedWing) {
        changeToAuto();
    } else {
        vehicle->sendMavCommand(vehicle->defaultComponentId(), MAV_CMD_MISSION_START, true /* showError */);
    }
}

void APMFirmwarePlugin::guidedModeGotoLocation(Vehicle* vehicle, const QGeoCoordinate& gotoCoord)
{
    // Checked before the mode change, because the height becomes the altitude of the target and a
    // target without one could not be sent.
    const double altitudeRelative = vehicle->altitudeRelative()->rawValue().toDouble();
    if (std::isnan(altitudeRelative)) {
        showMessage(QStringLiteral("Unable to go to location, vehicle position not known."));
        return;
    }
    // The target travels as a mission item: while a plan transfer runs it could not be sent,
    // and a switch to Guided alone would stop the mission and leave the vehicle holding.
    const bool transferRuns = (vehicle->missionManager() && vehicle->missionManager()->inProgress())
        || (vehicle->geoFenceManager() && vehicle->geoFenceManager()->inProgress())
        || (vehicle->rallyPointManager() && vehicle->rallyPointManager()->inProgress());
    if (transferRuns) {
        showMessage(tr("Unable to go to location while a plan is being sent to or read from the vehicle. Try again once it is done."));
        return;
    }

    QPointer<Vehicle> guardedVehicle(vehicle);
    setGuidedMode(vehicle, true);
    if (!guardedVehicle) {
        return;
    }

    // The vehicle keeps its height.
    QGeoCoordinate target(gotoCoord);
    // Read again here, after the mode change has been waited for, since the height may have
    // changed since the check at the top.
    target.setAltitude(vehicle->altitudeRelative()->rawValue().toDouble());
    MissionManager* missionManager = vehicle->missionManager();
    missionManager->writeArduPilotGuidedMissionItem(target);

    // The go-to is under way once the vehicle acknowledges the item; an error of the transfer
    // (a refusal or no answer) ends it.
    if (!missionManager->inProgress()) {
        // No transfer was started, so no signal will come that could report the end. The failure
        // is told right away.
        emit vehicle->guidedGotoResult(gotoCoord, false);
        return;
    }
    // Both handlers share these objects, which outlive this call. An error only sets failed; the
    // result is reported when the transfer ends, so an error has to arrive before
    // inProgressChanged(false) to count.
    auto failed      = std::make_shared<bool>(false);
    auto connections = std::make_shared<QList<QMetaObject::Connection>>();
    connections->append(connect(missionManager, &PlanManager::error, vehicle, [failed](int, const QString&) { *failed = true; }));
    connections->append(connect(missionManager, &PlanManager::inProgressChanged, vehicle,
        [vehicle, gotoCoord, failed, connections](bool inProgress) {
            if (inProgress) {
                return;
            }
            const bool taken = !*failed;
            // Both connections are dropped before the result is emitted, so this go-to reports
            // once and a later transfer of the same manager does not report it again. The loop
            // walks a copy because the list belongs to the handlers that are being disconnected.
            const QList<QMetaObject::Connection> done = *connections;
            for (const QMetaObject::Connection& connection : done) {
                QObject::disconnect(connection);
            }
            qCDebug(APMFirmwarePluginLog) << "Go-to" << gotoCoord << (taken ? "taken" : "not taken");
            emit vehicle->guidedGotoResult(gotoCoord, taken);
        }));
}

void APMFirmwarePlugin::guidedModeChangeAltitude(Vehicle* vehicle, double altitudeChange, bool pauseVehicle)
{
    if (std::isnan(vehicle->altitudeRelative()->rawValue().toDouble())) {
        showMessage(tr("Unable to change altitude, vehicle altitude not known."));
        return;
    }

    // The pause and the change to Guided both wait for the vehicle, which may be deleted
    // meanwhile. The pointer is therefore tested after each of them.
    QPointer<Vehicle> guardedVehicle(vehicle);
    if (pauseVehicle && !_pauseAndValidate(vehicle)) {
        showMessage(tr("Unable to pause vehicle."));
        return;
    }
    // Ends here for a change below one centimetre, so that a plain pause is not undone by the
    // change to Guided that follows.
    if (!guardedVehicle || std::fabs(altitudeChange) < kMinimumAltitudeChange) {
        return;
    }

    setGuidedMode(vehicle, true);
    if (!guardedVehicle) {
        return;
    }

    VehicleLinkManager* links = vehicle->vehicleLinkManager();
    SharedLinkInterfacePtr link = links ? links->primaryLink().lock() : SharedLinkInterfacePtr();
    VyrToolbox* toolbox = vehicle->toolbox();
    MAVLinkProtocol* protocol = toolbox ? toolbox->mavlinkProtocol() : nullptr;
    if (!link || !protocol) {
        return;
    }

    mavlink_set_position_target_local_ned_t target{};
    target.time_boot_ms     = 0;
    // The frame is an offset from the current position with z pointing down, so a climb of 5 m is
    // sent as z = -5. x and y stay 0 from the initialiser, which asks for no sideways movement.
    target.z                = static_cast<float>(-altitudeChange);     // down is positive
    target.type_mask        = kPositionOnlyTypeMask;
    target.target_system    = static_cast<uint8_t>(vehicle->id());
    target.target_component = static_cast<uint8_t>(vehicle->defaultComponentId());
    target.coordinate_frame = MAV_FRAME_LOCAL_OFFSET_NED;

    vehicle->packAndSendOnLink(link.get(), [&](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* message) {
        mavlink_msg_set_position_target_local_ned_encode_chan(systemId, componentId, channel, message, &target);
    });
}

//-----------------------------------------------------------------------------
// Flight time and the latest stable version

QString APMFirmwarePlugin::getHobbsMeter(Vehicle* vehicle)
{
    const QString name = QStringLiteral("STAT_FLTTIME");
    ParameterManager* parameters = vehicle->parameterManager();
    uint64_t seconds = 0;
    if (parameters && parameters->parameterExists(kDefaultComponent, name)) {
        seconds = parameters->getParameter(kDefaultComponent, name)->rawValue().toULongLong();
    }
    qCDebug(VehicleLog) << "Hobbs Meter raw Ardupilot(s):" << "(" << seconds << ")";
    // Hours have at least four digits and do not roll over into days: 3725 seconds give
    // "0001:02:05". A vehicle without the parameter gives "0000:00:00".
    const QString text = QString::asprintf("%04d:%02d:%02d", int(seconds / 3600), int((seconds % 3600) / 60), int(seconds % 60));
    qCDebug(VehicleLog) << "Hobbs Meter string:" << text;
    return text;
}

// The class of this plugin picks the directory name; the vehicle type appears only in the warning.
// An empty result means that the kind is not known or that no server is set.
QString APMFirmwarePlugin::_getLatestVersionFileUrl(Vehicle* vehicle)
{
    QString kind;
    if (qobject_cast<ArduPlaneFirmwarePlugin*>(this)) {
        kind = QStringLiteral("Plane");
    } else if (qobject_cast<ArduRoverFirmwarePlugin*>(this)) {
        kind = QStringLiteral("Rover");
    } else if (qobject_cast<ArduSubFirmwarePlugin*>(this)) {
        kind = QStringLiteral("Sub");
    } else if (qobject_cast<ArduCopterFirmwarePlugin*>(this)) {
        kind = QStringLiteral("Copter");
    } else {
        qWarning() << "APMFirmwarePlugin::_getLatestVersionFileUrl Unknown vehicle firmware type" << vehicle->vehicleType();
        return QString();
    }

    // The firmware server's host is a setting.
    QString server;
    SettingsManager* settings = settingsManagerOf(vehicle);
    if (settings && settings->firmwareUpgradeSettings()) {
        server = settings->firmwareUpgradeSettings()->apmFirmwareServer()->rawValue().toString();
    }
    // The path below begins with a slash, so trailing ones are cut to keep a single slash at the
    // join. A setting made of slashes alone becomes empty here, which is why the test for an empty
    // server follows the loop.
    while (server.endsWith(QLatin1Char('/'))) {
        server.chop(1);
    }
    return server.isEmpty() ? QString() : server + QStringLiteral("/%1/stable/Pixhawk1/git-version.txt").arg(kind);
}

QString APMFirmwarePlugin::_versionRegex()
{
    // Captures the digits, dots and commas after " V" at the end of the text: "ArduCopter V4.0.3"
    // gives "4.0.3". A text that ends in "V4.0.3-rc1" does not match.
    return QStringLiteral(" V([0-9,\\.]*)$");
}

//-----------------------------------------------------------------------------
// Message fix-ups

bool APMFirmwarePlugin::_isArduPilotComponent(int systemId, int componentId)
{
    // A component counts as ArduPilot only after one of its heartbeats said so; until then its
    // messages pass unchanged. The lock ends with this call, which matters to
    // _handleOutgoingParamSetThreadSafe(): it takes the same mutex again afterwards, and a
    // std::mutex must not be locked twice by one thread.
    std::lock_guard<std::mutex> lock(_paramSetMutex);
    const auto system = _ardupilotComponentMap.constFind(systemId);
    if (system == _ardupilotComponentMap.constEnd()) {
        return false;
    }
    return system->value(componentId, false);
}

bool APMFirmwarePlugin::adjustIncomingMavlinkMessage(Vehicle* vehicle, mavlink_message_t* message)
{
    // A failure while watching the streams must not keep the message from the fix-ups below.
    try {
        _checkStreamWatchdog(vehicle, message);
    } catch (const std::exception& e) {
        qCDebug(APMFirmwarePluginLog) << "Stream watchdog failed:" << e.what();
    }

    // Read after the watchdog, which may have created the data. Only looked up here, so a vehicle
    // without data stays without it.
    APMFirmwarePluginInstanceData* data = existingInstanceData(vehicle);
    // Stays false until initializeStreamRates() has run for the vehicle, so a vehicle that was
    // never initialised is not asked for streams from here.
    const bool restartsStreams = data && data->streamReinitialisation;

    switch (message->msgid) {
    case MAVLINK_MSG_ID_HEARTBEAT:
        _handleIncomingHeartbeat(vehicle, message);
        break;
    case MAVLINK_MSG_ID_BATTERY_STATUS:
    case MAVLINK_MSG_ID_HOME_POSITION:
        if (restartsStreams) {
            const qint64 now = ProtocolTimeSource::instance()->monotonicMSecs();
            if (message->msgid == MAVLINK_MSG_ID_BATTERY_STATUS) {
                data->lastBatteryStatusTime = now;
            } else {
                data->lastHomePositionTime = now;
            }
        }
        break;
    default:
        // Heartbeats are handled above without this test, because they fill the map it reads.
        // Messages of other components, such as a camera or a gimbal, are left as they came.
        if (_isArduPilotComponent(vehicle->id(), message->compid)) {
            switch (message->msgid) {
            case MAVLINK_MSG_ID_PARAM_VALUE:
                _handleIncomingParamValue(vehicle, message);
                break;
            case MAVLINK_MSG_ID_RC_CHANNELS_RAW:
                _handleRCChannelsRaw(vehicle, message);
                break;
            case MAVLINK_MSG_ID_RC_CHANNELS:
                _handleRCChannels(vehicle, message);
                break;
            case MAVLINK_MSG_ID_STATUSTEXT:
                _handleIncomingStatusText(vehicle, message);
                return true;
            default:
                break;
            }
        }
        break;
    }

    // Silence of either message is enough for a restart, so a flowing battery status does not hide
    // a missing home position. initializeStreamRates() sets both times to now, which keeps
    // restarts apart.
    if (restartsStreams) {
        const qint64 now = ProtocolTimeSource::instance()->monotonicMSecs();
        if ((now - data->lastBatteryStatusTime) / 1000 > kStreamReinitialiseSecs
            || (now - data->lastHomePositionTime) / 1000 > kStreamReinitialiseSecs) {
            initializeStreamRates(vehicle);
        }
    }
    return true;
}

void APMFirmwarePlugin::_handleIncomingHeartbeat(Vehicle* vehicle, mavlink_message_t* message)
{
    mavlink_heartbeat_t heartbeat;
    mavlink_msg_heartbeat_decode(message, &heartbeat);

    // Only the autopilot's own heartbeat decides about flying. ACTIVE while armed starts it;
    // CRITICAL and EMERGENCY merely keep it, so a failsafe in the air does not look like a landing
    // and one on the ground does not look like a takeoff. A disarmed vehicle never counts as
    // flying.
    if (message->compid == MAV_COMP_ID_AUTOPILOT1) {
        bool flying = false;
        if (vehicle->armed()) {
            if (heartbeat.system_status == MAV_STATE_ACTIVE) {
                flying = true;
            } else if (vehicle->flying()
                       && (heartbeat.system_status == MAV_STATE_CRITICAL || heartbeat.system_status == MAV_STATE_EMERGENCY)) {
                flying = true;
            }
        }
        vehicle->setFlying(flying);
    }

    // Taken only for the map, after the vehicle has been updated, so setFlying() and whatever it
    // triggers run without the lock.
    std::lock_guard<std::mutex> lock(_paramSetMutex);
    QMap<int, bool>& components = _ardupilotComponentMap[message->sysid];
    components[message->compid] = heartbeat.autopilot == MAV_AUTOPILOT_ARDUPILOTMEGA;
    // The UDP bridge forwards other components' messages: never ArduPilot itself.
    components[kUdpBridgeComponentId] = false;
}

// Reserves the channel on first use and then returns the same one to plugins of every vehicle
// kind. The QPointer turns null when the link manager is deleted, which makes the next call
// reserve again. With no manager or no free channel the result is kNoChannel, and the next call
// tries once more.
uint8_t APMFirmwarePlugin::_reencodeChannel(Vehicle* vehicle)
{
    // One channel for the whole process, taken from the link manager that also hands out the
    // links' channels. Should that manager go (a test's toolbox), the next one is asked.
    static std::mutex             reservationMutex;
    static uint8_t                channel = kNoChannel;
    static QPointer<LinkManager>  owner;

    std::lock_guard<std::mutex> lock(reservationMutex);
    if (channel == kNoChannel || !owner) {
        VyrToolbox* toolbox = vehicle ? vehicle->toolbox() : nullptr;
        LinkManager* linkManager = toolbox ? toolbox->linkManager() : nullptr;
        channel = linkManager ? linkManager->allocateMavlinkChannel() : kNoChannel;
        owner   = channel == kNoChannel ? nullptr : linkManager;
    }
    return channel;
}

// Turns the number that ArduPilot sends as a float into the byte pattern of the parameter's own
// type, then packs the message again with that pattern in the value field.
// _handleOutgoingParamSetThreadSafe() does the reverse for values that are written.
void APMFirmwarePlugin::_handleIncomingParamValue(Vehicle* vehicle, mavlink_message_t* message)
{
    mavlink_param_value_t paramValue;
    mavlink_msg_param_value_decode(message, &paramValue);

    // ArduPilot sends every value as a float; the parameter code reads the field byte-wise as
    // the integer of the parameter's type (little-endian, uncovered bytes zero).
    uint8_t bytes[4] = { 0, 0, 0, 0 };
    switch (paramValue.param_type) {
    case MAV_PARAM_TYPE_UINT8:
    case MAV_PARAM_TYPE_INT8: {
        // Converted through a signed integer, since casting a negative float to an unsigned type
        // is undefined. An INT8 of -2 arrives as -2.0 and leaves as the byte 0xFE.
        const uint32_t value = static_cast<uint32_t>(truncatedInt32(paramValue.param_value));
        bytes[0] = static_cast<uint8_t>(value & 0xFF);
        break;
    }
    case MAV_PARAM_TYPE_UINT16:
    case MAV_PARAM_TYPE_INT16: {
        // The low byte goes first: 300.0 is 0x012C and becomes the bytes 2C 01.
        const uint32_t value = static_cast<uint32_t>(truncatedInt32(paramValue.param_value));
        bytes[0] = static_cast<uint8_t>(value & 0xFF);
        bytes[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
        break;
    }
    case MAV_PARAM_TYPE_UINT32: {
        // Goes through 64 bits because an unsigned value may exceed the signed 32-bit range:
        // 3000000000.0 becomes 0xB2D05E00, where truncatedInt32() would clamp it to 2147483647.
        const uint32_t value = static_cast<uint32_t>(static_cast<uint64_t>(truncatedInt64(paramValue.param_value)));
        std::memcpy(bytes, &value, sizeof(value));
        break;
    }
    case MAV_PARAM_TYPE_INT32: {
        const int32_t value = truncatedInt32(paramValue.param_value);
        std::memcpy(bytes, &value, sizeof(value));
        break;
    }
    case MAV_PARAM_TYPE_REAL32:
        std::memcpy(bytes, &paramValue.param_value, sizeof(paramValue.param_value));
        break;
    default:
        // An unknown type is logged and its value field is copied unchanged; the message is still
        // packed again below.
        qCCritical(APMFirmwarePluginLog) << "Invalid/Unsupported data type used in parameter:" << paramValue.param_type;
        std::memcpy(bytes, &paramValue.param_value, sizeof(paramValue.param_value));
        break;
    }
    float byteWise;
    // The float is only a carrier for four bytes. memcpy keeps the bit pattern, where a cast would
    // convert the number.
    std::memcpy(&byteWise, bytes, sizeof(byteWise));

    _reencodeOnOwnChannel(vehicle, message, "PARAM_VALUE",
                          [&](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* out) {
        mavlink_msg_param_value_pack_chan(systemId, componentId, channel, out,
                                          paramValue.param_id, byteWise, paramValue.param_type,
                                          paramValue.param_count, paramValue.param_index);
    });
}

// Packs the changed content into a new message with a fresh checksum, under the system and
// component id of the sender, so that later code still sees who sent it. The channel is a reserved
// one because packing moves the channel's sequence counter, which on a link's channel would
// disturb the numbering of what is sent there. Without a channel the message stays as it came.
void APMFirmwarePlugin::_reencodeOnOwnChannel(Vehicle* vehicle, mavlink_message_t* message, const char* what,
                                              const std::function<void(uint8_t, uint8_t, uint8_t, mavlink_message_t*)>& pack)
{
    const uint8_t channel = _reencodeChannel(vehicle);
    if (channel == kNoChannel) {
        qCWarning(APMFirmwarePluginLog) << "No MAVLink channel to re-encode" << what;
        return;
    }
    std::lock_guard<std::mutex> lock(_reencodeMavlinkChannelMutex);
    matchChannelFraming(channel, *message);
    const uint8_t systemId    = message->sysid;
    const uint8_t componentId = message->compid;
    *message = MAVLinkChannel::pack([&](mavlink_message_t* out) { pack(systemId, componentId, channel, out); });
}

void APMFirmwarePlugin::_handleIncomingStatusText(Vehicle* vehicle, mavlink_message_t* message)
{
    mavlink_statustext_t statusText;
    mavlink_msg_statustext_decode(message, &statusText);

    // The text field has no terminating zero when it is filled completely, so the length is
    // bounded by the size of the field.
    const QString text = QString::fromUtf8(statusText.text, static_cast<int>(strnlen(statusText.text, sizeof(statusText.text))));

    // These calibration texts are packed again with severity INFO, whatever severity they came
    // with. Text, id and chunk number stay the same, so a text sent in several chunks can still be
    // put together.
    if (text.contains(QLatin1String("Place vehicle")) || text.contains(QLatin1String("Calibration successful"))) {
        _reencodeOnOwnChannel(vehicle, message, "STATUSTEXT",
                              [&](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* out) {
            mavlink_msg_statustext_pack_chan(systemId, componentId, channel, out,
                                             MAV_SEVERITY_INFO, statusText.text, statusText.id, statusText.chunk_seq);
        });
        return;
    }

    if (_frameStatusTextRegExp.match(text).hasMatch()) {
        static const QRegularExpression frameType(QStringLiteral("^Frame: (\\S*)"));
        // Takes the word after the prefix up to the next white space: "Frame: OCTA_QUAD" gives
        // "OCTA_QUAD". Names other than the three below leave the flag as it is.
        const QString frame = frameType.match(text).captured(1);
        if (frame == QLatin1String("Y6") || frame == QLatin1String("OCTA_QUAD") || frame == QLatin1String("COAX")) {
            instanceData(vehicle)->coaxialMotors = true;
        }
    }
}

namespace {

uint8_t scaledRssi(uint8_t rssi)
{
    // Scales the raw byte to percent and cuts off the fraction: 128 gives 50 and 254 gives 99.
    return rssi == 0 ? 0 : static_cast<uint8_t>(rssi / 255.0 * 100.0);
}

/// Packs into message on the vehicle's primary link channel, under the channel lock every
/// packer holds (MAVLinkChannel). False when there is no primary link.
bool repackOnPrimaryLink(Vehicle* vehicle, mavlink_message_t* message,
                         const std::function<void(uint8_t systemId, uint8_t channel, mavlink_message_t* out)>& pack)
{
    VehicleLinkManager* links = vehicle->vehicleLinkManager();
    SharedLinkInterfacePtr link = links ? links->primaryLink().lock() : SharedLinkInterfacePtr();
    VyrToolbox* toolbox = vehicle->toolbox();
    MAVLinkProtocol* protocol = toolbox ? toolbox->mavlinkProtocol() : nullptr;
    if (!link || !protocol) {
        // The message has not been touched at this point and goes on with its raw signal strength.
        // Both callers ignore the result.
        return false;
    }
    const uint8_t systemId = static_cast<uint8_t>(protocol->systemId());
    const uint8_t channel  = link->mavlinkChannel();
    *message = MAVLinkChannel::pack([&](mavlink_message_t* out) { pack(systemId, channel, out); });
    return true;
}

} // namespace

void APMFirmwarePlugin::_handleRCChannels(Vehicle* vehicle, mavlink_message_t* message)
{
    mavlink_rc_channels_t channels;
    mavlink_msg_rc_channels_decode(message, &channels);
    channels.rssi = scaledRssi(channels.rssi);
    // Unlike the parameter re-pack, this one replaces the sender: the header then carries the
    // ground station's system id and kRepackComponentId. The channel is that of the primary link,
    // so the pack also takes a sequence number from it.
    repackOnPrimaryLink(vehicle, message, [&](uint8_t systemId, uint8_t channel, mavlink_message_t* out) {
        mavlink_msg_rc_channels_encode_chan(systemId, kRepackComponentId, channel, out, &channels);
    });
}

void APMFirmwarePlugin::_handleRCChannelsRaw(Vehicle* vehicle, mavlink_message_t* message)
{
    mavlink_rc_channels_raw_t channels;
    mavlink_msg_rc_channels_raw_decode(message, &channels);
    channels.rssi = scaledRssi(channels.rssi);
    repackOnPrimaryLink(vehicle, message, [&](uint8_t systemId, uint8_t channel, mavlink_message_t* out) {
        mavlink_msg_rc_channels_raw_encode_chan(systemId, kRepackComponentId, channel, out, &channels);
    });
}

void APMFirmwarePlugin::adjustOutgoingMavlinkMessage(Vehicle* vehicle, LinkInterface* outgoingLink, mavlink_message_t* message)
{
    if (message->msgid == MAVLINK_MSG_ID_PARAM_SET) {
        _handleOutgoingParamSetThreadSafe(vehicle, outgoingLink, message);
    }
}

// The reverse of _handleIncomingParamValue(): reads the four bytes of the value field as the
// parameter's integer type and sends the number itself as a float, which is what ArduPilot
// expects. The message is changed in place. Without a link, or for a target that is not known as
// ArduPilot, it stays as it is.
void APMFirmwarePlugin::_handleOutgoingParamSetThreadSafe(Vehicle* /*vehicle*/, LinkInterface* outgoingLink, mavlink_message_t* message)
{
    if (!outgoingLink) {
        return;
    }
    mavlink_param_set_t paramSet;
    mavlink_msg_param_set_decode(message, &paramSet);

    // Tests the target and not the sender, which is the ground station here.
    if (!_isArduPilotComponent(paramSet.target_system, paramSet.target_component)) {
        return;
    }

    uint8_t bytes[4];
    std::memcpy(bytes, &paramSet.param_value, sizeof(bytes));
    float value = paramSet.param_value;
    switch (paramSet.param_type) {
    case MAV_PARAM_TYPE_UINT8:
        value = static_cast<float>(bytes[0]);
        break;
    case MAV_PARAM_TYPE_INT8:
        // The cast brings back the sign: the byte 0xFE is 254 for UINT8 and -2 here.
        value = static_cast<float>(static_cast<int8_t>(bytes[0]));
        break;
    case MAV_PARAM_TYPE_UINT16:
        value = static_cast<float>(static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)));
        break;
    case MAV_PARAM_TYPE_INT16:
        // Joined with the low byte first and then read as signed: the bytes 2C 01 give 300, and FE
        // FF give -2.
        value = static_cast<float>(static_cast<int16_t>(bytes[0] | (bytes[1] << 8)));
        break;
    case MAV_PARAM_TYPE_UINT32: {
        uint32_t raw;
        std::memcpy(&raw, bytes, sizeof(raw));
        // A float does not hold every whole number above 16777216, so 16777217 goes out as
        // 16777216. The same holds for INT32 below.
        value = static_cast<float>(static_cast<uint64_t>(raw));
        break;
    }
    case MAV_PARAM_TYPE_INT32: {
        int32_t raw;
        std::memcpy(&raw, bytes, sizeof(raw));
        value = static_cast<float>(raw);
        break;
    }
    case MAV_PARAM_TYPE_REAL32:
        break;
    default:
        // The value keeps the bytes it came with, and the message is still packed and sent.
        qCCritical(APMFirmwarePluginLog) << "Invalid/Unsupported data type used in parameter:" << paramSet.param_type;
        break;
    }

    // The plugin's own lock keeps its re-packs in order; the channel lock keeps the sequence
    // counter away from every other packer on the link's channel.
    std::lock_guard<std::mutex> pluginLock(_paramSetMutex);
    // The ids of the original sender are kept. The channel is that of the link the message leaves
    // on, so its sequence number fits the other messages sent there.
    const uint8_t systemId    = message->sysid;
    const uint8_t componentId = message->compid;
    const uint8_t channel     = outgoingLink->mavlinkChannel();
    *message = MAVLinkChannel::pack([&](mavlink_message_t* out) {
        mavlink_msg_param_set_pack_chan(systemId, componentId, channel, out,
                                        paramSet.target_system, paramSet.target_component, paramSet.param_id,
                                        value, paramSet.param_type);
    });
}

//-----------------------------------------------------------------------------
// Telemetry streams

void APMFirmwarePlugin::_requestHomePositionInterval(Vehicle* vehicle)
{
    // The interval is in microseconds, so 1000000 asks for one message a second. A failure is not
    // shown to the user, since the watchdog asks again while the message stays away.
    vehicle->sendMavCommand(MAV_COMP_ID_AUTOPILOT1, MAV_CMD_SET_MESSAGE_INTERVAL, false /* showError */,
                            MAVLINK_MSG_ID_HOME_POSITION, 1000000.0f);
}

namespace {

/// The answer to the EXTENDED_SYS_STATE interval request (data: the vehicle). Unsupported, or
/// denied (ArduPilot's answer for a message it does not know): the message never comes.
void extendedSysStateIntervalResult(void* resultHandlerData, int /*compId*/, MAV_RESULT result, uint8_t /*progress*/,
                                    Vehicle::MavCmdResultFailureCode_t failureCode)
{
    // Only looks the data up, so a late answer does not create new data for the vehicle.
    APMFirmwarePluginInstanceData* data = APMFirmwarePlugin::existingInstanceData(static_cast<Vehicle*>(resultHandlerData));
    // Only a real answer can end the requests at once. Failures without one are left to the
    // request count in _requestExtendedSysStateIfMissing().
    if (data && failureCode == Vehicle::MavCmdResultAnswered
        && (result == MAV_RESULT_UNSUPPORTED || result == MAV_RESULT_DENIED)) {
        data->extendedSysStateGivenUp = true;
        qCDebug(APMFirmwarePluginLog) << "EXTENDED_SYS_STATE refused by the vehicle: no longer requested, result" << result;
    }
}

} // namespace

// Runs from the watchdog when a watched message arrives, so it depends on other traffic from the
// vehicle. The request is made only after initializeStreamRates() and only for vehicle classes
// that fly.
void APMFirmwarePlugin::_requestExtendedSysStateIfMissing(Vehicle* vehicle, qint64 now)
{
    APMFirmwarePluginInstanceData* data = instanceData(vehicle);
    const VyrMAVLink::VehicleClass_t vehicleClass = VyrMAVLink::vehicleClass(static_cast<MAV_TYPE>(vehicle->vehicleType()));
    if (data->extendedSysStateGivenUp || !data->streamReinitialisation
        || (vehicleClass != VyrMAVLink::MultiRotor && vehicleClass != VyrMAVLink::FixedWing && vehicleClass != VyrMAVLink::VTOL)) {
        return;
    }
    // Sent, or asked for, within the last five seconds: nothing to do.
    if (data->streamLastSeen.value(MAVLINK_MSG_ID_EXTENDED_SYS_STATE, 0) + kStreamStaleMSecs >= now) {
        return;
    }
    // The HOME_POSITION interval (or a tuning page's) still waits: the same command now would be
    // refused as a duplicate. A later message tries again.
    if (vehicle->mavCommandPending(MAV_COMP_ID_AUTOPILOT1, MAV_CMD_SET_MESSAGE_INTERVAL)) {
        return;
    }
    // With the start time at 0 and no message coming, the requests go out at 5001, 10002 and 15003
    // ms at the earliest, and the check at 20004 ms gives up. From then on the flag ends this
    // method at its first test.
    if (data->extendedSysStateRequests >= kExtendedSysStateMaxRequests) {
        data->extendedSysStateGivenUp = true;
        qCDebug(APMFirmwarePluginLog) << "EXTENDED_SYS_STATE not sent after" << kExtendedSysStateMaxRequests << "requests: given up";
        return;
    }
    data->extendedSysStateRequests++;
    // Holds the time of the request although no message came, so the next attempt waits another
    // five seconds.
    data->streamLastSeen[MAVLINK_MSG_ID_EXTENDED_SYS_STATE] = now;
    vehicle->sendMavCommandWithHandler(&extendedSysStateIntervalResult, vehicle, MAV_COMP_ID_AUTOPILOT1,
                                       MAV_CMD_SET_MESSAGE_INTERVAL, MAVLINK_MSG_ID_EXTENDED_SYS_STATE,
                                       kExtendedSysStateIntervalUs);
}

// Asks for all configured streams and the home position, and marks the vehicle so that
// adjustIncomingMavlinkMessage() may repeat this. It is therefore called more than once in a
// connection: first by initializeVehicle(), then after a long silence of battery status or home
// position.
void APMFirmwarePlugin::initializeStreamRates(Vehicle* vehicle)
{
    APMFirmwarePluginInstanceData* data = instanceData(vehicle);
    data->streamReinitialisation = true;

    if (startMavlinkStreams(vehicle)) {
        for (const StreamGroup& group : streamGroups()) {
            const int rate = streamRateSetting(vehicle, group.stream);
            // A negative rate leaves the stream to the vehicle. A rate of 0 is still sent.
            if (rate >= 0) {
                vehicle->requestDataStream(group.stream, static_cast<uint16_t>(rate));
            }
        }
    }
    // Requested even when the stream requests are switched off; that setting governs only the
    // groups.
    _requestHomePositionInterval(vehicle);

    data->lastBatteryStatusTime = data->lastHomePositionTime = ProtocolTimeSource::instance()->monotonicMSecs();
    // A vehicle that streams EXTENDED_SYS_STATE by its own settings is given five seconds to
    // show it before it is asked.
    if (!data->streamLastSeen.contains(MAVLINK_MSG_ID_EXTENDED_SYS_STATE)) {
        // Set only when there is no entry yet. A repeated initialisation keeps the existing time
        // and does not put off the next request.
        data->streamLastSeen[MAVLINK_MSG_ID_EXTENDED_SYS_STATE] = data->lastBatteryStatusTime;
    }
}

// Notes when each watched message came and asks again for what has gone silent. There is no timer
// behind it: it runs on the arrival of watched messages, so a vehicle that sends none of them
// triggers no request from here. The times live in the vehicle's instance data, so vehicles
// sharing this plugin do not mix.
void APMFirmwarePlugin::_checkStreamWatchdog(Vehicle* vehicle, mavlink_message_t* message)
{
    // Built once from the group table. HOME_POSITION is added because no group lists it, though it
    // is watched on its own below.
    static const QSet<uint32_t> watched = []() {
        QSet<uint32_t> ids;
        for (const StreamGroup& group : streamGroups()) {
            for (uint32_t id : group.messageIds) {
                ids.insert(id);
            }
        }
        ids.insert(MAVLINK_MSG_ID_HOME_POSITION);
        return ids;
    }();

    if (message->msgid == MAVLINK_MSG_ID_EXTENDED_SYS_STATE) {
        APMFirmwarePluginInstanceData* data = instanceData(vehicle);
        data->streamLastSeen[MAVLINK_MSG_ID_EXTENDED_SYS_STATE] = ProtocolTimeSource::instance()->monotonicMSecs();
        // A message that came shows that the vehicle can send it, so the full number of requests
        // is available again should it stop later.
        data->extendedSysStateRequests = 0;
        return;
    }
    if (!watched.contains(message->msgid)) {
        return;
    }
    APMFirmwarePluginInstanceData* data = instanceData(vehicle);
    QMap<uint32_t, qint64>& lastSeen = data->streamLastSeen;
    const qint64 now = ProtocolTimeSource::instance()->monotonicMSecs();
    lastSeen[message->msgid] = now;

    // With the streams left to the vehicle, the ground station never asks for a group.
    // Only the messages this vehicle has sent are watched: a group's table lists messages that
    // a vehicle sends only with the hardware for them (ESC telemetry, a second GPS, a mount)
    // or not at all in its firmware version, and those would make the group look stale for the
    // whole connection. A group is stale when none of its messages came for five seconds; it
    // is then asked for again, at most every five seconds while it stays silent.
    if (startMavlinkStreams(vehicle)) {
        for (const StreamGroup& group : streamGroups()) {
            const int rate = streamRateSetting(vehicle, group.stream);
            if (rate < 0) {
                continue;
            }
            // Stays -1 when the vehicle has sent no message of the group so far; such a group is
            // not asked for again here.
            qint64 latest = -1;
            for (uint32_t id : group.messageIds) {
                const auto seen = lastSeen.constFind(id);
                if (seen != lastSeen.constEnd()) {
                    latest = qMax(latest, seen.value());
                }
            }
            if (latest >= 0 && latest + kStreamStaleMSecs < now) {
                // Setting the times to now keeps the requests apart: a group last seen at 1000 is
                // asked for at 6001 ms at the earliest, and next from 11002 ms on. Only existing
                // entries are changed, so no message that the vehicle never sent comes under
                // watch.
                for (uint32_t member : group.messageIds) {
                    if (lastSeen.contains(member)) {
                        lastSeen[member] = now;
                    }
                }
                qCDebug(APMFirmwarePluginLog) << "Stream" << group.stream << "silent for" << now - latest << "ms: asked for again";
                vehicle->requestDataStream(group.stream, static_cast<uint16_t>(rate));
            }
        }
    }

    // A home position that never came counts as last seen at 0, so it is requested as well, unlike
    // a group without any message. The request time is stored to keep five seconds between
    // attempts.
    if (lastSeen.value(MAVLINK_MSG_ID_HOME_POSITION, 0) + kStreamStaleMSecs < now) {
        lastSeen[MAVLINK_MSG_ID_HOME_POSITION] = now;
        _requestHomePositionInterval(vehicle);
    }
    _requestExtendedSysStateIfMissing(vehicle, now);
}

//-----------------------------------------------------------------------------
// Parameter metadata and mission commands

void APMFirmwarePlugin::getParameterMetaDataVersionInfo(const QString& metaDataFile, int& majorVersion, int& minorVersion)
{
    APMParameterMetaData::getParameterMetaDataVersionInfo(metaDataFile, majorVersion, minorVersion);
}

// Picks the metadata file by vehicle type and firmware version. The file versions are listed
// newest first and the first threshold reached wins: a plane with 3.10.2 gets 3.10, and a copter
// with 3.5.7 reaches none and gets 3.5. A null vehicle or a type that is not listed gives an empty
// string.
QString APMFirmwarePlugin::internalParameterMetaDataFile(Vehicle* vehicle)
{
    if (!vehicle) {
        return QString();
    }
    QString kind;
    QStringList files;  // for 4.1.0, 4.0.0, the third and the fourth threshold, and below
    QList<int> thresholds; // minor versions of major 3 for the third and fourth threshold
    switch (vehicle->vehicleType()) {
    case MAV_TYPE_FIXED_WING:
    case MAV_TYPE_VTOL_TAILSITTER_DUOROTOR:
    case MAV_TYPE_VTOL_TAILSITTER_QUADROTOR:
    case MAV_TYPE_VTOL_TILTROTOR:
    case MAV_TYPE_VTOL_FIXEDROTOR:
    case MAV_TYPE_VTOL_TAILSITTER:
    case MAV_TYPE_VTOL_TILTWING:
    case MAV_TYPE_VTOL_RESERVED5:
        kind = QStringLiteral("Plane");
        files = QStringList{ "4.1", "4.0", "3.10", "3.9", "3.8" };
        thresholds = { 10, 9 };
        break;
    case MAV_TYPE_QUADROTOR:
    case MAV_TYPE_COAXIAL:
    case MAV_TYPE_HELICOPTER:
    case MAV_TYPE_HEXAROTOR:
    case MAV_TYPE_OCTOROTOR:
    case MAV_TYPE_TRICOPTER:
        kind = QStringLiteral("Copter");
        files = QStringList{ "4.1", "4.0", "3.7", "3.6", "3.5" };
        thresholds = { 7, 6 };
        break;
    case MAV_TYPE_GROUND_ROVER:
    case MAV_TYPE_SURFACE_BOAT:
        kind = QStringLiteral("Rover");
        files = QStringList{ "4.1", "4.0", "3.6", "3.5", "3.4" };
        thresholds = { 6, 5 };
        break;
    case MAV_TYPE_SUBMARINE:
        kind = QStringLiteral("Sub");
        files = QStringList{ "4.1", "4.0", "3.6", "3.5", "3.4" };
        thresholds = { 6, 5 };
        break;
    default:
        return QString();
    }

    // Compares major, minor and patch as numbers, each only when the ones before it are equal.
    // This ranks 3.10 above 3.9, which a comparison as text would turn round.
    const auto atLeast = [vehicle](int major, int minor, int patch) {
        const int vMajor = vehicle->firmwareMajorVersion();
        const int vMinor = vehicle->firmwareMinorVersion();
        const int vPatch = vehicle->firmwarePatchVersion();
        if (vMajor != major) {
            return vMajor > major;
        }
        if (vMinor != minor) {
            return vMinor > minor;
        }
        return vPatch >= patch;
    };

    // The oldest version is the answer unless a threshold is reached. The tests go from new to old
    // because a 4.1 vehicle would pass the lower ones too.
    QString version = files.last();
    if (atLeast(4, 1, 0)) {
        version = files[0];
    } else if (atLeast(4, 0, 0)) {
        version = files[1];
    } else if (atLeast(3, thresholds[0], 0)) {
        version = files[2];
    } else if (atLeast(3, thresholds[1], 0)) {
        version = files[3];
    }
    const auto fileOf = [&kind](const QString& fileVersion) {
        return QStringLiteral(":/FirmwarePlugin/APM/APMParameterFactMetaData.%1.%2.xml").arg(kind, fileVersion);
    };
    const QString file = fileOf(version);

    // A vehicle whose firmware version is not known yet, and the offline-editing vehicle (which
    // stands for an old release), fall below every threshold; when the program carries no file
    // that old they take the oldest file it does carry rather than none. A vehicle that reports
    // an old version keeps the file of its version.
    const bool versionUnknown = vehicle->firmwareMajorVersion() < 0;
    if ((versionUnknown || vehicle->isOfflineEditingVehicle()) && !QFile::exists(file)) {
        // The list is newest first, so walking it backwards finds the oldest existing file. If
        // none exists, the path worked out above is returned all the same.
        for (auto older = files.crbegin(); older != files.crend(); ++older) {
            const QString candidate = fileOf(*older);
            if (QFile::exists(candidate)) {
                return candidate;
            }
        }
    }
    return file;
}

QObject* APMFirmwarePlugin::loadParameterMetaData(const QString& metaDataFile)
{
    return _loadParameterMetaDataOfType<APMParameterMetaData>(metaDataFile);
}

// Expects the object that loadParameterMetaData() made. The text names the error for a pointer to
// any other type.
FactMetaData* APMFirmwarePlugin::_getMetaDataForFact(QObject* parameterMetaData, const QString& name,
                                                     FactMetaData::ValueType_t type, MAV_TYPE vehicleType)
{
    return _getMetaDataForFactOfType<APMParameterMetaData>(parameterMetaData, name, type, vehicleType,
        "Internal error: pointer passed to APMFirmwarePlugin::addMetaDataToFact not APMParameterMetaData");
}

// Starts from the commands common to all classes and adds takeoff, landing and special ones by
// class. What is left out here is not reported as supported for that class.
QList<MAV_CMD> APMFirmwarePlugin::supportedMissionCommands(VyrMAVLink::VehicleClass_t vehicleClass)
{
    QList<MAV_CMD> commands = {
        MAV_CMD_NAV_WAYPOINT, MAV_CMD_NAV_LOITER_UNLIM, MAV_CMD_NAV_LOITER_TURNS, MAV_CMD_NAV_LOITER_TIME,
        MAV_CMD_NAV_RETURN_TO_LAUNCH, MAV_CMD_NAV_CONTINUE_AND_CHANGE_ALT, MAV_CMD_NAV_LOITER_TO_ALT,
        MAV_CMD_NAV_SPLINE_WAYPOINT, MAV_CMD_NAV_GUIDED_ENABLE, MAV_CMD_NAV_DELAY, MAV_CMD_CONDITION_DELAY,
        MAV_CMD_CONDITION_DISTANCE, MAV_CMD_CONDITION_YAW, MAV_CMD_DO_SET_MODE, MAV_CMD_DO_JUMP,
        MAV_CMD_DO_CHANGE_SPEED, MAV_CMD_DO_SET_HOME, MAV_CMD_DO_SET_RELAY, MAV_CMD_DO_REPEAT_RELAY,
        MAV_CMD_DO_SET_SERVO, MAV_CMD_DO_REPEAT_SERVO, MAV_CMD_DO_LAND_START, MAV_CMD_DO_SET_ROI,
        MAV_CMD_DO_DIGICAM_CONFIGURE, MAV_CMD_DO_DIGICAM_CONTROL, MAV_CMD_DO_MOUNT_CONTROL,
        MAV_CMD_DO_SET_CAM_TRIGG_DIST, MAV_CMD_DO_FENCE_ENABLE, MAV_CMD_DO_PARACHUTE, MAV_CMD_DO_INVERTED_FLIGHT,
        MAV_CMD_DO_GRIPPER, MAV_CMD_DO_GUIDED_LIMITS, MAV_CMD_DO_AUTOTUNE_ENABLE,
    };
    const QList<MAV_CMD> vtolCommands   = { MAV_CMD_NAV_VTOL_TAKEOFF, MAV_CMD_NAV_VTOL_LAND, MAV_CMD_DO_VTOL_TRANSITION };
    const QList<MAV_CMD> flightCommands = { MAV_CMD_NAV_LAND, MAV_CMD_NAV_TAKEOFF };

    // The generic class gets the VTOL commands too. A class that is not named keeps the common
    // list, without the plain takeoff and landing commands.
    switch (vehicleClass) {
    case VyrMAVLink::Generic:
    case VyrMAVLink::VTOL:
        commands << vtolCommands << flightCommands;
        break;
    case VyrMAVLink::FixedWing:
        commands << flightCommands;
        break;
    case VyrMAVLink::MultiRotor:
        commands << flightCommands << MAV_CMD_NAV_PAYLOAD_PLACE << MAV_CMD_DO_WINCH << MAV_CMD_NAV_SCRIPT_TIME;
        break;
    default:
        break;
    }
    // Read on each call, so a change of the setting takes effect the next time the list is asked
    // for.
    if (useConditionGate()) {
        commands << MAV_CMD_CONDITION_GATE;
    }
    return commands;
}

QString APMFirmwarePlugin::missionCommandOverrides(VyrMAVLink::VehicleClass_t vehicleClass) const
{
    return _missionCommandOverridesFile("APM-", vehicleClass, "APMFirmwarePlugin");
}

//-----------------------------------------------------------------------------
// Factory

APMFirmwarePluginFactory::APMFirmwarePluginFactory() = default;

// Creates each plugin when its vehicle kind is first asked for and hands the same object to later
// vehicles of that kind, so a plugin must not keep data of a single vehicle in its members.
// Another autopilot or an unlisted type gives null. The type groups are the same as in
// _setOfflineEditingFirmwareVersion() and internalParameterMetaDataFile(), and a new type has to
// be added to all three.
FirmwarePlugin* APMFirmwarePluginFactory::firmwarePluginForAutopilot(MAV_AUTOPILOT autopilotType, MAV_TYPE vehicleType)
{
    if (autopilotType != MAV_AUTOPILOT_ARDUPILOTMEGA) {
        return nullptr;
    }
    switch (vehicleType) {
    case MAV_TYPE_FIXED_WING:
    case MAV_TYPE_VTOL_TAILSITTER_DUOROTOR:
    case MAV_TYPE_VTOL_TAILSITTER_QUADROTOR:
    case MAV_TYPE_VTOL_TILTROTOR:
    case MAV_TYPE_VTOL_FIXEDROTOR:
    case MAV_TYPE_VTOL_TAILSITTER:
    case MAV_TYPE_VTOL_TILTWING:
    case MAV_TYPE_VTOL_RESERVED5:
        if (!_arduPlanePluginInstance) {
            _arduPlanePluginInstance = new ArduPlaneFirmwarePlugin();
        }
        return _arduPlanePluginInstance;
    case MAV_TYPE_QUADROTOR:
    case MAV_TYPE_COAXIAL:
    case MAV_TYPE_HELICOPTER:
    case MAV_TYPE_HEXAROTOR:
    case MAV_TYPE_OCTOROTOR:
    case MAV_TYPE_TRICOPTER:
        if (!_arduCopterPluginInstance) {
            _arduCopterPluginInstance = new ArduCopterFirmwarePlugin();
        }
        return _arduCopterPluginInstance;
    case MAV_TYPE_GROUND_ROVER:
    case MAV_TYPE_SURFACE_BOAT:
        if (!_arduRoverPluginInstance) {
            _arduRoverPluginInstance = new ArduRoverFirmwarePlugin();
        }
        return _arduRoverPluginInstance;
    case MAV_TYPE_SUBMARINE:
        if (!_arduSubPluginInstance) {
            _arduSubPluginInstance = new ArduSubFirmwarePlugin();
        }
        return _arduSubPluginInstance;
    default:
        return nullptr;
    }
}

QList<FirmwareClass_t> APMFirmwarePluginFactory::supportedFirmwareClasses() const
{
    return { FirmwareClassArduPilot };
}
