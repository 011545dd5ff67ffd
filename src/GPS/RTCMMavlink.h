#pragma once

#include "MAVLinkLib.h"
#include "ProtocolTimeSource.h"

#include <QByteArray>
#include <QObject>

class VyrToolbox;

/// Sends every RTCM3 frame of the RTK base receiver to every connected vehicle as GPS_RTCM_DATA
/// messages on the vehicle's primary link, cut into pieces of 180 bytes where it does not fit
/// one. Lives on the GUI thread; frames arrive as queued copies.
class RTCMMavlink : public QObject
{
    Q_OBJECT

public:
    static constexpr int kPieceSize = 180;
    /// The 2-bit fragment id numbers at most four pieces.
    static constexpr int kMaxPieces = 4;
    static constexpr uint8_t kComponentId = 190;

    explicit RTCMMavlink(VyrToolbox* toolbox);

    /// One complete RTCM3 frame.
    void RTCMDataUpdate(QByteArray message);
    /// Sends the record to every vehicle that has a primary link.
    void sendMessageToVehicle(const mavlink_gps_rtcm_data_t& record);

    uint8_t sequenceId() const { return _sequenceId; }

private:
    VyrToolbox*          _toolbox = nullptr;
    ProtocolElapsedTimer _bandwidthTimer;
    int                  _bandwidthByteCounter = 0;
    uint8_t              _sequenceId = 0;
};
