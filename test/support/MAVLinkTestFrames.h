#pragma once

#include "MAVLinkLib.h"

#include <QByteArray>
#include <QList>

#include <cstdint>

/// Builds MAVLink frames as a vehicle would send them, with a chosen sequence number and
/// framing. Frames are packed on channel 0, which the link manager never hands to a link.
namespace MAVLinkTestFrames {

QByteArray toBytes(const mavlink_message_t& message);

/// Packs on channel 0 with the given sequence number, MAVLink 1 or 2 framing.
QByteArray heartbeat(uint8_t systemId, uint8_t componentId, uint8_t sequence, bool mavlink2,
                     uint8_t autopilot = MAV_AUTOPILOT_ARDUPILOTMEGA, uint8_t type = MAV_TYPE_QUADROTOR,
                     uint8_t baseMode = 0);
QByteArray highLatency(uint8_t systemId, uint8_t componentId, uint8_t sequence, bool mavlink2);
QByteArray highLatency2(uint8_t systemId, uint8_t componentId, uint8_t sequence,
                        uint8_t autopilot, uint8_t type);
QByteArray attitude(uint8_t systemId, uint8_t componentId, uint8_t sequence, bool mavlink2, uint32_t timeBootMs);
QByteArray statusText(uint8_t systemId, uint8_t componentId, uint8_t sequence, bool mavlink2,
                      uint8_t severity, const char* text);

/// One record of a telemetry log read back with the MAVLink parser.
struct LogRecord {
    quint64           timestamp = 0;
    QByteArray        frame;
    mavlink_message_t message;
};

/// Reads a telemetry log: 8-byte big-endian time stamp, then one frame, repeated.
/// ok is false when the file ends inside a record or a record does not hold a valid frame.
QList<LogRecord> readTelemetryLog(const QString& path, bool* ok);

} // namespace MAVLinkTestFrames
