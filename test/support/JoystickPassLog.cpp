/*
 * Counts and stores a joystick's reports through signal connections, and offers a wait that lets
 * queued reports in. Reports from another thread are delivered only while this object's thread
 * processes events, so a test has to wait with waitFor() or run events itself before reading the
 * counts.
 */
#include "JoystickPassLog.h"

#include "Joystick.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

JoystickPassLog::JoystickPassLog(Joystick* joystick, QObject* parent)
    : QObject(parent)
{
    // Passing this as context runs the lambda on this object's thread, so the lists need no lock.
    connect(joystick, &Joystick::rawAxisValueChanged, this, [this](int index, int value) {
        if (index == 0) {
            _axisPasses++;
        }
        _axisValues.append(qMakePair(index, value));
    });
    connect(joystick, &Joystick::axisValues, this, [this](float, float, float, float) { _sendingPasses++; });
    connect(joystick, &Joystick::rawButtonPressedChanged, this, [this](int index, int pressed) {
        _buttonChanges.append(qMakePair(index, pressed));
    });
}

bool JoystickPassLog::waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so it gets a last look after the final round of
    // events.
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}
