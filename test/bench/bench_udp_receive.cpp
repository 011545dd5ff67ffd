// UDP receive throughput: datagrams sent on loopback to a connected UDP link, counted as they
// come out of the link's bytesReceived signal (in the link thread).

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <atomic>
#include <chrono>
#include <thread>

#include "LinkManager.h"
#include "UDPLink.h"
#include "VyrToolbox.h"

namespace {

// Binding to port 0 lets the system pick a free port. The probe closes on return, which leaves the
// number for the link to bind.
quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress(QHostAddress::AnyIPv4), 0);
    return probe.localPort();
}

void BM_UdpReceive(benchmark::State& state)
{
    const int datagramSize = static_cast<int>(state.range(0));
    constexpr int kBatch = 100;    // stays inside the kernel's receive buffer (capped by rmem_max)

    VyrToolbox toolbox(nullptr);
    toolbox.setChildToolboxes();
    LinkManager* manager = toolbox.linkManager();

    const quint16 port = freeUdpPort();
    auto* config = new UDPConfiguration(QStringLiteral("bench"));
    config->setLocalPort(port);
    SharedLinkConfigurationPtr shared = manager->addConfiguration(config);
    if (!manager->createConnectedLink(shared)) {
        state.SkipWithError("link did not connect");
        return;
    }
    LinkInterface* link = shared->link();
    while (!link->isConnected()) {
        std::this_thread::yield();
    }

    // Added to in the link thread and read by the loop below, hence atomic. It keeps growing over
    // all iterations and is not reset.
    std::atomic<qint64> bytes{0};
    QObject::connect(link, &LinkInterface::bytesReceived, link,
                     [&bytes](LinkInterface*, const QByteArray& data) { bytes += data.size(); },
                     Qt::DirectConnection);

    QUdpSocket sender;
    sender.bind(QHostAddress(QHostAddress::LocalHost), 0);
    const QByteArray datagram(datagramSize, 'x');

    qint64 expected = 0;
    qint64 lost = 0;
    for (auto _ : state) {
        expected += qint64(kBatch) * datagramSize;
        for (int i = 0; i < kBatch; i++) {
            sender.writeDatagram(datagram, QHostAddress::LocalHost, port);
        }
        // UDP may drop datagrams, so the wait ends after two seconds even if the batch never
        // arrives in full.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (bytes.load() < expected && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        if (bytes.load() < expected) {
            // Loss is counted in bytes and expected is pulled back to what came in, so that the
            // next pass does not wait for it again. With 32-byte datagrams a batch is 3200 bytes;
            // if 3104 arrive, lost grows by 96, which is 3 datagrams.
            lost += expected - bytes.load();
            expected = bytes.load();
        }
    }
    state.SetItemsProcessed(bytes.load() / datagramSize);
    state.SetBytesProcessed(bytes.load());
    state.counters["lost_datagrams"] = static_cast<double>(lost / datagramSize);

    manager->disconnectAll();
}

} // namespace

// Much of the work happens in the link thread, so the rates are based on wall time instead of this
// thread's CPU time.
BENCHMARK(BM_UdpReceive)->Arg(32)->Arg(280)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("OstrevaneBench"));
    QCoreApplication::setApplicationName(QStringLiteral("bench_udp_receive"));
    // Must be in place before a toolbox is built, so that settings are read from and written to a
    // directory that goes away with main().
    QTemporaryDir settingsDir;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));

    benchmark::Initialize(&argc, argv);
    // Initialize() has taken out the flags it knows; an argument that is still left ends the run
    // with code 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
