/*
 * Keeps a point's position in three facts and rebuilds the coordinate from them on each read, so
 * moving the point as a whole and editing one field change the same values. The metadata
 * describing the facts is read from a JSON resource on first need and then shared by the points
 * through a static map.
 */
#include "RallyPoint.h"

#include "FactMetaData.h"

namespace {
const char* const kMetaDataFile     = ":/json/RallyPoint.FactMetaData.json";
const char* const kLongitudeName    = "Longitude";
const char* const kLatitudeName     = "Latitude";
const char* const kAltitudeName     = "RelativeAltitude";
} // namespace

QMap<QString, FactMetaData*> RallyPoint::_metaDataMap;

RallyPoint::RallyPoint(const QGeoCoordinate& coordinate, QObject* parent)
    : QObject(parent)
    , _longitudeFact(0, QLatin1String(kLongitudeName), FactMetaData::valueTypeDouble)
    , _latitudeFact (0, QLatin1String(kLatitudeName),  FactMetaData::valueTypeDouble)
    , _altitudeFact (0, QLatin1String(kAltitudeName),  FactMetaData::valueTypeDouble)
{
    // Runs before _factSetup connects the facts, so the initial values do not pass through
    // _sendCoordinateChanged.
    setCoordinate(coordinate);
    _factSetup();
}

RallyPoint::~RallyPoint() = default;

void RallyPoint::_cacheMetaDataMap()
{
    _metaDataMap = FactMetaData::createMapFromJsonFile(QLatin1String(kMetaDataFile), nullptr);
}

// Static, so it can be called before a point exists; that is why it fills the shared map itself
// when the map is empty.
double RallyPoint::defaultAltitude()
{
    if (_metaDataMap.isEmpty()) {
        _cacheMetaDataMap();
    }
    const FactMetaData* metaData = _metaDataMap.value(QLatin1String(kAltitudeName));
    return metaData && metaData->defaultValueAvailable() ? metaData->rawDefaultValue().toDouble() : 0.0;
}

void RallyPoint::_factSetup()
{
    if (_metaDataMap.isEmpty()) {
        _cacheMetaDataMap();
    }
    for (Fact* fact : { &_longitudeFact, &_latitudeFact, &_altitudeFact }) {
        if (FactMetaData* metaData = _metaDataMap.value(fact->name())) {
            fact->setMetaData(metaData);
        }
        _textFieldFacts.append(QVariant::fromValue(fact));
        connect(fact, &Fact::valueChanged, this, &RallyPoint::_sendCoordinateChanged);
    }
}

QGeoCoordinate RallyPoint::coordinate() const
{
    return QGeoCoordinate(_latitudeFact.rawValue().toDouble(), _longitudeFact.rawValue().toDouble(),
                          _altitudeFact.rawValue().toDouble());
}

void RallyPoint::setCoordinate(const QGeoCoordinate& coordinate)
{
    // Setting the position the point already has emits nothing and leaves the dirty flag alone.
    if (coordinate == this->coordinate()) {
        return;
    }
    _longitudeFact.setRawValue(coordinate.longitude());
    _latitudeFact.setRawValue(coordinate.latitude());
    _altitudeFact.setRawValue(coordinate.altitude());
    emit coordinateChanged(coordinate);
    setDirty(true);
}

void RallyPoint::setDirty(bool dirty)
{
    if (_dirty != dirty) {
        _dirty = dirty;
        emit dirtyChanged(dirty);
    }
}

// One edited fact is reported as the whole coordinate; the point's own dirty flag is not touched
// here.
void RallyPoint::_sendCoordinateChanged()
{
    emit coordinateChanged(coordinate());
}
