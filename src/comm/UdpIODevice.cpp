#include "UdpIODevice.h"

#include <cstring>

UdpIODevice::UdpIODevice(QObject* parent)
    : QUdpSocket(parent)
{
    connect(this, &QIODevice::readyRead, this, &UdpIODevice::_readAvailableData);
}

void UdpIODevice::_readAvailableData()
{
    while (hasPendingDatagrams()) {
        const qint64 size = pendingDatagramSize();
        if (size < 0) {
            break;
        }
        const int oldSize = _buffer.size();
        _buffer.resize(oldSize + static_cast<int>(size));
        const qint64 read = readDatagram(_buffer.data() + oldSize, size);
        _buffer.resize(oldSize + static_cast<int>(qMax<qint64>(read, 0)));
    }

    if (_buffer.size() > kMaxBufferSize) {
        // Keep whole lines: cut right after a line feed. Without one in the newest bytes the
        // rest is the tail of a line whose start is already gone, which no reader can use.
        const int excess = _buffer.size() - kMaxBufferSize;
        const int lineFeed = _buffer.indexOf('\n', excess - 1);
        _buffer.remove(0, lineFeed >= 0 ? lineFeed + 1 : _buffer.size());
    }
}

bool UdpIODevice::canReadLine() const
{
    return _buffer.contains('\n') || QIODevice::canReadLine();
}

qint64 UdpIODevice::bytesAvailable() const
{
    return _buffer.size() + QIODevice::bytesAvailable();
}

qint64 UdpIODevice::readLineData(char* data, qint64 maxSize)
{
    const int lineFeed = _buffer.indexOf('\n');
    if (lineFeed < 0) {
        return 0;
    }
    const int length = static_cast<int>(qMin<qint64>(maxSize, lineFeed + 1));
    std::memcpy(data, _buffer.constData(), static_cast<size_t>(length));
    _buffer.remove(0, length);
    return length;
}

qint64 UdpIODevice::readData(char* data, qint64 maxSize)
{
    // Plain reads (and peeks) take from the same stream as line reads.
    const int length = static_cast<int>(qMin<qint64>(maxSize, _buffer.size()));
    std::memcpy(data, _buffer.constData(), static_cast<size_t>(length));
    _buffer.remove(0, length);
    return length;
}
