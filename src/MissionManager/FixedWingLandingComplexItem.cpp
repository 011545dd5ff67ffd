/*
 * Keeps the length and the glide slope of a fixed-wing final leg in step, and turns the pattern
 * into a land command, profile segments and JSON. The altitude drop between approach and landing
 * point links the two values: a new slope yields a distance, and _calcGlideSlope goes the other
 * way. Results pass through the limits of the fact they are written to. The valueSetIsDistance
 * fact records which of the two leads; it is stored with the plan and is set before the rest of
 * the pattern is loaded.
 */
#include "FixedWingLandingComplexItem.h"

#include "FactMetaData.h"
#include "JsonHelper.h"
#include "MissionItem.h"

#include <QJsonArray>
#include <QtMath>

#include <cmath>

namespace {

FactMetaData* metaDataFor(const QMap<QString, FactMetaData*>& map, const char* name)
{
    // A name that the map lacks yields a null pointer, so each name constant must match an entry
    // of the JSON resource.
    return map.value(QString::fromLatin1(name));
}

} // namespace

FixedWingLandingComplexItem::FixedWingLandingComplexItem(PlanMasterController* masterController, bool flyView)
    : LandingComplexItem        (masterController, flyView)
    , _factMetaData             (FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/FWLandingPattern.FactMetaData.json"), this))
    , _landingDistanceFact      (QString::fromLatin1(settingsGroup), metaDataFor(_factMetaData, landingDistanceName),         this)
    , _finalApproachAltitudeFact(QString::fromLatin1(settingsGroup), metaDataFor(_factMetaData, finalApproachAltitudeName),   this)
    , _loiterRadiusFact         (QString::fromLatin1(settingsGroup), metaDataFor(_factMetaData, loiterRadiusName),            this)
    , _loiterClockwiseFact      (QString::fromLatin1(settingsGroup), metaDataFor(_factMetaData, loiterClockwiseName),         this)
    , _landingHeadingFact       (QString::fromLatin1(settingsGroup), metaDataFor(_factMetaData, landingHeadingName),          this)
    , _landingAltitudeFact      (QString::fromLatin1(settingsGroup), metaDataFor(_factMetaData, landingAltitudeName),         this)
    , _glideSlopeFact           (QString::fromLatin1(settingsGroup), metaDataFor(_factMetaData, glideSlopeName),              this)
    , _useLoiterToAltFact       (QString::fromLatin1(settingsGroup), metaDataFor(_factMetaData, useLoiterToAltName),          this)
    , _stopTakingPhotosFact     (QString::fromLatin1(settingsGroup), metaDataFor(_factMetaData, stopTakingPhotosName),        this)
    , _stopTakingVideoFact      (QString::fromLatin1(settingsGroup), metaDataFor(_factMetaData, stopTakingVideoName),         this)
    , _valueSetIsDistanceFact   (QString::fromLatin1(settingsGroup), metaDataFor(_factMetaData, valueSetIsDistanceName),      this)
{
    _editorQml = QStringLiteral("qrc:/qml/FWLandingPatternEditor.qml");
    _isIncomplete = false;

    // The signals are connected only after this call, so a glide slope change made during the
    // setup does not reach _glideSlopeChanged.
    _initLandingPattern();

    connect(&_glideSlopeFact,           &Fact::valueChanged, this, &FixedWingLandingComplexItem::_glideSlopeChanged);
    connect(&_valueSetIsDistanceFact,   &Fact::valueChanged, this, &FixedWingLandingComplexItem::_setDirty);

    // Brings the dependent values in line with the leading one: heading and distance in distance
    // mode, otherwise the distance that follows from the glide slope.
    if (_valueSetIsDistanceFact.rawValue().toBool()) {
        _recalcFromHeadingAndDistanceChange();
    } else {
        _glideSlopeChanged();
    }

    setDirty(false);
}

bool FixedWingLandingComplexItem::_isFixedWingLandItem(const MissionItem& missionItem)
{
    // Matches what _createLandItem builds: either altitude frame and four zero parameters. A land
    // command with another parameter value, NaN included, is not taken as part of this pattern.
    // Changing the parameters in one place requires the same change in the other.
    return missionItem.command() == MAV_CMD_NAV_LAND
            && (missionItem.frame() == MAV_FRAME_GLOBAL_RELATIVE_ALT || missionItem.frame() == MAV_FRAME_GLOBAL)
            && missionItem.param1() == 0 && missionItem.param2() == 0 && missionItem.param3() == 0 && missionItem.param4() == 0;
}

LandingComplexItem* FixedWingLandingComplexItem::_createFixedWingItem(PlanMasterController* masterController, bool flyView)
{
    return new FixedWingLandingComplexItem(masterController, flyView);
}

MissionItem* FixedWingLandingComplexItem::_createLandItem(int seqNum, bool altRel, double lat, double lon, double alt, QObject* parent)
{
    return new MissionItem(seqNum, MAV_CMD_NAV_LAND, altRel ? MAV_FRAME_GLOBAL_RELATIVE_ALT : MAV_FRAME_GLOBAL,
                           0.0, 0.0, 0.0, 0.0,
                           lat, lon, alt,
                           true, false, parent);
}

void FixedWingLandingComplexItem::_glideSlopeChanged()
{
    // While recalculation is suppressed the distance stays as it is, so that a group of related
    // values can be set without each one driving the next.
    if (_suppressRecalc) {
        return;
    }
    const double approachAltitude   = _finalApproachAltitudeFact.rawValue().toDouble();
    const double landingAltitude    = _landingAltitudeFact.rawValue().toDouble();
    const double glideSlope         = _glideSlopeFact.rawValue().toDouble();
    // An approach not above the landing point gives no positive distance: the fact's minimum holds.
    double distance = (approachAltitude - landingAltitude) / std::tan(qDegreesToRadians(glideSlope));
    if (!std::isfinite(distance)) {
        distance = 0.0;
    }
    _setRawValueWithinLimits(&_landingDistanceFact, distance);
}

void FixedWingLandingComplexItem::_calcGlideSlope()
{
    const double approachAltitude   = _finalApproachAltitudeFact.rawValue().toDouble();
    const double landingAltitude    = _landingAltitudeFact.rawValue().toDouble();
    const double landingDistance    = _landingDistanceFact.rawValue().toDouble();
    // The inverse of the calculation above: a drop of 40 m over 381 m gives about 6 degrees. A
    // distance of 0 with a drop gives 90 degrees, which the limits then cut. Only 0 / 0 or an
    // input that is itself not finite ends in NaN, and the slope then keeps its last value.
    double glideSlope = qRadiansToDegrees(std::atan((approachAltitude - landingAltitude) / landingDistance));
    if (!std::isfinite(glideSlope)) {
        return;
    }
    _setRawValueWithinLimits(&_glideSlopeFact, glideSlope);
}

void FixedWingLandingComplexItem::moveLandingPosition(const QGeoCoordinate& coordinate)
{
    // Both values are read before the landing point moves, since setting the coordinate may alter
    // them, and are written back afterwards. Reading them later would restore the altered values.
    const QVariant savedHeading     = _landingHeadingFact.rawValue();
    const QVariant savedDistance    = _landingDistanceFact.rawValue();

    setLandingCoordinate(coordinate);
    _landingHeadingFact.setRawValue(savedHeading);
    _landingDistanceFact.setRawValue(savedDistance);
}

void FixedWingLandingComplexItem::_updateFlightPathSegmentsDontCallDirectly()
{
    // The begin and end calls bracket the rebuild and must stay paired, also when no landing point
    // is set and nothing is appended.
    _beginFlightPathSegmentsRebuild();
    if (_landingCoordSet) {
        const double entryAlt   = amslEntryAlt();
        const double exitAlt    = amslExitAlt();
        // With a loiter the aircraft has its altitude by the time it leaves the circle, so the leg
        // to the tangent point is level at the entry altitude and the descent starts there.
        // Without one, the whole leg from the final approach point descends.
        if (_useLoiterToAltFact.rawValue().toBool()) {
            _appendPatternSegment(FlightPathSegment::SegmentTypeGeneric, _finalApproachCoordinate, entryAlt, _loiterTangentCoordinate, entryAlt);
            _appendPatternSegment(FlightPathSegment::SegmentTypeLand,    _loiterTangentCoordinate, entryAlt, _landingCoordinate,       exitAlt);
        } else {
            _appendPatternSegment(FlightPathSegment::SegmentTypeLand,    _finalApproachCoordinate, entryAlt, _landingCoordinate,       exitAlt);
        }
    }
    _endFlightPathSegmentsRebuild();
    // Emitted after the rebuild has ended, so the terrain profile is worked out from the finished
    // segments.
    emit _missionController->recalcTerrainProfile();
}

void FixedWingLandingComplexItem::save(QJsonArray& missionItems)
{
    QJsonObject saveObject = _saveLandingObject();

    // Version 2 is the layout that carries the valueSetIsDistance key. load requires that key for
    // this version, so the two have to change together.
    saveObject[QString::fromLatin1(JsonHelper::jsonVersionKey)] = 2;
    saveObject[QStringLiteral("type")]                          = QStringLiteral("ComplexItem");
    saveObject[QStringLiteral("complexItemType")]               = QString::fromLatin1(jsonComplexItemTypeValue);
    saveObject[QString::fromLatin1(_jsonValueSetIsDistanceKey)] = _valueSetIsDistanceFact.rawValue().toBool();

    missionItems.append(saveObject);
}

bool FixedWingLandingComplexItem::load(const QJsonObject& complexObject, int sequenceNumber, QString& errorString)
{
    const QList<JsonHelper::KeyCheck> versionKeyInfo = {
        { QString::fromLatin1(JsonHelper::jsonVersionKey), QJsonValue::Double, true },
    };
    // The version is checked alone first. Asking for the version 2 key at this point would refuse
    // each version 1 plan.
    if (!JsonHelper::checkKeys(complexObject, versionKeyInfo, errorString)) {
        return false;
    }

    // A version that is not a whole number, such as 2.5, becomes 0 here and ends in the
    // unsupported branch.
    const int version = complexObject[QLatin1String(JsonHelper::jsonVersionKey)].toInt();
    if (version == 1) {
        // Version 1 is read without a valueSetIsDistance key, so the distance is taken as the
        // leading value. It is set before the landing object is read, as in version 2, so the mode
        // is in place while the other values arrive.
        _valueSetIsDistanceFact.setRawValue(true);
        if (!_loadLandingObject(complexObject, sequenceNumber, QString::fromLatin1(jsonComplexItemTypeValue), true /* useDeprecatedRelAltKeys */, errorString)) {
            return false;
        }
    } else if (version == 2) {
        const QList<JsonHelper::KeyCheck> v2KeyInfo = {
            { QString::fromLatin1(_jsonValueSetIsDistanceKey), QJsonValue::Bool, true },
        };
        if (!JsonHelper::checkKeys(complexObject, v2KeyInfo, errorString)) {
            return false;
        }
        _valueSetIsDistanceFact.setRawValue(complexObject[QLatin1String(_jsonValueSetIsDistanceKey)].toBool());
        if (!_loadLandingObject(complexObject, sequenceNumber, QString::fromLatin1(jsonComplexItemTypeValue), false /* useDeprecatedRelAltKeys */, errorString)) {
            return false;
        }
    } else {
        errorString = tr("%1 complex item version %2 not supported").arg(QString::fromLatin1(jsonComplexItemTypeValue)).arg(version);
        return false;
    }
    return true;
}
