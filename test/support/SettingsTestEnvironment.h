#pragma once

#include <QString>
#include <QTemporaryDir>

/// Points the settings store, the home folder and the documents folder of a test process at
/// a temporary folder, so that no test reads or writes the real user's settings or files.
/// Create it before the first QSettings is opened (e.g. in initTestCase).
class SettingsTestEnvironment
{
public:
    SettingsTestEnvironment();

    /// Removes every key of the settings store.
    void clearStore();
    /// The folder under which everything of the test lives.
    QString path() const { return _dir.path(); }
    /// The INI file of the settings store.
    QString iniFile() const;
    /// The documents folder the application sees.
    QString documentsPath() const;

private:
    QTemporaryDir _dir;
};
