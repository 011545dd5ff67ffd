#pragma once

#include "GPSDriverTestPort.h"
#include "UbxFrameParser.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSet>
#include <QVector>

/// A scripted u-blox receiver on a GPSTestLine (a GPSDriverTestPort, or a SerialTestLine for code
/// that opens the serial port itself). It understands the host only at its own
/// line speed (bytes at another speed are heard as noise and dropped), answers configuration
/// messages with ACK-ACK (or ACK-NAK / silence where the test says so), changes its speed when a
/// port configuration tells it to (after acknowledging at the old one), answers the MON-VER poll
/// and records every message it understood. A generation-9 receiver speaks the configuration
/// keys (CFG-VALSET); a legacy one is silent to them and takes CFG-PRT.
class MockUbxReceiver : public GPSTestDevice, private UbxFrameParser::Handler
{
public:
    enum class Generation { Legacy, Generation9 };

    struct Message {
        uint16_t   id = 0;          ///< class OR id << 8
        QByteArray payload;
        int        baud = 0;        ///< line speed it was heard at
    };
    using KeyValues = QVector<QPair<uint32_t, uint32_t>>;

    MockUbxReceiver(GPSTestLine& port, Generation generation, int baud);
    ~MockUbxReceiver() override;

    // Script
    void setHardwareVersion(const QByteArray& text) { _hardware = text; }
    void setExtensions(const QList<QByteArray>& texts) { _extensions = texts; }
    void refuse(uint16_t messageId) { _refused.insert(messageId); }   ///< answer ACK-NAK
    void ignore(uint16_t messageId) { _ignored.insert(messageId); }   ///< no answer
    /// Answer ACK-NAK to a CFG-MSG that sets the rate of @p messageId.
    void refuseRate(uint16_t messageId) { _refusedRates.insert(messageId); }
    void setAnswerMonVer(bool answer) { _answerMonVer = answer; }
    /// Sent after the CFG-VALSET or CFG-MSG that switches the RTCM 1005 output on is acknowledged.
    void setRtcmStartBytes(const QByteArray& bytes) { _rtcmStartBytes = bytes; }

    int  baud() const { return _baud; }
    const QList<Message>& messages() const { return _messages; }
    QList<Message> messagesOf(uint16_t messageId) const;
    void clearMessages() { _messages.clear(); }

    // Sending
    void send(const QByteArray& bytes) { _port.deviceWrite(bytes); }
    void sendUbx(uint16_t messageId, const QByteArray& payload) { send(frame(messageId, payload)); }

    // Builders
    static QByteArray frame(uint16_t messageId, const QByteArray& payload);
    /// A complete RTCM3 frame of @p payloadLength payload bytes with its CRC-24Q.
    static QByteArray makeRtcmFrame(int payloadLength, uint8_t seed);
    /// The key/value items of a CFG-VALSET payload (sizes from the keys); false when it is malformed.
    static bool decodeValset(const QByteArray& payload, KeyValues& items);
    /// A MON-VER payload: software text (30 bytes), hardware text (10 bytes), extension texts
    /// (30 bytes each), each cut or NUL-padded to its field.
    static QByteArray monVer(const QByteArray& software, const QByteArray& hardware, const QList<QByteArray>& extensions);
    /// A NAV-SVIN payload; mean position in cm with 0.1 mm high-precision parts.
    static QByteArray navSvin(uint32_t durationS, int32_t meanXcm, int32_t meanYcm, int32_t meanZcm, int8_t xHp,
                              int8_t yHp, int8_t zHp, uint32_t meanAccuracy01mm, bool valid, bool active);

    void bytesFromHost(const QByteArray& bytes) override;

private:
    UbxFrameParser::Handling messageStart(uint16_t messageId, uint16_t payloadLength) override;
    void payloadByte(uint16_t messageId, uint16_t index, uint8_t byte) override;
    int  messageDone(uint16_t messageId, uint16_t payloadLength, UbxFrameParser::Handling handling) override;
    void rtcmFrame(const uint8_t*, int) override {}

    void answer(const Message& message);
    void acknowledge(uint16_t messageId, bool ack);

    GPSTestLine&   _port;
    Generation     _generation;
    int            _baud;
    UbxFrameParser _parser;
    QByteArray     _payload;
    QList<Message> _messages;
    QByteArray     _hardware = QByteArrayLiteral("00190000");
    QList<QByteArray> _extensions;
    QSet<uint16_t> _refused;
    QSet<uint16_t> _ignored;
    QSet<uint16_t> _refusedRates;
    bool           _answerMonVer = true;
    QByteArray     _rtcmStartBytes;
};
