/*
 * Provides the building blocks that tie actuators metadata to parameters. Parameter and Condition
 * are read from metadata text, and a Condition binds to its fact once but reads the value at each
 * evaluate(). The two Fact subclasses present part of another parameter as a bool and keep both
 * sides in step through a pair of slots. Each slot sets _ignoreChange while it writes, because the
 * write signals the opposite slot, which would otherwise answer with a write of its own.
 */
#include "ActuatorsCommon.h"

#include "FactMetaData.h"
#include "ParameterManager.h"

#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

Q_LOGGING_CATEGORY(ActuatorsConfigLog, "ActuatorsConfigLog")

void Parameter::parse(const QJsonValue& jsonObject)
{
    // Missing keys give blank text, 0 or false, so no field is mandatory at this point.
    label = jsonObject[QStringLiteral("label")].toString();
    name = jsonObject[QStringLiteral("name")].toString();
    indexOffset = jsonObject[QStringLiteral("index-offset")].toInt();
    const QString displayOptionStr = jsonObject[QStringLiteral("show-as")].toString();
    if (displayOptionStr == QLatin1String("true-if-positive")) {
        displayOption = DisplayOption::BoolTrueIfPositive;
    } else if (displayOptionStr == QLatin1String("bitset")) {
        displayOption = DisplayOption::Bitset;
    } else if (!displayOptionStr.isEmpty()) {
        // An unknown value is logged and leaves displayOption as it was, which is Default for a
        // fresh Parameter.
        qCDebug(ActuatorsConfigLog) << "Unknown param display option (show-as):" << displayOptionStr;
    }
    advanced = jsonObject[QStringLiteral("advanced")].toBool(false);
}

// Splits text such as "ABC_MODE>=2" into the name ABC_MODE, the operator >= and the value 2. The
// pattern allows no spaces.
Condition::Condition(const QString& condition, ParameterManager* parameterManager)
{
    static const QRegularExpression re(QStringLiteral("^([0-9A-Za-z_-]+)([\\!=<>]+)(-?\\d+)$"));
    if (condition == QLatin1String("true")) {
        _operation = Operation::AlwaysTrue;
        return;
    }
    if (condition == QLatin1String("false")) {
        _operation = Operation::AlwaysFalse;
        return;
    }
    const QRegularExpressionMatch match = re.match(condition);
    // Text in any other form keeps the member defaults, so the condition evaluates to true.
    if (!match.hasMatch()) {
        return;
    }
    _parameter = match.captured(1);
    const QString op = match.captured(2);
    bool ok = false;
    _value = match.captured(3).toInt(&ok);
    // Digits that do not fit an int make the conversion fail, and the comparison value is then 0.
    if (!ok) {
        _value = 0;
    }
    if (op == QLatin1String(">")) {
        _operation = Operation::GreaterThan;
    } else if (op == QLatin1String(">=")) {
        _operation = Operation::GreaterEqual;
    } else if (op == QLatin1String("==")) {
        _operation = Operation::Equal;
    } else if (op == QLatin1String("!=")) {
        _operation = Operation::NotEqual;
    } else if (op == QLatin1String("<")) {
        _operation = Operation::LessThan;
    } else if (op == QLatin1String("<=")) {
        _operation = Operation::LessEqual;
    } else {
        // The pattern accepts any run of operator characters, so "=>" gets this far. The operation
        // stays AlwaysTrue in that case.
        qCWarning(ActuatorsConfigLog) << "Unknown condition operation: " << op;
    }
    qCDebug(ActuatorsConfigLog) << "Condition: Param:" << _parameter << "op:" << op << "value:" << _value;

    if (parameterManager && parameterManager->parameterExists(-1, _parameter)) {
        Fact* fact = parameterManager->getParameter(-1, _parameter);
        // Only Int32 and Bool parameters are bound. For other types, as for a missing parameter,
        // _fact stays null and evaluate() returns false for a comparison.
        if (fact->type() == FactMetaData::valueTypeInt32 || fact->type() == FactMetaData::valueTypeBool) {
            _fact = fact;
        } else {
            qCDebug(ActuatorsConfigLog) << "Condition: Unsupported param type:" << int(fact->type());
        }
    } else {
        qCDebug(ActuatorsConfigLog) << "Condition: Param does not exist:" << _parameter;
    }
}

bool Condition::evaluate() const
{
    if (_operation == Operation::AlwaysFalse) {
        return false;
    }
    if (_operation == Operation::AlwaysTrue || _parameter.isEmpty()) {
        return true;
    }
    // An unbound comparison is false whatever the operator: "ABC_MODE!=3" does not hold when
    // ABC_MODE does not exist.
    if (!_fact) {
        return false;
    }
    // A bool counts as 1 or 0, so it can be compared with integers, as in "ABC_EN==1".
    const int v = _fact->type() == FactMetaData::valueTypeBool ? (_fact->rawValue().toBool() ? 1 : 0)
                                                               : _fact->rawValue().toInt();
    switch (_operation) {
    case Operation::GreaterThan:  return v > _value;
    case Operation::GreaterEqual: return v >= _value;
    case Operation::Equal:        return v == _value;
    case Operation::NotEqual:     return v != _value;
    case Operation::LessThan:     return v < _value;
    case Operation::LessEqual:    return v <= _value;
    default:                      return true;
    }
}

FactBitset::FactBitset(QObject* parent, Fact* integerFact, int bitIndex)
    : Fact(QString(), new FactMetaData(FactMetaData::valueTypeBool, QString(), parent), parent)
    , _integerFact(integerFact)
    , _bitIndex(bitIndex)
{
    // The initial value is set before the signals are connected, so creating the fact does not
    // write to the integer parameter.
    forceSetRawValue(false);
    onIntegerFactChanged();
    connect(this, &Fact::rawValueChanged, this, &FactBitset::onThisFactChanged);
    connect(_integerFact, &Fact::rawValueChanged, this, &FactBitset::onIntegerFactChanged);
}

void FactBitset::onIntegerFactChanged()
{
    // An index outside 0 to 31 is ignored in both directions, which leaves the fact at false and
    // avoids a shift by the full width or more, undefined in C++.
    if (_ignoreChange || !validBitIndex(_bitIndex)) {
        return;
    }
    _ignoreChange = true;
    const quint32 v = _integerFact->rawValue().toUInt();
    // With a parameter value of 10 (binary 1010), bit 1 gives (10 >> 1) & 1 = 1, so true, and bit
    // 2 gives 2 & 1 = 0, so false.
    setRawValue(bool((v >> _bitIndex) & 1u));
    _ignoreChange = false;
}

void FactBitset::onThisFactChanged()
{
    if (_ignoreChange || !validBitIndex(_bitIndex)) {
        return;
    }
    _ignoreChange = true;
    // The parameter is read again here so that the other bits keep their current state. Starting
    // from 10, setting bit 2 gives 14 and clearing bit 1 gives 8.
    quint32 v = _integerFact->rawValue().toUInt();
    if (rawValue().toBool()) {
        v |= (1u << _bitIndex);
    } else {
        v &= ~(1u << _bitIndex);
    }
    // A signed parameter takes the bit pattern as its own type, so that bit 31 is not lost.
    if (_integerFact->type() == FactMetaData::valueTypeInt32) {
        _integerFact->forceSetRawValue(static_cast<qint32>(v));
    } else {
        _integerFact->forceSetRawValue(v);
    }
    _ignoreChange = false;
}

FactFloatAsBool::FactFloatAsBool(QObject* parent, Fact* floatFact)
    : Fact(QString(), new FactMetaData(FactMetaData::valueTypeBool, QString(), parent), parent)
    , _floatFact(floatFact)
{
    _ignoreChange = true;
    // Strictly greater than zero, so a parameter of 0 shows as false.
    forceSetRawValue(_floatFact->rawValue().toFloat() > 0.f);
    _ignoreChange = false;
    connect(this, &Fact::rawValueChanged, this, &FactFloatAsBool::onThisFactChanged);
    connect(_floatFact, &Fact::rawValueChanged, this, &FactFloatAsBool::onFloatFactChanged);
}

void FactFloatAsBool::onFloatFactChanged()
{
    if (_ignoreChange) {
        return;
    }
    _ignoreChange = true;
    forceSetRawValue(_floatFact->rawValue().toFloat() > 0.f);
    _ignoreChange = false;
}

void FactFloatAsBool::onThisFactChanged()
{
    if (_ignoreChange) {
        return;
    }
    _ignoreChange = true;
    // Taking the magnitude first means that only the sign changes: -0.05 switched on becomes 0.05,
    // and switching off brings back -0.05.
    const float x = std::fabs(_floatFact->rawValue().toFloat());
    _floatFact->forceSetRawValue(rawValue().toBool() ? x : -x);
    // A zero parameter cannot be positive: show what it actually holds.
    const bool actual = _floatFact->rawValue().toFloat() > 0.f;
    // Switching on at 0 writes 0, so actual is false and the fact goes back to false.
    // _ignoreChange is still set, which keeps this correction from being handled as another user
    // change.
    if (rawValue().toBool() != actual) {
        forceSetRawValue(actual);
    }
    _ignoreChange = false;
}
