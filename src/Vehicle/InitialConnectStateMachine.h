#pragma once

#include "MAVLinkLib.h"
#include "StateMachine.h"

#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(InitialConnectStateMachineLog)

class InitialConnectStateMachine;

/// What the connect sequence needs of its vehicle. The vehicle implements it over its links,
/// command sender and protocol managers; tests implement it directly.
class InitialConnectVehicle
{
public:
    virtual ~InitialConnectVehicle() = default;

    enum PrimaryLinkState {
        NoPrimaryLink,          ///< the vehicle has no primary link
        UnsuitablePrimaryLink,  ///< high-latency, optical-flow board or log-replay link
        SuitablePrimaryLink,
    };

    /// Outcome of a message request; the numbers are those of the vehicle's request result.
    enum RequestFailure {
        RequestNoFailure        = 0,
        RequestCommandFailed    = 1,
        RequestCommandNoAnswer  = 2,
        RequestNotReceived      = 3,
        RequestDuplicateCommand = 4,
    };

    /// Identity decoded from AUTOPILOT_VERSION.
    struct AutopilotVersion {
        quint64 uid             = 0;
        quint16 vendorId        = 0;
        quint16 productId       = 0;
        bool    hasFirmwareVersion = false;     ///< false when flight_sw_version was 0
        int     majorVersion    = -1;
        int     minorVersion    = -1;
        int     patchVersion    = -1;
        int     versionType     = 0;            ///< FIRMWARE_VERSION_TYPE
        bool    hasCustomVersion = false;       ///< PX4 only
        int     customMajor     = -1;
        int     customMinor     = -1;
        int     customPatch     = -1;
        QString gitHash;
        quint64 capabilities    = 0;
    };

    virtual int              initialConnectFirmwareType() const = 0;
    virtual PrimaryLinkState initialConnectPrimaryLinkState() const = 0;
    virtual quint64          initialConnectCapabilityBits() const = 0;
    virtual unsigned         initialConnectMaxProtoVersion() const = 0;

    /// Requests AUTOPILOT_VERSION from component 1; the outcome goes to
    /// machine->autopilotVersionResult() exactly once.
    virtual void requestAutopilotVersion(InitialConnectStateMachine* machine) = 0;
    virtual void applyAutopilotVersion(const AutopilotVersion& version) = 0;
    virtual void setInitialConnectCapabilities(quint64 capabilityBits) = 0;

    /// Starts the component information download; its end calls
    /// machine->componentInformationComplete(), its progress machine->gotProgressUpdate().
    virtual void requestComponentInformation(InitialConnectStateMachine* machine) = 0;

    /// Starts the load of all parameters; progress goes to machine->gotProgressUpdate() and the
    /// parameters-ready report calls machine->parametersReady().
    virtual void requestAllParameters(InitialConnectStateMachine* machine) = 0;
    virtual void stopParameterProgress(InitialConnectStateMachine* machine) = 0;
    /// Tells the user that the vehicle has no link left to load its parameters over, so that its
    /// connection stays incomplete.
    virtual void reportNoPrimaryLink() = 0;

    /// Plan loads: each completion reaches the vehicle's first-load slot, which advances.
    virtual void loadMission() = 0;
    virtual void dropFirstMissionLoad() = 0;
    virtual void loadGeoFence() = 0;
    virtual void dropFirstGeoFenceLoad() = 0;
    virtual void firstGeoFenceLoadComplete() = 0;
    virtual void loadRallyPoints() = 0;
    virtual void firstRallyPointLoadComplete() = 0;

    virtual void signalInitialConnectComplete() = 0;
};

/// The sequence a live vehicle runs once after it is created: AUTOPILOT_VERSION, component
/// information, parameters, mission, geofence, rally points; with a weighted progress.
class InitialConnectStateMachine : public StateMachine
{
    Q_OBJECT

public:
    InitialConnectStateMachine(InitialConnectVehicle* vehicle, QObject* parent = nullptr);

    static constexpr int cStateCount            = 7;
    static constexpr int cMaxAutopilotRetries   = 4;

    int             stateCount() const override { return cStateCount; }
    const StateFn*  stateTable() const override;
    void            advance() override;

    int retryCount() const { return _retryCount; }

    /// Progress of state s with fraction f done inside it, 0 to 1.
    static float progressFor(int stateIndex, float fraction);

    /// Decodes AUTOPILOT_VERSION for a vehicle of the firmware type (MAV_AUTOPILOT).
    static InitialConnectVehicle::AutopilotVersion decodeAutopilotVersion(int firmwareType,
                                                                          const mavlink_autopilot_version_t& version);
    /// The capabilities assumed when AUTOPILOT_VERSION never arrives.
    static quint64 assumedCapabilities(int firmwareType);

    /// The outcome of one AUTOPILOT_VERSION request.
    void autopilotVersionResult(MAV_RESULT commandResult, int failureCode, const mavlink_message_t& message);
    /// The end of the component information download.
    void componentInformationComplete();
    /// Parameters became ready; advances only while the parameter state runs.
    void parametersReady();

signals:
    void progressUpdate(float progress);

public slots:
    void gotProgressUpdate(float progressValue);

private:
    static void _stateRequestAutopilotVersion       (StateMachine* stateMachine);
    static void _stateRequestCompInfo               (StateMachine* stateMachine);
    static void _stateRequestParameters             (StateMachine* stateMachine);
    static void _stateRequestMission                (StateMachine* stateMachine);
    static void _stateRequestGeoFence               (StateMachine* stateMachine);
    static void _stateRequestRallyPoints            (StateMachine* stateMachine);
    static void _stateSignalInitialConnectComplete  (StateMachine* stateMachine);

    static const StateFn    _rgStates[cStateCount];
    static const int        _rgProgressWeights[cStateCount];

    InitialConnectVehicle*  _vehicle;
    int                     _progressWeightTotal = 16;
    int                     _retryCount          = 0;
    bool                    _compInfoPending     = false;
};
