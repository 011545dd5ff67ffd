#pragma once

#include "MAVLinkLib.h"

#include <QBitArray>
#include <QByteArray>
#include <QImage>
#include <QLoggingCategory>
#include <QObject>

Q_DECLARE_LOGGING_CATEGORY(ImageProtocolManagerLog)

/// Receives still images sent with the MAVLink image transmission messages: a
/// DATA_TRANSMISSION_HANDSHAKE announces an image, ENCAPSULATED_DATA packets carry its bytes in
/// any order. Receive only: it sends nothing to the vehicle.
class ImageProtocolManager : public QObject
{
    Q_OBJECT

public:
    ImageProtocolManager();

    /// Acts on DATA_TRANSMISSION_HANDSHAKE and ENCAPSULATED_DATA, ignores every other message.
    void mavlinkMessageReceived(const mavlink_message_t& message);

    /// The decoded image of the last complete transfer, or a null image.
    QImage getImage();

    /// Packets still missing from the image being received (0: idle or complete).
    int  packetsMissing() const { return _imageHandshake.packets; }

    /// The largest image accepted: what ENCAPSULATED_DATA can address (65535 packets of 253 bytes).
    static constexpr quint32 kMaxImageBytes = 65535u * 253u;
    /// The most packets the sequence numbers can tell apart.
    static constexpr quint32 kMaxPackets = 65535u;
    /// The most pixels a received image may have, announced or in its own header.
    static constexpr quint32 kMaxImagePixels = kMaxImageBytes;

signals:
    void imageReady();

private:
    void _handleHandshake(const mavlink_message_t& message);
    void _handleData(const mavlink_message_t& message);

    mavlink_data_transmission_handshake_t   _imageHandshake{};
    QByteArray                              _imageBytes;
    /// One bit per packet of the image being received: set once the packet has arrived.
    QBitArray                               _packetsReceived;
};
