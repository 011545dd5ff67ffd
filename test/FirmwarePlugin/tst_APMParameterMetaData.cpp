// The ArduPilot parameter XML reader on real files in a temporary folder.

#include "APMParameterMetaData.h"
#include "QmlWarningCapture.h"
#include "FactMetaData.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Expected values all over the tests are tied to these entries, so an edit here can break a test
// that looks unrelated. A second LAND_ param under ArduCopter, for example, would end
// LAND_REPOSITION's place as the only one of its group, on which groups() relies for "Misc".
// Vehicle params carry a section prefix such as "ArduCopter:", library params have bare names, and
// tests ask for both without a prefix.
const char* const kParamFile = R"(<?xml version="1.0" encoding="utf-8"?>
<paramfile>
  <vehicles>
    <parameters name="ArduCopter">
      <param humanName="Eeprom format version number" name="ArduCopter:FORMAT_VERSION" documentation="This value is incremented when changes are made to the eeprom format" user="Advanced">
        <field name="ReadOnly">True</field>
      </param>
      <param humanName="Land repositioning" name="ArduCopter:LAND_REPOSITION" documentation="Enables user input during landing" user="Standard">
        <field name="Range">1 255</field>
        <field name="Increment">5</field>
        <field name="Units">cm/s</field>
        <field name="RebootRequired">true</field>
        <values>
          <value code="1">No repositioning</value>
          <value code="2">Repositioning</value>
        </values>
      </param>
      <param humanName="Throttle options" name="ArduCopter:THR_OPTIONS" documentation="Options" user="Advanced">
        <field name="Bitmask">0:Feedback from mid stick,1:High throttle cancels landing,7:Top bit</field>
      </param>
      <param humanName="Signed range" name="ArduCopter:NEG_RANGE" documentation="" user="Standard">
        <field name="Range">-10 -5</field>
      </param>
      <param humanName="To range" name="ArduCopter:TO_RANGE" documentation="" user="Standard">
        <field name="Range">-1 to 1</field>
      </param>
      <param humanName="Dash range" name="ArduCopter:DASH_RANGE" documentation="" user="Standard">
        <field name="Range">0 - 100</field>
      </param>
      <param humanName="Two blanks" name="ArduCopter:BLANKS_RANGE" documentation="" user="Standard">
        <field name="Range">0  100</field>
      </param>
      <param humanName="Enum outside range" name="ArduCopter:ENUM_OUT" documentation="" user="Standard">
        <field name="Range">0 3</field>
        <values>
          <value code="1">One</value>
          <value code="9">Nine</value>
        </values>
      </param>
      <param humanName="Trailing comma" name="ArduCopter:BITS_COMMA" documentation="" user="Standard">
        <field name="Bitmask">0:A,1:B,</field>
      </param>
      <param humanName="Twice" name="ArduCopter:TWICE_P" documentation="First text" user="Standard">
        <field name="Bitmask">0:First</field>
        <values><value code="1">Old</value></values>
      </param>
      <param humanName="Twice again" name="ArduCopter:TWICE_P" documentation="Second text" user="">
        <field name="Bitmask">1:Second</field>
        <values><value code="2">New</value></values>
      </param>
      <param humanName="Autotune axis bitmask" name="ArduCopter:AUTOTUNE_AXES" documentation="Vehicle entry" user="Standard">
        <bitmask>
          <bit code="0">Roll</bit>
          <bit code="1">Pitch</bit>
          <bit code="2">Yaw</bit>
        </bitmask>
      </param>
      <param humanName="Both forms" name="ArduCopter:BOTH_FORMS" documentation="" user="Standard">
        <field name="Bitmask">0:Roll,1:Pitch</field>
        <bitmask>
          <bit code="0">Roll</bit>
          <bit code="1">Pitch</bit>
        </bitmask>
      </param>
      <param humanName="RTL cone slope" name="ArduCopter:RTL_CONE_SLOPE" documentation="" user="Standard">
        <field name="Range">0.5 10.0</field>
        <field name="Increment">.1</field>
        <values>
          <value code="0">Disabled</value>
          <value code="1">Shallow</value>
          <value code="3">Medium</value>
          <value code="5">Steep</value>
        </values>
      </param>
      <param humanName="Angle Max" name="ArduCopter:ANGLE_MAX" documentation="" user="Advanced">
        <field name="Range">1000 8000</field>
        <field name="Units">cdeg</field>
        <field name="UnitText">centidegrees</field>
      </param>
      <param humanName="Temperature" name="ArduCopter:TEMP_MAX" documentation="" user="Standard">
        <field name="Units">degC</field>
      </param>
      <param humanName="Rate roll P" name="ArduCopter:ATC_RAT_RLL_P" documentation="" user="Standard"/>
      <param humanName="Rate roll FF" name="ArduCopter:ATC_RAT_RLL_FF" documentation="" user="Standard"/>
    </parameters>
    <parameters name="SomethingElse">
      <param humanName="Not ours" name="SomethingElse:FORMAT_VERSION" documentation="" user="Standard">
        <field name="Range">7 8</field>
      </param>
    </parameters>
  </vehicles>
  <libraries>
    <parameters name="SERVO">
      <param humanName="Servo 1 function" name="SERVO1_FUNCTION" documentation="" user="Standard"/>
      <param humanName="Servo 2 function" name="SERVO2_FUNCTION" documentation="" user="Standard"/>
    </parameters>
    <parameters name="AUTOTUNE_">
      <param humanName="Autotune axis bitmask" name="AUTOTUNE_AXES" documentation="Library entry" user="Standard">
        <bitmask>
          <bit code="0">Roll</bit>
          <bit code="1">Pitch</bit>
          <bit code="2">Yaw</bit>
        </bitmask>
      </param>
    </parameters>
    <parameters name="ATC_">
      <param humanName="Roll axis rate controller derivative frequency in Hz" name="ATC_RAT_RLL_FLTD" documentation="Multicopter" user="Standard">
        <field name="Range">0 100</field>
        <field name="Units">Hz</field>
        <bitmask>
          <bit code="0">Multi</bit>
        </bitmask>
      </param>
    </parameters>
    <parameters name="ATC_">
      <param humanName="Roll axis rate controller derivative frequency in Hz" name="ATC_RAT_RLL_FLTD" documentation="Helicopter" user="Advanced">
        <field name="Range">0 50</field>
        <field name="Units">s</field>
        <values>
          <value code="20">Heli</value>
        </values>
        <bitmask>
          <bit code="1">Heli</bit>
        </bitmask>
      </param>
    </parameters>
    <parameters name="SOLO_">
      <param humanName="Lonely" name="SOLO_ONLY" documentation="" user="Standard"/>
    </parameters>
  </libraries>
</paramfile>
)";

// CRUISE_SPEED occurs here and not in kParamFile, while FORMAT_VERSION occurs only there.
// secondLoadDoesNothing() uses the pair to tell which of two loaded files took effect.
const char* const kRoverFile = R"(<?xml version="1.0" encoding="utf-8"?>
<paramfile>
  <vehicles>
    <parameters name="APMrover2">
      <param humanName="Cruise speed" name="APMrover2:CRUISE_SPEED" documentation="" user="Standard">
        <field name="Range">0 100</field>
      </param>
    </parameters>
  </vehicles>
  <libraries>
    <parameters name="BATT">
      <param humanName="Battery monitor" name="BATT_MONITOR" documentation="" user="Standard"/>
      <param humanName="Battery capacity" name="BATT_CAPACITY" documentation="" user="Standard"/>
    </parameters>
  </libraries>
</paramfile>
)";

} // namespace

// One holder is loaded once in initTestCase() and then read by most tests, each asking it for
// metadata by parameter name, vehicle type and value type. Tests that need other contents, or that
// examine the load itself, build a local holder, because a holder takes in only its first file. Qt
// Test calls a slot named x_data() before x() and then runs x() once for each row.
class TestAPMParameterMetaData : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this slot before the other tests, which is what lets them use _copter without
    // loading it themselves.
    void initTestCase();
    void fields_data();
    void fields();
    void ranges_data();
    void ranges();
    void bitmask_data();
    void bitmask();
    void enumOutsideRangeKept();
    void duplicateDefinition();
    void describedInTwoPlaces_data();
    void describedInTwoPlaces();
    void bitmaskElementsReadWithoutWarnings();
    void unitsInWords_data();
    void unitsInWords();
    void decimalPlaces_data();
    void decimalPlaces();
    void groups();
    void sectionsByVehicleType_data();
    void sectionsByVehicleType();
    void structuralError();
    void secondLoadDoesNothing();
    void missingFileIsQuiet();
    void versionFromFileName_data();
    void versionFromFileName();

private:
    // Returns the path whether or not the file could be opened, so a failed write shows up only
    // later, as a failed expectation about the loaded metadata.
    QString writeFile(const QString& name, const QByteArray& contents);

    // The folder and its files are removed when this object is destroyed.
    QTemporaryDir                           _dir;
    // Metadata handed out by this holder has it as parent, as fields() checks. The tests therefore
    // keep plain pointers and do not delete them.
    std::unique_ptr<APMParameterMetaData>   _copter;
};

QString TestAPMParameterMetaData::writeFile(const QString& name, const QByteArray& contents)
{
    // filePath() only joins the names; it neither creates the file nor checks that it exists.
    const QString path = _dir.filePath(name);
    QFile file(path);
    // Truncation matters because a name can be written again: sectionsByVehicleType() writes the
    // same Rover file for each of its three rover and boat rows, and each write must replace the
    // one before.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        // The data is complete on disk by the time a caller loads it, since the local QFile closes
        // and flushes when this function returns.
        file.write(contents);
    }
    return path;
}

void TestAPMParameterMetaData::initTestCase()
{
    // A failed QVERIFY returns from here with _copter still null. Qt Test skips the test functions
    // when initTestCase() fails, so none of them gets to use the null pointer.
    QVERIFY(_dir.isValid());
    _copter.reset(new APMParameterMetaData);
    // The raw string turns into a QByteArray that ends at its terminating null. The versioned file
    // name is not a condition for loading: structuralError() loads a plain "sub.xml".
    _copter->loadParameterFactMetaDataFile(writeFile(QStringLiteral("APMParameterFactMetaData.Copter.4.1.xml"), kParamFile));
}

// A null QString stands for a parameter without units and NaN for one without an increment, as
// with FORMAT_VERSION, which has neither field in the file.
void TestAPMParameterMetaData::fields_data()
{
    // Column names and types must agree with the QFETCH lines of the test, as Qt matches them by
    // name at run time, not when compiling.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shortDescription");
    QTest::addColumn<QString>("category");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("rebootRequired");
    QTest::addColumn<QString>("units");
    QTest::addColumn<double>("increment");

    // The first param of the file gets its fields like every other.
    QTest::newRow("first param") << "FORMAT_VERSION" << "Eeprom format version number" << "Advanced" << true << false << QString() << qQNaN();
    // The flag is written "true" here but "True" for FORMAT_VERSION's ReadOnly, so the two rows
    // together cover both spellings. The file's "cm/s" is expected back in words.
    QTest::newRow("fields") << "LAND_REPOSITION" << "Land repositioning" << "Standard" << false << true << "centimeters per second" << 5.0;
}

void TestAPMParameterMetaData::fields()
{
    QFETCH(QString, name);
    QFETCH(QString, shortDescription);
    QFETCH(QString, category);
    QFETCH(bool, readOnly);
    QFETCH(bool, rebootRequired);
    QFETCH(QString, units);
    QFETCH(double, increment);

    // The quadrotor type selects the ArduCopter section. That matters for FORMAT_VERSION, which
    // SomethingElse defines too: the short description "Not ours" would give away a lookup in the
    // wrong section.
    FactMetaData* metaData = _copter->getMetaDataForFact(name, MAV_TYPE_QUADROTOR, FactMetaData::valueTypeInt16);
    QCOMPARE(metaData->name(), name);
    QCOMPARE(metaData->shortDescription(), shortDescription);
    QCOMPARE(metaData->category(), category);
    QCOMPARE(metaData->readOnly(), readOnly);
    QCOMPARE(metaData->vehicleRebootRequired(), rebootRequired);
    QCOMPARE(metaData->rawUnits(), units);
    // NaN does not equal itself under ==, so a parameter without an increment is tested with
    // qIsNaN() in place of a comparison.
    if (qIsNaN(increment)) {
        QVERIFY(qIsNaN(metaData->rawIncrement()));
    } else {
        QCOMPARE(metaData->rawIncrement(), increment);
    }
    // The holder as parent ties the lifetime of the metadata to it, which is why no test deletes
    // what it receives.
    QCOMPARE(metaData->parent(), _copter.get());
}

// Each row is one way of writing the Range field. Four of them give two limits, and the minus sign
// of "-10 -5" must not be taken for the dash that separates "0 - 100".
void TestAPMParameterMetaData::ranges_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("min");     // invalid: the type's limit stays
    QTest::addColumn<QVariant>("max");

    QTest::newRow("blank")      << "LAND_REPOSITION" << QVariant(1) << QVariant(255);
    QTest::newRow("negatives")  << "NEG_RANGE"       << QVariant(-10) << QVariant(-5);
    QTest::newRow("to")         << "TO_RANGE"        << QVariant(-1) << QVariant(1);
    QTest::newRow("dash")       << "DASH_RANGE"      << QVariant(0) << QVariant(100);
    // With two blanks, as in "0  100", the text is not accepted as a range at all. Neither 0 nor
    // 100 is used, and an int16 keeps -32768 to 32767.
    QTest::newRow("two blanks") << "BLANKS_RANGE"    << QVariant() << QVariant();
}

// An invalid QVariant in a row is replaced by the int16 limit, so the value type requested here
// and the numeric_limits type below must be changed together.
void TestAPMParameterMetaData::ranges()
{
    QFETCH(QString, name);
    QFETCH(QVariant, min);
    QFETCH(QVariant, max);

    FactMetaData* metaData = _copter->getMetaDataForFact(name, MAV_TYPE_QUADROTOR, FactMetaData::valueTypeInt16);
    QCOMPARE(metaData->rawMin().toInt(), min.isValid() ? min.toInt() : int(std::numeric_limits<int16_t>::min()));
    QCOMPARE(metaData->rawMax().toInt(), max.isValid() ? max.toInt() : int(std::numeric_limits<int16_t>::max()));
}

// A bit code n becomes the value 1 shifted left by n, so codes 0, 1 and 7 give 1, 2 and 128. The
// value type asked for decides how that number is held, and whether there are bits at all.
void TestAPMParameterMetaData::bitmask_data()
{
    QTest::addColumn<QString>("name");
    // The enum travels through the table as a plain int, and bitmask() casts it back.
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("strings");
    QTest::addColumn<QVariantList>("values");

    QTest::newRow("uint8") << "THR_OPTIONS" << int(FactMetaData::valueTypeUint8)
                           << QStringList{"Feedback from mid stick", "High throttle cancels landing", "Top bit"} << QVariantList{1u, 2u, 128u};
    // Bit 7 is the sign bit of an int8, so the pattern that reads 128 in a uint8 is expected as
    // -128 here.
    QTest::newRow("int8 top bit") << "THR_OPTIONS" << int(FactMetaData::valueTypeInt8)
                                  << QStringList{"Feedback from mid stick", "High throttle cancels landing", "Top bit"} << QVariantList{1, 2, -128};
    // The same parameter that yields three bits as an integer yields none as a float.
    QTest::newRow("float") << "THR_OPTIONS" << int(FactMetaData::valueTypeFloat) << QStringList() << QVariantList();
    // "0:A,1:B," ends in an empty entry, and that drops the whole list: A and B are not kept as a
    // partial result.
    QTest::newRow("trailing comma") << "BITS_COMMA" << int(FactMetaData::valueTypeUint8) << QStringList() << QVariantList();
    // These bits come from bit child elements, not from a Bitmask field, and must give the same
    // kind of strings and values: codes 0, 1 and 2 become 1, 2 and 4.
    QTest::newRow("bitmask element") << "AUTOTUNE_AXES" << int(FactMetaData::valueTypeInt8)
                                     << QStringList{"Roll", "Pitch", "Yaw"} << QVariantList{1, 2, 4};
    // The same bits as a field and as an element: listed once.
    QTest::newRow("field and element") << "BOTH_FORMS" << int(FactMetaData::valueTypeUint8)
                                       << QStringList{"Roll", "Pitch"} << QVariantList{1u, 2u};
}

void TestAPMParameterMetaData::bitmask()
{
    QFETCH(QString, name);
    QFETCH(int, type);
    QFETCH(QStringList, strings);
    QFETCH(QVariantList, values);

    FactMetaData* metaData = _copter->getMetaDataForFact(name, MAV_TYPE_QUADROTOR, static_cast<FactMetaData::ValueType_t>(type));
    QCOMPARE(metaData->bitmaskStrings(), strings);
    // A difference in count ends the test here, which keeps at(i) below within both lists.
    QCOMPARE(metaData->bitmaskValues().count(), values.count());
    for (int i = 0; i < values.count(); i++) {
        // Widening to long long lets signed and unsigned variants be compared by number, while 128
        // and -128 still count as different.
        QCOMPARE(metaData->bitmaskValues().at(i).toLongLong(), values.at(i).toLongLong());
    }
}

// An enum code outside the declared range must neither remove choices nor widen the range. The
// first parameter is the plain case, with codes 1 and 2 inside 1 to 255; the other two break the
// range above and below.
void TestAPMParameterMetaData::enumOutsideRangeKept()
{
    FactMetaData* inRange = _copter->getMetaDataForFact(QStringLiteral("LAND_REPOSITION"), MAV_TYPE_QUADROTOR, FactMetaData::valueTypeUint8);
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas
    // into further macro arguments.
    QCOMPARE(inRange->enumStrings(), (QStringList{QStringLiteral("No repositioning"), QStringLiteral("Repositioning")}));
    QCOMPARE(inRange->enumValues(), (QVariantList{1u, 2u}));
    // Code 9 lies outside the range 0..3: the choices stay, and so does the range.
    FactMetaData* outside = _copter->getMetaDataForFact(QStringLiteral("ENUM_OUT"), MAV_TYPE_QUADROTOR, FactMetaData::valueTypeUint8);
    QCOMPARE(outside->enumStrings(), (QStringList{QStringLiteral("One"), QStringLiteral("Nine")}));
    QCOMPARE(outside->enumValues(), (QVariantList{1u, 9u}));
    // The maximum is still 3 although 9 is among the choices, so a value picked from the enum can
    // lie above rawMax().
    QCOMPARE(outside->rawMax().toUInt(), 3u);
    // The slope's "Disabled" lies below its range of 0.5 to 10.
    FactMetaData* slope = _copter->getMetaDataForFact(QStringLiteral("RTL_CONE_SLOPE"), MAV_TYPE_QUADROTOR, FactMetaData::valueTypeFloat);
    QCOMPARE(slope->enumStrings(), (QStringList{QStringLiteral("Disabled"), QStringLiteral("Shallow"), QStringLiteral("Medium"),
                                                QStringLiteral("Steep")}));
    // The choices keep file order, which puts code 0 first although it is below the minimum of
    // 0.5.
    QCOMPARE(slope->enumValues().first().toDouble(), 0.0);
    // The minimum is not lowered to 0 to make room for "Disabled".
    QCOMPARE(slope->rawMin().toDouble(), 0.5);
}

// TWICE_P is defined twice within the same section, with every text, choice and bit different, so
// anything taken from the second entry would show in one of these checks.
void TestAPMParameterMetaData::duplicateDefinition()
{
    // One record: the first definition stands whole; the second one's texts, values and bits
    // are not mixed into it.
    FactMetaData* twice = _copter->getMetaDataForFact(QStringLiteral("TWICE_P"), MAV_TYPE_QUADROTOR, FactMetaData::valueTypeUint8);
    QCOMPARE(twice->shortDescription(), QStringLiteral("Twice"));
    QCOMPARE(twice->longDescription(), QStringLiteral("First text"));
    // The second entry has an empty user attribute, which must not blank out the category of the
    // first.
    QCOMPARE(twice->category(), QStringLiteral("Standard"));
    QCOMPARE(twice->enumStrings(), QStringList{QStringLiteral("Old")});
    QCOMPARE(twice->bitmaskStrings(), QStringList{QStringLiteral("First")});
}

// Here the two definitions sit in different sections, unlike in duplicateDefinition(). Text, bits,
// choices, maximum and units are all compared, so a partial merge is noticed too.
void TestAPMParameterMetaData::describedInTwoPlaces_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("longDescription");
    QTest::addColumn<QStringList>("bits");
    QTest::addColumn<QStringList>("choices");
    // AUTOTUNE_AXES has no Range, so its expected 127 is simply the int8 limit. For
    // ATC_RAT_RLL_FLTD the 100 comes from the first variant; the second one would give 50.
    QTest::addColumn<int>("max");
    QTest::addColumn<QString>("units");

    // The vehicle's own entry wins over the library's, and its bits come once.
    QTest::newRow("vehicle and library") << "AUTOTUNE_AXES" << "Vehicle entry" << QStringList{"Roll", "Pitch", "Yaw"}
                                         << QStringList() << 127 << QString();
    // Two library variants of one parameter: the first stands, nothing of the second is added.
    QTest::newRow("frame variants") << "ATC_RAT_RLL_FLTD" << "Multicopter" << QStringList{"Multi"} << QStringList()
                                    << 100 << "Hz";
}

// The empty choices of the "frame variants" row are a real check: only the second variant has a
// values element, so "Heli" would appear if the variants were merged.
void TestAPMParameterMetaData::describedInTwoPlaces()
{
    QFETCH(QString, name);
    QFETCH(QString, longDescription);
    QFETCH(QStringList, bits);
    QFETCH(QStringList, choices);
    QFETCH(int, max);
    QFETCH(QString, units);

    FactMetaData* metaData = _copter->getMetaDataForFact(name, MAV_TYPE_QUADROTOR, FactMetaData::valueTypeInt8);
    QCOMPARE(metaData->longDescription(), longDescription);
    QCOMPARE(metaData->bitmaskStrings(), bits);
    QCOMPARE(metaData->enumStrings(), choices);
    QCOMPARE(metaData->rawMax().toInt(), max);
    QCOMPARE(metaData->rawUnits(), units);
}

// A fresh holder is needed because _copter has already loaded its file, and another load on it
// would do nothing and so be quiet for the wrong reason.
void TestAPMParameterMetaData::bitmaskElementsReadWithoutWarnings()
{
    // The bitmask and bit elements of the file format are known elements.
    APMParameterMetaData metaData;
    QVERIFY(QmlWarningCapture::quietly([&]() {
        metaData.loadParameterFactMetaDataFile(writeFile(QStringLiteral("APMParameterFactMetaData.Copter.4.0.xml"), kParamFile));
    }));
    // A load that silently skipped the bit elements would also be quiet, so the three bits are
    // counted to prove that they were read.
    QCOMPARE(metaData.getMetaDataForFact(QStringLiteral("AUTOTUNE_AXES"), MAV_TYPE_QUADROTOR, FactMetaData::valueTypeInt8)->bitmaskStrings().count(), 3);
}

// ANGLE_MAX carries both Units and UnitText, while TEMP_MAX has only "degC" in Units. The words
// for TEMP_MAX must therefore come from the reader, not from the file.
void TestAPMParameterMetaData::unitsInWords_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("units");
    QTest::newRow("cdeg") << "ANGLE_MAX" << "centidegrees";
    QTest::newRow("degC") << "TEMP_MAX" << "degrees Celsius";
    QTest::newRow("cm/s") << "LAND_REPOSITION" << "centimeters per second";
    // A unit for which no wording is expected passes through as it is written in the file.
    QTest::newRow("Hz stays") << "ATC_RAT_RLL_FLTD" << "Hz";
}

void TestAPMParameterMetaData::unitsInWords()
{
    QFETCH(QString, name);
    QFETCH(QString, units);
    FactMetaData* metaData = _copter->getMetaDataForFact(name, MAV_TYPE_QUADROTOR, FactMetaData::valueTypeFloat);
    QCOMPARE(metaData->rawUnits(), units);
    // Cooked units equal to the raw ones show that the wording is not converted further for
    // display.
    QCOMPARE(metaData->cookedUnits(), units);
}

// Six places are expected only when two conditions hold together: a name like ATC_RAT_RLL_P and
// the float type. The other two rows each drop one of them and must keep the type's default.
void TestAPMParameterMetaData::decimalPlaces_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("sixPlaces");
    QTest::newRow("float P")  << "ATC_RAT_RLL_P"  << int(FactMetaData::valueTypeFloat) << true;
    QTest::newRow("float FF") << "ATC_RAT_RLL_FF" << int(FactMetaData::valueTypeFloat) << false;
    QTest::newRow("int32 P")  << "ATC_RAT_RLL_P"  << int(FactMetaData::valueTypeInt32) << false;
}

void TestAPMParameterMetaData::decimalPlaces()
{
    QFETCH(QString, name);
    QFETCH(int, type);
    QFETCH(bool, sixPlaces);
    // The default is read from a bare FactMetaData of the same type, so this test does not depend
    // on what that number is.
    const int defaultPlaces = FactMetaData(static_cast<FactMetaData::ValueType_t>(type)).decimalPlaces();
    FactMetaData* metaData = _copter->getMetaDataForFact(name, MAV_TYPE_QUADROTOR, static_cast<FactMetaData::ValueType_t>(type));
    QCOMPARE(metaData->decimalPlaces(), sixPlaces ? 6 : defaultPlaces);
}

// Two things are checked: how a group is cut from a name, and when a loaded parameter gets "Misc"
// in its place.
void TestAPMParameterMetaData::groups()
{
    // The group ends at the first digit or underscore: SERVO10_FUNCTION stops at the 1 and gives
    // SERVO, FORMAT_VERSION stops at the underscore and gives FORMAT.
    QCOMPARE(APMParameterMetaData::groupFromParameterName(QStringLiteral("SERVO10_FUNCTION")), QStringLiteral("SERVO"));
    QCOMPARE(APMParameterMetaData::groupFromParameterName(QStringLiteral("BATT2_AMP_PERVLT")), QStringLiteral("BATT"));
    QCOMPARE(APMParameterMetaData::groupFromParameterName(QStringLiteral("FORMAT_VERSION")), QStringLiteral("FORMAT"));

    // SERVO1_FUNCTION and SERVO2_FUNCTION share the group SERVO within one section, so the name
    // stays.
    QCOMPARE(_copter->getMetaDataForFact(QStringLiteral("SERVO1_FUNCTION"), MAV_TYPE_QUADROTOR, FactMetaData::valueTypeInt16)->group(),
             QStringLiteral("SERVO"));
    // Alone in its group within its section: "Misc".
    QCOMPARE(_copter->getMetaDataForFact(QStringLiteral("SOLO_ONLY"), MAV_TYPE_QUADROTOR, FactMetaData::valueTypeInt16)->group(),
             QStringLiteral("Misc"));
    // No other ArduCopter parameter starts with LAND, so the rule for lone members applies to
    // vehicle sections as well as to libraries.
    QCOMPARE(_copter->getMetaDataForFact(QStringLiteral("LAND_REPOSITION"), MAV_TYPE_QUADROTOR, FactMetaData::valueTypeInt16)->group(),
             QStringLiteral("Misc"));

    // Not in the file: generic metadata with the group of its name.
    FactMetaData* missing = _copter->getMetaDataForFact(QStringLiteral("SERVO10_FUNCTION"), MAV_TYPE_QUADROTOR, FactMetaData::valueTypeInt16);
    QCOMPARE(missing->category(), QStringLiteral("Advanced"));
    QCOMPARE(missing->group(), QStringLiteral("SERVO"));
    // The empty name is the mark of generic metadata. Other tests here rely on it to tell that a
    // parameter was not found, since the returned pointer itself is not null.
    QVERIFY(missing->name().isEmpty());
    // Every request makes a new object.
    QVERIFY(missing != _copter->getMetaDataForFact(QStringLiteral("SERVO10_FUNCTION"), MAV_TYPE_QUADROTOR, FactMetaData::valueTypeInt16));
}

// The vehicle type picks the vehicle section, while library parameters are found regardless of it
// in the rows below.
void TestAPMParameterMetaData::sectionsByVehicleType_data()
{
    QTest::addColumn<int>("mavType");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("found");

    QTest::newRow("copter")          << int(MAV_TYPE_QUADROTOR)      << "FORMAT_VERSION" << true;
    // The file has no section for a plane. FORMAT_VERSION must not be found through ArduCopter or
    // SomethingElse, although both define it.
    QTest::newRow("plane")           << int(MAV_TYPE_FIXED_WING)     << "FORMAT_VERSION" << false;
    QTest::newRow("tracker vehicle") << int(MAV_TYPE_ANTENNA_TRACKER) << "FORMAT_VERSION" << false;
    // The tracker has no vehicle section in this file either, yet the library parameter is still
    // reached.
    QTest::newRow("tracker library") << int(MAV_TYPE_ANTENNA_TRACKER) << "SERVO1_FUNCTION" << true;
    QTest::newRow("rover in APMrover2") << int(MAV_TYPE_GROUND_ROVER) << "CRUISE_SPEED" << true;
    // A boat reads the same APMrover2 section as a ground rover.
    QTest::newRow("boat in APMrover2")  << int(MAV_TYPE_SURFACE_BOAT) << "CRUISE_SPEED" << true;
    QTest::newRow("rover library")      << int(MAV_TYPE_GROUND_ROVER) << "BATT_MONITOR" << true;
}

// The name in the row also decides which file is used, so a new row for another parameter of
// kRoverFile has to be added to the condition below.
void TestAPMParameterMetaData::sectionsByVehicleType()
{
    QFETCH(int, mavType);
    QFETCH(QString, name);
    QFETCH(bool, found);

    APMParameterMetaData* holder = _copter.get();
    APMParameterMetaData rover;
    if (name == QLatin1String("CRUISE_SPEED") || name == QLatin1String("BATT_MONITOR")) {
        rover.loadParameterFactMetaDataFile(writeFile(QStringLiteral("APMParameterFactMetaData.Rover.4.0.xml"), kRoverFile));
        holder = &rover;
    }
    FactMetaData* metaData = holder->getMetaDataForFact(name, static_cast<MAV_TYPE>(mavType), FactMetaData::valueTypeInt16);
    // Generic metadata has an empty name, so comparing names tells a found parameter from one that
    // is not in the file.
    QCOMPARE(metaData->name() == name, found);
}

// KEPT is closed inside its parameters element before the error occurs; LOST sits directly under
// vehicles and causes it.
void TestAPMParameterMetaData::structuralError()
{
    // A param outside parameters ends the load; what came before stays.
    const QByteArray contents = "<paramfile><vehicles><parameters name=\"ArduSub\">"
                                "<param name=\"ArduSub:KEPT\" humanName=\"Kept\" user=\"Standard\"/>"
                                "</parameters><param name=\"ArduSub:LOST\" humanName=\"Lost\"/></vehicles></paramfile>";
    APMParameterMetaData sub;
    // The expected message has to be registered before the load. Qt Test fails the test if it does
    // not arrive, so this line also checks that the error is reported, word for word.
    QTest::ignoreMessage(QtWarningMsg, "Badly formed XML, element param matched while we are not yet in parameters");
    sub.loadParameterFactMetaDataFile(writeFile(QStringLiteral("sub.xml"), contents));
    QCOMPARE(sub.getMetaDataForFact(QStringLiteral("KEPT"), MAV_TYPE_SUBMARINE, FactMetaData::valueTypeInt16)->shortDescription(),
             QStringLiteral("Kept"));
    // LOST answers with generic metadata, not with a null pointer.
    QVERIFY(sub.getMetaDataForFact(QStringLiteral("LOST"), MAV_TYPE_SUBMARINE, FactMetaData::valueTypeInt16)->name().isEmpty());
}

// The rover file is loaded first and stays in force; the copter file is neither merged into it nor
// put in its place.
void TestAPMParameterMetaData::secondLoadDoesNothing()
{
    APMParameterMetaData holder;
    holder.loadParameterFactMetaDataFile(writeFile(QStringLiteral("rover.xml"), kRoverFile));
    holder.loadParameterFactMetaDataFile(writeFile(QStringLiteral("copter.xml"), kParamFile));
    // Only the second file defines FORMAT_VERSION under ArduCopter, so the empty name shows that
    // its contents were not taken in.
    QVERIFY(holder.getMetaDataForFact(QStringLiteral("FORMAT_VERSION"), MAV_TYPE_QUADROTOR, FactMetaData::valueTypeInt16)->name().isEmpty());
    QCOMPARE(holder.getMetaDataForFact(QStringLiteral("CRUISE_SPEED"), MAV_TYPE_GROUND_ROVER, FactMetaData::valueTypeInt16)->name(),
             QStringLiteral("CRUISE_SPEED"));
}

// The build ships metadata for 4.x firmware only: a vehicle of older firmware asks for a file
// that is not there, which is no fault worth a warning. A file that is there but unreadable is.
void TestAPMParameterMetaData::missingFileIsQuiet()
{
    const QString missing = QStringLiteral(":/FirmwarePlugin/APM/APMParameterFactMetaData.Copter.3.6.xml");
    // The test means something only while this resource does not exist. Should the build come to
    // include it, the check stops here instead of passing on a normal load.
    QVERIFY(!QFile::exists(missing));
    APMParameterMetaData holder;
    QVERIFY(QmlWarningCapture::quietly([&holder, &missing]() {
        holder.loadParameterFactMetaDataFile(missing);
    }));
    // Even a holder that has loaded nothing hands out an object, so callers get generic metadata
    // rather than null.
    QVERIFY(holder.getMetaDataForFact(QStringLiteral("FORMAT_VERSION"), MAV_TYPE_QUADROTOR, FactMetaData::valueTypeInt16));
}

// Both numbers must be present in the name. A row with -1 expects failure, and
// versionFromFileName() then also expects a warning.
void TestAPMParameterMetaData::versionFromFileName_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");

    QTest::newRow("copter 4.1") << ":/FirmwarePlugin/APM/APMParameterFactMetaData.Copter.4.1.xml" << 4 << 1;
    // The minor version is read as a whole number: "3.10" gives 10, not 1.
    QTest::newRow("plane 3.10") << ":/FirmwarePlugin/APM/APMParameterFactMetaData.Plane.3.10.xml" << 3 << 10;
    QTest::newRow("sub 4.0")    << "/cache/APMParameterFactMetaData.Sub.4.0.xml" << 4 << 0;
    QTest::newRow("no version") << ":/FirmwarePlugin/APM/APMParameterFactMetaData.xml" << -1 << -1;
    // A single number is not taken as a major version with minor 0; both results are -1.
    QTest::newRow("one number") << "APMParameterFactMetaData.Copter.4.xml" << -1 << -1;
}

void TestAPMParameterMetaData::versionFromFileName()
{
    QFETCH(QString, file);
    QFETCH(int, major);
    QFETCH(int, minor);
    // The message must be announced before the call, with the file name exactly as passed in. Rows
    // that parse announce nothing.
    if (major == -1) {
        QTest::ignoreMessage(QtWarningMsg,
                             QStringLiteral("Unable to parse version from parameter meta data file name: '%1'").arg(file).toUtf8().constData());
    }
    // Starting from 99, a value that none of the rows expects, shows that the function writes both
    // results itself, also when it fails.
    int majorVersion = 99;
    int minorVersion = 99;
    APMParameterMetaData::getParameterMetaDataVersionInfo(file, majorVersion, minorVersion);
    QCOMPARE(majorVersion, major);
    QCOMPARE(minorVersion, minor);
}

// The macro supplies main() and runs the class. The moc output is included after it because a
// class with Q_OBJECT that is declared in a .cpp file needs its generated code in the same
// translation unit.
QTEST_MAIN(TestAPMParameterMetaData)
#include "tst_APMParameterMetaData.moc"
