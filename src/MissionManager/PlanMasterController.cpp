/*
 * Holds one flight plan as three elements (mission, geofence and rally points) and moves it as a
 * whole between the editor, a vehicle and files. Vehicle transfers run in a chain, mission then
 * fence then rally points; one-shot flags record which step is due, so a completion signal
 * belonging to no transfer started here does not advance the chain. _managerVehicle is the vehicle
 * the plan is bound to, or the controller's own offline vehicle when there is none. File saves go
 * through a temporary file, and file loads take a snapshot first so that a failed load can be
 * rolled back. One of the start methods has to run after construction before the plan follows any
 * vehicle.
 */
#include "PlanMasterController.h"

#include "AppSettings.h"
#include "GeoFenceManager.h"
#include "JsonHelper.h"
#include "KMLPlanDocument.h"
#include "LinkConfiguration.h"
#include "LinkInterface.h"
#include "MissionManager.h"
#include "MultiVehicleManager.h"
#include "CorridorScanPlanCreator.h"
#include "PlanCreator.h"
#include "RallyPointController.h"
#include "RallyPointManager.h"
#include "SettingsManager.h"
#include "StructureScanPlanCreator.h"
#include "SurveyPlanCreator.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VehicleUserFeedback.h"
#include "VyrApplication.h"
#include "VyrCorePlugin.h"
#include "VyrQmlTypes.h"
#include "VyrLoggingCategory.h"
#include "VyrMAVLink.h"
#include "VyrToolbox.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

VYR_LOGGING_CATEGORY(PlanMasterControllerLog, "PlanMasterControllerLog")

const char* PlanMasterController::jsonMissionObjectKey      = "mission";
const char* PlanMasterController::jsonGeoFenceObjectKey     = "geoFence";
const char* PlanMasterController::jsonRallyPointsObjectKey  = "rallyPoints";

namespace {
const char* const kPlanFileType     = "Plan";
const char* const kGroundStation    = "Tarvelin";
// Written into saved plans and also passed to the header check on load, so raising it changes both
// what is written and what is accepted.
constexpr int     kPlanFileVersion  = 1;

// A function-local static is built on first use, so the factories can be set from another file's
// static initialisation. Until one is set it tests false, and the constructor creates the standard
// element instead.
PlanMasterController::MissionElementFactory& missionElementFactory()
{
    static PlanMasterController::MissionElementFactory factory;
    return factory;
}

PlanMasterController::RallyElementFactory& rallyElementFactory()
{
    static PlanMasterController::RallyElementFactory factory;
    return factory;
}
} // namespace

// The factories are shared by the whole process and read only during construction: a controller
// that already exists keeps the elements it was built with.
void PlanMasterController::setElementFactories(MissionElementFactory missionFactory, RallyElementFactory rallyFactory)
{
    missionElementFactory() = std::move(missionFactory);
    rallyElementFactory()   = std::move(rallyFactory);
}

// Prefers the QML toolbox and falls back to the application's. With neither, the toolbox is null,
// and the code below tests for that before using it.
PlanMasterController::PlanMasterController(QObject* parent)
    : PlanMasterController(vyrQmlToolbox() ? vyrQmlToolbox()
                                           : (VyrApplication::instance() ? VyrApplication::instance()->toolbox() : nullptr),
                           parent)
{
}

PlanMasterController::PlanMasterController(VyrToolbox* toolbox, QObject* parent)
    : QObject(parent)
    , _toolbox(toolbox)
    , _multiVehicleMgr(toolbox ? toolbox->multiVehicleManager() : nullptr)
{
    // A child of this object, so QObject deletes it after the destructor body has run, by which
    // time the elements are gone.
    _controllerVehicle = new Vehicle(Vehicle::kFirmwareFromOfflineSettings, Vehicle::kVehicleFromOfflineSettings,
                                     toolbox ? toolbox->firmwarePluginManager() : nullptr, this);
    // Pointing at the offline vehicle instead of null lets methods such as syncInProgress()
    // dereference _managerVehicle without a check.
    _managerVehicle = _controllerVehicle;

    _missionController.reset(missionElementFactory() ? missionElementFactory()(this) : new MissionController(this));
    _geoFenceController.reset(new GeoFenceController(this));
    _rallyPointController.reset(rallyElementFactory() ? rallyElementFactory()(this) : new RallyPointController(this));
    // Has to come after the three resets, because it connects to the elements they hold.
    _init();
}

PlanMasterController::~PlanMasterController()
{
    // Cut first, so that no completion signal from the vehicle can reach a slot here once the
    // elements have been reset to null.
    for (const QMetaObject::Connection& connection : qAsConst(_managerConnections)) {
        disconnect(connection);
    }
    // The elements go before the vehicles they are bound to.
    _missionController.reset();
    _geoFenceController.reset();
    _rallyPointController.reset();
}

void PlanMasterController::_init()
{
    // The casts give the braced list a single element type, without which the range loop could not
    // deduce it.
    for (PlanElementController* element : { static_cast<PlanElementController*>(_missionController.get()),
                                            static_cast<PlanElementController*>(_geoFenceController.get()),
                                            _rallyPointController.get() }) {
        connect(element, &PlanElementController::dirtyChanged,          this, &PlanMasterController::dirtyChanged);
        connect(element, &PlanElementController::containsItemsChanged,  this, &PlanMasterController::containsItemsChanged);
        // The element's own flag is dropped because syncInProgressChanged() carries no value;
        // listeners read syncInProgress(), which covers all three managers.
        connect(element, &PlanElementController::syncInProgressChanged, this, [this](bool) { emit syncInProgressChanged(); });
    }
    // The type of the offline vehicle can change while it is the plan's vehicle, and the list of
    // creators depends on whether that type is fixed-wing.
    connect(_controllerVehicle, &Vehicle::vehicleTypeChanged, this, &PlanMasterController::_updatePlanCreatorsList);
    connect(_missionController.get(), &MissionController::sendToVehicleRefused, this, &PlanMasterController::_missionSendRefused);
}

void PlanMasterController::_startElements(bool flyView)
{
    _missionController->start(flyView);
    _geoFenceController->start(flyView);
    _rallyPointController->start(flyView);
}

// Binds the plan to whichever vehicle is active, now and later. The elements start first, since
// binding a vehicle may at once ask them to show its plan. The direct call handles a vehicle that
// is already active; the connection reports only later changes.
void PlanMasterController::start()
{
    // Lets setDisableVehicleConnection() rebind to the active vehicle. A controller started with a
    // fixed vehicle leaves this unset here and so is not rebound.
    _followsActiveVehicle = true;
    _startElements(_flyView);
    _activeVehicleChanged(_multiVehicleMgr ? _multiVehicleMgr->activeVehicle() : nullptr);
    if (_multiVehicleMgr) {
        connect(_multiVehicleMgr, &MultiVehicleManager::activeVehicleChanged, this, &PlanMasterController::_activeVehicleChanged);
    }
    // Needed when _activeVehicleChanged() returned early, as it does with vehicle connection
    // disabled, because the list would then not have been built. Otherwise this repeat changes
    // nothing.
    _updatePlanCreatorsList();
}

// Binds to one given vehicle and does not listen for active vehicle changes. With
// deleteWhenSendCompleted the controller deletes itself after the upload, so it must live on the
// heap and the caller must not use it afterwards.
void PlanMasterController::startStaticActiveVehicle(Vehicle* vehicle, bool deleteWhenSendCompleted)
{
    // Set before the elements start and the vehicle is bound, as both steps depend on it.
    _flyView = true;
    _deleteWhenSendCompleted = deleteWhenSendCompleted;
    _startElements(_flyView);
    _activeVehicleChanged(vehicle);
}

void PlanMasterController::setDisableVehicleConnection(bool disable)
{
    if (disable == _disableVehicleConnection) {
        return;
    }
    _disableVehicleConnection = disable;
    // Applies the new setting at once: disabling falls back to the offline vehicle, enabling picks
    // up the vehicle active at this moment.
    if (_followsActiveVehicle) {
        _activeVehicleChanged(_multiVehicleMgr ? _multiVehicleMgr->activeVehicle() : nullptr);
    }
}

// Rebinds the plan in a fixed order: drop the old vehicle's connections, switch _managerVehicle
// and _offline, announce both, then decide what happens to the plan. The Fly view simply follows
// the vehicle, while the Plan view keeps unsaved work.
void PlanMasterController::_activeVehicleChanged(Vehicle* activeVehicle)
{
    if (_disableVehicleConnection) {
        // No vehicle is ever the plan's: it is edited on the offline editing vehicle, and a
        // vehicle coming or going leaves the plan as it is.
        if (_managerVehicle == _controllerVehicle) {
            return;
        }
        activeVehicle = nullptr;
    }
    // Stops a repeated call for the same vehicle from reloading the plan. Null differs from
    // _managerVehicle, which then points at the offline vehicle, so a call without a vehicle still
    // runs the offline path below.
    if (activeVehicle == _managerVehicle) {
        return;
    }

    // Without this, a transfer finishing on the previous vehicle would advance the load or send
    // chain of the new one.
    for (const QMetaObject::Connection& connection : qAsConst(_managerConnections)) {
        disconnect(connection);
    }
    _managerConnections.clear();

    if (activeVehicle) {
        _managerVehicle = activeVehicle;

        // The offline editing vehicle afterwards resembles the last connected one.
        if (_toolbox && _toolbox->settingsManager()) {
            AppSettings* appSettings = _toolbox->settingsManager()->appSettings();
            const int firmwareType = activeVehicle->firmwareType();
            // PX4 and ArduPilot are kept as they are; every other autopilot type is stored as
            // generic.
            const int firmwareClass = firmwareType == MAV_AUTOPILOT_PX4 ? MAV_AUTOPILOT_PX4
                                    : firmwareType == MAV_AUTOPILOT_ARDUPILOTMEGA ? MAV_AUTOPILOT_ARDUPILOTMEGA
                                    : MAV_AUTOPILOT_GENERIC;
            appSettings->offlineEditingFirmwareClass()->setRawValue(firmwareClass);
            appSettings->offlineEditingVehicleClass()->setRawValue(
                static_cast<int>(VyrMAVLink::vehicleClass(static_cast<MAV_TYPE>(activeVehicle->vehicleType()))));
        }

        // The handles are kept so that exactly these connections can be cut on the next change.
        // The signals also fire for transfers this controller did not start, which is why most of
        // the slots test a flag first.
        _managerConnections
            << connect(activeVehicle->missionManager(),    &MissionManager::newMissionItemsAvailable, this, &PlanMasterController::_loadMissionComplete)
            << connect(activeVehicle->geoFenceManager(),   &GeoFenceManager::loadComplete,            this, &PlanMasterController::_loadGeoFenceComplete)
            << connect(activeVehicle->rallyPointManager(), &RallyPointManager::loadComplete,          this, &PlanMasterController::_loadRallyPointsComplete)
            << connect(activeVehicle->missionManager(),    &MissionManager::sendComplete,             this, &PlanMasterController::_sendMissionComplete)
            << connect(activeVehicle->geoFenceManager(),   &GeoFenceManager::sendComplete,            this, &PlanMasterController::_sendGeoFenceComplete)
            << connect(activeVehicle->rallyPointManager(), &RallyPointManager::sendComplete,          this, &PlanMasterController::_sendRallyPointsComplete);
        _offline = false;
    } else {
        _managerVehicle = _controllerVehicle;
        _offline = true;
    }

    // Both members are already updated here, so a handler that calls back into this object sees
    // the new vehicle.
    emit offlineChanged(_offline);
    emit managerVehicleChanged(_managerVehicle);

    if (_flyView) {
        if (_offline) {
            removeAll();
        } else {
            _showManagerVehiclePlan();
        }
    } else if (containsItems()) {
        // Unsaved edits are neither cleared nor replaced. The signal leaves the choice to the
        // user, and showPlanFromManagerVehicle() can carry out the replacement later.
        if (dirty()) {
            emit promptForPlanUsageOnVehicleChange();
        } else if (_offline) {
            removeAll();
        } else {
            _showManagerVehiclePlan();
        }
    } else if (!_offline) {
        _showManagerVehiclePlan();
    }

    // Emitted even if the values are unchanged, since all three may now describe another plan, and
    // syncInProgress() reads another vehicle's managers.
    emit containsItemsChanged(containsItems());
    emit syncInProgressChanged();
    emit dirtyChanged(dirty());
    _updatePlanCreatorsList();
}

void PlanMasterController::_showManagerVehiclePlan()
{
    // A busy manager may still be delivering the initial plan, so the request is marked complete
    // below only when all three are idle.
    const bool managersBusy = _managerVehicle->missionManager()->inProgress()
        || _managerVehicle->geoFenceManager()->inProgress() || _managerVehicle->rallyPointManager()->inProgress();
    if (!_managerVehicle->initialPlanRequestComplete() && !managersBusy) {
        // The initial download went wrong and everything is idle: show what there is.
        _managerVehicle->setInitialPlanRequestComplete();
    }
    // Each element is asked only if the one before it returned false.
    if (!_missionController->showPlanFromManagerVehicle()) {
        if (!_geoFenceController->showPlanFromManagerVehicle()) {
            _rallyPointController->showPlanFromManagerVehicle();
        }
    }
}

// Replaces the plan without looking at dirty(), so the caller must have settled what happens to
// unsaved edits beforehand.
void PlanMasterController::showPlanFromManagerVehicle()
{
    if (_offline) {
        qCDebug(PlanMasterControllerLog) << "showPlanFromManagerVehicle: Plan View - No new vehicle, clear any previous plan";
        removeAll();
    } else {
        qCDebug(PlanMasterControllerLog) << "showPlanFromManagerVehicle: Plan View - New vehicle available, show plan from new manager vehicle";
        _showManagerVehiclePlan();
    }
}

// Gate for both transfer directions. A missing link is refused silently, a high latency link with
// a message.
bool PlanMasterController::_vehicleLinkAllowsTransfer(bool upload)
{
    // Locking the weak pointer keeps the link alive while its configuration is being examined.
    SharedLinkInterfacePtr link = _managerVehicle->vehicleLinkManager()
        ? _managerVehicle->vehicleLinkManager()->primaryLink().lock() : SharedLinkInterfacePtr();
    if (!link) {
        return false;
    }
    if (link->linkConfiguration() && link->linkConfiguration()->isHighLatency()) {
        VehicleUserFeedback::instance()->showAppMessage(upload ? tr("Upload not supported on high latency links.")
                                                               : tr("Download not supported on high latency links."));
        return false;
    }
    return true;
}

bool PlanMasterController::_fenceSupported() const
{
    return _geoFenceController->supported();
}

bool PlanMasterController::_rallySupported() const
{
    return _rallyPointController->supported();
}

// Starts the download chain. _loadGeoFence lets _loadMissionComplete() run once, which sets
// _loadRallyPoints for _loadGeoFenceComplete(), which starts the rally points. A refused call
// leaves the plan and the flags as they were.
void PlanMasterController::loadFromVehicle()
{
    if (!_vehicleLinkAllowsTransfer(false /* upload */)) {
        return;
    }
    if (_flyView) {
        qCWarning(PlanMasterControllerLog) << "PlanMasterController::loadFromVehicle called from Fly view";
        return;
    }
    if (syncInProgress()) {
        qCWarning(PlanMasterControllerLog) << "PlanMasterController::loadFromVehicle called while syncInProgress";
        return;
    }
    // Set before the mission load begins, because _loadMissionComplete() ignores its signal while
    // this is false.
    _loadGeoFence = true;
    _missionController->loadFromVehicle();
    setDirty(false);
}

void PlanMasterController::_loadMissionComplete()
{
    // New mission items can also arrive without loadFromVehicle(); those must not set off a fence
    // download.
    if (_flyView || !_loadGeoFence) {
        return;
    }
    // Both flags change before the next step starts, since _loadGeoFenceComplete() may run inside
    // this very call, as it does for a vehicle without fence support.
    _loadGeoFence = false;
    _loadRallyPoints = true;
    if (_fenceSupported()) {
        _geoFenceController->loadFromVehicle();
    } else {
        // The previous plan's fence would otherwise stay beside the new mission. No signal will
        // follow, so the completion is called by hand to keep the chain going.
        _geoFenceController->removeAll();
        _loadGeoFenceComplete();
    }
    setDirty(false);
}

void PlanMasterController::_loadGeoFenceComplete()
{
    if (_flyView || !_loadRallyPoints) {
        return;
    }
    _loadRallyPoints = false;
    if (_rallySupported()) {
        _rallyPointController->loadFromVehicle();
    } else {
        _rallyPointController->removeAll();
        _loadRallyPointsComplete();
    }
    setDirty(false);
}

// End of the chain: there is no further step to start and no flag left to clear.
void PlanMasterController::_loadRallyPointsComplete()
{
    qCDebug(PlanMasterControllerLog) << "PlanMasterController::_loadRallyPointsComplete";
}

// Starts the upload chain. Both early exits also release a one-shot controller, which would
// otherwise outlive an upload that never began.
void PlanMasterController::sendToVehicle()
{
    if (!_vehicleLinkAllowsTransfer(true /* upload */)) {
        _releaseOneShot();
        return;
    }
    if (syncInProgress()) {
        qCWarning(PlanMasterControllerLog) << "PlanMasterController::sendToVehicle called while syncInProgress";
        _releaseOneShot();
        return;
    }
    _uploadFailed = false;
    // Also tells whether the mission was accepted: _missionSendRefused() clears it from within the
    // send call, and the test after that call then leaves the plan dirty.
    _sendGeoFence = true;
    _missionController->sendToVehicle();
    if (!_sendGeoFence) {
        // The mission refused: nothing of the plan goes out, and it stays unsent.
        return;
    }
    // Marked clean as soon as the upload is under way; a step that fails later marks the plan
    // dirty again.
    setDirty(false);
}

// A refusal counts only while a send is waiting on the mission. Clearing the flag stops the chain
// before the fence or rally points go out.
void PlanMasterController::_missionSendRefused(const QString& reason)
{
    if (!_sendGeoFence) {
        return;
    }
    _sendGeoFence = false;
    VehicleUserFeedback::instance()->showAppMessage(reason);
    _releaseOneShot();
}

// The error is accumulated over the chain. If the mission fails and the fence and rally points
// succeed, _uploadFailed goes true, true, true and the plan ends up dirty.
void PlanMasterController::_sendMissionComplete(bool error)
{
    if (!_sendGeoFence) {
        return;
    }
    // Switched before the fence is sent, because the rest of the chain may run to its end inside
    // the calls below.
    _sendGeoFence = false;
    _sendRallyPoints = true;
    // A failed step does not stop the chain, but the plan is not what the vehicle has.
    _uploadFailed |= error;
    if (_fenceSupported()) {
        _geoFenceController->sendToVehicle();
    } else {
        // Having nothing to send is no failure, so a vehicle without fence support can still end
        // with a clean plan.
        _sendGeoFenceComplete(false);
    }
    setDirty(_uploadFailed);
}

void PlanMasterController::_sendGeoFenceComplete(bool error)
{
    if (!_sendRallyPoints) {
        return;
    }
    _sendRallyPoints = false;
    _uploadFailed |= error;
    // Dirty is only ever set here; a successful step leaves the elements' flags as they are.
    if (_uploadFailed) {
        setDirty(true);
    }
    if (_rallySupported()) {
        _rallyPointController->sendToVehicle();
    } else {
        _sendRallyPointsComplete(false);
    }
}

void PlanMasterController::_sendRallyPointsComplete(bool error)
{
    _uploadFailed |= error;
    if (_uploadFailed) {
        setDirty(true);
    }
    // Reached whether or not the steps succeeded, so a one-shot controller goes away after a
    // failed upload too.
    _releaseOneShot();
}

void PlanMasterController::_releaseOneShot()
{
    // A controller that exists only to upload one plan goes when the upload ends or is refused.
    if (_deleteWhenSendCompleted) {
        // Deletion waits for the event loop. The chain can end inside _sendMissionComplete(),
        // which still calls setDirty() on this object afterwards.
        deleteLater();
    }
}

// Empties the plan held here; removeAllFromVehicle() is the one that also clears the vehicle.
void PlanMasterController::removeAll()
{
    _missionController->removeAll();
    _geoFenceController->removeAll();
    _rallyPointController->removeAll();
    // Offline there is no vehicle copy to differ from, so the empty plan counts as clean. When
    // connected, the elements' own dirty state stands.
    if (_offline) {
        setDirty(false);
    }
    // The emptied plan is no longer that file's: a later Save must not overwrite it.
    if (_offline || !_currentPlanFile.isEmpty()) {
        // _savedPlan can stay: savedToFile() is false without a file name, and naming a file again
        // clears the old bytes.
        _currentPlanFile.clear();
        emit currentPlanFileChanged();
    }
}

void PlanMasterController::removeAllFromVehicle()
{
    if (_offline) {
        qWarning() << "PlanMasterController::removeAllFromVehicle called while offline";
        return;
    }
    _missionController->removeAllFromVehicle();
    if (_fenceSupported()) {
        _geoFenceController->removeAllFromVehicle();
    }
    if (_rallySupported()) {
        _rallyPointController->removeAllFromVehicle();
    }
    setDirty(false);
}

bool PlanMasterController::containsItems() const
{
    return _missionController->containsItems() || _geoFenceController->containsItems()
        || _rallyPointController->containsItems();
}

// Asks the managers of the vehicle bound now, so the answer can change when the vehicle does; that
// is why _activeVehicleChanged() emits syncInProgressChanged().
bool PlanMasterController::syncInProgress() const
{
    return _managerVehicle->missionManager()->inProgress() || _managerVehicle->geoFenceManager()->inProgress()
        || _managerVehicle->rallyPointManager()->inProgress();
}

bool PlanMasterController::dirty() const
{
    return _missionController->dirty() || _geoFenceController->dirty() || _rallyPointController->dirty();
}

void PlanMasterController::setDirty(bool dirty)
{
    _missionController->setDirty(dirty);
    _geoFenceController->setDirty(dirty);
    _rallyPointController->setDirty(dirty);
}

// Readiness is decided by the mission alone; the fence and rally points are not asked.
int PlanMasterController::readyForSaveState()
{
    return _missionController->readyForSaveState();
}

QString PlanMasterController::readyForSaveReason()
{
    return _missionController->readyForSaveReason();
}

// The three extensions besides the plan's own must match those tested in loadFromFile(): one added
// only here would be parsed as a JSON plan.
QStringList PlanMasterController::loadNameFilters() const
{
    return QStringList{ tr("Supported types (*.%1 *.%2 *.%3 *.%4)")
                            .arg(fileExtension(), QStringLiteral("mission"), QStringLiteral("waypoints"), QStringLiteral("txt")),
                        tr("All Files (*)") };
}

QStringList PlanMasterController::saveNameFilters() const
{
    return QStringList{ tr("Plan Files (*.%1)").arg(fileExtension()), tr("All Files (*)") };
}

// A list set before the first update keeps the default creators from being made. The replaced list
// is not deleted here.
void PlanMasterController::setPlanCreators(QmlObjectListModel* planCreators)
{
    if (planCreators != _planCreators) {
        _planCreators = planCreators;
        emit planCreatorsChanged(_planCreators);
    }
}

// The number of entries shows whether the structure scan is offered: three without it, four with
// it. Changing to a fixed-wing vehicle takes out index 3 and leaves three; changing back inserts
// at index 3 and makes four again.
void PlanMasterController::_updatePlanCreatorsList()
{
    if (_flyView) {
        return;
    }
    if (!_planCreators) {
        _planCreators = new QmlObjectListModel(this);
        _planCreators->insert(0, new BlankPlanCreator(this, this));
        _planCreators->insert(1, new SurveyPlanCreator(this, this));
        _planCreators->insert(2, new CorridorScanPlanCreator(this, this));
        emit planCreatorsChanged(_planCreators);
    }

    // Structure scans are not flown by fixed-wing vehicles.
    const bool fixedWing = _managerVehicle
            && VyrMAVLink::vehicleClass(static_cast<MAV_TYPE>(_managerVehicle->vehicleType())) == VyrMAVLink::FixedWing;
    if (!fixedWing && _planCreators->count() < 4) {
        _planCreators->insert(_planCreators->count(), new StructureScanPlanCreator(this, this));
    } else if (fixedWing && _planCreators->count() == 4) {
        // Deleted later instead of at once, because a view may still be using the entry during the
        // current event.
        _planCreators->takeAt(3)->deleteLater();
    }
}

// A new name discards the saved content, which belonged to the old file. Callers therefore set the
// name first and store _savedPlan afterwards; the other way round, the content just stored would
// be lost.
void PlanMasterController::_setCurrentPlanFile(const QString& planFile)
{
    if (planFile != _currentPlanFile) {
        _savedPlan.clear();
    }
    _currentPlanFile = planFile;
    emit currentPlanFileChanged();
}

// Serves both saving and the comparison in savedToFile(), so the plugin hooks run for either. They
// must yield the same result for an unchanged plan, or savedToFile() would report a difference.
QJsonDocument PlanMasterController::buildPlanDocument()
{
    VyrCorePlugin* corePlugin = _toolbox ? _toolbox->corePlugin() : nullptr;

    QJsonObject planJson;
    if (corePlugin) {
        corePlugin->beforePlanSave(this, planJson);
    }
    // Written after beforePlanSave(), so these keys replace any of the same name the plugin put
    // in. afterPlanSave() runs last and sees the finished object.
    planJson[JsonHelper::jsonGroundStationKey] = QLatin1String(kGroundStation);
    planJson[JsonHelper::jsonFileTypeKey]      = QLatin1String(kPlanFileType);
    planJson[JsonHelper::jsonVersionKey]       = kPlanFileVersion;

    QJsonObject missionJson;
    if (corePlugin) {
        corePlugin->beforeMissionSave(this, missionJson);
    }
    _missionController->save(missionJson);
    if (corePlugin) {
        corePlugin->afterMissionSave(this, missionJson);
    }
    QJsonObject fenceJson;
    _geoFenceController->save(fenceJson);
    QJsonObject rallyJson;
    _rallyPointController->save(rallyJson);

    planJson[QLatin1String(jsonMissionObjectKey)]     = missionJson;
    planJson[QLatin1String(jsonGeoFenceObjectKey)]    = fenceJson;
    planJson[QLatin1String(jsonRallyPointsObjectKey)] = rallyJson;
    if (corePlugin) {
        corePlugin->afterPlanSave(this, planJson);
    }
    return QJsonDocument(planJson);
}

void PlanMasterController::saveToCurrent()
{
    if (!_currentPlanFile.isEmpty()) {
        saveToFile(_currentPlanFile);
    }
}

void PlanMasterController::saveToFile(const QString& filename)
{
    if (filename.isEmpty()) {
        return;
    }
    QString planFilename = filename;
    // Looks only at the last path component and adds the extension only if it has no dot:
    // "maps.d/field" gets the extension, "maps.d/field.v2" keeps its name.
    if (!QFileInfo(filename).fileName().contains(QLatin1Char('.'))) {
        planFilename += QLatin1Char('.') + fileExtension();
    }

    // Written beside the target and renamed over it only when complete: a failed save never
    // leaves a truncated plan behind.
    QSaveFile     file(planFilename);
    QString       errorText;
    QJsonDocument plan;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        errorText = file.errorString();
    } else {
        plan = buildPlanDocument();
        const QByteArray bytes = plan.toJson();
        // A short write counts as a failure just like an error. The target is replaced only by
        // commit().
        if (file.write(bytes) != bytes.size() || !file.commit()) {
            // Read before cancelWriting(), which sets an error text of its own.
            errorText = file.errorString();
            file.cancelWriting();
        }
    }
    if (!errorText.isEmpty()) {
        VehicleUserFeedback::instance()->showAppMessage(tr("Plan save error %1 : %2").arg(filename, errorText));
        // After a failure no file is current: saveToCurrent() does nothing and savedToFile() is
        // false until a save or load names one again. The plan in memory is untouched.
        _setCurrentPlanFile(QString());
        return;
    }

    if (_currentPlanFile != planFilename) {
        _setCurrentPlanFile(planFilename);
    }
    // Taken from the very document that was written, in the compact form savedToFile() compares
    // against.
    _savedPlan = plan.toJson(QJsonDocument::Compact);
    // Connected, the plan still differs from the vehicle's: it stays dirty until uploaded.
    if (_offline) {
        setDirty(false);
    }
}

// The plan is built afresh and compared with what the file got: any edit since, whichever
// element it touched and whether or not the plan was dirty already, makes them differ.
bool PlanMasterController::savedToFile()
{
    // The cheap tests come first, so the plan is built only when there is something to compare.
    // Empty saved content, as after loading a legacy file, means not saved.
    return !_currentPlanFile.isEmpty() && !_savedPlan.isEmpty()
        && buildPlanDocument().toJson(QJsonDocument::Compact) == _savedPlan;
}

void PlanMasterController::_showLoadError(const QString& filename, const QString& detail)
{
    VehicleUserFeedback::instance()->showAppMessage(tr("Error loading Plan file (%1). %2").arg(filename, detail));
}

// Copies the plan through the elements' own save(), without the plugin hooks, and records each
// dirty flag separately because setDirty() on this class would make all three equal.
PlanMasterController::Snapshot PlanMasterController::_snapshot()
{
    Snapshot snapshot;
    snapshot.missionDirty       = _missionController->dirty();
    snapshot.geoFenceDirty      = _geoFenceController->dirty();
    snapshot.rallyPointsDirty   = _rallyPointController->dirty();
    _missionController->save(snapshot.mission);
    _geoFenceController->save(snapshot.geoFence);
    _rallyPointController->save(snapshot.rallyPoints);
    return snapshot;
}

void PlanMasterController::_restore(const Snapshot& snapshot)
{
    QString errorString;
    if (!_missionController->load(snapshot.mission, errorString)
        || !_geoFenceController->load(snapshot.geoFence, errorString)
        || !_rallyPointController->load(snapshot.rallyPoints, errorString)) {
        qCWarning(PlanMasterControllerLog) << "Internal error: the plan could not be put back after a failed load:" << errorString;
    }
    // Set after the loads, so whatever they did to the flags is overwritten with the state from
    // before.
    _missionController->setDirty(snapshot.missionDirty);
    _geoFenceController->setDirty(snapshot.geoFenceDirty);
    _rallyPointController->setDirty(snapshot.rallyPointsDirty);
}

// Reads legacy mission files or a JSON plan. Errors in opening, parsing or checking the header
// come before any element is touched; later ones are undone through the snapshot.
void PlanMasterController::loadFromFile(const QString& filename)
{
    if (filename.isEmpty()) {
        return;
    }

    QFile file(filename);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        _showLoadError(filename, file.errorString() + QLatin1Char(' ') + filename);
        return;
    }

    const QFileInfo fileInfo(filename);
    const QString   extension = fileInfo.suffix();
    QString         errorString;
    bool            success = false;

    if (extension == QLatin1String("mission") || extension == QLatin1String("waypoints") || extension == QLatin1String("txt")) {
        const Snapshot snapshot = _snapshot();
        if (extension == QLatin1String("mission")) {
            success = _missionController->loadJsonFile(file, errorString);
        } else {
            QTextStream stream(&file);
            success = _missionController->loadTextFile(stream, errorString);
        }
        if (!success) {
            _restore(snapshot);
            _showLoadError(filename, tr("Mission: %1").arg(errorString));
            return;
        }
    } else {
        QJsonDocument jsonDoc;
        if (!JsonHelper::isJsonFile(file.readAll(), jsonDoc, errorString)) {
            _showLoadError(filename, errorString);
            return;
        }
        const QJsonObject json = jsonDoc.object();
        VyrCorePlugin*    corePlugin = _toolbox ? _toolbox->corePlugin() : nullptr;
        if (corePlugin) {
            // Runs before the checks, so the plugin may see the contents of a file that is then
            // rejected. afterPlanLoad() is called only once all three sections have loaded.
            corePlugin->beforePlanLoad(this, json);
        }

        int version = 0;
        const QList<JsonHelper::KeyCheck> groundStationKey = {
            { QLatin1String(JsonHelper::jsonGroundStationKey), QJsonValue::String, true },
        };
        const QList<JsonHelper::KeyCheck> sectionKeys = {
            { QLatin1String(jsonMissionObjectKey),     QJsonValue::Object, true },
            { QLatin1String(jsonGeoFenceObjectKey),    QJsonValue::Object, true },
            { QLatin1String(jsonRallyPointsObjectKey), QJsonValue::Object, true },
        };
        // The header is checked before the sections, so a file of another kind is reported as such
        // and not as a plan with missing parts.
        if (!JsonHelper::checkKeys(json, groundStationKey, errorString)
            || !JsonHelper::checkFileHeader(json, QLatin1String(kPlanFileType), 1, kPlanFileVersion, version, errorString)
            || !JsonHelper::checkKeys(json, sectionKeys, errorString)) {
            _showLoadError(filename, errorString);
            return;
        }

        // All three sections or none: a failed section puts the previous plan back.
        const Snapshot snapshot = _snapshot();
        // The sections load one after another and the first failure skips the rest, leaving a mix
        // of old and new elements for _restore() to undo.
        if (!_missionController->load(json[QLatin1String(jsonMissionObjectKey)].toObject(), errorString)) {
            errorString = tr("Mission: %1").arg(errorString);
        } else if (_geoFenceController->load(json[QLatin1String(jsonGeoFenceObjectKey)].toObject(), errorString)
                   && _rallyPointController->load(json[QLatin1String(jsonRallyPointsObjectKey)].toObject(), errorString)) {
            success = true;
            if (corePlugin) {
                corePlugin->afterPlanLoad(this, json);
            }
        }
        if (!success) {
            // The plan, its file name and its dirty state stay as they were.
            _restore(snapshot);
            _showLoadError(filename, errorString);
            return;
        }
    }

    // The name always gets the plan extension: "north.v2.txt" becomes "north.v2" plus that
    // extension, so a later save does not overwrite the legacy file. Below, absolute paths are
    // compared because a bare "field" name comes back from path() as "./field".
    _setCurrentPlanFile(QStringLiteral("%1/%2.%3").arg(fileInfo.path(), fileInfo.completeBaseName(), fileExtension()));
    // The file read holds the plan only when it is the plan file named now: a legacy file's
    // plan, or one read from a name of another extension, is not in that file yet.
    _savedPlan = QFileInfo(_currentPlanFile).absoluteFilePath() == fileInfo.absoluteFilePath()
                     ? buildPlanDocument().toJson(QJsonDocument::Compact) : QByteArray();
    // The connected vehicle does not have this plan yet, so it counts as unsent.
    if (!_offline) {
        setDirty(true);
    }
}

// Exports the mission only. The current plan file, the saved content and the dirty flags stay as
// they are, since a KML file is not a saved plan.
void PlanMasterController::saveToKml(const QString& filename)
{
    if (filename.isEmpty()) {
        return;
    }
    QString kmlFilename = filename;
    if (!QFileInfo(filename).fileName().contains(QLatin1Char('.'))) {
        kmlFilename += QLatin1Char('.') + kmlFileExtension();
    }

    QSaveFile file(kmlFilename);
    QString   errorText;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        errorText = file.errorString();
    } else {
        KMLPlanDocument planKML(tr("%1 Plan KML").arg(QCoreApplication::applicationName()));
        _missionController->addMissionToKML(planKML);
        // Converted before writing so that the length check counts bytes, not characters: an
        // accented letter can be one character but two bytes in UTF-8.
        const QByteArray bytes = planKML.xmlText().toUtf8();
        if (file.write(bytes) != bytes.size() || !file.commit()) {
            errorText = file.errorString();
            file.cancelWriting();
        }
    }
    if (!errorText.isEmpty()) {
        VehicleUserFeedback::instance()->showAppMessage(tr("KML save error %1 : %2").arg(filename, errorText));
    }
}
