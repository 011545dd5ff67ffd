/*
 * Runs NMEA receiver detection over loopback UDP sockets and over pseudo-terminals that stand in
 * for serial ports. The UDP tests check how datagrams are put together into lines and then feed a
 * sentence to a position source. The serial tests hand port lists to a detector, which opens a
 * probe on a port and steps through its baud rates as the probes end. Most detection periods are
 * not waited for: a test calls the probe's timeout slot or advances a manual protocol clock.
 * Settings are redirected to a temporary directory before the first test, since the detection
 * period is read from them.
 */
#include <QtTest>

#include <QTemporaryDir>
#include <QSerialPort>
#include <QUdpSocket>

#include "ProtocolTimeSource.h"
#include "PseudoTerminal.h"
#include "UdpIODevice.h"
#include "VyrNmeaDeviceDetector.h"
#include "VyrNmeaPositionInfoSource.h"

namespace {

// The same fix under two talker prefixes. An NMEA checksum is the XOR of the characters between $
// and *, so turning P (0x50) into N (0x4E) flips the bits 0x1E, and 0x76 becomes 0x68. Both
// checksums fit their text, so a different reaction to the two can only come from the talker.
const QByteArray kGga = "$GPGGA,092750.000,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,*76\r\n";
const QByteArray kGnGga = "$GNGGA,092750.000,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,*68\r\n";

// The port name is the last path component and the system location the whole path: /dev/pts/5
// gives "5" and "/dev/pts/5". The detector's results are looked up by the whole path, so the tests
// ask for them with slavePath().
VyrSerialPortInfo ptyPort(const PseudoTerminal& pty, const QString& description = QString())
{
    VyrSerialPortInfo::Description d;
    d.portName = pty.slavePath().section('/', -1);
    d.systemLocation = pty.slavePath();
    d.description = description;
    return VyrSerialPortInfo(d);
}

// Takes only finished lines; an unfinished tail stays in the device for a later call. Lines handed
// out are gone from the device, so callers that poll must add up the results.
QStringList readLines(UdpIODevice& device)
{
    QStringList lines;
    while (device.canReadLine()) {
        lines.append(QString::fromLatin1(device.readLine()));
    }
    return lines;
}

// The slot is looked up by its name at run time, so a rename in the class has to be repeated in
// this string; the compiler does not compare them. Probe and test share a thread, so the slot has
// finished when this returns and its effects can be checked at once.
void expire(VyrNmeaPositionInfoSource* probe)
{
    // The detection period ran out.
    QMetaObject::invokeMethod(probe, "_nmeaDetectionTimerTimout");
}

} // namespace

class TestNmeaDetection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void udpLinesAcrossDatagrams();
    void udpReadLineSmallerThanLine();
    void udpBufferIsBounded();
    void udpSourceSeesNmea();
    void detectionTimeout_data();
    void detectionTimeout();
    void silenceAfterNmeaIsDisconnection();
    void receiverFoundAtItsRate();
    void otherTalkerIsNotNmea();
    void probeOfEachRateIsBounded_data();
    void probeOfEachRateIsBounded();
    void bluetoothSkipped_data();
    void bluetoothSkipped();
    void unopenablePortRetried();
    void unpluggedReceiverForgotten();

private:
    // Lives as long as the test object, so the directory is deleted only after the last test has
    // run.
    QTemporaryDir _settingsDir;
};

void TestNmeaDetection::initTestCase()
{
    // A plain QSettings object finds its file from these two names, the default format and the
    // path. All four must be set before the first such object is created, because setPath does not
    // affect existing ones.
    QCoreApplication::setOrganizationName(QStringLiteral("OstrevaneTest"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_NmeaDetection"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _settingsDir.path());
}

void TestNmeaDetection::udpLinesAcrossDatagrams()
{
    UdpIODevice device;
    // Port 0 lets the system pick a free port, which localPort() then reports, so parallel runs do
    // not collide.
    QVERIFY(device.bind(QHostAddress(QHostAddress::LocalHost), 0));
    QUdpSocket sender;
    // The cut falls inside the second sentence: after this datagram one line is complete and
    // "$GPRMC," waits for its end.
    sender.writeDatagram("$GPGGA,1*00\n$GPRMC,", QHostAddress::LocalHost, device.localPort());
    sender.writeDatagram("2*00\n", QHostAddress::LocalHost, device.localPort());

    QStringList lines;
    // QTRY_VERIFY evaluates its condition repeatedly and each evaluation consumes lines, hence the
    // += that keeps those read earlier.
    QTRY_VERIFY((lines += readLines(device)).count() == 2);
    QCOMPARE(lines, QStringList({ "$GPGGA,1*00\n", "$GPRMC,2*00\n" }));
    QVERIFY(!device.canReadLine());
}

void TestNmeaDetection::udpReadLineSmallerThanLine()
{
    UdpIODevice device;
    QVERIFY(device.bind(QHostAddress(QHostAddress::LocalHost), 0));
    QUdpSocket sender;
    sender.writeDatagram("ABCDEFGH\n", QHostAddress::LocalHost, device.localPort());
    QTRY_VERIFY(device.canReadLine());
    char buffer[8];
    // readLine's maxSize includes the terminating zero it writes.
    QCOMPARE(device.readLine(buffer, 5), qint64(4));
    QCOMPARE(QByteArray(buffer), QByteArray("ABCD"));
    // A short read must not lose the rest of the line: 4 of its 9 bytes are gone, and the other 5,
    // newline included, come next.
    QCOMPARE(device.readLine(), QByteArray("EFGH\n"));
}

void TestNmeaDetection::udpBufferIsBounded()
{
    UdpIODevice device;
    QVERIFY(device.bind(QHostAddress(QHostAddress::LocalHost), 0));
    QUdpSocket sender;
    const QByteArray chunk(8000, 'x');     // a sender that never ends a line
    // Sends 320000 bytes in all. The zero wait lets the event loop deliver datagrams between
    // sends, so the limit is checked while the buffer grows and not just at the end.
    for (int i = 0; i < 40; i++) {
        sender.writeDatagram(chunk, QHostAddress::LocalHost, device.localPort());
        QTest::qWait(0);
        QVERIFY(device.bufferedBytes() <= UdpIODevice::kMaxBufferSize);
    }
    QTRY_VERIFY(!device.hasPendingDatagrams());
    QVERIFY(device.bufferedBytes() <= UdpIODevice::kMaxBufferSize);

    // Lines sent afterwards still arrive whole.
    sender.writeDatagram("\n$GPGGA,9*00\n", QHostAddress::LocalHost, device.localPort());
    // The leading newline of that datagram ends whatever is left of the flood, which may come out
    // as a line of its own. That is why the checks ask for the last line and not for an exact
    // list.
    QStringList lines;
    QTRY_VERIFY((lines += readLines(device)).contains(QStringLiteral("$GPGGA,9*00\n")));
    QCOMPARE(lines.last(), QStringLiteral("$GPGGA,9*00\n"));

}

void TestNmeaDetection::udpSourceSeesNmea()
{
    UdpIODevice device;
    QVERIFY(device.bind(QHostAddress(QHostAddress::LocalHost), 0));
    VyrNmeaPositionInfoSource source(QNmeaPositionInfoSource::RealTimeMode);
    source.setDevice(&device);
    // The spy is attached before the updates start, so an early signal cannot be missed.
    QSignalSpy connectedSpy(&source, &VyrNmeaPositionInfoSource::deviceConnected);
    source.startUpdates();

    QUdpSocket sender;
    sender.writeDatagram(kGga, QHostAddress::LocalHost, device.localPort());
    QTRY_COMPARE(connectedSpy.count(), 1);
    QVERIFY(source.connected());
}

void TestNmeaDetection::detectionTimeout_data()
{
    QTest::addColumn<QVariant>("seconds");
    QTest::addColumn<int>("ms");
    // An invalid QVariant stands for a key that is not stored. The setting is in seconds and the
    // result in milliseconds: 5 becomes 5000, while 0 counts as not set and gives the default of
    // 3000.
    QTest::newRow("default") << QVariant() << 3000;
    QTest::newRow("zero")    << QVariant(0) << 3000;
    QTest::newRow("five")    << QVariant(5) << 5000;
}

void TestNmeaDetection::detectionTimeout()
{
    QFETCH(QVariant, seconds);
    QFETCH(int, ms);
    QSettings settings;
    if (seconds.isValid()) {
        settings.setValue(QStringLiteral("LinkManager/nmeaDetectionTimeout"), seconds);
    } else {
        settings.remove(QStringLiteral("LinkManager/nmeaDetectionTimeout"));
    }
    QCOMPARE(VyrNmeaPositionInfoSource::detectionTimeoutMs(), ms);
    // All rows share one settings file, so a value left here would leak into later tests that
    // start probes.
    settings.remove(QStringLiteral("LinkManager/nmeaDetectionTimeout"));
}

// The same timeout means two things, depending on what came before it. With NMEA seen since the
// last one it reports a disconnection; with none it declares the device not to be NMEA.
void TestNmeaDetection::silenceAfterNmeaIsDisconnection()
{
    PseudoTerminal pty;
    QSerialPort port;
    port.setPortName(pty.slavePath());
    VyrNmeaPositionInfoSource source(QNmeaPositionInfoSource::RealTimeMode);
    source.setDevice(&port);
    QSignalSpy connectedSpy(&source, &VyrNmeaPositionInfoSource::deviceConnected);
    QSignalSpy disconnectedSpy(&source, &VyrNmeaPositionInfoSource::deviceDisconnected);
    QSignalSpy nonNmea(&source, &VyrNmeaPositionInfoSource::identifiedAsNonNemiaDevice);
    source.startUpdates();
    // The test has only named the port; startUpdates() is what opened it.
    QVERIFY(port.isOpen());

    QVERIFY(pty.write(kGga));
    QTRY_COMPARE(connectedSpy.count(), 1);
    QVERIFY(pty.write(kGga));
    QTest::qWait(0);
    QCoreApplication::processEvents();
    QCOMPARE(connectedSpy.count(), 1);      // reported once

    expire(&source);
    QCOMPARE(disconnectedSpy.count(), 1);
    QVERIFY(!source.connected());
    expire(&source);                         // silence without NMEA seen since
    QCOMPARE(nonNmea.count(), 1);
}

// Five probes are expired by hand, at 115200 down to 9600, and the sixth, at 4800, hears a
// sentence. The rate is read from the pseudo-terminal's side, so it is the one really set on the
// line.
void TestNmeaDetection::receiverFoundAtItsRate()
{
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    VyrNmeaDeviceDetector detector({ "115200", "57600", "38400", "19200", "9600", "4800" });
    QSignalSpy changed(&detector, &VyrNmeaDeviceDetector::nmeaPortsChanged);

    const QList<VyrSerialPortInfo> ports{ ptyPort(pty) };
    detector.detectNmeaDevices(ports);
    QList<int> ratesTried;
    // The limit of 10 ends the loop if the detector keeps repeating a rate; six rounds are
    // expected.
    while (detector.pendingDetectionCount() > 0 && ratesTried.count() < 10) {
        const int baud = pty.baudRate();
        ratesTried.append(baud);
        if (baud == 4800) {
            // The receiver talks only at its own rate.
            QVERIFY(pty.write(kGga));
            QTRY_COMPARE(detector.pendingDetectionCount(), 0);
        } else {
            expire(detector.pendingProbes().first());
        }
        // A scan that lists a port already being probed must leave the probe alone. If it started
        // over, 115200 would turn up again in ratesTried.
        detector.detectNmeaDevices(ports);      // scans go on meanwhile
    }
    QCOMPARE(ratesTried, QList<int>({ 115200, 57600, 38400, 19200, 9600, 4800 }));
    // The stored value is the index into the detector's rate list, not the rate: 4800 is entry 5,
    // counted from 0. The -1 would show a port that is not in the map.
    QCOMPARE(detector.serialPortsWithConnectedNmeaDevices().value(pty.slavePath(), -1), 5);
    // The five failed rates announce nothing; only the find does.
    QCOMPARE(changed.count(), 1);
}

void TestNmeaDetection::otherTalkerIsNotNmea()
{
    PseudoTerminal pty;
    VyrNmeaDeviceDetector detector({ "9600", "4800" });
    const QList<VyrSerialPortInfo> ports{ ptyPort(pty) };
    detector.detectNmeaDevices(ports);
    // One round for each of the two rates. The sentence has been delivered when the count is
    // checked, yet the probe is still pending, so only the expiry moves it on.
    for (int i = 0; i < 2; i++) {
        QVERIFY(pty.write(kGnGga));
        QTest::qWait(0);
        QCoreApplication::processEvents();
        QCOMPARE(detector.pendingDetectionCount(), 1);
        expire(detector.pendingProbes().first());
    }
    QCOMPARE(detector.pendingDetectionCount(), 0);
    QVERIFY(detector.serialPortsWithConnectedNmeaDevices().isEmpty());
    detector.detectNmeaDevices(ports);
    QCOMPARE(detector.pendingDetectionCount(), 0);  // classified: not probed again
}

void TestNmeaDetection::probeOfEachRateIsBounded_data()
{
    // A port that says nothing, or floods lines that are not NMEA, is given up over all six
    // rates within a few seconds: bounded time at each rate on the protocol clock, and a byte
    // budget for a flood (which ends a rate's turn without any wait).
    QTest::addColumn<bool>("flood");
    QTest::newRow("silent") << false;
    QTest::newRow("flood") << true;
}

void TestNmeaDetection::probeOfEachRateIsBounded()
{
    QFETCH(bool, flood);
    // Installed before the detector exists, so its probes run on this clock from the start. Locals
    // are destroyed in reverse order: the detector goes first, then the guard uninstalls the
    // clock, and only then is the clock itself destroyed.
    ManualProtocolTimeSource clock;
    ProtocolTimeSource::setInstance(&clock);
    auto restore = qScopeGuard([] { ProtocolTimeSource::setInstance(nullptr); });

    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    VyrNmeaDeviceDetector detector({ "115200", "57600", "38400", "19200", "9600", "4800" });
    const QList<VyrSerialPortInfo> ports{ ptyPort(pty) };
    detector.detectNmeaDevices(ports);
    QCOMPARE(detector.pendingDetectionCount(), 1);
    QVERIFY(detector.isProbing(pty.slavePath()));

    QTimer talker;
    QByteArray line(100, 'U');
    line += "\r\n";
    connect(&talker, &QTimer::timeout, this, [&]() {
        // Each tick offers 40 lines of 102 bytes, 4080 bytes in all. They end in CR LF, so they
        // are complete lines that are merely not NMEA.
        for (int i = 0; i < 40; i++) {
            pty.writeSome(line.constData(), line.size());
        }
    });
    if (flood) {
        talker.start(1);
        // No time passes on the protocol clock: the bytes alone end each rate's turn, well
        // before the six detection periods of the probes' own timers (18 s) could.
        QTRY_COMPARE_WITH_TIMEOUT(detector.pendingDetectionCount(), 0, 8000);
    } else {
        int elapsedMs = 0;
        // The bound is the longest listening time for each of the six rates; a port still pending
        // after that fails the check below. Events are processed after each 100 ms step so that a
        // rate change happens before the next look at the probe, whose device must be open again
        // by then.
        while (detector.pendingDetectionCount() > 0 && elapsedMs < 6 * VyrNmeaDeviceDetector::kMaxRateListenMs) {
            QVERIFY(detector.pendingProbes().first()->device()->isOpen());
            clock.advance(100);
            elapsedMs += 100;
            QCoreApplication::processEvents();
        }
        QCOMPARE(detector.pendingDetectionCount(), 0);
    }
    talker.stop();
    QVERIFY(!detector.isProbing(pty.slavePath()));
    QVERIFY(detector.serialPortsWithConnectedNmeaDevices().isEmpty());
    detector.detectNmeaDevices(ports);
    QCOMPARE(detector.pendingDetectionCount(), 0);  // classified: not probed again
}

void TestNmeaDetection::bluetoothSkipped_data()
{
    QTest::addColumn<bool>("skip");
    QTest::newRow("skip") << true;
    QTest::newRow("probe") << false;
}

void TestNmeaDetection::bluetoothSkipped()
{
    QFETCH(bool, skip);
    PseudoTerminal pty;
    VyrNmeaDeviceDetector detector({ "9600" });
    detector.setSkipBluetooth(skip);
    // Only the description marks this port as Bluetooth, with the word in mid-text and in unusual
    // capitals.
    detector.detectNmeaDevices({ ptyPort(pty, QStringLiteral("Standard Serial over BlueTooth link")) });
    QCOMPARE(detector.pendingDetectionCount(), skip ? 0 : 1);
}

void TestNmeaDetection::unopenablePortRetried()
{
    PseudoTerminal pty;
    VyrNmeaDeviceDetector detector({ "9600" });
    QSerialPort holder;
    holder.setPortName(pty.slavePath());
    // QSerialPort opens a port exclusively, so the detector's own attempt fails while this one is
    // open, and no probe is left pending.
    QVERIFY(holder.open(QIODevice::ReadWrite));     // a link holds the port
    detector.detectNmeaDevices({ ptyPort(pty) });
    QCOMPARE(detector.pendingDetectionCount(), 0);

    holder.close();
    // Tried again a few scans later, not excluded for the rest of the run.
    for (int scan = 1; scan < VyrNmeaDeviceDetector::kOpenRetryScans; scan++) {
        detector.detectNmeaDevices({ ptyPort(pty) });
        QCOMPARE(detector.pendingDetectionCount(), 0);
    }
    detector.detectNmeaDevices({ ptyPort(pty) });
    QCOMPARE(detector.pendingDetectionCount(), 1);
}

void TestNmeaDetection::unpluggedReceiverForgotten()
{
    PseudoTerminal pty;
    VyrNmeaDeviceDetector detector({ "9600" });
    QSignalSpy changed(&detector, &VyrNmeaDeviceDetector::nmeaPortsChanged);
    detector.detectNmeaDevices({ ptyPort(pty) });
    QVERIFY(pty.write(kGga));
    QTRY_COMPARE(detector.serialPortsWithConnectedNmeaDevices().count(), 1);
    QCOMPARE(changed.count(), 1);

    // An empty list is a scan that found no ports. It drops the receiver and also what was learned
    // about the port, so the same path is probed again below, unlike a port that stayed listed
    // after being classified.
    detector.detectNmeaDevices({});
    QVERIFY(detector.serialPortsWithConnectedNmeaDevices().isEmpty());
    QCOMPARE(changed.count(), 2);

    detector.detectNmeaDevices({ ptyPort(pty) });   // back again: probed anew from the first rate
    QCOMPARE(detector.pendingDetectionCount(), 1);
}

// Creates a QCoreApplication, which gives sockets and timers an event loop without needing a
// display.
QTEST_GUILESS_MAIN(TestNmeaDetection)
#include "tst_NmeaDetection.moc"
