#pragma once

#include "MAVLinkLib.h"

#include <cstddef>
#include <cstdint>
#include <functional>

/// Access to the process-wide MAVLink channel tables (MAVLinkLib.h) from several threads.
///
/// A channel's status is shared: the parser of the GUI thread updates it for every byte it
/// reads (parse state, the incoming framing flag), and every sender packs on it from its own
/// thread (the outgoing sequence number, read of the outgoing framing flag), the joystick
/// thread among them. Everything in this program that reads or writes a channel's status goes
/// through these functions, which hold one lock while they do.
namespace MAVLinkChannel {

/// Packs one message: @p fill calls one of the generated *_pack_chan or *_encode_chan functions
/// on the sender's channel with the message it is given. Runs under the channel lock.
mavlink_message_t pack(const std::function<void(mavlink_message_t* message)>& fill);

/// Parses bytes[*position..size) on the channel until a frame is complete. Answers true with
/// the frame in @p message and *position just after its last byte; false when the bytes ended
/// without a complete frame (the partial frame stays in the channel's parse state). @p status,
/// when not null, receives a copy of the channel's parse status after every byte.
bool parseNextFrame(uint8_t channel, const uint8_t* bytes, std::size_t size, std::size_t* position,
                    mavlink_message_t* message, mavlink_status_t* status);

/// Sets the outgoing framing of the channel: MAVLink 1 or MAVLink 2.
void setOutgoingMavlink1(uint8_t channel, bool mavlink1);

/// True while the channel sends MAVLink 1 frames.
bool outgoingMavlink1(uint8_t channel);

/// After a frame was parsed: when that frame was MAVLink 2 and the channel still sends
/// MAVLink 1, switches the channel's outgoing framing to MAVLink 2 and answers true.
bool switchToMavlink2ForIncoming(uint8_t channel);

/// Resets the channel's status (parse state, sequence, framing) and sets MAVLink 1 framing.
void resetToMavlink1(uint8_t channel);

} // namespace MAVLinkChannel
