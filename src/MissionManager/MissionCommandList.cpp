/*
 * Loads one JSON file of command descriptions into a map from command id to record when the list
 * is constructed, and then serves lookups. The map takes records one at a time while loading, but
 * the id list is filled at the very end. A failure part way therefore leaves commandIds() empty,
 * although records read before it can still be found by id.
 */
#include "MissionCommandList.h"

#include "JsonHelper.h"
#include "MissionCommandUIInfo.h"
#include "VyrLoggingCategory.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

const char* MissionCommandList::fileTypeValue = "MavCmdInfo";

namespace {

const char* kMavCmdInfoJsonKey = "mavCmdInfo";

} // namespace

MissionCommandList::MissionCommandList(const QString& jsonFilename, bool isBaseFile, QObject* parent)
    : QObject(parent)
{
    _loadMavCmdInfoJson(jsonFilename, isBaseFile);
}

MissionCommandUIInfo* MissionCommandList::getUIInfo(int command) const
{
    return _infoMap.value(command, nullptr);
}

void MissionCommandList::_loadMavCmdInfoJson(const QString& jsonFilename, bool isBaseFile)
{
    if (jsonFilename.isEmpty()) {
        return;
    }

    qCDebug(MissionCommandsLog) << "Loading" << jsonFilename;

    QString     errorString;
    int         version = 0;
    const QJsonObject jsonObject = JsonHelper::openInternalJsonFile(jsonFilename, QLatin1String(fileTypeValue),
                                                                    1, 1, version, errorString);
    if (!errorString.isEmpty()) {
        qWarning() << "Internal Error: " << errorString;
        return;
    }

    const QJsonValue infoArrayValue = jsonObject.value(QLatin1String(kMavCmdInfoJsonKey));
    if (!infoArrayValue.isArray()) {
        qWarning() << jsonFilename << "mavCmdInfo not array";
        return;
    }

    const QJsonArray infoArray = infoArrayValue.toArray();
    for (const QJsonValue& infoValue : infoArray) {
        if (!infoValue.isObject()) {
            qWarning() << jsonFilename << "mavCmdArray should contain objects";
            return;
        }

        // Parented to the list, so records are freed with it and callers of getUIInfo only borrow
        // them.
        MissionCommandUIInfo* uiInfo = new MissionCommandUIInfo(this);
        QString loadError;
        if (!uiInfo->loadJsonInfo(infoValue.toObject(), isBaseFile, loadError)) {
            // The rejected record has not entered _infoMap, so no lookup can reach it.
            uiInfo->deleteLater();
            qWarning() << jsonFilename << loadError;
            return;
        }

        // A later object of the same id replaces the earlier one.
        MissionCommandUIInfo* previous = _infoMap.value(uiInfo->intCommand(), nullptr);
        _infoMap[uiInfo->intCommand()] = uiInfo;
        if (previous) {
            previous->deleteLater();
        }
    }

    // Reached when every entry has loaded. QMap keeps its keys sorted, so file order 22, 16, 21
    // gives 16, 21, 22.
    _ids = _infoMap.keys();
}
