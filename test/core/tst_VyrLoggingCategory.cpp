/*
 * Checks how logging switches and a command-line list become Qt filter rules, and how those rules
 * then act on real categories. The rule text is tested as a pure function through a data table,
 * while the other tests drive one shared register whose switches go to QSettings. Qt Test runs the
 * slots in declaration order, and this matters: the command-line list set in
 * commandLineListStaysInForce is still held when rulesApplyToCategories runs. initTestCase must
 * come first so that settings land in a temporary folder.
 */
#include <QtTest>

#include "VyrLoggingCategory.h"

// Declared here the way every source file declares its categories.
VYR_LOGGING_CATEGORY(TstSampleLog, "TstSampleLog")
VYR_LOGGING_CATEGORY(TstSampleVerbose, "TstSampleVerbose")

class TestVyrLoggingCategory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void buildFilterRules_data();
    void buildFilterRules();
    void registeredCategoriesSorted();
    void eachCategoryListedOnce();
    void switchesStoredInSettings();
    void commandLineListStaysInForce();
    void rulesApplyToCategories();

private:
    // Holds the settings file for the whole run; it is deleted with its contents when the test
    // object is destroyed, so switches don't carry over into a later run.
    QTemporaryDir _dir;
};

void TestVyrLoggingCategory::initTestCase()
{
    QVERIFY(_dir.isValid());
    // A default-constructed QSettings takes its file name from these two names, and the INI
    // default format is what makes the path set below apply to it. This has to happen before the
    // first QSettings object, since setPath doesn't affect existing ones.
    QCoreApplication::setOrganizationName(QStringLiteral("TstOrg"));
    QCoreApplication::setApplicationName(QStringLiteral("TstLogging"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _dir.path());
    QVERIFY(QSettings().fileName().startsWith(_dir.path()));
}

void TestVyrLoggingCategory::buildFilterRules_data()
{
    QTest::addColumn<QStringList>("enabled");
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QString>("rules");

    // These two rules close each expected text. Qt lets the last matching rule win, so
    // GStreamerAPILog stays on even though "*Log.debug=false" matches it earlier.
    const QString tail = QStringLiteral("GStreamerAPILog.debug=true\nqt.qml.connections=false");
    // VideoAllLog stands for a group: besides its own rule it brings in these three.
    const QString video = QStringLiteral("VideoManagerLog.debug=true\nVideoReceiverLog.debug=true\nGStreamerLog.debug=true\n");

    QTest::newRow("nothing on") << QStringList() << QString()
                                << QStringLiteral("*Log.debug=false\n") + tail;
    QTest::newRow("two switches") << QStringList{"LinkManagerLog", "VehicleLog"} << QString()
                                  << QStringLiteral("*Log.debug=false\nLinkManagerLog.debug=true\nVehicleLog.debug=true\n") + tail;
    QTest::newRow("video switch") << QStringList{"VideoAllLog"} << QString()
                                  << QStringLiteral("*Log.debug=false\nVideoAllLog.debug=true\n") + video + tail;
    // "full" adds a second wildcard after the first, which it overrides because it comes later.
    QTest::newRow("full") << QStringList() << QStringLiteral("full")
                          << QStringLiteral("*Log.debug=false\n*Log.debug=true\n") + tail;
    // After "full" the video item gets its own rule but not the three group rules, which the
    // wildcard already covers.
    QTest::newRow("full then video list item") << QStringList() << QStringLiteral("full,VideoAllLog")
                          << QStringLiteral("*Log.debug=false\n*Log.debug=true\nVideoAllLog.debug=true\n") + tail;
    // The match on "full" is case-sensitive; "Full" is treated as an ordinary category name.
    QTest::newRow("Full is not full") << QStringList() << QStringLiteral("Full")
                          << QStringLiteral("*Log.debug=false\nFull.debug=true\n") + tail;
    QTest::newRow("list with video") << QStringList() << QStringLiteral("VehicleLog,VideoAllLog")
                          << QStringLiteral("*Log.debug=false\nVehicleLog.debug=true\nVideoAllLog.debug=true\n") + video + tail;
    // The list is split at commas without trimming or dropping empties: "A,,B " gives "A", "" and
    // "B ", hence the rules ".debug=true" and "B .debug=true".
    QTest::newRow("empty parts kept") << QStringList() << QStringLiteral("A,,B ")
                          << QStringLiteral("*Log.debug=false\nA.debug=true\n.debug=true\nB .debug=true\n") + tail;
    // Rules from switches come before rules from the command-line list.
    QTest::newRow("switch and list") << QStringList{"UASLog"} << QStringLiteral("VehicleLog")
                          << QStringLiteral("*Log.debug=false\nUASLog.debug=true\nVehicleLog.debug=true\n") + tail;
}

void TestVyrLoggingCategory::buildFilterRules()
{
    QFETCH(QStringList, enabled);
    QFETCH(QString, commandLine);
    QFETCH(QString, rules);
    QCOMPARE(VyrLoggingCategoryRegister::buildFilterRules(enabled, commandLine), rules);
}

void TestVyrLoggingCategory::registeredCategoriesSorted()
{
    auto* reg = VyrLoggingCategoryRegister::instance();
    const QStringList first = reg->registeredCategories();
    QVERIFY(first.contains(QStringLiteral("TstSampleLog")));
    QVERIFY(first.contains(QStringLiteral("TstSampleVerbose")));
    QVERIFY(first.contains(QStringLiteral("LocalizationLog")));
    QVERIFY(first.contains(QStringLiteral("VideoAllLog")));
    QVERIFY(first.contains(QStringLiteral("GuidedActionsControllerLog")));
    QStringList sorted = first;
    // QString's operator< compares code units, so the expected order is case-sensitive and
    // independent of locale.
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(first, sorted);
    QCOMPARE(reg->registeredCategories(), first);
}

void TestVyrLoggingCategory::eachCategoryListedOnce()
{
    // The logging page lists what the register holds: a name named by two files, or registered
    // again at run time, shows once.
    auto* reg = VyrLoggingCategoryRegister::instance();
    reg->registerCategory("TstSampleLog");
    const QStringList names = reg->registeredCategories();
    QStringList repeated;
    // Comparing neighbours finds every duplicate because the list is sorted, as
    // registeredCategoriesSorted checks; equal names are then adjacent.
    for (int i = 1; i < names.count(); i++) {
        if (names[i] == names[i - 1]) {
            repeated << names[i];
        }
    }
    QVERIFY2(repeated.isEmpty(), qPrintable(repeated.join(QStringLiteral(", "))));
    for (const char* name : { "GuidedActionsControllerLog", "HealthAndArmingChecks", "ESP8266ComponentControllerLog",
                              "RadioComponentControllerLog", "TstSampleLog" }) {
        QCOMPARE(names.count(QString::fromLatin1(name)), 1);
    }
}

void TestVyrLoggingCategory::switchesStoredInSettings()
{
    auto* reg = VyrLoggingCategoryRegister::instance();
    // Holds because the settings folder is new and no earlier slot turns this switch on.
    QVERIFY(!reg->categoryLoggingOn(QStringLiteral("TstSampleLog")));
    reg->setCategoryLoggingOn(QStringLiteral("TstSampleLog"), true);
    QVERIFY(reg->categoryLoggingOn(QStringLiteral("TstSampleLog")));
    // Reads the key through a separate QSettings object, which fixes the group and key name under
    // which a switch is stored.
    QCOMPARE(QSettings().value(QStringLiteral("LoggingFilters/TstSampleLog")).toBool(), true);
    // Leaves the switch off, so that in the next test TstSampleLog can be enabled by the
    // command-line list alone.
    reg->setCategoryLoggingOn(QStringLiteral("TstSampleLog"), false);
    QVERIFY(!reg->categoryLoggingOn(QStringLiteral("TstSampleLog")));
}

void TestVyrLoggingCategory::commandLineListStaysInForce()
{
    auto* reg = VyrLoggingCategoryRegister::instance();
    reg->setFilterRulesFromSettings(QStringLiteral("TstSampleLog"));
    QVERIFY(TstSampleLog().isDebugEnabled());
    // The logging page calls with an empty text after a switch change.
    reg->setCategoryLoggingOn(QStringLiteral("TstSampleVerbose"), false);
    // An empty text keeps the earlier list instead of clearing it, so TstSampleLog keeps its rule.
    reg->setFilterRulesFromSettings(QString());
    QCOMPARE(reg->commandLineLoggingOptions(), QStringLiteral("TstSampleLog"));
    QVERIFY(TstSampleLog().isDebugEnabled());
}

void TestVyrLoggingCategory::rulesApplyToCategories()
{
    auto* reg = VyrLoggingCategoryRegister::instance();
    // The command-line list is still "TstSampleLog"; a switch adds LocalizationLog.
    reg->setCategoryLoggingOn(QStringLiteral("LocalizationLog"), true);
    reg->setFilterRulesFromSettings(QString());
    QVERIFY(LocalizationLog().isDebugEnabled());
    // No switch or list item names this category, so the wildcard rule keeps its debug output off.
    QVERIFY(!ParameterManagerLog().isDebugEnabled());
    // A name that does not end in "Log" is not matched by "*Log.debug=false".
    QVERIFY(TstSampleVerbose().isDebugEnabled());
    // A category built now is matched against the current rules at construction, so a temporary
    // object is enough to probe a name.
    QVERIFY(QLoggingCategory("GStreamerAPILog").isDebugEnabled());
    // The rule for this name has no ".debug" suffix, so it turns off all message types, warnings
    // included.
    QVERIFY(!QLoggingCategory("qt.qml.connections").isWarningEnabled());
    // "*Log.debug=false" touches debug messages and leaves warnings on.
    QVERIFY(ParameterManagerLog().isWarningEnabled());
    // With the switch off, the rebuilt text has no LocalizationLog rule and the wildcard decides
    // again.
    reg->setCategoryLoggingOn(QStringLiteral("LocalizationLog"), false);
    reg->setFilterRulesFromSettings(QString());
    QVERIFY(!LocalizationLog().isDebugEnabled());
}

QTEST_GUILESS_MAIN(TestVyrLoggingCategory)
#include "tst_VyrLoggingCategory.moc"
