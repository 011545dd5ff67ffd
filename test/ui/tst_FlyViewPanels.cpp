#include "AutopilotVersionResponder.h"
#include "FakeSecretStore.h"
#include "LinkManager.h"
#include "MockCommandResponder.h"
#include "MockMissionServer.h"
#include "MockParamServer.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "QmlObjectListModel.h"
#include "UDPLink.h"
#include "Vehicle.h"
#include "VyrApplication.h"
#include "VyrMapEngine.h"
#include "VyrMapUrlEngine.h"
#include "VyrToolbox.h"
#include "WindowTestSupport.h"
#include "XvfbServer.h"

#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtTest>

#include <memory>

// The fly view's panels and map drawings in the main window at 1280x800 on a real X server,
// against a scripted ArduPlane on loopback UDP that speaks the real messages: the resume
// question above the value grid and answered by Cancel and Escape, the confirmation naming its
// vehicle while several are connected, the altitude field stepping from what it shows, the
// Jump To Item confirmation clear of the marker clicked, the mission's leg back home, the map
// finding the plane once its GPS has a fix, the gimbal controls and the terrain notice when
// no terrain can be had.
namespace {

const QGeoCoordinate kHome(47.397742, 8.545594, 488.0);
/// Where ArduPlane's own reckoning puts it before its GPS has a fix: a few metres off 0,0.
const QGeoCoordinate kNoFixPosition(0.00003, 0.00002, 0.0);
constexpr double kRelativeAltitude = 60.0;
// ArduPlane's custom modes.
constexpr uint32_t kPlaneAuto = 10;
constexpr uint32_t kPlaneLoiter = 12;

QRectF sceneRect(QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

QPointF sceneCentre(QQuickItem* item)
{
    return sceneRect(item).center();
}

/// A plain PX4 quadrotor (system 2) joining over a link of its own.
struct SecondVehicle {
    UDPLink*                                    link = nullptr;
    std::unique_ptr<MockVehiclePeer>            peer;
    std::unique_ptr<AutopilotVersionResponder>  version;
    std::unique_ptr<MockParamServer>            params;
    std::unique_ptr<MockMissionServer>          mission;

    bool start(LinkManager* links)
    {
        link = WindowTestSupport::connectUdpLink(links, QStringLiteral("Panels second vehicle link"));
        if (!link) {
            return false;
        }
        peer = WindowTestSupport::px4Autopilot(link->boundPort(), version);
        if (!peer) {
            return false;
        }
        peer->setSystemId(2);
        params.reset(new MockParamServer(peer.get()));
        params->addSetupCompleteParams();
        mission.reset(new MockMissionServer(peer.get()));
        peer->startHeartbeats(300);
        return true;
    }
    void stop()
    {
        if (peer) {
            peer->stopHeartbeats();
        }
        if (link) {
            link->disconnect();
            link = nullptr;
        }
    }
};

} // namespace

class tst_FlyViewPanels : public QObject
{
    Q_OBJECT

public:
    explicit tst_FlyViewPanels(VyrApplication* app) : _app(app) {}

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void mapFindsThePlaneAtItsFirstFix_data();
    void mapFindsThePlaneAtItsFirstFix();
    void returnLegDrawnWithItsArrow();
    void resumeQuestionAboveTheGrid_data();
    void resumeQuestionAboveTheGrid();
    void confirmationNamesItsVehicle();
    void altitudeStepsFromTheShownValue_data();
    void altitudeStepsFromTheShownValue();
    void jumpToItemLeavesTheMarkerInView();
    void gimbalSteeredFromItsControls_data();
    void gimbalSteeredFromItsControls();
    void terrainNoticeEndsWhenNoTerrain();

private:
    bool        _connect(const QList<MockMissionServer::Item>& mission);
    bool        _disconnect();
    void        _sendTelemetry();
    QQuickItem* _find(const QString& objectName) const
    {
        return WindowTestSupport::findItem(WindowTestSupport::windowRootItem(_window), objectName,
                                           WindowTestSupport::ItemMatch::PreferVisible);
    }
    QImage      _grab(const QString& name) { return WindowTestSupport::grabWindow(_window, 300, _shots, name); }
    void        _click(QQuickItem* item) { WindowTestSupport::clickItem(_window, item, true); }
    QGeoCoordinate _mapCentre() const;
    /// The scripted plane's mission: home, four waypoints going north-east, then a return.
    static QList<MockMissionServer::Item> _missionWithReturn();
    /// Waits for the mission marker labelled `label`; null when it does not show.
    QQuickItem* _marker(const QString& label) const;
    QList<mavlink_command_long_t> _commandsOf(uint16_t command) const;
    bool        _landedStateAsked() const;
    void        _fly(bool inAir);
    void        _closeMessages();

    VyrApplication*                     _app;
    QQuickWindow*                       _window = nullptr;
    std::unique_ptr<MockVehiclePeer>    _peer;
    std::unique_ptr<MockParamServer>    _params;
    std::unique_ptr<MockMissionServer>  _mission;
    std::unique_ptr<MockCommandResponder> _commands;
    std::unique_ptr<AutopilotVersionResponder> _version;
    QTimer                              _telemetryTimer;
    Vehicle*                            _vehicle = nullptr;
    // What the scripted plane reports.
    QGeoCoordinate                      _position = kHome;
    bool                                _gpsReported = true;
    uint8_t                             _fixType = GPS_FIX_TYPE_3D_FIX;
    uint32_t                            _customMode = kPlaneLoiter;
    bool                                _armed = false;
    bool                                _inAir = false;
    QString                             _shots;
    FakeSecretStore                     _secrets;
    QTemporaryDir                       _mapCache;
};

void tst_FlyViewPanels::initTestCase()
{
    _shots = WindowTestSupport::screenshotDir(QStringLiteral("fly-view-panels"));
    QVERIFY(!_shots.isEmpty());
    WindowTestSupport::collectWarnings();
    // No map or terrain service is reached.
    QVERIFY(WindowTestSupport::keepMapServicesOffline() != 0);
    QVERIFY(_mapCache.isValid());
    _window = WindowTestSupport::showMainWindow(_app, &_secrets, _mapCache.path());
    QVERIFY(_window);
    QCOMPARE(_window->size(), QSize(1280, 800));
    connect(&_telemetryTimer, &QTimer::timeout, this, &tst_FlyViewPanels::_sendTelemetry);
}

void tst_FlyViewPanels::cleanupTestCase()
{
    QVERIFY(_disconnect());
    VyrMapEngine::deleteInstance();
    WindowTestSupport::stopCollectingWarnings();
}

void tst_FlyViewPanels::cleanup()
{
    const QStringList warnings = WindowTestSupport::takeWarnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

QList<MockMissionServer::Item> tst_FlyViewPanels::_missionWithReturn()
{
    QList<MockMissionServer::Item> mission;
    // ArduPilot keeps home as its item 0.
    mission.append(MockMissionServer::makeItem(MAV_MISSION_TYPE_MISSION, 0, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL, 0, 0, 0, 0,
                                               qRound(kHome.latitude() * 1e7), qRound(kHome.longitude() * 1e7), 488));
    for (int seq = 1; seq <= 4; seq++) {
        const QGeoCoordinate point = kHome.atDistanceAndAzimuth(250.0 * seq, seq % 2 ? 30 : 60);
        mission.append(MockMissionServer::makeItem(MAV_MISSION_TYPE_MISSION, seq, MAV_CMD_NAV_WAYPOINT,
                                                   MAV_FRAME_GLOBAL_RELATIVE_ALT_INT, 0, 0, 0, 0,
                                                   qRound(point.latitude() * 1e7), qRound(point.longitude() * 1e7), 80));
    }
    mission.append(MockMissionServer::makeItem(MAV_MISSION_TYPE_MISSION, 5, MAV_CMD_NAV_RETURN_TO_LAUNCH,
                                               MAV_FRAME_MISSION, 0, 0, 0, 0, 0, 0, 0));
    return mission;
}

bool tst_FlyViewPanels::_landedStateAsked() const
{
    for (const mavlink_command_long_t& command : _commands->commands()) {
        if (command.command == MAV_CMD_SET_MESSAGE_INTERVAL && command.param1 == MAVLINK_MSG_ID_EXTENDED_SYS_STATE
            && command.param2 > 0) {
            return true;
        }
    }
    return false;
}

QList<mavlink_command_long_t> tst_FlyViewPanels::_commandsOf(uint16_t command) const
{
    QList<mavlink_command_long_t> result;
    for (const mavlink_command_long_t& received : _commands->commands()) {
        if (received.command == command) {
            result.append(received);
        }
    }
    return result;
}

void tst_FlyViewPanels::_sendTelemetry()
{
    if (!_peer) {
        return;
    }
    _peer->sendHeartbeat(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED | (_armed ? MAV_MODE_FLAG_SAFETY_ARMED : 0), _customMode,
                         _inAir ? MAV_STATE_ACTIVE : MAV_STATE_STANDBY);
    mavlink_message_t message;
    if (_commands && _landedStateAsked()) {
        mavlink_msg_extended_sys_state_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, MAV_VTOL_STATE_UNDEFINED,
                                                 _inAir ? MAV_LANDED_STATE_IN_AIR : MAV_LANDED_STATE_ON_GROUND);
        _peer->sendMessage(message);
    }
    // The GPS report first: a vehicle whose GPS is heard says so before its position.
    if (_gpsReported) {
        const bool fix = _fixType >= GPS_FIX_TYPE_2D_FIX;
        mavlink_msg_gps_raw_int_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, 0, _fixType,
                                          fix ? qRound(_position.latitude() * 1e7) : 0, fix ? qRound(_position.longitude() * 1e7) : 0,
                                          0, 90, 120, 0, 0, fix ? 12 : 0, 0, 0, 0, 0, 0, 0);
        _peer->sendMessage(message);
    }
    const double relative = _inAir ? kRelativeAltitude : 0.0;
    mavlink_msg_global_position_int_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, 0,
                                              qRound(_position.latitude() * 1e7), qRound(_position.longitude() * 1e7),
                                              qRound((kHome.altitude() + relative) * 1000), qRound(relative * 1000),
                                              0, 0, 0, 0);
    _peer->sendMessage(message);
    if (_fixType >= GPS_FIX_TYPE_3D_FIX) {
        const float q[4] = {1, 0, 0, 0};
        mavlink_msg_home_position_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message,
                                            qRound(kHome.latitude() * 1e7), qRound(kHome.longitude() * 1e7),
                                            qRound(kHome.altitude() * 1000), 0, 0, 0, q, 0, 0, 0, 0);
        _peer->sendMessage(message);
    }
}

bool tst_FlyViewPanels::_connect(const QList<MockMissionServer::Item>& mission)
{
    _armed = false;
    _inAir = false;
    _customMode = kPlaneLoiter;
    UDPLink* link = WindowTestSupport::connectUdpLink(_app->toolbox()->linkManager(), QStringLiteral("Fly view panels link"));
    if (!link) {
        return false;
    }
    _peer.reset(new MockVehiclePeer(link->boundPort(), 1, MAV_COMP_ID_AUTOPILOT1, MAV_AUTOPILOT_ARDUPILOTMEGA, MAV_TYPE_FIXED_WING));
    if (!_peer->isValid()) {
        return false;
    }
    _peer->setMavlink2(true);
    _version.reset(new AutopilotVersionResponder(_peer.get(), 0,
                                                 MAV_PROTOCOL_CAPABILITY_MISSION_INT | MAV_PROTOCOL_CAPABILITY_MAVLINK2
                                                 | MAV_PROTOCOL_CAPABILITY_COMMAND_INT, 0x04050000u | 0xFF));
    _params.reset(new MockParamServer(_peer.get()));
    _params->setFloatValues(true);
    _params->addSetupCompleteParams();
    _mission.reset(new MockMissionServer(_peer.get()));
    _mission->setItems(MAV_MISSION_TYPE_MISSION, mission);
    _commands.reset(new MockCommandResponder(_peer.get()));
    _sendTelemetry();
    _telemetryTimer.start(200);

    MultiVehicleManager* manager = _app->toolbox()->multiVehicleManager();
    if (!QTest::qWaitFor([manager]() { return manager->activeVehicle() != nullptr; }, 30000)) {
        return false;
    }
    _vehicle = manager->activeVehicle();
    return QTest::qWaitFor([this]() { return _vehicle->initialPlanRequestComplete() && _vehicle->coordinate().isValid(); }, 30000);
}

bool tst_FlyViewPanels::_disconnect()
{
    _telemetryTimer.stop();
    _app->toolbox()->linkManager()->disconnectAll();
    MultiVehicleManager* manager = _app->toolbox()->multiVehicleManager();
    const bool gone = QTest::qWaitFor([manager]() { return !manager->activeVehicle(); }, 30000);
    _vehicle = nullptr;
    _commands.reset();
    _mission.reset();
    _params.reset();
    _version.reset();
    _peer.reset();
    return gone;
}

QGeoCoordinate tst_FlyViewPanels::_mapCentre() const
{
    return QQmlProperty::read(_find(QStringLiteral("flightMap")), QStringLiteral("center")).value<QGeoCoordinate>();
}

QQuickItem* tst_FlyViewPanels::_marker(const QString& label) const
{
    QQuickItem* found = nullptr;
    QTest::qWaitFor([&]() {
        for (QQuickItem* item : WindowTestSupport::findAllVisible(WindowTestSupport::windowRootItem(_window),
                                                                  QStringLiteral("missionItemIndicator"))) {
            if (QQmlProperty::read(item, QStringLiteral("label")).toString() == label) {
                found = item;
                return true;
            }
        }
        return false;
    }, 30000);
    return found;
}

void tst_FlyViewPanels::_fly(bool inAir)
{
    _armed = inAir;
    _inAir = inAir;
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->armed() == inAir && _vehicle->flying() == inAir, 15000);
}

void tst_FlyViewPanels::_closeMessages()
{
    // A new vehicle's message in the main window goes with its OK button.
    while (QTest::qWaitFor([this]() { return QQmlProperty::read(_window, QStringLiteral("messageDialogVisible")).toBool(); }, 3000)) {
        QQuickItem* ok = nullptr;
        QTRY_VERIFY((ok = WindowTestSupport::findButton(WindowTestSupport::windowRootItem(_window), QStringLiteral("OK"))));
        _click(ok);
        QTest::qWait(200);
    }
}

//-----------------------------------------------------------------------------

void tst_FlyViewPanels::mapFindsThePlaneAtItsFirstFix_data()
{
    QTest::addColumn<bool>("gpsHeardFirst");

    // Both orders in which a plane's first position and its first GPS report come.
    QTest::newRow("GPS reports no fix")     << true;
    QTest::newRow("position before any GPS report") << false;
}

// Before its fix the plane reckons itself a few metres off 0,0; the map waits for the fix (or
// comes back for it) and then shows the plane.
void tst_FlyViewPanels::mapFindsThePlaneAtItsFirstFix()
{
    QFETCH(bool, gpsHeardFirst);
    if (_vehicle) {
        QVERIFY(_disconnect());
    }
    // The map looks somewhere else first.
    QQuickItem* map = _find(QStringLiteral("flightMap"));
    QVERIFY(map);
    const QGeoCoordinate elsewhere(40.0, -3.7);
    QVERIFY(QQmlProperty::write(map, QStringLiteral("center"), QVariant::fromValue(elsewhere)));
    _position = kNoFixPosition;
    _fixType = GPS_FIX_TYPE_NO_FIX;
    _gpsReported = gpsHeardFirst;
    QVERIFY(_connect({}));
    QVERIFY(_vehicle->coordinate().distanceTo(kNoFixPosition) < 1);
    if (gpsHeardFirst) {
        // The reckoned position is not taken for the plane's place.
        QTRY_COMPARE_WITH_TIMEOUT(_vehicle->gpsFactGroup()->getFact(QStringLiteral("lock"))->rawValue().toInt(),
                                  int(GPS_FIX_TYPE_NO_FIX), 10000);
        QTest::qWait(1500);
        QVERIFY2(_mapCentre().distanceTo(elsewhere) < 1000, qPrintable(_mapCentre().toString()));
    }
    _grab(QStringLiteral("before-fix"));

    // The fix comes: the map shows the plane where it is.
    _gpsReported = true;
    _fixType = GPS_FIX_TYPE_3D_FIX;
    _position = kHome;
    QTRY_VERIFY2_WITH_TIMEOUT(_mapCentre().distanceTo(kHome) < 50,
                              qPrintable(QStringLiteral("map at %1, vehicle at %2, GPS lock %3").arg(_mapCentre().toString(),
                                  _vehicle->coordinate().toString(),
                                  _vehicle->gpsFactGroup()->getFact(QStringLiteral("lock"))->rawValue().toString())), 15000);
    _grab(QStringLiteral("at-first-fix"));

    // From then on the operator's own look at the map stays.
    const QGeoCoordinate looked = kHome.atDistanceAndAzimuth(3000, 270);
    QVERIFY(QQmlProperty::write(map, QStringLiteral("center"), QVariant::fromValue(looked)));
    _position = kHome.atDistanceAndAzimuth(20, 0);
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->coordinate().distanceTo(_position) < 1, 10000);
    QTest::qWait(500);
    QVERIFY(_mapCentre().distanceTo(looked) < 50);
    _position = kHome;
}

// The mission's return: the leg from its last waypoint home is drawn as the rest of the path,
// under the arrow that shows its way.
void tst_FlyViewPanels::returnLegDrawnWithItsArrow()
{
    QVERIFY(_disconnect());
    _position = kHome;
    _fixType = GPS_FIX_TYPE_3D_FIX;
    _gpsReported = true;
    QVERIFY(_connect(_missionWithReturn()));
    QQuickItem* leg = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((leg = _find(QStringLiteral("missionReturnLeg"))) && leg->isVisible(), 30000);
    const QVariantList path = QQmlProperty::read(leg, QStringLiteral("path")).toList();
    QCOMPARE(path.count(), 2);
    const QGeoCoordinate lastWaypoint = kHome.atDistanceAndAzimuth(250.0 * 4, 60);
    QVERIFY(path.first().value<QGeoCoordinate>().distanceTo(lastWaypoint) < 1);
    QVERIFY(path.last().value<QGeoCoordinate>().distanceTo(kHome) < 1);

    // On the screen: the path's colour a quarter of the way along the leg, where no arrow is.
    QQuickItem* map = _find(QStringLiteral("flightMap"));
    const QGeoCoordinate quarter = lastWaypoint.atDistanceAndAzimuth(lastWaypoint.distanceTo(kHome) / 4,
                                                                    lastWaypoint.azimuthTo(kHome));
    QVERIFY(QQmlProperty::write(map, QStringLiteral("center"), QVariant::fromValue(quarter)));
    QVERIFY(QQmlProperty::write(map, QStringLiteral("zoomLevel"), 16));
    QTest::qWait(300);
    const QColor lineColour = QQmlProperty::read(leg, QStringLiteral("line.color")).value<QColor>();
    const QImage image = _grab(QStringLiteral("return-leg"));
    QVERIFY2(WindowTestSupport::colorAround(image, WindowTestSupport::mapScenePoint(map, quarter), lineColour, 3, 40),
             "no line on the return leg");
}

void tst_FlyViewPanels::resumeQuestionAboveTheGrid_data()
{
    QTest::addColumn<bool>("escape");

    QTest::newRow("Cancel") << false;
    QTest::newRow("Escape") << true;
}

// An interrupted mission offers its resume; the question stands above the value grid, and
// Cancel (on the grid's place) or Escape answers it.
void tst_FlyViewPanels::resumeQuestionAboveTheGrid()
{
    QFETCH(bool, escape);
    QVERIFY(_vehicle);
    // The plane flew its mission up to item 2 and came down.
    _customMode = kPlaneAuto;
    _mission->sendMissionCurrent(2);
    QQuickItem* resume = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((resume = _find(QStringLiteral("resumeMissionButton"))) && resume->isVisible(), 30000);
    _customMode = kPlaneLoiter;
    _click(resume);
    QQuickItem* question = _find(QStringLiteral("resumeMissionConfirm"));
    QTRY_VERIFY(question && question->isVisible());
    QVERIFY(!resume->isVisible());
    QQuickItem* cancel = _find(QStringLiteral("resumeMissionCancel"));
    QQuickItem* grid = _find(QStringLiteral("instrumentValueGrid"));
    QVERIFY(cancel && grid && grid->isVisible());
    // The question reaches over the grid's place at this window size.
    QVERIFY(sceneRect(question).intersects(sceneRect(grid)));
    QImage image = _grab(escape ? QStringLiteral("resume-question-escape") : QStringLiteral("resume-question-cancel"));
    // The question is drawn over the grid: its Cancel shows the button's own face, not the grid.
    const QRectF overlap = sceneRect(question).intersected(sceneRect(grid));
    QVERIFY(WindowTestSupport::colorAround(image, overlap.topLeft() + QPointF(4, 4),
                                           QQmlProperty::read(question, QStringLiteral("color")).value<QColor>(), 2, 10));

    if (escape) {
        QTest::keyClick(_window, Qt::Key_Escape);
    } else {
        _click(cancel);
    }
    QTRY_VERIFY(!question->isVisible());
    QTRY_VERIFY(resume->isVisible());
    // Nothing went to the vehicle.
    QVERIFY(_peer->received(MAVLINK_MSG_ID_MISSION_COUNT).isEmpty());
}

// With a second vehicle connected the confirmation says which vehicle it is about; alone again,
// the text is plain.
void tst_FlyViewPanels::confirmationNamesItsVehicle()
{
    QVERIFY(_vehicle);
    MultiVehicleManager* manager = _app->toolbox()->multiVehicleManager();
    SecondVehicle second;
    QVERIFY(second.start(_app->toolbox()->linkManager()));
    QTRY_VERIFY_WITH_TIMEOUT(manager->getVehicleById(2) && manager->getVehicleById(2)->isInitialConnectComplete(), 60000);
    _closeMessages();
    QTRY_COMPARE(manager->activeVehicle(), _vehicle);

    QQuickItem* arm = _find(QStringLiteral("guidedAction1"));
    QTRY_VERIFY(arm && arm->isVisible() && arm->isEnabled());
    _click(arm);
    QQuickItem* confirm = _find(QStringLiteral("guidedActionConfirm"));
    QQuickItem* message = _find(QStringLiteral("guidedConfirmMessage"));
    QTRY_VERIFY(confirm->isVisible());
    QCOMPARE(QQmlProperty::read(message, QStringLiteral("text")).toString(), QStringLiteral("Vehicle 1: Arm the vehicle."));
    _grab(QStringLiteral("confirm-names-vehicle"));
    // Escape drops it.
    QTest::keyClick(_window, Qt::Key_Escape);
    QTRY_VERIFY(!confirm->isVisible());
    QVERIFY(!_vehicle->armed());

    second.stop();
    QTRY_VERIFY_WITH_TIMEOUT(manager->vehicles()->count() == 1, 30000);
    _closeMessages();
    QTRY_COMPARE(manager->activeVehicle(), _vehicle);
    _click(_find(QStringLiteral("guidedAction1")));
    QTRY_VERIFY(confirm->isVisible());
    QCOMPARE(QQmlProperty::read(message, QStringLiteral("text")).toString(), QStringLiteral("Arm the vehicle."));
    _click(_find(QStringLiteral("guidedCancel")));
    QTRY_VERIFY(!confirm->isVisible());
}

void tst_FlyViewPanels::altitudeStepsFromTheShownValue_data()
{
    QTest::addColumn<bool>("button");
    QTest::addColumn<bool>("up");
    QTest::addColumn<double>("sent");

    // The field steps by a metre from the 70 typed, not from the 60 the vehicle flies at.
    QTest::newRow("+ button")   << true  << true  << 71.0;
    QTest::newRow("- button")   << true  << false << 69.0;
    QTest::newRow("Up key")     << false << true  << 71.0;
}

void tst_FlyViewPanels::altitudeStepsFromTheShownValue()
{
    QFETCH(bool, button);
    QFETCH(bool, up);
    QFETCH(double, sent);
    QVERIFY(_vehicle);
    _fly(true);
    QTRY_COMPARE_WITH_TIMEOUT(_vehicle->altitudeRelative()->rawValue().toDouble(), kRelativeAltitude, 10000);
    QQuickItem* change = _find(QStringLiteral("guidedAction8"));
    QTRY_VERIFY(change && change->isVisible() && change->isEnabled());
    _click(change);
    QQuickItem* confirm = _find(QStringLiteral("guidedActionConfirm"));
    QTRY_VERIFY(confirm->isVisible());
    QQuickItem* spin = _find(QStringLiteral("guidedAltitude"));
    QVERIFY(spin && spin->isVisible());
    auto* field = QQmlProperty::read(spin, QStringLiteral("contentItem")).value<QQuickItem*>();
    QVERIFY(field);
    QCOMPARE(QQmlProperty::read(field, QStringLiteral("text")).toString(), QStringLiteral("60.0"));
    WindowTestSupport::typeInto(_window, field, QStringLiteral("70"));

    if (button) {
        QObject* indicatorGroup = QQmlProperty::read(spin, up ? QStringLiteral("up") : QStringLiteral("down")).value<QObject*>();
        QVERIFY(indicatorGroup);
        auto* indicator = QQmlProperty::read(indicatorGroup, QStringLiteral("indicator")).value<QQuickItem*>();
        QVERIFY(indicator && indicator->isVisible());
        WindowTestSupport::clickItem(_window, indicator);
    } else {
        QTest::keyClick(_window, up ? Qt::Key_Up : Qt::Key_Down);
    }
    const QString shown = QString::number(sent, 'f', 1);
    QTRY_COMPARE(QQmlProperty::read(field, QStringLiteral("text")).toString(), shown);
    _grab(QStringLiteral("altitude-stepped-%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'))));

    // Slid to confirm: the vehicle is sent the altitude shown.
    _peer->clearReceived();
    QQuickItem* handle = _find(QStringLiteral("guidedSliderHandle"));
    QQuickItem* slider = _find(QStringLiteral("guidedSlider"));
    QVERIFY(handle && slider);
    const QPointF start = sceneCentre(handle);
    WindowTestSupport::dragMouse(_window, start, start + QPointF(slider->width() - handle->width() + 10, 0));
    QTRY_VERIFY(!confirm->isVisible());
    // ArduPilot is sent the change from where it flies, downwards positive.
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_SET_POSITION_TARGET_LOCAL_NED, 1, 10000));
    const QList<mavlink_message_t> targets = _peer->received(MAVLINK_MSG_ID_SET_POSITION_TARGET_LOCAL_NED);
    QCOMPARE(targets.count(), 1);
    mavlink_set_position_target_local_ned_t target;
    mavlink_msg_set_position_target_local_ned_decode(&targets.first(), &target);
    QCOMPARE(int(target.coordinate_frame), int(MAV_FRAME_LOCAL_OFFSET_NED));
    QVERIFY2(qAbs(target.z + (sent - kRelativeAltitude)) < 0.05, qPrintable(QString::number(target.z)));
}

// Jump To Item asked from a marker where the confirmation would stand: the confirmation moves
// so the marker clicked stays in sight.
void tst_FlyViewPanels::jumpToItemLeavesTheMarkerInView()
{
    QVERIFY(_vehicle);
    QQuickItem* map = _find(QStringLiteral("flightMap"));
    QQuickItem* marker = _marker(QStringLiteral("3"));
    QVERIFY(marker);
    QQuickItem* dot = QQmlProperty::read(marker, QStringLiteral("sourceItem")).value<QQuickItem*>();
    QVERIFY(dot);
    QVERIFY(QQmlProperty::write(map, QStringLiteral("zoomLevel"), 15));
    QVERIFY(QQmlProperty::write(map, QStringLiteral("center"),
                                QVariant::fromValue(QQmlProperty::read(marker, QStringLiteral("coordinate")).value<QGeoCoordinate>())));
    QTest::qWait(300);
    _click(dot);
    QQuickItem* confirm = _find(QStringLiteral("guidedActionConfirm"));
    QTRY_VERIFY(confirm->isVisible());
    QCOMPARE(QQmlProperty::read(_find(QStringLiteral("guidedConfirmTitle")), QStringLiteral("text")).toString(),
             QStringLiteral("Jump To Item"));
    // Where the confirmation stands for a point far from it: the marker is brought there.
    const QRectF low = sceneRect(confirm);
    _click(_find(QStringLiteral("guidedCancel")));
    QTRY_VERIFY(!confirm->isVisible());
    const QPointF target = low.center();
    const QPointF now = sceneCentre(dot);
    const QPointF mapCentre = sceneCentre(map);
    QVERIFY(QQmlProperty::write(map, QStringLiteral("center"),
                                QVariant::fromValue(WindowTestSupport::mapCoordinateAt(map, mapCentre + (now - target)))));
    QTRY_VERIFY(QLineF(sceneCentre(dot), target).length() < 3);
    QTest::qWait(300);

    _click(dot);
    QTRY_VERIFY(confirm->isVisible());
    QTRY_VERIFY(!sceneRect(confirm).adjusted(-4, -4, 4, 4).intersects(sceneRect(dot)));
    const QImage image = _grab(QStringLiteral("jump-to-item-clear-of-marker"));
    QVERIFY(WindowTestSupport::colorAround(image, sceneCentre(dot), QQmlProperty::read(marker, QStringLiteral("fillColor")).value<QColor>(),
                                           4, 30));
    QTest::keyClick(_window, Qt::Key_Escape);
    QTRY_VERIFY(!confirm->isVisible());
}

void tst_FlyViewPanels::gimbalSteeredFromItsControls_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<float>("pitch");
    QTest::addColumn<float>("yaw");

    // The gimbal reports pitch -10 and yaw 20: each button steps from there by a degree.
    QTest::newRow("up")     << "gimbalPitchUp"   << -9.0f  << 20.0f;
    QTest::newRow("down")   << "gimbalPitchDown" << -11.0f << 20.0f;
    QTest::newRow("left")   << "gimbalYawLeft"   << -10.0f << 19.0f;
    QTest::newRow("right")  << "gimbalYawRight"  << -10.0f << 21.0f;
    QTest::newRow("centre") << "gimbalCenter"    << 0.0f   << 0.0f;
}

void tst_FlyViewPanels::gimbalSteeredFromItsControls()
{
    QFETCH(QString, button);
    QFETCH(float, pitch);
    QFETCH(float, yaw);
    QVERIFY(_vehicle);
    QQuickItem* controls = _find(QStringLiteral("gimbalControls"));
    QVERIFY(controls);
    if (!_vehicle->gimbalData()) {
        // No gimbal heard of: no controls.
        QVERIFY(!controls->isVisible());
    }
    mavlink_message_t message;
    mavlink_msg_mount_orientation_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, 0, 0, -10, 20, 20);
    _peer->sendMessage(message);
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->gimbalData() && qAbs(_vehicle->gimbalPitch() + 10) < 0.01, 10000);
    QTRY_VERIFY(controls->isVisible());
    // Inside the window, clear of the map's own controls and the instruments.
    const QRectF place = sceneRect(controls);
    QVERIFY(QRectF(0, 0, _window->width(), _window->height()).contains(place));
    QVERIFY(!place.intersects(sceneRect(_find(QStringLiteral("flyMapControls")))));

    const int before = _commandsOf(MAV_CMD_DO_MOUNT_CONTROL).count();
    _click(_find(button));
    QTRY_COMPARE_WITH_TIMEOUT(_commandsOf(MAV_CMD_DO_MOUNT_CONTROL).count(), before + 1, 10000);
    QTest::qWait(300);
    QCOMPARE(_commandsOf(MAV_CMD_DO_MOUNT_CONTROL).count(), before + 1);
    const mavlink_command_long_t sent = _commandsOf(MAV_CMD_DO_MOUNT_CONTROL).last();
    QCOMPARE(sent.param1, pitch);
    QCOMPARE(sent.param3, yaw);
    QCOMPARE(sent.param7, float(MAV_MOUNT_MODE_MAVLINK_TARGETING));
    QCOMPARE(int(sent.target_system), 1);
    _grab(QStringLiteral("gimbal-%1").arg(QString::fromLatin1(QTest::currentDataTag())));
}

// The plane asks for terrain the ground station cannot get (no network): the notice ends with
// the words that say so instead of a bar that never moves, and goes after a while.
void tst_FlyViewPanels::terrainNoticeEndsWhenNoTerrain()
{
    QVERIFY(_vehicle);
    QQuickItem* notice = _find(QStringLiteral("terrainLoadProgress"));
    QQuickItem* label = _find(QStringLiteral("terrainLoadLabel"));
    QQuickItem* bar = _find(QStringLiteral("terrainLoadProgressBar"));
    QVERIFY(notice && label && bar);
    QVERIFY(QQmlProperty::write(notice, QStringLiteral("unavailableShownMSecs"), 4000));
    _peer->sendTerrainReport(kHome.latitude(), kHome.longitude(), 504, 0);
    QTRY_VERIFY_WITH_TIMEOUT(notice->isVisible(), 15000);
    QCOMPARE(QQmlProperty::read(label, QStringLiteral("text")).toString(), QStringLiteral("Terrain Load: 0 of 504 blocks"));
    QVERIFY(bar->isVisible());

    // One block asked for; its heights cannot be had.
    mavlink_message_t message;
    mavlink_msg_terrain_request_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, qRound(kHome.latitude() * 1e7),
                                          qRound(kHome.longitude() * 1e7), 100, 1);
    _peer->sendMessage(message);
    QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(label, QStringLiteral("text")).toString(),
                              QStringLiteral("Terrain Load failed: no terrain data available (0 of 504 blocks)"), 120000);
    QVERIFY(notice->isVisible());
    QVERIFY(!bar->isVisible());
    QVERIFY(_peer->received(MAVLINK_MSG_ID_TERRAIN_DATA).isEmpty());
    _grab(QStringLiteral("terrain-unavailable"));
    // The vehicle goes on reporting the same: the notice goes all the same.
    _peer->sendTerrainReport(kHome.latitude(), kHome.longitude(), 504, 0);
    QTRY_VERIFY_WITH_TIMEOUT(!notice->isVisible(), 15000);
    _peer->sendTerrainReport(kHome.latitude(), kHome.longitude(), 0, 0);
}

int main(int argc, char* argv[])
{
    return WindowTestSupport::runWithVyrApplication(startXvfb(), argc, argv, [&](VyrApplication& app, const QString&) {
        tst_FlyViewPanels test(&app);
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_FlyViewPanels.moc"
