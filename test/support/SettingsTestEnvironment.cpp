/*
 * Redirects the process to sub-folders of a temporary folder through environment variables and the
 * QSettings defaults. QSettings objects constructed later without arguments, as in clearStore()
 * and iniFile(), therefore share one INI file there.
 */
#include "SettingsTestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>

SettingsTestEnvironment::SettingsTestEnvironment()
{
    QDir(_dir.path()).mkpath(QStringLiteral("home/Documents"));
    QDir(_dir.path()).mkpath(QStringLiteral("config"));
    QDir(_dir.path()).mkpath(QStringLiteral("settings"));
    qputenv("HOME", QDir(_dir.path()).filePath(QStringLiteral("home")).toLocal8Bit());
    // The empty configuration folder holds no user-dirs.dirs, so the documents folder falls back
    // to the one made under HOME.
    qputenv("XDG_CONFIG_HOME", QDir(_dir.path()).filePath(QStringLiteral("config")).toLocal8Bit());
    // Caches (component metadata among them) are private to the test too.
    QDir(_dir.path()).mkpath(QStringLiteral("cache"));
    qputenv("XDG_CACHE_HOME", QDir(_dir.path()).filePath(QStringLiteral("cache")).toLocal8Bit());

    // QSettings builds its file name from these two names; those a test has already set are kept.
    if (QCoreApplication::organizationName().isEmpty()) {
        QCoreApplication::setOrganizationName(QStringLiteral("OstrevaneTest"));
    }
    if (QCoreApplication::applicationName().isEmpty()) {
        QCoreApplication::setApplicationName(QStringLiteral("Ostrevane"));
    }
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QDir(_dir.path()).filePath(QStringLiteral("settings")));
}

void SettingsTestEnvironment::clearStore()
{
    QSettings settings;
    settings.clear();
    // Writes the removal to the file now, not at some later event loop pass.
    settings.sync();
}

QString SettingsTestEnvironment::iniFile() const
{
    return QSettings().fileName();
}

QString SettingsTestEnvironment::documentsPath() const
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}
