/*
 * Runs small JavaScript libraries and loads one metadata file from the application's resources,
 * and compares the results with hand-worked values. A JavaScript check builds an expression as
 * text, _evaluate() wraps it in a one-property QML document, creates that with the shared engine
 * and hands the property back as a QVariant. The data-driven calculator tests pass their arguments
 * as source text, so a row can hold NaN, Infinity or undefined as easily as a number. The metadata
 * check at the end goes around QML and uses FactMetaData directly.
 */
#include "FactMetaData.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QtTest>

#include <cmath>
#include <memory>

// The arithmetic that the setup page files keep in their script libraries: the power
// calculators and sensor presets, the servo channel assignment of the gimbal and lights pages,
// and the range of the tuning chart. Each is run in a real QML engine from the resources.
class tst_SetupPageScripts : public QObject
{
    Q_OBJECT

private slots:
    void voltageMultiplier_data();
    void voltageMultiplier();
    void ampsPerVolt_data();
    void ampsPerVolt();
    void powerSensorPreset_data();
    void powerSensorPreset();
    void lastOfferedChannel_data();
    void lastOfferedChannel();
    void channelAssignment();
    void chartRange();
    void followMetaData();

private:
    /// result of the expression, evaluated with the libraries imported as C, S and D.
    QVariant _evaluate(const QString& expression);

    // Shared by all evaluations, while the component and the object made from it live for one call
    // of _evaluate().
    QQmlEngine _engine;
};

QVariant tst_SetupPageScripts::_evaluate(const QString& expression)
{
    // The text is pasted in unescaped after "result:", so it has to be a single JavaScript
    // expression. Several statements need an immediately called function around them, as in
    // channelAssignment().
    const QByteArray qml = QByteArrayLiteral(
        "import QtQml 2.15\n"
        "import \"qrc:/qml/APMPowerCalculator.js\" as C\n"
        "import \"qrc:/qml/APMServoChannels.js\" as S\n"
        "import \"qrc:/qml/Tarvelin/Controls/PIDTuningData.js\" as D\n"
        "QtObject { property var result: ") + expression.toUtf8() + QByteArrayLiteral(" }\n");
    QQmlComponent component(&_engine);
    // The URL is a base for the inline text and its name in error messages; the content comes from
    // qml. Creating the object right away works because the imports are qrc resources, which load
    // without waiting.
    component.setData(qml, QUrl(QStringLiteral("qrc:/qml/ScriptCheck.qml")));
    std::unique_ptr<QObject> object(component.create());
    // A syntax error or an import that cannot be found gives no object. The reason goes to the
    // test log and the caller gets an invalid QVariant.
    if (!object) {
        qWarning() << component.errorString();
        return QVariant();
    }
    return object->property("result");
}

void tst_SetupPageScripts::voltageMultiplier_data()
{
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<double>("expected");   // NaN: nothing is written

    // The arguments are the measured voltage, the multiplier in use and the voltage the vehicle
    // reports. 12.0 * 10.1 / 11.0 = 121.2 / 11.0, about 11.018.
    QTest::newRow("measured 12 V, vehicle 11 V") << "12.0, 10.1, 11.0" << 12.0 * 10.1 / 11.0;
    QTest::newRow("vehicle reports 0 V") << "12.0, 10.1, 0" << qQNaN();
    QTest::newRow("measured 0 V") << "0, 10.1, 11.0" << qQNaN();
    QTest::newRow("measured not a number") << "NaN, 10.1, 11.0" << qQNaN();
    QTest::newRow("multiplier 0 gives 0") << "12.0, 0, 11.0" << qQNaN();
    QTest::newRow("negative result") << "-12.0, 10.1, 11.0" << qQNaN();
    // 121.2 divided by Infinity is 0, a result that is refused just as in the row with multiplier
    // 0.
    QTest::newRow("reported infinite") << "12.0, 10.1, Infinity" << qQNaN();
    QTest::newRow("reported missing") << "12.0, 10.1, undefined" << qQNaN();
}

void tst_SetupPageScripts::voltageMultiplier()
{
    QFETCH(QString, arguments);
    QFETCH(double, expected);
    const QVariant result = _evaluate(QStringLiteral("C.voltageMultiplier(%1)").arg(arguments));
    // An invalid QVariant converts to 0.0, so this check tells an expression that did not run from
    // one that gave a number.
    QVERIFY(result.isValid());
    // NaN is the agreed sign for "do not write", and since it is not equal to itself it is tested
    // with std::isnan.
    if (std::isnan(expected)) {
        QVERIFY2(std::isnan(result.toDouble()), qPrintable(result.toString()));
    } else {
        QCOMPARE(result.toDouble(), expected);
        // This fixed figure fits because a single row expects a number. A second row with a valid
        // result would fail here unless it also came to about 11.018.
        QVERIFY(qAbs(result.toDouble() - 11.018) < 0.001);
    }
}

void tst_SetupPageScripts::ampsPerVolt_data()
{
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<double>("expected");

    QTest::newRow("measured 10 A, vehicle 8 A") << "10, 17.0, 8" << 10 * 17.0 / 8;
    // Unlike the voltage multiplier, a negative result counts here: 10 * -17.0 / 8 = -21.25.
    QTest::newRow("negative result is written") << "10, -17.0, 8" << -10 * 17.0 / 8;
    QTest::newRow("vehicle reports 0 A") << "10, 17.0, 0" << qQNaN();
    QTest::newRow("measured 0 A") << "0, 17.0, 8" << qQNaN();
    QTest::newRow("result 0") << "10, 0, 8" << qQNaN();
    // 1e308 * 17.0 is beyond the largest double, about 1.8e308, and becomes infinite. The row asks
    // for NaN, so an infinite result must not get through.
    QTest::newRow("tiny current overflows") << "1e308, 17.0, 1e-308" << qQNaN();
}

void tst_SetupPageScripts::ampsPerVolt()
{
    QFETCH(QString, arguments);
    QFETCH(double, expected);
    const QVariant result = _evaluate(QStringLiteral("C.ampsPerVolt(%1)").arg(arguments));
    QVERIFY(result.isValid());
    if (std::isnan(expected)) {
        QVERIFY2(std::isnan(result.toDouble()), qPrintable(result.toString()));
    } else {
        QCOMPARE(result.toDouble(), expected);
    }
}

void tst_SetupPageScripts::powerSensorPreset_data()
{
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QString>("preset");

    // The first two arguments are the pins and the last is the offset; all five take part in
    // choosing a preset.
    QTest::newRow("3DR Iris within 0.001") << "2, 3, 12.0205, 17.0, 0" << "3DR Iris";
    QTest::newRow("90A module") << "2, 3, 10.1, 17.0, 0" << "Power Module 90A";
    QTest::newRow("Navigator pins") << "5, 4, 11.0, 37.8788, 0.33" << "Navigator w/ Blue Robotics Power Sense Module";
    QTest::newRow("offset off by 0.001") << "2, 3, 11.0, 37.8788, 0.331" << "Other";
    QTest::newRow("other pins") << "13, 12, 10.1, 17.0, 0" << "Other";
}

void tst_SetupPageScripts::powerSensorPreset()
{
    QFETCH(QString, arguments);
    QFETCH(QString, preset);
    // presetIndex() gives a position in C.presets, and a position past the end stands for "Other".
    // Comparing names keeps the test independent of the order of the presets.
    const QVariant result = _evaluate(
        QStringLiteral("(function(i) { return i < C.presets.length ? C.presets[i].name : \"Other\" })(C.presetIndex(%1))").arg(arguments));
    QCOMPARE(result.toString(), preset);
}

void tst_SetupPageScripts::lastOfferedChannel_data()
{
    QTest::addColumn<int>("pwmCount");
    QTest::addColumn<int>("last");
    // The other rows fit 8 plus the number of outputs, held between 8 and 14: 0 gives 8, 6 gives
    // 14, 12 stops at 14 and -3 counts as 0. Seven outputs are the exception and end at channel
    // 11.
    QTest::newRow("7 outputs") << 7 << 11;
    QTest::newRow("none") << 0 << 8;
    QTest::newRow("6 outputs") << 6 << 14;
    QTest::newRow("more than the channels") << 12 << 14;
    QTest::newRow("negative") << -3 << 8;
}

void tst_SetupPageScripts::lastOfferedChannel()
{
    QFETCH(int, pwmCount);
    QFETCH(int, last);
    QCOMPARE(_evaluate(QStringLiteral("S.lastOfferedChannel(%1)").arg(pwmCount)).toInt(), last);
    // The first arg() fills in the channel number, the second replaces %2 with the literal text
    // %1. The script therefore receives "Channel %1" and puts the numbers in itself.
    const QStringList names = _evaluate(QStringLiteral("S.channelNames(%1, \"Disabled\", \"Channel %2\")").arg(last).arg(QStringLiteral("%1"))).toStringList();
    QCOMPARE(names.first(), QStringLiteral("Disabled"));
    QCOMPARE(names.last(), QStringLiteral("Channel %1").arg(last));
    // The list holds "Disabled" and then channels 5 up to the last one. For last = 11 that is 1 +
    // 7 = 8 names.
    QCOMPARE(names.count(), last - 4 + 1);
}

// A plain object plays the SERVOn_FUNCTION parameters, and its lookup gives null for an unknown
// name. Channel 0 means "disabled", both as the target of assign() and as the answer of
// channelWithFunction().
void tst_SetupPageScripts::channelAssignment()
{
    // Tilt (7) on channel 7 moves to channel 9; the other functions stay.
    const QString facts = QStringLiteral(
        "(function() { var f = {}; for (var c = 5; c <= 14; ++c) f[\"SERVO\" + c + \"_FUNCTION\"] = { rawValue: 0 };"
        " f.SERVO7_FUNCTION.rawValue = 7; f.SERVO8_FUNCTION.rawValue = 6; f.SERVO12_FUNCTION.rawValue = 7;"
        " var fact = function(name) { return f[name] || null };"
        " var before = S.channelWithFunction(fact, 7);"
        " S.assign(fact, 7, 9);"
        " var values = []; for (var c = 5; c <= 14; ++c) values.push(f[\"SERVO\" + c + \"_FUNCTION\"].rawValue);"
        " var after = S.channelWithFunction(fact, 7);"
        " S.assign(fact, 6, 0);"
        " return [before, after, S.channelWithFunction(fact, 6)].concat(values) })()");
    const QVariantList result = _evaluate(facts).toList();
    QCOMPARE(result.count(), 13);
    QCOMPARE(result.at(0).toInt(), 7);      // the first channel carrying tilt
    QCOMPARE(result.at(1).toInt(), 9);
    QCOMPARE(result.at(2).toInt(), 0);      // pan disabled
    // Channel 12 carried tilt as well and is cleared along with channel 7, which leaves channel 9
    // as the one with 7. Channel 8 still shows 6 because the values were collected before pan was
    // disabled.
    const QList<int> expected{0, 0, 0, 6, 7, 0, 0, 0, 0, 0};   // channels 5..14 after the tilt move
    for (int i = 0; i < expected.count(); ++i) {
        QCOMPARE(result.at(3 + i).toInt(), expected.at(i));
    }
}

void tst_SetupPageScripts::chartRange()
{
    // First value sets the range; new extremes not on a multiple of 5 are widened.
    const QVariantList ranges = _evaluate(QStringLiteral(
        "(function() { var r = D.widenRange(null, 3); var out = [r.min, r.max];"
        " r = D.widenRange(r, 7); out.push(r.min, r.max);"
        " r = D.widenRange(r, -2); out.push(r.min, r.max);"
        " r = D.widenRange(r, 20); out.push(r.min, r.max);"
        " r = D.widenRange(r, NaN); out.push(r.min, r.max, D.yTickCount(r));"
        " r = D.widenRange(r, 1000); out.push(D.yTickCount(r));"
        " return out })()")).toList();
    // In pairs of min and max: 3 gives 3..3, 7 raises the top to 10, -2 lowers the bottom to -10,
    // 20 is a multiple of 5 and stays, and NaN changes nothing. The range -10..20 has 30 / 5 + 1 =
    // 7 ticks; after 1000 the count is 11, far below one tick per 5 units.
    const QList<double> expected{3, 3, 3, 10, -10, 10, -10, 20, -10, 20, 7, 11};
    QCOMPARE(ranges.count(), expected.count());
    for (int i = 0; i < expected.count(); ++i) {
        QCOMPARE(ranges.at(i).toDouble(), expected.at(i));
    }
    // Points before a time: the expiry of the kept points and the points left of the axis.
    QCOMPARE(_evaluate(QStringLiteral("D.countBefore([{ x: 1 }, { x: 2 }, { x: 3 }], 2.5)")).toInt(), 2);
    QCOMPARE(_evaluate(QStringLiteral("D.countBefore([{ x: 1 }], 0)")).toInt(), 0);
    QCOMPARE(_evaluate(QStringLiteral("D.countBefore([], 5)")).toInt(), 0);
    QCOMPARE(_evaluate(QStringLiteral("D.keptSeconds")).toInt(), 180);
    // A sample that is no number has to come back as NaN. A failed evaluation would convert to 0
    // and not pass.
    QVERIFY(std::isnan(_evaluate(QStringLiteral("D.sampleOf(\"text\")")).toDouble()));
    QCOMPARE(_evaluate(QStringLiteral("D.sampleOf({ rawValue: 2.5 })")).toDouble(), 2.5);
}

// The follow page's three settings as their metadata file describes them.
void tst_SetupPageScripts::followMetaData()
{
    QObject parent;
    const QMap<QString, FactMetaData*> map =
        FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/APMFollowComponent.FactMetaData.json"), &parent);
    // QMap returns its keys sorted, so this exact list also catches an added or missing setting.
    // It has to come before the lookups, as a missing key in the const map would give a null
    // pointer.
    QCOMPARE(map.keys(), (QStringList{"angle", "distance", "height"}));
    QCOMPARE(map["angle"]->rawDefaultValue().toDouble(), 45.0);
    QCOMPARE(map["angle"]->rawMin().toDouble(), 0.0);
    QCOMPARE(map["angle"]->rawMax().toDouble(), 360.0);
    QCOMPARE(map["angle"]->rawUnits(), QStringLiteral("deg"));
    QCOMPARE(map["distance"]->rawDefaultValue().toDouble(), 5.0);
    QCOMPARE(map["distance"]->rawMin().toDouble(), 0.0);
    QCOMPARE(map["distance"]->rawUnits(), QStringLiteral("m"));
    QCOMPARE(map["height"]->rawDefaultValue().toDouble(), 5.0);
    QCOMPARE(map["height"]->shortDescription(), QStringLiteral("Vertical distance from Launch (home) position to vehicle"));
    for (FactMetaData* metaData : map) {
        QCOMPARE(metaData->decimalPlaces(), 1);
    }
}

QTEST_GUILESS_MAIN(tst_SetupPageScripts)

#include "tst_SetupPageScripts.moc"
