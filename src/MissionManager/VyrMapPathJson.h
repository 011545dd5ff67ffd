#pragma once

#include "JsonHelper.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVariantList>

/// The JSON form shared by the map polygon and polyline: one key holding the array of vertex coordinates.
namespace VyrMapPathJson {

inline void savePath(QJsonObject& json, const char* key, const QVariantList& path)
{
    QJsonValue jsonValue;
    JsonHelper::coordinateArrayToJson(path, jsonValue);
    json.insert(QLatin1String(key), jsonValue);
}

/// Reads the coordinates (altitude optional) under key; false with errorString set when the key is
/// missing or does not hold a coordinate array.
inline bool loadPath(const QJsonObject& json, const char* key, QVariantList& coordinates, QString& errorString)
{
    if (!JsonHelper::checkRequiredKeys(json, QStringList{ QLatin1String(key) }, errorString)) {
        return false;
    }
    return JsonHelper::coordinateArrayFromJson(json[QLatin1String(key)], false /* altitudeRequired */, coordinates,
                                               errorString);
}

} // namespace VyrMapPathJson
