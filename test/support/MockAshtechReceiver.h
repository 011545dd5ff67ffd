#pragma once

#include "GPSDriverTestPort.h"

#include <QByteArray>
#include <QList>

/// A scripted Trimble receiver speaking the Ashtech command set on a GPSTestLine: it answers
/// "$PASHQ,PRT" with its port letter (only at its own line speed), "$PASHQ,RID" with its receiver
/// id, "$PASHS,POS,AVG" with a receipt and every other "$PASHS" command with "$PASHR,ACK" (or
/// "$PASHR,NAK" where told to), and records every command line.
class MockAshtechReceiver : public GPSTestDevice
{
public:
    MockAshtechReceiver(GPSTestLine& line, const QByteArray& receiverId, char portLetter = 'B', int baud = 115200);
    ~MockAshtechReceiver() override;

    void silenceCommand(const QByteArray& prefix) { _silenced.append(prefix); }
    void refuseCommand(const QByteArray& prefix) { _refused.append(prefix); }
    /// Every complete command line received (with its CR LF).
    const QList<QByteArray>& commands() const { return _commands; }
    void clearCommands() { _commands.clear(); }

    void send(const QByteArray& bytes) { _line.deviceWrite(bytes); }
    /// "$" body "*" checksum CR LF.
    static QByteArray sentence(const QByteArray& body);

    void bytesFromHost(const QByteArray& bytes) override;

private:
    GPSTestLine&      _line;
    QByteArray        _receiverId;
    char              _portLetter;
    int               _baud;
    QByteArray        _partial;
    QList<QByteArray> _commands;
    QList<QByteArray> _silenced;
    QList<QByteArray> _refused;
};
