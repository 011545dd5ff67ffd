#include "SettingsFact.h"

#include "FactMetaData.h"
#include "SettingsSecretStore.h"
#include "SettingsStoreCheck.h"
#include "VyrCorePlugin.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QSettings>


SettingsFact::SettingsFact(QString settingsGroup, FactMetaData* metaData, QObject* parent)
    : Fact(0, metaData->name(), metaData->type(), parent)
    , _settingsGroup(settingsGroup)
    , _visible(true)
{
    QSettings settings;
    if (!_settingsGroup.isEmpty()) {
        settings.beginGroup(_settingsGroup);
    }

    // The core plugin may change the metadata (its default) before anything below reads it.
    if (VyrCorePlugin* plugin = VyrCorePlugin::instance()) {
        _visible = plugin->amendSettingMetaData(_settingsGroup, *metaData);
    }

    setMetaData(metaData);

    _secret = SettingsSecrets::isSecret(_settingsGroup, name());

    if (metaData->defaultValueAvailable()) {
        const QVariant rawDefault = metaData->rawDefaultValue();
        if (_secret) {
            _setRawValueSilently(rawDefault);
            if (_visible) {
                // An older version kept the secret in clear text: move it to the credential store.
                if (settings.contains(name())) {
                    QVariant typedValue;
                    QString  errorString;
                    metaData->convertAndValidateRaw(settings.value(name()), true /* convertOnly */, typedValue, errorString);
                    _setRawValueSilently(typedValue);
                    _storeSecret(typedValue.toString());
                } else {
                    _loadSecret();
                }
            }
        } else if (_visible) {
            QVariant typedValue;
            QString  errorString;
            if (!metaData->convertAndValidateRaw(settings.value(name(), rawDefault), false /* convertOnly */, typedValue, errorString)) {
                // A damaged or hand-edited store: a value that is not a value of this
                // setting is read as the default (the stored text stays until a change).
                if (settings.contains(name())) {
                    qWarning() << "Setting" << (_settingsGroup.isEmpty() ? name() : _settingsGroup + QLatin1Char('/') + name())
                               << "has an invalid stored value" << settings.value(name()).toString() << "-" << errorString
                               << "- using the default" << rawDefault.toString();
                }
                metaData->convertAndValidateRaw(rawDefault, true /* convertOnly */, typedValue, errorString);
            }
            _setRawValueSilently(typedValue);
        } else {
            // A hidden setting always holds its default.
            settings.setValue(name(), rawDefault);
            SettingsStoreCheck::sync(settings);
            _setRawValueSilently(rawDefault);
        }
    }

    connect(this, &Fact::rawValueChanged, this, &SettingsFact::_rawValueChanged);
}

void SettingsFact::_setRawValueSilently(const QVariant& value)
{
    // The loaded value is stored without announcing it: nothing is listening yet. It is
    // stored even when it compares equal to the initial int 0, so that it keeps its type.
    _rawValue = value;
}

void SettingsFact::_loadSecret()
{
    QPointer<SettingsFact> self(this);
    const int changesAtRequest = _userChanges;
    SettingsSecrets::store()->read(SettingsSecrets::storeKey(_settingsGroup, name()),
                                   [self, changesAtRequest](SettingsSecretStore::Result result, const QString& value) {
        if (!self) {
            return;
        }
        if (result == SettingsSecretStore::Unavailable) {
            SettingsSecrets::reportStoreUnavailable();
            return;
        }
        // A value entered while the store was still answering wins over the stored one.
        if (result != SettingsSecretStore::Ok || self->_userChanges != changesAtRequest) {
            return;
        }
        self->_loadingFromStore = true;
        self->_containerSetRawValue(value);
        self->_loadingFromStore = false;
    });
}

void SettingsFact::_storeSecret(const QString& value)
{
    // The clear-text key is removed only once the credential store holds the value, so a
    // machine without a credential store does not lose it.
    const QString settingsGroup = _settingsGroup;
    const QString factName = name();
    SettingsSecrets::store()->write(SettingsSecrets::storeKey(settingsGroup, factName), value,
                                    [settingsGroup, factName](SettingsSecretStore::Result result) {
        if (result != SettingsSecretStore::Ok) {
            SettingsSecrets::reportStoreUnavailable();
            return;
        }
        QSettings settings;
        if (!settingsGroup.isEmpty()) {
            settings.beginGroup(settingsGroup);
        }
        settings.remove(factName);
    });
}

void SettingsFact::_rawValueChanged(QVariant value)
{
    if (_loadingFromStore) {
        return;
    }
    if (_secret) {
        ++_userChanges;
        // A clear-text value of an older version is gone with the user's change, whether or
        // not a credential store takes the new one: a cleared token must not come back.
        QSettings settings;
        if (!_settingsGroup.isEmpty()) {
            settings.beginGroup(_settingsGroup);
        }
        settings.remove(name());
        _storeSecret(value.toString());
        return;
    }

    QSettings settings;
    if (!_settingsGroup.isEmpty()) {
        settings.beginGroup(_settingsGroup);
    }
    settings.setValue(name(), value);
    // Written at once: a store that cannot be written is told to the operator now, not found
    // out at the next start.
    SettingsStoreCheck::sync(settings);
}
