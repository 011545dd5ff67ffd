/*
 * Runs one receiver on its own thread. run opens the port, then repeatedly builds a driver,
 * configures it and reads until the stop flag is set, the port fails or three reads in a row bring
 * nothing; the last case starts over with a new driver. The driver reaches the port only through
 * callback, which also turns corrections and survey-in reports into signals. Position and
 * satellite data take another path: the driver is given pointers to two member records, and run
 * emits copies of them when receive reports an update.
 */
#include "GPSProvider.h"

#include "GPSDriverAshtech.h"
#include "GPSDriverSBF.h"
#include "GPSDriverUBX.h"
#include "VyrLoggingCategory.h"

#include <QSerialPort>

#include <cmath>
#include <cstring>

GPSProvider::GPSProvider(const QString& device, GPSType type, bool enableSatInfo, double surveyInAccuracyM,
                         int surveyInDurationS, bool useFixedBase, double fixedBaseLatitude, double fixedBaseLongitude,
                         float fixedBaseAltitudeM, float fixedBaseAccuracyM, std::shared_ptr<const std::atomic_bool> stopRequested)
    : _devicePath(device)
    , _receiverType(type)
    , _stopRequested(std::move(stopRequested))
    , _surveyInAccuracyM(surveyInAccuracyM)
    , _surveyInMinDurationS(surveyInDurationS)
    , _useFixedBase(useFixedBase)
    , _fixedBaseLatitude(fixedBaseLatitude)
    , _fixedBaseLongitude(fixedBaseLongitude)
    , _fixedBaseAltitudeM(fixedBaseAltitudeM)
    , _fixedBaseAccuracyM(fixedBaseAccuracyM)
    , _satelliteRecord(std::make_unique<GPSSatelliteReport>())
{
    Q_UNUSED(enableSatInfo) // the satellite record is always kept
    qCDebug(RTKGPSLog) << "Survey in accuracy:duration" << surveyInAccuracyM << surveyInDurationS;
}

GPSProvider::~GPSProvider()
{
    // Never destroyed while running (GPSManager waits or hands the thread its own deletion).
    delete _serialPort;
}

// The driver takes a plain function pointer, so the object travels as the user pointer that
// createDriver passes along.
int GPSProvider::callbackEntry(GPSCallbackType type, void* data, int data1, void* user)
{
    return static_cast<GPSProvider*>(user)->callback(type, data, data1);
}

bool GPSProvider::portFailed() const
{
    // A port that was never created counts as failed. A time-out does not, because a quiet
    // receiver causes one in normal operation.
    if (!_serialPort) {
        return true;
    }
    const QSerialPort::SerialPortError error = _serialPort->error();
    return error != QSerialPort::NoError && error != QSerialPort::TimeoutError;
}

void GPSProvider::pause(int ms) const
{
    // Sleeps in slices of 50 ms, so a pause of 1000 ms still notices a stop request after about 50
    // ms.
    for (int waited = 0; waited < ms && !_stopRequested->load(); waited += 50) {
        QThread::msleep(50);
    }
}

bool GPSProvider::openPort()
{
    delete _serialPort;
    // Created here rather than in the constructor, because openPort is called from run and the
    // port object then belongs to the thread that uses it.
    _serialPort = new QSerialPort();
    _serialPort->setPortName(_devicePath);
    // Only a permission error is worth retrying, for instance while another program holds the
    // port. With 60 retries, 500 ms apart, the port is tried up to 61 times over about 30 s.
    for (int attempt = 0; !_serialPort->open(QIODevice::ReadWrite); ++attempt) {
        if (_serialPort->error() != QSerialPort::PermissionError || attempt >= kOpenRetries || _stopRequested->load()) {
            break;
        }
        qCDebug(RTKGPSLog) << "Cannot open device... retrying";
        pause(kOpenRetryMs);
    }
    if (_serialPort->isOpen()) {
        // Keeps an error of an earlier refused attempt from failing the check below.
        _serialPort->clearError();
    }
    if (!_serialPort->isOpen() || _serialPort->error() != QSerialPort::NoError) {
        qCWarning(RTKGPSLog) << "GPS: Failed to open Serial Device" << _devicePath << _serialPort->errorString();
        return false;
    }
    // Only a starting rate: the driver can change it through the SetBaud callback.
    _serialPort->setBaudRate(QSerialPort::Baud9600);
    _serialPort->setDataBits(QSerialPort::Data8);
    _serialPort->setParity(QSerialPort::NoParity);
    _serialPort->setStopBits(QSerialPort::OneStop);
    _serialPort->setFlowControl(QSerialPort::NoFlowControl);
    return true;
}

std::unique_ptr<GPSBaseStationSupport> GPSProvider::createDriver()
{
    // Every driver gets the same callback and the same two records, so run can treat all receiver
    // types alike.
    switch (_receiverType) {
    case GPSType::UBlox:
        return std::make_unique<GPSDriverUBX>(&GPSProvider::callbackEntry, this, &_positionReport, _satelliteRecord.get());
    case GPSType::Septentrio:
        return std::make_unique<GPSDriverSBF>(&GPSProvider::callbackEntry, this, &_positionReport, _satelliteRecord.get());
    case GPSType::Trimble:
        return std::make_unique<GPSDriverAshtech>(&GPSProvider::callbackEntry, this, &_positionReport, _satelliteRecord.get());
    }
    return nullptr;
}

void GPSProvider::run()
{
    if (openPort()) {
        std::unique_ptr<GPSBaseStationSupport> driver;
        while (!_stopRequested->load()) {
            // Destroys the old driver before the next one is built. Assignment alone would do it
            // the other way round, and two drivers would briefly share the port and the records.
            driver.reset();
            driver = createDriver();
            if (!driver) {
                qCWarning(RTKGPSLog) << "GPS: no driver for this receiver type";
                break;
            }
            unsigned baudrate = _receiverType == GPSType::Trimble ? 115200 : 0;
            if (_useFixedBase) {
                // Metres become millimetres here: 1.5 is passed as 1500.
                driver->setBasePosition(_fixedBaseLatitude, _fixedBaseLongitude, _fixedBaseAltitudeM,
                                        _fixedBaseAccuracyM * 1000.0f);
            } else {
                // The limit is passed in tenths of a millimetre, so 2.0 m becomes 20000. The range
                // is checked while the value is still a double, since casting one that does not
                // fit is undefined; zero, negative, too large and NaN all end as 0.
                const double limit = std::trunc(_surveyInAccuracyM * 10000.0);
                driver->setSurveyInSpecs(limit > 0 && limit < 4294967295.0 ? static_cast<uint32_t>(limit) : 0,
                                         static_cast<uint32_t>(qMax(0, _surveyInMinDurationS)));
            }
            _receiverConfig.outputMode = GPSOutputMode::RTCM;
            if (driver->configure(baudrate, _receiverConfig) != 0) {
                if (portFailed()) {
                    break; // the port is gone: end like a read error
                }
                pause(kRetryPauseMs);
                continue;
            }

            // Clears what an earlier driver left, so the first report of this session holds no old
            // values.
            _positionReport = GPSPositionReport();
            int failures = 0;
            // Any successful read resets the count, so only three misses in a row lead back to a
            // new driver and a new configuration.
            while (!_stopRequested->load() && failures < 3) {
                const int result = driver->receive(kReceiveTimeoutMs);
                if (result <= 0) {
                    if (portFailed()) {
                        break; // unplugged: no point in reading twice more
                    }
                    ++failures;
                    continue;
                }
                failures = 0;
                // The result is a set of bits, and one read may deliver both kinds of update. The
                // signals carry copies, so the driver can overwrite the records while a message is
                // still queued.
                if (result & GPSHelper::PositionUpdated) {
                    emit positionUpdate(GPSPositionMessage{_positionReport});
                }
                if (result & GPSHelper::SatellitesUpdated) {
                    emit satelliteInfoUpdate(GPSSatelliteMessage{*_satelliteRecord});
                }
            }
            // Leaving the outer loop ends run. QThread then emits finished, from which the manager
            // learns that the receiver is gone.
            if (portFailed()) {
                break;
            }
        }
    }
    qCDebug(RTKGPSLog) << "Exiting GPS thread";
}

int GPSProvider::callback(GPSCallbackType type, void* data, int data1)
{
    switch (type) {
    case GPSCallbackType::ReadDevice: {
        if (!_serialPort || data1 <= 0) {
            return -1;
        }
        // The buffer works both ways: its first bytes bring the time-out in, and the read below
        // overwrites them. The value is therefore copied out first.
        unsigned timeout = 0;
        std::memcpy(&timeout, data, sizeof(timeout));
        // Waits only when nothing is buffered. A quiet line gives 0 and a failed port -1, so the
        // driver can tell them apart.
        if (_serialPort->bytesAvailable() == 0 && !_serialPort->waitForReadyRead(static_cast<int>(timeout))) {
            return portFailed() ? -1 : 0;
        }
        const qint64 read = _serialPort->read(static_cast<char*>(data), data1);
        return read < 0 ? -1 : static_cast<int>(read);
    }
    case GPSCallbackType::WriteDevice: {
        if (!_serialPort || data1 < 0) {
            return -1;
        }
        // write only queues the bytes. This thread runs no event loop, so the waits below are what
        // sends them.
        if (_serialPort->write(static_cast<const char*>(data), data1) != data1) {
            return -1;
        }
        // Bounded, so that a stop request is served within the manager's wait.
        while (_serialPort->bytesToWrite() > 0) {
            if (!_serialPort->waitForBytesWritten(kWriteTimeoutMs)) {
                return -1;
            }
        }
        return data1;
    }
    case GPSCallbackType::SetBaud:
        return _serialPort && _serialPort->setBaudRate(data1) ? 0 : -1;
    case GPSCallbackType::RtcmFrame:
        // The byte array takes a deep copy, so the signal does not depend on the driver's buffer
        // after this call returns.
        emit RTCMDataUpdate(QByteArray(static_cast<const char*>(data), data1));
        return 0;
    case GPSCallbackType::SurveyInUpdate: {
        const SurveyInReport* report = static_cast<const SurveyInReport*>(data);
        qCDebug(RTKGPSLog) << "Position: " << report->latitude << report->longitude << report->altitude;
        qCDebug(RTKGPSLog) << QStringLiteral("Survey-in status: %1s cur accuracy: %2mm valid: %3 active: %4")
                                  .arg(report->duration).arg(report->meanAccuracy)
                                  .arg(bool(report->flags & SurveyInReport::Valid))
                                  .arg(bool(report->flags & SurveyInReport::Active));
        emit surveyInStatus(static_cast<float>(report->duration), static_cast<float>(report->meanAccuracy),
                            report->latitude, report->longitude, report->altitude,
                            (report->flags & SurveyInReport::Valid) != 0, (report->flags & SurveyInReport::Active) != 0);
        return 0;
    }
    case GPSCallbackType::SetSystemClock:
        // Answered as a success, but the computer's clock is left alone.
        return 0;
    }
    return 0;
}
