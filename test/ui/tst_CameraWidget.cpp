/*
 * Runs the photo and video control against a VyrCameraControl that the test owns and feeds itself.
 * Clicks and key presses enter through the window, the control turns them into MAVLink commands,
 * and the mock camera records these for the tests to compare. The camera's answers come back
 * through the vehicle's message signal and _route to the control, whose properties the QML items
 * show. One vehicle, camera, control and window serve the whole run, so the test slots depend on
 * their declared order and on the state the one before leaves behind.
 */
#include "AppSettings.h"
#include "AutopilotVersionResponder.h"
#include "Fact.h"
#include "FakeSecretStore.h"
#include "FirmwarePlugin.h"
#include "LinkManager.h"
#include "LoopbackHttpServer.h"
#include "MockCameraResponder.h"
#include "VyrCameraManager.h"
#include "MockMissionServer.h"
#include "MockParamServer.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "SettingsManager.h"
#include "UDPLink.h"
#include "Vehicle.h"
#include "VyrApplication.h"
#include "VyrCameraControl.h"
#include "VyrMapEngine.h"
#include "VyrToolbox.h"
#include "WindowTestSupport.h"
#include "XvfbServer.h"

#include <QDir>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWheelEvent>
#include <QtTest>

#include <cstring>

#include <memory>

// The fly view's camera widget in a window of its own on a real X server. A scripted PX4
// autopilot and a scripted camera (component 100) share the vehicle's loopback UDP link; the
// shutter and the mode switch are clicked with the mouse and the camera receives the commands.
namespace {

// The camera's heartbeats carry this id, _route filters on it, and the shutter test expects it as
// the command's target.
constexpr uint8_t kCameraId = 100;

// The camera's definition file: one setting for each kind of editor of the settings dialog.
const QByteArray kDefinition =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<mavlinkcamera>"
    "<definition version=\"2\"><model>Survey One</model><vendor>Acme</vendor></definition>"
    "<parameters>"
    "<parameter name=\"CAM_EXPMODE\" type=\"uint32\" default=\"0\"><description>Exposure Mode</description>"
    "<options><option name=\"Auto\" value=\"0\"/><option name=\"Manual\" value=\"1\"/></options></parameter>"
    "<parameter name=\"CAM_EV\" type=\"float\" default=\"0\" min=\"-2\" max=\"2\" step=\"0.5\" decimalPlaces=\"1\">"
    "<description>Exposure Compensation</description></parameter>"
    "<parameter name=\"CAM_FLASH\" type=\"bool\" default=\"0\"><description>Flash</description></parameter>"
    "<parameter name=\"CAM_LABEL\" type=\"string\" default=\"\"><description>Image Label</description></parameter>"
    "</parameters></mavlinkcamera>\n";

// Brings a raw value to the 128 bytes of an extended parameter's value field: a shorter one is
// filled up with zero bytes, a longer one is cut. A float's 4 bytes are followed by 124 zeros,
// "north" by 123.
QByteArray value128(const QByteArray& head)
{
    return head.leftJustified(128, '\0', true);
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, initTestCase first and
// cleanupTestCase last. A new test belongs before noQmlWarnings and should close its dialogs and
// put back what it changed, because the next one uses the same window.
class tst_CameraWidget : public QObject
{
    Q_OBJECT

public:
    explicit tst_CameraWidget(VyrApplication* app) : _app(app) {}

private slots:
    void initTestCase();
    void cleanupTestCase();

    void shutterTakesTimeLapse();
    void modeSwitchAndReset();
    void modeSwitchFromSurveyGoesToVideo();
    void cameraAndStreamChoices();
    void settingsFromDefinition();
    void settingsScrollInALowWindow();
    void noQmlWarnings();

private:
    QQuickItem* _find(const QString& objectName) const;
    QQuickItem* _findText(const QString& text) const;
    void        _click(QQuickItem* item);
    void        _grab(const QString& name);
    // Connected by member pointer, so it need not be declared a slot.
    void        _route(const mavlink_message_t& message);

    VyrApplication*                     _app;
    std::unique_ptr<QQuickWindow>       _window;
    // Declared after the window and so destroyed before it, the same order as in cleanupTestCase.
    std::unique_ptr<QQuickItem>         _widget;
    std::unique_ptr<MockVehiclePeer>    _peer;
    std::unique_ptr<MockVehiclePeer>    _cameraPeer;
    std::unique_ptr<MockCameraResponder> _camera;
    std::unique_ptr<MockParamServer>    _params;
    std::unique_ptr<MockMissionServer>  _mission;
    std::unique_ptr<AutopilotVersionResponder> _version;
    // Null until initTestCase has created it and again once cleanupTestCase has begun to tear
    // down; _route checks for this.
    std::unique_ptr<VyrCameraControl>   _control;
    LoopbackHttpServer                  _http;
    QString                             _screenshotDir;
    // The application is given this object's address, so cleanupTestCase takes the store away
    // again before the object is destroyed.
    FakeSecretStore                     _secrets;
    QTemporaryDir                       _mapCache;
};

// Builds the chain from the link outwards: vehicle, camera, control, then widget. Each wait makes
// sure that a stage is up before the next relies on it. When a check fails here, Qt Test skips the
// test slots but still runs cleanupTestCase.
void tst_CameraWidget::initTestCase()
{
    _screenshotDir = WindowTestSupport::screenshotDir(QStringLiteral("camera-widget"));
    QVERIFY(!_screenshotDir.isEmpty());
    WindowTestSupport::collectWarnings();
    QVERIFY(_mapCache.isValid());
    QVERIFY(WindowTestSupport::startUserInterface(_app, &_secrets, _mapCache.path()));

    UDPLink* udpLink = WindowTestSupport::connectUdpLink(_app->toolbox()->linkManager(), QStringLiteral("Camera test link"));
    QVERIFY(udpLink);

    _peer = WindowTestSupport::px4Autopilot(udpLink->boundPort(), _version);
    QVERIFY(_peer);
    _params.reset(new MockParamServer(_peer.get()));
    _params->addParam(QStringLiteral("SYS_AUTOSTART"), MAV_PARAM_TYPE_INT32, 4001);
    _mission.reset(new MockMissionServer(_peer.get()));
    // Heartbeats start after the parameter and mission servers are attached, so that the vehicle
    // they bring up finds both answering.
    _peer->startHeartbeats(500);

    MultiVehicleManager* manager = _app->toolbox()->multiVehicleManager();
    QTRY_VERIFY_WITH_TIMEOUT(manager->activeVehicle(), 30000);
    Vehicle* vehicle = manager->activeVehicle();
    // The widget is shown for the test's own control: the vehicle's camera manager, which would
    // make a second one for the camera, does not see it.
    QVERIFY(disconnect(vehicle, &Vehicle::mavlinkMessageReceived, vehicle->cameraManager(), nullptr));

    // The camera shares system id 1 with the autopilot and differs by its component id, so its
    // messages arrive as those of the same vehicle.
    _cameraPeer.reset(new MockVehiclePeer(udpLink->boundPort(), 1, kCameraId, MAV_AUTOPILOT_INVALID, MAV_TYPE_CAMERA));
    QVERIFY(_cameraPeer->isValid());
    // The extended parameter and camera messages have ids above 255, which the one-byte message id
    // of MAVLink 1 cannot hold.
    _cameraPeer->setMavlink2(true);
    _camera.reset(new MockCameraResponder(_cameraPeer.get()));
    QVERIFY(_http.start());
    // The file is in place before the control is initialised, as the camera's information points
    // to it. The 2 passed to setInfo matches the version in the definition.
    _http.setFile(QStringLiteral("/camera.xml"), kDefinition, "application/xml");
    _camera->setInfo(CAMERA_CAP_FLAGS_CAPTURE_IMAGE | CAMERA_CAP_FLAGS_CAPTURE_VIDEO | CAMERA_CAP_FLAGS_HAS_MODES,
                     "Acme", "Survey One", _http.url(QStringLiteral("/camera.xml")).toString().toUtf8(), 2);
    // The value's raw bytes stand at the start of the field. Four zero bytes are the uint32 0,
    // which the definition names "Auto".
    _camera->setParam(QStringLiteral("CAM_EXPMODE"), value128(QByteArray(4, '\0')), MAV_PARAM_EXT_TYPE_UINT32);
    // Differs from the definition's default of 0, so a slider at 0.5 shows that the camera's value
    // was read and not the default.
    const float ev = 0.5f;
    _camera->setParam(QStringLiteral("CAM_EV"), value128(QByteArray(reinterpret_cast<const char*>(&ev), 4)),
                      MAV_PARAM_EXT_TYPE_REAL32);
    _camera->setParam(QStringLiteral("CAM_FLASH"), value128(QByteArray(1, '\0')), MAV_PARAM_EXT_TYPE_UINT8);
    // Again not the default, which lets settingsFromDefinition tell a value read from the camera
    // from an untouched one.
    _camera->setParam(QStringLiteral("CAM_LABEL"), value128("north"), MAV_PARAM_EXT_TYPE_CUSTOM);
    _camera->settings.mode_id = CAMERA_MODE_IMAGE;
    // An arbitrary level that the checks below and the widget's battery text look for.
    _camera->batteryRemaining = 77;
    // The wait for this zoom level below is how the setup knows that the camera's settings message
    // has reached the control.
    _camera->settings.zoomLevel = 2.0f;
    _cameraPeer->startHeartbeats(500);
    // The link sends to the peers it has heard from: wait until the camera hears the ground station.
    QVERIFY(_cameraPeer->waitForMessage(MAVLINK_MSG_ID_HEARTBEAT, 1, 30000));

    // The camera's messages go to its control.
    connect(vehicle, &Vehicle::mavlinkMessageReceived, this, &tst_CameraWidget::_route);
    _control.reset(vehicle->firmwarePlugin()->createCameraControl(&_camera->info, vehicle, kCameraId, nullptr));
    // Comes after the connection to _route, the path by which the camera's answers reach this
    // control; answers arriving before it would be lost.
    _control->init();
    QTRY_VERIFY_WITH_TIMEOUT(_control->paramComplete(), 30000);
    // A camera that records video starts in video mode; once its settings have come, photo mode.
    QTRY_COMPARE_WITH_TIMEOUT(_control->zoomLevel(), 2.0, 30000);
    // The control is expected to change its own mode at once, so the next line compares without
    // waiting for the camera.
    _control->setPhotoMode();
    QCOMPARE(_control->cameraMode(), VyrCameraControl::CAM_MODE_PHOTO);
    // The first capture status makes the camera idle; the storage report gives its free space.
    QTRY_COMPARE_WITH_TIMEOUT(_control->photoStatus(), VyrCameraControl::PHOTO_CAPTURE_IDLE, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(_control->storageStatus(), VyrCameraControl::STORAGE_READY, 30000);
    // The test pushes the battery status itself, then waits for it to pass through the link and
    // _route.
    _camera->sendBatteryStatus();
    QTRY_COMPARE_WITH_TIMEOUT(_control->batteryRemaining(), 77, 30000);

    QVERIFY(WindowTestSupport::showQmlItem(_app->qmlAppEngine(), QUrl(QStringLiteral("qrc:/qml/Tarvelin/FlightMap/PhotoVideoControl.qml")),
                                           QSize(700, 600), _window, _widget, false, QPointF(20, 20), [&](QQuickItem* widget) {
        // Both objects are wrapped as plain QObject pointers, a type QVariant knows without
        // registration. They are set in this callback, which receives the widget while showQmlItem
        // is at work.
        QQmlProperty::write(widget, QStringLiteral("vehicle"), QVariant::fromValue(static_cast<QObject*>(vehicle)));
        QQmlProperty::write(widget, QStringLiteral("camera"), QVariant::fromValue(static_cast<QObject*>(_control.get())));
    }));
}

// Takes things down from the user's side to the link's: what shows or uses an object goes before
// the object itself.
void tst_CameraWidget::cleanupTestCase()
{
    _widget.reset();
    _window.reset();
    // Objects released with deleteLater are deleted now, while the control they may still refer to
    // exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    _control.reset();
    // The peers can be null here when initTestCase stopped early.
    if (_cameraPeer) {
        _cameraPeer->stopHeartbeats();
    }
    if (_peer) {
        _peer->stopHeartbeats();
    }
    // The heartbeats have been stopped by now, so that no late one brings the vehicle back while
    // the wait below expects it to go.
    _app->toolbox()->linkManager()->disconnectAll();
    QTRY_VERIFY_WITH_TIMEOUT(!_app->toolbox()->multiVehicleManager()->activeVehicle(), 30000);
    // The responder and the servers hold pointers to their peers and are destroyed before them.
    _camera.reset();
    _cameraPeer.reset();
    _mission.reset();
    _params.reset();
    _version.reset();
    _peer.reset();
    WindowTestSupport::stopCollectingWarnings();
    // The store set at the start is a member of this object and must not stay registered after it.
    SettingsSecrets::setStore(nullptr);
}

// Stands in for the camera manager's dispatch. The signal carries the autopilot's messages as
// well, so those of other components are dropped first. A null control is skipped too, since the
// connection outlives the control during cleanup.
void tst_CameraWidget::_route(const mavlink_message_t& message)
{
    if (!_control || message.compid != kCameraId) {
        return;
    }
    switch (message.msgid) {
    case MAVLINK_MSG_ID_CAMERA_SETTINGS: {
        mavlink_camera_settings_t m; mavlink_msg_camera_settings_decode(&message, &m); _control->handleSettings(m); break;
    }
    case MAVLINK_MSG_ID_CAMERA_CAPTURE_STATUS: {
        mavlink_camera_capture_status_t m; mavlink_msg_camera_capture_status_decode(&message, &m); _control->handleCaptureStatus(m); break;
    }
    case MAVLINK_MSG_ID_STORAGE_INFORMATION: {
        mavlink_storage_information_t m; mavlink_msg_storage_information_decode(&message, &m); _control->handleStorageInfo(m); break;
    }
    case MAVLINK_MSG_ID_BATTERY_STATUS: {
        mavlink_battery_status_t m; mavlink_msg_battery_status_decode(&message, &m); _control->handleBatteryStatus(m); break;
    }
    // Carries a parameter's current value, whereas the acknowledgement below answers a parameter
    // that the control has set.
    case MAVLINK_MSG_ID_PARAM_EXT_VALUE: {
        mavlink_param_ext_value_t m; mavlink_msg_param_ext_value_decode(&message, &m); _control->handleParamValue(m); break;
    }
    case MAVLINK_MSG_ID_PARAM_EXT_ACK: {
        mavlink_param_ext_ack_t m; mavlink_msg_param_ext_ack_decode(&message, &m); _control->handleParamAck(m); break;
    }
    // Other messages of the camera, its heartbeats among them, are of no use to the control here.
    default:
        break;
    }
}

// Gives null when no visible item has the name. A closed dialog's items therefore count as gone,
// and the tests wait on both results: non-null for a dialog that opens, null for one that closes.
QQuickItem* tst_CameraWidget::_find(const QString& objectName) const
{
    return WindowTestSupport::findItem(WindowTestSupport::windowRootItem(_window.get()), objectName,
                                       WindowTestSupport::ItemMatch::FirstVisible);
}

QQuickItem* tst_CameraWidget::_findText(const QString& text) const
{
    return WindowTestSupport::findButton(WindowTestSupport::windowRootItem(_window.get()), text);
}

void tst_CameraWidget::_click(QQuickItem* item)
{
    WindowTestSupport::clickItem(_window.get(), item);
}

void tst_CameraWidget::_grab(const QString& name)
{
    WindowTestSupport::grabWindow(_window.get(), 300, _screenshotDir, name);
}

// Covers the idle display, then a time-lapse started and stopped with the same button. It begins
// in the photo mode that initTestCase leaves.
void tst_CameraWidget::shutterTakesTimeLapse()
{
    QQuickItem* shutter = nullptr;
    // The macro evaluates its expression again until it holds, so the assignment inside leaves the
    // pointer from the successful try.
    QTRY_VERIFY_WITH_TIMEOUT((shutter = _find(QStringLiteral("cameraShutter"))) != nullptr, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(_find(QStringLiteral("cameraFreeSpace")), 30000);
    QVERIFY(QQmlProperty::read(_find(QStringLiteral("cameraBattery")), QStringLiteral("text")).toString().startsWith(QStringLiteral("Battery: 77")));
    QCOMPARE(QQmlProperty::read(_find(QStringLiteral("cameraImageCount")), QStringLiteral("text")).toString(), QStringLiteral("00000"));
    // Mode, interval and count are set before the click, because the start command carries them.
    _control->setPhotoMode(VyrCameraControl::PHOTO_CAPTURE_TIMELAPSE);
    _control->setPhotoLapse(3.0);
    _control->setPhotoLapseCount(5);
    _grab(QStringLiteral("camera-photo"));

    _click(shutter);
    // The command travels over UDP, so its arrival is waited for.
    QTRY_COMPARE_WITH_TIMEOUT(_camera->commands().commandCount(MAV_CMD_IMAGE_START_CAPTURE), 1, 30000);
    // The loop keeps the last matching command; the record may hold others, sent by the setup or
    // by earlier clicks.
    mavlink_command_long_t start{};
    for (const mavlink_command_long_t& command : _camera->commands().commands()) {
        if (command.command == MAV_CMD_IMAGE_START_CAPTURE) {
            start = command;
        }
    }
    QCOMPARE(int(start.target_component), int(kCameraId));
    // In this command the second parameter is the interval in seconds and the third the number of
    // images: an interval of 3.0 and a count of 5 arrive as 3 and 5.
    QCOMPARE(start.param2, 3.0f);
    QCOMPARE(start.param3, 5.0f);
    // The camera reports the running time-lapse; the next click stops it.
    QTRY_COMPARE_WITH_TIMEOUT(_control->photoStatus(), VyrCameraControl::PHOTO_CAPTURE_INTERVAL_IN_PROGRESS, 30000);
    _grab(QStringLiteral("camera-timelapse"));
    _click(_find(QStringLiteral("cameraShutter")));
    QTRY_COMPARE_WITH_TIMEOUT(_camera->commands().commandCount(MAV_CMD_IMAGE_STOP_CAPTURE), 1, 30000);
    // The control counts as idle as soon as the camera has the stop command, without a wait for
    // another status report.
    QCOMPARE(_control->photoStatus(), VyrCameraControl::PHOTO_CAPTURE_IDLE);
    // Put back so that the later tests do not inherit the time-lapse.
    _control->setPhotoMode(VyrCameraControl::PHOTO_CAPTURE_SINGLE);
}

// Starts in photo mode and leaves the camera in video mode with the dialog closed.
void tst_CameraWidget::modeSwitchAndReset()
{
    // Counted relative to what is already recorded, since the setup has changed the mode as well.
    const int before = _camera->commands().commandCount(MAV_CMD_SET_CAMERA_MODE);
    _click(_find(QStringLiteral("cameraModeSwitch")));
    QTRY_COMPARE_WITH_TIMEOUT(_camera->commands().commandCount(MAV_CMD_SET_CAMERA_MODE), before + 1, 30000);
    mavlink_command_long_t mode{};
    for (const mavlink_command_long_t& command : _camera->commands().commands()) {
        if (command.command == MAV_CMD_SET_CAMERA_MODE) {
            mode = command;
        }
    }
    // Mode 1 is video in MAVLink's camera modes.
    QCOMPARE(mode.param2, 1.0f);
    QTRY_COMPARE_WITH_TIMEOUT(_control->cameraMode(), VyrCameraControl::CAM_MODE_VIDEO, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(_find(QStringLiteral("cameraRecordTime")), 30000);
    QCOMPARE(QQmlProperty::read(_find(QStringLiteral("cameraRecordTime")), QStringLiteral("text")).toString(), QStringLiteral("00:00:00"));
    _grab(QStringLiteral("camera-video"));

    // Settings: Reset asks first; Yes sends the reset.
    _click(_find(QStringLiteral("cameraSettingsButton")));
    QQuickItem* reset = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((reset = _find(QStringLiteral("cameraResetButton"))) != nullptr, 30000);
    QVERIFY(_find(QStringLiteral("cameraFormatButton")));
    // Clicks go to a position in the window, so the dialog gets time to come to rest before its
    // button is hit.
    QTest::qWait(300);
    _grab(QStringLiteral("camera-settings"));
    _click(reset);
    QTRY_VERIFY_WITH_TIMEOUT(_findText(QStringLiteral("Yes")), 30000);
    QTest::qWait(300);
    // With the question on screen nothing may have been sent yet; the command has to wait for Yes.
    QCOMPARE(_camera->commands().commandCount(MAV_CMD_RESET_CAMERA_SETTINGS), 0);
    _click(_findText(QStringLiteral("Yes")));
    QTRY_COMPARE_WITH_TIMEOUT(_camera->commands().commandCount(MAV_CMD_RESET_CAMERA_SETTINGS), 1, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!_control->resetInProgress(), 30000);
    _click(_findText(QStringLiteral("Close")));
    // The next test clicks the widget in this window, so the dialog has to be gone first.
    QTRY_VERIFY_WITH_TIMEOUT(!_find(QStringLiteral("cameraResetButton")), 30000);
}

// A camera in survey mode shows as a photo camera: the switch takes it to video, as from photo.
void tst_CameraWidget::modeSwitchFromSurveyGoesToVideo()
{
    // The camera itself changes mode here and reports it unasked, which brings the control out of
    // the video mode left by the previous test.
    _camera->settings.mode_id = CAMERA_MODE_IMAGE_SURVEY;
    _camera->sendSettings();
    QTRY_COMPARE_WITH_TIMEOUT(_control->cameraMode(), VyrCameraControl::CAM_MODE_SURVEY, 30000);
    // The image count in place of the record time shows that the widget treats survey as a photo
    // mode.
    QTRY_VERIFY_WITH_TIMEOUT(_find(QStringLiteral("cameraImageCount")), 30000);
    const int before = _camera->commands().commandCount(MAV_CMD_SET_CAMERA_MODE);
    _click(_find(QStringLiteral("cameraModeSwitch")));
    QTRY_COMPARE_WITH_TIMEOUT(_camera->commands().commandCount(MAV_CMD_SET_CAMERA_MODE), before + 1, 30000);
    mavlink_command_long_t mode{};
    for (const mavlink_command_long_t& command : _camera->commands().commands()) {
        if (command.command == MAV_CMD_SET_CAMERA_MODE) {
            mode = command;
        }
    }
    QCOMPARE(mode.param2, float(CAMERA_MODE_VIDEO));
    QTRY_COMPARE_WITH_TIMEOUT(_control->cameraMode(), VyrCameraControl::CAM_MODE_VIDEO, 30000);
}

// Covers the two lists of the settings dialog, cameras and streams, and the button that steps
// through the cameras.
void tst_CameraWidget::cameraAndStreamChoices()
{
    Vehicle* vehicle = _app->toolbox()->multiVehicleManager()->activeVehicle();
    QVERIFY(vehicle);
    // Its link to the vehicle's messages was cut in initTestCase, so the manager learns of cameras
    // solely from the calls below.
    VyrCameraManager* manager = vehicle->cameraManager();
    // Two more cameras announce themselves to the vehicle's camera manager (basic cameras: their
    // parameters are complete at once).
    for (uint8_t compId : {uint8_t(101), uint8_t(102)}) {
        mavlink_message_t heartbeat;
        // The packing functions take the sequence number and protocol version from the channel's
        // state, hence the mock's channel and not one of the application's links.
        mavlink_msg_heartbeat_pack_chan(1, compId, MockVehiclePeer::kPackChannel, &heartbeat, MAV_TYPE_CAMERA,
                                        MAV_AUTOPILOT_INVALID, 0, 0, MAV_STATE_ACTIVE);
        manager->_mavlinkMessageReceived(heartbeat);
        mavlink_camera_information_t info = _camera->info;
        const QByteArray model = compId == 101 ? QByteArrayLiteral("Left") : QByteArrayLiteral("Right");
        // The copied name is cleared in full first. "Left" written over "Survey One" would
        // otherwise read "Leftey One".
        std::memset(info.model_name, 0, sizeof(info.model_name));
        // Without a definition address these two cameras have no settings to fetch.
        std::memset(info.cam_definition_uri, 0, sizeof(info.cam_definition_uri));
        std::memcpy(info.model_name, model.constData(), size_t(model.size()));
        mavlink_message_t message;
        mavlink_msg_camera_information_encode_chan(1, compId, MockVehiclePeer::kPackChannel, &message, &info);
        manager->_mavlinkMessageReceived(message);
    }
    QCOMPARE(manager->cameraLabels(), (QStringList{QStringLiteral("Left"), QStringLiteral("Right")}));
    QQmlProperty::write(_widget.get(), QStringLiteral("cameraManager"), QVariant::fromValue(static_cast<QObject*>(manager)));
    // The widget's camera has two streams.
    for (uint8_t id : {uint8_t(1), uint8_t(2)}) {
        // Zeroed, so that the short name copied in below is terminated.
        mavlink_video_stream_information_t stream{};
        stream.stream_id = id;
        stream.count     = 2;
        const QByteArray name = id == 1 ? QByteArrayLiteral("Wide") : QByteArrayLiteral("Tele");
        std::memcpy(stream.name, name.constData(), size_t(name.size()));
        _control->handleVideoInfo(&stream);
    }
    QCOMPARE(_control->streamLabels(), (QStringList{QStringLiteral("Wide"), QStringLiteral("Tele")}));

    // The next-camera button steps the manager's cameras.
    QQuickItem* next = nullptr;
    // The button can exist before the layout has given it a size; a height above zero means that
    // there is something to click.
    QTRY_VERIFY_WITH_TIMEOUT((next = _find(QStringLiteral("cameraNextButton"))) != nullptr && next->height() > 0, 30000);
    QTest::qWait(300);      // the widget's layout takes the new row
    _click(next);
    // The manager starts at index 0, "Left", so one step leads to index 1, "Right". The dialog's
    // camera list is checked for the same index below.
    QTRY_COMPARE_WITH_TIMEOUT(manager->currentCamera(), 1, 30000);

    _click(_find(QStringLiteral("cameraSettingsButton")));
    QQuickItem* cameras = nullptr;
    QQuickItem* streams = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((cameras = _find(QStringLiteral("cameraSelector"))) != nullptr, 30000);
    QTRY_VERIFY_WITH_TIMEOUT((streams = _find(QStringLiteral("cameraStreamSelector"))) != nullptr, 30000);
    QCOMPARE(QQmlProperty::read(cameras, QStringLiteral("currentIndex")).toInt(), 1);
    QCOMPARE(QQmlProperty::read(streams, QStringLiteral("count")).toInt(), 2);
    _grab(QStringLiteral("camera-choices"));

    // Choosing the second stream stops the first and starts the second on the camera.
    streams->forceActiveFocus();
    // The key moves the focused list from index 0, "Wide", to index 1, "Tele".
    QTest::keyClick(_window.get(), Qt::Key_Down);
    QTRY_COMPARE_WITH_TIMEOUT(_control->currentStream(), 1, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(_camera->commands().commandCount(MAV_CMD_VIDEO_START_STREAMING), 1, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(_camera->commands().commandCount(MAV_CMD_VIDEO_STOP_STREAMING), 1, 30000);
    // Choosing the other camera writes the manager's current camera.
    cameras->forceActiveFocus();
    // Goes back from index 1 to index 0, the opposite direction to the button's step.
    QTest::keyClick(_window.get(), Qt::Key_Up);
    QTRY_COMPARE_WITH_TIMEOUT(manager->currentCamera(), 0, 30000);
    _click(_findText(QStringLiteral("Close")));
    // Takes the manager away from the widget again, so that the following tests work with the one
    // camera.
    QQmlProperty::write(_widget.get(), QStringLiteral("cameraManager"), QVariant());
}

void tst_CameraWidget::settingsFromDefinition()
{
    // The definition's settings: one row each, with the editor its kind calls for.
    QVERIFY(!_control->isBasic());
    // The order is that of the parameters in the definition.
    QCOMPARE(_control->activeSettings(), (QStringList{QStringLiteral("CAM_EXPMODE"), QStringLiteral("CAM_EV"),
                                                      QStringLiteral("CAM_FLASH"), QStringLiteral("CAM_LABEL")}));
    _click(_find(QStringLiteral("cameraSettingsButton")));
    QQuickItem* flash = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((flash = _find(QStringLiteral("cameraSettingSwitch"))) != nullptr, 30000);
    QQuickItem* combo = _find(QStringLiteral("cameraSettingCombo"));
    QVERIFY(combo);
    // The raw value 0 appears under its option's name.
    QCOMPARE(QQmlProperty::read(combo, QStringLiteral("currentText")).toString(), QStringLiteral("Auto"));
    QQuickItem* slider = _find(QStringLiteral("cameraSettingSlider"));
    QVERIFY(slider);
    // The ends of the slider come from the parameter's min and max attributes.
    QCOMPARE(QQmlProperty::read(slider, QStringLiteral("from")).toDouble(), -2.0);
    QCOMPARE(QQmlProperty::read(slider, QStringLiteral("to")).toDouble(), 2.0);
    QCOMPARE(QQmlProperty::read(slider, QStringLiteral("value")).toDouble(), 0.5);
    QQuickItem* label = _find(QStringLiteral("cameraSettingText"));
    QVERIFY(label);
    QCOMPARE(QQmlProperty::read(label, QStringLiteral("text")).toString(), QStringLiteral("north"));
    // Opening the dialog wrote nothing.
    QCOMPARE(_camera->paramSets(), 0);
    QTest::qWait(300);
    _grab(QStringLiteral("camera-settings-definition"));

    // The flash switch sends the setting to the camera.
    _click(flash);
    QTRY_COMPARE_WITH_TIMEOUT(_camera->paramSets(), 1, 30000);
    const mavlink_param_ext_set_t set = _camera->receivedSets().first();
    // The id field is a fixed array that need not end in a zero, so exactly the 9 characters of
    // the name are compared.
    QCOMPARE(QByteArray(set.param_id, 9), QByteArray("CAM_FLASH"));
    // A setting the definition calls bool travels as a one-byte integer; its first byte turns from
    // 0 to 1.
    QCOMPARE(int(set.param_type), int(MAV_PARAM_EXT_TYPE_UINT8));
    QCOMPARE(int(set.param_value[0]), 1);
    QTRY_COMPARE_WITH_TIMEOUT(_control->getFact(QStringLiteral("CAM_FLASH"))->rawValue().toBool(), true, 30000);
    _click(_findText(QStringLiteral("Close")));
    QTRY_VERIFY_WITH_TIMEOUT(!_find(QStringLiteral("cameraSettingSwitch")), 30000);
}

// A window too low for all of "Settings and Commands": the dialog stays inside it and its rows
// scroll with the wheel, so that Format, the last of them, is reached and clicked.
void tst_CameraWidget::settingsScrollInALowWindow()
{
    // Kept to restore the window at the end, as it is shared by the tests.
    const QSize size = _window->size();
    _window->resize(700, 300);
    // The X server applies a resize later, so positions are measured once the new size has
    // arrived.
    QTRY_COMPARE(_window->size(), QSize(700, 300));
    _click(_find(QStringLiteral("cameraSettingsButton")));
    QQuickItem* scroll = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((scroll = _find(QStringLiteral("cameraSettingsScroll"))) != nullptr, 30000);
    QQuickItem* format = _find(QStringLiteral("cameraFormatButton"));
    QVERIFY(format);
    // Computed anew at each call, because scrolling moves the rows within the scene.
    auto sceneRect = [](QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); };
    // The rows and the dialog's Close button inside the window.
    QQuickItem* close = _findText(QStringLiteral("Close"));
    QVERIFY(close);
    _grab(QStringLiteral("camera-settings-low-window-open"));
    QTRY_VERIFY2(QRectF(0, 0, 700, 300).contains(sceneRect(scroll)) && QRectF(0, 0, 700, 300).contains(sceneRect(close)),
                 qPrintable(QStringLiteral("rows %1,%2 %3x%4, Close at %5,%6").arg(sceneRect(scroll).x()).arg(sceneRect(scroll).y())
                            .arg(sceneRect(scroll).width()).arg(sceneRect(scroll).height())
                            .arg(sceneRect(close).x()).arg(sceneRect(close).y())));
    // Below the rows' visible part at first.
    QTRY_VERIFY(sceneRect(format).bottom() > sceneRect(scroll).bottom());
    _grab(QStringLiteral("camera-settings-low-window"));

    // Stops as soon as the whole button is visible. The limit of 50 steps, about 5 seconds of
    // waiting, keeps a list that does not scroll from hanging the test.
    for (int step = 0; step < 50 && !sceneRect(scroll).contains(sceneRect(format)); ++step) {
        const QPoint at = sceneRect(scroll).center().toPoint();
        // An angle of -120 is one notch of a usual wheel, downwards. The position is the centre of
        // the list, so that the event lands on the rows.
        QWheelEvent wheel(at, _window->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(_window.get(), &wheel);
        QTest::qWait(100);
    }
    // Lets a movement still under way come to its end, and fails if the steps were not enough.
    QTRY_VERIFY(sceneRect(scroll).contains(sceneRect(format)));
    _grab(QStringLiteral("camera-settings-scrolled"));
    _click(format);
    QTRY_VERIFY_WITH_TIMEOUT(WindowTestSupport::findText(WindowTestSupport::windowRootItem(_window.get()),
                                                         QStringLiteral("Confirm erasing all files?")), 30000);
    QTest::qWait(300);
    // The test wants the question to appear, not the erasing, so it declines.
    _click(_findText(QStringLiteral("No")));
    QTRY_VERIFY(!WindowTestSupport::findText(WindowTestSupport::windowRootItem(_window.get()), QStringLiteral("Confirm erasing all files?")));
    _click(_findText(QStringLiteral("Close")));
    QTRY_VERIFY_WITH_TIMEOUT(!_find(QStringLiteral("cameraSettingsScroll")), 30000);
    _window->resize(size);
    QTRY_COMPARE(_window->size(), size);
}

// Stands last among the tests because it judges the warnings collected since initTestCase,
// whichever test caused them.
void tst_CameraWidget::noQmlWarnings()
{
    const QStringList warnings = WindowTestSupport::collectedWarnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

int main(int argc, char* argv[])
{
    return WindowTestSupport::runWithVyrApplication(startXvfb(), argc, argv, [&](VyrApplication& app, const QString& folder) {
        // Set before the test object starts the user interface, so that saved files go into the
        // folder handed to this callback.
        app.toolbox()->settingsManager()->appSettings()->savePath()->setRawValue(folder + QStringLiteral("/save"));
        // Lives inside the callback and is therefore destroyed while the application still exists.
        tst_CameraWidget test(&app);
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_CameraWidget.moc"
