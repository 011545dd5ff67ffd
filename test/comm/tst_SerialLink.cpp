/*
 * Tests serial link settings and live links, with a pseudo-terminal as the far end of the line.
 * Each test gets its own settings directory, toolbox and link manager from init(), and cleanup()
 * takes them down after the links have been disconnected. The pauses a link asks for are recorded
 * instead of waited for, so retry and waiting times can be checked without delay. The later tests
 * break the line and check when the link ends, which depends on whether a vehicle still holds a
 * reference to it.
 */
#include <QtTest>

#include <QTemporaryDir>

#include "LinkManager.h"
#include "PseudoTerminal.h"
#include "SerialLink.h"
#include "VyrSerialPortInfo.h"
#include "VyrToolbox.h"

class TestSerialLink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void setPortName_data();
    void setPortName();
    void loadKeepsMissingFields();
    void loadReplacesDamagedValues_data();
    void loadReplacesDamagedValues();
    void refusedSettingFailsConnect();
    void duplicateCopiesSerialFields();
    void connectReadsAndWrites();
    void bootloaderWait_data();
    void bootloaderWait();
    void openFailureReported();
    void writeOnClosedLinkReportsError();
    void unplugDisconnectsWithoutVehicle();
    void unplugKeepsLinkUsedByVehicle();
    void hangUpEndsLink();
    void hangUpWhileVehicleUsesLinkStopsReading();

private:
    SharedLinkConfigurationPtr _serialConfig(const QString& port);
    static void _unplug(PseudoTerminal& pty, LinkInterface* link);

    QTemporaryDir*  _settingsDir = nullptr;
    VyrToolbox*     _toolbox = nullptr;
    // Obtained from the toolbox and not deleted here; cleanup() deletes the toolbox alone.
    LinkManager*    _manager = nullptr;
    // The milliseconds of each pause requested since init(), in order. None of them has really
    // passed.
    QList<int>      _pauses;
};

void TestSerialLink::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("OstrevaneTest"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_SerialLink"));
    // The directory is not set here but in init(), anew for each test, so stored configurations do
    // not carry over.
    QSettings::setDefaultFormat(QSettings::IniFormat);
}

void TestSerialLink::init()
{
    _settingsDir = new QTemporaryDir;
    // Must come before the toolbox is built, so that settings opened from then on land in the
    // fresh directory.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _settingsDir->path());
    _toolbox = new VyrToolbox(nullptr);
    // The VyrTool:: prefix in the call below switches off virtual dispatch, so an override in
    // LinkManager does not run.
    _manager = _toolbox->linkManager();
    // Wire the toolbox without starting the automatic-connection timer.
    _manager->VyrTool::setToolbox(_toolbox);
    _pauses.clear();
    // The hook returns at once and captures this object, so cleanup() has to take it out again.
    SerialLink::setPauseFunction([this](int ms) { _pauses.append(ms); });
}

void TestSerialLink::cleanup()
{
    // Links are ended while the manager and toolbox still exist.
    _manager->disconnectAll();
    // Objects released with deleteLater() die only when this event is handled. Sending it by hand
    // makes that happen now, before the toolbox goes, instead of at some later run of the event
    // loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete _toolbox;
    _toolbox = nullptr;
    delete _settingsDir;
    // An empty function removes the hook. The same goes for the port source below, whose lambda
    // refers to a local variable of the test that set it.
    SerialLink::setPauseFunction({});
    VyrSerialPortInfo::setPortSourceForTesting({});
}

// The manager takes over the raw pointer and returns shared ownership, so callers must not delete
// the configuration. The name "serial" appears in the error texts the tests expect, and the rate
// is compared with the one the pseudo-terminal sees.
SharedLinkConfigurationPtr TestSerialLink::_serialConfig(const QString& port)
{
    auto* config = new SerialConfiguration(QStringLiteral("serial"));
    config->setPortName(port);
    config->setBaud(115200);
    return _manager->addConfiguration(config);
}

void TestSerialLink::_unplug(PseudoTerminal& pty, LinkInterface* link)
{
    // The device goes away. A pseudo-terminal reports its hang-up as end of file (a read
    // error); a removed USB device makes the port report the resource error, as here.
    pty.unplug();
    // Relies on the port being a QObject child of the link. Emitting its signal runs directly
    // connected slots before the call returns, so callers check the outcome without waiting. A
    // failing QVERIFY leaves only this helper, not the test that called it.
    auto* port = link->findChild<QSerialPort*>();
    QVERIFY(port);
    emit port->errorOccurred(QSerialPort::ResourceError);
}

void TestSerialLink::setPortName_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("portName");
    QTest::addColumn<QString>("displayName");

    // Surrounding blanks are trimmed. The device prefix stays in the port name, which is used to
    // open the port, and is dropped only from the display name.
    QTest::newRow("device namespace") << "" << "  \\\\.\\COM7 " << "\\\\.\\COM7" << "COM7";
    QTest::newRow("plain")            << "" << "/dev/ttyACM0" << "/dev/ttyACM0" << "/dev/ttyACM0";
    // Nothing is left after trimming, so the call changes nothing and the earlier name stays.
    QTest::newRow("empty ignored")    << "/dev/ttyS1" << "   " << "/dev/ttyS1" << "/dev/ttyS1";
}

void TestSerialLink::setPortName()
{
    QFETCH(QString, initial);
    QFETCH(QString, input);
    QFETCH(QString, portName);
    QFETCH(QString, displayName);

    SerialConfiguration config(QStringLiteral("c"));
    // The starting value goes through the same setter; an empty one is ignored like other blank
    // input.
    config.setPortName(initial);
    config.setPortName(input);
    QCOMPARE(config.portName(), portName);
    QCOMPARE(config.portDisplayName(), displayName);
}

void TestSerialLink::loadKeepsMissingFields()
{
    QSettings settings;
    // Only two keys are stored. The values set on the object before loading must survive for the
    // others, and data bits, never set, must stay at the default of 8.
    settings.setValue(QStringLiteral("root/baud"), 921600);
    settings.setValue(QStringLiteral("root/portName"), QStringLiteral(" /dev/ttyUSB3"));

    SerialConfiguration config(QStringLiteral("c"));
    config.setParity(2);
    config.setStopBits(2);
    config.loadSettings(settings, QStringLiteral("root"));
    QCOMPARE(config.baud(), 921600);
    // Loading keeps the leading blank that setPortName() would trim.
    QCOMPARE(config.portName(), QStringLiteral(" /dev/ttyUSB3"));  // taken as stored
    QCOMPARE(config.parity(), 2);
    QCOMPARE(config.stopBits(), 2);
    QCOMPARE(config.dataBits(), 8);

    config.saveSettings(settings, QStringLiteral("saved"));
    // usbDirect was left at its default, and no key is written for it.
    QVERIFY(!settings.contains(QStringLiteral("saved/usbDirect")));
    QCOMPARE(settings.value(QStringLiteral("saved/parity")).toInt(), 2);
}

void TestSerialLink::loadReplacesDamagedValues_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("warned");

    // Rows with a warning expect the default for that field: 57600 baud, 8 data bits, no flow
    // control, 1 stop bit, no parity. The others must come through unchanged.
    QTest::newRow("baud not a number")   << "baud" << QVariant("abc") << 57600 << true;
    QTest::newRow("baud zero")           << "baud" << QVariant(0) << 57600 << true;
    QTest::newRow("baud negative")       << "baud" << QVariant(-9600) << 57600 << true;
    // Rates are not held to a list of standard ones; what is replaced here is text, zero and
    // negative numbers.
    QTest::newRow("baud custom")         << "baud" << QVariant(1500000) << 1500000 << false;
    QTest::newRow("data bits 99")        << "dataBits" << QVariant(99) << 8 << true;
    QTest::newRow("data bits 4")         << "dataBits" << QVariant(4) << 8 << true;
    // Given as text, the form in which an INI file holds its values, so numeric strings must be
    // accepted.
    QTest::newRow("data bits 7")         << "dataBits" << QVariant("7") << 7 << false;
    QTest::newRow("flow control 3")      << "flowControl" << QVariant(3) << 0 << true;
    QTest::newRow("flow control text")   << "flowControl" << QVariant("hardware") << 0 << true;
    QTest::newRow("flow control 1")      << "flowControl" << QVariant(1) << 1 << false;
    QTest::newRow("stop bits 0")         << "stopBits" << QVariant(0) << 1 << true;
    QTest::newRow("stop bits 2")         << "stopBits" << QVariant(2) << 2 << false;
    // QSerialPort's parity values skip 1: none is 0, even is 2 and odd is 3. A plain range check
    // would let this row through.
    QTest::newRow("parity 1")            << "parity" << QVariant(1) << 0 << true;
    QTest::newRow("parity odd")          << "parity" << QVariant(3) << 3 << false;
}

void TestSerialLink::loadReplacesDamagedValues()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(int, expected);
    QFETCH(bool, warned);

    QSettings settings;
    settings.setValue(QStringLiteral("root/") + key, stored);
    // An announced message that does not appear fails the test, so these rows prove the warning as
    // well as the default.
    if (warned) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Serial link setting \"%1\" is not valid").arg(key)));
    }
    SerialConfiguration config(QStringLiteral("c"));
    config.loadSettings(settings, QStringLiteral("root"));
    // Reads all five fields, so one test body serves each row and picks the field by its key.
    const QMap<QString, int> values = {
        { QStringLiteral("baud"), config.baud() },         { QStringLiteral("dataBits"), config.dataBits() },
        { QStringLiteral("flowControl"), config.flowControl() }, { QStringLiteral("stopBits"), config.stopBits() },
        { QStringLiteral("parity"), config.parity() },
    };
    QCOMPARE(values.value(key), expected);
}

void TestSerialLink::refusedSettingFailsConnect()
{
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    SharedLinkConfigurationPtr config = _serialConfig(pty.slavePath());
    // A value no port takes, as a configuration edited outside the settings page may hold.
    qobject_cast<SerialConfiguration*>(config.get())->setDataBits(99);
    // The setter took the 99 without replacing it, so the value is refused only at the port. Two
    // messages are expected: the link's own warning, then the error report passed on by the
    // manager.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused the data bits setting"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Link Error.*Error on link serial\\. Error connecting: Could not create port\\. The port does not take the data bits setting"));
    QVERIFY(!_manager->createConnectedLink(config));
    // A failed connect must leave no trace, neither a link in the configuration nor an entry in
    // the manager's list.
    QVERIFY(!config->link());
    QVERIFY(_manager->links().isEmpty());
}

void TestSerialLink::duplicateCopiesSerialFields()
{
    SerialConfiguration config(QStringLiteral("c"));
    config.setPortName(QStringLiteral("/dev/ttyACM4"));
    config.setBaud(460800);
    config.setFlowControl(1);
    QSignalSpy usbSpy(&config, &SerialConfiguration::usbDirectChanged);
    config.setUsbDirect(true);
    // Setting the same value again must not emit the change signal a second time.
    config.setUsbDirect(true);
    QCOMPARE(usbSpy.count(), 1);

    // The caller owns the copy, which comes back as the base type; the cast below proves that it
    // is still a serial configuration.
    std::unique_ptr<LinkConfiguration> copy(LinkConfiguration::duplicateSettings(&config));
    auto* serialCopy = qobject_cast<SerialConfiguration*>(copy.get());
    QVERIFY(serialCopy);
    QCOMPARE(serialCopy->portName(), QStringLiteral("/dev/ttyACM4"));
    QCOMPARE(serialCopy->baud(), 460800);
    QCOMPARE(serialCopy->flowControl(), 1);
    QVERIFY(serialCopy->usbDirect());
}

void TestSerialLink::connectReadsAndWrites()
{
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    SharedLinkConfigurationPtr config = _serialConfig(pty.slavePath());
    QVERIFY(_manager->createConnectedLink(config));
    LinkInterface* link = config->link();
    QVERIFY(link && link->isConnected());
    // The rate from the configuration has reached the line itself.
    QCOMPARE(pty.baudRate(), 115200);

    QSignalSpy received(link, &LinkInterface::bytesReceived);
    // The length is given because the third byte is zero; without it the array would end after two
    // bytes.
    QVERIFY(pty.write(QByteArray("\xfe\x09\x00\x01", 4)));
    QTRY_VERIFY(!received.isEmpty());
    // The data is the second argument of the signal.
    QCOMPARE(received.first().at(1).toByteArray(), QByteArray("\xfe\x09\x00\x01", 4));

    QSignalSpy sent(link, &LinkInterface::bytesSent);
    link->writeFromAnyThread("hello", 5);
    // Checked without waiting: the signal has been emitted by the time the write call returns.
    QCOMPARE(sent.count(), 1);
    QByteArray echoed;
    // Bytes may arrive at the far end in pieces, so each poll adds to what came before.
    QTRY_VERIFY((echoed += pty.readAll()).size() >= 5);
    QCOMPARE(echoed, QByteArray("hello"));
    // A connect that succeeds at once asks for no pause.
    QVERIFY(_pauses.isEmpty());
}

void TestSerialLink::bootloaderWait_data()
{
    QTest::addColumn<int>("bootloaderChecks");    // checks (the first included) that find the bootloader
    QTest::addColumn<bool>("connects");
    QTest::addColumn<int>("pauses");

    QTest::newRow("no bootloader")          << 0 << true << 0;
    QTest::newRow("leaves after 3 checks")  << 3 << true << 3;      // 2 pauses while waiting, 1 after
    // 100 is more checks than the link makes, so the bootloader never goes away for it. It gives
    // up after 12 pauses of 500 ms, 6 s in all.
    QTest::newRow("stays in bootloader")    << 100 << false << 12;
}

void TestSerialLink::bootloaderWait()
{
    QFETCH(int, bootloaderChecks);
    QFETCH(bool, connects);
    QFETCH(int, pauses);

    PseudoTerminal pty;
    int checks = 0;
    const QString location = pty.slavePath();
    // The lambda runs each time ports are listed, which is how checks are counted. With
    // bootloaderChecks at 3, calls 1 to 3 describe a bootloader and call 4 the running firmware.
    VyrSerialPortInfo::setPortSourceForTesting([&checks, bootloaderChecks, location]() {
        VyrSerialPortInfo::Description d;
        d.portName = location.section('/', -1);
        d.systemLocation = location;
        d.description = ++checks <= bootloaderChecks ? QStringLiteral("PX4 BL FMU v5.x") : QStringLiteral("PX4 FMU v5.x");
        // A bootloader on another port never counts.
        VyrSerialPortInfo::Description other;
        other.portName = QStringLiteral("ttyACM9");
        other.systemLocation = QStringLiteral("/dev/ttyACM9");
        other.description = QStringLiteral("PX4 BL FMU v2.x");
        // The other port comes first in the list, so a lookup that stopped at the first
        // bootloader, without comparing locations, would wait in the row that has none.
        return QList<VyrSerialPortInfo>{ VyrSerialPortInfo(other), VyrSerialPortInfo(d) };
    });

    SharedLinkConfigurationPtr config = _serialConfig(location);
    if (!connects) {
        // The plain string form compares the whole text, so it must match the logged message
        // letter for letter.
        QTest::ignoreMessage(QtWarningMsg, "Timeout waiting for something other than booloader");
    }
    QCOMPARE(_manager->createConnectedLink(config), connects);
    QCOMPARE(_pauses.count(), pauses);
    for (int ms : _pauses) {
        QCOMPARE(ms, 500);
    }
}

void TestSerialLink::openFailureReported()
{
    // The \S at the end of the expected pattern demands some text after "Could not create port.",
    // so the report has to carry a reason.
    SharedLinkConfigurationPtr config = _serialConfig(QStringLiteral("/dev/ostrevane-no-such-port"));
    // The link's error report reaches the link manager, which passes it on.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Link Error.*Error on link serial\\. Error connecting: Could not create port\\. \\S"));
    QVERIFY(!_manager->createConnectedLink(config));
    // Three pauses of 250 ms were requested before the link gave up, 750 ms in all.
    QCOMPARE(_pauses, QList<int>({ 250, 250, 250 }));
    QVERIFY(!config->link());
    QVERIFY(_manager->links().isEmpty());
}

void TestSerialLink::writeOnClosedLinkReportsError()
{
    PseudoTerminal pty;
    SharedLinkConfigurationPtr config = _serialConfig(pty.slavePath());
    QVERIFY(_manager->createConnectedLink(config));
    // Holds a reference of its own: a disconnected link leaves the manager's list, and the object
    // must outlive that for the writes below.
    SharedLinkInterfacePtr link = _manager->links().first();
    QSignalSpy errors(link.get(), &LinkInterface::communicationError);
    link->disconnect();

    QTest::ignoreMessage(QtWarningMsg, "Serial port not writeable");
    link->writeFromAnyThread("x", 1);
    // Each ignoreMessage() covers one occurrence, so it is repeated for the second write.
    QTest::ignoreMessage(QtWarningMsg, "Serial port not writeable");
    link->writeFromAnyThread("y", 1);
    // The second write reports again; the error is not held back after the first.
    QCOMPARE(errors.count(), 2);
    QCOMPARE(errors.first().at(0).toString(), QStringLiteral("Link Error"));
    QCOMPARE(errors.first().at(1).toString(), QStringLiteral("Error on link serial. Could not send data - link serial is disconnected!"));
    QVERIFY(pty.readAll().isEmpty());
}

void TestSerialLink::unplugDisconnectsWithoutVehicle()
{
    PseudoTerminal pty;
    SharedLinkConfigurationPtr config = _serialConfig(pty.slavePath());
    QVERIFY(_manager->createConnectedLink(config));
    SharedLinkInterfacePtr link = _manager->links().first();
    QSignalSpy disconnected(link.get(), &LinkInterface::disconnected);
    _unplug(pty, link.get());
    // No vehicle holds the link, so the port error ends it at once, within the emit in _unplug().
    QCOMPARE(disconnected.count(), 1);
    QVERIFY(!link->isConnected());
    QVERIFY(_manager->links().isEmpty());
}

void TestSerialLink::unplugKeepsLinkUsedByVehicle()
{
    PseudoTerminal pty;
    SharedLinkConfigurationPtr config = _serialConfig(pty.slavePath());
    QVERIFY(_manager->createConnectedLink(config));
    SharedLinkInterfacePtr link = _manager->links().first();
    // Stands for a vehicle using the link; as long as it is held, a lost port must not remove the
    // link from the manager.
    link->addVehicleReference();
    QSignalSpy disconnected(link.get(), &LinkInterface::disconnected);
    _unplug(pty, link.get());
    QCOMPARE(disconnected.count(), 0);
    QCOMPARE(_manager->links().count(), 1);
    // Dropping the last reference makes up for the disconnect that was put off, again before the
    // call returns.
    link->removeVehicleReference();
    QCOMPARE(disconnected.count(), 1);
}

void TestSerialLink::hangUpEndsLink()
{
    // The other end of the line goes away; the port's own error report must end the link.
    PseudoTerminal pty;
    SharedLinkConfigurationPtr config = _serialConfig(pty.slavePath());
    QVERIFY(_manager->createConnectedLink(config));
    SharedLinkInterfacePtr link = _manager->links().first();
    auto* port = link->findChild<QSerialPort*>();
    QVERIFY(port);
    // Watches the port itself, not the link, to count the raw error reports.
    QSignalSpy errors(port, &QSerialPort::errorOccurred);
    QSignalSpy disconnected(link.get(), &LinkInterface::disconnected);
    pty.unplug();
    // Unlike _unplug(), nothing is emitted by hand here, so the hang-up arrives through the event
    // loop and has to be waited for.
    QTRY_COMPARE(disconnected.count(), 1);
    QVERIFY(!link->isConnected());
    QVERIFY(_manager->links().isEmpty());
    // Ended on the first error report, not after a storm of them.
    QVERIFY2(errors.count() <= 2, qPrintable(QString::number(errors.count())));
}

void TestSerialLink::hangUpWhileVehicleUsesLinkStopsReading()
{
    PseudoTerminal pty;
    SharedLinkConfigurationPtr config = _serialConfig(pty.slavePath());
    QVERIFY(_manager->createConnectedLink(config));
    SharedLinkInterfacePtr link = _manager->links().first();
    link->addVehicleReference();
    auto* port = link->findChild<QSerialPort*>();
    QVERIFY(port);
    QSignalSpy portErrors(port, &QSerialPort::errorOccurred);
    QSignalSpy linkErrors(link.get(), &LinkInterface::communicationError);
    QSignalSpy disconnected(link.get(), &LinkInterface::disconnected);

    pty.unplug();
    // The link already counts as not connected, although it stays in the list and has not emitted
    // disconnected().
    QTRY_VERIFY(!link->isConnected());
    // The vehicle keeps the link, but the dead port reports no more and writes go nowhere.
    QTest::qWait(100);
    // The wait gives a port that keeps reporting the same error time to show it; one or two
    // reports are accepted.
    QVERIFY2(portErrors.count() <= 2, qPrintable(QString::number(portErrors.count())));
    QCOMPARE(disconnected.count(), 0);
    QCOMPARE(_manager->links().count(), 1);
    link->writeFromAnyThread("hb", 2);
    QCoreApplication::processEvents();
    // The write is dropped without an error report, unlike one on a link that was disconnected
    // outright, so a vehicle that goes on sending does not raise an error with each message.
    QCOMPARE(linkErrors.count(), 0);

    link->removeVehicleReference();
    QCOMPARE(disconnected.count(), 1);
    QVERIFY(_manager->links().isEmpty());
}

QTEST_GUILESS_MAIN(TestSerialLink)
#include "tst_SerialLink.moc"
