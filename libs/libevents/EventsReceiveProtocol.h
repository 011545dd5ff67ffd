#pragma once

// The receive side of the MAVLink events protocol for one vehicle component: sequence checks,
// in-order delivery, re-requests of missing events and reports of events the vehicle lost.

#include "MAVLinkLib.h"

#include <cstdint>
#include <functional>

namespace events {

class EventReceiveProtocol
{
public:
    struct Callbacks {
        /// The vehicle reported (or the protocol gave up on) this many events.
        std::function<void(int numEventsLost)>                      errorCallback;
        /// Send this REQUEST_EVENT to the vehicle.
        std::function<void(const mavlink_request_event_t& request)> sendRequestCallback;
        /// A new event, in sequence order.
        std::function<void(const mavlink_event_t& event)>           eventCallback;
        /// -1: stop the re-request timer; else (re)start it single-shot with that timeout (ms).
        /// Optional.
        std::function<void(int timeoutMs)>                          timerCallback;
    };

    /// A missing event is asked for at most this many times; then it counts as lost.
    static constexpr int kMaxRequestsPerEvent   = 10;
    static constexpr int kRequestTimeoutMs      = 100;

    EventReceiveProtocol(const Callbacks& callbacks, uint8_t ourSystemId, uint8_t ourComponentId,
                         uint8_t systemId, uint8_t componentId);

    /// Acts on EVENT, CURRENT_EVENT_SEQUENCE and RESPONSE_EVENT_ERROR; ignores every other message.
    void processMessage(const mavlink_message_t& message);

    /// The owner calls this when the timer started through timerCallback fires.
    void onTimeout();

private:
    void _handleEvent(const mavlink_message_t& message);
    void _handleCurrentSequence(const mavlink_message_t& message);
    void _handleErrorResponse(const mavlink_message_t& message);
    void _requestEvent(uint16_t sequence);
    void _setTimer(int timeoutMs);

    /// a is newer than b (modulo 65536).
    static bool _newer(uint16_t a, uint16_t b);

    Callbacks   _callbacks;
    uint8_t     _ourSystemId;
    uint8_t     _ourComponentId;
    uint8_t     _systemId;
    uint8_t     _componentId;

    uint16_t    _lastSequence       = 0;
    bool        _hasSequence        = false;
    uint32_t    _lastTimestamp      = 0;
    uint16_t    _latestSequence     = 0;
    bool        _hasLatestSequence  = false;

    uint16_t    _requestedSequence  = 0;    ///< the sequence last asked for
    int         _requestCount       = 0;    ///< how often it was asked for
};

} // namespace events
