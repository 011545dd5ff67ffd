/*
 * Exercises single mission records without a vehicle or a user interface: writing and reading
 * JSON, reading tab-separated text lines, copying, and the values and signals derived from the
 * parameters. Most tests are tables, where a data slot lists inputs with the expected result and
 * its partner runs once for each row. Parameters are compared as a list of seven through paramsOf
 * and sameParams, which treat two NaNs as equal because NaN stands for a parameter without a
 * value. Each test builds its own items, so no state passes between them.
 */
#include "MissionItem.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTextStream>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// Marks a parameter without a value. It never equals itself, so comparisons must go through
// sameDouble.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Text that does not parse gives an empty object. A mistyped row then shows up as a failed load or
// as a different error text.
QJsonObject jsonObject(const char* text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text), &error);
    return doc.object();
}

/// Compares doubles, two NaNs being equal.
bool sameDouble(double a, double b)
{
    // The comparison is exact, without a tolerance, because saving and loading must give back the
    // very same number.
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

// The order is that of the "params" array in a plan file, so indexes 4, 5 and 6 are latitude,
// longitude and altitude.
QList<double> paramsOf(const MissionItem& item)
{
    return { item.param1(), item.param2(), item.param3(), item.param4(), item.param5(), item.param6(), item.param7() };
}

bool sameParams(const QList<double>& actual, const QList<double>& expected)
{
    // Lists of different length are unequal; checking this first also keeps the loop from reading
    // past the end of the expected list.
    if (actual.count() != expected.count()) {
        return false;
    }
    for (int i = 0; i < actual.count(); i++) {
        if (!sameDouble(actual[i], expected[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

// Qt Test runs each slot that ends in _data before the slot it is named after, and takes the rows
// for that test from it.
class TestMissionItem : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void saveLoadRoundTrip_data();
    void saveLoadRoundTrip();
    void loadLayouts_data();
    void loadLayouts();
    void loadErrors_data();
    void loadErrors();
    void textLine_data();
    void textLine();
    void textLineRefusedLeavesItem();
    void copyKeepsEverything();
    void derivedValues_data();
    void derivedValues();
    void derivedValueSignals();
    void factLabelsFollowConstruction_data();
    void factLabelsFollowConstruction();
};

void TestMissionItem::defaults()
{
    MissionItem item;
    QCOMPARE(item.command(), MAV_CMD_NAV_WAYPOINT);
    QCOMPARE(item.frame(), MAV_FRAME_GLOBAL_RELATIVE_ALT);
    QVERIFY(item.autoContinue());
    // -1 means that no jump id has been given; 0 would be a valid one.
    QCOMPARE(item.doJumpId(), -1);
    QCOMPARE(item.sequenceNumber(), 0);
    QVERIFY(!item.isCurrentItem());
    QVERIFY(sameParams(paramsOf(item), { 0, 0, 0, 0, 0, 0, 0 }));
}

void TestMissionItem::saveLoadRoundTrip_data()
{
    QTest::addColumn<QList<double>>("params");
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("frame");
    QTest::addColumn<bool>("autoContinue");

    QTest::newRow("waypoint")        << QList<double>{ 1, 2.5, 3, 4, 47.3977419, 8.5455938, 30.25 } << int(MAV_CMD_NAV_WAYPOINT) << int(MAV_FRAME_GLOBAL_RELATIVE_ALT) << true;
    // A missing latitude next to a valid longitude: the record has to survive unchanged, but its
    // coordinate must count as invalid.
    QTest::newRow("NaN yaw and lat") << QList<double>{ 0, 0, 0, kNaN, kNaN, 8.5, 30 }               << int(MAV_CMD_NAV_LAND)     << int(MAV_FRAME_GLOBAL)              << false;
    QTest::newRow("all NaN")         << QList<double>{ kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN }   << int(MAV_CMD_DO_SET_ROI)   << int(MAV_FRAME_MISSION)             << true;
}

// Saves an item, sends the JSON through text and loads it into a new item. The numbers 5 for
// saving and 9 for loading differ on purpose, to show which of them each field takes.
void TestMissionItem::saveLoadRoundTrip()
{
    QFETCH(QList<double>, params);
    QFETCH(int, command);
    QFETCH(int, frame);
    QFETCH(bool, autoContinue);

    MissionItem item(5, MAV_CMD(command), MAV_FRAME(frame), params[0], params[1], params[2], params[3], params[4],
                     params[5], params[6], autoContinue, true /* isCurrentItem */);
    QJsonObject json;
    item.save(json);

    // QJsonObject returns its keys sorted, so this list must be alphabetical. It is also complete:
    // neither the sequence number nor the current flag is written.
    QCOMPARE(json.keys(), (QStringList{ "autoContinue", "command", "doJumpId", "frame", "params", "type" }));
    QCOMPARE(json["type"].toString(), QStringLiteral("SimpleItem"));
    // The sequence number given to the constructor also became the jump id, and is stored under
    // that name.
    QCOMPARE(json["doJumpId"].toInt(), 5);
    const QJsonArray jsonParams = json["params"].toArray();
    QCOMPARE(jsonParams.count(), 7);
    for (int i = 0; i < 7; i++) {
        // NaN travels as null, never as a number.
        QCOMPARE(jsonParams[i].isNull(), bool(std::isnan(params[i])));
    }

    // Through the text form as well, as a plan file would store it.
    const QJsonObject reread = QJsonDocument::fromJson(QJsonDocument(json).toJson()).object();
    MissionItem loaded;
    QString errorString;
    // The caller decides the sequence number, so the item becomes number 9 while its jump id stays
    // 5, as read from the file.
    QVERIFY2(loaded.load(reread, 9, errorString), qPrintable(errorString));
    QCOMPARE(int(loaded.command()), command);
    QCOMPARE(int(loaded.frame()), frame);
    QCOMPARE(loaded.autoContinue(), autoContinue);
    QCOMPARE(loaded.sequenceNumber(), 9);
    QCOMPARE(loaded.doJumpId(), 5);
    // The saved item was the current one, but that state belongs to a running mission and does not
    // come back from a file.
    QVERIFY(!loaded.isCurrentItem());
    QVERIFY2(sameParams(paramsOf(loaded), params), qPrintable(QJsonDocument(json).toJson()));
    // Latitude and longitude alone decide; the altitude plays no part.
    QCOMPARE(loaded.coordinate().isValid(), !std::isnan(params[4]) && !std::isnan(params[5]));
}

// Three layouts have to load into the same seven parameters. In every row frame 3 is the relative
// altitude frame and command 16 is a waypoint, which the test checks in one place.
void TestMissionItem::loadLayouts_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QList<double>>("params");
    QTest::addColumn<int>("doJumpId");

    // Four separate keys hold the first parameters and the coordinate array supplies parameters 5
    // to 7. This layout has no jump id, so the default of -1 remains.
    QTest::newRow("oldest, missionItem type")
        << QByteArray(R"({"type": "missionItem", "param1": 1, "param2": 2, "param3": 3, "param4": 4,
                          "coordinate": [47.1, 8.2, 50], "frame": 3, "command": 16, "autoContinue": true})")
        << QList<double>{ 1, 2, 3, 4, 47.1, 8.2, 50 } << -1;
    // The same layout under the newer type name, so the type alone does not tell how the
    // parameters are stored.
    QTest::newRow("oldest, null param stays NaN")
        << QByteArray(R"({"type": "SimpleItem", "param1": 1, "param2": 2, "param3": 3, "param4": null,
                          "coordinate": [47.1, 8.2, 50], "frame": 3, "command": 16, "autoContinue": true})")
        << QList<double>{ 1, 2, 3, kNaN, 47.1, 8.2, 50 } << -1;
    // Four values in the array and three in the coordinate make up the seven.
    QTest::newRow("coordinate array")
        << QByteArray(R"({"type": "SimpleItem", "params": [0, 0, 0, null], "coordinate": [-33.5, 151.25, 12.5],
                          "frame": 3, "command": 16, "autoContinue": true, "doJumpId": 4})")
        << QList<double>{ 0, 0, 0, kNaN, -33.5, 151.25, 12.5 } << 4;
    // All seven values are in one array, and null is allowed in any place, the position included.
    QTest::newRow("current")
        << QByteArray(R"({"type": "SimpleItem", "params": [1, null, 3, 4, null, null, 20],
                          "frame": 3, "command": 16, "autoContinue": true, "doJumpId": 2})")
        << QList<double>{ 1, kNaN, 3, 4, kNaN, kNaN, 20 } << 2;
}

void TestMissionItem::loadLayouts()
{
    QFETCH(QByteArray, json);
    QFETCH(QList<double>, params);
    QFETCH(int, doJumpId);

    MissionItem item;
    QString errorString;
    QVERIFY2(item.load(jsonObject(json.constData()), 3, errorString), qPrintable(errorString));
    QCOMPARE(item.command(), MAV_CMD_NAV_WAYPOINT);
    QCOMPARE(item.frame(), MAV_FRAME_GLOBAL_RELATIVE_ALT);
    QCOMPARE(item.sequenceNumber(), 3);
    QCOMPARE(item.doJumpId(), doJumpId);
    // Null must arrive as NaN and not as 0, which would be a real heading or position.
    QVERIFY(sameParams(paramsOf(item), params));
}

// Each row has one thing wrong, and its error text is compared in full. Where a text begins with
// "Item 0", the number is the one the test passes to load().
void TestMissionItem::loadErrors_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("error");

    QTest::newRow("wrong type")
        << QByteArray(R"({"type": "ComplexItem", "params": [0,0,0,0,0,0,0], "frame": 3, "command": 16, "autoContinue": true})")
        << QStringLiteral("Type found: ComplexItem must be: SimpleItem");
    QTest::newRow("six params")
        << QByteArray(R"({"type": "SimpleItem", "params": [0,0,0,0,0,0], "frame": 3, "command": 16, "autoContinue": true})")
        << QStringLiteral("params key must contains 7 values");
    // Parameters are counted from 1 in the message, so index 2 is param 3. The type is Qt's number
    // for a JSON value: 1 for a bool, 2 for a double, 3 for a string and 4 for an array.
    QTest::newRow("string third param")
        << QByteArray(R"({"type": "SimpleItem", "params": [0,0,"x",0,0,0,0], "frame": 3, "command": 16, "autoContinue": true})")
        << QStringLiteral("Param 3 incorrect type 3, must be double or null");
    // A latitude, longitude or altitude that is not a number must not turn into 0.
    QTest::newRow("string latitude")
        << QByteArray(R"({"type": "SimpleItem", "params": [0,0,0,0,"47.1",8.2,30], "frame": 3, "command": 16, "autoContinue": true})")
        << QStringLiteral("Param 5 incorrect type 3, must be double or null");
    QTest::newRow("bool longitude")
        << QByteArray(R"({"type": "SimpleItem", "params": [0,0,0,0,47.1,true,30], "frame": 3, "command": 16, "autoContinue": true})")
        << QStringLiteral("Param 6 incorrect type 1, must be double or null");
    QTest::newRow("array altitude")
        << QByteArray(R"({"type": "SimpleItem", "params": [0,0,0,0,47.1,8.2,[30]], "frame": 3, "command": 16, "autoContinue": true})")
        << QStringLiteral("Param 7 incorrect type 4, must be double or null");
    // The altitude is missing; a shorter array must not be filled up with 0.
    QTest::newRow("two-value coordinate")
        << QByteArray(R"({"type": "SimpleItem", "params": [0,0,0,0], "coordinate": [47.1, 8.2], "frame": 3, "command": 16, "autoContinue": true})")
        << QStringLiteral("Coordinate array must contain 3 values");
    QTest::newRow("oldest without param4")
        << QByteArray(R"({"type": "missionItem", "param1": 1, "param2": 2, "param3": 3, "coordinate": [1,2,3], "frame": 3, "command": 16, "autoContinue": true})")
        << QStringLiteral("The following required keys are missing: param4");
    QTest::newRow("no autoContinue")
        << QByteArray(R"({"type": "SimpleItem", "params": [0,0,0,0,0,0,0], "frame": 3, "command": 16})")
        << QStringLiteral("The following required keys are missing: autoContinue");
    // Values that would fly somewhere else or not fit the field that carries them.
    QTest::newRow("latitude 200")
        << QByteArray(R"({"type": "SimpleItem", "params": [0,0,0,0,200,8.2,30], "frame": 3, "command": 16, "autoContinue": true})")
        << QStringLiteral("Item 0: latitude 200 is outside -90 to 90");
    QTest::newRow("longitude 500")
        << QByteArray(R"({"type": "SimpleItem", "params": [0,0,0,0,47.1,500,30], "frame": 3, "command": 16, "autoContinue": true})")
        << QStringLiteral("Item 0: longitude 500 is outside -180 to 180");
    // A valid double, but far above the largest float, about 3.4e38. Parameters travel as floats
    // and this one would become infinite.
    QTest::newRow("altitude 1e308")
        << QByteArray(R"({"type": "SimpleItem", "params": [0,0,0,0,47.1,8.2,1e308], "frame": 3, "command": 16, "autoContinue": true})")
        << QStringLiteral("Item 0: param 7 (1e+308) is not a finite number of the field");
    // Just beyond the float range, which shows that the limit is the field's and not that of the
    // double.
    QTest::newRow("param 1e39")
        << QByteArray(R"({"type": "SimpleItem", "params": [1e39,0,0,0,47.1,8.2,30], "frame": 3, "command": 16, "autoContinue": true})")
        << QStringLiteral("Item 0: param 1 (1e+39) is not a finite number of the field");
    // A fraction is refused and not rounded, as 16 would be a different command from the one
    // written.
    QTest::newRow("command 16.5")
        << QByteArray(R"({"type": "SimpleItem", "params": [0,0,0,0,47.1,8.2,30], "frame": 3, "command": 16.5, "autoContinue": true})")
        << QStringLiteral("Item 0: command 16.5 is not a command number (0 to 65535)");
    // Too large for any integer type, so the range has to be checked on the double before it is
    // converted.
    QTest::newRow("command 1e20")
        << QByteArray(R"({"type": "SimpleItem", "params": [0,0,0,0,47.1,8.2,30], "frame": 3, "command": 1e20, "autoContinue": true})")
        << QStringLiteral("Item 0: command 1e+20 is not a command number (0 to 65535)");
    // A frame is carried in eight bits; cut down to them, 300 would turn into 44.
    QTest::newRow("frame 300")
        << QByteArray(R"({"type": "SimpleItem", "params": [0,0,0,0,47.1,8.2,30], "frame": 300, "command": 16, "autoContinue": true})")
        << QStringLiteral("Item 0: frame 300 is not a frame number (0 to 255)");
    // Command 177 is a jump, whose first parameter is the number of another item and so must be a
    // whole number in range.
    QTest::newRow("jump to 1e20")
        << QByteArray(R"({"type": "SimpleItem", "params": [1e20,1,0,0,0,0,0], "frame": 2, "command": 177, "autoContinue": true})")
        << QStringLiteral("Item 0: jump target 1e+20 is not an item number");
    QTest::newRow("jump to 2.5")
        << QByteArray(R"({"type": "SimpleItem", "params": [2.5,1,0,0,0,0,0], "frame": 2, "command": 177, "autoContinue": true})")
        << QStringLiteral("Item 0: jump target 2.5 is not an item number");
    // Parameter 5 is sent as a 32-bit integer, whose largest value is 2147483647; 5e9 does not fit
    // even without the scaling used for degrees.
    QTest::newRow("mission-frame value beyond 32 bits")
        << QByteArray(R"({"type": "SimpleItem", "params": [0,0,0,0,5e9,0,0], "frame": 2, "command": 178, "autoContinue": true})")
        << QStringLiteral("Item 0: param 5 (5e+09) does not fit its field");
}

void TestMissionItem::loadErrors()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, error);

    MissionItem item;
    QString errorString;
    // The item is given number 0, which is where the "Item 0" in the expected texts comes from.
    QVERIFY(!item.load(jsonObject(json.constData()), 0, errorString));
    QCOMPARE(errorString, error);
}

// A line has twelve fields: sequence number, current flag, frame, command, seven parameters and
// the auto-continue flag. Rows that are refused carry an empty parameter list, which is never
// compared.
void TestMissionItem::textLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QList<double>>("params");

    const QList<double> none;
    QTest::newRow("twelve fields")        << QStringLiteral("1\t0\t3\t16\t0\t0\t0\t0\t47.5\t8.5\t30\t1")   << true  << QList<double>{ 0, 0, 0, 0, 47.5, 8.5, 30 };
    // An empty field among the first four parameters reads as 0, unlike an empty longitude further
    // down, which refuses the line.
    QTest::newRow("empty hold")           << QStringLiteral("1\t0\t3\t16\t\t2\t3\t4\t47.5\t8.5\t30\t1")      << true  << QList<double>{ 0, 2, 3, 4, 47.5, 8.5, 30 };
    QTest::newRow("eleven fields")        << QStringLiteral("1\t0\t3\t16\t0\t0\t0\t0\t47.5\t8.5\t30")        << false << none;
    // The count must match exactly; an extra field is not ignored.
    QTest::newRow("thirteen fields")      << QStringLiteral("1\t0\t3\t16\t0\t0\t0\t0\t47.5\t8.5\t30\t1\t1")  << false << none;
    QTest::newRow("spaces, not tabs")     << QStringLiteral("1 0 3 16 0 0 0 0 47.5 8.5 30 1")                << false << none;
    // A latitude, longitude or altitude that is not a number refuses the line instead of reading 0.
    QTest::newRow("text latitude")        << QStringLiteral("1\t0\t3\t16\t0\t0\t0\t0\tnorth\t8.5\t30\t1")    << false << none;
    QTest::newRow("empty longitude")      << QStringLiteral("1\t0\t3\t16\t0\t0\t0\t0\t47.5\t\t30\t1")        << false << none;
    QTest::newRow("text altitude")        << QStringLiteral("1\t0\t3\t16\t0\t0\t0\t0\t47.5\t8.5\t30m\t1")    << false << none;
    // Command and frame are whole numbers of their fields; parameters are numbers.
    QTest::newRow("command 16.5")         << QStringLiteral("1\t0\t3\t16.5\t0\t0\t0\t0\t47.5\t8.5\t30\t1")  << false << none;
    // The command field has 16 bits, so 65535 is the highest number it can hold.
    QTest::newRow("command 70000")        << QStringLiteral("1\t0\t3\t70000\t0\t0\t0\t0\t47.5\t8.5\t30\t1") << false << none;
    QTest::newRow("frame 3.5")            << QStringLiteral("1\t0\t3.5\t16\t0\t0\t0\t0\t47.5\t8.5\t30\t1")  << false << none;
    QTest::newRow("text hold")            << QStringLiteral("1\t0\t3\t16\tabc\t0\t0\t0\t47.5\t8.5\t30\t1")  << false << none;
}

void TestMissionItem::textLine()
{
    QFETCH(QString, line);
    QFETCH(bool, accepted);
    QFETCH(QList<double>, params);

    QString text = line + QStringLiteral("\n");
    // The stream reads from this string through a pointer, so the string has to outlive it.
    QTextStream stream(&text);
    MissionItem item;
    QCOMPARE(item.load(stream), accepted);
    // What a refused line does to the item is covered by textLineRefusedLeavesItem.
    if (!accepted) {
        return;
    }
    // Here the number comes from the line itself, while in JSON the caller supplies it.
    QCOMPARE(item.sequenceNumber(), 1);
    QVERIFY(!item.isCurrentItem());
    QCOMPARE(item.frame(), MAV_FRAME_GLOBAL_RELATIVE_ALT);
    QCOMPARE(item.command(), MAV_CMD_NAV_WAYPOINT);
    QVERIFY(item.autoContinue());
    QVERIFY(sameParams(paramsOf(item), params));
}

// A refused line must change nothing, and a good line read into the same item afterwards must
// change everything and announce it.
void TestMissionItem::textLineRefusedLeavesItem()
{
    // Every value differs from those in the line below, so a partly applied line would show.
    MissionItem item(4, MAV_CMD_NAV_LOITER_UNLIM, MAV_FRAME_GLOBAL, 1, 2, 3, 4, 5, 6, 7, false, false);
    // The fault is in the ninth field, behind a valid number, current flag, frame and command. The
    // line must therefore be checked as a whole before any of it is stored.
    QString text = QStringLiteral("1\t1\t3\t16\t0\t0\t0\t0\tx\t8.5\t30\t1\n");
    QTextStream stream(&text);
    QVERIFY(!item.load(stream));
    QCOMPARE(item.sequenceNumber(), 4);
    QCOMPARE(item.command(), MAV_CMD_NAV_LOITER_UNLIM);
    QVERIFY(!item.isCurrentItem());
    QVERIFY(sameParams(paramsOf(item), { 1, 2, 3, 4, 5, 6, 7 }));

    // The current flag and the sequence number of a good line announce themselves.
    QSignalSpy currentSpy(&item, &MissionItem::isCurrentItemChanged);
    QSignalSpy sequenceSpy(&item, &MissionItem::sequenceNumberChanged);
    // Number 2, current, frame 0, command 21 for landing, and no auto-continue at the end. The
    // text "nan" is accepted as a parameter without a value.
    QString good = QStringLiteral("2\t1\t0\t21\t0\t0\t0\tnan\t1\t2\t3\t0\n");
    QTextStream goodStream(&good);
    QVERIFY(item.load(goodStream));
    QCOMPARE(currentSpy.count(), 1);
    QCOMPARE(sequenceSpy.count(), 1);
    QCOMPARE(sequenceSpy.first().first().toInt(), 2);
    QVERIFY(item.isCurrentItem());
    QCOMPARE(item.command(), MAV_CMD_NAV_LAND);
    QVERIFY(std::isnan(item.param4()));
    QVERIFY(!item.autoContinue());
}

void TestMissionItem::copyKeepsEverything()
{
    MissionItem source(7, MAV_CMD_DO_JUMP, MAV_FRAME_MISSION, 3, 10, 0, kNaN, 0, 0, 0, false, true);
    // The jump id is then set to 12, away from the sequence number 7, so a copy that derived one
    // from the other would be caught.
    source.setDoJumpId(12);

    MissionItem copy(source);
    QCOMPARE(copy.sequenceNumber(), 7);
    QCOMPARE(copy.doJumpId(), 12);
    QCOMPARE(copy.command(), MAV_CMD_DO_JUMP);
    QCOMPARE(copy.frame(), MAV_FRAME_MISSION);
    QVERIFY(!copy.autoContinue());
    QVERIFY(copy.isCurrentItem());
    QVERIFY(sameParams(paramsOf(copy), paramsOf(source)));

    MissionItem assigned;
    // Assignment keeps the target object, so its listeners stay attached and must hear of the
    // number going from 0 to 7. A copy made by the constructor has no listeners yet.
    QSignalSpy sequenceSpy(&assigned, &MissionItem::sequenceNumberChanged);
    assigned = source;
    QCOMPARE(sequenceSpy.count(), 1);
    QCOMPARE(assigned.doJumpId(), 12);
    QVERIFY(sameParams(paramsOf(assigned), paramsOf(source)));
}

// NaN in the last three columns means that the record specifies no such value.
void TestMissionItem::derivedValues_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QList<double>>("params");
    QTest::addColumn<double>("flightSpeed");
    QTest::addColumn<double>("gimbalYaw");
    QTest::addColumn<double>("gimbalPitch");

    QTest::newRow("speed 12")          << int(MAV_CMD_DO_CHANGE_SPEED)  << QList<double>{ 1, 12, -1, 0, 0, 0, 0 } << 12.0 << kNaN << kNaN;
    // A speed of 0 counts as no speed given and not as an order to stop.
    QTest::newRow("speed 0")           << int(MAV_CMD_DO_CHANGE_SPEED)  << QList<double>{ 1, 0, -1, 0, 0, 0, 0 }  << kNaN << kNaN << kNaN;
    // Yaw comes from param 3 and pitch from param 1, but only with param 7 at 2, the targeting
    // mode.
    QTest::newRow("mount targeting")   << int(MAV_CMD_DO_MOUNT_CONTROL) << QList<double>{ -30, 0, 90, 0, 0, 0, 2 } << kNaN << 90.0 << -30.0;
    QTest::newRow("mount retract")     << int(MAV_CMD_DO_MOUNT_CONTROL) << QList<double>{ -30, 0, 90, 0, 0, 0, 0 } << kNaN << kNaN << kNaN;
    // Nearly the mount row's numbers under another command: the command decides whether they mean
    // anything.
    QTest::newRow("waypoint")          << int(MAV_CMD_NAV_WAYPOINT)     << QList<double>{ -30, 12, 90, 0, 0, 0, 2 } << kNaN << kNaN << kNaN;
}

void TestMissionItem::derivedValues()
{
    QFETCH(int, command);
    QFETCH(QList<double>, params);
    QFETCH(double, flightSpeed);
    QFETCH(double, gimbalYaw);
    QFETCH(double, gimbalPitch);

    MissionItem item(0, MAV_CMD(command), MAV_FRAME_MISSION, params[0], params[1], params[2], params[3], params[4],
                     params[5], params[6], true, false);
    QVERIFY(sameDouble(item.specifiedFlightSpeed(), flightSpeed));
    QVERIFY(sameDouble(item.specifiedGimbalYaw(), gimbalYaw));
    QVERIFY(sameDouble(item.specifiedGimbalPitch(), gimbalPitch));
}

void TestMissionItem::derivedValueSignals()
{
    MissionItem item;
    QSignalSpy speedSpy(&item, &MissionItem::specifiedFlightSpeedChanged);
    QSignalSpy yawSpy(&item, &MissionItem::specifiedGimbalYawChanged);
    QSignalSpy pitchSpy(&item, &MissionItem::specifiedGimbalPitchChanged);

    // Not a speed command: a new param2 announces nothing.
    item.setParam2(15);
    QCOMPARE(speedSpy.count(), 0);

    // The switch itself is silent although param 2 already holds 15. The one signal counted below
    // comes from setting it to 8.
    item.setCommand(MAV_CMD_DO_CHANGE_SPEED);
    item.setParam2(8);
    QCOMPARE(speedSpy.count(), 1);
    QCOMPARE(speedSpy.first().first().toDouble(), 8.0);

    item.setCommand(MAV_CMD_DO_MOUNT_CONTROL);
    // The mode goes in before the angles, as they count only while the mount is targeting. Setting
    // it announces no angle, so each spy ends at exactly one.
    item.setParam7(MAV_MOUNT_MODE_MAVLINK_TARGETING);
    item.setParam3(45);
    item.setParam1(-10);
    QCOMPARE(yawSpy.count(), 1);
    QCOMPARE(yawSpy.first().first().toDouble(), 45.0);
    QCOMPARE(pitchSpy.count(), 1);
    QCOMPARE(pitchSpy.first().first().toDouble(), -10.0);
    // Still one: neither leaving the speed command nor the mount parameters announce a speed.
    QCOMPARE(speedSpy.count(), 1);
}

void TestMissionItem::factLabelsFollowConstruction_data()
{
    QTest::addColumn<int>("construction");      // 0 default, 1 from values, 2 copy
    QTest::addColumn<QString>("autoContinueName");
    QTest::addColumn<int>("autoContinueType");
    QTest::addColumn<QStringList>("paramNames");

    const QStringList valueNames{ "Param1:", "Param2:", "Param3:", "Param4:", "Lat/X:", "Lon/Y:", "Alt/Z:" };
    // Only an item made with the default constructor has named position labels, a name for
    // auto-continue and the unsigned type.
    QTest::newRow("default") << 0 << QStringLiteral("AutoContinue") << int(FactMetaData::valueTypeUint32)
                             << QStringList{ "Param1:", "Param2:", "Param3:", "Param4:", "Latitude:", "Longitude:", "Altitude:" };
    QTest::newRow("from values") << 1 << QString() << int(FactMetaData::valueTypeInt32) << valueNames;
    // A copy gets the labels of an item built from values, even when its source was built by
    // default, so labels are not part of what is copied.
    QTest::newRow("copy of a default record") << 2 << QString() << int(FactMetaData::valueTypeInt32) << valueNames;
}

void TestMissionItem::factLabelsFollowConstruction()
{
    QFETCH(int, construction);
    QFETCH(QString, autoContinueName);
    QFETCH(int, autoContinueType);
    QFETCH(QStringList, paramNames);

    // The source for the copy row; the other rows leave it unused.
    MissionItem original;
    std::unique_ptr<MissionItem> item;
    if (construction == 0) {
        item.reset(new MissionItem);
    } else if (construction == 1) {
        item.reset(new MissionItem(3, MAV_CMD_NAV_LOITER_TIME, MAV_FRAME_GLOBAL, 1, 2, 3, 4, 47.5, 8.5, 30, false, true));
    } else {
        item.reset(new MissionItem(original));
    }
    QCOMPARE(item->autoContinueFact()->name(), autoContinueName);
    QCOMPARE(int(item->autoContinueFact()->type()), autoContinueType);
    // The component id also follows the way of construction: 0 for a default item, -1 for the
    // other two.
    QCOMPARE(item->autoContinueFact()->componentId(), construction == 0 ? 0 : -1);
    QCOMPARE(item->commandFact()->type(), FactMetaData::valueTypeUint32);
    const QStringList names{ item->param1Fact()->name(), item->param2Fact()->name(), item->param3Fact()->name(),
                             item->param4Fact()->name(), item->param5Fact()->name(), item->param6Fact()->name(),
                             item->param7Fact()->name() };
    QCOMPARE(names, paramNames);
    if (construction == 1) {
        QCOMPARE(item->sequenceNumber(), 3);
        QVERIFY(item->isCurrentItem());
        QVERIFY(!item->autoContinue());
        QVERIFY(sameParams(paramsOf(*item), { 1, 2, 3, 4, 47.5, 8.5, 30 }));
    }
    // The facts drive the derived-value signals whatever the construction.
    QSignalSpy speed(item.get(), &MissionItem::specifiedFlightSpeedChanged);
    item->setCommand(MAV_CMD_DO_CHANGE_SPEED);
    // Written through the fact, as an editor field would do it, and not through setParam2. The
    // signal must come either way, in all three kinds of item.
    item->param2Fact()->setRawValue(12.0);
    QCOMPARE(speed.count(), 1);
}

// These tests need no window system, so a core application without GUI support is enough.
QTEST_GUILESS_MAIN(TestMissionItem)
#include "tst_MissionItem.moc"
