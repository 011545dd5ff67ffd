#pragma once

#include "APMCompassCal.h"
#include "MockVehiclePeer.h"

#include <QThread>
#include <QVector3D>
#include <QVector>

#include <atomic>
#include <cmath>
#include <memory>

// Shared pieces of the calibration tests: points on a magnetic-field sphere, the held
// orientations of a vehicle and a virtual clock for the ground-side compass worker.
namespace CalibrationTest {

/// count points spread evenly over the sphere (a spiral from pole to pole).
inline QVector<QVector3D> spherePoints(const QVector3D& centre, float radius, int count)
{
    QVector<QVector3D> points;
    const double golden = M_PI * (3.0 - std::sqrt(5.0));
    for (int i = 0; i < count; i++) {
        const double y = 1.0 - (i + 0.5) * 2.0 / count;
        const double r = std::sqrt(1.0 - y * y);
        const double theta = golden * i;
        points.append(centre + radius * QVector3D(float(std::cos(theta) * r), float(y), float(std::sin(theta) * r)));
    }
    return points;
}

/// The accelerometer reading of a vehicle held on a side (worker side order: back, front,
/// left, right, up, down).
inline void heldAcceleration(int side, int16_t acc[3])
{
    static const int16_t table[6][3] = {
        {1000, 0, 0}, {-1000, 0, 0}, {0, 1000, 0}, {0, -1000, 0}, {0, 0, 1000}, {0, 0, -1000},
    };
    for (int axis = 0; axis < 3; axis++) {
        acc[axis] = table[qBound(0, side, 5)][axis];
    }
}

/// Virtual time for the worker: sleeps move the clock at once; every 100 ms of virtual time
/// the worker waits (up to 5 s) for the vehicle's next RAW_IMU, so that it samples what the
/// vehicle sends instead of one reading over and over.
struct VirtualWorkerClock {
    std::atomic<qint64> now{1000000};
    std::atomic<qint64> sinceWait{0};

    CalWorkerTiming timing(APMCompassCal* cal)
    {
        CalWorkerTiming timing;
        timing.nowUsecs = [this]() { return now.load(); };
        timing.sleepUsecs = [this, cal](qint64 usecs) {
            now += usecs;
            sinceWait += usecs;
            if (sinceWait.load() < 100000) {
                return;
            }
            sinceWait = 0;
            CalWorkerThread* worker = cal->worker();
            const quint64 seen = worker->rawImuCount();
            for (int i = 0; i < 25000 && worker->rawImuCount() == seen && !worker->cancelled(); i++) {
                QThread::usleep(200);
            }
        };
        return timing;
    }
};

/// A vehicle held on one side after another and turned about it: its RAW_IMU carries the
/// side's acceleration and, one after another, the points of that side on the field sphere.
struct HeldVehicle {
    QVector<QVector3D> points;
    int  side = 0;
    int  next = 0;
    bool shaking = false;
    bool fixedField = false;

    void sample(int16_t acc[3], int16_t mag[3])
    {
        heldAcceleration(side, acc);
        if (shaking) {
            acc[0] = int16_t(acc[0] + ((next & 1) ? 400 : -400));
        }
        const int perSide = qMax(1, points.count() / 6);
        const QVector3D point = fixedField || points.isEmpty() ? QVector3D(40, 40, 40)
                                                               : points.at(side * perSide + (next % perSide));
        next++;
        mag[0] = int16_t(std::lround(point.x()));
        mag[1] = int16_t(std::lround(point.y()));
        mag[2] = int16_t(std::lround(point.z()));
    }
};

} // namespace CalibrationTest
