#pragma once

#include "GPSHelper.h"
#include "PseudoTerminal.h"

#include <QByteArray>
#include <QList>
#include <QVector>

class ManualProtocolTimeSource;

/// The device side of a GPSDriverTestPort: a scripted receiver hears what the driver writes.
class GPSTestDevice
{
public:
    virtual ~GPSTestDevice() = default;
    /// Bytes the driver wrote, at the line speed the driver had set (GPSDriverTestPort::lineBaudRate()).
    virtual void bytesFromHost(const QByteArray& bytes) = 0;
};

/// The line a scripted receiver is on: what it sends goes to the code under test, and it reads
/// the line speed the code under test set.
class GPSTestLine
{
public:
    virtual ~GPSTestLine() = default;
    virtual void setDevice(GPSTestDevice* device) = 0;
    /// The receiver sends: the bytes are queued and reach the code under test in order.
    virtual void deviceWrite(const QByteArray& bytes) = 0;
    /// The line speed the code under test set on its side (0 before it set one).
    virtual int  lineBaudRate() const = 0;
};

/// Plays the serial port of a receiver driver in tests: a pseudo-terminal whose slave side stands
/// for the driver's port and whose master side is the receiver. callback() is the driver
/// callback (user pointer: the port). Every byte really crosses the terminal; time is a
/// ManualProtocolTimeSource: a read with nothing on its way moves the clock on by the read
/// time-out at once, so a driver's waits take no real time, while bytes that are on their way are
/// waited for (bounded, ending at once when they arrive).
class GPSDriverTestPort : public GPSTestLine
{
public:
    explicit GPSDriverTestPort(ManualProtocolTimeSource& clock);
    ~GPSDriverTestPort();

    GPSDriverTestPort(const GPSDriverTestPort&) = delete;
    GPSDriverTestPort& operator=(const GPSDriverTestPort&) = delete;

    bool isValid() const { return _terminal.isValid() && _slave >= 0; }
    PseudoTerminal& terminal() { return _terminal; }
    ManualProtocolTimeSource& clock() { return _clock; }

    void setDevice(GPSTestDevice* device) override { _device = device; }

    /// The driver callback; @p user is the port.
    static int callback(GPSCallbackType type, void* data, int data1, void* user);

    /// The receiver's bytes reach the driver's next reads in order.
    void deviceWrite(const QByteArray& bytes) override;
    int  lineBaudRate() const override;
    /// True when bytes the receiver sent have not all been read by the driver.
    bool bytesOnTheirWay() const { return !_queued.isEmpty() || _unread > 0; }

    // What the driver did.
    QVector<int>               baudRates;          ///< every SetBaud
    QByteArray                 written;            ///< every byte written
    QVector<qint64>            writeTimes;         ///< clock time of each WriteDevice
    QList<QByteArray>          rtcmFrames;
    QList<SurveyInReport>      surveyIns;
    QList<GPSTimeValue>        clockReports;
    QVector<unsigned>          readTimeouts;       ///< time-out of each ReadDevice

    // Faults to play.
    bool readError  = false;   ///< ReadDevice answers -1
    int  writesLeft = -1;      ///< WriteDevice calls that still succeed (-1: all); then -1
    bool transferStuck = false;///< a byte that never arrived (the test fails)

private:
    int readDevice(uint8_t* buffer, int size);
    int writeDevice(const uint8_t* data, int count);
    int setBaud(int baud);
    void pushQueued();

    ManualProtocolTimeSource& _clock;
    PseudoTerminal _terminal;
    int            _slave = -1;
    GPSTestDevice* _device = nullptr;
    QByteArray     _queued;       ///< sent by the receiver, not yet taken by the terminal
    qint64         _unread = 0;   ///< taken by the terminal, not yet read by the driver
};
