#pragma once

#include <QObject>

/// Steps through a fixed table of state functions, one at a time. Each state starts some
/// asynchronous work whose completion calls advance() again, or calls advance() itself.
class StateMachine : public QObject
{
    Q_OBJECT

public:
    typedef void (*StateFn)(StateMachine* stateMachine);

    explicit StateMachine(QObject* parent = nullptr);

    /// Starts the machine at its first state.
    void start();

    /// Moves to the next state and runs it; after the last state the machine stops and
    /// statesCompleted() runs. Does nothing while the machine is not running.
    virtual void advance();

    virtual int             stateCount() const = 0;
    virtual const StateFn*  stateTable() const = 0;
    virtual void            statesCompleted();

    bool active() const     { return _active; }
    int  stateIndex() const { return _stateIndex; }

protected:
    bool _active     = false;
    int  _stateIndex = -1;
};
