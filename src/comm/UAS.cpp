/*
 * Turns two kinds of MAVLink message about on-board logs into signals and sends a receiver pairing
 * command through the vehicle. Received messages enter at receiveMessage, which filters them by
 * system id, decodes the log ones and emits the result at once. Commands leave through the vehicle
 * pointer, which the object does not own and which may be null.
 */
#include "UAS.h"

#include "VyrLoggingCategory.h"
#include "ProtocolTimeSource.h"
#include "Vehicle.h"

#include <cstring>

VYR_LOGGING_CATEGORY(UASLog, "UASLog")

UAS::UAS(int uasId, Vehicle* vehicle, QObject* parent)
    : UASInterface(parent)
    , _uasId(uasId)
    , _startTime(ProtocolTimeSource::instance()->currentMSecsSinceEpoch())
    , _vehicle(vehicle)
{
}

quint64 UAS::getUptime() const
{
    if (_startTime == 0) {
        return 0;
    }
    return static_cast<quint64>(ProtocolTimeSource::instance()->currentMSecsSinceEpoch() - _startTime);
}

void UAS::receiveMessage(mavlink_message_t message)
{
    if (message.sysid != _uasId) {
        return;
    }

    switch (message.msgid) {
    case MAVLINK_MSG_ID_LOG_ENTRY: {
        mavlink_log_entry_t entry;
        mavlink_msg_log_entry_decode(&message, &entry);
        emit logEntry(this, entry.time_utc, entry.size, entry.id, entry.num_logs, entry.last_log_num);
        break;
    }
    case MAVLINK_MSG_ID_LOG_DATA: {
        mavlink_log_data_t data;
        mavlink_msg_log_data_decode(&message, &data);
        // The pointer refers to the local variable above, so a receiver needs a direct connection
        // and must copy the bytes it keeps.
        emit logData(this, data.ofs, data.id, data.count, data.data);
        break;
    }
    default:
        break;
    }
}

void UAS::pairRX(int rxType, int rxSubType)
{
    // Without a vehicle the request is dropped silently.
    if (_vehicle) {
        _vehicle->_sendMavCommandWorker(false,                          // COMMAND_LONG
                                        true,                           // show errors
                                        nullptr, nullptr,               // no result handler
                                        _vehicle->defaultComponentId(),
                                        MAV_CMD_START_RX_PAIR,
                                        MAV_FRAME_GLOBAL,
                                        static_cast<float>(rxType), static_cast<float>(rxSubType),
                                        0, 0, 0, 0, 0);
    }
}
