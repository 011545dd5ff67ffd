/*
 * Declares the model of the actuator outputs as QObjects whose properties QML can read. Settings
 * are described once per subgroup by channel configs, and each channel pairs those shared
 * descriptions with its own facts. Labels, functions and conditions are fixed at construction,
 * while the lists grow through the add methods. Those methods emit a signal where the matching
 * property has one; properties marked CONSTANT should be filled before QML reads them.
 */
#pragma once

#include "ActuatorsCommon.h"
#include "QmlObjectListModel.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <functional>

namespace ActuatorActions {

// A plain value rather than a QObject, so it can be copied into a subgroup's action list.
struct Config
{
    // Numbering starts at 1, so a zero matches none of the actions.
    enum class Type {
        beep = 1,
        threeDModeOn = 2,
        threeDModeOff = 3,
        setSpinDirection1 = 4,
        setSpinDirection2 = 5,
    };
    Type          type = Type::beep;
    Condition     condition;
    // A set, so naming a type twice has no effect.
    QSet<QString> actuatorTypes;
};

} // namespace ActuatorActions

namespace ActuatorOutputs {

// A parameter that belongs to a whole subgroup or output instead of a single channel. Its function
// decides where addConfigParam stores it.
class ConfigParameter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(Fact*   fact  READ fact  CONSTANT)
public:
    // Enable has its own slot only in ActuatorOutput, and Primary only in ActuatorOutputSubgroup.
    // In the other container each is treated like Unspecified.
    enum class Function { Unspecified = 0, Enable = 1, Primary = 2 };

    ConfigParameter(QObject* parent, Fact* fact, const QString& label, Function function)
        : QObject(parent), _fact(fact), _label(label), _function(function) {}

    const QString& label() const { return _label; }
    Fact*          fact() const  { return _fact; }
    Function       function() const { return _function; }

private:
    Fact*          _fact;
    const QString  _label;
    const Function _function;
};

// Describes one setting for all channels of a subgroup. It holds no fact, because the parameter
// differs from channel to channel; ActuatorOutputChannel resolves it and keeps the result in a
// ChannelConfigInstance.
class ChannelConfig : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString label    READ label    CONSTANT)
    Q_PROPERTY(bool    visible  READ visible  NOTIFY visibleChanged)
    Q_PROPERTY(bool    advanced READ advanced CONSTANT)
public:
    // OutputFunction marks the setting that ActuatorOutput::forEachOutputFunction looks for.
    enum class Function { Unspecified = 0, OutputFunction = 1, Disarmed = 2, Minimum = 3, Maximum = 4, Failsafe = 5 };

    ChannelConfig(QObject* parent, const Parameter& param, Function function, const Condition& visibilityCondition)
        : QObject(parent), _param(param), _function(function), _visibilityCondition(visibilityCondition) {}

    const QString&           label() const         { return _param.label; }
    // Evaluated on each read, so no stored flag can go stale.
    bool                     visible() const       { return _visibilityCondition.evaluate(); }
    bool                     advanced() const      { return _param.advanced; }
    // May be a template containing "${i}", so it is not necessarily a name that can be looked up
    // directly.
    const QString&           parameter() const     { return _param.name; }
    // Added to the channel's paramIndex. An offset of 1 lets channel index 0 use the parameter
    // numbered 1.
    int                      indexOffset() const   { return _param.indexOffset; }
    Parameter::DisplayOption displayOption() const { return _param.displayOption; }
    Function                 function() const      { return _function; }

signals:
    void visibleChanged();

private:
    const Parameter _param;
    const Function  _function;
    const Condition _visibilityCondition;
};

// Joins a channel's own fact to the config it shares with the subgroup's other channels.
class ChannelConfigInstance : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Fact*          fact   READ fact          CONSTANT)
    Q_PROPERTY(ChannelConfig* config READ channelConfig CONSTANT)
public:
    ChannelConfigInstance(QObject* parent, Fact* fact, ChannelConfig* config)
        : QObject(parent), _fact(fact), _config(config) {}

    // Null if the parameter does not exist or its bit number is out of range. It can also be a
    // wrapper that shows the parameter as a bit or a bool.
    Fact*          fact() const          { return _fact; }
    ChannelConfig* channelConfig() const { return _config; }

private:
    Fact*          _fact;
    ChannelConfig* _config;
};

class ActuatorOutputChannel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString             label           READ label           CONSTANT)
    Q_PROPERTY(QmlObjectListModel* configInstances READ configInstances NOTIFY configInstancesChanged)
public:
    using FactCallback = std::function<void(Fact*)>;

    // channelConfigs is read during construction only, so configs added later get no instance
    // here. A null parameterManager leaves all facts null, and an empty factAddedCb is allowed.
    ActuatorOutputChannel(QObject* parent, const QString& label, int paramIndex, QmlObjectListModel& channelConfigs,
                          ParameterManager* parameterManager, const FactCallback& factAddedCb);

    const QString&      label() const        { return _label; }
    // The channel's number before a config's indexOffset is added.
    int                 paramIndex() const   { return _paramIndex; }
    QmlObjectListModel* configInstances()    { return _configInstances; }

signals:
    void configInstancesChanged();

private:
    const QString       _label;
    const int           _paramIndex;
    QmlObjectListModel* _configInstances;
};

// Holds the channels together with the configs they are built from. Add the configs first, then
// build the channels from channelConfigs().
class ActuatorOutputSubgroup : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString             label          READ label          CONSTANT)
    Q_PROPERTY(QmlObjectListModel* channels       READ channels       NOTIFY channelsChanged)
    Q_PROPERTY(QmlObjectListModel* channelConfigs READ channelConfigs NOTIFY channelConfigsChanged)
    Q_PROPERTY(ConfigParameter*    primaryParam   READ primaryParam   CONSTANT)
    Q_PROPERTY(QmlObjectListModel* configParams   READ configParams   CONSTANT)
public:
    ActuatorOutputSubgroup(QObject* parent, const QString& label);

    const QString&      label() const          { return _label; }
    QmlObjectListModel* channels()             { return _channels; }
    QmlObjectListModel* channelConfigs()       { return _channelConfigs; }
    // Null unless a parameter with function Primary has been added.
    ConfigParameter*    primaryParam() const   { return _primaryParam; }
    QmlObjectListModel* configParams()         { return _params; }
    const QList<ActuatorActions::Config>& actions() const { return _actions; }

    void addChannelConfig(ChannelConfig* channelConfig);
    void addChannel(ActuatorOutputChannel* channel);
    // A Primary parameter may be deleted here when a later one replaces it, so it must be
    // allocated with new and not be deleted while it is in use here.
    void addConfigParam(ConfigParameter* param);
    // Emits nothing, since the actions are not exposed as a property.
    void addAction(const ActuatorActions::Config& action) { _actions.append(action); }

signals:
    void channelsChanged();
    void channelConfigsChanged();

private:
    const QString                  _label;
    QmlObjectListModel*            _channels;
    QmlObjectListModel*            _channelConfigs;
    ConfigParameter*               _primaryParam = nullptr;
    QmlObjectListModel*            _params;
    QList<ActuatorActions::Config> _actions;
};

// The top of the tree. One visibility condition covers all its subgroups, and the notes are texts
// attached to the output as a whole.
class ActuatorOutput : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString             label         READ label         CONSTANT)
    Q_PROPERTY(bool                groupsVisible READ groupsVisible NOTIFY groupsVisibleChanged)
    Q_PROPERTY(QmlObjectListModel* subgroups     READ subgroups     NOTIFY subgroupsChanged)
    Q_PROPERTY(ConfigParameter*    enableParam   READ enableParam   CONSTANT)
    Q_PROPERTY(QmlObjectListModel* configParams  READ configParams  CONSTANT)
    Q_PROPERTY(QStringList         notes         READ notes         NOTIFY notesChanged)
public:
    using OutputFunctionCallback = std::function<void(ActuatorOutputSubgroup*, ChannelConfigInstance*, Fact*)>;

    ActuatorOutput(QObject* parent, const QString& label, const Condition& groupVisibilityCondition);

    const QString&      label() const         { return _label; }
    // Read from the condition each time; the constructor links the condition's fact to
    // groupsVisibleChanged so that bindings read it again.
    bool                groupsVisible() const { return _groupVisibilityCondition.evaluate(); }
    QmlObjectListModel* subgroups()           { return _subgroups; }
    // Null for an output to which no Enable parameter was added.
    ConfigParameter*    enableParam() const   { return _enableParam; }
    QmlObjectListModel* configParams()        { return _params; }
    const QStringList&  notes() const         { return _notes; }

    void addSubgroup(ActuatorOutputSubgroup* subgroup);
    void addConfigParam(ConfigParameter* param);
    // Visits subgroups, channels and instances in list order and runs the callback before
    // returning. The callback must not change those lists during the walk.
    void forEachOutputFunction(const OutputFunctionCallback& callback) const;
    void clearNotes();
    // Notes add up, duplicates included, until clearNotes is called.
    void addNote(const QString& note);

signals:
    void groupsVisibleChanged();
    void subgroupsChanged();
    void notesChanged();

private:
    const QString       _label;
    const Condition     _groupVisibilityCondition;
    QmlObjectListModel* _subgroups;
    ConfigParameter*    _enableParam = nullptr;
    QmlObjectListModel* _params;
    QStringList         _notes;
};

} // namespace ActuatorOutputs
