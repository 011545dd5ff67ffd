/*
 * Declares the group that holds the zoom range and tile count limits.
 */
#pragma once

#include "SettingsGroup.h"

/// Limits of offline map downloads.
class OfflineMapsSettings : public SettingsGroup
{
    Q_OBJECT

public:
    explicit OfflineMapsSettings(QObject* parent = nullptr);

    static constexpr const char* groupName         = "OfflineMaps";
    // Prefix of the stored keys, as in OfflineMaps/maxTilesForDownload.
    static constexpr const char* settingsGroupName = "OfflineMaps";

    DEFINE_SETTINGFACT(minZoomLevelDownload)
    DEFINE_SETTINGFACT(maxZoomLevelDownload)
    DEFINE_SETTINGFACT(maxTilesForDownload)
};
