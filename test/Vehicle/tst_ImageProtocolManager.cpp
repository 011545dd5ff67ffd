/*
 * Feeds packed MAVLink messages to a vehicle's image manager and checks how a handshake and its
 * numbered data packets become a picture, and which announcements and pictures are refused. Free
 * functions build the handshake, the data packets and the picture bytes; a test connects a
 * scripted vehicle, passes the messages through deliver and then reads the missing-packet count,
 * the image or the signals. An expected warning must be registered before the call that emits it,
 * because Qt Test fails a test whose registered message never comes. The fixture is set up and
 * torn down around every data row, so no transfer carries over into the next one.
 */
#include "AutopilotVersionResponder.h"
#include "ImageProtocolManager.h"
#include "MAVLinkProtocol.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"
#include "VyrImageProvider.h"
#include "VyrToolbox.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

mavlink_message_t handshake(uint32_t size, uint16_t width, uint16_t height, uint16_t packets, uint8_t type,
                            uint8_t payload = 253)
{
    mavlink_message_t message;
    // The packer takes the type ahead of the size, while this helper takes it near the end so that
    // payload can have a default. The closing 0 is the JPEG quality field.
    mavlink_msg_data_transmission_handshake_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, type, size,
                                                      width, height, packets, payload, 0);
    return message;
}

/// Packet seqnr of an image whose byte i is pattern(i).
mavlink_message_t dataPacket(uint16_t seqnr, const QByteArray& image, int payload = 253)
{
    // Zeroed because the packer copies all 253 bytes however short the part is. Packet 3 of a 1000
    // byte image holds 241 image bytes and 12 zeros.
    uint8_t bytes[253] = {};
    // The payload must be the one announced in the handshake, since the offset is seqnr * payload.
    // A start past the end gives an empty part, so packet 4 of 1000 bytes (offset 1012) goes out
    // as zeros.
    const QByteArray part = image.mid(seqnr * payload, qMin(payload, 253));
    memcpy(bytes, part.constData(), static_cast<size_t>(part.size()));
    mavlink_message_t message;
    mavlink_msg_encapsulated_data_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, seqnr, bytes);
    return message;
}

// Values run from 1 to 251 and repeat, so no byte is zero and padding can be told from image data.
// The period differs from 253: packet 0 starts with 1, packet 1 with 3.
QByteArray pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(1 + i % 251);
    }
    return bytes;
}

// The CRC-32 that PNG chunks carry: bits are taken lowest first, the register starts as all ones
// and the result is inverted.
quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        // The cast keeps a char of 0x80 or more from being sign-extended into the upper 24 bits.
        crc ^= static_cast<quint8>(c);
        for (int bit = 0; bit < 8; ++bit) {
            // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the
            // polynomial is applied without a branch.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

/// A small PNG of width x height whose header then claims headerWidth x headerHeight (with a
/// correct checksum, so that a reader takes the header as it is).
QByteArray pngClaiming(int width, int height, quint32 headerWidth, quint32 headerHeight)
{
    QImage source(width, height, QImage::Format_RGB32);
    source.fill(qRgb(10, 120, 30));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    source.save(&buffer, "PNG");
    // Signature (8), IHDR length (4), "IHDR" (4), width (4), height (4), ... CRC after 13 bytes.
    qToBigEndian<quint32>(headerWidth, png.data() + 16);
    qToBigEndian<quint32>(headerHeight, png.data() + 20);
    // The checksum covers the chunk type and its 13 data bytes, 17 bytes from offset 12. It has to
    // be computed after both dimensions are written, or it would belong to the old header.
    qToBigEndian<quint32>(crc32(png.mid(12, 17)), png.data() + 29);
    return png;
}

// Expected whenever a data packet arrives while no transfer runs. Given as a plain string, it must
// equal the whole warning text, so a change of wording in the manager has to be repeated here.
const char* const kNoPrior = "ENCAPSULATED_DATA: received with no prior DATA_TRANSMISSION_HANDSHAKE.";

} // namespace

class TestImageProtocolManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rawImageShownFlipped();
    void packetsInAnyOrderWithinSize();
    void repeatedPacketNotCounted();
    void announcedCountTooSmall();
    void newHandshakeDropsUnfinishedImage();
    void announcementBounded_data();
    void announcementBounded();
    void getImageRefusals_data();
    void getImageRefusals();
    void encodedImageDecoded();
    void encodedImageSizeChecked_data();
    void encodedImageSizeChecked();

private:
    bool connectVehicle();
    bool deliver(const mavlink_message_t& message);

    VehicleTestFixture                  _fixture;
    MockVehiclePeer*             _peer = nullptr;
    // Never deleted by this class; cleanup clears this pointer and _manager before the fixture is
    // torn down, and connectVehicle sets them again.
    Vehicle*                            _vehicle = nullptr;
    ImageProtocolManager*               _manager = nullptr;
};

void TestImageProtocolManager::init()
{
    _fixture.setUp();
}

void TestImageProtocolManager::cleanup()
{
    _vehicle = nullptr;
    _manager = nullptr;
    _fixture.tearDown();
}

// Reports failure as a bool because QVERIFY can leave only the function it stands in; the test has
// to wrap the call in a QVERIFY of its own.
bool TestImageProtocolManager::connectVehicle()
{
    _vehicle = _fixture.connectScriptedVehicle(MAV_PROTOCOL_CAPABILITY_MAVLINK2, true);
    _peer = _fixture.peer();
    if (!_vehicle) {
        return false;
    }
    _manager = _vehicle->imageProtocolManager();
    return _manager != nullptr;
}

// Needs a successful connectVehicle first, since _peer is dereferenced.
bool TestImageProtocolManager::deliver(const mavlink_message_t& message)
{
    return _fixture.deliverParsed(*_peer, message);
}

void TestImageProtocolManager::rawImageShownFlipped()
{
    QVERIFY(connectVehicle());
    // A spy records only what is emitted after its construction, so it has to exist before the
    // first delivery.
    QSignalSpy indexSpy(_vehicle, &Vehicle::flowImageIndexChanged);
    const QByteArray pixels("\x10\x20\x30\x40\x50\x60\x70\x80", 8);

    QVERIFY(deliver(handshake(8, 4, 2, 1, MAVLINK_DATA_STREAM_IMG_RAW8U)));
    QVERIFY(deliver(dataPacket(0, pixels)));

    QCOMPARE(indexSpy.count(), 1);
    QCOMPARE(_vehicle->flowImageIndex(), 1);
    // The manager's image is the 4 by 2 grey picture of the bytes, row by row.
    const QImage image = _manager->getImage();
    QCOMPARE(image.size(), QSize(4, 2));
    QVERIFY(image.isGrayscale());
    QCOMPARE(qGray(image.pixel(0, 0)), 0x10);
    QCOMPARE(qGray(image.pixel(3, 1)), 0x80);
    // The provider serves it mirrored top to bottom.
    QSize size;
    const QImage shown = _fixture.toolbox()->imageProvider()->requestImage(QStringLiteral("1/1"), &size, QSize());
    QCOMPARE(shown.size(), QSize(4, 2));
    // Mirroring swaps the two rows and keeps the columns: the top row is now 50 60 70 80, and the
    // bottom right pixel is the 0x40 that ended the first row.
    QCOMPARE(qGray(shown.pixel(0, 0)), 0x50);
    QCOMPARE(qGray(shown.pixel(3, 1)), 0x40);
    // getImage leaves the manager as it was.
    QCOMPARE(_manager->getImage(), image);
}

void TestImageProtocolManager::packetsInAnyOrderWithinSize()
{
    QVERIFY(connectVehicle());
    QSignalSpy readySpy(_manager, &ImageProtocolManager::imageReady);
    const QByteArray image = pattern(1000);

    // 1000 bytes at 253 a packet need four packets, the last one carrying 1000 - 759 = 241 bytes.
    QVERIFY(deliver(handshake(1000, 0, 0, 4, MAVLINK_DATA_STREAM_IMG_PGM)));
    for (uint16_t seqnr : { 3, 1, 0 }) {
        QVERIFY(deliver(dataPacket(seqnr, image)));
    }
    // Offset 1012 lies past the image.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^ENCAPSULATED_DATA: seqnr is past end of image size\\. seqnr: 4 _imageHandshake\\.size 1000$")));
    QVERIFY(deliver(dataPacket(4, image)));
    // Four data packets have come in by now, but the one past the end must not count, so packet 2
    // is still owed.
    QCOMPARE(readySpy.count(), 0);
    QCOMPARE(_manager->packetsMissing(), 1);

    QVERIFY(deliver(dataPacket(2, image)));
    QCOMPARE(readySpy.count(), 1);
    QCOMPARE(_manager->packetsMissing(), 0);

    // After the image: no transfer is running.
    QTest::ignoreMessage(QtWarningMsg, kNoPrior);
    // The same packet 4 now meets a different warning: the finished image has ended the transfer,
    // so its offset no longer matters.
    QVERIFY(deliver(dataPacket(4, image)));
    QCOMPARE(readySpy.count(), 1);
}

void TestImageProtocolManager::repeatedPacketNotCounted()
{
    QVERIFY(connectVehicle());
    QSignalSpy readySpy(_manager, &ImageProtocolManager::imageReady);
    const QByteArray pixels = pattern(40 * 20);

    QVERIFY(deliver(handshake(800, 40, 20, 4, MAVLINK_DATA_STREAM_IMG_RAW8U, 200)));
    // Four deliveries for a four packet image, with packet 1 sent twice. Counting deliveries
    // instead of distinct packets would report an image with its last 200 bytes absent.
    for (uint16_t seqnr : { 0, 1, 1, 2 }) {
        QVERIFY(deliver(dataPacket(seqnr, pixels, 200)));
    }
    // Packet 3 is still missing: no image, and none handed out.
    QCOMPARE(readySpy.count(), 0);
    QCOMPARE(_manager->packetsMissing(), 1);
    QTest::ignoreMessage(QtWarningMsg, "getImage: Called when image is imcomplete. _imageHandshake.packets: 1");
    QVERIFY(_manager->getImage().isNull());

    QVERIFY(deliver(dataPacket(3, pixels, 200)));
    QCOMPARE(readySpy.count(), 1);
    const QImage image = _manager->getImage();
    QCOMPARE(image.size(), QSize(40, 20));
    // Pixel (39, 19) is byte 19 * 40 + 39 = 799, the last byte of the late packet 3; the pattern
    // gives 1 + 799 % 251 = 47 there.
    QCOMPARE(qGray(image.pixel(39, 19)), int(static_cast<uint8_t>(pixels.at(799))));
}

void TestImageProtocolManager::announcedCountTooSmall()
{
    QVERIFY(connectVehicle());
    QSignalSpy readySpy(_manager, &ImageProtocolManager::imageReady);
    const QByteArray image = pattern(1000);

    // Two packets cannot carry 1000 bytes of 253: the image is complete only with all four.
    QTest::ignoreMessage(QtWarningMsg, "DATA_TRANSMISSION_HANDSHAKE: announced 2 packets, the image size needs 4");
    QVERIFY(deliver(handshake(1000, 0, 0, 2, MAVLINK_DATA_STREAM_IMG_JPEG)));
    QVERIFY(deliver(dataPacket(0, image)));
    QVERIFY(deliver(dataPacket(1, image)));
    // Both announced packets are in, but they hold only 506 of the 1000 bytes, so nothing may be
    // reported yet.
    QCOMPARE(readySpy.count(), 0);
    QVERIFY(deliver(dataPacket(2, image)));
    QVERIFY(deliver(dataPacket(3, image)));
    QCOMPARE(readySpy.count(), 1);
}

void TestImageProtocolManager::newHandshakeDropsUnfinishedImage()
{
    QVERIFY(connectVehicle());
    QSignalSpy readySpy(_manager, &ImageProtocolManager::imageReady);
    const QByteArray first = pattern(506);
    // Differs from the first image's leading byte, which is 1, so the pixel check below shows
    // which transfer the bytes came from.
    QByteArray second(8, '\x7f');

    QVERIFY(deliver(handshake(506, 0, 0, 2, MAVLINK_DATA_STREAM_IMG_JPEG)));
    QVERIFY(deliver(dataPacket(0, first)));
    QTest::ignoreMessage(QtWarningMsg, "DATA_TRANSMISSION_HANDSHAKE: Previous image transmission incomplete.");
    QVERIFY(deliver(handshake(8, 4, 2, 1, MAVLINK_DATA_STREAM_IMG_RAW8U)));
    // Packet 0 was already received in the dropped transfer. A record of received packets that
    // outlived the new handshake would take this one for a repeat and the image would never
    // complete.
    QVERIFY(deliver(dataPacket(0, second)));
    QCOMPARE(readySpy.count(), 1);
    const QImage image = _manager->getImage();
    QCOMPARE(image.size(), QSize(4, 2));
    QCOMPARE(qGray(image.pixel(0, 0)), 0x7f);
}

void TestImageProtocolManager::announcementBounded_data()
{
    QTest::addColumn<quint32>("size");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("payload");

    // One byte above the limit, the smallest size that has to be refused for its length.
    QTest::newRow("size beyond what packets address") << quint32(ImageProtocolManager::kMaxImageBytes + 1) << 0 << 0 << 253;
    QTest::newRow("4 GB size")                        << quint32(0xFFFFFFFFu) << 0 << 0 << 253;
    // 65535 * 65535 is 4294836225, more than a signed 32 bit pixel count can hold.
    QTest::newRow("65535 by 65535 pixels")            << quint32(1000) << 65535 << 65535 << 253;
    QTest::newRow("size 0")                           << quint32(0) << 0 << 0 << 253;
    QTest::newRow("payload 0")                        << quint32(1000) << 0 << 0 << 0;
    QTest::newRow("payload beyond the data field")    << quint32(1000) << 0 << 0 << 255;
    // One byte a packet would need 100000 packets, while a 16 bit seqnr has 65536 values.
    QTest::newRow("more packets than seqnr counts")   << quint32(100000) << 0 << 0 << 1;
}

void TestImageProtocolManager::announcementBounded()
{
    QFETCH(quint32, size);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, payload);
    QVERIFY(connectVehicle());
    QSignalSpy readySpy(_manager, &ImageProtocolManager::imageReady);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^DATA_TRANSMISSION_HANDSHAKE: image refused")));
    QVERIFY(deliver(handshake(size, static_cast<uint16_t>(width), static_cast<uint16_t>(height), 4,
                              MAVLINK_DATA_STREAM_IMG_RAW8U, static_cast<uint8_t>(payload))));
    // A refused handshake must leave no packets owed, although it announced four.
    QCOMPARE(_manager->packetsMissing(), 0);
    // No transfer runs: its data is refused.
    QTest::ignoreMessage(QtWarningMsg, kNoPrior);
    QVERIFY(deliver(dataPacket(0, pattern(253))));
    QCOMPARE(readySpy.count(), 0);
}

void TestImageProtocolManager::getImageRefusals_data()
{
    QTest::addColumn<bool>("transfer");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("warning");

    QTest::newRow("nothing received")   << false << 0 << QStringLiteral("getImage: Called when no image available");
    QTest::newRow("type 7")             << true  << 7 << QStringLiteral("getImage: Unsupported image type: 7");
    QTest::newRow("not a JPEG")         << true  << int(MAVLINK_DATA_STREAM_IMG_JPEG) << QStringLiteral("getImage: Known header QImage::loadFromData failed");
}

void TestImageProtocolManager::getImageRefusals()
{
    QFETCH(bool, transfer);
    QFETCH(int, type);
    QFETCH(QString, warning);
    QVERIFY(connectVehicle());
    QSignalSpy indexSpy(_vehicle, &Vehicle::flowImageIndexChanged);

    if (transfer) {
        // The vehicle still counts the image it could not decode.
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
        // The image is complete after one packet, and the warning already comes during this
        // delivery, before the test itself asks for the image.
        QVERIFY(deliver(handshake(100, 10, 10, 1, static_cast<uint8_t>(type))));
        QVERIFY(deliver(dataPacket(0, pattern(100))));
        QCOMPARE(indexSpy.count(), 1);
    }
    // One registration covers one occurrence, so the warning is registered again for the direct
    // call.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    QVERIFY(_manager->getImage().isNull());
}

void TestImageProtocolManager::encodedImageDecoded()
{
    QVERIFY(connectVehicle());
    QImage source(16, 8, QImage::Format_RGB32);
    source.fill(qRgb(200, 10, 30));
    QByteArray png;
    QBuffer buffer(&png);
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QVERIFY(source.save(&buffer, "PNG"));
    // Rounds up: 253 bytes give 1 packet, 254 give 2.
    const uint16_t packets = static_cast<uint16_t>((png.size() + 252) / 253);

    QVERIFY(deliver(handshake(static_cast<uint32_t>(png.size()), 16, 8, packets, MAVLINK_DATA_STREAM_IMG_PNG)));
    // Sends the packets from last to first. The test happens before the decrement, so with 3
    // packets the body sees 2, 1 and 0 and the unsigned counter never wraps inside it.
    for (uint16_t seqnr = packets; seqnr-- > 0;) {
        QVERIFY(deliver(dataPacket(seqnr, png)));
    }
    QCOMPARE(_vehicle->flowImageIndex(), 1);
    const QImage image = _manager->getImage();
    QCOMPARE(image.size(), QSize(16, 8));
    // PNG is lossless, so the colour can be compared exactly.
    QCOMPARE(image.pixel(5, 5), qRgb(200, 10, 30));
}

void TestImageProtocolManager::encodedImageSizeChecked_data()
{
    QTest::addColumn<QByteArray>("png");
    QTest::addColumn<int>("announcedWidth");
    QTest::addColumn<int>("announcedHeight");
    QTest::addColumn<QSize>("expected");     // invalid: refused before decoding

    QTest::newRow("header as announced")           << pngClaiming(64, 64, 64, 64) << 64 << 64 << QSize(64, 64);
    QTest::newRow("nothing announced, small")      << pngClaiming(64, 64, 64, 64) << 0 << 0 << QSize(64, 64);
    // The data still holds 64 by 64 pixels, but a reader that believes the header would reserve
    // 1.6 GB at four bytes a pixel.
    QTest::newRow("20000 by 20000 announced 64")   << pngClaiming(64, 64, 20000, 20000) << 64 << 64 << QSize();
    // Shows that the announced size is an exact bound, with no tolerance of even one column.
    QTest::newRow("one column more than announced") << pngClaiming(64, 64, 65, 64) << 64 << 64 << QSize();
    // With no announced size to compare against, 25 million pixels must be stopped by a fixed cap.
    QTest::newRow("nothing announced, past cap")   << pngClaiming(64, 64, 5000, 5000) << 0 << 0 << QSize();
}

void TestImageProtocolManager::encodedImageSizeChecked()
{
    QFETCH(QByteArray, png);
    QFETCH(int, announcedWidth);
    QFETCH(int, announcedHeight);
    QFETCH(QSize, expected);
    QVERIFY(connectVehicle());
    const uint16_t packets = static_cast<uint16_t>((png.size() + 252) / 253);
    QVERIFY(deliver(handshake(static_cast<uint32_t>(png.size()), static_cast<uint16_t>(announcedWidth),
                              static_cast<uint16_t>(announcedHeight), packets, MAVLINK_DATA_STREAM_IMG_PNG)));
    for (uint16_t seqnr = 0; seqnr < packets; ++seqnr) {
        QVERIFY(deliver(dataPacket(seqnr, png)));
    }
    if (!expected.isValid()) {
        // Registered after the packets are delivered, so the explicit getImage below has to emit
        // it; a warning given during delivery does not satisfy it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("getImage: image of \\d+x\\d+ pixels refused"));
    }
    const QImage image = _manager->getImage();
    QCOMPARE(image.isNull(), !expected.isValid());
    if (expected.isValid()) {
        QCOMPARE(image.size(), expected);
    }
}

// QImage works without a GUI application, so a QCoreApplication is enough here.
QTEST_GUILESS_MAIN(TestImageProtocolManager)
#include "tst_ImageProtocolManager.moc"
