/*
 * Plays a GPS receiver at the far end of a test line. Host bytes are collected until a line feed,
 * then each finished command is recorded, checked against the baud rate and the silenced and
 * refused prefixes, and answered through sentence() and send(). The object is the line's device
 * from construction to destruction, so the line must outlive it.
 */
#include "MockAshtechReceiver.h"

MockAshtechReceiver::MockAshtechReceiver(GPSTestLine& line, const QByteArray& receiverId, char portLetter, int baud)
    : _line(line)
    , _receiverId(receiverId)
    , _portLetter(portLetter)
    , _baud(baud)
{
    _line.setDevice(this);
}

MockAshtechReceiver::~MockAshtechReceiver()
{
    _line.setDevice(nullptr);
}

QByteArray MockAshtechReceiver::sentence(const QByteArray& body)
{
    uint8_t checksum = 0;
    for (char c : body) {
        checksum ^= static_cast<uint8_t>(c);
    }
    // The hex checksum is padded to two digits: for the body "AB", 0x41 xor 0x42 is 3, which gives
    // "$AB*03".
    return "$" + body + "*" + QByteArray::number(checksum, 16).rightJustified(2, '0').toUpper() + "\r\n";
}

void MockAshtechReceiver::bytesFromHost(const QByteArray& bytes)
{
    _partial.append(bytes);
    int end;
    while ((end = _partial.indexOf('\n')) >= 0) {
        const QByteArray command = _partial.left(end + 1);
        _partial.remove(0, end + 1);
        // Recorded ahead of the speed and silence checks, so commands() also lists commands that
        // get no answer.
        _commands.append(command);
        if (_line.lineBaudRate() != _baud) {
            continue; // noise at another line speed
        }
        bool silent = false;
        bool refused = false;
        for (const QByteArray& prefix : qAsConst(_silenced)) {
            silent = silent || command.startsWith(prefix);
        }
        for (const QByteArray& prefix : qAsConst(_refused)) {
            refused = refused || command.startsWith(prefix);
        }
        if (silent) {
            continue;
        }
        if (command.startsWith("$PASHQ,PRT")) {
            send(sentence(QByteArray("PASHR,PRT,") + _portLetter + ",5"));
        } else if (command.startsWith("$PASHQ,RID")) {
            send(sentence("PASHR,RID," + _receiverId));
        } else if (command.startsWith("$PASHS,POS,AVG")) {
            send(sentence(refused ? "PASHR,NAK" : "PASHR,RECEIPT,POS,AVG,STARTED"));
        } else if (command.startsWith("$PASHS")) {
            send(sentence(refused ? "PASHR,NAK" : "PASHR,ACK"));
        }
    }
}
