#include "AppSettings.h"
#include "FTPManager.h"
#include "Fact.h"
#include "DevicelessJoystick.h"
#include "Joystick.h"
#include "JoystickManager.h"
#include "LinkInterface.h"
#include "LoopbackHttpServer.h"
#include "MockCameraResponder.h"
#include "MockFtpServer.h"
#include "MockParamServer.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "ParameterManager.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"
#include "VideoManager.h"
#include "VyrCameraControl.h"
#include "VyrCameraFrameGrabber.h"
#include "VyrCameraManager.h"
#include "VyrCommandController.h"
#include "VyrToolbox.h"
#include "VideoCameraStreams.h"
#include "VyrVideoStreamInfo.h"

#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

QStringList g_warnings;
QStringList g_defaultDebug;     ///< debug lines of the default category
QtMessageHandler g_previousHandler = nullptr;

void recordWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    const QByteArray category(context.category);
    if (type == QtWarningMsg
        && (category == "CameraManagerLog" || category == "CameraControlLog" || category == "ComponentControlLog")) {
        g_warnings.append(text);
    }
    if (type == QtDebugMsg && category == "default") {
        g_defaultDebug.append(text);
    }
    if (g_previousHandler && type != QtDebugMsg) {
        g_previousHandler(type, context, text);
    }
}

constexpr uint32_t kPhotoVideo = CAMERA_CAP_FLAGS_CAPTURE_IMAGE | CAMERA_CAP_FLAGS_CAPTURE_VIDEO | CAMERA_CAP_FLAGS_HAS_BASIC_ZOOM;
constexpr uint32_t kStreaming  = kPhotoVideo | CAMERA_CAP_FLAGS_HAS_VIDEO_STREAM;

/// A camera definition with one setting; with buttons it also carries one widget button whose
/// press sends command 31010 to the camera.
QByteArray definition(bool buttons)
{
    QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<mavlinkcamera>"
        "<definition version=\"1\"><model>Survey One</model><vendor>Acme</vendor></definition>"
        "<parameters><parameter name=\"CAM_EXPMODE\" type=\"uint32\" default=\"0\"><description>Exposure Mode</description>"
        "<options><option name=\"Auto\" value=\"0\"/><option name=\"Manual\" value=\"1\"/></options></parameter>"
        "</parameters>";
    if (buttons) {
        xml += "<command_buttons><widget_container title=\"Payload\">"
               "<command_button button_text=\"Release\" row_index=\"0\"><events>"
               "<event name=\"btn_press\"><command command_enum=\"31010\"/></event>"
               "</events></command_button></widget_container></command_buttons>";
    }
    return xml + "</mavlinkcamera>\n";
}

/// A joystick without a device whose camera actions the test emits itself.
class ActionJoystick : public DevicelessJoystick
{
    Q_OBJECT

public:
    ActionJoystick() : DevicelessJoystick(QStringLiteral("Camera stick"), 0, 0, 0) { setCalibrated(true); }
};

/// One scripted camera: a MockVehiclePeer of the vehicle's system on its link.
struct CameraPeer
{
    std::unique_ptr<MockVehiclePeer>     peer;
    std::unique_ptr<MockCameraResponder> responder;
    bool                                 alive = true;     ///< heartbeats while time moves
};

/// One scripted vehicle: its autopilot (with a parameter) and its cameras on one UDP link.
struct VehicleRig
{
    SharedLinkInterfacePtr              link;
    quint16                             port = 0;
    std::unique_ptr<MockVehiclePeer>    autopilot;
    std::unique_ptr<MockParamServer>    params;
    Vehicle*                            vehicle = nullptr;
    QList<CameraPeer*>                  cameras;
};

} // namespace

/// The camera manager against scripted cameras on the vehicle's link, real MAVLink bytes in both
/// directions: discovery, routing, silence, the current camera, joystick actions and image counts;
/// and the camera streams as the video manager reads them. Timing runs on the fixture's manual
/// protocol clock.
class TestVyrCameraManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void discoveryTakesCameraIdsOnly_data();
    void discoveryTakesCameraIdsOnly();
    void infoRequestRepeatsThenGivesUp();
    void messagesReachTheSendersCamera();
    void silentCameraLeaves_data();
    void silentCameraLeaves();
    void currentCameraWrites_data();
    void currentCameraWrites();
    void cameraWithStreamIsPreferred();
    void stepsAreSpaced();
    void joystickReachesOnlyTheActiveVehicle();
    void imageCountsOfTheVehicle();

    void streamsFoundAndChosenById();
    void streamStatusRefreshesAndStopsUnanswered();
    void streamDiscoveryGivesUp_data();
    void streamDiscoveryGivesUp();
    void lastStreamingCameraGone();

    void commandCameraIsPreferred_data();
    void commandCameraIsPreferred();
    void definitionComesOverTheCamerasFtp_data();
    void definitionComesOverTheCamerasFtp();
    void trackOnPositionSendsAndLogs();

private:
    bool connectRig(VehicleRig& rig, uint8_t systemId, const QString& linkName);
    CameraPeer* addCamera(VehicleRig& rig, uint8_t compId, uint32_t flags, const QByteArray& model);
    /// Discovers the rig's cameras (in list order) and waits until each has its control.
    bool discover(VehicleRig& rig);
    /// Everything sent is answered and the answers, with a heartbeat of every live camera and
    /// autopilot, have reached the vehicles.
    bool exchange();
    bool heartbeat(VehicleRig& rig, CameraPeer* camera);
    /// Moves protocol time in steps of at most 500 ms with an exchange after each.
    bool advance(qint64 msecs);
    int  received(CameraPeer* camera, uint16_t command, mavlink_command_long_t* last = nullptr);
    /// The camera names a definition at uri (checked with crc) and keeps its one setting.
    void nameDefinition(CameraPeer* camera, const QByteArray& uri, uint16_t crc);
    VyrCameraControl* cameraAt(VyrCameraManager* manager, int index);

    VehicleTestFixture          _fixture;
    ManualProtocolTimeSource&   _time = _fixture.clock;
    VehicleRig                  _rig;
    VehicleRig                  _otherRig;
    VyrCameraManager*           _manager = nullptr;
    std::unique_ptr<QTemporaryDir> _saveDir;
};

void TestVyrCameraManager::init()
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    g_warnings.clear();
    g_defaultDebug.clear();
    g_previousHandler = qInstallMessageHandler(recordWarnings);
    _fixture.setUp();
    // Definition files are cached in a save folder of the test's own.
    _saveDir.reset(new QTemporaryDir);
    QVERIFY(_saveDir->isValid());
    _fixture.toolbox()->settingsManager()->appSettings()->savePath()->setRawValue(_saveDir->path());
    _fixture.manager()->heartbeatTimerForTesting()->stop();
    QVERIFY(connectRig(_rig, 1, QStringLiteral("Radio")));
    _manager = _rig.vehicle->cameraManager();
    QVERIFY(_manager);
}

void TestVyrCameraManager::cleanup()
{
    for (VehicleRig* rig : {&_rig, &_otherRig}) {
        qDeleteAll(rig->cameras);
        rig->cameras.clear();
        rig->vehicle = nullptr;
    }
    _manager = nullptr;
    _fixture.tearDown();
    for (VehicleRig* rig : {&_rig, &_otherRig}) {
        rig->params.reset();
        rig->autopilot.reset();
        rig->link.reset();
    }
    QSettings().clear();
    _saveDir.reset();
    qInstallMessageHandler(g_previousHandler);
    g_previousHandler = nullptr;
}

bool TestVyrCameraManager::connectRig(VehicleRig& rig, uint8_t systemId, const QString& linkName)
{
    rig.link = _fixture.addUdpLink(linkName, &rig.port);
    if (!rig.link) {
        return false;
    }
    rig.autopilot.reset(new MockVehiclePeer(rig.port, systemId, MAV_COMP_ID_AUTOPILOT1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR));
    // Commands for the cameras are theirs to answer; the autopilot refuses message requests so
    // that the connect sequence moves on at once.
    rig.autopilot->setCommandHandler([](const mavlink_command_long_t& command, bool) {
        if (command.target_component != MAV_COMP_ID_AUTOPILOT1) {
            return -1;
        }
        return command.command == MAV_CMD_REQUEST_MESSAGE ? int(MAV_RESULT_UNSUPPORTED) : int(MAV_RESULT_ACCEPTED);
    });
    rig.params.reset(new MockParamServer(rig.autopilot.get()));
    rig.params->addParam(QStringLiteral("SYS_AUTOSTART"), MAV_PARAM_TYPE_INT32, 4001);
    rig.vehicle = _fixture.connectPeer(*rig.autopilot, 30000);
    return rig.vehicle
        && QTest::qWaitFor([&rig]() { return rig.vehicle->parameterManager()->parametersReady(); }, 30000);
}

CameraPeer* TestVyrCameraManager::addCamera(VehicleRig& rig, uint8_t compId, uint32_t flags, const QByteArray& model)
{
    auto* camera = new CameraPeer;
    camera->peer.reset(new MockVehiclePeer(rig.port, rig.autopilot->systemId(), compId, MAV_AUTOPILOT_INVALID, MAV_TYPE_CAMERA));
    camera->responder.reset(new MockCameraResponder(camera->peer.get()));
    camera->responder->setInfo(flags, "Acme", model);
    rig.cameras.append(camera);
    return camera;
}

bool TestVyrCameraManager::heartbeat(VehicleRig& rig, CameraPeer* camera)
{
    mavlink_message_t message;
    if (camera) {
        mavlink_msg_heartbeat_pack_chan(rig.autopilot->systemId(), camera->peer->componentId(), MockVehiclePeer::kPackChannel,
                                        &message, MAV_TYPE_CAMERA, MAV_AUTOPILOT_INVALID, 0, 0, MAV_STATE_ACTIVE);
        return _fixture.deliverToVehicle(rig.vehicle, *camera->peer, {message}, 30000);
    }
    mavlink_msg_heartbeat_pack_chan(rig.autopilot->systemId(), MAV_COMP_ID_AUTOPILOT1, MockVehiclePeer::kPackChannel, &message,
                                    MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0, 0, MAV_STATE_STANDBY);
    return _fixture.deliverToVehicle(rig.vehicle, *rig.autopilot, {message}, 30000);
}

bool TestVyrCameraManager::exchange()
{
    // A heartbeat of each peer after its replies: once the vehicle has it, it has the replies
    // too (one socket, in order). Three rounds carry the answers to answers.
    for (int round = 0; round < 3; ++round) {
        if (!_fixture.flushLinkWrites(30000)) {
            return false;
        }
        for (VehicleRig* rig : {&_rig, &_otherRig}) {
            if (!rig->vehicle) {
                continue;
            }
            rig->autopilot->processPendingDatagrams();
            for (CameraPeer* camera : qAsConst(rig->cameras)) {
                camera->peer->processPendingDatagrams();
            }
            if (!heartbeat(*rig, nullptr)) {
                return false;
            }
            for (CameraPeer* camera : qAsConst(rig->cameras)) {
                if (camera->alive && !heartbeat(*rig, camera)) {
                    return false;
                }
            }
        }
    }
    return true;
}

bool TestVyrCameraManager::advance(qint64 msecs)
{
    while (msecs > 0) {
        const qint64 step = qMin<qint64>(msecs, 500);
        _time.advance(step);
        msecs -= step;
        if (!exchange()) {
            return false;
        }
    }
    return true;
}

bool TestVyrCameraManager::discover(VehicleRig& rig)
{
    VyrCameraManager* manager = rig.vehicle->cameraManager();
    const int expected = rig.cameras.count();
    for (CameraPeer* camera : qAsConst(rig.cameras)) {
        if (!heartbeat(rig, camera) || !exchange()) {
            return false;
        }
    }
    return QTest::qWaitFor([&]() { return manager->cameras()->count() == expected || !exchange(); }, 30000)
        && manager->cameras()->count() == expected;
}

int TestVyrCameraManager::received(CameraPeer* camera, uint16_t command, mavlink_command_long_t* last)
{
    if (!_fixture.flushLinkWrites(30000)) {
        return -1;
    }
    camera->peer->processPendingDatagrams();
    int count = 0;
    for (const mavlink_command_long_t& sent : camera->responder->commands().commands()) {
        if (sent.command == command) {
            ++count;
            if (last) {
                *last = sent;
            }
        }
    }
    return count;
}

void TestVyrCameraManager::nameDefinition(CameraPeer* camera, const QByteArray& uri, uint16_t crc)
{
    const mavlink_camera_information_t info = camera->responder->info;
    camera->responder->setInfo(info.flags, "Acme", reinterpret_cast<const char*>(info.model_name), uri, crc);
    camera->responder->setParam(QStringLiteral("CAM_EXPMODE"), QByteArray(128, '\0'), MAV_PARAM_EXT_TYPE_UINT32);
}

VyrCameraControl* TestVyrCameraManager::cameraAt(VyrCameraManager* manager, int index)
{
    return index < manager->cameras()->count() ? qobject_cast<VyrCameraControl*>(manager->cameras()->get(index)) : nullptr;
}

// ---- Discovery -------------------------------------------------------------------------------

void TestVyrCameraManager::discoveryTakesCameraIdsOnly_data()
{
    QTest::addColumn<int>("compId");
    QTest::addColumn<bool>("camera");

    QTest::newRow("99 below")  << 99  << false;
    QTest::newRow("100 first") << 100 << true;
    QTest::newRow("105 last")  << 105 << true;
    QTest::newRow("106 above") << 106 << false;
}

void TestVyrCameraManager::discoveryTakesCameraIdsOnly()
{
    QFETCH(int, compId);
    QFETCH(bool, camera);

    CameraPeer* peer = addCamera(_rig, uint8_t(compId), kPhotoVideo, "Alpha");
    QSignalSpy listed(_manager, &VyrCameraManager::camerasChanged);
    QSignalSpy current(_manager, &VyrCameraManager::currentCameraChanged);
    QVERIFY(heartbeat(_rig, peer));
    QVERIFY(exchange());
    QCOMPARE(received(peer, MAV_CMD_REQUEST_CAMERA_INFORMATION), camera ? 1 : 0);
    QCOMPARE(_manager->cameras()->count(), camera ? 1 : 0);
    if (camera) {
        mavlink_command_long_t request{};
        received(peer, MAV_CMD_REQUEST_CAMERA_INFORMATION, &request);
        QCOMPARE(request.param1, 1.0f);
        QCOMPARE(listed.count(), 1);
        QCOMPARE(_manager->cameraLabels(), QStringList{QStringLiteral("Alpha")});
        QCOMPARE(cameraAt(_manager, 0)->compID(), compId);
        QCOMPARE(_manager->currentCameraInstance(), cameraAt(_manager, 0));
        // The views bound to the current camera hear of the first one.
        QCOMPARE(current.count(), 1);
        // More heartbeats and a second CAMERA_INFORMATION make no second camera.
        peer->responder->sendCameraInformation();
        QVERIFY(exchange());
        QCOMPARE(_manager->cameras()->count(), 1);
        QCOMPARE(received(peer, MAV_CMD_REQUEST_CAMERA_INFORMATION), 1);
    }
}

void TestVyrCameraManager::infoRequestRepeatsThenGivesUp()
{
    // The camera acknowledges the request but never sends its information.
    CameraPeer* peer = addCamera(_rig, 100, kPhotoVideo, "Silent");
    peer->responder->commands().answer(MAV_CMD_REQUEST_CAMERA_INFORMATION, MAV_RESULT_ACCEPTED);
    QSignalSpy results(_rig.vehicle, &Vehicle::mavCommandResult);
    auto answered = [&] {
        int count = 0;
        for (const QList<QVariant>& args : results) {
            count += args.at(1).toInt() == 100 ? 1 : 0;
        }
        return count;
    };
    // Each request is acknowledged before protocol time moves on, so the vehicle never resends.
    auto settled = [&](int requests) {
        return QTest::qWaitFor([&] { return received(peer, MAV_CMD_REQUEST_CAMERA_INFORMATION) == requests && answered() == requests; }, 30000);
    };
    auto beat = [&](qint64 msecs) {
        _time.advance(msecs);
        return heartbeat(_rig, nullptr) && heartbeat(_rig, peer);
    };

    QVERIFY(heartbeat(_rig, peer));
    QVERIFY(settled(1));
    // Within 2 s of the first heartbeat nothing more is asked.
    QVERIFY(beat(1000));
    QVERIFY(beat(1000));
    QCOMPARE(received(peer, MAV_CMD_REQUEST_CAMERA_INFORMATION), 1);
    // Then every heartbeat asks again, four times in all.
    for (int request = 2; request <= 5; ++request) {
        QVERIFY(beat(100));
        QVERIFY2(settled(request), qPrintable(QStringLiteral("request %1").arg(request)));
    }
    const QString givingUp = QStringLiteral("Giving up requesting camera info from 1 100");
    QCOMPARE(g_warnings.filter(givingUp).count(), 0);
    QVERIFY(beat(100));
    QVERIFY(beat(10000));
    QCOMPARE(received(peer, MAV_CMD_REQUEST_CAMERA_INFORMATION), 5);
    QCOMPARE(g_warnings.filter(givingUp).count(), 1);
    QCOMPARE(_manager->cameras()->count(), 0);
}

void TestVyrCameraManager::messagesReachTheSendersCamera()
{
    CameraPeer* alpha = addCamera(_rig, 100, kPhotoVideo, "Alpha");
    CameraPeer* beta  = addCamera(_rig, 101, kPhotoVideo, "Beta");
    QVERIFY(discover(_rig));
    QCOMPARE(_manager->cameraLabels(), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta")}));
    VyrCameraControl* first  = cameraAt(_manager, 0);
    VyrCameraControl* second = cameraAt(_manager, 1);
    QCOMPARE(first->compID(), 100);
    QCOMPARE(second->compID(), 101);

    // Storage and battery reports of one camera reach that camera only.
    beta->responder->storage.total_capacity = 1024.0f;
    beta->responder->batteryRemaining = 42;
    beta->responder->sendStorageInformation();
    beta->responder->sendBatteryStatus();
    QVERIFY(exchange());
    QCOMPARE(second->storageTotal(), 1024u);
    QCOMPARE(second->batteryRemaining(), 42);
    QVERIFY(first->storageTotal() != 1024u);
    QCOMPARE(first->batteryRemaining(), -1);

    // A capture report whose trailing zeros MAVLink 2 leaves off is read zero-filled.
    alpha->responder->sendImageCaptured(6, 1);
    QVERIFY(exchange());
    QCOMPARE(first->imageCount(), 7);
    QCOMPARE(second->imageCount(), 0);
}

void TestVyrCameraManager::silentCameraLeaves_data()
{
    QTest::addColumn<int>("silent");            // component id that stops
    QTest::addColumn<int>("currentBefore");
    QTest::addColumn<bool>("currentChanged");
    QTest::addColumn<bool>("streamChanged");

    // Index 0 stays, so a removal in front of the current camera moves it and one at the
    // current index hands it to another camera: both are told.
    QTest::newRow("current camera goes")          << 100 << 0 << true  << true;
    QTest::newRow("camera before current goes")   << 100 << 1 << true  << false;
    QTest::newRow("current is second and goes")   << 101 << 1 << true  << true;
    QTest::newRow("other camera goes")            << 101 << 0 << false << false;
}

void TestVyrCameraManager::silentCameraLeaves()
{
    QFETCH(int, silent);
    QFETCH(int, currentBefore);
    QFETCH(bool, currentChanged);
    QFETCH(bool, streamChanged);

    addCamera(_rig, 100, kPhotoVideo, "Alpha");
    addCamera(_rig, 101, kPhotoVideo, "Beta");
    QVERIFY(discover(_rig));
    _manager->setCurrentCamera(currentBefore, true);
    QCOMPARE(_manager->currentCamera(), currentBefore);
    QPointer<VyrCameraControl> gone = qobject_cast<VyrCameraControl*>(_manager->cameras()->get(silent - 100));
    VyrCameraControl* stays = cameraAt(_manager, silent == 100 ? 1 : 0);

    // Heartbeats keep both listed past the silence limit.
    QVERIFY(advance(6000));
    QCOMPARE(_manager->cameras()->count(), 2);

    QSignalSpy current(_manager, &VyrCameraManager::currentCameraChanged);
    QSignalSpy streams(_manager, &VyrCameraManager::streamChanged);
    QSignalSpy labels(_manager, &VyrCameraManager::cameraLabelsChanged);
    _rig.cameras.at(silent - 100)->alive = false;
    qint64 quiet = 0;
    while (_manager->cameras()->count() == 2) {
        QVERIFY(advance(500));
        quiet += 500;
        QVERIFY(quiet <= 6000);
    }
    QVERIFY(quiet > 5000);
    QCOMPARE(g_warnings.filter(QStringLiteral("stopped transmitting. Removing from list.")).count(), 1);
    QCOMPARE(_manager->cameraLabels(), QStringList{stays->modelName()});
    QCOMPARE(labels.count(), 1);
    QCOMPARE(cameraAt(_manager, 0), stays);
    QCOMPARE(_manager->currentCamera(), 0);
    QCOMPARE(_manager->currentCameraInstance(), stays);
    QCOMPARE(current.count(), currentChanged ? 1 : 0);
    QCOMPARE(streams.count(), streamChanged ? 1 : 0);
    QTRY_VERIFY_WITH_TIMEOUT(gone.isNull(), 30000);

    // Its messages are dropped now; a returning camera is discovered afresh.
    _rig.cameras.at(silent - 100)->alive = true;
    QVERIFY(advance(500));
    QTRY_COMPARE_WITH_TIMEOUT(_manager->cameras()->count(), 2, 30000);
    QCOMPARE(cameraAt(_manager, 1)->compID(), silent);
}

void TestVyrCameraManager::currentCameraWrites_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("changes");

    QTest::newRow("another camera") << 1  << true;
    QTest::newRow("the current")    << 0  << false;
    QTest::newRow("negative")       << -1 << false;
    QTest::newRow("past the end")   << 2  << false;
}

void TestVyrCameraManager::currentCameraWrites()
{
    QFETCH(int, index);
    QFETCH(bool, changes);

    addCamera(_rig, 100, kPhotoVideo, "Alpha");
    addCamera(_rig, 101, kPhotoVideo, "Beta");
    QVERIFY(discover(_rig));
    QSignalSpy current(_manager, &VyrCameraManager::currentCameraChanged);
    QSignalSpy streams(_manager, &VyrCameraManager::streamChanged);
    // As QML writes it.
    QVERIFY(_manager->setProperty("currentCamera", index));
    QCOMPARE(_manager->currentCamera(), changes ? index : 0);
    QCOMPARE(current.count(), changes ? 1 : 0);
    QCOMPARE(streams.count(), changes ? 1 : 0);
}

void TestVyrCameraManager::cameraWithStreamIsPreferred()
{
    addCamera(_rig, 100, kPhotoVideo, "Still");
    addCamera(_rig, 101, kStreaming, "Video");
    QSignalSpy streams(_manager, &VyrCameraManager::streamChanged);
    QVERIFY(discover(_rig));
    QCOMPARE(_manager->currentCamera(), 1);
    QCOMPARE(_manager->currentCameraInstance()->compID(), 101);
    QVERIFY(streams.count() >= 1);
}

void TestVyrCameraManager::stepsAreSpaced()
{
    addCamera(_rig, 100, kStreaming, "A");
    addCamera(_rig, 101, kPhotoVideo, "B");
    CameraPeer* third = addCamera(_rig, 102, kPhotoVideo, "C");
    QVERIFY(discover(_rig));
    QCOMPARE(_manager->currentCamera(), 0);
    QVERIFY(advance(1500));

    // Backwards from the first camera wraps to the last; one camera streams, so a step tells
    // no stream change.
    QSignalSpy streams(_manager, &VyrCameraManager::streamChanged);
    _manager->_stepCamera(-1);
    QCOMPARE(_manager->currentCamera(), 2);
    // Camera and stream steps share one clock: within a second both are dropped.
    _time.advance(999);
    _manager->_stepCamera(1);
    _manager->_stepStream(1);
    QCOMPARE(_manager->currentCamera(), 2);
    _time.advance(2);
    _manager->_stepCamera(1);
    QCOMPARE(_manager->currentCamera(), 0);
    QCOMPARE(streams.count(), 0);

    // Zoom steps at most once per 40 ms, to the current camera.
    _manager->setCurrentCamera(2, true);
    const int zoomBefore = received(third, MAV_CMD_SET_CAMERA_ZOOM);
    // (Each command is acknowledged before the next: the vehicle sends no second one of a kind
    // while the first waits.)
    _time.advance(41);
    _manager->_stepZoom(1);
    QVERIFY(exchange());
    _time.advance(20);
    _manager->_stepZoom(1);
    QVERIFY(exchange());
    _time.advance(21);
    _manager->_stepZoom(-1);
    mavlink_command_long_t zoom{};
    QTRY_COMPARE_WITH_TIMEOUT(received(third, MAV_CMD_SET_CAMERA_ZOOM, &zoom), zoomBefore + 2, 30000);
    QCOMPARE(zoom.param1, float(ZOOM_TYPE_STEP));
    QCOMPARE(zoom.param2, -1.0f);
}

void TestVyrCameraManager::joystickReachesOnlyTheActiveVehicle()
{
    CameraPeer* mine = addCamera(_rig, 100, kPhotoVideo, "Mine");
    QVERIFY(discover(_rig));
    QVERIFY(connectRig(_otherRig, 2, QStringLiteral("Other")));
    CameraPeer* theirs = addCamera(_otherRig, 100, kPhotoVideo, "Theirs");
    QVERIFY(discover(_otherRig));
    VyrCameraManager* other = _otherRig.vehicle->cameraManager();
    // Capture status and storage have come: both cameras can take photos.
    QVERIFY(advance(3000));
    QCOMPARE(cameraAt(_manager, 0)->photoStatus(), VyrCameraControl::PHOTO_CAPTURE_IDLE);
    QCOMPARE(cameraAt(other, 0)->photoStatus(), VyrCameraControl::PHOTO_CAPTURE_IDLE);

    MultiVehicleManager* vehicles = _fixture.manager();
    QTRY_COMPARE_WITH_TIMEOUT(vehicles->activeVehicle(), _rig.vehicle, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(vehicles->parameterReadyVehicleAvailable(), 30000);
    auto* joystick = new ActionJoystick;
    _fixture.toolbox()->joystickManager()->addJoystick(joystick);
    QCOMPARE(_fixture.toolbox()->joystickManager()->activeJoystick(), joystick);
    QCOMPARE(_manager->activeJoystick(), joystick);
    QCOMPARE(other->activeJoystick(), static_cast<Joystick*>(nullptr));

    emit joystick->triggerCamera();
    QTRY_COMPARE_WITH_TIMEOUT(received(mine, MAV_CMD_IMAGE_START_CAPTURE), 1, 30000);
    QCOMPARE(received(theirs, MAV_CMD_IMAGE_START_CAPTURE), 0);

    // The other vehicle becomes the active one: the first lets go of the joystick.
    vehicles->setActiveVehicle(_otherRig.vehicle);
    QTRY_VERIFY_WITH_TIMEOUT(other->activeJoystick() == joystick, 30000);
    QCOMPARE(_manager->activeJoystick(), static_cast<Joystick*>(nullptr));
    QVERIFY(advance(1000));
    const int mineZoom = received(mine, MAV_CMD_SET_CAMERA_ZOOM);
    emit joystick->triggerCamera();
    emit joystick->stepZoom(1);
    QTRY_COMPARE_WITH_TIMEOUT(received(theirs, MAV_CMD_IMAGE_START_CAPTURE), 1, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(received(theirs, MAV_CMD_SET_CAMERA_ZOOM), 1, 30000);
    QCOMPARE(received(mine, MAV_CMD_IMAGE_START_CAPTURE), 1);
    QCOMPARE(received(mine, MAV_CMD_SET_CAMERA_ZOOM), mineZoom);

    // A joystick that goes away leaves no dangling connection.
    _fixture.toolbox()->joystickManager()->removeJoystick(joystick);
    QCOMPARE(other->activeJoystick(), static_cast<Joystick*>(nullptr));
}

void TestVyrCameraManager::imageCountsOfTheVehicle()
{
    CameraPeer* alpha = addCamera(_rig, 100, kPhotoVideo, "Alpha");
    CameraPeer* beta  = addCamera(_rig, 101, kPhotoVideo, "Beta");
    QVERIFY(discover(_rig));
    Vehicle* vehicle = _rig.vehicle;
    // Before any camera counts, the trigger points are the count.
    QCOMPARE(vehicle->totalImageCountInMission(), 0);

    QSignalSpy countChanged(vehicle, &Vehicle::totalImageCountInMissionChanged);
    alpha->responder->sendImageCaptured(3, 1);   // four images so far
    beta->responder->sendImageCaptured(1, 1);    // two
    QVERIFY(exchange());
    QVERIFY(countChanged.count() >= 2);
    QCOMPARE(_manager->totalImageCount(), 6);
    QCOMPARE(vehicle->totalImageCountInMission(), 6);

    // A mission starts (the vehicle arms): the counts so far are the mission's start.
    mavlink_message_t armed;
    mavlink_msg_heartbeat_pack_chan(1, MAV_COMP_ID_AUTOPILOT1, MockVehiclePeer::kPackChannel, &armed, MAV_TYPE_QUADROTOR,
                                    MAV_AUTOPILOT_PX4, MAV_MODE_FLAG_SAFETY_ARMED | MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, 0,
                                    MAV_STATE_ACTIVE);
    QVERIFY(_fixture.deliverToVehicle(vehicle, *_rig.autopilot, {armed}, 30000));
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->armed(), 30000);
    QCOMPARE(vehicle->totalImageCountInMission(), 0);

    alpha->responder->sendImageCaptured(5, 1);   // two more
    beta->responder->sendImageCaptured(2, 1);    // one more
    beta->responder->sendImageCaptured(9, 0);    // a failed capture counts nothing
    QVERIFY(_fixture.deliverToVehicle(vehicle, *_rig.autopilot, {armed}, 30000));
    QTRY_COMPARE_WITH_TIMEOUT(vehicle->totalImageCountInMission(), 3, 30000);
    QCOMPARE(_manager->imageCountInMission(), 3);
    QCOMPARE(_manager->totalImageCount(), 9);
}

// ---- Streams ---------------------------------------------------------------------------------

void TestVyrCameraManager::streamsFoundAndChosenById()
{
    CameraPeer* peer = addCamera(_rig, 100, kStreaming, "Streamer");
    MockCameraResponder* camera = peer->responder.get();
    // Two visible streams of one name and a thermal one.
    camera->addStream(1, "Main", "rtsp://192.0.2.10:8554/wide");
    camera->addStream(2, "Main", "rtsp://192.0.2.10:8554/tele", VIDEO_STREAM_TYPE_RTSP, VIDEO_STREAM_STATUS_FLAGS_RUNNING, 1920, 1080, 40);
    camera->addStream(3, "IR", "rtsp://192.0.2.10:8554/ir", VIDEO_STREAM_TYPE_RTSP,
                      VIDEO_STREAM_STATUS_FLAGS_RUNNING | VIDEO_STREAM_STATUS_FLAGS_THERMAL, 640, 512, 50);
    QVERIFY(discover(_rig));
    VyrCameraControl* control = cameraAt(_manager, 0);
    QSignalSpy streamChanged(_manager, &VyrCameraManager::streamChanged);
    QSignalSpy autoStream(control, &VyrCameraControl::autoStreamChanged);

    // A basic camera looks for its streams 250 ms after it is set up: one request for all.
    QVERIFY(advance(500));
    mavlink_command_long_t request{};
    QCOMPARE(received(peer, MAV_CMD_REQUEST_VIDEO_STREAM_INFORMATION, &request), 1);
    QCOMPARE(request.param1, 0.0f);
    QTRY_COMPARE_WITH_TIMEOUT(control->streams()->count(), 3, 30000);
    QCOMPARE(autoStream.count(), 1);
    QCOMPARE(streamChanged.count(), 1);
    QVERIFY(control->autoStream());
    QCOMPARE(control->streamLabels(), (QStringList{QStringLiteral("Main"), QStringLiteral("Main")}));
    QCOMPARE(_manager->currentStreamInstance()->streamID(), 1);
    QCOMPARE(_manager->thermalStreamInstance()->streamID(), 3);
    QCOMPARE(_manager->thermalStreamInstance()->aspectRatio(), 640.0 / 512.0);
    QVERIFY(_manager->thermalStreamInstance()->isThermal());
    // Everything came: no more requests.
    QVERIFY(advance(3000));
    QCOMPARE(received(peer, MAV_CMD_REQUEST_VIDEO_STREAM_INFORMATION), 1);

    // The video manager reads the current camera's streams through the installed lookup.
    VideoManager* video = _fixture.toolbox()->videoManager();
    QTRY_COMPARE_WITH_TIMEOUT(video->videoUri(0), QStringLiteral("rtsp://192.0.2.10:8554/wide"), 30000);
    QCOMPARE(video->videoUri(1), QStringLiteral("rtsp://192.0.2.10:8554/ir"));
    QVERIFY(video->autoStreamConfigured());
    QCOMPARE(video->hfov(), 90.0);
    // Photos of the cameras grab their still through the video manager.
    QCOMPARE(VyrCameraFrameGrabber::instance(), static_cast<VyrCameraFrameGrabber*>(video));

    // The second label is the second stream, not the first of its name. (A camera mode change
    // asks for the current stream's status too: count from here.)
    const int statusBefore = received(peer, MAV_CMD_REQUEST_VIDEO_STREAM_STATUS);
    QSignalSpy current(control, &VyrCameraControl::currentStreamChanged);
    control->setCurrentStream(1);
    QCOMPARE(current.count(), 1);
    QCOMPARE(control->currentStreamInstance()->streamID(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(received(peer, MAV_CMD_REQUEST_VIDEO_STREAM_STATUS, &request), statusBefore + 1, 30000);
    QCOMPARE(request.param1, 2.0f);
    QCOMPARE(received(peer, MAV_CMD_VIDEO_STOP_STREAMING, &request), 1);
    QCOMPARE(request.param1, 1.0f);
    QCOMPARE(received(peer, MAV_CMD_VIDEO_START_STREAMING, &request), 1);
    QCOMPARE(request.param1, 2.0f);
    QTRY_COMPARE_WITH_TIMEOUT(video->videoUri(0), QStringLiteral("rtsp://192.0.2.10:8554/tele"), 30000);
    QCOMPARE(video->aspectRatio(), 1920.0 / 1080.0);

    // Out of range or the current one: nothing.
    control->setCurrentStream(2);
    control->setCurrentStream(1);
    control->setCurrentStream(-1);
    QCOMPARE(current.count(), 1);
    QCOMPARE(received(peer, MAV_CMD_VIDEO_START_STREAMING), 1);

    // Stream steps wrap over the choices.
    QVERIFY(advance(1500));
    _manager->_stepStream(1);
    QCOMPARE(control->currentStream(), 0);
}

void TestVyrCameraManager::streamStatusRefreshesAndStopsUnanswered()
{
    CameraPeer* peer = addCamera(_rig, 100, kStreaming, "Streamer");
    peer->responder->addStream(1, "Wide", "rtsp://192.0.2.10:8554/wide");
    peer->responder->addStream(2, "Tele", "rtsp://192.0.2.10:8554/tele");
    QVERIFY(discover(_rig));
    VyrCameraControl* control = cameraAt(_manager, 0);
    QVERIFY(advance(500));
    QTRY_COMPARE_WITH_TIMEOUT(control->streams()->count(), 2, 30000);

    // Whatever a mode change asked for first is answered; count from here.
    QVERIFY(advance(3000));
    const int base = received(peer, MAV_CMD_REQUEST_VIDEO_STREAM_STATUS);

    // A status that changes the picture size is taken; one that changes nothing is silent.
    VyrVideoStreamInfo* tele = qobject_cast<VyrVideoStreamInfo*>(control->streams()->get(1));
    QSignalSpy info(tele, &VyrVideoStreamInfo::infoChanged);
    // The video manager hears of the current stream's new size.
    QSignalSpy status(_manager->videoStreams(), &VideoCameraStreams::streamStatusChanged);
    peer->responder->streams[1].resolution_h = 800;
    peer->responder->streams[1].resolution_v = 600;
    control->setCurrentStream(1);
    QVERIFY(exchange());
    QCOMPARE(info.count(), 1);
    QCOMPARE(status.count(), 1);
    QCOMPARE(tele->aspectRatio(), 800.0 / 600.0);
    peer->responder->sendStreamStatus(1);
    QVERIFY(exchange());
    QCOMPARE(info.count(), 1);
    QCOMPARE(status.count(), 1);
    // The status came: no more requests.
    QVERIFY(advance(3000));
    QCOMPARE(received(peer, MAV_CMD_REQUEST_VIDEO_STREAM_STATUS), base + 1);

    // A camera that stops answering is asked a few times, then no more.
    peer->responder->answerStreamStatus = false;
    control->setCurrentStream(0);
    QVERIFY(advance(10000));
    QCOMPARE(received(peer, MAV_CMD_REQUEST_VIDEO_STREAM_STATUS), base + 1 + VyrCameraControl::kMaxStreamStatusRequests);
    // A camera mode change asks again, as often.
    QVERIFY(control->cameraMode() != VyrCameraControl::CAM_MODE_VIDEO);
    control->setVideoMode();
    QVERIFY(advance(10000));
    QCOMPARE(received(peer, MAV_CMD_REQUEST_VIDEO_STREAM_STATUS), base + 1 + 2 * VyrCameraControl::kMaxStreamStatusRequests);
    // An unknown stream id is reported and ignored.
    mavlink_video_stream_status_t unknown{};
    unknown.stream_id = 9;
    control->handleVideoStatus(&unknown);
    QCOMPARE(g_warnings.filter(QStringLiteral("Stream id not found: 9")).count(), 1);
}

void TestVyrCameraManager::streamDiscoveryGivesUp_data()
{
    QTest::addColumn<int>("announced");     // streams the camera has (count), 0 = never answers
    QTest::addColumn<int>("answered");      // of which it answers
    QTest::addColumn<int>("requests");      // information requests in all
    QTest::addColumn<int>("known");

    // No answer: four timeouts for the one stream expected at first, the last gives up.
    QTest::newRow("silent camera")      << 0 << 0 << 1 + 3 << 0;
    // Stream 2 of two never comes: it is asked for at six timeouts (3 per stream), the seventh
    // gives up.
    QTest::newRow("second stream lost") << 2 << 1 << 1 + 6 << 1;
}

void TestVyrCameraManager::streamDiscoveryGivesUp()
{
    QFETCH(int, announced);
    QFETCH(int, answered);
    QFETCH(int, requests);
    QFETCH(int, known);

    CameraPeer* peer = addCamera(_rig, 100, kStreaming, "Streamer");
    for (int id = 1; id <= announced; ++id) {
        peer->responder->addStream(uint8_t(id), "S", "rtsp://192.0.2.10/s");
    }
    QVERIFY(discover(_rig));
    VyrCameraControl* control = cameraAt(_manager, 0);
    QSignalSpy streamChanged(_manager, &VyrCameraManager::streamChanged);
    // The request for all streams goes unanswered; the camera sends the answered ones itself.
    peer->responder->answerStreamInfo = false;
    QVERIFY(advance(500));
    QCOMPARE(received(peer, MAV_CMD_REQUEST_VIDEO_STREAM_INFORMATION), 1);
    for (int index = 0; index < answered; ++index) {
        peer->responder->sendStreamInformation(index);
    }
    QVERIFY(advance(20000));
    QCOMPARE(g_warnings.filter(QStringLiteral("Giving up requesting video stream info")).count(), 1);
    QCOMPARE(control->streams()->count(), known);
    QCOMPARE(control->autoStream(), known > 0);
    QCOMPARE(streamChanged.count(), known > 0 ? 1 : 0);
    QCOMPARE(received(peer, MAV_CMD_REQUEST_VIDEO_STREAM_INFORMATION), requests);
}

void TestVyrCameraManager::lastStreamingCameraGone()
{
    CameraPeer* peer = addCamera(_rig, 100, kStreaming, "Streamer");
    peer->responder->addStream(1, "Wide", "rtsp://192.0.2.10:8554/wide");
    QVERIFY(discover(_rig));
    QVERIFY(advance(500));
    QTRY_VERIFY_WITH_TIMEOUT(_manager->currentStreamInstance(), 30000);
    QSignalSpy cameras(_manager, &VyrCameraManager::camerasChanged);
    QSignalSpy streams(_manager, &VyrCameraManager::streamChanged);
    QSignalSpy current(_manager, &VyrCameraManager::currentCameraChanged);
    peer->alive = false;
    QVERIFY(advance(6000));
    QCOMPARE(_manager->cameras()->count(), 0);
    QCOMPARE(cameras.count(), 1);
    QCOMPARE(streams.count(), 1);
    QCOMPARE(current.count(), 1);
    QVERIFY(!_manager->currentCameraInstance());
    QVERIFY(!_manager->currentStreamInstance());
    QVERIFY(!_fixture.toolbox()->videoManager()->autoStreamConfigured());
}

// ---- Command buttons and definitions ------------------------------------------------------------

void TestVyrCameraManager::commandCameraIsPreferred_data()
{
    QTest::addColumn<QList<int>>("flags");          // per camera 100, 101, ...: 1 streams, 0 not
    QTest::addColumn<QList<int>>("definitions");    // 0 none, 1 without buttons, 2 with buttons
    QTest::addColumn<int>("current");

    // The streaming camera 100 is current; only the one camera with buttons, beside the one
    // streaming camera, takes its place.
    QTest::newRow("no camera with commands") << QList<int>{1, 0} << QList<int>{0, 1} << 0;
    QTest::newRow("one camera with commands") << QList<int>{1, 0} << QList<int>{0, 2} << 1;
    QTest::newRow("two cameras with commands") << QList<int>{1, 0, 0} << QList<int>{0, 2, 2} << 0;
    QTest::newRow("two streaming cameras") << QList<int>{1, 0, 1} << QList<int>{0, 2, 0} << 0;
}

void TestVyrCameraManager::commandCameraIsPreferred()
{
    QFETCH(QList<int>, flags);
    QFETCH(QList<int>, definitions);
    QFETCH(int, current);

    LoopbackHttpServer server;
    QVERIFY(server.start());
    server.setFile(QStringLiteral("/plain.xml"), definition(false), "application/xml");
    server.setFile(QStringLiteral("/buttons.xml"), definition(true), "application/xml");
    for (int i = 0; i < flags.count(); ++i) {
        CameraPeer* peer = addCamera(_rig, uint8_t(100 + i), flags.at(i) ? kStreaming : kPhotoVideo,
                                     QByteArray("Camera ") + QByteArray::number(i));
        if (definitions.at(i) > 0) {
            const QString path = definitions.at(i) == 2 ? QStringLiteral("/buttons.xml") : QStringLiteral("/plain.xml");
            nameDefinition(peer, server.url(path).toString().toUtf8(), 1);
        }
    }
    QVERIFY(discover(_rig));
    QCOMPARE(_manager->currentCamera(), 0);
    QSignalSpy currentChanged(_manager, &VyrCameraManager::currentCameraChanged);
    QSignalSpy streamChanged(_manager, &VyrCameraManager::streamChanged);

    // Every definition and every camera's settings have come before protocol time moves on.
    for (int i = 0; i < flags.count(); ++i) {
        VyrCameraControl* camera = cameraAt(_manager, i);
        const bool buttons = definitions.at(i) == 2;
        QVERIFY2(QTest::qWaitFor([&] {
                     return (definitions.at(i) == 0 || !camera->isBasic()) && camera->paramComplete()
                         && (!buttons || (camera->commandController() && camera->commandController()->buttonCount() == 1));
                 }, 30000),
                 qPrintable(QStringLiteral("camera %1").arg(i)));
    }
    QCOMPARE(_manager->currentCamera(), 0);
    QVERIFY(advance(1000));
    QCOMPARE(_manager->currentCamera(), current);
    QCOMPARE(currentChanged.count(), current == 0 ? 0 : 1);
    // The streaming camera's picture stays: no stream change is told.
    QCOMPARE(streamChanged.count(), 0);
    // The buttons of the current camera send to it.
    if (current != 0) {
        _manager->currentCameraInstance()->commandController()->sendCommands(0, QStringLiteral("btn_press"));
        QTRY_COMPARE_WITH_TIMEOUT(received(_rig.cameras.at(current), 31010), 1, 30000);
        QCOMPARE(received(_rig.cameras.at(0), 31010), 0);
    }
}

void TestVyrCameraManager::definitionComesOverTheCamerasFtp_data()
{
    QTest::addColumn<QByteArray>("uri");
    QTest::addColumn<QString>("path");      // as the FTP client asks for it
    QTest::addColumn<int>("server");        // component that serves the file
    QTest::addColumn<bool>("arrives");

    QTest::newRow("from the camera itself") << QByteArray("mftp://cam.xml") << QStringLiteral("/cam.xml") << 100 << true;
    // The camera's FTP client asks the component its URI names; that component's replies are
    // not the camera's, so they never reach its client.
    QTest::newRow("from another camera")
        << QByteArray("mftp://[;comp=101]/cam.xml") << QStringLiteral("//cam.xml") << 101 << false;
    QTest::newRow("from the autopilot")
        << QByteArray("mftp://[;comp=1]/cam.xml") << QStringLiteral("//cam.xml") << 1 << false;
}

void TestVyrCameraManager::definitionComesOverTheCamerasFtp()
{
    QFETCH(QByteArray, uri);
    QFETCH(QString, path);
    QFETCH(int, server);
    QFETCH(bool, arrives);

    const QByteArray xml = definition(true);
    CameraPeer* alpha = addCamera(_rig, 100, kPhotoVideo, "Alpha");
    CameraPeer* beta  = addCamera(_rig, 101, kPhotoVideo, "Beta");
    nameDefinition(alpha, uri, VyrComponentControl::crc16(xml));
    MockVehiclePeer* host = server == 100 ? alpha->peer.get() : server == 101 ? beta->peer.get() : _rig.autopilot.get();
    MockFtpServer ftp(host, uint8_t(server));
    ftp.addFile(path, xml);
    QSignalSpy vehicleDone(_rig.vehicle->ftpManager(), &FTPManager::downloadComplete);

    QVERIFY(discover(_rig));
    VyrCameraControl* camera = cameraAt(_manager, 0);
    VyrCameraControl* other = cameraAt(_manager, 1);
    QCOMPARE(camera->compID(), 100);
    const auto loaded = [camera] {
        return camera->commandController() && camera->commandController()->buttonCount() == 1
            && camera->factExists(QStringLiteral("CAM_EXPMODE"));
    };
    if (arrives) {
        QVERIFY(QTest::qWaitFor(loaded, 30000));
        QVERIFY(!camera->isBasic());
        QTRY_VERIFY_WITH_TIMEOUT(camera->paramComplete(), 30000);
        QVERIFY(camera->ftpManager()->isIdle());
    } else {
        // All tries go by; the camera comes up basic without the file.
        const QString noDefinition = QStringLiteral("No component definition for component 100");
        qint64 waited = 0;
        while (g_warnings.filter(noDefinition).isEmpty()) {
            QVERIFY(advance(500));
            waited += 500;
            QVERIFY2(waited <= 120000, "the camera never gave up its definition");
        }
        QVERIFY(!loaded());
        QVERIFY(camera->isBasic());
        QVERIFY(camera->paramComplete());
    }
    // The file was asked for where the URI names it; the other clients took none of it.
    QVERIFY(ftp.requestCount(MavlinkFTP::kCmdOpenFileRO) >= 1);
    QVERIFY(ftp.repliesSent() >= 1);
    QCOMPARE(vehicleDone.count(), 0);
    QVERIFY(_rig.vehicle->ftpManager()->isIdle());
    QVERIFY(other->ftpManager()->isIdle());
    QVERIFY(!other->commandController() || other->commandController()->buttonCount() == 0);
}

void TestVyrCameraManager::trackOnPositionSendsAndLogs()
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\ndefault.debug=true"));
    CameraPeer* peer = addCamera(_rig, 100, kPhotoVideo, "Tracker");
    QVERIFY(discover(_rig));
    g_defaultDebug.clear();
    cameraAt(_manager, 0)->trackOnPosition(640.0f, 360.0f);
    mavlink_command_long_t track{};
    QTRY_COMPARE_WITH_TIMEOUT(received(peer, MAV_CMD_DO_DIGICAM_CONTROL, &track), 1, 30000);
    QCOMPARE(track.param1, 0.0f);
    QCOMPARE(track.param2, 7.0f);
    QCOMPARE(track.param3, 640.0f);
    QCOMPARE(track.param4, 360.0f);
    const QStringList logged = g_defaultDebug.filter(QStringLiteral("VyrCameraControl::trackOnPosition called - _compID = "));
    QCOMPARE(logged.count(), 1);
    QVERIFY2(logged.first().contains(QStringLiteral("_compID = 100 cmd = 203 Param1 = 0 param2 = 7")), qPrintable(logged.first()));
    QVERIFY2(logged.first().contains(QStringLiteral("param3 = 640 param4 = 360")), qPrintable(logged.first()));
}

QTEST_MAIN(TestVyrCameraManager)
#include "tst_VyrCameraManager.moc"
