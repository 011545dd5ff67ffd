// Every image, metadata file and QML resource that a firmware plugin names is in the program's
// resources, unless the README lists it among what the program does not ship yet.

#include "FactMetaData.h"
#include "FirmwarePlugin.h"
#include "FirmwarePluginManager.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"
#include "VyrMAVLink.h"
#include "VyrToolbox.h"

#include <QFile>
#include <QLoggingCategory>
#include <QSet>
#include <QUrl>

#include <memory>
#include <QtTest>

namespace {

/// Names the README leaves out on purpose: a resource that begins with the prefix may be missing
/// when the README's "What it does not do yet" list holds the phrase.
struct LeftOut {
    // Compared with the path after resourcePath() has converted it, so a prefix must begin with
    // ":/". One written as "qrc:/" would match nothing.
    const char* resourcePrefix;
    // Must stand within one list entry as plain text with single spaces, because notYetSection()
    // collapses all whitespace before the search.
    const char* readmePhrase;
};

// An entry excuses a missing resource only while its phrase is still in the README. Once the
// phrase goes, namedResourcesExist() reports the file if it is absent, and
// leftOutNamesAreInTheReadme() fails until the entry is removed too.
const LeftOut kLeftOut[] = {
    { ":/FirmwarePlugin/APM/APMParameterFactMetaData.", "ArduPilot parameter metadata" },
    { ":/AutoPilotPlugins/PX4/AirframeFactMetaData.xml", "PX4 airframe list" },
};

/// The resource path of a name as the plugins give it: "/qmlimages/x", ":/x" or "qrc:/x".
QString resourcePath(const QString& name)
{
    // QFile does not understand the "qrc:" scheme. Cutting three characters turns
    // "qrc:/qmlimages/x" into ":/qmlimages/x", which it does.
    if (name.startsWith(QLatin1String("qrc:/"))) {
        return name.mid(3);
    }
    if (name.startsWith(QLatin1String(":/"))) {
        return name;
    }
    if (name.startsWith(QLatin1Char('/'))) {
        return QLatin1Char(':') + name;
    }
    // Any other form passes through unchanged, an empty name included, and QFile would then look
    // for it as an ordinary file path.
    return name;
}

// Indicators come as QVariants that hold URLs. A variant without a URL gives an empty string,
// which the caller skips.
QString urlName(const QVariant& value)
{
    return value.toUrl().toString();
}

// Returns the section as a single line of text, or an empty string when the README cannot be
// opened or has no such heading. With an empty result no phrase is found, so no missing resource
// is excused.
QString notYetSection()
{
    QFile readme(QStringLiteral(OSTREVANE_SOURCE_DIR "/README.md"));
    if (!readme.open(QFile::ReadOnly)) {
        return QString();
    }
    const QString text = QString::fromUtf8(readme.readAll());
    const int start = text.indexOf(QLatin1String("## What it does not do yet"));
    if (start < 0) {
        return QString();
    }
    // The section ends at the next second-level heading. A "### " heading does not match because
    // its third character is not a space, and without a later match the text runs to the end of
    // the file.
    const int end = text.indexOf(QLatin1String("\n## "), start + 1);
    // Line breaks inside a list entry are spaces to the reader.
    return text.mid(start, end < 0 ? -1 : end - start).simplified();
}

} // namespace

// Qt Test runs init() and cleanup() around each data row, so every row gets a freshly set up
// fixture. The _data slots fill the table for the slot of the same name without the suffix.
class TestPluginResources : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void namedResourcesExist_data();
    void namedResourcesExist();
    void leftOutNamesAreInTheReadme();
    void offlineEditingParameterSets_data();
    void offlineEditingParameterSets();

private:
    VehicleTestFixture _fixture;
};

void TestPluginResources::init()
{
    // The offline vehicles of the table load their plugins' files; their chatter is not tested.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
    _fixture.setUp();
}

void TestPluginResources::cleanup()
{
    // The vehicle of a test is a local variable and is already destroyed here, so it never
    // outlives the toolbox whose plugin manager it was given.
    _fixture.tearDown();
    QLoggingCategory::setFilterRules(QString());
}

void TestPluginResources::namedResourcesExist_data()
{
    // The enums travel as int because QFETCH needs exactly the type given to addColumn. The tests
    // cast them back.
    QTest::addColumn<int>("autopilot");
    QTest::addColumn<int>("vehicleType");

    QTest::newRow("generic multirotor")   << int(MAV_AUTOPILOT_GENERIC)        << int(MAV_TYPE_QUADROTOR);
    QTest::newRow("generic fixed wing")   << int(MAV_AUTOPILOT_GENERIC)        << int(MAV_TYPE_FIXED_WING);
    QTest::newRow("PX4 multirotor")       << int(MAV_AUTOPILOT_PX4)            << int(MAV_TYPE_QUADROTOR);
    QTest::newRow("PX4 fixed wing")       << int(MAV_AUTOPILOT_PX4)            << int(MAV_TYPE_FIXED_WING);
    QTest::newRow("PX4 VTOL")             << int(MAV_AUTOPILOT_PX4)            << int(MAV_TYPE_VTOL_TAILSITTER_QUADROTOR);
    QTest::newRow("PX4 rover")            << int(MAV_AUTOPILOT_PX4)            << int(MAV_TYPE_GROUND_ROVER);
    QTest::newRow("ArduPilot copter")     << int(MAV_AUTOPILOT_ARDUPILOTMEGA)  << int(MAV_TYPE_QUADROTOR);
    QTest::newRow("ArduPilot heli")       << int(MAV_AUTOPILOT_ARDUPILOTMEGA)  << int(MAV_TYPE_HELICOPTER);
    QTest::newRow("ArduPilot plane")      << int(MAV_AUTOPILOT_ARDUPILOTMEGA)  << int(MAV_TYPE_FIXED_WING);
    QTest::newRow("ArduPilot quadplane")  << int(MAV_AUTOPILOT_ARDUPILOTMEGA)  << int(MAV_TYPE_VTOL_TILTROTOR);
    QTest::newRow("ArduPilot rover")      << int(MAV_AUTOPILOT_ARDUPILOTMEGA)  << int(MAV_TYPE_GROUND_ROVER);
    QTest::newRow("ArduPilot boat")       << int(MAV_AUTOPILOT_ARDUPILOTMEGA)  << int(MAV_TYPE_SURFACE_BOAT);
    QTest::newRow("ArduPilot sub")        << int(MAV_AUTOPILOT_ARDUPILOTMEGA)  << int(MAV_TYPE_SUBMARINE);
}

void TestPluginResources::namedResourcesExist()
{
    QFETCH(int, autopilot);
    QFETCH(int, vehicleType);

    Vehicle vehicle(static_cast<MAV_AUTOPILOT>(autopilot), static_cast<MAV_TYPE>(vehicleType),
                    _fixture.toolbox()->firmwarePluginManager());
    FirmwarePlugin* plugin = vehicle.firmwarePlugin();
    QVERIFY(plugin);

    QStringList names;
    // Names are only collected here and judged together further down, so one run reports all that
    // are missing for a row.
    for (const QString& name : { plugin->brandImageIndoor(&vehicle), plugin->brandImageOutdoor(&vehicle),
                                 plugin->vehicleImageOpaque(&vehicle), plugin->vehicleImageOutline(&vehicle),
                                 plugin->vehicleImageCompass(&vehicle), plugin->offlineEditingParamFile(&vehicle) }) {
        names << name;
    }
    for (const QVariant& url : plugin->toolIndicators(&vehicle)) {
        names << urlName(url);
    }
    for (const QVariant& url : plugin->modeIndicators(&vehicle)) {
        names << urlName(url);
    }
    names << urlName(plugin->remoteIdIndicator(&vehicle));
    // Overrides are asked for twice, for the generic class and for the class of this vehicle type.
    // If both give the same name, the duplicate is dropped later.
    const VyrMAVLink::VehicleClass_t vehicleClass = VyrMAVLink::vehicleClass(static_cast<MAV_TYPE>(vehicleType));
    names << plugin->missionCommandOverrides(VyrMAVLink::Generic) << plugin->missionCommandOverrides(vehicleClass);
    // The built-in parameter metadata of every firmware version the plugin tells apart.
    const QList<QPair<int, int>> versions{ { 4, 1 }, { 4, 0 }, { 3, 10 }, { 3, 9 }, { 3, 8 }, { 3, 7 },
                                           { 3, 6 }, { 3, 5 }, { 3, 4 }, { 3, 0 } };
    for (const QPair<int, int>& version : versions) {
        // The metadata file is asked for by vehicle alone, so the version has to be set on the
        // vehicle before each call. Several versions may give the same name.
        vehicle.setFirmwareVersion(version.first, version.second, 0, FIRMWARE_VERSION_TYPE_OFFICIAL);
        names << plugin->internalParameterMetaDataFile(&vehicle);
    }

    const QString readme = notYetSection();
    QStringList missing;
    QSet<QString> seen;
    for (const QString& name : qAsConst(names)) {
        // An empty name means the plugin offers nothing there and is not an error. Repeats are
        // skipped so that a missing file is listed once, though two spellings of one path count as
        // different names.
        if (name.isEmpty() || seen.contains(name)) {
            continue;
        }
        seen.insert(name);
        const QString path = resourcePath(name);
        if (QFile::exists(path)) {
            continue;
        }
        bool leftOut = false;
        for (const LeftOut& entry : kLeftOut) {
            // Both conditions must hold. For example,
            // "qrc:/AutoPilotPlugins/PX4/AirframeFactMetaData.xml" becomes
            // ":/AutoPilotPlugins/PX4/AirframeFactMetaData.xml" and is excused only if the section
            // also contains "PX4 airframe list".
            if (path.startsWith(QLatin1String(entry.resourcePrefix)) && readme.contains(QLatin1String(entry.readmePhrase))) {
                leftOut = true;
            }
        }
        if (!leftOut) {
            missing << name;
        }
    }
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("Named but not in the resources: ") + missing.join(QStringLiteral(", "))));
}

void TestPluginResources::leftOutNamesAreInTheReadme()
{
    const QString readme = notYetSection();
    // Checked first so that a lost or renamed heading is reported as such, not as a missing
    // phrase.
    QVERIFY2(!readme.isEmpty(), "README.md has no \"What it does not do yet\" section");
    for (const LeftOut& entry : kLeftOut) {
        QVERIFY2(readme.contains(QLatin1String(entry.readmePhrase)), entry.readmePhrase);
    }
}

void TestPluginResources::offlineEditingParameterSets_data()
{
    QTest::addColumn<int>("autopilot");
    QTest::addColumn<int>("vehicleType");
    // The expected names in file order, since the lists are later compared element by element.
    QTest::addColumn<QStringList>("names");

    // The stand-in sets the offline-editing vehicles start from, every parameter with its metadata.
    QTest::newRow("PX4") << int(MAV_AUTOPILOT_PX4) << int(MAV_TYPE_QUADROTOR)
        << QStringList{ "COM_DISARM_LAND", "LND_FLIGHT_T_HI", "LND_FLIGHT_T_LO", "MIS_TAKEOFF_ALT", "MPC_XY_CRUISE" };
    QTest::newRow("ArduPilot copter") << int(MAV_AUTOPILOT_ARDUPILOTMEGA) << int(MAV_TYPE_QUADROTOR)
        << QStringList{ "PILOT_TKOFF_ALT", "STAT_FLTTIME" };
    QTest::newRow("ArduPilot plane") << int(MAV_AUTOPILOT_ARDUPILOTMEGA) << int(MAV_TYPE_FIXED_WING)
        << QStringList{ "ARMING_REQUIRE", "STAT_FLTTIME" };
    QTest::newRow("ArduPilot rover") << int(MAV_AUTOPILOT_ARDUPILOTMEGA) << int(MAV_TYPE_GROUND_ROVER)
        << QStringList{ "ARMING_REQUIRE", "STAT_FLTTIME" };
}

void TestPluginResources::offlineEditingParameterSets()
{
    QFETCH(int, autopilot);
    QFETCH(int, vehicleType);
    QFETCH(QStringList, names);

    Vehicle vehicle(static_cast<MAV_AUTOPILOT>(autopilot), static_cast<MAV_TYPE>(vehicleType),
                    _fixture.toolbox()->firmwarePluginManager());
    FirmwarePlugin* plugin = vehicle.firmwarePlugin();
    QVERIFY(vehicle.isOfflineEditingVehicle());

    // The name goes to QFile without resourcePath(), so the plugin has to return a form that QFile
    // opens directly.
    QFile file(plugin->offlineEditingParamFile(&vehicle));
    QVERIFY2(file.open(QFile::ReadOnly | QFile::Text), qPrintable(file.fileName()));
    QStringList found;
    QList<double> values;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // Blank lines and lines starting with "#" hold no parameter.
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        const QStringList fields = line.split(QLatin1Char('\t'));
        // Each remaining line needs exactly five tab-separated fields. Counting from zero, field 2
        // is the name and field 3 the value; the count check also protects the at() calls below.
        QCOMPARE(fields.count(), 5);
        found << fields.at(2);
        values << fields.at(3).toDouble();
    }
    // Fails on a missing, extra or reordered parameter. From here on, found and values run in
    // parallel, with index i meaning the same parameter in both.
    QCOMPARE(found, names);

    // The metadata the offline vehicle gets describes each one; a PX4 stand-in holds its default.
    const QString metaDataFile = plugin->internalParameterMetaDataFile(&vehicle);
    QVERIFY2(QFile::exists(metaDataFile), qPrintable(metaDataFile));
    // The test owns the loaded object, and the unique_ptr frees it even when a failed check
    // returns early.
    std::unique_ptr<QObject> metaData(plugin->loadParameterMetaData(metaDataFile));
    QVERIFY(metaData);
    for (int i = 0; i < found.count(); ++i) {
        FactMetaData* described = plugin->_getMetaDataForFact(metaData.get(), found.at(i), FactMetaData::valueTypeFloat,
                                                              static_cast<MAV_TYPE>(vehicleType));
        QVERIFY(described);
        // A description returned under another name would not count as metadata for this
        // parameter.
        QCOMPARE(described->name(), found.at(i));
        if (autopilot == MAV_AUTOPILOT_PX4) {
            // QCOMPARE compares doubles with a small relative tolerance, so harmless rounding does
            // not fail the row. The ArduPilot rows check only that a description with the right
            // name exists.
            QCOMPARE(described->rawDefaultValue().toDouble(), values.at(i));
        }
    }
}

// The generated moc code is included after this because the Q_OBJECT class is defined in a source
// file and must be visible to it.
QTEST_MAIN(TestPluginResources)
#include "tst_PluginResources.moc"
