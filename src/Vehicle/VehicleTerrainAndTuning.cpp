// The vehicle's terrain protocol, image transmission, tuning telemetry rates and autotune.

#include "Vehicle.h"

#include "Autotune.h"
#include "FirmwarePlugin.h"
#include "ImageProtocolManager.h"
#include "TerrainFactGroup.h"
#include "TerrainProtocolHandler.h"
#include "VehicleLocalPositionFactGroup.h"
#include "VehicleLocalPositionSetpointFactGroup.h"
#include "VehicleSetpointFactGroup.h"
#include "VyrImageProvider.h"
#include "VyrToolbox.h"

#include <cmath>

namespace {

// This is an interval, so a smaller number means more traffic: 5000 would ask for 200 messages a
// second. Each tuning mode requests two messages at this interval, together 200 a second.
constexpr int kHighRateIntervalUs = 10000;   // 100 Hz

} // namespace

// _firmwarePlugin must be set before this runs, since createAutotune is called on it without a
// test.
void Vehicle::_initTerrainAndTuning()
{
    // Created ahead of the protocol handler, which is given this pointer.
    _terrainFactGroup = new TerrainFactGroup(this);
    _addFactGroup(_terrainFactGroup, QStringLiteral("terrain"));

    // An offline editing vehicle gets no protocol handler, but its terrain fact group exists all
    // the same.
    if (!_offlineEditingVehicle) {
        _terrainProtocolHandler = new TerrainProtocolHandler(this, _terrainFactGroup, this);
    }

    _imageProtocolManager = new ImageProtocolManager();
    connect(_imageProtocolManager, &ImageProtocolManager::imageReady, this, &Vehicle::_imageProtocolImageReady);

    _autotune = _firmwarePlugin->createAutotune(this);

}

FactGroup* Vehicle::terrainFactGroup() const
{
    return _terrainFactGroup;
}

void Vehicle::_imageProtocolImageReady()
{
    // Flips the image top to bottom and leaves left and right as they are.
    const QImage image = _imageProtocolManager->getImage().mirrored(false, true);
    if (VyrImageProvider* provider = _toolbox ? _toolbox->imageProvider() : nullptr) {
        provider->setImage(image);
    }
    // Raised only after the provider has the new image, so a listener that reloads on the signal
    // does not fetch the previous one. The index also advances when there is no provider.
    ++_flowImageIndex;
    emit flowImageIndexChanged();
}

void Vehicle::setPIDTuningTelemetryMode(PIDTuningTelemetryMode mode)
{
    // Every mode but ModeDisabled turns live updates on, for the vehicle's own facts and the three
    // groups alike.
    const bool live = mode != ModeDisabled;
    setLiveUpdates(live);
    _setpointFactGroup->setLiveUpdates(live);
    _localPositionFactGroup->setLiveUpdates(live);
    _localPositionSetpointFactGroup->setLiveUpdates(live);

    switch (mode) {
    case ModeDisabled:
        // Only this mode asks for the default rates back. Going straight from one tuning mode to
        // another makes a new high rate request with no restore from here in between.
        _messageRateConfigurator.requestRestoreDefaults();
        break;
    case ModeRateAndAttitude:
        _messageRateConfigurator.requestHighRates({ { MAVLINK_MSG_ID_ATTITUDE_QUATERNION, kHighRateIntervalUs },
                                                    { MAVLINK_MSG_ID_ATTITUDE_TARGET,     kHighRateIntervalUs } });
        break;
    case ModeVelocityAndPosition:
        _messageRateConfigurator.requestHighRates({ { MAVLINK_MSG_ID_LOCAL_POSITION_NED,        kHighRateIntervalUs },
                                                    { MAVLINK_MSG_ID_POSITION_TARGET_LOCAL_NED, kHighRateIntervalUs } });
        break;
    case ModeAltitudeAndAirspeed:
        _messageRateConfigurator.requestHighRates({ { MAVLINK_MSG_ID_NAV_CONTROLLER_OUTPUT, kHighRateIntervalUs },
                                                    { MAVLINK_MSG_ID_VFR_HUD,               kHighRateIntervalUs } });
        // The altitude chart starts again from zero.
        if (!std::isnan(_altitudeTuningOffset)) {
            // Must come before the fact is zeroed, or the shown value would be lost. With an
            // offset of 100 and a chart value of 7, the offset becomes 107 and the chart 0, so
            // their sum stays 107. A NaN offset skips the restart.
            _altitudeTuningOffset += _altitudeTuningFact.rawValue().toDouble();
            _altitudeTuningSetpointFact.setRawValue(0.0);
            _altitudeTuningFact.setRawValue(0.0);
        }
        break;
    }
}

// Both numbers travel as floats, which hold whole numbers exactly up to 16777216, enough for
// MAVLink's 24-bit message ids.
void Vehicle::_sendSetMessageInterval(int messageId, int intervalUs)
{
    // Through a handler of its own: the configurator moves on only on the outcome of its own
    // command, not on that of another SET_MESSAGE_INTERVAL (the firmware plugin sends some).
    _sendMavCommandWorker(false, true /* showError */, &Vehicle::_setMessageIntervalResultHandler, this,
                          _defaultComponentId, MAV_CMD_SET_MESSAGE_INTERVAL, MAV_FRAME_GLOBAL,
                          static_cast<float>(messageId), static_cast<float>(intervalUs), 0, 0, 0, 0, 0);
}

void Vehicle::_setMessageIntervalResultHandler(void* resultHandlerData, int /*compId*/, MAV_RESULT /*commandResult*/,
                                               uint8_t /*progress*/, MavCmdResultFailureCode_t failureCode)
{
    // The data pointer is the vehicle that _sendSetMessageInterval passed, so it must still exist
    // when the result arrives.
    Vehicle* vehicle = static_cast<Vehicle*>(resultHandlerData);
    switch (failureCode) {
    // Any answer counts, even a refusal by the autopilot, because the command result is ignored.
    case MavCmdResultAnswered:
        vehicle->_messageRateConfigurator.handleSetMessageIntervalAck();
        break;
    case MavCmdResultNoResponse:
        vehicle->_messageRateConfigurator.handleSetMessageIntervalUnanswered();
        break;
    // Reported apart from a missing answer, so the configurator can treat the two differently.
    case MavCmdResultDuplicateCommand:
        vehicle->_messageRateConfigurator.handleSetMessageIntervalRefusedAsDuplicate();
        break;
    }
}
