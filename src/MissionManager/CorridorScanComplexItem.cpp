/*
 * Turns a centre line, a corridor width and a camera footprint into parallel survey passes, and
 * stores or restores them as JSON. A change of line or width marks the item dirty and rebuilds the
 * outline polygon; the passes themselves are offset from the line, not cut from that polygon, and
 * are then reordered for the chosen start corner. Loading a plan runs with _ignoreRecalc set so
 * that the stored geometry stays, while a preset keeps the item's line and sequence number and
 * ends in a rebuild. Transects and shot estimate share one pass count and one upper limit.
 */
#include "CorridorScanComplexItem.h"

#include "AppSettings.h"
#include "FactMetaData.h"
#include "JsonHelper.h"
#include "MissionController.h"
#include "SettingsManager.h"
#include "VyrApplication.h"

#include <QCoreApplication>
#include <QJsonArray>

#include <algorithm>

#include <cmath>

VYR_LOGGING_CATEGORY(CorridorScanComplexItemLog, "CorridorScanComplexItemLog")

namespace {
// These strings belong to the stored plan format. _save and _load must agree on them, and a
// changed spelling makes existing plans and presets unreadable.
const char* const kVersion          = "version";
const char* const kType             = "type";
const char* const kComplexItemType  = "complexItemType";
const char* const kComplexItem      = "ComplexItem";
const char* const kEntryPoint       = "EntryPoint";
const char* const kPolyline         = "polyline";

QString key(const char* name) { return QString::fromLatin1(name); }

using TransectPoint = TransectStyleComplexItem::TransectPoint_t;

/// Reverses the flight direction of a transect; entry and exit swap, turnarounds stay.
void reverseTransect(QList<TransectPoint>& transect)
{
    // Turnaround, entry, interior, exit, turnaround reads turnaround, exit, interior, entry,
    // turnaround after the reversal. Swapping the two labels puts the entry ahead of the exit
    // again. The else matters: with two separate tests an entry would become an exit and at once
    // an entry again.
    std::reverse(transect.begin(), transect.end());
    for (TransectPoint& point : transect) {
        if (point.kind == TransectStyleComplexItem::PointKindEntry) {
            point.kind = TransectStyleComplexItem::PointKindExit;
        } else if (point.kind == TransectStyleComplexItem::PointKindExit) {
            point.kind = TransectStyleComplexItem::PointKindEntry;
        }
    }
}

/// A transect point carries no altitude.
TransectPoint flatPoint(const QGeoCoordinate& coordinate, TransectStyleComplexItem::TransectPointKind kind)
{
    TransectPoint point;
    point.coordinate = QGeoCoordinate(coordinate.latitude(), coordinate.longitude());
    point.kind = kind;
    return point;
}
} // namespace

CorridorScanComplexItem::CorridorScanComplexItem(PlanMasterController* masterController, bool flyView, const QString& kmlFile)
    : TransectStyleComplexItem(masterController, flyView, QString::fromLatin1(settingsGroup))
    , _corridorPolyline(this)
{
    _metaDataMap = FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/CorridorScan.SettingsGroup.json"), this);
    FactMetaData* widthMetaData = _metaDataMap.value(key(corridorWidthName));
    // The width has no default without its metadata, so the JSON resource must define an entry
    // named by corridorWidthName.
    Q_ASSERT(widthMetaData);
    _corridorWidthFact = new SettingsFact(QString::fromLatin1(settingsGroup), widthMetaData, this);
    _editorQml = QStringLiteral("qrc:/qml/CorridorScanEditor.qml");

    // The distance to the surface is taken from the application's default altitude unless a known
    // camera is in use and the operator set the distance itself.
    if (_cameraCalc.isManualCamera() || !_cameraCalc.valueSetIsDistance()->rawValue().toBool()) {
        if (_settingsManager) {
            _cameraCalc.distanceToSurface()->setRawValue(_settingsManager->appSettings()->defaultMissionItemAltitude()->rawValue());
        }
    }

    // The connections are made before the KML file is read, so a path change during that load
    // already builds the corridor polygon.
    connect(_corridorWidthFact, &Fact::valueChanged,          this, &CorridorScanComplexItem::_setDirty);
    connect(&_corridorPolyline, &VyrMapPolyline::pathChanged, this, &CorridorScanComplexItem::_setDirty);
    connect(_corridorWidthFact, &Fact::valueChanged,          this, &CorridorScanComplexItem::_rebuildCorridorPolygon);
    connect(&_corridorPolyline, &VyrMapPolyline::pathChanged, this, &CorridorScanComplexItem::_rebuildCorridorPolygon);
    connect(&_corridorPolyline, &VyrMapPolyline::dirtyChanged, this, &CorridorScanComplexItem::_polylineDirtyChanged);
    connect(&_corridorPolyline, &VyrMapPolyline::isValidChanged,   this, &CorridorScanComplexItem::_updateWizardMode);
    connect(&_corridorPolyline, &VyrMapPolyline::traceModeChanged, this, &CorridorScanComplexItem::_updateWizardMode);
    // An item made from a file already has its line: switching the wizard on then ends it at once.
    connect(this, &VisualMissionItem::wizardModeChanged, this, &CorridorScanComplexItem::_updateWizardMode);

    if (!kmlFile.isEmpty()) {
        _corridorPolyline.loadKMLFile(kmlFile);
        // The line is marked clean first and the item last, which also clears what the setup and
        // the load above have marked dirty.
        _corridorPolyline.setDirty(false);
    }
    setDirty(false);
}

QString CorridorScanComplexItem::patternName() const
{
    return MissionController::corridorScanComplexItemName();
}

QString CorridorScanComplexItem::commandDescription() const
{
    return tr("Corridor Scan");
}

QString CorridorScanComplexItem::commandName() const
{
    return tr("Corridor Scan");
}

QString CorridorScanComplexItem::abbreviation() const
{
    return tr("C");
}

double CorridorScanComplexItem::transectSpacing() const
{
    // The side footprint is the distance between neighbouring passes. With 0.3 m the result is
    // 100000 m, and a corridor 50 m wide then gets ceil(0.0005) = 1 pass.
    const double spacing = _cameraCalc.adjustedFootprintSide()->rawValue().toDouble();
    // An unknown footprint (no camera yet) must not turn into thousands of passes.
    return spacing < 0.5 ? 100000.0 : spacing;
}

int CorridorScanComplexItem::transectCount() const
{
    const double width = _corridorWidthFact->rawValue().toDouble();
    // Written as a negation so that NaN lands here too, along with zero and negative widths. A
    // line without width is still flown once.
    if (!(width > 0)) {
        return 1;
    }
    // Rounded up so that the passes cover the full width: 50 m at a spacing of 20 m gives
    // ceil(2.5) = 3. The comparison is done in double, before the cast, because a huge count would
    // not fit an int.
    const double count = std::ceil(width / transectSpacing());
    // Kept in int range; anything past the limit is refused by the rebuild anyway.
    return count > maxTransectCount ? maxTransectCount + 1 : static_cast<int>(count);
}

double CorridorScanComplexItem::_triggerDistance() const
{
    return _cameraCalc.adjustedFootprintFrontal()->rawValue().toDouble();
}

double CorridorScanComplexItem::timeBetweenShots()
{
    // A vehicle speed of zero gives 0 rather than a division by zero.
    return _vehicleSpeed == 0 ? 0 : _triggerDistance() / _vehicleSpeed;
}

void CorridorScanComplexItem::_polylineDirtyChanged(bool dirty)
{
    // Only the change to dirty is passed on. A line that becomes clean says nothing about the
    // width or the entry point, which may still be unsaved.
    if (dirty) {
        setDirty(true);
    }
}

void CorridorScanComplexItem::_rebuildCorridorPolygon()
{
    if (_corridorPolyline.count() < 2) {
        _surveyAreaPolygon.clear();
        return;
    }

    const double halfWidth = _corridorWidthFact->rawValue().toDouble() / 2.0;
    const QList<QGeoCoordinate> left  = _corridorPolyline.offsetCoordinates(halfWidth);
    const QList<QGeoCoordinate> right = _corridorPolyline.offsetCoordinates(-halfWidth);

    // The left side runs forwards and the right side backwards, which makes one closed ring. With
    // three vertices the order is L0 L1 L2 R2 R1 R0; appending the right side forwards would make
    // the outline cross itself.
    QList<QGeoCoordinate> outline = left;
    for (int i = right.count() - 1; i >= 0; i--) {
        outline.append(right[i]);
    }

    // Only the filled polygon is worth a rebuild of the transects, not the empty one in between.
    const bool ignoreRecalc = _ignoreRecalc;
    _ignoreRecalc = true;
    _surveyAreaPolygon.clear();
    // The earlier value is put back instead of false, because this slot also runs inside _load,
    // where the flag is already set and has to stay set until the load is through.
    _ignoreRecalc = ignoreRecalc;
    _surveyAreaPolygon.appendVertices(outline);
}

void CorridorScanComplexItem::_updateWizardMode()
{
    // The test of wizardMode() also ends the recursion: setWizardMode(false) emits the signal that
    // calls this slot again, and the second call finds nothing to do.
    if (_corridorPolyline.count() >= 2 && !_corridorPolyline.traceMode() && wizardMode()) {
        setWizardMode(false);
    }
}

void CorridorScanComplexItem::_rebuildTransectsPhase1()
{
    // The test comes before the discard, so a suppressed rebuild leaves both the loaded mission
    // items and the existing transects untouched.
    if (_ignoreRecalc) {
        return;
    }

    _discardLoadedMissionItems();
    _transects.clear();

    if (_corridorPolyline.count() > 1) {
        const double spacing    = transectSpacing();
        const double width      = _corridorWidthFact->rawValue().toDouble();
        const int    count      = transectCount();
        const double turnaround = _turnAroundDistanceFact->rawValue().toDouble();

        // Above the limit _transects stays empty. The message appears once until a rebuild fits
        // the limit again, since each edit of width or spacing comes through here; the log entry
        // is written each time.
        if (count > maxTransectCount) {
            if (!_transectLimitReported) {
                _transectLimitReported = true;
                _showAppMessage(tr("Corridor Scan: a corridor %1 m wide at a spacing of %2 m needs more than %3 passes. "
                                   "Narrow the corridor or widen the spacing.")
                                    .arg(width).arg(spacing).arg(maxTransectCount));
            }
            qCWarning(CorridorScanComplexItemLog) << "transect limit exceeded: width" << width << "spacing" << spacing;
        } else {
            _transectLimitReported = false;
            for (int k = 0; k < count; k++) {
                // Passes sit in the middle of their strips, counted from the positive offset side.
                // Width 90 and spacing 30 give positions 15, 45, 75 and offsets 30, 0, -30. If the
                // width is no multiple of the spacing, the last strip reaches past the edge: width
                // 100 gives a fourth pass at -55. A single pass takes the centre line, as the
                // formula would put it far outside when the spacing is the 100000 m stand-by.
                const double position = spacing / 2.0 + k * spacing;
                const double offset   = count == 1 ? 0 : width / 2.0 - position;
                const QList<QGeoCoordinate> line = _corridorPolyline.offsetCoordinates(offset);
                if (line.count() < 2) {
                    continue;   // all vertices on one spot: no pass to fly
                }
                const int last = line.count() - 1;

                QList<TransectPoint_t> transect;
                transect.reserve(line.count() + 2);
                for (int i = 0; i <= last; i++) {
                    const TransectPointKind kind = i == 0 ? PointKindEntry : (i == last ? PointKindExit : PointKindInterior);
                    transect.append(flatPoint(line[i], kind));
                }
                if (turnaround > 0) {
                    const QGeoCoordinate& first = line[0];
                    const QGeoCoordinate& end   = line[last];
                    // A negative distance steps backwards along the azimuth. The azimuth points
                    // from the end vertex into the pass, so the turnaround point lies outside it,
                    // in line with the first or last leg. Both azimuths need a second vertex,
                    // which the count test above ensures.
                    transect.prepend(flatPoint(first.atDistanceAndAzimuth(-turnaround, first.azimuthTo(line[1])), PointKindTurnaround));
                    transect.append(flatPoint(end.atDistanceAndAzimuth(-turnaround, end.azimuthTo(line[last - 1])), PointKindTurnaround));
                }
                _transects.append(transect);
            }
        }
    }

    // Start corner: 1 and 3 start from the last pass, 2 and 3 from the other end of the line.
    if (_entryPoint == 1 || _entryPoint == 3) {
        std::reverse(_transects.begin(), _transects.end());
    }
    if (_entryPoint == 2 || _entryPoint == 3) {
        for (QList<TransectPoint_t>& transect : _transects) {
            reverseTransect(transect);
        }
    }
    // Consecutive passes fly in opposite directions.
    for (int i = 1; i < _transects.count(); i += 2) {
        reverseTransect(_transects[i]);
    }
}

void CorridorScanComplexItem::_recalcCameraShots()
{
    const double triggerDistance = _triggerDistance();
    int shots = 0;
    if (triggerDistance > 0) {
        double count = 0;
        // With triggering in turnarounds the whole flown distance counts. Otherwise each pass is
        // rounded up on its own, using the centre line's length: 1000 m at 30 m gives 34 shots,
        // and three passes give 102. Past the transect limit there are no passes, hence no shots.
        if (_cameraTriggerInTurnAroundFact->rawValue().toBool()) {
            count = std::ceil(_complexDistance / triggerDistance);
        } else {
            const int passes = transectCount() > maxTransectCount ? 0 : transectCount();
            count = std::ceil(_corridorPolyline.length() / triggerDistance) * passes;
        }
        // Infinite or NaN counts become 0, and large ones are capped before the cast, which is
        // undefined for values outside the int range.
        shots = std::isfinite(count) && count > 0 ? static_cast<int>(qMin(count, double(INT_MAX))) : 0;
    }
    _cameraShots = shots;
    emit cameraShotsChanged();
}

void CorridorScanComplexItem::rotateEntryPoint()
{
    // Steps through 0, 1, 2, 3 and back to 0.
    _entryPoint = _entryPoint >= 3 ? 0 : _entryPoint + 1;
    // The start corner is part of the plan.
    setDirty(true);
    _rebuildTransects();
}

void CorridorScanComplexItem::save(QJsonArray& missionItems)
{
    QJsonObject saveObject;
    _save(saveObject);
    missionItems.append(saveObject);
}

void CorridorScanComplexItem::_save(QJsonObject& saveObject)
{
    // The base writes first, so the keys set below win if a name occurs twice. Plans and presets
    // share this object, and _load demands each of its required keys for both, the line included.
    TransectStyleComplexItem::_save(saveObject);
    saveObject[key(kVersion)]                   = jsonVersion;
    saveObject[key(kType)]                      = key(kComplexItem);
    saveObject[key(kComplexItemType)]           = key(jsonComplexItemTypeValue);
    saveObject[key(corridorWidthName)]          = _corridorWidthFact->rawValue().toDouble();
    saveObject[key(kEntryPoint)]                = _entryPoint;
    _corridorPolyline.saveToJson(saveObject);
}

bool CorridorScanComplexItem::load(const QJsonObject& complexObject, int sequenceNumber, QString& errorString)
{
    return _load(complexObject, sequenceNumber, errorString, false);
}

bool CorridorScanComplexItem::_load(const QJsonObject& complexObject, int sequenceNumber, QString& errorString, bool forPresets)
{
    // Clears the flag on each return path; a failed load that left it set would block later
    // rebuilds. It ends up false whatever it was before.
    struct RecalcGuard {
        bool& flag;
        ~RecalcGuard() { flag = false; }
    } guard { _ignoreRecalc };
    _ignoreRecalc = !forPresets;

    const QList<JsonHelper::KeyCheck> keys = {
        { key(kVersion),            QJsonValue::Double, true },
        { key(kType),               QJsonValue::String, true },
        { key(kComplexItemType),    QJsonValue::String, true },
        { key(corridorWidthName),   QJsonValue::Double, true },
        { key(kEntryPoint),         QJsonValue::Double, true },
        { key(kPolyline),           QJsonValue::Array,  true },
    };
    if (!JsonHelper::checkKeys(complexObject, keys, errorString)) {
        return false;
    }

    if (!isComplexItemOfType(complexObject, key(jsonComplexItemTypeValue), errorString)) {
        return false;
    }

    const double version = complexObject.value(key(kVersion)).toDouble();
    if (version != jsonVersion) {
        errorString = tr("%1 complex item version %2 not supported").arg(key(jsonComplexItemTypeValue)).arg(version);
        return false;
    }

    // A stored entry point outside the four corners would silently mean corner 0.
    const double entryPoint = complexObject.value(key(kEntryPoint)).toDouble();
    // The floor test refuses fractions such as 1.5, which the later cast to int would cut to 1.
    // These checks come before the line is loaded, so a rejected value leaves the current line in
    // place.
    if (entryPoint != std::floor(entryPoint) || entryPoint < 0 || entryPoint > 3) {
        errorString = tr("%1: %2 is not an entry point (0 to 3)").arg(key(kEntryPoint)).arg(entryPoint);
        return false;
    }
    if (!forPresets && !_corridorPolyline.loadFromJson(complexObject, errorString)) {
        return false;
    }

    // A preset applies to the item where it stands in the mission.
    if (!forPresets) {
        setSequenceNumber(sequenceNumber);
    }

    if (!TransectStyleComplexItem::_load(complexObject, forPresets, errorString)) {
        return false;
    }

    // For a preset recalculation is on here, so the width change can trigger a rebuild while
    // _entryPoint still holds the old corner. The closing rebuild in loadPreset settles that.
    _corridorWidthFact->setRawValue(complexObject.value(key(corridorWidthName)).toDouble());
    _entryPoint = static_cast<int>(entryPoint);

    _ignoreRecalc = false;
    // The distance is summed from the restored points, since a file load has run no rebuild that
    // would supply it. Fewer than two points give 0.
    _complexDistance = 0;
    for (int i = 1; i < _visualTransectPoints.count(); i++) {
        _complexDistance += _visualTransectPoints[i - 1].value<QGeoCoordinate>().distanceTo(_visualTransectPoints[i].value<QGeoCoordinate>());
    }
    emit complexDistanceChanged();
    // A shot count that is already there is kept; only a zero is replaced by the estimate, which
    // needs the distance computed above.
    if (_cameraShots == 0) {
        _recalcCameraShots();
    }
    return true;
}

void CorridorScanComplexItem::loadPreset(const QString& name)
{
    QString errorString;
    const QJsonObject presetObject = _readPresetObject(name);
    if (!_load(presetObject, 0, errorString, true)) {
        _showAppMessage(tr("Internal Error: Preset load failed. Name: %1 Error: %2").arg(name, errorString));
    }
    // Runs after a failed load as well, so the transects match whatever settings the item now
    // holds.
    _rebuildTransects();
}

void CorridorScanComplexItem::savePreset(const QString& name)
{
    QJsonObject saveObject;
    _save(saveObject);
    _storePresetObject(name, saveObject);
}
