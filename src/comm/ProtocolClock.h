#pragma once

#include <QDateTime>
#include <QtGlobal>

/// Wall-clock source of the MAVLink protocol code (telemetry log time stamps, status-text
/// times, UAS uptime). The protocol code never reads the clock directly: it asks the
/// installed clock, so that tests can install one whose time they set themselves.
class ProtocolClock
{
public:
    virtual ~ProtocolClock() = default;

    /// Milliseconds since 1970-01-01 00:00:00 UTC.
    virtual qint64 currentMSecsSinceEpoch() const;

    /// The current local date and time.
    virtual QDateTime currentDateTime() const;

    /// The installed clock; the system clock unless a test installed another one.
    static ProtocolClock* instance();

    /// Installs clock (not owned); nullptr goes back to the system clock.
    static void setInstance(ProtocolClock* clock);
};

/// A clock that stands still until it is moved: for tests and benchmarks.
class ManualProtocolClock : public ProtocolClock
{
public:
    explicit ManualProtocolClock(qint64 msecsSinceEpoch = 0) : _msecs(msecsSinceEpoch) {}

    qint64    currentMSecsSinceEpoch() const override { return _msecs; }
    QDateTime currentDateTime() const override { return QDateTime::fromMSecsSinceEpoch(_msecs); }

    void setMSecsSinceEpoch(qint64 msecs) { _msecs = msecs; }
    void advance(qint64 msecs) { _msecs += msecs; }

private:
    qint64 _msecs;
};
