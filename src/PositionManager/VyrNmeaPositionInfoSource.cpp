/*
 * Watches the bytes of a positioning device next to the base class, which does the actual parsing,
 * and reports whether NMEA is arriving. startUpdates() hooks into the device and starts a one-shot
 * timer; each recognised sentence restarts it. When it runs out, _connected decides between a lost
 * NMEA device and one that never sent any.
 */
#include "VyrNmeaPositionInfoSource.h"

#include <QSerialPort>

#include "AutoConnectSettingsAccess.h"
#include "VyrLoggingCategory.h"

VYR_LOGGING_CATEGORY(VyrNmeaPositionInfoSourceLog, "VyrNmeaPositionInfoSourceLog")

VyrNmeaPositionInfoSource::VyrNmeaPositionInfoSource(UpdateMode updateMode, QObject* parent)
    : QNmeaPositionInfoSource(QNmeaPositionInfoSource::RealTimeMode, parent)
{
    Q_UNUSED(updateMode)
    _nmeaDetectionTimer.setSingleShot(true);
    connect(&_nmeaDetectionTimer, &QTimer::timeout, this, &VyrNmeaPositionInfoSource::_nmeaDetectionTimerTimout);
}

int VyrNmeaPositionInfoSource::detectionTimeoutMs()
{
    // The setting is in seconds: 5 gives 5000, and 0 or less gives 3000.
    const int ms = AutoConnectSettingsAccess::nmeaDetectionTimeout() * 1000;
    return ms > 0 ? ms : 3000;
}

QString VyrNmeaPositionInfoSource::_deviceName() const
{
    if (auto* port = qobject_cast<QSerialPort*>(device())) {
        return port->portName();
    }
    return QStringLiteral("udp port");
}

void VyrNmeaPositionInfoSource::startUpdates()
{
    if (QIODevice* nmeaDevice = device()) {
        // Connected before the base class starts, so this slot looks at the data ahead of a reader
        // connected there. The unique connection allows repeated starts.
        connect(nmeaDevice, &QIODevice::readyRead, this, &VyrNmeaPositionInfoSource::_peekNmeaInfoSource, Qt::UniqueConnection);
    }
    QNmeaPositionInfoSource::startUpdates();
    _nmeaDetectionTimer.start(detectionTimeoutMs());
}

void VyrNmeaPositionInfoSource::_peekNmeaInfoSource()
{
    QIODevice* nmeaDevice = device();
    // Wait for a complete line, because a sentence name could still be cut in half.
    if (!nmeaDevice || !nmeaDevice->canReadLine()) {
        return;
    }
    // peek() leaves the bytes in the device, so the base class can still read them.
    const QByteArray bytes = nmeaDevice->peek(1024);
    static const char* const sentences[] = { "GPGGA", "GPGSA", "GPGSV", "GPGLL", "GPRMC", "GPVTG", "GPZDA" };
    bool nmea = false;
    for (const char* sentence : sentences) {
        if (bytes.contains(sentence)) {
            nmea = true;
            break;
        }
    }
    if (!nmea) {
        return;
    }
    // Reported once per connection; later sentences only extend the timer.
    if (!_connected) {
        qCDebug(VyrNmeaPositionInfoSourceLog) << "Nmea device connection detected for port " << _deviceName();
        _connected = true;
        emit deviceConnected(this);
    }
    _nmeaDetectionTimer.start(detectionTimeoutMs());
}

void VyrNmeaPositionInfoSource::_nmeaDetectionTimerTimout()
{
    if (_connected) {
        qCDebug(VyrNmeaPositionInfoSourceLog) << "NMEA device disconnection detected port - " << _deviceName();
        // Cleared so that a sentence arriving later is reported as a new connection.
        _connected = false;
        emit deviceDisconnected(this);
    } else {
        qCDebug(VyrNmeaPositionInfoSourceLog) << "identifiedAsNonNemiaDevice, port - " << _deviceName();
        emit identifiedAsNonNemiaDevice(this);
    }
}
