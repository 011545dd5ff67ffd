#pragma once

#include <QString>

#include <memory>

class LinkManager;
class QTemporaryDir;
class VyrToolbox;

/// A wired toolbox whose settings store lives in a temporary folder of its own, for tests
/// that need the application's tools without the application object.
class ToolboxTestFixture
{
public:
    ToolboxTestFixture();
    ~ToolboxTestFixture();

    /// Names the test process and selects the INI settings format; call once in initTestCase.
    static void initTestProcess(const QString& applicationName, bool quietDebugLogging = true);

    /// Points the settings store at a new temporary folder, switches the automatic connection
    /// off (AutoConnectIsolation) and builds and wires the toolbox.
    bool create();
    /// Builds a new toolbox on the same settings folder, as at the next start of the program.
    void rebuildToolbox();
    /// Disconnects every link and deletes the toolbox and the folder.
    void destroy();

    VyrToolbox*    toolbox() const      { return _toolbox; }
    LinkManager*   linkManager() const;
    QString        settingsPath() const;
    QString        filePath(const QString& fileName) const;

private:
    std::unique_ptr<QTemporaryDir> _settingsDir;
    VyrToolbox*                    _toolbox = nullptr;
};
