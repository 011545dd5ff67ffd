// A corridor scan along a 50 km line of 51 vertices (a road with a bend every kilometre), 500 m
// or 1000 m wide at a 30 m spacing: 17 or 34 passes of 51 points each and their turnarounds. BM_CorridorRebuild is the work of one edit
// (corridor polygon, transects, flat flight path, visuals, camera shots); BM_CorridorMissionItems
// turns the result into mission items. Counters: passes, transect points, mission items.
#include "CorridorScanComplexItem.h"
#include "MissionController.h"
#include "MissionItem.h"
#include "PlanItemTestSupport.h"
#include "PlanMasterController.h"
#include "ToolboxTestFixture.h"
#include "VehicleTestFixture.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const QGeoCoordinate kStart(47.3977, 8.5456);

struct Corridor {
    VehicleTestFixture                      fixture;
    std::unique_ptr<FakeTerrainAnswerSource> terrain;
    PlanMasterController*                   plan = nullptr;
    CorridorScanComplexItem*                item = nullptr;

    explicit Corridor(double width)
    {
        fixture.setUp();
        terrain.reset(new FakeTerrainAnswerSource);
        plan = newPlanForVehicle(fixture.toolbox(), MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
        plan->missionController()->setPlannedHomePosition(QGeoCoordinate(kStart.latitude(), kStart.longitude(), 400));
        item = new CorridorScanComplexItem(plan, false);
        item->setParent(plan);
        CameraCalc* calc = item->cameraCalc();
        calc->setCameraBrand(calc->xlatManualCameraName());
        calc->adjustedFootprintSide()->setRawValue(30);
        calc->adjustedFootprintFrontal()->setRawValue(25);
        item->turnAroundDistance()->setRawValue(20.0);
        item->corridorWidth()->setRawValue(width);

        QList<QGeoCoordinate> line;
        QGeoCoordinate point = kStart;
        for (int i = 0; i <= 50; i++) {
            line.append(point);
            point = point.atDistanceAndAzimuth(1000, i % 2 ? 80 : 100);
        }
        item->corridorPolyline()->appendVertices(line);
        settle();
    }

    ~Corridor()
    {
        delete plan;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        terrain.reset();
        fixture.tearDown();
    }

    /// Drops the queued path segment rebuilds and runs the deferred deletes between iterations.
    void settle()
    {
        QCoreApplication::removePostedEvents(item, QEvent::MetaCall);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

void BM_CorridorRebuild(benchmark::State& state)
{
    const double base = static_cast<double>(state.range(0));
    Corridor corridor(base);
    double width = base;
    for (auto _ : state) {
        // A small edit of the width redoes the polygon and every pass.
        width = width == base ? base + 1 : base;
        corridor.item->corridorWidth()->setRawValue(width);
        benchmark::DoNotOptimize(corridor.item->visualTransectPoints().count());
        state.PauseTiming();
        corridor.settle();
        state.ResumeTiming();
    }
    state.counters["passes"] = corridor.item->transectCount();
    state.counters["points"] = corridor.item->visualTransectPoints().count();
}

void BM_CorridorMissionItems(benchmark::State& state)
{
    Corridor corridor(static_cast<double>(state.range(0)));
    int count = 0;
    for (auto _ : state) {
        QObject parent;
        QList<MissionItem*> items;
        corridor.item->appendMissionItems(items, &parent);
        count = items.count();
        benchmark::DoNotOptimize(count);
    }
    state.counters["items"] = count;
}

} // namespace

BENCHMARK(BM_CorridorRebuild)->ArgName("width_m")->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CorridorMissionItems)->ArgName("width_m")->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ToolboxTestFixture::initTestProcess(QStringLiteral("CorridorBench"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
