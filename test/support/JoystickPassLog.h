#pragma once

#include <QList>
#include <QObject>
#include <QPair>

#include <functional>

class Joystick;

/// Records, on the test's thread, what a joystick's polling thread reports: raw axis values and
/// button changes arrive here queued (a QSignalSpy would be filled on the polling thread).
class JoystickPassLog : public QObject
{
    Q_OBJECT

public:
    explicit JoystickPassLog(Joystick* joystick, QObject* parent = nullptr);

    /// Axis passes seen so far (reports of axis 0).
    int axisPasses() const                          { return _axisPasses; }
    /// Axis passes that shaped values for a vehicle (axisValues reports).
    int sendingPasses() const                       { return _sendingPasses; }
    QList<QPair<int, int>> axisValues() const       { return _axisValues; }
    QList<QPair<int, int>> buttonChanges() const    { return _buttonChanges; }
    /// Processes events until the condition holds or timeoutMs ran out.
    static bool waitFor(const std::function<bool()>& condition, int timeoutMs = 30000);

private:
    int                     _axisPasses = 0;
    int                     _sendingPasses = 0;
    QList<QPair<int, int>>  _axisValues;
    QList<QPair<int, int>>  _buttonChanges;
};
