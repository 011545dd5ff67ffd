#pragma once

#include "MAVLinkLib.h"
#include "MockCommandResponder.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

class MockVehiclePeer;

/// A scripted MAVLink camera on a MockVehiclePeer (usually component 100 of the vehicle's system,
/// on the vehicle's link): it answers the camera requests (CAMERA_INFORMATION, CAMERA_SETTINGS,
/// STORAGE_INFORMATION, CAMERA_CAPTURE_STATUS, BATTERY_STATUS) with the state held here, keeps
/// extended parameters (PARAM_EXT_REQUEST_LIST, PARAM_EXT_REQUEST_READ and PARAM_EXT_SET answered
/// with PARAM_EXT_VALUE and PARAM_EXT_ACK) and records every command. Single commands can be
/// scripted to fail or stay silent through commands(), parameters to refuse, stay silent or
/// answer "in progress". Its video streams answer MAV_CMD_REQUEST_VIDEO_STREAM_INFORMATION (0 for
/// all) and MAV_CMD_REQUEST_VIDEO_STREAM_STATUS.
class MockCameraResponder
{
public:
    explicit MockCameraResponder(MockVehiclePeer* peer);
    ~MockCameraResponder();

    /// The command side: scripts per command (answer, ignore) and the received commands.
    MockCommandResponder& commands() { return _commands; }

    // State reported by the camera
    mavlink_camera_information_t    info{};
    mavlink_camera_settings_t       settings{};
    mavlink_storage_information_t   storage{};
    mavlink_camera_capture_status_t capture{};
    int8_t                          batteryRemaining = -1;
    /// When true an accepted IMAGE_START_CAPTURE moves the capture status to in progress and an
    /// accepted stop back to idle; VIDEO_START/STOP_CAPTURE set the video status.
    bool                            followCommands = true;

    /// Fills info with flags, names, a definition URI and version.
    void setInfo(uint32_t flags, const QByteArray& vendor, const QByteArray& model, const QByteArray& uri = QByteArray(),
                 uint16_t definitionVersion = 0, uint32_t firmwareVersion = 0);

    /// The announced video streams; count is filled in as streams.count() when sent.
    QList<mavlink_video_stream_information_t> streams;
    /// False: stream information or status requests are acknowledged but not answered.
    bool                            answerStreamInfo   = true;
    bool                            answerStreamStatus = true;
    /// Appends a stream (flags: VIDEO_STREAM_STATUS_FLAGS, 2 thermal).
    void addStream(uint8_t streamId, const QByteArray& name, const QByteArray& uri, uint8_t type = VIDEO_STREAM_TYPE_RTSP,
                   uint16_t flags = VIDEO_STREAM_STATUS_FLAGS_RUNNING, uint16_t width = 1280, uint16_t height = 720,
                   uint16_t hfov = 90);
    /// VIDEO_STREAM_INFORMATION of the stream at index; VIDEO_STREAM_STATUS from its values.
    void sendStreamInformation(int index);
    void sendStreamStatus(int index);

    // Messages sent on their own
    void sendCameraInformation();
    void sendCaptureStatus();
    void sendStorageInformation();
    void sendBatteryStatus();
    void sendSettings();
    void sendImageCaptured(int32_t imageIndex, int8_t captureResult);
    void sendParamValue(const QString& name, const QByteArray& value128, uint8_t type);

    // Extended parameters
    enum ParamScript { ParamAccept, ParamFail, ParamUnsupported, ParamInProgress, ParamSilent };
    /// A parameter with its 128 value bytes and MAV_PARAM_EXT_TYPE.
    void setParam(const QString& name, const QByteArray& value128, uint8_t type);
    QByteArray paramValue(const QString& name) const { return _params.value(name).value; }
    void setParamScript(ParamScript script) { _paramScript = script; }
    /// Whether reads are answered.
    void setAnswerReads(bool answer) { _answerReads = answer; }
    int  paramSets() const      { return _paramSets; }
    int  paramReads() const     { return _paramReads; }
    int  paramLists() const     { return _paramLists; }
    QList<mavlink_param_ext_set_t> receivedSets() const { return _sets; }

private:
    struct Param {
        QByteArray value;
        uint8_t    type = 0;
    };

    bool _reply(const mavlink_command_long_t& command, mavlink_message_t* reply);
    void _handleParamExt(const mavlink_message_t& message);
    void _send(mavlink_message_t message);

    MockVehiclePeer*        _peer;
    MockCommandResponder    _commands;
    QMap<QString, Param>    _params;
    ParamScript             _paramScript = ParamAccept;
    bool                    _answerReads = true;
    int                     _paramSets   = 0;
    int                     _paramReads  = 0;
    int                     _paramLists  = 0;
    QList<mavlink_param_ext_set_t> _sets;
};
