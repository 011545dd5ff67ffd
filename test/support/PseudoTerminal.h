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
    /// Writes what the line takes now, without waiting: bytes written (possibly 0), -1 on error.
    qint64      writeSome(const char* data, qint64 size);
    /// Reads what the code under test wrote; non-blocking. With `closed`, tells whether the code
    /// under test has closed its side (and all it wrote before was read).
    QByteArray  readAll(bool* closed = nullptr);
    /// Waits up to @p msecs for bytes from the code under test; true when there are some.
    bool        waitForReadyRead(int msecs);
    /// The line speed the code under test set on its side, in bits per second (0 if unknown).
    int         baudRate() const;
    /// The device goes away.
    void        unplug();
    /// The master side's file descriptor (-1 when unplugged), for a socket notifier.
    int         masterDescriptor() const { return _master; }

private:
    int     _master = -1;
    QString _slavePath;
};
