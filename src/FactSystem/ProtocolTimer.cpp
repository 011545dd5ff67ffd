/*
 * Runs timers either on a real QTimer or on a time source installed for the process, and
 * implements the manual source, whose clock moves only through advance(). A timer takes the
 * installed source once, in its constructor; start(), stop() and the queries then go to that
 * source or to the QTimer. The manual source keeps pending deadlines in one list and the timers
 * started on it in another, so that a timer can detach itself when it goes and a source can orphan
 * its timers.
 */
#include "ProtocolTimer.h"

#include <atomic>

namespace {
std::atomic<ProtocolTimerSource*> installedSource{nullptr};
}

ProtocolTimerSource* ProtocolTimerSource::instance()
{
    return installedSource.load();
}

void ProtocolTimerSource::setInstance(ProtocolTimerSource* source)
{
    installedSource.store(source);
}

//-----------------------------------------------------------------------------

ManualProtocolTimerSource::~ManualProtocolTimerSource()
{
    // Timers that outlive the source stop running instead of reaching a deleted source.
    const QList<ProtocolTimer*> timers = _timers;
    for (ProtocolTimer* timer : timers) {
        timer->_source = nullptr;
        timer->_orphaned = true;
    }
    if (ProtocolTimerSource::instance() == this) {
        ProtocolTimerSource::setInstance(nullptr);
    }
}

int ManualProtocolTimerSource::_find(const ProtocolTimer* timer) const
{
    for (int i = 0; i < _entries.count(); ++i) {
        if (_entries[i].timer == timer) {
            return i;
        }
    }
    return -1;
}

void ManualProtocolTimerSource::schedule(ProtocolTimer* timer, int intervalMSecs)
{
    if (!_timers.contains(timer)) {
        _timers.append(timer);
    }
    // Restarting replaces the pending entry, so a timer has at most one deadline. The fresh order
    // number puts it behind timers started earlier for the same deadline.
    cancel(timer);
    _entries.append({timer, _now + qMax(0, intervalMSecs), _nextOrder++});
}

void ManualProtocolTimerSource::cancel(ProtocolTimer* timer)
{
    const int index = _find(timer);
    if (index >= 0) {
        _entries.removeAt(index);
    }
}

bool ManualProtocolTimerSource::isScheduled(const ProtocolTimer* timer) const
{
    return _find(timer) >= 0;
}

int ManualProtocolTimerSource::remainingTime(const ProtocolTimer* timer) const
{
    const int index = _find(timer);
    return index < 0 ? -1 : static_cast<int>(qMax<qint64>(0, _entries[index].deadline - _now));
}

void ManualProtocolTimerSource::detach(ProtocolTimer* timer)
{
    cancel(timer);
    _timers.removeAll(timer);
}

bool ManualProtocolTimerSource::_fireNextDue(qint64 until)
{
    int next = -1;
    for (int i = 0; i < _entries.count(); ++i) {
        const Entry& entry = _entries[i];
        if (entry.deadline > until) {
            continue;
        }
        if (next < 0 || entry.deadline < _entries[next].deadline
            || (entry.deadline == _entries[next].deadline && entry.order < _entries[next].order)) {
            next = i;
        }
    }
    if (next < 0) {
        return false;
    }
    // The entry is taken out and a repeating timer re-armed before _fire(), because a slot may
    // stop, restart or delete the timer and so change _entries. Nothing here touches the timer
    // after that call.
    const Entry entry = _entries.takeAt(next);
    _now = qMax(_now, entry.deadline);
    if (!entry.timer->isSingleShot()) {
        // At least 1 ms ahead: a repeating timer with interval 0 would otherwise stay due and
        // advance() would not end. Started at 0 with interval 100, advance(250) fires it at 100
        // and 200 and leaves it armed for 300.
        _entries.append({entry.timer, _now + qMax(1, entry.timer->interval()), _nextOrder++});
    }
    entry.timer->_fire();
    return true;
}

void ManualProtocolTimerSource::advance(qint64 msecs)
{
    const qint64 until = _now + qMax<qint64>(0, msecs);
    while (_fireNextDue(until)) {
    }
    _now = until;
}

qint64 ManualProtocolTimerSource::advanceToNextTimeout()
{
    if (_entries.isEmpty()) {
        return -1;
    }
    qint64 deadline = _entries.first().deadline;
    for (const Entry& entry : _entries) {
        deadline = qMin(deadline, entry.deadline);
    }
    const qint64 moved = qMax<qint64>(0, deadline - _now);
    advance(moved);
    return moved;
}

//-----------------------------------------------------------------------------

ProtocolTimer::ProtocolTimer(QObject* parent)
    : QObject(parent)
    , _source(ProtocolTimerSource::instance())
{
    connect(&_timer, &QTimer::timeout, this, &ProtocolTimer::timeout);
}

ProtocolTimer::~ProtocolTimer()
{
    if (_source) {
        _source->detach(this);
    }
}

bool ProtocolTimer::isActive() const
{
    return _source ? _source->isScheduled(this) : _timer.isActive();
}

int ProtocolTimer::remainingTime() const
{
    return _source ? _source->remainingTime(this) : _timer.remainingTime();
}

void ProtocolTimer::start()
{
    // An orphaned timer has no source any more and would otherwise start its real QTimer below.
    if (_orphaned) {
        return;
    }
    if (_source) {
        _source->schedule(this, _interval);
    } else {
        _timer.start();
    }
}

void ProtocolTimer::stop()
{
    if (_source) {
        _source->cancel(this);
    } else {
        _timer.stop();
    }
}

void ProtocolTimer::_fire()
{
    emit timeout();
}
