#include "RCChannelMonitorController.h"

#include "Vehicle.h"

RCChannelMonitorController::RCChannelMonitorController()
{
    // The offline-editing vehicle and a test's stand-in are no live vehicle: nothing to monitor.
    if (Vehicle* vehicle = qobject_cast<Vehicle*>(_vehicle)) {
        connect(vehicle, &Vehicle::rcChannelsChanged, this, &RCChannelMonitorController::_rcChannelsChanged);
    }
}

void RCChannelMonitorController::_rcChannelsChanged(int channelCount, int* pwmValues)
{
    // The vehicle's count may be larger than the values it hands over: only those are read.
    channelCount = qBound(0, channelCount, int(Vehicle::cMaxRcChannels));
    for (int channel = 0; channel < channelCount; ++channel) {
        if (_channelCount != channelCount) {
            _channelCount = channelCount;
            emit channelCountChanged(channelCount);
        }
        const int channelValue = pwmValues[channel];
        if (channelValue != -1) {
            emit channelRCValueChanged(channel, channelValue);
        }
    }
}
