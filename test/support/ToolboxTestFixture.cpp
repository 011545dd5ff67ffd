/*
 * Builds a complete VyrToolbox for a test and keeps its settings in a temporary folder. One call
 * prepares the process, then create() makes folder and toolbox, and destroy(), which the
 * destructor also runs, removes both. The accessors give null or an empty string while there is
 * nothing to return.
 */
#include "ToolboxTestFixture.h"

#include "AutoConnectIsolation.h"
#include "LinkManager.h"
#include "VyrApplication.h"
#include "VyrToolbox.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSettings>
#include <QTemporaryDir>

ToolboxTestFixture::ToolboxTestFixture() = default;

ToolboxTestFixture::~ToolboxTestFixture()
{
    destroy();
}

void ToolboxTestFixture::initTestProcess(const QString& applicationName, bool quietDebugLogging)
{
    QCoreApplication::setOrganizationName(QStringLiteral("OstrevaneTest"));
    QCoreApplication::setApplicationName(applicationName);
    QSettings::setDefaultFormat(QSettings::IniFormat);
    if (quietDebugLogging) {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    }
}

bool ToolboxTestFixture::create()
{
    // Starting from a clean state allows repeated calls; if the new folder is invalid, the toolbox
    // stays null.
    destroy();
    _settingsDir.reset(new QTemporaryDir);
    if (!_settingsDir->isValid()) {
        return false;
    }
    // The path applies only to QSettings objects made afterwards, so it is set before the toolbox
    // is built.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _settingsDir->path());
    AutoConnectIsolation::switchOff();
    // Vehicles of tests never ask outside services (the latest-stable firmware check).
    VyrApplication::setRunningUnitTests(true);
    _toolbox = new VyrToolbox(nullptr);
    _toolbox->setChildToolboxes();
    return true;
}

void ToolboxTestFixture::rebuildToolbox()
{
    // The folder is kept, so the new toolbox reads what the old one stored.
    delete _toolbox;
    _toolbox = new VyrToolbox(nullptr);
    _toolbox->setChildToolboxes();
}

void ToolboxTestFixture::destroy()
{
    if (_toolbox) {
        _toolbox->linkManager()->disconnectAll();
        delete _toolbox;
        _toolbox = nullptr;
    }
    // The folder goes last because the toolbox may use its settings until it is deleted.
    _settingsDir.reset();
}

LinkManager* ToolboxTestFixture::linkManager() const
{
    return _toolbox ? _toolbox->linkManager() : nullptr;
}

QString ToolboxTestFixture::settingsPath() const
{
    return _settingsDir ? _settingsDir->path() : QString();
}

QString ToolboxTestFixture::filePath(const QString& fileName) const
{
    return _settingsDir ? _settingsDir->filePath(fileName) : QString();
}
