#pragma once

#include "GPSHelper.h"
#include "GPSMessages.h"

#include <QByteArray>
#include <QString>
#include <QThread>

#include <atomic>
#include <memory>

class QSerialPort;

/// The thread of one RTK base receiver: it owns the serial port and the receiver driver, opens
/// the port, configures the receiver as a base station and reads it until the stop flag is set
/// or the port fails. Results leave the thread only through queued signals with copied
/// arguments.
class GPSProvider : public QThread
{
    Q_OBJECT

public:
    enum class GPSType { UBlox = 0, Trimble = 1, Septentrio = 2 };

    static constexpr int kOpenRetries        = 60;
    static constexpr int kOpenRetryMs        = 500;
    static constexpr unsigned kReceiveTimeoutMs = 1200;
    /// Longest wait for a write to leave, so that a stop request is served in time.
    static constexpr int kWriteTimeoutMs     = 1000;
    /// Pause after a failed configuration that was not a port error.
    static constexpr int kRetryPauseMs       = 1000;

    GPSProvider(const QString& device, GPSType type, bool enableSatInfo, double surveyInAccuracyM,
                int surveyInDurationS, bool useFixedBase, double fixedBaseLatitude, double fixedBaseLongitude,
                float fixedBaseAltitudeM, float fixedBaseAccuracyM, std::shared_ptr<const std::atomic_bool> stopRequested);
    ~GPSProvider() override;

    /// The driver callback, on this thread.
    int callback(GPSCallbackType type, void* data, int data1);
    static int callbackEntry(GPSCallbackType type, void* data, int data1, void* user);

signals:
    void positionUpdate(GPSPositionMessage message);
    void satelliteInfoUpdate(GPSSatelliteMessage message);
    void RTCMDataUpdate(QByteArray message);
    void surveyInStatus(float duration, float accuracyMM, double latitude, double longitude, float altitude,
                        bool valid, bool active);

protected:
    void run() override;

private:
    bool openPort();
    /// True when the port reports an error other than a time-out.
    bool portFailed() const;
    /// Waits up to @p ms, ending early on a stop request.
    void pause(int ms) const;
    std::unique_ptr<GPSBaseStationSupport> createDriver();

    QString                 _devicePath;
    GPSType                 _receiverType;
    /// This connection's stop flag, shared with the manager: a thread that outlives its
    /// connection (or the manager) still reads a flag that exists and stays set.
    std::shared_ptr<const std::atomic_bool> _stopRequested;
    double                  _surveyInAccuracyM = 0;
    int                     _surveyInMinDurationS = 0;
    bool                    _useFixedBase = false;
    double                  _fixedBaseLatitude = 0;
    double                  _fixedBaseLongitude = 0;
    float                   _fixedBaseAltitudeM = 0;
    float                   _fixedBaseAccuracyM = 0;
    ReceiverConfig          _receiverConfig;
    GPSPositionReport       _positionReport;
    std::unique_ptr<GPSSatelliteReport> _satelliteRecord;
    QSerialPort*            _serialPort = nullptr;
};
