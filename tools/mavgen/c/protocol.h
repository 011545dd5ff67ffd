/* MAVLink framing layer: payload access, channel state, finalizing, serialising and parsing.
   Included by the dialect's mavlink.h after it has defined MAVLINK_MESSAGE_CRCS. */
#pragma once

#include <string.h>
#include "mavlink_types.h"
#include "checksum.h"
#include "mavlink_sha256.h"

#ifndef MAVLINK_MESSAGE_CRCS
#error "Include the dialect's mavlink.h, not protocol.h"
#endif

/* The payload as bytes. Its offset in the record depends on how the compiler lays out the msgid
   bit-field (12 with GCC's layout, 13 with Microsoft's); only the wire bytes are fixed. */
#define _MAV_PAYLOAD(msg) ((const char *)(msg) + offsetof(mavlink_message_t, payload64))
#define _MAV_PAYLOAD_NON_CONST(msg) ((char *)(msg) + offsetof(mavlink_message_t, payload64))

/* Field access by wire offset. memcpy keeps every access valid whatever the alignment. */
#define _MAV_DEFINE_FIELD_ACCESS(TYPE)                                                              \
    static inline void _mav_put_##TYPE(char *buf, unsigned wire_offset, TYPE value)                 \
    {                                                                                               \
        memcpy(&buf[wire_offset], &value, sizeof(TYPE));                                            \
    }                                                                                               \
    static inline TYPE _MAV_RETURN_##TYPE(const mavlink_message_t *msg, unsigned wire_offset)       \
    {                                                                                               \
        TYPE value;                                                                                 \
        memcpy(&value, _MAV_PAYLOAD(msg) + wire_offset, sizeof(TYPE));                              \
        return value;                                                                               \
    }

_MAV_DEFINE_FIELD_ACCESS(char)
_MAV_DEFINE_FIELD_ACCESS(uint8_t)
_MAV_DEFINE_FIELD_ACCESS(int8_t)
_MAV_DEFINE_FIELD_ACCESS(uint16_t)
_MAV_DEFINE_FIELD_ACCESS(int16_t)
_MAV_DEFINE_FIELD_ACCESS(uint32_t)
_MAV_DEFINE_FIELD_ACCESS(int32_t)
_MAV_DEFINE_FIELD_ACCESS(uint64_t)
_MAV_DEFINE_FIELD_ACCESS(int64_t)
_MAV_DEFINE_FIELD_ACCESS(float)
_MAV_DEFINE_FIELD_ACCESS(double)

/* Copies an array field into the payload; a NULL source leaves zeros. */
static inline void _mav_put_array(char *buf, unsigned wire_offset, const void *src, unsigned size)
{
    if (src != NULL) {
        memcpy(&buf[wire_offset], src, size);
    } else {
        memset(&buf[wire_offset], 0, size);
    }
}

/* Copies a string of at most `length` characters into the payload, padded with zeros.
   Reading stops at the terminating zero, so shorter strings may be passed. */
static inline void _mav_put_char_array(char *buf, unsigned wire_offset, const char *src, unsigned length)
{
    unsigned i = 0;
    if (src != NULL) {
        for (; i < length && src[i] != '\0'; i++) {
            buf[wire_offset + i] = src[i];
        }
    }
    for (; i < length; i++) {
        buf[wire_offset + i] = 0;
    }
}

/* Copies an array field out of the payload; returns the number of elements. */
static inline uint16_t _mav_get_array(const mavlink_message_t *msg, void *dst, unsigned count, unsigned element_size,
                                      unsigned wire_offset)
{
    memcpy(dst, _MAV_PAYLOAD(msg) + wire_offset, (size_t)count * element_size);
    return (uint16_t)count;
}

#include "mavlink_helpers.h"

#ifndef MAVLINK_NO_CONVERSION_HELPERS
#include "mavlink_conversions.h"
#endif
