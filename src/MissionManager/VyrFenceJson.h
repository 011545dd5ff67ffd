#pragma once

#include "JsonHelper.h"

#include <QJsonObject>
#include <QList>
#include <QString>

/// The "version" and "inclusion" keys that every geofence shape writes in front of its own geometry.
namespace VyrFenceJson {

inline void saveHeader(QJsonObject& json, const char* inclusionKey, int version, bool inclusion)
{
    json.insert(QLatin1String(JsonHelper::jsonVersionKey), version);
    json.insert(QLatin1String(inclusionKey), inclusion);
}

/// True when json holds a numeric "version" equal to version and a boolean inclusion key; otherwise
/// false with errorString set (to versionError when only the version is wrong).
inline bool checkHeader(const QJsonObject& json, const char* inclusionKey, int version,
                        const QString& versionError, QString& errorString)
{
    const QList<JsonHelper::KeyCheck> keyInfoList = {
        { QLatin1String(JsonHelper::jsonVersionKey), QJsonValue::Double, true },
        { QLatin1String(inclusionKey),               QJsonValue::Bool,   true },
    };
    if (!JsonHelper::checkKeys(json, keyInfoList, errorString)) {
        return false;
    }
    if (json[QLatin1String(JsonHelper::jsonVersionKey)].toInt() != version) {
        errorString = versionError;
        return false;
    }
    return true;
}

} // namespace VyrFenceJson
