#include "TakeoffMissionItem.h"

#include "MissionSettingsItem.h"

#include "MultiVehicleManager.h"
#include "PlanMasterController.h"
#include "PlanViewSettings.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VyrMAVLink.h"
#include "VyrToolbox.h"

#include <QtMath>

TakeoffMissionItem::TakeoffMissionItem(PlanMasterController* masterController, bool flyView, VisualMissionItem* settingsItem, bool forLoad)
    : SimpleMissionItem(masterController, flyView, forLoad)
    , _settingsItem(settingsItem)
{
    _init(forLoad);
}

TakeoffMissionItem::TakeoffMissionItem(MAV_CMD takeoffCmd, PlanMasterController* masterController, bool flyView, VisualMissionItem* settingsItem)
    : SimpleMissionItem(masterController, flyView, false /* forLoad */)
    , _settingsItem(settingsItem)
{
    setCommand(takeoffCmd);
    _init(false, true /* newItem */);
}

TakeoffMissionItem::TakeoffMissionItem(const MissionItem& missionItem, PlanMasterController* masterController, bool flyView, VisualMissionItem* settingsItem)
    : SimpleMissionItem(masterController, flyView, missionItem)
    , _settingsItem(settingsItem)
{
    _init(false);
}

void TakeoffMissionItem::_init(bool forLoad, bool newItem)
{
    _editorQml = QStringLiteral("qrc:/qml/SimpleItemEditor.qml");
    connect(_settingsItem, &VisualMissionItem::coordinateChanged, this, &TakeoffMissionItem::launchCoordinateChanged);

    if (_flyView) {
        _initLaunchTakeoffAtSameLocation();
        return;
    }

    QGeoCoordinate homePosition = _settingsItem->coordinate();
    if (!homePosition.isValid()) {
        VyrToolbox* toolbox = _masterController->toolbox();
        Vehicle* activeVehicle = toolbox ? toolbox->multiVehicleManager()->activeVehicle() : nullptr;
        if (activeVehicle) {
            homePosition = activeVehicle->homePosition();
            if (homePosition.isValid()) {
                // The vehicle's home, not a point the operator placed: it keeps following it.
                if (auto* settingsItem = qobject_cast<MissionSettingsItem*>(_settingsItem)) {
                    settingsItem->setHomePositionFromVehicle(homePosition);
                    homePosition = settingsItem->coordinate();
                } else {
                    _settingsItem->setCoordinate(homePosition);
                }
            }
        }
    }

    if (forLoad) {
        return;
    }

    _initLaunchTakeoffAtSameLocation();

    if (homePosition.isValid() && _launchTakeoffAtSameLocation) {
        // The launch point is already there: only the takeoff point moves.
        SimpleMissionItem::setCoordinate(homePosition);
    } else if (homePosition.isValid() && newItem && !coordinate().isValid()) {
        // A new climb-out or transition point placed apart from the known launch point: north of
        // it, where the operator sees it and drags it to the direction wanted. (A downloaded
        // takeoff keeps the position the vehicle holds.)
        _placeTakeoffFromLaunch(homePosition);
    }

    // The wizard places what the item holds: the launch point while it is unknown, and on a
    // fixed-wing vehicle the climb-out point. A takeoff without a position of its own (the
    // vehicle climbs out straight ahead from its launch point) has nothing more to place.
    const bool fixedWing = VyrMAVLink::vehicleClass(static_cast<MAV_TYPE>(_controllerVehicle->vehicleType())) == VyrMAVLink::FixedWing;
    if (!homePosition.isValid() || (fixedWing && specifiesCoordinate())) {
        _wizardMode = true;
    }

    setDirty(false);
}

void TakeoffMissionItem::_initLaunchTakeoffAtSameLocation()
{
    bool sameLocation = true;
    if (specifiesCoordinate()) {
        const int vehicleClass = VyrMAVLink::vehicleClass(static_cast<MAV_TYPE>(_controllerVehicle->vehicleType()));
        if (vehicleClass == VyrMAVLink::FixedWing || vehicleClass == VyrMAVLink::VTOL) {
            sameLocation = false;
        } else {
            const QGeoCoordinate takeoff = coordinate();
            const QGeoCoordinate launch = _settingsItem->coordinate();
            if (takeoff.isValid() && launch.isValid()) {
                sameLocation = takeoff.latitude() == launch.latitude() && takeoff.longitude() == launch.longitude();
            }
        }
    }
    setLaunchTakeoffAtSameLocation(sameLocation);
}

void TakeoffMissionItem::setLaunchTakeoffAtSameLocation(bool launchTakeoffAtSameLocation)
{
    if (launchTakeoffAtSameLocation != _launchTakeoffAtSameLocation) {
        _launchTakeoffAtSameLocation = launchTakeoffAtSameLocation;
        if (_launchTakeoffAtSameLocation) {
            setLaunchCoordinate(coordinate());
        }
        emit launchTakeoffAtSameLocationChanged(_launchTakeoffAtSameLocation);
        setDirty(true);
    }
}

void TakeoffMissionItem::setCoordinate(const QGeoCoordinate& newCoordinate)
{
    if (newCoordinate != coordinate()) {
        SimpleMissionItem::setCoordinate(newCoordinate);
    }
    if (_launchTakeoffAtSameLocation) {
        _setLaunchPosition(newCoordinate);
    }
}

// Moves the launch point to the position given, keeping the launch altitude it already has: the
// positions handed over (map clicks and drags, the takeoff point) carry no real altitude, and the
// planned home's altitude is what the plan's altitudes and its profile stand on.
void TakeoffMissionItem::_setLaunchPosition(const QGeoCoordinate& position)
{
    QGeoCoordinate launch = position;
    const QGeoCoordinate current = _settingsItem->coordinate();
    if (launch.isValid() && current.isValid() && !qIsNaN(current.altitude())) {
        launch.setAltitude(current.altitude());
    }
    _settingsItem->setCoordinate(launch);
}

void TakeoffMissionItem::setLaunchCoordinate(const QGeoCoordinate& launchCoordinate)
{
    if (!launchCoordinate.isValid()) {
        return;
    }

    _setLaunchPosition(launchCoordinate);

    if (coordinate().isValid()) {
        // The takeoff point stays where the user put it.
        return;
    }

    _placeTakeoffFromLaunch(launchCoordinate);
}

void TakeoffMissionItem::_placeTakeoffFromLaunch(const QGeoCoordinate& launchCoordinate)
{
    QGeoCoordinate takeoffCoordinate;
    if (_launchTakeoffAtSameLocation) {
        takeoffCoordinate = launchCoordinate;
    } else {
        VyrToolbox* toolbox = _masterController->toolbox();
        double distance = toolbox ? toolbox->settingsManager()->planViewSettings()->vtolTransitionDistance()->rawValue().toDouble()
                                  : 300.0;
        const bool fixedWing = VyrMAVLink::vehicleClass(static_cast<MAV_TYPE>(_controllerVehicle->vehicleType())) == VyrMAVLink::FixedWing;
        if (fixedWing) {
            const double altitude = this->altitude()->rawValue().toDouble();
            if (altitudeMode() != TarvelinQmlGlobal::AltitudeModeRelative) {
                distance = altitude * 1.5;
            } else if (altitude != 0) {
                // Climb out at 30 degrees to the takeoff altitude.
                distance = altitude / qTan(qDegreesToRadians(30.0));
            }
        }
        takeoffCoordinate = launchCoordinate.atDistanceAndAzimuth(distance, 0);
    }
    setCoordinate(takeoffCoordinate);
}

bool TakeoffMissionItem::load(const QJsonObject& json, int sequenceNumber, QString& errorString)
{
    const bool success = SimpleMissionItem::load(json, sequenceNumber, errorString);
    if (success) {
        _initLaunchTakeoffAtSameLocation();
    }
    _wizardMode = false;
    return success;
}

bool TakeoffMissionItem::load(QTextStream& loadStream)
{
    const bool success = SimpleMissionItem::load(loadStream);
    if (success) {
        _initLaunchTakeoffAtSameLocation();
    }
    _wizardMode = false;
    return success;
}
