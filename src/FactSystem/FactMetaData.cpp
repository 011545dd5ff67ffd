/*
 * Describes the values of facts: type, limits, labels, units, and how a value is converted,
 * checked and translated between raw and cooked form. Incoming variants pass through
 * convertToType, and compareToRange then judges them against raw or cooked limits. When metadata
 * is built from JSON the order matters: labels come before units, because labelled values are not
 * translated, and the default comes before min and max and is clamped at the end. Translators come
 * from two tables, the second depending on the units settings. copyForType adapts metadata to
 * another type.
 */
#include "FactMetaData.h"

#include "JsonHelper.h"
#include "VyrLoggingCategory.h"

#include <QCoreApplication>
#include <QHash>
#include <QLocale>

#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>

VYR_LOGGING_CATEGORY(FactMetaDataLog, "FactMetaDataLog")

const char* FactMetaData::kDefaultCategory = QT_TRANSLATE_NOOP("FactMetaData", "Other");
// QT_TRANSLATE_NOOP only marks the text for the translation tools. The constant itself, and so the
// group stored by the constructor, stays untranslated.
const char* FactMetaData::kDefaultGroup    = QT_TRANSLATE_NOOP("FactMetaData", "Misc");

namespace {

// ---------------------------------------------------------------------------------------------
// Numeric conversions. Unlike QVariant's own conversions these never wrap: a negative value
// does not become a huge unsigned one, NaN and out-of-range doubles fail instead of giving
// an arbitrary integer.

constexpr double kTwoPow63 = 9223372036854775808.0;
// Powers of two are exact as doubles. The largest qint64, 2^63 - 1, is not: converted to double it
// rounds up to 2^63. The checks below therefore test with >= against the power instead of >
// against the integer limit.
constexpr double kTwoPow64 = 18446744073709551616.0;

bool isFloatingVariant(const QVariant& v)
{
    const int t = v.userType();
    return t == QMetaType::Double || t == QMetaType::Float;
}

// A QByteArray counts as text, so the bytes "42" are parsed like the string "42".
bool isTextVariant(const QVariant& v)
{
    const int t = v.userType();
    return t == QMetaType::QString || t == QMetaType::QByteArray;
}

// Unsigned kinds need their own path: read through toLongLong, a value above 2^63 - 1 would turn
// negative.
bool isUnsignedIntegerVariant(const QVariant& v)
{
    switch (v.userType()) {
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

// Doubles are rounded to the nearest whole number with halves going away from zero, so 2.5 gives 3
// and -2.5 gives -3. Text is not rounded: "2.5" is not an integer and fails. out is written on
// success alone, so the caller's initial value survives a failure.
bool variantToInt64(const QVariant& v, qint64& out)
{
    if (isFloatingVariant(v)) {
        const double d = v.toDouble();
        if (!std::isfinite(d)) {
            return false;
        }
        const double r = std::round(d);
        // The lower bound is inclusive, since -2^63 is a valid qint64, and the upper one is
        // exclusive. Casting a double outside the integer's range is undefined behaviour in C++,
        // so the test must come before the cast.
        if (r < -kTwoPow63 || r >= kTwoPow63) {
            return false;
        }
        out = static_cast<qint64>(r);
        return true;
    }
    if (isUnsignedIntegerVariant(v)) {
        const qulonglong u = v.toULongLong();
        if (u > static_cast<qulonglong>(std::numeric_limits<qint64>::max())) {
            return false;
        }
        out = static_cast<qint64>(u);
        return true;
    }
    bool ok = false;
    const qint64 value = isTextVariant(v) ? v.toString().toLongLong(&ok) : v.toLongLong(&ok);
    if (!ok) {
        return false;
    }
    out = value;
    return true;
}

bool variantToUInt64(const QVariant& v, quint64& out)
{
    if (isFloatingVariant(v)) {
        const double d = v.toDouble();
        if (!std::isfinite(d)) {
            return false;
        }
        const double r = std::round(d);
        // Rounding comes first, so -0.4 becomes zero and is accepted, while -0.6 becomes -1 and
        // fails.
        if (r < 0 || r >= kTwoPow64) {
            return false;
        }
        out = static_cast<quint64>(r);
        return true;
    }
    if (isUnsignedIntegerVariant(v)) {
        out = v.toULongLong();
        return true;
    }
    bool ok = false;
    if (isTextVariant(v)) {
        // Trimming lets the sign be found behind leading blanks. Text with a minus sign is refused
        // outright, "-0" included.
        const QString text = v.toString().trimmed();
        if (text.startsWith(QLatin1Char('-'))) {
            return false;
        }
        out = text.toULongLong(&ok);
        return ok;
    }
    // What is left are signed integers, bool and other kinds QVariant can read as a whole number.
    // They are read as signed first so that a negative value can be seen and refused.
    const qint64 value = v.toLongLong(&ok);
    if (!ok || value < 0) {
        return false;
    }
    out = static_cast<quint64>(value);
    return true;
}

// Saturating conversions of already typed values, used for comparisons with the limits.
qint64 nativeInt64(const QVariant& v)
{
    if (isFloatingVariant(v)) {
        const double d = v.toDouble();
        // NaN has to be settled before the comparisons below, which are all false for it and would
        // let it reach the cast. As a limit or value it then counts as 0.
        if (std::isnan(d)) {
            return 0;
        }
        if (d <= -kTwoPow63) {
            return std::numeric_limits<qint64>::min();
        }
        if (d >= kTwoPow63) {
            return std::numeric_limits<qint64>::max();
        }
        return static_cast<qint64>(std::round(d));
    }
    if (isUnsignedIntegerVariant(v)) {
        const qulonglong u = v.toULongLong();
        return u > static_cast<qulonglong>(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : static_cast<qint64>(u);
    }
    qint64 value = 0;
    return variantToInt64(v, value) ? value : 0;
}

quint64 nativeUInt64(const QVariant& v)
{
    if (isFloatingVariant(v)) {
        const double d = v.toDouble();
        if (std::isnan(d) || d <= 0) {
            return 0;
        }
        if (d >= kTwoPow64) {
            return std::numeric_limits<quint64>::max();
        }
        return static_cast<quint64>(std::round(d));
    }
    if (isUnsignedIntegerVariant(v)) {
        return v.toULongLong();
    }
    bool ok = false;
    // The signed read handles ordinary and negative text. "18446744073709551615" is too large for
    // it and is read as unsigned further down. Text that is no number at all ends as 0.
    const qint64 value = isTextVariant(v) ? v.toString().toLongLong(&ok) : v.toLongLong(&ok);
    if (ok) {
        return value < 0 ? 0 : static_cast<quint64>(value);
    }
    quint64 u = 0;
    return variantToUInt64(v, u) ? u : 0;
}

bool isUnsignedType(FactMetaData::ValueType_t type)
{
    return type == FactMetaData::valueTypeUint8 || type == FactMetaData::valueTypeUint16
        || type == FactMetaData::valueTypeUint32 || type == FactMetaData::valueTypeUint64;
}

bool isSignedType(FactMetaData::ValueType_t type)
{
    return type == FactMetaData::valueTypeInt8 || type == FactMetaData::valueTypeInt16
        || type == FactMetaData::valueTypeInt32 || type == FactMetaData::valueTypeInt64;
}

// Bool, String and Custom are left out, so the range checks guarded by this test pass over them.
bool isNumericType(FactMetaData::ValueType_t type)
{
    return isUnsignedType(type) || isSignedType(type) || type == FactMetaData::valueTypeFloat
        || type == FactMetaData::valueTypeDouble || type == FactMetaData::valueTypeElapsedSeconds;
}

// Converts a value to the variant type of the fact type. Answers whether it succeeded.
bool convertToType(FactMetaData::ValueType_t type, const QVariant& value, QVariant& typedValue)
{
    switch (type) {
    case FactMetaData::valueTypeUint8:
    case FactMetaData::valueTypeUint16:
    case FactMetaData::valueTypeUint32: {
        quint64 u = 0;
        // The 8, 16 and 32 bit types share one variant kind, and the limit tested here is that of
        // 32 bits. 300 converted as Uint8 succeeds and gives the uint 300, so a range check such
        // as valueFitsType must follow wherever the narrower limit matters.
        if (!variantToUInt64(value, u) || u > UINT_MAX) {
            return false;
        }
        typedValue = QVariant(static_cast<uint>(u));
        return true;
    }
    case FactMetaData::valueTypeInt8:
    case FactMetaData::valueTypeInt16:
    case FactMetaData::valueTypeInt32: {
        qint64 i = 0;
        // As for the unsigned types, this is the 32 bit limit: 200 converted as Int8 succeeds and
        // stays 200.
        if (!variantToInt64(value, i) || i < INT_MIN || i > INT_MAX) {
            return false;
        }
        typedValue = QVariant(static_cast<int>(i));
        return true;
    }
    case FactMetaData::valueTypeUint64: {
        quint64 u = 0;
        if (!variantToUInt64(value, u)) {
            return false;
        }
        typedValue = QVariant(static_cast<qulonglong>(u));
        return true;
    }
    case FactMetaData::valueTypeInt64: {
        qint64 i = 0;
        if (!variantToInt64(value, i)) {
            return false;
        }
        typedValue = QVariant(static_cast<qlonglong>(i));
        return true;
    }
    case FactMetaData::valueTypeFloat: {
        bool ok = false;
        // Narrowing a double such as 1e39 gives infinity with ok still true. valueFitsType looks
        // at the source value to catch that case.
        const float f = value.toFloat(&ok);
        if (!ok) {
            return false;
        }
        typedValue = QVariant(f);
        return true;
    }
    case FactMetaData::valueTypeDouble:
    case FactMetaData::valueTypeElapsedSeconds: {
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (!ok) {
            return false;
        }
        typedValue = QVariant(d);
        return true;
    }
    case FactMetaData::valueTypeString:
        // String, Bool and Custom conversions report success whatever the input. Bool follows
        // QVariant::toBool, for which the texts "0" and "false" are false.
        typedValue = QVariant(value.toString());
        return true;
    case FactMetaData::valueTypeBool:
        typedValue = QVariant(value.toBool());
        return true;
    case FactMetaData::valueTypeCustom:
        typedValue = QVariant(value.toByteArray());
        return true;
    }
    // Reached when type holds a number outside the enumeration, for example after a cast.
    return false;
}

// -1 below, 0 within, 1 above the range, compared in the native type of the fact type.
// NaN (Float, Double, ElapsedSeconds) answers 2: outside, on neither side.
int compareToRange(FactMetaData::ValueType_t type, const QVariant& value, const QVariant& min, const QVariant& max)
{
    // Each family is compared in its own type because one common type would lose digits: as
    // doubles, the Uint64 values 2^53 and 2^53 + 1 are equal.
    if (isUnsignedType(type)) {
        const quint64 v = nativeUInt64(value);
        return v < nativeUInt64(min) ? -1 : (v > nativeUInt64(max) ? 1 : 0);
    }
    if (isSignedType(type)) {
        const qint64 v = nativeInt64(value);
        return v < nativeInt64(min) ? -1 : (v > nativeInt64(max) ? 1 : 0);
    }
    if (type == FactMetaData::valueTypeFloat) {
        // Both sides are narrowed to float. The float nearest to 0.1 is slightly larger than the
        // double 0.1, so comparing as doubles would put a Float value of 0.1 above a maximum of
        // 0.1.
        const float v = value.toFloat();
        // Without this test NaN would fail both comparisons and come out as 0, within the range.
        // The separate answer 2 lets callers that validate refuse it and callers that clamp leave
        // it alone.
        if (std::isnan(v)) {
            return 2;
        }
        return v < min.toFloat() ? -1 : (v > max.toFloat() ? 1 : 0);
    }
    if (type == FactMetaData::valueTypeDouble || type == FactMetaData::valueTypeElapsedSeconds) {
        const double v = value.toDouble();
        if (std::isnan(v)) {
            return 2;
        }
        return v < min.toDouble() ? -1 : (v > max.toDouble() ? 1 : 0);
    }
    return 0;
}

QString limitToString(FactMetaData::ValueType_t type, const QVariant& limit, bool floatAsFloat)
{
    switch (type) {
    case FactMetaData::valueTypeUint8:
    case FactMetaData::valueTypeUint16:
    case FactMetaData::valueTypeUint32:
        // A cooked limit is a double and may exceed 32 bits after translation, so it is clamped
        // before the cast. An Int32 maximum of 2147483647 in "norm" units is 214748364700 when
        // cooked and is shown as 2147483647.
        return QString::number(static_cast<uint>(qMin<quint64>(nativeUInt64(limit), UINT_MAX)));
    case FactMetaData::valueTypeInt8:
    case FactMetaData::valueTypeInt16:
    case FactMetaData::valueTypeInt32:
        return QString::number(static_cast<int>(qBound<qint64>(INT_MIN, nativeInt64(limit), INT_MAX)));
    case FactMetaData::valueTypeUint64:
        return QString::number(nativeUInt64(limit));
    case FactMetaData::valueTypeInt64:
        return QString::number(nativeInt64(limit));
    case FactMetaData::valueTypeFloat:
        // Cooked limits are passed with floatAsFloat set and lose any digits a float cannot hold
        // before being printed. Raw limits are printed from the double.
        return floatAsFloat ? QString::number(limit.toFloat()) : QString::number(limit.toDouble());
    default:
        return QString::number(limit.toDouble());
    }
}

// ---------------------------------------------------------------------------------------------
// Translators

constexpr double kRadiansToDegrees = 57.29577951308232;
constexpr double kDegreesToRadians = 0.017453292519943295;

// Stands for no translation. Both translator members start with it, so they can be called without
// testing for an empty function.
QVariant identityTranslator(const QVariant& from) { return from; }

QVariant centiDegreesToDegrees(const QVariant& v)   { return QVariant(v.toDouble() / 100.0); }
QVariant degreesToCentiDegrees(const QVariant& v)
{
    // Adding 0.5 before floor rounds to the nearest whole number: 12.346 deg gives floor(1235.1) =
    // 1235, and -12.346 gives floor(-1234.1) = -1235. A plain cast would cut towards zero and give
    // 1234.
    const double scaled = std::floor(v.toDouble() * 100.0 + 0.5);
    if (!std::isfinite(scaled) || scaled < INT_MIN || scaled > INT_MAX) {
        return QVariant(scaled);    // cannot be held as an int; the raw conversion refuses it
    }
    return QVariant(static_cast<int>(scaled));
}
QVariant radiansToDegrees(const QVariant& v)        { return QVariant(v.toDouble() * kRadiansToDegrees); }
QVariant degreesToRadians(const QVariant& v)        { return QVariant(v.toDouble() * kDegreesToRadians); }
// Its own inverse, so the table can use it in both directions. It also reverses order, which is
// why cookedMin and cookedMax look at both raw limits.
QVariant negate(const QVariant& v)                  { return QVariant(v.toDouble() * -1.0); }
QVariant normToPercent(const QVariant& v)           { return QVariant(v.toDouble() * 100.0); }
QVariant percentToNorm(const QVariant& v)           { return QVariant(v.toDouble() / 100.0); }

QVariant metersToFeet(const QVariant& v)            { return QVariant(v.toDouble() / 0.3048); }
QVariant feetToMeters(const QVariant& v)            { return QVariant(v.toDouble() * 0.3048); }
QVariant centimetersToInches(const QVariant& v)     { return QVariant(v.toDouble() / 2.54); }
QVariant inchesToCentimeters(const QVariant& v)     { return QVariant(v.toDouble() * 2.54); }
QVariant squareMetersToSquareKilometers(const QVariant& v) { return QVariant(v.toDouble() * 0.000001); }
QVariant squareKilometersToSquareMeters(const QVariant& v) { return QVariant(v.toDouble() * 1000000.0); }
QVariant squareMetersToHectares(const QVariant& v)  { return QVariant(v.toDouble() * 0.0001); }
QVariant hectaresToSquareMeters(const QVariant& v)  { return QVariant(v.toDouble() * 10000.0); }
QVariant squareMetersToSquareFeet(const QVariant& v) { return QVariant(v.toDouble() * 10.7639); }
QVariant squareFeetToSquareMeters(const QVariant& v) { return QVariant(v.toDouble() * 0.0929); }
QVariant squareMetersToAcres(const QVariant& v)     { return QVariant(v.toDouble() * 0.000247105); }
QVariant acresToSquareMeters(const QVariant& v)     { return QVariant(v.toDouble() * 4046.86); }
QVariant squareMetersToSquareMiles(const QVariant& v) { return QVariant(v.toDouble() * 0.000000386102); }
QVariant squareMilesToSquareMeters(const QVariant& v) { return QVariant(v.toDouble() * 258999039.98855); }
// Metres per second divided by the 1609.344 metres of a mile, times 3600 seconds: 10 m/s is about
// 22.37 mph.
QVariant metersPerSecondToMilesPerHour(const QVariant& v) { return QVariant(v.toDouble() / 1609.344 * 3600.0); }
QVariant milesPerHourToMetersPerSecond(const QVariant& v) { return QVariant(v.toDouble() * 1609.344 / 3600.0); }
QVariant metersPerSecondToKilometersPerHour(const QVariant& v) { return QVariant(v.toDouble() / 1000.0 * 3600.0); }
QVariant kilometersPerHourToMetersPerSecond(const QVariant& v) { return QVariant(v.toDouble() * 1000.0 / 3600.0); }
QVariant metersPerSecondToKnots(const QVariant& v)  { return QVariant(v.toDouble() * 3600.0 / 1852.0); }
QVariant knotsToMetersPerSecond(const QVariant& v)  { return QVariant(v.toDouble() * 0.5144444444444445); }
QVariant celsiusToFahrenheit(const QVariant& v)     { return QVariant(v.toDouble() * 1.8 + 32.0); }
QVariant fahrenheitToCelsius(const QVariant& v)     { return QVariant((v.toDouble() - 32.0) * 0.5555555555555556); }
QVariant gramsToKilograms(const QVariant& v)        { return QVariant(v.toDouble() / 1000.0); }
QVariant kilogramsToGrams(const QVariant& v)        { return QVariant(v.toDouble() * 1000.0); }
QVariant gramsToOunces(const QVariant& v)           { return QVariant(v.toDouble() / 28.3495); }
QVariant ouncesToGrams(const QVariant& v)           { return QVariant(v.toDouble() * 28.3495); }
QVariant gramsToPounds(const QVariant& v)           { return QVariant(v.toDouble() / 453.592); }
QVariant poundsToGrams(const QVariant& v)           { return QVariant(v.toDouble() * 453.592); }

// The translators are named after their input: rawTranslator takes a raw value and gives a cooked
// one, cookedTranslator takes a cooked value and gives a raw one. Swapping them in a row would
// apply the factor in the wrong direction.
struct BuiltInTranslation {
    const char*              rawUnits;
    const char*              cookedUnits;
    FactMetaData::Translator rawTranslator;
    FactMetaData::Translator cookedTranslator;
};

// Translations that do not depend on a units setting. _setBuiltInTranslator tries these rows first
// and compares the raw units without regard to case. A raw 0.25 in "norm" is shown as 25 %.
const BuiltInTranslation kBuiltInTranslations[] = {
    { "centi-degrees",  "deg",  centiDegreesToDegrees,  degreesToCentiDegrees },
    { "radians",        "deg",  radiansToDegrees,       degreesToRadians },
    { "rad",            "deg",  radiansToDegrees,       degreesToRadians },
    { "gimbal-degrees", "deg",  negate,                 negate },
    { "norm",           "%",    normToPercent,          percentToNorm },
};

// settingValue is the number the units setting of this kind must hold for the row to apply.
// Several rows can therefore share the same raw units and differ in this field.
struct AppSettingsTranslation {
    const char*                    rawUnits;
    const char*                    cookedUnits;
    FactMetaData::UnitsSettingKind kind;
    uint                           settingValue;
    FactMetaData::Translator       rawTranslator;
    FactMetaData::Translator       cookedTranslator;
};

// For raw "m", the row with setting 1 keeps metres and the row with setting 0 gives feet, so 10 m
// is shown as about 32.81 ft. "vertical m" is a separate raw unit so that heights follow their own
// setting, although the cooked text is a plain "m" or "ft". A new setting value needs a row for
// each raw unit of its kind, otherwise lookups with that value find nothing.
const AppSettingsTranslation kAppSettingsTranslations[] = {
    { "m",          "m",        FactMetaData::UnitsHorizontalDistance, 1, identityTranslator, identityTranslator },
    { "meter",      "meter",    FactMetaData::UnitsHorizontalDistance, 1, identityTranslator, identityTranslator },
    { "meters",     "meters",   FactMetaData::UnitsHorizontalDistance, 1, identityTranslator, identityTranslator },
    { "vertical m", "m",        FactMetaData::UnitsVerticalDistance,   1, identityTranslator, identityTranslator },
    { "cm/px",      "cm/px",    FactMetaData::UnitsHorizontalDistance, 1, identityTranslator, identityTranslator },
    { "m/s",        "m/s",      FactMetaData::UnitsSpeed,              1, identityTranslator, identityTranslator },
    { "C",          "C",        FactMetaData::UnitsTemperature,        0, identityTranslator, identityTranslator },
    { "m^2",        "m^2",      FactMetaData::UnitsArea,               1, identityTranslator, identityTranslator },
    { "m",          "ft",       FactMetaData::UnitsHorizontalDistance, 0, metersToFeet, feetToMeters },
    { "meter",      "ft",       FactMetaData::UnitsHorizontalDistance, 0, metersToFeet, feetToMeters },
    { "meters",     "ft",       FactMetaData::UnitsHorizontalDistance, 0, metersToFeet, feetToMeters },
    { "vertical m", "ft",       FactMetaData::UnitsVerticalDistance,   0, metersToFeet, feetToMeters },
    { "cm/px",      "in/px",    FactMetaData::UnitsHorizontalDistance, 0, centimetersToInches, inchesToCentimeters },
    { "m^2",        "km^2",     FactMetaData::UnitsArea,               2, squareMetersToSquareKilometers, squareKilometersToSquareMeters },
    { "m^2",        "ha",       FactMetaData::UnitsArea,               3, squareMetersToHectares, hectaresToSquareMeters },
    { "m^2",        "ft^2",     FactMetaData::UnitsArea,               0, squareMetersToSquareFeet, squareFeetToSquareMeters },
    { "m^2",        "ac",       FactMetaData::UnitsArea,               4, squareMetersToAcres, acresToSquareMeters },
    { "m^2",        "mi^2",     FactMetaData::UnitsArea,               5, squareMetersToSquareMiles, squareMilesToSquareMeters },
    { "m/s",        "ft/s",     FactMetaData::UnitsSpeed,              0, metersToFeet, feetToMeters },
    { "m/s",        "mph",      FactMetaData::UnitsSpeed,              2, metersPerSecondToMilesPerHour, milesPerHourToMetersPerSecond },
    { "m/s",        "km/h",     FactMetaData::UnitsSpeed,              3, metersPerSecondToKilometersPerHour, kilometersPerHourToMetersPerSecond },
    { "m/s",        "kn",       FactMetaData::UnitsSpeed,              4, metersPerSecondToKnots, knotsToMetersPerSecond },
    { "C",          "F",        FactMetaData::UnitsTemperature,        1, celsiusToFahrenheit, fahrenheitToCelsius },
    { "g",          "g",        FactMetaData::UnitsWeight,             0, identityTranslator, identityTranslator },
    { "g",          "kg",       FactMetaData::UnitsWeight,             1, gramsToKilograms, kilogramsToGrams },
    { "g",          "oz",       FactMetaData::UnitsWeight,             2, gramsToOunces, ouncesToGrams },
    { "g",          "lbs",      FactMetaData::UnitsWeight,             3, gramsToPounds, poundsToGrams },
};

// A function-local static is constructed on first use, so the reader exists even when metadata is
// built during the static initialisation of another source file.
FactMetaData::UnitsSettingReader& unitsSettingReader()
{
    static FactMetaData::UnitsSettingReader reader;
    return reader;
}

// The row of the units-settings table for fixed raw units, kind and the setting's current value.
const AppSettingsTranslation* findAppSettingsTranslation(const char* rawUnits, FactMetaData::UnitsSettingKind kind)
{
    // The setting is read anew on each lookup, so the static conversion functions follow a change
    // at once.
    const uint current = FactMetaData::unitsSettingValue(kind);
    for (const AppSettingsTranslation& row : kAppSettingsTranslations) {
        // The comparison is case sensitive, unlike the one in _setAppSettingsTranslators, because
        // callers pass literals spelled as in the table. The result points into that static table,
        // and null tells the caller to leave the value as it is.
        if (row.kind == kind && qstrcmp(row.rawUnits, rawUnits) == 0 && row.settingValue == current) {
            return &row;
        }
    }
    return nullptr;
}

const char* kJsonNameKey                = "name";
const char* kJsonTypeKey                = "type";
const char* kJsonShortDescKey           = "shortDesc";
const char* kJsonLongDescKey            = "longDesc";
const char* kJsonUnitsKey               = "units";
const char* kJsonDecimalPlacesKey       = "decimalPlaces";
const char* kJsonMinKey                 = "min";
const char* kJsonMaxKey                 = "max";
const char* kJsonHasControlKey          = "control";
const char* kJsonVyrRebootRequiredKey   = "vyrRebootRequired";
const char* kJsonRebootRequiredKey      = "rebootRequired";
const char* kJsonCategoryKey            = "category";
const char* kJsonGroupKey               = "group";
const char* kJsonVolatileKey            = "volatile";
const char* kJsonBitmaskKey             = "bitmask";
const char* kJsonValuesKey              = "values";
const char* kJsonEnumValuesKey          = "enumValues";
const char* kJsonEnumStringsKey         = "enumStrings";
const char* kJsonDefaultKey             = "default";
const char* kJsonIncrementKey           = "increment";
const char* kJsonDescriptionKey         = "description";
const char* kJsonValueKey               = "value";
const char* kJsonIndexKey               = "index";

// Serves both as the key of the defines object and as the prefix of the names under which
// _loadJsonDefines stores its entries.
const char* kJsonMetaDataDefinesName    = "Vyr.MetaData.Defines";
const char* kJsonMetaDataFactsName      = "Vyr.MetaData.Facts";

// The position of a name is cast to ValueType_t when JSON is read, so the order here must match
// the enumeration. Inserting a type in one place alone would shift the types after it.
const char* kValueTypeNames[] = {
    "Uint8", "Int8", "Uint16", "Int16", "Uint32", "Int32", "Uint64", "Int64",
    "Float", "Double", "String", "Bool", "ElapsedSeconds", "Custom",
};

// QVariant::toString gives empty text for an invalid variant, which in a log would look the same
// as an empty string.
QString variantDebugText(const QVariant& value)
{
    return value.isValid() ? value.toString() : QStringLiteral("<invalid>");
}

} // namespace

// ---------------------------------------------------------------------------------------------

FactMetaData::FactMetaData(QObject* parent)
    : FactMetaData(valueTypeInt32, QString(), parent)
{
}

FactMetaData::FactMetaData(ValueType_t type, QObject* parent)
    : FactMetaData(type, QString(), parent)
{
}

// The other constructors delegate here. The range starts as the whole range of the type and is
// narrowed later by setRawMin and setRawMax. An increment of NaN stands for none set.
FactMetaData::FactMetaData(ValueType_t type, const QString& name, QObject* parent)
    : QObject(parent)
    , _type(type)
    , _category(QLatin1String(kDefaultCategory))
    , _group(QLatin1String(kDefaultGroup))
    , _rawMax(_maxForType(type))
    , _rawMin(_minForType(type))
    , _name(name)
    , _rawTranslator(identityTranslator)
    , _cookedTranslator(identityTranslator)
    , _rawIncrement(std::numeric_limits<double>::quiet_NaN())
{
}

// QObject itself cannot be copied, so the target keeps its own parent and connections, and the
// metadata members are assigned one by one. A new member reaches copies, those of copyForType
// included, only when a line for it is added here. _typeConversions is a shared pointer, so both
// objects then use the same store.
const FactMetaData& FactMetaData::operator=(const FactMetaData& other)
{
    if (this == &other) {
        return *this;
    }
    _type                   = other._type;
    _decimalPlaces          = other._decimalPlaces;
    _rawDefaultValue        = other._rawDefaultValue;
    _defaultValueAvailable  = other._defaultValueAvailable;
    _bitmaskStrings         = other._bitmaskStrings;
    _bitmaskValues          = other._bitmaskValues;
    _enumStrings            = other._enumStrings;
    _enumValues             = other._enumValues;
    _typeConversions        = other._typeConversions;
    _category               = other._category;
    _group                  = other._group;
    _longDescription        = other._longDescription;
    _rawMax                 = other._rawMax;
    _maxIsDefaultForType    = other._maxIsDefaultForType;
    _rawMin                 = other._rawMin;
    _minIsDefaultForType    = other._minIsDefaultForType;
    _name                   = other._name;
    _shortDescription       = other._shortDescription;
    _rawUnits               = other._rawUnits;
    _cookedUnits            = other._cookedUnits;
    _rawTranslator          = other._rawTranslator;
    _cookedTranslator       = other._cookedTranslator;
    _vehicleRebootRequired  = other._vehicleRebootRequired;
    _vyrRebootRequired      = other._vyrRebootRequired;
    _rawIncrement           = other._rawIncrement;
    _hasControl             = other._hasControl;
    _readOnly               = other._readOnly;
    _writeOnly              = other._writeOnly;
    _volatile               = other._volatile;
    return *this;
}

namespace {

bool isIntegerType(FactMetaData::ValueType_t type)
{
    return isUnsignedType(type) || isSignedType(type);
}

/// The value as a variant of the type, when the type can hold it exactly: for the integer types
/// a whole number within the type's limits, for Float a number within its range (or NaN).
bool holdsExactly(FactMetaData::ValueType_t type, const QVariant& value, QVariant& typedValue)
{
    // Fitting is not enough for the integer types, since convertToType rounds. 2.5 fits Int32 as
    // 3, so the source value is tested for being whole below, and 2.5 is refused.
    if (!FactMetaData::valueFitsType(type, value) || !convertToType(type, value, typedValue)) {
        return false;
    }
    if (isIntegerType(type) && isFloatingVariant(value)) {
        const double d = value.toDouble();
        return std::isfinite(d) && std::trunc(d) == d;
    }
    return true;
}

/// One limit of a range as a limit of the type: within the type's own limits, and for the
/// integer types rounded inwards (a minimum up, a maximum down). outside tells where a limit
/// beyond the type's lay: -1 below, 1 above, else 0.
QVariant limitForType(FactMetaData::ValueType_t type, const QVariant& limit, bool isMin, int& outside)
{
    // Rounding inwards keeps the new range inside the old one: for an integer type, 0.5 to 9.7
    // becomes 1 to 9. Rounding to nearest would give 10 as the maximum, which the original range
    // does not allow.
    outside = 0;
    const QVariant typeMin = FactMetaData::_minForType(type);
    const QVariant typeMax = FactMetaData::_maxForType(type);
    if (isIntegerType(type)) {
        QVariant rounded = limit;
        if (isFloatingVariant(limit)) {
            const double d = limit.toDouble();
            // NaN sets no limit, so the type's own limit is used and outside stays 0.
            if (std::isnan(d)) {
                return isMin ? typeMin : typeMax;
            }
            rounded = QVariant(isMin ? std::ceil(d) : std::floor(d));
        }
        // The comparison uses the rounded limit: a maximum of 255.4 for Uint8 becomes 255 and
        // counts as inside.
        const int where = compareToRange(type, rounded, typeMin, typeMax);
        if (where < 0) {
            outside = -1;
            return typeMin;
        }
        if (where > 0) {
            outside = 1;
            return typeMax;
        }
        QVariant typedValue;
        convertToType(type, rounded, typedValue);
        // The variant kinds the type's own limits have.
        switch (type) {
        case FactMetaData::valueTypeUint32:  return QVariant(typedValue.toUInt());
        case FactMetaData::valueTypeUint64:  return QVariant(typedValue.toULongLong());
        case FactMetaData::valueTypeInt64:   return QVariant(typedValue.toLongLong());
        default:                             return QVariant(typedValue.toInt());
        }
    }
    if (type == FactMetaData::valueTypeFloat) {
        const double d = limit.toDouble();
        if (std::isnan(d)) {
            return isMin ? typeMin : typeMax;
        }
        // Compared and clamped as doubles before the cast to float, so a limit of 1e39 becomes
        // FLT_MAX instead of infinity.
        outside = d < -static_cast<double>(FLT_MAX) ? -1 : (d > static_cast<double>(FLT_MAX) ? 1 : 0);
        return QVariant(static_cast<float>(qBound(-static_cast<double>(FLT_MAX), d, static_cast<double>(FLT_MAX))));
    }
    if (type == FactMetaData::valueTypeDouble || type == FactMetaData::valueTypeElapsedSeconds) {
        const double d = limit.toDouble();
        // outside is left at 0 for these types; a limit beyond the type's own is simply pulled in.
        // ElapsedSeconds starts at 0, so a minimum of -5 becomes 0.
        return std::isnan(d) ? (isMin ? typeMin : typeMax) : QVariant(qBound(typeMin.toDouble(), d, typeMax.toDouble()));
    }
    return isMin ? typeMin : typeMax;
}

} // namespace

// Conversion alone does not answer the question, because it works with 32 bit limits for the small
// integer types. 300 converts for Uint8 and is then refused by the comparison with 0 to 255, while
// -1 already fails to convert.
bool FactMetaData::valueFitsType(ValueType_t type, const QVariant& value)
{
    QVariant typedValue;
    if (!convertToType(type, value, typedValue)) {
        return false;
    }
    if (isIntegerType(type)) {
        return compareToRange(type, typedValue, _minForType(type), _maxForType(type)) == 0;
    }
    if (type == valueTypeFloat) {
        // A finite number beyond the float range would become infinite.
        bool ok = false;
        const double d = value.toDouble(&ok);
        // NaN and infinity pass, since Float can represent them. The source value is tested
        // because the converted one has already lost the difference between an infinity and a
        // number that was too large.
        return !ok || !std::isfinite(d) || std::fabs(d) <= static_cast<double>(FLT_MAX);
    }
    return true;
}

/// What copyForType made of a metadata object's lists for each type, shared by its copies.
struct FactMetaData::TypeConversions {
    struct Lists {
        QStringList  enumStrings;
        QVariantList enumValues;
        QStringList  bitmaskStrings;
        QVariantList bitmaskValues;
    };
    // The lists converted: a copy whose lists are these (the same shared data, normally) uses
    // the conversions, one whose lists were changed since does not.
    QStringList        enumStrings;
    QVariantList       enumValues;
    QStringList        bitmaskStrings;
    QVariantList       bitmaskValues;
    // Keyed by the ValueType_t number and filled by copyForType as types are requested.
    QHash<int, Lists>  byType;
};

// Takes a snapshot of the four lists, so call it when they are complete and before the object is
// copied. Copies share the store through operator=, and a conversion made for one of them is then
// found by the others. Calling it again starts an empty store for this object, while earlier
// copies keep the old one.
void FactMetaData::shareTypeConversions()
{
    _typeConversions = std::make_shared<TypeConversions>();
    _typeConversions->enumStrings    = _enumStrings;
    _typeConversions->enumValues     = _enumValues;
    _typeConversions->bitmaskStrings = _bitmaskStrings;
    _typeConversions->bitmaskValues  = _bitmaskValues;
}

FactMetaData* FactMetaData::copyForType(ValueType_t type, QObject* parent) const
{
    auto* copy = new FactMetaData(type, parent);
    *copy = *this;
    // The assignment above also brought over the source's type, so the requested one is set again.
    copy->_type = type;

    // The range is the metadata's within what the type can hold.
    int minOutside = 0;
    int maxOutside = 0;
    // A limit that was merely the old type's own is replaced by the new type's own, while an
    // explicit one is fitted into the new type. An explicit range of 0 to 1000 copied for Uint8
    // becomes 0 to 255. The maximum lay outside on the upper side, but the ranges overlap, so this
    // is not an error.
    copy->_rawMin = _minIsDefaultForType ? _minForType(type) : limitForType(type, _rawMin, true, minOutside);
    copy->_rawMax = _maxIsDefaultForType ? _maxForType(type) : limitForType(type, _rawMax, false, maxOutside);
    // Three cases leave no usable range: a minimum above the type's maximum, a maximum below its
    // minimum, or limits that crossed when rounded inwards. 0.2 to 0.8 contains no whole number
    // and becomes 1 to 0 for an integer type, which the comparison detects as a minimum above the
    // maximum.
    const bool disjoint = minOutside > 0 || maxOutside < 0
                          || compareToRange(type, copy->_rawMin, _minForType(type), copy->_rawMax) != 0;
    if (isNumericType(type) && disjoint) {
        qCWarning(FactMetaDataLog) << "Metadata range of" << _name << "lies outside what its type" << type
                                   << "holds: the type's range is used";
        copy->_rawMin = _minForType(type);
        copy->_rawMax = _maxForType(type);
        // The flags follow the limits, so the copy reports its range as the type's own and not as
        // one given by the metadata.
        copy->_minIsDefaultForType = true;
        copy->_maxIsDefaultForType = true;
    }

    // Choices and bits the type cannot hold would be offered and then send something else, or
    // nothing at all.
    copy->_typeConversions.reset();
    // String, Bool and Custom keep the labels and the default exactly as the assignment copied
    // them.
    if (isNumericType(type)) {
        // Lists shared with the object this one was copied from may have been converted for
        // the type already (for another parameter of the same name pattern).
        const bool shared = _typeConversions && _typeConversions->enumStrings == _enumStrings
                            && _typeConversions->enumValues == _enumValues && _typeConversions->bitmaskStrings == _bitmaskStrings
                            && _typeConversions->bitmaskValues == _bitmaskValues;
        const TypeConversions::Lists* converted = nullptr;
        if (shared) {
            const auto found = _typeConversions->byType.constFind(type);
            // Points into the hash and would be invalid after an insertion. The insertion further
            // down is in the branch taken when nothing was found, so the pointer is no longer used
            // there.
            converted = found != _typeConversions->byType.constEnd() ? &found.value() : nullptr;
        }
        if (converted) {
            copy->_enumStrings    = converted->enumStrings;
            copy->_enumValues     = converted->enumValues;
            copy->_bitmaskStrings = converted->bitmaskStrings;
            copy->_bitmaskValues  = converted->bitmaskValues;
        } else {
            // The assignment filled these lists with the source's entries. They are emptied and
            // rebuilt from this object's lists, keeping the entries the type can hold.
            copy->_enumStrings.clear();
            copy->_enumValues.clear();
            for (int i = 0; i < _enumValues.count(); i++) {
                QVariant typedValue;
                if (holdsExactly(type, _enumValues.at(i), typedValue)) {
                    // value(i) gives an empty label instead of asserting when there are fewer
                    // strings than values. A label and its value are added or dropped together, so
                    // the two lists stay parallel.
                    copy->_enumStrings.append(_enumStrings.value(i));
                    copy->_enumValues.append(typedValue);
                } else {
                    qCDebug(FactMetaDataLog) << "Choice of" << _name << "dropped for type" << type << _enumValues.at(i);
                }
            }
            copy->_bitmaskStrings.clear();
            copy->_bitmaskValues.clear();
            for (int i = 0; i < _bitmaskValues.count(); i++) {
                QVariant typedValue;
                // A bit value of 0 selects nothing in a mask, so entries must be above 0 as well
                // as fit the type.
                const bool positive = _bitmaskValues.at(i).toDouble() > 0;
                if (positive && holdsExactly(type, _bitmaskValues.at(i), typedValue)) {
                    copy->_bitmaskStrings.append(_bitmaskStrings.value(i));
                    copy->_bitmaskValues.append(typedValue);
                } else {
                    qCDebug(FactMetaDataLog) << "Bit of" << _name << "dropped for type" << type << _bitmaskValues.at(i);
                }
            }
            // Stored even when the lists came out empty, so a type that can hold none of the
            // choices is not worked through again for the next copy.
            if (shared) {
                _typeConversions->byType.insert(type, TypeConversions::Lists{ copy->_enumStrings, copy->_enumValues,
                                                                              copy->_bitmaskStrings, copy->_bitmaskValues });
            }
        }
        if (_defaultValueAvailable) {
            QVariant typedValue;
            // The default must fit the type and lie within the copy's new range. If it does not,
            // the copy has no default at all: 300 is dropped for Uint8 rather than turned into
            // 255, which nobody declared as the default.
            if (holdsExactly(type, _rawDefaultValue, typedValue)
                && compareToRange(type, typedValue, copy->_rawMin, copy->_rawMax) == 0) {
                copy->_rawDefaultValue = typedValue;
            } else {
                copy->_rawDefaultValue = QVariant(0);
                copy->_defaultValueAvailable = false;
            }
        }
    }
    return copy;
}

// The variant kinds matter as well as the numbers: Uint8 and Uint16 limits are Int variants,
// Uint32 uses UInt and the 64 bit types their long kinds. limitForType produces the same kinds, so
// keep the two in agreement. An invalid variant means that the type has no limits.
QVariant FactMetaData::_minForType(ValueType_t type)
{
    switch (type) {
    case valueTypeUint8:            return QVariant(0);
    case valueTypeInt8:             return QVariant(-128);
    case valueTypeUint16:           return QVariant(0);
    case valueTypeInt16:            return QVariant(-32768);
    case valueTypeUint32:           return QVariant(0u);
    case valueTypeInt32:            return QVariant(INT_MIN);
    case valueTypeUint64:           return QVariant(static_cast<qulonglong>(0));
    case valueTypeInt64:            return QVariant(static_cast<qlonglong>(std::numeric_limits<qint64>::min()));
    case valueTypeFloat:            return QVariant(-FLT_MAX);
    case valueTypeDouble:           return QVariant(-DBL_MAX);
    case valueTypeString:           return QVariant();
    case valueTypeBool:             return QVariant(0);
    case valueTypeElapsedSeconds:   return QVariant(0.0);
    case valueTypeCustom:           return QVariant();
    }
    return QVariant();
}

// Counterpart of _minForType with the same variant kinds. Double and ElapsedSeconds share their
// upper limit and differ in the lower one.
QVariant FactMetaData::_maxForType(ValueType_t type)
{
    switch (type) {
    case valueTypeUint8:            return QVariant(255);
    case valueTypeInt8:             return QVariant(127);
    case valueTypeUint16:           return QVariant(65535);
    case valueTypeInt16:            return QVariant(32767);
    case valueTypeUint32:           return QVariant(UINT_MAX);
    case valueTypeInt32:            return QVariant(INT_MAX);
    case valueTypeUint64:           return QVariant(static_cast<qulonglong>(std::numeric_limits<quint64>::max()));
    case valueTypeInt64:            return QVariant(static_cast<qlonglong>(std::numeric_limits<qint64>::max()));
    case valueTypeFloat:            return QVariant(FLT_MAX);
    case valueTypeDouble:           return QVariant(DBL_MAX);
    case valueTypeString:           return QVariant();
    case valueTypeBool:             return QVariant(1);
    case valueTypeElapsedSeconds:   return QVariant(DBL_MAX);
    case valueTypeCustom:           return QVariant();
    }
    return QVariant();
}

// The size is in bytes. String, Bool and ElapsedSeconds have no entry and give 0 with a warning,
// so a caller that uses the result as a length must expect 0.
int FactMetaData::typeToSize(ValueType_t type)
{
    switch (type) {
    case valueTypeUint8:
    case valueTypeInt8:
        return 1;
    case valueTypeUint16:
    case valueTypeInt16:
        return 2;
    case valueTypeUint32:
    case valueTypeInt32:
    case valueTypeFloat:
        return 4;
    case valueTypeUint64:
    case valueTypeInt64:
    case valueTypeDouble:
        return 8;
    case valueTypeCustom:
        return 128;
    default:
        qCWarning(FactMetaDataLog) << "Unsupported fact value type" << type;
        return 0;
    }
}

// The 0 returned without a default cannot be told from a real default of 0. Callers should look at
// the availability flag first, which also avoids the warning.
QVariant FactMetaData::rawDefaultValue() const
{
    if (_defaultValueAvailable) {
        return _rawDefaultValue;
    }
    qCWarning(FactMetaDataLog) << "Attempt to access unavailable default value";
    return QVariant(0);
}

void FactMetaData::setRawDefaultValue(const QVariant& rawDefaultValue)
{
    // The value is checked against the range in force at this moment and is not checked again when
    // the range is changed later. A refused value leaves the earlier default and its flag
    // untouched. NaN passes both limit tests for Float and Double, so it can serve as a default.
    if (_type == valueTypeString || (isInRawMinLimit(rawDefaultValue) && isInRawMaxLimit(rawDefaultValue))) {
        _rawDefaultValue = rawDefaultValue;
        _defaultValueAvailable = true;
    } else {
        qCWarning(FactMetaDataLog) << "Attempt to set default value which is outside min/max range";
    }
}

void FactMetaData::setRawMin(const QVariant& rawMin)
{
    // The new minimum is compared with the one in force, which for new metadata is the type's own.
    // The value is stored as given, so convert it to the type beforehand, as the JSON reader does.
    if (isInRawMinLimit(rawMin)) {
        _rawMin = rawMin;
        _minIsDefaultForType = false;
    } else {
        qCWarning(FactMetaDataLog) << "Attempt to set min below allowable value for fact: " << name()
                                   << ", value attempted: " << rawMin
                                   << ", type: " << type() << ", min for type: " << _minForType(type());
        _rawMin = _minForType(_type);
    }
}

void FactMetaData::setRawMax(const QVariant& rawMax)
{
    // Works like setRawMin, against the maximum in force.
    if (isInRawMaxLimit(rawMax)) {
        _rawMax = rawMax;
        _maxIsDefaultForType = false;
    } else {
        qCWarning(FactMetaDataLog) << "Attempt to set max above allowable value";
        _rawMax = _maxForType(_type);
    }
}

// NaN counts as inside here, whereas compareToRange reports it as outside: these tests guard
// defaults and limits, the other one guards values. Types not named below, such as String, Bool
// and ElapsedSeconds, pass without a comparison.
bool FactMetaData::isInRawMinLimit(const QVariant& variantValue) const
{
    if (isUnsignedType(_type)) {
        return nativeUInt64(_rawMin) <= nativeUInt64(variantValue);
    }
    if (isSignedType(_type)) {
        return nativeInt64(_rawMin) <= nativeInt64(variantValue);
    }
    if (_type == valueTypeFloat) {
        const float v = variantValue.toFloat();
        return std::isnan(v) || _rawMin.toFloat() <= v;
    }
    if (_type == valueTypeDouble) {
        const double v = variantValue.toDouble();
        return std::isnan(v) || _rawMin.toDouble() <= v;
    }
    return true;
}

// Mirrors isInRawMinLimit, including the treatment of NaN and of the types without a comparison.
// Change the two together.
bool FactMetaData::isInRawMaxLimit(const QVariant& variantValue) const
{
    if (isUnsignedType(_type)) {
        return nativeUInt64(_rawMax) >= nativeUInt64(variantValue);
    }
    if (isSignedType(_type)) {
        return nativeInt64(_rawMax) >= nativeInt64(variantValue);
    }
    if (_type == valueTypeFloat) {
        const float v = variantValue.toFloat();
        return std::isnan(v) || _rawMax.toFloat() >= v;
    }
    if (_type == valueTypeDouble) {
        const double v = variantValue.toDouble();
        return std::isnan(v) || _rawMax.toDouble() >= v;
    }
    return true;
}

QVariant FactMetaData::cookedMin() const
{
    // A translator may reverse the order, so both raw limits are translated and the smaller result
    // is taken. In "gimbal-degrees" a raw range of -90 to 30 translates to 90 and -30, which gives
    // a cooked minimum of -30 and a maximum of 90.
    const double cookedFromMin = _rawTranslator(_rawMin).toDouble();
    const double cookedFromMax = _rawTranslator(_rawMax).toDouble();
    // With NaN the answer of qMin would depend on the order of its arguments. The translated raw
    // minimum is returned instead, NaN or not.
    if (std::isnan(cookedFromMin) || std::isnan(cookedFromMax)) {
        return QVariant(cookedFromMin);
    }
    return QVariant(qMin(cookedFromMin, cookedFromMax));
}

QVariant FactMetaData::cookedMax() const
{
    // Both limits are translated for the same reason as in cookedMin.
    const double cookedFromMin = _rawTranslator(_rawMin).toDouble();
    const double cookedFromMax = _rawTranslator(_rawMax).toDouble();
    if (std::isnan(cookedFromMin) || std::isnan(cookedFromMax)) {
        return QVariant(cookedFromMax);
    }
    return QVariant(qMax(cookedFromMin, cookedFromMax));
}

// The translators are not chosen again here. Add the entries before calling setRawUnits, which
// sees that there are labels and switches translation off.
void FactMetaData::addBitmaskInfo(const QString& name, const QVariant& value)
{
    _bitmaskStrings << name;
    _bitmaskValues << value;
}

// As with addBitmaskInfo, entries belong before setRawUnits. setEnumInfo, by contrast, chooses the
// translators again itself.
void FactMetaData::addEnumInfo(const QString& name, const QVariant& value)
{
    _enumStrings << name;
    _enumValues << value;
}

void FactMetaData::removeEnumInfo(const QVariant& value)
{
    // Takes the first match. The same index is removed from both lists, which keeps labels and
    // values paired.
    const int index = _enumValues.indexOf(value);
    if (index < 0) {
        qCWarning(FactMetaDataLog) << "Value does not exist in fact:" << value;
        return;
    }
    _enumValues.removeAt(index);
    _enumStrings.removeAt(index);
}

void FactMetaData::setEnumInfo(const QStringList& strings, const QVariantList& values)
{
    // Lists of different lengths are refused as a whole and the existing ones stay, since a label
    // without a value could not be paired.
    if (strings.count() != values.count()) {
        qCWarning(FactMetaDataLog) << "Count mismatch strings:values" << strings.count() << values.count();
        return;
    }
    _enumStrings = strings;
    _enumValues = values;
    // Labels turn translation off, so units that were set earlier have to be looked at again.
    _setBuiltInTranslator();
}

void FactMetaData::setRawUnits(const QString& rawUnits)
{
    _rawUnits = rawUnits;
    // The starting point for units without a table row, which are then shown as they are. A
    // matching row overwrites it in the call below.
    _cookedUnits = rawUnits;
    _setBuiltInTranslator();
}

void FactMetaData::setVolatileValue(bool bValue)
{
    _volatile = bValue;
    // A volatile value is also read only. Clearing the volatile mark leaves _readOnly as it is,
    // because it may have been set for another reason.
    if (_volatile) {
        _readOnly = true;
    }
}

bool FactMetaData::convertAndValidateRaw(const QVariant& rawValue, bool convertOnly, QVariant& typedValue, QString& errorString) const
{
    errorString.clear();
    const bool converted = convertToType(_type, rawValue, typedValue);
    // With convertOnly the value is brought into the type and its range is ignored. 300 for a
    // Uint8 with the full range passes with convertOnly and otherwise fails with "Value must be
    // within 0 and 255". typedValue is filled in both cases, so the return value decides whether
    // it may be used. NaN compares as outside and fails a full validation.
    if (!convertOnly && converted && isNumericType(_type)) {
        if (compareToRange(_type, typedValue, _rawMin, _rawMax) != 0) {
            errorString = tr("Value must be within %1 and %2")
                              .arg(limitToString(_type, _rawMin, false), limitToString(_type, _rawMax, false));
        }
    }
    if (!converted) {
        errorString += tr("Invalid number");
        return false;
    }
    return errorString.isEmpty();
}

bool FactMetaData::convertAndValidateCooked(const QVariant& cookedValue, bool convertOnly, QVariant& typedValue, QString& errorString) const
{
    errorString.clear();
    // The custom validator sees the value as entered, before conversion. When it objects, its text
    // is the error and typedValue is left untouched.
    if (!convertOnly && _customCookedValidator) {
        errorString = _customCookedValidator(cookedValue);
        if (!errorString.isEmpty()) {
            return false;
        }
    }
    const bool converted = convertToType(_type, cookedValue, typedValue);
    if (!convertOnly && converted && isNumericType(_type)) {
        // typedValue is still in cooked units at this point, so it is compared with cooked limits.
        // A Float range of 0 to 100 m shown in feet refuses 400 with "Value must be within 0 and
        // 328.084". A caller that needs the raw value must apply the cooked translator afterwards.
        const QVariant min = cookedMin();
        const QVariant max = cookedMax();
        if (compareToRange(_type, typedValue, min, max) != 0) {
            errorString = tr("Value must be within %1 and %2")
                              .arg(limitToString(_type, min, true), limitToString(_type, max, true));
        }
    }
    if (!converted) {
        errorString += tr("Invalid number");
        return false;
    }
    return errorString.isEmpty();
}

bool FactMetaData::clampValue(const QVariant& cookedValue, QVariant& typedValue) const
{
    const bool converted = convertToType(_type, cookedValue, typedValue);
    if (converted && isNumericType(_type)) {
        const QVariant min = cookedMin();
        const QVariant max = cookedMax();
        // With the range of 0 to 100 m shown in feet, 400 becomes about 328.084, still a cooked
        // value. NaN gives 2, which matches neither branch below, so it is not clamped. Input that
        // does not convert makes the method return false.
        const int where = compareToRange(_type, typedValue, min, max);
        if (where < 0) {
            typedValue = min;
        } else if (where == 1) {
            typedValue = max;
        }
    }
    return converted;
}

// ---------------------------------------------------------------------------------------------
// Translators and units

void FactMetaData::_setBuiltInTranslator()
{
    // Labels belong to fixed raw values. Translating these would leave them without a matching
    // label, so enumerations and bitmasks are shown in raw units.
    if (!_enumStrings.isEmpty() || !_bitmaskStrings.isEmpty()) {
        _rawTranslator = identityTranslator;
        _cookedTranslator = identityTranslator;
        _cookedUnits = _rawUnits;
        return;
    }
    for (const BuiltInTranslation& row : kBuiltInTranslations) {
        // The first matching row wins and ends the search, so units listed in this table are not
        // looked up among the ones that depend on a setting.
        if (_rawUnits.compare(QLatin1String(row.rawUnits), Qt::CaseInsensitive) == 0) {
            _cookedUnits = QLatin1String(row.cookedUnits);
            _rawTranslator = row.rawTranslator;
            _cookedTranslator = row.cookedTranslator;
            return;
        }
    }
    _setAppSettingsTranslators();
}

void FactMetaData::_setAppSettingsTranslators()
{
    // Only Float and Double are translated. A converted length usually has a fraction that an
    // integer type would round away: 10 m is about 32.81 ft and would be held as 33. An Int32
    // value in metres therefore stays in metres whatever the setting.
    if (!_enumStrings.isEmpty() || (_type != valueTypeFloat && _type != valueTypeDouble)) {
        return;
    }
    for (const AppSettingsTranslation& row : kAppSettingsTranslations) {
        if (_rawUnits.compare(QLatin1String(row.rawUnits), Qt::CaseInsensitive) != 0) {
            continue;
        }
        // Rows with the same raw units are tried in turn until one fits the current setting. If
        // none does, units and translators stay as they were. The choice is made at this moment,
        // so metadata built earlier keeps its translators when the setting changes.
        if (unitsSettingValue(row.kind) == row.settingValue) {
            _cookedUnits = QLatin1String(row.cookedUnits);
            _rawTranslator = row.rawTranslator;
            _cookedTranslator = row.cookedTranslator;
            return;
        }
    }
}

void FactMetaData::setUnitsSettingReader(UnitsSettingReader reader)
{
    // The reader should be in place before metadata is loaded. Translators chosen earlier were
    // picked with the locale's defaults and are not chosen again here.
    unitsSettingReader() = std::move(reader);
}

uint FactMetaData::defaultUnitsSettingValue(UnitsSettingKind kind)
{
    // Index 0 metric, 1 imperial US, 2 imperial UK
    static const uint defaults[6][3] = {
        { 1, 0, 0 },    // horizontal distance: meters / feet / feet
        { 1, 0, 0 },    // vertical distance
        { 1, 5, 5 },    // area: square meters / square miles
        { 1, 2, 2 },    // speed: meters per second / miles per hour
        { 0, 1, 1 },    // temperature: Celsius / Fahrenheit
        { 0, 2, 0 },    // weight: grams / ounces / grams
    };
    // The column comes from the system locale, with metric for anything not imperial. For a US
    // locale the area row gives 5, which selects the "mi^2" row of the settings table, and the
    // speed row gives 2, which selects "mph".
    int system = 0;
    switch (QLocale::system().measurementSystem()) {
    case QLocale::ImperialUSSystem: system = 1; break;
    case QLocale::ImperialUKSystem: system = 2; break;
    default:                        system = 0; break;
    }
    // The kind is used directly as the row index, so the rows above must follow the order of
    // UnitsSettingKind. A kind beyond the table gives 0 instead of reading past its end.
    const int row = static_cast<int>(kind);
    if (row < 0 || row > 5) {
        return 0;
    }
    return defaults[row][system];
}

uint FactMetaData::unitsSettingValue(UnitsSettingKind kind)
{
    const UnitsSettingReader& reader = unitsSettingReader();
    // An empty std::function counts as false. Before a reader is set, or after an empty one is
    // passed, the locale decides.
    return reader ? reader(kind) : defaultUnitsSettingValue(kind);
}

// Converts with the setting as it is at the time of the call: with setting 0, 100 m gives about
// 328.08 ft, and with setting 1 the identity row returns 100. When no row fits the setting, the
// value comes back unchanged.
QVariant FactMetaData::metersToAppSettingsHorizontalDistanceUnits(const QVariant& meters)
{
    const AppSettingsTranslation* row = findAppSettingsTranslation("m", UnitsHorizontalDistance);
    return row ? row->rawTranslator(meters) : meters;
}

// Uses the same row as the function above in the other direction, so 328.084 ft gives about 100 m.
// A value converted under one setting must be converted back before the setting changes.
QVariant FactMetaData::appSettingsHorizontalDistanceUnitsToMeters(const QVariant& distance)
{
    const AppSettingsTranslation* row = findAppSettingsTranslation("m", UnitsHorizontalDistance);
    return row ? row->cookedTranslator(distance) : distance;
}

QVariant FactMetaData::metersToAppSettingsVerticalDistanceUnits(const QVariant& meters)
{
    // "vertical m" is the table's key for heights. Looking up "m" with the vertical kind would
    // find no row and leave the value in metres.
    const AppSettingsTranslation* row = findAppSettingsTranslation("vertical m", UnitsVerticalDistance);
    return row ? row->rawTranslator(meters) : meters;
}

QVariant FactMetaData::appSettingsVerticalDistanceUnitsToMeters(const QVariant& distance)
{
    const AppSettingsTranslation* row = findAppSettingsTranslation("vertical m", UnitsVerticalDistance);
    return row ? row->cookedTranslator(distance) : distance;
}

// With setting 1, 1500 g gives 1.5 in kilograms.
QVariant FactMetaData::gramsToAppSettingsWeightUnits(const QVariant& grams)
{
    const AppSettingsTranslation* row = findAppSettingsTranslation("g", UnitsWeight);
    return row ? row->rawTranslator(grams) : grams;
}

QVariant FactMetaData::appSettingsWeightUnitsToGrams(const QVariant& weight)
{
    const AppSettingsTranslation* row = findAppSettingsTranslation("g", UnitsWeight);
    return row ? row->cookedTranslator(weight) : weight;
}

// With setting 3, 25000 square metres give 2.5 hectares.
QVariant FactMetaData::squareMetersToAppSettingsAreaUnits(const QVariant& squareMeters)
{
    const AppSettingsTranslation* row = findAppSettingsTranslation("m^2", UnitsArea);
    return row ? row->rawTranslator(squareMeters) : squareMeters;
}

QVariant FactMetaData::appSettingsAreaUnitsToSquareMeters(const QVariant& area)
{
    const AppSettingsTranslation* row = findAppSettingsTranslation("m^2", UnitsArea);
    return row ? row->cookedTranslator(area) : area;
}

// The unit text comes from the row that the conversion functions use, so number and text agree as
// long as the setting does not change between the calls. The fallback "m" matches their fallback
// of returning metres unchanged.
QString FactMetaData::appSettingsHorizontalDistanceUnitsString()
{
    const AppSettingsTranslation* row = findAppSettingsTranslation("m", UnitsHorizontalDistance);
    return row ? QString::fromLatin1(row->cookedUnits) : QStringLiteral("m");
}

QString FactMetaData::appSettingsVerticalDistanceUnitsString()
{
    const AppSettingsTranslation* row = findAppSettingsTranslation("vertical m", UnitsVerticalDistance);
    return row ? QString::fromLatin1(row->cookedUnits) : QStringLiteral("m");
}

QString FactMetaData::appSettingsAreaUnitsString()
{
    const AppSettingsTranslation* row = findAppSettingsTranslation("m^2", UnitsArea);
    return row ? QString::fromLatin1(row->cookedUnits) : QStringLiteral("m^2");
}

QString FactMetaData::appSettingsWeightUnitsString()
{
    const AppSettingsTranslation* row = findAppSettingsTranslation("g", UnitsWeight);
    return row ? QString::fromLatin1(row->cookedUnits) : QStringLiteral("g");
}

QString FactMetaData::appSettingsSpeedUnitsString()
{
    // With setting 3 this finds the row for "km/h".
    const AppSettingsTranslation* row = findAppSettingsTranslation("m/s", UnitsSpeed);
    return row ? QString::fromLatin1(row->cookedUnits) : QStringLiteral("m/s");
}

// ---------------------------------------------------------------------------------------------
// JSON

namespace {

/// Owner of the metadata read without a parent: the process-wide metadata caches of the plan
/// items, dialogs and controllers. Freed when the process ends, after everything that uses it.
QObject* processMetaDataOwner()
{
    static QObject owner;
    return &owner;
}

} // namespace

QMap<QString, FactMetaData*> FactMetaData::createMapFromJsonFile(const QString& jsonFilename, QObject* metaDataParent)
{
    // Without a parent the metadata would have no owner. Handing it to the process-wide object
    // means it lives until the end of the process, so pass a parent for metadata that should go
    // away earlier.
    if (!metaDataParent) {
        metaDataParent = processMetaDataOwner();
    }
    QMap<QString, FactMetaData*> metaDataMap;

    QString errorString;
    int version = 0;
    const QJsonObject jsonObject = JsonHelper::openInternalJsonFile(jsonFilename, QStringLiteral("FactMetaData"), 1, 1, version, errorString);
    // An empty object is treated as a failure to read the file. The caller gets an empty map and
    // no other sign of the error, so the facts of a FactGroup then simply receive no metadata from
    // it.
    if (jsonObject.isEmpty()) {
        qCWarning(FactMetaDataLog).noquote() << "Internal Error: " << errorString;
        return metaDataMap;
    }

    // The facts array is required and the defines are optional. When the defines are absent,
    // toObject() gives an empty object and the define map stays empty.
    const QList<JsonHelper::KeyCheck> keyInfoList = {
        { QLatin1String(kJsonMetaDataDefinesName), QJsonValue::Object, false },
        { QLatin1String(kJsonMetaDataFactsName),   QJsonValue::Array,  true },
    };
    if (!JsonHelper::checkKeys(jsonObject, keyInfoList, errorString)) {
        qCWarning(FactMetaDataLog).noquote() << "Json document incorrect format:" << errorString;
        return metaDataMap;
    }

    DefineMap_t defineMap;
    _loadJsonDefines(jsonObject.value(QLatin1String(kJsonMetaDataDefinesName)).toObject(), defineMap);
    const QJsonArray factArray = jsonObject.value(QLatin1String(kJsonMetaDataFactsName)).toArray();
    return createMapFromJsonArray(factArray, defineMap, metaDataParent);
}

void FactMetaData::_loadJsonDefines(const QJsonObject& jsonDefinesObject, DefineMap_t& defineMap)
{
    for (auto it = jsonDefinesObject.constBegin(); it != jsonDefinesObject.constEnd(); ++it) {
        // A define with the key OnOff is stored as "Vyr.MetaData.Defines.OnOff". An entry's
        // enumStrings or enumValues must hold exactly this full name to be replaced by the
        // define's text.
        const QString defineName = QString::fromLatin1(kJsonMetaDataDefinesName) + QLatin1Char('.') + it.key();
        defineMap[defineName] = it.value().toString();
    }
}

QMap<QString, FactMetaData*> FactMetaData::createMapFromJsonArray(const QJsonArray& jsonArray, DefineMap_t& defineMap, QObject* metaDataParent)
{
    QMap<QString, FactMetaData*> metaDataMap;
    for (int i = 0; i < jsonArray.count(); i++) {
        const QJsonValue jsonValue = jsonArray.at(i);
        if (!jsonValue.isObject()) {
            qCWarning(FactMetaDataLog).noquote() << QStringLiteral("JsonValue at index %1 not an object").arg(i);
            continue;
        }
        // The result is not null even for an unusable entry, which comes back as plain Uint32
        // metadata. That is why its name can be read without a check.
        FactMetaData* metaData = createFromJsonObject(jsonValue.toObject(), defineMap, metaDataParent);
        // The first entry with a name wins. A later one is deleted here, since it would otherwise
        // stay allocated as a child of metaDataParent without being in the map.
        if (metaDataMap.contains(metaData->name())) {
            qCWarning(FactMetaDataLog) << "Duplicate fact name:" << metaData->name();
            delete metaData;
        } else {
            metaDataMap[metaData->name()] = metaData;
        }
    }
    return metaDataMap;
}

FactMetaData* FactMetaData::createFromJsonObject(const QJsonObject& json, DefineMap_t& defineMap, QObject* metaDataParent)
{
    QString errorString;

    // The last member of a row says whether the key is required. "default" and "increment" are not
    // listed because their JSON kind may vary with the fact type; they are checked by conversion
    // further down.
    const QList<JsonHelper::KeyCheck> keyInfoList = {
        { QLatin1String(kJsonNameKey),              QJsonValue::String, true },
        { QLatin1String(kJsonTypeKey),              QJsonValue::String, true },
        { QLatin1String(kJsonShortDescKey),         QJsonValue::String, false },
        { QLatin1String(kJsonLongDescKey),          QJsonValue::String, false },
        { QLatin1String(kJsonUnitsKey),             QJsonValue::String, false },
        { QLatin1String(kJsonDecimalPlacesKey),     QJsonValue::Double, false },
        { QLatin1String(kJsonMinKey),               QJsonValue::Double, false },
        { QLatin1String(kJsonMaxKey),               QJsonValue::Double, false },
        { QLatin1String(kJsonHasControlKey),        QJsonValue::Bool,   false },
        { QLatin1String(kJsonVyrRebootRequiredKey), QJsonValue::Bool,   false },
        { QLatin1String(kJsonRebootRequiredKey),    QJsonValue::Bool,   false },
        { QLatin1String(kJsonCategoryKey),          QJsonValue::String, false },
        { QLatin1String(kJsonGroupKey),             QJsonValue::String, false },
        { QLatin1String(kJsonVolatileKey),          QJsonValue::Bool,   false },
        { QLatin1String(kJsonBitmaskKey),           QJsonValue::Array,  false },
        { QLatin1String(kJsonValuesKey),            QJsonValue::Array,  false },
        { QLatin1String(kJsonEnumValuesKey),        QJsonValue::String, false },
        { QLatin1String(kJsonEnumStringsKey),       QJsonValue::String, false },
    };
    if (!JsonHelper::checkKeys(json, keyInfoList, errorString)) {
        qCWarning(FactMetaDataLog).noquote() << errorString;
        return new FactMetaData(valueTypeUint32, metaDataParent);
    }

    const QString typeText = json.value(QLatin1String(kJsonTypeKey)).toString();
    // The index found doubles as the ValueType_t number. Case is ignored, so "uint8" matches
    // "Uint8" and gives 0.
    int typeIndex = -1;
    for (int i = 0; i < static_cast<int>(sizeof(kValueTypeNames) / sizeof(kValueTypeNames[0])); i++) {
        if (typeText.compare(QLatin1String(kValueTypeNames[i]), Qt::CaseInsensitive) == 0) {
            typeIndex = i;
            break;
        }
    }
    if (typeIndex < 0) {
        qCWarning(FactMetaDataLog) << "Unknown type" << typeText;
        return new FactMetaData(valueTypeUint32, metaDataParent);
    }
    const ValueType_t type = static_cast<ValueType_t>(typeIndex);

    FactMetaData* metaData = new FactMetaData(type, metaDataParent);
    metaData->_name = json.value(QLatin1String(kJsonNameKey)).toString();

    QStringList  enumStrings;
    QVariantList enumValues;
    bool         bitmask = false;
    {
        QStringList   rgDescriptions;
        QList<double> rgDoubleValues;
        QList<int>    rgIndexes;
        QStringList   rgStringValues;

        // An entry may give its choices in three forms, tried in this order: "values", "bitmask",
        // then "enumStrings" with "enumValues". The first one that yields descriptions is used.
        // Each parser clears errorString when it starts, so the test further down sees the outcome
        // of the last parser that ran. An array that fails after some good entries leaves
        // descriptions behind, which stops the search, and its error then keeps those entries out
        // of the metadata.
        if (!_parseValueDescriptionArray(json, rgDescriptions, rgDoubleValues, errorString)) {
            qCWarning(FactMetaDataLog).noquote() << QStringLiteral("FactMetaData::createFromJsonObject _parseValueDescriptionArray for %1 failed. %2")
                                              .arg(metaData->name(), errorString);
        }
        if (rgDescriptions.isEmpty()) {
            if (!_parseBitmaskArray(json, rgDescriptions, rgIndexes, errorString)) {
                qCWarning(FactMetaDataLog).noquote() << QStringLiteral("FactMetaData::createFromJsonObject _parseBitmaskArray for %1 failed. %2")
                                                  .arg(metaData->name(), errorString);
            }
            bitmask = !rgDescriptions.isEmpty();
        }
        if (rgDescriptions.isEmpty()) {
            if (!_parseEnum(json, defineMap, rgDescriptions, rgStringValues, errorString)) {
                qCWarning(FactMetaDataLog).noquote() << QStringLiteral("FactMetaData::createFromJsonObject _parseEnum for %1 failed. %2")
                                                  .arg(metaData->name(), errorString);
            }
        }

        if (errorString.isEmpty()) {
            if (bitmask) {
                for (int i = 0; i < rgDescriptions.count(); i++) {
                    const int index = rgIndexes[i];
                    if (index < 0 || index > 31) {
                        // A shift by such an index has no defined value in a 32-bit mask.
                        qCWarning(FactMetaDataLog) << "Bitmask index out of range 0 to 31 for" << metaData->name() << index;
                        continue;
                    }
                    // The JSON gives the position of a bit and the metadata stores its value:
                    // index 3 becomes 8. The unsigned 1u keeps the shift defined for index 31.
                    metaData->addBitmaskInfo(rgDescriptions[i], QVariant(static_cast<int>(1u << index)));
                }
            } else {
                for (int i = 0; i < rgDescriptions.count(); i++) {
                    // The "values" array delivers numbers, the enumStrings form delivers text. The
                    // list of numbers is empty in the second case, and the text is then left to
                    // the type conversion.
                    const QVariant rawValue = rgDoubleValues.isEmpty() ? QVariant(rgStringValues.value(i)) : QVariant(rgDoubleValues.value(i));
                    QVariant typedValue;
                    QString  convertError;
                    // Min and max have not been read yet, so this checks against the limits of the
                    // type alone. For Uint8 the value 300 is refused and its label skipped with
                    // it, which keeps both lists parallel.
                    if (metaData->convertAndValidateRaw(rawValue, false, typedValue, convertError)) {
                        enumStrings << rgDescriptions[i];
                        enumValues << typedValue;
                    } else {
                        qCWarning(FactMetaDataLog).noquote() << QStringLiteral("FactMetaData::createFromJsonObject convertAndValidateRaw on enum value for %1 failed.").arg(metaData->name())
                                                   << variantDebugText(rawValue) << " error:" << convertError;
                    }
                }
                for (int i = 0; i < enumStrings.count(); i++) {
                    metaData->addEnumInfo(enumStrings[i], enumValues[i]);
                }
            }
        }
    }

    const QJsonValue decimalPlacesValue = json.value(QLatin1String(kJsonDecimalPlacesKey));
    const double decimalPlaces = decimalPlacesValue.toDouble(0);
    // Accepts whole numbers with a magnitude below 1000. A missing key, a fraction such as 2.5 or
    // a larger number gives 0 decimals. The limit also keeps the cast to int within range.
    metaData->setDecimalPlaces((decimalPlacesValue.isDouble() && std::floor(decimalPlaces) == decimalPlaces && std::fabs(decimalPlaces) < 1000)
                                   ? static_cast<int>(decimalPlaces) : 0);
    metaData->setShortDescription(json.value(QLatin1String(kJsonShortDescKey)).toString());
    metaData->setLongDescription(json.value(QLatin1String(kJsonLongDescKey)).toString());

    if (json.contains(QLatin1String(kJsonUnitsKey))) {
        // Must come after the labels were added, because setRawUnits decides by them whether to
        // translate.
        metaData->setRawUnits(json.value(QLatin1String(kJsonUnitsKey)).toString());
    }

    QString defaultValueText;
    if (json.contains(QLatin1String(kJsonDefaultKey))) {
        const QJsonValue jsonDefault = json.value(QLatin1String(kJsonDefaultKey));
        // JSON has no literal for NaN, so null stands for it in Float and Double entries. For the
        // other types null goes through the ordinary conversion.
        if (jsonDefault.isNull() && (type == valueTypeFloat || type == valueTypeDouble)) {
            metaData->setRawDefaultValue(type == valueTypeFloat ? QVariant(std::numeric_limits<float>::quiet_NaN())
                                                                : QVariant(std::numeric_limits<double>::quiet_NaN()));
        } else {
            QVariant typedValue;
            QString  convertError;
            const QVariant initialValue = jsonDefault.toVariant();
            // Conversion only, because setRawDefaultValue makes the range check itself. A default
            // of 300 for Uint8 converts, is refused there with a warning, and the entry stays
            // without a default.
            if (metaData->convertAndValidateRaw(initialValue, true, typedValue, convertError)) {
                metaData->setRawDefaultValue(typedValue);
            } else {
                qCWarning(FactMetaDataLog) << "Invalid default value, name:" << metaData->name()
                                           << " value:" << variantDebugText(initialValue) << " error:" << convertError;
            }
        }
    }

    if (json.contains(QLatin1String(kJsonIncrementKey))) {
        QVariant typedValue;
        QString  convertError;
        const QVariant initialValue = json.value(QLatin1String(kJsonIncrementKey)).toVariant();
        // An increment is a step and not a value of the fact, so it is converted without a range
        // check. For the integer types the conversion rounds it: 0.5 becomes 1.
        if (metaData->convertAndValidateRaw(initialValue, true, typedValue, convertError)) {
            metaData->setRawIncrement(typedValue.toDouble());
        } else {
            qCWarning(FactMetaDataLog) << "Invalid increment value, name:" << metaData->name()
                                       << " value:" << variantDebugText(initialValue) << " error:" << convertError;
        }
    }

    if (json.contains(QLatin1String(kJsonMinKey))) {
        QVariant typedValue;
        QString  convertError;
        const QVariant initialValue = json.value(QLatin1String(kJsonMinKey)).toVariant();
        if (metaData->convertAndValidateRaw(initialValue, true, typedValue, convertError)) {
            // The limit still in force here is the type's own, so setRawMin refuses a minimum the
            // type cannot reach, such as -200 for Int8.
            metaData->setRawMin(typedValue);
        } else {
            qCWarning(FactMetaDataLog) << "Invalid min value, name:" << metaData->name()
                                       << " value:" << variantDebugText(initialValue) << " error:" << convertError;
        }
    }

    if (json.contains(QLatin1String(kJsonMaxKey))) {
        QVariant typedValue;
        QString  convertError;
        const QVariant initialValue = json.value(QLatin1String(kJsonMaxKey)).toVariant();
        if (metaData->convertAndValidateRaw(initialValue, true, typedValue, convertError)) {
            // setRawMax compares with the type's own maximum in the same way, so 300 is refused
            // for Uint8 and 255 stays.
            metaData->setRawMax(typedValue);
        } else {
            qCWarning(FactMetaDataLog) << "Invalid max value, name:" << metaData->name()
                                       << " value:" << variantDebugText(initialValue) << " error:" << convertError;
        }
    }

    // The default was checked against the type's limits only, since min and max come after it.
    // A default outside the entry's own range would put the value out of range as soon as it is
    // used, so it is brought into the range here.
    if (metaData->_defaultValueAvailable && isNumericType(type)) {
        const int where = compareToRange(type, metaData->_rawDefaultValue, metaData->_rawMin, metaData->_rawMax);
        // With a minimum of 10, a default of 5 becomes 10. The answer 2 for NaN is passed over on
        // purpose, since NaN is a permitted default for Float and Double.
        if (where == -1 || where == 1) {
            const QVariant limit = where < 0 ? metaData->_rawMin : metaData->_rawMax;
            QVariant typedLimit;
            QString  convertError;
            // The range may hold the limit in another variant kind than a converted value: the
            // type's own Uint8 limits are Int variants, while a converted Uint8 is a UInt.
            // Converting gives the default the usual kind.
            if (!metaData->convertAndValidateRaw(limit, true, typedLimit, convertError)) {
                typedLimit = limit;
            }
            qCWarning(FactMetaDataLog) << "Default value outside min/max range, clamped, name:" << metaData->name()
                                       << " default:" << variantDebugText(metaData->_rawDefaultValue)
                                       << " clamped to:" << variantDebugText(typedLimit);
            metaData->_rawDefaultValue = typedLimit;
        }
    }

    // A missing key means that the fact has a control. The other three flags are false when
    // absent.
    metaData->setHasControl(json.value(QLatin1String(kJsonHasControlKey)).toBool(true));
    metaData->setVyrRebootRequired(json.value(QLatin1String(kJsonVyrRebootRequiredKey)).toBool(false));
    metaData->setVehicleRebootRequired(json.value(QLatin1String(kJsonRebootRequiredKey)).toBool(false));
    metaData->setVolatileValue(json.value(QLatin1String(kJsonVolatileKey)).toBool(false));

    // Set only when the key is present, so that the default group from the constructor survives.
    // The category below works the same way.
    if (json.contains(QLatin1String(kJsonGroupKey))) {
        metaData->setGroup(json.value(QLatin1String(kJsonGroupKey)).toString());
    }
    if (json.contains(QLatin1String(kJsonCategoryKey))) {
        metaData->setCategory(json.value(QLatin1String(kJsonCategoryKey)).toString());
    }

    return metaData;
}

bool FactMetaData::_parseValueDescriptionArray(const QJsonObject& jsonObject, QStringList& rgDescriptions, QList<double>& rgValues, QString& errorString)
{
    rgDescriptions.clear();
    rgValues.clear();
    errorString.clear();

    // A missing key is a success with empty lists, which tells the caller to try the next form.
    // The return value alone therefore does not say that choices were found.
    if (!jsonObject.contains(QLatin1String(kJsonValuesKey))) {
        return true;
    }
    const QJsonArray rgValueDescription = jsonObject.value(QLatin1String(kJsonValuesKey)).toArray();
    // The count is checked before the first entry is read, so a list that is too long yields no
    // choices instead of its first ones.
    if (rgValueDescription.count() > kMaxChoices) {
        errorString = QStringLiteral("\"values\" array has %1 entries, more than %2.").arg(rgValueDescription.count()).arg(kMaxChoices);
        return false;
    }
    const QList<JsonHelper::KeyCheck> keyInfoList = {
        { QLatin1String(kJsonDescriptionKey), QJsonValue::String, true },
        { QLatin1String(kJsonValueKey),       QJsonValue::Double, true },
    };
    // Stops at the first bad entry and keeps the ones already read in the output lists. The caller
    // must look at the error and not at the lists alone.
    for (int i = 0; i < rgValueDescription.count(); i++) {
        if (!rgValueDescription.at(i).isObject()) {
            errorString = QStringLiteral("Value at index %1 in \"values\" array is not an object.").arg(i);
            return false;
        }
        const QJsonObject valueDescription = rgValueDescription.at(i).toObject();
        QString keyError;
        if (!JsonHelper::checkKeys(valueDescription, keyInfoList, keyError)) {
            errorString = QStringLiteral("Object at index %1 in \"values\" array failed validation '%2'.").arg(i).arg(keyError);
            return false;
        }
        rgDescriptions.append(valueDescription.value(QLatin1String(kJsonDescriptionKey)).toString());
        rgValues.append(valueDescription.value(QLatin1String(kJsonValueKey)).toDouble());
    }
    return true;
}

// Follows the same pattern as _parseValueDescriptionArray, with a bit index in place of a value.
// The indexes are passed on unchecked; the caller holds them to 0 to 31 before shifting.
bool FactMetaData::_parseBitmaskArray(const QJsonObject& jsonObject, QStringList& rgDescriptions, QList<int>& rgIndexes, QString& errorString)
{
    rgDescriptions.clear();
    rgIndexes.clear();
    errorString.clear();

    if (!jsonObject.contains(QLatin1String(kJsonBitmaskKey))) {
        return true;
    }
    const QJsonArray rgBitmask = jsonObject.value(QLatin1String(kJsonBitmaskKey)).toArray();
    if (rgBitmask.count() > kMaxChoices) {
        errorString = QStringLiteral("\"bitmask\" array has %1 entries, more than %2.").arg(rgBitmask.count()).arg(kMaxChoices);
        return false;
    }
    const QList<JsonHelper::KeyCheck> keyInfoList = {
        { QLatin1String(kJsonDescriptionKey), QJsonValue::String, true },
        { QLatin1String(kJsonIndexKey),       QJsonValue::Double, true },
    };
    for (int i = 0; i < rgBitmask.count(); i++) {
        if (!rgBitmask.at(i).isObject()) {
            errorString = QStringLiteral("Value at index %1 in \"bitmask\" array is not an object.").arg(i);
            return false;
        }
        const QJsonObject bitmaskDescription = rgBitmask.at(i).toObject();
        QString keyError;
        if (!JsonHelper::checkKeys(bitmaskDescription, keyInfoList, keyError)) {
            errorString = QStringLiteral("Object at index %1 in \"bitmask\" array failed validation '%2'.").arg(i).arg(keyError);
            return false;
        }
        rgDescriptions.append(bitmaskDescription.value(QLatin1String(kJsonDescriptionKey)).toString());
        rgIndexes.append(bitmaskDescription.value(QLatin1String(kJsonIndexKey)).toInt());
    }
    return true;
}

bool FactMetaData::_parseEnum(const QJsonObject& jsonObject, const DefineMap_t& defineMap, QStringList& rgDescriptions, QStringList& rgValues, QString& errorString)
{
    rgDescriptions.clear();
    rgValues.clear();
    errorString.clear();

    // Only the labels decide whether this form is present. If the labels are there and enumValues
    // is missing, the value list is empty and the count comparison below reports it.
    if (!jsonObject.contains(QLatin1String(kJsonEnumStringsKey))) {
        return true;
    }

    QString strings = jsonObject.value(QLatin1String(kJsonEnumStringsKey)).toString();
    // The whole text is looked up as a define name and kept as it is when there is no such define.
    // A define cannot be one item of a longer list.
    strings = defineMap.value(strings, strings);
    // Empty parts are dropped, so "Off,On," gives two labels. An empty part in the middle is
    // dropped too and shifts the items after it, which the count comparison notices when just one
    // of the two lists has such a gap.
    rgDescriptions = strings.split(QLatin1Char(','), Qt::SkipEmptyParts);

    QString values = jsonObject.value(QLatin1String(kJsonEnumValuesKey)).toString();
    values = defineMap.value(values, values);
    rgValues = values.split(QLatin1Char(','), Qt::SkipEmptyParts);

    // Labels and values are paired by position, so differing counts make the pairing unknown. The
    // lists keep their contents on this return, and the error text is what stops the caller from
    // using them.
    if (rgDescriptions.count() != rgValues.count()) {
        errorString = QStringLiteral("Enum strings/values count mismatch - strings:values %1:%2").arg(rgDescriptions.count()).arg(rgValues.count());
        return false;
    }
    if (rgDescriptions.count() > kMaxChoices) {
        errorString = QStringLiteral("Enum strings has %1 items, more than %2.").arg(rgDescriptions.count()).arg(kMaxChoices);
        rgDescriptions.clear();
        rgValues.clear();
        return false;
    }
    return true;
}
