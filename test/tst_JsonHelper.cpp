/*
 * Exercises the JsonHelper functions for key and header checks, file reading, localisation and
 * coordinates, comparing results, error texts and what is left in output arguments. Tests with a
 * matching _data slot run once per row of its table. The fixture puts a map-backed translator into
 * JsonHelper before a test and takes it out afterwards, so localisation tests add entries to that
 * map and then look at the localised object. Files to be read are written into one temporary
 * folder that lives as long as the fixture. Error texts are mostly compared word for word, so
 * rewording a message in JsonHelper means changing the tables here.
 */
#include <QtTest>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTranslator>

#include <cmath>

#include "JsonHelper.h"

namespace {

/// A catalogue keyed by (context, source text, disambiguation), as the JSON translator is.
class MapTranslator : public QTranslator
{
public:
    // Adding the same context, source and disambiguation again replaces the earlier text.
    void add(const QString& context, const QString& source, const QString& disambiguation, const QString& text)
    {
        _map.insert(key(context, source, disambiguation), text);
    }
    // Records the request before answering it, so a lookup that finds nothing can be checked too.
    // The plural count is ignored.
    QString translate(const char* context, const char* sourceText, const char* disambiguation, int) const override
    {
        // fromUtf8 turns a null pointer into an empty part, so a lookup without disambiguation has
        // the same key as one added with "", for example "ctx|Speed|".
        lookups.append(key(QString::fromUtf8(context), QString::fromUtf8(sourceText), QString::fromUtf8(disambiguation)));
        // A missing key gives a null QString, which is how a QTranslator says that it has no
        // translation.
        return _map.value(lookups.last());
    }
    // The base class reports empty when no catalogue file is loaded, and installTranslator()
    // returns false for an empty translator; the answer therefore has to come from the map.
    bool isEmpty() const override { return _map.isEmpty(); }

    // Keys in the order they were asked for, hits and misses alike. Mutable because translate() is
    // const; init() empties it.
    mutable QStringList lookups;

private:
    // Joins the parts with "|", so two different triples stay apart as long as no part contains
    // that character itself.
    static QString key(const QString& c, const QString& s, const QString& d) { return c + "|" + s + "|" + d; }
    // Entries are not removed between tests. A new test that expects a missing translation needs a
    // context or source text that no earlier test has added.
    QHash<QString, QString> _map;
};

// Text that does not parse, or whose root is not an object, comes back as an empty object without
// any report, so a typing slip in a test's literal shows up as missing keys.
QJsonObject obj(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

/// Captures debug messages for the excerpt checks.
QStringList g_messages;
// Stores messages of whatever type and passes none on, so it should be installed just around the
// call being watched.
void captureHandler(QtMsgType, const QMessageLogContext&, const QString& msg)
{
    g_messages.append(msg);
}

} // namespace

class TestJsonHelper : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this before each test function, and again before each row of a data-driven one.
    void init();
    void cleanup();

    void checkKeys_data();
    void checkKeys();
    void typeNames();
    void checkFileHeader_data();
    void checkFileHeader();
    void parseErrorExcerpt_data();
    void parseErrorExcerpt();
    void readJsonFile();
    void openInternalJsonFileErrors_data();
    void openInternalJsonFileErrors();
    void localisationDefaults_data();
    void localisationDefaults();
    void localiseTranslatesAtAnyDepth();
    void localiseDisambiguation();
    void openInternalJsonFileLocalises();
    void coordinateFromJson_data();
    void coordinateFromJson();
    void coordinateRoundTrip();
    void coordinateArrayStopsAtBadEntry();
    void coordinateListNeedsAltitude();
    void doubleOrNaN();

private:
    QString writeFile(const QString& name, const QByteArray& bytes);
    // Shared by the whole run, so a file name used twice refers to the same file.
    QTemporaryDir _dir;
    MapTranslator _translator;
};

void TestJsonHelper::init()
{
    // When this fails, QtTest skips the test function that was about to run.
    QVERIFY(_dir.isValid());
    JsonHelper::setJsonTranslator(&_translator);
    _translator.lookups.clear();
}

void TestJsonHelper::cleanup()
{
    // Runs after a failed test as well, so the helper is not left pointing at this fixture's
    // translator.
    JsonHelper::setJsonTranslator(nullptr);
}

// Returns the full path, or a null string when opening or writing fails. Truncation lets data rows
// reuse a name without leftovers of a longer earlier file, and the QFile closes on return, which
// flushes the bytes before the helper reads them.
QString TestJsonHelper::writeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = _dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        return QString();
    }
    return path;
}

void TestJsonHelper::checkKeys_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");

    QTest::newRow("all good") << QByteArray(R"({"a":1,"b":"x","c":true})") << true << QString();
    QTest::newRow("two missing in table order") << QByteArray(R"({"c":true})") << false
                                                << QString("The following required keys are missing: a, b");
    QTest::newRow("optional absent") << QByteArray(R"({"a":1,"b":"x"})") << true << QString();
    // Null passes for a key expected to be a Double but not for one expected to be a String, as
    // the next row shows.
    QTest::newRow("null number accepted") << QByteArray(R"({"a":null,"b":"x"})") << true << QString();
    QTest::newRow("null string refused") << QByteArray(R"({"a":1,"b":null})") << false
                                         << QString("Incorrect value type - key:type:expected b:NULL:String");
    QTest::newRow("wrong optional type") << QByteArray(R"({"a":1,"b":"x","c":"yes"})") << false
                                         << QString("Incorrect value type - key:type:expected c:String:Bool");
    // Both values have the wrong type, yet the expected text names just "a": the check stops at
    // the first mismatch in table order.
    QTest::newRow("first mismatch reported") << QByteArray(R"({"a":"1","b":2})") << false
                                             << QString("Incorrect value type - key:type:expected a:String:Double");
}

void TestJsonHelper::checkKeys()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, ok);
    QFETCH(QString, error);

    // The last field says whether the key is required. The order matters, because missing keys are
    // listed in it: with just "c" present the message ends in "a, b".
    const QList<JsonHelper::KeyCheck> keys = {
        { "a", QJsonValue::Double, true },
        { "b", QJsonValue::String, true },
        { "c", QJsonValue::Bool, false },
    };
    QString errorString;
    QCOMPARE(JsonHelper::checkKeys(obj(json.constData()), keys, errorString), ok);
    // For the accepted rows this also checks that the error string stays empty.
    QCOMPARE(errorString, error);
}

void TestJsonHelper::typeNames()
{
    QCOMPARE(JsonHelper::jsonValueTypeName(QJsonValue::Null), QString("NULL"));
    QCOMPARE(JsonHelper::jsonValueTypeName(QJsonValue::Double), QString("Double"));
    QCOMPARE(JsonHelper::jsonValueTypeName(QJsonValue::Undefined), QString("Undefined"));
    // 77 belongs to no enumerator, so this reaches the fallback text, which carries the number.
    QCOMPARE(JsonHelper::jsonValueTypeName(static_cast<QJsonValue::Type>(77)), QString("Unknown type: 77"));
}

// The version column is what the output argument holds afterwards, also on failure: -1 means the
// check gave up before reading a version, another number that it was read and then judged.
void TestJsonHelper::checkFileHeader_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("fileType");
    QTest::addColumn<int>("maxVersion");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("error");

    QTest::newRow("plan v1") << QByteArray(R"({"fileType":"Plan","version":1,"groundStation":"Tarvelin"})")
                             << "Plan" << 1 << true << 1 << QString();
    // The version in the file would be fine, but the type is compared first, so the output stays
    // at -1.
    QTest::newRow("case-sensitive type") << QByteArray(R"({"fileType":"plan","version":1})") << "Plan" << 1 << false
                                         << -1 << QString("Incorrect file type key expected:Plan actual:plan");
    // Null passes the type check for a number and then reads as 0, which is below the minimum of
    // 1.
    QTest::newRow("null version") << QByteArray(R"({"fileType":"Plan","version":null})") << "Plan" << 1 << false << 0
                                  << QString("File version 0 is no longer supported");
    // QJsonValue::toInt() gives its default for a number that is not whole, so 1.5 is reported as
    // version 0 and not rounded to 1 or 2.
    QTest::newRow("fractional version") << QByteArray(R"({"fileType":"Plan","version":1.5})") << "Plan" << 1 << false
                                        << 0 << QString("File version 0 is no longer supported");
    QTest::newRow("mission too new") << QByteArray(R"({"fileType":"Mission","version":3})") << "Mission" << 2 << false
                                     << 3 << QString("File version 3 is newer than current supported version 2");
    QTest::newRow("mission v2") << QByteArray(R"({"fileType":"Mission","version":2})") << "Mission" << 2 << true << 2
                                << QString();
    QTest::newRow("missing keys") << QByteArray(R"({})") << "Plan" << 1 << false << -1
                                  << QString("The following required keys are missing: fileType, version");
    QTest::newRow("string version") << QByteArray(R"({"fileType":"Plan","version":"1"})") << "Plan" << 1 << false << -1
                                    << QString("Incorrect value type - key:type:expected version:String:Double");
}

void TestJsonHelper::checkFileHeader()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, fileType);
    QFETCH(int, maxVersion);
    QFETCH(bool, ok);
    QFETCH(int, version);
    QFETCH(QString, error);

    // Starts at a value no file here holds, so an untouched output can be told from one that was
    // written.
    int     readVersion = -1;
    QString errorString;
    QCOMPARE(JsonHelper::checkFileHeader(obj(json.constData()), fileType, 1, maxVersion, readVersion, errorString), ok);
    QCOMPARE(readVersion, version);
    QCOMPARE(errorString, error);
}

void TestJsonHelper::parseErrorExcerpt_data()
{
    QTest::addColumn<int>("errorAt");
    // Less than 100 bytes from the start, so the excerpt's beginning is clipped to 0. The other
    // row, at 900, puts its end at the end of the input.
    QTest::addRow("near start") << 50;
    QTest::addRow("near end") << 900;
}

void TestJsonHelper::parseErrorExcerpt()
{
    QFETCH(int, errorAt);

    // A 1000-byte array of numbers with one bad byte: the excerpt runs from 100 bytes before
    // the error for 200 bytes, clipped to the input.
    QByteArray bytes(1000, ' ');
    bytes[0] = '[';
    // Odd indexes get '1' and even ones ',' up to index 998. Both error positions are even, so the
    // bad byte replaces a comma between two numbers, and parsing stops there before it can meet
    // the trailing comma in front of ']'.
    for (int i = 1; i < 999; i += 2) {
        bytes[i]     = '1';
        bytes[i + 1] = ',';
    }
    bytes[999] = ']';
    bytes[errorAt] = 'x';

    // Qt's own parse of the same bytes supplies the offset and error text the helper has to
    // reproduce. The exact offset is the parser's business, hence the tolerance of 2 below.
    QJsonParseError parseError;
    QJsonDocument::fromJson(bytes, &parseError);
    QVERIFY(parseError.error != QJsonParseError::NoError);
    QVERIFY(qAbs(parseError.offset - errorAt) <= 2);
    // For an offset of 50 this is max(0, -50) = 0; for 900 it is 800, and 200 bytes from there
    // reach the end of the 1000. mid() shortens the excerpt by itself if the offset lies a little
    // later.
    const int start = qMax(0, parseError.offset - 100);
    const QString expected = QString("Json read error '%1'").arg(QString::fromLatin1(bytes.mid(start, 200)));

    g_messages.clear();
    QtMessageHandler old = qInstallMessageHandler(captureHandler);
    QJsonDocument doc;
    QString errorString;
    // The result is kept and checked after the old handler is back: QVERIFY returns from the
    // function on failure, which would leave the capturing handler installed.
    const bool ok = JsonHelper::isJsonFile(bytes, doc, errorString);
    qInstallMessageHandler(old);

    QVERIFY(!ok);
    QCOMPARE(errorString, parseError.errorString());
    QVERIFY(doc.isNull());
    QCOMPARE(g_messages, QStringList{ expected });
    // Clipping the start does not shorten the excerpt: it still covers 200 bytes, from 0 to 199,
    // rather than ending 100 bytes after the error.
    if (errorAt == 50) {
        QCOMPARE(expected.length(), QString("Json read error ''").length() + 200);
    } else {
        QVERIFY(expected.endsWith(",1,]'"));
    }
}

void TestJsonHelper::readJsonFile()
{
    QJsonDocument doc;
    QString       errorString;
    const QString arrayFile = writeFile("array.json", "[1, 2]");
    QVERIFY(JsonHelper::readJsonFile(arrayFile, doc, errorString));
    // An array root is accepted here, whereas openInternalJsonFile() refuses one.
    QVERIFY(doc.isArray());

    const QString missing = _dir.filePath("missing.json");
    QVERIFY(!JsonHelper::readJsonFile(missing, doc, errorString));
    // Just the prefix is compared, since the rest is the system's error text and varies between
    // platforms.
    QVERIFY2(errorString.startsWith(QString("File open failed: file:error %1 ").arg(missing)), qPrintable(errorString));
}

void TestJsonHelper::openInternalJsonFileErrors_data()
{
    // The errors hold the temporary folder's path and, for a parse error, Qt's wording, so these
    // are regular expressions; the anchors still pin the start and end of the message.
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("errorPattern");

    QTest::newRow("parse error") << QByteArray("{\"fileType\": }")
                                 << QString("^Unable to parse json file: .*bad\\.json error: .+ offset: \\d+$");
    QTest::newRow("array root") << QByteArray("[]") << QString("^Root of json file is not object: .*bad\\.json$");
    QTest::newRow("wrong type") << QByteArray(R"({"fileType":"Plan","version":1})")
                                << QString("^Json file: '.*bad\\.json'\\. Incorrect file type key expected:FactMetaData actual:Plan$");
    QTest::newRow("too new") << QByteArray(R"({"fileType":"FactMetaData","version":2})")
                             << QString("^Json file: '.*bad\\.json'\\. File version 2 is newer than current supported version 1$");
}

void TestJsonHelper::openInternalJsonFileErrors()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, errorPattern);

    const QString path = writeFile("bad.json", contents);
    int     version = 0;
    QString errorString;
    const QJsonObject result = JsonHelper::openInternalJsonFile(path, "FactMetaData", 1, 1, version, errorString);
    // An empty object is the failure result; the reason is in the error string.
    QVERIFY(result.isEmpty());
    QVERIFY2(QRegularExpression(errorPattern).match(errorString).hasMatch(), qPrintable(errorString));

    const QString missing = _dir.filePath("nothere.json");
    QVERIFY(JsonHelper::openInternalJsonFile(missing, "FactMetaData", 1, 1, version, errorString).isEmpty());
    QVERIFY2(errorString.startsWith(QString("Unable to open file: '%1', error: ").arg(missing)), qPrintable(errorString));
}

void TestJsonHelper::localisationDefaults_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("storedTranslateKeys");
    QTest::addColumn<QString>("storedArrayIDKeys");

    QTest::newRow("MavCmdInfo") << QByteArray(R"({"fileType":"MavCmdInfo"})")
                                << QStringList{ "label", "enumStrings", "friendlyName", "description", "category" }
                                << "label,enumStrings,friendlyName,description,category" << "rawName,comment";
    QTest::newRow("FactMetaData") << QByteArray(R"({"fileType":"FactMetaData"})")
                                  << QStringList{ "shortDescription", "longDescription", "enumStrings" }
                                  << "shortDescription,longDescription,enumStrings" << "name";
    // The list is split at the commas without trimming, so "a, b" gives "a" and " b" with its
    // leading blank. Keys the file brings itself are left as they are instead of being overwritten
    // by the defaults.
    QTest::newRow("own keys replace, blanks kept") << QByteArray(R"({"fileType":"FactMetaData","translateKeys":"a, b","_arrayIDKeys":"id"})")
                                                   << QStringList{ "a", " b" } << "a, b" << "id";
    // Empty stored strings tell the test that the object must come back unchanged, with no default
    // keys added.
    QTest::newRow("other type") << QByteArray(R"({"fileType":"Plan"})") << QStringList() << QString() << QString();
    QTest::newRow("no type") << QByteArray(R"({"x":1})") << QStringList() << QString() << QString();
}

void TestJsonHelper::localisationDefaults()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, keys);
    QFETCH(QString, storedTranslateKeys);
    QFETCH(QString, storedArrayIDKeys);

    // Not const, because localisationKeys() writes the default lists into the object it is given;
    // the copy below keeps the state before the call.
    QJsonObject object = obj(json.constData());
    const QJsonObject before = object;
    QCOMPARE(JsonHelper::localisationKeys(object), keys);
    if (storedTranslateKeys.isEmpty()) {
        QCOMPARE(object, before);  // unchanged
    } else {
        QCOMPARE(object["translateKeys"].toString(), storedTranslateKeys);
        QCOMPARE(object["_arrayIDKeys"].toString(), storedArrayIDKeys);
    }
}

void TestJsonHelper::localiseTranslatesAtAnyDepth()
{
    _translator.add("ctx", "Speed", "", "Vitesse");
    // An enumStrings value is looked up as one string, commas included, not option by option.
    _translator.add("ctx", "Low,High", "", "Bas,Haut");
    const QJsonObject source = obj(R"({
        "label": "Speed",
        "other": "Speed",
        "list": [ { "label": "Speed", "nested": { "enumStrings": "Low,High" } }, 5 ],
        "inner": { "label": "Untranslated" },
        "num": 3
    })");
    // Both keys are to be found at the root, inside an array element and in an object nested in
    // that element.
    const QJsonObject result = JsonHelper::localiseObject(source, "ctx", { "label", "enumStrings" });
    QCOMPARE(result["label"].toString(), QString("Vitesse"));
    QCOMPARE(result["other"].toString(), QString("Speed"));  // key not in the list
    const QJsonArray list = result["list"].toArray();
    QCOMPARE(list[0].toObject()["label"].toString(), QString("Vitesse"));
    QCOMPARE(list[0].toObject()["nested"].toObject()["enumStrings"].toString(), QString("Bas,Haut"));
    QVERIFY(list[1].toObject().isEmpty());  // a non-object element reads as an empty object
    QCOMPARE(result["inner"].toObject()["label"].toString(), QString("Untranslated"));
    QCOMPARE(result["num"].toInt(), 3);
}

// A value of the form "#loc.disambiguation#Menu#Open" is looked up as source "Open" with
// disambiguation "Menu". Without a second '#' after the prefix, as in "#loc.disambiguation#Plain",
// the rest is the source and the disambiguation is empty.
void TestJsonHelper::localiseDisambiguation()
{
    const QJsonObject source = obj(R"({"label":"#loc.disambiguation#Menu#Open","description":"#loc.disambiguation#Plain"})");
    QJsonObject result = JsonHelper::localiseObject(source, "ctx", { "label", "description" });
    // The recorded lookups show how the prefix was taken apart even though the map has no entry
    // for it yet.
    QVERIFY(_translator.lookups.contains("ctx|Open|Menu"));
    QVERIFY(_translator.lookups.contains("ctx|Plain|"));
    // Without a translation the stored value stays, prefix included.
    QCOMPARE(result["label"].toString(), QString("#loc.disambiguation#Menu#Open"));

    _translator.add("ctx", "Open", "Menu", "Ouvrir");
    result = JsonHelper::localiseObject(source, "ctx", { "label" });
    QCOMPARE(result["label"].toString(), QString("Ouvrir"));

    // Without a translator of its own, the translators installed in the application are asked.
    JsonHelper::setJsonTranslator(nullptr);
    // The map can translate "Open" by now, so an unchanged object shows that the fixture's
    // translator is no longer asked while it is not installed in the application.
    QCOMPARE(JsonHelper::localiseObject(source, "ctx", { "label" }), source);
    QVERIFY(QCoreApplication::installTranslator(&_translator));
    result = JsonHelper::localiseObject(source, "ctx", { "label", "description" });
    // Removed before the results are compared, so that a failing comparison cannot leave the
    // translator installed for later tests.
    QVERIFY(QCoreApplication::removeTranslator(&_translator));
    QCOMPARE(result["label"].toString(), QString("Ouvrir"));
    QCOMPARE(result["description"].toString(), QString("#loc.disambiguation#Plain"));
}

void TestJsonHelper::openInternalJsonFileLocalises()
{
    const QString path = writeFile("MyFacts.json", R"({
        "fileType": "FactMetaData", "version": 1,
        "facts": [
            { "name": "a", "shortDesc": "Altitude", "enumStrings": "Off,On" }
        ]
    })");
    // The translation context is the file's name without its folder, so the entries do not depend
    // on where the temporary folder lies.
    _translator.add("MyFacts.json", "Off,On", "", "Aus,Ein");
    // A translation exists for this text too; when it stays "Altitude" below, the reason can only
    // be that its key is not in the list.
    _translator.add("MyFacts.json", "Altitude", "", "Hoehe");

    int     version = 0;
    QString errorString;
    const QJsonObject result = JsonHelper::openInternalJsonFile(path, "FactMetaData", 1, 1, version, errorString);
    QVERIFY2(!result.isEmpty(), qPrintable(errorString));
    QCOMPARE(version, 1);
    // The file has no such list itself: the defaults for its type are stored in the returned
    // object as well as used.
    QCOMPARE(result["translateKeys"].toString(), QString("shortDescription,longDescription,enumStrings"));
    QCOMPARE(result["_arrayIDKeys"].toString(), QString("name"));
    QCOMPARE(result["fileType"].toString(), QString("FactMetaData"));
    const QJsonObject fact = result["facts"].toArray()[0].toObject();
    QCOMPARE(fact["enumStrings"].toString(), QString("Aus,Ein"));
    QCOMPARE(fact["shortDesc"].toString(), QString("Altitude"));  // not a default key

    // The file's own list replaces the defaults: enumStrings stays untranslated.
    const QString own = writeFile("Own.json", R"({"fileType":"FactMetaData","version":1,"translateKeys":"shortDesc",
        "facts":[{"shortDesc":"Altitude","enumStrings":"Off,On"}]})");
    // Both texts have a translation in this context, so the key list alone decides which one
    // changes.
    _translator.add("Own.json", "Altitude", "", "Hoehe");
    _translator.add("Own.json", "Off,On", "", "Aus,Ein");
    const QJsonObject ownResult = JsonHelper::openInternalJsonFile(own, "FactMetaData", 1, 1, version, errorString);
    const QJsonObject ownFact = ownResult["facts"].toArray()[0].toObject();
    QCOMPARE(ownFact["shortDesc"].toString(), QString("Hoehe"));
    QCOMPARE(ownFact["enumStrings"].toString(), QString("Off,On"));
}

// "ok" says that the value has the right shape, "valid" that the coordinate read from it is a real
// place; a row can have the first without the second. Rows marked valid must use 47.5, 8.25 and,
// with altitude, 120, because the test compares against these numbers.
void TestJsonHelper::coordinateFromJson_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("altitude");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("error");

    QTest::newRow("2d") << QByteArray("[47.5, 8.25]") << false << true << true << QString();
    QTest::newRow("3d") << QByteArray("[47.5, 8.25, 120]") << true << true << true << QString();
    QTest::newRow("3 values without altitude") << QByteArray("[1, 2, 3]") << false << false << false
                                               << QString("Coordinate array must contain 2 values");
    QTest::newRow("2 values with altitude") << QByteArray("[1, 2]") << true << false << false
                                            << QString("Coordinate array must contain 3 values");
    // The number at the end is the QJsonValue::Type of the offending element: 3 is String, and 4
    // in the next row is Array.
    QTest::newRow("string element") << QByteArray("[\"1\", 2]") << false << false << false
                                    << QString("Coordinate array may only contain double values, found: 3");
    QTest::newRow("array element") << QByteArray("[1, [2]]") << false << false << false
                                   << QString("Coordinate array may only contain double values, found: 4");
    // Nulls are allowed as elements but make an invalid coordinate, which is not an error.
    QTest::newRow("nulls") << QByteArray("[null, null]") << false << true << false << QString();
    // Latitude ends at 90 degrees. The range is not checked while reading, so the caller has to
    // ask isValid().
    QTest::newRow("out of range") << QByteArray("[95, 10]") << false << true << false << QString();
    QTest::newRow("not array") << QByteArray("{\"v\": 5}") << false << false << false
                               << QString("value for coordinate is not array");
}

void TestJsonHelper::coordinateFromJson()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, altitude);
    QFETCH(bool, ok);
    QFETCH(bool, valid);
    QFETCH(QString, error);

    // Wrap the value so that scalars and objects parse too.
    const QJsonValue value = QJsonDocument::fromJson("[" + json + "]").array()[0];
    QGeoCoordinate coordinate;
    QString        errorString;
    QCOMPARE(JsonHelper::coordinateFromJson(value, altitude, coordinate, errorString), ok);
    QCOMPARE(errorString, error);
    if (ok) {
        QCOMPARE(coordinate.isValid(), valid);
    }
    if (valid) {
        QCOMPARE(coordinate.latitude(), 47.5);
        QCOMPARE(coordinate.longitude(), 8.25);
        if (altitude) {
            QCOMPARE(coordinate.altitude(), 120.0);
        } else {
            // A coordinate read without altitude is two-dimensional, which QGeoCoordinate
            // expresses as a NaN altitude, not 0.
            QVERIFY(std::isnan(coordinate.altitude()));
        }
    }
}

void TestJsonHelper::coordinateRoundTrip()
{
    const QGeoCoordinate coordinate(-35.363261, 149.165230, 584.5);
    QJsonValue           value;
    JsonHelper::coordinateToJson(coordinate, true, value);
    // The extra parentheses keep the preprocessor from taking the commas in the braces as further
    // macro arguments.
    QCOMPARE(value.toArray(), (QJsonArray{ -35.363261, 149.165230, 584.5 }));

    QGeoCoordinate back;
    QString        errorString;
    QVERIFY(JsonHelper::coordinateFromJson(value, true, back, errorString));
    QCOMPARE(back, coordinate);

    JsonHelper::coordinateToJson(coordinate, false, value);
    QCOMPARE(value.toArray().count(), 2);

    // Arrays are written without altitude; an entry that is no coordinate is written invalid.
    QJsonValue arrayValue;
    JsonHelper::coordinateArrayToJson({ QVariant::fromValue(coordinate), QVariant("junk") }, arrayValue);
    const QJsonArray array = arrayValue.toArray();
    QCOMPARE(array.count(), 2);
    QCOMPARE(array[0].toArray(), (QJsonArray{ -35.363261, 149.165230 }));
    QVariantList points;
    // Goes through JSON text on purpose: an invalid coordinate holds NaN, which JSON cannot
    // express and Qt writes as null. Reading it back must accept the nulls and give an invalid
    // point, so the list keeps its two entries and their positions.
    QVERIFY(JsonHelper::coordinateArrayFromJson(QJsonDocument::fromJson(QJsonDocument(array).toJson()).array(), false,
                                                points, errorString));
    QCOMPARE(points.count(), 2);
    QVERIFY(!points[1].value<QGeoCoordinate>().isValid());
}

void TestJsonHelper::coordinateArrayStopsAtBadEntry()
{
    const QJsonValue value = QJsonDocument::fromJson("[[1,2],[3,4],[5],[7,8]]").array();
    // The entry already in the list shows whether it is emptied first. Afterwards there are two
    // points, (1,2) and (3,4): the old entry is gone, [5] ended the reading and [7,8] was not
    // added.
    QVariantList     points{ QVariant(1) };
    QString          errorString;
    QVERIFY(!JsonHelper::coordinateArrayFromJson(value, false, points, errorString));
    QCOMPARE(errorString, QString("Coordinate array must contain 2 values"));
    QCOMPARE(points.count(), 2);
    QCOMPARE(points[1].value<QGeoCoordinate>(), QGeoCoordinate(3, 4));

    // A value that is no array is refused before the list is emptied, so the two points from the
    // previous call survive.
    QVERIFY(!JsonHelper::coordinateArrayFromJson(QJsonValue(5), false, points, errorString));
    QCOMPARE(errorString, QString("value for coordinate array is not array"));
    QCOMPARE(points.count(), 2);  // untouched

    // An empty array is a success and clears the list.
    QVERIFY(JsonHelper::coordinateArrayFromJson(QJsonArray(), false, points, errorString));
    QVERIFY(points.isEmpty());
}

// Unlike coordinateArrayFromJson(), this takes no altitude switch and expects three values per
// point. It also replaces the list as a whole: the good first entry [1,2,3] is not kept when the
// second one fails.
void TestJsonHelper::coordinateListNeedsAltitude()
{
    QList<QGeoCoordinate> points{ QGeoCoordinate(1, 1) };
    QString               errorString;
    QVERIFY(!JsonHelper::coordinateListFromJson(QJsonDocument::fromJson("[[1,2,3],[4,5]]").array(), points, errorString));
    QCOMPARE(errorString, QString("Coordinate array must contain 3 values"));
    QCOMPARE(points, QList<QGeoCoordinate>{ QGeoCoordinate(1, 1) });  // untouched on failure

    QVERIFY(JsonHelper::coordinateListFromJson(QJsonDocument::fromJson("[[1,2,3],[4,5,6]]").array(), points, errorString));
    QCOMPARE(points, (QList<QGeoCoordinate>{ QGeoCoordinate(1, 2, 3), QGeoCoordinate(4, 5, 6) }));
}

void TestJsonHelper::doubleOrNaN()
{
    QVERIFY(std::isnan(JsonHelper::doubleOrNaN(QJsonValue(QJsonValue::Null))));
    QCOMPARE(JsonHelper::doubleOrNaN(QJsonValue(2.5)), 2.5);
    // Only null is turned into NaN here; a string falls back to 0.0, so a wrong type is not
    // recognisable from the result.
    QCOMPARE(JsonHelper::doubleOrNaN(QJsonValue("x")), 0.0);
}

// Runs with a QCoreApplication and no display, which is enough for these tests and provides the
// application object that installTranslator() needs. The moc include below is required because the
// Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestJsonHelper)
#include "tst_JsonHelper.moc"
