/*
 * Gives QML pages the parameters of the active vehicle, or of the offline-editing vehicle when
 * none is active. Lookups go through VyrVehicleAccess, and a failed one can be entered in the
 * application's missing-parameter list. Names requested again go on a wait list that a single-shot
 * timer checks until it is empty; one signal then answers the requests made so far.
 */
#include "FactPanelController.h"

#include "Fact.h"
#include "VyrVehicleAccess.h"
#include "VyrLoggingCategory.h"

#include <QQmlEngine>
#include <QTimer>

VYR_LOGGING_CATEGORY(FactPanelControllerLog, "FactPanelControllerLog")

namespace {
// Parameters requested again are looked for on the autopilot's component.
constexpr int kAutopilotComponentId = 1;
constexpr int kMissingParameterCheckMsecs = 500;
} // namespace

FactPanelController::FactPanelController()
{
    VyrVehicleAccess* access = VyrVehicleAccess::instance();
    _vehicle = access->activeVehicle();
    if (_vehicle) {
        _uas       = access->uas(_vehicle);
        _autopilot = access->autopilotPlugin(_vehicle);
    } else {
        // On this path _uas and _autopilot stay null, so code that uses them must test for null
        // whatever _vehicle holds.
        _vehicle = access->offlineEditingVehicle();
    }

    _missingParametersTimer = new QTimer(this);
    _missingParametersTimer->setInterval(kMissingParameterCheckMsecs);
    _missingParametersTimer->setSingleShot(true);
    connect(_missingParametersTimer, &QTimer::timeout, this, &FactPanelController::_checkForMissingParameters);
}

void FactPanelController::_reportMissingParameter(int componentId, const QString& name)
{
    VyrVehicleAccess* access = VyrVehicleAccess::instance();
    if (componentId == -1 && _vehicle) {
        componentId = access->defaultComponentId(_vehicle);
    }

    access->noteMissingParameter(componentId, name);
    qCWarning(FactPanelControllerLog).noquote() << "Missing parameter:" << QStringLiteral("%1:%2").arg(componentId).arg(name);
}

bool FactPanelController::_allParametersExists(QStringList names)
{
    if (!_vehicle) {
        return true;
    }

    bool noMissingFacts = true;
    // The loop does not stop at the first gap, so that one call reports every missing name.
    for (const QString& name : names) {
        if (!VyrVehicleAccess::instance()->parameterExists(_vehicle, -1, name)) {
            _reportMissingParameter(-1, name);
            noMissingFacts = false;
        }
    }
    return noMissingFacts;
}

Fact* FactPanelController::getParameterFact(int componentId, const QString& name, bool reportMissing)
{
    VyrVehicleAccess* access = VyrVehicleAccess::instance();
    if (_vehicle && access->parameterExists(_vehicle, componentId, name)) {
        Fact* fact = access->getParameter(_vehicle, componentId, name);
        if (fact) {
            // The QML engine may take over and delete a parentless object returned from an
            // invokable method; this fact belongs to C++ code.
            QQmlEngine::setObjectOwnership(fact, QQmlEngine::CppOwnership);
        }
        return fact;
    }

    if (reportMissing) {
        _reportMissingParameter(componentId, name);
    }
    return nullptr;
}

bool FactPanelController::parameterExists(int componentId, const QString& name)
{
    return _vehicle ? VyrVehicleAccess::instance()->parameterExists(_vehicle, componentId, name) : false;
}

void FactPanelController::getMissingParameters(QStringList rgNames)
{
    VyrVehicleAccess* access = VyrVehicleAccess::instance();
    for (const QString& name : rgNames) {
        _missingParametersWaitList.append(name);
        if (_vehicle) {
            access->refreshParameter(_vehicle, kAutopilotComponentId, name);
        }
    }
    // Restarting the timer gives the newest request the full 500 ms too.
    _missingParametersTimer->start();
}

void FactPanelController::_checkForMissingParameters()
{
    VyrVehicleAccess* access = VyrVehicleAccess::instance();
    // A copy is walked because removeOne changes the member. A name requested twice is in the copy
    // twice, and each pass removes one of the two entries.
    const QStringList waitList = _missingParametersWaitList;
    for (const QString& name : waitList) {
        if (_vehicle && access->parameterExists(_vehicle, kAutopilotComponentId, name)) {
            _missingParametersWaitList.removeOne(name);
        }
    }

    if (_missingParametersWaitList.isEmpty()) {
        emit missingParametersAvailable();
    } else {
        _missingParametersTimer->start();
    }
}
