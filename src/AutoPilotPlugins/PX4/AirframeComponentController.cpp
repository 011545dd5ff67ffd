/*
 * Fills the airframe groups from the PX4 table, marks the entry that matches SYS_AUTOSTART, and
 * applies a newly chosen id to the vehicle. Applying is a chain of signals and single-shot timers:
 * changeAutostart writes two parameters, their confirmations start the reboot timer, and the
 * reboot starts the timer that closes the links. _applying spans the whole chain; it blocks a
 * second start and holds the wait cursor, so each way out of the chain has to pass through
 * _setApplying(false).
 */
#include "AirframeComponentController.h"

#include "Fact.h"
#include "LinkManager.h"
#include "MultiVehicleManager.h"
#include "PX4AirframeLoader.h"
#include "ParameterManager.h"
#include "ProtocolTimer.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"
#include "VehicleUserFeedback.h"
#include "VyrToolbox.h"

#include <QCursor>
#include <QGuiApplication>
#include <QtQml>

void AirframeType::addAirframe(Airframe* airframe)
{
    // Airframes are created without a parent, so this call is what gets them deleted together with
    // their group.
    airframe->setParent(this);
    _airframes.append(QVariant::fromValue(airframe));
}

AirframeComponentController::AirframeComponentController()
    : _rebootTimer(new ProtocolTimer(this))
    , _disconnectTimer(new ProtocolTimer(this))
    , _confirmTimer(new ProtocolTimer(this))
{
    // A function-local static runs its initializer once per process, so creating further
    // controllers does not register the types again.
    static const bool registered = [] {
        qmlRegisterUncreatableType<AirframeType>("Tarvelin.Controllers", 1, 0, "AiframeType",
                                                 QStringLiteral("Can only reference AirframeType"));
        qmlRegisterUncreatableType<Airframe>("Tarvelin.Controllers", 1, 0, "Aiframe",
                                             QStringLiteral("Can only reference Airframe"));
        return true;
    }();
    Q_UNUSED(registered)

    for (ProtocolTimer* timer : {_rebootTimer, _disconnectTimer, _confirmTimer}) {
        // Each timeout stands for one step of the chain; a repeating timer would run its step
        // again, for instance send a second reboot command.
        timer->setSingleShot(true);
    }
    connect(_rebootTimer, &ProtocolTimer::timeout, this, &AirframeComponentController::_rebootAfterStackUnwind);
    connect(_disconnectTimer, &ProtocolTimer::timeout, this, &AirframeComponentController::_disconnectAfterReboot);
    connect(_confirmTimer, &ProtocolTimer::timeout, this, &AirframeComponentController::_confirmTimedOut);

    // Leaving here keeps the group list empty and the autostart id at 0.
    if (!_vehicle || !_allParametersExists({QStringLiteral("SYS_AUTOSTART"), QStringLiteral("SYS_AUTOCONFIG")})) {
        return;
    }
    _autostartId = getParameterFact(-1, QStringLiteral("SYS_AUTOSTART"))->rawValue().toInt();

    bool found = false;
    const PX4AirframeLoader::AirframeTable& table = PX4AirframeLoader::airframeTable();
    for (const PX4AirframeLoader::AirframeGroup& group : table) {
        auto* type = new AirframeType(group.name, group.imageResource, this);
        for (int i = 0; i < group.airframes.count(); ++i) {
            const PX4AirframeLoader::Airframe& airframe = group.airframes[i];
            // The index counts within the group, not over the whole table. If an id occurs twice,
            // the warning is logged and the later entry replaces the earlier one as the current
            // airframe.
            if (airframe.autostartId == _autostartId) {
                if (found) {
                    qWarning() << "AirframeComponentController::AirframeComponentController duplicate ids found:"
                               << _autostartId;
                }
                found = true;
                _currentAirframeType = group.name;
                _currentVehicleName  = airframe.name;
                _currentVehicleIndex = i;
            }
            type->addAirframe(new Airframe(airframe.name, airframe.autostartId));
        }
        _airframeTypes.append(QVariant::fromValue(type));
    }

    // An id that the table does not know opens the custom panel. An id of 0 is left out of this,
    // so it does not open the panel even without a match.
    if (_autostartId != 0 && !found) {
        setShowCustomConfigPanel(true);
    }
}

AirframeComponentController::~AirframeComponentController()
{
    // The override cursor belongs to the application, not to this object, so a controller
    // destroyed in the middle of the chain must give it back here.
    _disconnectWriteWatch();
    _setApplying(false);
}

void AirframeComponentController::setShowCustomConfigPanel(bool show)
{
    if (_showCustomConfigPanel != show) {
        _showCustomConfigPanel = show;
        emit showCustomConfigPanelChanged(show);
    }
}

// Stores the choice only; the vehicle's parameter stays as it is until changeAutostart runs.
void AirframeComponentController::setAutostartId(int autostartId)
{
    if (_autostartId != autostartId) {
        _autostartId = autostartId;
        emit autostartIdChanged(autostartId);
    }
}

void AirframeComponentController::_setApplying(bool applying)
{
    // Qt stacks override cursors. Returning on an unchanged value keeps one restore for each set,
    // so repeated calls cannot remove a cursor that someone else has set.
    if (_applying == applying) {
        return;
    }
    _applying = applying;
    if (applying) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    } else {
        QGuiApplication::restoreOverrideCursor();
    }
    emit applyingChanged();
}

void AirframeComponentController::_disconnectWriteWatch()
{
    for (const QPointer<Fact>& fact : qAsConst(_watchedFacts)) {
        // The QPointer turns null when its Fact is deleted, and Qt has already dropped the
        // connection by then.
        if (fact) {
            disconnect(fact, &Fact::vehicleUpdated, this, &AirframeComponentController::_waitParamWriteSignal);
        }
    }
    _watchedFacts.clear();
}

void AirframeComponentController::changeAutostart()
{
    auto* vehicle = qobject_cast<Vehicle*>(_vehicle.data());
    VyrToolbox* toolbox = vehicle ? vehicle->toolbox() : nullptr;
    if (!vehicle || !toolbox || _applying) {
        return;
    }
    // The last step closes every link, which would cut off the other vehicles too.
    if (toolbox->multiVehicleManager() && toolbox->multiVehicleManager()->vehicles()->count() > 1) {
        VehicleUserFeedback::instance()->showAppMessage(tr(multipleVehiclesMessage));
        return;
    }
    if (!_allParametersExists({QStringLiteral("SYS_AUTOSTART"), QStringLiteral("SYS_AUTOCONFIG")})) {
        return;
    }

    _setApplying(true);
    Fact* autostart  = getParameterFact(-1, QStringLiteral("SYS_AUTOSTART"));
    Fact* autoconfig = getParameterFact(-1, QStringLiteral("SYS_AUTOCONFIG"));

    // Old connections go first, since a fact connected twice would be counted twice. The new ones
    // are made before the writes below so that no confirmation can be missed.
    _disconnectWriteWatch();
    _waitParamWriteSignalCount = 0;
    for (Fact* fact : {autostart, autoconfig}) {
        connect(fact, &Fact::vehicleUpdated, this, &AirframeComponentController::_waitParamWriteSignal);
        _watchedFacts.append(fact);
    }
    _confirmTimer->start(confirmTimeoutMs);

    autostart->forceSetRawValue(_autostartId);
    autoconfig->forceSetRawValue(1);
}

void AirframeComponentController::_waitParamWriteSignal(QVariant /*value*/)
{
    if (++_waitParamWriteSignalCount == 2) {
        // Stopped before the reboot delay begins, otherwise the timeout message could still appear
        // during an accepted change.
        _confirmTimer->stop();
        _disconnectWriteWatch();
        _rebootTimer->start(rebootDelayMs);
    }
}

void AirframeComponentController::_confirmTimedOut()
{
    // With the watch removed, a confirmation that arrives after the timeout can no longer trigger
    // a reboot.
    _disconnectWriteWatch();
    _setApplying(false);
    VehicleUserFeedback::instance()->showAppMessage(tr(confirmTimeoutMessage));
}

void AirframeComponentController::_rebootAfterStackUnwind()
{
    auto* vehicle = qobject_cast<Vehicle*>(_vehicle.data());
    // The vehicle may have gone away during the delay; the chain then ends here and the page
    // becomes usable again.
    if (!vehicle) {
        _setApplying(false);
        return;
    }
    vehicle->sendMavCommand(vehicle->defaultComponentId(), MAV_CMD_PREFLIGHT_REBOOT_SHUTDOWN, true, 1.0f);
    // The command goes out while events run; the links are closed a second later.
    _disconnectTimer->start(disconnectDelayMs);
}

void AirframeComponentController::_disconnectAfterReboot()
{
    auto* vehicle = qobject_cast<Vehicle*>(_vehicle.data());
    VyrToolbox* toolbox = vehicle ? vehicle->toolbox() : nullptr;
    // Runs whether or not the vehicle still exists, so the wait cursor does not outlive the chain.
    _setApplying(false);
    if (toolbox && toolbox->linkManager()) {
        toolbox->linkManager()->disconnectAll();
    }
}
