/*
 * Runs a state table entry by entry; the index moves before a state runs, so a state may call
 * advance() itself.
 */
#include "StateMachine.h"

StateMachine::StateMachine(QObject* parent)
    : QObject(parent)
{
}

void StateMachine::start()
{
    _active = true;
    advance();
}

void StateMachine::advance()
{
    if (!_active) {
        return;
    }
    _stateIndex++;
    if (_stateIndex < stateCount()) {
        (*stateTable()[_stateIndex])(this);
    } else {
        _active = false;
        statesCompleted();
    }
}

void StateMachine::statesCompleted()
{
}
