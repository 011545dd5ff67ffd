/*
 * Lays parallel flight lines over a survey area and stores the item in plan files and presets. For
 * a rebuild the outline is projected to a plane in metres, split into convex parts if wanted,
 * crossed with rotated lines, and the clipped lines go back to coordinates as entries of
 * _transects. Ordering steps in between set the start corner, skipped lines and alternating
 * direction. Loading writes the same settings that trigger rebuilds, so _ignoreRecalc holds these
 * off until the values are in place. Speed and shot count are worked out from the camera footprint
 * and the current transects.
 */
#include "SurveyComplexItem.h"

#include "AppSettings.h"
#include "FactMetaData.h"
#include "JsonHelper.h"
#include "MissionController.h"
#include "MultiVehicleManager.h"
#include "ParameterManager.h"
#include "PlanMasterController.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VyrApplication.h"
#include "VyrGeo.h"
#include "VyrMAVLink.h"
#include "VyrMath.h"
#include "VyrToolbox.h"

#include <QHash>
#include <QJsonArray>
#include <QtMath>

#include <algorithm>
#include <climits>
#include <cmath>
#include <iostream>

VYR_LOGGING_CATEGORY(SurveyComplexItemLog, "SurveyComplexItemLog")

namespace {
// These strings are the file format itself: changing one makes plans already saved fail the key
// check or lose the value on load.
const char* const kVersion                  = "version";
const char* const kType                     = "type";
const char* const kComplexItemType          = "complexItemType";
const char* const kComplexItemTypeValue     = "ComplexItem";
const char* const kAngle                    = "angle";
const char* const kFlyAlternateTransects    = "flyAlternateTransects";
const char* const kFlyNthTransects          = "flyNthTransects";
const char* const kSplitConcavePolygons     = "splitConcavePolygons";
const char* const kEntryLocation            = "entryLocation";
const char* const kPolygon                  = "polygon";

// Version 3 keys.
const char* const kV3Grid                   = "grid";
const char* const kV3Camera                 = "camera";
const char* const kV3CameraTriggerDistance  = "cameraTriggerDistance";
const char* const kV3ManualGrid             = "manualGrid";
const char* const kV3FixedValueIsAltitude   = "fixedValueIsAltitude";
const char* const kV3HoverAndCapture        = "hoverAndCapture";
const char* const kV3Refly90Degrees         = "refly90Degrees";
const char* const kV3CameraTriggerInTurnaround = "cameraTriggerInTurnaround";
const char* const kV3RelativeAltitude       = "relativeAltitude";
const char* const kV3Altitude               = "altitude";
const char* const kV3Spacing                = "spacing";
const char* const kV3TurnAroundDistance     = "turnAroundDistance";
const char* const kV3GroundResolution       = "groundResolution";
const char* const kV3FrontalOverlap         = "imageFrontalOverlap";
const char* const kV3SideOverlap            = "imageSideOverlap";
// An older spelling of the side overlap key. _loadV3 moves its value to imageSideOverlap before
// the keys are checked.
const char* const kV3OldSideOverlap         = "imageSizeOverlap";
const char* const kV3SensorWidth            = "sensorWidth";
const char* const kV3SensorHeight           = "sensorHeight";
const char* const kV3ResolutionWidth        = "resolutionWidth";
const char* const kV3ResolutionHeight       = "resolutionHeight";
const char* const kV3FocalLength            = "focalLength";
const char* const kV3Name                   = "name";
const char* const kV3Landscape              = "orientationLandscape";
const char* const kV3MinTriggerInterval     = "minTriggerInterval";

QString key(const char* name) { return QString::fromLatin1(name); }

// Halves go up, also below zero: 0.25 becomes 0.3 and -0.25 becomes -0.2. The speed and angle
// getters share it, so a value is tested and used with the same rounding.
double roundToTenth(double value) { return std::floor(value * 10.0 + 0.5) / 10.0; }

// Gives metres from the origin with x to the east and y to the north. As y grows upwards, unlike
// on a screen, clockwise here means clockwise on the map, which the concave corner test relies on.
QPointF toPlane(const QGeoCoordinate& coordinate, const QGeoCoordinate& origin)
{
    if (coordinate == origin) {
        return QPointF(0, 0);
    }
    double north = 0, east = 0, down = 0;
    geoToNed(coordinate, origin, &north, &east, &down);
    return QPointF(east, north);
}

// The inverse of toPlane: y goes in as north and x as east, so swapping them would mirror the
// grid. It has to get the same origin that the outline was projected with.
QGeoCoordinate toGeo(const QPointF& point, const QGeoCoordinate& origin)
{
    QGeoCoordinate coordinate;
    nedToGeo(point.y(), point.x(), 0, origin, &coordinate);
    return coordinate;
}

/// The recursive convex split with a shared work budget; false once the budget is spent. Parts
/// are lists of indices into the polygon being split; a part met again (the search reaches the
/// same piece along many ways) takes its stored result.
class ConvexSplitter
{
public:
    using Part = QVector<int>;

    // The polygon is kept by reference, so it has to outlive the splitter. The step limit covers
    // the whole recursion, not each call.
    ConvexSplitter(const QPolygonF& polygon, qint64 stepLimit) : _polygon(polygon), _stepsLeft(stepLimit) {}

    // Looks a part up before splitting it, and stores only finished results, so a search that ran
    // out of steps leaves no half answer behind. The key is the exact index sequence: 0,1,2 and
    // 1,2,0 are the same triangle but two entries.
    bool split(const Part& part, QList<Part>& parts)
    {
        // The iterator must not be used after the _split call below: the recursion inserts into
        // the same hash, which can invalidate it.
        auto known = _results.constFind(part);
        if (known != _results.constEnd()) {
            parts = known.value();
            return true;
        }
        if (!_split(part, parts)) {
            return false;
        }
        _results.insert(part, parts);
        return true;
    }

private:
    // Tries each cut from a concave corner to a vertex it can see, splits both sides recursively
    // and keeps the cut with the fewest parts. False means only that the steps ran out; a part
    // that cannot be cut is a success with one result.
    bool _split(const Part& part, QList<Part>& parts)
    {
        parts.clear();
        const int n = part.count();
        if (!_spend(1)) {
            return false;
        }
        // Fewer than three vertices enclose no area: that is a success with no parts, not a
        // failure.
        if (n < 3) {
            return true;
        }
        if (n == 3) {
            parts.append(part);
            return true;
        }

        QPolygonF polygon;
        polygon.reserve(n);
        for (int index : part) {
            polygon.append(_polygon[index]);
        }
        // Worked out anew for this part, not taken from the whole polygon, because a cut through a
        // concave corner can leave it convex in the pieces.
        QVector<bool> reflex(n);
        for (int i = 0; i < n; i++) {
            reflex[i] = SurveyComplexItem::_VertexIsConcaveCorner(polygon, i);
        }
        if (!_spend(n)) {
            return false;
        }

        QList<Part> best;
        // INT_MAX also marks a cut as unusable further down: since only a smaller count replaces
        // the best, such a cut is never taken.
        int bestCount = INT_MAX;
        for (int r = 0; r < n; r++) {
            if (!reflex[r]) {
                continue;
            }
            const int rNext = (r + 1) % n;
            const int rPrev = (r + n - 1) % n;
            for (int o = 0; o < n; o++) {
                // The neighbours are joined to r by an edge already, so a line to them cuts
                // nothing off. Leaving them out also makes both sides smaller than the part, which
                // is what ends the recursion.
                if (o == r || o == rNext || o == rPrev) {
                    continue;
                }
                // The visibility test walks n edges, so it is charged n steps; the budget thus
                // follows the real work and not the number of calls.
                if (!_spend(n)) {
                    return false;
                }
                if (!SurveyComplexItem::_VertexCanSeeOther(polygon, r, o)) {
                    continue;
                }

                Part left;
                bool leftReflex = false;
                // Walks from r round to o, wrapping at the end. Both ends of the cut belong to
                // both sides: with six vertices, r = 1 and o = 4, left is 1,2,3,4 and right is
                // 4,5,0,1. The order of the vertices, and so the winding, is kept.
                for (int i = r; i != o; i = (i + 1) % n) {
                    left.append(part[i]);
                    if (i != r && reflex[i]) {
                        leftReflex = true;
                    }
                }
                left.append(part[o]);

                Part right;
                bool rightReflex = false;
                for (int i = o; i != r; i = (i + 1) % n) {
                    right.append(part[i]);
                    if (reflex[i]) {
                        rightReflex = true;
                    }
                }
                right.append(part[r]);

                if ((leftReflex && left.count() == 3) || (rightReflex && right.count() == 3)) {
                    continue;
                }

                QList<Part> leftParts;
                QList<Part> rightParts;
                if (!split(left, leftParts) || !split(right, rightParts)) {
                    return false;
                }
                int count = leftParts.count() + rightParts.count();
                // A side flagged as concave that came back as a single part was not cut any
                // further, so this cut is ruled out by giving it the worst count.
                if ((leftReflex && leftParts.count() == 1) || (rightReflex && rightParts.count() == 1)) {
                    count = INT_MAX;
                }
                // Strictly less, so the first of several equally good cuts wins and the same
                // outline always gives the same parts.
                if (count < bestCount) {
                    bestCount = count;
                    best = leftParts + rightParts;
                }
            }
        }

        // Reached by a part without concave corners, and also by one for which no cut was
        // accepted: both are handed back whole, so a caller can still get a concave part.
        if (best.isEmpty()) {
            parts.append(part);
        } else {
            parts = best;
        }
        return true;
    }

    // The balance is not reset when it goes below zero: with 3 steps left, spending 5 leaves -2,
    // and each later call fails as well, so the whole recursion unwinds.
    bool _spend(qint64 steps)
    {
        _stepsLeft -= steps;
        return _stepsLeft >= 0;
    }

    const QPolygonF&        _polygon;
    qint64                  _stepsLeft;
    QHash<Part, QList<Part>> _results;
};
} // namespace

// ---- Construction ---------------------------------------------------------------------------

QMap<QString, FactMetaData*>& SurveyComplexItem::_surveyMetaDataMap()
{
    // Built on the first call and shared by all survey items. It has no parent, so the metadata is
    // not deleted together with an item while others still use it.
    static QMap<QString, FactMetaData*> map =
        FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/Survey.SettingsGroup.json"), nullptr);
    return map;
}

// Runs from the constructor's initializer list, so it may use only the static map and the base
// class, not the members still being built. The new Fact is a child of the item and is deleted
// with it.
SettingsFact* SurveyComplexItem::_newSurveyFact(const char* name)
{
    FactMetaData* metaData = _surveyMetaDataMap().value(key(name));
    // The names have to exist in the JSON file: value() gives null for an unknown one, and the
    // assertion is compiled out of release builds.
    Q_ASSERT(metaData);
    return new SettingsFact(key(settingsGroup), metaData, this);
}

// Sets the starting values first and connects the signals after that, so these writes neither mark
// the item dirty nor start a rebuild through the connections made here. A file's outline is read
// once the connections stand, and the dirty flag is cleared last.
SurveyComplexItem::SurveyComplexItem(PlanMasterController* masterController, bool flyView, const QString& kmlOrShpFile)
    : TransectStyleComplexItem(masterController, flyView, key(settingsGroup))
    , _gridAngleFact            (_newSurveyFact(gridAngleName))
    , _flyAlternateTransectsFact(_newSurveyFact(flyAlternateTransectsName))
    , _flyNthTransectsFact      (_newSurveyFact(flyNthTransectsName))
    , _splitConcavePolygonsFact (_newSurveyFact(splitConcavePolygonsName))
    , _surveySpeedFact          (_newSurveyFact(surveySpeedName))
    , _surveySpeedTypeFact      (_newSurveyFact(surveySpeedTypeName))
    , _cameraAngleSetFact       (_newSurveyFact(cameraAngleSetName))
    , _cameraAngleFact          (_newSurveyFact(cameraAngleName))
{
    _editorQml = QStringLiteral("qrc:/qml/SurveyItemEditor.qml");

    // Settings overridden for the vehicle class the plan is made for.
    if (_controllerVehicle) {
        const int vehicleClass = VyrMAVLink::vehicleClass(static_cast<MAV_TYPE>(_controllerVehicle->vehicleType()));
        if (vehicleClass == VyrMAVLink::MultiRotor
                && _turnAroundDistanceFact->rawValue() == _turnAroundDistanceFact->rawDefaultValue()) {
            // Written only while the setting still has its default, so a distance the operator
            // chose is kept.
            _turnAroundDistanceFact->setRawValue(10);
        }
        // Skipping lines to get wider turns is kept for fixed wing and VTOL; other classes start
        // with each line flown in turn. Without a vehicle neither override applies.
        if (vehicleClass != VyrMAVLink::FixedWing && vehicleClass != VyrMAVLink::VTOL) {
            _flyAlternateTransectsFact->setRawValue(false);
            _flyNthTransectsFact->setRawValue(1);
        }
    }
    // Speed and camera angle start from these values for each new item, whatever the settings
    // held. A loaded plan writes its own values over them later.
    _surveySpeedFact->setRawValue(5.0);
    _surveySpeedTypeFact->setRawValue(surveySpeedTypeDisabled);
    _cameraAngleSetFact->setRawValue(false);
    _cameraAngleFact->setRawValue(-90.0);

    if (_settingsManager && (_cameraCalc.isManualCamera() || !_cameraCalc.valueSetIsDistance()->rawValue().toBool())) {
        _cameraCalc.distanceToSurface()->setRawValue(_settingsManager->appSettings()->defaultMissionItemAltitude()->rawValue());
    }

    // Speed type was set to disabled just above, so the speed update this call can reach returns
    // early and leaves the 5.0 in place.
    _connectCameraMinInterval();

    // The casts give the braced list one element type, without which the loop would not compile.
    for (Fact* fact : { static_cast<Fact*>(_gridAngleFact), static_cast<Fact*>(_flyAlternateTransectsFact),
                        static_cast<Fact*>(_flyNthTransectsFact), static_cast<Fact*>(_splitConcavePolygonsFact),
                        static_cast<Fact*>(_surveySpeedFact), static_cast<Fact*>(_surveySpeedTypeFact),
                        static_cast<Fact*>(_cameraAngleSetFact), static_cast<Fact*>(_cameraAngleFact) }) {
        connect(fact, &Fact::valueChanged, this, &SurveyComplexItem::_setDirtyTrue);
    }
    connect(this, &SurveyComplexItem::refly90DegreesChanged, this, &SurveyComplexItem::_setDirtyTrue);
    // Only settings that change the lines are listed. Speed type and camera angle are left out, as
    // they do not move a transect; a new flight speed reaches the grid through
    // setMissionFlightStatus().
    for (Fact* fact : { static_cast<Fact*>(_gridAngleFact), static_cast<Fact*>(_flyAlternateTransectsFact),
                        static_cast<Fact*>(_flyNthTransectsFact), static_cast<Fact*>(_splitConcavePolygonsFact) }) {
        connect(fact, &Fact::valueChanged, this, &SurveyComplexItem::_rebuildTransects);
    }
    connect(this, &SurveyComplexItem::refly90DegreesChanged, this, &SurveyComplexItem::_rebuildTransects);

    // Both signals are needed: an outline can become valid while it is still being traced, and the
    // wizard may end only when the tracing has stopped as well.
    connect(&_surveyAreaPolygon, &VyrMapPolygon::isValidChanged,   this, &SurveyComplexItem::_updateWizardMode);
    connect(&_surveyAreaPolygon, &VyrMapPolygon::traceModeChanged, this, &SurveyComplexItem::_updateWizardMode);
    // An item made from a file already has its area: switching the wizard on then ends it at once.
    connect(this, &VisualMissionItem::wizardModeChanged, this, &SurveyComplexItem::_updateWizardMode);
    connect(&_surveyAreaPolygon, &VyrMapPolygon::centerChanged,    this, &SurveyComplexItem::centerCoordinateChanged);

    // Each input of the automatic speed is connected, but not the speed Fact itself, since the
    // slot writes that one and would call itself again.
    connect(_surveySpeedTypeFact, &Fact::valueChanged, this, &SurveyComplexItem::_updateSpeedFromCameraInterval);
    connect(_cameraCalc.minTriggerInterval(), &Fact::valueChanged, this, &SurveyComplexItem::_updateSpeedFromCameraInterval);
    connect(_cameraCalc.adjustedFootprintFrontal(), &Fact::valueChanged, this, &SurveyComplexItem::_updateSpeedFromCameraInterval);
    if (_toolbox && _toolbox->multiVehicleManager()) {
        // The minimum interval is a parameter of the active vehicle, so it has to be looked up
        // again when another vehicle becomes available.
        connect(_toolbox->multiVehicleManager(), &MultiVehicleManager::parameterReadyVehicleAvailableChanged,
                this, &SurveyComplexItem::_connectCameraMinInterval);
    }
    connect(_surveySpeedFact,     &Fact::valueChanged, this, &SurveyComplexItem::specifiedFlightSpeedChanged);
    connect(_surveySpeedTypeFact, &Fact::valueChanged, this, &SurveyComplexItem::specifiedFlightSpeedChanged);

    // Done after the connections so that the validity and centre changes of the loaded outline
    // reach the slots above.
    if (!kmlOrShpFile.isEmpty()) {
        _surveyAreaPolygon.loadKMLOrSHPFile(kmlOrShpFile);
        _surveyAreaPolygon.setDirty(false);
    }
    // Has to stay last: a signal sent during the steps above may already have marked the new item
    // as changed.
    setDirty(false);
}

QString SurveyComplexItem::patternName() const
{
    return MissionController::surveyComplexItemName();
}

void SurveyComplexItem::setCenterCoordinate(const QGeoCoordinate& coordinate)
{
    _surveyAreaPolygon.setCenter(coordinate);
}

// Also connected to wizardModeChanged, which its own call causes; the test of _wizardMode keeps it
// from switching off a mode that is already off.
void SurveyComplexItem::_updateWizardMode()
{
    if (_surveyAreaPolygon.isValid() && !_surveyAreaPolygon.traceMode() && _wizardMode) {
        setWizardMode(false);
    }
}

// Goes through 0, 1, 2, 3 and back to 0. A value above 3, which a file could hold, also returns to
// 0. The flag is set after the rebuild, so the item ends up dirty whatever the rebuild did.
void SurveyComplexItem::rotateEntryPoint()
{
    _entryLocation = _entryLocation >= 3 ? 0 : _entryLocation + 1;
    emit entryLocationChanged();
    _rebuildTransects();
    setDirty(true);
}

// ---- Speed, camera ---------------------------------------------------------------------------

void SurveyComplexItem::_connectCameraMinInterval()
{
    // The old parameter is let go before the new one is looked for, so after a vehicle change the
    // item no longer follows the previous vehicle, even if the new one lacks the parameter.
    if (_cameraMinIntervalFact) {
        disconnect(_cameraMinIntervalFact.data(), nullptr, this, nullptr);
        _cameraMinIntervalFact = nullptr;
    }
    Vehicle* vehicle = _toolbox && _toolbox->multiVehicleManager() ? _toolbox->multiVehicleManager()->activeVehicle() : nullptr;
    if (!vehicle || !vehicle->parameterManager()) {
        return;
    }
    // Vehicles without the parameter (most of them) are not reported as missing it: the
    // camera's own interval stands in.
    static const QString paramName = QStringLiteral("CAM_MIN_INTERVAL");
    if (!vehicle->parameterManager()->parameterExists(1, paramName)) {
        return;
    }
    _cameraMinIntervalFact = vehicle->parameterManager()->getParameter(1, paramName);
    if (_cameraMinIntervalFact) {
        // The connection reports later changes only, so the value present now has to be applied by
        // hand.
        _updateSpeedFromCameraInterval();
        connect(_cameraMinIntervalFact.data(), &Fact::rawValueChanged, this, &SurveyComplexItem::_updateSpeedFromCameraInterval);
    }
}

// Picks the speed at which the camera can just keep up: the distance between two shots divided by
// the shortest interval. With 20 m and 2.5 s that is 8 m/s; with 30 m it would be 12 m/s and is
// capped at 10. It does nothing unless the speed type is automatic.
void SurveyComplexItem::_updateSpeedFromCameraInterval()
{
    if (_surveySpeedTypeFact->rawValue().toInt() != surveySpeedTypeAuto) {
        return;
    }
    const double distance = _cameraCalc.adjustedFootprintFrontal()->rawValue().toDouble();
    const double camera   = _cameraCalc.minTriggerInterval()->rawValue().toDouble();
    // The parameter is in milliseconds. Dividing by 1000.0 and not by 1000 keeps the fraction:
    // 1500 gives 1.5 s.
    const double param    = _cameraMinIntervalFact ? _cameraMinIntervalFact->rawValue().toInt() / 1000.0 : 0.0;

    // When both intervals are known the longer one counts, as neither may be undercut. With
    // neither known, one second stands in, which also keeps the division below away from zero.
    double interval = 1;
    if (camera > 0 && param > 0) {
        interval = qMax(camera, param);
    } else if (param != 0) {
        interval = param;
    } else if (camera != 0) {
        interval = camera;
    }
    _surveySpeedFact->setRawValue(qMin(10.0, distance / interval));
}

// Tests the rounded speed, so 0.04, which rounds to 0.0, counts as no speed given.
bool SurveyComplexItem::_surveySpeedSpecified() const
{
    return _surveySpeedTypeFact->rawValue().toInt() != surveySpeedTypeDisabled && _surveySpeed() > 0;
}

double SurveyComplexItem::_surveySpeed() const
{
    return roundToTenth(_surveySpeedFact->rawValue().toDouble());
}

bool SurveyComplexItem::_cameraAngleSpecified() const
{
    return _cameraAngleSetFact->rawValue().toBool();
}

double SurveyComplexItem::_cameraAngle() const
{
    return roundToTenth(_cameraAngleFact->rawValue().toDouble());
}

// A speed of 0 means none is known yet, and 0 is returned in place of a division by zero. With 20
// m between shots at 5 m/s the answer is 4 s.
double SurveyComplexItem::timeBetweenShots()
{
    if (_vehicleSpeed == 0) {
        return 0;
    }
    return _cameraCalc.adjustedFootprintFrontal()->rawValue().toDouble() / _vehicleSpeed;
}

// Adds 4 seconds for each point in _transects when the vehicle stops for its pictures: three
// transects of four points give 48 s. Without transects the sum is 0.
double SurveyComplexItem::additionalTimeDelay() const
{
    if (!_hoverAndCaptureFact->rawValue().toBool()) {
        return 0;
    }
    int points = 0;
    for (const QList<TransectPoint_t>& transect : _transects) {
        points += transect.count();
    }
    return points * 4.0;
}

// Takes the speed the survey will be flown at, its own if one is given or else the one arriving
// from earlier items, and rebuilds when it differs from the last one.
void SurveyComplexItem::setMissionFlightStatus(MissionController::MissionFlightStatus_t& missionFlightStatus)
{
    double speed;
    if (_surveySpeedSpecified()) {
        // Read before the base call, which gets the status by non-const reference and may change
        // the speed in it.
        _speedBeforeSurveyValue = missionFlightStatus.vehicleSpeed;
        ComplexMissionItem::setMissionFlightStatus(missionFlightStatus);
        speed = _surveySpeed();
    } else {
        ComplexMissionItem::setMissionFlightStatus(missionFlightStatus);
        speed = missionFlightStatus.vehicleSpeed;
    }
    // Without this comparison each status pass would rebuild the grid, even when the speed stayed
    // the same.
    if (!fuzzyCompare(_vehicleSpeed, speed)) {
        _vehicleSpeed = speed;
        _rebuildTransects();
        emit timeBetweenShotsChanged();
    }
}

// Chooses where to measure: the whole path if the camera also runs in the turnarounds, the stored
// mission items if the plan was loaded and not rebuilt, else the transects. The count is rounded
// up for each stretch, not once for the sum.
void SurveyComplexItem::_recalcCameraShots()
{
    const double triggerDistance = _cameraCalc.adjustedFootprintFrontal()->rawValue().toDouble();
    double shots = 0;
    // Rounded up, so a started interval counts: 95 m at 20 m is 4.75 and gives 5. The lambda
    // divides without a check, so it may be called only after the test below.
    auto shotsOver = [triggerDistance](double distance) { return std::ceil(distance / triggerDistance); };

    if (triggerDistance == 0 || !std::isfinite(triggerDistance) || triggerDistance < 0) {
        shots = 0;
    } else if (_cameraTriggerInTurnAroundFact->rawValue().toBool()) {
        // The distance can be NaN or infinite, and neither could be turned into a count.
        shots = std::isfinite(_complexDistance) ? shotsOver(_complexDistance) : 0;
    } else if (!_loadedMissionItems.isEmpty()) {
        // Loaded items are counted as they stand, since loading a plan does not fill the grid
        // anew: with hover and capture, each image command is one shot.
        if (_hoverAndCaptureFact->rawValue().toBool()) {
            for (const MissionItem* item : qAsConst(_loadedMissionItems)) {
                if (item->command() == MAV_CMD_IMAGE_START_CAPTURE) {
                    shots++;
                }
            }
        } else {
            // Start is the last waypoint before triggering is switched on, end the last one before
            // it is switched off. Waypoint A, trigger on, waypoint B, trigger off, with 90 m
            // between them and a 20 m distance, gives 5 shots. A run that is not switched off adds
            // nothing.
            QGeoCoordinate start, end;
            bool triggering = false;
            for (const MissionItem* item : qAsConst(_loadedMissionItems)) {
                if (item->command() == MAV_CMD_NAV_WAYPOINT) {
                    // In a MAVLink waypoint, parameters 5 and 6 are latitude and longitude.
                    const QGeoCoordinate coordinate(item->param5(), item->param6());
                    if (triggering) {
                        end = coordinate;
                    } else {
                        start = coordinate;
                    }
                } else if (item->command() == MAV_CMD_DO_SET_CAM_TRIGG_DIST) {
                    if (item->param1() > 0) {
                        triggering = true;
                    } else {
                        // Both ends are valid only after a waypoint on each side of the switch-on.
                        // As they are reset below, a second switch-off in a row adds nothing.
                        if (start.isValid() && end.isValid()) {
                            shots += shotsOver(start.distanceTo(end));
                        }
                        start = QGeoCoordinate();
                        end = QGeoCoordinate();
                        triggering = false;
                    }
                }
            }
        }
    } else {
        const bool inner = _turnAroundDistanceFact->rawValue().toDouble() > 0 && !_hoverAndCaptureFact->rawValue().toBool();
        for (const QList<TransectPoint_t>& transect : qAsConst(_transects)) {
            // A part connector is a single waypoint, not a transect.
            if (transect.count() < 2) {
                continue;
            }
            // With turnarounds a transect reads turnaround, entry, exit, turnaround, so the
            // stretch to measure goes from index 1 to the last but one. Shorter lists have no such
            // outer points and are measured from end to end.
            const bool useInner = inner && transect.count() >= 4;
            const QGeoCoordinate& first = transect[useInner ? 1 : 0].coordinate;
            const QGeoCoordinate& last  = transect[useInner ? transect.count() - 2 : transect.count() - 1].coordinate;
            shots += shotsOver(first.distanceTo(last));
        }
    }
    // Limited before the cast, because converting a double outside the range of int is undefined
    // behaviour.
    _cameraShots = static_cast<int>(qBound(0.0, shots, static_cast<double>(INT_MAX)));
    emit cameraShotsChanged();
}

// ---- Grid ------------------------------------------------------------------------------------

void SurveyComplexItem::_rebuildTransectsPhase1()
{
    // Cleared for each rebuild: the passes below only add flags, so an old problem would otherwise
    // stay set after it was solved.
    _gridProblems = GridProblemNone;
    const bool split = _splitConcavePolygonsFact->rawValue().toBool();
    // The plain grid has to come first: the pass at right angles picks its start from the last
    // point already in _transects.
    for (bool refly : { false, true }) {
        if (refly && !_refly90DegreesFact->rawValue().toBool()) {
            break;
        }
        if (split) {
            _rebuildTransectsPhase1WorkerSplitPolygons(refly);
        } else {
            _rebuildTransectsPhase1WorkerSinglePolygon(refly);
        }
    }
    // Each grid checks its own line count, but two passes or many parts can still exceed the limit
    // together. All transects are dropped then, so no partly covered survey is left.
    if (_transects.count() > maxTransects) {
        _transects.clear();
        _gridProblems |= GridProblemTooManyLines;
    }
    // While a plan is being loaded the values are still incomplete, so nothing is reported to the
    // operator.
    if (!_ignoreRecalc) {
        _reportGridProblems();
    }
}

void SurveyComplexItem::_reportGridProblems()
{
    // Each problem is told once, when it appears; editing on keeps quiet until it is solved.
    const int fresh = _gridProblems & ~_reportedGridProblems;
    // The current flags replace the remembered ones and are not added to them, so a problem that
    // was solved and comes back is told again.
    _reportedGridProblems = _gridProblems;
    if (fresh & GridProblemTooManyLines) {
        _showAppMessage(tr("The survey would need more than %1 transects: no transects were made. "
                           "Increase the spacing or make the area smaller.").arg(maxTransects));
    }
    if (fresh & GridProblemSplitTooHard) {
        _showAppMessage(tr("The survey area has too many concave corners to be split into convex parts; "
                           "it is flown as one polygon."));
    }
}

// Shared start of both workers: gives the outline in metres, open, with its first vertex at (0,
// 0). False means that no transects are to be made, either because recalculation is held off or
// because there are fewer than three vertices.
bool SurveyComplexItem::_phase1Start(QPolygonF& planePolygon, QGeoCoordinate& tangentOrigin)
{
    if (_ignoreRecalc) {
        return false;
    }
    // Stored mission items describe the old geometry, so a real rebuild drops them. This comes
    // after the _ignoreRecalc test, as otherwise the setting changes made by a load would throw
    // away the items just read.
    if (!_loadedMissionItems.isEmpty()) {
        _discardLoadedMissionItems();
    }
    const QList<QGeoCoordinate> vertices = _surveyAreaPolygon.coordinateList();
    if (vertices.count() < 3) {
        return false;
    }
    tangentOrigin = vertices.first();
    planePolygon.clear();
    for (const QGeoCoordinate& vertex : vertices) {
        planePolygon.append(toPlane(vertex, tangentOrigin));
    }
    return true;
}

void SurveyComplexItem::_rebuildTransectsPhase1WorkerSinglePolygon(bool refly)
{
    QPolygonF polygon;
    QGeoCoordinate tangentOrigin;
    if (!_phase1Start(polygon, tangentOrigin)) {
        return;
    }
    // The clipping walks pairs of neighbouring points, so the first point is repeated to give it
    // the closing edge.
    polygon.append(polygon.first());
    _rebuildTransectsFromPolygon(refly, polygon, tangentOrigin, nullptr);
}

// Remembers the last outline with its parts, so the second pass and a change of angle or spacing
// do not repeat the search. A failed search is remembered too, as it is the one that used up all
// its steps.
bool SurveyComplexItem::_splitParts(const QPolygonF& planePolygon, QList<QPolygonF>& parts)
{
    if (!_splitCacheValid || _splitCachePolygon != planePolygon) {
        _splitCachePolygon = planePolygon;
        _splitCacheOk = _SplitIntoConvexParts(planePolygon, _splitCacheParts);
        _splitCacheValid = true;
    }
    parts = _splitCacheParts;
    return _splitCacheOk;
}

void SurveyComplexItem::_rebuildTransectsPhase1WorkerSplitPolygons(bool refly)
{
    QPolygonF polygon;
    QGeoCoordinate tangentOrigin;
    if (!_phase1Start(polygon, tangentOrigin)) {
        return;
    }

    QList<QPolygonF> parts;
    // The split works on the open outline, so the closing point is added only in this fallback
    // and, further down, to each part.
    if (!_splitParts(polygon, parts)) {
        _gridProblems |= GridProblemSplitTooHard;
        polygon.append(polygon.first());
        _rebuildTransectsFromPolygon(refly, polygon, tangentOrigin, nullptr);
        return;
    }

    for (int i = 0; i < parts.count(); i++) {
        // A copy: the closing point appended below must not end up in parts, where the next round
        // compares against the open polygon.
        QPolygonF part = parts[i];
        bool hasReference = false;
        QPointF reference;
        if (i > 0) {
            const QPolygonF& previous = parts[i - 1];
            // Looks for a vertex shared with the previous part and prefers that part's first
            // vertex. With previous 0,1,2,3 and this part 3,4,0, vertex 3 is found first and then
            // replaced by 0. If none is shared, no connecting waypoint is made.
            for (const QPointF& point : qAsConst(part)) {
                if (!hasReference) {
                    if (previous.contains(point)) {
                        reference = point;
                        hasReference = true;
                    }
                } else if (!previous.isEmpty() && point == previous.first()) {
                    reference = point;
                }
            }
        }
        part.append(part.first());
        // The pointer is to a local variable, so the called method may use it during the call but
        // must not keep it.
        _rebuildTransectsFromPolygon(refly, part, tangentOrigin, hasReference ? &reference : nullptr);
    }
}

// Folds the angle into -90 to 90, which leaves the lines as they were: 100 becomes -80. One step
// is enough for input from -270 to 270. The second pass adds its 90 degrees after the folding, so
// there 100 gives 10.
double SurveyComplexItem::_effectiveGridAngle(bool refly) const
{
    double angle = _gridAngleFact->rawValue().toDouble();
    if (angle > 90) {
        angle -= 180;
    } else if (angle < -90) {
        angle += 180;
    }
    if (refly) {
        angle += 90;
    }
    return angle;
}

// Makes the transects of one polygon and appends them to _transects, so parts and passes add up.
// The polygon has to be closed, with its first point repeated at the end. The order of steps
// matters: clip, align, choose the start corner, reorder, alternate the direction, then add the
// trigger and turnaround points.
void SurveyComplexItem::_rebuildTransectsFromPolygon(bool refly, const QPolygonF& polygon, const QGeoCoordinate& tangentOrigin,
                                                     const QPointF* referenceVertex)
{
    const double angle = _effectiveGridAngle(refly);
    double spacing = _cameraCalc.adjustedFootprintSide()->rawValue().toDouble();
    if (!(spacing >= 0.5)) {
        spacing = 100000;
    }

    const QRectF bounds = polygon.boundingRect();
    const QPointF center = bounds.center();
    // The lines start well outside the area: 400 m by 300 m gives a side of 2400 m, and at 50 m
    // spacing 48 lines, of which those that miss the polygon fall away in the clipping.
    const double side = qMax(bounds.width(), bounds.height()) + 2000.0;
    const double half = side / 2.0;

    // Refuse rather than allocate an unbounded number of lines.
    if (std::ceil(side / spacing) > maxTransects) {
        _gridProblems |= GridProblemTooManyLines;
        return;
    }

    // The grid angle runs clockwise from north while rotation in this plane runs the other way,
    // hence the minus sign. At 0 the lines run from south to north, at 90 from west to east.
    const double theta = qDegreesToRadians(-angle);
    const double cosTheta = std::cos(theta);
    const double sinTheta = std::sin(theta);
    auto rotate = [&](double x, double y) {
        return QPointF(center.x() + (x - center.x()) * cosTheta - (y - center.y()) * sinTheta,
                       center.y() + (x - center.x()) * sinTheta + (y - center.y()) * cosTheta);
    };

    QList<QLineF> lineList;
    double x = center.x() - half;
    // The body runs at least once, so lineList is not empty and first() below is valid for any
    // spacing.
    do {
        lineList.append(QLineF(rotate(x, center.y() - half), rotate(x, center.y() + half)));
        x += spacing;
    } while (x < center.x() + half);

    QList<QLineF> clipped;
    _clipLinesToPolygon(lineList, polygon, clipped);
    // An area that fewer than two lines cross gets one line through the centre of its bounding box
    // instead. The call clears clipped first, so a single line found before is replaced and not
    // added to.
    if (clipped.count() < 2) {
        QLineF line = lineList.first();
        line.translate(center - line.center());
        _clipLinesToPolygon({ line }, polygon, clipped);
    }
    QList<QLineF> aligned;
    _alignLineDirections(clipped, aligned);

    QList<GeoTransect> transects;
    for (const QLineF& line : qAsConst(aligned)) {
        transects.append({ toGeo(line.p1(), tangentOrigin), toGeo(line.p2(), tangentOrigin) });
    }

    _adjustTransectsToEntryPointLocation(transects);
    // The second pass ignores the chosen entry location in effect: it starts at the corner of its
    // grid nearest to the last point already planned, which keeps the transfer short.
    if (refly && !_transects.isEmpty() && !transects.isEmpty() && !_transects.last().isEmpty()) {
        _startTransectsNearestTo(_transects.last().last().coordinate, transects);
    }

    // Flies the even lines on the way out and the odd ones on the way back, so most turns span two
    // lines: six lines become 0,2,4,5,3,1. This setting takes precedence over the n-th transect
    // one.
    if (_flyAlternateTransectsFact->rawValue().toBool()) {
        QList<GeoTransect> alternating;
        for (int i = 0; i < transects.count(); i += 2) {
            alternating.append(transects[i]);
        }
        for (int i = transects.count() - 1; i >= 0; i--) {
            if (i % 2 == 1) {
                alternating.append(transects[i]);
            }
        }
        transects = alternating;
    } else if (_flyNthTransectsFact->rawValue().toInt() > 1) {
        _reorderTransectsFlyNth(transects, _flyNthTransectsFact->rawValue().toInt());
    }

    // Lawnmower: every other transect is flown backwards.
    for (int i = 1; i < transects.count(); i += 2) {
        std::reverse(transects[i].begin(), transects[i].end());
    }

    // The way from the previous convex part into this one runs through a vertex both share, so
    // that it stays inside the survey area. It is a plain waypoint: no camera, no turnarounds.
    if (referenceVertex && !transects.isEmpty()) {
        TransectPoint_t connector;
        connector.coordinate = toGeo(*referenceVertex, tangentOrigin);
        connector.kind = PointKindInterior;
        // Stored as a list with one point, which is how _recalcCameraShots tells it from a
        // transect.
        _transects.append({ connector });
    }

    const double triggerDistance = _cameraCalc.adjustedFootprintFrontal()->rawValue().toDouble();
    const bool hoverAndCapture = _hoverAndCaptureFact->rawValue().toBool();
    const double turnaround = _turnAroundDistanceFact->rawValue().toDouble();
    for (const GeoTransect& transect : qAsConst(transects)) {
        const QGeoCoordinate entry = transect.first();
        const QGeoCoordinate exit  = transect.last();
        QList<TransectPoint_t> points;
        points.append({ entry, PointKindEntry });
        points.append({ exit,  PointKindExit });

        const double length = entry.distanceTo(exit);
        // Adds a stop at each multiple of the trigger distance between entry and exit: 95 m at 20
        // m gives four, at 20, 40, 60 and 80 m. Inserting at index i relies on the entry being at
        // index 0, so the turnaround points must be added later.
        if (triggerDistance != 0 && hoverAndCapture && length > triggerDistance) {
            const double azimuth = entry.azimuthTo(exit);
            const int count = static_cast<int>(std::floor(length / triggerDistance));
            for (int i = 1; i <= count; i++) {
                points.insert(i, { entry.atDistanceAndAzimuth(i * triggerDistance, azimuth), PointKindHoverTrigger });
            }
        }
        // A negative distance goes backwards along the azimuth, so both points lie outside the
        // transect on its own line, one before the entry and one after the exit.
        if (turnaround > 0) {
            QGeoCoordinate before = entry.atDistanceAndAzimuth(-turnaround, entry.azimuthTo(exit));
            QGeoCoordinate after  = exit.atDistanceAndAzimuth(-turnaround, exit.azimuthTo(entry));
            // Without an altitude these are two-dimensional coordinates for QGeoCoordinate, so the
            // height from the projection is not mistaken for a planned one.
            before.setAltitude(qQNaN());
            after.setAltitude(qQNaN());
            points.prepend({ before, PointKindTurnaround });
            points.append({ after, PointKindTurnaround });
        }
        _transects.append(points);
    }
}

// Cuts each line down to the stretch between its two farthest crossings with the polygon's edges;
// a line with fewer than two is dropped. In a concave area one line can cross at 0, 30, 60 and 100
// m and still gives one stretch from 0 to 100, gap included, which is what splitting into convex
// parts avoids.
void SurveyComplexItem::_clipLinesToPolygon(const QList<QLineF>& lineList, const QPolygonF& polygon, QList<QLineF>& resultLines)
{
    resultLines.clear();
    for (const QLineF& line : lineList) {
        QList<QPointF> intersections;
        for (int i = 0; i + 1 < polygon.count(); i++) {
            const QLineF edge(polygon[i], polygon[i + 1]);
            QPointF point;
            // A line through a vertex meets two edges at the same point. Counting it once keeps a
            // line that only touches a corner from giving a transect of zero length.
            if (line.intersects(edge, &point) == QLineF::BoundedIntersection && !intersections.contains(point)) {
                intersections.append(point);
            }
        }
        if (intersections.count() < 2) {
            continue;
        }
        int bestJ = 0, bestK = 1;
        // Below any real length, so the first pair is taken in any case.
        double bestLength = -1;
        for (int j = 0; j < intersections.count(); j++) {
            for (int k = j + 1; k < intersections.count(); k++) {
                const double length = QLineF(intersections[j], intersections[k]).length();
                if (length > bestLength) {
                    bestLength = length;
                    bestJ = j;
                    bestK = k;
                }
            }
        }
        // The crossings are in the order of the polygon's edges, so the result may point either
        // way along the line. _alignLineDirections has to follow.
        resultLines.append(QLineF(intersections[bestJ], intersections[bestK]));
    }
}

// Makes all lines point the same way as the first, which the choice of the start corner and the
// alternating direction depend on. The lines are parallel, so a direction is either about the same
// or opposite: with the first at 90 degrees, one at 270 has its ends swapped.
void SurveyComplexItem::_alignLineDirections(const QList<QLineF>& lineList, QList<QLineF>& resultLines)
{
    resultLines.clear();
    if (lineList.isEmpty()) {
        return;
    }
    const double firstAngle = lineList.first().angle();
    for (const QLineF& line : lineList) {
        if (std::fabs(line.angle() - firstAngle) > 1.0) {
            resultLines.append(QLineF(line.p2(), line.p1()));
        } else {
            resultLines.append(line);
        }
    }
}

// Turns the entry location into one of the grid's four corners: 0 leaves the grid as it is, 1
// starts from the last line, 2 starts at the other end of each line, 3 does both. With lines a1-a2
// and b1-b2, value 3 starts at b2. Other values change nothing.
void SurveyComplexItem::_adjustTransectsToEntryPointLocation(QList<GeoTransect>& transects) const
{
    if (transects.isEmpty()) {
        return;
    }
    if (_entryLocation == 2 || _entryLocation == 3) {
        qCDebug(SurveyComplexItemLog) << "_adjustTransectsToEntryPointLocation Reverse Points";
        _reverseEachTransect(transects);
    }
    if (_entryLocation == 1 || _entryLocation == 3) {
        qCDebug(SurveyComplexItemLog) << "_adjustTransectsToEntryPointLocation Reverse Transects";
        _reverseTransectSequence(transects);
    }
}

void SurveyComplexItem::_reverseTransectSequence(QList<GeoTransect>& transects)
{
    std::reverse(transects.begin(), transects.end());
}

void SurveyComplexItem::_reverseEachTransect(QList<GeoTransect>& transects)
{
    for (GeoTransect& transect : transects) {
        std::reverse(transect.begin(), transect.end());
    }
}

// Compares the four outer ends of the grid and turns it so that the nearest comes first.
// Candidates 2 and 3 lie on the last line, so the sequence is reversed; 1 and 3 are far ends, so
// each line is. At equal distance the lower index wins.
void SurveyComplexItem::_startTransectsNearestTo(const QGeoCoordinate& coordinate, QList<GeoTransect>& transects)
{
    if (transects.isEmpty() || transects.first().isEmpty() || transects.last().isEmpty()) {
        return;
    }
    const QGeoCoordinate candidates[4] = { transects.first().first(), transects.first().last(),
                                           transects.last().first(), transects.last().last() };
    int nearest = 0;
    double nearestDistance = coordinate.distanceTo(candidates[0]);
    for (int i = 1; i < 4; i++) {
        const double distance = coordinate.distanceTo(candidates[i]);
        if (distance < nearestDistance) {
            nearestDistance = distance;
            nearest = i;
        }
    }
    if (nearest == 2 || nearest == 3) {
        _reverseTransectSequence(transects);
    }
    if (nearest == 1 || nearest == 3) {
        _reverseEachTransect(transects);
    }
}

// Runs through the groups in the given order, every second one backwards, so that one ends near
// where the next begins. Groups 0,3,6 and 1,4,7 and 2,5 in order 0,1,2 give 0,3,6,7,4,1,2,5.
QList<int> SurveyComplexItem::_joinTransectGroups(const QList<QList<int>>& groups, const QList<int>& order)
{
    QList<int> joined;
    for (int i = 0; i < order.count(); i++) {
        const QList<int>& group = groups[order[i]];
        if (i % 2 == 0) {
            joined.append(group);
        } else {
            for (int j = group.count() - 1; j >= 0; j--) {
                joined.append(group[j]);
            }
        }
    }
    return joined;
}

// Reorders the lines so that steps between neighbours in the flight are as close to n lines as
// possible. The lines are grouped by index modulo n, and all orders of the groups are tried. With
// eight lines and n = 3 the result is 1,4,7,5,2,0,3,6.
void SurveyComplexItem::_reorderTransectsFlyNth(QList<GeoTransect>& transects, int n)
{
    // n! orders are scored: n is kept to the range the setting allows.
    if (n < 2 || n > maxFlyNthTransects || transects.isEmpty()) {
        return;
    }
    QList<QList<int>> groups;
    for (int g = 0; g < n; g++) {
        groups.append(QList<int>());
    }
    for (int i = 0; i < transects.count(); i++) {
        // With fewer lines than n some groups stay empty and simply add nothing when joined.
        groups[i % n].append(i);
    }

    // A step of n costs nothing, a longer one its excess, a shorter one eight times the square of
    // what is missing, because tight turns are what the setting is to avoid. For n = 3, a step of
    // 5 costs 2 and a step of 1 costs 32; the sequence 1,4,7,5,2,0,3,6 has two steps of 2 and
    // costs 16.
    auto score = [n](const QList<int>& sequence) {
        long long total = 0;
        for (int i = 1; i < sequence.count(); i++) {
            const int gap = std::abs(sequence[i] - sequence[i - 1]);
            if (gap > n) {
                total += gap - n;
            } else if (gap < n) {
                total += 8LL * (n - gap) * (n - gap);
            }
        }
        return total;
    };

    // next_permutation visits all orders only when it starts from the ascending one, so the
    // numbers must be filled in sorted.
    std::vector<int> permutation(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) {
        permutation[static_cast<size_t>(i)] = i;
    }
    QList<int> bestSequence;
    long long bestScore = LLONG_MAX;
    do {
        const QList<int> order(permutation.begin(), permutation.end());
        const QList<int> sequence = _joinTransectGroups(groups, order);
        const long long s = score(sequence);
        // Of several orders with the same score the first one is kept, so the same input gives the
        // same flight.
        if (s < bestScore) {
            bestScore = s;
            bestSequence = sequence;
        }
    } while (std::next_permutation(permutation.begin(), permutation.end()));

    for (int i = 1; i < bestSequence.count(); i++) {
        if (std::abs(bestSequence[i] - bestSequence[i - 1]) < n / 2) {
            std::cerr << "too small step detected, this should not happen" << std::endl;
        }
    }

    QList<GeoTransect> reordered;
    for (int index : qAsConst(bestSequence)) {
        reordered.append(transects[index]);
    }
    transects = reordered;
}

// Takes the sign of the cross product of the two directions at the vertex, which assumes a
// clockwise outline. In the square (0,0), (0,10), (10,10), (10,0) the second corner gives -100, so
// it is not concave. A straight corner gives 0 and is not concave either. With the opposite
// winding the answers would be swapped.
bool SurveyComplexItem::_VertexIsConcaveCorner(const QPolygonF& polygon, int vertex)
{
    const int n = polygon.count();
    const QPointF& p = polygon[(vertex + n - 1) % n];
    const QPointF& v = polygon[vertex];
    const QPointF& next = polygon[(vertex + 1) % n];
    return (next.y() - p.y()) * (v.x() - p.x()) - (v.y() - p.y()) * (next.x() - p.x()) > 0;
}

// The answer comes from edge crossings alone: the line between the two vertices must not meet an
// edge that touches neither of them. A vertex itself and its direct neighbours count as not seen,
// since no cut is possible there.
bool SurveyComplexItem::_VertexCanSeeOther(const QPolygonF& polygon, int vertexA, int vertexB)
{
    const int n = polygon.count();
    if (vertexA == vertexB || vertexB == (vertexA + 1) % n || vertexB == (vertexA + n - 1) % n) {
        return false;
    }
    const QLineF sight(polygon[vertexA], polygon[vertexB]);
    const double sightLength = sight.length();
    for (int i = 0; i < n; i++) {
        const int j = (i + 1) % n;
        // Edges that end in one of the two vertices touch the line there anyway and would block
        // each sight.
        if (i == vertexA || i == vertexB || j == vertexA || j == vertexB) {
            continue;
        }
        QPointF point;
        if (sight.intersects(QLineF(polygon[i], polygon[j]), &point) == QLineF::BoundedIntersection) {
            const double distance = QLineF(polygon[vertexA], point).length();
            if (distance < sightLength) {
                qCDebug(SurveyComplexItemLog) << "_VertexCanSeeOther distanceIntersection " << distance;
                return false;
            }
        }
    }
    return true;
}

// Searches on index lists and turns them back into points at the end. It wants the outline open
// and clockwise. False means that the step limit was reached, and parts is then empty; an outline
// with fewer than three points gives true and no parts.
bool SurveyComplexItem::_SplitIntoConvexParts(const QPolygonF& polygon, QList<QPolygonF>& parts)
{
    parts.clear();
    ConvexSplitter splitter(polygon, splitSearchStepLimit);
    ConvexSplitter::Part whole;
    for (int i = 0; i < polygon.count(); i++) {
        whole.append(i);
    }
    QList<ConvexSplitter::Part> indexParts;
    if (!splitter.split(whole, indexParts)) {
        return false;
    }
    for (const ConvexSplitter::Part& indexPart : qAsConst(indexParts)) {
        QPolygonF part;
        for (int index : indexPart) {
            part.append(polygon[index]);
        }
        parts.append(part);
    }
    return true;
}

// ---- Plan file -------------------------------------------------------------------------------

void SurveyComplexItem::_saveSurveyObject(QJsonObject& saveObject)
{
    // The base part goes in first, so a key written below wins if both use the same name.
    _save(saveObject);
    // load() accepts versions up to 5 and refuses others, so raising this number needs the same
    // change there, or the item could not read its own files.
    saveObject[key(kVersion)]               = 5;
    saveObject[key(kType)]                  = key(kComplexItemTypeValue);
    saveObject[key(kComplexItemType)]       = key(jsonComplexItemTypeValue);
    saveObject[key(kAngle)]                 = _gridAngleFact->rawValue().toDouble();
    saveObject[key(kFlyAlternateTransects)] = _flyAlternateTransectsFact->rawValue().toBool();
    saveObject[key(kFlyNthTransects)]       = _flyNthTransectsFact->rawValue().toInt();
    saveObject[key(kSplitConcavePolygons)]  = _splitConcavePolygonsFact->rawValue().toBool();
    saveObject[key(kEntryLocation)]         = _entryLocation;
    saveObject[key(surveySpeedName)]        = _surveySpeedFact->rawValue().toDouble();
    saveObject[key(surveySpeedTypeName)]    = _surveySpeedTypeFact->rawValue().toInt();
    saveObject[key(cameraAngleSetName)]     = _cameraAngleSetFact->rawValue().toBool();
    saveObject[key(cameraAngleName)]        = _cameraAngleFact->rawValue().toDouble();
    _surveyAreaPolygon.saveToJson(saveObject);
}

void SurveyComplexItem::save(QJsonArray& missionItems)
{
    QJsonObject saveObject;
    _saveSurveyObject(saveObject);
    missionItems.append(saveObject);
}

// Stores the complete item, outline included. It is loadPreset that leaves the outline and the
// sequence number as they are.
void SurveyComplexItem::savePreset(const QString& name)
{
    QJsonObject saveObject;
    _saveSurveyObject(saveObject);
    _storePresetObject(name, saveObject);
}

void SurveyComplexItem::loadPreset(const QString& name)
{
    QString errorString;
    const QJsonObject presetObject = _readPresetObject(name);
    // The version is given as 5 and not read from the preset, so the version 5 keys are required.
    // The 0 for the sequence number is not used when loading a preset.
    if (!_loadV4V5(presetObject, 0, errorString, 5, true /* forPresets */)) {
        _showAppMessage(tr("Internal Error: Preset load failed. Name: %1 Error: %2").arg(name, errorString));
    }
    _rebuildTransects();
}

// Versions 4 and 5 keep what was stored with the plan and are not rebuilt; versions 2 and 3 go
// through _loadV3 and get new transects from their settings.
bool SurveyComplexItem::load(const QJsonObject& complexObject, int sequenceNumber, QString& errorString)
{
    if (!JsonHelper::checkKeys(complexObject, { { key(kVersion), QJsonValue::Double, true } }, errorString)) {
        return false;
    }
    const int version = complexObject.value(key(kVersion)).toInt();
    // The second half refuses a version that is not a whole number, such as 4.5, in case the
    // conversion to int let it through.
    if (version < 2 || version > 5 || complexObject.value(key(kVersion)).toDouble() != version) {
        errorString = tr("Survey items do not support version %1").arg(complexObject.value(key(kVersion)).toVariant().toString());
        return false;
    }

    if (version == 4 || version == 5) {
        if (!_loadV4V5(complexObject, sequenceNumber, errorString, version, false /* forPresets */)) {
            return false;
        }
        // No rebuild happens on this path, so the length is added up from the points of the path.
        // With fewer than two points it stays 0.
        _complexDistance = 0;
        for (int i = 1; i < _visualTransectPoints.count(); i++) {
            _complexDistance += _visualTransectPoints[i - 1].value<QGeoCoordinate>().distanceTo(_visualTransectPoints[i].value<QGeoCoordinate>());
        }
        emit complexDistanceChanged();
        // A count already present at this point is kept; only 0 leads to a new one.
        if (_cameraShots == 0) {
            _recalcCameraShots();
        }
        return true;
    }

    QJsonObject v3Object = complexObject;
    // Version 2 put the survey name directly under type. Moving it to complexItemType gives the
    // layout that _loadV3 checks for; the change is made to a copy.
    if (version == 2 && v3Object.value(key(kType)).toString() == key(jsonComplexItemTypeValue)) {
        v3Object[key(kType)]            = key(kComplexItemTypeValue);
        v3Object[key(kComplexItemType)] = key(jsonComplexItemTypeValue);
    }
    if (!_loadV3(v3Object, sequenceNumber, errorString)) {
        return false;
    }
    // Has to follow _loadV3, which clears _ignoreRecalc at its end: before that, the rebuild would
    // return without transects.
    _rebuildTransects();
    return true;
}

// Checks the keys, the item type and the transect step before anything is written, so a file
// refused there leaves the item unchanged. After that come outline, base class values and the
// survey's own settings. When loading a preset, outline and sequence number are left alone.
bool SurveyComplexItem::_loadV4V5(const QJsonObject& complexObject, int sequenceNumber, QString& errorString, int version,
                                  bool forPresets)
{
    QList<JsonHelper::KeyCheck> keys = {
        { key(kType),                   QJsonValue::String, true },
        { key(kComplexItemType),        QJsonValue::String, true },
        { key(kEntryLocation),          QJsonValue::Double, true },
        { key(kAngle),                  QJsonValue::Double, true },
        { key(kFlyAlternateTransects),  QJsonValue::Bool,   false },
        { key(kFlyNthTransects),        QJsonValue::Double, false },
        { key(surveySpeedName),         QJsonValue::Double, false },
        { key(surveySpeedTypeName),     QJsonValue::Double, false },
        { key(cameraAngleSetName),      QJsonValue::Bool,   false },
        { key(cameraAngleName),         QJsonValue::Double, false },
    };
    // Version 4 did not have this key: it is neither required nor read there, and the setting
    // keeps its present value.
    if (version == 5) {
        keys.append({ key(kSplitConcavePolygons), QJsonValue::Bool, true });
    }
    if (!JsonHelper::checkKeys(complexObject, keys, errorString)) {
        return false;
    }

    if (!isComplexItemOfType(complexObject, key(jsonComplexItemTypeValue), errorString)) {
        return false;
    }

    // Every n-th transect is found by trying all n! group orders: only the values the setting
    // allows are taken from a file or preset.
    const double flyNth = complexObject.value(key(kFlyNthTransects)).toDouble(1);
    // A missing key was read as 1 and passes. A value such as 2.5 is refused and not rounded.
    if (flyNth != std::floor(flyNth) || flyNth < 1 || flyNth > maxFlyNthTransects) {
        errorString = tr("%1 must be a whole number from 1 to %2, not %3")
                          .arg(key(kFlyNthTransects)).arg(maxFlyNthTransects)
                          .arg(complexObject.value(key(kFlyNthTransects)).toVariant().toString());
        return false;
    }

    if (!forPresets) {
        // The writes below emit valueChanged, which is connected to a rebuild. Without this flag
        // the first of them would discard the mission items the file brings along. Each way out
        // from here on has to clear it again, or the item would no longer react to changes.
        _ignoreRecalc = true;
        setSequenceNumber(sequenceNumber);
        if (!_surveyAreaPolygon.loadFromJson(complexObject, errorString)) {
            // A failed read may leave some vertices behind, so the outline is emptied.
            _surveyAreaPolygon.clear();
            _ignoreRecalc = false;
            return false;
        }
        // Concave areas are split on the clockwise outline; a file may hold either order.
        _surveyAreaPolygon.verifyClockwiseWinding();
    }

    if (!_load(complexObject, forPresets, errorString)) {
        _ignoreRecalc = false;
        return false;
    }

    _gridAngleFact->setRawValue(complexObject.value(key(kAngle)).toDouble());
    // Keys that are optional in the check above get a fixed default here, not the value the item
    // had before, so loading the same file gives the same settings each time.
    _flyAlternateTransectsFact->setRawValue(complexObject.value(key(kFlyAlternateTransects)).toBool(false));
    _flyNthTransectsFact->setRawValue(static_cast<int>(flyNth));
    _surveySpeedFact->setRawValue(complexObject.value(key(surveySpeedName)).toDouble(5));
    _surveySpeedTypeFact->setRawValue(complexObject.value(key(surveySpeedTypeName)).toInt(0));
    _cameraAngleSetFact->setRawValue(complexObject.value(key(cameraAngleSetName)).toBool(false));
    _cameraAngleFact->setRawValue(complexObject.value(key(cameraAngleName)).toDouble(0));
    if (version == 5) {
        _splitConcavePolygonsFact->setRawValue(complexObject.value(key(kSplitConcavePolygons)).toBool());
    }
    _entryLocation = complexObject.value(key(kEntryLocation)).toInt();
    emit entryLocationChanged();

    // Cleared only after the last setting is written, for the reason given where it is set.
    _ignoreRecalc = false;
    return true;
}

// Reads the older layout, where grid and camera values sit in objects of their own. It only fills
// in the settings: the transects are made by load() afterwards.
bool SurveyComplexItem::_loadV3(const QJsonObject& complexObject, int sequenceNumber, QString& errorString)
{
    const QList<JsonHelper::KeyCheck> keys = {
        { key(kType),                           QJsonValue::String, true },
        { key(kComplexItemType),                QJsonValue::String, true },
        { key(kPolygon),                        QJsonValue::Array,  true },
        { key(kV3Grid),                         QJsonValue::Object, true },
        { key(kV3Camera),                       QJsonValue::Object, false },
        { key(kV3CameraTriggerDistance),        QJsonValue::Double, true },
        { key(kV3ManualGrid),                   QJsonValue::Bool,   true },
        { key(kV3FixedValueIsAltitude),         QJsonValue::Bool,   true },
        { key(kV3HoverAndCapture),              QJsonValue::Bool,   false },
        { key(kV3Refly90Degrees),               QJsonValue::Bool,   false },
        { key(kV3CameraTriggerInTurnaround),    QJsonValue::Bool,   false },
    };
    if (!JsonHelper::checkKeys(complexObject, keys, errorString)) {
        return false;
    }
    if (!isComplexItemOfType(complexObject, key(jsonComplexItemTypeValue), errorString)) {
        return false;
    }

    _ignoreRecalc = true;
    // From here on each failure returns through this lambda, so that _ignoreRecalc does not stay
    // set after a refused file.
    auto fail = [this]() {
        _ignoreRecalc = false;
        return false;
    };
    setSequenceNumber(sequenceNumber);

    _hoverAndCaptureFact->setRawValue(complexObject.value(key(kV3HoverAndCapture)).toBool(false));
    _refly90DegreesFact->setRawValue(complexObject.value(key(kV3Refly90Degrees)).toBool(false));
    _cameraTriggerInTurnAroundFact->setRawValue(complexObject.value(key(kV3CameraTriggerInTurnaround)).toBool(true));
    _cameraCalc.valueSetIsDistance()->setRawValue(complexObject.value(key(kV3FixedValueIsAltitude)).toBool(true));
    _cameraCalc.setDistanceMode(complexObject.value(key(kV3RelativeAltitude)).toBool(true)
                                    ? TarvelinQmlGlobal::AltitudeModeRelative : TarvelinQmlGlobal::AltitudeModeAbsolute);
    const bool manualGrid = complexObject.value(key(kV3ManualGrid)).toBool(true);

    const QJsonObject gridObject = complexObject.value(key(kV3Grid)).toObject();
    const QList<JsonHelper::KeyCheck> gridKeys = {
        { key(kV3Altitude),             QJsonValue::Double, true },
        { key(kV3RelativeAltitude),     QJsonValue::Bool,   true },
        { key(kAngle),                  QJsonValue::Double, true },
        { key(kV3Spacing),              QJsonValue::Double, true },
        { key(kEntryLocation),          QJsonValue::Double, false },
        { key(kV3TurnAroundDistance),   QJsonValue::Double, true },
    };
    if (!JsonHelper::checkKeys(gridObject, gridKeys, errorString)) {
        return fail();
    }
    _gridAngleFact->setRawValue(gridObject.value(key(kAngle)).toDouble());
    _turnAroundDistanceFact->setRawValue(gridObject.value(key(kV3TurnAroundDistance)).toDouble());
    // A grid without an entry location gets 1, which starts from the last line, and not 0.
    _entryLocation = gridObject.value(key(kEntryLocation)).toInt(1);
    emit entryLocationChanged();
    _cameraCalc.distanceToSurface()->setRawValue(gridObject.value(key(kV3Altitude)).toDouble());
    _cameraCalc.adjustedFootprintSide()->setRawValue(gridObject.value(key(kV3Spacing)).toDouble());
    _cameraCalc.adjustedFootprintFrontal()->setRawValue(complexObject.value(key(kV3CameraTriggerDistance)).toDouble());

    if (manualGrid) {
        _cameraCalc.setCameraBrand(key(CameraCalc::manualCameraName));
    } else {
        // The key check above treats the camera as optional, because a manual grid does without
        // it. Only here is it known to be needed, so its absence is reported here.
        if (!complexObject.contains(key(kV3Camera))) {
            errorString = tr("%1 but %2 object is missing").arg(QStringLiteral("manualGrid = false"), key(kV3Camera));
            return fail();
        }
        QJsonObject cameraObject = complexObject.value(key(kV3Camera)).toObject();
        // Renamed before the key check, which asks for the newer spelling only. If both are
        // present, the value under the old name is the one used.
        if (cameraObject.contains(key(kV3OldSideOverlap))) {
            cameraObject[key(kV3SideOverlap)] = cameraObject.value(key(kV3OldSideOverlap));
            cameraObject.remove(key(kV3OldSideOverlap));
        }
        const QList<JsonHelper::KeyCheck> cameraKeys = {
            { key(kV3GroundResolution),     QJsonValue::Double, true },
            { key(kV3FrontalOverlap),       QJsonValue::Double, true },
            { key(kV3SideOverlap),          QJsonValue::Double, true },
            { key(kV3SensorWidth),          QJsonValue::Double, true },
            { key(kV3SensorHeight),         QJsonValue::Double, true },
            { key(kV3ResolutionWidth),      QJsonValue::Double, true },
            { key(kV3ResolutionHeight),     QJsonValue::Double, true },
            { key(kV3FocalLength),          QJsonValue::Double, true },
            { key(kV3Name),                 QJsonValue::String, true },
            { key(kV3Landscape),            QJsonValue::Bool,   true },
            { key(kV3MinTriggerInterval),   QJsonValue::Double, false },
        };
        if (!JsonHelper::checkKeys(cameraObject, cameraKeys, errorString)) {
            return fail();
        }
        _cameraCalc.landscape()->setRawValue(cameraObject.value(key(kV3Landscape)).toBool(true));
        _cameraCalc.frontalOverlap()->setRawValue(cameraObject.value(key(kV3FrontalOverlap)).toInt());
        _cameraCalc.sideOverlap()->setRawValue(cameraObject.value(key(kV3SideOverlap)).toInt());
        _cameraCalc.sensorWidth()->setRawValue(cameraObject.value(key(kV3SensorWidth)).toDouble());
        _cameraCalc.sensorHeight()->setRawValue(cameraObject.value(key(kV3SensorHeight)).toDouble());
        _cameraCalc.focalLength()->setRawValue(cameraObject.value(key(kV3FocalLength)).toDouble());
        _cameraCalc.imageWidth()->setRawValue(cameraObject.value(key(kV3ResolutionWidth)).toInt());
        _cameraCalc.imageHeight()->setRawValue(cameraObject.value(key(kV3ResolutionHeight)).toInt());
        _cameraCalc.minTriggerInterval()->setRawValue(cameraObject.value(key(kV3MinTriggerInterval)).toDouble(0));
        _cameraCalc.imageDensity()->setRawValue(cameraObject.value(key(kV3GroundResolution)).toDouble());
        _cameraCalc.fixedOrientation()->setRawValue(false);

        const QString storedName = cameraObject.value(key(kV3Name)).toString();
        // Name and brand or model are set in two steps and do not match in between, so
        // recalculation is held off until both are in place. It has to be released again right
        // after.
        _cameraCalc._setRecalcSuspended(true);
        _cameraCalc.cameraName()->setRawValue(storedName);
        _cameraCalc._setBrandModelFromCameraName(_cameraCalc._validCameraName(storedName));
        _cameraCalc._setRecalcSuspended(false);
    }

    if (!_surveyAreaPolygon.loadFromJson(complexObject, errorString)) {
        _surveyAreaPolygon.clear();
        return fail();
    }
    // The concave corner test depends on a clockwise outline, and a file may hold either order.
    _surveyAreaPolygon.verifyClockwiseWinding();
    _ignoreRecalc = false;
    return true;
}
