#include "AppSettings.h"
#include "ADSBVehicleManager.h"
#include "AutopilotVersionResponder.h"
#include "FakeSecretStore.h"
#include "FlightMapSettings.h"
#include "FlyViewSettings.h"
#include "LinkManager.h"
#include "LoopbackHttpServer.h"
#include "MapProviderSettings.h"
#include "MissionManager.h"
#include "MockCameraResponder.h"
#include "MockMissionServer.h"
#include "PlanMasterController.h"
#include "MissionController.h"
#include "QmlObjectListModel.h"
#include "MockParamServer.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "VyrCameraManager.h"
#include "SettingsManager.h"
#include "UDPLink.h"
#include "Vehicle.h"
#include "VyrApplication.h"
#include "VyrMapEngine.h"
#include "VyrMapUrlEngine.h"
#include "VyrToolbox.h"
#include "WindowTestSupport.h"
#include "XvfbServer.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPainter>
#include <QGeoCoordinate>
#include <QMutex>
#include <QProcess>
#include <QQmlApplicationEngine>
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

// The main window on a real X server (Xvfb, started by main below) with a scripted vehicle
// on loopback UDP: what the fly view draws is checked in the window's pixels, and a guided
// action is driven with the mouse through the real QML down to the bytes the vehicle gets.
namespace {

constexpr double kVehicleLat    = 47.397742;
constexpr double kVehicleLon    = 8.545594;
constexpr double kVehicleAmsl   = 488.0;
// The map tiles that the loopback tile server hands out: one plain colour.
const QColor kTileColor(0x50, 0x78, 0x50);
// The mission: three waypoints north-east of the vehicle, well clear of the overlays.
const QList<QGeoCoordinate> kWaypoints = {
    QGeoCoordinate(47.398500, 8.547300, 30),
    QGeoCoordinate(47.399200, 8.548900, 30),
    QGeoCoordinate(47.398200, 8.550200, 30),
};

bool colorNear(QRgb pixel, QColor expected, int tolerance = 40)
{
    return WindowTestSupport::colorNear(pixel, expected, tolerance);
}

/// Whether a pixel of the colour lies within radius pixels of the point.
bool colorAround(const QImage& image, QPointF point, QColor expected, int radius)
{
    return WindowTestSupport::colorAround(image, point, expected, radius, 40);
}

} // namespace

class tst_MainWindow : public QObject
{
    Q_OBJECT

public:
    explicit tst_MainWindow(VyrApplication* app) : _app(app) {}

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void disconnectedToolBar();
    void unitsPromptHoldsItsRows();
    void textInTheInterfaceFont();
    void mapTilesFromTheChosenProvider();
    void vehicleConnects();
    void vehicleAndMissionDrawnAtTheirMapPositions();
    void adsbTrafficOnTheFlyMap();
    void orbitDrawnWithItsDirection();
    void remoteIdIndicatorRedUntilTransmitterHeard();
    void currentMissionItemMarked();
    void guidedTakeoffThroughConfirmSlider();
    void armConfirmationTellsWhyTheVehicleRefuses();
    void guidedGotoByMapClick();
    void flyMapControls();
    void otherViews();
    void consoleOpensWithThePrompt();
    void planMapStandsStillWhileTheVehicleMoves();
    void secondVehicleSelected();
    void lateCameraShowsItsControl();
    void valueGridCellsNameTheirFacts();

private:
    QQuickItem* _find(const QString& objectName) const;
    QPointF     _expectedWindowPoint(const QGeoCoordinate& coordinate) const;
    QGeoCoordinate _coordinateAtWindowPoint(QPointF point) const;
    QImage      _grab(const QString& screenshotName);
    void        _click(QQuickItem* item);
    void        _drag(QQuickItem* handle, qreal distance);
    void        _sendTelemetry();
    /// The text of the tool tip shown in the window's overlay, empty when none is shown.
    QString     _shownToolTip() const;

    VyrApplication*                     _app;
    QQuickWindow*                       _window = nullptr;
    quint16                             _linkPort = 0;
    std::unique_ptr<MockVehiclePeer>    _peer;
    std::unique_ptr<MockParamServer>    _params;
    std::unique_ptr<MockMissionServer>  _mission;
    std::unique_ptr<AutopilotVersionResponder> _version;
    QTimer                              _telemetryTimer;
    Vehicle*                            _vehicle = nullptr;
    bool                                _inAir = false;
    QGeoCoordinate                      _position{kVehicleLat, kVehicleLon};
    QString                             _screenshotDir;
    FakeSecretStore                     _secrets;
    LoopbackHttpServer                  _tileServer;
    QTemporaryDir                       _mapCache;
};

void tst_MainWindow::initTestCase()
{
    _screenshotDir = WindowTestSupport::screenshotDir(QStringLiteral("main-window"));
    QVERIFY(!_screenshotDir.isEmpty());
    WindowTestSupport::collectWarnings();
    // Map service tokens are read from a credential store of the test's own.
    SettingsSecrets::setStore(&_secrets);

    // The first-run prompts would cover the views: they were answered at an earlier start.
    AppSettings* appSettings = _app->toolbox()->settingsManager()->appSettings();
    appSettings->firstRunPromptIdsShown()->setRawValue(QStringLiteral("1,2"));
    // Map tiles from a tile server of the test's own, for the provider chosen in the settings.
    QVERIFY(WindowTestSupport::serveMapTiles(_app, _tileServer, WindowTestSupport::plainTile(kTileColor)));
    QVERIFY(_mapCache.isValid());

    _app->_initCommon();
    VyrMapEngine::instance()->init(_mapCache.path());
    QVERIFY(_app->_initUserInterface());
    // At 1280x800, drawn by the scene-graph back end the run asks for (OpenGL or software).
    _window = WindowTestSupport::readyMainWindow(_app);
    QVERIFY(_window);
}

void tst_MainWindow::cleanupTestCase()
{
    _telemetryTimer.stop();
    if (_peer) {
        _peer->stopHeartbeats();
    }
    _app->toolbox()->linkManager()->disconnectAll();
    QTRY_VERIFY_WITH_TIMEOUT(!_app->toolbox()->multiVehicleManager()->activeVehicle(), 30000);
    _mission.reset();
    _params.reset();
    _version.reset();
    _peer.reset();
    VyrMapEngine::deleteInstance();
    WindowTestSupport::stopCollectingWarnings();
    SettingsSecrets::setStore(nullptr);
}

void tst_MainWindow::cleanup()
{
    const QStringList warnings = WindowTestSupport::takeWarnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

QQuickItem* tst_MainWindow::_find(const QString& objectName) const
{
    // Through the visual tree: items that repeaters and loaders make have no object parent.
    // A visible item wins over one that is hidden or on its way out.
    QList<QQuickItem*> pending{_window->contentItem()};
    QQuickItem* hidden = nullptr;
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        if (item->objectName() == objectName) {
            if (item->isVisible()) {
                return item;
            }
            hidden = hidden ? hidden : item;
        }
        pending.append(item->childItems());
    }
    return hidden;
}

QPointF tst_MainWindow::_expectedWindowPoint(const QGeoCoordinate& coordinate) const
{
    return WindowTestSupport::mapScenePoint(_find(QStringLiteral("flightMap")), coordinate);
}

QGeoCoordinate tst_MainWindow::_coordinateAtWindowPoint(QPointF point) const
{
    return WindowTestSupport::mapCoordinateAt(_find(QStringLiteral("flightMap")), point);
}

QImage tst_MainWindow::_grab(const QString& screenshotName)
{
    QTest::qWait(300);
    QImage image = _window->grabWindow();
    if (!_screenshotDir.isEmpty()) {
        image.save(QDir(_screenshotDir).filePath(screenshotName + QStringLiteral(".png")));
    }
    return image;
}

void tst_MainWindow::_click(QQuickItem* item)
{
    const QPoint center = item->mapToScene(QPointF(item->width() / 2.0, item->height() / 2.0)).toPoint();
    QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, center);
}

void tst_MainWindow::_drag(QQuickItem* handle, qreal distance)
{
    const QPointF point = handle->mapToScene(QPointF(handle->width() / 2.0, handle->height() / 2.0));
    WindowTestSupport::dragMouse(_window, point, point + QPointF(distance, 0));
}

void tst_MainWindow::_sendTelemetry()
{
    // Hold mode (PX4 auto loiter), on the ground and disarmed until the test lifts it.
    _peer->sendHeartbeat(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED | (_inAir ? MAV_MODE_FLAG_SAFETY_ARMED : 0), 0x03040000,
                         _inAir ? MAV_STATE_ACTIVE : MAV_STATE_STANDBY);
    mavlink_message_t message;
    mavlink_msg_extended_sys_state_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, MAV_VTOL_STATE_UNDEFINED,
                                             _inAir ? MAV_LANDED_STATE_IN_AIR : MAV_LANDED_STATE_ON_GROUND);
    _peer->sendMessage(message);
    mavlink_msg_global_position_int_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, 0,
                                              qRound(_position.latitude() * 1e7), qRound(_position.longitude() * 1e7),
                                              qRound(kVehicleAmsl * 1000), 0, 0, 0, 0, 0);
    _peer->sendMessage(message);
    mavlink_msg_attitude_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, 0, 0.1f, -0.05f, 0.0f, 0, 0, 0);
    _peer->sendMessage(message);
    const float q[4] = {1, 0, 0, 0};
    mavlink_msg_home_position_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message,
                                        qRound(kVehicleLat * 1e7), qRound(kVehicleLon * 1e7),
                                        qRound(kVehicleAmsl * 1000), 0, 0, 0, q, 0, 0, 0, 0);
    _peer->sendMessage(message);
    mavlink_msg_gps_raw_int_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, 0, GPS_FIX_TYPE_3D_FIX,
                                      qRound(kVehicleLat * 1e7), qRound(kVehicleLon * 1e7),
                                      qRound(kVehicleAmsl * 1000), 90, 120, 0, 0, 12, 0, 0, 0, 0, 0, 0);
    _peer->sendMessage(message);
}

void tst_MainWindow::textInTheInterfaceFont()
{
    // The compiled-in fonts are there and load under the family names the interface asks for.
    for (const char* resource : { ":/fonts/opensans", ":/fonts/opensans-demibold", ":/fonts/NanumGothic-Regular", ":/fonts/NanumGothic-Bold" }) {
        QVERIFY2(QFile::exists(QString::fromLatin1(resource)), resource);
    }
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/opensans"));
    QVERIFY(id >= 0);
    QVERIFY(QFontDatabase::applicationFontFamilies(id).contains(QStringLiteral("Open Sans")));

    // A label of the tool bar is drawn in Open Sans, not a fallback.
    QQuickItem* label = _find(QStringLiteral("disconnectedLabel"));
    QVERIFY(label);
    const QFont font = QQmlProperty::read(label, QStringLiteral("font")).value<QFont>();
    QCOMPARE(font.family(), QStringLiteral("Open Sans"));
    QCOMPARE(QFontInfo(font).family(), QStringLiteral("Open Sans"));
}

void tst_MainWindow::disconnectedToolBar()
{
    QQuickItem* disconnected = _find(QStringLiteral("disconnectedLabel"));
    QVERIFY(disconnected);
    QVERIFY(disconnected->isVisible());
    QQuickItem* indicators = _find(QStringLiteral("vehicleIndicators"));
    QVERIFY(indicators);
    QVERIFY(!indicators->isVisible());
    // No vehicle: the guided actions are not offered.
    QVERIFY(!_find(QStringLiteral("guidedActionsToolStrip"))->isVisible());
    const QImage image = _grab(QStringLiteral("fly-disconnected"));

    // Without a vehicle there is nothing to centre on: that button looks disabled beside the
    // enabled zoom button, with a darker face and dimmed marks.
    QQuickItem* recenter = _find(QStringLiteral("centerOnVehicleButton"));
    QQuickItem* zoomIn = _find(QStringLiteral("zoomInButton"));
    QVERIFY(recenter && zoomIn && recenter->isVisible());
    QVERIFY(!recenter->isEnabled() && zoomIn->isEnabled());
    const auto face = [&image](QQuickItem* item) {
        return QColor(image.pixel(item->mapToScene(QPointF(3, 3)).toPoint()));
    };
    const auto brightest = [&image](QQuickItem* item) {
        const QRect rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toRect() & image.rect();
        int value = 0;
        for (int y = rect.top(); y <= rect.bottom(); y++) {
            for (int x = rect.left(); x <= rect.right(); x++) {
                value = qMax(value, QColor(image.pixel(x, y)).value());
            }
        }
        return value;
    };
    const QColor enabledFace = face(zoomIn);
    const QColor disabledFace = face(recenter);
    QVERIFY2(qAbs(enabledFace.red() - disabledFace.red()) + qAbs(enabledFace.green() - disabledFace.green())
                 + qAbs(enabledFace.blue() - disabledFace.blue()) >= 20,
             qPrintable(enabledFace.name() + QLatin1Char(' ') + disabledFace.name()));
    QVERIFY2(brightest(zoomIn) >= 0xf0, qPrintable(QString::number(brightest(zoomIn))));
    QVERIFY2(brightest(zoomIn) - brightest(recenter) >= 0x40, qPrintable(QString::number(brightest(recenter))));

    // The current view's button is marked in the highlight colour; the others are not.
    const auto foot = [&image](QQuickItem* button) {
        return image.pixel(button->mapToScene(QPointF(button->width() / 2, button->height() - 2)).toPoint());
    };
    const QColor markColor = QQmlProperty::read(_find(QStringLiteral("currentViewMark")), QStringLiteral("color")).value<QColor>();
    const QColor barColor = QQmlProperty::read(_find(QStringLiteral("mainToolBar")), QStringLiteral("color")).value<QColor>();
    QVERIFY2(!colorNear(markColor.rgb(), barColor, 80), qPrintable(markColor.name() + QLatin1Char(' ') + barColor.name()));
    QVERIFY(colorNear(foot(_find(QStringLiteral("flyViewButton"))), markColor, 24));
    QVERIFY(!colorNear(foot(_find(QStringLiteral("planViewButton"))), markColor, 80));
}

void tst_MainWindow::unitsPromptHoldsItsRows()
{
    // The first-start units question, shown as at a first start.
    QObject* loader = _window->findChild<QObject*>(QStringLiteral("firstRunPromptLoader"));
    QVERIFY(loader);
    QVERIFY(QQmlProperty::write(loader, QStringLiteral("source"),
                                QUrl(QStringLiteral("qrc:/qml/FirstRunPromptDialogs/UnitsFirstRunPrompt.qml"))));
    QObject* dialog = nullptr;
    QTRY_VERIFY((dialog = QQmlProperty::read(loader, QStringLiteral("item")).value<QObject*>())
                && QQmlProperty::read(dialog, QStringLiteral("opened")).toBool());
    QQuickItem* content = _find(QStringLiteral("unitsPromptContent"));
    QVERIFY(content);
    // The dialog's own item: the content's first ancestor that is a pop-up item.
    QQuickItem* frame = content->parentItem();
    while (frame && !QByteArray(frame->metaObject()->className()).contains("PopupItem")) {
        frame = frame->parentItem();
    }
    QVERIFY(frame);
    _grab(QStringLiteral("units-prompt"));
    const QRectF frameRect = frame->mapRectToScene(QRectF(0, 0, frame->width(), frame->height()));
    const QRectF windowRect(0, 0, _window->width(), _window->height());
    QVERIFY(windowRect.contains(frameRect));
    // Every row of the units, and the text above them, lies inside the dialog.
    QList<QQuickItem*> pending = content->childItems();
    int rows = 0;
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        pending.append(item->childItems());
        if (!item->isVisible() || item->width() <= 0 || item->height() <= 0) {
            continue;
        }
        rows += item->objectName() == QLatin1String("factComboBox") ? 1 : 0;
        const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        QVERIFY2(frameRect.adjusted(-1, -1, 1, 1).contains(rect),
                 qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 outside the dialog %6,%7 %8x%9")
                            .arg(QString::fromLatin1(item->metaObject()->className())).arg(rect.x()).arg(rect.y())
                            .arg(rect.width()).arg(rect.height()).arg(frameRect.x()).arg(frameRect.y())
                            .arg(frameRect.width()).arg(frameRect.height())));
    }
    QVERIFY2(rows >= 6, qPrintable(QString::number(rows)));
    QVERIFY(QMetaObject::invokeMethod(dialog, "accept"));
    QTRY_VERIFY(!QQmlProperty::read(dialog, QStringLiteral("visible")).toBool());
}

void tst_MainWindow::mapTilesFromTheChosenProvider()
{
    QQuickItem* map = _find(QStringLiteral("flightMap"));
    QVERIFY(map);
    QVERIFY(QQmlProperty::read(map, QStringLiteral("usingTiles")).toBool());
    QObject* mapType = QQmlProperty::read(map, QStringLiteral("activeMapType")).value<QObject*>();
    QVERIFY(mapType);
    QCOMPARE(QQmlProperty::read(mapType, QStringLiteral("name")).toString(), QStringLiteral("Statkart Topo"));
    QTRY_VERIFY_WITH_TIMEOUT(_tileServer.requests().count() >= 4, 30000);
    // A point of the map that no overlay covers shows the tile colour.
    const QPoint open = map->mapToScene(QPointF(map->width() * 0.3, map->height() * 0.75)).toPoint();
    QTRY_VERIFY_WITH_TIMEOUT(colorNear(_window->grabWindow().pixel(open), kTileColor, 8), 30000);
}

void tst_MainWindow::vehicleConnects()
{
    LinkManager* linkManager = _app->toolbox()->linkManager();
    UDPLink* udpLink = WindowTestSupport::connectUdpLink(linkManager, QStringLiteral("Window test link"));
    QVERIFY(udpLink);
    _linkPort = udpLink->boundPort();
    QVERIFY(_linkPort != 0);

    _peer.reset(new MockVehiclePeer(_linkPort, 1, MAV_COMP_ID_AUTOPILOT1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR));
    QVERIFY(_peer->isValid());
    _peer->setMavlink2(true);
    _version.reset(new AutopilotVersionResponder(_peer.get(), 0,
                                                 MAV_PROTOCOL_CAPABILITY_MISSION_INT | MAV_PROTOCOL_CAPABILITY_MAVLINK2,
                                                 0x010E00FF /* 1.14.0 release */));
    _params.reset(new MockParamServer(_peer.get()));
    // Set up: no setup page asks for attention (the airframe included).
    _params->addSetupCompleteParams();
    _params->addParam(QStringLiteral("MIS_TAKEOFF_ALT"), MAV_PARAM_TYPE_REAL32, 12.5);
    _mission.reset(new MockMissionServer(_peer.get()));
    QList<MockMissionServer::Item> items;
    for (int i = 0; i < kWaypoints.count(); i++) {
        items.append(MockMissionServer::makeItem(MAV_MISSION_TYPE_MISSION, i, MAV_CMD_NAV_WAYPOINT,
                                                 MAV_FRAME_GLOBAL_RELATIVE_ALT_INT, 0, 0, 0, 0,
                                                 qRound(kWaypoints[i].latitude() * 1e7),
                                                 qRound(kWaypoints[i].longitude() * 1e7),
                                                 static_cast<float>(kWaypoints[i].altitude())));
    }
    _mission->setItems(MAV_MISSION_TYPE_MISSION, items);

    _peer->sendHeartbeat(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, 0x03040000);
    connect(&_telemetryTimer, &QTimer::timeout, this, &tst_MainWindow::_sendTelemetry);
    _telemetryTimer.start(200);

    MultiVehicleManager* manager = _app->toolbox()->multiVehicleManager();
    QTRY_VERIFY_WITH_TIMEOUT(manager->activeVehicle(), 30000);
    _vehicle = manager->activeVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->missionManager()->missionItems().count() == kWaypoints.count(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->coordinate().isValid(), 30000);

    // The tool bar now shows the vehicle's indicators in place of "Disconnected".
    QTRY_VERIFY(!_find(QStringLiteral("disconnectedLabel"))->isVisible());
    QQuickItem* indicators = _find(QStringLiteral("vehicleIndicators"));
    QVERIFY(indicators->isVisible());
    QStringList loaded;
    for (QQuickItem* child : indicators->childItems()) {
        const QUrl source = QQmlProperty::read(child, QStringLiteral("source")).toUrl();
        if (!source.isEmpty()) {
            QCOMPARE(QQmlProperty::read(child, QStringLiteral("status")).toInt(), 1 /* Loader.Ready */);
            loaded.append(source.fileName());
        }
    }
    for (const QVariant& url : _vehicle->toolIndicators() + _vehicle->modeIndicators()) {
        QVERIFY2(loaded.contains(url.toUrl().fileName()), qPrintable(url.toUrl().toString()));
    }
}

void tst_MainWindow::vehicleAndMissionDrawnAtTheirMapPositions()
{
    QVERIFY(_vehicle);
    const QColor vehicleColor(0xff, 0x1a, 0x1a);
    const QColor pathColor(0x00, 0xe5, 0xff);
    const QColor waypointColor(0x00, 0xa0, 0xb4);

    QImage image = _grab(QStringLiteral("fly"));
    const QPointF vehiclePoint = _expectedWindowPoint(_vehicle->coordinate());
    QVERIFY2(colorAround(image, vehiclePoint, vehicleColor, 3), "vehicle icon not at its position");
    // Heading north: the arrow's left wing lies below and left of its centre.
    QVERIFY(colorAround(image, vehiclePoint + QPointF(-12, 14), vehicleColor, 1));
    for (int i = 0; i + 1 < kWaypoints.count(); i++) {
        const QPointF a = _expectedWindowPoint(kWaypoints[i]);
        const QPointF b = _expectedWindowPoint(kWaypoints[i + 1]);
        QVERIFY2(colorAround(image, (a + b) / 2.0, pathColor, 2), qPrintable(QStringLiteral("segment %1 not drawn").arg(i)));
        // Waypoint markers: filled circles with their number in the middle.
        QVERIFY2(colorAround(image, a + QPointF(-7, 0), waypointColor, 2), qPrintable(QStringLiteral("waypoint %1").arg(i)));
    }
    // Away from the path there is no path colour.
    const QPointF away = _expectedWindowPoint(QGeoCoordinate(47.396800, 8.549800));
    QVERIFY(!colorAround(image, away, pathColor, 4));

    // The map moved: everything is drawn at its new place.
    QQuickItem* map = _find(QStringLiteral("flightMap"));
    QVERIFY(QQmlProperty::write(map, QStringLiteral("center"), QVariant::fromValue(QGeoCoordinate(47.3990, 8.5440))));
    image = _grab(QStringLiteral("fly-panned"));
    const QPointF moved = _expectedWindowPoint(_vehicle->coordinate());
    QVERIFY(QLineF(moved, vehiclePoint).length() > 100);
    QVERIFY2(colorAround(image, moved, vehicleColor, 3), "vehicle icon did not move with the map");
    QVERIFY(!colorAround(image, vehiclePoint, vehicleColor, 3));
    const QPointF midpoint = (_expectedWindowPoint(kWaypoints[0]) + _expectedWindowPoint(kWaypoints[1])) / 2.0;
    QVERIFY(colorAround(image, midpoint, pathColor, 2));

    QVERIFY(QQmlProperty::write(map, QStringLiteral("center"), QVariant::fromValue(_vehicle->coordinate())));
}

// An orbit in progress: its circle on the fly map and an arrow on its northern point that shows
// which way the vehicle turns; gone when the vehicle stops reporting it.
void tst_MainWindow::orbitDrawnWithItsDirection()
{
    QVERIFY(_vehicle);
    const QColor orbitColor(0xff, 0xeb, 0x3b);
    QQuickItem* circle = _find(QStringLiteral("orbitCircle"));
    QQuickItem* arrow = _find(QStringLiteral("orbitRotationArrow"));
    QVERIFY(circle && arrow);
    QVERIFY(!circle->isVisible() && !arrow->isVisible());

    // South-west of the vehicle, clear of the mission.
    const QGeoCoordinate center = _vehicle->coordinate().atDistanceAndAzimuth(150, 225);
    const double radius = 60;
    auto report = [&](float signedRadius) {
        mavlink_message_t message;
        mavlink_msg_orbit_execution_status_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, 0, signedRadius, MAV_FRAME_GLOBAL,
                                                     qRound(center.latitude() * 1e7), qRound(center.longitude() * 1e7), 20);
        _peer->sendMessage(message);
    };
    auto arrowRotation = [arrow]() {
        auto* source = qvariant_cast<QQuickItem*>(QQmlProperty::read(arrow, QStringLiteral("sourceItem")));
        return source ? source->rotation() : qQNaN();
    };

    report(float(radius));
    QTRY_VERIFY_WITH_TIMEOUT(circle->isVisible() && arrow->isVisible(), 10000);
    QImage image = _grab(QStringLiteral("fly-orbit-clockwise"));
    QVERIFY2(colorAround(image, _expectedWindowPoint(center.atDistanceAndAzimuth(radius, 90)), orbitColor, 3), "orbit circle not drawn");
    QVERIFY2(colorAround(image, _expectedWindowPoint(center.atDistanceAndAzimuth(radius, 0)), orbitColor, 4), "rotation arrow not drawn");
    QVERIFY(!colorAround(image, _expectedWindowPoint(center), orbitColor, 4));
    QCOMPARE(arrowRotation(), 90.0);    // north point, clockwise: heading east

    report(float(-radius));
    QTRY_COMPARE(arrowRotation(), -90.0);
    _grab(QStringLiteral("fly-orbit-counter-clockwise"));

    // No more reports: the orbit is over.
    QTRY_VERIFY_WITH_TIMEOUT(!circle->isVisible() && !arrow->isVisible(), 30000);
}

void tst_MainWindow::adsbTrafficOnTheFlyMap()
{
    QVERIFY(_vehicle);
    const QColor aircraftColor(0xff, 0xb3, 0x00);
    ADSBVehicleManager* adsb = _app->toolbox()->adsbVehicleManager();

    // An aircraft reported south-west of the vehicle, clear of the mission.
    const QPointF vehiclePoint = _expectedWindowPoint(_vehicle->coordinate());
    ADSBVehicle::VehicleInfo_t info;
    info.icaoAddress    = 0x3C6444;
    info.location       = _coordinateAtWindowPoint(vehiclePoint + QPointF(-160, 110));
    info.altitude       = 1000;
    info.heading        = 90;
    info.callsign       = QStringLiteral("DLH42A");
    info.availableFlags = ADSBVehicle::LocationAvailable | ADSBVehicle::AltitudeAvailable | ADSBVehicle::HeadingAvailable
                        | ADSBVehicle::CallsignAvailable;
    adsb->adsbVehicleUpdate(info);

    QTRY_VERIFY(_find(QStringLiteral("adsbIcon")) && _find(QStringLiteral("adsbIcon"))->isVisible());
    QQuickItem* icon = _find(QStringLiteral("adsbIcon"));
    QCOMPARE(icon->rotation(), 90.0);
    QQuickItem* label = _find(QStringLiteral("adsbLabel"));
    QVERIFY(label && label->isVisible());
    QCOMPARE(QQmlProperty::read(label, QStringLiteral("text")).toString(), QStringLiteral("1000 m\nDLH42A"));

    QImage image = _grab(QStringLiteral("fly-adsb"));
    const QPointF aircraftPoint = _expectedWindowPoint(info.location);
    QVERIFY2(colorAround(image, aircraftPoint, aircraftColor, 3), "aircraft not drawn at its position");
    // The label sits below the icon.
    QVERIFY(label->mapToScene(QPointF(0, 0)).y() > aircraftPoint.y());

    // The aircraft moves; it is drawn at its new place only.
    ADSBVehicle::VehicleInfo_t moved;
    moved.icaoAddress    = info.icaoAddress;
    moved.location       = _coordinateAtWindowPoint(vehiclePoint + QPointF(-160, -110));
    moved.availableFlags = ADSBVehicle::LocationAvailable;
    adsb->adsbVehicleUpdate(moved);
    image = _grab(QStringLiteral("fly-adsb-moved"));
    QVERIFY2(colorAround(image, _expectedWindowPoint(moved.location), aircraftColor, 3), "aircraft did not move");
    QVERIFY(!colorAround(image, aircraftPoint, aircraftColor, 6));

    // Out of the way of the later checks.
    moved.location = QGeoCoordinate(-40.0, -120.0);
    adsb->adsbVehicleUpdate(moved);
}

void tst_MainWindow::remoteIdIndicatorRedUntilTransmitterHeard()
{
    QVERIFY(_vehicle);
    QVERIFY(_vehicle->remoteIdManager());
    // Remote ID is enabled and the vehicle has sent nothing of it yet: the indicator is red.
    QQuickItem* indicator = _find(QStringLiteral("remoteIdIndicator"));
    QVERIFY(indicator);
    QTRY_VERIFY(indicator->isVisible());
    QCOMPARE(QQmlProperty::read(indicator, QStringLiteral("iconColor")).value<QColor>(), QQmlProperty::read(indicator, QStringLiteral("timedOutColor")).value<QColor>());

    // Its transmitter reports: the indicator shows, green for good to arm.
    _peer->sendOpenDroneIdArmStatus(0, QByteArray());
    QTRY_VERIFY_WITH_TIMEOUT(indicator->isVisible(), 30000);
    QTRY_COMPARE(QQmlProperty::read(indicator, QStringLiteral("iconColor")).value<QColor>(), QColor(QStringLiteral("#39ff14")));
    QImage image = _grab(QStringLiteral("remote-id-indicator"));
    const QRectF box(indicator->mapToScene(QPointF(0, 0)), QSizeF(indicator->width(), indicator->height()));
    bool green = false;
    for (int y = int(box.top()); y < int(box.bottom()) && !green; ++y) {
        for (int x = int(box.left()); x < int(box.right()) && !green; ++x) {
            green = image.rect().contains(x, y) && colorNear(image.pixel(x, y), QColor(0x39, 0xff, 0x14));
        }
    }
    QVERIFY2(green, "the indicator's text is not green");

    // The drop-down opens inside the window.
    _click(indicator);
    QObject* popup = indicator->findChild<QObject*>(QStringLiteral("remoteIdPopup"));
    QVERIFY(popup);
    QTRY_VERIFY(QQmlProperty::read(popup, QStringLiteral("opened")).toBool());
    auto* content = qvariant_cast<QQuickItem*>(QQmlProperty::read(popup, QStringLiteral("contentItem")));
    QVERIFY(content);
    _grab(QStringLiteral("remote-id-popup"));
    const QPointF topLeft = content->mapToScene(QPointF(0, 0));
    QVERIFY2(topLeft.x() >= 0 && topLeft.x() + content->width() <= _window->width(),
             qPrintable(QStringLiteral("pop-up from %1 to %2, window %3").arg(topLeft.x()).arg(topLeft.x() + content->width()).arg(_window->width())));
    QVERIFY(QQmlProperty::write(popup, QStringLiteral("visible"), false));
    QTRY_VERIFY(!QQmlProperty::read(popup, QStringLiteral("opened")).toBool());
}

void tst_MainWindow::currentMissionItemMarked()
{
    QVERIFY(_vehicle);
    auto* plan = _window->findChild<PlanMasterController*>(QStringLiteral("flyPlanController"));
    QVERIFY(plan);
    MissionController* mission = plan->missionController();
    QTRY_VERIFY_WITH_TIMEOUT(mission->visualItems()->count() == kWaypoints.count() + 1, 20000);

    // The vehicle flies to its item 1: the second waypoint (the list counts the home as 0).
    const QColor markColor(0xff, 0xa5, 0x00);
    _mission->sendMissionCurrent(1);
    QTRY_COMPARE_WITH_TIMEOUT(mission->currentMissionIndex(), 2, 10000);
    const QPointF current = _expectedWindowPoint(kWaypoints[1]);
    const QPointF other = _expectedWindowPoint(kWaypoints[2]);
    QImage image = _grab(QStringLiteral("fly-current-item"));
    QVERIFY2(colorAround(image, current + QPointF(-11, 0), markColor, 3), "current item not marked");
    QVERIFY(!colorAround(image, other + QPointF(-11, 0), markColor, 3));

    // The vehicle moves on: the mark follows.
    _mission->sendMissionCurrent(2);
    QTRY_COMPARE_WITH_TIMEOUT(mission->currentMissionIndex(), 3, 10000);
    image = _grab(QStringLiteral("fly-current-item-next"));
    QVERIFY2(colorAround(image, other + QPointF(-11, 0), markColor, 3), "next item not marked");
    _mission->sendMissionCurrent(0);
    QTRY_COMPARE_WITH_TIMEOUT(mission->currentMissionIndex(), 1, 10000);
}

void tst_MainWindow::guidedTakeoffThroughConfirmSlider()
{
    QVERIFY(_vehicle);
    QQuickItem* takeoff = _find(QStringLiteral("guidedAction3"));
    QVERIFY(takeoff);
    QTRY_VERIFY(takeoff->isEnabled());
    QVERIFY(!_find(QStringLiteral("guidedAction4"))->isEnabled());   // land: not flying
    _peer->clearReceived();

    _click(takeoff);
    QQuickItem* confirm = _find(QStringLiteral("guidedActionConfirm"));
    QTRY_VERIFY(confirm->isVisible());
    _grab(QStringLiteral("fly-guided-confirm"));

    QQuickItem* handle = _find(QStringLiteral("guidedSliderHandle"));
    QQuickItem* slider = _find(QStringLiteral("guidedSlider"));
    QVERIFY(handle && slider);
    const qreal track = slider->width() - handle->width();

    // Half way is not a confirmation: nothing is sent and the question stays.
    _drag(handle, track / 2);
    QVERIFY(_peer->noMessageWithin(MAVLINK_MSG_ID_COMMAND_LONG, 500));
    QVERIFY(confirm->isVisible());
    QCOMPARE(handle->x(), 0.0);

    // To the end: the vehicle gets the takeoff command at its altitude plus the one asked.
    _drag(handle, track + 10);
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_COMMAND_LONG, 1, 5000));
    QTRY_VERIFY(!confirm->isVisible());
    const mavlink_message_t message = _peer->received(MAVLINK_MSG_ID_COMMAND_LONG).first();
    mavlink_command_long_t command;
    mavlink_msg_command_long_decode(&message, &command);
    QCOMPARE(int(command.command), int(MAV_CMD_NAV_TAKEOFF));
    QCOMPARE(int(command.target_system), 1);
    QCOMPARE(int(command.target_component), int(MAV_COMP_ID_AUTOPILOT1));
    const double asked = qRound(_vehicle->minimumTakeoffAltitude() * 10) / 10.0;
    QVERIFY2(qAbs(command.param7 - (kVehicleAmsl + asked)) < 0.05,
             qPrintable(QStringLiteral("param7 %1, expected %2").arg(command.param7).arg(kVehicleAmsl + asked)));
}

// The vehicle's latest reason for refusing to arm stands in the arm question.
void tst_MainWindow::armConfirmationTellsWhyTheVehicleRefuses()
{
    QVERIFY(_vehicle);
    QQuickItem* arm = _find(QStringLiteral("guidedAction1"));
    QVERIFY(arm);
    QTRY_VERIFY(arm->isEnabled());
    QQuickItem* confirm = _find(QStringLiteral("guidedActionConfirm"));
    QQuickItem* reason = _find(QStringLiteral("guidedConfirmPrearm"));
    QVERIFY(confirm && reason);

    _click(arm);
    QTRY_VERIFY(confirm->isVisible());
    QVERIFY(!reason->isVisible());
    _click(_find(QStringLiteral("guidedCancel")));
    QTRY_VERIFY(!confirm->isVisible());

    mavlink_message_t message;
    char text[50] = "PreArm: Compass not calibrated";
    mavlink_msg_statustext_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, MAV_SEVERITY_CRITICAL, text, 0, 0);
    _peer->sendMessage(message);
    QTRY_COMPARE_WITH_TIMEOUT(_vehicle->prearmError(), QStringLiteral("PreArm: Compass not calibrated"), 10000);

    _click(arm);
    QTRY_VERIFY(confirm->isVisible());
    QTRY_VERIFY(reason->isVisible());
    QCOMPARE(QQmlProperty::read(reason, QStringLiteral("text")).toString(),
             QStringLiteral("Vehicle reports: PreArm: Compass not calibrated"));
    _grab(QStringLiteral("fly-arm-refusal-reason"));
    _click(_find(QStringLiteral("guidedCancel")));
    QTRY_VERIFY(!confirm->isVisible());
    _vehicle->setPrearmError(QString());
}

void tst_MainWindow::guidedGotoByMapClick()
{
    QVERIFY(_vehicle);
    QQuickItem* confirm = _find(QStringLiteral("guidedActionConfirm"));
    QQuickItem* map = _find(QStringLiteral("flightMap"));

    // On the ground a click on the map asks nothing.
    const QPointF target = _expectedWindowPoint(_vehicle->coordinate()) + QPointF(160, 90);
    QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, target.toPoint());
    QTest::qWait(200);
    QVERIFY(!confirm->isVisible());

    // In the air: land and return are offered, takeoff is not; a click asks to go there.
    _inAir = true;
    QTRY_VERIFY(_vehicle->flying() && _vehicle->armed());
    QTRY_VERIFY(!_find(QStringLiteral("guidedAction3"))->isEnabled());
    QVERIFY(_find(QStringLiteral("guidedAction4"))->isEnabled());
    QVERIFY(_find(QStringLiteral("guidedAction5"))->isEnabled());
    QVERIFY(!_find(QStringLiteral("guidedAction2"))->isEnabled());   // no disarm in flight
    _peer->clearReceived();

    QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, target.toPoint());
    QTRY_VERIFY(confirm->isVisible());
    QCOMPARE(QQmlProperty::read(_find(QStringLiteral("guidedConfirmTitle")), QStringLiteral("text")).toString(),
             QStringLiteral("Go To Location"));
    const QImage image = _grab(QStringLiteral("fly-goto-confirm"));
    QVERIFY2(colorAround(image, target, QColor(0xff, 0xeb, 0x3b), 8), "go-to marker not where the map was clicked");
    Q_UNUSED(map)

    QQuickItem* handle = _find(QStringLiteral("guidedSliderHandle"));
    QQuickItem* slider = _find(QStringLiteral("guidedSlider"));
    _drag(handle, slider->width() - handle->width() + 10);
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_COMMAND_LONG, 1, 5000));
    const mavlink_message_t message = _peer->received(MAVLINK_MSG_ID_COMMAND_LONG).first();
    mavlink_command_long_t command;
    mavlink_msg_command_long_decode(&message, &command);
    QCOMPARE(int(command.command), int(MAV_CMD_DO_REPOSITION));
    // Where the click was on the map, within a pixel (under a metre at this zoom).
    const QGeoCoordinate expected = _coordinateAtWindowPoint(target);
    const QGeoCoordinate sent(command.param5, command.param6);
    QVERIFY2(sent.distanceTo(expected) < 2.0, qPrintable(QStringLiteral("sent %1 %2, clicked %3 %4")
             .arg(command.param5, 0, 'f', 7).arg(command.param6, 0, 'f', 7)
             .arg(expected.latitude(), 0, 'f', 7).arg(expected.longitude(), 0, 'f', 7)));
    QVERIFY(qAbs(command.param7 - kVehicleAmsl) < 0.5);
    QTRY_VERIFY(!confirm->isVisible());

    _inAir = false;
    QTRY_VERIFY(!_vehicle->flying() && !_vehicle->armed());
}

void tst_MainWindow::flyMapControls()
{
    QVERIFY(_vehicle);
    QQuickItem* map = _find(QStringLiteral("flightMap"));
    const auto centerOf = [map]() { return QQmlProperty::read(map, QStringLiteral("center")).value<QGeoCoordinate>(); };
    const auto zoomOf = [map]() { return QQmlProperty::read(map, QStringLiteral("zoomLevel")).toDouble(); };

    // Panned far off, the map comes back to the vehicle with one click.
    QVERIFY(QQmlProperty::write(map, QStringLiteral("center"), QVariant::fromValue(_vehicle->coordinate().atDistanceAndAzimuth(5000, 270))));
    QQuickItem* recenter = _find(QStringLiteral("centerOnVehicleButton"));
    QVERIFY(recenter && recenter->isVisible() && recenter->isEnabled());
    _grab(QStringLiteral("fly-panned-away"));
    _click(recenter);
    QTRY_VERIFY(centerOf().distanceTo(_vehicle->coordinate()) < 1.0);

    // The zoom buttons step one level, about the centre.
    const double zoom = zoomOf();
    _click(_find(QStringLiteral("zoomInButton")));
    QTRY_VERIFY(qAbs(zoomOf() - (zoom + 1)) < 1e-6);
    QVERIFY(centerOf().distanceTo(_vehicle->coordinate()) < 1.0);
    _click(_find(QStringLiteral("zoomOutButton")));
    QTRY_VERIFY(qAbs(zoomOf() - zoom) < 1e-6);

    // A wheel notch is a zoom level; the place under the mouse stays under it.
    const QPointF point = map->mapToScene(QPointF(map->width() * 0.3, map->height() * 0.6));
    const QGeoCoordinate under = _coordinateAtWindowPoint(point);
    for (int notches : {1, -1}) {
        const double before = zoomOf();
        QWheelEvent wheel(point, _window->mapToGlobal(point.toPoint()), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(_window, &wheel);
        QTRY_VERIFY2(qAbs(zoomOf() - (before + notches)) < 0.01, qPrintable(QString::number(zoomOf() - before)));
        QVERIFY(_coordinateAtWindowPoint(point).distanceTo(under) < 2.0 * qPow(2.0, 16 - zoomOf()));
    }

    // The scale bar is as long as the length it names at the map's centre latitude.
    QQuickItem* scale = _find(QStringLiteral("flyMapScale"));
    QVERIFY(scale && scale->isVisible());
    QQuickItem* bar = _find(QStringLiteral("mapScaleBar"));
    const QString text = QQmlProperty::read(_find(QStringLiteral("mapScaleText")), QStringLiteral("text")).toString();
    const QStringList parts = text.split(QLatin1Char(' '));
    QCOMPARE(parts.count(), 2);
    const double meters = parts[0].toDouble() * (parts[1] == QLatin1String("km") ? 1000.0 : 1.0);
    QVERIFY2(parts[1] == QLatin1String("m") || parts[1] == QLatin1String("km"), qPrintable(text));
    const double metersPerPixel = 2 * M_PI * 6378137.0 * qCos(qDegreesToRadians(centerOf().latitude())) / (256.0 * qPow(2.0, zoomOf()));
    QVERIFY2(bar->width() > 30 && bar->width() <= 160, qPrintable(QString::number(bar->width())));
    QVERIFY2(qAbs(bar->width() * metersPerPixel - meters) < meters * 0.03,
             qPrintable(QStringLiteral("%1 px for %2").arg(bar->width()).arg(text)));
    _grab(QStringLiteral("fly-map-controls"));
}

void tst_MainWindow::secondVehicleSelected()
{
    QVERIFY(_vehicle);
    QQuickItem* selector = _find(QStringLiteral("multiVehicleSelector"));
    QVERIFY(selector);
    QVERIFY(!selector->isVisible());

    // A second vehicle on the same link, 250 m east of the first.
    const QGeoCoordinate second = _vehicle->coordinate().atDistanceAndAzimuth(250, 90);
    MockVehiclePeer peer(_linkPort, 2, MAV_COMP_ID_AUTOPILOT1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    peer.setMavlink2(true);
    AutopilotVersionResponder version(&peer, 0, MAV_PROTOCOL_CAPABILITY_MISSION_INT | MAV_PROTOCOL_CAPABILITY_MAVLINK2,
                                      0x010E00FF);
    MockParamServer params(&peer);
    // Set up: no setup page asks for attention (the airframe included).
    params.addSetupCompleteParams();
    MockMissionServer mission(&peer);
    QTimer telemetry;
    connect(&telemetry, &QTimer::timeout, &peer, [&peer, second]() {
        peer.sendHeartbeat(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, 0x03040000);
        mavlink_message_t message;
        mavlink_msg_global_position_int_pack_chan(2, 1, MockVehiclePeer::kPackChannel, &message, 0,
                                                  qRound(second.latitude() * 1e7), qRound(second.longitude() * 1e7),
                                                  qRound(kVehicleAmsl * 1000), 0, 0, 0, 0, 0);
        peer.sendMessage(message);
    });
    telemetry.start(200);

    MultiVehicleManager* manager = _app->toolbox()->multiVehicleManager();
    QTRY_COMPARE_WITH_TIMEOUT(manager->vehicles()->count(), 2, 30000);
    Vehicle* vehicle2 = manager->getVehicleById(2);
    QVERIFY(vehicle2);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle2->isInitialConnectComplete(), 30000);
    QTRY_VERIFY(vehicle2->coordinate().isValid());
    QCOMPARE(manager->activeVehicle(), _vehicle);
    QTRY_VERIFY(selector->isVisible());
    // The manager tells the user of the new connection; the user closes that.
    QObject* dialog = _window->findChild<QObject*>(QStringLiteral("messageDialog"));
    QVERIFY(dialog);
    QTRY_VERIFY(QQmlProperty::read(_window, QStringLiteral("messageDialogVisible")).toBool());
    QVERIFY(QQmlProperty::read(dialog, QStringLiteral("text")).toString().contains(QStringLiteral("Vehicle 2")));
    QVERIFY(QMetaObject::invokeMethod(dialog, "accept"));
    QTRY_VERIFY(!QQmlProperty::read(_window, QStringLiteral("messageDialogVisible")).toBool());

    // Both are drawn, each at its own position.
    QImage image = _grab(QStringLiteral("fly-two-vehicles"));
    const QColor vehicleColor(0xff, 0x1a, 0x1a);
    QVERIFY(colorAround(image, _expectedWindowPoint(_vehicle->coordinate()), vehicleColor, 3));
    QVERIFY(colorAround(image, _expectedWindowPoint(vehicle2->coordinate()), vehicleColor, 3));

    // Picked from the selector's drop-down.
    _click(selector);
    QQuickItem* choice = nullptr;
    QTRY_VERIFY((choice = _find(QStringLiteral("selectVehicle2"))) && choice->isVisible());
    _grab(QStringLiteral("toolbar-vehicle-selector"));
    _click(choice);
    QTRY_COMPARE(manager->activeVehicle(), vehicle2);

    // Back to the first; the second goes with its link.
    manager->setActiveVehicle(_vehicle);
    QTRY_COMPARE(manager->activeVehicle(), _vehicle);
    telemetry.stop();
}

void tst_MainWindow::otherViews()
{
    const QList<QPair<QString, QString>> views = {
        {QStringLiteral("planViewButton"),     QStringLiteral("plan")},
        {QStringLiteral("setupViewButton"),    QStringLiteral("setup")},
        {QStringLiteral("analyzeViewButton"),  QStringLiteral("analyze")},
        {QStringLiteral("settingsViewButton"), QStringLiteral("settings-general")},
    };
    for (const auto& view : views) {
        QQuickItem* button = _find(view.first);
        QVERIFY2(button, qPrintable(view.first));
        _click(button);
        QTRY_VERIFY(!_find(QStringLiteral("flyView"))->isVisible());
        _grab(view.second);
    }
    // Each settings page in turn.
    const QStringList pages = {QStringLiteral("general"), QStringLiteral("links"), QStringLiteral("offline-maps"),
                               QStringLiteral("mavlink"), QStringLiteral("console"), QStringLiteral("help")};
    for (int i = 0; i < pages.count(); i++) {
        QQuickItem* button = _find(QStringLiteral("settingsPage%1").arg(i));
        QVERIFY(button);
        _click(button);
        QQuickItem* loader = _find(QStringLiteral("settingsPageLoader"));
        QTRY_COMPARE(QQmlProperty::read(loader, QStringLiteral("status")).toInt(), 1 /* Loader.Ready */);
        if (pages[i] == QLatin1String("offline-maps")) {
            // The cache's default set, which holds the tiles the fly view fetched, is listed.
            QTRY_VERIFY(_find(QStringLiteral("tileSet0")));
        }
        _grab(QStringLiteral("settings-") + pages[i]);
    }
    _click(_find(QStringLiteral("flyViewButton")));
    QTRY_VERIFY(_find(QStringLiteral("flyView"))->isVisible());
    // Only the current view's button is marked, also after a click on it.
    _click(_find(QStringLiteral("flyViewButton")));
    QTest::qWait(100);
    for (const auto& view : views) {
        QVERIFY2(!QQmlProperty::read(_find(view.first), QStringLiteral("current")).toBool(), qPrintable(view.first));
    }
    QVERIFY(QQmlProperty::read(_find(QStringLiteral("flyViewButton")), QStringLiteral("current")).toBool());
    // In the pixels too: the mark in the highlight colour along the button's foot.
    const QImage image = _grab(QStringLiteral("toolbar-fly-clicked-again"));
    QQuickItem* fly = _find(QStringLiteral("flyViewButton"));
    QVERIFY(colorNear(image.pixel(fly->mapToScene(QPointF(fly->width() / 2, fly->height() - 2)).toPoint()),
                      QQmlProperty::read(_find(QStringLiteral("currentViewMark")), QStringLiteral("color")).value<QColor>(), 24));
}

// The console page, opened as an operator does (Analyze, then "MAVLink Console"), shows the
// vehicle's shell prompt before a key is typed.
void tst_MainWindow::consoleOpensWithThePrompt()
{
    QVERIFY(_peer);
    _peer->setShellEcho("\nnsh> ");

    _click(_find(QStringLiteral("analyzeViewButton")));
    QTRY_VERIFY(!_find(QStringLiteral("flyView"))->isVisible());
    QQuickItem* consoleButton = WindowTestSupport::findButton(_window->contentItem(), QStringLiteral("MAVLink Console"));
    QVERIFY(consoleButton);
    _click(consoleButton);
    QTRY_VERIFY(_find(QStringLiteral("consoleText")));
    QQuickItem* text = _find(QStringLiteral("consoleText"));
    QTRY_VERIFY_WITH_TIMEOUT((_peer->processPendingDatagrams(),
                              QQmlProperty::read(text, QStringLiteral("text")).toString().contains(QStringLiteral("nsh&gt;"))
                              || QQmlProperty::read(text, QStringLiteral("text")).toString().contains(QStringLiteral("nsh>"))), 30000);
    _grab(QStringLiteral("analyze-console-prompt"));

    _peer->setMessageHandler(MAVLINK_MSG_ID_SERIAL_CONTROL, {});
    _click(_find(QStringLiteral("flyViewButton")));
    QTRY_VERIFY(_find(QStringLiteral("flyView"))->isVisible());
}

void tst_MainWindow::planMapStandsStillWhileTheVehicleMoves()
{
    QVERIFY(_vehicle);
    Fact* keepCentered = _app->toolbox()->settingsManager()->flyViewSettings()->keepMapCenteredOnVehicle();
    keepCentered->setRawValue(true);
    QQuickItem* flyMap = _find(QStringLiteral("flightMap"));
    const auto centerOf = [](QQuickItem* map) {
        return QQmlProperty::read(map, QStringLiteral("center")).value<QGeoCoordinate>();
    };

    // The plan view opens where the fly view's map is.
    _click(_find(QStringLiteral("planViewButton")));
    QQuickItem* planMap = nullptr;
    QTRY_VERIFY((planMap = _find(QStringLiteral("planMap"))) && planMap->isVisible());
    const QGeoCoordinate planCenter = centerOf(planMap);
    QVERIFY(planCenter.distanceTo(centerOf(flyMap)) < 1.0);
    // The plan came from the vehicle at connect: it is the vehicle's, nothing waits to go up.
    QQuickItem* status = _find(QStringLiteral("planStatusText"));
    QVERIFY(status);
    QTest::qWait(1000);
    QVERIFY2(QQmlProperty::read(status, QStringLiteral("text")).toString().endsWith(QStringLiteral(" - on the vehicle")),
             qPrintable(QQmlProperty::read(status, QStringLiteral("text")).toString()));

    // The vehicle flies 400 m: the fly view's map follows it, the plan map stays put.
    const QGeoCoordinate start = _position;
    _position = start.atDistanceAndAzimuth(400, 45);
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->coordinate().distanceTo(_position) < 1.0, 30000);
    QTRY_VERIFY(centerOf(flyMap).distanceTo(_position) < 1.0);
    QTest::qWait(600);
    _grab(QStringLiteral("plan-vehicle-moved"));
    QVERIFY2(centerOf(planMap).distanceTo(planCenter) < 0.01,
             qPrintable(QStringLiteral("plan map moved by %1 m").arg(centerOf(planMap).distanceTo(planCenter))));

    // Panned by the operator, the plan map leaves the fly view's map where it was.
    QVERIFY(QQmlProperty::write(planMap, QStringLiteral("center"), QVariant::fromValue(start.atDistanceAndAzimuth(2000, 180))));
    QVERIFY(centerOf(flyMap).distanceTo(_position) < 1.0);

    // Opened again, the plan view starts at the fly view's map position.
    _click(_find(QStringLiteral("flyViewButton")));
    QTRY_VERIFY(_find(QStringLiteral("flyView"))->isVisible());
    _click(_find(QStringLiteral("planViewButton")));
    QTRY_VERIFY(planMap->isVisible());
    QVERIFY(centerOf(planMap).distanceTo(_position) < 1.0);

    _position = start;
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->coordinate().distanceTo(start) < 1.0, 30000);
    keepCentered->setRawValue(false);
    _click(_find(QStringLiteral("flyViewButton")));
    QTRY_VERIFY(_find(QStringLiteral("flyView"))->isVisible());
}

QString tst_MainWindow::_shownToolTip() const
{
    QList<QQuickItem*> pending{WindowTestSupport::windowRootItem(_window)};
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        if (!item->isVisible()) {
            continue;
        }
        if (item->inherits("QQuickPopupItem") && item->parentItem() && item->parentItem()->inherits("QQuickOverlay")
            && item->opacity() > 0) {
            // A tool tip's popup holds just its text.
            for (QQuickItem* text : item->findChildren<QQuickItem*>()) {
                if (text->inherits("QQuickText") && text->isVisible()) {
                    return QQmlProperty::read(text, QStringLiteral("text")).toString();
                }
            }
            QList<QQuickItem*> inner = item->childItems();
            while (!inner.isEmpty()) {
                QQuickItem* child = inner.takeFirst();
                if (child->inherits("QQuickText") && child->isVisible()) {
                    return QQmlProperty::read(child, QStringLiteral("text")).toString();
                }
                inner.append(child->childItems());
            }
        }
        pending.append(item->childItems());
    }
    return QString();
}

// A camera found after the vehicle: its heartbeat starts seconds after the vehicle's (the vehicle
// has been connected for far longer than 5 s here). The fly view's camera control comes up in
// place of the vehicle's simple camera trigger, which it shows until then.
void tst_MainWindow::lateCameraShowsItsControl()
{
    QVERIFY(_vehicle);
    QQuickItem* control = _find(QStringLiteral("photoVideoControl"));
    QVERIFY(control);
    QQuickItem* simpleShutter = _find(QStringLiteral("simpleCameraShutter"));
    QVERIFY(simpleShutter && simpleShutter->isVisible());
    QVERIFY(!_find(QStringLiteral("cameraShutter"))->isVisible());
    QVERIFY(!_vehicle->cameraManager()->currentCameraInstance());

    MockVehiclePeer cameraPeer(_linkPort, 1, 100, MAV_AUTOPILOT_INVALID, MAV_TYPE_CAMERA);
    QVERIFY(cameraPeer.isValid());
    cameraPeer.setMavlink2(true);
    MockCameraResponder camera(&cameraPeer);
    camera.setInfo(CAMERA_CAP_FLAGS_CAPTURE_IMAGE | CAMERA_CAP_FLAGS_CAPTURE_VIDEO, "Acme", "Late One");
    cameraPeer.startHeartbeats(1000);

    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->cameraManager()->cameras()->count() == 1, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(control->isVisible(), 30000);
    QVERIFY(QQmlProperty::read(control, QStringLiteral("camera")).value<QObject*>());
    QQuickItem* shutter = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((shutter = _find(QStringLiteral("cameraShutter"))) && shutter->isVisible(), 30000);
    QVERIFY(!simpleShutter->isVisible());
    _grab(QStringLiteral("fly-late-camera"));
    cameraPeer.stopHeartbeats();
}

// The telemetry bar shows icons; the pointer on a cell names its value.
void tst_MainWindow::valueGridCellsNameTheirFacts()
{
    QQuickItem* label = nullptr;
    QTRY_VERIFY((label = _find(QStringLiteral("instrumentValueLabel_0_0"))) && label->isVisible());
    QObject* data = QQmlProperty::read(label, QStringLiteral("instrumentValueData")).value<QObject*>();
    QVERIFY(data);
    QObject* fact = QQmlProperty::read(data, QStringLiteral("fact")).value<QObject*>();
    QVERIFY(fact);
    QString name = QQmlProperty::read(fact, QStringLiteral("shortDescription")).toString();
    if (name.isEmpty()) {
        name = QQmlProperty::read(fact, QStringLiteral("name")).toString();
    }
    QVERIFY(!name.isEmpty());

    const QPoint away = _find(QStringLiteral("flightMap"))->mapToScene(QPointF(20, 20)).toPoint();
    QTest::mouseMove(_window, away);
    QTRY_VERIFY(_shownToolTip().isEmpty());
    QTest::mouseMove(_window, label->mapToScene(QPointF(label->width() / 2.0, label->height() / 2.0)).toPoint());
    QTRY_COMPARE_WITH_TIMEOUT(_shownToolTip(), name, 10000);
    _grab(QStringLiteral("fly-value-tooltip"));

    // The value beside it says the same.
    QQuickItem* value = _find(QStringLiteral("instrumentValue_0_0"));
    QVERIFY(value && value->isVisible());
    QTest::mouseMove(_window, away);
    QTRY_VERIFY(_shownToolTip().isEmpty());
    QTest::mouseMove(_window, value->mapToScene(QPointF(value->width() / 2.0, value->height() / 2.0)).toPoint());
    QTRY_COMPARE_WITH_TIMEOUT(_shownToolTip(), name, 10000);
    QTest::mouseMove(_window, away);
}

int main(int argc, char* argv[])
{
    return WindowTestSupport::runWithVyrApplication(startXvfb(), argc, argv, [&](VyrApplication& app, const QString&) {
        tst_MainWindow test(&app);
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_MainWindow.moc"
