/*
 * Serves the master side of a pseudo-terminal from the event loop: one notifier hands arriving
 * bytes to the scripted device, the other drains the device's queued answers when the terminal has
 * room. unplug() drops both notifiers, and their null pointers tell the other methods that the
 * line is gone.
 */
#include "SerialTestLine.h"

#include <QSocketNotifier>
#include <QTimer>

SerialTestLine::SerialTestLine()
{
    if (!_terminal.isValid()) {
        return;
    }
    _readNotifier = new QSocketNotifier(_terminal.masterDescriptor(), QSocketNotifier::Read, this);
    connect(_readNotifier, &QSocketNotifier::activated, this, &SerialTestLine::readReady);
    _writeNotifier = new QSocketNotifier(_terminal.masterDescriptor(), QSocketNotifier::Write, this);
    // A writable descriptor would signal continually, so pushQueued() enables this while bytes are
    // waiting.
    _writeNotifier->setEnabled(false);
    connect(_writeNotifier, &QSocketNotifier::activated, this, &SerialTestLine::pushQueued);
}

SerialTestLine::~SerialTestLine()
{
    unplug();
}

void SerialTestLine::unplug()
{
    // The notifiers go before the terminal closes the descriptor they watch.
    delete _readNotifier;
    _readNotifier = nullptr;
    delete _writeNotifier;
    _writeNotifier = nullptr;
    _queued.clear();
    _terminal.unplug();
}

void SerialTestLine::deviceWrite(const QByteArray& bytes)
{
    if (!_writeNotifier) {
        return;
    }
    _queued.append(bytes);
    pushQueued();
}

void SerialTestLine::pushQueued()
{
    while (!_queued.isEmpty()) {
        // A write may take part of the queue; the rest keeps its order.
        const qint64 n = _terminal.writeSome(_queued.constData(), _queued.size());
        if (n <= 0) {
            break;
        }
        _queued.remove(0, static_cast<int>(n));
    }
    if (_writeNotifier) {
        _writeNotifier->setEnabled(!_queued.isEmpty());
    }
}

void SerialTestLine::readReady()
{
    bool closed = false;
    const QByteArray bytes = _terminal.readAll(&closed);
    if (!bytes.isEmpty()) {
        _hostClosed = false;
        _written.append(bytes);
        if (_device) {
            _device->bytesFromHost(bytes);
        }
    }
    // Checked after the bytes, so a last write and the close found in one read leave the flag
    // true.
    if (closed) {
        _hostClosed = true;
    }
    if (bytes.isEmpty()) {
        // The other side is closed (the code under test reopens it): look again a little later
        // instead of spinning on the hang-up.
        if (_readNotifier) {
            _readNotifier->setEnabled(false);
            QTimer::singleShot(20, this, [this] {
                if (_readNotifier) {
                    _readNotifier->setEnabled(true);
                }
            });
        }
    }
}
