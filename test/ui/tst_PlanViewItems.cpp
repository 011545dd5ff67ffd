/*
 * Drives the plan view with real mouse and key events in one main window and checks the result in
 * three places: the visible items, the controllers' objects and the mission held by a mock
 * vehicle. Qt Test runs the slots in the order they are declared, and the tests build on one
 * another: the same plan grows from its first row to takeoff, landing pattern, waypoint turned
 * loiter, and survey. A test therefore depends on the rows, the current item and the upload state
 * that the tests before it leave behind. Small private helpers find items by object name, turn map
 * coordinates into window points and back, click, and upload. Interface changes arrive through the
 * event loop, so checks after an action mostly poll with the QTRY macros instead of comparing
 * once.
 */
#include "AppSettings.h"
#include "AutopilotVersionResponder.h"
#include "FakeSecretStore.h"
#include "FixedWingLandingComplexItem.h"
#include "FlightMapSettings.h"
#include "LinkManager.h"
#include "LoopbackHttpServer.h"
#include "MapProviderSettings.h"
#include "MissionController.h"
#include "MockMissionServer.h"
#include "MockParamServer.h"
#include "MockVehiclePeer.h"
#include "PlanViewTestWindow.h"
#include "MultiVehicleManager.h"
#include "PlanViewSettings.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "RallyPointController.h"
#include "GeoFenceController.h"
#include "SettingsManager.h"
#include "SimpleMissionItem.h"
#include "SurveyComplexItem.h"
#include "TakeoffMissionItem.h"
#include "UDPLink.h"
#include "Vehicle.h"
#include "VisualMissionItem.h"
#include "VyrApplication.h"
#include "VyrMapEngine.h"
#include "VyrMapPolygon.h"
#include "VyrMapUrlEngine.h"
#include "VyrToolbox.h"
#include "WindowTestSupport.h"
#include "XvfbServer.h"

#include <QBuffer>
#include <QDir>
#include <QGeoCoordinate>
#include <QGuiApplication>
#include <QStyleHints>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtMath>
#include <QtTest>

#include <cmath>
#include <memory>

// The program's own geo-service plugin, as the program imports it.
Q_IMPORT_PLUGIN(QGeoServiceProviderFactoryVyr)

// The plan view's items in the main window on a real X server, with a scripted fixed-wing
// vehicle on loopback UDP: the takeoff's climb-out point from the strip's Takeoff, a landing
// pattern from the strip's Land, the command menu, the command and all values of an existing
// item, a survey moved to a typed position, and the file menu; what is uploaded is what the
// vehicle's mission server received.
namespace {

constexpr double kVehicleLat    = 47.397742;
constexpr double kVehicleLon    = 8.545594;
// Metres above sea level. The telemetry multiplies by 1000 because MAVLink sends altitude in
// millimetres, so 488.0 goes out as 488000.
constexpr double kVehicleAmsl   = 488.0;
// Pixel offsets in the drags become metres through this zoom. With 256-pixel web Mercator tiles,
// zoom 16 at this latitude is about 1.6 m per pixel, the scale to keep in mind for the 3 m and 5 m
// tolerances below.
constexpr double kZoom          = 16.0;
const QColor kTileColor(0x60, 0x60, 0x70);

// MAVLink's integer positions are degrees times 1e7: 47.397742 becomes 473977420. Rounding matters
// because a plain cast would cut a product just below the whole number down by one. Longitude 180
// gives 1800000000, which still fits in 32 bits.
int32_t e7(double degrees) { return qRound(degrees * 1e7); }

// The inverse of e7() for a received item: x is latitude and y is longitude, so 473977420 reads
// back as 47.397742. The altitude is left out, and distances between such coordinates are
// horizontal.
QGeoCoordinate itemCoordinate(const MockMissionServer::Item& item)
{
    return QGeoCoordinate(item.x / 1e7, item.y / 1e7);
}

} // namespace

// Row numbers run through all the tests: row 0 is there before anything is inserted and is not
// uploaded, row 1 is the takeoff, and new items go in after the current row. Adding, removing or
// reordering a slot shifts the counts and indexes that the later slots expect.
class tst_PlanViewItems : public QObject
{
    Q_OBJECT

public:
    explicit tst_PlanViewItems(VyrApplication* app) : _app(app), _fixture(app) {}

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test calls this after each test function, whereas cleanupTestCase() runs once at the very
    // end.
    void cleanup();

    void takeoffClimbOutPlacedOnAPlane();
    void landingPatternPlacedAndUploaded();
    void commandMenuClosesOnChoiceAndEscape();
    void commandOfAnExistingItemChanged();
    void showAllValues();
    void surveyMovedToATypedPosition();
    void fileMenuShowsWholeTexts();
    void uploadedPlanStaysUploadedAcrossVehicleSwitch();

private:
    // Returns null when no visible item has the name, so the tests also use it negated to check
    // that something has gone.
    QQuickItem*     _find(const QString& objectName) const;
    QList<QQuickItem*> _findAll(const QString& objectName) const;
    QQuickItem*     _findButton(const QString& text) const;
    QQuickItem*     _findText(const QString& text) const;
    QPointF         _windowPoint(const QGeoCoordinate& coordinate) const;
    QGeoCoordinate  _coordinateAt(QPointF point) const;
    void            _grab(const QString& screenshotName);
    void            _click(QQuickItem* item);
    void            _clickAt(QPointF point);
    void            _drag(QPointF from, QPointF to);
    // A fresh copy of the row pointers on each call. Call it again after an insertion, because a
    // list taken earlier keeps the old count and order.
    QList<VisualMissionItem*> _items() const;
    bool            _commandMenuOpen() const;
    /// Makes the row of the item list current by a click on its header.
    void            _selectRow(int row);
    /// Opens the command menu from `opener` and clicks the command in the category.
    void            _chooseCommand(QQuickItem* opener, const QString& category, int command);
    /// Uploads and waits for the vehicle to hold the mission; the items it received.
    QList<MockMissionServer::Item> _upload();
    // Empty when the dialog does not exist or is not visible, so comparing with an empty string
    // means that no message is shown.
    QString         _messageText() const;
    void            _sendTelemetry();

    VyrApplication*                     _app;
    QQuickWindow*                       _window = nullptr;
    // Stays null when initTestCase() stops before the plan view is open, which cleanupTestCase()
    // has to allow for.
    PlanMasterController*               _plan = nullptr;
    MissionController*                  _mission = nullptr;
    PlanViewTestWindow                  _fixture;
    // This and the two servers below are taken from the fixture once the vehicle is connected.
    // This class does not delete them.
    MockVehiclePeer*                    _peer = nullptr;
    MockParamServer*                    _params = nullptr;
    MockMissionServer*                  _server = nullptr;
    QString                             _screenshotDir;
    // Where the landing point lies after the drag, kept for comparison with the uploaded land
    // command.
    QGeoCoordinate                      _landing;
};

// A failed check here keeps all the test functions from running. The order is fixed by what each
// step needs: the setting and the window first, then the vehicle, then the plan view centred on
// it.
void tst_PlanViewItems::initTestCase()
{
    _screenshotDir = WindowTestSupport::screenshotDir(QStringLiteral("plan-view-items"));
    QVERIFY(!_screenshotDir.isEmpty());
    // A plan needs its takeoff first, as by default.
    _app->toolbox()->settingsManager()->planViewSettings()->takeoffItemNotRequired()->setRawValue(false);
    QVERIFY(_fixture.start(kTileColor));
    _window = _fixture.window();
    // The window has the keyboard, as the operator's window has it.
    _window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(_window));

    // A PX4 plane with an empty mission.
    PlanViewTestWindow::VehicleSpec spec;
    spec.linkName  = QStringLiteral("Plan items test link");
    spec.type      = MAV_TYPE_FIXED_WING;
    // The lambda reads _peer when it runs, not when it is stored. _peer is filled in a few lines
    // below, so telemetry depends on that assignment.
    spec.telemetry = [this]() { _sendTelemetry(); };
    QVERIFY(_fixture.connectVehicle(spec));
    _peer   = _fixture.peer();
    _params = _fixture.params();
    _server = _fixture.missionServer();
    QVERIFY(_fixture.waitForVehicle());
    Vehicle* vehicle = _fixture.vehicle();
    // The landing test expects a fixed-wing pattern from the Land button, so the vehicle type is
    // settled here before any test relies on it.
    QVERIFY(vehicle->fixedWing());

    _plan = _fixture.openPlanView(QGeoCoordinate(kVehicleLat, kVehicleLon), kZoom);
    QVERIFY(_plan);
    _mission = _plan->missionController();
    QTRY_VERIFY(_find(QStringLiteral("planUploadButton"))->isEnabled());
    // The takeoff test reads the planned home once, without polling, so it must already be valid
    // when this function returns.
    QTRY_VERIFY(_mission->plannedHomePosition().isValid());
}

void tst_PlanViewItems::cleanupTestCase()
{
    if (_plan) {
        // The tests may end with a changed plan, above all after a failure. The mark is cleared so
        // that the window stops without unsaved changes.
        _plan->setDirty(false);
    }
    QVERIFY(_fixture.stop());
}

// Any collected warning fails the test that has just run, even if its own checks passed. The
// message lists the warnings one per line.
void tst_PlanViewItems::cleanup()
{
    const QStringList warnings = WindowTestSupport::takeWarnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

QList<QQuickItem*> tst_PlanViewItems::_findAll(const QString& objectName) const
{
    return WindowTestSupport::findAllVisible(_window->contentItem(), objectName);
}

QQuickItem* tst_PlanViewItems::_find(const QString& objectName) const
{
    return WindowTestSupport::findItem(_window->contentItem(), objectName, WindowTestSupport::ItemMatch::FirstVisible);
}

QQuickItem* tst_PlanViewItems::_findButton(const QString& text) const
{
    return WindowTestSupport::findEnabledButton(_window->contentItem(), text);
}

QQuickItem* tst_PlanViewItems::_findText(const QString& text) const
{
    return WindowTestSupport::findText(_window->contentItem(), text);
}

// Uses the map as it is shown at the moment of the call. A point worked out before the map is
// panned or zoomed no longer belongs to the same coordinate, and the same holds for
// _coordinateAt() the other way round.
QPointF tst_PlanViewItems::_windowPoint(const QGeoCoordinate& coordinate) const
{
    return WindowTestSupport::mapScenePoint(_find(QStringLiteral("planMap")), coordinate);
}

QGeoCoordinate tst_PlanViewItems::_coordinateAt(QPointF point) const
{
    return WindowTestSupport::mapCoordinateAt(_find(QStringLiteral("planMap")), point);
}

void tst_PlanViewItems::_grab(const QString& screenshotName)
{
    WindowTestSupport::grabWindow(_window, 300, _screenshotDir, screenshotName);
}

void tst_PlanViewItems::_click(QQuickItem* item)
{
    WindowTestSupport::clickItem(_window, item);
}

void tst_PlanViewItems::_clickAt(QPointF point)
{
    // toPoint() rounds to whole pixels, so a click can land up to half a pixel from the requested
    // point on each axis. Comparisons with map coordinates need a tolerance for that.
    QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, point.toPoint());
}

void tst_PlanViewItems::_drag(QPointF from, QPointF to)
{
    WindowTestSupport::dragMouse(_window, from, to);
}

QList<VisualMissionItem*> tst_PlanViewItems::_items() const
{
    QList<VisualMissionItem*> items;
    QmlObjectListModel* list = _mission->visualItems();
    for (int i = 0; i < list->count(); i++) {
        items.append(list->value<VisualMissionItem*>(i));
    }
    return items;
}

// The checks inside are macros that return from the function they stand in, which is why this
// helper is void. The wheel turns in one direction only, so the row must be in view or above it.
void tst_PlanViewItems::_selectRow(int row)
{
    // The list scrolled up with the wheel until the row's header shows.
    QQuickItem* list = _find(QStringLiteral("missionItemList"));
    QVERIFY(list);
    // Wheel events go to whatever lies under their position, so this one is aimed at the middle of
    // the list, 20 pixels below its top edge.
    const QPointF wheelAt = list->mapToScene(QPointF(list->width() / 2.0, 20.0));
    // True only when the whole header lies inside the list. In a list 400 pixels high, a 30-pixel
    // header at y 380 ends at 410 and does not count. A row with no visible item, or with no
    // header, counts as not shown.
    auto headerShown = [&]() {
        QQuickItem* rowItem = _find(QStringLiteral("missionItemRow%1").arg(row));
        QQuickItem* header = rowItem ? rowItem->findChild<QQuickItem*>(QStringLiteral("missionItemHeader")) : nullptr;
        return header && header->mapToItem(list, QPointF(0, 0)).y() >= 0
               && header->mapToItem(list, QPointF(0, header->height())).y() <= list->height();
    };
    // At most 40 notches with 50 ms after each, about two seconds, so a row that never shows ends
    // in the check below and not in an endless loop.
    for (int i = 0; i < 40 && !headerShown(); i++) {
        // An angle delta of 120 is one notch of an ordinary wheel, and a positive value scrolls
        // towards the top.
        QWheelEvent wheel(wheelAt, _window->mapToGlobal(wheelAt.toPoint()), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(_window, &wheel);
        QTest::qWait(50);
    }
    QTRY_VERIFY(headerShown());
    // Looked up again because the pointers inside headerShown() are local to it, and scrolling can
    // change which items a list has in existence.
    QQuickItem* rowItem = _find(QStringLiteral("missionItemRow%1").arg(row));
    QVERIFY(rowItem);
    QQuickItem* header = rowItem->findChild<QQuickItem*>(QStringLiteral("missionItemHeader"));
    QVERIFY(header);
    // The list at rest (a busy machine lets the wheel's scrolling run on): the header stays put.
    QPointF rest(-1, -1);
    QVERIFY(QTest::qWaitFor([&]() {
        const QPointF now = header->mapToScene(QPointF(0, 0));
        const bool still = now == rest;
        rest = now;
        if (!still) {
            QTest::qWait(150);
        }
        return still;
    }, 10000));
    // The click point is worked out from the header's place at this moment. If the list were still
    // moving, the click would hit a neighbouring row.
    _click(header);
    QTRY_VERIFY(_items()[row]->isCurrentItem());
}

bool tst_PlanViewItems::_commandMenuOpen() const
{
    // Looked up as a plain QObject because a Qt Quick popup is not an item in the window's item
    // tree, where _find() searches. A menu that cannot be found counts as closed.
    QObject* menu = _window->findChild<QObject*>(QStringLiteral("commandMenu"));
    return menu && QQmlProperty::read(menu, QStringLiteral("visible")).toBool();
}

void tst_PlanViewItems::_chooseCommand(QQuickItem* opener, const QString& category, int command)
{
    _click(opener);
    QTRY_VERIFY(_commandMenuOpen());
    QQuickItem* categoryEntry = nullptr;
    // The macro evaluates its expression again on each try, so the assignment inside it keeps the
    // pointer found by the successful try. The same form is used throughout for items that appear
    // only after a click.
    QTRY_VERIFY((categoryEntry = _findButton(category)) != nullptr);
    _click(categoryEntry);
    QQuickItem* entry = nullptr;
    // An entry can exist before it has been laid out. Without a width there is no sensible centre
    // to click, so the size is part of the wait.
    QTRY_VERIFY((entry = _find(QStringLiteral("command_%1").arg(command))) && entry->isVisible() && entry->width() > 0);
    // Named by the command number, so waypoint, 16 in MAVLink, gives command-menu-16.
    _grab(QStringLiteral("command-menu-%1").arg(command));
    _click(entry);
}

// Returns an empty list when the upload does not finish within 30 seconds. It returns a value, so
// it cannot use QVERIFY, whose failure branch is a bare return. Callers notice the failure through
// their check of the item count.
QList<MockMissionServer::Item> tst_PlanViewItems::_upload()
{
    // The plan's upload starts with the mission's count.
    const int countsBefore = _server->countsReceived();
    _click(_find(QStringLiteral("planUploadButton")));
    // The received mission alone is not enough: the plan must also have finished syncing and
    // dropped its dirty mark, because later tests start from a plan that is settled.
    if (!QTest::qWaitFor([&]() { return _server->countsReceived() > countsBefore
                                        && _server->uploadComplete(MAV_MISSION_TYPE_MISSION) && !_plan->syncInProgress()
                                        && !_plan->dirty(); },
                         30000)) {
        return {};
    }
    return _server->items(MAV_MISSION_TYPE_MISSION);
}

QString tst_PlanViewItems::_messageText() const
{
    QObject* dialog = _window->findChild<QObject*>(QStringLiteral("messageDialog"));
    return dialog && QQmlProperty::read(dialog, QStringLiteral("visible")).toBool()
               ? QQmlProperty::read(dialog, QStringLiteral("text")).toString()
               : QString();
}

// Position and home are the same point, and the relative altitude is 0, so the vehicle stands on
// its home. The planned launch position follows from this, and the takeoff test expects it within
// 1 m.
void tst_PlanViewItems::_sendTelemetry()
{
    _peer->sendHeartbeat(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, 0x03040000, MAV_STATE_STANDBY);
    mavlink_message_t message;
    mavlink_msg_global_position_int_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, 0, e7(kVehicleLat),
                                              e7(kVehicleLon), qRound(kVehicleAmsl * 1000), 0, 0, 0, 0, 0);
    _peer->sendMessage(message);
    // The identity quaternion with w first, meaning no rotation.
    const float q[4] = {1, 0, 0, 0};
    mavlink_msg_home_position_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, e7(kVehicleLat), e7(kVehicleLon),
                                        qRound(kVehicleAmsl * 1000), 0, 0, 0, q, 0, 0, 0, 0);
    _peer->sendMessage(message);
}

void tst_PlanViewItems::takeoffClimbOutPlacedOnAPlane()
{
    // A plan starts with its takeoff: nothing else is offered yet.
    QQuickItem* land = _find(QStringLiteral("insertLandButton"));
    QVERIFY(land);
    QVERIFY(!land->isEnabled());
    const QGeoCoordinate launch = _mission->plannedHomePosition();
    // Ties the plan to the telemetry: the launch point has to be the home the vehicle sent, not
    // some default position.
    QVERIFY(launch.distanceTo(QGeoCoordinate(kVehicleLat, kVehicleLon)) < 1.0);

    // The vehicle's home is known: the new takeoff's climb-out point starts north of it, shown
    // as "T", with the launch point beside it, and the wizard asks for it to be moved.
    _click(_find(QStringLiteral("insertTakeoffButton")));
    QTRY_COMPARE(_items().count(), 2);
    auto* takeoff = qobject_cast<TakeoffMissionItem*>(_items()[1]);
    QVERIFY(takeoff);
    QVERIFY(takeoff->isCurrentItem());
    QVERIFY(takeoff->wizardMode());
    QVERIFY(!takeoff->launchTakeoffAtSameLocation());
    QVERIFY(takeoff->coordinate().isValid());
    QVERIFY(launch.distanceTo(takeoff->coordinate()) > 50.0);
    // An azimuth of 0 is due north. Together with the distance above, it fixes where a new
    // climb-out point starts.
    QVERIFY(qAbs(launch.azimuthTo(takeoff->coordinate())) < 0.01);
    QQuickItem* wizardText = nullptr;
    QTRY_VERIFY((wizardText = _find(QStringLiteral("wizardText"))) != nullptr);
    QCOMPARE(QQmlProperty::read(wizardText, QStringLiteral("text")).toString().trimmed(),
             QStringLiteral("Move 'T' Takeoff to the climbout location."));
    QQuickItem* marker = nullptr;
    QTRY_VERIFY((marker = _find(QStringLiteral("takeoffMarker"))) != nullptr);
    QTRY_VERIFY(_find(QStringLiteral("launchMarker")));
    // The scene position of an item is its top left corner, so half the size is added to get the
    // point that should lie on the coordinate.
    const QPointF markerCentre = marker->mapToScene(QPointF(marker->width() / 2.0, marker->height() / 2.0));
    // Manhattan length adds the two offsets: 1.5 pixels across and 2 down make 3.5 and still pass.
    QVERIFY((markerCentre - _windowPoint(takeoff->coordinate())).manhattanLength() < 4.0);
    _grab(QStringLiteral("takeoff-new"));

    // Dragged east into the wind: the climb-out point moves, the launch point stays.
    const QPointF to = markerCentre + QPointF(60, 10);
    _drag(markerCentre, to);
    // Compared with the coordinate under the drop point, which holds only if the drag moved the
    // marker and not the map.
    QTRY_VERIFY2(takeoff->coordinate().distanceTo(_coordinateAt(to)) < 5.0,
                 qPrintable(QStringLiteral("%1 m from the drop").arg(takeoff->coordinate().distanceTo(_coordinateAt(to)))));
    // An exact comparison, since the launch point must not move at all when only the climb-out
    // point is dragged.
    QCOMPARE(_mission->plannedHomePosition(), launch);
    // Moving the marker does not finish the wizard by itself. The Done button below does.
    QVERIFY(takeoff->wizardMode());
    _grab(QStringLiteral("takeoff-moved"));

    // Done ends the wizard; the plan now offers the landing.
    QQuickItem* done = nullptr;
    QTRY_VERIFY((done = _find(QStringLiteral("wizardDone"))) != nullptr);
    _click(done);
    QTRY_VERIFY(!takeoff->wizardMode());
    // The same button was disabled at the start of this test, and the landing test begins by
    // clicking it.
    QTRY_VERIFY(land->isEnabled());
    // Both sides are ints so that QCOMPARE sees one type.
    QCOMPARE(_plan->readyForSaveState(), int(VisualMissionItem::ReadyForSave));
}

void tst_PlanViewItems::landingPatternPlacedAndUploaded()
{
    // On a plane the strip's Land adds a landing pattern, after the takeoff, that waits for its
    // landing point.
    QQuickItem* land = _find(QStringLiteral("insertLandButton"));
    QVERIFY(land);
    QCOMPARE(QQmlProperty::read(land, QStringLiteral("text")).toString(), QStringLiteral("Land"));
    _click(land);
    QTRY_COMPARE(_items().count(), 3);
    // The landing pattern is taken as the last row. Later insertions depend on it staying there,
    // behind the current item.
    auto* pattern = qobject_cast<FixedWingLandingComplexItem*>(_items().last());
    QVERIFY(pattern);
    QVERIFY(pattern->isCurrentItem());
    QVERIFY(!pattern->landingCoordSet());
    QTRY_VERIFY(_find(QStringLiteral("placementHint")));
    _grab(QStringLiteral("landing-new"));

    // A click on the map places the landing point; nothing else is added, and the pattern is
    // complete.
    QQuickItem* map = _find(QStringLiteral("planMap"));
    // Left of the middle: the approach is laid out east of the landing point.
    const QPointF click = map->mapToScene(QPointF(map->width() * 0.3, map->height() * 0.5));
    _clickAt(click);
    QTRY_VERIFY(pattern->landingCoordSet());
    // The placing click must be used up by the pattern and not also insert an item, so the count
    // stays at 3.
    QCOMPARE(_items().count(), 3);
    QVERIFY(pattern->landingCoordinate().distanceTo(_coordinateAt(click)) < 3.0);
    // Unlike the takeoff, the pattern leaves its wizard as soon as the point is placed, with no
    // Done button pressed.
    QTRY_VERIFY(!pattern->wizardMode());
    QCOMPARE(_plan->readyForSaveState(), int(VisualMissionItem::ReadyForSave));
    QTRY_VERIFY(!_find(QStringLiteral("placementHint")));
    QTRY_VERIFY(_find(QStringLiteral("landingMarker")));

    // The landing point dragged on the map: the pattern moves with it and stays complete. (The
    // press waits out the double-click time: it lands where the placing click was.)
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
    QQuickItem* marker = _find(QStringLiteral("landingMarker"));
    const QPointF from = marker->mapToScene(QPointF(marker->width() / 2.0, marker->height() / 2.0));
    // 40 pixels right and 30 up, 50 in a straight line, which is far beyond the 5 m tolerance. A
    // drag that did nothing cannot pass.
    const QPointF to = from + QPointF(40, -30);
    _drag(from, to);
    // The two distances in the message tell failures apart: about 0 m from the start means the
    // marker was not picked up, while any other value means it moved but ended in the wrong place.
    QTRY_VERIFY2(pattern->landingCoordinate().distanceTo(_coordinateAt(to)) < 5.0,
                 qPrintable(QStringLiteral("landing %1 m from the drop, %2 m from the start")
                                .arg(pattern->landingCoordinate().distanceTo(_coordinateAt(to)))
                                .arg(pattern->landingCoordinate().distanceTo(_coordinateAt(from)))));
    _landing = pattern->landingCoordinate();
    QCOMPARE(_plan->readyForSaveState(), int(VisualMissionItem::ReadyForSave));
    _grab(QStringLiteral("landing-placed"));

    // Uploaded without complaint: the takeoff towards its climb-out point, land start, the
    // camera stops, the loiter down to the approach altitude and the land command at the
    // landing point.
    const QList<MockMissionServer::Item> sent = _upload();
    QCOMPARE(_messageText(), QString());
    // One takeoff and six items of the landing pattern. Row 0 sends nothing, so the mission is
    // counted without it.
    QCOMPARE(sent.count(), 7);
    const QList<int> commands = { MAV_CMD_NAV_TAKEOFF, MAV_CMD_DO_LAND_START, MAV_CMD_DO_SET_CAM_TRIGG_DIST,
                                  MAV_CMD_IMAGE_STOP_CAPTURE, MAV_CMD_VIDEO_STOP_CAPTURE, MAV_CMD_NAV_LOITER_TO_ALT,
                                  MAV_CMD_NAV_LAND };
    for (int i = 0; i < sent.count(); i++) {
        // The server's list must be in sequence order without gaps, since the checks below pick
        // items by index.
        QCOMPARE(int(sent[i].seq), i);
        QCOMPARE(int(sent[i].command), commands[i]);
    }
    // Uploaded indexes are one behind the rows, so sent[0] belongs to row 1. One unit of 1e-7
    // degrees is about 1 cm of latitude, so 0.1 m leaves room for rounding only.
    QVERIFY(itemCoordinate(sent[0]).distanceTo(_items()[1]->coordinate()) < 0.1);
    const MockMissionServer::Item& loiter = sent[5];
    QCOMPARE(int(loiter.frame), int(MAV_FRAME_GLOBAL_RELATIVE_ALT));
    QCOMPARE(loiter.param1, 1.0f);
    // In this command the sign of the radius carries the turning direction, and a positive value
    // is clockwise. The cast matches the float that MAVLink transports.
    QCOMPARE(loiter.param2, float(pattern->loiterRadius()->rawValue().toDouble()));   // clockwise
    QCOMPARE(loiter.param4, 1.0f);
    // The frame checked above is relative to home, so z is a height above home and not above sea
    // level.
    QCOMPARE(loiter.z, float(pattern->finalApproachAltitude()->rawValue().toDouble()));
    QVERIFY(itemCoordinate(loiter).distanceTo(pattern->finalApproachCoordinate()) < 0.1);
    const MockMissionServer::Item& landing = sent[6];
    QCOMPARE(int(landing.frame), int(MAV_FRAME_GLOBAL_RELATIVE_ALT));
    QCOMPARE(landing.z, 0.0f);
    QVERIFY(itemCoordinate(landing).distanceTo(_landing) < 0.1);
    // The check before this compares with the pattern's own value. This one goes back to the drop
    // point on the map, so an error shared by pattern and upload would still show.
    QVERIFY(itemCoordinate(landing).distanceTo(_coordinateAt(to)) < 5.0);
    QTRY_VERIFY(!_plan->dirty());
}

void tst_PlanViewItems::commandMenuClosesOnChoiceAndEscape()
{
    // New commands go before the landing: the takeoff is the current row.
    _selectRow(1);

    // Escape closes the menu, a submenu open or not.
    QQuickItem* commandButton = _find(QStringLiteral("insertCommandButton"));
    _click(commandButton);
    QTRY_VERIFY(_commandMenuOpen());
    QTest::qWait(300);
    QTest::keyClick(_window, Qt::Key_Escape);
    QTRY_VERIFY(!_commandMenuOpen());

    _click(commandButton);
    QTRY_VERIFY(_commandMenuOpen());
    QQuickItem* basic = nullptr;
    QTRY_VERIFY((basic = _findButton(QStringLiteral("Basic"))) != nullptr);
    _click(basic);
    QTRY_VERIFY(_find(QStringLiteral("command_%1").arg(int(MAV_CMD_NAV_WAYPOINT))));
    QTest::qWait(300);
    // Two presses because an open submenu can take the first one for itself. After the second, the
    // whole menu has to be closed.
    QTest::keyClick(_window, Qt::Key_Escape);
    QTest::keyClick(_window, Qt::Key_Escape);
    QTRY_VERIFY(!_commandMenuOpen());
    // Opening and leaving the menu must not change the plan, and the takeoff must still be current
    // or the choice below would land in another place.
    QCOMPARE(_items().count(), 3);
    QVERIFY(_items()[1]->isCurrentItem());

    // A choice inserts the command after the current item and closes the whole menu.
    _chooseCommand(commandButton, QStringLiteral("Basic"), MAV_CMD_NAV_WAYPOINT);
    QTRY_COMPARE(_items().count(), 4);
    QTRY_VERIFY(!_commandMenuOpen());
    // Checks the submenu's entry separately, because the top menu's visible property alone says
    // nothing about a submenu left standing.
    QTRY_VERIFY(!_find(QStringLiteral("command_%1").arg(int(MAV_CMD_NAV_WAYPOINT))));
    auto* waypoint = qobject_cast<SimpleMissionItem*>(_items()[2]);
    QVERIFY(waypoint);
    QCOMPARE(waypoint->command(), int(MAV_CMD_NAV_WAYPOINT));
    // The next two tests take row 2 and require it to be the current item, so they rely on this
    // state.
    QVERIFY(waypoint->isCurrentItem());
    _grab(QStringLiteral("command-menu-closed"));
}

void tst_PlanViewItems::commandOfAnExistingItemChanged()
{
    // The current waypoint becomes a loiter from its row; it stays where it is.
    auto* item = qobject_cast<SimpleMissionItem*>(_items()[2]);
    QVERIFY(item && item->isCurrentItem());
    const QGeoCoordinate position = item->coordinate();
    QVERIFY(position.isValid());
    QQuickItem* picker = nullptr;
    QTRY_VERIFY((picker = _find(QStringLiteral("commandPickerButton"))) != nullptr);
    // Only the start is compared, since the button may show more than the command's name.
    QVERIFY(QQmlProperty::read(picker, QStringLiteral("text")).toString().startsWith(item->commandName()));
    _chooseCommand(picker, QStringLiteral("Loiter"), MAV_CMD_NAV_LOITER_TIME);
    QTRY_COMPARE(item->command(), int(MAV_CMD_NAV_LOITER_TIME));
    QTRY_VERIFY(!_commandMenuOpen());
    QCOMPARE(_items().count(), 4);
    // The same object must still be in the row: the command changes in place and no new item takes
    // over. That is also why the item pointer can be used after the change.
    QCOMPARE(_items()[2], item);
    QCOMPARE(item->coordinate(), position);
    // The button is searched for again on each try, so the check does not depend on the editor
    // keeping the same button when the command changes.
    QTRY_VERIFY(QQmlProperty::read(_find(QStringLiteral("commandPickerButton")), QStringLiteral("text")).toString()
                    .startsWith(item->commandName()));
    QTRY_VERIFY(_findText(item->commandDescription()));
    _grab(QStringLiteral("command-changed"));
}

void tst_PlanViewItems::showAllValues()
{
    auto* item = qobject_cast<SimpleMissionItem*>(_items()[2]);
    QVERIFY(item && item->isCurrentItem());
    // The item must begin in the simple view, because the clicks below flip the switch and do not
    // set it to a given state.
    QVERIFY(!item->rawEdit());
    QQuickItem* rawSwitch = _find(QStringLiteral("rawEditSwitch"));
    QVERIFY(rawSwitch);
    QCOMPARE(QQmlProperty::read(rawSwitch, QStringLiteral("text")).toString(), QStringLiteral("Show all values"));
    QVERIFY(!QQmlProperty::read(rawSwitch, QStringLiteral("checked")).toBool());

    // On: the seven parameters, the command and the frame.
    _click(rawSwitch);
    QTRY_VERIFY(item->rawEdit());
    QTRY_VERIFY(_findText(QStringLiteral("Provides advanced access to all commands/parameters. Be very careful!")));
    QTRY_VERIFY(_findText(QStringLiteral("Lat/X")));
    QVERIFY(_findText(QStringLiteral("Param1")));
    _grab(QStringLiteral("all-values"));

    // A value the simple view cannot show (auto-continue off): the switch stays on, with the
    // reason.
    item->missionItem().setAutoContinue(false);
    QTRY_VERIFY(!item->friendlyEditAllowed());
    // Tries to switch off. The item must refuse and explain why, and both its rawEdit() and the
    // switch's own checked state have to stay on.
    _click(rawSwitch);
    QTRY_COMPARE(_messageText(), QStringLiteral("You have made changes to the mission item which cannot be shown in Simple Mode"));
    QVERIFY(item->rawEdit());
    QVERIFY(QQmlProperty::read(rawSwitch, QStringLiteral("checked")).toBool());
    _grab(QStringLiteral("all-values-kept"));
    QQuickItem* ok = nullptr;
    QTRY_VERIFY((ok = _findButton(QStringLiteral("OK"))) != nullptr);
    // The message has to be closed before the switch can be clicked again and before later checks
    // expect an empty message text.
    _click(ok);
    QTRY_COMPARE(_messageText(), QString());

    // Auto-continue back on: off again, the loiter's own fields.
    item->missionItem().setAutoContinue(true);
    QTRY_VERIFY(item->friendlyEditAllowed());
    _click(rawSwitch);
    QTRY_VERIFY(!item->rawEdit());
    QTRY_VERIFY(!QQmlProperty::read(rawSwitch, QStringLiteral("checked")).toBool());
    QTRY_VERIFY(!_findText(QStringLiteral("Lat/X")));
    QTRY_VERIFY(_findText(item->commandDescription()));

    // The changed item goes up as a loiter, after the takeoff and before the landing.
    const QList<MockMissionServer::Item> sent = _upload();
    // The seven items of the first upload plus the loiter. The loiter takes index 1, and the
    // landing pattern moves from 1 to 6 up to 2 to 7.
    QCOMPARE(sent.count(), 8);
    QCOMPARE(int(sent[0].command), int(MAV_CMD_NAV_TAKEOFF));
    QCOMPARE(int(sent[1].command), int(MAV_CMD_NAV_LOITER_TIME));
    QCOMPARE(int(sent[1].frame), int(MAV_FRAME_GLOBAL_RELATIVE_ALT));
    QVERIFY(itemCoordinate(sent[1]).distanceTo(item->coordinate()) < 0.1);
    QCOMPARE(int(sent[2].command), int(MAV_CMD_DO_LAND_START));
    QCOMPARE(int(sent[7].command), int(MAV_CMD_NAV_LAND));
}

void tst_PlanViewItems::surveyMovedToATypedPosition()
{
    _click(_find(QStringLiteral("insertPatternButton")));
    QQuickItem* entry = nullptr;
    QTRY_VERIFY((entry = _find(QStringLiteral("pattern_") + MissionController::surveyComplexItemName())) && entry->isVisible());
    _click(entry);
    QTRY_COMPARE(_items().count(), 5);
    // The loiter in row 2 was current, so the survey becomes row 3 and the landing pattern row 4,
    // five rows in all.
    auto* survey = qobject_cast<SurveyComplexItem*>(_items()[3]);
    QVERIFY(survey && survey->isCurrentItem());
    VyrMapPolygon* area = survey->surveyAreaPolygon();

    QQuickItem* trace = nullptr;
    QTRY_VERIFY((trace = _find(QStringLiteral("shapeTraceButton"))) != nullptr);
    _click(trace);
    QTRY_VERIFY(area->traceMode());
    QQuickItem* map = _find(QStringLiteral("planMap"));
    // Four corners given clockwise on the screen as fractions of the map's size, so they fit other
    // window sizes. They lie in the upper right, apart from the landing point placed at 0.3 of the
    // width.
    const QList<QPointF> corners = {
        map->mapToScene(QPointF(map->width() * 0.66, map->height() * 0.12)),
        map->mapToScene(QPointF(map->width() * 0.90, map->height() * 0.14)),
        map->mapToScene(QPointF(map->width() * 0.88, map->height() * 0.42)),
        map->mapToScene(QPointF(map->width() * 0.68, map->height() * 0.40)),
    };
    for (const QPointF& corner : corners) {
        _clickAt(corner);
    }
    // All four clicks must have become vertices before the tracing ends, or the area would be
    // closed with corners missing.
    QTRY_COMPARE(area->count(), corners.count());
    // The same button that started tracing also ends it, and the survey then leaves its wizard.
    _click(trace);
    QTRY_VERIFY(!survey->wizardMode());

    // The editor shows the area's centre; a typed position moves the whole area there.
    const QGeoCoordinate centreBefore = survey->centerCoordinate();
    QQuickItem* editButton = nullptr;
    QTRY_VERIFY((editButton = _find(QStringLiteral("editPositionButton"))) != nullptr);
    QQuickItem* positionText = _find(QStringLiteral("itemPositionText"));
    QVERIFY(positionText);
    QCOMPARE(QQmlProperty::read(positionText, QStringLiteral("text")).toString(),
             QStringLiteral("Position %1, %2").arg(centreBefore.latitude(), 0, 'f', 7).arg(centreBefore.longitude(), 0, 'f', 7));
    // The length of the first edge stands for the area's size. Comparing it after the move shows
    // that the area was shifted and not stretched.
    const double widthBefore = area->vertexCoordinate(0).distanceTo(area->vertexCoordinate(1));
    const QGeoCoordinate typed(47.4100000, 8.5600000);
    // The target must be far from the present centre. Otherwise the 1 m check after the move could
    // pass without anything having moved.
    QVERIFY(centreBefore.distanceTo(typed) > 1000);
    _click(editButton);
    QQuickItem* latitude = nullptr;
    QTRY_VERIFY((latitude = _find(QStringLiteral("editPositionLatitude"))) && latitude->width() > 0);
    QTest::qWait(300);  // the opening transition
    _grab(QStringLiteral("survey-position-dialog"));
    // Typed with seven decimals, as 47.4100000, the same precision as the position text and the
    // uploaded integers.
    WindowTestSupport::typeInto(_window, latitude, QString::number(typed.latitude(), 'f', 7));
    WindowTestSupport::typeInto(_window, _find(QStringLiteral("editPositionLongitude")), QString::number(typed.longitude(), 'f', 7));
    _click(_find(QStringLiteral("setGeographicButton")));
    // Waits until the dialog has gone, so that the checks and clicks that follow meet the plan
    // view and not the dialog.
    QTRY_VERIFY(_findAll(QStringLiteral("editPositionLatitude")).isEmpty());
    QTRY_VERIFY(survey->centerCoordinate().distanceTo(typed) < 1.0);
    QCOMPARE(area->count(), corners.count());
    // A metre of slack, because moving a shape to another latitude on the globe need not keep its
    // edges exact to the last digit.
    QVERIFY(qAbs(area->vertexCoordinate(0).distanceTo(area->vertexCoordinate(1)) - widthBefore) < 1.0);
    QTRY_COMPARE(QQmlProperty::read(_find(QStringLiteral("itemPositionText")), QStringLiteral("text")).toString(),
                 QStringLiteral("Position %1, %2").arg(survey->centerCoordinate().latitude(), 0, 'f', 7)
                     .arg(survey->centerCoordinate().longitude(), 0, 'f', 7));
    _grab(QStringLiteral("survey-moved"));

    // The vehicle gets the transects over the typed position.
    const QList<MockMissionServer::Item> sent = _upload();
    QVERIFY(sent.count() > 8);
    // The loiter marks where the survey's items begin. It is searched for by command and not
    // assumed at an index, and the loop stops at the first match.
    int loiter = -1;
    for (int i = 0; i < sent.count() && loiter < 0; i++) {
        if (sent[i].command == MAV_CMD_NAV_LOITER_TIME) {
            loiter = i;
        }
    }
    QVERIFY(loiter >= 0);
    // The landing pattern is the last six items, whatever number the survey produces. With 20
    // items, land start is at index 14 and the survey ends at 13.
    QCOMPARE(int(sent[sent.count() - 6].command), int(MAV_CMD_DO_LAND_START));
    int transectPoints = 0;
    for (int i = loiter + 1; i < sent.count() - 6; i++) {
        // Other commands among the survey's items are passed over, and only waypoints are checked
        // for position.
        if (sent[i].command == MAV_CMD_NAV_WAYPOINT) {
            QVERIFY2(itemCoordinate(sent[i]).distanceTo(typed) < 500, qPrintable(QString::number(i)));
            transectPoints++;
        }
    }
    // Two transects with two ends each already give four points, so a survey that collapsed to a
    // single line fails here.
    QVERIFY(transectPoints >= 4);
}

void tst_PlanViewItems::fileMenuShowsWholeTexts()
{
    _click(_find(QStringLiteral("planFileButton")));
    QQuickItem* exportEntry = nullptr;
    QTRY_VERIFY((exportEntry = _find(QStringLiteral("planExportKml"))) && exportEntry->width() > 0);
    QTest::qWait(300);
    QCOMPARE(QQmlProperty::read(exportEntry, QStringLiteral("text")).toString(), QStringLiteral("Save Mission Waypoints As KML..."));
    // Every entry is as wide as its text needs.
    for (const QString& name : { QStringLiteral("planOpen"), QStringLiteral("planSaveAs"), QStringLiteral("planImportShape"),
                                 QStringLiteral("planExportKml"), QStringLiteral("planClear") }) {
        QQuickItem* entry = _find(name);
        QVERIFY2(entry, qPrintable(name));
        // The implicit width is what an entry's content asks for. An entry narrower than that
        // would have to shorten or clip its text.
        QVERIFY2(entry->width() >= entry->implicitWidth(),
                 qPrintable(QStringLiteral("%1: %2 < %3").arg(name).arg(entry->width()).arg(entry->implicitWidth())));
    }
    _grab(QStringLiteral("file-menu"));
    // Leaves the menu without choosing anything, so the plan stays as uploaded for the next test.
    QTest::keyClick(_window, Qt::Key_Escape);
    QTRY_VERIFY(!_find(QStringLiteral("planExportKml")));
}

// A second vehicle made active and then the plane again: the plane's plan, uploaded just before
// and unchanged, is shown as on the vehicle, as it is; nothing asks to discard or upload it.
void tst_PlanViewItems::uploadedPlanStaysUploadedAcrossVehicleSwitch()
{
    QTRY_VERIFY(!_plan->dirty());
    // The number of items the plane holds after the survey upload, used below to recognise that
    // its own mission is shown again.
    const int planeItems = _server->items(MAV_MISSION_TYPE_MISSION).count();
    QQuickItem* status = _find(QStringLiteral("planStatusText"));
    QVERIFY(status);
    QTRY_VERIFY(QQmlProperty::read(status, QStringLiteral("text")).toString().endsWith(QStringLiteral(" - on the vehicle")));
    // Taken before any switching. The comparison at the end proves that the plan was not fetched
    // from the plane again.
    const int listRequests = _server->listRequests();

    // Azimuth 90 is east, so the second vehicle's home is 500 m east of the plane's.
    const QGeoCoordinate secondHome = QGeoCoordinate(kVehicleLat, kVehicleLon).atDistanceAndAzimuth(500, 90);
    // System ID 2 on the same link makes it a separate vehicle. It is declared before the helpers
    // that hold a pointer to it, and locals are destroyed in reverse order, so it outlives them.
    MockVehiclePeer peer(_fixture.linkPort(), 2, MAV_COMP_ID_AUTOPILOT1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    QVERIFY(peer.isValid());
    peer.setMavlink2(true);
    AutopilotVersionResponder version(&peer, 0, MAV_PROTOCOL_CAPABILITY_MISSION_INT | MAV_PROTOCOL_CAPABILITY_MAVLINK2
                                                    | MAV_PROTOCOL_CAPABILITY_MISSION_FENCE, 0x010E00FF);
    MockParamServer params(&peer);
    params.addSetupCompleteParams();
    MockMissionServer mission(&peer);
    QList<MockMissionServer::Item> items;
    // Waypoints 100, 200 and 300 m north of the second home at 30 m. Three items differ clearly
    // from the plane's mission, so the count alone tells which plan is shown.
    for (int i = 0; i < 3; i++) {
        const QGeoCoordinate point = secondHome.atDistanceAndAzimuth(100.0 * (i + 1), 0);
        items.append(MockMissionServer::makeItem(MAV_MISSION_TYPE_MISSION, i, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT_INT,
                                                 0, 0, 0, NAN, e7(point.latitude()), e7(point.longitude()), 30));
    }
    mission.setItems(MAV_MISSION_TYPE_MISSION, items);
    QTimer telemetry;
    // The peer is the context object, so Qt drops the connection when the peer is destroyed. The
    // messages match _sendTelemetry() except for system ID 2 and the other home.
    connect(&telemetry, &QTimer::timeout, &peer, [&peer, secondHome]() {
        peer.sendHeartbeat(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, 0x03040000, MAV_STATE_STANDBY);
        mavlink_message_t message;
        mavlink_msg_global_position_int_pack_chan(2, 1, MockVehiclePeer::kPackChannel, &message, 0, e7(secondHome.latitude()),
                                                  e7(secondHome.longitude()), qRound(kVehicleAmsl * 1000), 0, 0, 0, 0, 0);
        peer.sendMessage(message);
        const float q[4] = {1, 0, 0, 0};
        mavlink_msg_home_position_pack_chan(2, 1, MockVehiclePeer::kPackChannel, &message, e7(secondHome.latitude()),
                                            e7(secondHome.longitude()), qRound(kVehicleAmsl * 1000), 0, 0, 0, q, 0, 0, 0, 0);
        peer.sendMessage(message);
    });
    telemetry.start(200);

    MultiVehicleManager* manager = _app->toolbox()->multiVehicleManager();
    QTRY_COMPARE_WITH_TIMEOUT(manager->vehicles()->count(), 2, 30000);
    Vehicle* second = manager->getVehicleById(2);
    QVERIFY(second);
    // The second vehicle must have finished its first plan request, so that this request does not
    // run into the switches below.
    QTRY_VERIFY_WITH_TIMEOUT(second->initialPlanRequestComplete(), 30000);
    Vehicle* plane = _fixture.vehicle();
    // A newly connected vehicle must not take over as the active one, or the rounds below would
    // not start from the plane.
    QCOMPARE(manager->activeVehicle(), plane);
    QVERIFY(!_plan->dirty());

    QObject* vehicleChangeDialog = _window->findChild<QObject*>(QStringLiteral("vehicleChangeDialog"));
    // The second round starts from a plan that has already been switched away and back, which the
    // first round cannot cover.
    for (int round = 0; round < 2; round++) {
        manager->setActiveVehicle(second);
        QTRY_COMPARE_WITH_TIMEOUT(_plan->managerVehicle(), second, 30000);
        // Its three waypoints.
        QTRY_VERIFY2_WITH_TIMEOUT(_mission->missionItemCount() == 3 && _items().count() == 4,
                                  qPrintable(QStringLiteral("round %1: %2 mission items, %3 rows").arg(round)
                                                 .arg(_mission->missionItemCount()).arg(_items().count())), 30000);
        manager->setActiveVehicle(plane);
        QTRY_COMPARE_WITH_TIMEOUT(_plan->managerVehicle(), plane, 30000);
        // The plane's mission as the plane holds it (the survey's records as they were sent).
        QTRY_COMPARE_WITH_TIMEOUT(_mission->missionItemCount(), planeItems, 30000);
        // Given time for whatever follows the switch.
        QTest::qWait(1500);
        // The plan can be dirty through any of its three parts, so the message prints each one's
        // state.
        QVERIFY2(!_plan->dirty(), qPrintable(QStringLiteral("round %1: mission %2, fence %3, rally %4").arg(round)
                                                 .arg(_mission->dirty()).arg(_plan->geoFenceController()->dirty())
                                                 .arg(_plan->rallyPointController()->dirty())));
        QVERIFY(QQmlProperty::read(status, QStringLiteral("text")).toString().endsWith(QStringLiteral(" - on the vehicle")));
        // A dialog that was not found counts as not shown.
        QVERIFY(!vehicleChangeDialog || !QQmlProperty::read(vehicleChangeDialog, QStringLiteral("visible")).toBool());
    }
    _grab(QStringLiteral("plan-after-vehicle-switch"));
    // Nothing was downloaded again.
    QCOMPARE(_server->listRequests(), listRequests);

    // The second vehicle stays until the window's vehicles all go at the end.
    telemetry.stop();
    peer.stopHeartbeats();
    manager->setActiveVehicle(plane);
}

int main(int argc, char* argv[])
{
    // startXvfb() is an argument, so it is evaluated before the application is created inside the
    // call. The test object lives inside the lambda, within the application's lifetime, and the
    // result of qExec() is passed back, where 0 means that no test failed.
    return WindowTestSupport::runWithVyrApplication(startXvfb(), argc, argv, [&](VyrApplication& app, const QString&) {
        tst_PlanViewItems test(&app);
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_PlanViewItems.moc"
