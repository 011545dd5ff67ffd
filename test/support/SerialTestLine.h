#pragma once

#include "GPSDriverTestPort.h"
#include "PseudoTerminal.h"

#include <QByteArray>
#include <QObject>

class QSocketNotifier;

/// A pseudo-terminal for code that opens its serial port itself (slavePath()): a scripted
/// receiver on the master side hears what the code writes as it arrives (through the event loop
/// of the test's thread) and sends back through deviceWrite(). unplug() is the receiver being
/// pulled out.
class SerialTestLine : public QObject, public GPSTestLine
{
    Q_OBJECT

public:
    SerialTestLine();
    ~SerialTestLine() override;

    bool    isValid() const { return _terminal.isValid(); }
    QString slavePath() const { return _terminal.slavePath(); }
    PseudoTerminal& terminal() { return _terminal; }

    void setDevice(GPSTestDevice* device) override { _device = device; }
    void deviceWrite(const QByteArray& bytes) override;
    int  lineBaudRate() const override { return _terminal.baudRate(); }

    /// Every byte the code under test wrote so far.
    QByteArray written() const { return _written; }
    /// True once the code under test has closed the port and every byte it wrote before has
    /// reached the receiver (until it writes again).
    bool hostClosed() const { return _hostClosed; }
    void unplug();

private:
    void readReady();
    void pushQueued();

    PseudoTerminal   _terminal;
    QSocketNotifier* _readNotifier = nullptr;
    QSocketNotifier* _writeNotifier = nullptr;
    GPSTestDevice*   _device = nullptr;
    QByteArray       _queued;
    QByteArray       _written;
    bool             _hostClosed = false;
};
