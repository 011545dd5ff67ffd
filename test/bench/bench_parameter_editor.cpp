// The parameter editor with 2000 parameters of a scripted vehicle (loaded once over loopback
// UDP, with categories, groups and descriptions): building its category tree (a new controller,
// as when the page opens; target below 200 ms), one search keystroke (target below 30 ms), and
// loading a parameter file of the most lines taken (20,000: the vehicle's 2000 with other
// values, the rest names it lacks; target below 500 ms).
#include "BenchEnvironment.h"
#include "FakeVehicleAccess.h"
#include "FactMetaData.h"
#include "MockParamServer.h"
#include "MockVehiclePeer.h"
#include "ParameterEditorController.h"
#include "ParameterManager.h"
#include "PlanTestVehicle.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Also the border in the parameter file between names the vehicle has and new ones.
constexpr int kParamCount = 2000;

/// 40 categories of 5 groups each, a description per parameter.
class SpreadMetaData : public ParameterMetaDataSource
{
public:
    FactMetaData* metaDataForParameter(int, const QString& name, FactMetaData::ValueType_t type) override
    {
        // Relies on names of one letter and a number: P0085 gives 85, so category 5 and group 2. A
        // name without a number after its first letter gives 0.
        const int index = name.mid(1).toInt();
        // A new object per call, owned by _owner and so released together with this source.
        auto* metaData = new FactMetaData(type, &_owner);
        metaData->setCategory(QStringLiteral("Category %1").arg(index % 40));
        // The division by 40 is what spreads a category over groups. With index % 5 alone, all
        // parameters of a category would share one group, as 40 is a multiple of 5. 2000
        // parameters make 10 per group.
        metaData->setGroup(QStringLiteral("Group %1").arg((index / 40) % 5));
        metaData->setShortDescription(QStringLiteral("Parameter number %1 of the gyro and accel set").arg(index));
        metaData->setLongDescription(QStringLiteral("A longer text that the search reads as well, entry %1.").arg(index));
        metaData->setRawDefaultValue(index % 3);
        return metaData;
    }

private:
    QObject _owner;
};

/// One scripted vehicle with its parameters, for all benchmarks of the program.
struct Environment {
    VehicleTestFixture               fixture;
    SpreadMetaData                   metaData;
    std::unique_ptr<PlanTestVehicle> scripted;
    std::unique_ptr<FakeVehicleAccess> access;
    Vehicle*                         vehicle = nullptr;

    // Returns false if the vehicle does not connect or has fewer parameters than were added;
    // access stays null then.
    bool start()
    {
        fixture.setUp();
        scripted.reset(new PlanTestVehicle(fixture, fixture.clock, MAV_AUTOPILOT_GENERIC));
        scripted->params()->addNumberedParams(kParamCount);
        // The source is handed over from within connect(), because the parameters are already
        // loaded when connect() returns, as the count below expects.
        vehicle = scripted->connect([this](Vehicle* v) { v->parameterManager()->setMetaDataSource(&metaData); });
        if (!vehicle || vehicle->parameterManager()->parameterNames(1).count() < kParamCount) {
            return false;
        }
        access.reset(new FakeVehicleAccess());
        access->useVehicle(vehicle);
        return true;
    }
};

// Null when the start failed, so each benchmark tests the result before it uses the vehicle.
Environment* environment()
{
    return startedEnvironment<Environment>();
}

void BM_TreeBuild(benchmark::State& state)
{
    if (!environment()) {
        state.SkipWithError("no vehicle");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Constructed inside the timed part, because building the tree is what is measured. Its
        // destruction comes at the end of the loop body, after the time has been taken, and is not
        // counted.
        ParameterEditorController controller;
        benchmark::DoNotOptimize(controller.categories()->count());
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
}

void BM_SearchKeystroke(benchmark::State& state)
{
    if (!environment()) {
        state.SkipWithError("no vehicle");
        return;
    }
    ParameterEditorController controller;
    // Typing letter by letter, then a number, then one character deleted. Neighbouring texts
    // differ, also from the last back to the first, so no iteration sets the text that is already
    // there. "gyro" occurs in every short description.
    const QStringList texts = {QStringLiteral("g"), QStringLiteral("gy"), QStringLiteral("gyr"), QStringLiteral("gyro"),
                               QStringLiteral("gyro 12"), QStringLiteral("gyro 1")};
    int next = 0;
    for (auto _ : state) {
        const QString text = texts.at(next++ % texts.count());
        QElapsedTimer timer;
        timer.start();
        controller.setSearchText(text);
        // Reading the result inside the timed part includes any work put off until the list is
        // asked for.
        benchmark::DoNotOptimize(controller.parameters()->count());
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
}

void BM_LoadLargestFile(benchmark::State& state)
{
    if (!environment()) {
        state.SkipWithError("no vehicle");
        return;
    }
    // Has to live until the end of the function, since every iteration reads the file again and
    // the folder is deleted with this object.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("largest.params"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        state.SkipWithError("no file");
        return;
    }
    const QByteArray id = QByteArray::number(environment()->vehicle->id());
    for (int i = 0; i < ParameterEditorController::kMaxParameterFileLines; i++) {
        const QByteArray name = i < kParamCount ? QStringLiteral("P%1").arg(i, 4, 10, QLatin1Char('0')).toLatin1()
                                                : QStringLiteral("NEW_%1").arg(i).toLatin1();
        file.write(id + "\t1\t" + name + "\t" + QByteArray::number(i + 1) + "\t6\n");
    }
    // Writes out what is still buffered, so the controller reads the complete file.
    file.close();
    // Kept outside the loop, unlike in the tree benchmark, so that its construction does not count
    // towards the loading time.
    ParameterEditorController controller;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const bool loaded = controller.buildDiffFromFile(path);
        benchmark::DoNotOptimize(loaded);
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        // Each line must give one entry, known name or not. A smaller count means that lines were
        // skipped, and the time would not be that of the full file.
        if (!loaded || controller.diffList()->count() != ParameterEditorController::kMaxParameterFileLines) {
            state.SkipWithError("file not loaded");
            return;
        }
    }
}

} // namespace

// Benchmarks run in the order of registration. The first to run also starts the environment,
// before its loop and so outside the reported time.
BENCHMARK(BM_LoadLargestFile)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_TreeBuild)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
// 60 iterations go through the six texts ten times.
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(60);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    // Registered before any vehicle is connected, so that the message type can be carried by
    // queued signals.
    qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
