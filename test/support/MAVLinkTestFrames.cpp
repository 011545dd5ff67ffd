/*
 * Packs single MAVLink messages into wire bytes and reads a telemetry log back into records. Each
 * builder sets the sequence number and framing in the status of channel 0, packs on that channel
 * and hands the message to toBytes. The builders share that status, so no other pack on the
 * channel may come between the two steps. The log reader goes the opposite way, through the
 * MAVLink parser, on the last channel.
 */
#include "MAVLinkTestFrames.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace MAVLinkTestFrames {

namespace {
constexpr uint8_t kPackChannel = MAVLINK_COMM_0;

// The pack functions take sequence number and framing from the channel's status, not from
// arguments, and advance current_tx_seq after each frame. Setting both before every pack makes a
// frame independent of those built before it.
void preparePack(uint8_t sequence, bool mavlink2)
{
    mavlink_status_t* status = mavlink_get_channel_status(kPackChannel);
    status->current_tx_seq = sequence;
    if (mavlink2) {
        status->flags &= ~MAVLINK_STATUS_FLAG_OUT_MAVLINK1;
    } else {
        status->flags |= MAVLINK_STATUS_FLAG_OUT_MAVLINK1;
    }
}
} // namespace

QByteArray toBytes(const mavlink_message_t& message)
{
    uint8_t buffer[MAVLINK_MAX_PACKET_LEN];
    const uint16_t length = mavlink_msg_to_send_buffer(buffer, &message);
    // QByteArray copies the bytes, so the result outlives the local buffer.
    return QByteArray(reinterpret_cast<const char*>(buffer), length);
}

QByteArray heartbeat(uint8_t systemId, uint8_t componentId, uint8_t sequence, bool mavlink2,
                     uint8_t autopilot, uint8_t type, uint8_t baseMode)
{
    preparePack(sequence, mavlink2);
    mavlink_message_t message;
    // The pack function takes type before autopilot, the reverse of this function's parameters.
    // Both are uint8_t, so a swap would compile unnoticed.
    mavlink_msg_heartbeat_pack_chan(systemId, componentId, kPackChannel, &message,
                                    type, autopilot, baseMode, 0, MAV_STATE_ACTIVE);
    return toBytes(message);
}

QByteArray highLatency(uint8_t systemId, uint8_t componentId, uint8_t sequence, bool mavlink2)
{
    preparePack(sequence, mavlink2);
    mavlink_high_latency_t highLatency;
    std::memset(&highLatency, 0, sizeof(highLatency));
    // Latitude in degrees times 1e7: 47.397742 degrees.
    highLatency.latitude = 473977420;
    mavlink_message_t message;
    mavlink_msg_high_latency_encode_chan(systemId, componentId, kPackChannel, &message, &highLatency);
    return toBytes(message);
}

QByteArray highLatency2(uint8_t systemId, uint8_t componentId, uint8_t sequence, uint8_t autopilot, uint8_t type)
{
    // Always MAVLink 2 framing, which drops trailing zero bytes of the payload, so this mostly
    // zero message gives a frame shorter than its full length.
    preparePack(sequence, true);
    mavlink_high_latency2_t highLatency2;
    std::memset(&highLatency2, 0, sizeof(highLatency2));
    highLatency2.autopilot = autopilot;
    highLatency2.type      = type;
    mavlink_message_t message;
    mavlink_msg_high_latency2_encode_chan(systemId, componentId, kPackChannel, &message, &highLatency2);
    return toBytes(message);
}

QByteArray attitude(uint8_t systemId, uint8_t componentId, uint8_t sequence, bool mavlink2, uint32_t timeBootMs)
{
    preparePack(sequence, mavlink2);
    mavlink_message_t message;
    mavlink_msg_attitude_pack_chan(systemId, componentId, kPackChannel, &message,
                                   timeBootMs, 0.1f, -0.2f, 1.5f, 0.01f, 0.02f, 0.03f);
    return toBytes(message);
}

QByteArray statusText(uint8_t systemId, uint8_t componentId, uint8_t sequence, bool mavlink2,
                      uint8_t severity, const char* text)
{
    preparePack(sequence, mavlink2);
    mavlink_statustext_t statusText;
    std::memset(&statusText, 0, sizeof(statusText));
    statusText.severity = severity;
    // The text field needs no terminator when it is full: a text of 60 characters is sent as its
    // first 50. Shorter texts end in the zeros of the memset above.
    std::memcpy(statusText.text, text, std::min(std::strlen(text), sizeof(statusText.text)));
    mavlink_message_t message;
    mavlink_msg_statustext_encode_chan(systemId, componentId, kPackChannel, &message, &statusText);
    return toBytes(message);
}

// After a failure the list still holds the records read before the bad one, so check ok, which
// must not be null. An empty file gives an empty list and ok true.
QList<LogRecord> readTelemetryLog(const QString& path, bool* ok)
{
    *ok = false;
    QList<LogRecord> records;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return records;
    }
    const QByteArray data = file.readAll();

    // A channel of its own so that parse state of the code under test is not disturbed.
    const uint8_t channel = MAVLINK_COMM_NUM_BUFFERS - 1;
    int position = 0;
    while (position < data.size()) {
        if (data.size() - position < 8) {
            return records;
        }
        LogRecord record;
        record.timestamp = qFromBigEndian<quint64>(data.constData() + position);
        position += 8;

        mavlink_status_t* channelStatus = mavlink_get_channel_status(channel);
        // The channel status outlives this call; clearing it starts each record with an idle
        // parser.
        std::memset(channelStatus, 0, sizeof(*channelStatus));
        mavlink_status_t status;
        const int frameStart = position;
        const uint8_t startByte = static_cast<uint8_t>(data[frameStart]);
        // The parser skips bytes that lie outside a frame. Without this check, junk after a time
        // stamp would end up in the record's frame.
        if (startByte != MAVLINK_STX_MAVLINK1 && startByte != MAVLINK_STX) {
            return records;
        }
        bool complete = false;
        while (position < data.size()) {
            const uint8_t result = mavlink_parse_char(channel, static_cast<uint8_t>(data[position++]), &record.message, &status);
            if (result == MAVLINK_FRAMING_OK) {
                complete = true;
                break;
            }
            if (result != MAVLINK_FRAMING_INCOMPLETE) {
                return records;
            }
        }
        if (!complete) {
            return records;
        }
        // A first record with a 17-byte MAVLink 1 heartbeat has frameStart 8 and ends at position
        // 25, so the 17 bytes from 8 on are the frame without its time stamp.
        record.frame = data.mid(frameStart, position - frameStart);
        records.append(record);
    }
    *ok = true;
    return records;
}

} // namespace MAVLinkTestFrames
