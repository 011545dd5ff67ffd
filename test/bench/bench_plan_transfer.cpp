// Upload and download of a 500-item mission to and from a scripted vehicle over loopback UDP,
// with and without lost messages. The protocol timers run on a manual time source: when the
// exchange is stuck on a loss the benchmark jumps to the next timeout at once. The iteration time
// is the wall time of the transfer (real work plus the short waits that detect a stall);
// "protocol_ms" is the protocol time jumped over (what the timeouts would have cost on a real
// link), "lost" the messages lost per transfer.
#include "MissionItem.h"
#include "MissionManager.h"
#include "MockMissionServer.h"
#include "PlanTestVehicle.h"
#include "ProtocolTimer.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QSignalSpy>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kItemCount = 500;

QList<MissionItem*> planItems()
{
    QList<MissionItem*> items;
    // The first record is the plan's home position, which the vehicle does not store.
    for (int i = 0; i <= kItemCount; i++) {
        items.append(new MissionItem(i, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, 0,
                                     47.39 + i * 1e-5, 8.54 + i * 1e-5, 30, true, false));
    }
    return items;
}

enum Direction { Upload, Download };

void runTransfer(benchmark::State& state, Direction direction)
{
    const double dropRate = static_cast<double>(state.range(0)) / 100.0;
    double totalProtocolMs = 0;
    double totalLost = 0;
    quint32 seed = 1;

    for (auto _ : state) {
        VehicleTestFixture fixture;
        ManualProtocolTimeSource time;
        fixture.setUp();
        ProtocolTimeSource::setInstance(&time);
        {
            PlanTestVehicle plan(fixture, time);
            if (direction == Download) {
                plan.server()->setWaypoints(kItemCount);
                // Connect without the mission: the download measured below is the first.
                plan.server()->setAnnouncedCount(0);
            }
            Vehicle* vehicle = plan.connect();
            if (!vehicle) {
                state.SkipWithError("no vehicle");
                break;
            }
            MissionManager* manager = vehicle->missionManager();
            MockMissionServer* server = plan.server();
            server->setAnnouncedCount(-1);
            server->setDropRate(dropRate, seed++);
            const int lostBefore = server->dropped();

            QSignalSpy sendComplete(manager, &PlanManager::sendComplete);
            QSignalSpy available(manager, &PlanManager::newMissionItemsAvailable);
            const qint64 protocolStart = time.nowMSecs();
            QElapsedTimer wall;
            wall.start();
            if (direction == Upload) {
                manager->writeMissionItems(planItems());
            } else {
                manager->loadFromVehicle();
            }
            const bool finished = plan.runUntil([&] { return sendComplete.count() + available.count() > 0; });
            state.SetIterationTime(static_cast<double>(wall.nsecsElapsed()) / 1e9);

            const bool ok = finished && (direction == Upload ? (!sendComplete.first().first().toBool()
                                                                && server->items(MAV_MISSION_TYPE_MISSION).count() == kItemCount)
                                                             : manager->missionItems().count() == kItemCount);
            if (!ok) {
                state.SkipWithError("transfer failed");
            }
            totalProtocolMs += static_cast<double>(time.nowMSecs() - protocolStart);
            totalLost += server->dropped() - lostBefore;
        }
        fixture.tearDown();
        ProtocolTimeSource::setInstance(nullptr);
    }

    const double iterations = static_cast<double>(state.iterations());
    if (iterations > 0) {
        state.counters["protocol_ms"] = totalProtocolMs / iterations;
        state.counters["lost"] = totalLost / iterations;
    }
}

void BM_MissionUpload(benchmark::State& state)   { runTransfer(state, Upload); }
void BM_MissionDownload(benchmark::State& state) { runTransfer(state, Download); }

} // namespace

BENCHMARK(BM_MissionUpload)->ArgName("loss_pct")->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_MissionDownload)->ArgName("loss_pct")->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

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
