// Time to "parameters ready" for a full parameter load of 1000 parameters from a scripted vehicle
// over loopback UDP, with and without lost PARAM_VALUEs. The protocol timers run on a manual time
// source: when the stream stalls the benchmark jumps to the next timeout at once and adds the
// jumped time to the "timeouts_ms" counter, so the iteration time is the real work and
// "load_ms" (real work plus timeouts) is what a user on a fast link would wait.
#include "LinkInterface.h"
#include "MAVLinkProtocol.h"
#include "MockParamServer.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "ParameterManager.h"
#include "ProtocolTimer.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QThread>

#include <benchmark/benchmark.h>

namespace {

constexpr int kParamCount = 1000;

void BM_ParamLoad(benchmark::State& state)
{
    const double dropRate = static_cast<double>(state.range(0)) / 100.0;
    double totalTimeoutsMs = 0;
    double totalLoadMs = 0;
    double totalReRequests = 0;
    quint32 seed = 1;

    for (auto _ : state) {
        VehicleTestFixture fixture;
        fixture.setUp();
        ManualProtocolTimeSource& time = fixture.clock;
        quint16 port = 0;
        SharedLinkInterfacePtr link = fixture.addUdpLink(QStringLiteral("Radio"), &port);
        fixture.manager()->heartbeatTimerForTesting()->stop();
        auto* peer = new MockVehiclePeer(port, 7);
        auto* server = new MockParamServer(peer);
        server->addNumberedParams(kParamCount);
        server->setDropRate(dropRate, seed++);
        peer->sendHeartbeat();
        Vehicle* vehicle = fixture.waitForVehicle(7);
        if (!vehicle) {
            state.SkipWithError("no vehicle");
            break;
        }
        ParameterManager* manager = vehicle->parameterManager();
        int received = 0;
        QObject::connect(fixture.protocol(), &MAVLinkProtocol::messageReceived, manager,
                         [manager, vehicle, &received](LinkInterface*, const mavlink_message_t& message) {
                             if (message.sysid == vehicle->id()) {
                                 // The vehicle's dispatch hands the message to the manager.
                                 received += message.msgid == MAVLINK_MSG_ID_PARAM_VALUE ? 1 : 0;
                             }
                         });

        QElapsedTimer wall;
        wall.start();
        qint64 idleNs = 0;
        qint64 timeoutsMs = 0;
        manager->refreshAllParameters();
        int lastActivity = -1;
        QElapsedTimer quiet;
        quiet.start();
        while (!manager->parametersReady() && wall.elapsed() < 60000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            const int activity = received + server->valuesSent() + server->readRequests();
            if (activity != lastActivity) {
                lastActivity = activity;
                quiet.restart();
                continue;
            }
            // Stalled: every sent value has arrived and nothing moved for a moment.
            if (server->valuesSent() <= received && quiet.nsecsElapsed() > 3000000) {
                idleNs += quiet.nsecsElapsed();
                const qint64 moved = time.advanceToNextTimeoutOf(manager);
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
        if (!manager->parametersReady()) {
            state.SkipWithError("load did not complete");
        }
        totalTimeoutsMs += static_cast<double>(timeoutsMs);
        totalLoadMs += workMs + static_cast<double>(timeoutsMs);
        totalReRequests += server->readRequests();

        QObject::disconnect(fixture.protocol(), nullptr, manager, nullptr);
        delete server;
        delete peer;
        link.reset();
        fixture.tearDown();
    }

    const double iterations = static_cast<double>(state.iterations());
    if (iterations > 0) {
        state.counters["timeouts_ms"] = totalTimeoutsMs / iterations;
        state.counters["load_ms"] = totalLoadMs / iterations;
        state.counters["re_requests"] = totalReRequests / iterations;
    }
}

} // namespace

BENCHMARK(BM_ParamLoad)->ArgName("loss_pct")->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
