#pragma once

#include "SettingsGroup.h"

/// Host names of the outside map tile, elevation and version services, and the host and port
/// that the tile cache probes to learn whether the internet can be reached. A host may carry a
/// port ("127.0.0.1:8080"); the Google and Bing tile hosts hold placeholders for the server
/// prefix and number.
class MapProviderSettings : public SettingsGroup
{
    Q_OBJECT

public:
    explicit MapProviderSettings(QObject* parent = nullptr);

    static constexpr const char* groupName         = "MapProviders";
    static constexpr const char* settingsGroupName = "MapProviders";

    DEFINE_SETTINGFACT(googleTileHost)
    DEFINE_SETTINGFACT(googleMapsHost)
    DEFINE_SETTINGFACT(googleSiteHost)
    DEFINE_SETTINGFACT(bingTileHost)
    DEFINE_SETTINGFACT(bingSiteHost)
    DEFINE_SETTINGFACT(statkartTileHost)
    DEFINE_SETTINGFACT(statkartSiteHost)
    DEFINE_SETTINGFACT(eniroTileHost)
    DEFINE_SETTINGFACT(eniroSiteHost)
    DEFINE_SETTINGFACT(mapboxApiHost)
    DEFINE_SETTINGFACT(mapboxSiteHost)
    DEFINE_SETTINGFACT(vworldApiHost)
    DEFINE_SETTINGFACT(vworldSiteHost)
    DEFINE_SETTINGFACT(airmapApiHost)
    DEFINE_SETTINGFACT(gsiTileHost)
    DEFINE_SETTINGFACT(linzTileHost)
    DEFINE_SETTINGFACT(googleGeocodeHost)
    DEFINE_SETTINGFACT(internetCheckHost)
    DEFINE_SETTINGFACT(internetCheckPort)
};
