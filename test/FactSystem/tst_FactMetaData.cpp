/*
 * Pins down how FactMetaData describes a value: the limits of its type, conversion and range
 * checks, clamping, defaults, unit translation, enum and bitmask lists, and copies made for
 * another type. Larger cases are tables: a slot ending in _data fills rows, and Qt Test runs the
 * slot of the same name once for a row, reading the columns by name with QFETCH. Raw values are
 * what is stored, cooked values are what is shown after the unit translator, and both have their
 * own conversion path here. Many checks compare the variant's type as well as its value, since
 * QVariant treats equal numbers of different types as equal.
 */
#include <QtTest>

#include "FactMetaData.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>

// Lets the enum travel inside a QVariant, which addColumn and QFETCH need for the type columns.
Q_DECLARE_METATYPE(FactMetaData::ValueType_t)

class TestFactMetaData : public QObject
{
    Q_OBJECT

private slots:
    void typeLimits_data();
    void typeLimits();
    void convertAndValidateRaw_data();
    void convertAndValidateRaw();
    void convertAndValidateRawWithLimits_data();
    void convertAndValidateRawWithLimits();
    void convertAndValidateCooked();
    void customCookedValidator();
    void clampValue_data();
    void clampValue();
    void setRawMinBelowCurrentFallsBackToTypeMin();
    void setRawMaxAboveCurrentFallsBackToTypeMax();
    void rawDefaultValue();
    void cookedRangeWithSignChangingTranslator();
    void enumInfo();
    void removeEnumInfo();
    void volatileImpliesReadOnly();
    void assignmentCopiesFieldsButNotValidator();
    void typeToSize();
    void copyForType_data();
    void copyForType();
};

// Expected limits with their exact variant types. The 8 and 16 bit types, unsigned ones included,
// report limits as int, and so does Bool; the wider types use their own variant type.
void TestFactMetaData::typeLimits_data()
{
    QTest::addColumn<FactMetaData::ValueType_t>("type");
    QTest::addColumn<QVariant>("min");
    QTest::addColumn<QVariant>("max");
    QTest::newRow("Uint8")  << FactMetaData::valueTypeUint8  << QVariant(0) << QVariant(255);
    QTest::newRow("Int8")   << FactMetaData::valueTypeInt8   << QVariant(-128) << QVariant(127);
    QTest::newRow("Uint16") << FactMetaData::valueTypeUint16 << QVariant(0) << QVariant(65535);
    QTest::newRow("Int16")  << FactMetaData::valueTypeInt16  << QVariant(-32768) << QVariant(32767);
    // Written as 0u because the test also compares the variant type, and a plain 0 would be an
    // int.
    QTest::newRow("Uint32") << FactMetaData::valueTypeUint32 << QVariant(0u) << QVariant(UINT_MAX);
    QTest::newRow("Int32")  << FactMetaData::valueTypeInt32  << QVariant(INT_MIN) << QVariant(INT_MAX);
    QTest::newRow("Uint64") << FactMetaData::valueTypeUint64 << QVariant(qulonglong(0)) << QVariant(std::numeric_limits<qulonglong>::max());
    QTest::newRow("Int64")  << FactMetaData::valueTypeInt64  << QVariant(std::numeric_limits<qlonglong>::min()) << QVariant(std::numeric_limits<qlonglong>::max());
    QTest::newRow("Float")  << FactMetaData::valueTypeFloat  << QVariant(-FLT_MAX) << QVariant(FLT_MAX);
    QTest::newRow("Double") << FactMetaData::valueTypeDouble << QVariant(-DBL_MAX) << QVariant(DBL_MAX);
    // Strings have no range, so both limits are invalid variants rather than empty strings or
    // zeros.
    QTest::newRow("String") << FactMetaData::valueTypeString << QVariant() << QVariant();
    QTest::newRow("Bool")   << FactMetaData::valueTypeBool   << QVariant(0) << QVariant(1);
    // Elapsed seconds share the upper limit of Double but start at 0.
    QTest::newRow("Elapsed") << FactMetaData::valueTypeElapsedSeconds << QVariant(0.0) << QVariant(DBL_MAX);
}

void TestFactMetaData::typeLimits()
{
    QFETCH(FactMetaData::ValueType_t, type);
    QFETCH(QVariant, min);
    QFETCH(QVariant, max);
    FactMetaData metaData(type);
    QCOMPARE(metaData.rawMin(), min);
    // The comparison above would accept int 0 for unsigned 0, so the stored type is checked
    // separately.
    QCOMPARE(metaData.rawMin().userType(), min.userType());
    QCOMPARE(metaData.rawMax(), max);
    QCOMPARE(metaData.rawMax().userType(), max.userType());
    QVERIFY(metaData.minIsDefaultForType());
    QVERIFY(metaData.maxIsDefaultForType());
    QCOMPARE(metaData.category(), QStringLiteral("Other"));
    QCOMPARE(metaData.group(), QStringLiteral("Misc"));
    QCOMPARE(metaData.decimalPlaces(), -1);
    // NaN stands for "no increment set". It is unequal to itself, so it has to be tested with
    // isnan.
    QVERIFY(std::isnan(metaData.rawIncrement()));
    QVERIFY(!metaData.defaultValueAvailable());
}

// The typed column is left invalid in rows where the conversion itself fails, because there is no
// result to compare. Rows that convert but fail the range check still give a typed value, as the
// output is filled before the range is tested.
void TestFactMetaData::convertAndValidateRaw_data()
{
    QTest::addColumn<FactMetaData::ValueType_t>("type");
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<bool>("convertOnly");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QVariant>("typed");     // checked when valid
    QTest::addColumn<QString>("error");

    const QString invalid = QStringLiteral("Invalid number");
    const QVariant none;

    QTest::newRow("Int32 abc convertOnly") << FactMetaData::valueTypeInt32 << QVariant("abc") << true << false << none << invalid;
    QTest::newRow("Int32 abc validate") << FactMetaData::valueTypeInt32 << QVariant("abc") << false << false << none << invalid;
    // Empty text is an error for numbers and does not count as zero.
    QTest::newRow("Int32 empty text") << FactMetaData::valueTypeInt32 << QVariant("") << false << false << none << invalid;
    QTest::newRow("Double empty text") << FactMetaData::valueTypeDouble << QVariant("") << false << false << none << invalid;
    QTest::newRow("Int32 text 42") << FactMetaData::valueTypeInt32 << QVariant("42") << false << true << QVariant(42) << QString();
    // A fractional number is rounded, not cut off: 2.5 gives 3, where truncation would give 2.
    QTest::newRow("Int32 rounds 2.5") << FactMetaData::valueTypeInt32 << QVariant(2.5) << false << true << QVariant(3) << QString();
    // Small unsigned types are held in a 32 bit unsigned variant, so 300 converts without loss. It
    // is the range check, skipped with convertOnly, that knows about the 8 bit limit, as the next
    // row shows.
    QTest::newRow("Uint8 300 convertOnly") << FactMetaData::valueTypeUint8 << QVariant(300) << true << true << QVariant(300u) << QString();
    QTest::newRow("Uint8 300 validate") << FactMetaData::valueTypeUint8 << QVariant(300) << false << false << QVariant(300u)
                                        << QStringLiteral("Value must be within 0 and 255");
    QTest::newRow("Int8 -129") << FactMetaData::valueTypeInt8 << QVariant(-129) << false << false << QVariant(-129)
                               << QStringLiteral("Value must be within -128 and 127");
    // A negative number never wraps into a large unsigned one.
    QTest::newRow("Uint8 -1 int") << FactMetaData::valueTypeUint8 << QVariant(-1) << false << false << none << invalid;
    // Conversion alone must refuse this, since convertOnly is set and no range check follows. The
    // double, text and 64 bit rows cover the different source types a negative number may arrive
    // in.
    QTest::newRow("Uint32 -1 double") << FactMetaData::valueTypeUint32 << QVariant(-1.0) << true << false << none << invalid;
    QTest::newRow("Uint32 -1 text") << FactMetaData::valueTypeUint32 << QVariant("-1") << true << false << none << invalid;
    QTest::newRow("Uint64 -5 longlong") << FactMetaData::valueTypeUint64 << QVariant(qlonglong(-5)) << true << false << none << invalid;
    // Integers that do not fit the type's variant fail instead of wrapping.
    QTest::newRow("Int32 3e9") << FactMetaData::valueTypeInt32 << QVariant(3e9) << true << false << none << invalid;
    // 5e9 is above 4294967295, the largest unsigned 32 bit value, so it fails even without a range
    // check.
    QTest::newRow("Uint32 5e9") << FactMetaData::valueTypeUint32 << QVariant(5e9) << true << false << none << invalid;
    // The largest value still passes: a double holds integers of this size exactly.
    QTest::newRow("Uint32 max") << FactMetaData::valueTypeUint32 << QVariant(4294967295.0) << false << true << QVariant(UINT_MAX) << QString();
    // NaN and infinity have no integer counterpart, so they fail for integer types at conversion,
    // not at the range check.
    QTest::newRow("Int32 NaN") << FactMetaData::valueTypeInt32 << QVariant(std::nan("")) << true << false << none << invalid;
    QTest::newRow("Uint8 NaN") << FactMetaData::valueTypeUint8 << QVariant(std::nan("")) << true << false << none << invalid;
    QTest::newRow("Int64 inf") << FactMetaData::valueTypeInt64 << QVariant(std::numeric_limits<double>::infinity()) << true << false << none << invalid;
    // A floating type can hold NaN, so plain conversion accepts it; validation in the next row
    // refuses it, because NaN lies within no range.
    QTest::newRow("Double NaN convertOnly") << FactMetaData::valueTypeDouble << QVariant(std::nan("")) << true << true << QVariant(std::nan("")) << QString();
    QTest::newRow("Double NaN validate") << FactMetaData::valueTypeDouble << QVariant(std::nan("")) << false << false << QVariant(std::nan(""))
                                         << QStringLiteral("Value must be within -1.79769e+308 and 1.79769e+308");
    QTest::newRow("Float NaN validate") << FactMetaData::valueTypeFloat << QVariant(std::nanf("")) << false << false << QVariant(std::nanf(""))
                                        << QStringLiteral("Value must be within -3.40282e+38 and 3.40282e+38");
    QTest::newRow("Float text") << FactMetaData::valueTypeFloat << QVariant("1.5") << false << true << QVariant(1.5f) << QString();
    QTest::newRow("Double text 1e3") << FactMetaData::valueTypeDouble << QVariant("1e3") << false << true << QVariant(1000.0) << QString();
    // The message prints the lower limit as 0, with no decimals, although it is stored as a
    // double.
    QTest::newRow("Elapsed negative") << FactMetaData::valueTypeElapsedSeconds << QVariant(-1.0) << false << false << QVariant(-1.0)
                                      << QStringLiteral("Value must be within 0 and 1.79769e+308");
    QTest::newRow("Int64 full") << FactMetaData::valueTypeInt64 << QVariant("-9223372036854775808") << false << true
                                << QVariant(std::numeric_limits<qlonglong>::min()) << QString();
    // Given as text so that all 64 bits matter: 18446744073709551615 has no exact double, and a
    // conversion by way of double would change it.
    QTest::newRow("Uint64 full") << FactMetaData::valueTypeUint64 << QVariant("18446744073709551615") << false << true
                                 << QVariant(std::numeric_limits<qulonglong>::max()) << QString();
    // A string accepts a value of another type by taking its text form.
    QTest::newRow("String anything") << FactMetaData::valueTypeString << QVariant(12.5) << false << true << QVariant("12.5") << QString();
    QTest::newRow("Bool text") << FactMetaData::valueTypeBool << QVariant("true") << false << true << QVariant(true) << QString();
    QTest::newRow("Bool 0") << FactMetaData::valueTypeBool << QVariant(0) << false << true << QVariant(false) << QString();
    // The length is passed explicitly, so the bytes are taken by count and not up to a terminator.
    // The result must be the same bytes, with no text conversion.
    QTest::newRow("Custom bytes") << FactMetaData::valueTypeCustom << QVariant(QByteArray("\x01\x02", 2)) << false << true
                                  << QVariant(QByteArray("\x01\x02", 2)) << QString();
}

void TestFactMetaData::convertAndValidateRaw()
{
    QFETCH(FactMetaData::ValueType_t, type);
    QFETCH(QVariant, input);
    QFETCH(bool, convertOnly);
    QFETCH(bool, result);
    QFETCH(QVariant, typed);
    QFETCH(QString, error);

    FactMetaData metaData(type);
    QVariant typedValue;
    // Starts with leftover text to prove that a successful call clears the error; the rows that
    // pass expect an empty string.
    QString errorString = QStringLiteral("stale");
    QCOMPARE(metaData.convertAndValidateRaw(input, convertOnly, typedValue, errorString), result);
    QCOMPARE(errorString, error);
    // An invalid expected value means the row says nothing about the output, so it is not
    // compared.
    if (typed.isValid()) {
        QCOMPARE(typedValue.userType(), typed.userType());
        if (typed.userType() == QMetaType::Double || typed.userType() == QMetaType::Float) {
            const double expected = typed.toDouble();
            // NaN needs its own test because it equals nothing. qFuzzyCompare is relative, so a
            // row expecting 0.0 would pass only on an exact 0.0.
            QVERIFY(std::isnan(expected) ? std::isnan(typedValue.toDouble()) : qFuzzyCompare(typedValue.toDouble(), expected));
        } else {
            QCOMPARE(typedValue, typed);
        }
    }
}

// Rows for limits narrower than the type's own. An empty error text marks the input as valid, so
// there is no separate result column.
void TestFactMetaData::convertAndValidateRawWithLimits_data()
{
    QTest::addColumn<FactMetaData::ValueType_t>("type");
    QTest::addColumn<QVariant>("min");
    QTest::addColumn<QVariant>("max");
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<QString>("error");

    QTest::newRow("Double 1..10 input 11") << FactMetaData::valueTypeDouble << QVariant(1.0) << QVariant(10.0) << QVariant(11)
                                           << QStringLiteral("Value must be within 1 and 10");
    // Limits are inclusive: 10 passes in the range 1 to 10, while 11 in the row above does not.
    QTest::newRow("Double 1..10 input 10") << FactMetaData::valueTypeDouble << QVariant(1.0) << QVariant(10.0) << QVariant(10) << QString();
    // Limits and input are all beyond 32 bits, so a comparison or message that narrowed them would
    // give a wrong answer.
    QTest::newRow("Int64 0..5e9 input 6e9") << FactMetaData::valueTypeInt64 << QVariant(qlonglong(0)) << QVariant(qlonglong(5000000000LL))
                                            << QVariant(qlonglong(6000000000LL)) << QStringLiteral("Value must be within 0 and 5000000000");
    QTest::newRow("Uint16 10..20 input 9") << FactMetaData::valueTypeUint16 << QVariant(10u) << QVariant(20u) << QVariant(9)
                                           << QStringLiteral("Value must be within 10 and 20");
}

void TestFactMetaData::convertAndValidateRawWithLimits()
{
    QFETCH(FactMetaData::ValueType_t, type);
    QFETCH(QVariant, min);
    QFETCH(QVariant, max);
    QFETCH(QVariant, input);
    QFETCH(QString, error);

    FactMetaData metaData(type);
    // Both limits lie inside the type's initial range, so the setters accept them without falling
    // back to the type's limits.
    metaData.setRawMin(min);
    metaData.setRawMax(max);
    QVariant typedValue;
    QString errorString;
    QCOMPARE(metaData.convertAndValidateRaw(input, false, typedValue, errorString), error.isEmpty());
    QCOMPARE(errorString, error);
    // convertOnly never checks the range
    QVERIFY(metaData.convertAndValidateRaw(input, true, typedValue, errorString));
}

void TestFactMetaData::convertAndValidateCooked()
{
    // Cooked range in degrees from centi-degree raw limits.
    FactMetaData metaData(FactMetaData::valueTypeDouble);
    // The limits are set before the units, and the cooked range must still come out translated:
    // 9000 centi-degrees / 100 = 90 degrees.
    metaData.setRawMin(-9000.0);
    metaData.setRawMax(9000.0);
    metaData.setRawUnits(QStringLiteral("centi-degrees"));
    QCOMPARE(metaData.cookedUnits(), QStringLiteral("deg"));

    QVariant typedValue;
    QString errorString;
    // The input is already in cooked units, so 45.5 is compared with the range -90 to 90 and not
    // with the raw range of -9000 to 9000.
    QVERIFY(metaData.convertAndValidateCooked(QStringLiteral("45.5"), false, typedValue, errorString));
    QCOMPARE(typedValue, QVariant(45.5));   // no translator applied
    // 91 would pass against the raw maximum of 9000; it fails because the cooked maximum is 90.
    // With convertOnly set, two lines further down, the same text is accepted.
    QVERIFY(!metaData.convertAndValidateCooked(QStringLiteral("91"), false, typedValue, errorString));
    QCOMPARE(errorString, QStringLiteral("Value must be within -90 and 90"));
    QVERIFY(metaData.convertAndValidateCooked(QStringLiteral("91"), true, typedValue, errorString));
    QVERIFY(!metaData.convertAndValidateCooked(QStringLiteral("x"), false, typedValue, errorString));
    QCOMPARE(errorString, QStringLiteral("Invalid number"));

    // Without units the cooked range equals the raw one, so the type's own limits 0 to 255 apply
    // to cooked input too.
    FactMetaData uint8(FactMetaData::valueTypeUint8);
    QVERIFY(!uint8.convertAndValidateCooked(QVariant(256), false, typedValue, errorString));
    QCOMPARE(errorString, QStringLiteral("Value must be within 0 and 255"));
}

namespace {
// Follows the validator convention: an empty string accepts the value, and any other text refuses
// it and becomes the error shown to the user.
QString refuseSeven(const QVariant& value)
{
    return value.toInt() == 7 ? QStringLiteral("Seven is not allowed") : QString();
}
}

// The validator runs as part of validation. 7 lies well inside the Int32 range and is refused by
// the validator alone, and convertOnly skips the validator just as it skips the range check.
void TestFactMetaData::customCookedValidator()
{
    FactMetaData metaData(FactMetaData::valueTypeInt32);
    metaData.setCustomCookedValidator(refuseSeven);
    QVariant typedValue;
    QString errorString;
    QVERIFY(!metaData.convertAndValidateCooked(7, false, typedValue, errorString));
    QCOMPARE(errorString, QStringLiteral("Seven is not allowed"));
    QVERIFY(metaData.convertAndValidateCooked(7, true, typedValue, errorString));
    QVERIFY(metaData.convertAndValidateCooked(8, false, typedValue, errorString));
}

// The test sets the range 0 to 100 for these rows. A value that had to be clamped comes back as a
// double even for Int32, while a value inside the range keeps its int type, so expected results
// are written as 0.0 and 100.0 next to 50.
void TestFactMetaData::clampValue_data()
{
    QTest::addColumn<FactMetaData::ValueType_t>("type");
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QVariant>("typed");

    QTest::newRow("Int32 below") << FactMetaData::valueTypeInt32 << QVariant("-5") << true << QVariant(0.0);
    QTest::newRow("Int32 above") << FactMetaData::valueTypeInt32 << QVariant("500") << true << QVariant(100.0);
    QTest::newRow("Int32 inside") << FactMetaData::valueTypeInt32 << QVariant("50") << true << QVariant(50);
    // Clamping repairs values outside the range, not text that is no number; such input makes the
    // call fail.
    QTest::newRow("Int32 abc") << FactMetaData::valueTypeInt32 << QVariant("abc") << false << QVariant();
    // NaN is neither below the minimum nor above the maximum, so there is no limit to clamp it to
    // and it passes through.
    QTest::newRow("Double NaN stays") << FactMetaData::valueTypeDouble << QVariant(std::nan("")) << true << QVariant(std::nan(""));
    QTest::newRow("Double above") << FactMetaData::valueTypeDouble << QVariant(100.5) << true << QVariant(100.0);
}

void TestFactMetaData::clampValue()
{
    QFETCH(FactMetaData::ValueType_t, type);
    QFETCH(QVariant, input);
    QFETCH(bool, result);
    QFETCH(QVariant, typed);

    FactMetaData metaData(type);
    // Limits are given in the variant type that matches the metadata type, double for Double and
    // int for Int32.
    metaData.setRawMin(type == FactMetaData::valueTypeDouble ? QVariant(0.0) : QVariant(0));
    metaData.setRawMax(type == FactMetaData::valueTypeDouble ? QVariant(100.0) : QVariant(100));
    QVariant typedValue;
    QCOMPARE(metaData.clampValue(input, typedValue), result);
    // A failed clamp promises nothing about typedValue, so the checks below would be meaningless.
    if (!result) {
        return;
    }
    QCOMPARE(typedValue.userType(), typed.userType());
    if (std::isnan(typed.toDouble())) {
        QVERIFY(std::isnan(typedValue.toDouble()));
    } else {
        QCOMPARE(typedValue, typed);
    }
}

// A minimum can be raised but not lowered again. After 10, asking for 5 logs a warning and sets
// the minimum to the type's own, INT_MIN, so neither 5 nor 10 remains. The flag
// minIsDefaultForType still reads false then, although the value equals the type's limit.
void TestFactMetaData::setRawMinBelowCurrentFallsBackToTypeMin()
{
    FactMetaData metaData(FactMetaData::valueTypeInt32, QStringLiteral("ALT"));
    metaData.setRawMin(10);
    QCOMPARE(metaData.rawMin(), QVariant(10));
    QVERIFY(!metaData.minIsDefaultForType());
    // A pattern is used because just the start of the message and the fact's name ALT are of
    // interest here.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Attempt to set min below allowable value for fact:.*ALT")));
    metaData.setRawMin(5);
    QCOMPARE(metaData.rawMin(), QVariant(INT_MIN));
    QVERIFY(!metaData.minIsDefaultForType());
}

// The mirror case for the maximum: 200 is a valid Uint8, yet it is above the current maximum of
// 100, so the call ends at the type's limit of 255 instead of 200.
void TestFactMetaData::setRawMaxAboveCurrentFallsBackToTypeMax()
{
    FactMetaData metaData(FactMetaData::valueTypeUint8);
    metaData.setRawMax(100);
    QCOMPARE(metaData.rawMax(), QVariant(100));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Attempt to set max above allowable value")));
    metaData.setRawMax(200);
    QCOMPARE(metaData.rawMax(), QVariant(255));
}

void TestFactMetaData::rawDefaultValue()
{
    FactMetaData doubleMetaData(FactMetaData::valueTypeDouble);
    QTest::ignoreMessage(QtWarningMsg, "Attempt to access unavailable default value");
    // Reading a default that was never set logs a warning and yields 0, so callers have to ask
    // defaultValueAvailable to tell a real 0 from a missing one.
    QCOMPARE(doubleMetaData.rawDefaultValue(), QVariant(0));
    // NaN is accepted as a default for a floating type, even though convertAndValidateRaw refuses
    // NaN as a value.
    doubleMetaData.setRawDefaultValue(std::nan(""));
    QVERIFY(doubleMetaData.defaultValueAvailable());
    QVERIFY(std::isnan(doubleMetaData.rawDefaultValue().toDouble()));

    FactMetaData intMetaData(FactMetaData::valueTypeInt32);
    // With the minimum at 0 a default of -1 is refused and no default becomes available; nothing
    // is clamped. A later valid default of 3 still goes through.
    intMetaData.setRawMin(0);
    QTest::ignoreMessage(QtWarningMsg, "Attempt to set default value which is outside min/max range");
    intMetaData.setRawDefaultValue(-1);
    QVERIFY(!intMetaData.defaultValueAvailable());
    intMetaData.setRawDefaultValue(3);
    QCOMPARE(intMetaData.rawDefaultValue(), QVariant(3));

    // A string has no limits, so the range check must not stand in the way of its default.
    FactMetaData stringMetaData(FactMetaData::valueTypeString);
    stringMetaData.setRawDefaultValue(QStringLiteral("abc"));
    QCOMPARE(stringMetaData.rawDefaultValue(), QVariant(QStringLiteral("abc")));
}

// The translator for gimbal-degrees flips the sign, which turns the range around: raw -90 becomes
// 90 and raw 0 becomes 0. The cooked limits must be swapped, or the minimum would be 90 and the
// maximum 0 and no value could pass.
void TestFactMetaData::cookedRangeWithSignChangingTranslator()
{
    FactMetaData metaData(FactMetaData::valueTypeDouble);
    metaData.setRawMin(-90.0);
    metaData.setRawMax(0.0);
    metaData.setRawUnits(QStringLiteral("gimbal-degrees"));
    QCOMPARE(metaData.cookedMin(), QVariant(0.0));
    QCOMPARE(metaData.cookedMax(), QVariant(90.0));

    // NaN as a maximum must not disturb the ordering of the cooked limits. Comparisons with NaN
    // are false, so a careless swap could move it into the minimum; the minimum has to stay 5 and
    // the NaN has to stay the maximum.
    FactMetaData nanMax(FactMetaData::valueTypeDouble);
    nanMax.setRawMin(5.0);
    nanMax.setRawMax(std::nan(""));
    QCOMPARE(nanMax.cookedMin(), QVariant(5.0));
    QVERIFY(std::isnan(nanMax.cookedMax().toDouble()));
}

// Covers how enum entries replace unit translation, how a bad list is refused, and how single
// entries are appended.
void TestFactMetaData::enumInfo()
{
    FactMetaData metaData(FactMetaData::valueTypeDouble);
    metaData.setRawUnits(QStringLiteral("rad"));
    QCOMPARE(metaData.cookedUnits(), QStringLiteral("deg"));
    metaData.setEnumInfo({ QStringLiteral("Off"), QStringLiteral("On") }, { 0.0, 1.0 });
    QCOMPARE(metaData.enumStrings(), QStringList({ QStringLiteral("Off"), QStringLiteral("On") }));
    // Enumerated values are shown as they are stored.
    QCOMPARE(metaData.cookedUnits(), QStringLiteral("rad"));
    // The radian translator is gone as well as its label: 1.0 stays 1.0, where degrees would give
    // about 57.3.
    QCOMPARE(metaData.rawTranslator()(QVariant(1.0)), QVariant(1.0));

    QTest::ignoreMessage(QtWarningMsg, "Count mismatch strings:values 3 2");
    // Three names with two values cannot be paired, so the whole call is refused and the earlier
    // Off and On entries stay.
    metaData.setEnumInfo({ QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") }, { 1, 2 });
    QCOMPARE(metaData.enumStrings().count(), 2);
    QCOMPARE(metaData.enumValues(), QVariantList({ 0.0, 1.0 }));

    // Appends to the existing entries, whereas setEnumInfo above replaces the whole list.
    metaData.addEnumInfo(QStringLiteral("Auto"), 2.0);
    QCOMPARE(metaData.enumStrings().count(), 3);
    // Bitmask entries are kept in lists of their own, so adding one does not mix it with the three
    // enum values.
    metaData.addBitmaskInfo(QStringLiteral("Bit0"), 1);
    QCOMPARE(metaData.bitmaskValues(), QVariantList({ 1 }));
}

void TestFactMetaData::removeEnumInfo()
{
    FactMetaData metaData(FactMetaData::valueTypeInt32);
    metaData.setEnumInfo({ QStringLiteral("A"), QStringLiteral("B") }, { 1, 2 });
    // The argument is a value, not an index: removing 1 drops "A", which sits at index 0. Name and
    // value go together, which keeps the two lists aligned.
    metaData.removeEnumInfo(1);
    QCOMPARE(metaData.enumStrings(), QStringList({ QStringLiteral("B") }));
    QCOMPARE(metaData.enumValues(), QVariantList({ 2 }));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Value does not exist in fact:")));
    // An unknown value logs a warning and leaves the lists as they are.
    metaData.removeEnumInfo(7);
    QCOMPARE(metaData.enumValues().count(), 1);
}

// Marking a value as volatile also makes it read only. Passing false must not set the read only
// flag as a side effect, so that call is checked first.
void TestFactMetaData::volatileImpliesReadOnly()
{
    FactMetaData metaData(FactMetaData::valueTypeInt32);
    metaData.setVolatileValue(false);
    QVERIFY(!metaData.readOnly());
    metaData.setVolatileValue(true);
    QVERIFY(metaData.volatileValue());
    QVERIFY(metaData.readOnly());
}

// Assignment replaces the description, including the type, Int8 to Double here, but not the
// QObject parent and not the custom validator. Code that assigns metadata has to set a validator
// again if it needs one.
void TestFactMetaData::assignmentCopiesFieldsButNotValidator()
{
    FactMetaData source(FactMetaData::valueTypeDouble, QStringLiteral("SPEED"));
    source.setRawUnits(QStringLiteral("norm"));
    source.setRawMin(0.0);
    source.setRawMax(1.0);
    source.setRawDefaultValue(0.5);
    source.setShortDescription(QStringLiteral("Speed"));
    source.setVehicleRebootRequired(true);
    source.setCustomCookedValidator(refuseSeven);

    // Declared before copy so that copy is destroyed first and leaves its parent; in the other
    // order the parent would try to delete an object on the stack.
    QObject parent;
    FactMetaData copy(FactMetaData::valueTypeInt8, &parent);
    copy = source;
    QCOMPARE(copy.parent(), &parent);
    QCOMPARE(copy.type(), FactMetaData::valueTypeDouble);
    QCOMPARE(copy.name(), QStringLiteral("SPEED"));
    QCOMPARE(copy.cookedUnits(), QStringLiteral("%"));
    // Checks that the translator itself is carried over and not just the unit text: 0.5 * 100 =
    // 50.
    QCOMPARE(copy.rawTranslator()(0.5), QVariant(50.0));
    QCOMPARE(copy.rawMax(), QVariant(1.0));
    QCOMPARE(copy.rawDefaultValue(), QVariant(0.5));
    QVERIFY(copy.vehicleRebootRequired());
    // An empty function object converts to false, so this means no validator is set.
    QVERIFY(!copy.customCookedValidator());
}

// Sizes are in bytes. Custom has a fixed 128, and String has no fixed size, so it logs a warning
// and returns 0. Callers must be ready for that 0.
void TestFactMetaData::typeToSize()
{
    QCOMPARE(FactMetaData::typeToSize(FactMetaData::valueTypeUint8), 1);
    QCOMPARE(FactMetaData::typeToSize(FactMetaData::valueTypeInt16), 2);
    QCOMPARE(FactMetaData::typeToSize(FactMetaData::valueTypeFloat), 4);
    QCOMPARE(FactMetaData::typeToSize(FactMetaData::valueTypeInt64), 8);
    QCOMPARE(FactMetaData::typeToSize(FactMetaData::valueTypeCustom), 128);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Unsupported fact value type")));
    QCOMPARE(FactMetaData::typeToSize(FactMetaData::valueTypeString), 0);
}

void TestFactMetaData::copyForType_data()
{
    // Metadata of one type given to a value of another (the vehicle's).
    QTest::addColumn<FactMetaData::ValueType_t>("metaType");
    QTest::addColumn<QVariant>("min");                  // invalid: the type's own
    QTest::addColumn<QVariant>("max");
    QTest::addColumn<QVariantList>("choices");
    QTest::addColumn<QVariantList>("bits");
    QTest::addColumn<FactMetaData::ValueType_t>("type");
    // The expected limits are plain doubles, so one column serves both integer and floating target
    // types.
    QTest::addColumn<double>("copyMin");
    QTest::addColumn<double>("copyMax");
    QTest::addColumn<QVariantList>("copyChoices");
    QTest::addColumn<QVariantList>("copyBits");

    const QVariant none;
    // The range 0 to 1000 is cut to what 8 bits can hold, 0 to 255, and the choice 300 disappears
    // because it cannot be stored. Choices that remain are converted to the target's variant type,
    // hence 0u and 200u.
    QTest::newRow("range above an 8-bit type") << FactMetaData::valueTypeInt32 << QVariant(0) << QVariant(1000)
        << QVariantList{ 0, 200, 300 } << QVariantList{} << FactMetaData::valueTypeUint8
        << 0.0 << 255.0 << QVariantList{ 0u, 200u } << QVariantList{};
    // The lower limit rises from -50 to 0 while the upper limit 50 survives, and the choice -1 is
    // dropped instead of wrapping to 255.
    QTest::newRow("negative part of the range") << FactMetaData::valueTypeInt32 << QVariant(-50) << QVariant(50)
        << QVariantList{ -1, 1 } << QVariantList{} << FactMetaData::valueTypeUint8
        << 0.0 << 50.0 << QVariantList{ 1u } << QVariantList{};
    // Tests the edges from both sides: -128 and 127 are kept, -129 and 128 are dropped.
    QTest::newRow("signed 8-bit") << FactMetaData::valueTypeInt32 << QVariant(-1000) << QVariant(1000)
        << QVariantList{ -129, -128, 127, 128 } << QVariantList{} << FactMetaData::valueTypeInt8
        << -128.0 << 127.0 << QVariantList{ -128, 127 } << QVariantList{};
    // Limits are rounded inwards, so 0.5 to 2.5 becomes 1 to 2; rounding to the nearest would give
    // 3, outside the source range. Choices with a fraction are dropped, not rounded, which leaves
    // 1 alone.
    QTest::newRow("fractional range and choices on an integer") << FactMetaData::valueTypeFloat << QVariant(0.5f) << QVariant(2.5f)
        << QVariantList{ 0.5f, 1.0f, 2.5f } << QVariantList{} << FactMetaData::valueTypeInt32
        << 1.0 << 2.0 << QVariantList{ 1 } << QVariantList{};
    // 128 is the highest bit of an 8 bit value; 256 and 512 would need a ninth and a tenth bit, so
    // they are removed.
    QTest::newRow("bits beyond 8 bits") << FactMetaData::valueTypeInt32 << none << none
        << QVariantList{} << QVariantList{ 1, 128, 256, 512 } << FactMetaData::valueTypeUint8
        << 0.0 << 255.0 << QVariantList{} << QVariantList{ 1u, 128u };
    // 1000 to 2000 and 0 to 255 have nothing in common, and cutting one by the other would give an
    // empty range that refuses everything. The target type's full range is used instead.
    QTest::newRow("range beside the type's: the type's") << FactMetaData::valueTypeInt32 << QVariant(1000) << QVariant(2000)
        << QVariantList{} << QVariantList{} << FactMetaData::valueTypeUint8
        << 0.0 << 255.0 << QVariantList{} << QVariantList{};
    // Limits that were never set follow the new type and are not carried over as Int32 numbers.
    QTest::newRow("type's own limits follow") << FactMetaData::valueTypeInt32 << none << none
        << QVariantList{} << QVariantList{} << FactMetaData::valueTypeInt16
        << -32768.0 << 32767.0 << QVariantList{} << QVariantList{};
    // -1e300 is beyond what a float can hold, so the lower limit becomes -FLT_MAX, while the upper
    // limit 5 is kept. The choice 1e300 is dropped for the same reason.
    QTest::newRow("double range into float") << FactMetaData::valueTypeDouble << QVariant(-1e300) << QVariant(5.0)
        << QVariantList{ 1e300, 2.5 } << QVariantList{} << FactMetaData::valueTypeFloat
        << -static_cast<double>(FLT_MAX) << 5.0 << QVariantList{ 2.5f } << QVariantList{};
    QTest::newRow("integer into float keeps all") << FactMetaData::valueTypeInt32 << QVariant(0) << QVariant(1000)
        << QVariantList{ 0, 300 } << QVariantList{} << FactMetaData::valueTypeFloat
        << 0.0 << 1000.0 << QVariantList{ 0.0f, 300.0f } << QVariantList{};
}

void TestFactMetaData::copyForType()
{
    QFETCH(FactMetaData::ValueType_t, metaType);
    QFETCH(QVariant, min);
    QFETCH(QVariant, max);
    QFETCH(QVariantList, choices);
    QFETCH(QVariantList, bits);
    QFETCH(FactMetaData::ValueType_t, type);
    QFETCH(double, copyMin);
    QFETCH(double, copyMax);
    QFETCH(QVariantList, copyChoices);
    QFETCH(QVariantList, copyBits);

    FactMetaData metaData(metaType, QStringLiteral("P"));
    // The minimum alone decides whether limits are set, so a row has to give both limits or
    // neither.
    if (min.isValid()) {
        metaData.setRawMin(min);
        metaData.setRawMax(max);
    }
    for (const QVariant& choice : choices) {
        // The label is built from the value, so that the check below can tell whether a label
        // still belongs to its value after entries were dropped.
        metaData.addEnumInfo(QStringLiteral("choice %1").arg(choice.toString()), choice);
    }
    for (const QVariant& bit : bits) {
        metaData.addBitmaskInfo(QStringLiteral("bit %1").arg(bit.toString()), bit);
    }
    QObject owner;
    FactMetaData* copy = metaData.copyForType(type, &owner);
    QCOMPARE(copy->type(), type);
    QCOMPARE(copy->rawMin().toDouble(), copyMin);
    QCOMPARE(copy->rawMax().toDouble(), copyMax);
    QCOMPARE(copy->enumValues(), copyChoices);
    // Labels and values are parallel lists, so dropping an entry must shorten both.
    QCOMPARE(copy->enumStrings().count(), copyChoices.count());
    for (int i = 0; i < copyChoices.count(); i++) {
        // Catches a copy that filters the values but not the names: with choices -1 and 1 cut to
        // 1, the first label must read "choice 1" and not "choice -1".
        QCOMPARE(copy->enumStrings().at(i), QStringLiteral("choice %1").arg(copyChoices.at(i).toString()));
    }
    QCOMPARE(copy->bitmaskValues(), copyBits);
    QCOMPARE(copy->bitmaskStrings().count(), copyBits.count());

    // What the copy accepts fits the type.
    QVariant typed;
    QString error;
    // One above the maximum must be refused, for example 256 for a range ending at 255. The second
    // condition covers a maximum of DBL_MAX, where adding 1 does not change the number and the
    // value would still be in range.
    QVERIFY(!copy->convertAndValidateRaw(copyMax + 1, false, typed, error) || copyMax >= DBL_MAX);
    // The maximum itself is allowed. This call has to be the last before the next check, because
    // it leaves the accepted value in typed.
    QVERIFY(copy->convertAndValidateRaw(copyMax, false, typed, error));
    QVERIFY(FactMetaData::valueFitsType(type, typed));
}

// The moc include below has to come after the class declaration, since the generated code refers
// to the complete class.
QTEST_GUILESS_MAIN(TestFactMetaData)
#include "tst_FactMetaData.moc"
