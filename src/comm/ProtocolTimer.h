#pragma once

#include "ProtocolTimeSource.h"

#include <QObject>
#include <QTimer>

/// A QTimer look-alike whose time comes from the ProtocolTimeSource installed when it is
/// constructed: a real QTimer under the system source, moved by hand under
/// ManualProtocolTimeSource.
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
    /// Sets the interval and starts.
    void start(int msecs) { setInterval(msecs); start(); }
    void stop();

signals:
    void timeout();

private:
    friend class ManualProtocolTimeSource;
    void _fire();
    void _orphan() { _source = nullptr; _orphaned = true; }

    ProtocolTimeSource*     _source = nullptr;   ///< null: runs on _timer
    QTimer                  _timer;
    bool                    _orphaned = false;   ///< its manual source went away: never fires
    bool                    _singleShot = false;
    int                     _interval = 0;
};
