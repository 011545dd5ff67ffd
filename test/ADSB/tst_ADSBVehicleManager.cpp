#include "ADSBVehicleManager.h"

#include <QtTest>

class tst_ADSBVehicleManager : public QObject
{
    Q_OBJECT

private slots:
    void targetCountIsBounded();
};

namespace {

int g_limitWarnings = 0;

void countLimitWarnings(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (message.contains(QLatin1String("Too many ADS-B targets"))) {
        ++g_limitWarnings;
    }
}

ADSBVehicle::VehicleInfo_t located(uint32_t icao, double lat)
{
    ADSBVehicle::VehicleInfo_t info;
    info.icaoAddress    = icao;
    info.location       = QGeoCoordinate(lat, 8.5);
    info.availableFlags = ADSBVehicle::LocationAvailable;
    return info;
}

} // namespace

void tst_ADSBVehicleManager::targetCountIsBounded()
{
    ADSBVehicleManager manager(nullptr, nullptr);
    const int limit = ADSBVehicleManager::kMaxAdsbVehicles;

    for (int i = 0; i < limit; ++i) {
        manager.adsbVehicleUpdate(located(0x100000 + i, 45.0));
    }
    QCOMPARE(manager.adsbVehicleCount(), limit);

    // The first address past the limit is reported once; later ones quietly.
    g_limitWarnings = 0;
    const QtMessageHandler previous = qInstallMessageHandler(countLimitWarnings);
    for (int i = 0; i < 10; ++i) {
        manager.adsbVehicleUpdate(located(0x200000 + i, 45.0));
    }
    qInstallMessageHandler(previous);
    QCOMPARE(g_limitWarnings, 1);
    QCOMPARE(manager.adsbVehicleCount(), limit);
    QVERIFY(!manager.adsbVehicleInfo(0x200000, nullptr));

    // Targets already known still move.
    manager.adsbVehicleUpdate(located(0x100000, 46.0));
    ADSBVehicle::VehicleInfo_t info;
    QVERIFY(manager.adsbVehicleInfo(0x100000, &info));
    QCOMPARE(info.location.latitude(), 46.0);
}

QTEST_GUILESS_MAIN(tst_ADSBVehicleManager)
#include "tst_ADSBVehicleManager.moc"
