/*
 * Runs the link manager's auto-connection pass by hand and checks which links, GPS connections and
 * position sources come out of it. A test starts from a fresh toolbox and settings directory made
 * in init(), then either puts serial ports into _ports or announces services through an mDNS
 * responder, and calls _pass() as often as the case needs. Boards and RTK receivers are probed for
 * NMEA first, so their tests finish the detection before they count passes. Discovery and socket
 * results arrive through the event loop, so the network tests wait between passes.
 */
#include <QtTest>

#include <QTemporaryDir>
#include <QNmeaPositionInfoSource>
#include <QTcpServer>
#include <QUdpSocket>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "GPSManager.h"
#include "LinkManager.h"
#include "MdnsTestResponder.h"
#include "PseudoTerminal.h"
#include "SerialLink.h"
#include "TCPLink.h"
#include "UdpIODevice.h"
#include "VyrPositionManager.h"
#include "UDPLink.h"
#include "VyrMdnsBrowser.h"
#include "VyrNmeaDeviceDetector.h"
#include "VyrNmeaPositionInfoSource.h"
#include "VyrSerialPortInfo.h"
#include "VyrToolbox.h"

namespace {

// Makes a port with USB ids as the port source would report it. The port name is fixed, while the
// location is the path that gets opened; link names are built from the first and the
// configuration's port from the second.
VyrSerialPortInfo boardPort(const QString& location, int vendor, int product, const QString& description = QString())
{
    VyrSerialPortInfo::Description d;
    d.portName = QStringLiteral("ttyACM0");
    d.systemLocation = location;
    d.description = description;
    d.hasVendorIdentifier = d.hasProductIdentifier = true;
    d.vendorIdentifier = quint16(vendor);
    d.productIdentifier = quint16(product);
    return VyrSerialPortInfo(d);
}

/// A TCP port on the loopback address that neither accepts nor refuses: its listen queue is
/// full (backlog 0, taken by one connection of its own), so a further connect goes unanswered.
class SilentTcpPort
{
public:
    // If a step fails, _port stays 0 or is set back to 0, and the test checks for that before it
    // uses the port.
    SilentTcpPort()
    {
        _listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        // The address leaves the port at 0, so the system chooses one in bind(). Only
        // getsockname() tells which, and it overwrites address with the answer.
        if (_listener < 0 || ::bind(_listener, reinterpret_cast<sockaddr*>(&address), length) != 0
            || ::listen(_listener, 0) != 0 || ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        _port = ntohs(address.sin_port);
        // This connection is never accepted and takes up the queue for as long as the object
        // lives. Without it the next connect would succeed at once.
        _filler.connectToHost(QHostAddress::LocalHost, _port);
        if (!_filler.waitForConnected(2000)) {
            _port = 0;
        }
    }
    ~SilentTcpPort()
    {
        if (_listener >= 0) {
            ::close(_listener);
        }
    }
    quint16 port() const { return _port; }

private:
    int         _listener = -1;
    quint16     _port = 0;
    QTcpSocket  _filler;
};

/// Collects the warnings that the link manager logs for link errors (no application object
/// shows them in these tests).
QStringList g_linkErrors;
// The handler that was active before a test installed its own; messages are passed on to it and it
// is put back at the end.
QtMessageHandler g_previousHandler = nullptr;
// Keeps only warnings about link errors and hands every message on, kept or not, so that the test
// log still shows them.
void collectLinkErrors(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.contains(QLatin1String("Error on link"))) {
        g_linkErrors.append(message);
    }
    if (g_previousHandler) {
        g_previousHandler(type, context, message);
    }
}

// Counts the collected messages that contain the text, so a test can tell one report of an error
// from a repeated one.
int linkErrorCount(const QString& text)
{
    int count = 0;
    for (const QString& message : qAsConst(g_linkErrors)) {
        count += message.contains(text) ? 1 : 0;
    }
    return count;
}

} // namespace

// Qt Test runs the private slots as test functions, takes those ending in _data as their tables,
// and calls init() and cleanup() around each row. Helpers belong in the plain private section, or
// they would be run as tests.
class TestAutoConnect : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void boardConnectsOnSeventhPass_data();
    void boardConnectsOnSeventhPass();
    void bootloaderPortSkipped();
    void boardsScannedWhileOtherPortProbed();
    void switchedOffClassCyclesThroughWaiting();
    void vanishedBoardLosesItsCount();
    void rtkHandedOverOnceAndReleased();
    void rtkPortThatFailsIsRetriedWithBackOff();
    void udpAutoConnectLinkOnce();
    void zeroConfUdpServiceGivesOneLink();
    void zeroConfSwitchedOffStopsAtOnce();
    void zeroConfTcpServiceUsesNumericHost();
    void forwardingLinkOnce();
    void zeroConfTcpServiceByHostName_data();
    void zeroConfTcpServiceByHostName();
    void refusedServiceDoesNotPileUpConfigurations();
    void nmeaSerialHandOff();
    void nmeaUdpHandOff();
    void sendingLinksLeaveTheListeningPort_data();
    void sendingLinksLeaveTheListeningPort();
    void discoveryStopsWhenConnectionsHeld_data();
    void discoveryStopsWhenConnectionsHeld();
    void silentTcpServiceDoesNotBlockThePass();
    void failingTcpServiceNotRetriedEveryPass();

private:
    void _passAndAwaitAnswer(MdnsTestResponder& responder);
    void _pass();
    void _finishDetection();
    void _set(const char* key, const QVariant& value);
    QList<SharedLinkInterfacePtr> _linksNamed(const QString& name);

    QTemporaryDir*              _settingsDir = nullptr;
    VyrToolbox*                 _toolbox = nullptr;
    // Belongs to the toolbox and is valid only between init() and cleanup().
    LinkManager*                _manager = nullptr;
    // What the machine's serial ports are at the moment. The port source reads it at each call, so
    // a test plugs or unplugs a device by assigning to it before the next pass.
    QList<VyrSerialPortInfo>    _ports;
};

// These names and the INI format decide which file a default-constructed QSettings opens, here and
// in the manager; init() then moves that file to a new directory for each test.
void TestAutoConnect::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("OstrevaneTest"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_AutoConnect"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
}

void TestAutoConnect::init()
{
    // The directory and the switches come before the toolbox, so the manager starts with UDP and
    // ZeroConf off. A test that wants one of them turns it on itself.
    _settingsDir = new QTemporaryDir;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _settingsDir->path());
    _set("autoConnectUDP", false);
    _set("autoConnectZeroConf", false);
    _ports.clear();
    VyrSerialPortInfo::setPortSourceForTesting([this]() { return _ports; });
    // Replaces the serial link's pause with one that returns at once, so that opening a port costs
    // the tests no time.
    SerialLink::setPauseFunction([](int) {});
    // Discovery traffic on a port of this test's own: parallel test processes do not hear it.
    VyrMdnsBrowser::setPortForTesting(MdnsTestResponder::testPort());

    _toolbox = new VyrToolbox(nullptr);
    _manager = _toolbox->linkManager();
    // Wire the toolbox without starting the one-second timer: the test runs the passes.
    _manager->VyrTool::setToolbox(_toolbox);
}

void TestAutoConnect::cleanup()
{
    // Links are dropped while the toolbox still exists. Objects given to deleteLater() wait for an
    // event loop, so their deletion is carried out explicitly before the toolbox goes.
    _manager->disconnectAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete _toolbox;
    _toolbox = nullptr;
    // The port source captured this test object and its _ports, so it is taken out again and does
    // not outlast the test.
    VyrSerialPortInfo::setPortSourceForTesting({});
    SerialLink::setPauseFunction({});
    delete _settingsDir;
}

// Writes a setting in the manager's group. The change is seen by other QSettings objects of the
// process at once, so it takes effect at the next pass without a new toolbox.
void TestAutoConnect::_set(const char* key, const QVariant& value)
{
    QSettings settings;
    settings.setValue(QStringLiteral("LinkManager/") + QLatin1String(key), value);
}

// One auto-connection pass. The slot is looked up by name, and the check fails if it is not found;
// as the manager lives in this thread, the pass is over when the call returns.
void TestAutoConnect::_pass()
{
    QVERIFY(QMetaObject::invokeMethod(_manager, "_updateAutoConnectLinks"));
}

void TestAutoConnect::_finishDetection()
{
    // Every port is probed for NMEA first; let each probe's detection period run out.
    VyrNmeaDeviceDetector* detector = _manager->nmeaDeviceDetector();
    // A time-out may leave a probe pending, so the rounds go on until none is left. The limit of
    // 20 turns a detection that never ends into a failed comparison instead of a hang.
    for (int i = 0; i < 20 && detector->pendingDetectionCount() > 0; i++) {
        for (VyrNmeaPositionInfoSource* probe : detector->pendingProbes()) {
            QMetaObject::invokeMethod(probe, "_nmeaDetectionTimerTimout");
        }
    }
    QCOMPARE(detector->pendingDetectionCount(), 0);
}

// Returns the links of that name, or an empty list. The entries are shared pointers, so a list
// that is kept also keeps its links alive.
QList<SharedLinkInterfacePtr> TestAutoConnect::_linksNamed(const QString& name)
{
    QList<SharedLinkInterfacePtr> result;
    for (const SharedLinkInterfacePtr& link : _manager->links()) {
        if (link->linkConfiguration()->name() == name) {
            result.append(link);
        }
    }
    return result;
}

// One row for each kind of board, found by its USB ids. The radio runs at 57600 baud and the
// others at 115200; only the Pixhawk is marked as directly on USB and only the flow sensor as PX4
// Flow.
void TestAutoConnect::boardConnectsOnSeventhPass_data()
{
    QTest::addColumn<int>("vendor");
    QTest::addColumn<int>("product");
    QTest::addColumn<QString>("linkName");
    QTest::addColumn<int>("baud");
    QTest::addColumn<bool>("usbDirect");
    QTest::addColumn<bool>("px4Flow");

    QTest::newRow("pixhawk")  << 9900 << 17 << "PX4 FMU V2 on ttyACM0 (AutoConnect)" << 115200 << true << false;
    QTest::newRow("sik")      << 1027 << 24597 << "SiK Radio on ttyACM0 (AutoConnect)" << 57600 << false << false;
    QTest::newRow("px4flow")  << 9900 << 21 << "PX4 Flow on ttyACM0 (AutoConnect)" << 115200 << false << true;
}

void TestAutoConnect::boardConnectsOnSeventhPass()
{
    QFETCH(int, vendor);
    QFETCH(int, product);
    QFETCH(QString, linkName);
    QFETCH(int, baud);
    QFETCH(bool, usbDirect);
    QFETCH(bool, px4Flow);

    PseudoTerminal pty;
    _ports = { boardPort(pty.slavePath(), vendor, product) };
    // This pass only starts the probing of the new port. The seven passes of the wait are counted
    // from the end of the detection.
    _pass();
    _finishDetection();

    for (int pass = 1; pass <= 6; pass++) {
        _pass();
        QVERIFY2(_manager->links().isEmpty(), qPrintable(QString("connected on pass %1").arg(pass)));
    }
    _pass();
    QCOMPARE(_manager->links().count(), 1);
    SharedLinkInterfacePtr link = _manager->links().first();
    auto* config = qobject_cast<SerialConfiguration*>(link->linkConfiguration().get());
    QVERIFY(config);
    QCOMPARE(config->name(), linkName);
    QCOMPARE(config->baud(), baud);
    QCOMPARE(config->usbDirect(), usbDirect);
    QCOMPARE(config->portName(), pty.slavePath());
    QVERIFY(config->isDynamic() && config->isAutoConnect());
    QCOMPARE(link->isPX4Flow(), px4Flow);
    QVERIFY(link->isConnected());
    // Read from the terminal itself, so it shows that the rate reached the open line and not just
    // the configuration.
    QCOMPARE(pty.baudRate(), baud);
    // An auto-connected serial link leaves no entry in the list of configurations.
    QCOMPARE(_manager->linkConfigurations()->count(), 0);

    _pass();
    QCOMPARE(_manager->links().count(), 1);    // "Skipping existing autoconnect"
}

// Both ports carry the same USB ids and the same location, so only the description tells the
// bootloader from the running board.
void TestAutoConnect::bootloaderPortSkipped()
{
    PseudoTerminal pty;
    _ports = { boardPort(pty.slavePath(), 9900, 50, QStringLiteral("PX4 BL FMU v5.x")) };
    _pass();
    _finishDetection();
    // Ten passes are more than the seven after which a board would be connected.
    for (int pass = 0; pass < 10; pass++) {
        _pass();
    }
    QVERIFY(_manager->links().isEmpty());

    // Out of the bootloader, the wait starts.
    _ports = { boardPort(pty.slavePath(), 9900, 50, QStringLiteral("PX4 FMU v5.x")) };
    for (int pass = 0; pass < 7; pass++) {
        _pass();
    }
    QCOMPARE(_manager->links().count(), 1);
}

void TestAutoConnect::boardsScannedWhileOtherPortProbed()
{
    PseudoTerminal board;
    PseudoTerminal other;
    _ports = { boardPort(board.slavePath(), 9900, 17) };
    _pass();
    _finishDetection();
    VyrSerialPortInfo::Description d;
    // With no vendor or product id this port matches no board class; all it can get is the NMEA
    // probe.
    d.portName = QStringLiteral("ttyUSB5");
    d.systemLocation = other.slavePath();
    _ports.append(VyrSerialPortInfo(d));    // a new port: probed for NMEA from now on
    // The board is connected while the other port is still being probed; the port being
    // probed is left alone meanwhile.
    for (int pass = 0; pass < 10; pass++) {
        _pass();
    }
    QVERIFY(_manager->nmeaDeviceDetector()->isProbing(other.slavePath()));
    QCOMPARE(_manager->links().count(), 1);
    auto* config = qobject_cast<SerialConfiguration*>(_manager->links().first()->linkConfiguration().get());
    QVERIFY(config);
    QCOMPARE(config->portName(), board.slavePath());

    // With its probe over, the second port is looked at like any other. Seven more passes would
    // connect a known board, but this one stays without a link.
    _finishDetection();
    for (int pass = 0; pass < 7; pass++) {
        _pass();
    }
    QCOMPARE(_manager->links().count(), 1);
}

// A class that is switched off still goes through the wait, but the wait ends without a link and
// starts over.
void TestAutoConnect::switchedOffClassCyclesThroughWaiting()
{
    _set("autoConnectSiKRadio", false);
    PseudoTerminal radio;
    _ports = { boardPort(radio.slavePath(), 1027, 24597) };
    _pass();
    _finishDetection();
    // waiting (1), six more passes: nothing; then the wait starts again.
    for (int pass = 0; pass < 14; pass++) {
        _pass();
    }
    QVERIFY(_manager->links().isEmpty());
    // The 14 passes ended two whole waits; the third wait connects on its seventh pass.
    _set("autoConnectSiKRadio", true);
    // If the count had gone on or been kept full while the class was off, a link would appear
    // within these six passes.
    for (int pass = 0; pass < 6; pass++) {
        _pass();
    }
    QVERIFY(_manager->links().isEmpty());
    _pass();
    QCOMPARE(_manager->links().count(), 1);
}

// A board that is absent for a single pass has to wait in full again.
void TestAutoConnect::vanishedBoardLosesItsCount()
{
    PseudoTerminal pty;
    const VyrSerialPortInfo board = boardPort(pty.slavePath(), 9900, 17);
    _ports = { board };
    _pass();
    _finishDetection();
    // Five passes leave the board two short of its link. Had the count been kept, the second pass
    // after its return would connect it, which the loop of six below would catch.
    for (int pass = 0; pass < 5; pass++) {
        _pass();
    }
    _ports.clear();     // unplugged while waiting
    _pass();
    _ports = { board };
    _pass();            // the detector probes the returning port anew
    _finishDetection();
    for (int pass = 1; pass <= 6; pass++) {
        _pass();
        QVERIFY2(_manager->links().isEmpty(), qPrintable(QString("connected on pass %1 after return").arg(pass)));
    }
    _pass();
    QCOMPARE(_manager->links().count(), 1);
}

// An RTK receiver goes to the GPS manager and does not become a link.
void TestAutoConnect::rtkHandedOverOnceAndReleased()
{
    GPSManager* gps = _toolbox->gpsManager();
    QSignalSpy connects(gps, &GPSManager::onConnect);
    QSignalSpy disconnects(gps, &GPSManager::onDisconnect);

    PseudoTerminal pty;
    _ports = { boardPort(pty.slavePath(), 5446, 424) };
    _pass();
    _finishDetection();
    for (int pass = 0; pass < 7; pass++) {
        _pass();
    }
    QCOMPARE(connects.count(), 1);
    QCOMPARE(gps->connectedDevice(), pty.slavePath());
    QCOMPARE(gps->connectedType(), QStringLiteral("U-blox RTK GPS"));
    // The port is still listed on each of these passes, yet the connected receiver must not be
    // announced again.
    for (int pass = 0; pass < 10; pass++) {
        _pass();
    }
    QCOMPARE(connects.count(), 1);
    QVERIFY(_manager->links().isEmpty());

    // The missing port ends the GPS connection on the next pass. The pass after it must not report
    // the disconnect a second time.
    _ports.clear();
    _pass();
    QCOMPARE(disconnects.count(), 1);
    QVERIFY(!gps->connected());
    _pass();
    QCOMPARE(disconnects.count(), 1);
}

void TestAutoConnect::rtkPortThatFailsIsRetriedWithBackOff()
{
    GPSManager* gps = _toolbox->gpsManager();
    QSignalSpy connects(gps, &GPSManager::onConnect);

    // The port's name stays; what it leads to changes: first something no serial port can be
    // made of (as a port without permission), later a working line.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString notAPort = dir.filePath(QStringLiteral("plain-file"));
    QFile file(notAPort);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // The manager only sees this link's path. Pointing it elsewhere changes the device while the
    // port's location, and with it the manager's record of failures, stays the same.
    const QString location = dir.filePath(QStringLiteral("ttyRTK"));
    QVERIFY(QFile::link(notAPort, location));

    _ports = { boardPort(location, 5446, 424) };
    _pass();
    _finishDetection();
    QList<int> connectPasses;
    for (int pass = 1; pass <= 200; pass++) {
        // Comparing the count before and after tells on which pass an attempt was made; the pass
        // numbers are the measure of the waits.
        const int before = connects.count();
        _pass();
        if (connects.count() > before) {
            connectPasses.append(pass);
            // The attempt has to end before the next pass, otherwise the following passes would
            // find the receiver still connected and the gaps would not measure the wait.
            QTRY_VERIFY_WITH_TIMEOUT(!gps->connected(), 30000);
        }
    }
    // Tried again, each wait at least as long as the one before, never longer than about a
    // minute, and far from once a pass.
    QVERIFY2(connectPasses.size() >= 3, qPrintable(QString::number(connectPasses.size())));
    QVERIFY2(connectPasses.size() <= 12, qPrintable(QString::number(connectPasses.size())));
    // Two gaps take three attempts, so the comparison starts at index 2. Attempts on passes 7, 15
    // and 31, for example, would give the gaps 8 and 16, which is in order.
    for (int i = 2; i < connectPasses.size(); i++) {
        const int gap = connectPasses[i] - connectPasses[i - 1];
        QVERIFY2(gap >= connectPasses[i - 1] - connectPasses[i - 2], qPrintable(QString("gap %1").arg(gap)));
        QVERIFY2(gap <= 70, qPrintable(QString("gap %1").arg(gap)));
    }

    // The user switches RTK auto-connection off and on: the port is tried again at once.
    _set("autoConnectRTKGPS", false);
    // The manager notices the switch only during a pass, so one has to run while it is off.
    _pass();
    _set("autoConnectRTKGPS", true);
    PseudoTerminal pty;
    QVERIFY(QFile::remove(location));
    QVERIFY(QFile::link(pty.slavePath(), location));
    const int before = connects.count();
    // Eight passes leave room for a fresh wait of seven but not for a long back-off. The loop
    // stops at the first attempt.
    for (int pass = 0; pass < 8 && connects.count() == before; pass++) {
        _pass();
    }
    QCOMPARE(connects.count(), before + 1);
    QVERIFY(gps->connected());
    // The device is known by the path of the link, not by the terminal it leads to.
    QCOMPARE(gps->connectedDevice(), location);
    // Ends the connection while the terminal is still there; the local pty goes away before
    // cleanup() runs.
    gps->disconnectGPS();
}

void TestAutoConnect::udpAutoConnectLinkOnce()
{
    QUdpSocket probe;
    QVERIFY(probe.bind(QHostAddress(QHostAddress::LocalHost), 0));
    // Takes the port after the one the system handed out, so that the default port is not used. A
    // probe on 50000 gives 50001; from 65000 upwards the fixed 40123 is taken.
    _set("udpListenPort", probe.localPort() + 1 > 65000 ? 40123 : probe.localPort() + 1);
    probe.close();
    _set("autoConnectUDP", true);
    _pass();
    // The second pass finds the link in place and must not make another.
    _pass();
    QCOMPARE(_linksNamed(QStringLiteral("UDP Link (AutoConnect)")).count(), 1);
    QVERIFY(_manager->links().first()->linkConfiguration()->isDynamic());
}

void TestAutoConnect::zeroConfUdpServiceGivesOneLink()
{
    MdnsTestResponder responder(MdnsTestResponder::testPort());
    if (!responder.start()) {
        QSKIP("no multicast on this machine");
    }
    responder.addService({ "Vehicle 1", "_mavlink._udp.local.", "localhost.", 14570, { "name=vehicle" } });
    // An unrelated service type that the manager has to pass over; the total of one link at the
    // end covers it.
    responder.addService({ "Printer", "_ipp._tcp.local.", "localhost.", 631, {} });

    _set("autoConnectZeroConf", true);
    _pass();
    QTRY_COMPARE(_linksNamed(QStringLiteral("ZeroConf UDP")).count(), 1);
    SharedLinkInterfacePtr link = _linksNamed(QStringLiteral("ZeroConf UDP")).first();
    auto* config = qobject_cast<UDPConfiguration*>(link->linkConfiguration().get());
    QVERIFY(config->isDynamic() && config->isAutoConnect());
    // The service's host name has become a numeric address, joined to the announced port.
    QCOMPARE(config->hostList(), QStringList({ "127.0.0.1:14570" }));

    // The service reported again on later passes adds nothing.
    for (int pass = 0; pass < 3; pass++) {
        // The count is taken before the pass, so the wait below ends only with an answer to a new
        // query. Without that wait the test could end before the service was reported again.
        const int answered = responder.queriesAnswered();
        _pass();
        QTRY_VERIFY(responder.queriesAnswered() > answered);
        QTest::qWait(0);
    }
    QCoreApplication::processEvents();
    QCOMPARE(_linksNamed(QStringLiteral("ZeroConf UDP")).count(), 1);
    QCOMPARE(_manager->links().count(), 1);
}

void TestAutoConnect::zeroConfSwitchedOffStopsAtOnce()
{
    _set("autoConnectZeroConf", true);
    _pass();
    // The browser is a child of the manager and exists only while discovery is on, so the number
    // of children shows whether the manager is listening.
    QCOMPARE(_manager->findChildren<VyrMdnsBrowser*>().count(), 1);
    _pass();
    QCOMPARE(_manager->findChildren<VyrMdnsBrowser*>().count(), 1);   // replaced, not added

    _set("autoConnectZeroConf", false);
    _pass();
    QVERIFY(_manager->findChildren<VyrMdnsBrowser*>().isEmpty());

    MdnsTestResponder responder(MdnsTestResponder::testPort());
    // This last part runs only where multicast works; the checks above do not need it.
    if (responder.start()) {
        responder.addService({ "Vehicle 2", "_mavlink._udp.local.", "localhost.", 14571, {} });
        VyrMdnsBrowser asker(QByteArray("_services._dns-sd._udp.local."));   // someone else asks
        QSignalSpy seen(&asker, &VyrMdnsBrowser::serviceAdded);
        // Waits until the answer to the other query has come in. Only then does the absence of
        // links show that the manager did not hear it.
        QTRY_COMPARE(seen.count(), 1);
        QCoreApplication::processEvents();
        QVERIFY(_manager->links().isEmpty());
    }
}

void TestAutoConnect::zeroConfTcpServiceUsesNumericHost()
{
    MdnsTestResponder responder(MdnsTestResponder::testPort());
    if (!responder.start()) {
        QSKIP("no multicast on this machine");
    }
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    responder.addService({ "Vehicle TCP", "_mavlink._tcp.local.", "127.0.0.1.", server.serverPort(), {} });
    // No address record is given for this host, so it is meant to yield no link beside the first
    // service's.
    responder.addService({ "Vehicle by name", "_mavlink._tcp.local.", "vehicle.local.", 5760, {} });

    _set("autoConnectZeroConf", true);
    _pass();
    QTRY_COMPARE(_linksNamed(QStringLiteral("ZeroConf TCP")).count(), 1);
    auto* config = qobject_cast<TCPConfiguration*>(_linksNamed(QStringLiteral("ZeroConf TCP")).first()->linkConfiguration().get());
    QCOMPARE(config->address(), QHostAddress(QHostAddress::LocalHost));     // trailing full stop dropped
    QCOMPARE(config->port(), server.serverPort());
    QVERIFY(config->isDynamic() && config->isAutoConnect());
}

// A service named by its host takes the address record that came with it, or the name's
// address; a host with no address is skipped without a word to the user.
void TestAutoConnect::zeroConfTcpServiceByHostName_data()
{
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<QByteArray>("address");
    // The first host gets an address record from the responder; the empty address in the second
    // row means that none is set and the name itself has to be resolved.
    QTest::newRow("address record") << QByteArray("vehicle.local.") << QByteArray("127.0.0.1");
    QTest::newRow("name looked up") << QByteArray("localhost.") << QByteArray();
}

void TestAutoConnect::zeroConfTcpServiceByHostName()
{
    QFETCH(QByteArray, host);
    QFETCH(QByteArray, address);
    MdnsTestResponder responder(MdnsTestResponder::testPort());
    if (!responder.start()) {
        QSKIP("no multicast on this machine");
    }
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    responder.addService({ "Vehicle by name", "_mavlink._tcp.local.", host, server.serverPort(), {} });
    if (!address.isEmpty()) {
        responder.setHostAddress(host, address);
    }

    _set("autoConnectZeroConf", true);
    _pass();
    // The server never accepts, but the system completes the connection, so a pending one shows
    // that the link reached this port.
    QTRY_VERIFY(server.hasPendingConnections());      // it connects
    QTRY_COMPARE(_linksNamed(QStringLiteral("ZeroConf TCP")).count(), 1);
    auto* config = qobject_cast<TCPConfiguration*>(_linksNamed(QStringLiteral("ZeroConf TCP")).first()->linkConfiguration().get());
    // Compared as IPv4 numbers, because the address may also be held as an IPv4 address mapped
    // into IPv6, which would not equal the plain form.
    QCOMPARE(config->address().toIPv4Address(), QHostAddress(QHostAddress::LocalHost).toIPv4Address());
    QCOMPARE(config->port(), server.serverPort());
    QVERIFY(!linkErrorCount(QStringLiteral("Host not found")));
}

void TestAutoConnect::refusedServiceDoesNotPileUpConfigurations()
{
    MdnsTestResponder responder(MdnsTestResponder::testPort());
    if (!responder.start()) {
        QSKIP("no multicast on this machine");
    }
    quint16 closedPort = 0;
    {
        // The server gives a port number that was just in use and closes at the end of the block,
        // so connects to it are refused.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        closedPort = server.serverPort();
    }
    responder.addService({ "Gone", "_mavlink._tcp.local.", "127.0.0.1", closedPort, {} });
    _set("autoConnectZeroConf", true);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("."));    // the refused connects
    // Every pass hears the service again; each new attempt at it (the failed service waits a
    // growing number of passes in between) comes with a configuration of its own.
    QSignalSpy listed(_manager->linkConfigurations(), &QAbstractItemModel::rowsInserted);
    for (int pass = 0; pass < 20 && listed.count() < 3; pass++) {
        const int attempts = listed.count();
        _passAndAwaitAnswer(responder);
        // A pass may add one configuration or, while the service waits, none. The refused link has
        // to be gone before the next pass, and one configuration remains either way.
        QVERIFY(listed.count() <= attempts + 1);
        QTRY_VERIFY(_manager->links().isEmpty());
        QCOMPARE(_manager->linkConfigurations()->count(), 1);
    }
    QCOMPARE(listed.count(), 3);
}

void TestAutoConnect::forwardingLinkOnce()
{
    QSettings settings;
    // The forwarding settings lie outside the manager's group, so _set() cannot write them.
    settings.setValue(QStringLiteral("forwardMavlink"), true);
    settings.setValue(QStringLiteral("forwardMavlinkHostName"), QStringLiteral("127.0.0.1:14445"));
    _pass();
    _pass();
    const QList<SharedLinkInterfacePtr> links = _linksNamed(QStringLiteral("MAVLink Forwarding Link"));
    QCOMPARE(links.count(), 1);
    // The manager's own reference must be the link found by name, not a second one.
    QCOMPARE(_manager->mavlinkForwardingLink(), links.first());
    auto* config = qobject_cast<UDPConfiguration*>(links.first()->linkConfiguration().get());
    QCOMPARE(config->hostList(), QStringList({ "127.0.0.1:14445" }));
    QVERIFY(config->isDynamic());
}

void TestAutoConnect::nmeaSerialHandOff()
{
    PseudoTerminal gps;
    VyrSerialPortInfo::Description d;
    d.portName = QStringLiteral("ttyUSB0");
    d.systemLocation = gps.slavePath();
    _ports = { VyrSerialPortInfo(d) };
    _set("autoConnectNmeaPort", gps.slavePath());
    _set("autoConnectNmeaBaud", 9600);

    _pass();    // probed at the first rate
    // The terminal plays the receiver: one complete sentence with its checksum is enough for the
    // probe to report the port.
    QVERIFY(gps.write("$GPGGA,092750.000,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,*76\r\n"));
    QTRY_COMPARE(_manager->nmeaPorts(), QStringList({ gps.slavePath() }));
    // Index 0 is the first rate tried, the one at which the sentence came in. A device that was
    // not detected gives -1.
    QCOMPARE(_manager->getConnectedBaudRateIndexForDevice(gps.slavePath()), 0);
    QCOMPARE(_manager->getConnectedBaudRateIndexForDevice(QStringLiteral("/dev/none")), -1);

    // Detection alone changes no position source; the pass after it hands the chosen port over.
    _pass();
    VyrPositionManager* position = _toolbox->positionManager();
    auto* source = qobject_cast<QNmeaPositionInfoSource*>(position->currentSource());
    QVERIFY(source);
    auto* port = qobject_cast<QSerialPort*>(source->device());
    QVERIFY(port);
    // QSerialPort gives the port name without the leading /dev/, so that part is cut from the
    // expected path.
    QCOMPARE(port->portName(), gps.slavePath().mid(int(strlen("/dev/"))));
    // The line now runs at the rate from the settings, set on the port that feeds the position
    // source.
    QCOMPARE(gps.baudRate(), 9600);
    QVERIFY(_manager->links().isEmpty());

    _pass();
    QCOMPARE(position->currentSource(), source);    // unchanged while the port stays chosen

    // Choosing no port takes the source away again, so the position manager is left without one.
    _set("autoConnectNmeaPort", QStringLiteral("Disabled"));
    _pass();
    QVERIFY(!position->currentSource());
}

void TestAutoConnect::nmeaUdpHandOff()
{
    quint16 port = 0;
    {
        QUdpSocket probe;
        // The probe is closed at the end of the block, so the device can bind the port itself.
        QVERIFY(probe.bind(QHostAddress(QHostAddress::LocalHost), 0));
        port = probe.localPort();
    }
    _set("autoConnectNmeaPort", QStringLiteral("UDP Port"));
    _set("nmeaUdpPort", port);
    _pass();
    auto* source = qobject_cast<QNmeaPositionInfoSource*>(_toolbox->positionManager()->currentSource());
    QVERIFY(source);
    auto* device = qobject_cast<UdpIODevice*>(source->device());
    QVERIFY(device);
    QCOMPARE(device->state(), QAbstractSocket::BoundState);
    QCOMPARE(device->localPort(), port);

    _pass();
    // The same source object means that the socket was kept and no sentence is missed between
    // passes.
    QCOMPARE(_toolbox->positionManager()->currentSource(), source);     // no rebinding

    _set("autoConnectNmeaPort", QStringLiteral("Disabled"));
    _pass();
    // The socket itself is checked here, as it has to let go of the port and not just stop being
    // the current source.
    QCOMPARE(device->state(), QAbstractSocket::UnconnectedState);
}

// One pass, followed by a wait for the responder's answer to the query it sent. The responder
// counts an answer when it gives it, so the extra 20 ms let the manager receive and act on it.
void TestAutoConnect::_passAndAwaitAnswer(MdnsTestResponder& responder)
{
    const int answered = responder.queriesAnswered();
    _pass();
    QTRY_VERIFY(responder.queriesAnswered() > answered);
    QTest::qWait(20);
}

// Both rows are links that send to a known peer; each has to use a local port other than the
// listening one.
void TestAutoConnect::sendingLinksLeaveTheListeningPort_data()
{
    QTest::addColumn<QString>("linkName");
    QTest::newRow("forwarding") << QStringLiteral("MAVLink Forwarding Link");
    QTest::newRow("zeroconf")   << QStringLiteral("ZeroConf UDP");
}

void TestAutoConnect::sendingLinksLeaveTheListeningPort()
{
    QFETCH(QString, linkName);

    // The listening port that every UDP configuration takes by default, here one of this
    // test's own in place of the machine's default.
    quint16 listenPort = 0;
    {
        QUdpSocket probe;
        QVERIFY(probe.bind(QHostAddress(QHostAddress::AnyIPv4), 0));
        listenPort = probe.localPort();
    }
    _set("udpListenPort", listenPort);
    _set("autoConnectUDP", true);

    QUdpSocket peer;
    QVERIFY(peer.bind(QHostAddress(QHostAddress::LocalHost), 0));
    // Only the ZeroConf row needs a responder. It is held outside the branch because it must go on
    // answering after the pass.
    std::unique_ptr<MdnsTestResponder> responder;
    if (linkName == QLatin1String("ZeroConf UDP")) {
        responder.reset(new MdnsTestResponder(MdnsTestResponder::testPort()));
        if (!responder->start()) {
            QSKIP("no multicast on this machine");
        }
        responder->addService({ "Vehicle 1", "_mavlink._udp.local.", "127.0.0.1.", peer.localPort(), {} });
        _set("autoConnectZeroConf", true);
    } else {
        QSettings settings;
        settings.setValue(QStringLiteral("forwardMavlink"), true);
        settings.setValue(QStringLiteral("forwardMavlinkHostName"), QStringLiteral("127.0.0.1:%1").arg(peer.localPort()));
    }
    _pass();
    QTRY_COMPARE(_linksNamed(linkName).count(), 1);

    const QList<SharedLinkInterfacePtr> listening = _linksNamed(QStringLiteral("UDP Link (AutoConnect)"));
    QCOMPARE(listening.count(), 1);
    auto* listener = qobject_cast<UDPLink*>(listening.first().get());
    auto* sender = qobject_cast<UDPLink*>(_linksNamed(linkName).first().get());
    // A bound port of 0 means not bound yet. The links bind in their own time, so the comparison
    // waits until both have a port.
    QTRY_VERIFY(listener->boundPort() != 0 && sender->boundPort() != 0);
    QCOMPARE(listener->boundPort(), listenPort);
    QVERIFY(sender->boundPort() != listenPort);

    // A vehicle's datagrams to the listening port reach the listening link.
    QList<QByteArray> received;
    // The link delivers from its own thread (queued): the receiver lives no longer than the
    // list, so datagrams that arrive after this test are dropped with it.
    QObject receiver;
    connect(listener, &LinkInterface::bytesReceived, &receiver, [&received](LinkInterface*, const QByteArray& data) { received.append(data); });
    QUdpSocket vehicle;
    // Three are sent because one may be lost; the first to arrive is enough.
    for (int i = 0; i < 3; i++) {
        vehicle.writeDatagram(QByteArray("vehicle"), QHostAddress::LocalHost, listenPort);
    }
    QTRY_VERIFY(!received.isEmpty());
    QVERIFY(received.first().startsWith("vehicle"));
}

// Discovery has to stop in the same way for a temporary hold and for the final shutdown; only the
// first can be lifted again.
void TestAutoConnect::discoveryStopsWhenConnectionsHeld_data()
{
    QTest::addColumn<bool>("shutdown");
    QTest::newRow("suspended") << false;
    QTest::newRow("shutdown")  << true;
}

void TestAutoConnect::discoveryStopsWhenConnectionsHeld()
{
    QFETCH(bool, shutdown);

    MdnsTestResponder responder(MdnsTestResponder::testPort());
    if (!responder.start()) {
        QSKIP("no multicast on this machine");
    }
    responder.addService({ "Vehicle 3", "_mavlink._udp.local.", "127.0.0.1.", 14572, {} });
    _set("autoConnectZeroConf", true);

    // The browser asks at once; the answer comes after the connections were held.
    _pass();
    QCOMPARE(_manager->findChildren<VyrMdnsBrowser*>().count(), 1);
    // Names the one who holds the connections back; the same value is needed below to allow them
    // again.
    const quint64 holder = LinkManager::newConnectionHolder();
    if (shutdown) {
        _manager->shutdown();
    } else {
        _manager->setConnectionsSuspended(QStringLiteral("replay"), holder);
    }
    // Checked without running the event loop, so the browser must be gone as soon as the call
    // returns.
    QVERIFY(_manager->findChildren<VyrMdnsBrowser*>().isEmpty());
    // The query went out before the hold, so an answer is still due. The 50 ms after it give a
    // late answer time to reach the manager, which must not make a link of it.
    QTRY_VERIFY(responder.queriesAnswered() > 0);
    QTest::qWait(50);
    QVERIFY(_manager->links().isEmpty());

    // ZeroConf is still switched on in the settings, so this shows that the hold alone keeps a
    // pass from starting a new browser.
    _pass();
    QVERIFY(_manager->findChildren<VyrMdnsBrowser*>().isEmpty());

    if (!shutdown) {
        // Allowed again: discovery resumes at the next pass.
        _manager->setConnectionsAllowed(holder);
        _pass();
        QTRY_COMPARE(_linksNamed(QStringLiteral("ZeroConf UDP")).count(), 1);
    }
}

void TestAutoConnect::silentTcpServiceDoesNotBlockThePass()
{
    MdnsTestResponder responder(MdnsTestResponder::testPort());
    if (!responder.start()) {
        QSKIP("no multicast on this machine");
    }
    SilentTcpPort silent;
    // A port of 0 means that the silent port could not be set up, and the rest would prove
    // nothing.
    QVERIFY(silent.port() != 0);
    responder.addService({ "Silent", "_mavlink._tcp.local.", "127.0.0.1.", silent.port(), {} });
    g_linkErrors.clear();
    g_previousHandler = qInstallMessageHandler(collectLinkErrors);
    // Puts the old handler back however the function ends, as a failed check returns early.
    auto restore = qScopeGuard([]() { qInstallMessageHandler(g_previousHandler); });
    _set("autoConnectZeroConf", true);

    // The link is made and left connecting: the GUI thread goes on.
    _pass();
    QTRY_COMPARE(_linksNamed(QStringLiteral("ZeroConf TCP")).count(), 1);
    auto* link = qobject_cast<TCPLink*>(_linksNamed(QStringLiteral("ZeroConf TCP")).first().get());
    // Connecting but not connected: the pass came back without waiting for the peer's answer.
    QVERIFY(link->isConnecting());
    QVERIFY(!link->isConnected());

    // Given up after the connect time-out, with one message, and dropped.
    QTRY_VERIFY_WITH_TIMEOUT(_linksNamed(QStringLiteral("ZeroConf TCP")).isEmpty(), 30000);
    QCOMPARE(linkErrorCount(QStringLiteral("Error on link ZeroConf TCP. Connection failed")), 1);
    // The count by text and the total are both one, so the time-out gave this message and no other
    // link error.
    QCOMPARE(g_linkErrors.count(), 1);
}

void TestAutoConnect::failingTcpServiceNotRetriedEveryPass()
{
    MdnsTestResponder responder(MdnsTestResponder::testPort());
    if (!responder.start()) {
        QSKIP("no multicast on this machine");
    }
    quint16 closedPort = 0;
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        closedPort = server.serverPort();
    }
    responder.addService({ "Refusing", "_mavlink._tcp.local.", "127.0.0.1.", closedPort, {} });
    g_linkErrors.clear();
    g_previousHandler = qInstallMessageHandler(collectLinkErrors);
    auto restore = qScopeGuard([]() { qInstallMessageHandler(g_previousHandler); });
    _set("autoConnectZeroConf", true);

    // The first attempt is refused and gives one error, the starting point for the counts below.
    _passAndAwaitAnswer(responder);
    QTRY_COMPARE(g_linkErrors.count(), 1);
    QVERIFY(g_linkErrors.first().contains(QLatin1String("Error on link ZeroConf TCP. Error on socket: ")));
    // The service is reported at every pass; the failed one waits before the next attempt.
    for (int pass = 0; pass < 3; pass++) {
        _passAndAwaitAnswer(responder);
    }
    QCOMPARE(g_linkErrors.count(), 1);
    QVERIFY(_manager->links().isEmpty());

    // Later it is tried again.
    for (int pass = 0; pass < 10 && g_linkErrors.count() < 2; pass++) {
        _passAndAwaitAnswer(responder);
    }
    QCOMPARE(g_linkErrors.count(), 2);
}

// Runs the tests with a QCoreApplication, which gives them an event loop without a display. The
// moc output is included below because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestAutoConnect)
#include "tst_AutoConnect.moc"
