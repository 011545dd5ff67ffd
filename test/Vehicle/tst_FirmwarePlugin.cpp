/*
 * Qt Test cases that pin what the base firmware plugin answers and how the manager picks a plugin
 * for an autopilot and vehicle type. A small factory at namespace scope stands in for a firmware
 * family, so that both the served pair and the fallback to the generic plugin can be observed. The
 * fixture is rebuilt around each test and the manager pointer is taken from its toolbox, while
 * that factory and its query counter last for the whole process. The table-driven tests read their
 * rows from the matching _data slot. Several checks compare addresses instead of contents, because
 * sharing one object is the behaviour under test.
 */
#include "CameraMetaData.h"
#include "FirmwarePlugin.h"
#include "FirmwarePluginManager.h"
#include "VehicleTestFixture.h"
#include "VyrToolbox.h"

#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QFile>
#include <QtTest>

namespace {

/// A family that serves ArduPilot fixed-wing vehicles only and counts how often it is asked
/// for its firmware classes.
class FixedWingOnlyFactory : public FirmwarePluginFactory
{
public:
    FirmwarePlugin* firmwarePluginForAutopilot(MAV_AUTOPILOT autopilotType, MAV_TYPE vehicleType) override
    {
        // Both values must match. Returning null declines the pair, and pluginChoice expects the
        // manager to answer such a pair with the generic plugin.
        if (autopilotType == MAV_AUTOPILOT_ARDUPILOTMEGA && vehicleType == MAV_TYPE_FIXED_WING) {
            return &plugin;
        }
        return nullptr;
    }
    QList<FirmwareClass_t> supportedFirmwareClasses() const override
    {
        ++classQueries;
        return { FirmwareClassArduPilot };
    }
    QList<VyrMAVLink::VehicleClass_t> supportedVehicleClasses() const override
    {
        return { VyrMAVLink::FixedWing };
    }

    // Held by value, so callers get a pointer they do not own. It stays the same address across
    // fixture rebuilds, which the address checks in pluginChoice and cameraListShared rely on.
    FirmwarePlugin plugin;
    // Mutable because the counting happens inside a const override. It is never reset, so tests
    // must compare against a reading taken beforehand.
    mutable int    classQueries = 0;
};

// Constructed during static initialisation, before main runs, and therefore before any test or
// fixture sets up a manager. Nothing else in the tests adds it to the manager explicitly.
FixedWingOnlyFactory fixedWingFactory;

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in declaration order. A
// slot named with the suffix _data supplies the rows for its namesake and is not run as a test
// itself.
class TestFirmwarePlugin : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and again before each data row. The manager has to be fetched
    // anew because it comes from the toolbox that setUp has just built.
    void init()     { _fixture.setUp(); _manager = _fixture.toolbox()->firmwarePluginManager(); }
    void cleanup()  { _fixture.tearDown(); }

    void flightMode_data();
    void flightMode();
    void setFlightModeUnsupported();
    void guidedActionsShowMessage();
    void pluginChoice();
    void supportedFirmwareClassesCached();
    void supportedVehicleClasses();
    void missionCommandOverrides_data();
    void missionCommandOverrides();
    void indicatorsShared();
    void baseDefaults();
    void cameraList_data();
    void cameraList();
    void cameraListShared();

private:
    VehicleTestFixture      _fixture;
    FirmwarePluginManager*  _manager = nullptr;
};

// The rows treat base mode as a set of MAVLink flag bits: 0x01 custom, 0x02 test, 0x04 auto, 0x08
// guided, 0x10 stabilize, 0x40 manual, 0x80 armed.
void TestFirmwarePlugin::flightMode_data()
{
    QTest::addColumn<int>("baseMode");
    QTest::addColumn<uint>("customMode");
    QTest::addColumn<QString>("expected");

    // A base mode of zero wins over the custom mode, so 1234 must not show up in the text.
    QTest::newRow("preflight")        << 0x00 << 1234u       << QStringLiteral("PreFlight");
    // 0x81 is armed plus custom. The custom bit alone selects the hexadecimal form, and the armed
    // bit adds nothing.
    QTest::newRow("custom")           << 0x81 << 0x3a0000u   << QStringLiteral("Custom:0x3a0000");
    QTest::newRow("custom zero")      << 0x01 << 0u          << QStringLiteral("Custom:0x0");
    QTest::newRow("auto")             << 0x04 << 0u          << QStringLiteral("Auto");
    QTest::newRow("manual stabilize") << 0x50 << 0u          << QStringLiteral("Manual Stabilize");
    QTest::newRow("stabilize auto")   << 0x14 << 0u          << QStringLiteral("Stabilize Auto");
    // 0x5e is 0x40 + 0x10 + 0x08 + 0x04 + 0x02. The names are expected from the highest bit to the
    // lowest, joined by single spaces.
    QTest::newRow("all five")         << 0x5e << 0u          << QStringLiteral("Manual Stabilize Guided Auto Test");
    // Armed is not a mode, yet the base mode is not zero either, so the result is an empty string
    // and not "PreFlight".
    QTest::newRow("armed only")       << 0x80 << 0u          << QString();
}

void TestFirmwarePlugin::flightMode()
{
    QFETCH(int, baseMode);
    QFETCH(uint, customMode);
    QFETCH(QString, expected);
    FirmwarePlugin* plugin = _manager->firmwarePluginForAutopilot(MAV_AUTOPILOT_GENERIC, MAV_TYPE_QUADROTOR);
    QCOMPARE(plugin->flightMode(uint8_t(baseMode), customMode), expected);
}

void TestFirmwarePlugin::setFlightModeUnsupported()
{
    FirmwarePlugin* plugin = _manager->firmwarePluginForAutopilot(MAV_AUTOPILOT_GENERIC, MAV_TYPE_QUADROTOR);
    // Non-zero starting values, so that a call which cleared the outputs before failing would be
    // noticed.
    uint8_t baseMode = 7;
    uint32_t customMode = 9;
    // Has to be announced before the call. The text must match exactly, and the test fails if the
    // warning never appears.
    QTest::ignoreMessage(QtWarningMsg, "FirmwarePlugin::setFlightMode called on base class, not supported");
    QVERIFY(!plugin->setFlightMode(QStringLiteral("Auto"), &baseMode, &customMode));
    QCOMPARE(int(baseMode), 7);
    QCOMPARE(customMode, 9u);
}

void TestFirmwarePlugin::guidedActionsShowMessage()
{
    FirmwarePlugin* plugin = _manager->firmwarePluginForAutopilot(MAV_AUTOPILOT_GENERIC, MAV_TYPE_QUADROTOR);
    plugin->guidedModeLand(nullptr);
    plugin->guidedModeTakeoff(nullptr, 20);
    plugin->pauseVehicle(nullptr);
    // One identical message per call, three in all. The comparison covers the whole list, so a
    // message left by the fixture's own setup would break it too.
    QCOMPARE(_fixture.feedback.messages, QStringList(QVector<QString>(3, QStringLiteral("Guided mode not supported by Vehicle.")).toList()));
    QVERIFY(!plugin->isCapable(nullptr, FirmwarePlugin::GuidedModeCapability));
    QCOMPARE(plugin->minimumTakeoffAltitude(nullptr), 10.0);
}

void TestFirmwarePlugin::pluginChoice()
{
    FirmwarePlugin* generic = _manager->firmwarePluginForAutopilot(MAV_AUTOPILOT_GENERIC, MAV_TYPE_QUADROTOR);
    QVERIFY(generic);
    QCOMPARE(_manager->firmwarePluginForAutopilot(MAV_AUTOPILOT_INVALID, MAV_TYPE_GCS), generic);
    // An autopilot number that no factory claims must still yield the generic plugin, not null.
    QCOMPARE(_manager->firmwarePluginForAutopilot(static_cast<MAV_AUTOPILOT>(77), MAV_TYPE_QUADROTOR), generic);
    // The registered family serves its own pair; a pair it declines falls back to the generic plugin.
    QCOMPARE(_manager->firmwarePluginForAutopilot(MAV_AUTOPILOT_ARDUPILOTMEGA, MAV_TYPE_FIXED_WING), &fixedWingFactory.plugin);
    QCOMPARE(_manager->firmwarePluginForAutopilot(MAV_AUTOPILOT_ARDUPILOTMEGA, MAV_TYPE_QUADROTOR), generic);
}

void TestFirmwarePlugin::supportedFirmwareClassesCached()
{
    // A manager of its own: the toolbox's one was asked already while the tools were wired.
    FirmwarePluginManager manager(nullptr, nullptr);
    // Baseline reading, since managers built for earlier tests have already raised the shared
    // counter.
    const int queriesBefore = fixedWingFactory.classQueries;
    const QList<FirmwareClass_t> first = manager.supportedFirmwareClasses();
    const QList<FirmwareClass_t> second = manager.supportedFirmwareClasses();
    // This test's family registered before the built-in ones; the generic class comes last.
    QCOMPARE(first, (QList<FirmwareClass_t>{FirmwareClassArduPilot, FirmwareClassPX4, FirmwareClassGeneric}));
    QCOMPARE(second, first);
    // Two calls may cost one query only: the first asks the factory, the second must be answered
    // from the stored list.
    QCOMPARE(fixedWingFactory.classQueries, queriesBefore + 1);
}

void TestFirmwarePlugin::supportedVehicleClasses()
{
    QTest::ignoreMessage(QtWarningMsg, "Request for unknown firmware plugin factory 5");
    QVERIFY(_manager->supportedVehicleClasses(static_cast<FirmwareClass_t>(5)).isEmpty());
    QCOMPARE(_manager->supportedVehicleClasses(FirmwareClassGeneric),
             (QList<VyrMAVLink::VehicleClass_t>{VyrMAVLink::FixedWing, VyrMAVLink::RoverBoat, VyrMAVLink::Sub,
                                                VyrMAVLink::MultiRotor, VyrMAVLink::VTOL}));
    // This list comes from the factory above, which names fixed wing as its sole class.
    QCOMPARE(_manager->supportedVehicleClasses(FirmwareClassArduPilot), QList<VyrMAVLink::VehicleClass_t>{VyrMAVLink::FixedWing});
}

void TestFirmwarePlugin::missionCommandOverrides_data()
{
    QTest::addColumn<int>("vehicleClass");
    QTest::addColumn<QString>("file");
    QTest::newRow("generic")    << 0  << QStringLiteral(":/json/MavCmdInfoCommon.json");
    QTest::newRow("fixed wing") << 1  << QStringLiteral(":/json/MavCmdInfoFixedWing.json");
    QTest::newRow("multirotor") << 2  << QStringLiteral(":/json/MavCmdInfoMultiRotor.json");
    QTest::newRow("rover")      << 10 << QStringLiteral(":/json/MavCmdInfoRover.json");
    QTest::newRow("sub")        << 12 << QStringLiteral(":/json/MavCmdInfoSub.json");
    QTest::newRow("vtol")       << 20 << QStringLiteral(":/json/MavCmdInfoVTOL.json");
    QTest::newRow("airship")    << 7  << QString();
}

void TestFirmwarePlugin::missionCommandOverrides()
{
    QFETCH(int, vehicleClass);
    QFETCH(QString, file);
    FirmwarePlugin* plugin = _manager->firmwarePluginForAutopilot(MAV_AUTOPILOT_GENERIC, MAV_TYPE_QUADROTOR);
    // An empty expected name doubles as the mark for the rejected class. The warning text contains
    // the number 7, so another rejected class would need its own text here.
    if (file.isEmpty()) {
        QTest::ignoreMessage(QtWarningMsg, "FirmwarePlugin::missionCommandOverrides called with bad VehicleClass_t: 7");
    }
    QCOMPARE(plugin->missionCommandOverrides(static_cast<VyrMAVLink::VehicleClass_t>(vehicleClass)), file);
    // The ":/" prefix means a Qt resource, so this also checks that the named file is built into
    // the test binary.
    QVERIFY(file.isEmpty() || QFile::exists(file));
}

void TestFirmwarePlugin::indicatorsShared()
{
    FirmwarePlugin* plugin = _manager->firmwarePluginForAutopilot(MAV_AUTOPILOT_GENERIC, MAV_TYPE_QUADROTOR);
    const QVariantList& first = plugin->toolIndicators(nullptr);
    const QVariantList& second = plugin->toolIndicators(nullptr);
    // Equal addresses show that both calls hand out one list. Had they returned copies, the two
    // references would be bound to separate temporaries and this would fail.
    QCOMPARE(&first, &second);
    QCOMPARE(first.count(), 5);
    QCOMPARE(first.first().toUrl(), QUrl(QStringLiteral("qrc:/toolbar/MessageIndicator.qml")));
    QCOMPARE(first.last().toUrl(), QUrl(QStringLiteral("qrc:/toolbar/BatteryIndicator.qml")));
    const QVariantList& modes = plugin->modeIndicators(nullptr);
    QCOMPARE(modes.count(), 3);
    QCOMPARE(modes.at(1).toUrl(), QUrl(QStringLiteral("qrc:/toolbar/MultiVehicleSelector.qml")));
    QCOMPARE(plugin->remoteIdIndicator(nullptr).toUrl(), QUrl(QStringLiteral("qrc:/toolbar/RemoteIdIndicator.qml")));
}

void TestFirmwarePlugin::baseDefaults()
{
    FirmwarePlugin* plugin = _manager->firmwarePluginForAutopilot(MAV_AUTOPILOT_GENERIC, MAV_TYPE_QUADROTOR);
    mavlink_message_t message{};
    message.msgid = MAVLINK_MSG_ID_ATTITUDE;
    QVERIFY(plugin->adjustIncomingMavlinkMessage(nullptr, &message));
    // The top bit of the 16-bit value is set, so a sign-extending conversion would give 0xFFFFBEEF
    // and be caught.
    QCOMPARE(plugin->highLatencyCustomModeTo32Bits(0xBEEF), 0xBEEFu);
    QCOMPARE(plugin->getHobbsMeter(nullptr), QStringLiteral("Not Supported"));
    QCOMPARE(plugin->vehicleImageOpaque(nullptr), QStringLiteral("/qmlimages/vehicleArrowOpaque.svg"));
    QVERIFY(plugin->paramNameRemapMajorVersionMap().isEmpty());
    QCOMPARE(plugin->remapParamNameHighestMinorVersion(3), 0);
    // Start at 0 so that the -1 checked below can only have been written by the call.
    int major = 0, minor = 0;
    plugin->getParameterMetaDataVersionInfo(QStringLiteral("x.xml"), major, minor);
    QCOMPARE(major, -1);
    QCOMPARE(minor, -1);
}

void TestFirmwarePlugin::cameraList_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("canonicalName");
    QTest::addColumn<QString>("brand");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QVariantList>("optics");   // sensor w, h, image w, h, focal length, min trigger interval
    QTest::addColumn<bool>("fixedOrientation");
    QTest::addColumn<QString>("deprecatedName");

    // The index is a position in the camera list. Inserting a camera in the middle shifts the
    // index of each later row, and changes the total of 37 that two tests expect.
    QTest::newRow("first") << 0 << QStringLiteral("Canon S100 PowerShot") << QStringLiteral("Canon") << QStringLiteral("S100 PowerShot")
                           << QVariantList{7.6, 5.7, 4000.0, 3000.0, 5.2, 0.0} << false << QStringLiteral("Canon S100 PowerShot");
    QTest::newRow("parrot rgb") << 5 << QStringLiteral("Parrot Sequioa RGB") << QStringLiteral("Parrot") << QStringLiteral("Sequioa RGB")
                                << QVariantList{6.17, 4.63, 4608.0, 3456.0, 4.9, 1.0} << false << QStringLiteral("Parrot Sequioa RGB");
    QTest::newRow("parrot mono") << 6 << QStringLiteral("Parrot Sequioa Monochrome") << QStringLiteral("Parrot") << QStringLiteral("Sequioa Monochrome")
                                 << QVariantList{4.8, 3.6, 1280.0, 960.0, 4.0, 0.8} << false << QStringLiteral("Parrot Sequioa Monochrome");
    QTest::newRow("no old name") << 11 << QStringLiteral("Sentera 6X Sensor") << QStringLiteral("Sentera") << QStringLiteral("6X Sensor")
                                 << QVariantList{6.57, 4.93, 1904.0, 1428.0, 8.0, 0.2} << false << QString();
    QTest::newRow("fixed") << 16 << QStringLiteral("Sony a7R II Zeiss 21mm f/2.8") << QStringLiteral("Sony") << QStringLiteral("a7R II Zeiss 21mm f/2.8")
                           << QVariantList{35.814, 23.876, 7952.0, 5304.0, 21.0, 1.0} << true << QStringLiteral("Sony a7R II Zeiss 21mm f/2.8");
    QTest::newRow("yuneec e90") << 32 << QStringLiteral("Yuneec E90") << QStringLiteral("Yuneec") << QStringLiteral("E90")
                                << QVariantList{13.3056, 8.656, 5472.0, 3648.0, 8.29, 1.3} << true << QStringLiteral("Yuneec E90");
    // This camera and the next share brand and model; only the canonical name tells them apart.
    QTest::newRow("wiris thermal") << 35 << QStringLiteral("Workswell Wiris Security Thermal Camera") << QStringLiteral("Workswell")
                                   << QStringLiteral("Wiris Security") << QVariantList{13.6, 10.2, 800.0, 600.0, 35.0, 1.8} << false << QString();
    QTest::newRow("wiris visual") << 36 << QStringLiteral("Workswell Wiris Security Visual Camera") << QStringLiteral("Workswell")
                                  << QStringLiteral("Wiris Security") << QVariantList{4.826, 3.556, 1920.0, 1080.0, 4.3, 1.8} << false << QString();
}

void TestFirmwarePlugin::cameraList()
{
    QFETCH(int, index);
    QFETCH(QString, canonicalName);
    QFETCH(QString, brand);
    QFETCH(QString, model);
    QFETCH(QVariantList, optics);
    QFETCH(bool, fixedOrientation);
    QFETCH(QString, deprecatedName);

    FirmwarePlugin* plugin = _manager->firmwarePluginForAutopilot(MAV_AUTOPILOT_GENERIC, MAV_TYPE_QUADROTOR);
    const QVariantList& cameras = plugin->cameraList(nullptr);
    // A failed comparison leaves the function, so the count also guards the lookup below: the
    // highest index used is 36.
    QCOMPARE(cameras.count(), 37);
    auto camera = qobject_cast<CameraMetaData*>(cameras.at(index).value<QObject*>());
    QVERIFY(camera);
    QCOMPARE(camera->canonicalName(), canonicalName);
    QCOMPARE(camera->brand(), brand);
    QCOMPARE(camera->model(), model);
    // QCOMPARE on doubles allows a tiny relative error, but an expected 0.0, as in the first row's
    // trigger interval, matches zero only.
    QCOMPARE(camera->sensorWidth(), optics.at(0).toDouble());
    QCOMPARE(camera->sensorHeight(), optics.at(1).toDouble());
    QCOMPARE(camera->imageWidth(), optics.at(2).toDouble());
    QCOMPARE(camera->imageHeight(), optics.at(3).toDouble());
    QCOMPARE(camera->focalLength(), optics.at(4).toDouble());
    QCOMPARE(camera->minTriggerInterval(), optics.at(5).toDouble());
    QVERIFY(camera->landscape());
    QCOMPARE(camera->fixedOrientation(), fixedOrientation);
    QCOMPARE(camera->deprecatedTranslatedName(), deprecatedName);
    // QML reads the same values as properties.
    QCOMPARE(camera->property("canonicalName").toString(), canonicalName);
    // An unknown property name would convert to 0.0, which no row has as its focal length.
    QCOMPARE(camera->property("focalLength").toDouble(), optics.at(4).toDouble());
}

void TestFirmwarePlugin::cameraListShared()
{
    FirmwarePlugin* generic = _manager->firmwarePluginForAutopilot(MAV_AUTOPILOT_GENERIC, MAV_TYPE_QUADROTOR);
    const QVariantList& fromGeneric = generic->cameraList(nullptr);
    const QVariantList& fromFamily  = fixedWingFactory.plugin.cameraList(nullptr);
    QCOMPARE(&fromGeneric, &fromFamily);

    // A set drops duplicates, so reaching 37 names proves that no two cameras share a canonical
    // name.
    QSet<QString> names;
    for (const QVariant& entry : fromGeneric) {
        names.insert(qobject_cast<CameraMetaData*>(entry.value<QObject*>())->canonicalName());
    }
    QCOMPARE(names.count(), 37);

    // The generic plugin goes with the toolbox; the cameras stay for the next one.
    QPointer<QObject> first = fromGeneric.first().value<QObject*>();
    // From here on the old generic plugin and manager must not be used, hence the new lookups. The
    // fixture is set up again at once, so that cleanup has a live one to tear down.
    _fixture.tearDown();
    _fixture.setUp();
    _manager = _fixture.toolbox()->firmwarePluginManager();
    // QPointer turns null when its object is destroyed, which lets this check survival without
    // touching a dangling pointer.
    QVERIFY(first);
    FirmwarePlugin* newGeneric = _manager->firmwarePluginForAutopilot(MAV_AUTOPILOT_GENERIC, MAV_TYPE_QUADROTOR);
    QCOMPARE(newGeneric->cameraList(nullptr).first().value<QObject*>(), first.data());
}

// Generates main. The moc output has to be included after it because the class with Q_OBJECT is
// declared in a source file, not a header.
QTEST_MAIN(TestFirmwarePlugin)
#include "tst_FirmwarePlugin.moc"
