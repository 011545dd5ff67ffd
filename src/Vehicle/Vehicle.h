#pragma once

#include "FactGroup.h"
#include "LinkInterface.h"
#include "MAVLinkLib.h"
#include "VehicleTimeSource.h"

#include <QElapsedTimer>
#include <QGeoCoordinate>
#include <QList>
#include <QLoggingCategory>
#include <mutex>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <memory>
#include <vector>

class AutoPilotPlugin;
class FirmwarePlugin;
class FirmwarePluginManager;
#include "JoystickManager.h"
class LinkManager;
class MAVLinkProtocol;
class ParameterManager;
class SettingsManager;
class UAS;
class UASInterface;
class VehicleLinkManager;
class VyrCameraManager;
class VyrComponentManager;
class VyrRemoteIdManager;
class VyrToolbox;

Q_DECLARE_LOGGING_CATEGORY(VehicleLog)

/// One connected MAVLink system (or the offline-editing stand-in for planning without a
/// connection): identity and kind, firmware plugin, links, message sending and dispatch.
/// Everything runs on the GUI thread except the thread-safe senders.
class Vehicle : public FactGroup
{
    Q_OBJECT

public:
    /// Live vehicle, created by the multi-vehicle manager on the first accepted heartbeat.
    Vehicle(LinkInterface*          link,
            int                     vehicleId,
            int                     defaultComponentId,
            MAV_AUTOPILOT           firmwareType,
            MAV_TYPE                vehicleType,
            FirmwarePluginManager*  firmwarePluginManager,
            JoystickManager*        joystickManager);

    /// Offline-editing vehicle; -1 for both types follows the offline-editing settings.
    Vehicle(MAV_AUTOPILOT           firmwareType,
            MAV_TYPE                vehicleType,
            FirmwarePluginManager*  firmwarePluginManager,
            QObject*                parent = nullptr);

    ~Vehicle() override;

    /// Outcome of a command.
    typedef enum {
        MavCmdResultAnswered,           ///< the vehicle answered with a result
        MavCmdResultNoResponse,         ///< no answer after the retries
        MavCmdResultDuplicateCommand,   ///< refused: the same command is still pending
    } MavCmdResultFailureCode_t;

    typedef void (*MavCmdResultHandler)(void* resultHandlerData, int compId, MAV_RESULT commandResult,
                                        uint8_t progress, MavCmdResultFailureCode_t failureCode);

    // ---- Command sender and message requests: types ----------------------------------------
    /// Outcome of a message request.
    typedef enum {
        RequestMessageNoFailure,            ///< the message arrived after an accepted request
        RequestMessageCommandFailed,        ///< the request was answered with another result than accepted
        RequestMessageCommandNoAnswer,      ///< the request was not answered
        RequestMessageNotReceived,          ///< the request was accepted but the message did not arrive in time
        RequestMessageDuplicateCommand,     ///< a request to the same component is still pending
    } RequestMessageResultHandlerFailureCode_t;

    typedef void (*RequestMessageResultHandler)(void* resultHandlerData, MAV_RESULT commandResult,
                                                RequestMessageResultHandlerFailureCode_t failureCode,
                                                const mavlink_message_t& message);
    // ---- end command sender types -------------------------------------------------------------

    Q_PROPERTY(int                  id                      READ id                                 CONSTANT)
    Q_PROPERTY(bool                 isOfflineEditingVehicle READ isOfflineEditingVehicle            CONSTANT)
    Q_PROPERTY(int                  firmwareType            READ firmwareType                       NOTIFY firmwareTypeChanged)
    Q_PROPERTY(int                  vehicleType             READ vehicleType                        NOTIFY vehicleTypeChanged)
    Q_PROPERTY(QGeoCoordinate       coordinate              READ coordinate                         NOTIFY coordinateChanged)
    Q_PROPERTY(bool                 capabilitiesKnown       READ capabilitiesKnown                  NOTIFY capabilitiesKnownChanged)
    Q_PROPERTY(quint64              capabilityBits          READ capabilityBits                     NOTIFY capabilityBitsChanged)
    Q_PROPERTY(quint32              messagesReceived        READ messagesReceived                   NOTIFY messagesReceivedChanged)
    Q_PROPERTY(quint32              messagesSent            READ messagesSent                       NOTIFY messagesSentChanged)
    Q_PROPERTY(quint32              messagesLost            READ messagesLost                       NOTIFY messagesLostChanged)
    Q_PROPERTY(bool                 joystickEnabled         READ joystickEnabled WRITE setJoystickEnabled NOTIFY joystickEnabledChanged)
    Q_PROPERTY(double               defaultCruiseSpeed      READ defaultCruiseSpeed                 NOTIFY defaultCruiseSpeedChanged)
    Q_PROPERTY(double               defaultHoverSpeed       READ defaultHoverSpeed                  NOTIFY defaultHoverSpeedChanged)
    Q_PROPERTY(VehicleLinkManager*  vehicleLinkManager      READ vehicleLinkManager                 CONSTANT)
    Q_PROPERTY(ParameterManager*    parameterManager        READ parameterManager                   CONSTANT)
    Q_PROPERTY(QObject*             cameraManager           READ cameraManagerObject                NOTIFY cameraManagerChanged)

    // Identity and kind
    int             id() const                      { return _id; }
    int             defaultComponentId() const      { return _defaultComponentId; }
    bool            isOfflineEditingVehicle() const { return _offlineEditingVehicle; }
    int             firmwareType() const            { return _firmwareType; }
    int             vehicleType() const             { return _vehicleType; }
    bool            px4Firmware() const             { return _firmwareType == MAV_AUTOPILOT_PX4; }
    bool            apmFirmware() const             { return _firmwareType == MAV_AUTOPILOT_ARDUPILOTMEGA; }
    FirmwarePlugin* firmwarePlugin() const          { return _firmwarePlugin; }
    AutoPilotPlugin* autopilotPlugin() const        { return _autopilotPlugin; }
    QObject*        firmwarePluginData() const      { return _firmwarePluginData; }
    void            setFirmwarePluginData(QObject* data) { _firmwarePluginData = data; }
    quint64         capabilityBits() const          { return _capabilityBits; }
    bool            capabilitiesKnown() const       { return _capabilityBitsKnown; }
    uint32_t        maxProtoVersion() const         { return _maxProtoVersion; }
    UAS*            uas() const                     { return _uas; }
    VyrToolbox*     toolbox() const                 { return _toolbox; }
    QGeoCoordinate  coordinate() const              { return _coordinate; }
    double          defaultCruiseSpeed() const      { return _defaultCruiseSpeed; }
    double          defaultHoverSpeed() const       { return _defaultHoverSpeed; }
    bool            joystickEnabled() const         { return _joystickEnabled; }
    void            setJoystickEnabled(bool enabled);

    quint32 messagesReceived() const    { return _messagesReceived; }
    quint32 messagesSent() const        { return _messagesSent.load(); }
    quint32 messagesLost() const        { return _messagesLost; }

    VehicleLinkManager*     vehicleLinkManager() const  { return _vehicleLinkManager; }
    ParameterManager*       parameterManager() const    { return _parameterManager; }
    VyrCameraManager*       cameraManager() const       { return _cameraManager; }
    VyrComponentManager*    componentManager() const    { return _componentManager; }
    VyrRemoteIdManager*     remoteIdManager() const     { return _remoteIdManager; }
    QObject*                cameraManagerObject() const;

    /// Hands the manager over to the caller (the vehicle's pointer becomes null first); used by
    /// the multi-vehicle manager to release it before the vehicle is deleted.
    VyrCameraManager*       takeCameraManager();
    VyrComponentManager*    takeComponentManager();
    VyrRemoteIdManager*     takeRemoteIdManager();

    /// "Vehicle %1 " while two or more vehicles exist, else empty: the prefix of announcements.
    QString _vehicleIdForSpeech();

    // Offline-editing vehicle
    void followOfflineTypeSettings();
    void stopFollowingOfflineTypeSettings();
    void setOfflineEditingDefaultComponentId(int defaultComponentId);

    // Sending
    /// Callable from any thread. False when the link is not connected (nothing is sent); true
    /// means the bytes were handed to the link.
    bool sendMessageOnLinkThreadSafe(LinkInterface* link, mavlink_message_t message);

    /// Callable from any thread (the joystick polling thread).
    void sendJoystickDataThreadSafe(float roll, float pitch, float yaw, float thrust, quint16 buttons);

    /// Queues REQUEST_DATA_STREAM on the repeated-send list (five sends, 500 ms apart). The
    /// request starts the stream when startStop is true and stops it otherwise.
    void requestDataStream(MAV_DATA_STREAM stream, uint16_t rate, bool startStop = true);

    Q_INVOKABLE void virtualTabletJoystickValue(double roll, double pitch, double yaw, double thrust);
    Q_INVOKABLE void sendParamMapRC(const QString& paramName, double scale, double centerValue, int tuningID,
                                    double minValue, double maxValue);
    Q_INVOKABLE void clearAllParamMapRC();
    Q_INVOKABLE void closeVehicle();

    // ---- Command sender and message requests ------------------------------------------------
    /// COMMAND_LONG to the component through the command sender; the outcome is mavCommandResult.
    void sendMavCommand(int compId, MAV_CMD command, bool showError,
                        float param1 = 0.0f, float param2 = 0.0f, float param3 = 0.0f, float param4 = 0.0f,
                        float param5 = 0.0f, float param6 = 0.0f, float param7 = 0.0f);

    /// COMMAND_INT; param5 and param6 (latitude and longitude in degrees in global frames) keep
    /// double precision until they are scaled to integers.
    void sendMavCommandInt(int compId, MAV_CMD command, MAV_FRAME frame, bool showError,
                           float param1, float param2, float param3, float param4,
                           double param5, double param6, float param7);

    /// COMMAND_LONG whose outcome goes to resultHandler (never shown to the user).
    void sendMavCommandWithHandler(MavCmdResultHandler resultHandler, void* resultHandlerData, int compId, MAV_CMD command,
                                   float param1 = 0.0f, float param2 = 0.0f, float param3 = 0.0f, float param4 = 0.0f,
                                   float param5 = 0.0f, float param6 = 0.0f, float param7 = 0.0f);

    // For QML: COMMAND_LONG with the missing parameters 0.
    Q_INVOKABLE void sendCommand(int compId, int command, bool showError);
    Q_INVOKABLE void sendCommand(int compId, int command, bool showError, double param1);
    Q_INVOKABLE void sendCommand(int compId, int command, bool showError, double param1, double param2);
    Q_INVOKABLE void sendCommand(int compId, int command, bool showError, double param1, double param2, double param3);
    Q_INVOKABLE void sendCommand(int compId, int command, bool showError, double param1, double param2, double param3,
                                 double param4);
    Q_INVOKABLE void sendCommand(int compId, int command, bool showError, double param1, double param2, double param3,
                                 double param4, double param5);
    Q_INVOKABLE void sendCommand(int compId, int command, bool showError, double param1, double param2, double param3,
                                 double param4, double param5, double param6);
    Q_INVOKABLE void sendCommand(int compId, int command, bool showError, double param1, double param2, double param3,
                                 double param4, double param5, double param6, double param7);

    /// The command sender's entry: queues COMMAND_INT or COMMAND_LONG to compId and sends it on
    /// the primary link. Every call ends in exactly one outcome for the caller.
    void _sendMavCommandWorker(bool commandInt, bool showError, MavCmdResultHandler resultHandler, void* resultHandlerData,
                               int compId, MAV_CMD command, MAV_FRAME frame,
                               float param1, float param2, float param3, float param4,
                               double param5, double param6, float param7);

    /// Asks compId for one message with MAV_CMD_REQUEST_MESSAGE and waits for it; the handler is
    /// called exactly once.
    void requestMessage(RequestMessageResultHandler resultHandler, void* resultHandlerData, int compId, int messageId,
                        float param1 = 0.0f, float param2 = 0.0f, float param3 = 0.0f, float param4 = 0.0f,
                        float param5 = 0.0f);

    /// Number of commands waiting for their acknowledgement.
    int pendingCommandCount() const { return _mavCommandList.count(); }
    /// The acknowledgement-check timer (500 ms); tests stop it and run the check by hand.
    QTimer* mavCommandResponseCheckTimerForTesting() { return &_mavCommandResponseCheckTimer; }
    // ---- end command sender ------------------------------------------------------------------

    // ---- Message dispatch: state read by other parts ------------------------------------------
    QGeoCoordinate homePosition() const { return _homePosition; }
    float gimbalRoll() const            { return _gimbalRoll; }
    float gimbalPitch() const           { return _gimbalPitch; }
    float gimbalYaw() const             { return _gimbalYaw; }
    bool  gimbalData() const            { return _haveGimbalData; }
    bool  isROIEnabled() const          { return _isROIEnabled; }
    // ---- end message dispatch ----------------------------------------------------------------

    /// The lock every packer of outgoing messages on a link channel holds while it packs: a
    /// channel's sequence counter is shared by the GUI thread and the joystick thread.
    static std::mutex& mavlinkPackMutex();

    /// The repeated-send timer (500 ms); tests drive it by hand.
    QTimer* sendMultipleTimerForTesting() { return &_sendMultipleTimer; }

signals:
    void firmwareTypeChanged();
    void vehicleTypeChanged();
    void coordinateChanged(QGeoCoordinate coordinate);
    void capabilitiesKnownChanged(bool capabilitiesKnown);
    void capabilityBitsChanged(uint64_t capabilityBits);
    void messagesReceivedChanged();
    void messagesSentChanged();
    void messagesLostChanged();
    void joystickEnabledChanged(bool enabled);
    void defaultCruiseSpeedChanged(double cruiseSpeed);
    void defaultHoverSpeedChanged(double hoverSpeed);
    void requestProtocolVersion(unsigned version);
    void cameraManagerChanged();
    void componentManagerChanged();
    void remoteIdManagerChanged();
    void toolIndicatorsChanged();
    void modeIndicatorsChanged();
    void autoDisarmChanged();
    void textMessageReceived(int uasid, int componentid, int severity, QString text);
    void mavlinkMessageReceived(const mavlink_message_t& message);

    // ---- Command sender and message dispatch: signals ----------------------------------------
    /// Outcome of a command sent without a result handler; failureCode is a MavCmdResultFailureCode_t.
    void mavCommandResult(int vehicleId, int targetComponent, int command, int ackResult, int failureCode);
    void sensorsParametersResetAck(bool success);
    void isROIEnabledChanged();
    void homePositionChanged(QGeoCoordinate homePosition);
    void mavlinkRawImu(mavlink_message_t message);
    void mavlinkScaledImu1(mavlink_message_t message);
    void mavlinkScaledImu2(mavlink_message_t message);
    void mavlinkScaledImu3(mavlink_message_t message);
    void mavlinkSerialControl(uint8_t device, uint8_t flags, uint16_t timeout, uint32_t baudrate, QByteArray data);
    void mavlinkLogData(Vehicle* vehicle, uint8_t target_system, uint8_t target_component, uint16_t sequence,
                        uint8_t first_message, QByteArray data, bool acked);
    void gimbalRollChanged();
    void gimbalPitchChanged();
    void gimbalYawChanged();
    void gimbalDataChanged();
    // ---- end command sender and message dispatch signals -------------------------------------

public slots:
    void _offlineFirmwareTypeSettingChanged(QVariant varFirmwareType);
    void _offlineVehicleTypeSettingChanged(QVariant varVehicleType);
    void _offlineCruiseSpeedSettingChanged(QVariant value);
    void _offlineHoverSpeedSettingChanged(QVariant value);

private slots:
    void _mavlinkMessageReceived(LinkInterface* link, mavlink_message_t message);
    void _sendMessageMultipleNext();
    void _parametersReady(bool parametersReady);

    // ---- Command sender: timer slot ----------------------------------------------------------
    void _sendMavCommandResponseTimeoutCheck();
    // ---- end command sender timer slot -------------------------------------------------------

private:
    struct SendMessageMultipleInfo_t {
        mavlink_message_t   message;
        int                 retryCount;
    };

    void _commonInit();
    void _sendVyrTimeToVehicle();
    void _ackMavlinkLogData(uint16_t sequence);
    void _sendMessageMultiple(const mavlink_message_t& message);
    /// The primary link as a strong reference for the duration of a send; empty when none.
    SharedLinkInterfacePtr _primaryLinkForSending() const;
    void _stopActiveJoystickPolling();

    // ---- Message dispatch: inline handlers ---------------------------------------------------
    void _updateSequenceLoss(const mavlink_message_t& message);
    void _setVehicleFactRawValue(const char* name, double value);
    double _vehicleFactRawValue(const char* name) const;
    void _setCoordinate(const QGeoCoordinate& coordinate);
    void _handleGpsRawInt(const mavlink_message_t& message);
    void _handleGlobalPositionInt(const mavlink_message_t& message);
    void _handleAltitude(const mavlink_message_t& message);
    void _handleNavControllerOutput(const mavlink_message_t& message);
    void _handleHomePosition(const mavlink_message_t& message);
    void _handleGimbalOrientation(const mavlink_message_t& message);
    void _handleSerialControl(const mavlink_message_t& message);
    void _handleMavlinkLoggingData(const mavlink_message_t& message);
    void _handleMavlinkLoggingDataAcked(const mavlink_message_t& message);
    void _handleADSBVehicle(const mavlink_message_t& message);
    // ---- end message dispatch handlers -------------------------------------------------------

    // ---- Command sender and message requests: internals --------------------------------------
    struct MavCommandListEntry_t {
        quint64             serial              = 0;        ///< identity of the entry while it is pending
        int                 targetCompId        = MAV_COMP_ID_AUTOPILOT1;
        bool                useCommandInt       = false;
        MAV_CMD             command             = MAV_CMD_ENUM_END;
        MAV_FRAME           frame               = MAV_FRAME_GLOBAL;
        float               rgParam1to4[4]      = { 0, 0, 0, 0 };
        double              rgParam5            = 0;
        double              rgParam6            = 0;
        float               rgParam7            = 0;
        bool                showError           = true;
        MavCmdResultHandler resultHandler       = nullptr;
        void*               resultHandlerData   = nullptr;
        int                 maxTries            = 1;
        int                 tryCount            = 0;
        VehicleElapsedTimer elapsedTimer;
        int                 ackTimeoutMSecs     = 3000;
    };

    /// One message request from requestMessage until its handler has run.
    struct RequestMessageInfo_t {
        quint64                     serial              = 0;
        Vehicle*                    vehicle             = nullptr;
        int                         compId              = 0;
        int                         msgId               = 0;
        RequestMessageResultHandler resultHandler       = nullptr;
        void*                       resultHandlerData   = nullptr;
        bool                        commandAckReceived  = false;
        bool                        messageReceived     = false;
        mavlink_message_t           message{};
        // The wait for the message
        bool                        waiting             = false;
        bool                        timeoutActive       = false;
        VehicleElapsedTimer         waitElapsedTimer;
    };

    void _sendMavCommandFromList(quint64 serial);
    int  _findMavCommandListEntryIndex(int targetCompId, MAV_CMD command) const;
    int  _mavCommandListIndexForSerial(quint64 serial) const;
    void _handleCommandAck(mavlink_message_t& message);
    void _reportCommandOutcome(const MavCommandListEntry_t& entry, int compId, MAV_RESULT result, uint8_t progress,
                               MavCmdResultFailureCode_t failureCode);
    QString _commandRawName(MAV_CMD command) const;
    bool _commandAckIsForUs(const mavlink_command_ack_t& ack) const;

    void _waitForMavlinkMessageMessageReceived(const mavlink_message_t& message);
    void _waitForMavlinkMessageTimeoutCheck(const mavlink_message_t* message);
    void _waitForMavlinkMessageClear(RequestMessageInfo_t* requestMessageInfo);
    void _requestMessageWaitComplete(RequestMessageInfo_t* requestMessageInfo, bool noResponse, const mavlink_message_t& message);
    void _releaseRequestMessageInfo(RequestMessageInfo_t* requestMessageInfo);
    static void _requestMessageCmdResultHandler(void* resultHandlerData, int compId, MAV_RESULT result, uint8_t progress,
                                                MavCmdResultFailureCode_t failureCode);

    static constexpr int kMavCommandAckTimeoutMSecs             = 3000;
    static constexpr int kMavCommandAckTimeoutHighLatencyMSecs  = 120000;
    static constexpr int kMavCommandResponseCheckMSecs          = 500;
    static constexpr int kRequestMessageWaitMSecs               = 1000;

    QList<MavCommandListEntry_t>    _mavCommandList;
    quint64                         _nextMavCommandSerial       = 1;
    QTimer                          _mavCommandResponseCheckTimer;
    /// Pending message requests, oldest first; each owns its context.
    std::vector<std::unique_ptr<RequestMessageInfo_t>> _requestMessageList;
    quint64                         _nextRequestMessageSerial   = 1;
    // ---- end command sender internals --------------------------------------------------------

    // Identity and kind
    int                     _id                     = 0;
    int                     _defaultComponentId     = 0;
    bool                    _offlineEditingVehicle  = false;
    int                     _firmwareType           = MAV_AUTOPILOT_GENERIC;
    int                     _vehicleType            = MAV_TYPE_GENERIC;

    // Plugins and tools
    FirmwarePlugin*         _firmwarePlugin         = nullptr;
    QObject*                _firmwarePluginData     = nullptr;
    AutoPilotPlugin*        _autopilotPlugin        = nullptr;
    MAVLinkProtocol*        _mavlink                = nullptr;
    bool                    _soloFirmware           = false;
    VyrToolbox*             _toolbox                = nullptr;
    SettingsManager*        _settingsManager        = nullptr;
    bool                    _joystickEnabled        = false;
    UAS*                    _uas                    = nullptr;

    // State
    QGeoCoordinate          _coordinate;
    double                  _defaultCruiseSpeed     = 15.0;
    double                  _defaultHoverSpeed      = 5.0;
    uint32_t                _maxProtoVersion        = 0;
    bool                    _capabilityBitsKnown    = false;
    quint64                 _capabilityBits         = 0;
    VyrCameraManager*       _cameraManager          = nullptr;
    VyrComponentManager*    _componentManager       = nullptr;
    VyrRemoteIdManager*     _remoteIdManager        = nullptr;
    LinkManager*            _linkManager            = nullptr;
    ParameterManager*       _parameterManager       = nullptr;
    FirmwarePluginManager*  _firmwarePluginManager  = nullptr;
    /// Guarded: at shutdown the joystick manager may go before the vehicles.
    QPointer<JoystickManager> _joystickManager;

    QList<SendMessageMultipleInfo_t> _sendMessageMultipleList;
    int                     _nextSendMessageMultipleIndex = 0;

    quint32                 _messagesReceived       = 0;
    std::atomic<quint32>    _messagesSent{0};
    quint32                 _messagesLost           = 0;
    bool                    _heardFrom              = false;
    uint8_t                 _compID                 = 0;
    uint8_t                 _messageSeq             = 0;

    VehicleLinkManager*     _vehicleLinkManager     = nullptr;

    // ---- Message dispatch: state -------------------------------------------------------------
    bool                    _globalPositionIntMessageAvailable  = false;
    bool                    _altitudeMessageAvailable           = false;
    QGeoCoordinate          _homePosition;
    float                   _gimbalRoll                         = 0.0f;
    float                   _gimbalPitch                        = 0.0f;
    float                   _gimbalYaw                          = 0.0f;
    bool                    _haveGimbalData                     = false;
    bool                    _isROIEnabled                       = false;
    /// Set by the stop-ROI action; the acknowledgement of MAV_CMD_DO_SET_ROI clears it.
    bool                    _stopROIPending                     = false;
    // ---- end message dispatch state ----------------------------------------------------------

    QTimer                  _sendMultipleTimer;
    QMetaObject::Connection _offlineFirmwareTypeConnection;
    QMetaObject::Connection _offlineVehicleTypeConnection;
};
