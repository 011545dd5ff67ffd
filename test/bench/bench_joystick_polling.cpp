// CPU use of one polling joystick at the default rates (2 ms loop, 25 Hz axis pass): an SDL
// virtual joystick with 6 axes, 16 buttons and a hat, read through the SDL back end in
// calibration mode (raw values reported to the GUI thread, which takes its events meanwhile).
// Counter "cpu_percent": per cent of one core above the same stretch without polling.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <ctime>

#include "JoystickSDL.h"
#include "VirtualJoystick.h"

namespace {

constexpr int kMeasureMs = 10000;

double processCpuSeconds()
{
    timespec spec{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &spec);
    return double(spec.tv_sec) + double(spec.tv_nsec) / 1e9;
}

/// CPU seconds used while the GUI thread takes its events for the stretch.
double cpuOverStretch()
{
    const double start = processCpuSeconds();
    QDeadlineTimer deadline(kMeasureMs);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(20);
    }
    return processCpuSeconds() - start;
}

void BM_JoystickPollingDefaults(benchmark::State& state)
{
    QTemporaryDir dir;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());

    VirtualJoystick::Description description;
    description.name = QStringLiteral("Bench Stick");
    description.axes = 6;
    description.buttons = 16;
    description.hats = 1;
    VirtualJoystick stick(description);
    if (!JoystickSDL::init() || !stick.isAttached()) {
        state.SkipWithError("SDL virtual joystick not available");
        return;
    }
    QMap<QString, Joystick*> joysticks = JoystickSDL::discover(nullptr);
    Joystick* joystick = joysticks.value(description.name);
    if (!joystick) {
        state.SkipWithError("virtual joystick not discovered");
        return;
    }

    for (auto _ : state) {
        const double idle = cpuOverStretch();
        joystick->setCalibrating(true);
        const double polling = cpuOverStretch();
        joystick->setCalibrating(false);
        joystick->wait();
        state.SetIterationTime(kMeasureMs / 1000.0);
        state.counters["cpu_percent"] = (polling - idle) / (kMeasureMs / 1000.0) * 100.0;
    }
    qDeleteAll(joysticks);
    JoystickSDL::shutdown();
}

} // namespace

BENCHMARK(BM_JoystickPollingDefaults)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
