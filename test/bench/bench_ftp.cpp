// MAVLink FTP download throughput for a 500 KB file from a scripted vehicle over loopback UDP,
// with and without lost data packets (burst packets and gap-read replies). The ack timer runs on a
// manual time source: when the transfer stalls the benchmark jumps to the next timeout at once and
// adds the jumped time to "timeouts_ms", so the iteration time is the real work, "KBps" the
// throughput of that work and "KBps_with_timeouts" what a user on a fast link would see with the
// client's 1 s ack time-out.
#include "FTPManager.h"
#include "LinkInterface.h"
#include "MockFtpServer.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "ProtocolTimer.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"
#include "VyrApplication.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

namespace {

constexpr int kFileSize = 500 * 1024;

void BM_FtpDownload(benchmark::State& state)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    const double dropRate = static_cast<double>(state.range(0)) / 100.0;
    QByteArray contents(kFileSize, Qt::Uninitialized);
    for (int i = 0; i < kFileSize; ++i) {
        contents[i] = static_cast<char>((i * 7 + i / 239) & 0xff);
    }

    double totalWorkMs = 0;
    double totalTimeoutsMs = 0;
    double totalReads = 0;
    quint32 seed = 1;

    for (auto _ : state) {
        VehicleTestFixture fixture;
        QTemporaryDir dir;
        fixture.setUp();
        ManualProtocolTimeSource& time = fixture.clock;
        // The client's ack time-out as flown (1 s), not the unit tests' short one.
        VyrApplication::setRunningUnitTests(false);
        quint16 port = 0;
        SharedLinkInterfacePtr link = fixture.addUdpLink(QStringLiteral("Radio"), &port);
        fixture.manager()->heartbeatTimerForTesting()->stop();
        auto* peer = new MockVehiclePeer(port, 1);
        auto* server = new MockFtpServer(peer);
        server->addFile(QStringLiteral("/fs/big.bin"), contents);
        server->setDropRate(dropRate, seed++);
        server->setPacketsPerPass(16);
        Vehicle* vehicle = fixture.connectPeer(*peer);
        if (!vehicle) {
            state.SkipWithError("no vehicle");
            break;
        }
        FTPManager* ftp = vehicle->ftpManager();
        QString error = QStringLiteral("not finished");
        bool done = false;
        QObject::connect(ftp, &FTPManager::downloadComplete, ftp, [&](const QString&, const QString& errorMsg) {
            error = errorMsg;
            done = true;
        });

        QElapsedTimer wall;
        wall.start();
        qint64 idleNs = 0;
        qint64 timeoutsMs = 0;
        ftp->download(QStringLiteral("mftp://fs/big.bin"), dir.path());
        qint64 lastActivity = -1;
        QElapsedTimer quiet;
        quiet.start();
        while (!done && wall.elapsed() < 120000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            const qint64 activity = peer->receivedDatagrams().count() * 1000000LL + server->burstPacketsSent()
                                  + static_cast<qint64>(vehicle->messagesReceived()) * 1000LL;
            if (activity != lastActivity || server->burstRunning()) {
                lastActivity = activity;
                quiet.restart();
                continue;
            }
            // Stalled: nothing moved for a moment, so the client waits for its ack timer.
            if (quiet.nsecsElapsed() > 20000000) {
                idleNs += quiet.nsecsElapsed();
                const qint64 moved = time.advanceToNextTimeoutOf(ftp);
                if (moved < 0) {
                    break;
                }
                timeoutsMs += moved;
                quiet.restart();
            } else {
                QThread::usleep(50);
            }
        }
        const double workMs = static_cast<double>(wall.nsecsElapsed() - idleNs) / 1e6;
        state.SetIterationTime(workMs / 1000.0);
        if (!done || !error.isEmpty()) {
            state.SkipWithError("download did not complete");
        }
        totalWorkMs += workMs;
        totalTimeoutsMs += static_cast<double>(timeoutsMs);
        totalReads += server->requestCount(MavlinkFTP::kCmdReadFile);

        delete server;
        delete peer;
        link.reset();
        fixture.tearDown();
    }

    const double iterations = static_cast<double>(state.iterations());
    if (iterations > 0 && totalWorkMs > 0) {
        const double kb = kFileSize / 1024.0 * iterations;
        state.counters["KBps"] = kb / (totalWorkMs / 1000.0);
        state.counters["KBps_with_timeouts"] = kb / ((totalWorkMs + totalTimeoutsMs) / 1000.0);
        state.counters["timeouts_ms"] = totalTimeoutsMs / iterations;
        state.counters["gap_reads"] = totalReads / iterations;
    }
}

} // namespace

BENCHMARK(BM_FtpDownload)->ArgName("loss_pct")->Arg(0)->Arg(5)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
