#include "SettingsStoreCheck.h"

#include "VyrApplication.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSettings>

#include <atomic>

namespace {

std::atomic<bool> s_failed{false};
std::atomic<bool> s_reported{false};
std::function<void(const QString&)> s_notifier;

} // namespace

namespace SettingsStoreCheck {

bool sync(QSettings& settings)
{
    settings.sync();
    // A format error is about what was read (a damaged file), not about this write.
    if (settings.status() != QSettings::AccessError) {
        return true;
    }
    s_failed = true;
    if (s_reported.exchange(true)) {
        return false;
    }
    // Told once: every later change would fail the same way.
    const QString message = QCoreApplication::translate("SettingsStoreCheck",
        "Settings cannot be saved: the settings file %1 cannot be written. Changes made now are lost "
        "when the program is started again.").arg(settings.fileName());
    qWarning().noquote() << message;
    if (s_notifier) {
        s_notifier(message);
    } else if (VyrApplication* app = VyrApplication::instance()) {
        app->showAppMessage(message);
    }
    return false;
}

bool failed()
{
    return s_failed;
}

void setNotifier(std::function<void(const QString& message)> notifier)
{
    s_notifier = std::move(notifier);
}

void resetForTesting()
{
    s_failed = false;
    s_reported = false;
}

} // namespace SettingsStoreCheck
