#pragma once

#include <cstdint>

/// Received and lost message counts per MAVLink channel.
///
/// Sequence numbers are followed per (system id, component id): the expected sequence of a
/// pair is its last one plus 1 (mod 256), and a gap is counted as lost messages on the
/// channel the message arrived on. The first message of a pair counts no loss.
/// All tables are flat arrays inside the object: a message costs no allocation.
class MAVLinkLossCounter
{
public:
    static constexpr int kChannelCount = 16;

    MAVLinkLossCounter();

    /// Counts one message of (systemId, componentId) with sequence number sequence received on
    /// channel. Channels outside 0..15 are ignored (answers false).
    bool messageReceived(uint8_t channel, uint8_t systemId, uint8_t componentId, uint8_t sequence);

    /// Zeroes the channel's counts and re-arms the first-message flag of every
    /// (system id, component id) pair whose last message came in on that channel, so that
    /// a new link on a reused channel does not count the gap to an old link's sequence.
    void resetChannel(uint8_t channel);

    uint64_t receivedCount(uint8_t channel) const { return channel < kChannelCount ? _received[channel] : 0; }
    uint64_t lossCount(uint8_t channel) const     { return channel < kChannelCount ? _loss[channel] : 0; }
    float    lossPercent(uint8_t channel) const   { return channel < kChannelCount ? _lossPercent[channel] : 0.0f; }

private:
    static constexpr uint8_t kNoChannel = 0xFF;

    uint8_t  _lastSequence[256][256];
    bool     _firstMessage[256][256];
    uint8_t  _lastChannel[256][256];
    uint64_t _received[kChannelCount];
    uint64_t _loss[kChannelCount];
    float    _lossPercent[kChannelCount];
};
