#include "AppSettings.h"
#include "AutopilotVersionResponder.h"
#include "ComplexItemFactory.h"
#include "FakeSecretStore.h"
#include "FlightMapSettings.h"
#include "GeoFenceController.h"
#include "LinkManager.h"
#include "LoopbackHttpServer.h"
#include "MapProviderSettings.h"
#include "MissionController.h"
#include "MissionItem.h"
#include "MissionSettingsItem.h"
#include "MockMissionServer.h"
#include "MockParamServer.h"
#include "MockVehiclePeer.h"
#include "PlanViewTestWindow.h"
#include "MultiVehicleManager.h"
#include "PlanManager.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "RallyPoint.h"
#include "RallyPointController.h"
#include "SettingsManager.h"
#include "SimpleMissionItem.h"
#include "SurveyComplexItem.h"
#include "TakeoffMissionItem.h"
#include "UDPLink.h"
#include "Vehicle.h"
#include "VisualMissionItem.h"
#include "VyrApplication.h"
#include "VyrFencePolygon.h"
#include "VyrMapPolygon.h"
#include "VyrMapEngine.h"
#include "VyrMapUrlEngine.h"
#include "VyrToolbox.h"
#include "WindowTestSupport.h"
#include "XvfbServer.h"

#include <QBuffer>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGeoShape>
#include <QLineF>
#include <QGeoCoordinate>
#include <QMutex>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtMath>
#include <QLineEdit>
#include <QtTest>

#include <cmath>
#include <memory>

// The program's own geo-service plugin, as the program imports it.
Q_IMPORT_PLUGIN(QGeoServiceProviderFactoryVyr)

// The plan view in the main window on a real X server (Xvfb, started by main below), with a
// scripted vehicle on loopback UDP: a mission is built with the mouse alone, sent to the
// vehicle, and read back from it.
namespace {

constexpr double kVehicleLat    = 47.397742;
constexpr double kVehicleLon    = 8.545594;
constexpr double kVehicleAmsl   = 488.0;
constexpr double kZoom          = 16.5;
// Apart from every colour the plan draws (path, items, fences).
const QColor kTileColor(0x60, 0x60, 0x70);

bool colorAround(const QImage& image, QPointF point, QColor expected, int radius)
{
    return WindowTestSupport::colorAround(image, point, expected, radius, 40);
}

int32_t e7(double degrees) { return qRound(degrees * 1e7); }

} // namespace

class tst_PlanView : public QObject
{
    Q_OBJECT

public:
    explicit tst_PlanView(VyrApplication* app) : _app(app), _fixture(app) {}

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void emptyPlanShowsMissionStart();
    void launchPointAtTheVehicle();
    void clearForgetsThePlanFile();
    // While the vehicle is connected: there a saved plan stays dirty until it is uploaded.
    void savedPlanReplacedWithoutAsking();
    void fileDialogsStartInTheMissionsFolder_data();
    void fileDialogsStartInTheMissionsFolder();
    void mapClicksAddWaypoints();
    void terrainProfileUnderTheMission();
    void currentWaypointDraggedWithTheMouse();
    void waypointPositionTyped();
    void listRowSelectsItem();
    void homeDraggedWithTheMouse();
    void commandFromTheInsertMenu();
    void returnOnAMultirotor();
    void surveyFromThePatternMenu();
    void fenceDrawnAndEdited();
    void fenceVertexPositionTyped();
    void rallyPointAddedWithAClick();
    void rallyPointPositionFromTheVehicle();
    void uploadSendsThePlannedItems();
    void downloadBringsThePlanBack();
    void refusedUploadShowsTheError();
    void closeAsksAboutUnsavedChanges();
    void vehicleChangeAsksAboutThePlan();
    void planCreatorOnTheEmptyPlan();
    void loadedPlanComesIntoView();
    void mapCentredOnATypedPosition();
    void kmlExportNeedsAnItem_data();
    void kmlExportNeedsAnItem();

private:
    QQuickItem*     _find(const QString& objectName) const;
    QList<QQuickItem*> _findAll(const QString& objectName) const;
    QPointF         _windowPoint(const QGeoCoordinate& coordinate) const;
    QGeoCoordinate  _coordinateAt(QPointF point) const;
    QImage          _grab(const QString& screenshotName);
    void            _click(QQuickItem* item);
    void            _clickAt(QPointF point);
    void            _drag(QPointF from, QPointF to);
    /// Clicks the visible, enabled button with this text (a dialog's button, for one).
    void            _clickButton(const QString& text);
    QQuickItem*     _findButton(const QString& text) const;
    QList<VisualMissionItem*> _items() const;
    /// Makes the row of the item list current by a click on its header.
    void            _selectRow(int row);
    /// The text of the main window's message dialog while it is shown, else empty.
    QString         _messageText() const;
    bool            _dialogVisible(const QString& objectName) const;
    /// The mission records the plan would send this vehicle, in order (owned by the test).
    QList<MissionItem*> _planRecords();
    void            _compareRecord(const MissionItem* record, const MockMissionServer::Item& sent);
    /// The first visible item of the class below root.
    QQuickItem*     _findIn(QQuickItem* root, const char* className) const;
    void            _sendTelemetry();
    /// Clicks a text field, replaces its text by typing `text` (the keyboard, as a user).
    /// The shown position dialog, once it is open.
    QQuickItem*     _openedPositionDialog();
    /// Types the position into the open dialog's latitude and longitude and sets it.
    void            _typeGeographic(const QGeoCoordinate& coordinate);

    VyrApplication*                     _app;
    QQuickWindow*                       _window = nullptr;
    QQuickItem*                         _planView = nullptr;
    PlanMasterController*               _plan = nullptr;
    MissionController*                  _mission = nullptr;
    PlanViewTestWindow                  _fixture;
    MockVehiclePeer*                    _peer = nullptr;
    MockParamServer*                    _params = nullptr;
    MockMissionServer*                  _server = nullptr;
    Vehicle*                            _vehicle = nullptr;
    QString                             _screenshotDir;
    QList<QGeoCoordinate>               _clicked;
    QList<MockMissionServer::Item>      _uploaded;
    QList<MissionItem*>                 _records;
    QList<QGeoCoordinate>               _fenceVertices;
    QGeoCoordinate                      _rallyPoint;
    QGeoCoordinate                      _typedWaypoint;
};

void tst_PlanView::initTestCase()
{
    _screenshotDir = WindowTestSupport::screenshotDir(QStringLiteral("plan-view"));
    QVERIFY(!_screenshotDir.isEmpty());
    // Map tiles of one plain colour; a vehicle with an empty mission on loopback UDP.
    QVERIFY(_fixture.start(kTileColor));
    _window = _fixture.window();
    PlanViewTestWindow::VehicleSpec spec;
    spec.linkName  = QStringLiteral("Plan view test link");
    spec.addParams = [](MockParamServer& params) { params.addParam(QStringLiteral("MIS_TAKEOFF_ALT"), MAV_PARAM_TYPE_REAL32, 12.5); };
    spec.telemetry = [this]() { _sendTelemetry(); };
    QVERIFY(_fixture.connectVehicle(spec));
    _peer    = _fixture.peer();
    _params  = _fixture.params();
    _server  = _fixture.missionServer();
    QVERIFY(_fixture.waitForVehicle());
    _vehicle = _fixture.vehicle();

    // Into the plan view, looking at the vehicle's surroundings.
    _plan = _fixture.openPlanView(QGeoCoordinate(kVehicleLat, kVehicleLon), kZoom);
    QVERIFY(_plan);
    _mission = _plan->missionController();
    _planView = qvariant_cast<QQuickItem*>(QQmlProperty::read(_find(QStringLiteral("planViewLoader")), QStringLiteral("item")));
    QVERIFY(_planView);
}

void tst_PlanView::cleanupTestCase()
{
    qDeleteAll(_records);
    _records.clear();
    // Leaving with a plan that is not on the vehicle is the user's choice; the test has none.
    if (_plan) {
        _plan->setDirty(false);
    }
    QVERIFY(_fixture.stop());
}

void tst_PlanView::cleanup()
{
    const QStringList warnings = WindowTestSupport::takeWarnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

QList<QQuickItem*> tst_PlanView::_findAll(const QString& objectName) const
{
    return WindowTestSupport::findAllVisible(_window->contentItem(), objectName);
}

QQuickItem* tst_PlanView::_find(const QString& objectName) const
{
    // Hidden ones too, for the callers that check visibility themselves.
    return WindowTestSupport::findItem(_window->contentItem(), objectName, WindowTestSupport::ItemMatch::PreferVisible);
}

QPointF tst_PlanView::_windowPoint(const QGeoCoordinate& coordinate) const
{
    return WindowTestSupport::mapScenePoint(_find(QStringLiteral("planMap")), coordinate);
}

QGeoCoordinate tst_PlanView::_coordinateAt(QPointF point) const
{
    return WindowTestSupport::mapCoordinateAt(_find(QStringLiteral("planMap")), point);
}

QImage tst_PlanView::_grab(const QString& screenshotName)
{
    return WindowTestSupport::grabWindow(_window, 300, _screenshotDir, screenshotName);
}

void tst_PlanView::_click(QQuickItem* item)
{
    WindowTestSupport::clickItem(_window, item);
}

void tst_PlanView::_clickAt(QPointF point)
{
    QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, point.toPoint());
}

void tst_PlanView::_drag(QPointF from, QPointF to)
{
    WindowTestSupport::dragMouse(_window, from, to);
}

void tst_PlanView::_clickButton(const QString& text)
{
    QQuickItem* button = nullptr;
    QTRY_VERIFY2_WITH_TIMEOUT((button = _findButton(text)) != nullptr, qPrintable(text), 30000);
    _click(button);
}

QQuickItem* tst_PlanView::_findButton(const QString& text) const
{
    return WindowTestSupport::findEnabledButton(_window->contentItem(), text);
}

void tst_PlanView::_selectRow(int row)
{
    QQuickItem* rowItem = nullptr;
    QTRY_VERIFY((rowItem = _find(QStringLiteral("missionItemRow%1").arg(row))) != nullptr);
    _click(rowItem->findChild<QQuickItem*>(QStringLiteral("missionItemHeader")));
    QTRY_VERIFY(_items()[row]->isCurrentItem());
}

QString tst_PlanView::_messageText() const
{
    QObject* dialog = _window->findChild<QObject*>(QStringLiteral("messageDialog"));
    return dialog && QQmlProperty::read(dialog, QStringLiteral("visible")).toBool()
               ? QQmlProperty::read(dialog, QStringLiteral("text")).toString()
               : QString();
}

bool tst_PlanView::_dialogVisible(const QString& objectName) const
{
    QObject* dialog = _window->findChild<QObject*>(objectName);
    return dialog && QQmlProperty::read(dialog, QStringLiteral("visible")).toBool()
           && QQmlProperty::read(dialog, QStringLiteral("opened")).toBool();
}

QList<MissionItem*> tst_PlanView::_planRecords()
{
    // The settings row adds the planned home first (not sent to this vehicle), then its sections.
    qDeleteAll(_records);
    _records.clear();
    const QList<VisualMissionItem*> items = _items();
    for (int row = 0; row < items.count(); row++) {
        QList<MissionItem*> rowRecords;
        items[row]->appendMissionItems(rowRecords, nullptr);
        if (row == 0) {
            delete rowRecords.takeFirst();
        }
        _records.append(rowRecords);
    }
    return _records;
}

void tst_PlanView::_compareRecord(const MissionItem* record, const MockMissionServer::Item& sent)
{
    QCOMPARE(int(record->command()), int(sent.command));
    QCOMPARE(int(record->frame()), int(sent.frame));
    QCOMPARE(float(record->param1()), sent.param1);
    QCOMPARE(float(record->param2()), sent.param2);
    QCOMPARE(float(record->param3()), sent.param3);
    QCOMPARE(float(record->param4()), sent.param4);
    QCOMPARE(PlanManager::coordinateToMissionInt(record->param5(), record->frame()), sent.x);
    QCOMPARE(PlanManager::coordinateToMissionInt(record->param6(), record->frame()), sent.y);
    QCOMPARE(float(record->param7()), sent.z);
}

QQuickItem* tst_PlanView::_findIn(QQuickItem* root, const char* className) const
{
    QList<QQuickItem*> pending{root};
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        if (item != root && item->inherits(className) && item->isVisible()) {
            return item;
        }
        pending.append(item->childItems());
    }
    return nullptr;
}

QList<VisualMissionItem*> tst_PlanView::_items() const
{
    QList<VisualMissionItem*> items;
    QmlObjectListModel* list = _mission->visualItems();
    for (int i = 0; i < list->count(); i++) {
        items.append(list->value<VisualMissionItem*>(i));
    }
    return items;
}

void tst_PlanView::_sendTelemetry()
{
    _peer->sendHeartbeat(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, 0x03040000, MAV_STATE_STANDBY);
    mavlink_message_t message;
    mavlink_msg_global_position_int_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, 0, e7(kVehicleLat),
                                              e7(kVehicleLon), qRound(kVehicleAmsl * 1000), 0, 0, 0, 0, 0);
    _peer->sendMessage(message);
    const float q[4] = {1, 0, 0, 0};
    mavlink_msg_home_position_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, e7(kVehicleLat), e7(kVehicleLon),
                                        qRound(kVehicleAmsl * 1000), 0, 0, 0, q, 0, 0, 0, 0);
    _peer->sendMessage(message);
}

QQuickItem* tst_PlanView::_openedPositionDialog()
{
    QQuickItem* latitude = nullptr;
    // The dialog's content shows once the dialog is open.
    if (!QTest::qWaitFor([&]() {
            const QList<QQuickItem*> fields = _findAll(QStringLiteral("editPositionLatitude"));
            latitude = fields.isEmpty() ? nullptr : fields.first();
            return latitude && latitude->width() > 0;
        }, 30000)) {
        return nullptr;
    }
    QTest::qWait(300);  // the opening transition
    return latitude;
}

void tst_PlanView::_typeGeographic(const QGeoCoordinate& coordinate)
{
    QVERIFY(_openedPositionDialog());
    WindowTestSupport::typeInto(_window, _find(QStringLiteral("editPositionLatitude")), QString::number(coordinate.latitude(), 'f', 7));
    WindowTestSupport::typeInto(_window, _find(QStringLiteral("editPositionLongitude")), QString::number(coordinate.longitude(), 'f', 7));
    _click(_find(QStringLiteral("setGeographicButton")));
    QTRY_VERIFY(_findAll(QStringLiteral("editPositionLatitude")).isEmpty());
}

void tst_PlanView::emptyPlanShowsMissionStart()
{
    QCOMPARE(_mission->visualItems()->count(), 1);
    QQuickItem* title = _find(QStringLiteral("missionItemTitle"));
    QVERIFY(title && title->isVisible());
    QCOMPARE(QQmlProperty::read(title, QStringLiteral("text")).toString(), QStringLiteral("Mission Start"));
    // Offline editing is over: the vehicle's transfer commands are offered once the plan
    // view's own load from the vehicle has ended.
    QTRY_VERIFY(_find(QStringLiteral("planUploadButton"))->isEnabled());
    const bool creators = _plan->planCreators() && _plan->planCreators()->count() > 0;
    QCOMPARE(_find(QStringLiteral("planCreatorPanel"))->isVisible(), creators);
    _grab(QStringLiteral("plan-empty"));
}

// The plan view shows the vehicle, and a plan whose launch point nobody placed starts at the
// vehicle's home, its altitude included (the test vehicle reports its home with its telemetry).
void tst_PlanView::launchPointAtTheVehicle()
{
    const QGeoCoordinate vehicleHome(kVehicleLat, kVehicleLon, kVehicleAmsl);
    QTRY_VERIFY(_mission->plannedHomePosition().isValid());
    QVERIFY2(_mission->plannedHomePosition().distanceTo(vehicleHome) < 0.5,
             qPrintable(QStringLiteral("launch %1 m from the vehicle's home").arg(_mission->plannedHomePosition().distanceTo(vehicleHome))));
    QCOMPARE(_mission->plannedHomePosition().altitude(), kVehicleAmsl);
    QCOMPARE(_mission->settingsItem()->plannedHomePositionAltitude()->rawValue().toDouble(), kVehicleAmsl);
    QVERIFY(!_mission->settingsItem()->homePositionChosen());

    QQuickItem* vehicleItem = nullptr;
    QTRY_VERIFY((vehicleItem = _find(QStringLiteral("planVehicleMapItem"))) && vehicleItem->isVisible());
    QQuickItem* icon = vehicleItem->findChild<QQuickItem*>(QStringLiteral("vehicleIcon"));
    QVERIFY(icon && icon->isVisible());
    const QPointF iconCentre = icon->mapToScene(QPointF(icon->width() / 2.0, icon->height() / 2.0));
    const QPointF expected = _windowPoint(QGeoCoordinate(kVehicleLat, kVehicleLon));
    QVERIFY2(QLineF(iconCentre, expected).length() < 3.0,
             qPrintable(QStringLiteral("vehicle drawn %1 px from its position").arg(QLineF(iconCentre, expected).length())));
    _grab(QStringLiteral("plan-vehicle-and-launch"));
}

// File > Clear with the vehicle connected: the emptied plan no longer carries the file's name, so
// a later Save cannot overwrite the file with it.
void tst_PlanView::clearForgetsThePlanFile()
{
    const QString path = QDir(_app->toolbox()->settingsManager()->appSettings()->missionSavePath())
                             .filePath(QStringLiteral("clear-test.plan"));
    // Saved through File > Save As, its name typed into the dialog.
    QTRY_VERIFY(!_plan->syncInProgress() && _find(QStringLiteral("planFileButton"))->isEnabled());
    _click(_find(QStringLiteral("planFileButton")));
    QQuickItem* saveAs = nullptr;
    QTRY_VERIFY((saveAs = _find(QStringLiteral("planSaveAs"))) && saveAs->isVisible());
    _click(saveAs);
    QVERIFY(WindowTestSupport::acceptFileDialog(path));
    QTRY_COMPARE(_plan->currentPlanFile(), path);
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray contents = saved.readAll();
    saved.close();

    QTRY_VERIFY(!_plan->syncInProgress() && _find(QStringLiteral("planFileButton"))->isEnabled());
    _click(_find(QStringLiteral("planFileButton")));
    QQuickItem* entry = nullptr;
    QTRY_VERIFY((entry = _find(QStringLiteral("planClear"))) && entry->isVisible());
    _click(entry);
    QTRY_VERIFY(_dialogVisible(QStringLiteral("clearPlanDialog")));
    _clickButton(QStringLiteral("Yes"));
    QTRY_VERIFY(!_dialogVisible(QStringLiteral("clearPlanDialog")));
    QVERIFY(!_plan->offline());
    QTRY_VERIFY(_plan->currentPlanFile().isEmpty());
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), contents);
    saved.close();

    // The next save dialog offers no name of the cleared plan's file.
    _click(_find(QStringLiteral("planFileButton")));
    QTRY_VERIFY((saveAs = _find(QStringLiteral("planSaveAs"))) && saveAs->isVisible());
    _click(saveAs);
    QFileDialog* dialog = WindowTestSupport::waitForFileDialog();
    QVERIFY(dialog);
    auto* nameField = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(nameField);
    const QString offered = nameField->text();
    QStringList selected = dialog->selectedFiles();
    dialog->reject();
    QTRY_VERIFY(!dialog->isVisible());
    QVERIFY2(offered.isEmpty(), qPrintable(offered));
    for (const QString& file : qAsConst(selected)) {
        QVERIFY2(!file.endsWith(QStringLiteral("clear-test.plan")), qPrintable(file));
    }
    QFile::remove(path);
    // The launch point still follows the vehicle.
    QCOMPARE(_mission->visualItems()->count(), 1);
    QTRY_VERIFY(_mission->plannedHomePosition().distanceTo(QGeoCoordinate(kVehicleLat, kVehicleLon)) < 0.5);
}

void tst_PlanView::fileDialogsStartInTheMissionsFolder_data()
{
    QTest::addColumn<QString>("menuEntry");
    QTest::newRow("open")       << "planOpen";
    QTest::newRow("save as")    << "planSaveAs";
    QTest::newRow("import")     << "planImportShape";
    // The second time too: the dialog is made at its first showing.
    QTest::newRow("open again") << "planOpen";
}

void tst_PlanView::fileDialogsStartInTheMissionsFolder()
{
    QFETCH(QString, menuEntry);
    const QString missions = _app->toolbox()->settingsManager()->appSettings()->missionSavePath();
    QVERIFY(!missions.isEmpty() && QDir(missions).exists());
    QVERIFY(QDir(missions) != QDir::current());

    // The file commands wait while a plan transfer runs.
    QTRY_VERIFY(!_plan->syncInProgress() && _find(QStringLiteral("planFileButton"))->isEnabled());
    _click(_find(QStringLiteral("planFileButton")));
    QQuickItem* entry = nullptr;
    QTRY_VERIFY((entry = _find(menuEntry)) && entry->isVisible());
    _click(entry);
    QFileDialog* dialog = WindowTestSupport::waitForFileDialog();
    QVERIFY(dialog);
    const QString shown = QDir(dialog->directory().absolutePath()).canonicalPath();
    dialog->reject();
    QTRY_VERIFY(!dialog->isVisible());
    QCOMPARE(shown, QDir(missions).canonicalPath());
}

void tst_PlanView::mapClicksAddWaypoints()
{
    QQuickItem* map = _find(QStringLiteral("planMap"));
    const QPointF origin = map->mapToScene(QPointF(0, 0));
    const QList<QPointF> clicks = {
        origin + QPointF(map->width() * 0.25, map->height() * 0.55),
        origin + QPointF(map->width() * 0.38, map->height() * 0.35),
        origin + QPointF(map->width() * 0.50, map->height() * 0.60),
    };
    _clicked.clear();
    for (const QPointF& click : clicks) {
        _clickAt(click);
        _clicked.append(_coordinateAt(click));
    }
    QTRY_COMPARE(_mission->visualItems()->count(), 1 + clicks.count());

    const QList<VisualMissionItem*> items = _items();
    for (int i = 0; i < clicks.count(); i++) {
        auto* waypoint = qobject_cast<SimpleMissionItem*>(items[i + 1]);
        QVERIFY(waypoint);
        QCOMPARE(waypoint->command(), int(MAV_CMD_NAV_WAYPOINT));
        QCOMPARE(waypoint->sequenceNumber(), i + 1);
        // Where the click was, within a pixel (about two metres at this zoom).
        QVERIFY2(waypoint->coordinate().distanceTo(_clicked[i]) < 3.0,
                 qPrintable(QStringLiteral("waypoint %1 is %2 m from the click").arg(i + 1).arg(waypoint->coordinate().distanceTo(_clicked[i]))));
    }
    // Each new waypoint became the current item; only the last one is current now.
    for (int i = 0; i < items.count(); i++) {
        QCOMPARE(items[i]->isCurrentItem(), i == items.count() - 1);
    }
    QVERIFY(_plan->dirty());

    // Drawn at their places: the current one highlighted, the others in the plain colour.
    const QImage image = _grab(QStringLiteral("plan-three-waypoints"));
    QVERIFY2(colorAround(image, clicks[2] + QPointF(-8, 0), QColor(0xff, 0xa5, 0x00), 2), "current waypoint not highlighted");
    QVERIFY2(colorAround(image, clicks[0] + QPointF(-8, 0), QColor(0x00, 0x80, 0x00), 2), "first waypoint not drawn");
    QVERIFY(!colorAround(image, clicks[0] + QPointF(-8, 0), QColor(0xff, 0xa5, 0x00), 2));
    // The flight path joins them, leg by leg. This test has no terrain source: no heights can
    // be had for the legs, so they are drawn as unknown, not as clear.
    const QColor pathColor(0x00, 0xe5, 0xff);
    const QColor terrainUnknownColor(0xf7, 0xb2, 0x4a);
    QVERIFY2(colorAround(image, (clicks[0] + clicks[1]) / 2, terrainUnknownColor, 2), "no leg from waypoint 1 to 2");
    QVERIFY2(!colorAround(image, (clicks[0] + clicks[1]) / 2, pathColor, 2), "a leg drawn as clear without terrain heights");
    QVERIFY2(!colorAround(image, (clicks[0] + clicks[2]) / 2, terrainUnknownColor, 2), "a leg from waypoint 1 to 3");
    // The list shows them, the editor of the current one open.
    QCOMPARE(_findAll(QStringLiteral("missionItemTitle")).count(), items.count());
}

void tst_PlanView::currentWaypointDraggedWithTheMouse()
{
    const QList<VisualMissionItem*> items = _items();
    QVERIFY(items.count() >= 4);
    VisualMissionItem* last = items.last();
    QVERIFY(last->isCurrentItem());
    const QGeoCoordinate before = last->coordinate();
    const QGeoCoordinate second = items[2]->coordinate();

    const QPointF from = _windowPoint(before);
    const QPointF to = from + QPointF(70, 45);
    _drag(from, to);
    QTRY_VERIFY(last->coordinate().distanceTo(before) > 10);
    const QGeoCoordinate dropped = _coordinateAt(to);
    QVERIFY2(last->coordinate().distanceTo(dropped) < 3.0,
             qPrintable(QStringLiteral("dropped %1 m from the mouse").arg(last->coordinate().distanceTo(dropped))));
    // Dragging is not a click: nothing was added, nothing else moved.
    QCOMPARE(_mission->visualItems()->count(), items.count());
    QCOMPARE(items[2]->coordinate(), second);
    _clicked.last() = last->coordinate();

    const QImage image = _grab(QStringLiteral("plan-waypoint-dragged"));
    QVERIFY(colorAround(image, to + QPointF(-8, 0), QColor(0xff, 0xa5, 0x00), 2));
}

void tst_PlanView::waypointPositionTyped()
{
    // The current (last) waypoint's editor opens the position dialog; a position typed there
    // moves it on the plan and on the map.
    const QList<VisualMissionItem*> items = _items();
    auto* waypoint = qobject_cast<SimpleMissionItem*>(items.last());
    QVERIFY(waypoint && waypoint->isCurrentItem());
    const double altitude = waypoint->altitude()->rawValue().toDouble();
    QQuickItem* map = _find(QStringLiteral("planMap"));
    const QPointF target = map->mapToScene(QPointF(map->width() * 0.33, map->height() * 0.22));
    const QGeoCoordinate aimed = _coordinateAt(target);
    const QGeoCoordinate typed(std::round(aimed.latitude() * 1e7) / 1e7, std::round(aimed.longitude() * 1e7) / 1e7);

    QQuickItem* edit = nullptr;
    QTRY_VERIFY((edit = _find(QStringLiteral("editPositionButton"))) && edit->isVisible());
    _click(edit);
    QVERIFY(_openedPositionDialog());
    // The dialog opens on the waypoint's position, in each form.
    QCOMPARE(QQmlProperty::read(_find(QStringLiteral("editPositionLatitude")), QStringLiteral("text")).toString(),
             QString::number(waypoint->coordinate().latitude(), 'f', 7));
    QVERIFY(!QQmlProperty::read(_find(QStringLiteral("editPositionMGRS")), QStringLiteral("text")).toString().isEmpty());
    // The vehicle's position is on offer: the vehicle reports a valid one.
    QVERIFY(_find(QStringLiteral("setFromVehicleButton"))->isVisible());
    _grab(QStringLiteral("plan-position-dialog"));
    _typeGeographic(typed);
    QTRY_VERIFY(qAbs(waypoint->coordinate().latitude() - typed.latitude()) < 1e-9);
    QVERIFY(qAbs(waypoint->coordinate().longitude() - typed.longitude()) < 1e-9);
    QCOMPARE(waypoint->altitude()->rawValue().toDouble(), altitude);
    QCOMPARE(_mission->visualItems()->count(), items.count());
    QImage image = _grab(QStringLiteral("plan-position-typed"));
    QVERIFY2(colorAround(image, _windowPoint(typed) + QPointF(-8, 0), QColor(0xff, 0xa5, 0x00), 2), "waypoint not drawn at the typed position");
    QCOMPARE(QQmlProperty::read(_find(QStringLiteral("itemPositionText")), QStringLiteral("text")).toString(),
             QStringLiteral("Position %1, %2").arg(typed.latitude(), 0, 'f', 7).arg(typed.longitude(), 0, 'f', 7));

    // UTM: the easting typed 25 m larger moves the waypoint 25 m east (the grid's east, within
    // the zone's few degrees of convergence).
    _click(_find(QStringLiteral("editPositionButton")));
    QVERIFY(_openedPositionDialog());
    QQuickItem* easting = _find(QStringLiteral("editPositionEasting"));
    const double shownEasting = QQmlProperty::read(easting, QStringLiteral("text")).toString().split(QLatin1Char(' ')).first().toDouble();
    QVERIFY(shownEasting > 100000);
    WindowTestSupport::typeInto(_window, easting, QString::number(shownEasting + 25.0, 'f', 3));
    _click(_find(QStringLiteral("setUTMButton")));
    QTRY_VERIFY(waypoint->coordinate().distanceTo(typed) > 20);
    // (The fields show the grid values rounded to their display precision.)
    QVERIFY2(qAbs(waypoint->coordinate().distanceTo(typed) - 25.0) < 1.0,
             qPrintable(QString::number(waypoint->coordinate().distanceTo(typed))));
    QVERIFY(qAbs(typed.azimuthTo(waypoint->coordinate()) - 90.0) < 3.0);
    const QGeoCoordinate afterUtm = waypoint->coordinate();

    // MGRS, typed without its blanks: the easting digits 30 m smaller, 5 m west of the first.
    _click(_find(QStringLiteral("editPositionButton")));
    QVERIFY(_openedPositionDialog());
    QQuickItem* mgrsField = _find(QStringLiteral("editPositionMGRS"));
    const QStringList mgrs = QQmlProperty::read(mgrsField, QStringLiteral("text")).toString().split(QLatin1Char(' '));
    QCOMPARE(mgrs.count(), 3);
    const QString moved = mgrs[0] + QStringLiteral("%1").arg(mgrs[1].toInt() - 30, 5, 10, QLatin1Char('0')) + mgrs[2];
    WindowTestSupport::typeInto(_window, mgrsField, moved);
    _click(_find(QStringLiteral("setMGRSButton")));
    QTRY_VERIFY(waypoint->coordinate().distanceTo(afterUtm) > 20);
    QVERIFY2(qAbs(waypoint->coordinate().distanceTo(afterUtm) - 30.0) < 1.5, qPrintable(QString::number(waypoint->coordinate().distanceTo(afterUtm))));

    // A text the conversion refuses leaves the waypoint where it is; the dialog says so and stays.
    const QGeoCoordinate afterMgrs = waypoint->coordinate();
    _click(_find(QStringLiteral("editPositionButton")));
    QVERIFY(_openedPositionDialog());
    WindowTestSupport::typeInto(_window, _find(QStringLiteral("editPositionMGRS")), QStringLiteral("not a grid reference"));
    _click(_find(QStringLiteral("setMGRSButton")));
    QTRY_VERIFY(_find(QStringLiteral("editPositionRefused")) && _find(QStringLiteral("editPositionRefused"))->isVisible());
    _grab(QStringLiteral("plan-position-refused"));
    QCOMPARE(waypoint->coordinate(), afterMgrs);
    // The geographic form puts it back where it was typed first.
    WindowTestSupport::typeInto(_window, _find(QStringLiteral("editPositionLatitude")), QString::number(typed.latitude(), 'f', 7));
    WindowTestSupport::typeInto(_window, _find(QStringLiteral("editPositionLongitude")), QString::number(typed.longitude(), 'f', 7));
    _click(_find(QStringLiteral("setGeographicButton")));
    QTRY_VERIFY(_findAll(QStringLiteral("editPositionLatitude")).isEmpty());
    QTRY_VERIFY(waypoint->coordinate().distanceTo(typed) < 0.01);

    _typedWaypoint = typed;
    _clicked.last() = waypoint->coordinate();
}

void tst_PlanView::listRowSelectsItem()
{
    const QList<VisualMissionItem*> items = _items();
    QQuickItem* row = _find(QStringLiteral("missionItemRow1"));
    QVERIFY(row);
    _click(row->findChild<QQuickItem*>(QStringLiteral("missionItemHeader")));
    QTRY_VERIFY(items[1]->isCurrentItem());
    QVERIFY(!items.last()->isCurrentItem());
    // The current item carries the drag handle now; the map shows it highlighted.
    const QImage image = _grab(QStringLiteral("plan-first-selected"));
    QVERIFY(colorAround(image, _windowPoint(items[1]->coordinate()) + QPointF(-8, 0), QColor(0xff, 0xa5, 0x00), 2));
    // A click on another waypoint's marker on the map selects that one and adds nothing.
    const int count = _mission->visualItems()->count();
    _clickAt(_windowPoint(items[2]->coordinate()));
    QTRY_VERIFY(items[2]->isCurrentItem());
    QVERIFY(!items[1]->isCurrentItem());
    QCOMPARE(_mission->visualItems()->count(), count);
    // Back to the last one for what follows.
    _click(_find(QStringLiteral("missionItemRow%1").arg(items.count() - 1))->findChild<QQuickItem*>(QStringLiteral("missionItemHeader")));
    QTRY_VERIFY(items.last()->isCurrentItem());
}

void tst_PlanView::homeDraggedWithTheMouse()
{
    const QList<VisualMissionItem*> items = _items();
    _selectRow(0);
    const QGeoCoordinate before = _mission->plannedHomePosition();
    QVERIFY(before.isValid());
    const QPointF from = _windowPoint(before);
    const QPointF to = from + QPointF(-60, 40);
    _drag(from, to);
    QTRY_VERIFY(_mission->plannedHomePosition().distanceTo(before) > 10);
    QVERIFY2(_mission->plannedHomePosition().distanceTo(_coordinateAt(to)) < 3.0,
             qPrintable(QStringLiteral("home dropped %1 m from the mouse").arg(_mission->plannedHomePosition().distanceTo(_coordinateAt(to)))));
    // The waypoints stay where they are.
    for (int i = 1; i < items.count(); i++) {
        QVERIFY(items[i]->coordinate().distanceTo(_clicked[i - 1]) < 3.0);
    }
    _grab(QStringLiteral("plan-home-dragged"));
    _selectRow(items.count() - 1);
}

void tst_PlanView::commandFromTheInsertMenu()
{
    const QList<VisualMissionItem*> before = _items();
    // After the current (last) item: "Loiter (time)" from the "Loiter" category.
    _click(_find(QStringLiteral("insertCommandButton")));
    QQuickItem* category = nullptr;
    QTRY_VERIFY((category = _findButton(QStringLiteral("Loiter"))) != nullptr);
    _click(category);
    QQuickItem* command = nullptr;
    QTRY_VERIFY((command = _find(QStringLiteral("command_%1").arg(int(MAV_CMD_NAV_LOITER_TIME)))) && command->isVisible());
    _grab(QStringLiteral("plan-command-menu"));
    _click(command);
    QTRY_COMPARE(_mission->visualItems()->count(), before.count() + 1);
    auto* loiter = qobject_cast<SimpleMissionItem*>(_items().last());
    QVERIFY(loiter);
    QCOMPARE(loiter->command(), int(MAV_CMD_NAV_LOITER_TIME));
    QVERIFY(loiter->isCurrentItem());
    QCOMPARE(loiter->sequenceNumber(), before.last()->sequenceNumber() + 1);

    // Its row's delete button takes it out again (the list makes the row at its next layout).
    QQuickItem* row = nullptr;
    QTRY_VERIFY((row = _find(QStringLiteral("missionItemRow%1").arg(before.count()))) != nullptr);
    _click(row->findChild<QQuickItem*>(QStringLiteral("missionItemDelete")));
    QTRY_COMPARE(_mission->visualItems()->count(), before.count());
    QCOMPARE(_items(), before);
    QTRY_VERIFY(before.last()->isCurrentItem());
}

void tst_PlanView::returnOnAMultirotor()
{
    // A multirotor's strip offers Return, not Land: it adds a return to launch.
    const QList<VisualMissionItem*> before = _items();
    QQuickItem* action = _find(QStringLiteral("insertLandButton"));
    QVERIFY(action);
    QCOMPARE(QQmlProperty::read(action, QStringLiteral("text")).toString(), QStringLiteral("Return"));
    QVERIFY(!_findButton(QStringLiteral("Land")));
    _click(action);
    QTRY_COMPARE(_mission->visualItems()->count(), before.count() + 1);
    auto* item = qobject_cast<SimpleMissionItem*>(_items().last());
    QVERIFY(item);
    QCOMPARE(item->command(), int(MAV_CMD_NAV_RETURN_TO_LAUNCH));
    QTRY_VERIFY(item->isCurrentItem());

    QQuickItem* row = nullptr;
    QTRY_VERIFY((row = _find(QStringLiteral("missionItemRow%1").arg(before.count()))) != nullptr);
    _click(row->findChild<QQuickItem*>(QStringLiteral("missionItemDelete")));
    QTRY_COMPARE(_items(), before);
    QTRY_VERIFY(before.last()->isCurrentItem());
}

void tst_PlanView::surveyFromThePatternMenu()
{
    const int before = _mission->visualItems()->count();
    _click(_find(QStringLiteral("insertPatternButton")));
    QQuickItem* entry = nullptr;
    QTRY_VERIFY((entry = _find(QStringLiteral("pattern_") + MissionController::surveyComplexItemName())) && entry->isVisible());
    _grab(QStringLiteral("plan-pattern-menu"));
    _click(entry);
    QTRY_COMPARE(_mission->visualItems()->count(), before + 1);
    auto* survey = qobject_cast<SurveyComplexItem*>(_items().last());
    QVERIFY(survey);
    QVERIFY(survey->isCurrentItem());
    QVERIFY(survey->wizardMode());
    VyrMapPolygon* area = survey->surveyAreaPolygon();

    // The area traced with the mouse: four clicks, then done. The clicks add no waypoints.
    QQuickItem* trace = nullptr;
    QTRY_VERIFY((trace = _find(QStringLiteral("shapeTraceButton"))) && trace->isVisible());
    _click(trace);
    QTRY_VERIFY(area->traceMode());
    QQuickItem* map = _find(QStringLiteral("planMap"));
    const QList<QPointF> corners = {
        map->mapToScene(QPointF(map->width() * 0.62, map->height() * 0.40)),
        map->mapToScene(QPointF(map->width() * 0.85, map->height() * 0.42)),
        map->mapToScene(QPointF(map->width() * 0.83, map->height() * 0.70)),
        map->mapToScene(QPointF(map->width() * 0.64, map->height() * 0.68)),
    };
    for (const QPointF& corner : corners) {
        _clickAt(corner);
    }
    QTRY_COMPARE(area->count(), corners.count());
    _click(trace);
    QTRY_VERIFY(!area->traceMode());
    QCOMPARE(_mission->visualItems()->count(), before + 1);
    for (int i = 0; i < corners.count(); i++) {
        QVERIFY2(area->vertexCoordinate(i).distanceTo(_coordinateAt(corners[i])) < 3.0, qPrintable(QString::number(i)));
    }
    // A valid area ends the wizard; the survey flies transects over it.
    QTRY_VERIFY(!survey->wizardMode());
    QTRY_VERIFY(survey->visualTransectPoints().count() >= 4);
    QVERIFY(area->containsCoordinate(survey->coordinate()) || survey->coordinate().distanceTo(area->center()) < 200);
    QCOMPARE(survey->readyForSaveState(), VisualMissionItem::ReadyForSave);
    _grab(QStringLiteral("plan-survey"));
}

void tst_PlanView::fenceDrawnAndEdited()
{
    _click(_find(QStringLiteral("fenceLayerButton")));
    QTRY_VERIFY(_plan->geoFenceController()->supported());
    QQuickItem* add = nullptr;
    QTRY_VERIFY((add = _find(QStringLiteral("addPolygonButton"))) && add->isVisible());
    _click(add);
    QmlObjectListModel* polygons = _plan->geoFenceController()->polygons();
    QTRY_COMPARE(polygons->count(), 1);
    auto* polygon = polygons->value<VyrFencePolygon*>(0);
    QVERIFY(polygon->inclusion());
    QCOMPARE(polygon->count(), 4);

    // Inclusion in its colour; an exclusion (the check box in the list) in the other.
    const QPointF edge = (_windowPoint(polygon->vertexCoordinate(0)) + _windowPoint(polygon->vertexCoordinate(3))) / 2;
    const QColor inclusionColor(0x43, 0xa0, 0x47);
    const QColor exclusionColor(0xe5, 0x39, 0x35);
    QImage image = _grab(QStringLiteral("plan-fence-inclusion"));
    QVERIFY(colorAround(image, edge, inclusionColor, 3));
    QVERIFY(!colorAround(image, edge, exclusionColor, 3));
    // The list's check box makes it an exclusion, drawn in the other colour.
    QQuickItem* inclusionBox = _findIn(_find(QStringLiteral("polygonList")), "QQuickCheckBox");
    QVERIFY(inclusionBox);
    _click(inclusionBox);
    QTRY_VERIFY(!polygon->inclusion());
    image = _grab(QStringLiteral("plan-fence-exclusion"));
    QVERIFY(colorAround(image, edge, exclusionColor, 3));
    QVERIFY(!colorAround(image, edge, inclusionColor, 3));

    // A vertex dragged with the mouse moves alone; the mission does not see the drag.
    const int missionCount = _mission->visualItems()->count();
    const QGeoCoordinate first = polygon->vertexCoordinate(0);
    const QGeoCoordinate second = polygon->vertexCoordinate(1);
    const QPointF from = _windowPoint(first);
    const QPointF to = from + QPointF(40, 30);
    _drag(from, to);
    QTRY_VERIFY(polygon->vertexCoordinate(0).distanceTo(first) > 10);
    QVERIFY2(polygon->vertexCoordinate(0).distanceTo(_coordinateAt(to)) < 3.0,
             qPrintable(QStringLiteral("vertex dropped %1 m from the mouse").arg(polygon->vertexCoordinate(0).distanceTo(_coordinateAt(to)))));
    QCOMPARE(polygon->vertexCoordinate(1), second);
    QCOMPARE(_mission->visualItems()->count(), missionCount);
    _fenceVertices = polygon->coordinateList();
    _grab(QStringLiteral("plan-fence-vertex-dragged"));
}

void tst_PlanView::fenceVertexPositionTyped()
{
    // The vertex's menu (a right click on its handle) opens the position dialog.
    auto* polygon = _plan->geoFenceController()->polygons()->value<VyrFencePolygon*>(0);
    QVERIFY(polygon);
    const int count = polygon->count();
    const QGeoCoordinate first = polygon->vertexCoordinate(0);
    const QPointF handle = _windowPoint(polygon->vertexCoordinate(1));
    const QGeoCoordinate aimed = _coordinateAt(handle + QPointF(25, -30));
    const QGeoCoordinate typed(std::round(aimed.latitude() * 1e7) / 1e7, std::round(aimed.longitude() * 1e7) / 1e7);
    QTest::mouseClick(_window, Qt::RightButton, Qt::NoModifier, handle.toPoint());
    QQuickItem* entry = nullptr;
    QTRY_VERIFY((entry = _find(QStringLiteral("editVertexPosition"))) && entry->isVisible() && entry->width() > 0);
    QVERIFY(_find(QStringLiteral("removeVertex"))->isEnabled());
    QTest::qWait(300);
    _grab(QStringLiteral("plan-fence-vertex-menu"));
    _click(entry);
    QVERIFY(_openedPositionDialog());
    QCOMPARE(QQmlProperty::read(_find(QStringLiteral("editPositionLongitude")), QStringLiteral("text")).toString(),
             QString::number(polygon->vertexCoordinate(1).longitude(), 'f', 7));
    _typeGeographic(typed);

    // Only that vertex moved, to the typed position; the polygon kept its vertices.
    QCOMPARE(polygon->count(), count);
    bool found = false;
    for (const QGeoCoordinate& vertex : polygon->coordinateList()) {
        found = found || (qAbs(vertex.latitude() - typed.latitude()) < 1e-9 && qAbs(vertex.longitude() - typed.longitude()) < 1e-9);
    }
    QVERIFY2(found, "no vertex at the typed position");
    QVERIFY(polygon->coordinateList().contains(first));
    _fenceVertices = polygon->coordinateList();
    const QImage image = _grab(QStringLiteral("plan-fence-vertex-typed"));
    QVERIFY(colorAround(image, _windowPoint(typed), QColor(0xe5, 0x39, 0x35), 10));
}

void tst_PlanView::rallyPointAddedWithAClick()
{
    auto* rally = qobject_cast<RallyPointController*>(_plan->rallyPointController());
    QVERIFY(rally);
    QTRY_VERIFY(rally->supported());
    _click(_find(QStringLiteral("rallyLayerButton")));
    QQuickItem* add = nullptr;
    QTRY_VERIFY((add = _find(QStringLiteral("addRallyPointButton"))) && add->isVisible());
    _click(add);

    const int missionCount = _mission->visualItems()->count();
    QQuickItem* map = _find(QStringLiteral("planMap"));
    const QPointF click = map->mapToScene(QPointF(map->width() * 0.15, map->height() * 0.2));
    _clickAt(click);
    QTRY_COMPARE(rally->points()->count(), 1);
    auto* point = rally->points()->value<RallyPoint*>(0);
    QVERIFY(point->coordinate().distanceTo(_coordinateAt(click)) < 3.0);
    QCOMPARE(_mission->visualItems()->count(), missionCount);
    // At the plan's default altitude, not on the ground.
    QCOMPARE(point->coordinate().altitude(),
             _app->toolbox()->settingsManager()->appSettings()->defaultMissionItemAltitude()->rawValue().toDouble());
    QVERIFY(point->coordinate().altitude() > 0);
    // Its editor reads latitude, longitude, altitude, in an operator's words.
    QQuickItem* facts = nullptr;
    QTRY_VERIFY((facts = _find(QStringLiteral("rallyPointFacts"))) && facts->isVisible());
    QStringList labels;
    for (QQuickItem* child : facts->childItems()) {
        if (child->inherits("QQuickLabel")) {
            labels.append(QQmlProperty::read(child, QStringLiteral("text")).toString());
        }
    }
    QCOMPARE(labels, (QStringList{ QStringLiteral("Latitude:"), QStringLiteral("Longitude:"), QStringLiteral("Altitude above home:") }));

    // The current point follows the mouse (once it is on the screen, as for a user).
    QCOMPARE(rally->currentRallyPoint(), point);
    _grab(QStringLiteral("plan-rally-point-added"));
    const QPointF to = click + QPointF(30, 50);
    _drag(click, to);
    QTRY_VERIFY2(point->coordinate().distanceTo(_coordinateAt(to)) < 3.0,
                 qPrintable(QStringLiteral("rally point %1 m from the mouse, %2 m from the click")
                                .arg(point->coordinate().distanceTo(_coordinateAt(to))).arg(point->coordinate().distanceTo(_coordinateAt(click)))));
    QCOMPARE(rally->points()->count(), 1);
    _rallyPoint = point->coordinate();
    _grab(QStringLiteral("plan-rally-point"));

    _click(add);
    _click(_find(QStringLiteral("missionLayerButton")));
}

void tst_PlanView::rallyPointPositionFromTheVehicle()
{
    // The point's menu opens the position dialog; the vehicle's position is taken for it and
    // the point keeps its own altitude (relative to launch, not the vehicle's sea-level one).
    auto* rally = qobject_cast<RallyPointController*>(_plan->rallyPointController());
    QVERIFY(rally && rally->points()->count() == 1);
    auto* point = rally->points()->value<RallyPoint*>(0);
    const double altitude = point->coordinate().altitude();
    _click(_find(QStringLiteral("rallyLayerButton")));
    QQuickItem* menuButton = nullptr;
    QTRY_VERIFY((menuButton = _find(QStringLiteral("rallyPointMenuButton"))) && menuButton->isVisible());
    _click(menuButton);
    QQuickItem* entry = nullptr;
    QTRY_VERIFY((entry = _find(QStringLiteral("editRallyPointPosition"))) && entry->isVisible() && entry->width() > 0);
    QTest::qWait(300);
    _click(entry);
    QVERIFY(_openedPositionDialog());
    _grab(QStringLiteral("plan-rally-position-dialog"));
    _click(_find(QStringLiteral("setFromVehicleButton")));
    QTRY_VERIFY(point->coordinate().distanceTo(QGeoCoordinate(kVehicleLat, kVehicleLon)) < 0.05);
    QCOMPARE(point->coordinate().altitude(), altitude);
    QCOMPARE(rally->points()->count(), 1);
    _rallyPoint = point->coordinate();
    _grab(QStringLiteral("plan-rally-at-vehicle"));
    _click(_find(QStringLiteral("missionLayerButton")));
}

void tst_PlanView::uploadSendsThePlannedItems()
{
    const QList<VisualMissionItem*> items = _items();
    _click(_find(QStringLiteral("planUploadButton")));
    QTRY_VERIFY_WITH_TIMEOUT(_server->uploadComplete(MAV_MISSION_TYPE_MISSION) && _server->uploadComplete(MAV_MISSION_TYPE_FENCE)
                                 && _server->uploadComplete(MAV_MISSION_TYPE_RALLY), 20000);
    QTRY_VERIFY(!_plan->syncInProgress());
    QTRY_VERIFY(!_plan->dirty());
    _grab(QStringLiteral("plan-uploaded"));

    // The vehicle holds exactly the records the plan makes, in order (PX4: without the planned
    // home); the clicked waypoints among them where they were put on the map.
    _uploaded = _server->items(MAV_MISSION_TYPE_MISSION);
    const QList<MissionItem*> records = _planRecords();
    QCOMPARE(_uploaded.count(), records.count());
    for (int i = 0; i < _uploaded.count(); i++) {
        QCOMPARE(int(_uploaded[i].seq), i);
        _compareRecord(records[i], _uploaded[i]);
    }
    for (int i = 0; i < _clicked.count(); i++) {
        auto* waypoint = qobject_cast<SimpleMissionItem*>(items[i + 1]);
        QVERIFY(waypoint);
        const MockMissionServer::Item& item = _uploaded[waypoint->sequenceNumber() - 1];
        QCOMPARE(int(item.command), int(MAV_CMD_NAV_WAYPOINT));
        QCOMPARE(int(item.frame), int(MAV_FRAME_GLOBAL_RELATIVE_ALT));
        QVERIFY(QGeoCoordinate(item.x * 1e-7, item.y * 1e-7).distanceTo(_clicked[i]) < 3.0);
    }
    // The waypoint whose position was typed went with exactly that position.
    QVERIFY(_typedWaypoint.isValid());
    bool typedSent = false;
    for (const MockMissionServer::Item& item : _uploaded) {
        typedSent = typedSent || (item.command == MAV_CMD_NAV_WAYPOINT && item.x == e7(_typedWaypoint.latitude())
                                  && item.y == e7(_typedWaypoint.longitude()));
    }
    QVERIFY2(typedSent, "no uploaded waypoint at the typed position");
    // The survey went as its transects: more records than the waypoints alone.
    QVERIFY(items.last()->isSurveyItem());
    QVERIFY(_uploaded.count() > _clicked.count() + 4);

    // The exclusion polygon, vertex by vertex, and the rally point.
    const QList<MockMissionServer::Item> fence = _server->items(MAV_MISSION_TYPE_FENCE);
    QCOMPARE(fence.count(), _fenceVertices.count());
    for (int i = 0; i < fence.count(); i++) {
        QCOMPARE(int(fence[i].command), int(MAV_CMD_NAV_FENCE_POLYGON_VERTEX_EXCLUSION));
        QCOMPARE(int(fence[i].param1), _fenceVertices.count());
        QCOMPARE(fence[i].x, e7(_fenceVertices[i].latitude()));
        QCOMPARE(fence[i].y, e7(_fenceVertices[i].longitude()));
    }
    const QList<MockMissionServer::Item> rally = _server->items(MAV_MISSION_TYPE_RALLY);
    QCOMPARE(rally.count(), 1);
    QCOMPARE(int(rally[0].command), int(MAV_CMD_NAV_RALLY_POINT));
    QCOMPARE(rally[0].x, e7(_rallyPoint.latitude()));
    QCOMPARE(rally[0].y, e7(_rallyPoint.longitude()));
}

void tst_PlanView::downloadBringsThePlanBack()
{
    QVERIFY2(!_uploaded.isEmpty(), "needs the upload before");

    // Cleared here only (the vehicle keeps its mission), through the file menu.
    _click(_find(QStringLiteral("planFileButton")));
    QQuickItem* clear = nullptr;
    QTRY_VERIFY((clear = _find(QStringLiteral("planClear"))) && clear->isVisible());
    _click(clear);
    _clickButton(QStringLiteral("Yes"));
    QTRY_COMPARE(_mission->visualItems()->count(), 1);
    QVERIFY(!_plan->containsItems());
    QCOMPARE(_server->clearAllRequests(), 0);

    // An empty plan has nothing to lose: the download starts without a question.
    const int listRequests = _server->listRequests();
    _click(_find(QStringLiteral("planDownloadButton")));
    QTRY_VERIFY_WITH_TIMEOUT(_server->listRequests() > listRequests, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(_mission->visualItems()->count() > 1 && _plan->geoFenceController()->polygons()->count() == 1
                                 && _plan->rallyPointController()->containsItems() && !_plan->syncInProgress(), 20000);
    QVERIFY(!_plan->dirty());
    // The window says so too: the plan is the vehicle's, nothing is waiting to go up.
    QQuickItem* status = _find(QStringLiteral("planStatusText"));
    QVERIFY(status);
    QTRY_VERIFY2(QQmlProperty::read(status, QStringLiteral("text")).toString().endsWith(QStringLiteral(" - on the vehicle")),
                 qPrintable(QQmlProperty::read(status, QStringLiteral("text")).toString()));
    _grab(QStringLiteral("plan-downloaded"));

    // The plan made from the download would send the vehicle exactly what it holds.
    const QList<MissionItem*> records = _planRecords();
    QCOMPARE(records.count(), _uploaded.count());
    for (int i = 0; i < records.count(); i++) {
        _compareRecord(records[i], _uploaded[i]);
    }
    const QList<VisualMissionItem*> downloaded = _items();
    // Back on the map where they were clicked.
    for (int i = 0; i < _clicked.count(); i++) {
        QVERIFY(downloaded[i + 1]->coordinate().distanceTo(_clicked[i]) < 3.0);
    }
    // The fence and the rally point as they went.
    auto* polygon = _plan->geoFenceController()->polygons()->value<VyrFencePolygon*>(0);
    QVERIFY(!polygon->inclusion());
    QCOMPARE(polygon->count(), _fenceVertices.count());
    for (int i = 0; i < _fenceVertices.count(); i++) {
        QCOMPARE(e7(polygon->vertexCoordinate(i).latitude()), e7(_fenceVertices[i].latitude()));
        QCOMPARE(e7(polygon->vertexCoordinate(i).longitude()), e7(_fenceVertices[i].longitude()));
    }
    auto* rally = qobject_cast<RallyPointController*>(_plan->rallyPointController());
    QCOMPARE(rally->points()->count(), 1);
    const QGeoCoordinate rallyBack = rally->points()->value<RallyPoint*>(0)->coordinate();
    QCOMPARE(e7(rallyBack.latitude()), e7(_rallyPoint.latitude()));
    QCOMPARE(e7(rallyBack.longitude()), e7(_rallyPoint.longitude()));
}

void tst_PlanView::refusedUploadShowsTheError()
{
    // A new waypoint, then an upload that the vehicle refuses.
    QQuickItem* map = _find(QStringLiteral("planMap"));
    const int before = _mission->visualItems()->count();
    _clickAt(map->mapToScene(QPointF(map->width() * 0.6, map->height() * 0.3)));
    QTRY_COMPARE(_mission->visualItems()->count(), before + 1);
    QVERIFY(_plan->dirty());
    _server->setUploadResult(MAV_MISSION_ERROR);
    _click(_find(QStringLiteral("planUploadButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!_messageText().isEmpty(), 30000);
    QTRY_VERIFY(!_plan->syncInProgress());
    _grab(QStringLiteral("plan-upload-refused"));
    _server->setUploadResult(MAV_MISSION_ACCEPTED);
    // Every message read and closed; the refusal is among them.
    QStringList messages;
    while (!_messageText().isEmpty()) {
        const QString text = _messageText();
        messages.append(text);
        _clickButton(QStringLiteral("OK"));
        QTRY_VERIFY(_messageText() != text || messages.count(text) > 1);
        QVERIFY(messages.count() < 10);
    }
    QVERIFY2(messages.join(QLatin1Char('\n')).contains(QStringLiteral("Mission transfer failed")), qPrintable(messages.join(QLatin1Char('\n'))));
    // Not on the vehicle: the plan still says so.
    QVERIFY(_plan->dirty());
    QCOMPARE(_mission->visualItems()->count(), before + 1);
}

void tst_PlanView::closeAsksAboutUnsavedChanges()
{
    QVERIFY(_plan->dirty() && _plan->containsItems());
    const int count = _mission->visualItems()->count();

    // Cancelled: the window stays, the plan too.
    _window->close();
    QTRY_VERIFY(_dialogVisible(QStringLiteral("unsavedChangesDialog")));
    _grab(QStringLiteral("plan-close-unsaved"));
    _clickButton(QStringLiteral("Cancel"));
    QTRY_VERIFY(!_dialogVisible(QStringLiteral("unsavedChangesDialog")));
    QVERIFY(_window->isVisible());
    QCOMPARE(_mission->visualItems()->count(), count);

    // Discarded: the next question is the one about the connected vehicle; staying open there
    // means the plan is asked about again next time.
    _window->close();
    QTRY_VERIFY(_dialogVisible(QStringLiteral("unsavedChangesDialog")));
    _clickButton(QStringLiteral("Discard"));
    QTRY_VERIFY(_dialogVisible(QStringLiteral("closeConfirmDialog")));
    _clickButton(QStringLiteral("No"));
    QTRY_VERIFY(!_dialogVisible(QStringLiteral("closeConfirmDialog")));
    QVERIFY(_window->isVisible());
    _window->close();
    QTRY_VERIFY(_dialogVisible(QStringLiteral("unsavedChangesDialog")));
    _clickButton(QStringLiteral("Cancel"));
    QTRY_VERIFY(!_dialogVisible(QStringLiteral("unsavedChangesDialog")));
    QVERIFY(_window->isVisible());
    QVERIFY(_plan->dirty());
}

void tst_PlanView::vehicleChangeAsksAboutThePlan()
{
    QVERIFY(_plan->dirty() && _plan->containsItems());
    const QList<VisualMissionItem*> items = _items();

    // In the long downloaded list the current row stands in view with its header.
    int current = -1;
    for (int i = 0; i < items.count(); i++) {
        if (items[i]->isCurrentItem()) {
            current = i;
        }
    }
    QVERIFY(current > 0);
    QQuickItem* list = _find(QStringLiteral("missionItemList"));
    QTRY_VERIFY(_find(QStringLiteral("missionItemRow%1").arg(current)));
    QQuickItem* header = _find(QStringLiteral("missionItemRow%1").arg(current))->findChild<QQuickItem*>(QStringLiteral("missionItemHeader"));
    QTRY_VERIFY2(header->mapToItem(list, QPointF(0, 0)).y() >= 0
                     && header->mapToItem(list, QPointF(0, header->height())).y() <= list->height(),
                 qPrintable(QString::number(header->mapToItem(list, QPointF(0, 0)).y())));

    // The vehicle goes away: the plan is not thrown out unasked.
    _fixture.telemetryTimer().stop();
    _peer->stopHeartbeats();
    _app->toolbox()->linkManager()->disconnectAll();
    QTRY_VERIFY_WITH_TIMEOUT(!_app->toolbox()->multiVehicleManager()->activeVehicle(), 30000);
    QTRY_VERIFY(_dialogVisible(QStringLiteral("vehicleChangeDialog")));
    _grab(QStringLiteral("plan-vehicle-changed"));
    _clickButton(QStringLiteral("Keep Current Plan"));
    QTRY_VERIFY(!_dialogVisible(QStringLiteral("vehicleChangeDialog")));
    QCOMPARE(_items(), items);
    QVERIFY(_plan->offline());
    QVERIFY(_plan->dirty());
}

void tst_PlanView::planCreatorOnTheEmptyPlan()
{
    // Cleared, the plan offers its creators; the survey creator lays out a whole plan.
    QQuickItem* panel = _find(QStringLiteral("planCreatorPanel"));
    QVERIFY(panel && !panel->isVisible());
    _click(_find(QStringLiteral("planFileButton")));
    QQuickItem* clear = nullptr;
    QTRY_VERIFY((clear = _find(QStringLiteral("planClear"))) && clear->isVisible());
    _click(clear);
    _clickButton(QStringLiteral("Yes"));
    QTRY_VERIFY(!_plan->containsItems());
    QTRY_VERIFY(panel->isVisible());
    QQuickItem* surveyCreator = nullptr;
    QTRY_VERIFY((surveyCreator = _find(QStringLiteral("planCreator1"))) && surveyCreator->isVisible());
    QCOMPARE(QQmlProperty::read(surveyCreator, QStringLiteral("text")).toString(), QString());
    _click(surveyCreator);

    QTRY_COMPARE(_mission->visualItems()->count(), 4);
    const QList<VisualMissionItem*> items = _items();
    QVERIFY(items[1]->isTakeoffItem());
    QVERIFY(items[2]->isSurveyItem());
    // A multirotor (the offline vehicle follows the last one) comes home at the end.
    auto* last = qobject_cast<SimpleMissionItem*>(items[3]);
    QVERIFY(last);
    QCOMPARE(last->command(), int(MAV_CMD_NAV_RETURN_TO_LAUNCH));
    QVERIFY(items[1]->isCurrentItem());
    QTRY_VERIFY(!panel->isVisible());
    _grab(QStringLiteral("plan-created"));

    // While the takeoff's wizard is open a map click adds nothing; once it is done, a click adds
    // a waypoint after the current takeoff.
    auto* takeoff = qobject_cast<TakeoffMissionItem*>(items[1]);
    QVERIFY(takeoff && takeoff->wizardMode() && takeoff->launchCoordinate().isValid());
    QQuickItem* map = _find(QStringLiteral("planMap"));
    const QPointF click = map->mapToScene(QPointF(map->width() * 0.2, map->height() * 0.8));
    _clickAt(click);
    QTest::qWait(200);
    QCOMPARE(_mission->visualItems()->count(), 4);
    _clickButton(QStringLiteral("Done"));
    QTRY_VERIFY(!takeoff->wizardMode());
    _clickAt(click);
    QTRY_COMPARE(_mission->visualItems()->count(), 5);
    auto* waypoint = qobject_cast<SimpleMissionItem*>(_items()[2]);
    QVERIFY(waypoint);
    QCOMPARE(waypoint->command(), int(MAV_CMD_NAV_WAYPOINT));
    QVERIFY(waypoint->coordinate().distanceTo(_coordinateAt(click)) < 3.0);
    QVERIFY(waypoint->isCurrentItem());
}

// A plan far from where the map is comes into view when it is opened through the file menu.
void tst_PlanView::loadedPlanComesIntoView()
{
    const QList<QGeoCoordinate> waypoints = {
        QGeoCoordinate(46.2000, 6.1400), QGeoCoordinate(46.2150, 6.1700), QGeoCoordinate(46.1900, 6.1800) };
    QByteArray items;
    for (const QGeoCoordinate& waypoint : waypoints) {
        items += (items.isEmpty() ? "" : ", ") + QStringLiteral(R"({"type": "SimpleItem", "frame": 3, "command": 16, "autoContinue": true,
            "params": [0, 0, 0, null, %1, %2, 40]})").arg(waypoint.latitude(), 0, 'f', 4).arg(waypoint.longitude(), 0, 'f', 4).toUtf8();
    }
    const QByteArray plan = R"({"fileType": "Plan", "version": 1, "groundStation": "Tarvelin",
        "mission": {"version": 2, "firmwareType": 12, "vehicleType": 2, "cruiseSpeed": 15, "hoverSpeed": 5,
                    "items": [)" + items + R"(], "plannedHomePosition": [46.1950, 6.1350, 400]},
        "geoFence": {"version": 2, "polygons": [], "circles": []},
        "rallyPoints": {"version": 2, "points": []}})";
    const QString missions = _app->toolbox()->settingsManager()->appSettings()->missionSavePath();
    const QString path = QDir(missions).filePath(QStringLiteral("far-away.plan"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(plan) == plan.size());
    file.close();

    QQuickItem* map = _find(QStringLiteral("planMap"));
    const auto inView = [map](const QGeoCoordinate& coordinate) {
        const QGeoShape region = QQmlProperty::read(map, QStringLiteral("visibleRegion")).value<QGeoShape>();
        return region.contains(coordinate);
    };
    QVERIFY(!inView(waypoints.first()));

    QTRY_VERIFY(!_plan->syncInProgress() && _find(QStringLiteral("planFileButton"))->isEnabled());
    _click(_find(QStringLiteral("planFileButton")));
    QQuickItem* entry = nullptr;
    QTRY_VERIFY((entry = _find(QStringLiteral("planOpen"))) && entry->isVisible());
    _click(entry);
    if (_plan->dirty() && _plan->containsItems() && !_plan->savedToFile()) {
        _clickButton(QStringLiteral("Discard"));
    }
    // The file's path typed into the dialog and accepted, as the operator does.
    QVERIFY(WindowTestSupport::acceptFileDialog(path));
    QTRY_COMPARE(_mission->visualItems()->count(), waypoints.count() + 1);

    // Every waypoint and the launch point are on the map, clear of the tool strip and the
    // panels over it, and the map is not zoomed out to the whole country to show them.
    QTRY_VERIFY(inView(waypoints[0]) && inView(waypoints[1]) && inView(waypoints[2]));
    QVERIFY(inView(QGeoCoordinate(46.1950, 6.1350)));
    const QRectF mapRect = map->mapRectToScene(QRectF(0, 0, map->width(), map->height()));
    QList<QRectF> covered;
    for (const char* overlay : { "planToolStrip", "missionStats", "terrainStatusPanel" }) {
        QQuickItem* item = _find(QLatin1String(overlay));
        if (item && item->isVisible()) {
            covered << item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        }
    }
    QVERIFY(covered.size() >= 2);
    QList<QGeoCoordinate> shown = waypoints;
    shown << QGeoCoordinate(46.1950, 6.1350);
    for (const QGeoCoordinate& coordinate : shown) {
        const QPointF point = _windowPoint(coordinate);
        QVERIFY2(mapRect.contains(point), qPrintable(QStringLiteral("%1,%2 off the map").arg(point.x()).arg(point.y())));
        for (const QRectF& rect : covered) {
            QVERIFY2(!rect.adjusted(-8, -8, 8, 8).contains(point),
                     qPrintable(QStringLiteral("%1,%2 under an overlay").arg(point.x()).arg(point.y())));
        }
    }
    QVERIFY2(QQmlProperty::read(map, QStringLiteral("zoomLevel")).toDouble() >= 11,
             qPrintable(QString::number(QQmlProperty::read(map, QStringLiteral("zoomLevel")).toDouble())));
    _grab(QStringLiteral("plan-loaded-far-away"));
}

void tst_PlanView::terrainProfileUnderTheMission()
{
    // The three waypoints of the test before.
    QQuickItem* map = _find(QStringLiteral("planMap"));
    QTRY_VERIFY(_mission->missionDistance() > 0);
    QQuickItem* panel = _find(QStringLiteral("terrainStatusPanel"));
    QVERIFY(panel && panel->isVisible());
    // Along the bottom of the map, beside the statistics.
    const QRectF panelRect(panel->mapToScene(QPointF(0, 0)), panel->size());
    const QRectF mapRect(map->mapToScene(QPointF(0, 0)), map->size());
    QVERIFY(mapRect.contains(panelRect));
    QVERIFY(panelRect.top() > mapRect.center().y());
    QQuickItem* stats = _find(QStringLiteral("missionStats"));
    QVERIFY(stats);
    QVERIFY(panelRect.left() >= stats->mapToScene(QPointF(stats->width(), 0)).x());

    // The profile's scale comes from its polish: the whole mission across the visible width,
    // and the last waypoint's mark at the right end.
    QQuickItem* profile = _find(QStringLiteral("terrainProfile"));
    QVERIFY(profile);
    const double visibleWidth = QQmlProperty::read(profile, QStringLiteral("visibleWidth")).toDouble();
    QVERIFY(visibleWidth > 0);
    QTRY_VERIFY(qAbs(QQmlProperty::read(profile, QStringLiteral("pixelsPerMeter")).toDouble()
                     - visibleWidth / _mission->missionDistance()) < 1e-6);
    QTRY_COMPARE(profile->width(), visibleWidth);
    VisualMissionItem* last = _items().last();
    QVERIFY(last->isCurrentItem());
    QVERIFY(qAbs(last->distanceFromStart() - _mission->missionDistance()) < 1e-6);
    _grab(QStringLiteral("plan-terrain-profile"));

    // Items at the same distance (a waypoint on top of another) keep their names readable.
    const int rows = _mission->visualItems()->count();
    _mission->insertSimpleMissionItem(_items()[1]->coordinate(), 2);
    QTRY_COMPARE(_mission->visualItems()->count(), rows + 1);
    QList<QRectF> labels;
    QTRY_VERIFY([&]() {
        labels.clear();
        for (QQuickItem* label : _findAll(QStringLiteral("terrainProfileItemLabel"))) {
            labels.append(QRectF(label->mapToScene(QPointF(0, 0)), label->size()));
        }
        return labels.count() == rows + 1;
    }());
    _grab(QStringLiteral("plan-terrain-profile-stacked"));
    for (int i = 0; i < labels.count(); i++) {
        for (int j = i + 1; j < labels.count(); j++) {
            QVERIFY2(!labels[i].intersects(labels[j]), qPrintable(QStringLiteral("labels %1 and %2 overlap").arg(i).arg(j)));
        }
    }
    _mission->removeVisualItem(2);
    QTRY_COMPARE(_mission->visualItems()->count(), rows);
    _selectRow(rows - 1);
}

void tst_PlanView::mapCentredOnATypedPosition()
{
    // The tool strip's position button opens the dialog on the map's centre; the map centres on
    // the position typed there.
    QQuickItem* map = _find(QStringLiteral("planMap"));
    const QGeoCoordinate before = QQmlProperty::read(map, QStringLiteral("center")).value<QGeoCoordinate>();
    const QGeoCoordinate typed(46.2044, 6.1432);
    QVERIFY(before.distanceTo(typed) > 1000);
    const int count = _mission->visualItems()->count();
    QQuickItem* button = nullptr;
    QTRY_VERIFY((button = _find(QStringLiteral("centerOnPositionButton"))) && button->isVisible());
    _click(button);
    QVERIFY(_openedPositionDialog());
    QCOMPARE(QQmlProperty::read(_find(QStringLiteral("editPositionLatitude")), QStringLiteral("text")).toString(),
             QString::number(before.latitude(), 'f', 7));
    _typeGeographic(typed);
    QTRY_VERIFY(QQmlProperty::read(map, QStringLiteral("center")).value<QGeoCoordinate>().distanceTo(typed) < 0.05);
    // Nothing was added by the clicks in the dialog.
    QCOMPARE(_mission->visualItems()->count(), count);
    _grab(QStringLiteral("plan-map-centred"));
}

void tst_PlanView::kmlExportNeedsAnItem_data()
{
    QTest::addColumn<bool>("waypoint");
    QTest::newRow("launch point only") << false;
    QTest::newRow("one waypoint")      << true;
}

void tst_PlanView::kmlExportNeedsAnItem()
{
    QFETCH(bool, waypoint);

    _mission->removeAll();
    QTRY_COMPARE(_mission->visualItems()->count(), 1);
    QGeoCoordinate clicked;
    if (waypoint) {
        QQuickItem* map = _find(QStringLiteral("planMap"));
        const QPointF point = map->mapToScene(QPointF(map->width() * 0.55, map->height() * 0.35));
        clicked = _coordinateAt(point);
        _clickAt(point);
        QTRY_COMPARE(_mission->visualItems()->count(), 2);
    }
    const QString path = QDir(_app->toolbox()->settingsManager()->appSettings()->missionSavePath())
                             .filePath(QStringLiteral("kml-export-test.kml"));
    QFile::remove(path);

    QTRY_VERIFY(!_plan->syncInProgress() && _find(QStringLiteral("planFileButton"))->isEnabled());
    _click(_find(QStringLiteral("planFileButton")));
    QQuickItem* entry = nullptr;
    QTRY_VERIFY((entry = _find(QStringLiteral("planExportKml"))) && entry->isVisible());
    _click(entry);
    if (!waypoint) {
        // Refused with a word, and no file dialog.
        QTRY_COMPARE(_messageText(), QStringLiteral("You need at least one item to create a KML."));
        _grab(QStringLiteral("plan-kml-refused"));
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            QVERIFY2(!(qobject_cast<QFileDialog*>(widget) && widget->isVisible()), "a file dialog opened");
        }
        _clickButton(QStringLiteral("OK"));
        QTRY_VERIFY(_messageText().isEmpty());
        QVERIFY(!QFile::exists(path));
        return;
    }
    QVERIFY(WindowTestSupport::acceptFileDialog(path));
    QFile kml(path);
    QTRY_VERIFY(kml.exists());
    QVERIFY(kml.open(QIODevice::ReadOnly));
    const QByteArray contents = kml.readAll();
    kml.close();
    QFile::remove(path);
    QVERIFY2(!contents.contains("nan"), contents.constData());
    const QByteArray lonLat = QByteArray::number(clicked.longitude(), 'f', 4) + ',' + QByteArray::number(clicked.latitude(), 'f', 4);
    QVERIFY(_messageText().isEmpty());
    // The waypoint's placemark at the clicked position (to 1e-4 degrees).
    bool found = false;
    for (const QByteArray& line : contents.split('\n')) {
        const QList<QByteArray> values = line.trimmed().replace("<coordinates>", "").replace("</coordinates>", "").split(',');
        found = found || (values.count() == 3 && qAbs(values[0].toDouble() - clicked.longitude()) < 1e-4
                          && qAbs(values[1].toDouble() - clicked.latitude()) < 1e-4);
    }
    QVERIFY2(found, qPrintable(QString::fromUtf8(lonLat) + QLatin1Char('\n') + QString::fromUtf8(contents)));
}

void tst_PlanView::savedPlanReplacedWithoutAsking()
{
    _mission->removeAll();
    QTRY_COMPARE(_mission->visualItems()->count(), 1);
    QQuickItem* map = _find(QStringLiteral("planMap"));
    _clickAt(map->mapToScene(QPointF(map->width() * 0.45, map->height() * 0.4)));
    QTRY_COMPARE(_mission->visualItems()->count(), 2);
    const QString path = QDir(_app->toolbox()->settingsManager()->appSettings()->missionSavePath())
                             .filePath(QStringLiteral("saved-test.plan"));

    auto openFileMenuEntry = [this](const char* name) {
        QTRY_VERIFY(!_plan->syncInProgress() && _find(QStringLiteral("planFileButton"))->isEnabled());
        _click(_find(QStringLiteral("planFileButton")));
        QQuickItem* entry = nullptr;
        QTRY_VERIFY((entry = _find(QLatin1String(name))) && entry->isVisible());
        _click(entry);
    };
    // Not saved yet: Open asks first.
    openFileMenuEntry("planOpen");
    QTRY_VERIFY(_dialogVisible(QStringLiteral("unsavedChangesDialog")));
    _clickButton(QStringLiteral("Cancel"));
    QTRY_VERIFY(!_dialogVisible(QStringLiteral("unsavedChangesDialog")));

    // Saved As: the status says it is not on the vehicle, and Open goes straight to its dialog.
    openFileMenuEntry("planSaveAs");
    QVERIFY(WindowTestSupport::acceptFileDialog(path));
    QTRY_COMPARE(_plan->currentPlanFile(), path);
    QCOMPARE(_plan->dirty(), !_plan->offline());
    QTRY_COMPARE(QQmlProperty::read(_find(QStringLiteral("planStatusText")), QStringLiteral("text")).toString(),
                 _plan->offline() ? QStringLiteral("saved-test.plan") : QStringLiteral("saved-test.plan - not uploaded"));
    openFileMenuEntry("planOpen");
    QFileDialog* dialog = WindowTestSupport::waitForFileDialog();
    QVERIFY(dialog);
    QVERIFY(!_dialogVisible(QStringLiteral("unsavedChangesDialog")));
    _grab(QStringLiteral("plan-saved-open"));
    dialog->reject();
    QTRY_VERIFY(!dialog->isVisible());

    // Changed after the save: asked again.
    _clickAt(map->mapToScene(QPointF(map->width() * 0.6, map->height() * 0.45)));
    QTRY_COMPARE(_mission->visualItems()->count(), 3);
    openFileMenuEntry("planOpen");
    QTRY_VERIFY(_dialogVisible(QStringLiteral("unsavedChangesDialog")));
    _clickButton(QStringLiteral("Cancel"));
    QTRY_VERIFY(!_dialogVisible(QStringLiteral("unsavedChangesDialog")));
    QCOMPARE(_mission->visualItems()->count(), 3);
    QFile::remove(path);
    _mission->removeAll();
    QTRY_COMPARE(_mission->visualItems()->count(), 1);
}

int main(int argc, char* argv[])
{
    return WindowTestSupport::runWithVyrApplication(startXvfb(), argc, argv, [&](VyrApplication& app, const QString&) {
        tst_PlanView test(&app);
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_PlanView.moc"
