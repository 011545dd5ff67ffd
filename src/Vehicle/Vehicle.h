#pragma once

#include "FactGroup.h"
#include "LinkInterface.h"
#include "MAVLinkLib.h"
#include "MessageRateConfigurator.h"
#include "Fact.h"
#include "AutoPilotPlugin.h"
#include "ProtocolTimer.h"
#include "QmlObjectListModel.h"
#include "TrajectoryPoints.h"
#include "VehicleObjectAvoidance.h"
#include "VyrComponentManager.h"
#include "VyrRemoteIdManager.h"
#include "ParsedEventMetaType.h"
#include "ProtocolTimer.h"

#include <QSharedPointer>
#include <QStringList>

#include <QElapsedTimer>
#include <QFile>
#include <QGeoCoordinate>
#include <QList>
#include <QMap>
#include <QLoggingCategory>
#include <mutex>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class Actuators;
class QJsonDocument;
class AutoPilotPlugin;
class ChecklistManager;
class SysStatusSensorInfo;
class VehicleBatteryFactGroup;
class VehicleClockFactGroup;
class VehicleDistanceSensorFactGroup;
class VehicleEscStatusFactGroup;
class VehicleEstimatorStatusFactGroup;
class VehicleGPS2FactGroup;
class VehicleGPSFactGroup;
class VehicleHygrometerFactGroup;
class TerrainFactGroup;
class TerrainProtocolHandler;
class ImageProtocolManager;
class Autotune;
class VehicleLocalPositionFactGroup;
class VehicleLocalPositionSetpointFactGroup;
class VehicleSetpointFactGroup;
class VehicleTemperatureFactGroup;
class VehicleVibrationFactGroup;
class VehicleWindFactGroup;
class InitialConnectStateMachine;
class QmlObjectListModel;
class UASMessage;
class VehicleInitialConnectSteps;
class FirmwarePlugin;
class MissionItem;
class FirmwarePluginManager;
class FTPManager;
class GeoFenceManager;
class MissionManager;
class RallyPointManager;
class VyrMapCircle;
class ComponentInformationManager;
class CompInfoMetadataReceiver;
class EventHandler;
class Joystick;
class JoystickManager;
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

    /// Types of an offline-editing vehicle that follows the offline-editing settings: values of
    /// the enums that no autopilot or vehicle reports.
    static constexpr MAV_AUTOPILOT kFirmwareFromOfflineSettings = MAV_AUTOPILOT_ENUM_END;
    static constexpr MAV_TYPE      kVehicleFromOfflineSettings  = MAV_TYPE_ENUM_END;

    /// Offline-editing vehicle; kFirmwareFromOfflineSettings follows the offline-editing
    /// settings for both types.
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
    Q_PROPERTY(QObject*             actuators               READ actuatorsObject                    NOTIFY actuatorsChanged)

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
    FTPManager*             ftpManager() const          { return _ftpManager; }
    MissionManager*         missionManager() const      { return _missionManager; }
    GeoFenceManager*        geoFenceManager() const     { return _geoFenceManager; }
    RallyPointManager*      rallyPointManager() const   { return _rallyPointManager; }
    ComponentInformationManager* compInfoManager() const { return _componentInformationManager; }
    VyrCameraManager*       cameraManager() const       { return _cameraManager; }
    VyrComponentManager*    componentManager() const    { return _componentManager; }
    VyrRemoteIdManager*     remoteIdManager() const     { return _remoteIdManager; }
    QObject*                cameraManagerObject() const;
    /// The PX4 actuator model; null until actuators metadata arrived.
    Actuators*              actuators() const           { return _actuators; }
    QObject*                actuatorsObject() const;
    /// Creates the actuator model on first use and hands it the metadata document.
    void                    setActuatorsMetadata(const QJsonDocument& metadata);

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
    /// Uploads the plan in planFile to this vehicle through a short-lived plan controller that
    /// deletes itself when the upload has finished. A file that cannot be loaded sends nothing.
    Q_INVOKABLE void sendPlan(QString planFile);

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
    /// Whether the command to the component still waits for its acknowledgement (a second one
    /// would be refused as a duplicate).
    bool mavCommandPending(int compId, MAV_CMD command) const { return _findMavCommandListEntryIndex(compId, command) != -1; }
    // ---- end command sender ------------------------------------------------------------------

    // ---- Message dispatch: state read by other parts ------------------------------------------
    QGeoCoordinate homePosition() const { return _homePosition; }
    /// Stores the home position and announces it when it changed.
    void setHomePosition(const QGeoCoordinate& homePosition);
    float gimbalRoll() const            { return _gimbalRoll; }
    float gimbalPitch() const           { return _gimbalPitch; }
    float gimbalYaw() const             { return _gimbalYaw; }
    bool  gimbalData() const            { return _haveGimbalData; }
    bool  isROIEnabled() const          { return _isROIEnabled; }
    // ---- end message dispatch ----------------------------------------------------------------

    /// Packs one message on the link's channel and sends it on that link: the one way in which
    /// the vehicle and its protocol helpers (parameters, FTP, plans, terrain, firmware plugins)
    /// send. pack gets the ground station's system and component id, the channel and the
    /// message to fill (one of the generated *_pack_chan or *_encode_chan functions), and runs
    /// under the channel lock (MAVLinkChannel), so that the joystick thread, the GUI thread and
    /// the parser never race on a channel. Callable from any thread. False when the link is
    /// missing or not connected, or on the offline-editing vehicle.
    using PackMessage = std::function<void(uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* message)>;
    bool packAndSendOnLink(LinkInterface* link, const PackMessage& pack);
    /// The same on the primary link; without one it logs "<caller>: primary link gone!" and
    /// answers false.
    bool packAndSendOnPrimaryLink(const char* caller, const PackMessage& pack);
    /// Packs on the primary link's channel without sending (for messages sent several times).
    bool packOnPrimaryLink(const char* caller, const PackMessage& pack, mavlink_message_t* message);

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
    void actuatorsChanged();
    void componentManagerChanged();
    void remoteIdManagerChanged();
    void toolIndicatorsChanged();
    void modeIndicatorsChanged();
    void autoDisarmChanged();
    /// A status text, as plain text.
    void textMessageReceived(int uasid, int componentid, int severity, QString text);
    /// A rendered event for the status-text list: rich text whose own characters are escaped.
    void richTextMessageReceived(int uasid, int componentid, int severity, QString richText);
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
        ProtocolElapsedTimer elapsedTimer;
        int                 ackTimeoutMSecs     = 3000;
        quint64             vehicleTextsBefore  = 0;        ///< vehicle texts received before it was asked for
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
        ProtocolElapsedTimer        waitElapsedTimer;
    };

    void _sendMavCommandFromList(quint64 serial);
    int  _findMavCommandListEntryIndex(int targetCompId, MAV_CMD command) const;
    int  _mavCommandListIndexForSerial(quint64 serial) const;
    void _handleCommandAck(mavlink_message_t& message);
    void _reportCommandOutcome(const MavCommandListEntry_t& entry, int compId, MAV_RESULT result, uint8_t progress,
                               MavCmdResultFailureCode_t failureCode);
    /// A pending command has ended (answered or given up) and left the list.
    void _commandLeftList(const MavCommandListEntry_t& entry);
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
    ProtocolTimer                   _mavCommandResponseCheckTimer;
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
    FTPManager*             _ftpManager             = nullptr;
    MissionManager*         _missionManager         = nullptr;
    GeoFenceManager*        _geoFenceManager        = nullptr;
    RallyPointManager*      _rallyPointManager      = nullptr;
    // The first load of each plan type advances the connect sequence; later loads do not.
    QMetaObject::Connection _firstMissionLoadConnection;
    QMetaObject::Connection _firstGeoFenceLoadConnection;
    QMetaObject::Connection _firstRallyPointLoadConnection;
    ComponentInformationManager* _componentInformationManager = nullptr;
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

    ProtocolTimer           _sendMultipleTimer;
    QMetaObject::Connection _offlineFirmwareTypeConnection;
    QMetaObject::Connection _offlineVehicleTypeConnection;
    //=========================================================================
    // State, telemetry handlers, flight actions and derived facts
    // (VehicleStateHandlers.cpp, VehicleFlightActions.cpp, VehicleDerivedFacts.cpp,
    //  VehicleInitialConnect.cpp)
public:
    static constexpr int cMaxRcChannels = 18;

    typedef enum {
        CalibrationRadio                = 0,
        CalibrationGyro                 = 1,
        CalibrationMag                  = 2,
        CalibrationAccel                = 3,
        CalibrationLevel                = 4,
        CalibrationEsc                  = 5,
        CalibrationCopyTrims            = 6,
        CalibrationMotorInterference    = 7,
        CalibrationPressure             = 8,
        CalibrationAirspeed             = 10,
        CalibrationAccelSimple          = 12,
    } CalibrationType;
    Q_ENUM(CalibrationType)

    Q_PROPERTY(bool     armed               READ armed              WRITE setArmedShowError NOTIFY armedChanged)
    Q_PROPERTY(QString  flightMode          READ flightMode         WRITE setFlightMode     NOTIFY flightModeChanged)
    Q_PROPERTY(bool     flying              READ flying             NOTIFY flyingChanged)
    Q_PROPERTY(bool     advancedConfig      READ advancedConfig     WRITE setAdvancedConfig NOTIFY advancedConfigChanged)
    Q_PROPERTY(bool     guidedMode          READ guidedMode         WRITE setGuidedMode     NOTIFY guidedModeChanged)
    Q_PROPERTY(bool     landing             READ landing            NOTIFY landingChanged)
    Q_PROPERTY(bool     vtolInFwdFlight     READ vtolInFwdFlight    WRITE setVtolInFwdFlight NOTIFY vtolInFwdFlightChanged)
    Q_PROPERTY(bool     readyToFlyAvailable READ readyToFlyAvailable NOTIFY readyToFlyAvailableChanged)
    Q_PROPERTY(bool     readyToFly          READ readyToFly         NOTIFY readyToFlyChanged)
    Q_PROPERTY(bool     allSensorsHealthy   READ allSensorsHealthy  NOTIFY allSensorsHealthyChanged)
    Q_PROPERTY(int      sensorsPresentBits  READ sensorsPresentBits NOTIFY sensorsPresentBitsChanged)
    Q_PROPERTY(int      sensorsEnabledBits  READ sensorsEnabledBits NOTIFY sensorsEnabledBitsChanged)
    Q_PROPERTY(int      sensorsHealthBits   READ sensorsHealthBits  NOTIFY sensorsHealthBitsChanged)
    Q_PROPERTY(int      sensorsUnhealthyBits READ sensorsUnhealthyBits NOTIFY sensorsUnhealthyBitsChanged)
    Q_PROPERTY(int      rcRSSI              READ rcRSSI             NOTIFY rcRSSIChanged)
    Q_PROPERTY(bool     orbitActive         READ orbitActive        NOTIFY orbitActiveChanged)
    Q_PROPERTY(VyrMapCircle* orbitMapCircle READ orbitMapCircle     CONSTANT)
    Q_PROPERTY(QString  prearmError         READ prearmError        WRITE setPrearmError    NOTIFY prearmErrorChanged)
    Q_PROPERTY(float    loadProgress        READ loadProgress       NOTIFY loadProgressChanged)
    Q_PROPERTY(bool     initialConnectComplete READ isInitialConnectComplete NOTIFY initialConnectComplete)
    Q_PROPERTY(bool     initialPlanRequestComplete READ initialPlanRequestComplete NOTIFY initialPlanRequestCompleteChanged)
    Q_PROPERTY(QObject* cameraTriggerPoints READ cameraTriggerPoints NOTIFY cameraTriggerPointsChanged)
    Q_PROPERTY(int      motorCount          READ motorCount         CONSTANT)
    Q_PROPERTY(int      messageCount        READ messageCount       NOTIFY messageCountChanged)
    Q_PROPERTY(int      newMessageCount     READ newMessageCount    NOTIFY newMessageCountChanged)
    Q_PROPERTY(bool     messageTypeNone     READ messageTypeNone    NOTIFY messageTypeChanged)
    Q_PROPERTY(bool     messageTypeNormal   READ messageTypeNormal  NOTIFY messageTypeChanged)
    Q_PROPERTY(bool     messageTypeWarning  READ messageTypeWarning NOTIFY messageTypeChanged)
    Q_PROPERTY(bool     messageTypeError    READ messageTypeError   NOTIFY messageTypeChanged)
    Q_PROPERTY(int      messageType         READ messageType        NOTIFY messageTypeChanged)
    Q_PROPERTY(QString  latestError         READ latestError        NOTIFY latestErrorChanged)
    Q_PROPERTY(QStringList flightModes      READ flightModes        NOTIFY flightModesChanged)
    Q_PROPERTY(QStringList extraJoystickFlightModes READ extraJoystickFlightModes NOTIFY flightModesChanged)
    Q_PROPERTY(qulonglong mavlinkSentCount     READ mavlinkSentCount     NOTIFY mavlinkStatusChanged)
    Q_PROPERTY(qulonglong mavlinkReceivedCount READ mavlinkReceivedCount NOTIFY mavlinkStatusChanged)
    Q_PROPERTY(qulonglong mavlinkLossCount     READ mavlinkLossCount     NOTIFY mavlinkStatusChanged)
    Q_PROPERTY(float      mavlinkLossPercent   READ mavlinkLossPercent   NOTIFY mavlinkStatusChanged)

    enum MessageType_t { MessageNone = 0, MessageNormal = 1, MessageWarning = 2, MessageError = 3 };
    int     messageCount() const        { return _messageCount; }
    int     newMessageCount() const     { return _currentMessageCount; }
    bool    messageTypeNone() const     { return _currentMessageType == MessageNone; }
    bool    messageTypeNormal() const   { return _currentMessageType == MessageNormal; }
    bool    messageTypeWarning() const  { return _currentMessageType == MessageWarning; }
    bool    messageTypeError() const    { return _currentMessageType == MessageError; }
    int     messageType() const         { return _currentMessageType; }
    QString latestError() const         { return _latestError; }

    QStringList extraJoystickFlightModes();

    // Link statistics of this system id, as the MAVLink protocol counts them.
    qulonglong  mavlinkSentCount() const     { return _mavlinkSentCount; }
    qulonglong  mavlinkReceivedCount() const { return _mavlinkReceivedCount; }
    qulonglong  mavlinkLossCount() const     { return _mavlinkLossCount; }
    float       mavlinkLossPercent() const   { return _mavlinkLossPercent; }

    bool        armed() const               { return _armed; }
    QString     flightMode() const;
    /// The modes the user may pick, as the firmware plugin lists them for this vehicle.
    QStringList flightModes();
    uint8_t     baseMode() const            { return _base_mode; }
    uint32_t    customMode() const          { return _custom_mode; }
    bool        flying() const              { return _flying; }
    /// Stores a changed flying state and announces it (firmware plugins that derive it).
    void        setFlying(bool flying);
    /// Advanced configuration: the firmware plugin lists more flight modes while it is on.
    bool        advancedConfig() const      { return _advancedConfig; }
    void        setAdvancedConfig(bool advancedConfig);
    /// Whether the firmware plugin takes the current mode for its guided mode.
    bool        guidedMode() const;
    /// Asks the firmware plugin to enter (true) or leave (false) guided mode.
    void        setGuidedMode(bool guidedMode);
    bool        landing() const             { return _landing; }
    bool        vtolInFwdFlight() const     { return _vtolInFwdFlight; }
    bool        readyToFlyAvailable() const { return _readyToFlyAvailable; }
    bool        readyToFly() const          { return _readyToFly; }
    bool        allSensorsHealthy() const   { return _allSensorsHealthy; }
    int         sensorsPresentBits() const  { return static_cast<int>(_onboardControlSensorsPresent); }
    int         sensorsEnabledBits() const  { return static_cast<int>(_onboardControlSensorsEnabled); }
    int         sensorsHealthBits() const   { return static_cast<int>(_onboardControlSensorsHealth); }
    int         sensorsUnhealthyBits() const { return static_cast<int>(_onboardControlSensorsUnhealthy); }
    int         telemetryLRSSI() const      { return _telemetryLRSSI; }
    int         telemetryRRSSI() const      { return _telemetryRRSSI; }
    unsigned    telemetryRXErrors() const   { return _telemetryRXErrors; }
    unsigned    telemetryFixed() const      { return _telemetryFixed; }
    unsigned    telemetryTXBuffer() const   { return _telemetryTXBuffer; }
    int         telemetryLNoise() const     { return _telemetryLNoise; }
    int         telemetryRNoise() const     { return _telemetryRNoise; }
    int         rcRSSI() const              { return _rcRSSI; }
    bool        orbitActive() const         { return _orbitActive; }
    double      orbitRadius() const         { return _orbitRadius; }
    bool        orbitClockwise() const      { return _orbitClockwise; }
    QGeoCoordinate orbitCenter() const      { return _orbitCenter; }
    /// The orbit in progress, for the map: made on first use and kept for the vehicle's life.
    VyrMapCircle*  orbitMapCircle();
    QString     prearmError() const         { return _prearmError; }
    /// True for a vehicle text that gives the reason of an arm refusal that the refusal's own
    /// message shows (an "Arm:" or "PreArm:" text while an arm command waits for its answer or just after a
    /// refusal): it needs no second message of its own.
    bool        isArmRefusalReason(const QString& text) const;
    /// A firmware plugin's own arm (inside a takeoff or mission start) was refused: the refusal
    /// is shown as for an arm the operator asked for, with the vehicle's reason.
    void        reportArmRefusal();
    /// While set, an "Arm:"/"PreArm:" text is the reason of a firmware plugin's pending arm.
    void        setArmRefusalExpected(bool expected) { _armRefusalExpected = expected; }
    /// The relative altitude (metres above home) at which the vehicle's mission approaches its
    /// last landing: the item before that landing's NAV_LAND; NaN when the mission has none.
    Q_INVOKABLE double landingApproachAltitude() const;
    /// The relative altitude of the mission's last landing point (its NAV_LAND); NaN without one.
    Q_INVOKABLE double landingPointAltitude() const;
    /// How long a refusal to arm waits for the vehicle's reason that follows it.
    static constexpr int kArmReasonWaitMSecs    = 1500;
    /// How long after a refusal a further "Arm:" text of the vehicle still belongs to it.
    static constexpr int kArmReasonFollowMSecs  = 5000;
    float       loadProgress() const        { return _loadProgress; }
    bool        isInitialConnectComplete() const;
    bool        initialPlanRequestComplete() const { return _initialPlanRequestComplete; }
    /// Marks the initial plan download as done (announced when it was not).
    void        setInitialPlanRequestComplete();
    QObject*    cameraTriggerPoints() const;
    int         cameraFeedbackPointCount() const;
    int         imageCapturedPointCount() const;
    int         motorCount();
    quint64     uid() const                 { return _uid; }
    QString     gitHash() const             { return _gitHash; }
    int         firmwareMajorVersion() const { return _firmwareMajorVersion; }
    int         firmwareMinorVersion() const { return _firmwareMinorVersion; }
    int         firmwarePatchVersion() const { return _firmwarePatchVersion; }
    /// FIRMWARE_VERSION_TYPE of the firmware (255: official release, also until known).
    int         firmwareVersionType() const { return _firmwareVersionType; }
    /// The firmware version of an offline-editing vehicle, given by its firmware plugin (which
    /// then has firmwareVersionChanged emitted).
    void        setFirmwareVersion(int majorVersion, int minorVersion, int patchVersion,
                                   FIRMWARE_VERSION_TYPE versionType = FIRMWARE_VERSION_TYPE_OFFICIAL);
    /// Compares the firmware version with "major.minor.patch": -1 older, 0 equal, 1 newer.
    Q_INVOKABLE int versionCompare(QString& compare);
    InitialConnectStateMachine* initialConnectStateMachine() const { return _initialConnectStateMachine; }

    Q_INVOKABLE QString vehicleTypeName() const;

    Fact* roll()                { return &_rollFact; }
    Fact* pitch()               { return &_pitchFact; }
    Fact* heading()             { return &_headingFact; }
    Fact* rollRate()            { return &_rollRateFact; }
    Fact* pitchRate()           { return &_pitchRateFact; }
    Fact* yawRate()             { return &_yawRateFact; }
    Fact* airSpeed()            { return &_airSpeedFact; }
    Fact* groundSpeed()         { return &_groundSpeedFact; }
    Fact* climbRate()           { return &_climbRateFact; }
    Fact* altitudeRelative()    { return &_altitudeRelativeFact; }
    Fact* altitudeAMSL()        { return &_altitudeAMSLFact; }
    Fact* altitudeTuning()      { return &_altitudeTuningFact; }
    Fact* throttlePct()         { return &_throttlePctFact; }
    Fact* flightDistance()      { return &_flightDistanceFact; }
    Fact* flightTime()          { return &_flightTimeFact; }
    Fact* distanceToHome()      { return &_distanceToHomeFact; }
    Fact* headingToHome()       { return &_headingToHomeFact; }
    Fact* distanceToGCS()       { return &_distanceToGCSFact; }
    Fact* headingToNextWP()     { return &_headingToNextWPFact; }
    Fact* missionItemIndex()    { return &_missionItemIndexFact; }
    Fact* hobbs()               { return &_hobbsFact; }

    // Telemetry handlers, called by the dispatch with the decoded message's frame.
    void _handleHeartbeat           (const mavlink_message_t& message);
    void _handleSysStatus           (const mavlink_message_t& message);
    void _handleExtendedSysState    (const mavlink_message_t& message);
    void _handleHighLatency         (const mavlink_message_t& message);
    void _handleHighLatency2        (const mavlink_message_t& message);
    void _handleAttitude            (const mavlink_message_t& message);
    void _handleAttitudeQuaternion  (const mavlink_message_t& message);
    void _handleVfrHud              (const mavlink_message_t& message);
    void _handleRadioStatus         (const mavlink_message_t& message);
    void _handleRCChannels          (const mavlink_message_t& message);
    void _handleBatteryStatus       (const mavlink_message_t& message);
    void _announceBatteryPercent    (uint8_t id, int8_t percentRemaining);
    int  _batteryGroupCount         () const;
    void _handleCameraFeedback      (const mavlink_message_t& message);
    void _handleCameraImageCaptured (const mavlink_message_t& message);
    void _handleOrbitExecutionStatus(const mavlink_message_t& message);
    void _handlePing                (LinkInterface* link, const mavlink_message_t& message);
    void _handleAttitudeWorker      (double rollRadians, double pitchRadians, double yawRadians);
    void _updateArmed               (bool armed);
    void _setCapabilities           (uint64_t capabilityBits);
    void _setMaxProtoVersionFromBothSources();
    void _setMaxProtoVersion        (unsigned version);
    bool _apmArmingNotRequired      ();

    // Flight actions
    void setArmed                   (bool arm, bool showError);
    void setArmedShowError          (bool arm) { setArmed(arm, true); }
    Q_INVOKABLE void forceArm       ();
    Q_INVOKABLE void emergencyStop  ();
    Q_INVOKABLE void abortLanding   (double climbOutAltitude);
    void setVtolInFwdFlight         (bool vtolInFwdFlight);
    void setFlightMode              (const QString& flightMode);
    Q_INVOKABLE void motorTest      (int motor, int percent, int timeoutSecs, bool showError);
    Q_INVOKABLE void triggerSimpleCamera();
    Q_INVOKABLE void flashBootloader();
    Q_INVOKABLE void stopCalibration(bool showError);
    Q_INVOKABLE void startCalibration(Vehicle::CalibrationType calType);
    /// Resets the sensor calibration to factory defaults (MAV_CMD_PREFLIGHT_STORAGE); the
    /// vehicle's answer, or its silence, arrives as sensorsParametersResetAck.
    void resetSensorsParameters();
    Q_INVOKABLE void stopMavlinkLog ();
    Q_INVOKABLE void rebootVehicle  ();
    Q_INVOKABLE void setCurrentMissionSequence(int seq);
    Q_INVOKABLE void gimbalControlValue(double pitch, double yaw);
    Q_INVOKABLE void gimbalPitchStep(int direction);
    Q_INVOKABLE void gimbalYawStep  (int direction);
    Q_INVOKABLE void centerGimbal   ();
    Q_INVOKABLE void guidedModeRTL  (bool smartRTL);
    Q_INVOKABLE void guidedModeLand ();
    Q_INVOKABLE void guidedModeTakeoff(double altitudeRelative);
    Q_INVOKABLE void guidedModeChangeAltitude(double altitudeChange, bool pauseVehicle);
    Q_INVOKABLE void guidedModeGotoLocation(const QGeoCoordinate& gotoCoord);
    Q_INVOKABLE double minimumTakeoffAltitude();
    Q_INVOKABLE void startMission   ();
    Q_INVOKABLE void pauseVehicle   ();
    Q_INVOKABLE void guidedModeOrbit(const QGeoCoordinate& centerCoord, double radius, double amslAltitude);
    Q_INVOKABLE void guidedModeROI  (const QGeoCoordinate& centerCoord);
    Q_INVOKABLE void stopGuidedModeROI();
    static void _sensorsResetResultHandler(void* resultHandlerData, int compId, MAV_RESULT commandResult,
                                           uint8_t progress, MavCmdResultFailureCode_t failureCode);
    static void _rebootCommandResultHandler(void* resultHandlerData, int compId, MAV_RESULT commandResult,
                                            uint8_t progress, MavCmdResultFailureCode_t failureCode);

    // Joystick use: only the active vehicle polls the active joystick.
    void startJoystick              (bool start);
    void saveJoystickSettings       ();
    Q_INVOKABLE void loadJoystickSettings();

    // Derived facts and status slots
    void setPrearmError             (const QString& prearmError);
    void _updateDistanceHeadingToHome(const QGeoCoordinate& homePosition);
    void _updateDistanceToGCS       (const QGeoCoordinate& gcsPosition);
    void _mavlinkMessageStatus      (int uasId, uint64_t totalSent, uint64_t totalReceived, uint64_t totalLoss,
                                     float lossPercent);
    void _updateFlightTime          ();
    void _remoteControlRSSIChanged  (uint8_t rssi);
    void _prearmErrorTimeout        ();
    /// The vehicle refused to arm: its reason is shown with the refusal, waited for a little
    /// when it has not come yet.
    void _armRefused                ();
    /// A mission item's altitude above home (relative or global frame); NaN otherwise.
    double _relativeAltitudeOf      (const MissionItem* item) const;
    /// The index of the mission's last NAV_LAND; -1 without one.
    int    _lastLandingItemIndex    () const;
    void _showArmRefusal            ();
    void _forgetClearedPrearmError  ();
    void _gotProgressUpdate         (float progressValue);
    void _firstMissionLoadComplete  ();
    void _firstGeoFenceLoadComplete ();
    void _firstRallyPointLoadComplete();
    void _orbitTelemetryTimeout     ();
    void _handleTextMessage         (int newCount);
    void _handletextMessageReceived (UASMessage* message);
    void _updateHeadingToNextWP     ();
    void _updateMissionItemIndex    ();
    void _updateHobbsMeter          ();
    void _vehicleParamLoaded        (bool ready);
    void _clearCameraTriggerPoints  ();
    void _saveImageCountAtMissionStartForAllCameras();

    /// Creates the state facts and the connect sequence; called once from _commonInit.
    void _initVehicleState          ();
    /// Creates the connect sequence (from _commonInit) and starts it (live vehicle only).
    void _createInitialConnect      ();
    void _startInitialConnect       ();
    /// Parameters became ready: the connect sequence goes on.
    void _initialConnectParametersReady();


signals:
    void armedChanged               (bool armed);
    void flightModeChanged          (const QString& flightMode);
    void flyingChanged              (bool flying);
    void advancedConfigChanged      (bool advancedConfig);
    void flightModesChanged         ();
    void landingChanged             (bool landing);
    void vtolInFwdFlightChanged     (bool vtolInFwdFlight);
    void vtolChanged                ();
    /// A go-to sent by the firmware plugin was taken by the vehicle (or refused, or unanswered).
    void guidedGotoResult           (const QGeoCoordinate& target, bool taken);
    void readyToFlyAvailableChanged (bool readyToFlyAvailable);
    void readyToFlyChanged          (bool readyToFly);
    void allSensorsHealthyChanged   (bool allSensorsHealthy);
    void sensorsPresentBitsChanged  (int sensorsPresentBits);
    void requiresGpsFixChanged      ();
    void sensorsEnabledBitsChanged  (int sensorsEnabledBits);
    void sensorsHealthBitsChanged   (int sensorsHealthBits);
    void sensorsUnhealthyBitsChanged(int sensorsUnhealthyBits);
    void telemetryLRSSIChanged      (int value);
    void telemetryRRSSIChanged      (int value);
    void telemetryRXErrorsChanged   (unsigned value);
    void telemetryFixedChanged      (unsigned value);
    void telemetryTXBufferChanged   (unsigned value);
    void telemetryLNoiseChanged     (int value);
    void telemetryRNoiseChanged     (int value);
    void remoteControlRSSIChanged   (uint8_t rssi);
    void rcChannelsChanged          (int channelCount, int pwmValues[cMaxRcChannels]);
    void rcRSSIChanged              (int rcRSSI);
    void totalImageCountInMissionChanged();
    void cameraTriggerPointsChanged ();
    void orbitActiveChanged         (bool orbitActive);
    void prearmErrorChanged         (const QString& prearmError);
    void loadProgressChanged        (float value);
    void initialConnectComplete     ();
    void initialPlanRequestCompleteChanged(bool initialPlanRequestComplete);
    void vehicleUIDChanged          ();
    void firmwareVersionChanged     ();
    void firmwareCustomVersionChanged();
    void gitHashChanged             (QString hash);
    void armedPositionChanged       ();
    void guidedModeChanged          (bool guidedMode);
    void mavlinkStatusChanged       ();
    void messageCountChanged        ();
    void newMessageCountChanged     ();
    void messageTypeChanged         ();
    void latestErrorChanged         ();
    void newFormattedMessage        (QString formattedMessage);

private:
    friend class VehicleInitialConnectSteps;

    void _announceArmedChanged      (bool armed);
    void _handleFlightModeChanged   (const QString& flightMode);
    void _sendSetMode               (uint8_t baseMode, uint32_t customMode);
    void _sendCommandIntOrLong      (MAV_CMD command, bool showError, float param1, float param2, float param3,
                                     float param4, double latitude, double longitude, float param7);
    void _sayLower                  (const QString& text);
    Joystick* _activeJoystick       () const;
    bool     _joystickListed        () const;
    bool     _isActiveVehicle       () const;

    bool                    _armed                          = false;
    uint8_t                 _base_mode                      = 0;
    uint32_t                _custom_mode                    = 0;
    bool                    _flying                         = false;
    bool                    _advancedConfig                 = false;
    bool                    _landing                        = false;
    bool                    _vtolInFwdFlight                = false;
    /// The vehicle reports a VTOL state in EXTENDED_SYS_STATE.
    bool                    _vtolStateReported              = false;
    uint32_t                _onboardControlSensorsPresent   = 0;
    uint32_t                _onboardControlSensorsEnabled   = 0;
    uint32_t                _onboardControlSensorsHealth    = 0;
    uint32_t                _onboardControlSensorsUnhealthy = 0;
    bool                    _readyToFlyAvailable            = false;
    bool                    _readyToFly                     = false;
    bool                    _allSensorsHealthy              = true;
    int                     _telemetryLRSSI                 = 0;
    int                     _telemetryRRSSI                 = 0;
    unsigned                _telemetryRXErrors              = 0;
    unsigned                _telemetryFixed                 = 0;
    unsigned                _telemetryTXBuffer              = 0;
    int                     _telemetryLNoise                = 0;
    int                     _telemetryRNoise                = 0;
    bool                    _receivingAttitudeQuaternion    = false;
    double                  _altitudeTuningOffset           = qQNaN();
    bool                    _orbitActive                    = false;
    double                  _orbitRadius                    = 0.0;
    bool                    _orbitClockwise                 = true;
    QGeoCoordinate          _orbitCenter;
    VyrMapCircle*           _orbitMapCircle                 = nullptr;
    ProtocolTimer           _orbitTelemetryTimer;
    QMap<uint8_t, uint8_t>  _lowestBatteryChargeStateAnnouncedMap;
    /// The batteries whose fall below the announcement level was announced: again only once
    /// they were above it, or after the next arming.
    QSet<uint8_t>           _batteryPercentAnnounced;
    QmlObjectListModel*       _cameraFeedbackPoints         = nullptr;
    QmlObjectListModel*       _imageCapturedPoints          = nullptr;
    QmlObjectListModel*       _currentTriggerPoints         = nullptr;
    QGeoCoordinate          _armedPosition;
    double                  _rcRSSIstore                    = 255.0;
    int                     _rcRSSI                         = 255;
    QString                 _prearmError;
    int                     _currentErrorCount              = 0;
    int                     _currentWarningCount            = 0;
    int                     _currentNormalCount             = 0;
    int                     _currentMessageCount            = 0;
    int                     _messageCount                   = 0;
    quint64                 _mavlinkSentCount               = 0;
    quint64                 _mavlinkReceivedCount           = 0;
    quint64                 _mavlinkLossCount               = 0;
    float                   _mavlinkLossPercent             = 0;
    int                     _currentMessageType             = MessageNone;
    QString                 _latestError;
    ProtocolTimer           _prearmErrorTimer;
    // Arm refusals: the vehicle's reason ("Arm: ...", "PreArm: ...") and one message with it.
    QString                 _lastVehicleText;               ///< the vehicle's last status text
    quint64                 _vehicleTextCount               = 0;
    QString                 _armReason;                     ///< the last such text
    qint64                  _armReasonMSecs                 = -1;
    qint64                  _armAttemptMSecs                = -1;   ///< when the last arm command was sent
    qint64                  _armRefusalShownMSecs           = -1;
    bool                    _armRefusalWaiting              = false;
    bool                    _armRefusalExpected             = false;
    ProtocolTimer           _armReasonTimer;
    float                   _loadProgress                   = 0.0f;
    bool                    _initialPlanRequestComplete     = false;
    ProtocolElapsedTimer    _flightTimer;
    ProtocolTimer           _flightTimeUpdater;
    quint64                 _uid                            = 0;
    quint16                 _firmwareBoardVendorId          = 0;
    quint16                 _firmwareBoardProductId         = 0;
    int                     _firmwareMajorVersion           = -1;
    int                     _firmwareMinorVersion           = -1;
    int                     _firmwarePatchVersion           = -1;
    int                     _firmwareVersionType            = FIRMWARE_VERSION_TYPE_OFFICIAL;
    int                     _firmwareCustomMajorVersion     = -1;
    int                     _firmwareCustomMinorVersion     = -1;
    int                     _firmwareCustomPatchVersion     = -1;
    QString                 _gitHash;
    bool                    _firmwareVersionChecked         = false;
    InitialConnectStateMachine* _initialConnectStateMachine = nullptr;
    VehicleInitialConnectSteps*       _initialConnectSteps  = nullptr;

    Fact _rollFact{0, QStringLiteral("roll"), FactMetaData::valueTypeDouble};
    Fact _pitchFact{0, QStringLiteral("pitch"), FactMetaData::valueTypeDouble};
    Fact _headingFact{0, QStringLiteral("heading"), FactMetaData::valueTypeDouble};
    Fact _rollRateFact{0, QStringLiteral("rollRate"), FactMetaData::valueTypeDouble};
    Fact _pitchRateFact{0, QStringLiteral("pitchRate"), FactMetaData::valueTypeDouble};
    Fact _yawRateFact{0, QStringLiteral("yawRate"), FactMetaData::valueTypeDouble};
    Fact _airSpeedFact{0, QStringLiteral("airSpeed"), FactMetaData::valueTypeDouble};
    Fact _groundSpeedFact{0, QStringLiteral("groundSpeed"), FactMetaData::valueTypeDouble};
    Fact _climbRateFact{0, QStringLiteral("climbRate"), FactMetaData::valueTypeDouble};
    Fact _altitudeRelativeFact{0, QStringLiteral("altitudeRelative"), FactMetaData::valueTypeDouble};
    Fact _altitudeAMSLFact{0, QStringLiteral("altitudeAMSL"), FactMetaData::valueTypeDouble};
    Fact _altitudeTuningFact{0, QStringLiteral("altitudeTuning"), FactMetaData::valueTypeDouble};
    Fact _throttlePctFact{0, QStringLiteral("throttlePct"), FactMetaData::valueTypeUint16};
    Fact _flightDistanceFact{0, QStringLiteral("flightDistance"), FactMetaData::valueTypeDouble};
    Fact _flightTimeFact{0, QStringLiteral("flightTime"), FactMetaData::valueTypeElapsedSeconds};
    Fact _distanceToHomeFact{0, QStringLiteral("distanceToHome"), FactMetaData::valueTypeDouble};
    Fact _headingToHomeFact{0, QStringLiteral("headingToHome"), FactMetaData::valueTypeDouble};
    Fact _distanceToGCSFact{0, QStringLiteral("distanceToGCS"), FactMetaData::valueTypeDouble};
    Fact _headingToNextWPFact{0, QStringLiteral("headingToNextWP"), FactMetaData::valueTypeDouble};
    Fact _missionItemIndexFact{0, QStringLiteral("missionItemIndex"), FactMetaData::valueTypeUint16};
    Fact _hobbsFact{0, QStringLiteral("hobbs"), FactMetaData::valueTypeString};
    Fact _airSpeedSetpointFact{0, QStringLiteral("airSpeedSetpoint"), FactMetaData::valueTypeDouble};
    Fact _altitudeTuningSetpointFact{0, QStringLiteral("altitudeTuningSetpoint"), FactMetaData::valueTypeDouble};
    Fact _xTrackErrorFact{0, QStringLiteral("xTrackError"), FactMetaData::valueTypeDouble};
    // End of state, telemetry handlers, flight actions and derived facts
    //=========================================================================

    //=========================================================================
    // Telemetry fact groups, sensor list, flown path and obstacle distances
    // (VehicleTelemetry.cpp)
public:
    Q_PROPERTY(FactGroup*   gps                     READ gpsFactGroup                       CONSTANT)
    Q_PROPERTY(FactGroup*   gps2                    READ gps2FactGroup                      CONSTANT)
    Q_PROPERTY(FactGroup*   wind                    READ windFactGroup                      CONSTANT)
    Q_PROPERTY(FactGroup*   vibration               READ vibrationFactGroup                 CONSTANT)
    Q_PROPERTY(FactGroup*   temperature             READ temperatureFactGroup               CONSTANT)
    Q_PROPERTY(FactGroup*   clock                   READ clockFactGroup                     CONSTANT)
    Q_PROPERTY(FactGroup*   setpoint                READ setpointFactGroupBase              CONSTANT)
    Q_PROPERTY(FactGroup*   distanceSensors         READ distanceSensorFactGroup            CONSTANT)
    Q_PROPERTY(FactGroup*   localPosition           READ localPositionFactGroup             CONSTANT)
    Q_PROPERTY(FactGroup*   localPositionSetpoint   READ localPositionSetpointFactGroup     CONSTANT)
    Q_PROPERTY(FactGroup*   escStatus               READ escStatusFactGroup                 CONSTANT)
    Q_PROPERTY(FactGroup*   estimatorStatus         READ estimatorStatusFactGroup           CONSTANT)
    Q_PROPERTY(FactGroup*   hygrometer              READ hygrometerFactGroup                CONSTANT)
    Q_PROPERTY(QmlObjectListModel* batteries        READ batteries                          CONSTANT)
    Q_PROPERTY(QObject*     sysStatusSensorInfo     READ sysStatusSensorInfoObject          CONSTANT)
    Q_PROPERTY(TrajectoryPoints* trajectoryPoints   READ trajectoryPoints                   CONSTANT)
    Q_PROPERTY(VehicleObjectAvoidance* objectAvoidance READ objectAvoidance                 CONSTANT)

    FactGroup*  gpsFactGroup() const;
    FactGroup*  gps2FactGroup() const;
    FactGroup*  windFactGroup() const;
    FactGroup*  vibrationFactGroup() const;
    FactGroup*  temperatureFactGroup() const;
    FactGroup*  clockFactGroup() const;
    FactGroup*  setpointFactGroupBase() const;
    FactGroup*  distanceSensorFactGroup() const;
    FactGroup*  localPositionFactGroup() const;
    FactGroup*  localPositionSetpointFactGroup() const;
    FactGroup*  escStatusFactGroup() const;
    FactGroup*  estimatorStatusFactGroup() const;
    FactGroup*  hygrometerFactGroup() const;
    VehicleSetpointFactGroup* setpointFactGroup() const { return _setpointFactGroup; }

    QmlObjectListModel*     batteries() const           { return _batteries; }
    SysStatusSensorInfo*    sysStatusSensorInfo() const { return _sysStatusSensorInfo; }
    QObject*                sysStatusSensorInfoObject() const;
    TrajectoryPoints*       trajectoryPoints() const    { return _trajectoryPoints; }
    VehicleObjectAvoidance* objectAvoidance() const     { return _objectAvoidance; }

    Fact* airSpeedSetpoint()        { return &_airSpeedSetpointFact; }
    Fact* altitudeTuningSetpoint()  { return &_altitudeTuningSetpointFact; }
    Fact* xTrackError()             { return &_xTrackErrorFact; }

private:
    friend class VehicleBatteryFactGroup;

    /// Creates the vehicle's own facts in their fixed order, then the telemetry groups.
    void _initTelemetry();
    void _handleObstacleDistance(const mavlink_message_t& message);

    VehicleGPSFactGroup*                    _gpsFactGroup                   = nullptr;
    VehicleGPS2FactGroup*                   _gps2FactGroup                  = nullptr;
    VehicleWindFactGroup*                   _windFactGroup                  = nullptr;
    VehicleVibrationFactGroup*              _vibrationFactGroup             = nullptr;
    VehicleTemperatureFactGroup*            _temperatureFactGroup           = nullptr;
    VehicleClockFactGroup*                  _clockFactGroup                 = nullptr;
    VehicleSetpointFactGroup*               _setpointFactGroup              = nullptr;
    VehicleDistanceSensorFactGroup*         _distanceSensorFactGroup        = nullptr;
    VehicleLocalPositionFactGroup*          _localPositionFactGroup         = nullptr;
    VehicleLocalPositionSetpointFactGroup*  _localPositionSetpointFactGroup = nullptr;
    VehicleEscStatusFactGroup*              _escStatusFactGroup             = nullptr;
    VehicleEstimatorStatusFactGroup*        _estimatorStatusFactGroup       = nullptr;
    VehicleHygrometerFactGroup*             _hygrometerFactGroup            = nullptr;
    QmlObjectListModel*                     _batteries                      = nullptr;
    SysStatusSensorInfo*                    _sysStatusSensorInfo            = nullptr;
    TrajectoryPoints*                       _trajectoryPoints               = nullptr;
    VehicleObjectAvoidance*                 _objectAvoidance                = nullptr;
    // End of telemetry fact groups
    //=========================================================================

    //=========================================================================
    // The vehicle's face to QML: its facts, kind, capabilities, versions and small
    // writers and invokables (VehicleQmlFace.cpp)
public:
    enum CheckList {
        CheckListNotSetup = 0,
        CheckListPassed,
        CheckListFailed,
    };
    Q_ENUM(CheckList)

    enum MavlinkSysStatus {
        SysStatusSensor3dGyro                   = MAV_SYS_STATUS_SENSOR_3D_GYRO,
        SysStatusSensor3dAccel                  = MAV_SYS_STATUS_SENSOR_3D_ACCEL,
        SysStatusSensor3dMag                    = MAV_SYS_STATUS_SENSOR_3D_MAG,
        SysStatusSensorAbsolutePressure         = MAV_SYS_STATUS_SENSOR_ABSOLUTE_PRESSURE,
        SysStatusSensorDifferentialPressure     = MAV_SYS_STATUS_SENSOR_DIFFERENTIAL_PRESSURE,
        SysStatusSensorGPS                      = MAV_SYS_STATUS_SENSOR_GPS,
        SysStatusSensorOpticalFlow              = MAV_SYS_STATUS_SENSOR_OPTICAL_FLOW,
        SysStatusSensorVisionPosition           = MAV_SYS_STATUS_SENSOR_VISION_POSITION,
        SysStatusSensorLaserPosition            = MAV_SYS_STATUS_SENSOR_LASER_POSITION,
        SysStatusSensorExternalGroundTruth      = MAV_SYS_STATUS_SENSOR_EXTERNAL_GROUND_TRUTH,
        SysStatusSensorAngularRateControl       = MAV_SYS_STATUS_SENSOR_ANGULAR_RATE_CONTROL,
        SysStatusSensorAttitudeStabilization    = MAV_SYS_STATUS_SENSOR_ATTITUDE_STABILIZATION,
        SysStatusSensorYawPosition              = MAV_SYS_STATUS_SENSOR_YAW_POSITION,
        SysStatusSensorZAltitudeControl         = MAV_SYS_STATUS_SENSOR_Z_ALTITUDE_CONTROL,
        SysStatusSensorXYPositionControl        = MAV_SYS_STATUS_SENSOR_XY_POSITION_CONTROL,
        SysStatusSensorMotorOutputs             = MAV_SYS_STATUS_SENSOR_MOTOR_OUTPUTS,
        SysStatusSensorRCReceiver               = MAV_SYS_STATUS_SENSOR_RC_RECEIVER,
        SysStatusSensor3dGyro2                  = MAV_SYS_STATUS_SENSOR_3D_GYRO2,
        SysStatusSensor3dAccel2                 = MAV_SYS_STATUS_SENSOR_3D_ACCEL2,
        SysStatusSensor3dMag2                   = MAV_SYS_STATUS_SENSOR_3D_MAG2,
        SysStatusSensorGeoFence                 = MAV_SYS_STATUS_GEOFENCE,
        SysStatusSensorAHRS                     = MAV_SYS_STATUS_AHRS,
        SysStatusSensorTerrain                  = MAV_SYS_STATUS_TERRAIN,
        SysStatusSensorReverseMotor             = MAV_SYS_STATUS_REVERSE_MOTOR,
        SysStatusSensorLogging                  = MAV_SYS_STATUS_LOGGING,
        SysStatusSensorBattery                  = MAV_SYS_STATUS_SENSOR_BATTERY,
    };
    Q_ENUM(MavlinkSysStatus)

    Q_PROPERTY(Fact* roll                     READ roll                     CONSTANT)
    Q_PROPERTY(Fact* pitch                    READ pitch                    CONSTANT)
    Q_PROPERTY(Fact* heading                  READ heading                  CONSTANT)
    Q_PROPERTY(Fact* rollRate                 READ rollRate                 CONSTANT)
    Q_PROPERTY(Fact* pitchRate                READ pitchRate                CONSTANT)
    Q_PROPERTY(Fact* yawRate                  READ yawRate                  CONSTANT)
    Q_PROPERTY(Fact* groundSpeed              READ groundSpeed              CONSTANT)
    Q_PROPERTY(Fact* airSpeed                 READ airSpeed                 CONSTANT)
    Q_PROPERTY(Fact* airSpeedSetpoint         READ airSpeedSetpoint         CONSTANT)
    Q_PROPERTY(Fact* climbRate                READ climbRate                CONSTANT)
    Q_PROPERTY(Fact* altitudeRelative         READ altitudeRelative         CONSTANT)
    Q_PROPERTY(Fact* altitudeAMSL             READ altitudeAMSL             CONSTANT)
    Q_PROPERTY(Fact* altitudeTuning           READ altitudeTuning           CONSTANT)
    Q_PROPERTY(Fact* altitudeTuningSetpoint   READ altitudeTuningSetpoint   CONSTANT)
    Q_PROPERTY(Fact* xTrackError              READ xTrackError              CONSTANT)
    Q_PROPERTY(Fact* flightDistance           READ flightDistance           CONSTANT)
    Q_PROPERTY(Fact* distanceToHome           READ distanceToHome           CONSTANT)
    Q_PROPERTY(Fact* missionItemIndex         READ missionItemIndex         CONSTANT)
    Q_PROPERTY(Fact* headingToNextWP          READ headingToNextWP          CONSTANT)
    Q_PROPERTY(Fact* headingToHome            READ headingToHome            CONSTANT)
    Q_PROPERTY(Fact* distanceToGCS            READ distanceToGCS            CONSTANT)
    Q_PROPERTY(Fact* hobbs                    READ hobbs                    CONSTANT)
    Q_PROPERTY(Fact* throttlePct              READ throttlePct              CONSTANT)

    // Identity and kind
    Q_PROPERTY(bool     px4Firmware             READ px4Firmware                NOTIFY firmwareTypeChanged)
    Q_PROPERTY(bool     apmFirmware             READ apmFirmware                NOTIFY firmwareTypeChanged)
    Q_PROPERTY(bool     genericFirmware         READ genericFirmware            CONSTANT)
    Q_PROPERTY(bool     soloFirmware            READ soloFirmware   WRITE setSoloFirmware NOTIFY soloFirmwareChanged)
    Q_PROPERTY(QString  firmwareTypeString      READ firmwareTypeString         NOTIFY firmwareTypeChanged)
    Q_PROPERTY(QString  vehicleTypeString       READ vehicleTypeString          NOTIFY vehicleTypeChanged)
    Q_PROPERTY(bool     airship                 READ airship                    NOTIFY vehicleTypeChanged)
    Q_PROPERTY(bool     fixedWing               READ fixedWing                  NOTIFY vehicleTypeChanged)
    Q_PROPERTY(bool     multiRotor              READ multiRotor                 NOTIFY vehicleTypeChanged)
    /// A VTOL by its type, or by the VTOL state it reports (an ArduPilot quadplane of type fixed wing).
    Q_PROPERTY(bool     vtol                    READ vtol                       NOTIFY vtolChanged)
    Q_PROPERTY(bool     rover                   READ rover                      NOTIFY vehicleTypeChanged)
    Q_PROPERTY(bool     sub                     READ sub                        NOTIFY vehicleTypeChanged)
    Q_PROPERTY(bool     coaxialMotors           READ coaxialMotors              CONSTANT)
    Q_PROPERTY(bool     xConfigMotors           READ xConfigMotors              CONSTANT)
    Q_PROPERTY(AutoPilotPlugin* autopilot       READ autopilotPlugin            CONSTANT)
    Q_PROPERTY(QString  brandImageIndoor        READ brandImageIndoor           NOTIFY firmwareTypeChanged)
    Q_PROPERTY(QString  brandImageOutdoor       READ brandImageOutdoor          NOTIFY firmwareTypeChanged)
    Q_PROPERTY(QString  vehicleImageOpaque      READ vehicleImageOpaque         CONSTANT)
    Q_PROPERTY(QString  vehicleImageOutline     READ vehicleImageOutline        CONSTANT)
    Q_PROPERTY(QString  vehicleImageCompass     READ vehicleImageCompass        CONSTANT)

    // Position and modes
    Q_PROPERTY(float    latitude                READ latitude                   NOTIFY coordinateChanged)
    Q_PROPERTY(float    longitude               READ longitude                  NOTIFY coordinateChanged)
    Q_PROPERTY(QGeoCoordinate homePosition      READ homePosition               NOTIFY homePositionChanged)
    Q_PROPERTY(QGeoCoordinate armedPosition     READ armedPosition              NOTIFY armedPositionChanged)
    Q_PROPERTY(bool     autoDisarm              READ autoDisarm                 NOTIFY autoDisarmChanged)
    Q_PROPERTY(bool     flightModeSetAvailable  READ flightModeSetAvailable     CONSTANT)
    Q_PROPERTY(QString  missionFlightMode       READ missionFlightMode          CONSTANT)
    Q_PROPERTY(QString  pauseFlightMode         READ pauseFlightMode            CONSTANT)
    Q_PROPERTY(QString  rtlFlightMode           READ rtlFlightMode              CONSTANT)
    Q_PROPERTY(QString  smartRTLFlightMode      READ smartRTLFlightMode         CONSTANT)
    Q_PROPERTY(QString  landFlightMode          READ landFlightMode             CONSTANT)
    Q_PROPERTY(QString  takeControlFlightMode   READ takeControlFlightMode      CONSTANT)
    Q_PROPERTY(QString  followFlightMode        READ followFlightMode           CONSTANT)
    Q_PROPERTY(QString  gotoFlightMode          READ gotoFlightMode             CONSTANT)

    // Capabilities
    Q_PROPERTY(bool     guidedModeSupported     READ guidedModeSupported        CONSTANT)
    Q_PROPERTY(bool     pauseVehicleSupported   READ pauseVehicleSupported      CONSTANT)
    Q_PROPERTY(bool     orbitModeSupported      READ orbitModeSupported         CONSTANT)
    Q_PROPERTY(bool     roiModeSupported        READ roiModeSupported           CONSTANT)
    Q_PROPERTY(bool     takeoffVehicleSupported READ takeoffVehicleSupported    NOTIFY vtolChanged)
    /// The firmware plugin lands this vehicle on guidedModeLand.
    Q_PROPERTY(bool     guidedLandSupported     READ guidedLandSupported        NOTIFY vtolChanged)
    /// The firmware plugin changes this vehicle's altitude on guidedModeChangeAltitude.
    Q_PROPERTY(bool     changeAltitudeSupported READ changeAltitudeSupported    CONSTANT)
    /// The vehicle takes a go-around (abortLanding) while it lands.
    Q_PROPERTY(bool     abortLandingSupported   READ abortLandingSupported      CONSTANT)
    Q_PROPERTY(bool     supportsSmartRTL        READ supportsSmartRTL           CONSTANT)
    Q_PROPERTY(bool     supportsThrottleModeCenterZero READ supportsThrottleModeCenterZero CONSTANT)
    Q_PROPERTY(bool     supportsNegativeThrust  READ supportsNegativeThrust     CONSTANT)
    Q_PROPERTY(bool     supportsJSButton        READ supportsJSButton           CONSTANT)
    Q_PROPERTY(bool     supportsRadio           READ supportsRadio              CONSTANT)
    Q_PROPERTY(bool     supportsMotorInterference READ supportsMotorInterference CONSTANT)
    Q_PROPERTY(bool     supportsTerrainFrame    READ supportsTerrainFrame       NOTIFY firmwareTypeChanged)

    // Health
    Q_PROPERTY(bool     requiresGpsFix          READ requiresGpsFix             NOTIFY requiresGpsFixChanged)
    Q_PROPERTY(CheckList checkListState         READ checkListState WRITE setCheckListState NOTIFY checkListStateChanged)
    Q_PROPERTY(ChecklistManager* checklistManager READ checklistManager         CONSTANT)

    // Status texts
    Q_PROPERTY(QString  formattedMessages       READ formattedMessages          NOTIFY formattedMessagesChanged)

    // Telemetry radio
    Q_PROPERTY(int      telemetryRRSSI          READ telemetryRRSSI             NOTIFY telemetryRRSSIChanged)
    Q_PROPERTY(int      telemetryLRSSI          READ telemetryLRSSI             NOTIFY telemetryLRSSIChanged)
    Q_PROPERTY(unsigned telemetryRXErrors       READ telemetryRXErrors          NOTIFY telemetryRXErrorsChanged)
    Q_PROPERTY(unsigned telemetryFixed          READ telemetryFixed             NOTIFY telemetryFixedChanged)
    Q_PROPERTY(unsigned telemetryTXBuffer       READ telemetryTXBuffer          NOTIFY telemetryTXBufferChanged)
    Q_PROPERTY(int      telemetryLNoise         READ telemetryLNoise            NOTIFY telemetryLNoiseChanged)
    Q_PROPERTY(int      telemetryRNoise         READ telemetryRNoise            NOTIFY telemetryRNoiseChanged)

    // Firmware version
    Q_PROPERTY(int      firmwareMajorVersion    READ firmwareMajorVersion       NOTIFY firmwareVersionChanged)
    Q_PROPERTY(int      firmwareMinorVersion    READ firmwareMinorVersion       NOTIFY firmwareVersionChanged)
    Q_PROPERTY(int      firmwarePatchVersion    READ firmwarePatchVersion       NOTIFY firmwareVersionChanged)
    Q_PROPERTY(int      firmwareVersionType     READ firmwareVersionType        NOTIFY firmwareVersionChanged)
    Q_PROPERTY(QString  firmwareVersionTypeString READ firmwareVersionTypeString NOTIFY firmwareVersionChanged)
    Q_PROPERTY(int      firmwareCustomMajorVersion READ firmwareCustomMajorVersion NOTIFY firmwareCustomVersionChanged)
    Q_PROPERTY(int      firmwareCustomMinorVersion READ firmwareCustomMinorVersion NOTIFY firmwareCustomVersionChanged)
    Q_PROPERTY(int      firmwareCustomPatchVersion READ firmwareCustomPatchVersion NOTIFY firmwareCustomVersionChanged)
    Q_PROPERTY(QString  gitHash                 READ gitHash                    NOTIFY gitHashChanged)
    Q_PROPERTY(quint64  vehicleUID              READ uid                        NOTIFY vehicleUIDChanged)
    Q_PROPERTY(QString  vehicleUIDStr           READ vehicleUIDStr              NOTIFY vehicleUIDChanged)

    // Gimbal
    Q_PROPERTY(double   gimbalRoll              READ gimbalRoll                 NOTIFY gimbalRollChanged)
    Q_PROPERTY(double   gimbalPitch             READ gimbalPitch                NOTIFY gimbalPitchChanged)
    Q_PROPERTY(double   gimbalYaw               READ gimbalYaw                  NOTIFY gimbalYawChanged)
    Q_PROPERTY(bool     gimbalData              READ gimbalData                 NOTIFY gimbalDataChanged)
    Q_PROPERTY(bool     isROIEnabled            READ isROIEnabled               NOTIFY isROIEnabledChanged)

    // Owned objects and indicators
    Q_PROPERTY(VyrComponentManager* componentManager READ componentManager      NOTIFY componentManagerChanged)
    Q_PROPERTY(VyrRemoteIdManager*  remoteIdManager  READ remoteIdManager       NOTIFY remoteIdManagerChanged)
    Q_PROPERTY(QVariantList staticCameraList    READ staticCameraList           CONSTANT)
    Q_PROPERTY(QVariantList toolIndicators      READ toolIndicators             NOTIFY toolIndicatorsChanged)
    Q_PROPERTY(QVariantList modeIndicators      READ modeIndicators             NOTIFY modeIndicatorsChanged)
    Q_PROPERTY(QVariant remoteIdIndicator       READ remoteIdIndicator          CONSTANT)

    // User interface state
    Q_PROPERTY(QString  hobbsMeter              READ hobbsMeter                 NOTIFY hobbsMeterChanged)
    Q_PROPERTY(int      totalImageCountInMission READ totalImageCountInMission  NOTIFY totalImageCountInMissionChanged)

    bool        genericFirmware() const;
    bool        soloFirmware() const            { return _soloFirmware; }
    void        setSoloFirmware(bool soloFirmware);
    QString     firmwareTypeString() const;
    QString     vehicleTypeString() const;
    bool        airship() const;
    bool        fixedWing() const;
    bool        multiRotor() const;
    bool        vtol() const;
    bool        rover() const;
    bool        sub() const;
    bool        coaxialMotors();
    bool        xConfigMotors();
    QString     brandImageIndoor() const;
    QString     brandImageOutdoor() const;
    QString     vehicleImageOpaque() const;
    QString     vehicleImageOutline() const;
    QString     vehicleImageCompass() const;

    float           latitude() const            { return static_cast<float>(_coordinate.latitude()); }
    float           longitude() const           { return static_cast<float>(_coordinate.longitude()); }
    QGeoCoordinate  armedPosition() const       { return _armedPosition; }
    bool            autoDisarm();
    bool            flightModeSetAvailable();
    QString         missionFlightMode() const;
    QString         pauseFlightMode() const;
    QString         rtlFlightMode() const;
    QString         smartRTLFlightMode() const;
    QString         landFlightMode() const;
    QString         takeControlFlightMode() const;
    QString         followFlightMode() const;
    QString         gotoFlightMode() const;

    bool guidedModeSupported() const;
    bool pauseVehicleSupported() const;
    bool orbitModeSupported() const;
    bool roiModeSupported() const;
    bool takeoffVehicleSupported() const;
    bool guidedLandSupported() const;
    bool changeAltitudeSupported() const;
    /// The mission items the vehicle holds as last read or sent, without an autopilot's home item.
    int  missionItemCountOnVehicle() const;
    bool abortLandingSupported() const;
    bool supportsSmartRTL() const;
    bool supportsThrottleModeCenterZero() const;
    bool supportsNegativeThrust();
    bool supportsJSButton() const;
    bool supportsRadio() const;
    bool supportsMotorInterference() const;
    bool supportsTerrainFrame() const           { return !px4Firmware(); }

    bool        requiresGpsFix() const          { return _onboardControlSensorsPresent & MAV_SYS_STATUS_SENSOR_GPS; }
    CheckList   checkListState() const          { return _checkListState; }
    void        setCheckListState(CheckList checkListState);
    /// The user's checklist items, read when the vehicle was made.
    ChecklistManager* checklistManager() const  { return _checklistManager; }
    /// Whether the pre-flight checklist is enforced and has not passed for this vehicle: no
    /// arming then (disarming stays free).
    bool        armingHeldByChecklist() const;
    QString     formattedMessages() const;

    QString     firmwareVersionTypeString() const;
    int         firmwareCustomMajorVersion() const  { return _firmwareCustomMajorVersion; }
    int         firmwareCustomMinorVersion() const  { return _firmwareCustomMinorVersion; }
    int         firmwareCustomPatchVersion() const  { return _firmwareCustomPatchVersion; }
    QString     vehicleUIDStr() const;

    /// The built-in survey cameras (the firmware plugin's list).
    QVariantList    staticCameraList() const;
    QVariantList    toolIndicators();
    QVariantList    modeIndicators();
    QVariant        remoteIdIndicator();
    QString         hobbsMeter();
    int             totalImageCountInMission() const;

    /// Zeroes the message counters and starts the sequence tracking afresh.
    Q_INVOKABLE void resetCounters();
    /// Clears the counts of new status texts and the current message type.
    Q_INVOKABLE void resetMessages();
    /// Deletes every status text the message handler holds.
    Q_INVOKABLE void clearMessages();
    /// 0 when the firmware version is major.minor.patch, 1 when the vehicle's is newer, -1 when older.
    Q_INVOKABLE int  versionCompare(int major, int minor, int patch) const;

signals:
    void soloFirmwareChanged(bool soloFirmware);
    void checkListStateChanged();
    void formattedMessagesChanged();
    void hobbsMeterChanged();

private:
    CheckList   _checkListState = CheckListNotSetup;
    ChecklistManager* _checklistManager = nullptr;
    // End of the QML face
    //=========================================================================

    //=========================================================================
    // The one-second tick: flight-information request and CSV telemetry log
    // (VehicleCsvLog.cpp)
public:
    /// The open CSV log file's path; empty while none is open.
    QString csvLogFileName() const;

private slots:
    void _csvLogTick();

private:
    void _startCsvLogTick();
    /// Opens a new CSV file named by the local time and writes its header.
    void _initializeCsv();
    void _closeCsv();
    /// The column names of a file opened now: own facts, then "group.fact" by group name.
    QStringList _csvColumnNames() const;
    void _writeCsvLine();
    /// The vehicle's answer to a flight-information request: one that the vehicle does not
    /// support (or keeps refusing) is not asked again on this connection.
    void _handleFlightInformationResult(int vehicleId, int component, int command, int result, int failureCode);

    QTimer          _csvLogTimer;
    bool            _flightInformationRefused = false;
    int             _flightInformationFailures = 0;
    QFile           _csvLogFile;
    /// The child groups and the columns the open file's header names.
    QStringList     _csvLogGroupNames;
    QStringList     _csvLogColumns;
    bool            _csvNoFolderWarned = false;
    // End of the one-second tick
    //=========================================================================

    //=========================================================================
    // Terrain protocol, image transmission, tuning telemetry and autotune
    // (VehicleTerrainAndTuning.cpp)
public:
    enum PIDTuningTelemetryMode {
        ModeDisabled            = 0,
        ModeRateAndAttitude     = 1,
        ModeVelocityAndPosition = 2,
        ModeAltitudeAndAirspeed = 3,
    };
    Q_ENUM(PIDTuningTelemetryMode)

    Q_PROPERTY(FactGroup*   terrain         READ terrainFactGroup   CONSTANT)
    Q_PROPERTY(int          flowImageIndex  READ flowImageIndex     NOTIFY flowImageIndexChanged)
    Q_PROPERTY(Autotune*    autotune        READ autotune           CONSTANT)

    FactGroup*              terrainFactGroup() const;
    /// Null on the offline-editing vehicle.
    TerrainProtocolHandler* terrainProtocolHandler() const  { return _terrainProtocolHandler; }
    ImageProtocolManager*   imageProtocolManager() const    { return _imageProtocolManager; }
    /// Counts the images received by image transmission (QML reloads the image by it).
    int                     flowImageIndex() const          { return _flowImageIndex; }
    MessageRateConfigurator& messageRateConfigurator()      { return _messageRateConfigurator; }
    Autotune*               autotune() const                { return _autotune; }

    /// Asks the vehicle for the messages a tuning page charts at 100 Hz, or (ModeDisabled) puts
    /// the rates changed for tuning back to the vehicle's defaults.
    Q_INVOKABLE void setPIDTuningTelemetryMode(Vehicle::PIDTuningTelemetryMode mode);

signals:
    void flowImageIndexChanged();

private slots:
    void _imageProtocolImageReady();

private:
    /// Creates the terrain fact group, the image protocol manager and autotune and, on a live
    /// vehicle, the terrain protocol handler.
    void _initTerrainAndTuning();
    void _sendSetMessageInterval(int messageId, int intervalUs);
    static void _setMessageIntervalResultHandler(void* resultHandlerData, int compId, MAV_RESULT commandResult,
                                                 uint8_t progress, MavCmdResultFailureCode_t failureCode);

    TerrainFactGroup*       _terrainFactGroup       = nullptr;
    TerrainProtocolHandler* _terrainProtocolHandler = nullptr;
    ImageProtocolManager*   _imageProtocolManager   = nullptr;
    int                     _flowImageIndex         = 0;
    MessageRateConfigurator _messageRateConfigurator{ [this](int messageId, int intervalUs) { _sendSetMessageInterval(messageId, intervalUs); } };
    Autotune*               _autotune               = nullptr;
    // End of terrain protocol, image transmission, tuning telemetry and autotune
    //=========================================================================

    //=========================================================================
    // Status texts and events (VehicleStatusTexts.cpp)
public:
    /// The events receiver of a component, created on first use.
    EventHandler& componentEventHandler(uint8_t compid);

signals:
    void calibrationEventReceived(int uasid, int componentid, int severity, QSharedPointer<events::parser::ParsedEvent> event);
    /// The autopilot completed a health and arming-check report.
    void healthAndArmingCheckReportChanged();

private:
    /// A component completed a report: the autopilot's most important problem becomes the
    /// pre-arm error line (and a report without problems clears what an earlier one set there).
    void _healthAndArmingChecksUpdated(uint8_t compid);
    bool _prearmErrorFromChecks = false;    ///< the pre-arm error line holds a report's problem
    QSet<QString> _announcedCheckProblems;  ///< problems of the last report, already listed as messages

    struct ChunkedStatusTextInfo_t {
        uint16_t    chunkId = 0;        ///< STATUSTEXT id; 0 for a text that is not chunked
        uint8_t     severity = 0;       ///< of the first piece
        QStringList rgMessageChunks;    ///< an empty string marks a missing piece
    };

    void _initStatusTextsAndEvents();
    void _handleStatusText(const mavlink_message_t& message);
    void _chunkedStatusTextTimeout();
    void _chunkedStatusTextCompleted(uint8_t compId);
    void _handleEvent(uint8_t compid, std::unique_ptr<events::parser::ParsedEvent> event);
    void _sendEventRequest(const mavlink_request_event_t& request);

    QMap<uint8_t, ChunkedStatusTextInfo_t>      _chunkedStatusTextInfoMap;
    ProtocolTimer                               _chunkedStatusTextTimer;
    QMap<QString, qint64>                       _noisySpokenPrearmMap;  ///< text -> time it was last taken
    QMap<uint8_t, QSharedPointer<EventHandler>> _events;
    std::unique_ptr<CompInfoMetadataReceiver>   _metadataReceiver;
    Actuators*                                  _actuators = nullptr;
    //=========================================================================
};

Q_DECLARE_METATYPE(Vehicle::MavCmdResultFailureCode_t)
