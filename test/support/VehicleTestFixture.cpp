#include "VehicleTestFixture.h"

#include "LinkConfiguration.h"
#include "LinkManager.h"
#include "MockVehiclePeer.h"
#include "MAVLinkProtocol.h"
#include "MultiVehicleManager.h"
#include "QmlObjectListModel.h"
#include "UDPLink.h"
#include "Vehicle.h"
#include "VyrToolbox.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSettings>
#include <QThread>
#include <QUdpSocket>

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
    feedback.clear();
    ProtocolTimeSource::setInstance(&clock);
    VehicleUserFeedback::setInstance(&feedback);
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
    quint16 freePort = 0;
    {
        QUdpSocket probe;
        probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
        freePort = probe.localPort();
    }
    auto* config = new UDPConfiguration(name);
    config->setLocalPort(freePort);
    config->setHighLatency(highLatency);
    SharedLinkConfigurationPtr shared = linkManager()->addConfiguration(config);
    if (!linkManager()->createConnectedLink(shared)) {
        return SharedLinkInterfacePtr();
    }
    SharedLinkInterfacePtr link = linkManager()->sharedLinkInterfacePointerForLink(shared->link());
    // The link connects on its own thread: poll instead of spying on its signal from there.
    QDeadlineTimer deadline(5000);
    while (link && !link->isConnected() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    if (port) {
        *port = freePort;
    }
    return link;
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
