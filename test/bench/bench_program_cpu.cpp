// CPU use of the real program: started offscreen with the software renderer on a settings store
// of its own, automatic connection on (its UDP link on a port of this run's, not 14550), measured
// from its own accounting in /proc over a stretch of wall time. Once with no vehicle, once with
// one scripted vehicle sending about 120 messages a second. Counter "cpu_percent": per cent of
// one core. OSTREVANE_MEASURE_APP names another build of the program to measure.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>

#include <unistd.h>

#include "MockVehiclePeer.h"
#include "RunGuardCleanup.h"
#include "SingleInstanceGuard.h"

namespace {

constexpr int kWarmUpMs  = 30000;   // start-up, and the first NMEA probes of the serial ports
constexpr int kMeasureMs = 20000;

/// User plus system time of a process, in seconds.
double processCpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray line = stat.readAll();
    // Fields after the command name (which may hold spaces) start after the last ')'.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) {
        return -1;
    }
    const double ticks = fields.at(11).toDouble() + fields.at(12).toDouble();   // utime, stime
    return ticks / double(sysconf(_SC_CLK_TCK));
}

void runEvents(int ms, const std::function<void()>& each = {})
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (each) {
            each();
        }
        QThread::msleep(1);
    }
}

/// The vehicle's telemetry for one 10 ms tick: about 120 messages a second.
void sendTelemetry(MockVehiclePeer& peer, int tick)
{
    mavlink_message_t msg;
    const uint8_t chan = MockVehiclePeer::kPackChannel;
    const uint32_t t = uint32_t(tick) * 10;
    if (tick % 100 == 0) {
        peer.sendHeartbeat(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, 0, MAV_STATE_STANDBY);
    }
    if (tick % 2 == 0) {        // 50 Hz
        mavlink_msg_attitude_pack_chan(1, 1, chan, &msg, t, 0.01f, -0.02f, 1.5f, 0.001f, 0.002f, -0.003f);
        peer.sendMessage(msg);
    }
    if (tick % 5 == 0) {        // 20 Hz each
        mavlink_msg_global_position_int_pack_chan(1, 1, chan, &msg, t, 473977418, 85455939, 488000, 12000, 150, -30, 5,
                                                  9000);
        peer.sendMessage(msg);
        mavlink_msg_vfr_hud_pack_chan(1, 1, chan, &msg, 1.6f, 1.5f, 90, 42, 12.0f, -0.3f);
        peer.sendMessage(msg);
    }
    if (tick % 10 == 0) {       // 10 Hz each
        mavlink_msg_sys_status_pack_chan(1, 1, chan, &msg, 0x3520FC2F, 0x3520FC2F, 0x3520FC2F, 410, 16280, 1234, 76, 0,
                                         0, 0, 0, 0, 0, 0, 0, 0);
        peer.sendMessage(msg);
        mavlink_msg_gps_raw_int_pack_chan(1, 1, chan, &msg, t * 1000ull, 3, 473977418, 85455939, 488000, 121, 180, 160,
                                          9000, 14, 0, 0, 0, 0, 0, 0);
        peer.sendMessage(msg);
    }
    if (tick % 11 == 0) {       // about 9 Hz
        mavlink_msg_system_time_pack_chan(1, 1, chan, &msg, 1700000000000000ull + t * 1000ull, t);
        peer.sendMessage(msg);
    }
}

void measure(benchmark::State& state, bool withVehicle)
{
    QTemporaryDir home;
    quint16 port = 0;
    {
        QUdpSocket probe;
        probe.bind(QHostAddress::LocalHost, 0, QUdpSocket::DontShareAddress);
        port = probe.localPort();
    }
    {
        QSettings settings(QDir(home.path()).filePath(QStringLiteral("config/Brenvaldt/Ostrevane Daily.ini")),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("LinkManager/udpListenPort"), port);
    }

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(home.path()).filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), QDir(home.path()).filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), QDir(home.path()).filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    // A guard key and temporary folder of this run's: no collision with a running ground
    // station, and what the stopped program leaves of its guard is removed below.
    const QString guardKey = QStringLiteral("OstrevaneBenchCpu-%1").arg(QCoreApplication::applicationPid());
    env.insert(QString::fromLatin1(SingleInstanceGuard::testKeyEnvironmentVariable), guardKey);
    env.insert(QStringLiteral("TMPDIR"), home.path());
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.setStandardOutputFile(QProcess::nullDevice());
    const QString app = qEnvironmentVariableIsSet("OSTREVANE_MEASURE_APP")
        ? qEnvironmentVariable("OSTREVANE_MEASURE_APP") : QStringLiteral(OSTREVANE_APP_PATH);
    program.start(app, QStringList());
    if (!program.waitForStarted(10000)) {
        state.SkipWithError("the program did not start");
        return;
    }

    std::unique_ptr<MockVehiclePeer> peer;
    int tick = 0;
    QElapsedTimer clock;
    clock.start();
    auto drive = [&]() {
        if (!peer) {
            return;
        }
        // One tick per 10 ms of wall time, catching up after a slow turn of the loop.
        while (tick < clock.elapsed() / 10) {
            sendTelemetry(*peer, tick++);
        }
    };
    if (withVehicle) {
        peer.reset(new MockVehiclePeer(port, 1, MAV_COMP_ID_AUTOPILOT1, MAV_AUTOPILOT_ARDUPILOTMEGA));
    }

    runEvents(kWarmUpMs, drive);
    double cpuPercent = 0;
    for (auto _ : state) {
        const double cpuStart = processCpuSeconds(program.processId());
        const int sentStart = tick;
        QElapsedTimer wall;
        wall.start();
        runEvents(kMeasureMs, drive);
        const double cpu = processCpuSeconds(program.processId()) - cpuStart;
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        cpuPercent = 100.0 * cpu / seconds;
        state.SetIterationTime(seconds);
        state.counters["cpu_percent"] = cpuPercent;
        if (withVehicle) {
            const int ticks = tick - sentStart;
            // Messages per 100 ticks: 1 + 50 + 40 + 20 + 9.
            state.counters["vehicle_msgs_per_s"] = double(ticks) * 1.2 / seconds;
        }
    }
    program.terminate();
    if (!program.waitForFinished(10000)) {
        program.kill();
        program.waitForFinished(5000);
    }
    const QByteArray savedTempDir = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(home.path()));
    RunGuardCleanup::removeLeftovers(guardKey);
    if (savedTempDir.isNull()) {
        qunsetenv("TMPDIR");
    } else {
        qputenv("TMPDIR", savedTempDir);
    }
}

void BM_ProgramIdle(benchmark::State& state)
{
    measure(state, false);
}

void BM_ProgramOneVehicle(benchmark::State& state)
{
    measure(state, true);
}

} // namespace

BENCHMARK(BM_ProgramIdle)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_ProgramOneVehicle)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
