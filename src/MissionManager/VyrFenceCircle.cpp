#include "VyrFenceCircle.h"

#include "JsonHelper.h"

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
    json.insert(QLatin1String(JsonHelper::jsonVersionKey), _jsonCurrentVersion);
    json.insert(QLatin1String(jsonInclusionKey), _inclusion);
    VyrMapCircle::saveToJson(json);
}

bool VyrFenceCircle::loadFromJson(const QJsonObject& json, QString& errorString)
{
    errorString.clear();

    const QList<JsonHelper::KeyCheck> keyInfoList = {
        { QLatin1String(JsonHelper::jsonVersionKey), QJsonValue::Double, true },
        { QLatin1String(jsonInclusionKey),           QJsonValue::Bool,   true },
    };
    if (!JsonHelper::checkKeys(json, keyInfoList, errorString)) {
        return false;
    }

    if (json[QLatin1String(JsonHelper::jsonVersionKey)].toInt() != _jsonCurrentVersion) {
        errorString = tr("GeoFence Circle only supports version %1").arg(_jsonCurrentVersion);
        return false;
    }

    if (!VyrMapCircle::loadFromJson(json, errorString)) {
        return false;
    }
    setInclusion(json[QLatin1String(jsonInclusionKey)].toBool());
    return true;
}
