/*
 * Drives single facts through value changes and checks which signals come out, in which order, and
 * how values are converted, refused or turned into text. FactSpy logs the signals of one fact;
 * where a test needs a starting value, it sets it before attaching the spy so that the log holds
 * the tested step alone. Changes made locally and changes arriving through _containerSetRawValue
 * take different signal paths, and several tests rest on that difference. The reboot message
 * handler and the metadata amender are static, so cleanup removes both after each test.
 */
#include <QtTest>

#include "Fact.h"
#include "FactMetaData.h"

#include <cmath>
#include <limits>

// Lets the type travel in a QVariant, which the "type" column of valueStrings_data needs.
Q_DECLARE_METATYPE(FactMetaData::ValueType_t)

// Records every signal of one fact, in order.
class FactSpy : public QObject
{
public:
    // The spy is the context object of each connection, so the lambdas are disconnected when it is
    // destroyed. One shared list is what shows the order between different signals; a separate
    // QSignalSpy for each could not.
    explicit FactSpy(Fact& fact)
    {
        // The only signal whose argument is kept, so an index into values is not an index into
        // events.
        connect(&fact, &Fact::valueChanged, this, [this](const QVariant& v) { events << QStringLiteral("valueChanged"); values << v; });
        connect(&fact, &Fact::rawValueChanged, this, [this](const QVariant&) { events << QStringLiteral("rawValueChanged"); });
        connect(&fact, &Fact::vehicleUpdated, this, [this](const QVariant&) { events << QStringLiteral("vehicleUpdated"); });
        connect(&fact, &Fact::_containerRawValueChanged, this, [this](const QVariant&) { events << QStringLiteral("_containerRawValueChanged"); });
        connect(&fact, &Fact::enumsChanged, this, [this]() { events << QStringLiteral("enumsChanged"); });
    }
    QStringList  events;
    QVariantList values;
};

class TestFact : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void construction();
    void setRawValueSignalOrder();
    void setRawValueUnchangedEmitsNothing();
    void setRawValueUnknownStaysUnknown_data();
    void setRawValueUnknownStaysUnknown();
    void forceSetRawValueEmitsUnchanged();
    void setRawValueDropsUnconvertible();
    void setRawValueDoesNotCheckRange();
    void containerSetRawValueNeverEchoes();
    void rebootMessages();
    void settingsFactTakesDefault();
    void enumIndexAddsUnknownValueOnce();
    void enumIndexFloatTolerance();
    void enumSetters();
    void selectedBitmaskStrings();
    void valueStrings_data();
    void valueStrings();
    void effectiveDecimalPlaces_data();
    void effectiveDecimalPlaces();
    void validateAndClamp();
    void deferredValueChangeSignal();
    void setMetaDataTakesTypeAndDefault();
    void qmlProperties();

private:
    // Filled by the handler that init installs. Tests clear it between steps to look at one change
    // at a time.
    QStringList _rebootMessages;
};

void TestFact::init()
{
    _rebootMessages.clear();
    // The handler is static and captures this, so cleanup has to remove it before the test object
    // goes away.
    Fact::setRebootMessageHandler([this](const QString& message) { _rebootMessages << message; });
}

void TestFact::cleanup()
{
    Fact::setRebootMessageHandler(nullptr);
    Fact::setSettingMetaDataAmender(nullptr);
}

void TestFact::construction()
{
    Fact plain;
    QCOMPARE(plain.componentId(), -1);
    QCOMPARE(plain.type(), FactMetaData::valueTypeInt32);
    QVERIFY(plain.metaData());
    // A fact built without metadata makes its own and is its parent, so the two are deleted
    // together.
    QCOMPARE(plain.metaData()->parent(), &plain);
    QCOMPARE(plain.rawValue(), QVariant(0));
    QVERIFY(plain.sendValueChangedSignals());

    Fact param(1, QStringLiteral("RATE"), FactMetaData::valueTypeUint8);
    QCOMPARE(param.componentId(), 1);
    QCOMPARE(param.name(), QStringLiteral("RATE"));
    QCOMPARE(param.metaData()->type(), FactMetaData::valueTypeUint8);
    QVERIFY(param.typeIsString() == false);
}

void TestFact::setRawValueSignalOrder()
{
    Fact fact(1, QStringLiteral("x"), FactMetaData::valueTypeDouble);
    FactSpy spy(fact);
    fact.setRawValue(2.5);
    // The whole list is compared, so this also shows that vehicleUpdated is not sent for a local
    // change.
    QCOMPARE(spy.events, QStringList({ "valueChanged", "_containerRawValueChanged", "rawValueChanged" }));
    QCOMPARE(fact.rawValue(), QVariant(2.5));
}

void TestFact::setRawValueUnchangedEmitsNothing()
{
    Fact fact(1, QStringLiteral("x"), FactMetaData::valueTypeInt32);
    fact.setRawValue(7);
    FactSpy spy(fact);
    fact.setRawValue(7);
    // The text is converted to the fact's type before it is compared, so "7" over 7 is no change.
    fact.setRawValue(QStringLiteral("7"));
    QVERIFY(spy.events.isEmpty());
}

void TestFact::setRawValueUnknownStaysUnknown_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("double") << static_cast<int>(FactMetaData::valueTypeDouble);
    QTest::newRow("float")  << static_cast<int>(FactMetaData::valueTypeFloat);
}

void TestFact::setRawValueUnknownStaysUnknown()
{
    // Not-a-number over not-a-number is no change; a number after it is.
    QFETCH(int, type);
    Fact fact(1, QStringLiteral("x"), static_cast<FactMetaData::ValueType_t>(type));
    // Not-a-number is unequal even to itself, so a plain comparison would report a change on each
    // repeated write.
    fact.setRawValue(qQNaN());
    FactSpy spy(fact);
    fact.setRawValue(qQNaN());
    // One of the two writes has the other width than the fact: a float for the double row, a
    // double for the float row. Both must still count as the same unknown value.
    fact.setRawValue(std::numeric_limits<float>::quiet_NaN());
    QVERIFY(spy.events.isEmpty());
    fact.setRawValue(1.5);
    QVERIFY(spy.events.contains(QStringLiteral("rawValueChanged")));
}

void TestFact::forceSetRawValueEmitsUnchanged()
{
    Fact fact(1, QStringLiteral("x"), FactMetaData::valueTypeInt32);
    fact.setRawValue(7);
    FactSpy spy(fact);
    fact.forceSetRawValue(7);
    // Same signals in the same order as for a real change, although the value was already 7.
    QCOMPARE(spy.events, QStringList({ "valueChanged", "_containerRawValueChanged", "rawValueChanged" }));
}

void TestFact::setRawValueDropsUnconvertible()
{
    Fact fact(1, QStringLiteral("x"), FactMetaData::valueTypeInt32);
    fact.setRawValue(3);
    FactSpy spy(fact);
    fact.setRawValue(QStringLiteral("abc"));
    // Not-a-number has no integer equivalent, so it is dropped like the text above: the 3 stays
    // and no signal is sent.
    fact.setRawValue(std::nan(""));
    QVERIFY(spy.events.isEmpty());
    QCOMPARE(fact.rawValue(), QVariant(3));
}

void TestFact::setRawValueDoesNotCheckRange()
{
    // The metadata's limits are not checked; what the type cannot hold (it would reach a
    // vehicle wrapped) is refused.
    FactMetaData metaData(FactMetaData::valueTypeUint8);
    metaData.setRawMax(10);
    Fact fact(1, QStringLiteral("x"), FactMetaData::valueTypeUint8);
    fact.setMetaData(&metaData);
    // Above the metadata's maximum of 10 but within the 0 to 255 of the type, so it is stored.
    fact.setRawValue(200);
    QCOMPARE(fact.rawValue(), QVariant(200u));
    // An 8-bit value is held in the variant as an unsigned int, so code that checks the variant's
    // type must expect that.
    QCOMPARE(fact.rawValue().userType(), int(QMetaType::UInt));
    FactSpy spy(fact);
    // Cut to 8 bits, 300 would become 44, 256 would become 0 and -1 would become 255. All three
    // are refused without a signal, the forced write included.
    fact.setRawValue(300);
    fact.forceSetRawValue(256);
    fact.setRawValue(-1);
    QVERIFY(spy.events.isEmpty());
    QCOMPARE(fact.rawValue(), QVariant(200u));

    // Forcing past the metadata's range (validate without it) still meets the type's.
    QVERIFY(!fact.validate(QStringLiteral("20"), false).isEmpty());
    // With true the metadata's limit of 10 is skipped and 20 passes, while 300 still fails against
    // the type's own bounds.
    QVERIFY(fact.validate(QStringLiteral("20"), true).isEmpty());
    QCOMPARE(fact.validate(QStringLiteral("300"), true), QStringLiteral("Value must be within 0 and 255"));

    Fact real(1, QStringLiteral("r"), FactMetaData::valueTypeFloat);
    // The largest float is about 3.4e38, so 1e39 is refused and the fact keeps its initial 0.
    real.setRawValue(1e39);
    QCOMPARE(real.rawValue().toFloat(), 0.0f);
    // Infinity exists as a float, so it is stored, unlike a finite number that is too large.
    real.setRawValue(std::numeric_limits<double>::infinity());
    QVERIFY(std::isinf(real.rawValue().toFloat()));
}

void TestFact::containerSetRawValueNeverEchoes()
{
    Fact fact(1, QStringLiteral("x"), FactMetaData::valueTypeInt32);
    FactSpy spy(fact);
    // The fact already holds 0. An unchanged value from the container still sends vehicleUpdated,
    // so a listener can tell that an answer arrived.
    fact._containerSetRawValue(0);
    QCOMPARE(spy.events, QStringList({ "vehicleUpdated" }));
    spy.events.clear();
    fact._containerSetRawValue(9);
    // vehicleUpdated comes last, when the new value is already set. _containerRawValueChanged is
    // missing, so a value that came from the container is not reported back to it.
    QCOMPARE(spy.events, QStringList({ "valueChanged", "rawValueChanged", "vehicleUpdated" }));
    QCOMPARE(fact.rawValue(), QVariant(9));
}

void TestFact::rebootMessages()
{
    Fact vehicle(1, QStringLiteral("SYS_AUTOSTART"), FactMetaData::valueTypeInt32);
    vehicle.metaData()->setVehicleRebootRequired(true);
    // The value does change here, from 0 to 5, but it came from the container, so no reboot is
    // asked for.
    vehicle._containerSetRawValue(5);
    QVERIFY(_rebootMessages.isEmpty());
    vehicle.setRawValue(6);
    QCOMPARE(_rebootMessages, QStringList({ "Change of parameter SYS_AUTOSTART requires a Vehicle reboot to take effect." }));

    _rebootMessages.clear();
    // The restart message takes the program's name from the application object, so it is set
    // before the change.
    QCoreApplication::setApplicationName(QStringLiteral("Ostrevane"));
    Fact app(0, QStringLiteral("style"), FactMetaData::valueTypeInt32);
    app.metaData()->setVyrRebootRequired(true);
    // This message shows the short description, while the vehicle message above shows the fact's
    // name.
    app.metaData()->setShortDescription(QStringLiteral("Style"));
    app.setRawValue(1);
    QCOMPARE(_rebootMessages, QStringList({ "Change of 'Style' value requires restart of Ostrevane to take effect." }));

    _rebootMessages.clear();
    // Overrides the flag that is still set in the metadata, so the change from 1 to 2 below gives
    // no message.
    app._setIgnoreVyrRebootRequired(true);
    QVERIFY(!app.vyrRebootRequired());
    app.setRawValue(2);
    QVERIFY(_rebootMessages.isEmpty());
}

void TestFact::settingsFactTakesDefault()
{
    QObject parent;
    auto* metaData = new FactMetaData(FactMetaData::valueTypeUint32, QStringLiteral("speedUnits"), &parent);
    metaData->setRawDefaultValue(2u);
    QString amendedGroup;
    // Must be installed before the fact is built, because the constructor calls it. The amended
    // description below shows that the fact uses the metadata as changed by the amender.
    Fact::setSettingMetaDataAmender([&amendedGroup](const QString& group, FactMetaData& md) {
        amendedGroup = group;
        md.setShortDescription(QStringLiteral("Amended"));
    });
    // The fact is on the stack and also a child of parent. Declared after it, the fact is
    // destroyed first and leaves the child list, so parent does not try to delete it.
    Fact fact(QStringLiteral("Units"), metaData, &parent);
    QCOMPARE(amendedGroup, QStringLiteral("Units"));
    QCOMPARE(fact.shortDescription(), QStringLiteral("Amended"));
    QCOMPARE(fact.componentId(), 0);
    QCOMPARE(fact.name(), QStringLiteral("speedUnits"));
    QCOMPARE(fact.type(), FactMetaData::valueTypeUint32);
    // The default of 2 becomes the starting value without any write to the fact.
    QCOMPARE(fact.rawValue(), QVariant(2u));
    QVERIFY(fact.valueEqualsDefault());
    // The fact keeps the given metadata object itself, not a copy.
    QCOMPARE(fact.metaData(), metaData);
    fact.setRawValue(3u);
    QVERIFY(!fact.valueEqualsDefault());
}

void TestFact::enumIndexAddsUnknownValueOnce()
{
    Fact fact(1, QStringLiteral("MODE"), FactMetaData::valueTypeInt32);
    // Names and values are paired by index, so both lists need the same length and order.
    fact.setEnumInfo({ QStringLiteral("Off"), QStringLiteral("On") }, { 0, 1 });
    fact.setRawValue(1);
    QCOMPARE(fact.enumIndex(), 1);
    QCOMPARE(fact.enumStringValue(), QStringLiteral("On"));
    QCOMPARE(fact.enumOrValueString(), QStringLiteral("On"));

    fact.setRawValue(5);
    // Attached after the write, so whatever it records comes from enumIndex() itself.
    FactSpy spy(fact);
    // This getter can change the fact. As 5 is not among the values 0 and 1, it appends 5 with the
    // name "Unknown: 5", sends enumsChanged and returns the new index 2.
    QCOMPARE(fact.enumIndex(), 2);
    QCOMPARE(fact.enumStrings().last(), QStringLiteral("Unknown: 5"));
    QCOMPARE(fact.enumValues().last(), QVariant(5));
    QCOMPARE(spy.events, QStringList({ "enumsChanged" }));
    // The second call finds the entry added before, so the list stays at three and no further
    // signal is sent.
    QCOMPARE(fact.enumIndex(), 2);
    QCOMPARE(fact.enumStrings().count(), 3);
    QCOMPARE(spy.events.count(), 1);

    Fact noEnum(1, QStringLiteral("x"), FactMetaData::valueTypeInt32);
    // Without any enum values nothing is appended; the index is -1.
    QCOMPARE(noEnum.enumIndex(), -1);
    QCOMPARE(noEnum.enumStringValue(), QString());
}

void TestFact::enumIndexFloatTolerance()
{
    Fact fact(1, QStringLiteral("x"), FactMetaData::valueTypeDouble);
    fact.setEnumInfo({ QStringLiteral("A"), QStringLiteral("B") }, { 0.1, 0.2 });
    // Off from 0.2 by 1e-10. An exact comparison would miss the entry and append an unknown one,
    // giving index 2 instead of 1.
    fact.setRawValue(0.2000000001);
    QCOMPARE(fact.enumIndex(), 1);
}

void TestFact::enumSetters()
{
    Fact fact(1, QStringLiteral("x"), FactMetaData::valueTypeUint8);
    fact.setEnumInfo({ QStringLiteral("Low"), QStringLiteral("High") }, { 10u, 20u });
    // Takes a position and stores the value found there: index 1 gives 20.
    fact.setEnumIndex(1);
    QCOMPARE(fact.rawValue(), QVariant(20u));
    fact.setEnumStringValue(QStringLiteral("Low"));
    QCOMPARE(fact.rawValue(), QVariant(10u));
    FactSpy spy(fact);
    // A name not in the list is ignored and the value stays 10.
    fact.setEnumStringValue(QStringLiteral("Nope"));
    // Matches the start of the warning only, so the details after it may vary.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Enum index out of range")));
    fact.setEnumIndex(9);
    QVERIFY(spy.events.isEmpty());
    // Returns the position of the name, 1, and not its value 20.
    QCOMPARE(fact.valueIndex(QStringLiteral("High")), 1);
}

void TestFact::selectedBitmaskStrings()
{
    Fact fact(1, QStringLiteral("MASK"), FactMetaData::valueTypeUint32);
    fact.metaData()->addBitmaskInfo(QStringLiteral("GPS"), 1);
    fact.metaData()->addBitmaskInfo(QStringLiteral("Baro"), 2);
    fact.metaData()->addBitmaskInfo(QStringLiteral("Mag"), 8);
    // With no bit set the list is not empty but holds this one text, so callers cannot use an
    // empty list as a sign of no selection.
    QCOMPARE(fact.selectedBitmaskStrings(), QStringList({ "Not value selected" }));
    // 9 is 8 + 1, which selects Mag and GPS. The names come back in the order they were added, and
    // Baro with bit 2 is left out.
    fact.setRawValue(9u);
    QCOMPARE(fact.selectedBitmaskStrings(), QStringList({ "GPS", "Mag" }));
    QCOMPARE(fact.bitmaskStrings().count(), 3);
}

void TestFact::valueStrings_data()
{
    QTest::addColumn<FactMetaData::ValueType_t>("type");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QVariant>("raw");
    QTest::addColumn<QString>("text");
    QTest::newRow("Double 2 decimals") << FactMetaData::valueTypeDouble << 2 << QVariant(3.14159) << "3.14";
    // The dashes do not follow the decimal places: the float row below has one decimal and gives
    // the same text.
    QTest::newRow("Double NaN") << FactMetaData::valueTypeDouble << 2 << QVariant(std::nan("")) << "--.--";
    // 2.25 is exact in binary, so this is a true tie and shows that it rounds up to 2.3.
    QTest::newRow("Float 1 decimal") << FactMetaData::valueTypeFloat << 1 << QVariant(2.25f) << "2.3";
    QTest::newRow("Float NaN") << FactMetaData::valueTypeFloat << 1 << QVariant(std::nanf("")) << "--.--";
    // The fraction is cut off, not rounded: 3725 = 1 * 3600 + 2 * 60 + 5.
    QTest::newRow("Elapsed 3725") << FactMetaData::valueTypeElapsedSeconds << 0 << QVariant(3725.9) << "01:02:05";
    // Hours start again after a day: 90000 - 86400 leaves 3600 seconds, one hour.
    QTest::newRow("Elapsed wraps") << FactMetaData::valueTypeElapsedSeconds << 0 << QVariant(90000.0) << "01:00:00";
    QTest::newRow("Elapsed NaN") << FactMetaData::valueTypeElapsedSeconds << 0 << QVariant(std::nan("")) << "--:--:--";
    // 1000 * 86400 + 61 seconds, so one minute and one second remain. In milliseconds this no
    // longer fits in 32 bits.
    QTest::newRow("Elapsed 1000 days") << FactMetaData::valueTypeElapsedSeconds << 0 << QVariant(86400061.0) << "00:01:01";
    QTest::newRow("Bool") << FactMetaData::valueTypeBool << 0 << QVariant(true) << "true";
    // The three decimal places are ignored for whole numbers, and for the string in the next row.
    QTest::newRow("Int32") << FactMetaData::valueTypeInt32 << 3 << QVariant(-42) << "-42";
    QTest::newRow("String") << FactMetaData::valueTypeString << 3 << QVariant("hello") << "hello";
}

void TestFact::valueStrings()
{
    QFETCH(FactMetaData::ValueType_t, type);
    QFETCH(int, decimals);
    QFETCH(QVariant, raw);
    QFETCH(QString, text);
    Fact fact(1, QStringLiteral("x"), type);
    fact.metaData()->setDecimalPlaces(decimals);
    fact._containerSetRawValue(raw);
    QCOMPARE(fact.cookedValueString(), text);
    // These facts have no enum strings, so this falls back to the value text.
    QCOMPARE(fact.enumOrValueString(), text);
}

void TestFact::effectiveDecimalPlaces_data()
{
    QTest::addColumn<int>("decimalPlaces");
    QTest::addColumn<double>("increment");
    QTest::addColumn<QString>("units");
    QTest::addColumn<int>("expected");
    // Not-a-number stands for an increment that is not set, and -1 in the rows below for decimal
    // places that are not set.
    const double none = std::nan("");
    // Explicit decimal places win: the increment 0.05 alone gives 1, as the next row shows.
    QTest::newRow("set 2 wins") << 2 << 0.05 << "" << 2;
    // The result fits the whole part of -log10(increment), not the digits needed to write it: 0.05
    // gives 1.3 and so 1, while 0.25 gives 0.6 and so 0. Increments of 1 or more give 0.
    QTest::newRow("0.05") << -1 << 0.05 << "" << 1;
    QTest::newRow("0.1") << -1 << 0.1 << "" << 1;
    QTest::newRow("0.01") << -1 << 0.01 << "" << 2;
    QTest::newRow("0.001") << -1 << 0.001 << "" << 3;
    QTest::newRow("0.5") << -1 << 0.5 << "" << 0;
    QTest::newRow("0.25") << -1 << 0.25 << "" << 0;
    QTest::newRow("2.5") << -1 << 2.5 << "" << 0;
    QTest::newRow("5") << -1 << 5.0 << "" << 0;
    // With neither decimals nor an increment the fallback is 3.
    QTest::newRow("no increment") << -1 << none << "" << 3;
    // The increment counts after conversion to display units: 1 centi-degree is 0.01 degrees,
    // which gives 2 places.
    QTest::newRow("cooked increment") << -1 << 1.0 << "centi-degrees" << 2;
}

void TestFact::effectiveDecimalPlaces()
{
    QFETCH(int, decimalPlaces);
    QFETCH(double, increment);
    QFETCH(QString, units);
    QFETCH(int, expected);
    Fact fact(1, QStringLiteral("x"), FactMetaData::valueTypeDouble);
    fact.metaData()->setDecimalPlaces(decimalPlaces);
    fact.metaData()->setRawIncrement(increment);
    fact.metaData()->setRawUnits(units);
    QCOMPARE(fact.decimalPlaces(), expected);
}

void TestFact::validateAndClamp()
{
    Fact fact(1, QStringLiteral("x"), FactMetaData::valueTypeInt32);
    fact.metaData()->setRawMin(0);
    fact.metaData()->setRawMax(10);
    fact.setRawValue(4);
    // validate() returns the error text, and an empty string means the input is accepted. It does
    // not change the fact.
    QCOMPARE(fact.validate(QStringLiteral("abc"), false), QStringLiteral("Invalid number"));
    QCOMPARE(fact.validate(QStringLiteral("11"), false), QStringLiteral("Value must be within 0 and 10"));
    QCOMPARE(fact.validate(QStringLiteral("11"), true), QString());
    QCOMPARE(fact.validate(QStringLiteral("5"), false), QString());
    // Text that is no number cannot be clamped, so the fact's present value 4 is returned. A
    // number is moved to the nearest limit, 20 to 10, or returned as it is, like 7.
    QCOMPARE(fact.clamp(QStringLiteral("abc")), QVariant(4));
    QCOMPARE(fact.clamp(QStringLiteral("20")).toInt(), 10);
    QCOMPARE(fact.clamp(QStringLiteral("7")), QVariant(7));
}

void TestFact::deferredValueChangeSignal()
{
    Fact fact(1, QStringLiteral("x"), FactMetaData::valueTypeInt32);
    QSignalSpy flagSpy(&fact, &Fact::sendValueChangedSignalsChanged);
    fact.setSendValueChangedSignals(false);
    // Repeats the same state, which is no change, so the flag's signal is counted once.
    fact.setSendValueChangedSignals(false);
    QCOMPARE(flagSpy.count(), 1);
    FactSpy spy(fact);
    fact.setRawValue(1);
    fact.setRawValue(2);
    fact.setRawValue(3);
    // Switching the signals off holds back valueChanged alone. rawValueChanged still comes for
    // each of the three writes, and the deferred flag records that a valueChanged is owed.
    QCOMPARE(spy.events.count(QStringLiteral("rawValueChanged")), 3);
    QCOMPARE(spy.events.count(QStringLiteral("valueChanged")), 0);
    QVERIFY(fact.deferredValueChangeSignal());
    fact.clearDeferredValueChangeSignal();
    QVERIFY(!fact.deferredValueChangeSignal());
}

void TestFact::setMetaDataTakesTypeAndDefault()
{
    Fact fact(1, QStringLiteral("x"), FactMetaData::valueTypeInt32);
    FactMetaData metaData(FactMetaData::valueTypeDouble);
    metaData.setRawDefaultValue(1.5);
    FactSpy spy(fact);
    fact.setSendValueChangedSignals(false);
    // With true the fact also takes the metadata's default: the type goes from Int32 to Double and
    // the value becomes 1.5.
    fact.setMetaData(&metaData, true);
    QCOMPARE(fact.type(), FactMetaData::valueTypeDouble);
    QCOMPARE(fact.rawValue(), QVariant(1.5));
    // The final valueChanged is emitted at once whatever the rate limiting says.
    QCOMPARE(spy.events.count(QStringLiteral("valueChanged")), 1);
    QCOMPARE(spy.values.last(), QVariant(1.5));
}

void TestFact::qmlProperties()
{
    Fact fact(1, QStringLiteral("ALT"), FactMetaData::valueTypeDouble);
    // Set before any value is written, because the unit decides how displayed and raw values
    // convert: "norm" is shown as percent, a factor of 100.
    fact.metaData()->setRawUnits(QStringLiteral("norm"));
    fact.metaData()->setDecimalPlaces(1);
    // "value" is the displayed side, so writing 25 stores 0.25. setProperty returns true only for
    // a declared, writable property, which checks the name as well.
    QVERIFY(fact.setProperty("value", 25.0));
    QCOMPARE(fact.rawValue(), QVariant(0.25));
    QCOMPARE(fact.property("valueString").toString(), QStringLiteral("25.0"));
    QCOMPARE(fact.property("units").toString(), QStringLiteral("%"));
    QCOMPARE(fact.property("name").toString(), QStringLiteral("ALT"));
    // The other direction: a raw 0.5 reads back as 50 through "value".
    QVERIFY(fact.setProperty("rawValue", 0.5));
    QCOMPARE(fact.property("value").toDouble(), 50.0);
}

// A core application without a GUI is enough for facts and for the application name used in
// rebootMessages.
QTEST_GUILESS_MAIN(TestFact)
#include "tst_Fact.moc"
