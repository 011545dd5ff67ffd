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

    /// Stores the option lines when at least one is not blank; answers whether it stored them.
    Q_INVOKABLE bool saveFlightDescriptionOptionsStr(QString options);

signals:
    void flightDescriptionOptionsStrChanged();
};
