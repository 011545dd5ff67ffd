// The actuators metadata document: outputs, the output function table and the mixer records.

#include "Actuators.h"

#include "ParameterManager.h"
#include "Vehicle.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace {

// Both parameter loops in parseJson() build their entries here. The fact is looked up by the
// parsed name through actuators.getFact(), and the new object gets the given parent. A missing
// "function" key reads as an empty string and stays Unspecified without a warning. An unknown one
// such as "foo" is logged and also stays Unspecified, so the parameter is still returned.
ActuatorOutputs::ConfigParameter* parseConfigParameter(Actuators& actuators, QObject* parent, const QJsonValue& json)
{
    Parameter param;
    param.parse(json);
    const QString functionStr = json[QStringLiteral("function")].toString();
    qCDebug(ActuatorsConfigLog) << "param:" << param.name << "label:" << param.label << "function:" << functionStr;
    auto function = ActuatorOutputs::ConfigParameter::Function::Unspecified;
    if (functionStr == QLatin1String("enable")) {
        function = ActuatorOutputs::ConfigParameter::Function::Enable;
    } else if (functionStr == QLatin1String("primary")) {
        function = ActuatorOutputs::ConfigParameter::Function::Primary;
    } else if (!functionStr.isEmpty()) {
        qCWarning(ActuatorsConfigLog) << "Unknown function " << functionStr << "for param" << param.name;
    }
    Fact* fact = actuators.getFact(param.name);
    return new ActuatorOutputs::ConfigParameter(parent, fact, param.label, function);
}

} // namespace

// Rebuilds the outputs, the function table and the mixer from one document. Functions and actuator
// types are read before they are joined by number range, and the mixer receives its four tables
// together at the end. Unknown or malformed entries are logged or skipped one at a time, so only a
// missing top-level section makes the result false.
bool Actuators::parseJson(const QJsonDocument& json)
{
    // deleteLater() leaves the old groups alive until the event loop runs again, while the list
    // itself is emptied at once so that the new groups do not land behind the old ones.
    for (int i = 0; i < _actuatorOutputs->count(); ++i) {
        _actuatorOutputs->get(i)->deleteLater();
    }
    _actuatorOutputs->clear();

    // Without a vehicle this stays null, and the conditions below are built with a null parameter
    // manager.
    ParameterManager* parameters = _vehicle ? _vehicle->parameterManager() : nullptr;
    const QJsonObject obj = json.object();
    const QJsonValue outputs = obj.value(QStringLiteral("outputs_v1"));
    const QJsonValue functions = obj.value(QStringLiteral("functions_v1"));
    const QJsonValue mixer = obj.value(QStringLiteral("mixer_v1"));
    // All three sections must exist before anything is built. Empty ones count as present:
    // "mixer_v1": {} passes and simply yields no options. On a return here the output list is
    // already empty, while _mixer and _init keep their former state.
    if (outputs.isNull() || outputs.isUndefined() || functions.isNull() || functions.isUndefined() || mixer.isNull()
        || mixer.isUndefined()) {
        qCWarning(ActuatorsConfigLog) << "Missing json section:\n" << outputs << "\n" << functions << "\n" << mixer;
        return false;
    }

    for (const QJsonValue outputJson : outputs.toArray()) {
        const QString label = outputJson[QStringLiteral("label")].toString();
        qCDebug(ActuatorsConfigLog) << "Actuator group:" << label;
        const Condition groupVisibility(outputJson[QStringLiteral("show-subgroups-if")].toString(), parameters);
        subscribeFact(groupVisibility.fact());
        auto* output = new ActuatorOutputs::ActuatorOutput(this, label, groupVisibility);
        // The group enters the list while it is still empty and is filled through the pointer
        // afterwards, so code reacting to the insertion sees no parameters or subgroups yet.
        _actuatorOutputs->insert(_actuatorOutputs->count(), output);

        for (const QJsonValue paramJson : outputJson[QStringLiteral("parameters")].toArray()) {
            output->addConfigParam(parseConfigParameter(*this, output, paramJson));
        }

        for (const QJsonValue subgroupJson : outputJson[QStringLiteral("subgroups")].toArray()) {
            auto* subgroup = new ActuatorOutputs::ActuatorOutputSubgroup(
                this, subgroupJson[QStringLiteral("label")].toString());
            output->addSubgroup(subgroup);

            const QJsonObject actions = subgroupJson[QStringLiteral("supported-actions")].toObject();
            for (auto iter = actions.begin(); iter != actions.end(); ++iter) {
                // A fresh object for each key keeps the actuator types and the condition of one
                // action from leaking into the next.
                ActuatorActions::Config action;
                const QString key = iter.key();
                if (key == QLatin1String("beep")) {
                    action.type = ActuatorActions::Config::Type::beep;
                } else if (key == QLatin1String("3d-mode-on")) {
                    action.type = ActuatorActions::Config::Type::threeDModeOn;
                } else if (key == QLatin1String("3d-mode-off")) {
                    action.type = ActuatorActions::Config::Type::threeDModeOff;
                } else if (key == QLatin1String("set-spin-direction1")) {
                    action.type = ActuatorActions::Config::Type::setSpinDirection1;
                } else if (key == QLatin1String("set-spin-direction2")) {
                    action.type = ActuatorActions::Config::Type::setSpinDirection2;
                } else {
                    qCWarning(ActuatorsConfigLog) << "Unknown 'supported-actions':" << key;
                    // Skips addAction(), so an unknown key never ends up as an action with the
                    // default type. The remaining keys are still read.
                    continue;
                }
                const QJsonValue actionJson = iter.value();
                // Without an "actuator-types" key the array is empty, and so is the set of types
                // for this action.
                for (const QJsonValue type : actionJson[QStringLiteral("actuator-types")].toArray()) {
                    action.actuatorTypes.insert(type.toString());
                }
                action.condition = Condition(actionJson[QStringLiteral("supported-if")].toString(), parameters);
                subscribeFact(action.condition.fact());
                subgroup->addAction(action);
            }

            for (const QJsonValue paramJson : subgroupJson[QStringLiteral("parameters")].toArray()) {
                subgroup->addConfigParam(parseConfigParameter(*this, output, paramJson));
            }

            // The channel loop below passes channelConfigs() to the constructor of each channel,
            // so this list has to be filled first.
            for (const QJsonValue channelParamJson : subgroupJson[QStringLiteral("per-channel-parameters")].toArray()) {
                Parameter param;
                param.parse(channelParamJson);
                const QString functionStr = channelParamJson[QStringLiteral("function")].toString();
                // The word "function" is both the key and one of its values: {"function":
                // "function"} marks the parameter that selects the output function. An unknown
                // name costs the parameter its role only; the config is still added as
                // Unspecified.
                auto function = ActuatorOutputs::ChannelConfig::Function::Unspecified;
                if (functionStr == QLatin1String("function")) {
                    function = ActuatorOutputs::ChannelConfig::Function::OutputFunction;
                } else if (functionStr == QLatin1String("disarmed")) {
                    function = ActuatorOutputs::ChannelConfig::Function::Disarmed;
                } else if (functionStr == QLatin1String("min")) {
                    function = ActuatorOutputs::ChannelConfig::Function::Minimum;
                } else if (functionStr == QLatin1String("max")) {
                    function = ActuatorOutputs::ChannelConfig::Function::Maximum;
                } else if (functionStr == QLatin1String("failsafe")) {
                    function = ActuatorOutputs::ChannelConfig::Function::Failsafe;
                } else if (!functionStr.isEmpty()) {
                    qCWarning(ActuatorsConfigLog) << "Unknown 'function':" << functionStr;
                }
                const Condition visibility(channelParamJson[QStringLiteral("show-if")].toString(), parameters);
                subscribeFact(visibility.fact());
                qCDebug(ActuatorsConfigLog) << "per-channel-param:" << param.label << "param:" << param.name;
                subgroup->addChannelConfig(new ActuatorOutputs::ChannelConfig(this, param, function, visibility));
            }

            for (const QJsonValue channelJson : subgroupJson[QStringLiteral("channels")].toArray()) {
                const QString channelLabel = channelJson[QStringLiteral("label")].toString();
                // A missing or non-integer "param-index" reads as 0, the same as an explicit first
                // index.
                const int paramIndex = channelJson[QStringLiteral("param-index")].toInt();
                qCDebug(ActuatorsConfigLog) << "channel label:" << channelLabel << "param-index" << paramIndex;
                // The callback lets the channel hand over facts for subscription without knowing
                // the Actuators class. It captures this, which is also the parent given to the
                // channel.
                subgroup->addChannel(new ActuatorOutputs::ActuatorOutputChannel(
                    this, channelLabel, paramIndex, *subgroup->channelConfigs(), parameters,
                    [this](Fact* fact) { subscribeFact(fact); }));
            }
        }
    }

    // Assigned only after the section check, so a rejected document leaves the previous condition
    // in place.
    _showUi = Condition(obj.value(QStringLiteral("show-ui-if")).toString(), parameters);

    Mixer::ActuatorFunctions outputFunctions;
    const QJsonObject functionsObj = functions.toObject();
    for (auto iter = functionsObj.begin(); iter != functionsObj.end(); ++iter) {
        bool ok = false;
        // Function numbers are stored as JSON keys and therefore as text: "101" becomes 101, while
        // a key such as "x" fails the conversion and is passed over silently.
        const int number = iter.key().toInt(&ok);
        if (!ok) {
            continue;
        }
        const QJsonValue entry = iter.value();
        Mixer::ActuatorFunction function;
        function.label = entry[QStringLiteral("label")].toString();
        // An entry without a label is left out of the table. If a mixer channel later maps to that
        // number, Mixers::update() finds an empty label and logs it.
        if (function.label.isEmpty()) {
            continue;
        }
        // When "note" is absent this value is undefined. Indexing it again gives another undefined
        // value instead of failing, so the text and the condition string just come out empty.
        const QJsonValue note = entry[QStringLiteral("note")];
        function.note = note[QStringLiteral("text")].toString();
        function.noteCondition = Condition(note[QStringLiteral("condition")].toString(), parameters);
        subscribeFact(function.noteCondition.fact());
        function.excludeFromActuatorTesting = entry[QStringLiteral("exclude-from-actuator-testing")].toBool(false);
        outputFunctions[number] = function;
    }
    // The listing is formatted only when the debug category is on, which spares the string work on
    // a normal load.
    if (ActuatorsConfigLog().isDebugEnabled()) {
        QStringList listing;
        for (auto iter = outputFunctions.begin(); iter != outputFunctions.end(); ++iter) {
            listing << QStringLiteral("%1: %2").arg(iter.key()).arg(iter->label);
        }
        qCDebug(ActuatorsConfigLog) << "functions:" << listing;
    }

    Mixer::ActuatorTypes actuatorTypes;
    const QJsonObject typesObj = mixer[QStringLiteral("actuator-types")].toObject();
    for (auto iter = typesObj.begin(); iter != typesObj.end(); ++iter) {
        const QJsonValue typeJson = iter.value();
        Mixer::ActuatorType type;
        // Both ends of the range are inclusive: 101 to 112 covers twelve functions.
        // Mixers::update() adds a running index to functionMin to get the function of a channel
        // and uses functionMax to bound the item count. Missing numbers read as 0.
        type.functionMin = typeJson[QStringLiteral("function-min")].toInt();
        type.functionMax = typeJson[QStringLiteral("function-max")].toInt();
        type.labelIndexOffset = typeJson[QStringLiteral("label-index-offset")].toInt();
        const QJsonValue values = typeJson[QStringLiteral("values")];
        type.values.min = float(values[QStringLiteral("min")].toDouble());
        type.values.max = float(values[QStringLiteral("max")].toDouble());
        // JSON has no NaN literal, so a separate flag expresses it and takes precedence over
        // "default". Code that tests defaultVal for this case needs isnan(), because NaN compares
        // unequal even to itself.
        type.values.defaultVal = values[QStringLiteral("default-is-nan")].toBool()
            ? std::numeric_limits<float>::quiet_NaN()
            : float(values[QStringLiteral("default")].toDouble());
        type.values.reversible = values[QStringLiteral("reversible")].toBool();
        for (const QJsonValue paramJson : typeJson[QStringLiteral("per-item-parameters")].toArray()) {
            Parameter param;
            param.parse(paramJson);
            type.perItemParameters.append(param);
        }
        actuatorTypes[iter.key()] = type;
    }
    // Writes the type name back into the function table by number range: with a range of 101 to
    // 112, function 103 gets that type's key. Where ranges overlap, the type visited later wins.
    // The "DEFAULT" entry is passed over, so functions outside the other ranges keep an
    // actuatorType that was never assigned here.
    for (auto typeIter = actuatorTypes.begin(); typeIter != actuatorTypes.end(); ++typeIter) {
        if (typeIter.key() == QLatin1String("DEFAULT")) {
            continue;
        }
        for (auto funcIter = outputFunctions.begin(); funcIter != outputFunctions.end(); ++funcIter) {
            if (funcIter.key() >= typeIter->functionMin && funcIter.key() <= typeIter->functionMax) {
                funcIter->actuatorType = typeIter.key();
            }
        }
    }

    QList<Mixer::MixerOption> mixerOptions;
    for (const QJsonValue optionJson : mixer[QStringLiteral("config")].toArray()) {
        Mixer::MixerOption option;
        option.option = optionJson[QStringLiteral("option")].toString();
        option.type = optionJson[QStringLiteral("type")].toString();
        for (const QJsonValue groupJson : optionJson[QStringLiteral("actuators")].toArray()) {
            Mixer::ActuatorGroup group;
            group.groupLabel = groupJson[QStringLiteral("group-label")].toString();
            const QJsonValue count = groupJson[QStringLiteral("count")];
            // The count comes in two forms. A string names a parameter whose value
            // Mixers::update() reads when it builds the group; a number is the count itself, with
            // -2 raised to 0. A non-empty group.count is what tells the two apart later.
            if (count.isString()) {
                group.count = count.toString();
                group.fixedCount = 0;
            } else {
                group.fixedCount = qMax(0, count.toInt());
            }
            group.actuatorType = groupJson[QStringLiteral("actuator-type")].toString();
            group.required = groupJson[QStringLiteral("required")].toBool();
            for (const QJsonValue paramJson : groupJson[QStringLiteral("parameters")].toArray()) {
                Parameter param;
                param.parse(paramJson);
                group.parameters.append(param);
            }
            for (const QJsonValue paramJson : groupJson[QStringLiteral("per-item-parameters")].toArray()) {
                Mixer::MixerParameter param;
                param.param.parse(paramJson);
                param.identifier = paramJson[QStringLiteral("identifier")].toString();
                const QString functionStr = paramJson[QStringLiteral("function")].toString();
                // Static, so the table is built the first time this line is reached and reused for
                // later parameters and documents.
                static const QMap<QString, Mixer::Function> functionNames = {
                    {QStringLiteral("posx"), Mixer::Function::PositionX},
                    {QStringLiteral("posy"), Mixer::Function::PositionY},
                    {QStringLiteral("posz"), Mixer::Function::PositionZ},
                    {QStringLiteral("spin-dir"), Mixer::Function::SpinDirection},
                    {QStringLiteral("axisx"), Mixer::Function::AxisX},
                    {QStringLiteral("axisy"), Mixer::Function::AxisY},
                    {QStringLiteral("axisz"), Mixer::Function::AxisZ},
                    {QStringLiteral("type"), Mixer::Function::Type},
                };
                // The contains() test matters because value() returns a default-constructed enum
                // for an unknown name, which would overwrite the initial function of the
                // parameter.
                if (functionNames.contains(functionStr)) {
                    param.function = functionNames.value(functionStr);
                } else if (!functionStr.isEmpty()) {
                    qCWarning(ActuatorsConfigLog) << "Unknown param function:" << functionStr;
                }
                // A parameter without a name carries its values in the document. One value serves
                // all items, otherwise there must be one for each: with a count of 4, lists of 1
                // or 4 values pass and a list of 2 is dropped. When the count comes from a
                // parameter, fixedCount is 0, so only a single value or an empty list passes.
                if (param.param.name.isEmpty()) {
                    for (const QJsonValue value : paramJson[QStringLiteral("value")].toArray()) {
                        param.values.append(float(value.toDouble()));
                    }
                    if (param.values.size() != group.fixedCount && param.values.size() != 1) {
                        qCWarning(ActuatorsConfigLog) << "Invalid mixer param config:" << group.fixedCount << ","
                                                      << param.values.size();
                        continue;
                    }
                }
                group.perItemParameters.append(param);
            }
            // The prefix is either one string or a list. A sole prefix may contain ${i}, which
            // Mixers::update() replaces with the item number counted from 1; several prefixes are
            // picked by position instead.
            const QJsonValue prefix = groupJson[QStringLiteral("item-label-prefix")];
            if (prefix.isString()) {
                group.itemLabelPrefix.append(prefix.toString());
            } else {
                for (const QJsonValue entry : prefix.toArray()) {
                    group.itemLabelPrefix.append(entry.toString());
                }
            }
            // A mismatch is only logged and the group is kept. Items past the end of the list then
            // get no prefix.
            if (group.itemLabelPrefix.size() > 1 && group.itemLabelPrefix.size() != group.fixedCount) {
                qCWarning(ActuatorsConfigLog) << "Invalid mixer config (item-label-prefix):" << group.fixedCount
                                              << "," << group.itemLabelPrefix.size();
            }
            option.actuators.append(group);
        }
        mixerOptions.append(option);
    }

    QList<Mixer::Rule> rules;
    for (const QJsonValue ruleJson : mixer[QStringLiteral("rules")].toArray()) {
        // MixerChannel::applyRule() looks up the value of the selecting parameter in rule.items,
        // then takes the item at the position its identifier has in applyIdentifiers. The
        // identifiers are therefore read before the items, whose length is checked against them.
        Mixer::Rule rule;
        rule.selectIdentifier = ruleJson[QStringLiteral("select-identifier")].toString();
        for (const QJsonValue identifier : ruleJson[QStringLiteral("apply-identifiers")].toArray()) {
            rule.applyIdentifiers.append(identifier.toString());
        }
        const QJsonObject items = ruleJson[QStringLiteral("items")].toObject();
        for (auto iter = items.begin(); iter != items.end(); ++iter) {
            bool ok = false;
            const int key = iter.key().toInt(&ok);
            if (!ok) {
                continue;
            }
            const QJsonArray itemsArray = iter.value().toArray();
            QList<Mixer::RuleItem> ruleItems;
            for (const QJsonValue itemJson : itemsArray) {
                Mixer::RuleItem item;
                const QJsonObject itemObj = itemJson.toObject();
                // The has flags keep an absent limit apart from a limit of 0: "min": 0 is
                // enforced, while a missing "min" leaves the value unbounded below.
                if (itemObj.contains(QStringLiteral("min"))) {
                    item.hasMin = true;
                    item.min = float(itemObj.value(QStringLiteral("min")).toDouble());
                }
                if (itemObj.contains(QStringLiteral("max"))) {
                    item.hasMax = true;
                    item.max = float(itemObj.value(QStringLiteral("max")).toDouble());
                }
                if (itemObj.contains(QStringLiteral("default"))) {
                    item.hasDefault = true;
                    item.defaultVal = float(itemObj.value(QStringLiteral("default")).toDouble());
                }
                item.hidden = itemObj.value(QStringLiteral("hidden")).toBool(false);
                item.disabled = itemObj.value(QStringLiteral("disabled")).toBool(false);
                ruleItems.append(item);
            }
            // With two apply identifiers, a list of one item cannot be matched by position and is
            // not stored. For that select value applyRule() then finds no entry and makes the
            // fields of the channel visible and enabled.
            if (ruleItems.size() == rule.applyIdentifiers.size()) {
                rule.items[key] = ruleItems;
            } else {
                qCWarning(ActuatorsConfigLog) << "Rules: unexpected num items in " << itemsArray
                                              << "expected:" << rule.applyIdentifiers.size();
            }
        }
        rules.append(rule);
    }

    // Comes last because reset() rebuilds the mixer groups immediately, so the tables have to be
    // complete, including the type names joined to the functions above.
    _mixer.reset(actuatorTypes, mixerOptions, outputFunctions, rules);
    _init = true;
    return true;
}
