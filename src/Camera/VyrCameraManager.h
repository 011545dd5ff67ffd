#pragma once

#include "MAVLinkLib.h"
#include "ProtocolTimeSource.h"
#include "ProtocolTimer.h"
#include "VyrDeviceDiscovery.h"

#include <QLoggingCategory>
#include <QObject>
#include <QStringList>

class Joystick;
class QmlObjectListModel;
class Vehicle;
class VideoCameraStreams;
class VyrCameraControl;
class VyrVideoStreamInfo;

Q_DECLARE_LOGGING_CATEGORY(CameraManagerLog)

/// The MAVLink cameras of one vehicle (component ids 100 to 105): found from their HEARTBEATs
/// and asked for CAMERA_INFORMATION, one VyrCameraControl each made through the firmware plugin,
/// every camera-protocol message routed to the camera that sent it, silent cameras dropped. It
/// keeps the camera list and the current camera for the fly view and the video manager, turns
/// the active joystick's camera actions into calls on the current camera (only while its vehicle
/// is the active one) and sums the cameras' image counts. All timing runs on the protocol time
/// source.
class VyrCameraManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QmlObjectListModel*  cameras                 READ cameras                NOTIFY camerasChanged)
    Q_PROPERTY(QStringList          cameraLabels            READ cameraLabels           NOTIFY cameraLabelsChanged)
    Q_PROPERTY(VyrCameraControl*    currentCameraInstance   READ currentCameraInstance  NOTIFY currentCameraChanged)
    Q_PROPERTY(int                  currentCamera           READ currentCamera          WRITE setCurrentCamera NOTIFY currentCameraChanged)
    Q_PROPERTY(int                  paramCompleteCameraCount READ paramCompleteCameraCount NOTIFY paramCompleteCameraCountChanged)

public:
    /// The discovery record of one camera.
    using CameraStruct = VyrDeviceDiscovery::Record;

    /// Milliseconds a camera waits for its information before it is asked again.
    static constexpr int kInfoRequestRetryMSecs = 2000;
    static constexpr int kMaxInfoRequestRetries = VyrDeviceDiscovery::kMaxInfoRequestRetries;
    static constexpr int kSilenceTimeoutMSecs   = VyrDeviceDiscovery::kSilenceTimeoutMSecs;
    static constexpr int kCheckIntervalMSecs    = VyrDeviceDiscovery::kCheckIntervalMSecs;
    /// Joystick zoom steps and camera/stream steps faster than these are dropped.
    static constexpr int kZoomStepMSecs         = 40;
    static constexpr int kCameraStepMSecs       = 1000;
    /// Delay of the command-camera preference.
    static constexpr int kCommandCameraMSecs    = 500;
    /// The camera component ids.
    static constexpr int kFirstCameraId         = MAV_COMP_ID_CAMERA;
    static constexpr int kLastCameraId          = MAV_COMP_ID_CAMERA6;

    explicit VyrCameraManager(Vehicle* vehicle);
    ~VyrCameraManager() override;

    Vehicle* vehicle() const { return _vehicle; }

    virtual QmlObjectListModel* cameras() const         { return _cameras; }
    virtual QStringList         cameraLabels() const    { return _cameraLabels; }
    virtual int                 currentCamera() const   { return _currentCamera; }
    virtual VyrCameraControl*   currentCameraInstance();
    /// Nothing for the current, a negative or an out-of-range index.
    virtual void                setCurrentCamera(int sel, bool emitStreamChanged = true);
    virtual VyrVideoStreamInfo* currentStreamInstance();
    virtual VyrVideoStreamInfo* thermalStreamInstance();
    virtual int                 imageCountInMission();
    virtual void                saveImageCountAtMissionStart();
    virtual int                 totalImageCount();
    int                         paramCompleteCameraCount();

    Q_INVOKABLE void stepCamera() { _stepCamera(1); }

    /// The streams of the current camera as the video manager reads them.
    VideoCameraStreams* videoStreams() const { return _videoStreams; }
    /// The joystick whose camera actions are connected, null when none.
    Joystick* activeJoystick() const { return _activeJoystick; }

signals:
    void camerasChanged();
    void cameraLabelsChanged();
    void currentCameraChanged();
    void streamChanged();
    void paramCompleteCameraCountChanged();

public slots:
    virtual void _vehicleReady(bool ready);
    virtual void _mavlinkMessageReceived(const mavlink_message_t& message);
    virtual void _activeJoystickChanged(Joystick* joystick);
    virtual void _stepZoom(int direction);
    virtual void _startZoom(int direction);
    virtual void _stopZoom();
    virtual void _stepCamera(int direction);
    virtual void _stepStream(int direction);
    virtual void _cameraTimeout();
    virtual void _triggerCamera();
    virtual void _startVideoRecording();
    virtual void _stopVideoRecording();
    virtual void _toggleVideoRecording();
    virtual void _onCameraParamReady();

protected:
    virtual VyrCameraControl* _findCamera(int compID);
    virtual void _requestCameraInfo(int compID);
    virtual void _handleHeartbeat(const mavlink_message_t& message);
    virtual void _handleCameraInfo(const mavlink_message_t& message);
    virtual void _handleStorageInfo(const mavlink_message_t& message);
    virtual void _handleCameraSettings(const mavlink_message_t& message);
    virtual void _handleParamAck(const mavlink_message_t& message);
    virtual void _handleParamValue(const mavlink_message_t& message);
    virtual void _handleCaptureStatus(const mavlink_message_t& message);
    virtual void _handleVideoStreamInfo(const mavlink_message_t& message);
    virtual void _handleVideoStreamStatus(const mavlink_message_t& message);
    virtual void _handleBatteryStatus(const mavlink_message_t& message);
    virtual void _handleFileTransferProtocol(const mavlink_message_t& message);
    virtual void _handleImageCaptured(const mavlink_message_t& message);

    /// Makes the last camera with a video stream current when the current one has none.
    void _preferStreamCamera();
    /// Makes the only camera with command buttons current when it is not.
    void _preferCommandCamera();
    /// Lets go of the joystick when the vehicle is no longer the active one.
    void _activeVehicleChanged(Vehicle* activeVehicle);
    void _connectJoystickManager(bool connectIt);
    int  _videoStreamCameraCount();

    Vehicle*                    _vehicle;
    Joystick*                   _activeJoystick = nullptr;
    QMetaObject::Connection     _joystickGoneConnection;
    QmlObjectListModel*         _cameras;
    QStringList                 _cameraLabels;
    int                         _currentCamera = 0;
    ProtocolElapsedTimer        _lastZoomChange;
    ProtocolElapsedTimer        _lastCameraChange;
    ProtocolTimer               _cameraTimer;
    ProtocolTimer               _commandCameraTimer;
    VyrDeviceDiscovery          _cameraInfoRequest;
    VideoCameraStreams*         _videoStreams;
    QMetaObject::Connection     _joystickManagerConnection;
};
