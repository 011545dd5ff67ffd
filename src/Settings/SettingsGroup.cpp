/*
 * Loads one group's setting metadata from its resource when the group is constructed, then turns
 * entries of that map into stored settings on request. Accessors generated by DECLARE_SETTINGSFACT
 * reach _createSettingsFact on first use and cache what it returns.
 */
#include "SettingsGroup.h"

#include "FactMetaData.h"
#include "VyrCorePlugin.h"

#include "VyrLoggingCategory.h"

#include <QLoggingCategory>
#include <QQmlEngine>

#include <cstdio>
#include <cstdlib>

VYR_LOGGING_CATEGORY(SettingsGroupLog, "SettingsGroupLog")

SettingsGroup::SettingsGroup(const QString& name, const QString& settingsGroup, QObject* parent)
    : QObject(parent)
    , _visible(true)
    , _name(name)
    , _settingsGroup(settingsGroup)
{
    // Without a plugin instance the group stays visible, the value set in the initializer list.
    if (VyrCorePlugin* plugin = VyrCorePlugin::instance()) {
        _visible = plugin->isSettingsGroupVisible(name);
    }
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    _nameToMetaDataMap = FactMetaData::createMapFromJsonFile(metaDataPath(name), this);
}

QString SettingsGroup::metaDataPath(const QString& name)
{
    return QStringLiteral(":/json/%1.SettingsGroup.json").arg(name);
}

void SettingsGroup::setVisible(bool visible)
{
    // The signal goes out on every call, even when the value is unchanged.
    _visible = visible;
    emit visibleChanged();
}

SettingsFact* SettingsGroup::_createSettingsFact(const QString& factName)
{
    FactMetaData* metaData = _nameToMetaDataMap.value(factName, nullptr);
    if (!metaData) {
        qCCritical(SettingsGroupLog) << "Fact name " << factName << "not found in" << metaDataPath(_name);
        std::fflush(stderr);
        std::exit(-1);
    }
    return new SettingsFact(_settingsGroup, metaData, this);
}
