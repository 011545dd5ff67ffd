/*
 * Connects the offline download limits to their stored group and registers the class with QML.
 */
#include "OfflineMapsSettings.h"

#include <QtQml>

OfflineMapsSettings::OfflineMapsSettings(QObject* parent)
    : SettingsGroup(QString::fromLatin1(groupName), QString::fromLatin1(settingsGroupName), parent)
{
    qmlRegisterUncreatableType<OfflineMapsSettings>("Tarvelin.SettingsManager", 1, 0, "OfflineMapsSettings", QStringLiteral("Reference only"));
}

// The zoom limits load separately: an invalid stored minimum falls back to its default without
// touching the maximum.
DECLARE_SETTINGSFACT(OfflineMapsSettings, minZoomLevelDownload)
DECLARE_SETTINGSFACT(OfflineMapsSettings, maxZoomLevelDownload)
DECLARE_SETTINGSFACT(OfflineMapsSettings, maxTilesForDownload)
