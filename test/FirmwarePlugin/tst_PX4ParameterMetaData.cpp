// The PX4 parameter XML reader on real files in a temporary folder.

#include "FactMetaData.h"
#include "PX4ParameterMetaData.h"
#include "QmlWarningCapture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// A version 3 file shared by richFile(), enumsAndBits() and the "both" row of versionInfo(). It
// mixes good entries with four that do not convert or fit: the code "x", the bit index "seven",
// the decimal count "two" and bit 31. Loading it logs warnings for the last two, so a test that
// loads it has to announce both. The line break inside the long description of BAT_CAPACITY is
// also input: enumsAndBits() expects it to come back as a single space.
const char* const kRichFile = R"(<?xml version="1.0" encoding="UTF-8"?>
<parameters>
  <version>3</version>
  <parameter_version_major>1</parameter_version_major>
  <parameter_version_minor>15</parameter_version_minor>
  <group name="Battery Calibration">
    <parameter name="BAT_CAPACITY" type="FLOAT" default="-1.0">
      <short_desc>Battery capacity</short_desc>
      <long_desc>Defines the capacity
of the attached battery.</long_desc>
      <min>-1.0</min>
      <max>100000</max>
      <unit>mAh</unit>
      <decimal>0</decimal>
      <increment>50</increment>
      <reboot_required>TRUE</reboot_required>
    </parameter>
    <parameter name="BAT_SOURCE" type="INT32" default="0" category="Developer">
      <short_desc>Battery monitoring source</short_desc>
      <values>
        <value code="1">External</value>
        <value code="0">Power Module</value>
        <value code="x">Broken</value>
      </values>
    </parameter>
  </group>
  <group name="Commander">
    <parameter name="COM_ARM_SWISBTN" type="INT32" default="0" volatile="True" readonly="true">
      <short_desc>Arm switch is momentary</short_desc>
      <boolean />
    </parameter>
    <parameter name="COM_FLAGS" type="INT32" default="0" volatile="true">
      <bitmask>
        <bit index="0">First</bit>
        <bit index="3">Fourth</bit>
        <bit index="seven">Not a number</bit>
      </bitmask>
      <decimal>two</decimal>
    </parameter>
    <parameter name="COM_WIDE" type="INT32" default="0">
      <bitmask>
        <bit index="31">Too high</bit>
      </bitmask>
    </parameter>
  </group>
</parameters>
)";

} // namespace

// Qt Test runs the private slots as tests, in the order they are declared. A slot ending in _data
// is not a test itself: it fills the table for the slot of the same name, which then runs once per
// row. init() is a reserved name and runs before each test function and each row. writeFile() is
// kept out of the slots so that it is not taken for a test.
class TestPX4ParameterMetaData : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void richFile_data();
    void richFile();
    void enumsAndBits();
    void structuralErrors_data();
    void structuralErrors();
    void duplicateKeepsFirst();
    void defaultOutsideRange();
    void secondLoadRefused();
    void unknownNameGetsGenericMetaData();
    void versionInfo_data();
    void versionInfo();
    void builtInFile();
    void builtInFileCoversThePages_data();
    void builtInFileCoversThePages();
    void builtInFileChoices_data();
    void builtInFileChoices();
    void builtInFileLimits_data();
    void builtInFileLimits();

private:
    QString writeFile(const QByteArray& contents);

    // Replaced by init() before every row, so files written for one row are gone in the next. A
    // path from writeFile() is good only within the row that asked for it.
    std::unique_ptr<QTemporaryDir>  _dir;
    // Not reset by init(), so file names keep counting up over the whole run.
    int                             _fileCount = 0;
};

// The new folder is created before reset() deletes the old one together with its files. If the
// check fails here, Qt Test does not run the test function that follows.
void TestPX4ParameterMetaData::init()
{
    _dir.reset(new QTemporaryDir);
    QVERIFY(_dir->isValid());
}

QString TestPX4ParameterMetaData::writeFile(const QByteArray& contents)
{
    // The counter goes up before it is used, so the first file is params1.xml. A number per call
    // lets one test hold several files side by side, as secondLoadRefused() does.
    const QString path = _dir->filePath(QStringLiteral("params%1.xml").arg(++_fileCount));
    // The file is closed when this object goes out of scope on return. The contents are therefore
    // flushed to disk before the caller hands the path to the reader.
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(contents);
    }
    return path;
}

void TestPX4ParameterMetaData::richFile_data()
{
    QTest::addColumn<QString>("name");
    // The value type travels as an int, which a test column can store and print without
    // registering the enum. The comparison casts the other side in the same way.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("shortDescription");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("group");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("volatileValue");
    QTest::addColumn<bool>("rebootRequired");

    // There is no category attribute, so "Standard" is expected. The reboot flag is written as
    // TRUE in capitals and still counts, unlike the volatile attribute, where only the lower-case
    // spelling does.
    QTest::newRow("first parameter") << "BAT_CAPACITY" << int(FactMetaData::valueTypeFloat) << "Battery capacity"
                                     << "Standard" << "Battery Calibration" << false << false << true;
    QTest::newRow("category")        << "BAT_SOURCE" << int(FactMetaData::valueTypeInt32) << "Battery monitoring source"
                                     << "Developer" << "Battery Calibration" << false << false << false;
    // "True" is not "true": neither volatile, but read-only from its own attribute.
    QTest::newRow("capital volatile") << "COM_ARM_SWISBTN" << int(FactMetaData::valueTypeInt32) << "Arm switch is momentary"
                                      << "Standard" << "Commander" << true << false << false;
    // COM_FLAGS has volatile="true" and no readonly attribute, yet read-only is expected: being
    // volatile is enough to imply it. It has no short description either, which must come back as
    // an empty string.
    QTest::newRow("volatile is read-only") << "COM_FLAGS" << int(FactMetaData::valueTypeInt32) << QString()
                                           << "Standard" << "Commander" << true << true << false;
}

void TestPX4ParameterMetaData::richFile()
{
    QFETCH(QString, name);
    QFETCH(int, type);
    QFETCH(QString, shortDescription);
    QFETCH(QString, category);
    QFETCH(QString, group);
    QFETCH(bool, readOnly);
    QFETCH(bool, volatileValue);
    QFETCH(bool, rebootRequired);

    PX4ParameterMetaData metaDataHolder;
    // Expected messages must be announced before the load that logs them, and Qt Test fails the
    // test if one never arrives. Every row loads the whole file, so both are needed even when the
    // row looks at another parameter.
    QTest::ignoreMessage(QtWarningMsg, "Invalid value for bitmask, bit: 31");
    // A plain string must equal the whole message, so a pattern is used here to skip over the text
    // between the name and the decimals.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Invalid decimals value, name: \"COM_FLAGS\".*decimals: \"two\""));
    metaDataHolder.loadParameterFactMetaDataFile(writeFile(kRichFile));

    // The type asked for is Double, which no row expects. A matching type below therefore proves
    // that it was read from the file and not copied from the request.
    FactMetaData* metaData = metaDataHolder.getMetaDataForFact(name, MAV_TYPE_QUADROTOR, FactMetaData::valueTypeDouble);
    QCOMPARE(metaData->name(), name);
    QCOMPARE(int(metaData->type()), type);
    QCOMPARE(metaData->shortDescription(), shortDescription);
    QCOMPARE(metaData->category(), category);
    QCOMPARE(metaData->group(), group);
    QCOMPARE(metaData->readOnly(), readOnly);
    QCOMPARE(metaData->volatileValue(), volatileValue);
    QCOMPARE(metaData->vehicleRebootRequired(), rebootRequired);
    // The holder is the QObject parent and deletes its metadata along with itself, so the pointer
    // must not be used after the holder is gone.
    QCOMPARE(metaData->parent(), &metaDataHolder);
}

void TestPX4ParameterMetaData::enumsAndBits()
{
    PX4ParameterMetaData metaDataHolder;
    QTest::ignoreMessage(QtWarningMsg, "Invalid value for bitmask, bit: 31");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Invalid decimals value"));
    metaDataHolder.loadParameterFactMetaDataFile(writeFile(kRichFile));

    FactMetaData* capacity = metaDataHolder.getMetaDataForFact(QStringLiteral("BAT_CAPACITY"), MAV_TYPE_QUADROTOR, FactMetaData::valueTypeFloat);
    // The source text breaks the line after "capacity". The reader has to join the two lines with
    // one space, neither dropping the break nor keeping it.
    QCOMPARE(capacity->longDescription(), QStringLiteral("Defines the capacity of the attached battery."));
    QCOMPARE(capacity->rawMin().toFloat(), -1.0f);
    QCOMPARE(capacity->rawMax().toFloat(), 100000.0f);
    QCOMPARE(capacity->rawUnits(), QStringLiteral("mAh"));
    QCOMPARE(capacity->cookedUnits(), QStringLiteral("mAh"));
    // Zero is an explicit setting in the file. It has to survive as 0 and not be mistaken for a
    // missing decimal count.
    QCOMPARE(capacity->decimalPlaces(), 0);
    QCOMPARE(capacity->rawIncrement(), 50.0);
    QVERIFY(capacity->defaultValueAvailable());
    QCOMPARE(capacity->rawDefaultValue().toFloat(), -1.0f);

    // The file's order is kept; a code that does not convert is left out.
    FactMetaData* source = metaDataHolder.getMetaDataForFact(QStringLiteral("BAT_SOURCE"), MAV_TYPE_QUADROTOR, FactMetaData::valueTypeInt32);
    // The extra parentheses around the braced list are needed because QCOMPARE is a macro: without
    // them, the comma between the two strings would be read as separating macro arguments.
    QCOMPARE(source->enumStrings(), (QStringList{QStringLiteral("External"), QStringLiteral("Power Module")}));
    // Strings and values are parallel lists, where entry i of one belongs to entry i of the other.
    // The entry with code "x" has to be missing from both, or "External" and 1 would no longer
    // share index 0.
    QCOMPARE(source->enumValues(), (QVariantList{1, 0}));

    FactMetaData* boolean = metaDataHolder.getMetaDataForFact(QStringLiteral("COM_ARM_SWISBTN"), MAV_TYPE_QUADROTOR, FactMetaData::valueTypeInt32);
    // An empty boolean tag expands to two ready-made choices, with Enabled (1) listed before
    // Disabled (0). Code that picks a choice by index has to expect that order, since index 0 is
    // the value 1.
    QCOMPARE(boolean->enumStrings(), (QStringList{QStringLiteral("Enabled"), QStringLiteral("Disabled")}));
    QCOMPARE(boolean->enumValues(), (QVariantList{1, 0}));

    // Bit 3 is 8; an index that is not a number is ignored; 31 and above warn.
    FactMetaData* flags = metaDataHolder.getMetaDataForFact(QStringLiteral("COM_FLAGS"), MAV_TYPE_QUADROTOR, FactMetaData::valueTypeInt32);
    QCOMPARE(flags->bitmaskStrings(), (QStringList{QStringLiteral("First"), QStringLiteral("Fourth")}));
    QCOMPARE(flags->bitmaskValues(), (QVariantList{1, 8}));
    FactMetaData* wide = metaDataHolder.getMetaDataForFact(QStringLiteral("COM_WIDE"), MAV_TYPE_QUADROTOR, FactMetaData::valueTypeInt32);
    // Bit 31 is the only bit COM_WIDE declares, and it is the sign bit of a signed 32-bit integer.
    // Refusing it leaves the list empty, while the parameter itself is still loaded. This is also
    // where the announced bitmask warning comes from.
    QVERIFY(wide->bitmaskValues().isEmpty());
}

// Each row breaks the structure in one place. The third column lists the names that must still be
// described after the load stops, and an empty list means that nothing was taken from the file.
void TestPX4ParameterMetaData::structuralErrors_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("warning");     // empty: only debug lines
    QTest::addColumn<QStringList>("loaded");

    // A group that is valid in itself, reused by the version rows. When A_ONE is not loaded there,
    // the version element or its position is the cause and not the group.
    const QByteArray group = "<group name=\"G\"><parameter name=\"A_ONE\" type=\"INT32\"><short_desc>One</short_desc></parameter></group>";
    // The stamp is 2 where the files that load carry 3. The group after it must be left unread,
    // and no warning is expected.
    QTest::newRow("old version stamp") << QByteArray("<parameters><version>2</version>" + group + "</parameters>")
                                       << QString() << QStringList();
    // The same group and a good version, but in the wrong order. The version has to be known
    // before the first group, so nothing is loaded even though version 3 follows.
    QTest::newRow("group before version") << QByteArray("<parameters>" + group + "<version>3</version></parameters>")
                                          << QString() << QStringList();
    // The text "three" does not convert to a number. Unlike a stamp that is merely too old, this
    // is reported as badly formed.
    QTest::newRow("version not a number") << QByteArray("<parameters><version>three</version>" + group + "</parameters>")
                                          << "Badly formed XML" << QStringList();
    // A_ONE is complete when the unknown type COMPLEX ends the read at A_TWO, so it stays. A_THREE
    // is valid but comes after the stop and is never reached. An error thus leaves a partly filled
    // holder and does not roll back what was read.
    QTest::newRow("bad type stops, keeps earlier") << QByteArray("<parameters><version>3</version><group name=\"G\">"
                                                                 "<parameter name=\"A_ONE\" type=\"INT32\"/>"
                                                                 "<parameter name=\"A_TWO\" type=\"COMPLEX\"/>"
                                                                 "<parameter name=\"A_THREE\" type=\"INT32\"/></group></parameters>")
                                                   << "Parameter meta data with bad type: \"COMPLEX\"  name: \"A_TWO\""
                                                   << QStringList{QStringLiteral("A_ONE")};
    QTest::newRow("parameter without type") << QByteArray("<parameters><version>3</version><group name=\"G\">"
                                                          "<parameter name=\"A_ONE\"/></group></parameters>")
                                            << "Badly formed XML" << QStringList();
    // The parameter inside is complete. The missing name on the group alone is enough to stop the
    // read before A_ONE is taken.
    QTest::newRow("group without name") << QByteArray("<parameters><version>3</version><group>"
                                                      "<parameter name=\"A_ONE\" type=\"INT32\"/></group></parameters>")
                                        << "Badly formed XML" << QStringList();
    // A limit needs an open parameter to belong to. Placed directly in the group it has none, and
    // the read ends there.
    QTest::newRow("field outside parameter") << QByteArray("<parameters><version>3</version><group name=\"G\"><min>1</min></group></parameters>")
                                             << "Badly formed XML" << QStringList();
}

void TestPX4ParameterMetaData::structuralErrors()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, warning);
    QFETCH(QStringList, loaded);

    PX4ParameterMetaData metaDataHolder;
    // Rows without a warning announce nothing, since an empty expected message would never arrive
    // and would fail the test. For those rows the list of loaded names decides.
    if (!warning.isEmpty()) {
        QTest::ignoreMessage(QtWarningMsg, warning.toUtf8().constData());
    }
    metaDataHolder.loadParameterFactMetaDataFile(writeFile(contents));

    for (const QString& name : { QStringLiteral("A_ONE"), QStringLiteral("A_TWO"), QStringLiteral("A_THREE") }) {
        // What the file did not describe comes back as generic metadata without a name.
        FactMetaData* metaData = metaDataHolder.getMetaDataForFact(name, MAV_TYPE_QUADROTOR, FactMetaData::valueTypeInt32);
        // Compares two booleans, so it checks both directions: a listed name must be described,
        // and an unlisted one must not be. In the bad type row this gives true for A_ONE and false
        // for the other two.
        QCOMPARE(metaData->name() == name, loaded.contains(name));
    }
}

void TestPX4ParameterMetaData::duplicateKeepsFirst()
{
    // The two declarations of DUP_P differ in type, description, limit and group, so anything
    // leaking from the second into the first shows up. AFTER_P follows in the same group to show
    // that reading goes on after the duplicate.
    const QByteArray contents = "<parameters><version>3</version>"
                                "<group name=\"First\"><parameter name=\"DUP_P\" type=\"FLOAT\" default=\"2\">"
                                "<short_desc>First declaration</short_desc><min>0</min><max>10</max></parameter></group>"
                                "<group name=\"Second\"><parameter name=\"DUP_P\" type=\"INT32\">"
                                "<short_desc>Second declaration</short_desc><max>1</max></parameter>"
                                "<parameter name=\"AFTER_P\" type=\"INT32\"><short_desc>After</short_desc></parameter></group>"
                                "</parameters>";
    PX4ParameterMetaData metaDataHolder;
    QTest::ignoreMessage(QtWarningMsg, "Duplicate parameter found: \"DUP_P\"");
    metaDataHolder.loadParameterFactMetaDataFile(writeFile(contents));

    FactMetaData* duplicate = metaDataHolder.getMetaDataForFact(QStringLiteral("DUP_P"), MAV_TYPE_QUADROTOR, FactMetaData::valueTypeFloat);
    QCOMPARE(duplicate->name(), QStringLiteral("DUP_P"));
    QCOMPARE(int(duplicate->type()), int(FactMetaData::valueTypeFloat));
    QCOMPARE(duplicate->shortDescription(), QStringLiteral("First declaration"));
    QCOMPARE(duplicate->group(), QStringLiteral("First"));
    // The second declaration says 1. Its child elements have to be skipped along with its
    // attributes, or its limit would overwrite the 10 of the first.
    QCOMPARE(duplicate->rawMax().toFloat(), 10.0f);
    QCOMPARE(duplicate->rawDefaultValue().toFloat(), 2.0f);

    FactMetaData* after = metaDataHolder.getMetaDataForFact(QStringLiteral("AFTER_P"), MAV_TYPE_QUADROTOR, FactMetaData::valueTypeInt32);
    // Skipping must end exactly at the closing tag of the duplicate. If it ended early, the rest
    // of the duplicate would be read as fields outside a parameter; if late, AFTER_P would be
    // lost.
    QCOMPARE(after->shortDescription(), QStringLiteral("After"));
    QCOMPARE(after->group(), QStringLiteral("Second"));
}

void TestPX4ParameterMetaData::defaultOutsideRange()
{
    // The default comes before the limits: it is taken, and found wrong at the end of the parameter.
    const QByteArray contents = "<parameters><version>3</version><group name=\"G\">"
                                "<parameter name=\"LIM_P\" type=\"INT32\" default=\"5\"><max>3</max></parameter>"
                                "<parameter name=\"BAD_DEF\" type=\"INT32\" default=\"five\"/></group></parameters>";
    PX4ParameterMetaData metaDataHolder;
    // This failure happens while the attribute is converted, so the message quotes the type and
    // the default as they stand in the file. The order in which the two messages are announced
    // does not matter, as each logged message is looked up among all that are still expected.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Invalid default value, name: \"BAD_DEF\"  type: \"INT32\"  default: \"five\""));
    // This one comes from the later range check, when the default is already converted. The
    // message therefore shows a number for the type and a QVariant for the value.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Invalid default value, name: \"LIM_P\"  type: 5  default: QVariant\\(int, 5\\)"));
    metaDataHolder.loadParameterFactMetaDataFile(writeFile(contents));

    FactMetaData* limited = metaDataHolder.getMetaDataForFact(QStringLiteral("LIM_P"), MAV_TYPE_QUADROTOR, FactMetaData::valueTypeInt32);
    // The default 5 lies above the maximum 3 and is still kept. The range check only warns, so a
    // caller cannot assume that a default lies within the limits.
    QCOMPARE(limited->rawDefaultValue().toInt(), 5);
    QCOMPARE(limited->rawMax().toInt(), 3);
    // "five" never became a value, so there is no default at all. Callers have to ask
    // defaultValueAvailable() before they use one.
    QVERIFY(!metaDataHolder.getMetaDataForFact(QStringLiteral("BAD_DEF"), MAV_TYPE_QUADROTOR, FactMetaData::valueTypeInt32)->defaultValueAvailable());
}

void TestPX4ParameterMetaData::secondLoadRefused()
{
    // Both files are valid and differ only in the parameter name, so a refusal of the second can
    // only come from the load that went before.
    const QString first  = writeFile("<parameters><version>3</version><group name=\"G\"><parameter name=\"ONE\" type=\"INT32\"/></group></parameters>");
    const QString second = writeFile("<parameters><version>3</version><group name=\"G\"><parameter name=\"TWO\" type=\"INT32\"/></group></parameters>");
    PX4ParameterMetaData metaDataHolder;
    metaDataHolder.loadParameterFactMetaDataFile(first);
    QTest::ignoreMessage(QtWarningMsg, "Internal error: parameter meta data loaded more than once");
    metaDataHolder.loadParameterFactMetaDataFile(second);
    // The empty name marks generic metadata made on request, which shows that nothing of the
    // second file was taken.
    QVERIFY(metaDataHolder.getMetaDataForFact(QStringLiteral("TWO"), MAV_TYPE_QUADROTOR, FactMetaData::valueTypeInt32)->name().isEmpty());

    // A fresh holder is needed here. The one above has already loaded a file and would refuse on
    // that ground before the missing file mattered.
    PX4ParameterMetaData missing;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Internal error: metaDataFile mission"));
    missing.loadParameterFactMetaDataFile(_dir->filePath(QStringLiteral("nothing.xml")));
}

void TestPX4ParameterMetaData::unknownNameGetsGenericMetaData()
{
    // Nothing is loaded on purpose: asking for a name has to work on an empty holder too.
    PX4ParameterMetaData metaDataHolder;
    FactMetaData* first  = metaDataHolder.getMetaDataForFact(QStringLiteral("NOT_IN_FILE"), MAV_TYPE_QUADROTOR, FactMetaData::valueTypeUint16);
    FactMetaData* second = metaDataHolder.getMetaDataForFact(QStringLiteral("NOT_IN_FILE"), MAV_TYPE_FIXED_WING, FactMetaData::valueTypeUint16);
    // The same pointer must come back although the vehicle type differs. The generic entry is made
    // at the first request and kept under its name, so later requests share one object and a
    // change to it is seen by all of them.
    QCOMPARE(first, second);
    QCOMPARE(int(first->type()), int(FactMetaData::valueTypeUint16));
    QCOMPARE(first->parent(), &metaDataHolder);
}

void TestPX4ParameterMetaData::versionInfo_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<QString>("warning");

    QTest::newRow("both") << QByteArray(kRichFile) << 1 << 15 << QString();
    // The version tags are looked for at any depth and in any order: here the minor one sits a
    // level deeper and comes before the major one.
    QTest::newRow("deep and late") << QByteArray("<a><b><parameter_version_minor>4</parameter_version_minor></b>"
                                                 "<parameter_version_major>2</parameter_version_major></a>") << 2 << 4 << QString();
    // A missing tag leaves -1, while the major version that was found is still delivered.
    QTest::newRow("minor missing") << QByteArray("<parameters><parameter_version_major>1</parameter_version_major></parameters>")
                                   << 1 << -1 << "parameter_version_minor tag is missing";
    // A tag that is there but does not convert gives 0, the result of a failed toInt(), which
    // differs from the -1 for a missing tag. The minor version stays at -1.
    QTest::newRow("major not a number") << QByteArray("<parameters><parameter_version_major>x</parameter_version_major></parameters>")
                                        << 0 << -1 << "Unable to convert parameter_version_major value to int";
}

void TestPX4ParameterMetaData::versionInfo()
{
    QFETCH(QByteArray, contents);
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(QString, warning);

    const QString path = writeFile(contents);
    if (!warning.isEmpty()) {
        // The message must match in full, path included, so it can only be built once the file is
        // written. It ends right after "error: " because these files are well-formed XML and the
        // parser has no error text to add. Passing both values in one arg() call keeps a percent
        // sign in the path from being taken for a placeholder.
        QTest::ignoreMessage(QtWarningMsg, QStringLiteral("Internal Error: Parameter meta data file '%1'. %2. error: ").arg(path, warning).toUtf8().constData());
    }
    // No row expects 99, so a match below also proves that the call wrote to both variables, even
    // when it failed.
    int majorVersion = 99;
    int minorVersion = 99;
    PX4ParameterMetaData::getParameterMetaDataVersionInfo(path, majorVersion, minorVersion);
    QCOMPARE(majorVersion, major);
    QCOMPARE(minorVersion, minor);
}

void TestPX4ParameterMetaData::builtInFile()
{
    // The compiled-in stand-in reads without a warning and names its version.
    const QString builtIn = QStringLiteral(":/FirmwarePlugin/PX4/PX4ParameterFactMetaData.xml");
    // Starting at -1 makes both checks below fail if the call leaves the variables untouched.
    int majorVersion = -1;
    int minorVersion = -1;
    PX4ParameterMetaData::getParameterMetaDataVersionInfo(builtIn, majorVersion, minorVersion);
    // Only lower bounds are checked, so the built-in file can move to a newer version without a
    // change here.
    QVERIFY(majorVersion >= 1);
    QVERIFY(minorVersion >= 0);
    PX4ParameterMetaData metaDataHolder;
    metaDataHolder.loadParameterFactMetaDataFile(builtIn);
    FactMetaData* disarm = metaDataHolder.getMetaDataForFact(QStringLiteral("COM_DISARM_LAND"), MAV_TYPE_QUADROTOR, FactMetaData::valueTypeFloat);
    // Generic metadata has no name, so an equal name proves that the file itself describes the
    // parameter.
    QCOMPARE(disarm->name(), QStringLiteral("COM_DISARM_LAND"));
    QVERIFY(!disarm->shortDescription().isEmpty());
}

namespace {

const QString kBuiltInFile = QStringLiteral(":/FirmwarePlugin/PX4/PX4ParameterFactMetaData.xml");

/// What the load of the compiled-in file logged as a warning or worse.
QStringList g_loadWarnings;

/// The compiled-in file, loaded once for the table tests; the load itself must not warn.
PX4ParameterMetaData& builtIn()
{
    // The lambda runs once, on the first call, and later calls reuse its result. The holder lives
    // until the process ends, so metadata pointers stay usable from row to row, and the large file
    // is not parsed again for each of them.
    static PX4ParameterMetaData* holder = [] {
        auto* metaData = new PX4ParameterMetaData;
        // Has to exist before the load in order to see its messages, and they are copied out
        // before it is destroyed at the end of the lambda.
        QmlWarningCapture capture;
        metaData->loadParameterFactMetaDataFile(kBuiltInFile);
        g_loadWarnings = capture.messages();
        return metaData;
    }();
    return *holder;
}

/// Every parameter the PX4 setup pages, their summaries, completion rules and controllers read,
/// and whether a page offers it as a list of choices.
struct PageParameter {
    QString name;
    // True demands at least one named choice from the file. False demands nothing about choices: a
    // parameter in the second group may have some without failing.
    bool    offeredAsList;
};

QList<PageParameter> pageParameters()
{
    QList<PageParameter> list;
    // Captures the list by reference, so both calls below append to the same one. To cover a new
    // parameter, add its name to one of the two calls; it becomes a table row by itself.
    auto add = [&list](std::initializer_list<const char*> names, bool offeredAsList) {
        for (const char* name : names) {
            list.append({ QString::fromLatin1(name), offeredAsList });
        }
    };
    // Lists: failsafe actions, flight modes and their channels, switches, battery source, CAN,
    // HITL, tuning modes, camera trigger, actuator functions.
    add({ "COM_LOW_BAT_ACT", "NAV_RCL_ACT", "NAV_DLL_ACT", "GF_ACTION", "SYS_HITL", "UAVCAN_ENABLE", "COM_RC_IN_MODE",
          "RC_MAP_FLTMODE", "COM_FLTMODE1", "COM_FLTMODE2", "COM_FLTMODE3", "COM_FLTMODE4", "COM_FLTMODE5", "COM_FLTMODE6",
          "RC_MAP_MODE_SW", "RC_MAP_ACRO_SW", "RC_MAP_POSCTL_SW", "RC_MAP_LOITER_SW", "RC_MAP_RETURN_SW", "RC_MAP_OFFB_SW",
          "RC_MAP_KILL_SW", "RC_MAP_ARM_SW", "RC_MAP_TRANS_SW", "RC_MAP_GEAR_SW", "RC_MAP_FLAPS", "RC_MAP_AUX1", "RC_MAP_AUX2",
          "RC_MAP_PARAM1", "RC_MAP_PARAM2", "RC_MAP_PARAM3", "RC_MAP_ROLL", "RC_MAP_PITCH", "RC_MAP_YAW", "RC_MAP_THROTTLE",
          "BAT_SOURCE", "BAT1_SOURCE", "BAT2_SOURCE", "BAT_N_CELLS", "BAT1_N_CELLS", "BAT2_N_CELLS",
          "MC_AIRMODE", "MPC_POS_MODE", "TRIG_MODE", "TRIG_INTERFACE", "TRIG_POLARITY", "SDLOG_MODE", "COM_OBS_AVOID",
          "SENS_BOARD_ROT", "CAL_MAG0_ROT", "CAL_MAG1_ROT", "CAL_MAG2_ROT", "CAL_MAG_SIDES", "SYS_AUTOCONFIG",
          "FW_ARSP_MODE", "PWM_MAIN_FUNC1", "PWM_MAIN_FUNC8", "PWM_AUX_FUNC1", "RTL_TYPE", "RTL_CONE_ANG", "CA_AIRFRAME" },
        true);
    // Values.
    add({ "BAT_LOW_THR", "BAT_CRIT_THR", "BAT_EMERGEN_THR", "BAT_V_CHARGED", "BAT_V_EMPTY", "BAT_V_LOAD_DROP", "BAT_V_DIV",
          "BAT_A_PER_V", "BAT1_V_CHARGED", "BAT1_V_EMPTY", "BAT1_V_LOAD_DROP", "BAT1_V_DIV", "BAT1_A_PER_V", "BAT2_V_CHARGED",
          "BAT2_V_EMPTY", "CAL_ACC0_ID", "CAL_GYRO0_ID", "CAL_MAG0_ID", "CAL_MAG1_ID", "CAL_MAG2_ID", "CBRK_AIRSPD_CHK",
          "COM_DISARM_LAND", "COM_DL_LOSS_T", "COM_RC_LOSS_T", "CP_DIST", "GF_MAX_HOR_DIST", "GF_MAX_VER_DIST", "MAV_SYS_ID",
          "MC_PITCHRATE_D", "MC_PITCHRATE_I", "MC_PITCHRATE_K", "MC_PITCH_P", "MC_ROLLRATE_D", "MC_ROLLRATE_I", "MC_ROLLRATE_K",
          "MC_ROLL_P", "MC_YAWRATE_I", "MC_YAWRATE_K", "MC_YAW_P", "MPC_LAND_SPEED", "MPC_XY_P", "MPC_XY_VEL_ALL",
          "MPC_XY_VEL_D_ACC", "MPC_XY_VEL_I_ACC", "MPC_XY_VEL_P_ACC", "MPC_Z_P", "MPC_Z_VEL_ALL", "MPC_Z_VEL_D_ACC",
          "MPC_Z_VEL_I_ACC", "MPC_Z_VEL_P_ACC", "NAV_ACC_RAD", "RC_ARMSWITCH_TH", "RC_GEAR_TH", "RC_KILLSWITCH_TH",
          "RC_LOITER_TH", "RC_OFFB_TH", "RC_RETURN_TH", "RC_TRANS_TH", "RC_ACRO_TH", "RC_ASSIST_TH", "RC_AUTO_TH",
          "RC_POSCTL_TH", "RC_CHAN_CNT", "RTL_DESCEND_ALT", "RTL_LAND_DELAY", "RTL_RETURN_ALT", "SENS_DPRES_OFF",
          "SYS_AUTOSTART", "SYS_HAS_MAG", "SYS_VEHICLE_RESP", "THR_MDL_FAC", "TRIG_ACT_TIME", "TRIG_DISTANCE",
          "TRIG_INTERVAL", "TRIG_PINS", "LND_FLIGHT_T_HI", "LND_FLIGHT_T_LO", "MIS_TAKEOFF_ALT", "MPC_XY_CRUISE",
          "RC1_MIN", "RC1_MAX", "RC1_TRIM", "RC18_DZ" },
        false);
    return list;
}

} // namespace

void TestPX4ParameterMetaData::builtInFileCoversThePages_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("offeredAsList");
    for (const PageParameter& parameter : pageParameters()) {
        // The parameter name doubles as the row name, so a failure report names the parameter and
        // one of them can be run alone.
        QTest::newRow(qPrintable(parameter.name)) << parameter.name << parameter.offeredAsList;
    }
}

void TestPX4ParameterMetaData::builtInFileCoversThePages()
{
    QFETCH(QString, name);
    QFETCH(bool, offeredAsList);

    // Keep this ahead of the next line: the call performs the load that fills g_loadWarnings.
    PX4ParameterMetaData& holder = builtIn();
    // The load is shared, so one warning from it fails every row and not just that of the
    // parameter it is about.
    QVERIFY2(g_loadWarnings.isEmpty(), qPrintable(g_loadWarnings.join(QLatin1Char('\n'))));
    // Described by the file, not generic metadata made on request (which has no description).
    FactMetaData* metaData = holder.getMetaDataForFact(name, MAV_TYPE_QUADROTOR, FactMetaData::valueTypeInt32);
    QCOMPARE(metaData->name(), name);
    QVERIFY2(!metaData->shortDescription().isEmpty(), qPrintable(name));
    QVERIFY(metaData->group() != QLatin1String(FactMetaData::kDefaultGroup));
    if (offeredAsList) {
        QVERIFY2(!metaData->enumStrings().isEmpty(), qPrintable(name));
        // The lists are read by common index. A difference in length would attach a wrong number
        // to a text or leave one without a partner.
        QCOMPARE(metaData->enumStrings().count(), metaData->enumValues().count());
    }
}

void TestPX4ParameterMetaData::builtInFileChoices_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");

    // The numbers the vehicle acts on, for the choices an operator makes on the setup pages.
    QTest::newRow("RC loss: hold")                  << "NAV_RCL_ACT" << 1 << "Hold mode";
    QTest::newRow("RC loss: return")                << "NAV_RCL_ACT" << 2 << "Return mode";
    QTest::newRow("RC loss: land")                  << "NAV_RCL_ACT" << 3 << "Land mode";
    QTest::newRow("RC loss: terminate")             << "NAV_RCL_ACT" << 5 << "Terminate";
    QTest::newRow("RC loss: disarm")                << "NAV_RCL_ACT" << 6 << "Disarm";
    QTest::newRow("data link loss: off")            << "NAV_DLL_ACT" << 0 << "Disabled";
    QTest::newRow("data link loss: return")         << "NAV_DLL_ACT" << 2 << "Return mode";
    // The same wording carries different numbers in different parameters: "Return mode" is 2 for
    // NAV_RCL_ACT and 3 for GF_ACTION, and "Land mode" is 3 for the first and 5 for the second. A
    // value can therefore not be carried over from one parameter to another.
    QTest::newRow("geofence: warning")              << "GF_ACTION" << 1 << "Warning";
    QTest::newRow("geofence: return")               << "GF_ACTION" << 3 << "Return mode";
    QTest::newRow("geofence: terminate")            << "GF_ACTION" << 4 << "Terminate";
    QTest::newRow("geofence: land")                 << "GF_ACTION" << 5 << "Land mode";
    QTest::newRow("low battery: land")              << "COM_LOW_BAT_ACT" << 2 << "Land mode";
    QTest::newRow("low battery: return then land")  << "COM_LOW_BAT_ACT" << 3 << "Return at critical level, land at emergency level";
    QTest::newRow("stick input: joystick only")     << "COM_RC_IN_MODE" << 1 << "Joystick only";
    QTest::newRow("stick input: disabled")          << "COM_RC_IN_MODE" << 4 << "Stick input disabled";
    // A mode slot uses -1 for unassigned because 0 is already Manual. The channel parameters
    // further down use 0 for the same text.
    QTest::newRow("mode slot: unassigned")          << "COM_FLTMODE1" << -1 << "Unassigned";
    QTest::newRow("mode slot: manual")              << "COM_FLTMODE1" << 0 << "Manual";
    QTest::newRow("mode slot: position")            << "COM_FLTMODE3" << 2 << "Position";
    QTest::newRow("mode slot: hold")                << "COM_FLTMODE4" << 4 << "Hold";
    QTest::newRow("mode slot: return")              << "COM_FLTMODE5" << 5 << "Return";
    QTest::newRow("mode slot: offboard")            << "COM_FLTMODE6" << 7 << "Offboard";
    QTest::newRow("mode slot: stabilized")          << "COM_FLTMODE2" << 8 << "Stabilized";
    QTest::newRow("mode slot: takeoff")             << "COM_FLTMODE2" << 10 << "Takeoff";
    QTest::newRow("mode slot: land")                << "COM_FLTMODE2" << 11 << "Land";
    QTest::newRow("mode channel: 5")                << "RC_MAP_FLTMODE" << 5 << "Channel 5";
    QTest::newRow("channel: unassigned")            << "RC_MAP_KILL_SW" << 0 << "Unassigned";
    QTest::newRow("output: motor 1")                << "PWM_MAIN_FUNC1" << 101 << "Motor 1";
    // Motor outputs count up from 101, so motor n is 100 + n: motor 1 is 101 and motor 12 is 112.
    // The two rows would expose a shift at either end.
    QTest::newRow("output: motor 12")               << "PWM_MAIN_FUNC1" << 112 << "Motor 12";
    // Names in this table need not appear in pageParameters(): PWM_AUX_FUNC3 is checked only here,
    // and so are GF_ALTMODE and COM_OBL_RC_ACT further down.
    QTest::newRow("output: servo 1")                << "PWM_AUX_FUNC3" << 201 << "Servo 1";
    QTest::newRow("output: landing gear")           << "PWM_MAIN_FUNC8" << 400 << "Landing Gear";
    QTest::newRow("output: camera trigger")         << "PWM_MAIN_FUNC8" << 2000 << "Camera Trigger";
    // The row text is decoded as UTF-8, so this source file has to stay in that encoding for the
    // degree sign to match.
    QTest::newRow("board: roll 180")                << "SENS_BOARD_ROT" << 8 << "Roll 180°";
    QTest::newRow("board: pitch 180")               << "SENS_BOARD_ROT" << 12 << "Pitch 180°";
    QTest::newRow("mag: internal")                  << "CAL_MAG0_ROT" << -1 << "Internal";
    // The lookup is case-sensitive. This parameter spells its text in lower case, while others use
    // "Disabled".
    QTest::newRow("logging: off")                   << "SDLOG_MODE" << -1 << "disabled";
    QTest::newRow("logging: from boot")             << "SDLOG_MODE" << 1 << "from boot until disarm";
    QTest::newRow("battery: power module")          << "BAT1_SOURCE" << 0 << "Power Module";
    QTest::newRow("battery: 4S")                    << "BAT1_N_CELLS" << 4 << "4S Battery";
    QTest::newRow("fence altitude: estimator")      << "GF_ALTMODE" << 0 << "Altitude of the estimator's global position";
    QTest::newRow("fence altitude: barometer")      << "GF_ALTMODE" << 1 << "Raw barometer altitude (standard atmosphere)";
    QTest::newRow("offboard loss: return")          << "COM_OBL_RC_ACT" << 3 << "Return mode";
    QTest::newRow("offboard loss: disarm")          << "COM_OBL_RC_ACT" << 7 << "Disarm";
    QTest::newRow("motor failure: land")            << "COM_ACT_FAIL_ACT" << 1 << "Land mode";
    QTest::newRow("motor failure: terminate")       << "COM_ACT_FAIL_ACT" << 3 << "Terminate";
    QTest::newRow("imbalanced propeller: off")      << "COM_IMB_PROP_ACT" << -1 << "Disabled";
    QTest::newRow("imbalanced propeller: land")     << "COM_IMB_PROP_ACT" << 2 << "Land mode";
}

void TestPX4ParameterMetaData::builtInFileChoices()
{
    QFETCH(QString, name);
    QFETCH(int, value);
    QFETCH(QString, text);

    FactMetaData* metaData = builtIn().getMetaDataForFact(name, MAV_TYPE_QUADROTOR, FactMetaData::valueTypeInt32);
    // Looks the text up first and then reads the number at the same index, which tests the pairing
    // and not just that both exist. For GF_ACTION, "Land mode" has to lead to 5.
    const int index = metaData->enumStrings().indexOf(text);
    // Ends the test when the text is missing, so that at() below is never called with -1. The
    // message lists the choices the file does offer.
    QVERIFY2(index >= 0, qPrintable(metaData->enumStrings().join(QLatin1String(", "))));
    QCOMPARE(metaData->enumValues().at(index).toInt(), value);
}

void TestPX4ParameterMetaData::builtInFileLimits_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("group");
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");

    QTest::newRow("return altitude")        << "RTL_RETURN_ALT" << "Return Mode" << 0 << 150;
    // The lower limit is 1, so 0 has to be refused here, while the other rows accept it. The upper
    // limit 6 agrees with the highest choice checked in builtInFileChoices_data().
    QTest::newRow("RC loss action")         << "NAV_RCL_ACT" << "Commander" << 1 << 6;
    QTest::newRow("RC loss exceptions")     << "COM_RCL_EXCEPT" << "Commander" << 0 << 31;
    // A circuit breaker takes its magic number, which turns its check off, as its largest value.
    QTest::newRow("airspeed check")         << "CBRK_AIRSPD_CHK" << "Circuit Breaker" << 0 << 162128;
    QTest::newRow("supply check")           << "CBRK_SUPPLY_CHK" << "Circuit Breaker" << 0 << 894281;
    QTest::newRow("safety switch")          << "CBRK_IO_SAFETY" << "Circuit Breaker" << 0 << 22027;
    QTest::newRow("USB check")              << "CBRK_USB_CHK" << "Circuit Breaker" << 0 << 197848;
    QTest::newRow("flight termination")     << "CBRK_FLIGHTTERM" << "Circuit Breaker" << 0 << 121212;
    QTest::newRow("buzzer")                 << "CBRK_BUZZER" << "Circuit Breaker" << 0 << 782097;
    QTest::newRow("VTOL arming")            << "CBRK_VTOLARMING" << "Circuit Breaker" << 0 << 159753;
}

void TestPX4ParameterMetaData::builtInFileLimits()
{
    QFETCH(QString, name);
    QFETCH(QString, group);
    QFETCH(int, min);
    QFETCH(int, max);

    PX4ParameterMetaData& holder = builtIn();
    // An entry with a faulty limit could load without it, so a clean log is required before the
    // limits are tried.
    QVERIFY2(g_loadWarnings.isEmpty(), qPrintable(g_loadWarnings.join(QLatin1Char('\n'))));
    FactMetaData* metaData = holder.getMetaDataForFact(name, MAV_TYPE_QUADROTOR, FactMetaData::valueTypeInt32);
    QCOMPARE(metaData->name(), name);
    QVERIFY(!metaData->shortDescription().isEmpty());
    QCOMPARE(metaData->group(), group);
    QVariant typed;
    QString  error;
    // Both ends are taken, one past either end is refused.
    QVERIFY2(metaData->convertAndValidateRaw(min, false, typed, error), qPrintable(error));
    QVERIFY2(metaData->convertAndValidateRaw(max, false, typed, error), qPrintable(error));
    // For NAV_RCL_ACT with limits 1 and 6, this tries 0 and the next line tries 7. Together with
    // the two accepted values it pins each limit exactly: one that is off by a single step in
    // either direction fails one of the four checks.
    QVERIFY(!metaData->convertAndValidateRaw(min - 1, false, typed, error));
    QVERIFY(!metaData->convertAndValidateRaw(max + 1, false, typed, error));
}

// Supplies main(), which creates the application object and runs the slots. The class is declared
// in a .cpp file, so the moc output has to be included below it, where the complete class is
// visible.
QTEST_MAIN(TestPX4ParameterMetaData)
#include "tst_PX4ParameterMetaData.moc"
