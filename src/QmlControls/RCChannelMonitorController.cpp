#include "RCChannelMonitorController.h"

#include "VyrVehicleAccess.h"

RCChannelMonitorController::RCChannelMonitorController()
{
    if (_vehicle) {
        VyrVehicleAccess::instance()->connectRcChannels(_vehicle, this);
    }
}

void RCChannelMonitorController::_rcChannelsChanged(int channelCount, int* pwmValues)
{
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
