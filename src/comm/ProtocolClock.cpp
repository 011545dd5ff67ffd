/*
 * Answers wall-clock queries from Qt's system clock and hands out the installed clock or, while
 * none is installed, a built-in one.
 */
#include "ProtocolClock.h"

#include <atomic>

namespace {
ProtocolClock              s_systemClock;
std::atomic<ProtocolClock*> s_installedClock{nullptr};
}

qint64 ProtocolClock::currentMSecsSinceEpoch() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

QDateTime ProtocolClock::currentDateTime() const
{
    return QDateTime::currentDateTime();
}

ProtocolClock* ProtocolClock::instance()
{
    ProtocolClock* clock = s_installedClock.load(std::memory_order_acquire);
    return clock ? clock : &s_systemClock;
}

void ProtocolClock::setInstance(ProtocolClock* clock)
{
    // Storing null makes instance() fall back to s_systemClock.
    s_installedClock.store(clock, std::memory_order_release);
}
