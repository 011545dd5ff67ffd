/*
 * Drives one camera component of a vehicle over MAVLink, sending commands and parameter requests
 * and turning the answers into state and signals. init() picks a start mode, then _initWhenReady()
 * spaces out the first requests and connects _mavCommandResult(), which advances the state on
 * success and plans retries on failure. The handle methods take decoded messages and write the
 * same mode, status, count and storage fields that the user actions check before they send.
 * _resetInProgress blocks mode changes, capture and formatting until a reset is answered. Capture
 * status requests go through _captureTimer, where a new start replaces a pending one.
 */
#include "VyrCameraControl.h"

#include "AppSettings.h"
#include "Fact.h"
#include "LinkInterface.h"
#include "MAVLinkProtocol.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VehicleUserFeedback.h"
#include "VyrCameraFrameGrabber.h"
#include "VyrCameraParamIO.h"
#include "VyrLoggingCategory.h"
#include "VyrMapEngine.h"
#include "VyrToolbox.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QQmlEngine>
#include <QSettings>
#include <QTime>

#include <cmath>
#include <cstring>
#include <limits>

VYR_LOGGING_CATEGORY(CameraControlLog, "CameraControlLog")

namespace {
// No camera name goes into these keys, so all cameras share the stored values. Renaming a key
// loses what was stored under the old one.
const char* kPhotoModeKey       = "PhotoMode";
const char* kPhotoLapseKey      = "PhotoLapse";
const char* kPhotoLapseCountKey = "PhotoLapseCount";
const char* kThermalModeKey     = "ThermalMode";
const char* kThermalOpacityKey  = "ThermalOpacity";

/// Text of a fixed-size byte field up to its first NUL, never past the field.
QString fieldText(const void* field, int size)
{
    const char* bytes = static_cast<const char*>(field);
    // A MAVLink text field filled to its last byte has no NUL, so the search stops at the field's
    // end: 16 letters in a 16-byte field give all 16, a NUL at index 5 gives 5.
    const void* nul = std::memchr(bytes, 0, size_t(size));
    const int length = nul ? int(static_cast<const char*>(nul) - bytes) : size;
    return QString::fromUtf8(bytes, length);
}
}

VyrCameraControl::VyrCameraControl(const mavlink_camera_information_t* info, Vehicle* vehicle, int compID, QObject* parent)
    : VyrComponentControl(nullptr, vehicle, compID, parent)
    , _streams(new QmlObjectListModel(this))
    , _streamInfoTimer(this)
    , _streamStatusTimer(this)
    , _captureTimer(this)
    , _recordTimer(this)
{
    // Without this, a QML engine that receives the object from an invokable method could take
    // ownership and delete it while C++ still uses it.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    _ignoreCamelCase = true;   // settings are looked up by their names as the camera writes them
    // With null info the record stays all zero, so the names read as empty text and the versions
    // as 0.
    std::memset(&_cameraInfo, 0, sizeof(_cameraInfo));
    if (info) {
        _cameraInfo = *info;
    }
    QSettings settings;
    _photoMode       = static_cast<PhotoMode>(settings.value(kPhotoModeKey, int(PHOTO_CAPTURE_SINGLE)).toInt());
    _photoLapse      = settings.value(kPhotoLapseKey, 1.0).toDouble();
    _photoLapseCount = settings.value(kPhotoLapseCountKey, 0).toInt();
    // The stored view values are bounded: a mode the view does not know is taken as blend, an
    // opacity that is not a number as the default.
    bool opacityRead = false;
    _thermalOpacity  = settings.value(kThermalOpacityKey, 85.0).toDouble(&opacityRead);
    _thermalOpacity  = opacityRead && std::isfinite(_thermalOpacity) ? qBound(0.0, _thermalOpacity, 100.0) : 85.0;
    bool modeRead = false;
    const uint mode  = settings.value(kThermalModeKey, uint(THERMAL_BLEND)).toUInt(&modeRead);
    _thermalMode     = modeRead && mode <= uint(THERMAL_PIP) ? static_cast<ThermalViewMode>(mode) : THERMAL_BLEND;

    _recordTimer.setSingleShot(false);
    _recordTimer.setInterval(kRecordTickMSecs);
    connect(&_recordTimer, &ProtocolTimer::timeout, this, &VyrCameraControl::_recTimerHandler);
    // One shot without an interval of its own: each start() names the delay and drops the one
    // still pending, so status requests do not pile up.
    _captureTimer.setSingleShot(true);
    connect(&_captureTimer, &ProtocolTimer::timeout, this, &VyrCameraControl::_requestCaptureStatus);
    if (vehicle) {
        connect(this, &VyrCameraControl::imageCountChanged, vehicle, &Vehicle::totalImageCountInMissionChanged);
    }
    qCDebug(CameraControlLog) << "VyrCameraControl created for camera comp_id " << compID;
}

VyrCameraControl::~VyrCameraControl()
{
    _captureTimer.stop();
    _recordTimer.stop();
}

// Runs a member function once after the delay, on a timer made for this call alone, so several
// delayed calls can wait side by side. The timer is a child of the control, so pending calls end
// with it.
void VyrCameraControl::_later(int msecs, void (VyrCameraControl::*slot)())
{
    auto* timer = new ProtocolTimer(this);
    timer->setSingleShot(true);
    connect(timer, &ProtocolTimer::timeout, this, [this, timer, slot]() {
        // The deletion waits for the event loop, so the captured slot is still valid for the call
        // that follows.
        timer->deleteLater();
        (this->*slot)();
    });
    timer->start(msecs);
}

// Addresses the command to this camera's component id and carries at most four parameters. Without
// a vehicle nothing is sent and the caller is not told.
void VyrCameraControl::_sendCameraCommand(MAV_CMD command, bool showError, float p1, float p2, float p3, float p4)
{
    if (_vehicle) {
        _vehicle->sendMavCommand(_compID, command, showError, p1, p2, p3, p4);
    }
}

QString VyrCameraControl::firmwareVersion() const
{
    // The top byte, the next byte and the low 16 bits become the three numbers, so 0x01020304
    // reads as 1.2.772.
    const uint32_t v = _cameraInfo.firmware_version;
    return QStringLiteral("%1.%2.%3").arg((v >> 24) & 0xFF).arg((v >> 16) & 0xFF).arg(v & 0xFFFF);
}

void VyrCameraControl::init()
{
    qDebug().noquote() << QStringLiteral("_initPhotoOrVideoMode camera_infomation flags "
                                         "hasModes|capturesVideo|capturesPhotos|photosInVideoMode|videoInPhotoMode %1|%2|%3|%4|%5")
                              .arg(int(hasModes())).arg(int(capturesVideo())).arg(int(capturesPhotos()))
                              .arg(int(photosInVideoMode())).arg(int(videoInPhotoMode()));
    // Video wins when the camera can do both; with neither, the mode stays as it was.
    if (capturesVideo()) {
        setVideoMode();
    } else if (capturesPhotos()) {
        setPhotoMode();
    }
    VyrComponentControl::init();
}

// Sends the first requests at growing delays and not in one burst. With parameters to read, the
// list request goes at once, the settings request after 2000 ms, storage after 2500 and capture
// status after 2750. A basic camera has no parameters to wait for and is declared ready here; the
// others get there through _paramDone().
void VyrCameraControl::_initWhenReady()
{
    VyrComponentControl::_initWhenReady();
    qCDebug(CameraControlLog) << "_initWhenReady()";
    if (isBasic()) {
        qCDebug(CameraControlLog) << "Basic, MAVLink only messages.";
        _requestCameraSettings();
        // Basic cameras look for streams here, because _paramComplete is set right below and
        // _paramDone() then has nothing left to start.
        _later(250, &VyrCameraControl::_checkForVideoStreams);
        if (!_paramComplete) {
            _paramComplete = true;
            emit parametersReady();
        }
    } else {
        _requestAllParameters();
        _later(2000, &VyrCameraControl::_requestCameraSettings);
    }
    if (_vehicle && !_commandResultConnected) {
        // Should this method run again, a second connection would deliver each answer twice and
        // count each failure as two.
        _commandResultConnected = true;
        connect(_vehicle, &Vehicle::mavCommandResult, this,
                [this](int vehicleId, int component, int command, int ackResult, int failureCode) {
                    // Any failure code other than 0 is passed on as "no response", whatever the
                    // result says.
                    _mavCommandResult(vehicleId, component, command, ackResult, failureCode != 0);
                });
    }
    _later(2500, &VyrCameraControl::_requestStorageInfo);
    _captureTimer.start(2750);
    emit infoChanged();
}

bool VyrCameraControl::_doesFileCrcMatchWithRemoteCrc(const QString& path)
{
    // With FTP the base class decides. Without it the contents are not compared: a regular file of
    // at most kMaxDefinitionFileBytes counts as a match.
    if (_useFtp) {
        return VyrComponentControl::_doesFileCrcMatchWithRemoteCrc(path);
    }
    const QFileInfo file(path);
    return file.isFile() && file.size() <= kMaxDefinitionFileBytes;
}

// Keeps ASCII letters, digits, '-' and '_', so no dot or path separator sent by the camera gets
// into the file name: "X.1/b c" becomes "X1bc". The result is cut to 32 characters and can be
// empty.
QString VyrCameraControl::safeNamePart(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == '_') {
            out.append(c);
        }
    }
    return out.left(32);
}

// Also refreshes _vendor and _modelName, which keep the full text while the file name gets the
// reduced one. Vendor "A b", model "X.1" and version 7 give "Ab_X1_007.xml"; another version gets
// a file of its own.
QString VyrCameraControl::cacheFileName()
{
    _vendor    = fieldText(_cameraInfo.vendor_name, int(sizeof(_cameraInfo.vendor_name)));
    _modelName = fieldText(_cameraInfo.model_name, int(sizeof(_cameraInfo.model_name)));
    return QStringLiteral("%1_%2_%3.xml")
        .arg(safeNamePart(_vendor), safeNamePart(_modelName))
        .arg(uint(_cameraInfo.cam_definition_version), 3, 10, QLatin1Char('0'));
}

QString VyrCameraControl::getMetaDataURL()
{
    return fieldText(_cameraInfo.cam_definition_uri, int(sizeof(_cameraInfo.cam_definition_uri)));
}

uint32_t VyrCameraControl::definitionVersion()
{
    return _cameraInfo.cam_definition_version;
}

// ---- Modes -------------------------------------------------------------------------------

void VyrCameraControl::setCameraMode(CameraMode mode)
{
    if (_resetInProgress) {
        return;
    }
    qCDebug(CameraControlLog) << "setCameraMode(" << mode << ")";
    // Only video and photo can be chosen here. Survey mode can come from the camera's report, but
    // as an argument it counts as invalid.
    if (mode == CAM_MODE_VIDEO) {
        setVideoMode();
    } else if (mode == CAM_MODE_PHOTO) {
        setPhotoMode();
    } else {
        qCDebug(CameraControlLog) << "setCameraMode() Invalid mode:" << mode;
    }
}

void VyrCameraControl::setVideoMode()
{
    if (_resetInProgress) {
        return;
    }
    qCDebug(CameraControlLog) << "setVideoMode() called";
    if (_cameraMode == CAM_MODE_VIDEO) {
        return;
    }
    // The CAM_MODE parameter goes first and the mode command is for cameras without it; with
    // neither, just the local mode changes. The local mode switches without waiting for an answer,
    // and handleSettings() later takes over what the camera reports.
    if (factExists(QStringLiteral("CAM_MODE"))) {
        getFact(QStringLiteral("CAM_MODE"))->setRawValue(CAM_MODE_VIDEO);
        qCDebug(CameraControlLog) << "Since CAM_MODE found as a Camera Param the param value is set to CAM_MODE_VIDEO";
    } else if (hasModes()) {
        _sendCameraCommand(MAV_CMD_SET_CAMERA_MODE, true, 0, CAMERA_MODE_VIDEO);
        qCDebug(CameraControlLog) << "Since the camera support multiple modes MAV_CMD_SET_CAMERA_MODE sent to set the mode to VIDEO_MODE";
    }
    _setCameraMode(CAM_MODE_VIDEO);
}

// Follows the same order as setVideoMode(). It shares its name with the overload below, which
// picks single or time-lapse capture and does not touch the camera mode.
void VyrCameraControl::setPhotoMode()
{
    if (_resetInProgress) {
        return;
    }
    qCDebug(CameraControlLog) << "setPhotoMode() called";
    if (_cameraMode == CAM_MODE_PHOTO) {
        return;
    }
    if (factExists(QStringLiteral("CAM_MODE"))) {
        getFact(QStringLiteral("CAM_MODE"))->setRawValue(CAM_MODE_PHOTO);
        qCDebug(CameraControlLog) << "Since CAM_MODE found as a Camera Param the param value is set to CAM_MODE_PHOTO";
    } else if (hasModes()) {
        _sendCameraCommand(MAV_CMD_SET_CAMERA_MODE, true, 0, CAMERA_MODE_IMAGE);
        qCDebug(CameraControlLog) << "Since the camera support multiple modes MAV_CMD_SET_CAMERA_MODE sent to set the mode to PHOTO_MODE";
    }
    _setCameraMode(CAM_MODE_PHOTO);
}

void VyrCameraControl::toggleMode()
{
    if (_resetInProgress) {
        return;
    }
    // Survey counts as a photo mode and so leads to video; an undefined mode matches neither
    // branch and is left alone.
    if (_cameraMode == CAM_MODE_PHOTO || _cameraMode == CAM_MODE_SURVEY) {
        setVideoMode();
    } else if (_cameraMode == CAM_MODE_VIDEO) {
        setPhotoMode();
    }
}

void VyrCameraControl::_setCameraMode(CameraMode mode)
{
    // Repeated settings reports with the same mode end here, so they do not run
    // _streamModeChanged() again.
    if (_cameraMode == mode) {
        return;
    }
    _cameraMode = mode;
    emit cameraModeChanged();
    _streamModeChanged();
    qCDebug(CameraControlLog) << "cameraMode set to " << mode;
}

// Stores the kind of capture; nothing is sent until takePhoto() reads it.
void VyrCameraControl::setPhotoMode(PhotoMode mode)
{
    if (_resetInProgress) {
        return;
    }
    _photoMode = mode;
    QSettings().setValue(kPhotoModeKey, int(mode));
    emit photoModeChanged();
}

// The interval in seconds for the next time-lapse; takePhoto() reads it at the start, so a change
// does not reach one that is running.
void VyrCameraControl::setPhotoLapse(qreal interval)
{
    _photoLapse = interval;
    QSettings().setValue(kPhotoLapseKey, interval);
    emit photoLapseChanged();
}

void VyrCameraControl::setPhotoLapseCount(int count)
{
    _photoLapseCount = count;
    QSettings().setValue(kPhotoLapseCountKey, count);
    emit photoLapseCountChanged();
}

// ---- Capture -------------------------------------------------------------------------------

bool VyrCameraControl::takePhoto()
{
    qCDebug(CameraControlLog) << "takePhoto()";
    if (!capturesPhotos()) {
        qCWarning(CameraControlLog) << "Camera does not handle image capture";
        return false;
    }
    if (_cameraMode == CAM_MODE_VIDEO && !photosInVideoMode()) {
        qCWarning(CameraControlLog) << "Camera does not handle image capture while in video mode";
        return false;
    }
    // An undefined status is refused like a busy one, until the status is idle again.
    if (_photoStatus != PHOTO_CAPTURE_IDLE) {
        qCWarning(CameraControlLog) << "Camera not idle";
        return false;
    }
    if (_resetInProgress) {
        return false;
    }
    // A time-lapse of 2.5 s with count 0 sends 0, 2.5, 0, where count 0 means no limit. A single
    // photo sends 0, 0, 1 whatever interval is stored.
    const bool lapse = _photoMode == PHOTO_CAPTURE_TIMELAPSE;
    _sendCameraCommand(MAV_CMD_IMAGE_START_CAPTURE, false, 0,
                       lapse ? float(_photoLapse) : 0.0f,
                       lapse ? float(_photoLapseCount) : 1.0f);
    // Set ahead of the answer, so a second press is refused at the idle check above.
    // handleCaptureStatus() later replaces it with what the camera reports.
    _setPhotoStatus(PHOTO_CAPTURE_IN_PROGRESS);
    _captureRetries = 0;
    if (VyrCameraFrameGrabber* grabber = VyrCameraFrameGrabber::instance()) {
        grabber->grabImage(QString());
    }
    return true;
}

bool VyrCameraControl::stopTakePhoto()
{
    if (_resetInProgress) {
        return false;
    }
    qCDebug(CameraControlLog) << "stopTakePhoto()";
    // Stops a time-lapse only; for a single photo in progress it returns false and sends nothing.
    if ((_photoStatus == PHOTO_CAPTURE_INTERVAL_IDLE || _photoStatus == PHOTO_CAPTURE_INTERVAL_IN_PROGRESS) && capturesPhotos()) {
        _sendCameraCommand(MAV_CMD_IMAGE_STOP_CAPTURE, false, 0);
        _setPhotoStatus(PHOTO_CAPTURE_IDLE);
        _captureRetries = 0;
        return true;
    }
    return false;
}

bool VyrCameraControl::startVideo()
{
    if (_resetInProgress) {
        return false;
    }
    qCDebug(CameraControlLog) << "startVideo()";
    if (!capturesVideo()) {
        return false;
    }
    if (_cameraMode == CAM_MODE_PHOTO && !videoInPhotoMode()) {
        return false;
    }
    if (_videoStatus == VIDEO_CAPTURE_STATUS_RUNNING) {
        return false;
    }
    // Unlike takePhoto(), this leaves the status alone: it turns to running when the command is
    // accepted or a report says so. True therefore means sent, not recording.
    _sendCameraCommand(MAV_CMD_VIDEO_START_CAPTURE, false, 0, 0);
    return true;
}

bool VyrCameraControl::stopVideo()
{
    if (_resetInProgress) {
        return false;
    }
    qCDebug(CameraControlLog) << "stopVideo()";
    if (_videoStatus != VIDEO_CAPTURE_STATUS_RUNNING) {
        return false;
    }
    _sendCameraCommand(MAV_CMD_VIDEO_STOP_CAPTURE, false, 0);
    return true;
}

bool VyrCameraControl::toggleVideo()
{
    if (_resetInProgress) {
        return false;
    }
    // An undefined video status counts as not running and so leads to a start.
    return _videoStatus == VIDEO_CAPTURE_STATUS_RUNNING ? stopVideo() : startVideo();
}

void VyrCameraControl::_setVideoStatus(VideoStatus status)
{
    // A recording camera reports "running" again and again; without this return each report would
    // set the clock back to zero.
    if (_videoStatus == status) {
        return;
    }
    _videoStatus = status;
    emit videoStatusChanged();
    if (status == VIDEO_CAPTURE_STATUS_RUNNING) {
        _recordTime = 0;
        _recordStartMSecs = ProtocolTimeSource::instance()->monotonicMSecs();
        _recordTimer.start(kRecordTickMSecs);
    } else {
        _recordTimer.stop();
        _recordTime = 0;
        emit recordTimeChanged();
    }
}

void VyrCameraControl::_recTimerHandler()
{
    // The time is taken from the start mark and not counted in ticks, so late ticks do not add up
    // to an error. The bound keeps the value within quint32 before the cast.
    const qint64 elapsed = ProtocolTimeSource::instance()->monotonicMSecs() - _recordStartMSecs;
    _recordTime = quint32(qBound<qint64>(0, elapsed, std::numeric_limits<quint32>::max()));
    emit recordTimeChanged();
}

QString VyrCameraControl::recordTimeStr() const
{
    // Whole days are dropped: 90,000,000 ms leaves 3,600,000 and shows 01:00:00. The remainder is
    // below 86,400,000 and so fits an int.
    return QTime(0, 0).addMSecs(int(_recordTime % (24u * 3600u * 1000u))).toString(QStringLiteral("hh:mm:ss"));
}

void VyrCameraControl::_setPhotoStatus(PhotoStatus status)
{
    if (_photoStatus == status) {
        return;
    }
    qCDebug(CameraControlLog) << "Set Photo Status:" << status;
    _photoStatus = status;
    emit photoStatusChanged();
}

// ---- Zoom and focus ------------------------------------------------------------------------

void VyrCameraControl::stepZoom(int direction)
{
    qCDebug(CameraControlLog) << "stepZoom()" << direction;
    if (_vehicle && hasZoom()) {
        _sendCameraCommand(MAV_CMD_SET_CAMERA_ZOOM, false, ZOOM_TYPE_STEP, float(direction));
    }
}

// Starts a movement that goes on until stopZoom() sends the same command with 0, while stepZoom()
// moves by one step per call.
void VyrCameraControl::startZoom(int direction)
{
    qCDebug(CameraControlLog) << "startZoom()" << direction;
    if (_vehicle && hasZoom()) {
        _sendCameraCommand(MAV_CMD_SET_CAMERA_ZOOM, false, ZOOM_TYPE_CONTINUOUS, float(direction));
    }
}

void VyrCameraControl::stopZoom()
{
    qCDebug(CameraControlLog) << "stopZoom()";
    if (_vehicle && hasZoom()) {
        _sendCameraCommand(MAV_CMD_SET_CAMERA_ZOOM, false, ZOOM_TYPE_CONTINUOUS, 0);
    }
}

void VyrCameraControl::setZoomLevel(qreal level)
{
    qCDebug(CameraControlLog) << "setZoomLevel()" << level;
    // NaN and infinity are refused, other values are bounded, so 130 goes out as 100. _zoomLevel
    // is not touched; it follows the camera's report in handleSettings().
    if (hasZoom() && std::isfinite(level)) {
        _sendCameraCommand(MAV_CMD_SET_CAMERA_ZOOM, false, ZOOM_TYPE_RANGE, float(qBound<qreal>(0.0, level, 100.0)));
    }
}

void VyrCameraControl::setFocusLevel(qreal level)
{
    qCDebug(CameraControlLog) << "setFocusLevel()" << level;
    // The same rule as for zoom: -5 goes out as 0, and _focusLevel waits for the camera's report.
    if (hasFocus() && std::isfinite(level)) {
        _sendCameraCommand(MAV_CMD_SET_CAMERA_FOCUS, false, FOCUS_TYPE_RANGE, float(qBound<qreal>(0.0, level, 100.0)));
    }
}

void VyrCameraControl::trackOnPosition(float posX, float posY)
{
    // The command carries the first four values, with the position third and fourth; all seven
    // appear in the log line.
    const float params[7] = { 0, 7, posX, posY, 0, 0, 0 };
    _sendCameraCommand(MAV_CMD_DO_DIGICAM_CONTROL, false, params[0], params[1], params[2], params[3]);
    const auto number = [](float value) { return QString::number(double(value), 'g', 7); };
    qDebug().noquote() << QStringLiteral("VyrCameraControl::trackOnPosition called - _compID = ") + QString::number(_compID)
                              + QStringLiteral(" cmd = ") + QString::number(int(MAV_CMD_DO_DIGICAM_CONTROL))
                              + QStringLiteral(" Param1 = ") + number(params[0]) + QStringLiteral(" param2 = ") + number(params[1])
                              + QStringLiteral(" param3 = ") + number(params[2]) + QStringLiteral(" param4 = ") + number(params[3])
                              + QStringLiteral(" param5 ") + number(params[4]) + QStringLiteral(" param 6 ") + number(params[5])
                              + QStringLiteral("param7 = ") + number(params[6]);
}

// ---- Reset and format ------------------------------------------------------------------------

void VyrCameraControl::resetSettings()
{
    if (_resetInProgress) {
        return;
    }
    qCDebug(CameraControlLog) << "resetSettings()";
    // _mavCommandResult() lifts this lock on acceptance, on refusal and when no answer comes; an
    // "in progress" result keeps it.
    _resetInProgress = true;
    _sendCameraCommand(MAV_CMD_RESET_CAMERA_SETTINGS, true, 1);
}

void VyrCameraControl::formatCard(int id)
{
    if (_resetInProgress) {
        return;
    }
    qCDebug(CameraControlLog) << "formatCard()";
    // A failed format is not sent again, as _mavCommandResult() has no retry case for it.
    _sendCameraCommand(MAV_CMD_STORAGE_FORMAT, true, float(id), 1);
}

// ---- Requests ------------------------------------------------------------------------------

void VyrCameraControl::_requestCameraSettings()
{
    qCDebug(CameraControlLog) << "_requestCameraSettings()";
    _sendCameraCommand(MAV_CMD_REQUEST_CAMERA_SETTINGS, false, 1);
}

void VyrCameraControl::_requestStorageInfo()
{
    qCDebug(CameraControlLog) << "_requestStorageInfo()";
    // Storage id 0 asks for all storages at once.
    _sendCameraCommand(MAV_CMD_REQUEST_STORAGE_INFORMATION, false, 0, 1);
}

void VyrCameraControl::_requestCaptureStatus()
{
    qCDebug(CameraControlLog) << "_requestCaptureStatus()";
    _sendCameraCommand(MAV_CMD_REQUEST_CAMERA_CAPTURE_STATUS, false, 1);
}

void VyrCameraControl::_requestAllParameters()
{
    for (auto it = _paramIOs.cbegin(); it != _paramIOs.cend(); ++it) {
        VyrCameraParamIO* io = it.value();
        if (!io) {
            qCritical() << "VyrParamIO is NULL" << it.key();
            continue;
        }
        // Each readable parameter is marked as unanswered and gets its own retry timer before the
        // single list request goes out, so one lost value does not need the whole list again.
        // Write-only parameters have no value to wait for.
        if (!io->fact()->writeOnly()) {
            io->_paramRequestReceived = false;
            io->_requestRetries       = 0;
            io->_paramRequestTimer.start(VyrCameraParamIO::kReadRetryMSecs);
        }
    }
    // The shared pointer keeps the link alive from packing to sending. Without a usable link the
    // list request is skipped, while the timers started above still run. A valid link came from
    // _vehicle, so _vehicle is not null inside the block.
    SharedLinkInterfacePtr link = _vehicle ? _vehicle->vehicleLinkManager()->primaryLink().lock() : SharedLinkInterfacePtr();
    if (link && link->mavlinkChannelIsSet()) {
        // Without the protocol object the sender id falls back to 255, the usual id of a ground
        // station.
        MAVLinkProtocol* protocol = _vehicle->toolbox() ? _vehicle->toolbox()->mavlinkProtocol() : nullptr;
        mavlink_message_t message;
        mavlink_msg_param_ext_request_list_pack_chan(static_cast<uint8_t>(protocol ? protocol->systemId() : 255),
                                                     MAV_COMP_ID_MISSIONPLANNER, link->mavlinkChannel(), &message,
                                                     static_cast<uint8_t>(_vehicle->id()), static_cast<uint8_t>(_compID));
        _vehicle->sendMessageOnLinkThreadSafe(link.get(), message);
    }
    qCDebug(CameraIOLogVerbose) << "Request all parameters";
}

void VyrCameraControl::_requestParamUpdates()
{
    // The loop works on a copy and the list is emptied first, so names added while the requests go
    // out are kept for the next round. An unknown name yields null and is passed over.
    const QStringList pending = _pendingUpdates;
    _pendingUpdates.clear();
    for (const QString& name : pending) {
        if (VyrCameraParamIO* io = _paramIOs.value(name)) {
            io->paramRequest(true);
        }
    }
}

// ---- Command results -------------------------------------------------------------------------

void VyrCameraControl::_mavCommandResult(int vehicleId, int component, int command, int result, bool noReponseFromVehicle)
{
    // The signal also brings answers meant for other components, so those are dropped first. Then
    // "in progress" and "accepted" return early, and the rest goes on to the reset check and the
    // retries. A refusal that is neither temporary nor "failed" still reaches the reset check but
    // is not retried.
    if (!_vehicle || vehicleId != _vehicle->id() || component != _compID) {
        return;
    }
    bool retry = false;
    if (noReponseFromVehicle) {
        qCDebug(CameraControlLog) << "No response for" << command;
        retry = true;
    } else if (result == MAV_RESULT_IN_PROGRESS) {
        // The final result is still to come, so counters and reset lock stay as they are.
        qCDebug(CameraControlLog) << "In progress response for" << command;
        return;
    } else if (result == MAV_RESULT_ACCEPTED) {
        switch (command) {
        case MAV_CMD_REQUEST_STORAGE_INFORMATION:
            _storageRetries = 0;
            break;
        case MAV_CMD_REQUEST_CAMERA_CAPTURE_STATUS:
            _captureRetries = 0;
            break;
        case MAV_CMD_RESET_CAMERA_SETTINGS:
            _resetInProgress = false;
            if (isBasic()) {
                _requestCameraSettings();
            } else {
                // A reset can change any value, so everything is read again, the settings 2 s
                // behind the parameters.
                _later(500, &VyrCameraControl::_requestAllParameters);
                _later(2500, &VyrCameraControl::_requestCameraSettings);
            }
            break;
        case MAV_CMD_IMAGE_START_CAPTURE:
            // Asks a second later how the photo went; that report replaces the status set by
            // takePhoto().
            _captureTimer.start(1000);
            break;
        case MAV_CMD_VIDEO_START_CAPTURE:
            _setVideoStatus(VIDEO_CAPTURE_STATUS_RUNNING);
            _captureTimer.start(1000);
            break;
        case MAV_CMD_VIDEO_STOP_CAPTURE:
            _setVideoStatus(VIDEO_CAPTURE_STATUS_STOPPED);
            _captureTimer.start(1000);
            break;
        default:
            break;
        }
        return;
    } else if (result == MAV_RESULT_TEMPORARILY_REJECTED) {
        qCDebug(CameraControlLog) << "Command temporarily rejected for" << command;
        retry = true;
    } else if (result == MAV_RESULT_FAILED) {
        qCDebug(CameraControlLog) << "Command failed for" << command;
        retry = true;
    } else {
        qCDebug(CameraControlLog) << "Bad response for" << command << result;
    }

    // A reset that did not go through must not lock the camera: it stays usable and the user
    // hears of it.
    if (command == MAV_CMD_RESET_CAMERA_SETTINGS && _resetInProgress) {
        _resetInProgress = false;
        VehicleUserFeedback::instance()->showAppMessage(tr("The camera did not reset its settings."));
        return;
    }
    if (!retry) {
        return;
    }
    switch (command) {
    case MAV_CMD_REQUEST_STORAGE_INFORMATION:
        // Failures 1 and 2 plan another request and failure 3 gives up, so a series has at most
        // three sends. An accepted answer sets the count back to 0.
        if (++_storageRetries < 3) {
            _later(500, &VyrCameraControl::_requestStorageInfo);
        } else {
            qCDebug(CameraControlLog) << "Giving up requesting storage status";
        }
        break;
    case MAV_CMD_REQUEST_CAMERA_CAPTURE_STATUS:
        if (++_captureRetries < 3) {
            _captureTimer.start(500);
        } else {
            qCDebug(CameraControlLog) << "Giving up requesting capture status";
        }
        break;
    case MAV_CMD_IMAGE_START_CAPTURE:
    case MAV_CMD_IMAGE_STOP_CAPTURE:
        // The capture command itself is not repeated. The camera is asked for its capture status,
        // which tells whether it started or stopped. Failed status requests use the same counter.
        if (++_captureRetries < 3) {
            _captureTimer.start(1000);
        } else {
            qCDebug(CameraControlLog) << "Giving up start/stop image capture";
            _setPhotoStatus(PHOTO_CAPTURE_IDLE);
        }
        break;
    default:
        break;
    }
}

// ---- Messages ------------------------------------------------------------------------------

bool VyrCameraControl::capacityToMiB(float value, quint32* out)
{
    // Compared as double because the largest quint32, 4294967295, has no exact float: rounded up
    // to 4294967296 it would admit a value whose cast is undefined. A refused value leaves *out
    // untouched; 1500.9 becomes 1500.
    if (!std::isfinite(value) || value < 0.0f || double(value) > double(std::numeric_limits<quint32>::max())) {
        return false;
    }
    *out = static_cast<quint32>(value);
    return true;
}

void VyrCameraControl::handleSettings(const mavlink_camera_settings_t& settings)
{
    qCDebug(CameraControlLog) << "handleSettings() Mode:" << settings.mode_id;
    // Checked before the cast, so an unknown number from the camera becomes undefined and not an
    // enum value without a name.
    if (settings.mode_id <= CAM_MODE_SURVEY) {
        _setCameraMode(static_cast<CameraMode>(settings.mode_id));
    } else {
        _setCameraMode(CAM_MODE_UNDEFINED);
    }
    // A camera that does not know its zoom sends NaN, and the last known level then stays. NaN
    // differs from every number, so without the check each such report would signal a change.
    // Focus follows the same rule.
    if (std::isfinite(settings.zoomLevel) && qreal(settings.zoomLevel) != _zoomLevel) {
        _zoomLevel = qreal(settings.zoomLevel);
        emit zoomLevelChanged();
    }
    if (std::isfinite(settings.focusLevel) && qreal(settings.focusLevel) != _focusLevel) {
        _focusLevel = qreal(settings.focusLevel);
        emit focusLevelChanged();
    }
}

void VyrCameraControl::handleStorageInfo(const mavlink_storage_information_t& st)
{
    qCDebug(CameraControlLog) << "handleStorageInfo:" << st.available_capacity << st.status << st.storage_count
                              << st.storage_id << st.total_capacity << st.used_capacity;
    // Capacities count only while the storage is ready. In other states the last figures stay, but
    // the status itself is still updated below.
    if (st.status == STORAGE_READY) {
        quint32 total = 0;
        if (capacityToMiB(st.total_capacity, &total) && total != _storageTotal) {
            _storageTotal = total;
            emit storageTotalChanged();
        }
        quint32 free = 0;
        if (capacityToMiB(st.available_capacity, &free) && free != _storageFree) {
            _storageFree = free;
            emit storageFreeChanged();
        }
    }
    if (st.status != _storageStatus) {
        _storageStatus = static_cast<StorageStatus>(st.status);
        emit storageStatusChanged();
    }
}

void VyrCameraControl::handleBatteryStatus(const mavlink_battery_status_t& bs)
{
    qCDebug(CameraControlLog) << "handleBatteryStatus:" << bs.battery_remaining;
    // In MAVLink -1 stands for an unknown charge; it is ignored, so the last known percentage
    // stays.
    if (bs.battery_remaining >= 0 && bs.battery_remaining != _batteryRemaining) {
        _batteryRemaining = bs.battery_remaining;
        emit batteryRemainingChanged();
    }
}

// The order matters: the statuses are set before the poll delay and the interval test read them,
// and _setImageCount() comes last because the comparison needs the old count.
void VyrCameraControl::handleCaptureStatus(const mavlink_camera_capture_status_t& cap)
{
    qCDebug(CameraControlLog) << "handleCaptureStatus by camera comp_id " << _compID << " :" << cap.available_capacity
                              << cap.image_interval << cap.image_status << cap.recording_time_ms << cap.video_status
                              << cap.image_count;
    quint32 free = 0;
    if (capacityToMiB(cap.available_capacity, &free) && free != _storageFree) {
        _storageFree = free;
        emit storageFreeChanged();
    }
    if (cap.recording_time_ms != 0) {
        _recordTime = cap.recording_time_ms;
        // The local clock counts on from the camera's figure (monotonic, never the time of day).
        _recordStartMSecs = ProtocolTimeSource::instance()->monotonicMSecs() - qint64(cap.recording_time_ms);
        emit recordTimeChanged();
    }
    // A video status above 1 or an image status above 3 is outside the known states and becomes
    // undefined.
    _setVideoStatus(cap.video_status <= 1 ? static_cast<VideoStatus>(cap.video_status) : VIDEO_CAPTURE_STATUS_UNDEFINED);
    _setPhotoStatus(cap.image_status <= 3 ? static_cast<PhotoStatus>(cap.image_status) : PHOTO_CAPTURE_STATUS_UNDEFINED);

    // Asks again after 5 s while recording and after 1 s while a single photo is not done;
    // otherwise no further request is planned here.
    if (_videoStatus == VIDEO_CAPTURE_STATUS_RUNNING) {
        _captureTimer.start(5000);
    } else if (_photoStatus != PHOTO_CAPTURE_IDLE && _photoMode == PHOTO_CAPTURE_SINGLE) {
        _captureTimer.start(1000);
    }
    const bool interval = _photoStatus == PHOTO_CAPTURE_INTERVAL_IDLE || _photoStatus == PHOTO_CAPTURE_INTERVAL_IN_PROGRESS;
    const int count = cap.image_count < 0 ? 0 : cap.image_count;
    // With 4 images known, a report of 5 grabs one still and a second report of 5 none; a jump
    // from 4 to 7 also grabs just one.
    if (interval && count > _imageCount) {
        // One still per new image of the time-lapse, not one per status report.
        if (VyrCameraFrameGrabber* grabber = VyrCameraFrameGrabber::instance()) {
            QString savePath;
            if (_vehicle && _vehicle->toolbox() && _vehicle->toolbox()->settingsManager()) {
                savePath = _vehicle->toolbox()->settingsManager()->appSettings()->savePath()->rawValue().toString();
            }
            if (savePath.isEmpty()) {
                grabber->grabImage(QString());
            } else {
                const QString folder = savePath + QStringLiteral("/Photo");
                // Creates missing parent folders as well and does nothing when the folder is
                // already there.
                QDir().mkpath(folder);
                const QDateTime now = ProtocolTimeSource::instance()->currentDateTime();
                // Milliseconds keep stills in quick succession apart, and dots in place of colons
                // keep the name valid on Windows.
                grabber->grabImage(folder + QLatin1Char('/') + now.toString(QStringLiteral("yyyy-MM-dd_hh.mm.ss.zzz"))
                                   + QStringLiteral(".jpg"));
            }
        }
    }
    _setImageCount(count);
}

void VyrCameraControl::handleImageCaptured(const mavlink_camera_image_captured_t& captured)
{
    qCDebug(CameraControlLog) << "image_captured received from camera comp_id " << _compID << captured.image_index
                              << captured.capture_result << captured.camera_id << captured.lat << captured.lon << captured.alt;
    // The index counts from 0, so index 4 means 5 images. The upper bound keeps the + 1 from
    // overflowing; failed captures and negative indices leave the count alone.
    if (captured.capture_result == 1 && captured.image_index >= 0 && captured.image_index < std::numeric_limits<int>::max()) {
        _setImageCount(captured.image_index + 1);
    } else {
        qCDebug(CameraControlLog) << "received image_captrured msg ignored as capture_result in the message != 1  ";
    }
}

// Signals on each call, changed or not, and the count may also fall, since the camera's figure is
// taken as it is.
void VyrCameraControl::_setImageCount(int count)
{
    _imageCount = count;
    qCDebug(CameraControlLog) << "VyrCameraControl::_setImageCount for camera comp_id " << _compID << " image_count=" << count;
    emit imageCountChanged();
}

void VyrCameraControl::saveImageCountAtMissionStart()
{
    _imageCountAtMissionStart = imageCount();
    qCDebug(CameraControlLog) << "saveImageCountAtMissionStart() for camera comp_id " << _compID
                              << " _imageCountAtMissionStart=" << _imageCountAtMissionStart;
}

// ---- Parameters ----------------------------------------------------------------------------

VyrCameraParamIO* VyrCameraControl::_addCameraParameter(Fact* fact, bool hasControl)
{
    // The control becomes the fact's owner. The fact's name is the key for messages from the
    // camera, so it must match the name sent there; adding a name twice replaces the earlier entry
    // in _paramIOs.
    fact->setParent(this);
    _addFact(fact, fact->name());
    auto* io = new VyrCameraParamIO(this, fact, _vehicle);
    _paramIOs.insert(fact->name(), io);
    if (hasControl) {
        _controlNames.append(fact->name());
    }
    return io;
}

QString VyrCameraControl::_paramNameOf(const char* paramId) const
{
    // The wire carries the first 16 bytes of a name: a longer name is found by its start.
    const QString name = fieldText(paramId, 16);
    // A full match goes first, so a name of exactly 16 bytes is not mistaken for the start of a
    // longer one. A name found neither way is returned as read, and the callers log it as unknown.
    if (_paramIOs.contains(name)) {
        return name;
    }
    for (auto it = _paramIOs.cbegin(); it != _paramIOs.cend(); ++it) {
        // The limit counts bytes, hence UTF-8: CAM_VIDEO_RESOLUTION arrives as CAM_VIDEO_RESOLU
        // and is found by those 16 bytes. If two long names share them, the first in the map's
        // order is taken.
        const QByteArray full = it.key().toUtf8();
        if (full.size() > 16 && full.left(16) == QByteArray(paramId, 16)) {
            return it.key();
        }
    }
    return name;
}

void VyrCameraControl::handleParamAck(const mavlink_param_ext_ack_t& ack)
{
    const QString name = _paramNameOf(ack.param_id);
    // contains() tells an unknown name from an entry that holds null; value() alone gives null for
    // both.
    if (!_paramIOs.contains(name)) {
        qCWarning(CameraControlLog) << "Received PARAM_EXT_ACK for unknown param:" << name;
        return;
    }
    if (VyrCameraParamIO* io = _paramIOs.value(name)) {
        io->handleParamAck(ack);
    } else {
        qCritical() << "VyrParamIO is NULL" << name;
    }
}

void VyrCameraControl::handleParamValue(const mavlink_param_ext_value_t& value)
{
    const QString name = _paramNameOf(value.param_id);
    if (!_paramIOs.contains(name)) {
        qCWarning(CameraControlLog) << "Received PARAM_EXT_VALUE for unknown param:" << name;
        return;
    }
    if (VyrCameraParamIO* io = _paramIOs.value(name)) {
        io->handleParamValue(value);
    } else {
        qCritical() << "VyrParamIO is NULL" << name;
    }
}

void VyrCameraControl::_paramDone()
{
    // One parameter still waiting, or a null entry, puts off completion. _paramComplete stays set,
    // so reading the parameters again after a reset does not repeat parametersReady or the stream
    // check.
    for (VyrCameraParamIO* io : qAsConst(_paramIOs)) {
        if (!io || !io->done()) {
            return;
        }
    }
    if (!_paramComplete) {
        _paramComplete = true;
        emit parametersReady();
        _checkForVideoStreams();
    }
}

bool VyrCameraControl::incomingParameter(Fact* fact, QVariant& newValue)
{
    // Accepts each value as it came; newValue is a writable reference, but nothing is written to
    // it.
    Q_UNUSED(fact)
    Q_UNUSED(newValue)
    return true;
}

bool VyrCameraControl::validateParameter(Fact* fact, QVariant& newValue)
{
    Q_UNUSED(fact)
    Q_UNUSED(newValue)
    return true;
}

// ---- Settings and texts --------------------------------------------------------------------

void VyrCameraControl::setThermalMode(ThermalViewMode mode)
{
    // Values outside the enum are dropped before they reach the settings. Writing a uint matches
    // the toUInt() read in the constructor.
    if (mode < THERMAL_OFF || mode > THERMAL_PIP) {
        return;
    }
    QSettings().setValue(kThermalModeKey, uint(mode));
    _thermalMode = mode;
    emit thermalModeChanged();
}

void VyrCameraControl::setThermalOpacity(double value)
{
    if (!std::isfinite(value)) {
        return;
    }
    value = qBound(0.0, value, 100.0);
    // After 85.0 a value of 85.05 is neither stored nor signalled. The comparison is with the kept
    // value, so a slow drag gets through once it is more than 0.1 away.
    if (std::fabs(value - _thermalOpacity) > 0.1) {
        _thermalOpacity = value;
        QSettings().setValue(kThermalOpacityKey, value);
        emit thermalOpacityChanged();
    }
}

QStringList VyrCameraControl::activeSettings() const
{
    qCDebug(CameraControlLog) << "Active:" << _activeSettings;
    return _activeSettings;
}

QString VyrCameraControl::storageFreeStr() const
{
    return VyrMapEngine::formatMegabyteSize(_storageFree);
}

QString VyrCameraControl::batteryRemainingStr() const
{
    // A negative number means that no charge is known and gives empty text; 0 counts as known and
    // is shown.
    if (_batteryRemaining < 0) {
        return QString();
    }
    return QLocale().toString(_batteryRemaining) + QStringLiteral(" %");
}

Fact* VyrCameraControl::_activeFact(const QString& name)
{
    // Null until the parameters are complete, while the setting is not active, or when the camera
    // lacks it, so callers must expect null. factExists() goes first so that getFact() is not
    // asked for an unknown name.
    return _paramComplete && _activeSettings.contains(name) && factExists(name) ? getFact(name) : nullptr;
}

// These getters can turn from a fact to null and back as _activeSettings changes.
Fact* VyrCameraControl::exposureMode() { return _activeFact(QStringLiteral("CAM_EXPMODE")); }
Fact* VyrCameraControl::ev()           { return _activeFact(QStringLiteral("CAM_EV")); }
Fact* VyrCameraControl::iso()          { return _activeFact(QStringLiteral("CAM_ISO")); }
Fact* VyrCameraControl::shutterSpeed() { return _activeFact(QStringLiteral("CAM_SHUTTERSPD")); }
Fact* VyrCameraControl::aperture()     { return _activeFact(QStringLiteral("CAM_APERTURE")); }
Fact* VyrCameraControl::wb()           { return _activeFact(QStringLiteral("CAM_WBMODE")); }

Fact* VyrCameraControl::mode()
{
    // Unlike the getters above, this does not look at _activeSettings, so the mode can be reached
    // even when it is not listed there.
    return _paramComplete && factExists(QStringLiteral("CAM_MODE")) ? getFact(QStringLiteral("CAM_MODE")) : nullptr;
}
