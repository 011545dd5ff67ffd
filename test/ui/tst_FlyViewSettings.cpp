#include "AppSettings.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "SettingsManager.h"
#include "SetupPageWindow.h"
#include "Vehicle.h"
#include "VyrApplication.h"
#include "VyrToolbox.h"
#include "WindowTestSupport.h"
#include "XvfbServer.h"

#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <functional>

// The application's main window at 1280x800 on a real X server with a scripted PX4 quadrotor on
// loopback UDP. Settings are switched on the General settings page with the mouse, and what the
// fly view (or the plan view) shows changes with them; the on-screen sticks are dragged and the
// vehicle receives the manual control they give; the simple camera's shutter sends its command.
namespace {

constexpr double kVehicleLat = 47.3977;
constexpr double kVehicleLon = 8.5456;
constexpr double kHeadingDegrees = 90.0;

int32_t e7(double degrees)
{
    return int32_t(std::lround(degrees * 1e7));
}

} // namespace

class tst_FlyViewSettings : public QObject
{
    Q_OBJECT

public:
    explicit tst_FlyViewSettings(VyrApplication* app)
        : _app(app)
        , _window(app, WindowTestSupport::screenshotDir(QStringLiteral("fly-view-settings")))
    {
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void unsupportedRadiosAndKeysNotOffered();
    void settingChangesView_data();
    void settingChangesView();
    void virtualJoystickSendsManualControl();
    void simpleCameraTriggers();

private:
    QQuickItem* _item(const QString& objectName) const;
    QQuickItem* _waitFor(const QString& objectName) const { return _window.waitFor(objectName); }
    void        _click(QQuickItem* item) const { _window.click(item); }
    void        _sendTelemetry();
    /// The last MANUAL_CONTROL the vehicle received since the last clear.
    bool        _lastManualControl(mavlink_manual_control_t* control) const;
    bool        _waitForManualControl(const std::function<bool(const mavlink_manual_control_t&)>& wanted);
    void        _drag(QQuickItem* pad, double xAxis, double yAxis, bool release);

    VyrApplication* _app;
    SetupPageWindow _window;
    QQuickWindow*   _main = nullptr;
    Vehicle*        _vehicle = nullptr;
    QTimer          _telemetryTimer;
    /// Whether the telemetry says the vehicle is in the air.
    bool            _inAir = false;
};

void tst_FlyViewSettings::initTestCase()
{
    QVERIFY(_window.start());
    SetupPageWindow::VehicleSpec spec;
    spec.autopilot = MAV_AUTOPILOT_PX4;
    spec.type = MAV_TYPE_QUADROTOR;
    spec.flightSwVersion = SetupPageWindow::releaseVersion(1, 14, 0);
    QVERIFY(_window.connectVehicle(spec));
    _vehicle = _app->toolbox()->multiVehicleManager()->activeVehicle();
    QVERIFY(_vehicle);
    connect(&_telemetryTimer, &QTimer::timeout, this, &tst_FlyViewSettings::_sendTelemetry);
    _telemetryTimer.start(200);
    _sendTelemetry();

    _main = WindowTestSupport::readyMainWindow(_app);
    QVERIFY(_main);
    QVERIFY(_window.showView(QStringLiteral("fly")));
    // The vehicle's position, heading and home have arrived.
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->coordinate().isValid() && _vehicle->homePosition().isValid(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(_vehicle->heading()->rawValue().toDouble(), kHeadingDegrees, 30000);
}

void tst_FlyViewSettings::cleanupTestCase()
{
    _telemetryTimer.stop();
    QVERIFY(_window.disconnectVehicle());
}

void tst_FlyViewSettings::cleanup()
{
    const QStringList warnings = SetupPageWindow::qmlWarnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

QQuickItem* tst_FlyViewSettings::_item(const QString& objectName) const
{
    return WindowTestSupport::findItem(WindowTestSupport::windowRootItem(_main), objectName,
                                       WindowTestSupport::ItemMatch::PreferVisible);
}

void tst_FlyViewSettings::_sendTelemetry()
{
    MockVehiclePeer* peer = _window.peer();
    if (!peer) {
        return;
    }
    mavlink_message_t message;
    mavlink_msg_global_position_int_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, 0, e7(kVehicleLat),
                                              e7(kVehicleLon), 488000, 10000, 0, 0, 0, 9000);
    peer->sendMessage(message);
    mavlink_msg_attitude_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, 0, 0.0f, 0.0f,
                                   float(kHeadingDegrees * M_PI / 180.0), 0.0f, 0.0f, 0.0f);
    peer->sendMessage(message);
    mavlink_msg_extended_sys_state_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, MAV_VTOL_STATE_UNDEFINED,
                                             _inAir ? MAV_LANDED_STATE_IN_AIR : MAV_LANDED_STATE_ON_GROUND);
    peer->sendMessage(message);
    // Home 200 m south of the vehicle.
    const float q[4] = {1, 0, 0, 0};
    mavlink_msg_home_position_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, e7(kVehicleLat - 0.0018),
                                        e7(kVehicleLon), 488000, 0, 0, 0, q, 0, 0, 0, 0);
    peer->sendMessage(message);
}

bool tst_FlyViewSettings::_lastManualControl(mavlink_manual_control_t* control) const
{
    const QList<mavlink_message_t> received = _window.peer()->received(MAVLINK_MSG_ID_MANUAL_CONTROL);
    if (received.isEmpty()) {
        return false;
    }
    mavlink_msg_manual_control_decode(&received.last(), control);
    return true;
}

bool tst_FlyViewSettings::_waitForManualControl(const std::function<bool(const mavlink_manual_control_t&)>& wanted)
{
    mavlink_manual_control_t control{};
    const bool arrived = QTest::qWaitFor([&]() { return _lastManualControl(&control) && wanted(control); }, 30000);
    if (!arrived) {
        qWarning() << "Last manual control x y z r:" << control.x << control.y << control.z << control.r;
    }
    return arrived;
}

// Presses the pad's middle, moves to the point of the axes (each -1 .. 1, up positive) in
// steps as a hand does, and lets go there when asked.
void tst_FlyViewSettings::_drag(QQuickItem* pad, double xAxis, double yAxis, bool release)
{
    QVERIFY(pad);
    const QPointF centre(pad->width() / 2, pad->height() / 2);
    const QPoint from = pad->mapToScene(centre).toPoint();
    const QPoint to = pad->mapToScene(centre + QPointF(xAxis * pad->width() / 2, -yAxis * pad->height() / 2)).toPoint();
    QTest::mousePress(_main, Qt::LeftButton, Qt::NoModifier, from);
    for (int step = 1; step <= 10; ++step) {
        QTest::mouseMove(_main, from + (to - from) * step / 10, 20);
    }
    if (release) {
        QTest::mouseRelease(_main, Qt::LeftButton, Qt::NoModifier, to);
    }
}

void tst_FlyViewSettings::unsupportedRadiosAndKeysNotOffered()
{
    QVERIFY(_window.openGeneralSettings());
    QVERIFY(_waitFor(QStringLiteral("setting_virtualJoystick")));
    QVERIFY(_waitFor(QStringLiteral("setting_mapboxToken")));
    // Neither radio module can be driven by this program, and there is no Esri map provider.
    for (const QString& name : {QStringLiteral("enableTaisync"), QStringLiteral("enableTaisyncVideo"),
                                QStringLiteral("enableMicrohard"), QStringLiteral("esriToken")}) {
        QVERIFY2(!_item(QStringLiteral("setting_") + name), qPrintable(name));
    }
    _window.grab(QStringLiteral("general-settings"));
}

// One setting switched on the settings page changes one thing in a view; switched back, it
// is undone. The effect is read from the view as it is drawn.
void tst_FlyViewSettings::settingChangesView_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("effect");
    QTest::newRow("virtual joystick")        << "virtualJoystick"                 << "fly"  << "joystickShown";
    QTest::newRow("large compass")           << "showLargeCompass"                << "fly"  << "largeCompass";
    QTest::newRow("vertical instruments")    << "alternateInstrumentPanel"        << "fly"  << "verticalPanel";
    QTest::newRow("compass indicators")      << "showAdditionalIndicatorsCompass" << "fly"  << "homeOnCompass";
    QTest::newRow("compass nose-up")         << "lockNoseUpCompass"               << "fly"  << "noseUpCard";
    QTest::newRow("simple camera (on)")      << "showSimpleCameraControl"         << "fly"  << "simpleCameraHidden";
    QTest::newRow("mission item status (on)") << "showMissionItemStatus"          << "plan" << "itemStatusHidden";
}

void tst_FlyViewSettings::settingChangesView()
{
    QFETCH(QString, setting);
    QFETCH(QString, view);
    QFETCH(QString, effect);

    const QHash<QString, std::function<bool()>> effects = {
        { QStringLiteral("joystickShown"), [this]() { return _item(QStringLiteral("virtualJoystick"))->isVisible(); } },
        { QStringLiteral("largeCompass"), [this]() {
              return _item(QStringLiteral("compass"))->width() > _item(QStringLiteral("attitudeIndicator"))->width() * 1.4; } },
        { QStringLiteral("verticalPanel"), [this]() {
              QQuickItem* attitude = _item(QStringLiteral("attitudeIndicator"));
              QQuickItem* compass = _item(QStringLiteral("compass"));
              return compass->mapToScene(QPointF(0, 0)).y() >= attitude->mapToScene(QPointF(0, attitude->height())).y(); } },
        { QStringLiteral("homeOnCompass"), [this]() {
              QQuickItem* home = _item(QStringLiteral("compassHomeIndicator"));
              // Home lies south of the vehicle.
              return home->isVisible() && std::abs(home->rotation() - 180.0) < 1.0; } },
        { QStringLiteral("noseUpCard"), [this]() {
              // Nose-up: the card turns against the heading and the arrow stays up; else the
              // card stays north-up and the arrow turns to the heading.
              const double card = _item(QStringLiteral("compassCard"))->rotation();
              const double arrow = _item(QStringLiteral("compassVehicleArrow"))->rotation();
              return std::abs(card + kHeadingDegrees) < 0.5 && std::abs(arrow) < 0.5; } },
        { QStringLiteral("simpleCameraHidden"), [this]() {
              return !_item(QStringLiteral("simpleCameraShutter"))->isVisible(); } },
        { QStringLiteral("itemStatusHidden"), [this]() {
              return !_item(QStringLiteral("terrainStatusPanel"))->isVisible(); } },
    };
    const std::function<bool()> shows = effects.value(effect);
    QVERIFY(shows);

    QVERIFY(_window.showView(view));
    if (view == QLatin1String("plan") && _item(QStringLiteral("missionItemRow1")) == nullptr) {
        // The status display is shown for a plan with items.
        QQuickItem* takeoff = _waitFor(QStringLiteral("insertTakeoffButton"));
        QVERIFY(takeoff);
        _click(takeoff);
        QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("terrainStatusPanel"))->isVisible(), 30000);
    }
    QVERIFY2(!shows(), "the effect shows before the setting is switched");

    QVERIFY(_window.toggleSetting(setting));
    QVERIFY(_window.showView(view));
    QTRY_VERIFY_WITH_TIMEOUT(shows(), 30000);
    _window.grab(QStringLiteral("setting-") + setting);

    QVERIFY(_window.toggleSetting(setting));
    QVERIFY(_window.showView(view));
    QTRY_VERIFY_WITH_TIMEOUT(!shows(), 30000);
}

void tst_FlyViewSettings::virtualJoystickSendsManualControl()
{
    AppSettings* appSettings = _app->toolbox()->settingsManager()->appSettings();
    QVERIFY(!appSettings->virtualJoystick()->rawValue().toBool());
    QVERIFY(appSettings->virtualJoystickAutoCenterThrottle()->rawValue().toBool());
    // Nothing is sent while the sticks are not shown.
    _window.peer()->clearReceived();
    QVERIFY(_window.peer()->noMessageWithin(MAVLINK_MSG_ID_MANUAL_CONTROL, 300));

    QVERIFY(_window.toggleSetting(QStringLiteral("virtualJoystick")));
    QVERIFY(_window.showView(QStringLiteral("fly")));
    QQuickItem* left = _waitFor(QStringLiteral("virtualJoystickLeft"));
    QQuickItem* right = _waitFor(QStringLiteral("virtualJoystickRight"));
    QVERIFY(left && right);
    // At rest: level, and with the throttle in the middle (half thrust).
    QVERIFY(_waitForManualControl([](const mavlink_manual_control_t& c) {
        return c.x == 0 && c.y == 0 && c.r == 0 && c.z == 500 && c.buttons == 0;
    }));

    // Right stick up and to the right: pitch forward, roll right, held there.
    _drag(right, 0.8, 0.8, false);
    QVERIFY(_waitForManualControl([](const mavlink_manual_control_t& c) {
        return c.x > 700 && c.x <= 1000 && c.y > 700 && c.y <= 1000 && c.z == 500;
    }));
    _window.grab(QStringLiteral("virtual-joystick-held"));
    QTest::mouseRelease(_main, Qt::LeftButton, Qt::NoModifier,
                        right->mapToScene(QPointF(right->width() * 0.9, right->height() * 0.1)).toPoint());
    QVERIFY(_waitForManualControl([](const mavlink_manual_control_t& c) { return c.x == 0 && c.y == 0; }));

    // Left stick to the left and full up: yaw left and full thrust; let go, the throttle comes
    // back to the middle.
    _drag(left, -0.6, 1.0, false);
    QVERIFY(_waitForManualControl([](const mavlink_manual_control_t& c) { return c.r < -500 && c.z > 950; }));
    QTest::mouseRelease(_main, Qt::LeftButton, Qt::NoModifier, left->mapToScene(QPointF(left->width() * 0.2, 0)).toPoint());
    QVERIFY(_waitForManualControl([](const mavlink_manual_control_t& c) { return c.r == 0 && c.z == 500; }));

    // In the air, switching the auto-centring off (and on again) leaves the throttle where it
    // is: half thrust, as the vehicle was flying on.
    _inAir = true;
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->flying(), 30000);
    QVERIFY(_window.toggleSetting(QStringLiteral("virtualJoystickAutoCenterThrottle")));
    QVERIFY(!appSettings->virtualJoystickAutoCenterThrottle()->rawValue().toBool());
    QVERIFY(_window.showView(QStringLiteral("fly")));
    _window.peer()->clearReceived();
    QVERIFY(_waitForManualControl([](const mavlink_manual_control_t& c) { return c.z == 500; }));
    QTest::qWait(300);
    QVERIFY(_waitForManualControl([](const mavlink_manual_control_t& c) { return c.z == 500; }));
    QVERIFY(_window.toggleSetting(QStringLiteral("virtualJoystickAutoCenterThrottle")));
    QVERIFY(appSettings->virtualJoystickAutoCenterThrottle()->rawValue().toBool());
    _inAir = false;
    QTRY_VERIFY_WITH_TIMEOUT(!_vehicle->flying(), 30000);

    // On the ground, without the auto-centring the throttle starts at the bottom (no thrust),
    // untouched, and then stays where it is let go.
    QVERIFY(_window.toggleSetting(QStringLiteral("virtualJoystickAutoCenterThrottle")));
    QVERIFY(!appSettings->virtualJoystickAutoCenterThrottle()->rawValue().toBool());
    QVERIFY(_window.showView(QStringLiteral("fly")));
    _window.peer()->clearReceived();
    QVERIFY(_waitForManualControl([](const mavlink_manual_control_t& c) { return c.z == 0 && c.r == 0; }));
    QTest::qWait(300);
    QVERIFY(_waitForManualControl([](const mavlink_manual_control_t& c) { return c.z == 0; }));
    _window.grab(QStringLiteral("virtual-joystick-throttle-at-bottom"));
    left = _waitFor(QStringLiteral("virtualJoystickLeft"));
    _drag(left, 0.0, 0.9, true);
    QVERIFY(_waitForManualControl([](const mavlink_manual_control_t& c) { return c.z > 900; }));
    QTest::qWait(300);
    QVERIFY(_waitForManualControl([](const mavlink_manual_control_t& c) { return c.z > 900 && c.r == 0; }));
    _window.grab(QStringLiteral("virtual-joystick-throttle-kept"));
    _drag(left, 0.0, -1.0, true);
    QVERIFY(_waitForManualControl([](const mavlink_manual_control_t& c) { return c.z == 0; }));

    // Both settings back; the sticks go and nothing more is sent.
    QVERIFY(_window.toggleSetting(QStringLiteral("virtualJoystickAutoCenterThrottle")));
    QVERIFY(_window.toggleSetting(QStringLiteral("virtualJoystick")));
    QVERIFY(_window.showView(QStringLiteral("fly")));
    QTRY_VERIFY(!_item(QStringLiteral("virtualJoystick"))->isVisible());
    QTest::qWait(200);
    _window.peer()->clearReceived();
    QVERIFY(_window.peer()->noMessageWithin(MAVLINK_MSG_ID_MANUAL_CONTROL, 300));
}

void tst_FlyViewSettings::simpleCameraTriggers()
{
    QVERIFY(_window.showView(QStringLiteral("fly")));
    QQuickItem* shutter = _waitFor(QStringLiteral("simpleCameraShutter"));
    QVERIFY(shutter);
    _window.peer()->clearReceived();
    _click(shutter);
    QVERIFY(_window.peer()->waitForMessage(MAVLINK_MSG_ID_COMMAND_LONG, 1, 30000));
    bool found = false;
    for (const mavlink_message_t& message : _window.peer()->received(MAVLINK_MSG_ID_COMMAND_LONG)) {
        mavlink_command_long_t command;
        mavlink_msg_command_long_decode(&message, &command);
        if (command.command == MAV_CMD_DO_DIGICAM_CONTROL) {
            QCOMPARE(command.param5, 1.0f);
            QCOMPARE(int(command.target_system), 1);
            found = true;
        }
    }
    QVERIFY(found);
    _window.grab(QStringLiteral("simple-camera"));
}

int main(int argc, char* argv[])
{
    return WindowTestSupport::runWithVyrApplication(startXvfb(), argc, argv, [&](VyrApplication& app, const QString&) {
        tst_FlyViewSettings test(&app);
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_FlyViewSettings.moc"
