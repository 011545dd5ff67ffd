#pragma once

#include "ActuatorGeometry.h"
#include "ActuatorsCommon.h"
#include "QmlObjectListModel.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <functional>

class ParameterManager;

namespace Mixer {

enum class Function {
    Unspecified = 0,
    PositionX = 1,
    PositionY = 2,
    PositionZ = 3,
    SpinDirection = 4,
    AxisX = 5,
    AxisY = 6,
    AxisZ = 7,
    Type = 8,
};

struct ActuatorType
{
    int functionMin = 0;
    int functionMax = 0;
    struct Values {
        float min = 0.f;
        float max = 0.f;
        float defaultVal = 0.f;
        bool  reversible = false;
    } values;
    QList<Parameter> perItemParameters;
    int labelIndexOffset = 0;
};
using ActuatorTypes = QMap<QString, ActuatorType>;

struct ActuatorFunction
{
    QString   label;
    Condition noteCondition;
    QString   note;
    bool      excludeFromActuatorTesting = false;
    QString   actuatorType;
};
using ActuatorFunctions = QMap<int, ActuatorFunction>;

struct MixerParameter
{
    Parameter    param;
    Function     function = Function::Unspecified;
    QString      identifier;
    QList<float> values;
};

struct ActuatorGroup
{
    QString               groupLabel;
    QString               count;
    int                   fixedCount = 0;
    QString               actuatorType;
    bool                  required = false;
    QList<Parameter>      parameters;
    QList<MixerParameter> perItemParameters;
    QStringList           itemLabelPrefix;
};

struct MixerOption
{
    QString              option;
    QString              type;
    QList<ActuatorGroup> actuators;
};

struct RuleItem
{
    bool  hasMin = false;
    bool  hasMax = false;
    bool  hasDefault = false;
    float min = 0.f;
    float max = 0.f;
    float defaultVal = 0.f;
    bool  hidden = false;
    bool  disabled = false;
};

struct Rule
{
    QString                     selectIdentifier;
    QStringList                 applyIdentifiers;
    QMap<int, QList<RuleItem>>  items;
};

/// Upper bound of rows for a group whose actuator type is unknown.
constexpr int kMaxItemsWithoutType = 64;

class ChannelConfig : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString label    READ label    CONSTANT)
    Q_PROPERTY(bool    visible  READ visible  CONSTANT)
    Q_PROPERTY(bool    advanced READ advanced CONSTANT)
public:
    ChannelConfig(QObject* parent, const MixerParameter& param, bool isActuatorTypeConfig)
        : QObject(parent), _param(param), _isActuatorTypeConfig(isActuatorTypeConfig) {}

    QString label() const       { return _param.param.label; }
    bool    visible() const     { return true; }
    bool    advanced() const    { return _param.param.advanced; }

    const QString&           parameter() const           { return _param.param.name; }
    int                      indexOffset() const         { return _param.param.indexOffset; }
    Parameter::DisplayOption displayOption() const       { return _param.param.displayOption; }
    Function                 function() const            { return _param.function; }
    const QString&           identifier() const          { return _param.identifier; }
    const QList<float>&      fixedValues() const         { return _param.values; }
    bool                     isActuatorTypeConfig() const { return _isActuatorTypeConfig; }

private:
    const MixerParameter _param;
    const bool           _isActuatorTypeConfig;
};

class ChannelConfigInstance : public QObject
{
    Q_OBJECT
    Q_PROPERTY(ChannelConfig* config  READ channelConfig CONSTANT)
    Q_PROPERTY(Fact*          fact    READ fact          CONSTANT)
    Q_PROPERTY(bool           visible READ visible       NOTIFY visibleChanged)
    Q_PROPERTY(bool           enabled READ enabled       NOTIFY enabledChanged)
public:
    ChannelConfigInstance(QObject* parent, Fact* fact, ChannelConfig& config, int ruleApplyIdentifierIdx)
        : QObject(parent), _config(config), _fact(fact), _ruleApplyIdentifierIdx(ruleApplyIdentifierIdx) {}

    ChannelConfig* channelConfig() const { return &_config; }
    Fact*          fact() const          { return _fact; }
    bool           visible() const       { return _visible; }
    bool           enabled() const       { return _enabled; }
    int            ruleApplyIdentifierIdx() const { return _ruleApplyIdentifierIdx; }

    void setVisibleRule(bool visible)    { _visible = visible; emit visibleChanged(); }
    void setEnabledRule(bool enabled)    { _enabled = enabled; emit enabledChanged(); }

signals:
    void visibleChanged();
    void enabledChanged();

private:
    ChannelConfig& _config;
    Fact*          _fact;
    const int      _ruleApplyIdentifierIdx;
    bool           _visible = true;
    bool           _enabled = true;
};

class MixerChannel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString             label           READ label           CONSTANT)
    Q_PROPERTY(QmlObjectListModel* configInstances READ configInstances NOTIFY configInstancesChanged)
public:
    using FactCallback = std::function<void(Function function, Fact* fact)>;

    MixerChannel(QObject* parent, const QString& label, int actuatorFunction, int paramIndex, int actuatorTypeIndex,
                 QmlObjectListModel& channelConfigs, ParameterManager* parameterManager, const Rule* rule,
                 const FactCallback& factAddedCb);

    QString             label() const            { return _label; }
    QmlObjectListModel* configInstances()        { return _configInstances; }
    int                 actuatorFunction() const { return _actuatorFunction; }

    bool getGeometry(const ActuatorTypes& actuatorTypes, const ActuatorGroup& group, ActuatorGeometry& geometry) const;

    /// A channel on its way out (deferred deletion) no longer reacts to its facts.
    void retire() { _retired = true; }

public slots:
    void applyRule(bool noConstraints = false);

signals:
    void configInstancesChanged();

private:
    const QString       _label;
    const int           _actuatorFunction;
    const int           _paramIndex;
    const int           _actuatorTypeIndex;
    const bool          _hasRule;
    const Rule          _rule;
    bool                _retired = false;
    QmlObjectListModel* _configInstances;
    int                 _ruleSelectIdentifierIdx = -1;
    int                 _currentSelectIdentifierValue = 0;
    bool                _applyRuleInProgress = false;
};

class ConfigParameter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString label    READ label    CONSTANT)
    Q_PROPERTY(Fact*   fact     READ fact     CONSTANT)
    Q_PROPERTY(bool    advanced READ advanced CONSTANT)
public:
    ConfigParameter(QObject* parent, Fact* fact, const QString& label, bool advanced)
        : QObject(parent), _fact(fact), _label(label), _advanced(advanced) {}

    QString label() const   { return _label; }
    Fact*   fact() const    { return _fact; }
    bool    advanced() const { return _advanced; }

private:
    Fact*         _fact;
    const QString _label;
    const bool    _advanced;
};

class MixerConfigGroup : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString             label          READ label          CONSTANT)
    Q_PROPERTY(QmlObjectListModel* channels       READ channels       NOTIFY channelsChanged)
    Q_PROPERTY(QmlObjectListModel* channelConfigs READ channelConfigs NOTIFY channelConfigsChanged)
    Q_PROPERTY(ConfigParameter*    countParam     READ countParam     CONSTANT)
    Q_PROPERTY(QmlObjectListModel* configParams   READ configParams   CONSTANT)
public:
    MixerConfigGroup(QObject* parent, const ActuatorGroup& group);

    QString             label() const           { return _group.groupLabel; }
    QmlObjectListModel* channels()              { return _channels; }
    QmlObjectListModel* channelConfigs()        { return _channelConfigs; }
    ConfigParameter*    countParam() const      { return _countParam; }
    QmlObjectListModel* configParams()          { return _params; }
    const ActuatorGroup& group() const          { return _group; }

    void addChannelConfig(ChannelConfig* channelConfig);
    void addChannel(MixerChannel* channel);
    void addConfigParam(ConfigParameter* param) { _params->insert(_params->count(), param); }
    void setCountParam(ConfigParameter* param)  { _countParam = param; }

signals:
    void channelsChanged();
    void channelConfigsChanged();

private:
    const ActuatorGroup _group;
    QmlObjectListModel* _channels;
    QmlObjectListModel* _channelConfigs;
    QmlObjectListModel* _params;
    ConfigParameter*    _countParam = nullptr;
};

class Mixers : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QmlObjectListModel* groups READ groups NOTIFY groupsChanged)
public:
    explicit Mixers(ParameterManager* parameterManager, QObject* parent = nullptr);

    void reset(const ActuatorTypes& actuatorTypes, const QList<MixerOption>& mixerOptions,
               const ActuatorFunctions& functions, const QList<Rule>& rules);

    QmlObjectListModel* groups() { return _groups; }

    QString  getSpecificLabelForFunction(int function) const;
    QSet<int> requiredFunctions() const;
    Fact*    getFact(const QString& name);
    void     subscribeFact(Fact* fact, bool geometry = false);

    int                      selectedMixerOption() const { return _selectedMixer; }
    const MixerOption*       selectedOption() const;
    const ActuatorTypes&     actuatorTypes() const   { return _actuatorTypes; }
    const ActuatorFunctions& functions() const       { return _functions; }

public slots:
    void update();

signals:
    void groupsChanged();
    void paramChanged();
    void geometryParamChanged();

private:
    void _clearGroups();
    void _unsubscribeFacts();

    ActuatorTypes       _actuatorTypes;
    QList<MixerOption>  _mixerOptions;
    ActuatorFunctions   _functions;
    QList<Rule>         _rules;
    QList<Condition>    _mixerConditions;
    int                 _selectedMixer = -1;
    QmlObjectListModel* _groups;
    QMap<int, QString>  _functionsSpecificLabel;
    ParameterManager*   _parameterManager;
    QSet<Fact*>         _subscribedFacts;
    QSet<Fact*>         _subscribedFactsGeometry;
};

} // namespace Mixer
