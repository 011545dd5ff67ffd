#include "PseudoTerminal.h"
#include "SettingsTestEnvironment.h"
#include "VyrNmeaPositionInfoSource.h"
#include "VyrPositionManager.h"

#include <QSerialPort>
#include <QSignalSpy>
#include <QtTest>

namespace {
// HDOP 1.03 at 53°21.6802' N, 6°30.3372' W.
const QByteArray kGga = "$GPGGA,092750.000,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,*76\r\n";
// A dated fix (RMC and GGA of one time), then the next fix: a real-time source reports a fix
// once its time is complete.
const QByteArray kFix = "$GPRMC,092751.000,A,5321.6802,N,00630.3372,W,0.02,31.66,280511,,,A*42\r\n"
                       "$GPGGA,092751.000,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,*77\r\n"
                       "$GPRMC,092752.000,A,5321.6802,N,00630.3372,W,0.02,31.66,280511,,,A*41\r\n";
}

/// The ground position from an NMEA device that the link manager hands over.
class VyrPositionManagerTest : public QObject
{
    Q_OBJECT

private slots:
    void nmeaDeviceBecomesCurrentSource();
    void nmeaSentencesGivePosition();
    void droppingDeviceLeavesNoSource();
    void newDeviceReplacesSource();

private:
    SettingsTestEnvironment _settings;
};

void VyrPositionManagerTest::nmeaDeviceBecomesCurrentSource()
{
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    QSerialPort port;
    port.setPortName(pty.slavePath());

    VyrPositionManager manager(nullptr, nullptr);
    QVERIFY(!manager.nmeaSource());
    manager.setNmeaSourceDevice(&port);

    // The detecting NMEA source, so that Remote ID can tell whether the device delivers.
    VyrNmeaPositionInfoSource* source = manager.nmeaSource();
    QVERIFY(source);
    QCOMPARE(manager.currentSource(), static_cast<QGeoPositionInfoSource*>(source));
    QCOMPARE(source->device(), static_cast<QIODevice*>(&port));
    QCOMPARE(source->userEquivalentRangeError(), 5.1);
    QCOMPARE(source->preferredPositioningMethods(), QGeoPositionInfoSource::SatellitePositioningMethods);
    QCOMPARE(source->updateMode(), QNmeaPositionInfoSource::RealTimeMode);
    QVERIFY(port.isOpen());                 // updates started
    QVERIFY(!source->connected());
}

void VyrPositionManagerTest::nmeaSentencesGivePosition()
{
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    QSerialPort port;
    port.setPortName(pty.slavePath());

    VyrPositionManager manager(nullptr, nullptr);
    manager.setNmeaSourceDevice(&port);
    QSignalSpy connectedSpy(manager.nmeaSource(), &VyrNmeaPositionInfoSource::deviceConnected);
    QSignalSpy positionSpy(&manager, &VyrPositionManager::gcsPositionChanged);

    QVERIFY(pty.write(kGga));
    QTRY_COMPARE_WITH_TIMEOUT(connectedSpy.count(), 1, 30000);
    QVERIFY(pty.write(kFix));
    QTRY_VERIFY_WITH_TIMEOUT(positionSpy.count() >= 1, 30000);
    QCOMPARE(connectedSpy.count(), 1);
    QVERIFY(manager.nmeaSource()->connected());
    QVERIFY(qAbs(manager.gcsPosition().latitude() - (53.0 + 21.6802 / 60.0)) < 1e-6);
    QVERIFY(qAbs(manager.gcsPosition().longitude() + (6.0 + 30.3372 / 60.0)) < 1e-6);
    // The horizontal accuracy is the positioning framework's estimate from the range error of
    // 5.1 m: twice the GGA's dilution of precision times the range error.
    QVERIFY(pty.write(kGga));
    QTRY_VERIFY2_WITH_TIMEOUT(qAbs(manager.gcsPositionHorizontalAccuracy() - 2 * 1.03 * 5.1) < 1e-6,
                              qPrintable(QString::number(manager.gcsPositionHorizontalAccuracy())), 5000);
}

void VyrPositionManagerTest::droppingDeviceLeavesNoSource()
{
    PseudoTerminal pty;
    QSerialPort port;
    port.setPortName(pty.slavePath());

    VyrPositionManager manager(nullptr, nullptr);
    manager.setNmeaSourceDevice(&port);
    QPointer<VyrNmeaPositionInfoSource> source = manager.nmeaSource();
    QVERIFY(source);
    manager.setNmeaSourceDevice(nullptr);
    QVERIFY(!source);                       // deleted
    QVERIFY(!manager.nmeaSource());
    QVERIFY(!manager.currentSource());
    // The device stays the caller's.
    port.close();
}

void VyrPositionManagerTest::newDeviceReplacesSource()
{
    PseudoTerminal first;
    PseudoTerminal second;
    QSerialPort firstPort;
    QSerialPort secondPort;
    firstPort.setPortName(first.slavePath());
    secondPort.setPortName(second.slavePath());

    VyrPositionManager manager(nullptr, nullptr);
    manager.setNmeaSourceDevice(&firstPort);
    QPointer<VyrNmeaPositionInfoSource> old = manager.nmeaSource();
    manager.setNmeaSourceDevice(&secondPort);
    QVERIFY(!old);
    QVERIFY(manager.nmeaSource());
    QCOMPARE(manager.nmeaSource()->device(), static_cast<QIODevice*>(&secondPort));
    QCOMPARE(manager.currentSource(), static_cast<QGeoPositionInfoSource*>(manager.nmeaSource()));
}

QTEST_GUILESS_MAIN(VyrPositionManagerTest)

#include "tst_VyrPositionManager.moc"
