#pragma once

#include "FactGroup.h"
#include "LinkInterface.h"
#include "MAVLinkLib.h"

#include <QElapsedTimer>
#include <QGeoCoordinate>
#include <QList>
#include <QLoggingCategory>
#include <mutex>
#include <QPointer>
#include <QTimer>

#include <atomic>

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

    /// COMMAND_LONG to the component through the command sender.
    void sendMavCommand(int compId, MAV_CMD command, bool showError,
                        float param1 = 0.0f, float param2 = 0.0f, float param3 = 0.0f, float param4 = 0.0f,
                        float param5 = 0.0f, float param6 = 0.0f, float param7 = 0.0f);

    /// The command sender's entry: COMMAND_INT or COMMAND_LONG to compId on the primary link.
    void _sendMavCommandWorker(bool commandInt, bool showError, MavCmdResultHandler resultHandler, void* resultHandlerData,
                               int compId, MAV_CMD command, MAV_FRAME frame,
                               float param1, float param2, float param3, float param4,
                               float param5, float param6, float param7);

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
    void mavCommandResult(int vehicleId, int component, int command, int result, bool noResponseFromVehicle);
    void mavlinkMessageReceived(const mavlink_message_t& message);

public slots:
    void _offlineFirmwareTypeSettingChanged(QVariant varFirmwareType);
    void _offlineVehicleTypeSettingChanged(QVariant varVehicleType);
    void _offlineCruiseSpeedSettingChanged(QVariant value);
    void _offlineHoverSpeedSettingChanged(QVariant value);

private slots:
    void _mavlinkMessageReceived(LinkInterface* link, mavlink_message_t message);
    void _sendMessageMultipleNext();
    void _parametersReady(bool parametersReady);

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

    QTimer                  _sendMultipleTimer;
    QMetaObject::Connection _offlineFirmwareTypeConnection;
    QMetaObject::Connection _offlineVehicleTypeConnection;
};
