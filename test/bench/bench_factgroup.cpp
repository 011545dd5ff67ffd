// Cost of fact group value updates for telemetry arriving at 50 Hz into a group of 30 facts.
// One iteration is one 50 Hz input frame: every fact receives a new value from the vehicle.
// With an update rate of 1000 ms the group's tick runs once every 50 frames; with rate 0
// (live updates) every change emits valueChanged at once.

#include <benchmark/benchmark.h>

#include "Fact.h"
#include "FactGroup.h"

#include <QCoreApplication>

#include <memory>
#include <vector>

namespace {

constexpr int kFactCount      = 30;
constexpr int kInputRateHz    = 50;

class BenchGroup : public FactGroup
{
public:
    explicit BenchGroup(int rate) : FactGroup(rate, nullptr, false)
    {
        for (int i = 0; i < kFactCount; i++) {
            const QString name = QStringLiteral("value%1").arg(i);
            auto fact = std::make_unique<Fact>(0, name, FactMetaData::valueTypeDouble);
            _addFact(fact.get(), name);
            facts.push_back(std::move(fact));
        }
    }
    void tick() { _updateAllValues(); }
    std::vector<std::unique_ptr<Fact>> facts;
};

// A user-interface binding: reads the cooked value text like a QML label would.
struct Receiver {
    long long valueChangedCount = 0;
    size_t    textLength        = 0;
};

void runFrames(benchmark::State& state, int updateRateMsecs)
{
    BenchGroup group(updateRateMsecs);
    Receiver receiver;
    for (auto& fact : group.facts) {
        Fact* f = fact.get();
        QObject::connect(f, &Fact::valueChanged, f, [&receiver, f](const QVariant&) {
            ++receiver.valueChangedCount;
            receiver.textLength += static_cast<size_t>(f->cookedValueString().size());
        });
    }
    const int framesPerTick = updateRateMsecs > 0 ? kInputRateHz * updateRateMsecs / 1000 : 0;
    long long frame = 0;
    for (auto _ : state) {
        const double base = static_cast<double>(frame);
        for (int i = 0; i < kFactCount; i++) {
            group.facts[static_cast<size_t>(i)]->_containerSetRawValue(base + i * 0.001);
        }
        ++frame;
        if (framesPerTick > 0 && frame % framesPerTick == 0) {
            group.tick();
        }
    }
    benchmark::DoNotOptimize(receiver.textLength);
    state.SetItemsProcessed(state.iterations() * kFactCount);
    state.counters["valueChanged_per_frame"] = benchmark::Counter(
        static_cast<double>(receiver.valueChangedCount) / static_cast<double>(state.iterations()));
    // Time per frame x 50 = share of one second of GUI thread spent on this group.
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_FactGroup50HzRateLimited1000ms(benchmark::State& state) { runFrames(state, 1000); }
void BM_FactGroup50HzLiveUpdates(benchmark::State& state)        { runFrames(state, 0); }

BENCHMARK(BM_FactGroup50HzRateLimited1000ms);
BENCHMARK(BM_FactGroup50HzLiveUpdates);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
