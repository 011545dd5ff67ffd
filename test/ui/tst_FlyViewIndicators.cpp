#include "AppSettings.h"
#include "AutopilotVersionResponder.h"
#include "FakeSecretStore.h"
#include "FactGroup.h"
#include "FlyViewSettings.h"
#include "LinkManager.h"
#include "MockMissionServer.h"
#include "MockParamServer.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "ParameterManager.h"
#include "RemoteIdSettings.h"
#include "SettingsManager.h"
#include "UDPLink.h"
#include "VehicleObjectAvoidance.h"
#include "Vehicle.h"
#include "VyrApplication.h"
#include "VyrToolbox.h"
#include "WindowTestSupport.h"
#include "XvfbServer.h"

#include <QProcess>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The fly view's indicators and overlays in the main window at 1280x800 on a real X server,
// fed by a scripted PX4 vehicle over loopback UDP with the real messages: the main status
// indicator's sensor list (SYS_STATUS), the Remote ID indicator (OPEN_DRONE_ID_ARM_STATUS), the
// terrain load progress (TERRAIN_REPORT), the proximity radar (DISTANCE_SENSOR), the obstacle
// overlay on the map (OBSTACLE_DISTANCE). Every check is made with the mouse where an operator
// uses one, under the OpenGL and the software renderer, with screenshots.
namespace {

constexpr double kVehicleLat = 47.397742;
constexpr double kVehicleLon = 8.545594;

bool colorNear(QRgb pixel, QColor expected, int tolerance = 40)
{
    return WindowTestSupport::colorNear(pixel, expected, tolerance);
}

/// Whether a pixel of the colour lies within radius pixels of the point.
bool colorAround(const QImage& image, QPointF point, QColor expected, int radius)
{
    return WindowTestSupport::colorAround(image, point, expected, radius, 40);
}

/// Whether a pixel of the colour lies inside the rectangle.
bool colorIn(const QImage& image, const QRectF& box, QColor expected)
{
    for (int y = int(box.top()); y < int(box.bottom()); ++y) {
        for (int x = int(box.left()); x < int(box.right()); ++x) {
            if (image.rect().contains(x, y) && colorNear(image.pixel(x, y), expected)) {
                return true;
            }
        }
    }
    return false;
}

const QColor kNear(0xff, 0x20, 0x20);
const QColor kMiddle(0xff, 0x99, 0x00);
const QColor kFar(0xff, 0xe0, 0x00);

} // namespace

class tst_FlyViewIndicators : public QObject
{
    Q_OBJECT

public:
    explicit tst_FlyViewIndicators(VyrApplication* app) : _app(app) {}

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void sensorListsInMainStatusDropDown();
    void remoteIdIndicatorRedUntilHeard();
    void terrainLoadProgress();
    void proximityRadarAroundVehicle();
    void obstacleOverlayOnMap();

private:
    QQuickItem* _find(const QString& objectName) const
    {
        return WindowTestSupport::findItem(_window->contentItem(), objectName, WindowTestSupport::ItemMatch::PreferVisible);
    }
    QQuickItem* _findAnywhere(const QString& objectName) const
    {
        return WindowTestSupport::findItem(WindowTestSupport::windowRootItem(_window), objectName,
                                           WindowTestSupport::ItemMatch::PreferVisible);
    }
    QImage      _grab(const QString& name) { return WindowTestSupport::grabWindow(_window, 300, _shots, name); }
    void        _click(QQuickItem* item) { WindowTestSupport::clickItem(_window, item, true); }
    void        _sendTelemetry();
    /// The active vehicle's point in the window.
    QPointF     _vehiclePoint() const;
    /// Zooms the map in with its own button until one metre takes at least that many pixels.
    void        _zoomIn(double minZoom);
    void        _setOverlaySetting(bool on);

    VyrApplication*                     _app;
    QQuickWindow*                       _window = nullptr;
    Vehicle*                            _vehicle = nullptr;
    quint16                             _linkPort = 0;
    std::unique_ptr<MockVehiclePeer>    _peer;
    std::unique_ptr<MockParamServer>    _params;
    std::unique_ptr<MockMissionServer>  _mission;
    std::unique_ptr<AutopilotVersionResponder> _version;
    QTimer                              _telemetryTimer;
    float                               _yaw = 0;
    QString                             _shots;
    FakeSecretStore                     _secrets;
    QTemporaryDir                       _mapCache;
};

void tst_FlyViewIndicators::initTestCase()
{
    _shots = WindowTestSupport::screenshotDir(QStringLiteral("fly-view-indicators"));
    QVERIFY(!_shots.isEmpty());
    WindowTestSupport::collectWarnings();
    QVERIFY(_mapCache.isValid());
    _window = WindowTestSupport::showMainWindow(_app, &_secrets, _mapCache.path());
    QVERIFY(_window);
    QCOMPARE(_window->size(), QSize(1280, 800));

    UDPLink* udpLink = WindowTestSupport::connectUdpLink(_app->toolbox()->linkManager(), QStringLiteral("Indicator test link"));
    QVERIFY(udpLink);
    _linkPort = udpLink->boundPort();
    _peer = WindowTestSupport::px4Autopilot(_linkPort, _version);
    QVERIFY(_peer);
    _params.reset(new MockParamServer(_peer.get()));
    // A vehicle whose setup is complete: the program stays in the fly view.
    _params->addSetupCompleteParams();
    _mission.reset(new MockMissionServer(_peer.get()));
    _peer->startHeartbeats(500);
    connect(&_telemetryTimer, &QTimer::timeout, this, &tst_FlyViewIndicators::_sendTelemetry);
    _telemetryTimer.start(200);

    MultiVehicleManager* vehicles = _app->toolbox()->multiVehicleManager();
    QTRY_VERIFY_WITH_TIMEOUT(vehicles->activeVehicle(), 30000);
    _vehicle = vehicles->activeVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->parameterManager()->parametersReady(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->coordinate().isValid(), 30000);
    QQuickItem* vehicleItem = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((vehicleItem = _find(QStringLiteral("activeVehicleMapItem"))) && vehicleItem->isVisible(), 30000);
}

void tst_FlyViewIndicators::cleanupTestCase()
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
    WindowTestSupport::stopCollectingWarnings();
    SettingsSecrets::setStore(nullptr);
}

void tst_FlyViewIndicators::cleanup()
{
    const QStringList warnings = WindowTestSupport::takeWarnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

void tst_FlyViewIndicators::_sendTelemetry()
{
    mavlink_message_t message;
    mavlink_msg_global_position_int_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, 0, qRound(kVehicleLat * 1e7),
                                              qRound(kVehicleLon * 1e7), 488000, 0, 0, 0, 0, 0);
    _peer->sendMessage(message);
    mavlink_msg_attitude_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, 0, 0, 0, _yaw, 0, 0, 0);
    _peer->sendMessage(message);
}

QPointF tst_FlyViewIndicators::_vehiclePoint() const
{
    QQuickItem* icon = _find(QStringLiteral("vehicleIcon"));
    return icon ? icon->mapToScene(QPointF(icon->width() / 2, icon->height() / 2)) : QPointF();
}

void tst_FlyViewIndicators::_zoomIn(double minZoom)
{
    QQuickItem* map = _find(QStringLiteral("flightMap"));
    QQuickItem* zoomIn = _find(QStringLiteral("zoomInButton"));
    QVERIFY(map && zoomIn);
    for (int i = 0; i < 25 && map->property("zoomLevel").toDouble() < minZoom; ++i) {
        _click(zoomIn);
    }
    QVERIFY(map->property("zoomLevel").toDouble() >= minZoom);
    // The map comes back to the vehicle.
    _click(_find(QStringLiteral("centerOnVehicleButton")));
    const QPointF centre = map->mapToScene(QPointF(map->width() / 2, map->height() / 2));
    QTRY_VERIFY_WITH_TIMEOUT(QLineF(_vehiclePoint(), centre).length() < 3, 30000);
}

void tst_FlyViewIndicators::_setOverlaySetting(bool on)
{
    _app->toolbox()->settingsManager()->flyViewSettings()->showObstacleDistanceOverlay()->setRawValue(on);
}

// SYS_STATUS's sensors in the main status indicator's drop-down: names and states side by side,
// faulty first, following each change the vehicle reports.
void tst_FlyViewIndicators::sensorListsInMainStatusDropDown()
{
    QQuickItem* indicator = _find(QStringLiteral("mainStatusIndicator"));
    QVERIFY(indicator && indicator->isVisible());
    // Gyro and GPS present and enabled; the GPS unhealthy; the magnetometer present, disabled.
    _peer->sendSysStatus(0x25, 0x21, 0x01);
    QObject* sensorInfo = _vehicle->sysStatusSensorInfoObject();
    QTRY_COMPARE_WITH_TIMEOUT(sensorInfo->property("sensorNames").toStringList(),
                              (QStringList{QStringLiteral("GPS"), QStringLiteral("Gyro"), QStringLiteral("Magnetometer")}), 30000);

    _click(indicator);
    QObject* popup = indicator->findChild<QObject*>(QStringLiteral("sensorStatusPopup"));
    QVERIFY(popup);
    QTRY_VERIFY(QQmlProperty::read(popup, QStringLiteral("opened")).toBool());
    const QStringList names{QStringLiteral("GPS"), QStringLiteral("Gyro"), QStringLiteral("Magnetometer")};
    const QStringList states{QStringLiteral("Error"), QStringLiteral("Normal"), QStringLiteral("Disabled")};
    for (int i = 0; i < names.count(); ++i) {
        QQuickItem* name = nullptr;
        QQuickItem* state = nullptr;
        QTRY_VERIFY((name = _findAnywhere(QStringLiteral("sensorName%1").arg(i))) && name->isVisible());
        QTRY_VERIFY((state = _findAnywhere(QStringLiteral("sensorState%1").arg(i))) && state->isVisible());
        QCOMPARE(QQmlProperty::read(name, QStringLiteral("text")).toString(), names[i]);
        QCOMPARE(QQmlProperty::read(state, QStringLiteral("text")).toString(), states[i]);
        // Side by side on one row, the state right of the name, inside the window (once the
        // drop-down has laid out its rows).
        QTRY_VERIFY(state->mapToScene(QPointF(0, 0)).x() >= name->mapToScene(QPointF(name->width(), 0)).x());
        const QPointF n = name->mapToScene(QPointF(0, name->height() / 2));
        const QPointF s = state->mapToScene(QPointF(0, state->height() / 2));
        QVERIFY2(qAbs(n.y() - s.y()) < 2, qPrintable(QStringLiteral("row %1: %2 vs %3").arg(i).arg(n.y()).arg(s.y())));
        QVERIFY2(s.x() >= n.x() + name->width(), qPrintable(QStringLiteral("row %1: name at %2 width %3, state at %4")
                                                             .arg(i).arg(n.x()).arg(name->width()).arg(s.x())));
        QVERIFY(s.x() + state->width() <= _window->width());
    }
    // The error stands out in red.
    QQuickItem* error = _findAnywhere(QStringLiteral("sensorState0"));
    const QColor errorColor = QQmlProperty::read(error, QStringLiteral("color")).value<QColor>();
    QVERIFY2(errorColor.red() > 150 && errorColor.green() < 100 && errorColor.blue() < 100, qPrintable(errorColor.name()));
    const QImage image = _grab(QStringLiteral("sensor-status"));
    QVERIFY2(colorIn(image, QRectF(error->mapToScene(QPointF(0, 0)), error->size()), errorColor), "the error is not drawn in red");

    // The GPS becomes healthy: the list follows while the drop-down is open.
    _peer->sendSysStatus(0x25, 0x21, 0x21);
    QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(_findAnywhere(QStringLiteral("sensorName0")), QStringLiteral("text")).toString(),
                              QStringLiteral("Gyro"), 30000);
    QCOMPARE(QQmlProperty::read(_findAnywhere(QStringLiteral("sensorState0")), QStringLiteral("text")).toString(), QStringLiteral("Normal"));
    QCOMPARE(QQmlProperty::read(_findAnywhere(QStringLiteral("sensorName1")), QStringLiteral("text")).toString(), QStringLiteral("GPS"));
    _grab(QStringLiteral("sensor-status-healthy"));
    // A click elsewhere closes it.
    QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, QPoint(700, 650));
    QTRY_VERIFY(!QQmlProperty::read(popup, QStringLiteral("opened")).toBool());
}

// The Remote ID indicator shows whenever Remote ID is enabled: red while the transmitter is not
// heard, green once it reports good to arm, and red again when it falls silent.
void tst_FlyViewIndicators::remoteIdIndicatorRedUntilHeard()
{
    Fact* enable = _app->toolbox()->settingsManager()->remoteIdSettings()->enableRemoteID();
    QVERIFY(enable->rawValue().toBool());
    QQuickItem* indicator = _find(QStringLiteral("remoteIdIndicator"));
    QVERIFY(indicator);
    QTRY_VERIFY(indicator->isVisible());
    // Red: "#aa1200" on the light tool bar, the palette's lighter red on the dark one.
    const QColor red = QQmlProperty::read(indicator, QStringLiteral("timedOutColor")).value<QColor>();
    QVERIFY2(red.red() > 2 * red.green() && red.red() > 2 * red.blue(), qPrintable(red.name()));
    QCOMPARE(QQmlProperty::read(indicator, QStringLiteral("iconColor")).value<QColor>(), red);
    QImage image = _grab(QStringLiteral("remote-id-not-heard"));
    const QRectF box(indicator->mapToScene(QPointF(0, 0)), indicator->size());
    QVERIFY2(colorIn(image, box, red), "the indicator is not red");

    _peer->sendOpenDroneIdArmStatus(0, QByteArray());
    QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(indicator, QStringLiteral("iconColor")).value<QColor>(),
                              QColor(QStringLiteral("#39ff14")), 30000);
    image = _grab(QStringLiteral("remote-id-good"));
    QVERIFY2(colorIn(image, box, QColor(0x39, 0xff, 0x14)), "the indicator is not green");
    // Silent for more than five seconds: red again.
    QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(indicator, QStringLiteral("iconColor")).value<QColor>(),
                              QQmlProperty::read(indicator, QStringLiteral("timedOutColor")).value<QColor>(), 30000);

    // Switched off: no indicator; on again: back.
    enable->setRawValue(false);
    QTRY_VERIFY(!indicator->isVisible());
    enable->setRawValue(true);
    QTRY_VERIFY(indicator->isVisible());
}

// TERRAIN_REPORT's pending and loaded blocks as a progress bar while blocks are pending.
void tst_FlyViewIndicators::terrainLoadProgress()
{
    QQuickItem* progress = _find(QStringLiteral("terrainLoadProgress"));
    QVERIFY(progress);
    QVERIFY(!progress->isVisible());

    _peer->sendTerrainReport(kVehicleLat, kVehicleLon, 10, 30);
    QTRY_VERIFY_WITH_TIMEOUT(progress->isVisible(), 30000);
    QQuickItem* bar = _find(QStringLiteral("terrainLoadProgressBar"));
    QQuickItem* label = _find(QStringLiteral("terrainLoadLabel"));
    QVERIFY(bar && label);
    QTRY_COMPARE(QQmlProperty::read(bar, QStringLiteral("value")).toDouble(), 0.75);
    QCOMPARE(QQmlProperty::read(label, QStringLiteral("text")).toString(), QStringLiteral("Terrain Load: 30 of 40 blocks"));
    // Clear of the value grid above it and inside the window.
    QQuickItem* grid = _find(QStringLiteral("instrumentValueGrid"));
    QVERIFY(grid);
    const QPointF top = progress->mapToScene(QPointF(0, 0));
    QVERIFY(top.y() >= grid->mapToScene(QPointF(0, grid->height())).y());
    QVERIFY(top.x() >= 0 && top.x() + progress->width() <= _window->width());
    _grab(QStringLiteral("terrain-load"));

    _peer->sendTerrainReport(kVehicleLat, kVehicleLon, 2, 38);
    QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(bar, QStringLiteral("value")).toDouble(), 0.95, 30000);
    // All loaded: the bar goes.
    _peer->sendTerrainReport(kVehicleLat, kVehicleLon, 0, 40);
    QTRY_VERIFY_WITH_TIMEOUT(!progress->isVisible(), 30000);
}

// DISTANCE_SENSOR readings around the vehicle: one arc and distance per horizontal direction
// that sees an obstacle, at its distance to the map's scale, turning with the vehicle's
// heading; a reading at the sensor's maximum sees nothing, and a downward sensor draws nothing.
// The readings stay clear of the value grid.
void tst_FlyViewIndicators::proximityRadarAroundVehicle()
{
    QQuickItem* radar = _find(QStringLiteral("proximityRadar"));
    QVERIFY(radar);
    QVERIFY(!radar->isVisible());
    // Only the downward range finder: no radar.
    _peer->sendDistanceSensor(MAV_SENSOR_ROTATION_PITCH_270, 120, 10, 1000);
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->distanceSensorFactGroup()->telemetryAvailable(), 30000);
    QTest::qWait(300);
    QVERIFY(!radar->isVisible());

    // A 20 m sensor: front 6 m, right 16 m; behind and to the left it sees nothing (its maximum).
    _peer->sendDistanceSensor(MAV_SENSOR_ROTATION_NONE, 600, 10, 2000);
    _peer->sendDistanceSensor(MAV_SENSOR_ROTATION_YAW_90, 1600, 10, 2000);
    _peer->sendDistanceSensor(MAV_SENSOR_ROTATION_YAW_180, 2000, 10, 2000);
    _peer->sendDistanceSensor(MAV_SENSOR_ROTATION_YAW_270, 2000, 10, 2000);
    QTRY_VERIFY_WITH_TIMEOUT(radar->isVisible(), 30000);
    QQuickItem* front = nullptr;
    QQuickItem* right = nullptr;
    QTRY_VERIFY((front = _find(QStringLiteral("proximityReading0"))) && front->isVisible());
    QTRY_VERIFY((right = _find(QStringLiteral("proximityReading2"))) && right->isVisible());
    QCOMPARE(QQmlProperty::read(front, QStringLiteral("text")).toString(), QStringLiteral("6.0 m"));
    QCOMPARE(QQmlProperty::read(right, QStringLiteral("text")).toString(), QStringLiteral("16.0 m"));
    QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(radar, QStringLiteral("obstacleCount")).toInt(), 2, 30000);
    QVERIFY(!_find(QStringLiteral("proximityReading4"))->isVisible());
    QVERIFY(!_find(QStringLiteral("proximityReading6"))->isVisible());

    // Close enough to tell metres apart; north-up, heading north.
    _zoomIn(20);
    const QPointF centre = _vehiclePoint();
    QTRY_VERIFY(QLineF(centre, radar->mapToScene(QQmlProperty::read(radar, QStringLiteral("centre")).toPointF())).length() < 2);
    // The map's own scale at the vehicle: one metre east.
    QQuickItem* map = _find(QStringLiteral("flightMap"));
    const QGeoCoordinate here(kVehicleLat, kVehicleLon);
    const double scale = QLineF(WindowTestSupport::mapScenePoint(map, here),
                                WindowTestSupport::mapScenePoint(map, here.atDistanceAndAzimuth(100, 90))).length() / 100;
    QVERIFY(qAbs(QQmlProperty::read(radar, QStringLiteral("pixelsPerMeter")).toDouble() - scale) < scale * 0.02);
    QVERIFY(6 * scale > 30);    // clear of the vehicle's icon
    QVERIFY(centre.y() - 20 * scale > 0);
    auto middle = [](QQuickItem* item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)); };
    QTRY_VERIFY(qAbs(middle(front).x() - centre.x()) < 3 && middle(front).y() < centre.y() - 6 * scale);
    QVERIFY(qAbs(middle(right).y() - centre.y()) < 3 && middle(right).x() > centre.x() + 16 * scale);
    QImage image = _grab(QStringLiteral("proximity-radar"));
    QVERIFY2(colorAround(image, centre + QPointF(0, -6 * scale), kNear, 3), "no near arc in front, 6 m out");
    QVERIFY2(colorAround(image, centre + QPointF(16 * scale, 0), kFar, 3), "no far arc to the right, 16 m out");
    // Nothing where the sensor sees nothing, nor at the old fixed ring.
    QVERIFY(!colorAround(image, centre + QPointF(0, 20 * scale), kFar, 4));
    QVERIFY(!colorAround(image, centre + QPointF(-20 * scale, 0), kFar, 4));
    QVERIFY(!colorAround(image, centre + QPointF(-6 * scale, 0), kNear, 3));

    // Turned east: the front reading is now right of the vehicle.
    _yaw = float(M_PI / 2);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(middle(front).y() - centre.y()) < 3 && middle(front).x() > centre.x(), 30000);
    image = _grab(QStringLiteral("proximity-radar-east"));
    QVERIFY2(colorAround(image, centre + QPointF(6 * scale, 0), kNear, 3), "the front arc did not turn");
    QVERIFY(!colorAround(image, centre + QPointF(0, -6 * scale), kNear, 3));
    _yaw = 0;
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(middle(front).x() - centre.x()) < 3, 30000);

    // The vehicle just below the value grid: the front distance that would fall under the grid
    // shows below it.
    QQuickItem* grid = _find(QStringLiteral("instrumentValueGrid"));
    QVERIFY(grid && grid->isVisible());
    const QRectF gridRect = grid->mapRectToScene(QRectF(0, 0, grid->width(), grid->height()));
    const QPointF wanted(gridRect.center().x(), gridRect.bottom() + 3 * scale);
    const QPointF mapCentre = map->mapToScene(QPointF(map->width() / 2, map->height() / 2));
    QVERIFY(QQmlProperty::write(map, QStringLiteral("center"),
                                QVariant::fromValue(WindowTestSupport::mapCoordinateAt(map, mapCentre + (centre - wanted)))));
    QTRY_VERIFY_WITH_TIMEOUT(QLineF(_vehiclePoint(), wanted).length() < 3, 10000);
    QTRY_VERIFY(front->isVisible() && front->mapToScene(QPointF(0, 0)).y() >= gridRect.bottom() - 0.5);
    _grab(QStringLiteral("proximity-radar-below-grid"));

    // Nothing seen any more (every reading at the maximum): no arcs, no distances.
    _peer->sendDistanceSensor(MAV_SENSOR_ROTATION_NONE, 2000, 10, 2000);
    _peer->sendDistanceSensor(MAV_SENSOR_ROTATION_YAW_90, 2000, 10, 2000);
    QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(radar, QStringLiteral("obstacleCount")).toInt(), 0, 30000);
    QVERIFY(!front->isVisible() && !right->isVisible());
    _click(_find(QStringLiteral("centerOnVehicleButton")));
    QTRY_VERIFY_WITH_TIMEOUT(QLineF(_vehiclePoint(), centre).length() < 3, 30000);
    image = _grab(QStringLiteral("proximity-radar-nothing-seen"));
    QVERIFY(!colorAround(image, centre + QPointF(0, -6 * scale), kNear, 3));
    QVERIFY(!colorAround(image, centre + QPointF(16 * scale, 0), kFar, 3));
}

// OBSTACLE_DISTANCE on the map, under the fly view's setting: the sectors at their distances
// around the vehicle, coloured by nearness; a report without a sector width draws nothing.
void tst_FlyViewIndicators::obstacleOverlayOnMap()
{
    QQuickItem* overlay = _find(QStringLiteral("obstacleDistanceMapOverlay"));
    QVERIFY(overlay);
    _setOverlaySetting(false);
    // A 20 m sensor: an obstacle 6 m ahead (sector 0) and 15 m behind (sector 36 of 5 degrees).
    QVector<uint16_t> distances(72, UINT16_MAX);
    distances[0]  = 600;
    distances[36] = 1500;
    distances[18] = 2001;   // beyond the range: nothing seen
    _peer->sendObstacleDistance(distances, 5, 0, 20, 2000, 0);
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->objectAvoidance()->available(), 30000);
    QTest::qWait(300);
    QVERIFY(!overlay->isVisible());

    // The operator switches the overlay on in the application settings.
    _setOverlaySetting(true);
    QTRY_VERIFY(overlay->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(overlay, QStringLiteral("drawnSectors")).toInt(), 2, 30000);
    QQuickItem* rangeLabel = WindowTestSupport::findItem(overlay, QStringLiteral("obstacleRangeLabel"));
    QVERIFY(rangeLabel && rangeLabel->isVisible());
    QCOMPARE(QQmlProperty::read(rangeLabel, QStringLiteral("text")).toString(), QStringLiteral("20.0 m"));

    _zoomIn(20);
    // Pixels per metre along the parallel, as the map draws it.
    QTRY_VERIFY(QQmlProperty::read(overlay, QStringLiteral("_pixelsPerMeter")).toDouble() > 2);
    const QPointF centre = _vehiclePoint();
    QTRY_VERIFY(QLineF(centre, overlay->mapToScene(QQmlProperty::read(overlay, QStringLiteral("_centre")).toPointF())).length() < 3);
    QImage image = _grab(QStringLiteral("obstacles-map"));
    const double scale = QQmlProperty::read(overlay, QStringLiteral("_pixelsPerMeter")).toDouble();
    QVERIFY(6 * scale > 30);   // clear of the vehicle's icon
    QVERIFY2(colorAround(image, centre + QPointF(0, -6 * scale), kNear, 3), "no near obstacle ahead");
    QVERIFY2(colorAround(image, centre + QPointF(0, 15 * scale), kFar, 3), "no far obstacle behind");
    QVERIFY(!colorAround(image, centre + QPointF(6 * scale, 0), kNear, 3));
    QVERIFY(!colorAround(image, centre + QPointF(15 * scale, 0), kFar, 3));
    // The range ring's label sits on the ring above the vehicle.
    QVERIFY(qAbs(rangeLabel->mapToScene(QPointF(0, rangeLabel->height())).y() - (centre.y() - 20 * scale)) < 3);

    // A sector width of 0 (neither field set): nothing drawn.
    _peer->sendObstacleDistance(distances, 0, 0, 20, 2000, 0);
    QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(overlay, QStringLiteral("drawnSectors")).toInt(), 0, 30000);
    image = _grab(QStringLiteral("obstacles-map-no-increment"));
    QVERIFY(!colorAround(image, centre + QPointF(0, -6 * scale), kNear, 3));
    // The float width wins: 2.5 degrees, so sector 36 lies at 90 degrees, to the right.
    _peer->sendObstacleDistance(distances, 5, 2.5f, 20, 2000, 0);
    QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(overlay, QStringLiteral("drawnSectors")).toInt(), 2, 30000);
    QTest::qWait(400);
    image = _grab(QStringLiteral("obstacles-map-float-increment"));
    QVERIFY2(colorAround(image, centre + QPointF(15 * scale, 0), kFar, 3), "no far obstacle to the right");

    // Off again: the overlay goes.
    _setOverlaySetting(false);
    QTRY_VERIFY(!overlay->isVisible());
}

int main(int argc, char* argv[])
{
    std::unique_ptr<QProcess> xvfb = startXvfb();
    if (!qEnvironmentVariableIsSet("LIBGL_ALWAYS_SOFTWARE")) {
        qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    }
    return WindowTestSupport::runWithVyrApplication(std::move(xvfb), argc, argv, [&](VyrApplication& app, const QString&) {
        tst_FlyViewIndicators test(&app);
        const int result = QTest::qExec(&test, argc, argv);
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
        app.exec();
        return result;
    });
}

#include "tst_FlyViewIndicators.moc"
