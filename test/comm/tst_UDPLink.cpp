/*
 * Drives a UDP link over real loopback sockets, and checks its configuration object on its own.
 * The link tests call _connectLink(), which hands a configuration to the link manager and returns
 * the link. They then wait for isConnected() and read boundPort() before a peer sends, because the
 * link works on its own thread. Plain QUdpSocket objects play the peers, _receive() takes one
 * datagram from them, and LinkRecorder collects what the link emits. What the link thread does
 * shows up later, so it is polled with the QTRY macros. Each test gets its own fixture from
 * init(), and the expiry tests replace the process-wide time source while they run.
 */
#include <QtTest>

#include <QUdpSocket>

#include <thread>

#include "AutoConnectSettings.h"
#include "Fact.h"
#include "LinkManager.h"
#include "ProtocolTimeSource.h"
#include "ToolboxTestFixture.h"
#include "SettingsManager.h"
#include "UDPLink.h"
#include "VyrToolbox.h"

namespace {

// Records the link's signals on the test's thread. The UDP link emits from its own thread, so the
// records arrive as queued calls (a QSignalSpy would append from the link thread).
class LinkRecorder : public QObject
{
public:
    // Build the recorder on the test's thread: the context object `this` decides on which thread
    // the lambdas run. It also ends the connections when the recorder is destroyed. Queued records
    // arrive only while the test's event loop runs, so tests wait for a count with QTRY_COMPARE
    // before they read an entry.
    explicit LinkRecorder(LinkInterface* link)
    {
        connect(link, &LinkInterface::bytesReceived, this, [this](LinkInterface* from, const QByteArray& data) {
            receivedFrom.append(from);
            received.append(data);
        });
        connect(link, &LinkInterface::bytesSent, this, [this](LinkInterface*, const QByteArray& data) { sent.append(data); });
        connect(link, &LinkInterface::communicationError, this, [this](const QString& title, const QString& error) {
            errors.append(title + QStringLiteral(": ") + error);
        });
    }

    // Grows in step with `received`: entry i here is the link that delivered datagram i there.
    QList<LinkInterface*>   receivedFrom;
    QList<QByteArray>       received;
    QList<QByteArray>       sent;
    // Title and text joined by ": ", so a failed bind reads "UDP Link Error: Error binding UDP
    // port: ...".
    QStringList             errors;
};

} // namespace

class TestUDPLink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void hostToIPv4_data();
    void hostToIPv4();
    void addHost_data();
    void addHost();
    void addExistingHostChangesNothing();
    void removeHost();
    void saveAndLoadTargets();
    void defaultsFollowAutoConnectSettings();
    void damagedPortSettingReadAsDefault_data();
    void damagedPortSettingReadAsDefault();

    void peerThatSendsFirstGetsReplies();
    void twoPeersEachGetOneCopy();
    void configuredTargetThatAlsoSendsGetsOneCopy();
    void writeWithoutPeersOnlyReportsSent();
    void writesFromAnotherThreadArriveInOrder();
    void systemChosenPortIsTheLinksOwn();
    void bindFailureReported();
    void portTakenByAnotherProgramToldOnce();
    void learnedPeersAreBounded();
    void silentPeersExpireConfiguredHostsStay();
    void wallClockJumpLeavesPeerSilenceAlone_data();
    void wallClockJumpLeavesPeerSilenceAlone();

private:
    UDPLink* _connectLink(quint16 port, SharedLinkConfigurationPtr* configOut = nullptr, const QStringList& targets = {},
                          std::unique_ptr<LinkRecorder>* recorderOut = nullptr);
    static QByteArray _receive(QUdpSocket& socket);

    ToolboxTestFixture _fixture;
    // Borrowed from _fixture and set again by init() for each test. Neither this pointer nor
    // _manager may be used once cleanup() has destroyed the fixture.
    VyrToolbox*     _toolbox = nullptr;
    LinkManager*    _manager = nullptr;
};

void TestUDPLink::initTestCase()
{
    ToolboxTestFixture::initTestProcess(QStringLiteral("tst_UDPLink"));
}

void TestUDPLink::init()
{
    // A failed check in init() makes Qt Test pass over the test function, so the tests can use
    // _toolbox and _manager without checking them.
    QVERIFY(_fixture.create());
    _toolbox = _fixture.toolbox();
    _manager = _fixture.linkManager();
}

void TestUDPLink::cleanup()
{
    _fixture.destroy();
}

// Returns the link as soon as the manager has created it, which can be before its socket is bound,
// so callers still wait for isConnected(). Port 0 lets the system choose a port. The result is
// null if the manager reports failure or the link is of another type.
UDPLink* TestUDPLink::_connectLink(quint16 port, SharedLinkConfigurationPtr* configOut, const QStringList& targets,
                                   std::unique_ptr<LinkRecorder>* recorderOut)
{
    auto* config = new UDPConfiguration(QStringLiteral("udp"));
    config->setLocalPort(port);
    for (const QString& target : targets) {
        config->addHost(target);
    }
    SharedLinkConfigurationPtr shared = _manager->addConfiguration(config);
    if (configOut) {
        *configOut = shared;
    }
    QMetaObject::Connection hook;
    if (recorderOut) {
        // Records from before the link thread starts.
        hook = connect(config, &LinkConfiguration::linkChanged, this, [config, recorderOut]() {
            // linkChanged can also come when there is no link, and it can come more than once. The
            // two checks make sure that exactly one recorder is built, for the first link seen.
            if (config->link() && !*recorderOut) {
                recorderOut->reset(new LinkRecorder(config->link()));
            }
        });
    }
    const bool connected = _manager->createConnectedLink(shared);
    // The lambda holds a pointer to the caller's recorder variable, so it must not outlive this
    // call. When no recorder was asked for, `hook` is an empty connection and disconnecting it
    // does nothing.
    disconnect(hook);
    if (!connected) {
        return nullptr;
    }
    return qobject_cast<UDPLink*>(shared->link());
}

QByteArray TestUDPLink::_receive(QUdpSocket& socket)
{
    // Looks for a waiting datagram first, because waitForReadyRead() waits for a new arrival and
    // could sit out its time although one is already queued. After 5 seconds without any, the
    // result is an empty array. No test sends an empty datagram, so empty means that nothing came.
    if (!socket.hasPendingDatagrams() && !socket.waitForReadyRead(5000)) {
        return QByteArray();
    }
    // The buffer gets the exact size of the next datagram: readDatagram() throws away whatever
    // does not fit.
    QByteArray datagram(static_cast<int>(socket.pendingDatagramSize()), 0);
    socket.readDatagram(datagram.data(), datagram.size());
    return datagram;
}

void TestUDPLink::hostToIPv4_data()
{
    QTest::addColumn<QString>("text");
    // An empty expected text means that no address was found.
    QTest::addColumn<QString>("expected");
    QTest::newRow("dotted quad")        << "192.168.1.20"       << "192.168.1.20";
    // What starts like an address is an address or nothing: it is never looked up as a name.
    QTest::newRow("number past 255")    << "300.1.1.1"          << "";
    QTest::newRow("letters after")      << "10.0.0.5x"          << "";
    QTest::newRow("three numbers")      << "10.0.5"             << "";
    // An IPv6 address passes through unchanged, in spite of the function's name.
    QTest::newRow("ipv6 loopback")      << "::1"                << "::1";
    // Goes through the name lookup, so this row needs a machine that resolves localhost to
    // 127.0.0.1.
    QTest::newRow("host name")          << "localhost"          << "127.0.0.1";
    // The top-level domain "invalid" is reserved and never resolves, so the failure does not
    // depend on the network.
    QTest::newRow("unknown name")       << "no-such-host.invalid" << "";
    QTest::newRow("not a name")         << "my host!"           << "";
}

void TestUDPLink::hostToIPv4()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(hostToIPv4Address(text), expected);
}

void TestUDPLink::addHost_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QStringList>("hostList");
    // A pattern for the logged warning, while `problem` is the exact text addHost() returns. Both
    // are empty for an accepted host.
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QString>("problem");
    QTest::newRow("address and port")   << "10.0.0.1:14560"     << QStringList{ "10.0.0.1:14560" } << "" << "";
    // Without a port the host gets the configuration's own local port, which addHost() sets to
    // 14600.
    QTest::newRow("bare address")       << "10.0.0.1"           << QStringList{ "10.0.0.1:14600" } << "" << "";
    QTest::newRow("blanks around")      << " 10.0.0.1 : 14560 " << QStringList{ "10.0.0.1:14560" } << "" << "";
    // A port that is none is refused, not taken as port 0 (or, past 65535, as another port).
    QTest::newRow("port not a number")  << "10.0.0.1:abc"       << QStringList{} << "^UDP: Not a port: "
                                        << "\"abc\" is not a port: enter a number from 1 to 65535 after the colon.";
    // Cut down to 16 bits, 70000 would become 4464 (70000 - 65536), a valid port that nobody
    // entered.
    QTest::newRow("port 70000")         << "10.0.0.1:70000"     << QStringList{} << "^UDP: Not a port: "
                                        << "\"70000\" is not a port: enter a number from 1 to 65535 after the colon.";
    QTest::newRow("port 0")             << "10.0.0.1:0"         << QStringList{} << "^UDP: Not a port: "
                                        << "\"0\" is not a port: enter a number from 1 to 65535 after the colon.";
    // An address that is none is refused and said so, not listed as ":14551" or cut short.
    QTest::newRow("number past 255")    << "300.1.1.1:14551"    << QStringList{} << "^UDP: Not an address: "
                                        << "\"300.1.1.1\" is not an IPv4 address.";
    QTest::newRow("letters after")      << "10.0.0.5x"          << QStringList{} << "^UDP: Not an address: "
                                        << "\"10.0.0.5x\" is not an IPv4 address.";
    QTest::newRow("not a name")         << "my host!:5000"      << QStringList{} << "^UDP: Not an address: "
                                        << "\"my host!\" is neither an IPv4 address nor a host name.";
    // Nothing is left before the colon, so the answer asks for input instead of quoting an empty
    // name.
    QTest::newRow("no host")            << ":5000"              << QStringList{} << "^UDP: Not an address: "
                                        << "Enter an address or a host name.";
    // The list holds the resolved address, not the name that was entered.
    QTest::newRow("host name")          << "localhost:5000"     << QStringList{ "127.0.0.1:5000" } << "" << "";
    QTest::newRow("unresolvable")       << "no-such-host.invalid:5000" << QStringList{} << "^UDP: Could not resolve host: "
                                        << "Could not resolve host \"no-such-host.invalid\".";
}

void TestUDPLink::addHost()
{
    QFETCH(QString, host);
    QFETCH(QStringList, hostList);
    QFETCH(QString, warning);
    QFETCH(QString, problem);
    UDPConfiguration config(QStringLiteral("udp"));
    config.setLocalPort(14600);
    QSignalSpy changed(&config, &UDPConfiguration::hostListChanged);
    if (!warning.isEmpty()) {
        // Has to be announced before the call that logs it. Qt Test also fails the row if the
        // announced warning never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    }
    QCOMPARE(config.addHost(host), problem);
    QCOMPARE(config.hostList(), hostList);
    // The length of the expected list doubles as the signal count: one for an accepted host, none
    // for a refused one.
    QCOMPARE(changed.count(), hostList.count());
}

void TestUDPLink::addExistingHostChangesNothing()
{
    UDPConfiguration config(QStringLiteral("udp"));
    config.addHost(QStringLiteral("10.0.0.1:14560"));
    QSignalSpy spy(&config, &UDPConfiguration::hostListChanged);
    // The same target through the overload with a separate port. A duplicate is recognised by
    // address and port, whichever overload brought it, and it must not emit hostListChanged.
    config.addHost(QStringLiteral("10.0.0.1"), 14560);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(config.hostList().count(), 1);
}

void TestUDPLink::removeHost()
{
    UDPConfiguration config(QStringLiteral("udp"));
    config.addHost(QStringLiteral("10.0.0.1:14560"));
    config.addHost(QStringLiteral("10.0.0.2:14561"));
    // Given as plain text, so the message must match exactly, quotes included. An entry is removed
    // by its full "address:port" text; the bare address matches neither entry and leaves both in
    // place.
    QTest::ignoreMessage(QtWarningMsg, "UDP: Could not remove unknown host: \"10.0.0.1\"");
    config.removeHost(QStringLiteral("10.0.0.1"));
    QCOMPARE(config.hostList().count(), 2);
    config.removeHost(config.hostList().first());
    QCOMPARE(config.hostList(), QStringList{ "10.0.0.2:14561" });
    // hostList() and targetHosts() show the same targets in two forms and must shrink together.
    QCOMPARE(config.targetHosts().count(), 1);
}

void TestUDPLink::saveAndLoadTargets()
{
    UDPConfiguration config(QStringLiteral("udp"));
    config.setLocalPort(14700);
    config.addHost(QStringLiteral("10.0.0.1:100"));
    config.addHost(QStringLiteral("10.0.0.2:101"));
    const QString file = _fixture.filePath(QStringLiteral("udp.ini"));
    {
        // The scope destroys the writing QSettings, which flushes the file, before a second object
        // opens it.
        QSettings settings(file, QSettings::IniFormat);
        config.saveSettings(settings, QStringLiteral("root"));
    }
    QSettings settings(file, QSettings::IniFormat);
    QCOMPARE(settings.value("root/port").toInt(), 14700);
    QCOMPARE(settings.value("root/hostCount").toInt(), 2);
    // Keys count from 0, so host1 and port1 belong to the second of the two targets.
    QCOMPARE(settings.value("root/host1").toString(), QStringLiteral("10.0.0.2"));
    QCOMPARE(settings.value("root/port1").toInt(), 101);

    UDPConfiguration loaded(QStringLiteral("loaded"));
    loaded.addHost(QStringLiteral("10.9.9.9:1"));    // replaced by the load
    loaded.loadSettings(settings, QStringLiteral("root"));
    QCOMPARE(loaded.localPort(), quint16(14700));
    QCOMPARE(loaded.hostList(), config.hostList());
}

void TestUDPLink::defaultsFollowAutoConnectSettings()
{
    {
        // The starting point, before any setting is changed: port 14550, and no target because no
        // target address is set.
        UDPConfiguration config(QStringLiteral("udp"));
        QCOMPARE(config.localPort(), quint16(14550));
        QVERIFY(config.hostList().isEmpty());
    }
    AutoConnectSettings* settings = _toolbox->settingsManager()->autoConnectSettings();
    QVERIFY(settings);
    settings->udpListenPort()->setRawValue(14650);
    settings->udpTargetHostIP()->setRawValue(QStringLiteral("10.1.1.1"));
    settings->udpTargetHostPort()->setRawValue(14651);
    // Built after the settings were changed, and takes up all three values without a setter being
    // called on it. Listen port and target port differ, so a mix-up of the two would show.
    UDPConfiguration config(QStringLiteral("udp"));
    QCOMPARE(config.localPort(), quint16(14650));
    QCOMPARE(config.hostList(), QStringList{ "10.1.1.1:14651" });
    // The settings are kept in the store's "LinkManager" group.
    QCOMPARE(QSettings().value("LinkManager/udpListenPort").toInt(), 14650);
}

void TestUDPLink::damagedPortSettingReadAsDefault_data()
{
    // Written to both the listen port and the target port; `port` is what both must then read as.
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("port");
    QTest::newRow("not a number")   << QVariant(QStringLiteral("abc")) << 14550;
    QTest::newRow("beyond 65535")   << QVariant(70000) << 14550;
    QTest::newRow("zero")           << QVariant(0) << 14550;
    QTest::newRow("a real port")    << QVariant(14650) << 14650;
}

void TestUDPLink::damagedPortSettingReadAsDefault()
{
    QFETCH(QVariant, stored);
    QFETCH(int, port);
    {
        // A damaged store, as a hand edit or a broken disk leaves it.
        QSettings settings;
        // Written straight to the store, not through setRawValue(), so that the bad value is first
        // met when it is read. This must be done before the configuration below is built.
        settings.setValue(QStringLiteral("LinkManager/udpListenPort"), stored);
        settings.setValue(QStringLiteral("LinkManager/udpTargetHostIP"), QStringLiteral("10.1.1.1"));
        settings.setValue(QStringLiteral("LinkManager/udpTargetHostPort"), stored);
    }
    // A warning is due only if the value has to be replaced. "abc" converts to 0, which differs
    // from 14550, so both settings must warn; 14650 equals its expected port, so no warning is
    // announced.
    if (port != stored.toInt()) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("udpListenPort"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("udpTargetHostPort"));
    }
    UDPConfiguration config(QStringLiteral("udp"));
    QCOMPARE(int(config.localPort()), port);
    QCOMPARE(config.hostList(), QStringList{ QStringLiteral("10.1.1.1:%1").arg(port) });
}

void TestUDPLink::peerThatSendsFirstGetsReplies()
{
    UDPLink* link = _connectLink(0);
    QVERIFY(link);
    QTRY_VERIFY(link->isConnected());
    const quint16 port = link->boundPort();
    // Connecting the recorder this late loses nothing, since no peer knows the port yet.
    LinkRecorder recorder(link);

    QUdpSocket peer;
    QVERIFY(peer.bind(QHostAddress(QHostAddress::LocalHost), 0));
    peer.writeDatagram(QByteArray("hello"), QHostAddress::LocalHost, port);
    QTRY_COMPARE(recorder.received.count(), 1);
    QCOMPARE(recorder.receivedFrom.first(), static_cast<LinkInterface*>(link));
    QCOMPARE(recorder.received.first(), QByteArray("hello"));

    // The peer was never configured. The link knows it only by the source address and port of its
    // datagram.
    const QList<UDPCLient> learned = link->learnedTargets();
    QCOMPARE(learned.count(), 1);
    QCOMPARE(learned.first().address, QHostAddress(QStringLiteral("127.0.0.1")));
    QCOMPARE(learned.first().port, peer.localPort());

    link->writeFromAnyThread("reply", 5);
    QCOMPARE(_receive(peer), QByteArray("reply"));
    QTRY_COMPARE(recorder.sent.count(), 1);
    QCOMPARE(recorder.sent.first(), QByteArray("reply"));
}

void TestUDPLink::twoPeersEachGetOneCopy()
{
    UDPLink* link = _connectLink(0);
    QVERIFY(link);
    QTRY_VERIFY(link->isConnected());
    const quint16 port = link->boundPort();

    QUdpSocket first, second;
    QVERIFY(first.bind(QHostAddress(QHostAddress::LocalHost), 0));
    QVERIFY(second.bind(QHostAddress(QHostAddress::LocalHost), 0));
    first.writeDatagram(QByteArray("a"), QHostAddress::LocalHost, port);
    second.writeDatagram(QByteArray("b"), QHostAddress::LocalHost, port);
    first.writeDatagram(QByteArray("c"), QHostAddress::LocalHost, port);    // already known
    QTRY_COMPARE(link->learnedTargets().count(), 2);

    // Two different payloads make an extra copy visible: a peer that was sent "x" twice would read
    // "x" again where "y" is expected.
    link->writeFromAnyThread("x", 1);
    link->writeFromAnyThread("y", 1);
    for (QUdpSocket* peer : { &first, &second }) {
        QCOMPARE(_receive(*peer), QByteArray("x"));
        QCOMPARE(_receive(*peer), QByteArray("y"));
        // Both datagrams have been read, so anything arriving within these 100 ms would be a
        // surplus copy.
        QVERIFY(!peer->waitForReadyRead(100));
    }
}

void TestUDPLink::configuredTargetThatAlsoSendsGetsOneCopy()
{
    // The peers are bound before the link exists, because their system-chosen ports go into the
    // target list.
    QUdpSocket peer;
    QVERIFY(peer.bind(QHostAddress(QHostAddress::LocalHost), 0));
    QUdpSocket configuredOnly;
    QVERIFY(configuredOnly.bind(QHostAddress(QHostAddress::LocalHost), 0));

    UDPLink* link = _connectLink(0, nullptr, { QStringLiteral("127.0.0.1:%1").arg(peer.localPort()),
                                               QStringLiteral("127.0.0.1:%1").arg(configuredOnly.localPort()) });
    QVERIFY(link);
    QTRY_VERIFY(link->isConnected());
    const quint16 port = link->boundPort();
    peer.writeDatagram(QByteArray("hi"), QHostAddress::LocalHost, port);
    // A configured target that sends is learned as well and then stands in both lists. The write
    // has to merge them by address and port, or this peer would get two copies.
    QTRY_COMPARE(link->learnedTargets().count(), 1);

    link->writeFromAnyThread("once", 4);
    QCOMPARE(_receive(peer), QByteArray("once"));
    QVERIFY(!peer.waitForReadyRead(100));
    // This target has never sent anything, so it is reached through the configuration alone.
    QCOMPARE(_receive(configuredOnly), QByteArray("once"));
}

void TestUDPLink::writeWithoutPeersOnlyReportsSent()
{
    UDPLink* link = _connectLink(0);
    QVERIFY(link);
    QTRY_VERIFY(link->isConnected());
    LinkRecorder recorder(link);
    // bytesSent comes even when there is nobody to send to, so the signal is no proof of delivery.
    link->writeFromAnyThread("nobody", 6);
    QTRY_COMPARE(recorder.sent.count(), 1);
    QVERIFY(link->learnedTargets().isEmpty());
}

void TestUDPLink::writesFromAnotherThreadArriveInOrder()
{
    UDPLink* link = _connectLink(0);
    QVERIFY(link);
    QTRY_VERIFY(link->isConnected());
    const quint16 port = link->boundPort();
    QUdpSocket peer;
    QVERIFY(peer.bind(QHostAddress(QHostAddress::LocalHost), 0));
    peer.writeDatagram(QByteArray("hi"), QHostAddress::LocalHost, port);
    QTRY_COMPARE(link->learnedTargets().count(), 1);

    constexpr int kCount = 200;
    std::thread writer([link]() {
        for (int i = 0; i < kCount; i++) {
            // The packet is gone at the end of each turn, while the sending happens on the link's
            // thread. writeFromAnyThread() must therefore be done with the pointer when it
            // returns.
            const QByteArray packet = QByteArray::number(i);
            link->writeFromAnyThread(packet.constData(), packet.size());
        }
    });
    // Reads while the writer is still running, which keeps the peer's receive buffer drained. The
    // numbers show both loss and disorder: without packet 7, turn 7 would read "8".
    for (int i = 0; i < kCount; i++) {
        QCOMPARE(_receive(peer), QByteArray::number(i));
    }
    writer.join();
}

void TestUDPLink::systemChosenPortIsTheLinksOwn()
{
    UDPLink* link = _connectLink(0);
    QVERIFY(link);
    QTRY_VERIFY(link->isConnected());
    const quint16 port = link->boundPort();
    // The configured port is 0, so a nonzero value shows that boundPort() reports the socket's
    // real port.
    QVERIFY(port != 0);
    // Another program asking to share that port is refused: the port belongs to this link.
    QUdpSocket sharer;
    QVERIFY(!sharer.bind(QHostAddress::AnyIPv4, port, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));

    link->disconnect();
    // Compared at once, without polling: the port must already read 0 when disconnect() returns.
    QCOMPARE(link->boundPort(), quint16(0));
}

void TestUDPLink::bindFailureReported()
{
    // An exclusive bind on the port makes the link's bind fail.
    QUdpSocket holder;
    QVERIFY(holder.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::DontShareAddress));
    SharedLinkConfigurationPtr config;
    std::unique_ptr<LinkRecorder> recorder;
    // The recorder is built inside _connectLink() because the bind can fail on the link's thread
    // before that call returns. One connected afterwards could miss the error. The link itself is
    // not null, as creating it succeeds even though its bind fails.
    UDPLink* link = _connectLink(holder.localPort(), &config, {}, &recorder);
    QVERIFY(link);
    QVERIFY(recorder);
    // Waits for either outcome, since the platform decides whether the second bind is refused.
    QTRY_VERIFY(recorder->errors.count() == 1 || link->isConnected());
    if (link->isConnected()) {
        QSKIP("The platform lets a second socket share the port");
    }
    QVERIFY2(recorder->errors.first().startsWith(QStringLiteral("UDP Link Error: Error binding UDP port: ")), qPrintable(recorder->errors.first()));
    QVERIFY(!link->isConnected());
}

void TestUDPLink::portTakenByAnotherProgramToldOnce()
{
    // A port that nobody else listens on: nothing to tell.
    quint16 freePort = 0;
    {
        // The exclusive bind finds a port without other users, and the end of the scope releases
        // it for the link.
        QUdpSocket finder;
        QVERIFY(finder.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::DontShareAddress));
        freePort = finder.localPort();
    }
    {
        SharedLinkConfigurationPtr config;
        std::unique_ptr<LinkRecorder> recorder;
        UDPLink* link = _connectLink(freePort, &config, {}, &recorder);
        QVERIFY(link && recorder);
        QTRY_VERIFY(link->isConnected());
        // The absence of a message cannot be polled for, so late signals get 200 ms to arrive
        // before the list is checked.
        QTest::qWait(200);
        QVERIFY2(recorder->errors.isEmpty(), qPrintable(recorder->errors.join(QLatin1Char('\n'))));
        link->disconnect();
    }

    // Another program shares a port: the link still binds it, shared, and says so once.
    QUdpSocket other;
    // This socket has to allow sharing, or the link's bind could fail as in bindFailureReported().
    QVERIFY(other.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));
    const quint16 port = other.localPort();
    SharedLinkConfigurationPtr config;
    std::unique_ptr<LinkRecorder> recorder;
    UDPLink* link = _connectLink(port, &config, {}, &recorder);
    QVERIFY(link && recorder);
    QTRY_VERIFY(link->isConnected());
    QTRY_COMPARE(recorder->errors.count(), 1);
    QVERIFY2(recorder->errors.first().contains(QStringLiteral("UDP port %1 is already in use by another program").arg(port)),
             qPrintable(recorder->errors.first()));
    // The notice does not send the link to another port: it stays on the one it was given.
    QCOMPARE(link->boundPort(), port);

    // Connected again on the same port: not told a second time.
    link->disconnect();
    // The first link must have let go of the port before the second one asks for it.
    QTRY_VERIFY(!link->isConnected());
    SharedLinkConfigurationPtr secondConfig;
    std::unique_ptr<LinkRecorder> secondRecorder;
    UDPLink* again = _connectLink(port, &secondConfig, {}, &secondRecorder);
    QVERIFY(again && secondRecorder);
    QTRY_VERIFY(again->isConnected());
    QTest::qWait(200);
    // This is a new link with a new configuration and recorder, and `other` still holds the port.
    // What keeps it silent must therefore be remembered beyond the life of a single link.
    QVERIFY2(secondRecorder->errors.isEmpty(), qPrintable(secondRecorder->errors.join(QLatin1Char('\n'))));
    again->disconnect();
}

void TestUDPLink::learnedPeersAreBounded()
{
    QUdpSocket configured;
    QVERIFY(configured.bind(QHostAddress(QHostAddress::LocalHost), 0));
    UDPLink* link = _connectLink(0, nullptr, { QStringLiteral("127.0.0.1:%1").arg(configured.localPort()) });
    QVERIFY(link);
    QTRY_VERIFY(link->isConnected());
    const quint16 port = link->boundPort();
    LinkRecorder recorder(link);

    // One datagram from each of more senders than the link keeps.
    constexpr int kExtra = 20;
    // All senders stay open to the end, so the system cannot give one port to two of them.
    // Pointers are stored because a QUdpSocket cannot be moved when the vector grows.
    std::vector<std::unique_ptr<QUdpSocket>> senders;
    for (int i = 0; i < UDPLink::maxLearnedTargets + kExtra; i++) {
        senders.emplace_back(new QUdpSocket);
        QVERIFY(senders.back()->bind(QHostAddress(QHostAddress::LocalHost), 0));
        senders.back()->writeDatagram(QByteArray::number(i), QHostAddress::LocalHost, port);
        // Pauses after every 32nd datagram until the link has caught up: at i = 31 it must have
        // learned 32 peers. Once the limit is reached, the count can rise no further and the
        // expected number stops at maxLearnedTargets.
        if (i % 32 == 31) {
            // Keep the link's receive buffer from overflowing.
            QTRY_VERIFY(link->learnedTargets().count() >= qMin(i + 1, int(UDPLink::maxLearnedTargets)));
        }
    }
    // The count already stands at its limit before the final senders are handled, so it cannot
    // tell when the link is done. The newest peer is kept last, and its port can.
    QTRY_COMPARE(link->learnedTargets().last().port, senders.back()->localPort());

    const QList<UDPCLient> learned = link->learnedTargets();
    QCOMPARE(learned.count(), int(UDPLink::maxLearnedTargets));
    // The senders heard from longest ago made room.
    QCOMPARE(learned.first().port, senders[kExtra]->localPort());

    link->writeFromAnyThread("all", 3);
    // Configured targets take no place among the learned ones and are not pushed out by them.
    QCOMPARE(_receive(configured), QByteArray("all"));
    QCOMPARE(_receive(*senders.back()), QByteArray("all"));
    QVERIFY(!senders.front()->waitForReadyRead(100));
}

void TestUDPLink::silentPeersExpireConfiguredHostsStay()
{
    // The manual clock is put in place before the link exists, so that the link's times come from
    // it from the start.
    ManualProtocolTimeSource clock(1700000000000);
    ProtocolTimeSource::setInstance(&clock);
    // Runs on every way out, including the early return of a failed check. It is declared after
    // the clock, so the time source is reset before the clock is destroyed.
    auto restore = qScopeGuard([]() { ProtocolTimeSource::setInstance(nullptr); });

    QUdpSocket configured, silent, talking;
    for (QUdpSocket* socket : { &configured, &silent, &talking }) {
        QVERIFY(socket->bind(QHostAddress(QHostAddress::LocalHost), 0));
    }
    UDPLink* link = _connectLink(0, nullptr, { QStringLiteral("127.0.0.1:%1").arg(configured.localPort()) });
    QVERIFY(link);
    QTRY_VERIFY(link->isConnected());
    const quint16 port = link->boundPort();

    silent.writeDatagram(QByteArray("once"), QHostAddress::LocalHost, port);
    QTRY_COMPARE(link->learnedTargets().count(), 1);

    // Still heard within the expiry time: kept.
    clock.advance(UDPLink::learnedTargetExpiryMs - 1000);
    talking.writeDatagram(QByteArray("one"), QHostAddress::LocalHost, port);
    QTRY_COMPARE(link->learnedTargets().count(), 2);

    // Now the silent peer is at learnedTargetExpiryMs + 1000 and has to go, while the talking one
    // was heard 2 seconds ago. Nothing has been written yet, so peers also expire without a write.
    clock.advance(2000);
    talking.writeDatagram(QByteArray("two"), QHostAddress::LocalHost, port);
    QTRY_COMPARE(link->learnedTargets().count(), 1);
    QCOMPARE(link->learnedTargets().first().port, talking.localPort());

    link->writeFromAnyThread("later", 5);
    QCOMPARE(_receive(talking), QByteArray("later"));
    // The configured host has never sent anything, and more than the expiry time has passed, yet
    // it still gets the data.
    QCOMPARE(_receive(configured), QByteArray("later"));
    QVERIFY(!silent.waitForReadyRead(100));
}

void TestUDPLink::wallClockJumpLeavesPeerSilenceAlone_data()
{
    // How far the wall clock is moved, while silentMs is the time that really passes afterwards.
    QTest::addColumn<qint64>("wallJumpMs");
    QTest::addColumn<qint64>("silentMs");
    QTest::addColumn<bool>("kept");

    const qint64 day = 24LL * 3600 * 1000;
    // Measured by the wall clock, this peer would seem silent for a day and 2 seconds and be
    // dropped, given an expiry time below a day.
    QTest::newRow("ahead a day, peer heard just now") << day << qint64(2000) << true;
    QTest::newRow("back a day, peer heard just now") << -day << qint64(2000) << true;
    // The opposite trap: by the wall clock the last datagram would lie in the future, and the peer
    // would be kept although it has been silent too long.
    QTest::newRow("back a day, peer silent too long") << -day << UDPLink::learnedTargetExpiryMs + 2000 << false;
    QTest::newRow("ahead a day, peer silent too long") << day << UDPLink::learnedTargetExpiryMs + 2000 << false;
}

void TestUDPLink::wallClockJumpLeavesPeerSilenceAlone()
{
    QFETCH(qint64, wallJumpMs);
    QFETCH(qint64, silentMs);
    QFETCH(bool, kept);

    ManualProtocolTimeSource clock(1700000000000);
    ProtocolTimeSource::setInstance(&clock);
    auto restore = qScopeGuard([]() { ProtocolTimeSource::setInstance(nullptr); });

    QUdpSocket peer;
    QVERIFY(peer.bind(QHostAddress(QHostAddress::LocalHost), 0));
    UDPLink* link = _connectLink(0);
    QVERIFY(link);
    QTRY_VERIFY(link->isConnected());
    peer.writeDatagram(QByteArray("hello"), QHostAddress::LocalHost, link->boundPort());
    QTRY_COMPARE(link->learnedTargets().count(), 1);

    // The wall clock is set (by the user, or a time service); only the steady clock measures
    // how long the peer has been silent.
    clock.setMSecsSinceEpoch(clock.currentMSecsSinceEpoch() + wallJumpMs);
    clock.advance(silentMs);
    link->writeFromAnyThread("after", 5);
    // The write (on the link's thread) is what looks for silent peers.
    QTRY_COMPARE_WITH_TIMEOUT(link->learnedTargets().count(), kept ? 1 : 0, 30000);
    if (kept) {
        QCOMPARE(_receive(peer), QByteArray("after"));
    } else {
        // The peer is dropped before the data goes out, so the very write that finds it silent no
        // longer reaches it.
        QVERIFY(!peer.waitForReadyRead(100));
    }
}

// Needs only a QCoreApplication, whose event loop serves the sockets and queued signals. The moc
// file is included below because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestUDPLink)
#include "tst_UDPLink.moc"
