#include "FirmwareTestFiles.h"
#include "FirmwareUpgradeSettings.h"
#include "JoystickManager.h"
#include "JoystickTestRig.h"
#include "LinkManager.h"
#include "LoopbackHttpsServer.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "ReceivedCommands.h"
#include "ScriptedBootloader.h"
#include "SettingsManager.h"
#include "SetupPageWindow.h"
#include "VirtualJoystick.h"
#include "VyrApplication.h"
#include "VyrSerialPortInfo.h"
#include "VyrToolbox.h"
#include "WindowTestSupport.h"
#include "XvfbServer.h"

#include <QDir>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QtTest>

#include <memory>
#include <mutex>

// Setup view controls that can move or change a vehicle, used in the main window through its
// own navigation against a scripted PX4 vehicle on loopback UDP: joystick buttons bound on the
// joystick page and pressed on an SDL virtual joystick, the sensors page's factory reset, and
// a firmware flash to a scripted bootloader on a pseudo-terminal while the user tries to leave.
namespace {

const QString kStickName = QStringLiteral("Setup Stick");
constexpr int kStickAxes = 4;
constexpr int kStickButtons = 4;

/// The ARM_DISARM commands the vehicle received, as their param1 (1 arm, 0 disarm).
QList<float> armCommands(MockVehiclePeer* peer)
{
    QList<float> params;
    for (const mavlink_command_long_t& command : receivedCommandLongs(*peer, MAV_CMD_COMPONENT_ARM_DISARM)) {
        params.append(command.param1);
    }
    return params;
}

} // namespace

class tst_SetupViewSafety : public QObject
{
    Q_OBJECT

public:
    explicit tst_SetupViewSafety(VyrApplication* app)
        : _app(app)
        , _ui(app, WindowTestSupport::screenshotDir(QStringLiteral("setup-view-safety")))
    {}

private slots:
    void initTestCase();
    void cleanupTestCase();

    void joystickButtonsBindTheirOwnRow();
    void factoryResetAsksAndWaitsForCalibration();
    void firmwareHintOnlyWithTheFirmwareButton();
    void flashKeepsTheUserOnTheFirmwarePage();
    void noQmlWarnings();

private:
    QQuickItem* _waitFor(const QString& objectName) const { return _ui.waitFor(objectName); }
    QString     _text(const QString& objectName) const;
    bool        _advancedConfig() const { return QQmlProperty::read(_ui.window(), QStringLiteral("_advancedConfig")).toBool(); }
    QString     _currentView() const { return QQmlProperty::read(_ui.window(), QStringLiteral("currentViewName")).toString(); }
    void        _toggleAdvancedMode();
    /// Clicks the named item once it shows and has stopped moving (a button that just
    /// appeared moves the ones below it while the column lays out again).
    void        _press(const QString& objectName);

    VyrApplication*                     _app;
    SetupPageWindow                     _ui;
    std::unique_ptr<VirtualJoystick>    _stick;
};

void tst_SetupViewSafety::initTestCase()
{
    // Before SDL starts with the user interface.
    VirtualJoystick::prepareEnvironment();
    QVERIFY(_ui.start());
    QQuickWindow* window = _ui.window();
    QVERIFY(window);
    window->resize(1280, 800);
    QVERIFY(QTest::qWaitForWindowExposed(window));

    // The stick flies vehicle 1 once it is plugged in.
    QSettings().setValue(QStringLiteral("Vehicle1/JoystickEnabled"), true);
    SetupPageWindow::VehicleSpec spec;
    spec.autopilot = MAV_AUTOPILOT_PX4;
    spec.flightSwVersion = 0x010E00FF;    // 1.14.0 release
    QVERIFY(_ui.connectVehicle(spec));
    _app->showSetupView();
    QVERIFY(_waitFor(QStringLiteral("setupView")));
}

void tst_SetupViewSafety::cleanupTestCase()
{
    _stick.reset();
    _ui.disconnectVehicle();
}

QString tst_SetupViewSafety::_text(const QString& objectName) const
{
    QQuickItem* item = _ui.find(objectName);
    return item ? QQmlProperty::read(item, QStringLiteral("text")).toString() : QString();
}

void tst_SetupViewSafety::_press(const QString& objectName)
{
    QQuickItem* item = _waitFor(objectName);
    QVERIFY2(item, qPrintable(objectName));
    QPointF position = item->mapToScene(QPointF());
    QTRY_VERIFY_WITH_TIMEOUT([&]() {
        QTest::qWait(100);
        const QPointF now = item->mapToScene(QPointF());
        const bool still = now == position;
        position = now;
        return still;
    }(), 30000);
    _ui.click(item);
}

void tst_SetupViewSafety::_toggleAdvancedMode()
{
    // Eleven clicks within ten seconds; clicks of a moment ago count too, so it stops as soon
    // as the mode changes.
    const bool before = _advancedConfig();
    QQuickItem* summary = _waitFor(QStringLiteral("summaryButton"));
    QVERIFY(summary);
    for (int i = 0; i < 11 && _advancedConfig() == before; i++) {
        WindowTestSupport::clickItem(_ui.window(), summary);
    }
    QTRY_VERIFY_WITH_TIMEOUT(_advancedConfig() != before, 30000);
}

void tst_SetupViewSafety::joystickButtonsBindTheirOwnRow()
{
    JoystickTestRig::writeCalibratedStickSettings(kStickName, kStickAxes);
    VirtualJoystick::Description description;
    description.name = kStickName;
    description.axes = kStickAxes;
    description.buttons = kStickButtons;
    description.hats = 1;
    _stick = std::make_unique<VirtualJoystick>(description);
    QVERIFY(_stick->isAttached());
    JoystickManager* joysticks = _app->toolbox()->joystickManager();
    QTRY_VERIFY_WITH_TIMEOUT(joysticks->activeJoystick() && joysticks->activeJoystick()->name() == kStickName, 30000);
    Joystick* joystick = joysticks->activeJoystick();
    Vehicle* vehicle = _app->toolbox()->multiVehicleManager()->activeVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(joystick->pollingVehicle(), vehicle, 30000);

    _press(QStringLiteral("joystickButton"));
    QVERIFY(_waitFor(QStringLiteral("joystickConfigPage")));
    _press(QStringLiteral("joystickTab_1"));
    // Two rows, each given an action with the mouse.
    QVERIFY(_ui.choose(_waitFor(QStringLiteral("buttonAction_0")), QStringLiteral("Arm")));
    QVERIFY(_ui.choose(_waitFor(QStringLiteral("buttonAction_1")), QStringLiteral("Disarm")));
    QTRY_COMPARE_WITH_TIMEOUT(joystick->getButtonAction(0), QStringLiteral("Arm"), 30000);
    QCOMPARE(joystick->getButtonAction(1), QStringLiteral("Disarm"));
    QCOMPARE(QSettings().value(QStringLiteral("Joysticks/%1/ButtonActionName0").arg(kStickName)).toString(), QStringLiteral("Arm"));
    for (int button = 2; button < joystick->totalButtonCount(); button++) {
        QCOMPARE(joystick->getButtonAction(button), QStringLiteral("No Action"));
    }
    QCOMPARE(QQmlProperty::read(_ui.find(QStringLiteral("buttonAction_0")), QStringLiteral("currentText")).toString(),
             QStringLiteral("Arm"));
    _ui.grab(QStringLiteral("joystick-buttons"));

    // Each button of the stick sends its own row's command, and only that.
    MockVehiclePeer* peer = _ui.peer();
    auto press = [this](int button) {
        QVERIFY(_stick->setButton(button, true));
        QTest::qWait(100);
        QVERIFY(_stick->setButton(button, false));
        QTest::qWait(100);
    };
    press(0);
    QTRY_COMPARE_WITH_TIMEOUT(armCommands(peer), QList<float>{ 1.0f }, 30000);
    press(1);
    QTRY_COMPARE_WITH_TIMEOUT(armCommands(peer), (QList<float>{ 1.0f, 0.0f }), 30000);
    press(2);
    press(3);
    QVERIFY(_stick->setHat(0, SDL_HAT_UP));
    QTest::qWait(100);
    QVERIFY(_stick->setHat(0, SDL_HAT_CENTERED));
    QVERIFY(!peer->waitForMessage(MAVLINK_MSG_ID_COMMAND_LONG, peer->receivedCount(MAVLINK_MSG_ID_COMMAND_LONG) + 1, 500));
    QCOMPARE(armCommands(peer), (QList<float>{ 1.0f, 0.0f }));

    _stick.reset();
    QTRY_VERIFY_WITH_TIMEOUT(!joysticks->activeJoystick(), 30000);
    _press(QStringLiteral("summaryButton"));
}

void tst_SetupViewSafety::factoryResetAsksAndWaitsForCalibration()
{
    MockVehiclePeer* peer = _ui.peer();
    _press(QStringLiteral("componentButton_Sensors"));
    QQuickItem* reset = _waitFor(QStringLiteral("factoryResetButton"));
    QVERIFY(reset);
    QVERIFY(reset->isEnabled());

    // One click only asks; No sends nothing.
    _ui.click(reset);
    QQuickItem* no = _waitFor(QStringLiteral("factoryResetNo"));
    QVERIFY(no);
    QTest::qWait(300);  // the dialog's opening transition
    _ui.grab(QStringLiteral("factory-reset-question"));
    _ui.click(no);
    QTRY_VERIFY_WITH_TIMEOUT(!_ui.find(QStringLiteral("factoryResetNo")), 30000);
    QVERIFY(!peer->waitForMessage(MAVLINK_MSG_ID_COMMAND_LONG, peer->receivedCount(MAVLINK_MSG_ID_COMMAND_LONG) + 1, 300));
    QCOMPARE(receivedCommandLongs(*peer, MAV_CMD_PREFLIGHT_STORAGE).count(), 0);

    // While a calibration runs the button is off.
    _press(QStringLiteral("gyroButton"));
    QQuickItem* ok = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((ok = WindowTestSupport::findButton(WindowTestSupport::windowRootItem(_ui.window()), QStringLiteral("OK"))), 30000);
    QTest::qWait(300);
    _ui.click(ok);
    QTRY_COMPARE_WITH_TIMEOUT(receivedCommandLongs(*peer, MAV_CMD_PREFLIGHT_CALIBRATION).count(), 1, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!reset->isEnabled(), 30000);
    peer->sendStatusText(QStringLiteral("[cal] calibration started: 2 gyro"));
    QTest::qWait(200);
    QVERIFY(!reset->isEnabled());
    _ui.grab(QStringLiteral("factory-reset-during-calibration"));
    _ui.click(reset);
    QTest::qWait(300);
    QVERIFY(!_ui.find(QStringLiteral("factoryResetYes")));
    peer->sendStatusText(QStringLiteral("[cal] calibration done: gyro"));
    QTRY_VERIFY_WITH_TIMEOUT(reset->isEnabled(), 30000);

    // Yes sends the reset.
    _ui.click(reset);
    QQuickItem* yes = _waitFor(QStringLiteral("factoryResetYes"));
    QVERIFY(yes);
    QTest::qWait(300);
    _ui.click(yes);
    QTRY_COMPARE_WITH_TIMEOUT(receivedCommandLongs(*peer, MAV_CMD_PREFLIGHT_STORAGE).count(), 1, 30000);
    // The vehicle accepted it: the user is told, and closes the message.
    QQuickItem* messageOk = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((messageOk = WindowTestSupport::findButton(WindowTestSupport::windowRootItem(_ui.window()), QStringLiteral("OK"))), 30000);
    _ui.grab(QStringLiteral("factory-reset-done"));
    QTest::qWait(300);
    _ui.click(messageOk);
    QTRY_VERIFY_WITH_TIMEOUT(!WindowTestSupport::findButton(WindowTestSupport::windowRootItem(_ui.window()), QStringLiteral("OK")), 30000);
    _press(QStringLiteral("summaryButton"));
}

void tst_SetupViewSafety::firmwareHintOnlyWithTheFirmwareButton()
{
    // Without a vehicle the setup view says what to do; the Firmware button needs advanced mode.
    QVERIFY(_ui.disconnectVehicle());
    QTRY_VERIFY_WITH_TIMEOUT(_text(QStringLiteral("setupMessage")).contains(QStringLiteral("Vehicle settings and info will display")), 30000);
    QVERIFY(!_advancedConfig());
    QVERIFY(!_ui.find(QStringLiteral("firmwareButton")));
    QVERIFY2(!_text(QStringLiteral("setupMessage")).contains(QStringLiteral("Click Firmware")), qPrintable(_text(QStringLiteral("setupMessage"))));
    _ui.grab(QStringLiteral("hint-without-firmware-button"));

    _toggleAdvancedMode();
    QVERIFY(_waitFor(QStringLiteral("firmwareButton")));
    QTRY_VERIFY_WITH_TIMEOUT(_text(QStringLiteral("setupMessage")).contains(QStringLiteral("Click Firmware on the left to upgrade your vehicle.")), 30000);
    _ui.grab(QStringLiteral("hint-with-firmware-button"));
}

void tst_SetupViewSafety::flashKeepsTheUserOnTheFirmwarePage()
{
    LoopbackHttpsServer server;
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    LoopbackHttpsServer::TrustedTestCertificate trust(server.certificate());
    const QString origin = server.url(QString()).toString();
    FirmwareUpgradeSettings* settings = _app->toolbox()->settingsManager()->firmwareUpgradeSettings();
    settings->px4FirmwareServer()->setRawValue(origin);
    settings->apmFirmwareServer()->setRawValue(origin);
    settings->px4ReleaseServer()->setRawValue(origin);
    settings->defaultFirmwareType()->setRawValue(12);
    server.setFile(QStringLiteral("/repos/PX4/Firmware/releases"), "[{\"prerelease\": false, \"name\": \"v1.14.3\"}]");
    server.setFile(QStringLiteral("/manifest.json.gz"), FirmwareTestFiles::gzipped("{\"firmware\": []}"));
    server.setFile(QStringLiteral("/Firmware/stable/px4_fmu-v2_default.px4"), FirmwareTestFiles::px4File(9, 4000));

    // A board whose erase takes a few seconds of real time.
    ScriptedBootloader device(ScriptedBootloader::PX4Bootloader);
    QVERIFY(device.isValid());
    device.setBoardId(9);
    device.setEraseDelay(6000);
    std::mutex portsMutex;
    QList<VyrSerialPortInfo> ports;
    VyrSerialPortInfo::setPortSourceForTesting([&]() {
        std::lock_guard<std::mutex> lock(portsMutex);
        return ports;
    });

    _press(QStringLiteral("firmwareButton"));
    QTRY_VERIFY_WITH_TIMEOUT(_text(QStringLiteral("firmwareStatusLog")).contains(QStringLiteral("Plug in your device")), 30000);
    VyrSerialPortInfo::Description d;
    d.portName = d.systemLocation = device.portPath();
    d.hasVendorIdentifier = d.hasProductIdentifier = true;
    d.vendorIdentifier = 9900;
    d.productIdentifier = 17;
    {
        std::lock_guard<std::mutex> lock(portsMutex);
        ports = { VyrSerialPortInfo(d) };
    }
    QQuickItem* ok = _waitFor(QStringLiteral("firmwareDialogOk"));
    QVERIFY(ok);
    QTest::qWait(300);  // the dialog's opening transition
    _ui.click(ok);

    // During the erase every other view and setup page stays shut, and the window goes on
    // working: the erase progress moves while the clicks are handled.
    QTRY_VERIFY_WITH_TIMEOUT(_text(QStringLiteral("firmwareStatusLog")).contains(QStringLiteral("Erasing previous program...")), 30000);
    QVERIFY(QQmlProperty::read(_ui.window(), QStringLiteral("viewSwitchLocked")).toBool());
    QVERIFY(_app->toolbox()->linkManager()->connectionsSuspended());
    QQuickItem* progress = _ui.find(QStringLiteral("firmwareProgressBar"));
    QVERIFY(progress);
    auto progressValue = [progress]() { return QQmlProperty::read(progress, QStringLiteral("value")).toDouble(); };
    // The download left the bar full; the erase estimate starts again from its first tick.
    QTRY_VERIFY_WITH_TIMEOUT(progressValue() < 0.5, 30000);
    const double progressBefore = progressValue();
    for (const char* name : { "flyViewButton", "planViewButton", "analyzeViewButton", "settingsViewButton" }) {
        _press(QLatin1String(name));
        QCOMPARE(_currentView(), QStringLiteral("setup"));
        // The operator is told why, in a notice that leaves the window working (once,
        // however often the view is asked for).
        QObject* notice = _ui.window()->findChild<QObject*>(QStringLiteral("criticalMessagePopup"));
        QVERIFY(notice);
        QTRY_VERIFY_WITH_TIMEOUT(notice->property("visible").toBool(), 30000);
        QVERIFY2(QQmlProperty::read(notice, QStringLiteral("text")).toString().contains(QStringLiteral("firmware is being flashed")),
                 qPrintable(QQmlProperty::read(notice, QStringLiteral("text")).toString()));
        QCOMPARE(QQmlProperty::read(_ui.window(), QStringLiteral("criticalMessageQueueModel")).value<QObject*>()->property("count").toInt(), 0);
    }
    _ui.grab(QStringLiteral("flash-view-switch-refused"));
    _press(QStringLiteral("summaryButton"));
    QVERIFY(_ui.find(QStringLiteral("firmwareStatusLog")));
    QTRY_VERIFY_WITH_TIMEOUT(progressValue() > progressBefore, 30000);
    QCOMPARE(device.eraseCount(), 1);
    _ui.grab(QStringLiteral("flash-erasing"));

    // The flash ends and its result shows; the views open again.
    QTRY_VERIFY_WITH_TIMEOUT(_text(QStringLiteral("firmwareStatusLog")).contains(QStringLiteral("Upgrade complete")), 60000);
    QVERIFY(device.bootCount() >= 1);
    QTRY_VERIFY_WITH_TIMEOUT(!QQmlProperty::read(_ui.window(), QStringLiteral("viewSwitchLocked")).toBool(), 30000);
    QVERIFY(!_app->toolbox()->linkManager()->connectionsSuspended());
    _ui.grab(QStringLiteral("flash-complete"));
    _press(QStringLiteral("flyViewButton"));
    QTRY_COMPARE_WITH_TIMEOUT(_currentView(), QStringLiteral("fly"), 30000);
    VyrSerialPortInfo::setPortSourceForTesting({});
}

void tst_SetupViewSafety::noQmlWarnings()
{
    const QStringList warnings = SetupPageWindow::qmlWarnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

int main(int argc, char* argv[])
{
    return WindowTestSupport::runWithVyrApplication(startXvfb(), argc, argv, [&](VyrApplication& app, const QString&) {
        tst_SetupViewSafety test(&app);
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_SetupViewSafety.moc"
