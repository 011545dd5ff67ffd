#include "RemoteIdSettings.h"

#include <QtQml>

RemoteIdSettings::RemoteIdSettings(QObject* parent)
    : SettingsGroup(QString::fromLatin1(groupName), QString::fromLatin1(settingsGroupName), parent)
{
    qmlRegisterUncreatableType<RemoteIdSettings>("Tarvelin.SettingsManager", 1, 0, "RemoteIdSettings", QStringLiteral("Reference only"));
}

DECLARE_SETTINGSFACT(RemoteIdSettings, enableRemoteID)
DECLARE_SETTINGSFACT(RemoteIdSettings, openDroneIdClassificationType)
DECLARE_SETTINGSFACT(RemoteIdSettings, openDroneIdCategoryEU)
DECLARE_SETTINGSFACT(RemoteIdSettings, openDroneIdClassEU)
DECLARE_SETTINGSFACT(RemoteIdSettings, operatorLocationType)
DECLARE_SETTINGSFACT(RemoteIdSettings, fixedOperatorPositionLatitude)
DECLARE_SETTINGSFACT(RemoteIdSettings, fixedOperatorPositionLongitude)
DECLARE_SETTINGSFACT(RemoteIdSettings, fixedOperatorPositionAltitude)
DECLARE_SETTINGSFACT(RemoteIdSettings, openDroneIdOperatorIdType)
DECLARE_SETTINGSFACT(RemoteIdSettings, openDroneIdOperatorId)
DECLARE_SETTINGSFACT(RemoteIdSettings, isCustomDescription)
DECLARE_SETTINGSFACT(RemoteIdSettings, customDescription)
DECLARE_SETTINGSFACT(RemoteIdSettings, seletedDescriptionFromOptions)
DECLARE_SETTINGSFACT(RemoteIdSettings, descriptionType)
DECLARE_SETTINGSFACT(RemoteIdSettings, flightDescriptionOptions)

QString RemoteIdSettings::flightDescriptionOptionsStr()
{
    return flightDescriptionOptions()->cookedValueString();
}

bool RemoteIdSettings::saveFlightDescriptionOptionsStr(QString options)
{
    const QStringList lines = options.split(QLatin1Char('\n'));
    bool acceptable = false;
    for (const QString& line : lines) {
        if (!line.trimmed().isEmpty()) {
            acceptable = true;
            break;
        }
    }
    if (acceptable) {
        flightDescriptionOptions()->setRawValue(options);
    }
    // Emitted either way so that an editor shows the stored options again.
    emit flightDescriptionOptionsStrChanged();
    return acceptable;
}
