/* Types and constants of the MAVLink framing layer. */
#pragma once

#include <stdint.h>
#include <stddef.h>
#include <stdbool.h>

#if defined(__BYTE_ORDER__) && defined(__ORDER_LITTLE_ENDIAN__) && (__BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__)
#error "This MAVLink library stores payload fields in host order and needs a little-endian host"
#endif

#ifndef MAVLINK_HELPER
#define MAVLINK_HELPER static inline
#endif

/* A helper that the compiler should keep out of line, so that the hot code that calls it in
   rare cases stays small enough to be inlined where it is used. */
#ifndef MAVLINK_HELPER_COLD
#if defined(__GNUC__) || defined(__clang__)
#define MAVLINK_HELPER_COLD static __attribute__((noinline, unused))
#else
#define MAVLINK_HELPER_COLD static
#endif
#endif

#define MAVLINK_MAX_PAYLOAD_LEN 255               /* largest payload of a frame */
#define MAVLINK_CORE_HEADER_LEN 9                 /* MAVLink 2 header without the start byte */
#define MAVLINK_CORE_HEADER_MAVLINK1_LEN 5        /* MAVLink 1 header without the start byte */
#define MAVLINK_NUM_HEADER_BYTES (MAVLINK_CORE_HEADER_LEN + 1)
#define MAVLINK_NUM_CHECKSUM_BYTES 2
#define MAVLINK_NUM_NON_PAYLOAD_BYTES (MAVLINK_NUM_HEADER_BYTES + MAVLINK_NUM_CHECKSUM_BYTES)
#define MAVLINK_SIGNATURE_BLOCK_LEN 13            /* link id, 48-bit timestamp, 48-bit signature */
#define MAVLINK_MAX_PACKET_LEN (MAVLINK_MAX_PAYLOAD_LEN + MAVLINK_NUM_NON_PAYLOAD_BYTES + MAVLINK_SIGNATURE_BLOCK_LEN)
#define MAVLINK_MAX_FIELDS 64

#define MAVLINK_STX_MAVLINK1 0xFE                 /* start byte of a MAVLink 1 frame */
#ifndef MAVLINK_STX
#define MAVLINK_STX 253                           /* start byte of a MAVLink 2 frame */
#endif

/* Incompatibility flags of a MAVLink 2 frame. */
#define MAVLINK_IFLAG_SIGNED 0x01
#define MAVLINK_IFLAG_MASK 0x01

/* Bits of mavlink_status_t::flags. */
#define MAVLINK_STATUS_FLAG_IN_MAVLINK1 1         /* the last frame parsed was a MAVLink 1 frame */
#define MAVLINK_STATUS_FLAG_OUT_MAVLINK1 2        /* frames finalized on this channel use MAVLink 1 framing */
#define MAVLINK_STATUS_FLAG_IN_SIGNED 4           /* the last complete frame was signed */
#define MAVLINK_STATUS_FLAG_IN_BADSIG 8           /* the last complete frame's signature did not verify */

/* Bits of mavlink_signing_t::flags. */
#define MAVLINK_SIGNING_FLAG_SIGN_OUTGOING 1

#define MAVLINK_MAX_SIGNING_STREAMS 16

/* Bits of mavlink_msg_entry_t::flags. */
#define MAV_MSG_ENTRY_FLAG_HAVE_TARGET_SYSTEM 1
#define MAV_MSG_ENTRY_FLAG_HAVE_TARGET_COMPONENT 2

#pragma pack(push, 1)
/* One MAVLink message: the header fields, the payload followed by room for the checksum,
   and the signature block. The payload holds the fields in wire order. */
typedef struct __mavlink_message {
    uint16_t checksum;        /* checksum of the frame */
    uint8_t magic;            /* start byte: MAVLINK_STX or MAVLINK_STX_MAVLINK1 */
    uint8_t len;              /* payload length */
    uint8_t incompat_flags;   /* MAVLINK_IFLAG_* */
    uint8_t compat_flags;
    uint8_t seq;              /* sequence number */
    uint8_t sysid;            /* sender system id */
    uint8_t compid;           /* sender component id */
    uint32_t msgid : 24;      /* message id */
    uint64_t payload64[(MAVLINK_MAX_PAYLOAD_LEN + MAVLINK_NUM_CHECKSUM_BYTES + 7) / 8];
    uint8_t ck[2];            /* checksum bytes as received */
    uint8_t signature[MAVLINK_SIGNATURE_BLOCK_LEN];
} mavlink_message_t;
#pragma pack(pop)

/* Wire type of a field. */
typedef enum {
    MAVLINK_TYPE_CHAR = 0,
    MAVLINK_TYPE_UINT8_T = 1,
    MAVLINK_TYPE_INT8_T = 2,
    MAVLINK_TYPE_UINT16_T = 3,
    MAVLINK_TYPE_INT16_T = 4,
    MAVLINK_TYPE_UINT32_T = 5,
    MAVLINK_TYPE_INT32_T = 6,
    MAVLINK_TYPE_UINT64_T = 7,
    MAVLINK_TYPE_INT64_T = 8,
    MAVLINK_TYPE_FLOAT = 9,
    MAVLINK_TYPE_DOUBLE = 10
} mavlink_message_type_t;

/* Description of one field, for decoding a message by field name. */
typedef struct __mavlink_field_info {
    const char *name;                 /* field name as in the message definition */
    const char *print_format;         /* printing hint, or NULL */
    mavlink_message_type_t type;      /* element type */
    unsigned int array_length;        /* number of elements, 0 for a scalar */
    unsigned int wire_offset;         /* offset in the payload */
    unsigned int structure_offset;    /* offset in the C structure */
} mavlink_field_info_t;

/* Description of one message; fields are listed in definition order. */
typedef struct __mavlink_message_info {
    uint32_t msgid;
    const char *name;
    unsigned num_fields;
    const mavlink_field_info_t *fields;
} mavlink_message_info_t;

/* Per-message framing data: CRC extra, lengths and target offsets. */
typedef struct __mavlink_msg_entry {
    uint32_t msgid;
    uint8_t crc_extra;
    uint8_t min_msg_len;        /* length of the payload without extension fields */
    uint8_t max_msg_len;        /* length of the payload with extension fields */
    uint8_t flags;              /* MAV_MSG_ENTRY_FLAG_* */
    uint8_t target_system_ofs;
    uint8_t target_component_ofs;
} mavlink_msg_entry_t;

typedef enum {
    MAVLINK_COMM_0,
    MAVLINK_COMM_1,
    MAVLINK_COMM_2,
    MAVLINK_COMM_3,
    MAVLINK_COMM_4,
    MAVLINK_COMM_5,
    MAVLINK_COMM_6,
    MAVLINK_COMM_7,
    MAVLINK_COMM_8,
    MAVLINK_COMM_9,
    MAVLINK_COMM_10,
    MAVLINK_COMM_11,
    MAVLINK_COMM_12,
    MAVLINK_COMM_13,
    MAVLINK_COMM_14,
    MAVLINK_COMM_15
} mavlink_channel_t;

#ifndef MAVLINK_COMM_NUM_BUFFERS
#define MAVLINK_COMM_NUM_BUFFERS 16
#endif

typedef enum {
    MAVLINK_PARSE_STATE_UNINIT = 0,
    MAVLINK_PARSE_STATE_IDLE,
    MAVLINK_PARSE_STATE_GOT_STX,
    MAVLINK_PARSE_STATE_GOT_LENGTH,
    MAVLINK_PARSE_STATE_GOT_INCOMPAT_FLAGS,
    MAVLINK_PARSE_STATE_GOT_COMPAT_FLAGS,
    MAVLINK_PARSE_STATE_GOT_SEQ,
    MAVLINK_PARSE_STATE_GOT_SYSID,
    MAVLINK_PARSE_STATE_GOT_COMPID,
    MAVLINK_PARSE_STATE_GOT_MSGID1,
    MAVLINK_PARSE_STATE_GOT_MSGID2,
    MAVLINK_PARSE_STATE_GOT_MSGID3,
    MAVLINK_PARSE_STATE_GOT_PAYLOAD,
    MAVLINK_PARSE_STATE_GOT_CRC1,
    MAVLINK_PARSE_STATE_GOT_BAD_CRC1,
    MAVLINK_PARSE_STATE_SIGNATURE_WAIT
} mavlink_parse_state_t;

/* Result of feeding one byte to mavlink_frame_char. */
typedef enum {
    MAVLINK_FRAMING_INCOMPLETE = 0,
    MAVLINK_FRAMING_OK = 1,
    MAVLINK_FRAMING_BAD_CRC = 2,
    MAVLINK_FRAMING_BAD_SIGNATURE = 3
} mavlink_framing_t;

struct __mavlink_status;

/* Decides whether an unsigned frame of the given message is accepted on a signing channel. */
typedef bool (*mavlink_accept_unsigned_t)(const struct __mavlink_status *status, uint32_t msgid);

/* Signing state of one channel. */
typedef struct __mavlink_signing {
    uint8_t flags;                      /* MAVLINK_SIGNING_FLAG_* */
    uint8_t link_id;                    /* link id written into outgoing signatures */
    uint64_t timestamp;                 /* 48-bit timestamp, units of 10 microseconds since 1 January 2015 */
    uint8_t secret_key[32];
    mavlink_accept_unsigned_t accept_unsigned_callback;
} mavlink_signing_t;

/* Last timestamp seen per (link id, system id, component id), for replay protection. */
typedef struct __mavlink_signing_streams {
    uint16_t num_signing_streams;
    struct __mavlink_signing_stream {
        uint8_t link_id;
        uint8_t sysid;
        uint8_t compid;
        uint8_t timestamp_bytes[6];
    } stream[MAVLINK_MAX_SIGNING_STREAMS];
} mavlink_signing_streams_t;

/* Parse and send state of one channel.
   The parser reads and writes the first three fields (bytes 0 to 7) one field at a time, and the
   counters (bytes 8 to 15) and the flags (bytes 16 to 23) as whole 64-bit words: every read then
   has the width and address of the last write to the same place, so the processor serves it
   straight from that write (see mavlink_frame_char_buffer). */
typedef struct __mavlink_status {
    uint8_t msg_received;               /* mavlink_framing_t of the last byte */
    uint8_t packet_idx;                 /* payload bytes received of the current frame */
    mavlink_parse_state_t parse_state;
    uint8_t buffer_overrun;             /* frames longer than the receive buffer */
    uint8_t parse_error;                /* running count of broken or rejected frames (wraps) */
    uint8_t current_rx_seq;             /* sequence number of the last good frame */
    uint8_t current_tx_seq;             /* sequence number of the next frame finalized */
    uint16_t packet_rx_success_count;   /* good frames received (wraps) */
    uint16_t packet_rx_drop_count;      /* frames dropped for a bad checksum or signature (wraps) */
    uint8_t flags;                      /* MAVLINK_STATUS_FLAG_* */
    uint8_t signature_wait;             /* signature bytes still to come */
    struct __mavlink_signing *signing;  /* signing state, or NULL when the channel does not sign */
    struct __mavlink_signing_streams *signing_streams; /* replay protection table */
} mavlink_status_t;
