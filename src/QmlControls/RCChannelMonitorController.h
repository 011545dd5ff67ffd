#pragma once

#include "FactPanelController.h"

/// Feeds the radio channel monitor: one bar per radio-control channel with its PWM value.
class RCChannelMonitorController : public FactPanelController
{
    Q_OBJECT

public:
    RCChannelMonitorController();

    Q_PROPERTY(int channelCount READ channelCount NOTIFY channelCountChanged)

    int channelCount() const { return _channelCount; }

signals:
    void channelCountChanged(int channelCount);
    void channelRCValueChanged(int channel, int rcValue);

public slots:
    /// From the vehicle: pwmValues holds channelCount values; -1 means no value.
    void _rcChannelsChanged(int channelCount, int* pwmValues);

private:
    int _channelCount = 0;
};
