/*
 * Runs the toolbox in the test process and feeds its vehicles from scripted peers over loopback
 * UDP. setUp() installs the replaceable clock and feedback and builds the toolbox; then a link is
 * opened, a peer sends to the link's port, and its heartbeat makes the manager create a vehicle.
 * The waits process events on the calling thread with a time limit, because links, vehicles and
 * their deletion progress asynchronously; flushLinkWrites() only yields. tearDown() undoes all
 * this in reverse, and the toolbox accessors may be used only between the two calls.
 */
#include "VehicleTestFixture.h"

#include "AutoConnectIsolation.h"
#include "AutopilotVersionResponder.h"
#include "LinkConfiguration.h"
#include "LinkManager.h"
#include "MockVehiclePeer.h"
#include "MAVLinkProtocol.h"
#include "MultiVehicleManager.h"
#include "QmlObjectListModel.h"
#include "UDPLink.h"
#include "Vehicle.h"
#include "VyrApplication.h"
#include "VyrQmlTypes.h"
#include "VyrToolbox.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QDeadlineTimer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSettings>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstring>
#include <memory>

VehicleTestFixture::VehicleTestFixture()
{
    // Registered types can travel through queued connections between threads, and a signal spy can
    // store them as variants, which deliverToVehicle() reads back.
    qRegisterMetaType<LinkInterface*>("LinkInterface*");
    qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
}

VehicleTestFixture::~VehicleTestFixture()
{
    tearDown();
}

void VehicleTestFixture::setUp()
{
    // Store, clock and feedback are put in place before the toolbox exists, so that code running
    // during its construction already meets the test's versions.
    _settings.clearStore();
    AutoConnectIsolation::switchOff();
    feedback.clear();
    ProtocolTimeSource::setInstance(&clock);
    VehicleUserFeedback::setInstance(&feedback);
    // Vehicles of tests never ask outside services (the latest-stable firmware check).
    VyrApplication::setRunningUnitTests(true);
    _toolbox = new VyrToolbox(nullptr);
    _toolbox->setChildToolboxes();
}

void VehicleTestFixture::tearDown()
{
    // The peer and the fixture's own reference to the link are released first; a shared pointer
    // still held here would keep the link alive beyond the toolbox.
    _scriptedPeer.reset();
    _scriptedLink.reset();
    if (_toolbox) {
        disconnectAllAndWaitForVehicles();
        delete _toolbox;
        _toolbox = nullptr;
    }
    // The instances are withdrawn only now, since disconnecting and deleting vehicles may still
    // use them.
    VehicleUserFeedback::setInstance(nullptr);
    ProtocolTimeSource::setInstance(nullptr);
}

MultiVehicleManager* VehicleTestFixture::manager() const
{
    return _toolbox->multiVehicleManager();
}

LinkManager* VehicleTestFixture::linkManager() const
{
    return _toolbox->linkManager();
}

MAVLinkProtocol* VehicleTestFixture::protocol() const
{
    return _toolbox->mavlinkProtocol();
}

SharedLinkInterfacePtr VehicleTestFixture::addUdpLink(const QString& name, quint16* port, bool highLatency)
{
    // Port 0: the link's own socket gets a port from the system that no other socket holds,
    // and the link reports it once bound.
    auto* config = new UDPConfiguration(name);
    config->setLocalPort(0);
    config->setHighLatency(highLatency);
    SharedLinkConfigurationPtr shared = linkManager()->addConfiguration(config);
    if (!linkManager()->createConnectedLink(shared)) {
        return SharedLinkInterfacePtr();
    }
    // The configuration gives a plain pointer; the shared one fetched here keeps the link alive
    // while the caller holds it.
    SharedLinkInterfacePtr link = linkManager()->sharedLinkInterfacePointerForLink(shared->link());
    auto* udpLink = qobject_cast<UDPLink*>(link.get());
    // The link connects on its own thread: poll instead of spying on its signal from there.
    QDeadlineTimer deadline(5000);
    // Events are processed so that work queued to this thread continues during the wait. A link of
    // another type leaves the loop at once and gives a null result, with the port left unwritten.
    while (udpLink && !udpLink->isConnected() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    if (!udpLink || !udpLink->isConnected()) {
        return SharedLinkInterfacePtr();
    }
    if (port) {
        *port = udpLink->boundPort();
    }
    return link;
}

bool VehicleTestFixture::flushLinkWrites(int timeoutMs)
{
    // A marker queued behind the writes runs on the link's thread once they have been sent.
    QList<std::shared_ptr<std::atomic_bool>> markers;
    QList<SharedLinkInterfacePtr> links;
    for (const SharedLinkInterfacePtr& link : linkManager()->links()) {
        if (!link->isRunning() || link->thread() != link.get()) {
            continue;   // no thread of its own: its writes go out at once
        }
        // Flag ownership is shared with the queued call: if the wait below times out and returns
        // false, a marker that runs later still writes to valid memory.
        auto done = std::make_shared<std::atomic_bool>(false);
        QMetaObject::invokeMethod(link.get(), [done] { *done = true; }, Qt::QueuedConnection);
        markers.append(done);
        links.append(link);
    }
    // One deadline covers all links together: with 1000 ms, a first link that takes 700 ms leaves
    // 300 ms for the second.
    QDeadlineTimer deadline(timeoutMs);
    for (int i = 0; i < markers.count(); ++i) {
        // A link whose thread stops meanwhile sends nothing more.
        while (!*markers.at(i) && links.at(i)->isRunning()) {
            if (deadline.hasExpired()) {
                return false;
            }
            QThread::yieldCurrentThread();
        }
    }
    return true;
}

bool VehicleTestFixture::disconnectAllAndWaitForVehicles(int timeoutMs)
{
    // The loop runs over its own list, so links that leave the manager while being disconnected do
    // not disturb it.
    const QList<SharedLinkInterfacePtr> links = linkManager()->links();
    for (const SharedLinkInterfacePtr& link : links) {
        link->disconnect();
    }
    QDeadlineTimer deadline(timeoutMs);
    while (manager()->vehicles()->count() > 0) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Phase two of the last deletion runs 20 ms after phase one.
    QDeadlineTimer settle(100);
    // This wait comes on top of the timeout, and deleting the toolbox straight after the count
    // reached zero could overtake the pending second phase.
    while (!settle.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

Vehicle* VehicleTestFixture::connectPeer(MockVehiclePeer& peer, int timeoutMs)
{
    // A single heartbeat is sent and not repeated. If the manager already has a vehicle with this
    // system id, that one is returned at once.
    peer.sendHeartbeat();
    return waitForVehicle(peer.systemId(), timeoutMs);
}

MockVehiclePeer* VehicleTestFixture::addLinkWithPeer()
{
    // The old peer goes before its link is replaced, so on failure no peer is left that sends to a
    // former port.
    _scriptedPeer.reset();
    quint16 port = 0;
    _scriptedLink = addUdpLink(QStringLiteral("Loopback"), &port);
    if (!_scriptedLink) {
        return nullptr;
    }
    _scriptedPeer = std::make_unique<MockVehiclePeer>(port, 1, MAV_COMP_ID_AUTOPILOT1);
    return _scriptedPeer.get();
}

Vehicle* VehicleTestFixture::connectScriptedVehicle(quint64 capabilities, bool waitForParameterRequest)
{
    MockVehiclePeer* peer = addLinkWithPeer();
    if (!peer) {
        return nullptr;
    }
    // The responder is in place before the first heartbeat, so it is there when the new vehicle
    // asks for its version.
    new AutopilotVersionResponder(peer, 0, capabilities);
    return connectPeerWithCapabilities(*peer, waitForParameterRequest);
}

Vehicle* VehicleTestFixture::connectPeerWithCapabilities(MockVehiclePeer& peer, bool waitForParameterRequest, int timeoutMs)
{
    Vehicle* vehicle = connectPeer(peer, timeoutMs);
    // Each wait gets the full timeout, so with 5000 ms the three steps may take up to 15 seconds
    // in total.
    if (!vehicle || !QTest::qWaitFor([vehicle]() { return vehicle->capabilitiesKnown(); }, timeoutMs)) {
        return nullptr;
    }
    if (waitForParameterRequest && !peer.waitForMessage(MAVLINK_MSG_ID_PARAM_REQUEST_LIST, 1, timeoutMs)) {
        return nullptr;
    }
    return vehicle;
}

bool VehicleTestFixture::deliverToVehicle(Vehicle* vehicle, MockVehiclePeer& peer, const QList<mavlink_message_t>& messages,
                                          int timeoutMs)
{
    for (const mavlink_message_t& message : messages) {
        // A new spy for each message means that two messages with the same id must both arrive,
        // and the next is sent only after the previous one was seen. The id alone is compared, not
        // the payload. An empty list succeeds at once.
        QSignalSpy spy(vehicle, &Vehicle::mavlinkMessageReceived);
        peer.sendMessage(message);
        const bool arrived = QTest::qWaitFor([&]() {
            for (const QList<QVariant>& args : spy) {
                if (args.at(0).value<mavlink_message_t>().msgid == message.msgid) {
                    return true;
                }
            }
            return false;
        }, timeoutMs);
        if (!arrived) {
            return false;
        }
    }
    return true;
}

bool VehicleTestFixture::deliverParsed(MockVehiclePeer& peer, const mavlink_message_t& message, int timeoutMs)
{
    bool parsed = false;
    // The receiver lives no longer than the flag that the connection writes.
    QObject receiver;
    // This listens at the protocol, so no vehicle is needed. The receiver as context makes the
    // lambda run on the calling thread, where the wait below processes events, so the plain flag
    // needs no lock.
    QObject::connect(protocol(), &MAVLinkProtocol::messageReceived, &receiver,
        [&parsed, &message](LinkInterface*, const mavlink_message_t& received) {
            // MAVLink 2 drops trailing zero bytes from a payload, so the two lengths can differ:
            // with 28 and 24 bytes, the first 24 are compared. Once true, the flag stays true
            // whatever arrives later.
            parsed = parsed || (received.msgid == message.msgid
                                && memcmp(_MAV_PAYLOAD(&received), _MAV_PAYLOAD(&message), qMin(received.len, message.len)) == 0);
        });
    peer.sendMessage(message);
    return QTest::qWaitFor([&parsed]() { return parsed; }, timeoutMs);
}

QString VehicleTestFixture::evaluateVehicleQml(Vehicle* vehicle, const QString& expression, QString* error)
{
    // QML types are registered for the whole process, while a fixture may be set up many times,
    // hence the static flag.
    static bool registered = false;
    if (!registered) {
        vyrRegisterQmlTypes(nullptr, _toolbox);
        registered = true;
    }
    QQmlEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("vehicle"), vehicle);
    QQmlComponent component(&engine);
    // The expression is pasted into the source and evaluated as the object is created: "1 + 2"
    // becomes String(1 + 2) and returns "3". The URL serves as the document's name in error texts.
    component.setData(QStringLiteral("import QtQuick 2.12\nimport Tarvelin.Vehicle 1.0\n"
                                     "QtObject { property string result: String(%1) }").arg(expression).toUtf8(),
                      QUrl(QStringLiteral("qrc:/test.qml")));
    std::unique_ptr<QObject> object(component.create());
    if (!object) {
        *error = component.errorString();
        return QString();
    }
    error->clear();
    return object->property("result").toString();
}

Vehicle* VehicleTestFixture::waitForVehicle(int systemId, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The manager is asked before the deadline is checked, so an existing vehicle is found even
    // with a timeout of zero.
    while (!manager()->getVehicleById(systemId)) {
        if (deadline.hasExpired()) {
            return nullptr;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return manager()->getVehicleById(systemId);
}

bool VehicleTestFixture::waitForManagerPhases(int rounds)
{
    // The manager runs each second phase on a single-shot timer of this thread, kPhaseDelayMSecs
    // after the first phase. A timer of the same interval started afterwards fires after it, so
    // once the marker has fired, every phase started before the marker has run.
    for (int round = 0; round < rounds; round++) {
        // Each round covers one delay. A phase started while the first marker was pending may
        // outlast it, and a second round then covers that one too.
        bool fired = false;
        QTimer marker;
        marker.setSingleShot(true);
        // A coarse timer may fire about 5 percent early, which could put the marker ahead of the
        // phase it has to follow.
        marker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&marker, &QTimer::timeout, [&fired]() { fired = true; });
        marker.start(MultiVehicleManager::kPhaseDelayMSecs);
        // The limit applies to each round separately, not to the whole call.
        QDeadlineTimer deadline(5000);
        while (!fired) {
            if (deadline.hasExpired()) {
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
    return true;
}
