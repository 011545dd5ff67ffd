// Erase, program and verify of a 2 MiB firmware image through the upgrade worker thread, over a
// pseudo-terminal to the scripted bootloader (which answers at once), while the GUI thread keeps
// its event loop turning. Reported: the wall time of the flash and the longest gap between two
// turns of a 5 ms timer on the GUI thread.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "FirmwareImage.h"
#include "ProtocolTimeSource.h"
#include "PX4FirmwareUpgradeThread.h"
#include "ScriptedBootloader.h"

namespace {

constexpr int kImageSize = 2 * 1024 * 1024;

/// Runs the GUI event loop until done() holds or timeoutMSecs passed; the longest gap between
/// two turns of a 5 ms timer goes into maxGapMSecs.
template <typename Done>
bool runUntil(Done done, int timeoutMSecs, qint64& maxGapMSecs)
{
    QElapsedTimer total;
    total.start();
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&]() {
        maxGapMSecs = qMax(maxGapMSecs, sinceTick.restart());
    });
    ticker.start();
    while (!done() && total.elapsed() < timeoutMSecs) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return done();
}

void BM_FlashTwoMiBImage(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fw.bin"));
    {
        QByteArray bytes(kImageSize, Qt::Uninitialized);
        for (int i = 0; i < bytes.size(); i++) {
            bytes[i] = static_cast<char>((i * 31 + 7) & 0xFF);
        }
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }

    // The manual clock only takes the board's restart pauses out of the figure.
    ManualProtocolTimeSource clock;
    ProtocolTimeSource::setInstance(&clock);

    qint64 maxGapMSecs = 0;
    bool ok = true;
    for (auto _ : state) {
        ScriptedBootloader device(ScriptedBootloader::PX4Bootloader, &clock);
        device.setFlashSize(kImageSize + 64 * 1024);
        VyrSerialPortInfo::Description d;
        d.portName = d.systemLocation = device.portPath();
        d.hasVendorIdentifier = d.hasProductIdentifier = true;
        d.vendorIdentifier = 9900;
        d.productIdentifier = 17;
        std::atomic<bool> plugged{false};
        const VyrSerialPortInfo port(d);
        VyrSerialPortInfo::setPortSourceForTesting([&plugged, port]() {
            return plugged ? QList<VyrSerialPortInfo>{ port } : QList<VyrSerialPortInfo>{};
        });

        FirmwareImage image;
        image.load(path, 50);
        PX4FirmwareUpgradeThreadController controller;
        bool connected = false;
        bool finished = false;
        QObject::connect(&controller, &PX4FirmwareUpgradeThreadController::noBoardFound, [&plugged]() { plugged = true; });
        QObject::connect(&controller, &PX4FirmwareUpgradeThreadController::foundBoardInfo, [&connected]() { connected = true; });
        QObject::connect(&controller, &PX4FirmwareUpgradeThreadController::flashComplete, [&finished]() { finished = true; });
        QObject::connect(&controller, &PX4FirmwareUpgradeThreadController::error, [&finished, &ok](const QString& error) {
            qWarning() << error;
            ok = false;
            finished = true;
        });

        state.PauseTiming();
        controller.startFindBoardLoop();
        qint64 ignored = 0;
        ok = runUntil([&connected]() { return connected; }, 30000, ignored) && ok;
        state.ResumeTiming();

        controller.flash(&image);
        ok = runUntil([&finished]() { return finished; }, 600000, maxGapMSecs) && ok;
        ok = ok && device.flash().left(kImageSize) == [&path]() { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();
        VyrSerialPortInfo::setPortSourceForTesting({});
    }
    ProtocolTimeSource::setInstance(nullptr);
    state.counters["gui_max_gap_ms"] = static_cast<double>(maxGapMSecs);
    state.counters["ok"] = ok ? 1 : 0;
    if (!ok) {
        state.SkipWithError("flash failed");
    }
}
BENCHMARK(BM_FlashTwoMiBImage)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName("OstrevaneBench");
    QCoreApplication::setApplicationName("bench_firmware_flash");
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
