/*
 * Stores the map provider and the map type as two separate settings under "FlightMap" and lets QML
 * refer to their class.
 */
#include "FlightMapSettings.h"

#include <QtQml>

FlightMapSettings::FlightMapSettings(QObject* parent)
    : SettingsGroup(QString::fromLatin1(groupName), QString::fromLatin1(settingsGroupName), parent)
{
    qmlRegisterUncreatableType<FlightMapSettings>("Tarvelin.SettingsManager", 1, 0, "FlightMapSettings", QStringLiteral("Reference only"));
}

DECLARE_SETTINGSFACT(FlightMapSettings, mapProvider)
DECLARE_SETTINGSFACT(FlightMapSettings, mapType)
