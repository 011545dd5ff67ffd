/*
 * Builds the list of setup pages for a PX4 vehicle and says which page must be completed before
 * another. The list is made on the first request after parameters are ready, from the vehicle's
 * mode, actuator model and parameters, and is then reused. One later change is possible: when
 * actuator metadata arrives after the build, the Motors page is swapped for Actuators in the same
 * position. The page pointers kept alongside the list drive both that swap and the prerequisite
 * answers.
 */
#include "PX4AutoPilotPlugin.h"

#include "ActuatorComponent.h"
#include "Actuators.h"
#include "ActuatorsCommon.h"
#include "ESP8266Component.h"
#include "Fact.h"
#include "MotorComponent.h"
#include "PX4AirframeLoader.h"
#include "PX4SetupPages.h"
#include "ParameterManager.h"
#include "SyslinkComponent.h"
#include "Vehicle.h"
#include "VehicleUserFeedback.h"

namespace {
// Component id under which SW_VER is looked up; finding it there adds the ESP8266 page.
constexpr int kBridgeComponentId = 240;

/// The vehicle's actuator model, read from its metadata, offers the Actuators page.
bool actuatorsPageShown(Actuators* actuators)
{
    if (!actuators) {
        return false;
    }
    // Must come first, since the two questions on the next line depend on the state it sets up.
    actuators->init();
    return actuators->isInitialized() && actuators->showUi();
}
}

PX4AutoPilotPlugin::PX4AutoPilotPlugin(Vehicle* vehicle, QObject* parent)
    : AutoPilotPlugin(vehicle, parent)
    , _airframeLoader(new PX4AirframeLoader())
{
    if (vehicle) {
        connect(vehicle, &Vehicle::actuatorsChanged, this, &PX4AutoPilotPlugin::_actuatorsArrived);
    }
}

// Defined here, where PX4AirframeLoader is a complete type. The header has just a forward
// declaration, and unique_ptr cannot delete an incomplete type.
PX4AutoPilotPlugin::~PX4AutoPilotPlugin() = default;

template<class Page> Page* PX4AutoPilotPlugin::_add(Page* page)
{
    page->connectTriggerParameters();
    // The cast to the base pointer matters: QVariant records the static type, and
    // _actuatorsArrived finds the page again by comparing variants of that same type.
    _components.append(QVariant::fromValue(static_cast<VehicleComponent*>(page)));
    return page;
}

const QVariantList& PX4AutoPilotPlugin::vehicleComponents()
{
    // An empty list means not built yet, so a call that came too early leaves nothing behind and
    // the next one tries again. The returned reference is to the live list, whose entries may be
    // replaced later.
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

    _airframeComponent = _add(new AirframeComponent(_vehicle, this, this));
    // With hardware-in-the-loop active there is no Sensors page, and _sensorsComponent stays null.
    if (!(_vehicle->baseMode() & MAV_MODE_FLAG_HIL_ENABLED)) {
        _sensorsComponent = _add(new SensorsComponent(_vehicle, this, this));
    }
    _radioComponent       = _add(new PX4RadioComponent(_vehicle, this, this));
    _flightModesComponent = _add(new FlightModesComponent(_vehicle, this, this));
    _powerComponent       = _add(new PowerComponent(_vehicle, this, this));
    // Either Actuators or Motors is added, never both; a non-null _motorComponent later marks a
    // list that can still be switched.
    if (actuatorsPageShown(_vehicle->actuators())) {
        _actuatorComponent = _add(new ActuatorComponent(_vehicle, this, this));
    } else {
        _motorComponent = _add(new MotorComponent(_vehicle, this, this));
    }
    _safetyComponent      = _add(new SafetyComponent(_vehicle, this, this));
    _tuningComponent      = _add(new PX4TuningComponent(_vehicle, this, this));
    // The autopilot's own parameters are those of the default component, whatever the vehicle's
    // system id.
    if (parameters->parameterExists(-1, QStringLiteral("SYS_VEHICLE_RESP"))) {
        _flightBehavior = _add(new PX4FlightBehavior(_vehicle, this, this));
    }
    if (parameters->parameterExists(-1, QStringLiteral("TRIG_MODE"))) {
        _cameraComponent = _add(new CameraComponent(_vehicle, this, this));
    }
    if (parameters->parameterExists(kBridgeComponentId, QStringLiteral("SW_VER"))) {
        _esp8266Component = _add(new ESP8266Component(_vehicle, this, this));
    }
    if (parameters->parameterExists(-1, QStringLiteral("SLNK_RADIO_CHAN"))) {
        _syslinkComponent = _add(new SyslinkComponent(_vehicle, this, this));
    }
    return _components;
}

void PX4AutoPilotPlugin::_actuatorsArrived()
{
    // Before the list is built there is nothing to do: the build takes the model as it is then.
    if (_components.isEmpty() || !_motorComponent || _actuatorComponent) {
        return;
    }
    if (!actuatorsPageShown(_vehicle->actuators())) {
        return;
    }
    // The position is needed so that the new page takes the old one's place and the order of the
    // others stays as it was.
    const int index = _components.indexOf(QVariant::fromValue(static_cast<VehicleComponent*>(_motorComponent)));
    if (index < 0) {
        return;
    }
    qCDebug(ActuatorsConfigLog) << "Actuator metadata arrived after the page list was built: Actuators replaces Motors";
    auto* page = new ActuatorComponent(_vehicle, this, this);
    page->connectTriggerParameters();
    // Without this, completing the new page would not update the overall setup state.
    connect(page, &VehicleComponent::setupCompleteChanged, this, &AutoPilotPlugin::_recalcSetupComplete);
    _components[index] = QVariant::fromValue(static_cast<VehicleComponent*>(page));
    _actuatorComponent = page;
    // QML may still show the Motors page: it goes once the event loop comes back.
    _motorComponent->deleteLater();
    // Cleared before the signal, so a slot that runs during it cannot reach the page awaiting
    // deletion, and a second arrival stops at the first check.
    _motorComponent = nullptr;
    emit vehicleComponentsChanged();
    _recalcSetupComplete();
}

QString PX4AutoPilotPlugin::prerequisiteSetup(VehicleComponent* component) const
{
    if (!component) {
        return QString();
    }
    // False while the list is unbuilt, as there is no airframe page to refer to yet.
    const bool airframeMissing = _airframeComponent && !_airframeComponent->setupComplete();
    if (qobject_cast<FlightModesComponent*>(component)) {
        if (px4RadioNotUsed(_vehicle)) {
            return QString();
        }
        // Airframe is asked before radio: with both incomplete, the user is sent to the airframe
        // page first and to the radio page once that is done.
        if (airframeMissing) {
            return _airframeComponent->name();
        }
        if (_radioComponent && !_radioComponent->setupComplete()) {
            return _radioComponent->name();
        }
        return QString();
    }
    if (qobject_cast<PX4RadioComponent*>(component)) {
        if (px4RadioNotUsed(_vehicle)) {
            return QString();
        }
        return airframeMissing ? _airframeComponent->name() : QString();
    }
    if (qobject_cast<PX4TuningComponent*>(component) || qobject_cast<PowerComponent*>(component)
        || qobject_cast<SafetyComponent*>(component) || qobject_cast<SensorsComponent*>(component)) {
        return airframeMissing ? _airframeComponent->name() : QString();
    }
    // Pages of other types, such as Motors or Camera, have no prerequisite.
    return QString();
}

void PX4AutoPilotPlugin::parametersReadyPreChecks()
{
    AutoPilotPlugin::parametersReadyPreChecks();

    ParameterManager* parameters = _vehicle ? _vehicle->parameterManager() : nullptr;
    // Existence is tested before the parameter is fetched, because the result is dereferenced
    // straight away.
    if (parameters && parameters->parameterExists(-1, QStringLiteral("SYS_HITL"))
        && parameters->getParameter(-1, QStringLiteral("SYS_HITL"))->rawValue().toBool()) {
        VehicleUserFeedback::instance()->showAppMessage(tr(hitlWarning));
    }
}
