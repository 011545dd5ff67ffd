/*
 * Ties the two brand image settings to the store group "Branding", not "BrandImage", and registers
 * the class with QML for reference only.
 */
#include "BrandImageSettings.h"

#include <QtQml>

BrandImageSettings::BrandImageSettings(QObject* parent)
    : SettingsGroup(QString::fromLatin1(groupName), QString::fromLatin1(settingsGroupName), parent)
{
    qmlRegisterUncreatableType<BrandImageSettings>("Tarvelin.SettingsManager", 1, 0, "BrandImageSettings", QStringLiteral("Reference only"));
}

DECLARE_SETTINGSFACT(BrandImageSettings, userBrandImageIndoor)
DECLARE_SETTINGSFACT(BrandImageSettings, userBrandImageOutdoor)
