/*
 * Calibrates up to three compasses by sampling them while the vehicle is turned on each side,
 * fitting a sphere to each set of readings and sending the negated centre as the new offset.
 * APMCompassCal prepares the vehicle, feeds IMU messages to the worker and owns the saved offsets;
 * CalWorkerThread does the waiting, sampling and fitting in its own thread. The samples cross
 * between the threads under a mutex, and the results come back as signals queued to the
 * controller's thread. The old offsets are saved and zeroed before the worker starts, and go back
 * if the run ends without new ones.
 */
#include "APMCompassCal.h"

#include "Fact.h"
#include "ParameterManager.h"
#include "Vehicle.h"
#include "VyrLoggingCategory.h"

#include <QElapsedTimer>

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

Q_LOGGING_CATEGORY(APMCompassCalLog, "APMCompassCalLog")

namespace {

// Indexed by compass, then axis. The same compass index from 0 to 2 is used for the device
// parameters, the offset sensors and the worker's samples.
const char* const kOffsetParams[3][3] = {
    {"COMPASS_OFS_X",  "COMPASS_OFS_Y",  "COMPASS_OFS_Z"},
    {"COMPASS_OFS2_X", "COMPASS_OFS2_Y", "COMPASS_OFS2_Z"},
    {"COMPASS_OFS3_X", "COMPASS_OFS3_Y", "COMPASS_OFS3_Z"},
};
const char* const kDevIdParams[3] = {"COMPASS_DEV_ID", "COMPASS_DEV_ID2", "COMPASS_DEV_ID3"};
// MAV_CMD_PREFLIGHT_SET_SENSOR_OFFSETS sensor of each compass.
const int kOffsetSensor[3] = {2, 5, 6};

constexpr int kDefaultComponent = -1;

} // namespace

// Supplies the real clock and sleep; the worker reaches time only through these two functions. The
// shared pointer captured by the lambda keeps the timer alive for every copy of the struct.
CalWorkerTiming CalWorkerTiming::system()
{
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    CalWorkerTiming timing;
    timing.nowUsecs = [clock]() { return clock->nsecsElapsed() / 1000; };
    // Negative times become 0, because the cast to unsigned would turn them into very long sleeps.
    timing.sleepUsecs = [](qint64 usecs) { QThread::usleep(static_cast<unsigned long>(qMax<qint64>(0, usecs))); };
    return timing;
}

//-----------------------------------------------------------------------------
// CalWorkerThread

CalWorkerThread::CalWorkerThread(int vehicleId, const CalWorkerTiming& timing, QObject* parent)
    : QThread(parent)
    , _vehicleId(vehicleId)
    , _timing(timing)
{
}

// A QThread must not be destroyed while it runs. Cancelling first keeps the wait short; otherwise
// it would last until the user had finished every side.
CalWorkerThread::~CalWorkerThread()
{
    cancel();
    wait();
}

// Any number outside the table is mapped to the error name, so the result can go straight into a
// message.
QString CalWorkerThread::sideName(int side)
{
    static const char* const names[] = {"back", "front", "left", "right", "up", "down", "error"};
    return QString::fromLatin1(names[side >= 0 && side <= kOrientationError ? side : kOrientationError]);
}

// Called from the thread that receives the messages. The lock covers all six values, so the worker
// cannot read a sample mixed from two messages; decoding stays outside it. This sample also
// supplies the acceleration used to detect the side.
void CalWorkerThread::storeRawImu(const mavlink_message_t& message)
{
    mavlink_raw_imu_t raw;
    mavlink_msg_raw_imu_decode(&message, &raw);     // zero-fills what the payload lacks
    QMutexLocker locker(&_lock);
    _samples[0].acc[0] = raw.xacc;
    _samples[0].acc[1] = raw.yacc;
    _samples[0].acc[2] = raw.zacc;
    _samples[0].mag[0] = raw.xmag;
    _samples[0].mag[1] = raw.ymag;
    _samples[0].mag[2] = raw.zmag;
    _rawImuCount.fetch_add(1);
}

void CalWorkerThread::storeScaledImu(int compass, const mavlink_message_t& message)
{
    // Index 0 belongs to storeRawImu(), so only 1 and 2 are accepted.
    if (compass < 1 || compass > 2) {
        return;
    }
    mavlink_scaled_imu_t scaled;
    mavlink_msg_scaled_imu_decode(&message, &scaled);   // SCALED_IMU2 and 3 share the layout
    QMutexLocker locker(&_lock);
    _samples[compass].acc[0] = scaled.xacc;
    _samples[compass].acc[1] = scaled.yacc;
    _samples[compass].acc[2] = scaled.zacc;
    _samples[compass].mag[0] = scaled.xmag;
    _samples[compass].mag[1] = scaled.ymag;
    _samples[compass].mag[2] = scaled.zmag;
}

// Returns a copy, so the lock is released before the caller works with the values.
CalWorkerThread::Sample CalWorkerThread::_sample(int compass)
{
    QMutexLocker locker(&_lock);
    return _samples[compass];
}

void CalWorkerThread::_text(const QString& text)
{
    emit vehicleTextMessage(_vehicleId, 0, MAV_SEVERITY_INFO, text);
}

// Names the axis that carries nearly all of the acceleration, with its sign: one axis beyond 800
// and both others within 200, limits excluded. (950, 50, -120) gives 0, while a tilted (700, 700,
// 0) matches nothing and gives the error value.
int CalWorkerThread::orientationOf(int x, int y, int z)
{
    if (x > 800 && std::abs(y) < 200 && std::abs(z) < 200) return 0;
    if (x < -800 && std::abs(y) < 200 && std::abs(z) < 200) return 1;
    if (y > 800 && std::abs(x) < 200 && std::abs(z) < 200) return 2;
    if (y < -800 && std::abs(x) < 200 && std::abs(z) < 200) return 3;
    if (z > 800 && std::abs(x) < 200 && std::abs(y) < 200) return 4;
    if (z < -800 && std::abs(x) < 200 && std::abs(y) < 200) return 5;
    return kOrientationError;
}

// Waits until the acceleration has stayed steady for more than a second, then classifies the last
// sample. Cancelling also ends the loop, and the returned side then means nothing, so the caller
// checks for cancellation before using it.
int CalWorkerThread::_detectOrientation()
{
    Sample last = _sample(0);
    qint64 stillSince = _timing.nowUsecs();
    while (!cancelled()) {
        _timing.sleepUsecs(1000);
        const Sample now = _sample(0);
        bool still = true;
        for (int axis = 0; axis < 3; axis++) {
            // Each poll is compared with the one before, not with the start of the still period. A
            // change of 100 or more on one axis restarts the second.
            if (std::abs(int(now.acc[axis]) - int(last.acc[axis])) >= 100) {
                still = false;
            }
        }
        last = now;
        if (!still) {
            stillSince = _timing.nowUsecs();
        } else if ((_timing.nowUsecs() - stillSince) / 1000 > 1000) {
            break;
        }
    }
    const int side = orientationOf(last.acc[0], last.acc[1], last.acc[2]);
    if (side == kOrientationError) {
        _text(QStringLiteral("[cal] ERROR: invalid orientation"));
    }
    return side;
}

// Records points for all available compasses while the vehicle is turned on one side. It ends when
// the points are complete or the time is over, whichever comes first, so a side may hold fewer
// than kPointsPerSide points.
CalWorkerThread::Step CalWorkerThread::_collectSide(int side, int sidesDone)
{
    const QString name = sideName(side);
    _text(QStringLiteral("[cal] Rotate vehicle around the detected orientation"));
    _text(QStringLiteral("[cal] Continue rotation for %1 seconds").arg(kSideUsecs / 1000000));
    const qint64 deadline = _timing.nowUsecs() + kSideUsecs;
    // Spreads the points evenly over the time allowed, so they cover the rotation instead of its
    // first moment.
    const qint64 interval = kSideUsecs / kPointsPerSide;
    int taken = 0;
    while (taken < kPointsPerSide && _timing.nowUsecs() < deadline) {
        if (cancelled()) {
            return StepCancelled;
        }
        for (int compass = 0; compass < 3; compass++) {
            if (!_compassAvailable[compass]) {
                continue;
            }
            // One sample fills all three vectors, which keeps them equally long and lets an index
            // stand for one reading.
            const Sample sample = _sample(compass);
            _x[compass].push_back(float(sample.mag[0]));
            _y[compass].push_back(float(sample.mag[1]));
            _z[compass].push_back(float(sample.mag[2]));
        }
        taken++;
        // A side adds up to 16 to the share of the finished sides. With two sides done and half
        // the points taken this is 33 + 8 = 41; at its end the message below reports 50 for three
        // sides.
        const int progress = int(float(taken) / float(kPointsPerSide) * 16.0f) + int(float(sidesDone) * 100.0f / 6.0f);
        _text(QStringLiteral("[cal] %1 side calibration: progress <%2>").arg(name).arg(progress));
        _timing.sleepUsecs(interval);
    }
    _text(QStringLiteral("[cal] %1 side done, rotate to a different side").arg(name));
    _text(QStringLiteral("[cal] progress <%1>").arg(int(float(sidesDone + 1) * 100.0f / 6.0f)));
    return StepDone;
}

// Repeats until every side has been recorded, in whatever order the user presents them. An unclear
// position or a side already done only leads to another round.
int CalWorkerThread::_runCollect()
{
    bool done[kSides] = {};
    int sidesDone = 0;
    while (sidesDone < kSides) {
        if (cancelled()) {
            return Cancelled;
        }
        QString pending;
        for (int side = 0; side < kSides; side++) {
            if (!done[side]) {
                pending += QLatin1Char(' ') + sideName(side);
            }
        }
        _text(QStringLiteral("[cal] pending:%1").arg(pending));
        _text(QStringLiteral("[cal] hold vehicle still on a pending side"));
        const int side = _detectOrientation();
        // Has to come before the side is examined, since a cancelled detection may return any side
        // or the error value.
        if (cancelled()) {
            return Cancelled;
        }
        if (side == kOrientationError) {
            _text(QStringLiteral("[cal] detected motion, hold still..."));
            continue;
        }
        if (done[side]) {
            _text(QStringLiteral("%1 side already completed").arg(sideName(side)));
            _text(QStringLiteral("rotate to a pending side"));
            continue;
        }
        _text(QStringLiteral("[cal] %1 orientation detected").arg(sideName(side)));
        if (_collectSide(side, sidesDone) == StepCancelled) {
            return Cancelled;
        }
        _text(QStringLiteral("[cal] %1 side done, rotate to a different side").arg(sideName(side)));
        done[side] = true;
        sidesDone++;
        _timing.sleepUsecs(200 * 1000);
    }
    return Succeeded;
}

// Least-squares sphere fit by iteration, starting from the mean of the points. The points are
// reduced to averages of their powers and products first, so the cost of an iteration does not
// depend on their number. No points give NaN throughout, which avoids dividing by zero.
CalWorkerThread::Fit CalWorkerThread::sphereFit(const float* x, const float* y, const float* z, int count)
{
    Fit fit;
    if (count <= 0) {
        fit.x = fit.y = fit.z = fit.radius = std::numeric_limits<float>::quiet_NaN();
        return fit;
    }
    float xm = 0, ym = 0, zm = 0, sxx = 0, syy = 0, szz = 0, sxxx = 0, syyy = 0, szzz = 0;
    float sxy = 0, sxz = 0, syz = 0, sxxy = 0, sxxz = 0, syyx = 0, syyz = 0, szzx = 0, szzy = 0;
    for (int i = 0; i < count; i++) {
        const float a = x[i], b = y[i], c = z[i];
        xm += a; ym += b; zm += c;
        sxx += a * a; syy += b * b; szz += c * c;
        sxxx += a * a * a; syyy += b * b * b; szzz += c * c * c;
        sxy += a * b; sxz += a * c; syz += b * c;
        sxxy += a * a * b; sxxz += a * a * c; syyx += b * b * a; syyz += b * b * c; szzx += c * c * a; szzy += c * c * b;
    }
    const float n = float(count);
    xm /= n; ym /= n; zm /= n; sxx /= n; syy /= n; szz /= n; sxxx /= n; syyy /= n; szzz /= n;
    sxy /= n; sxz /= n; syz /= n; sxxy /= n; sxxz /= n; syyx /= n; syyz /= n; szzx /= n; szzy /= n;

    const float f0 = sxx + syy + szz;
    const float f1 = 0.5f * f0;
    const float f2 = -8.0f * (sxxx + syyx + szzx);
    const float f3 = -8.0f * (sxxy + syyy + szzy);
    const float f4 = -8.0f * (sxxz + syyz + szzz);

    float A = xm, B = ym, C = zm;
    float qs = 0, qb = 0, r = 0, q0 = 0, q1 = 0, q2 = 0;
    // r is the mean squared distance of the points from the current centre. For the six points two
    // units either side of (1, 0, 0) along each axis, f0 is 5, qb is -2 and qs is 1, so r is 4 and
    // the radius 2.
    auto recompute = [&]() {
        qs = A * A + B * B + C * C;
        qb = -2.0f * (A * xm + B * ym + C * zm);
        r = f0 + qb + qs;
        q0 = 0.5f * (qs - r);
        q1 = f1 + q0;
        q2 = 8.0f * (qs - r + qb + f0);
    };
    recompute();
    const float epsilon = 1.1920929e-07f;
    for (int iteration = 0; iteration < 100; iteration++) {
        float aA = q2 + 16.0f * (A * A - 2.0f * A * xm + sxx);
        float aB = q2 + 16.0f * (B * B - 2.0f * B * ym + syy);
        float aC = q2 + 16.0f * (C * C - 2.0f * C * zm + szz);
        // A divisor close to zero is replaced by 1, so that the step stays finite.
        aA = std::fabs(aA) < epsilon ? 1.0f : aA;
        aB = std::fabs(aB) < epsilon ? 1.0f : aB;
        aC = std::fabs(aC) < epsilon ? 1.0f : aC;
        // All three new coordinates are computed from the old centre before any of them is stored;
        // updating A early would change the steps for B and C.
        const float nA = A - ((f2 + 16.0f * (B * sxy + C * sxz + xm * (-A * A - q0) + A * (q1 + sxx - C * zm - B * ym))) / aA);
        const float nB = B - ((f3 + 16.0f * (A * sxy + C * syz + ym * (-B * B - q0) + B * (q1 + syy - A * xm - C * zm))) / aB);
        const float nC = C - ((f4 + 16.0f * (A * sxz + B * syz + zm * (-C * C - q0) + C * (q1 + szz - A * xm - B * ym))) / aC);
        const float moved = (nA - A) * (nA - A) + (nB - B) * (nB - B) + (nC - C) * (nC - C);
        // Written as a negation so that NaN ends the loop too, keeping the last centre instead of
        // taking over the NaN one. Otherwise it stops when the centre no longer moves, or after
        // 100 rounds.
        if (!(moved > 0.0f)) {
            break;
        }
        A = nA; B = nB; C = nC;
        recompute();
    }
    fit.x = A;
    fit.y = B;
    fit.z = C;
    // Rounding can push r below zero; the NaN radius that results is refused by implausibleFit().
    fit.radius = r < 0 ? std::numeric_limits<float>::quiet_NaN() : std::sqrt(r);
    return fit;
}

// Returns the reason for refusing a fit, or an empty string if it is acceptable. NaN is tested
// first because comparisons with NaN are false, so the limit checks alone would let it through.
QString CalWorkerThread::implausibleFit(const Fit& fit, const float* x, const float* y, const float* z, int count)
{
    if (std::isnan(fit.x) || std::isnan(fit.y) || std::isnan(fit.z)) {
        return QStringLiteral("NaN in sphere fit");
    }
    if (!std::isfinite(fit.radius) || fit.radius < kMinRadius || fit.radius > kMaxRadius) {
        return QStringLiteral("implausible field radius %1").arg(double(fit.radius));
    }
    if (!std::isfinite(fit.x) || !std::isfinite(fit.y) || !std::isfinite(fit.z)
            || std::fabs(fit.x) > kMaxOffset || std::fabs(fit.y) > kMaxOffset || std::fabs(fit.z) > kMaxOffset) {
        return QStringLiteral("implausible offsets");
    }
    // The samples must reach around the sphere: each axis spans at least one radius.
    const float* axes[3] = {x, y, z};
    // Points from only a small patch can still fit some sphere well, but they do not settle its
    // centre. With a radius of 400 each axis needs a span of at least 400, where full coverage
    // would give about 800.
    for (const float* values : axes) {
        float low = std::numeric_limits<float>::max();
        float high = std::numeric_limits<float>::lowest();
        for (int i = 0; i < count; i++) {
            low = std::min(low, values[i]);
            high = std::max(high, values[i]);
        }
        if (count == 0 || high - low < fit.radius) {
            return QStringLiteral("samples not spread around the sphere");
        }
    }
    return QString();
}

// Every way out emits runFinished exactly once, which the controller needs to leave its running
// state. Offsets are emitted only after all available compasses have passed, so one bad fit holds
// back the results of the others as well.
void CalWorkerThread::run()
{
    for (int compass = 0; compass < 3; compass++) {
        _x[compass].clear(); _y[compass].clear(); _z[compass].clear();
        if (!_compassAvailable[compass]) {
            continue;
        }
        try {
            // Reserved for the largest possible number of points, so running out of memory shows
            // up here and not in the middle of the user's rotation.
            _x[compass].reserve(kPointsPerSide * kSides);
            _y[compass].reserve(kPointsPerSide * kSides);
            _z[compass].reserve(kPointsPerSide * kSides);
        } catch (const std::bad_alloc&) {
            _text(QStringLiteral("[cal] ERROR: out of memory"));
            emit runFinished(Failed);
            return;
        }
    }

    const int collected = _runCollect();
    if (collected != Succeeded) {
        emit runFinished(collected);
        return;
    }

    Fit fits[3];
    bool failed = false;
    for (int compass = 0; compass < 3; compass++) {
        if (!_compassAvailable[compass]) {
            continue;
        }
        const int count = int(_x[compass].size());
        fits[compass] = sphereFit(_x[compass].data(), _y[compass].data(), _z[compass].data(), count);
        if (std::isnan(fits[compass].x) || std::isnan(fits[compass].y) || std::isnan(fits[compass].z)) {
            _text(QStringLiteral("[cal] ERROR: NaN in sphere fit for mag %1").arg(compass));
            failed = true;
            continue;
        }
        const QString why = implausibleFit(fits[compass], _x[compass].data(), _y[compass].data(), _z[compass].data(), count);
        if (!why.isEmpty()) {
            _text(QStringLiteral("[cal] ERROR: %1 for mag %2").arg(why).arg(compass));
            failed = true;
        }
    }
    for (int compass = 0; compass < 3; compass++) {
        // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
        std::vector<float>().swap(_x[compass]);
        std::vector<float>().swap(_y[compass]);
        std::vector<float>().swap(_z[compass]);
    }
    if (failed) {
        emit runFinished(Failed);
        return;
    }
    // Last chance to stop: a cancellation during the fitting still prevents offsets from being
    // sent.
    if (cancelled()) {
        emit runFinished(Cancelled);
        return;
    }
    for (int compass = 0; compass < 3; compass++) {
        if (!_compassAvailable[compass]) {
            continue;
        }
        // The centre of the sphere is the constant error of the sensor, and the offset has to
        // cancel it: a centre at x = 120 gives an offset of -120.
        const float ox = -fits[compass].x, oy = -fits[compass].y, oz = -fits[compass].z;
        _text(QStringLiteral("[cal] mag #%1 off: x:%2 y:%3 z:%4").arg(compass).arg(double(ox)).arg(double(oy)).arg(double(oz)));
        emit offsetsReady(compass, ox, oy, oz);
    }
    _text(QStringLiteral("[cal] progress <100>"));
    _text(QStringLiteral("[cal] calibration done: mag"));
    emit runFinished(Succeeded);
}

//-----------------------------------------------------------------------------
// APMCompassCal

APMCompassCal::APMCompassCal(QObject* parent)
    : QObject(parent)
{
}

// Does the clean-up of _workerFinished() itself, because Qt discards signals still queued for an
// object that is destroyed.
APMCompassCal::~APMCompassCal()
{
    // Leaving mid-run: the worker stops at its next check and the saved offsets go back.
    if (_worker) {
        _worker->cancel();
        _worker->wait();
    }
    _connectImu(false);
    if (_restorePending) {
        _restoreOffsets();
    }
    _endStreams();
}

// A null vehicle is logged but stored all the same; startCalibration() then does nothing.
void APMCompassCal::setVehicle(Vehicle* vehicle)
{
    if (!vehicle) {
        qCWarning(APMCompassCalLog) << "vehicle == NULL";
    }
    _vehicle = vehicle;
}

void APMCompassCal::_emitText(const QString& text)
{
    emit vehicleTextMessage(_vehicle ? _vehicle->id() : 0, 0, MAV_SEVERITY_INFO, text);
}

// Drops existing connections first, so connecting twice does not deliver a message twice, and
// disconnecting without a connection is harmless.
void APMCompassCal::_connectImu(bool connectIt)
{
    for (const QMetaObject::Connection& connection : _imuConnections) {
        disconnect(connection);
    }
    _imuConnections.clear();
    if (connectIt && _vehicle) {
        _imuConnections << connect(_vehicle, &Vehicle::mavlinkRawImu, this, &APMCompassCal::_handleMavlinkRawImu)
                        << connect(_vehicle, &Vehicle::mavlinkScaledImu2, this, &APMCompassCal::_handleMavlinkScaledImu2)
                        << connect(_vehicle, &Vehicle::mavlinkScaledImu3, this, &APMCompassCal::_handleMavlinkScaledImu3);
    }
}

// The flag limits this to one request per run, although cancelling, finishing and the destructor
// all come through here. It asks for 2 where startCalibration() asked for 10.
void APMCompassCal::_endStreams()
{
    if (_streamsOn && _vehicle) {
        _vehicle->requestDataStream(MAV_DATA_STREAM_RAW_SENSORS, 2);
    }
    _streamsOn = false;
}

// Prepares everything the worker depends on and starts it last. The offsets are zeroed beforehand
// because the fitted centre is sent as the complete new offset, not as a correction to the old
// one.
void APMCompassCal::startCalibration()
{
    if (!_vehicle || _running) {
        return;
    }
    _vehicle->requestDataStream(MAV_DATA_STREAM_RAW_SENSORS, 10);
    _streamsOn = true;
    _connectImu(true);
    _emitText(QStringLiteral("[cal] calibration started: mag"));

    // The previous worker reports its end from inside run(), so its thread may still be finishing
    // when a new run is started.
    if (_worker) {
        _worker->wait();
    }
    _worker.reset(new CalWorkerThread(_vehicle->id(), _timing));
    // The worker emits these from its own thread while this object lives in another, so Qt queues
    // them and the slots run here, in the order of emission.
    connect(_worker.get(), &CalWorkerThread::vehicleTextMessage, this, &APMCompassCal::vehicleTextMessage);
    connect(_worker.get(), &CalWorkerThread::offsetsReady, this, &APMCompassCal::_sendOffsets);
    connect(_worker.get(), &CalWorkerThread::runFinished, this, &APMCompassCal::_workerFinished);

    ParameterManager* params = _vehicle->parameterManager();
    for (int compass = 0; compass < 3; compass++) {
        bool available = false;
        // Clears the mark of an earlier run, so that a compass that is now absent does not get
        // outdated offsets back.
        _offsetsSaved[compass] = false;
        const QString devId = QString::fromLatin1(kDevIdParams[compass]);
        if (params && params->parameterExists(kDefaultComponent, devId)) {
            available = params->getParameter(kDefaultComponent, devId)->rawValue().toInt() > 0;
            // A compass without a device is left alone.
            if (available) {
                for (int axis = 0; axis < 3; axis++) {
                    const QString name = QString::fromLatin1(kOffsetParams[compass][axis]);
                    if (params->parameterExists(kDefaultComponent, name)) {
                        Fact* fact = params->getParameter(kDefaultComponent, name);
                        // The old value has to be read before the next line overwrites it.
                        _savedOffsets[compass][axis] = fact->rawValue().toFloat();
                        fact->setRawValue(0);
                    }
                }
                _offsetsSaved[compass] = true;
            }
        }
        // Set before start(), since run() reads these flags from the beginning.
        _worker->setCompassAvailable(compass, available);
        qCDebug(APMCompassCalLog) << QStringLiteral("Compass %1 available: %2").arg(compass + 1).arg(available);
    }
    _restorePending = true;
    _running = true;
    _worker->start();
}

// Puts the offsets back at once instead of waiting for the worker. _running stays true until
// _workerFinished() arrives, so a new start is ignored until the worker has really stopped.
void APMCompassCal::cancelCalibration()
{
    if (!_running || !_worker) {
        return;
    }
    _worker->cancel();
    _connectImu(false);
    _endStreams();
    if (_restorePending) {
        _restoreOffsets();
    }
    _emitText(QStringLiteral("[cal] calibration cancelled"));
}

// Clears the pending flag first, so whichever of cancelling, finishing or destruction comes first
// does the restoring and the others skip it. Only compasses whose offsets were saved in this run
// are touched.
void APMCompassCal::_restoreOffsets()
{
    _restorePending = false;
    if (!_vehicle || !_vehicle->parameterManager()) {
        return;
    }
    ParameterManager* params = _vehicle->parameterManager();
    for (int compass = 0; compass < 3; compass++) {
        if (!_offsetsSaved[compass]) {
            continue;
        }
        for (int axis = 0; axis < 3; axis++) {
            const QString name = QString::fromLatin1(kOffsetParams[compass][axis]);
            if (params->parameterExists(kDefaultComponent, name)) {
                params->getParameter(kDefaultComponent, name)->setRawValue(_savedOffsets[compass][axis]);
            }
        }
    }
}

// Runs once for each compass of a successful run. The compass index is translated to the command's
// sensor number, so compass 1 is sent as sensor 5.
void APMCompassCal::_sendOffsets(int compass, float x, float y, float z)
{
    if (!_vehicle || compass < 0 || compass > 2) {
        return;
    }
    // New offsets replace the saved ones: nothing to put back any more.
    _restorePending = false;
    _vehicle->sendMavCommand(_vehicle->defaultComponentId(), MAV_CMD_PREFLIGHT_SET_SENSOR_OFFSETS, true,
                             float(kOffsetSensor[compass]), x, y, z, 0, 0, 0);
}

// Arrives after all offsetsReady signals of the run. After a cancellation the offsets are already
// back and _restorePending is false, so they are not written twice.
void APMCompassCal::_workerFinished(int outcome)
{
    _connectImu(false);
    _endStreams();
    if (outcome != CalWorkerThread::Succeeded && _restorePending) {
        _restoreOffsets();
    }
    // Cleared before the signal, so that a slot connected to it can start the next calibration.
    _running = false;
    emit calibrationFinished(outcome);
}

void APMCompassCal::_handleMavlinkRawImu(mavlink_message_t message)
{
    if (_worker) {
        _worker->storeRawImu(message);
    }
}

// The second IMU message feeds compass index 1, and the third feeds index 2 below; index 0 comes
// from the raw message.
void APMCompassCal::_handleMavlinkScaledImu2(mavlink_message_t message)
{
    if (_worker) {
        _worker->storeScaledImu(1, message);
    }
}

void APMCompassCal::_handleMavlinkScaledImu3(mavlink_message_t message)
{
    if (_worker) {
        _worker->storeScaledImu(2, message);
    }
}
