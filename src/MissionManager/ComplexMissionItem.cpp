/*
 * Supplies what pattern items share: named presets in the settings store, a list of flight path
 * segments with a count of those that hit terrain, and the type check made before loading JSON.
 * Presets live under a group path built from the subclass's settings group, and an empty group
 * turns them off. The segment list is rebuilt between a begin and an end call, with the new
 * segments appended in between; signals from the segments then keep the collision count current.
 */
#include "ComplexMissionItem.h"

#include "PlanMasterController.h"
#include "Vehicle.h"
#include "VehicleUserFeedback.h"
#include "VyrCorePlugin.h"
#include "VyrOptions.h"
#include "VyrToolbox.h"

#include <QCborMap>
#include <QCoreApplication>
#include <QCborValue>
#include <QSettings>

// masterController must not be null, as it is dereferenced here, while a null toolbox is accepted.
// _settingsManager is read through _toolbox, so _toolbox has to stay declared before it in the
// class.
ComplexMissionItem::ComplexMissionItem(PlanMasterController* masterController, bool flyView)
    : VisualMissionItem(masterController, flyView)
    , _toolbox(masterController->toolbox())
    , _settingsManager(_toolbox ? _toolbox->settingsManager() : nullptr)
{
    // A pattern given relative to home announces new absolute altitudes when home moves.
    connect(_missionController, &MissionController::plannedHomePositionChanged, this, &ComplexMissionItem::_amslEntryAltChanged);
    connect(_missionController, &MissionController::plannedHomePositionChanged, this, &ComplexMissionItem::_amslExitAltChanged);
    connect(_missionController, &MissionController::plannedHomePositionChanged, this, &ComplexMissionItem::minAMSLAltitudeChanged);
    connect(_missionController, &MissionController::plannedHomePositionChanged, this, &ComplexMissionItem::maxAMSLAltitudeChanged);
}

void ComplexMissionItem::_showAppMessage(const QString& message)
{
    VehicleUserFeedback::instance()->showAppMessage(message);
}

void ComplexMissionItem::loadPreset(const QString& /*name*/)
{
    _showAppMessage(tr("This Pattern does not support Presets."));
}

void ComplexMissionItem::savePreset(const QString& /*name*/)
{
    _showAppMessage(tr("This Pattern does not support Presets."));
}

bool ComplexMissionItem::isValidPresetName(const QString& name)
{
    // QSettings takes '/' as its group separator and on Windows treats a backslash the same way.
    // Trimming serves the blank test alone: "   " is refused, but " a " is accepted and stored
    // with its spaces.
    return !name.trimmed().isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

QString ComplexMissionItem::_presetsGroupPath() const
{
    // A settings group "Survey" gives "Survey/_presets", which keeps preset names apart from the
    // other keys of that group.
    return presetsSettingsGroup() + QLatin1Char('/') + QLatin1String(presetsGroupName);
}

void ComplexMissionItem::deletePreset(const QString& name)
{
    VyrCorePlugin* corePlugin = _toolbox ? _toolbox->corePlugin() : nullptr;
    // Comes before the name checks so that the user is told why a built-in preset stays; the
    // refusals below are silent.
    if (corePlugin && corePlugin->options()->surveyBuiltInPresetNames().contains(name)) {
        _showAppMessage(tr("'%1' is a built-in preset which cannot be deleted.").arg(name));
        return;
    }
    // An empty key would remove every preset of the group, a separator another group's key.
    if (!presetsSupported() || !isValidPresetName(name)) {
        return;
    }

    QSettings settings;
    settings.beginGroup(_presetsGroupPath());
    settings.remove(name);
    settings.endGroup();
    emit presetNamesChanged();
}

QStringList ComplexMissionItem::presetNames()
{
    if (!presetsSupported()) {
        return QStringList();
    }
    QSettings settings;
    settings.beginGroup(_presetsGroupPath());
    // Returns the direct keys of the group and not those of nested groups. The group needs no
    // explicit end, because the local settings object goes away here.
    return settings.childKeys();
}

void ComplexMissionItem::_storePresetObject(const QString& name, QJsonObject& presetObject)
{
    if (!presetsSupported()) {
        return;
    }
    if (!isValidPresetName(name)) {
        _showAppMessage(tr("'%1' is not a valid preset name. A name must not be blank or contain '/' or '\\'.").arg(name));
        return;
    }
    QSettings settings;
    settings.beginGroup(_presetsGroupPath());
    // _readPresetObject takes the same route backwards, from variant through CBOR to JSON, so the
    // two must change together or stored presets become unreadable.
    settings.setValue(name, QCborMap::fromJsonObject(presetObject).toVariantMap());
    settings.endGroup();
    emit presetNamesChanged();
}

QJsonObject ComplexMissionItem::_readPresetObject(const QString& name)
{
    if (!presetsSupported() || !isValidPresetName(name)) {
        return QJsonObject();
    }
    QSettings settings;
    settings.beginGroup(_presetsGroupPath());
    // A name that is not stored gives an invalid variant, which turns into an undefined CBOR
    // value, then an empty map and so an empty object.
    return QCborValue::fromVariant(settings.value(name)).toMap().toJsonObject();
}

void ComplexMissionItem::addKMLVisuals(KMLPlanDocument& /*kmlDocument*/)
{
}

// Relies on a segment reporting changes of its state, not repeats. With two segments colliding,
// one coming clear takes the count from 2 to 1 and the signal still carries true; it carries false
// once the count is 0. The guard keeps the count from going negative.
void ComplexMissionItem::_segmentTerrainCollisionChanged(bool terrainCollision)
{
    if (terrainCollision) {
        _collidingSegmentCount++;
    } else if (_collidingSegmentCount > 0) {
        _collidingSegmentCount--;
    }
    emit terrainCollisionChanged(_collidingSegmentCount != 0);
}

void ComplexMissionItem::_appendPatternSegment(FlightPathSegment::SegmentType segmentType,
                                               const QGeoCoordinate& coord1, double coord1AMSLAlt,
                                               const QGeoCoordinate& coord2, double coord2AMSLAlt)
{
    auto* segment = new FlightPathSegment(segmentType, coord1, coord1AMSLAlt, coord2, coord2AMSLAlt, true /* queryTerrainData */, this);

    connect(segment, &FlightPathSegment::terrainCollisionChanged,   this,               &ComplexMissionItem::_segmentTerrainCollisionChanged);
    // The recalculations are queued, so they run from the event loop after the current change is
    // complete, whereas the collision count above is updated at once.
    connect(segment, &FlightPathSegment::terrainCollisionChanged,   _missionController, &MissionController::recalcTerrainProfile, Qt::QueuedConnection);
    connect(segment, &FlightPathSegment::amslTerrainHeightsChanged, _missionController, &MissionController::recalcTerrainProfile, Qt::QueuedConnection);
    connect(segment, &FlightPathSegment::terrainUnknownChanged,     _missionController, &MissionController::_recalcMissionFlightStatusSignal, Qt::QueuedConnection);

    _flightPathSegments.insert(_flightPathSegments.count(), segment);

    // The segment may already collide when its constructor returns, before the connections
    // existed, so that state is counted by hand. The terrain heights below are announced for the
    // same reason.
    if (segment->terrainCollision()) {
        _segmentTerrainCollisionChanged(true);
    }
    if (!segment->amslTerrainHeights().isEmpty()) {
        emit _missionController->recalcTerrainProfile();
    }
}

void ComplexMissionItem::_beginFlightPathSegmentsRebuild()
{
    // The count belongs to the old segments. It has to be zero before new ones are appended, since
    // those add to it as they arrive.
    if (_collidingSegmentCount != 0) {
        _collidingSegmentCount = 0;
        emit terrainCollisionChanged(false);
    }

    // Stays open until _endFlightPathSegmentsRebuild, so each begin needs its matching end, even
    // when no segment is added.
    _flightPathSegments.beginReset();
    // The old segments go with deferred deletion: cut them off first, so that an answer that
    // still reaches one of them cannot count a collision for a segment that is gone.
    for (int i = 0; i < _flightPathSegments.count(); i++) {
        QObject* segment = _flightPathSegments.get(i);
        disconnect(segment, nullptr, this, nullptr);
        disconnect(segment, nullptr, _missionController, nullptr);
    }
    _flightPathSegments.clearAndDeleteAll();
}

void ComplexMissionItem::_endFlightPathSegmentsRebuild()
{
    _flightPathSegments.endReset();
    // Announces the final state once the list is complete. A count of 0 needs no signal here,
    // because the begin call already sent false if there had been a collision.
    if (_collidingSegmentCount != 0) {
        emit terrainCollisionChanged(true);
    }
}

bool ComplexMissionItem::isComplexItemOfType(const QJsonObject& json, const QString& complexItemType, QString& errorString)
{
    // A missing key or a value that is not a string reads as empty and so fails the comparison
    // below.
    const QString itemType    = json.value(QStringLiteral("type")).toString();
    const QString complexType = json.value(QStringLiteral("complexItemType")).toString();
    if (itemType != QLatin1String("ComplexItem") || complexType != complexItemType) {
        // One arg call fills all three places together, so a '%1' inside a type text from the file
        // is not expanded. A simple item without a complex type ends the message with
        // "SimpleItem:".
        errorString = tr("%1 does not support loading this complex mission item type: %2:%3")
                          .arg(QCoreApplication::applicationName(), itemType, complexType);
        return false;
    }
    return true;
}
