/*
 * Builds the tree of actuator outputs: an output holds subgroups, a subgroup holds channels, and a
 * channel holds one instance per channel config, tied to a vehicle parameter where one is found.
 * The channel constructor does that lookup from a name template and an index. It reads the config
 * list only once, so a subgroup's configs have to be complete before its channels are built.
 * forEachOutputFunction later walks the finished tree to reach the facts that select output
 * functions.
 */
#include "ActuatorOutputs.h"

#include "ParameterManager.h"

using namespace ActuatorOutputs;

ActuatorOutputChannel::ActuatorOutputChannel(QObject* parent, const QString& label, int paramIndex,
                                             QmlObjectListModel& channelConfigs, ParameterManager* parameterManager,
                                             const FactCallback& factAddedCb)
    : QObject(parent)
    , _label(label)
    , _paramIndex(paramIndex)
    , _configInstances(new QmlObjectListModel(this))
{
    for (int i = 0; i < channelConfigs.count(); ++i) {
        auto* config = channelConfigs.value<ChannelConfig*>(i);
        // Summed in 64 bits so that index plus offset cannot overflow an int. With paramIndex 3
        // and offset -1, n is 2 and a template "X_${i}" becomes "X_2"; a name without the
        // placeholder stays as it is.
        const qint64 n = qint64(paramIndex) + config->indexOffset();
        QString param = config->parameter();
        param.replace(QStringLiteral("${i}"), QString::number(n));
        Fact* fact = nullptr;
        if (parameterManager && parameterManager->parameterExists(-1, param)) {
            fact = parameterManager->getParameter(-1, param);
            if (config->displayOption() == Parameter::DisplayOption::Bitset) {
                // Here n also picks the bit, so only 0 to 31 will do. Outside that range the
                // channel keeps its entry but gets no fact.
                if (n >= 0 && n <= 31) {
                    fact = new FactBitset(config, fact, int(n));
                } else {
                    qCWarning(ActuatorsConfigLog) << "Bit number out of range:" << n << "for" << param;
                    fact = nullptr;
                }
            } else if (config->displayOption() == Parameter::DisplayOption::BoolTrueIfPositive) {
                fact = new FactFloatAsBool(config, fact);
            }
            // The callback receives the wrapper, if one was made, rather than the parameter's own
            // fact.
            if (fact && factAddedCb) {
                factAddedCb(fact);
            }
        } else {
            qCDebug(ActuatorsConfigLog) << "ActuatorOutputChannel: Param does not exist:" << param;
        }
        // Added even with a null fact, so that instance i belongs to config i in each channel.
        // Readers have to check fact() for null.
        _configInstances->insert(_configInstances->count(), new ChannelConfigInstance(this, fact, config));
    }
}

ActuatorOutputSubgroup::ActuatorOutputSubgroup(QObject* parent, const QString& label)
    : QObject(parent)
    , _label(label)
    , _channels(new QmlObjectListModel(this))
    , _channelConfigs(new QmlObjectListModel(this))
    , _params(new QmlObjectListModel(this))
{
}

void ActuatorOutputSubgroup::addChannelConfig(ChannelConfig* channelConfig)
{
    _channelConfigs->insert(_channelConfigs->count(), channelConfig);
    emit channelConfigsChanged();
}

void ActuatorOutputSubgroup::addChannel(ActuatorOutputChannel* channel)
{
    _channels->insert(_channels->count(), channel);
    emit channelsChanged();
}

void ActuatorOutputSubgroup::addConfigParam(ConfigParameter* param)
{
    // The primary parameter stays out of the ordinary list. A second one replaces and deletes the
    // first.
    if (param->function() == ConfigParameter::Function::Primary) {
        delete _primaryParam;
        _primaryParam = param;
    } else {
        _params->insert(_params->count(), param);
    }
}

ActuatorOutput::ActuatorOutput(QObject* parent, const QString& label, const Condition& groupVisibilityCondition)
    : QObject(parent)
    , _label(label)
    , _groupVisibilityCondition(groupVisibilityCondition)
    , _subgroups(new QmlObjectListModel(this))
    , _params(new QmlObjectListModel(this))
{
    // A condition without a fact has no value that could change, so there is nothing to watch.
    if (_groupVisibilityCondition.fact()) {
        connect(_groupVisibilityCondition.fact(), &Fact::rawValueChanged, this, &ActuatorOutput::groupsVisibleChanged);
    }
}

void ActuatorOutput::addSubgroup(ActuatorOutputSubgroup* subgroup)
{
    _subgroups->insert(_subgroups->count(), subgroup);
    emit subgroupsChanged();
}

void ActuatorOutput::addConfigParam(ConfigParameter* param)
{
    // Only Enable is special at this level; a Primary parameter passed here joins the ordinary
    // list.
    if (param->function() == ConfigParameter::Function::Enable) {
        delete _enableParam;
        _enableParam = param;
    } else {
        _params->insert(_params->count(), param);
    }
}

void ActuatorOutput::forEachOutputFunction(const OutputFunctionCallback& callback) const
{
    for (int s = 0; s < _subgroups->count(); ++s) {
        auto* subgroup = _subgroups->value<ActuatorOutputSubgroup*>(s);
        for (int c = 0; c < subgroup->channels()->count(); ++c) {
            auto* channel = subgroup->channels()->value<ActuatorOutputChannel*>(c);
            for (int i = 0; i < channel->configInstances()->count(); ++i) {
                auto* instance = channel->configInstances()->value<ChannelConfigInstance*>(i);
                // Instances without a fact are skipped, so the callback may use its fact pointer
                // unchecked.
                if (instance->channelConfig()->function() == ChannelConfig::Function::OutputFunction
                    && instance->fact()) {
                    callback(subgroup, instance, instance->fact());
                }
            }
        }
    }
}

void ActuatorOutput::clearNotes()
{
    _notes.clear();
    emit notesChanged();
}

void ActuatorOutput::addNote(const QString& note)
{
    _notes.append(note);
    emit notesChanged();
}
