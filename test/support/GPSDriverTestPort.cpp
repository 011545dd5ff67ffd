/*
 * Connects a receiver driver to a scripted device through a pseudo-terminal, with waiting time
 * played on a manual clock. The driver enters through callback(), which sends reads, writes and
 * speed changes to the slave side and stores its reports in public lists. Device bytes go through
 * deviceWrite() into _queued, then into the terminal, where _unread counts them until the driver
 * reads them. Driver writes are drained from the master side and handed to the device before the
 * write call returns, so an answer sent from there is ready for the next read.
 */
#include "GPSDriverTestPort.h"

#include "ProtocolTimeSource.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

/// Bytes on their way through the terminal arrive within microseconds; this bound only ends a
/// broken test.
constexpr int kTransferWaitMs = 30000;

speed_t speedFor(int baud)
{
    switch (baud) {
    case 9600:   return B9600;
    case 19200:  return B19200;
    case 38400:  return B38400;
    case 57600:  return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    // B0 marks an unsupported rate; setBaud() turns it into a failure and leaves the line
    // unchanged.
    default:     return B0;
    }
}

// True only when a requested event is reported; an error or hang-up alone counts as not ready. A
// signal restarts the wait with the full time.
bool waitFor(int fd, short events, int msecs)
{
    pollfd descriptor {};
    descriptor.fd = fd;
    descriptor.events = events;
    while (true) {
        const int ready = ::poll(&descriptor, 1, msecs);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        return ready > 0 && (descriptor.revents & events);
    }
}

} // namespace

GPSDriverTestPort::GPSDriverTestPort(ManualProtocolTimeSource& clock)
    : _clock(clock)
{
    if (!_terminal.isValid()) {
        return;
    }
    // Non-blocking, so a full or empty line shows up as an error and the waiting is left to poll()
    // with its bound. O_NOCTTY keeps the terminal from becoming the test process's controlling
    // one.
    _slave = ::open(_terminal.slavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (_slave < 0) {
        return;
    }
    termios attributes {};
    if (tcgetattr(_slave, &attributes) == 0) {
        // Raw mode keeps the line discipline from echoing, translating or holding back bytes until
        // a newline, which would corrupt binary protocols.
        cfmakeraw(&attributes);
        tcsetattr(_slave, TCSANOW, &attributes);
    }
}

GPSDriverTestPort::~GPSDriverTestPort()
{
    if (_slave >= 0) {
        ::close(_slave);
    }
}

int GPSDriverTestPort::callback(GPSCallbackType type, void* data, int data1, void* user)
{
    auto* port = static_cast<GPSDriverTestPort*>(user);
    switch (type) {
    case GPSCallbackType::ReadDevice:
        return port->readDevice(static_cast<uint8_t*>(data), data1);
    case GPSCallbackType::WriteDevice:
        return port->writeDevice(static_cast<const uint8_t*>(data), data1);
    case GPSCallbackType::SetBaud:
        return port->setBaud(data1);
    case GPSCallbackType::RtcmFrame:
        port->rtcmFrames.append(QByteArray(static_cast<const char*>(data), data1));
        return 0;
    case GPSCallbackType::SurveyInUpdate:
        port->surveyIns.append(*static_cast<const SurveyInReport*>(data));
        return 0;
    case GPSCallbackType::SetSystemClock:
        port->clockReports.append(*static_cast<const GPSTimeValue*>(data));
        return 0;
    }
    return 0;
}

void GPSDriverTestPort::deviceWrite(const QByteArray& bytes)
{
    _queued.append(bytes);
    pushQueued();
}

void GPSDriverTestPort::pushQueued()
{
    while (!_queued.isEmpty()) {
        const qint64 n = _terminal.writeSome(_queued.constData(), _queued.size());
        if (n <= 0) {
            return; // the line is full; the rest goes when the driver has read
        }
        _queued.remove(0, static_cast<int>(n));
        // Partial takes keep the order: if the terminal accepts 3000 of 5000 bytes, _unread grows
        // by 3000 and 2000 stay queued.
        _unread += n;
    }
}

int GPSDriverTestPort::lineBaudRate() const
{
    return _terminal.baudRate();
}

int GPSDriverTestPort::readDevice(uint8_t* buffer, int size)
{
    unsigned timeout = 0;
    // The driver passes its time-out in the first bytes of the read buffer, so it must be copied
    // out before read() overwrites them.
    std::memcpy(&timeout, buffer, sizeof(timeout));
    readTimeouts.append(timeout);
    if (readError || _slave < 0) {
        return -1;
    }
    pushQueued();
    if (_unread <= 0) {
        // Nothing is on its way, so the whole time-out passes on the manual clock and the read
        // reports no data.
        _clock.advance(timeout);
        return 0;
    }
    if (!waitFor(_slave, POLLIN, kTransferWaitMs)) {
        transferStuck = true;
        return -1;
    }
    const ssize_t n = ::read(_slave, buffer, static_cast<size_t>(size));
    if (n <= 0) {
        transferStuck = true;
        return -1;
    }
    _unread -= n;
    // The read made room in the terminal, so queued bytes can move up.
    pushQueued();
    return static_cast<int>(n);
}

int GPSDriverTestPort::writeDevice(const uint8_t* data, int count)
{
    // Failed attempts are timed too, as this comes before the fault checks.
    writeTimes.append(_clock.nowMSecs());
    if (writesLeft == 0 || _slave < 0) {
        return -1;
    }
    // A negative count means no limit and is never reduced. With writesLeft 2, two calls pass this
    // point and the third answers -1.
    if (writesLeft > 0) {
        --writesLeft;
    }
    int done = 0;
    while (done < count) {
        const ssize_t n = ::write(_slave, data + done, static_cast<size_t>(count - done));
        if (n > 0) {
            done += static_cast<int>(n);
        } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
            return -1;
        } else if (n < 0 && errno == EAGAIN && !waitFor(_slave, POLLOUT, kTransferWaitMs)) {
            transferStuck = true;
            return -1;
        }
    }
    written.append(reinterpret_cast<const char*>(data), count);

    // The receiver hears the bytes as they arrive on its side.
    QByteArray heard;
    // The master side may deliver the bytes in pieces; they are gathered so that the device gets
    // one write as one call.
    while (heard.size() < count) {
        if (!_terminal.waitForReadyRead(kTransferWaitMs)) {
            transferStuck = true;
            break;
        }
        heard.append(_terminal.readAll());
    }
    if (_device && !heard.isEmpty()) {
        _device->bytesFromHost(heard);
    }
    return count;
}

int GPSDriverTestPort::setBaud(int baud)
{
    baudRates.append(baud);
    const speed_t speed = speedFor(baud);
    termios attributes {};
    if (_slave < 0 || speed == B0 || tcgetattr(_slave, &attributes) != 0) {
        return -1;
    }
    cfsetispeed(&attributes, speed);
    cfsetospeed(&attributes, speed);
    return tcsetattr(_slave, TCSANOW, &attributes) == 0 ? 0 : -1;
}
