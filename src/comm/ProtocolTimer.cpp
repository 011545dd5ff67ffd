/*
 * Passes each call to a time source that drives timers or else to an inner QTimer, a choice fixed
 * at construction; both ways end in the same timeout() signal.
 */
#include "ProtocolTimer.h"

ProtocolTimer::ProtocolTimer(QObject* parent)
    : QObject(parent)
{
    ProtocolTimeSource* source = ProtocolTimeSource::instance();
    if (source->drivesTimers()) {
        _source = source;
    }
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
    if (_orphaned) {
        return false;
    }
    return _source ? _source->isScheduled(this) : _timer.isActive();
}

int ProtocolTimer::remainingTime() const
{
    if (_orphaned) {
        return -1;
    }
    return _source ? _source->remainingTime(this) : _timer.remainingTime();
}

void ProtocolTimer::start()
{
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
    // An orphaned timer has no source left and comes to the else branch, where it stops a QTimer
    // that was never started.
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
