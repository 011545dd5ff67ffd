/*
 * Builds the list of setup pages for an ArduPilot vehicle and tells which page must be completed
 * before another. vehicleComponents() chooses pages from the vehicle type, firmware version and
 * existing parameters, creates them through _add() and keeps the result. prerequisiteSetup()
 * relies on the page pointers stored on the way, so it names no prerequisite until the list has
 * been built.
 */
#include "APMAutoPilotPlugin.h"

#include "APMFlightModesComponent.h"

#include "APMSetupPages.h"
#include "ESP8266Component.h"
#include "FirmwarePlugin.h"
#include "ParameterManager.h"
#include "Vehicle.h"
#include "VyrMAVLink.h"

namespace {
constexpr int kBridgeComponentId = 240;
} // namespace

APMAutoPilotPlugin::APMAutoPilotPlugin(Vehicle* vehicle, QObject* parent)
    : AutoPilotPlugin(vehicle, parent)
{
}

bool APMAutoPilotPlugin::firmwareAtLeast(const Vehicle* vehicle, int major, int minor, int patch)
{
    if (!vehicle) {
        return false;
    }
    const int have[3] = {vehicle->firmwareMajorVersion(), vehicle->firmwareMinorVersion(), vehicle->firmwarePatchVersion()};
    const int want[3] = {major, minor, patch};
    if (have[0] < 0) {
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        if (have[i] != want[i]) {
            return have[i] > want[i];
        }
    }
    return true;
}

// The cast to the base class fixes the type stored in the QVariant, so readers can take every
// entry out as a VehicleComponent pointer. The typed pointer is returned for the member.
template<class Page> Page* APMAutoPilotPlugin::_add(Page* page)
{
    page->connectTriggerParameters();
    _components.append(QVariant::fromValue(static_cast<VehicleComponent*>(page)));
    return page;
}

// Built on the first call that finds the parameters ready and returned unchanged from then on, so
// a parameter appearing later adds no page. Earlier calls return the empty list and leave the next
// call free to try again. The order of the _add() calls is the order of the pages.
const QVariantList& APMAutoPilotPlugin::vehicleComponents()
{
    if (!_components.isEmpty()) {
        return _components;
    }
    if (!_vehicle) {
        qWarning() << "Internal error";
        return _components;
    }
    ParameterManager* parameters = _vehicle->parameterManager();
    if (!parameters || !parameters->parametersReady()) {
        qWarning() << "Call to vehicleCompenents prior to parametersReady";
        return _components;
    }

    const int  mavType = _vehicle->vehicleType();
    const bool sub     = VyrMAVLink::vehicleClass(static_cast<MAV_TYPE>(mavType)) == VyrMAVLink::Sub;

    _airframeComponent = _add(new APMAirframeComponent(_vehicle, this, this));
    if (_firmwarePlugin && _firmwarePlugin->supportsRadio()) {
        _radioComponent = _add(new APMRadioComponent(_vehicle, this, this));
    }
    // An unknown version counts as too old, so such a Sub keeps this page but gets neither the
    // motor page nor the sub frame page below. A Sub with 3.5.1 gets the sub frame page, but
    // neither flight modes nor motors.
    if (!(sub && firmwareAtLeast(_vehicle, 3, 5, 0))) {
        _flightModesComponent = _add(new APMFlightModesComponent(_vehicle, this, this));
    }
    _sensorsComponent = _add(new APMSensorsComponent(_vehicle, this, this));
    _powerComponent   = _add(new APMPowerComponent(_vehicle, this, this));
    if (!(sub && !firmwareAtLeast(_vehicle, 3, 5, 3))) {
        _motorComponent = _add(new APMMotorComponent(_vehicle, this, this));
    }
    _safetyComponent = _add(new APMSafetyComponent(_vehicle, this, this));
    if (mavType == MAV_TYPE_HELICOPTER && firmwareAtLeast(_vehicle, 4, 0, 0)) {
        _heliComponent = _add(new APMHeliComponent(_vehicle, this, this));
    }
    _tuningComponent = _add(new APMTuningComponent(_vehicle, this, this));
    // Follow mode: offered where the firmware has it (its switch parameter exists).
    if (parameters->parameterExists(-1, QStringLiteral("FOLL_ENABLE"))) {
        _followComponent = _add(new APMFollowComponent(_vehicle, this, this));
    }
    // Mount parameters of firmware before 4.3 (MNT_), of 4.3 and later (MNT1_, CAM1_).
    if (parameters->parameterExists(-1, QStringLiteral("MNT_RC_IN_PAN")) || parameters->parameterExists(-1, QStringLiteral("MNT1_TYPE"))
        || parameters->parameterExists(-1, QStringLiteral("CAM1_TYPE"))) {
        _cameraComponent = _add(new APMCameraComponent(_vehicle, this, this));
    }
    if (sub) {
        _lightsComponent = _add(new APMLightsComponent(_vehicle, this, this));
        if (firmwareAtLeast(_vehicle, 3, 5, 0)) {
            _subFrameComponent = _add(new APMSubFrameComponent(_vehicle, this, this));
        }
    }
    // Looked up on its own component instead of the default one: the page appears only if that
    // component has reported the parameter.
    if (parameters->parameterExists(kBridgeComponentId, QStringLiteral("SW_VER"))) {
        _esp8266Component = _add(new ESP8266Component(_vehicle, this, this));
    }
    return _components;
}

// Returns the name of the page to finish first, or an empty string if there is none. Pages not
// tested for here, such as motors or follow mode, have no prerequisite.
QString APMAutoPilotPlugin::prerequisiteSetup(VehicleComponent* component) const
{
    if (!component) {
        return QString();
    }
    const bool frameMissing = _airframeComponent && !_airframeComponent->setupComplete();
    if (component == _flightModesComponent) {
        if (frameMissing) {
            return _airframeComponent->name();
        }
        // Asked after the frame, so with both incomplete the frame is named first. The radio
        // pointer is null for firmware without radio support, and then only the frame counts.
        if (_radioComponent && !_radioComponent->setupComplete()) {
            return _radioComponent->name();
        }
        return QString();
    }
    if (qobject_cast<APMRadioComponent*>(component) || qobject_cast<APMCameraComponent*>(component)
        || qobject_cast<APMPowerComponent*>(component) || qobject_cast<APMSafetyComponent*>(component)
        || qobject_cast<APMTuningComponent*>(component) || qobject_cast<APMSensorsComponent*>(component)) {
        return frameMissing ? _airframeComponent->name() : QString();
    }
    return QString();
}
