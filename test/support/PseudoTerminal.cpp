#include "PseudoTerminal.h"

#include <QFileInfo>
#include <QVector>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

/// True while a serial port lock file names the terminal: the system hands a terminal number out
/// again as soon as its last user closed it, but a serial port of another process that just
/// closed it may not have removed its lock file yet, and the code under test would then find
/// the port locked.
bool lockFileExists(const QString& slavePath)
{
    QString name = slavePath;
    if (name.startsWith(QLatin1String("/dev/"))) {
        name.remove(0, 5);
    }
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    for (const char* folder : { "/var/lock", "/run/lock", "/tmp", "/var/tmp" }) {
        if (QFileInfo::exists(QLatin1String(folder) + QLatin1String("/LCK..") + name)) {
            return true;
        }
    }
    return false;
}

} // namespace

PseudoTerminal::PseudoTerminal()
{
    // A terminal whose number a lock file still names is kept open until the end, so that the
    // next one gets another number.
    QVector<int> heldBack;
    for (int attempt = 0; attempt < 16 && _master < 0; ++attempt) {
        const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master < 0) {
            break;
        }
        if (grantpt(master) != 0 || unlockpt(master) != 0) {
            ::close(master);
            break;
        }
        const char* name = ptsname(master);
        if (!name) {
            ::close(master);
            break;
        }
        const QString slavePath = QString::fromLocal8Bit(name);
        if (lockFileExists(slavePath)) {
            heldBack.append(master);
            continue;
        }
        _slavePath = slavePath;
        _master = master;
    }
    for (int master : qAsConst(heldBack)) {
        ::close(master);
    }
    if (_master < 0) {
        return;
    }
    // Raw mode on the line, so that the bytes pass unchanged in both directions.
    termios attributes {};
    if (tcgetattr(_master, &attributes) == 0) {
        cfmakeraw(&attributes);
        tcsetattr(_master, TCSANOW, &attributes);
    }
}

PseudoTerminal::~PseudoTerminal()
{
    unplug();
}

bool PseudoTerminal::write(const QByteArray& bytes)
{
    if (_master < 0) {
        return false;
    }
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(_master, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += n;
    }
    return true;
}

qint64 PseudoTerminal::writeSome(const char* data, qint64 size)
{
    if (_master < 0) {
        return -1;
    }
    while (true) {
        const ssize_t n = ::write(_master, data, static_cast<size_t>(size));
        if (n >= 0) {
            return n;
        }
        if (errno == EINTR) {
            continue;
        }
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

bool PseudoTerminal::waitForReadyRead(int msecs)
{
    if (_master < 0) {
        return false;
    }
    pollfd descriptor {};
    descriptor.fd = _master;
    descriptor.events = POLLIN;
    while (true) {
        const int ready = ::poll(&descriptor, 1, msecs);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        return ready > 0 && (descriptor.revents & POLLIN);
    }
}

QByteArray PseudoTerminal::readAll(bool* closed)
{
    QByteArray result;
    if (closed) {
        *closed = false;
    }
    if (_master < 0) {
        return result;
    }
    char buffer[4096];
    while (true) {
        const ssize_t n = ::read(_master, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A master whose slave side nobody holds open reads as an I/O error, once what was
            // written before the close has been read.
            if (closed && n < 0 && errno == EIO) {
                *closed = true;
            }
            break;
        }
        result.append(buffer, static_cast<int>(n));
    }
    return result;
}

int PseudoTerminal::baudRate() const
{
    if (_master < 0) {
        return 0;
    }
    termios attributes {};
    // On a pty master the line settings read are those of the slave side.
    if (tcgetattr(_master, &attributes) != 0) {
        return 0;
    }
    switch (cfgetispeed(&attributes)) {
    case B1200:   return 1200;
    case B2400:   return 2400;
    case B4800:   return 4800;
    case B9600:   return 9600;
    case B19200:  return 19200;
    case B38400:  return 38400;
    case B57600:  return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
    default:      return 0;
    }
}

void PseudoTerminal::unplug()
{
    if (_master >= 0) {
        ::close(_master);
        _master = -1;
    }
}
