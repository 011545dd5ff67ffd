/*
 * Runs the command widget of component 154 end to end: mouse and key events go into a real window,
 * and the test counts the COMMAND_LONGs that the scripted component receives. initTestCase brings
 * up the user interface, then the autopilot peer until a vehicle is active, then the component
 * peer until its command definition is loaded, and last the widget layer. The test slots share one
 * window, one vehicle and one growing list of received commands, so they depend on running in
 * their declared order. cleanupTestCase takes the setup down from the window inwards, with the
 * scripted servers deleted before the peers they were built on.
 */
#include "AppSettings.h"
#include "AutoConnectIsolation.h"
#include "AutopilotVersionResponder.h"
#include "FakeSecretStore.h"
#include "LinkManager.h"
#include "MockCommandResponder.h"
#include "MockFtpServer.h"
#include "MockMissionServer.h"
#include "MockParamServer.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "UDPLink.h"
#include "Vehicle.h"
#include "VyrApplication.h"
#include "VyrCommandController.h"
#include "VyrComponentControl.h"
#include "VyrComponentManager.h"
#include "VyrMapEngine.h"
#include "VyrToolbox.h"
#include "WindowTestSupport.h"
#include "XvfbServer.h"

#include <QDir>
#include <QMutex>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <cstring>
#include <memory>

// The command widget of a vehicle component in the fly view's widget layer, in a window of its
// own on a real X server. A scripted PX4 autopilot and a scripted component 154 share the
// vehicle's loopback UDP link; the component announces its definition file in
// COMPONENT_INFORMATION and serves it over MAVLink FTP. Its buttons are pressed and a
// confirmation answered with the mouse; the component receives the COMMAND_LONGs.
namespace {

// Button 0 (settings): "Calibrate payload". Button 1 (widget): "Open <b>hatch</b>" with the
// input "Speed"; a press sends 31010 with the speed, the confirmed press 31011, the release 31012.
const QByteArray kDefinition =
    "<command_buttons>"
    "<settings_container title=\"Payload setup\">"
    "<command_button button_text=\"Calibrate payload\" row_index=\"0\">"
    "<events><event name=\"btn_release\"><command command_enum=\"31013\"/></event></events>"
    "</command_button>"
    "</settings_container>"
    "<widget_container title=\"Hatch &lt;i&gt;control&lt;/i&gt;\">"
    "<command_button button_text=\"Open &lt;b&gt;hatch&lt;/b&gt;\" row_index=\"0\">"
    "<inputs><input label=\"Speed\" id=\"speed\" default_value=\"2.5\"/></inputs>"
    "<events>"
    "<event name=\"btn_press\"><command command_enum=\"31010\"><params>"
    "<param position=\"1\" bound_input_ctrl_id=\"speed\"/><param position=\"7\" value=\"3\"/>"
    "</params></command></event>"
    "<event name=\"confirmed_press\" confirmation_prompt=\"Open the &lt;b&gt;hatch&lt;/b&gt; now?\">"
    "<command command_enum=\"31011\"><params><param position=\"2\" value=\"1\"/></params></command></event>"
    "<event name=\"btn_release\"><command command_enum=\"31012\"/></event>"
    "</events></command_button>"
    "</widget_container>"
    "</command_buttons>\n";

} // namespace

// QtTest runs the private slots in the order they are declared, with initTestCase first and
// cleanupTestCase last. Expected command counts are totals since the start of the run, so a new
// slot that presses the same buttons shifts the numbers in the slots after it.
class tst_ComponentWidget : public QObject
{
    Q_OBJECT

public:
    explicit tst_ComponentWidget(VyrApplication* app) : _app(app) {}

private slots:
    void initTestCase();
    void cleanupTestCase();

    void confirmedButtonByMouse();
    void settingsDialogAndMinimize();
    // Stays the last test slot, so that the warnings it looks at cover everything the earlier
    // slots did.
    void noQmlWarnings();

private:
    // Gives null for an item that exists but is hidden, which is why the tests can use a null
    // result to mean folded, closed or gone.
    QQuickItem* _find(const QString& objectName) const;
    QQuickItem* _findText(const QString& text) const;
    void        _click(QQuickItem* item);
    void        _grab(const QString& name);
    // Counts the commands with this number addressed to component 154 and, if `last` is given,
    // copies the final match into it. With no match `last` stays untouched.
    int         _received(uint16_t command, mavlink_command_long_t* last = nullptr) const;

    // Borrowed from main's callback, where the application outlives the test object.
    VyrApplication*                     _app;
    std::unique_ptr<QQuickWindow>       _window;
    std::unique_ptr<QQuickItem>         _layer;
    std::unique_ptr<MockVehiclePeer>    _peer;
    std::unique_ptr<MockVehiclePeer>    _component;
    // Built on a bare pointer to `_component`, as `_ftp` is, so both must be deleted before that
    // peer.
    std::unique_ptr<MockCommandResponder> _componentCommands;
    std::unique_ptr<MockFtpServer>      _ftp;
    std::unique_ptr<MockParamServer>    _params;
    std::unique_ptr<MockMissionServer>  _mission;
    std::unique_ptr<AutopilotVersionResponder> _version;
    // Borrowed from the vehicle's component manager. It is not used after cleanupTestCase has
    // disconnected the vehicle.
    VyrComponentControl*                _control = nullptr;
    QString                             _screenshotDir;
    // Handed out by address during startup, so cleanupTestCase clears the global store before this
    // member is destroyed.
    FakeSecretStore                     _secrets;
    QTemporaryDir                       _mapCache;
};

void tst_ComponentWidget::initTestCase()
{
    _screenshotDir = WindowTestSupport::screenshotDir(QStringLiteral("component-widget"));
    QVERIFY(!_screenshotDir.isEmpty());
    // Collection starts before the user interface does, so warnings from loading the QML count as
    // well.
    WindowTestSupport::collectWarnings();
    QVERIFY(_mapCache.isValid());
    QVERIFY(WindowTestSupport::startUserInterface(_app, &_secrets, _mapCache.path()));

    LinkManager* linkManager = _app->toolbox()->linkManager();
    UDPLink* udpLink = WindowTestSupport::connectUdpLink(linkManager, QStringLiteral("Component test link"));
    QVERIFY(udpLink);

    // The autopilot answers only what is meant for it.
    _peer = WindowTestSupport::px4Autopilot(udpLink->boundPort(), _version);
    QVERIFY(_peer);
    // The parameter and mission servers are attached before the first heartbeat, because the
    // heartbeat is what makes the program see a vehicle and start asking for these things.
    _params.reset(new MockParamServer(_peer.get()));
    _params->addParam(QStringLiteral("SYS_AUTOSTART"), MAV_PARAM_TYPE_INT32, 4001);
    _mission.reset(new MockMissionServer(_peer.get()));
    _peer->startHeartbeats(500);

    MultiVehicleManager* manager = _app->toolbox()->multiVehicleManager();
    // The vehicle appears only after heartbeats have crossed the link, hence the wait before the
    // pointer is read.
    QTRY_VERIFY_WITH_TIMEOUT(manager->activeVehicle(), 30000);
    Vehicle* vehicle = manager->activeVehicle();
    QVERIFY(vehicle->componentManager());

    // The component: its information names the definition, which it serves over MAVLink FTP.
    _component.reset(new MockVehiclePeer(udpLink->boundPort(), 1, 154, MAV_AUTOPILOT_INVALID, MAV_TYPE_GENERIC));
    // This peer shares system id 1 with the vehicle and differs by its component id, 154.
    // MAV_AUTOPILOT_INVALID is MAVLink's value for a component that is no flight controller.
    QVERIFY(_component->isValid());
    // COMPONENT_INFORMATION has a message id above 255, which a MAVLink 1 frame with its one-byte
    // id cannot carry.
    _component->setMavlink2(true);
    _componentCommands.reset(new MockCommandResponder(_component.get()));
    _componentCommands->reply(MAV_CMD_REQUEST_MESSAGE, MAV_RESULT_ACCEPTED, MockCommandResponder::ReplyAfterAck,
                              [](const mavlink_command_long_t& command, mavlink_message_t* reply) {
                                  // param1 of MAV_CMD_REQUEST_MESSAGE is the wanted message id,
                                  // carried as a float. Returning false means that no message is
                                  // supplied for the request, for example when another message is
                                  // asked for.
                                  if (command.target_component != 154 || int(command.param1) != MAVLINK_MSG_ID_COMPONENT_INFORMATION) {
                                      return false;
                                  }
                                  // The pack function copies the full 100 bytes of each URI field,
                                  // so both arrays need that size even though the text is much
                                  // shorter.
                                  char general[100] = "mftp://payload/hatch.xml";
                                  char peripherals[100] = {};
                                  // The checksum is computed from the same bytes that the FTP
                                  // server hands out, with the program's own function, so changing
                                  // kDefinition needs no second edit here.
                                  mavlink_msg_component_information_pack_chan(1, 154, MockVehiclePeer::kPackChannel, reply, 1000,
                                                                              VyrComponentControl::crc16(kDefinition), general, 0,
                                                                              peripherals);
                                  return true;
                              });
    _ftp.reset(new MockFtpServer(_component.get(), 154));
    _ftp->addFile(QStringLiteral("/payload/hatch.xml"), kDefinition);
    // Heartbeats begin once the command responder and the file are in place, so the first request
    // already finds its answer.
    _component->startHeartbeats(500);

    VyrComponentManager* components = vehicle->componentManager();
    QTRY_VERIFY_WITH_TIMEOUT(components->getComponentControl(154), 30000);
    _control = components->getComponentControl(154);
    // The controller may still be null while the definition is on its way, so it is tested before
    // commandsLoaded() is called on it.
    QTRY_VERIFY_WITH_TIMEOUT(_control->commandController() && _control->commandController()->commandsLoaded(), 60000);

    // The fly view's widget layer on the active vehicle.
    QVERIFY(WindowTestSupport::showQmlItem(_app->qmlAppEngine(), QUrl(QStringLiteral("qrc:/qml/Tarvelin/FlightDisplay/FlyViewWidgetLayer.qml")),
                                           QSize(900, 600), _window, _layer, false, QPointF(20, 20), [&](QQuickItem* layer) {
        // The cast to QObject* gives the variant a pointer type that a QML property accepts
        // without knowing the C++ class.
        QQmlProperty::write(layer, QStringLiteral("vehicle"), QVariant::fromValue(static_cast<QObject*>(vehicle)));
    }));
}

void tst_ComponentWidget::cleanupTestCase()
{
    // The user interface goes first, while the vehicle it is bound to still exists.
    _layer.reset();
    _window.reset();
    // Objects released with deleteLater() wait for an event loop. Sending the deferred deletes by
    // hand finishes them before the vehicle is taken away.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // QtTest runs this slot even when initTestCase failed half way, so the peers may never have
    // been made.
    if (_component) {
        _component->stopHeartbeats();
    }
    if (_peer) {
        _peer->stopHeartbeats();
    }
    _app->toolbox()->linkManager()->disconnectAll();
    // Waits until the program has dropped the vehicle, so that the servers below are not deleted
    // while it is still being taken down.
    QTRY_VERIFY_WITH_TIMEOUT(!_app->toolbox()->multiVehicleManager()->activeVehicle(), 30000);
    // From here on each server is deleted before the peer it points to.
    _ftp.reset();
    _componentCommands.reset();
    _component.reset();
    _mission.reset();
    _params.reset();
    _version.reset();
    _peer.reset();
    WindowTestSupport::stopCollectingWarnings();
    // `_secrets` dies with the test object while the application lives on, so the global pointer
    // to it must be cleared.
    SettingsSecrets::setStore(nullptr);
}

QQuickItem* tst_ComponentWidget::_find(const QString& objectName) const
{
    return WindowTestSupport::findItem(WindowTestSupport::windowRootItem(_window.get()), objectName, WindowTestSupport::ItemMatch::FirstVisible);
}

// A visible button by its text (the dialogs' standard buttons have no names).
QQuickItem* tst_ComponentWidget::_findText(const QString& text) const
{
    return WindowTestSupport::findButton(WindowTestSupport::windowRootItem(_window.get()), text);
}

void tst_ComponentWidget::_click(QQuickItem* item)
{
    WindowTestSupport::clickItem(_window.get(), item);
}

void tst_ComponentWidget::_grab(const QString& name)
{
    WindowTestSupport::grabWindow(_window.get(), 300, _screenshotDir, name);
}

int tst_ComponentWidget::_received(uint16_t command, mavlink_command_long_t* last) const
{
    // The recorded list is not emptied between tests. After two presses of the hatch button the
    // count for 31010 is 2, not 1.
    int count = 0;
    for (const mavlink_command_long_t& received : _componentCommands->commands()) {
        if (received.command == command && received.target_component == 154) {
            ++count;
            // Each match overwrites the one before, so the caller ends up with the final match in
            // the list.
            if (last) {
                *last = received;
            }
        }
    }
    return count;
}

void tst_ComponentWidget::confirmedButtonByMouse()
{
    QTRY_VERIFY_WITH_TIMEOUT(_find(QStringLiteral("componentControl_0")), 30000);
    QQuickItem* button = nullptr;
    // The assignment sits inside the retried expression, so `button` holds the item from the try
    // that succeeded.
    QTRY_VERIFY_WITH_TIMEOUT((button = _find(QStringLiteral("commandButton_1"))) != nullptr, 30000);
    // Texts from the file are shown as they are written, never as markup.
    QCOMPARE(QQmlProperty::read(button, QStringLiteral("text")).toString(), QStringLiteral("Open <b>hatch</b>"));
    QQuickItem* heading = _find(QStringLiteral("containerHeading"));
    QVERIFY(heading);
    // Only the end is compared, which leaves room for text in front of the container's title.
    QVERIFY(QQmlProperty::read(heading, QStringLiteral("text")).toString().endsWith(QStringLiteral("Hatch <i>control</i>")));
    QCOMPARE(QQmlProperty::read(heading, QStringLiteral("textFormat")).toInt(), int(Qt::PlainText));
    _grab(QStringLiteral("component-widget"));

    // A new speed in the input field goes out with the press.
    QQuickItem* field = _find(QStringLiteral("commandInputField"));
    QVERIFY(field);
    _click(field);
    // Key events go to the item with active focus, so typing has to wait until the click has moved
    // the focus.
    QTRY_VERIFY_WITH_TIMEOUT(field->hasActiveFocus(), 30000);
    // Selects the default 2.5 so that the typed digits replace it rather than join it.
    QTest::keyClick(_window.get(), Qt::Key_A, Qt::ControlModifier);
    for (const char key : {'4', '.', '5'}) {
        QTest::keyClick(_window.get(), key);
    }
    // Return commits the edit to the fact behind the input.
    QTest::keyClick(_window.get(), Qt::Key_Return);
    // The index counts through the whole definition: the button in the settings container is 0, so
    // the hatch button is 1.
    VyrComponentCommandButton* commandButton = _control->commandController()->getCommandButtonFromIndex(QStringLiteral("1"));
    QVERIFY(commandButton);
    // The press takes its speed from this fact, so the new value must have arrived before the
    // button is clicked.
    QTRY_COMPARE_WITH_TIMEOUT(commandButton->getXMLInput(QStringLiteral("speed"))->fact()->rawValue().toDouble(), 4.5, 30000);

    // Press and release: the press command goes out, the confirmation opens.
    _click(button);
    mavlink_command_long_t command = {};
    // The call is repeated until the count is 1, and the same call fills `command` for the
    // parameter checks that follow.
    QTRY_COMPARE_WITH_TIMEOUT(_received(31010, &command), 1, 30000);
    // Position 1 is bound to the speed input and gives 4.5. Position 7 is the fixed value 3 from
    // the definition.
    QCOMPARE(command.param1, 4.5f);
    QCOMPARE(command.param7, 3.0f);
    QQuickItem* yes = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((yes = _findText(QStringLiteral("Yes"))) != nullptr, 30000);
    QQuickItem* dialog = _find(QStringLiteral("confirmPressDialog"));
    // While the question is open neither the confirmed press nor the release has gone out. The
    // release waits for the answer, although the mouse button is already up.
    QCOMPARE(_received(31011), 0);
    QCOMPARE(_received(31012), 0);
    _grab(QStringLiteral("component-confirm"));

    // Yes: the confirmed press, then the release.
    QTest::qWait(300);     // the dialog's enter transition
    _click(_findText(QStringLiteral("Yes")));
    QTRY_COMPARE_WITH_TIMEOUT(_received(31011, &command), 1, 30000);
    QCOMPARE(command.param2, 1.0f);
    QTRY_COMPARE_WITH_TIMEOUT(_received(31012), 1, 30000);
    Q_UNUSED(dialog)

    // Again, answered No: only the press and the release go out.
    QTRY_VERIFY_WITH_TIMEOUT(!_findText(QStringLiteral("Yes")), 30000);
    // Clicked only after the first dialog has gone, since an open dialog could take the click
    // meant for the button.
    _click(_find(QStringLiteral("commandButton_1")));
    QTRY_COMPARE_WITH_TIMEOUT(_received(31010), 2, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(_findText(QStringLiteral("No")), 30000);
    QTest::qWait(300);
    _click(_findText(QStringLiteral("No")));
    // The release is sent after No as well: one from the first round and one from this round make
    // 2.
    QTRY_COMPARE_WITH_TIMEOUT(_received(31012), 2, 30000);
    // A command that must not come cannot be waited for, so this leaves time for a stray 31011 to
    // arrive before the count is compared.
    QTest::qWait(500);
    QCOMPARE(_received(31011), 1);
}

void tst_ComponentWidget::settingsDialogAndMinimize()
{
    QQuickItem* gear = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((gear = _find(QStringLiteral("componentSettingsButton"))) != nullptr, 30000);
    _click(gear);
    QQuickItem* calibrate = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((calibrate = _find(QStringLiteral("commandButton_0"))) != nullptr, 30000);
    QTest::qWait(300);
    _grab(QStringLiteral("component-settings"));
    _click(calibrate);
    // This button defines only a release event without a prompt, so one click sends 31013 straight
    // away.
    QTRY_COMPARE_WITH_TIMEOUT(_received(31013), 1, 30000);
    _click(_findText(QStringLiteral("Close")));
    // Button 0 belongs to the settings container, so its disappearance shows that the dialog has
    // closed.
    QTRY_VERIFY_WITH_TIMEOUT(!_find(QStringLiteral("commandButton_0")), 30000);

    // The handle folds the widget down to itself and out again.
    QQuickItem* handle = _find(QStringLiteral("componentMinimizeHandle"));
    QVERIFY(handle);
    _click(handle);
    QTRY_VERIFY_WITH_TIMEOUT(_control->widegetMinimized(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!_find(QStringLiteral("commandButton_1")), 30000);
    // Needs no wait of its own, because the command button has already vanished and the widget is
    // folded by then.
    QVERIFY(!_find(QStringLiteral("componentSettingsButton")));
    _grab(QStringLiteral("component-minimized"));
    // The handle is looked up again rather than reused, as the fold may have rebuilt the items.
    _click(_find(QStringLiteral("componentMinimizeHandle")));
    QTRY_VERIFY_WITH_TIMEOUT(_find(QStringLiteral("commandButton_1")), 30000);
    QVERIFY(!_control->widegetMinimized());
}

void tst_ComponentWidget::noQmlWarnings()
{
    const QStringList warnings = WindowTestSupport::collectedWarnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

// startXvfb() is evaluated as an argument, so the X server is requested before the application is
// created. The test object lives inside the callback and is destroyed while the application still
// exists.
int main(int argc, char* argv[])
{
    return WindowTestSupport::runWithVyrApplication(startXvfb(), argc, argv, [&](VyrApplication& app, const QString& folder) {
        // Definition files are cached in the test's own folder.
        app.toolbox()->settingsManager()->appSettings()->savePath()->setRawValue(folder + QStringLiteral("/save"));
        tst_ComponentWidget test(&app);
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_ComponentWidget.moc"
