// One automatic-connection pass of the link manager with eight serial ports present.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include "LinkManager.h"
#include "PseudoTerminal.h"
#include "VyrNmeaDeviceDetector.h"
#include "VyrNmeaPositionInfoSource.h"
#include "VyrSerialPortInfo.h"
#include "VyrToolbox.h"

namespace {

// Builds the port list and settings, lets the NMEA detection finish, then times only the repeated
// passes. The library may call this function several times with growing iteration counts, so it
// sets up everything anew and resets the port source at the end.
void BM_AutoConnectPassEightPorts(benchmark::State& state)
{
    // Settings go to a temporary folder, so the user's own are neither read nor changed. This must
    // precede the first QSettings object.
    QTemporaryDir dir;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    {
        // The inner block destroys this object, which writes its values out before the toolbox is
        // created.
        QSettings settings;
        settings.setValue("LinkManager/autoConnectUDP", false);
        settings.setValue("LinkManager/autoConnectZeroConf", false);
        // Boards are seen and counted but never connected, so every pass does the same work.
        settings.setValue("LinkManager/autoConnectPixhawk", false);
        settings.setValue("LinkManager/autoConnectSiKRadio", false);
    }

    // Eight ports: half of them pseudo-terminals that the NMEA detection has classified,
    // half of them ports that cannot be opened (tried again each pass).
    std::vector<std::unique_ptr<PseudoTerminal>> ptys;
    QList<VyrSerialPortInfo> ports;
    for (int i = 0; i < 8; i++) {
        VyrSerialPortInfo::Description d;
        d.portName = QString("ttyACM%1").arg(i);
        if (i < 4) {
            ptys.emplace_back(new PseudoTerminal);
            d.systemLocation = ptys.back()->slavePath();
        } else {
            d.systemLocation = QString("/dev/ostrevane-bench-%1").arg(i);
        }
        d.hasVendorIdentifier = d.hasProductIdentifier = true;
        // Odd and even ports get different identifiers, so each half of the list holds two ports
        // of either kind.
        d.vendorIdentifier = i % 2 ? 1027 : 9900;
        d.productIdentifier = i % 2 ? 24597 : 17;
        d.serialNumber = QString::number(1000 + i);
        ports.append(VyrSerialPortInfo(d));
    }
    VyrSerialPortInfo::setPortSourceForTesting([ports]() { return ports; });

    VyrToolbox toolbox(nullptr);
    LinkManager* manager = toolbox.linkManager();
    // The qualified name runs the base class version even if LinkManager overrides it.
    manager->VyrTool::setToolbox(&toolbox);
    // An untimed first pass, called directly as the object lives in this thread; the loop below
    // works on the probes pending after it.
    QMetaObject::invokeMethod(manager, "_updateAutoConnectLinks");
    // Fires each probe's timeout by hand instead of waiting for it, for at most ten rounds.
    for (int round = 0; round < 10 && manager->nmeaDeviceDetector()->pendingDetectionCount() > 0; round++) {
        for (VyrNmeaPositionInfoSource* probe : manager->nmeaDeviceDetector()->pendingProbes()) {
            QMetaObject::invokeMethod(probe, "_nmeaDetectionTimerTimout");
        }
    }

    for (auto _ : state) {
        QMetaObject::invokeMethod(manager, "_updateAutoConnectLinks");
    }
    // The source is static and would otherwise outlast this run.
    VyrSerialPortInfo::setPortSourceForTesting({});
}
BENCHMARK(BM_AutoConnectPassEightPorts)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The default QSettings constructor takes its file from these two names, so they are set
    // before any benchmark runs.
    QCoreApplication::setOrganizationName("OstrevaneBench");
    QCoreApplication::setApplicationName("bench_autoconnect");
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
