#include "VyrFencePolygon.h"

#include "JsonHelper.h"

const char* VyrFencePolygon::jsonInclusionKey = "inclusion";

VyrFencePolygon::VyrFencePolygon(bool inclusion, QObject* parent)
    : VyrMapPolygon(parent)
    , _inclusion(inclusion)
{
    _init();
}

VyrFencePolygon::VyrFencePolygon(const VyrFencePolygon& other, QObject* parent)
    : VyrMapPolygon(parent)
    , _inclusion(other._inclusion)
{
    VyrMapPolygon::operator=(other);
    _init();
}

const VyrFencePolygon& VyrFencePolygon::operator=(const VyrFencePolygon& other)
{
    VyrMapPolygon::operator=(other);
    setInclusion(other._inclusion);
    return *this;
}

void VyrFencePolygon::_init()
{
    connect(this, &VyrFencePolygon::inclusionChanged, this, &VyrFencePolygon::_setDirty);
}

void VyrFencePolygon::_setDirty()
{
    setDirty(true);
}

void VyrFencePolygon::setInclusion(bool inclusion)
{
    if (inclusion != _inclusion) {
        _inclusion = inclusion;
        emit inclusionChanged(inclusion);
    }
}

void VyrFencePolygon::saveToJson(QJsonObject& json)
{
    json.insert(QLatin1String(JsonHelper::jsonVersionKey), _jsonCurrentVersion);
    json.insert(QLatin1String(jsonInclusionKey), _inclusion);
    VyrMapPolygon::saveToJson(json);
}

bool VyrFencePolygon::loadFromJson(const QJsonObject& json, QString& errorString)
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
        errorString = tr("GeoFence Polygon only supports version %1").arg(_jsonCurrentVersion);
        return false;
    }

    if (!VyrMapPolygon::loadFromJson(json, errorString)) {
        return false;
    }
    setInclusion(json[QLatin1String(jsonInclusionKey)].toBool());
    return true;
}
