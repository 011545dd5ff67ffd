#pragma once

#include <QDateTime>
#include <QList>
#include <QtGlobal>

#include <atomic>

class QObject;

class ProtocolTimer;

/// The one source of time for protocol code (parameters, missions, FTP, commands, logs, link
/// supervision): a monotonic clock, the wall clock and the timers (ProtocolTimer). Protocol code
/// never reads a clock or waits on a QTimer itself; it asks the installed source, so that tests
/// and benchmarks install ManualProtocolTimeSource and move time forward instantly.
///
/// The system source answers from the steady and the system clocks and leaves timers to QTimer.
class ProtocolTimeSource
{
public:
    virtual ~ProtocolTimeSource() = default;

    /// Milliseconds on a clock that never goes backwards; only differences are meaningful.
    virtual qint64    monotonicMSecs() const;
    /// Milliseconds since 1970-01-01 00:00:00 UTC.
    virtual qint64    currentMSecsSinceEpoch() const;
    /// The current local date and time.
    virtual QDateTime currentDateTime() const;

    /// True when this source runs the timers itself (schedule() and friends); false leaves a
    /// ProtocolTimer on a real QTimer.
    virtual bool drivesTimers() const { return false; }
    virtual void schedule(ProtocolTimer* timer, int intervalMSecs);
    virtual void cancel(ProtocolTimer* timer);
    virtual bool isScheduled(const ProtocolTimer* timer) const;
    /// Milliseconds left until the timer is due; -1 when it is not running.
    virtual int  remainingTime(const ProtocolTimer* timer) const;
    /// The timer is going away.
    virtual void detach(ProtocolTimer* timer);

    /// The installed source; the system source unless a test installed another one.
    static ProtocolTimeSource* instance();
    /// Installs source (not owned); nullptr goes back to the system source. A ProtocolTimer takes
    /// the source that is installed when it is constructed.
    static void setInstance(ProtocolTimeSource* source);
};

/// Time that stands still until it is moved: for tests and benchmarks. advance() moves the
/// monotonic and the wall clock together and fires the timers that fall due on the way, in the
/// order of their deadlines (equal deadlines in the order they were started). Timers that outlive
/// the source never fire.
class ManualProtocolTimeSource : public ProtocolTimeSource
{
public:
    explicit ManualProtocolTimeSource(qint64 msecsSinceEpoch = 0);
    ~ManualProtocolTimeSource() override;

    qint64    monotonicMSecs() const override { return _now.load(); }
    qint64    currentMSecsSinceEpoch() const override { return _now.load() + _epochOffset.load(); }
    QDateTime currentDateTime() const override { return QDateTime::fromMSecsSinceEpoch(currentMSecsSinceEpoch()); }

    /// Same as monotonicMSecs().
    qint64 nowMSecs() const { return monotonicMSecs(); }
    /// Sets the wall clock (it may jump either way); the monotonic clock does not move.
    void   setMSecsSinceEpoch(qint64 msecs) { _epochOffset.store(msecs - _now.load()); }
    /// Moves time forward by msecs, firing every timer that falls due on the way.
    void   advance(qint64 msecs);
    /// Moves both clocks forward by msecs as a stalled event loop would see it: no timer fires
    /// now; those that fell due fire at the next advance (even advance(0)).
    void   stall(qint64 msecs) { _now.store(_now.load() + qMax<qint64>(0, msecs)); }
    /// Moves time to the next deadline and fires what falls due there; the time moved, or -1 when
    /// no timer is running.
    qint64 advanceToNextTimeout();
    /// The same for the next deadline among the timers of owner (the timers that are owner or
    /// among its descendants); timers of others that fall due on the way fire as well.
    qint64 advanceToNextTimeoutOf(const QObject* owner);
    /// Milliseconds until the next deadline among the timers of owner (as above) without moving
    /// time; -1 when none of them runs.
    qint64 nextTimeoutOf(const QObject* owner) const;

    int    activeTimerCount() const { return _entries.count(); }

    bool drivesTimers() const override { return true; }
    void schedule(ProtocolTimer* timer, int intervalMSecs) override;
    void cancel(ProtocolTimer* timer) override;
    bool isScheduled(const ProtocolTimer* timer) const override;
    int  remainingTime(const ProtocolTimer* timer) const override;
    void detach(ProtocolTimer* timer) override;

private:
    struct Entry {
        ProtocolTimer*  timer;
        qint64          deadline;
        quint64         order;
    };
    int  _find(const ProtocolTimer* timer) const;
    bool _fireNextDue(qint64 until);

    // The monotonic clock starts well above zero so that no start time reads as "never".
    std::atomic<qint64>     _now{1000000};
    std::atomic<qint64>     _epochOffset{0};
    quint64                 _nextOrder = 0;
    QList<Entry>            _entries;
    QList<ProtocolTimer*>   _timers;
};

/// Elapsed time measured on the installed ProtocolTimeSource's monotonic clock; invalid until
/// started.
class ProtocolElapsedTimer
{
public:
    void   start()              { _start = ProtocolTimeSource::instance()->monotonicMSecs(); _valid = true; }
    void   invalidate()         { _valid = false; }
    bool   isValid() const      { return _valid; }
    /// Milliseconds since start(); 0 while invalid.
    qint64 elapsed() const      { return _valid ? ProtocolTimeSource::instance()->monotonicMSecs() - _start : 0; }
    /// True when started at least msecs ago (false while invalid).
    bool   hasExpired(qint64 msecs) const { return _valid && elapsed() > msecs; }

private:
    qint64 _start = 0;
    bool   _valid = false;
};
