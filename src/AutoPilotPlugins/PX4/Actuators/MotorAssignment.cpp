#include "MotorAssignment.h"

#include "ActuatorOutputs.h"
#include "ActuatorsCommon.h"
#include "Fact.h"
#include "VehicleUserFeedback.h"

#include <QSet>

MotorAssignment::MotorAssignment(QObject* parent, Vehicle* vehicle, QmlObjectListModel* actuators)
    : QObject(parent)
    , _vehicle(vehicle)
    , _actuators(actuators)
{
    _spinTimer.setInterval(kSpinTimeoutMSecs);
    _spinTimer.setSingleShot(true);
    connect(&_spinTimer, &ProtocolTimer::timeout, this, &MotorAssignment::spinTimeout);
}

bool MotorAssignment::initAssignment(int selectedActuatorIdx, int firstMotorsFunction, int numMotors)
{
    if (_state != State::Idle) {
        qCWarning(ActuatorsConfigLog) << "Already init/running";
    }
    _numMotors = numMotors;
    _firstMotorsFunction = firstMotorsFunction;
    _functionFacts.clear();
    for (int i = 0; i < _actuators->count(); ++i) {
        auto* output = _actuators->value<ActuatorOutputs::ActuatorOutput*>(i);
        QList<Fact*> facts;
        output->forEachOutputFunction([&facts](ActuatorOutputs::ActuatorOutputSubgroup*,
                                               ActuatorOutputs::ChannelConfigInstance*, Fact* fact) {
            facts.append(fact);
        });
        _functionFacts.append(facts);
    }
    if (selectedActuatorIdx < 0 || selectedActuatorIdx >= _functionFacts.size()) {
        _message = tr("Not all motors are assigned yet. Either clear all existing assignments or assign all motors to an output.");
        emit messageChanged();
        return false;
    }

    QSet<int> onSelected;
    QSet<int> assigned;
    for (int i = 0; i < _functionFacts.size(); ++i) {
        for (Fact* fact : qAsConst(_functionFacts[i])) {
            const int v = fact->rawValue().toInt();
            if (isMotorFunction(v)) {
                assigned.insert(v);
                if (i == selectedActuatorIdx) {
                    onSelected.insert(v);
                }
            }
        }
    }
    const QString label = _actuators->value<ActuatorOutputs::ActuatorOutput*>(selectedActuatorIdx)->label();
    const int selectedChannels = _functionFacts[selectedActuatorIdx].size();
    _assignMotors = false;
    QString extra;
    if (assigned.isEmpty() && selectedChannels >= numMotors) {
        _assignMotors = true;
        extra = tr("<br />No motors are assigned yet.\nBy saying yes, all motors will be assigned to the first %1 channels of the selected output (%2)\n (you can also first assign all motors, then start the identification).<br />")
                    .arg(numMotors).arg(label);
    } else if (!assigned.isEmpty() && onSelected.isEmpty() && selectedChannels >= numMotors) {
        _assignMotors = true;
        extra = tr("<br />Motors are currently assigned to a different output.\nBy saying yes, all motors will be reassigned to the first %1 channels of the selected output (%2).<br />")
                    .arg(numMotors).arg(label);
    } else if (assigned.size() < numMotors) {
        _message = tr("Not all motors are assigned yet. Either clear all existing assignments or assign all motors to an output.");
        emit messageChanged();
        return false;
    }
    _message = tr("This will automatically spin individual motors at 15% thrust.<br /><br />\n"
                  "<b>Warning: Only proceed if you removed all propellers</b>.<br />\n"
                  "%1\n"
                  "<br />\n"
                  "The procedure is as following:<br />\n"
                  "- After confirming, the first motor starts to spin for 0.5 seconds.<br />\n"
                  "- Then click on the motor that was spinning.<br />\n"
                  "- The above steps are repeated for all motors.<br />\n"
                  "- The motor output functions will automatically be reassigned by the selected order.<br />\n"
                  "<br />\n"
                  "Do you wish to proceed?").arg(extra);
    emit messageChanged();
    _selectedActuatorIdx = selectedActuatorIdx;
    _selectedMotors.clear();
    _state = State::Init;
    emit activeChanged();
    return true;
}

void MotorAssignment::start()
{
    if (_state != State::Init) {
        qCWarning(ActuatorsConfigLog) << "Invalid state";
        return;
    }
    if (_assignMotors) {
        for (const QList<Fact*>& facts : qAsConst(_functionFacts)) {
            for (Fact* fact : facts) {
                if (isMotorFunction(fact->rawValue().toInt())) {
                    fact->setRawValue(0);
                }
            }
        }
        const QList<Fact*>& selected = _functionFacts[_selectedActuatorIdx];
        for (int i = 0; i < _numMotors && i < selected.size(); ++i) {
            selected[i]->setRawValue(_firstMotorsFunction + i);
        }
    }
    _state = State::Running;
    emit activeChanged();
    _spinTimer.start();
}

void MotorAssignment::spinTimeout()
{
    sendMavlinkRequest(_firstMotorsFunction + _selectedMotors.size(), 0.15f);
}

void MotorAssignment::selectMotor(int motorIndex)
{
    if (_state != State::Running) {
        qCDebug(ActuatorsConfigLog) << "Not running";
        return;
    }
    _selectedMotors.append(motorIndex);
    if (_selectedMotors.size() < _numMotors) {
        _spinTimer.start();
        return;
    }
    for (const QList<Fact*>& facts : qAsConst(_functionFacts)) {
        for (Fact* fact : facts) {
            const int v = fact->rawValue().toInt();
            if (isMotorFunction(v)) {
                const int clicked = _selectedMotors[v - _firstMotorsFunction];
                fact->setRawValue(_firstMotorsFunction + clicked);
            }
        }
    }
    _state = State::Idle;
    emit activeChanged();
}

void MotorAssignment::abort()
{
    _spinTimer.stop();
    _state = State::Idle;
    emit activeChanged();
    emit onAbort();
}

void MotorAssignment::sendMavlinkRequest(int function, float value)
{
    if (_commandInProgress) {
        return;
    }
    _spinTimer.stop();
    qCDebug(ActuatorsConfigLog) << "Sending actuator test function:" << function << "value:" << value;
    _commandInProgress = true;
    _vehicle->_sendMavCommandWorker(false, false, &MotorAssignment::ackHandlerEntry, this, 1, MAV_CMD_ACTUATOR_TEST,
                                    MAV_FRAME_GLOBAL, 0.15f, 0.5f, 0.f, 0.f, 1000 + function, 0., 0.f);
}

void MotorAssignment::ackHandlerEntry(void* resultHandlerData, int /*compId*/, MAV_RESULT commandResult,
                                      uint8_t /*progress*/, Vehicle::MavCmdResultFailureCode_t failureCode)
{
    static_cast<MotorAssignment*>(resultHandlerData)->ackHandler(commandResult, failureCode);
}

void MotorAssignment::ackHandler(MAV_RESULT result, Vehicle::MavCmdResultFailureCode_t failureCode)
{
    _commandInProgress = false;
    if (failureCode != Vehicle::MavCmdResultNoResponse && result != MAV_RESULT_ACCEPTED) {
        abort();
        VehicleUserFeedback::instance()->showAppMessage(tr("Actuator test command failed"));
    }
}
