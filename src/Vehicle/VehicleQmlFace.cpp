// The vehicle's face to QML: kind and firmware answers, capabilities, version texts and the
// small writers and invokables that no other part of the vehicle owns.

#include "Vehicle.h"
#include "VyrCameraManager.h"

#include "AppSettings.h"
#include "Fact.h"
#include "FirmwarePlugin.h"
#include "SettingsManager.h"
#include "VyrCorePlugin.h"
#include "VyrOptions.h"
#include "ParameterManager.h"
#include "UASMessage.h"
#include "UASMessageHandler.h"
#include "VyrMAVLink.h"
#include "VyrToolbox.h"

namespace {

// Answers what the user interface asks about a vehicle, from fields kept in Vehicle and, where the
// answer depends on the firmware, by asking _firmwarePlugin. The kind of vehicle is derived from
// _vehicleType at each call, and version texts and comparisons read the fields that
// setFirmwareVersion() stores. A null plugin is an accepted state: the answer is then false, an
// empty text or an empty list. The writers store the new value before they emit, so a slot that
// reads back sees the new state.
VyrMAVLink::VehicleClass_t vehicleClassOf(int vehicleType)
{
    return VyrMAVLink::vehicleClass(static_cast<MAV_TYPE>(vehicleType));
}

} // namespace

// True for whatever is neither PX4 nor ArduPilot, which is the same case in which
// firmwareTypeString() falls through to its last line.
bool Vehicle::genericFirmware() const
{
    return !px4Firmware() && !apmFirmware();
}

void Vehicle::setSoloFirmware(bool soloFirmware)
{
    // The guard keeps a repeated value from emitting, so slots run on real changes only.
    if (soloFirmware != _soloFirmware) {
        _soloFirmware = soloFirmware;
        emit soloFirmwareChanged(_soloFirmware);
    }
}

QString Vehicle::firmwareTypeString() const
{
    if (px4Firmware()) {
        return QStringLiteral("PX4 Pro");
    }
    if (apmFirmware()) {
        return QStringLiteral("ArduPilot");
    }
    // Only this text is translated; the two names above are returned unchanged in every language.
    return tr("MAVLink Generic");
}

QString Vehicle::vehicleTypeString() const
{
    // The MAV_TYPE is first reduced to a class, so several types share one text: ground rovers and
    // boats both give "Rover". Classes without a case of their own end as "Unknown".
    switch (vehicleClassOf(_vehicleType)) {
    case VyrMAVLink::FixedWing:     return tr("Fixed Wing");
    case VyrMAVLink::MultiRotor:    return tr("Multi-Rotor");
    case VyrMAVLink::Airship:       return tr("Airship");
    case VyrMAVLink::RoverBoat:     return tr("Rover");
    case VyrMAVLink::Sub:           return tr("Sub");
    case VyrMAVLink::VTOL:          return tr("VTOL");
    default:                        return tr("Unknown");
    }
}

bool Vehicle::airship() const       { return vehicleClassOf(_vehicleType) == VyrMAVLink::Airship; }
bool Vehicle::fixedWing() const     { return vehicleClassOf(_vehicleType) == VyrMAVLink::FixedWing; }
bool Vehicle::multiRotor() const    { return vehicleClassOf(_vehicleType) == VyrMAVLink::MultiRotor; }
// _vtolStateReported is set by _handleExtendedSysState() and widens the answer beyond the type. A
// fixed-wing type that has reported a VTOL state makes both fixedWing() and vtol() true, so code
// that treats the two differently must test vtol() first.
bool Vehicle::vtol() const          { return vehicleClassOf(_vehicleType) == VyrMAVLink::VTOL || _vtolStateReported; }
bool Vehicle::rover() const         { return vehicleClassOf(_vehicleType) == VyrMAVLink::RoverBoat; }
bool Vehicle::sub() const           { return vehicleClassOf(_vehicleType) == VyrMAVLink::Sub; }

// The null test comes first in this and the following one-line answers; && and ?: then keep the
// plugin call from running on a null pointer.
bool Vehicle::coaxialMotors()                   { return _firmwarePlugin && _firmwarePlugin->coaxialMotors(this); }
bool Vehicle::xConfigMotors()                   { return _firmwarePlugin && _firmwarePlugin->xConfigMotors(this); }
QString Vehicle::brandImageIndoor() const       { return _firmwarePlugin ? _firmwarePlugin->brandImageIndoor(this) : QString(); }
QString Vehicle::brandImageOutdoor() const      { return _firmwarePlugin ? _firmwarePlugin->brandImageOutdoor(this) : QString(); }
QString Vehicle::vehicleImageOpaque() const     { return _firmwarePlugin ? _firmwarePlugin->vehicleImageOpaque(this) : QString(); }
QString Vehicle::vehicleImageOutline() const    { return _firmwarePlugin ? _firmwarePlugin->vehicleImageOutline(this) : QString(); }
QString Vehicle::vehicleImageCompass() const    { return _firmwarePlugin ? _firmwarePlugin->vehicleImageCompass(this) : QString(); }

// Auto-disarm counts as on when the parameter named by the firmware plugin exists and is above
// zero: 2 gives true, while 0 and -1 give false.
bool Vehicle::autoDisarm()
{
    if (!_firmwarePlugin || !_parameterManager) {
        return false;
    }
    const QString parameter = _firmwarePlugin->autoDisarmParameter(this);
    // The order matters: an empty name means there is no parameter to look up, and getParameter()
    // is reached only once parameterExists() has confirmed the name.
    return !parameter.isEmpty() && _parameterManager->parameterExists(-1, parameter) &&
           _parameterManager->getParameter(-1, parameter)->rawValue().toDouble() > 0;
}

bool Vehicle::flightModeSetAvailable()
{
    return _firmwarePlugin && _firmwarePlugin->isCapable(this, FirmwarePlugin::SetFlightModeCapability);
}

// These names are empty without a plugin, and so is flightMode(). An empty name therefore stands
// for no mode, and two empty names being equal says nothing about the mode flown.
QString Vehicle::missionFlightMode() const      { return _firmwarePlugin ? _firmwarePlugin->missionFlightMode() : QString(); }
QString Vehicle::pauseFlightMode() const        { return _firmwarePlugin ? _firmwarePlugin->pauseFlightMode() : QString(); }
QString Vehicle::rtlFlightMode() const          { return _firmwarePlugin ? _firmwarePlugin->rtlFlightMode() : QString(); }
QString Vehicle::smartRTLFlightMode() const     { return _firmwarePlugin ? _firmwarePlugin->smartRTLFlightMode() : QString(); }
QString Vehicle::landFlightMode() const         { return _firmwarePlugin ? _firmwarePlugin->landFlightMode() : QString(); }
QString Vehicle::takeControlFlightMode() const  { return _firmwarePlugin ? _firmwarePlugin->takeControlFlightMode() : QString(); }
QString Vehicle::followFlightMode() const       { return _firmwarePlugin ? _firmwarePlugin->followFlightMode() : QString(); }
QString Vehicle::gotoFlightMode() const         { return _firmwarePlugin ? _firmwarePlugin->gotoFlightMode() : QString(); }

bool Vehicle::guidedModeSupported() const
{
    return _firmwarePlugin && _firmwarePlugin->isCapable(this, FirmwarePlugin::GuidedModeCapability);
}

bool Vehicle::pauseVehicleSupported() const
{
    // A firmware may grant the capability to a kind that has no mode to pause in (the sub).
    return _firmwarePlugin && _firmwarePlugin->isCapable(this, FirmwarePlugin::PauseVehicleCapability)
           && _firmwarePlugin->pauseVehicleSupported(this);
}

bool Vehicle::orbitModeSupported() const
{
    return _firmwarePlugin && _firmwarePlugin->isCapable(this, FirmwarePlugin::OrbitModeCapability);
}

bool Vehicle::roiModeSupported() const
{
    return _firmwarePlugin && _firmwarePlugin->isCapable(this, FirmwarePlugin::ROIModeCapability);
}

bool Vehicle::takeoffVehicleSupported() const
{
    return _firmwarePlugin && _firmwarePlugin->isCapable(this, FirmwarePlugin::TakeoffVehicleCapability);
}

bool Vehicle::guidedLandSupported() const
{
    // guidedModeSupported() is false when the plugin is null, so it also guards the pointer used
    // after &&. Swapping the two operands would lose that protection.
    return guidedModeSupported() && _firmwarePlugin->guidedModeLandSupported(this);
}

bool Vehicle::changeAltitudeSupported() const
{
    // Relies on the same guard as guidedLandSupported(): guided mode must be supported before the
    // plugin is asked about the altitude change.
    return guidedModeSupported() && _firmwarePlugin->changeAltitudeSupported(this);
}

bool Vehicle::abortLandingSupported() const
{
    // No capability flag is tested here; the plugin alone decides for this vehicle.
    return _firmwarePlugin && _firmwarePlugin->abortLandingSupported(this);
}

bool Vehicle::supportsSmartRTL() const                  { return _firmwarePlugin && _firmwarePlugin->supportsSmartRTL(); }
bool Vehicle::supportsThrottleModeCenterZero() const    { return _firmwarePlugin && _firmwarePlugin->supportsThrottleModeCenterZero(); }
bool Vehicle::supportsNegativeThrust()                  { return _firmwarePlugin && _firmwarePlugin->supportsNegativeThrust(this); }
bool Vehicle::supportsJSButton() const                  { return _firmwarePlugin && _firmwarePlugin->supportsJSButton(); }
bool Vehicle::supportsRadio() const                     { return _firmwarePlugin && _firmwarePlugin->supportsRadio(); }
bool Vehicle::supportsMotorInterference() const         { return _firmwarePlugin && _firmwarePlugin->supportsMotorInterference(); }

void Vehicle::setCheckListState(CheckList checkListState)
{
    _checkListState = checkListState;
    // Emitted even when the state is set to the value it already had, unlike setSoloFirmware().
    emit checkListStateChanged();
}

// Arming is held only if a checklist exists, both checklist settings are on and the state is
// anything other than CheckListPassed. Every missing piece gives false, so a vehicle is not held
// back by a list that cannot be shown.
bool Vehicle::armingHeldByChecklist() const
{
    if (!_settingsManager || _checkListState == CheckListPassed) {
        return false;
    }
    VyrCorePlugin* plugin = VyrCorePlugin::instance();
    // An empty URL means there is no checklist to work through, so nobody could ever bring the
    // state to passed.
    if (!plugin || plugin->options()->preFlightChecklistUrl().isEmpty()) {
        return false;
    }
    AppSettings* appSettings = _settingsManager->appSettings();
    // Using the checklist and enforcing it are separate settings; with only the first one on,
    // arming is not held.
    return appSettings->useChecklist()->rawValue().toBool() && appSettings->enforceChecklist()->rawValue().toBool();
}

QString Vehicle::formattedMessages() const
{
    QString messages;
    UASMessageHandler* handler = _toolbox ? _toolbox->uasMessageHandler() : nullptr;
    if (handler) {
        for (const UASMessage* message : handler->messages()) {
            // The texts are joined in the handler's order without a separator, so any line break
            // has to be part of formattedText(). No handler or no messages gives an empty string.
            messages += message->formattedText();
        }
    }
    return messages;
}

QString Vehicle::firmwareVersionTypeString() const
{
    switch (_firmwareVersionType) {
    case FIRMWARE_VERSION_TYPE_DEV:     return QStringLiteral("dev");
    case FIRMWARE_VERSION_TYPE_ALPHA:   return QStringLiteral("alpha");
    case FIRMWARE_VERSION_TYPE_BETA:    return QStringLiteral("beta");
    case FIRMWARE_VERSION_TYPE_RC:      return QStringLiteral("rc");
    // An official release has no suffix and ends here, together with any value not listed above.
    default:                            return QString();
    }
}

// Writes the 64-bit _uid as eight two-digit hex bytes, lowest byte first: 0x0102030405060708
// becomes "08:07:06:05:04:03:02:01".
QString Vehicle::vehicleUIDStr() const
{
    QStringList bytes;
    for (int i = 0; i < 8; i++) {
        // The width of 2 with '0' as fill keeps small bytes at two digits, so 0x0A gives "0A" and
        // the text always has the same length.
        bytes << QStringLiteral("%1").arg((_uid >> (8 * i)) & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
    }
    return bytes.join(QLatin1Char(':'));
}

QVariantList Vehicle::staticCameraList() const
{
    return _firmwarePlugin ? _firmwarePlugin->cameraList(this) : QVariantList();
}

QVariantList Vehicle::toolIndicators()
{
    return _firmwarePlugin ? _firmwarePlugin->toolIndicators(this) : QVariantList();
}

QVariantList Vehicle::modeIndicators()
{
    return _firmwarePlugin ? _firmwarePlugin->modeIndicators(this) : QVariantList();
}

QVariant Vehicle::remoteIdIndicator()
{
    return _firmwarePlugin ? _firmwarePlugin->remoteIdIndicator(this) : QVariant();
}

QString Vehicle::hobbsMeter()
{
    return _firmwarePlugin ? _firmwarePlugin->getHobbsMeter(this) : QString();
}

int Vehicle::totalImageCountInMission() const
{
    // Once a camera counts images, the cameras' count in the mission is the count; before that
    // the camera trigger points are.
    const bool camerasCount = _cameraManager && _cameraManager->totalImageCount() > 0;
    // camerasCount is true only with a non-null _cameraManager, so the pointer may be used here.
    // With 12 images counted in total and 5 in the mission the result is 5; before any camera has
    // counted one, it is the number of trigger points, or 0 without a list.
    const int imageCount = camerasCount ? _cameraManager->imageCountInMission()
                                        : (_currentTriggerPoints ? _currentTriggerPoints->count() : 0);
    qCDebug(VehicleLog) << "Vehicle::totalImageCountInMission() called imagesPresentInAnyCamera = " << (camerasCount ? 1 : 0)
                        << " so taking the image count for the mission from " << (camerasCount ? "Cameras " : " Vehicle ")
                        << "image_count = " << imageCount;
    return imageCount;
}

// Message statistics start again from zero, and no signal is sent from here.
void Vehicle::resetCounters()
{
    _messagesReceived = 0;
    _messagesSent     = 0;
    _messagesLost     = 0;
    _messageSeq       = 0;
    _heardFrom        = false;
}

// Resets the counters and the message type only; the message texts stay with the handler until
// clearMessages() is called.
void Vehicle::resetMessages()
{
    // The old values are kept because the signals go out after all fields are reset: slots then
    // read a consistent set of zeros, and a reset of already empty counters stays silent.
    const int previousCount = _currentMessageCount;
    const int previousType  = _currentMessageType;
    _currentErrorCount   = 0;
    _currentWarningCount = 0;
    _currentNormalCount  = 0;
    _currentMessageCount = 0;
    _currentMessageType  = MessageNone;
    if (previousCount != 0) {
        emit newMessageCountChanged();
    }
    if (previousType != MessageNone) {
        emit messageTypeChanged();
    }
}

void Vehicle::clearMessages()
{
    if (UASMessageHandler* handler = _toolbox ? _toolbox->uasMessageHandler() : nullptr) {
        handler->clearMessages();
    }
}

// Returns 1, 0 or -1 as the vehicle's firmware is newer than, equal to or older than the given
// version.
int Vehicle::versionCompare(int major, int minor, int patch) const
{
    const int mine[3]  = { _firmwareMajorVersion, _firmwareMinorVersion, _firmwarePatchVersion };
    const int other[3] = { major, minor, patch };
    for (int i = 0; i < 3; i++) {
        // The first part that differs decides and later parts are not looked at: 1.13.3 against
        // 1.14.0 gives -1 at the minor number, although its patch number is higher.
        if (mine[i] != other[i]) {
            return mine[i] > other[i] ? 1 : -1;
        }
    }
    return 0;
}
