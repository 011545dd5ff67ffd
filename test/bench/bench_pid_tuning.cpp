#include "ToolboxTestFixture.h"
#include "VyrCorePlugin.h"
#include "VyrQmlTypes.h"
#include "VyrToolbox.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

// The "PIDTuning" chart as the tuning pages use it: two plotted values sampled every 10 ms of
// chart time, up to 180 s of points kept (18000 per series). Each iteration takes one sample (with
// the expiry of the oldest point) and draws one frame of a 1280x800 window; the frame time is
// reported, and the 95th percentile as a counter. The chart series holds the points of the
// visible window; all kept points stay in the control for zooming and panning.
namespace {

ToolboxTestFixture* gFixture = nullptr;
QQmlApplicationEngine* gEngine = nullptr;

const char* const kChartQml = R"(
import QtQuick 2.15
import Tarvelin.Controls 1.0

Item {
    width: 1280
    height: 800
    property real t: 0
    QtObject { id: response; property real rawValue: Math.sin(t) * 100 + Math.sin(t * 7) * 20 }
    QtObject { id: setpoint; property real rawValue: Math.sin(t) * 100 }

    PIDTuning {
        id: tuning
        anchors.fill: parent
        title: "Rate"
        unit: "deg/s"
        chartDisplaySec: 3
        axes: [{ name: "Roll", plot: [{ name: "Response", value: response }, { name: "Setpoint", value: setpoint }], params: [] }]
    }

    // n samples, 10 ms of chart time apart.
    function step(n) {
        for (var i = 0; i < n; ++i) {
            t += 0.01
            tuning._lastTick = Date.now() - 10
            tuning.sample()
        }
    }
    function stopSampling() { tuning.stop() }
    function pointCount() { return tuning._series.length > 0 ? tuning._series[0].count : 0 }
    function keptCount() { return tuning._data.length > 0 ? tuning._data[0].length : 0 }
}
)";

bool drawFrame(QQuickWindow* window)
{
    QEventLoop loop;
    QObject::connect(window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    window->update();
    QElapsedTimer waited;
    waited.start();
    loop.exec();
    return waited.elapsed() < 5000;
}

void BM_PIDTuningFrame(benchmark::State& state)
{
    QQuickWindow window;
    window.resize(1280, 800);
    QQmlComponent component(gEngine);
    component.setData(kChartQml, QUrl(QStringLiteral("qrc:/qml/BenchPidTuning.qml")));
    std::unique_ptr<QObject> object(component.create());
    if (!object) {
        state.SkipWithError(qPrintable(component.errorString()));
        return;
    }
    auto* item = qobject_cast<QQuickItem*>(object.get());
    item->setParentItem(window.contentItem());
    window.show();
    QMetaObject::invokeMethod(object.get(), "stopSampling");
    // The kept seconds of samples (180 s: 18000 per series), some more when all are kept so that
    // the oldest expire; drawn as they come, a frame every 10 samples.
    const int samples = int(state.range(0)) * 100 + (state.range(0) >= 180 ? 200 : 0);
    for (int done = 0; done < samples; done += 10) {
        QMetaObject::invokeMethod(object.get(), "step", Q_ARG(QVariant, 10));
        QCoreApplication::processEvents();
    }
    QVariant points;
    QVariant kept;
    QMetaObject::invokeMethod(object.get(), "pointCount", Q_RETURN_ARG(QVariant, points));
    QMetaObject::invokeMethod(object.get(), "keptCount", Q_RETURN_ARG(QVariant, kept));
    if (!drawFrame(&window)) {
        state.SkipWithError("no frame drawn");
        return;
    }

    std::vector<double> frames;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QMetaObject::invokeMethod(object.get(), "step", Q_ARG(QVariant, 1));
        if (!drawFrame(&window)) {
            state.SkipWithError("no frame drawn");
            return;
        }
        const double ms = timer.nsecsElapsed() / 1e6;
        frames.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    std::sort(frames.begin(), frames.end());
    if (!frames.empty()) {
        state.counters["p95_ms"] = frames[size_t(frames.size() * 0.95)];
        state.counters["max_ms"] = frames.back();
    }
    state.counters["shown_per_series"] = points.toDouble();
    state.counters["kept_per_series"] = kept.toDouble();
}
// Seconds of samples on the chart: 20 s, and the 180 s that the chart keeps.
BENCHMARK(BM_PIDTuningFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200)->Arg(20)->Arg(180);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    QApplication app(argc, argv);
    ToolboxTestFixture::initTestProcess(QStringLiteral("bench_pid_tuning"));
    ToolboxTestFixture fixture;
    if (!fixture.create()) {
        return 1;
    }
    gFixture = &fixture;
    vyrRegisterQmlTypes(nullptr, fixture.toolbox());
    std::unique_ptr<QQmlApplicationEngine> engine(fixture.toolbox()->corePlugin()->makeQmlEngine(nullptr));
    gEngine = engine.get();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    engine.reset();
    fixture.destroy();
    return 0;
}
