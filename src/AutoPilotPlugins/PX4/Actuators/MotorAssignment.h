/*
 * Declares the state of a motor identification run on one vehicle, which counts as active only in
 * State::Running. The functions that belong to motors are kept as a first number and a count,
 * which isMotorFunction turns into a test. Outside events enter through three doors: the
 * operator's selectMotor, the spinTimeout slot and the acknowledgement of a MAVLink command.
 */
#pragma once

#include "ProtocolTimer.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"

#include <QList>
#include <QObject>

class Fact;

/// Identifies which channel drives which motor: spins one motor after another, the operator
/// clicks the one that spun, and the channels' function parameters are rewritten accordingly.
class MotorAssignment : public QObject
{
    Q_OBJECT
public:
    enum class State { Idle = 0, Init = 1, Running = 2 };
    static constexpr int kSpinTimeoutMSecs = 1000;

    MotorAssignment(QObject* parent, Vehicle* vehicle, QmlObjectListModel* actuators);

    bool initAssignment(int selectedActuatorIdx, int firstMotorsFunction, int numMotors);
    void start();
    void selectMotor(int motorIndex);
    void abort();

    // Init does not count as active, so a caller that must tell it from Idle needs state().
    bool           active() const  { return _state == State::Running; }
    State          state() const   { return _state; }
    const QString& message() const { return _message; }

public slots:
    void spinTimeout();

signals:
    void activeChanged();
    void messageChanged();
    void onAbort();

private:
    void sendMavlinkRequest(int function, float value);
    void ackHandler(MAV_RESULT result, Vehicle::MavCmdResultFailureCode_t failureCode);
    // Static, so it has no object of its own; resultHandlerData is the untyped context that such a
    // callback is given.
    static void ackHandlerEntry(void* resultHandlerData, int compId, MAV_RESULT commandResult, uint8_t progress,
                                Vehicle::MavCmdResultFailureCode_t failureCode);
    // The range is half open: with a first function of 101 and 4 motors, 101 to 104 pass and 105
    // does not. With the initial count of 0 nothing passes.
    bool isMotorFunction(int v) const { return v >= _firstMotorsFunction && v < _firstMotorsFunction + _numMotors; }

    Vehicle*             _vehicle;
    QmlObjectListModel*  _actuators;
    int                  _selectedActuatorIdx = -1;
    int                  _firstMotorsFunction = 0;
    int                  _numMotors = 0;
    ProtocolTimer        _spinTimer;
    State                _state = State::Idle;
    bool                 _assignMotors = false;
    QList<int>           _selectedMotors;
    bool                 _commandInProgress = false;
    QList<QList<Fact*>>  _functionFacts;
    QString              _message;
};
