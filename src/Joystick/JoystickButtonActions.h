#pragma once

#include "ProtocolTimeSource.h"

#include <QObject>
#include <QString>

/// One entry of a joystick's list of assignable button actions.
class AssignableButtonAction : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString action    READ action    CONSTANT)
    Q_PROPERTY(bool    canRepeat READ canRepeat CONSTANT)

public:
    AssignableButtonAction(const QString& action, bool canRepeat, QObject* parent = nullptr)
        : QObject(parent), _action(action), _canRepeat(canRepeat) {}

    QString action() const  { return _action; }
    bool    canRepeat() const { return _canRepeat; }

private:
    const QString   _action;
    const bool      _canRepeat;
};

/// The action bound to one button of a joystick (GUI thread; the polling thread works on a
/// copy of the bindings).
class AssignedButtonAction : public QObject
{
    Q_OBJECT

public:
    AssignedButtonAction(const QString& name, QObject* parent = nullptr)
        : QObject(parent), actionName(name) {}

    QString                 actionName;
    ProtocolElapsedTimer    repeatTimer;
    bool                    repeat = false;
};
