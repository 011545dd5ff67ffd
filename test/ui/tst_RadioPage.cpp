/*
 * Drives a calibration page through synthetic clicks and simulated stick input, then checks what
 * the mock vehicle received. A repeating timer sends the shared _sticks values as RC channels, so
 * a test moves a stick by replacing that vector and waits for the page's controller to report the
 * next step. The application, link and mock vehicle are set up once and serve all the tests, while
 * the page is opened and closed within a test. Qt Test runs the slots in declaration order, so the
 * warnings check at the end covers the pages opened before it.
 */
#include "AppSettings.h"
#include "AutoConnectIsolation.h"
#include "AutopilotVersionResponder.h"
#include "FakeSecretStore.h"
#include "LinkManager.h"
#include "MockMissionServer.h"
#include "MockParamServer.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "RadioComponentController.h"
#include "SettingsManager.h"
#include "UDPLink.h"
#include "Vehicle.h"
#include "VyrApplication.h"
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

#include <memory>

// The radio calibration page in a window of its own on a real X server, with a scripted PX4
// vehicle on loopback UDP that moves its sticks as the page asks: the wizard is run by mouse,
// the result reaches the vehicle as PARAM_SETs, and closing the page mid-run stops it.
namespace {

} // namespace

class tst_RadioPage : public QObject
{
    Q_OBJECT

public:
    explicit tst_RadioPage(VyrApplication* app) : _app(app) {}

private slots:
    void initTestCase();
    void cleanupTestCase();

    void wizardByMouse();
    void closingPageStopsCalibration();
    void noQmlWarnings();

private:
    bool        _openPage();
    void        _closePage();
    QQuickItem* _find(const QString& objectName) const;
    QQuickItem* _findText(const QString& text) const;
    void        _click(QQuickItem* item);
    void        _grab(const QString& name);
    void        _sendSticks();
    bool        _moveAndWait(const QVector<int>& sticks, int step);
    QList<mavlink_command_long_t> _calibrationCommands() const;

    // Borrowed from main(), where the application outlives the test object.
    VyrApplication*                     _app;
    // Declared before _page so that, if a failed test leaves both behind, the page is destroyed
    // before the window it sits in.
    std::unique_ptr<QQuickWindow>       _window;
    std::unique_ptr<QQuickItem>         _page;
    // Found among the children of _page and not owned here; valid while the page exists, null
    // otherwise.
    RadioComponentController*           _controller = nullptr;
    // The three responders below hold this peer's pointer, so it is declared first and destroyed
    // last.
    std::unique_ptr<MockVehiclePeer>    _peer;
    std::unique_ptr<MockParamServer>    _params;
    std::unique_ptr<MockMissionServer>  _mission;
    std::unique_ptr<AutopilotVersionResponder> _version;
    // Index n is RC channel n + 1: roll, pitch, throttle and yaw at 0 to 3 under the stored
    // mapping, the switches at 4 to 7.
    QVector<int>                        _sticks;
    QTimer                              _stickTimer;
    QString                             _screenshotDir;
    FakeSecretStore                     _secrets;
    QTemporaryDir                       _mapCache;
};

void tst_RadioPage::initTestCase()
{
    _screenshotDir = WindowTestSupport::screenshotDir(QStringLiteral("radio-page"));
    QVERIFY(!_screenshotDir.isEmpty());
    // Collecting starts before the user interface does, so warnings from its start-up are caught
    // too.
    WindowTestSupport::collectWarnings();
    QVERIFY(_mapCache.isValid());
    QVERIFY(WindowTestSupport::startUserInterface(_app, &_secrets, _mapCache.path()));

    LinkManager* linkManager = _app->toolbox()->linkManager();
    // The link comes first because the peer needs the port it was bound to.
    UDPLink* udpLink = WindowTestSupport::connectUdpLink(linkManager, QStringLiteral("Radio test link"));
    QVERIFY(udpLink);
    _peer.reset(new MockVehiclePeer(udpLink->boundPort(), 1, MAV_COMP_ID_AUTOPILOT1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR));
    QVERIFY(_peer->isValid());
    _peer->setMavlink2(true);
    // The version packs one byte each for major, minor, patch and release type: 0x01, 0x0E (14),
    // 0x00 and 0xFF.
    _version.reset(new AutopilotVersionResponder(_peer.get(), 0, MAV_PROTOCOL_CAPABILITY_MISSION_INT | MAV_PROTOCOL_CAPABILITY_MAVLINK2,
                                                 0x010E00FF /* 1.14.0 release */));
    _params.reset(new MockParamServer(_peer.get()));
    // The stored limits and trims differ from what the sticks will give (1100 to 1900 against 1000
    // to 2000, trim 1400 against 1500), so a calibrated value can be told from an old one.
    for (int n = 1; n <= 8; n++) {
        _params->addParam(QStringLiteral("RC%1_MIN").arg(n), MAV_PARAM_TYPE_REAL32, 1100);
        _params->addParam(QStringLiteral("RC%1_MAX").arg(n), MAV_PARAM_TYPE_REAL32, 1900);
        _params->addParam(QStringLiteral("RC%1_TRIM").arg(n), MAV_PARAM_TYPE_REAL32, 1400);
        _params->addParam(QStringLiteral("RC%1_REV").arg(n), MAV_PARAM_TYPE_REAL32, 1.0);
    }
    // Roll, pitch, throttle and yaw on channels 1 to 4 already.
    _params->addParam(QStringLiteral("RC_MAP_ROLL"), MAV_PARAM_TYPE_INT32, 1);
    _params->addParam(QStringLiteral("RC_MAP_PITCH"), MAV_PARAM_TYPE_INT32, 2);
    _params->addParam(QStringLiteral("RC_MAP_THROTTLE"), MAV_PARAM_TYPE_INT32, 3);
    _params->addParam(QStringLiteral("RC_MAP_YAW"), MAV_PARAM_TYPE_INT32, 4);
    // Starts at 0 although eight channels are sent; wizardByMouse waits for a write to this
    // parameter as its sign that results arrived.
    _params->addParam(QStringLiteral("RC_CHAN_CNT"), MAV_PARAM_TYPE_INT32, 0);
    _mission.reset(new MockMissionServer(_peer.get()));
    // Heartbeats start once the parameter, mission and version responders exist, so requests that
    // follow the vehicle's discovery find something to answer them.
    _peer->startHeartbeats(500);

    MultiVehicleManager* manager = _app->toolbox()->multiVehicleManager();
    QTRY_VERIFY_WITH_TIMEOUT(manager->activeVehicle(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(manager->parameterReadyVehicleAvailable(), 60000);

    // The transmitter: sticks at rest, throttle down; sent ten times a second.
    _sticks = {1500, 1500, 1000, 1500, 1500, 1500, 1500, 1500};
    connect(&_stickTimer, &QTimer::timeout, this, &tst_RadioPage::_sendSticks);
    _stickTimer.start(100);
}

void tst_RadioPage::cleanupTestCase()
{
    // The timer goes first: its slot dereferences _peer, which is released below.
    _stickTimer.stop();
    _closePage();
    // Null when initTestCase failed before making the peer, as Qt Test still runs this function
    // then.
    if (_peer) {
        _peer->stopHeartbeats();
    }
    // The vehicle must be gone before the peer and its responders are released.
    _app->toolbox()->linkManager()->disconnectAll();
    QTRY_VERIFY_WITH_TIMEOUT(!_app->toolbox()->multiVehicleManager()->activeVehicle(), 30000);
    _mission.reset();
    _params.reset();
    _version.reset();
    _peer.reset();
    WindowTestSupport::stopCollectingWarnings();
    // The store is a member of this object, so the global pointer to it is cleared before the
    // object dies.
    SettingsSecrets::setStore(nullptr);
}

void tst_RadioPage::_sendSticks()
{
    _peer->sendRcChannels(uint8_t(_sticks.count()), _sticks);
}

bool tst_RadioPage::_openPage()
{
    if (!WindowTestSupport::showQmlItem(_app->qmlAppEngine(), QUrl(QStringLiteral("qrc:/qml/RadioComponent.qml")), QSize(1280, 800), _window, _page)) {
        return false;
    }
    // findChild searches the whole object tree under the page; a page without a controller counts
    // as a failed opening.
    _controller = _page->findChild<RadioComponentController*>();
    return _controller != nullptr;
}

void tst_RadioPage::_closePage()
{
    // Cleared first because the controller dies with the page. The deferred deletions are then run
    // at once, so objects released with deleteLater() don't linger into the next check.
    _controller = nullptr;
    _page.reset();
    _window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QQuickItem* tst_RadioPage::_find(const QString& objectName) const
{
    return WindowTestSupport::findItem(WindowTestSupport::windowRootItem(_window.get()), objectName, WindowTestSupport::ItemMatch::FirstVisible);
}

// A visible button or label by its text (the dialogs' standard buttons have no names).
QQuickItem* tst_RadioPage::_findText(const QString& text) const
{
    return WindowTestSupport::findButton(WindowTestSupport::windowRootItem(_window.get()), text);
}

void tst_RadioPage::_click(QQuickItem* item)
{
    WindowTestSupport::clickItem(_window.get(), item);
}

void tst_RadioPage::_grab(const QString& name)
{
    WindowTestSupport::grabWindow(_window.get(), 300, _screenshotDir, name);
}

// Returns at once after setting the sticks if the step is already reached; otherwise the event
// loop runs while the timer keeps sending the new position. False after 30 seconds or when no page
// is open.
bool tst_RadioPage::_moveAndWait(const QVector<int>& sticks, int step)
{
    _sticks = sticks;
    return QTest::qWaitFor([this, step]() { return _controller && _controller->currentStep() == step; }, 30000);
}

QList<mavlink_command_long_t> tst_RadioPage::_calibrationCommands() const
{
    QList<mavlink_command_long_t> commands;
    for (const mavlink_message_t& message : _peer->received(MAVLINK_MSG_ID_COMMAND_LONG)) {
        mavlink_command_long_t command;
        mavlink_msg_command_long_decode(&message, &command);
        if (command.command == MAV_CMD_PREFLIGHT_CALIBRATION) {
            commands.append(command);
        }
    }
    return commands;
}

void tst_RadioPage::wizardByMouse()
{
    QVERIFY(_openPage());
    QTRY_COMPARE_WITH_TIMEOUT(_controller->channelCount(), 8, 30000);
    // The stored mapping: the bars show the live values, the throttle near its left end.
    QTRY_COMPARE_WITH_TIMEOUT(_controller->throttleChannelRCValue(), 1000, 30000);
    QVERIFY(_find(QStringLiteral("attitudeIndicator_throttle")));
    QQuickItem* indicator = _find(QStringLiteral("attitudeIndicator_throttle"));
    QQuickItem* rollIndicator = _find(QStringLiteral("attitudeIndicator_roll"));
    QVERIFY(indicator && rollIndicator);
    // Throttle at 1000 must be drawn left of roll, which rests at 1500.
    QVERIFY(indicator->x() < rollIndicator->x());
    _grab(QStringLiteral("radio-bars"));

    // Calibrate, then Ok in the dialog about trims.
    _click(_find(QStringLiteral("radioNextButton")));
    QTRY_VERIFY_WITH_TIMEOUT(_find(QStringLiteral("zeroTrimsDialog")) || _findText(QStringLiteral("OK")), 30000);
    QTest::qWait(300);
    _click(_findText(QStringLiteral("OK")));
    QTRY_COMPARE_WITH_TIMEOUT(_controller->currentStep(), 0, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(_find(QStringLiteral("radioNextButton"))->isEnabled(), 30000);
    QVERIFY(QQmlProperty::read(_find(QStringLiteral("radioStatusText")), QStringLiteral("text")).toString()
                .startsWith(QStringLiteral("Lower the Throttle stick")));
    _grab(QStringLiteral("radio-step0"));
    // The server's list of sets keeps growing, so this count marks where the wizard's own writes
    // begin.
    const int setsBefore = _params->sets().count();
    _click(_find(QStringLiteral("radioNextButton")));
    QTRY_COMPARE_WITH_TIMEOUT(_controller->currentStep(), 1, 30000);

    // Each position completes the current step without a click: throttle at 2000 ends step 1 and
    // brings step 2. The order must follow the wizard's, as a move is judged against the step
    // being shown.
    QVERIFY(_moveAndWait({1500, 1500, 2000, 1500, 1500, 1500, 1500, 1500}, 2));   // throttle up
    QVERIFY(_moveAndWait({1500, 1500, 1000, 1500, 1500, 1500, 1500, 1500}, 3));   // throttle down
    QVERIFY(_moveAndWait({1500, 1500, 1000, 2000, 1500, 1500, 1500, 1500}, 4));   // yaw right
    QVERIFY(_moveAndWait({1500, 1500, 1000, 1000, 1500, 1500, 1500, 1500}, 5));   // yaw left
    QVERIFY(_moveAndWait({2000, 1500, 1000, 1500, 1500, 1500, 1500, 1500}, 6));   // roll right
    QVERIFY(_moveAndWait({1000, 1500, 1000, 1500, 1500, 1500, 1500, 1500}, 7));   // roll left
    QVERIFY(_moveAndWait({1500, 2000, 1000, 1500, 1500, 1500, 1500, 1500}, 8));   // pitch up
    QVERIFY(_moveAndWait({1500, 1000, 1000, 1500, 1500, 1500, 1500, 1500}, 9));   // pitch down
    QVERIFY(_moveAndWait({1500, 1500, 1000, 1500, 1500, 1500, 1500, 1500}, 10));  // centre
    QCOMPARE(QQmlProperty::read(_find(QStringLiteral("radioHelpImage")), QStringLiteral("status")).toInt(), 1);  // Ready
    // The switches both ways.
    _sticks = {1500, 1500, 1000, 1500, 1000, 1000, 1000, 1000};
    // At one message every 100 ms, this gives about four at each end of the switches' travel
    // before the next change.
    QTest::qWait(400);
    _sticks = {1500, 1500, 1000, 1500, 2000, 2000, 2000, 2000};
    QTest::qWait(400);
    _grab(QStringLiteral("radio-switches"));
    // Unlike the stick moves, the switch step and the one after it end with a click; step -1 means
    // that no calibration is running.
    _click(_find(QStringLiteral("radioNextButton")));
    QTRY_COMPARE_WITH_TIMEOUT(_controller->currentStep(), 11, 30000);
    _click(_find(QStringLiteral("radioNextButton")));
    QTRY_COMPARE_WITH_TIMEOUT(_controller->currentStep(), -1, 30000);

    // The calibration reached the vehicle.
    const auto channelCountWritten = [this, setsBefore]() {
        for (const mavlink_param_set_t& set : _params->sets().mid(setsBefore)) {
            // A MAVLink parameter name filling all 16 bytes has no terminating null, hence the
            // explicit length.
            if (QByteArray(set.param_id, 16).startsWith("RC_CHAN_CNT")) {
                return true;
            }
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(channelCountWritten(), 30000);
    bool throttleMin = false;
    for (const mavlink_param_set_t& set : _params->sets().mid(setsBefore)) {
        if (QByteArray(set.param_id, 16).startsWith("RC3_MIN")) {
            // The last matching write decides. 1000 is the lowest throttle value sent, replacing
            // the stored 1100. There is no wait here, so RC3_MIN has to arrive no later than
            // RC_CHAN_CNT.
            throttleMin = set.param_value == 1000.0f;
        }
    }
    QVERIFY(throttleMin);
    QCOMPARE(QQmlProperty::read(_find(QStringLiteral("radioNextButton")), QStringLiteral("text")).toString(), QStringLiteral("Calibrate"));
    _grab(QStringLiteral("radio-written"));
    _closePage();
}

void tst_RadioPage::closingPageStopsCalibration()
{
    QVERIFY(_openPage());
    QTRY_COMPARE_WITH_TIMEOUT(_controller->channelCount(), 8, 30000);
    const int setsBefore = _params->sets().count();
    _click(_find(QStringLiteral("radioNextButton")));
    QTRY_VERIFY_WITH_TIMEOUT(_findText(QStringLiteral("OK")), 30000);
    QTest::qWait(300);
    _click(_findText(QStringLiteral("OK")));
    QTRY_COMPARE_WITH_TIMEOUT(_controller->currentStep(), 0, 30000);
    // A param4 of 1 announces the start of radio calibration. Waiting for it ensures that the page
    // is closed during a run that the vehicle knows about.
    QTRY_VERIFY_WITH_TIMEOUT(_calibrationCommands().last().param4 == 1.0f, 30000);
    const int commands = _calibrationCommands().count();

    _closePage();
    // Commands from earlier runs stay in the list, so closing is recognised by one more than the
    // count taken before it, with param4 back at 0.
    QTRY_COMPARE_WITH_TIMEOUT(_calibrationCommands().count(), commands + 1, 30000);
    QCOMPARE(_calibrationCommands().last().param4, 0.0f);
    // Leaves time for a stray PARAM_SET to arrive; an unchanged count then shows that the
    // abandoned run stored nothing.
    QTest::qWait(300);
    QCOMPARE(_params->sets().count(), setsBefore);
}

void tst_RadioPage::noQmlWarnings()
{
    const QStringList warnings = WindowTestSupport::collectedWarnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

int main(int argc, char* argv[])
{
    // startXvfb() is evaluated before the call, so the X server is requested before the
    // application is made. The test object lives inside the callback and is gone before the
    // application is.
    return WindowTestSupport::runWithVyrApplication(startXvfb(), argc, argv, [&](VyrApplication& app, const QString&) {
        tst_RadioPage test(&app);
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_RadioPage.moc"
