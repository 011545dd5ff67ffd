#include "RemoteIdSettings.h"

#include <QSet>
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

QStringList RemoteIdSettings::offeredFlightDescriptions(const QString& text)
{
    // One pass with a set of those already offered: a long list is built in linear time.
    QStringList   offered;
    QSet<QString> seen;
    const QVector<QStringRef> lines = text.splitRef(QLatin1Char('\n'));
    for (const QStringRef& line : lines) {
        // Trimming also drops the carriage return of a line typed or pasted with one.
        const QString option = line.trimmed().toString();
        if (option.isEmpty() || option.toUtf8().size() > kDescriptionBytes || seen.contains(option)) {
            continue;
        }
        seen.insert(option);
        offered.append(option);
    }
    return offered;
}

QString RemoteIdSettings::flightDescriptionOptionsRefusal(const QString& options) const
{
    bool any = false;
    const QVector<QStringRef> lines = options.splitRef(QLatin1Char('\n'));
    for (const QStringRef& line : lines) {
        const QString option = line.trimmed().toString();
        if (option.isEmpty()) {
            continue;
        }
        // Offered, it would be broadcast cut: what the operator picks is not what is sent.
        const int bytes = option.toUtf8().size();
        if (bytes > kDescriptionBytes) {
            return tr("\"%1\" takes %2 bytes, and a broadcast description holds %3").arg(option).arg(bytes).arg(kDescriptionBytes);
        }
        any = true;
    }
    return any ? QString() : tr("enter at least one description");
}

bool RemoteIdSettings::saveFlightDescriptionOptionsStr(QString options)
{
    const bool acceptable = flightDescriptionOptionsRefusal(options).isEmpty();
    if (acceptable) {
        flightDescriptionOptions()->setRawValue(options);
    }
    // Emitted either way so that an editor shows the stored options again.
    emit flightDescriptionOptionsStrChanged();
    return acceptable;
}
