/*
 * Checks how FactMetaData turns raw values into cooked ones for display and back, first with fixed
 * translators for angles and norms, then with those that depend on the unit settings. The settings
 * come from a reader callback held statically by FactMetaData, which UnitsFixture fills from an
 * array and clears when it goes. A test sets the array entry before it calls setRawUnits, because
 * the translators are picked at that point. The static helper functions instead follow the array
 * at once. The closing tests cover the locale defaults that apply without a reader, and the same
 * conversions called from QML.
 */
#include <QtTest>

#include "Fact.h"
#include "FactMetaData.h"
#include "QmlUnitsConversion.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

#include <array>

// Unit settings as the units settings group would publish them.
class UnitsFixture
{
public:
    UnitsFixture()
    {
        values.fill(0);
        values[FactMetaData::UnitsHorizontalDistance] = 1;
        values[FactMetaData::UnitsVerticalDistance]   = 1;
        values[FactMetaData::UnitsArea]               = 1;
        values[FactMetaData::UnitsSpeed]              = 1;
        // The lambda keeps a pointer to this fixture, so the reader is valid only while the object
        // lives at its address. It reads the array on each call, which lets a test change a
        // setting halfway through.
        FactMetaData::setUnitsSettingReader([this](FactMetaData::UnitsSettingKind kind) { return values[kind]; });
    }
    // The reader is static and would outlive the fixture, leaving later tests to read a destroyed
    // array.
    ~UnitsFixture() { FactMetaData::setUnitsSettingReader(nullptr); }
    // Indexed by UnitsSettingKind. What a value means depends on the kind: 3 is hectares for area,
    // km/h for speed and lbs for weight.
    std::array<uint, 6> values;
};

class TestUnitsTranslators : public QObject
{
    Q_OBJECT

private slots:
    void builtInTranslators_data();
    void builtInTranslators();
    void centiDegreesRoundTrip();
    void distanceFollowsSetting();
    void integerFactsIgnoreSettings();
    void appSettingsRows_data();
    void appSettingsRows();
    void helpers();
    void defaultsWithoutReader();
    void qmlUnitsConversion();
};

void TestUnitsTranslators::builtInTranslators_data()
{
    QTest::addColumn<QString>("units");
    QTest::addColumn<double>("raw");
    QTest::addColumn<QString>("cookedUnits");
    QTest::addColumn<double>("cooked");
    QTest::newRow("centi-degrees") << "centi-degrees" << 4500.0 << "deg" << 45.0;
    QTest::newRow("gimbal-degrees") << "gimbal-degrees" << -30.0 << "deg" << 30.0;
    QTest::newRow("norm") << "norm" << 0.5 << "%" << 50.0;
    QTest::newRow("rad") << "rad" << M_PI << "deg" << 180.0;
    // Unit names are matched without regard to case, so this row must find the same translator as
    // "rad".
    QTest::newRow("RADIANS any case") << "RADIANS" << M_PI / 2 << "deg" << 90.0;
}

void TestUnitsTranslators::builtInTranslators()
{
    QFETCH(QString, units);
    QFETCH(double, raw);
    QFETCH(QString, cookedUnits);
    QFETCH(double, cooked);
    FactMetaData metaData(FactMetaData::valueTypeDouble);
    metaData.setRawUnits(units);
    QCOMPARE(metaData.cookedUnits(), cookedUnits);
    // QCOMPARE on doubles allows a small relative error, which pi needs here. A relative
    // comparison cannot work against 0, so no row expects 0.
    QCOMPARE(metaData.rawTranslator()(raw).toDouble(), cooked);
    QVERIFY(qFuzzyCompare(metaData.cookedTranslator()(cooked).toDouble(), raw));
}

void TestUnitsTranslators::centiDegreesRoundTrip()
{
    Fact fact(1, QStringLiteral("ROLL"), FactMetaData::valueTypeInt32);
    fact.metaData()->setRawUnits(QStringLiteral("centi-degrees"));
    fact.setRawValue(4500);
    QCOMPARE(fact.cookedValue().toDouble(), 45.0);
    QCOMPARE(fact.cookedUnits(), QStringLiteral("deg"));
    fact.setCookedValue(12.345);
    // 12.345 degrees is 1234.5 centi-degrees, which rounds up to 1235 and is stored as an int
    // because the fact is Int32.
    QCOMPARE(fact.rawValue(), QVariant(1235));
    QCOMPARE(fact.rawValue().userType(), int(QMetaType::Int));

    const FactMetaData::Translator toRaw = fact.metaData()->cookedTranslator();
    // The products are -0.5, -1.5 and 0.5. Rounding away from zero would turn the first two into
    // -1 and -2 instead of 0 and -1.
    QCOMPARE(toRaw(-0.005), QVariant(0));           // halves go upwards
    QCOMPARE(toRaw(-0.015), QVariant(-1));
    QCOMPARE(toRaw(0.005), QVariant(1));
}

void TestUnitsTranslators::distanceFollowsSetting()
{
    UnitsFixture units;
    units.values[FactMetaData::UnitsHorizontalDistance] = 0;   // feet
    Fact feet(0, QStringLiteral("dist"), FactMetaData::valueTypeDouble);
    feet.metaData()->setRawUnits(QStringLiteral("m"));
    // 3.048 m / 0.3048 is 10 ft; on the way back, 20 ft * 0.3048 is 6.096 m.
    feet.setRawValue(3.048);
    QCOMPARE(feet.cookedUnits(), QStringLiteral("ft"));
    QVERIFY(qFuzzyCompare(feet.cookedValue().toDouble(), 10.0));
    feet.setCookedValue(20.0);
    QVERIFY(qFuzzyCompare(feet.rawValue().toDouble(), 6.096));

    Fact capital(0, QStringLiteral("dist"), FactMetaData::valueTypeFloat);
    capital.metaData()->setRawUnits(QStringLiteral("M"));
    QCOMPARE(capital.cookedUnits(), QStringLiteral("ft"));

    units.values[FactMetaData::UnitsHorizontalDistance] = 1;   // meters
    Fact meters(0, QStringLiteral("dist"), FactMetaData::valueTypeDouble);
    meters.metaData()->setRawUnits(QStringLiteral("m"));
    meters.setRawValue(3.048);
    QCOMPARE(meters.cookedUnits(), QStringLiteral("m"));
    QCOMPARE(meters.cookedValue().toDouble(), 3.048);
    // Translators are chosen when the metadata is set up, not on later changes of the setting.
    QCOMPARE(feet.cookedUnits(), QStringLiteral("ft"));
}

// The setting asks for feet, yet neither an integer type nor a fact with enum values may be
// converted: 5 m would become a fraction that an integer cannot hold, and enum values have to
// match exactly.
void TestUnitsTranslators::integerFactsIgnoreSettings()
{
    UnitsFixture units;
    units.values[FactMetaData::UnitsHorizontalDistance] = 0;
    FactMetaData metaData(FactMetaData::valueTypeInt32);
    metaData.setRawUnits(QStringLiteral("m"));
    QCOMPARE(metaData.cookedUnits(), QStringLiteral("m"));
    QCOMPARE(metaData.rawTranslator()(5), QVariant(5));

    FactMetaData enumerated(FactMetaData::valueTypeDouble);
    // The type is double, which would be converted, so the enum values alone keep the metres. They
    // are set before the units, so they are known when the translators are chosen.
    enumerated.setEnumInfo({ QStringLiteral("A") }, { 1.0 });
    enumerated.setRawUnits(QStringLiteral("m"));
    QCOMPARE(enumerated.cookedUnits(), QStringLiteral("m"));
}

void TestUnitsTranslators::appSettingsRows_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<uint>("setting");
    QTest::addColumn<QString>("units");
    QTest::addColumn<double>("raw");
    QTest::addColumn<QString>("cookedUnits");
    QTest::addColumn<double>("cooked");
    QTest::newRow("hectares") << int(FactMetaData::UnitsArea) << 3u << "m^2" << 25000.0 << "ha" << 2.5;
    QTest::newRow("km^2") << int(FactMetaData::UnitsArea) << 2u << "m^2" << 2000000.0 << "km^2" << 2.0;
    // Temperature needs an offset as well as a factor: 100 * 9 / 5 + 32 = 212.
    QTest::newRow("fahrenheit") << int(FactMetaData::UnitsTemperature) << 1u << "C" << 100.0 << "F" << 212.0;
    // A knot is 1852 m in 3600 s, about 0.514 m/s.
    QTest::newRow("knots") << int(FactMetaData::UnitsSpeed) << 4u << "m/s" << 1852.0 / 3600.0 << "kn" << 1.0;
    QTest::newRow("km/h") << int(FactMetaData::UnitsSpeed) << 3u << "m/s" << 10.0 << "km/h" << 36.0;
    // "vertical m" follows the vertical distance setting, while plain "m" follows the horizontal
    // one, so the two can differ.
    QTest::newRow("altitude ft") << int(FactMetaData::UnitsVerticalDistance) << 0u << "vertical m" << 30.48 << "ft" << 100.0;
    QTest::newRow("altitude m") << int(FactMetaData::UnitsVerticalDistance) << 1u << "vertical m" << 30.48 << "m" << 30.48;
    QTest::newRow("in/px") << int(FactMetaData::UnitsHorizontalDistance) << 0u << "cm/px" << 2.54 << "in/px" << 1.0;
    QTest::newRow("kg") << int(FactMetaData::UnitsWeight) << 1u << "g" << 1500.0 << "kg" << 1.5;
    QTest::newRow("lbs") << int(FactMetaData::UnitsWeight) << 3u << "g" << 453.592 << "lbs" << 1.0;
}

void TestUnitsTranslators::appSettingsRows()
{
    QFETCH(int, kind);
    QFETCH(uint, setting);
    QFETCH(QString, units);
    QFETCH(double, raw);
    QFETCH(QString, cookedUnits);
    QFETCH(double, cooked);
    UnitsFixture fixture;
    fixture.values[kind] = setting;
    FactMetaData metaData(FactMetaData::valueTypeDouble);
    metaData.setRawUnits(units);
    QCOMPARE(metaData.cookedUnits(), cookedUnits);
    // The converted value is printed on failure, since a bare QVERIFY would only show that the
    // comparison was false.
    QVERIFY2(qFuzzyCompare(metaData.rawTranslator()(raw).toDouble(), cooked), qPrintable(metaData.rawTranslator()(raw).toString()));
    QVERIFY(qFuzzyCompare(metaData.cookedTranslator()(cooked).toDouble(), raw));
}

// The static helpers need no metadata object and read the setting on each call, so one fixture can
// step through several settings in a row.
void TestUnitsTranslators::helpers()
{
    UnitsFixture units;
    units.values[FactMetaData::UnitsVerticalDistance] = 0;
    QCOMPARE(FactMetaData::metersToAppSettingsVerticalDistanceUnits(100.0).toDouble(), 328.0839895013123);
    QVERIFY(qFuzzyCompare(FactMetaData::appSettingsVerticalDistanceUnitsToMeters(328.0839895013123).toDouble(), 100.0));
    QCOMPARE(FactMetaData::appSettingsVerticalDistanceUnitsString(), QStringLiteral("ft"));
    // The horizontal setting is still 1 (metres) although the vertical one is now feet, so the
    // value passes through unchanged.
    QCOMPARE(FactMetaData::metersToAppSettingsHorizontalDistanceUnits(5.0), QVariant(5.0));
    QCOMPARE(FactMetaData::appSettingsHorizontalDistanceUnitsString(), QStringLiteral("m"));

    units.values[FactMetaData::UnitsSpeed] = 4;
    QCOMPARE(FactMetaData::appSettingsSpeedUnitsString(), QStringLiteral("kn"));
    units.values[FactMetaData::UnitsSpeed] = 1;
    QCOMPARE(FactMetaData::appSettingsSpeedUnitsString(), QStringLiteral("m/s"));

    units.values[FactMetaData::UnitsWeight] = 2;
    QVERIFY(qFuzzyCompare(FactMetaData::gramsToAppSettingsWeightUnits(28.3495).toDouble(), 1.0));
    QVERIFY(qFuzzyCompare(FactMetaData::appSettingsWeightUnitsToGrams(2.0).toDouble(), 56.699));
    QCOMPARE(FactMetaData::appSettingsWeightUnitsString(), QStringLiteral("oz"));

    units.values[FactMetaData::UnitsArea] = 3;
    QVERIFY(qFuzzyCompare(FactMetaData::squareMetersToAppSettingsAreaUnits(25000.0).toDouble(), 2.5));
    QVERIFY(qFuzzyCompare(FactMetaData::appSettingsAreaUnitsToSquareMeters(2.5).toDouble(), 25000.0));
    QCOMPARE(FactMetaData::appSettingsAreaUnitsString(), QStringLiteral("ha"));

    // A setting value that no row has: input unchanged, fallback texts.
    units.values[FactMetaData::UnitsArea] = 42;
    QCOMPARE(FactMetaData::squareMetersToAppSettingsAreaUnits(7.0), QVariant(7.0));
    QCOMPARE(FactMetaData::appSettingsAreaUnitsString(), QStringLiteral("m^2"));
}

void TestUnitsTranslators::defaultsWithoutReader()
{
    // Cleared here as well, so that the result does not depend on which test ran before.
    FactMetaData::setUnitsSettingReader(nullptr);
    // The expected values come from the same system locale as the defaults, so the test holds on
    // metric and other machines alike.
    const bool metric = QLocale::system().measurementSystem() == QLocale::MetricSystem;
    QCOMPARE(FactMetaData::unitsSettingValue(FactMetaData::UnitsHorizontalDistance), metric ? 1u : 0u);
    // Temperature counts the other way round from distance: 0 is the metric choice and 1 is
    // Fahrenheit.
    QCOMPARE(FactMetaData::unitsSettingValue(FactMetaData::UnitsTemperature), metric ? 0u : 1u);
    QCOMPARE(FactMetaData::appSettingsHorizontalDistanceUnitsString(), metric ? QStringLiteral("m") : QStringLiteral("ft"));
}

void TestUnitsTranslators::qmlUnitsConversion()
{
    UnitsFixture units;
    units.values[FactMetaData::UnitsHorizontalDistance] = 0;
    // Declared before the engine so that it is destroyed after it; the context property is a plain
    // pointer that the engine does not own.
    QmlUnitsConversion conversion;
    QQmlEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("unitsConversion"), &conversion);
    QQmlComponent component(&engine);
    component.setData("import QtQml 2.15\n"
                      "QtObject {\n"
                      "  property var feet: unitsConversion.metersToAppSettingsHorizontalDistanceUnits(3.048)\n"
                      "  property string unitText: unitsConversion.appSettingsHorizontalDistanceUnitsString\n"
                      "  property real radians: unitsConversion.degreesToRadians(180)\n"
                      "  property real degrees: unitsConversion.radiansToDegrees(Math.PI / 2)\n"
                      "}\n", QUrl());
    // create() gives null when the QML fails to load, and the caller owns the result. The bindings
    // are evaluated during creation, so the feet setting must already be in place.
    QScopedPointer<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    QVERIFY(qFuzzyCompare(object->property("feet").toDouble(), 10.0));
    QCOMPARE(object->property("unitText").toString(), QStringLiteral("ft"));
    QVERIFY(qFuzzyCompare(object->property("radians").toDouble(), M_PI));
    QVERIFY(qFuzzyCompare(object->property("degrees").toDouble(), 90.0));
}

QTEST_MAIN(TestUnitsTranslators)
#include "tst_UnitsTranslators.moc"
