/*
 * Models a landing as one plan item: a loiter circle centred on the final approach coordinate, a
 * tangent point where the final leg starts, and the landing point. Facts and coordinates describe
 * the same geometry, so a change to either side runs a recalculation that updates the other.
 * _suppressRecalc keeps the signals sent during such an update from starting another one, and
 * _landingCoordSet holds recalculation back until a landing point exists. appendMissionItems()
 * writes the pattern as a fixed item sequence and _scanForItem() recognises that sequence again;
 * scanning and JSON loading both finish by deriving heading and distance from the two stored
 * points.
 */
#include "LandingComplexItem.h"

#include "CameraSection.h"
#include "FactMetaData.h"
#include "JsonHelper.h"
#include "MissionItem.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "SimpleMissionItem.h"
#include "TakeoffMissionItem.h"
#include "Vehicle.h"
#include "VyrApplication.h"
#include "VyrLoggingCategory.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QtMath>

#include <cmath>

VYR_LOGGING_CATEGORY(LandingComplexItemLog, "LandingComplexItemLog")

LandingComplexItem::LandingComplexItem(PlanMasterController* masterController, bool flyView)
    : ComplexMissionItem(masterController, flyView)
{
    _isIncomplete = false;

    // Several path changes in one pass of the event loop rebuild the segments once.
    connect(this, &LandingComplexItem::_updateFlightPathSegmentsSignal, this, &LandingComplexItem::_updateFlightPathSegmentsDontCallDirectly, Qt::QueuedConnection);
    // Without an application object the registration is skipped, and the queued connection above
    // still delivers the signal.
    if (VyrApplication* app = VyrApplication::instance()) {
        app->registerCompressedSignal(QMetaMethod::fromSignal(&LandingComplexItem::_updateFlightPathSegmentsSignal));
    }
}

// Wires the facts and signals together. The facts must exist before this runs, because the
// connections use them directly, and it must run once per item: a second call would connect each
// slot again.
void LandingComplexItem::_initLandingPattern()
{
    // Set before the dirty connections below are made, so adjusting these defaults for ArduPilot
    // does not mark the item as changed through them.
    if (_controllerVehicle && _controllerVehicle->firmwareType() == MAV_AUTOPILOT_ARDUPILOTMEGA) {
        stopTakingVideo()->setRawValue(false);
        stopTakingPhotos()->setRawValue(false);
    }

    // Heading and distance are edited with the landing point fixed: the tangent and the approach
    // point move.
    connect(landingDistance(),  &Fact::valueChanged,    this, &LandingComplexItem::_recalcFromHeadingAndDistanceChange);
    connect(landingHeading(),   &Fact::valueChanged,    this, &LandingComplexItem::_recalcFromHeadingAndDistanceChange);

    connect(loiterRadius(),     &Fact::valueChanged,    this, &LandingComplexItem::_recalcFromRadiusChange);
    connect(loiterClockwise(),  &Fact::rawValueChanged, this, &LandingComplexItem::_recalcFromRadiusChange);

    // The opposite direction: when one of the two points moves, heading and distance follow. These
    // signals are also sent by the recalculations themselves, which is why those set
    // _suppressRecalc first.
    connect(this,               &LandingComplexItem::finalApproachCoordinateChanged, this, &LandingComplexItem::_recalcFromCoordinateChange);
    connect(this,               &LandingComplexItem::landingCoordinateChanged,       this, &LandingComplexItem::_recalcFromCoordinateChange);
    // Switching the approach type moves no point by itself, but the pass sends the tangent signal
    // again, and that queues a rebuild of the path segments.
    connect(useLoiterToAlt(),   &Fact::rawValueChanged, this, &LandingComplexItem::_recalcFromCoordinateChange);

    for (Fact* fact : { finalApproachAltitude(), loiterRadius(), loiterClockwise(), landingAltitude(), landingDistance(),
                        landingHeading(), useLoiterToAlt(), stopTakingPhotos(), stopTakingVideo() }) {
        connect(fact, &Fact::valueChanged, this, &LandingComplexItem::_setDirty);
    }
    connect(this, &LandingComplexItem::finalApproachCoordinateChanged,  this, &LandingComplexItem::_setDirty);
    connect(this, &LandingComplexItem::landingCoordinateChanged,        this, &LandingComplexItem::_setDirty);
    connect(this, &LandingComplexItem::altitudesAreRelativeChanged,     this, &LandingComplexItem::_setDirty);

    // Each camera stop adds mission items, so switching one on or off shifts the last sequence
    // number and with it the numbering of what follows.
    connect(stopTakingPhotos(), &Fact::valueChanged, this, &LandingComplexItem::_signalLastSequenceNumberChanged);
    connect(stopTakingVideo(),  &Fact::valueChanged, this, &LandingComplexItem::_signalLastSequenceNumberChanged);

    connect(this,                       &LandingComplexItem::altitudesAreRelativeChanged,   this, &LandingComplexItem::_amslEntryAltChanged);
    connect(finalApproachAltitude(),    &Fact::valueChanged,                                this, &LandingComplexItem::_amslEntryAltChanged);
    connect(this,                       &LandingComplexItem::altitudesAreRelativeChanged,   this, &LandingComplexItem::_amslExitAltChanged);
    connect(landingAltitude(),          &Fact::valueChanged,                                this, &LandingComplexItem::_amslExitAltChanged);

    // The approach altitude stands for the maximum and the landing altitude for the minimum, so
    // the pattern is taken to descend from entry to exit.
    connect(this, &LandingComplexItem::amslEntryAltChanged, this, &LandingComplexItem::maxAMSLAltitudeChanged);
    connect(this, &LandingComplexItem::amslExitAltChanged,  this, &LandingComplexItem::minAMSLAltitudeChanged);

    connect(this, &LandingComplexItem::landingCoordSetChanged,  this, &LandingComplexItem::readyForSaveStateChanged);
    connect(this, &LandingComplexItem::wizardModeChanged,       this, &LandingComplexItem::readyForSaveStateChanged);

    // complexDistance() is computed from these three points, so a move of any one of them changes
    // it.
    connect(this, &LandingComplexItem::finalApproachCoordinateChanged,  this, &LandingComplexItem::complexDistanceChanged);
    connect(this, &LandingComplexItem::loiterTangentCoordinateChanged,  this, &LandingComplexItem::complexDistanceChanged);
    connect(this, &LandingComplexItem::landingCoordinateChanged,        this, &LandingComplexItem::complexDistanceChanged);

    // Signals connected to a signal: each change only requests a rebuild, which runs later through
    // the queued connection made in the constructor.
    connect(this,                       &LandingComplexItem::finalApproachCoordinateChanged,    this, &LandingComplexItem::_updateFlightPathSegmentsSignal);
    connect(this,                       &LandingComplexItem::loiterTangentCoordinateChanged,    this, &LandingComplexItem::_updateFlightPathSegmentsSignal);
    connect(this,                       &LandingComplexItem::landingCoordinateChanged,          this, &LandingComplexItem::_updateFlightPathSegmentsSignal);
    connect(finalApproachAltitude(),    &Fact::valueChanged,                                    this, &LandingComplexItem::_updateFlightPathSegmentsSignal);
    connect(landingAltitude(),          &Fact::valueChanged,                                    this, &LandingComplexItem::_updateFlightPathSegmentsSignal);
    connect(this,                       &LandingComplexItem::altitudesAreRelativeChanged,       this, &LandingComplexItem::_updateFlightPathSegmentsSignal);
    connect(_missionController,         &MissionController::plannedHomePositionChanged,         this, &LandingComplexItem::_updateFlightPathSegmentsSignal);

    // The altitude facts are the source and the coordinates carry copies. Updating the copy sends
    // the coordinate signal, which runs _recalcFromCoordinateChange(), and that is how the glide
    // slope follows an altitude edit.
    connect(finalApproachAltitude(),    &Fact::valueChanged, this, &LandingComplexItem::_updateFinalApproachCoodinateAltitudeFromFact);
    connect(landingAltitude(),          &Fact::valueChanged, this, &LandingComplexItem::_updateLandingCoodinateAltitudeFromFact);
}

// Clamps to the fact's raw limits where they are defined; a fact without metadata takes the value
// as it is. A caller that needs to know whether clamping took place has to read the fact back, as
// _recalcFromCoordinateChange() does.
void LandingComplexItem::_setRawValueWithinLimits(Fact* fact, double value)
{
    const FactMetaData* metaData = fact->metaData();
    if (metaData) {
        const QVariant rawMin = metaData->rawMin();
        const QVariant rawMax = metaData->rawMax();
        if (rawMin.isValid() && value < rawMin.toDouble()) {
            value = rawMin.toDouble();
        }
        if (rawMax.isValid() && value > rawMax.toDouble()) {
            value = rawMax.toDouble();
        }
    }
    fact->setRawValue(value);
}

double LandingComplexItem::_plannedHomeAltitude() const
{
    const QGeoCoordinate home = _missionController->plannedHomePosition();
    // NaN rather than 0 for an unknown home: a relative altitude added to it stays NaN instead of
    // passing for a height above sea level.
    return home.isValid() ? home.altitude() : qQNaN();
}

double LandingComplexItem::amslEntryAlt() const
{
    // With home at 120 m, a relative approach altitude of 30 m gives 150 m; an absolute one is
    // returned unchanged.
    const double base = _altitudesAreRelative ? _plannedHomeAltitude() : 0.0;
    return finalApproachAltitude()->rawValue().toDouble() + base;
}

double LandingComplexItem::amslExitAlt() const
{
    const double base = _altitudesAreRelative ? _plannedHomeAltitude() : 0.0;
    return landingAltitude()->rawValue().toDouble() + base;
}

double LandingComplexItem::complexDistance() const
{
    // Two straight legs, approach to tangent and tangent to landing. The first is a chord from the
    // circle's centre, not the arc that is flown.
    return _finalApproachCoordinate.distanceTo(_loiterTangentCoordinate) + _loiterTangentCoordinate.distanceTo(_landingCoordinate);
}

double LandingComplexItem::greatestDistanceTo(const QGeoCoordinate& other) const
{
    // Only the landing and approach points are compared; the tangent point and the far side of the
    // loiter circle are not considered.
    return qMax(_landingCoordinate.distanceTo(other), _finalApproachCoordinate.distanceTo(other));
}

void LandingComplexItem::setDirty(bool dirty)
{
    if (_dirty != dirty) {
        _dirty = dirty;
        emit dirtyChanged(_dirty);
    }
}

void LandingComplexItem::_setDirty()
{
    setDirty(true);
}

void LandingComplexItem::setSequenceNumber(int sequenceNumber)
{
    if (_sequenceNumber != sequenceNumber) {
        _sequenceNumber = sequenceNumber;
        emit sequenceNumberChanged(sequenceNumber);
        // The last number is derived from the first, so it moves whenever the first does.
        emit lastSequenceNumberChanged(lastSequenceNumber());
    }
}

// Must agree with what appendMissionItems() writes. Starting at 10, the pattern ends at 15 with
// both camera stops, at 13 with only the video stop and at 12 with neither.
int LandingComplexItem::lastSequenceNumber() const
{
    // DO_LAND_START, two photo stops, one video stop, approach, land
    int lastSeq = _sequenceNumber + 5;
    if (!stopTakingPhotos()->rawValue().toBool()) {
        lastSeq -= 2;
    }
    if (!stopTakingVideo()->rawValue().toBool()) {
        lastSeq -= 1;
    }
    return lastSeq;
}

void LandingComplexItem::_signalLastSequenceNumberChanged()
{
    emit lastSequenceNumberChanged(lastSequenceNumber());
}

VisualMissionItem::ReadyForSaveState LandingComplexItem::readyForSaveState() const
{
    // Saving needs both a placed landing point and a finished wizard; a pattern that still has
    // only default geometry is reported as not ready.
    return _landingCoordSet && !_wizardMode ? ReadyForSave : NotReadyForSaveData;
}

void LandingComplexItem::applyNewAltitude(double newAltitude)
{
    // Only the approach altitude follows the new value; the landing altitude is left alone.
    finalApproachAltitude()->setRawValue(newAltitude);
}

void LandingComplexItem::setLandingCoordinate(const QGeoCoordinate& coordinate)
{
    // A position without latitude or longitude would turn the whole geometry into NaN.
    if (!coordinate.isValid() || coordinate == _landingCoordinate) {
        return;
    }
    _landingCoordinate = coordinate;
    // The altitude of the passed coordinate is dropped in favour of the landing altitude fact, so
    // placing the point on a map does not change the landing height.
    _landingCoordinate.setAltitude(landingAltitude()->rawValue().toDouble());
    // When the pattern already exists, the signal runs _recalcFromCoordinateChange(): the approach
    // point stays where it is, and heading and distance adapt unless the distance hits a limit.
    if (_landingCoordSet) {
        emit exitCoordinateChanged(_landingCoordinate);
        emit landingCoordinateChanged(_landingCoordinate);
    } else {
        // On first placement there is no approach point to measure against. The signals are sent
        // with recalculation held back, and the pattern is then laid out from the heading and
        // distance facts instead.
        _suppressRecalc = true;
        emit exitCoordinateChanged(_landingCoordinate);
        emit landingCoordinateChanged(_landingCoordinate);
        // Both flags must be changed before the call below, which returns at once while
        // recalculation is suppressed or the landing point counts as unset.
        _landingCoordSet = true;
        _suppressRecalc = false;
        _recalcFromHeadingAndDistanceChange();
        emit landingCoordSetChanged(true);
        // The landing point was all a new pattern waited for: placing it completes the pattern.
        setWizardMode(false);
    }
}

void LandingComplexItem::setFinalApproachCoordinate(const QGeoCoordinate& coordinate)
{
    if (!coordinate.isValid() || coordinate == _finalApproachCoordinate) {
        return;
    }
    // Before the landing point is placed this only stores and announces the position; the first
    // placement then overwrites it with one computed from heading and distance.
    _finalApproachCoordinate = coordinate;
    emit coordinateChanged(_finalApproachCoordinate);
    emit finalApproachCoordinateChanged(_finalApproachCoordinate);
}

void LandingComplexItem::setLandingHeadingToTakeoffHeading()
{
    TakeoffMissionItem* takeoffItem = _missionController->takeoffMissionItem();
    if (!takeoffItem || !takeoffItem->specifiesCoordinate()) {
        return;
    }
    const QGeoCoordinate launch     = takeoffItem->launchCoordinate();
    const QGeoCoordinate takeoff    = takeoffItem->coordinate();
    // Taking off where it launches gives no direction: an azimuth of 0 would only look like one.
    if (!launch.isValid() || !takeoff.isValid() || launch.distanceTo(takeoff) < 0.01) {
        return;
    }
    // The pattern lands in the direction of takeoff: with the takeoff point due east of the launch
    // point the heading becomes 90. The fact's change signal then moves the tangent and approach
    // points.
    landingHeading()->setRawValue(launch.azimuthTo(takeoff));
}

void LandingComplexItem::setAltitudesAreRelative(bool altitudesAreRelative)
{
    if (altitudesAreRelative != _altitudesAreRelative) {
        // Only the reference changes here. The altitude facts keep their numbers, so 50 m above
        // sea level becomes 50 m above home.
        _altitudesAreRelative = altitudesAreRelative;
        emit altitudesAreRelativeChanged(_altitudesAreRelative);
    }
}

// Lays out the pattern backwards from the fixed landing point using the heading, distance, radius
// and turn direction facts. It replaces the tangent and approach points and leaves those facts as
// they are.
void LandingComplexItem::_recalcFromHeadingAndDistanceChange()
{
    if (_suppressRecalc || !_landingCoordSet) {
        return;
    }

    const double heading    = landingHeading()->rawValue().toDouble();
    const double distance   = landingDistance()->rawValue().toDouble();
    const double radius     = loiterRadius()->rawValue().toDouble();
    const bool   clockwise  = loiterClockwise()->rawValue().toBool();

    // The final leg is flown along the heading, so its start lies on the opposite side of the
    // landing point: for heading 90 and distance 300 the tangent is 300 m to the west.
    _loiterTangentCoordinate = _landingCoordinate.atDistanceAndAzimuth(distance, heading + 180.0);
    // The centre sits at a right angle to the leg. For heading 90 a clockwise circle gives azimuth
    // -180, south of the tangent, and a counter-clockwise one gives 0, north of it, so in both
    // cases the circle is left flying east.
    _finalApproachCoordinate = _loiterTangentCoordinate.atDistanceAndAzimuth(radius, heading - 180.0 + (clockwise ? -90.0 : 90.0));
    // atDistanceAndAzimuth() carries over the altitude of its starting point, which comes from the
    // landing point, so the approach altitude has to be set afterwards.
    _finalApproachCoordinate.setAltitude(finalApproachAltitude()->rawValue().toDouble());

    // The approach signal is connected to _recalcFromCoordinateChange(), which would derive
    // heading and distance again from the result and write rounding differences back into the
    // facts.
    _suppressRecalc = true;
    emit loiterTangentCoordinateChanged(_loiterTangentCoordinate);
    emit finalApproachCoordinateChanged(_finalApproachCoordinate);
    emit coordinateChanged(_finalApproachCoordinate);
    _calcGlideSlope();
    _suppressRecalc = false;
}

// Derives tangent, heading and distance from the landing and approach points. Landing point,
// circle centre and tangent form a triangle with its right angle at the tangent; the side from
// landing point to centre is the longest and the radius is one of the short sides.
void LandingComplexItem::_recalcFromCoordinateChange()
{
    if (_suppressRecalc || !_landingCoordSet) {
        return;
    }

    const double radius         = loiterRadius()->rawValue().toDouble();
    const bool   clockwise      = loiterClockwise()->rawValue().toBool();
    const double approachDist   = _landingCoordinate.distanceTo(_finalApproachCoordinate);
    const double approachAz     = _landingCoordinate.azimuthTo(_finalApproachCoordinate);

    double landToTangentDistance;
    // A radius larger than the distance has no tangent, as asin() of a value above 1 is NaN, and a
    // distance of zero would divide by zero below.
    if (radius > approachDist || approachDist <= 0.0) {
        // The circle reaches the landing point: the final leg starts at the approach point.
        _loiterTangentCoordinate = _finalApproachCoordinate;
        landToTangentDistance = _landingCoordinate.distanceTo(_loiterTangentCoordinate);
    } else {
        // With 500 m to the centre and a radius of 300 m, the angle at the landing point is
        // asin(0.6), about 36.87 degrees, and the final leg is sqrt(250000 - 90000) = 400 m.
        const double angle = qRadiansToDegrees(std::asin(radius / approachDist));
        landToTangentDistance = std::sqrt(approachDist * approachDist - radius * radius);
        // Seen from the landing point, the tangent of a clockwise circle lies at a larger azimuth
        // than the centre. A centre at 233.13 degrees puts it at 270, which gives heading 90, the
        // same side that _recalcFromHeadingAndDistanceChange() uses.
        _loiterTangentCoordinate = _landingCoordinate.atDistanceAndAzimuth(landToTangentDistance, approachAz + (clockwise ? angle : -angle));
    }

    double heading = _loiterTangentCoordinate.azimuthTo(_landingCoordinate);
    // An azimuth that is not finite must not reach the heading fact, so the present heading is
    // kept.
    if (!std::isfinite(heading)) {
        heading = landingHeading()->rawValue().toDouble();
    }

    // Writing the heading fact would otherwise run the layout from heading and distance at once,
    // with the old distance, and move the approach point that was just set.
    _suppressRecalc = true;
    landingHeading()->setRawValue(heading);
    _setRawValueWithinLimits(landingDistance(), landToTangentDistance);
    // The fact is read back to see whether a limit changed the length. If so, facts and points no
    // longer agree, and the pattern is laid out again from the facts; the guard has to be lifted
    // first or that call would return without doing anything.
    if (landingDistance()->rawValue().toDouble() != landToTangentDistance) {
        // The approach point came closer than the shortest final leg allows: the leg keeps its
        // shortest length along the new heading and the approach point moves out to match.
        _suppressRecalc = false;
        _recalcFromHeadingAndDistanceChange();
        return;
    }
    // The approach point has not moved on this path, so only the tangent is announced.
    emit loiterTangentCoordinateChanged(_loiterTangentCoordinate);
    _calcGlideSlope();
    _suppressRecalc = false;
}

// Keeps the landing point, heading and distance and moves the circle's centre to suit the new
// radius or direction. The tangent depends on heading and distance alone, so in the normal case it
// stays put.
void LandingComplexItem::_recalcFromRadiusChange()
{
    // Before the landing point is placed there is no geometry to keep: a radius or direction
    // set then must not change the heading the pattern will be laid out with.
    if (_suppressRecalc || !_landingCoordSet) {
        return;
    }

    const double radius         = loiterRadius()->rawValue().toDouble();
    const double heading        = landingHeading()->rawValue().toDouble();
    const double distance       = landingDistance()->rawValue().toDouble();
    const bool   clockwise      = loiterClockwise()->rawValue().toBool();
    const double approachDist   = _landingCoordinate.distanceTo(_finalApproachCoordinate);

    // Compared with the distance to the present centre. If the new circle would reach past the
    // landing point, the centre stays, the tangent is placed on it and the heading is taken from
    // there.
    if (radius > approachDist) {
        _loiterTangentCoordinate = _finalApproachCoordinate;
        _suppressRecalc = true;
        const double newHeading = _loiterTangentCoordinate.azimuthTo(_landingCoordinate);
        if (std::isfinite(newHeading)) {
            landingHeading()->setRawValue(newHeading);
        }
        emit loiterTangentCoordinateChanged(_loiterTangentCoordinate);
        _suppressRecalc = false;
    } else {
        // The same right triangle as in _recalcFromCoordinateChange(), solved from its short
        // sides: radius 300 and distance 400 give 500 m to the centre and an angle of about 36.87
        // degrees.
        const double landToApproachDist = std::sqrt(radius * radius + distance * distance);
        double angle = landToApproachDist > 0.0 ? qRadiansToDegrees(std::asin(radius / landToApproachDist)) : 0.0;
        // The sign is the reverse of the one used to find the tangent, since this goes from the
        // leg to the centre: heading 90 and clockwise give azimuth 270 - 36.87 = 233.13.
        if (clockwise) {
            angle = -angle;
        }
        _finalApproachCoordinate = _landingCoordinate.atDistanceAndAzimuth(landToApproachDist, heading + 180.0 + angle);
        _finalApproachCoordinate.setAltitude(finalApproachAltitude()->rawValue().toDouble());
        _suppressRecalc = true;
        emit finalApproachCoordinateChanged(_finalApproachCoordinate);
        emit coordinateChanged(_finalApproachCoordinate);
        _suppressRecalc = false;
    }
}

void LandingComplexItem::_updateFinalApproachCoodinateAltitudeFromFact()
{
    _finalApproachCoordinate.setAltitude(finalApproachAltitude()->rawValue().toDouble());
    // Also reaches _recalcFromCoordinateChange(), which returns early while no landing point has
    // been placed.
    emit finalApproachCoordinateChanged(_finalApproachCoordinate);
    emit coordinateChanged(_finalApproachCoordinate);
}

void LandingComplexItem::_updateLandingCoodinateAltitudeFromFact()
{
    _landingCoordinate.setAltitude(landingAltitude()->rawValue().toDouble());
    emit landingCoordinateChanged(_landingCoordinate);
}

MAV_FRAME LandingComplexItem::_itemFrame() const
{
    // Approach and landing share one altitude reference, and _scanForItem() accepts a pattern only
    // when the frames of both items match.
    return _altitudesAreRelative ? MAV_FRAME_GLOBAL_RELATIVE_ALT : MAV_FRAME_GLOBAL;
}

MissionItem* LandingComplexItem::_createApproachItem(int seqNum, QObject* parent)
{
    // Passing through float rounds the altitude to single precision, so 30.1 is stored as roughly
    // 30.10000038.
    const float approachAltitude = static_cast<float>(finalApproachAltitude()->rawValue().toDouble());
    if (useLoiterToAlt()->rawValue().toBool()) {
        // The turn direction travels in the sign of the radius: 75 m counter-clockwise is written
        // as -75, and _scanForItem() splits it into size and direction again.
        const double radius = loiterRadius()->rawValue().toDouble();
        return new MissionItem(seqNum, MAV_CMD_NAV_LOITER_TO_ALT, _itemFrame(),
                               1.0,                                                             // heading required
                               loiterClockwise()->rawValue().toBool() ? radius : -radius,
                               0.0,
                               1.0,                                                             // leave at the tangent
                               _finalApproachCoordinate.latitude(), _finalApproachCoordinate.longitude(),
                               static_cast<double>(approachAltitude),
                               true, false, parent);
    }
    // The zeros and the NaN in the fourth parameter are part of the pattern's signature;
    // _scanForItem() rejects a waypoint approach that differs in any of them.
    return new MissionItem(seqNum, MAV_CMD_NAV_WAYPOINT, _itemFrame(),
                           0, 0, 0, qQNaN(),
                           _finalApproachCoordinate.latitude(), _finalApproachCoordinate.longitude(),
                           static_cast<double>(approachAltitude),
                           true, false, parent);
}

// Writes DO_LAND_START, the optional photo and video stops, the approach and the landing, in that
// order. _scanForItem() walks the same order backwards, so a change to the sequence or the
// parameters here must be matched there and in lastSequenceNumber().
void LandingComplexItem::appendMissionItems(QList<MissionItem*>& items, QObject* missionItemParent)
{
    int seqNum = _sequenceNumber;

    items.append(new MissionItem(seqNum++, MAV_CMD_DO_LAND_START, MAV_FRAME_MISSION,
                                 0, 0, 0, 0, 0, 0, 0,
                                 true, false, missionItemParent));

    // The numbering depends on the camera helpers moving seqNum on by what they append: two items
    // for photos and one for video.
    if (stopTakingPhotos()->rawValue().toBool()) {
        CameraSection::appendStopTakingPhotos(items, seqNum, missionItemParent);
    }
    if (stopTakingVideo()->rawValue().toBool()) {
        CameraSection::appendStopTakingVideo(items, seqNum, missionItemParent);
    }

    items.append(_createApproachItem(seqNum++, missionItemParent));
    items.append(_createLandItem(seqNum, _altitudesAreRelative,
                                 _landingCoordinate.latitude(), _landingCoordinate.longitude(),
                                 landingAltitude()->rawValue().toDouble(), missionItemParent));
}

namespace {

// Returns null for an index outside the list and for an entry that is not a simple item, so
// callers can step past the start of the list and need only one check.
SimpleMissionItem* simpleItemAt(QmlObjectListModel* visualItems, int index)
{
    if (index < 0 || index >= visualItems->count()) {
        return nullptr;
    }
    return qobject_cast<SimpleMissionItem*>(visualItems->get(index));
}

} // namespace

// Looks for a landing pattern at the very end of the list and, on a match, replaces its simple
// items with one complex item. Every test comes before the first change, so a false return leaves
// the list as it was.
bool LandingComplexItem::_scanForItem(QmlObjectListModel* visualItems, bool flyView, PlanMasterController* masterController,
                                      IsLandItemFunc isLandItemFunc, CreateItemFunc createItemFunc)
{
    qCDebug(LandingComplexItemLog) << "VTOLLandingComplexItem::scanForItem count" << visualItems->count();

    // DO_LAND_START, approach and landing are the least a pattern can have.
    if (visualItems->count() < 3) {
        return false;
    }

    // The items from the end: land, approach, the camera stops, DO_LAND_START.
    int scanIndex = visualItems->count() - 1;

    SimpleMissionItem* landSimpleItem = simpleItemAt(visualItems, scanIndex--);
    if (!landSimpleItem || !isLandItemFunc(landSimpleItem->missionItem())) {
        return false;
    }
    const MissionItem& landItem = landSimpleItem->missionItem();
    const MAV_FRAME landFrame = landItem.frame();
    // A pattern needs real positions: without them its geometry would be NaN.
    if (!std::isfinite(landItem.param5()) || !std::isfinite(landItem.param6()) || !std::isfinite(landItem.param7())) {
        return false;
    }

    SimpleMissionItem* approachSimpleItem = simpleItemAt(visualItems, scanIndex--);
    if (!approachSimpleItem) {
        return false;
    }
    const MissionItem& approachItem = approachSimpleItem->missionItem();
    // The complex item has a single flag for relative altitudes, so two different frames could not
    // be represented.
    if (approachItem.frame() != landFrame) {
        return false;
    }
    bool useLoiterToAlt;
    if (approachItem.command() == MAV_CMD_NAV_LOITER_TO_ALT) {
        // Accepts only the values that _createApproachItem() writes. A loiter with other settings
        // stays a simple item, because the pattern has no place to keep them and they would be
        // lost.
        if (approachItem.param1() != 1.0 || approachItem.param3() != 0.0 || approachItem.param4() != 1.0
                || !std::isfinite(approachItem.param2())
                || !std::isfinite(approachItem.param5()) || !std::isfinite(approachItem.param6()) || !std::isfinite(approachItem.param7())) {
            return false;
        }
        useLoiterToAlt = true;
    } else if (approachItem.command() == MAV_CMD_NAV_WAYPOINT) {
        if (approachItem.param1() != 0.0 || approachItem.param2() != 0.0 || approachItem.param3() != 0.0
                || !std::isnan(approachItem.param4())
                || std::isnan(approachItem.param5()) || std::isnan(approachItem.param6()) || std::isnan(approachItem.param7())) {
            return false;
        }
        useLoiterToAlt = false;
    } else {
        return false;
    }

    // The video stop is written directly before the approach, so it is the first optional item met
    // going backwards. The index moves only on a match; otherwise the same entry is examined for
    // the next element.
    bool stopTakingVideo = false;
    SimpleMissionItem* videoStopItem = simpleItemAt(visualItems, scanIndex);
    if (videoStopItem && videoStopItem->missionItem().command() == MAV_CMD_VIDEO_STOP_CAPTURE
            && videoStopItem->missionItem().param1() == 0.0) {
        stopTakingVideo = true;
        scanIndex--;
    }

    bool stopTakingPhotos = false;
    // The photo stop is two items and the scan starts at the earlier one. In a list of seven with
    // both stops, landing is at 6, approach at 5, video at 4, photos at 2 and 3, and DO_LAND_START
    // is expected at 1.
    if (scanIndex - 1 >= 0 && CameraSection::scanStopTakingPhotos(visualItems, scanIndex - 1, false /* removeScannedItems */)) {
        stopTakingPhotos = true;
        scanIndex -= 2;
    }

    SimpleMissionItem* landStartSimpleItem = simpleItemAt(visualItems, scanIndex);
    if (!landStartSimpleItem) {
        return false;
    }
    const MissionItem& landStart = landStartSimpleItem->missionItem();
    // appendMissionItems() writes this item with all parameters zero; any other value is user data
    // that the pattern could not keep.
    if (landStart.command() != MAV_CMD_DO_LAND_START || landStart.frame() != MAV_FRAME_MISSION
            || landStart.param1() != 0.0 || landStart.param2() != 0.0 || landStart.param3() != 0.0 || landStart.param4() != 0.0
            || landStart.param5() != 0.0 || landStart.param6() != 0.0 || landStart.param7() != 0.0) {
        return false;
    }

    // A match: build the pattern before the simple items (and the mission items they hold) go.
    LandingComplexItem* complexItem = createItemFunc(masterController, flyView);

    // The values below are set one by one, and a recalculation in between would work on a mix of
    // new and default geometry.
    complexItem->_suppressRecalc = true;
    complexItem->setAltitudesAreRelative(landFrame == MAV_FRAME_GLOBAL_RELATIVE_ALT);
    complexItem->setFinalApproachCoordinate(QGeoCoordinate(approachItem.param5(), approachItem.param6()));
    complexItem->finalApproachAltitude()->setRawValue(approachItem.param7());
    complexItem->useLoiterToAlt()->setRawValue(useLoiterToAlt);
    // A waypoint approach carries no radius or direction, so the new item keeps its own values for
    // them.
    if (useLoiterToAlt) {
        _setRawValueWithinLimits(complexItem->loiterRadius(), std::fabs(approachItem.param2()));
        complexItem->loiterClockwise()->setRawValue(approachItem.param2() > 0);
    }
    // Written to the member directly. setLandingCoordinate() would treat this as a first
    // placement, lift the guard and lay the pattern out from the heading and distance facts,
    // discarding the scanned approach point.
    complexItem->_landingCoordinate.setLatitude(landItem.param5());
    complexItem->_landingCoordinate.setLongitude(landItem.param6());
    complexItem->landingAltitude()->setRawValue(landItem.param7());
    complexItem->stopTakingPhotos()->setRawValue(stopTakingPhotos);
    complexItem->stopTakingVideo()->setRawValue(stopTakingVideo);
    complexItem->_landingCoordSet = true;
    complexItem->_suppressRecalc = false;
    // Needs the flag set and the guard lifted just above. Heading and distance are not stored in
    // the mission items, so they are worked out here from the two points.
    complexItem->_recalcFromCoordinateChange();
    // Setting the values may have marked the item as changed, so the flag is cleared after the
    // last of them.
    complexItem->setDirty(false);

    // Three fixed items plus the optional ones: with both camera stops six entries are taken, one
    // at a time from the end.
    const int removeCount = 3 + (stopTakingPhotos ? 2 : 0) + (stopTakingVideo ? 1 : 0);
    for (int i = 0; i < removeCount; i++) {
        QObject* item = visualItems->takeAt(visualItems->count() - 1);
        // Deletion waits for the event loop, so the object is not destroyed while this call is
        // still running.
        item->deleteLater();
    }

    // With the simple items gone, count() is the index just past the end, so the complex item
    // takes the place they had.
    visualItems->insert(visualItems->count(), complexItem);
    return true;
}

// Stores the two points, the loiter settings, the camera stops and the altitude reference. Heading
// and distance are left out because loading derives them from the points. The version and type
// keys that _loadLandingObject() requires have to be added by the caller.
QJsonObject LandingComplexItem::_saveLandingObject()
{
    QJsonObject saveObject;
    QJsonValue  jsonCoordinate;

    QGeoCoordinate coordinate = _finalApproachCoordinate;
    // The altitude is taken from the fact, which is the source, and not from the copy held in the
    // coordinate.
    coordinate.setAltitude(finalApproachAltitude()->rawValue().toDouble());
    JsonHelper::coordinateToJson(coordinate, true /* writeAltitude */, jsonCoordinate);
    saveObject[_jsonFinalApproachCoordinateKey] = jsonCoordinate;

    coordinate = _landingCoordinate;
    coordinate.setAltitude(landingAltitude()->rawValue().toDouble());
    JsonHelper::coordinateToJson(coordinate, true /* writeAltitude */, jsonCoordinate);
    saveObject[_jsonLandingCoordinateKey] = jsonCoordinate;

    saveObject[_jsonLoiterRadiusKey]            = loiterRadius()->rawValue().toDouble();
    saveObject[_jsonStopTakingPhotosKey]        = stopTakingPhotos()->rawValue().toBool();
    saveObject[_jsonStopTakingVideoKey]         = stopTakingVideo()->rawValue().toBool();
    saveObject[_jsonLoiterClockwiseKey]         = loiterClockwise()->rawValue().toBool();
    saveObject[_jsonUseLoiterToAltKey]          = useLoiterToAlt()->rawValue().toBool();
    saveObject[_jsonAltitudesAreRelativeKey]    = _altitudesAreRelative;

    return saveObject;
}

// Restores the pattern from JSON. On failure it returns false with errorString set; the sequence
// number and the altitude reference may already have changed by then, but the points and the other
// facts are assigned only after all checks have passed.
bool LandingComplexItem::_loadLandingObject(const QJsonObject& complexObject, int sequenceNumber, const QString& complexItemType,
                                            bool useDeprecatedRelAltKeys, QString& errorString)
{
    const QList<JsonHelper::KeyCheck> keyInfoList = {
        { QString::fromLatin1(JsonHelper::jsonVersionKey),              QJsonValue::Double, true },
        { QStringLiteral("type"),                                       QJsonValue::String, true },
        { QStringLiteral("complexItemType"),                            QJsonValue::String, true },
        { QString::fromLatin1(_jsonDeprecatedLoiterCoordinateKey),      QJsonValue::Array,  false },
        { QString::fromLatin1(_jsonFinalApproachCoordinateKey),         QJsonValue::Array,  false },
        { QString::fromLatin1(_jsonLoiterRadiusKey),                    QJsonValue::Double, true },
        { QString::fromLatin1(_jsonLoiterClockwiseKey),                 QJsonValue::Bool,   true },
        { QString::fromLatin1(_jsonLandingCoordinateKey),               QJsonValue::Array,  true },
        { QString::fromLatin1(_jsonStopTakingPhotosKey),                QJsonValue::Bool,   false },
        { QString::fromLatin1(_jsonStopTakingVideoKey),                 QJsonValue::Bool,   false },
        { QString::fromLatin1(_jsonUseLoiterToAltKey),                  QJsonValue::Bool,   false },
    };
    if (!JsonHelper::checkKeys(complexObject, keyInfoList, errorString)) {
        return false;
    }

    // The approach point may be stored under either of two keys; when both are present the final
    // approach key wins.
    const QString approachKey = complexObject.contains(QLatin1String(_jsonFinalApproachCoordinateKey))
            ? QString::fromLatin1(_jsonFinalApproachCoordinateKey)
            : QString::fromLatin1(_jsonDeprecatedLoiterCoordinateKey);
    if (!complexObject.contains(approachKey)) {
        const QList<JsonHelper::KeyCheck> approachKeyInfo = {
            { QString::fromLatin1(_jsonFinalApproachCoordinateKey), QJsonValue::Array, true },
        };
        // Neither key is present. Checking again with the key marked as required serves only to
        // fill in the error message, so the result is not used.
        JsonHelper::checkKeys(complexObject, approachKeyInfo, errorString);
        return false;
    }

    if (!isComplexItemOfType(complexObject, complexItemType, errorString)) {
        return false;
    }

    setSequenceNumber(sequenceNumber);

    // Held until the geometry is complete. Every return from here on has to reset it, or the item
    // would stop reacting to edits.
    _suppressRecalc = true;

    if (useDeprecatedRelAltKeys) {
        const QList<JsonHelper::KeyCheck> v1KeyInfo = {
            { QString::fromLatin1(_jsonDeprecatedLoiterAltRelativeKey),     QJsonValue::Bool, true },
            { QString::fromLatin1(_jsonDeprecatedLandingAltRelativeKey),    QJsonValue::Bool, true },
        };
        if (!JsonHelper::checkKeys(complexObject, v1KeyInfo, errorString)) {
            _suppressRecalc = false;
            return false;
        }
        const bool loiterAltRelative  = complexObject[QLatin1String(_jsonDeprecatedLoiterAltRelativeKey)].toBool();
        const bool landingAltRelative = complexObject[QLatin1String(_jsonDeprecatedLandingAltRelativeKey)].toBool();
        // Older objects hold a separate flag for each altitude. If they differ, both become
        // relative while the altitude numbers stay unchanged, so one of them now means a different
        // height and the user is told to check the plan.
        if (loiterAltRelative != landingAltRelative) {
            _showAppMessage(tr("Fixed Wing Landing Pattern: "
                               "Setting the loiter and landing altitudes with different settings for altitude relative is no longer supported. "
                               "Both have been set to relative altitude. Be sure to adjust/check your plan prior to flight."));
            setAltitudesAreRelative(true);
        } else {
            setAltitudesAreRelative(loiterAltRelative);
        }
    } else {
        const QList<JsonHelper::KeyCheck> v2KeyInfo = {
            { QString::fromLatin1(_jsonAltitudesAreRelativeKey), QJsonValue::Bool, true },
        };
        if (!JsonHelper::checkKeys(complexObject, v2KeyInfo, errorString)) {
            _suppressRecalc = false;
            return false;
        }
        setAltitudesAreRelative(complexObject[QLatin1String(_jsonAltitudesAreRelativeKey)].toBool());
    }

    QGeoCoordinate approachCoordinate;
    if (!JsonHelper::coordinateFromJson(complexObject[approachKey], true /* altitudeRequired */, approachCoordinate, errorString)) {
        _suppressRecalc = false;
        return false;
    }
    QGeoCoordinate landingCoordinate;
    if (!JsonHelper::coordinateFromJson(complexObject[QLatin1String(_jsonLandingCoordinateKey)], true /* altitudeRequired */, landingCoordinate, errorString)) {
        _suppressRecalc = false;
        return false;
    }
    // A missing or out-of-range position or altitude would become an invented approach.
    for (const auto& named : { std::make_pair(approachKey, approachCoordinate),
                               std::make_pair(QString::fromLatin1(_jsonLandingCoordinateKey), landingCoordinate) }) {
        // isValid() covers latitude and longitude only, so the altitude needs its own test; a NaN
        // altitude would otherwise reach the facts.
        if (!named.second.isValid() || !std::isfinite(named.second.altitude())) {
            errorString = tr("%1 is not a valid latitude, longitude and altitude").arg(named.first);
            _suppressRecalc = false;
            return false;
        }
    }

    // Assigned directly and not through the setters, since setLandingCoordinate() would lay out a
    // new pattern and replace the approach point just loaded.
    _finalApproachCoordinate = approachCoordinate;
    finalApproachAltitude()->setRawValue(approachCoordinate.altitude());
    _landingCoordinate = landingCoordinate;
    landingAltitude()->setRawValue(landingCoordinate.altitude());

    // A stored radius outside the fact's limits is pulled to the nearest limit instead of making
    // the load fail.
    _setRawValueWithinLimits(loiterRadius(), complexObject[QLatin1String(_jsonLoiterRadiusKey)].toDouble());
    loiterClockwise()->setRawValue(complexObject[QLatin1String(_jsonLoiterClockwiseKey)].toBool(false));
    // An object without this key gets the loiter approach, whereas missing camera stop keys mean
    // no stop.
    useLoiterToAlt()->setRawValue(complexObject[QLatin1String(_jsonUseLoiterToAltKey)].toBool(true));
    stopTakingPhotos()->setRawValue(complexObject[QLatin1String(_jsonStopTakingPhotosKey)].toBool(false));
    stopTakingVideo()->setRawValue(complexObject[QLatin1String(_jsonStopTakingVideoKey)].toBool(false));

    _calcGlideSlope();

    _landingCoordSet = true;
    _suppressRecalc = false;

    // Rebuilds tangent, heading and distance from the loaded points. If the resulting leg is
    // outside the distance limits, the approach point moves from where it was stored.
    _recalcFromCoordinateChange();
    // The points were assigned without signals and the recalculation does not announce an unmoved
    // approach point, so listeners are told here.
    emit coordinateChanged(_finalApproachCoordinate);
    emit landingCoordSetChanged(true);

    return true;
}
