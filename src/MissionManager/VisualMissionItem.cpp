/*
 * Implements the state and notifications that mission list items share, and the lookup of the
 * terrain height below them. The setters store a value and emit its signal only when it differs
 * from the stored one. The terrain path starts at coordinateChanged: the old height is dropped, a
 * timer waits for the moves to end, then one query is sent and its answer stored. The pointer to
 * the running query ties these steps together, since a newer query or the destructor uses it to
 * cut off an answer that is no longer wanted.
 */
#include "VisualMissionItem.h"

#include "PlanMasterController.h"
#include "TerrainAnswerSource.h"
#include "Vehicle.h"
#include "VyrMath.h"

// masterController is dereferenced in the initialiser list, so it must not be null and must
// already have its mission controller and vehicle. The terrain slots call the pure virtual
// coordinate(), so they are connected here but not called.
VisualMissionItem::VisualMissionItem(PlanMasterController* masterController, bool flyView)
    : QObject(masterController)
    , _flyView(flyView)
    , _masterController(masterController)
    , _missionController(masterController->missionController())
    , _controllerVehicle(masterController->controllerVehicle())
    , _updateTerrainTimer(this)
{
    // Boats and submarines are never planned against terrain.
    const int vehicleType = _controllerVehicle->vehicleType();
    // Returning before the connections leaves coordinateChanged without its terrain slot, so for
    // these vehicles no query is sent from here and the height keeps its initial NaN.
    if (vehicleType == MAV_TYPE_SURFACE_BOAT || vehicleType == MAV_TYPE_SUBMARINE) {
        return;
    }
    _updateTerrainTimer.setInterval(500);
    _updateTerrainTimer.setSingleShot(true);
    connect(&_updateTerrainTimer, &ProtocolTimer::timeout, this, &VisualMissionItem::_reallyUpdateTerrainAltitude);
    connect(this, &VisualMissionItem::coordinateChanged, this, &VisualMissionItem::_updateTerrainAltitude);
}

VisualMissionItem::~VisualMissionItem()
{
    // A pending terrain answer deletes itself; it must not reach this item any more.
    if (_currentTerrainAtCoordinateQuery) {
        // The null signal and null slot cut every connection from the query to this item,
        // whichever signal it was made for.
        disconnect(_currentTerrainAtCoordinateQuery, nullptr, this, nullptr);
    }
}

void VisualMissionItem::setIsCurrentItem(bool isCurrentItem)
{
    // The test keeps unchanged values from causing signals, which also stops bindings that write
    // back what they read. The value is stored before the signal, so a listener calling the getter
    // sees the new one. The other setters follow the same order.
    if (_isCurrentItem != isCurrentItem) {
        _isCurrentItem = isCurrentItem;
        emit isCurrentItemChanged(isCurrentItem);
    }
}

void VisualMissionItem::setHasCurrentChildItem(bool hasCurrentChildItem)
{
    if (_hasCurrentChildItem != hasCurrentChildItem) {
        _hasCurrentChildItem = hasCurrentChildItem;
        emit hasCurrentChildItemChanged(hasCurrentChildItem);
    }
}

void VisualMissionItem::setDistance(double distance)
{
    // A change within the tolerance is not stored at all. Since the comparison is with the last
    // stored value, a run of tiny steps is still noticed once their sum leaves the tolerance.
    if (!fuzzyCompare(_distance, distance)) {
        _distance = distance;
        emit distanceChanged(_distance);
    }
}

void VisualMissionItem::setDistanceFromStart(double distanceFromStart)
{
    if (!fuzzyCompare(_distanceFromStart, distanceFromStart)) {
        _distanceFromStart = distanceFromStart;
        emit distanceFromStartChanged(_distanceFromStart);
    }
}

void VisualMissionItem::setAltDifference(double altDifference)
{
    if (!fuzzyCompare(_altDifference, altDifference)) {
        _altDifference = altDifference;
        emit altDifferenceChanged(_altDifference);
    }
}

void VisualMissionItem::setAltPercent(double altPercent)
{
    if (!fuzzyCompare(_altPercent, altPercent)) {
        _altPercent = altPercent;
        emit altPercentChanged(_altPercent);
    }
}

void VisualMissionItem::setTerrainPercent(double terrainPercent)
{
    if (!fuzzyCompare(_terrainPercent, terrainPercent)) {
        _terrainPercent = terrainPercent;
        emit terrainPercentChanged(_terrainPercent);
    }
}

void VisualMissionItem::setTerrainUnknown(bool terrainUnknown)
{
    if (terrainUnknown != _terrainUnknown) {
        _terrainUnknown = terrainUnknown;
        emit terrainUnknownChanged(terrainUnknown);
    }
}

void VisualMissionItem::setTerrainCollision(bool terrainCollision)
{
    if (terrainCollision != _terrainCollision) {
        _terrainCollision = terrainCollision;
        emit terrainCollisionChanged(terrainCollision);
    }
}

void VisualMissionItem::setAzimuth(double azimuth)
{
    if (!fuzzyCompare(_azimuth, azimuth)) {
        _azimuth = azimuth;
        emit azimuthChanged(_azimuth);
    }
}

void VisualMissionItem::setMissionVehicleYaw(double vehicleYaw)
{
    if (!fuzzyCompare(_missionVehicleYaw, vehicleYaw)) {
        _missionVehicleYaw = vehicleYaw;
        emit missionVehicleYawChanged(_missionVehicleYaw);
    }
}

void VisualMissionItem::setWizardMode(bool wizardMode)
{
    if (wizardMode != _wizardMode) {
        _wizardMode = wizardMode;
        emit wizardModeChanged(_wizardMode);
    }
}

// Sets the link upwards and nothing more; the parent's childItems() list has to be maintained
// separately.
void VisualMissionItem::setParentItem(VisualMissionItem* parentItem)
{
    if (_parentItem != parentItem) {
        _parentItem = parentItem;
        emit parentItemChanged(parentItem);
    }
}

void VisualMissionItem::setPreviousVTOLMode(int previousVTOLMode)
{
    if (_previousVTOLMode != previousVTOLMode) {
        _previousVTOLMode = previousVTOLMode;
        emit previousVTOLModeChanged();
    }
}

void VisualMissionItem::setBoundingCube(VyrGeoBoundingCube boundingCube)
{
    // A difference in either corner is enough, and the whole cube is then replaced.
    if (_boundingCube.pointNW != boundingCube.pointNW || _boundingCube.pointSE != boundingCube.pointSE) {
        _boundingCube = boundingCube;
        emit boundingCubeChanged();
    }
}

// Reads two fields, the gimbal yaw and the VTOL mode, and leaves the status unmodified although
// the reference is not const. The vehicle yaw arrives separately through setMissionVehicleYaw().
void VisualMissionItem::setMissionFlightStatus(MissionController::MissionFlightStatus_t& missionFlightStatus)
{
    if (!fuzzyCompare(_missionGimbalYaw, missionFlightStatus.gimbalYaw)) {
        _missionGimbalYaw = missionFlightStatus.gimbalYaw;
        emit missionGimbalYawChanged(_missionGimbalYaw);
    }
    // The mode is kept as an int, hence the cast for the comparison. setPreviousVTOLMode() writes
    // the same field.
    if (static_cast<int>(missionFlightStatus.vtolMode) != _previousVTOLMode) {
        _previousVTOLMode = missionFlightStatus.vtolMode;
        emit previousVTOLModeChanged();
    }
}

void VisualMissionItem::_amslEntryAltChanged()
{
    // The altitude is read from the virtual getter at the moment of emission, so whatever triggers
    // this slot need not know the new value.
    emit amslEntryAltChanged(amslEntryAlt());
}

void VisualMissionItem::_amslExitAltChanged()
{
    emit amslExitAltChanged(amslExitAlt());
}

void VisualMissionItem::_updateTerrainAltitude()
{
    const QGeoCoordinate coord = coordinate();
    // Both parts must be zero: latitude 0 with longitude 10 is treated as a real position.
    if (coord.latitude() == 0 && coord.longitude() == 0) {
        // An item that is still being built
        return;
    }

    // Listeners are told at once that the height of the old position no longer holds. The NaN also
    // keeps _reallyUpdateTerrainAltitude() from taking the old height as still good.
    _terrainAltitude = qQNaN();
    emit terrainAltitudeChanged(qQNaN());

    // In the fly view no query follows, so the height stays NaN after a move.
    if (!_flyView && specifiesCoordinate() && coord.isValid()) {
        // A burst of moves leads to one query, 500 ms after the last one.
        _updateTerrainTimer.start();
    }
}

void VisualMissionItem::_reallyUpdateTerrainAltitude()
{
    // Read again because the item may have changed while the timer ran, including into one without
    // a valid coordinate.
    const QGeoCoordinate coord = coordinate();
    if (!specifiesCoordinate() || !coord.isValid()) {
        return;
    }
    // Applies when a height arrived during the wait for the place asked about last. For example, a
    // query for A is running, the item moves to B and back to A, and the answer for A comes in
    // before the timer fires: the height is then already right and no second query is needed.
    if (!qIsNaN(_terrainAltitude) && fuzzyCompare(coord.latitude(), _lastLatTerrainQuery)
            && fuzzyCompare(coord.longitude(), _lastLonTerrainQuery)) {
        return;
    }

    _lastLatTerrainQuery = coord.latitude();
    _lastLonTerrainQuery = coord.longitude();
    if (_currentTerrainAtCoordinateQuery) {
        // Superseded: its late answer must never be applied.
        disconnect(_currentTerrainAtCoordinateQuery, &TerrainCoordinateAnswer::terrainDataReceived,
                   this, &VisualMissionItem::_terrainDataReceived);
        // The old answer object is dropped, not deleted, because it disposes of itself.
        _currentTerrainAtCoordinateQuery = nullptr;
    }
    // The signal is connected after the request has returned, so this relies on the answer being
    // delivered later and not during the call.
    _currentTerrainAtCoordinateQuery = TerrainAnswerSource::instance()->requestCoordinateHeights({ coord });
    connect(_currentTerrainAtCoordinateQuery, &TerrainCoordinateAnswer::terrainDataReceived,
            this, &VisualMissionItem::_terrainDataReceived);
}

void VisualMissionItem::_terrainDataReceived(bool success, QList<double> heights)
{
    // One coordinate was asked for, so the first height is the one wanted. A failed or empty
    // answer gives NaN, meaning unknown, and not 0, which would read as sea level.
    _terrainAltitude = (success && !heights.isEmpty()) ? heights[0] : qQNaN();
    emit terrainAltitudeChanged(_terrainAltitude);
    // The answer object deletes itself, so the pointer must be cleared here; otherwise the
    // destructor or the next query would call disconnect() on a dead object.
    _currentTerrainAtCoordinateQuery = nullptr;
}
