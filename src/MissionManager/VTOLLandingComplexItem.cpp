/*
 * Builds the landing pattern of a VTOL aircraft and converts it to and from plan-file JSON. The
 * constructor ties the facts to metadata read from a JSON resource, lets the base class set up the
 * pattern, then fits the landing distance to the plan view setting. Drawing follows one altitude
 * scheme: level at the entry altitude up to the landing point, then straight down to the exit
 * altitude. save() and load() add the type and version keys around the base class's landing
 * object, and _isVtolLandItem() recognises the command that _createLandItem() makes.
 */
#include "VTOLLandingComplexItem.h"

#include "FactMetaData.h"
#include "JsonHelper.h"
#include "MissionItem.h"
#include "PlanViewSettings.h"
#include "SettingsManager.h"
#include "VyrMath.h"

#include <QJsonArray>

#include <cmath>

namespace {

FactMetaData* metaDataFor(const QMap<QString, FactMetaData*>& map, const char* name)
{
    // QMap::value() yields nullptr for a name that is not in the map and does not insert it, which
    // is why the constructor tests the distance metadata before using it.
    return map.value(QString::fromLatin1(name));
}

} // namespace

VTOLLandingComplexItem::VTOLLandingComplexItem(PlanMasterController* masterController, bool flyView)
    : LandingComplexItem        (masterController, flyView)
    , _factMetaData             (FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/VTOLLandingPattern.FactMetaData.json"), this))
    , _landingDistanceFact      (QString::fromLatin1(settingsGroup), metaDataFor(_factMetaData, landingDistanceName),         this)
    , _finalApproachAltitudeFact(QString::fromLatin1(settingsGroup), metaDataFor(_factMetaData, finalApproachAltitudeName),   this)
    , _loiterRadiusFact         (QString::fromLatin1(settingsGroup), metaDataFor(_factMetaData, loiterRadiusName),            this)
    , _loiterClockwiseFact      (QString::fromLatin1(settingsGroup), metaDataFor(_factMetaData, loiterClockwiseName),         this)
    , _landingHeadingFact       (QString::fromLatin1(settingsGroup), metaDataFor(_factMetaData, landingHeadingName),          this)
    , _landingAltitudeFact      (QString::fromLatin1(settingsGroup), metaDataFor(_factMetaData, landingAltitudeName),         this)
    , _useLoiterToAltFact       (QString::fromLatin1(settingsGroup), metaDataFor(_factMetaData, useLoiterToAltName),          this)
    , _stopTakingPhotosFact     (QString::fromLatin1(settingsGroup), metaDataFor(_factMetaData, stopTakingPhotosName),        this)
    , _stopTakingVideoFact      (QString::fromLatin1(settingsGroup), metaDataFor(_factMetaData, stopTakingVideoName),         this)
{
    _editorQml = QStringLiteral("qrc:/qml/VTOLLandingPatternEditor.qml");
    _isIncomplete = false;

    // Has to run before the distance is adjusted and the pattern recalculated below, as both work
    // on what it sets up.
    _initLandingPattern();

    // The final leg is at least the distance the aircraft needs for its transition.
    FactMetaData* distanceMetaData = _landingDistanceFact.metaData();
    // Applies while the distance still equals its metadata default. Say that default is 100 and
    // the transition setting is 180: a fact at 100 becomes 180 and so does its default, while a
    // fact at 140 keeps its value, default and minimum.
    if (distanceMetaData && _settingsManager
            && fuzzyCompare(_landingDistanceFact.rawValue().toDouble(), distanceMetaData->rawDefaultValue().toDouble())) {
        Fact* transitionDistance = _settingsManager->planViewSettings()->vtolTransitionDistance();
        distanceMetaData->setRawDefaultValue(transitionDistance->rawValue());
        // The new minimum is the lower limit of the setting itself, whereas default and value take
        // the setting's current value.
        distanceMetaData->setRawMin(transitionDistance->metaData()->rawMin());
        _landingDistanceFact.setRawValue(transitionDistance->rawValue());
    }

    // The distance may just have changed, so the coordinates are derived again from heading and
    // distance. Clearing dirty comes last so that a newly built item does not count as edited
    // because of its own setup.
    _recalcFromHeadingAndDistanceChange();
    setDirty(false);
}

bool VTOLLandingComplexItem::_isVtolLandItem(const MissionItem& missionItem)
{
    // Matches the shape _createLandItem() writes: zero in the first three parameters and NaN as
    // yaw. The yaw needs isnan() because NaN compares unequal even to itself. A land command with
    // a yaw of 90 is therefore not taken as part of this pattern.
    return missionItem.command() == MAV_CMD_NAV_VTOL_LAND
            && (missionItem.frame() == MAV_FRAME_GLOBAL_RELATIVE_ALT || missionItem.frame() == MAV_FRAME_GLOBAL)
            && missionItem.param1() == 0 && missionItem.param2() == 0 && missionItem.param3() == 0 && std::isnan(missionItem.param4());
}

LandingComplexItem* VTOLLandingComplexItem::_createVtolItem(PlanMasterController* masterController, bool flyView)
{
    return new VTOLLandingComplexItem(masterController, flyView);
}

MissionItem* VTOLLandingComplexItem::_createLandItem(int seqNum, bool altRel, double lat, double lon, double alt, QObject* parent)
{
    // altRel picks the frame and nothing else; alt is written as passed, so the caller must supply
    // it relative to home or AMSL to match.
    return new MissionItem(seqNum, MAV_CMD_NAV_VTOL_LAND, altRel ? MAV_FRAME_GLOBAL_RELATIVE_ALT : MAV_FRAME_GLOBAL,
                           0.0, 0.0, 0.0,
                           qQNaN(),                                 // no yaw
                           lat, lon, alt,
                           true, false, parent);
}

void VTOLLandingComplexItem::_updateFlightPathSegmentsDontCallDirectly()
{
    // The begin and end calls bracket the rebuild even when no landing coordinate is set; in that
    // case no segment is appended between them.
    _beginFlightPathSegmentsRebuild();
    if (_landingCoordSet) {
        const double entryAlt   = amslEntryAlt();
        const double exitAlt    = amslExitAlt();
        // With a loiter, the path leaves the circle at the tangent point, so the level approach is
        // drawn in two pieces instead of one.
        if (_useLoiterToAltFact.rawValue().toBool()) {
            _appendPatternSegment(FlightPathSegment::SegmentTypeGeneric, _finalApproachCoordinate, entryAlt, _loiterTangentCoordinate, entryAlt);
            _appendPatternSegment(FlightPathSegment::SegmentTypeGeneric, _loiterTangentCoordinate, entryAlt, _landingCoordinate,       entryAlt);
        } else {
            _appendPatternSegment(FlightPathSegment::SegmentTypeGeneric, _finalApproachCoordinate, entryAlt, _landingCoordinate,       entryAlt);
        }
        // The descent has the same coordinate at both ends and differs in altitude alone: with an
        // entry at 150 m and an exit at 110 m AMSL it is a vertical line of 40 m.
        _appendPatternSegment(FlightPathSegment::SegmentTypeLand, _landingCoordinate, entryAlt, _landingCoordinate, exitAlt);
    }
    _endFlightPathSegmentsRebuild();
    emit _missionController->recalcTerrainProfile();
}

void VTOLLandingComplexItem::save(QJsonArray& missionItems)
{
    QJsonObject saveObject = _saveLandingObject();

    // These keys are set after the base class has filled the object, and before append(), which
    // stores a copy. load() accepts exactly this version number, so the two have to change
    // together.
    saveObject[QString::fromLatin1(JsonHelper::jsonVersionKey)] = 1;
    saveObject[QStringLiteral("type")]                          = QStringLiteral("ComplexItem");
    saveObject[QStringLiteral("complexItemType")]               = QString::fromLatin1(jsonComplexItemTypeValue);

    missionItems.append(saveObject);
}

bool VTOLLandingComplexItem::load(const QJsonObject& complexObject, int sequenceNumber, QString& errorString)
{
    const QList<JsonHelper::KeyCheck> versionKeyInfo = {
        { QString::fromLatin1(JsonHelper::jsonVersionKey), QJsonValue::Double, true },
    };
    if (!JsonHelper::checkKeys(complexObject, versionKeyInfo, errorString)) {
        return false;
    }

    // toInt() gives 0 for a number that is not whole, so a version of 1.5 is refused just as 2 is.
    // The base class loader runs only once the version has been accepted.
    const int version = complexObject[QLatin1String(JsonHelper::jsonVersionKey)].toInt();
    if (version != 1) {
        errorString = tr("%1 complex item version %2 not supported").arg(QString::fromLatin1(jsonComplexItemTypeValue)).arg(version);
        return false;
    }
    return _loadLandingObject(complexObject, sequenceNumber, QString::fromLatin1(jsonComplexItemTypeValue), false /* useDeprecatedRelAltKeys */, errorString);
}
