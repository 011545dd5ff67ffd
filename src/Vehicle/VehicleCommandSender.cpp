// The vehicle's command sender (COMMAND_LONG / COMMAND_INT with acknowledgement, retries and
// time-outs) and the message requests built on it (MAV_CMD_REQUEST_MESSAGE plus the wait for the
// requested message). Every command and every message request ends in exactly one outcome.

#include "Vehicle.h"

#include "LinkConfiguration.h"
#include "MAVLinkProtocol.h"
#include "MissionCommandTree.h"
#include "ProtocolTimeSource.h"
#include "VehicleLinkManager.h"
#include "VehicleUserFeedback.h"
#include "VyrMAVLink.h"


#include <cmath>
#include <limits>

namespace {

/// Commands that are worth sending again when the vehicle stays silent.
int maxTriesForCommand(MAV_CMD command)
{
    // The count includes the first sending. _sendMavCommandFromList raises tryCount before it
    // compares, so with 3 the first three calls send and the fourth gives up. With 1, the first
    // time-out already ends the command.
    switch (command) {
    case MAV_CMD_PREFLIGHT_STORAGE:
    case MAV_CMD_REQUEST_MESSAGE:
    case MAV_CMD_REQUEST_PROTOCOL_VERSION:
    case MAV_CMD_REQUEST_AUTOPILOT_CAPABILITIES:
        return 3;
    default:
        return 1;
    }
}

/// value converted to int32, saturating at the ends of the range; not-a-number gives 0.
int32_t saturatedInt32(double value)
{
    // This test has to come first. Comparisons with not-a-number are false, so such a value would
    // pass both range checks below and reach the cast, where the conversion is undefined.
    if (std::isnan(value)) {
        return 0;
    }
    // Both int32 limits are exact in double, so comparing in double loses nothing. Converting an
    // out-of-range double to int32 is undefined in C++, which is why the ends are caught before
    // the cast.
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);
}

/// COMMAND_INT x/y: degrees scaled by 10^7 and rounded to the nearest integer from double
/// precision, except in the mission frame where the value is taken as it is (truncated).
int32_t commandIntCoordinate(double value, MAV_FRAME frame)
{
    // A mission-frame value of 12.9 gives 12, without scaling or rounding.
    if (frame == MAV_FRAME_MISSION) {
        return saturatedInt32(value);
    }
    // 47.3977418 degrees becomes 473977418. The product can land just below the whole number, and
    // truncating it would then lose one unit, hence the rounding. The full longitude range fits:
    // 180 degrees gives 1800000000, below the int32 maximum of 2147483647.
    return saturatedInt32(std::round(value * 1e7));
}

} // namespace

//-----------------------------------------------------------------------------
// Entry points

void Vehicle::sendMavCommand(int compId, MAV_CMD command, bool showError,
                             float param1, float param2, float param3, float param4,
                             float param5, float param6, float param7)
{
    // The frame is only a filler here, because the COMMAND_LONG branch of _sendMavCommandFromList
    // does not send it. With no handler, the outcome goes out through the mavCommandResult signal.
    _sendMavCommandWorker(false, showError, nullptr, nullptr, compId, command, MAV_FRAME_GLOBAL,
                          param1, param2, param3, param4, param5, param6, param7);
}

void Vehicle::sendMavCommandInt(int compId, MAV_CMD command, MAV_FRAME frame, bool showError,
                                float param1, float param2, float param3, float param4,
                                double param5, double param6, float param7)
{
    // param5 and param6 stay double up to the scaling in commandIntCoordinate. A float near 47
    // degrees has steps of about 0.0000038 degrees, roughly 0.4 m on the ground, which would spoil
    // the 10^7 resolution.
    _sendMavCommandWorker(true, showError, nullptr, nullptr, compId, command, frame,
                          param1, param2, param3, param4, param5, param6, param7);
}

void Vehicle::sendMavCommandWithHandler(MavCmdResultHandler resultHandler, void* resultHandlerData, int compId, MAV_CMD command,
                                        float param1, float param2, float param3, float param4,
                                        float param5, float param6, float param7)
{
    // The handler can run before this call returns, since refusals and a missing link are reported
    // from inside the worker. If resultHandler is null, the outcome goes to the mavCommandResult
    // signal instead.
    _sendMavCommandWorker(false, false, resultHandler, resultHandlerData, compId, command, MAV_FRAME_GLOBAL,
                          param1, param2, param3, param4, param5, param6, param7);
}

void Vehicle::sendCommand(int compId, int command, bool showError)
{
    // The shorter overloads fill the parameters that were left out with 0 and end in the overload
    // with seven parameters, so the conversion to float is done in one place.
    sendCommand(compId, command, showError, 0, 0, 0, 0, 0, 0, 0);
}

void Vehicle::sendCommand(int compId, int command, bool showError, double param1)
{
    sendCommand(compId, command, showError, param1, 0, 0, 0, 0, 0, 0);
}

void Vehicle::sendCommand(int compId, int command, bool showError, double param1, double param2)
{
    sendCommand(compId, command, showError, param1, param2, 0, 0, 0, 0, 0);
}

void Vehicle::sendCommand(int compId, int command, bool showError, double param1, double param2, double param3)
{
    sendCommand(compId, command, showError, param1, param2, param3, 0, 0, 0, 0);
}

void Vehicle::sendCommand(int compId, int command, bool showError, double param1, double param2, double param3,
                          double param4)
{
    sendCommand(compId, command, showError, param1, param2, param3, param4, 0, 0, 0);
}

void Vehicle::sendCommand(int compId, int command, bool showError, double param1, double param2, double param3,
                          double param4, double param5)
{
    sendCommand(compId, command, showError, param1, param2, param3, param4, param5, 0, 0);
}

void Vehicle::sendCommand(int compId, int command, bool showError, double param1, double param2, double param3,
                          double param4, double param5, double param6)
{
    sendCommand(compId, command, showError, param1, param2, param3, param4, param5, param6, 0);
}

void Vehicle::sendCommand(int compId, int command, bool showError, double param1, double param2, double param3,
                          double param4, double param5, double param6, double param7)
{
    // The doubles are narrowed to float here, so a coordinate passed this way has float precision
    // only. sendMavCommandInt keeps param5 and param6 in double.
    sendMavCommand(compId, static_cast<MAV_CMD>(command), showError,
                   static_cast<float>(param1), static_cast<float>(param2), static_cast<float>(param3),
                   static_cast<float>(param4), static_cast<float>(param5), static_cast<float>(param6),
                   static_cast<float>(param7));
}

//-----------------------------------------------------------------------------
// Queueing and sending

QString Vehicle::_commandRawName(MAV_CMD command) const
{
    // The mission command metadata names the command; without it (no toolbox) the number.
    if (MissionCommandTree* commandTree = _toolbox ? _toolbox->missionCommandTree() : nullptr) {
        return commandTree->rawName(static_cast<int>(command));
    }
    return QStringLiteral("MAV_CMD(%1)").arg(static_cast<int>(command));
}

// Returns the first match, which is the oldest one because entries are appended. That matters for
// motor tests, which may be pending several times: an acknowledgement settles the one queued
// first. The index holds only until the list changes.
int Vehicle::_findMavCommandListEntryIndex(int targetCompId, MAV_CMD command) const
{
    for (int i = 0; i < _mavCommandList.count(); i++) {
        const MavCommandListEntry_t& entry = _mavCommandList[i];
        if (entry.targetCompId == targetCompId && entry.command == command) {
            return i;
        }
    }
    return -1;
}

// A serial keeps naming the same entry while others are added or removed, which an index does not.
// A result of -1 means the command has already been settled.
int Vehicle::_mavCommandListIndexForSerial(quint64 serial) const
{
    for (int i = 0; i < _mavCommandList.count(); i++) {
        if (_mavCommandList[i].serial == serial) {
            return i;
        }
    }
    return -1;
}

// Exactly one of the two is told: the handler if there is one, else the listeners of the signal. A
// handler may queue commands and so change _mavCommandList. The entry passed in must therefore be
// a copy outside the list, as it is for the callers here.
void Vehicle::_reportCommandOutcome(const MavCommandListEntry_t& entry, int compId, MAV_RESULT result, uint8_t progress,
                                    MavCmdResultFailureCode_t failureCode)
{
    if (entry.resultHandler) {
        (*entry.resultHandler)(entry.resultHandlerData, compId, result, progress, failureCode);
    } else {
        emit mavCommandResult(_id, compId, entry.command, result, failureCode);
    }
}

void Vehicle::_sendMavCommandWorker(bool commandInt, bool showError, MavCmdResultHandler resultHandler, void* resultHandlerData,
                                    int compId, MAV_CMD command, MAV_FRAME frame,
                                    float param1, float param2, float param3, float param4,
                                    double param5, double param6, float param7)
{
    // The entry is filled in before the checks because the refusals below report their outcome
    // from it. It joins the list only when none of them applies.
    MavCommandListEntry_t entry;
    entry.targetCompId      = compId;
    entry.useCommandInt     = commandInt;
    entry.command           = command;
    entry.frame             = frame;
    entry.rgParam1to4[0]    = param1;
    entry.rgParam1to4[1]    = param2;
    entry.rgParam1to4[2]    = param3;
    entry.rgParam1to4[3]    = param4;
    entry.rgParam5          = param5;
    entry.rgParam6          = param6;
    entry.rgParam7          = param7;
    // A caller with a handler may still ask for the errors to be shown (the vehicle's own
    // message-rate commands do); the wrappers for outside callers never do.
    entry.showError         = showError;
    entry.resultHandler     = resultHandler;
    entry.resultHandlerData = resultHandlerData;
    entry.maxTries          = maxTriesForCommand(command);

    // Refusals: broadcast to all components, or the same command to the same component still
    // pending (motor tests may be queued again).
    const bool compIdAll = compId == MAV_COMP_ID_ALL;
    // Only component and command are compared, not the parameters, because an acknowledgement
    // names nothing more to tell two pending entries apart. A second MAV_CMD_REQUEST_MESSAGE to a
    // component is therefore refused while the first is unacknowledged, even if it asks for
    // another message.
    const bool duplicate = !compIdAll && command != MAV_CMD_DO_MOTOR_TEST && _findMavCommandListEntryIndex(compId, command) != -1;
    // Acknowledgements are matched by the component that sent them, so an entry addressed to all
    // components would not be found by the answer of a single one.
    if (compIdAll || duplicate) {
        const QString reason = compIdAll ? QStringLiteral("MAV_COMP_ID_ALL not supportded") : QStringLiteral("duplicate command");
        qCDebug(VehicleLog) << QStringLiteral("_sendMavCommandWorker failing %1").arg(reason) << _commandRawName(command);
        // The outcome is delivered before the caller gets control back. The entry was never
        // listed, so _commandLeftList is not called for it.
        _reportCommandOutcome(entry, compId, MAV_RESULT_FAILED, 0,
                              compIdAll ? MavCmdResultAnswered : MavCmdResultDuplicateCommand);
        // A caller with a handler decides itself what a duplicate refusal means (it may wait and
        // send again), so it is not shown.
        if (entry.showError && !entry.resultHandler) {
            const QString innerReason = compIdAll ? tr("Internal error - MAV_COMP_ID_ALL not supported")
                                                  : tr("Waiting on previous response to same command.");
            VehicleUserFeedback::instance()->showAppMessage(tr("Unable to send command: %1.").arg(innerReason));
        }
        return;
    }

    // Without a link the vehicle can never answer: the caller learns it now instead of never.
    SharedLinkInterfacePtr link = _primaryLinkForSending();
    // Without _mavlink nothing can be sent either, so both cases end as MavCmdResultNoResponse.
    // Unlike a duplicate, this failure is shown even when the caller has a handler, provided
    // showError is set.
    if (!link || !_mavlink) {
        qCDebug(VehicleLog) << "_sendMavCommandWorker: primary link gone!";
        _reportCommandOutcome(entry, compId, MAV_RESULT_FAILED, 0, MavCmdResultNoResponse);
        if (entry.showError) {
            VehicleUserFeedback::instance()->showAppMessage(
                tr("Unable to send command: %1.").arg(tr("Vehicle is not connected")));
        }
        return;
    }

    std::shared_ptr<LinkConfiguration> config = link->linkConfiguration();
    // A link without a configuration gets the normal time-out. The value is fixed when the command
    // is queued, so a later change of the primary link does not alter it.
    entry.ackTimeoutMSecs = (config && config->isHighLatency()) ? kMavCommandAckTimeoutHighLatencyMSecs
                                                                : kMavCommandAckTimeoutMSecs;
    entry.serial = _nextMavCommandSerial++;
    entry.elapsedTimer.start();
    // _handleCommandAck compares this count with the current one to tell whether the vehicle has
    // sent a text since the command was queued.
    entry.vehicleTextsBefore = _vehicleTextCount;
    if (command == MAV_CMD_COMPONENT_ARM_DISARM && param1 > 0.5f) {
        // Parameter 1 is 1 for arming and 0 for disarming, so 0.5 separates them. The time is
        // taken before the command goes out, so that a reason stamped earlier can be recognised as
        // belonging to a previous attempt.
        _armAttemptMSecs = ProtocolTimeSource::instance()->monotonicMSecs();
    }
    const quint64 serial = entry.serial;
    // The entry must be listed before it is sent, since both _sendMavCommandFromList and
    // _handleCommandAck look it up in the list.
    _mavCommandList.append(entry);

    _sendMavCommandFromList(serial);
}

void Vehicle::_sendMavCommandFromList(quint64 serial)
{
    // The entry can be gone already: during a time-out pass, the handler of one command may have
    // caused another due command to be settled.
    const int index = _mavCommandListIndexForSerial(serial);
    if (index == -1) {
        return;
    }

    MavCommandListEntry_t& entry = _mavCommandList[index];
    const QString rawName = _commandRawName(entry.command);

    // The try is counted before the link is checked, so a try without a link uses one up too. The
    // entry therefore reaches its limit even if the link never returns.
    if (++entry.tryCount > entry.maxTries) {
        qCDebug(VehicleLog) << "_sendMavCommandFromList giving up after max retries" << rawName;
        // The entry is copied because removeAt ends the life of what the reference points to. It
        // leaves the list before anyone is told, so a handler may queue the same command again
        // without being refused as a duplicate.
        const MavCommandListEntry_t finished = entry;
        _mavCommandList.removeAt(index);
        if (finished.showError) {
            VehicleUserFeedback::instance()->showAppMessage(tr("Vehicle did not respond to command: %1").arg(rawName));
        }
        _reportCommandOutcome(finished, finished.targetCompId, MAV_RESULT_FAILED, 0, MavCmdResultNoResponse);
        _commandLeftList(finished);
        return;
    }

    qCDebug(VehicleLog) << "_sendMavCommandFromList command:tryCount" << rawName << entry.tryCount - 1;

    SharedLinkInterfacePtr link = _primaryLinkForSending();
    if (!link || !_mavlink) {
        // The entry stays pending: a later try or the time-out settles it.
        qCDebug(VehicleLog) << "_sendMavCommandFromList: primary link gone!";
        return;
    }

    packAndSendOnLink(link.get(), [&](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* message) {
        // For COMMAND_INT, parameters 5 and 6 travel as integers: with a global frame, 8.5456
        // degrees is sent as 85456000. COMMAND_LONG below carries them as plain floats and has no
        // field for the frame.
        if (entry.useCommandInt) {
            mavlink_msg_command_int_pack_chan(systemId, componentId, channel, message,
                                              static_cast<uint8_t>(_id), static_cast<uint8_t>(entry.targetCompId),
                                              static_cast<uint8_t>(entry.frame), static_cast<uint16_t>(entry.command),
                                              0, 0,     // current, autocontinue
                                              entry.rgParam1to4[0], entry.rgParam1to4[1],
                                              entry.rgParam1to4[2], entry.rgParam1to4[3],
                                              commandIntCoordinate(entry.rgParam5, entry.frame),
                                              commandIntCoordinate(entry.rgParam6, entry.frame),
                                              entry.rgParam7);
        } else {
            mavlink_msg_command_long_pack_chan(systemId, componentId, channel, message,
                                               static_cast<uint8_t>(_id), static_cast<uint8_t>(entry.targetCompId),
                                               static_cast<uint16_t>(entry.command),
                                               0,       // confirmation
                                               entry.rgParam1to4[0], entry.rgParam1to4[1],
                                               entry.rgParam1to4[2], entry.rgParam1to4[3],
                                               static_cast<float>(entry.rgParam5), static_cast<float>(entry.rgParam6),
                                               entry.rgParam7);
        }
    });
}

void Vehicle::_sendMavCommandResponseTimeoutCheck()
{
    // Collect first: a result handler may queue new commands while the due ones are handled.
    QList<quint64> due;
    // Serials are collected rather than indexes, because handling one due command may remove or
    // add entries and shift the rest. The backward walk means the newest due command is handled
    // first.
    for (int i = _mavCommandList.count() - 1; i >= 0; i--) {
        const MavCommandListEntry_t& entry = _mavCommandList[i];
        if (entry.elapsedTimer.elapsed() > entry.ackTimeoutMSecs) {
            due.append(entry.serial);
        }
    }
    // Each due command is either sent again or given up, depending on its try count. A command
    // that a handler queues during this loop is not in the collected list and waits for a later
    // check.
    for (quint64 serial : qAsConst(due)) {
        _sendMavCommandFromList(serial);
    }

    // A message request also ends when the vehicle sends nothing at all.
    _waitForMavlinkMessageTimeoutCheck(nullptr);
}

//-----------------------------------------------------------------------------
// Acknowledgements

bool Vehicle::_commandAckIsForUs(const mavlink_command_ack_t& ack) const
{
    // The target fields are MAVLink 2 extensions: zero when the sender did not fill them.
    const int ourSystemId = _mavlink ? _mavlink->systemId() : 0;
    // Each field passes on its own, so an acknowledgement with our system and component 0 is
    // accepted, while one with our system and some other component is not. Without _mavlink our
    // system counts as 0, and only acknowledgements with no target system pass.
    const bool systemOk    = ack.target_system == 0 || ack.target_system == ourSystemId;
    const bool componentOk = ack.target_component == 0 || ack.target_component == MAV_COMP_ID_MISSIONPLANNER;
    return systemOk && componentOk;
}

void Vehicle::_handleCommandAck(mavlink_message_t& message)
{
    mavlink_command_ack_t ack;
    mavlink_msg_command_ack_decode(&message, &ack);

    const MAV_CMD    command = static_cast<MAV_CMD>(ack.command);
    const MAV_RESULT result  = static_cast<MAV_RESULT>(ack.result);
    const QString    rawName = _commandRawName(command);
    qCDebug(VehicleLog) << QStringLiteral("_handleCommandAck command(%1) result(%2)").arg(rawName, VyrMAVLink::mavResultToString(result));

    // This check must stay ahead of the switch below, which changes the region-of-interest state
    // and emits signals on the strength of the acknowledgement alone.
    if (!_commandAckIsForUs(ack)) {
        // Another ground station's command: neither its outcome nor its side effects are ours.
        qCDebug(VehicleLog) << "_handleCommandAck Ack for another ground station" << rawName
                            << ack.target_system << ack.target_component;
        return;
    }

    // These effects come before the list look-up and do not depend on it. They also happen when no
    // matching entry is pending, for example when the answer comes after the command was given up.
    switch (command) {
    case MAV_CMD_DO_SET_ROI_LOCATION:
        if (result == MAV_RESULT_ACCEPTED) {
            _isROIEnabled = true;
            emit isROIEnabledChanged();
        }
        break;
    case MAV_CMD_DO_SET_ROI_NONE:
        if (result == MAV_RESULT_ACCEPTED) {
            _isROIEnabled = false;
            emit isROIEnabledChanged();
        }
        break;
    case MAV_CMD_DO_SET_ROI:
        if (result == MAV_RESULT_ACCEPTED) {
            // The same command both sets and clears the region of interest, and _stopROIPending
            // tells which was meant. If it is true, an accepted command turns the state off.
            _isROIEnabled = !_stopROIPending;
            emit isROIEnabledChanged();
        }
        // Cleared whatever the result. If a refused stop left it set, the next accepted
        // MAV_CMD_DO_SET_ROI would be taken for a stop.
        _stopROIPending = false;
        break;
    case MAV_CMD_PREFLIGHT_STORAGE:
        // The signal goes out for a refusal as well, with false, so a listener waiting for the
        // reset learns that it did not happen.
        emit sensorsParametersResetAck(result == MAV_RESULT_ACCEPTED);
        break;
    case MAV_CMD_FLASH_BOOTLOADER:
        if (result == MAV_RESULT_ACCEPTED) {
            VehicleUserFeedback::instance()->showAppMessage(tr("Bootloader flash succeeded"));
        }
        break;
    default:
        break;
    }

    const int index = _findMavCommandListEntryIndex(message.compid, command);
    if (index != -1) {
        // The entry is taken off the list before anything is shown or reported, so the handler can
        // queue the same command again and does not meet its own entry as a duplicate. The copy
        // stays valid whatever the handler does to the list.
        const MavCommandListEntry_t entry = _mavCommandList.takeAt(index);
        if (entry.showError && command == MAV_CMD_COMPONENT_ARM_DISARM && result != MAV_RESULT_ACCEPTED
                && result != MAV_RESULT_IN_PROGRESS) {
            // The vehicle tells why in its own words (its pre-arm text); the operator is told
            // what it refused, not the protocol's name of the command.
            QString text;
            // This is tested first because a forced disarm also has parameter 1 at 0 and would
            // otherwise be reported as an ordinary refused disarm. The exact comparison works
            // since float holds 21196 without rounding.
            if (entry.rgParam1to4[1] == 21196.0f /* the forced-disarm value of an emergency stop */) {
                text = tr("The vehicle refused the emergency stop.");
            } else if (entry.rgParam1to4[0] > 0.5f) {
                // text stays empty on purpose: _armRefused shows its own message, at once or after
                // waiting for the vehicle's reason.
                _armRefused();
            } else {
                text = tr("The vehicle refused to disarm.");
            }
            if (!text.isEmpty()) {
                VehicleUserFeedback::instance()->showAppMessage(text);
            }
        } else if (entry.showError) {
            QString text;
            // Results not listed here, accepted among them, leave text empty, and then nothing is
            // shown.
            switch (result) {
            case MAV_RESULT_TEMPORARILY_REJECTED:
                text = tr("%1 command temporarily rejected").arg(rawName);
                break;
            case MAV_RESULT_DENIED:
                text = tr("%1 command denied").arg(rawName);
                break;
            case MAV_RESULT_UNSUPPORTED:
                text = tr("%1 command not supported").arg(rawName);
                break;
            case MAV_RESULT_FAILED:
                text = tr("%1 command failed").arg(rawName);
                break;
            default:
                break;
            }
            // The vehicle says why before it answers (ArduPilot: "VTOL transition only in
            // AUTO"): its words go with the refusal.
            if (!text.isEmpty() && _vehicleTextCount > entry.vehicleTextsBefore) {
                // If the count was 7 when the command was queued and is 8 now, the latest vehicle
                // text is appended to the refusal. Both arguments are passed in one call so that a
                // percent sign with a digit inside the first is not replaced by the second.
                text = tr("%1: %2").arg(text, _lastVehicleText);
            }
            if (!text.isEmpty()) {
                VehicleUserFeedback::instance()->showAppMessage(text);
            }
        }
        if (entry.resultHandler) {
            (*entry.resultHandler)(entry.resultHandlerData, message.compid, result, ack.progress, MavCmdResultAnswered);
        } else {
            emit mavCommandResult(_id, message.compid, command, result, MavCmdResultAnswered);
        }
        // This comes after the outcome is reported and with the entry already off the list, so a
        // message-rate step sent from here is not blocked by this command.
        _commandLeftList(entry);
    } else {
        qCDebug(VehicleLog) << "_handleCommandAck Ack not in list" << rawName;
    }
}

// A reason counts for this attempt if its time is not before _armAttemptMSecs. With an attempt at
// 5000 ms, a reason from 5200 ms is shown immediately, while one from 4000 ms belongs to an
// earlier attempt and the timer is started. A negative _armReasonMSecs means there is no reason
// yet.
void Vehicle::_armRefused()
{
    // ArduPilot answers first and sends its reason ("Arm: AUTO mode not armable", "PreArm: ...")
    // a moment later; a reason that came during this attempt is shown at once.
    if (_armReasonMSecs >= 0 && _armReasonMSecs >= _armAttemptMSecs) {
        // The flag has to be set even though nothing is waited for, because _showArmRefusal
        // returns without a message when it is clear.
        _armRefusalWaiting = true;
        _showArmRefusal();
        return;
    }
    // While this flag is set, isArmRefusalReason answers true for a text with an arm prefix.
    _armRefusalWaiting = true;
    _armReasonTimer.start();
}

void Vehicle::reportArmRefusal()
{
    // Takes the same path as a refused arming acknowledgement. _armAttemptMSecs is not touched
    // here, so a stored reason is judged against the last arming command that was queued.
    _armRefused();
}

void Vehicle::_showArmRefusal()
{
    // One refusal gives one message: the first call clears the flag, and a further call for the
    // same refusal returns here.
    if (!_armRefusalWaiting) {
        return;
    }
    _armRefusalWaiting = false;
    _armReasonTimer.stop();
    // The reason of this attempt; else the pre-arm problem the vehicle reports.
    QString reason = _armReasonMSecs >= 0 && _armReasonMSecs >= _armAttemptMSecs ? _armReason : _prearmError;
    // ArduPilot starts its arm-check texts with "Arm: ", which the message already says.
    static const QLatin1String armPrefix("Arm:");
    // "Arm: AUTO mode not armable" becomes "AUTO mode not armable". A text starting with "PreArm:"
    // does not match this prefix and is shown whole.
    if (reason.startsWith(armPrefix)) {
        reason = reason.mid(armPrefix.size()).trimmed();
    }
    // isArmRefusalReason measures from this moment to recognise a reason that arrives after the
    // message was shown.
    _armRefusalShownMSecs = ProtocolTimeSource::instance()->monotonicMSecs();
    VehicleUserFeedback::instance()->showAppMessage(reason.isEmpty() ? tr("The vehicle refused to arm.")
                                                                     : tr("The vehicle refused to arm: %1").arg(reason));
}

bool Vehicle::isArmRefusalReason(const QString& text) const
{
    // The prefix is a precondition, not proof: the vehicle can send such texts without an arming
    // attempt, so one of the conditions below must hold as well. The comparison is case-sensitive.
    if (!text.startsWith(QLatin1String("Arm:")) && !text.startsWith(QLatin1String("PreArm:"))) {
        return false;
    }
    if (_armRefusalWaiting || _armRefusalExpected) {
        return true;
    }
    // This covers a reason that arrives before the acknowledgement, while the arming command is
    // still listed. Commands with showError off do not count, as their refusal is not shown.
    for (const MavCommandListEntry_t& entry : _mavCommandList) {
        if (entry.command == MAV_CMD_COMPONENT_ARM_DISARM && entry.rgParam1to4[0] > 0.5f && entry.showError) {
            return true;
        }
    }
    // A negative time means that no refusal has been shown yet. Without that test, a small clock
    // value could pass for a recent message.
    return _armRefusalShownMSecs >= 0
           && ProtocolTimeSource::instance()->monotonicMSecs() - _armRefusalShownMSecs < kArmReasonFollowMSecs;
}

void Vehicle::_commandLeftList(const MavCommandListEntry_t& entry)
{
    // A message-rate step refused because this command was pending can go out now.
    if (entry.command == MAV_CMD_SET_MESSAGE_INTERVAL && entry.resultHandler != &Vehicle::_setMessageIntervalResultHandler) {
        // The retry works only once the entry is off the list, otherwise the new command would be
        // refused as a duplicate again. Commands carrying the configurator's own handler are left
        // out by the condition, so its own results do not trigger this retry.
        _messageRateConfigurator.retryAfterRefusal();
    }
}

//-----------------------------------------------------------------------------
// Message requests

void Vehicle::requestMessage(RequestMessageResultHandler resultHandler, void* resultHandlerData, int compId, int messageId,
                             float param1, float param2, float param3, float param4, float param5)
{
    // A request ends when two events have met: the acknowledgement of the command and the arrival
    // of the message, in either order. Whichever comes second calls the handler and releases this
    // context. A failed command or an expired wait ends it too.
    auto info = std::make_unique<RequestMessageInfo_t>();
    info->serial            = _nextRequestMessageSerial++;
    info->vehicle           = this;
    info->compId            = compId;
    // The id is sent as parameter 1, so the caller's param1 to param5 travel as parameters 2 to 6,
    // and parameter 7 is 0. MAVLink message ids have at most 24 bits, which a float holds exactly.
    info->msgId             = messageId;
    info->resultHandler     = resultHandler;
    info->resultHandlerData = resultHandlerData;
    // Waiting begins before the command is sent, because the message may overtake the
    // acknowledgement.
    info->waiting           = true;
    // The time-out stays off until the command is accepted. Until then the command's own tries and
    // time-outs limit the request.
    info->timeoutActive     = false;

    qCDebug(VehicleLog) << "_waitForMavlinkMessage msg:timeout" << messageId << kRequestMessageWaitMSecs;
    for (const auto& other : _requestMessageList) {
        if (other->waiting) {
            // Each request keeps its own wait; none takes over another's.
            qCDebug(VehicleLog) << "_waitForMavlinkMessage: another wait is pending" << other->msgId;
            break;
        }
    }

    // The pointer must be taken before the move, which leaves info empty. The list owns the
    // context, and the object keeps its address when the list grows, so the command can carry this
    // pointer as its handler data.
    RequestMessageInfo_t* context = info.get();
    _requestMessageList.push_back(std::move(info));

    // A refusal calls the acknowledgement handler at once, which releases the context.
    _sendMavCommandWorker(false, false, &Vehicle::_requestMessageCmdResultHandler, context, compId,
                          MAV_CMD_REQUEST_MESSAGE, MAV_FRAME_GLOBAL,
                          static_cast<float>(messageId), param1, param2, param3, param4, param5, 0.0f);
}

void Vehicle::_requestMessageCmdResultHandler(void* resultHandlerData, int /*compId*/, MAV_RESULT result, uint8_t /*progress*/,
                                              MavCmdResultFailureCode_t failureCode)
{
    auto* info = static_cast<RequestMessageInfo_t*>(resultHandlerData);
    Vehicle* vehicle = info->vehicle;

    info->commandAckReceived = true;

    if (result != MAV_RESULT_ACCEPTED) {
        // The wait ends before the caller's handler runs, so a message that comes in late can no
        // longer complete this request.
        vehicle->_waitForMavlinkMessageClear(info);
        // The command's failure code decides what the caller is told. A refusal for
        // MAV_COMP_ID_ALL, for instance, arrives as MavCmdResultAnswered and becomes
        // RequestMessageCommandFailed, while a command that used up its tries becomes
        // RequestMessageCommandNoAnswer.
        RequestMessageResultHandlerFailureCode_t requestFailureCode = RequestMessageCommandFailed;
        switch (failureCode) {
        case MavCmdResultAnswered:
            requestFailureCode = RequestMessageCommandFailed;
            break;
        case MavCmdResultNoResponse:
            requestFailureCode = RequestMessageCommandNoAnswer;
            break;
        case MavCmdResultDuplicateCommand:
            requestFailureCode = RequestMessageDuplicateCommand;
            break;
        }
        // The handler takes a message in every case. On this path it is all zeros, and the failure
        // code says that it carries nothing.
        mavlink_message_t emptyMessage;
        memset(&emptyMessage, 0, sizeof(emptyMessage));
        if (info->resultHandler) {
            (*info->resultHandler)(info->resultHandlerData, result, requestFailureCode, emptyMessage);
        }
        // The context is destroyed here, so this must stay after the handler call, which still
        // reads from it.
        vehicle->_releaseRequestMessageInfo(info);
        return;
    }

    // The message came before the acknowledgement, and _requestMessageWaitComplete kept a copy of
    // it in the context. It is delivered now.
    if (info->messageReceived) {
        if (info->resultHandler) {
            (*info->resultHandler)(info->resultHandlerData, MAV_RESULT_ACCEPTED, RequestMessageNoFailure, info->message);
        }
        vehicle->_releaseRequestMessageInfo(info);
        return;
    }

    // Accepted, message still to come: the wait's time-out starts now.
    info->timeoutActive = true;
    info->waitElapsedTimer.start();
}

void Vehicle::_waitForMavlinkMessageMessageReceived(const mavlink_message_t& message)
{
    if (_requestMessageList.empty()) {
        return;
    }

    // Snapshot: completing a request runs its handler, which may start or end other requests.
    QList<quint64> matching;
    // Both message id and component must match, so the same message from another component does
    // not complete the request. If several requests wait for the same pair, one message completes
    // them all.
    for (const auto& info : _requestMessageList) {
        if (info->waiting && static_cast<int>(message.msgid) == info->msgId && message.compid == info->compId) {
            matching.append(info->serial);
        }
    }
    for (quint64 serial : qAsConst(matching)) {
        // The list is searched anew for each serial, since the handler of the previous request may
        // have ended this one. In that case nothing is found and the serial is skipped.
        for (const auto& info : _requestMessageList) {
            if (info->serial == serial && info->waiting) {
                qCDebug(VehicleLog) << "_waitForMavlinkMessageMessageReceived message received" << info->msgId;
                RequestMessageInfo_t* context = info.get();
                _waitForMavlinkMessageClear(context);
                _requestMessageWaitComplete(context, false, message);
                // Leaving the loop at once is required: completing the request may have erased its
                // element and thereby made the loop's iterator invalid.
                break;
            }
        }
    }

    // Expired waits are checked after the matching, so a message that comes in past the limit
    // still counts as received if no earlier check has ended its wait.
    _waitForMavlinkMessageTimeoutCheck(&message);
}

void Vehicle::_waitForMavlinkMessageTimeoutCheck(const mavlink_message_t* message)
{
    QList<quint64> timedOut;
    for (const auto& info : _requestMessageList) {
        // timeoutActive is set only when the command is accepted, so a request without its
        // acknowledgement cannot time out here.
        if (info->waiting && info->timeoutActive && info->waitElapsedTimer.elapsed() > kRequestMessageWaitMSecs) {
            timedOut.append(info->serial);
        }
    }
    if (timedOut.isEmpty()) {
        return;
    }

    mavlink_message_t emptyMessage;
    memset(&emptyMessage, 0, sizeof(emptyMessage));
    for (quint64 serial : qAsConst(timedOut)) {
        for (const auto& info : _requestMessageList) {
            if (info->serial == serial && info->waiting) {
                qCDebug(VehicleLog) << "_waitForMavlinkMessageMessageReceived message timed out" << info->msgId;
                RequestMessageInfo_t* context = info.get();
                _waitForMavlinkMessageClear(context);
                // On a time-out, the message passed on is whichever one prompted the check, or
                // zeros if there was none. It is not the requested one, and the handler has to go
                // by RequestMessageNotReceived.
                _requestMessageWaitComplete(context, true, message ? *message : emptyMessage);
                break;
            }
        }
    }
}

void Vehicle::_requestMessageWaitComplete(RequestMessageInfo_t* info, bool noResponse, const mavlink_message_t& message)
{
    // Set before the test below, so that an acknowledgement still to come finds it and delivers
    // the stored message.
    info->messageReceived = true;
    if (info->commandAckReceived) {
        if (info->resultHandler) {
            (*info->resultHandler)(info->resultHandlerData,
                                   noResponse ? MAV_RESULT_FAILED : MAV_RESULT_ACCEPTED,
                                   noResponse ? RequestMessageNotReceived : RequestMessageNoFailure,
                                   message);
        }
        // After this, info points to a destroyed object. The callers break out of their loops
        // without using it again.
        _releaseRequestMessageInfo(info);
    } else {
        // The acknowledgement delivers it.
        info->message = message;
    }
}

// Ends only the waiting; the context stays in the list. It can therefore still receive its
// acknowledgement, and calling this twice does no harm.
void Vehicle::_waitForMavlinkMessageClear(RequestMessageInfo_t* info)
{
    qCDebug(VehicleLog) << "_waitForMavlinkMessageClear";
    info->waiting       = false;
    info->timeoutActive = false;
    info->waitElapsedTimer.invalidate();
}

// Erasing the element destroys the context, because the list is its owner. Each path calls this
// last, after the handler has run. A pointer that is not in the list changes nothing.
void Vehicle::_releaseRequestMessageInfo(RequestMessageInfo_t* info)
{
    for (auto it = _requestMessageList.begin(); it != _requestMessageList.end(); ++it) {
        if (it->get() == info) {
            _requestMessageList.erase(it);
            // The iterator is invalid after the erase, so the loop must not go on.
            return;
        }
    }
}
