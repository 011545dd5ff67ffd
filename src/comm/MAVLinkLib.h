#pragma once

// How to include MAVLink
// ----------------------
// Include this header, and only this one, wherever MAVLink types or functions are needed:
//
//     #include "MAVLinkLib.h"
//
// Never include the generated headers (mavlink.h, protocol.h, mavlink_msg_*.h) directly. This
// header sets the configuration macros that every translation unit must agree on before the
// generated dialect header is read:
//   - MAVLINK_EXTERNAL_RX_STATUS / MAVLINK_EXTERNAL_RX_BUFFER: the per-channel parse status and
//     receive buffer tables (MAVLINK_COMM_NUM_BUFFERS = 16 channels) are defined once for the
//     whole process in MAVLinkLib.cpp, so every file sees the same channel state (parse state,
//     sequence numbers, the MAVLINK_STATUS_FLAG_OUT_MAVLINK1 framing flag, signing);
//   - MAVLINK_USE_MESSAGE_INFO: the message-information table (mavlink_get_message_info_by_id,
//     mavlink_get_message_info_by_name) is available to decode any message by field name.
//
// The headers are generated at build time into <build>/generated/mavlink by tools/mavgen/mavgen.py
// from the MAVLink XML definitions of the configured dialect (OSTREVANE_MAVLINK_DIALECT).

#if defined(MAVLINK_H) && !defined(OSTREVANE_MAVLINKLIB_H)
#error "A generated MAVLink header was included before MAVLinkLib.h; include MAVLinkLib.h only"
#endif
#define OSTREVANE_MAVLINKLIB_H

#define MAVLINK_COMM_NUM_BUFFERS 16
#define MAVLINK_EXTERNAL_RX_STATUS
#define MAVLINK_EXTERNAL_RX_BUFFER
#define MAVLINK_USE_MESSAGE_INFO

#include <mavlink_dialect.h>

#ifdef __cplusplus
#include <mutex>

/// The one lock of the channel tables, shared by the parser and every thread that packs (a
/// vehicle's thread-safe send from a worker thread, the joystick thread). Code does not take it
/// itself: it goes through MAVLinkChannel (pack, parse, framing) or sends with
/// Vehicle::packAndSendOnLink. Tests may hold it to show that a sender waits for it.
std::mutex& mavlinkChannelPackMutex();
#endif
