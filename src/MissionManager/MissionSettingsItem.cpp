/*
 * Keeps the planned home position and the mission-wide camera and speed settings, and turns them
 * into the first items of a mission. The home is held both in _plannedHomeCoordinate and in the
 * altitude Fact; a change of the Fact flows into the coordinate through
 * _updateAltitudeInCoordinate. Two flags decide who may move it: _homePositionChosen stops the
 * plan view from following the vehicle's home signal, and _homeFromVehicle keeps terrain heights
 * out. Changes in the two sections come back as signals that mark this item dirty and announce a
 * new last sequence number.
 */
#include "MissionSettingsItem.h"

#include "MissionItem.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"
#include "VyrLoggingCategory.h"
#include "VyrMath.h"

#include <QJsonArray>

VYR_LOGGING_CATEGORY(MissionSettingsItemLog, "MissionSettingsItemLog")

QMap<QString, FactMetaData*> MissionSettingsItem::_metaDataMap;

namespace {
// Used both as the Fact's name and as its key in the metadata map; without a matching key the Fact
// gets neither metadata nor a default altitude.
const char* const kPlannedHomePositionAltitudeName = "PlannedHomePositionAltitude";
const char* const kMetaDataFile                    = ":/json/MissionSettings.FactMetaData.json";
}

MissionSettingsItem::MissionSettingsItem(PlanMasterController* masterController, bool flyView)
    : ComplexMissionItem(masterController, flyView)
    , _plannedHomePositionAltitudeFact(0, QLatin1String(kPlannedHomePositionAltitudeName), FactMetaData::valueTypeDouble)
    , _cameraSection(masterController)
    , _speedSection(masterController)
{
    _editorQml = QStringLiteral("qrc:/qml/MissionSettingsEditor.qml");

    if (_metaDataMap.isEmpty()) {
        // Shared by every settings item of the process.
        _metaDataMap = FactMetaData::createMapFromJsonFile(QLatin1String(kMetaDataFile), nullptr);
    }
    if (FactMetaData* metaData = _metaDataMap.value(QLatin1String(kPlannedHomePositionAltitudeName))) {
        _plannedHomePositionAltitudeFact.setMetaData(metaData);
        // Set before the Fact is connected below: later, the same write would count as an altitude
        // typed by the operator and raise _homePositionChosen.
        _plannedHomePositionAltitudeFact.setRawValue(metaData->rawDefaultValue());
    }

    _homePosition = true;
    _cameraSection.setAvailable(true);
    _speedSection.setAvailable(true);

    // The number of section items moves the last sequence number, so these changes do more than
    // mark the item dirty.
    connect(this,            &MissionSettingsItem::specifyMissionFlightSpeedChanged, this, &MissionSettingsItem::_setDirtyAndUpdateLastSequenceNumber);
    connect(&_cameraSection, &Section::itemCountChanged,                this, &MissionSettingsItem::_setDirtyAndUpdateLastSequenceNumber);
    connect(&_speedSection,  &Section::itemCountChanged,                this, &MissionSettingsItem::_setDirtyAndUpdateLastSequenceNumber);
    connect(this,            &VisualMissionItem::terrainAltitudeChanged, this, &MissionSettingsItem::_setHomeAltFromTerrain);
    connect(&_cameraSection, &Section::dirtyChanged,                    this, &MissionSettingsItem::_sectionDirtyChanged);
    connect(&_speedSection,  &Section::dirtyChanged,                    this, &MissionSettingsItem::_sectionDirtyChanged);
    // The sections' values are passed on as this item's own signals, so a listener needs to watch
    // only the item.
    connect(&_cameraSection, &CameraSection::specifiedGimbalYawChanged,   this, &VisualMissionItem::specifiedGimbalYawChanged);
    connect(&_cameraSection, &CameraSection::specifiedGimbalPitchChanged, this, &VisualMissionItem::specifiedGimbalPitchChanged);
    connect(&_speedSection,  &SpeedSection::specifiedFlightSpeedChanged,  this, &VisualMissionItem::specifiedFlightSpeedChanged);
    connect(this,            &VisualMissionItem::coordinateChanged,     this, &MissionSettingsItem::_amslEntryAltChanged);
    // Entry, exit, minimum and maximum altitude are read from the one home coordinate, so a single
    // change is announced for the four.
    connect(this,            &VisualMissionItem::amslEntryAltChanged,   this, &VisualMissionItem::amslExitAltChanged);
    connect(this,            &VisualMissionItem::amslEntryAltChanged,   this, &ComplexMissionItem::minAMSLAltitudeChanged);
    connect(this,            &VisualMissionItem::amslEntryAltChanged,   this, &ComplexMissionItem::maxAMSLAltitudeChanged);
    connect(&_plannedHomePositionAltitudeFact, &Fact::rawValueChanged,  this, &MissionSettingsItem::_updateAltitudeInCoordinate);
    // The plan's vehicle changes when a vehicle connects or goes: its home is followed.
    _setManagerVehicle(masterController->managerVehicle());
    connect(masterController, &PlanMasterController::managerVehicleChanged, this, &MissionSettingsItem::_setManagerVehicle);
}

// Follows the home of a new vehicle and lets go of the old one. With a null vehicle the planned
// home stays as it was.
void MissionSettingsItem::_setManagerVehicle(Vehicle* vehicle)
{
    if (vehicle == _managerVehicle) {
        return;
    }
    disconnect(_homePositionConnection);
    _managerVehicle = vehicle;
    if (_managerVehicle) {
        _homePositionConnection = connect(_managerVehicle, &Vehicle::homePositionChanged, this, &MissionSettingsItem::_updateHomePosition);
        // The signal reports later changes only; a home the vehicle already has is taken here.
        _updateHomePosition(_managerVehicle->homePosition());
    }
}

QString MissionSettingsItem::abbreviation() const
{
    return _flyView ? tr("L") : tr("Launch");
}

bool MissionSettingsItem::load(const QJsonObject& /*complexObject*/, int /*sequenceNumber*/, QString& /*errorString*/)
{
    // The planned home comes from the mission section through the planned-home operations.
    return true;
}

double MissionSettingsItem::specifiedFlightSpeed()
{
    // NaN says that the mission sets no speed of its own; the gimbal angles below use the same
    // convention.
    return _speedSection.specifyFlightSpeed() ? _speedSection.flightSpeed()->rawValue().toDouble() : qQNaN();
}

double MissionSettingsItem::specifiedGimbalYaw()
{
    return _cameraSection.specifyGimbal() ? _cameraSection.specifiedGimbalYaw() : qQNaN();
}

double MissionSettingsItem::specifiedGimbalPitch()
{
    return _cameraSection.specifyGimbal() ? _cameraSection.specifiedGimbalPitch() : qQNaN();
}

int MissionSettingsItem::lastSequenceNumber() const
{
    // The home item itself takes _sequenceNumber. With number 0, two camera items and one speed
    // item the result is 3, for the items 0 to 3.
    return _sequenceNumber + _cameraSection.itemCount() + _speedSection.itemCount();
}

void MissionSettingsItem::setDirty(bool dirty)
{
    if (dirty == _dirty) {
        return;
    }
    _dirty = dirty;
    // Only the clean state is passed down to the sections. Their dirtyChanged(false) comes back to
    // _sectionDirtyChanged, which ignores it.
    if (!dirty) {
        _cameraSection.setDirty(false);
        _speedSection.setDirty(false);
    }
    emit dirtyChanged(_dirty);
}

void MissionSettingsItem::_setDirty()
{
    if (!_dirty) {
        _dirty = true;
        emit dirtyChanged(true);
    }
}

// One section turning clean says nothing about the other section or the home, so only a dirty
// section is passed on.
void MissionSettingsItem::_sectionDirtyChanged(bool dirty)
{
    if (dirty) {
        _setDirty();
    }
}

void MissionSettingsItem::_setDirtyAndUpdateLastSequenceNumber()
{
    emit lastSequenceNumberChanged(lastSequenceNumber());
    _setDirty();
}

// The last number moves along with the first. Renumbering is no edit and leaves the dirty state
// alone.
void MissionSettingsItem::setSequenceNumber(int sequenceNumber)
{
    if (sequenceNumber != _sequenceNumber) {
        _sequenceNumber = sequenceNumber;
        emit sequenceNumberChanged(_sequenceNumber);
        emit lastSequenceNumberChanged(lastSequenceNumber());
    }
}

// Counts as the operator's choice: from then on the plan view no longer follows the vehicle's
// home. The flags are set before the worker emits, so that slots already see the new state. An
// equal coordinate changes nothing, the flags included.
void MissionSettingsItem::setCoordinate(const QGeoCoordinate& coordinate)
{
    if (coordinate != _plannedHomeCoordinate) {
        _homePositionChosen = true;
        _homeFromVehicle = false;
        _setCoordinateWorker(coordinate);
    }
}

void MissionSettingsItem::setHomePositionFromUser(const QGeoCoordinate& coordinate)
{
    setCoordinate(coordinate);
}

void MissionSettingsItem::setInitialHomePosition(const QGeoCoordinate& coordinate)
{
    _homeFromVehicle = false;
    // The guess is stored first, because an invalid home from the vehicle is ignored below and the
    // guess then has to stand.
    _setCoordinateWorker(coordinate);
    if (!_flyView && !_homePositionChosen && _managerVehicle) {
        // A vehicle that knows its home has the better launch point.
        setHomePositionFromVehicle(_managerVehicle->homePosition());
    }
}

void MissionSettingsItem::setHomePositionFromVehicle(const QGeoCoordinate& homePosition)
{
    if (!homePosition.isValid()) {
        return;
    }
    QGeoCoordinate home = homePosition;
    // A home without an altitude keeps the planned one: with 50 in the Fact, the coordinate is
    // stored at 50.
    if (qIsNaN(home.altitude())) {
        home.setAltitude(_plannedHomePositionAltitudeFact.rawValue().toDouble());
    }
    // The flag comes first, so that a terrain height arriving in answer to the new coordinate is
    // refused. The coordinate goes before the Fact, whose change handler then finds the altitude
    // already in place and does not announce the coordinate a second time.
    _homeFromVehicle = true;
    _setCoordinateWorker(home);
    _setAltitudeFact(home.altitude());
}

void MissionSettingsItem::_setAltitudeFact(double altitude)
{
    // Marks the write as this item's own. It relies on _updateAltitudeInCoordinate running inside
    // setRawValue, as a direct connection does; a queued slot would find the flag lowered again.
    _settingAltitude = true;
    _plannedHomePositionAltitudeFact.setRawValue(altitude);
    _settingAltitude = false;
}

void MissionSettingsItem::_setCoordinateWorker(const QGeoCoordinate& coordinate)
{
    if (coordinate != _plannedHomeCoordinate) {
        _plannedHomeCoordinate = coordinate;
        emit coordinateChanged(coordinate);
        emit exitCoordinateChanged(coordinate);
    }
}

void MissionSettingsItem::_updateHomePosition(const QGeoCoordinate& homePosition)
{
    if (_flyView) {
        // The fly view shows where the vehicle's home is, whatever was planned.
        if (homePosition.isValid()) {
            setHomePositionFromVehicle(homePosition);
        } else {
            // setHomePositionFromVehicle ignores an invalid position, so the lost home is stored
            // through setCoordinate.
            setCoordinate(homePosition);
        }
    } else if (!_homePositionChosen) {
        // A plan whose launch point the operator has not placed starts where the vehicle is.
        setHomePositionFromVehicle(homePosition);
    }
}

void MissionSettingsItem::_updateAltitudeInCoordinate(QVariant value)
{
    const double newAltitude = value.toDouble();
    if (!_settingAltitude) {
        // The operator typed the launch altitude.
        _homePositionChosen = true;
        _homeFromVehicle = false;
    }
    // Skips the signals when the coordinate already has this altitude, as after
    // setHomePositionFromVehicle.
    if (!fuzzyCompare(_plannedHomeCoordinate.altitude(), newAltitude)) {
        qCDebug(MissionSettingsItemLog) << "MissionSettingsItem::_updateAltitudeInCoordinate" << newAltitude;
        _plannedHomeCoordinate.setAltitude(newAltitude);
        emit coordinateChanged(_plannedHomeCoordinate);
        emit exitCoordinateChanged(_plannedHomeCoordinate);
    }
}

void MissionSettingsItem::_setHomeAltFromTerrain(double terrainAltitude)
{
    // The vehicle's own home altitude is better than the terrain model's.
    if (!qIsNaN(terrainAltitude) && !_homeFromVehicle) {
        qCDebug(MissionSettingsItemLog) << "MissionSettingsItem::_setHomeAltFromTerrain" << terrainAltitude;
        // Goes through the helper so that a terrain height does not count as the operator's
        // choice; the coordinate follows through the Fact's signal.
        _setAltitudeFact(terrainAltitude);
    }
}

void MissionSettingsItem::appendMissionItems(QList<MissionItem*>& items, QObject* missionItemParent)
{
    int seqNum = _sequenceNumber;
    // The position comes from the coordinate, the altitude from the Fact. The home has to be the
    // first item appended, since save() leaves out index 0 of its list.
    items.append(new MissionItem(seqNum++, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL, 0, 0, 0, 0,
                                 _plannedHomeCoordinate.latitude(), _plannedHomeCoordinate.longitude(),
                                 _plannedHomePositionAltitudeFact.rawValue().toDouble(), true /* autoContinue */,
                                 false /* isCurrentItem */, missionItemParent));
    _cameraSection.appendSectionItems(items, missionItemParent, seqNum);
    _speedSection.appendSectionItems(items, missionItemParent, seqNum);
}

void MissionSettingsItem::save(QJsonArray& missionItems)
{
    QList<MissionItem*> items;
    appendMissionItems(items, this);
    // The planned home item is stored by the mission section itself.
    for (int i = 1; i < items.count(); i++) {
        QJsonObject saveObject;
        items[i]->save(saveObject);
        missionItems.append(saveObject);
    }
    // The items were made only to be written out; as children of this item they would otherwise
    // stay until it is destroyed.
    qDeleteAll(items);
}

bool MissionSettingsItem::scanForMissionSettings(QmlObjectListModel* visualItems, int scanIndex)
{
    qCDebug(MissionSettingsItemLog) << "MissionSettingsItem::scanForMissionSettings count:scanIndex" << visualItems->count() << scanIndex;
    // Both results are fetched before they are combined: calling the scans inside the || would
    // skip the speed section once camera items were found.
    const bool foundCameraSection = _cameraSection.scanForSection(visualItems, scanIndex);
    const bool foundSpeedSection  = _speedSection.scanForSection(visualItems, scanIndex);
    return foundCameraSection || foundSpeedSection;
}
