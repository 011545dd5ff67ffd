/*
 * Derives one overall "setup complete" state from the vehicle's setup pages and keeps it current.
 * Once parameters are ready, it is computed, each page's change signal is connected to the same
 * calculation, and the user is sent to the setup view if something is unfinished.
 */
#include "AutoPilotPlugin.h"

#include "Vehicle.h"
#include "VehicleComponent.h"
#include "VehicleUserFeedback.h"
#include "VyrLoggingCategory.h"

VYR_LOGGING_CATEGORY(AutoPilotPluginLog, "AutoPilotPluginLog")

namespace {
const char* const kIncorrectlyTyped = "AutoPilotPlugin::_recalcSetupComplete Incorrectly typed VehicleComponent";
}

AutoPilotPlugin::AutoPilotPlugin(Vehicle* vehicle, QObject* parent)
    : QObject(parent)
    , _vehicle(vehicle)
    , _firmwarePlugin(vehicle ? vehicle->firmwarePlugin() : nullptr)
{
}

AutoPilotPlugin::~AutoPilotPlugin() = default;

void AutoPilotPlugin::_recalcSetupComplete()
{
    // Starts from complete, so a vehicle without pages counts as set up. An entry of the wrong
    // type is logged and has no influence.
    bool newSetupComplete = true;
    for (const QVariant& entry : vehicleComponents()) {
        auto* component = qobject_cast<VehicleComponent*>(entry.value<QObject*>());
        if (!component) {
            qWarning() << kIncorrectlyTyped;
            continue;
        }
        if (!component->setupComplete()) {
            newSetupComplete = false;
            break;
        }
    }

    // Listeners hear only real changes: a page that finishes while another is still incomplete
    // causes no signal.
    if (_setupComplete != newSetupComplete) {
        _setupComplete = newSetupComplete;
        emit setupCompleteChanged(_setupComplete);
    }
}

void AutoPilotPlugin::parametersReadyPreChecks()
{
    // Must run before the check at the end, which would otherwise judge an outdated state.
    _recalcSetupComplete();

    for (const QVariant& entry : vehicleComponents()) {
        auto* component = qobject_cast<VehicleComponent*>(entry.value<QObject*>());
        if (component) {
            // A second parameter load runs these checks again: one connection per page.
            connect(component, &VehicleComponent::setupCompleteChanged, this, &AutoPilotPlugin::_recalcSetupComplete,
                    Qt::UniqueConnection);
        } else {
            qWarning() << kIncorrectlyTyped;
        }
    }

    if (_setupComplete) {
        return;
    }

    qCDebug(AutoPilotPluginLog) << "Setup incomplete: showing the setup view";
    VehicleUserFeedback::instance()->showAppMessage(tr(setupRequiredMessage));
    // The parameter manager announces parametersReady right after this call: the setup view is
    // asked for through the event queue, so no event is processed in between.
    VehicleUserFeedback::instance()->showSetupView();
}
