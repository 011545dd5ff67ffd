#pragma once

#include "Fact.h"

#include <QJsonValue>
#include <QLoggingCategory>
#include <QString>

class ParameterManager;

Q_DECLARE_LOGGING_CATEGORY(ActuatorsConfigLog)

/// One parameter as the actuators metadata describes it.
struct Parameter
{
    enum class DisplayOption {
        Default = 0,
        BoolTrueIfPositive = 1,
        Bitset = 2,
    };

    QString       label;
    QString       name;
    int           indexOffset = 0;
    DisplayOption displayOption = DisplayOption::Default;
    bool          advanced = false;

    void parse(const QJsonValue& jsonObject);
};

/// A condition text ("true", "false", or a parameter name, an operator and an integer) bound
/// to a parameter of the vehicle's default component at construction.
class Condition
{
public:
    enum class Operation {
        AlwaysTrue = 0,
        AlwaysFalse = 1,
        GreaterThan = 2,
        GreaterEqual = 3,
        Equal = 4,
        NotEqual = 5,
        LessThan = 6,
        LessEqual = 7,
    };

    Condition() = default;
    Condition(const QString& condition, ParameterManager* parameterManager);

    bool evaluate() const;

    Fact*           fact() const        { return _fact; }
    const QString&  parameterName() const { return _parameter; }
    Operation       operation() const   { return _operation; }
    int             value() const       { return _value; }

private:
    QString   _parameter;
    Operation _operation = Operation::AlwaysTrue;
    int       _value = 0;
    Fact*     _fact = nullptr;
};

/// A Bool fact presenting one bit (0..31) of an integer parameter.
class FactBitset : public Fact
{
    Q_OBJECT
public:
    FactBitset(QObject* parent, Fact* integerFact, int bitIndex);

    /// Bits beyond 0..31 cannot be presented.
    static bool validBitIndex(int bitIndex) { return bitIndex >= 0 && bitIndex <= 31; }

private slots:
    void onIntegerFactChanged();
    void onThisFactChanged();

private:
    Fact* _integerFact;
    int   _bitIndex;
    bool  _ignoreChange = false;
};

/// A Bool fact presenting whether a float parameter is positive; writes the sign back.
class FactFloatAsBool : public Fact
{
    Q_OBJECT
public:
    FactFloatAsBool(QObject* parent, Fact* floatFact);

private slots:
    void onFloatFactChanged();
    void onThisFactChanged();

private:
    Fact* _floatFact;
    bool  _ignoreChange = false;
};
