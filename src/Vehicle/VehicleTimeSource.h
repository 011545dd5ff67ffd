#pragma once

#include <QtGlobal>

/// Monotonic millisecond clock of the vehicle core (link silence, command time-outs). The
/// vehicle code never reads a clock directly: it asks the installed source, so that tests can
/// install one that they move by hand instead of waiting.
class VehicleTimeSource
{
public:
    virtual ~VehicleTimeSource() = default;

    /// Milliseconds on a clock that never goes backwards; only differences are meaningful.
    virtual qint64 monotonicMSecs() const;

    /// The installed source; a steady system clock unless a test installed another one.
    static VehicleTimeSource* instance();

    /// Installs source (not owned); nullptr goes back to the system clock.
    static void setInstance(VehicleTimeSource* source);
};

/// A clock that stands still until it is moved: for tests.
class ManualVehicleTimeSource : public VehicleTimeSource
{
public:
    explicit ManualVehicleTimeSource(qint64 msecs = 1000000) : _msecs(msecs) {}

    qint64 monotonicMSecs() const override { return _msecs; }
    void   advance(qint64 msecs) { _msecs += msecs; }

private:
    qint64 _msecs;
};

/// Elapsed time measured on the installed VehicleTimeSource; invalid until started.
class VehicleElapsedTimer
{
public:
    void   start()              { _start = VehicleTimeSource::instance()->monotonicMSecs(); _valid = true; }
    void   invalidate()         { _valid = false; }
    bool   isValid() const      { return _valid; }
    /// Milliseconds since start(); 0 while invalid.
    qint64 elapsed() const      { return _valid ? VehicleTimeSource::instance()->monotonicMSecs() - _start : 0; }

private:
    qint64 _start = 0;
    bool   _valid = false;
};
