#pragma once

#include "GPSDriverTestPort.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

/// A scripted Septentrio receiver on a GPSTestLine: it takes the host's text commands line by
/// line, answers each with its "$R: " reply (unless told to stay silent to a command) and records
/// them; SBF blocks and RTCM frames are sent with send().
class MockSbfReceiver : public GPSTestDevice
{
public:
    explicit MockSbfReceiver(GPSTestLine& line);
    ~MockSbfReceiver() override;

    /// No reply to commands that begin with @p prefix.
    void silenceCommand(const QByteArray& prefix) { _silenced.append(prefix); }
    /// Every complete command line received, with its line feed.
    const QList<QByteArray>& commands() const { return _commands; }

    void send(const QByteArray& bytes) { _line.deviceWrite(bytes); }

    /// An SBF block: header (sync, CRC, id with revision, length) and @p body (bytes from offset 8);
    /// @p lengthField overrides the length written into the header (0: the real length).
    static QByteArray block(uint16_t number, const QByteArray& body, uint16_t lengthField = 0);
    /// A PVTGeodetic body (86 bytes, the block is 94 long).
    static QByteArray pvtGeodeticBody(uint8_t mode, uint8_t error, double latitudeRad, double longitudeRad,
                                      double height, float undulation, float vn, float ve, float vu, float cog,
                                      uint8_t satellites, uint16_t hAccuracy, uint16_t vAccuracy, uint32_t tow,
                                      uint16_t week);

    void bytesFromHost(const QByteArray& bytes) override;

private:
    GPSTestLine&      _line;
    QByteArray        _partial;
    QList<QByteArray> _commands;
    QList<QByteArray> _silenced;
};
