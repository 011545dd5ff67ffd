#pragma once

#include <QObject>
#include <QString>

#include <functional>

/// Where secret settings (map provider access tokens) are kept instead of the INI file.
/// The application uses the platform's credential store; tests install a fake.
class SettingsSecretStore : public QObject
{
    Q_OBJECT

public:
    enum Result {
        Ok,             ///< the operation succeeded
        NotFound,       ///< read: nothing stored under the key
        Unavailable,    ///< no credential store can be reached (a headless machine)
        Failed,         ///< the store answered with another error
    };

    using ReadCallback  = std::function<void(Result result, const QString& value)>;
    using WriteCallback = std::function<void(Result result)>;

    explicit SettingsSecretStore(QObject* parent = nullptr) : QObject(parent) {}

    /// Reads the secret stored under key; the callback may run before read returns.
    virtual void read(const QString& key, ReadCallback callback) = 0;
    /// Stores value under key, replacing what was there.
    virtual void write(const QString& key, const QString& value, WriteCallback callback) = 0;
};

/// The platform credential store (Secret Service, KWallet, Keychain, Windows credentials),
/// used asynchronously so that the GUI thread never waits for it.
class KeychainSecretStore : public SettingsSecretStore
{
    Q_OBJECT

public:
    explicit KeychainSecretStore(const QString& service, QObject* parent = nullptr);

    void read(const QString& key, ReadCallback callback) override;
    void write(const QString& key, const QString& value, WriteCallback callback) override;

private:
    QString _service;
};

/// Process-wide access to the secret store used by settings facts.
namespace SettingsSecrets {

/// True for settings whose values are secrets: every setting whose name ends in "Token".
bool isSecret(const QString& settingsGroup, const QString& factName);

/// The store in use; created on first use as the platform credential store.
SettingsSecretStore* store();
/// Replaces the store (not owned); null returns to the platform credential store.
void setStore(SettingsSecretStore* store);

/// The key under which a setting is kept in the credential store.
QString storeKey(const QString& settingsGroup, const QString& factName);

/// How the user is told that secrets are kept for this session only. Without a notifier the
/// application's message display shows it (the warning log when there is no application).
void setUserNotifier(std::function<void(const QString& message)> notifier);
/// Tells the user once per process that no credential store is reachable.
void reportStoreUnavailable();
/// Logs a failed read of the store once per reason (the store's error text, or the error code
/// when it has none); true when this call logged it.
bool reportReadFailure(int error, const QString& reason);
/// Forgets that the user was told, and the read failures logged (tests).
void resetUnavailableReport();

} // namespace SettingsSecrets
