/*
 * Checks how mission command descriptions are read from JSON, first one object at a time through
 * MissionCommandUIInfo, then whole files through MissionCommandList. The object tests feed
 * literals to loadJsonInfo, whose bool argument selects a full base object or a sparse override,
 * and then check error texts, defaults, layering and copying. The file tests load either the
 * bundled resources or small files written to a temporary directory, and read the outcome from
 * commandIds and getUIInfo. Loading a list reports trouble by logging, so those tests install a
 * message collector before they construct the list.
 */
#include "MissionCommandList.h"
#include "MissionCommandUIInfo.h"
#include "MAVLinkLib.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

// A text that does not parse, or whose top level is not an object, comes back as an empty object.
// A typo in a test literal therefore surfaces as a missing-key error from loadJsonInfo, not as a
// parse error.
QJsonObject jsonObject(const QByteArray& text)
{
    return QJsonDocument::fromJson(text).object();
}

/// Collects the warnings logged while it lives.
class WarningCollector
{
public:
    // The list is cleared on construction because it is static and would otherwise still hold the
    // messages of an earlier test. For the same reason two collectors must not overlap: the inner
    // one would empty the list of the outer one.
    WarningCollector()  { s_warnings.clear(); _previous = qInstallMessageHandler(&WarningCollector::handler); }
    ~WarningCollector() { qInstallMessageHandler(_previous); }

    QStringList warnings() const { return s_warnings; }

private:
    // Qt takes a plain function pointer here, so the handler is static and has no instance to
    // write to. Messages are not forwarded to the previous handler, so debug and info output is
    // dropped while a collector lives.
    static void handler(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type == QtWarningMsg || type == QtCriticalMsg) {
            s_warnings.append(message);
        }
    }

    static QStringList      s_warnings;
    QtMessageHandler        _previous = nullptr;
};

QStringList WarningCollector::s_warnings;

// Lists the parameters, 1 to 7, that paramInfoFor flags as shown. It relies on the output flag,
// not on the returned pointer, and the result is ascending, so expected lists must be written in
// ascending order.
QList<int> shownParams(const MissionCommandUIInfo& info)
{
    QList<int> shown;
    for (int param = 1; param <= 7; param++) {
        // Starts false in each round so that one parameter's result cannot carry over to the next.
        bool showUI = false;
        info.paramInfoFor(param, showUI);
        if (showUI) {
            shown.append(param);
        }
    }
    return shown;
}

} // namespace

class TestMissionCommandList : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a test with its table by name: the slot with the _data suffix runs first and
    // the test then runs once per row. Renaming one of the two without the other leaves QFETCH
    // without data.
    void loadErrors_data();
    void loadErrors();
    void baseObjectDefaults();
    void parameterObject();
    void overrideObject();
    void overrideLayers();
    void copyClonesParameters();
    void resourcesLoad_data();
    void resourcesLoad();
    void baseFileContents();
    void fileLoadStops_data();
    void fileLoadStops();
    void laterObjectReplacesEarlier();

private:
    // Returns the path of the new file, or an empty string if it could not be opened.
    QString _writeFile(const QByteArray& contents);

    // Lives as long as the test object, so written files stay readable through the tests and are
    // removed with the directory at the end.
    QTemporaryDir _dir;
    int           _fileCount = 0;
};

// Each row holds an object that must be refused and the exact message. Several messages begin with
// a space: the raw name goes in front, and it is still blank while the keys are being checked,
// even if the object has one.
void TestMissionCommandList::loadErrors_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("full");
    QTest::addColumn<QString>("error");

    QTest::newRow("unknown key")
        << QByteArray(R"({"id": 16, "rawName": "MAV_CMD_NAV_WAYPOINT", "speed": 1})") << true
        << QStringLiteral(" Unknown key: speed");
    QTest::newRow("no id")
        << QByteArray(R"({"rawName": "MAV_CMD_NAV_WAYPOINT"})") << true
        << QStringLiteral(" The following required keys are missing: id");
    QTest::newRow("base without rawName")
        << QByteArray(R"({"id": 16})") << true
        << QStringLiteral(" The following required keys are missing: rawName");
    QTest::newRow("override with rawName")
        << QByteArray(R"({"id": 16, "rawName": "MAV_CMD_NAV_WAYPOINT"})") << false
        << QStringLiteral(" Only the full object should specify rawName or friendlyName");
    QTest::newRow("override with friendlyName")
        << QByteArray(R"({"id": 16, "friendlyName": "Waypoint"})") << false
        << QStringLiteral(" Only the full object should specify rawName or friendlyName");
    // The message gives the key, the type found and the type expected, so a quoted 16 reads as
    // id:String:Double.
    QTest::newRow("id as text")
        << QByteArray(R"({"id": "16"})") << false
        << QStringLiteral(" Incorrect value type - key:type:expected id:String:Double");
    // Leaving out friendlyName is normally fine, since the raw name stands in for it, but not when
    // the object also asks for friendlyEdit.
    QTest::newRow("friendly edit without friendly name")
        << QByteArray(R"({"id": 16, "rawName": "MAV_CMD_NAV_WAYPOINT", "friendlyEdit": true})") << true
        << QStringLiteral("MAV_CMD_NAV_WAYPOINT Missing friendlyName for friendly edit");
    QTest::newRow("unknown param key")
        << QByteArray(R"({"id": 16, "rawName": "MAV_CMD_NAV_WAYPOINT", "param1": {"label": "Hold", "min": 0}})") << true
        << QStringLiteral("MAV_CMD_NAV_WAYPOINT Unknown param key: min");
    QTest::newRow("param without label")
        << QByteArray(R"({"id": 16, "rawName": "MAV_CMD_NAV_WAYPOINT", "param2": {"units": "m"}})") << true
        << QStringLiteral("MAV_CMD_NAV_WAYPOINT param object missing label key: param2");
    // Null stands for NaN and needs nanUnchanged in the same parameter; parameterObject loads the
    // accepted form.
    QTest::newRow("null default not allowed")
        << QByteArray(R"({"id": 16, "rawName": "MAV_CMD_NAV_WAYPOINT", "param4": {"label": "Yaw", "default": null}})") << true
        << QStringLiteral("Param 4 default value was null/NaN but NaN is not allowed");
    // The first value, 1, converts and x does not, so the message names just the entry that
    // failed.
    QTest::newRow("bad enum value")
        << QByteArray(R"({"id": 16, "rawName": "MAV_CMD_NAV_WAYPOINT", "param1": {"label": "Mode", "enumStrings": "a,b", "enumValues": "1,x"}})") << true
        << QStringLiteral("MAV_CMD_NAV_WAYPOINT Bad enumValue: x");
    // Three strings against two values. The message quotes the enumStrings text as written, not
    // the split list.
    QTest::newRow("enum count mismatch")
        << QByteArray(R"({"id": 16, "rawName": "MAV_CMD_NAV_WAYPOINT", "param1": {"label": "Mode", "enumStrings": "a,b,c", "enumValues": "1,2"}})") << true
        << QStringLiteral("MAV_CMD_NAV_WAYPOINT enum strings/values count mismatch, label:'Mode' enumStrings:'a,b,c'");
    // An override may not carry a rawName, so even errors found in its parameters have nothing
    // before the space.
    QTest::newRow("override param error has blank prefix")
        << QByteArray(R"({"id": 16, "param1": {"units": "m"}})") << false
        << QStringLiteral(" param object missing label key: param1");
}

void TestMissionCommandList::loadErrors()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, full);
    QFETCH(QString, error);

    MissionCommandUIInfo info;
    QString errorString;
    QVERIFY(!info.loadJsonInfo(jsonObject(json), full, errorString));
    QCOMPARE(errorString, error);
}

// Loads about the smallest base object that is accepted and checks what gets filled in. The
// comment key is allowed and causes no error.
void TestMissionCommandList::baseObjectDefaults()
{
    MissionCommandUIInfo info;
    QString errorString;
    QVERIFY2(info.loadJsonInfo(jsonObject(R"({"id": 220, "rawName": "MAV_CMD_DO_MOUNT_CONTROL_QUAT", "comment": "any"})"),
                               true, errorString), qPrintable(errorString));
    QCOMPARE(info.intCommand(), 220);
    QCOMPARE(info.rawName(), QStringLiteral("MAV_CMD_DO_MOUNT_CONTROL_QUAT"));
    QCOMPARE(info.friendlyName(), QStringLiteral("MAV_CMD_DO_MOUNT_CONTROL_QUAT"));
    QCOMPARE(info.category(), QStringLiteral("Advanced"));
    QCOMPARE(info.description(), QString());
    QVERIFY(!info.friendlyEdit());
    QVERIFY(!info.specifiesCoordinate());
    QVERIFY(!info.isStandaloneCoordinate());
    QVERIFY(!info.isLandCommand());
    // The altitude-only flag gets no stored default.
    QVERIFY(!info.infoMap().contains(QStringLiteral("specifiesAltitudeOnly")));
    // The object never mentions this key, so finding it in the map shows that the false default
    // was really stored, unlike the altitude-only flag.
    QVERIFY(info.infoMap().contains(QStringLiteral("isLoiterCommand")));
}

void TestMissionCommandList::parameterObject()
{
    MissionCommandUIInfo info;
    QString errorString;
    // The literal packs in the edge cases: trailing commas in both enum lists, a label that is a
    // number, a null default permitted by nanUnchanged, and parameters 2, 6 and 7 left out.
    QVERIFY2(info.loadJsonInfo(jsonObject(R"({"id": 16, "rawName": "MAV_CMD_NAV_WAYPOINT", "friendlyName": "Waypoint",
        "param1": {"label": "Mode", "enumStrings": "On,Off,", "enumValues": "1,0,", "decimalPlaces": 0, "comment": "x"},
        "param3": {"label": 5},
        "param4": {"label": "Yaw", "units": "deg", "default": null, "nanUnchanged": true},
        "param5": {"label": "Lat", "default": 47.25, "decimalPlaces": 7}})"), true, errorString), qPrintable(errorString));

    // A described parameter makes the command friendly-editable.
    QVERIFY(info.friendlyEdit());
    // Parameter 3 counts as shown although its label is unusable: the label key only has to be
    // present.
    QCOMPARE(shownParams(info), (QList<int>{ 1, 3, 4, 5 }));

    bool showUI = false;
    const MissionCmdParamInfo* mode = info.paramInfoFor(1, showUI);
    QVERIFY(mode);
    QCOMPARE(mode->param(), 1);
    // The trailing comma adds no empty entry: "On,Off," gives two strings and "1,0," two values,
    // so the counts agree.
    QCOMPARE(mode->enumStrings(), (QStringList{ "On", "Off" }));
    QCOMPARE(mode->enumValues(), (QVariantList{ 1.0, 0.0 }));
    QCOMPARE(mode->decimalPlaces(), 0);
    // No default was given for this parameter, which reads as 0 and not as NaN.
    QCOMPARE(mode->defaultValue(), 0.0);

    const MissionCmdParamInfo* numberLabel = info.paramInfoFor(3, showUI);
    // A label of the wrong type is read as an empty string instead of failing the load. The -1
    // below is what decimalPlaces returns when the key is absent.
    QCOMPARE(numberLabel->label(), QString());
    QCOMPARE(numberLabel->decimalPlaces(), -1);

    const MissionCmdParamInfo* yaw = info.paramInfoFor(4, showUI);
    QVERIFY(std::isnan(yaw->defaultValue()));
    QVERIFY(yaw->nanUnchanged());
    QCOMPARE(yaw->units(), QStringLiteral("deg"));

    QCOMPARE(info.paramInfoFor(5, showUI)->defaultValue(), 47.25);
    // The call for parameter 5 just above left showUI true, so the check that follows also proves
    // that a lookup of an undescribed parameter resets the flag as well as returning null.
    QVERIFY(!info.paramInfoFor(2, showUI));
    QVERIFY(!showUI);
}

void TestMissionCommandList::overrideObject()
{
    MissionCommandUIInfo info;
    QString errorString;
    QVERIFY2(info.loadJsonInfo(jsonObject(R"({"id": 16, "paramRemove": "1,,2"})"), false, errorString), qPrintable(errorString));
    // Unlike the enum lists, the blank between two commas is kept here and converts to 0, so
    // "1,,2" gives 1, 0, 2.
    QCOMPARE(info.paramRemoveList(), (QList<int>{ 1, 0, 2 }));
    // An override stores only what it sets: no defaults.
    QCOMPARE(info.infoMap().count(), 0);
    QVERIFY(info.paramInfoMap().isEmpty());
}

// Applies three overrides in turn to a copy of a base that shows 1, 2 and 4. The first removes 4
// and 2, leaving 1. The second removes 1 and describes 4, leaving 4. The third removes and
// describes 2, leaving 2 and 4. Removals add up across layers until a layer describes the
// parameter again.
void TestMissionCommandList::overrideLayers()
{
    QString errorString;
    MissionCommandUIInfo base;
    QVERIFY(base.loadJsonInfo(jsonObject(R"({"id": 16, "rawName": "MAV_CMD_NAV_WAYPOINT", "friendlyName": "Waypoint",
        "param1": {"label": "Hold"}, "param2": {"label": "Acceptance"}, "param4": {"label": "Yaw"}})"), true, errorString));
    MissionCommandUIInfo removeFour;
    QVERIFY(removeFour.loadJsonInfo(jsonObject(R"({"id": 16, "paramRemove": "4,2", "description": "first"})"), false, errorString));
    MissionCommandUIInfo describeFour;
    QVERIFY(describeFour.loadJsonInfo(jsonObject(R"({"id": 16, "paramRemove": "1", "description": "second",
        "param4": {"label": "Heading"}})"), false, errorString));
    MissionCommandUIInfo removeAndDescribe;
    QVERIFY(removeAndDescribe.loadJsonInfo(jsonObject(R"({"id": 16, "paramRemove": "2", "param2": {"label": "Radius"}})"),
                                           false, errorString));

    MissionCommandUIInfo merged(base);
    merged.applyOverride(&removeFour);
    QCOMPARE(shownParams(merged), (QList<int>{ 1 }));
    QCOMPARE(merged.description(), QStringLiteral("first"));

    // A later layer that describes a removed parameter shows it with its own description.
    merged.applyOverride(&describeFour);
    // Parameter 2 is still hidden by the first layer, although the second does not mention it.
    QCOMPARE(shownParams(merged), (QList<int>{ 4 }));
    QCOMPARE(merged.description(), QStringLiteral("second"));
    // Neither override sets friendlyName, so the base value shows through, while the description
    // comes from the latest layer that set one.
    QCOMPARE(merged.friendlyName(), QStringLiteral("Waypoint"));
    bool showUI = false;
    // This compares pointers: the merged object hands out the layer's own record, not a clone. A
    // layer must therefore outlive the object it was applied to; here the layers are declared
    // before merged and so are destroyed after it.
    QCOMPARE(merged.paramInfoFor(4, showUI), describeFour.paramInfoFor(4, showUI));
    QCOMPARE(merged.paramInfoFor(4, showUI)->label(), QStringLiteral("Heading"));

    // Removing and describing in one layer leaves the parameter shown.
    merged.applyOverride(&removeAndDescribe);
    QCOMPARE(shownParams(merged), (QList<int>{ 2, 4 }));
    QCOMPARE(merged.paramInfoFor(2, showUI)->label(), QStringLiteral("Radius"));

    // The layers themselves are untouched.
    QCOMPARE(shownParams(base), (QList<int>{ 1, 2, 4 }));
    // The list keeps the order of the text, 4 then 2, and applying the layer did not alter it.
    QCOMPARE(removeFour.paramRemoveList(), (QList<int>{ 4, 2 }));
}

// Copy construction has to give the copy its own parameter records, because the copy owns them and
// deletes them with itself. Shared records would leave the base with dangling pointers.
void TestMissionCommandList::copyClonesParameters()
{
    MissionCommandUIInfo base;
    QString errorString;
    QVERIFY(base.loadJsonInfo(jsonObject(R"({"id": 21, "rawName": "MAV_CMD_NAV_LAND", "friendlyName": "Land",
        "isLandCommand": true, "paramRemove": "3", "param1": {"label": "Abort Alt", "units": "m", "default": 5}})"), true, errorString));
    bool showUI = false;
    // Both pointers outlive the inner block, but cloned dangles once the block ends and must not
    // be used after it.
    const MissionCmdParamInfo* original;
    const MissionCmdParamInfo* cloned;
    {
        MissionCommandUIInfo copy(base);
        original = base.paramInfoFor(1, showUI);
        cloned   = copy.paramInfoFor(1, showUI);
        QVERIFY(cloned && cloned != original);
        // The clone is parented to the copy, not to the base, and this ties its lifetime to the
        // copy.
        QCOMPARE(cloned->parent(), &copy);
        QCOMPARE(cloned->label(), original->label());
        QCOMPARE(cloned->defaultValue(), 5.0);
        QVERIFY(copy.isLandCommand());
        QCOMPARE(copy.paramRemoveList(), (QList<int>{ 3 }));
    }
    // The copy's clones went with it; the original's record is intact.
    QCOMPARE(base.paramInfoFor(1, showUI)->label(), QStringLiteral("Abort Alt"));
}

// Lists the bundled files with the command ids each should yield, in ascending order. An empty
// list means that the file must still load without a warning but adds no commands. For the base
// row the ids are unused, as resourcesLoad checks a count there.
void TestMissionCommandList::resourcesLoad_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("baseFile");
    QTest::addColumn<QList<int>>("ids");

    QTest::newRow("base") << QStringLiteral(":/json/MavCmdInfoCommon.json") << true << QList<int>();
    QTest::newRow("fixed wing")   << QStringLiteral(":/json/MavCmdInfoFixedWing.json")  << false << QList<int>{ 16, 17, 21, 22 };
    QTest::newRow("multi-rotor")  << QStringLiteral(":/json/MavCmdInfoMultiRotor.json") << false << QList<int>{ 17, 18, 19, 22, 31 };
    QTest::newRow("rover")        << QStringLiteral(":/json/MavCmdInfoRover.json")      << false << QList<int>();
    QTest::newRow("sub")          << QStringLiteral(":/json/MavCmdInfoSub.json")        << false << QList<int>();
    QTest::newRow("VTOL")         << QStringLiteral(":/json/MavCmdInfoVTOL.json")       << false << QList<int>();
    QTest::newRow("PX4")          << QStringLiteral(":/json/PX4-MavCmdInfoCommon.json") << false << QList<int>{ 16, 21, 2500 };
    // Builds one row per class: "Sub" gives the row "PX4 Sub" and the file
    // :/json/PX4-MavCmdInfoSub.json.
    for (const char* vehicleClass : { "FixedWing", "MultiRotor", "Rover", "Sub", "VTOL" }) {
        QTest::newRow(qPrintable(QStringLiteral("PX4 %1").arg(vehicleClass)))
            << QStringLiteral(":/json/PX4-MavCmdInfo%1.json").arg(vehicleClass) << false << QList<int>();
    }
    QTest::newRow("APM")            << QStringLiteral(":/json/APM-MavCmdInfoCommon.json")     << false
                                    << QList<int>{ 16, 22, 84, 85, 176, 178, 181, 201, 205, 207 };
    QTest::newRow("APM fixed wing") << QStringLiteral(":/json/APM-MavCmdInfoFixedWing.json")  << false << QList<int>{ 16, 21, 82 };
    QTest::newRow("APM multi-rotor") << QStringLiteral(":/json/APM-MavCmdInfoMultiRotor.json") << false << QList<int>{ 16, 21, 22 };
    // Fixed wing and multi-rotor are absent from this loop because their files do hold commands
    // and have their own rows above.
    for (const char* vehicleClass : { "Rover", "Sub", "VTOL" }) {
        QTest::newRow(qPrintable(QStringLiteral("APM %1").arg(vehicleClass)))
            << QStringLiteral(":/json/APM-MavCmdInfo%1.json").arg(vehicleClass) << false << QList<int>();
    }
}

void TestMissionCommandList::resourcesLoad()
{
    QFETCH(QString, file);
    QFETCH(bool, baseFile);
    QFETCH(QList<int>, ids);

    // Checked first so that a resource left out of the build fails with its path instead of as an
    // odd id mismatch.
    QVERIFY2(QFile::exists(file), qPrintable(file));
    // Must exist before the list, which loads its file and logs its warnings during construction.
    WarningCollector collector;
    MissionCommandList list(file, baseFile);
    QCOMPARE(collector.warnings(), QStringList());
    if (baseFile) {
        // 92 objects, 176 twice.
        QCOMPARE(list.commandIds().count(), 91);
    } else {
        QCOMPARE(list.commandIds(), ids);
    }
}

void TestMissionCommandList::baseFileContents()
{
    MissionCommandList list(QStringLiteral(":/json/MavCmdInfoCommon.json"), true);
    const QList<int> ids = list.commandIds();
    // With the order confirmed, the first and last ids below are also the smallest and largest.
    QVERIFY(std::is_sorted(ids.begin(), ids.end()));
    QCOMPARE(ids.first(), 16);
    QCOMPARE(ids.last(), 42702);

    // The second object of 176 replaced the first.
    MissionCommandUIInfo* setMode = list.getUIInfo(MAV_CMD_DO_SET_MODE);
    QVERIFY(setMode);
    QCOMPARE(setMode->friendlyName(), QStringLiteral("Set flight mode"));
    QCOMPARE(setMode->category(), QStringLiteral("Advanced"));
    QCOMPARE(shownParams(*setMode), (QList<int>{ 1, 2, 3 }));

    MissionCommandUIInfo* home = list.getUIInfo(95);
    QCOMPARE(home->rawName(), QStringLiteral("HomeRaw"));
    QCOMPARE(home->friendlyName(), QStringLiteral("Home Position"));
    bool showUI = false;
    QCOMPARE(home->paramInfoFor(5, showUI)->defaultValue(), 37.803784);
    QCOMPARE(home->paramInfoFor(6, showUI)->decimalPlaces(), 7);

    MissionCommandUIInfo* roi = list.getUIInfo(MAV_CMD_DO_SET_ROI);
    QVERIFY(roi->specifiesCoordinate() && roi->isStandaloneCoordinate());
    QCOMPARE(roi->paramInfoFor(1, showUI)->enumValues().count(), 5);

    MissionCommandUIInfo* winch = list.getUIInfo(42600);
    QCOMPARE(winch->paramInfoFor(2, showUI)->enumStrings().count(), 10);
    QCOMPARE(winch->paramInfoFor(3, showUI)->units(), QStringLiteral("vertical m"));

    QVERIFY(list.getUIInfo(MAV_CMD_NAV_VTOL_LAND)->isLandCommand());
    QVERIFY(list.getUIInfo(MAV_CMD_NAV_LOITER_TO_ALT)->isLoiterCommand());
    QVERIFY(list.getUIInfo(MAV_CMD_CONDITION_CHANGE_ALT)->specifiesAltitudeOnly());
    // Parameters without the friendly-edit flag still make the command friendly-editable.
    QVERIFY(list.getUIInfo(MAV_CMD_DO_DIGICAM_CONFIGURE)->friendlyEdit());
    // The counterpart to the check above: friendlyEdit is not simply true for every command in the
    // file.
    QVERIFY(!list.getUIInfo(MAV_CMD_DO_SET_PARAMETER)->friendlyEdit());
}

QString TestMissionCommandList::_writeFile(const QByteArray& contents)
{
    // The counter gives each call its own name, cmd0.json, cmd1.json and so on, so data rows do
    // not overwrite one another's files.
    const QString path = _dir.filePath(QStringLiteral("cmd%1.json").arg(_fileCount++));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return QString();
    }
    // The file is closed, and its buffer flushed, when the QFile goes out of scope on return, so
    // the caller can read the contents straight away.
    file.write(contents);
    return path;
}

// The first rows fail before any command is read, so nothing is stored. In the last two, id 16 is
// read before the faulty element and stays stored. The warning column holds a fragment, which the
// test looks for inside the logged message.
void TestMissionCommandList::fileLoadStops_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<bool>("firstStored");

    QTest::newRow("wrong file type")
        << QByteArray(R"({"fileType": "FactMetaData", "version": 1, "mavCmdInfo": []})") << QStringLiteral("Internal Error") << false;
    // The other well-formed rows use version 1 and get past this check.
    QTest::newRow("newer version")
        << QByteArray(R"({"fileType": "MavCmdInfo", "version": 2, "mavCmdInfo": []})") << QStringLiteral("Internal Error") << false;
    QTest::newRow("not json")
        << QByteArray("{ mavCmdInfo") << QStringLiteral("Internal Error") << false;
    // The file type and version are accepted here, so the load gets as far as the command array
    // and the message is a specific one.
    QTest::newRow("no array")
        << QByteArray(R"({"fileType": "MavCmdInfo", "version": 1, "mavCmdInfo": {}})") << QStringLiteral("mavCmdInfo not array") << false;
    // The file reader's localisation hands every array element on as an object: a number
    // arrives as an empty object and fails for its missing id.
    QTest::newRow("element not object")
        << QByteArray(R"({"fileType": "MavCmdInfo", "version": 1, "mavCmdInfo": [{"id": 16}, 5]})")
        << QStringLiteral("The following required keys are missing: id") << true;
    QTest::newRow("bad second object")
        << QByteArray(R"({"fileType": "MavCmdInfo", "version": 1, "mavCmdInfo": [{"id": 16}, {"id": 17, "bogus": 1}]})")
        << QStringLiteral("Unknown key: bogus") << true;
}

void TestMissionCommandList::fileLoadStops()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, warning);
    QFETCH(bool, firstStored);

    const QString path = _writeFile(contents);
    QVERIFY(!path.isEmpty());
    WarningCollector collector;
    MissionCommandList list(path, false);
    // Exactly one warning shows that loading ends at the first fault instead of carrying on with
    // later elements.
    QCOMPARE(collector.warnings().count(), 1);
    QVERIFY2(collector.warnings().first().contains(warning), qPrintable(collector.warnings().first()));
    // A list that stopped early contributes no ids; what it stored is still reachable.
    QVERIFY(list.commandIds().isEmpty());
    // The lookup by id works even though commandIds is empty, so the two must not be assumed to
    // agree after a failed load.
    QCOMPARE(list.getUIInfo(16) != nullptr, firstStored);
}

// Id 176 appears twice with 16 in between. The result lists it once and in sorted order, and the
// lookup returns the second object.
void TestMissionCommandList::laterObjectReplacesEarlier()
{
    const QString path = _writeFile(R"({"fileType": "MavCmdInfo", "version": 1, "comment": "test", "mavCmdInfo": [
        {"id": 176, "rawName": "MAV_CMD_DO_SET_MODE", "friendlyName": "Set mode"},
        {"id": 16, "rawName": "MAV_CMD_NAV_WAYPOINT"},
        {"id": 176, "rawName": "MAV_CMD_DO_SET_MODE", "friendlyName": "Set flight mode", "category": "Advanced"}]})");
    MissionCommandList list(path, true);
    QCOMPARE(list.commandIds(), (QList<int>{ 16, 176 }));
    QCOMPARE(list.getUIInfo(176)->friendlyName(), QStringLiteral("Set flight mode"));
}

// Runs the tests under a QCoreApplication, with no display needed. The moc include below is
// required because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestMissionCommandList)
#include "tst_MissionCommandList.moc"
