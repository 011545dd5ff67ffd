#pragma once

#include <QByteArray>
#include <QUdpSocket>

/// A UDP socket that presents the datagrams it receives as one line-oriented byte stream, so
/// that an NMEA reader can read lines from it as from a serial port. Lines may span datagrams
/// and one datagram may hold several lines; only line feeds delimit lines.
///
/// The buffer is bounded (kMaxBufferSize): when a sender floods it, or never sends a line
/// feed, the oldest bytes are dropped, always up to a line start, so what remains is whole
/// lines plus the newest partial line.
class UdpIODevice : public QUdpSocket
{
    Q_OBJECT

public:
    explicit UdpIODevice(QObject* parent = nullptr);

    bool    canReadLine() const override;
    qint64  bytesAvailable() const override;

    int bufferedBytes() const { return _buffer.size(); }

    static constexpr int kMaxBufferSize = 64 * 1024;

protected:
    qint64 readLineData(char* data, qint64 maxSize) override;
    qint64 readData(char* data, qint64 maxSize) override;

private slots:
    void _readAvailableData();

private:
    QByteArray _buffer;
};
