/*
 * Clicks through the fly view as an operator would and compares what reaches a scripted vehicle
 * with what was asked for on screen. A test sets the armed, in-air, landing and climb members, a
 * 200 ms timer turns them into telemetry, and the test waits until the Vehicle object shows them
 * before it clicks. Commands, mode requests and mission traffic are then read back from the mock
 * servers, which are built anew for each connection. The slots run in the order of their
 * declaration and depend on it: several go on with the vehicle and the state an earlier one left.
 */
#include "AppSettings.h"
#include "FlyViewSettings.h"
#include "AutopilotVersionResponder.h"
#include "MockAutopilotState.h"
#include "FakeSecretStore.h"
#include "LinkManager.h"
#include "MissionManager.h"
#include "MockCommandResponder.h"
#include "MockMissionServer.h"
#include "MockParamServer.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "SettingsManager.h"
#include "UDPLink.h"
#include "VideoSettings.h"
#include "Vehicle.h"
#include "VyrApplication.h"
#include "VyrLoggingCategory.h"
#include "VyrMapEngine.h"
#include "VyrMapUrlEngine.h"
#include "VyrOptions.h"
#include "VyrToolbox.h"
#include "WindowTestSupport.h"
#include "XvfbServer.h"

#include <QDir>
#include <QQmlProperty>
#include <QRegularExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QGuiApplication>
#include <QStyleHints>
#include <QUdpSocket>
#include <QWheelEvent>

#include <algorithm>
#include <QtTest>

#include <memory>

// A statically linked Qt plugin is registered only through this macro. Without it the map provider
// is not known at run time, and the fly view has no map to click on.
Q_IMPORT_PLUGIN(QGeoServiceProviderFactoryVyr)

// The fly view's guided actions in a real window on Xvfb, against scripted vehicles on loopback
// UDP: each action is clicked on the tool strip, its point picked on the map where it needs one
// and confirmed with the slider, and the vehicle receives the command the action stands for.
// The actions follow the firmware (a plane is offered no Land), the core plugin's options and
// the plan the vehicle holds (a cleared vehicle is offered no Start Mission).
namespace {

// Each scripted vehicle stands at exactly this point: the telemetry changes its height, never its
// latitude or longitude. A distance from the vehicle is therefore also a distance from home, and a
// height above home becomes the altitude a command carries by adding 488, so 20 m typed goes out
// as 508 m.
const QGeoCoordinate kHome(47.397742, 8.545594, 488.0);
constexpr double kRelativeAltitude = 30.0;

/// Fly-view options whose three guided-bar answers a test switches.
class SwitchableFlyViewOptions : public VyrFlyViewOptions
{
public:
    explicit SwitchableFlyViewOptions(VyrOptions* options) : VyrFlyViewOptions(options) {}

    bool guidedBarShowEmergencyStop() const override { return _show; }
    bool guidedBarShowOrbit() const override         { return _show; }
    bool guidedBarShowROI() const override           { return _show; }

    // One call switches the three answers together. The flag is set before the signals go out,
    // because a binding woken by a signal reads the getter at once and would fetch the old answer
    // otherwise. Each property needs its own signal, or the action bound to it keeps its last
    // state.
    void setShow(bool show)
    {
        _show = show;
        emit guidedBarShowEmergencyStopChanged(show);
        emit guidedBarShowOrbitChanged(show);
        emit guidedBarShowROIChanged(show);
    }

private:
    bool _show = true;
};

/// The item a click at `scenePos` reaches under `item` (with `drawn`: the item drawn there on
/// top), as the window delivers it: children above their parent, in the order of their z, later
/// ones above earlier ones of the same z; a clipping item only inside its bounds.
QQuickItem* topmostAt(QQuickItem* item, const QPointF& scenePos, bool drawn)
{
    // Leaves the whole subtree out, not just this item: visibility and opacity are passed down, so
    // nothing under a hidden or fully transparent parent can be seen either.
    if (!item->isVisible() || qFuzzyIsNull(item->opacity())) {
        return nullptr;
    }
    const QPointF local = item->mapFromScene(scenePos);
    if (item->clip() && !item->contains(local)) {
        return nullptr;
    }
    QList<QQuickItem*> children = item->childItems();
    // The sort has to be stable, since children of equal z keep the order they were added in and
    // the later one lies on top. Children A, B, C with z 0, 1, 0 become A, C, B; the loop below
    // walks that list backwards and tries B, then C, then A.
    std::stable_sort(children.begin(), children.end(), [](QQuickItem* a, QQuickItem* b) { return a->z() < b->z(); });
    for (auto child = children.crbegin(); child != children.crend(); ++child) {
        if (QQuickItem* hit = topmostAt(*child, scenePos, drawn)) {
            return hit;
        }
    }
    // Reached only when no child was hit, so the parent comes last. An item that merely groups
    // others has no contents and accepts no button; it yields null here and the search goes on
    // with whatever lies beneath it, as a real click would.
    const bool counts = drawn ? bool(item->flags() & QQuickItem::ItemHasContents)
                              : bool(item->acceptedMouseButtons() & Qt::LeftButton);
    return counts && item->contains(local) ? item : nullptr;
}

} // namespace

// Holds one window for the whole run and at most one vehicle at a time. The window is made in
// initTestCase and stays; the vehicle and its mock servers come and go through _connectVehicle and
// _disconnectVehicle.
class tst_FlyViewGuidedActions : public QObject
{
    Q_OBJECT

public:
    // The application is borrowed: main creates the test object inside the application's run, so
    // the pointer stays valid for as long as the tests execute.
    explicit tst_FlyViewGuidedActions(VyrApplication* app) : _app(app) {}

private slots:
    // Qt Test calls the slots in the order of this list, whatever the order of their definitions,
    // so moving a line here moves the test. The copter connected by the first test serves all up
    // to batteryPopupUnits. The ArduCopter of clearedArduPilotVehicleOffersNoStartMission is used
    // by the two tests after it, and the one of armRefusedInsideStartMission by the last test.
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void px4MissionNumberedAsThePlanView();
    void stripOffersPlanAndGuidedActions();
    void emergencyStopWhileArmed();
    void orbitPickedOnTheMap();
    void regionOfInterestAndItsCancel();
    void optionsHideTheirActions();
    void gotoMarkerStaysUntilAnotherAction();
    void gotoTooFarRefusedWhenPicked();
    void typedValueSentWithoutEnter_data();
    void typedValueSentWithoutEnter();
    void everyStripButtonInReach_data();
    void everyStripButtonInReach();
    void vehicleMessagesKeepTheReadingPosition();
    void batteryPopupUnits();
    void planeIsOfferedNoLandButAbortLanding();
    void clearedArduPilotVehicleOffersNoStartMission();
    void arduCopterLandingOffersNoLand();
    void forceArmWhileDisarmed();
    void jumpToItemFromItsMarker();
    void vtolTransitionsOfAQuadPlane_data();
    void vtolTransitionsOfAQuadPlane();
    void landedPlaneMissionOffersNoResume();
    void groundAndWaterVehiclesByWhatTheyCanDo_data();
    void groundAndWaterVehiclesByWhatTheyCanDo();
    void abortLandingOnlyInTheAir();
    void armRefusedInsideStartMission();
    void gotoMarkerOnlyOnceTaken();

private:
    /// ArduQuadPlaneFixedWingType: a quadplane left at Q_MAV_TYPE 0, which sends HEARTBEAT type
    /// fixed wing and reports its VTOL state in EXTENDED_SYS_STATE.
    enum class Kind { Px4Copter, ArduPlane, ArduCopter, ArduQuadPlane, ArduQuadPlaneFixedWingType, ArduRover, ArduSub };

    bool        _connectVehicle(Kind kind, const QList<MockMissionServer::Item>& mission);
    bool        _disconnectVehicle();
    void        _sendTelemetry();
    QQuickItem* _find(const QString& objectName) const;
    QList<QQuickItem*> _findAll(const QString& objectName) const;
    QImage      _grab(const QString& name);
    void        _click(QQuickItem* item);
    bool        _actionShown(int action) const;
    bool        _actionEnabled(int action) const;
    /// Clicks the action on the tool strip, picks `mapPoint` when given, and slides to confirm.
    bool        _laidOut(QQuickItem* button) const;
    void        _runAction(int action, const QPointF& mapPoint = QPointF(-1, -1));
    void        _confirm();
    /// Drags the confirmation's slider to its end and lets go.
    void        _slide();
    /// Types `text` into the guided confirmation's spin box `name`, key by key, with no Enter.
    void        _typeValue(const QString& name, const QString& text);
    QList<mavlink_command_long_t> _commandsOf(uint16_t command) const;
    /// Whether the ground station asked for EXTENDED_SYS_STATE by message interval.
    bool        _landedStateAsked() const;
    bool        _quadPlane() const { return _kind == Kind::ArduQuadPlane || _kind == Kind::ArduQuadPlaneFixedWingType; }
    /// Closes the application message open in the window, if any; returns its text lines.
    bool        _messageShown(const QString& text) const;
    void        _closeMessage();

    VyrApplication*                     _app;
    QQuickWindow*                       _window = nullptr;
    // Declared before the mock servers because they keep a plain pointer to it. Members are
    // destroyed in reverse order, so the servers go before the peer they talk through even when
    // _disconnectVehicle was not called.
    std::unique_ptr<MockVehiclePeer>    _peer;
    std::unique_ptr<MockParamServer>    _params;
    std::unique_ptr<MockMissionServer>  _mission;
    std::unique_ptr<MockCommandResponder> _commands;
    std::unique_ptr<AutopilotVersionResponder> _version;
    /// The vehicle's mode, armed state and status, and its answers to SET_MODE; the test sets
    /// armed and in-air below, the vehicle's mode follows the ground station's SET_MODE.
    std::unique_ptr<MockAutopilotState> _state;
    QTimer                              _telemetryTimer;
    // Belongs to the MultiVehicleManager. It is set once a connection is up and nulled in
    // _disconnectVehicle, so a test that continues with an earlier vehicle checks it first and
    // stops at once if that connection failed.
    Vehicle*                            _vehicle = nullptr;
    Kind                                _kind = Kind::Px4Copter;
    // These flags are what the scripted vehicle reports, not what the ground station believes. A
    // change goes out with the next timer tick, at most about 200 ms later, so a test waits for
    // the matching Vehicle property before it relies on it.
    bool                                _armed = false;
    bool                                _inAir = false;
    // Counts only together with _inAir: while _inAir is false the vehicle reports that it is on
    // the ground, whatever this says.
    bool                                _landing = false;
    // The one scripted flag that _connectVehicle leaves alone, because a test clears it beforehand
    // to have the vehicle connect without a position. Such a test has to set it again itself.
    bool                                _positionKnown = true;
    /// Height above home while in the air, and the vertical speed (VFR_HUD climb).
    double                              _airHeight = kRelativeAltitude;
    double                              _climb = 0.0;
    QString                             _screenshotDir;
    FakeSecretStore                     _secrets;
    QTemporaryDir                       _mapCache;
};

void tst_FlyViewGuidedActions::initTestCase()
{
    _screenshotDir = WindowTestSupport::screenshotDir(QStringLiteral("fly-view-guided-actions"));
    QVERIFY(!_screenshotDir.isEmpty());
    // Collecting starts before the window is shown, so that warnings given while its QML loads are
    // gathered as well.
    WindowTestSupport::collectWarnings();
    // No map or terrain service is reached.
    QVERIFY(WindowTestSupport::keepMapServicesOffline() != 0);
    QVERIFY(_mapCache.isValid());
    // The secret store and the map cache directory are members of the test, not locals, because
    // the window goes on using them long after this function has returned.
    _window = WindowTestSupport::showMainWindow(_app, &_secrets, _mapCache.path());
    QVERIFY(_window);
    // The timer is only wired up here; _connectVehicle starts it once the servers exist and
    // _disconnectVehicle stops it.
    connect(&_telemetryTimer, &QTimer::timeout, this, &tst_FlyViewGuidedActions::_sendTelemetry);
}

void tst_FlyViewGuidedActions::cleanupTestCase()
{
    QVERIFY(_disconnectVehicle());
    VyrMapEngine::deleteInstance();
    WindowTestSupport::stopCollectingWarnings();
}

void tst_FlyViewGuidedActions::cleanup()
{
    // Qt Test runs this after each test and after each data row, so a warning is blamed on the row
    // that caused it. A test whose own checks all passed still fails if a QML or Qt warning turned
    // up on the way.
    const QStringList warnings = WindowTestSupport::takeWarnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

QQuickItem* tst_FlyViewGuidedActions::_find(const QString& objectName) const
{
    // A visible item is preferred because the same object name can occur more than once. The
    // result may still be hidden, or null when nothing has the name, so callers check isVisible()
    // where it matters. The search starts afresh on each call and finds items created in the
    // meantime.
    return WindowTestSupport::findItem(WindowTestSupport::windowRootItem(_window), objectName,
                                       WindowTestSupport::ItemMatch::PreferVisible);
}

QList<QQuickItem*> tst_FlyViewGuidedActions::_findAll(const QString& objectName) const
{
    QList<QQuickItem*> found;
    QList<QQuickItem*> pending{WindowTestSupport::windowRootItem(_window)};
    // Walks the tree level by level with a queue and keeps hidden items too. The order of the
    // result follows the item tree and not the mission, which is why callers sort the labels they
    // collect and test visibility themselves.
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        if (item->objectName() == objectName) {
            found.append(item);
        }
        pending.append(item->childItems());
    }
    return found;
}

QImage tst_FlyViewGuidedActions::_grab(const QString& name)
{
    return WindowTestSupport::grabWindow(_window, 300, _screenshotDir, name);
}

void tst_FlyViewGuidedActions::_click(QQuickItem* item)
{
    WindowTestSupport::clickItem(_window, item, true);
}

bool tst_FlyViewGuidedActions::_actionShown(int action) const
{
    QQuickItem* button = _find(QStringLiteral("guidedAction%1").arg(action));
    // A button that does not exist and one that exists but is hidden both count as not shown. The
    // number in the object name is the action's own number, the same one that the tests pass to
    // _runAction.
    return button && button->isVisible();
}

bool tst_FlyViewGuidedActions::_actionEnabled(int action) const
{
    QQuickItem* button = _find(QStringLiteral("guidedAction%1").arg(action));
    // Stricter than _actionShown: the emergency stop of a disarmed vehicle, for one, is shown but
    // not enabled.
    return button && button->isVisible() && button->isEnabled();
}

QList<mavlink_command_long_t> tst_FlyViewGuidedActions::_commandsOf(uint16_t command) const
{
    // The list covers the whole connection, because the responder is replaced only by
    // _connectVehicle. A test may expect a count of 1 where nothing earlier on the same connection
    // sent that command; otherwise it notes the count first and expects one more. Commands sent as
    // COMMAND_INT are looked up here as well, as the orbit and region-of-interest tests do.
    QList<mavlink_command_long_t> result;
    for (const mavlink_command_long_t& received : _commands->commands()) {
        if (received.command == command) {
            result.append(received);
        }
    }
    return result;
}

bool tst_FlyViewGuidedActions::_landedStateAsked() const
{
    for (const mavlink_command_long_t& command : _commands->commands()) {
        // In MAV_CMD_SET_MESSAGE_INTERVAL the first parameter is the message id and the second the
        // interval in microseconds. Zero and negative values do not ask for a definite rate, so
        // they do not count. Once true, the answer stays true until the next connection.
        if (command.command == MAV_CMD_SET_MESSAGE_INTERVAL && command.param1 == MAVLINK_MSG_ID_EXTENDED_SYS_STATE
            && command.param2 > 0) {
            return true;
        }
    }
    return false;
}

void tst_FlyViewGuidedActions::_sendTelemetry()
{
    // Only the peer is tested here, while _state and _commands are used further down without a
    // check. They must therefore exist whenever the timer runs, which the order of steps in
    // _connectVehicle and _disconnectVehicle ensures.
    if (!_peer) {
        return;
    }
    const bool apm = _kind != Kind::Px4Copter;
    // The present mode is handed back unchanged, so a mode the ground station has just set
    // survives the tick. Armed and the system status are overwritten by the test's flags each
    // time: _inAir true reports ACTIVE, false reports STANDBY, and for a rover or a sub that
    // status is all that "in the air" means.
    _state->setState(_state->customMode(), _armed, _inAir ? MAV_STATE_ACTIVE : MAV_STATE_STANDBY);
    mavlink_message_t message;
    // PX4 streams its landed state; ArduPilot sends it only once asked for it.
    if (!apm || _landedStateAsked()) {
        const uint8_t landed = !_inAir ? MAV_LANDED_STATE_ON_GROUND : _landing ? MAV_LANDED_STATE_LANDING : MAV_LANDED_STATE_IN_AIR;
        // ArduPlane reports LANDING from the landing's start until it disarms, on the roll-out too.
        mavlink_msg_extended_sys_state_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, _state->vtolState(), landed);
        _peer->sendMessage(message);
    }
    if (!_positionKnown) {
        // No fix yet: no position at all, as a vehicle on the ground just powered up.
        return;
    }
    // On the ground the height is 0 whatever _airHeight holds. In the air, 30 m gives an altitude
    // of 518000 and a relative altitude of 30000, since MAVLink carries both in millimetres;
    // latitude and longitude travel as degrees times 1e7.
    const double relative = _inAir ? _airHeight : 0.0;
    mavlink_msg_global_position_int_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, 0,
                                              qRound(kHome.latitude() * 1e7), qRound(kHome.longitude() * 1e7),
                                              qRound((kHome.altitude() + relative) * 1000), qRound(relative * 1000),
                                              0, 0, 0, 0);
    _peer->sendMessage(message);
    const float q[4] = {1, 0, 0, 0};
    // Home is repeated with each tick at its own altitude of 488 m, so the vehicle's height above
    // it follows from _airHeight alone. The quaternion 1, 0, 0, 0 stands for no rotation.
    mavlink_msg_home_position_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message,
                                        qRound(kHome.latitude() * 1e7), qRound(kHome.longitude() * 1e7),
                                        qRound(kHome.altitude() * 1000), 0, 0, 0, q, 0, 0, 0, 0);
    _peer->sendMessage(message);
    mavlink_msg_gps_raw_int_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, 0, GPS_FIX_TYPE_3D_FIX,
                                      qRound(kHome.latitude() * 1e7), qRound(kHome.longitude() * 1e7),
                                      qRound(kHome.altitude() * 1000), 90, 120, 0, 0, 12, 0, 0, 0, 0, 0, 0);
    _peer->sendMessage(message);
    // The climb rate is forced to 0 on the ground, so a test may leave _climb set after landing.
    // In the air it helps to tell a plane that is still sinking from one that rolls along the
    // runway.
    mavlink_msg_vfr_hud_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, 0, 0, 0, 0,
                                  float(kHome.altitude() + relative), float(_inAir ? _climb : 0.0));
    _peer->sendMessage(message);
}

bool tst_FlyViewGuidedActions::_connectVehicle(Kind kind, const QList<MockMissionServer::Item>& mission)
{
    // The kind is stored first because _quadPlane() and _sendTelemetry() read it further down. The
    // flags go back to a disarmed vehicle on the ground, so that nothing the previous test left
    // behind reaches the new vehicle's first telemetry.
    _kind = kind;
    _armed = false;
    _inAir = false;
    _landing = false;
    _airHeight = kRelativeAltitude;
    _climb = 0.0;
    UDPLink* link = WindowTestSupport::connectUdpLink(_app->toolbox()->linkManager(), QStringLiteral("Guided actions link"));
    if (!link) {
        return false;
    }
    const bool apm = kind != Kind::Px4Copter;
    MAV_TYPE type = MAV_TYPE_QUADROTOR;
    uint32_t mode = 0x03040000u;    // PX4 Hold
    // The mode is the custom mode number of the vehicle's own firmware, so the same number means
    // different things for different kinds: 11 is RTL for a plane, 19 is Manual for a sub but
    // QuadPlane Loiter for a plane.
    switch (kind) {
    case Kind::Px4Copter:                   break;
    case Kind::ArduCopter:                  mode = 5;  break;                                   // Loiter
    case Kind::ArduPlane:
    case Kind::ArduQuadPlaneFixedWingType:  type = MAV_TYPE_FIXED_WING;     mode = 11; break;   // RTL
    case Kind::ArduQuadPlane:               type = MAV_TYPE_VTOL_TILTROTOR; mode = 11; break;
    case Kind::ArduRover:                   type = MAV_TYPE_GROUND_ROVER;   mode = 0;  break;   // Manual
    case Kind::ArduSub:                     type = MAV_TYPE_SUBMARINE;      mode = 19; break;   // Manual
    }
    // The peer sends to the port the link actually bound, and its autopilot and vehicle type
    // decide which firmware plugin the ground station picks. Both ArduPlane and the quadplane of
    // fixed-wing type announce themselves alike here; only the VTOL state set further down tells
    // them apart.
    _peer.reset(new MockVehiclePeer(link->boundPort(), 1, MAV_COMP_ID_AUTOPILOT1,
                                    apm ? MAV_AUTOPILOT_ARDUPILOTMEGA : MAV_AUTOPILOT_PX4, type));
    if (!_peer->isValid()) {
        return false;
    }
    _peer->setMavlink2(true);
    _version.reset(new AutopilotVersionResponder(_peer.get(), 0,
                                                 MAV_PROTOCOL_CAPABILITY_MISSION_INT | MAV_PROTOCOL_CAPABILITY_MAVLINK2
                                                 | MAV_PROTOCOL_CAPABILITY_COMMAND_INT,
                                                 apm ? 0x04050000u | 0xFF : 0x010E00FFu));
    // The servers are created before the wait for the vehicle, because the ground station asks for
    // version, parameters and plan as soon as it knows the vehicle. A request without an answer
    // would hold up the initial plan load that this function waits for.
    _params.reset(new MockParamServer(_peer.get()));
    _params->setFloatValues(apm);
    _params->addSetupCompleteParams();
    _mission.reset(new MockMissionServer(_peer.get()));
    _mission->setItems(MAV_MISSION_TYPE_MISSION, mission);
    _commands.reset(new MockCommandResponder(_peer.get()));
    // Built on the peer and on the command responder, so it comes after both and must be destroyed
    // before them.
    _state.reset(new MockAutopilotState(_peer.get(), _commands.get(), mode));
    // Armed and in the air as the test says: an arm or disarm is acknowledged and changes nothing.
    _commands->answer(MAV_CMD_COMPONENT_ARM_DISARM, MAV_RESULT_ACCEPTED);
    // A quadplane starts in a hover. The scripted transitions accept the VTOL command in mode 10
    // (Auto), which is the case that vtolTransitionsOfAQuadPlane relies on when it expects the
    // command in Auto and a change of mode elsewhere.
    if (_quadPlane()) {
        _state->setVtolState(MAV_VTOL_STATE_MC);
        _state->scriptArduPlaneVtolTransitions(10 /* Auto */);
    }
    // Sent once by hand so that the vehicle is described straight away and not only after the
    // first 200 ms. This must not move up: _sendTelemetry uses _state and _commands as soon as a
    // peer exists.
    _sendTelemetry();
    _telemetryTimer.start(200);

    MultiVehicleManager* manager = _app->toolbox()->multiVehicleManager();
    if (!QTest::qWaitFor([manager]() { return manager->activeVehicle() != nullptr; }, 30000)) {
        return false;
    }
    _vehicle = manager->activeVehicle();
    // A vehicle counts as connected when its plan has been read and its position and relative
    // altitude have arrived, because the actions and the map clicks depend on them. If
    // _positionKnown is false the position is not waited for; it would not come, and the wait
    // would run out after 30 s.
    return QTest::qWaitFor([this]() {
        return _vehicle->initialPlanRequestComplete()
                && (!_positionKnown || (_vehicle->coordinate().isValid()
                                        && !qIsNaN(_vehicle->altitudeRelative()->rawValue().toDouble())));
    }, 30000);
}

bool tst_FlyViewGuidedActions::_disconnectVehicle()
{
    // The timer stops before the link closes, so no late telemetry is sent on behalf of a vehicle
    // that is being removed.
    _telemetryTimer.stop();
    _app->toolbox()->linkManager()->disconnectAll();
    MultiVehicleManager* manager = _app->toolbox()->multiVehicleManager();
    // Waits for the manager to drop the vehicle while the mock servers still exist. Calling this
    // without a vehicle is allowed: the wait then succeeds at once and the resets do nothing, so a
    // test can start with it unconditionally.
    const bool gone = QTest::qWaitFor([manager]() { return !manager->activeVehicle(); }, 30000);
    _vehicle = nullptr;
    // The order is the reverse of the construction, because the state holds pointers to the
    // command responder and the peer, and the other servers hold one to the peer.
    _state.reset();
    _commands.reset();
    _mission.reset();
    _params.reset();
    _version.reset();
    _peer.reset();
    return gone;
}

bool tst_FlyViewGuidedActions::_messageShown(const QString& text) const
{
    // Matches the text as the window shows it. A null result and a hidden text both mean that the
    // message is not there, which lets a test also assert that a certain message did not appear.
    QQuickItem* item = WindowTestSupport::findText(WindowTestSupport::windowRootItem(_window), text);
    return item && item->isVisible();
}

void tst_FlyViewGuidedActions::_closeMessage()
{
    // Does nothing when no message is open. An open one has to be closed before the next click on
    // the map or the strip, since it lies over them.
    QQuickItem* ok = WindowTestSupport::findButton(WindowTestSupport::windowRootItem(_window), QStringLiteral("OK"));
    if (ok && ok->isVisible()) {
        _click(ok);
        QTRY_VERIFY(!ok->isVisible());
    }
}

void tst_FlyViewGuidedActions::_confirm()
{
    // Expects the slide to be taken: the confirmation has to disappear. Where a value is refused
    // and the question stays open, a test calls _slide() directly instead.
    _slide();
    QTRY_VERIFY(!_find(QStringLiteral("guidedActionConfirm"))->isVisible());
}

void tst_FlyViewGuidedActions::_typeValue(const QString& name, const QString& text)
{
    QQuickItem* spin = _find(name);
    QVERIFY(spin && spin->isVisible());
    // The keys go to the text field inside the spin box, not to the spin box itself. That the
    // field still has the focus afterwards shows that nothing has committed the text yet, neither
    // Enter nor leaving the field, so the slider has to pick it up as typed.
    auto* field = QQmlProperty::read(spin, QStringLiteral("contentItem")).value<QQuickItem*>();
    QVERIFY(field);
    WindowTestSupport::typeInto(_window, field, text);
    QVERIFY(field->hasActiveFocus());
}

void tst_FlyViewGuidedActions::_slide()
{
    QQuickItem* confirm = _find(QStringLiteral("guidedActionConfirm"));
    QTRY_VERIFY(confirm && confirm->isVisible());
    QQuickItem* handle = _find(QStringLiteral("guidedSliderHandle"));
    QQuickItem* slider = _find(QStringLiteral("guidedSlider"));
    QVERIFY(handle && slider);
    // The drag starts at the middle of the handle and covers the handle's whole travel plus 10
    // pixels. With a slider 300 wide and a handle 40 wide the travel is 260 and the mouse moves
    // 270, so rounding to whole pixels cannot leave the handle short of the end.
    const QPointF start = handle->mapToScene(QPointF(handle->width() / 2.0, handle->height() / 2.0));
    const qreal distance = slider->width() - handle->width() + 10;
    QTest::mousePress(_window, Qt::LeftButton, Qt::NoModifier, start.toPoint());
    // Moves in 20 steps with a pause between them, because a press followed by a distant release
    // is no drag to the slider. In the example above each step is 13.5 pixels long.
    for (int i = 1; i <= 20; i++) {
        QTest::mouseMove(_window, (start + QPointF(distance * i / 20, 0)).toPoint(), 10);
    }
    QTest::mouseRelease(_window, Qt::LeftButton, Qt::NoModifier, (start + QPointF(distance, 0)).toPoint(), 10);
}

bool tst_FlyViewGuidedActions::_laidOut(QQuickItem* button) const
{
    // A button that has just been shown keeps the place it had when hidden until the strip lays
    // itself out again, over another button perhaps, and the others may move: it is where it
    // stays, on no other button of the strip.
    QRectF rest;
    return QTest::qWaitFor([&]() {
        // Measured in scene coordinates, so a move of the strip or a scroll counts as much as a
        // move inside the strip.
        const QRectF now   = button->mapRectToScene(button->boundingRect());
        const bool   still = now == rest;
        rest = now;
        if (!still) {
            return false;
        }
        // Standing still is not enough, since two buttons can rest on top of each other before the
        // strip has laid itself out. Rectangles that only share an edge do not intersect, so
        // neighbours without a gap are accepted.
        for (QQuickItem* other : button->parentItem()->childItems()) {
            if (other != button && other->isVisible() && other->mapRectToScene(other->boundingRect()).intersects(now)) {
                return false;
            }
        }
        return true;
    }, 10000);
}

void tst_FlyViewGuidedActions::_runAction(int action, const QPointF& mapPoint)
{
    // Waits for the button, since the vehicle's last change of state may still be on its way to
    // the strip. The function ends with the question open and nothing sent: the caller looks at
    // the confirmation and then calls _confirm() or cancels.
    QTRY_VERIFY2(_actionEnabled(action), qPrintable(QString::number(action)));
    QQuickItem* button = _find(QStringLiteral("guidedAction%1").arg(action));
    QVERIFY(_laidOut(button));
    _click(button);
    // The default point (-1, -1) stands for an action without a map point. Any x from 0 up is a
    // pick, in scene coordinates, and has to be answered first: the prompt shows, the confirmation
    // does not, and only the click on the map ends the prompt.
    if (mapPoint.x() >= 0) {
        QQuickItem* prompt = _find(QStringLiteral("guidedPickPrompt"));
        QTRY_VERIFY(prompt && prompt->isVisible());
        QVERIFY(!_find(QStringLiteral("guidedActionConfirm"))->isVisible());
        QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, mapPoint.toPoint());
        QTRY_VERIFY(!prompt->isVisible());
    }
}

//-----------------------------------------------------------------------------

void tst_FlyViewGuidedActions::px4MissionNumberedAsThePlanView()
{
    // Three waypoints 120, 240 and 360 m from home. PX4 keeps no home record in front of them, so
    // the vehicle's sequence number 0 is already a waypoint, and the number shown is always one
    // higher than the sequence number.
    QList<MockMissionServer::Item> mission;
    for (int seq = 0; seq < 3; seq++) {
        const QGeoCoordinate point = kHome.atDistanceAndAzimuth(120.0 * (seq + 1), 45);
        mission.append(MockMissionServer::makeItem(MAV_MISSION_TYPE_MISSION, seq, MAV_CMD_NAV_WAYPOINT,
                                                   MAV_FRAME_GLOBAL_RELATIVE_ALT_INT, 0, 0, 0, 0,
                                                   qRound(point.latitude() * 1e7), qRound(point.longitude() * 1e7), 40));
    }
    // This connection is also the one the following tests use, up to batteryPopupUnits.
    QVERIFY(_connectVehicle(Kind::Px4Copter, mission));
    // Items 0 .. 2 of the vehicle are the plan view's 1 .. 3.
    QStringList labels;
    // The lambda runs again on each retry and collects the labels afresh, since the markers appear
    // one after the other while the plan loads. The extra parentheses keep the commas inside the
    // braces from being read as separators of the macro's arguments.
    QTRY_COMPARE_WITH_TIMEOUT((labels = [this]() {
        QStringList shown;
        for (QQuickItem* item : _findAll(QStringLiteral("missionItemIndicator"))) {
            shown.append(QQmlProperty::read(item, QStringLiteral("label")).toString());
        }
        shown.sort();
        return shown;
    }()), (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}), 30000);
    // The vehicle flies to its item 1: the marker says 2, as the plan view does.
    _mission->sendMissionCurrent(1);
    QQuickItem* current = nullptr;
    // Hidden markers of the same name are passed over: the one that is visible belongs to the item
    // the vehicle has just reported.
    QTRY_VERIFY_WITH_TIMEOUT([&]() {
        for (QQuickItem* item : _findAll(QStringLiteral("currentMissionItem"))) {
            if (item->isVisible()) {
                current = item;
                return true;
            }
        }
        return false;
    }(), 10000);
    QCOMPARE(QQmlProperty::read(current, QStringLiteral("label")).toString(), QStringLiteral("2"));
    _grab(QStringLiteral("px4-mission-numbers"));
}

void tst_FlyViewGuidedActions::stripOffersPlanAndGuidedActions()
{
    QVERIFY(_vehicle);
    // Kept in a variable across the change of views: the strip is hidden and shown again, so the
    // same pointer is checked before and after the visit to the plan view.
    QQuickItem* strip = _find(QStringLiteral("guidedActionsToolStrip"));
    QTRY_VERIFY(strip && strip->isVisible());
    // Top down: the plan view, then the guided actions, the emergency stop last.
    const QStringList order{QStringLiteral("planViewAction"), QStringLiteral("guidedAction1"), QStringLiteral("guidedAction3"),
                            QStringLiteral("guidedAction4"), QStringLiteral("guidedAction5"), QStringLiteral("guidedAction6"),
                            QStringLiteral("guidedAction10")};
    // Starts below zero so that a button at the very top, at y = 0, passes. Each further button
    // has to lie strictly lower than the one before, which proves the order and also that no two
    // share a place.
    qreal above = -1;
    for (const QString& name : order) {
        QQuickItem* button = _find(name);
        QVERIFY2(button && button->isVisible() && strip->isAncestorOf(button), qPrintable(name));
        QVERIFY2(_laidOut(button), qPrintable(name));
        const qreal y = button->mapToItem(strip, QPointF(0, 0)).y();
        QVERIFY2(y > above, qPrintable(name));
        above = y;
    }
    _grab(QStringLiteral("tool-strip"));

    // Plan opens the plan view; the tool bar brings the fly view back with its strip.
    QQuickItem* plan = _find(QStringLiteral("planViewAction"));
    QVERIFY(plan->isEnabled());
    _click(plan);
    QQuickItem* planStrip = nullptr;
    // The plan view's strip is looked up on each retry, as it may not exist before the view is
    // opened for the first time.
    QTRY_VERIFY_WITH_TIMEOUT((planStrip = _find(QStringLiteral("planToolStrip"))) && planStrip->isVisible(), 10000);
    QVERIFY(!strip->isVisible());
    _grab(QStringLiteral("plan-from-tool-strip"));
    _click(_find(QStringLiteral("flyViewButton")));
    QTRY_VERIFY(strip->isVisible());
    QTRY_VERIFY(!planStrip->isVisible());
}

void tst_FlyViewGuidedActions::emergencyStopWhileArmed()
{
    QVERIFY(_vehicle);
    // Disarmed: shown, but not to be used.
    QTRY_VERIFY(_actionShown(10));
    QVERIFY(!_actionEnabled(10));
    // From here on the vehicle is armed and flying, and it stays so for the tests that follow. The
    // stop sent below is only acknowledged; the scripted vehicle keeps reporting what these flags
    // say.
    _armed = true;
    _inAir = true;
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->armed() && _vehicle->flying(), 10000);
    QTRY_VERIFY(_actionEnabled(10));

    _runAction(10);
    QQuickItem* confirm = _find(QStringLiteral("guidedActionConfirm"));
    QTRY_VERIFY(confirm->isVisible());
    QCOMPARE(QQmlProperty::read(_find(QStringLiteral("guidedConfirmTitle")), QStringLiteral("text")).toString(),
             QStringLiteral("Emergency Stop"));
    QVERIFY(WindowTestSupport::findText(confirm, QStringLiteral("WARNING: THIS STOPS ALL MOTORS AT ONCE. A flying vehicle falls from the sky.")));
    _grab(QStringLiteral("emergency-stop-confirm"));
    _confirm();

    // This is the first arm or disarm command on this connection, hence a count of exactly 1.
    // Parameter 1 is 0 for a disarm, and parameter 2 is what marks it as forced: the plain disarm,
    // checked for the rover and the sub, sends 0 there.
    QTRY_COMPARE_WITH_TIMEOUT(_commandsOf(MAV_CMD_COMPONENT_ARM_DISARM).count(), 1, 10000);
    const mavlink_command_long_t stop = _commandsOf(MAV_CMD_COMPONENT_ARM_DISARM).first();
    QCOMPARE(stop.param1, 0.0f);
    QCOMPARE(stop.param2, 21196.0f);
    QCOMPARE(int(stop.target_component), int(MAV_COMP_ID_AUTOPILOT1));
}

void tst_FlyViewGuidedActions::orbitPickedOnTheMap()
{
    QVERIFY(_vehicle);
    QTRY_VERIFY(_vehicle->armed() && _vehicle->flying());
    QQuickItem* map = _find(QStringLiteral("flightMap"));
    QVERIFY(map);
    const QPointF point = map->mapToScene(QPointF(map->width() * 0.55, map->height() * 0.45));
    _runAction(11, point);
    QQuickItem* confirm = _find(QStringLiteral("guidedActionConfirm"));
    QTRY_VERIFY(confirm->isVisible());
    QCOMPARE(QQmlProperty::read(_find(QStringLiteral("guidedConfirmTitle")), QStringLiteral("text")).toString(), QStringLiteral("Orbit"));
    // The coordinate is taken from the marker on the map and not computed from the pixel, so the
    // command is compared with the very point the operator was shown.
    const QGeoCoordinate centre = QQmlProperty::read(_find(QStringLiteral("pickedPointIndicator")), QStringLiteral("coordinate")).value<QGeoCoordinate>();
    QVERIFY(centre.isValid());

    // A 75.5 m counter-clockwise orbit, 20 m above home, both typed and not entered: the
    // circle shows as typed before it is sent.
    QQuickItem* clockwise = _find(QStringLiteral("guidedClockwise"));
    QVERIFY(clockwise);
    // The switch starts out on clockwise, and one click turns it off. MAVLink gives the direction
    // by the sign of the radius, so the 75.5 m typed below have to go out as -75.5.
    _click(clockwise);
    QTRY_VERIFY(!QQmlProperty::read(clockwise, QStringLiteral("checked")).toBool());
    _typeValue(QStringLiteral("guidedRadius"), QStringLiteral("75.5"));
    _typeValue(QStringLiteral("guidedAltitude"), QStringLiteral("20"));
    QQuickItem* preview = _find(QStringLiteral("orbitPreview"));
    QTRY_VERIFY(preview && preview->isVisible());
    QCOMPARE(QQmlProperty::read(preview, QStringLiteral("radius")).toDouble(), 75.5);
    _grab(QStringLiteral("orbit-confirm"));
    _confirm();

    QTRY_COMPARE_WITH_TIMEOUT(_commandsOf(MAV_CMD_DO_ORBIT).count(), 1, 10000);
    // COMMAND_INT: latitude and longitude as degrees * 1e7, read from the frame itself.
    QList<mavlink_message_t> frames = _peer->received(MAVLINK_MSG_ID_COMMAND_INT);
    QVERIFY(!frames.isEmpty());
    mavlink_command_int_t orbit;
    mavlink_msg_command_int_decode(&frames.last(), &orbit);
    QCOMPARE(int(orbit.command), int(MAV_CMD_DO_ORBIT));
    QCOMPARE(int(orbit.frame), int(MAV_FRAME_GLOBAL));
    QCOMPARE(orbit.param1, -75.5f);
    // NaN leaves speed and number of turns to the vehicle, as MAVLink defines it for this command.
    // A plain 0 would be a value of its own.
    QVERIFY(qIsNaN(orbit.param2) && qIsNaN(orbit.param4));
    QCOMPARE(orbit.param3, 0.0f);
    // The coordinates were rounded to 1e-7 degrees on the way, so they may differ in the last
    // digit. The limit of 2e-7 degrees is about 2 cm on the ground.
    QVERIFY(qAbs(orbit.x / 1e7 - centre.latitude()) < 2e-7 && qAbs(orbit.y / 1e7 - centre.longitude()) < 2e-7);
    // 20 m typed above home become 508 m, because the frame is MAV_FRAME_GLOBAL and counts from
    // sea level.
    QVERIFY2(qAbs(orbit.z - (kHome.altitude() + 20.0)) < 0.01, qPrintable(QString::number(orbit.z)));

    // While the vehicle flies it, the circle is drawn where it reports it.
    mavlink_message_t status;
    // The vehicle reports back the centre it was given, with the negative radius. The circle drawn
    // has to show 75.5 without the sign, since that only tells the direction.
    mavlink_msg_orbit_execution_status_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &status, 0, -75.5f, MAV_FRAME_GLOBAL,
                                                 orbit.x, orbit.y, orbit.z);
    _peer->sendMessage(status);
    QQuickItem* circle = _find(QStringLiteral("orbitCircle"));
    QTRY_VERIFY_WITH_TIMEOUT(circle && circle->isVisible(), 10000);
    QCOMPARE(QQmlProperty::read(circle, QStringLiteral("radius")).toDouble(), 75.5);
    _grab(QStringLiteral("orbit-running"));
}

void tst_FlyViewGuidedActions::regionOfInterestAndItsCancel()
{
    QVERIFY(_vehicle);
    QVERIFY(!_actionShown(13));     // cancel: only while a region of interest is set
    QQuickItem* map = _find(QStringLiteral("flightMap"));
    // Low in the middle, where the confirmation would stand: it stands clear of the point.
    const QPointF point = map->mapToScene(QPointF(map->width() * 0.5, map->height() * 0.75));
    _runAction(12, point);
    QQuickItem* confirm = _find(QStringLiteral("guidedActionConfirm"));
    QTRY_VERIFY(confirm->isVisible());
    QQuickItem* picked = _find(QStringLiteral("pickedPointIndicator"));
    const QGeoCoordinate target = QQmlProperty::read(picked, QStringLiteral("coordinate")).value<QGeoCoordinate>();
    QTRY_VERIFY(picked->isVisible());
    // The indicator is a map item, and what is drawn is its source item. The rectangle has to be
    // taken from the latter, and it is read again on each retry because the map places it with a
    // delay.
    auto* pickedMark = QQmlProperty::read(picked, QStringLiteral("sourceItem")).value<QQuickItem*>();
    QVERIFY(pickedMark);
    QRectF pickedRect;
    QTRY_VERIFY2((pickedRect = pickedMark->mapRectToScene(pickedMark->boundingRect())).contains(point),
                 qPrintable(QStringLiteral("%1,%2 / %3,%4").arg(pickedRect.x()).arg(pickedRect.y()).arg(point.x()).arg(point.y())));
    QTRY_VERIFY2(!confirm->mapRectToScene(confirm->boundingRect()).intersects(pickedRect),
                 qPrintable(QStringLiteral("%1,%2").arg(confirm->y()).arg(pickedRect.y())));
    // The region of interest is marked once the vehicle took it, not before.
    QQuickItem* marker = _find(QStringLiteral("roiIndicator"));
    QVERIFY(marker && !marker->isVisible());
    _grab(QStringLiteral("roi-confirm"));
    _confirm();

    QTRY_COMPARE_WITH_TIMEOUT(_commandsOf(MAV_CMD_DO_SET_ROI_LOCATION).count(), 1, 10000);
    // The frames of this connection include the orbit of the test before, so the loop searches for
    // the right command and stops at the first. If there is none, the last decoded frame remains
    // in the variable, and the comparison after the loop fails on its command number.
    mavlink_command_int_t roi{};
    for (const mavlink_message_t& frame : _peer->received(MAVLINK_MSG_ID_COMMAND_INT)) {
        mavlink_msg_command_int_decode(&frame, &roi);
        if (roi.command == MAV_CMD_DO_SET_ROI_LOCATION) {
            break;
        }
    }
    QCOMPARE(int(roi.command), int(MAV_CMD_DO_SET_ROI_LOCATION));
    QVERIFY(qIsNaN(roi.param1) && qIsNaN(roi.param2) && qIsNaN(roi.param3) && qIsNaN(roi.param4));
    QVERIFY(qAbs(roi.x / 1e7 - target.latitude()) < 2e-7 && qAbs(roi.y / 1e7 - target.longitude()) < 2e-7);
    // The point on the ground, at the height of home.
    QVERIFY2(qAbs(roi.z - kHome.altitude()) < 0.01, qPrintable(QString::number(roi.z)));

    // Accepted: marked on the map, the cancel shows and sends the stop.
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->isROIEnabled(), 10000);
    QTRY_VERIFY(marker->isVisible());
    QCOMPARE(QQmlProperty::read(marker, QStringLiteral("coordinate")).value<QGeoCoordinate>(), target);
    QTRY_VERIFY(_actionEnabled(13));
    _grab(QStringLiteral("roi-active"));
    _runAction(13);
    _confirm();
    // The cancel is a different command from the one that set the region: MAV_CMD_DO_SET_ROI with
    // each parameter 0, which in MAVLink means no region of interest.
    QTRY_COMPARE_WITH_TIMEOUT(_commandsOf(MAV_CMD_DO_SET_ROI).count(), 1, 10000);
    const mavlink_command_long_t stop = _commandsOf(MAV_CMD_DO_SET_ROI).first();
    for (float param : {stop.param1, stop.param2, stop.param3, stop.param4, stop.param5, stop.param6, stop.param7}) {
        QCOMPARE(param, 0.0f);
    }
    // The state has to go all the way back, as the next tests share this vehicle: the flag in the
    // Vehicle object, the cancel button and the marker on the map.
    QTRY_VERIFY_WITH_TIMEOUT(!_vehicle->isROIEnabled(), 10000);
    QTRY_VERIFY(!_actionShown(13));
    QTRY_VERIFY(!marker->isVisible());
}

void tst_FlyViewGuidedActions::optionsHideTheirActions()
{
    QVERIFY(_vehicle);
    QQuickItem* flyView = _find(QStringLiteral("flyView"));
    QVERIFY(flyView);
    QObject* controller = QQmlProperty::read(flyView, QStringLiteral("guidedController")).value<QObject*>();
    QVERIFY(controller);
    // The options object in use is remembered so that it can be put back. The replacement lives on
    // this function's stack and must not remain in the controller once the function returns.
    QObject* original = QQmlProperty::read(controller, QStringLiteral("flyViewOptions")).value<QObject*>();
    QVERIFY(original);
    SwitchableFlyViewOptions options(nullptr);
    QVERIFY(QQmlProperty::write(controller, QStringLiteral("flyViewOptions"), QVariant::fromValue<QObject*>(&options)));
    // With the replacement in place and its answers still true, the three actions have to be there
    // first. Otherwise their absence after setShow(false) would prove nothing about the options.
    for (int action : {10, 11, 12}) {
        QTRY_VERIFY2(_actionShown(action), qPrintable(QString::number(action)));
    }

    options.setShow(false);
    for (int action : {10, 11, 12}) {
        QTRY_VERIFY2(!_actionShown(action), qPrintable(QString::number(action)));
    }
    // The others stay.
    QVERIFY(_actionShown(4) && _actionShown(5));
    _grab(QStringLiteral("options-off"));
    options.setShow(true);
    QTRY_VERIFY(_actionShown(10));
    QVERIFY(QQmlProperty::write(controller, QStringLiteral("flyViewOptions"), QVariant::fromValue(original)));
}

void tst_FlyViewGuidedActions::gotoMarkerStaysUntilAnotherAction()
{
    QVERIFY(_vehicle);
    QTRY_VERIFY(_vehicle->armed() && _vehicle->flying());
    QQuickItem* map = _find(QStringLiteral("flightMap"));
    QQuickItem* marker = _find(QStringLiteral("gotoIndicator"));
    QQuickItem* confirm = _find(QStringLiteral("guidedActionConfirm"));
    QVERIFY(map && marker && confirm);
    // A click on the bare map starts a go-to without any button on the strip, so this does not
    // pass through _runAction.
    QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier,
                      map->mapToScene(QPointF(map->width() * 0.6, map->height() * 0.35)).toPoint());
    QTRY_VERIFY(confirm->isVisible());
    QCOMPARE(QQmlProperty::read(_find(QStringLiteral("guidedConfirmTitle")), QStringLiteral("text")).toString(),
             QStringLiteral("Go To Location"));
    QVERIFY(marker->isVisible());
    const QGeoCoordinate target = QQmlProperty::read(marker, QStringLiteral("coordinate")).value<QGeoCoordinate>();
    _confirm();
    QTRY_COMPARE_WITH_TIMEOUT(_commandsOf(MAV_CMD_DO_REPOSITION).count(), 1, 10000);
    // The vehicle flies there: the marker stays where it was put.
    QTest::qWait(300);
    QVERIFY(marker->isVisible());
    QCOMPARE(QQmlProperty::read(marker, QStringLiteral("coordinate")).value<QGeoCoordinate>(), target);
    _grab(QStringLiteral("goto-flying-there"));

    // Another action ends it, and later questions bring no old marker back.
    _runAction(6);
    _confirm();
    QTRY_VERIFY(!marker->isVisible());
    // Opens another question, which is then cancelled, to see whether it brings back the marker of
    // the finished go-to. The marker is hidden already, so the pause gives it the time to reappear
    // if something does show it.
    _runAction(4);
    QTRY_VERIFY(confirm->isVisible());
    QTest::qWait(200);
    QVERIFY(!marker->isVisible());
    _grab(QStringLiteral("goto-none-at-land-question"));
    _click(_find(QStringLiteral("guidedCancel")));
    QTRY_VERIFY(!confirm->isVisible());
}

void tst_FlyViewGuidedActions::gotoTooFarRefusedWhenPicked()
{
    QVERIFY(_vehicle);
    QTRY_VERIFY(_vehicle->armed() && _vehicle->flying());
    FlyViewSettings* flyViewSettings = _app->toolbox()->settingsManager()->flyViewSettings();
    Fact* limit = flyViewSettings->maxGoToLocationDistance();
    // The limit is a saved setting shared by the whole application, so its old value is kept and
    // written back at the end.
    const QVariant limitBefore = limit->rawValue();
    limit->setRawValue(100);
    QQuickItem* map = _find(QStringLiteral("flightMap"));
    QQuickItem* vehicleItem = _find(QStringLiteral("activeVehicleMapItem"));
    QQuickItem* confirm = _find(QStringLiteral("guidedActionConfirm"));
    QQuickItem* slider = _find(QStringLiteral("guidedSlider"));
    QQuickItem* problem = _find(QStringLiteral("guidedValueProblem"));
    QQuickItem* marker = _find(QStringLiteral("gotoIndicator"));
    QVERIFY(map && vehicleItem && confirm && slider && problem && marker);
    const QPointF vehicleAt = vehicleItem->mapToScene(QPointF(vehicleItem->width() / 2, vehicleItem->height() / 2));
    // Counted here and compared at the end, because earlier tests on the same connection have
    // already sent repositions. Neither the refused point nor the cancelled one may add to it.
    const int sentBefore = _commandsOf(MAV_CMD_DO_REPOSITION).count();

    // Far beyond the limit: said at once, with the point marked, and no slide offered.
    const QPointF far = map->mapToScene(QPointF(map->width() * 0.85, map->height() * 0.2));
    QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, far.toPoint());
    QTRY_VERIFY(confirm->isVisible());
    QTRY_VERIFY(problem->isVisible());
    QCOMPARE(QQmlProperty::read(problem, QStringLiteral("text")).toString(),
             QStringLiteral("New location is too far. Must be less than 100 m."));
    QVERIFY(!slider->isVisible());
    QVERIFY(marker->isVisible());
    const QGeoCoordinate farPoint = QQmlProperty::read(marker, QStringLiteral("coordinate")).value<QGeoCoordinate>();
    // The click was placed by pixels, and what distance that makes depends on the map's zoom.
    // Measuring it confirms that the refusal above was for a point that really lies beyond the
    // limit.
    QVERIFY2(_vehicle->coordinate().distanceTo(farPoint) > 100, qPrintable(QString::number(_vehicle->coordinate().distanceTo(farPoint))));
    _grab(QStringLiteral("goto-too-far"));


    // A point within the limit is offered as before.
    const QPointF near = vehicleAt + QPointF(30, -30);
    // Clicked while the refused question is still open: the new point takes its place, the slider
    // comes back and the problem text goes, with no cancel in between.
    QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, near.toPoint());
    QTRY_VERIFY(slider->isVisible());
    QVERIFY(!problem->isVisible());
    const QGeoCoordinate nearPoint = QQmlProperty::read(marker, QStringLiteral("coordinate")).value<QGeoCoordinate>();
    QVERIFY2(_vehicle->coordinate().distanceTo(nearPoint) < 100, qPrintable(QString::number(_vehicle->coordinate().distanceTo(nearPoint))));
    _click(_find(QStringLiteral("guidedCancel")));
    QTRY_VERIFY(!confirm->isVisible());
    QCOMPARE(_commandsOf(MAV_CMD_DO_REPOSITION).count(), sentBefore);
    limit->setRawValue(limitBefore);
}

void tst_FlyViewGuidedActions::typedValueSentWithoutEnter_data()
{
    QTest::addColumn<bool>("flying");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("command");
    // Altitudes are typed relative to home and sent relative to sea level: 80 becomes 488 + 80 =
    // 568, and 60.5 becomes 548.5. NaN serves as the mark for a refused row because it cannot be
    // mistaken for an altitude.
    QTest::addColumn<double>("param7");         // what the vehicle receives; NaN: nothing
    QTest::addColumn<QString>("problem");

    const double nothing = qQNaN();
    const double home = kHome.altitude();
    QTest::newRow("change altitude") << true << 8 << "80" << int(MAV_CMD_DO_REPOSITION) << home + 80 << "";
    QTest::newRow("change altitude, decimal") << true << 8 << "60.5" << int(MAV_CMD_DO_REPOSITION) << home + 60.5 << "";
    // The same limits appear in the message: 500 lies above the maximum of 121.9 m, so the row
    // expects a refusal and no command.
    QTest::newRow("change altitude, above the maximum") << true << 8 << "500" << int(MAV_CMD_DO_REPOSITION) << nothing
                                                        << "Altitude must be a number from 15.0 to 121.9 m.";
    QTest::newRow("change altitude, no number") << true << 8 << "" << int(MAV_CMD_DO_REPOSITION) << nothing
                                                << "Altitude must be a number from 15.0 to 121.9 m.";
    QTest::newRow("takeoff, decimal") << false << 3 << "20.5" << int(MAV_CMD_NAV_TAKEOFF) << home + 20.5 << "";
}

void tst_FlyViewGuidedActions::typedValueSentWithoutEnter()
{
    QFETCH(bool, flying);
    QFETCH(int, action);
    QFETCH(QString, typed);
    QFETCH(int, command);
    QFETCH(double, param7);
    QFETCH(QString, problem);
    QVERIFY(_vehicle);
    // Each row sets both flags itself, since changing the altitude needs a flying vehicle and the
    // takeoff one that is on the ground. A row therefore does not depend on which one ran before
    // it.
    _armed = flying;
    _inAir = flying;
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->armed() == flying && _vehicle->flying() == flying, 10000);
    const int before = _commandsOf(command).count();

    _runAction(action);
    QQuickItem* confirm = _find(QStringLiteral("guidedActionConfirm"));
    QTRY_VERIFY(confirm->isVisible());
    _typeValue(QStringLiteral("guidedAltitude"), typed);
    QQuickItem* problemLabel = _find(QStringLiteral("guidedValueProblem"));
    QVERIFY(problemLabel);
    QTRY_COMPARE(problemLabel->isVisible(), !problem.isEmpty());
    // Builds a file name from the row's name: each run of other characters becomes one hyphen, so
    // "change altitude, decimal" is saved as typed-change-altitude-decimal.
    _grab(QStringLiteral("typed-%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"))));
    // Only the slide, without the wait for the question to close, because whether it closes is
    // what separates the two kinds of rows.
    _slide();
    if (qIsNaN(param7)) {
        // Refused, saying why: the question stays, nothing goes out.
        QCOMPARE(QQmlProperty::read(problemLabel, QStringLiteral("text")).toString(), problem);
        // Leaves half a second in which a command could still arrive. The count is then compared
        // with the one taken at the start, as earlier rows have sent the same command.
        QTest::qWait(500);
        QVERIFY(confirm->isVisible());
        QCOMPARE(_commandsOf(command).count(), before);
        _click(_find(QStringLiteral("guidedCancel")));
        QTRY_VERIFY(!confirm->isVisible());
        return;
    }
    QTRY_VERIFY(!confirm->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(_commandsOf(command).count(), before + 1, 10000);
    const mavlink_command_long_t sent = _commandsOf(command).last();
    // Parameter 7 travels as a float while the expected value is a double, so 548.5 and its like
    // are compared with a margin of 1 cm.
    QVERIFY2(qAbs(sent.param7 - param7) < 0.01, qPrintable(QString::number(double(sent.param7), 'f', 2)));
}

void tst_FlyViewGuidedActions::everyStripButtonInReach_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("1280x800") << QSize(1280, 800);
    QTest::newRow("smallest window") << QSize(640, 400);     // the main window's minimum
}

void tst_FlyViewGuidedActions::everyStripButtonInReach()
{
    QFETCH(QSize, size);
    QVERIFY(_vehicle);
    SettingsManager* settings = _app->toolbox()->settingsManager();
    // In flight with a region of interest set (its cancel shown), the checklist used, the video
    // window shown (a stream configured) and the vertical instrument panel.
    _armed = true;
    _inAir = true;
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->armed() && _vehicle->flying(), 10000);
    // Set directly on the vehicle and not through the strip, because here it is only a means to
    // get the cancel button shown. In the second row the region is still set from the first and is
    // left as it is.
    if (!_vehicle->isROIEnabled()) {
        _vehicle->guidedModeROI(kHome.atDistanceAndAzimuth(80, 200));
        QTRY_VERIFY_WITH_TIMEOUT(_vehicle->isROIEnabled(), 10000);
    }
    settings->appSettings()->useChecklist()->setRawValue(true);
    settings->flyViewSettings()->alternateInstrumentPanel()->setRawValue(true);
    quint16 videoPort = 0;
    {
        // Binding to port 0 lets the system choose a free port. The inner block closes the socket
        // again, so the port is free for the video receiver when the settings below name it.
        QUdpSocket probe;
        QVERIFY(probe.bind(QHostAddress(QHostAddress::LocalHost), 0));
        videoPort = probe.localPort();
    }
    // The port is written before the source, so the stream is configured completely at the moment
    // the source switches it on.
    const QVariant sourceBefore = settings->videoSettings()->videoSource()->rawValue();
    settings->videoSettings()->udpPort()->setRawValue(videoPort);
    settings->videoSettings()->videoSource()->setRawValue(QString::fromLatin1(VideoSettings::videoSourceUDPH264));
    _window->resize(size);
    QTRY_COMPARE(_window->size(), size);
    QQuickItem* video = _find(QStringLiteral("flyViewVideo"));
    QTRY_VERIFY(video && video->isVisible());
    QQuickItem* strip = _find(QStringLiteral("guidedActionsToolStrip"));
    QQuickItem* buttonArea = _find(QStringLiteral("toolStripButtonArea"));
    QVERIFY(strip && buttonArea);
    QTRY_VERIFY(_actionShown(13));
    QTRY_VERIFY(_find(QStringLiteral("checklistAction"))->isVisible());

    // Every button of the strip, brought into view as an operator would (the mouse wheel over
    // the strip where it scrolls), is drawn whole on top and takes a click at its middle.
    QStringList names{QStringLiteral("planViewAction"), QStringLiteral("checklistAction")};
    for (int action = 1; action <= 14; action++) {
        names.append(QStringLiteral("guidedAction%1").arg(action));
    }
    int checked = 0;
    QQuickItem* root = WindowTestSupport::windowRootItem(_window);
    QQuickItem* confirm = _find(QStringLiteral("guidedActionConfirm"));
    for (const QString& name : names) {
        QQuickItem* button = _find(name);
        if (!button || !button->isVisible()) {
            continue;       // go-to has no button; arm or disarm and the like may be off
        }
        QVERIFY2(_laidOut(button), qPrintable(name));
        // A button outside the scrolling area needs no scrolling and counts as in view. For the
        // others the area is widened by half a pixel on each side, so a fraction left over from
        // scrolling does not count as cut off.
        const auto inView = [&]() {
            const QRectF area = buttonArea->mapRectToScene(buttonArea->boundingRect());
            const QRectF rect = button->mapRectToScene(button->boundingRect());
            return !buttonArea->isAncestorOf(button) || area.adjusted(-0.5, -0.5, 0.5, 0.5).contains(rect);
        };
        // Turns the wheel one notch at a time and looks again: a button whose lower edge is under
        // the area needs a negative delta, which moves the content up. The direction is worked out
        // on each turn, and the limit of 40 ends the loop for a button that cannot be reached.
        for (int turn = 0; turn < 40 && !inView(); turn++) {
            const QRectF area = buttonArea->mapRectToScene(buttonArea->boundingRect());
            const bool below = button->mapRectToScene(button->boundingRect()).bottom() > area.bottom();
            const QPointF at = area.center();
            QWheelEvent wheel(at, _window->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, below ? -120 : 120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QGuiApplication::sendEvent(_window, &wheel);
            QTest::qWait(150);
        }
        QVERIFY2(inView(), qPrintable(name));
        // The area may still glide after the last notch. The rectangle read next is used for the
        // clicks, so it has to be the final one.
        QTRY_VERIFY2(!QQmlProperty::read(buttonArea, QStringLiteral("moving")).toBool(), qPrintable(name));
        const QRectF rect = button->mapRectToScene(button->boundingRect());
        QVERIFY2(QRectF(QPointF(0, 0), QSizeF(size)).contains(rect), qPrintable(name));
        const QPointF inset(3, 3);
        // Tests the middle and the four corners, 3 pixels inside the edge, since something lying
        // over the strip often covers just one corner. Drawing and clicking are checked apart: an
        // item can hide the button without taking its clicks, or take them without being seen.
        for (const QPointF& point : {rect.center(), rect.topLeft() + inset, rect.bottomRight() - inset,
                                     QPointF(rect.right() - 3, rect.top() + 3), QPointF(rect.left() + 3, rect.bottom() - 3)}) {
            QQuickItem* drawnOnTop = topmostAt(root, point, true);
            QQuickItem* clicked = topmostAt(root, point, false);
            QVERIFY2(drawnOnTop && (drawnOnTop == button || button->isAncestorOf(drawnOnTop)),
                     qPrintable(QStringLiteral("%1 covered at %2,%3 by %4").arg(name).arg(point.x()).arg(point.y())
                                    .arg(drawnOnTop ? QString::fromLatin1(drawnOnTop->metaObject()->className()) + QLatin1Char(' ') + drawnOnTop->objectName() : QString())));
            QVERIFY2(clicked && (clicked == button || button->isAncestorOf(clicked)), qPrintable(QStringLiteral("%1 click at %2,%3 taken by %4").arg(name).arg(point.x()).arg(point.y())
                                                       .arg(clicked ? QString::fromLatin1(clicked->metaObject()->className()) + QLatin1Char(' ') + clicked->objectName() : QString())));
        }
        // A guided action the vehicle allows now answers the click at its middle.
        const int action = name.startsWith(QLatin1String("guidedAction")) ? name.mid(12).toInt() : 0;
        // (The map-point prompt of orbit and region of interest is tried at 1280x800 only.)
        const bool picks = action == 11 || action == 12;
        if (action != 0 && button->isEnabled() && !(picks && size.width() < 1280)) {
            QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, rect.center().toPoint());
            if (action == 11 || action == 12) {
                QQuickItem* prompt = _find(QStringLiteral("guidedPickPrompt"));
                QTRY_VERIFY2(prompt && prompt->isVisible(), qPrintable(name));
                _click(_find(QStringLiteral("guidedPickCancel")));
                QTRY_VERIFY(!prompt->isVisible());
            } else {
                QTRY_VERIFY2(confirm->isVisible(), qPrintable(name));
                // The title of the question has to match the button's text, which shows that the
                // click reached this button and not its neighbour. Each question is cancelled, so
                // the loop sends no command.
                QCOMPARE(QQmlProperty::read(_find(QStringLiteral("guidedConfirmTitle")), QStringLiteral("text")).toString(),
                         QQmlProperty::read(button, QStringLiteral("text")).toString());
                _click(_find(QStringLiteral("guidedCancel")));
                QTRY_VERIFY(!confirm->isVisible());
            }
            // Waits out the double-click interval, so that the next click is not joined with this
            // one into a double click.
            QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval());
        }
        checked++;
    }
    // Keeps the loop honest: hidden buttons are skipped above, so without this count a strip that
    // had lost some would still pass. Of the 16 names, two are not on offer in this state.
    QCOMPARE(checked, 14);      // plan, checklist, 11 guided actions with the cancel, the stop
    // The map's own buttons stay clear of the instrument panel.
    for (const QString& name : {QStringLiteral("centerOnVehicleButton"), QStringLiteral("zoomInButton"), QStringLiteral("zoomOutButton")}) {
        QQuickItem* button = _find(name);
        QVERIFY2(button && button->isVisible(), qPrintable(name));
        const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
        QQuickItem* drawnOnTop = topmostAt(root, centre, true);
        QVERIFY2(drawnOnTop && (drawnOnTop == button || button->isAncestorOf(drawnOnTop)), qPrintable(name));
        QQuickItem* clicked = topmostAt(root, centre, false);
        QVERIFY2(clicked && (clicked == button || button->isAncestorOf(clicked)), qPrintable(name));
    }
    _grab(QStringLiteral("strip-in-reach-%1x%2").arg(size.width()).arg(size.height()));

    // Back as the other tests expect it.
    settings->videoSettings()->videoSource()->setRawValue(sourceBefore);
    settings->flyViewSettings()->alternateInstrumentPanel()->setRawValue(false);
    settings->appSettings()->useChecklist()->setRawValue(false);
    _window->resize(1280, 800);
    QTRY_COMPARE(_window->size(), QSize(1280, 800));
}

void tst_FlyViewGuidedActions::vehicleMessagesKeepTheReadingPosition()
{
    QVERIFY(_vehicle);
    // Enough lines to make the list longer than its popup, which the scrolling checks below need.
    // Other messages may have arrived on this connection, hence "at least 40".
    for (int i = 0; i < 40; i++) {
        _peer->sendStatusText(QStringLiteral("Line %1 of the vehicle's messages").arg(i), MAV_SEVERITY_INFO);
    }
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->messageCount() >= 40, 10000);
    QQuickItem* indicator = _find(QStringLiteral("messageIndicator"));
    QVERIFY(indicator && indicator->isVisible());
    _click(indicator);
    // A popup is not an item in the window's item tree, so _find does not reach it; it is looked
    // up as a child object of the indicator.
    QObject* popup = indicator->findChild<QObject*>(QStringLiteral("vehicleMessagesPopup"));
    QVERIFY(popup);
    QTRY_VERIFY(QQmlProperty::read(popup, QStringLiteral("opened")).toBool());
    QQuickItem* scroll = _find(QStringLiteral("vehicleMessagesScroll"));
    QQuickItem* text = _find(QStringLiteral("vehicleMessagesText"));
    QVERIFY(scroll && text);
    auto* flick = QQmlProperty::read(scroll, QStringLiteral("contentItem")).value<QQuickItem*>();
    QVERIFY(flick);
    const auto contentY = [flick]() { return QQmlProperty::read(flick, QStringLiteral("contentY")).toDouble(); };
    // The furthest scroll position: with 900 pixels of content in a view 300 high it is 600. It is
    // computed on each call, because the content grows with each message.
    const auto maxY = [flick]() {
        return QQmlProperty::read(flick, QStringLiteral("contentHeight")).toDouble() - flick->height();
    };
    // Opened at the newest line.
    QTRY_VERIFY(maxY() > 100);
    QTRY_VERIFY(qAbs(contentY() - maxY()) < 2);

    // Read further up: a new message goes to the end and the view stays where it is.
    const double reading = qRound(maxY() / 2);
    QVERIFY(QQmlProperty::write(flick, QStringLiteral("contentY"), reading));
    const int length = QQmlProperty::read(text, QStringLiteral("length")).toInt();
    _peer->sendStatusText(QStringLiteral("PreArm: Downloading logs"), MAV_SEVERITY_WARNING);
    // The longer text is the sign that the message has arrived in the list. The pause after it
    // leaves time for an unwanted scroll to happen before the position is compared.
    QTRY_VERIFY_WITH_TIMEOUT(QQmlProperty::read(text, QStringLiteral("length")).toInt() > length, 10000);
    QTest::qWait(300);
    QCOMPARE(contentY(), reading);
    QVERIFY(QQmlProperty::read(text, QStringLiteral("text")).toString().contains(QStringLiteral("PreArm: Downloading logs")));
    _grab(QStringLiteral("messages-reading"));

    // At the end, it follows the new lines.
    QVERIFY(QQmlProperty::write(flick, QStringLiteral("contentY"), maxY()));
    const double endBefore = maxY();
    const int lengthBefore = QQmlProperty::read(text, QStringLiteral("length")).toInt();
    _peer->sendStatusText(QStringLiteral("Line after the end"), MAV_SEVERITY_INFO);
    QTRY_VERIFY_WITH_TIMEOUT(QQmlProperty::read(text, QStringLiteral("length")).toInt() > lengthBefore, 10000);
    // The content has to have grown before the position is compared. Checked too early, the old
    // position would still match the old end and the test would pass without the view having
    // followed.
    QTRY_VERIFY2_WITH_TIMEOUT(maxY() > endBefore, qPrintable(QStringLiteral("%1 %2 %3").arg(maxY()).arg(endBefore).arg(contentY())), 10000);
    QTRY_VERIFY(qAbs(contentY() - maxY()) < 2);

    // Clear empties the list, here and in the vehicle's messages.
    QQuickItem* clear = _find(QStringLiteral("vehicleMessagesClear"));
    QVERIFY(clear && clear->isVisible() && clear->isEnabled());
    _click(clear);
    QTRY_COMPARE(QQmlProperty::read(text, QStringLiteral("length")).toInt(), 0);
    QTRY_COMPARE(_vehicle->messageCount(), 0);
    _grab(QStringLiteral("messages-cleared"));
    // Closed by hand, since an open popup would lie over the window for the tests that follow.
    QVERIFY(QQmlProperty::write(popup, QStringLiteral("visible"), false));
    QTRY_VERIFY(!QQmlProperty::read(popup, QStringLiteral("opened")).toBool());
}

void tst_FlyViewGuidedActions::batteryPopupUnits()
{
    QVERIFY(_vehicle);
    // 12.6 V, consumption not known to the vehicle.
    const uint16_t voltages[10] = {12600, UINT16_MAX, UINT16_MAX, UINT16_MAX, UINT16_MAX,
                                   UINT16_MAX, UINT16_MAX, UINT16_MAX, UINT16_MAX, UINT16_MAX};
    const uint16_t voltagesExt[4] = {};
    mavlink_message_t message;
    // The three -1 stand for current, consumed charge and consumed energy that the vehicle does
    // not measure; INT16_MAX is an unknown temperature. The popup has to show "n/a" for the
    // charge, not a negative number.
    mavlink_msg_battery_status_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, 0, 0, 0, INT16_MAX, voltages,
                                         -1, -1, -1, 80, 0, MAV_BATTERY_CHARGE_STATE_OK, voltagesExt, 0, 0);
    _peer->sendMessage(message);
    QQuickItem* indicator = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((indicator = _find(QStringLiteral("batteryIndicator"))) && indicator->isVisible(), 10000);
    // The tool bar settles first (the indicators beside it change their width as they fill).
    QPointF previous(-1, -1);
    // Ends as soon as two readings 200 ms apart agree, and after 10 s at the latest. The starting
    // value is off the window, so at least one pause always takes place; a click aimed at an old
    // position could hit the neighbouring indicator.
    for (int i = 0; i < 50 && indicator->mapToScene(QPointF(0, 0)) != previous; i++) {
        previous = indicator->mapToScene(QPointF(0, 0));
        QTest::qWait(200);
    }
    QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier,
                      indicator->mapToScene(QPointF(indicator->width() / 2, indicator->height() / 2)).toPoint());
    QObject* popup = nullptr;
    // The popup may belong to the indicator itself or to something that contains it, so the search
    // climbs from parent to parent until it is found.
    for (QQuickItem* item = indicator; item && !popup; item = item->parentItem()) {
        popup = item->findChild<QObject*>(QStringLiteral("batteryPopup"));
    }
    QVERIFY(popup);
    QTRY_VERIFY(QQmlProperty::read(popup, QStringLiteral("opened")).toBool());
    QTRY_COMPARE(QQmlProperty::read(_find(QStringLiteral("batteryVoltage")), QStringLiteral("value")).toString(), QStringLiteral("12.60 V"));
    QCOMPARE(QQmlProperty::read(_find(QStringLiteral("batteryConsumed")), QStringLiteral("value")).toString(), QStringLiteral("n/a"));
    QCOMPARE(QQmlProperty::read(_find(QStringLiteral("batteryCharge")), QStringLiteral("value")).toString(), QStringLiteral("80 %"));
    _grab(QStringLiteral("battery-popup"));
    // A consumed charge once the vehicle reports one: the short value stays on its line.
    mavlink_msg_battery_status_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, 0, 0, 0, INT16_MAX, voltages,
                                         -1, 0, -1, 80, 0, MAV_BATTERY_CHARGE_STATE_OK, voltagesExt, 0, 0);
    _peer->sendMessage(message);
    QQuickItem* consumed = _find(QStringLiteral("batteryConsumed"));
    QTRY_COMPARE(QQmlProperty::read(consumed, QStringLiteral("value")).toString(), QStringLiteral("0 mAh"));
    QQuickItem* consumedValue = WindowTestSupport::findItem(consumed, QStringLiteral("valueRowValue"));
    QVERIFY(consumedValue);
    QTRY_COMPARE(QQmlProperty::read(consumedValue, QStringLiteral("lineCount")).toInt(), 1);
    // The value's own width has to fit into the space it is given, with half a pixel for rounding.
    // Together with the line count of 1 this rules out both a wrapped text and a shortened one.
    QVERIFY(consumedValue->width() + 0.5 >= consumedValue->implicitWidth());
    _grab(QStringLiteral("battery-popup-consumed"));
    QVERIFY(QQmlProperty::write(popup, QStringLiteral("visible"), false));
    QTRY_VERIFY(!QQmlProperty::read(popup, QStringLiteral("opened")).toBool());
}

void tst_FlyViewGuidedActions::planeIsOfferedNoLandButAbortLanding()
{
    QVERIFY(_disconnectVehicle());
    // The plane's first position comes after it connected, with the map looking elsewhere:
    // the view goes to the plane.
    QQuickItem* map = _find(QStringLiteral("flightMap"));
    // Moved well away from home, so that a map already centred there by the earlier tests cannot
    // pass the check below.
    QVERIFY(QQmlProperty::write(map, QStringLiteral("center"), QVariant::fromValue(QGeoCoordinate(46.0, 7.0))));
    // Has to be cleared before connecting: the first telemetry goes out inside _connectVehicle,
    // and a position in it would end the case under test before it began.
    _positionKnown = false;
    QVERIFY(_connectVehicle(Kind::ArduPlane, {}));
    QTest::qWait(500);
    QVERIFY(!_vehicle->coordinate().isValid());
    _positionKnown = true;
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->coordinate().isValid(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(QQmlProperty::read(map, QStringLiteral("center")).value<QGeoCoordinate>().distanceTo(kHome) < 5.0, 10000);
    _armed = true;
    _inAir = true;
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->armed() && _vehicle->flying(), 10000);
    // Return is offered; Land the plugin cannot do, takeoff neither; orbit and ROI neither.
    QTRY_VERIFY(_actionEnabled(5));
    QVERIFY(!_actionShown(4));
    QVERIFY(!_actionShown(3));
    QVERIFY(!_actionShown(11));
    QVERIFY(!_actionShown(12));
    QVERIFY(!_actionShown(14));     // not landing
    _grab(QStringLiteral("plane-in-air"));

    // ArduPilot streams its landed state in none of its groups: the fly view asks for it.
    QTRY_VERIFY_WITH_TIMEOUT(_landedStateAsked(), 30000);
    // Landing: the go-around is offered, climbing out to the altitude asked.
    _landing = true;
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->landing(), 10000);
    _runAction(14);
    QQuickItem* altitude = _find(QStringLiteral("guidedAltitude"));
    QTRY_VERIFY(altitude && altitude->isVisible());
    // Without a landing pattern to climb out to, the climb-out starts the guided minimum (15 m)
    // above where the plane is (30 m), not where it is.
    QTRY_COMPARE(QQmlProperty::read(_find(QStringLiteral("guidedActionConfirm")), QStringLiteral("altitude")).toDouble(), 45.0);
    // Typed, not entered.
    _typeValue(QStringLiteral("guidedAltitude"), QStringLiteral("60"));
    _grab(QStringLiteral("plane-abort-landing-confirm"));
    _confirm();
    QTRY_COMPARE_WITH_TIMEOUT(_commandsOf(MAV_CMD_DO_GO_AROUND).count(), 1, 10000);
    // Unlike the altitude commands for PX4, this one carries the height as typed, relative to
    // home: 60 and not 548.
    QCOMPARE(_commandsOf(MAV_CMD_DO_GO_AROUND).first().param1, 60.0f);
}

void tst_FlyViewGuidedActions::clearedArduPilotVehicleOffersNoStartMission()
{
    QVERIFY(_disconnectVehicle());
    // ArduPilot's mission: home as item 0, then three waypoints.
    QList<MockMissionServer::Item> mission;
    mission.append(MockMissionServer::makeItem(MAV_MISSION_TYPE_MISSION, 0, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL, 0, 0, 0, 0,
                                               qRound(kHome.latitude() * 1e7), qRound(kHome.longitude() * 1e7), 488));
    for (int seq = 1; seq <= 3; seq++) {
        const QGeoCoordinate point = kHome.atDistanceAndAzimuth(100.0 * seq, 120);
        mission.append(MockMissionServer::makeItem(MAV_MISSION_TYPE_MISSION, seq, MAV_CMD_NAV_WAYPOINT,
                                                   MAV_FRAME_GLOBAL_RELATIVE_ALT_INT, 0, 0, 0, 0,
                                                   qRound(point.latitude() * 1e7), qRound(point.longitude() * 1e7), 40));
    }
    QVERIFY(_connectVehicle(Kind::ArduCopter, mission));
    // Numbered as the plan view numbers them; home is not drawn as an item.
    QTRY_COMPARE_WITH_TIMEOUT(_findAll(QStringLiteral("missionItemIndicator")).count(), 3, 30000);
    QStringList labels;
    for (QQuickItem* item : _findAll(QStringLiteral("missionItemIndicator"))) {
        labels.append(QQmlProperty::read(item, QStringLiteral("label")).toString());
    }
    labels.sort();
    QCOMPARE(labels, (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    QTRY_VERIFY(_actionEnabled(9));
    QTRY_VERIFY(_find(QStringLiteral("missionPath"))->isVisible());
    // The vehicle is at its item 0, its home: no "0" marker beside home's own.
    _mission->sendMissionCurrent(0);
    // A pause and not a wait for a condition, because what is expected is that nothing appears.
    QTest::qWait(500);
    for (QQuickItem* item : _findAll(QStringLiteral("currentMissionItem"))) {
        QVERIFY(!item->isVisible());
    }
    _grab(QStringLiteral("apm-mission"));

    // Plan > Clear Vehicle, through the plan view's own buttons.
    _click(_find(QStringLiteral("planViewButton")));
    QQuickItem* clear = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((clear = _find(QStringLiteral("planClearVehicleButton"))) && clear->isVisible() && clear->isEnabled(), 30000);
    _click(clear);
    // Searched again on each call, as the dialog may be created only when the button is pressed,
    // and as a popup it is found among the window's child objects and not among its items.
    const auto dialogOpen = [this]() {
        QObject* dialog = _window->findChild<QObject*>(QStringLiteral("clearVehicleDialog"));
        return dialog && QQmlProperty::read(dialog, QStringLiteral("opened")).toBool();
    };
    QTRY_VERIFY(dialogOpen());
    _grab(QStringLiteral("apm-clear-vehicle"));
    QQuickItem* yes = WindowTestSupport::findButton(WindowTestSupport::windowRootItem(_window), QStringLiteral("Yes"));
    QVERIFY(yes);
    _click(yes);
    QTRY_VERIFY(!dialogOpen());
    // Two waits: the vehicle has received the request to clear, and the mission manager has
    // finished its exchange. Leaving the plan view before that would test the fly view against a
    // half-finished transfer.
    QTRY_VERIFY_WITH_TIMEOUT(_mission->clearAllRequests() >= 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!_vehicle->missionManager()->inProgress(), 10000);

    _click(_find(QStringLiteral("flyViewButton")));
    QTRY_VERIFY_WITH_TIMEOUT(_find(QStringLiteral("flightMap"))->isVisible(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(_findAll(QStringLiteral("missionItemIndicator")).count(), 0, 10000);
    QVERIFY(!_find(QStringLiteral("missionPath"))->isVisible());
    QTRY_VERIFY(!_actionEnabled(9));
    _grab(QStringLiteral("apm-cleared"));

    // Read back, the vehicle holds its home alone: still nothing to start, and a start asked
    // for all the same neither arms the vehicle nor changes its mode.
    _mission->setItems(MAV_MISSION_TYPE_MISSION, {mission.first()});
    _vehicle->missionManager()->loadFromVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(!_vehicle->missionManager()->inProgress(), 10000);
    QCOMPARE(_vehicle->missionManager()->missionItems().count(), 1);
    QTest::qWait(300);
    QVERIFY(!_actionEnabled(9));
    // Forgets the traffic so far, so that a SET_MODE seen in the next half second can only come
    // from startMission(). The arm commands are kept in the responder, not in the peer, and cover
    // the whole connection: not one may have been sent.
    _peer->clearReceived();
    _vehicle->startMission();
    QVERIFY(_peer->noMessageWithin(MAVLINK_MSG_ID_SET_MODE, 500));
    QVERIFY(_commandsOf(MAV_CMD_COMPONENT_ARM_DISARM).isEmpty());
    QVERIFY(!_vehicle->armed());
}

void tst_FlyViewGuidedActions::arduCopterLandingOffersNoLand()
{
    // The copter of the test before, flying: Land is offered until it lands by itself (RTL's
    // landing), which only its landed state tells.
    QVERIFY(_vehicle);
    // The refused start of the test before left its message open.
    QQuickItem* ok = WindowTestSupport::findButton(WindowTestSupport::windowRootItem(_window), QStringLiteral("OK"));
    if (ok && ok->isVisible()) {
        _click(ok);
        QTRY_VERIFY(!ok->isVisible());
    }
    _armed = true;
    _inAir = true;
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->armed() && _vehicle->flying(), 10000);
    // ArduPilot's landing is visible only through this message, so the request has to have gone
    // out before _landing is set.
    QTRY_VERIFY_WITH_TIMEOUT(_landedStateAsked(), 30000);
    QTRY_VERIFY(_actionEnabled(4));
    _landing = true;
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->landing(), 10000);
    QTRY_VERIFY(!_actionEnabled(4));
    // Return stays on offer during the landing, so it is Land alone that goes and not the whole
    // set of actions.
    QVERIFY(_actionEnabled(5));
    _grab(QStringLiteral("apm-copter-landing"));
    // Land has to come back when the landing is broken off, which shows that the button follows
    // the state both ways. The flags below then leave the copter disarmed on the ground, as
    // forceArmWhileDisarmed expects to find it.
    _landing = false;
    QTRY_VERIFY_WITH_TIMEOUT(_actionEnabled(4), 10000);
    _armed = false;
    _inAir = false;
    QTRY_VERIFY_WITH_TIMEOUT(!_vehicle->armed() && !_vehicle->flying(), 10000);
}

void tst_FlyViewGuidedActions::forceArmWhileDisarmed()
{
    QVERIFY(_vehicle);
    QTRY_VERIFY(!_vehicle->armed());
    QTRY_VERIFY(_actionEnabled(15));
    _runAction(15);
    QQuickItem* confirm = _find(QStringLiteral("guidedActionConfirm"));
    QTRY_VERIFY(confirm->isVisible());
    QCOMPARE(QQmlProperty::read(_find(QStringLiteral("guidedConfirmTitle")), QStringLiteral("text")).toString(),
             QStringLiteral("Force Arm"));
    QVERIFY(WindowTestSupport::findText(confirm, QStringLiteral("WARNING: THIS ARMS THE VEHICLE EVEN WHEN ITS PRE-ARM CHECKS FAIL.")));
    _grab(QStringLiteral("force-arm-confirm"));
    // Noted just before the slide, so the check after it needs no assumption about arm commands
    // sent earlier on this connection.
    const int before = _commandsOf(MAV_CMD_COMPONENT_ARM_DISARM).count();
    _confirm();
    QTRY_COMPARE_WITH_TIMEOUT(_commandsOf(MAV_CMD_COMPONENT_ARM_DISARM).count(), before + 1, 10000);
    const mavlink_command_long_t arm = _commandsOf(MAV_CMD_COMPONENT_ARM_DISARM).last();
    // Parameter 1 is 1 for arming. Parameter 2 sets it apart from an ordinary arm command, in the
    // same way as it does for the forced disarm of the emergency stop.
    QCOMPARE(arm.param1, 1.0f);
    QCOMPARE(arm.param2, 2989.0f);
    QCOMPARE(int(arm.target_system), 1);
    QCOMPARE(int(arm.target_component), int(MAV_COMP_ID_AUTOPILOT1));

    // Armed, it is not offered.
    _armed = true;
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->armed(), 10000);
    QTRY_VERIFY(!_actionShown(15));
    _armed = false;
    QTRY_VERIFY_WITH_TIMEOUT(!_vehicle->armed(), 10000);
}

void tst_FlyViewGuidedActions::jumpToItemFromItsMarker()
{
    QVERIFY(_disconnectVehicle());
    // PX4 holds no home item: the marker "2" is the vehicle's item 1.
    QList<MockMissionServer::Item> mission;
    for (int seq = 0; seq < 3; seq++) {
        const QGeoCoordinate point = kHome.atDistanceAndAzimuth(150.0 * (seq + 1), 300);
        mission.append(MockMissionServer::makeItem(MAV_MISSION_TYPE_MISSION, seq, MAV_CMD_NAV_WAYPOINT,
                                                   MAV_FRAME_GLOBAL_RELATIVE_ALT_INT, 0, 0, 0, 0,
                                                   qRound(point.latitude() * 1e7), qRound(point.longitude() * 1e7), 40));
    }
    QVERIFY(_connectVehicle(Kind::Px4Copter, mission));
    _armed = true;
    _inAir = true;
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->armed() && _vehicle->flying(), 10000);
    QQuickItem* marker = nullptr;
    // Searched by label and not by position in the list, since the order of the items does not
    // follow the mission.
    QTRY_VERIFY_WITH_TIMEOUT([&]() {
        for (QQuickItem* item : _findAll(QStringLiteral("missionItemIndicator"))) {
            if (item->isVisible() && QQmlProperty::read(item, QStringLiteral("label")).toString() == QStringLiteral("2")) {
                marker = item;
                return true;
            }
        }
        return false;
    }(), 30000);
    QQuickItem* dot = QQmlProperty::read(marker, QStringLiteral("sourceItem")).value<QQuickItem*>();
    QVERIFY(dot);
    // The marker on the map, inside the window.
    QQuickItem* map = _find(QStringLiteral("flightMap"));
    // The marker is brought to the middle of the map, away from the strip and the other controls,
    // so that the click on it cannot land on something that lies over the map.
    QVERIFY(QQmlProperty::write(map, QStringLiteral("center"),
                                QVariant::fromValue(QQmlProperty::read(marker, QStringLiteral("coordinate")).value<QGeoCoordinate>())));
    QVERIFY(QQmlProperty::write(map, QStringLiteral("zoomLevel"), 17));
    QTRY_VERIFY(map->mapRectToScene(map->boundingRect()).contains(dot->mapToScene(QPointF(dot->width() / 2, dot->height() / 2))));
    QTest::qWait(200);
    _grab(QStringLiteral("jump-to-item-marker"));

    // A click on it asks to jump there (and is no go-to).
    _click(dot);
    QQuickItem* confirm = _find(QStringLiteral("guidedActionConfirm"));
    QTRY_VERIFY(confirm->isVisible());
    QCOMPARE(QQmlProperty::read(_find(QStringLiteral("guidedConfirmTitle")), QStringLiteral("text")).toString(),
             QStringLiteral("Jump To Item"));
    QVERIFY(WindowTestSupport::findText(confirm,
        QStringLiteral("Make mission item 2 the current one: the vehicle goes on from there in its mission.")));
    // The marker lies on the map, where a click usually means a go-to. That the go-to marker stays
    // hidden shows that the click went to the mission marker alone.
    QVERIFY(!_find(QStringLiteral("gotoIndicator"))->isVisible());
    _grab(QStringLiteral("jump-to-item-confirm"));
    // Cleared right before the slide, so that the one message counted below is the answer to it.
    _peer->clearReceived();
    _confirm();
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_MISSION_SET_CURRENT, 1, 10000));
    const QList<mavlink_message_t> sent = _peer->received(MAVLINK_MSG_ID_MISSION_SET_CURRENT);
    QCOMPARE(sent.count(), 1);
    mavlink_mission_set_current_t setCurrent;
    mavlink_msg_mission_set_current_decode(&sent.first(), &setCurrent);
    // The number is turned back for the vehicle: item 2 on the map is sequence number 1 on PX4.
    QCOMPARE(int(setCurrent.seq), 1);
    QCOMPARE(int(setCurrent.target_system), 1);
    QCOMPARE(int(setCurrent.target_component), int(MAV_COMP_ID_AUTOPILOT1));
    QVERIFY(_commandsOf(MAV_CMD_DO_REPOSITION).isEmpty());
    // The vehicle reports it: the marker of the current item says 2.
    _mission->sendMissionCurrent(setCurrent.seq);
    QTRY_VERIFY_WITH_TIMEOUT([this]() {
        for (QQuickItem* item : _findAll(QStringLiteral("currentMissionItem"))) {
            if (item->isVisible() && QQmlProperty::read(item, QStringLiteral("label")).toString() == QStringLiteral("2")) {
                return true;
            }
        }
        return false;
    }(), 10000);
    _grab(QStringLiteral("jump-to-item-current"));
}

void tst_FlyViewGuidedActions::vtolTransitionsOfAQuadPlane_data()
{
    // The kind is passed as an int because a data column needs a type known to Qt's meta-type
    // system, and the enum is private to this class. The test casts it back.
    QTest::addColumn<int>("kind");
    QTest::newRow("VTOL type")          << int(Kind::ArduQuadPlane);
    // Q_MAV_TYPE 0: known as a VTOL only by the VTOL state it reports.
    QTest::newRow("fixed-wing type")    << int(Kind::ArduQuadPlaneFixedWingType);
}

void tst_FlyViewGuidedActions::vtolTransitionsOfAQuadPlane()
{
    QFETCH(int, kind);
    QVERIFY(_disconnectVehicle());
    QVERIFY(_connectVehicle(Kind(kind), {}));
    // The VTOL state travels in the same message as the landed state, which ArduPilot sends only
    // on request. For the row of fixed-wing type it is the only source, so vtol() cannot become
    // true before this.
    QTRY_VERIFY_WITH_TIMEOUT(_landedStateAsked(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->vtol(), 10000);
    // On the ground: a VTOL takeoff, and neither transition.
    QTRY_VERIFY(_actionEnabled(3));
    QVERIFY(!_actionShown(16) && !_actionShown(17));
    _grab(QStringLiteral("vtol-on-the-ground-%1").arg(kind));
    _armed = true;
    _inAir = true;
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->armed() && _vehicle->flying(), 10000);

    // Hovering, in RTL: Land (QuadPlane Land) and the transition to fixed wing, which ArduPlane
    // takes outside Auto only as a change into a fixed-wing mode.
    QTRY_VERIFY_WITH_TIMEOUT(_actionEnabled(16), 10000);
    QVERIFY(!_actionShown(17));
    QVERIFY(_actionEnabled(4));
    _runAction(16);
    QTRY_VERIFY(_find(QStringLiteral("guidedActionConfirm"))->isVisible());
    QCOMPARE(QQmlProperty::read(_find(QStringLiteral("guidedConfirmTitle")), QStringLiteral("text")).toString(),
             QStringLiteral("VTOL: Fixed Wing"));
    _grab(QStringLiteral("vtol-to-fixed-wing-confirm-%1").arg(kind));
    // Cleared after the question opened and before the slide, so the list compared below holds
    // just what the confirmation caused: one request for Loiter and nothing else.
    _state->clearModeRequests();
    _confirm();
    QTRY_COMPARE_WITH_TIMEOUT(_state->customMode(), 12u /* Loiter */, 10000);
    QCOMPARE(_state->modeRequests(), QList<uint32_t>{12u});
    QVERIFY(_commandsOf(MAV_CMD_DO_VTOL_TRANSITION).isEmpty());
    QVERIFY(!_messageShown(QStringLiteral("MAV_CMD_DO_VTOL_TRANSITION command failed")));

    // In Auto the transition is the command, which ArduPlane takes there: the vehicle reports
    // fixed-wing flight, and the way back is offered, Land no more.
    _vehicle->setFlightMode(QStringLiteral("Auto"));
    QTRY_COMPARE_WITH_TIMEOUT(_vehicle->flightMode(), QStringLiteral("Auto"), 10000);
    _runAction(16);
    _confirm();
    QTRY_COMPARE_WITH_TIMEOUT(_commandsOf(MAV_CMD_DO_VTOL_TRANSITION).count(), 1, 10000);
    // Asks for forward flight. The scripted transition then makes the vehicle report it, and the
    // offer turns around: 17 in place of 16, with Land disabled since it needs a hover.
    QCOMPARE(_commandsOf(MAV_CMD_DO_VTOL_TRANSITION).last().param1, float(MAV_VTOL_STATE_FW));
    QCOMPARE(int(_commandsOf(MAV_CMD_DO_VTOL_TRANSITION).last().target_component), int(MAV_COMP_ID_AUTOPILOT1));
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->vtolInFwdFlight(), 10000);
    QTRY_VERIFY(_actionEnabled(17));
    QVERIFY(!_actionShown(16));
    QVERIFY(!_actionEnabled(4));
    _grab(QStringLiteral("vtol-fixed-wing-in-auto-%1").arg(kind));

    // Back to hover outside Auto: the quadplane's loiter.
    _vehicle->setFlightMode(QStringLiteral("RTL"));
    QTRY_COMPARE_WITH_TIMEOUT(_vehicle->flightMode(), QStringLiteral("RTL"), 10000);
    _runAction(17);
    QCOMPARE(QQmlProperty::read(_find(QStringLiteral("guidedConfirmTitle")), QStringLiteral("text")).toString(),
             QStringLiteral("VTOL: Multi-Rotor"));
    _state->clearModeRequests();
    _confirm();
    QTRY_COMPARE_WITH_TIMEOUT(_state->customMode(), 19u /* QuadPlane Loiter */, 10000);
    QCOMPARE(_commandsOf(MAV_CMD_DO_VTOL_TRANSITION).count(), 1);

    // Land in a hover is QuadPlane Land.
    _state->setVtolState(MAV_VTOL_STATE_MC);
    QTRY_VERIFY_WITH_TIMEOUT(!_vehicle->vtolInFwdFlight(), 10000);
    _runAction(4);
    _confirm();
    QTRY_COMPARE_WITH_TIMEOUT(_state->customMode(), 20u /* QuadPlane Land */, 10000);
    _armed = false;
    _inAir = false;
    QTRY_VERIFY_WITH_TIMEOUT(!_vehicle->armed() && !_vehicle->flying(), 10000);
}

void tst_FlyViewGuidedActions::groundAndWaterVehiclesByWhatTheyCanDo_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("holdMode");      // the mode it pauses in; -1: none
    // Rover and sub differ in the mode to pause in: without one, the part about holding is left
    // out and Pause must not be shown.
    QTest::newRow("rover")  << int(Kind::ArduRover) << 4;
    QTest::newRow("sub")    << int(Kind::ArduSub)   << -1;
}

void tst_FlyViewGuidedActions::groundAndWaterVehiclesByWhatTheyCanDo()
{
    QFETCH(int, kind);
    QFETCH(int, holdMode);
    const bool rover = Kind(kind) == Kind::ArduRover;
    QVERIFY(_disconnectVehicle());
    QList<MockMissionServer::Item> mission;
    mission.append(MockMissionServer::makeItem(MAV_MISSION_TYPE_MISSION, 0, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL, 0, 0, 0, 0,
                                               qRound(kHome.latitude() * 1e7), qRound(kHome.longitude() * 1e7), 488));
    for (int seq = 1; seq <= 2; seq++) {
        const QGeoCoordinate point = kHome.atDistanceAndAzimuth(60.0 * seq, 45);
        mission.append(MockMissionServer::makeItem(MAV_MISSION_TYPE_MISSION, seq, MAV_CMD_NAV_WAYPOINT,
                                                   MAV_FRAME_GLOBAL_RELATIVE_ALT_INT, 0, 0, 0, 0,
                                                   qRound(point.latitude() * 1e7), qRound(point.longitude() * 1e7), 0));
    }
    QVERIFY(_connectVehicle(Kind(kind), mission));
    // Armed in Manual, which the vehicle reports as active.
    _armed = true;
    _inAir = true;
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->armed() && _vehicle->flying(), 10000);
    // These first two are waited for and the rest are checked at once, because once they are
    // enabled the strip has taken in the armed, active vehicle and its mission.
    QTRY_VERIFY(_actionEnabled(2));         // Disarm
    QTRY_VERIFY(_actionEnabled(9));         // Start Mission
    QVERIFY(!_actionShown(3));              // no takeoff
    QVERIFY(!_actionShown(4));              // no land
    QVERIFY(!_actionShown(8));              // no altitude to change
    QCOMPARE(_actionEnabled(5), rover);     // Return: the rover has RTL, the sub none
    QCOMPARE(_actionShown(6), rover);       // Pause: the sub has no mode to pause in
    QCOMPARE(_actionEnabled(6), rover);
    _grab(QStringLiteral("%1-armed-active").arg(QTest::currentDataTag()));

    if (holdMode >= 0) {
        // Holding, which it reports as standby: still returned, paused and disarmed.
        _state->setState(uint32_t(holdMode), true, MAV_STATE_STANDBY);
        _inAir = false;
        QTRY_VERIFY_WITH_TIMEOUT(!_vehicle->flying(), 10000);
        // An armed rover that stands still looks like one that is not flying. The actions may not
        // rest on flying() alone, or it could neither be paused nor sent home while it holds.
        QVERIFY(_actionEnabled(5));
        QVERIFY(_actionEnabled(6));
        QVERIFY(_actionEnabled(2));
        QVERIFY(_actionEnabled(9));
        _grab(QStringLiteral("%1-armed-holding").arg(QTest::currentDataTag()));
        _inAir = true;
        QTRY_VERIFY_WITH_TIMEOUT(_vehicle->flying(), 10000);
    }

    // Disarmed from the strip: the plain disarm, not the emergency stop's forced one. Its steps
    // go to the guided actions' logging category, once switched on.
    WindowTestSupport::clearCollectedMessages();
    WindowTestSupport::collectMessages(QStringLiteral("Disarm"));
    VyrLoggingCategoryRegister::instance()->setCategoryLoggingOn(QStringLiteral("GuidedActionsControllerLog"), true);
    VyrLoggingCategoryRegister::instance()->setFilterRulesFromSettings(QString());
    _runAction(2);
    QCOMPARE(QQmlProperty::read(_find(QStringLiteral("guidedConfirmTitle")), QStringLiteral("text")).toString(),
             QStringLiteral("Disarm"));
    const int before = _commandsOf(MAV_CMD_COMPONENT_ARM_DISARM).count();
    _confirm();
    QTRY_COMPARE_WITH_TIMEOUT(_commandsOf(MAV_CMD_COMPONENT_ARM_DISARM).count(), before + 1, 10000);
    const mavlink_command_long_t disarm = _commandsOf(MAV_CMD_COMPONENT_ARM_DISARM).last();
    QCOMPARE(disarm.param1, 0.0f);
    QCOMPARE(disarm.param2, 0.0f);
    // The messages are taken and logging is switched off again before they are checked. A failed
    // check leaves the function at once and would otherwise leave the category on for the tests
    // after it.
    const QStringList logged = WindowTestSupport::collectedMessages();
    VyrLoggingCategoryRegister::instance()->setCategoryLoggingOn(QStringLiteral("GuidedActionsControllerLog"), false);
    VyrLoggingCategoryRegister::instance()->setFilterRulesFromSettings(QString());
    WindowTestSupport::collectMessages(QString());
    QVERIFY2(logged.contains(QStringLiteral("confirmed: Disarm")), qPrintable(logged.join(QLatin1Char('\n'))));
    QVERIFY2(logged.contains(QStringLiteral("sent: Disarm to vehicle 1")), qPrintable(logged.join(QLatin1Char('\n'))));
    _armed = false;
    _inAir = false;
    QTRY_VERIFY_WITH_TIMEOUT(!_vehicle->armed(), 10000);
}

void tst_FlyViewGuidedActions::abortLandingOnlyInTheAir()
{
    QVERIFY(_disconnectVehicle());
    // A landing pattern: its approach at 40 m, the landing point 5 m above home.
    const auto at = [](int seq, uint16_t command, uint8_t frame, double distance, float altitude) {
        const QGeoCoordinate point = kHome.atDistanceAndAzimuth(distance, 90);
        return MockMissionServer::makeItem(MAV_MISSION_TYPE_MISSION, seq, command, frame, 0, 0, 0, 0,
                                           qRound(point.latitude() * 1e7), qRound(point.longitude() * 1e7), altitude);
    };
    const uint8_t relative = MAV_FRAME_GLOBAL_RELATIVE_ALT_INT;
    const QList<MockMissionServer::Item> mission{
        at(0, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL, 0, 488), at(1, MAV_CMD_NAV_TAKEOFF, relative, 100, 30),
        at(2, MAV_CMD_NAV_WAYPOINT, relative, 400, 60), at(3, MAV_CMD_DO_LAND_START, MAV_FRAME_MISSION, 0, 0),
        at(4, MAV_CMD_NAV_LOITER_TO_ALT, relative, 600, 40), at(5, MAV_CMD_NAV_LAND, relative, 200, 5)};
    QVERIFY(_connectVehicle(Kind::ArduPlane, mission));
    // The landing point has to be known before the landing begins, as both the go-around altitude
    // and the touch-down are judged by the plan's landing pattern.
    QTRY_COMPARE_WITH_TIMEOUT(_vehicle->landingPointAltitude(), 5.0, 30000);
    _armed = true;
    _inAir = true;
    _landing = true;
    _climb = -2.0;
    QTRY_VERIFY_WITH_TIMEOUT(_landedStateAsked(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->landing(), 10000);
    QTRY_VERIFY(_actionEnabled(14));

    // The climb-out starts at the pattern's approach altitude, above the plane's 30 m.
    // The confirmation is open when the plane touches down ("Hit ground"): on the roll-out
    // 0.15 m above the landing point, level, ArduPlane still says LANDING. The go-around is not
    // offered any more, and its open confirmation closes without sending anything.
    _runAction(14);
    QQuickItem* confirm = _find(QStringLiteral("guidedActionConfirm"));
    QTRY_VERIFY(confirm->isVisible());
    // The pattern's approach at 40 m decides. Without a pattern the same plane at 30 m would be
    // offered 45 m, as in planeIsOfferedNoLandButAbortLanding.
    QTRY_COMPARE(QQmlProperty::read(confirm, QStringLiteral("altitude")).toDouble(), 40.0);
    // Height and climb are changed together, with no events handled in between, so one telemetry
    // tick carries both. 5.15 m is 0.15 m above the landing point, and a climb of 0 means the
    // plane is no longer sinking.
    _airHeight = 5.15;
    _climb = 0.0;
    QTRY_VERIFY_WITH_TIMEOUT(!confirm->isVisible(), 10000);
    QVERIFY(!_actionShown(14));
    // The landed state has not changed: the plane still says that it is landing and flying. Only
    // height and climb can have taken the action away, which is the point of this test.
    QVERIFY(_vehicle->landing() && _vehicle->flying());
    _grab(QStringLiteral("plane-rolling-out"));
    QTest::qWait(500);
    QVERIFY(_commandsOf(MAV_CMD_DO_GO_AROUND).isEmpty());

    // Low but still sinking, it is in the air.
    _climb = -1.5;
    QTRY_VERIFY_WITH_TIMEOUT(_actionEnabled(14), 10000);
    _armed = false;
    _inAir = false;
    _landing = false;
    QTRY_VERIFY_WITH_TIMEOUT(!_vehicle->armed(), 10000);
    QTRY_VERIFY(!_actionShown(14));
}

void tst_FlyViewGuidedActions::armRefusedInsideStartMission()
{
    QVERIFY(_disconnectVehicle());
    QList<MockMissionServer::Item> mission;
    mission.append(MockMissionServer::makeItem(MAV_MISSION_TYPE_MISSION, 0, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL, 0, 0, 0, 0,
                                               qRound(kHome.latitude() * 1e7), qRound(kHome.longitude() * 1e7), 488));
    const QGeoCoordinate point = kHome.atDistanceAndAzimuth(100.0, 200);
    mission.append(MockMissionServer::makeItem(MAV_MISSION_TYPE_MISSION, 1, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT_INT,
                                               0, 0, 0, 0, qRound(point.latitude() * 1e7), qRound(point.longitude() * 1e7), 40));
    QVERIFY(_connectVehicle(Kind::ArduCopter, mission));
    // The mode before the start is checked because the refused start has to lead back to it.
    QTRY_COMPARE_WITH_TIMEOUT(_vehicle->flightMode(), QStringLiteral("Loiter"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(_actionEnabled(9), 30000);
    // The plan view still holds the landing plane's plan: it asks what to do with it.
    QQuickItem* discard = WindowTestSupport::findButton(WindowTestSupport::windowRootItem(_window),
                                                        QStringLiteral("Discard Unsaved Changes, Load New Plan From Vehicle"));
    if (discard && discard->isVisible()) {
        _click(discard);
        QTRY_VERIFY(!discard->isVisible());
    }
    // ArduPilot refuses, then says why.
    const QString reason = QStringLiteral("Arm: DO_LAND_START set and RTL_AUTOLAND disabled");
    // Makes the vehicle refuse to arm and give this text as its reason. It begins with "Arm: ",
    // which the message on screen is expected to drop, as it already says that arming was refused.
    _state->setArmCheckFailure(reason);
    _runAction(9);
    _state->clearModeRequests();
    _confirm();

    // One message, with the vehicle's reason once ("arm" said once), and the start's change
    // into Guided undone.
    const QString refusal = QStringLiteral("The vehicle refused to arm: DO_LAND_START set and RTL_AUTOLAND disabled");
    QTRY_VERIFY_WITH_TIMEOUT(_messageShown(refusal), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(_vehicle->flightMode(), QStringLiteral("Loiter"), 10000);
    // The exact list matters: Guided for the start and Loiter to undo it, and no third request.
    // The list was emptied after the question opened, so nothing earlier is in it.
    QCOMPARE(_state->modeRequests(), (QList<uint32_t>{4u /* Guided */, 5u /* Loiter */}));
    // One refusal must not produce several messages. Neither the general text nor the vehicle's
    // raw line may appear next to the combined one.
    QVERIFY(!_messageShown(QStringLiteral("Unable to start mission: Vehicle failed to arm.")));
    QVERIFY(!_messageShown(reason));
    QVERIFY(!_vehicle->armed());
    QVERIFY(_commandsOf(MAV_CMD_MISSION_START).isEmpty());
    _grab(QStringLiteral("start-mission-arm-refused"));
    _closeMessage();
    // Accepts arm and disarm again, since the next test goes on with this vehicle.
    _commands->answer(MAV_CMD_COMPONENT_ARM_DISARM, MAV_RESULT_ACCEPTED);
}

void tst_FlyViewGuidedActions::gotoMarkerOnlyOnceTaken()
{
    // The copter of the test before, flying; ArduPilot refuses the go-to item.
    QVERIFY(_vehicle);
    _armed = true;
    _inAir = true;
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->armed() && _vehicle->flying(), 10000);
    QQuickItem* map = _find(QStringLiteral("flightMap"));
    QQuickItem* marker = _find(QStringLiteral("gotoIndicator"));
    QQuickItem* confirm = _find(QStringLiteral("guidedActionConfirm"));
    QVERIFY(map && marker && confirm);
    // The same pixel serves for both attempts, so the only difference between them is the
    // vehicle's answer.
    const QPoint click = map->mapToScene(QPointF(map->width() * 0.6, map->height() * 0.4)).toPoint();

    // For ArduPilot the go-to point travels as a mission item and not as a command, so the mission
    // server decides about it and counts the items it was sent.
    _mission->setGuidedResult(MAV_MISSION_ERROR);
    QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, click);
    QTRY_VERIFY(confirm->isVisible());
    // While the question is open the marker shows the proposed point. It has to go when the
    // vehicle refuses and to stay when it accepts.
    QVERIFY(marker->isVisible());
    _confirm();
    QTRY_COMPARE_WITH_TIMEOUT(_mission->guidedItems().count(), 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(_messageShown(QStringLiteral("Mission transfer failed. Error: Vehicle returned error: Unspecified error.. "
                                                          "The vehicle may not be in a mode that takes a go-to point. "
                                                          "Vehicle did not accept guided item.")), 10000);
    QVERIFY(!marker->isVisible());
    // A second look after a pause, in case the marker is brought back once the refusal has been
    // dealt with.
    QTest::qWait(300);
    QVERIFY(!marker->isVisible());
    _grab(QStringLiteral("goto-refused"));
    _closeMessage();

    // Taken: the marker shows where it goes.
    _mission->setGuidedResult(MAV_MISSION_ACCEPTED);
    QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, click);
    QTRY_VERIFY(confirm->isVisible());
    const QGeoCoordinate target = QQmlProperty::read(marker, QStringLiteral("coordinate")).value<QGeoCoordinate>();
    _confirm();
    // The count includes the refused item, so the accepted one makes it 2.
    QTRY_COMPARE_WITH_TIMEOUT(_mission->guidedItems().count(), 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(marker->isVisible(), 10000);
    QCOMPARE(QQmlProperty::read(marker, QStringLiteral("coordinate")).value<QGeoCoordinate>(), target);
    _grab(QStringLiteral("goto-taken"));
    _armed = false;
    _inAir = false;
    QTRY_VERIFY_WITH_TIMEOUT(!_vehicle->armed(), 10000);
}

// An ArduPilot plane that landed at the end of its mission, with a landing pattern: the pattern
// is one item of several records, marked current for each of them, and a mission whose pattern
// was reached is finished, with no resume offered. Stopped at a waypoint before it, it is.
void tst_FlyViewGuidedActions::landedPlaneMissionOffersNoResume()
{
    QVERIFY(_disconnectVehicle());
    QList<MockMissionServer::Item> mission;
    auto append = [&mission](uint16_t command, uint8_t frame, float p1, float p2, float p3, float p4,
                             const QGeoCoordinate& at, float alt) {
        // The sequence number is the current length of the list, so the order of the calls below
        // is the order of the mission. An invalid coordinate has no usable numbers to round, so
        // items without a place, such as the takeoff, are sent with 0.
        mission.append(MockMissionServer::makeItem(MAV_MISSION_TYPE_MISSION, mission.count(), command, frame, p1, p2, p3, p4,
                                                   at.isValid() ? qRound(at.latitude() * 1e7) : 0,
                                                   at.isValid() ? qRound(at.longitude() * 1e7) : 0, alt));
    };
    append(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL, 0, 0, 0, 0, kHome, 488);
    append(MAV_CMD_NAV_TAKEOFF, MAV_FRAME_GLOBAL_RELATIVE_ALT_INT, 15, 0, 0, 0, QGeoCoordinate(), 50);
    append(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT_INT, 0, 0, 0, 0, kHome.atDistanceAndAzimuth(500, 0), 50);
    append(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT_INT, 0, 0, 0, 0, kHome.atDistanceAndAzimuth(500, 90), 50);
    append(MAV_CMD_DO_LAND_START, MAV_FRAME_MISSION, 0, 0, 0, 0, QGeoCoordinate(), 0);
    append(MAV_CMD_NAV_LOITER_TO_ALT, MAV_FRAME_GLOBAL_RELATIVE_ALT_INT, 1, 75, 0, 1, kHome.atDistanceAndAzimuth(400, 120), 40);
    append(MAV_CMD_NAV_LAND, MAV_FRAME_GLOBAL_RELATIVE_ALT_INT, 0, 0, 0, 0, kHome.atDistanceAndAzimuth(60, 200), 0);
    QVERIFY(_connectVehicle(Kind::ArduPlane, mission));
    // Disarmed on the ground, in Auto.
    _state->setState(10u /* Auto */, false);
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->flightMode() == QStringLiteral("Auto"), 10000);
    QQuickItem* map = _find(QStringLiteral("flightMap"));
    QVERIFY(QQmlProperty::write(map, QStringLiteral("center"), QVariant::fromValue(kHome.atDistanceAndAzimuth(250, 60))));
    QVERIFY(QQmlProperty::write(map, QStringLiteral("zoomLevel"), 15.5));

    auto currentLabel = [this]() {
        for (QQuickItem* item : _findAll(QStringLiteral("currentMissionItem"))) {
            if (item->isVisible()) {
                return QQmlProperty::read(item, QStringLiteral("label")).toString();
            }
        }
        return QString();
    };
    QQuickItem* resume = _find(QStringLiteral("resumeMissionButton"));
    QVERIFY(resume);

    // Stopped on its way to the second waypoint: the rest of the mission is offered.
    QTRY_VERIFY_WITH_TIMEOUT(_findAll(QStringLiteral("missionItemIndicator")).count() >= 4, 30000);
    _mission->sendMissionCurrent(3);
    QTRY_COMPARE_WITH_TIMEOUT(currentLabel(), QStringLiteral("3"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(resume->isVisible(), 10000);
    // Item 3 was current, so it had not been reached yet. The resume therefore starts at 2, the
    // last waypoint behind the plane, to fly the leg again in full.
    QCOMPARE(QQmlProperty::read(resume, QStringLiteral("text")).toString(), QStringLiteral("Resume Mission at 2"));
    _grab(QStringLiteral("plane-resume-offered"));

    // Loitering down and landed: the landing pattern ("4") is current, nothing is left to resume.
    for (int seq : { 5, 6 }) {
        _mission->sendMissionCurrent(seq);
        QTRY_COMPARE_WITH_TIMEOUT(_vehicle->missionManager()->lastCurrentIndex(), seq, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(currentLabel(), QStringLiteral("4"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!resume->isVisible(), 10000);
    }
    _grab(QStringLiteral("plane-landed-no-resume"));
}

int main(int argc, char* argv[])
{
    // The test object is built inside the callback because it needs the finished application and
    // has to be gone before that is torn down. The result of qExec is the number of failed tests,
    // and as the exit code it is 0 only when all passed.
    return WindowTestSupport::runWithVyrApplication(startXvfb(), argc, argv, [&](VyrApplication& app, const QString&) {
        tst_FlyViewGuidedActions test(&app);
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_FlyViewGuidedActions.moc"
