// The vehicle's side of the connect sequence: what InitialConnectStateMachine asks of it.

#include "Vehicle.h"

#include "ComponentInformationManager.h"
#include "FirmwarePlugin.h"
#include "InitialConnectStateMachine.h"
#include "LinkConfiguration.h"
#include "GeoFenceManager.h"
#include "MissionManager.h"
#include "ParameterManager.h"
#include "RallyPointManager.h"
#include "VehicleLinkManager.h"
#include "VehicleUserFeedback.h"
#include "VyrCorePlugin.h"
#include "VyrOptions.h"
#include "VyrToolbox.h"

// Carries out on one vehicle the steps that the connect state machine asks for, and answers the
// machine's questions from the vehicle's current fields. The longer requests report back through a
// static callback or a progress signal. The vehicle is the QObject parent, so this object is
// deleted with it and _vehicle is used without a null check.
class VehicleInitialConnectSteps : public QObject, public InitialConnectVehicle
{
public:
    explicit VehicleInitialConnectSteps(Vehicle* vehicle)
        : QObject(vehicle)
        , _vehicle(vehicle)
    {
    }

    int initialConnectFirmwareType() const override { return _vehicle->_firmwareType; }

    // Sorts the link into three cases. No link at all gives NoPrimaryLink; a link that exists but
    // is high latency, a PX4Flow or a log replay gives UnsuitablePrimaryLink. A link without a
    // configuration does not count as high latency, so it is still suitable if the other two tests
    // are false.
    PrimaryLinkState initialConnectPrimaryLinkState() const override
    {
        SharedLinkInterfacePtr link = _vehicle->_primaryLinkForSending();
        if (!link) {
            return NoPrimaryLink;
        }
        std::shared_ptr<LinkConfiguration> config = link->linkConfiguration();
        if ((config && config->isHighLatency()) || link->isPX4Flow() || link->isLogReplay()) {
            return UnsuitablePrimaryLink;
        }
        return SuitablePrimaryLink;
    }

    quint64  initialConnectCapabilityBits() const override  { return _vehicle->_capabilityBits; }
    unsigned initialConnectMaxProtoVersion() const override { return _vehicle->_maxProtoVersion; }

    void requestAutopilotVersion(InitialConnectStateMachine* machine) override
    {
        // The machine travels through the request as an untyped pointer and comes back as
        // resultHandlerData, so it must still exist when the handler runs.
        _vehicle->requestMessage(_autopilotVersionRequestMessageHandler, machine, MAV_COMP_ID_AUTOPILOT1,
                                 MAVLINK_MSG_ID_AUTOPILOT_VERSION);
    }

    // Static because the request takes a plain function and a data pointer. Failures come this way
    // too: the machine gets the command result and the failure code as well as the message, and
    // has to look at them before it relies on the message.
    static void _autopilotVersionRequestMessageHandler(void* resultHandlerData, MAV_RESULT commandResult,
                                                       Vehicle::RequestMessageResultHandlerFailureCode_t failureCode,
                                                       const mavlink_message_t& message)
    {
        static_cast<InitialConnectStateMachine*>(resultHandlerData)
            ->autopilotVersionResult(commandResult, static_cast<int>(failureCode), message);
    }

    // Copies a decoded version into the vehicle and signals each group after its fields are set.
    // The two version groups are written only when their flag is set; otherwise the earlier values
    // stay and no signal goes out for them.
    void applyAutopilotVersion(const AutopilotVersion& version) override
    {
        _vehicle->_uid                    = version.uid;
        _vehicle->_firmwareBoardVendorId  = version.vendorId;
        _vehicle->_firmwareBoardProductId = version.productId;
        emit _vehicle->vehicleUIDChanged();
        if (version.hasFirmwareVersion) {
            _vehicle->_firmwareMajorVersion = version.majorVersion;
            _vehicle->_firmwareMinorVersion = version.minorVersion;
            _vehicle->_firmwarePatchVersion = version.patchVersion;
            _vehicle->_firmwareVersionType  = version.versionType;
            emit _vehicle->firmwareVersionChanged();
        }
        if (version.hasCustomVersion) {
            _vehicle->_firmwareCustomMajorVersion = version.customMajor;
            _vehicle->_firmwareCustomMinorVersion = version.customMinor;
            _vehicle->_firmwareCustomPatchVersion = version.customPatch;
            emit _vehicle->firmwareCustomVersionChanged();
        }
        _vehicle->_gitHash = version.gitHash;
        // Runs the check for a newer stable release at most once per vehicle. It comes after the
        // version fields are stored, because the plugin is handed the vehicle itself. While the
        // check is not allowed the flag stays false, so a later version message can still trigger
        // it.
        if (!_vehicle->_firmwareVersionChecked && _firmwareVersionCheckAllowed()) {
            _vehicle->_firmwareVersionChecked = true;
            _vehicle->_firmwarePlugin->checkIfIsLatestStable(_vehicle);
        }
        emit _vehicle->gitHashChanged(_vehicle->_gitHash);
    }

    void setInitialConnectCapabilities(quint64 capabilityBits) override { _vehicle->_setCapabilities(capabilityBits); }

    void requestComponentInformation(InitialConnectStateMachine* machine) override
    {
        // The completion callback carries a single pointer, which is this object, so the machine
        // is remembered here for the callback to find.
        _compInfoMachine  = machine;
        _compInfoProgress = QObject::connect(_vehicle->_componentInformationManager, &ComponentInformationManager::progressUpdate,
                                             machine, &InitialConnectStateMachine::gotProgressUpdate);
        _vehicle->_componentInformationManager->requestAll(_componentInformationComplete, this);
    }

    static void _componentInformationComplete(void* data)
    {
        auto* steps = static_cast<VehicleInitialConnectSteps*>(data);
        // Progress is cut before the machine is told of completion, so a later update from the
        // manager cannot be taken for progress of the step that follows.
        QObject::disconnect(steps->_compInfoProgress);
        if (steps->_compInfoMachine) {
            steps->_compInfoMachine->componentInformationComplete();
        }
    }

    // Forwards load progress to the machine until stopParameterProgress cuts the connection. Only
    // one connection handle is kept, so each request needs its stop before the next one. The
    // connection is made before the refresh so that the first progress signal is not missed.
    void requestAllParameters(InitialConnectStateMachine* machine) override
    {
        ParameterManager* parameters = _vehicle->_parameterManager;
        _parameterProgress = QObject::connect(parameters, &ParameterManager::loadProgressChanged,
                                              machine, &InitialConnectStateMachine::gotProgressUpdate);
        parameters->refreshAllParameters(MAV_COMP_ID_ALL);
    }

    void stopParameterProgress(InitialConnectStateMachine*) override
    {
        QObject::disconnect(_parameterProgress);
    }

    // Plan loads: the managers' first completions reach the vehicle's first-load slots.
    void loadMission() override                 { _vehicle->_missionManager->loadFromVehicle(); }
    // Once the connection is cut, a mission load that finishes later no longer reaches the
    // first-load slot.
    void dropFirstMissionLoad() override        { QObject::disconnect(_vehicle->_firstMissionLoadConnection); }
    void loadGeoFence() override                { _vehicle->_geoFenceManager->loadFromVehicle(); }
    void dropFirstGeoFenceLoad() override       { QObject::disconnect(_vehicle->_firstGeoFenceLoadConnection); }
    // Runs the first-load slot directly, without waiting for the geofence manager to finish a
    // load.
    void firstGeoFenceLoadComplete() override   { _vehicle->_firstGeoFenceLoadComplete(); }
    void loadRallyPoints() override             { _vehicle->_rallyPointManager->loadFromVehicle(); }
    void firstRallyPointLoadComplete() override { _vehicle->_firstRallyPointLoadComplete(); }

    void signalInitialConnectComplete() override { emit _vehicle->initialConnectComplete(); }

    void reportNoPrimaryLink() override
    {
        // Vehicle::tr keeps the text in Vehicle's translation context.
        VehicleUserFeedback::instance()->showAppMessage(
            Vehicle::tr("Vehicle %1 has no link left to load its parameters over: its connection is incomplete.").arg(_vehicle->id()));
    }

private:
    // Without a toolbox or a core plugin the answer is no; the order of the tests keeps the
    // options from being read through a null pointer.
    bool _firmwareVersionCheckAllowed() const
    {
        VyrToolbox* toolbox = _vehicle->_toolbox;
        return toolbox && toolbox->corePlugin() && toolbox->corePlugin()->options()->checkFirmwareVersion();
    }

    Vehicle*                _vehicle;
    // Both handles start out empty, and disconnecting an empty handle does nothing, so a stop
    // without a request is harmless.
    QMetaObject::Connection _parameterProgress;
    QMetaObject::Connection _compInfoProgress;
    InitialConnectStateMachine* _compInfoMachine = nullptr;
};

// Needs _parameterManager to exist already, since its signal is connected here.
void Vehicle::_createInitialConnect()
{
    _initialConnectSteps = new VehicleInitialConnectSteps(this);
    _initialConnectStateMachine = new InitialConnectStateMachine(_initialConnectSteps, this);
    connect(_initialConnectStateMachine, &InitialConnectStateMachine::progressUpdate, this, &Vehicle::_gotProgressUpdate);
    // This connection is separate from the one made for the machine and is not cut with it, so
    // parameter loads after the connect sequence still show progress on the vehicle.
    connect(_parameterManager, &ParameterManager::loadProgressChanged, this, &Vehicle::_gotProgressUpdate);
}

void Vehicle::_startInitialConnect()
{
    _initialConnectStateMachine->start();
}

void Vehicle::_initialConnectParametersReady()
{
    // Without a state machine the news is dropped.
    if (_initialConnectStateMachine) {
        _initialConnectStateMachine->parametersReady();
    }
}
