#include "PseudoTerminal.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

PseudoTerminal::PseudoTerminal()
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master < 0) {
        return;
    }
    if (grantpt(master) != 0 || unlockpt(master) != 0) {
        ::close(master);
        return;
    }
    const char* name = ptsname(master);
    if (!name) {
        ::close(master);
        return;
    }
    _slavePath = QString::fromLocal8Bit(name);
    _master = master;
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

QByteArray PseudoTerminal::readAll()
{
    QByteArray result;
    if (_master < 0) {
        return result;
    }
    char buffer[4096];
    while (true) {
        const ssize_t n = ::read(_master, buffer, sizeof(buffer));
        if (n <= 0) {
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
