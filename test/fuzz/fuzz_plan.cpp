// Fuzzes the plan readers: the first byte picks the kind of file (".plan", ".waypoints" or
// ".mission"), the rest is its contents, loaded into one plan controller of a wired toolbox
// (as the plan view does when the user opens a file).
#include "PlanMasterController.h"
#include "ToolboxTestFixture.h"

#include <QApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

PlanMasterController* g_master = nullptr;
QTemporaryDir*        g_dir    = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Made once and never destroyed: torn down by the exit handlers, the toolbox would run after
    // the process-wide objects it writes to on destruction are gone.
    new QApplication(*argc, *argv);
    ToolboxTestFixture::initTestProcess(QStringLiteral("fuzz_plan"));
    auto* fixture = new ToolboxTestFixture;
    if (!fixture->create()) {
        std::abort();
    }
    g_dir = new QTemporaryDir;
    g_master = new PlanMasterController(fixture->toolbox());
    g_master->setFlyView(false);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    static const char* const kExtensions[] = { "plan", "waypoints", "mission" };
    const QString path = g_dir->filePath(QStringLiteral("input.%1").arg(QLatin1String(kExtensions[data[0] % 3])));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            std::abort();
        }
        file.write(reinterpret_cast<const char*>(data + 1), static_cast<qint64>(size - 1));
    }
    g_master->loadFromFile(path);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QFile::remove(path);
    return 0;
}
