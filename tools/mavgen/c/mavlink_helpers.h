/* Channel state, message finalizing and signing, serialising and the byte parser. */
#pragma once

/* ---- Channel tables ----
   With MAVLINK_EXTERNAL_RX_STATUS / MAVLINK_EXTERNAL_RX_BUFFER the tables are defined once by the
   program (one per process); otherwise each translation unit has its own.
   A channel number outside the table (for example 255, "no channel") gets a scratch entry shared
   by all such callers, so a stray call never writes outside the table. */
#ifdef MAVLINK_EXTERNAL_RX_STATUS
extern mavlink_status_t m_mavlink_status[MAVLINK_COMM_NUM_BUFFERS];
extern mavlink_status_t m_mavlink_status_unassigned;
#endif
#ifdef MAVLINK_EXTERNAL_RX_BUFFER
extern mavlink_message_t m_mavlink_buffer[MAVLINK_COMM_NUM_BUFFERS];
extern mavlink_message_t m_mavlink_buffer_unassigned;
#endif

MAVLINK_HELPER mavlink_status_t *mavlink_get_channel_status(uint8_t chan)
{
#ifndef MAVLINK_EXTERNAL_RX_STATUS
    static mavlink_status_t m_mavlink_status[MAVLINK_COMM_NUM_BUFFERS];
    static mavlink_status_t m_mavlink_status_unassigned;
#endif
    if (chan >= MAVLINK_COMM_NUM_BUFFERS) {
        return &m_mavlink_status_unassigned;
    }
    return &m_mavlink_status[chan];
}

MAVLINK_HELPER mavlink_message_t *mavlink_get_channel_buffer(uint8_t chan)
{
#ifndef MAVLINK_EXTERNAL_RX_BUFFER
    static mavlink_message_t m_mavlink_buffer[MAVLINK_COMM_NUM_BUFFERS];
    static mavlink_message_t m_mavlink_buffer_unassigned;
#endif
    if (chan >= MAVLINK_COMM_NUM_BUFFERS) {
        return &m_mavlink_buffer_unassigned;
    }
    return &m_mavlink_buffer[chan];
}

/* Puts the channel's parser back to idle; a frame in progress is dropped. */
MAVLINK_HELPER void mavlink_reset_channel_status(uint8_t chan)
{
    mavlink_status_t *status = mavlink_get_channel_status(chan);
    status->parse_state = MAVLINK_PARSE_STATE_IDLE;
}

/* Outbound protocol version of a channel: 1 selects MAVLink 1 framing, anything else MAVLink 2. */
MAVLINK_HELPER void mavlink_set_proto_version(uint8_t chan, unsigned int version)
{
    mavlink_status_t *status = mavlink_get_channel_status(chan);
    if (version > 1) {
        status->flags &= (uint8_t)~MAVLINK_STATUS_FLAG_OUT_MAVLINK1;
    } else {
        status->flags |= MAVLINK_STATUS_FLAG_OUT_MAVLINK1;
    }
}

MAVLINK_HELPER unsigned int mavlink_get_proto_version(uint8_t chan)
{
    mavlink_status_t *status = mavlink_get_channel_status(chan);
    return (status->flags & MAVLINK_STATUS_FLAG_OUT_MAVLINK1) ? 1u : 2u;
}

/* ---- Message table ---- */

/* Framing data of a message id, or NULL for an id that the dialect does not define. */
MAVLINK_HELPER const mavlink_msg_entry_t *mavlink_get_msg_entry(uint32_t msgid)
{
    static const mavlink_msg_entry_t entries[] = MAVLINK_MESSAGE_CRCS;
#ifdef MAVLINK_MESSAGE_ENTRY_INDEX_LOW
    /* The ids below 256 through a direct index (position plus one, 0 for an id not defined). */
    static const uint16_t low_index[256] = MAVLINK_MESSAGE_ENTRY_INDEX_LOW;
    if (msgid < 256) {
        return low_index[msgid] != 0 ? &entries[low_index[msgid] - 1] : NULL;
    }
#endif
    size_t low = 0;
    size_t high = sizeof(entries) / sizeof(entries[0]);
    while (low < high) {
        size_t mid = low + (high - low) / 2;
        if (entries[mid].msgid < msgid) {
            low = mid + 1;
        } else if (entries[mid].msgid > msgid) {
            high = mid;
        } else {
            return &entries[mid];
        }
    }
    return NULL;
}

MAVLINK_HELPER uint8_t mavlink_min_message_length(const mavlink_message_t *msg)
{
    const mavlink_msg_entry_t *entry = mavlink_get_msg_entry(msg->msgid);
    return entry ? entry->min_msg_len : 0;
}

MAVLINK_HELPER uint8_t mavlink_max_message_length(const mavlink_message_t *msg)
{
    const mavlink_msg_entry_t *entry = mavlink_get_msg_entry(msg->msgid);
    return entry ? entry->max_msg_len : MAVLINK_MAX_PAYLOAD_LEN;
}

/* ---- Checksum of a message ---- */

MAVLINK_HELPER void mavlink_start_checksum(mavlink_message_t *msg)
{
    uint16_t crc;
    crc_init(&crc);
    msg->checksum = crc;
}

MAVLINK_HELPER void mavlink_update_checksum(mavlink_message_t *msg, uint8_t c)
{
    uint16_t crc = msg->checksum;
    crc_accumulate(c, &crc);
    msg->checksum = crc;
}

/* ---- Signing ---- */

/* Writes the signature block of a frame: link id, 48-bit timestamp and the first 48 bits of
   SHA-256(secret key, header, payload, checksum, link id, timestamp). The channel's timestamp
   advances by one for every frame signed so that no two frames carry the same one.
   Returns the length of the block, or 0 when the channel does not sign. */
MAVLINK_HELPER uint8_t mavlink_sign_packet(mavlink_signing_t *signing, uint8_t signature[MAVLINK_SIGNATURE_BLOCK_LEN],
                                           const uint8_t *header, uint8_t header_len, const uint8_t *packet,
                                           uint8_t packet_len, const uint8_t crc[2])
{
    mavlink_sha256_ctx ctx;
    uint64_t timestamp;
    unsigned i;
    if (signing == NULL || !(signing->flags & MAVLINK_SIGNING_FLAG_SIGN_OUTGOING)) {
        return 0;
    }
    timestamp = signing->timestamp & 0xFFFFFFFFFFFFull;
    signature[0] = signing->link_id;
    for (i = 0; i < 6; i++) {
        signature[1 + i] = (uint8_t)(timestamp >> (8 * i));
    }
    signing->timestamp = timestamp + 1;

    mavlink_sha256_init(&ctx);
    mavlink_sha256_update(&ctx, signing->secret_key, sizeof(signing->secret_key));
    mavlink_sha256_update(&ctx, header, header_len);
    mavlink_sha256_update(&ctx, packet, packet_len);
    mavlink_sha256_update(&ctx, crc, 2);
    mavlink_sha256_update(&ctx, signature, 7);
    mavlink_sha256_final_48(&ctx, &signature[7]);
    return MAVLINK_SIGNATURE_BLOCK_LEN;
}

/* Checks the signature of a received signed frame and its timestamp against the replay table.
   Without signing state (the channel does not sign) every signed frame is accepted unverified.
   A frame whose signature verifies but whose timestamp is not newer than the last one of its
   stream (link id, system id, component id) is a replay and is refused, as is a new stream more
   than a minute older than the channel's timestamp or one that finds the table full. Without a
   replay table (signing_streams NULL) no signed frame can be accepted. The stream table changes
   only for frames whose signature verified. */
MAVLINK_HELPER bool mavlink_signature_check(mavlink_signing_t *signing, mavlink_signing_streams_t *signing_streams,
                                            const mavlink_message_t *msg)
{
    mavlink_sha256_ctx ctx;
    uint8_t header[MAVLINK_NUM_HEADER_BYTES];
    uint8_t digest[6];
    uint8_t difference = 0;
    uint64_t timestamp = 0;
    const uint8_t *sig = msg->signature;
    unsigned i;
    uint16_t stream;

    if (signing == NULL) {
        return true;
    }
    header[0] = msg->magic;
    header[1] = msg->len;
    header[2] = msg->incompat_flags;
    header[3] = msg->compat_flags;
    header[4] = msg->seq;
    header[5] = msg->sysid;
    header[6] = msg->compid;
    header[7] = (uint8_t)(msg->msgid & 0xFF);
    header[8] = (uint8_t)((msg->msgid >> 8) & 0xFF);
    header[9] = (uint8_t)((msg->msgid >> 16) & 0xFF);

    mavlink_sha256_init(&ctx);
    mavlink_sha256_update(&ctx, signing->secret_key, sizeof(signing->secret_key));
    mavlink_sha256_update(&ctx, header, sizeof(header));
    mavlink_sha256_update(&ctx, _MAV_PAYLOAD(msg), msg->len);
    mavlink_sha256_update(&ctx, msg->ck, 2);
    mavlink_sha256_update(&ctx, sig, 7);
    mavlink_sha256_final_48(&ctx, digest);
    for (i = 0; i < 6; i++) {
        difference |= (uint8_t)(digest[i] ^ sig[7 + i]);
    }
    if (difference != 0) {
        return false;
    }

    if (signing_streams == NULL) {
        return false;
    }
    for (i = 0; i < 6; i++) {
        timestamp |= (uint64_t)sig[1 + i] << (8 * i);
    }
    for (stream = 0; stream < signing_streams->num_signing_streams; stream++) {
        if (signing_streams->stream[stream].link_id == sig[0] && signing_streams->stream[stream].sysid == msg->sysid
            && signing_streams->stream[stream].compid == msg->compid) {
            break;
        }
    }
    if (stream == signing_streams->num_signing_streams) {
        if (signing_streams->num_signing_streams >= MAVLINK_MAX_SIGNING_STREAMS) {
            return false;
        }
        if (timestamp + 6000000ull < signing->timestamp) {
            return false;
        }
        signing_streams->stream[stream].link_id = sig[0];
        signing_streams->stream[stream].sysid = msg->sysid;
        signing_streams->stream[stream].compid = msg->compid;
        signing_streams->num_signing_streams++;
    } else {
        uint64_t last = 0;
        for (i = 0; i < 6; i++) {
            last |= (uint64_t)signing_streams->stream[stream].timestamp_bytes[i] << (8 * i);
        }
        if (timestamp <= last) {
            return false;
        }
    }
    for (i = 0; i < 6; i++) {
        signing_streams->stream[stream].timestamp_bytes[i] = sig[1 + i];
    }
    if (timestamp > signing->timestamp) {
        signing->timestamp = timestamp;
    }
    return true;
}

/* ---- Finalizing and serialising ---- */

/* MAVLink 2 sends a payload without its trailing zero bytes, but always at least one byte. */
MAVLINK_HELPER uint8_t _mav_trim_payload(const char *payload, uint8_t length)
{
    while (length > 1 && payload[length - 1] == 0) {
        length--;
    }
    return length;
}

/* Completes a packed message for sending on a channel with the given status: header fields,
   sequence number, checksum and, when the channel signs, the signature. MAVLink 1 framing
   (OUT_MAVLINK1) sends the payload without its extension fields; a message id above 255 can only
   travel in a MAVLink 2 frame and always gets one. Returns the length of the frame. */
MAVLINK_HELPER uint16_t mavlink_finalize_message_buffer(mavlink_message_t *msg, uint8_t system_id,
                                                        uint8_t component_id, mavlink_status_t *status,
                                                        uint8_t min_length, uint8_t length, uint8_t crc_extra)
{
    uint8_t *payload = (uint8_t *)_MAV_PAYLOAD_NON_CONST(msg);
    uint8_t header[MAVLINK_NUM_HEADER_BYTES];
    uint8_t header_len;
    uint8_t signature_len = 0;
    uint16_t checksum;
    const bool mavlink1 = (status->flags & MAVLINK_STATUS_FLAG_OUT_MAVLINK1) != 0 && msg->msgid <= 255;
    const bool sign = !mavlink1 && status->signing != NULL
                      && (status->signing->flags & MAVLINK_SIGNING_FLAG_SIGN_OUTGOING) != 0;

    if (mavlink1) {
        msg->magic = MAVLINK_STX_MAVLINK1;
        length = min_length;
        header_len = MAVLINK_CORE_HEADER_MAVLINK1_LEN + 1;
    } else {
        msg->magic = MAVLINK_STX;
        length = _mav_trim_payload((const char *)payload, length);
        header_len = MAVLINK_CORE_HEADER_LEN + 1;
    }
    msg->len = length;
    msg->sysid = system_id;
    msg->compid = component_id;
    msg->incompat_flags = sign ? MAVLINK_IFLAG_SIGNED : 0;
    msg->compat_flags = 0;
    msg->seq = status->current_tx_seq;
    status->current_tx_seq++;

    header[0] = msg->magic;
    header[1] = length;
    if (mavlink1) {
        header[2] = msg->seq;
        header[3] = system_id;
        header[4] = component_id;
        header[5] = (uint8_t)(msg->msgid & 0xFF);
    } else {
        header[2] = msg->incompat_flags;
        header[3] = msg->compat_flags;
        header[4] = msg->seq;
        header[5] = system_id;
        header[6] = component_id;
        header[7] = (uint8_t)(msg->msgid & 0xFF);
        header[8] = (uint8_t)((msg->msgid >> 8) & 0xFF);
        header[9] = (uint8_t)((msg->msgid >> 16) & 0xFF);
    }
    checksum = crc_calculate(&header[1], (uint16_t)(header_len - 1));
    crc_accumulate_buffer(&checksum, (const char *)payload, length);
    crc_accumulate(crc_extra, &checksum);
    msg->checksum = checksum;
    msg->ck[0] = (uint8_t)(checksum & 0xFF);
    msg->ck[1] = (uint8_t)(checksum >> 8);
    payload[length] = msg->ck[0];
    payload[length + 1] = msg->ck[1];

    if (sign) {
        signature_len = mavlink_sign_packet(status->signing, msg->signature, header, header_len, payload, length, msg->ck);
    }
    return (uint16_t)(header_len + length + MAVLINK_NUM_CHECKSUM_BYTES + signature_len);
}

MAVLINK_HELPER uint16_t mavlink_finalize_message_chan(mavlink_message_t *msg, uint8_t system_id, uint8_t component_id,
                                                      uint8_t chan, uint8_t min_length, uint8_t length,
                                                      uint8_t crc_extra)
{
    return mavlink_finalize_message_buffer(msg, system_id, component_id, mavlink_get_channel_status(chan), min_length,
                                           length, crc_extra);
}

/* Finalizes on channel 0. */
MAVLINK_HELPER uint16_t mavlink_finalize_message(mavlink_message_t *msg, uint8_t system_id, uint8_t component_id,
                                                 uint8_t min_length, uint8_t length, uint8_t crc_extra)
{
    return mavlink_finalize_message_chan(msg, system_id, component_id, MAVLINK_COMM_0, min_length, length, crc_extra);
}

/* Length of the frame that mavlink_msg_to_send_buffer writes for a message. */
MAVLINK_HELPER uint16_t mavlink_msg_get_send_buffer_length(const mavlink_message_t *msg)
{
    if (msg->magic == MAVLINK_STX_MAVLINK1) {
        return (uint16_t)(msg->len + MAVLINK_CORE_HEADER_MAVLINK1_LEN + 1 + MAVLINK_NUM_CHECKSUM_BYTES);
    }
    return (uint16_t)(msg->len + MAVLINK_NUM_NON_PAYLOAD_BYTES
                      + ((msg->incompat_flags & MAVLINK_IFLAG_SIGNED) ? MAVLINK_SIGNATURE_BLOCK_LEN : 0));
}

/* Writes a finalized (or received) message as one frame, exactly as its header fields, payload,
   checksum and signature say; buf must hold MAVLINK_MAX_PACKET_LEN bytes. Returns the length. */
MAVLINK_HELPER uint16_t mavlink_msg_to_send_buffer(uint8_t *buf, const mavlink_message_t *msg)
{
    uint16_t n;
    const bool mavlink1 = msg->magic == MAVLINK_STX_MAVLINK1;
    const bool signed_frame = !mavlink1 && (msg->incompat_flags & MAVLINK_IFLAG_SIGNED) != 0;

    buf[0] = msg->magic;
    buf[1] = msg->len;
    if (mavlink1) {
        buf[2] = msg->seq;
        buf[3] = msg->sysid;
        buf[4] = msg->compid;
        buf[5] = (uint8_t)(msg->msgid & 0xFF);
        n = MAVLINK_CORE_HEADER_MAVLINK1_LEN + 1;
    } else {
        buf[2] = msg->incompat_flags;
        buf[3] = msg->compat_flags;
        buf[4] = msg->seq;
        buf[5] = msg->sysid;
        buf[6] = msg->compid;
        buf[7] = (uint8_t)(msg->msgid & 0xFF);
        buf[8] = (uint8_t)((msg->msgid >> 8) & 0xFF);
        buf[9] = (uint8_t)((msg->msgid >> 16) & 0xFF);
        n = MAVLINK_CORE_HEADER_LEN + 1;
    }
    memcpy(&buf[n], _MAV_PAYLOAD(msg), msg->len);
    n = (uint16_t)(n + msg->len);
    buf[n++] = (uint8_t)(msg->checksum & 0xFF);
    buf[n++] = (uint8_t)(msg->checksum >> 8);
    if (signed_frame) {
        memcpy(&buf[n], msg->signature, MAVLINK_SIGNATURE_BLOCK_LEN);
        n = (uint16_t)(n + MAVLINK_SIGNATURE_BLOCK_LEN);
    }
    return n;
}

/* ---- Parser ---- */

/* The parser keeps a channel's status so that each read of it has the width and address of the
   last write to the same bytes: a byte of the parse state (msg_received, packet_idx, parse_state)
   is read and written as its own field, a counter or flag as part of its whole 64-bit word
   (bytes 8 to 15 and 16 to 23). A read of a recent write that it does not match (a wide read of
   narrow writes, or a read at another offset) waits until that write reaches the cache, and the
   parser reads its status once for every byte. */
typedef char _mav_status_layout_check[(offsetof(mavlink_status_t, msg_received) < 8
                                       && offsetof(mavlink_status_t, packet_idx) < 8
                                       && offsetof(mavlink_status_t, parse_state) + sizeof(mavlink_parse_state_t) <= 8
                                       && offsetof(mavlink_status_t, buffer_overrun) == 8
                                       && offsetof(mavlink_status_t, packet_rx_drop_count) + 2 <= 16
                                       && offsetof(mavlink_status_t, flags) == 16
                                       && offsetof(mavlink_status_t, signature_wait) < 24
                                       && offsetof(mavlink_status_t, signing) == 24
                                       && sizeof(mavlink_status_t) == 40) ? 1 : -1];

MAVLINK_HELPER uint64_t _mav_status_word(const mavlink_status_t *status, size_t word)
{
    uint64_t w;
    memcpy(&w, (const char *)status + word, 8);
    return w;
}

/* A counter or flag field of the status, read through its whole word. */
MAVLINK_HELPER unsigned _mav_status_get(const mavlink_status_t *status, size_t offset, size_t width)
{
    const size_t word = offset & ~(size_t)7;
    const uint64_t mask = width == 1 ? 0xFFull : 0xFFFFull;
    return (unsigned)((_mav_status_word(status, word) >> (8 * (offset - word))) & mask);
}

/* Writes a counter or flag field of the status through its whole word. */
MAVLINK_HELPER void _mav_status_put(mavlink_status_t *status, size_t offset, size_t width, unsigned value)
{
    const size_t word = offset & ~(size_t)7;
    const unsigned shift = (unsigned)(8 * (offset - word));
    const uint64_t mask = (width == 1 ? 0xFFull : 0xFFFFull) << shift;
    uint64_t w = _mav_status_word(status, word);
    w = (w & ~mask) | (((uint64_t)value << shift) & mask);
    memcpy((char *)status + word, &w, 8);
}

#define _MAV_STATUS_GET(status, field) \
    _mav_status_get((status), offsetof(mavlink_status_t, field), sizeof(((mavlink_status_t *)0)->field))
#define _MAV_STATUS_PUT(status, field, value) \
    _mav_status_put((status), offsetof(mavlink_status_t, field), sizeof(((mavlink_status_t *)0)->field), \
                    (unsigned)(value))

/* Hands the caller a copy of the status after a byte, in few writes: the parse state from the
   values just written, then the rest. After a framing step, which may just have written the
   counter and flag words, those two are read one word at a time (volatile reads, so that the
   compiler does not merge them into a read wider than the writes); otherwise in one block. */
MAVLINK_HELPER void _mav_status_copy_out(mavlink_status_t *dst, const mavlink_status_t *src, uint8_t received,
                                         uint8_t idx, mavlink_parse_state_t state, bool by_word)
{
    const uint64_t head = (uint64_t)received << (8 * offsetof(mavlink_status_t, msg_received))
                          | (uint64_t)idx << (8 * offsetof(mavlink_status_t, packet_idx))
                          | (uint64_t)(uint32_t)state << (8 * offsetof(mavlink_status_t, parse_state));
    memcpy(dst, &head, 8);
    if (by_word) {
        const uint64_t counters = *(const volatile uint64_t *)(const void *)((const char *)src + 8);
        const uint64_t flags = *(const volatile uint64_t *)(const void *)((const char *)src + 16);
        memcpy((char *)dst + 8, &counters, 8);
        memcpy((char *)dst + 16, &flags, 8);
    } else {
        memcpy((char *)dst + 8, (const char *)src + 8, 16);
    }
    memcpy((char *)dst + 24, (const char *)src + 24, 16);
}

/* The copy after a framing step, from the status as that step left it. */
MAVLINK_HELPER void _mav_status_copy_out_words(mavlink_status_t *dst, const mavlink_status_t *src)
{
    _mav_status_copy_out(dst, src, src->msg_received, src->packet_idx, src->parse_state, true);
}

/* Byte k (0 the lowest) of a message's 24-bit id, which follows compid in the packed message:
   the parser writes the id a byte at a time, as it arrives, without reading it back. */
#define _MAV_MSGID_BYTE(msg, k) (((uint8_t *)&(msg)->compid)[1 + (k)])

MAVLINK_HELPER void _mav_parse_error(mavlink_status_t *status)
{
    _MAV_STATUS_PUT(status, parse_error, _MAV_STATUS_GET(status, parse_error) + 1);
}

/* Ends a frame whose checksum or signature has been checked: counts it and hands it out. */
MAVLINK_HELPER void _mav_frame_complete(mavlink_message_t *rxmsg, mavlink_status_t *status, uint8_t result,
                                        mavlink_message_t *r_message)
{
    status->msg_received = result;
    status->parse_state = MAVLINK_PARSE_STATE_IDLE;
    if (result == MAVLINK_FRAMING_OK) {
        uint64_t w = _mav_status_word(status, 8);
        const unsigned seq_shift = (unsigned)(8 * (offsetof(mavlink_status_t, current_rx_seq) - 8));
        const unsigned count_shift = (unsigned)(8 * (offsetof(mavlink_status_t, packet_rx_success_count) - 8));
        const uint64_t count = ((w >> count_shift) + 1) & 0xFFFFull;
        w = (w & ~((0xFFull << seq_shift) | (0xFFFFull << count_shift))) | ((uint64_t)rxmsg->seq << seq_shift)
            | (count << count_shift);
        memcpy((char *)status + 8, &w, 8);
    } else {
        if (result == MAVLINK_FRAMING_BAD_SIGNATURE) {
            _MAV_STATUS_PUT(status, flags, _MAV_STATUS_GET(status, flags) | MAVLINK_STATUS_FLAG_IN_BADSIG);
        }
        _mav_parse_error(status);
        _MAV_STATUS_PUT(status, packet_rx_drop_count, _MAV_STATUS_GET(status, packet_rx_drop_count) + 1);
    }
    if (r_message != NULL) {
        /* The header fields and the payload as far as it is meaningful (as received, or
           zero-extended to the message's full length), then the checksum and signature bytes.
           The checksum fields were written by the frame's last bytes and are copied one by one:
           a block copy's wide reads of them would wait until those writes reach memory. */
        const mavlink_msg_entry_t *entry = mavlink_get_msg_entry(rxmsg->msgid);
        const size_t payload_len = (entry != NULL && entry->max_msg_len > rxmsg->len) ? entry->max_msg_len : rxmsg->len;
        const size_t header_at = offsetof(mavlink_message_t, magic);
        const size_t length = offsetof(mavlink_message_t, payload64) - header_at + payload_len;
        char *to = (char *)r_message + header_at;
        const char *from = (const char *)rxmsg + header_at;
        size_t done;
        /* in 16-byte blocks, the first four always (most messages fit in them): the last block may
           take a few bytes past the payload's length, which hold no field */
        memcpy(to, from, 64);
        for (done = 64; done < length; done += 16) {
            memcpy(to + done, from + done, 16);
        }
        r_message->ck[0] = rxmsg->ck[0];
        r_message->ck[1] = rxmsg->ck[1];
        memcpy(r_message->signature, rxmsg->signature, sizeof(rxmsg->signature));
        /* a frame with a bad checksum keeps the one on the wire, so that a forwarded copy stays as
           it came */
        r_message->checksum = result == MAVLINK_FRAMING_BAD_CRC ? (uint16_t)(rxmsg->ck[0] | (rxmsg->ck[1] << 8))
                                                                : rxmsg->checksum;
    }
}

/* Checksum of a received frame: its header after the start byte, its payload as received and the
   message's CRC extra. The parser takes it once, when the frame's checksum arrives, rather than
   byte by byte. In the packed message the fields from len to msgid lie as a MAVLink 2 header does
   on the wire, directly before the payload, so a MAVLink 2 frame is summed in one pass. */
MAVLINK_HELPER uint16_t _mav_frame_checksum(const mavlink_message_t *rxmsg, bool mavlink1, uint8_t crc_extra)
{
    uint16_t crc;
    if (mavlink1) {
        uint8_t header[MAVLINK_CORE_HEADER_MAVLINK1_LEN];
        header[0] = rxmsg->len;
        header[1] = rxmsg->seq;
        header[2] = rxmsg->sysid;
        header[3] = rxmsg->compid;
        header[4] = (uint8_t)(rxmsg->msgid & 0xFF);
        crc = crc_calculate(header, MAVLINK_CORE_HEADER_MAVLINK1_LEN);
        crc_accumulate_buffer(&crc, _MAV_PAYLOAD(rxmsg), rxmsg->len);
        crc_accumulate(crc_extra, &crc);
    } else {
        crc = crc_calculate_with_extra(&rxmsg->len, (uint16_t)(MAVLINK_CORE_HEADER_LEN + rxmsg->len), crc_extra);
    }
    return crc;
}

/* The wire header of a MAVLink 2 frame after its start byte, as the packed message lays it out. */
typedef char _mav_message_layout_check[offsetof(mavlink_message_t, checksum) == 0
                                        && offsetof(mavlink_message_t, magic) + 64 <= offsetof(mavlink_message_t, ck)
                                        && offsetof(mavlink_message_t, magic) + ((offsetof(mavlink_message_t, payload64)
                                               - offsetof(mavlink_message_t, magic) + MAVLINK_MAX_PAYLOAD_LEN + 15) & ~(size_t)15)
                                               <= offsetof(mavlink_message_t, ck)
                                        && offsetof(mavlink_message_t, magic) == sizeof(((mavlink_message_t *)0)->checksum)
                                        && (offsetof(mavlink_message_t, len) + MAVLINK_CORE_HEADER_LEN
                                            == offsetof(mavlink_message_t, payload64)
                                        && offsetof(mavlink_message_t, incompat_flags) == offsetof(mavlink_message_t, len) + 1
                                        && offsetof(mavlink_message_t, compat_flags) == offsetof(mavlink_message_t, len) + 2
                                        && offsetof(mavlink_message_t, seq) == offsetof(mavlink_message_t, len) + 3
                                        && offsetof(mavlink_message_t, sysid) == offsetof(mavlink_message_t, len) + 4
                                        && offsetof(mavlink_message_t, compid) == offsetof(mavlink_message_t, len) + 5) ? 1 : -1];

/* A start byte: the frame's framing flags and a cleared header (the caller sets the state). The
   flag word is written only when it changes, which it does not in a stream of one kind. */
MAVLINK_HELPER void _mav_frame_start(mavlink_message_t *rxmsg, mavlink_status_t *status, uint8_t c)
{
    const unsigned flags = _MAV_STATUS_GET(status, flags);
    unsigned new_flags = flags & ~(unsigned)(MAVLINK_STATUS_FLAG_IN_MAVLINK1 | MAVLINK_STATUS_FLAG_IN_SIGNED
                                             | MAVLINK_STATUS_FLAG_IN_BADSIG);
    if (c == MAVLINK_STX_MAVLINK1) {
        new_flags |= MAVLINK_STATUS_FLAG_IN_MAVLINK1;
    }
    if (new_flags != flags) {
        _MAV_STATUS_PUT(status, flags, new_flags);
    }
    rxmsg->magic = c;
    rxmsg->len = 0;
    rxmsg->incompat_flags = 0;
    rxmsg->compat_flags = 0;
    rxmsg->msgid = 0;
}

/* The checksum's first byte: takes the frame's checksum and zero-extends a truncated payload.
   Returns the next state: whether the byte matched is known from it. */
MAVLINK_HELPER_COLD mavlink_parse_state_t _mav_frame_checksum_step(mavlink_message_t *rxmsg,
                                                                   const mavlink_status_t *status, uint8_t c)
{
    const mavlink_msg_entry_t *entry = mavlink_get_msg_entry(rxmsg->msgid);
    rxmsg->checksum = _mav_frame_checksum(rxmsg, (_MAV_STATUS_GET(status, flags) & MAVLINK_STATUS_FLAG_IN_MAVLINK1) != 0,
                                          entry ? entry->crc_extra : 0);
    rxmsg->ck[0] = c;
    /* a truncated payload reads as zeros up to the full length */
    if (entry != NULL && rxmsg->len < entry->max_msg_len) {
        memset(&_MAV_PAYLOAD_NON_CONST(rxmsg)[rxmsg->len], 0, (size_t)(entry->max_msg_len - rxmsg->len));
    }
    return (c == (rxmsg->checksum & 0xFF)) ? MAVLINK_PARSE_STATE_GOT_CRC1 : MAVLINK_PARSE_STATE_GOT_BAD_CRC1;
}

/* The parser's steps other than a payload byte: start, header, checksum and signature. */
MAVLINK_HELPER_COLD uint8_t _mav_frame_char_framing(mavlink_message_t *rxmsg, mavlink_status_t *status, uint8_t c,
                                                    mavlink_message_t *r_message)
{
    const mavlink_parse_state_t state = status->parse_state;
    const unsigned flags = _MAV_STATUS_GET(status, flags);

    switch (state) {
    case MAVLINK_PARSE_STATE_UNINIT:
    case MAVLINK_PARSE_STATE_IDLE:
        if (c == MAVLINK_STX || c == MAVLINK_STX_MAVLINK1) {
            _mav_frame_start(rxmsg, status, c);
            status->parse_state = MAVLINK_PARSE_STATE_GOT_STX;
        }
        break;

    case MAVLINK_PARSE_STATE_GOT_STX:
        rxmsg->len = c;
        status->packet_idx = 0;
        status->parse_state = (flags & MAVLINK_STATUS_FLAG_IN_MAVLINK1) ? MAVLINK_PARSE_STATE_GOT_COMPAT_FLAGS
                                                                          : MAVLINK_PARSE_STATE_GOT_LENGTH;
        break;

    case MAVLINK_PARSE_STATE_GOT_LENGTH:
        if ((c & ~MAVLINK_IFLAG_MASK) != 0) {
            /* a feature this library does not know: the frame cannot be read */
            _mav_parse_error(status);
            status->parse_state = MAVLINK_PARSE_STATE_IDLE;
            break;
        }
        rxmsg->incompat_flags = c;
        if (c & MAVLINK_IFLAG_SIGNED) {
            _MAV_STATUS_PUT(status, flags, flags | MAVLINK_STATUS_FLAG_IN_SIGNED);
        }
        status->parse_state = MAVLINK_PARSE_STATE_GOT_INCOMPAT_FLAGS;
        break;

    case MAVLINK_PARSE_STATE_GOT_PAYLOAD:
        status->parse_state = _mav_frame_checksum_step(rxmsg, status, c);
        break;

    case MAVLINK_PARSE_STATE_GOT_CRC1:
    case MAVLINK_PARSE_STATE_GOT_BAD_CRC1: {
        const bool crc_ok = state == MAVLINK_PARSE_STATE_GOT_CRC1 && c == (rxmsg->checksum >> 8);
        rxmsg->ck[1] = c;
        if (rxmsg->incompat_flags & MAVLINK_IFLAG_SIGNED) {
            /* the signature follows even when the checksum is already known to be wrong */
            status->parse_state = MAVLINK_PARSE_STATE_SIGNATURE_WAIT;
            _MAV_STATUS_PUT(status, signature_wait, MAVLINK_SIGNATURE_BLOCK_LEN);
        } else if (!crc_ok) {
            _mav_frame_complete(rxmsg, status, MAVLINK_FRAMING_BAD_CRC, r_message);
        } else if (status->signing != NULL
                   && (status->signing->accept_unsigned_callback == NULL
                       || !status->signing->accept_unsigned_callback(status, rxmsg->msgid))) {
            /* a signing channel takes unsigned frames only where the application allows them */
            _mav_frame_complete(rxmsg, status, MAVLINK_FRAMING_BAD_SIGNATURE, r_message);
        } else {
            _mav_frame_complete(rxmsg, status, MAVLINK_FRAMING_OK, r_message);
        }
        break;
    }

    case MAVLINK_PARSE_STATE_SIGNATURE_WAIT: {
        const unsigned wait = _MAV_STATUS_GET(status, signature_wait);
        if (wait == 0 || wait > MAVLINK_SIGNATURE_BLOCK_LEN) {
            /* not a count this parser wrote: drop the frame rather than write outside the block */
            _mav_parse_error(status);
            status->parse_state = MAVLINK_PARSE_STATE_IDLE;
            break;
        }
        rxmsg->signature[MAVLINK_SIGNATURE_BLOCK_LEN - wait] = c;
        _MAV_STATUS_PUT(status, signature_wait, wait - 1);
        if (wait == 1) {
            const bool crc_ok = rxmsg->ck[0] == (rxmsg->checksum & 0xFF) && rxmsg->ck[1] == (rxmsg->checksum >> 8);
            if (!crc_ok) {
                _mav_frame_complete(rxmsg, status, MAVLINK_FRAMING_BAD_CRC, r_message);
            } else {
                bool signature_ok = mavlink_signature_check(status->signing, status->signing_streams, rxmsg);
                if (!signature_ok && status->signing->accept_unsigned_callback != NULL
                    && status->signing->accept_unsigned_callback(status, rxmsg->msgid)) {
                    /* the application accepts this message even unsigned */
                    signature_ok = true;
                }
                _mav_frame_complete(rxmsg, status, signature_ok ? MAVLINK_FRAMING_OK : MAVLINK_FRAMING_BAD_SIGNATURE,
                                    r_message);
            }
        }
        break;
    }

    default:
        status->parse_state = MAVLINK_PARSE_STATE_IDLE;
        break;
    }

    return status->msg_received;
}

/* Feeds one byte to the parser of the given buffer and status. Returns MAVLINK_FRAMING_OK when the
   byte completes a good frame (copied to r_message), MAVLINK_FRAMING_BAD_CRC or
   MAVLINK_FRAMING_BAD_SIGNATURE when it completes a rejected one, MAVLINK_FRAMING_INCOMPLETE
   otherwise. A short MAVLink 2 payload is zero-extended to the message's full length.
   r_mavlink_status, when given, receives a copy of the status after the byte. */
MAVLINK_HELPER uint8_t mavlink_frame_char_buffer(mavlink_message_t *rxmsg, mavlink_status_t *status, uint8_t c,
                                                 mavlink_message_t *r_message, mavlink_status_t *r_mavlink_status)
{
    /* Each byte reads the status that the byte before wrote, and the caller's copy of the status is
       written for every byte: these reads and writes set the parser's speed. The steps of a good
       unsigned frame are handled here and touch only the fields that change; the checksum is taken
       over the whole frame when its checksum arrives; signatures, errors and bytes between frames
       go to _mav_frame_char_framing. */
    const mavlink_parse_state_t state = status->parse_state;
    uint8_t idx = status->packet_idx;
    mavlink_parse_state_t next;
    bool framing = false;
    if (state == MAVLINK_PARSE_STATE_GOT_MSGID3) {
        _MAV_PAYLOAD_NON_CONST(rxmsg)[idx] = (char)c;
        idx++;
        status->packet_idx = idx;
        next = idx == rxmsg->len ? MAVLINK_PARSE_STATE_GOT_PAYLOAD : MAVLINK_PARSE_STATE_GOT_MSGID3;
    } else if (state >= MAVLINK_PARSE_STATE_GOT_INCOMPAT_FLAGS && state <= MAVLINK_PARSE_STATE_GOT_MSGID2) {
        switch (state) {
        case MAVLINK_PARSE_STATE_GOT_INCOMPAT_FLAGS:
            rxmsg->compat_flags = c;
            next = MAVLINK_PARSE_STATE_GOT_COMPAT_FLAGS;
            break;
        case MAVLINK_PARSE_STATE_GOT_COMPAT_FLAGS:
            rxmsg->seq = c;
            next = MAVLINK_PARSE_STATE_GOT_SEQ;
            break;
        case MAVLINK_PARSE_STATE_GOT_SEQ:
            rxmsg->sysid = c;
            next = MAVLINK_PARSE_STATE_GOT_SYSID;
            break;
        case MAVLINK_PARSE_STATE_GOT_SYSID:
            rxmsg->compid = c;
            next = MAVLINK_PARSE_STATE_GOT_COMPID;
            break;
        case MAVLINK_PARSE_STATE_GOT_COMPID:
            _MAV_MSGID_BYTE(rxmsg, 0) = c;
            _MAV_MSGID_BYTE(rxmsg, 1) = 0;
            _MAV_MSGID_BYTE(rxmsg, 2) = 0;
            if (_MAV_STATUS_GET(status, flags) & MAVLINK_STATUS_FLAG_IN_MAVLINK1) {
                next = rxmsg->len > 0 ? MAVLINK_PARSE_STATE_GOT_MSGID3 : MAVLINK_PARSE_STATE_GOT_PAYLOAD;
            } else {
                next = MAVLINK_PARSE_STATE_GOT_MSGID1;
            }
            break;
        case MAVLINK_PARSE_STATE_GOT_MSGID1:
            _MAV_MSGID_BYTE(rxmsg, 1) = c;
            next = MAVLINK_PARSE_STATE_GOT_MSGID2;
            break;
        default: /* MAVLINK_PARSE_STATE_GOT_MSGID2 */
            _MAV_MSGID_BYTE(rxmsg, 2) = c;
            next = rxmsg->len > 0 ? MAVLINK_PARSE_STATE_GOT_MSGID3 : MAVLINK_PARSE_STATE_GOT_PAYLOAD;
            break;
        }
    } else if (state == MAVLINK_PARSE_STATE_GOT_STX) {
        rxmsg->len = c;
        idx = 0;
        status->packet_idx = 0;
        next = (_MAV_STATUS_GET(status, flags) & MAVLINK_STATUS_FLAG_IN_MAVLINK1) ? MAVLINK_PARSE_STATE_GOT_COMPAT_FLAGS
                                                                                  : MAVLINK_PARSE_STATE_GOT_LENGTH;
        framing = true;
    } else if (state == MAVLINK_PARSE_STATE_GOT_LENGTH && c == 0) {
        rxmsg->incompat_flags = 0;
        next = MAVLINK_PARSE_STATE_GOT_INCOMPAT_FLAGS;
        framing = true;
    } else if (state <= MAVLINK_PARSE_STATE_IDLE && (c == MAVLINK_STX || c == MAVLINK_STX_MAVLINK1)) {
        _mav_frame_start(rxmsg, status, c);
        next = MAVLINK_PARSE_STATE_GOT_STX;
        framing = true;
    } else if (state == MAVLINK_PARSE_STATE_GOT_PAYLOAD) {
        next = _mav_frame_checksum_step(rxmsg, status, c);
        framing = true;
    } else if (state == MAVLINK_PARSE_STATE_GOT_CRC1 && c == (rxmsg->checksum >> 8)
               && (rxmsg->incompat_flags & MAVLINK_IFLAG_SIGNED) == 0 && status->signing == NULL) {
        /* a good unsigned frame on a channel that does not sign */
        rxmsg->ck[1] = c;
        _mav_frame_complete(rxmsg, status, MAVLINK_FRAMING_OK, r_message);
        if (r_mavlink_status != NULL) {
            _mav_status_copy_out_words(r_mavlink_status, status);
        }
        return MAVLINK_FRAMING_OK;
    } else {
        uint8_t result;
        status->msg_received = MAVLINK_FRAMING_INCOMPLETE;
        result = _mav_frame_char_framing(rxmsg, status, c, r_message);
        if (r_mavlink_status != NULL) {
            _mav_status_copy_out_words(r_mavlink_status, status);
        }
        return result;
    }
    /* msg_received is MAVLINK_FRAMING_INCOMPLETE after every byte but the last of a frame; the
       fields are written only when they change. */
    if (status->msg_received != MAVLINK_FRAMING_INCOMPLETE) {
        status->msg_received = MAVLINK_FRAMING_INCOMPLETE;
    }
    if (next != state) {
        status->parse_state = next;
    }
    if (r_mavlink_status != NULL) {
        _mav_status_copy_out(r_mavlink_status, status, MAVLINK_FRAMING_INCOMPLETE, idx, next, framing);
    }
    return MAVLINK_FRAMING_INCOMPLETE;
}

/* Feeds one byte to the parser of a channel; see mavlink_frame_char_buffer. */
MAVLINK_HELPER uint8_t mavlink_frame_char(uint8_t chan, uint8_t c, mavlink_message_t *r_message,
                                          mavlink_status_t *r_mavlink_status)
{
    return mavlink_frame_char_buffer(mavlink_get_channel_buffer(chan), mavlink_get_channel_status(chan), c, r_message,
                                     r_mavlink_status);
}

/* Feeds one byte to the parser of a channel. Returns 1 when the byte completes a good frame, which
   is then in r_message; a frame with a bad checksum or signature is dropped (returns 0) and
   counted in the channel's parse_error and packet_rx_drop_count. */
MAVLINK_HELPER uint8_t mavlink_parse_char(uint8_t chan, uint8_t c, mavlink_message_t *r_message,
                                          mavlink_status_t *r_mavlink_status)
{
    return mavlink_frame_char(chan, c, r_message, r_mavlink_status) == MAVLINK_FRAMING_OK ? 1 : 0;
}
