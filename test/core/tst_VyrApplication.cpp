/*
 * Runs the application object through its two boot phases and checks what it shows, saves and
 * resets. main() prepares a temporary home and an old settings store, builds the application and
 * hands it to the test object, whose slots run in the order they are declared. The slots for the
 * first phase come before the root window exists; the later ones get the window from init(), which
 * also clears notices left by the test before. Messages are observed through the QML root object:
 * a panel for the one shown and a model for those waiting. Time is controlled by a replaceable
 * clock, and the last slot closes the window.
 */
#include <QtTest>

#include "AutoConnectIsolation.h"
#include "AppSettings.h"
#include "Fact.h"
#include "MAVLinkProtocol.h"
#include "MultiVehicleManager.h"
#include "UASMessageHandler.h"
#include "Vehicle.h"
#include "VyrVehicleAccess.h"
#include "SettingsManager.h"
#include "ParameterManager.h"
#include "ProtocolTimeSource.h"
#include "VyrApplication.h"
#include "VyrToolbox.h"

#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSettings>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// The application object exists once per process: main() below builds it on a settings store
// in a temporary folder that holds an outdated settings version, then runs these tests.

namespace {
// Written by main() into the old store and looked for after the start: its absence shows that the
// store was really cleared and not just given a new version number.
const char* const kSentinelKey = "SentinelFromOldVersion";

// Must give the same path that QSettings builds for the application, because main() writes the old
// store here before the application exists. outdatedStoreWasReset() compares the two.
QString iniPath(const QString& folder)
{
    return folder + QStringLiteral("/Brenvaldt/Ostrevane Daily.ini");
}

using Message = QPair<QString, QString>;   // title, text
}

// Qt Test calls the private slots in declaration order, and that order matters here: the slots
// that need a missing window come first and the one that closes it comes last.
class TestVyrApplication : public QObject
{
    Q_OBJECT

public:
    // Keeps a plain pointer; the application is a local of main() that is created before this
    // object and destroyed after it.
    TestVyrApplication(VyrApplication* app, const QString& folder) : _app(app), _folder(folder) {}

private slots:
    void initTestCase();
    // Called before each test function, and for a data-driven one before each row.
    void init();

    // First boot phase.
    void outdatedStoreWasReset();
    void toolboxBuiltAndWired();
    void settingsResetRules_data();
    void settingsResetRules();
    void cachedFilePaths();

    // Messages before the root window exists.
    void criticalMessageDroppedWithoutWindow();
    void messagesQueuedUntilWindowExists();

    // With the root window.
    void criticalVehicleMessages_data();
    void criticalVehicleMessages();
    void criticalMessagesQueueWhilePopupOpen();
    void noticesFoldRepeats_data();
    void noticesFoldRepeats();
    void noticesBounded_data();
    void noticesBounded();
    void dismissAllNotices_data();
    void dismissAllNotices();
    void emptyTitleUsesApplicationName();
    void messageBoxSlotsIgnoreTitle();
    void toolMessagesReachApplication();
    void rebootMessageThrottle();
    void rebootNoticeFromFact();
    void vehicleAccessReachesVehicleManager();
    void missingParametersReportedOnce();
    void telemetrySaveNames();
    void telemetryKeptWhenSaveFolderUnusable_data();
    void telemetryKeptWhenSaveFolderUnusable();
    void telemetryKeptWhenCopyFails();
    void telemetryGoneBeforeSave();
    void fileSizeLimitFailsWrites();
    void showSetupView();
    void quitRequestGoesThroughWindowClose();   // last: closes the window

private:
    // Null until the second boot phase has loaded the root window. Several helpers below use the
    // result unchecked and so need ensureWindow() first.
    QObject* root() const { return _app->_rootObject(); }
    /// Makes the second boot phase (QML engine and root window) when it has not run yet, and
    /// clears what it showed, so that a test that needs the window runs alone too.
    bool ensureWindow();
    /// Empties both notice queues and closes both panels.
    void clearNotices();
    /// The panel and the queue of the kind: "app" (messages) or "critical".
    QObject* noticePanel(const QString& kind) const;
    QAbstractItemModel* noticeQueue(const QString& kind) const;
    void postNotice(const QString& kind, const QString& text);
    QList<Message> drainMessages();
    int pendingMessages();
    int pendingCriticalMessages();
    void setSavePath(const QString& path);

    VyrApplication* _app;
    QString         _folder;
    // Holds the save folders and temporary logs of the telemetry tests, apart from the settings
    // folder, and is removed with the test object.
    QTemporaryDir   _work;
    // Read by the clock given to the application in initTestCase(), so assigning a new value here
    // moves the application's wall clock.
    QDateTime       _now;
};

void TestVyrApplication::initTestCase()
{
    QVERIFY(_work.isValid());
    // settingsResetRules() clears the whole default store. A failure here stops the run before
    // that could reach settings outside the temporary folder.
    QVERIFY(QSettings().fileName().startsWith(_folder));
    _now = QDateTime(QDate(2026, 3, 14), QTime(15, 9, 26));
    // The function reads _now at each call and does not keep the value of this moment; tests set
    // _now later to choose the date in a file name.
    _app->setClockForTesting([this] { return _now; });
}

void TestVyrApplication::init()
{
    // These check the first boot phase alone, before any window exists.
    static const QStringList beforeWindow{QStringLiteral("toolboxBuiltAndWired"),
                                          QStringLiteral("criticalMessageDroppedWithoutWindow"),
                                          QStringLiteral("messagesQueuedUntilWindowExists")};
    static const QStringList windowless{QStringLiteral("outdatedStoreWasReset"), QStringLiteral("settingsResetRules"),
                                        QStringLiteral("cachedFilePaths")};
    // The name is that of the function without the data row, so one entry in the lists covers all
    // rows of a test.
    const QString name = QString::fromLatin1(QTest::currentTestFunction());
    if (beforeWindow.contains(name)) {
        // These slots are skipped, not failed, when the window is there already, because nothing
        // in this class takes it down again to repeat the first phase.
        if (root()) {
            QSKIP("the root window already exists (made for a test run before this one)");
        }
        return;
    }
    // The listed tests work on the settings store and file paths alone, so they run with or
    // without a window and do not cause one to be made. A new test that is in neither list gets
    // the window.
    if (!windowless.contains(name)) {
        QVERIFY(ensureWindow());
        // Nothing an earlier test left on the screen counts here.
        clearNotices();
    }
}

// Returns true at once when the window exists, so the cost of loading QML is paid once per
// process. In a full run messagesQueuedUntilWindowExists() has already made it.
bool TestVyrApplication::ensureWindow()
{
    if (root()) {
        return true;
    }
    // Same order as in messagesQueuedUntilWindowExists(): the common part first, then the user
    // interface.
    _app->_initCommon();
    if (!_app->_initUserInterface() || !root()) {
        return false;
    }
    // The start shows a notice of its own (the reset settings); queued ones follow within 200 ms.
    QTest::qWait(300);
    // Empties the application messages, while clearNotices() covers the critical ones as well and
    // waits until both panels are closed.
    drainMessages();
    clearNotices();
    return true;
}

// Any kind other than "app" means the critical panel. The result is null when no object of that
// name is found; the callers here rely on the name being present.
QObject* TestVyrApplication::noticePanel(const QString& kind) const
{
    return root()->findChild<QObject*>(kind == QLatin1String("app") ? QStringLiteral("messageDialog")
                                                                   : QStringLiteral("criticalMessagePopup"));
}

// The models are reached as properties of the root object, and a property that holds no such model
// gives a null pointer.
QAbstractItemModel* TestVyrApplication::noticeQueue(const QString& kind) const
{
    return qvariant_cast<QAbstractItemModel*>(root()->property(kind == QLatin1String("app") ? "messageQueueModel"
                                                                                           : "criticalMessageQueueModel"));
}

// Lets one data-driven test body send the same texts down either path. Application messages go
// without a title.
void TestVyrApplication::postNotice(const QString& kind, const QString& text)
{
    if (kind == QLatin1String("app")) {
        _app->showAppMessage(text);
    } else {
        _app->showCriticalVehicleMessage(text);
    }
}

void TestVyrApplication::clearNotices()
{
    for (const QString& kind : {QStringLiteral("app"), QStringLiteral("critical")}) {
        // The queue is emptied before the panel is closed, because closing a panel brings up the
        // next waiting notice.
        QMetaObject::invokeMethod(noticeQueue(kind), "clear");
        QObject* panel = noticePanel(kind);
        QMetaObject::invokeMethod(panel, "close");
        // Closing is not finished when the call returns, so the event loop runs until the panel is
        // hidden. A panel that stays open gives a warning and does not fail the test at this
        // point.
        if (!QTest::qWaitFor([panel] { return !panel->property("visible").toBool(); })) {
            qWarning() << "notice panel did not close";
        }
    }
}

// Looks at the result of the start made in main(), so it has to run before settingsResetRules(),
// which clears and refills the same store.
void TestVyrApplication::outdatedStoreWasReset()
{
    QSettings settings;
    QCOMPARE(settings.fileName(), iniPath(_folder));
    QVERIFY(!settings.contains(QString::fromLatin1(kSentinelKey)));
    // main() stored version 8; the reset leaves the current one behind.
    QCOMPARE(settings.value(QStringLiteral("SettingsVersion")).toInt(), 9);
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Ostrevane Daily"));
    QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Brenvaldt"));
    QCOMPARE(QSettings::defaultFormat(), QSettings::IniFormat);
}

void TestVyrApplication::toolboxBuiltAndWired()
{
    VyrToolbox* toolbox = _app->toolbox();
    QVERIFY(toolbox);
    // Counts direct children only, so tools nested inside other tools are left out. Adding or
    // removing a tool of the toolbox changes this number.
    QCOMPARE(toolbox->findChildren<VyrTool*>(QString(), Qt::FindDirectChildrenOnly).count(), 20);
    QVERIFY(toolbox->linkManager());
    QVERIFY(toolbox->settingsManager());
    // The engine belongs to the second boot phase, which has not run yet.
    QVERIFY(!_app->qmlAppEngine());
    QVERIFY(!_app->fakeMobile());
    QVERIFY(!_app->logOutput());
}

// Each row gives the stored state, the two options and the expected result. "upgraded" is the
// return value of the rules; it is true just where a differing version was the reason for the
// reset.
void TestVyrApplication::settingsResetRules_data()
{
    QTest::addColumn<QVariant>("storedVersion");     // invalid: key absent
    QTest::addColumn<bool>("deleteAllNextBoot");
    QTest::addColumn<bool>("clearSettings");
    QTest::addColumn<bool>("clearCache");
    QTest::addColumn<bool>("keysKept");
    QTest::addColumn<bool>("upgraded");
    QTest::addColumn<bool>("paramCacheExists");      // after the reset
    // Compared only where the cache folder is expected to exist; the false in the rows without a
    // folder has no effect.
    QTest::addColumn<bool>("paramCacheEmpty");
    QTest::addColumn<bool>("metaDataFilesKept");

    QTest::newRow("current version kept") << QVariant(9) << false << false << false << true << false << true << false << true;
    QTest::newRow("no version key kept") << QVariant() << false << false << false << true << false << true << false << true;
    QTest::newRow("version 8 cleared") << QVariant(8) << false << false << false << false << true << true << false << true;
    // Version 10 is cleared like version 8: the rule is a difference from 9, not an older number.
    QTest::newRow("newer version cleared") << QVariant(10) << false << false << false << false << true << true << false << true;
    // Deleting the settings empties the parameter cache but leaves its folder and the two metadata
    // files in place.
    QTest::newRow("delete all next boot") << QVariant(9) << true << false << false << false << false << true << true << true;
    QTest::newRow("clear settings option") << QVariant(9) << false << true << false << false << false << true << true << true;
    // Version 8 alone would return true. With the explicit option the settings are cleared all the
    // same, but the result is false.
    QTest::newRow("clear settings beats version") << QVariant(8) << false << true << false << false << false << true << true << true;
    // Clearing the cache removes the folder itself and both metadata files, and leaves the
    // settings alone.
    QTest::newRow("clear cache alone") << QVariant(9) << false << false << true << true << false << false << false << false;
    QTest::newRow("clear settings and cache") << QVariant(9) << false << true << true << false << false << false << false << false;
}

void TestVyrApplication::settingsResetRules()
{
    QFETCH(QVariant, storedVersion);
    QFETCH(bool, deleteAllNextBoot);
    QFETCH(bool, clearSettings);
    QFETCH(bool, clearCache);
    QFETCH(bool, keysKept);
    QFETCH(bool, upgraded);
    QFETCH(bool, paramCacheExists);
    QFETCH(bool, paramCacheEmpty);
    QFETCH(bool, metaDataFilesKept);

    {
        QSettings settings;
        // Removes what the row before left behind, such as a version number, which would spoil the
        // row with no version key.
        settings.clear();
        if (storedVersion.isValid()) {
            settings.setValue(QStringLiteral("SettingsVersion"), storedVersion);
        }
        if (deleteAllNextBoot) {
            settings.setValue(QStringLiteral("DeleteAllSettingsNextBoot"), true);
        }
        // Two ordinary keys, one at the top level and one inside a group, stand for all user
        // settings when the result is checked.
        settings.setValue(QStringLiteral("savePath"), QStringLiteral("/somewhere"));
        settings.setValue(QStringLiteral("LinkConfigurations/count"), 2);
    }
    // The folder may have been removed by the row before, so it is made again each time.
    QDir cacheDir(ParameterManager::parameterCacheDir());
    QVERIFY(cacheDir.mkpath(cacheDir.absolutePath()));
    {
        // One file makes an emptied cache folder distinguishable from an untouched one. The files
        // are closed at the end of this block, before the rules try to delete them.
        QFile cached(cacheDir.filePath(QStringLiteral("1_1.v2")));
        QVERIFY(cached.open(QIODevice::WriteOnly));
        QFile param(VyrApplication::cachedParameterMetaDataFile());
        QVERIFY(param.open(QIODevice::WriteOnly));
        QFile airframe(VyrApplication::cachedAirframeMetaDataFile());
        QVERIFY(airframe.open(QIODevice::WriteOnly));
    }

    // The rules are a static function on the default store, so each row can apply them again
    // without a second application object.
    QCOMPARE(VyrApplication::applySettingsResetRules(clearSettings, clearCache), upgraded);

    QSettings settings;
    // Holds for every row: with the key absent, equal, different or just deleted, the store ends
    // with version 9.
    QCOMPARE(settings.value(QStringLiteral("SettingsVersion")).toInt(), 9);
    // The request is used up by one start; if it stayed, each following start would delete the
    // settings again.
    QVERIFY(!settings.contains(QStringLiteral("DeleteAllSettingsNextBoot")));
    QCOMPARE(settings.contains(QStringLiteral("savePath")), keysKept);
    QCOMPARE(settings.contains(QStringLiteral("LinkConfigurations/count")), keysKept);
    QCOMPARE(cacheDir.exists(), paramCacheExists);
    // A missing folder lists as empty too, so the contents say something only when the folder is
    // there.
    if (paramCacheExists) {
        QCOMPARE(cacheDir.entryList(QDir::Files).isEmpty(), paramCacheEmpty);
    }
    QCOMPARE(QFile::exists(VyrApplication::cachedParameterMetaDataFile()), metaDataFilesKept);
    QCOMPARE(QFile::exists(VyrApplication::cachedAirframeMetaDataFile()), metaDataFilesKept);
}

// All cached files lie beside the settings file, so a temporary settings folder also keeps them
// out of the user's real folders.
void TestVyrApplication::cachedFilePaths()
{
    const QString settingsDir = QFileInfo(iniPath(_folder)).absolutePath();
    QCOMPARE(VyrApplication::cachedParameterMetaDataFile(), settingsDir + QStringLiteral("/ParameterFactMetaData.xml"));
    QCOMPARE(VyrApplication::cachedAirframeMetaDataFile(), settingsDir + QStringLiteral("/PX4AirframeFactMetaData.xml"));
    QCOMPARE(QDir(ParameterManager::parameterCacheDir()).absolutePath(), settingsDir + QStringLiteral("/ParamCache"));
}

void TestVyrApplication::criticalMessageDroppedWithoutWindow()
{
    QVERIFY(!root());
    // Qt Test fails the test if this warning does not come, so the line also proves that the call
    // noticed the missing window.
    QTest::ignoreMessage(QtWarningMsg, "Internal error");
    _app->showCriticalVehicleMessage(QStringLiteral("Motor failure"));
}

// Makes the second boot phase itself, so it must be the last of the slots that start without a
// window.
void TestVyrApplication::messagesQueuedUntilWindowExists()
{
    // Make the second boot phase show the settings-format message too.
    QVERIFY(!root());
    _app->showAppMessage(QStringLiteral("first"), QStringLiteral("T1"));
    // Has no title on purpose: the list below expects the application's name in its place, also
    // for a message that had to wait.
    _app->showAppMessage(QStringLiteral("second"));
    _app->showAppMessage(QStringLiteral("third"), QStringLiteral("T3"));

    // No window for a while: the retries keep the messages.
    QTest::qWait(450);
    QVERIFY(!root());

    QElapsedTimer bootTimer;
    bootTimer.start();
    _app->_initCommon();
    QVERIFY(_app->_initUserInterface());
    qInfo() << "Second boot phase (QML engine and root window) took" << bootTimer.elapsed() << "ms";
    QVERIFY(root());
    QVERIFY(_app->mainRootWindow());
    QVERIFY(_app->qmlAppEngine());

    // The settings-format message is shown at once; the queued ones follow within ~200 ms.
    const QString upgradeText = QStringLiteral("The format for Ostrevane Daily saved settings has been modified. "
                                               "Your saved settings have been reset to defaults.");
    // The one message is the panel itself with nothing waiting. The final 4 is that panel plus the
    // three texts posted before the window existed.
    QCOMPARE(pendingMessages(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(pendingMessages(), 4, 30000);
    // The settings notice comes first because it was shown during the boot; the others keep the
    // order in which they were posted.
    QCOMPARE(drainMessages(), (QList<Message>{
                                  {QStringLiteral("Ostrevane Daily"), upgradeText},
                                  {QStringLiteral("T1"), QStringLiteral("first")},
                                  {QStringLiteral("Ostrevane Daily"), QStringLiteral("second")},
                                  {QStringLiteral("T3"), QStringLiteral("third")}}));

    // The retry timers that are still running find an empty queue.
    QTest::qWait(250);
    QCOMPARE(drainMessages(), QList<Message>());
}

// The rows filter on the start of the text. "PreArm" counts in exactly this spelling, so "prearm"
// and "PREARM" are shown, while "preflight" is held back in all three spellings tried. "Not
// PreArm" is shown because the word is not at the start.
void TestVyrApplication::criticalVehicleMessages_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("shown");
    QTest::newRow("PreArm with colon") << "PreArm: Compass not calibrated" << false;
    QTest::newRow("preflight") << "preflight fail: baro" << false;
    QTest::newRow("PREFLIGHT") << "PREFLIGHT FAIL" << false;
    QTest::newRow("PreFlight mixed") << "PreFlight check" << false;
    QTest::newRow("prearm small letters") << "prearm: gps" << true;
    QTest::newRow("PREARM capitals") << "PREARM: gps" << true;
    QTest::newRow("ordinary") << "Battery failsafe" << true;
    QTest::newRow("word inside") << "Not PreArm" << true;
}

void TestVyrApplication::criticalVehicleMessages()
{
    QFETCH(QString, text);
    QFETCH(bool, shown);
    QVERIFY(root());
    // The check is on the increase, so it does not depend on the count being zero. A suppressed
    // text must leave both panel and queue unchanged.
    const int before = pendingCriticalMessages();
    _app->showCriticalVehicleMessage(text);
    QCOMPARE(pendingCriticalMessages(), before + (shown ? 1 : 0));
    if (shown) {
        QObject* popup = root()->findChild<QObject*>(QStringLiteral("criticalMessagePopup"));
        QVERIFY(popup);
        // With a notice already on the panel the new text would wait behind it, and the panel
        // would still show the earlier one.
        if (before == 0) {
            QCOMPARE(popup->property("text").toString(), text);
        }
    }
}

void TestVyrApplication::criticalMessagesQueueWhilePopupOpen()
{
    clearNotices();
    QObject* popup = root()->findChild<QObject*>(QStringLiteral("criticalMessagePopup"));
    QVERIFY(popup);
    for (const char* text : {"Motor 1 failure", "Motor 2 failure", "Motor 3 failure"}) {
        _app->showCriticalVehicleMessage(QString::fromLatin1(text));
    }
    QVERIFY(popup->property("visible").toBool());
    // One on the panel and two in the queue.
    QCOMPARE(pendingCriticalMessages(), 3);
    QCOMPARE(popup->property("text").toString(), QStringLiteral("Motor 1 failure"));
    QMetaObject::invokeMethod(popup, "close");
    // The count of 2 is met either by a closed panel with two waiting or by a reopened one with
    // one waiting. The next step therefore waits until the panel is visible before its text is
    // read.
    QTRY_COMPARE(pendingCriticalMessages(), 2);
    QTRY_VERIFY(popup->property("visible").toBool());
    QCOMPARE(popup->property("text").toString(), QStringLiteral("Motor 2 failure"));
}

// A text that comes again while it is shown or waits is counted there, not queued again.
void TestVyrApplication::noticesFoldRepeats_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("application message") << QStringLiteral("app");
    QTest::newRow("critical vehicle message") << QStringLiteral("critical");
}

// The six posts are four of "Low battery" and two of "GPS lost". The first text stays on the panel
// and counts to 4, even though another text came in between; the second waits as a single row that
// counts to 2.
void TestVyrApplication::noticesFoldRepeats()
{
    QFETCH(QString, kind);
    clearNotices();
    QObject* panel = noticePanel(kind);
    QAbstractItemModel* queue = noticeQueue(kind);
    for (const char* text : {"Low battery", "Low battery", "Low battery", "GPS lost", "Low battery", "GPS lost"}) {
        postNotice(kind, QString::fromLatin1(text));
    }
    QCOMPARE(panel->property("text").toString(), QStringLiteral("Low battery"));
    QCOMPARE(panel->property("repeats").toInt(), 4);
    QCOMPARE(queue->rowCount(), 1);
    // The count is also read from the label the user sees, not just from the panel's property.
    QObject* repeats = panel->findChild<QObject*>(QStringLiteral("noticeRepeats"));
    QVERIFY(repeats);
    QCOMPARE(repeats->property("text").toString(), QStringLiteral("Repeated 4 times"));

    // The waiting one keeps its count when it is shown.
    QMetaObject::invokeMethod(panel, "close");
    QTRY_COMPARE(panel->property("text").toString(), QStringLiteral("GPS lost"));
    QTRY_VERIFY(panel->property("visible").toBool());
    QCOMPARE(panel->property("repeats").toInt(), 2);
    QCOMPARE(queue->rowCount(), 0);
    clearNotices();
}

// Forty distinct texts: the first shows, the newest wait up to the bound, the rest are counted.
void TestVyrApplication::noticesBounded_data()
{
    // Needs the same "kind" column and the same two rows.
    noticesFoldRepeats_data();
}

void TestVyrApplication::noticesBounded()
{
    QFETCH(QString, kind);
    clearNotices();
    QObject* panel = noticePanel(kind);
    QAbstractItemModel* queue = noticeQueue(kind);
    // The limit is read from the root object, so the test follows a change of its value as long as
    // it stays within the range checked next.
    const int bound = root()->property("maximumWaitingNotices").toInt();
    // Of forty texts one is shown and 39 want to wait. A limit of 39 or more would drop nothing,
    // and the test would no longer exercise the overflow.
    QVERIFY(bound > 0 && bound < 39);
    for (int i = 1; i <= 40; ++i) {
        postNotice(kind, QStringLiteral("Failure %1").arg(i));
    }
    QCOMPARE(panel->property("text").toString(), QStringLiteral("Failure 1"));
    QCOMPARE(queue->rowCount(), bound);
    // Role numbers are assigned by the model, so the number is looked up from the role name.
    const int textRole = queue->roleNames().key("text");
    // With a limit of 10, for example, rows 0 to 9 hold Failure 31 to Failure 40, because 41 - 10
    // = 31. Failure 2 to Failure 30 are the 39 - 10 = 29 that were not kept.
    QCOMPARE(queue->data(queue->index(0, 0), textRole).toString(), QStringLiteral("Failure %1").arg(41 - bound));
    QCOMPARE(queue->data(queue->index(bound - 1, 0), textRole).toString(), QStringLiteral("Failure 40"));
    QObject* more = panel->findChild<QObject*>(QStringLiteral("noticeMore"));
    QVERIFY(more);
    QCOMPARE(more->property("text").toString(),
             QStringLiteral("and %1 more (%2 older not kept)").arg(bound).arg(39 - bound));
    clearNotices();
}

// One action dismisses the notice shown and all that wait.
void TestVyrApplication::dismissAllNotices_data()
{
    noticesFoldRepeats_data();
}

void TestVyrApplication::dismissAllNotices()
{
    QFETCH(QString, kind);
    clearNotices();
    QObject* panel = noticePanel(kind);
    for (int i = 1; i <= 5; ++i) {
        postNotice(kind, QStringLiteral("Notice %1").arg(i));
    }
    // The first of the five is on the panel and does not count as waiting.
    QCOMPARE(noticeQueue(kind)->rowCount(), 4);
    QObject* dismissAll = panel->findChild<QObject*>(QStringLiteral("noticeDismissAll"));
    QVERIFY(dismissAll);
    QVERIFY(dismissAll->property("visible").toBool());
    // Emits the button's signal by name, which runs its QML handler without needing a mouse
    // position or a finished layout.
    QVERIFY(QMetaObject::invokeMethod(dismissAll, "clicked"));
    QTRY_VERIFY(!panel->property("visible").toBool());
    QCOMPARE(noticeQueue(kind)->rowCount(), 0);
    // The next notice shows on its own, with nothing said to wait behind it.
    postNotice(kind, QStringLiteral("Later"));
    QTRY_VERIFY(panel->property("visible").toBool());
    QCOMPARE(panel->property("text").toString(), QStringLiteral("Later"));
    QCOMPARE(panel->property("dropped").toInt(), 0);
    clearNotices();
}

// The drained list has the shown message first and the waiting one second, so the comparison
// covers the title on both ways.
void TestVyrApplication::emptyTitleUsesApplicationName()
{
    _app->showAppMessage(QStringLiteral("text only"));
    _app->showAppMessage(QStringLiteral("with title"), QStringLiteral("Title"));
    QCOMPARE(drainMessages(), (QList<Message>{{QStringLiteral("Ostrevane Daily"), QStringLiteral("text only")},
                                              {QStringLiteral("Title"), QStringLiteral("with title")}}));
}

// The first argument of the three slots does not reach the user; the title falls back to the
// application's name as for an untitled message.
void TestVyrApplication::messageBoxSlotsIgnoreTitle()
{
    _app->informationMessageBoxOnMainThread(QStringLiteral("ignored"), QStringLiteral("info"));
    _app->warningMessageBoxOnMainThread(QStringLiteral("ignored"), QStringLiteral("warn"));
    _app->criticalMessageBoxOnMainThread(QStringLiteral("ignored"), QStringLiteral("crit"));
    QCOMPARE(drainMessages(), (QList<Message>{{QStringLiteral("Ostrevane Daily"), QStringLiteral("info")},
                                              {QStringLiteral("Ostrevane Daily"), QStringLiteral("warn")},
                                              {QStringLiteral("Ostrevane Daily"), QStringLiteral("crit")}}));
}

void TestVyrApplication::toolMessagesReachApplication()
{
    // The MAVLink protocol's failure texts are shown as the application's messages.
    MAVLinkProtocol* protocol = _app->toolbox()->mavlinkProtocol();
    // Emitting the signal directly tests the connection without having to make a log file fail.
    // The title sent with it is dropped.
    emit protocol->protocolStatusMessage(QStringLiteral("MAVLink Protocol"), QStringLiteral("Log file failed"));
    QCOMPARE(drainMessages(), (QList<Message>{{QStringLiteral("Ostrevane Daily"), QStringLiteral("Log file failed")}}));

    // A vehicle's critical status text reaches the critical message display.
    UASMessageHandler* texts = _app->toolbox()->uasMessageHandler();
    // Done before the text is handed in, so that forwarding is on when the critical text arrives.
    texts->enableCriticalMessageForwarding();
    const int before = pendingCriticalMessages();
    texts->handleTextMessage(1, 1, MAV_SEVERITY_CRITICAL, QStringLiteral("Motor 3 failure"));
    QCOMPARE(pendingCriticalMessages(), before + 1);
}

void TestVyrApplication::rebootMessageThrottle()
{
    // Two minutes between notices on the monotonic clock; the wall clock may jump either way.
    ManualProtocolTimeSource clock;
    ProtocolTimeSource::setInstance(&clock);
    // Declared after the clock and so run before the clock is destroyed, also when a failed
    // comparison returns early. Otherwise the global time source would point to a dead local.
    const auto restore = qScopeGuard([] { ProtocolTimeSource::setInstance(nullptr); });
    // Advances the clock, makes the request and returns how many messages it produced. Draining
    // empties the display, so each count belongs to its own call.
    auto showAfter = [&](qint64 msecs, const QString& text) {
        clock.advance(msecs);
        _app->showRebootAppMessage(text);
        return drainMessages().count();
    };
    clock.setMSecsSinceEpoch(QDateTime(QDate(2026, 3, 14), QTime(23, 59, 0)).toMSecsSinceEpoch());
    QCOMPARE(showAfter(0, QStringLiteral("reboot 1")), 1);          // first call
    QCOMPARE(showAfter(60000, QStringLiteral("reboot 2")), 0);      // 60 s later, just after midnight
    // The interval runs from the last call, shown or not. This one comes 130 s after the notice
    // that was shown, yet is held back because the suppressed call was 70 s ago.
    QCOMPARE(showAfter(70000, QStringLiteral("reboot 3")), 0);      // 70 s after the last call
    QCOMPARE(showAfter(119999, QStringLiteral("reboot 4")), 0);     // just under two minutes
    // The limit is inclusive: 120000 ms shows the notice, 119999 ms does not.
    QCOMPARE(showAfter(120000, QStringLiteral("reboot 5")), 1);     // two minutes after the last call
    // A wall clock set back an hour, or a later day at an earlier hour, swallows nothing.
    clock.setMSecsSinceEpoch(QDateTime(QDate(2026, 3, 14), QTime(9, 0, 0)).toMSecsSinceEpoch());
    // The wall clock now reads about 14 hours earlier than at the start of the test, but 150 s
    // have passed on the monotonic clock, and those decide.
    QCOMPARE(showAfter(150000, QStringLiteral("reboot 6")), 1);
    clock.setMSecsSinceEpoch(QDateTime(QDate(2026, 3, 20), QTime(8, 0, 0)).toMSecsSinceEpoch());
    QCOMPARE(showAfter(600000, QStringLiteral("reboot 7")), 1);
}

void TestVyrApplication::rebootNoticeFromFact()
{
    // Well past the throttle of any notice an earlier test made.
    ManualProtocolTimeSource clock;
    ProtocolTimeSource::setInstance(&clock);
    const auto restore = qScopeGuard([] { ProtocolTimeSource::setInstance(nullptr); });
    // One day is 86400000 ms, which still fits the int in which the product is computed.
    clock.advance(24 * 3600 * 1000);
    _now = QDateTime(QDate(2026, 3, 15), QTime(12, 0, 0));
    // Declared before the fact that points to it, so it is destroyed after the fact.
    FactMetaData metaData(FactMetaData::valueTypeUint32, QStringLiteral("restartSetting"));
    metaData.setVyrRebootRequired(true);
    Fact fact(0, QStringLiteral("restartSetting"), FactMetaData::valueTypeUint32);
    fact.setMetaData(&metaData);
    // The change of value raises the notice, so the metadata with the restart flag has to be
    // attached before it.
    fact.setRawValue(5);
    const QList<Message> messages = drainMessages();
    QCOMPARE(messages.count(), 1);
    QVERIFY(messages.first().second.contains(QStringLiteral("requires restart")));
}

// Compares each answer of the access object with the manager's own, which shows that the two were
// connected during the start.
void TestVyrApplication::vehicleAccessReachesVehicleManager()
{
    MultiVehicleManager* manager = _app->toolbox()->multiVehicleManager();
    VyrVehicleAccess* access = VyrVehicleAccess::instance();
    QVERIFY(manager->offlineEditingVehicle());
    QCOMPARE(access->offlineEditingVehicle(), static_cast<QObject*>(manager->offlineEditingVehicle()));
    // Links are switched off in main(), so no vehicle connects and the active one stays null while
    // the offline editing vehicle exists.
    QCOMPARE(access->activeVehicle(), static_cast<QObject*>(nullptr));
    QCOMPARE(access->defaultComponentId(manager->offlineEditingVehicle()), manager->offlineEditingVehicle()->defaultComponentId());
    QVERIFY(!access->parameterExists(manager->offlineEditingVehicle(), -1, QStringLiteral("NO_SUCH_PARAM")));
}

void TestVyrApplication::missingParametersReportedOnce()
{
    QTimer* timer = _app->missingParameterTimerForTesting();
    QVERIFY(timer->isSingleShot());
    QCOMPARE(timer->interval(), 1000);
    // Together with the call below, the same parameter is reported eleven times and must appear
    // once in the text. Entries are written as the number, a colon and the name, as in
    // 1:BAT_CAPACITY.
    for (int i = 0; i < 10; i++) {
        _app->noteMissingParameter(1, QStringLiteral("BAT_CAPACITY"));
    }
    _app->noteMissingParameter(100, QStringLiteral("CAM_MODE"));
    _app->noteMissingParameter(1, QStringLiteral("BAT_CAPACITY"));
    QVERIFY(timer->isActive());
    // Reporting shows nothing by itself; the text waits for the timer, so a burst of reports ends
    // in one message.
    QCOMPARE(drainMessages(), QList<Message>());

    // The timer's time-out shows the collected list once.
    timer->stop();
    // A direct connection makes the connected code run before the call returns, so the message can
    // be checked on the next line.
    QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
    QCOMPARE(drainMessages(), (QList<Message>{{QStringLiteral("Ostrevane Daily"),
        QStringLiteral("Parameters are missing from firmware. You may be running a version of firmware which is not "
                       "fully supported or your firmware has a bug in it. Missing params: 1:BAT_CAPACITY, 100:CAM_MODE")}}));

    // The list was emptied: a later time-out shows nothing.
    QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
    QCOMPARE(drainMessages(), QList<Message>());
}

// An empty path stands for a save folder that is not set.
void TestVyrApplication::setSavePath(const QString& path)
{
    // Through the setting, which also creates the folder and its sub-folders.
    _app->toolbox()->settingsManager()->appSettings()->savePath()->setRawValue(path);
}

void TestVyrApplication::telemetrySaveNames()
{
    const QString saveRoot = _work.filePath(QStringLiteral("save"));
    setSavePath(saveRoot);
    QVERIFY(QDir(saveRoot + QStringLiteral("/Telemetry")).exists());
    QVERIFY(_app->checkTelemetrySavePathOnMainThread());
    // The clock stands still during the loop, so all three logs ask for the same file name.
    _now = QDateTime(QDate(2026, 7, 4), QTime(9, 5, 7));

    // The first log gets the plain name; the second finds it taken and gets .1, the third .2.
    QStringList expected{QStringLiteral("2026-07-04 09-05-07.tlog"), QStringLiteral("2026-07-04 09-05-07.1.tlog"),
                         QStringLiteral("2026-07-04 09-05-07.2.tlog")};
    for (int i = 0; i < 3; i++) {
        const QString temp = _work.filePath(QStringLiteral("FlightData00000%1.mavlink").arg(i));
        QFile file(temp);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("log ") + QByteArray::number(i));
        file.close();

        // Two logs go through the slot and the third through the signal, so the connection is
        // tested with the same expectations.
        if (i < 2) {
            _app->saveTelemetryLogOnMainThread(temp);
        } else {
            // The MAVLink protocol hands its finished log to the application.
            emit _app->toolbox()->mavlinkProtocol()->saveTelemetryLog(temp);
        }
        // A successful save leaves no temporary file. The contents read below show that no log
        // replaced an earlier one of the same second.
        QVERIFY(!QFile::exists(temp));
        QFile saved(saveRoot + QStringLiteral("/Telemetry/") + expected[i]);
        QVERIFY2(saved.open(QIODevice::ReadOnly), qPrintable(expected[i]));
        QCOMPARE(saved.readAll(), QByteArray("log ") + QByteArray::number(i));
    }
    // Success is silent; messages are kept for failures.
    QCOMPARE(drainMessages(), QList<Message>());
}

void TestVyrApplication::telemetryKeptWhenSaveFolderUnusable_data()
{
    QTest::addColumn<QString>("savePath");      // null: not set
    QTest::addColumn<QString>("expectedStart");
    QTest::newRow("save path not set") << QString()
                                       << "Unable to save telemetry log. Application save directory is not set.";
    // A folder that is configured but gone from the disk is reported with the same text as one
    // that was never set.
    QTest::newRow("save folder removed") << QStringLiteral("removed")
                                         << "Unable to save telemetry log. Application save directory is not set.";
    // Only the start is compared, since the text goes on with a path in the temporary folder.
    QTest::newRow("telemetry folder removed") << QStringLiteral("noTelemetry")
                                              << "Unable to save telemetry log. Telemetry save directory \"";
}

void TestVyrApplication::telemetryKeptWhenSaveFolderUnusable()
{
    QFETCH(QString, savePath);
    QFETCH(QString, expectedStart);

    setSavePath(savePath.isNull() ? QString() : _work.filePath(savePath));
    // Removal comes after the setting, because setting the path creates the folders.
    if (savePath == QLatin1String("removed")) {
        QVERIFY(QDir(_work.filePath(savePath)).removeRecursively());
    } else if (savePath == QLatin1String("noTelemetry")) {
        QVERIFY(QDir(_work.filePath(savePath) + QStringLiteral("/Telemetry")).removeRecursively());
    }

    const QString temp = _work.filePath(QStringLiteral("FlightData123456.mavlink"));
    QFile file(temp);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("precious");
    file.close();

    QVERIFY(!_app->checkTelemetrySavePathOnMainThread());
    // Drained here so that the message of the save below is counted on its own.
    const QList<Message> checkMessages = drainMessages();
    QCOMPARE(checkMessages.count(), 1);
    QVERIFY2(checkMessages.first().second.startsWith(expectedStart), qPrintable(checkMessages.first().second));

    _app->saveTelemetryLogOnMainThread(temp);

    // The log is kept and the user is told where it is.
    QVERIFY(QFile::exists(temp));
    // The file object is reused for reading, which works because it was closed after writing.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("precious"));
    file.close();
    const QList<Message> messages = drainMessages();
    QCOMPARE(messages.count(), 1);
    QVERIFY2(messages.first().second.startsWith(expectedStart), qPrintable(messages.first().second));
    // The message must name the temporary file, because that is now the only copy of the log.
    QVERIFY2(messages.first().second.contains(temp), qPrintable(messages.first().second));
    QVERIFY(QFile::remove(temp));
}

void TestVyrApplication::telemetryKeptWhenCopyFails()
{
    const QString saveRoot = _work.filePath(QStringLiteral("save"));
    QVERIFY(QDir().mkpath(saveRoot + QStringLiteral("/Telemetry")));
    setSavePath(saveRoot);
    // A time not used by the other telemetry tests, so the shared save folder holds no such name
    // and the expected one has no number added.
    _now = QDateTime(QDate(2026, 8, 1), QTime(12, 0, 0));

    // The copy fails when the destination name is taken by a folder that appears only after
    // the name was chosen; here the source is a folder, which cannot be read as a file and so
    // fails the copy the same way while it still exists where the message says.
    const QString temp = _work.filePath(QStringLiteral("FlightData999999.mavlink"));
    QVERIFY(QDir().mkpath(temp));
    _app->saveTelemetryLogOnMainThread(temp);
    const QList<Message> messages = drainMessages();
    QCOMPARE(messages.count(), 1);
    QVERIFY2(messages.first().second.startsWith(QStringLiteral("Unable to save telemetry log. Error copying telemetry to '")),
             qPrintable(messages.first().second));
    QVERIFY(messages.first().second.contains(QStringLiteral("2026-08-01 12-00-00.tlog")));
    QVERIFY(messages.first().second.contains(QStringLiteral("The telemetry log has been kept at \"%1\".").arg(temp)));
    // The source is a folder here, so it is removed with its contents as a folder and not as a
    // file.
    QVERIFY(QDir(temp).removeRecursively());
}

void TestVyrApplication::telemetryGoneBeforeSave()
{
    const QString saveRoot = _work.filePath(QStringLiteral("save"));
    QVERIFY(QDir().mkpath(saveRoot + QStringLiteral("/Telemetry")));
    setSavePath(saveRoot);

    // A log whose file is gone is not said to be kept anywhere.
    const QDir telemetryDir(saveRoot + QStringLiteral("/Telemetry"));
    // Taken before the call so that an empty or partial file left by the failed save would show as
    // a difference. Logs of earlier tests may be in the list.
    const QStringList savedBefore = telemetryDir.entryList(QDir::Files);
    const QString temp = _work.filePath(QStringLiteral("FlightData999998.mavlink"));
    _app->saveTelemetryLogOnMainThread(temp);
    const QList<Message> messages = drainMessages();
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.first().second,
             QStringLiteral("Unable to save telemetry log. Its temporary file \"%1\" no longer exists.").arg(temp));
    QCOMPARE(telemetryDir.entryList(QDir::Files), savedBefore);
}

void TestVyrApplication::fileSizeLimitFailsWrites()
{
    // Under a file size limit a write past it fails, as on a full disk, instead of ending the
    // program: a child of this process, which has started as the program does, writes past it.
    const QByteArray path = QFile::encodeName(_work.filePath(QStringLiteral("limited.bin")));
    // The child inherits the signal handling set up by the application's start, which is what the
    // test is about, and the lowered limit stays in the child.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    // The child leaves through _exit() on every way out. It must not return into the test run or
    // run the exit handlers of the process it was copied from. Its codes are 0 for the expected
    // error, 1 for no error, 2 for another error and 3 for a failed open.
    if (child == 0) {
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        // Lowers the soft limit and leaves the hard one, which needs no privilege.
        limit.rlim_cur = 4096;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0) {
            ::_exit(3);
        }
        char block[1024] = {};
        // Sixteen blocks would make 16384 bytes. Four fill the 4096 allowed, and the fifth write
        // has to fail with EFBIG.
        for (int i = 0; i < 16; i++) {
            if (::write(fd, block, sizeof(block)) < 0) {
                ::_exit(errno == EFBIG ? 0 : 2);
            }
        }
        ::_exit(1);     // the limit did not hold
    }
    int status = 0;
    // Waits for the child to end and collects it, so no zombie process remains.
    QCOMPARE(::waitpid(child, &status, 0), child);
    // By default the system ends a process that exceeds the limit with SIGXFSZ. That case is told
    // apart from a wrong exit code.
    QVERIFY2(!WIFSIGNALED(status), qPrintable(QStringLiteral("ended by signal %1").arg(WTERMSIG(status))));
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    // The four blocks before the limit were written in full and nothing after them.
    QCOMPARE(QFileInfo(QFile::decodeName(path)).size(), qint64(4096));
}

void TestVyrApplication::showSetupView()
{
    // Relies on no earlier test having changed the view.
    QCOMPARE(root()->property("currentViewName").toString(), QStringLiteral("fly"));
    _app->showSetupView();
    QCOMPARE(root()->property("currentViewName").toString(), QStringLiteral("setup"));
}

void TestVyrApplication::quitRequestGoesThroughWindowClose()
{
    QQuickWindow* window = _app->mainRootWindow();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    // If this were already true, the quit request would not take the way through the window that
    // is tested here.
    QCOMPARE(window->property("_forceClose").toBool(), false);

    // A quit request while "_forceClose" is false becomes a close request of the window; its
    // close handling sets "_forceClose" and closes it.
    QTest::ignoreMessage(QtDebugMsg, "Quit event false");
    // The event queue takes ownership of the event. It is delivered once the event loop runs,
    // which happens in the waits below.
    QCoreApplication::postEvent(_app, new QEvent(QEvent::Quit));
    QTRY_VERIFY(window->property("_forceClose").toBool());
    QTRY_VERIFY(!window->isVisible());
}

// Returns the message on the panel followed by the waiting ones, in order, and leaves both empty.
// Without a root window, dialog or queue the list is empty. Critical vehicle messages are not
// touched.
QList<Message> TestVyrApplication::drainMessages()
{
    QList<Message> messages;
    QObject* rootObject = root();
    if (!rootObject) {
        return messages;
    }
    QObject* dialog = rootObject->findChild<QObject*>(QStringLiteral("messageDialog"));
    auto* queue = qvariant_cast<QAbstractItemModel*>(rootObject->property("messageQueueModel"));
    if (!dialog || !queue) {
        return messages;
    }
    // Remembered before anything is cleared, because the panel has to be closed at the end only if
    // it was open.
    const bool dialogOpen = dialog->property("visible").toBool();
    if (dialogOpen) {
        messages.append({dialog->property("title").toString(), dialog->property("text").toString()});
    }
    const QHash<int, QByteArray> roles = queue->roleNames();
    const int titleRole = roles.key("title");
    const int textRole = roles.key("text");
    for (int row = 0; row < queue->rowCount(); row++) {
        messages.append({queue->data(queue->index(row, 0), titleRole).toString(),
                         queue->data(queue->index(row, 0), textRole).toString()});
    }
    // Cleared before the dialog closes; otherwise closing would open the next message, which is
    // already in the returned list.
    QMetaObject::invokeMethod(queue, "clear");
    if (dialogOpen) {
        QMetaObject::invokeMethod(dialog, "close");
        if (!QTest::qWaitFor([dialog] { return !dialog->property("visible").toBool(); })) {
            qWarning() << "message dialog did not close";
        }
    }
    return messages;
}

// Counts without removing anything, so it can be polled while messages arrive. It gives -1 when
// the dialog or the queue is not found, which cannot be mistaken for a real count. The root window
// must exist.
int TestVyrApplication::pendingMessages()
{
    QObject* dialog = root()->findChild<QObject*>(QStringLiteral("messageDialog"));
    auto* queue = qvariant_cast<QAbstractItemModel*>(root()->property("messageQueueModel"));
    if (!dialog || !queue) {
        return -1;
    }
    return (dialog->property("visible").toBool() ? 1 : 0) + queue->rowCount();
}

// The same count for the critical panel: one if it is visible, plus the rows that wait.
int TestVyrApplication::pendingCriticalMessages()
{
    QObject* popup = root()->findChild<QObject*>(QStringLiteral("criticalMessagePopup"));
    auto* queue = qvariant_cast<QAbstractItemModel*>(root()->property("criticalMessageQueueModel"));
    if (!popup || !queue) {
        return -1;
    }
    return (popup->property("visible").toBool() ? 1 : 0) + queue->rowCount();
}

int main(int argc, char* argv[])
{
    // The first local and therefore the last to be destroyed, after the application and the tests
    // that use files in it.
    QTemporaryDir folder;
    if (!folder.isValid()) {
        return 1;
    }
    // This and the variables below are set before the application is built, so that its start
    // already sees them.
    qputenv("QT_QUICK_BACKEND", "software");
    // The first start puts the save folder into the documents folder: keep that in here too.
    qputenv("HOME", folder.path().toLocal8Bit());
    qputenv("XDG_DOCUMENTS_DIR", (folder.path() + QStringLiteral("/Documents")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (folder.path() + QStringLiteral("/cache")).toLocal8Bit());
    {
        // A store written by an older version: the first boot phase must reset it.
        QSettings old(iniPath(folder.path()), QSettings::IniFormat);
        old.setValue(QStringLiteral("SettingsVersion"), 8);
        old.setValue(QString::fromLatin1(kSentinelKey), true);
    }
    VyrApplication app(argc, argv, folder.path());
    TestVyrApplication test(&app, folder.path());
    // No link of the machine's (UDP 14550, serial devices) reaches this test.
    AutoConnectIsolation::switchOff(app.toolbox()->settingsManager()->autoConnectSettings());
    // The result is the number of failed tests and becomes the exit code, so zero means success.
    const int result = QTest::qExec(&test, argc, argv);
    // The engine goes before the toolbox because its QML objects may still use the tools. If no
    // test made the window the pointer is null, and deleting it does nothing.
    delete app.qmlAppEngine();
    delete app.toolbox();
    return result;
}

#include "tst_VyrApplication.moc"
