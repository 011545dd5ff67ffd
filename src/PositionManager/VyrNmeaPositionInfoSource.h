#pragma once

#include <QLoggingCategory>
#include <QNmeaPositionInfoSource>
#include <QTimer>

Q_DECLARE_LOGGING_CATEGORY(VyrNmeaPositionInfoSourceLog)

/// An NMEA position source that also watches whether its device really delivers NMEA: it
/// reports the first recognised sentence (deviceConnected), silence after NMEA
/// (deviceDisconnected) and a device that never showed NMEA within the detection timeout
/// (identifiedAsNonNemiaDevice). Always in real-time mode.
class VyrNmeaPositionInfoSource : public QNmeaPositionInfoSource
{
    Q_OBJECT

public:
    explicit VyrNmeaPositionInfoSource(UpdateMode updateMode, QObject* parent = nullptr);

    bool connected() const { return _connected; }

    /// The detection period: the setting "nmeaDetectionTimeout" in seconds, 3 s when not positive.
    static int detectionTimeoutMs();

signals:
    void deviceDisconnected         (VyrNmeaPositionInfoSource* posInfoSource);
    void deviceConnected            (VyrNmeaPositionInfoSource* posInfoSource);
    void identifiedAsNonNemiaDevice (VyrNmeaPositionInfoSource* posInfoSource);

public slots:
    void startUpdates() override;

private slots:
    void _peekNmeaInfoSource();
    void _nmeaDetectionTimerTimout();

private:
    QString _deviceName() const;

    bool    _connected = false;
    QTimer  _nmeaDetectionTimer;
};
