// Mission controller: transfer of the mission with the manager vehicle, the vehicle's current
// item, the plan-view selection with its insert rules, and the KML export.

#include "MissionController.h"

#include "ComplexMissionItem.h"
#include "FirmwarePlugin.h"
#include "FlightPathSegment.h"
#include "KMLPlanDocument.h"
#include "MissionCommandTree.h"
#include "MissionCommandUIInfo.h"
#include "MissionItem.h"
#include "MissionManager.h"
#include "MissionSettingsItem.h"
#include "PlanMasterController.h"
#include "PlanViewSettings.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "SimpleMissionItem.h"
#include "TakeoffMissionItem.h"
#include "Vehicle.h"
#include "VyrMath.h"
#include "VyrToolbox.h"

namespace {

// MAVLink command numbers, compared below as plain integers. The two takeoff numbers are the
// fallback when the command tree has no entry for a downloaded command; the other four mark the
// first landing or return item when the plan-view insert rules are worked out.
constexpr int kCmdReturnToLaunch    = 20;
constexpr int kCmdLand              = 21;
constexpr int kCmdTakeoff           = 22;
constexpr int kCmdVtolTakeoff       = 84;
constexpr int kCmdVtolLand          = 85;
constexpr int kCmdLandStart         = 189;

} // namespace

// ---- manager vehicle ---------------------------------------------------------------------------

void MissionController::_managerVehicleChanged(Vehicle* managerVehicle)
{
    // The former vehicle's connections are cut one by one from the stored handles before the
    // pointers move on. Without this, a mission manager left behind could still deliver its items
    // or its progress into this controller after a switch.
    if (_managerVehicle) {
        for (const QMetaObject::Connection& connection : qAsConst(_managerConnections)) {
            disconnect(connection);
        }
        _managerConnections.clear();
        _missionManager = nullptr;
    }

    _managerVehicle = managerVehicle;
    // With no vehicle, both pointers stay null and the signals at the end are not emitted. The
    // transfer methods test _missionManager before using it, so they do nothing in this state.
    if (!_managerVehicle) {
        qCWarning(MissionControllerLog) << "MissionController::managerVehicleChanged managerVehicle=NULL";
        return;
    }

    _missionManager = _managerVehicle->missionManager();
    // The handles go into the same list as the vehicle's own below. A new connection to either
    // object has to be added to _managerConnections too, or it would outlive the next switch.
    if (_missionManager) {
        _managerConnections
            << connect(_missionManager, &PlanManager::newMissionItemsAvailable, this, &MissionController::_newMissionItemsAvailableFromVehicle)
            << connect(_missionManager, &PlanManager::sendComplete,             this, &MissionController::_managerSendComplete)
            << connect(_missionManager, &PlanManager::removeAllComplete,        this, &MissionController::_managerRemoveAllComplete)
            << connect(_missionManager, &PlanManager::inProgressChanged,        this, &MissionController::_inProgressChanged)
            << connect(_missionManager, &PlanManager::progressPct,              this, &MissionController::_progressPctChanged)
            << connect(_missionManager, &PlanManager::currentIndexChanged,      this, &MissionController::_currentMissionIndexChanged)
            << connect(_missionManager, &PlanManager::lastCurrentIndexChanged,  this, &MissionController::resumeMissionIndexChanged)
            << connect(_missionManager, &PlanManager::resumeMissionReady,       this, &MissionController::resumeMissionReady)
            << connect(_missionManager, &PlanManager::resumeMissionUploadFail,  this, &MissionController::resumeMissionUploadFail);
    }
    // The speed changes arrive queued, so the flight status is recalculated from the event loop
    // and not inside the vehicle's own setter. These connections are made even when the vehicle
    // has no mission manager.
    _managerConnections
        << connect(_managerVehicle, &Vehicle::defaultCruiseSpeedChanged, this, &MissionController::_recalcMissionFlightStatusSignal, Qt::QueuedConnection)
        << connect(_managerVehicle, &Vehicle::defaultHoverSpeedChanged,  this, &MissionController::_recalcMissionFlightStatusSignal, Qt::QueuedConnection)
        << connect(_managerVehicle, &Vehicle::vehicleTypeChanged,        this, &MissionController::complexMissionItemNamesChanged);

    emit complexMissionItemNamesChanged();
    emit resumeMissionIndexChanged();
}

bool MissionController::syncInProgress() const
{
    // No manager counts as no transfer in progress, so callers need a separate null test before
    // they use _missionManager.
    return _missionManager && _missionManager->inProgress();
}

bool MissionController::_firmwareSendsHome() const
{
    // Whether item 0 is home is the numbering of the vehicle the items come from and go to (the
    // offline editing vehicle while there is none), not of the vehicle the plan was made for.
    Vehicle* vehicle = masterController()->managerVehicle();
    // This answer drives the index shifts in this class. When true, vehicle and list numbers
    // agree; when false, vehicle number 0 is list number 1, because the settings item takes list
    // number 0. A missing vehicle or firmware plugin counts as false.
    return vehicle && vehicle->firmwarePlugin() && vehicle->firmwarePlugin()->sendHomePositionToVehicle();
}

void MissionController::_setTakeoffMissionItem(TakeoffMissionItem* takeoffItem)
{
    if (takeoffItem != _takeoffMissionItem) {
        _takeoffMissionItem = takeoffItem;
        emit takeoffMissionItemChanged();
    }
}

// ---- transfers ---------------------------------------------------------------------------------

void MissionController::loadFromVehicle()
{
    // The order of tests matters: a refused call must leave _downloadRequested alone. If it were
    // set without a transfer, the plan view would later accept a list it had not asked for and
    // drop the plan being edited.
    if (masterController()->offline()) {
        qCWarning(MissionControllerLog) << "MissionControllerLog::loadFromVehicle called while offline";
    } else if (syncInProgress()) {
        qCWarning(MissionControllerLog) << "MissionControllerLog::loadFromVehicle called while syncInProgress";
    } else if (_missionManager) {
        _downloadRequested = true;
        _missionManager->loadFromVehicle();
    }
}

void MissionController::removeAllFromVehicle()
{
    if (masterController()->offline()) {
        qCWarning(MissionControllerLog) << "MissionControllerLog::removeAllFromVehicle called while offline";
    } else if (syncInProgress()) {
        qCWarning(MissionControllerLog) << "MissionControllerLog::removeAllFromVehicle called while syncInProgress";
    } else if (_missionManager) {
        // Removal sets the same flag as a download, because the plan view is expected to give up
        // its items here as well. Once the vehicle confirms, _managerRemoveAllComplete rebuilds
        // the list from the manager.
        _downloadRequested = true;
        _missionManager->removeAll();
    }
}

void MissionController::sendToVehicle()
{
    if (masterController()->offline()) {
        qCWarning(MissionControllerLog) << "MissionControllerLog::sendToVehicle called while offline";
        return;
    }
    if (syncInProgress()) {
        qCWarning(MissionControllerLog) << "MissionControllerLog::sendToVehicle called while syncInProgress";
        return;
    }
    if (!_managerVehicle || !_missionManager) {
        return;
    }

    // An altitude that still waits for terrain heights, or an item not set up yet, would go
    // out as a wrong or empty command: nothing is sent.
    const int readyState = readyForSaveState();
    // The check comes before the conversion, so a refusal creates no mission items and leaves the
    // plan as it was. The reason is logged and also emitted for the user interface, with the
    // item's own explanation appended when there is one.
    if (readyState != VisualMissionItem::ReadyForSave) {
        QString reason = readyState == VisualMissionItem::NotReadyForSaveTerrain
            ? tr("Mission not sent: an item is still waiting for terrain heights.")
            : tr("Mission not sent: an item is not fully set up yet.");
        const QString which = readyForSaveReason();
        if (!which.isEmpty()) {
            reason += QLatin1Char(' ') + which;
        }
        qCWarning(MissionControllerLog) << "sendToVehicle refused:" << reason;
        emit sendToVehicleRefused(reason);
        return;
    }

    qCDebug(MissionControllerLog) << "MissionControllerLog::sendToVehicle";

    // The settings item alone sends nothing: its sections are never sent without a mission.
    QList<MissionItem*> rgNewMissionItems;
    // A count of 1 means that the list holds just the settings item. The list then stays empty and
    // is still written, so the vehicle receives an empty mission. The home slot is adjusted after
    // the conversion, because it edits the first converted item.
    if (_visualItems->count() > 1) {
        _convertToMissionItems(_visualItems, rgNewMissionItems, _managerVehicle);
        _setUploadHomeItem(rgNewMissionItems);
    }
    _missionManager->writeMissionItems(rgNewMissionItems);
    // The plan stays dirty until the vehicle has confirmed it (_managerSendComplete).
}

void MissionController::_setUploadHomeItem(QList<MissionItem*>& missionItems) const
{
    // The vehicle's home slot carries a launch point the operator placed, or the vehicle's own
    // home; never a guess. Without either it goes out empty (0, 0), which reads as "no home".
    if (missionItems.isEmpty() || !_settingsItem || _settingsItem->homePositionChosen()) {
        return;
    }
    QGeoCoordinate home = _managerVehicle ? _managerVehicle->homePosition() : QGeoCoordinate();
    // The 0, 0 written here matches the download side, which ignores a home item whose params 5
    // and 6 are both zero. An unknown home therefore makes the round trip without turning into a
    // real launch point.
    if (!home.isValid()) {
        home = QGeoCoordinate(0, 0, 0);
    }
    MissionItem* homeItem = missionItems.first();
    homeItem->setParam5(home.latitude());
    homeItem->setParam6(home.longitude());
    // A coordinate without altitude reports NaN, which is replaced by 0 so that the home item goes
    // out with a number.
    homeItem->setParam7(qIsNaN(home.altitude()) ? 0.0 : home.altitude());
}

void MissionController::_convertToMissionItems(QmlObjectListModel* visualMissionItems, QList<MissionItem*>& rgMissionItems, QObject* missionItemParent)
{
    // List order is send order. One visual item may append several mission items, so positions in
    // the two lists differ: a landing pattern that spans three numbers moves what follows it
    // further back. The parent passed in is handed on for the new items, which is how a caller
    // decides their lifetime.
    for (int i = 0; i < visualMissionItems->count(); i++) {
        auto* visualItem = visualMissionItems->value<VisualMissionItem*>(i);
        visualItem->appendMissionItems(rgMissionItems, missionItemParent);
        qCDebug(MissionControllerLog) << "_convertToMissionItems seqNum:lastSeqNum:command"
                                      << visualItem->sequenceNumber() << visualItem->lastSequenceNumber()
                                      << visualItem->commandName();
    }
}

bool MissionController::showPlanFromManagerVehicle()
{
    qCDebug(MissionControllerLog) << "showPlanFromManagerVehicle _flyView" << _flyView;
    // The result tells the caller whether to wait: true means nothing was shown yet, false means
    // the list was rebuilt during this call. Offline also returns true, although no transfer is
    // running then.
    if (masterController()->offline()) {
        qCWarning(MissionControllerLog) << "MissionController::showPlanFromManagerVehicle called while offline";
        return true;
    }
    if (!_managerVehicle || !_managerVehicle->initialPlanRequestComplete()) {
        qCDebug(MissionControllerLog) << "showPlanFromManagerVehicle: !initialPlanRequestComplete, wait for signal";
        return true;
    }
    if (syncInProgress()) {
        qCDebug(MissionControllerLog) << "showPlanFromManagerVehicle: syncInProgress wait for signal";
        return true;
    }
    qCDebug(MissionControllerLog) << "showPlanFromManagerVehicle: sync complete simulate signal";
    // The rebuild runs through the handler of the manager's signal, so both ways share one path.
    // The flag has to be set first, or the plan view would keep its own non-empty plan and ignore
    // the call.
    _downloadRequested = true;
    _newMissionItemsAvailableFromVehicle(false /* removeAllRequested */);
    return false;
}

void MissionController::_newMissionItemsAvailableFromVehicle(bool removeAllRequested)
{
    qCDebug(MissionControllerLog) << "_newMissionItemsAvailableFromVehicle flyView:count" << _flyView << _visualItems->count();

    // The plan view keeps a plan of its own unless it asked for the vehicle's.
    if (!_flyView && !removeAllRequested && !_downloadRequested && _visualItems->count() > 1) {
        _downloadRequested = false;
        return;
    }
    if (!_missionManager) {
        _downloadRequested = false;
        return;
    }

    // The old items are deinitialized while their list still exists, and the pointers into it are
    // cleared right after the release. Until the new list is assigned below, _visualItems is null;
    // setCurrentPlanViewSeqNum and resumeMissionIndex test for that because signals are emitted in
    // between.
    _deinitAllVisualItems();
    _releaseList(_visualItems);
    _visualItems = nullptr;
    _settingsItem = nullptr;
    _setTakeoffMissionItem(nullptr);
    emit containsItemsChanged(false);

    // The vehicle's items are built for its own firmware and type (its commands, its home item),
    // not for those of the vehicle the plan was made for before a switch.
    Vehicle* managerVehicle = masterController()->managerVehicle();
    // The controller vehicle has to take on the type and firmware before the first new item is
    // created, since the command lookup below uses it. Nothing is done when both are the same
    // vehicle, and values that already agree are not set again.
    if (Vehicle* controllerVehicle = masterController()->controllerVehicle();
        managerVehicle && controllerVehicle && managerVehicle != controllerVehicle) {
        if (controllerVehicle->vehicleType() != managerVehicle->vehicleType()) {
            controllerVehicle->_offlineVehicleTypeSettingChanged(managerVehicle->vehicleType());
        }
        if (controllerVehicle->firmwareType() != managerVehicle->firmwareType()) {
            controllerVehicle->_offlineFirmwareTypeSettingChanged(managerVehicle->firmwareType());
        }
    }

    auto* newItems = new QmlObjectListModel(this);
    const QList<MissionItem*>& missionItems = _missionManager->missionItems();
    qCDebug(MissionControllerLog) << "loading from vehicle: count" << missionItems.count();
    _missionItemCount = missionItems.count();
    emit missionItemCountChanged(_missionItemCount);

    MissionSettingsItem* settingsItem = _addMissionSettings(newItems);

    // The start index decides whether the first received item is treated as home. With five items
    // from a firmware that sends home, item 0 goes to the settings item and items 1 to 4 become
    // four visual items; otherwise all five do. The home item is skipped even when its position is
    // unknown.
    int i = 0;
    if (_firmwareSendsHome() && !missionItems.isEmpty()) {
        // Item 0 is the vehicle's home position. 0, 0 means the vehicle does not know it yet.
        const MissionItem* homeItem = missionItems[0];
        if (homeItem->param5() != 0 || homeItem->param6() != 0) {
            settingsItem->setInitialHomePosition(QGeoCoordinate(homeItem->param5(), homeItem->param6(), homeItem->param7()));
        }
        i = 1;
    }

    Vehicle* controllerVehicle = masterController()->controllerVehicle();
    MissionCommandTree* commandTree = controllerVehicle && controllerVehicle->toolbox()
        ? controllerVehicle->toolbox()->missionCommandTree() : nullptr;
    // With several takeoff commands in the list, each becomes a takeoff item and the last one ends
    // up as the tracked item. With none, the pointer stays null and the tracked item remains
    // cleared.
    TakeoffMissionItem* takeoffItem = nullptr;
    for (; i < missionItems.count(); i++) {
        const MissionItem* missionItem = missionItems[i];
        bool takeoffCommand = false;
        // The command tree decides what counts as a takeoff for this vehicle. The fixed numbers 22
        // and 84 serve when there is no tree or the tree does not know the command.
        if (const MissionCommandUIInfo* uiInfo = commandTree ? commandTree->getUIInfo(controllerVehicle, VyrMAVLink::Generic, missionItem->command()) : nullptr) {
            takeoffCommand = uiInfo->isTakeoffCommand();
        } else {
            takeoffCommand = missionItem->command() == kCmdTakeoff || missionItem->command() == kCmdVtolTakeoff;
        }
        VisualMissionItem* visualItem = nullptr;
        if (takeoffCommand) {
            takeoffItem = new TakeoffMissionItem(*missionItem, masterController(), _flyView, settingsItem);
            takeoffItem->setWizardMode(false);
            visualItem = takeoffItem;
        } else {
            visualItem = new SimpleMissionItem(masterController(), _flyView, *missionItem);
        }
        newItems->insert(newItems->count(), visualItem);
    }

    // The members are set before the scan and the initialization, which work on the complete list.
    // The signals follow last, so listeners find a finished list, and the count is read after the
    // scan has run. The request flag is cleared at the very end, since it covers one delivery.
    _visualItems = newItems;
    _settingsItem = settingsItem;
    _setTakeoffMissionItem(takeoffItem);
    scanForAdditionalSettings(_visualItems, masterController(), _flyView);
    _initAllVisualItems();

    emit containsItemsChanged(_visualItems->count() > 1);
    emit newItemsFromVehicle();
    _downloadRequested = false;
}

void MissionController::_managerSendComplete(bool error)
{
    if (!error) {
        // The vehicle holds this plan now.
        setDirty(false);
        // The fly view reloads from the manager after a confirmed upload. The plan view keeps the
        // items it has just sent, so the selection and the editing state survive.
        if (_flyView) {
            showPlanFromManagerVehicle();
        }
    }
}

void MissionController::_managerRemoveAllComplete(bool error)
{
    if (!error) {
        showPlanFromManagerVehicle();
    }
}

void MissionController::_inProgressChanged(bool inProgress)
{
    emit syncInProgressChanged(inProgress);
}

void MissionController::_progressPctChanged(double progressPct)
{
    // Reports that are practically equal to the last one are dropped, which spares the bindings
    // repeated updates with the same progress.
    if (!fuzzyCompare(progressPct, _progressPct)) {
        _progressPct = progressPct;
        emit progressPctChanged(progressPct);
    }
}

// ---- vehicle's current item and resume ---------------------------------------------------------

int MissionController::currentMissionIndex() const
{
    if (!_flyView || !_missionManager) {
        return -1;
    }
    // The result is in list numbering. For a firmware without a home item, vehicle index 0 gives
    // 1, the first item after the settings item. The plan view gets -1, as it does not follow the
    // vehicle.
    return _missionManager->currentIndex() + (_firmwareSendsHome() ? 0 : 1);
}

void MissionController::_currentMissionIndexChanged(int sequenceNumber)
{
    if (!_flyView) {
        return;
    }
    // Without a home item the vehicle numbers from the first mission item, the list from the
    // settings item.
    // A complex item (landing pattern, survey) is current while the vehicle flies any of the
    // numbers it spans.
    const int listSequenceNumber = sequenceNumber + (_firmwareSendsHome() ? 0 : 1);
    for (int i = 0; i < _visualItems->count(); i++) {
        auto* item = _visualItems->value<VisualMissionItem*>(i);
        // Both ends of the range count. For a survey that spans numbers 3 to 9, a reported 5 marks
        // it current when the firmware sends home; without home, a reported 2 becomes 3 and marks
        // it as well. Items outside the range are unmarked in the same pass.
        item->setIsCurrentItem(listSequenceNumber >= item->sequenceNumber() && listSequenceNumber <= item->lastSequenceNumber());
    }
    emit currentMissionIndexChanged(currentMissionIndex());
}

int MissionController::resumeMissionIndex() const
{
    if (!_flyView || !_missionManager || !_visualItems || !_visualItems->count()) {
        return 0;
    }
    // Nothing is left to resume once the vehicle got as far as the last item: every number of
    // it counts, a landing pattern's land command as much as its first record.
    const int resumeIndex = _missionManager->lastCurrentIndex() + (_firmwareSendsHome() ? 0 : 1);
    const int lastItemStart = _visualItems->value<VisualMissionItem*>(_visualItems->count() - 1)->sequenceNumber();
    // The result is one before the item last flown to, and 0 means that there is nothing to
    // resume. With home sent, a last index of 5 and a final item starting at 8, the answer is 4. A
    // last index of 0 or 1 gives 0, as does 8 or more.
    if (resumeIndex > 1 && resumeIndex < lastItemStart) {
        return resumeIndex - 1;
    }
    return 0;
}

void MissionController::resumeMission(int resumeIndex)
{
    if (!_missionManager) {
        return;
    }
    // Callers pass a list number, as resumeMissionIndex returns it, and it is turned back into the
    // vehicle's numbering here. List number 4 becomes 3 for a firmware without a home item.
    if (!_firmwareSendsHome()) {
        resumeIndex--;
    }
    _missionManager->generateResumeMission(resumeIndex);
}

MissionController::SendToVehiclePreCheckState MissionController::sendToVehiclePreCheck()
{
    // The checks run in order of priority and the first match is returned. The offline editing
    // vehicle counts as no vehicle, and a running mission is reported before a mismatch between
    // plan and vehicle.
    if (!_managerVehicle || _managerVehicle->isOfflineEditingVehicle()) {
        return SendToVehiclePreCheckStateNoActiveVehicle;
    }
    FirmwarePlugin* firmwarePlugin = _managerVehicle->firmwarePlugin();
    if (_managerVehicle->armed() && firmwarePlugin
            && _managerVehicle->flightMode() == firmwarePlugin->missionFlightMode()) {
        return SendToVehiclePreCheckStateActiveMission;
    }
    Vehicle* controllerVehicle = masterController()->controllerVehicle();
    // Classes are compared, not exact types, so a plan made for another type of the same class
    // passes. A different firmware is a mismatch even when the classes agree.
    if (controllerVehicle->firmwareType() != _managerVehicle->firmwareType()
            || _vehicleClass(controllerVehicle) != _vehicleClass(_managerVehicle)) {
        return SendToVehiclePreCheckStateFirwmareVehicleMismatch;
    }
    return SendToVehiclePreCheckStateOk;
}

VyrMAVLink::VehicleClass_t MissionController::_vehicleClass(Vehicle* vehicle) const
{
    return vehicle ? VyrMAVLink::vehicleClass(static_cast<MAV_TYPE>(vehicle->vehicleType())) : VyrMAVLink::Generic;
}

// ---- plan-view selection -----------------------------------------------------------------------

void MissionController::_takeoffItemNotRequiredChanged()
{
    // The selected number has not changed, so the recalculation must be forced; otherwise the
    // early return would leave the old insert rules in place.
    setCurrentPlanViewSeqNum(_currentPlanViewSeqNum, true);
}

void MissionController::setCurrentPlanViewSeqNum(int sequenceNumber, bool force)
{
    if (!_visualItems || (!force && sequenceNumber == _currentPlanViewSeqNum)) {
        return;
    }
    qCDebug(MissionControllerLog) << "setCurrentPlanViewSeqNum";

    bool takeoffItemNotRequired = false;
    if (masterController()->toolbox() && masterController()->toolbox()->settingsManager()) {
        takeoffItemNotRequired = masterController()->toolbox()->settingsManager()->planViewSettings()
                                     ->takeoffItemNotRequired()->rawValue().toBool();
    }

    // The state is reset before the pass because the loop mostly sets values in one direction. If
    // no item has the requested number, the selection stays at null and -1, and the items are left
    // unmarked.
    _splitSegment               = nullptr;
    _currentPlanViewItem        = nullptr;
    _currentPlanViewSeqNum      = -1;
    _currentPlanViewVIIndex     = -1;
    _previousCoordinate         = QGeoCoordinate();
    // A count of 1 means that just the settings item exists. Unless the setting waives the
    // takeoff, the first thing to be inserted must then be one.
    _onlyInsertTakeoffValid     = !takeoffItemNotRequired && _visualItems->count() == 1;
    _isInsertTakeoffValid       = true;
    _isInsertLandValid          = true;
    _isROIActive                = false;
    _flyThroughCommandsAllowed  = true;
    _isROIBeginCurrentItem      = false;

    int  takeoffSeqNum          = -1;
    int  landSeqNum             = -1;
    int  lastFlyThroughSeqNum   = -1;
    bool foundLand              = false;

    for (int viIndex = 0; viIndex < _visualItems->count(); viIndex++) {
        auto* pVI = _visualItems->value<VisualMissionItem*>(viIndex);
        auto* simpleItem = qobject_cast<SimpleMissionItem*>(pVI);
        const int currentSeqNumber = pVI->sequenceNumber();
        const bool flyThroughCoordinate = pVI->specifiesCoordinate() && !pVI->isStandaloneCoordinate();

        // With the settings item selected (number 0) an insertion goes to the very start, so
        // coordinates do not rule out a takeoff there. A takeoff item anywhere in the list does,
        // as the next test shows, whatever the selection.
        if (sequenceNumber != 0 && currentSeqNumber <= sequenceNumber && flyThroughCoordinate) {
            // A takeoff goes before the first coordinate only.
            _isInsertTakeoffValid = false;
        }

        if (qobject_cast<TakeoffMissionItem*>(pVI)) {
            takeoffSeqNum = currentSeqNumber;
            _isInsertTakeoffValid = false;
        }

        // The first landing or return item fixes landSeqNum; later ones are not looked at. For
        // takeoff at 1, waypoint at 2 and return at 3, landSeqNum is 3, so fly-through commands
        // are allowed with 2 selected but not with 3.
        if (!foundLand) {
            if (simpleItem) {
                switch (simpleItem->command()) {
                case kCmdReturnToLaunch:
                case kCmdLand:
                case kCmdVtolLand:
                case kCmdLandStart:
                    foundLand = true;
                    landSeqNum = currentSeqNumber;
                    break;
                default:
                    break;
                }
            } else if (ComplexMissionItem* complexItem = qobject_cast<ComplexMissionItem*>(pVI)) {
                // A VTOL landing ends in hover: more may follow it.
                if (complexItem->patternName() == fixedWingLandingComplexItemName()) {
                    foundLand = true;
                    landSeqNum = currentSeqNumber;
                }
            }
        }

        if (simpleItem) {
            if (currentSeqNumber < sequenceNumber && flyThroughCoordinate) {
                _previousCoordinate = simpleItem->coordinate();
            }
            if (currentSeqNumber <= sequenceNumber) {
                // The items are replayed up to and including the selection, so the flag tells
                // whether a region of interest is in force there. With a begin at 3 and a cancel
                // at 6, it is true for selections 3 to 5 and false from 6 on.
                if (_isROIActive) {
                    if (isROICancelItem(simpleItem)) {
                        _isROIActive = false;
                    }
                } else if (isROIBeginItem(simpleItem)) {
                    _isROIActive = true;
                }
            }
            if (currentSeqNumber == sequenceNumber && isROIBeginItem(simpleItem)) {
                _isROIBeginCurrentItem = true;
            }
        }

        // The settings item at index 0 is left out. Items that are not simple count even when they
        // give no coordinate, so a land cannot be inserted ahead of a pattern.
        if (viIndex != 0 && (!pVI->isSimpleItem() || flyThroughCoordinate)) {
            lastFlyThroughSeqNum = currentSeqNumber;
        }

        if (currentSeqNumber == sequenceNumber) {
            pVI->setIsCurrentItem(true);
            pVI->setHasCurrentChildItem(false);

            _currentPlanViewItem    = pVI;
            _currentPlanViewSeqNum  = sequenceNumber;
            _currentPlanViewVIIndex = viIndex;

            // An item without a coordinate is shown under its parent, which is flagged so that it
            // can stand out too. The flag on the selected item itself was cleared just above.
            if (!pVI->specifiesCoordinate()) {
                if (pVI->parentItem()) {
                    pVI->parentItem()->setHasCurrentChildItem(true);
                }
            } else if (!pVI->isStandaloneCoordinate()) {
                // The leg that ends at the selection is where the plan view offers to split.
                VisualMissionItem* prevCoordItem = nullptr;
                // The search goes backwards past items without a flown position and stops before
                // index 0, so a leg from the settings item is not offered for splitting. The first
                // item that can be selected for a split is thus the second one with a flown
                // coordinate.
                for (int j = viIndex - 1; j > 0; j--) {
                    auto* pPrev = _visualItems->value<VisualMissionItem*>(j);
                    if (pPrev->specifiesCoordinate() && !pPrev->isStandaloneCoordinate()) {
                        prevCoordItem = pPrev;
                        break;
                    }
                }
                if (prevCoordItem) {
                    const VisualItemPair splitPair(prevCoordItem, pVI);
                    if (_segmentsByItemPair.contains(splitPair)) {
                        qCDebug(MissionControllerLog) << "Split segment added in setCurrentPlanViewSeqNum";
                        _splitSegment = _segmentsByItemPair[splitPair];
                    } else {
                        // The segments are rebuilt on the queued signal; the rebuild sets it.
                        qCDebug(MissionControllerLog) << "Delayed split";
                        _splitSegmentPending = true;
                    }
                }
            }
        } else {
            pVI->setIsCurrentItem(false);
        }
    }

    // The limits below only take permissions away, so their order does not matter and several may
    // apply at once. With the takeoff at 1 and the settings item selected, neither a land nor a
    // fly-through command may be inserted.
    if (takeoffSeqNum != -1 && sequenceNumber < takeoffSeqNum) {
        // Nothing is flown before the takeoff.
        _isInsertLandValid = false;
        _flyThroughCommandsAllowed = false;
    }
    if (lastFlyThroughSeqNum != -1 && sequenceNumber < lastFlyThroughSeqNum) {
        // A land goes after the last coordinate only.
        _isInsertLandValid = false;
    }
    if (foundLand) {
        _isInsertLandValid = false;
        if (sequenceNumber >= landSeqNum) {
            _flyThroughCommandsAllowed = false;
        }
    }
    if (_onlyInsertTakeoffValid) {
        _isInsertLandValid = false;
        _flyThroughCommandsAllowed = false;
    }

    // The signals follow the complete calculation, so a listener that reads several properties
    // sees one consistent state. They are emitted whether or not a value changed.
    emit currentPlanViewSeqNumChanged();
    emit currentPlanViewVIIndexChanged();
    emit currentPlanViewItemChanged();
    emit splitSegmentChanged();
    emit onlyInsertTakeoffValidChanged();
    emit isInsertTakeoffValidChanged();
    emit isInsertLandValidChanged();
    emit isROIActiveChanged();
    emit isROIBeginCurrentItemChanged();
    emit flyThroughCommandsAllowedChanged();
    emit previousCoordinateChanged();
}

// ---- KML ---------------------------------------------------------------------------------------

void MissionController::addMissionToKML(KMLPlanDocument& planKML)
{
    // A temporary parent is handed to the converted items, so that one deletion releases them
    // together. It must outlive addMission, and deleteLater puts the release off until control is
    // back in the event loop.
    auto* deleteParent = new QObject();
    QList<MissionItem*> rgMissionItems;
    _convertToMissionItems(_visualItems, rgMissionItems, deleteParent);
    planKML.addMission(masterController()->controllerVehicle(), rgMissionItems);

    for (int i = 0; i < _visualItems->count(); i++) {
        // The typed lookup gives null for items that are not complex, so the loop adds extra
        // drawings for the complex ones; the path itself comes from the converted items above.
        if (auto* complexItem = _visualItems->value<ComplexMissionItem*>(i)) {
            complexItem->addKMLVisuals(planKML);
        }
    }
    deleteParent->deleteLater();
}
