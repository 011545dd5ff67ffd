#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <mutex>

#include "VyrSerialPortInfo.h"

/// The platform's serial port list, listed afresh only when the machine's ttys may have changed.
///
/// Listing every tty of the machine with all its device properties costs thousands of file
/// reads, and the automatic connection asks once a second. A call first takes a cheap look: the
/// names in the tty class folder and, of each, only where it links to. Virtual ttys (consoles,
/// pseudo-terminals) have no device behind them and are skipped right there. To this it adds the
/// modification time of the device database folder, where the device manager records the
/// properties (vendor, product, serial number) of a device once it has looked at it. While the
/// look is the same as at the last listing, the last listing is the answer, in the same order;
/// a tty that appears or vanishes, or a device whose properties are recorded, makes the call list
/// afresh. A listing taken moments after the database folder changed is not kept, since a second
/// change within the file system's time resolution (a few milliseconds) would not show.
class VyrSerialPortListing
{
public:
    using FullListing = std::function<QList<VyrSerialPortInfo>()>;

    /// @p ttyClassFolder: the tty class folder ("/sys/class/tty"); @p deviceDatabaseFolder: the
    /// device manager's database folder ("/run/udev/data"); @p fullListing: the full listing;
    /// @p settleMs: how long the database folder must have been unchanged for a listing to be
    /// kept.
    VyrSerialPortListing(const QString& ttyClassFolder, const QString& deviceDatabaseFolder, FullListing fullListing,
                         int settleMs = 100);

    QList<VyrSerialPortInfo> ports();

    /// How many full listings have been taken.
    int fullListingCount() const;

    /// This machine's listing, over the platform's serial port list.
    static VyrSerialPortListing& system();

private:
    /// The cheap look; @p settled is false when the database folder changed moments ago.
    QByteArray _look(bool* settled) const;

    const QByteArray    _ttyClassFolder;
    const QByteArray    _deviceDatabaseFolder;
    const FullListing   _fullListing;
    const int           _settleMs;

    mutable std::mutex          _mutex;
    bool                        _kept = false;
    QByteArray                  _keptLook;
    QList<VyrSerialPortInfo>    _keptPorts;
    int                         _fullListings = 0;
};
