#pragma once

#include "FirmwarePlugin.h"
#include "FirmwarePluginManager.h"

#include <QAbstractSocket>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QRegularExpression>

#include <functional>
#include <mutex>

class APMSubmarineFactGroup;

Q_DECLARE_LOGGING_CATEGORY(APMFirmwarePluginLog)

/// One ArduPilot flight mode: its custom_mode number, whether the user may pick it, and the
/// name table of its vehicle kind.
class APMCustomMode
{
public:
    APMCustomMode(uint32_t mode, bool settable, const QMap<uint32_t, QString>& names)
        : _mode(mode), _settable(settable), _enumToString(names) {}

    uint32_t modeAsInt() const  { return _mode; }
    bool     canBeSet() const   { return _settable; }
    /// The table's name of the mode; "mode<number>" when the table has none.
    QString  modeString() const;

private:
    uint32_t                _mode;
    bool                    _settable;
    QMap<uint32_t, QString> _enumToString;
};

/// What the ArduPilot plugins keep for one vehicle: a child of the vehicle, stored in its
/// firmware-plugin data slot. The plugin object is shared by every vehicle of its kind, so all
/// of this lives here rather than in the plugin.
class APMFirmwarePluginInstanceData : public QObject
{
    Q_OBJECT

public:
    explicit APMFirmwarePluginInstanceData(QObject* parent = nullptr);

    /// Arrival of the last BATTERY_STATUS and HOME_POSITION, in milliseconds of the vehicle
    /// clock (ProtocolTimeSource); both are reset by every stream initialisation.
    qint64 lastBatteryStatusTime = 0;
    qint64 lastHomePositionTime  = 0;
    /// True once the plugin's stream initialisation has run for the vehicle: only then does a
    /// missing BATTERY_STATUS or HOME_POSITION start it again.
    bool   streamReinitialisation = false;
    /// Message id -> last arrival (vehicle clock, ms) for the stream watchdog; missing means 0.
    QMap<uint32_t, qint64> streamLastSeen;
    /// The landing state (EXTENDED_SYS_STATE), which ArduPilot streams by default in none of
    /// its groups, is asked for by message interval: given up once the vehicle says it cannot
    /// send it, or after three requests in a row that did not bring it.
    bool   extendedSysStateGivenUp  = false;
    int    extendedSysStateRequests = 0;
    /// Set by the frame status text of a coaxial frame; never cleared.
    bool   coaxialMotors = false;
    /// The submarine values of a sub (owned by the vehicle); null for other kinds.
    QPointer<APMSubmarineFactGroup> subInfoFactGroup;
};

/// Everything common to ArduPilot vehicles: the mode table mechanics, message fix-ups,
/// telemetry stream requests and their watchdog, parameter metadata and mission commands.
/// The vehicle kinds derive from it; one plugin object serves every vehicle of its kind.
class APMFirmwarePlugin : public FirmwarePlugin
{
    Q_OBJECT

public:
    explicit APMFirmwarePlugin(QObject* parent = nullptr);
    ~APMFirmwarePlugin() override;

    // FirmwarePlugin
    AutoPilotPlugin* autopilotPlugin                (Vehicle* vehicle) override;
    void            initializeVehicle               (Vehicle* vehicle) override;
    bool            isCapable                       (const Vehicle* vehicle, FirmwareCapabilities capabilities) override;
    QStringList     flightModes                     (Vehicle* vehicle) override;
    QString         flightMode                      (uint8_t baseMode, uint32_t customMode) const override;
    bool            setFlightMode                   (const QString& flightMode, uint8_t* baseMode, uint32_t* customMode) override;
    QString         missionFlightMode               () const override { return QStringLiteral("Auto"); }
    QString         rtlFlightMode                   () const override { return QStringLiteral("RTL"); }
    QString         smartRTLFlightMode              () const override { return QStringLiteral("Smart RTL"); }
    bool            isGuidedMode                    (const Vehicle* vehicle) const override;
    QString         gotoFlightMode                  () const override { return QStringLiteral("Guided"); }
    bool            adjustIncomingMavlinkMessage    (Vehicle* vehicle, mavlink_message_t* message) override;
    void            adjustOutgoingMavlinkMessage    (Vehicle* vehicle, LinkInterface* outgoingLink, mavlink_message_t* message) override;
    bool            sendHomePositionToVehicle       () override { return true; }
    void            getParameterMetaDataVersionInfo (const QString& metaDataFile, int& majorVersion, int& minorVersion) override;
    QString         internalParameterMetaDataFile   (Vehicle* vehicle) override;
    QObject*        loadParameterMetaData           (const QString& metaDataFile) override;
    FactMetaData*   _getMetaDataForFact             (QObject* parameterMetaData, const QString& name, FactMetaData::ValueType_t type, MAV_TYPE vehicleType) override;
    QList<MAV_CMD>  supportedMissionCommands        (VyrMAVLink::VehicleClass_t vehicleClass) override;
    QString         missionCommandOverrides         (VyrMAVLink::VehicleClass_t vehicleClass) const override;
    QString         brandImageIndoor                (const Vehicle* vehicle) const override;
    QString         brandImageOutdoor               (const Vehicle* vehicle) const override;

    // Guided actions: most are a change into "Guided" followed by a command or a target.
    void            setGuidedMode                   (Vehicle* vehicle, bool guidedMode) override;
    void            pauseVehicle                    (Vehicle* vehicle) override;
    bool            pauseVehicleSupported           (const Vehicle* /*vehicle*/) const override { return !pauseFlightMode().isEmpty(); }
    void            guidedModeRTL                   (Vehicle* vehicle, bool smartRTL) override;
    void            guidedModeTakeoff               (Vehicle* vehicle, double takeoffAltRel) override;
    /// Metres: Q_RTL_ALT of a VTOL, PILOT_TKOFF_ALT (cm) of others; 10 when missing or 0.
    double          minimumTakeoffAltitude          (Vehicle* vehicle) override;
    void            startMission                    (Vehicle* vehicle) override;
    void            guidedModeGotoLocation          (Vehicle* vehicle, const QGeoCoordinate& gotoCoord) override;
    void            guidedModeChangeAltitude        (Vehicle* vehicle, double altitudeChange, bool pauseVehicle) override;

    /// "hhhh:mm:ss" of the flight time parameter STAT_FLTTIME (seconds).
    QString         getHobbsMeter                   (Vehicle* vehicle) override;
    QString         _getLatestVersionFileUrl        (Vehicle* vehicle) override;
    QString         _versionRegex                   () override;

    /// Asks the vehicle for its telemetry streams at the configured rates and for
    /// HOME_POSITION at 1 Hz.
    virtual void    initializeStreamRates           (Vehicle* vehicle);

    /// The vehicle's per-vehicle data, created (as a child of the vehicle) when it has none.
    static APMFirmwarePluginInstanceData* instanceData(Vehicle* vehicle);
    /// The vehicle's per-vehicle data, or null.
    static APMFirmwarePluginInstanceData* existingInstanceData(const Vehicle* vehicle);

    /// Mode numbers offered only in advanced configuration, for every vehicle kind.
    static const QList<uint32_t>& hiddenModesUnlessAdvanced();

    /// Stream id and the message ids it carries, in request order.
    struct StreamGroup {
        MAV_DATA_STREAM     stream;
        QList<uint32_t>     messageIds;
    };
    static const QList<StreamGroup>& streamGroups();

protected:
    /// The takeoff: guided mode, arming, then MAV_CMD_NAV_TAKEOFF; false at the first step that
    /// fails (the user has been told).
    bool _guidedModeTakeoff(Vehicle* vehicle, double takeoffAltRel);
    /// Validated change to the pause mode; false when it fails or the kind has none.
    bool _pauseAndValidate(Vehicle* vehicle);
    /// The vehicle's flight mode now, by this plugin's names.
    QString _currentFlightMode(const Vehicle* vehicle) const;
    /// After a guided action changed the vehicle into Guided and then failed, puts back the
    /// mode it was in before (nothing when that was Guided already or not known).
    void _restoreFlightMode(Vehicle* vehicle, const QString& previousMode);
    /// Changes the vehicle into Guided and arms it, for an action that starts from the ground;
    /// on failure shows the given message (an arm refusal the vehicle's own) and puts back the
    /// mode. True when the vehicle is there, in Guided and armed.
    bool _armInGuided(Vehicle* vehicle, const QString& noGuidedMessage, const QString& noArmMessage);

    /// Replaces the mode list (deleting the previous records); called once by the subclass.
    void _setSupportedModes(const QList<APMCustomMode*>& supportedModes);

    /// The stream watchdog: asks again for any group whose messages stopped arriving.
    void _checkStreamWatchdog(Vehicle* vehicle, mavlink_message_t* message);

    /// Sends MAV_CMD_SET_MESSAGE_INTERVAL for HOME_POSITION at 1 Hz to the autopilot.
    void _requestHomePositionInterval(Vehicle* vehicle);
    /// Asks a flying vehicle (copter, plane, quadplane) for EXTENDED_SYS_STATE at 1 Hz while it
    /// does not send it, once no other message interval command waits for its answer.
    void _requestExtendedSysStateIfMissing(Vehicle* vehicle, qint64 now);

    QList<APMCustomMode*> _supportedModes;

private slots:
    void _artooSocketError(QAbstractSocket::SocketError socketError);

private:
    /// Gives an offline-editing vehicle the firmware version whose parameter metadata it uses.
    void _setOfflineEditingFirmwareVersion(Vehicle* vehicle);
    /// Opens the 3DR Solo video link: a TCP connection to the controller, nothing sent on it.
    void _openSoloVideoLink             (Vehicle* vehicle);
    void _handleIncomingParamValue      (Vehicle* vehicle, mavlink_message_t* message);
    void _handleIncomingStatusText      (Vehicle* vehicle, mavlink_message_t* message);
    void _handleRCChannels              (Vehicle* vehicle, mavlink_message_t* message);
    void _handleRCChannelsRaw           (Vehicle* vehicle, mavlink_message_t* message);
    void _handleIncomingHeartbeat       (Vehicle* vehicle, mavlink_message_t* message);
    void _handleOutgoingParamSetThreadSafe(Vehicle* vehicle, LinkInterface* outgoingLink, mavlink_message_t* message);
    bool _isArduPilotComponent          (int systemId, int componentId);

    /// The process-wide channel for re-packing incoming messages (255 when none could be had).
    static uint8_t _reencodeChannel(Vehicle* vehicle);
    /// Re-packs message in place on the plugin's own channel, keeping its sender and framing;
    /// leaves it as it was (with a warning naming what) when no channel can be had.
    static void    _reencodeOnOwnChannel(Vehicle* vehicle, mavlink_message_t* message, const char* what,
                                         const std::function<void(uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* out)>& pack);

    /// System id -> component id -> the component's heartbeat named ArduPilot. Written on the
    /// GUI thread, read on sending threads: guarded by _paramSetMutex.
    QMap<int, QMap<int, bool>>  _ardupilotComponentMap;
    std::mutex                  _paramSetMutex;

    static std::mutex           _reencodeMavlinkChannelMutex;
    static const QRegularExpression _frameStatusTextRegExp;
};

/// Hands each ArduPilot vehicle the plugin of its kind (copter, plane, rover, sub); each kind's
/// plugin is made on first request and then shared.
class APMFirmwarePluginFactory : public FirmwarePluginFactory
{
    Q_OBJECT

public:
    APMFirmwarePluginFactory();

    FirmwarePlugin*         firmwarePluginForAutopilot  (MAV_AUTOPILOT autopilotType, MAV_TYPE vehicleType) override;
    QList<FirmwareClass_t>  supportedFirmwareClasses    () const override;

private:
    APMFirmwarePlugin* _arduCopterPluginInstance = nullptr;
    APMFirmwarePlugin* _arduPlanePluginInstance  = nullptr;
    APMFirmwarePlugin* _arduRoverPluginInstance  = nullptr;
    APMFirmwarePlugin* _arduSubPluginInstance    = nullptr;
};
