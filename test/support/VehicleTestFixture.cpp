#include "VehicleTestFixture.h"

#include "AutoConnectIsolation.h"
#include "LinkConfiguration.h"
#include "LinkManager.h"
#include "MockVehiclePeer.h"
#include "MAVLinkProtocol.h"
#include "MultiVehicleManager.h"
#include "QmlObjectListModel.h"
#include "UDPLink.h"
#include "Vehicle.h"
#include "VyrApplication.h"
#include "VyrToolbox.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSettings>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

VehicleTestFixture::VehicleTestFixture()
{
    qRegisterMetaType<LinkInterface*>("LinkInterface*");
    qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
}

VehicleTestFixture::~VehicleTestFixture()
{
    tearDown();
}

void VehicleTestFixture::setUp()
{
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
    if (_toolbox) {
        disconnectAllAndWaitForVehicles();
        delete _toolbox;
        _toolbox = nullptr;
    }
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
    SharedLinkInterfacePtr link = linkManager()->sharedLinkInterfacePointerForLink(shared->link());
    auto* udpLink = qobject_cast<UDPLink*>(link.get());
    // The link connects on its own thread: poll instead of spying on its signal from there.
    QDeadlineTimer deadline(5000);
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
        auto done = std::make_shared<std::atomic_bool>(false);
        QMetaObject::invokeMethod(link.get(), [done] { *done = true; }, Qt::QueuedConnection);
        markers.append(done);
        links.append(link);
    }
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
    while (!settle.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

Vehicle* VehicleTestFixture::connectPeer(MockVehiclePeer& peer, int timeoutMs)
{
    peer.sendHeartbeat();
    return waitForVehicle(peer.systemId(), timeoutMs);
}

Vehicle* VehicleTestFixture::waitForVehicle(int systemId, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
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
        bool fired = false;
        QTimer marker;
        marker.setSingleShot(true);
        marker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&marker, &QTimer::timeout, [&fired]() { fired = true; });
        marker.start(MultiVehicleManager::kPhaseDelayMSecs);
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
