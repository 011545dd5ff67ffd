/*
 * Runs a data-driven check of how condition texts and parameter descriptions are parsed, how
 * conditions evaluate against live parameters, and how two Bool facts mirror a bit or a sign of
 * another fact. One scripted vehicle is connected before the first test and shared by all of them,
 * so a test that alters a parameter has to put it back. The parsing tests need no vehicle state,
 * and the bitset and float tests build their own facts on the stack. The rows of a _data method
 * reach the test of the same name through QFETCH.
 */
#include "ActuatorsCommon.h"
#include "Fact.h"
#include "MockParamServer.h"
#include "ParameterManager.h"
#include "PlanTestVehicle.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// Condition texts of the actuators metadata against a scripted PX4 vehicle's parameters, the
// parameter descriptions, and the two Bool facts over an integer's bit and a float's sign.
class tst_ActuatorConditions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void conditionParse_data();
    void conditionParse();
    void conditionEvaluate_data();
    void conditionEvaluate();
    void parameterParse_data();
    void parameterParse();
    void bitset_data();
    void bitset();
    void bitsetUnrelatedBitDoesNotSignal();
    void floatAsBool_data();
    void floatAsBool();
    void floatAsBoolResignals();

private:
    VehicleTestFixture               _fixture;
    std::unique_ptr<PlanTestVehicle> _scripted;
    Vehicle*                         _vehicle = nullptr;
};

void tst_ActuatorConditions::initTestCase()
{
    // Several rows feed malformed input on purpose, so debug output and the ActuatorsConfigLog
    // warnings are switched off to keep the test log readable.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\nActuatorsConfigLog.warning=false"));
    _fixture.setUp();
    _scripted.reset(new PlanTestVehicle(_fixture, _fixture.clock));
    // The parameters are registered before connect(), and parametersReady() is checked right after
    // it, so later tests can look them up without waiting. The values matter to the evaluation
    // rows: PWM_EN is 2, NEG_PARAM is -3, and FLT_PARAM is the one float.
    _scripted->params()->addParam(QStringLiteral("CA_AIRFRAME"), MAV_PARAM_TYPE_INT32, 0);
    _scripted->params()->addParam(QStringLiteral("PWM_EN"), MAV_PARAM_TYPE_INT32, 2);
    _scripted->params()->addParam(QStringLiteral("NEG_PARAM"), MAV_PARAM_TYPE_INT32, -3);
    _scripted->params()->addParam(QStringLiteral("FLT_PARAM"), MAV_PARAM_TYPE_REAL32, 1.0);
    _vehicle = _scripted->connect();
    QVERIFY(_vehicle);
    QVERIFY(_vehicle->parameterManager()->parametersReady());
}

void tst_ActuatorConditions::cleanupTestCase()
{
    // Teardown runs against the order of construction: the scripted vehicle was built on the
    // fixture and its clock, so it goes before the fixture does. The raw pointer is cleared first
    // because it came from the scripted vehicle.
    _vehicle = nullptr;
    _scripted.reset();
    _fixture.tearDown();
}

void tst_ActuatorConditions::conditionParse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("value");

    QTest::newRow("true") << "true" << int(Condition::Operation::AlwaysTrue) << "" << 0;
    QTest::newRow("false") << "false" << int(Condition::Operation::AlwaysFalse) << "" << 0;
    // Keywords are case sensitive. A text that is neither a keyword nor a comparison falls back to
    // AlwaysTrue, so an unreadable condition shows its item instead of hiding it.
    QTest::newRow("capital True is no keyword") << "True" << int(Condition::Operation::AlwaysTrue) << "" << 0;
    QTest::newRow("empty") << "" << int(Condition::Operation::AlwaysTrue) << "" << 0;
    QTest::newRow(">") << "A_B>3" << int(Condition::Operation::GreaterThan) << "A_B" << 3;
    // Names may contain a hyphen and values a minus sign: "A-B>=-4" has to split into "A-B",
    // GreaterEqual and -4, not at the first hyphen.
    QTest::newRow(">=") << "A-B>=-4" << int(Condition::Operation::GreaterEqual) << "A-B" << -4;
    QTest::newRow("==") << "X==0" << int(Condition::Operation::Equal) << "X" << 0;
    QTest::newRow("!=") << "X!=1" << int(Condition::Operation::NotEqual) << "X" << 1;
    QTest::newRow("<") << "X<7" << int(Condition::Operation::LessThan) << "X" << 7;
    QTest::newRow("<=") << "X<=7" << int(Condition::Operation::LessEqual) << "X" << 7;
    // An unknown operator still yields its name and value, X and 7, but the operation is
    // AlwaysTrue. In the next row the space stops the match altogether, so name and value stay at
    // their defaults.
    QTest::newRow("single equals") << "X=7" << int(Condition::Operation::AlwaysTrue) << "X" << 7;
    QTest::newRow("space before operator") << "X ==7" << int(Condition::Operation::AlwaysTrue) << "" << 0;
    // 99999999999 exceeds the int maximum of 2147483647. The operation and name are kept while the
    // value becomes 0, so such a text acts like "X==0".
    QTest::newRow("out of int range") << "X==99999999999" << int(Condition::Operation::Equal) << "X" << 0;
}

void tst_ActuatorConditions::conditionParse()
{
    QFETCH(QString, text);
    QFETCH(int, operation);
    QFETCH(QString, name);
    QFETCH(int, value);

    // Without a parameter manager the text is still parsed in full, but no fact can be looked up,
    // which is why fact() must be null in all rows.
    const Condition condition(text, nullptr);
    QCOMPARE(int(condition.operation()), operation);
    QCOMPARE(condition.parameterName(), name);
    QCOMPARE(condition.value(), value);
    QVERIFY(!condition.fact());
}

void tst_ActuatorConditions::conditionEvaluate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("airframe");   // CA_AIRFRAME's value while evaluating
    QTest::addColumn<bool>("result");

    QTest::newRow("equal 0 while 0") << "CA_AIRFRAME==0" << 0 << true;
    QTest::newRow("equal 0 while 2") << "CA_AIRFRAME==0" << 2 << false;
    // A parameter that does not exist makes the comparison false. It is not read as 0, otherwise
    // "NO_SUCH==0" would hold.
    QTest::newRow("missing parameter") << "NO_SUCH==0" << 0 << false;
    // FLT_PARAM holds 1.0 and would equal 1 numerically, yet the result is false: a float
    // parameter does not satisfy an integer comparison.
    QTest::newRow("float parameter") << "FLT_PARAM==1" << 0 << false;
    QTest::newRow("negative value") << "NEG_PARAM==-3" << 0 << true;
    QTest::newRow("greater") << "CA_AIRFRAME>1" << 2 << true;
    QTest::newRow("less equal") << "CA_AIRFRAME<=1" << 2 << false;
    QTest::newRow("not equal") << "PWM_EN!=2" << 0 << false;
    // The value 5 differs from the parameter's 0, and the result is still true, because the
    // unknown operator was parsed as AlwaysTrue and no comparison takes place.
    QTest::newRow("unknown operator") << "CA_AIRFRAME=5" << 0 << true;
    QTest::newRow("space") << "CA_AIRFRAME ==5" << 0 << true;
    QTest::newRow("true") << "true" << 0 << true;
    QTest::newRow("false") << "false" << 0 << false;
    QTest::newRow("empty") << "" << 0 << true;
}

void tst_ActuatorConditions::conditionEvaluate()
{
    QFETCH(QString, text);
    QFETCH(int, airframe);
    QFETCH(bool, result);

    Fact* fact = _vehicle->parameterManager()->getParameter(-1, QStringLiteral("CA_AIRFRAME"));
    // The value is set before the condition is built and evaluated, and set back to 0 at the end
    // because the vehicle is shared with the other tests.
    fact->_containerSetRawValue(airframe);
    const Condition condition(text, _vehicle->parameterManager());
    QCOMPARE(condition.evaluate(), result);
    fact->_containerSetRawValue(0);
}

void tst_ActuatorConditions::parameterParse_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("indexOffset");
    QTest::addColumn<int>("displayOption");
    QTest::addColumn<bool>("advanced");

    // The ${i} placeholder must come out of parse() untouched. Replacing it with an index is not
    // part of parsing, and index-offset is merely stored.
    QTest::newRow("full") << QByteArray(R"({"label":"Min","name":"PWM_MIN${i}","index-offset":1,"show-as":"bitset","advanced":true})")
                          << "Min" << "PWM_MIN${i}" << 1 << int(Parameter::DisplayOption::Bitset) << true;
    QTest::newRow("true-if-positive") << QByteArray(R"({"name":"KM","show-as":"true-if-positive"})")
                                      << "" << "KM" << 0 << int(Parameter::DisplayOption::BoolTrueIfPositive) << false;
    QTest::newRow("unknown show-as") << QByteArray(R"({"name":"X","show-as":"slider"})")
                                     << "" << "X" << 0 << int(Parameter::DisplayOption::Default) << false;
    QTest::newRow("empty") << QByteArray("{}") << "" << "" << 0 << int(Parameter::DisplayOption::Default) << false;
}

void tst_ActuatorConditions::parameterParse()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, label);
    QFETCH(QString, name);
    QFETCH(int, indexOffset);
    QFETCH(int, displayOption);
    QFETCH(bool, advanced);

    Parameter param;
    // Missing keys must leave defaults behind: empty strings, offset 0, the Default display option
    // and not advanced. An unknown "show-as" text gives Default as well.
    param.parse(QJsonDocument::fromJson(json).object());
    QCOMPARE(param.label, label);
    QCOMPARE(param.name, name);
    QCOMPARE(param.indexOffset, indexOffset);
    QCOMPARE(int(param.displayOption), displayOption);
    QCOMPARE(param.advanced, advanced);
}

void tst_ActuatorConditions::bitset_data()
{
    QTest::addColumn<int>("initial");
    QTest::addColumn<int>("bit");
    QTest::addColumn<bool>("reads");
    QTest::addColumn<bool>("set");
    QTest::addColumn<int>("written");

    // 5 is binary 101, so bit 1 reads false, and setting it gives 111, which is 7. The other bits
    // must survive the write: clearing bit 0 of 7 leaves 6, and clearing bit 2 of 5 leaves 1.
    QTest::newRow("bit 1 of 5 set true") << 5 << 1 << false << true << 7;
    QTest::newRow("bit 0 of 7 set false") << 7 << 0 << true << false << 6;
    // Bit 31 is the sign bit of a 32-bit integer. The expected value is the pattern 0x80000000
    // cast to int, and the test casts the stored value the same way, so bit patterns are compared
    // and the sign does not matter.
    QTest::newRow("bit 31") << 0 << 31 << false << true << int(0x80000000u);
    QTest::newRow("bit 2 of 5 set false") << 5 << 2 << true << false << 1;
}

void tst_ActuatorConditions::bitset()
{
    QFETCH(int, initial);
    QFETCH(int, bit);
    QFETCH(bool, reads);
    QFETCH(bool, set);
    QFETCH(int, written);

    QObject parent;
    Fact integer(0, QStringLiteral("MASK"), FactMetaData::valueTypeInt32);
    integer.setRawValue(initial);
    auto* fact = new FactBitset(&parent, &integer, bit);
    QCOMPARE(fact->type(), FactMetaData::valueTypeBool);
    // The bitset fact does not take over the name MASK of the integer it reads from; its own name
    // stays empty.
    QCOMPARE(fact->name(), QString());
    QCOMPARE(fact->rawValue().toBool(), reads);
    fact->setRawValue(set);
    QCOMPARE(int(integer.rawValue().toUInt()), written);
    // The integer moving back is followed.
    integer.setRawValue(initial);
    QCOMPARE(fact->rawValue().toBool(), reads);
}

void tst_ActuatorConditions::bitsetUnrelatedBitDoesNotSignal()
{
    QObject parent;
    Fact integer(0, QStringLiteral("MASK"), FactMetaData::valueTypeInt32);
    integer.setRawValue(5);
    auto* bit1 = new FactBitset(&parent, &integer, 1);
    auto* bit0 = new FactBitset(&parent, &integer, 0);
    // The spy is attached after both facts exist, so signals from their construction are not
    // counted. Clearing bit 0 turns 5 into 4, and bit 1 is 0 before and after, so its fact must
    // stay silent although the shared integer changed.
    QSignalSpy spy(bit1, &Fact::rawValueChanged);
    bit0->setRawValue(false);
    QCOMPARE(integer.rawValue().toInt(), 4);
    QCOMPARE(spy.count(), 0);
    // Valid indices have to fit a 32-bit integer. 32 and -1 lie just outside, while 31 is used as
    // a working bit in the bitset rows.
    QVERIFY(!FactBitset::validBitIndex(32));
    QVERIFY(!FactBitset::validBitIndex(-1));
}

void tst_ActuatorConditions::floatAsBool_data()
{
    QTest::addColumn<double>("initial");
    QTest::addColumn<bool>("reads");
    QTest::addColumn<bool>("set");
    QTest::addColumn<double>("written");
    QTest::addColumn<bool>("readsAfter");

    // Writing the Bool changes the sign and keeps the magnitude: 1500 set to false becomes -1500,
    // and -2 set to true becomes 2.
    QTest::newRow("1500 set false") << 1500.0 << true << false << -1500.0 << false;
    QTest::newRow("-2 set true") << -2.0 << false << true << 2.0 << true;
    // Zero cannot be made positive: the fact shows what the parameter holds.
    QTest::newRow("0 set true") << 0.0 << false << true << 0.0 << false;
}

void tst_ActuatorConditions::floatAsBool()
{
    QFETCH(double, initial);
    QFETCH(bool, reads);
    QFETCH(bool, set);
    QFETCH(double, written);
    QFETCH(bool, readsAfter);

    QObject parent;
    Fact value(0, QStringLiteral("KM"), FactMetaData::valueTypeFloat);
    value.setRawValue(initial);
    auto* fact = new FactFloatAsBool(&parent, &value);
    QCOMPARE(fact->type(), FactMetaData::valueTypeBool);
    QCOMPARE(fact->rawValue().toBool(), reads);
    fact->setRawValue(set);
    // Both sides are checked after the write, since the Bool must be read back from the stored
    // number. With 0 set to true the number stays 0, and the fact reads false again in spite of
    // what was written.
    QCOMPARE(value.rawValue().toDouble(), written);
    QCOMPARE(fact->rawValue().toBool(), readsAfter);
}

void tst_ActuatorConditions::floatAsBoolResignals()
{
    QObject parent;
    Fact value(0, QStringLiteral("KM"), FactMetaData::valueTypeFloat);
    value.setRawValue(3.0);
    auto* fact = new FactFloatAsBool(&parent, &value);
    QSignalSpy spy(fact, &Fact::rawValueChanged);
    // Going from 3.0 to 4.0 leaves the Bool at true, yet one signal is expected. This differs from
    // the bitset fact, which stays silent while its own bit is unchanged.
    value.setRawValue(4.0);
    QCOMPARE(spy.count(), 1);
    QVERIFY(fact->rawValue().toBool());
}

QTEST_MAIN(tst_ActuatorConditions)
#include "tst_ActuatorConditions.moc"
