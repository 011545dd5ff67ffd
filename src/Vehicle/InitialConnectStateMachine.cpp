/*
 * Runs the requests that follow a vehicle's connection one after another and reports how far they
 * are as a weighted progress. Each state is a static function in a table that either starts a
 * request through InitialConnectVehicle or finds nothing to request and moves on. A request's
 * answer comes back later, as a call on the machine or by way of the vehicle's first-load slot,
 * and that answer advances it. A state that does neither stalls the sequence. The capability bits
 * set in the first state decide what the geofence and rally states load, so the order of the table
 * matters.
 */
#include "InitialConnectStateMachine.h"

#include <cstring>

// The category's name is registered with the vehicle's categories (Vehicle.cpp).
Q_LOGGING_CATEGORY(InitialConnectStateMachineLog, "InitialConnectStateMachineLog")

const StateMachine::StateFn InitialConnectStateMachine::_rgStates[cStateCount] = {
    InitialConnectStateMachine::_stateRequestAutopilotVersion,
    InitialConnectStateMachine::_stateRequestCompInfo,
    InitialConnectStateMachine::_stateRequestParameters,
    InitialConnectStateMachine::_stateRequestMission,
    InitialConnectStateMachine::_stateRequestGeoFence,
    InitialConnectStateMachine::_stateRequestRallyPoints,
    InitialConnectStateMachine::_stateSignalInitialConnectComplete,
};

// Entry i belongs to the state at index i of _rgStates, so the two tables must be reordered
// together. The weights are relative shares with a sum of 1 + 5 + 5 + 2 + 1 + 1 + 1 = 16: the
// parameter state, for example, covers the progress from 6/16 to 11/16.
const int InitialConnectStateMachine::_rgProgressWeights[cStateCount] = {
    1,  // autopilot version
    5,  // component information
    5,  // parameters
    2,  // mission
    1,  // geofence
    1,  // rally points
    1,  // signal complete
};

InitialConnectStateMachine::InitialConnectStateMachine(InitialConnectVehicle* vehicle, QObject* parent)
    : StateMachine(parent)
    , _vehicle(vehicle)
{
    int total = 0;
    for (int weight : _rgProgressWeights) {
        total += weight;
    }
    _progressWeightTotal = total;
}

const StateMachine::StateFn* InitialConnectStateMachine::stateTable() const
{
    return _rgStates;
}

// Adds the weights of the states before stateIndex and the given fraction of its own weight, then
// divides by the sum of the table. State 2 half done gives (6 + 5 * 0.5) / 16, about 0.53. Index
// 7, one past the last state, gives 16 / 16 = 1 with fraction 0. The fraction is not clamped, so
// callers must keep it within 0 to 1.
float InitialConnectStateMachine::progressFor(int stateIndex, float fraction)
{
    int total = 0;
    for (int weight : _rgProgressWeights) {
        total += weight;
    }
    int before = 0;
    for (int i = 0; i < stateIndex && i < cStateCount; i++) {
        before += _rgProgressWeights[i];
    }
    // An index outside the table gets the weight 1 instead of a read past the array; with fraction
    // 0 that weight adds nothing.
    const int weight = (stateIndex >= 0 && stateIndex < cStateCount) ? _rgProgressWeights[stateIndex] : 1;
    return (static_cast<float>(before) + static_cast<float>(weight) * fraction) / static_cast<float>(total);
}

void InitialConnectStateMachine::advance()
{
    // The base class steps first, so that the progress is computed from the index the machine has
    // after the step and not from the state just left.
    StateMachine::advance();
    emit progressUpdate(progressFor(_stateIndex, 0.0f));
}

// The value is taken as the fraction done inside whatever state is current when the call comes. A
// source that went on reporting after its state had ended would be scaled with the wrong weight.
void InitialConnectStateMachine::gotProgressUpdate(float progressValue)
{
    emit progressUpdate(progressFor(_stateIndex, progressValue));
}

//-----------------------------------------------------------------------------
// State 0: AUTOPILOT_VERSION

void InitialConnectStateMachine::_stateRequestAutopilotVersion(StateMachine* stateMachine)
{
    auto* machine = static_cast<InitialConnectStateMachine*>(stateMachine);
    // Without a usable link the state is left with no capability bits set, neither received nor
    // assumed ones.
    switch (machine->_vehicle->initialConnectPrimaryLinkState()) {
    case InitialConnectVehicle::NoPrimaryLink:
        qCDebug(InitialConnectStateMachineLog) << "Skipping REQUEST_MESSAGE:AUTOPILOT_VERSION request due to no primary link";
        machine->advance();
        return;
    case InitialConnectVehicle::UnsuitablePrimaryLink:
        qCDebug(InitialConnectStateMachineLog) << "Skipping REQUEST_MESSAGE:AUTOPILOT_VERSION request due to link type";
        machine->advance();
        return;
    case InitialConnectVehicle::SuitablePrimaryLink:
        break;
    }
    qCDebug(InitialConnectStateMachineLog) << "Sending REQUEST_MESSAGE:AUTOPILOT_VERSION " << " Current retry count : " << machine->_retryCount;
    // There is no advance here: autopilotVersionResult() either moves the machine on or runs this
    // function again.
    machine->_vehicle->requestAutopilotVersion(machine);
}

InitialConnectVehicle::AutopilotVersion InitialConnectStateMachine::decodeAutopilotVersion(int firmwareType,
                                                                                           const mavlink_autopilot_version_t& version)
{
    InitialConnectVehicle::AutopilotVersion result;
    result.uid          = version.uid;
    result.vendorId     = version.vendor_id;
    result.productId    = version.product_id;
    result.capabilities = version.capabilities;

    // A value of 0 means no version was reported, and the fields keep their -1. Otherwise each
    // byte is one field, highest first: 0x010D02FF gives major 1, minor 13, patch 2 and type 255.
    if (version.flight_sw_version != 0) {
        result.hasFirmwareVersion = true;
        result.majorVersion = static_cast<int>((version.flight_sw_version >> 24) & 0xFF);
        result.minorVersion = static_cast<int>((version.flight_sw_version >> 16) & 0xFF);
        result.patchVersion = static_cast<int>((version.flight_sw_version >> 8) & 0xFF);
        result.versionType  = static_cast<int>(version.flight_sw_version & 0xFF);
    }

    // PX4 packs its custom version into the first three bytes, patch first, and sends the hash as
    // binary. The other firmware types are read as sending the hash as text.
    if (firmwareType == MAV_AUTOPILOT_PX4) {
        result.hasCustomVersion = true;
        result.customMajor = version.flight_custom_version[2];
        result.customMinor = version.flight_custom_version[1];
        result.customPatch = version.flight_custom_version[0];
        QString hash;
        // The bytes are printed from last to first with two padded hex digits each, so 0x05
        // becomes "05" and the hash has 16 characters whatever the values.
        for (int i = 7; i >= 0; i--) {
            hash.append(QStringLiteral("%1").arg(version.flight_custom_version[i], 2, 16, QLatin1Char('0')));
        }
        result.gitHash = hash;
    } else {
        // The eight bytes need not end in a zero, so the copy has a ninth byte that stays zero,
        // and the length stops at the first zero found. Six characters followed by two zeros give
        // a string of six.
        char text[9] = {};
        std::memcpy(text, version.flight_custom_version, 8);
        result.gitHash = QString::fromLatin1(text, static_cast<int>(qstrnlen(text, 8)));
    }
    return result;
}

// PX4 and ArduPilot get the fence and rally bits, so their plan states can still attempt those
// loads when the version never arrived. Other firmware types get the MAVLink 2 bit alone, which
// makes both states skip.
quint64 InitialConnectStateMachine::assumedCapabilities(int firmwareType)
{
    quint64 capabilities = MAV_PROTOCOL_CAPABILITY_MAVLINK2;
    if (firmwareType == MAV_AUTOPILOT_PX4 || firmwareType == MAV_AUTOPILOT_ARDUPILOTMEGA) {
        capabilities |= MAV_PROTOCOL_CAPABILITY_MISSION_INT | MAV_PROTOCOL_CAPABILITY_COMMAND_INT |
                        MAV_PROTOCOL_CAPABILITY_MISSION_FENCE | MAV_PROTOCOL_CAPABILITY_MISSION_RALLY;
    }
    return capabilities;
}

// On success the decoded data is handed to the vehicle and the machine advances. On failure the
// request is repeated while retries are left, and after that the sequence goes on with assumed
// capabilities, so a silent autopilot does not block the connection.
void InitialConnectStateMachine::autopilotVersionResult(MAV_RESULT commandResult, int failureCode, const mavlink_message_t& message)
{
    if (failureCode == InitialConnectVehicle::RequestNoFailure) {
        qCDebug(InitialConnectStateMachineLog) << "AUTOPILOT_VERSION received";
        mavlink_autopilot_version_t autopilotVersion;
        mavlink_msg_autopilot_version_decode(&message, &autopilotVersion);
        const InitialConnectVehicle::AutopilotVersion decoded =
            decodeAutopilotVersion(_vehicle->initialConnectFirmwareType(), autopilotVersion);
        _vehicle->applyAutopilotVersion(decoded);
        qCDebug(InitialConnectStateMachineLog) << "AUTOPILOT_VERSION message received from AutoPilot when retry count = " << _retryCount
                                               << " And setting capability bits with the received message "
                                               << "capability bits: " << decoded.capabilities;
        // The bits must be in place before advance(), because the geofence and rally states read
        // them back from the vehicle.
        _vehicle->setInitialConnectCapabilities(decoded.capabilities);
        advance();
        return;
    }

    // The kind of failure changes the log text and nothing else; all kinds draw on the same retry
    // count.
    switch (failureCode) {
    case InitialConnectVehicle::RequestCommandFailed:
        qCDebug(InitialConnectStateMachineLog) << QStringLiteral("REQUEST_MESSAGE:AUTOPILOT_VERSION command error(%1)").arg(commandResult);
        break;
    case InitialConnectVehicle::RequestCommandNoAnswer:
        qCDebug(InitialConnectStateMachineLog) << "REQUEST_MESSAGE:AUTOPILOT_VERSION command never acked";
        break;
    case InitialConnectVehicle::RequestNotReceived:
        qCDebug(InitialConnectStateMachineLog) << "REQUEST_MESSAGE:AUTOPILOT_VERSION command acked but message never received";
        break;
    case InitialConnectVehicle::RequestDuplicateCommand:
        qCDebug(InitialConnectStateMachineLog) << "REQUEST_MESSAGE:AUTOPILOT_VERSION Internal Error: Duplicate command";
        break;
    default:
        break;
    }

    // With a limit of 4 the request goes out at most five times: once at first and then once for
    // each count from 1 to 4.
    if (_retryCount < cMaxAutopilotRetries) {
        _retryCount++;
        qCDebug(InitialConnectStateMachineLog) << "AUTOPILOT_VERSION message reception from the AutoPilot failed. Retrying current retry count : " << _retryCount;
        // The state function is called through the table again instead of sending directly, so the
        // link is checked anew: if it was lost between two attempts, the state skips ahead. An
        // inactive machine sends nothing more.
        if (_active) {
            (*stateTable()[_stateIndex])(this);
        }
        return;
    }

    qCDebug(InitialConnectStateMachineLog) << "REQUEST_MESSAGE:AUTOPILOT_VERSION failed. Setting no capabilities";
    const quint64 assumed = assumedCapabilities(_vehicle->initialConnectFirmwareType());
    qCDebug(InitialConnectStateMachineLog) << "AUTOPILOT_VERSION message reception from the AutoPilot failed after multiple retries. Setting assumed capabilities : " << assumed;
    _vehicle->setInitialConnectCapabilities(assumed);
    advance();
}

//-----------------------------------------------------------------------------
// State 1: component information

void InitialConnectStateMachine::_stateRequestCompInfo(StateMachine* stateMachine)
{
    auto* machine = static_cast<InitialConnectStateMachine*>(stateMachine);
    qCDebug(InitialConnectStateMachineLog) << "_stateRequestCompInfo";
    // Set before the request, so that a completion reported from within the call is already
    // accepted.
    machine->_compInfoPending = true;
    machine->_vehicle->requestComponentInformation(machine);
}

// The literal 1 is this state's index in _rgStates and must follow it if the table changes.
void InitialConnectStateMachine::componentInformationComplete()
{
    // One completion per download; a late or repeated report does not skip a state.
    if (!_compInfoPending || _stateIndex != 1) {
        return;
    }
    // Cleared before advancing, so that a second report arriving during advance() is ignored.
    _compInfoPending = false;
    advance();
}

//-----------------------------------------------------------------------------
// State 2: parameters

void InitialConnectStateMachine::_stateRequestParameters(StateMachine* stateMachine)
{
    auto* machine = static_cast<InitialConnectStateMachine*>(stateMachine);
    // An unsuitable link does not skip this state, unlike the version and plan states: the
    // parameters are still requested from the vehicle.
    if (machine->_vehicle->initialConnectPrimaryLinkState() == InitialConnectVehicle::NoPrimaryLink) {
        // Nothing could answer the parameter requests: go on instead of waiting for ever.
        qCWarning(InitialConnectStateMachineLog) << "_stateRequestParameters: Skipping parameter load request due to no primary link";
        machine->_vehicle->reportNoPrimaryLink();
        machine->advance();
        return;
    }
    qCDebug(InitialConnectStateMachineLog) << "_stateRequestParameters";
    machine->_vehicle->requestAllParameters(machine);
}

void InitialConnectStateMachine::parametersReady()
{
    // Parameters can also become ready again later, on a refresh for example; advancing then would
    // skip an unrelated state. The 2 is the index of the parameter state in _rgStates.
    if (_active && _stateIndex == 2) {
        advance();
    }
}

//-----------------------------------------------------------------------------
// States 3 to 5: plan

void InitialConnectStateMachine::_stateRequestMission(StateMachine* stateMachine)
{
    auto* machine = static_cast<InitialConnectStateMachine*>(stateMachine);
    InitialConnectVehicle* vehicle = machine->_vehicle;
    // Done before the link check so that the skipping paths stop it too. Otherwise late parameter
    // progress would arrive through gotProgressUpdate() and be counted as mission progress.
    vehicle->stopParameterProgress(machine);

    switch (vehicle->initialConnectPrimaryLinkState()) {
    case InitialConnectVehicle::NoPrimaryLink:
        qCWarning(InitialConnectStateMachineLog) << "_stateRequestMission: Skipping first mission load request due to no primary link";
        // The skipped load is dropped at the vehicle, and since no completion will follow, the
        // state advances by itself.
        vehicle->dropFirstMissionLoad();
        machine->advance();
        return;
    case InitialConnectVehicle::UnsuitablePrimaryLink:
        qCDebug(InitialConnectStateMachineLog) << "_stateRequestMission: Skipping first mission load request due to link type";
        vehicle->dropFirstMissionLoad();
        machine->advance();
        return;
    case InitialConnectVehicle::SuitablePrimaryLink:
        break;
    }
    qCDebug(InitialConnectStateMachineLog) << "_stateRequestMission";
    // The completion of the load reaches the vehicle's first-load slot, which advances the
    // machine.
    vehicle->loadMission();
}

void InitialConnectStateMachine::_stateRequestGeoFence(StateMachine* stateMachine)
{
    auto* machine = static_cast<InitialConnectStateMachine*>(stateMachine);
    InitialConnectVehicle* vehicle = machine->_vehicle;

    switch (vehicle->initialConnectPrimaryLinkState()) {
    case InitialConnectVehicle::NoPrimaryLink:
        qCWarning(InitialConnectStateMachineLog) << "_stateRequestGeoFence: Skipping first geofence load request due to no primary link";
        vehicle->dropFirstGeoFenceLoad();
        machine->advance();
        return;
    case InitialConnectVehicle::UnsuitablePrimaryLink:
        qCDebug(InitialConnectStateMachineLog) << "_stateRequestGeoFence: Skipping first geofence load request due to link type";
        vehicle->dropFirstGeoFenceLoad();
        machine->advance();
        return;
    case InitialConnectVehicle::SuitablePrimaryLink:
        break;
    }
    // Both conditions are needed: the capability bit, received or assumed in state 0, and a
    // protocol version of at least 200.
    if ((vehicle->initialConnectCapabilityBits() & MAV_PROTOCOL_CAPABILITY_MISSION_FENCE) &&
        vehicle->initialConnectMaxProtoVersion() >= 200) {
        qCDebug(InitialConnectStateMachineLog) << "_stateRequestGeoFence";
        vehicle->loadGeoFence();
    } else {
        qCDebug(InitialConnectStateMachineLog) << "_stateRequestGeoFence: skipped due to no support";
        // Reported as a completed load, so the vehicle's slot does the advance. Calling advance()
        // here as well would move two states on.
        vehicle->firstGeoFenceLoadComplete();
    }
}

void InitialConnectStateMachine::_stateRequestRallyPoints(StateMachine* stateMachine)
{
    auto* machine = static_cast<InitialConnectStateMachine*>(stateMachine);
    InitialConnectVehicle* vehicle = machine->_vehicle;

    switch (vehicle->initialConnectPrimaryLinkState()) {
    case InitialConnectVehicle::NoPrimaryLink:
        qCWarning(InitialConnectStateMachineLog) << "_stateRequestRallyPoints: Skipping first rally point load request due to no primary link";
        machine->advance();
        return;
    case InitialConnectVehicle::UnsuitablePrimaryLink:
        qCDebug(InitialConnectStateMachineLog) << "_stateRequestRallyPoints: Skipping first rally point load request due to link type";
        // This case ends through the vehicle's completion slot, while the case without a link
        // advances the machine directly. Neither may do both.
        vehicle->firstRallyPointLoadComplete();
        return;
    case InitialConnectVehicle::SuitablePrimaryLink:
        break;
    }
    if ((vehicle->initialConnectCapabilityBits() & MAV_PROTOCOL_CAPABILITY_MISSION_RALLY) &&
        vehicle->initialConnectMaxProtoVersion() >= 200) {
        vehicle->loadRallyPoints();
    } else {
        qCDebug(InitialConnectStateMachineLog) << "_stateRequestRallyPoints: skipping due to no support";
        vehicle->firstRallyPointLoadComplete();
    }
}

//-----------------------------------------------------------------------------
// State 6

void InitialConnectStateMachine::_stateSignalInitialConnectComplete(StateMachine* stateMachine)
{
    auto* machine = static_cast<InitialConnectStateMachine*>(stateMachine);
    // The machine leaves its last state before the vehicle is told, so code that reacts to the
    // signal no longer finds this state running.
    machine->advance();
    qCDebug(InitialConnectStateMachineLog) << "Signalling initialConnectComplete";
    machine->_vehicle->signalInitialConnectComplete();
}
