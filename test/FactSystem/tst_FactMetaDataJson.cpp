/*
 * Checks how FactMetaData builds its objects from JSON, both from whole files and from single
 * entries. File tests write JSON into a temporary directory and load it back through
 * createMapFromJsonFile, while entry tests hand one object to createFromJsonObject through _entry
 * and read the result's getters. Rejected input is judged by two things together: the warning,
 * which must be announced with ignoreMessage before the call that logs it, and what is left in the
 * returned object or map. The tests share a directory, a file counter and a parent object, but
 * none needs another test to have run first.
 */
#include <QtTest>

#include "FactMetaData.h"

#include <QJsonDocument>
#include <QTemporaryDir>

#include <cmath>

// Qt Test calls the private slots one by one. A slot whose name ends in _data fills a table, and
// the slot of the same name without the suffix then runs once for each row. The helpers below stay
// outside the slots section so that they are not run as tests.
class TestFactMetaDataJson : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void loadsFileWithDefinesAndEnums();
    void fileLevelFailures_data();
    void fileLevelFailures();
    void typeNames_data();
    void typeNames();
    void entryKeyCheckFailureGivesBareUint32();
    void decimalPlacesAbsentIsZero();
    void enumStringsAndValues();
    void enumValueOutOfTypeRangeSkipped();
    void valuesArrayWithBadElementStoresNothing();
    void bitmask();
    void choiceListsOverTheCapRefused_data();
    void choiceListsOverTheCapRefused();
    void defaultHandling();
    void defaultOutsideMinMaxIsClampedWithWarning();
    void nullDefault();
    void flagsAndTexts();
    void unitsSelectTranslatorsUnlessEnumerated();
    void duplicateNameKeepsFirst();
    void nonObjectElementSkipped();

private:
    // Returns the full path of the written file, or an empty string if the file cannot be opened.
    // Writing the same name twice replaces the earlier contents.
    QString _writeFile(const QString& name, const QByteArray& contents);
    QString _writeFacts(const QJsonArray& facts, const QJsonObject& defines = QJsonObject());
    // The result belongs to _parent, so a test must not delete it and may drop the pointer.
    FactMetaData* _entry(const QJsonObject& entry);

    // Deletes the directory and the files in it when the test object is destroyed.
    QTemporaryDir _dir;
    // Shared by _writeFacts and fileLevelFailures, and raised before each use, so generated names
    // do not repeat within a run.
    int           _fileCount = 0;
    // Owner of what _entry creates. These objects pile up until the test object goes away, so a
    // count of children needs a local parent instead, as in duplicateNameKeepsFirst.
    QObject       _parent;
};

// Runs before the other slots. If the directory could not be created, the failure here makes Qt
// Test skip the remaining tests rather than let each fail on a missing file.
void TestFactMetaDataJson::initTestCase()
{
    QVERIFY(_dir.isValid());
}

QString TestFactMetaDataJson::_writeFile(const QString& name, const QByteArray& contents)
{
    const QString path = _dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return QString();
    }
    // There is no explicit close: the QFile destructor flushes and closes on return, so the
    // contents are on disk before the caller opens the path.
    file.write(contents);
    return path;
}

QString TestFactMetaDataJson::_writeFacts(const QJsonArray& facts, const QJsonObject& defines)
{
    QJsonObject root;
    root[QStringLiteral("fileType")] = QStringLiteral("FactMetaData");
    root[QStringLiteral("version")] = 1;
    // Without defines the key is left out altogether, so such files also show that the defines
    // section is optional.
    if (!defines.isEmpty()) {
        root[QStringLiteral("Vyr.MetaData.Defines")] = defines;
    }
    root[QStringLiteral("Vyr.MetaData.Facts")] = facts;
    return _writeFile(QStringLiteral("facts%1.FactMetaData.json").arg(++_fileCount), QJsonDocument(root).toJson());
}

FactMetaData* TestFactMetaDataJson::_entry(const QJsonObject& entry)
{
    // The define map is empty, so entries made here cannot refer to shared strings; only the file
    // tests cover that lookup.
    FactMetaData::DefineMap_t defines;
    return FactMetaData::createFromJsonObject(entry, defines, &_parent);
}

void TestFactMetaDataJson::loadsFileWithDefinesAndEnums()
{
    // One file mixes the cases that must load together: enum lists taken from the defines, a fully
    // described number, and a reference that matches no define. The numeric define NotAString must
    // not stop the others from being usable.
    const QByteArray json = R"({
        "fileType": "FactMetaData",
        "version": 1,
        "Vyr.MetaData.Defines": {
            "RateStrings": "Off,Slow,Fast",
            "RateValues": "0,1,2",
            "NotAString": 5
        },
        "Vyr.MetaData.Facts": [
            { "name": "rate", "type": "Uint8", "enumStrings": "Vyr.MetaData.Defines.RateStrings",
              "enumValues": "Vyr.MetaData.Defines.RateValues", "default": 1 },
            { "name": "altitude", "type": "Double", "shortDesc": "Altitude", "units": "rad",
              "decimalPlaces": 2, "min": -10, "max": 100, "increment": 0.5, "default": 3,
              "category": "Flight", "group": "Position", "rebootRequired": true },
            { "name": "literal", "type": "String", "enumStrings": "Vyr.MetaData.Defines.Missing", "enumValues": "x" }
        ]
    })";
    const QString path = _writeFile(QStringLiteral("whole.FactMetaData.json"), json);
    QObject parent;
    const QMap<QString, FactMetaData*> map = FactMetaData::createMapFromJsonFile(path, &parent);
    // QMap hands out its keys sorted, so the expected order is alphabetical and not the order in
    // the file, where rate comes first.
    QCOMPARE(map.keys(), QStringList({ QStringLiteral("altitude"), QStringLiteral("literal"), QStringLiteral("rate") }));

    FactMetaData* rate = map[QStringLiteral("rate")];
    QCOMPARE(rate->parent(), &parent);
    QCOMPARE(rate->type(), FactMetaData::valueTypeUint8);
    QCOMPARE(rate->enumStrings(), QStringList({ QStringLiteral("Off"), QStringLiteral("Slow"), QStringLiteral("Fast") }));
    QCOMPARE(rate->enumValues(), QVariantList({ 0u, 1u, 2u }));
    // QVariant equality converts between number types, so the comparison above would also accept
    // signed ints. This line pins the stored type: a Uint8 value is kept as an unsigned int.
    QCOMPARE(rate->enumValues()[1].userType(), int(QMetaType::UInt));
    QCOMPARE(rate->rawDefaultValue(), QVariant(1u));

    FactMetaData* altitude = map[QStringLiteral("altitude")];
    QCOMPARE(altitude->shortDescription(), QStringLiteral("Altitude"));
    QCOMPARE(altitude->rawUnits(), QStringLiteral("rad"));
    // Raw units stay as written in the JSON, while cooked units are the ones for display, here
    // degrees for radians.
    QCOMPARE(altitude->cookedUnits(), QStringLiteral("deg"));
    QCOMPARE(altitude->decimalPlaces(), 2);
    QCOMPARE(altitude->rawMin(), QVariant(-10.0));
    QCOMPARE(altitude->rawMax(), QVariant(100.0));
    // The flag tells a minimum given in the entry from the fallback to the type's own limit.
    QVERIFY(!altitude->minIsDefaultForType());
    QCOMPARE(altitude->rawIncrement(), 0.5);
    QCOMPARE(altitude->rawDefaultValue(), QVariant(3.0));
    QCOMPARE(altitude->category(), QStringLiteral("Flight"));
    QCOMPARE(altitude->group(), QStringLiteral("Position"));
    // The key rebootRequired sets only the vehicle flag; the other flag has its own key, tried in
    // flagsAndTexts.
    QVERIFY(altitude->vehicleRebootRequired());
    QVERIFY(!altitude->vyrRebootRequired());

    // A define the file does not hold is taken literally.
    FactMetaData* literal = map[QStringLiteral("literal")];
    QCOMPARE(literal->enumStrings(), QStringList({ QStringLiteral("Vyr.MetaData.Defines.Missing") }));
    QCOMPARE(literal->enumValues(), QVariantList({ QStringLiteral("x") }));
}

// The log column is used as a regular expression that may match anywhere in the warning, so a row
// needs only the telling part of the message.
void TestFactMetaDataJson::fileLevelFailures_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("log");
    // Apart from its type the file is valid and holds a usable fact, so an empty map shows that
    // the type check stopped the load.
    QTest::newRow("wrong file type") << QByteArray(R"({"fileType":"MavCmdInfo","version":1,"Vyr.MetaData.Facts":[{"name":"a","type":"Int8"}]})")
                                     << QStringLiteral("Incorrect file type key expected:FactMetaData actual:MavCmdInfo");
    QTest::newRow("version too new") << QByteArray(R"({"fileType":"FactMetaData","version":2,"Vyr.MetaData.Facts":[]})")
                                     << QStringLiteral("File version 2 is newer than current supported version 1");
    // A null version passes as a present key but reads as 0, so the row ends in the check for
    // versions that are too old and not in the one for missing keys.
    QTest::newRow("version null") << QByteArray(R"({"fileType":"FactMetaData","version":null,"Vyr.MetaData.Facts":[]})")
                                  << QStringLiteral("File version 0 is no longer supported");
    QTest::newRow("parse error") << QByteArray(R"({"fileType":)") << QStringLiteral("Unable to parse json file");
    QTest::newRow("root array") << QByteArray("[1,2]") << QStringLiteral("Root of json file is not object");
    QTest::newRow("facts missing") << QByteArray(R"({"fileType":"FactMetaData","version":1})")
                                   << QStringLiteral("Json document incorrect format:.*The following required keys are missing: Vyr.MetaData.Facts");
    // The message lists the key, the type found and the type expected, in that order.
    QTest::newRow("facts not array") << QByteArray(R"({"fileType":"FactMetaData","version":1,"Vyr.MetaData.Facts":{}})")
                                     << QStringLiteral("Incorrect value type - key:type:expected Vyr.MetaData.Facts:Object:Array");
}

void TestFactMetaDataJson::fileLevelFailures()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, log);
    const QString path = _writeFile(QStringLiteral("bad%1.json").arg(++_fileCount), contents);
    // ignoreMessage does more than silence the output: the test fails if the announced warning
    // never arrives. It has to stand before the call that logs it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(log));
    QObject parent;
    QVERIFY(FactMetaData::createMapFromJsonFile(path, &parent).isEmpty());
}

// Type names are matched without regard to case, so the rows spell them in lower, upper and mixed
// case.
void TestFactMetaDataJson::typeNames_data()
{
    QTest::addColumn<QString>("typeName");
    QTest::addColumn<int>("type");
    QTest::newRow("double lower case") << "double" << int(FactMetaData::valueTypeDouble);
    QTest::newRow("UINT8") << "UINT8" << int(FactMetaData::valueTypeUint8);
    QTest::newRow("ElapsedSeconds") << "elapsedseconds" << int(FactMetaData::valueTypeElapsedSeconds);
    QTest::newRow("Custom") << "Custom" << int(FactMetaData::valueTypeCustom);
}

void TestFactMetaDataJson::typeNames()
{
    QFETCH(QString, typeName);
    QFETCH(int, type);
    FactMetaData* metaData = _entry({ { "name", "x" }, { "type", typeName } });
    QCOMPARE(int(metaData->type()), type);
    QCOMPARE(metaData->name(), QStringLiteral("x"));

    // This part does not depend on the row and is repeated for each one. An unknown type still
    // gives an object, never null, but a bare Uint32 that has lost even the name the entry
    // supplied.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Unknown type .*Quaternion")));
    FactMetaData* unknown = _entry({ { "name", "x" }, { "type", "Quaternion" } });
    QCOMPARE(unknown->type(), FactMetaData::valueTypeUint32);
    QVERIFY(unknown->name().isEmpty());
}

void TestFactMetaDataJson::entryKeyCheckFailureGivesBareUint32()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("The following required keys are missing: type")));
    FactMetaData* missingType = _entry({ { "name", "x" } });
    QCOMPARE(missingType->type(), FactMetaData::valueTypeUint32);
    QVERIFY(missingType->name().isEmpty());
    // A rejected entry is still handed to the parent, so the caller has nothing to free.
    QCOMPARE(missingType->parent(), &_parent);

    // The name and type are valid here, yet one optional key of the wrong JSON type rejects the
    // whole entry. Compare a min of the right JSON type that does not fit the fact's type, which
    // costs only the min (see defaultHandling).
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Incorrect value type - key:type:expected min:String:Double")));
    FactMetaData* badMin = _entry({ { "name", "x" }, { "type", "Int32" }, { "min", "low" } });
    QVERIFY(badMin->name().isEmpty());
}

void TestFactMetaDataJson::decimalPlacesAbsentIsZero()
{
    QCOMPARE(_entry({ { "name", "x" }, { "type", "Double" } })->decimalPlaces(), 0);
    // A fraction is not cut down to 2; it counts as no usable value and gives 0, like an absent
    // key.
    QCOMPARE(_entry({ { "name", "x" }, { "type", "Double" }, { "decimalPlaces", 2.5 } })->decimalPlaces(), 0);
    QCOMPARE(_entry({ { "name", "x" }, { "type", "Double" }, { "decimalPlaces", 4 } })->decimalPlaces(), 4);
}

void TestFactMetaDataJson::enumStringsAndValues()
{
    // The empty piece between the two commas is dropped before counting. That leaves two strings
    // for two values; if it were kept, the counts would be 3 and 2 and the lists would be refused.
    FactMetaData* metaData = _entry({ { "name", "x" }, { "type", "Uint8" }, { "enumStrings", "Off,,On" }, { "enumValues", "0,1" } });
    QCOMPARE(metaData->enumStrings(), QStringList({ QStringLiteral("Off"), QStringLiteral("On") }));
    QCOMPARE(metaData->enumValues(), QVariantList({ 0u, 1u }));

    // When the counts differ, no pairing can be relied on, so both lists are left empty instead of
    // being cut to the shorter one.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
        "_parseEnum for x failed. Enum strings/values count mismatch - strings:values 2:3")));
    FactMetaData* mismatch = _entry({ { "name", "x" }, { "type", "Uint8" }, { "enumStrings", "Off,On" }, { "enumValues", "0,1,2" } });
    QVERIFY(mismatch->enumStrings().isEmpty());
    QVERIFY(mismatch->enumValues().isEmpty());
}

void TestFactMetaDataJson::enumValueOutOfTypeRangeSkipped()
{
    // 300 is above the Uint8 limit of 255, so that value is skipped together with its string High.
    // Dropping both keeps strings and values matched by index.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
        "convertAndValidateRaw on enum value for x failed.*300.*Value must be within 0 and 255")));
    FactMetaData* metaData = _entry({ { "name", "x" }, { "type", "Uint8" }, { "enumStrings", "Low,High" }, { "enumValues", "0,300" } });
    QCOMPARE(metaData->enumStrings(), QStringList({ QStringLiteral("Low") }));
    QCOMPARE(metaData->enumValues(), QVariantList({ 0u }));

    // The values array is the other way to give choices, with text and number side by side. The
    // value -1 fits an Int8 and keeps its sign.
    FactMetaData* fromValues = _entry({ { "name", "y" }, { "type", "Int8" },
        { "values", QJsonArray({ QJsonObject({ { "description", "Back" }, { "value", -1 } }),
                                 QJsonObject({ { "description", "Fwd" }, { "value", 1 } }) }) } });
    QCOMPARE(fromValues->enumValues(), QVariantList({ -1, 1 }));
}

void TestFactMetaDataJson::valuesArrayWithBadElementStoresNothing()
{
    // The element at index 0 is good, but the fault at index 1 discards the whole list. This is
    // stricter than the out-of-range case, which loses only the one pair.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
        "_parseValueDescriptionArray for x failed. Object at index 1 in \"values\" array failed validation "
        "'The following required keys are missing: value'")));
    FactMetaData* metaData = _entry({ { "name", "x" }, { "type", "Int32" },
        { "values", QJsonArray({ QJsonObject({ { "description", "A" }, { "value", 1 } }),
                                 QJsonObject({ { "description", "B" } }) }) } });
    QVERIFY(metaData->enumStrings().isEmpty());
    QVERIFY(metaData->bitmaskStrings().isEmpty());

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Value at index 0 in \"values\" array is not an object.")));
    // The result is not needed: the missing warning alone would fail the test.
    _entry({ { "name", "x" }, { "type", "Int32" }, { "values", QJsonArray({ 3 }) } });
}

void TestFactMetaDataJson::bitmask()
{
    FactMetaData* metaData = _entry({ { "name", "x" }, { "type", "Uint32" }, { "units", "m" },
        { "bitmask", QJsonArray({ QJsonObject({ { "description", "GPS" }, { "index", 0 } }),
                                  QJsonObject({ { "description", "Baro" }, { "index", 3 } }),
                                  QJsonObject({ { "description", "Top" }, { "index", 31 } }) }) } });
    QCOMPARE(metaData->bitmaskStrings(), QStringList({ QStringLiteral("GPS"), QStringLiteral("Baro"), QStringLiteral("Top") }));
    // Each index becomes a value with that single bit set: 0 gives 1, 3 gives 8, and 31 gives
    // 0x80000000, which read as a signed int is INT_MIN.
    QCOMPARE(metaData->bitmaskValues(), QVariantList({ 1, 8, INT_MIN }));
    QVERIFY(metaData->enumStrings().isEmpty());
    QCOMPARE(metaData->cookedUnits(), QStringLiteral("m"));

    // Index 40 has no bit in a 32-bit value, so that entry alone is skipped and index 1 remains as
    // 2.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Bitmask index out of range")));
    FactMetaData* outOfRange = _entry({ { "name", "y" }, { "type", "Uint32" },
        { "bitmask", QJsonArray({ QJsonObject({ { "description", "A" }, { "index", 1 } }),
                                  QJsonObject({ { "description", "B" }, { "index", 40 } }) }) } });
    QCOMPARE(outOfRange->bitmaskValues(), QVariantList({ 2 }));
}

void TestFactMetaDataJson::choiceListsOverTheCapRefused_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("warning");      // empty: the list is taken

    // Taken from the class so that the boundary rows follow a change of the limit. A list of
    // exactly this many entries is accepted and one more is refused.
    const int cap = FactMetaData::kMaxChoices;
    QTest::newRow("values at the cap") << "values" << cap << QString();
    QTest::newRow("values over the cap") << "values" << cap + 1
        << QStringLiteral("_parseValueDescriptionArray for x failed. \"values\" array has %1 entries, more than %2.").arg(cap + 1).arg(cap);
    // The fixed count must stay above the cap, or this row would expect a warning that does not
    // come.
    QTest::newRow("a choice-list bomb") << "values" << 200000
        << QStringLiteral("_parseValueDescriptionArray for x failed. \"values\" array has 200000 entries, more than %1.").arg(cap);
    QTest::newRow("enumStrings at the cap") << "enumStrings" << cap << QString();
    QTest::newRow("enumStrings over the cap") << "enumStrings" << cap + 1
        << QStringLiteral("_parseEnum for x failed. Enum strings has %1 items, more than %2.").arg(cap + 1).arg(cap);
    QTest::newRow("bitmask over the cap") << "bitmask" << cap + 1
        << QStringLiteral("_parseBitmaskArray for x failed. \"bitmask\" array has %1 entries, more than %2.").arg(cap + 1).arg(cap);
}

void TestFactMetaDataJson::choiceListsOverTheCapRefused()
{
    QFETCH(QString, form);
    QFETCH(int, count);
    QFETCH(QString, warning);

    // The description and limits are there to show that refusing a list does not disturb the other
    // keys.
    QJsonObject entry{ { "name", "x" }, { "type", "Int32" }, { "shortDesc", "kept" }, { "min", -5 }, { "max", 1000000 } };
    if (form == QLatin1String("enumStrings")) {
        QStringList strings;
        QStringList values;
        for (int i = 0; i < count; i++) {
            strings.append(QStringLiteral("C%1").arg(i));
            values.append(QString::number(i));
        }
        entry.insert("enumStrings", strings.join(QLatin1Char(',')));
        entry.insert("enumValues", values.join(QLatin1Char(',')));
    } else {
        QJsonArray list;
        const QString key = form == QLatin1String("values") ? QStringLiteral("value") : QStringLiteral("index");
        for (int i = 0; i < count; i++) {
            // The remainder keeps a bitmask index within 0 to 31. For the values form it means
            // that numbers repeat, for example entry 33 gets 1 again, and the full count expected
            // below shows that duplicates are not merged.
            list.append(QJsonObject{ { "description", QStringLiteral("C%1").arg(i) }, { key, i % 32 } });
        }
        entry.insert(form, list);
    }
    if (!warning.isEmpty()) {
        // Passed as plain text and not as a regular expression, so the whole message must match
        // exactly, prefix included, and its dots and quotes need no escaping.
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("FactMetaData::createFromJsonObject ") + warning));
    }
    FactMetaData* metaData = _entry(entry);
    // A list refused leaves no choices and no bits, and the rest of the entry as it was.
    QCOMPARE(metaData->enumStrings().count(), warning.isEmpty() ? count : 0);
    QCOMPARE(metaData->enumValues().count(), warning.isEmpty() ? count : 0);
    // Holds in all rows: the enum forms do not fill the bit lists, and the one bitmask row is over
    // the cap.
    QVERIFY(metaData->bitmaskStrings().isEmpty());
    QCOMPARE(metaData->shortDescription(), QStringLiteral("kept"));
    QCOMPARE(metaData->rawMin(), QVariant(-5));
    QCOMPARE(metaData->rawMax(), QVariant(1000000));
}

void TestFactMetaDataJson::defaultHandling()
{
    // The default is checked against the type's limits: 300 does not fit a Uint8.
    QTest::ignoreMessage(QtWarningMsg, "Attempt to set default value which is outside min/max range");
    FactMetaData* tooBig = _entry({ { "name", "x" }, { "type", "Uint8" }, { "default", 300 } });
    QVERIFY(!tooBig->defaultValueAvailable());

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Invalid default value, name: \"x\".*error: \"Invalid number\"")));
    FactMetaData* text = _entry({ { "name", "x" }, { "type", "Int32" }, { "default", "abc" } });
    QVERIFY(!text->defaultValueAvailable());

    FactMetaData* stringDefault = _entry({ { "name", "x" }, { "type", "String" }, { "default", "hello" } });
    QCOMPARE(stringDefault->rawDefaultValue(), QVariant(QStringLiteral("hello")));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Invalid increment value, name:")));
    FactMetaData* badIncrement = _entry({ { "name", "x" }, { "type", "Int32" }, { "increment", QJsonValue() } });
    // NaN stands for no increment, so callers must test with isnan; comparing with NaN is never
    // true.
    QVERIFY(std::isnan(badIncrement->rawIncrement()));

    // A Uint8 cannot hold -3, so the min is refused with a warning and the type's own minimum
    // stays in force.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Invalid min value, name:")));
    FactMetaData* badMin = _entry({ { "name", "x" }, { "type", "Uint8" }, { "min", -3 } });
    QVERIFY(badMin->minIsDefaultForType());
}

// A default that fits the type but not the entry's own min or max is moved to the nearer limit.
// One that does not fit the type at all, such as 300 for a Uint8, is dropped instead (see
// defaultHandling).
void TestFactMetaDataJson::defaultOutsideMinMaxIsClampedWithWarning()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Default value outside min/max range, clamped, name: \"x\"")));
    // 150 fits a Uint8 but exceeds the max of 100, so the default becomes 100 and remains
    // available.
    FactMetaData* above = _entry({ { "name", "x" }, { "type", "Uint8" }, { "default", 150 }, { "max", 100 } });
    QCOMPARE(above->rawMax(), QVariant(100u));
    QVERIFY(above->defaultValueAvailable());
    QCOMPARE(above->rawDefaultValue(), QVariant(100u));
    // The clamped value keeps the unsigned storage type of the fact.
    QCOMPARE(above->rawDefaultValue().userType(), int(QMetaType::UInt));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Default value outside min/max range, clamped, name: \"y\"")));
    FactMetaData* below = _entry({ { "name", "y" }, { "type", "Double" }, { "default", -5 }, { "min", 0.5 }, { "max", 2 } });
    QCOMPARE(below->rawDefaultValue(), QVariant(0.5));

    // Within range: no warning, unchanged (a failed ignoreMessage would fail the test)
    FactMetaData* inside = _entry({ { "name", "z" }, { "type", "Int16" }, { "default", 5 }, { "min", 0 }, { "max", 10 } });
    QCOMPARE(inside->rawDefaultValue(), QVariant(5));
}

// JSON has no NaN, so null plays that part for floating-point facts. An integer has no such value,
// so there null is an invalid default and none is set.
void TestFactMetaDataJson::nullDefault()
{
    FactMetaData* doubleEntry = _entry({ { "name", "x" }, { "type", "Double" }, { "default", QJsonValue() } });
    QVERIFY(doubleEntry->defaultValueAvailable());
    QVERIFY(std::isnan(doubleEntry->rawDefaultValue().toDouble()));
    FactMetaData* floatEntry = _entry({ { "name", "x" }, { "type", "Float" }, { "default", QJsonValue() } });
    QVERIFY(std::isnan(floatEntry->rawDefaultValue().toFloat()));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Invalid default value, name:")));
    FactMetaData* intEntry = _entry({ { "name", "x" }, { "type", "Int32" }, { "default", QJsonValue() } });
    QVERIFY(!intEntry->defaultValueAvailable());
}

void TestFactMetaDataJson::flagsAndTexts()
{
    FactMetaData* metaData = _entry({ { "name", "x" }, { "type", "Int32" }, { "volatile", true }, { "control", false },
                                      { "vyrRebootRequired", true }, { "longDesc", "Long text" } });
    QVERIFY(metaData->volatileValue());
    // The entry has no key for this: being volatile is what makes the fact read-only.
    QVERIFY(metaData->readOnly());
    QVERIFY(!metaData->hasControl());
    QVERIFY(metaData->vyrRebootRequired());
    QCOMPARE(metaData->longDescription(), QStringLiteral("Long text"));
    // The fallback when the entry names no category.
    QCOMPARE(metaData->category(), QStringLiteral("Other"));

    FactMetaData* plain = _entry({ { "name", "x" }, { "type", "Int32" } });
    QVERIFY(plain->hasControl());
    QVERIFY(!plain->readOnly());
    QVERIFY(!plain->vehicleRebootRequired());
}

void TestFactMetaDataJson::unitsSelectTranslatorsUnlessEnumerated()
{
    FactMetaData* norm = _entry({ { "name", "x" }, { "type", "Float" }, { "units", "norm" } });
    QCOMPARE(norm->cookedUnits(), QStringLiteral("%"));
    // The raw translator turns a stored value into the shown one: 0.5 as a fraction is 50 percent.
    QCOMPARE(norm->rawTranslator()(0.5).toDouble(), 50.0);

    FactMetaData* enumerated = _entry({ { "name", "x" }, { "type", "Float" }, { "units", "rad" },
                                        { "enumStrings", "A,B" }, { "enumValues", "0,1" } });
    QCOMPARE(enumerated->cookedUnits(), QStringLiteral("rad"));
    // With enum choices the translator passes the number through. Converted to degrees, 1.0 would
    // become about 57.3 and no longer match a choice.
    QCOMPARE(enumerated->rawTranslator()(1.0).toDouble(), 1.0);
}

void TestFactMetaDataJson::duplicateNameKeepsFirst()
{
    QJsonArray facts;
    facts.append(QJsonObject({ { "name", "dup" }, { "type", "Int8" } }));
    facts.append(QJsonObject({ { "name", "dup" }, { "type", "Double" } }));
    const QString path = _writeFacts(facts);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Duplicate fact name: \"dup\"")));
    QObject parent;
    const auto map = FactMetaData::createMapFromJsonFile(path, &parent);
    QCOMPARE(map.count(), 1);
    QCOMPARE(map[QStringLiteral("dup")]->type(), FactMetaData::valueTypeInt8);
    // The map alone would not reveal a leftover object, so the children are counted too: the
    // dropped duplicate must not stay behind under the parent.
    QCOMPARE(parent.findChildren<FactMetaData*>().count(), 1);
}

void TestFactMetaDataJson::nonObjectElementSkipped()
{
    QJsonArray facts;
    facts.append(7);
    facts.append(QJsonObject({ { "name", "ok" }, { "type", "Int8" } }));
    FactMetaData::DefineMap_t defines;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("JsonValue at index 0 not an object")));
    QObject parent;
    QCOMPARE(FactMetaData::createMapFromJsonArray(facts, defines, &parent).keys(), QStringList({ QStringLiteral("ok") }));

    // Read from a file, the localisation pass has already turned the element into an empty
    // object: it becomes a rejected entry without a name.
    const QString path = _writeFacts(facts);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("The following required keys are missing: name, type")));
    // The empty name sorts before ok, so the rejected entry comes first in the key list.
    QCOMPARE(FactMetaData::createMapFromJsonFile(path, &parent).keys(), QStringList({ QString(), QStringLiteral("ok") }));
}

// Runs with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestFactMetaDataJson)
#include "tst_FactMetaDataJson.moc"
