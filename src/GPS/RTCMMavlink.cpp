/*
 * Passes correction frames on to the vehicles. RTCMDataUpdate counts the bytes for a bandwidth
 * line on standard output, then packs the frame into one record or several numbered fragments, and
 * sendMessageToVehicle encodes each record for each vehicle's primary link. The fragments of a
 * frame share one sequence number, which advances only after the whole frame has been handed over.
 */
#include "RTCMMavlink.h"

#include "LinkInterface.h"
#include "MAVLinkProtocol.h"
#include "MultiVehicleManager.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VyrLoggingCategory.h"
#include "VyrToolbox.h"

#include <cstdio>
#include <cstring>

RTCMMavlink::RTCMMavlink(VyrToolbox* toolbox)
    : _toolbox(toolbox)
{
    _bandwidthTimer.start();
}

void RTCMMavlink::RTCMDataUpdate(QByteArray message)
{
    _bandwidthByteCounter += message.size();
    const qint64 elapsed = _bandwidthTimer.elapsed();
    if (elapsed > 1000) {
        // Bytes per millisecond are scaled to kB/s: 2048 bytes in 2000 ms print as 1.00. Frames
        // dropped below are counted too.
        std::printf("RTCM bandwidth: %.2f kB/s\n", _bandwidthByteCounter / static_cast<double>(elapsed) * 1000.0 / 1024.0);
        std::fflush(stdout);
        _bandwidthTimer.start();
        _bandwidthByteCounter = 0;
    }

    if (message.size() > kPieceSize * kMaxPieces) {
        // A fifth piece would need a fragment id that runs into the sequence bits.
        qCWarning(RTKGPSLog) << "RTCM frame of" << message.size() << "bytes is too long to forward; dropped";
        return;
    }

    mavlink_gps_rtcm_data_t record;
    std::memset(&record, 0, sizeof(record));
    if (message.size() < kPieceSize) {
        record.len = static_cast<uint8_t>(message.size());
        // The cast keeps the low five bits of the sequence number, so 33 is sent as 1.
        record.flags = static_cast<uint8_t>(_sequenceId << 3);
        std::memcpy(record.data, message.constData(), static_cast<size_t>(message.size()));
        sendMessageToVehicle(record);
    } else {
        // A vehicle takes a full fragment as "more follows": a frame that ends with one is
        // completed by an empty fragment. A fourth fragment always ends the frame.
        const int pieces = qMin(message.size() / kPieceSize + 1, kMaxPieces);
        // A frame of 400 bytes gives pieces of 180, 180 and 40; one of 180 gives 180 and 0; one of
        // 720 gives four full pieces.
        for (int piece = 0; piece < pieces; ++piece) {
            const int start = piece * kPieceSize;
            const int length = qMin(kPieceSize, message.size() - start);
            // Clears the previous piece, whose bytes would otherwise remain behind a shorter one.
            std::memset(record.data, 0, sizeof(record.data));
            // Bit 0 marks a fragment, bits 1 and 2 hold its number, and the rest the sequence:
            // piece 2 of sequence 5 gives 1 + 4 + 40 = 45.
            record.flags = static_cast<uint8_t>(1 | (piece << 1) | (_sequenceId << 3));
            record.len = static_cast<uint8_t>(length);
            std::memcpy(record.data, message.constData() + start, static_cast<size_t>(length));
            sendMessageToVehicle(record);
        }
    }
    ++_sequenceId;
}

void RTCMMavlink::sendMessageToVehicle(const mavlink_gps_rtcm_data_t& record)
{
    if (!_toolbox || !_toolbox->multiVehicleManager() || !_toolbox->mavlinkProtocol()) {
        return;
    }
    QmlObjectListModel* vehicles = _toolbox->multiVehicleManager()->vehicles();
    const uint8_t systemId = static_cast<uint8_t>(_toolbox->mavlinkProtocol()->systemId());
    for (int i = 0; i < vehicles->count(); ++i) {
        Vehicle* vehicle = vehicles->value<Vehicle*>(i);
        if (!vehicle || !vehicle->vehicleLinkManager()) {
            continue;
        }
        // Holding the shared pointer keeps the link alive until the send call returns.
        const SharedLinkInterfacePtr link = vehicle->vehicleLinkManager()->primaryLink().lock();
        if (!link || !link->mavlinkChannelIsSet()) {
            continue;
        }
        mavlink_message_t message;
        // Encoded anew for each vehicle, because MAVLink numbers its messages per channel.
        mavlink_msg_gps_rtcm_data_encode_chan(systemId, kComponentId, link->mavlinkChannel(), &message, &record);
        vehicle->sendMessageOnLinkThreadSafe(link.get(), message);
    }
}
