/*
 * Supplies replay with the protocol clock and unchanged timer intervals, unless another source is
 * installed.
 */
#include "LogReplayTimeSource.h"

#include "ProtocolTimeSource.h"

#include <atomic>

namespace {
LogReplayTimeSource                s_systemSource;
std::atomic<LogReplayTimeSource*>  s_installedSource{nullptr};
}

qint64 LogReplayTimeSource::currentMSecsSinceEpoch()
{
    return ProtocolTimeSource::instance()->currentMSecsSinceEpoch();
}

int LogReplayTimeSource::timerInterval(int msecs)
{
    return msecs;
}

LogReplayTimeSource* LogReplayTimeSource::instance()
{
    // Acquire pairs with the release in setInstance: a thread that sees the new pointer also sees
    // the object's earlier initialisation.
    LogReplayTimeSource* source = s_installedSource.load(std::memory_order_acquire);
    return source ? source : &s_systemSource;
}

void LogReplayTimeSource::setInstance(LogReplayTimeSource* source)
{
    s_installedSource.store(source, std::memory_order_release);
}
