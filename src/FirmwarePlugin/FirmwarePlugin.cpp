#include "FirmwarePlugin.h"

#include "AutoPilotPlugin.h"
#include "GenericAutoPilotPlugin.h"
#include "Vehicle.h"
#include "VehicleUserFeedback.h"
#include "VyrCameraManager.h"
#include "VyrComponentManager.h"
#include "VyrLoggingCategory.h"
#include "VyrRemoteIdManager.h"

#include <QCoreApplication>
#include <QUrl>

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

void showGuidedModeNotSupported()
{
    VehicleUserFeedback::instance()->showAppMessage(guidedModeNotSupported);
}

} // namespace

FirmwarePlugin::FirmwarePlugin(QObject* parent)
    : QObject(parent)
{
    // The radio calibration controller (setup pages) registers itself with QML once the setup
    // subsystem provides it; nothing else is registered by the plugin.
}

FirmwarePlugin::~FirmwarePlugin() = default;

QString FirmwarePlugin::guidedModeNotSupportedText()
{
    return guidedModeNotSupported;
}

AutoPilotPlugin* FirmwarePlugin::autopilotPlugin(Vehicle* vehicle)
{
    return new GenericAutoPilotPlugin(vehicle, vehicle);
}

void FirmwarePlugin::initializeVehicle(Vehicle* /*vehicle*/)
{
}

bool FirmwarePlugin::isCapable(const Vehicle* /*vehicle*/, FirmwareCapabilities /*capabilities*/)
{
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

QString FirmwarePlugin::flightMode(uint8_t baseMode, uint32_t customMode) const
{
    if (baseMode == 0) {
        return QStringLiteral("PreFlight");
    }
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
    switch (vehicleClass) {
    case VyrMAVLink::Generic:    return QStringLiteral(":/json/MavCmdInfoCommon.json");
    case VyrMAVLink::FixedWing:  return QStringLiteral(":/json/MavCmdInfoFixedWing.json");
    case VyrMAVLink::MultiRotor: return QStringLiteral(":/json/MavCmdInfoMultiRotor.json");
    case VyrMAVLink::RoverBoat:  return QStringLiteral(":/json/MavCmdInfoRover.json");
    case VyrMAVLink::Sub:        return QStringLiteral(":/json/MavCmdInfoSub.json");
    case VyrMAVLink::VTOL:       return QStringLiteral(":/json/MavCmdInfoVTOL.json");
    default:
        qWarning() << "FirmwarePlugin::missionCommandOverrides called with bad VehicleClass_t:" << int(vehicleClass);
        return QString();
    }
}

const FirmwarePlugin::RemapParamNameMajorVersionMap_t& FirmwarePlugin::paramNameRemapMajorVersionMap() const
{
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

VyrCameraManager* FirmwarePlugin::createCameraManager(Vehicle* vehicle)
{
    return new VyrCameraManager(vehicle);
}

VyrComponentManager* FirmwarePlugin::createComponentManager(Vehicle* vehicle)
{
    return new VyrComponentManager(vehicle);
}

VyrRemoteIdManager* FirmwarePlugin::createRemoteIdManager(Vehicle* vehicle)
{
    return new VyrRemoteIdManager(vehicle);
}

void FirmwarePlugin::batteryConsumptionData(Vehicle* /*vehicle*/, int& mAhBattery, double& hoverAmps, double& cruiseAmps) const
{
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
    rollSupported  = false;
    pitchSupported = false;
    yawSupported   = false;
    return false;
}

uint32_t FirmwarePlugin::highLatencyCustomModeTo32Bits(uint16_t hlCustomMode)
{
    return hlCustomMode;
}

void FirmwarePlugin::adjustMetaData(MAV_TYPE /*vehicleType*/, FactMetaData* /*metaData*/)
{
}

QString FirmwarePlugin::getHobbsMeter(Vehicle* /*vehicle*/)
{
    return QStringLiteral("Not Supported");
}
