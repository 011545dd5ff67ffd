// Parameter metadata lookups against a hostile vehicle's file: a version-3 file of 20,000
// untyped name patterns (about 740 KB, every name valid), of which the holder takes its cap.
// Reading the file (target below 300 ms) and the lookups of 1,000 new parameter names, as a
// vehicle's parameter load makes them (target below 50 ms for the 1,000: no more than a few
// hash look-ups each, whatever the number of patterns).
// Then one entry with a choice-list bomb: "P{n}" with 200,000 choices (about 6.7 MB, under the
// file cap), untyped and typed Int32, looked up for 1,000 UINT16 parameters and converted for
// their type as the parameter manager does (target below 50 ms for the 1,000: the list is
// refused and each pattern is built once per type).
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

constexpr int kBombChoices = 200000;

struct BombEnvironment {
    QTemporaryDir folder;
    QString       untypedFile;
    QString       typedFile;

    bool start()
    {
        if (!folder.isValid()) {
            return false;
        }
        QJsonArray values;
        for (int i = 0; i < kBombChoices; i++) {
            values.append(QJsonObject{ { "description", QStringLiteral("Choice %1").arg(i) }, { "value", i } });
        }
        untypedFile = folder.filePath(QStringLiteral("untyped.json"));
        typedFile = folder.filePath(QStringLiteral("typed.json"));
        return write(untypedFile, QJsonObject{ { "name", "P{n}" }, { "shortDesc", "P {n}" }, { "values", values } })
            && write(typedFile, QJsonObject{ { "name", "P{n}" }, { "type", "Int32" }, { "shortDesc", "P {n}" }, { "values", values } });
    }

    static bool write(const QString& fileName, const QJsonObject& entry)
    {
        QFile file(fileName);
        const QByteArray json = QJsonDocument(QJsonObject{ { "version", 3 }, { "parameters", QJsonArray{ entry } } }).toJson(QJsonDocument::Compact);
        return file.open(QIODevice::WriteOnly) && file.write(json) == json.size();
    }
};

void BM_ChoiceListBomb(benchmark::State& state)
{
    BombEnvironment* env = startedEnvironment<BombEnvironment>();
    if (!env) {
        state.SkipWithError("no file");
        return;
    }
    const QString fileName = state.range(0) ? env->typedFile : env->untypedFile;
    for (auto _ : state) {
        CompInfoParam param(MAV_COMP_ID_AUTOPILOT1, nullptr);
        param.setJson(fileName, QString());
        QObject owner;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < kLookups; i++) {
            FactMetaData* metaData = param.metaDataForParameter(QStringLiteral("P%1").arg(i), FactMetaData::valueTypeUint16);
            if (metaData->type() != FactMetaData::valueTypeUint16) {
                metaData = metaData->copyForType(FactMetaData::valueTypeUint16, &owner);
            }
            benchmark::DoNotOptimize(metaData);
        }
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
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
// 0: untyped entry, 1: typed Int32 entry.
BENCHMARK(BM_ChoiceListBomb)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\nCompInfoParamLog.warning=false\nFactMetaDataLog.warning=false\nParameterManagerLog.warning=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
