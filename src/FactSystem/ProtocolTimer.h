#pragma once

#include <QList>
#include <QObject>
#include <QTimer>

class ProtocolTimer;

/// Where protocol timers get their time from. Protocol code never waits on the clock itself:
/// it uses ProtocolTimer, which runs on a real QTimer unless a source is installed, so that tests
/// and benchmarks can move time forward instantly.
class ProtocolTimerSource
{
public:
    virtual ~ProtocolTimerSource() = default;

    /// The installed source, or null for real timers.
    static ProtocolTimerSource* instance();
    /// Installs source (not owned); nullptr goes back to real timers. Timers take the source that is
    /// installed when they are constructed.
    static void setInstance(ProtocolTimerSource* source);

    virtual void schedule(ProtocolTimer* timer, int intervalMSecs) = 0;
    virtual void cancel(ProtocolTimer* timer) = 0;
    virtual bool isScheduled(const ProtocolTimer* timer) const = 0;
    virtual int  remainingTime(const ProtocolTimer* timer) const = 0;
    /// The timer is going away.
    virtual void detach(ProtocolTimer* timer) = 0;
};

/// A time source that stands still until it is moved: advance() fires the timers that fall due, in
/// the order of their deadlines (equal deadlines in the order they were started).
class ManualProtocolTimerSource : public ProtocolTimerSource
{
public:
    ManualProtocolTimerSource() = default;
    ~ManualProtocolTimerSource() override;

    qint64 nowMSecs() const { return _now; }
    /// Moves time forward by msecs, firing every timer that falls due on the way.
    void   advance(qint64 msecs);
    /// Moves time to the next deadline and fires what falls due there; the time moved, or -1 when
    /// no timer is running.
    qint64 advanceToNextTimeout();
    int    activeTimerCount() const { return _entries.count(); }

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

    qint64          _now = 0;
    quint64         _nextOrder = 0;
    QList<Entry>    _entries;
    QList<ProtocolTimer*> _timers;
};

/// A QTimer look-alike whose time comes from the installed ProtocolTimerSource.
class ProtocolTimer : public QObject
{
    Q_OBJECT

public:
    explicit ProtocolTimer(QObject* parent = nullptr);
    ~ProtocolTimer() override;

    void setSingleShot(bool singleShot) { _singleShot = singleShot; _timer.setSingleShot(singleShot); }
    bool isSingleShot() const           { return _singleShot; }
    void setInterval(int msecs)         { _interval = msecs; _timer.setInterval(msecs); }
    int  interval() const               { return _interval; }
    bool isActive() const;
    /// Milliseconds left until the timeout; -1 when not running.
    int  remainingTime() const;

public slots:
    void start();
    void stop();

signals:
    void timeout();

private:
    friend class ManualProtocolTimerSource;
    void _fire();

    ProtocolTimerSource*    _source = nullptr;
    QTimer                  _timer;
    bool                    _orphaned = false;   ///< its manual source went away: never fires
    bool                    _singleShot = false;
    int                     _interval = 0;
};
