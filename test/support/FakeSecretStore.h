#pragma once

#include "SettingsSecretStore.h"

#include <QList>
#include <QMap>

/// A credential store in memory. It can answer at once, pretend that no credential store is
/// reachable, or hold its answers back until release() is called.
class FakeSecretStore : public SettingsSecretStore
{
    Q_OBJECT

public:
    enum Mode { AnswerNow, NoStore, HoldAnswers };

    explicit FakeSecretStore(QObject* parent = nullptr) : SettingsSecretStore(parent) {}

    void read(const QString& key, ReadCallback callback) override;
    void write(const QString& key, const QString& value, WriteCallback callback) override;

    /// Runs the answers held back in Deferred mode.
    void release();

    Mode                    mode = AnswerNow;
    QMap<QString, QString>  secrets;
    int                     reads = 0;
    int                     writes = 0;

private:
    QList<std::function<void()>> _pending;
};
