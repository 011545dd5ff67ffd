/*
 * Checks the application settings class through both its facts and the raw keys it leaves in
 * QSettings. Most tests follow one path: write keys to the store if the case needs them, build the
 * settings object with _makeSettings(), then compare facts, folders and stored values. That order
 * matters because default values and key migrations are checked right after construction, with no
 * further call. init() gives each test an empty store and a new plugin, and cleanup() takes down
 * the objects and the static hooks. One environment object serves the whole run.
 */
#include <QtTest>

#include "AppSettings.h"
#include "SettingsTestEnvironment.h"
#include "VyrCorePlugin.h"

#include <QDir>
#include <QSignalSpy>

#include <memory>

// Save folder, key migrations, language choices, first-run prompts and the colour scheme of
// the application settings group.
class TestAppSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstStartCreatesSaveFolder();
    void changingSavePathCreatesFolders();
    void pathsEmptyWhenFolderMissing();
    // Qt Test pairs a slot with its table by the _data suffix, and init() and cleanup() run around
    // each row, so no row sees keys left by the one before.
    void firmwareTypeMigration_data();
    void firmwareTypeMigration();
    void vehicleTypeMigration_data();
    void vehicleTypeMigration();
    void renamedKeyReplacesNewKey();
    void languageEarlyAccess_data();
    void languageEarlyAccess();
    void languageChoicesOrder();
    void languageChangeRunsLanguageSetUp();
    void firstRunPrompts_data();
    void firstRunPrompts();
    void markPromptShown();
    void paletteTheme();
    void fileExtensions();

private:
    // The returned pointer is owned by _settings and stays valid until cleanup() or the next call.
    // Tests call this themselves, rather than init(), so that they can fill the store first.
    AppSettings* _makeSettings();

    // Declared in order of dependence: members are destroyed in reverse, so settings go before the
    // plugin and the environment goes last.
    std::unique_ptr<SettingsTestEnvironment>    _env;
    std::unique_ptr<VyrCorePlugin>              _plugin;
    std::unique_ptr<AppSettings>                _settings;
};

void TestAppSettings::initTestCase()
{
    _env.reset(new SettingsTestEnvironment);
}

void TestAppSettings::init()
{
    // Building a settings object writes keys and creates folders, so both must be wiped or the
    // first-start checks would see the results of an earlier test.
    _env->clearStore();
    QDir(_env->documentsPath()).removeRecursively();
    _plugin.reset(new VyrCorePlugin(nullptr, nullptr));
}

void TestAppSettings::cleanup()
{
    // Settings go first, while the plugin they were built under still exists.
    _settings.reset();
    _plugin.reset();
    // The hooks are static and outlive the settings object. Tests install lambdas that capture
    // their own locals by reference, so a hook left in place would point at dead variables in the
    // next test. cleanup() also runs when a check fails and the test returns early.
    AppSettings::setPaletteThemeHooks(nullptr, nullptr);
    AppSettings::setLanguageChangeHandler(nullptr);
}

AppSettings* TestAppSettings::_makeSettings()
{
    _settings.reset(new AppSettings);
    return _settings.get();
}

void TestAppSettings::firstStartCreatesSaveFolder()
{
    AppSettings* settings = _makeSettings();
    const QString expected = QDir(_env->documentsPath()).filePath(QCoreApplication::applicationName());
    // The default folder must lie inside the environment's own directory, not in the real
    // documents folder of whoever runs the test.
    QVERIFY(expected.startsWith(_env->path()));
    QCOMPARE(settings->savePath()->rawValue().toString(), expected);
    // The default is written back to the store, not just held in the fact.
    QCOMPARE(QSettings().value(QStringLiteral("savePath")).toString(), expected);

    // The last entry is a nested folder. QVERIFY2 prints the folder name, so a failure shows which
    // one is missing.
    for (const char* sub : { "Parameters", "Telemetry", "Missions", "Logs", "Video", "Photo", "CrashLogs", "ComponentDefXMLs", "ComponentDefXMLs/tmp" }) {
        QVERIFY2(QDir(expected).exists(QString::fromLatin1(sub)), sub);
    }
    QCOMPARE(settings->telemetrySavePath(), QDir(expected).filePath(QStringLiteral("Telemetry")));
    QCOMPARE(settings->parameterSavePath(), QDir(expected).filePath(QStringLiteral("Parameters")));
    QCOMPARE(settings->missionSavePath(), QDir(expected).filePath(QStringLiteral("Missions")));
    QCOMPARE(settings->logSavePath(), QDir(expected).filePath(QStringLiteral("Logs")));
    QCOMPARE(settings->videoSavePath(), QDir(expected).filePath(QStringLiteral("Video")));
    QCOMPARE(settings->photoSavePath(), QDir(expected).filePath(QStringLiteral("Photo")));
    QCOMPARE(settings->crashSavePath(), QDir(expected).filePath(QStringLiteral("CrashLogs")));
    QCOMPARE(settings->componentDefXMLSavePath(), QDir(expected).filePath(QStringLiteral("ComponentDefXMLs")));
    // Reads the path by name through the meta-object system, which must agree with the C++ getter.
    QCOMPARE(settings->property("telemetrySavePath").toString(), settings->telemetrySavePath());
}

void TestAppSettings::changingSavePathCreatesFolders()
{
    AppSettings* settings = _makeSettings();
    // Attached after construction, so the count covers just the change made below.
    QSignalSpy spy(settings, &AppSettings::savePathsChanged);
    // Two new levels, so the change has to create the parent folder as well as the save folder.
    const QString other = QDir(_env->path()).filePath(QStringLiteral("elsewhere/deeper"));
    settings->savePath()->setRawValue(other);
    QCOMPARE(spy.count(), 1);
    QVERIFY(QDir(other).exists(QStringLiteral("Missions")));
    QVERIFY(QDir(other).exists(QStringLiteral("ComponentDefXMLs/tmp")));
    QCOMPARE(settings->missionSavePath(), QDir(other).filePath(QStringLiteral("Missions")));
    QCOMPARE(QSettings().value(QStringLiteral("savePath")).toString(), other);
}

void TestAppSettings::pathsEmptyWhenFolderMissing()
{
    // A save folder that cannot be created (its parent is a file) leaves the paths empty.
    const QString blocker = QDir(_env->path()).filePath(QStringLiteral("blocker"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // Must be stored before the settings object is built. QSettings objects for the same store
    // share their data within a process, so the value is visible at once.
    QSettings().setValue(QStringLiteral("savePath"), blocker + QStringLiteral("/save"));

    AppSettings* settings = _makeSettings();
    QCOMPARE(settings->telemetrySavePath(), QString());
    QCOMPARE(settings->crashSavePath(), QString());
    QCOMPARE(settings->componentDefXMLSavePath(), QString());
}

void TestAppSettings::firmwareTypeMigration_data()
{
    QTest::addColumn<int>("oldValue");
    QTest::addColumn<uint>("expected");
    QTest::newRow("PX4")        << 12 << 12u;
    QTest::newRow("ArduPilot")  << 3  << 3u;
    // A value other than 12 or 3 is not carried over: 5 becomes 0.
    QTest::newRow("other")      << 5  << 0u;
}

void TestAppSettings::firmwareTypeMigration()
{
    QFETCH(int, oldValue);
    QFETCH(uint, expected);
    QSettings().setValue(QStringLiteral("offlineEditingFirmwareType"), oldValue);

    AppSettings* settings = _makeSettings();
    // Opened after construction, when the migration must be complete: old key gone, new key
    // written, and the fact holding the same value.
    QSettings store;
    QVERIFY(!store.contains(QStringLiteral("offlineEditingFirmwareType")));
    QCOMPARE(store.value(QStringLiteral("offlineEditingFirmwareClass")).toUInt(), expected);
    QCOMPARE(settings->offlineEditingFirmwareClass()->rawValue().toUInt(), expected);
}

void TestAppSettings::vehicleTypeMigration_data()
{
    QTest::addColumn<int>("mavType");
    QTest::addColumn<uint>("vehicleClass");
    QTest::newRow("fixed wing")     << 1  << 1u;
    // Different old types can share one class: 4 and 2 both become 2.
    QTest::newRow("helicopter")     << 4  << 2u;
    QTest::newRow("quadrotor")      << 2  << 2u;
    QTest::newRow("boat")           << 11 << 10u;
    QTest::newRow("sub")            << 12 << 12u;
    QTest::newRow("vtol 19")        << 19 << 20u;
    // 25 still maps to 20 while 26 on the next row gives 0, which pins the upper end of that
    // group.
    QTest::newRow("vtol 25")        << 25 << 20u;
    QTest::newRow("26 generic")     << 26 << 0u;
    QTest::newRow("gcs generic")    << 6  << 0u;
}

void TestAppSettings::vehicleTypeMigration()
{
    QFETCH(int, mavType);
    QFETCH(uint, vehicleClass);
    QSettings().setValue(QStringLiteral("offlineEditingVehicleType"), mavType);

    AppSettings* settings = _makeSettings();
    QSettings store;
    QVERIFY(!store.contains(QStringLiteral("offlineEditingVehicleType")));
    QCOMPARE(store.value(QStringLiteral("offlineEditingVehicleClass")).toUInt(), vehicleClass);
    QCOMPARE(settings->offlineEditingVehicleClass()->rawValue().toUInt(), vehicleClass);
}

void TestAppSettings::renamedKeyReplacesNewKey()
{
    {
        QSettings store;
        // The two keys hold opposite values so that the result shows which one won: the old key's
        // false must replace the new key's true.
        store.setValue(QStringLiteral("virtualJoystickCentralized"), false);
        store.setValue(QStringLiteral("virtualJoystickAutoCenterThrottle"), true);
    }
    AppSettings* settings = _makeSettings();
    QSettings store;
    QVERIFY(!store.contains(QStringLiteral("virtualJoystickCentralized")));
    QCOMPARE(store.value(QStringLiteral("virtualJoystickAutoCenterThrottle")).toBool(), false);
    QCOMPARE(settings->virtualJoystickAutoCenterThrottle()->rawValue().toBool(), false);
}

void TestAppSettings::languageEarlyAccess_data()
{
    // QVariant columns let a row leave a key out: an invalid variant means the key is not written,
    // whereas 0 is a real stored value.
    QTest::addColumn<QVariant>("oldLanguage");
    QTest::addColumn<QVariant>("storedLanguage");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("oldKeyRemains");

    // The old key holds a table index, not a language value: 4 is turned into 31, stored under
    // "qLocaleLanguage", and "language" is removed.
    QTest::newRow("index 4 English")    << QVariant(4)  << QVariant()    << 31 << false;
    QTest::newRow("index 20")           << QVariant(20) << QVariant()    << 15 << false;
    // A valid old index wins over a stored language, even when it is 0: the stored 42 is replaced
    // by 0.
    QTest::newRow("index 0 system")     << QVariant(0)  << QVariant(42)  << 0  << false;
    // 21 is one past the index in the row above that still converts. The old key is then left
    // alone and the stored 42 is returned.
    QTest::newRow("out of table")       << QVariant(21) << QVariant(42)  << 42 << true;
    QTest::newRow("no old key")         << QVariant()   << QVariant(125) << 125 << false;
    QTest::newRow("nothing stored")     << QVariant()   << QVariant()    << 0  << false;
}

void TestAppSettings::languageEarlyAccess()
{
    QFETCH(QVariant, oldLanguage);
    QFETCH(QVariant, storedLanguage);
    QFETCH(int, expected);
    QFETCH(bool, oldKeyRemains);
    {
        QSettings store;
        if (oldLanguage.isValid()) {
            store.setValue(QStringLiteral("language"), oldLanguage);
        }
        if (storedLanguage.isValid()) {
            store.setValue(QStringLiteral("qLocaleLanguage"), storedLanguage);
        }
    }
    // A static call made with no settings object built, so the conversion seen here is the work of
    // this function alone.
    QCOMPARE(int(AppSettings::_qLocaleLanguageEarlyAccess()), expected);
    QSettings store;
    QCOMPARE(store.contains(QStringLiteral("language")), oldKeyRemains);
    // The write-back is checked just for rows that migrated. Rows without an old key may leave the
    // store as it was.
    if (oldLanguage.isValid() && !oldKeyRemains) {
        QCOMPARE(store.value(QStringLiteral("qLocaleLanguage")).toInt(), expected);
    }
}

void TestAppSettings::languageChoicesOrder()
{
    AppSettings* settings = _makeSettings();
    Fact* language = settings->qLocaleLanguage();
    const QStringList strings = language->enumStrings();
    const QVariantList values = language->enumValues();
    QCOMPARE(strings.count(), 21);
    QCOMPARE(values.count(), 21);

    const QStringList head = {
        QStringLiteral("System"), QStringLiteral("Azerbaijani (Azerbaijani)"), QStringLiteral("中文 (Chinese)"),
        QStringLiteral("English"), QStringLiteral("한국어 (Korean)"),
        QStringLiteral("Deutsche (German) (Partial)"), QStringLiteral("Türk (Turkish) (Partial)"),
    };
    QCOMPARE(strings.mid(0, head.count()), head);
    QCOMPARE(strings[7], QStringLiteral("български (Bulgarian) (Test only)"));
    QCOMPARE(strings.last(), QStringLiteral("Svenska (Swedish) (Test only)"));
    // The seven entries compared above fill indexes 0 to 6, so the test-only block has to start at
    // 7 and run to the end without a gap.
    for (int i = 7; i < strings.count(); i++) {
        QVERIFY(strings[i].endsWith(QLatin1String(" (Test only)")));
    }
    // Values run parallel to the strings, so index 3 pairs "English" with 31. The eighth value,
    // 20, belongs to the first test-only entry.
    const QList<int> expectedHead = { 0, 12, 25, 31, 66, 42, 125, 20 };
    for (int i = 0; i < expectedHead.count(); i++) {
        QCOMPARE(values[i].toInt(), expectedHead[i]);
    }
    // Each language once.
    QSet<int> unique;
    for (const QVariant& value : values) {
        unique.insert(value.toInt());
    }
    QCOMPARE(unique.count(), 21);
}

void TestAppSettings::languageChangeRunsLanguageSetUp()
{
    int calls = 0;
    // Installed before the settings are built, so the count of 1 also shows that construction does
    // not run the handler.
    AppSettings::setLanguageChangeHandler([&calls] { calls++; });
    AppSettings* settings = _makeSettings();
    settings->qLocaleLanguage()->setRawValue(31u);
    QCOMPARE(calls, 1);
    QCOMPARE(QSettings().value(QStringLiteral("qLocaleLanguage")).toUInt(), 31u);
}

void TestAppSettings::firstRunPrompts_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("empty")          << QString()                << QList<int>();
    QTest::newRow("one two")        << QStringLiteral("1,2")    << QList<int>({ 1, 2 });
    // Empty parts are skipped rather than read as 0, so ",3,,4," gives 3 and 4.
    QTest::newRow("empty parts")    << QStringLiteral(",3,,4,") << QList<int>({ 3, 4 });
    // Text that is not a number is kept as 0 and not dropped.
    QTest::newRow("not a number")   << QStringLiteral("5,x")    << QList<int>({ 5, 0 });
}

void TestAppSettings::firstRunPrompts()
{
    QFETCH(QString, stored);
    QFETCH(QList<int>, expected);
    QCOMPARE(AppSettings::firstRunPromptsIdsVariantToList(stored), expected);
}

void TestAppSettings::markPromptShown()
{
    QSettings().setValue(QStringLiteral("firstRunPromptIdsShown"), QStringLiteral("1,2"));
    AppSettings* settings = _makeSettings();
    settings->firstRunPromptIdsMarkIdAsShown(3);
    QCOMPARE(QSettings().value(QStringLiteral("firstRunPromptIdsShown")).toString(), QStringLiteral("1,2,3"));
    // Created after 3 was added, so it watches just the second call. Marking 2 again must neither
    // change the list nor emit a signal.
    QSignalSpy spy(settings->firstRunPromptIdsShown(), &Fact::rawValueChanged);
    settings->firstRunPromptIdsMarkIdAsShown(2);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(settings->firstRunPromptIdsShown()->rawValue().toString(), QStringLiteral("1,2,3"));
}

void TestAppSettings::paletteTheme()
{
    // A stand-in palette: the global theme and how often every palette was told.
    int globalTheme = 0;
    int signalled = 0;
    // The first hook reads the theme and the second sets it. The setter writes back to the
    // variable the reader returns, so a later comparison sees the theme last applied.
    AppSettings::setPaletteThemeHooks([&globalTheme] { return globalTheme; },
                                      [&globalTheme, &signalled](int theme) { globalTheme = theme; signalled++; });

    AppSettings* settings = _makeSettings();
    QCOMPARE(globalTheme, 1);               // "indoorPalette" absent: dark
    QCOMPARE(signalled, 1);

    settings->indoorPalette()->setRawValue(0u);     // "Outdoor"
    QCOMPARE(globalTheme, 0);
    QCOMPARE(signalled, 2);

    // Called directly to get past the fact's own change check: the setting and the theme are both
    // 0, so the setter must not run and the count stays 2.
    settings->_indoorPaletteChanged();      // unchanged theme: nothing happens
    QCOMPARE(signalled, 2);
}

void TestAppSettings::fileExtensions()
{
    AppSettings* settings = _makeSettings();
    const QList<QPair<const char*, const char*>> expected = {
        { "planFileExtension", "plan" }, { "missionFileExtension", "mission" }, { "waypointsFileExtension", "waypoints" },
        { "parameterFileExtension", "params" }, { "telemetryFileExtension", "tlog" }, { "kmlFileExtension", "kml" },
        { "shpFileExtension", "shp" }, { "logFileExtension", "ulg" },
    };
    for (const auto& pair : expected) {
        // An unknown property name yields an empty string, so a renamed or missing property fails
        // here too.
        QCOMPARE(settings->property(pair.first).toString(), QString::fromLatin1(pair.second));
    }
}

// The guiless main creates a QCoreApplication, so no display is needed. The moc file is included
// below because the Q_OBJECT class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(TestAppSettings)
#include "tst_AppSettings.moc"
