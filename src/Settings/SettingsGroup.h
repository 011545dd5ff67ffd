#pragma once

#include "SettingsFact.h"

#include <QMap>
#include <QObject>
#include <QString>

class FactMetaData;

/// Declares one setting of a group: a constant QML property and its accessor, which
/// creates the setting on first use (see DECLARE_SETTINGSFACT).
#define DEFINE_SETTINGFACT(NAME) \
private: \
    Fact* _##NAME##Fact = nullptr; \
public: \
    Q_PROPERTY(Fact* NAME READ NAME CONSTANT) \
    Fact* NAME();

/// The plain accessor of a setting declared with DEFINE_SETTINGFACT.
#define DECLARE_SETTINGSFACT(CLASS, NAME) \
    Fact* CLASS::NAME() \
    { \
        if (!_##NAME##Fact) { \
            _##NAME##Fact = _createSettingsFact(QStringLiteral(#NAME)); \
        } \
        return _##NAME##Fact; \
    }

/// Settings that belong together. The metadata of every setting comes from the resource
/// ":/json/<name>.SettingsGroup.json"; each setting is created the first time it is asked for.
class SettingsGroup : public QObject
{
    Q_OBJECT

public:
    SettingsGroup(const QString& name, const QString& settingsGroup, QObject* parent = nullptr);

    Q_PROPERTY(bool visible READ visible WRITE setVisible NOTIFY visibleChanged)

    virtual bool visible() const { return _visible; }
    virtual void setVisible(bool visible);

    const QString& name() const { return _name; }
    const QString& settingsGroup() const { return _settingsGroup; }
    const QMap<QString, FactMetaData*>& metaDataMap() const { return _nameToMetaDataMap; }

    /// The resource path of a group's metadata file.
    static QString metaDataPath(const QString& name);

signals:
    void visibleChanged();

protected:
    /// Builds the setting named factName from the group's metadata. A name that the
    /// metadata does not declare is a build fault: the process ends with exit code -1.
    SettingsFact* _createSettingsFact(const QString& factName);

    bool                            _visible = true;
    QString                         _name;
    QString                         _settingsGroup;
    QMap<QString, FactMetaData*>    _nameToMetaDataMap;
};
