// Parameter metadata lookups against a hostile vehicle's file: a version-3 file of 20,000
// untyped name patterns (about 740 KB, every name valid), of which the holder takes its cap.
// Reading the file (target below 300 ms) and the lookups of 1,000 new parameter names, as a
// vehicle's parameter load makes them (target below 50 ms for the 1,000: no more than a few
// hash look-ups each, whatever the number of patterns).
#include "BenchEnvironment.h"
#include "CompInfoParam.h"
#include "FactMetaData.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kPatternCount = 20000;
constexpr int kLookups      = 1000;

struct Environment {
    QTemporaryDir folder;
    QString       fileName;

    bool start()
    {
        if (!folder.isValid()) {
            return false;
        }
        QJsonArray parameters;
        for (int i = 0; i < kPatternCount; i++) {
            parameters.append(QJsonObject{ { "name", QStringLiteral("P%1_{n}").arg(i, 5, 10, QLatin1Char('0')) },
                                           { "shortDesc", QStringLiteral("Pattern %1 item {n}").arg(i) } });
        }
        fileName = folder.filePath(QStringLiteral("parameters.json"));
        QFile file(fileName);
        const QByteArray json = QJsonDocument(QJsonObject{ { "version", 3 }, { "parameters", parameters } }).toJson(QJsonDocument::Compact);
        return file.open(QIODevice::WriteOnly) && file.write(json) == json.size();
    }
};

Environment* environment()
{
    return startedEnvironment<Environment>();
}

void BM_ReadHostileFile(benchmark::State& state)
{
    if (!environment()) {
        state.SkipWithError("no file");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        CompInfoParam param(MAV_COMP_ID_AUTOPILOT1, nullptr);
        param.setJson(environment()->fileName, QString());
        benchmark::DoNotOptimize(param.patternEntryCount());
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
}

void BM_ThousandLookups(benchmark::State& state)
{
    if (!environment()) {
        state.SkipWithError("no file");
        return;
    }
    for (auto _ : state) {
        CompInfoParam param(MAV_COMP_ID_AUTOPILOT1, nullptr);
        param.setJson(environment()->fileName, QString());
        QElapsedTimer timer;
        timer.start();
        // Half of the names fit a pattern the holder took, half fit none.
        for (int i = 0; i < kLookups; i++) {
            const QString name = (i % 2) ? QStringLiteral("P%1_%2").arg(i, 5, 10, QLatin1Char('0')).arg(i % 16)
                                         : QStringLiteral("XYZ_%1_A%2").arg(i).arg(i % 7);
            benchmark::DoNotOptimize(param.metaDataForParameter(name, FactMetaData::valueTypeFloat));
        }
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
}

} // namespace

BENCHMARK(BM_ReadHostileFile)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_ThousandLookups)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\nCompInfoParamLog.warning=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
