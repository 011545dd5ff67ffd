/*
 * Answers requests for the serial port list from a kept copy while a cheap fingerprint of two
 * folders stays the same. ports() has _look() build that fingerprint, compares it byte for byte
 * with the stored one, and runs the full listing when they differ or nothing was kept. One mutex
 * guards the kept list, its fingerprint and the counter, and is held during the full listing, so
 * concurrent callers wait for it.
 */
#include "VyrSerialPortListing.h"

#include <QFile>
#include <QSerialPortInfo>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

VyrSerialPortListing::VyrSerialPortListing(const QString& ttyClassFolder, const QString& deviceDatabaseFolder,
                                           FullListing fullListing, int settleMs)
    : _ttyClassFolder(QFile::encodeName(ttyClassFolder))
    , _deviceDatabaseFolder(QFile::encodeName(deviceDatabaseFolder))
    , _fullListing(std::move(fullListing))
    , _settleMs(settleMs)
{
}

VyrSerialPortListing& VyrSerialPortListing::system()
{
    static VyrSerialPortListing listing(QStringLiteral("/sys/class/tty"), QStringLiteral("/run/udev/data"), []() {
        QList<VyrSerialPortInfo> ports;
        for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
            ports.append(VyrSerialPortInfo(info));
        }
        return ports;
    });
    return listing;
}

QByteArray VyrSerialPortListing::_look(bool* settled) const
{
    std::vector<std::string> entries;
    DIR* folder = opendir(_ttyClassFolder.constData());
    if (folder) {
        const int folderFd = dirfd(folder);
        while (const dirent* entry = readdir(folder)) {
            const char* name = entry->d_name;
            if (name[0] == '.') {
                continue;
            }
            // readlinkat() does not terminate the text, so one byte is held back for that; a
            // target longer than 511 bytes is cut there.
            char target[512];
            const ssize_t length = readlinkat(folderFd, name, target, sizeof(target) - 1);
            if (length >= 0) {
                target[length] = '\0';
                if (strstr(target, "/virtual/")) {
                    continue;       // no device behind it
                }
                entries.push_back(std::string(name) + '\t' + target);
            } else {
                // A folder of its own (older layouts): a real tty has a device link in it.
                struct stat device;
                const std::string deviceLink = std::string(name) + "/device";
                if (fstatat(folderFd, deviceLink.c_str(), &device, AT_SYMLINK_NOFOLLOW) == 0) {
                    entries.push_back(std::string(name) + "\tdevice");
                }
            }
        }
        closedir(folder);
    } else {
        // Keeps a folder that cannot be opened distinct from an empty one, which adds no entry at
        // all.
        entries.push_back("\tno tty folder");
    }
    // readdir() promises no order; without sorting, the same ttys could give a different look.
    std::sort(entries.begin(), entries.end());

    QByteArray look;
    for (const std::string& entry : entries) {
        look.append(entry.data(), int(entry.size()));
        look.append('\n');
    }

    *settled = true;
    struct stat database;
    if (stat(_deviceDatabaseFolder.constData(), &database) == 0) {
        look.append(QByteArray::number(qlonglong(database.st_ino)) + ' ' + QByteArray::number(qlonglong(database.st_mtim.tv_sec))
                    + '.' + QByteArray::number(qlonglong(database.st_mtim.tv_nsec)));
        // Seconds and nanoseconds are subtracted apart, and the second part may be negative:
        // changed at 10.950 s, now 11.020 s gives 1000 - 930 = 70 ms, which is not settled at the
        // default of 100.
        timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        const long long ageMs = (long long)(now.tv_sec - database.st_mtim.tv_sec) * 1000
                                + (now.tv_nsec - database.st_mtim.tv_nsec) / 1000000;
        *settled = ageMs >= _settleMs;
    } else {
        look.append("no database");
    }
    return look;
}

QList<VyrSerialPortInfo> VyrSerialPortListing::ports()
{
    std::lock_guard<std::mutex> lock(_mutex);
    bool settled = true;
    // Taken before the listing, so a tty that appears while the listing runs makes the next look
    // differ.
    const QByteArray look = _look(&settled);
    if (_kept && look == _keptLook) {
        return _keptPorts;
    }
    // The mutex is not recursive, so the listing function must not call back into this object.
    const QList<VyrSerialPortInfo> ports = _fullListing();
    _fullListings++;
    // An unsettled listing is still returned to this caller, but the next call lists again even if
    // the look is equal.
    _kept = settled;
    _keptLook = look;
    _keptPorts = ports;
    return ports;
}

int VyrSerialPortListing::fullListingCount() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _fullListings;
}
