// On-board log download throughput for a 10 MB log from a scripted vehicle over loopback UDP,
// without loss and with 5 % of the LOG_DATA replies lost. The controller's time-outs run on a
// manual time source that the benchmark moves on with the wall clock, so the iteration time is
// what a user on a fast link would wait, time-outs included; "kBps" is its throughput.
// The goal: at 5 % loss within twice the loss-free time. "identical" is 1 when every download
// ended byte-identical to the log.
#include "AppSettings.h"
#include "LogDownloadController.h"
#include "MockLogServer.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "ProtocolTimer.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"
#include "VyrToolbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kLogSize = 10 * 1024 * 1024;

void BM_LogDownload(benchmark::State& state)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
    const double dropRate = static_cast<double>(state.range(0)) / 100.0;
    QByteArray   contents(kLogSize, Qt::Uninitialized);
    quint32      x = 99;
    for (int i = 0; i < kLogSize; ++i) {
        x           = x * 1664525u + 1013904223u;
        contents[i] = static_cast<char>(x >> 24);
    }

    double  totalWorkMs     = 0;
    double  totalRequests   = 0;
    bool    identical       = true;
    quint32 seed            = 1;

    for (auto _ : state) {
        VehicleTestFixture fixture;
        QTemporaryDir      dir;
        fixture.setUp();
        MockVehiclePeer* peer = fixture.addLinkWithPeer();
        fixture.manager()->heartbeatTimerForTesting()->stop();
        auto* server = new MockLogServer(peer);
        server->addLog(contents);
        server->setPacketsPerPass(16);
        Vehicle* vehicle = peer ? fixture.connectPeer(*peer, 30000) : nullptr;
        if (!vehicle || !fixture.waitForManagerPhases()) {
            state.SkipWithError("no vehicle");
            delete server;
            break;
        }
        LogDownloadController controller(fixture.manager(), fixture.toolbox()->settingsManager()->appSettings());

        QElapsedTimer wall;
        wall.start();
        controller.refresh();
        while (controller.requestingList() && wall.elapsed() < 30000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        if (controller.model()->count() != 1) {
            state.SkipWithError("no log listed");
            delete server;
            break;
        }
        server->setDropRate(dropRate, seed++);
        controller.model()->get(0)->setSelected(true);

        // The protocol clock follows the wall clock, so that the controller's waits for lost
        // replies take the time they would take for a user: the iteration time includes them.
        wall.restart();
        qint64 clockMs = 0;
        controller.download(dir.path());
        while (controller.downloadingLogs() && wall.elapsed() < 600000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            const qint64 now = wall.elapsed();
            if (now > clockMs) {
                fixture.clock.advance(now - clockMs);
                clockMs = now;
            }
        }
        const double workMs = static_cast<double>(wall.nsecsElapsed()) / 1e6;
        state.SetIterationTime(workMs / 1000.0);

        const QStringList files = QDir(dir.path()).entryList(QDir::Files);
        QFile             file(files.isEmpty() ? QString() : QDir(dir.path()).filePath(files.first()));
        const bool        same = controller.model()->get(0)->status() == QLatin1String("Downloaded") && files.size() == 1
                          && file.open(QIODevice::ReadOnly) && file.readAll() == contents;
        identical &= same;
        if (!same) {
            state.SkipWithError("download did not complete byte-identical");
        }
        totalWorkMs += workMs;
        totalRequests += server->dataRequests().size();
        delete server;
        fixture.tearDown();
    }

    const double iterations = static_cast<double>(state.iterations());
    if (iterations > 0 && totalWorkMs > 0) {
        const double kb = kLogSize / 1000.0 * iterations;
        state.counters["kBps"]               = kb / (totalWorkMs / 1000.0);
        state.counters["data_requests"]      = totalRequests / iterations;
        state.counters["identical"]          = identical ? 1 : 0;
    }
}

} // namespace

BENCHMARK(BM_LogDownload)->ArgName("loss_pct")->Arg(0)->Arg(5)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
