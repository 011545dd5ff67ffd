#pragma once

#include <QtGlobal>

/// Time source of log replay: the wall clock that playback is paced against and the wait
/// between two records. The replay link never reads the clock or sets a timer interval
/// directly: it asks the installed source, so that tests can let time pass instantly.
class LogReplayTimeSource
{
public:
    virtual ~LogReplayTimeSource() = default;

    /// Milliseconds since 1970-01-01 00:00:00 UTC (the protocol clock by default).
    virtual qint64 currentMSecsSinceEpoch();

    /// The timer interval to wait until msecs milliseconds of this clock have passed.
    /// Called in the replay link's thread.
    virtual int timerInterval(int msecs);

    /// The installed source; the system's own unless a test installed another one.
    static LogReplayTimeSource* instance();

    /// Installs source (not owned); nullptr goes back to the system's own.
    static void setInstance(LogReplayTimeSource* source);
};
