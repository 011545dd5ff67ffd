/*
 * Supplies what a firmware plugin does unless a subclass overrides it: guided actions other than
 * the VTOL transition just show a "not supported" message, and many queries answer empty, null,
 * zero or false. It also holds shared routines for subclasses. Those that arm, change mode or
 * select a mission item send a request, then poll the vehicle while a nested event loop lets its
 * messages in, so the vehicle may disappear during the call. The version check runs
 * asynchronously, from download through parsing to a comparison and possibly a message.
 */
#include "FirmwarePlugin.h"

#include "AutoPilotPlugin.h"
#include "Autotune.h"
#include "CameraMetaData.h"
#include "FollowMe.h"
#include "GenericAutoPilotPlugin.h"
#include "MAVLinkProtocol.h"
#include "MissionManager.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "ProtocolTimeSource.h"
#include "ProtocolTimer.h"
#include "RadioComponentController.h"
#include "VehicleUserFeedback.h"
#include "VyrApplication.h"
#include "VyrFileDownload.h"
#include "VyrCameraControl.h"
#include "VyrCameraManager.h"
#include "VyrComponentControl.h"
#include "VyrComponentManager.h"
#include "VyrLoggingCategory.h"
#include "VyrRemoteIdManager.h"
#include "VyrToolbox.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QTextStream>
#include <QUrl>

#include <cmath>


VYR_LOGGING_CATEGORY(FirmwarePluginLog, "FirmwarePluginLog")
VYR_LOGGING_CATEGORY_NAME(PX4ParameterMetaDataLog, "PX4ParameterMetaDataLog");
VYR_LOGGING_CATEGORY_NAME(ESP8266ComponentControllerLog, "ESP8266ComponentControllerLog");
VYR_LOGGING_CATEGORY_NAME(RadioComponentControllerLog, "RadioComponentControllerLog");
VYR_LOGGING_CATEGORY_NAME(RadioComponentControllerVerboseLog, "RadioComponentControllerVerboseLog");
VYR_LOGGING_CATEGORY_NAME(SyslinkComponentControllerLog, "SyslinkComponentControllerLog");
VYR_LOGGING_CATEGORY_NAME(PX4AirframeLoaderLog, "PX4AirframeLoaderLog");
VYR_LOGGING_CATEGORY_NAME(SensorsComponentControllerLog, "SensorsComponentControllerLog");

namespace {

// Translated once, at program start, and reused by every guided action.
const QString guidedModeNotSupported = QCoreApplication::translate("FirmwarePlugin", "Guided mode not supported by Vehicle.");

// Pairs one bit of the MAVLink base mode with the word flightMode prints when that bit is set.
struct ModeFlagName {
    uint8_t     flag;
    const char* name;
};

// In the order the names are joined.
constexpr ModeFlagName modeFlagNames[] = {
    { MAV_MODE_FLAG_MANUAL_INPUT_ENABLED,   "Manual" },
    { MAV_MODE_FLAG_STABILIZE_ENABLED,      "Stabilize" },
    { MAV_MODE_FLAG_GUIDED_ENABLED,         "Guided" },
    { MAV_MODE_FLAG_AUTO_ENABLED,           "Auto" },
    { MAV_MODE_FLAG_TEST_ENABLED,           "Test" },
};

// Shared by the default guided actions. It only informs the user; nothing is sent to the vehicle.
void showGuidedModeNotSupported()
{
    VehicleUserFeedback::instance()->showAppMessage(guidedModeNotSupported);
}

/// One built-in survey camera. Brand and model are translated when the list is made; the
/// canonical name never is.
struct BuiltInCamera {
    // Written into plans as the camera's identity, so changing the spelling of an existing entry
    // would stop saved plans from matching it.
    const char* canonicalName;
    const char* brand;
    const char* model;
    double      sensorWidth;        // mm
    double      sensorHeight;       // mm
    double      imageWidth;         // pixels
    double      imageHeight;        // pixels
    double      focalLength;        // mm
    bool        landscape;
    bool        fixedOrientation;
    double      minTriggerInterval; // seconds, 0: no limit
    bool        hasDeprecatedName;  // older plans named the camera by its translated canonical name
};

// Values are assigned by position, in the order of the fields above. "Sony a6000 16mm" reads as a
// 23.5 x 15.6 mm sensor, 6000 x 4000 pixels, 16 mm focal length, landscape, orientation not fixed,
// at least 1 second between pictures, with a deprecated name. QT_TRANSLATE_NOOP only marks a text
// for the translators; cameraList looks the translation up later and must use the same
// "FirmwarePlugin" context.
const BuiltInCamera builtInCameras[] = {
    { "Canon S100 PowerShot", QT_TRANSLATE_NOOP("FirmwarePlugin", "Canon"), QT_TRANSLATE_NOOP("FirmwarePlugin", "S100 PowerShot"), 7.6, 5.7, 4000, 3000, 5.2, true, false, 0, true },
    { "Canon EOS-M 22mm", QT_TRANSLATE_NOOP("FirmwarePlugin", "Canon"), QT_TRANSLATE_NOOP("FirmwarePlugin", "EOS-M 22mm"), 22.3, 14.9, 5184, 3456, 22, true, false, 0, true },
    { "Canon G9 X PowerShot", QT_TRANSLATE_NOOP("FirmwarePlugin", "Canon"), QT_TRANSLATE_NOOP("FirmwarePlugin", "G9 X PowerShot"), 13.2, 8.8, 5488, 3680, 10.2, true, false, 0, true },
    { "Canon SX260 HS PowerShot", QT_TRANSLATE_NOOP("FirmwarePlugin", "Canon"), QT_TRANSLATE_NOOP("FirmwarePlugin", "SX260 HS PowerShot"), 6.17, 4.55, 4000, 3000, 4.5, true, false, 0, true },
    { "GoPro Hero 4", QT_TRANSLATE_NOOP("FirmwarePlugin", "GoPro"), QT_TRANSLATE_NOOP("FirmwarePlugin", "Hero 4"), 6.17, 4.55, 4000, 3000, 2.98, true, false, 0, true },
    { "Parrot Sequioa RGB", QT_TRANSLATE_NOOP("FirmwarePlugin", "Parrot"), QT_TRANSLATE_NOOP("FirmwarePlugin", "Sequioa RGB"), 6.17, 4.63, 4608, 3456, 4.9, true, false, 1, true },
    { "Parrot Sequioa Monochrome", QT_TRANSLATE_NOOP("FirmwarePlugin", "Parrot"), QT_TRANSLATE_NOOP("FirmwarePlugin", "Sequioa Monochrome"), 4.8, 3.6, 1280, 960, 4, true, false, 0.8, true },
    { "RedEdge", QT_TRANSLATE_NOOP("FirmwarePlugin", "RedEdge"), QT_TRANSLATE_NOOP("FirmwarePlugin", "RedEdge"), 4.8, 3.6, 1280, 960, 5.5, true, false, 0, true },
    { "Ricoh GR II", QT_TRANSLATE_NOOP("FirmwarePlugin", "Ricoh"), QT_TRANSLATE_NOOP("FirmwarePlugin", "GR II"), 23.7, 15.7, 4928, 3264, 18.3, true, false, 0, true },
    { "Sentera Double 4K Sensor", QT_TRANSLATE_NOOP("FirmwarePlugin", "Sentera"), QT_TRANSLATE_NOOP("FirmwarePlugin", "Double 4K Sensor"), 6.2, 4.65, 4000, 3000, 5.4, true, false, 0.8, true },
    { "Sentera NDVI Single Sensor", QT_TRANSLATE_NOOP("FirmwarePlugin", "Sentera"), QT_TRANSLATE_NOOP("FirmwarePlugin", "NDVI Single Sensor"), 4.68, 3.56, 1248, 952, 4.14, true, false, 0.5, true },
    { "Sentera 6X Sensor", QT_TRANSLATE_NOOP("FirmwarePlugin", "Sentera"), QT_TRANSLATE_NOOP("FirmwarePlugin", "6X Sensor"), 6.57, 4.93, 1904, 1428, 8, true, false, 0.2, false },
    { "Sony a6000 16mm", QT_TRANSLATE_NOOP("FirmwarePlugin", "Sony"), QT_TRANSLATE_NOOP("FirmwarePlugin", "a6000 16mm"), 23.5, 15.6, 6000, 4000, 16, true, false, 1, true },
    { "Sony a6000 35mm", QT_TRANSLATE_NOOP("FirmwarePlugin", "Sony"), QT_TRANSLATE_NOOP("FirmwarePlugin", "a6000 35mm"), 23.5, 15.6, 6000, 4000, 35, true, false, 1, false },
    { "Sony a6300 Zeiss 21mm f/2.8", QT_TRANSLATE_NOOP("FirmwarePlugin", "Sony"), QT_TRANSLATE_NOOP("FirmwarePlugin", "a6300 Zeiss 21mm f/2.8"), 23.5, 15.6, 6000, 4000, 21, true, false, 1, true },
    { "Sony a6300 Sony 28mm f/2.0", QT_TRANSLATE_NOOP("FirmwarePlugin", "Sony"), QT_TRANSLATE_NOOP("FirmwarePlugin", "a6300 Sony 28mm f/2.0"), 23.5, 15.6, 6000, 4000, 28, true, false, 1, true },
    { "Sony a7R II Zeiss 21mm f/2.8", QT_TRANSLATE_NOOP("FirmwarePlugin", "Sony"), QT_TRANSLATE_NOOP("FirmwarePlugin", "a7R II Zeiss 21mm f/2.8"), 35.814, 23.876, 7952, 5304, 21, true, true, 1, true },
    { "Sony a7R II Sony 28mm f/2.0", QT_TRANSLATE_NOOP("FirmwarePlugin", "Sony"), QT_TRANSLATE_NOOP("FirmwarePlugin", "a7R II Sony 28mm f/2.0"), 35.814, 23.876, 7952, 5304, 28, true, true, 1, true },
    { "Sony a7r III 35mm", QT_TRANSLATE_NOOP("FirmwarePlugin", "Sony"), QT_TRANSLATE_NOOP("FirmwarePlugin", "a7r III 35mm"), 35.9, 24, 7952, 5304, 35, true, false, 1, false },
    { "Sony a7r IV 35mm", QT_TRANSLATE_NOOP("FirmwarePlugin", "Sony"), QT_TRANSLATE_NOOP("FirmwarePlugin", "a7r IV 35mm"), 35.7, 23.8, 9504, 6336, 35, true, false, 1, false },
    { "Sony DSC-QX30U @ 4.3mm f/3.5", QT_TRANSLATE_NOOP("FirmwarePlugin", "Sony"), QT_TRANSLATE_NOOP("FirmwarePlugin", "DSC-QX30U @ 4.3mm f/3.5"), 7.82, 5.865, 5184, 3888, 4.3, true, false, 2, true },
    { "Sony DSC-RX0", QT_TRANSLATE_NOOP("FirmwarePlugin", "Sony"), QT_TRANSLATE_NOOP("FirmwarePlugin", "DSC-RX0"), 13.2, 8.8, 4800, 3200, 7.7, true, false, 0, true },
    { "Sony DSC-RX1R II 35mm", QT_TRANSLATE_NOOP("FirmwarePlugin", "Sony"), QT_TRANSLATE_NOOP("FirmwarePlugin", "DSC-RX1R II 35mm"), 35.9, 24, 7952, 5304, 35, true, false, 1, false },
    { "Sony ILCE-QX1", QT_TRANSLATE_NOOP("FirmwarePlugin", "Sony"), QT_TRANSLATE_NOOP("FirmwarePlugin", "ILCE-QX1"), 23.2, 15.4, 5456, 3632, 16, true, false, 0, true },
    { "Sony NEX-5R 20mm", QT_TRANSLATE_NOOP("FirmwarePlugin", "Sony"), QT_TRANSLATE_NOOP("FirmwarePlugin", "NEX-5R 20mm"), 23.2, 15.4, 4912, 3264, 20, true, false, 1, true },
    { "Sony RX100 II 28mm", QT_TRANSLATE_NOOP("FirmwarePlugin", "Sony"), QT_TRANSLATE_NOOP("FirmwarePlugin", "RX100 II 28mm"), 13.2, 8.8, 5472, 3648, 10.4, true, false, 0, true },
    { "Sony ILCE-a5100 16mm", QT_TRANSLATE_NOOP("FirmwarePlugin", "Sony"), QT_TRANSLATE_NOOP("FirmwarePlugin", "ILCE-a5100 16mm"), 23.5, 15.6, 6000, 4000, 16, true, true, 1.3, false },
    { "Sony ILCE-a5100 20mm", QT_TRANSLATE_NOOP("FirmwarePlugin", "Sony"), QT_TRANSLATE_NOOP("FirmwarePlugin", "ILCE-a5100 20mm"), 23.5, 15.6, 6000, 4000, 20, true, true, 1.3, false },
    { "Sony ILCE-a5100 25mm", QT_TRANSLATE_NOOP("FirmwarePlugin", "Sony"), QT_TRANSLATE_NOOP("FirmwarePlugin", "ILCE-a5100 25mm"), 23.5, 15.6, 6000, 4000, 25, true, true, 1.3, false },
    { "Yuneec CGOET", QT_TRANSLATE_NOOP("FirmwarePlugin", "Yuneec"), QT_TRANSLATE_NOOP("FirmwarePlugin", "CGOET"), 5.6405, 3.1813, 1920, 1080, 3.5, true, true, 1.3, true },
    { "Yuneec E10T", QT_TRANSLATE_NOOP("FirmwarePlugin", "Yuneec"), QT_TRANSLATE_NOOP("FirmwarePlugin", "E10T"), 5.6405, 3.1813, 1920, 1080, 23, true, true, 1.3, true },
    { "Yuneec E50", QT_TRANSLATE_NOOP("FirmwarePlugin", "Yuneec"), QT_TRANSLATE_NOOP("FirmwarePlugin", "E50"), 6.2372, 4.7058, 4000, 3000, 7.2, true, true, 1.3, true },
    { "Yuneec E90", QT_TRANSLATE_NOOP("FirmwarePlugin", "Yuneec"), QT_TRANSLATE_NOOP("FirmwarePlugin", "E90"), 13.3056, 8.656, 5472, 3648, 8.29, true, true, 1.3, true },
    { "Flir Duo R", QT_TRANSLATE_NOOP("FirmwarePlugin", "Flir"), QT_TRANSLATE_NOOP("FirmwarePlugin", "Duo R"), 160, 120, 1920, 1080, 1.9, true, false, 0, true },
    { "Flir Duo Pro R", QT_TRANSLATE_NOOP("FirmwarePlugin", "Flir"), QT_TRANSLATE_NOOP("FirmwarePlugin", "Duo Pro R"), 10.88, 8.704, 640, 512, 19, true, false, 1, false },
    { "Workswell Wiris Security Thermal Camera", QT_TRANSLATE_NOOP("FirmwarePlugin", "Workswell"), QT_TRANSLATE_NOOP("FirmwarePlugin", "Wiris Security"), 13.6, 10.2, 800, 600, 35, true, false, 1.8, false },
    { "Workswell Wiris Security Visual Camera", QT_TRANSLATE_NOOP("FirmwarePlugin", "Workswell"), QT_TRANSLATE_NOOP("FirmwarePlugin", "Wiris Security"), 4.826, 3.556, 1920, 1080, 4.3, true, false, 1.8, false },
};

/// Owner of the camera objects: lives as long as the process, unlike the plugin that asked
/// first (the generic plugin goes with the toolbox).
QObject* cameraListOwner()
{
    // Made on the first call and never deleted. cameraList keeps plain pointers to this object's
    // children in a static list, which would dangle if the owner went earlier.
    static QObject* owner = new QObject();
    return owner;
}

// Empty in normal operation. When set, it replaces the timed wait for all plugins, since there is
// one copy for the whole process.
FirmwarePlugin::ValidationPause validationPause;

/// The pause between two checks of a validation wait, then the events that came meanwhile
/// (without user input), so that arriving heartbeats update the vehicle.
void pauseAndProcessEvents(int msecs)
{
    // Three cases: an installed replacement does the pause, a time source that drives the timers
    // itself gets no wait at all, and otherwise a real pause runs. Events are processed at the end
    // in all three.
    if (validationPause) {
        validationPause(msecs);
    } else if (!ProtocolTimeSource::instance()->drivesTimers()) {
        // The pause runs on the protocol clock; what arrives meanwhile is handled at once.
        QEventLoop loop;
        ProtocolTimer timer;
        timer.setSingleShot(true);
        // The timer's timeout is what ends the loop, so this connection has to exist before exec
        // is called.
        QObject::connect(&timer, &ProtocolTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(msecs);
        // User input stays queued and is delivered after the wait, so a click can't start a second
        // action in the middle of this one. Everything else is handled here, including link events
        // that may delete a vehicle.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // Needed for the two cases without a loop, where nothing else would deliver the messages that
    // the caller is waiting for.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// The step of all validation waits. Arming waits for up to 30 x 100 ms = 3 s; a mode or mission
// item change waits 13 x 100 ms = 1.3 s per attempt, about 3.9 s over three attempts.
constexpr int kValidationPauseMSecs     = 100;
// A vehicle reports its state in its heartbeat, which may come only once a second: the wait
// covers at least two of them.
constexpr int kArmValidationChecks      = 30;
constexpr int kFlightModeAttempts       = 3;
constexpr int kFlightModeChecksPerTry   = 13;

} // namespace

FirmwarePlugin::FirmwarePlugin(QObject* parent)
    : QObject(parent)
{
    // The radio calibration page's controller, for every firmware; once per process.
    static const bool registered = [] {
        // Runs inside the initialiser of a function-local static, so the first plugin constructed
        // registers the type and later ones skip it. The returned value has no other use.
        qmlRegisterType<RadioComponentController>("Tarvelin.Controllers", 1, 0, "RadioComponentController");
        return true;
    }();
    Q_UNUSED(registered)
}

FirmwarePlugin::~FirmwarePlugin() = default;

QString FirmwarePlugin::guidedModeNotSupportedText()
{
    return guidedModeNotSupported;
}

AutoPilotPlugin* FirmwarePlugin::autopilotPlugin(Vehicle* vehicle)
{
    // Makes a new object at each call and keeps no pointer to it, so a second call for the same
    // vehicle gives a second, separate plugin.
    return new GenericAutoPilotPlugin(vehicle, vehicle);
}

void FirmwarePlugin::initializeVehicle(Vehicle* /*vehicle*/)
{
}

bool FirmwarePlugin::isCapable(const Vehicle* /*vehicle*/, FirmwareCapabilities /*capabilities*/)
{
    // Refuses even an empty request, so a subclass has to override this before any capability
    // shows as available.
    return false;
}

QStringList FirmwarePlugin::flightModes(Vehicle* /*vehicle*/)
{
    return QStringList();
}

QStringList FirmwarePlugin::extraJoystickFlightModes(Vehicle* /*vehicle*/)
{
    return QStringList();
}

// Turns the two mode numbers of a heartbeat into a display name. Without a custom mode the names
// of the set flags are joined by spaces: 80 is 64 (manual input) plus 16 (stabilize) and gives
// "Manual Stabilize". A base mode with none of the listed flags, such as 128 for armed alone,
// gives an empty name.
QString FirmwarePlugin::flightMode(uint8_t baseMode, uint32_t customMode) const
{
    if (baseMode == 0) {
        return QStringLiteral("PreFlight");
    }
    // Tested before the individual flags, so a custom mode wins even when stabilize or auto is set
    // as well. The number is printed in hexadecimal: custom mode 65536 gives "Custom:0x10000".
    if (baseMode & MAV_MODE_FLAG_CUSTOM_MODE_ENABLED) {
        return QStringLiteral("Custom:0x%1").arg(customMode, 0, 16);
    }
    QStringList names;
    for (const ModeFlagName& entry : modeFlagNames) {
        if (baseMode & entry.flag) {
            names.append(QString::fromLatin1(entry.name));
        }
    }
    return names.join(QLatin1Char(' '));
}

bool FirmwarePlugin::setFlightMode(const QString& /*flightMode*/, uint8_t* /*baseMode*/, uint32_t* /*customMode*/)
{
    // Neither output is written on this path, so after false the caller must not use baseMode or
    // customMode.
    qWarning() << "FirmwarePlugin::setFlightMode called on base class, not supported";
    return false;
}

bool FirmwarePlugin::isGuidedMode(const Vehicle* /*vehicle*/) const
{
    return false;
}

void FirmwarePlugin::setGuidedMode(Vehicle* /*vehicle*/, bool /*guidedMode*/)
{
    showGuidedModeNotSupported();
}

void FirmwarePlugin::pauseVehicle(Vehicle* /*vehicle*/)
{
    showGuidedModeNotSupported();
}

void FirmwarePlugin::guidedModeRTL(Vehicle* /*vehicle*/, bool /*smartRTL*/)
{
    showGuidedModeNotSupported();
}

void FirmwarePlugin::guidedModeLand(Vehicle* /*vehicle*/)
{
    showGuidedModeNotSupported();
}

// The one guided action with a working default, as the MAVLink command is the same for different
// firmwares. A subclass whose firmware expects something else has to override it. Failures are
// shown to the user because showError is true.
void FirmwarePlugin::vtolTransition(Vehicle* vehicle, bool forwardFlight)
{
    vehicle->sendMavCommand(vehicle->defaultComponentId(), MAV_CMD_DO_VTOL_TRANSITION, true /* showError */,
                            forwardFlight ? MAV_VTOL_STATE_FW : MAV_VTOL_STATE_MC);
}

void FirmwarePlugin::guidedModeTakeoff(Vehicle* /*vehicle*/, double /*altitudeRelative*/)
{
    showGuidedModeNotSupported();
}

double FirmwarePlugin::minimumTakeoffAltitude(Vehicle* /*vehicle*/)
{
    return 10;
}

void FirmwarePlugin::startMission(Vehicle* /*vehicle*/)
{
    showGuidedModeNotSupported();
}

void FirmwarePlugin::guidedModeGotoLocation(Vehicle* /*vehicle*/, const QGeoCoordinate& /*gotoCoord*/)
{
    showGuidedModeNotSupported();
}

void FirmwarePlugin::guidedModeChangeAltitude(Vehicle* /*vehicle*/, double /*altitudeChange*/, bool /*pauseVehicle*/)
{
    showGuidedModeNotSupported();
}

bool FirmwarePlugin::supportsNegativeThrust(Vehicle* /*vehicle*/)
{
    return false;
}

bool FirmwarePlugin::adjustIncomingMavlinkMessage(Vehicle* /*vehicle*/, mavlink_message_t* /*message*/)
{
    return true;
}

void FirmwarePlugin::adjustOutgoingMavlinkMessage(Vehicle* /*vehicle*/, LinkInterface* /*outgoingLink*/, mavlink_message_t* /*message*/)
{
}

void FirmwarePlugin::getParameterMetaDataVersionInfo(const QString& /*metaDataFile*/, int& majorVersion, int& minorVersion)
{
    // Both outputs are set to -1, a value no real version has, so a caller can tell that the
    // version is unknown.
    majorVersion = -1;
    minorVersion = -1;
}

QString FirmwarePlugin::internalParameterMetaDataFile(Vehicle* /*vehicle*/)
{
    return QString();
}

QObject* FirmwarePlugin::loadParameterMetaData(const QString& /*metaDataFile*/)
{
    return nullptr;
}

FactMetaData* FirmwarePlugin::_getMetaDataForFact(QObject* /*parameterMetaData*/, const QString& /*name*/,
                                                  FactMetaData::ValueType_t /*type*/, MAV_TYPE /*vehicleType*/)
{
    return nullptr;
}

QList<MAV_CMD> FirmwarePlugin::supportedMissionCommands(VyrMAVLink::VehicleClass_t /*vehicleClass*/)
{
    return QList<MAV_CMD>();
}

QString FirmwarePlugin::missionCommandOverrides(VyrMAVLink::VehicleClass_t vehicleClass) const
{
    return _missionCommandOverridesFile("", vehicleClass, "FirmwarePlugin");
}

// Builds a resource path from the prefix, "MavCmdInfo" and a suffix for the vehicle class. Two
// suffixes differ from the class name: Generic becomes "Common" and RoverBoat becomes "Rover", so
// a rover's file name ends in MavCmdInfoRover.json. The plugin name appears only in the warning.
QString FirmwarePlugin::_missionCommandOverridesFile(const char* filePrefix, VyrMAVLink::VehicleClass_t vehicleClass,
                                                     const char* pluginName)
{
    const char* classSuffix = nullptr;
    switch (vehicleClass) {
    case VyrMAVLink::Generic:    classSuffix = "Common";     break;
    case VyrMAVLink::FixedWing:  classSuffix = "FixedWing";  break;
    case VyrMAVLink::MultiRotor: classSuffix = "MultiRotor"; break;
    case VyrMAVLink::RoverBoat:  classSuffix = "Rover";      break;
    case VyrMAVLink::Sub:        classSuffix = "Sub";        break;
    case VyrMAVLink::VTOL:       classSuffix = "VTOL";       break;
    default:
        qWarning().noquote() << QStringLiteral("%1::missionCommandOverrides called with bad VehicleClass_t:").arg(QLatin1String(pluginName))
                             << int(vehicleClass);
        // An unknown class gives an empty path and not that of the common file, so callers have to
        // handle an empty result.
        return QString();
    }
    return QStringLiteral(":/json/%1MavCmdInfo%2.json").arg(QLatin1String(filePrefix), QLatin1String(classSuffix));
}

const FirmwarePlugin::RemapParamNameMajorVersionMap_t& FirmwarePlugin::paramNameRemapMajorVersionMap() const
{
    // Static because the function returns a reference; an ordinary local map would be gone by the
    // time the caller reads it.
    static const RemapParamNameMajorVersionMap_t emptyMap;
    return emptyMap;
}

int FirmwarePlugin::remapParamNameHighestMinorVersion(int /*majorVersion*/) const
{
    return 0;
}

bool FirmwarePlugin::coaxialMotors(Vehicle* /*vehicle*/)
{
    return false;
}

bool FirmwarePlugin::xConfigMotors(Vehicle* /*vehicle*/)
{
    return false;
}

QString FirmwarePlugin::offlineEditingParamFile(Vehicle* /*vehicle*/)
{
    return QString();
}

QString FirmwarePlugin::brandImageIndoor(const Vehicle* /*vehicle*/) const
{
    return QString();
}

QString FirmwarePlugin::brandImageOutdoor(const Vehicle* /*vehicle*/) const
{
    return QString();
}

QString FirmwarePlugin::vehicleImageOpaque(const Vehicle* /*vehicle*/) const
{
    return QStringLiteral("/qmlimages/vehicleArrowOpaque.svg");
}

QString FirmwarePlugin::vehicleImageOutline(const Vehicle* /*vehicle*/) const
{
    return QStringLiteral("/qmlimages/vehicleArrowOutline.svg");
}

QString FirmwarePlugin::vehicleImageCompass(const Vehicle* /*vehicle*/) const
{
    return QStringLiteral("/qmlimages/compassInstrumentArrow.svg");
}

// Fills the list on the first call and returns a reference to the member after that. The list is
// the same for all vehicles of this plugin, and the reference is valid only as long as the plugin.
// A subclass that wants other indicators overrides the method and can fill the same member.
const QVariantList& FirmwarePlugin::toolIndicators(const Vehicle* /*vehicle*/)
{
    if (_toolIndicators.isEmpty()) {
        for (const char* url : { "qrc:/toolbar/MessageIndicator.qml", "qrc:/toolbar/GPSIndicator.qml",
                                 "qrc:/toolbar/TelemetryRSSIIndicator.qml", "qrc:/toolbar/RCRSSIIndicator.qml",
                                 "qrc:/toolbar/BatteryIndicator.qml" }) {
            _toolIndicators.append(QVariant::fromValue(QUrl::fromUserInput(QString::fromLatin1(url))));
        }
    }
    return _toolIndicators;
}

const QVariant& FirmwarePlugin::remoteIdIndicator(const Vehicle* /*vehicle*/)
{
    // Assigned anew at each call, always with the same URL; it is kept in a member because the
    // caller receives a reference.
    _remoteIdIndicatorUrl = QVariant::fromValue(QUrl::fromUserInput(QStringLiteral("qrc:/toolbar/RemoteIdIndicator.qml")));
    return _remoteIdIndicatorUrl;
}

const QVariantList& FirmwarePlugin::modeIndicators(const Vehicle* /*vehicle*/)
{
    if (_modeIndicators.isEmpty()) {
        for (const char* url : { "qrc:/toolbar/ROIIndicator.qml", "qrc:/toolbar/MultiVehicleSelector.qml",
                                 "qrc:/toolbar/LinkIndicator.qml" }) {
            _modeIndicators.append(QVariant::fromValue(QUrl::fromUserInput(QString::fromLatin1(url))));
        }
    }
    return _modeIndicators;
}

// Builds the camera objects on the first call and shares them among all plugins and vehicles from
// then on. Brand and model keep the language active at that moment, even if another translator is
// installed later.
const QVariantList& FirmwarePlugin::cameraList(const Vehicle* /*vehicle*/)
{
    static QVariantList cameras;
    if (cameras.isEmpty()) {
        for (const BuiltInCamera& camera : builtInCameras) {
            // Plans that stored the translated name can be recognised only if the same text is
            // produced again, hence the translation of the whole canonical name here. Cameras
            // without such a past get an empty string.
            const QString deprecatedName = camera.hasDeprecatedName
                ? QCoreApplication::translate("FirmwarePlugin", camera.canonicalName) : QString();
            CameraMetaData* metaData = new CameraMetaData(
                QString::fromUtf8(camera.canonicalName),
                QCoreApplication::translate("FirmwarePlugin", camera.brand),
                QCoreApplication::translate("FirmwarePlugin", camera.model),
                camera.sensorWidth, camera.sensorHeight, camera.imageWidth, camera.imageHeight, camera.focalLength,
                camera.landscape, camera.fixedOrientation, camera.minTriggerInterval, deprecatedName,
                cameraListOwner());
            // Stored as a plain QObject pointer, the form in which QML takes objects out of a
            // variant list; C++ readers have to cast back to CameraMetaData.
            cameras.append(QVariant::fromValue(static_cast<QObject*>(metaData)));
        }
    }
    return cameras;
}

// Like the other create methods below, returns a new object at each call and remembers nothing
// about it. Subclasses override them to supply their own types.
VyrCameraManager* FirmwarePlugin::createCameraManager(Vehicle* vehicle)
{
    return new VyrCameraManager(vehicle);
}

VyrComponentManager* FirmwarePlugin::createComponentManager(Vehicle* vehicle)
{
    return new VyrComponentManager(vehicle);
}

VyrComponentControl* FirmwarePlugin::createComponentControl(const mavlink_component_information_t* info, Vehicle* vehicle,
                                                            int compID, QObject* parent)
{
    return new VyrComponentControl(info, vehicle, compID, parent);
}

VyrCameraControl* FirmwarePlugin::createCameraControl(const mavlink_camera_information_t* info, Vehicle* vehicle,
                                                      int compID, QObject* parent)
{
    return new VyrCameraControl(info, vehicle, compID, parent);
}

VyrRemoteIdManager* FirmwarePlugin::createRemoteIdManager(Vehicle* vehicle)
{
    return new VyrRemoteIdManager(vehicle);
}

Autotune* FirmwarePlugin::createAutotune(Vehicle* vehicle)
{
    return new Autotune(vehicle);
}

void FirmwarePlugin::batteryConsumptionData(Vehicle* /*vehicle*/, int& mAhBattery, double& hoverAmps, double& cruiseAmps) const
{
    // All three outputs are written, so callers never read uninitialised values; zeros mean that
    // no consumption data is known.
    mAhBattery = 0;
    hoverAmps  = 0;
    cruiseAmps = 0;
}

QString FirmwarePlugin::autoDisarmParameter(Vehicle* /*vehicle*/)
{
    return QString();
}

bool FirmwarePlugin::hasGimbal(Vehicle* /*vehicle*/, bool& rollSupported, bool& pitchSupported, bool& yawSupported)
{
    // The three axis flags are cleared along with the false result, so a caller that reads only
    // the flags also sees no gimbal.
    rollSupported  = false;
    pitchSupported = false;
    yawSupported   = false;
    return false;
}

uint32_t FirmwarePlugin::highLatencyCustomModeTo32Bits(uint16_t hlCustomMode)
{
    // A plain widening: 0x0203 becomes 0x00000203. A firmware that packs its mode differently into
    // the 16 bits has to override this, or the resulting mode number won't match the one from a
    // normal heartbeat.
    return hlCustomMode;
}

void FirmwarePlugin::adjustMetaData(MAV_TYPE /*vehicleType*/, FactMetaData* /*metaData*/)
{
}

QMap<QString, FactGroup*> FirmwarePlugin::vehicleFactGroups(Vehicle* /*vehicle*/)
{
    // The map is copied but the groups in it are not: vehicles of the same plugin receive pointers
    // to the same groups. A plugin whose values differ per vehicle has to override this method, as
    // the Sub plugin does.
    QMap<QString, FactGroup*>* groups = factGroups();
    return groups ? *groups : QMap<QString, FactGroup*>();
}

QString FirmwarePlugin::getHobbsMeter(Vehicle* /*vehicle*/)
{
    return QStringLiteral("Not Supported");
}

// Sends the ground station's position and velocity to the vehicle as one FOLLOW_TARGET message on
// its primary link.
void FirmwarePlugin::sendGCSMotionReport(Vehicle* vehicle, FollowMeMotionReport& motionReport, uint8_t estimationCapabilities)
{
    // Locking the weak pointer keeps the link alive until this method returns, even if it is being
    // closed at the same time.
    SharedLinkInterfacePtr link = vehicle->vehicleLinkManager()->primaryLink().lock();
    MAVLinkProtocol* mavlink = vehicle->toolbox() ? vehicle->toolbox()->mavlinkProtocol() : nullptr;
    // A report without a link or protocol object is dropped silently and not queued, as a later
    // position replaces it anyway.
    if (!link || !mavlink) {
        return;
    }

    // The braces zero the whole message, so fields not set below, such as acceleration and
    // attitude, go out as zeros and not as leftover memory.
    mavlink_follow_target_t followTarget{};
    // Taken from a monotonic clock, so it doesn't jump when the system time is changed; it is
    // useful for the interval between two reports but not as a time of day.
    followTarget.timestamp          = static_cast<uint64_t>(ProtocolTimeSource::instance()->monotonicMSecs());
    followTarget.custom_state       = 0;
    followTarget.est_capabilities   = estimationCapabilities;
    followTarget.lat                = motionReport.lat_int;
    followTarget.lon                = motionReport.lon_int;
    followTarget.alt                = static_cast<float>(motionReport.altMetersAMSL);
    followTarget.vel[0]             = static_cast<float>(motionReport.vxMetersPerSec);
    followTarget.vel[1]             = static_cast<float>(motionReport.vyMetersPerSec);
    // A vertical speed that is NaN or infinite is sent as 0, which the vehicle reads as level
    // movement, not as an invalid number.
    followTarget.vel[2]             = std::isfinite(motionReport.vzMetersPerSec) ? static_cast<float>(motionReport.vzMetersPerSec) : 0.0f;
    followTarget.position_cov[0]    = static_cast<float>(motionReport.pos_std_dev[0]);
    followTarget.position_cov[1]    = static_cast<float>(motionReport.pos_std_dev[1]);
    followTarget.position_cov[2]    = static_cast<float>(motionReport.pos_std_dev[2]);

    // Encodes for the channel that belongs to this link, because MAVLink keeps a separate sequence
    // counter for each channel.
    vehicle->packAndSendOnLink(link.get(), [&](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* message) {
        mavlink_msg_follow_target_encode_chan(systemId, componentId, channel, message, &followTarget);
    });
}

void FirmwarePlugin::setValidationPauseForTesting(ValidationPause pause)
{
    // Passing an empty function brings back the normal wait. The setting outlasts the plugin
    // object that was used to make it.
    validationPause = std::move(pause);
}

// Arms the vehicle and blocks until it answers, shows itself armed or about 3 s have passed. True
// means armed or accepted. With false, *refused tells the two failures apart: true if the vehicle
// said no and the user has already been told, false if no final answer came or the vehicle went
// away. Passing null for refused leaves all reporting to the caller.
bool FirmwarePlugin::_armVehicleAndValidate(Vehicle* vehicle, bool* refused)
{
    if (refused) {
        *refused = false;
    }
    // An armed vehicle gets no command, and *refused has already been reset by then, so the caller
    // never sees a stale value.
    if (vehicle->armed()) {
        return true;
    }

    // Events handled during the wait may delete the vehicle (its link went away).
    QPointer<Vehicle> guardedVehicle(vehicle);
    // The vehicle's answer to the arm command decides as soon as it comes: accepted means armed
    // (the heartbeat that shows it may follow a second later), any other result means refused.
    const int vehicleId = vehicle->id();
    // MAVLink results start at 0, which means accepted, so -1 can stand for "no answer yet" and
    // the loop below can test for >= 0.
    int ackResult = -1;
    // The lambda writes to ackResult, a local variable, by reference, so the connection must not
    // outlive this call.
    const QMetaObject::Connection ackConnection = connect(vehicle, &Vehicle::mavCommandResult, this,
        [&ackResult, vehicleId, refused, vehicle](int resultVehicleId, int /*component*/, int command, int result, int failureCode) {
            // Skips answers of other vehicles and to other commands, and failures where no answer
            // was received. "In progress" is only interim, so the wait goes on until the final
            // result.
            if (resultVehicleId == vehicleId && command == MAV_CMD_COMPONENT_ARM_DISARM
                && failureCode == Vehicle::MavCmdResultAnswered && result != MAV_RESULT_IN_PROGRESS) {
                ackResult = result;
                // The last test makes sure the refusal is reported once, even if the vehicle
                // answers twice.
                if (refused && result != MAV_RESULT_ACCEPTED && !*refused) {
                    // One message for the operator: the vehicle's refusal with its own reason,
                    // which may follow the answer at once.
                    *refused = true;
                    vehicle->reportArmRefusal();
                }
            }
        });
    // The vehicle's reason of a refusal belongs to that message, not beside it.
    vehicle->setArmRefusalExpected(refused != nullptr);
    // Sent only after the connection is made, so that a quick answer is not missed. The parameter
    // 1.0 means arm. showError is false because a refusal is reported by the lambda above.
    vehicle->sendMavCommand(vehicle->defaultComponentId(), MAV_CMD_COMPONENT_ARM_DISARM, false /* showError */, 1.0f);

    bool armed = false;
    for (int check = 0; check < kArmValidationChecks; check++) {
        if (!guardedVehicle) {
            qCDebug(FirmwarePluginLog) << "_armVehicleAndValidate: vehicle gone while waiting";
            // Needs no disconnect: Qt removed the connection when the vehicle, its sender, was
            // deleted. The raw vehicle pointer must not be used from here on.
            return false;
        }
        // Either sign is enough: the heartbeat may show the armed state before the answer comes,
        // or the answer may come ahead of the next heartbeat.
        if (guardedVehicle->armed() || ackResult == MAV_RESULT_ACCEPTED) {
            armed = true;
            break;
        }
        // Any other final answer ends the wait at once; without this test a refusal would still
        // cost the full 3 s.
        if (ackResult >= 0) {
            qCDebug(FirmwarePluginLog) << "_armVehicleAndValidate: arming refused, result" << ackResult;
            break;
        }
        pauseAndProcessEvents(kValidationPauseMSecs);
    }
    disconnect(ackConnection);
    // The last pause may have deleted the vehicle, hence the test. The expectation must be
    // withdrawn on every path with a live vehicle, or a later refusal would be treated as part of
    // this call.
    if (guardedVehicle) {
        guardedVehicle->setArmRefusalExpected(false);
    }
    return armed;
}

// Requests a mode and blocks until the heartbeat shows it, asking up to three times. flightMode
// must be spelled exactly as the plugin's own flightMode() returns it, since the two names are
// compared as text.
bool FirmwarePlugin::_setFlightModeAndValidate(Vehicle* vehicle, const QString& flightMode)
{
    // The name may live in an object that goes while events are handled below: keep a copy.
    const QString     wantedMode = flightMode;
    QPointer<Vehicle> guardedVehicle(vehicle);
    auto inWantedMode = [&guardedVehicle, &wantedMode]() {
        // Asks the vehicle's plugin to name the mode from the latest base and custom mode. It uses
        // the pointer without a test, so each call after a pause needs the null check first.
        return guardedVehicle->firmwarePlugin()->flightMode(guardedVehicle->baseMode(), guardedVehicle->customMode()) == wantedMode;
    };

    if (inWantedMode()) {
        return true;
    }

    for (int attempt = 0; attempt < kFlightModeAttempts; attempt++) {
        if (!guardedVehicle) {
            qCDebug(FirmwarePluginLog) << "_setFlightModeAndValidate: vehicle gone while waiting";
            return false;
        }
        // Repeated at the start of each attempt, since the request or its effect may have been
        // lost on a poor link.
        guardedVehicle->setFlightMode(wantedMode);
        for (int check = 0; check < kFlightModeChecksPerTry; check++) {
            // Checked on every pass and not just once per attempt, as each pause can delete the
            // vehicle.
            if (!guardedVehicle) {
                qCDebug(FirmwarePluginLog) << "_setFlightModeAndValidate: vehicle gone while waiting";
                return false;
            }
            if (inWantedMode()) {
                return true;
            }
            pauseAndProcessEvents(kValidationPauseMSecs);
        }
    }
    // All three attempts ran out. The mode may still change later, so false means "not confirmed"
    // and not "unchanged".
    return false;
}

// Works like _setFlightModeAndValidate, with the vehicle's current mission item as the sign of
// success. seq is in the vehicle's own numbering.
bool FirmwarePlugin::_setCurrentMissionItemAndValidate(Vehicle* vehicle, int seq)
{
    QPointer<Vehicle> guardedVehicle(vehicle);
    auto isCurrent = [&guardedVehicle, seq]() {
        MissionManager* missionManager = guardedVehicle->missionManager();
        // A vehicle without a mission manager counts as not being at the item, so the call ends in
        // false after its attempts.
        return missionManager && missionManager->currentIndex() == seq;
    };

    if (isCurrent()) {
        return true;
    }

    // setCurrentMissionSequence takes the plan's numbering: a vehicle without the home item
    // holds the plan's item seq + 1 as its seq.
    const int planSeq = vehicle->firmwarePlugin()->sendHomePositionToVehicle() ? seq : seq + 1;
    for (int attempt = 0; attempt < kFlightModeAttempts; attempt++) {
        if (!guardedVehicle) {
            qCDebug(FirmwarePluginLog) << "_setCurrentMissionItemAndValidate: vehicle gone while waiting";
            return false;
        }
        guardedVehicle->setCurrentMissionSequence(planSeq);
        for (int check = 0; check < kFlightModeChecksPerTry; check++) {
            if (!guardedVehicle) {
                qCDebug(FirmwarePluginLog) << "_setCurrentMissionItemAndValidate: vehicle gone while waiting";
                return false;
            }
            if (isCurrent()) {
                return true;
            }
            pauseAndProcessEvents(kValidationPauseMSecs);
        }
    }
    return false;
}

// Returns -1, 0 or 1 for a vehicle version lower than, equal to or higher than compare. A text
// that doesn't have three parts also gives -1, so a caller for whom "older" matters should check
// the form first, as _versionFileDownloadFinished does.
int FirmwarePlugin::versionCompare(Vehicle* vehicle, QString& compare)
{
    // Keeping empty parts means that "1..2" still has three parts, the middle one counting as 0.
    const QStringList parts = compare.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() != 3) {
        qCWarning(FirmwarePluginLog) << "Error parsing version number: wrong format";
        return -1;
    }
    // A part that is not a number counts as 0.
    const int compared[3] = { parts[0].toInt(), parts[1].toInt(), parts[2].toInt() };
    const int current[3]  = { vehicle->firmwareMajorVersion(), vehicle->firmwareMinorVersion(), vehicle->firmwarePatchVersion() };
    // The first part that differs decides, and parts are compared as numbers: 4.9.2 against 4.10.0
    // gives -1 because 9 is less than 10, where a comparison as text would say the opposite.
    for (int i = 0; i < 3; i++) {
        if (current[i] != compared[i]) {
            return current[i] < compared[i] ? -1 : 1;
        }
    }
    return 0;
}

// Starts the download and returns at once; the result arrives in the lambda below. Only a
// successful comparison can lead to a message for the user, while failures go to the log.
void FirmwarePlugin::checkIfIsLatestStable(Vehicle* vehicle)
{
    if (VyrApplication::runningUnitTests()) {
        qCDebug(FirmwarePluginLog) << "Skipping version check";
        return;
    }

    const QString versionFile = _getLatestVersionFileUrl(vehicle);
    qCDebug(FirmwarePluginLog) << "Downloading" << versionFile;

    VyrFileDownload* downloader = new VyrFileDownload(this);
    // The vehicle may be gone when the download ends.
    QPointer<Vehicle> guardedVehicle(vehicle);
    // Connected before the download starts, so that its completion can't be missed. With this as
    // context, the lambda no longer runs once the plugin is deleted.
    connect(downloader, &VyrFileDownload::downloadComplete, this,
            [this, downloader, guardedVehicle](QString remoteFile, QString localFile, QString errorMsg) {
                if (!errorMsg.isEmpty()) {
                    qCDebug(FirmwarePluginLog) << "Failed to download the latest fw version file. Error: " << errorMsg;
                } else if (!guardedVehicle) {
                    qCDebug(FirmwarePluginLog) << "Version file downloaded after its vehicle went";
                } else {
                    _versionFileDownloadFinished(remoteFile, localFile, guardedVehicle.data());
                }
                // Runs inside a signal of the downloader itself, so it may only be deleted later,
                // after control has returned to the event loop.
                downloader->deleteLater();
            });
    if (!downloader->download(versionFile)) {
        // Refused (no address): no completion follows.
        downloader->deleteLater();
    }
}

QString FirmwarePlugin::_getLatestVersionFileUrl(Vehicle* /*vehicle*/)
{
    // A plugin that wants the check has to supply both this address and the expression in
    // _versionRegex.
    return QString();
}

QString FirmwarePlugin::_versionRegex()
{
    // An override must put the version number into the first capture group, which is the one read
    // after the download.
    return QString();
}

// Reads the downloaded file, extracts the version and warns the user if an official build is
// older. Each doubtful case, from an unreadable file to an odd version text, ends in a log entry
// and not in a warning. The vehicle must exist; the caller has checked it.
void FirmwarePlugin::_versionFileDownloadFinished(QString& remoteFile, QString& localFile, Vehicle* vehicle)
{
    qCDebug(FirmwarePluginLog) << "Download complete" << remoteFile << localFile;

    QFile versionFile(localFile);
    if (!versionFile.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCWarning(FirmwarePluginLog) << "Error opening downloaded version file.";
        return;
    }
    QTextStream stream(&versionFile);
    const QString versionFileContents = stream.readAll();

    const QRegularExpression      regEx(_versionRegex());
    const QRegularExpressionMatch match = regEx.match(versionFileContents);
    qCDebug(FirmwarePluginLog) << "Looking for version number...";
    if (!match.hasMatch()) {
        qCWarning(FirmwarePluginLog) << "Unable to parse version info from file" << remoteFile;
        return;
    }

    // Not const because versionCompare takes its text by non-const reference.
    QString version = match.captured(1);
    qCDebug(FirmwarePluginLog) << "Latest stable version = " << version;

    // Only a version of three whole numbers says which release is the latest; anything else
    // ("1.14", "", "1.x.0") leaves it unknown, and nothing is said about the vehicle's firmware.
    const QStringList parts = version.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    bool numeric = parts.size() == 3;
    for (const QString& part : parts) {
        bool ok = false;
        (void)part.toUInt(&ok);
        // One bad part is enough to make the result false. toUInt also rejects an empty part and a
        // negative number, so "1..0" and "1.-2.0" both fail here, although versionCompare would
        // accept their three parts.
        numeric = numeric && ok;
    }
    if (!numeric) {
        qCWarning(FirmwarePluginLog) << "Latest stable version is not of the form major.minor.patch:" << version;
        return;
    }

    // Development, alpha, beta and release-candidate builds are never warned about.
    if (vehicle->firmwareVersionType() == FIRMWARE_VERSION_TYPE_OFFICIAL && versionCompare(vehicle, version) < 0) {
        // Reached, for example, by an official 4.0.7 when the file names 4.1.0: the major parts
        // are equal, and minor 0 is less than 1. An equal or newer version produces no message.
        const QString currentVersion = QStringLiteral("%1.%2.%3")
                                           .arg(vehicle->firmwareMajorVersion())
                                           .arg(vehicle->firmwareMinorVersion())
                                           .arg(vehicle->firmwarePatchVersion());
        VehicleUserFeedback::instance()->showAppMessage(
            tr("Vehicle is not running latest stable firmware! Running %1, latest stable is %2.").arg(currentVersion, version));
    }
}
