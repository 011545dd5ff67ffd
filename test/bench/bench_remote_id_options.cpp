// Cost of building the offered flight descriptions from a long options text (one per line),
// as the Remote ID manager does each time the options change or its pop-up opens. The cost
// per line must stay flat as the list grows.

#include <benchmark/benchmark.h>

#include "RemoteIdSettings.h"

#include <QString>
#include <QStringList>

namespace {

QString optionsText(int lines)
{
    QStringList text;
    text.reserve(lines);
    for (int i = 0; i < lines; i++) {
        text.append(QStringLiteral("Survey flight %1").arg(i));
    }
    return text.join(QLatin1Char('\n'));
}

void BM_OfferedFlightDescriptions(benchmark::State& state)
{
    const int     lines = static_cast<int>(state.range(0));
    const QString text  = optionsText(lines);
    for (auto _ : state) {
        const QStringList offered = RemoteIdSettings::offeredFlightDescriptions(text);
        benchmark::DoNotOptimize(offered.size());
    }
    state.SetItemsProcessed(state.iterations() * lines);
    state.SetComplexityN(lines);
}

} // namespace

BENCHMARK(BM_OfferedFlightDescriptions)->RangeMultiplier(4)->Range(1250, 20000)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
