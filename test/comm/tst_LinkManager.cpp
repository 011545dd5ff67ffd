/*
 * Drives a LinkManager through real UDP and TCP sockets and a settings store: how links get
 * MAVLink channels and give them back, how configurations are added, edited and removed, and how
 * the list is saved and loaded. init() takes a toolbox and manager from the fixture and cleanup()
 * destroys them, so channel numbers and list counts start over for each test and can be written as
 * plain numbers. _addUdp() and _addTcp() put a configuration in the manager's list, and
 * createConnectedLink() turns it into a link. Expected warnings are announced with
 * QTest::ignoreMessage() before the call that prints them; an announced warning that stays out
 * fails the test. The load tests write the LinkConfigurations keys by hand, then let the manager
 * read them.
 */
#include <QtTest>

#include <QTcpServer>
#include <QUdpSocket>

#include "LinkManager.h"
#include "ToolboxTestFixture.h"
#include "LogReplayLinkConfiguration.h"
#include "MAVLinkLib.h"
#include "MultiVehicleManager.h"
#include "TCPLink.h"
#include "UDPLink.h"
#include "VyrToolbox.h"

namespace {

// A link without a transport, to reach the channel operations directly.
class ChannelOnlyLink : public LinkInterface
{
public:
    explicit ChannelOnlyLink(const SharedLinkConfigurationPtr& config) : LinkInterface(config) {}
    // Only reports the disconnect, as there is no transport to close. The channel is not given
    // back here; a test does that with release().
    void disconnect() override { emit disconnected(); }
    bool isConnected() const override { return false; }
    // Forwards to the base class, as release() does, so a test can take and free a channel in
    // whatever order it likes without connecting.
    bool allocate() { return _allocateMavlinkChannel(); }
    void release() { _freeMavlinkChannel(); }

private:
    void _writeBytes(const QByteArray) override {}
    // Claims success without taking a channel, which leaves allocate() as the one place in this
    // class where that happens.
    bool _connect() override { return true; }
};

} // namespace

class TestLinkManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void channelsOneToFifteenThenRefused();
    void freedChannelIsReused();
    void newChannelStartsIdleWithMavlink1();
    void allocateTwiceKeepsChannel();
    void failedConnectsFreeTheirChannel();
    void connectTwiceGivesTwoLinks();
    void disconnectAllDisconnectsEveryLink();
    void removeConfigurationDisconnectsLink();
    void vehicleReferences();
    void editingInvokables();
    void editingNullArguments();
    void linkTypeStringsStable();
    void shutdownWaitsForVehicles();
    void connectionHoldsCounted();
    void startLogReplayKeepsConfiguration();

    void saveSkipsDynamic();
    void saveAndLoadRoundTrip();
    void removingLastLeavesCountZero();
    void loadSkipsDamagedEntries();
    void loadToleratesMissingKeys();
    void loadReadsOnlyStoredEntries();
    void loadReplacesBadPorts_data();
    void loadReplacesBadPorts();

private:
    SharedLinkConfigurationPtr _addUdp(const QString& name);
    SharedLinkConfigurationPtr _addTcp(const QString& name, quint16 port);
    // Opens a new QSettings on each call. Instances for the same organization and application
    // share their values within a process, so what the manager wrote is visible here without a
    // sync. Returning it by value relies on C++17 building it in place, since a QSettings cannot
    // be copied.
    QSettings _store() { return QSettings(); }
    static quint16 _closedTcpPort();

    ToolboxTestFixture _fixture;
    // Both pointers are borrowed from _fixture and are valid only until it destroys or rebuilds
    // its toolbox.
    VyrToolbox*     _toolbox = nullptr;
    LinkManager*    _manager = nullptr;
};

void TestLinkManager::initTestCase()
{
    ToolboxTestFixture::initTestProcess(QStringLiteral("tst_LinkManager"), false);
}

void TestLinkManager::init()
{
    // A failed check in init() makes Qt Test skip the test function, so no test body runs with a
    // null manager.
    QVERIFY(_fixture.create());
    _toolbox = _fixture.toolbox();
    _manager = _fixture.linkManager();
}

void TestLinkManager::cleanup()
{
    _fixture.destroy();
    // The fixture has just destroyed what these pointed to; null keeps a stale manager from being
    // used by accident.
    _toolbox = nullptr;
    _manager = nullptr;
}

// Hands the raw pointer over to the manager and returns the shared pointer the manager gives back.
// The configuration is then listed but has no link until a test calls createConnectedLink().
SharedLinkConfigurationPtr TestLinkManager::_addUdp(const QString& name)
{
    auto* config = new UDPConfiguration(name);
    // The system picks a free port for each link, so fifteen of them can be open side by side and
    // a port taken by another process does no harm.
    config->setLocalPort(0);    // an ephemeral port
    return _manager->addConfiguration(config);
}

SharedLinkConfigurationPtr TestLinkManager::_addTcp(const QString& name, quint16 port)
{
    auto* config = new TCPConfiguration(name);
    config->setHost(QStringLiteral("127.0.0.1"));
    config->setPort(port);
    return _manager->addConfiguration(config);
}

// Listens just long enough to learn a port number from the system. The number is read before the
// server's destructor closes the socket, so a later connect is refused at once, as long as no
// other process takes the port in between.
quint16 TestLinkManager::_closedTcpPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();     // closed again when the server goes
}

// Takes every channel a link can have and then asks for one more. The numbers run from 1 to 15,
// handed out in rising order.
void TestLinkManager::channelsOneToFifteenThenRefused()
{
    QList<SharedLinkConfigurationPtr> configs;
    for (int i = 1; i <= 15; i++) {
        SharedLinkConfigurationPtr config = _addUdp(QStringLiteral("udp%1").arg(i));
        QVERIFY(_manager->createConnectedLink(config));
        // The loop counter is also the expected channel: the first link gets 1, the fifteenth gets
        // 15.
        QCOMPARE(int(config->link()->mavlinkChannel()), i);
        configs.append(config);
    }
    SharedLinkConfigurationPtr sixteenth = _addUdp(QStringLiteral("udp16"));
    // One refused connect is expected to print three warnings, so each has to be announced.
    QTest::ignoreMessage(QtWarningMsg, "allocateMavlinkChannel: all channels reserved!");
    QTest::ignoreMessage(QtWarningMsg, "_allocateMavlinkChannel failed");
    QTest::ignoreMessage(QtWarningMsg, "Link failed to setup mavlink channels");
    QVERIFY(!_manager->createConnectedLink(sixteenth));
    // A refused link must leave no trace: its configuration points to no link, and the manager's
    // list stays at 15 instead of 16.
    QVERIFY(!sixteenth->link());
    QCOMPARE(_manager->links().count(), 15);
}

// Allocation takes the lowest free number. With 1 to 4 in use and 3 given back, the next link gets
// 3; the one after it finds 1 to 4 taken again and gets 5.
void TestLinkManager::freedChannelIsReused()
{
    QList<SharedLinkConfigurationPtr> configs;
    for (int i = 1; i <= 4; i++) {
        configs.append(_addUdp(QStringLiteral("udp%1").arg(i)));
        QVERIFY(_manager->createConnectedLink(configs.last()));
    }
    // A raw pointer that does not keep the link alive, so it is not used again after the
    // disconnect() below.
    LinkInterface* third = configs[2]->link();
    QCOMPARE(int(third->mavlinkChannel()), 3);
    third->disconnect();
    // Checked without waiting: the manager has dropped the link by the time disconnect() returns.
    QCOMPARE(_manager->links().count(), 3);

    SharedLinkConfigurationPtr next = _addUdp(QStringLiteral("next"));
    QVERIFY(_manager->createConnectedLink(next));
    QCOMPARE(int(next->link()->mavlinkChannel()), 3);
    SharedLinkConfigurationPtr after = _addUdp(QStringLiteral("after"));
    QVERIFY(_manager->createConnectedLink(after));
    QCOMPARE(int(after->link()->mavlinkChannel()), 5);
}

void TestLinkManager::newChannelStartsIdleWithMavlink1()
{
    // Whatever the previous user of channel 1 left behind.
    mavlink_status_t* status = mavlink_get_channel_status(1);
    // Leaves the parser in the middle of a frame. If allocation did not reset it, the first bytes
    // of a new link would be read as the rest of a frame that nobody is sending any more.
    status->parse_state = MAVLINK_PARSE_STATE_GOT_LENGTH;
    // Clearing this flag sets the channel to send MAVLink 2, so finding it set again below proves
    // that allocation sets it.
    status->flags &= static_cast<uint8_t>(~MAVLINK_STATUS_FLAG_OUT_MAVLINK1);

    QCOMPARE(int(_manager->allocateMavlinkChannel()), 1);
    // The pointer fetched before the allocation is still the right one, because the channel's
    // status is reset in place.
    QCOMPARE(int(status->parse_state), int(MAVLINK_PARSE_STATE_IDLE));
    QVERIFY(status->flags & MAVLINK_STATUS_FLAG_OUT_MAVLINK1);
    // No link owns this channel, so the test has to give it back itself.
    _manager->freeMavlinkChannel(1);
}

// A second allocation on one link succeeds with a warning and keeps the number. Were it to take
// channel 2 instead, number 1 would be overwritten in the link and nobody could free it.
void TestLinkManager::allocateTwiceKeepsChannel()
{
    SharedLinkConfigurationPtr config = _addUdp(QStringLiteral("udp"));
    ChannelOnlyLink link(config);
    QVERIFY(link.allocate());
    QCOMPARE(int(link.mavlinkChannel()), 1);
    // A plain string has to match the whole message, including the two blanks before the number.
    QTest::ignoreMessage(QtWarningMsg, "_allocateMavlinkChannel already have  1");
    QVERIFY(link.allocate());
    QCOMPARE(int(link.mavlinkChannel()), 1);
    // Channel 2 is still free.
    QCOMPARE(int(_manager->allocateMavlinkChannel()), 2);
    _manager->freeMavlinkChannel(2);
    // Channel 2 went back just before, so the allocation below tells the cases apart: it gives 1
    // if release() freed the link's channel, and 2 if it did not.
    link.release();
    QCOMPARE(int(_manager->allocateMavlinkChannel()), 1);
    _manager->freeMavlinkChannel(1);
}

// A connect that fails has to give its channel back. Inside the loop the connect fails either way,
// so a kept channel shows for certain only in the last step, which needs a free channel and
// expects number 1.
void TestLinkManager::failedConnectsFreeTheirChannel()
{
    const quint16 closedPort = _closedTcpPort();
    SharedLinkConfigurationPtr config = _addTcp(QStringLiteral("tcp"), closedPort);
    // Counts each time the configuration is given a link or loses it; the failed connects must do
    // both, in pairs.
    QSignalSpy linkSpy(config.get(), &LinkConfiguration::linkChanged);

    // More attempts than there are channels: none may keep one.
    for (int attempt = 0; attempt < 20; attempt++) {
        QVERIFY(!_manager->createConnectedLink(config));
        QVERIFY(_manager->links().isEmpty());
        QVERIFY(!config->link());
    }
    QCOMPARE(linkSpy.count(), 40);   // set, then forgotten, on every attempt

    // The same configuration connects once its server is there, on the first channel.
    QTcpServer server;
    // Listening is enough: the system completes the TCP handshake for a listening socket, so the
    // connect succeeds although nothing here accepts it. The server has to live until the last
    // check.
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    // The object that failed twenty times is pointed at the new port, which also shows that
    // failures leave nothing in it that blocks a later connect.
    qobject_cast<TCPConfiguration*>(config.get())->setPort(server.serverPort());
    QVERIFY(_manager->createConnectedLink(config));
    QCOMPARE(int(config->link()->mavlinkChannel()), 1);
    QCOMPARE(_manager->links().count(), 1);
}

// One configuration can have several links at a time, but its link() gives only the newest. The
// first link, on channel 1, is then reachable only through the manager's list.
void TestLinkManager::connectTwiceGivesTwoLinks()
{
    SharedLinkConfigurationPtr config = _addUdp(QStringLiteral("udp"));
    QVERIFY(_manager->createConnectedLink(config));
    QVERIFY(_manager->createConnectedLink(config));
    // A copy of the shared pointers, which keeps both links alive for the checks below.
    const QList<SharedLinkInterfacePtr> links = _manager->links();
    QCOMPARE(links.count(), 2);
    QCOMPARE(int(links[0]->mavlinkChannel()), 1);
    QCOMPARE(int(links[1]->mavlinkChannel()), 2);
    QCOMPARE(links[0]->linkConfiguration(), config);
    QCOMPARE(links[1]->linkConfiguration(), config);
    QCOMPARE(config->link(), links[1].get());
}

void TestLinkManager::disconnectAllDisconnectsEveryLink()
{
    QList<SharedLinkConfigurationPtr> configs;
    for (int i = 0; i < 3; i++) {
        configs.append(_addUdp(QStringLiteral("udp%1").arg(i)));
        QVERIFY(_manager->createConnectedLink(configs.last()));
    }
    QList<QSharedPointer<QSignalSpy>> spies;
    for (const SharedLinkInterfacePtr& link : _manager->links()) {
        // A UDP link may report itself connected only some time after createConnectedLink()
        // returned, so this runs the event loop and polls instead of checking once.
        QTRY_VERIFY(link->isConnected());
        // QSignalSpy cannot be copied, so the list holds shared pointers to the spies. A spy keeps
        // its count after the link it watched is gone.
        spies.append(QSharedPointer<QSignalSpy>::create(link.get(), &LinkInterface::disconnected));
    }
    _manager->disconnectAll();
    QVERIFY(_manager->links().isEmpty());
    for (const auto& spy : spies) {
        // Exactly once: a link that reported its end twice would make listeners clean up twice.
        QCOMPARE(spy->count(), 1);
    }
    // The configurations outlive their links; disconnecting only makes them forget the link.
    for (const SharedLinkConfigurationPtr& config : configs) {
        QVERIFY(!config->link());
    }
    // Every channel is free again.
    QCOMPARE(int(_manager->allocateMavlinkChannel()), 1);
    _manager->freeMavlinkChannel(1);
}

void TestLinkManager::removeConfigurationDisconnectsLink()
{
    SharedLinkConfigurationPtr config = _addUdp(QStringLiteral("udp"));
    QVERIFY(_manager->createConnectedLink(config));
    QTRY_VERIFY(config->link()->isConnected());
    // Taken before the test gives up its own reference. The manager still holds one, so the raw
    // pointer stays valid for the call below.
    LinkConfiguration* raw = config.get();
    // Turns null when the object is deleted, which lets the test see the deletion without touching
    // freed memory.
    QPointer<QObject> guard(raw);
    config.reset();
    _manager->removeConfiguration(raw);
    QVERIFY(_manager->links().isEmpty());
    // The manager offers its configurations as an object model and as a list of shared pointers;
    // both have to shrink together.
    QCOMPARE(_manager->linkConfigurations()->count(), 0);
    QVERIFY(_manager->configurations().isEmpty());
    // The link held the last reference; it lets go once the event loop ran.
    QTRY_VERIFY(guard.isNull());
}

// A link stays up while vehicles refer to it and disconnects when the last one lets go. The count
// goes 1, 2, 1 and 0 here: at 1 the link is still listed, at 0 it is gone.
void TestLinkManager::vehicleReferences()
{
    SharedLinkConfigurationPtr config = _addUdp(QStringLiteral("udp"));
    QVERIFY(_manager->createConnectedLink(config));
    // Holding a shared pointer keeps the link object alive after the manager has dropped it, so
    // its state can still be asked for below.
    SharedLinkInterfacePtr link = _manager->links().first();
    QTRY_VERIFY(link->isConnected());
    link->addVehicleReference();
    link->addVehicleReference();
    link->removeVehicleReference();
    QCOMPARE(_manager->links().count(), 1);
    link->removeVehicleReference();
    QVERIFY(_manager->links().isEmpty());
    QVERIFY(!link->isConnected());
    QTest::ignoreMessage(QtWarningMsg, "removeVehicleReference called with no vehicle references");
    // One removal too many: the count is already at zero, so the call only warns.
    link->removeVehicleReference();
    QTest::ignoreMessage(QtWarningMsg, "mavlinkChannel isSet() == false");
    // Without a channel the link answers 255 and warns, rather than still naming the channel it
    // gave back, which another link may hold by now.
    QCOMPARE(int(link->mavlinkChannel()), 255);
    QCOMPARE(link->property("isMockLink").toBool(), false);
}

// Walks through creating, editing and cancelling as a settings form would. A new object belongs to
// the caller until endCreateConfiguration() puts it in the list, cancelConfigurationEditing()
// deletes it or the caller does.
void TestLinkManager::editingInvokables()
{
    LinkConfiguration* created = _manager->createConfiguration(LinkConfiguration::TypeTcp, QStringLiteral("new"));
    QVERIFY(qobject_cast<TCPConfiguration*>(created));
    QVERIFY(!created->parent());
    QCOMPARE(_manager->linkConfigurations()->count(), 0);
    QVERIFY(_manager->endCreateConfiguration(created));
    QCOMPARE(_manager->linkConfigurations()->count(), 1);
    // The list holds the very object that was created, not a copy, so the pointer stays good for
    // the steps that follow.
    QCOMPARE(_manager->configurations().first().get(), created);
    // Ending the creation also saves the list; the test never asks for that separately.
    QCOMPARE(_store().value("LinkConfigurations/count").toInt(), 1);

    // Edits go to a copy, so the listed configuration keeps its values until the editing is ended.
    LinkConfiguration* copy = _manager->startConfigurationEditing(created);
    QVERIFY(copy && copy != created);
    copy->setName(QStringLiteral("renamed"));
    qobject_cast<TCPConfiguration*>(copy)->setPort(6000);
    // Set up after the copy was renamed and attached to the original, so it counts only the change
    // made when the values are written back.
    QSignalSpy nameSpy(created, &LinkConfiguration::nameChanged);
    QPointer<LinkConfiguration> copyGuard(copy);
    // Writes the copy's values into the original, saves the list and deletes the copy before
    // returning. The copy must not be used after this call.
    QVERIFY(_manager->endConfigurationEditing(created, copy));
    QVERIFY(copyGuard.isNull());
    QCOMPARE(nameSpy.count(), 1);
    QCOMPARE(created->name(), QStringLiteral("renamed"));
    QCOMPARE(qobject_cast<TCPConfiguration*>(created)->port(), quint16(6000));
    QCOMPARE(_store().value("LinkConfigurations/Link0/name").toString(), QStringLiteral("renamed"));
    QCOMPARE(_store().value("LinkConfigurations/Link0/port").toInt(), 6000);

    LinkConfiguration* cancelled = _manager->createConfiguration(LinkConfiguration::TypeUdp, QStringLiteral("x"));
    QPointer<LinkConfiguration> cancelledGuard(cancelled);
    _manager->cancelConfigurationEditing(cancelled);
    QVERIFY(cancelledGuard.isNull());
    // Null means there is nothing to delete and has to be accepted.
    _manager->cancelConfigurationEditing(nullptr);

    // TypeLast lies just above the valid types and -1 just below them; both give null instead of
    // an object.
    QVERIFY(!_manager->createConfiguration(LinkConfiguration::TypeLast, QStringLiteral("bad")));
    QVERIFY(!_manager->createConfiguration(-1, QStringLiteral("bad")));
    // This one is neither listed nor cancelled, so the test has to delete it itself.
    std::unique_ptr<LinkConfiguration> log(_manager->createConfiguration(LinkConfiguration::TypeLogReplay, QStringLiteral("log")));
    QVERIFY(qobject_cast<LogReplayLinkConfiguration*>(log.get()));

    // The QML form connects a listed configuration.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    qobject_cast<TCPConfiguration*>(created)->setPort(server.serverPort());
    // The overload for a raw pointer. Its outcome is read from the manager's list and from the
    // configuration's link.
    _manager->createConnectedLink(created);
    QCOMPARE(_manager->links().count(), 1);
    QVERIFY(created->link()->isConnected());
}

void TestLinkManager::editingNullArguments()
{
    std::unique_ptr<LinkConfiguration> copy(new UDPConfiguration(QStringLiteral("copy")));
    QTest::ignoreMessage(QtWarningMsg, "Internal error");
    // With no original to write to, the copy is not deleted either, so the unique_ptr above still
    // owns it. The call returns true all the same; only the warning tells of the null.
    QVERIFY(_manager->endConfigurationEditing(nullptr, copy.get()));
    QCOMPARE(copy->name(), QStringLiteral("copy"));     // left alone
    QTest::ignoreMessage(QtWarningMsg, "Internal error");
    QVERIFY(_manager->endCreateConfiguration(nullptr));
    QTest::ignoreMessage(QtWarningMsg, "Internal error");
    QVERIFY(!_manager->startConfigurationEditing(nullptr));
    QTest::ignoreMessage(QtWarningMsg, "Internal error");
    _manager->removeConfiguration(nullptr);

    // Not listed: warned, and the list is saved anyway.
    QTest::ignoreMessage(QtWarningMsg, "LinkManager::_removeConfiguration called with unknown config");
    _manager->removeConfiguration(copy.get());
    QCOMPARE(_store().value("LinkConfigurations/count").toInt(), 0);

    QTest::ignoreMessage(QtWarningMsg, "LinkManager::sharedLinkInterfaceForLink returning nullptr");
    QVERIFY(!_manager->sharedLinkInterfacePointerForLink(nullptr));
    QVERIFY(!_manager->sharedLinkInterfacePointerForLink(nullptr, true));
    // A device without a link gives -1, which cannot be mistaken for the first baud rate at index
    // 0.
    QCOMPARE(_manager->getConnectedBaudRateIndexForDevice(QStringLiteral("/dev/none")), -1);
}

// The order counts as much as the texts. A configuration's type is stored as a number, and the
// entries written in the load tests use 1 for UDP and 2 for TCP, the same as the positions here.
void TestLinkManager::linkTypeStringsStable()
{
    const QStringList expected{ "Serial", "UDP", "TCP", "Log Replay" };
    QCOMPARE(_manager->linkTypeStrings(), expected);
    // Reads the list again through Qt's property system, by name, as a QML binding does.
    QCOMPARE(_manager->property("linkTypeStrings").toStringList(), expected);
    QCOMPARE(_manager->nmeaBaudRates(), (QStringList{ "115200", "57600", "38400", "19200", "9600", "4800" }));
    QCOMPARE(_manager->serialBaudRates().count(), 15);
    QVERIFY(!_manager->property("isBluetoothAvailable").toBool());
}

void TestLinkManager::shutdownWaitsForVehicles()
{
    // No vehicle: returns at once, every link disconnected.
    SharedLinkConfigurationPtr config = _addUdp(QStringLiteral("udp"));
    QVERIFY(_manager->createConnectedLink(config));
    _manager->shutdown();
    QVERIFY(_manager->links().isEmpty());
    // The suspension outlasts the call, so nothing can open a link again while the program is
    // closing.
    QVERIFY(_manager->connectionsSuspended());
    QCOMPARE(_manager->connectionsSuspendedReason(), QStringLiteral("Shutdown"));

    // Waiting for real vehicles to go is covered with vehicles on loopback links in
    // tst_MultiVehicleManager::linkShutdownDeletesVehicles.
}

void TestLinkManager::connectionHoldsCounted()
{
    // Two holders: connections come back only when both have let go, each release counting once.
    const quint64 first  = LinkManager::newConnectionHolder();
    const quint64 second = LinkManager::newConnectionHolder();
    // Holds are told apart by these numbers alone, so two of them must never be equal.
    QVERIFY(first != 0 && second != 0 && first != second);
    QVERIFY(!_manager->connectionsSuspended());
    _manager->setConnectionsSuspended(QStringLiteral("first"), first);
    _manager->setConnectionsSuspended(QStringLiteral("second"), second);
    _manager->setConnectionsSuspended(QStringLiteral("first again"), first);
    // Three calls, two holders: a repeated call by the same holder renews its hold instead of
    // adding a third.
    QCOMPARE(_manager->connectionHolderCount(), 2);
    _manager->setConnectionsAllowed(first);
    // The second release by the same holder must not count. If it did, two releases would cancel
    // two holds and connections would come back while the second holder still needs them gone.
    _manager->setConnectionsAllowed(first);
    QVERIFY(_manager->connectionsSuspended());
    // With the first holder gone, the reason shown is that of the one remaining.
    QCOMPARE(_manager->connectionsSuspendedReason(), QStringLiteral("second"));
    _manager->setConnectionsAllowed(second);
    QVERIFY(!_manager->connectionsSuspended());
    QCOMPARE(_manager->connectionsSuspendedReason(), QString());

    // The shutdown's hold is nobody's to release.
    _manager->setConnectionsSuspended(QStringLiteral("replay"), first);
    // Shutdown adds a hold of its own next to the first holder's. Releasing the first then takes
    // away only its own, and the reason left is the shutdown's.
    _manager->shutdown();
    _manager->setConnectionsAllowed(first);
    QVERIFY(_manager->connectionsSuspended());
    QCOMPARE(_manager->connectionsSuspendedReason(), QStringLiteral("Shutdown"));
}

// A replay that cannot start returns null and leaves no link behind, yet its configuration stays
// in the list, named after the last part of the path.
void TestLinkManager::startLogReplayKeepsConfiguration()
{
    LogReplayLink* link = _manager->startLogReplay(QStringLiteral("/nonexistent/folder/flight.tlog"));
    QVERIFY(!link);
    QCOMPARE(_manager->linkConfigurations()->count(), 1);
    auto* config = _manager->linkConfigurations()->value<LogReplayLinkConfiguration*>(0);
    QVERIFY(config);
    QCOMPARE(config->name(), QStringLiteral("flight.tlog"));
    QCOMPARE(config->fileName(), QStringLiteral("/nonexistent/folder/flight.tlog"));
    QVERIFY(_manager->links().isEmpty());
    QVERIFY(!config->link());
}

// Adds three configurations, the middle one dynamic. Saved entries are numbered by what is
// written, not by their place in the list: "first" becomes Link0, "third" moves up to Link1, and
// count is 2.
void TestLinkManager::saveSkipsDynamic()
{
    _addTcp(QStringLiteral("first"), 5761);
    SharedLinkConfigurationPtr dynamic = _addUdp(QStringLiteral("UDP Link (AutoConnect)"));
    dynamic->setDynamic(true);
    SharedLinkConfigurationPtr third = _addUdp(QStringLiteral("third"));
    third->setAutoConnect(true);
    _manager->saveLinkConfigurationList();

    QSettings store;
    QCOMPARE(store.value("LinkConfigurations/count").toInt(), 2);
    QCOMPARE(store.value("LinkConfigurations/Link0/name").toString(), QStringLiteral("first"));
    QCOMPARE(store.value("LinkConfigurations/Link0/type").toInt(), int(LinkConfiguration::TypeTcp));
    QCOMPARE(store.value("LinkConfigurations/Link1/name").toString(), QStringLiteral("third"));
    QCOMPARE(store.value("LinkConfigurations/Link1/auto").toBool(), true);
    // An entry beyond the count would mean that the dynamic one had left a gap or had been written
    // after all.
    QVERIFY(!store.contains("LinkConfigurations/Link2/name"));
}

// The values differ from the defaults on purpose. The ports 5762 and 14560 stand next to defaults
// of 5760 and 14550, so a lost key would show instead of being covered up by the default.
void TestLinkManager::saveAndLoadRoundTrip()
{
    auto* tcp = new TCPConfiguration(QStringLiteral("tcp"));
    tcp->setHost(QStringLiteral("192.168.4.1"));
    tcp->setPort(5762);
    tcp->setHighLatency(true);
    _manager->addConfiguration(tcp);
    auto* udp = new UDPConfiguration(QStringLiteral("udp"));
    udp->setLocalPort(14560);
    udp->addHost(QStringLiteral("10.0.0.5:14570"));
    udp->addHost(QStringLiteral("10.0.0.6:14571"));
    udp->setAutoConnect(true);
    _manager->addConfiguration(udp);
    auto* log = new LogReplayLinkConfiguration(QStringLiteral("log"));
    log->setFileName(QStringLiteral("/data/flight.tlog"));
    _manager->addConfiguration(log);
    _manager->saveLinkConfigurationList();

    // A fresh manager reads them back in the stored order.
    _fixture.rebuildToolbox();
    // Rebuilding brings a fresh toolbox and manager, so both pointers have to be fetched again
    // before they are used.
    _toolbox = _fixture.toolbox();
    _manager = _fixture.linkManager();
    _manager->loadLinkConfigurationList();

    const QList<SharedLinkConfigurationPtr> configs = _manager->configurations();
    QCOMPARE(configs.count(), 3);
    QCOMPARE(_manager->linkConfigurations()->count(), 3);
    auto* tcpLoaded = qobject_cast<TCPConfiguration*>(configs[0].get());
    QVERIFY(tcpLoaded);
    QCOMPARE(tcpLoaded->name(), QStringLiteral("tcp"));
    QCOMPARE(tcpLoaded->host(), QStringLiteral("192.168.4.1"));
    QCOMPARE(tcpLoaded->port(), quint16(5762));
    QVERIFY(tcpLoaded->isHighLatency());
    // Each flag was set on one configuration only. Checking the one that was not set shows that
    // the two are not mixed up when stored or read.
    QVERIFY(!tcpLoaded->isAutoConnect());
    auto* udpLoaded = qobject_cast<UDPConfiguration*>(configs[1].get());
    QVERIFY(udpLoaded);
    QCOMPARE(udpLoaded->localPort(), quint16(14560));
    QCOMPARE(udpLoaded->hostList(), (QStringList{ "10.0.0.5:14570", "10.0.0.6:14571" }));
    QVERIFY(udpLoaded->isAutoConnect());
    auto* logLoaded = qobject_cast<LogReplayLinkConfiguration*>(configs[2].get());
    QVERIFY(logLoaded);
    QCOMPARE(logLoaded->fileName(), QStringLiteral("/data/flight.tlog"));
    // Loading fills the list and nothing more: even the configuration marked for automatic
    // connection has no link yet.
    QVERIFY(_manager->links().isEmpty());
}

void TestLinkManager::removingLastLeavesCountZero()
{
    SharedLinkConfigurationPtr only = _addTcp(QStringLiteral("only"), 5760);
    _manager->saveLinkConfigurationList();
    // Removing saves the list again. The Link0 keys written a moment ago have to go with it, or
    // they would lie around beside a count of 0.
    _manager->removeConfiguration(only.get());
    QSettings store;
    store.beginGroup("LinkConfigurations");
    // allKeys() also lists the keys of subgroups, such as Link0/name, so a single entry proves
    // that nothing of the removed configuration is left.
    QCOMPARE(store.allKeys(), QStringList{ "count" });
    QCOMPARE(store.value("count").toInt(), 0);
}

void TestLinkManager::loadSkipsDamagedEntries()
{
    {
        QSettings store;
        // Six entries, of which only the last is whole: 0 has no type, 1 has type 4, one past the
        // last valid type 3, 2 has no name, 3 an empty one, and 4 a negative type. Each is skipped
        // by itself, so damage in front does not keep Link5 from loading.
        store.setValue("LinkConfigurations/count", 6);
        store.setValue("LinkConfigurations/Link0/name", "notype");
        store.setValue("LinkConfigurations/Link1/name", "badtype");
        store.setValue("LinkConfigurations/Link1/type", 4);
        store.setValue("LinkConfigurations/Link2/type", 2);
        store.setValue("LinkConfigurations/Link3/type", 2);
        store.setValue("LinkConfigurations/Link3/name", "");
        store.setValue("LinkConfigurations/Link4/type", -1);
        store.setValue("LinkConfigurations/Link4/name", "negative");
        store.setValue("LinkConfigurations/Link5/type", 2);
        store.setValue("LinkConfigurations/Link5/name", "good");
    }
    // A regular expression may match anywhere in a message, so these are anchored at both ends to
    // demand the full text.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Link Configuration \"LinkConfigurations/Link0\" has no type\\.$"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Link Configuration \"LinkConfigurations/Link1\" an invalid type:  4$"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Link Configuration \"LinkConfigurations/Link2\" has no name\\.$"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Link Configuration \"LinkConfigurations/Link3\" has an empty name\\.$"));
    _manager->loadLinkConfigurationList();
    QCOMPARE(_manager->configurations().count(), 1);
    QCOMPARE(_manager->configurations().first()->name(), QStringLiteral("good"));
}

void TestLinkManager::loadToleratesMissingKeys()
{
    {
        QSettings store;
        store.setValue("LinkConfigurations/count", 2);
        store.setValue("LinkConfigurations/Link0/type", 1);
        store.setValue("LinkConfigurations/Link0/name", "udp");
        // Three targets are promised, but the second has a port and no host. It is dropped by
        // itself and reading goes on, so the first and third remain.
        store.setValue("LinkConfigurations/Link0/hostCount", 3);
        store.setValue("LinkConfigurations/Link0/host0", "10.0.0.1");
        store.setValue("LinkConfigurations/Link0/port0", 100);
        store.setValue("LinkConfigurations/Link0/port1", 101);
        store.setValue("LinkConfigurations/Link0/host2", "10.0.0.3");
        store.setValue("LinkConfigurations/Link0/port2", 102);
        store.setValue("LinkConfigurations/Link1/type", 2);
        store.setValue("LinkConfigurations/Link1/name", "tcp");
    }
    _manager->loadLinkConfigurationList();
    const QList<SharedLinkConfigurationPtr> configs = _manager->configurations();
    QCOMPARE(configs.count(), 2);
    auto* udp = qobject_cast<UDPConfiguration*>(configs[0].get());
    QVERIFY(udp);
    QVERIFY(!udp->isAutoConnect());
    QVERIFY(!udp->isHighLatency());
    // No port was stored for either configuration. A UDP one then listens on 14550 and a TCP one
    // uses 5760.
    QCOMPARE(udp->localPort(), quint16(14550));
    QCOMPARE(udp->hostList(), (QStringList{ "10.0.0.1:100", "10.0.0.3:102" }));
    auto* tcp = qobject_cast<TCPConfiguration*>(configs[1].get());
    QVERIFY(tcp);
    QCOMPARE(tcp->port(), quint16(5760));
    QCOMPARE(tcp->host(), QHostAddress(QHostAddress::Any).toString());
}

void TestLinkManager::loadReadsOnlyStoredEntries()
{
    // Counts of 2^31 - 1: only the entries that are there are read (looping over the count took
    // hours), in index order, and no more target hosts than a link keeps.
    {
        QSettings store;
        store.setValue("LinkConfigurations/count", 2147483647);
        store.setValue("LinkConfigurations/Link7/type", 2);
        store.setValue("LinkConfigurations/Link7/name", "seventh");
        // "01" reads as the number 1 but is not how index 1 is written, so this entry must not be
        // taken for Link1.
        store.setValue("LinkConfigurations/Link01/type", 2);
        store.setValue("LinkConfigurations/Link01/name", "not a stored name");
        store.setValue("LinkConfigurations/Link3/type", 1);
        store.setValue("LinkConfigurations/Link3/name", "third");
        store.setValue("LinkConfigurations/Link3/hostCount", 2147483647);
        // Stores 69 targets, five more than the limit of 64, with wide gaps between their indexes:
        // 0, 1000, 2000 and so on up to 68000. Only walking the keys that exist finds them in
        // reasonable time.
        for (int i = 0; i < UDPConfiguration::kMaxTargetHosts + 5; i++) {
            store.setValue(QStringLiteral("LinkConfigurations/Link3/host%1").arg(i * 1000), QStringLiteral("10.0.%1.%2").arg(i / 200).arg(i % 200 + 1));
            store.setValue(QStringLiteral("LinkConfigurations/Link3/port%1").arg(i * 1000), 20000 + i);
        }
    }
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("more than 64 target hosts stored"));
    _manager->loadLinkConfigurationList();
    const QList<SharedLinkConfigurationPtr> configs = _manager->configurations();
    QCOMPARE(configs.count(), 2);
    // Link7 was written before Link3, so this order comes from the index and not from the order of
    // writing.
    QCOMPARE(configs[0]->name(), QStringLiteral("third"));
    QCOMPARE(configs[1]->name(), QStringLiteral("seventh"));
    auto* udp = qobject_cast<UDPConfiguration*>(configs[0].get());
    QVERIFY(udp);
    QCOMPARE(udp->hostList().count(), UDPConfiguration::kMaxTargetHosts);
    QCOMPARE(udp->hostList().first(), QStringLiteral("10.0.0.1:20000"));
    // The 64th target, stored at index 63000 with port 20000 + 63. Sorted as text, index 10000
    // would come before 2000 and another target would be last, so this also checks that indexes
    // are compared as numbers.
    QCOMPARE(udp->hostList().last(), QStringLiteral("10.0.0.64:20063"));
}

void TestLinkManager::loadReplacesBadPorts_data()
{
    QTest::addColumn<QVariant>("port");
    QTest::addColumn<bool>("warned");
    QTest::addColumn<quint16>("udpPort");     // the listen port and the target port read
    QTest::newRow("in range") << QVariant(14600) << false << quint16(14600);
    // Cut down to 16 bits, 70000 would become 4464, which looks like a proper port. It has to be
    // judged before it is narrowed, and replaced by the default.
    QTest::newRow("70000") << QVariant(70000) << true << quint16(14550);
    QTest::newRow("text") << QVariant("abc") << true << quint16(14550);
    QTest::newRow("zero") << QVariant(0) << true << quint16(14550);
    // Narrowed to 16 bits, -1 would turn into 65535, again a port that looks valid.
    QTest::newRow("negative") << QVariant(-1) << true << quint16(14550);
}

void TestLinkManager::loadReplacesBadPorts()
{
    QFETCH(QVariant, port);
    QFETCH(bool, warned);
    QFETCH(quint16, udpPort);
    {
        QSettings store;
        store.setValue("LinkConfigurations/count", 2);
        store.setValue("LinkConfigurations/Link0/type", 1);
        store.setValue("LinkConfigurations/Link0/name", "udp");
        // The same value goes into three places: the UDP listen port, the UDP target port and the
        // TCP port. Each is checked on its own.
        store.setValue("LinkConfigurations/Link0/port", port);
        store.setValue("LinkConfigurations/Link0/hostCount", 1);
        store.setValue("LinkConfigurations/Link0/host0", "10.0.0.1");
        store.setValue("LinkConfigurations/Link0/port0", port);
        store.setValue("LinkConfigurations/Link1/type", 2);
        store.setValue("LinkConfigurations/Link1/name", "tcp");
        store.setValue("LinkConfigurations/Link1/port", port);
    }
    if (warned) {
        // One warning per place, each naming its key, so a bad value can be found in the settings.
        for (const char* key : {"Link0/port", "Link0/port0", "Link1/port"}) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Setting LinkConfigurations/%1 holds no port number").arg(key)));
        }
    }
    _manager->loadLinkConfigurationList();
    const QList<SharedLinkConfigurationPtr> configs = _manager->configurations();
    QCOMPARE(configs.count(), 2);
    auto* udp = qobject_cast<UDPConfiguration*>(configs[0].get());
    QVERIFY(udp);
    QCOMPARE(udp->localPort(), udpPort);
    // A target with a bad port keeps its host and gets the default port. That differs from a
    // target without a host, which is dropped.
    QCOMPARE(udp->hostList(), QStringList{ QStringLiteral("10.0.0.1:%1").arg(udpPort) });
    auto* tcp = qobject_cast<TCPConfiguration*>(configs[1].get());
    QVERIFY(tcp);
    // The udpPort column holds the UDP default for bad values, while TCP falls back to 5760; only
    // a good value is the same for both.
    QCOMPARE(tcp->port(), warned ? quint16(5760) : udpPort);
}

// Runs the tests under a QCoreApplication, which gives sockets and queued signals their event loop
// without needing a display.
QTEST_GUILESS_MAIN(TestLinkManager)
#include "tst_LinkManager.moc"
