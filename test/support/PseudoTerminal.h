#pragma once

#include <QByteArray>
#include <QString>

/// A pseudo-terminal that stands in for a serial device in tests: the code under test opens
/// the slave side (slavePath) as its serial port; the test plays the device on the master.
/// Closing the master is the device being unplugged.
class PseudoTerminal
{
public:
    PseudoTerminal();
    ~PseudoTerminal();

    bool    isValid() const { return _master >= 0; }
    QString slavePath() const { return _slavePath; }

    /// Writes to the device side (the code under test reads it).
    bool        write(const QByteArray& bytes);
    /// Reads what the code under test wrote; non-blocking.
    QByteArray  readAll();
    /// Waits up to msecs for something the code under test wrote; true when there is input.
    bool        waitForInput(int msecs);
    /// The line speed the code under test set on its side, in bits per second (0 if unknown).
    int         baudRate() const;
    /// The device goes away.
    void        unplug();

private:
    int     _master = -1;
    QString _slavePath;
};
