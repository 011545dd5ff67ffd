/*
 * Builds a fresh toolbox over an emptied settings store for each test and compares the core
 * plugin's answers with fixed expected ones. The plugin is borrowed from that toolbox, so it
 * changes with every test. Values are read both by method and by property name, because QML sees
 * the properties. The video hooks and logging rules are process-wide and are put back after use.
 * The fake video functions hand out addresses of static variables, which the tests compare but do
 * not dereference.
 */
#include <QtTest>

#include "AutoConnectIsolation.h"
#include "AppLogModel.h"
#include "FactMetaData.h"
#include "QmlObjectListModel.h"
#include "JoystickManager.h"
#include "QmlComponentInfo.h"
#include "SettingsManager.h"
#include "SettingsTestEnvironment.h"
#include "VyrCorePlugin.h"
#include "VyrOptions.h"
#include "VyrToolbox.h"
#include "VyrVideoFactory.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QSignalSpy>

#include <memory>

// The base answers of the core plugin and its option objects.
namespace {

// Counts releases of the fake sink. Being static it outlives a test, so videoSinkHooks sets it to
// 0 before counting.
int s_sinkReleases = 0;
QQuickItem* s_sinkWidget = nullptr;
// Only the address is used, as a non-null sink that can be recognised again. The value is not
// read.
int s_fakeSink = 0;

// Keeps the widget it was given, so the test can tell that the plugin passed it on unchanged.
void* fakeSinkFactory(QQuickItem* widget)
{
    s_sinkWidget = widget;
    return &s_fakeSink;
}

// An installed factory that cannot build a sink. The plugin must treat its null like having no
// factory: log the failure and return null.
void* failingSinkFactory(QQuickItem*)
{
    return nullptr;
}

// Number of receivers made. Its address doubles as the receiver pointer, so nothing may use that
// pointer as a real VideoReceiver.
int s_receivers = 0;

VideoReceiver* fakeReceiverFactory()
{
    s_receivers++;
    return reinterpret_cast<VideoReceiver*>(&s_receivers);
}

// Checks the pointer before counting, so releasing null or another sink leaves the count
// unchanged.
void fakeSinkRelease(void* sink)
{
    if (sink == &s_fakeSink) {
        s_sinkReleases++;
    }
}

} // namespace

// QtTest runs the private slots: initTestCase once, then init and cleanup around every test and
// around every row of a test with a _data function. A data-driven test therefore gets a new plugin
// for each row.
class TestVyrCorePlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void settingsPages();
    void analyzePages();
    void simpleAnswers();
    void touchAndAdvancedProperties();
    void toolBarIndicatorsOnce();
    void firstRunPromptResource();
    void firstRunPromptsToShow_data();
    void firstRunPromptsToShow();
    void amendSettingMetaData_data();
    void amendSettingMetaData();
    void plainFactFromSettingsGroupIsAmended();
    void optionsDefaults();
    void flyViewOptions();
    void componentInfoEmptyIcon();
    void videoSinkHooks();
    void makeQmlEngine();
    void qmlTypesRegistered();

private:
    // Lives as long as the test object. It is declared before _toolbox, so it is also destroyed
    // after it.
    std::unique_ptr<SettingsTestEnvironment>    _env;
    std::unique_ptr<VyrToolbox>                 _toolbox;
    // Owned by the toolbox and valid only between init and cleanup.
    VyrCorePlugin*                              _plugin = nullptr;
};

void TestVyrCorePlugin::initTestCase()
{
    _env.reset(new SettingsTestEnvironment);
}

void TestVyrCorePlugin::init()
{
    // Must come before the toolbox is built, so that nothing an earlier test or row stored can be
    // read by the new settings objects.
    _env->clearStore();
    AutoConnectIsolation::switchOff();
    _toolbox.reset(new VyrToolbox(nullptr));
    _toolbox->setChildToolboxes();
    _plugin = _toolbox->corePlugin();
}

void TestVyrCorePlugin::cleanup()
{
    // The toolbox goes first, while the sink hooks are still installed, and the hooks are cleared
    // afterwards. The receiver factory is not cleared here, so a test that installs one must
    // remove it itself.
    _toolbox.reset();
    _plugin = nullptr;
    VyrVideoFactory::setSinkFactory(nullptr);
    VyrVideoFactory::setSinkRelease(nullptr);
}

void TestVyrCorePlugin::settingsPages()
{
    const QVariantList pages = _plugin->settingsPages();
    QCOMPARE(pages.count(), 6);
    // titles, urls and icons are matched to the pages by index. Adding or moving a page means
    // changing all three lists and the count.
    const QStringList titles = { "General", "Comm Links", "Offline Maps", "MAVLink", "Console", "Help" };
    const QStringList urls = { "qrc:/qml/GeneralSettings.qml", "qrc:/qml/LinkSettings.qml", "qrc:/qml/OfflineMap.qml",
                               "qrc:/qml/MavlinkSettings.qml", "qrc:/qml/Tarvelin/Controls/AppMessages.qml", "qrc:/qml/HelpSettings.qml" };
    const QStringList icons = { "qrc:/res/gear-white.svg", "qrc:/res/waves.svg", "qrc:/res/waves.svg", "qrc:/res/waves.svg", "", "" };
    for (int i = 0; i < pages.count(); i++) {
        // value() yields null when the variant holds another type, so the check below has to come
        // before the pointer is used.
        auto info = pages[i].value<QmlComponentInfo*>();
        QVERIFY(info);
        QCOMPARE(info->title(), titles[i]);
        QCOMPARE(info->url().toString(), urls[i]);
        QCOMPARE(info->icon().toString(), icons[i]);
    }
    // The same objects every time.
    const QVariantList again = _plugin->property("settingsPages").toList();
    QCOMPARE(again.count(), 6);
    for (int i = 0; i < pages.count(); i++) {
        // Compares pointers, not contents: a list rebuilt with equal pages would fail.
        QCOMPARE(again[i].value<QmlComponentInfo*>(), pages[i].value<QmlComponentInfo*>());
    }
    QCOMPARE(_plugin->defaultSettings(), 0);
    QCOMPARE(_plugin->property("defaultSettings").toInt(), 0);
}

void TestVyrCorePlugin::analyzePages()
{
    const QVariantList pages = _plugin->analyzePages();
    QCOMPARE(pages.count(), 5);
    const QStringList titles = { "Log Download", "GeoTag Images", "MAVLink Console", "MAVLink Inspector", "Vibration" };
    const QStringList icons = { "qrc:/qmlimages/LogDownloadIcon", "qrc:/qmlimages/GeoTagIcon", "qrc:/qmlimages/MavlinkConsoleIcon",
                                "qrc:/qmlimages/MAVLinkInspector", "qrc:/qmlimages/VibrationPageIcon" };
    for (int i = 0; i < pages.count(); i++) {
        auto info = pages[i].value<QmlComponentInfo*>();
        QCOMPARE(info->title(), titles[i]);
        QCOMPARE(info->icon().toString(), icons[i]);
    }
    // The address is spot-checked for the fourth page only; titles and icons are compared for all
    // five.
    QCOMPARE(pages[3].value<QmlComponentInfo*>()->url().toString(), QStringLiteral("qrc:/qml/MAVLinkInspectorPage.qml"));
    const QVariantList again = _plugin->analyzePages();
    QCOMPARE(again.count(), 5);
    QCOMPARE(again[0].value<QmlComponentInfo*>(), pages[0].value<QmlComponentInfo*>());
}

void TestVyrCorePlugin::simpleAnswers()
{
    QVERIFY(_plugin->isSettingsGroupVisible(QStringLiteral("Video")));
    QCOMPARE(_plugin->brandImageIndoor(), QString());
    QCOMPARE(_plugin->brandImageOutdoor(), QString());
    // Only the start and the end of the message are fixed, so the text between them can be
    // reworded without touching this test.
    QVERIFY(_plugin->showAdvancedUIMessage().startsWith(QLatin1String("WARNING: You are about to enter Advanced Mode.")));
    QVERIFY(_plugin->showAdvancedUIMessage().endsWith(QLatin1String("Are you sure you want to enable Advanced Mode?")));
    QCOMPARE(_plugin->makePositionSource(nullptr), nullptr);
    const QStringList names = { "Survey", "Corridor Scan" };
    // The base plugin filters nothing: the names come back complete and in the same order.
    QCOMPARE(_plugin->filterComplexItemNames(nullptr, names), names);
    // These ids are the ones that firstRunPromptResource maps to files and that
    // firstRunPromptsToShow lists, so all three must change together.
    QCOMPARE(_plugin->property("unitsFirstRunPromptId").toInt(), 1);
    QCOMPARE(_plugin->property("offlineVehicleFirstRunPromptId").toInt(), 2);
    QVERIFY(_plugin->latestVersionFileUrl().startsWith(QLatin1String("https://")));
    QVERIFY(!_plugin->downloadPageLocation().isEmpty());
    QCOMPARE(_plugin->options()->parent(), _plugin);
    QCOMPARE(_plugin->options()->toolbarHeightMultiplier(), 1.0);
    // One list of custom map items for the plugin's life: what is added to it stays there.
    QVERIFY(_plugin->customMapItems());
    QCOMPARE(_plugin->customMapItems()->count(), 0);
    // The item is on the stack while the list lives until cleanup, so it has to be taken out again
    // before this function ends.
    QObject item;
    _plugin->customMapItems()->insert(0, &item);
    QCOMPARE(_plugin->customMapItems()->count(), 1);
    QCOMPARE(_plugin->customMapItems()->get(0), &item);
    QCOMPARE(_plugin->customMapItems()->takeAt(0), &item);
    QCOMPARE(_plugin->customMapItems()->count(), 0);

    // The plugin must follow the category's state at the time of the call: the same object answers
    // false here and true after the next rule.
    QLoggingCategory::setFilterRules(QStringLiteral("GuidedActionsControllerLog.debug=false"));
    QVERIFY(!_plugin->guidedActionsControllerLogging());
    QLoggingCategory::setFilterRules(QStringLiteral("GuidedActionsControllerLog.debug=true"));
    QVERIFY(_plugin->guidedActionsControllerLogging());
    // Drops the rules set above, which would otherwise apply to the tests that run later.
    QLoggingCategory::setFilterRules(QString());
}

void TestVyrCorePlugin::touchAndAdvancedProperties()
{
    QSignalSpy touch(_plugin, &VyrCorePlugin::showTouchAreasChanged);
    QSignalSpy advanced(_plugin, &VyrCorePlugin::showAdvancedUIChanged);
    // The starting states differ, false for touch areas and true for the advanced UI, and this
    // decides which of the writes below count as changes.
    QVERIFY(!_plugin->showTouchAreas());
    QVERIFY(_plugin->showAdvancedUI());
    // Of each pair of writes just one is a change. Touch areas go false to true and then repeat
    // true; the advanced UI repeats true and then goes to false. One signal each is expected.
    _plugin->setProperty("showTouchAreas", true);
    _plugin->setProperty("showTouchAreas", true);
    _plugin->setProperty("showAdvancedUI", true);
    _plugin->setProperty("showAdvancedUI", false);
    QCOMPARE(touch.count(), 1);
    QCOMPARE(advanced.count(), 1);
    // The signal carries the new value, not the old one.
    QCOMPARE(advanced.first().at(0).toBool(), false);
}

void TestVyrCorePlugin::toolBarIndicatorsOnce()
{
    // Called once before the property is read. If each call appended to the list, the property
    // would show two entries instead of one.
    _plugin->toolBarIndicators();
    const QVariantList indicators = _plugin->property("toolBarIndicators").toList();
    QCOMPARE(indicators.count(), 1);
    QCOMPARE(indicators[0].toUrl(), QUrl(QStringLiteral("qrc:/toolbar/GPSRTKIndicator.qml")));
}

void TestVyrCorePlugin::firstRunPromptResource()
{
    QCOMPARE(_plugin->firstRunPromptResource(1), QStringLiteral("/FirstRunPromptDialogs/UnitsFirstRunPrompt.qml"));
    QCOMPARE(_plugin->firstRunPromptResource(2), QStringLiteral("/FirstRunPromptDialogs/OfflineVehicleFirstRunPrompt.qml"));
    // An id without a prompt gives an empty string rather than an error.
    QCOMPARE(_plugin->firstRunPromptResource(3), QString());
}

void TestVyrCorePlugin::firstRunPromptsToShow_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QVariantList>("expected");
    // The setting holds the ids already shown, separated by commas; the expected list is what
    // remains of 1 and 2. Their order in the setting does not matter, an unknown id such as 7
    // removes nothing, and a repeated 1 counts once.
    QTest::newRow("none shown")     << QString()                    << QVariantList({ 1, 2 });
    QTest::newRow("1 shown")        << QStringLiteral("1")          << QVariantList({ 2 });
    QTest::newRow("both shown")     << QStringLiteral("2,1")        << QVariantList();
    QTest::newRow("unknown shown")  << QStringLiteral("7")          << QVariantList({ 1, 2 });
    QTest::newRow("1 twice")        << QStringLiteral("1,1")        << QVariantList({ 2 });
}

void TestVyrCorePlugin::firstRunPromptsToShow()
{
    QFETCH(QString, shown);
    QFETCH(QVariantList, expected);
    _toolbox->settingsManager()->appSettings()->firstRunPromptIdsShown()->setRawValue(shown);
    QCOMPARE(_plugin->firstRunPromptsToShow(), expected);
}

void TestVyrCorePlugin::amendSettingMetaData_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("visible");
    // An invalid variant means that the default must stay as it was.
    QTest::addColumn<QVariant>("newDefault");

    QTest::newRow("usePairing hidden")      << "" << "usePairing" << false << QVariant(false);
    QTest::newRow("indoorPalette raised")   << "" << "indoorPalette" << true << QVariant(1);
    QTest::newRow("other app setting")      << "" << "audioMuted" << true << QVariant();
    // A setting is picked by group and name together: the same name in another group stays visible
    // and keeps its default.
    QTest::newRow("usePairing elsewhere")   << "Video" << "usePairing" << true << QVariant();
    QTest::newRow("indoorPalette elsewhere") << "FlyView" << "indoorPalette" << true << QVariant();
}

void TestVyrCorePlugin::amendSettingMetaData()
{
    QFETCH(QString, group);
    QFETCH(QString, name);
    QFETCH(bool, visible);
    QFETCH(QVariant, newDefault);

    FactMetaData metaData(name == QLatin1String("indoorPalette") ? FactMetaData::valueTypeUint32 : FactMetaData::valueTypeBool, name);
    // The original differs from the amended default, 0 against 1 and true against false, so a
    // default left untouched cannot pass the first two rows.
    const QVariant original = name == QLatin1String("indoorPalette") ? QVariant(0u) : QVariant(true);
    metaData.setRawDefaultValue(original);
    QCOMPARE(_plugin->amendSettingMetaData(group, metaData), visible);
    const QVariant expected = newDefault.isValid() ? newDefault : original;
    // Compared as text, so that the signed 1 of the row equals the unsigned default as "1".
    QCOMPARE(metaData.rawDefaultValue().toString(), expected.toString());
}

void TestVyrCorePlugin::plainFactFromSettingsGroupIsAmended()
{
    FactMetaData metaData(FactMetaData::valueTypeUint32, QStringLiteral("indoorPalette"));
    metaData.setRawDefaultValue(0u);
    // The plugin is not called here. Building a fact from a group and metadata has to reach its
    // amendment by itself, which raises the default from 0 to 1 before the fact takes it as its
    // value.
    Fact fact(QString(), &metaData);
    QCOMPARE(fact.rawValue().toUInt(), 1u);
    // The store may hold no entry at all, but if there is one it must be the amended 1 and not the
    // original 0.
    QVERIFY(!QSettings().contains(QStringLiteral("indoorPalette")) || QSettings().value(QStringLiteral("indoorPalette")).toUInt() == 1u);
}

void TestVyrCorePlugin::optionsDefaults()
{
    VyrOptions* options = _plugin->options();
    const QList<QPair<const char*, QVariant>> expected = {
        { "combineSettingsAndSetup", false }, { "toolbarHeightMultiplier", 1.0 }, { "enablePlanViewSelector", true },
        { "preFlightChecklistUrl", QUrl(QStringLiteral("qrc:/qml/PreFlightCheckList.qml")) },
        { "showSensorCalibrationCompass", true }, { "showSensorCalibrationGyro", true }, { "showSensorCalibrationAccel", true },
        { "showSensorCalibrationLevel", true }, { "showSensorCalibrationAirspeed", true }, { "sensorsHaveFixedOrientation", false },
        { "wifiReliableForCalibration", false }, { "showFirmwareUpgrade", true }, { "firmwareUpgradeSingleURL", QString() },
        { "missionWaypointsOnly", false }, { "multiVehicleEnabled", true }, { "showOfflineMapExport", true },
        { "showOfflineMapImport", true }, { "useMobileFileDialog", false }, { "showMissionStatus", true },
        { "guidedActionsRequireRCRSSI", false }, { "showMissionAbsoluteAltitude", true }, { "showSimpleMissionStart", false },
        { "disableVehicleConnection", false }, { "devicePixelRatio", 0.0f }, { "devicePixelDensity", 0.0f },
        { "checkFirmwareVersion", true }, { "showMavlinkLogOptions", true }, { "enableSaveMainWindowPosition", true },
        { "surveyBuiltInPresetNames", QStringList() },
    };
    for (const auto& pair : expected) {
        // Read by name as QML does. A missing or renamed property gives an invalid variant, and
        // the failure message names it.
        QVariant value = options->property(pair.first);
        QVERIFY2(value.isValid(), pair.first);
        QVERIFY2(value == pair.second, pair.first);
    }
    QVERIFY(options->firmwareUpgradeSingleURL().isEmpty());
    QCOMPARE(options->toolbarBackgroundLight(), QColor(255, 255, 255, 255));
    QCOMPARE(options->toolbarBackgroundDark(), QColor(0, 0, 0, 255));
    // Subtracting the offset leaves out inherited properties. The 29 entries of the table and
    // flyView make 30, so a new property needs a table entry and a higher count.
    QCOMPARE(options->metaObject()->propertyCount() - options->metaObject()->propertyOffset(), 30);
}

void TestVyrCorePlugin::flyViewOptions()
{
    VyrOptions* options = _plugin->options();
    VyrFlyViewOptions* flyView = options->property("flyView").value<VyrFlyViewOptions*>();
    QVERIFY(flyView);
    QCOMPARE(options->flyViewOptions(), flyView);
    // No QObject parent, so the parent tree does not delete it; the way back to the options object
    // is options().
    QCOMPARE(flyView->parent(), nullptr);
    QCOMPARE(flyView->options(), options);
    for (const char* name : { "showMultiVehicleList", "showInstrumentPanel", "showMapScale",
                              "guidedBarShowEmergencyStop", "guidedBarShowOrbit", "guidedBarShowROI" }) {
        // A property that does not exist converts to false, so a misspelt name fails here too.
        QVERIFY2(flyView->property(name).toBool(), name);
    }
}

void TestVyrCorePlugin::componentInfoEmptyIcon()
{
    QmlComponentInfo info(QStringLiteral("Page"), QUrl(QStringLiteral("qrc:/qml/Page.qml")));
    QVERIFY(info.icon().isEmpty());
    QCOMPARE(info.property("icon").toUrl(), QUrl());
    QCOMPARE(info.property("title").toString(), QStringLiteral("Page"));
}

void TestVyrCorePlugin::videoSinkHooks()
{
    // Without the video subsystem's factory the sink is null and the failure is logged.
    QTest::ignoreMessage(QtCriticalMsg, "gst_element_factory_make('vyrvideosinkbin') failed");
    QCOMPARE(_plugin->makeVideoSink(nullptr, nullptr), nullptr);

    VyrVideoFactory::setSinkFactory(failingSinkFactory);
    // ignoreMessage covers a single message and must be set before the call. It also fails the
    // test if the message does not come, so it proves that the failure was logged.
    QTest::ignoreMessage(QtCriticalMsg, "gst_element_factory_make('vyrvideosinkbin') failed");
    QCOMPARE(_plugin->makeVideoSink(nullptr, nullptr), nullptr);

    // Not a real widget, just an address that can be compared. It may be handed on but not used as
    // an item.
    auto widget = reinterpret_cast<QQuickItem*>(&s_sinkWidget);
    VyrVideoFactory::setSinkFactory(fakeSinkFactory);
    VyrVideoFactory::setSinkRelease(fakeSinkRelease);
    void* sink = _plugin->makeVideoSink(nullptr, widget);
    QCOMPARE(sink, static_cast<void*>(&s_fakeSink));
    QCOMPARE(s_sinkWidget, widget);

    QTest::ignoreMessage(QtWarningMsg, "No video receiver available in this build");
    QCOMPARE(_plugin->makeVideoReceiver(nullptr), nullptr);
    VyrVideoFactory::setReceiverFactory(fakeReceiverFactory);
    QCOMPARE(_plugin->makeVideoReceiver(nullptr), reinterpret_cast<VideoReceiver*>(&s_receivers));
    // The earlier call without a factory is not counted, as it could not reach the fake.
    QCOMPARE(s_receivers, 1);
    // cleanup does not do this, and the factory would stay installed for later tests.
    VyrVideoFactory::setReceiverFactory(nullptr);

    s_sinkReleases = 0;
    _plugin->dropVideoSink(nullptr);
    QCOMPARE(s_sinkReleases, 0);
    _plugin->dropVideoSink(sink);
    QCOMPARE(s_sinkReleases, 1);
}

void TestVyrCorePlugin::makeQmlEngine()
{
    QObject parent;
    // The engine is a child of the local parent and is deleted at the end of this function, before
    // cleanup deletes the toolbox that owns the joystick manager in its context.
    QQmlApplicationEngine* engine = _plugin->makeQmlEngine(&parent);
    QVERIFY(engine);
    QCOMPARE(engine->parent(), &parent);
    QVERIFY(engine->importPathList().contains(QStringLiteral("qrc:/qml")));
    QCOMPARE(engine->rootContext()->contextProperty(QStringLiteral("joystickManager")).value<QObject*>(),
             static_cast<QObject*>(_toolbox->joystickManager()));
    QCOMPARE(engine->rootContext()->contextProperty(QStringLiteral("debugMessageModel")).value<QObject*>(),
             static_cast<QObject*>(AppLogModel::instance()));
}

void TestVyrCorePlugin::qmlTypesRegistered()
{
    // A plain engine, not one from makeQmlEngine: type registration is process-wide, so it must be
    // complete once init has run.
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick 2.0\nimport Tarvelin 1.0\nimport Tarvelin.SettingsManager 1.0\n"
                      "QtObject { property int c: UnitsSettings.SpeedUnitsKnots; property int d: VideoSettings.ForceVideoDecoderDirectX3D }",
                      QUrl());
    QObject* object = component.create();
    // An unknown import or type makes create() return null, and errorString() then says which one.
    QVERIFY2(object, qPrintable(component.errorString()));
    // An enum name that QML cannot resolve would leave the int property at 0, so 4 also proves
    // that the name is known.
    QCOMPARE(object->property("c").toInt(), 4);
    QCOMPARE(object->property("d").toInt(), 4);
    // The caller owns what create() returns; it is deleted while its engine still exists.
    delete object;
}

QTEST_MAIN(TestVyrCorePlugin)
#include "tst_VyrCorePlugin.moc"
