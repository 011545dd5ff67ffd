// A 1000-parameter download while the actuator page's model is alive: the number of model
// rebuilds and the download time, with rebuilds at every change ("every_change"), coalesced to
// one per event-loop turn ("coalesced"), and with no actuator model at all ("page_closed").
// Every actuator parameter of the metadata changes its value in each download.
#include "Actuators.h"
#include "MAVLinkProtocol.h"
#include "MockParamServer.h"
#include "ParameterManager.h"
#include "PlanTestVehicle.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

namespace {

// Total the mock server is filled up to, counting whatever it already holds, so the download has
// the same size in every mode.
constexpr int kParamCount = 1000;

// These values are the benchmark arguments: state.range(0) is cast straight to Mode, so they must
// match the registration and its argument name.
enum Mode { PageClosed = 0, EveryChange = 1, Coalesced = 2 };

// Adds 44 parameters to the server and returns the 37 names whose values change before each
// download: 32 rotor values, four PWM_MAIN_DIS and PWM_MAIN_TIM0. The others keep their value.
QStringList actuatorParams(MockParamServer* params)
{
    params->addParam(QStringLiteral("CA_AIRFRAME"), MAV_PARAM_TYPE_INT32, 0);
    params->addParam(QStringLiteral("CA_ROTOR_COUNT"), MAV_PARAM_TYPE_INT32, 4);
    QStringList changing;
    for (int i = 0; i < 8; ++i) {
        for (const char* axis : {"PX", "PY", "PZ", "KM"}) {
            const QString name = QStringLiteral("CA_ROTOR%1_%2").arg(i).arg(QLatin1String(axis));
            params->addParam(name, MAV_PARAM_TYPE_REAL32, 0.25);
            changing << name;
        }
    }
    for (int i = 1; i <= 4; ++i) {
        params->addParam(QStringLiteral("PWM_MAIN_FUNC%1").arg(i), MAV_PARAM_TYPE_INT32, 100 + i);
        params->addParam(QStringLiteral("PWM_MAIN_DIS%1").arg(i), MAV_PARAM_TYPE_INT32, 900);
        changing << QStringLiteral("PWM_MAIN_DIS%1").arg(i);
    }
    params->addParam(QStringLiteral("PWM_MAIN_REV"), MAV_PARAM_TYPE_INT32, 0);
    params->addParam(QStringLiteral("PWM_MAIN_TIM0"), MAV_PARAM_TYPE_INT32, 400);
    changing << QStringLiteral("PWM_MAIN_TIM0");
    return changing;
}

// Sets up a fresh vehicle and server for the chosen mode, then times whole parameter refreshes by
// hand. Changing the values and reading the rebuild counter beforehand stay outside the measured
// time.
void BM_ActuatorsDownload(benchmark::State& state)
{
    const Mode mode = Mode(state.range(0));
    VehicleTestFixture fixture;
    fixture.setUp();
    PlanTestVehicle scripted(fixture, fixture.clock);
    MockParamServer* params = scripted.params();
    const QStringList changing = actuatorParams(params);
    // Has to follow actuatorParams(), since the filler count is what remains after the parameters
    // added so far.
    params->addNumberedParams(kParamCount - params->paramCount());
    Vehicle* vehicle = scripted.connect();
    if (!vehicle) {
        state.SkipWithError("no vehicle");
        return;
    }
    // Stays null when the page is closed; the counting below then adds zero rebuilds.
    Actuators* actuators = nullptr;
    if (mode != PageClosed) {
        QFile file(QStringLiteral(OSTREVANE_SOURCE_DIR "/test/AutoPilotPlugins/actuators/quad.json"));
        file.open(QFile::ReadOnly);
        vehicle->setActuatorsMetadata(QJsonDocument::fromJson(file.readAll()));
        actuators = vehicle->actuators();
        actuators->setCoalesceRebuilds(mode == Coalesced);
        actuators->init();
    }
    int received = 0;
    // The lambda writes to the local counter by reference, so the connection must be cut before
    // this function returns.
    QObject::connect(fixture.protocol(), &MAVLinkProtocol::messageReceived, vehicle,
                     [vehicle, &received](LinkInterface*, const mavlink_message_t& message) {
                         if (message.sysid == vehicle->id() && message.msgid == MAVLINK_MSG_ID_PARAM_VALUE) {
                             ++received;
                         }
                     });
    double totalRebuilds = 0;
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (const QString& name : changing) {
            // The round starts at 1, so even the first download differs from the initial values:
            // round 1 sends 0.26 and 901, round 5 sends 0.30 and 905.
            params->setParamValue(name, name.startsWith(QLatin1String("CA_")) ? QVariant(0.25 + 0.01 * round)
                                                                               : QVariant(900 + round));
        }
        // Only the difference is counted, which leaves out rebuilds from init() and earlier
        // rounds.
        const int rebuildsBefore = actuators ? actuators->rebuildCount() : 0;
        received = 0;
        QElapsedTimer wall;
        wall.start();
        vehicle->parameterManager()->refreshAllParameters();
        // Turns the event loop by hand until as many values have arrived as the server holds,
        // giving up after 60 seconds.
        while (received < params->paramCount() && wall.elapsed() < 60000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        // The last values and a pending coalesced rebuild are handled in the next turns.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // Taken after the two extra turns, so the time includes a rebuild that was still pending
        // when the last value arrived. The library expects seconds.
        state.SetIterationTime(double(wall.nsecsElapsed()) / 1e9);
        if (received < params->paramCount()) {
            state.SkipWithError("download did not complete");
            break;
        }
        totalRebuilds += actuators ? actuators->rebuildCount() - rebuildsBefore : 0;
    }
    // Mean per download; the check avoids dividing by zero.
    state.counters["rebuilds"] = state.iterations() > 0 ? totalRebuilds / double(state.iterations()) : 0;
    // Ends the counting before the local counter goes out of scope, while the fixture is still to
    // be torn down.
    QObject::disconnect(fixture.protocol(), nullptr, vehicle, nullptr);
}

} // namespace

BENCHMARK(BM_ActuatorsDownload)->ArgName("page_closed0_every_change1_coalesced2")->Arg(PageClosed)->Arg(EveryChange)
    ->Arg(Coalesced)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\nActuatorsConfigLog.warning=false"));
    // Qt can pass this type through queued signals only once it is registered.
    qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
