/*
 * Turns a list of transects into a flight path and then into MAVLink mission items. A change of
 * setting, area or speed leads to _rebuildTransects, which has _rebuildTransectsPhase1 refill
 * _transects and derives _rgFlightPathCoordInfo from them, directly or once terrain heights
 * arrive. From that path appendMissionItems generates the items and lastSequenceNumber counts
 * them, so the two must agree branch for branch. A loaded plan can instead carry its stored items
 * in _loadedMissionItems; while that list is not empty they replace generation, counting and the
 * altitude sources. Terrain answers come asynchronously and are matched to the current query and
 * leg count before use.
 */
#include "TransectStyleComplexItem.h"

#include "FactMetaData.h"
#include "FirmwarePlugin.h"
#include "JsonHelper.h"
#include "KMLPlanDocument.h"
#include "MissionCommandTree.h"
#include "MissionCommandUIInfo.h"
#include "MissionController.h"
#include "PlanMasterController.h"
#include "Vehicle.h"
#include "VyrApplication.h"
#include "VyrMAVLink.h"
#include "VyrMath.h"
#include "VyrToolbox.h"

#include <QJsonArray>
#include <QMetaEnum>

#include <cmath>

VYR_LOGGING_CATEGORY(TransectStyleComplexItemLog, "TransectStyleComplexItemLog")

namespace {
const char* const kVersion                  = "version";
const char* const kCameraShots              = "CameraShots";
const char* const kCameraCalc               = "CameraCalc";
const char* const kVisualTransectPoints     = "VisualTransectPoints";
const char* const kItems                    = "Items";
const char* const kFollowTerrain            = "FollowTerrain";
const char* const kTerrainFlightSpeed       = "TerrainFlightSpeed";

// Seconds a waypoint holds while its picture is taken. The value is written on generation and
// compared with == in _loadedItemsAreGeneratorForms. That works because 4 is exact in both float
// and double; a value such as 4.1f would no longer equal a 4.1 read back from JSON.
constexpr float kHoverAndCaptureHold = 4.0f;

QString key(const char* name) { return QString::fromLatin1(name); }

// Names a distance mode for log lines. valueToKey returns null for a number the enum does not
// list, and the fallback keeps that null from reaching the log stream.
const char* modeName(int mode)
{
    const char* name = QMetaEnum::fromType<TarvelinQmlGlobal::AltMode>().valueToKey(mode);
    return name ? name : "unknown";
}
} // namespace

// Metadata is read from the resource file on first use and then shared by every instance. It has
// no parent object, so it does not go away with the item that happened to ask first.
QMap<QString, FactMetaData*>& TransectStyleComplexItem::_transectMetaDataMap()
{
    static QMap<QString, FactMetaData*> map =
        FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/TransectStyle.SettingsGroup.json"), nullptr);
    return map;
}

// Creates one setting, owned by this item, from the shared metadata. The name has to be a key of
// the JSON resource: for an unknown name value() yields null, which the assertion catches in
// builds that have assertions on.
SettingsFact* TransectStyleComplexItem::_newSettingsFact(const QString& settingsGroup, const char* name)
{
    FactMetaData* metaData = _transectMetaDataMap().value(key(name));
    Q_ASSERT(metaData);
    return new SettingsFact(settingsGroup, metaData, this);
}

// The settings facts are created in the initializer list because the body connects to them
// straight away. The turnaround distance is one fact with two possible names: a multirotor uses
// its own key, the other vehicle classes share the second one. The class is read once here, so the
// choice stays for the life of the item.
TransectStyleComplexItem::TransectStyleComplexItem(PlanMasterController* masterController, bool flyView,
                                                   const QString& settingsGroup)
    : ComplexMissionItem(masterController, flyView)
    , _surveyAreaPolygon(this)
    , _cameraCalc(masterController, settingsGroup)
    , _terrainQueryTimer(this)
    , _turnAroundDistanceFact           (_newSettingsFact(settingsGroup,
        VyrMAVLink::vehicleClass(static_cast<MAV_TYPE>(masterController->controllerVehicle()->vehicleType())) == VyrMAVLink::MultiRotor
            ? turnAroundDistanceMultiRotorName : turnAroundDistanceName))
    , _cameraTriggerInTurnAroundFact    (_newSettingsFact(settingsGroup, cameraTriggerInTurnAroundName))
    , _hoverAndCaptureFact              (_newSettingsFact(settingsGroup, hoverAndCaptureName))
    , _refly90DegreesFact               (_newSettingsFact(settingsGroup, refly90DegreesName))
    , _terrainAdjustToleranceFact       (_newSettingsFact(settingsGroup, terrainAdjustToleranceName))
    , _terrainAdjustMaxClimbRateFact    (_newSettingsFact(settingsGroup, terrainAdjustMaxClimbRateName))
    , _terrainAdjustMaxDescentRateFact  (_newSettingsFact(settingsGroup, terrainAdjustMaxDescentRateName))
{
    // The one-second single-shot timer gathers a burst of edits into one terrain request.
    // _rebuildTransects stops it and starts it again, so dragging a vertex through twenty
    // positions within a second leads to one query, for the last position.
    _terrainQueryTimer.setInterval(1000);
    _terrainQueryTimer.setSingleShot(true);
    connect(&_terrainQueryTimer, &ProtocolTimer::timeout, this, &TransectStyleComplexItem::_reallyQueryTransectsPathHeightInfo);

    // Rebuild triggers.
    for (Fact* fact : { static_cast<Fact*>(_turnAroundDistanceFact), static_cast<Fact*>(_hoverAndCaptureFact),
                        static_cast<Fact*>(_refly90DegreesFact), static_cast<Fact*>(_terrainAdjustMaxClimbRateFact),
                        static_cast<Fact*>(_terrainAdjustMaxDescentRateFact), static_cast<Fact*>(_terrainAdjustToleranceFact),
                        static_cast<Fact*>(_cameraTriggerInTurnAroundFact), _cameraCalc.adjustedFootprintSide(),
                        _cameraCalc.adjustedFootprintFrontal() }) {
        // Each of these facts changes the geometry or the flown heights. The rebuild runs
        // synchronously inside the setter, so code that sets several in a row gets several
        // rebuilds unless _ignoreRecalc is held.
        connect(fact, &Fact::valueChanged, this, &TransectStyleComplexItem::_rebuildTransects);
    }
    connect(_cameraCalc.distanceToSurface(), &Fact::rawValueChanged, this, &TransectStyleComplexItem::_rebuildTransects);
    connect(&_cameraCalc, &CameraCalc::distanceModeChanged, this, &TransectStyleComplexItem::_rebuildTransects);
    connect(&_surveyAreaPolygon, &VyrMapPolygon::pathChanged, this, &TransectStyleComplexItem::_rebuildTransects);

    for (Fact* fact : { static_cast<Fact*>(_turnAroundDistanceFact), static_cast<Fact*>(_hoverAndCaptureFact),
                        static_cast<Fact*>(_refly90DegreesFact) }) {
        connect(fact, &Fact::valueChanged, this, &TransectStyleComplexItem::complexDistanceChanged);
        connect(fact, &Fact::valueChanged, this, &TransectStyleComplexItem::greatestDistanceToChanged);
    }
    connect(&_surveyAreaPolygon, &VyrMapPolygon::pathChanged, this, &TransectStyleComplexItem::complexDistanceChanged);
    connect(&_surveyAreaPolygon, &VyrMapPolygon::pathChanged, this, &TransectStyleComplexItem::greatestDistanceToChanged);
    // The visual points are what greatestDistanceTo measures and what _complexDistance is summed
    // from, so a change in them is passed on as a change of both distances.
    connect(this, &TransectStyleComplexItem::visualTransectPointsChanged, this, &TransectStyleComplexItem::complexDistanceChanged);
    connect(this, &TransectStyleComplexItem::visualTransectPointsChanged, this, &TransectStyleComplexItem::greatestDistanceToChanged);

    for (Fact* fact : { static_cast<Fact*>(_turnAroundDistanceFact), static_cast<Fact*>(_cameraTriggerInTurnAroundFact),
                        static_cast<Fact*>(_hoverAndCaptureFact), static_cast<Fact*>(_refly90DegreesFact),
                        static_cast<Fact*>(_terrainAdjustToleranceFact), static_cast<Fact*>(_terrainAdjustMaxClimbRateFact),
                        static_cast<Fact*>(_terrainAdjustMaxDescentRateFact) }) {
        connect(fact, &Fact::valueChanged, this, &TransectStyleComplexItem::_setDirty);
    }
    connect(&_surveyAreaPolygon, &VyrMapPolygon::pathChanged,  this, &TransectStyleComplexItem::_setDirty);
    // The polygon and the camera settings keep their own dirty flags. They are wired through
    // _setIfDirty so that a child becoming clean does not clean this item, which may have other
    // unsaved changes.
    connect(&_surveyAreaPolygon, &VyrMapPolygon::dirtyChanged, this, &TransectStyleComplexItem::_setIfDirty);
    connect(&_cameraCalc,        &CameraSpec::dirtyChanged,    this, &TransectStyleComplexItem::_setIfDirty);

    connect(&_surveyAreaPolygon, &VyrMapPolygon::pathChanged, this, &TransectStyleComplexItem::coveredAreaChanged);

    // The surface distance and its mode determine the altitudes above sea level that are computed
    // on request, so the dependent properties have to be announced here; none of them has a stored
    // value that would signal by itself.
    connect(_cameraCalc.distanceToSurface(), &Fact::rawValueChanged, this, &TransectStyleComplexItem::_amslEntryAltChanged);
    connect(_cameraCalc.distanceToSurface(), &Fact::rawValueChanged, this, &TransectStyleComplexItem::_amslExitAltChanged);
    connect(_cameraCalc.distanceToSurface(), &Fact::rawValueChanged, this, &TransectStyleComplexItem::minAMSLAltitudeChanged);
    connect(_cameraCalc.distanceToSurface(), &Fact::rawValueChanged, this, &TransectStyleComplexItem::maxAMSLAltitudeChanged);
    connect(&_cameraCalc, &CameraCalc::distanceModeChanged, this, &TransectStyleComplexItem::_amslEntryAltChanged);
    connect(&_cameraCalc, &CameraCalc::distanceModeChanged, this, &TransectStyleComplexItem::_amslExitAltChanged);
    connect(&_cameraCalc, &CameraCalc::distanceModeChanged, this, &TransectStyleComplexItem::minAMSLAltitudeChanged);
    connect(&_cameraCalc, &CameraCalc::distanceModeChanged, this, &TransectStyleComplexItem::maxAMSLAltitudeChanged);
    connect(&_cameraCalc, &CameraCalc::distanceModeChanged, this, &TransectStyleComplexItem::_updateFlightPathSegmentsSignal);
    connect(&_cameraCalc, &CameraCalc::distanceModeChanged, this, &TransectStyleComplexItem::_distanceModeChanged);
    connect(&_cameraCalc, &CameraCalc::distanceModeChanged, _missionController, &MissionController::recalcTerrainProfile);

    connect(_hoverAndCaptureFact, &Fact::rawValueChanged, this, &TransectStyleComplexItem::_handleHoverAndCaptureEnabled);

    connect(this, &VisualMissionItem::wizardModeChanged, this, &VisualMissionItem::readyForSaveStateChanged);
    connect(&_surveyAreaPolygon, &VyrMapPolygon::isValidChanged, this, &VisualMissionItem::readyForSaveStateChanged);

    // Segment updates go through a queued signal, and the signal is registered as compressed. A
    // rebuild emits it while state is still being settled, and the segments are then built from
    // the event loop, after the emitting method has finished. For this reason the slot is not
    // called directly.
    connect(this, &TransectStyleComplexItem::_updateFlightPathSegmentsSignal,
            this, &TransectStyleComplexItem::_updateFlightPathSegmentsDontCallDirectly, Qt::QueuedConnection);
    if (VyrApplication* app = VyrApplication::instance()) {
        app->registerCompressedSignal(QMetaMethod::fromSignal(&TransectStyleComplexItem::_updateFlightPathSegmentsSignal));
    }

    // The setup above does not count as an edit. This comes last, so that anything marked dirty
    // during construction is cleared as well.
    setDirty(false);
}

TransectStyleComplexItem::~TransectStyleComplexItem()
{
    // Cuts the connections to queries still under way. They are not children of this item and may
    // be answered after it is gone.
    _abandonTerrainQueries();
}

int TransectStyleComplexItem::_vehicleClass() const
{
    return VyrMAVLink::vehicleClass(static_cast<MAV_TYPE>(_controllerVehicle->vehicleType()));
}

bool TransectStyleComplexItem::hoverAndCaptureAllowed() const
{
    const int vehicleClass = _vehicleClass();
    return vehicleClass == VyrMAVLink::MultiRotor || vehicleClass == VyrMAVLink::VTOL;
}

double TransectStyleComplexItem::coveredArea() const
{
    return _surveyAreaPolygon.area();
}

// Returns true when the distance mode is one the altitude code cannot work with, and logs who
// asked. Mixed and None are the two ends of the usable range: both are refused, as is a number
// below the first or above the second, such as one from a corrupt cast. Callers treat true as a
// signal to leave their results empty or NaN.
bool TransectStyleComplexItem::_invalidMode(const char* operation, const char* text) const
{
    const int mode = _cameraCalc.distanceMode();
    if (mode == TarvelinQmlGlobal::AltitudeModeMixed || mode == TarvelinQmlGlobal::AltitudeModeNone
        || mode < TarvelinQmlGlobal::AltitudeModeMixed || mode > TarvelinQmlGlobal::AltitudeModeNone) {
        qCWarning(TransectStyleComplexItemLog) << "Internal Error:" << operation << "-" << text << modeName(mode);
        return true;
    }
    return false;
}

void TransectStyleComplexItem::_setDirty()
{
    setDirty(true);
}

void TransectStyleComplexItem::_setIfDirty(bool dirty)
{
    if (dirty) {
        setDirty(true);
    }
}

// Cleaning is passed down to the polygon and the camera settings, while becoming dirty is not. The
// children are cleaned even when this item is already clean, so the call cannot leave a child
// dirty under a clean parent. The signal goes out only on a real change.
void TransectStyleComplexItem::setDirty(bool dirty)
{
    if (!dirty) {
        _surveyAreaPolygon.setDirty(false);
        _cameraCalc.setDirty(false);
    }
    if (_dirty != dirty) {
        _dirty = dirty;
        emit dirtyChanged(_dirty);
    }
}

// The last number is derived from the first, so moving the start also moves the end. Both are
// announced, since the items that follow are numbered from the last one.
void TransectStyleComplexItem::setSequenceNumber(int sequenceNumber)
{
    if (_sequenceNumber != sequenceNumber) {
        _sequenceNumber = sequenceNumber;
        emit sequenceNumberChanged(sequenceNumber);
        emit lastSequenceNumberChanged(lastSequenceNumber());
    }
}

void TransectStyleComplexItem::_updateCoordinateAltitudes()
{
    emit coordinateChanged(coordinate());
    emit exitCoordinateChanged(exitCoordinate());
}

void TransectStyleComplexItem::applyNewAltitude(double newAltitude)
{
    _cameraCalc.valueSetIsDistance()->setRawValue(true);
    _cameraCalc.distanceToSurface()->setRawValue(newAltitude);
}

// Checks the transect points, not the area's vertices. Without any points the result is 0, not
// NaN.
double TransectStyleComplexItem::greatestDistanceTo(const QGeoCoordinate& other) const
{
    double greatest = 0;
    for (const QVariant& point : _visualTransectPoints) {
        greatest = qMax(greatest, point.value<QGeoCoordinate>().distanceTo(other));
    }
    return greatest;
}

// The flight speed matters here because _adjustForMaxRates turns a climb rate into an altitude
// step over time. The rebuild is skipped when the speed is practically the same; otherwise each
// pass of the mission status through the plan would rebuild the transects and discard their
// terrain heights.
void TransectStyleComplexItem::setMissionFlightStatus(MissionController::MissionFlightStatus_t& missionFlightStatus)
{
    ComplexMissionItem::setMissionFlightStatus(missionFlightStatus);
    if (!fuzzyCompare(_vehicleSpeed, missionFlightStatus.vehicleSpeed)) {
        _vehicleSpeed = missionFlightStatus.vehicleSpeed;
        _rebuildTransects();
        emit timeBetweenShotsChanged();
    }
}

// Hover and capture takes its pictures at stopped points, so it excludes distance triggering in
// the turnarounds. Switching it on clears the other setting; switching it off restores nothing.
void TransectStyleComplexItem::_handleHoverAndCaptureEnabled(QVariant enabled)
{
    if (enabled.toBool() && _cameraTriggerInTurnAroundFact->rawValue().toBool()) {
        _cameraTriggerInTurnAroundFact->setRawValue(false);
    }
}

// Heights calculated over the terrain do not combine with the second pass at 90 degrees or with
// hover and capture, so entering that mode switches both off. Each fact that really changes starts
// another rebuild through its own connection. Leaving the mode does not switch them back on.
void TransectStyleComplexItem::_distanceModeChanged(int distanceMode)
{
    if (distanceMode == TarvelinQmlGlobal::AltitudeModeCalcAboveTerrain) {
        _refly90DegreesFact->setRawValue(false);
        _hoverAndCaptureFact->setRawValue(false);
    }
}

// The area is drawn in its warning colour as long as at least one segment hits the terrain. The
// count is read after the base class has handled the change.
void TransectStyleComplexItem::_segmentTerrainCollisionChanged(bool terrainCollision)
{
    ComplexMissionItem::_segmentTerrainCollisionChanged(terrainCollision);
    _surveyAreaPolygon.setShowAltColor(_collidingSegmentCount != 0);
}

VisualMissionItem::ReadyForSaveState TransectStyleComplexItem::readyForSaveState() const
{
    return _readyForSave(nullptr);
}

QString TransectStyleComplexItem::readyForSaveReason() const
{
    QString reason;
    _readyForSave(&reason);
    return reason;
}

// Decides both the state and its explanation, so the two cannot drift apart. With a null reason
// only the state is wanted. On ReadyForSave the text is left untouched, which for
// readyForSaveReason means empty. The checks run from the basic to the specific, and the first
// that fails gives the message.
VisualMissionItem::ReadyForSaveState TransectStyleComplexItem::_readyForSave(QString* reason) const
{
    auto notReady = [reason](ReadyForSaveState state, const QString& text) {
        if (reason) {
            *reason = text;
        }
        return state;
    };
    if (_wizardMode) {
        return notReady(NotReadyForSaveData, tr("The pattern is not set up yet."));
    }
    if (_surveyAreaPolygon.count() < 3) {
        return notReady(NotReadyForSaveData, tr("The area needs at least 3 vertices."));
    }
    for (const QGeoCoordinate& vertex : _surveyAreaPolygon.coordinateList()) {
        if (!vertex.isValid()) {
            return notReady(NotReadyForSaveData, tr("The area has a vertex without a position."));
        }
    }
    // Stored items are sent as they stand, so neither terrain heights nor a generated path is
    // needed for them. This must come before the two checks below: after a load _rgPathHeightInfo
    // and _rgFlightPathCoordInfo may well be empty, and a complete plan would be reported as not
    // ready.
    if (!_loadedMissionItems.isEmpty()) {
        return ReadyForSave;
    }
    // This is the one mode whose waypoints need the heights before they can exist. In the terrain
    // frame the vehicle itself holds the distance, so a missing answer does not hold up saving
    // there.
    if (_cameraCalc.distanceMode() == TarvelinQmlGlobal::AltitudeModeCalcAboveTerrain) {
        if (_rgPathHeightInfo.isEmpty()) {
            return notReady(NotReadyForSaveTerrain, _terrainQueryFailed
                ? tr("No terrain heights could be had for the pattern; change it to ask again.")
                : tr("The pattern waits for terrain heights."));
        }
    }
    // An item that would send no waypoint would silently leave the pattern out of the mission.
    if (_rgFlightPathCoordInfo.isEmpty()) {
        return notReady(NotReadyForSaveData, _transects.isEmpty()
            ? tr("The area yields no flight lines: check its shape, the spacing and the angle.")
            : tr("The pattern has no flight path over the terrain."));
    }
    return ReadyForSave;
}

// Tells whether a command's position lies on the flown path. A standalone coordinate, one that is
// specified but not flown through, does not count, and neither does a command the tree has no
// entry for. Without a command tree the answer falls back to the two commands this class itself
// writes with a position.
bool TransectStyleComplexItem::_flownCoordinateCommand(int command) const
{
    MissionCommandTree* tree = _toolbox ? _toolbox->missionCommandTree() : nullptr;
    if (!tree) {
        return command == MAV_CMD_NAV_WAYPOINT || command == MAV_CMD_CONDITION_GATE;
    }
    const MissionCommandUIInfo* uiInfo = tree->getUIInfo(_controllerVehicle, VyrMAVLink::Generic, command);
    return uiInfo && uiInfo->specifiesCoordinate() && !uiInfo->isStandaloneCoordinate();
}

// ---- Altitudes -----------------------------------------------------------------------------

double TransectStyleComplexItem::amslEntryAlt() const
{
    // Altitude above sea level at the start of the pattern. In relative mode it is the home
    // altitude plus the distance: home at 480 and a distance of 50 give 530. In absolute mode the
    // distance is already the answer. The terrain modes need a point of the path or a stored item,
    // and NaN means the height is not known yet.
    if (_invalidMode("amslEntryAlt", "invalid _cameraCalc.distanceMode()")) {
        return qQNaN();
    }
    const double distance = _cameraCalc.distanceToSurface()->rawValue().toDouble();
    switch (_cameraCalc.distanceMode()) {
    case TarvelinQmlGlobal::AltitudeModeRelative: {
        const QGeoCoordinate home = _missionController->plannedHomePosition();
        return home.isValid() ? home.altitude() + distance : qQNaN();
    }
    case TarvelinQmlGlobal::AltitudeModeAbsolute:
        return distance;
    default:
        break;
    }
    // For a generated pattern the altitude was put into the path point when the terrain heights
    // arrived. In the terrain frame it is NaN until then, and the caller gets that NaN.
    if (_loadedMissionItems.isEmpty()) {
        return _rgFlightPathCoordInfo.isEmpty() ? qQNaN() : _rgFlightPathCoordInfo.first().coordinate.altitude();
    }
    for (const MissionItem* item : _loadedMissionItems) {
        if (_flownCoordinateCommand(item->command())) {
            // Items for calculated heights are stored in the global frame, so param7 is already
            // above sea level and needs no terrain height added.
            if (_cameraCalc.distanceMode() == TarvelinQmlGlobal::AltitudeModeCalcAboveTerrain) {
                return item->param7();
            }
            if (_rgPathHeightInfo.isEmpty() || _rgPathHeightInfo.first().heights.isEmpty()) {
                return qQNaN();
            }
            return item->param7() + _rgPathHeightInfo.first().heights.first();
        }
    }
    return qQNaN();
}

double TransectStyleComplexItem::amslExitAlt() const
{
    if (_invalidMode("amslExitAlt", "invalid _cameraCalc.distanceMode()")) {
        return qQNaN();
    }
    const int mode = _cameraCalc.distanceMode();
    // In these two modes the pattern is flown level, so entry and exit altitudes are the same.
    if (mode == TarvelinQmlGlobal::AltitudeModeRelative || mode == TarvelinQmlGlobal::AltitudeModeAbsolute) {
        return amslEntryAlt();
    }
    if (_loadedMissionItems.isEmpty()) {
        return _rgFlightPathCoordInfo.isEmpty() ? qQNaN() : _rgFlightPathCoordInfo.last().coordinate.altitude();
    }
    // Searches from the back, because the stored list normally ends with commands that have no
    // position, such as stopping the camera trigger or restoring the speed.
    for (int i = _loadedMissionItems.count() - 1; i >= 0; i--) {
        const MissionItem* item = _loadedMissionItems[i];
        if (_flownCoordinateCommand(item->command())) {
            if (mode == TarvelinQmlGlobal::AltitudeModeCalcAboveTerrain) {
                return item->param7();
            }
            if (_rgPathHeightInfo.isEmpty() || _rgPathHeightInfo.last().heights.isEmpty()) {
                return qQNaN();
            }
            return item->param7() + _rgPathHeightInfo.last().heights.last();
        }
    }
    return qQNaN();
}

// In calculated mode the limits come from the path or, after a load, from the stored items, and
// stay NaN until one of these is there. In relative mode an unset home has a NaN altitude, which
// carries through the sum and marks the result as unknown.
double TransectStyleComplexItem::minAMSLAltitude() const
{
    if (_cameraCalc.distanceMode() == TarvelinQmlGlobal::AltitudeModeCalcAboveTerrain) {
        return _minAMSLAltitude;
    }
    double altitude = _cameraCalc.distanceToSurface()->rawValue().toDouble();
    if (_cameraCalc.distanceMode() == TarvelinQmlGlobal::AltitudeModeRelative) {
        altitude += _missionController->plannedHomePosition().altitude();
    }
    return altitude;
}

double TransectStyleComplexItem::maxAMSLAltitude() const
{
    if (_cameraCalc.distanceMode() == TarvelinQmlGlobal::AltitudeModeCalcAboveTerrain) {
        return _maxAMSLAltitude;
    }
    return minAMSLAltitude();
}

// ---- Rebuild -------------------------------------------------------------------------------

void TransectStyleComplexItem::_discardLoadedMissionItems()
{
    // The stored items are children of one holder object, so a single deferred delete frees them
    // together. The list is cleared at once: from here on its emptiness means that items are
    // generated again, and no pointer to an item due for deletion stays in it.
    if (_loadedMissionItemsParent) {
        _loadedMissionItemsParent->deleteLater();
        _loadedMissionItemsParent = nullptr;
    }
    _loadedMissionItems.clear();
}

// Strings the transects together in flight order. Neighbours in the result form the legs sent to
// the terrain query, including the connecting leg between two transects. Three transects of 4
// points give 12 points and 11 legs: 3 inside each transect and 2 between them.
QList<QGeoCoordinate> TransectStyleComplexItem::_flattenedTransectPoints() const
{
    QList<QGeoCoordinate> points;
    for (const QList<TransectPoint_t>& transect : _transects) {
        for (const TransectPoint_t& point : transect) {
            points.append(point.coordinate);
        }
    }
    return points;
}

void TransectStyleComplexItem::_rebuildTransects()
{
    // Held while several settings are changed together. Returning before anything is cleared means
    // the present transects and path stay whole until a later rebuild.
    if (_ignoreRecalc) {
        return;
    }

    // Answers to queries for the transects being replaced are of no use any more.
    _abandonTerrainQueries();
    _terrainQueryTimer.stop();

    // Everything derived from the old transects is dropped before Phase1 fills _transects again.
    // The later steps read _transects, so Phase1 has to run before the mode is handled.
    _transects.clear();
    _rgPathHeightInfo.clear();
    _rgFlightPathCoordInfo.clear();
    _rebuildTransectsPhase1();
    _minAMSLAltitude = qQNaN();
    _maxAMSLAltitude = qQNaN();

    // With an unusable mode the method stops here, with the flight path empty and the altitude
    // limits NaN. _readyForSave then reports the pattern as not ready unless stored items stand
    // in.
    if (_invalidMode("_rebuildTransects", "invalid _cameraCalc.distanceMode()")) {
        return;
    }
    _terrainQueryFailed = false;
    switch (_cameraCalc.distanceMode()) {
    case TarvelinQmlGlobal::AltitudeModeRelative:
    case TarvelinQmlGlobal::AltitudeModeAbsolute:
        _buildFlightPathFromTransects();
        emit readyForSaveStateChanged();
        break;
    case TarvelinQmlGlobal::AltitudeModeTerrainFrame:
        // The vehicle follows the terrain itself: the waypoints need no heights. The heights
        // asked for afterwards only place the drawn path above the ground.
        _buildFlightPathFromTransects();
        emit readyForSaveStateChanged();
        if (!_transects.isEmpty()) {
            _terrainQueryTimer.start();
        }
        break;
    default:
        // Calculated heights come this way. No flight path can be built yet, so
        // _rgFlightPathCoordInfo stays empty until _polyPathTerrainData delivers, and the item
        // reports that it waits for terrain.
        _rgPathHeightInfo.clear();
        emit readyForSaveStateChanged();
        if (!_transects.isEmpty()) {
            _terrainQueryTimer.start();
        }
        break;
    }

    // Visual points: every transect point in flight order.
    _visualTransectPoints.clear();
    // The visual points come from the transects, not from the flight path. The pattern can
    // therefore be shown on the map while the terrain heights are still on their way.
    for (const QList<TransectPoint_t>& transect : qAsConst(_transects)) {
        for (const TransectPoint_t& point : transect) {
            _visualTransectPoints.append(QVariant::fromValue(point.coordinate));
        }
    }

    // Bounding cube of the visual points.
    if (_visualTransectPoints.isEmpty()) {
        setBoundingCube(VyrGeoBoundingCube());
    } else {
        // Each limit starts at the opposite extreme, so the first point replaces all four. With
        // points at latitudes 47.1 and 47.3, north goes from -90 to 47.1 to 47.3 and south from 90
        // to 47.1, where it stays.
        double north = -90, south = 90, east = -180, west = 180;
        for (const QVariant& var : qAsConst(_visualTransectPoints)) {
            const QGeoCoordinate c = var.value<QGeoCoordinate>();
            north = qMax(north, c.latitude());
            south = qMin(south, c.latitude());
            east  = qMax(east,  c.longitude());
            west  = qMin(west,  c.longitude());
        }
        const double altitude = _cameraCalc.distanceToSurface()->rawValue().toDouble();
        setBoundingCube(VyrGeoBoundingCube(QGeoCoordinate(north, west, altitude), QGeoCoordinate(south, east, altitude)));
    }
    emit visualTransectPointsChanged();

    _coordinate     = _visualTransectPoints.isEmpty() ? QGeoCoordinate() : _visualTransectPoints.first().value<QGeoCoordinate>();
    _exitCoordinate = _visualTransectPoints.isEmpty() ? QGeoCoordinate() : _visualTransectPoints.last().value<QGeoCoordinate>();
    emit coordinateChanged(_coordinate);
    emit exitCoordinateChanged(_exitCoordinate);

    // Once a rebuild has run, the item counts as complete. The flag is only ever cleared in this
    // class, and a load that reads a stored plan clears it too.
    if (_isIncomplete) {
        _isIncomplete = false;
        emit isIncompleteChanged();
    }

    _complexDistance = 0;
    for (int i = 1; i < _visualTransectPoints.count(); i++) {
        _complexDistance += _visualTransectPoints[i - 1].value<QGeoCoordinate>().distanceTo(_visualTransectPoints[i].value<QGeoCoordinate>());
    }
    // visualTransectPointsChanged has already passed on complexDistanceChanged above, but at that
    // moment the old total was still in place. This second signal belongs to the new sum.
    emit complexDistanceChanged();

    _recalcCameraShots();

    // These signals go out at the end because their values depend on what was rebuilt above: the
    // item count on the flight path, the altitudes on the path and its limits. In calculated mode
    // most of them are sent again when the heights arrive.
    emit lastSequenceNumberChanged(lastSequenceNumber());
    emit timeBetweenShotsChanged();
    emit additionalTimeDelayChanged();
    emit minAMSLAltitudeChanged();
    emit maxAMSLAltitudeChanged();
    emit _updateFlightPathSegmentsSignal();
    emit amslEntryAltChanged(amslEntryAlt());
    emit amslExitAltChanged(amslExitAlt());
}

void TransectStyleComplexItem::_buildFlightPathFromTransects()
{
    _rgFlightPathCoordInfo.clear();
    // Above the terrain the height above sea level is not known until the terrain heights are.
    const double altitude = _cameraCalc.distanceMode() == TarvelinQmlGlobal::AltitudeModeTerrainFrame
        ? qQNaN() : _cameraCalc.distanceToSurface()->rawValue().toDouble();
    for (const QList<TransectPoint_t>& transect : qAsConst(_transects)) {
        // A transect of one point is a plain waypoint between two parts of a pattern.
        for (TransectPoint_t point : transect) {
            // The loop works on copies, so the altitude goes into the flight path and _transects
            // keeps the points as Phase1 made them. That matters because the terrain builders
            // start from _transects again.
            point.coordinate.setAltitude(altitude);
            _rgFlightPathCoordInfo.append(point);
        }
    }
}

// Rebuilds the segments the terrain profile and collision display work on. It runs through the
// queued signal, so it sees the state left by the last of several changes. Altitudes are above sea
// level in each mode; in the terrain frame the path's altitudes are NaN until its terrain heights
// have arrived.
void TransectStyleComplexItem::_updateFlightPathSegmentsDontCallDirectly()
{
    _beginFlightPathSegmentsRebuild();
    _surveyAreaPolygon.setShowAltColor(false);

    if (!_invalidMode("_updateFlightPathSegmentsDontCallDirectly", "invalid _cameraCalc.distanceMode()")) {
        switch (_cameraCalc.distanceMode()) {
        case TarvelinQmlGlobal::AltitudeModeRelative:
        case TarvelinQmlGlobal::AltitudeModeAbsolute: {
            const double altitude = amslEntryAlt();
            for (int i = 1; i < _visualTransectPoints.count(); i++) {
                _appendPatternSegment(FlightPathSegment::SegmentTypeGeneric,
                                      _visualTransectPoints[i - 1].value<QGeoCoordinate>(), altitude,
                                      _visualTransectPoints[i].value<QGeoCoordinate>(), altitude);
            }
            break;
        }
        case TarvelinQmlGlobal::AltitudeModeCalcAboveTerrain:
            // After a load the stored items are the real path, so the segments join them directly,
            // using param7 as the altitude. Items between two positions, such as a trigger or
            // speed command, are skipped without breaking the chain: previous keeps the last item
            // that had a position.
            if (!_loadedMissionItems.isEmpty()) {
                const MissionItem* previous = nullptr;
                for (const MissionItem* item : qAsConst(_loadedMissionItems)) {
                    if (item->command() != MAV_CMD_NAV_WAYPOINT && item->command() != MAV_CMD_CONDITION_GATE) {
                        continue;
                    }
                    if (previous) {
                        _appendPatternSegment(FlightPathSegment::SegmentTypeGeneric,
                                              previous->coordinate(), previous->param7(),
                                              item->coordinate(), item->param7());
                    }
                    previous = item;
                }
                break;
            }
            // Without stored items the calculated mode uses the same path list as the terrain
            // frame; just the segment type differs, which is why it is chosen again below.
            Q_FALLTHROUGH();
        case TarvelinQmlGlobal::AltitudeModeTerrainFrame: {
            const FlightPathSegment::SegmentType type =
                _cameraCalc.distanceMode() == TarvelinQmlGlobal::AltitudeModeTerrainFrame
                    ? FlightPathSegment::SegmentTypeTerrainFrame : FlightPathSegment::SegmentTypeGeneric;
            for (int i = 1; i < _rgFlightPathCoordInfo.count(); i++) {
                const QGeoCoordinate& from = _rgFlightPathCoordInfo[i - 1].coordinate;
                const QGeoCoordinate& to   = _rgFlightPathCoordInfo[i].coordinate;
                _appendPatternSegment(type, from, from.altitude(), to, to.altitude());
            }
            break;
        }
        default:
            break;
        }
    }

    _endFlightPathSegmentsRebuild();
    if (_collidingSegmentCount > 0) {
        _surveyAreaPolygon.setShowAltColor(true);
    }
    emit _missionController->recalcTerrainProfile();
}

// ---- Terrain following ---------------------------------------------------------------------

void TransectStyleComplexItem::_abandonTerrainQueries()
{
    // The queries delete themselves once answered; cutting the connection is all it takes.
    if (_currentTerrainPolyPathQuery) {
        // Clearing the pointer goes together with the disconnect: the answer slots compare the
        // sender with it, so an answer to an old query no longer matches.
        disconnect(_currentTerrainPolyPathQuery.data(), nullptr, this, nullptr);
        _currentTerrainPolyPathQuery = nullptr;
    }
    if (_currentTerrainAtCoordinateQuery) {
        disconnect(_currentTerrainAtCoordinateQuery.data(), nullptr, this, nullptr);
        _currentTerrainAtCoordinateQuery = nullptr;
    }
}

// Runs when the timer expires, and asks for the heights along each leg of the flattened transects.
// Fewer than two points make no leg, so nothing is requested.
void TransectStyleComplexItem::_reallyQueryTransectsPathHeightInfo()
{
    _abandonTerrainQueries();

    const QList<QGeoCoordinate> points = _flattenedTransectPoints();
    if (points.count() < 2) {
        _queriedLegCount = 0;
        return;
    }
    // Remembered so that the answer can be checked against what was asked. Leg i joins flattened
    // points i and i + 1, and the path builders rely on this order when they walk through the
    // transects.
    _queriedLegCount = points.count() - 1;
    _currentTerrainPolyPathQuery = new TerrainPolyPathQuery(true /* autoDelete */);
    connect(_currentTerrainPolyPathQuery, &TerrainPolyPathQuery::terrainDataReceived,
            this, &TransectStyleComplexItem::_polyPathTerrainData);
    _currentTerrainPolyPathQuery->requestData(points);
}

// Takes the heights in once they fit the present transects. sender() is null when the method is
// called directly and not through a signal, and such a call is accepted. The old heights are
// dropped first, so after a failure or a mismatch the item is left without heights and not with
// outdated ones.
void TransectStyleComplexItem::_polyPathTerrainData(bool success, const QList<TerrainPathQuery::PathHeightInfo_t>& rgPathHeightInfo)
{
    if (sender() && sender() != _currentTerrainPolyPathQuery.data()) {
        // An answer to a query that was abandoned.
        return;
    }
    _currentTerrainPolyPathQuery = nullptr;

    _rgPathHeightInfo.clear();
    emit readyForSaveStateChanged();

    if (!success) {
        _terrainQueryFailed = true;
        emit readyForSaveStateChanged();
        return;
    }
    // The answer must have as many legs as were asked for, and as many as the transects have now.
    // Each leg also needs at least two heights, one for each end, since the builders take first()
    // and last() as the heights of its end points.
    bool usable = rgPathHeightInfo.count() == _queriedLegCount
        && rgPathHeightInfo.count() == _flattenedTransectPoints().count() - 1;
    for (const TerrainPathQuery::PathHeightInfo_t& info : rgPathHeightInfo) {
        if (info.heights.count() < 2) {
            usable = false;
        }
    }
    if (!usable) {
        qCWarning(TransectStyleComplexItemLog) << "_polyPathTerrainData: terrain data do not match the transects, discarded"
                                               << rgPathHeightInfo.count() << _queriedLegCount;
        _terrainQueryFailed = true;
        emit readyForSaveStateChanged();
        return;
    }
    // The heights are stored before the path is adjusted, because the builders read
    // _rgPathHeightInfo. Readiness is announced afterwards, when the path exists.
    _rgPathHeightInfo = rgPathHeightInfo;
    _adjustForAvailableTerrainData();
    emit readyForSaveStateChanged();
}

// Asks for the ground height under each stored waypoint of a loaded terrain frame plan. Those
// items hold a height above ground, and the profile needs it above sea level. Here single
// coordinates are queried and not legs, since the stored items, unlike the transects, are the
// path.
void TransectStyleComplexItem::_queryMissionItemCoordHeights()
{
    _rgFlyThroughMissionItemCoords.clear();
    if (_currentTerrainAtCoordinateQuery) {
        qCWarning(TransectStyleComplexItemLog) << "Internal error: _queryMissionItemCoordHeights called multiple times";
        disconnect(_currentTerrainAtCoordinateQuery.data(), nullptr, this, nullptr);
        _currentTerrainAtCoordinateQuery = nullptr;
    }
    // The list keeps the order of the items, and the heights are matched to it by index later. It
    // has to stay unchanged while the query runs, which is why each new request empties and
    // refills it.
    for (const MissionItem* item : qAsConst(_loadedMissionItems)) {
        if (item->frame() == MAV_FRAME_GLOBAL_TERRAIN_ALT && _flownCoordinateCommand(item->command())) {
            _rgFlyThroughMissionItemCoords.append(item->coordinate());
        }
    }
    if (_rgFlyThroughMissionItemCoords.isEmpty()) {
        return;
    }
    _currentTerrainAtCoordinateQuery = new TerrainAtCoordinateQuery(true /* autoDelete */);
    connect(_currentTerrainAtCoordinateQuery, &TerrainAtCoordinateQuery::terrainDataReceived,
            this, &TransectStyleComplexItem::_missionItemCoordTerrainData);
    _currentTerrainAtCoordinateQuery->requestData(_rgFlyThroughMissionItemCoords);
}

// Stores the ground heights and has the path built from them. On failure the path is left as it
// was; the stored items themselves do not depend on the answer and can still be sent.
void TransectStyleComplexItem::_missionItemCoordTerrainData(bool success, QList<double> heights)
{
    if (sender() && sender() != _currentTerrainAtCoordinateQuery.data()) {
        return;
    }
    _currentTerrainAtCoordinateQuery = nullptr;

    _rgPathHeightInfo.clear();
    emit readyForSaveStateChanged();
    if (success) {
        _rgFlyThroughMissionItemCoordsTerrainHeights = heights;
        _adjustForAvailableTerrainData();
        emit readyForSaveStateChanged();
    }
}

// Turns newly arrived heights into a flight path, by the builder that suits the mode and the
// origin of the items. In relative and absolute mode terrain plays no part, and the method returns
// without a signal.
void TransectStyleComplexItem::_adjustForAvailableTerrainData()
{
    if (_invalidMode("_adjustForAvailableTerrainData", "invalid _cameraCalc.distanceMode()")) {
        return;
    }
    switch (_cameraCalc.distanceMode()) {
    case TarvelinQmlGlobal::AltitudeModeRelative:
    case TarvelinQmlGlobal::AltitudeModeAbsolute:
        return;
    case TarvelinQmlGlobal::AltitudeModeCalcAboveTerrain:
        // The order matters. Raw heights are built first, then smoothed to the climb and descent
        // limits, then thinned. Thinning first would remove added points the rate limits are
        // worked out on, and building starts from an empty list, so it would undo the other two.
        _buildFlightPathCoordInfoFromPathHeightInfoForCalcAboveTerrain();
        _adjustForMaxRates();
        _adjustForTolerance();
        // The limits are taken last, from the points that are really flown. The rate limits may
        // have raised some of them, and the tolerance may have removed others.
        _minAMSLAltitude = qQNaN();
        _maxAMSLAltitude = qQNaN();
        for (const TransectPoint_t& point : qAsConst(_rgFlightPathCoordInfo)) {
            const double altitude = point.coordinate.altitude();
            _minAMSLAltitude = std::isnan(_minAMSLAltitude) ? altitude : qMin(_minAMSLAltitude, altitude);
            _maxAMSLAltitude = std::isnan(_maxAMSLAltitude) ? altitude : qMax(_maxAMSLAltitude, altitude);
        }
        // Points added over the terrain become waypoints, so the number of items changes with the
        // heights and the items that follow must be renumbered.
        emit lastSequenceNumberChanged(lastSequenceNumber());
        break;
    default:
        if (_loadedMissionItems.isEmpty()) {
            _buildFlightPathCoordInfoFromPathHeightInfoForTerrainFrame();
        } else {
            _buildFlightPathCoordInfoFromMissionItems();
        }
        emit lastSequenceNumberChanged(lastSequenceNumber());
        break;
    }
    emit amslEntryAltChanged(amslEntryAlt());
    emit amslExitAltChanged(amslExitAlt());
    emit _updateFlightPathSegmentsSignal();
    emit minAMSLAltitudeChanged();
    emit maxAMSLAltitudeChanged();
}

// Gives a transect of one point its height, having no leg of its own to take it from. pathIndex is
// the leg that leaves the point, whose first height lies at the point. For the last point of the
// pattern there is no such leg, so the last height of the arriving one is used. False means
// neither leg has heights.
bool TransectStyleComplexItem::_loneWaypointOverTerrain(int pathIndex, double distance, TransectPoint_t& point) const
{
    // A lone waypoint takes the terrain height where the leg to or from it touches it.
    if (pathIndex < _rgPathHeightInfo.count() && !_rgPathHeightInfo[pathIndex].heights.isEmpty()) {
        point.coordinate.setAltitude(distance + _rgPathHeightInfo[pathIndex].heights.first());
        return true;
    }
    if (pathIndex > 0 && pathIndex - 1 < _rgPathHeightInfo.count() && !_rgPathHeightInfo[pathIndex - 1].heights.isEmpty()) {
        point.coordinate.setAltitude(distance + _rgPathHeightInfo[pathIndex - 1].heights.last());
        return true;
    }
    return false;
}

void TransectStyleComplexItem::_buildFlightPathCoordInfoFromPathHeightInfoForCalcAboveTerrain()
{
    _minAMSLAltitude = qQNaN();
    _maxAMSLAltitude = qQNaN();
    if (_rgPathHeightInfo.isEmpty()) {
        qCWarning(TransectStyleComplexItemLog) << "TransectStyleComplexItem::_buildFlightPathCoordInfoFromPathHeightInfo terrain height needed but _rgPathHeightInfo.count() == 0";
        return;
    }

    const double distance = _cameraCalc.distanceToSurface()->rawValue().toDouble();
    // Adds a point for each height sampled between the ends of a leg. The samples are taken as
    // evenly spaced: 5 heights on a leg of 120 m give added points at 30, 60 and 90 m. The first
    // and last heights are left out because they belong to the transect points themselves.
    auto addedPoints = [this, distance](const QGeoCoordinate& from, const QGeoCoordinate& to, const QList<double>& heights) {
        const int n = heights.count();
        const double azimuth = from.azimuthTo(to);
        const double length  = from.distanceTo(to);
        for (int j = 1; j < n - 1; j++) {
            TransectPoint_t added;
            added.coordinate = from.atDistanceAndAzimuth(length * j / (n - 1), azimuth);
            added.coordinate.setAltitude(distance + heights[j]);
            // The kind marks points that _adjustForTolerance may remove again. The original
            // transect points keep theirs, since camera actions depend on it.
            added.kind = PointKindTerrainAdded;
            _rgFlightPathCoordInfo.append(added);
        }
    };

    // The path is emptied only after the check for heights. index then counts legs across the
    // whole pattern, in the order of the flattened points: first the legs inside a transect, then
    // the one to the next.
    _rgFlightPathCoordInfo.clear();
    int index = 0;
    for (int t = 0; t < _transects.count(); t++) {
        const QList<TransectPoint_t>& transect = _transects[t];
        if (transect.count() == 1) {
            TransectPoint_t point = transect.first();
            if (!_loneWaypointOverTerrain(index, distance, point)) {
                return;
            }
            _rgFlightPathCoordInfo.append(point);
        }
        for (int i = 0; i < transect.count() - 1; i++) {
            if (index >= _rgPathHeightInfo.count()) {
                return;
            }
            const QList<double>& heights = _rgPathHeightInfo[index++].heights;
            if (heights.isEmpty()) {
                return;
            }
            TransectPoint_t start = transect[i];
            TransectPoint_t end   = transect[i + 1];
            start.coordinate.setAltitude(distance + heights.first());
            end.coordinate.setAltitude(distance + heights.last());
            // The end of each leg is also the start of the next, so the start is added for the
            // first leg alone. A transect of 4 points thus yields those 4 once each, with the
            // terrain points between them.
            if (i == 0) {
                _rgFlightPathCoordInfo.append(start);
            }
            addedPoints(start.coordinate, end.coordinate, heights);
            _rgFlightPathCoordInfo.append(end);
        }
        if (t < _transects.count() - 1 && !transect.isEmpty() && !_transects[t + 1].isEmpty()) {
            if (index >= _rgPathHeightInfo.count()) {
                return;
            }
            // The connecting leg follows the ground too, so its samples are added as well. Its two
            // ends are left to the transects on either side, or they would appear twice.
            addedPoints(transect.last().coordinate, _transects[t + 1].first().coordinate, _rgPathHeightInfo[index++].heights);
        }
    }
}

// Sets the transect points to their height above sea level for display. No points are added
// between them: the vehicle follows the ground itself, and each added point would become another
// waypoint in the mission.
void TransectStyleComplexItem::_buildFlightPathCoordInfoFromPathHeightInfoForTerrainFrame()
{
    _minAMSLAltitude = qQNaN();
    _maxAMSLAltitude = qQNaN();
    if (_rgPathHeightInfo.isEmpty()) {
        qCWarning(TransectStyleComplexItemLog) << "TransectStyleComplexItem::_buildFlightPathCoordInfoFromPathHeightInfoForTerrainFrame terrain height needed but _rgPathHeightInfo.count() == 0";
        return;
    }

    // The path over the terrain replaces the flat one only when every leg has its heights: a
    // partial answer keeps the waypoints the vehicle needs.
    const double distance = _cameraCalc.distanceToSurface()->rawValue().toDouble();
    // The path is collected in a local list, and any early return leaves _rgFlightPathCoordInfo as
    // it was. The flat path built earlier then still provides the waypoints, whose item altitude
    // is the distance and not the coordinate's altitude.
    QList<TransectPoint_t> path;
    int index = 0;
    for (const QList<TransectPoint_t>& transect : qAsConst(_transects)) {
        if (transect.count() == 1) {
            TransectPoint_t point = transect.first();
            if (!_loneWaypointOverTerrain(index, distance, point)) {
                return;
            }
            path.append(point);
        }
        for (int i = 0; i < transect.count() - 1; i++) {
            if (index >= _rgPathHeightInfo.count() || _rgPathHeightInfo[index].heights.isEmpty()) {
                return;
            }
            const QList<double>& heights = _rgPathHeightInfo[index++].heights;
            TransectPoint_t start = transect[i];
            TransectPoint_t end   = transect[i + 1];
            start.coordinate.setAltitude(distance + heights.first());
            end.coordinate.setAltitude(distance + heights.last());
            if (i == 0) {
                path.append(start);
            }
            path.append(end);
        }
        // Counted after a lone waypoint as well. With transects of 4, 1 and 4 points the first
        // uses legs 0 to 2 and leg 3 connects; the lone point reads leg 4, which leaves it, and
        // the last transect uses legs 5 to 7.
        index++;    // the leg to the next transect
    }
    _rgFlightPathCoordInfo = path;
}

// Builds the displayed path of a loaded terrain frame plan from its stored waypoints and the
// ground under them. The counts must match because the two lists are joined by index, and fewer
// than two points make no path. In each of these cases the present path is kept.
void TransectStyleComplexItem::_buildFlightPathCoordInfoFromMissionItems()
{
    _minAMSLAltitude = qQNaN();
    _maxAMSLAltitude = qQNaN();
    if (_rgFlyThroughMissionItemCoordsTerrainHeights.isEmpty()) {
        qCWarning(TransectStyleComplexItemLog) << "_buildFlightPathCoordInfoFromMissionItems - terrain height needed but _rgFlyThroughMissionItemCoordsTerrainHeights.count() == 0";
        return;
    }
    if (_rgFlyThroughMissionItemCoordsTerrainHeights.count() != _rgFlyThroughMissionItemCoords.count()) {
        qCWarning(TransectStyleComplexItemLog) << "_buildFlightPathCoordInfoFromMissionItems - _rgFlyThroughMissionItemCoordsTerrainHeights.count() != _rgFlyThroughMissionItemCoords.count()";
        return;
    }
    if (_rgFlyThroughMissionItemCoords.count() < 2) {
        qCWarning(TransectStyleComplexItemLog) << "_buildFlightPathCoordInfoFromMissionItems - rgFlyThroughMissionItemCoords.count() < 2";
        return;
    }
    _rgFlightPathCoordInfo.clear();
    for (int i = 0; i < _rgFlyThroughMissionItemCoords.count(); i++) {
        TransectPoint_t point;
        point.coordinate = _rgFlyThroughMissionItemCoords[i];
        // The item's altitude is above ground here: a waypoint at 50 over ground at 320 is drawn
        // at 370.
        point.coordinate.setAltitude(point.coordinate.altitude() + _rgFlyThroughMissionItemCoordsTerrainHeights[i]);
        // The stored items no longer say which role a point had in its transect. Interior is the
        // neutral kind, without any camera action.
        point.kind = PointKindInterior;
        _rgFlightPathCoordInfo.append(point);
    }
}

// Raises points until no leg climbs or descends faster than allowed. Points are only raised, not
// lowered, so the distance to the ground does not shrink below the one asked for. The descent pass
// does not undo the climb pass: a raised point still lies below the one before it and makes the
// climb after it gentler.
void TransectStyleComplexItem::_adjustForMaxRates()
{
    const double climb   = _terrainAdjustMaxClimbRateFact->rawValue().toDouble();
    const double descent = _terrainAdjustMaxDescentRateFact->rawValue().toDouble();
    const double speed   = _vehicleSpeed;
    // Without a speed the time for a leg is unknown, and so is the rate. The path is left with its
    // raw heights.
    if (std::isnan(speed)) {
        qCWarning(TransectStyleComplexItemLog) << "TransectStyleComplexItem::_adjustForMaxRates called with flightSpeed = NaN";
        return;
    }
    // A limit of 0 switches that direction off; with both off there is nothing to do. Written as
    // !(speed > 0), the last test also stops a division by zero in the loops.
    if ((climb == 0 && descent == 0) || !(climb > 0 || descent > 0) || !(speed > 0)) {
        return;
    }

    if (climb > 0) {
        // A steep climb is solved by starting it earlier, so each correction can make the leg
        // before it too steep, and the passes repeat until none is. With points 10 s apart, a
        // limit of 2 m/s and altitudes 50, 50, 100, the first pass gives 50, 80, 100 and the
        // second 60, 80, 100; the third finds nothing to change.
        bool changed = true;
        while (changed) {
            changed = false;
            for (int i = 0; i + 1 < _rgFlightPathCoordInfo.count(); i++) {
                QGeoCoordinate& p = _rgFlightPathCoordInfo[i].coordinate;
                const QGeoCoordinate& q = _rgFlightPathCoordInfo[i + 1].coordinate;
                const double t = p.distanceTo(q) / speed;
                // Two points at the same position have no time between them and so no rate. They
                // are skipped, as a division by zero would give an infinite one.
                if (!(t > 0)) {
                    continue;
                }
                const double rate = (q.altitude() - p.altitude()) / t;
                // The margin of 0.1 m/s makes the loop end. After a correction the leg lies on the
                // limit, and rounding could otherwise put it a trace above and have it corrected
                // again without end.
                if (rate > 0 && rate - climb > 0.1) {
                    p.setAltitude(q.altitude() - t * climb);
                    changed = true;
                }
            }
        }
    }
    // For a descent the later point is raised, so the change moves forward in the same direction
    // as the loop. With points 10 s apart, a limit of 2 m/s and altitudes 100, 50, 50, one pass
    // gives 100, 80, 60. The next pass merely confirms it.
    if (descent > 0) {
        bool changed = true;
        while (changed) {
            changed = false;
            for (int i = 0; i + 1 < _rgFlightPathCoordInfo.count(); i++) {
                const QGeoCoordinate& p = _rgFlightPathCoordInfo[i].coordinate;
                QGeoCoordinate& q = _rgFlightPathCoordInfo[i + 1].coordinate;
                const double t = p.distanceTo(q) / speed;
                if (!(t > 0)) {
                    continue;
                }
                const double rate = (q.altitude() - p.altitude()) / t;
                if (rate < 0 && rate + descent < -0.1) {
                    q.setAltitude(p.altitude() - t * descent);
                    changed = true;
                }
            }
        }
    }
}

// Removes added terrain points that differ little in height from the last point kept. The
// comparison is with the kept point and not the direct neighbour, so a long gentle slope cannot
// vanish in small steps. With a tolerance of 10 and heights 100, 106, 111, the 106 is dropped and
// the 111 stays.
void TransectStyleComplexItem::_adjustForTolerance()
{
    if (_rgFlightPathCoordInfo.isEmpty()) {
        return;
    }
    const double tolerance = _terrainAdjustToleranceFact->rawValue().toDouble();
    QList<TransectPoint_t> adjusted;
    adjusted.append(_rgFlightPathCoordInfo.first());
    double lastAltitude = _rgFlightPathCoordInfo.first().coordinate.altitude();
    for (int i = 1; i < _rgFlightPathCoordInfo.count(); i++) {
        const TransectPoint_t& point = _rgFlightPathCoordInfo[i];
        // Transect points stay whatever their height, because entry, exit and trigger actions hang
        // on them. A point with a NaN altitude also stays, since the comparison is then false.
        if (point.kind == PointKindTerrainAdded && qAbs(point.coordinate.altitude() - lastAltitude) <= tolerance) {
            continue;
        }
        adjusted.append(point);
        lastAltitude = point.coordinate.altitude();
    }
    _rgFlightPathCoordInfo = adjusted;
}

// ---- Mission items -------------------------------------------------------------------------

bool TransectStyleComplexItem::_cameraTriggers() const
{
    // NaN counts as triggering: it is not 0.
    return _cameraCalc.adjustedFootprintFrontal()->rawValue().toDouble() != 0;
}

// Collects the decisions that appendMissionItems and lastSequenceNumber must take alike. Both get
// them from here, so a new condition belongs in this method and not in one of the two.
TransectStyleComplexItem::MissionItemFlags_t TransectStyleComplexItem::_missionItemFlags() const
{
    MissionItemFlags_t flags;
    const bool hoverAndCapture = _hoverAndCaptureFact->rawValue().toBool();
    flags.cameraTriggerInTurnAround = _cameraTriggerInTurnAroundFact->rawValue().toBool();
    flags.hasTurnarounds            = _turnAroundDistanceFact->rawValue().toDouble() != 0;
    // Set when the camera runs on through the turnarounds, triggered by distance. The trigger is
    // then started at the first point of the path and stopped at the last, without a stop at the
    // end of each transect in between.
    flags.imagesEverywhere          = _cameraTriggers() && !hoverAndCapture && flags.cameraTriggerInTurnAround;
    bool gateSupported = false;
    // A gate is used only if the firmware lists the command. Without a plugin, the trigger changes
    // are attached to ordinary waypoints.
    if (FirmwarePlugin* plugin = _controllerVehicle->firmwarePlugin()) {
        gateSupported = plugin->supportedMissionCommands(VyrMAVLink::Generic).contains(MAV_CMD_CONDITION_GATE);
    }
    flags.useConditionGate = gateSupported && _cameraTriggers() && !hoverAndCapture;
    return flags;
}

// The frame says what a waypoint altitude refers to, so it must fit the number
// _buildAndAppendMissionItems writes. Calculated heights use the global frame because the terrain
// is already contained in them. The stored items of a plan are checked against the same frame.
MAV_FRAME TransectStyleComplexItem::_coordinateFrame() const
{
    switch (_cameraCalc.distanceMode()) {
    case TarvelinQmlGlobal::AltitudeModeRelative:
        return MAV_FRAME_GLOBAL_RELATIVE_ALT;
    case TarvelinQmlGlobal::AltitudeModeAbsolute:
    case TarvelinQmlGlobal::AltitudeModeCalcAboveTerrain:
        return MAV_FRAME_GLOBAL;
    case TarvelinQmlGlobal::AltitudeModeTerrainFrame:
        return MAV_FRAME_GLOBAL_TERRAIN_ALT;
    default:
        qCWarning(TransectStyleComplexItemLog) << "Internal Error: _buildAndAppendMissionItems incorrect _cameraCalc.distanceMode"
                                               << modeName(_cameraCalc.distanceMode());
        return MAV_FRAME_GLOBAL_RELATIVE_ALT;
    }
}

// Stored items take precedence over generated ones. lastSequenceNumber makes the same choice, so
// the count follows whichever list is sent.
void TransectStyleComplexItem::appendMissionItems(QList<MissionItem*>& items, QObject* missionItemParent)
{
    if (!_loadedMissionItems.isEmpty()) {
        _appendLoadedMissionItems(items, missionItemParent);
    } else {
        _buildAndAppendMissionItems(items, missionItemParent);
    }
}

// Hands out copies, which belong to the parent given by the caller; the stored items remain with
// this pattern for the next call. The numbers are assigned anew, since the pattern may have moved
// within the plan since it was saved.
void TransectStyleComplexItem::_appendLoadedMissionItems(QList<MissionItem*>& items, QObject* missionItemParent)
{
    qCDebug(TransectStyleComplexItemLog) << "_appendLoadedMissionItems";
    int seqNum = _sequenceNumber;
    for (const MissionItem* loaded : qAsConst(_loadedMissionItems)) {
        auto* item = new MissionItem(*loaded, missionItemParent);
        item->setSequenceNumber(seqNum++);
        items.append(item);
    }
}

// Adds a command without a position. seqNum is passed by reference and counted up with each item,
// so the order of the calls is the order of the numbers. The new item belongs to the parent.
void TransectStyleComplexItem::_appendCommand(QList<MissionItem*>& items, QObject* parent, int& seqNum, MAV_CMD command,
                                              double p1, double p2, double p3, double p4, double p5, double p6, double p7)
{
    items.append(new MissionItem(seqNum++, command, MAV_FRAME_MISSION, p1, p2, p3, p4, p5, p6, p7,
                                 true /* autoContinue */, false /* isCurrentItem */, parent));
}

// NaN in param4 leaves the heading to the vehicle. _loadedItemsAreGeneratorForms looks for this
// NaN, so a change of these parameters needs the same change there; otherwise plans saved from
// then on are refused and generated again.
void TransectStyleComplexItem::_appendWaypoint(QList<MissionItem*>& items, QObject* parent, int& seqNum, MAV_FRAME frame,
                                               float holdTime, const QGeoCoordinate& coordinate, double altitude)
{
    items.append(new MissionItem(seqNum++, MAV_CMD_NAV_WAYPOINT, frame,
                                 holdTime, 0, 0, qQNaN(), coordinate.latitude(), coordinate.longitude(), altitude,
                                 true, false, parent));
}

// Takes one picture: interval 0 and a total of 1. The unused parameters are NaN, which the check
// of loaded items also expects.
void TransectStyleComplexItem::_appendSinglePhotoCapture(QList<MissionItem*>& items, QObject* parent, int& seqNum)
{
    _appendCommand(items, parent, seqNum, MAV_CMD_IMAGE_START_CAPTURE, 0, 0, 1, qQNaN(), qQNaN(), qQNaN(), qQNaN());
}

void TransectStyleComplexItem::_appendConditionGate(QList<MissionItem*>& items, QObject* parent, int& seqNum, MAV_FRAME frame,
                                                    const QGeoCoordinate& coordinate, double altitude)
{
    items.append(new MissionItem(seqNum++, MAV_CMD_CONDITION_GATE, frame,
                                 0, 1 /* use altitude */, 0, 0, coordinate.latitude(), coordinate.longitude(), altitude,
                                 true, false, parent));
}

// Adds two items: a place, as a gate or a waypoint, and the new trigger distance that takes effect
// there. A distance of 0 stops the camera. It counts as 2 in lastSequenceNumber whichever kind of
// place is used.
void TransectStyleComplexItem::_appendTriggerDistanceChange(QList<MissionItem*>& items, QObject* parent, int& seqNum,
                                                            MAV_FRAME frame, const QGeoCoordinate& coordinate,
                                                            double altitude, float triggerDistance, bool useConditionGate)
{
    if (useConditionGate) {
        _appendConditionGate(items, parent, seqNum, frame, coordinate, altitude);
    } else {
        _appendWaypoint(items, parent, seqNum, frame, 0, coordinate, altitude);
    }
    _appendCommand(items, parent, seqNum, MAV_CMD_DO_SET_CAM_TRIGG_DIST, triggerDistance, 0, 1 /* trigger now */, 0, 0, 0, 0);
}

// Looks for the order, not just the presence: a waypoint ahead of the takeoff command does not
// count. Without a MAV_CMD_NAV_TAKEOFF in the list the answer is false.
bool TransectStyleComplexItem::isNavWaypointFoundAfterTakeoff(const QList<MissionItem*>& items) const
{
    bool takeoffFound = false;
    for (const MissionItem* item : items) {
        qCDebug(TransectStyleComplexItemLog) << "add = " << item->command();
        if (item->command() == MAV_CMD_NAV_TAKEOFF) {
            takeoffFound = true;
        } else if (takeoffFound && item->command() == MAV_CMD_NAV_WAYPOINT) {
            return true;
        }
    }
    return false;
}

// Walks the flight path once and writes items according to the kind of each point. Each branch has
// its counterpart in lastSequenceNumber, and a change in the number of items here has to be made
// there too. An empty path yields at most the two camera angle commands.
void TransectStyleComplexItem::_buildAndAppendMissionItems(QList<MissionItem*>& items, QObject* missionItemParent)
{
    const MissionItemFlags_t flags = _missionItemFlags();
    qCDebug(TransectStyleComplexItemLog) << "_buildAndAppendMissionItems";
    const MAV_FRAME frame = _coordinateFrame();
    const bool calcAboveTerrain = _cameraCalc.distanceMode() == TarvelinQmlGlobal::AltitudeModeCalcAboveTerrain;
    const double distance = _cameraCalc.distanceToSurface()->rawValue().toDouble();
    const float triggerDistance = static_cast<float>(_cameraCalc.adjustedFootprintFrontal()->rawValue().toDouble());
    const bool triggers = _cameraTriggers();
    const bool hoverAndCapture = _hoverAndCaptureFact->rawValue().toBool();
    const bool multiRotor = _vehicleClass() == VyrMAVLink::MultiRotor;
    int seqNum = _sequenceNumber;
    bool speedSet = false;

    // The camera angle is set before the first waypoint, so the mount has the whole approach to
    // reach it.
    if (_cameraAngleSpecified()) {
        _appendCommand(items, missionItemParent, seqNum, MAV_CMD_DO_MOUNT_CONTROL, _cameraAngle(), 0, 0, 0, 0, 0,
                       MAV_MOUNT_MODE_MAVLINK_TARGETING);
    }

    const int count = _rgFlightPathCoordInfo.count();
    for (int i = 0; i < count; i++) {
        const TransectPoint_t& point = _rgFlightPathCoordInfo[i];
        // Calculated heights differ from point to point and are read from the path. In the other
        // modes each waypoint gets the plain distance, and the frame tells the vehicle what to
        // measure it from. In the terrain frame this also works while the path altitudes are still
        // NaN.
        const double altitude = calcAboveTerrain ? point.coordinate.altitude() : distance;
        const bool last = i == count - 1;
        // Waypoints hold only where the operator asked for it (hover and capture).
        const float hold = 0;

        switch (point.kind) {
        case PointKindInterior:
        case PointKindTerrainAdded:
            _appendWaypoint(items, missionItemParent, seqNum, frame, 0, point.coordinate, altitude);
            break;
        // The vehicle waits at this point long enough for its one picture, so the capture command
        // follows the waypoint directly.
        case PointKindHoverTrigger:
            _appendWaypoint(items, missionItemParent, seqNum, frame, kHoverAndCaptureHold, point.coordinate, altitude);
            _appendSinglePhotoCapture(items, missionItemParent, seqNum);
            break;
        case PointKindEntry:
            if (_surveySpeedSpecified() && !speedSet) {
                // Always a waypoint before the speed change, so that the count is known in
                // advance and the speed changes on the way to the entry point.
                _appendWaypoint(items, missionItemParent, seqNum, frame, 0, point.coordinate, altitude);
                // The first parameter is MAVLink's speed type, 1 for ground speed and 0 for
                // airspeed; -1 leaves the throttle alone. speedSet keeps later transects from
                // sending the command again.
                _appendCommand(items, missionItemParent, seqNum, MAV_CMD_DO_CHANGE_SPEED,
                               multiRotor ? 1 : 0, _surveySpeed(), -1, 0, 0, 0, 0);
                speedSet = true;
            }
            if (!triggers) {
                _appendWaypoint(items, missionItemParent, seqNum, frame, hold, point.coordinate, altitude);
            } else if (hoverAndCapture) {
                _appendWaypoint(items, missionItemParent, seqNum, frame, hold + kHoverAndCaptureHold, point.coordinate, altitude);
                _appendSinglePhotoCapture(items, missionItemParent, seqNum);
            } else {
                // Each entry switches the trigger on, even if the camera already runs through the
                // turnarounds. The count therefore takes 2 items for it in both cases.
                _appendTriggerDistanceChange(items, missionItemParent, seqNum, frame, point.coordinate, altitude,
                                             triggerDistance, flags.useConditionGate);
            }
            break;
        case PointKindExit:
            if (!triggers) {
                _appendWaypoint(items, missionItemParent, seqNum, frame, hold, point.coordinate, altitude);
            } else if (hoverAndCapture) {
                _appendWaypoint(items, missionItemParent, seqNum, frame, hold + kHoverAndCaptureHold, point.coordinate, altitude);
                _appendSinglePhotoCapture(items, missionItemParent, seqNum);
            } else if (flags.imagesEverywhere && !flags.hasTurnarounds && last) {
                _appendTriggerDistanceChange(items, missionItemParent, seqNum, frame, point.coordinate, altitude, 0,
                                             flags.useConditionGate);
            } else if (flags.cameraTriggerInTurnAround) {
                _appendWaypoint(items, missionItemParent, seqNum, frame, 0, point.coordinate, altitude);
            } else {
                _appendTriggerDistanceChange(items, missionItemParent, seqNum, frame, point.coordinate, altitude, 0,
                                             flags.useConditionGate);
            }
            break;
        // Here the first and last points of the whole path matter, not those of a transect. The
        // camera starts ahead of the first entry and stops after the last exit; turnaround points
        // in between are plain waypoints.
        case PointKindTurnaround:
            if (flags.imagesEverywhere && i == 0) {
                _appendTriggerDistanceChange(items, missionItemParent, seqNum, frame, point.coordinate, altitude,
                                             triggerDistance, flags.useConditionGate);
            } else if (flags.imagesEverywhere && last) {
                _appendTriggerDistanceChange(items, missionItemParent, seqNum, frame, point.coordinate, altitude, 0,
                                             flags.useConditionGate);
            } else {
                _appendWaypoint(items, missionItemParent, seqNum, frame, hold, point.coordinate, altitude);
            }
            break;
        }
    }

    // The speed is restored only if it was changed, which takes an entry point in the path.
    // lastSequenceNumber tracks the same condition with entrySeen.
    if (speedSet) {
        _appendCommand(items, missionItemParent, seqNum, MAV_CMD_DO_CHANGE_SPEED,
                       multiRotor ? 1 : 0, _speedBeforeSurvey(), -1, 0, 0, 0, 0);
    }
    if (_cameraAngleSpecified()) {
        _appendCommand(items, missionItemParent, seqNum, MAV_CMD_DO_MOUNT_CONTROL, 0, 0, 0, 0, 0, 0,
                       MAV_MOUNT_MODE_MAVLINK_TARGETING);
    }
}

int TransectStyleComplexItem::lastSequenceNumber() const
{
    // The count of what appendMissionItems produces, item for item. An item that produces
    // nothing still keeps its own number, so that no two items share one.
    if (!_loadedMissionItems.isEmpty()) {
        // Ten stored items starting at number 4 take the numbers 4 to 13.
        return _sequenceNumber + _loadedMissionItems.count() - 1;
    }

    const MissionItemFlags_t flags = _missionItemFlags();
    const bool triggers = _cameraTriggers();
    const bool hoverAndCapture = _hoverAndCaptureFact->rawValue().toBool();
    int n = 0;
    bool entrySeen = false;
    const int count = _rgFlightPathCoordInfo.count();
    for (int i = 0; i < count; i++) {
        const bool last = i == count - 1;
        switch (_rgFlightPathCoordInfo[i].kind) {
        case PointKindInterior:
        case PointKindTerrainAdded:
            n += 1;
            break;
        case PointKindHoverTrigger:
            n += 2;
            break;
        case PointKindEntry:
            // Only the first entry carries the speed change. The flag is set after the test, for
            // each entry, and also decides below whether the restoring command is counted.
            if (_surveySpeedSpecified() && !entrySeen) {
                n += 2;     // waypoint and speed change; the speed is restored at the end
            }
            entrySeen = true;
            n += triggers ? 2 : 1;
            break;
        case PointKindExit:
            if (!triggers) {
                n += 1;
            } else if (hoverAndCapture || (flags.imagesEverywhere && !flags.hasTurnarounds && last)) {
                n += 2;
            } else {
                n += flags.cameraTriggerInTurnAround ? 1 : 2;
            }
            break;
        case PointKindTurnaround:
            // With pictures everywhere, two transects of turnaround, entry, exit and turnaround
            // count 2 + 2 + 1 + 1 and 1 + 2 + 1 + 2, together 12 items. A pattern that starts at
            // number 3 then ends at 14.
            n += (flags.imagesEverywhere && (i == 0 || last)) ? 2 : 1;
            break;
        }
    }
    if (entrySeen && _surveySpeedSpecified()) {
        n += 1;
    }
    if (_cameraAngleSpecified()) {
        n += 2;
    }
    // The last number is the first plus the count less one. The minimum of 1 covers an empty path,
    // where the result is _sequenceNumber itself and not the number before it.
    return _sequenceNumber + std::max(n, 1) - 1;
}

// ---- Plan block ----------------------------------------------------------------------------

void TransectStyleComplexItem::_save(QJsonObject& complexObject)
{
    // Writes the settings, the drawn points and the finished mission items. Storing the items lets
    // a later load fly the same path without asking for terrain again. The settings are kept
    // beside them so that the pattern can be edited and rebuilt.
    QJsonObject inner;
    inner[key(kVersion)] = 2;
    inner[key(turnAroundDistanceName)]        = _turnAroundDistanceFact->rawValue().toDouble();
    inner[key(cameraTriggerInTurnAroundName)] = _cameraTriggerInTurnAroundFact->rawValue().toBool();
    inner[key(hoverAndCaptureName)]           = _hoverAndCaptureFact->rawValue().toBool();
    inner[key(refly90DegreesName)]            = _refly90DegreesFact->rawValue().toBool();
    inner[key(kCameraShots)]                  = _cameraShots;
    // The terrain keys are written for this mode alone, and _load asks for them under the same
    // condition. A change to one side needs the same change to the other.
    if (_cameraCalc.distanceMode() == TarvelinQmlGlobal::AltitudeModeCalcAboveTerrain) {
        inner[key(terrainAdjustToleranceName)]      = _terrainAdjustToleranceFact->rawValue().toDouble();
        inner[key(terrainAdjustMaxClimbRateName)]   = _terrainAdjustMaxClimbRateFact->rawValue().toDouble();
        inner[key(terrainAdjustMaxDescentRateName)] = _terrainAdjustMaxDescentRateFact->rawValue().toDouble();
        // The key is optional: an unknown speed (NaN) is left out rather than written as null,
        // which no reader takes for a number.
        if (std::isfinite(_vehicleSpeed)) {
            inner[key(kTerrainFlightSpeed)]         = _vehicleSpeed;
        }
    }

    QJsonObject cameraCalc;
    _cameraCalc.save(cameraCalc);
    inner[key(kCameraCalc)] = cameraCalc;

    QJsonValue points;
    JsonHelper::coordinateArrayToJson(_visualTransectPoints, points);
    inner[key(kVisualTransectPoints)] = points;

    // The items are made just for writing. They belong to this local object and are freed with it
    // when the method returns.
    QObject temporaryParent;
    QList<MissionItem*> items;
    appendMissionItems(items, &temporaryParent);
    QJsonArray itemsArray;
    for (const MissionItem* item : qAsConst(items)) {
        QJsonObject itemObject;
        item->save(itemObject);
        itemsArray.append(itemObject);
    }
    inner[key(kItems)] = itemsArray;

    complexObject[key(jsonTransectStyleComplexItemKey)] = inner;
}

// Compares each stored item with the forms the generator writes: command, frame and every
// parameter. A plan may come from another program or have been edited by hand, and its items would
// be sent to the vehicle unchanged. The first mismatch ends the check and goes into the reason,
// with its index. An empty list passes.
bool TransectStyleComplexItem::_loadedItemsAreGeneratorForms(QString& reason) const
{
    const MAV_FRAME coordinateFrame = _coordinateFrame();
    auto finite = [](double v) { return std::isfinite(v); };
    // isfinite comes first because NaN compares false with everything; with the range tests
    // written the other way round it could slip through. Latitude and longitude must also lie on
    // the globe.
    auto position = [&](const MissionItem* item) {
        return finite(item->param5()) && finite(item->param6()) && finite(item->param7())
            && qAbs(item->param5()) <= 90 && qAbs(item->param6()) <= 180;
    };
    for (int i = 0; i < _loadedMissionItems.count(); i++) {
        const MissionItem* item = _loadedMissionItems[i];
        bool ok = false;
        switch (item->command()) {
        case MAV_CMD_NAV_WAYPOINT:
            // The frame must fit the current distance mode. In a pattern set to relative altitude,
            // a waypoint in the global frame is refused, since its altitude would mean something
            // else.
            ok = item->frame() == coordinateFrame && (item->param1() == 0 || item->param1() == kHoverAndCaptureHold)
                && item->param2() == 0 && item->param3() == 0 && std::isnan(item->param4()) && position(item);
            break;
        case MAV_CMD_CONDITION_GATE:
            // param2 must be 1, as _appendConditionGate writes it. param4 is 0 here, where a
            // waypoint has NaN.
            ok = item->frame() == coordinateFrame && item->param1() == 0 && item->param2() == 1
                && item->param3() == 0 && item->param4() == 0 && position(item);
            break;
        case MAV_CMD_IMAGE_START_CAPTURE:
            ok = item->frame() == MAV_FRAME_MISSION && item->param1() == 0 && item->param2() == 0 && item->param3() == 1
                && std::isnan(item->param4()) && std::isnan(item->param5()) && std::isnan(item->param6())
                && std::isnan(item->param7());
            break;
        case MAV_CMD_DO_SET_CAM_TRIGG_DIST:
            ok = item->frame() == MAV_FRAME_MISSION && finite(item->param1()) && item->param1() >= 0
                && item->param2() == 0 && item->param3() == 1 && item->param4() == 0
                && item->param5() == 0 && item->param6() == 0 && item->param7() == 0;
            break;
        case MAV_CMD_DO_CHANGE_SPEED:
            ok = item->frame() == MAV_FRAME_MISSION && (item->param1() == 0 || item->param1() == 1)
                && finite(item->param2()) && item->param2() >= 0 && item->param3() == -1 && item->param4() == 0
                && item->param5() == 0 && item->param6() == 0 && item->param7() == 0;
            break;
        case MAV_CMD_DO_MOUNT_CONTROL:
            ok = item->frame() == MAV_FRAME_MISSION && finite(item->param1()) && qAbs(item->param1()) <= 180
                && item->param2() == 0 && item->param3() == 0 && item->param4() == 0
                && item->param5() == 0 && item->param6() == 0 && item->param7() == MAV_MOUNT_MODE_MAVLINK_TARGETING;
            break;
        default:
            break;
        }
        if (!ok) {
            reason = tr("stored item %1 (command %2, frame %3) is not one this pattern generates")
                         .arg(i).arg(static_cast<int>(item->command())).arg(static_cast<int>(item->frame()));
            return false;
        }
    }
    return true;
}

// Reads a pattern or, with forPresets, just its settings. The setters used here are connected to
// _rebuildTransects, which replaces the visual points. The method does not hold _ignoreRecalc
// itself, so a caller that wants to keep the stored points has to hold it during the call. False
// comes with a text in errorString.
bool TransectStyleComplexItem::_load(const QJsonObject& complexObject, bool forPresets, QString& errorString)
{
    if (!JsonHelper::checkKeys(complexObject, { { key(jsonTransectStyleComplexItemKey), QJsonValue::Object, true } }, errorString)) {
        return false;
    }
    QJsonObject inner = complexObject.value(key(jsonTransectStyleComplexItemKey)).toObject();

    bool followTerrain = false;
    if (inner.contains(key(kVersion))) {
        const QJsonValue versionValue = inner.value(key(kVersion));
        // The default of -1 makes a version of the wrong type fail like an unknown number.
        // Comparing as double also refuses 1.5, which a conversion to int would accept as 1.
        const double version = versionValue.toDouble(-1);
        if (!versionValue.isDouble() || (version != 0 && version != 1 && version != 2)) {
            errorString = tr("TransectStyleComplexItem version %2 not supported").arg(versionValue.toVariant().toString());
            return false;
        }
    }
    const int version = inner.value(key(kVersion)).toInt(0);
    // Older plans are brought into the present form before the keys are checked, so a single list
    // of keys serves all versions. A missing version counts as 0 and is filled in, as is a missing
    // picture count. FollowTerrain is taken out and passed on to the camera settings.
    if (version < 2) {
        if (!inner.contains(key(kCameraShots))) {
            inner[key(kCameraShots)] = 0;
        }
        followTerrain = inner.value(key(kFollowTerrain)).toBool(false);
        inner.remove(key(kFollowTerrain));
        inner[key(kVersion)] = version;
    }

    const QList<JsonHelper::KeyCheck> keys = {
        { key(kVersion),                        QJsonValue::Double, true },
        { key(turnAroundDistanceName),          QJsonValue::Double, true },
        { key(cameraTriggerInTurnAroundName),   QJsonValue::Bool,   true },
        { key(hoverAndCaptureName),             QJsonValue::Bool,   true },
        { key(refly90DegreesName),              QJsonValue::Bool,   true },
        { key(kCameraShots),                    QJsonValue::Double, true },
        { key(kCameraCalc),                     QJsonValue::Object, true },
        { key(kVisualTransectPoints),           QJsonValue::Array,  !forPresets },
        { key(kItems),                          QJsonValue::Array,  !forPresets },
    };
    if (!JsonHelper::checkKeys(inner, keys, errorString)) {
        return false;
    }

    // Presets carry no drawn points and no items, so both stay as they are. A plan replaces them,
    // and the entry and exit positions are taken from the first and last point.
    if (!forPresets) {
        QVariantList points;
        if (!JsonHelper::coordinateArrayFromJson(inner.value(key(kVisualTransectPoints)), false, points, errorString)) {
            return false;
        }
        _visualTransectPoints = points;
        _coordinate     = points.isEmpty() ? QGeoCoordinate() : points.first().value<QGeoCoordinate>();
        _exitCoordinate = points.isEmpty() ? QGeoCoordinate() : points.last().value<QGeoCoordinate>();
        emit visualTransectPointsChanged();
        _isIncomplete = false;
        emit isIncompleteChanged();

        const QJsonArray itemsArray = inner.value(key(kItems)).toArray();
        // Checked before the first item is created, so an oversized file does not lead to as many
        // allocations.
        if (itemsArray.count() > MissionItem::maxPlanItemCount) {
            errorString = tr("The pattern holds %1 items; a vehicle takes at most %2").arg(itemsArray.count()).arg(MissionItem::maxPlanItemCount);
            return false;
        }
        _discardLoadedMissionItems();
        // The holder owns the items from the moment each is created. An item that fails to load is
        // not in the list yet, but is freed with the holder all the same.
        _loadedMissionItemsParent = new QObject(this);
        for (const QJsonValue& value : itemsArray) {
            auto* item = new MissionItem(_loadedMissionItemsParent);
            if (!value.isObject() || !item->load(value.toObject(), 0, errorString)) {
                if (!value.isObject()) {
                    errorString = tr("Items must hold mission item objects");
                }
                _discardLoadedMissionItems();
                return false;
            }
            _loadedMissionItems.append(item);
        }
    }

    // This has to come before everything that asks for the distance mode: the terrain keys below,
    // and the frame the stored items are checked against.
    if (!_cameraCalc.load(inner.value(key(kCameraCalc)).toObject(), followTerrain, errorString, forPresets)) {
        return false;
    }

    if (!CameraSpec::loadNumber(_turnAroundDistanceFact, inner, key(turnAroundDistanceName), errorString)) {
        return false;
    }
    _cameraTriggerInTurnAroundFact->setRawValue(inner.value(key(cameraTriggerInTurnAroundName)).toBool());
    _hoverAndCaptureFact->setRawValue(inner.value(key(hoverAndCaptureName)).toBool());
    _refly90DegreesFact->setRawValue(inner.value(key(refly90DegreesName)).toBool());
    const double shots = inner.value(key(kCameraShots)).toDouble();
    // JSON has only floating-point numbers, so the value is checked for being whole, not negative
    // and within int before the cast. 12.5 or 1e12 is refused with a message.
    if (!std::isfinite(shots) || shots < 0 || shots != std::floor(shots) || shots > INT_MAX) {
        errorString = tr("%1: %2 is not a number of pictures").arg(key(kCameraShots)).arg(shots);
        return false;
    }
    _cameraShots = static_cast<int>(shots);
    emit cameraShotsChanged();

    if (_cameraCalc.distanceMode() == TarvelinQmlGlobal::AltitudeModeCalcAboveTerrain) {
        const QList<JsonHelper::KeyCheck> terrainKeys = {
            { key(terrainAdjustToleranceName),      QJsonValue::Double, true },
            { key(terrainAdjustMaxClimbRateName),   QJsonValue::Double, true },
            { key(terrainAdjustMaxDescentRateName), QJsonValue::Double, true },
            { key(kTerrainFlightSpeed),             QJsonValue::Double, false },
        };
        if (!JsonHelper::checkKeys(inner, terrainKeys, errorString)
            || !CameraSpec::loadNumber(_terrainAdjustToleranceFact, inner, key(terrainAdjustToleranceName), errorString)
            || !CameraSpec::loadNumber(_terrainAdjustMaxClimbRateFact, inner, key(terrainAdjustMaxClimbRateName), errorString)
            || !CameraSpec::loadNumber(_terrainAdjustMaxDescentRateFact, inner, key(terrainAdjustMaxDescentRateName), errorString)) {
            return false;
        }
        // The speed is optional, as _save leaves out an unknown one. If it is there, it must be
        // greater than 0, because the rate limits divide by it.
        if (inner.contains(key(kTerrainFlightSpeed))) {
            const double speed = inner.value(key(kTerrainFlightSpeed)).toDouble();
            if (!std::isfinite(speed) || speed <= 0) {
                errorString = tr("%1: %2 is not a flight speed").arg(key(kTerrainFlightSpeed)).arg(speed);
                return false;
            }
            _vehicleSpeed = speed;
        }
    }

    // The steps below work on stored items, which a preset does not bring.
    if (forPresets) {
        return true;
    }

    // Stored items stand in for generated ones only when they are what this pattern generates.
    QString reason;
    if (!_loadedMissionItems.isEmpty() && !_loadedItemsAreGeneratorForms(reason)) {
        _discardLoadedMissionItems();
        _showAppMessage(tr("%1: the stored mission items are not used (%2); the pattern is generated again.")
                            .arg(commandName(), reason));
        // The rebuild is queued so that it runs after the calling loader has finished, when the
        // rest of the pattern is in place too. The load still counts as successful: the settings
        // are good, and the items can be generated from them.
        QMetaObject::invokeMethod(this, &TransectStyleComplexItem::_rebuildTransects, Qt::QueuedConnection);
        return true;
    }

    // The stored items already have altitudes above sea level, so the limits come straight from
    // them. No terrain query is needed in this mode after a load.
    if (_cameraCalc.distanceMode() == TarvelinQmlGlobal::AltitudeModeCalcAboveTerrain) {
        _minAMSLAltitude = qQNaN();
        _maxAMSLAltitude = qQNaN();
        for (const MissionItem* item : qAsConst(_loadedMissionItems)) {
            if (_flownCoordinateCommand(item->command())) {
                const double altitude = item->param7();
                _minAMSLAltitude = std::isnan(_minAMSLAltitude) ? altitude : qMin(_minAMSLAltitude, altitude);
                _maxAMSLAltitude = std::isnan(_maxAMSLAltitude) ? altitude : qMax(_maxAMSLAltitude, altitude);
            }
        }
    }

    // In the terrain frame the altitudes are known only after the query. Its answer sends these
    // same signals through _adjustForAvailableTerrainData, so they are not sent here.
    if (_cameraCalc.distanceMode() == TarvelinQmlGlobal::AltitudeModeTerrainFrame) {
        _queryMissionItemCoordHeights();
    } else {
        emit minAMSLAltitudeChanged();
        emit maxAMSLAltitudeChanged();
        _amslEntryAltChanged();
        _amslExitAltChanged();
        emit _updateFlightPathSegmentsSignal();
    }
    emit lastSequenceNumberChanged(lastSequenceNumber());
    return true;
}

// Adds the outline of the area to the export as a placemark. The style is given by reference, so a
// style of that name has to be defined in the same document. The flight lines are not added here.
void TransectStyleComplexItem::addKMLVisuals(KMLPlanDocument& kmlDocument)
{
    QDomElement placemark = kmlDocument.createPlacemark(tr("Survey Area"));
    kmlDocument.appendTextElement(placemark, QStringLiteral("styleUrl"),
                                  QStringLiteral("#%1").arg(QLatin1String(KMLPlanDocument::surveyPolygonStyleName)));
    placemark.appendChild(_surveyAreaPolygon.toKmlPolygonElement(kmlDocument));
}
