/*
 * Estimates message loss from sequence gaps. The sender tables are shared by all channels, so a
 * sender that changes channel keeps its sequence. Each message also tags its sender with the
 * arrival channel, which resetChannel uses to find whom to re-arm.
 */
#include "MAVLinkLossCounter.h"

#include <cstring>

MAVLinkLossCounter::MAVLinkLossCounter()
{
    std::memset(_lastSequence, 0, sizeof(_lastSequence));
    std::memset(_firstMessage, 1, sizeof(_firstMessage));
    std::memset(_lastChannel, kNoChannel, sizeof(_lastChannel));
    std::memset(_received, 0, sizeof(_received));
    std::memset(_loss, 0, sizeof(_loss));
    for (float& percent : _lossPercent) {
        percent = 0.0f;
    }
}

bool MAVLinkLossCounter::messageReceived(uint8_t channel, uint8_t systemId, uint8_t componentId, uint8_t sequence)
{
    if (channel >= kChannelCount) {
        return false;
    }

    const uint8_t expected = static_cast<uint8_t>(_lastSequence[systemId][componentId] + 1);
    _received[channel]++;

    if (_firstMessage[systemId][componentId]) {
        _firstMessage[systemId][componentId] = false;
    } else if (sequence != expected) {
        // The cast keeps the gap right across the wrap: expected 254, received 1 gives 3 lost
        // (254, 255, 0).
        _loss[channel] += static_cast<uint8_t>(sequence - expected);
    }
    _lastSequence[systemId][componentId] = sequence;
    _lastChannel[systemId][componentId]  = channel;

    // The message was counted above, so the divisor is at least 1.
    const double ratio   = static_cast<double>(_loss[channel]) / static_cast<double>(_loss[channel] + _received[channel]);
    const float  percent = 100.0f * static_cast<float>(ratio);
    // Averaged with the previous value: a steady 10% reads 5, then 7.5, from zero.
    _lossPercent[channel] = 0.5f * percent + 0.5f * _lossPercent[channel];
    return true;
}

void MAVLinkLossCounter::resetChannel(uint8_t channel)
{
    if (channel >= kChannelCount) {
        return;
    }
    _received[channel]    = 0;
    _loss[channel]        = 0;
    _lossPercent[channel] = 0.0f;

    // An int index, since uint8_t would wrap before reaching 256.
    for (int systemId = 0; systemId < 256; systemId++) {
        for (int componentId = 0; componentId < 256; componentId++) {
            if (_lastChannel[systemId][componentId] == channel) {
                _firstMessage[systemId][componentId] = true;
                _lastChannel[systemId][componentId]  = kNoChannel;
            }
        }
    }
}
