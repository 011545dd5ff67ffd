/*
 * Keeps secret settings in the platform credential store and decides which store, key and user
 * notice apply. Callers get a store from store(), build the key with storeKey and receive the
 * outcome through a callback when the keychain job finishes. The namespace functions share
 * process-wide variables without locking, so they have to be called from one thread.
 */
#include "SettingsSecretStore.h"

#include <QCoreApplication>
#include "VyrApplication.h"
#include "VyrLoggingCategory.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QSet>

#include <qt5keychain/keychain.h>

VYR_LOGGING_CATEGORY(SettingsSecretStoreLog, "SettingsSecretStoreLog")

namespace {

// Reduces the library's error codes to the four results callers handle. Codes without a case of
// their own, such as a denied access, become Failed.
SettingsSecretStore::Result resultFromJob(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError:
        return SettingsSecretStore::Ok;
    case QKeychain::EntryNotFound:
        return SettingsSecretStore::NotFound;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return SettingsSecretStore::Unavailable;
    default:
        return SettingsSecretStore::Failed;
    }
}

// The replacement installed by setStore; while it is set, it takes precedence over the keychain
// store.
SettingsSecretStore*                        s_store = nullptr;
KeychainSecretStore*                        s_keychainStore = nullptr;
std::function<void(const QString&)>         s_notifier;
bool                                        s_unavailableReported = false;
QSet<QString>                               s_loggedReadFailures;

} // namespace

KeychainSecretStore::KeychainSecretStore(const QString& service, QObject* parent)
    : SettingsSecretStore(parent)
    , _service(service)
{
}

void KeychainSecretStore::read(const QString& key, ReadCallback callback)
{
    auto job = new QKeychain::ReadPasswordJob(_service, this);
    job->setAutoDelete(true);
    // With the fallback off, a missing backend ends in an error instead of the secret being kept
    // in plain text.
    job->setInsecureFallback(false);
    job->setKey(key);
    // Using this as the context drops the connection when the store is destroyed, so the callback
    // does not run after that.
    connect(job, &QKeychain::Job::finished, this, [callback](QKeychain::Job* finishedJob) {
        const Result result = resultFromJob(finishedJob->error());
        // NotFound is the normal answer for a secret that was not stored yet, so it is not logged.
        if (result == Failed || result == Unavailable) {
            SettingsSecrets::reportReadFailure(finishedJob->error(), finishedJob->errorString());
        }
        const QString value = result == Ok ? static_cast<QKeychain::ReadPasswordJob*>(finishedJob)->textData() : QString();
        callback(result, value);
    });
    job->start();
}

void KeychainSecretStore::write(const QString& key, const QString& value, WriteCallback callback)
{
    auto job = new QKeychain::WritePasswordJob(_service, this);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    job->setTextData(value);
    connect(job, &QKeychain::Job::finished, this, [callback](QKeychain::Job* finishedJob) {
        const Result result = resultFromJob(finishedJob->error());
        if (result != Ok) {
            qCWarning(SettingsSecretStoreLog) << "Credential store write failed:" << finishedJob->errorString();
        }
        // NotFound has a meaning only for reads, so a write reports Ok, Unavailable or Failed.
        callback(result == NotFound ? Failed : result);
    });
    job->start();
}

namespace SettingsSecrets {

bool isSecret(const QString& /*settingsGroup*/, const QString& factName)
{
    // The match is case-sensitive and looks at the end only: "mapToken" is a secret, "mapTokens"
    // and "maptoken" are not.
    return factName.endsWith(QLatin1String("Token"));
}

SettingsSecretStore* store()
{
    if (s_store) {
        return s_store;
    }
    if (!s_keychainStore) {
        // The service name is part of where entries are found: under a different application name,
        // earlier secrets read as NotFound.
        QString service = QCoreApplication::applicationName();
        if (service.isEmpty()) {
            service = QStringLiteral("Ostrevane");
        }
        s_keychainStore = new KeychainSecretStore(service, QCoreApplication::instance());
    }
    return s_keychainStore;
}

void setStore(SettingsSecretStore* store)
{
    s_store = store;
}

QString storeKey(const QString& settingsGroup, const QString& factName)
{
    // Group "Maps" with fact "mapToken" gives "Maps/mapToken"; an empty group gives just
    // "mapToken", with no leading slash.
    return settingsGroup.isEmpty() ? factName : settingsGroup + QLatin1Char('/') + factName;
}

void setUserNotifier(std::function<void(const QString&)> notifier)
{
    s_notifier = std::move(notifier);
}

void reportStoreUnavailable()
{
    if (s_unavailableReported) {
        return;
    }
    // Set before the notice goes out, so a notifier that ends up here again returns at once.
    s_unavailableReported = true;
    const QString message = QCoreApplication::translate("SettingsSecrets",
        "No credential store is available on this computer. Map access tokens you enter are kept "
        "for this session only and must be entered again after a restart.");
    if (s_notifier) {
        s_notifier(message);
    } else if (VyrApplication* app = VyrApplication::instance()) {
        app->showAppMessage(message);
    } else {
        qCWarning(SettingsSecretStoreLog).noquote() << message;
    }
}

bool reportReadFailure(int error, const QString& reason)
{
    // Every secret setting is read when a page shows it: one failing store would repeat itself
    // for each of them, each time.
    const QString text = reason.trimmed().isEmpty() ? QStringLiteral("error %1").arg(error) : reason.trimmed();
    // The text alone is the key, so two settings failing for the same reason share one warning. A
    // blank reason with error 3 is remembered as "error 3".
    if (s_loggedReadFailures.contains(text)) {
        qCDebug(SettingsSecretStoreLog) << "Credential store read failed again:" << text;
        return false;
    }
    s_loggedReadFailures.insert(text);
    // The error text of the store never holds the secret itself.
    qCWarning(SettingsSecretStoreLog).noquote() << "Credential store read failed:" << text;
    return true;
}

void resetUnavailableReport()
{
    // An installed store and notifier stay in place; only the memory of earlier reports is
    // cleared.
    s_unavailableReported = false;
    s_loggedReadFailures.clear();
}

} // namespace SettingsSecrets
