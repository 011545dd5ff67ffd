/*
 * Checks that pages follow the core plugin's options by writing a SwitchedOptions object into the
 * property a page reads, watching named items hide or show, and then writing the original set
 * back. SetupPageWindow supplies the main window and one scripted vehicle that the slots share, so
 * each test has to leave options, plans and files as the next one expects them. Further tests use
 * the scripted mission server's counters to show what reached the vehicle, and work through the
 * program's own file dialog with real files on disk. The last slot looks at the QML warnings
 * gathered over the whole run.
 */
#include "MissionController.h"
#include "MissionManager.h"
#include "MockCommandResponder.h"
#include "MockMissionServer.h"
#include "MockParamServer.h"
#include "MockVehiclePeer.h"
#include "AppSettings.h"
#include "MultiVehicleManager.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "SetupPageWindow.h"
#include "Vehicle.h"
#include "VyrApplication.h"
#include "VyrCorePlugin.h"
#include "VyrOptions.h"
#include "VyrToolbox.h"
#include "WindowTestSupport.h"
#include "XvfbServer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QtTest>

#include <memory>

// The core plugin's options as the pages read them, in the main window at 1280x800 against a
// scripted PX4 quadrotor: an option set of the test's own with one answer switched from its
// default is handed to the page, and the page changes as the option says (the sensors page's
// calibration buttons and orientations, the plan view's layer selector, insert commands and
// vehicle transfer, the guided actions without RC signal strength), then goes back with the
// default set. The core plugin's own map items show on the fly map.
namespace {

// The raw string opens directly with the XML declaration, because XML allows nothing in front of
// it. The parameter described here is one that initTestCase also gives the scripted vehicle.
const char* const kMetaData = R"(<?xml version="1.0" encoding="UTF-8"?>
<parameters>
  <version>3</version>
  <group name="Sensors">
    <parameter name="SENS_BOARD_ROT" type="INT32" default="0">
      <short_desc>Board rotation</short_desc>
      <values>
        <value code="0">No rotation</value>
        <value code="2">Yaw 90</value>
      </values>
    </parameter>
  </group>
</parameters>
)";

/// An option set whose answers are the defaults except for the ones named in `switched`.
class SwitchedOptions : public VyrOptions
{
public:
    // The names are compared as plain text with those the getters pass to _answer, so a misspelt
    // name switches nothing and the set behaves like the default one.
    explicit SwitchedOptions(const QStringList& switched) : _switched(switched.begin(), switched.end()) {}

    // The second argument is the answer when the option is not switched. It is written out here,
    // so it has to agree with the default that the pages normally see.
    bool enablePlanViewSelector() override               { return _answer("enablePlanViewSelector", true); }
    bool showSensorCalibrationCompass() const override   { return _answer("showSensorCalibrationCompass", true); }
    bool showSensorCalibrationGyro() const override      { return _answer("showSensorCalibrationGyro", true); }
    bool showSensorCalibrationAccel() const override     { return _answer("showSensorCalibrationAccel", true); }
    bool showSensorCalibrationLevel() const override     { return _answer("showSensorCalibrationLevel", true); }
    bool showSensorCalibrationAirspeed() const override  { return _answer("showSensorCalibrationAirspeed", true); }
    // The options from here on are off by default, so naming one turns a restriction on, while
    // naming one of those above takes something away.
    bool sensorsHaveFixedOrientation() const override    { return _answer("sensorsHaveFixedOrientation", false); }
    bool useMobileFileDialog() const override            { return _answer("useMobileFileDialog", false); }
    bool missionWaypointsOnly() const override           { return _answer("missionWaypointsOnly", false); }
    bool guidedActionsRequireRCRSSI() const override     { return _answer("guidedActionsRequireRCRSSI", false); }
    bool disableVehicleConnection() const override       { return _answer("disableVehicleConnection", false); }

private:
    bool _answer(const char* name, bool standard) const
    {
        // With showSensorCalibrationGyro switched, its default true becomes false.
        // sensorsHaveFixedOrientation, not named, stays at its default false.
        return _switched.contains(QLatin1String(name)) ? !standard : standard;
    }

    QSet<QString> _switched;
};

} // namespace

// The slots run in declaration order on the same window and vehicle. A slot with a matching _data
// slot runs once for each row, and the restoring writes at the end of a row prepare the next one.
class tst_CoreOptionsInWindow : public QObject
{
    Q_OBJECT

public:
    explicit tst_CoreOptionsInWindow(VyrApplication* app)
        : _app(app)
        , _window(app, WindowTestSupport::screenshotDir(QStringLiteral("core-options")))
    {
    }

private slots:
    void initTestCase();
    void cleanupTestCase();

    void sensorsPage_data();
    void sensorsPage();
    void planView_data();
    void planView();
    void planViewWithoutVehicleConnection();
    void planFilesThroughOwnFileDialog();
    void guidedActionsWithoutRCRSSI();
    void customMapItemsOnTheFlyMap();
    void noQmlWarnings();

private:
    /// The nearest item at or above `item` that holds the page's option set `property`.
    QQuickItem* _optionsHolder(QQuickItem* item, const char* property = "_options") const;
    /// Each named item exists and shows (or not).
    void _checkShown(const QHash<QString, QQuickItem*>& items, const QStringList& names, bool shown) const;
    // Looks the items up while they are still showing. A name that was not found is left to
    // _checkShown, which reports it.
    QHash<QString, QQuickItem*> _findAll(const QStringList& names) const;
    /// Opens the plan view's file menu and clicks its entry `entry`.
    void _planFileMenu(const QString& entry) const;
    /// Whether a platform file dialog shows.
    static bool _platformDialogShown();
    // The name of the current data row, used to give each row its own screenshot.
    QString _tag() const { return QString::fromLatin1(QTest::currentDataTag()); }

    VyrApplication*                       _app;
    SetupPageWindow                       _window;
    // Built on the window's peer. It is declared after `_window`, so it would also be destroyed
    // first if cleanupTestCase had not already reset it.
    std::unique_ptr<MockCommandResponder> _commands;
};

void tst_CoreOptionsInWindow::initTestCase()
{
    QVERIFY(_window.start());
    SetupPageWindow::VehicleSpec spec = SetupPageWindow::px4QuadWithMetaData(kMetaData);
    // The callback adds the vehicle's parameters to the scripted server. SENS_BOARD_ROT starts at
    // 0, which the metadata above names "No rotation".
    spec.addParams = [](MockParamServer& params) {
        params.addPx4SafetyParams();
        params.addParam(QStringLiteral("SENS_BOARD_ROT"), MAV_PARAM_TYPE_INT32, 0);
        params.addParam(QStringLiteral("CAL_MAG_SIDES"), MAV_PARAM_TYPE_INT32, 63);
    };
    QVERIFY(_window.connectVehicle(spec));
    // Comes after connectVehicle because it is attached to the peer of the connected vehicle.
    _commands.reset(new MockCommandResponder(_window.peer()));
}

void tst_CoreOptionsInWindow::cleanupTestCase()
{
    // The responder points to the peer, so it goes before the vehicle is disconnected.
    _commands.reset();
    QVERIFY(_window.disconnectVehicle());
}

QQuickItem* tst_CoreOptionsInWindow::_optionsHolder(QQuickItem* item, const char* property) const
{
    // The walk starts at the item itself and follows visual parents up to the root. A null item
    // skips the loop and gives null, so callers check the result once and need no check before the
    // call.
    for (; item; item = item->parentItem()) {
        // isValid() tells whether the property exists on this item, not whether it holds a usable
        // value.
        if (QQmlProperty(item, QLatin1String(property)).isValid()) {
            return item;
        }
    }
    return nullptr;
}

QHash<QString, QQuickItem*> tst_CoreOptionsInWindow::_findAll(const QStringList& names) const
{
    QHash<QString, QQuickItem*> items;
    for (const QString& name : names) {
        items.insert(name, _window.waitFor(name));
    }
    return items;
}

// QVERIFY2 and the retried check return from this helper alone: after a failure the calling test
// runs on, already marked as failed. Callers therefore verify for themselves the pointers they go
// on to use.
void tst_CoreOptionsInWindow::_checkShown(const QHash<QString, QQuickItem*>& items, const QStringList& names, bool shown) const
{
    for (const QString& name : names) {
        QQuickItem* item = items.value(name);
        QVERIFY2(item, qPrintable(name));
        // isVisible() covers the ancestors too, so an item inside a hidden parent counts as
        // hidden. The same pointers are used before, during and after a switch, which relies on
        // the page hiding its items rather than destroying them.
        QTRY_VERIFY2_WITH_TIMEOUT(item->isVisible() == shown, qPrintable(name), 10000);
    }
}

// Each row names one option and the buttons that must vanish when it is switched. The option text
// must equal the getter's name in SwitchedOptions.
void tst_CoreOptionsInWindow::sensorsPage_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QStringList>("hidden");

    QTest::newRow("showSensorCalibrationCompass")  << "showSensorCalibrationCompass"  << QStringList{"compassButton"};
    QTest::newRow("showSensorCalibrationGyro")     << "showSensorCalibrationGyro"     << QStringList{"gyroButton"};
    QTest::newRow("showSensorCalibrationAccel")    << "showSensorCalibrationAccel"    << QStringList{"accelButton"};
    QTest::newRow("showSensorCalibrationLevel")    << "showSensorCalibrationLevel"    << QStringList{"levelButton"};
    QTest::newRow("showSensorCalibrationAirspeed") << "showSensorCalibrationAirspeed" << QStringList{"airspeedButton"};
    QTest::newRow("sensorsHaveFixedOrientation")   << "sensorsHaveFixedOrientation"   << QStringList{"setOrientationsButton"};
}

// Each calibration button goes with its option, the orientation choices with the fixed
// orientation; the other buttons stay.
void tst_CoreOptionsInWindow::sensorsPage()
{
    QFETCH(QString, option);
    QFETCH(QStringList, hidden);
    const QStringList all{"compassButton", "gyroButton", "accelButton", "levelButton", "airspeedButton",
                          "setOrientationsButton", "factoryResetButton"};
    // What must stay is derived from the full list: the gyro row hides gyroButton and keeps the
    // other six of the seven.
    QStringList kept = all;
    for (const QString& name : hidden) {
        kept.removeAll(name);
    }

    QVERIFY(_window.openInSetupView(QStringLiteral("componentButton_Sensors")));
    // Found before the switch, because a lookup by name may no longer reach a button once it is
    // hidden.
    const QHash<QString, QQuickItem*> items = _findAll(all);
    _checkShown(items, all, true);
    // Climbs from one button to the page that holds the option set, so the test does not depend on
    // how deeply the button is nested.
    QQuickItem* page = _optionsHolder(items.value(QStringLiteral("compassButton")));
    QVERIFY(page);
    // Writing the property replaces a binding on it, so the original value is kept here to be
    // written back at the end.
    const QVariant standard = QQmlProperty::read(page, QStringLiteral("_options"));

    // Lives on the stack while the page refers to it, so the standard set has to be back in the
    // page before this function returns.
    SwitchedOptions options({option});
    QVERIFY(QQmlProperty::write(page, QStringLiteral("_options"), QVariant::fromValue<QObject*>(&options)));
    // The hidden button is waited for first. Checked straight after the write, the kept ones could
    // pass simply because the page had not reacted yet.
    _checkShown(items, hidden, false);
    _checkShown(items, kept, true);
    _window.grab(QStringLiteral("sensors-") + _tag());

    if (option == QLatin1String("sensorsHaveFixedOrientation")) {
        // Nor does the dialog after a compass calibration offer the orientations.
        QObject* dialog = page->findChild<QObject*>(QStringLiteral("orientationsDialog"));
        QVERIFY(dialog);
        // Opened directly by its method, which avoids running a whole compass calibration to reach
        // the dialog.
        QMetaObject::invokeMethod(dialog, "open");
        // `opened` turns true only when the enter transition has ended, so the search below looks
        // at the finished dialog.
        QTRY_VERIFY(QQmlProperty::read(dialog, QStringLiteral("opened")).toBool());
        QTest::qWait(200);
        QVERIFY(!_window.find(QStringLiteral("boardOrientation")));
        _window.grab(QStringLiteral("sensors-fixed-orientation-dialog"));
        QMetaObject::invokeMethod(dialog, "close");
        // Waits until the exit transition is over and the dialog no longer covers the page.
        QTRY_VERIFY(!QQmlProperty::read(dialog, QStringLiteral("visible")).toBool());
    }

    QVERIFY(QQmlProperty::write(page, QStringLiteral("_options"), standard));
    // The buttons return on the open page, which shows that it follows the option in both
    // directions and not just when it is loaded.
    _checkShown(items, all, true);
    // Closed so that the next row opens the page again from its normal state.
    _window.closePage();
}

void tst_CoreOptionsInWindow::planView_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QStringList>("hidden");
    // The rows concern different parts of the view, so each one lists its own survivors instead of
    // deriving them from a common list.
    QTest::addColumn<QStringList>("kept");

    QTest::newRow("enablePlanViewSelector") << "enablePlanViewSelector"
        << QStringList{"planLayerBar"} << QStringList{"planToolStrip", "missionItemList", "planUploadButton"};
    // The first plan creator stays while the second one goes, so the option thins out the creators
    // rather than removing the whole list.
    QTest::newRow("missionWaypointsOnly") << "missionWaypointsOnly"
        << QStringList{"insertTakeoffButton", "insertPatternButton", "insertCommandButton", "insertLandButton",
                       "insertROIButton", "planCreator1"}
        << QStringList{"centerOnPlanButton", "planCreator0", "planLayerBar"};
    // The three buttons that deal with the vehicle go, while the file button stays: plans can
    // still be handled as files.
    QTest::newRow("disableVehicleConnection") << "disableVehicleConnection"
        << QStringList{"planUploadButton", "planDownloadButton", "planClearVehicleButton"}
        << QStringList{"planFileButton", "planLayerBar"};
}

void tst_CoreOptionsInWindow::planView()
{
    QFETCH(QString, option);
    QFETCH(QStringList, hidden);
    QFETCH(QStringList, kept);

    QVERIFY(_window.showView(QStringLiteral("plan")));
    const QHash<QString, QQuickItem*> items = _findAll(hidden + kept);
    _checkShown(items, hidden + kept, true);
    // first() needs a non-empty list, so every row must name at least one hidden item.
    QQuickItem* planView = _optionsHolder(items.value(hidden.first()));
    QVERIFY(planView);
    QVERIFY(planView->parentItem());
    // Items further down can hold an `_options` of their own, as the file dialogs do. The parent's
    // name confirms that the climb ended at the plan view itself.
    QCOMPARE(planView->parentItem()->objectName(), QStringLiteral("planViewLoader"));
    const QVariant standard = QQmlProperty::read(planView, QStringLiteral("_options"));

    // Layer 0 is the mission and layer 1 the fence. Going to the fence, back and to the fence
    // again shows that both buttons work and leaves the view on 1, so the 0 expected after the
    // switch can only come from the option.
    if (option == QLatin1String("enablePlanViewSelector")) {
        // Away from the mission layer first: without the selector the mission is edited.
        _window.click(_window.waitFor(QStringLiteral("fenceLayerButton")));
        QTRY_COMPARE(QQmlProperty::read(planView, QStringLiteral("currentLayer")).toInt(), 1);
        _window.click(_window.waitFor(QStringLiteral("missionLayerButton")));
        QTRY_COMPARE(QQmlProperty::read(planView, QStringLiteral("currentLayer")).toInt(), 0);
        _window.click(_window.waitFor(QStringLiteral("fenceLayerButton")));
        QTRY_COMPARE(QQmlProperty::read(planView, QStringLiteral("currentLayer")).toInt(), 1);
    }

    SwitchedOptions options({option});
    QVERIFY(QQmlProperty::write(planView, QStringLiteral("_options"), QVariant::fromValue<QObject*>(&options)));
    if (option == QLatin1String("enablePlanViewSelector")) {
        // The view has to return to the mission by itself, since the bar that could lead back is
        // about to disappear.
        QTRY_COMPARE(QQmlProperty::read(planView, QStringLiteral("currentLayer")).toInt(), 0);
    }
    _checkShown(items, hidden, false);
    _checkShown(items, kept, true);
    _window.grab(QStringLiteral("plan-") + _tag());

    // The standard set must be back before `options` goes out of scope at the end of this row.
    QVERIFY(QQmlProperty::write(planView, QStringLiteral("_options"), standard));
    _checkShown(items, hidden + kept, true);
}

// Without the vehicle connection the plan view's plan is not the vehicle's: the vehicle's
// mission leaves the view, nothing is asked of or sent to the vehicle, and a mission the vehicle
// reports later shows in the fly view only. With the option back the view shows it again.
void tst_CoreOptionsInWindow::planViewWithoutVehicleConnection()
{
    MockMissionServer* mission = _window.mission();
    QVERIFY(mission);
    // Set before the download, so that this is the mission the click fetches.
    mission->setWaypoints(4);
    Vehicle* vehicle = _app->toolbox()->multiVehicleManager()->activeVehicle();
    QVERIFY(vehicle);

    QVERIFY(_window.showView(QStringLiteral("plan")));
    QQuickItem* download = _window.waitFor(QStringLiteral("planDownloadButton"));
    QVERIFY(download);
    QQuickItem* planView = _optionsHolder(download);
    QVERIFY(planView);
    // Reads the controller that the view itself uses, so its state and what the view shows are the
    // same thing. The cast gives null if the property holds another type.
    auto* controller = qobject_cast<PlanMasterController*>(
        QQmlProperty::read(planView, QStringLiteral("planMasterController")).value<QObject*>());
    QVERIFY(controller);
    QCOMPARE(controller->managerVehicle(), vehicle);
    // The mission's item list is replaced when a plan arrives: read afresh each time.
    const auto shown = [controller]() { return controller->missionController()->visualItems()->count(); };

    // The vehicle's mission in the plan view: the settings item and the four waypoints (a PX4
    // mission holds no home item).
    _window.click(download);
    QTRY_COMPARE_WITH_TIMEOUT(shown(), 5, 20000);
    // The download has to be finished before the option is switched, or the switch would fall into
    // a running transfer.
    QTRY_VERIFY(!controller->syncInProgress());
    _window.grab(QStringLiteral("plan-vehicle-mission"));

    const QVariant standard = QQmlProperty::read(planView, QStringLiteral("_options"));
    SwitchedOptions options({QStringLiteral("disableVehicleConnection")});
    QVERIFY(QQmlProperty::write(planView, QStringLiteral("_options"), QVariant::fromValue<QObject*>(&options)));
    QTRY_VERIFY(controller->offline());
    // Cut off from the vehicle, the controller manages its own controllerVehicle() instead of the
    // active one.
    QCOMPARE(controller->managerVehicle(), controller->controllerVehicle());
    // Only the settings item remains of the five.
    QTRY_COMPARE(shown(), 1);
    // Dropping the vehicle's mission must not count as an edit of the user's.
    QVERIFY(!controller->dirty());
    _window.grab(QStringLiteral("plan-no-vehicle-connection"));

    // Nothing is taken from, sent to or cleared on the vehicle.
    const int listRequests = mission->listRequests();
    // The counters cover the whole run, download included, so they are noted here and compared as
    // differences later.
    const int counts       = mission->countsReceived();
    const int clears       = mission->clearAllRequests();
    // The buttons for these actions are hidden by the option, so the controller's methods are
    // called directly to show that they do nothing either.
    controller->loadFromVehicle();
    controller->sendToVehicle();
    controller->removeAllFromVehicle();
    // No event loop runs between the calls and these two checks, so a transfer that had started
    // would still be in progress here.
    QVERIFY(!controller->syncInProgress());
    QVERIFY(!vehicle->missionManager()->inProgress());

    // The vehicle's mission changes and the fly view takes it (the requests above, had any gone
    // out, would have reached the vehicle before this one): the plan view keeps its own.
    QQuickItem* flyView = WindowTestSupport::findItem(WindowTestSupport::windowRootItem(_window.window()),
                                                      QStringLiteral("flyView"));
    QVERIFY(flyView);
    // The fly view has a plan controller of its own. It serves as the counterpart that must still
    // follow the vehicle.
    auto* flyController = flyView->findChild<PlanMasterController*>(QStringLiteral("flyPlanController"));
    QVERIFY(flyController);
    QCOMPARE(flyController->managerVehicle(), vehicle);
    mission->setWaypoints(6);
    // Asks through the vehicle's mission manager, past the plan view's controller. This is the one
    // request the counters are allowed to show.
    vehicle->missionManager()->loadFromVehicle();
    // Six waypoints and the settings item make 7.
    QTRY_COMPARE_WITH_TIMEOUT(flyController->missionController()->visualItems()->count(), 7, 20000);
    QTRY_VERIFY(!vehicle->missionManager()->inProgress());
    // Exactly one more list request than noted above: had the refused loadFromVehicle() gone out,
    // it would be two.
    QCOMPARE(mission->listRequests(), listRequests + 1);
    QCOMPARE(mission->countsReceived(), counts);
    QCOMPARE(mission->clearAllRequests(), clears);
    // The plan view still has its lone settings item while the fly view shows seven.
    QCOMPARE(shown(), 1);
    QVERIFY(controller->offline());

    // The option back: the view is on the vehicle again and shows its plan.
    QVERIFY(QQmlProperty::write(planView, QStringLiteral("_options"), standard));
    QTRY_VERIFY(!controller->offline());
    QCOMPARE(controller->managerVehicle(), vehicle);
    // The view gets from 1 to 7 items without a click on the download button, and with the
    // six-waypoint mission rather than the four it showed before.
    QTRY_COMPARE_WITH_TIMEOUT(shown(), 7, 20000);
    QTRY_VERIFY(!controller->syncInProgress());
    QVERIFY(!controller->dirty());
    _window.grab(QStringLiteral("plan-vehicle-connection-back"));
}

// The entry is waited for after the click on the file button, since it shows only when the menu is
// open.
void tst_CoreOptionsInWindow::_planFileMenu(const QString& entry) const
{
    _window.click(_window.waitFor(QStringLiteral("planFileButton")));
    QQuickItem* item = _window.waitFor(entry);
    QVERIFY2(item, qPrintable(entry));
    _window.click(item);
}

bool tst_CoreOptionsInWindow::_platformDialogShown()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // A file dialog that exists but is hidden does not count.
        if (qobject_cast<QFileDialog*>(widget) && widget->isVisible()) {
            return true;
        }
    }
    return false;
}

/// The visible items under `root` in its visual tree named `objectName`.
static QList<QQuickItem*> shownItemsNamed(QQuickItem* root, const QString& objectName)
{
    QList<QQuickItem*> found;
    // The search is depth-first and leaves `root` itself out. It also descends into hidden
    // children, which adds nothing, because their descendants count as not visible too.
    for (QQuickItem* child : root->childItems()) {
        if (child->objectName() == objectName && child->isVisible()) {
            found << child;
        }
        found << shownItemsNamed(child, objectName);
    }
    return found;
}

/// The mission items of a plan file.
static int planFileMissionItems(const QString& path)
{
    // Gives -1 for a file that cannot be read or is not a plan, so that "no plan" differs from "a
    // plan with 0 items". Callers poll it while the program is still saving.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    // Incomplete JSON parses to a null document and so to an empty object. The file type check
    // then turns a half-written file into -1.
    const QJsonObject plan = QJsonDocument::fromJson(file.readAll()).object();
    if (plan.value(QStringLiteral("fileType")).toString() != QLatin1String("Plan")) {
        return -1;
    }
    // A missing "mission" or "items" key gives an empty array and so 0. The settings item is not
    // among the entries: a plan shown as 3 visual items has 2 here.
    return plan.value(QStringLiteral("mission")).toObject().value(QStringLiteral("items")).toArray().count();
}

// With the option the plan view's File menu saves and opens through the program's own dialog:
// a typed name gets the plan extension, an existing file is replaced only when confirmed, the
// folder's plan files are listed and one is opened with a click, and a file can be deleted.
void tst_CoreOptionsInWindow::planFilesThroughOwnFileDialog()
{
    const QString folder = _app->toolbox()->settingsManager()->appSettings()->missionSavePath();
    QVERIFY(!folder.isEmpty());
    QVERIFY(QDir().mkpath(folder));
    const QString saved = folder + QStringLiteral("/survey-one.plan");
    const QString other = folder + QStringLiteral("/old.plan");
    // Without a leftover file of this name the first save goes through without the question about
    // replacing.
    QFile::remove(saved);
    {
        // These files are needed for their names alone: one has the plan extension and must be
        // listed, the other must not. The block closes both before a dialog reads the folder.
        QFile file(other);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{}");
        QFile notes(folder + QStringLiteral("/notes.doc"));
        QVERIFY(notes.open(QIODevice::WriteOnly));
    }

    QVERIFY(_window.showView(QStringLiteral("plan")));
    QQuickItem* planView = _optionsHolder(_window.waitFor(QStringLiteral("planFileButton")));
    QVERIFY(planView);
    auto* controller = qobject_cast<PlanMasterController*>(
        QQmlProperty::read(planView, QStringLiteral("planMasterController")).value<QObject*>());
    QVERIFY(controller);
    QList<QQuickItem*> dialogs;
    // The save and the open dialog each read an option set of their own, so the switch has to be
    // written to both.
    for (const char* name : {"planSaveDialog", "planOpenDialog"}) {
        QQuickItem* dialog = planView->findChild<QQuickItem*>(QLatin1String(name));
        QVERIFY2(dialog, name);
        dialogs << dialog;
    }
    // Taken from the save dialog and later written back to both, which relies on the two starting
    // with the same set.
    const QVariant standard = QQmlProperty::read(dialogs.first(), QStringLiteral("_options"));
    SwitchedOptions options({QStringLiteral("useMobileFileDialog")});
    for (QQuickItem* dialog : dialogs) {
        QVERIFY(QQmlProperty::write(dialog, QStringLiteral("_options"), QVariant::fromValue<QObject*>(&options)));
    }

    // A plan of two waypoints.
    controller->removeAll();
    MissionController* mission = controller->missionController();
    const QGeoCoordinate center(47.397, 8.545);
    // Index 0 is the settings item, so the waypoints are inserted at 1 and 2.
    mission->insertSimpleMissionItem(center.atDistanceAndAzimuth(300, 0), 1);
    mission->insertSimpleMissionItem(center.atDistanceAndAzimuth(300, 90), 2);
    // The settings item and two waypoints.
    QTRY_COMPARE(mission->visualItems()->count(), 3);

    // Save As: the name typed without its extension.
    _planFileMenu(QStringLiteral("planSaveAs"));
    QQuickItem* name = _window.waitFor(QStringLiteral("ownFileDialogName"));
    QVERIFY(name);
    QVERIFY(!_platformDialogShown());
    // Waiting for the listed file first makes the next check meaningful: in a list that is not
    // filled yet, notes.doc would be absent anyway.
    QTRY_VERIFY(WindowTestSupport::findText(WindowTestSupport::windowRootItem(_window.window()), QStringLiteral("old.plan")));
    QVERIFY(!WindowTestSupport::findText(WindowTestSupport::windowRootItem(_window.window()), QStringLiteral("notes.doc")));
    WindowTestSupport::typeInto(_window.window(), name, QStringLiteral("survey-one"));
    _window.grab(QStringLiteral("file-dialog-save"));
    _window.click(_window.waitFor(QStringLiteral("ownFileDialogSave")));
    // The name field goes with the dialog, so its absence means that the dialog has closed.
    QTRY_VERIFY(!_window.find(QStringLiteral("ownFileDialogName")));
    // "survey-one" was typed and the plan is found at survey-one.plan, so the extension was added.
    QTRY_COMPARE(planFileMissionItems(saved), 2);
    QCOMPARE(controller->currentPlanFile(), saved);

    // Saved again under the same name, with one more waypoint: replaced once confirmed.
    mission->insertSimpleMissionItem(center.atDistanceAndAzimuth(300, 180), 3);
    QTRY_COMPARE(mission->visualItems()->count(), 4);
    _planFileMenu(QStringLiteral("planSaveAs"));
    // This time the extension is typed too and must not be added twice, or the existing file would
    // not be hit and no question would come up.
    WindowTestSupport::typeInto(_window.window(), _window.waitFor(QStringLiteral("ownFileDialogName")),
                                QStringLiteral("survey-one.plan"));
    _window.click(_window.waitFor(QStringLiteral("ownFileDialogSave")));
    QQuickItem* yes = nullptr;
    QTRY_VERIFY((yes = WindowTestSupport::findButton(WindowTestSupport::windowRootItem(_window.window()), QStringLiteral("Yes"))));
    _window.grab(QStringLiteral("file-dialog-replace"));
    // While the question is open the file still holds the first version with its two items.
    QCOMPARE(planFileMissionItems(saved), 2);
    _window.click(yes);
    QTRY_COMPARE(planFileMissionItems(saved), 3);
    QTRY_VERIFY(!_window.find(QStringLiteral("ownFileDialogName")));

    // A cleared plan; Open lists the plan files, deletes one, and opens the saved one.
    controller->removeAll();
    // Removing the items is itself a change to the plan, so the changed mark is cleared before
    // another plan is opened.
    controller->setDirty(false);
    QTRY_COMPARE(mission->visualItems()->count(), 1);
    _planFileMenu(QStringLiteral("planOpen"));
    QQuickItem* list = _window.waitFor(QStringLiteral("ownFileDialogList"));
    QVERIFY(list);
    // The dialog for opening has no field to type a name into.
    QVERIFY(!_window.find(QStringLiteral("ownFileDialogName")));
    QVERIFY(!_platformDialogShown());
    QQuickItem* root = WindowTestSupport::windowRootItem(_window.window());
    QTRY_VERIFY(WindowTestSupport::findText(root, QStringLiteral("survey-one.plan")));
    _window.grab(QStringLiteral("file-dialog-open"));

    QQuickItem* deleteOld = nullptr;
    // The rows share one object name, so the right one is told by its text. Its delete button is a
    // sibling under the same parent, not a child of the named item.
    for (QQuickItem* row : shownItemsNamed(list, QStringLiteral("ownFileDialogFile"))) {
        if (QQmlProperty::read(row, QStringLiteral("text")).toString() == QLatin1String("old.plan")) {
            for (QQuickItem* sibling : row->parentItem()->childItems()) {
                if (sibling->objectName() == QLatin1String("ownFileDialogDelete")) {
                    deleteOld = sibling;
                }
            }
        }
    }
    QVERIFY(deleteOld);
    _window.click(deleteOld);
    QTRY_VERIFY((yes = WindowTestSupport::findButton(root, QStringLiteral("Yes"))));
    _window.click(yes);
    // Both the disk and the list are checked: the file must be gone and the open dialog must have
    // noticed.
    QTRY_VERIFY(!QFile::exists(other));
    QTRY_VERIFY(!WindowTestSupport::findText(root, QStringLiteral("old.plan")));

    QQuickItem* open = nullptr;
    // The rows are collected again, because the deletion changed the list and the earlier items
    // may no longer exist.
    for (QQuickItem* row : shownItemsNamed(list, QStringLiteral("ownFileDialogFile"))) {
        if (QQmlProperty::read(row, QStringLiteral("text")).toString() == QLatin1String("survey-one.plan")) {
            open = row;
        }
    }
    QVERIFY(open);
    _window.click(open);
    QTRY_VERIFY(!_window.find(QStringLiteral("ownFileDialogList")));
    // The settings item and the three waypoints of the second save, so the replaced version was
    // read.
    QTRY_COMPARE(mission->visualItems()->count(), 4);
    QCOMPARE(controller->currentPlanFile(), saved);
    _window.grab(QStringLiteral("file-dialog-opened"));

    for (QQuickItem* dialog : dialogs) {
        // Both dialogs must let go of `options` before it goes out of scope.
        QVERIFY(QQmlProperty::write(dialog, QStringLiteral("_options"), standard));
    }
    // Leaves an empty, unchanged plan and no test files behind for the slots that follow.
    controller->removeAll();
    controller->setDirty(false);
    QFile::remove(saved);
    QFile::remove(folder + QStringLiteral("/notes.doc"));
}

// With the option, no guided action is offered until the vehicle reports its RC signal strength.
void tst_CoreOptionsInWindow::guidedActionsWithoutRCRSSI()
{
    QVERIFY(_window.showView(QStringLiteral("fly")));
    QQuickItem* arm = _window.waitFor(QStringLiteral("guidedAction1"));
    QVERIFY(arm);
    QQuickItem* flyView = _window.find(QStringLiteral("flyView"));
    QVERIFY(flyView);
    // The guided actions take their options from this controller and not from the view, and the
    // property there is called `options`, without the underscore.
    QObject* controller = QQmlProperty::read(flyView, QStringLiteral("guidedController")).value<QObject*>();
    QVERIFY(controller);
    const QVariant standard = QQmlProperty::read(controller, QStringLiteral("options"));
    Vehicle* vehicle = _app->toolbox()->multiVehicleManager()->activeVehicle();
    QVERIFY(vehicle);
    QCOMPARE(vehicle->rcRSSI(), 255);   // nothing reported yet

    SwitchedOptions options({QStringLiteral("guidedActionsRequireRCRSSI")});
    QVERIFY(QQmlProperty::write(controller, QStringLiteral("options"), QVariant::fromValue<QObject*>(&options)));
    QTRY_VERIFY_WITH_TIMEOUT(!arm->isVisible(), 10000);
    // find() must agree with isVisible() on the kept pointer, so that no second visible item of
    // this name is left.
    QVERIFY(!_window.find(QStringLiteral("guidedAction1")));
    _window.grab(QStringLiteral("fly-no-rc-rssi"));

    // The vehicle reports its RC signal: the actions are back.
    mavlink_message_t message;
    // RC_CHANNELS has room for 18 channels. The first four get values, the rest are zero from the
    // initializer, and the message itself states 8 channels in use.
    uint16_t channels[18] = {1500, 1500, 1000, 1500};
    mavlink_msg_rc_channels_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, 0, 8,
                                      channels[0], channels[1], channels[2], channels[3], channels[4], channels[5],
                                      channels[6], channels[7], channels[8], channels[9], channels[10], channels[11],
                                      channels[12], channels[13], channels[14], channels[15], channels[16], channels[17], 80);
    _window.peer()->sendMessage(message);
    // Accepts the range 1 to 100 instead of insisting on the 80 that was sent. The starting value
    // 255 does not pass.
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->rcRSSI() > 0 && vehicle->rcRSSI() <= 100, 10000);
    // The switched options are still in place here, so the action comes back because of the signal
    // report and not because of a restored default.
    QTRY_VERIFY_WITH_TIMEOUT(arm->isVisible(), 10000);
    _window.grab(QStringLiteral("fly-rc-rssi"));

    QVERIFY(QQmlProperty::write(controller, QStringLiteral("options"), standard));
    QTRY_VERIFY(arm->isVisible());
}

// A map item in the core plugin's list shows on the fly map, and leaves it with the list.
void tst_CoreOptionsInWindow::customMapItemsOnTheFlyMap()
{
    QVERIFY(_window.showView(QStringLiteral("fly")));
    QQuickItem* map = _window.waitFor(QStringLiteral("flightMap"));
    QVERIFY(map);
    // The item is created with the map's own engine, since the two have to work in one scene.
    QQmlEngine* engine = qmlEngine(map);
    QVERIFY(engine);
    QQmlComponent component(engine);
    component.setData("import QtQuick 2.15\nimport QtLocation 5.15\nimport QtPositioning 5.15\n"
                      "MapQuickItem {\n"
                      "    objectName: \"pluginMapItem\"\n"
                      "    anchorPoint.x: 15; anchorPoint.y: 15\n"
                      "    sourceItem: Rectangle { width: 30; height: 30; radius: 15; color: \"magenta\" }\n"
                      "}\n", QUrl());
    // create() leaves ownership with the caller. Declared after `component`, the item is also
    // destroyed before it.
    std::unique_ptr<QObject> item(component.create());
    QVERIFY2(item, qPrintable(component.errorString()));
    const QVariant center = QQmlProperty::read(map, QStringLiteral("center"));
    // Placed at the map's current centre so that it falls inside the visible part.
    QVERIFY(QQmlProperty::write(item.get(), QStringLiteral("coordinate"), center));

    QmlObjectListModel* list = _app->toolbox()->corePlugin()->customMapItems();
    QVERIFY(list);
    // Compares pointers in the map's own item list, so an equal-looking item from elsewhere would
    // not count.
    const auto onMap = [map, &item]() {
        return QQmlProperty::read(map, QStringLiteral("mapItems")).value<QList<QObject*>>().contains(item.get());
    };
    // Makes sure that the later appearance is due to the insertion.
    QVERIFY(!onMap());
    // Inserting at count() appends, which leaves the positions of existing entries alone.
    list->insert(list->count(), item.get());
    QTRY_VERIFY_WITH_TIMEOUT(onMap(), 10000);
    QTRY_VERIFY(qobject_cast<QQuickItem*>(item.get())->isVisible());
    _window.grab(QStringLiteral("fly-custom-map-item"));

    // The list has only a pointer to the item, so the item must be out of the list and off the map
    // before `item` deletes it at the end of the function.
    list->removeOne(item.get());
    QTRY_VERIFY_WITH_TIMEOUT(!onMap(), 10000);
}

// Being the last slot, it covers the warnings from every page and option switched before it. The
// failure message lists them one per line.
void tst_CoreOptionsInWindow::noQmlWarnings()
{
    const QStringList warnings = SetupPageWindow::qmlWarnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

// The folder argument is not used here. The test object lives inside the callback, so it and its
// window are destroyed while the application still exists.
int main(int argc, char* argv[])
{
    return WindowTestSupport::runWithVyrApplication(startXvfb(), argc, argv, [&](VyrApplication& app, const QString&) {
        tst_CoreOptionsInWindow test(&app);
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_CoreOptionsInWindow.moc"
