/*
 * Finds NMEA ports by opening each serial port at one baud rate after another and waiting for a
 * verdict. A scan first drops the records of ports that have gone, then starts a probe on each
 * port that is neither judged, being probed, waiting for a retry nor skipped as Bluetooth. After
 * that, signals, a byte count and a deadline move the port along: one slot records the rate that
 * worked, the other goes on to the next rate or marks the port as not NMEA. The maps use the
 * trimmed system location as key, except the one for failed open tests, which keeps the location
 * untrimmed.
 */
#include "VyrNmeaDeviceDetector.h"

#include <QPointer>
#include <QSerialPort>

#include <memory>

#include "ProtocolTimer.h"
#include "VyrLoggingCategory.h"
#include "VyrNmeaPositionInfoSource.h"

VYR_LOGGING_CATEGORY(VyrNmeaDeviceDetectorLog, "VyrNmeaDeviceDetectorLog")

namespace {

// The key must already be trimmed, since only the location from the list is trimmed before the
// comparison.
bool keyInList(const QString& key, const QList<VyrSerialPortInfo>& ports)
{
    for (const VyrSerialPortInfo& port : ports) {
        if (port.systemLocation().trimmed() == key) {
            return true;
        }
    }
    return false;
}

} // namespace

VyrNmeaDeviceDetector::VyrNmeaDeviceDetector(const QStringList& baudRates, QObject* parent)
    : QObject(parent)
    , _baudRates(baudRates)
{
}

VyrNmeaDeviceDetector::~VyrNmeaDeviceDetector()
{
    // The port has no parent, so it has to be deleted here as well. Its pointer is fetched first,
    // because the probe cannot be asked once it is deleted.
    for (VyrNmeaPositionInfoSource* probe : _allSerialPortsPendingDetection) {
        QIODevice* port = probe->device();
        delete probe;
        delete port;
    }
}

// Callers take the probe out of the pending map themselves. A deadline or queued call that still
// arrives for it then does nothing, because _keyForProbe no longer finds it. The probe is deleted
// later because it may be the sender of the signal being handled.
void VyrNmeaDeviceDetector::_releaseProbe(VyrNmeaPositionInfoSource* probe, bool deletePortNow)
{
    probe->stopUpdates();
    QObject::disconnect(probe, nullptr, this, nullptr);
    QIODevice* port = probe->device();
    if (port) {
        if (deletePortNow) {
            // Closes the device at once, which a following probe at the next rate needs before it
            // can open the same port.
            delete port;
        } else {
            port->deleteLater();
        }
    }
    probe->deleteLater();
}

void VyrNmeaDeviceDetector::detectNmeaDevices(const QList<VyrSerialPortInfo>& ports)
{
    // Must come before the loop: a port that is gone loses its verdict, its retry count and its
    // rate index, so it starts afresh when it is listed again.
    const bool removedDetected = _cleanStructuresToRemoveDisconnectedDevices(ports);

    _currentPorts.clear();
    for (const VyrSerialPortInfo& port : ports) {
        const QString key = port.systemLocation().trimmed();
        // Stored before any skip, because a port under probe is skipped below but is looked up
        // here by _identifiedAsNonNmeaDevice when its next rate is due.
        _currentPorts.insert(key, port);

        const bool bluetooth = port.description().toUpper().contains(QLatin1String("BLUETOOTH"));
        // Both verdicts stand until the port drops out of the list; they are not tested again
        // while it stays plugged in.
        if (_serialPortsWithConnectedNmeaDevices.contains(key)
                || _serialPortsWithNonNemiaDevices.contains(key)
                || _allSerialPortsPendingDetection.contains(key)
                || (bluetooth && _skipBluetooth)) {
            continue;
        }
        // A port that cannot be opened now (held by a link or by another program) is tried
        // again a few scans later: it may be free by then.
        auto wait = _serialPortsThatCannotBeOpened.find(port.systemLocation());
        if (wait != _serialPortsThatCannotBeOpened.end()) {
            // With kOpenRetryScans at 5, a failed test stores 5; the next four scans count down to
            // 4, 3, 2 and 1 and skip the port, and the fifth reaches 0 and tests it again.
            if (--wait.value() > 0) {
                continue;
            }
            _serialPortsThatCannotBeOpened.erase(wait);
        }
        if (_canSerialPortBeOpened(port)) {
            _listenToNmeaOnSerialPortAtNextBaudRate(port);
        } else {
            _serialPortsThatCannotBeOpened.insert(port.systemLocation(), kOpenRetryScans);
        }
    }

    // Sent after the loop, so a directly connected slot sees the finished state of this scan.
    if (removedDetected) {
        emit nmeaPortsChanged();
    }
}

// Returns true only when a recognised NMEA port has gone, since the other records are not part of
// what nmeaPortsChanged announces.
bool VyrNmeaDeviceDetector::_cleanStructuresToRemoveDisconnectedDevices(const QList<VyrSerialPortInfo>& ports)
{
    bool changed = false;

    // keys() returns a copy, so entries can be removed from the map during the loop.
    for (const QString& key : _serialPortsWithConnectedNmeaDevices.keys()) {
        if (!keyInList(key, ports)) {
            _serialPortsWithConnectedNmeaDevices.remove(key);
            qCDebug(VyrNmeaDeviceDetectorLog) << "nmea device removed from _serialPortsWithConnectedNmeaDevices - key = " << key;
            changed = true;
        }
    }
    for (const QString& key : _serialPortsWithNonNemiaDevices.values()) {
        if (!keyInList(key, ports)) {
            _serialPortsWithNonNemiaDevices.remove(key);
            qCDebug(VyrNmeaDeviceDetectorLog) << "device removed from _serialPortsWithNonNemiaDevices - key = " << key;
        }
    }
    for (const QString& key : _allSerialPortsPendingDetection.keys()) {
        if (!keyInList(key, ports)) {
            _releaseProbe(_allSerialPortsPendingDetection.take(key), false);
            qCDebug(VyrNmeaDeviceDetectorLog) << "device removed from _allSerialPortsPendingDetection - key = " << key;
        }
    }
    for (const QString& location : _serialPortsThatCannotBeOpened.keys()) {
        // These keys are untrimmed, so the location is trimmed for the comparison but used as it
        // stands for the removal.
        if (!keyInList(location.trimmed(), ports)) {
            _serialPortsThatCannotBeOpened.remove(location);
        }
    }
    for (const QString& key : _mapCurrentNmeaDetectedBaudRateIndexForSerialPorts.keys()) {
        if (!keyInList(key, ports)) {
            _mapCurrentNmeaDetectedBaudRateIndexForSerialPorts.remove(key);
            qCDebug(VyrNmeaDeviceDetectorLog) << "device removed from _mapCurrentNmeaDetectedBaudRateIndexForSerialPorts - key = " << key;
        }
    }
    return changed;
}

bool VyrNmeaDeviceDetector::_canSerialPortBeOpened(const VyrSerialPortInfo& port)
{
    // Also keeps an empty rate list away from the listening code, which would otherwise read a
    // rate that does not exist.
    if (_baudRates.isEmpty()) {
        return false;
    }
    bool opened = false;
    const int baud = _baudRates.first().toInt();
    {
        // The inner block destroys the port object and so closes the device before the probe opens
        // it for itself.
        QSerialPort serialPort;
        serialPort.setPortName(port.systemLocation());
        serialPort.setBaudRate(baud);
        opened = serialPort.open(QIODevice::ReadOnly);
    }
    // In the detector's category: with it off (the default) nothing is formatted for the ports
    // retried every few seconds.
    qCDebug(VyrNmeaDeviceDetectorLog) << "PORT_OPEN_TEST port test open result for port" << port.systemLocation() << " @BR " << baud
             << ", result " << (opened ? "sucess " : "failed");
    return opened;
}

// Ends the current probe of the port, if there is one, and starts another at the next rate. False
// means that no rate is left; the old probe has been released by then too.
bool VyrNmeaDeviceDetector::_listenToNmeaOnSerialPortAtNextBaudRate(const VyrSerialPortInfo& port)
{
    const QString key = port.systemLocation().trimmed();
    qCDebug(VyrNmeaDeviceDetectorLog) << " listen requested for port = " << key << " at next baud rate ";

    if (_allSerialPortsPendingDetection.contains(key)) {
        _releaseProbe(_allSerialPortsPendingDetection.take(key), true);
        qCDebug(VyrNmeaDeviceDetectorLog) << "serial device removed from _allSerialPortsPendingDetection and serial port deleted - key = " << key;
    }

    int index = 0;
    auto it = _mapCurrentNmeaDetectedBaudRateIndexForSerialPorts.find(key);
    if (it == _mapCurrentNmeaDetectedBaudRateIndexForSerialPorts.end()) {
        _mapCurrentNmeaDetectedBaudRateIndexForSerialPorts.insert(key, 0);
    } else {
        // With three rates the first call stores index 0, the next two move it to 1 and 2, and a
        // fourth finds 2 >= 2 and returns false.
        if (it.value() >= _baudRates.count() - 1) {
            return false;
        }
        index = ++it.value();
    }

    const int baud = _baudRates.at(index).toInt();
    qCDebug(VyrNmeaDeviceDetectorLog) << " Adding serial device to pending detection ports key = " << key
                                      << " to Listen at Baude rate " << baud;

    auto* probe = new VyrNmeaPositionInfoSource(QNmeaPositionInfoSource::RealTimeMode, this);
    _allSerialPortsPendingDetection.insert(key, probe);

    // Created without a parent: _releaseProbe or the destructor has to delete it.
    auto* serialPort = new QSerialPort();
    serialPort->setPortName(port.systemLocation());
    serialPort->setBaudRate(baud);
    probe->setDevice(serialPort);
    probe->setUserEquivalentRangeError(5.1);
    probe->setPreferredPositioningMethods(QGeoPositionInfoSource::AllPositioningMethods);
    probe->setUpdateInterval(probe->minimumUpdateInterval());

    // The bytes the port delivers at this rate, counted before the probe reads any of them: a
    // flood without NMEA ends this rate's turn at once. What was left unread at the last
    // notification is not counted twice.
    struct Received {
        qint64 total = 0;
        qint64 unread = 0;
        bool   givenUp = false;
    };
    auto received = std::make_shared<Received>();
    QPointer<VyrNmeaPositionInfoSource> watched(probe);
    // Qt calls slots in the order they were connected, so this one must be connected before
    // startUpdates to count ahead of the probe's reading. If 100 bytes arrive and the probe leaves
    // 10 unread, a further 50 make 60 available, and 60 - 10 adds 50 for a total of 150.
    connect(serialPort, &QIODevice::readyRead, probe, [this, serialPort, received, watched]() {
        received->total += qMax<qint64>(0, serialPort->bytesAvailable() - received->unread);
        received->unread = serialPort->bytesAvailable();
        if (received->total > kMaxRateListenBytes && !received->givenUp && watched && !watched->connected()) {
            // Lets only one call be queued per probe, even if more data arrives before it runs.
            received->givenUp = true;
            // Not from within the port's own signal: the port goes with the probe.
            QMetaObject::invokeMethod(this, [this, watched]() {
                // Tested again because the probe may have recognised NMEA or been deleted between
                // queueing and running.
                if (watched && !watched->connected()) {
                    qCDebug(VyrNmeaDeviceDetectorLog) << "no NMEA in" << kMaxRateListenBytes << "bytes";
                    _identifiedAsNonNmeaDevice(watched);
                }
            }, Qt::QueuedConnection);
        }
    });
    probe->startUpdates();
    // Connected after startUpdates, so it runs after the probe's reading and notes what was left
    // over.
    connect(serialPort, &QIODevice::readyRead, probe, [serialPort, received]() { received->unread = serialPort->bytesAvailable(); });

    // Each rate is listened to for a bounded time, on the protocol clock.
    auto* deadline = new ProtocolTimer(probe);
    deadline->setSingleShot(true);
    connect(deadline, &ProtocolTimer::timeout, this, [this, watched]() {
        if (watched && !watched->connected()) {
            _identifiedAsNonNmeaDevice(watched);
        }
    });
    // A detection period of 1000 ms is used as it is, one of 4000 ms is cut to 1500. With four
    // rates a silent port is thus given up after about 6 seconds.
    deadline->start(qMin(VyrNmeaPositionInfoSource::detectionTimeoutMs(), kMaxRateListenMs));

    connect(probe, &VyrNmeaPositionInfoSource::deviceConnected,            this, &VyrNmeaDeviceDetector::_deviceConnected);
    connect(probe, &VyrNmeaPositionInfoSource::identifiedAsNonNemiaDevice, this, &VyrNmeaDeviceDetector::_identifiedAsNonNmeaDevice);
    return true;
}

// An empty result means the probe is no longer pending; both slots use this to ignore late
// signals.
QString VyrNmeaDeviceDetector::_keyForProbe(VyrNmeaPositionInfoSource* probe) const
{
    for (auto it = _allSerialPortsPendingDetection.cbegin(); it != _allSerialPortsPendingDetection.cend(); ++it) {
        if (it.value() == probe) {
            return it.key();
        }
    }
    return QString();
}

void VyrNmeaDeviceDetector::_deviceConnected(VyrNmeaPositionInfoSource* posInfoSource)
{
    const QString key = _keyForProbe(posInfoSource);
    if (key.isEmpty()) {
        qCDebug(VyrNmeaDeviceDetectorLog) << "nmea deviceConnection detected - Connected device not found in pending detection map";
        return;
    }
    qCDebug(VyrNmeaDeviceDetectorLog) << "_deviceConnected fired for - Key = " << key;

    int index = -1;
    // Read before the entry is removed below, as this index is the result that gets published.
    const auto it = _mapCurrentNmeaDetectedBaudRateIndexForSerialPorts.constFind(key);
    if (it != _mapCurrentNmeaDetectedBaudRateIndexForSerialPorts.cend() && it.value() < _baudRates.count()) {
        index = it.value();
    }

    _allSerialPortsPendingDetection.remove(key);
    _mapCurrentNmeaDetectedBaudRateIndexForSerialPorts.remove(key);
    _releaseProbe(posInfoSource, false);

    if (index >= 0) {
        qCDebug(VyrNmeaDeviceDetectorLog) << "nmea deviceConnection detected Key= " << key << ", at Baud rate = "
                                          << _baudRates.at(index)
                                          << ", key removed from pending detection map and added to detectedNMeadevices map - baudrate index = "
                                          << index;
        // Only the index into _baudRates is kept. The probe and its port are given up, so that a
        // user of the port can open it.
        _serialPortsWithConnectedNmeaDevices.insert(key, index);
        emit nmeaPortsChanged();
    }
}

void VyrNmeaDeviceDetector::_identifiedAsNonNmeaDevice(VyrNmeaPositionInfoSource* posInfoSource)
{
    const QString key = _keyForProbe(posInfoSource);
    if (key.isEmpty()) {
        return;
    }
    const int index = _mapCurrentNmeaDetectedBaudRateIndexForSerialPorts.value(key, -1);
    qCDebug(VyrNmeaDeviceDetectorLog) << "_identifiedAsNonNemiaDevice fired for device " << key << " at BaudRate "
                                      << ((index >= 0 && index < _baudRates.count()) ? _baudRates.at(index) : QString());

    const auto port = _currentPorts.constFind(key);
    if (port == _currentPorts.cend()) {
        return;
    }
    // This call also releases the probe that reported, so posInfoSource is no longer pending
    // afterwards.
    if (!_listenToNmeaOnSerialPortAtNextBaudRate(port.value())) {
        qCDebug(VyrNmeaDeviceDetectorLog) << "_identifiedAsNonNemiaDevice fired for all baud rates for device " << key
                                          << " hence identified as a non nmea device";
        _serialPortsWithNonNemiaDevices.insert(key);
        if (VyrNmeaPositionInfoSource* probe = _allSerialPortsPendingDetection.take(key)) {
            _releaseProbe(probe, true);
        }
        // The index goes with the finished search; a port that is plugged in again begins at the
        // first rate.
        _mapCurrentNmeaDetectedBaudRateIndexForSerialPorts.remove(key);
    }
}
