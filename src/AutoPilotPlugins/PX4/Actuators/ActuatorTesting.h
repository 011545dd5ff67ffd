#pragma once

#include "ProtocolTimeSource.h"
#include "ProtocolTimer.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"

#include <QList>
#include <QObject>

namespace ActuatorTesting {

/// One test channel: an output function with its slider range.
class Actuator : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString label        READ label        CONSTANT)
    Q_PROPERTY(float   min          READ min          CONSTANT)
    Q_PROPERTY(float   max          READ max          CONSTANT)
    Q_PROPERTY(float   defaultValue READ defaultValue CONSTANT)
    Q_PROPERTY(int     function     READ function     CONSTANT)
    Q_PROPERTY(bool    isMotor      READ isMotor      CONSTANT)
public:
    Actuator(QObject* parent, const QString& label, float min, float max, float defaultValue, int function, bool isMotor)
        : QObject(parent), _label(label), _min(min), _max(max), _defaultValue(defaultValue), _function(function),
          _isMotor(isMotor) {}

    const QString& label() const { return _label; }
    float min() const            { return _min; }
    float max() const            { return _max; }
    float defaultValue() const   { return _defaultValue; }
    int   function() const       { return _function; }
    bool  isMotor() const        { return _isMotor; }

private:
    const QString _label;
    const float   _min;
    const float   _max;
    const float   _defaultValue;
    const int     _function;
    const bool    _isMotor;
};

/// Drives actuators with MAV_CMD_ACTUATOR_TEST, one command in flight at a time, round-robin
/// over the driven channels; a channel not refreshed for 100 ms is stopped.
///
/// The commands are paced: a driven channel is commanded again when its value changes, else
/// once per kRefreshMSecs (well inside the vehicle's 1 s command time-out), never as fast as
/// the acknowledgements come back. Stops go out at once.
class ActuatorTest : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QmlObjectListModel* actuators         READ actuators         NOTIFY actuatorsChanged)
    Q_PROPERTY(Actuator*           allMotorsActuator READ allMotorsActuator NOTIFY actuatorsChanged)
    Q_PROPERTY(bool                hadFailure        READ hadFailure        NOTIFY hadFailureChanged)
public:
    static constexpr int kWatchdogMSecs = 100;
    /// A driven channel whose value stays the same is commanded again after this long.
    static constexpr int kRefreshMSecs = 100;
    /// Times a stop command that got no answer is sent again.
    static constexpr int kStopRetries = 3;

    explicit ActuatorTest(Vehicle* vehicle);
    ~ActuatorTest() override;

    QmlObjectListModel* actuators()         { return _actuators; }
    Actuator*           allMotorsActuator() { return _allMotorsActuator; }
    bool                hadFailure() const  { return _hadFailure; }
    bool                watchdogRunning() const { return _watchdogTimer.isActive(); }

    Q_INVOKABLE void setActive(bool active);
    Q_INVOKABLE void setChannelTo(int index, float value);
    Q_INVOKABLE void stopControl(int index);

    /// Replaces the channel list; channels still driven get their stop commands first.
    void updateFunctions(const QList<Actuator*>& actuators);
    void resetStates();

signals:
    void actuatorsChanged();
    void hadFailureChanged();

private slots:
    void watchdogTimeout();

private:
    enum class ActuatorState { NotActive = 0, Active = 1, StopRequest = 2, Stopping = 3 };
    struct ActuatorStateEntry {
        ActuatorState        state = ActuatorState::NotActive;
        float                value = 0.f;
        ProtocolElapsedTimer lastUpdated;
        ProtocolElapsedTimer lastSent;      ///< the last drive command for the channel
        float                sentValue = 0.f;
        int                  stopRetries = 0;
    };
    struct PendingStop {
        int function = 0;
        int retries = 0;
    };

    void sendNext();
    void sendMavlinkRequest(int function, float value, float timeout);
    void ackHandler(MAV_RESULT result, Vehicle::MavCmdResultFailureCode_t failureCode);
    static void ackHandlerEntry(void* resultHandlerData, int compId, MAV_RESULT commandResult, uint8_t progress,
                                Vehicle::MavCmdResultFailureCode_t failureCode);
    void updateWatchdog();

    Vehicle*                  _vehicle;
    QmlObjectListModel*       _actuators;
    Actuator*                 _allMotorsActuator = nullptr;
    bool                      _active = false;
    bool                      _commandInProgress = false;
    QList<ActuatorStateEntry> _states;
    QList<PendingStop>        _pendingStops;
    bool                      _sendingPendingStop = false;
    int                       _currentIndex = -1;
    ProtocolTimer             _watchdogTimer;
    ProtocolTimer             _paceTimer;       ///< the next refresh that is due
    bool                      _hadFailure = false;
    bool                      _temporaryRejectionShown = false;
};

} // namespace ActuatorTesting
