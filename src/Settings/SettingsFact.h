#pragma once

#include "Fact.h"

/// A Fact whose raw value lives in the application's settings store under the key
/// "<QSettings group>/<fact name>" (a top-level key when the group is empty). The stored
/// value is read once at construction and every change of the raw value is written at once.
/// Secret settings (access tokens) are kept in the credential store instead of the INI file.
class SettingsFact : public Fact
{
    Q_OBJECT

public:
    SettingsFact(QString settingsGroup, FactMetaData* metaData, QObject* parent = nullptr);

    Q_PROPERTY(bool visible MEMBER _visible CONSTANT)

    bool visible() const { return _visible; }
    void setVisible(bool visible) { _visible = visible; }
    const QString& settingsGroup() const { return _settingsGroup; }
    bool isSecret() const { return _secret; }

private slots:
    void _rawValueChanged(QVariant value);

private:
    void _loadSecret();
    void _storeSecret(const QString& value);
    void _setRawValueSilently(const QVariant& value);

    QString _settingsGroup;
    bool    _visible            = true;
    bool    _secret             = false;
    bool    _loadingFromStore   = false;
    int     _userChanges        = 0;
};
