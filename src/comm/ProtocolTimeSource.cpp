/*
 * Supplies the time to protocol code, from the real clocks or from a clock moved by hand. The
 * manual source keeps running timers in _entries and those it may have to orphan in _timers.
 * advance() asks _fireNextDue() again and again for the earliest due entry, which moves _now there
 * and fires it. Slots may start, stop or delete timers meanwhile, so no index into _entries is
 * kept across a firing.
 */
#include "ProtocolTimeSource.h"

#include "ProtocolTimer.h"

#include <QElapsedTimer>

namespace {

std::atomic<ProtocolTimeSource*> s_installedSource{nullptr};

qint64 steadyMSecs()
{
    // Started once, by the first caller, and shared from then on, so readings count from that
    // first call.
    static const QElapsedTimer clock = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return clock.elapsed();
}

} // namespace

qint64 ProtocolTimeSource::monotonicMSecs() const
{
    return steadyMSecs();
}

qint64 ProtocolTimeSource::currentMSecsSinceEpoch() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

QDateTime ProtocolTimeSource::currentDateTime() const
{
    return QDateTime::currentDateTime();
}

// Placeholders: a ProtocolTimer keeps a source only when drivesTimers() is true, which it is not
// here.
void ProtocolTimeSource::schedule(ProtocolTimer*, int) {}
void ProtocolTimeSource::cancel(ProtocolTimer*) {}
bool ProtocolTimeSource::isScheduled(const ProtocolTimer*) const { return false; }
int  ProtocolTimeSource::remainingTime(const ProtocolTimer*) const { return -1; }
void ProtocolTimeSource::detach(ProtocolTimer*) {}

ProtocolTimeSource* ProtocolTimeSource::instance()
{
    static ProtocolTimeSource systemSource;
    ProtocolTimeSource* source = s_installedSource.load(std::memory_order_acquire);
    return source ? source : &systemSource;
}

void ProtocolTimeSource::setInstance(ProtocolTimeSource* source)
{
    s_installedSource.store(source, std::memory_order_release);
}

//-----------------------------------------------------------------------------

ManualProtocolTimeSource::ManualProtocolTimeSource(qint64 msecsSinceEpoch)
{
    setMSecsSinceEpoch(msecsSinceEpoch);
}

ManualProtocolTimeSource::~ManualProtocolTimeSource()
{
    // Timers that outlive the source stop running instead of reaching a deleted source.
    const QList<ProtocolTimer*> timers = _timers;
    for (ProtocolTimer* timer : timers) {
        timer->_orphan();
    }
    ProtocolTimeSource* self = this;
    // Uninstalls this source only if it is still the installed one; a source installed since then
    // stays.
    s_installedSource.compare_exchange_strong(self, nullptr);
}

int ManualProtocolTimeSource::_find(const ProtocolTimer* timer) const
{
    for (int i = 0; i < _entries.count(); ++i) {
        if (_entries[i].timer == timer) {
            return i;
        }
    }
    return -1;
}

void ManualProtocolTimeSource::schedule(ProtocolTimer* timer, int intervalMSecs)
{
    // Stopped timers stay listed until detach(), so that the destructor can orphan them too.
    if (!_timers.contains(timer)) {
        _timers.append(timer);
    }
    // A restart replaces the pending entry, so a timer has at most one, and takes a new place
    // among equal deadlines.
    cancel(timer);
    _entries.append({timer, _now.load() + qMax(0, intervalMSecs), _nextOrder++});
}

void ManualProtocolTimeSource::cancel(ProtocolTimer* timer)
{
    const int index = _find(timer);
    if (index >= 0) {
        _entries.removeAt(index);
    }
}

bool ManualProtocolTimeSource::isScheduled(const ProtocolTimer* timer) const
{
    return _find(timer) >= 0;
}

int ManualProtocolTimeSource::remainingTime(const ProtocolTimer* timer) const
{
    const int index = _find(timer);
    return index < 0 ? -1 : static_cast<int>(qMax<qint64>(0, _entries[index].deadline - _now.load()));
}

void ManualProtocolTimeSource::detach(ProtocolTimer* timer)
{
    cancel(timer);
    _timers.removeAll(timer);
}

bool ManualProtocolTimeSource::_fireNextDue(qint64 until)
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
    const Entry entry = _entries.takeAt(next);
    // After stall() a deadline can lie in the past; the clock must not go back to it.
    if (entry.deadline > _now.load()) {
        _now.store(entry.deadline);
    }
    if (!entry.timer->isSingleShot()) {
        // Re-armed before firing, so that stop() in a slot takes effect. The next deadline counts
        // from now: a 100 ms timer stalled for 350 ms fires once, then 100 ms later. At least 1 ms
        // keeps a zero interval from looping forever in advance().
        _entries.append({entry.timer, _now.load() + qMax(1, entry.timer->interval()), _nextOrder++});
    }
    // The slot may delete the timer, so nothing touches it afterwards.
    entry.timer->_fire();
    return true;
}

void ManualProtocolTimeSource::advance(qint64 msecs)
{
    // The end is fixed first; timers that slots start with deadlines up to it fire in this same
    // call.
    const qint64 until = _now.load() + qMax<qint64>(0, msecs);
    while (_fireNextDue(until)) {
    }
    _now.store(until);
}

qint64 ManualProtocolTimeSource::advanceToNextTimeout()
{
    return advanceToNextTimeoutOf(nullptr);
}

qint64 ManualProtocolTimeSource::nextTimeoutOf(const QObject* owner) const
{
    // Walks up from the timer through its parents; a null owner matches any timer.
    auto owned = [owner](const ProtocolTimer* timer) {
        for (const QObject* object = timer; owner && object; object = object->parent()) {
            if (object == owner) {
                return true;
            }
        }
        return !owner;
    };
    bool found = false;
    qint64 deadline = 0;
    for (const Entry& entry : _entries) {
        if (owned(entry.timer) && (!found || entry.deadline < deadline)) {
            deadline = entry.deadline;
            found = true;
        }
    }
    return found ? qMax<qint64>(0, deadline - _now.load()) : -1;
}

qint64 ManualProtocolTimeSource::advanceToNextTimeoutOf(const QObject* owner)
{
    const qint64 moved = nextTimeoutOf(owner);
    if (moved < 0) {
        return -1;
    }
    // An overdue timer gives 0, and advance(0) still fires it.
    advance(moved);
    return moved;
}
