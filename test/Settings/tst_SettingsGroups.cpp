/*
 * Checks the settings manager, its groups and their facts against a real settings store. One
 * SettingsTestEnvironment serves the whole run, while init() empties the store and builds a new
 * plugin and manager before each test function and data row. Data rows name groups and facts as
 * text, and _group() and _fact() turn those names into objects through Qt's property system. The
 * tests then compare what a fact holds with what a separate QSettings object finds in the store.
 * Where a restart has to be imitated, the test replaces the manager and fetches the fact again,
 * because a fact reads the store only once.
 */
#include <QtTest>

#include "SettingsManager.h"
#include "SettingsStoreCheck.h"
#include "SettingsTestEnvironment.h"
#include "VyrCorePlugin.h"

#include <QMetaProperty>
#include <QQmlEngine>
#include <QSignalSpy>

#include <memory>

// Placement of every group's keys in the INI store, defaults, visibility and the
// lazy-read / immediate-write rules of settings facts.
class TestSettingsGroups : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void everyDeclaredSettingHasMetaData_data();
    void everyDeclaredSettingHasMetaData();
    void iniPlacement_data();
    void iniPlacement();
    void defaults_data();
    void defaults();
    void fontSizeLimitsKeepNoneChosenDefault();
    void restartFlag_data();
    void restartFlag();
    void neverChangedSettingHasNoKey();
    void storedValueIsReadAtFirstAccess();
    void damagedStoredValueReadAsDefault_data();
    void damagedStoredValueReadAsDefault();
    void accessorReturnsSameObject();
    void equalValueWritesNothingForcedSetWrites();
    void hiddenSettingHoldsDefaultAndWritesIt();
    void unwritableStoreToldOnce_data();
    void unwritableStoreToldOnce();
    void amendmentOnlyInAppGroup();
    void visibleSetterAlwaysEmits();
    void managerPropertiesAndOwnership();

private:
    SettingsGroup* _group(const QString& accessor);
    Fact* _fact(const QString& accessor, const QString& factName);

    // Members are destroyed in reverse order of declaration, so the environment outlives the
    // plugin and the manager.
    std::unique_ptr<SettingsTestEnvironment>    _env;
    std::unique_ptr<VyrCorePlugin>              _plugin;
    std::unique_ptr<SettingsManager>            _manager;
};

void TestSettingsGroups::initTestCase()
{
    _env.reset(new SettingsTestEnvironment);
}

void TestSettingsGroups::init()
{
    // The store is emptied before the new manager exists, so no fact can pick up a key left by the
    // previous row. The plugin comes before the manager because the defaults of the application
    // group pass through it: it raises indoorPalette from 0 to 1, for example.
    _env->clearStore();
    _plugin.reset(new VyrCorePlugin(nullptr, nullptr));
    _manager.reset(new SettingsManager(nullptr, nullptr));
    _manager->setToolbox(nullptr);
}

void TestSettingsGroups::cleanup()
{
    // Reverse order of init(): the manager goes while the plugin still exists. Without this step,
    // reset() in init() would construct the new plugin before deleting the old one, and two would
    // exist for a moment.
    _manager.reset();
    _plugin.reset();
}

// Gives null both for a name that is no property of the manager, where property() returns an
// invalid variant, and for an object that is not a settings group. Callers therefore check the
// result before using it.
SettingsGroup* TestSettingsGroups::_group(const QString& accessor)
{
    // The temporary byte array lives until the end of the whole expression, so the pointer from
    // constData() stays valid during the call.
    QObject* group = _manager->property(accessor.toLatin1().constData()).value<QObject*>();
    return qobject_cast<SettingsGroup*>(group);
}

Fact* TestSettingsGroups::_fact(const QString& accessor, const QString& factName)
{
    SettingsGroup* group = _group(accessor);
    if (!group) {
        return nullptr;
    }
    // Reading the property runs the group's accessor, and the first such read creates the setting
    // and loads its stored value. Calling _fact() therefore fixes the moment of loading: whatever
    // a test wants the fact to find must be in the store by then.
    return group->property(factName.toLatin1().constData()).value<Fact*>();
}

void TestSettingsGroups::everyDeclaredSettingHasMetaData_data()
{
    QTest::addColumn<QString>("accessor");
    // Number of Fact* properties that the group's own class declares. Adding a setting to a group
    // means raising its number here.
    QTest::addColumn<int>("settingCount");

    QTest::newRow("Units")                << "unitsSettings"                << 6;
    QTest::newRow("App")                  << "appSettings"                  << 41;  // the 40 settings and linzToken
    QTest::newRow("AutoConnect")          << "autoConnectSettings"          << 15;
    QTest::newRow("Video")                << "videoSettings"                << 18;
    QTest::newRow("FlightMap")            << "flightMapSettings"            << 2;
    QTest::newRow("RTK")                  << "rtkSettings"                  << 7;
    QTest::newRow("FlyView")              << "flyViewSettings"              << 10;
    QTest::newRow("PlanView")             << "planViewSettings"             << 6;
    QTest::newRow("BrandImage")           << "brandImageSettings"           << 2;
    QTest::newRow("OfflineMaps")          << "offlineMapsSettings"          << 3;
    QTest::newRow("FirmwareUpgrade")      << "firmwareUpgradeSettings"      << 8;   // and the two release-check hosts, the frame parameter host and tag, the firmware download host
    QTest::newRow("ADSBVehicleManager")   << "adsbVehicleManagerSettings"   << 3;
    QTest::newRow("RemoteId")             << "remoteIdSettings"             << 15;
    QTest::newRow("MapProviders")         << "mapProviderSettings"          << 19;  // service hosts (geocoding too), internet check
    QTest::newRow("APMMavlinkStreamRate") << "apmMavlinkStreamRateSettings" << 7;
}

void TestSettingsGroups::everyDeclaredSettingHasMetaData()
{
    QFETCH(QString, accessor);
    QFETCH(int, settingCount);

    SettingsGroup* group = _group(accessor);
    QVERIFY(group);

    // Reading every Fact property creates every setting; one without metadata would end the
    // process here.
    int count = 0;
    const QMetaObject* metaObject = group->metaObject();
    // Starting at propertyOffset() skips inherited properties such as objectName, so only those of
    // the concrete group class are counted.
    for (int i = metaObject->propertyOffset(); i < metaObject->propertyCount(); i++) {
        const QMetaProperty property = metaObject->property(i);
        // typeName() returns a plain C string; wrapping it in QByteArray compares the characters
        // rather than two pointers. The match is exact, so a property declared with another
        // pointer type is passed over and leaves the count short.
        if (QByteArray(property.typeName()) != "Fact*") {
            continue;
        }
        Fact* fact = property.read(group).value<Fact*>();
        QVERIFY2(fact, property.name());
        // The fact's name also forms its key in the store, so an accessor that creates its fact
        // under a different name than the property is caught here.
        QCOMPARE(fact->name(), QString::fromLatin1(property.name()));
        count++;
    }
    QCOMPARE(count, settingCount);
    // The loop above finds properties without metadata; this finds the opposite, metadata without
    // a property, which makes the map larger than the count. The units group is left out because
    // its metadata file declares no settings.
    if (accessor != QLatin1String("unitsSettings")) {
        QCOMPARE(group->metaDataMap().count(), settingCount);
    }
}

void TestSettingsGroups::iniPlacement_data()
{
    QTest::addColumn<QString>("accessor");
    QTest::addColumn<QString>("factName");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expectedKey");
    // The key that would appear if the section were chosen by the wrong rule. Application settings
    // have no section, so theirs carries an "App/" prefix. AutoConnect is stored under LinkManager
    // and BrandImage under Branding, so theirs use the group's own name. For the remaining groups
    // it is the bare setting name.
    QTest::addColumn<QString>("wrongKey");

    QTest::newRow("App top level")      << "appSettings" << "savePath" << QVariant("/tmp/x") << "savePath" << "App/savePath";
    QTest::newRow("App bool")           << "appSettings" << "audioMuted" << QVariant(true) << "audioMuted" << "App/audioMuted";
    QTest::newRow("AutoConnect")        << "autoConnectSettings" << "udpListenPort" << QVariant(14551u) << "LinkManager/udpListenPort" << "AutoConnect/udpListenPort";
    QTest::newRow("BrandImage")         << "brandImageSettings" << "userBrandImageIndoor" << QVariant("/img.svg") << "Branding/userBrandImageIndoor" << "BrandImage/userBrandImageIndoor";
    QTest::newRow("Units")              << "unitsSettings" << "speedUnits" << QVariant(4u) << "Units/speedUnits" << "speedUnits";
    QTest::newRow("Video")              << "videoSettings" << "udpPort" << QVariant(5601u) << "Video/udpPort" << "udpPort";
    QTest::newRow("FlightMap")          << "flightMapSettings" << "mapType" << QVariant("Satellite") << "FlightMap/mapType" << "mapType";
    QTest::newRow("RTK")                << "rtkSettings" << "surveyInAccuracyLimit" << QVariant(1.5) << "RTK/surveyInAccuracyLimit" << "surveyInAccuracyLimit";
    QTest::newRow("FlyView")            << "flyViewSettings" << "lockNoseUpCompass" << QVariant(true) << "FlyView/lockNoseUpCompass" << "lockNoseUpCompass";
    QTest::newRow("PlanView")           << "planViewSettings" << "vtolTransitionDistance" << QVariant(250.0) << "PlanView/vtolTransitionDistance" << "vtolTransitionDistance";
    QTest::newRow("OfflineMaps")        << "offlineMapsSettings" << "maxTilesForDownload" << QVariant(5000u) << "OfflineMaps/maxTilesForDownload" << "maxTilesForDownload";
    QTest::newRow("FirmwareUpgrade")    << "firmwareUpgradeSettings" << "defaultFirmwareType" << QVariant(3u) << "FirmwareUpgrade/defaultFirmwareType" << "defaultFirmwareType";
    // This port is held as text, unlike udpListenPort, so the row must give a string for the type
    // comparison at the end of the test to pass.
    QTest::newRow("ADSB")               << "adsbVehicleManagerSettings" << "adsbServerPort" << QVariant("30004") << "ADSBVehicleManager/adsbServerPort" << "adsbServerPort";
    QTest::newRow("RemoteId")           << "remoteIdSettings" << "customDescription" << QVariant("Survey") << "RemoteId/customDescription" << "customDescription";
    QTest::newRow("MapProviders")       << "mapProviderSettings" << "bingTileHost" << QVariant("127.0.0.1:81") << "MapProviders/bingTileHost" << "bingTileHost";
    QTest::newRow("APMMavlinkStreamRate") << "apmMavlinkStreamRateSettings" << "streamRateExtra1" << QVariant(5) << "APMMavlinkStreamRate/streamRateExtra1" << "streamRateExtra1";
}

void TestSettingsGroups::iniPlacement()
{
    QFETCH(QString, accessor);
    QFETCH(QString, factName);
    QFETCH(QVariant, value);
    QFETCH(QString, expectedKey);
    QFETCH(QString, wrongKey);

    Fact* fact = _fact(accessor, factName);
    QVERIFY(fact);
    fact->setRawValue(value);

    // QSettings objects on the same store share their data within a process, so a key written by
    // setRawValue() shows up here without a sync().
    QSettings settings;
    QVERIFY2(settings.contains(expectedKey), qPrintable(expectedKey));
    QVERIFY(!settings.contains(wrongKey));
    // Compared as text, so the row does not depend on the type in which the store hands the value
    // back.
    QCOMPARE(settings.value(expectedKey).toString(), value.toString());

    // A new group reads the value back in the fact's type.
    _manager.reset(new SettingsManager(nullptr, nullptr));
    _manager->setToolbox(nullptr);
    // Replacing the manager also deleted its groups, which are its children, so the earlier
    // pointer must not be used any more and the fact is looked up afresh.
    Fact* reread = _fact(accessor, factName);
    QVERIFY(reread);
    QCOMPARE(reread->rawValue(), value);
    QCOMPARE(reread->rawValue().toString(), value.toString());
    // QVariant equality lets different numeric types match, so 5 and 5u compare equal. The type
    // therefore needs a check of its own.
    QCOMPARE(int(reread->rawValue().userType()), int(value.userType()));
}

void TestSettingsGroups::defaults_data()
{
    QTest::addColumn<QString>("accessor");
    QTest::addColumn<QString>("factName");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("udpListenPort")      << "autoConnectSettings" << "udpListenPort" << QVariant(14550u);
    QTest::newRow("udpTargetHostPort")  << "autoConnectSettings" << "udpTargetHostPort" << QVariant(14550u);
    QTest::newRow("nmeaPort")           << "autoConnectSettings" << "autoConnectNmeaPort" << QVariant("Disabled");
    QTest::newRow("nmeaBaud")           << "autoConnectSettings" << "autoConnectNmeaBaud" << QVariant(4800u);
    QTest::newRow("nmeaUdpPort")        << "autoConnectSettings" << "nmeaUdpPort" << QVariant(14401u);
    QTest::newRow("adsbPort text")      << "adsbVehicleManagerSettings" << "adsbServerPort" << QVariant("30003");
    QTest::newRow("adsbHost")           << "adsbVehicleManagerSettings" << "adsbServerHostAddress" << QVariant("127.0.0.1");
    QTest::newRow("mapProvider")        << "flightMapSettings" << "mapProvider" << QVariant("Bing");
    QTest::newRow("mapType")            << "flightMapSettings" << "mapType" << QVariant("Hybrid");
    QTest::newRow("operatorId")         << "remoteIdSettings" << "openDroneIdOperatorId" << QVariant(QString());
    QTest::newRow("customDescription")  << "remoteIdSettings" << "customDescription" << QVariant("Flight testing");
    QTest::newRow("selectedDescription") << "remoteIdSettings" << "seletedDescriptionFromOptions" << QVariant(" ");
    QTest::newRow("descriptionOptions") << "remoteIdSettings" << "flightDescriptionOptions" << QVariant("Survey flight\nSurveillance flight\nTest flight");
    QTest::newRow("operatorLocation")   << "remoteIdSettings" << "operatorLocationType" << QVariant(1u);
    QTest::newRow("guidedMax")          << "flyViewSettings" << "guidedMaximumAltitude" << QVariant(121.92);
    QTest::newRow("goToDistance")       << "flyViewSettings" << "maxGoToLocationDistance" << QVariant(1000.0);
    QTest::newRow("vtolTransition")     << "planViewSettings" << "vtolTransitionDistance" << QVariant(300.0);
    QTest::newRow("showMissionStatus")  << "planViewSettings" << "showMissionItemStatus" << QVariant(true);
    QTest::newRow("surveyInDuration")   << "rtkSettings" << "surveyInMinObservationDuration" << QVariant(180u);
    QTest::newRow("minZoom")            << "offlineMapsSettings" << "minZoomLevelDownload" << QVariant(13u);
    QTest::newRow("maxTiles")           << "offlineMapsSettings" << "maxTilesForDownload" << QVariant(100000u);
    QTest::newRow("fwDefault")          << "firmwareUpgradeSettings" << "defaultFirmwareType" << QVariant(12u);
    QTest::newRow("videoUdpPort")       << "videoSettings" << "udpPort" << QVariant(5600u);
    QTest::newRow("videoFit")           << "videoSettings" << "videoFit" << QVariant(1u);
    QTest::newRow("maxVideoSize")       << "videoSettings" << "maxVideoSize" << QVariant(10240u);
    QTest::newRow("rtspTimeout")        << "videoSettings" << "rtspTimeout" << QVariant(8u);
    QTest::newRow("videoSource")        << "videoSettings" << "videoSource" << QVariant("Video Stream Disabled");
    QTest::newRow("streamRatePosition") << "apmMavlinkStreamRateSettings" << "streamRatePosition" << QVariant(3);
    QTest::newRow("streamRateExtra1")   << "apmMavlinkStreamRateSettings" << "streamRateExtra1" << QVariant(10);
    QTest::newRow("offlineFirmware")    << "appSettings" << "offlineEditingFirmwareClass" << QVariant(12u);
    QTest::newRow("offlineVehicle")     << "appSettings" << "offlineEditingVehicleClass" << QVariant(2u);
    QTest::newRow("cruiseSpeed")        << "appSettings" << "offlineEditingCruiseSpeed" << QVariant(15.0);
    QTest::newRow("batteryAnnounce")    << "appSettings" << "batteryPercentRemainingAnnounce" << QVariant(30u);
    QTest::newRow("fontSize")           << "appSettings" << "appFontPointSize" << QVariant(0u);
    QTest::newRow("followTarget")       << "appSettings" << "followTarget" << QVariant(2u);
    QTest::newRow("forwardHost")        << "appSettings" << "forwardMavlinkHostName" << QVariant("localhost:14445");
    QTest::newRow("apmStreams")         << "appSettings" << "apmStartMavlinkStreams" << QVariant(true);
    QTest::newRow("gstDebugLevel")      << "appSettings" << "gstDebugLevel" << QVariant(0u);
    QTest::newRow("telemetrySave")      << "appSettings" << "telemetrySave" << QVariant(true);
    QTest::newRow("linzToken")          << "appSettings" << "linzToken" << QVariant("k7m2xpq9rhw4tzb3nfy8gsl5ejc");
}

void TestSettingsGroups::defaults()
{
    QFETCH(QString, accessor);
    QFETCH(QString, factName);
    QFETCH(QVariant, expected);

    Fact* fact = _fact(accessor, factName);
    QVERIFY(fact);
    QCOMPARE(fact->rawValue().toString(), expected.toString());
    // The rows write whole numbers as int or unsigned int and have no 8-bit form, so for an 8-bit
    // fact the text comparison above has to be enough.
    if (fact->type() != FactMetaData::valueTypeUint8) {
        QCOMPARE(int(fact->rawValue().userType()), int(expected.userType()));
    }
    QVERIFY(fact->valueEqualsDefault());
}

// The default 0 lies outside the limits 6 to 48 on purpose of the test: it must come through
// unclamped, while the limits still apply to entered text. validate() returns an error text, so
// "5" gives a message and "12" an empty string.
void TestSettingsGroups::fontSizeLimitsKeepNoneChosenDefault()
{
    Fact* fact = _manager->appSettings()->appFontPointSize();
    QCOMPARE(fact->rawValue().toUInt(), 0u);
    QCOMPARE(fact->metaData()->rawMin().toUInt(), 6u);
    QCOMPARE(fact->metaData()->rawMax().toUInt(), 48u);
    QVERIFY(!fact->validate(QStringLiteral("5"), false).isEmpty());
    QVERIFY(fact->validate(QStringLiteral("12"), false).isEmpty());
}

void TestSettingsGroups::restartFlag_data()
{
    QTest::addColumn<QString>("accessor");
    QTest::addColumn<QString>("factName");
    QTest::addColumn<bool>("restart");

    QTest::newRow("RTK accuracy")       << "rtkSettings" << "surveyInAccuracyLimit" << true;
    QTest::newRow("RTK fixed")          << "rtkSettings" << "useFixedBasePosition" << true;
    QTest::newRow("ADSB enabled")       << "adsbVehicleManagerSettings" << "adsbServerConnectEnabled" << true;
    QTest::newRow("ADSB port")          << "adsbVehicleManagerSettings" << "adsbServerPort" << true;
    QTest::newRow("Units speed")        << "unitsSettings" << "speedUnits" << true;
    QTest::newRow("Units weight")       << "unitsSettings" << "weightUnits" << true;
    QTest::newRow("gstDebugLevel")      << "appSettings" << "gstDebugLevel" << true;
    QTest::newRow("apmStreams")         << "appSettings" << "apmStartMavlinkStreams" << true;
    QTest::newRow("decoder")            << "videoSettings" << "forceVideoDecoder" << true;
    // The rows that expect false make sure the flag is not simply set for every setting.
    QTest::newRow("audioMuted")         << "appSettings" << "audioMuted" << false;
    // The open autoconnect link keeps its port until the next start: the user is told so.
    QTest::newRow("udpListenPort")      << "autoConnectSettings" << "udpListenPort" << true;
    QTest::newRow("RemoteId enable")    << "remoteIdSettings" << "enableRemoteID" << false;
}

void TestSettingsGroups::restartFlag()
{
    QFETCH(QString, accessor);
    QFETCH(QString, factName);
    QFETCH(bool, restart);

    Fact* fact = _fact(accessor, factName);
    QVERIFY(fact);
    QCOMPARE(fact->vyrRebootRequired(), restart);
}

void TestSettingsGroups::neverChangedSettingHasNoKey()
{
    // Reading the value creates the fact, and that alone must not store the default. A stored
    // value wins over the default, so a key written here would pin 14550 even if the default were
    // changed later.
    Fact* fact = _manager->autoConnectSettings()->udpListenPort();
    QCOMPARE(fact->rawValue().toUInt(), 14550u);
    QSettings settings;
    QVERIFY(!settings.contains(QStringLiteral("LinkManager/udpListenPort")));
}

void TestSettingsGroups::storedValueIsReadAtFirstAccess()
{
    // Lazy read: a value stored after the group exists but before the first access is seen.
    {
        // The inner scope destroys this object, and so flushes the value, before the fact is first
        // asked for.
        QSettings settings;
        settings.setValue(QStringLiteral("FlyView/guidedMinimumAltitude"), 22.5);
    }
    Fact* fact = _manager->flyViewSettings()->guidedMinimumAltitude();
    QCOMPARE(fact->rawValue().toDouble(), 22.5);
    // The fact must convert to its own type, whatever type the store returns.
    QCOMPARE(int(fact->rawValue().userType()), int(QMetaType::Double));

    // Created once: a later change of the store by another writer is not seen.
    {
        QSettings settings;
        settings.setValue(QStringLiteral("FlyView/guidedMinimumAltitude"), 30.0);
    }
    QCOMPARE(_manager->flyViewSettings()->guidedMinimumAltitude()->rawValue().toDouble(), 22.5);
}

void TestSettingsGroups::damagedStoredValueReadAsDefault_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("accessor");
    QTest::addColumn<QString>("fact");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<bool>("warned");

    // The first three rows fail in two ways: "abc" does not convert to a number, and 70000 exceeds
    // 65535, the highest port number.
    QTest::newRow("listen port not a number") << "LinkManager/udpListenPort" << QVariant("abc") << "autoConnectSettings" << "udpListenPort" << QVariant(14550) << true;
    QTest::newRow("listen port too large")    << "LinkManager/udpListenPort" << QVariant(70000) << "autoConnectSettings" << "udpListenPort" << QVariant(14550) << true;
    QTest::newRow("video port too large")     << "Video/udpPort" << QVariant(70000) << "videoSettings" << "udpPort" << QVariant(5600) << true;
    // 80 is a port number like any other, so it can be turned down only by the minimum set for
    // this particular setting.
    QTest::newRow("video port below minimum") << "Video/udpPort" << QVariant(80) << "videoSettings" << "udpPort" << QVariant(5600) << true;
    // An invalid expected value stands for the setting's default.
    QTest::newRow("palette not a number")     << "indoorPalette" << QVariant("x") << "appSettings" << "indoorPalette" << QVariant() << true;
    QTest::newRow("valid video port kept")    << "Video/udpPort" << QVariant(5601) << "videoSettings" << "udpPort" << QVariant(5601) << false;
    QTest::newRow("valid palette kept")       << "indoorPalette" << QVariant("1") << "appSettings" << "indoorPalette" << QVariant(1) << false;
}

void TestSettingsGroups::damagedStoredValueReadAsDefault()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(QString, accessor);
    QFETCH(QString, fact);
    QFETCH(QVariant, expected);
    QFETCH(bool, warned);
    {
        QSettings settings;
        settings.setValue(key, stored);
    }
    // As at the next start: a new manager reads the store.
    _manager.reset();
    // ignoreMessage() works as a check here, because the test fails if the announced warning does
    // not arrive. It has to be set up before the manager is built, so that the warning is caught
    // whether construction or the first access causes it. The stored text is escaped because it
    // becomes part of a pattern; for "abc" that is "invalid stored value.*abc".
    if (warned) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("invalid stored value.*%1").arg(QRegularExpression::escape(stored.toString()))));
    }
    _manager.reset(new SettingsManager(nullptr, nullptr));
    _manager->setToolbox(nullptr);
    Fact* setting = _fact(accessor, fact);
    QVERIFY(setting);
    QVERIFY(setting->rawValue().isValid());
    // Both sides are turned into unsigned numbers, as the rows give int and the facts have types
    // of their own. The palette row asks the fact for its default instead of naming a number,
    // since the plugin has a say in it.
    QCOMPARE(setting->rawValue().toUInt(), expected.isValid() ? expected.toUInt() : setting->rawDefaultValue().toUInt());
    // The store keeps what it had until the user changes the setting.
    QCOMPARE(QSettings().value(key).toString(), stored.toString());
}

// Two facts for one key would drift apart, because each reads the store only when it is created.
// The C++ accessor and the property must therefore lead to one object, however often and in
// whichever order they are used.
void TestSettingsGroups::accessorReturnsSameObject()
{
    FlyViewSettings* group = _manager->flyViewSettings();
    Fact* first = group->showLogReplayStatusBar();
    QCOMPARE(group->showLogReplayStatusBar(), first);
    QCOMPARE(group->property("showLogReplayStatusBar").value<Fact*>(), first);
}

void TestSettingsGroups::equalValueWritesNothingForcedSetWrites()
{
    Fact* fact = _manager->autoConnectSettings()->udpListenPort();
    fact->setRawValue(14550u);
    QSettings settings;
    QVERIFY(!settings.contains(QStringLiteral("LinkManager/udpListenPort")));

    // The value equals the one already held, so setRawValue() wrote nothing above. The forced
    // variant skips that comparison and creates the key even though the value is the default.
    fact->forceSetRawValue(14550u);
    // This object was opened before the write; sync() makes it take in changes made elsewhere.
    settings.sync();
    QCOMPARE(settings.value(QStringLiteral("LinkManager/udpListenPort")).toUInt(), 14550u);

    fact->setRawValue(14600u);
    settings.sync();
    QCOMPARE(settings.value(QStringLiteral("LinkManager/udpListenPort")).toUInt(), 14600u);
}

// The stored true must lose against the hidden setting's default false, in the fact and in the
// store alike. Hiding a setting thus also discards what the user had chosen earlier, and showing
// it again later does not bring the choice back.
void TestSettingsGroups::hiddenSettingHoldsDefaultAndWritesIt()
{
    {
        QSettings settings;
        settings.setValue(QStringLiteral("usePairing"), true);
    }
    _manager.reset(new SettingsManager(nullptr, nullptr));
    _manager->setToolbox(nullptr);

    auto fact = qobject_cast<SettingsFact*>(_manager->appSettings()->usePairing());
    QVERIFY(fact);
    QVERIFY(!fact->visible());
    QCOMPARE(fact->rawValue(), QVariant(false));
    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("usePairing")).toBool(), false);
}

void TestSettingsGroups::unwritableStoreToldOnce_data()
{
    QTest::addColumn<QString>("store");
    QTest::addColumn<int>("notices");

    QTest::newRow("writable")               << "writable"  << 0;
    QTest::newRow("read-only file")         << "read-only" << 1;
    QTest::newRow("a folder in its place")  << "folder"    << 1;
}

void TestSettingsGroups::unwritableStoreToldOnce()
{
    QFETCH(QString, store);
    QFETCH(int, notices);

    // This change is made while the store can still be written, so that the INI file exists and
    // has permissions to remember. It also leaves the value at true, which makes the later change
    // to false a real one.
    Fact* showBar = _manager->flyViewSettings()->showLogReplayStatusBar();
    showBar->setRawValue(true);
    const QString iniFile = _env->iniFile();
    QVERIFY(QFileInfo::exists(iniFile));
    const QFile::Permissions permissions = QFile(iniFile).permissions();

    // Whatever happens below, the next test finds a writable store.
    struct Restore {
        // Restoring is left to a destructor because QVERIFY, QCOMPARE and QSKIP return from the
        // function at once, and statements at its end would then be skipped.
        QString file;
        QFile::Permissions permissions;
        ~Restore()
        {
            // Does nothing when a regular file is at this path, because QDir looks only for
            // folders. It matters for the folder row, where the folder would otherwise stay in
            // place of the INI file.
            QDir(file).removeRecursively();
            QFile::setPermissions(file, permissions);
            // The notifier set below refers to a local list, so it must be dropped when the
            // function is left; a later failed write would otherwise call into a list that is
            // gone.
            SettingsStoreCheck::setNotifier({});
            SettingsStoreCheck::resetForTesting();
        }
    } restore{iniFile, permissions};

    if (store == QLatin1String("read-only")) {
        QVERIFY(QFile::setPermissions(iniFile, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        if (QFileInfo(iniFile).isWritable()) {
            QSKIP("This user writes read-only files (root): the folder row covers the failure.");
        }
    } else if (store == QLatin1String("folder")) {
        // A folder under the file's name stops writing whatever rights the user has, root
        // included. The file has to go first, since mkpath() cannot create a folder over it.
        QVERIFY(QFile::remove(iniFile));
        QVERIFY(QDir().mkpath(iniFile));
    }

    QStringList told;
    // The check is reached through static functions and is not tied to a manager, so a new manager
    // does not clear it. Resetting it here lets the count start from zero.
    SettingsStoreCheck::resetForTesting();
    SettingsStoreCheck::setNotifier([&told](const QString& message) { told << message; });
    if (notices) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Settings cannot be saved")));
    }
    // Several changes: the operator is told at the first, once.
    showBar->setRawValue(false);
    _manager->flyViewSettings()->showLogReplayStatusBar()->setRawValue(true);
    // A setting of a second group is changed as well, which shows that the single notice covers
    // the whole store and not one group.
    Fact* itemStatus = _manager->planViewSettings()->showMissionItemStatus();
    // The opposite of the current value, because setting an equal value writes nothing. The
    // default is true, so false is wanted here.
    const bool wanted = !itemStatus->rawValue().toBool();
    itemStatus->setRawValue(wanted);
    QCOMPARE(told.count(), notices);
    QCOMPARE(SettingsStoreCheck::failed(), notices > 0);
    if (notices) {
        QVERIFY2(told.first().contains(iniFile) && told.first().contains(QStringLiteral("lost")), qPrintable(told.first()));
    } else {
        QCOMPARE(QSettings().value(QStringLiteral("PlanView/showMissionItemStatus")).toBool(), wanted);
    }
}

void TestSettingsGroups::amendmentOnlyInAppGroup()
{
    // indoorPalette: the metadata says 0, the core plugin raises the default to 1 in the
    // application group only.
    auto palette = qobject_cast<SettingsFact*>(_manager->appSettings()->indoorPalette());
    QVERIFY(palette->visible());
    QCOMPARE(palette->rawValue().toUInt(), 1u);

    // Same name as the application setting, but in the section "Other": the amendment has to look
    // at the group as well as the name. The metadata is passed by address, so it is declared
    // before the fact and outlives it.
    FactMetaData otherGroupMetaData(FactMetaData::valueTypeUint32, QStringLiteral("indoorPalette"));
    otherGroupMetaData.setRawDefaultValue(0u);
    SettingsFact other(QStringLiteral("Other"), &otherGroupMetaData);
    QVERIFY(other.visible());
    QCOMPARE(other.rawValue().toUInt(), 0u);

    // In the application group this name is hidden and holds false. Here it must stay visible and
    // keep the true given by its own metadata.
    FactMetaData pairing(FactMetaData::valueTypeBool, QStringLiteral("usePairing"));
    pairing.setRawDefaultValue(true);
    SettingsFact otherPairing(QStringLiteral("Other"), &pairing);
    QVERIFY(otherPairing.visible());
    QCOMPARE(otherPairing.rawValue().toBool(), true);
}

void TestSettingsGroups::visibleSetterAlwaysEmits()
{
    SettingsGroup* group = _manager->rtkSettings();
    QVERIFY(group->visible());
    QSignalSpy spy(group, &SettingsGroup::visibleChanged);
    // The group is already visible, yet the call counts. Three calls with a single real change
    // give three signals, so a connected slot cannot take visibleChanged as proof that the value
    // differs.
    group->setVisible(true);
    group->setVisible(false);
    group->setVisible(false);
    QCOMPARE(spy.count(), 3);
    QVERIFY(!group->visible());
}

void TestSettingsGroups::managerPropertiesAndOwnership()
{
    // The order matters too: the list is compared with the properties in the order the class
    // declares them, so a new group must be entered at the matching position.
    const QStringList expected = {
        "appSettings", "unitsSettings", "autoConnectSettings", "videoSettings", "remoteIdSettings", "flightMapSettings",
        "rtkSettings", "flyViewSettings", "planViewSettings", "brandImageSettings", "offlineMapsSettings",
        "firmwareUpgradeSettings", "adsbVehicleManagerSettings", "apmMavlinkStreamRateSettings", "mapProviderSettings",
    };
    const QMetaObject* metaObject = _manager->metaObject();
    QStringList names;
    for (int i = metaObject->propertyOffset(); i < metaObject->propertyCount(); i++) {
        names.append(QString::fromLatin1(metaObject->property(i).name()));
    }
    QCOMPARE(names, expected);
    for (const QString& name : expected) {
        SettingsGroup* group = _group(name);
        QVERIFY2(group, qPrintable(name));
        // With the manager as parent, the groups are deleted together with it, which the tests
        // that replace the manager rely on.
        QCOMPARE(group->parent(), _manager.get());
        // If the QML engine owned such an object, its garbage collector could delete it while C++
        // code still holds the pointer. The manager and a single fact are checked for the same
        // reason below.
        QCOMPARE(QQmlEngine::objectOwnership(group), QQmlEngine::CppOwnership);
    }
    QCOMPARE(QQmlEngine::objectOwnership(_manager.get()), QQmlEngine::CppOwnership);
    QCOMPARE(QQmlEngine::objectOwnership(_manager->appSettings()->savePath()), QQmlEngine::CppOwnership);
}

// Creates a QCoreApplication instead of a GUI application, so the tests run without a display. The
// ownership queries are static functions of QQmlEngine and need no engine object.
QTEST_GUILESS_MAIN(TestSettingsGroups)
#include "tst_SettingsGroups.moc"
