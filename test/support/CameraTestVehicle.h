#pragma once

#include "LinkInterface.h"

#include <QTemporaryDir>

#include <memory>

class MockVehiclePeer;
class Vehicle;
class VehicleTestFixture;

/// A scripted PX4 autopilot as the vehicle of a VehicleTestFixture, for the tests of the other
/// components (cameras and the like) that speak on the same loopback UDP link.
namespace CameraTestVehicle {

/// Sets the fixture up and connects a scripted PX4 autopilot over a new UDP link ("Radio") as its
/// vehicle, with the program's save folder in a new temporary folder (`saveDir`); `link`, `port`
/// and `autopilot` receive the link, its port and the autopilot. Commands for the other
/// components are theirs to answer; the autopilot refuses message requests so that the connect
/// sequence moves on at once. Waits (30 s at most) for the vehicle's parameter request. Null when
/// any step failed.
Vehicle* connectAutopilot(VehicleTestFixture& fixture, std::unique_ptr<QTemporaryDir>& saveDir,
                          SharedLinkInterfacePtr& link, quint16& port, std::unique_ptr<MockVehiclePeer>& autopilot);

/// Lets the camera and the autopilot answer what they were sent and waits until the vehicle has
/// their replies: three rounds of the link's writes flushed, both peers reading, and a heartbeat
/// of the camera delivered to the vehicle (once the vehicle has it, it has the replies too: one
/// socket, in order). False when a round did not complete within 30 s.
bool exchange(VehicleTestFixture& fixture, Vehicle* vehicle, MockVehiclePeer& camera, MockVehiclePeer& autopilot);

} // namespace CameraTestVehicle
