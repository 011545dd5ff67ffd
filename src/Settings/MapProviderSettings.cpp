/*
 * Makes the hosts of the map services, and the internet probe's host and port, stored settings, so
 * that an address can be changed without a new build.
 */
#include "MapProviderSettings.h"

#include <QtQml>

MapProviderSettings::MapProviderSettings(QObject* parent)
    : SettingsGroup(QString::fromLatin1(groupName), QString::fromLatin1(settingsGroupName), parent)
{
    qmlRegisterUncreatableType<MapProviderSettings>("Tarvelin.SettingsManager", 1, 0, "MapProviderSettings", QStringLiteral("Reference only"));
}

// The default from the metadata counts only while the store holds no value, so a new default host
// does not reach a user who has saved another one. A setting hidden by the core plugin is
// different: its default is written over the stored value at load.
DECLARE_SETTINGSFACT(MapProviderSettings, googleTileHost)
DECLARE_SETTINGSFACT(MapProviderSettings, googleMapsHost)
DECLARE_SETTINGSFACT(MapProviderSettings, googleSiteHost)
DECLARE_SETTINGSFACT(MapProviderSettings, bingTileHost)
DECLARE_SETTINGSFACT(MapProviderSettings, bingSiteHost)
DECLARE_SETTINGSFACT(MapProviderSettings, statkartTileHost)
DECLARE_SETTINGSFACT(MapProviderSettings, statkartSiteHost)
DECLARE_SETTINGSFACT(MapProviderSettings, eniroTileHost)
DECLARE_SETTINGSFACT(MapProviderSettings, eniroSiteHost)
DECLARE_SETTINGSFACT(MapProviderSettings, mapboxApiHost)
DECLARE_SETTINGSFACT(MapProviderSettings, mapboxSiteHost)
DECLARE_SETTINGSFACT(MapProviderSettings, vworldApiHost)
DECLARE_SETTINGSFACT(MapProviderSettings, vworldSiteHost)
DECLARE_SETTINGSFACT(MapProviderSettings, airmapApiHost)
DECLARE_SETTINGSFACT(MapProviderSettings, gsiTileHost)
DECLARE_SETTINGSFACT(MapProviderSettings, linzTileHost)
DECLARE_SETTINGSFACT(MapProviderSettings, googleGeocodeHost)
DECLARE_SETTINGSFACT(MapProviderSettings, internetCheckHost)
DECLARE_SETTINGSFACT(MapProviderSettings, internetCheckPort)
