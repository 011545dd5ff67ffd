#pragma once

#include <QLoggingCategory>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QStringList>

#include "VyrSerialPortInfo.h"

class VyrNmeaPositionInfoSource;

Q_DECLARE_LOGGING_CATEGORY(VyrNmeaDeviceDetectorLog)

/// Finds out which serial ports carry NMEA, and at which baud rate, by listening on each port
/// at one rate after another until NMEA sentences appear or every rate has been tried. Driven
/// by the link manager's automatic-connection pass, once a second, on the GUI thread.
class VyrNmeaDeviceDetector : public QObject
{
    Q_OBJECT

public:
    VyrNmeaDeviceDetector(const QStringList& baudRates, QObject* parent = nullptr);
    ~VyrNmeaDeviceDetector() override;

    /// One scan over the current port list.
    void detectNmeaDevices(const QList<VyrSerialPortInfo>& ports);

    void setSkipBluetooth(bool skip) { _skipBluetooth = skip; }

    /// Ports (trimmed system locations) with a recognised NMEA device and the index of the
    /// baud rate that worked.
    const QMap<QString, int>& serialPortsWithConnectedNmeaDevices() const { return _serialPortsWithConnectedNmeaDevices; }
    int pendingDetectionCount() const { return _allSerialPortsPendingDetection.count(); }
    /// True while the port (trimmed system location) is being probed: it is held open meanwhile.
    bool isProbing(const QString& key) const { return _allSerialPortsPendingDetection.contains(key); }

    /// The longest a port is listened to at one baud rate (less when the detection period is
    /// shorter), and the most bytes it may deliver at one rate without an NMEA sentence: a
    /// silent or flooding port is given up within a few seconds over all the rates.
    static constexpr int    kMaxRateListenMs  = 1500;
    static constexpr qint64 kMaxRateListenBytes = 8192;

    /// Scans between two open tests of a port that could not be opened (held by a link or by
    /// another program): it is tried again, but not at every scan, since each test touches
    /// the device's lock file.
    static constexpr int kOpenRetryScans = 5;
    /// The probes now listening, one per port being probed.
    QList<VyrNmeaPositionInfoSource*> pendingProbes() const { return _allSerialPortsPendingDetection.values(); }

signals:
    void nmeaPortsChanged();

private slots:
    void _deviceConnected           (VyrNmeaPositionInfoSource* posInfoSource);
    void _identifiedAsNonNmeaDevice (VyrNmeaPositionInfoSource* posInfoSource);

private:
    bool    _cleanStructuresToRemoveDisconnectedDevices(const QList<VyrSerialPortInfo>& ports);
    bool    _canSerialPortBeOpened(const VyrSerialPortInfo& port);
    bool    _listenToNmeaOnSerialPortAtNextBaudRate(const VyrSerialPortInfo& port);
    QString _keyForProbe(VyrNmeaPositionInfoSource* probe) const;
    void    _releaseProbe(VyrNmeaPositionInfoSource* probe, bool deletePortNow);

    QMap<QString, VyrNmeaPositionInfoSource*>   _allSerialPortsPendingDetection;
    QMap<QString, int>                          _serialPortsWithConnectedNmeaDevices;
    QSet<QString>                               _serialPortsWithNonNemiaDevices;
    QStringList                                 _baudRates;
    QMap<QString, int>                          _mapCurrentNmeaDetectedBaudRateIndexForSerialPorts;
    QMap<QString, VyrSerialPortInfo>            _currentPorts;
    /// Ports whose open test failed, with the number of scans to wait before the next test.
    QMap<QString, int>                          _serialPortsThatCannotBeOpened;
    bool                                        _skipBluetooth = true;
};
