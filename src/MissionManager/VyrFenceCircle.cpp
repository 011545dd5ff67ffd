/*
 * Adds an inclusion flag to a map circle and ties that flag to the circle's dirty state and its
 * JSON form. Every constructor ends in _init, which links a flag change to the dirty mark; the
 * geometry is held and parsed by the base class. Saving and loading handle the shared fence header
 * before the base's own keys.
 */
#include "VyrFenceCircle.h"

#include "VyrFenceJson.h"

const char* VyrFenceCircle::jsonInclusionKey = "inclusion";

VyrFenceCircle::VyrFenceCircle(QObject* parent)
    : VyrMapCircle(parent)
{
    _init();
}

VyrFenceCircle::VyrFenceCircle(const QGeoCoordinate& center, double radius, bool inclusion, QObject* parent)
    : VyrMapCircle(center, radius, false /* showRotation */, true /* clockwiseRotation */, parent)
    , _inclusion(inclusion)
{
    _init();
}

VyrFenceCircle::VyrFenceCircle(const VyrFenceCircle& other, QObject* parent)
    : VyrMapCircle(other.center(), other.radius()->rawValue().toDouble(), other.showRotation(), other.clockwiseRotation(),
                   parent)
    , _inclusion(other._inclusion)
{
    _init();
}

const VyrFenceCircle& VyrFenceCircle::operator=(const VyrFenceCircle& other)
{
    // The rotation and inclusion setters stay silent for equal values. The interactive flag is not
    // taken over, so the target keeps its own.
    setCenter(other.center());
    radius()->setRawValue(other.radius()->rawValue());
    setShowRotation(other.showRotation());
    setClockwiseRotation(other.clockwiseRotation());
    setInclusion(other._inclusion);
    return *this;
}

void VyrFenceCircle::_init()
{
    connect(this, &VyrFenceCircle::inclusionChanged, this, &VyrMapCircle::_setDirty);
}

void VyrFenceCircle::setInclusion(bool inclusion)
{
    if (inclusion != _inclusion) {
        _inclusion = inclusion;
        emit inclusionChanged(inclusion);
    }
}

void VyrFenceCircle::saveToJson(QJsonObject& json)
{
    VyrFenceJson::saveHeader(json, jsonInclusionKey, _jsonCurrentVersion, _inclusion);
    VyrMapCircle::saveToJson(json);
}

bool VyrFenceCircle::loadFromJson(const QJsonObject& json, QString& errorString)
{
    errorString.clear();

    if (!VyrFenceJson::checkHeader(json, jsonInclusionKey, _jsonCurrentVersion,
                                   tr("GeoFence Circle only supports version %1").arg(_jsonCurrentVersion),
                                   errorString)) {
        return false;
    }

    if (!VyrMapCircle::loadFromJson(json, errorString)) {
        return false;
    }
    // Applied last, once header and geometry have both passed, so a refused object leaves the
    // flag, center and radius as they were.
    setInclusion(json[QLatin1String(jsonInclusionKey)].toBool());
    return true;
}
