#pragma once

#include "JsonHelper.h"

#include <QCoreApplication>
#include <QGeoCoordinate>
#include <QJsonArray>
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

/// The most vertices a path of a plan file may hold; a larger one is refused, not read.
constexpr int maxVertices = 10000;

/// Reads the coordinates (altitude optional) under key; false with errorString set when the key is
/// missing, does not hold a coordinate array, holds more than maxVertices entries or a vertex
/// without a valid latitude and longitude.
inline bool loadPath(const QJsonObject& json, const char* key, QVariantList& coordinates, QString& errorString)
{
    if (!JsonHelper::checkRequiredKeys(json, QStringList{ QLatin1String(key) }, errorString)) {
        return false;
    }
    const QJsonValue value = json[QLatin1String(key)];
    if (value.isArray() && value.toArray().count() > maxVertices) {
        errorString = QCoreApplication::translate("VyrMapPathJson", "%1 has %2 vertices; at most %3 are read")
                          .arg(QLatin1String(key)).arg(value.toArray().count()).arg(maxVertices);
        return false;
    }
    if (!JsonHelper::coordinateArrayFromJson(value, false /* altitudeRequired */, coordinates, errorString)) {
        return false;
    }
    // An out-of-range or missing latitude or longitude would become an invented geometry.
    for (int i = 0; i < coordinates.count(); i++) {
        if (!coordinates[i].value<QGeoCoordinate>().isValid()) {
            errorString = QCoreApplication::translate("VyrMapPathJson", "%1 vertex %2 is not a valid latitude and longitude")
                              .arg(QLatin1String(key)).arg(i + 1);
            coordinates.clear();
            return false;
        }
    }
    return true;
}

} // namespace VyrMapPathJson
