// Log replay: the time to open and index a 100 MB telemetry log (from connecting the link to
// its logFileStats report), and the replay throughput at maximum speed, counted as the frames
// come out of the link (in the link thread) and, for a smaller log, as they come out of the
// MAVLink protocol on the GUI thread.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QSettings>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "LinkManager.h"
#include "LogReplayLink.h"
#include "LogReplayLinkConfiguration.h"
#include "MAVLinkProtocol.h"
#include "MAVLinkTestFrames.h"
#include "TelemetryLog.h"
#include "VyrToolbox.h"

namespace {

constexpr qint64  kLargeLogBytes = 100ll * 1024 * 1024;
constexpr qint64  kSmallLogBytes = 10ll * 1024 * 1024;
// Record n carries the time kLogStart + n * kRecordSpacing, so the times rise strictly through the
// log.
constexpr quint64 kLogStart      = 1600000000000000;    // us
constexpr quint64 kRecordSpacing = 10000;               // 10 ms between records

struct BenchLog {
    QString path;
    qint64  records = 0;
    qint64  frameBytes = 0;
};

// Created by the first makeLog call, not at static initialisation, so that it follows the TMPDIR
// that main sets.
std::unique_ptr<QTemporaryDir> s_logDir;

/// A log of a telemetry mix (heartbeat, attitude, status text), written once per size.
BenchLog makeLog(qint64 size)
{
    if (!s_logDir) {
        s_logDir.reset(new QTemporaryDir);
    }
    BenchLog log;
    // The size in the name keeps the large and the small log apart in the shared folder.
    log.path = QDir(s_logDir->path()).filePath(QStringLiteral("bench-%1.tlog").arg(size));

    const QList<QByteArray> frames = {
        MAVLinkTestFrames::heartbeat(1, 1, 0, true),
        MAVLinkTestFrames::attitude(1, 1, 1, true, 1000),
        MAVLinkTestFrames::attitude(1, 1, 2, true, 1020),
        MAVLinkTestFrames::statusText(1, 1, 3, true, 6, "Bench status text"),
    };

    QFile file(log.path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        // An empty path is the sign that the log could not be opened for writing.
        return {};
    }
    QByteArray chunk;
    qint64 written = 0;
    quint64 timestamp = kLogStart;
    // Stops at the first record that reaches the size, so the file may exceed it by less than one
    // record. Here `written` counts whole records, while frameBytes counts the frames alone.
    while (written < size) {
        // Cycles through the four frames: record 5 takes index 1, the first attitude frame.
        const QByteArray& frame = frames[static_cast<int>(log.records % frames.count())];
        const QByteArray record = TelemetryLog::makeRecord(timestamp, frame);
        chunk.append(record);
        written += record.size();
        log.frameBytes += frame.size();
        log.records++;
        timestamp += kRecordSpacing;
        // Collects about 1 MiB per write to keep the number of write calls low; the write after
        // the loop takes the rest.
        if (chunk.size() >= 1024 * 1024) {
            file.write(chunk);
            chunk.clear();
        }
    }
    file.write(chunk);
    return log;
}

const BenchLog& largeLog()
{
    // Built once on first use and then shared, so benchmarks that use the same log do not pay for
    // writing it again. The callers fetch it before they start their timers.
    static const BenchLog log = makeLog(kLargeLogBytes);
    return log;
}

const BenchLog& smallLog()
{
    static const BenchLog log = makeLog(kSmallLogBytes);
    return log;
}

/// One replay link through the link manager, with its reports counted in the link thread.
struct Replay {
    // The reports arrive in the link thread while the benchmark reads them from the main thread,
    // hence the atomics.
    std::atomic<bool>    indexed{false};
    std::atomic<bool>    atEnd{false};
    std::atomic<qint64>  frames{0};
    std::atomic<qint64>  bytes{0};
    LogReplayLink*       link = nullptr;

    // Connects a new link for the log and hooks up the counters. Passing a protocol cuts it off
    // from the link's bytes, so that only the link is measured; nullptr leaves the path into the
    // protocol intact. The connected lambdas hold `this`, so the Replay has to outlive the link's
    // signals.
    bool start(LinkManager* manager, const QString& path, MAVLinkProtocol* protocolToDetach)
    {
        auto* config = new LogReplayLinkConfiguration(QStringLiteral("bench"));
        config->setFileName(path);
        SharedLinkConfigurationPtr shared = manager->addConfiguration(config);
        // Attached when the configuration learns its link, before the link thread starts.
        const QMetaObject::Connection watch = QObject::connect(config, &LinkConfiguration::linkChanged, config, [this, config, protocolToDetach]() {
            auto* replay = qobject_cast<LogReplayLink*>(config->link());
            // Only the first replay link is taken. Hooking up again would count each frame twice.
            if (!replay || link) {
                return;
            }
            link = replay;
            if (protocolToDetach) {
                QObject::disconnect(replay, &LinkInterface::bytesReceived, protocolToDetach, &MAVLinkProtocol::receiveBytes);
            }
            // Direct connections run the lambdas in the emitting thread. Queued ones would need
            // the event loop of the main thread, which does not turn while waitFor spins, so the
            // flags would never be set.
            QObject::connect(replay, &LogReplayLink::logFileStats, replay, [this](int) { indexed = true; }, Qt::DirectConnection);
            QObject::connect(replay, &LogReplayLink::playbackAtEnd, replay, [this]() { atEnd = true; }, Qt::DirectConnection);
            QObject::connect(replay, &LinkInterface::bytesReceived, replay, [this](LinkInterface*, const QByteArray& data) {
                // One signal counts as one frame; the comparison with the number of records in the
                // log relies on this.
                frames++;
                bytes += data.size();
            }, Qt::DirectConnection);
            // Maximum speed from the first record on: every record is due at once.
            QObject::connect(replay, &LinkInterface::connected, replay, [replay]() { replay->setPlaybackSpeed(1e12); }, Qt::DirectConnection);
        });
        const bool ok = manager->createConnectedLink(shared);
        QObject::disconnect(watch);
        // The watch is gone by now, so the link must have shown up during createConnectedLink. A
        // connection without a captured link counts as a failure, because the callers use `link`
        // without a check.
        return ok && link;
    }
};

struct Tools {
    Tools() : toolbox(nullptr) { toolbox.setChildToolboxes(); }
    ~Tools()
    {
        // Runs before the toolbox member is destroyed, and so also takes down a link that an early
        // return left connected. The event pass delivers what the disconnect has queued.
        toolbox.linkManager()->disconnectAll();
        QCoreApplication::processEvents();
    }
    VyrToolbox toolbox;
};

// Spins without processing events and without a time limit, so the flag has to be set from another
// thread. Yielding instead of sleeping adds little delay to the measured time.
void waitFor(const std::atomic<bool>& flag)
{
    while (!flag.load()) {
        std::this_thread::yield();
    }
}

void BM_OpenAndIndex100MB(benchmark::State& state)
{
    const BenchLog& log = largeLog();
    if (log.path.isEmpty()) {
        state.SkipWithError("log not written");
        return;
    }
    Tools tools;
    LinkManager* manager = tools.toolbox.linkManager();
    for (auto _ : state) {
        Replay replay;
        QElapsedTimer timer;
        timer.start();
        // The protocol is detached, so frames played after indexing are not parsed while the clock
        // runs.
        if (!replay.start(manager, log.path, tools.toolbox.mavlinkProtocol())) {
            state.SkipWithError("replay did not start");
            return;
        }
        waitFor(replay.indexed);
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        // Disconnected while `replay` is still in scope, since the link's signals write to its
        // counters.
        replay.link->disconnect();
        QCoreApplication::processEvents();
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(log.path).size());
    state.counters["records"] = static_cast<double>(log.records);
}

void BM_ReplayMaxSpeedLink100MB(benchmark::State& state)
{
    const BenchLog& log = largeLog();
    Tools tools;
    LinkManager* manager = tools.toolbox.linkManager();
    qint64 frames = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        Replay replay;
        if (!replay.start(manager, log.path, tools.toolbox.mavlinkProtocol())) {
            state.SkipWithError("replay did not start");
            return;
        }
        // Timed from the end of indexing to the end of the log.
        waitFor(replay.indexed);
        QElapsedTimer timer;
        timer.start();
        waitFor(replay.atEnd);
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        frames += replay.frames;
        bytes += replay.bytes;
        // The log holds one frame per record, so a complete replay gives equal counts; fewer or
        // more frames both fail the run.
        if (replay.frames != log.records) {
            state.SkipWithError("frames lost");
        }
        replay.link->disconnect();
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(frames);
    state.SetBytesProcessed(bytes);
}

void BM_ReplayMaxSpeedThroughProtocol10MB(benchmark::State& state)
{
    const BenchLog& log = smallLog();
    Tools tools;
    LinkManager* manager = tools.toolbox.linkManager();
    MAVLinkProtocol* protocol = tools.toolbox.mavlinkProtocol();
    qint64 messages = 0;
    // Connected once, outside the loop: a connection per iteration would count each message
    // several times. The counter is a plain integer because the handler runs on this thread,
    // inside processEvents.
    QObject::connect(protocol, &MAVLinkProtocol::messageReceived, protocol, [&messages]() { messages++; });
    qint64 total = 0;
    for (auto _ : state) {
        messages = 0;
        Replay replay;
        QElapsedTimer timer;
        timer.start();
        // With nullptr the protocol keeps receiving the bytes. The timer is already running, so
        // opening and indexing are part of this figure, unlike in the link benchmark above.
        if (!replay.start(manager, log.path, nullptr)) {
            state.SkipWithError("replay did not start");
            return;
        }
        // Timed from connecting to the last message leaving the protocol on this thread.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        // The events must be processed here, as the messages reach this thread through its event
        // loop. The deadline turns a lost message into an error instead of an endless wait.
        while (messages < log.records && std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        // One event pass may deliver several messages and overshoot the loop's limit, so surplus
        // messages are caught here as well.
        if (messages != log.records) {
            state.SkipWithError("messages lost");
        }
        total += messages;
        replay.link->disconnect();
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(total);
    state.SetBytesProcessed(state.iterations() * QFileInfo(log.path).size());
}

} // namespace

// Each iteration goes through a whole log, so the count is fixed at three instead of being left to
// the library's minimum run time.
BENCHMARK(BM_OpenAndIndex100MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_ReplayMaxSpeedLink100MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_ReplayMaxSpeedThroughProtocol10MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("OstrevaneBench"));
    QCoreApplication::setApplicationName(QStringLiteral("bench_log_replay"));
    QTemporaryDir settingsDir;
    QTemporaryDir tempDir;
    // The running telemetry log, if any, stays inside the benchmark's own folder.
    qputenv("TMPDIR", QFile::encodeName(tempDir.path()));
    // Set before any toolbox exists, so that settings are read and written in the temporary folder
    // and not in the user's own.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));

    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows, so whatever is left is a mistyped option and ends the
    // run before a log is written.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The log folder lies inside tempDir, because TMPDIR pointed there when it was created. It is
    // removed here, before tempDir goes out of scope.
    s_logDir.reset();
    return 0;
}
