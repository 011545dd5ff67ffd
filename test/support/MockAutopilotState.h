#pragma once

#include "MAVLinkLib.h"

#include <QSet>

class MockCommandResponder;
class MockVehiclePeer;

/// The flight state of a scripted autopilot on a MockVehiclePeer: its custom mode, armed flag
/// and system status. It takes SET_MODE and MAV_CMD_COMPONENT_ARM_DISARM the way a vehicle does
/// (unless told to refuse them) and reports every change with a HEARTBEAT at once; the heartbeat
/// of an accepted arm or disarm goes out before the command's acknowledgement. The commands are
/// scripted on the MockCommandResponder given, so other commands keep their own scripts.
class MockAutopilotState
{
public:
    MockAutopilotState(MockVehiclePeer* peer, MockCommandResponder* commands, uint32_t customMode = 0);
    ~MockAutopilotState();

    /// SET_MODE for a custom mode in the set is ignored.
    void setRefusedModes(const QSet<uint32_t>& modes)   { _refusedModes = modes; }
    /// Every SET_MODE is ignored.
    void setRefuseAllModes(bool refuse)                 { _refuseAllModes = refuse; }
    /// Arm and disarm commands are refused with MAV_RESULT_DENIED; the state stays.
    void setRefuseArming(bool refuse);
    /// Arming fails as ArduPilot's arm checks fail it: MAV_RESULT_FAILED, then the reason as a
    /// critical STATUSTEXT ("Arm: ..."). An empty reason arms again.
    void setArmCheckFailure(const QString& reason);
    /// MAV_CMD_DO_VTOL_TRANSITION as ArduPlane takes it: accepted in Auto (the vehicle then
    /// reports the new VTOL state through vtolState()), elsewhere refused with MAV_RESULT_FAILED
    /// after the STATUSTEXT "VTOL transition only in AUTO".
    void scriptArduPlaneVtolTransitions(uint32_t autoMode);
    uint8_t vtolState() const           { return _vtolState; }
    void    setVtolState(uint8_t state) { _vtolState = state; }

    /// Sets the state and reports it with a heartbeat.
    void setState(uint32_t customMode, bool armed, uint8_t systemStatus = MAV_STATE_STANDBY);
    void sendHeartbeat();

    uint32_t    customMode() const      { return _customMode; }
    bool        armed() const           { return _armed; }
    uint8_t     systemStatus() const    { return _systemStatus; }
    uint8_t     baseMode() const;
    /// The custom modes of the SET_MODE received, in order (refused ones too).
    QList<uint32_t> modeRequests() const { return _modeRequests; }
    void            clearModeRequests()  { _modeRequests.clear(); }

private:
    void _scriptArming();

    MockVehiclePeer*        _peer;
    MockCommandResponder*   _commands;
    uint32_t                _customMode;
    bool                    _armed          = false;
    uint8_t                 _systemStatus   = MAV_STATE_STANDBY;
    QSet<uint32_t>          _refusedModes;
    bool                    _refuseAllModes = false;
    QList<uint32_t>         _modeRequests;
    uint8_t                 _vtolState      = MAV_VTOL_STATE_UNDEFINED;
};
