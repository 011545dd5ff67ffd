/*
 * Turns the parsed mixer tables into groups of channels whose fields are bound to vehicle
 * parameters. Mixers::reset() stores the tables and calls update(), which picks the first option
 * whose condition holds, works out the item counts and creates configs and then channels. A
 * channel resolves parameter names to facts and reports them back, so that later changes reach
 * paramChanged or geometryParamChanged. Inside a channel, applyRule() lets one selecting field
 * limit, default, hide or disable others. Since update() discards the groups and builds new ones,
 * pointers to them or their channels must not be kept across it.
 */
#include "Mixer.h"

#include "FactMetaData.h"
#include "ParameterManager.h"

#include <algorithm>

using namespace Mixer;

// Creates one instance for each entry of channelConfigs, in the same order, even when no fact is
// found. The position i therefore serves as an index into _configInstances, which
// _ruleSelectIdentifierIdx relies on. The configs must be complete before a channel is
// constructed, as later ones are not picked up.
MixerChannel::MixerChannel(QObject* parent, const QString& label, int actuatorFunction, int paramIndex,
                           int actuatorTypeIndex, QmlObjectListModel& channelConfigs, ParameterManager* parameterManager,
                           const Rule* rule, const FactCallback& factAddedCb)
    : QObject(parent)
    , _label(label)
    , _actuatorFunction(actuatorFunction)
    , _paramIndex(paramIndex)
    , _actuatorTypeIndex(actuatorTypeIndex)
    , _hasRule(rule != nullptr)
    , _rule(rule ? *rule : Rule())
    , _configInstances(new QmlObjectListModel(this))
{
    for (int i = 0; i < channelConfigs.count(); ++i) {
        auto* channelConfig = channelConfigs.value<ChannelConfig*>(i);
        // Parameters of the actuator type count across groups, those of the group count within it.
        // For the first item of a second group after four motors, a type parameter "P${i}" with
        // offset 0 becomes "P4", a group parameter "P0".
        const int n = channelConfig->indexOffset()
            + (channelConfig->isActuatorTypeConfig() ? _actuatorTypeIndex : _paramIndex);
        QString param = channelConfig->parameter();
        param.replace(QStringLiteral("${i}"), QString::number(n));

        Fact* fact = nullptr;
        // A nameless group parameter has its value in the document. A single value applies to all
        // items, a longer list is indexed by item, and an item past its end gets 0. The read-only
        // fact lets such a value pass through the same instance and geometry code as a real
        // parameter.
        if (param.isEmpty() && !channelConfig->isActuatorTypeConfig()) {
            const QList<float>& values = channelConfig->fixedValues();
            float value = 0.f;
            if (values.size() == 1) {
                value = values[0];
            } else if (_paramIndex < values.size()) {
                value = values[_paramIndex];
            }
            auto* metaData = new FactMetaData(FactMetaData::valueTypeFloat, QString(), this);
            metaData->setReadOnly(true);
            metaData->setDecimalPlaces(4);
            fact = new Fact(QString(), metaData, this);
            fact->setRawValue(value);
        } else if (parameterManager && parameterManager->parameterExists(-1, param)) {
            fact = parameterManager->getParameter(-1, param);
            // A bitset parameter holds one bit for each item, so n picks the bit rather than a
            // name: item 3 with offset 0 uses bit 3. The fact is replaced by a wrapper, and an
            // index outside the bitset leaves the field without a fact.
            if (channelConfig->displayOption() == Parameter::DisplayOption::Bitset) {
                if (FactBitset::validBitIndex(n)) {
                    fact = new FactBitset(channelConfig, fact, n);
                } else {
                    qCWarning(ActuatorsConfigLog) << "Bit number out of range:" << n << "for" << param;
                    fact = nullptr;
                }
            } else if (channelConfig->displayOption() == Parameter::DisplayOption::BoolTrueIfPositive) {
                fact = new FactFloatAsBool(channelConfig, fact);
            }
            // Reports the wrapper rather than the underlying parameter, because the wrapper is the
            // fact that the field shows. Fixed values never come through here and so are not
            // subscribed.
            if (fact && factAddedCb) {
                factAddedCb(channelConfig->function(), fact);
            }
        } else {
            qCDebug(ActuatorsConfigLog) << "ActuatorOutputChannel: Param does not exist:" << param;
        }

        int applyIdentifierIdx = -1;
        if (_hasRule) {
            if (channelConfig->identifier() == _rule.selectIdentifier) {
                _ruleSelectIdentifierIdx = i;
                if (fact) {
                    // Recording the present selection keeps the first applyRule() from treating it
                    // as a change, which would bring in the defaults.
                    _currentSelectIdentifierValue = fact->rawValue().toInt();
                }
            } else {
                for (int j = 0; j < _rule.applyIdentifiers.size(); ++j) {
                    if (_rule.applyIdentifiers[j] == channelConfig->identifier()) {
                        applyIdentifierIdx = j;
                    }
                }
            }
            if (fact) {
                // A change of any field in the channel runs the rule again, so an edited value is
                // brought back into its limits at once, not only when the selection changes.
                connect(fact, &Fact::rawValueChanged, this, [this]() { applyRule(false); });
            }
        }
        _configInstances->insert(_configInstances->count(), new ChannelConfigInstance(this, fact, *channelConfig, applyIdentifierIdx));
    }
    // With noConstraints set, construction only sets visibility and enabled state. Opening the
    // page thus writes no parameter, even if a stored value lies outside the limits.
    applyRule(true);
}

// Applies the rule entry for the current selection to the fields matched by identifier. Nothing
// happens without a rule, a selecting field or an Int32 fact behind it. noConstraints suppresses
// the writes but not the visibility and enabled state.
void MixerChannel::applyRule(bool noConstraints)
{
    if (_retired || !_hasRule || _ruleSelectIdentifierIdx == -1 || _applyRuleInProgress) {
        return;
    }
    // setRawValue() below emits rawValueChanged, which is connected back to this method. The flag
    // stops that nested call; without it the pass would restart in the middle, before
    // _currentSelectIdentifierValue is updated.
    _applyRuleInProgress = true;
    auto* selectInstance = _configInstances->value<ChannelConfigInstance*>(_ruleSelectIdentifierIdx);
    Fact* selectFact = selectInstance->fact();
    if (selectFact && selectFact->type() == FactMetaData::valueTypeInt32) {
        const int value = selectFact->rawValue().toInt();
        auto itemsIter = _rule.items.find(value);
        if (itemsIter != _rule.items.end()) {
            const QList<RuleItem>& items = itemsIter.value();
            for (int i = 0; i < _configInstances->count(); ++i) {
                auto* instance = _configInstances->value<ChannelConfigInstance*>(i);
                const int applyIdx = instance->ruleApplyIdentifierIdx();
                if (!instance->fact() || applyIdx < 0 || applyIdx >= items.size()) {
                    continue;
                }
                const RuleItem& item = items[applyIdx];
                // Limits come first, then a default on a changed selection overrides them. With
                // min 0.1 and default 0.5, a value of 0.05 becomes 0.1 while the selection stays
                // the same, and 0.5 when it has just changed.
                double v = instance->fact()->rawValue().toDouble();
                bool changed = false;
                if (item.hasMin && v < item.min) {
                    v = item.min;
                    changed = true;
                }
                if (item.hasMax && v > item.max) {
                    v = item.max;
                    changed = true;
                }
                if (value != _currentSelectIdentifierValue && item.hasDefault) {
                    v = item.defaultVal;
                    changed = true;
                }
                if (changed && !noConstraints) {
                    instance->fact()->setRawValue(v);
                }
                instance->setVisibleRule(!item.hidden);
                instance->setEnabledRule(!item.disabled);
            }
        } else {
            // A select value without an entry lifts what an earlier selection imposed; otherwise
            // fields hidden or disabled by it would stay so.
            for (int i = 0; i < _configInstances->count(); ++i) {
                auto* instance = _configInstances->value<ChannelConfigInstance*>(i);
                instance->setVisibleRule(true);
                instance->setEnabledRule(true);
            }
        }
        // Stored after the loop, because the items compare against the previous selection to
        // decide on defaults.
        _currentSelectIdentifierValue = value;
    }
    _applyRuleInProgress = false;
}

// Fills the geometry from the fields that have a fact and returns true when three position values
// were found. Fields without a fact leave the caller's values untouched. An unknown actuator type
// returns false with only geometry.type set.
bool MixerChannel::getGeometry(const ActuatorTypes& actuatorTypes, const ActuatorGroup& group,
                               ActuatorGeometry& geometry) const
{
    if (group.actuatorType == QLatin1String("motor")) {
        geometry.type = ActuatorGeometry::Type::Motor;
    } else if (group.actuatorType == QLatin1String("servo")) {
        geometry.type = ActuatorGeometry::Type::Servo;
    } else {
        geometry.type = ActuatorGeometry::Type::Other;
    }
    auto typeIter = actuatorTypes.find(group.actuatorType);
    if (typeIter == actuatorTypes.end()) {
        return false;
    }
    geometry.index = _actuatorTypeIndex;
    geometry.labelIndexOffset = typeIter->labelIndexOffset;
    int numPositionAxis = 0;
    for (int i = 0; i < _configInstances->count(); ++i) {
        auto* instance = _configInstances->value<ChannelConfigInstance*>(i);
        Fact* fact = instance->fact();
        if (!fact) {
            continue;
        }
        switch (instance->channelConfig()->function()) {
        case Function::PositionX:
            geometry.position.x = fact->rawValue().toFloat();
            ++numPositionAxis;
            break;
        case Function::PositionY:
            geometry.position.y = fact->rawValue().toFloat();
            ++numPositionAxis;
            break;
        case Function::PositionZ:
            geometry.position.z = fact->rawValue().toFloat();
            ++numPositionAxis;
            break;
        case Function::SpinDirection:
            // A nonzero spin value means counterclockwise, 0 means clockwise.
            geometry.spinDirection = fact->rawValue().toBool() ? ActuatorGeometry::SpinDirection::CounterClockWise
                                                               : ActuatorGeometry::SpinDirection::ClockWise;
            break;
        default:
            break;
        }
    }
    return numPositionAxis == 3;
}

MixerConfigGroup::MixerConfigGroup(QObject* parent, const ActuatorGroup& group)
    : QObject(parent)
    , _group(group)
    , _channels(new QmlObjectListModel(this))
    , _channelConfigs(new QmlObjectListModel(this))
    , _params(new QmlObjectListModel(this))
{
}

void MixerConfigGroup::addChannelConfig(ChannelConfig* channelConfig)
{
    _channelConfigs->insert(_channelConfigs->count(), channelConfig);
    emit channelConfigsChanged();
}

void MixerConfigGroup::addChannel(MixerChannel* channel)
{
    _channels->insert(_channels->count(), channel);
    emit channelsChanged();
}

Mixers::Mixers(ParameterManager* parameterManager, QObject* parent)
    : QObject(parent)
    , _groups(new QmlObjectListModel(this))
    , _parameterManager(parameterManager)
{
}

// Deletion is deferred, so the old channels still exist, with their fact connections, until the
// event loop runs. They are retired first because applyRule() returns at once for a retired
// channel; a parameter change in that interval must not make a discarded channel write values.
void Mixers::_clearGroups()
{
    for (int i = 0; i < _groups->count(); ++i) {
        auto* group = _groups->value<MixerConfigGroup*>(i);
        for (int c = 0; c < group->channels()->count(); ++c) {
            group->channels()->value<MixerChannel*>(c)->retire();
        }
        group->deleteLater();
    }
    _groups->clear();
}

// Replaces the tables and rebuilds. The groups go first, as they were made from the old tables.
// _mixerConditions is filled in step with _mixerOptions, so one index serves both lists; update()
// depends on this.
void Mixers::reset(const ActuatorTypes& actuatorTypes, const QList<MixerOption>& mixerOptions,
                   const ActuatorFunctions& functions, const QList<Rule>& rules)
{
    _clearGroups();
    _actuatorTypes = actuatorTypes;
    _mixerOptions = mixerOptions;
    _functions = functions;
    _rules = rules;
    _functionsSpecificLabel.clear();
    _mixerConditions.clear();
    for (const MixerOption& option : _mixerOptions) {
        _mixerConditions.append(Condition(option.option, _parameterManager));
    }
    update();
}

void Mixers::_unsubscribeFacts()
{
    for (Fact* fact : qAsConst(_subscribedFacts)) {
        disconnect(fact, &Fact::rawValueChanged, this, &Mixers::paramChanged);
    }
    for (Fact* fact : qAsConst(_subscribedFactsGeometry)) {
        disconnect(fact, &Fact::rawValueChanged, this, &Mixers::geometryParamChanged);
    }
    _subscribedFacts.clear();
    _subscribedFactsGeometry.clear();
}

// The pointer refers into _mixerOptions and becomes stale with the next reset(). It is null when
// no condition held.
const MixerOption* Mixers::selectedOption() const
{
    if (_selectedMixer < 0 || _selectedMixer >= _mixerOptions.size()) {
        return nullptr;
    }
    return &_mixerOptions[_selectedMixer];
}

// Rebuilds everything that depends on the selected option. Facts are disconnected after the groups
// are cleared, which works because deleteLater() has not yet destroyed any wrapper facts held in
// the subscription sets. The subscriptions are then collected anew while building.
void Mixers::update()
{
    _clearGroups();
    _functionsSpecificLabel.clear();
    _unsubscribeFacts();

    _selectedMixer = -1;
    for (int i = 0; i < _mixerConditions.size(); ++i) {
        // The first condition that holds wins, so the order of the options in the document is
        // their priority.
        if (_selectedMixer == -1 && _mixerConditions[i].evaluate()) {
            _selectedMixer = i;
        }
        // Every option's condition is watched, so that an option becoming true is noticed at once.
        subscribeFact(_mixerConditions[i].fact());
    }

    if (_selectedMixer != -1) {
        qCDebug(ActuatorsConfigLog) << "selected mixer index:" << _selectedMixer;
        // The running index for each type continues over the groups: if one group takes four
        // motors starting at function 101, the next motor group starts at index 4 and function
        // 105.
        QMap<QString, int> actuatorTypeIndexes;
        const MixerOption& option = _mixerOptions[_selectedMixer];
        for (const ActuatorGroup& actuatorGroup : option.actuators) {
            int count = actuatorGroup.fixedCount;
            if (!actuatorGroup.count.isEmpty()) {
                Fact* countFact = getFact(actuatorGroup.count);
                // If the count parameter does not exist, fixedCount remains, which the document
                // parser sets to 0 for this form.
                if (countFact) {
                    count = countFact->rawValue().toInt();
                }
            }
            int actuatorTypeIndex = actuatorTypeIndexes.value(actuatorGroup.actuatorType, 0);
            auto typeIter = _actuatorTypes.find(actuatorGroup.actuatorType);
            const bool hasType = typeIter != _actuatorTypes.end();
            // A count from a parameter is bounded by the functions the type has left.
            const qint64 maxCount = hasType
                ? qMax<qint64>(0, qint64(typeIter->functionMax) - typeIter->functionMin + 1 - actuatorTypeIndex)
                : kMaxItemsWithoutType;
            // A negative count becomes 0, and 1024 caps the number of channels whatever the range
            // allows.
            count = int(qBound<qint64>(0, count, qMin<qint64>(maxCount, 1024)));

            auto* group = new MixerConfigGroup(this, actuatorGroup);
            if (hasType) {
                for (const Parameter& perItemParam : typeIter->perItemParameters) {
                    MixerParameter param;
                    param.param = perItemParam;
                    group->addChannelConfig(new ChannelConfig(group, param, true));
                }
            }
            // The pointer refers into _rules. If several rules or parameters match, the last one
            // found is used, so a channel has at most one rule.
            const Rule* selectedRule = nullptr;
            for (const MixerParameter& perItemParam : actuatorGroup.perItemParameters) {
                group->addChannelConfig(new ChannelConfig(group, perItemParam, false));
                if (!perItemParam.identifier.isEmpty()) {
                    for (const Rule& rule : _rules) {
                        if (rule.selectIdentifier == perItemParam.identifier) {
                            selectedRule = &rule;
                        }
                    }
                }
            }
            if (!actuatorGroup.count.isEmpty()) {
                group->setCountParam(new ConfigParameter(group, getFact(actuatorGroup.count), QString(), false));
            }
            for (int actuatorIdx = 0; actuatorIdx < count; ++actuatorIdx) {
                QString label;
                int actuatorFunction = 0;
                // Without a known type the function stays 0 and the label empty;
                // requiredFunctions() leaves such channels out.
                if (hasType) {
                    actuatorFunction = typeIter->functionMin + actuatorTypeIndex;
                    label = _functions.value(actuatorFunction).label;
                    if (label.isEmpty()) {
                        qCWarning(ActuatorsConfigLog) << "No label for output function" << actuatorFunction;
                    }
                    QString itemLabelPrefix;
                    // A sole prefix "Front ${i}" turns "Motor 1" into "Front 1 (Motor 1)" for the
                    // first item. The combined label is also stored by function for
                    // getSpecificLabelForFunction().
                    if (actuatorGroup.itemLabelPrefix.size() == 1) {
                        itemLabelPrefix = actuatorGroup.itemLabelPrefix[0];
                        itemLabelPrefix.replace(QStringLiteral("${i}"), QString::number(actuatorIdx + 1));
                    } else if (actuatorIdx < actuatorGroup.itemLabelPrefix.size()) {
                        itemLabelPrefix = actuatorGroup.itemLabelPrefix[actuatorIdx];
                    }
                    if (!itemLabelPrefix.isEmpty()) {
                        label = itemLabelPrefix + QStringLiteral(" (") + label + QStringLiteral(")");
                        _functionsSpecificLabel[actuatorFunction] = label;
                    }
                }
                // A change of the Type field goes to paramChanged, a change of another channel
                // field to geometryParamChanged.
                auto factAdded = [this](Function function, Fact* fact) {
                    subscribeFact(fact, function != Function::Type);
                };
                group->addChannel(new MixerChannel(group, label, actuatorFunction, actuatorIdx, actuatorTypeIndex,
                                                   *group->channelConfigs(), _parameterManager, selectedRule,
                                                   factAdded));
                ++actuatorTypeIndex;
            }
            for (const Parameter& parameter : actuatorGroup.parameters) {
                group->addConfigParam(new ConfigParameter(group, getFact(parameter.name), parameter.label,
                                                          parameter.advanced));
            }
            _groups->insert(_groups->count(), group);
            // Written back only after the channels are made, so the next group of this type
            // continues behind them.
            actuatorTypeIndexes[actuatorGroup.actuatorType] = actuatorTypeIndex;
        }
    }
    emit groupsChanged();
}

// Tries three sources, the most specific first: the value of a Type field on the channel with this
// function, the prefixed label stored by update(), and the plain label of the function table. An
// unknown function ends with an empty string.
QString Mixers::getSpecificLabelForFunction(int function) const
{
    for (int i = 0; i < _groups->count(); ++i) {
        auto* group = _groups->value<MixerConfigGroup*>(i);
        for (int c = 0; c < group->channels()->count(); ++c) {
            auto* channel = group->channels()->value<MixerChannel*>(c);
            if (channel->actuatorFunction() != function) {
                continue;
            }
            for (int k = 0; k < channel->configInstances()->count(); ++k) {
                auto* instance = channel->configInstances()->value<ChannelConfigInstance*>(k);
                if (instance->channelConfig()->function() == Function::Type) {
                    if (instance->fact()) {
                        return instance->fact()->enumOrValueString() + QStringLiteral(" (")
                            + _functions.value(function).label + QStringLiteral(")");
                    }
                    // Leaves only the field loop. A Type field without a fact gives no label here,
                    // and the search goes on to the remaining channels and then to the stored
                    // labels.
                    break;
                }
            }
        }
    }
    auto iter = _functionsSpecificLabel.find(function);
    if (iter != _functionsSpecificLabel.end()) {
        return iter.value();
    }
    return _functions.value(function).label;
}

// Collects the functions of groups marked as required. The result follows the current groups, so
// it can change after update().
QSet<int> Mixers::requiredFunctions() const
{
    QSet<int> ret;
    for (int i = 0; i < _groups->count(); ++i) {
        auto* group = _groups->value<MixerConfigGroup*>(i);
        if (!group->group().required) {
            continue;
        }
        for (int c = 0; c < group->channels()->count(); ++c) {
            const int function = group->channels()->value<MixerChannel*>(c)->actuatorFunction();
            if (function != 0) {
                ret.insert(function);
            }
        }
    }
    return ret;
}

// The lookup also subscribes the fact as a non-geometry one, so a change of a count or group
// parameter reaches paramChanged. A missing parameter gives null, which callers must handle.
Fact* Mixers::getFact(const QString& name)
{
    if (!_parameterManager || !_parameterManager->parameterExists(-1, name)) {
        qCDebug(ActuatorsConfigLog) << "Mixers: Param does not exist:" << name;
        return nullptr;
    }
    Fact* fact = _parameterManager->getParameter(-1, name);
    subscribeFact(fact, false);
    return fact;
}

// Connects a fact once for each kind. Qt would accept a repeated connection and run the slot twice
// for a single change, so the set is checked first. The sets are also what _unsubscribeFacts()
// walks, so a connection made without an entry here would outlive the next rebuild.
void Mixers::subscribeFact(Fact* fact, bool geometry)
{
    if (!fact) {
        return;
    }
    QSet<Fact*>& set = geometry ? _subscribedFactsGeometry : _subscribedFacts;
    if (set.contains(fact)) {
        return;
    }
    if (geometry) {
        connect(fact, &Fact::rawValueChanged, this, &Mixers::geometryParamChanged);
    } else {
        connect(fact, &Fact::rawValueChanged, this, &Mixers::paramChanged);
    }
    set.insert(fact);
}
