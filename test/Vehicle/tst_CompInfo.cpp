/*
 * Feeds small JSON documents to the metadata holders and checks what they answer or pass on
 * afterwards. Before each run init() makes a fresh folder; writeJson() puts a file there and
 * returns the path, which goes to setJson() or setJsonInBackground() before the lookups are made.
 * A recording receiver and a fake firmware plugin take the place of the real ones. The PX4 tests
 * work on one cached file beside the settings file, which outlives a single test, so they remove
 * it themselves.
 */
#include "CompInfoGeneral.h"
#include "CompInfoParam.h"
#include "FirmwarePlugin.h"
#include "SettingsTestEnvironment.h"
#include "VehicleTestFixture.h"
#include "VehicleUserFeedback.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThreadPool>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

/// The component metadata holders on real JSON files in a temporary folder.
class TestCompInfo : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init() and cleanup() around every test function, and once per row for those
    // with data.
    void init();
    void cleanup();

    void generalTypes_data();
    void generalTypes();
    void indexedParameterNames_data();
    void indexedParameterNames();
    void defaultsWithoutEntry();
    void nonObjectEntryEndsReading();
    void patternLookups_data();
    void patternLookups();
    void patternEntriesAreCapped();
    void patternParametersShareLists_data();
    void patternParametersShareLists();
    void backgroundLoadFillsTablesAfterwards();
    void holderGoneDuringBackgroundLoad();
    void actuatorsAndEventsReachTheReceiver();
    void cachePX4MetaDataFile_data();
    void cachePX4MetaDataFile();
    void corruptCachedPX4FileIgnored();

private:
    void writeFile(const QString& path, const QByteArray& contents);
    // Member of the test object, so the settings path stays the same for the whole run; the PX4
    // copy is expected in the same folder.
    SettingsTestEnvironment _settings;
    QString writeJson(const QString& name, const QByteArray& json);

    // New for each run, so the same file name can be used in several tests without one reading
    // another's file. Null between runs.
    QTemporaryDir* _dir = nullptr;
};

namespace {

// Keeps the arguments of the latest call and counts the calls. The component starts at -1, which
// no uint8_t can hold, so "never called" stays apart from component 0.
class RecordingReceiver : public CompInfoMetadataReceiver
{
public:
    void setEventsMetadata(uint8_t compId, const QString& fileName) override
    {
        eventsComp = compId;
        QFile file(fileName);
        // Reads the file during the call, so the check does not depend on how long it exists. The
        // marker text tells a file that could not be opened from an empty one.
        eventsBytes = file.open(QFile::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
        ++eventsCalls;
    }
    void setActuatorsMetadata(const QJsonDocument& metadata) override
    {
        actuators = metadata;
        ++actuatorsCalls;
    }

    int             eventsComp = -1;
    QByteArray      eventsBytes;
    int             eventsCalls = 0;
    QJsonDocument   actuators;
    int             actuatorsCalls = 0;
};

/// A PX4-like plugin whose metadata files hold their version as the text "major.minor"; the
/// internal file is a resource (it cannot be deleted) of the version given.
class VersionedPlugin : public FirmwarePlugin
{
public:
    void getParameterMetaDataVersionInfo(const QString& file, int& major, int& minor) override
    {
        // The internal path leads to no real file, so its version comes from the fields and a test
        // can set it freely.
        if (file == internalFile) {
            major = internalMajor;
            minor = internalMinor;
            return;
        }
        QFile f(file);
        // "1.5" splits into two parts and gives 1 and 5. An empty or missing file, or text without
        // exactly one dot, gives -1 for both.
        const QList<QByteArray> parts = f.open(QFile::ReadOnly) ? f.readAll().trimmed().split('.') : QList<QByteArray>();
        major = parts.size() == 2 ? parts[0].toInt() : -1;
        minor = parts.size() == 2 ? parts[1].toInt() : -1;
    }
    QString internalParameterMetaDataFile(Vehicle*) override { return internalFile; }

    QString internalFile = QStringLiteral(":/no/such/ParameterFactMetaData.xml");
    int     internalMajor = 1;
    int     internalMinor = 3;
};

} // namespace

// Replaces whatever the file held; the bytes are flushed when the QFile goes out of scope. A
// failed QVERIFY marks the test as failed but returns from this helper only, not from its caller.
void TestCompInfo::writeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    QVERIFY(file.open(QFile::WriteOnly | QFile::Truncate));
    file.write(contents);
}

void TestCompInfo::cachePX4MetaDataFile_data()
{
    QTest::addColumn<QByteArray>("cached");         // empty: no cached copy
    QTest::addColumn<int>("internalMinor");
    QTest::addColumn<QByteArray>("newFile");
    QTest::addColumn<QByteArray>("cachedAfter");
    QTest::addColumn<bool>("internalErrorShown");

    // The cached 1.5 beats the internal 1.3 and is the file in use; 1.9 is newer still and takes
    // its place.
    QTest::newRow("newer replaces cached copy in use") << QByteArray("1.5") << 3 << QByteArray("1.9") << QByteArray("1.9") << false;
    // The internal 1.7 beats the cached 1.5, so the cached copy is not in use. It then stays as it
    // is, although 1.9 is newer than both.
    QTest::newRow("internal in use, copy kept")        << QByteArray("1.5") << 7 << QByteArray("1.9") << QByteArray("1.5") << false;
    // 1.4 is newer than the internal 1.3, but the comparison that counts is with the cached 1.5.
    QTest::newRow("older than cached copy")            << QByteArray("1.5") << 3 << QByteArray("1.4") << QByteArray("1.5") << false;
    QTest::newRow("first copy")                        << QByteArray()      << 3 << QByteArray("1.9") << QByteArray("1.9") << false;
    // The user is told about the major version, and the file is stored all the same.
    QTest::newRow("major other than 1")                << QByteArray()      << 3 << QByteArray("2.8") << QByteArray("2.8") << true;
}

void TestCompInfo::cachePX4MetaDataFile()
{
    QFETCH(QByteArray, cached);
    QFETCH(int, internalMinor);
    QFETCH(QByteArray, newFile);
    QFETCH(QByteArray, cachedAfter);
    QFETCH(bool, internalErrorShown);

    RecordingUserFeedback feedback;
    // The instance points at a local object, so it has to be set back to null before this function
    // ends.
    VehicleUserFeedback::setInstance(&feedback);
    const QString cacheFile = CompInfoParam::cachedPX4MetaDataFileName();
    QCOMPARE(QFileInfo(cacheFile).fileName(), QStringLiteral("ParameterFactMetaData.12.1.xml"));
    QCOMPARE(QFileInfo(cacheFile).absolutePath(), QFileInfo(_settings.iniFile()).absolutePath());
    // A copy left by an earlier run would spoil the rows that start without one. The result is
    // ignored because the file may well be absent.
    QFile::remove(cacheFile);
    if (!cached.isEmpty()) {
        writeFile(cacheFile, cached);
    }
    // The new file lies in the temporary folder, apart from the cached copy, as a file just
    // received would.
    const QString upgraded = _dir->filePath(QStringLiteral("ParameterFactMetaData.xml"));
    writeFile(upgraded, newFile);

    VersionedPlugin plugin;
    plugin.internalMinor = internalMinor;
    CompInfoParam::_cachePX4MetaDataFile(&plugin, upgraded);
    VehicleUserFeedback::setInstance(nullptr);

    // The open must succeed in each row: none of them ends without a cached copy.
    QFile result(cacheFile);
    QVERIFY(result.open(QFile::ReadOnly));
    QCOMPARE(result.readAll(), cachedAfter);
    // Compared with the expected flag in both directions, so the rows with false also prove that
    // the message did not appear.
    QCOMPARE(feedback.messages.contains(QStringLiteral("Internal Error: Parameter MetaData major must be 1")), internalErrorShown);
    QFile::remove(cacheFile);
}

void TestCompInfo::corruptCachedPX4FileIgnored()
{
    // A cached copy whose major version does not match its name is not used.
    const QString cacheFile = CompInfoParam::cachedPX4MetaDataFileName();
    writeFile(cacheFile, "2.9");
    VersionedPlugin plugin;
    plugin.internalMajor = 2;   // the cached copy would even win against this internal file
    int major = 0;
    int minor = 0;
    // The last two arguments return the version of the file chosen: here the plugin's own 2.3, not
    // the 2.9 of the cached copy, which a plain comparison of versions would prefer.
    QCOMPARE(CompInfoParam::_parameterMetaDataFile(&plugin, nullptr, MAV_AUTOPILOT_PX4, major, minor), plugin.internalFile);
    QCOMPARE(major, 2);
    QCOMPARE(minor, 3);

    // With major 1 the cached copy is accepted, and it is chosen although 1.1 is lower than the
    // plugin's 2.3.
    writeFile(cacheFile, "1.1");
    QCOMPARE(CompInfoParam::_parameterMetaDataFile(&plugin, nullptr, MAV_AUTOPILOT_PX4, major, minor), cacheFile);
    QCOMPARE(major, 1);
    QCOMPARE(minor, 1);
    // Another firmware: the plugin's internal file, whatever is cached.
    QCOMPARE(CompInfoParam::_parameterMetaDataFile(&plugin, nullptr, MAV_AUTOPILOT_ARDUPILOTMEGA, major, minor), plugin.internalFile);
    // The cached file is shared by the tests, so none may leave it behind.
    QFile::remove(cacheFile);
}

void TestCompInfo::init()
{
    // The settings file's folder, where the PX4 copy is kept.
    QDir().mkpath(QFileInfo(_settings.iniFile()).absolutePath());
    // Silences debug output only. Warnings must still get through, since patternEntriesAreCapped()
    // counts them.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    _dir = new QTemporaryDir;
    QVERIFY(_dir->isValid());
}

void TestCompInfo::cleanup()
{
    // Deleting the object also removes the folder and the files in it.
    delete _dir;
    _dir = nullptr;
}

// The QFile is closed, and so flushed, before the caller gets the path. The path is returned even
// if the file could not be opened; the holder then gets the name of a file that is not there.
QString TestCompInfo::writeJson(const QString& name, const QByteArray& json)
{
    const QString path = _dir->filePath(name);
    QFile file(path);
    if (file.open(QFile::WriteOnly)) {
        file.write(json);
    }
    return path;
}

void TestCompInfo::generalTypes_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QList<int>>("types");
    QTest::addColumn<QString>("paramUri");
    QTest::addColumn<quint32>("paramCrc");
    QTest::addColumn<bool>("translationCrcValid");

    // A translation URI without a checksum of its own: the parameter entry is kept, and only the
    // translation's checksum counts as not valid.
    QTest::newRow("parameter with translation")
        << QByteArray(R"({"version":1,"metadataTypes":[{"type":1,"uri":"mftp://etc/p.json","fileCrc":4096,"translationUri":"https://x/t.json"}]})")
        << QList<int>{1} << "mftp://etc/p.json" << quint32(4096) << false;
    // 4294967297 is 2^32 + 1, so 1 remains in the low 32 bits. The translation checksum is valid
    // here even though no translation URI is given.
    QTest::newRow("crc as text, low 32 bits")
        << QByteArray(R"({"version":1,"metadataTypes":[{"type":1,"uri":"mftp://p","fileCrc":"4294967297","translationFileCrc":7}]})")
        << QList<int>{1} << "mftp://p" << quint32(1) << true;
    // Type 4 has no fileCrc and is left out, without harm to the entry after it.
    QTest::newRow("events without crc dropped")
        << QByteArray(R"({"version":1,"metadataTypes":[{"type":4,"uri":"mftp://e.json"},{"type":1,"uri":"mftp://p","fileCrc":1}]})")
        << QList<int>{1} << "mftp://p" << quint32(1) << false;
    // The type is still listed once, now with the second URI and its checksum.
    QTest::newRow("later entry of a type wins")
        << QByteArray(R"({"version":1,"metadataTypes":[{"type":1,"uri":"mftp://a","fileCrc":1},{"type":1,"uri":"mftp://b","fileCrc":2}]})")
        << QList<int>{1} << "mftp://b" << quint32(2) << false;
    // The entry itself is valid; the version alone makes the whole file count for nothing.
    QTest::newRow("unsupported version")
        << QByteArray(R"({"version":2,"metadataTypes":[{"type":1,"uri":"mftp://a","fileCrc":1}]})")
        << QList<int>{} << "" << quint32(0) << false;
    QTest::newRow("not json")
        << QByteArray("{\"version\":1,") << QList<int>{} << "" << quint32(0) << false;
    QTest::newRow("metadataTypes missing")
        << QByteArray(R"({"version":1})") << QList<int>{} << "" << quint32(0) << false;
}

void TestCompInfo::generalTypes()
{
    QFETCH(QByteArray, json);
    QFETCH(QList<int>, types);
    QFETCH(QString, paramUri);
    QFETCH(quint32, paramCrc);
    QFETCH(bool, translationCrcValid);

    CompInfoGeneral general(MAV_COMP_ID_AUTOPILOT1, nullptr);
    general.setJson(writeJson(QStringLiteral("general.json"), json), QString());

    QList<int> listed;
    for (COMP_METADATA_TYPE type : general._typeUris.keys()) {
        listed.append(int(type));
    }
    QCOMPARE(listed, types);
    // Holds for each row, including the one whose file does name an events entry.
    QCOMPARE(general.isTypeSupported(COMP_METADATA_TYPE_EVENTS), false);
    // With no types there is no entry to look at, so the URI and checksum columns mean nothing in
    // those rows.
    if (!types.isEmpty()) {
        const CompInfoUris uris = general._typeUris.value(COMP_METADATA_TYPE_PARAMETER);
        QCOMPARE(uris.uri, paramUri);
        QCOMPARE(uris.fileCrc, paramCrc);
        // An entry without a checksum is not listed, so a listed one must have a valid checksum.
        QVERIFY(uris.fileCrcValid);
        QCOMPARE(uris.translationFileCrcValid, translationCrcValid);
    }
}

void TestCompInfo::indexedParameterNames_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("matches");
    QTest::addColumn<QString>("shortDesc");

    // {n} takes the 3 of the name, and the same digits then replace {n} in the texts: "Function of
    // ESC {n}" becomes "Function of ESC 3".
    QTest::newRow("index")                  << "ESC{n}_FUNC"  << "ESC3_FUNC"    << true  << "Function of ESC 3";
    QTest::newRow("long index")             << "ESC{n}_FUNC"  << "ESC12_FUNC"   << true  << "Function of ESC 12";
    // Vehicle names are anchored: neither text before nor after the pattern.
    QTest::newRow("prefix and suffix")      << "ESC{n}_FUNC"  << "XESC3_FUNC2"  << false << "";
    QTest::newRow("no digits")              << "ESC{n}_FUNC"  << "ESC_FUNC"     << false << "";
    // Digits stand in both places and it still does not match: a pattern has exactly one index.
    QTest::newRow("two placeholders")       << "M{n}_{n}"     << "M1_2"         << false << "";
    // Vehicle names are literal text, not regular expressions.
    QTest::newRow("dot is literal")         << "RC.{n}_MIN"   << "RCX3_MIN"     << false << "";
    QTest::newRow("dot matches itself")     << "RC.{n}_MIN"   << "RC.3_MIN"     << true  << "Function of ESC 3";
    // In a regular expression the brackets would be a character class; here they must occur in the
    // name.
    QTest::newRow("brackets are literal")   << "A[{n}]"       << "A[4]"         << true  << "Function of ESC 4";
}

void TestCompInfo::indexedParameterNames()
{
    QFETCH(QString, pattern);
    QFETCH(QString, name);
    QFETCH(bool, matches);
    QFETCH(QString, shortDesc);

    // The same entry for each row apart from the name. It is Int32 while the lookup asks for
    // float, so the type that comes back tells whether the entry or the default was used.
    QJsonObject entry{
        { "name", pattern }, { "type", "Int32" },
        { "shortDesc", "Function of ESC {n}" }, { "longDesc", "Output {n}: function of ESC {n}" },
        { "min", 0 }, { "max", 400 },
    };
    const QJsonObject root{ { "version", 1 }, { "parameters", QJsonArray{ entry } } };
    CompInfoParam param(MAV_COMP_ID_AUTOPILOT1, nullptr);
    param.setJson(writeJson(QStringLiteral("parameters.json"), QJsonDocument(root).toJson()), QString());
    QVERIFY(!param.noJsonMetaData());

    FactMetaData* metaData = param.metaDataForParameter(name, FactMetaData::valueTypeFloat);
    QVERIFY(metaData);
    QCOMPARE(metaData->name(), name);
    if (matches) {
        QCOMPARE(metaData->shortDescription(), shortDesc);
        // The last word of the expected text is the index: "Function of ESC 12" gives "12".
        const QString index = shortDesc.section(QLatin1Char(' '), -1);
        // arg() fills both places of %1, just as the index must replace both {n} of the long
        // description: "Output 12: function of ESC 12".
        QCOMPARE(metaData->longDescription(), QStringLiteral("Output %1: function of ESC %1").arg(index));
        QCOMPARE(metaData->type(), FactMetaData::valueTypeInt32);
        QCOMPARE(metaData->rawMax().toInt(), 400);
    } else {
        // The default of the asked type.
        QCOMPARE(metaData->type(), FactMetaData::valueTypeFloat);
        QVERIFY(metaData->shortDescription().isEmpty());
    }
    // One object per name.
    QCOMPARE(param.metaDataForParameter(name, FactMetaData::valueTypeFloat), metaData);
}

void TestCompInfo::defaultsWithoutEntry()
{
    // Another component, no metadata at all: group from the name, category of the component.
    CompInfoParam other(5, nullptr);
    FactMetaData* battery = other.metaDataForParameter(QStringLiteral("BAT_CAPACITY"), FactMetaData::valueTypeFloat);
    QCOMPARE(battery->type(), FactMetaData::valueTypeFloat);
    // The part of the name before the underscore: "BAT" from "BAT_CAPACITY".
    QCOMPARE(battery->group(), QStringLiteral("BAT"));
    QCOMPARE(battery->category(), QStringLiteral("Component 5"));

    // The autopilot after a file without entries: no underscore keeps the default group.
    CompInfoParam autopilot(MAV_COMP_ID_AUTOPILOT1, nullptr);
    autopilot.setJson(writeJson(QStringLiteral("p.json"), R"({"version":1,"parameters":[]})"), QString());
    FactMetaData* arming = autopilot.metaDataForParameter(QStringLiteral("ARMING"), FactMetaData::valueTypeInt32);
    // Metadata made directly supplies the expected group and category, so the default texts are
    // not repeated here.
    const FactMetaData plain(FactMetaData::valueTypeInt32);
    QCOMPARE(arming->group(), plain.group());
    QCOMPARE(arming->category(), plain.category());
    // The holder is the QObject parent of what it returns, so the pointer must not be used once
    // the holder is gone.
    QCOMPARE(arming->parent(), &autopilot);
}

void TestCompInfo::nonObjectEntryEndsReading()
{
    CompInfoParam param(MAV_COMP_ID_AUTOPILOT1, nullptr);
    // The 7 between the two entries is no object. A_ONE before it is kept; reading stops there, so
    // A_TWO gets default metadata with an empty description.
    param.setJson(writeJson(QStringLiteral("p.json"),
                            R"({"version":1,"parameters":[{"name":"A_ONE","type":"Int32","shortDesc":"one"},7,{"name":"A_TWO","type":"Int32","shortDesc":"two"}]})"),
                  QString());
    QCOMPARE(param.metaDataForParameter(QStringLiteral("A_ONE"), FactMetaData::valueTypeInt32)->shortDescription(), QStringLiteral("one"));
    QVERIFY(param.metaDataForParameter(QStringLiteral("A_TWO"), FactMetaData::valueTypeInt32)->shortDescription().isEmpty());
}

void TestCompInfo::actuatorsAndEventsReachTheReceiver()
{
    // Declared before the holders that point to it, so it is destroyed after them.
    RecordingReceiver receiver;
    CompInfoActuators actuators(MAV_COMP_ID_AUTOPILOT1, nullptr);
    actuators.setReceiver(&receiver);
    // No file name means no call to the receiver at all.
    actuators.setJson(QString(), QString());
    QCOMPARE(receiver.actuatorsCalls, 0);
    actuators.setJson(writeJson(QStringLiteral("a.json"), R"({"version":1,"outputs_v1":[]})"), QString());
    QCOMPARE(receiver.actuatorsCalls, 1);
    QCOMPARE(receiver.actuators.object().value(QStringLiteral("version")).toInt(), 1);
    // A file that cannot be parsed is still reported. The receiver gets a null document, which
    // replaces the metadata it had from the file before.
    actuators.setJson(writeJson(QStringLiteral("bad.json"), "{not json"), QString());
    QCOMPARE(receiver.actuatorsCalls, 2);
    QVERIFY(receiver.actuators.isNull());

    CompInfoEvents events(MAV_COMP_ID_AUTOPILOT1, nullptr);
    events.setReceiver(&receiver);
    // Events are handed over as a file name and not as a parsed document, so the receiver sees the
    // bytes just as they were written.
    events.setJson(writeJson(QStringLiteral("e.json"), R"({"version":1})"), QString());
    QCOMPARE(receiver.eventsCalls, 1);
    QCOMPARE(receiver.eventsComp, 1);
    QCOMPARE(receiver.eventsBytes, QByteArray(R"({"version":1})"));
}

namespace {

// A Qt message handler is a plain function and cannot carry state, so what it collects goes into a
// variable at file level.
QStringList g_capWarnings;
QtMessageHandler g_previousHandler = nullptr;
// Keeps the warnings of one category and drops everything else while it is installed; nothing is
// passed to the previous handler. The category can be null and is tested before it is compared.
void collectCompInfoParamWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && context.category && QLatin1String(context.category) == QLatin1String("CompInfoParamLog")) {
        g_capWarnings.append(message);
    }
}

QJsonObject typedEntry(const QString& name, const QString& type, const QString& shortDesc)
{
    return QJsonObject{ { "name", name }, { "type", type }, { "shortDesc", shortDesc } };
}

// Without a type the metadata takes the type that the lookup asks for; with one, as from
// typedEntry(), the entry's own type stays.
QJsonObject untypedEntry(const QString& name, const QString& shortDesc)
{
    return QJsonObject{ { "name", name }, { "shortDesc", shortDesc } };
}

// The compact form leaves out the white space, which matters for the tests that generate thousands
// of entries.
QByteArray schemaFile(const QJsonArray& parameters)
{
    return QJsonDocument(QJsonObject{ { "version", 3 }, { "parameters", parameters } }).toJson(QJsonDocument::Compact);
}

} // namespace

// Together the rows fix the order of a lookup: a typed pattern comes before an untyped one, and
// among untyped entries an exact name comes before a pattern. Of several patterns of the same kind
// that fit, the last in the file wins.
void TestCompInfo::patternLookups_data()
{
    QTest::addColumn<QJsonArray>("entries");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shortDesc");     // empty: the default metadata
    QTest::addColumn<int>("type");              // of the metadata found

    // patternLookups() asks for Uint8, so Int32 in the type column means that the type came from
    // the entry, and Uint8 that it came from the lookup.
    const int i32 = FactMetaData::valueTypeInt32;
    const int u8  = FactMetaData::valueTypeUint8;
    QTest::newRow("typed pattern")
        << QJsonArray{ typedEntry("ESC{n}_FUNC", "Int32", "ESC {n}") } << "ESC12_FUNC" << "ESC 12" << i32;
    QTest::newRow("untyped pattern takes the parameter's type")
        << QJsonArray{ untypedEntry("LED{n}_LEVEL", "LED {n}") } << "LED4_LEVEL" << "LED 4" << u8;
    // The exact name wins although the pattern comes before it in the file.
    QTest::newRow("untyped exact name before an untyped pattern")
        << QJsonArray{ untypedEntry("LED{n}_LEVEL", "LED {n}"), untypedEntry("LED4_LEVEL", "fourth") }
        << "LED4_LEVEL" << "fourth" << u8;
    // For exact names the first entry wins, the reverse of the rule for patterns.
    QTest::newRow("first of two untyped exact names")
        << QJsonArray{ untypedEntry("LED_LEVEL", "first"), untypedEntry("LED_LEVEL", "second") } << "LED_LEVEL" << "first" << u8;
    QTest::newRow("typed pattern before an untyped one")
        << QJsonArray{ typedEntry("A{n}_X", "Int32", "typed {n}"), untypedEntry("A{n}_X", "untyped {n}") }
        << "A7_X" << "typed 7" << i32;
    // Both fit "A12": A{n} with index 12 and A1{n} with index 2. Position in the file decides, not
    // which pattern is more specific; the next row swaps the two and gets 12.
    QTest::newRow("the last of two typed patterns that fit")
        << QJsonArray{ typedEntry("A{n}", "Int32", "whole {n}"), typedEntry("A1{n}", "Int32", "after one {n}") }
        << "A12" << "after one 2" << i32;
    QTest::newRow("the last of two typed patterns, other order")
        << QJsonArray{ typedEntry("A1{n}", "Int32", "after one {n}"), typedEntry("A{n}", "Int32", "whole {n}") }
        << "A12" << "whole 12" << i32;
    // The index may not take all the digits: of "12" the 2 is literal text of the pattern, so 1 is
    // left.
    QTest::newRow("digits after the index")
        << QJsonArray{ untypedEntry("A{n}2", "before two {n}") } << "A12" << "before two 1" << u8;
    // "B3_1" fits B{n}_1 with index 3 and B3_{n} with index 1; the later entry wins, hence "three
    // 1". The first entry has two placeholders and is out.
    QTest::newRow("the last of two untyped patterns")
        << QJsonArray{ untypedEntry("B{n}_{n}X", "never"), untypedEntry("B{n}_1", "one {n}"), untypedEntry("B3_{n}", "three {n}") }
        << "B3_1" << "three 1" << u8;
    QTest::newRow("two placeholders never fit")
        << QJsonArray{ untypedEntry("M{n}_{n}", "never") } << "M1_2" << "" << u8;
    QTest::newRow("index needs a digit")
        << QJsonArray{ untypedEntry("ESC{n}_FUNC", "ESC {n}") } << "ESC_FUNC" << "" << u8;
    // U+0663, ARABIC-INDIC DIGIT THREE: a digit, but not one of a parameter's index.
    QTest::newRow("other digits are no index")
        << QJsonArray{ untypedEntry("ESC{n}_FUNC", "ESC {n}") } << "ESC\u0663_FUNC" << "" << u8;
    QTest::newRow("anchored")
        << QJsonArray{ typedEntry("ESC{n}_FUNC", "Int32", "ESC {n}") } << "XESC3_FUNC" << "" << u8;
}

void TestCompInfo::patternLookups()
{
    QFETCH(QJsonArray, entries);
    QFETCH(QString, name);
    QFETCH(QString, shortDesc);
    QFETCH(int, type);

    CompInfoParam param(MAV_COMP_ID_AUTOPILOT1, nullptr);
    param.setJson(writeJson(QStringLiteral("p.json"), schemaFile(entries)), QString());
    FactMetaData* metaData = param.metaDataForParameter(name, FactMetaData::valueTypeUint8);
    QCOMPARE(metaData->name(), name);
    QCOMPARE(metaData->shortDescription(), shortDesc);
    QCOMPARE(int(metaData->type()), type);
    QCOMPARE(param.metaDataForParameter(name, FactMetaData::valueTypeUint8), metaData);
}

void TestCompInfo::patternEntriesAreCapped()
{
    // As a hostile vehicle may send: many more valid name patterns than any firmware has.
    const int count = CompInfoParam::kMaxPatternEntries + 500;
    QJsonArray entries;
    for (int i = 0; i < count; i++) {
        // The number is padded to five digits, so 7 gives "P00007_{n}". Each name is distinct and
        // fits one pattern only.
        entries.append(untypedEntry(QStringLiteral("P%1_{n}").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("pattern %1 index {n}").arg(i)));
    }
    // An exact name placed behind more patterns than are taken, to show that reading goes on after
    // the cap.
    entries.append(untypedEntry(QStringLiteral("LAST_ONE"), QStringLiteral("after the patterns")));
    CompInfoParam param(MAV_COMP_ID_AUTOPILOT1, nullptr);
    g_capWarnings.clear();
    // Installed around the load only and put back before the first check: a failing check leaves
    // the function at once, and QtTest needs its own handler to report it.
    g_previousHandler = qInstallMessageHandler(collectCompInfoParamWarnings);
    param.setJson(writeJson(QStringLiteral("many.json"), schemaFile(entries)), QString());
    qInstallMessageHandler(g_previousHandler);

    QCOMPARE(param.patternEntryCount(), CompInfoParam::kMaxPatternEntries);
    // One warning for the whole file, not one for each of the 500 entries ignored.
    QCOMPARE(g_capWarnings.count(), 1);
    QVERIFY2(g_capWarnings.first().contains(QStringLiteral("the rest is ignored")), qPrintable(g_capWarnings.first()));
    // The patterns taken still fit their names; those past the cap describe nothing.
    QCOMPARE(param.metaDataForParameter(QStringLiteral("P00000_7"), FactMetaData::valueTypeInt32)->shortDescription(),
             QStringLiteral("pattern 0 index 7"));
    // Numbering starts at 0, so the last pattern taken has the number of the cap minus one, and
    // the first one ignored has the number of the cap itself.
    const QString lastTaken = QStringLiteral("P%1_3").arg(CompInfoParam::kMaxPatternEntries - 1, 5, 10, QLatin1Char('0'));
    QCOMPARE(param.metaDataForParameter(lastTaken, FactMetaData::valueTypeInt32)->shortDescription(),
             QStringLiteral("pattern %1 index 3").arg(CompInfoParam::kMaxPatternEntries - 1));
    const QString firstIgnored = QStringLiteral("P%1_3").arg(CompInfoParam::kMaxPatternEntries, 5, 10, QLatin1Char('0'));
    QVERIFY(param.metaDataForParameter(firstIgnored, FactMetaData::valueTypeInt32)->shortDescription().isEmpty());
    // Entries that are no pattern are still taken after the pattern cap.
    QCOMPARE(param.metaDataForParameter(QStringLiteral("LAST_ONE"), FactMetaData::valueTypeInt32)->shortDescription(),
             QStringLiteral("after the patterns"));
}

namespace {

/// An entry with choices 0 to count - 1.
QJsonObject withChoices(QJsonObject entry, int count)
{
    QJsonArray values;
    for (int i = 0; i < count; i++) {
        values.append(QJsonObject{ { "description", QStringLiteral("Choice %1").arg(i) }, { "value", i } });
    }
    entry.insert("values", values);
    return entry;
}

/// Whether two lists share their data (one list, not two equal ones).
template <typename List>
bool sameData(const List& a, const List& b)
{
    // Qt lists share their storage until one is changed, so equal addresses of the first elements
    // mean one storage. at() on a const list does not detach, where a non-const operator[] could.
    // Empty lists count as not shared, as they have no first element.
    return !a.isEmpty() && a.count() == b.count() && &a.at(0) == &b.at(0);
}

} // namespace

void TestCompInfo::patternParametersShareLists_data()
{
    QTest::addColumn<QJsonObject>("entry");
    QTest::addColumn<int>("fileType");      // of the metadata found: the entry's, or the parameter's

    // The lookups ask for Uint16. This entry has no type and takes that one directly; the Int32 of
    // the next row stays and has to be converted afterwards.
    QTest::newRow("untyped pattern") << withChoices(untypedEntry("P{n}", "P {n}"), 300) << int(FactMetaData::valueTypeUint16);
    QTest::newRow("typed pattern of another type") << withChoices(typedEntry("P{n}", "Int32", "P {n}"), 300)
                                                   << int(FactMetaData::valueTypeInt32);
}

void TestCompInfo::patternParametersShareLists()
{
    QFETCH(QJsonObject, entry);
    QFETCH(int, fileType);

    // The parameters of one pattern each have their own metadata (their own name and texts),
    // with the choices read once for them all and shared, also when converted for the
    // vehicle's type: one large entry costs once, not once per parameter.
    CompInfoParam param(MAV_COMP_ID_AUTOPILOT1, nullptr);
    param.setJson(writeJson(QStringLiteral("p.json"), schemaFile(QJsonArray{ entry })), QString());
    // Two names of the same pattern: the objects and the texts differ, while the choice lists must
    // be the same storage.
    FactMetaData* first = param.metaDataForParameter(QStringLiteral("P1"), FactMetaData::valueTypeUint16);
    FactMetaData* second = param.metaDataForParameter(QStringLiteral("P2"), FactMetaData::valueTypeUint16);
    QVERIFY(first != second);
    QCOMPARE(first->shortDescription(), QStringLiteral("P 1"));
    QCOMPARE(second->shortDescription(), QStringLiteral("P 2"));
    QCOMPARE(int(first->type()), fileType);
    QCOMPARE(first->enumStrings().count(), 300);
    QVERIFY(sameData(first->enumStrings(), second->enumStrings()));
    QVERIFY(sameData(first->enumValues(), second->enumValues()));

    // What the parameter manager does with metadata of another type than the vehicle's.
    QObject owner;
    // Metadata that already has the vehicle's type is used as it is, so in the untyped row no copy
    // is made. In the typed row both are converted, and the converted lists must again be shared.
    const FactMetaData* firstTyped = first->type() == FactMetaData::valueTypeUint16 ? first : first->copyForType(FactMetaData::valueTypeUint16, &owner);
    const FactMetaData* secondTyped = second->type() == FactMetaData::valueTypeUint16 ? second : second->copyForType(FactMetaData::valueTypeUint16, &owner);
    QCOMPARE(int(firstTyped->type()), int(FactMetaData::valueTypeUint16));
    QCOMPARE(firstTyped->enumValues().count(), 300);
    // The choices run from 0 to 299, so index 299 is the last. Its variant holds an unsigned int,
    // which shows that the values were converted and not just the type.
    QCOMPARE(firstTyped->enumValues().at(299).userType(), int(QMetaType::UInt));
    QVERIFY(sameData(firstTyped->enumStrings(), secondTyped->enumStrings()));
    QVERIFY(sameData(firstTyped->enumValues(), secondTyped->enumValues()));

    // Another type gets its own lists, of its own type.
    FactMetaData* other = param.metaDataForParameter(QStringLiteral("P3"), FactMetaData::valueTypeInt8);
    // The same pattern asked for with a narrower type. Of the 300 choices, 128 to 299 do not fit
    // into Int8 and are left out, which takes away 172.
    const FactMetaData* otherTyped = other->type() == FactMetaData::valueTypeInt8 ? other : other->copyForType(FactMetaData::valueTypeInt8, &owner);
    QCOMPARE(int(otherTyped->type()), int(FactMetaData::valueTypeInt8));
    QCOMPARE(otherTyped->enumValues().count(), 128);     // 0 to 127 fit
    QVERIFY(!sameData(otherTyped->enumValues(), firstTyped->enumValues()));
}

void TestCompInfo::backgroundLoadFillsTablesAfterwards()
{
    CompInfoParam param(MAV_COMP_ID_AUTOPILOT1, nullptr);
    // The spy is connected before the load starts, so the signal cannot be missed.
    QSignalSpy loaded(&param, &CompInfoParam::jsonLoaded);
    param.setJsonInBackground(writeJson(QStringLiteral("p.json"), schemaFile(QJsonArray{ untypedEntry("LED{n}_LEVEL", "LED {n}") })),
                              QString());
    // The file is read on a worker; the tables are filled on this thread once it is done.
    QVERIFY(!param.noJsonMetaData());
    // No event has been processed on this thread since the start, so the table is still empty even
    // if the worker has already finished. That metadata is on its way is known at once, as the
    // check above shows.
    QCOMPARE(param.patternEntryCount(), 0);
    // Runs the event loop, which lets the result reach this thread, for 30 seconds at most.
    QVERIFY(loaded.wait(30000));
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(param.patternEntryCount(), 1);
    QCOMPARE(param.metaDataForParameter(QStringLiteral("LED2_LEVEL"), FactMetaData::valueTypeFloat)->shortDescription(),
             QStringLiteral("LED 2"));

    // No file: done at once.
    CompInfoParam none(MAV_COMP_ID_AUTOPILOT1, nullptr);
    QSignalSpy noneLoaded(&none, &CompInfoParam::jsonLoaded);
    // The signal comes from within this call, so the count is checked without waiting. Whoever
    // listens must be connected beforehand.
    none.setJsonInBackground(QString(), QString());
    QCOMPARE(noneLoaded.count(), 1);
    QVERIFY(none.noJsonMetaData());
}

void TestCompInfo::holderGoneDuringBackgroundLoad()
{
    // A large file (the vehicle went away while it was read): the result has nowhere to go.
    QJsonArray entries;
    // The descriptions alone make 19000 * 300 = 5.7 million bytes, so that the read is likely
    // still going on when the holder is deleted. The check below keeps the file under the holder's
    // size limit.
    for (int i = 0; i < 19000; i++) {
        entries.append(QJsonObject{ { "name", QStringLiteral("N%1").arg(i) }, { "type", "Float" },
                                    { "shortDesc", QString(300, QLatin1Char('d')) } });
    }
    const QString file = writeJson(QStringLiteral("large.json"), schemaFile(entries));
    QVERIFY(QFileInfo(file).size() < CompInfoParam::kMaxJsonFileBytes);
    for (int round = 0; round < 3; round++) {
        auto* param = new CompInfoParam(MAV_COMP_ID_AUTOPILOT1, nullptr);
        int loaded = 0;
        // The counter belongs to one round and is captured by reference; the connection ends with
        // the sender, which is deleted within the same round.
        connect(param, &CompInfoParam::jsonLoaded, this, [&loaded] { ++loaded; });
        param->setJsonInBackground(file, QString());
        // The middle round lets pending events run once before the deletion; the other two delete
        // right after the start.
        if (round == 1) {
            QCoreApplication::processEvents();
        }
        delete param;
        // The order matters: the worker must be finished first, and then the events are run, so
        // that a result posted late would be delivered before the counter is checked.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
        QCoreApplication::processEvents();
        QCOMPARE(loaded, 0);
    }
}

// A console test without a display, on a QCoreApplication; its event loop is what the background
// tests rely on.
QTEST_GUILESS_MAIN(TestCompInfo)
#include "tst_CompInfo.moc"
