/*
 * Reassembles an image that a vehicle sends in MAVLink packets and decodes it on request. A
 * handshake clears the old state and fixes size, payload and type; data packets then fill the byte
 * buffer in any order. The packets field of the stored handshake serves as a countdown of packets
 * still missing. At zero imageReady is emitted, and getImage can be called until the next
 * handshake clears the buffer.
 */
#include "ImageProtocolManager.h"

#include "VyrLoggingCategory.h"

#include <QBuffer>
#include <QImageReader>

#include <cstring>

VYR_LOGGING_CATEGORY(ImageProtocolManagerLog, "ImageProtocolManagerLog")

namespace {

// Upper bound of what one message can supply; a larger payload would make the copy in _handleData
// read past the data field.
constexpr int kDataFieldBytes = MAVLINK_MSG_ENCAPSULATED_DATA_FIELD_DATA_LEN;   // 253

} // namespace

ImageProtocolManager::ImageProtocolManager()
    : QObject(nullptr)
{
}

void ImageProtocolManager::mavlinkMessageReceived(const mavlink_message_t& message)
{
    switch (message.msgid) {
    case MAVLINK_MSG_ID_DATA_TRANSMISSION_HANDSHAKE:
        _handleHandshake(message);
        break;
    case MAVLINK_MSG_ID_ENCAPSULATED_DATA:
        _handleData(message);
        break;
    default:
        break;
    }
}

void ImageProtocolManager::_handleHandshake(const mavlink_message_t& message)
{
    if (_imageHandshake.packets != 0) {
        qCWarning(ImageProtocolManagerLog) << "DATA_TRANSMISSION_HANDSHAKE: Previous image transmission incomplete.";
    }
    // Cleared even if the new handshake is refused, so getImage then finds no bytes instead of the
    // previous image.
    _imageBytes.clear();
    _packetsReceived.clear();
    mavlink_msg_data_transmission_handshake_decode(&message, &_imageHandshake);
    qCDebug(ImageProtocolManagerLog) << QStringLiteral("DATA_TRANSMISSION_HANDSHAKE: type(%1) width(%2) height (%3)")
                                            .arg(_imageHandshake.type).arg(_imageHandshake.width).arg(_imageHandshake.height);
    if (_imageHandshake.packets == 0) {
        return;
    }

    // The vehicle's announcement decides how much is stored and when the image counts as
    // complete: it is checked before anything is accepted.
    const quint64 pixels = quint64(_imageHandshake.width) * _imageHandshake.height;
    if (_imageHandshake.size == 0 || _imageHandshake.size > kMaxImageBytes || pixels > kMaxImagePixels
        || _imageHandshake.payload == 0 || _imageHandshake.payload > kDataFieldBytes) {
        qCWarning(ImageProtocolManagerLog) << "DATA_TRANSMISSION_HANDSHAKE: image refused: size" << _imageHandshake.size
                                           << "width" << _imageHandshake.width << "height" << _imageHandshake.height
                                           << "payload" << _imageHandshake.payload;
        // Zero makes _handleData ignore the packets that follow.
        _imageHandshake.packets = 0;
        return;
    }

    // Every packet whose bytes start inside the image is needed, whatever count was announced:
    // fewer would leave a hole, more could never arrive.
    const quint32 needed = (_imageHandshake.size + _imageHandshake.payload - 1) / _imageHandshake.payload;
    if (needed > kMaxPackets) {
        qCWarning(ImageProtocolManagerLog) << "DATA_TRANSMISSION_HANDSHAKE: image refused: size" << _imageHandshake.size
                                           << "needs" << needed << "packets of" << _imageHandshake.payload << "bytes";
        _imageHandshake.packets = 0;
        return;
    }
    if (needed != _imageHandshake.packets) {
        qCWarning(ImageProtocolManagerLog) << "DATA_TRANSMISSION_HANDSHAKE: announced" << _imageHandshake.packets
                                           << "packets, the image size needs" << needed;
        // The countdown must start at the number needed. The cast keeps the value only while
        // kMaxPackets is no more than 65535.
        _imageHandshake.packets = static_cast<uint16_t>(needed);
    }
    // One bit per packet. The array was emptied above, so every bit starts as false.
    _packetsReceived.resize(static_cast<int>(needed));
}

void ImageProtocolManager::_handleData(const mavlink_message_t& message)
{
    // Also reached by late repeats once an image is complete, since the countdown is then zero.
    if (_imageHandshake.packets == 0) {
        qCWarning(ImageProtocolManagerLog) << "ENCAPSULATED_DATA: received with no prior DATA_TRANSMISSION_HANDSHAKE.";
        return;
    }

    mavlink_encapsulated_data_t data;
    mavlink_msg_encapsulated_data_decode(&message, &data);

    // The sequence number alone decides the position. With size 1000 and payload 253, packet 3
    // starts at 759 and is accepted, while packet 4 would start at 1012 and is refused. This check
    // also keeps seqnr inside the bit array.
    const quint64 offset = quint64(_imageHandshake.payload) * data.seqnr;
    if (offset >= _imageHandshake.size) {
        qCWarning(ImageProtocolManagerLog) << "ENCAPSULATED_DATA: seqnr is past end of image size. seqnr:" << data.seqnr
                                           << "_imageHandshake.size" << _imageHandshake.size;
        return;
    }
    // A repeat must not lower the countdown, or the image would be reported complete with a packet
    // still missing.
    if (_packetsReceived.testBit(data.seqnr)) {
        qCDebug(ImageProtocolManagerLog) << "ENCAPSULATED_DATA: repeated packet ignored. seqnr:" << data.seqnr;
        return;
    }

    const int bytes = qMin<int>(_imageHandshake.payload, kDataFieldBytes);
    const int end   = static_cast<int>(offset) + bytes;
    // A packet may arrive ahead of earlier ones. If packet 2 comes first, the buffer grows to 759
    // bytes and the first 506 stay zero until packets 0 and 1 fill them. Growing must precede the
    // copy, which writes straight into the buffer.
    if (_imageBytes.size() < end) {
        _imageBytes.append(QByteArray(end - _imageBytes.size(), '\0'));
    }
    std::memcpy(_imageBytes.data() + offset, data.data, static_cast<size_t>(bytes));

    _packetsReceived.setBit(data.seqnr);
    // Reaches zero once per image, when the last missing packet is in, whichever one that is.
    if (--_imageHandshake.packets == 0) {
        emit imageReady();
    }
}

// Returns a null image on failure, so callers need to test for that. The bytes are kept, so it can
// be called again for the same image.
QImage ImageProtocolManager::getImage()
{
    QImage image;

    if (_imageBytes.isEmpty()) {
        qCWarning(ImageProtocolManagerLog) << "getImage: Called when no image available";
        return image;
    }
    if (_imageHandshake.packets != 0) {
        qCWarning(ImageProtocolManagerLog) << "getImage: Called when image is imcomplete. _imageHandshake.packets:"
                                           << _imageHandshake.packets;
        return image;
    }

    switch (_imageHandshake.type) {
    case MAVLINK_DATA_STREAM_IMG_RAW8U:
    case MAVLINK_DATA_STREAM_IMG_RAW32U: {
        // Raw pixels carry no dimensions, so a PGM header is built from the handshake, such as
        // "P5", "640 480" and "255" on three lines, and the pixels follow it.
        QByteArray pgm = QStringLiteral("P5\n%1 %2\n%3\n").arg(_imageHandshake.width).arg(_imageHandshake.height).arg(255).toLatin1();
        pgm.append(_imageBytes);
        if (!image.loadFromData(pgm, "PGM")) {
            qCWarning(ImageProtocolManagerLog) << "getImage: IMG_RAW8U QImage::loadFromData failed";
        }
        break;
    }
    case MAVLINK_DATA_STREAM_IMG_JPEG:
    case MAVLINK_DATA_STREAM_IMG_BMP:
    case MAVLINK_DATA_STREAM_IMG_PGM:
    case MAVLINK_DATA_STREAM_IMG_PNG:
    {
        // The header's size is read before anything is decoded: a small file can announce an
        // image of gigabytes.
        QBuffer      buffer(&_imageBytes);
        QImageReader reader(&buffer);
        // The buffer has to be open before canRead can look at the header; the short circuit keeps
        // that order.
        if (!buffer.open(QIODevice::ReadOnly) || !reader.canRead()) {
            qCWarning(ImageProtocolManagerLog) << "getImage: Known header QImage::loadFromData failed";
            break;
        }
        const QSize   size      = reader.size();
        const QSize   announced(_imageHandshake.width, _imageHandshake.height);
        const quint64 pixels    = size.isValid() ? quint64(size.width()) * quint64(size.height()) : 0;
        // A handshake with 0 x 0 announces no dimensions, and only the pixel limit applies. If
        // either one is nonzero, both must match the header: 640 x 0 refuses a 640 x 480 image.
        const bool    announces = _imageHandshake.width != 0 || _imageHandshake.height != 0;
        if (!size.isValid() || size.isEmpty() || pixels > kMaxImagePixels || (announces && size != announced)) {
            qCWarning(ImageProtocolManagerLog).noquote()
                << QStringLiteral("getImage: image of %1x%2 pixels refused (announced %3x%4, at most %5 pixels)")
                       .arg(size.width()).arg(size.height()).arg(announced.width()).arg(announced.height()).arg(kMaxImagePixels);
            break;
        }
        if (!reader.read(&image)) {
            qCWarning(ImageProtocolManagerLog) << "getImage: Known header QImage::loadFromData failed";
            // A failed read may have left something in the image; a fresh one keeps the null
            // result for failures.
            image = QImage();
        }
        break;
    }
    default:
        qCWarning(ImageProtocolManagerLog) << "getImage: Unsupported image type:" << _imageHandshake.type;
        break;
    }

    return image;
}
