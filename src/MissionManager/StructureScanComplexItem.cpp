/*
 * Plans a flight that circles a structure at a stack of altitudes while taking pictures. The
 * outline is pushed outwards by the camera's distance to the surface to give the flight polygon,
 * and the scanned height divided by the frontal footprint gives the layer count. Edits travel
 * through the connections made in the constructor, which refresh the derived values and queue a
 * rebuild of the displayed segments. Mission items, segments and the last sequence number are each
 * worked out separately from the flight polygon and the layer count, so a change to the flight
 * pattern has to be made in all three.
 */
#include "StructureScanComplexItem.h"

#include "AppSettings.h"
#include "FactMetaData.h"
#include "JsonHelper.h"
#include "MissionController.h"
#include "MissionItem.h"
#include "PlanMasterController.h"
#include "SettingsManager.h"
#include "VyrApplication.h"
#include "VyrGeo.h"
#include "VyrLoggingCategory.h"
#include "VyrMath.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QMetaMethod>

#include <algorithm>
#include <cmath>

VYR_LOGGING_CATEGORY(StructureScanComplexItemLog, "StructureScanComplexItemLog")

namespace {

const char* const kJsonVersionKey           = "version";
const char* const kJsonTypeKey              = "type";
const char* const kJsonComplexItemTypeKey   = "complexItemType";
const char* const kJsonCameraCalcKey        = "CameraCalc";
const char* const kJsonPolygonKey           = "polygon";
// load() accepts this number only; raising it without a conversion step shuts out files saved with
// the present one.
const int         kJsonVersion              = 3;

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

/// Twice the signed area of the ring on the local east/north plane about its first vertex:
/// positive for a counter-clockwise ring as seen on a north-up map.
double signedDoubleArea(const QList<QGeoCoordinate>& ring)
{
    if (ring.count() < 3) {
        return 0;
    }
    QList<QPointF> points;
    for (const QGeoCoordinate& coordinate : ring) {
        double north = 0, east = 0, down = 0;
        geoToNed(coordinate, ring.first(), &north, &east, &down);
        // East goes to x and north to y; swapping them would flip the sign of the area and with it
        // the side the orbit is placed on.
        points.append(QPointF(east, north));
    }
    // Shoelace sum, with the modulo joining the last point to the first. A 10 m square run as
    // (0,0), (10,0), (10,10), (0,10) in east/north adds 0 + 100 + 100 + 0 = 200, twice its 100
    // square metres and positive, so counter-clockwise.
    double sum = 0;
    for (int i = 0; i < points.count(); i++) {
        const QPointF& a = points[i];
        const QPointF& b = points[(i + 1) % points.count()];
        sum += a.x() * b.y() - b.x() * a.y();
    }
    return sum;
}

} // namespace

// The order here matters: the metadata map feeds the facts, the facts must exist before they are
// connected, and the connections must stand before an outline is imported so that the import
// reaches the flight polygon.
StructureScanComplexItem::StructureScanComplexItem(PlanMasterController* masterController, bool flyView, const QString& kmlOrShpFile)
    : ComplexMissionItem(masterController, flyView)
    , _structurePolygon(this)
    , _flightPolygon(this)
    , _cameraCalc(masterController, QString::fromLatin1(settingsGroup))
{
    _metaDataMap = FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/StructureScan.SettingsGroup.json"), this);

    _scanBottomAltFact      = _newSettingsFact(scanBottomAltName);
    _structureHeightFact    = _newSettingsFact(structureHeightName);
    _layersFact             = _newSettingsFact(layersName);
    _gimbalPitchFact        = _newSettingsFact(gimbalPitchName);
    _startFromTopFact       = _newSettingsFact(startFromTopName);
    _entranceAltFact        = _newSettingsFact(entranceAltName);

    _editorQml = QStringLiteral("qrc:/qml/StructureScanEditor.qml");
    if (_settingsManager) {
        _entranceAltFact->setRawValue(_settingsManager->appSettings()->defaultMissionItemAltitude()->rawValue());
    }

    connect(_entranceAltFact,   &Fact::valueChanged, this, &StructureScanComplexItem::_setDirty);
    connect(_entranceAltFact,   &Fact::valueChanged, this, &StructureScanComplexItem::_updateCoordinateAltitudes);
    connect(_entranceAltFact,   &Fact::valueChanged, this, &StructureScanComplexItem::_amslEntryAltChanged);
    connect(_entranceAltFact,   &Fact::valueChanged, this, &StructureScanComplexItem::minAMSLAltitudeChanged);
    connect(_entranceAltFact,   &Fact::valueChanged, this, &StructureScanComplexItem::maxAMSLAltitudeChanged);
    connect(_entranceAltFact,   &Fact::valueChanged, this, &StructureScanComplexItem::_updateFlightPathSegmentsSignal);

    connect(_scanBottomAltFact, &Fact::valueChanged, this, &StructureScanComplexItem::_setDirty);
    connect(_scanBottomAltFact, &Fact::valueChanged, this, &StructureScanComplexItem::_recalcLayerInfo);
    connect(_scanBottomAltFact, &Fact::valueChanged, this, &StructureScanComplexItem::_updateFlightPathSegmentsSignal);

    connect(_layersFact,        &Fact::valueChanged, this, &StructureScanComplexItem::_setDirty);
    connect(_layersFact,        &Fact::valueChanged, this, &StructureScanComplexItem::_signalTopBottomAltChanged);
    connect(_layersFact,        &Fact::valueChanged, this, &StructureScanComplexItem::_updateLastSequenceNumber);
    connect(_layersFact,        &Fact::valueChanged, this, &StructureScanComplexItem::_recalcCameraShots);
    connect(_layersFact,        &Fact::valueChanged, this, &StructureScanComplexItem::_recalcScanDistance);
    connect(_layersFact,        &Fact::valueChanged, this, &StructureScanComplexItem::_updateFlightPathSegmentsSignal);

    connect(_gimbalPitchFact,   &Fact::valueChanged, this, &StructureScanComplexItem::_setDirty);

    connect(_startFromTopFact,  &Fact::valueChanged, this, &StructureScanComplexItem::_setDirty);
    connect(_startFromTopFact,  &Fact::valueChanged, this, &StructureScanComplexItem::_signalTopBottomAltChanged);
    connect(_startFromTopFact,  &Fact::valueChanged, this, &StructureScanComplexItem::_updateFlightPathSegmentsSignal);

    connect(_structureHeightFact, &Fact::valueChanged, this, &StructureScanComplexItem::_recalcLayerInfo);
    connect(_structureHeightFact, &Fact::valueChanged, this, &StructureScanComplexItem::_updateFlightPathSegmentsSignal);

    // The frontal footprint serves as the height of one layer and so decides the layer count; the
    // side footprint is the distance between shots along the orbit and leaves the layers alone.
    connect(_cameraCalc.adjustedFootprintFrontal(), &Fact::valueChanged, this, &StructureScanComplexItem::_recalcLayerInfo);
    connect(_cameraCalc.adjustedFootprintFrontal(), &Fact::valueChanged, this, &StructureScanComplexItem::_updateFlightPathSegmentsSignal);
    connect(_cameraCalc.adjustedFootprintSide(),    &Fact::valueChanged, this, &StructureScanComplexItem::_recalcCameraShots);
    connect(_cameraCalc.distanceToSurface(),        &Fact::valueChanged, this, &StructureScanComplexItem::_rebuildFlightPolygon);
    connect(&_cameraCalc, &CameraCalc::isManualCameraChanged, this, &StructureScanComplexItem::_updateGimbalPitch);
    // A camera edit changes the generated mission as much as any other edit: the plan must know
    // it has unsaved changes.
    connect(&_cameraCalc, &CameraSpec::dirtyChanged, this, [this](bool dirty) {
        if (dirty) {
            setDirty(true);
        }
    });

    connect(&_structurePolygon, &VyrMapPolygon::dirtyChanged,       this, &StructureScanComplexItem::_polygonDirtyChanged);
    connect(&_structurePolygon, &VyrMapPolygon::pathChanged,        this, &StructureScanComplexItem::_rebuildFlightPolygon);
    // Clearing announces its last path with one vertex left: the empty outline comes with cleared.
    connect(&_structurePolygon, &VyrMapPolygon::cleared,            this, &StructureScanComplexItem::_rebuildFlightPolygon);
    connect(&_structurePolygon, &VyrMapPolygon::isValidChanged,     this, &StructureScanComplexItem::readyForSaveStateChanged);
    connect(&_structurePolygon, &VyrMapPolygon::isValidChanged,     this, &StructureScanComplexItem::_updateWizardMode);
    connect(&_structurePolygon, &VyrMapPolygon::traceModeChanged,   this, &StructureScanComplexItem::_updateWizardMode);
    connect(&_structurePolygon, &VyrMapPolygon::countChanged,       this, &StructureScanComplexItem::_updateLastSequenceNumber);

    connect(&_flightPolygon,    &VyrMapPolygon::pathChanged,        this, &StructureScanComplexItem::_flightPathChanged);
    connect(&_flightPolygon,    &VyrMapPolygon::pathChanged,        this, &StructureScanComplexItem::_recalcCameraShots);
    connect(&_flightPolygon,    &VyrMapPolygon::pathChanged,        this, &StructureScanComplexItem::_recalcScanDistance);
    connect(&_flightPolygon,    &VyrMapPolygon::pathChanged,        this, &StructureScanComplexItem::_updateFlightPathSegmentsSignal);
    // The item count follows the flight polygon, which is rebuilt after the outline changes.
    connect(&_flightPolygon,    &VyrMapPolygon::countChanged,       this, &StructureScanComplexItem::_updateLastSequenceNumber);

    connect(this, &StructureScanComplexItem::topFlightAltChanged,     this, &StructureScanComplexItem::minAMSLAltitudeChanged);
    connect(this, &StructureScanComplexItem::topFlightAltChanged,     this, &StructureScanComplexItem::maxAMSLAltitudeChanged);
    connect(this, &StructureScanComplexItem::bottomFlightAltChanged,  this, &StructureScanComplexItem::minAMSLAltitudeChanged);
    connect(this, &StructureScanComplexItem::bottomFlightAltChanged,  this, &StructureScanComplexItem::maxAMSLAltitudeChanged);
    connect(this, &StructureScanComplexItem::wizardModeChanged,       this, &StructureScanComplexItem::readyForSaveStateChanged);
    // An item that already has its outline (from a file) has nothing left for the wizard to do:
    // left on, the wizard would wait for an outline change that never comes.
    connect(this, &StructureScanComplexItem::wizardModeChanged,       this, &StructureScanComplexItem::_updateWizardMode);
    connect(this, &StructureScanComplexItem::flightPolygonErrorChanged, this, &StructureScanComplexItem::readyForSaveStateChanged);
    connect(this, &StructureScanComplexItem::amslEntryAltChanged,     this, &StructureScanComplexItem::amslExitAltChanged);

    // Segment altitudes have the home altitude added in, so moving home shifts them even when
    // nothing in the item is edited.
    connect(_missionController, &MissionController::plannedHomePositionChanged, this, &StructureScanComplexItem::_updateFlightPathSegmentsSignal);

    // Several changes in one pass of the event loop rebuild the segments once.
    connect(this, &StructureScanComplexItem::_updateFlightPathSegmentsSignal,
            this, &StructureScanComplexItem::_updateFlightPathSegmentsDontCallDirectly, Qt::QueuedConnection);
    if (VyrApplication* app = VyrApplication::instance()) {
        app->registerCompressedSignal(QMetaMethod::fromSignal(&StructureScanComplexItem::_updateFlightPathSegmentsSignal));
    }

    _recalcLayerInfo();

    if (!kmlOrShpFile.isEmpty()) {
        _structurePolygon.loadKMLOrSHPFile(kmlOrShpFile);
        _structurePolygon.setDirty(false);
    }

    // Comes last because the steps above can mark the item dirty, and a newly built item has no
    // edits to save.
    setDirty(false);
}

// Needs _metaDataMap filled first. The name is both the metadata lookup and, in save() and load(),
// the JSON key. The fact is parented to this item and goes with it.
SettingsFact* StructureScanComplexItem::_newSettingsFact(const char* name)
{
    FactMetaData* metaData = _metaDataMap.value(key(name));
    Q_ASSERT(metaData);
    return new SettingsFact(key(settingsGroup), metaData, this);
}

void StructureScanComplexItem::setDirty(bool dirty)
{
    // Clean means all of it: a later edit of the outline or the camera must announce itself again.
    if (!dirty) {
        // Done even when the item is already clean, which is why it stands outside the flag check
        // below. The handlers in this class ignore a dirty signal that carries false.
        _structurePolygon.setDirty(false);
        _cameraCalc.setDirty(false);
    }
    if (_dirty != dirty) {
        _dirty = dirty;
        emit dirtyChanged(_dirty);
    }
}

void StructureScanComplexItem::_setDirty()
{
    setDirty(true);
}

// Only a dirty outline is passed on. A clean one must not clean the item, which may hold other
// unsaved edits.
void StructureScanComplexItem::_polygonDirtyChanged(bool dirty)
{
    if (dirty) {
        setDirty(true);
    }
}

void StructureScanComplexItem::setSequenceNumber(int sequenceNumber)
{
    if (_sequenceNumber != sequenceNumber) {
        _sequenceNumber = sequenceNumber;
        emit sequenceNumberChanged(sequenceNumber);
        emit lastSequenceNumberChanged(lastSequenceNumber());
    }
}

int StructureScanComplexItem::_layerCount() const
{
    return _layersFact->rawValue().toInt();
}

int StructureScanComplexItem::lastSequenceNumber() const
{
    // Without a usable flight polygon no items are generated; the item still keeps its own
    // number, so that no two items share one.
    const int vertexCount = _flightPolygon.count();
    if (vertexCount < 3) {
        return _sequenceNumber;
    }
    // Mirrors appendMissionItems(): two items ahead of the layers and two after them, and per
    // layer one waypoint for each vertex, one more to close the ring and two trigger commands.
    // With number 10, 4 vertices and 2 layers that is 4 + 2 * 7 = 18 items, numbered 10 to 27, and
    // 10 + 14 + 3 = 27. Change both together, or the numbers of the next item overlap or leave a
    // gap.
    return _sequenceNumber + ((vertexCount + 3) * std::max(_layerCount(), 0)) + 3;
}

void StructureScanComplexItem::_updateLastSequenceNumber()
{
    emit lastSequenceNumberChanged(lastSequenceNumber());
}

VisualMissionItem::ReadyForSaveState StructureScanComplexItem::readyForSaveState() const
{
    if (_structurePolygon.count() < 3 || _wizardMode || !_flightPolygonError.isEmpty()) {
        return NotReadyForSaveData;
    }
    return ReadyForSave;
}

// The wizard is named first because an unfinished outline is normal while it runs. If neither
// check applies, the result is the offset error, which is empty when the item is ready.
QString StructureScanComplexItem::readyForSaveReason() const
{
    if (_wizardMode) {
        return tr("The scan is not set up yet.");
    }
    if (_structurePolygon.count() < 3) {
        return tr("The structure outline needs at least 3 vertices.");
    }
    return _flightPolygonError;
}

QGeoCoordinate StructureScanComplexItem::coordinate() const
{
    if (_flightPolygon.count() == 0) {
        return QGeoCoordinate();
    }
    // The clamp keeps an entry index that outlived a larger polygon in range: index 5 on a polygon
    // of 4 vertices gives vertex 3.
    const int entryVertex = std::min(_entryVertex, _flightPolygon.count() - 1);
    return _flightPolygon.vertexCoordinate(entryVertex);
}

// NaN stands for an unknown home altitude. It carries through the additions in the AMSL getters,
// so they return NaN rather than a height that looks real.
double StructureScanComplexItem::_plannedHomeAltitude() const
{
    const QGeoCoordinate home = _missionController->plannedHomePosition();
    return home.isValid() ? home.altitude() : qQNaN();
}

double StructureScanComplexItem::amslEntryAlt() const
{
    return _entranceAltFact->rawValue().toDouble() + _plannedHomeAltitude();
}

// The entrance counts as well as the layers because the vehicle arrives and leaves at that height.
// With the entrance at 50 m, the lowest layer at 5 m and home at 100 m, the result is 105 m.
double StructureScanComplexItem::minAMSLAltitude() const
{
    return std::min(_entranceAltFact->rawValue().toDouble(), bottomFlightAlt()) + _plannedHomeAltitude();
}

double StructureScanComplexItem::maxAMSLAltitude() const
{
    return std::max(_entranceAltFact->rawValue().toDouble(), topFlightAlt()) + _plannedHomeAltitude();
}

// Layers are flown through their middles, hence the half layer height. Starting from the top with
// a structure of 50 m and 3 layers of 10 m, the lowest pass is 50 - (5 + 20) = 25 m; starting from
// a scan bottom of 0 m it is 5 m.
double StructureScanComplexItem::bottomFlightAlt() const
{
    const double layerHeight = _cameraCalc.adjustedFootprintFrontal()->rawValue().toDouble();
    if (_startFromTopFact->rawValue().toBool()) {
        return _structureHeightFact->rawValue().toDouble() - ((layerHeight / 2) + (layerHeight * (_layerCount() - 1)));
    }
    return _scanBottomAltFact->rawValue().toDouble() + (layerHeight / 2);
}

// With the same numbers the highest pass is 45 m from the top and 5 + 20 + 0 = 25 m from the
// bottom. The stack hangs from the structure height or stands on the scan bottom, so the two modes
// need not cover the same altitudes.
double StructureScanComplexItem::topFlightAlt() const
{
    const double layerHeight = _cameraCalc.adjustedFootprintFrontal()->rawValue().toDouble();
    if (_startFromTopFact->rawValue().toBool()) {
        return _structureHeightFact->rawValue().toDouble() - (layerHeight / 2);
    }
    return (layerHeight / 2) + (layerHeight * (_layerCount() - 1)) + _scanBottomAltFact->rawValue().toDouble();
}

double StructureScanComplexItem::_firstLayerAltitude() const
{
    const double layerHeight = _cameraCalc.adjustedFootprintFrontal()->rawValue().toDouble();
    if (_startFromTopFact->rawValue().toBool()) {
        return _structureHeightFact->rawValue().toDouble() - (layerHeight / 2);
    }
    return _scanBottomAltFact->rawValue().toDouble() + (layerHeight / 2);
}

// Index 0 is the first layer flown. With a structure of 30 m and layers of 10 m, starting from the
// top, indexes 0, 1 and 2 give 25, 15 and 5 m. The result has no home altitude in it; the segment
// builder adds that itself.
double StructureScanComplexItem::_layerAltitude(int layerIndex) const
{
    const double layerHeight = _cameraCalc.adjustedFootprintFrontal()->rawValue().toDouble();
    const double step = _startFromTopFact->rawValue().toBool() ? -layerHeight : layerHeight;
    return _firstLayerAltitude() + (step * layerIndex);
}

double StructureScanComplexItem::timeBetweenShots() const
{
    // Written as a negated comparison so that a NaN speed, as well as zero or a negative one,
    // returns 0 instead of reaching the division.
    if (!(_vehicleSpeed > 0)) {
        return 0;
    }
    return _cameraCalc.adjustedFootprintSide()->rawValue().toDouble() / _vehicleSpeed;
}

void StructureScanComplexItem::setMissionFlightStatus(MissionController::MissionFlightStatus_t& missionFlightStatus)
{
    ComplexMissionItem::setMissionFlightStatus(missionFlightStatus);
    if (!fuzzyCompare(missionFlightStatus.vehicleSpeed, _vehicleSpeed)) {
        _vehicleSpeed = missionFlightStatus.vehicleSpeed;
        emit timeBetweenShotsChanged();
    }
}

// Moves only the entrance and exit height. The layers follow from the structure height, the scan
// bottom and the footprint. The fact's own connections send the updates.
void StructureScanComplexItem::applyNewAltitude(double newAltitude)
{
    _entranceAltFact->setRawValue(newAltitude);
}

double StructureScanComplexItem::greatestDistanceTo(const QGeoCoordinate& other) const
{
    double greatest = 0;
    for (const QGeoCoordinate& vertex : _flightPolygon.coordinateList()) {
        greatest = std::max(greatest, vertex.distanceTo(other));
    }
    return greatest;
}

void StructureScanComplexItem::rotateEntryPoint()
{
    const int vertexCount = _flightPolygon.count();
    _entryVertex++;
    // Wraps to the first vertex after the last, 3 to 0 on four vertices. With an empty polygon the
    // index goes straight back to 0.
    if (_entryVertex >= vertexCount) {
        _entryVertex = 0;
    }
    emit coordinateChanged(coordinate());
    emit exitCoordinateChanged(exitCoordinate());
}

void StructureScanComplexItem::_setFlightPolygonError(const QString& error)
{
    if (error != _flightPolygonError) {
        _flightPolygonError = error;
        emit flightPolygonErrorChanged();
    }
}

void StructureScanComplexItem::_rebuildFlightPolygon()
{
    const int savedEntryVertex = _entryVertex;
    _entryVertex = 0;

    const QList<QGeoCoordinate> outline = _structurePolygon.coordinateList();
    // Starts again from the outline each time; offsetting the old flight polygon would push it
    // further out at every rebuild.
    _flightPolygon = _structurePolygon;

    if (outline.count() >= 3) {
        // The offset moves edges to their left for a positive distance, which is the outside of a
        // clockwise ring only. Outlines come in either winding (drawn, plan files, shape files):
        // take the side from the ring itself so that the orbit is always outside the structure.
        double distance = _cameraCalc.distanceToSurface()->rawValue().toDouble();
        // A zero area keeps the positive distance. For 25 m, a counter-clockwise ring is offset by
        // -25 and a clockwise one by 25.
        if (signedDoubleArea(outline) > 0) {
            distance = -distance;
        }
        if (_flightPolygon.offset(distance)) {
            _setFlightPolygonError(QString());
        } else {
            // The edges do not meet (collinear or repeated vertices): orbiting the structure's own
            // outline would fly into it, so there is no flight path until the outline is mended.
            _flightPolygon.clear();
            _setFlightPolygonError(tr("The structure outline has edges in line with each other or repeated vertices; "
                                      "no flight path can be placed around it. Move or remove those vertices."));
        }
    } else {
        // Too few vertices is not an offset failure: readyForSaveReason() has its own text for it,
        // so an old error is cleared.
        _setFlightPolygonError(QString());
    }

    // The chosen entry survives when its index still exists. With entry 3, going from 4 vertices
    // to 5 keeps it, and going to 3 falls back to vertex 0.
    if (savedEntryVertex < _flightPolygon.count()) {
        _entryVertex = savedEntryVertex;
    }
    emit coordinateChanged(coordinate());
    emit exitCoordinateChanged(exitCoordinate());
}

void StructureScanComplexItem::_flightPathChanged()
{
    // Latitudes and longitudes compared shifted into 0..180 and 0..360.
    double north = 0.0;
    double south = 180.0;
    double east  = 0.0;
    double west  = 360.0;
    double bottom = 100000.0;
    double top    = 0.0;
    for (const QGeoCoordinate& vertex : _flightPolygon.coordinateList()) {
        const double lat = vertex.latitude() + 90.0;
        const double lon = vertex.longitude() + 180.0;
        north = std::max(north, lat);
        south = std::min(south, lat);
        east  = std::max(east, lon);
        west  = std::min(west, lon);
        const double alt = vertex.altitude();
        // A vertex may carry no altitude, given as NaN; letting it into min and max would make the
        // result depend on the order of their arguments.
        if (!std::isnan(alt)) {
            bottom = std::min(bottom, alt);
            top    = std::max(top, alt);
        }
    }
    setBoundingCube(VyrGeoBoundingCube(QGeoCoordinate(north - 90.0, west - 180.0, bottom),
                                       QGeoCoordinate(south - 90.0, east - 180.0, top)));

    emit coordinateChanged(coordinate());
    emit exitCoordinateChanged(exitCoordinate());
    emit greatestDistanceToChanged();

    if (_isIncomplete) {
        _isIncomplete = false;
        emit isIncompleteChanged();
    }
}

double StructureScanComplexItem::_flightPolygonPerimeter() const
{
    const QList<QGeoCoordinate> vertices = _flightPolygon.coordinateList();
    double perimeter = 0;
    // The modulo adds the closing edge from the last vertex to the first. An empty list does not
    // enter the loop, so there is no modulo by zero.
    for (int i = 0; i < vertices.count(); i++) {
        perimeter += vertices[i].distanceTo(vertices[(i + 1) % vertices.count()]);
    }
    return perimeter;
}

void StructureScanComplexItem::_recalcCameraShots()
{
    const double triggerDistance = _cameraCalc.adjustedFootprintSide()->rawValue().toDouble();
    int cameraShots = 0;
    if (triggerDistance > 0 && _flightPolygon.count() >= 3) {
        const double perimeter = _flightPolygonPerimeter();
        if (perimeter > 0) {
            // Shots are rounded down per orbit before the layers multiply them, since the trigger
            // is switched off and on again at each layer. A 205 m perimeter with shots 10 m apart
            // gives 20 per orbit, and 60 for 3 layers.
            cameraShots = std::max(_layerCount(), 0) * static_cast<int>(perimeter / triggerDistance);
        }
    }
    if (cameraShots != _cameraShots) {
        _cameraShots = cameraShots;
        emit cameraShotsChanged(_cameraShots);
    }
}

void StructureScanComplexItem::_recalcLayerInfo()
{
    const double surfaceHeight = std::max(_structureHeightFact->rawValue().toDouble() - _scanBottomAltFact->rawValue().toDouble(), 0.0);
    const double layerHeight   = _cameraCalc.adjustedFootprintFrontal()->rawValue().toDouble();
    // One layer is the least this sets, also when the footprint is zero or the height is not
    // finite; converting such a quotient to int would be undefined.
    int layers = 1;
    if (layerHeight > 0 && std::isfinite(surfaceHeight)) {
        // Rounded up so that a remainder gets a layer of its own: 23 m with 10 m layers is 2.3 and
        // becomes 3.
        layers = std::max(1, static_cast<int>(std::ceil(surfaceHeight / layerHeight)));
    }
    // Overwrites a count set earlier, and through the fact's connections refreshes the photos, the
    // distance and the sequence numbers.
    _layersFact->setRawValue(layers);
}

void StructureScanComplexItem::_recalcScanDistance()
{
    double scanDistance = 0;
    if (_flightPolygon.count() >= 3) {
        const double surfaceHeight = std::max(_structureHeightFact->rawValue().toDouble() - _scanBottomAltFact->rawValue().toDouble(), 0.0);
        // One orbit per layer plus a single pass over the scanned height for the moves between
        // layers: 200 m around, 3 layers and 30 m of height make 630 m. The way between the
        // entrance altitude and the layers is left out.
        scanDistance = (_flightPolygonPerimeter() * _layerCount()) + surfaceHeight;
    }
    qCDebug(StructureScanComplexItemLog) << "StructureScanComplexItem--_recalcScanDistance layers: " << _layerCount()
                                         << " structure height: " << _structureHeightFact->rawValue().toDouble()
                                         << " scanDistance: " << scanDistance;
    if (!fuzzyCompare(scanDistance, _scanDistance)) {
        _scanDistance = scanDistance;
        emit complexDistanceChanged();
    }
}

void StructureScanComplexItem::_updateGimbalPitch()
{
    if (!_cameraCalc.isManualCamera()) {
        _gimbalPitchFact->setRawValue(0);
    }
}

void StructureScanComplexItem::_signalTopBottomAltChanged()
{
    emit topFlightAltChanged();
    emit bottomFlightAltChanged();
}

void StructureScanComplexItem::_updateCoordinateAltitudes()
{
    emit coordinateChanged(coordinate());
    emit exitCoordinateChanged(exitCoordinate());
}

void StructureScanComplexItem::_updateWizardMode()
{
    // Testing _wizardMode stops this slot from calling itself without end, as wizardModeChanged is
    // connected back to it. Trace mode holds the wizard open, since tracing may still be going on
    // when the outline is already valid.
    if (_structurePolygon.isValid() && !_structurePolygon.traceMode() && _wizardMode) {
        setWizardMode(false);
    }
}

void StructureScanComplexItem::_clearInternal()
{
    setDirty(true);
    emit specifiesCoordinateChanged();
    emit lastSequenceNumberChanged(lastSequenceNumber());
}

void StructureScanComplexItem::_setShowAltColor(bool showAltColor)
{
    _structurePolygon.setShowAltColor(showAltColor);
}

void StructureScanComplexItem::_segmentTerrainCollisionChanged(bool terrainCollision)
{
    ComplexMissionItem::_segmentTerrainCollisionChanged(terrainCollision);
    _setShowAltColor(_collidingSegmentCount != 0);
}

void StructureScanComplexItem::_updateFlightPathSegmentsDontCallDirectly()
{
    _setShowAltColor(false);
    _beginFlightPathSegmentsRebuild();

    const QList<QGeoCoordinate> vertices = _flightPolygon.coordinateList();
    const int vertexCount = vertices.count();
    if (vertexCount > 2) {
        const double homeAltitude   = _plannedHomeAltitude();
        const double entranceAlt    = _entranceAltFact->rawValue().toDouble() + homeAltitude;
        const QGeoCoordinate entry  = vertices[std::min(_entryVertex, vertexCount - 1)];
        const int layerCount        = _layerCount();

        // Holds the height the vehicle is leaving. Starting it at layer 0 makes the approach a
        // vertical move at the entry vertex and gives the exit segment a height even if there are
        // no layers.
        double previousLayerAlt = _layerAltitude(0) + homeAltitude;
        _appendPatternSegment(FlightPathSegment::SegmentTypeGeneric, entry, entranceAlt, entry, previousLayerAlt);
        for (int layer = 0; layer < layerCount; layer++) {
            const double layerAlt = _layerAltitude(layer) + homeAltitude;
            if (layer > 0) {
                _appendPatternSegment(FlightPathSegment::SegmentTypeGeneric, entry, previousLayerAlt, entry, layerAlt);
            }
            // Edges are laid from vertex 0 and not from the entry vertex. The ring is closed, so
            // the set of segments is the same either way.
            for (int i = 0; i < vertexCount - 1; i++) {
                _appendPatternSegment(FlightPathSegment::SegmentTypeGeneric, vertices[i], layerAlt, vertices[i + 1], layerAlt);
            }
            _appendPatternSegment(FlightPathSegment::SegmentTypeGeneric, vertices.last(), layerAlt, vertices.first(), layerAlt);
            previousLayerAlt = layerAlt;
        }
        _appendPatternSegment(FlightPathSegment::SegmentTypeGeneric, entry, previousLayerAlt, entry, entranceAlt);
    }

    _endFlightPathSegmentsRebuild();
    _setShowAltColor(_collidingSegmentCount != 0);
    emit _missionController->recalcTerrainProfile();
}

void StructureScanComplexItem::appendMissionItems(QList<MissionItem*>& items, QObject* missionItemParent)
{
    const QList<QGeoCoordinate> vertices = _flightPolygon.coordinateList();
    const int vertexCount = vertices.count();
    if (vertexCount < 3) {
        // No flight path (no outline yet, or one that cannot be offset): nothing to fly.
        return;
    }

    int seqNum = _sequenceNumber;
    const double entranceAlt        = _entranceAltFact->rawValue().toDouble();
    const double triggerDistance    = _cameraCalc.adjustedFootprintSide()->rawValue().toDouble();
    const int entryVertex           = std::min(_entryVertex, vertexCount - 1);
    const QGeoCoordinate entry      = vertices[entryVertex];

    // Numbers are handed out in call order, so moving a call also moves its item in the mission.
    // missionItemParent is passed to each new item as its parent.
    auto append = [&](MAV_CMD command, MAV_FRAME frame, double p1, double p2, double p3, double p4, double p5, double p6, double p7) {
        items.append(new MissionItem(seqNum++, command, frame, p1, p2, p3, p4, p5, p6, p7,
                                     true /* autoContinue */, false /* isCurrentItem */, missionItemParent));
    };

    append(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, qQNaN(), entry.latitude(), entry.longitude(), entranceAlt);

    const QGeoCoordinate center = _flightPolygon.center();
    // The altitude is sent relative to home, so a centre without one is aimed at home level.
    const double centerAlt = std::isnan(center.altitude()) ? 0.0 : center.altitude();
    append(MAV_CMD_DO_SET_ROI, MAV_FRAME_GLOBAL_RELATIVE_ALT, MAV_ROI_LOCATION, 0, 0, 0, center.latitude(), center.longitude(), centerAlt);

    const int layerCount = _layerCount();
    for (int layer = 0; layer < layerCount; layer++) {
        const double layerAlt = _layerAltitude(layer);
        // The index runs to vertexCount inclusive to fly back to the entry and close the ring: 4
        // vertices entered at 1 are flown as 1, 2, 3, 0, 1.
        for (int i = 0; i <= vertexCount; i++) {
            const QGeoCoordinate& vertex = vertices[(entryVertex + i) % vertexCount];
            append(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, qQNaN(), vertex.latitude(), vertex.longitude(), layerAlt);
            // Triggering begins after the first waypoint of the layer, once the vehicle is on the
            // orbit and not on the way to it. The third parameter, 1, takes a picture at once.
            if (i == 0) {
                append(MAV_CMD_DO_SET_CAM_TRIGG_DIST, MAV_FRAME_MISSION, triggerDistance, 0, 1, 0, 0, 0, 0);
            }
        }
        // Distance 0 stops the trigger, so no pictures are taken by distance while changing
        // layers.
        append(MAV_CMD_DO_SET_CAM_TRIGG_DIST, MAV_FRAME_MISSION, 0, 0, 0, 0, 0, 0, 0);
    }

    // Region of interest type 0 means none, which ends the aiming before the exit waypoint.
    append(MAV_CMD_DO_SET_ROI, MAV_FRAME_MISSION, 0, 0, 0, 0, 0, 0, 0);
    append(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, qQNaN(), entry.latitude(), entry.longitude(), entranceAlt);
}

void StructureScanComplexItem::save(QJsonArray& missionItems)
{
    // The flight polygon and its error text are not stored, as both are rebuilt from the outline
    // and the camera distance.
    QJsonObject saveObject;

    saveObject[key(kJsonVersionKey)]            = kJsonVersion;
    saveObject[key(kJsonTypeKey)]               = QStringLiteral("ComplexItem");
    saveObject[key(kJsonComplexItemTypeKey)]    = key(jsonComplexItemTypeValue);

    saveObject[key(entranceAltName)]            = _entranceAltFact->rawValue().toDouble();
    saveObject[key(scanBottomAltName)]          = _scanBottomAltFact->rawValue().toDouble();
    saveObject[key(structureHeightName)]        = _structureHeightFact->rawValue().toDouble();
    saveObject[key(layersName)]                 = _layersFact->rawValue().toDouble();
    saveObject[key(gimbalPitchName)]            = _gimbalPitchFact->rawValue().toDouble();
    saveObject[key(startFromTopName)]           = _startFromTopFact->rawValue().toBool();

    QJsonObject cameraCalcObject;
    _cameraCalc.save(cameraCalcObject);
    saveObject[key(kJsonCameraCalcKey)] = cameraCalcObject;

    _structurePolygon.saveToJson(saveObject);

    missionItems.append(saveObject);
}

bool StructureScanComplexItem::load(const QJsonObject& complexObject, int sequenceNumber, QString& errorString)
{
    const QList<JsonHelper::KeyCheck> keyInfoList = {
        { key(kJsonVersionKey),         QJsonValue::Double, true },
        { key(kJsonTypeKey),            QJsonValue::String, true },
        { key(kJsonComplexItemTypeKey), QJsonValue::String, true },
        { key(kJsonPolygonKey),         QJsonValue::Array,  true },
        { key(scanBottomAltName),       QJsonValue::Double, true },
        { key(structureHeightName),     QJsonValue::Double, true },
        { key(layersName),              QJsonValue::Double, true },
        { key(kJsonCameraCalcKey),      QJsonValue::Object, true },
        { key(entranceAltName),         QJsonValue::Double, true },
        { key(gimbalPitchName),         QJsonValue::Double, true },
        { key(startFromTopName),        QJsonValue::Bool,   true },
    };
    // Checked before anything is touched, so a file with a missing or mistyped key leaves the item
    // as it was.
    if (!JsonHelper::checkKeys(complexObject, keyInfoList, errorString)) {
        return false;
    }

    // From here on a failed load leaves the outline empty and does not bring back the previous
    // one.
    _structurePolygon.clear();

    if (!isComplexItemOfType(complexObject, QString::fromLatin1(jsonComplexItemTypeValue), errorString)) {
        return false;
    }

    const int version = complexObject[key(kJsonVersionKey)].toInt();
    if (version != kJsonVersion) {
        errorString = tr("%1 version %2 not supported").arg(key(jsonComplexItemTypeValue)).arg(version);
        return false;
    }

    setSequenceNumber(sequenceNumber);

    // Read before the outline so that the flight polygon built from it uses the stored distance to
    // the surface.
    if (!_cameraCalc.load(complexObject[key(kJsonCameraCalcKey)].toObject(), false /* deprecatedFollowTerrain */,
                          errorString, false /* forPresets */)) {
        return false;
    }

    _scanBottomAltFact->setRawValue(complexObject[key(scanBottomAltName)].toDouble());
    _layersFact->setRawValue(complexObject[key(layersName)].toDouble());
    _structureHeightFact->setRawValue(complexObject[key(structureHeightName)].toDouble());
    _startFromTopFact->setRawValue(complexObject[key(startFromTopName)].toBool());
    _entranceAltFact->setRawValue(complexObject[key(entranceAltName)].toDouble());
    // Set after the camera is loaded, since switching to a camera that is not manual resets the
    // pitch to 0.
    _gimbalPitchFact->setRawValue(complexObject[key(gimbalPitchName)].toDouble());

    if (!_structurePolygon.loadFromJson(complexObject, errorString)) {
        _structurePolygon.clear();
        return false;
    }

    return true;
}
