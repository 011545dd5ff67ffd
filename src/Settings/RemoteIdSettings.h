#pragma once

#include "SettingsGroup.h"

/// What the ground station contributes to Open Drone ID (Remote ID).
class RemoteIdSettings : public SettingsGroup
{
    Q_OBJECT

public:
    explicit RemoteIdSettings(QObject* parent = nullptr);

    static constexpr const char* groupName         = "RemoteId";
    static constexpr const char* settingsGroupName = "RemoteId";

    /// The offered flight descriptions, one per line.
    Q_PROPERTY(QString flightDescriptionOptionsStr READ flightDescriptionOptionsStr NOTIFY flightDescriptionOptionsStrChanged)

    DEFINE_SETTINGFACT(enableRemoteID)
    DEFINE_SETTINGFACT(openDroneIdClassificationType)
    DEFINE_SETTINGFACT(openDroneIdCategoryEU)
    DEFINE_SETTINGFACT(openDroneIdClassEU)
    DEFINE_SETTINGFACT(operatorLocationType)
    DEFINE_SETTINGFACT(fixedOperatorPositionLatitude)
    DEFINE_SETTINGFACT(fixedOperatorPositionLongitude)
    DEFINE_SETTINGFACT(fixedOperatorPositionAltitude)
    DEFINE_SETTINGFACT(openDroneIdOperatorIdType)
    DEFINE_SETTINGFACT(openDroneIdOperatorId)
    DEFINE_SETTINGFACT(isCustomDescription)
    DEFINE_SETTINGFACT(customDescription)
    DEFINE_SETTINGFACT(seletedDescriptionFromOptions)
    DEFINE_SETTINGFACT(descriptionType)
    DEFINE_SETTINGFACT(flightDescriptionOptions)

    QString flightDescriptionOptionsStr();

    /// Bytes of the flight description that the broadcast carries (UTF-8).
    static constexpr int kDescriptionBytes = 23;

    /// The descriptions offered for the option lines in text: each line trimmed, blank lines and
    /// repeats left out, and only those the broadcast carries whole.
    static QStringList offeredFlightDescriptions(const QString& text);

    /// Why the option lines cannot be saved; empty when they can.
    Q_INVOKABLE QString flightDescriptionOptionsRefusal(const QString& options) const;

    /// Stores the option lines when they can be saved; answers whether it stored them.
    Q_INVOKABLE bool saveFlightDescriptionOptionsStr(QString options);

signals:
    void flightDescriptionOptionsStrChanged();
};
