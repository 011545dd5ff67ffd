/*
 * Checks how a position manager picks its source and which reports it accepts as the ground
 * position. A fake core plugin supplies the default source and lets tests inject reports, while
 * pseudo terminals stand in for serial NMEA devices. An NMEA device takes precedence over the
 * default source, which is stopped meanwhile and started again when the device is dropped. Reports
 * pass a filter for validity, for coordinates near (0, 0) and for accuracy before they become the
 * ground position. Plugins, terminals and ports are declared before the manager so that they
 * outlive it.
 */
#include "FakePositionSource.h"
#include "PseudoTerminal.h"
#include "SettingsTestEnvironment.h"
#include "VyrApplication.h"
#include "VyrCorePlugin.h"
#include "VyrNmeaPositionInfoSource.h"
#include "VyrPositionManager.h"

#include <QPointer>
#include <QSerialPort>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>

namespace {
// HDOP 1.03 at 53°21.6802' N, 6°30.3372' W.
const QByteArray kGga = "$GPGGA,092750.000,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,*76\r\n";
// A dated fix (RMC and GGA of one time), then the next fix: a real-time source reports a fix
// once its time is complete.
const QByteArray kFix = "$GPRMC,092751.000,A,5321.6802,N,00630.3372,W,0.02,31.66,280511,,,A*42\r\n"
                       "$GPGGA,092751.000,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,*77\r\n"
                       "$GPRMC,092752.000,A,5321.6802,N,00630.3372,W,0.02,31.66,280511,,,A*41\r\n";
}

namespace {

// Builds a report for the fake source, always at an altitude of 400 m, which the comparisons with
// the resulting position have to include.
QGeoPositionInfo positionInfo(double lat, double lon, double accuracy, bool valid = true)
{
    // A report without a valid timestamp counts as invalid in Qt, even when its coordinate is
    // good.
    QGeoPositionInfo info(QGeoCoordinate(lat, lon, 400), valid ? QDateTime::currentDateTimeUtc() : QDateTime());
    // NaN stands for "no accuracy given": the attribute is left out entirely, which is different
    // from a report with a bad value.
    if (!std::isnan(accuracy)) {
        info.setAttribute(QGeoPositionInfo::HorizontalAccuracy, accuracy);
    }
    return info;
}

} // namespace

/// The ground position: the default source of the core plugin, its filter, and an NMEA device
/// that the link manager hands over.
class VyrPositionManagerTest : public QObject
{
    Q_OBJECT

private slots:
    void pluginSourceBecomesCurrent();
    void nothingStartedInTestMode();
    void filter_data();
    void filter();
    void samePositionIsUpdatedNotChanged();
    void headingFromPluginSource();
    void nmeaDeviceBecomesCurrentSource();
    void nmeaSentencesGivePosition();
    void droppingDeviceBringsDefaultBack();
    void newDeviceReplacesSource();

private:
    // One instance lasts for the whole run, because QTest calls all slots on the same object.
    SettingsTestEnvironment _settings;
};

void VyrPositionManagerTest::pluginSourceBecomesCurrent()
{
    FakeSourceCorePlugin plugin;
    VyrPositionManager manager(nullptr, nullptr);
    // After this call the default source exists and is running. The tests that only use an NMEA
    // device leave it out.
    manager.setToolbox(nullptr);

    QVERIFY(plugin.source);
    QCOMPARE(manager.defaultSource(), static_cast<QGeoPositionInfoSource*>(plugin.source.data()));
    QCOMPARE(manager.currentSource(), manager.defaultSource());
    QVERIFY(plugin.source->started());
    // The manager and the source must agree on the interval. In test mode, below, the manager's
    // stays 0 because nothing is started.
    QCOMPARE(manager.updateInterval(), 500);
    QCOMPARE(plugin.source->updateInterval(), 500);
    QCOMPARE(plugin.source->preferredPositioningMethods(), QGeoPositionInfoSource::SatellitePositioningMethods);
    QVERIFY(manager.simulatedSource());
}

void VyrPositionManagerTest::nothingStartedInTestMode()
{
    FakeSourceCorePlugin plugin;
    // The flag is global. It is raised only while the manager is set up and lowered before the
    // first check, since a failing check returns and would otherwise leave it set for the
    // following tests.
    VyrApplication::setRunningUnitTests(true);
    VyrPositionManager manager(nullptr, nullptr);
    manager.setToolbox(nullptr);
    VyrApplication::setRunningUnitTests(false);

    // The source is still created in test mode; it is just neither started nor made current.
    QVERIFY(plugin.source);
    QVERIFY(!plugin.source->started());
    QVERIFY(!manager.currentSource());
    QCOMPARE(manager.updateInterval(), 0);
}

void VyrPositionManagerTest::filter_data()
{
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::addColumn<double>("accuracy");      // NaN: no accuracy attribute
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("accepted");         // gcsPositionUpdated and gcsPositionChanged
    QTest::addColumn<bool>("accuracyTaken");    // gcsPositionHorizontalAccuracyChanged

    const double none = qQNaN();
    QTest::newRow("good")                   << 47.5    << 8.5     << 5.0    << true  << true  << true;
    // The accuracy limit of 100 m is inclusive. Slightly above it the position is refused, yet the
    // accuracy itself is still taken over, so the user of the manager can see how poor it is.
    QTest::newRow("accuracy 100 m")         << 47.5    << 8.5     << 100.0  << true  << true  << true;
    QTest::newRow("accuracy 100.01 m")      << 47.5    << 8.5     << 100.01 << true  << false << true;
    QTest::newRow("no accuracy")            << 47.5    << 8.5     << none   << true  << false << false;
    QTest::newRow("invalid")                << 47.5    << 8.5     << 5.0    << false << false << false;
    QTest::newRow("no fix (0, 0)")          << 0.0     << 0.0     << 5.0    << true  << false << false;
    // A position is treated as missing when both coordinates are within 0.001 degrees of zero, and
    // then its accuracy is ignored too.
    QTest::newRow("both within 0.001")      << 0.0005  << -0.0009 << 5.0    << true  << false << false;
    // One coordinate near zero is a real place, as on the equator or at Greenwich, so a filter
    // that tested either coordinate alone would fail these two rows.
    QTest::newRow("on the equator")         << 0.0005  << 32.5    << 5.0    << true  << true  << true;
    QTest::newRow("at Greenwich")           << 51.4779 << -0.0003 << 5.0    << true  << true  << true;
}

void VyrPositionManagerTest::filter()
{
    QFETCH(double, lat);
    QFETCH(double, lon);
    QFETCH(double, accuracy);
    QFETCH(bool, valid);
    QFETCH(bool, accepted);
    QFETCH(bool, accuracyTaken);

    FakeSourceCorePlugin plugin;
    VyrPositionManager manager(nullptr, nullptr);
    manager.setToolbox(nullptr);
    // The spies are attached after the set-up, so their counts come from the one report below.
    QSignalSpy updatedSpy(&manager, &VyrPositionManager::gcsPositionUpdated);
    QSignalSpy changedSpy(&manager, &VyrPositionManager::gcsPositionChanged);
    QSignalSpy accuracySpy(&manager, &VyrPositionManager::gcsPositionHorizontalAccuracyChanged);
    QSignalSpy infoSpy(&manager, &VyrPositionManager::positionInfoUpdated);

    const QGeoPositionInfo info = positionInfo(lat, lon, accuracy, valid);
    plugin.source->report(info);

    QCOMPARE(updatedSpy.count(), accepted ? 1 : 0);
    QCOMPARE(changedSpy.count(), accepted ? 1 : 0);
    QCOMPARE(accuracySpy.count(), accuracyTaken ? 1 : 0);
    QCOMPARE(infoSpy.count(), 1);               // every update, unfiltered
    QCOMPARE(manager.geoPositionInfo(), info);
    // No position was accepted before this report, so after a refusal the position must still be
    // the invalid one from the start.
    QCOMPARE(manager.gcsPosition().isValid(), accepted);
    if (accepted) {
        QCOMPARE(manager.gcsPosition(), info.coordinate());
    }
    if (accuracyTaken) {
        QCOMPARE(manager.gcsPositionHorizontalAccuracy(), accuracy);
    } else {
        // Until a report supplies an accuracy it is infinite, meaning unknown, and so worse than
        // every limit.
        QVERIFY(std::isinf(manager.gcsPositionHorizontalAccuracy()));
    }
}

void VyrPositionManagerTest::samePositionIsUpdatedNotChanged()
{
    FakeSourceCorePlugin plugin;
    VyrPositionManager manager(nullptr, nullptr);
    manager.setToolbox(nullptr);
    // The first report is sent before the spies exist, so they count just the repeated one.
    plugin.source->report(positionInfo(47.5, 8.5, 5.0));
    QSignalSpy updatedSpy(&manager, &VyrPositionManager::gcsPositionUpdated);
    QSignalSpy changedSpy(&manager, &VyrPositionManager::gcsPositionChanged);
    plugin.source->report(positionInfo(47.5, 8.5, 5.0));
    // The updated signal comes with every accepted report, the changed signal only when the
    // coordinate differs from the last one.
    QCOMPARE(updatedSpy.count(), 1);
    QCOMPARE(changedSpy.count(), 0);

    // A rejected update leaves the last good position in place.
    plugin.source->report(positionInfo(47.6, 8.6, 500.0));
    QCOMPARE(manager.gcsPosition(), QGeoCoordinate(47.5, 8.5, 400));
}

void VyrPositionManagerTest::headingFromPluginSource()
{
    FakeSourceCorePlugin plugin;
    VyrPositionManager manager(nullptr, nullptr);
    manager.setToolbox(nullptr);
    // NaN means that no heading is known yet; it must not be read as north.
    QVERIFY(std::isnan(manager.gcsHeading()));
    QGeoPositionInfo info = positionInfo(47.5, 8.5, 5.0);
    info.setAttribute(QGeoPositionInfo::Direction, 123.5);
    plugin.source->report(info);
    QCOMPARE(manager.gcsHeading(), 123.5);
}

void VyrPositionManagerTest::nmeaDeviceBecomesCurrentSource()
{
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    QSerialPort port;
    // The serial port opens the slave end of the terminal, and what the test writes through the
    // pseudo terminal arrives there as if sent by a device.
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
    // The test never opens the port itself; starting the updates does.
    QVERIFY(port.isOpen());                 // updates started
    // An open port is not enough to count as connected. Nothing has been written yet, and the next
    // test shows that the state changes once a sentence arrives.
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
    // Data arrives through the event loop, so the test has to wait for it. The first GGA alone
    // must report the connection, before there is a dated fix.
    QTRY_COMPARE_WITH_TIMEOUT(connectedSpy.count(), 1, 30000);
    QVERIFY(pty.write(kFix));
    QTRY_VERIFY_WITH_TIMEOUT(positionSpy.count() >= 1, 30000);
    // The further sentences must not announce the same device again.
    QCOMPARE(connectedSpy.count(), 1);
    QVERIFY(manager.nmeaSource()->connected());
    // NMEA packs degrees and minutes together: 5321.6802 is 53 degrees and 21.6802 minutes, or
    // about 53.36134 degrees.
    QVERIFY(qAbs(manager.gcsPosition().latitude() - (53.0 + 21.6802 / 60.0)) < 1e-6);
    // West is negative, so the expected longitude is about -6.50562 and the check adds the amount
    // instead of subtracting it.
    QVERIFY(qAbs(manager.gcsPosition().longitude() + (6.0 + 30.3372 / 60.0)) < 1e-6);
    // The horizontal accuracy is the positioning framework's estimate from the range error of
    // 5.1 m: twice the GGA's dilution of precision times the range error.
    QVERIFY(pty.write(kGga));
    // With these numbers the expected accuracy is 2 × 1.03 × 5.1 = 10.506 m, well inside the limit
    // of the filter.
    QTRY_VERIFY2_WITH_TIMEOUT(qAbs(manager.gcsPositionHorizontalAccuracy() - 2 * 1.03 * 5.1) < 1e-6,
                              qPrintable(QString::number(manager.gcsPositionHorizontalAccuracy())), 5000);
}

void VyrPositionManagerTest::droppingDeviceBringsDefaultBack()
{
    PseudoTerminal pty;
    QSerialPort port;
    port.setPortName(pty.slavePath());

    FakeSourceCorePlugin plugin;
    VyrPositionManager manager(nullptr, nullptr);
    manager.setToolbox(nullptr);
    manager.setNmeaSourceDevice(&port);
    // This guarded pointer becomes null when the source is deleted. It is tested directly after
    // the device is dropped, without running the event loop, so the deletion has to happen within
    // that call.
    QPointer<VyrNmeaPositionInfoSource> source = manager.nmeaSource();
    QVERIFY(source);
    QCOMPARE(manager.currentSource(), static_cast<QGeoPositionInfoSource*>(source.data()));
    QVERIFY(!plugin.source->started());       // stopped while the NMEA device is current

    manager.setNmeaSourceDevice(nullptr);
    QVERIFY(!source);                       // deleted
    QVERIFY(!manager.nmeaSource());
    // The default source is current again and reports.
    QCOMPARE(manager.currentSource(), static_cast<QGeoPositionInfoSource*>(plugin.source.data()));
    QVERIFY(plugin.source->started());
    // A report that gets through shows that the default source is connected to the manager again,
    // not merely started.
    plugin.source->report(positionInfo(47.5, 8.5, 5.0));
    QCOMPARE(manager.gcsPosition(), QGeoCoordinate(47.5, 8.5, 400));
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
    // Watches the first source, which must be deleted while its replacement is installed. If it
    // survived, two sources could feed the manager at once.
    QPointer<VyrNmeaPositionInfoSource> old = manager.nmeaSource();
    manager.setNmeaSourceDevice(&secondPort);
    QVERIFY(!old);
    QVERIFY(manager.nmeaSource());
    // The new source must read from the second port, and it must be the current one as well.
    QCOMPARE(manager.nmeaSource()->device(), static_cast<QIODevice*>(&secondPort));
    QCOMPARE(manager.currentSource(), static_cast<QGeoPositionInfoSource*>(manager.nmeaSource()));
}

// The serial port and the timed waits need an event loop but no window system, so an application
// object without GUI support is enough.
QTEST_GUILESS_MAIN(VyrPositionManagerTest)

#include "tst_VyrPositionManager.moc"
