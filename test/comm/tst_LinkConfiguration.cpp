#include <QtTest>

#include "AutoConnectIsolation.h"
#include "LinkManager.h"
#include "LogReplayLinkConfiguration.h"
#include "TCPLink.h"
#include "UDPLink.h"
#include "VyrToolbox.h"

namespace {

// A configuration of a kind the system does not know.
class UnknownConfiguration : public LinkConfiguration
{
public:
    UnknownConfiguration() : LinkConfiguration(QStringLiteral("unknown")) {}
    LinkType type() const override { return TypeLast; }
    void loadSettings(QSettings&, const QString&) override {}
    void saveSettings(QSettings&, const QString&) override {}
    QString settingsURL() override { return QString(); }
    QString settingsTitle() override { return QString(); }
};

} // namespace

class TestLinkConfiguration : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void writersNotifyEveryTime();
    void copyFromEmitsNothing();
    void duplicateCopiesEveryKind();
    void duplicateOfUnknownKindIsNull();
    void duplicateSharesLiveLinkWeakly();
    void linkDisconnectedForgetsLink();
    void destroyedLinkReadsNull();

private:
    QTemporaryDir   _settingsDir;
};

void TestLinkConfiguration::initTestCase()
{
    QVERIFY(_settingsDir.isValid());
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _settingsDir.path());
    AutoConnectIsolation::switchOff();
}

void TestLinkConfiguration::writersNotifyEveryTime()
{
    TCPConfiguration config(QStringLiteral("a"));
    QSignalSpy nameSpy(&config, &LinkConfiguration::nameChanged);
    QSignalSpy autoSpy(&config, &LinkConfiguration::autoConnectChanged);
    QSignalSpy dynamicSpy(&config, &LinkConfiguration::dynamicChanged);
    QSignalSpy latencySpy(&config, &LinkConfiguration::highLatencyChanged);
    config.setName(QStringLiteral("b"));
    config.setName(QStringLiteral("b"));
    config.setAutoConnect(false);
    config.setDynamic(false);
    config.setHighLatency(false);
    QCOMPARE(nameSpy.count(), 2);
    QCOMPARE(nameSpy.at(1).at(0).toString(), QStringLiteral("b"));
    QCOMPARE(autoSpy.count(), 1);
    QCOMPARE(dynamicSpy.count(), 1);
    QCOMPARE(latencySpy.count(), 1);
    QCOMPARE(config.property("linkType").toInt(), int(LinkConfiguration::TypeTcp));
    QCOMPARE(LinkConfiguration::settingsRoot(), QStringLiteral("LinkConfigurations"));
}

void TestLinkConfiguration::copyFromEmitsNothing()
{
    TCPConfiguration source(QStringLiteral("source"));
    source.setAutoConnect(true);
    source.setDynamic(true);
    source.setHighLatency(true);
    source.setPort(1234);

    TCPConfiguration target(QStringLiteral("target"));
    QSignalSpy nameSpy(&target, &LinkConfiguration::nameChanged);
    QSignalSpy autoSpy(&target, &LinkConfiguration::autoConnectChanged);
    QSignalSpy dynamicSpy(&target, &LinkConfiguration::dynamicChanged);
    QSignalSpy latencySpy(&target, &LinkConfiguration::highLatencyChanged);
    target.copyFrom(&source);
    QCOMPARE(target.name(), QStringLiteral("source"));
    QVERIFY(target.isAutoConnect() && target.isDynamic() && target.isHighLatency());
    QCOMPARE(target.port(), quint16(1234));
    QCOMPARE(nameSpy.count() + autoSpy.count() + dynamicSpy.count() + latencySpy.count(), 0);
}

void TestLinkConfiguration::duplicateCopiesEveryKind()
{
    UDPConfiguration udp(QStringLiteral("udp"));
    udp.setLocalPort(14600);
    udp.addHost(QStringLiteral("127.0.0.1:15000"));
    udp.setHighLatency(true);
    std::unique_ptr<LinkConfiguration> udpCopy(LinkConfiguration::duplicateSettings(&udp));
    auto* udpDup = qobject_cast<UDPConfiguration*>(udpCopy.get());
    QVERIFY(udpDup);
    QCOMPARE(udpDup->name(), QStringLiteral("udp"));
    QVERIFY(udpDup->isHighLatency());
    QCOMPARE(udpDup->localPort(), quint16(14600));
    QCOMPARE(udpDup->hostList(), QStringList{ QStringLiteral("127.0.0.1:15000") });
    QVERIFY(!udpDup->parent());

    TCPConfiguration tcp(QStringLiteral("tcp"));
    tcp.setHost(QStringLiteral("10.1.2.3"));
    tcp.setPort(5761);
    std::unique_ptr<LinkConfiguration> tcpCopy(LinkConfiguration::duplicateSettings(&tcp));
    auto* tcpDup = qobject_cast<TCPConfiguration*>(tcpCopy.get());
    QVERIFY(tcpDup);
    QCOMPARE(tcpDup->host(), QStringLiteral("10.1.2.3"));
    QCOMPARE(tcpDup->port(), quint16(5761));

    LogReplayLinkConfiguration log(QStringLiteral("log"));
    QSignalSpy fileSpy(&log, &LogReplayLinkConfiguration::fileNameChanged);
    log.setFileName(QStringLiteral("/tmp/a.tlog"));
    log.setFileName(QStringLiteral("/tmp/a.tlog"));
    QCOMPARE(fileSpy.count(), 2);
    std::unique_ptr<LinkConfiguration> logCopy(LinkConfiguration::duplicateSettings(&log));
    auto* logDup = qobject_cast<LogReplayLinkConfiguration*>(logCopy.get());
    QVERIFY(logDup);
    QCOMPARE(logDup->fileName(), QStringLiteral("/tmp/a.tlog"));
    QCOMPARE(logDup->settingsURL(), QStringLiteral("LogReplaySettings.qml"));
}

void TestLinkConfiguration::duplicateOfUnknownKindIsNull()
{
    UnknownConfiguration unknown;
    QVERIFY(!LinkConfiguration::duplicateSettings(&unknown));
}

void TestLinkConfiguration::duplicateSharesLiveLinkWeakly()
{
    VyrToolbox toolbox(nullptr);
    toolbox.setChildToolboxes();
    LinkManager* manager = toolbox.linkManager();

    auto* udp = new UDPConfiguration(QStringLiteral("udp"));
    udp->setLocalPort(0);
    SharedLinkConfigurationPtr config = manager->addConfiguration(udp);
    QVERIFY(manager->createConnectedLink(config));
    LinkInterface* link = config->link();
    QVERIFY(link);

    LinkConfiguration* copy = manager->startConfigurationEditing(config.get());
    QVERIFY(copy);
    QCOMPARE(copy->link(), link);
    manager->cancelConfigurationEditing(copy);
    QCOMPARE(config->link(), link);
    QCOMPARE(manager->links().count(), 1);
    QCOMPARE(manager->links().first().get(), link);
    manager->disconnectAll();
}

void TestLinkConfiguration::linkDisconnectedForgetsLink()
{
    VyrToolbox toolbox(nullptr);
    toolbox.setChildToolboxes();
    LinkManager* manager = toolbox.linkManager();

    auto* udp = new UDPConfiguration(QStringLiteral("udp"));
    udp->setLocalPort(0);
    SharedLinkConfigurationPtr config = manager->addConfiguration(udp);
    QSignalSpy linkSpy(config.get(), &LinkConfiguration::linkChanged);
    QVERIFY(manager->createConnectedLink(config));
    QCOMPARE(linkSpy.count(), 1);
    QTRY_VERIFY(config->link()->isConnected());
    config->link()->disconnect();
    QCOMPARE(linkSpy.count(), 2);
    QVERIFY(!config->link());
    QVERIFY(manager->links().isEmpty());
}

void TestLinkConfiguration::destroyedLinkReadsNull()
{
    TCPConfiguration config(QStringLiteral("tcp"));
    {
        VyrToolbox toolbox(nullptr);
        toolbox.setChildToolboxes();
        auto* udp = new UDPConfiguration(QStringLiteral("udp"));
        udp->setLocalPort(0);
        SharedLinkConfigurationPtr shared = toolbox.linkManager()->addConfiguration(udp);
        QVERIFY(toolbox.linkManager()->createConnectedLink(shared));
        config.setLink(toolbox.linkManager()->links().first());
        QVERIFY(config.link());
    }
    // The manager and its links are gone without the link having emitted disconnected to us.
    QVERIFY(!config.link());
}

QTEST_GUILESS_MAIN(TestLinkConfiguration)
#include "tst_LinkConfiguration.moc"
