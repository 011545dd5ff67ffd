// ADS-B traffic from an SBS-1 server on loopback TCP: 500 aircraft, each reporting a position
// (type 3) and a velocity (type 4) line every second, through the reader thread, the manager's
// model and the fly-view map item of every aircraft on a QML map drawn with the software
// renderer. One iteration is one second of traffic, written in ten chunks with a frame drawn
// after each (see the argument). Counter "cpu_percent": process CPU time (all threads, the server's writes included)
// per second of traffic, in per cent of one core.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTcpSocket>

#include <sys/resource.h>

#include <memory>

#include "ADSBTCPLink.h"
#include "ADSBVehicleManager.h"
#include "QmlObjectListModel.h"
#include "ToolboxTestFixture.h"
#include "VyrApplication.h"
#include "VyrCorePlugin.h"
#include "VyrQmlTypes.h"
#include "VyrToolbox.h"

namespace {

constexpr int kAircraft = 500;
constexpr int kChunks   = 10;

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One second of traffic in chunks: every aircraft's position and velocity line.
QList<QByteArray> secondOfTraffic(int second)
{
    QList<QByteArray> chunks;
    const int perChunk = kAircraft / kChunks;
    for (int c = 0; c < kChunks; ++c) {
        QByteArray chunk;
        for (int i = c * perChunk; i < (c + 1) * perChunk; ++i) {
            const QByteArray icao = QByteArray::number(0x400000 + i, 16).toUpper();
            const double lat = 46.0 + (i / 25) * 0.12 + second * 0.0005;
            const double lon = 6.5 + (i % 25) * 0.16 + second * 0.0007;
            chunk += "MSG,3,1,1," + icao + ",1,2024/05/01,12:00:00.000,2024/05/01,12:00:00.000,,"
                     + QByteArray::number(20000 + i * 10) + ",,," + QByteArray::number(lat, 'f', 5) + ","
                     + QByteArray::number(lon, 'f', 5) + ",,,0,0,0,0\n";
            chunk += "MSG,4,1,1," + icao + ",1,2024/05/01,12:00:00.000,2024/05/01,12:00:00.000,,,450,"
                     + QByteArray::number((i * 7 + second) % 360) + ",,,0,,,,,\n";
        }
        chunks.append(chunk);
    }
    return chunks;
}

const char* kMapQml = R"(
import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15
import Tarvelin.FlightMap 1.0

Map {
    width: 1280
    height: 800
    plugin: Plugin { name: "itemsoverlay" }
    center: QtPositioning.coordinate(47.2, 8.5)
    zoomLevel: 7
    MapItemView {
        model: adsbVehicles
        delegate: ADSBVehicleMapItem { adsbVehicle: object }
    }
}
)";

void BM_AdsbTraffic(benchmark::State& state)
{
    ToolboxTestFixture fixture;
    if (!fixture.create()) {
        state.SkipWithError("no toolbox");
        return;
    }
    vyrRegisterQmlTypes(nullptr, fixture.toolbox());
    std::unique_ptr<QQmlApplicationEngine> engine(fixture.toolbox()->corePlugin()->makeQmlEngine(nullptr));

    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        state.SkipWithError("no server");
        return;
    }

    // The manager and its reader, wired as the manager wires them from its settings.
    ADSBVehicleManager manager(nullptr, nullptr);
    manager.setToolbox(nullptr);
    std::unique_ptr<ADSBTCPLink> link(new ADSBTCPLink(QStringLiteral("127.0.0.1"), server.serverPort()));
    qint64 updates = 0;
    QObject::connect(link.get(), &ADSBTCPLink::adsbVehicleUpdate, &manager, &ADSBVehicleManager::adsbVehicleUpdate,
                     Qt::QueuedConnection);
    QObject::connect(link.get(), &ADSBTCPLink::adsbVehicleUpdate, &manager, [&updates]() { ++updates; }, Qt::QueuedConnection);
    link->start();
    if (!server.waitForNewConnection(30000)) {
        state.SkipWithError("reader did not connect");
        return;
    }
    QTcpSocket* peer = server.nextPendingConnection();

    const int  view       = static_cast<int>(state.range(0));
    const bool drawFrames = view == 2;
    engine->rootContext()->setContextProperty(QStringLiteral("adsbVehicles"), manager.adsbVehicles());
    QQmlComponent component(engine.get());
    component.setData(kMapQml, QUrl(QStringLiteral("qrc:/bench_adsb_map.qml")));
    QQuickWindow window;
    window.resize(1280, 800);
    std::unique_ptr<QObject> map;
    if (view > 0) {
        map.reset(component.beginCreate(engine->rootContext()));
        if (!map) {
            state.SkipWithError(qPrintable(component.errorString()));
            return;
        }
        qobject_cast<QQuickItem*>(map.get())->setParentItem(window.contentItem());
        component.completeCreate();
        window.show();
    }

    const QList<QByteArray> traffic[2] = { secondOfTraffic(0), secondOfTraffic(1) };
    auto runSecond = [&](int second) {
        for (const QByteArray& chunk : traffic[second % 2]) {
            const qint64 target = updates + chunk.count('\n');
            peer->write(chunk);
            peer->flush();
            QElapsedTimer guard;
            guard.start();
            while (updates < target && guard.elapsed() < 30000) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
            if (drawFrames) {
                window.grabWindow();
            }
        }
    };
    // All aircraft known and drawn once before the measurement.
    runSecond(0);
    if (manager.adsbVehicles()->count() != kAircraft) {
        state.SkipWithError("aircraft missing");
        return;
    }

    int second = 1;
    double cpu = 0;
    for (auto _ : state) {
        const double start = processCpuSeconds();
        runSecond(second++);
        cpu += processCpuSeconds() - start;
    }
    state.counters["aircraft"] = manager.adsbVehicles()->count();
    state.counters["lines/s"] = 2 * kAircraft;
    state.counters["cpu_percent"] = 100.0 * cpu / state.iterations();

    map.reset();
    link.reset();
}
// Argument "view": 2 draws the map after each chunk (ten frames a second); 1 shows the map and
// leaves the drawing to the window (it draws when the items change); 0 has no map: the reader
// and the manager alone.
BENCHMARK(BM_AdsbTraffic)->ArgName("view")->Arg(2)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QApplication app(argc, argv);
    ToolboxTestFixture::initTestProcess(QStringLiteral("bench_adsb_traffic"));
    VyrApplication::setRunningUnitTests(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
