/*
 * Declares the per-vehicle actuator model together with the actions that can be sent to single
 * outputs. Actuators owns the mixer, actuator test and motor assignment objects and exposes them
 * to QML along with list models of outputs and actions. Metadata has to be supplied through load()
 * or setMetadata() before init() is called, and parameters must be ready by then. Afterwards the
 * state follows the parameters: facts subscribed through getFact() or subscribeFact() schedule
 * rebuilds, which replace the Action and ActionGroup objects, so pointers to these should not be
 * kept.
 */
#pragma once

#include "ActuatorOutputs.h"
#include "ActuatorTesting.h"
#include "ActuatorsCommon.h"
#include "Mixer.h"
#include "MotorAssignment.h"
#include "QmlObjectListModel.h"

#include <QJsonDocument>
#include <QObject>
#include <QSet>

class Vehicle;

namespace ActuatorActions {

// One button's worth of work: sends a single configuration command for one output function and
// tracks it until the acknowledgement.
class Action : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString label READ label CONSTANT)
public:
    // Only the type is taken from the config. Its condition and actuator types are not checked
    // here, so the caller has to do that first, as updateActuatorActions() does.
    Action(QObject* parent, const Config& action, const QString& label, int outputFunction, Vehicle* vehicle);

    const QString& label() const { return _label; }
    Q_INVOKABLE void trigger();

private:
    // Static because the command worker takes a plain function pointer plus a void pointer; it
    // casts the latter back to the Action and forwards to ackHandler().
    static void ackHandlerEntry(void* resultHandlerData, int compId, MAV_RESULT commandResult, uint8_t progress,
                                Vehicle::MavCmdResultFailureCode_t failureCode);
    void ackHandler(MAV_RESULT commandResult, Vehicle::MavCmdResultFailureCode_t failureCode);

    const QString      _label;
    const int          _outputFunction;
    const Config::Type _type;
    Vehicle*           _vehicle;
    // True from sending until ackHandler() runs; trigger() does nothing in between.
    bool               _commandInProgress = false;
};

// Collects the actions of one type, so that the type label appears once with an entry per actuator
// below it.
class ActionGroup : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString             label   READ label   CONSTANT)
    Q_PROPERTY(QmlObjectListModel* actions READ actions CONSTANT)
public:
    ActionGroup(QObject* parent, const QString& label, Config::Type type);

    const QString&      label() const { return _label; }
    QmlObjectListModel* actions()     { return _actions; }
    Config::Type        type() const  { return _type; }
    // Appends at the end. Lifetime comes from the QObject parent given to the Action, so that
    // parent should be this group.
    void addAction(Action* action)    { _actions->insert(_actions->count(), action); }

    static QString typeLabel(Config::Type type);

private:
    const QString       _label;
    QmlObjectListModel* _actions;
    const Config::Type  _type;
};

} // namespace ActuatorActions

/// The per-vehicle PX4 actuator model built from the actuators metadata.
class Actuators : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QmlObjectListModel*                 actuatorOutputs           READ actuatorOutputs           NOTIFY actuatorOutputsChanged)
    Q_PROPERTY(QmlObjectListModel*                 actuatorActions           READ actuatorActions           NOTIFY actuatorActionsChanged)
    Q_PROPERTY(bool                                isMultirotor              READ isMultirotor              CONSTANT)
    Q_PROPERTY(bool                                imageRefreshFlag          READ imageRefreshFlag          NOTIFY imageRefreshFlagChanged)
    Q_PROPERTY(bool                                hasUnsetRequiredFunctions READ hasUnsetRequiredFunctions NOTIFY hasUnsetRequiredFunctionsChanged)
    Q_PROPERTY(bool                                motorAssignmentActive     READ motorAssignmentActive     NOTIFY motorAssignmentActiveChanged)
    Q_PROPERTY(QString                             motorAssignmentMessage    READ motorAssignmentMessage    NOTIFY motorAssignmentMessageChanged)
    Q_PROPERTY(ActuatorTesting::ActuatorTest*      actuatorTest              READ actuatorTest              CONSTANT)
    Q_PROPERTY(Mixer::Mixers*                      mixer                     READ mixer                     CONSTANT)
    Q_PROPERTY(ActuatorOutputs::ActuatorOutput*    selectedActuatorOutput    READ selectedActuatorOutput    NOTIFY selectedActuatorOutputChanged)
    Q_PROPERTY(QString                             imageSource               READ imageSource               NOTIFY imageRefreshFlagChanged)
public:
    // Only sets up members and connections; the output list is empty and no rebuild has run until
    // init().
    Actuators(QObject* parent, Vehicle* vehicle);
    ~Actuators() override;

    /// Reads a metadata file (read-only, UTF-8 JSON); anything unreadable leaves an empty document.
    void load(const QString& fileName);
    /// The component information handler's form of load: the parsed document.
    void setMetadata(const QJsonDocument& document) { _jsonMetadata = document; }
    void init();
    bool isInitialized() const { return _init; }
    // True until a parsed condition replaces the default one, since a default Condition evaluates
    // to true. The parameter is read on each call.
    bool showUi() const        { return _showUi.evaluate(); }
    bool parseJson(const QJsonDocument& json);

    QmlObjectListModel*             actuatorOutputs()  { return _actuatorOutputs; }
    QmlObjectListModel*             actuatorActions()  { return _actuatorActions; }
    bool                            isMultirotor() const;
    bool                            imageRefreshFlag() const { return _imageRefreshFlag; }
    // Result of the last rebuild, so with coalescing on it can lag behind a parameter change until
    // the event loop has run.
    bool                            hasUnsetRequiredFunctions() const { return _hasUnsetRequiredFunctions; }
    bool                            motorAssignmentActive() const { return _motorAssignment.active(); }
    const QString&                  motorAssignmentMessage() const { return _motorAssignment.message(); }
    ActuatorTesting::ActuatorTest*  actuatorTest()     { return &_actuatorTest; }
    Mixer::Mixers*                  mixer()            { return &_mixer; }
    MotorAssignment*                motorAssignment()  { return &_motorAssignment; }
    ActuatorOutputs::ActuatorOutput* selectedActuatorOutput() const;
    /// "image://actuators/geometry/<vehicle id>/<refresh flag>"
    QString                         imageSource() const;
    int                             vehicleId() const { return _vehicleId; }
    /// Full rebuilds run so far (coalesced: at most one per event-loop turn).
    int                             rebuildCount() const { return _rebuildCount; }
    /// On by default; off rebuilds at every parameter change (kept to measure the difference).
    void                            setCoalesceRebuilds(bool coalesce) { _coalesceRebuilds = coalesce; }

    Fact* getFact(const QString& paramName);
    void  subscribeFact(Fact* fact);
    // Affects motors only; other actuator types keep their render options.
    void  highlightActuators(bool highlight);

    Q_INVOKABLE void imageClicked(float x, float y);
    Q_INVOKABLE void selectActuatorOutput(int index);
    // Returns false if the metadata defines no "motor" type. Otherwise the result is that of the
    // assignment for the selected output.
    Q_INVOKABLE bool initMotorAssignment();
    Q_INVOKABLE void startMotorAssignment();
    Q_INVOKABLE void spinCurrentMotor();
    Q_INVOKABLE void abortMotorAssignment();

public slots:
    /// Schedules one rebuild for this event-loop turn.
    void parametersChanged();
    // Runs immediately on each call and is not coalesced, unlike parametersChanged().
    void updateGeometryImage();

signals:
    void actuatorOutputsChanged();
    void selectedActuatorOutputChanged();
    void imageRefreshFlagChanged();
    void hasUnsetRequiredFunctionsChanged();
    void motorAssignmentActiveChanged();
    void motorAssignmentMessageChanged();
    void actuatorActionsChanged();

private:
    void _rebuild();
    void updateActuatorActions();

    // Used only to test whether a fact is already connected; the facts are not owned.
    QSet<Fact*>                   _subscribedFacts;
    // Holds the metadata between load() or setMetadata() and a successful init(), which empties
    // it.
    QJsonDocument                 _jsonMetadata;
    bool                          _init = false;
    Condition                     _showUi;
    // Members are initialised in declaration order, and _motorAssignment receives this pointer in
    // its initialiser, so the list must stay declared above it.
    QmlObjectListModel*           _actuatorOutputs;
    QmlObjectListModel*           _actuatorActions;
    ActuatorTesting::ActuatorTest _actuatorTest;
    Mixer::Mixers                 _mixer;
    MotorAssignment               _motorAssignment;
    bool                          _hasUnsetRequiredFunctions = false;
    // Neither value has a meaning of its own; only the flip matters, as it changes the image URL.
    bool                          _imageRefreshFlag = false;
    int                           _selectedActuatorOutput = 0;
    // Declared after the members that need the vehicle, so their initialisers use the constructor
    // argument and not this field, which is not set at that point.
    Vehicle*                      _vehicle;
    // Kept as a copy so that the destructor can remove the image records without going through the
    // vehicle.
    const int                     _vehicleId;
    // True while a zero-delay timer is pending; further changes then join the rebuild already
    // queued.
    bool                          _rebuildScheduled = false;
    bool                          _coalesceRebuilds = true;
    int                           _rebuildCount = 0;
};

// Allows the pointer to be stored in a QVariant.
Q_DECLARE_METATYPE(Actuators*)
