/*
 * Turns a stream of numbered event messages into in-order delivery, asking the sender again for
 * events that are missing. The last sequence number handled is the central state: the event after
 * it is the only one accepted, and a gap leads to a request for exactly that one. A newer sequence
 * number announced by the sender is remembered, so that each accepted event can trigger the
 * request for the next until the receiver has caught up. The owner passes messages in, runs the
 * timer asked for through the callback, and calls onTimeout when it expires.
 */
#include "EventsReceiveProtocol.h"

#include "definitions.h"

namespace events {

namespace {

constexpr uint32_t kRestartTimeStepMs       = 10000;        // the vehicle restarted when time goes back more
constexpr uint32_t kTimestampWrapGuard      = 0xFFFF159Fu;  // 60 s before the 32-bit millisecond counter wraps

} // namespace

EventReceiveProtocol::EventReceiveProtocol(const Callbacks& callbacks, uint8_t ourSystemId, uint8_t ourComponentId,
                                           uint8_t systemId, uint8_t componentId)
    : _callbacks(callbacks)
    , _ourSystemId(ourSystemId)
    , _ourComponentId(ourComponentId)
    , _systemId(systemId)
    , _componentId(componentId)
{
}

bool EventReceiveProtocol::_newer(uint16_t a, uint16_t b)
{
    // Compares across the 16-bit wrap: 2 is newer than 65534 because the difference is 4, while
    // the reverse gives 65532. The cast is needed because the subtraction is done in int and could
    // be negative. At a distance of exactly 32768 neither number is newer.
    return a != b && static_cast<uint16_t>(a - b) <= 0x7FFF;
}

void EventReceiveProtocol::processMessage(const mavlink_message_t& message)
{
    switch (message.msgid) {
    case MAVLINK_MSG_ID_EVENT:
        _handleEvent(message);
        break;
    case MAVLINK_MSG_ID_CURRENT_EVENT_SEQUENCE:
        _handleCurrentSequence(message);
        break;
    case MAVLINK_MSG_ID_RESPONSE_EVENT_ERROR:
        _handleErrorResponse(message);
        break;
    default:
        break;
    }
}

void EventReceiveProtocol::_handleEvent(const mavlink_message_t& message)
{
    if (message.compid != _componentId) {
        vyr_events_parser_debug_printf("got unexpeced component id (%i != %i)\n", _componentId, message.compid);
        return;
    }
    mavlink_event_t event;
    mavlink_msg_event_decode(&message, &event);

    // Zero stands for no time known yet; the first event then sets the reference, so it cannot
    // look like a restart.
    if (_lastTimestamp == 0) {
        _lastTimestamp = event.event_time_boot_ms;
    }
    // With a last time of 50000 ms, an event at 39999 counts as a restart and one at 40000 does
    // not. Close to the counter's wrap a small new time is normal, so the test is switched off
    // there.
    if (static_cast<uint32_t>(event.event_time_boot_ms + kRestartTimeStepMs) < _lastTimestamp
            && _lastTimestamp < kTimestampWrapGuard) {
        vyr_events_parser_debug_printf("sequence reset based on timestamp\n");
        _hasSequence = false;
        _hasLatestSequence = false;
    }
    if (!_hasSequence) {
        _hasSequence = true;
        // Setting the last number to one before this event makes it the expected one, so the first
        // event is accepted and nothing older is requested.
        _lastSequence = static_cast<uint16_t>(event.sequence - 1);
    }

    vyr_events_parser_debug_printf("Incoming event: last seq=%i, msg seq=%i, id=%08x\n",
                                   _lastSequence, event.sequence, event.id);

    const uint16_t expected = static_cast<uint16_t>(_lastSequence + 1);
    if (event.sequence == expected) {
        // The sequence advances before the destination is checked, since events for others use up
        // numbers too; skipping them would look like a gap.
        _lastSequence = event.sequence;
        _lastTimestamp = event.event_time_boot_ms;
        _requestCount = 0;
        // The timer is stopped before the next request, because _requestEvent starts it again.
        _setTimer(-1);
        if (_hasLatestSequence && _newer(_latestSequence, _lastSequence)) {
            _requestEvent(static_cast<uint16_t>(_lastSequence + 1));
        }
        // A destination of 0 addresses everyone.
        if (event.destination_system != 0 && event.destination_system != _ourSystemId) {
            vyr_events_parser_debug_printf("Ignoring event not for us (sys id: %i != %i)\n",
                                           event.destination_system, _ourSystemId);
            return;
        }
        if (event.destination_component != 0 && event.destination_component != _ourComponentId) {
            vyr_events_parser_debug_printf("Ignoring event not for us (comp id: %i != %i)\n",
                                           event.destination_component, _ourComponentId);
            return;
        }
        _callbacks.eventCallback(event);
    } else if (_newer(event.sequence, expected)) {
        // Events are missing; this one comes again once the gap is closed.
        _requestEvent(expected);
    } else {
        vyr_events_parser_debug_printf("Dropping duplicate event\n");
    }
}

void EventReceiveProtocol::_handleCurrentSequence(const mavlink_message_t& message)
{
    mavlink_current_event_sequence_t current;
    mavlink_msg_current_event_sequence_decode(&message, &current);

    if (current.flags & 0x01) {
        vyr_events_parser_debug_printf("current sequence: reset flag set\n");
        _hasSequence = true;
        // Taking over the sender's number means that events up to it are not requested, both after
        // a reset and on first contact.
        _lastSequence = current.sequence;
    } else if (!_hasSequence) {
        _hasSequence = true;
        _lastSequence = current.sequence;
    }
    if (_newer(current.sequence, _lastSequence)) {
        _requestEvent(static_cast<uint16_t>(_lastSequence + 1));
    }
    _latestSequence = current.sequence;
    _hasLatestSequence = true;
}

void EventReceiveProtocol::_handleErrorResponse(const mavlink_message_t& message)
{
    mavlink_response_event_error_t response;
    mavlink_msg_response_event_error_decode(&message, &response);

    if (response.target_system != _ourSystemId || response.target_component != _ourComponentId) {
        return;
    }
    // Only an answer about the event now missing counts; a late one for an earlier number is
    // ignored.
    if (response.sequence != static_cast<uint16_t>(_lastSequence + 1)) {
        return;
    }
    // With last 10 and oldest available 15, events 11 to 14 are gone: 4 are reported, the last
    // number becomes 14 and 15 is requested.
    const uint16_t lost = static_cast<uint16_t>(response.sequence_oldest_available - _lastSequence - 1);
    _callbacks.errorCallback(static_cast<int>(lost));
    _lastSequence = static_cast<uint16_t>(response.sequence_oldest_available - 1);
    _requestEvent(response.sequence_oldest_available);
}

void EventReceiveProtocol::_requestEvent(uint16_t sequence)
{
    // Repeats for the same number are counted for the limit in onTimeout; a different number
    // starts again at 1.
    if (_requestCount > 0 && sequence == _requestedSequence) {
        ++_requestCount;
    } else {
        _requestedSequence = sequence;
        _requestCount = 1;
    }

    mavlink_request_event_t request{};
    request.target_system = _systemId;
    request.target_component = _componentId;
    request.first_sequence = sequence;
    request.last_sequence = sequence;
    vyr_events_parser_debug_printf("requesting seq %i\n", sequence);
    _callbacks.sendRequestCallback(request);
    _setTimer(kRequestTimeoutMs);
}

void EventReceiveProtocol::onTimeout()
{
    const uint16_t missing = static_cast<uint16_t>(_lastSequence + 1);
    if (_requestedSequence == missing && _requestCount >= kMaxRequestsPerEvent) {
        // The vehicle neither sends the event nor says it is gone: count it as lost and go on
        // with the next one, so that one lost event does not hold back all later ones.
        vyr_events_parser_debug_printf("giving up on seq %i after %i requests\n", missing, _requestCount);
        _requestCount = 0;
        // The number is skipped before the callback and the next request, so that both see the
        // advanced state.
        _lastSequence = missing;
        _setTimer(-1);
        _callbacks.errorCallback(1);
        if (_hasLatestSequence && _newer(_latestSequence, _lastSequence)) {
            _requestEvent(static_cast<uint16_t>(_lastSequence + 1));
        }
        return;
    }
    vyr_events_parser_debug_printf("timeout, re-requesting seq=%i\n", missing);
    _requestEvent(missing);
}

void EventReceiveProtocol::_setTimer(int timeoutMs)
{
    // Without a timer callback nothing is scheduled. The other callbacks are called without such a
    // test.
    if (_callbacks.timerCallback) {
        _callbacks.timerCallback(timeoutMs);
    }
}

} // namespace events
