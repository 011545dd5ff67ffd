#pragma once

#include "MAVLinkLib.h"
#include "ProtocolTimeSource.h"
#include "ProtocolTimer.h"
#include "VyrComponentControl.h"

#include <QDomNode>
#include <QDomNodeList>
#include <QList>
#include <QLoggingCategory>
#include <QMap>
#include <QSize>
#include <QSizeF>
#include <QStringList>
#include <QVariant>

class Fact;
class QmlObjectListModel;
class VyrVideoStreamInfo;
class Vehicle;
class VyrCameraParamIO;
class VyrCameraOptionExclusion;
class VyrCameraOptionRange;

Q_DECLARE_LOGGING_CATEGORY(CameraControlLog)

/// The ground side of one MAVLink camera component: identity and capabilities from
/// CAMERA_INFORMATION, photo and video modes, photo and time-lapse capture, video recording with a
/// running record time, zoom and focus, storage, capture status and battery polling, reset and
/// format, thermal view settings and image counts. Its settings from the camera definition file
/// are Facts, each kept in step with the camera by one VyrCameraParamIO. Every timer runs on the
/// protocol time source.
class VyrCameraControl : public VyrComponentControl
{
    Q_OBJECT

public:
    enum CameraMode {
        CAM_MODE_UNDEFINED = -1,
        CAM_MODE_PHOTO     = 0,
        CAM_MODE_VIDEO     = 1,
        CAM_MODE_SURVEY    = 2,
    };
    Q_ENUM(CameraMode)

    enum VideoStatus {
        VIDEO_CAPTURE_STATUS_STOPPED   = 0,
        VIDEO_CAPTURE_STATUS_RUNNING   = 1,
        VIDEO_CAPTURE_STATUS_LAST      = 2,
        VIDEO_CAPTURE_STATUS_UNDEFINED = 255,
    };
    Q_ENUM(VideoStatus)

    enum PhotoStatus {
        PHOTO_CAPTURE_IDLE                 = 0,
        PHOTO_CAPTURE_IN_PROGRESS          = 1,
        PHOTO_CAPTURE_INTERVAL_IDLE        = 2,
        PHOTO_CAPTURE_INTERVAL_IN_PROGRESS = 3,
        PHOTO_CAPTURE_LAST                 = 4,
        PHOTO_CAPTURE_STATUS_UNDEFINED     = 255,
    };
    Q_ENUM(PhotoStatus)

    enum PhotoMode {
        PHOTO_CAPTURE_SINGLE    = 0,
        PHOTO_CAPTURE_TIMELAPSE = 1,
    };
    Q_ENUM(PhotoMode)

    enum StorageStatus {
        STORAGE_EMPTY         = 0,
        STORAGE_UNFORMATTED   = 1,
        STORAGE_READY         = 2,
        STORAGE_NOT_SUPPORTED = 3,
    };
    Q_ENUM(StorageStatus)

    enum ThermalViewMode {
        THERMAL_OFF   = 0,
        THERMAL_BLEND = 1,
        THERMAL_FULL  = 2,
        THERMAL_PIP   = 3,
    };
    Q_ENUM(ThermalViewMode)

    // Video streams: found with VIDEO_STREAM_INFORMATION once the parameters are complete, one
    // VyrVideoStreamInfo each; the non-thermal ones are offered by name and chosen by stream id.
    Q_PROPERTY(QmlObjectListModel*  streams               READ streams               NOTIFY streamsChanged)
    Q_PROPERTY(QStringList          streamLabels          READ streamLabels          NOTIFY streamLabelsChanged)
    Q_PROPERTY(int                  currentStream         READ currentStream         WRITE setCurrentStream NOTIFY currentStreamChanged)
    Q_PROPERTY(VyrVideoStreamInfo*  currentStreamInstance READ currentStreamInstance NOTIFY currentStreamChanged)
    Q_PROPERTY(VyrVideoStreamInfo*  thermalStreamInstance READ thermalStreamInstance NOTIFY thermalStreamChanged)
    Q_PROPERTY(bool                 autoStream            READ autoStream            NOTIFY autoStreamChanged)

public:
    /// Wait for the first stream information, then between requests for missing streams.
    static constexpr int kStreamInfoFirstMSecs    = 2000;
    static constexpr int kStreamInfoNextMSecs     = 1000;
    /// Wait for a VIDEO_STREAM_STATUS before it is asked again.
    static constexpr int kStreamStatusMSecs       = 1000;
    /// Unanswered status requests of one stream before the control stops asking.
    static constexpr int kMaxStreamStatusRequests = 3;
    /// Timeouts per announced stream before the stream discovery gives up.
    static constexpr int kStreamInfoTriesPerStream = 3;

    virtual QmlObjectListModel* streams()               { return _streams; }
    virtual QStringList         streamLabels() const    { return _streamLabels; }
    virtual int                 currentStream() const   { return _currentStream; }
    /// Selects the stream of label index stream: stops the old one, starts the new one and asks
    /// for its status.
    Q_INVOKABLE virtual void    setCurrentStream(int stream);
    Q_INVOKABLE virtual void    stopStream();
    Q_INVOKABLE virtual void    resumeStream();
    /// The stream of the current label (by stream id), null when none; never a thermal stream.
    virtual VyrVideoStreamInfo* currentStreamInstance();
    /// The first thermal stream, null when none.
    virtual VyrVideoStreamInfo* thermalStreamInstance();
    /// The camera streams video and at least one stream is known.
    virtual bool                autoStream() const;
    virtual void handleVideoInfo(const mavlink_video_stream_information_t* info);
    virtual void handleVideoStatus(const mavlink_video_stream_status_t* status);

signals:
    void streamsChanged();
    void currentStreamChanged();
    void thermalStreamChanged();
    void autoStreamChanged();
    void streamLabelsChanged();

public slots:
    virtual void _checkForVideoStreams();

protected slots:
    virtual void _streamTimeout();
    virtual void _streamStatusTimeout();

protected:
    virtual void _requestStreamInfo(uint8_t streamID);
    virtual void _requestStreamStatus(uint8_t streamID);
    virtual VyrVideoStreamInfo* _findStream(uint8_t streamID, bool report = true);
    virtual VyrVideoStreamInfo* _findStream(const QString& name);
    /// A camera mode change asks for the current stream's status again.
    void _streamModeChanged();
    /// The vehicle's camera manager tells the video manager to read the streams again.
    void _notifyStreamChanged();

    QmlObjectListModel*             _streams;
    QStringList                     _streamLabels;
    QList<uint8_t>                  _streamLabelIds;        ///< stream id of each label
    int                             _currentStream          = 0;
    int                             _expectedStreamCount    = 1;
    int                             _streamInfoRequests     = 0;
    int                             _streamStatusRequests   = 0;
    ProtocolTimer                   _streamInfoTimer;
    ProtocolTimer                   _streamStatusTimer;

public:

    Q_PROPERTY(int          version             READ version            NOTIFY infoChanged)
    Q_PROPERTY(QString      modelName           READ modelName          NOTIFY infoChanged)
    Q_PROPERTY(QString      vendor              READ vendor             NOTIFY infoChanged)
    Q_PROPERTY(QString      firmwareVersion     READ firmwareVersion    NOTIFY infoChanged)
    Q_PROPERTY(qreal        focalLength         READ focalLength        NOTIFY infoChanged)
    Q_PROPERTY(QSizeF       sensorSize          READ sensorSize         NOTIFY infoChanged)
    Q_PROPERTY(QSize        resolution          READ resolution         NOTIFY infoChanged)
    Q_PROPERTY(bool         capturesVideo       READ capturesVideo      NOTIFY infoChanged)
    Q_PROPERTY(bool         capturesPhotos      READ capturesPhotos     NOTIFY infoChanged)
    Q_PROPERTY(bool         hasModes            READ hasModes           NOTIFY infoChanged)
    Q_PROPERTY(bool         hasZoom             READ hasZoom            NOTIFY infoChanged)
    Q_PROPERTY(bool         hasFocus            READ hasFocus           NOTIFY infoChanged)
    Q_PROPERTY(bool         hasVideoStream      READ hasVideoStream     NOTIFY infoChanged)
    Q_PROPERTY(bool         photosInVideoMode   READ photosInVideoMode  NOTIFY infoChanged)
    Q_PROPERTY(bool         videoInPhotoMode    READ videoInPhotoMode   NOTIFY infoChanged)
    Q_PROPERTY(bool         isBasic             READ isBasic            NOTIFY infoChanged)
    Q_PROPERTY(quint32      storageFree         READ storageFree        NOTIFY storageFreeChanged)
    Q_PROPERTY(QString      storageFreeStr      READ storageFreeStr     NOTIFY storageFreeChanged)
    Q_PROPERTY(quint32      storageTotal        READ storageTotal       NOTIFY storageTotalChanged)
    Q_PROPERTY(int          batteryRemaining    READ batteryRemaining   NOTIFY batteryRemainingChanged)
    Q_PROPERTY(QString      batteryRemainingStr READ batteryRemainingStr NOTIFY batteryRemainingChanged)
    Q_PROPERTY(bool         paramComplete       READ paramComplete      NOTIFY parametersReady)
    Q_PROPERTY(qreal        zoomLevel           READ zoomLevel          WRITE setZoomLevel  NOTIFY zoomLevelChanged)
    Q_PROPERTY(qreal        focusLevel          READ focusLevel         WRITE setFocusLevel NOTIFY focusLevelChanged)
    Q_PROPERTY(Fact*        exposureMode        READ exposureMode       NOTIFY parametersReady)
    Q_PROPERTY(Fact*        ev                  READ ev                 NOTIFY parametersReady)
    Q_PROPERTY(Fact*        iso                 READ iso                NOTIFY parametersReady)
    Q_PROPERTY(Fact*        shutterSpeed        READ shutterSpeed       NOTIFY parametersReady)
    Q_PROPERTY(Fact*        aperture            READ aperture           NOTIFY parametersReady)
    Q_PROPERTY(Fact*        wb                  READ wb                 NOTIFY parametersReady)
    Q_PROPERTY(Fact*        mode                READ mode               NOTIFY parametersReady)
    Q_PROPERTY(QStringList  activeSettings      READ activeSettings     NOTIFY activeSettingsChanged)
    Q_PROPERTY(VideoStatus  videoStatus         READ videoStatus        NOTIFY videoStatusChanged)
    Q_PROPERTY(PhotoStatus  photoStatus         READ photoStatus        NOTIFY photoStatusChanged)
    Q_PROPERTY(CameraMode   cameraMode          READ cameraMode         WRITE setCameraMode NOTIFY cameraModeChanged)
    Q_PROPERTY(StorageStatus storageStatus      READ storageStatus      NOTIFY storageStatusChanged)
    Q_PROPERTY(qreal        photoLapse          READ photoLapse         WRITE setPhotoLapse      NOTIFY photoLapseChanged)
    Q_PROPERTY(int          photoLapseCount     READ photoLapseCount    WRITE setPhotoLapseCount NOTIFY photoLapseCountChanged)
    Q_PROPERTY(PhotoMode    photoMode           READ photoMode          WRITE setPhotoMode       NOTIFY photoModeChanged)
    Q_PROPERTY(quint32      recordTime          READ recordTime         NOTIFY recordTimeChanged)
    Q_PROPERTY(QString      recordTimeStr       READ recordTimeStr      NOTIFY recordTimeChanged)
    Q_PROPERTY(ThermalViewMode thermalMode      READ thermalMode        WRITE setThermalMode    NOTIFY thermalModeChanged)
    Q_PROPERTY(double       thermalOpacity      READ thermalOpacity     WRITE setThermalOpacity NOTIFY thermalOpacityChanged)
    Q_PROPERTY(int          imageCount          READ imageCount         NOTIFY imageCountChanged)

    /// Milliseconds between record clock updates while recording.
    static constexpr int kRecordTickMSecs = 333;

    VyrCameraControl(const mavlink_camera_information_t* info, Vehicle* vehicle, int compID, QObject* parent = nullptr);
    ~VyrCameraControl() override;

    const mavlink_camera_information_t& cameraInfo() const { return _cameraInfo; }

    Q_INVOKABLE virtual void setVideoMode();
    Q_INVOKABLE virtual void setPhotoMode();
    virtual void setPhotoMode(PhotoMode mode);
    Q_INVOKABLE virtual void toggleMode();
    Q_INVOKABLE virtual bool takePhoto();
    Q_INVOKABLE virtual bool stopTakePhoto();
    Q_INVOKABLE virtual bool startVideo();
    Q_INVOKABLE virtual bool stopVideo();
    Q_INVOKABLE virtual bool toggleVideo();
    Q_INVOKABLE virtual void resetSettings();
    Q_INVOKABLE virtual void formatCard(int id = 1);
    Q_INVOKABLE virtual void stepZoom(int direction);
    Q_INVOKABLE virtual void startZoom(int direction);
    Q_INVOKABLE virtual void stopZoom();
    Q_INVOKABLE virtual void trackOnPosition(float posX, float posY);

    virtual int         version() const             { return _version; }
    virtual QString     modelName() const           { return _modelName; }
    virtual QString     vendor() const              { return _vendor; }
    virtual QString     firmwareVersion() const;
    virtual qreal       focalLength() const         { return qreal(_cameraInfo.focal_length); }
    virtual QSizeF      sensorSize() const          { return QSizeF(qreal(_cameraInfo.sensor_size_h), qreal(_cameraInfo.sensor_size_v)); }
    virtual QSize       resolution() const          { return QSize(_cameraInfo.resolution_h, _cameraInfo.resolution_v); }
    virtual bool        capturesVideo() const       { return _cameraInfo.flags & CAMERA_CAP_FLAGS_CAPTURE_VIDEO; }
    virtual bool        capturesPhotos() const      { return _cameraInfo.flags & CAMERA_CAP_FLAGS_CAPTURE_IMAGE; }
    virtual bool        hasModes() const            { return _cameraInfo.flags & CAMERA_CAP_FLAGS_HAS_MODES; }
    virtual bool        hasZoom() const             { return _cameraInfo.flags & CAMERA_CAP_FLAGS_HAS_BASIC_ZOOM; }
    virtual bool        hasFocus() const            { return _cameraInfo.flags & CAMERA_CAP_FLAGS_HAS_BASIC_FOCUS; }
    virtual bool        hasVideoStream() const      { return _cameraInfo.flags & CAMERA_CAP_FLAGS_HAS_VIDEO_STREAM; }
    virtual bool        photosInVideoMode() const   { return _cameraInfo.flags & CAMERA_CAP_FLAGS_CAN_CAPTURE_IMAGE_IN_VIDEO_MODE; }
    virtual bool        videoInPhotoMode() const    { return _cameraInfo.flags & CAMERA_CAP_FLAGS_CAN_CAPTURE_VIDEO_IN_IMAGE_MODE; }
    virtual bool        isBasic() const             { return _controlNames.isEmpty(); }
    virtual VideoStatus videoStatus() const         { return _videoStatus; }
    virtual PhotoStatus photoStatus() const         { return _photoStatus; }
    virtual PhotoMode   photoMode() const           { return _photoMode; }
    virtual qreal       photoLapse() const          { return _photoLapse; }
    virtual int         photoLapseCount() const     { return _photoLapseCount; }
    virtual CameraMode  cameraMode() const          { return _cameraMode; }
    virtual StorageStatus storageStatus() const     { return _storageStatus; }
    virtual QStringList activeSettings() const;
    virtual quint32     storageFree() const         { return _storageFree; }
    virtual QString     storageFreeStr() const;
    virtual quint32     storageTotal() const        { return _storageTotal; }
    virtual int         batteryRemaining() const    { return _batteryRemaining; }
    virtual QString     batteryRemainingStr() const;
    virtual bool        paramComplete() const       { return _paramComplete; }
    virtual qreal       zoomLevel() const           { return _zoomLevel; }
    virtual qreal       focusLevel() const          { return _focusLevel; }
    virtual quint32     recordTime() const          { return _recordTime; }
    virtual QString     recordTimeStr() const;
    virtual Fact*       exposureMode();
    virtual Fact*       ev();
    virtual Fact*       iso();
    virtual Fact*       shutterSpeed();
    virtual Fact*       aperture();
    virtual Fact*       wb();
    virtual Fact*       mode();
    virtual ThermalViewMode thermalMode() const     { return _thermalMode; }
    virtual void        setThermalMode(ThermalViewMode mode);
    virtual double      thermalOpacity() const      { return _thermalOpacity; }
    virtual void        setThermalOpacity(double value);

    virtual void setZoomLevel(qreal level);
    virtual void setFocusLevel(qreal level);
    virtual void setCameraMode(CameraMode mode);
    virtual void setPhotoLapse(qreal interval);
    virtual void setPhotoLapseCount(int count);

    virtual void handleSettings(const mavlink_camera_settings_t& settings);
    virtual void handleCaptureStatus(const mavlink_camera_capture_status_t& capStatus);
    virtual void handleParamAck(const mavlink_param_ext_ack_t& ack);
    virtual void handleParamValue(const mavlink_param_ext_value_t& value);
    virtual void handleStorageInfo(const mavlink_storage_information_t& st);
    virtual void handleBatteryStatus(const mavlink_battery_status_t& bs);
    virtual void handleImageCaptured(const mavlink_camera_image_captured_t& captured);

    virtual int  imageCount() const                 { return _imageCount; }
    virtual void saveImageCountAtMissionStart();
    virtual int  imageCountSinceMissionStart() const { return _imageCount - _imageCountAtMissionStart; }

    virtual void factChanged(Fact* fact);
    virtual bool incomingParameter(Fact* fact, QVariant& newValue);
    virtual bool validateParameter(Fact* fact, QVariant& newValue);

    // Definition hooks
    void     init() override;
    QString  getMetaDataURL() override;
    /// "<vendor>_<model>_<version>.xml"; vendor and model keep only ASCII letters, digits, '-'
    /// and '_', so the name is never a path.
    QString  cacheFileName() override;
    /// The definition version of CAMERA_INFORMATION (the CRC-16 of a file served over MAVLink FTP).
    uint32_t definitionVersion() override;

    /// Text for a camera name in a file name: ASCII letters, digits, '-', '_' only.
    static QString safeNamePart(const QString& text);
    /// An unsigned MiB figure of a float capacity; false for negative, non-finite or too large.
    static bool capacityToMiB(float value, quint32* out);

    bool resetInProgress() const { return _resetInProgress; }
    ProtocolTimer* captureTimer() { return &_captureTimer; }
    VyrCameraParamIO* paramIO(const QString& name) const { return _paramIOs.value(name); }

signals:
    void infoChanged();
    void videoStatusChanged();
    void photoStatusChanged();
    void photoModeChanged();
    void photoLapseChanged();
    void photoLapseCountChanged();
    void cameraModeChanged();
    void activeSettingsChanged();
    void storageFreeChanged();
    void storageTotalChanged();
    void batteryRemainingChanged();
    void parametersReady();
    void zoomLevelChanged();
    void focusLevelChanged();
    void recordTimeChanged();
    void thermalModeChanged();
    void thermalOpacityChanged();
    void storageStatusChanged();
    void imageCountChanged();

protected slots:
    void _initWhenReady() override;
    virtual void _requestCameraSettings();
    virtual void _requestAllParameters();
    virtual void _requestParamUpdates();
    virtual void _requestCaptureStatus();
    virtual void _requestStorageInfo();
    virtual void _mavCommandResult(int vehicleId, int component, int command, int result, bool noReponseFromVehicle);
    virtual void _recTimerHandler();

public slots:
    virtual void _paramDone();

protected:
    bool _loadDefinitionFile(QByteArray& data) override;
    /// Over HTTP the definition version is a version number, not a CRC: a file is taken as it
    /// came (bounded by the base's size limit). Over MAVLink FTP the CRC is checked.
    bool _doesFileCrcMatchWithRemoteCrc(const QString& path) override;

    virtual void _setVideoStatus(VideoStatus status);
    virtual void _setPhotoStatus(PhotoStatus status);
    virtual void _setCameraMode(CameraMode mode);

    /// Adds a setting Fact (owned by this control) with its I/O object.
    VyrCameraParamIO* _addCameraParameter(Fact* fact, bool hasControl = true);
    void _setImageCount(int count);
    /// Runs slot once after msecs on the protocol time source.
    void _later(int msecs, void (VyrCameraControl::*slot)());
    void _sendCameraCommand(MAV_CMD command, bool showError, float p1 = 0, float p2 = 0, float p3 = 0, float p4 = 0);
    Fact* _activeFact(const QString& name);
    /// The setting a 16-byte param_id names.
    QString _paramNameOf(const char* paramId) const;

    mavlink_camera_information_t    _cameraInfo;
    int                             _version            = 0;
    QString                         _modelName;
    QString                         _vendor;
    bool                            _paramComplete      = false;
    qreal                           _zoomLevel          = 0;
    qreal                           _focusLevel         = 0;
    quint32                         _storageFree        = 0;
    quint32                         _storageTotal       = 0;
    int                             _batteryRemaining   = -1;
    CameraMode                      _cameraMode         = CAM_MODE_UNDEFINED;
    StorageStatus                   _storageStatus      = STORAGE_NOT_SUPPORTED;
    PhotoMode                       _photoMode          = PHOTO_CAPTURE_SINGLE;
    qreal                           _photoLapse         = 1.0;
    int                             _photoLapseCount    = 0;
    VideoStatus                     _videoStatus        = VIDEO_CAPTURE_STATUS_UNDEFINED;
    PhotoStatus                     _photoStatus        = PHOTO_CAPTURE_STATUS_UNDEFINED;
    QStringList                     _activeSettings;
    QStringList                     _controlNames;
    ProtocolTimer                   _captureTimer;
    QMap<QString, VyrCameraParamIO*> _paramIOs;
    QStringList                     _pendingUpdates;
    int                             _storageRetries     = 0;
    int                             _captureRetries     = 0;
    bool                            _resetInProgress    = false;
    ProtocolTimer                   _recordTimer;
    qint64                          _recordStartMSecs   = 0;   ///< monotonic ms the recording started
    quint32                         _recordTime         = 0;
    ThermalViewMode                 _thermalMode        = THERMAL_BLEND;
    double                          _thermalOpacity     = 85.0;
    int                             _imageCount         = 0;
    int                             _imageCountAtMissionStart = 0;
    bool                            _commandResultConnected = false;

    // Camera definition file: its settings become Facts (one VyrCameraParamIO each), with options,
    // exclusions, ranges and dependent reads. The file is outside input: it is bounded in size,
    // element count and nesting (VyrCommandController::checkXmlBounds) before it is read, and a
    // definition that fails part-way adds nothing, so the camera stays basic.
public:
    /// Most decimal places a setting may ask for.
    static constexpr int kMaxDecimalPlaces = 15;

    const QList<VyrCameraOptionExclusion*>& exclusions() const { return _exclusions; }
    const QList<VyrCameraOptionRange*>&     ranges() const     { return _ranges; }
    QStringList  fullOptionNames(const QString& name) const    { return _fullOptionNames.value(name); }
    QVariantList fullOptionValues(const QString& name) const   { return _fullOptionValues.value(name); }
    QStringList  updateTriggers(const QString& name) const     { return _updateTriggers.value(name); }
    QStringList  pendingUpdates() const                        { return _pendingUpdates; }
    /// A setting's value as it is compared with option values and conditions: as the Fact shows it.
    static QString optionText(Fact* fact);

protected:
    bool        _loadCameraDefinitionFile(QByteArray& data);
    bool        _handleLocalization(QByteArray& data);
    bool        _applyLocaleStrings(QDomNode locale, QByteArray& data);
    bool        _loadConstants(const QDomNodeList nodes);
    bool        _loadSettings(const QDomNodeList nodes);
    /// False only for a malformed option; optVariant stays invalid when the value does not convert.
    bool        _loadNameValue(QDomNode option, const QString& paramName, FactMetaData* metaData,
                               QString& optName, QString& optValue, QVariant& optVariant);
    QStringList _loadExclusionList(QDomNode option);
    QStringList _loadUpdateList(QDomNode parameter);
    bool        _loadRanges(QDomNode option, const QString& paramName, const QString& paramValue);
    void        _processRanges();
    void        _updateActiveList();
    void        _updateRanges(Fact* fact);
    bool        _processCondition(const QString& condition);
    bool        _processConditionTest(const QString& test);
    /// Name of the locale whose translations are used: the system locale's.
    virtual QString _localeName() const;

    QList<VyrCameraOptionExclusion*> _exclusions;
    QList<VyrCameraOptionRange*>     _ranges;
    QMap<QString, QStringList>       _fullOptionNames;
    QMap<QString, QVariantList>      _fullOptionValues;
    QMap<QString, QStringList>       _updateTriggers;
};
