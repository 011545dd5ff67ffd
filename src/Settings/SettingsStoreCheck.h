#pragma once

#include <QString>

#include <functional>

class QSettings;

/// Whether what was just written to the settings store reached its file. A store whose file
/// cannot be written (read-only, a full disk, a folder in its place) keeps changes only in
/// memory, and they are gone at the next start: the operator is told so once per run.
namespace SettingsStoreCheck {

/// Writes the changes of `settings` to its file now; false, and the operator told (once), when
/// the file could not be written.
bool sync(QSettings& settings);

/// Whether a write failed during this run.
bool failed();

/// Where the notice goes instead of the application's message (tests); empty: the application.
void setNotifier(std::function<void(const QString& message)> notifier);

/// Forgets an earlier failure, so that the next one is told again (tests).
void resetForTesting();

} // namespace SettingsStoreCheck
