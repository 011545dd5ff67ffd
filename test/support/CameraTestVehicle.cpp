/*
 * Builds a connected vehicle step by step and then pumps traffic between it and its peers. The
 * order matters: the fixture supplies the toolbox whose save path is changed, and the link
 * supplies the port the autopilot is made with. The objects made on the way go to the caller's
 * references, and a null return leaves those already filled in place, so a failed link still
 * leaves a save folder behind.
 */
#include "CameraTestVehicle.h"

#include "AppSettings.h"
#include "Fact.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "SettingsManager.h"
#include "VehicleTestFixture.h"
#include "VyrToolbox.h"

#include <QTimer>

namespace CameraTestVehicle {

Vehicle* connectAutopilot(VehicleTestFixture& fixture, std::unique_ptr<QTemporaryDir>& saveDir,
                          SharedLinkInterfacePtr& link, quint16& port, std::unique_ptr<MockVehiclePeer>& autopilot)
{
    fixture.setUp();
    saveDir.reset(new QTemporaryDir);
    if (!saveDir->isValid()) {
        return nullptr;
    }
    // The folder is deleted together with saveDir, so the caller keeps saveDir for as long as the
    // program may save there.
    fixture.toolbox()->settingsManager()->appSettings()->savePath()->setRawValue(saveDir->path());
    link = fixture.addUdpLink(QStringLiteral("Radio"), &port);
    if (!link) {
        return nullptr;
    }
    fixture.manager()->heartbeatTimerForTesting()->stop();
    autopilot.reset(new MockVehiclePeer(port, 1, MAV_COMP_ID_AUTOPILOT1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR));
    autopilot->setCommandHandler([](const mavlink_command_long_t& command, bool) {
        // A command for another component, such as a camera, gets -1 instead of a MAV_RESULT,
        // because its answer is left to that component's peer.
        if (command.target_component != MAV_COMP_ID_AUTOPILOT1) {
            return -1;
        }
        return command.command == MAV_CMD_REQUEST_MESSAGE ? int(MAV_RESULT_UNSUPPORTED) : int(MAV_RESULT_ACCEPTED);
    });
    Vehicle* vehicle = fixture.connectPeer(*autopilot);
    if (!vehicle || !autopilot->waitForMessage(MAVLINK_MSG_ID_PARAM_REQUEST_LIST, 1, 30000)) {
        return nullptr;
    }
    return vehicle;
}

bool exchange(VehicleTestFixture& fixture, Vehicle* vehicle, MockVehiclePeer& camera, MockVehiclePeer& autopilot)
{
    // Whatever the vehicle sends on receiving one round's replies is flushed and read in the next,
    // so a chain of requests and replies can advance over the rounds.
    for (int round = 0; round < 3; ++round) {
        // Flushing comes before reading, since the peers can only pick up datagrams that have left
        // the link.
        if (!fixture.flushLinkWrites(30000)) {
            return false;
        }
        camera.processPendingDatagrams();
        autopilot.processPendingDatagrams();
        mavlink_message_t heartbeat;
        mavlink_msg_heartbeat_pack_chan(camera.systemId(), camera.componentId(), MockVehiclePeer::kPackChannel, &heartbeat,
                                        MAV_TYPE_CAMERA, MAV_AUTOPILOT_INVALID, 0, 0, MAV_STATE_ACTIVE);
        if (!fixture.deliverToVehicle(vehicle, camera, {heartbeat}, 30000)) {
            return false;
        }
    }
    return true;
}

} // namespace CameraTestVehicle
