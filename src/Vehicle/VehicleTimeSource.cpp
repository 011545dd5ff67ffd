/*
 * Hands out one process-wide time source, the built-in one unless another was installed. The
 * built-in one counts milliseconds on a steady clock that starts with its first reading, so only
 * differences between readings have a meaning.
 */
#include "VehicleTimeSource.h"

#include <QElapsedTimer>

#include <atomic>

namespace {

std::atomic<VehicleTimeSource*> installedSource{nullptr};

qint64 steadyMSecs()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return clock.elapsed();
}

} // namespace

qint64 VehicleTimeSource::monotonicMSecs() const
{
    return steadyMSecs();
}

VehicleTimeSource* VehicleTimeSource::instance()
{
    static VehicleTimeSource systemSource;
    VehicleTimeSource* source = installedSource.load();
    return source ? source : &systemSource;
}

void VehicleTimeSource::setInstance(VehicleTimeSource* source)
{
    installedSource.store(source);
}
