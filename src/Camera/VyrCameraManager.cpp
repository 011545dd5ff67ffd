/*
 * Keeps a vehicle's list of MAVLink cameras and routes to each one the messages it sends. A
 * heartbeat from a camera component leads to an information request; the answer creates a camera
 * control, and later messages are decoded and handed to the control with the same component id. A
 * timer removes cameras that fall silent. One index, _currentCamera, decides which control the
 * joystick actions, the stream lookups and the video manager's view work on, so a change of the
 * index or of the list has to be followed by the matching signals.
 */
#include "VyrCameraManager.h"

#include "FTPManager.h"
#include "FirmwarePlugin.h"
#include "Joystick.h"
#include "JoystickManager.h"
#include "MultiVehicleManager.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"
#include "VideoCameraStreams.h"
#include "VyrCameraControl.h"
#include "VyrCommandController.h"
#include "VyrLoggingCategory.h"
#include "VyrToolbox.h"
#include "VyrVideoStreamInfo.h"

#include <QQmlEngine>

#include <cstring>

VYR_LOGGING_CATEGORY(CameraManagerLog, "CameraManagerLog")

namespace {

/// Decodes a camera-protocol message into a zero-filled record. The library decoder copies at
/// most the message's full length (extension fields included) and no more than came, so a
/// truncated MAVLink 2 payload reads as zeros at its end and a long one is cut off.
template <typename T, size_t DecodedLength>
T decoded(const mavlink_message_t& message, void (*decode)(const mavlink_message_t*, T*))
{
    static_assert(sizeof(T) == DecodedLength, "the record is the message's full length");
    T record;
    std::memset(&record, 0, sizeof(record));
    decode(&message, &record);
    return record;
}

// Needs a variable named message in the calling function. VYR_DECODE(camera_settings,
// camera_settings, CAMERA_SETTINGS) calls decoded with the type mavlink_camera_settings_t, the
// length MAVLINK_MSG_ID_CAMERA_SETTINGS_LEN and the function mavlink_msg_camera_settings_decode.
#define VYR_DECODE(type, name, MSG) \
    decoded<mavlink_##type##_t, MAVLINK_MSG_ID_##MSG##_LEN>(message, &mavlink_msg_##name##_decode)

/// The current camera's streams for the video manager.
class CameraManagerStreams : public VideoCameraStreams
{
public:
    explicit CameraManagerStreams(VyrCameraManager* manager)
        : VideoCameraStreams(manager)
        , _manager(manager)
    {
        // The streams followed first, then the news of the change.
        connect(manager, &VyrCameraManager::streamChanged, this, &CameraManagerStreams::_followStreams);
        // Qt runs slots in the order they were connected, so swapping the two connects would
        // announce the change while the old streams are still followed.
        connect(manager, &VyrCameraManager::streamChanged, this, &VideoCameraStreams::streamChanged);
    }

    bool currentStream(VideoCameraStream& stream) const override { return fill(_manager->currentStreamInstance(), stream); }
    bool thermalStream(VideoCameraStream& stream) const override { return fill(_manager->thermalStreamInstance(), stream); }
    void stopStream() override
    {
        if (VyrCameraControl* camera = _manager->currentCameraInstance()) {
            camera->stopStream();
        }
    }
    void resumeStream() override
    {
        if (VyrCameraControl* camera = _manager->currentCameraInstance()) {
            camera->resumeStream();
        }
    }

private:
    /// A status that changes the current or the thermal stream (its size, for one) is told as
    /// a status change.
    void _followStreams()
    {
        // The saved connection handles are used instead of the streams, which may have been
        // deleted with their camera; disconnecting a handle that is already dead does nothing.
        for (const QMetaObject::Connection& connection : qAsConst(_followed)) {
            disconnect(connection);
        }
        _followed.clear();
        for (VyrVideoStreamInfo* info : { _manager->currentStreamInstance(), _manager->thermalStreamInstance() }) {
            if (info) {
                _followed.append(connect(info, &VyrVideoStreamInfo::infoChanged, this, &VideoCameraStreams::streamStatusChanged));
            }
        }
    }

    static bool fill(const VyrVideoStreamInfo* info, VideoCameraStream& stream)
    {
        if (!info) {
            return false;
        }
        stream.uri         = info->uri();
        stream.type        = info->type();
        stream.hResolution = info->resolutionH();
        stream.vResolution = info->resolutionV();
        stream.hfov        = info->hfov();
        return true;
    }

    VyrCameraManager* _manager;
    QList<QMetaObject::Connection> _followed;
};

} // namespace

// The manager has no QObject parent, so its lifetime is up to the code that creates it. A null
// vehicle is accepted: then no vehicle signal is connected.
VyrCameraManager::VyrCameraManager(Vehicle* vehicle)
    : QObject(nullptr)
    , _vehicle(vehicle)
    , _cameras(new QmlObjectListModel(this))
    , _cameraTimer(this)
    , _commandCameraTimer(this)
    , _cameraInfoRequest(this, &CameraManagerLog, kInfoRequestRetryMSecs, "_cameraInfoRequest", "camera")
    , _videoStreams(new CameraManagerStreams(this))
{
    qCDebug(CameraManagerLog) << "VyrCameraManager Created";
    // A parentless QObject handed to QML by a method call could otherwise be taken over and
    // deleted by the JavaScript garbage collector.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    if (_vehicle) {
        if (MultiVehicleManager* vehicles = _vehicle->toolbox() ? _vehicle->toolbox()->multiVehicleManager() : nullptr) {
            connect(vehicles, &MultiVehicleManager::parameterReadyVehicleAvailableChanged, this, &VyrCameraManager::_vehicleReady);
            connect(vehicles, &MultiVehicleManager::activeVehicleChanged, this, &VyrCameraManager::_activeVehicleChanged);
        }
        connect(_vehicle, &Vehicle::mavlinkMessageReceived, this, &VyrCameraManager::_mavlinkMessageReceived);
    }
    _cameraTimer.setSingleShot(false);
    _cameraTimer.setInterval(kCheckIntervalMSecs);
    connect(&_cameraTimer, &ProtocolTimer::timeout, this, &VyrCameraManager::_cameraTimeout);
    // Both ends are this object, so the slot runs inside the emit: when _handleCameraInfo goes on
    // after camerasChanged, the current camera may already be another one.
    connect(this, &VyrCameraManager::camerasChanged, this, &VyrCameraManager::_preferStreamCamera);
    _commandCameraTimer.setSingleShot(true);
    _commandCameraTimer.setInterval(kCommandCameraMSecs);
    connect(&_commandCameraTimer, &ProtocolTimer::timeout, this, &VyrCameraManager::_preferCommandCamera);
    _lastZoomChange.start();
    _lastCameraChange.start();
    _cameraTimer.start();
}

VyrCameraManager::~VyrCameraManager()
{
    // Timers and joystick signals are cut while the members still exist; QObject's own
    // disconnecting comes only after they have been destroyed.
    _cameraTimer.stop();
    _commandCameraTimer.stop();
    _activeJoystickChanged(nullptr);
    _connectJoystickManager(false);
}

// ---- Routing ---------------------------------------------------------------------------------

void VyrCameraManager::_mavlinkMessageReceived(const mavlink_message_t& message)
{
    // Only messages from this vehicle's system id and from the component ids kFirstCameraId to
    // kLastCameraId, both included, pass. The handlers rely on this check: they look at the
    // component id alone and use _vehicle without a null test.
    if (!_vehicle || message.sysid != _vehicle->id() || message.compid < kFirstCameraId || message.compid > kLastCameraId) {
        return;
    }
    // Each handler decodes its message into the full record (see decoded()).
    static const struct {
        uint32_t msgid;
        void (VyrCameraManager::*handler)(const mavlink_message_t&);
    } kRoutes[] = {
        { MAVLINK_MSG_ID_HEARTBEAT,                 &VyrCameraManager::_handleHeartbeat },
        { MAVLINK_MSG_ID_FILE_TRANSFER_PROTOCOL,    &VyrCameraManager::_handleFileTransferProtocol },
        { MAVLINK_MSG_ID_BATTERY_STATUS,            &VyrCameraManager::_handleBatteryStatus },
        { MAVLINK_MSG_ID_CAMERA_INFORMATION,        &VyrCameraManager::_handleCameraInfo },
        { MAVLINK_MSG_ID_CAMERA_SETTINGS,           &VyrCameraManager::_handleCameraSettings },
        { MAVLINK_MSG_ID_STORAGE_INFORMATION,       &VyrCameraManager::_handleStorageInfo },
        { MAVLINK_MSG_ID_CAMERA_CAPTURE_STATUS,     &VyrCameraManager::_handleCaptureStatus },
        { MAVLINK_MSG_ID_CAMERA_IMAGE_CAPTURED,     &VyrCameraManager::_handleImageCaptured },
        { MAVLINK_MSG_ID_VIDEO_STREAM_INFORMATION,  &VyrCameraManager::_handleVideoStreamInfo },
        { MAVLINK_MSG_ID_VIDEO_STREAM_STATUS,       &VyrCameraManager::_handleVideoStreamStatus },
        { MAVLINK_MSG_ID_PARAM_EXT_VALUE,           &VyrCameraManager::_handleParamValue },
        { MAVLINK_MSG_ID_PARAM_EXT_ACK,             &VyrCameraManager::_handleParamAck },
    };
    // A new message needs a row in the table and a handler of the same signature. The first row
    // with the id takes the message; an id without a row is ignored.
    for (const auto& route : kRoutes) {
        if (route.msgid == message.msgid) {
            (this->*route.handler)(message);
            return;
        }
    }
}

void VyrCameraManager::_handleHeartbeat(const mavlink_message_t& message)
{
    // Requests are driven by heartbeats: _cameraInfoRequest says when one is due, so a component
    // that sends no heartbeat is not asked.
    if (_cameraInfoRequest.heartbeat(message.compid, _vehicle->id())) {
        _requestCameraInfo(message.compid);
    }
}

void VyrCameraManager::_requestCameraInfo(int compID)
{
    qCDebug(CameraManagerLog) << "_requestCameraInfo(" << compID << ")";
    // The 1.0f is the command's first parameter, which asks for the camera's capabilities; 0 would
    // mean no action.
    _vehicle->_sendMavCommandWorker(false, false, nullptr, nullptr, compID, MAV_CMD_REQUEST_CAMERA_INFORMATION,
                                    MAV_FRAME_GLOBAL, 1.0f, 0, 0, 0, 0, 0, 0);
}

void VyrCameraManager::_handleCameraInfo(const mavlink_message_t& message)
{
    CameraStruct* record = _cameraInfoRequest.record(message.compid);
    if (!record || record->infoReceived) {
        return;
    }
    // Set before the control is created, so a repeated answer cannot make a second control, nor
    // does it try again after the firmware plugin returned none.
    record->infoReceived = true;
    const mavlink_camera_information_t info = VYR_DECODE(camera_information, camera_information, CAMERA_INFORMATION);
    // The names are fixed-size arrays that have no terminating zero when they are full, so strnlen
    // bounds the read.
    qCDebug(CameraManagerLog) << "_handleCameraInfo:"
                              << QString::fromUtf8(reinterpret_cast<const char*>(info.model_name),
                                                   int(strnlen(reinterpret_cast<const char*>(info.model_name), sizeof(info.model_name))))
                              << QString::fromUtf8(reinterpret_cast<const char*>(info.vendor_name),
                                                   int(strnlen(reinterpret_cast<const char*>(info.vendor_name), sizeof(info.vendor_name))))
                              << "Comp ID:" << message.compid;

    FirmwarePlugin* plugin = _vehicle->firmwarePlugin();
    VyrCameraControl* camera = plugin ? plugin->createCameraControl(&info, _vehicle, message.compid, this) : nullptr;
    if (!camera) {
        return;
    }
    // Connected before init(), so a parametersReady sent while init() runs is not missed.
    connect(camera, &VyrCameraControl::parametersReady, this, &VyrCameraManager::_onCameraParamReady);
    camera->init();
    QQmlEngine::setObjectOwnership(camera, QQmlEngine::CppOwnership);
    // Taken before the insert to detect the first camera: with an empty list this is null although
    // _currentCamera is 0, and the insert alone makes the new control current.
    VyrCameraControl* before = currentCameraInstance();
    _cameras->insert(_cameras->count(), camera);
    _cameraLabels.append(camera->modelName());
    emit camerasChanged();
    emit cameraLabelsChanged();
    // The first camera becomes the current one (index 0): the views hear of it.
    if (currentCameraInstance() != before) {
        emit currentCameraChanged();
    }
}

void VyrCameraManager::_handleFileTransferProtocol(const mavlink_message_t& message)
{
    VyrCameraControl* camera = _findCamera(message.compid);
    if (camera && camera->ftpManager()) {
        camera->ftpManager()->_mavlinkMessageReceived(message);
    }
}

void VyrCameraManager::_handleBatteryStatus(const mavlink_message_t& message)
{
    // A camera whose information has not arrived yet has no control, so _findCamera gives null and
    // the message is dropped. The handlers below work the same way.
    if (VyrCameraControl* camera = _findCamera(message.compid)) {
        camera->handleBatteryStatus(VYR_DECODE(battery_status, battery_status, BATTERY_STATUS));
    }
}

void VyrCameraManager::_handleCameraSettings(const mavlink_message_t& message)
{
    if (VyrCameraControl* camera = _findCamera(message.compid)) {
        camera->handleSettings(VYR_DECODE(camera_settings, camera_settings, CAMERA_SETTINGS));
    }
}

void VyrCameraManager::_handleStorageInfo(const mavlink_message_t& message)
{
    if (VyrCameraControl* camera = _findCamera(message.compid)) {
        camera->handleStorageInfo(VYR_DECODE(storage_information, storage_information, STORAGE_INFORMATION));
    }
}

void VyrCameraManager::_handleCaptureStatus(const mavlink_message_t& message)
{
    if (VyrCameraControl* camera = _findCamera(message.compid)) {
        camera->handleCaptureStatus(VYR_DECODE(camera_capture_status, camera_capture_status, CAMERA_CAPTURE_STATUS));
    }
}

void VyrCameraManager::_handleImageCaptured(const mavlink_message_t& message)
{
    if (VyrCameraControl* camera = _findCamera(message.compid)) {
        camera->handleImageCaptured(VYR_DECODE(camera_image_captured, camera_image_captured, CAMERA_IMAGE_CAPTURED));
    }
}

void VyrCameraManager::_handleVideoStreamInfo(const mavlink_message_t& message)
{
    if (VyrCameraControl* camera = _findCamera(message.compid)) {
        // The record lives on the stack, so the pointer is good only during the call. The same
        // holds for the status record below.
        const mavlink_video_stream_information_t info =
            VYR_DECODE(video_stream_information, video_stream_information, VIDEO_STREAM_INFORMATION);
        camera->handleVideoInfo(&info);
    }
}

void VyrCameraManager::_handleVideoStreamStatus(const mavlink_message_t& message)
{
    if (VyrCameraControl* camera = _findCamera(message.compid)) {
        const mavlink_video_stream_status_t status = VYR_DECODE(video_stream_status, video_stream_status, VIDEO_STREAM_STATUS);
        camera->handleVideoStatus(&status);
    }
}

void VyrCameraManager::_handleParamValue(const mavlink_message_t& message)
{
    if (VyrCameraControl* camera = _findCamera(message.compid)) {
        camera->handleParamValue(VYR_DECODE(param_ext_value, param_ext_value, PARAM_EXT_VALUE));
    }
}

void VyrCameraManager::_handleParamAck(const mavlink_message_t& message)
{
    if (VyrCameraControl* camera = _findCamera(message.compid)) {
        camera->handleParamAck(VYR_DECODE(param_ext_ack, param_ext_ack, PARAM_EXT_ACK));
    }
}

// Returns the first control with this component id, or null. An entry that is not a
// VyrCameraControl is logged and skipped, so it does not end the search.
VyrCameraControl* VyrCameraManager::_findCamera(int compID)
{
    for (int i = 0; i < _cameras->count(); i++) {
        auto* camera = qobject_cast<VyrCameraControl*>(_cameras->get(i));
        if (!camera) {
            qCCritical(CameraManagerLog) << "Null VyrCameraControl instance";
            continue;
        }
        if (camera->compID() == compID) {
            return camera;
        }
    }
    return nullptr;
}

// ---- Silence ---------------------------------------------------------------------------------

void VyrCameraManager::_cameraTimeout()
{
    // A record can be silent without having a control, when the information never came; then only
    // the record is removed.
    CameraStruct* record = _cameraInfoRequest.firstSilent();
    if (!record) {
        return;
    }
    // Camera and index are both needed to tell what changed. With cameras A and B and B current
    // (index 1), the loss of A moves B to index 0: the camera is the same but the index is not, so
    // currentCameraChanged is sent and streamChanged is not. The loss of B makes A current, and
    // both are sent.
    VyrCameraControl* before = currentCameraInstance();
    const int indexBefore = _currentCamera;
    bool autoStream = false;
    if (VyrCameraControl* camera = _findCamera(record->compID)) {
        qCWarning(CameraManagerLog) << "Camera" << camera->modelName() << "stopped transmitting. Removing from list.";
        for (int i = 0; i < _cameras->count(); ++i) {
            if (_cameras->get(i) == camera) {
                _cameras->takeAt(i);
                if (i < _cameraLabels.count()) {
                    _cameraLabels.removeAt(i);    // the selector takes a label's index as the camera index
                }
                break;
            }
        }
        disconnect(camera, &VyrCameraControl::parametersReady, this, &VyrCameraManager::_onCameraParamReady);
        autoStream = camera->autoStream();
        // Deleted from the event loop, not here: the pointer in before may still name this control
        // and is compared below, and slots of the signals that follow may still hold it.
        camera->deleteLater();
    }
    _cameraInfoRequest.remove(record);
    emit cameraLabelsChanged();
    emit paramCompleteCameraCountChanged();

    // Index 0 from here on; whenever that is another camera than before, the views and the
    // video manager hear of it.
    _currentCamera = 0;
    VyrCameraControl* after = currentCameraInstance();
    // The index was set without setCurrentCamera, which would return without a signal when it is
    // already 0, although the removal may have put another camera there.
    if (after != before || indexBefore != _currentCamera) {
        emit currentCameraChanged();
    }
    if (_cameras->count() > 0) {
        if (after != before) {
            emit streamChanged();
        }
    } else {
        emit camerasChanged();
        if (autoStream) {
            emit streamChanged();
        }
    }
    // One camera per tick.
}

// ---- Current camera and streams ---------------------------------------------------------------

VyrCameraControl* VyrCameraManager::currentCameraInstance()
{
    if (_currentCamera < 0 || _currentCamera >= _cameras->count()) {
        return nullptr;
    }
    return qobject_cast<VyrCameraControl*>(_cameras->get(_currentCamera));
}

// Choosing the current camera again or an index outside the list does nothing and sends no signal,
// which is why _stepCamera can pass its result on unchecked. With emitStreamChanged false, the
// views learn of the new camera while the video listeners are not told.
void VyrCameraManager::setCurrentCamera(int sel, bool emitStreamChanged)
{
    if (sel == _currentCamera || sel < 0 || sel >= _cameras->count()) {
        return;
    }
    _currentCamera = sel;
    emit currentCameraChanged();
    if (emitStreamChanged) {
        emit streamChanged();
    }
}

VyrVideoStreamInfo* VyrCameraManager::currentStreamInstance()
{
    VyrCameraControl* camera = currentCameraInstance();
    return camera ? camera->currentStreamInstance() : nullptr;
}

VyrVideoStreamInfo* VyrCameraManager::thermalStreamInstance()
{
    VyrCameraControl* camera = currentCameraInstance();
    return camera ? camera->thermalStreamInstance() : nullptr;
}

int VyrCameraManager::paramCompleteCameraCount()
{
    int count = 0;
    for (int i = 0; i < _cameras->count(); ++i) {
        auto* camera = qobject_cast<VyrCameraControl*>(_cameras->get(i));
        if (camera && camera->paramComplete()) {
            count++;
        }
    }
    return count;
}

int VyrCameraManager::_videoStreamCameraCount()
{
    int count = 0;
    for (int i = 0; i < _cameras->count(); ++i) {
        auto* camera = qobject_cast<VyrCameraControl*>(_cameras->get(i));
        if (camera && camera->hasVideoStream()) {
            count++;
        }
    }
    return count;
}

// Runs when the list of cameras changes. Only a current camera without video is replaced, so a
// camera with video stays selected when others join. In either case the check for command buttons
// is put off again.
void VyrCameraManager::_preferStreamCamera()
{
    VyrCameraControl* current = currentCameraInstance();
    if (current && !current->hasVideoStream()) {
        for (int i = 0; i < _cameras->count(); ++i) {
            auto* camera = qobject_cast<VyrCameraControl*>(_cameras->get(i));
            if (camera && camera->hasVideoStream()) {
                setCurrentCamera(i, true);
            }
        }
    }
    // Starting the running timer sets it back, so _preferCommandCamera runs once,
    // kCommandCameraMSecs after the last list change or the last finished parameter set.
    _commandCameraTimer.start(kCommandCameraMSecs);
}

void VyrCameraManager::_onCameraParamReady()
{
    _commandCameraTimer.start(kCommandCameraMSecs);
    emit paramCompleteCameraCountChanged();
}

// Switches to the camera that carries command buttons, but only when the choice is clear: one
// camera with buttons, one with video, and a current camera without buttons. With video camera A
// at 0 and button camera B at 1, both counts are 1 and buttonIndex is 1, so B becomes current.
void VyrCameraManager::_preferCommandCamera()
{
    const auto hasButtons = [](VyrCameraControl* camera) {
        return camera && camera->commandController() && camera->commandController()->buttonCount() > 0;
    };
    int buttonCameras = 0;
    int buttonIndex = -1;
    for (int i = 0; i < _cameras->count(); ++i) {
        if (hasButtons(qobject_cast<VyrCameraControl*>(_cameras->get(i)))) {
            buttonCameras++;
            buttonIndex = i;
        }
    }
    VyrCameraControl* current = currentCameraInstance();
    if (buttonCameras == 1 && _videoStreamCameraCount() == 1 && current && !hasButtons(current)) {
        // No streamChanged is sent, so the video listeners go on with the streams they have.
        setCurrentCamera(buttonIndex, false);
    }
}

// ---- Image counts ------------------------------------------------------------------------------

int VyrCameraManager::imageCountInMission()
{
    int count = 0;
    for (int i = 0; i < _cameras->count(); ++i) {
        if (auto* camera = qobject_cast<VyrCameraControl*>(_cameras->get(i))) {
            count += camera->imageCountSinceMissionStart();
        }
    }
    return count;
}

int VyrCameraManager::totalImageCount()
{
    int count = 0;
    for (int i = 0; i < _cameras->count(); ++i) {
        if (auto* camera = qobject_cast<VyrCameraControl*>(_cameras->get(i))) {
            count += camera->imageCount();
        }
    }
    return count;
}

void VyrCameraManager::saveImageCountAtMissionStart()
{
    // Only cameras in the list at this moment are told of the mission start; one that joins later
    // is not.
    for (int i = 0; i < _cameras->count(); ++i) {
        if (auto* camera = qobject_cast<VyrCameraControl*>(_cameras->get(i))) {
            camera->saveImageCountAtMissionStart();
        }
    }
}

// ---- Joystick ----------------------------------------------------------------------------------

void VyrCameraManager::_vehicleReady(bool ready)
{
    // Joystick input is taken up only when this vehicle is the active one and its parameters are
    // ready. For another active vehicle the joystick is released; a false ready for this vehicle
    // leaves things as they are.
    qCDebug(CameraManagerLog) << "_vehicleReady(" << ready << ")";
    MultiVehicleManager* vehicles = (_vehicle && _vehicle->toolbox()) ? _vehicle->toolbox()->multiVehicleManager() : nullptr;
    JoystickManager* joysticks = (_vehicle && _vehicle->toolbox()) ? _vehicle->toolbox()->joystickManager() : nullptr;
    if (!vehicles || !joysticks || vehicles->activeVehicle() != _vehicle) {
        // Camera actions are for the active vehicle only.
        _activeVehicleChanged(vehicles ? vehicles->activeVehicle() : nullptr);
        return;
    }
    if (!ready) {
        return;
    }
    // The joystick manager signals only changes, so the joystick that is active already is taken
    // over by hand first.
    _activeJoystickChanged(joysticks->activeJoystick());
    _connectJoystickManager(true);
}

void VyrCameraManager::_activeVehicleChanged(Vehicle* activeVehicle)
{
    if (activeVehicle == _vehicle) {
        return;
    }
    _connectJoystickManager(false);
    _activeJoystickChanged(nullptr);
}

// Cuts the old connection first, so repeated calls with true leave just one.
void VyrCameraManager::_connectJoystickManager(bool connectIt)
{
    if (_joystickManagerConnection) {
        disconnect(_joystickManagerConnection);
        _joystickManagerConnection = QMetaObject::Connection();
    }
    JoystickManager* joysticks = (_vehicle && _vehicle->toolbox()) ? _vehicle->toolbox()->joystickManager() : nullptr;
    if (connectIt && joysticks) {
        _joystickManagerConnection =
            connect(joysticks, &JoystickManager::activeJoystickChanged, this, &VyrCameraManager::_activeJoystickChanged);
    }
}

// The early return keeps the same joystick from being connected twice, which would run each slot
// twice per signal. The two lists have to match: a signal connected but not disconnected would let
// a former joystick go on working the cameras. A null joystick only releases the old one.
void VyrCameraManager::_activeJoystickChanged(Joystick* joystick)
{
    if (joystick == _activeJoystick) {
        return;
    }
    qCDebug(CameraManagerLog) << "Joystick changed";
    if (_activeJoystick) {
        disconnect(_activeJoystick, &Joystick::stepZoom,            this, &VyrCameraManager::_stepZoom);
        disconnect(_activeJoystick, &Joystick::startContinuousZoom, this, &VyrCameraManager::_startZoom);
        disconnect(_activeJoystick, &Joystick::stopContinuousZoom,  this, &VyrCameraManager::_stopZoom);
        disconnect(_activeJoystick, &Joystick::stepCamera,          this, &VyrCameraManager::_stepCamera);
        disconnect(_activeJoystick, &Joystick::stepStream,          this, &VyrCameraManager::_stepStream);
        disconnect(_activeJoystick, &Joystick::triggerCamera,       this, &VyrCameraManager::_triggerCamera);
        disconnect(_activeJoystick, &Joystick::startVideoRecord,    this, &VyrCameraManager::_startVideoRecording);
        disconnect(_activeJoystick, &Joystick::stopVideoRecord,     this, &VyrCameraManager::_stopVideoRecording);
        disconnect(_activeJoystick, &Joystick::toggleVideoRecord,   this, &VyrCameraManager::_toggleVideoRecording);
        // A lambda cannot be named in a disconnect, so its connection is kept and cut by handle.
        disconnect(_joystickGoneConnection);
    }
    _activeJoystick = joystick;
    if (_activeJoystick) {
        // Clears the pointer when the joystick is destroyed, so a later change does not call
        // disconnect on a dead object.
        _joystickGoneConnection = connect(_activeJoystick, &QObject::destroyed, this, [this]() { _activeJoystick = nullptr; });
        connect(_activeJoystick, &Joystick::stepZoom,            this, &VyrCameraManager::_stepZoom);
        connect(_activeJoystick, &Joystick::startContinuousZoom, this, &VyrCameraManager::_startZoom);
        connect(_activeJoystick, &Joystick::stopContinuousZoom,  this, &VyrCameraManager::_stopZoom);
        connect(_activeJoystick, &Joystick::stepCamera,          this, &VyrCameraManager::_stepCamera);
        connect(_activeJoystick, &Joystick::stepStream,          this, &VyrCameraManager::_stepStream);
        connect(_activeJoystick, &Joystick::triggerCamera,       this, &VyrCameraManager::_triggerCamera);
        connect(_activeJoystick, &Joystick::startVideoRecord,    this, &VyrCameraManager::_startVideoRecording);
        connect(_activeJoystick, &Joystick::stopVideoRecord,     this, &VyrCameraManager::_stopVideoRecording);
        connect(_activeJoystick, &Joystick::toggleVideoRecord,   this, &VyrCameraManager::_toggleVideoRecording);
    }
}

void VyrCameraManager::_stepZoom(int direction)
{
    // A step within kZoomStepMSecs of the last accepted one is dropped, not queued. Dropped steps
    // do not restart the clock, so a quick run of steps still gets through at a limited rate.
    if (!_lastZoomChange.hasExpired(kZoomStepMSecs)) {
        return;
    }
    _lastZoomChange.start();
    qCDebug(CameraManagerLog) << "Step Camera Zoom" << direction;
    if (VyrCameraControl* camera = currentCameraInstance()) {
        camera->stepZoom(direction);
    }
}

// Not limited in time like _stepZoom, and neither is _stopZoom: a dropped stop would leave the
// zoom running.
void VyrCameraManager::_startZoom(int direction)
{
    qCDebug(CameraManagerLog) << "Start Camera Zoom" << direction;
    if (VyrCameraControl* camera = currentCameraInstance()) {
        camera->startZoom(direction);
    }
}

void VyrCameraManager::_stopZoom()
{
    qCDebug(CameraManagerLog) << "Stop Camera Zoom";
    if (VyrCameraControl* camera = currentCameraInstance()) {
        camera->stopZoom();
    }
}

void VyrCameraManager::_stepCamera(int direction)
{
    // Shares its clock with _stepStream, so a camera step also holds back a stream step for
    // kCameraStepMSecs.
    if (!_lastCameraChange.hasExpired(kCameraStepMSecs)) {
        return;
    }
    _lastCameraChange.start();
    qCDebug(CameraManagerLog) << "Step Camera" << direction;
    const int count = _cameras->count();
    // Wraps at both ends: with 3 cameras, 2 + 1 gives 3 and becomes 0, and 0 - 1 gives -1 and
    // becomes 2. With no camera, a step of one ends at 0 or -1, which setCurrentCamera refuses.
    int index = _currentCamera + direction;
    if (index < 0) {
        index = count - 1;
    }
    if (index >= count) {
        index = 0;
    }
    setCurrentCamera(index, _videoStreamCameraCount() != 1);
}

void VyrCameraManager::_stepStream(int direction)
{
    if (!_lastCameraChange.hasExpired(kCameraStepMSecs)) {
        return;
    }
    _lastCameraChange.start();
    VyrCameraControl* camera = currentCameraInstance();
    if (!camera) {
        return;
    }
    qCDebug(CameraManagerLog) << "Step Camera Stream" << direction;
    // Wrapped over the choices setCurrentStream takes (the labels): a thermal stream has none,
    // so counting it would leave the step stuck at the last label.
    const int count = camera->streamLabels().count();
    // With a single label a step of one wraps back to the current index 0, and setCurrentStream
    // returns without stopping and starting the stream.
    int index = camera->currentStream() + direction;
    if (index < 0) {
        index = count - 1;
    }
    if (index >= count) {
        index = 0;
    }
    camera->setCurrentStream(index);
}

void VyrCameraManager::_triggerCamera()
{
    // A joystick action works on the current camera only; without one it is dropped. The recording
    // slots below follow the same rule.
    if (VyrCameraControl* camera = currentCameraInstance()) {
        camera->takePhoto();
    }
}

void VyrCameraManager::_startVideoRecording()
{
    if (VyrCameraControl* camera = currentCameraInstance()) {
        camera->startVideo();
    }
}

void VyrCameraManager::_stopVideoRecording()
{
    if (VyrCameraControl* camera = currentCameraInstance()) {
        camera->stopVideo();
    }
}

void VyrCameraManager::_toggleVideoRecording()
{
    // No recording state is read here; the choice between start and stop is left to the control.
    if (VyrCameraControl* camera = currentCameraInstance()) {
        camera->toggleVideo();
    }
}
