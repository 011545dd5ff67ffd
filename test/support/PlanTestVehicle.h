#pragma once

#include "LinkInterface.h"
#include "MAVLinkLib.h"

#include <functional>

class ManualProtocolTimeSource;
class MockMissionServer;
class MockParamServer;
class MockVehiclePeer;
class Vehicle;
class VehicleTestFixture;

/// A scripted vehicle for plan transfers: a MockVehiclePeer with AUTOPILOT_VERSION answers
/// (mission, fence and rally capabilities), a few parameters and a MockMissionServer, connected
/// to the fixture's toolbox over loopback UDP. connect() runs the whole connect sequence (its
/// plan downloads included) on the manual protocol time source.
class PlanTestVehicle
{
public:
    /// Capabilities announced by default: MAVLink 2, mission and command INT, fence, rally.
    static constexpr quint64 defaultCapabilities = 0xE00C;

    /// The ground station's link to the vehicle: UDP (a thread of its own) or TCP (on the
    /// GUI thread, as a simulator or a network bridge is reached).
    enum class Transport { Udp, Tcp };

    PlanTestVehicle(VehicleTestFixture& fixture, ManualProtocolTimeSource& time,
                    MAV_AUTOPILOT autopilot = MAV_AUTOPILOT_PX4, MAV_TYPE vehicleType = MAV_TYPE_QUADROTOR,
                    uint8_t systemId = 1, quint64 capabilities = defaultCapabilities, Transport transport = Transport::Udp);

    /// False when the link could not be set up.
    bool isValid() const { return _link != nullptr; }
    ~PlanTestVehicle();

    /// Connects and waits until the connect sequence is complete; the server may be set up
    /// before (its plans are what the vehicle downloads). onCreated runs once the vehicle exists,
    /// before its parameters are requested (to give its parameter manager a metadata source).
    /// Null on failure.
    Vehicle* connect(const std::function<void(Vehicle*)>& onCreated = {});

    /// See MockMissionServer::runUntil.
    bool runUntil(const std::function<bool()>& done, int maxTimeouts = 2000);

    MockVehiclePeer*    peer() const    { return _peer; }
    MockMissionServer*  server() const  { return _server; }
    /// The parameters served (three numbered ones); more may be added before connect().
    MockParamServer*    params() const  { return _params; }
    Vehicle*            vehicle() const { return _vehicle; }

private:
    VehicleTestFixture&         _fixture;
    ManualProtocolTimeSource&  _time;
    SharedLinkInterfacePtr      _link;
    quint16                     _port = 0;
    MockVehiclePeer*            _peer = nullptr;
    MockParamServer*            _params = nullptr;
    MockMissionServer*          _server = nullptr;
    Vehicle*                    _vehicle = nullptr;
};
