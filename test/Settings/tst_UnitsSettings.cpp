#include <QtTest>

#include "FactMetaData.h"
#include "SettingsTestEnvironment.h"
#include "UnitsSettings.h"
#include "VyrCorePlugin.h"

#include <QProcess>

#include <cstdio>
#include <memory>

// The units defaults follow the measurement system of the computer's locale. The locale is
// read once per process, so each locale is tried in a child process (this program run again
// with VYR_UNITS_CHILD set), which prints the six values it sees.
namespace {

int runChild()
{
    SettingsTestEnvironment env;
    if (qEnvironmentVariableIsSet("VYR_UNITS_STORE_KNOTS")) {
        QSettings().setValue(QStringLiteral("Units/speedUnits"), 4);
    }
    VyrCorePlugin plugin(nullptr, nullptr);
    UnitsSettings units;
    std::printf("%u %u %u %u %u %u\n",
                units.horizontalDistanceUnits()->rawValue().toUInt(),
                units.verticalDistanceUnits()->rawValue().toUInt(),
                units.areaUnits()->rawValue().toUInt(),
                units.speedUnits()->rawValue().toUInt(),
                units.temperatureUnits()->rawValue().toUInt(),
                units.weightUnits()->rawValue().toUInt());
    std::fflush(stdout);
    return 0;
}

} // namespace

class TestUnitsSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void localeDefaults_data();
    void localeDefaults();
    void enumsAndRestartFlag();
    void translatorsFollowSettings();

private:
    QString _runChild(const QString& lang, bool storeKnots);

    std::unique_ptr<SettingsTestEnvironment> _env;
};

void TestUnitsSettings::initTestCase()
{
    _env.reset(new SettingsTestEnvironment);
}

void TestUnitsSettings::init()
{
    _env->clearStore();
}

QString TestUnitsSettings::_runChild(const QString& lang, bool storeKnots)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : { "LC_ALL", "LC_MEASUREMENT", "LC_NUMERIC", "LANGUAGE" }) {
        environment.remove(QString::fromLatin1(name));
    }
    environment.insert(QStringLiteral("LANG"), lang);
    environment.insert(QStringLiteral("VYR_UNITS_CHILD"), QStringLiteral("1"));
    if (storeKnots) {
        environment.insert(QStringLiteral("VYR_UNITS_STORE_KNOTS"), QStringLiteral("1"));
    }
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    if (!child.waitForFinished(60000) || child.exitCode() != 0) {
        return QStringLiteral("child failed: ") + QString::fromLocal8Bit(child.readAllStandardError());
    }
    return QString::fromLatin1(child.readAllStandardOutput()).trimmed();
}

void TestUnitsSettings::localeDefaults_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<bool>("storeKnots");
    QTest::addColumn<QString>("expected");

    // horizontal, vertical, area, speed, temperature, weight
    QTest::newRow("US")             << "en_US.UTF-8" << false << "0 0 5 2 1 2";
    QTest::newRow("UK")             << "en_GB.UTF-8" << false << "0 0 5 2 1 0";
    QTest::newRow("metric")         << "de_DE.UTF-8" << false << "1 1 1 1 0 0";
    QTest::newRow("stored knots US")     << "en_US.UTF-8" << true << "0 0 5 4 1 2";
    QTest::newRow("stored knots metric") << "de_DE.UTF-8" << true << "1 1 1 4 0 0";
}

void TestUnitsSettings::localeDefaults()
{
    QFETCH(QString, lang);
    QFETCH(bool, storeKnots);
    QFETCH(QString, expected);
    QCOMPARE(_runChild(lang, storeKnots), expected);
}

void TestUnitsSettings::enumsAndRestartFlag()
{
    VyrCorePlugin plugin(nullptr, nullptr);
    UnitsSettings units;
    Fact* area = units.areaUnits();
    QCOMPARE(area->enumStrings(), QStringList({ "SquareFeet", "SquareMeters", "SquareKilometers", "Hectares", "Acres", "SquareMiles" }));
    QCOMPARE(area->enumValues().count(), 6);
    QCOMPARE(area->enumValues()[5].toUInt(), 5u);
    QCOMPARE(area->type(), FactMetaData::valueTypeUint32);
    QCOMPARE(units.speedUnits()->enumStrings().value(4), QStringLiteral("Knots"));
    QCOMPARE(units.temperatureUnits()->enumStrings().value(1), QStringLiteral("Farenheit"));
    QCOMPARE(units.weightUnits()->shortDescription(), QStringLiteral("Weight units"));
    for (Fact* fact : { units.horizontalDistanceUnits(), units.verticalDistanceUnits(), units.areaUnits(),
                        units.speedUnits(), units.temperatureUnits(), units.weightUnits() }) {
        QVERIFY2(fact->vyrRebootRequired(), qPrintable(fact->name()));
        QCOMPARE(fact->metaData()->parent(), &units);
    }
    // The speed fact is stored under its name in the group, and the speed display follows it.
    units.speedUnits()->setRawValue(uint(UnitsSettings::SpeedUnitsKnots));
    QCOMPARE(QSettings().value(QStringLiteral("Units/speedUnits")).toUInt(), 4u);
    QCOMPARE(FactMetaData::appSettingsSpeedUnitsString(), QStringLiteral("kn"));
    units.speedUnits()->setRawValue(uint(UnitsSettings::SpeedUnitsMetersPerSecond));
    QCOMPARE(FactMetaData::appSettingsSpeedUnitsString(), QStringLiteral("m/s"));

    const QMetaObject& metaObject = UnitsSettings::staticMetaObject;
    const QMetaEnum speed = metaObject.enumerator(metaObject.indexOfEnumerator("SpeedUnits"));
    QCOMPARE(speed.keyToValue("SpeedUnitsKnots"), 4);
    const QMetaEnum weight = metaObject.enumerator(metaObject.indexOfEnumerator("WeightUnits"));
    QCOMPARE(weight.keyToValue("WeightUnitsLbs"), 3);
}

void TestUnitsSettings::translatorsFollowSettings()
{
    {
        QSettings store;
        store.setValue(QStringLiteral("Units/horizontalDistanceUnits"), 0);     // feet
        store.setValue(QStringLiteral("Units/verticalDistanceUnits"), 1);       // metres
        store.setValue(QStringLiteral("Units/speedUnits"), 4);                  // knots
    }
    VyrCorePlugin plugin(nullptr, nullptr);
    {
        UnitsSettings units;
        QCOMPARE(FactMetaData::metersToAppSettingsHorizontalDistanceUnits(3.048).toDouble(), 10.0);
        QCOMPARE(FactMetaData::appSettingsHorizontalDistanceUnitsString(), QStringLiteral("ft"));
        QCOMPARE(FactMetaData::appSettingsVerticalDistanceUnitsString(), QStringLiteral("m"));
        QCOMPARE(FactMetaData::appSettingsSpeedUnitsString(), QStringLiteral("kn"));

        FactMetaData distance(FactMetaData::valueTypeDouble);
        distance.setRawUnits(QStringLiteral("m"));
        QCOMPARE(distance.cookedUnits(), QStringLiteral("ft"));
    }
    // Without the group the translators fall back to the locale defaults, never to a
    // deleted group.
    QCOMPARE(FactMetaData::unitsSettingValue(FactMetaData::UnitsSpeed),
             FactMetaData::defaultUnitsSettingValue(FactMetaData::UnitsSpeed));
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("VYR_UNITS_CHILD")) {
        return runChild();
    }
    TestUnitsSettings test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_UnitsSettings.moc"
