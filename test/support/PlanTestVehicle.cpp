#include "PlanTestVehicle.h"

#include "AutopilotVersionResponder.h"
#include "MockMissionServer.h"
#include "MockParamServer.h"
#include "MockVehiclePeer.h"
#include "LinkManager.h"
#include "MultiVehicleManager.h"
#include "TCPLink.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

PlanTestVehicle::PlanTestVehicle(VehicleTestFixture& fixture, ManualProtocolTimeSource& time, MAV_AUTOPILOT autopilot,
                                 MAV_TYPE vehicleType, uint8_t systemId, quint64 capabilities, Transport transport)
    : _fixture(fixture)
    , _time(time)
{
    if (transport == Transport::Udp) {
        _link = _fixture.addUdpLink(QStringLiteral("Plan radio"), &_port);
        _peer = new MockVehiclePeer(_port, systemId, MAV_COMP_ID_AUTOPILOT1, autopilot, vehicleType);
    } else {
        // The vehicle listens; the ground station's TCP link connects to it.
        _peer = new MockVehiclePeer(0, systemId, MAV_COMP_ID_AUTOPILOT1, autopilot, vehicleType);
        if (_peer->listenTcp()) {
            auto* config = new TCPConfiguration(QStringLiteral("Plan TCP"));
            config->setAddress(QHostAddress(QHostAddress::LocalHost));
            config->setPort(_peer->tcpPort());
            SharedLinkConfigurationPtr shared = _fixture.linkManager()->addConfiguration(config);
            if (_fixture.linkManager()->createConnectedLink(shared)) {
                _link = _fixture.linkManager()->sharedLinkInterfacePointerForLink(shared->link());
            }
            QDeadlineTimer deadline(10000);
            while (_link && !(_link->isConnected() && _peer->tcpConnected()) && !deadline.hasExpired()) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
            if (_link && !(_link->isConnected() && _peer->tcpConnected())) {
                _link.reset();
            }
        }
    }
    new AutopilotVersionResponder(_peer, 0, capabilities, 0x010E00FF /* 1.14.0 release */);
    _params = new MockParamServer(_peer);
    _params->addNumberedParams(3);
    // A vehicle that is set up: no page of its autopilot asks for setup.
    _params->addSetupCompleteParams();
    _server = new MockMissionServer(_peer);
}

PlanTestVehicle::~PlanTestVehicle()
{
    delete _server;
    delete _params;
    delete _peer;
    _link.reset();
}

Vehicle* PlanTestVehicle::connect(const std::function<void(Vehicle*)>& onCreated)
{
    _fixture.manager()->heartbeatTimerForTesting()->stop();
    // The callback runs as the vehicle is made, before it handles any further message of the
    // peer: on a busy machine the wait for the vehicle may take its parameters in as well, which
    // would then miss what the callback sets up.
    bool created = false;
    const int systemId = _peer->systemId();
    const QMetaObject::Connection added = QObject::connect(_fixture.manager(), &MultiVehicleManager::vehicleAdded,
        _fixture.manager(), [&created, &onCreated, systemId](Vehicle* vehicle) {
            if (!created && vehicle->id() == systemId) {
                created = true;
                if (onCreated) {
                    onCreated(vehicle);
                }
            }
        });
    _vehicle = _fixture.connectPeer(*_peer);
    QObject::disconnect(added);
    if (!_vehicle) {
        return nullptr;
    }
    if (onCreated && !created) {
        // The vehicle was there before.
        onCreated(_vehicle);
    }
    Vehicle* vehicle = _vehicle;
    if (!runUntil([vehicle]() { return vehicle->isInitialConnectComplete(); })) {
        return nullptr;
    }
    return _vehicle;
}

bool PlanTestVehicle::runUntil(const std::function<bool()>& done, int maxTimeouts)
{
    return _server->runUntil(_time, done, maxTimeouts);
}
