/*
 * Loads the plan's QML editors and map visuals into a real window, drives them with simulated keys
 * and clicks, and compares the plan's items, controllers and settings with what was entered.
 * Before a test row, init builds a fresh offline plan and window and hooks Qt's message output;
 * cleanup tears them down in dependency order and fails the row if a warning or worse was left
 * unread. In between, a test hands an object of the plan to _show, finds controls by object name,
 * acts on them and reads the result back from C++. The toolbox and QML engine are shared by the
 * whole run, so settings a test changes outlive its plan.
 */
#include "CameraCalc.h"
#include "CameraSection.h"
#include "FixedWingLandingComplexItem.h"
#include "GeoFenceController.h"
#include "MissionController.h"
#include "MissionSettingsItem.h"
#include "PlanItemTestSupport.h"
#include "PlanMasterController.h"
#include "PlanTestVehicle.h"
#include "ProtocolTimer.h"
#include "MultiVehicleManager.h"
#include "QmlObjectListModel.h"
#include "RallyPoint.h"
#include "RallyPointController.h"
#include "SettingsManager.h"
#include "AppSettings.h"
#include "SimpleMissionItem.h"
#include "SpeedSection.h"
#include "UnitsSettings.h"
#include "StructureScanComplexItem.h"
#include "VyrMapPolygon.h"
#include "TakeoffMissionItem.h"
#include "ToolboxTestFixture.h"
#include "VTOLLandingComplexItem.h"
#include "VehicleTestFixture.h"
#include "Vehicle.h"
#include "VisualMissionItem.h"
#include "VyrCorePlugin.h"
#include "VyrFenceCircle.h"
#include "VyrFencePolygon.h"
#include "VyrQmlTypes.h"
#include "VyrToolbox.h"
#include "WinchDeliveryComplexItem.h"
#include "WindowTestSupport.h"

#include <QApplication>
#include <QMutex>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtTest>

#include <functional>
#include <memory>

// Lets a MAV_TYPE be stored in a QVariant, which the test data columns and QFETCH need.
Q_DECLARE_METATYPE(MAV_TYPE)

// The plan editors, each shown offscreen with a real item or controller of a plan: none of them
// may produce a QML warning, and editing through them changes the plan.
namespace {

// Guards gMessages, because Qt may call a message handler from whichever thread logs.
QMutex              gMessagesMutex;
// Formatted messages since the last takeMessages, in the order they arrived.
QStringList         gMessages;
// The handler that init found installed. Output is forwarded to it, and cleanup puts it back.
QtMessageHandler    gPreviousHandler = nullptr;

// Sorts messages by type: warnings, criticals and fatals are stored and forwarded, info is only
// forwarded, and debug output is dropped. An info line therefore can't fail a test, while a QML
// warning about an undefined property does.
void collectingHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // The inner block limits the lock to the append. The mutex isn't recursive, so forwarding
    // while holding it would deadlock if the previous handler logged something itself.
    if (type != QtDebugMsg && type != QtInfoMsg) {
        QMutexLocker lock(&gMessagesMutex);
        gMessages.append(qFormatLogMessage(type, context, message));
    }
    if (gPreviousHandler && type != QtDebugMsg) {
        gPreviousHandler(type, context, message);
    }
}

// Returns the stored messages and empties the list. Tests also call it just to discard what was
// logged so far, and whatever a test takes this way is no longer seen by the check in cleanup.
QStringList takeMessages()
{
    // Copying and clearing happen under one lock, so a message logged by another thread can't fall
    // between the two and get lost.
    QMutexLocker lock(&gMessagesMutex);
    QStringList messages = gMessages;
    gMessages.clear();
    return messages;
}

// A stand-in for the plan view's map: 1000 x 600 pixels over a fixed area around 47 N 8 E.
const char* kMapStandIn = R"(
import QtQuick 2.15
import QtPositioning 5.15
Item {
    width: 1000
    height: 600
    property var center: QtPositioning.coordinate(47.0, 8.0)
    function toCoordinate(point, clip) {
        return QtPositioning.coordinate(47.01 - (point.y / height) * 0.02, 7.99 + (point.x / width) * 0.02)
    }
}
)";

} // namespace

// Holds the shared environment and the objects of the current row. QtTest calls the private slots
// by name: initTestCase and cleanupTestCase once per run, init and cleanup around each data row,
// and a slot ending in _data to supply the rows of the test it is named after.
class TestPlanEditors : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void loadsWithoutWarnings_data();
    void loadsWithoutWarnings();
    void complexItemQmlLoads_data();
    void complexItemQmlLoads();
    void fieldEditsFact_data();
    void fieldEditsFact();
    void vehicleTypeOnlyForEmptyMission_data();
    void vehicleTypeOnlyForEmptyMission();
    void simpleItemFlightSpeed_data();
    void simpleItemFlightSpeed();
    void cameraActionRows_data();
    void cameraActionRows();
    void cameraSectionOpensWhenSpecified();
    void simpleItemShowsCameraSection_data();
    void simpleItemShowsCameraSection();
    void fenceEditorAddsAndDeletesShapes();
    void fenceEditorBreachReturnPoint();
    void rallyEditorEditsCurrentPoint();
    void rallyEditorDeletesPoint();
    void statsShowMissionTotals();
    void statsShowItemLeg_data();
    void statsShowItemLeg();
    // Connects a vehicle: the last test, so that no other one plans for it.
    void editorsForVehicleWithoutFence();
    void landingHeadingFromTakeoff_data();
    void landingHeadingFromTakeoff();
    void defaultAltitudeAppliedToAllItems();

private:
    /// Creates a component in the window with the given properties; null (and a failure
    /// message) when it does not load.
    QQuickItem* _show(const QString& url, const QVariantMap& properties);
    // Looks up a control by objectName in the shown editor. Returns null when no editor is shown
    // or nothing has that name; most callers use the result directly, so a renamed control in the
    // QML ends the run with a crash and not with a message.
    QQuickItem* _child(const QString& objectName) const;
    /// Types text into a field as the user does, finished with Return.
    void _type(QQuickItem* field, const QString& text);
    // Left-clicks the middle of an item, which must not be null.
    void _click(QQuickItem* item);
    MissionSettingsItem* _settingsItem() const { return _plan->missionController()->settingsItem(); }
    RallyPointController* _rally() const { return qobject_cast<RallyPointController*>(_plan->rallyPointController()); }

    // Becomes the global protocol time source in editorsForVehicleWithoutFence and stays so until
    // cleanupTestCase. It is a member because it has to outlive the vehicle timers that run on it.
    ManualProtocolTimeSource                _time;
    VehicleTestFixture                      _fixture;
    // One engine for the whole run; every component is created in it, so it is reset only after
    // the last editor is gone.
    std::unique_ptr<QQmlApplicationEngine>  _engine;
    // The plan under test. Tests that need another vehicle type, or a changed setting picked up,
    // replace the one that init made.
    std::unique_ptr<PlanMasterController>   _plan;
    std::unique_ptr<QQuickWindow>           _window;
    // Root object of the shown editor. The next _show replaces it, which makes item pointers from
    // the earlier editor invalid.
    std::unique_ptr<QObject>                _editor;
    // The map object given to the fence editor; null in tests that need none.
    std::unique_ptr<QObject>                _map;
    // Mission items and camera calculations that a test creates itself without inserting them into
    // a mission. cleanup deletes them, so an object owned by a controller must not be added or it
    // would be deleted twice.
    QList<QObject*>                         _owned;
};

// The order matters: the process setup comes first, then the toolbox, then the QML types that are
// registered with that toolbox, and last the engine, which the toolbox's core plugin makes.
void TestPlanEditors::initTestCase()
{
    ToolboxTestFixture::initTestProcess(QStringLiteral("PlanEditorsTest"));
    _fixture.setUp();
    vyrRegisterQmlTypes(nullptr, _fixture.toolbox());
    _engine.reset(_fixture.toolbox()->corePlugin()->makeQmlEngine(nullptr));
}

// The engine goes first because it came from the toolbox that tearDown takes away. The time source
// is cleared last, since vehicle timers use it until the fixture is down.
void TestPlanEditors::cleanupTestCase()
{
    _engine.reset();
    _fixture.tearDown();
    ProtocolTimeSource::setInstance(nullptr);
}

// The plan is an offline PX4 quadrotor unless a test replaces it. The handler goes in last, so
// messages from building this first plan aren't counted, whereas those from a plan that a test
// builds itself are.
void TestPlanEditors::init()
{
    _plan.reset(newPlanForVehicle(_fixture.toolbox(), MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR));
    _plan->start();
    _window.reset(new QQuickWindow);
    _window->resize(480, 1400);
    takeMessages();
    gPreviousHandler = qInstallMessageHandler(collectingHandler);
}

// Takes the row's objects apart from the outside in. The editor's bindings read the map, the items
// and the plan, so it is destroyed before them; the items in _owned were built on the plan, so
// they go before it.
void TestPlanEditors::cleanup()
{
    _editor.reset();
    _map.reset();
    _window.reset();
    qDeleteAll(_owned);
    _owned.clear();
    _plan.reset();
    // Runs pending deleteLater deletions now, as no event loop is turning here. The handler is
    // still installed, so a warning from a late destructor counts against this row and not the
    // next.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    qInstallMessageHandler(gPreviousHandler);
    // Whatever the test did, the editors said nothing.
    const QStringList messages = takeMessages();
    // A failure here fails the row even when the test body passed, and the joined messages become
    // the failure text.
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('\n'))));
}

// Creates the component, puts it in the window and waits until the window is on screen. Null
// stands for a component that didn't load, a root object that is no QQuickItem, or a window that
// was not exposed. It can be called again within a test to swap the editor.
QQuickItem* TestPlanEditors::_show(const QString& url, const QVariantMap& properties)
{
    QQmlComponent component(_engine.get(), QUrl(url));
    if (!component.isReady()) {
        // Goes through the collecting handler, so a QML load error is both printed and kept for
        // the check in cleanup.
        qWarning() << component.errorString();
        return nullptr;
    }
    // The properties are set before creation completes, so bindings don't first run against an
    // empty missionItem and warn. A name that the component lacks makes Qt warn, which fails the
    // row too. When an editor is already shown, the new one is created before the old one is
    // destroyed.
    _editor.reset(component.createWithInitialProperties(properties));
    auto* item = qobject_cast<QQuickItem*>(_editor.get());
    if (!item) {
        qWarning() << url << component.errorString();
        return nullptr;
    }
    // Sets the visual parent only; ownership stays with _editor, which is why cleanup can delete
    // the editor ahead of the window.
    item->setParentItem(_window->contentItem());
    // An editor that sets no width of its own would be 0 wide and impossible to click. A width of
    // 0 becomes 400, while one of 450 stays 450.
    item->setWidth(qMax<qreal>(item->width(), 400));
    _window->show();
    // Simulated mouse and key events need an exposed window.
    if (!QTest::qWaitForWindowExposed(_window.get())) {
        return nullptr;
    }
    // Gives the event loop 20 ms for layout and delayed bindings, so positions are settled and
    // late warnings are in before the caller looks.
    QTest::qWait(20);
    return item;
}

// The search goes through the QObject children at any depth, not through the visual tree.
QQuickItem* TestPlanEditors::_child(const QString& objectName) const
{
    return _editor ? _editor->findChild<QQuickItem*>(objectName) : nullptr;
}

// Ctrl+A selects the old content so that the first key replaces it, and Return commits the entry.
// With "7.5" the field gets the keys 7, dot and 5. The text must be Latin-1, as toLatin1 gives 0
// for anything else.
void TestPlanEditors::_type(QQuickItem* field, const QString& text)
{
    // Key events go to the item with active focus, not to the one passed in, so the field has to
    // take the focus first.
    field->forceActiveFocus();
    QTest::keyClick(_window.get(), Qt::Key_A, Qt::ControlModifier);
    for (const QChar c : text) {
        QTest::keyClick(_window.get(), c.toLatin1());
    }
    QTest::keyClick(_window.get(), Qt::Key_Return);
}

// Works in window coordinates, so the item must be visible, uncovered and within the window's 480
// x 1400 pixels; nothing is scrolled into view.
void TestPlanEditors::_click(QQuickItem* item)
{
    const QPointF center = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(_window.get(), Qt::LeftButton, Qt::NoModifier, center.toPoint());
}

// The subject selects the branch in the test that builds the object and its later change, so a new
// subject needs a branch there as well. The vehicle type fits the item, for instance a fixed wing
// for its landing pattern.
void TestPlanEditors::loadsWithoutWarnings_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<MAV_TYPE>("vehicleType");

    QTest::newRow("simple item, waypoint")  << "qrc:/qml/SimpleItemEditor.qml"          << "waypoint"   << MAV_TYPE_QUADROTOR;
    QTest::newRow("simple item, takeoff")   << "qrc:/qml/SimpleItemEditor.qml"          << "takeoff"    << MAV_TYPE_FIXED_WING;
    QTest::newRow("simple item visual")     << "qrc:/qml/SimpleItemMapVisual.qml"       << "waypoint"   << MAV_TYPE_QUADROTOR;
    QTest::newRow("takeoff visual")         << "qrc:/qml/TakeoffItemMapVisual.qml"      << "takeoff"    << MAV_TYPE_FIXED_WING;
    QTest::newRow("mission settings, multirotor") << "qrc:/qml/MissionSettingsEditor.qml" << "settings" << MAV_TYPE_QUADROTOR;
    QTest::newRow("mission settings, VTOL") << "qrc:/qml/MissionSettingsEditor.qml"     << "settings"   << MAV_TYPE_VTOL_TAILSITTER_QUADROTOR;
    QTest::newRow("mission start visual")   << "qrc:/qml/SimpleItemMapVisual.qml"       << "settings"   << MAV_TYPE_QUADROTOR;
    QTest::newRow("camera section")         << "qrc:/qml/Tarvelin/Controls/CameraSection.qml" << "cameraSection" << MAV_TYPE_QUADROTOR;
    QTest::newRow("camera calc camera")     << "qrc:/qml/Tarvelin/Controls/CameraCalcCamera.qml" << "cameraCalc" << MAV_TYPE_QUADROTOR;
    QTest::newRow("camera calc grid")       << "qrc:/qml/Tarvelin/Controls/CameraCalcGrid.qml" << "cameraCalc" << MAV_TYPE_QUADROTOR;
    QTest::newRow("FW landing editor")      << "qrc:/qml/FWLandingPatternEditor.qml"    << "fwLanding"  << MAV_TYPE_FIXED_WING;
    QTest::newRow("FW landing visual")      << "qrc:/qml/FWLandingPatternMapVisual.qml" << "fwLanding"  << MAV_TYPE_FIXED_WING;
    QTest::newRow("VTOL landing editor")    << "qrc:/qml/VTOLLandingPatternEditor.qml"  << "vtolLanding" << MAV_TYPE_VTOL_TAILSITTER_QUADROTOR;
    QTest::newRow("VTOL landing visual")    << "qrc:/qml/VTOLLandingPatternMapVisual.qml" << "vtolLanding" << MAV_TYPE_VTOL_TAILSITTER_QUADROTOR;
    QTest::newRow("winch delivery editor")  << "qrc:/qml/WinchDeliveryEditor.qml"       << "winch"      << MAV_TYPE_QUADROTOR;
    QTest::newRow("rally point editor")     << "qrc:/qml/RallyPointEditor.qml"          << "rally"      << MAV_TYPE_QUADROTOR;
    QTest::newRow("geofence editor")        << "qrc:/qml/GeoFenceEditor.qml"            << "fence"      << MAV_TYPE_QUADROTOR;
    QTest::newRow("mission statistics")     << "qrc:/qml/MissionStats.qml"              << "stats"      << MAV_TYPE_VTOL_TAILSITTER_QUADROTOR;
}

// Checks in two steps: first that loading with the subject logs nothing, then that a change made
// while the editor is shown logs nothing either. The second step catches bindings that only break
// when they are evaluated again.
void TestPlanEditors::loadsWithoutWarnings()
{
    QFETCH(QString, file);
    QFETCH(QString, subject);
    QFETCH(MAV_TYPE, vehicleType);

    // Replaces init's quadrotor plan by one for the row's vehicle type. Messages logged while
    // building it count in the first check.
    _plan.reset(newPlanForVehicle(_fixture.toolbox(), MAV_AUTOPILOT_PX4, vehicleType));
    _plan->start();
    MissionController* missionController = _plan->missionController();
    const QGeoCoordinate where(47.0, 8.0, 0);
    missionController->setPlannedHomePosition(where);

    QVariantMap properties;
    std::function<void()> change;   // a change made while shown, to run the bindings again
    // Passes each subject as a plain QObject pointer, whatever its class.
    auto asVariant = [](QObject* object) { return QVariant::fromValue(object); };

    if (subject == QLatin1String("waypoint")) {
        // The item isn't part of the mission, so no controller deletes it and it goes into _owned.
        auto* item = new SimpleMissionItem(_plan.get(), false, false);
        _owned.append(item);
        item->setCoordinate(where.atDistanceAndAzimuth(100, 0));
        item->setCommand(MAV_CMD_NAV_WAYPOINT);
        item->setIsCurrentItem(true);
        properties.insert(QStringLiteral("missionItem"), asVariant(item));
        // Captures the pointer by value, because the function runs after this branch's scope has
        // ended. The gimbal and photo rows are opened first and the command is changed last: the
        // new command replaces the item's sections, which takes them away from under the open
        // rows.
        change = [item] {
            item->cameraSection()->setSpecifyGimbal(true);
            item->cameraSection()->cameraAction()->setRawValue(CameraSection::TakePhotosIntervalTime);
            item->setCommand(MAV_CMD_NAV_LOITER_UNLIM);
        };
    } else if (subject == QLatin1String("takeoff")) {
        // A takeoff item is built with the mission's settings item and needs a launch position,
        // which is set only in the change. The editor is thus loaded before the launch position is
        // known and re-evaluated after.
        auto* takeoff = new TakeoffMissionItem(MAV_CMD_NAV_TAKEOFF, _plan.get(), false, _settingsItem());
        _owned.append(takeoff);
        properties.insert(QStringLiteral("missionItem"), asVariant(takeoff));
        change = [takeoff, where] { takeoff->setLaunchCoordinate(where); takeoff->setWizardMode(false); };
    } else if (subject == QLatin1String("settings")) {
        // Belongs to the mission, so it isn't added to _owned.
        MissionSettingsItem* settings = _settingsItem();
        properties.insert(QStringLiteral("missionItem"), asVariant(settings));
        change = [settings, missionController, where] {
            settings->cameraSection()->setSpecifyCameraMode(true);
            settings->speedSection()->setSpecifyFlightSpeed(true);
            settings->plannedHomePositionAltitude()->setRawValue(12.5);
            missionController->insertSimpleMissionItem(where.atDistanceAndAzimuth(200, 90), -1);
        };
    } else if (subject == QLatin1String("cameraSection")) {
        CameraSection* section = _settingsItem()->cameraSection();
        properties.insert(QStringLiteral("cameraSection"), asVariant(section));
        // Shows the photo distance row and enables the gimbal fields, both of which start out
        // closed.
        change = [section] {
            section->cameraAction()->setRawValue(CameraSection::TakePhotoIntervalDistance);
            section->setSpecifyGimbal(true);
        };
    } else if (subject == QLatin1String("cameraCalc")) {
        auto* calc = new CameraCalc(_plan.get(), QStringLiteral("Survey"));
        _owned.append(calc);
        properties.insert(QStringLiteral("cameraCalc"), asVariant(calc));
        // Switches from the initial camera to the custom one, so the camera and grid controls have
        // to re-evaluate what they show for it.
        change = [calc] { calc->setCameraBrand(calc->xlatCustomCameraName()); };
    } else if (subject == QLatin1String("fwLanding") || subject == QLatin1String("vtolLanding")) {
        // The casts give both branches the common base type, without which the conditional
        // expression wouldn't compile. From here on both landings are handled alike.
        LandingComplexItem* landing = subject == QLatin1String("fwLanding")
                ? static_cast<LandingComplexItem*>(new FixedWingLandingComplexItem(_plan.get(), false))
                : static_cast<LandingComplexItem*>(new VTOLLandingComplexItem(_plan.get(), false));
        _owned.append(landing);
        landing->setIsCurrentItem(true);
        properties.insert(QStringLiteral("missionItem"), asVariant(landing));
        change = [landing, where] { landing->setLandingCoordinate(where.atDistanceAndAzimuth(500, 45)); };
    } else if (subject == QLatin1String("winch")) {
        auto* winch = new WinchDeliveryComplexItem(_plan.get(), false);
        _owned.append(winch);
        winch->setIsCurrentItem(true);
        properties.insert(QStringLiteral("missionItem"), asVariant(winch));
        change = [winch, where] { winch->setCoordinate(where.atDistanceAndAzimuth(300, 180)); };
    } else if (subject == QLatin1String("rally")) {
        RallyPointController* rally = _rally();
        // The point must exist before get(0) is called, as the editor shows one particular point.
        rally->addPoint(where);
        properties.insert(QStringLiteral("rallyPoint"), asVariant(rally->points()->get(0)));
        properties.insert(QStringLiteral("controller"), asVariant(rally));
        // A newly added point becomes the current one, so this moves the current mark away from
        // the shown point and then back to it.
        change = [rally, where] { rally->addPoint(where.atDistanceAndAzimuth(100, 0)); rally->setCurrentRallyPoint(rally->points()->get(0)); };
    } else if (subject == QLatin1String("fence")) {
        GeoFenceController* fence = _plan->geoFenceController();
        properties.insert(QStringLiteral("geoFenceController"), asVariant(fence));
        // The two points lie 1000 m north-west and south-east of the centre, 2000 m apart, so a
        // box between them has sides of about 1414 m. One shape of each kind and a return point
        // fill the editor's lists while it is shown.
        change = [fence, where] {
            fence->addInclusionPolygon(where.atDistanceAndAzimuth(1000, 315), where.atDistanceAndAzimuth(1000, 135));
            fence->addInclusionCircle(where.atDistanceAndAzimuth(1000, 315), where.atDistanceAndAzimuth(1000, 135));
            fence->setBreachReturnPoint(where);
        };
    } else if (subject == QLatin1String("stats")) {
        properties.insert(QStringLiteral("missionController"), asVariant(missionController));
        properties.insert(QStringLiteral("missionItem"), asVariant(_settingsItem()));
        // Two insertions and one removal make the statistics follow a mission that grows and one
        // that shrinks.
        change = [missionController, where] {
            missionController->insertSimpleMissionItem(where.atDistanceAndAzimuth(200, 90), -1);
            missionController->insertSimpleMissionItem(where.atDistanceAndAzimuth(400, 90), -1);
            missionController->removeVisualItem(1);
        };
    }
    // Catches a subject that no branch knows. Its change function would be empty as well, and
    // calling that would throw.
    QVERIFY2(!properties.isEmpty(), qPrintable(subject));

    QVERIFY(_show(file, properties));
    // Taken and checked before the change, so the failing line tells whether loading or the later
    // update caused the message.
    QStringList messages = takeMessages();
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('\n'))));

    change();
    // Lets queued signals and layout run, so that warnings they cause are seen by the check below.
    QTest::qWait(20);
    messages = takeMessages();
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('\n'))));
}

// Every complex item the plan view offers for a vehicle, with the editor and map visual it names.
void TestPlanEditors::complexItemQmlLoads_data()
{
    QTest::addColumn<MAV_TYPE>("vehicleType");
    QTest::addColumn<QString>("itemName");
    QTest::addColumn<bool>("editor");

    // Which items are offered depends on the vehicle, so the names are asked for each type
    // separately and the same item may appear under more than one.
    const QList<QPair<MAV_TYPE, QString>> vehicles = {
        { MAV_TYPE_QUADROTOR, QStringLiteral("multirotor") },
        { MAV_TYPE_FIXED_WING, QStringLiteral("fixed wing") },
        { MAV_TYPE_VTOL_TAILSITTER_QUADROTOR, QStringLiteral("VTOL") },
    };
    // Counts offered items, not test rows: each item gives two rows, one for its editor and one
    // for its map visual.
    int rows = 0;
    for (const auto& vehicle : vehicles) {
        // This plan only serves to list and try the items; the test builds its own for every row.
        std::unique_ptr<PlanMasterController> plan(newPlanForVehicle(_fixture.toolbox(), MAV_AUTOPILOT_PX4, vehicle.first));
        plan->start();
        MissionController* missionController = plan->missionController();
        for (const QString& name : missionController->complexMissionItemNames()) {
            // The plan view offers nothing it cannot make.
            QVERIFY2(missionController->insertComplexMissionItem(name, QGeoCoordinate(47.0, 8.0), missionController->visualItems()->count()),
                     qPrintable(name));
            // The vehicle is part of the row name, which keeps rows apart when several vehicles
            // offer the same item.
            QTest::addRow("%s, %s editor", qPrintable(vehicle.second), qPrintable(name)) << vehicle.first << name << true;
            QTest::addRow("%s, %s map visual", qPrintable(vehicle.second), qPrintable(name)) << vehicle.first << name << false;
            rows++;
        }
    }
    // Without a lower limit an empty list of names would yield no rows. Ten items stand for at
    // least twenty rows.
    QVERIFY(rows >= 10);
    // Finishes deletions left over from the plans above now, so that they can't log into the first
    // row that runs.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    takeMessages();
}

// Opens one offered item in a mission with a waypoint ahead of it, then moves the item and extends
// the mission.
void TestPlanEditors::complexItemQmlLoads()
{
    QFETCH(MAV_TYPE, vehicleType);
    QFETCH(QString, itemName);
    QFETCH(bool, editor);

    _plan.reset(newPlanForVehicle(_fixture.toolbox(), MAV_AUTOPILOT_PX4, vehicleType));
    _plan->start();
    MissionController* missionController = _plan->missionController();
    const QGeoCoordinate center(47.0, 8.0);
    // The waypoint lies 100 m west at index 1 and the complex item follows at index 2, so the item
    // has a predecessor to which it can relate.
    missionController->insertSimpleMissionItem(center.atDistanceAndAzimuth(100, 270), 1);
    VisualMissionItem* item = missionController->insertComplexMissionItem(itemName, center, 2, true);
    QVERIFY(item);
    // The item gives its editor as a complete URL but its map visual as a file name, so only the
    // latter gets the resource prefix.
    const QString url = editor ? item->editorQml() : QStringLiteral("qrc:/qml/") + item->mapVisualQML();
    // An item without a map visual name would give just "qrc:/qml/", which fails here with the URL
    // in the message and not later as an unclear load error.
    QVERIFY2(url.endsWith(QLatin1String(".qml")), qPrintable(url));
    QVERIFY(_show(url, { { QStringLiteral("missionItem"), QVariant::fromValue<QObject*>(item) } }));
    QStringList messages = takeMessages();
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('\n'))));

    // The item moving and the mission changing around it re-run the bindings quietly.
    item->setCoordinate(center.atDistanceAndAzimuth(250, 30));
    missionController->insertSimpleMissionItem(center.atDistanceAndAzimuth(500, 90), -1);
    QTest::qWait(20);
    messages = takeMessages();
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('\n'))));
}

// The fact column is a key for the if chain in the test, not a name known to the plan. Text and
// expected value differ where the field converts or refuses the entry.
void TestPlanEditors::fieldEditsFact_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("fact");
    QTest::addColumn<double>("expected");

    QTest::newRow("planned home altitude")  << "qrc:/qml/MissionSettingsEditor.qml" << "plannedHomeAltitudeField" << "123.4" << "homeAltitude" << 123.4;
    QTest::newRow("mission flight speed")   << "qrc:/qml/MissionSettingsEditor.qml" << "flightSpeedField" << "7.5" << "flightSpeed" << 7.5;
    // The pitch is entered in degrees down from the horizon.
    QTest::newRow("mission gimbal pitch")   << "qrc:/qml/MissionSettingsEditor.qml" << "gimbalPitchField" << "45" << "gimbalPitch" << -45.0;
    // A pitch above the horizon is refused: the fact keeps its value.
    QTest::newRow("pitch out of range")     << "qrc:/qml/MissionSettingsEditor.qml" << "gimbalPitchField" << "-30" << "gimbalPitch" << 0.0;
    QTest::newRow("photo interval")         << "qrc:/qml/MissionSettingsEditor.qml" << "photoIntervalTimeField" << "4" << "photoInterval" << 4.0;
    QTest::newRow("offline hover speed")    << "qrc:/qml/MissionSettingsEditor.qml" << "hoverSpeedField" << "6.5" << "hoverSpeed" << 6.5;
}

// Types into one field of the mission settings editor and reads the fact behind it, which shows
// that the field is bound to the right fact and converts as it should.
void TestPlanEditors::fieldEditsFact()
{
    QFETCH(QString, file);
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, fact);
    QFETCH(double, expected);

    MissionSettingsItem* settings = _settingsItem();
    CameraSection* camera = settings->cameraSection();
    SpeedSection* speed = settings->speedSection();
    AppSettings* appSettings = _fixture.toolbox()->settingsManager()->appSettings();
    // The hover speed is an application setting, which outlives the plan; it is remembered here
    // and put back at the end.
    const QVariant hoverSpeedBefore = appSettings->offlineEditingHoverSpeed()->rawValue();
    // The rows the field lives in are open: the gimbal and speed are on, photos by time.
    camera->setSpecifyGimbal(true);
    // The photo interval field is visible only for this action; with a distance action or none its
    // row is hidden and the visibility check below would fail.
    camera->cameraAction()->setRawValue(CameraSection::TakePhotosIntervalTime);
    speed->setSpecifyFlightSpeed(true);

    QQuickItem* editor = _show(file, { { QStringLiteral("missionItem"), QVariant::fromValue<QObject*>(settings) } });
    QVERIFY(editor);
    // Opens the vehicle information through its property, so this test doesn't depend on the
    // header's click.
    QQmlProperty::write(editor, QStringLiteral("vehicleInfoExpanded"), true);
    QTest::qWait(20);
    QQuickItem* input = _child(field);
    QVERIFY2(input, qPrintable(field));
    // Keys sent to a hidden or disabled field would be lost, and the test would then fail on an
    // unchanged value with no hint of the reason.
    QVERIFY(input->isVisible());
    QVERIFY(input->isEnabled());
    _type(input, text);

    // Stays null for a key that matches no branch, which the check after the chain reports.
    Fact* edited = nullptr;
    if (fact == QLatin1String("homeAltitude")) {
        edited = settings->plannedHomePositionAltitude();
    } else if (fact == QLatin1String("flightSpeed")) {
        edited = speed->flightSpeed();
    } else if (fact == QLatin1String("gimbalPitch")) {
        edited = camera->gimbalPitch();
    } else if (fact == QLatin1String("photoInterval")) {
        edited = camera->cameraPhotoIntervalTime();
    } else if (fact == QLatin1String("hoverSpeed")) {
        edited = appSettings->offlineEditingHoverSpeed();
    }
    QVERIFY(edited);
    // QCOMPARE allows doubles a small relative difference, so 123.4 needn't match to the last bit.
    QCOMPARE(edited->rawValue().toDouble(), expected);
    if (fact == QLatin1String("homeAltitude")) {
        // The planned home takes the altitude.
        QCOMPARE(settings->coordinate().altitude(), expected);
    }
    if (fact == QLatin1String("gimbalPitch")) {
        // The pitch must also arrive where the mission reads it. The gimbal was switched on above,
        // so the item reports the entered pitch with its sign turned, -45 for "45".
        QCOMPARE(settings->specifiedGimbalPitch(), expected);
    }
    appSettings->offlineEditingHoverSpeed()->setRawValue(hoverSpeedBefore);
}

void TestPlanEditors::vehicleTypeOnlyForEmptyMission_data()
{
    QTest::addColumn<int>("waypoints");
    QTest::addColumn<bool>("editable");

    QTest::newRow("empty mission")  << 0 << true;
    QTest::newRow("one waypoint")   << 1 << false;
}

// The firmware and vehicle selectors are enabled only while the mission has no waypoints. For the
// empty mission the test goes on to choose another firmware.
void TestPlanEditors::vehicleTypeOnlyForEmptyMission()
{
    QFETCH(int, waypoints);
    QFETCH(bool, editable);

    MissionController* missionController = _plan->missionController();
    for (int i = 0; i < waypoints; i++) {
        missionController->insertSimpleMissionItem(QGeoCoordinate(47.0, 8.0 + 0.01 * i), -1);
    }
    QQuickItem* editor = _show(QStringLiteral("qrc:/qml/MissionSettingsEditor.qml"),
                               { { QStringLiteral("missionItem"), QVariant::fromValue<QObject*>(_settingsItem()) } });
    QVERIFY(editor);
    // The selectors are in the collapsible vehicle part, so it has to be opened before they are
    // visible.
    _click(_child(QStringLiteral("vehicleInfoHeader")));
    QQuickItem* firmware = _child(QStringLiteral("firmwareCombo"));
    QVERIFY(firmware->isVisible());
    QCOMPARE(firmware->isEnabled(), editable);
    QCOMPARE(_child(QStringLiteral("vehicleCombo"))->isEnabled(), editable);
    // The rest changes the firmware by keyboard, which the disabled selector wouldn't accept.
    if (!editable) {
        return;
    }

    // Choosing another firmware re-types the vehicle the plan is made for.
    Vehicle* vehicle = _plan->controllerVehicle();
    // Start value from the plan made in init; without this check the change below could pass on a
    // vehicle that was generic all along.
    QCOMPARE(vehicle->firmwareType(), int(MAV_AUTOPILOT_PX4));
    firmware->forceActiveFocus();
    // Down moves the selector to the next entry, so the expected text depends on the order of the
    // firmware list.
    QTest::keyClick(_window.get(), Qt::Key_Down);
    QCOMPARE(QQmlProperty::read(firmware, QStringLiteral("currentText")).toString(), QStringLiteral("Mavlink Generic"));
    // The choice has to show in three places: the selector's text, the stored setting and the
    // plan's vehicle.
    QCOMPARE(_fixture.toolbox()->settingsManager()->appSettings()->offlineEditingFirmwareClass()->rawValue().toInt(), 0);
    QCOMPARE(vehicle->firmwareType(), int(MAV_AUTOPILOT_GENERIC));
}

void TestPlanEditors::simpleItemFlightSpeed_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");

    QTest::newRow("speed")          << "12.5" << 12.5;
    // No speed command with a negative speed: the entry is refused.
    QTest::newRow("negative speed") << "-3" << 5.0;
}

// Ticks the speed box of a waypoint, types a speed and checks the fact as well as the speed the
// item reports to the mission. "-3" is refused, so the 5.0 from before stays.
void TestPlanEditors::simpleItemFlightSpeed()
{
    QFETCH(QString, text);
    QFETCH(double, expected);

    // A new waypoint's flight speed starts from the hover speed setting, so the setting is made
    // before the plan and the item. That gives the refused entry a known value of 5.0 to fall back
    // to.
    _fixture.toolbox()->settingsManager()->appSettings()->offlineEditingHoverSpeed()->setRawValue(5.0);
    _plan.reset(newPlanForVehicle(_fixture.toolbox(), MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR));
    _plan->start();
    auto* item = qobject_cast<SimpleMissionItem*>(_plan->missionController()->insertSimpleMissionItem(QGeoCoordinate(47, 8), -1));
    QVERIFY(item);
    QCOMPARE(item->speedSection()->flightSpeed()->rawValue().toDouble(), 5.0);
    QVERIFY(_show(QStringLiteral("qrc:/qml/SimpleItemEditor.qml"), { { QStringLiteral("missionItem"), QVariant::fromValue<QObject*>(item) } }));
    // The speed field is used only after the box is ticked, since until then the item specifies no
    // speed.
    _click(_child(QStringLiteral("flightSpeedCheckBox")));
    QVERIFY(item->speedSection()->specifyFlightSpeed());
    _type(_child(QStringLiteral("flightSpeedField")), text);
    QCOMPARE(item->speedSection()->flightSpeed()->rawValue().toDouble(), expected);
    QCOMPARE(item->specifiedFlightSpeed(), expected);
}

void TestPlanEditors::cameraActionRows_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("timeShown");
    QTest::addColumn<bool>("distanceShown");

    // The rows follow the action's value, not its place in the list.
    QTest::newRow("no change")          << int(CameraSection::CameraActionNone) << false << false;
    QTest::newRow("photos by time")     << int(CameraSection::TakePhotosIntervalTime) << true << false;
    QTest::newRow("photos by distance") << int(CameraSection::TakePhotoIntervalDistance) << false << true;
    QTest::newRow("single photo")       << int(CameraSection::TakePhoto) << false << false;
    QTest::newRow("start video")        << int(CameraSection::TakeVideo) << false << false;
}

// Sets the action while the section is shown, so the rows must follow the fact and not just its
// value at load time.
void TestPlanEditors::cameraActionRows()
{
    QFETCH(int, action);
    QFETCH(bool, timeShown);
    QFETCH(bool, distanceShown);

    CameraSection* section = _settingsItem()->cameraSection();
    QQuickItem* editor = _show(QStringLiteral("qrc:/qml/Tarvelin/Controls/CameraSection.qml"),
                               { { QStringLiteral("cameraSection"), QVariant::fromValue<QObject*>(section) },
                                 { QStringLiteral("expanded"), true } });
    QVERIFY(editor);
    section->cameraAction()->setRawValue(action);
    // Gives the rows time to appear or vanish before their visibility is read.
    QTest::qWait(10);
    QCOMPARE(_child(QStringLiteral("photoIntervalTimeField"))->isVisible(), timeShown);
    QCOMPARE(_child(QStringLiteral("photoIntervalDistanceField"))->isVisible(), distanceShown);
    // The selector shows the action's own text.
    QCOMPARE(QQmlProperty::read(_child(QStringLiteral("cameraActionCombo")), QStringLiteral("currentText")).toString(),
             section->cameraAction()->enumStringValue());

    // The gimbal fields take input only while the gimbal is specified.
    QVERIFY(!_child(QStringLiteral("gimbalPitchField"))->isEnabled());
    // Clicked as a user would, so this also checks that the box writes back to the section, not
    // only that the fields follow it.
    _click(_child(QStringLiteral("gimbalCheckBox")));
    QVERIFY(section->specifyGimbal());
    QVERIFY(_child(QStringLiteral("gimbalPitchField"))->isEnabled());
}

// A section without settings starts closed and opens on a click on its header; one with settings
// starts open.
void TestPlanEditors::cameraSectionOpensWhenSpecified()
{
    CameraSection* section = _settingsItem()->cameraSection();
    QQuickItem* editor = _show(QStringLiteral("qrc:/qml/Tarvelin/Controls/CameraSection.qml"),
                               { { QStringLiteral("cameraSection"), QVariant::fromValue<QObject*>(section) } });
    QVERIFY(editor);
    QVERIFY(!QQmlProperty::read(editor, QStringLiteral("expanded")).toBool());
    QVERIFY(!_child(QStringLiteral("cameraSettings"))->isVisible());
    _click(_child(QStringLiteral("cameraHeader")));
    QVERIFY(_child(QStringLiteral("cameraSettings"))->isVisible());

    // An item that already carries camera settings shows them at once.
    section->setSpecifyGimbal(true);
    // A second editor is needed because the starting state is what counts here: the first one is
    // already open from the click. The expanded property isn't passed, so opening comes from the
    // section itself.
    QVERIFY(_show(QStringLiteral("qrc:/qml/Tarvelin/Controls/CameraSection.qml"),
                  { { QStringLiteral("cameraSection"), QVariant::fromValue<QObject*>(section) } }));
    QVERIFY(_child(QStringLiteral("cameraSettings"))->isVisible());
}

void TestPlanEditors::simpleItemShowsCameraSection_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("shown");

    QTest::newRow("waypoint")   << int(MAV_CMD_NAV_WAYPOINT) << true;
    QTest::newRow("land")       << int(MAV_CMD_NAV_LAND) << false;
    QTest::newRow("loiter")     << int(MAV_CMD_NAV_LOITER_UNLIM) << false;
}

// Changes the command of a shown item and checks that the camera part appears or disappears with
// it.
void TestPlanEditors::simpleItemShowsCameraSection()
{
    QFETCH(int, command);
    QFETCH(bool, shown);

    auto* item = new SimpleMissionItem(_plan.get(), false, false);
    _owned.append(item);
    item->setCoordinate(QGeoCoordinate(47, 8));
    QVERIFY(_show(QStringLiteral("qrc:/qml/SimpleItemEditor.qml"), { { QStringLiteral("missionItem"), QVariant::fromValue<QObject*>(item) } }));
    // Visible under the item's initial command, so the land and loiter rows really see it vanish.
    QVERIFY(_child(QStringLiteral("cameraSection"))->isVisible());
    // The item replaces its sections when its command changes; the editor follows.
    item->setCommand(command);
    QTest::qWait(10);
    QCOMPARE(_child(QStringLiteral("cameraSection"))->isVisible(), shown);
    if (shown) {
        QQuickItem* header = _child(QStringLiteral("cameraHeader"));
        // The header opens the section; until then the gimbal box is hidden and can't be clicked.
        _click(header);
        _click(_child(QStringLiteral("gimbalCheckBox")));
        // The section is fetched from the item again here, because a pointer taken before the
        // command change could refer to a replaced section.
        QVERIFY(item->cameraSection()->specifyGimbal());
        // 0.0 is the pitch fact's untouched value: ticking the box alone makes the item specify a
        // pitch.
        QCOMPARE(item->specifiedGimbalPitch(), 0.0);
    }
}

// Goes through the life of fence shapes: add a polygon, add a circle, make the polygon an
// exclusion, delete it and edit the circle's radius.
void TestPlanEditors::fenceEditorAddsAndDeletesShapes()
{
    GeoFenceController* fence = _plan->geoFenceController();
    QQmlComponent mapComponent(_engine.get());
    mapComponent.setData(kMapStandIn, QUrl());
    _map.reset(mapComponent.create());
    QVERIFY2(_map, qPrintable(mapComponent.errorString()));
    QVERIFY(_show(QStringLiteral("qrc:/qml/GeoFenceEditor.qml"),
                  { { QStringLiteral("geoFenceController"), QVariant::fromValue<QObject*>(fence) },
                    { QStringLiteral("mapControl"), QVariant::fromValue(_map.get()) } }));
    QVERIFY(!_child(QStringLiteral("notSupportedText"))->isVisible());
    QVERIFY(!_child(QStringLiteral("polygonList"))->isVisible());

    _click(_child(QStringLiteral("addPolygonButton")));
    QCOMPARE(fence->polygons()->count(), 1);
    auto* polygon = fence->polygons()->value<VyrFencePolygon*>(0);
    QVERIFY(polygon->inclusion());
    QVERIFY(polygon->interactive());
    // Three quarters of the visible area, centred on it.
    QVERIFY(qAbs(polygon->center().latitude() - 47.0) < 1e-4);
    // 1e-4 degrees is about 11 m of latitude, and less of longitude this far north, which leaves
    // room for rounding in the centre calculation.
    QVERIFY(qAbs(polygon->center().longitude() - 8.0) < 1e-4);
    QTest::qWait(10);
    QVERIFY(_child(QStringLiteral("polygonList"))->isVisible());

    // Adding the circle also has to end the editing of the polygon, which was interactive until
    // now.
    _click(_child(QStringLiteral("addCircleButton")));
    QCOMPARE(fence->circles()->count(), 1);
    auto* circle = fence->circles()->value<VyrFenceCircle*>(0);
    QVERIFY(circle->interactive());
    // Only the newest shape is edited on the map.
    QVERIFY(!polygon->interactive());
    QVERIFY(fence->dirty());

    // The list rows act on their own shape.
    auto* polygonList = _child(QStringLiteral("polygonList"));
    QTest::qWait(10);
    // The row controls are picked by class and button text. Only direct child items of the list
    // are looked at, so wrapping a row's controls in another item would leave these lists empty
    // and fail the counts below.
    QList<QQuickItem*> checkBoxes;
    QList<QQuickItem*> deleteButtons;
    for (QQuickItem* child : polygonList->childItems()) {
        if (child->inherits("QQuickCheckBox")) {
            checkBoxes.append(child);
        } else if (child->inherits("QQuickButton") && QQmlProperty::read(child, QStringLiteral("text")).toString() == QLatin1String("Del")) {
            deleteButtons.append(child);
        }
    }
    QCOMPARE(checkBoxes.count(), 1);
    QCOMPARE(deleteButtons.count(), 1);
    _click(checkBoxes.first());
    QVERIFY(!polygon->inclusion());
    // The polygon leaves the fence with this click, so its pointer isn't used after it.
    _click(deleteButtons.first());
    QCOMPARE(fence->polygons()->count(), 0);
    QCOMPARE(fence->circles()->count(), 1);

    // A circle's radius is edited in its row.
    QQuickItem* radiusField = nullptr;
    // There is one circle with one text field; with more, the last one found would be used.
    for (QQuickItem* child : _child(QStringLiteral("circleList"))->childItems()) {
        if (child->inherits("QQuickTextField")) {
            radiusField = child;
        }
    }
    QVERIFY(radiusField);
    _type(radiusField, QStringLiteral("250"));
    QCOMPARE(circle->radius()->rawValue().toDouble(), 250.0);
}

// Follows the return point from unset through added and edited to removed; the altitude field
// shows only while there is a point.
void TestPlanEditors::fenceEditorBreachReturnPoint()
{
    GeoFenceController* fence = _plan->geoFenceController();
    QQmlComponent mapComponent(_engine.get());
    mapComponent.setData(kMapStandIn, QUrl());
    _map.reset(mapComponent.create());
    QVERIFY(_map);
    QVERIFY(_show(QStringLiteral("qrc:/qml/GeoFenceEditor.qml"),
                  { { QStringLiteral("geoFenceController"), QVariant::fromValue<QObject*>(fence) },
                    { QStringLiteral("mapControl"), QVariant::fromValue(_map.get()) } }));
    QVERIFY(!fence->breachReturnPoint().isValid());
    QVERIFY(!_child(QStringLiteral("breachReturnAltitudeField"))->isVisible());

    _click(_child(QStringLiteral("addBreachReturnButton")));
    // The point is put at the map's centre. The expected coordinate has no altitude, and equality
    // of coordinates includes it, so the point must not carry one: the altitude is kept in the
    // separate fact checked below.
    QCOMPARE(fence->breachReturnPoint(), QGeoCoordinate(47.0, 8.0));
    QTest::qWait(10);
    QQuickItem* altitude = _child(QStringLiteral("breachReturnAltitudeField"));
    QVERIFY(altitude->isVisible());
    _type(altitude, QStringLiteral("42"));
    QCOMPARE(fence->breachReturnAltitude()->rawValue().toDouble(), 42.0);

    // Removal is recognised by the coordinate becoming invalid again.
    _click(_child(QStringLiteral("removeBreachReturnButton")));
    QVERIFY(!fence->breachReturnPoint().isValid());
}

void TestPlanEditors::rallyEditorEditsCurrentPoint()
{
    RallyPointController* rally = _rally();
    rally->addPoint(QGeoCoordinate(47.0, 8.0));
    rally->addPoint(QGeoCoordinate(47.1, 8.1));
    auto* first = rally->points()->value<RallyPoint*>(0);
    // The point added last is current, so the first one, which the editor gets, starts out as not
    // current.
    QCOMPARE(rally->currentRallyPoint(), rally->points()->get(1));

    QVERIFY(_show(QStringLiteral("qrc:/qml/RallyPointEditor.qml"),
                  { { QStringLiteral("rallyPoint"), QVariant::fromValue<QObject*>(first) },
                    { QStringLiteral("controller"), QVariant::fromValue<QObject*>(rally) } }));
    // Only the current point shows its position.
    QVERIFY(!_child(QStringLiteral("rallyPointFacts"))->isVisible());
    // A click on the title selects the point, and that opens its position fields.
    _click(_child(QStringLiteral("rallyPointTitle")));
    QCOMPARE(rally->currentRallyPoint(), static_cast<QObject*>(first));
    QTest::qWait(10);
    QQuickItem* facts = _child(QStringLiteral("rallyPointFacts"));
    QVERIFY(facts->isVisible());

    // Latitude first, then longitude and altitude, each with an operator's label.
    QList<QQuickItem*> fields;
    QStringList labels;
    for (QQuickItem* child : facts->childItems()) {
        if (child->inherits("QQuickTextField")) {
            fields.append(child);
        } else if (child->inherits("QQuickLabel")) {
            labels.append(QQmlProperty::read(child, QStringLiteral("text")).toString());
        }
    }
    QCOMPARE(labels, (QStringList{ QStringLiteral("Latitude:"), QStringLiteral("Longitude:"), QStringLiteral("Altitude above home:") }));
    QCOMPARE(fields.count(), 3);
    // Connected before typing, so the signal from the edit is counted.
    QSignalSpy moved(first, &RallyPoint::coordinateChanged);
    _type(fields.at(0), QStringLiteral("47.25"));
    QCOMPARE(first->coordinate().latitude(), 47.25);
    // Editing the latitude must not disturb the longitude.
    QCOMPARE(first->coordinate().longitude(), 8.0);
    QVERIFY(moved.count() > 0);
    _type(fields.at(2), QStringLiteral("35"));
    QCOMPARE(first->coordinate().altitude(), 35.0);
}

// Deletes the shown point through its menu. The editor's own subject disappears while it is on
// screen, and cleanup then checks that this caused no warning.
void TestPlanEditors::rallyEditorDeletesPoint()
{
    RallyPointController* rally = _rally();
    rally->addPoint(QGeoCoordinate(47.0, 8.0));
    rally->addPoint(QGeoCoordinate(47.1, 8.1));
    // Remembered as a pointer, because its index moves from 1 to 0 when the first point goes.
    QObject* second = rally->points()->get(1);

    QVERIFY(_show(QStringLiteral("qrc:/qml/RallyPointEditor.qml"),
                  { { QStringLiteral("rallyPoint"), QVariant::fromValue(rally->points()->get(0)) },
                    { QStringLiteral("controller"), QVariant::fromValue<QObject*>(rally) } }));
    _click(_child(QStringLiteral("rallyPointMenuButton")));
    auto* menuEntry = _editor->findChild<QQuickItem*>(QStringLiteral("deleteRallyPoint"));
    QVERIFY(menuEntry);
    // The menu opens over several event loop passes, and a click before it is visible would miss
    // the entry.
    QTRY_VERIFY(menuEntry->isVisible());
    _click(menuEntry);
    // The shown point went, the other one is left and current.
    QTRY_COMPARE(rally->points()->count(), 1);
    QCOMPARE(rally->points()->get(0), second);
    QCOMPARE(rally->currentRallyPoint(), second);
}

// Builds a mission with known distances and compares the shown texts, first the totals, then the
// selected leg, then the photo count.
void TestPlanEditors::statsShowMissionTotals()
{
    AppSettings* appSettings = _fixture.toolbox()->settingsManager()->appSettings();
    // Fixes the speed the mission time is calculated with; the setting may hold another value from
    // an earlier test.
    appSettings->offlineEditingHoverSpeed()->setRawValue(5.0);
    MissionController* missionController = _plan->missionController();
    const QGeoCoordinate home(47.0, 8.0, 0);
    missionController->setPlannedHomePosition(home);
    // The waypoints form a right angle: 500 m north of home, then 1000 m east.
    const QGeoCoordinate first = home.atDistanceAndAzimuth(500, 0);
    missionController->insertSimpleMissionItem(first, -1);
    missionController->insertSimpleMissionItem(first.atDistanceAndAzimuth(1000, 90), -1);

    QVERIFY(_show(QStringLiteral("qrc:/qml/MissionStats.qml"),
                  { { QStringLiteral("missionController"), QVariant::fromValue<QObject*>(missionController) } }));
    auto text = [this](const char* objectName) {
        return QQmlProperty::read(_child(QString::fromLatin1(objectName)), QStringLiteral("text")).toString();
    };
    // 1000 m between the waypoints at the multirotor's 5 m/s; the far waypoint is 1118 m from home.
    QTRY_COMPARE(text("missionDistanceValue"), QStringLiteral("1.00 km"));
    // 1000 m at 5 m/s take 200 s, which is 3 min 20 s. The 500 m from home to the first waypoint
    // aren't in the total.
    QCOMPARE(text("missionTimeValue"), QStringLiteral("00:03:20"));
    // The distance from home is the root of 500² + 1000², about 1118 m, shown as 1.12 km.
    QCOMPARE(text("maxTelemetryValue"), QStringLiteral("1.12 km"));
    // No battery figures for this vehicle.
    QCOMPARE(text("batteriesRequiredValue"), QStringLiteral("-.-"));

    // The selected item's leg is the plan view's current item's.
    missionController->setCurrentPlanViewSeqNum(2, true);
    QTRY_COMPARE(text("distanceValue"), QStringLiteral("1.00 km"));
    QCOMPARE(text("azimuthValue"), QStringLiteral("90 deg"));

    // The photos of the items that take them are added up, also when an item changes.
    QCOMPARE(text("photoCountValue"), QStringLiteral("0"));
    auto* scan = qobject_cast<StructureScanComplexItem*>(
        missionController->insertComplexMissionItem(MissionController::structureScanComplexItemName(), home, -1));
    QVERIFY(scan);
    const QGeoCoordinate corner = home.atDistanceAndAzimuth(300, 180);
    // Gives the scan a square structure of 40 x 40 m, 300 m south of home. It has no photos to
    // count before it has a polygon.
    scan->structurePolygon()->appendVertices({ QVariant::fromValue(corner), QVariant::fromValue(corner.atDistanceAndAzimuth(40, 90)),
                                               QVariant::fromValue(corner.atDistanceAndAzimuth(40, 90).atDistanceAndAzimuth(40, 180)),
                                               QVariant::fromValue(corner.atDistanceAndAzimuth(40, 180)) });
    QTRY_VERIFY(scan->cameraShots() > 0);
    // Compared with the scan's own count and not with a fixed number, as that depends on the
    // camera and the layers.
    QTRY_COMPARE(text("photoCountValue"), QString::number(scan->cameraShots()));
}

// The gradient is the angle of altitude difference over distance, whatever units are shown: 100
// over 100 gives 45 degrees, and 30.48 over 100 gives 16.95, shown as 17.
void TestPlanEditors::statsShowItemLeg_data()
{
    QTest::addColumn<double>("distance");
    QTest::addColumn<double>("altDifference");
    QTest::addColumn<QString>("distanceText");
    QTest::addColumn<QString>("gradientText");
    QTest::addColumn<bool>("feet");
    QTest::addColumn<QString>("altDifferenceText");

    QTest::newRow("short climb")    << 100.0 << 100.0 << "100 m" << "45 deg" << false << "100.0 m";
    // From metres the text changes to kilometres for long legs, so 1500 m reads "1.50 km".
    QTest::newRow("long descent")   << 1500.0 << -1500.0 << "1.50 km" << "-45 deg" << false << "-1500.0 m";
    // Without a leg there is no gradient.
    QTest::newRow("no leg")         << 0.0 << 10.0 << "0 m" << "-.-" << false << "10.0 m";
    // In feet as the editors show them, also past 1000 m.
    QTest::newRow("feet")           << 100.0 << 30.48 << "328 ft" << "17 deg" << true << "100.0 ft";
    // 1500 m are 4921.3 ft, shown without decimals and without a change to a larger unit.
    QTest::newRow("feet, long leg") << 1500.0 << 0.0 << "4921 ft" << "0 deg" << true << "0.0 ft";
}

void TestPlanEditors::statsShowItemLeg()
{
    QFETCH(double, distance);
    QFETCH(double, altDifference);
    QFETCH(QString, distanceText);
    QFETCH(QString, gradientText);
    QFETCH(bool, feet);
    QFETCH(QString, altDifferenceText);

    // Units are application settings, so they are chosen before the editor is shown and set back
    // at the end.
    UnitsSettings* units = _fixture.toolbox()->settingsManager()->unitsSettings();
    units->horizontalDistanceUnits()->setRawValue(feet ? UnitsSettings::HorizontalDistanceUnitsFeet
                                                       : UnitsSettings::HorizontalDistanceUnitsMeters);
    units->verticalDistanceUnits()->setRawValue(feet ? UnitsSettings::VerticalDistanceUnitsFeet
                                                     : UnitsSettings::VerticalDistanceUnitsMeters);
    auto* item = new SimpleMissionItem(_plan.get(), false, false);
    _owned.append(item);
    QVERIFY(_show(QStringLiteral("qrc:/qml/MissionStats.qml"),
                  { { QStringLiteral("missionController"), QVariant::fromValue<QObject*>(_plan->missionController()) },
                    { QStringLiteral("missionItem"), QVariant::fromValue<QObject*>(item) } }));
    // Distance and altitude difference are set directly on an item outside the mission, so no
    // controller recalculates them. The texts are read without waiting, because bindings update as
    // soon as the change signals are sent.
    item->setDistance(distance);
    item->setAltDifference(altDifference);
    QCOMPARE(QQmlProperty::read(_child(QStringLiteral("distanceValue")), QStringLiteral("text")).toString(), distanceText);
    QCOMPARE(QQmlProperty::read(_child(QStringLiteral("gradientValue")), QStringLiteral("text")).toString(), gradientText);
    QCOMPARE(QQmlProperty::read(_child(QStringLiteral("altDifferenceValue")), QStringLiteral("text")).toString(), altDifferenceText);
    // Later tests type plain numbers and compare them with raw values, which holds only while the
    // display unit is metres.
    units->horizontalDistanceUnits()->setRawValue(UnitsSettings::HorizontalDistanceUnitsMeters);
    units->verticalDistanceUnits()->setRawValue(UnitsSettings::VerticalDistanceUnitsMeters);
}

// Shows the fence and settings editors for a connected vehicle that doesn't report fence support:
// the fence editor says so and offers no shapes, and the settings editor shows labels in place of
// selectors.
void TestPlanEditors::editorsForVehicleWithoutFence()
{
    // The vehicle's protocol timers run on it until the fixture is torn down.
    ProtocolTimeSource::setInstance(&_time);
    // MAVLink 2, mission and command INT and rally points, but no fence.
    auto peer = std::make_unique<PlanTestVehicle>(_fixture, _time, MAV_AUTOPILOT_PX4, MAV_TYPE_FIXED_WING, 1,
                                                  PlanTestVehicle::defaultCapabilities & ~quint64(MAV_PROTOCOL_CAPABILITY_MISSION_FENCE));
    // The simulated vehicle connects through the fixture, and the manager takes it as active some
    // time later, hence the wait of up to 5 s.
    Vehicle* vehicle = peer->connect();
    QVERIFY(vehicle);
    QVERIFY(QTest::qWaitFor([this, vehicle] { return _fixture.manager()->activeVehicle() == vehicle; }, 5000));
    // Created without a vehicle type, unlike the offline plans, so that it takes the active
    // vehicle. That is why it can't be made before the wait above has succeeded.
    _plan.reset(new PlanMasterController(_fixture.toolbox()));
    _plan->start();
    QCOMPARE(_plan->managerVehicle(), vehicle);
    QVERIFY(!_plan->offline());
    // What the connection itself logged is not the editors' concern.
    takeMessages();

    // No mapControl is passed; it is needed only for adding shapes, and those buttons are hidden
    // here.
    QVERIFY(_show(QStringLiteral("qrc:/qml/GeoFenceEditor.qml"),
                  { { QStringLiteral("geoFenceController"), QVariant::fromValue<QObject*>(_plan->geoFenceController()) } }));
    QVERIFY(_child(QStringLiteral("notSupportedText"))->isVisible());
    QVERIFY(!_child(QStringLiteral("addPolygonButton"))->isVisible());

    // With a vehicle the plan is made for it: its firmware and type are shown, not chosen.
    QVERIFY(_show(QStringLiteral("qrc:/qml/MissionSettingsEditor.qml"),
                  { { QStringLiteral("missionItem"), QVariant::fromValue<QObject*>(_plan->missionController()->settingsItem()) } }));
    _click(_child(QStringLiteral("vehicleInfoHeader")));
    QVERIFY(!_child(QStringLiteral("firmwareCombo"))->isVisible());
    QVERIFY(!_child(QStringLiteral("cruiseSpeedField"))->isVisible());
    QQuickItem* firmware = _child(QStringLiteral("firmwareLabel"));
    QVERIFY(firmware->isVisible());
    QCOMPARE(QQmlProperty::read(firmware, QStringLiteral("text")).toString(), vehicle->firmwareTypeString());
    QCOMPARE(QQmlProperty::read(_child(QStringLiteral("vehicleLabel")), QStringLiteral("text")).toString(), vehicle->vehicleTypeString());
    // The messages have to be checked at this point, as the last takeMessages discards everything
    // and cleanup would find nothing.
    const QStringList messages = takeMessages();
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('\n'))));

    // The editor goes before the plan it reads, and the plan before the vehicle it was made for.
    // Deferred deletions are then run so that their messages fall under the final discard.
    _editor.reset();
    _plan.reset();
    peer.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The vehicle going away is not the editors' concern either.
    takeMessages();
}

void TestPlanEditors::landingHeadingFromTakeoff_data()
{
    QTest::addColumn<int>("vehicleType");
    QTest::addColumn<QString>("editor");
    // The vehicle type travels as an int in this table and is turned back into a MAV_TYPE in the
    // test.
    QTest::newRow("fixed wing") << int(MAV_TYPE_FIXED_WING) << "qrc:/qml/FWLandingPatternEditor.qml";
    QTest::newRow("VTOL")       << int(MAV_TYPE_VTOL_TAILSITTER_QUADROTOR) << "qrc:/qml/VTOLLandingPatternEditor.qml";
}

// The landing editor's button turns the landing into the direction of the takeoff: from the
// launch position towards the takeoff point.
void TestPlanEditors::landingHeadingFromTakeoff()
{
    QFETCH(int, vehicleType);
    QFETCH(QString, editor);
    _plan.reset(newPlanForVehicle(_fixture.toolbox(), MAV_AUTOPILOT_PX4, MAV_TYPE(vehicleType)));
    _plan->start();
    MissionController* mission = _plan->missionController();
    const QGeoCoordinate launch(47.3977, 8.5456, 0);
    // Start of the direction that the button calculates.
    _settingsItem()->setCoordinate(launch);
    const QGeoCoordinate landingPoint = launch.atDistanceAndAzimuth(800, 200);
    auto* landing = qobject_cast<LandingComplexItem*>(mission->insertLandItem(landingPoint, -1, true));
    QVERIFY(landing);
    landing->setLandingCoordinate(landingPoint);
    // Compared later, both to show that the button did nothing without a takeoff and that it did
    // something with one.
    const double headingBefore = landing->landingHeading()->rawValue().toDouble();

    QVERIFY(_show(editor, { { QStringLiteral("missionItem"), QVariant::fromValue<QObject*>(landing) } }));
    QQuickItem* button = _child(QStringLiteral("takeoffHeadingButton"));
    QVERIFY(button && button->isVisible());
    // No takeoff yet: nothing changes.
    _click(button);
    // Waits a fixed time, because a retrying check would pass at once on the unchanged value and
    // miss a change that comes a little later.
    QTest::qWait(50);
    QCOMPARE(landing->landingHeading()->rawValue().toDouble(), headingBefore);

    // Inserted at index 1, ahead of the landing that is already in the mission.
    auto* takeoff = qobject_cast<TakeoffMissionItem*>(mission->insertTakeoffItem(launch, 1, false));
    QVERIFY(takeoff);
    const QGeoCoordinate takeoffPoint = launch.atDistanceAndAzimuth(300, 57);
    // Places the takeoff point 300 m from the launch at 57 degrees, so the landing heading should
    // become about 57.
    takeoff->setCoordinate(takeoffPoint);
    QCOMPARE(mission->takeoffMissionItem(), takeoff);
    _click(button);
    // Half a degree is allowed for rounding, so roughly 56.5 to 57.5 passes.
    QTRY_VERIFY(qAbs(landing->landingHeading()->rawValue().toDouble() - launch.azimuthTo(takeoffPoint)) < 0.5);
    // Makes sure the starting heading was a different one; otherwise a button without effect would
    // pass as well.
    QVERIFY(qAbs(headingBefore - launch.azimuthTo(takeoffPoint)) > 1.0);
}

// The mission start editor offers the default altitude of new items and puts it on every item.
void TestPlanEditors::defaultAltitudeAppliedToAllItems()
{
    MissionController* mission = _plan->missionController();
    const QGeoCoordinate launch(47.3977, 8.5456, 0);
    QList<SimpleMissionItem*> waypoints;
    for (int i = 0; i < 3; ++i) {
        auto* item = qobject_cast<SimpleMissionItem*>(mission->insertSimpleMissionItem(launch.atDistanceAndAzimuth(100 * (i + 1), 90), -1, false));
        QVERIFY(item);
        // The waypoints get 20, 30 and 40 m. They differ from each other and from the 73 typed
        // later, so an item that was changed too early or left out is noticed.
        item->altitude()->setRawValue(20.0 + i * 10);
        waypoints.append(item);
    }
    Fact* defaultAltitude = _fixture.toolbox()->settingsManager()->appSettings()->defaultMissionItemAltitude();
    // This default is an application setting that outlives the plan; the last line of the test
    // restores it.
    const QVariant defaultBefore = defaultAltitude->rawValue();

    QVERIFY(_show(QStringLiteral("qrc:/qml/MissionSettingsEditor.qml"),
                  { { QStringLiteral("missionItem"), QVariant::fromValue<QObject*>(_settingsItem()) } }));
    QQuickItem* field = _child(QStringLiteral("defaultMissionAltitudeField"));
    QVERIFY(field && field->isVisible());
    _type(field, QStringLiteral("73"));
    QTRY_COMPARE(defaultAltitude->rawValue().toDouble(), 73.0);
    // Nothing changes until it is applied.
    QCOMPARE(waypoints[0]->altitude()->rawValue().toDouble(), 20.0);

    // The button is used twice, once answered with No and once with Yes.
    QQuickItem* apply = _child(QStringLiteral("applyDefaultAltitudeButton"));
    QVERIFY(apply && apply->isEnabled());
    // Asked first: No leaves the items as they are.
    _click(apply);
    QQuickItem* no = nullptr;
    // The question is searched from the window's root item, as it isn't expected among the
    // editor's children. The button is assigned anew on each retry, and the extra parentheses keep
    // that assignment a single macro argument.
    QTRY_VERIFY((no = WindowTestSupport::findButton(WindowTestSupport::windowRootItem(_window.get()), QStringLiteral("No"))));
    _click(no);
    // The first question must be gone before the button is clicked again, or the click could land
    // on it.
    QTRY_VERIFY(!WindowTestSupport::findButton(WindowTestSupport::windowRootItem(_window.get()), QStringLiteral("No")));
    QCOMPARE(waypoints[1]->altitude()->rawValue().toDouble(), 30.0);
    _click(apply);
    QQuickItem* yes = nullptr;
    QTRY_VERIFY((yes = WindowTestSupport::findButton(WindowTestSupport::windowRootItem(_window.get()), QStringLiteral("Yes"))));
    _click(yes);
    // Each waypoint is waited for separately, so one that was skipped fails by itself.
    for (SimpleMissionItem* waypoint : waypoints) {
        QTRY_COMPARE(waypoint->altitude()->rawValue().toDouble(), 73.0);
    }
    defaultAltitude->setRawValue(defaultBefore);
}

// The rendering backend is chosen before any window exists, because Qt Quick ignores the choice
// once the scene graph is in use. qExec returns the number of failed tests, which becomes the exit
// code.
int main(int argc, char* argv[])
{
    // The editors are drawn offscreen without a GPU.
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    QApplication app(argc, argv);
    // Created after the application object, since its members include windows and QML objects that
    // can't exist without one.
    TestPlanEditors test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_PlanEditors.moc"
