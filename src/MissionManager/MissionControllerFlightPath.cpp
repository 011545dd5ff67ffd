// Mission controller: the flight path segments between the fly-through items and the mission
// statistics computed along them.

#include "MissionController.h"

#include <QSet>

#include "AppSettings.h"
#include "ComplexMissionItem.h"
#include "FirmwarePlugin.h"
#include "FlightPathSegment.h"
#include "MissionItem.h"
#include "MissionSettingsItem.h"
#include "PlanMasterController.h"
#include "PlanViewSettings.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "SimpleMissionItem.h"
#include "TransectStyleComplexItem.h"
#include "Vehicle.h"
#include "VyrToolbox.h"

#include <QQmlEngine>

#include <cmath>

namespace {

// The ids are compared with the command of simple items only. The statistics pass puts -1 in place
// of a command for every other item, which matches none of them.
constexpr int kCmdReturnToLaunch    = 20;
constexpr int kCmdLand              = 21;
constexpr int kCmdTakeoff           = 22;
constexpr int kCmdNavRoi            = 80;
constexpr int kCmdVtolTakeoff       = 84;
constexpr int kCmdVtolLand          = 85;
constexpr int kCmdRoiLocation       = 195;
constexpr int kCmdRoiWpNext         = 196;
constexpr int kCmdVtolTransition    = 3000;

} // namespace

// ---- flight path segments ----------------------------------------------------------------------

FlightPathSegment::SegmentType MissionController::_segmentTypeForPair(const VisualItemPair& pair, bool mavlinkTerrainFrame) const
{
    // The order of the tests is the priority: a takeoff or land item at the end of the leg decides
    // the type even if the leg starts in the terrain frame. The frame only matters for the legs
    // left over.
    if (pair.second->isTakeoffItem()) {
        return FlightPathSegment::SegmentTypeTakeoff;
    }
    if (pair.second->isLandCommand()) {
        return FlightPathSegment::SegmentTypeLand;
    }
    return mavlinkTerrainFrame ? FlightPathSegment::SegmentTypeTerrainFrame : FlightPathSegment::SegmentTypeGeneric;
}

// Asked when a segment is created and again when its reuse is considered, so one segment can give
// different answers over time, for example after the controller vehicle's class changes.
bool MissionController::_takeoffClimbsFirst(const VisualItemPair& pair) const
{
    // Anything but a fixed wing climbs above the launch point first, then flies level.
    return pair.second->isTakeoffItem() && _vehicleClass(masterController()->controllerVehicle()) != VyrMAVLink::FixedWing;
}

// Membership in _climbFirstSegments records which altitude signal the segment's start was
// connected to. If a fixed wing is replaced by a multirotor, the takeoff pair is the same but its
// segment is not in the set while the climb is now wanted, so the pair needs a new segment.
bool MissionController::_segmentFitsPair(FlightPathSegment* segment, const VisualItemPair& pair, bool mavlinkTerrainFrame) const
{
    // The type is fixed at construction and so is the altitude the start follows.
    return segment->segmentType() == _segmentTypeForPair(pair, mavlinkTerrainFrame)
        && _climbFirstSegments.contains(segment) == _takeoffClimbsFirst(pair);
}

// Builds a segment from the current state of both items and then connects it to their change
// signals, so that it follows later edits without a rebuild. The controller is the parent; the
// segment lives until _releaseSegment or the end of the controller.
FlightPathSegment* MissionController::_createFlightPathSegmentWorker(VisualItemPair& pair, bool mavlinkTerrainFrame)
{
    const bool climbFirst = _takeoffClimbsFirst(pair);

    // A leg runs from where the first item is left to where the second is entered. The two points
    // of one item can differ when it covers a whole pattern.
    const QGeoCoordinate coord1 = pair.first->exitCoordinate();
    const QGeoCoordinate coord2 = pair.second->coordinate();
    const double coord2AMSLAlt = pair.second->amslEntryAlt();
    // With the climb flown first, the leg is level at the takeoff altitude. From a launch point at
    // 100 m to a takeoff item at 150 m, the leg goes from 150 to 150; for a fixed wing it goes
    // from 100 to 150.
    const double coord1AMSLAlt = climbFirst ? coord2AMSLAlt : pair.first->amslExitAlt();

    auto* segment = new FlightPathSegment(_segmentTypeForPair(pair, mavlinkTerrainFrame), coord1, coord1AMSLAlt,
                                          coord2, coord2AMSLAlt, !_flyView /* queryTerrainData */, this);
    // QML gets at the segments through the list models. Explicit C++ ownership keeps its garbage
    // collector from deleting one that the item pair table still points to.
    QQmlEngine::setObjectOwnership(segment, QQmlEngine::CppOwnership);

    // The segment is the receiver here, so Qt drops these connections when either the item or the
    // segment is destroyed.
    connect(pair.first,  &VisualMissionItem::exitCoordinateChanged, segment, &FlightPathSegment::setCoordinate1);
    connect(pair.second, &VisualMissionItem::coordinateChanged,     segment, &FlightPathSegment::setCoordinate2);
    connect(pair.second, &VisualMissionItem::amslEntryAltChanged,   segment, &FlightPathSegment::setCoord2AMSLAlt);
    if (climbFirst) {
        // The start follows the entry altitude of the second item too, so both ends move together
        // and the leg stays level when the takeoff altitude is edited. The set has to remember
        // this choice for _segmentFitsPair.
        connect(pair.second, &VisualMissionItem::amslEntryAltChanged, segment, &FlightPathSegment::setCoord1AMSLAlt);
        _climbFirstSegments.insert(segment);
    } else {
        connect(pair.first, &VisualMissionItem::amslExitAltChanged, segment, &FlightPathSegment::setCoord1AMSLAlt);
    }

    // An item outlives many segments: one connection of its own, however many legs end at it.
    connect(pair.second, &VisualMissionItem::coordinateChanged,         this, &MissionController::_recalcMissionFlightStatusSignal,
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::UniqueConnection));
    // Queued, so a change made in the middle of a rebuild is handled from the event loop, after
    // the tables and models are consistent again. Altitude and unknown terrain affect the
    // statistics; the distance, terrain heights and collisions below affect only the terrain
    // profile.
    connect(segment, &FlightPathSegment::terrainUnknownChanged,         this, &MissionController::_recalcMissionFlightStatusSignal, Qt::QueuedConnection);
    connect(segment, &FlightPathSegment::coord1AMSLAltChanged,          this, &MissionController::_recalcMissionFlightStatusSignal, Qt::QueuedConnection);
    connect(segment, &FlightPathSegment::coord2AMSLAltChanged,          this, &MissionController::_recalcMissionFlightStatusSignal, Qt::QueuedConnection);
    connect(segment, &FlightPathSegment::totalDistanceChanged,          this, &MissionController::recalcTerrainProfile,             Qt::QueuedConnection);
    connect(segment, &FlightPathSegment::amslTerrainHeightsChanged,     this, &MissionController::recalcTerrainProfile,             Qt::QueuedConnection);
    connect(segment, &FlightPathSegment::terrainCollisionChanged,       this, &MissionController::recalcTerrainProfile,             Qt::QueuedConnection);

    return segment;
}

// Moves a fitting segment from the old table to the new one, or creates one. Whatever is still in
// the old table after all legs were added is no longer used, and the rebuild relies on that to
// know what to release.
FlightPathSegment* MissionController::_addFlightPathSegment(FlightPathSegmentHashTable& prevItemPairHashTable, VisualItemPair& pair, bool mavlinkTerrainFrame)
{
    FlightPathSegment* segment = nullptr;
    // The lookup with contains() comes first because operator[] on a QHash inserts an empty entry
    // for a missing key, and that null pointer would then be passed on to _segmentFitsPair.
    if (prevItemPairHashTable.contains(pair) && _segmentFitsPair(prevItemPairHashTable[pair], pair, mavlinkTerrainFrame)) {
        // Its connections have kept it current.
        segment = prevItemPairHashTable.take(pair);
    } else {
        // A segment left in the old table is released at the end of the rebuild.
        segment = _createFlightPathSegmentWorker(pair, mavlinkTerrainFrame);
    }
    _segmentsByItemPair[pair] = segment;
    return segment;
}

void MissionController::_releaseSegment(FlightPathSegment* segment)
{
    // The set holds plain pointers. An entry left behind could match a later segment allocated at
    // the same address and make it look like a climb-first one.
    _climbFirstSegments.remove(segment);
    // Notifications of the segment may still be queued, and QML may still hold it.
    segment->deleteLater();
}

// Walks the items once, joins each fly-through item to the one before it and reuses the segments
// of pairs that still exist. Segments without a leg are released only after the models have their
// new contents.
void MissionController::_recalcFlightPathSegments()
{
    if (!_visualItems || !_visualItems->count() || !_settingsItem) {
        return;
    }

    VisualItemPair      lastSegmentVisualItemPair;
    int                 segmentCount                = 0;
    bool                firstCoordinateNotFound     = true;
    // The walk starts at item 0. As long as this still equals _settingsItem, no fly-through item
    // has been passed and the next leg would start at home.
    VisualMissionItem*  lastFlyThroughVI            = _visualItems->value<VisualMissionItem*>(0);
    bool                linkEndToHome               = false;
    // A rover or boat is linked to home from the outset. The other classes are linked only if a
    // takeoff command comes before the first fly-through item.
    bool                linkStartToHome             = _vehicleClass(masterController()->controllerVehicle()) == VyrMAVLink::RoverBoat;
    const bool          homePositionValid           = _settingsItem->coordinate().isValid();
    bool                roiActive                   = false;
    bool                previousItemIsIncomplete    = false;
    bool                signalSplitSegmentChanged   = false;

    qCDebug(MissionControllerLog) << "_recalcFlightPathSegments homePositionValid" << homePositionValid;

    // The copy shares its data with the member until clear() detaches it, so setting the old table
    // aside costs little and no segment is touched.
    FlightPathSegmentHashTable oldSegmentTable = _segmentsByItemPair;
    _segmentsByItemPair.clear();
    // Set again during the walk below. _resetMissionFlightStatus reads it to choose the VTOL mode
    // the mission starts in, so the statistics depend on this rebuild having run first.
    _missionContainsVTOLTakeoff = false;
    _waypointPath.clear();

    QList<QObject*> newSegments;
    QList<QObject*> newArrows;

    // The resets stay open until the new lists are swapped in, so views see one change from the
    // old contents to the new ones and no half-filled model.
    _simpleFlightPathSegments.beginReset();
    _directionArrows.beginReset();
    _incompleteComplexItemLines.beginReset();
    _incompleteComplexItemLines.clearAndDeleteAll();

    for (int i = 0; i < _visualItems->count(); i++) {
        // These are plain pointers to segments that may be released below. Items that no longer
        // start a leg would otherwise keep a dangling one.
        _visualItems->value<VisualMissionItem*>(i)->simpleFlightPathSegment = nullptr;
    }

    for (int i = 1; i < _visualItems->count(); i++) {
        auto* visualItem = _visualItems->value<VisualMissionItem*>(i);
        auto* simpleItem = qobject_cast<SimpleMissionItem*>(visualItem);

        if (simpleItem) {
            // The state is updated before the item's own leg is made, so the change already
            // applies to a leg that ends at this item. A cancel item counts only while a region of
            // interest is active, a begin item only while none is.
            if (roiActive) {
                if (isROICancelItem(simpleItem)) {
                    roiActive = false;
                }
            } else if (isROIBeginItem(simpleItem)) {
                roiActive = true;
            }

            const int command = simpleItem->command();
            if (command == kCmdTakeoff || command == kCmdVtolTakeoff) {
                _missionContainsVTOLTakeoff = command == kCmdVtolTakeoff;
                if (firstCoordinateNotFound) {
                    linkStartToHome = true;
                }
            }
            if (command == kCmdReturnToLaunch) {
                // Nothing after the return is flown.
                linkEndToHome = true;
                break;
            }
        }

        // Such items do not interrupt the path: lastFlyThroughVI stays as it is, and the next leg
        // passes them by.
        if (!visualItem->specifiesCoordinate() || visualItem->isStandaloneCoordinate()) {
            continue;
        }

        auto* complexItem = qobject_cast<ComplexMissionItem*>(visualItem);
        if (complexItem && complexItem->isIncomplete()) {
            // No line is drawn to an incomplete item.
            previousItemIsIncomplete = true;
            continue;
        }

        if (previousItemIsIncomplete) {
            // Nor from it to the next one.
            previousItemIsIncomplete = false;
            firstCoordinateNotFound = false;
            lastFlyThroughVI = visualItem;
            continue;
        }

        // A leg from home needs both a valid home position and a reason to start there. For a
        // multirotor mission with waypoints but no takeoff, the first waypoint gets no leg and the
        // first one drawn runs from it to the second.
        if (lastFlyThroughVI != _settingsItem || (homePositionValid && linkStartToHome)) {
            bool addDirectionArrow = false;
            if (i != 1) {
                // The first leg and any leg that touches a complex item carry an arrow regardless
                // of the count. Item 1 is left out of both the arrows and the count.
                if (firstCoordinateNotFound || !lastFlyThroughVI->isSimpleItem() || !visualItem->isSimpleItem()) {
                    addDirectionArrow = true;
                    segmentCount++;
                } else if (segmentCount > 5) {
                    // Every sixth leg between simple items carries an arrow.
                    addDirectionArrow = true;
                    segmentCount = 1;
                } else {
                    segmentCount++;
                }
            }

            // Remembered even if no segment is made for it, so that the last leg can be given its
            // segment and arrow after the loop.
            lastSegmentVisualItemPair = VisualItemPair(lastFlyThroughVI, visualItem);
            // The fly view makes segments only for legs with an arrow; the positions of all legs
            // still go into _waypointPath. Elsewhere every leg gets its segment.
            if (!_flyView || addDirectionArrow) {
                auto* lastSimpleItem = qobject_cast<SimpleMissionItem*>(lastFlyThroughVI);
                // The frame of the item the leg starts from decides. A leg that starts at a
                // complex item gives a null cast and so does not count as terrain frame.
                const bool mavlinkTerrainFrame = lastSimpleItem && lastSimpleItem->missionItem().frame() == MAV_FRAME_GLOBAL_TERRAIN_ALT;
                FlightPathSegment* segment = _addFlightPathSegment(oldSegmentTable, lastSegmentVisualItemPair, mavlinkTerrainFrame);
                newSegments.append(segment);
                segment->setSpecialVisual(roiActive);
                if (addDirectionArrow) {
                    newArrows.append(segment);
                }
                // The selection was made before its leg existed. Now that the leg ending at the
                // selected item is there, the wait is over; the signal is held back until the
                // rebuild is complete.
                if (visualItem->isCurrentItem() && _splitSegmentPending) {
                    qCDebug(MissionControllerLog) << "Update delayed split segment";
                    _splitSegment = segment;
                    _splitSegmentPending = false;
                    signalSplitSegmentChanged = true;
                }
                lastFlyThroughVI->simpleFlightPathSegment = segment;
            }
        }

        firstCoordinateNotFound = false;
        _waypointPath.append(QVariant::fromValue(visualItem->coordinate()));
        lastFlyThroughVI = visualItem;
    }

    // Done after the loop because a takeoff that links the start to home may only turn up during
    // the walk.
    if (linkStartToHome && homePositionValid) {
        _waypointPath.prepend(QVariant::fromValue(_settingsItem->coordinate()));
    }

    // Without any fly-through item there is nothing to return from, and the leg would join home to
    // itself.
    if (linkEndToHome && lastFlyThroughVI != _settingsItem && homePositionValid) {
        lastSegmentVisualItemPair = VisualItemPair(lastFlyThroughVI, _settingsItem);
        if (_flyView) {
            _waypointPath.append(QVariant::fromValue(_settingsItem->coordinate()));
        }
        FlightPathSegment* segment = _addFlightPathSegment(oldSegmentTable, lastSegmentVisualItemPair, false /* mavlinkTerrainFrame */);
        newSegments.append(segment);
        segment->setSpecialVisual(roiActive);
        lastFlyThroughVI->simpleFlightPathSegment = segment;
    }

    // The last leg always carries an arrow. In the fly view it may have no segment yet.
    if (lastSegmentVisualItemPair.first) {
        // value() leaves the table unchanged for a missing pair, unlike operator[]. Outside the
        // fly view the segment has always been made by now.
        FlightPathSegment* segment = _segmentsByItemPair.value(lastSegmentVisualItemPair, nullptr);
        if (!segment) {
            auto* lastSimpleItem = qobject_cast<SimpleMissionItem*>(lastSegmentVisualItemPair.first);
            const bool mavlinkTerrainFrame = lastSimpleItem && lastSegmentVisualItemPair.second != _settingsItem
                                             && lastSimpleItem->missionItem().frame() == MAV_FRAME_GLOBAL_TERRAIN_ALT;
            segment = _addFlightPathSegment(oldSegmentTable, lastSegmentVisualItemPair, mavlinkTerrainFrame);
        }
        // The last leg may already have earned its arrow in the loop; a second entry would list
        // the same segment twice.
        if (!newArrows.contains(segment)) {
            newArrows.append(segment);
        }
    }

    // The swap has to come before the release loop below, so that the models no longer list a
    // segment when it is scheduled for deletion.
    _simpleFlightPathSegments.swapContents(newSegments);
    _directionArrows.swapContents(newArrows);
    _simpleFlightPathSegments.endReset();
    _directionArrows.endReset();
    _incompleteComplexItemLines.endReset();

    // Only segments that were not taken over remain here: their pair is gone, or it now needs
    // another type or start altitude.
    for (FlightPathSegment* segment : qAsConst(oldSegmentTable)) {
        // The comparison has to come before the release, or _splitSegment would be left pointing
        // at a segment about to be deleted. The search relies on _segmentsByItemPair being
        // complete, and leaves null if no leg ends at the selected item.
        if (segment == _splitSegment) {
            // The selection's leg is gone: take the leg that ends at the selection now.
            _splitSegment = nullptr;
            for (auto it = _segmentsByItemPair.constBegin(); it != _segmentsByItemPair.constEnd(); ++it) {
                if (_currentPlanViewItem && it.key().second == _currentPlanViewItem) {
                    _splitSegment = it.value();
                    break;
                }
            }
            signalSplitSegmentChanged = true;
        }
        _releaseSegment(segment);
    }

    emit _recalcMissionFlightStatusSignal();

    if (_waypointPath.isEmpty()) {
        // QML polylines want at least two points.
        _waypointPath.append(QVariant::fromValue(QGeoCoordinate(0, 0)));
        _waypointPath.append(QVariant::fromValue(QGeoCoordinate(0, 0)));
    }

    emit waypointPathChanged();
    emit recalcTerrainProfile();
    if (signalSplitSegmentChanged) {
        emit splitSegmentChanged();
    }
}

// ---- mission flight status ---------------------------------------------------------------------

void MissionController::setMinAMSLAltitude(double minAMSLAltitude)
{
    // NaN stands for no altitude and never compares equal, so setting NaN over NaN stores and
    // signals again. Equal numbers are ignored.
    if (!(minAMSLAltitude == _minAMSLAltitude)) {
        _minAMSLAltitude = minAMSLAltitude;
        emit minAMSLAltitudeChanged(_minAMSLAltitude);
    }
}

void MissionController::setMaxAMSLAltitude(double maxAMSLAltitude)
{
    if (!(maxAMSLAltitude == _maxAMSLAltitude)) {
        _maxAMSLAltitude = maxAMSLAltitude;
        emit maxAMSLAltitudeChanged(_maxAMSLAltitude);
    }
}

// Puts the totals back to zero and sets the starting speeds, VTOL mode and battery data that the
// walk over the items then changes step by step.
void MissionController::_resetMissionFlightStatus()
{
    Vehicle* controllerVehicle = masterController()->controllerVehicle();
    Vehicle* managerVehicle = _managerVehicle ? _managerVehicle : controllerVehicle;
    const VyrMAVLink::VehicleClass_t controllerClass = _vehicleClass(controllerVehicle);

    MissionFlightStatus_t& status = _missionFlightStatus;
    status.totalDistance        = 0;
    status.maxTelemetryDistance = 0;
    status.totalTime            = 0;
    status.hoverTime            = 0;
    status.cruiseTime           = 0;
    status.hoverDistance        = 0;
    status.cruiseDistance       = 0;
    // Without a controller vehicle both speeds are NaN, and so is every leg time divided by them.
    status.cruiseSpeed          = controllerVehicle ? controllerVehicle->defaultCruiseSpeed() : qQNaN();
    status.hoverSpeed           = controllerVehicle ? controllerVehicle->defaultHoverSpeed() : qQNaN();
    status.vehicleSpeed         = (controllerClass == VyrMAVLink::MultiRotor || _vehicleClass(managerVehicle) == VyrMAVLink::VTOL)
                                      ? status.hoverSpeed : status.cruiseSpeed;
    status.vehicleYaw           = qQNaN();
    status.gimbalYaw            = qQNaN();
    status.gimbalPitch          = qQNaN();
    status.batteryMah           = 0;
    status.hoverAmps            = 0;
    status.cruiseAmps           = 0;
    status.ampMinutesAvailable  = 0;
    status.hoverAmpsTotal       = 0;
    status.cruiseAmpsTotal      = 0;
    // -1 means not determined. _updateBatteryFigures sets the change point only while it is -1,
    // and without battery data both figures keep that value.
    status.batteryChangePoint   = -1;
    status.batteriesRequired    = -1;
    status.vtolMode             = _missionContainsVTOLTakeoff ? VyrMAVLink::MultiRotor : VyrMAVLink::FixedWing;

    if (controllerVehicle && controllerVehicle->firmwarePlugin()) {
        controllerVehicle->firmwarePlugin()->batteryConsumptionData(controllerVehicle, status.batteryMah,
                                                                  status.hoverAmps, status.cruiseAmps);
    }
    // Example: 5000 mAh with the announcement at 30 % gives 5 Ah, or 300 ampere minutes, of which
    // 70 % are usable: 210.
    if (status.batteryMah) {
        double announcePercent = 30;
        if (masterController()->toolbox() && masterController()->toolbox()->settingsManager()) {
            announcePercent = masterController()->toolbox()->settingsManager()->appSettings()
                                  ->batteryPercentRemainingAnnounce()->rawValue().toDouble();
        }
        // The charge below the announcement level is the reserve, not usable.
        status.ampMinutesAvailable = static_cast<double>(status.batteryMah) / 1000.0 * 60.0
                                     * ((100.0 - announcePercent) / 100.0);
        // Written as a negation so that NaN ends up here as well. Clearing batteryMah switches off
        // every later battery calculation, which all test it first.
        if (!(status.ampMinutesAvailable > 0)) {
            // Nothing usable (announcing at 100 %): no figures rather than infinitely many batteries.
            status.batteryMah = 0;
            status.ampMinutesAvailable = 0;
        }
    }

    emit missionDistanceChanged(status.totalDistance);
    emit missionTimeChanged();
    emit missionHoverDistanceChanged(status.hoverDistance);
    emit missionCruiseDistanceChanged(status.cruiseDistance);
    emit missionHoverTimeChanged();
    emit missionCruiseTimeChanged();
    emit missionMaxTelemetryChanged(status.maxTelemetryDistance);
    emit batteryChangePointChanged(status.batteryChangePoint);
    emit batteriesRequiredChanged(status.batteriesRequired);
}

void MissionController::_updateBatteryFigures(int sequenceNumber)
{
    MissionFlightStatus_t& status = _missionFlightStatus;
    // This also guards the division below: _resetMissionFlightStatus leaves batteryMah nonzero
    // only if the usable ampere minutes are above zero.
    if (!status.batteryMah) {
        return;
    }
    // Times are in seconds, the products in ampere minutes. Hovering 900 s at 20 A uses 300; with
    // 210 usable per battery that is 1.43, rounded up to 2 batteries.
    status.hoverAmpsTotal  = (status.hoverTime / 60.0) * status.hoverAmps;
    status.cruiseAmpsTotal = (status.cruiseTime / 60.0) * status.cruiseAmps;
    status.batteriesRequired = static_cast<int>(std::ceil((status.hoverAmpsTotal + status.cruiseAmpsTotal) / status.ampMinutesAvailable));
    // The first leg that finds the count at 2 fixes the change point, and later legs leave it
    // alone. A sequence number of -1 marks time that belongs to no particular leg, such as a
    // delay, the first climb or the return; it adds to the consumption but cannot set the point.
    if (sequenceNumber != -1 && status.batteriesRequired == 2 && status.batteryChangePoint == -1) {
        // The item before the leg that empties the first battery.
        status.batteryChangePoint = sequenceNumber - 1;
    }
}

// Books each amount both in the total and in either hover or cruise, so the two parts add up to
// the total. The battery figures are worked out again from the running sums, which is why legs
// have to be booked in flight order.
void MissionController::_bookLeg(bool hover, double time, double distance, int seqNum)
{
    MissionFlightStatus_t& status = _missionFlightStatus;
    status.totalTime += time;
    status.totalDistance += distance;
    if (hover) {
        status.hoverTime += time;
        status.hoverDistance += distance;
    } else {
        status.cruiseTime += time;
        status.cruiseDistance += distance;
    }
    _updateBatteryFigures(seqNum);
}

// Callers pass the time for both ways of flying and this picks one. For 100 m at 5 m/s hover and
// 20 m/s cruise speed, a multirotor is booked 20 s of hover, a fixed wing 5 s of cruise. Only a
// VTOL looks at vtolInHover.
void MissionController::_addTimeDistance(bool vtolInHover, double hoverTime, double cruiseTime, double extraTime, double distance, int seqNum)
{
    const VyrMAVLink::VehicleClass_t vehicleClass = _vehicleClass(masterController()->controllerVehicle());
    bool hover = false;
    if (vehicleClass == VyrMAVLink::VTOL) {
        hover = vtolInHover;
    } else {
        hover = vehicleClass == VyrMAVLink::MultiRotor;
    }
    _bookLeg(hover, hover ? hoverTime : cruiseTime, distance, seqNum);
    // Extra time covers no distance and is booked apart from the leg, so that it cannot set the
    // battery change point.
    _bookLeg(hover, extraTime, 0, -1);
}

// Flies through the mission in item order, carrying speed, yaw, gimbal and VTOL mode from item to
// item and booking each leg with the state in force when it is flown. The altitude percentages
// follow in a second pass, as they need the final range.
void MissionController::_recalcMissionFlightStatus()
{
    if (!_visualItems || !_visualItems->count() || !_settingsItem) {
        return;
    }

    bool                firstCoordinateItem     = true;
    VisualMissionItem*  lastFlyThroughVI        = _visualItems->value<VisualMissionItem*>(0);
    const bool          homePositionValid       = _settingsItem->coordinate().isValid();
    bool                linkStartToHome         = false;
    bool                foundRTL                = false;
    double              totalHorizontalDistance = 0;

    qCDebug(MissionControllerLog) << "_recalcMissionFlightStatus";

    _settingsItem->setAltDifference(0);
    _settingsItem->setAzimuth(0);
    _settingsItem->setDistance(0);
    _settingsItem->setDistanceFromStart(0);
    // fmin and fmax ignore a NaN operand, so the first altitude met becomes both limits. With none
    // met they stay NaN.
    _minAMSLAltitude = _maxAMSLAltitude = qQNaN();
    _resetMissionFlightStatus();

    Vehicle* controllerVehicle = masterController()->controllerVehicle();
    const VyrMAVLink::VehicleClass_t vehicleClass = _vehicleClass(controllerVehicle);
    const bool multiRotor   = vehicleClass == VyrMAVLink::MultiRotor;
    const bool vtol         = vehicleClass == VyrMAVLink::VTOL;

    bool   showGimbalOnlyWhenSet = false;
    double ascentSpeed           = 3.0;
    double descentSpeed          = 1.0;
    if (masterController()->toolbox() && masterController()->toolbox()->settingsManager()) {
        SettingsManager* settingsManager = masterController()->toolbox()->settingsManager();
        showGimbalOnlyWhenSet = settingsManager->planViewSettings()->showGimbalOnlyWhenSet()->rawValue().toBool();
        ascentSpeed  = settingsManager->appSettings()->offlineEditingAscentSpeed()->rawValue().toDouble();
        descentSpeed = settingsManager->appSettings()->offlineEditingDescentSpeed()->rawValue().toDouble();
    }
    // The settings' lower limit, should a stored value be below it.
    ascentSpeed  = std::max(ascentSpeed, 0.1);
    descentSpeed = std::max(descentSpeed, 0.1);

    MissionFlightStatus_t& status = _missionFlightStatus;
    const QGeoCoordinate plannedHome = _settingsItem->exitCoordinate();

    for (int i = 0; i < _visualItems->count(); i++) {
        auto* item        = _visualItems->value<VisualMissionItem*>(i);
        auto* simpleItem  = qobject_cast<SimpleMissionItem*>(item);
        auto* complexItem = qobject_cast<ComplexMissionItem*>(item);
        const int command = simpleItem ? simpleItem->command() : -1;

        // From the return command on, no item is booked or given a leg, but the loop goes on so
        // that the distances and azimuths of the remaining items are cleared of old values.
        if (command == kCmdReturnToLaunch) {
            foundRTL = true;
        }

        item->setAzimuth(0);
        item->setDistance(0);
        item->setDistanceFromStart(0);

        // The gimbal after the item
        if (command == kCmdNavRoi || command == kCmdRoiLocation || command == kCmdRoiWpNext) {
            // The camera now follows the region of interest, so angles set earlier no longer
            // describe it. They stay unknown until an item specifies new ones.
            status.gimbalYaw = qQNaN();
            status.gimbalPitch = qQNaN();
        }
        const double gimbalYaw = item->specifiedGimbalYaw();
        // An item that sets no angle normally shows the one carried over: after a pitch of -45 at
        // one item, the next still shows -45. With showGimbalOnlyWhenSet its NaN replaces the
        // value, so only items that set an angle show one.
        if (!std::isnan(gimbalYaw) || showGimbalOnlyWhenSet) {
            status.gimbalYaw = gimbalYaw;
        }
        const double gimbalPitch = item->specifiedGimbalPitch();
        if (!std::isnan(gimbalPitch) || showGimbalOnlyWhenSet) {
            status.gimbalPitch = gimbalPitch;
        }

        if (i > 0 && !foundRTL) {
            // Passed on before the item's own leg and delay are booked and before its speed or
            // mode change applies. The item thus sees the totals up to the item before it, but its
            // own gimbal angles.
            item->setMissionFlightStatus(status);

            // Taken before the item can change the mode: the leg to a transition item is still
            // flown in the mode that was in force on the way there.
            const bool vtolInHover = status.vtolMode == VyrMAVLink::MultiRotor;

            if (firstCoordinateItem && (command == kCmdTakeoff || command == kCmdVtolTakeoff) && homePositionValid) {
                linkStartToHome = true;
                if (multiRotor || vtol) {
                    // The climb to the takeoff altitude
                    const double takeoffTime = std::fabs(_settingsItem->amslEntryAlt() - simpleItem->amslExitAlt()) / ascentSpeed;
                    // With home at 100 m, a takeoff altitude of 160 m and 3 m/s ascent speed, this
                    // books 20 s of hover and no distance.
                    _bookLeg(true /* hover */, takeoffTime, 0, -1);
                }
            }

            _addTimeDistance(vtolInHover, 0, 0, item->additionalTimeDelay(), 0, -1);

            // A standalone coordinate widens the altitude range too, although no leg leads to it.
            // Complex items contribute their own lowest and highest altitude, not just the one at
            // entry.
            if (item->specifiesCoordinate()) {
                if (simpleItem) {
                    _minAMSLAltitude = std::fmin(_minAMSLAltitude, simpleItem->amslEntryAlt());
                    _maxAMSLAltitude = std::fmax(_maxAMSLAltitude, simpleItem->amslEntryAlt());
                } else if (complexItem) {
                    _minAMSLAltitude = std::fmin(_minAMSLAltitude, complexItem->minAMSLAltitude());
                    _maxAMSLAltitude = std::fmax(_maxAMSLAltitude, complexItem->maxAMSLAltitude());
                }

                if (!item->isStandaloneCoordinate()) {
                    firstCoordinateItem = false;

                    if (simpleItem) {
                        const double specifiedVehicleYaw = simpleItem->specifiedVehicleYaw();
                        // A specified yaw wins; otherwise the vehicle is taken to point along the
                        // leg that brought it here. The value carries over to later items through
                        // the status.
                        if (!std::isnan(specifiedVehicleYaw)) {
                            status.vehicleYaw = specifiedVehicleYaw;
                        } else if (lastFlyThroughVI != item) {
                            status.vehicleYaw = lastFlyThroughVI->exitCoordinate().azimuthTo(item->coordinate());
                        }
                        item->setMissionVehicleYaw(status.vehicleYaw);
                    }

                    // The first item gets a leg from home only after a takeoff. Otherwise its
                    // distance stays 0 and the sums start from it.
                    if (lastFlyThroughVI != _settingsItem || linkStartToHome) {
                        const QGeoCoordinate lastExit = lastFlyThroughVI->exitCoordinate();
                        const double distance = lastExit.distanceTo(item->coordinate());
                        item->setAltDifference(item->amslEntryAlt() - lastFlyThroughVI->amslExitAlt());
                        item->setAzimuth(lastExit.azimuthTo(item->coordinate()));
                        item->setDistance(distance);
                        totalHorizontalDistance += distance;
                        // Set before the distance inside a complex item is added, so it is the
                        // distance to the item's entry. With a 200 m leg to a survey of 1500 m and
                        // 100 m on to the next waypoint, the survey shows 200 and the waypoint
                        // 1800.
                        item->setDistanceFromStart(totalHorizontalDistance);
                        status.maxTelemetryDistance = std::max(status.maxTelemetryDistance, plannedHome.distanceTo(item->coordinate()));
                        _addTimeDistance(vtolInHover, distance / status.hoverSpeed, distance / status.cruiseSpeed, 0, distance,
                                         item->sequenceNumber());
                    }

                    if (complexItem) {
                        // The farthest point can lie inside the pattern, beyond both its entry and
                        // its exit.
                        status.maxTelemetryDistance = std::max(status.maxTelemetryDistance, complexItem->greatestDistanceTo(plannedHome));
                        // Local copies, because a survey's own speed holds only inside the survey.
                        // The legs after it go back to the speeds in the status.
                        double hoverSpeed  = status.hoverSpeed;
                        double cruiseSpeed = status.cruiseSpeed;
                        auto* transectItem = qobject_cast<TransectStyleComplexItem*>(complexItem);
                        if (transectItem && transectItem->isSurveyItem() && transectItem->surveySpeedSpecified()
                                && transectItem->surveySpeed() > 0) {
                            if (multiRotor || (vtol && vtolInHover)) {
                                hoverSpeed = transectItem->surveySpeed();
                            } else {
                                cruiseSpeed = transectItem->surveySpeed();
                            }
                        }
                        const double complexDistance = complexItem->complexDistance();
                        _addTimeDistance(vtolInHover, complexDistance / hoverSpeed, complexDistance / cruiseSpeed, 0,
                                         complexDistance, item->sequenceNumber());
                        totalHorizontalDistance += complexDistance;
                    }

                    // The next leg starts at this item's exit, so this may only be moved on once
                    // the leg into the item and the distance inside it are booked.
                    lastFlyThroughVI = item;
                }
            }
        }

        // Speed change: a speed of 0 or less would make every later leg last forever.
        const double newSpeed = item->specifiedFlightSpeed();
        if (!std::isnan(newSpeed) && newSpeed > 0) {
            // For a VTOL the speed applies to the mode on arrival at the item, as the mode change
            // below has not happened yet. The other speed keeps its value for when the mode
            // changes back.
            if (multiRotor || (vtol && status.vtolMode == VyrMAVLink::MultiRotor)) {
                status.hoverSpeed = newSpeed;
            } else {
                status.cruiseSpeed = newSpeed;
            }
            status.vehicleSpeed = newSpeed;
        }

        // VTOL mode for the items after this one
        if (vtol && simpleItem) {
            switch (command) {
            case kCmdLand:
            case kCmdTakeoff:
            case kCmdVtolTakeoff:
                status.vtolMode = VyrMAVLink::FixedWing;
                break;
            case kCmdVtolLand:
                status.vtolMode = VyrMAVLink::MultiRotor;
                break;
            case kCmdVtolTransition: {
                // The state arrives as a floating point parameter. Values other than these two
                // leave the mode as it was.
                const int transitionState = static_cast<int>(simpleItem->missionItem().param1());
                if (transitionState == 3) {
                    status.vtolMode = VyrMAVLink::MultiRotor;
                } else if (transitionState == 4) {
                    status.vtolMode = VyrMAVLink::FixedWing;
                }
                break;
            }
            default:
                break;
            }
        }
    }
    // The loop gives a yaw only to simple items, so a complex item at the end gets its yaw here.
    lastFlyThroughVI->setMissionVehicleYaw(status.vehicleYaw);

    if (foundRTL && lastFlyThroughVI != _settingsItem && homePositionValid) {
        // The way back to the launch point, and down to it.
        const double distance = lastFlyThroughVI->exitCoordinate().distanceTo(_settingsItem->coordinate());
        // Passed as extra time, so it is added to the flight time home without adding distance.
        // From 150 m down to a home at 100 m at 1 m/s it is 50 s.
        const double descentTime = std::fabs(_settingsItem->amslEntryAlt() - lastFlyThroughVI->amslExitAlt()) / descentSpeed;
        _addTimeDistance(status.vtolMode == VyrMAVLink::MultiRotor, distance / status.hoverSpeed, distance / status.cruiseSpeed,
                         descentTime, distance, -1);
    }

    // Turns not determined into 0 once battery data was there to judge by, so -1 remains only for
    // a mission without battery figures.
    if (status.batteryMah && status.batteryChangePoint == -1) {
        status.batteryChangePoint = 0;
    }

    // The launch point belongs to the flown altitude range only if the path starts there.
    if (linkStartToHome) {
        const double homeAlt = _settingsItem->plannedHomePositionAltitude()->rawValue().toDouble();
        _minAMSLAltitude = std::fmin(_minAMSLAltitude, homeAlt);
        _maxAMSLAltitude = std::fmax(_maxAMSLAltitude, homeAlt);
    }

    emit missionMaxTelemetryChanged(status.maxTelemetryDistance);
    emit missionDistanceChanged(status.totalDistance);
    emit missionHoverDistanceChanged(status.hoverDistance);
    emit missionCruiseDistanceChanged(status.cruiseDistance);
    emit missionTimeChanged();
    emit missionHoverTimeChanged();
    emit missionCruiseTimeChanged();
    emit batteryChangePointChanged(status.batteryChangePoint);
    emit batteriesRequiredChanged(status.batteriesRequired);
    // The limits were assigned directly during the walk, past the setters, so their signals are
    // sent here.
    emit minAMSLAltitudeChanged(_minAMSLAltitude);
    emit maxAMSLAltitudeChanged(_maxAMSLAltitude);

    // Items a leg without terrain heights leads to, or with such a leg inside them: a collision
    // there can be neither seen nor ruled out.
    QSet<VisualMissionItem*> terrainUnknownItems;
    // The item the leg ends at is marked, the same one that the leg's distance and altitude
    // difference were set on.
    for (auto it = _segmentsByItemPair.constBegin(); it != _segmentsByItemPair.constEnd(); ++it) {
        if (it.value() && it.value()->terrainUnknown()) {
            terrainUnknownItems.insert(it.key().second);
        }
    }
    for (int i = 0; i < _visualItems->count(); i++) {
        auto* item = _visualItems->value<VisualMissionItem*>(i);
        if (auto* complexItem = qobject_cast<ComplexMissionItem*>(item)) {
            QmlObjectListModel* segments = complexItem->flightPathSegments();
            for (int j = 0; j < segments->count(); j++) {
                auto* segment = segments->value<FlightPathSegment*>(j);
                if (segment && segment->terrainUnknown()) {
                    terrainUnknownItems.insert(item);
                    break;
                }
            }
        }
        // Set on every item, so that a mark from an earlier pass goes away once the terrain
        // heights have arrived.
        item->setTerrainUnknown(terrainUnknownItems.contains(item));
    }

    // How each item's altitude compares with the terrain, within the mission's altitude range
    const double altRange = _maxAMSLAltitude - _minAMSLAltitude;
    for (int i = 0; i < _visualItems->count(); i++) {
        auto* item = _visualItems->value<VisualMissionItem*>(i);
        if (!item->specifiesCoordinate()) {
            continue;
        }
        const double amslAlt = item->amslEntryAlt();
        // With all altitudes equal there is no range to scale by, and the division below would be
        // by zero.
        if (altRange == 0.0) {
            item->setAltPercent(0.0);
            item->setTerrainPercent(qQNaN());
            item->setTerrainCollision(false);
        } else {
            // For a range of 100 to 200 m, an item at 150 m gives 0.5. Terrain at 180 m gives 0.8
            // and a collision. Terrain can lie outside the range, so its fraction may be below 0
            // or above 1.
            item->setAltPercent((amslAlt - _minAMSLAltitude) / altRange);
            const double terrainAltitude = item->terrainAltitude();
            if (std::isnan(terrainAltitude)) {
                item->setTerrainPercent(qQNaN());
                item->setTerrainCollision(false);
            } else {
                item->setTerrainPercent((terrainAltitude - _minAMSLAltitude) / altRange);
                item->setTerrainCollision(amslAlt < terrainAltitude);
            }
        }
    }

    _boundingCubeTimer.start();
    emit recalcTerrainProfile();
}
