#pragma once

#include "SettingsGroup.h"

/// Brand images chosen by the user for the indoor and outdoor colour schemes.
class BrandImageSettings : public SettingsGroup
{
    Q_OBJECT

public:
    explicit BrandImageSettings(QObject* parent = nullptr);

    static constexpr const char* groupName         = "BrandImage";
    static constexpr const char* settingsGroupName = "Branding";

    DEFINE_SETTINGFACT(userBrandImageIndoor)
    DEFINE_SETTINGFACT(userBrandImageOutdoor)
};
