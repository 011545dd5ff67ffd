#pragma once

#include "MAVLinkLib.h"

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class Vehicle;

/// The clock and the sleeps of a ground-side compass calibration run. The default reads a
/// monotonic clock and really sleeps; tests give a virtual clock so that six sides run in
/// seconds.
struct CalWorkerTiming {
    std::function<qint64()>     nowUsecs;       ///< monotonic microseconds
    std::function<void(qint64)> sleepUsecs;

    static CalWorkerTiming system();
};

/// The worker of a ground-side compass calibration: collects the magnetometer readings of six
/// held and rotated orientations, fits a sphere per compass and hands the offsets to the GUI
/// thread (offsetsReady). Reports everything as "[cal] " texts.
class CalWorkerThread : public QThread
{
    Q_OBJECT

public:
    enum Outcome { Succeeded = 0, Failed = 1, Cancelled = 2 };
    Q_ENUM(Outcome)

    static constexpr int    kPointsPerSide = 40;
    static constexpr int    kSides = 6;
    static constexpr qint64 kSideUsecs = 10 * 1000 * 1000;
    static constexpr int    kOrientationError = 6;
    // What a compass fit must look like to be sent (raw magnetometer units, milligauss).
    static constexpr float  kMinRadius = 150.0f;
    static constexpr float  kMaxRadius = 950.0f;
    static constexpr float  kMaxOffset = 1800.0f;

    CalWorkerThread(int vehicleId, const CalWorkerTiming& timing, QObject* parent = nullptr);
    ~CalWorkerThread() override;

    void setCompassAvailable(int compass, bool available) { _compassAvailable[compass] = available; }
    bool compassAvailable(int compass) const { return _compassAvailable[compass]; }
    void cancel() { _cancel.store(true); }
    bool cancelled() const { return _cancel.load(); }

    // GUI thread: the latest IMU messages (missing trailing bytes read as zero).
    void storeRawImu(const mavlink_message_t& message);
    void storeScaledImu(int compass, const mavlink_message_t& message);
    /// RAW_IMU messages stored so far.
    quint64 rawImuCount() const { return _rawImuCount.load(); }

    static QString sideName(int side);

    struct Fit {
        float x = 0, y = 0, z = 0, radius = 0;
    };
    static Fit sphereFit(const float* x, const float* y, const float* z, int count);
    /// Why a fit must not be sent; empty when it is plausible.
    static QString implausibleFit(const Fit& fit, const float* x, const float* y, const float* z, int count);
    /// The orientation of an accelerometer reading (0..5), or kOrientationError.
    static int orientationOf(int x, int y, int z);

signals:
    void vehicleTextMessage(int vehicleId, int compId, int severity, QString text);
    /// Negated sphere centre of compass (0..2), to be sent as its offsets.
    void offsetsReady(int compass, float x, float y, float z);
    void runFinished(int outcome);

protected:
    void run() override;

private:
    struct Sample {
        int16_t acc[3] = {0, 0, 0};
        int16_t mag[3] = {0, 0, 0};
    };
    enum Step { StepDone, StepCancelled };

    int  _runCollect();
    int  _detectOrientation();
    Step _collectSide(int side, int sidesDone);
    void _text(const QString& text);
    Sample _sample(int compass);

    const int       _vehicleId;
    CalWorkerTiming _timing;
    bool            _compassAvailable[3] = {false, false, false};
    std::atomic<bool> _cancel{false};

    mutable QMutex  _lock;
    Sample          _samples[3];
    std::atomic<quint64> _rawImuCount{0};

    std::vector<float> _x[3], _y[3], _z[3];
};

/// Ground-side compass calibration of an ArduPilot vehicle that cannot calibrate its compasses
/// itself. Saves and zeroes the offsets at the start and puts the saved ones back on every end
/// that brings no new ones (an error, a cancel, or the owner going away).
class APMCompassCal : public QObject
{
    Q_OBJECT

public:
    explicit APMCompassCal(QObject* parent = nullptr);
    ~APMCompassCal() override;

    void setVehicle(Vehicle* vehicle);
    void setTiming(const CalWorkerTiming& timing) { _timing = timing; }
    void startCalibration();
    void cancelCalibration();
    bool running() const { return _running; }
    CalWorkerThread* worker() const { return _worker.get(); }

signals:
    void vehicleTextMessage(int vehicleId, int compId, int severity, QString text);
    /// The run has ended (CalWorkerThread::Outcome), after the offsets were restored where due.
    void calibrationFinished(int outcome);

public slots:
    void _handleMavlinkRawImu(mavlink_message_t message);
    void _handleMavlinkScaledImu2(mavlink_message_t message);
    void _handleMavlinkScaledImu3(mavlink_message_t message);

private slots:
    void _sendOffsets(int compass, float x, float y, float z);
    void _workerFinished(int outcome);

private:
    void _emitText(const QString& text);
    void _connectImu(bool connectIt);
    void _restoreOffsets();
    void _endStreams();

    QPointer<Vehicle>                   _vehicle;
    std::unique_ptr<CalWorkerThread>    _worker;
    CalWorkerTiming                     _timing = CalWorkerTiming::system();
    float   _savedOffsets[3][3] = {};
    bool    _offsetsSaved[3] = {false, false, false};
    bool    _restorePending = false;
    bool    _running = false;
    bool    _streamsOn = false;
    QList<QMetaObject::Connection> _imuConnections;
};
