/*
 * Turns the optional flight speed of a plan item into one speed change command and back.
 * appendSectionItems writes the command, and scanForSection accepts only that same shape, removes
 * it from the list and takes over its speed, so the two have to be changed together. Both derive
 * the speed type from the vehicle class. setAvailable must have enabled the section before a scan
 * can succeed. Edits are reported through the dirty, item count and specified speed signals.
 */
#include "SpeedSection.h"

#include "FactMetaData.h"
#include "MissionItem.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "SimpleMissionItem.h"
#include "Vehicle.h"
#include "VyrMAVLink.h"

// Filled by the first section and shared by all later ones. The entries get no parent, so they
// outlive the section that loaded them.
QMap<QString, FactMetaData*> SpeedSection::_metaDataMap;

SpeedSection::SpeedSection(PlanMasterController* masterController, QObject* parent)
    : Section(masterController, parent)
    , _flightSpeedFact(0, QString::fromLatin1(flightSpeedName), FactMetaData::valueTypeDouble, this)
{
    if (_metaDataMap.isEmpty()) {
        _metaDataMap = FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/SpeedSection.FactMetaData.json"), nullptr);
    }

    Vehicle* vehicle = _masterController->controllerVehicle();
    const double flightSpeed = _vehicleClass() == VyrMAVLink::MultiRotor ? vehicle->defaultHoverSpeed()
                                                                         : vehicle->defaultCruiseSpeed();

    FactMetaData* metaData = _metaDataMap.value(QString::fromLatin1(flightSpeedName));
    if (metaData) {
        metaData->setRawDefaultValue(flightSpeed);
        _flightSpeedFact.setMetaData(metaData);
    }
    // Set before the connections are made, so the starting speed runs none of the slots below and
    // does not count as an edit.
    _flightSpeedFact.setRawValue(flightSpeed);

    connect(this,               &SpeedSection::specifyFlightSpeedChanged, this, &SpeedSection::settingsSpecifiedChanged);
    connect(&_flightSpeedFact,  &Fact::valueChanged,                      this, &SpeedSection::_flightSpeedChanged);
    connect(this,               &SpeedSection::specifyFlightSpeedChanged, this, &SpeedSection::_updateSpecifiedFlightSpeed);
    connect(&_flightSpeedFact,  &Fact::valueChanged,                      this, &SpeedSection::_updateSpecifiedFlightSpeed);
}

int SpeedSection::_vehicleClass() const
{
    return VyrMAVLink::vehicleClass(static_cast<MAV_TYPE>(_masterController->controllerVehicle()->vehicleType()));
}

void SpeedSection::setAvailable(bool available)
{
    // A section is never taken away: the item replaces its sections when its command changes.
    if (available && !_available) {
        // For any other vehicle class the section stays unavailable and no signal is sent.
        const int vehicleClass = _vehicleClass();
        if (vehicleClass == VyrMAVLink::FixedWing || vehicleClass == VyrMAVLink::MultiRotor) {
            _available = true;
            emit availableChanged(true);
        }
    }
}

void SpeedSection::setDirty(bool dirty)
{
    if (_dirty != dirty) {
        _dirty = dirty;
        emit dirtyChanged(_dirty);
    }
}

void SpeedSection::setSpecifyFlightSpeed(bool specifyFlightSpeed)
{
    if (specifyFlightSpeed != _specifyFlightSpeed) {
        // Stored before the signals go out, so slots that call itemCount() already get the new
        // count.
        _specifyFlightSpeed = specifyFlightSpeed;
        emit specifyFlightSpeedChanged(specifyFlightSpeed);
        setDirty(true);
        emit itemCountChanged(itemCount());
    }
}

int SpeedSection::itemCount() const
{
    return _specifyFlightSpeed ? 1 : 0;
}

// Advances seqNum only when a command is added. With a multirotor, a speed of 8 and seqNum 5, it
// appends command 5 with param1 = 1, param2 = 8 and param3 = -1, and leaves seqNum at 6.
void SpeedSection::appendSectionItems(QList<MissionItem*>& items, QObject* missionItemParent, int& seqNum)
{
    if (!_specifyFlightSpeed) {
        return;
    }
    const double speedType = _vehicleClass() == VyrMAVLink::MultiRotor ? 1 : 0;   // ground speed : airspeed
    items.append(new MissionItem(seqNum++,
                                 MAV_CMD_DO_CHANGE_SPEED,
                                 MAV_FRAME_MISSION,
                                 speedType,
                                 _flightSpeedFact.rawValue().toDouble(),
                                 -1,                                            // throttle: no change
                                 0, 0, 0, 0,
                                 true,                                          // autoContinue
                                 false,                                         // isCurrentItem
                                 missionItemParent));
}

bool SpeedSection::scanForSection(QmlObjectListModel* visualItems, int scanIndex)
{
    if (!_available || scanIndex >= visualItems->count()) {
        return false;
    }

    SimpleMissionItem* item = visualItems->value<SimpleMissionItem*>(scanIndex);
    if (!item) {
        return false;
    }

    MissionItem& missionItem = item->missionItem();
    // A NaN parameter compares unequal to any number, so it also makes the command fail this test
    // and stay in the list as an item of its own.
    if (missionItem.command() != MAV_CMD_DO_CHANGE_SPEED || missionItem.param3() != -1 || missionItem.param4() != 0
            || missionItem.param5() != 0 || missionItem.param6() != 0 || missionItem.param7() != 0) {
        return false;
    }

    const int vehicleClass = _vehicleClass();
    if ((vehicleClass == VyrMAVLink::MultiRotor && missionItem.param1() != 1)
            || (vehicleClass == VyrMAVLink::FixedWing && missionItem.param1() != 0)) {
        return false;
    }

    // Copied first because missionItem refers into the item that is about to be removed. After the
    // removal, the command that followed is found at the same scanIndex.
    const double flightSpeed = missionItem.param2();
    visualItems->takeAt(scanIndex)->deleteLater();
    // With the speed still unspecified, this change is silent; switching it on next then announces
    // the scanned speed once, not the previous one.
    _flightSpeedFact.setRawValue(flightSpeed);
    setSpecifyFlightSpeed(true);
    return true;
}

void SpeedSection::_updateSpecifiedFlightSpeed()
{
    if (_specifyFlightSpeed) {
        emit specifiedFlightSpeedChanged(_flightSpeedFact.rawValue().toDouble());
    }
}

void SpeedSection::_flightSpeedChanged()
{
    // An unspecified speed produces no command, so changing it leaves the plan as it was.
    if (_specifyFlightSpeed) {
        setDirty(true);
    }
}
