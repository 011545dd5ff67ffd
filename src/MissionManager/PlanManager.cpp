/*
 * Runs the MAVLink mission protocol for one plan type: reading, writing and clearing the vehicle's
 * list. A public call opens a transaction, connects to the vehicle's messages, sends the first
 * message and arms one timer for the expected answer. The handlers check plan type and
 * expectation, then send the next step, which arms the timer again; a timeout repeats the step or
 * gives up. Success and failure both end in _finishTransaction, which resets the state before it
 * announces the result. _writeMissionItems holds an upload until the vehicle accepts it; only then
 * does it become _missionItems.
 */
#include "PlanManager.h"

#include "FirmwarePlugin.h"
#include "MAVLinkProtocol.h"
#include "MissionCommandTree.h"
#include "MissionItem.h"
#include "ProtocolTimer.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VyrLoggingCategory.h"
#include "VyrToolbox.h"

#include <cmath>
#include <limits>

VYR_LOGGING_CATEGORY(PlanManagerLog, "PlanManagerLog")

namespace {

constexpr double kDegE7 = 1.0e7;

} // namespace

// The vehicle is the QObject parent and so owns the manager. Without a toolbox there is no command
// tree, and error texts show command numbers instead of names.
PlanManager::PlanManager(Vehicle* vehicle, MAV_MISSION_TYPE planType)
    : QObject(vehicle)
    , _vehicle(vehicle)
    , _missionCommandTree(vehicle && vehicle->toolbox() ? vehicle->toolbox()->missionCommandTree() : nullptr)
    , _planType(planType)
    , _ackTimeoutTimer(new ProtocolTimer(this))
{
    // Single shot, because each timeout decides anew whether a step is repeated, and the repeated
    // step starts the timer itself.
    _ackTimeoutTimer->setSingleShot(true);
    connect(_ackTimeoutTimer, &ProtocolTimer::timeout, this, &PlanManager::_ackTimeout);
}

PlanManager::~PlanManager()
{
    // The records are children of the manager; nothing is announced on the way out.
}

// Scales degrees to the integers of MISSION_ITEM_INT: 47.3977419 becomes 473977419. In
// MAV_FRAME_MISSION the value is a plain parameter and only loses its fraction, so 2.9 becomes 2.
int32_t PlanManager::coordinateToMissionInt(double value, MAV_FRAME frame)
{
    double scaled;
    if (frame == MAV_FRAME_MISSION) {
        scaled = std::trunc(value);
    } else {
        // Rounded, since the product may fall just below the whole number and truncation would
        // then lose one unit.
        scaled = std::round(value * kDegE7);
    }
    // The largest int32 stands for "no value", and NaN, infinities and numbers outside the range
    // are mapped to it. In degrees the range ends near 214.7, so 215 gives the marker. The test
    // has to precede the cast, which is undefined for such numbers.
    if (!std::isfinite(scaled) || scaled >= static_cast<double>(std::numeric_limits<int32_t>::max())
        || scaled < static_cast<double>(std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(scaled);
}

// The reverse of coordinateToMissionInt. The marker is tested before scaling, or a missing value
// would show up as 214.7483647 degrees; this way NaN survives the round trip.
double PlanManager::missionIntToCoordinate(int32_t value, MAV_FRAME frame)
{
    if (value == std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return frame == MAV_FRAME_MISSION ? static_cast<double>(value) : value / kDegE7;
}

QString PlanManager::_planTypeString() const
{
    switch (_planType) {
    case MAV_MISSION_TYPE_MISSION:  return QStringLiteral("T:Mission");
    case MAV_MISSION_TYPE_FENCE:    return QStringLiteral("T:GeoFence");
    case MAV_MISSION_TYPE_RALLY:    return QStringLiteral("T:Rally");
    default:
        qWarning() << "Unknown plan type" << static_cast<int>(_planType);
        return QStringLiteral("T:Unknown");
    }
}

// Only a mission has the home as its first item; fence and rally lists are sent in full.
bool PlanManager::_homeItemSkipped() const
{
    // A vehicle that does not store the plan's home position numbers its mission without it.
    return _planType == MAV_MISSION_TYPE_MISSION && !_vehicle->firmwarePlugin()->sendHomePositionToVehicle();
}

// Packs and sends one message on the primary link; pack gets the system id, the component id and
// the channel. The callers ignore the result: where an answer is due they arm the timer either
// way, so a failed send turns into a timeout.
bool PlanManager::_sendMessage(const char* caller,
                               const std::function<void(uint8_t, uint8_t, uint8_t, mavlink_message_t*)>& pack)
{
    // lock() gives shared ownership, which keeps the link alive until the message is written and
    // flushed.
    SharedLinkInterfacePtr link = _vehicle->vehicleLinkManager() ? _vehicle->vehicleLinkManager()->primaryLink().lock()
                                                                : SharedLinkInterfacePtr();
    MAVLinkProtocol* mavlink = _vehicle->toolbox() ? _vehicle->toolbox()->mavlinkProtocol() : nullptr;
    if (!link || !mavlink) {
        // The step times out and is sent again like a lost message.
        qCDebug(PlanManagerLog) << caller << _planTypeString() << "primary link gone, nothing sent";
        return false;
    }
    const bool sent = _vehicle->packAndSendOnLink(link.get(), pack);
    if (sent) {
        // Every step of a transfer is answered by the vehicle: it goes out now, from the
        // handler of what the vehicle sent, not when this thread's event loop next runs.
        link->flushWrites();
    }
    return sent;
}

// ---------------------------------------------------------------------------------------------
// Transactions

void PlanManager::writeMissionItems(const QList<MissionItem*>& missionItems)
{
    if (_vehicle->isOfflineEditingVehicle()) {
        return;
    }
    if (inProgress()) {
        qCDebug(PlanManagerLog) << QStringLiteral("writeMissionItems %1 called while transaction in progress").arg(_planTypeString());
        return;
    }

    // From here on the records belong to the manager: they are deleted when the plan is refused
    // and kept in _writeMissionItems otherwise.
    _clearAndDeleteWriteMissionItems();

    // Nothing goes out that the vehicle would read as something else: a count that wraps its
    // 16 bits reads as "clear the plan", a value beyond its field as another place.
    QString refusal;
    // The home is left out of the count when the vehicle does not take it: a plan of 5 items
    // counts as 4. An empty plan has no home to subtract.
    const int sentCount = missionItems.count() - (_homeItemSkipped() && !missionItems.isEmpty() ? 1 : 0);
    if (sentCount > MissionItem::maxPlanItemCount) {
        refusal = tr("The plan has %1 items; a vehicle takes at most %2.").arg(sentCount).arg(MissionItem::maxPlanItemCount);
    } else {
        for (const MissionItem* item : missionItems) {
            QString reason;
            if (!item->checkValues(reason)) {
                refusal = tr("Item %1: %2.").arg(item->sequenceNumber()).arg(reason);
                break;
            }
        }
    }
    if (!refusal.isEmpty()) {
        qCWarning(PlanManagerLog) << "writeMissionItems" << _planTypeString() << "refused:" << refusal;
        qDeleteAll(missionItems);
        // A refusal runs through a short transaction of its own, so that listeners get the same
        // ending as for a failed upload: the error, then sendComplete(true), and
        // resumeMissionUploadFail when a resume was under way.
        _setTransactionInProgress(TransactionWrite);
        _sendError(InternalError, tr("Plan not sent. %1").arg(refusal));
        _finishTransaction(false);
        return;
    }

    const bool skipFirstItem = _homeItemSkipped();
    int firstIndex = 0;
    if (skipFirstItem && !missionItems.isEmpty()) {
        // The plan's home position: the vehicle does not take it. The record was handed over.
        delete missionItems.first();
        firstIndex = 1;
    }

    // Without the home the numbers move down by one, and jump targets with them. A plan of home 0,
    // takeoff 1, waypoint 2 and a jump 3 back to item 2 goes out as takeoff 0, waypoint 1 and a
    // jump 2 to item 1.
    for (int i = firstIndex; i < missionItems.count(); i++) {
        MissionItem* item = missionItems[i];
        item->setParent(this);
        _writeMissionItems.append(item);
        // The first item actually sent is the current one, whether or not a home was dropped
        // before it.
        item->setIsCurrentItem(i == firstIndex);
        if (skipFirstItem) {
            item->setSequenceNumber(item->sequenceNumber() - 1);
            if (item->command() == MAV_CMD_DO_JUMP) {
                // A whole number within the item numbers: checked above.
                item->setParam1(item->param1() - 1);
            }
        }
    }

    _writeMissionItemsWorker();
}

void PlanManager::_writeMissionItemsWorker()
{
    // No item has been requested yet; _lastMissionReqestString names an item only from 0 upwards.
    _lastMissionRequest = -1;
    emit progressPct(0);

    qCDebug(PlanManagerLog) << "writeMissionItems" << _planTypeString() << "count:" << _writeMissionItems.count();

    // Holds the indices the vehicle has not asked for yet. Its first entry and its emptiness later
    // tell a timeout or an acknowledgement how far the upload got.
    _itemIndicesToWrite.clear();
    for (int i = 0; i < _writeMissionItems.count(); i++) {
        _itemIndicesToWrite.append(i);
    }

    _retryCount = 0;
    _setTransactionInProgress(TransactionWrite);
    // Connected before the count is sent, so that the answer finds its handler.
    _connectToMavlink();
    _writeMissionCount();
}

// Opens the upload and is also its retry. An empty plan sends count 0; no index is left to write
// then, so an accepting acknowledgement completes it at once.
void PlanManager::_writeMissionCount()
{
    qCDebug(PlanManagerLog) << "_writeMissionCount" << _planTypeString() << "count:retry" << _writeMissionItems.count() << _retryCount;

    const uint16_t count = static_cast<uint16_t>(_writeMissionItems.count());
    _sendMessage("_writeMissionCount", [&](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* message) {
        mavlink_msg_mission_count_pack_chan(systemId, componentId, channel, message, static_cast<uint8_t>(_vehicle->id()),
                                            MAV_COMP_ID_AUTOPILOT1, count, _planType, 0);
    });
    // This expectation covers the whole upload: the vehicle answers with a request for an item or,
    // at the end, with MISSION_ACK, which _handleMissionAck accepts for whatever is expected.
    _startAckTimeout(AckMissionRequest);
}

void PlanManager::loadFromVehicle()
{
    if (_vehicle->isOfflineEditingVehicle()) {
        return;
    }

    qCDebug(PlanManagerLog) << "loadFromVehicle" << _planTypeString();

    // One transaction at a time: the index lists, the timer and the retry count are shared by the
    // three kinds.
    if (inProgress()) {
        qCDebug(PlanManagerLog) << QStringLiteral("loadFromVehicle %1 called while transaction in progress").arg(_planTypeString());
        return;
    }

    _retryCount = 0;
    _setTransactionInProgress(TransactionRead);
    _connectToMavlink();
    _requestList();
}

void PlanManager::_requestList()
{
    qCDebug(PlanManagerLog) << "_requestList" << _planTypeString() << "_retryCount" << _retryCount;

    // Starts from nothing, since this is also the retry. The records of the previous plan are
    // deleted here, before the vehicle has answered; a read that fails later does not bring them
    // back.
    _itemIndicesToRead.clear();
    _readItems.clear();
    _clearMissionItems();

    _sendMessage("_requestList", [&](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* message) {
        mavlink_msg_mission_request_list_pack_chan(systemId, componentId, channel, message,
                                                   static_cast<uint8_t>(_vehicle->id()), MAV_COMP_ID_AUTOPILOT1, _planType);
    });
    _startAckTimeout(AckMissionCount);
}

void PlanManager::removeAll()
{
    if (inProgress()) {
        return;
    }

    qCDebug(PlanManagerLog) << "removeAll" << _planTypeString();

    // The local records go at once, without waiting for the vehicle's confirmation, and stay gone
    // if the removal fails.
    _clearAndDeleteMissionItems();

    // Only a mission has a current item; -1 means none.
    if (_planType == MAV_MISSION_TYPE_MISSION) {
        _currentMissionIndex = -1;
        _lastCurrentIndex = -1;
        emit currentIndexChanged(-1);
        emit lastCurrentIndexChanged(-1);
    }

    _retryCount = 0;
    _setTransactionInProgress(TransactionRemoveAll);
    _removeAllWorker();
}

// First attempt and retry alike, so progress returns to 0. The repeated connect does nothing while
// the connection stands.
void PlanManager::_removeAllWorker()
{
    qCDebug(PlanManagerLog) << "_removeAllWorker" << _planTypeString();

    emit progressPct(0);
    _connectToMavlink();
    _sendMessage("_removeAllWorker", [&](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* message) {
        mavlink_msg_mission_clear_all_pack_chan(systemId, componentId, channel, message,
                                                static_cast<uint8_t>(_vehicle->id()), MAV_COMP_ID_AUTOPILOT1, _planType);
    });
    _startAckTimeout(AckMissionClearAll);
}

// ---------------------------------------------------------------------------------------------
// Acknowledgement timing

void PlanManager::_startAckTimeout(AckType_t ack, int timeoutMilliseconds)
{
    // Replaces whatever was expected before: there is one timer and one awaited answer.
    _ackTimeoutTimer->setInterval(timeoutMilliseconds);
    _expectedAck = ack;
    _ackTimeoutTimer->start();
}

// Takes the expectation away when it matches, so a second copy of the same answer finds AckNone
// and is dropped by the handler. The mismatch is logged only while something else is expected.
bool PlanManager::_checkForExpectedAck(AckType_t receivedAck)
{
    if (receivedAck == _expectedAck) {
        // The timer is left running: every answer leads, in this same call, to the next step,
        // which starts it again, or to the end of the transaction, which stops it. Stopping it
        // here would take it out of the event loop's timers only to put it back, before the
        // vehicle's next request goes out. Should it fire meanwhile, nothing is expected.
        _expectedAck = AckNone;
        return true;
    }
    if (_expectedAck != AckNone) {
        qCDebug(PlanManagerLog) << QStringLiteral("Out of sequence ack %1 expected:received %2:%3")
                                       .arg(_planTypeString(), _ackTypeToString(_expectedAck), _ackTypeToString(receivedAck));
    }
    return false;
}

void PlanManager::_ackTimeout()
{
    // The step handlers below send again while _retryCount is at most maxRetryCount, and the count
    // rises before each resend. With a limit of 2, a step would go out once and be repeated three
    // times before the fourth timeout ends the transaction.
    const AckType_t timedOut = _expectedAck;
    switch (timedOut) {
    case AckNone:
        // Answered; the timer was left running.
        break;
    case AckMissionCount:
        if (_retryCount > maxRetryCount) {
            _sendError(RetriesExceededError, tr("Mission request list failed, maximum retries exceeded."));
            _finishTransaction(false);
        } else {
            _retryCount++;
            qCDebug(PlanManagerLog) << QStringLiteral("Retrying %1 REQUEST_LIST retry Count").arg(_planTypeString()) << _retryCount;
            _requestList();
        }
        break;
    case AckMissionItem:
        if (_retryCount > maxRetryCount) {
            _sendError(RetriesExceededError, tr("Mission read failed, maximum retries exceeded."));
            _finishTransaction(false);
        } else {
            _retryCount++;
            qCDebug(PlanManagerLog) << QStringLiteral("Retrying %1 MISSION_REQUEST retry Count").arg(_planTypeString()) << _retryCount;
            // Asks for the same item again, as an index leaves _itemIndicesToRead only when its
            // item has arrived.
            _requestNextMissionItem();
        }
        break;
    case AckMissionRequest:
        if (_itemIndicesToWrite.isEmpty()) {
            // Every item went out; the vehicle never confirmed the whole.
            _sendError(WriteIncompleteError, tr("Mission write failed, vehicle failed to send final ack."));
            _finishTransaction(false);
        } else if (_itemIndicesToWrite.first() != 0) {
            // The vehicle stopped asking part way; the count is not sent again.
            _sendError(WriteIncompleteError, tr("Vehicle did not request all items from ground station: %1")
                                                 .arg(_ackTypeToString(timedOut)));
            _finishTransaction(false);
        } else if (_retryCount > maxRetryCount) {
            _sendError(RetriesExceededError, tr("Mission write mission count failed, maximum retries exceeded."));
            _finishTransaction(false);
        } else {
            // Index 0 is still waiting, so no request for the first item has been handled: the
            // count or its answer was lost, and the count can be repeated without disturbing a
            // running upload.
            _retryCount++;
            qCDebug(PlanManagerLog) << QStringLiteral("Retrying %1 MISSION_COUNT retry Count").arg(_planTypeString()) << _retryCount;
            _writeMissionCount();
        }
        break;
    case AckMissionClearAll:
        if (_retryCount > maxRetryCount) {
            _sendError(RetriesExceededError, tr("Mission remove all, maximum retries exceeded."));
            _finishTransaction(false);
        } else {
            _retryCount++;
            qCDebug(PlanManagerLog) << QStringLiteral("Retrying %1 MISSION_CLEAR_ALL retry Count").arg(_planTypeString()) << _retryCount;
            _removeAllWorker();
        }
        break;
    case AckGuidedModeItem:
        // No resend: a go-to that arrives late is worse than none.
        _sendError(NoResponseError, tr("Vehicle did not respond to mission item communication: %1").arg(_ackTypeToString(timedOut)));
        _finishTransaction(false);
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Incoming messages

void PlanManager::_mavlinkMessageReceived(const mavlink_message_t& message)
{
    switch (message.msgid) {
    case MAVLINK_MSG_ID_MISSION_COUNT:
        _handleMissionCount(message);
        break;
    case MAVLINK_MSG_ID_MISSION_ITEM_INT:
        _handleMissionItem(message);
        break;
    case MAVLINK_MSG_ID_MISSION_REQUEST:
        // The flag only picks the layout to decode; both kinds of request are answered with
        // MISSION_ITEM_INT.
        _handleMissionRequest(message, false);
        break;
    case MAVLINK_MSG_ID_MISSION_REQUEST_INT:
        _handleMissionRequest(message, true);
        break;
    case MAVLINK_MSG_ID_MISSION_ACK:
        _handleMissionAck(message);
        break;
    default:
        break;
    }
}

void PlanManager::_handleMissionCount(const mavlink_message_t& message)
{
    mavlink_mission_count_t missionCount;
    mavlink_msg_mission_count_decode(&message, &missionCount);

    // The type is compared before the expectation, because _checkForExpectedAck would use up the
    // expectation for an answer that belongs to another plan type.
    if (missionCount.mission_type != _planType) {
        qCDebug(PlanManagerLog) << QStringLiteral("_handleMissionCount %1 Incorrect mission_type received expected:actual")
                                       .arg(_planTypeString()) << _planType << missionCount.mission_type;
        return;
    }
    if (!_checkForExpectedAck(AckMissionCount)) {
        return;
    }

    // The vehicle has answered, so the next step gets its full number of retries.
    _retryCount = 0;
    qCDebug(PlanManagerLog) << "_handleMissionCount" << _planTypeString() << "count:" << missionCount.count;

    // An empty plan has no item to request: the read is acknowledged and ends as a success with an
    // empty list.
    if (missionCount.count == 0) {
        _readTransactionComplete();
        return;
    }
    for (int i = 0; i < missionCount.count; i++) {
        _itemIndicesToRead.append(i);
    }
    // Kept apart from the index list, which shrinks during the read, as the divisor for progress.
    _missionItemCountToRead = missionCount.count;
    _requestNextMissionItem();
}

void PlanManager::_requestNextMissionItem()
{
    // An empty list would have no first index to take; the transaction ends with an error instead.
    if (_itemIndicesToRead.isEmpty()) {
        _sendError(InternalError, tr("Internal Error: Call to Vehicle _requestNextMissionItem with no more indices to read"));
        _finishTransaction(false);
        return;
    }

    const uint16_t seq = static_cast<uint16_t>(_itemIndicesToRead.first());
    qCDebug(PlanManagerLog) << "_requestNextMissionItem" << _planTypeString() << "sequenceNumber:retry" << seq << _retryCount;

    _sendMessage("_requestNextMissionItem", [&](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* message) {
        mavlink_msg_mission_request_int_pack_chan(systemId, componentId, channel, message,
                                                  static_cast<uint8_t>(_vehicle->id()), MAV_COMP_ID_AUTOPILOT1, seq, _planType);
    });
    // Items have a timeout of their own in place of the default.
    _startAckTimeout(AckMissionItem, readItemTimeoutMilliseconds);
}

void PlanManager::_handleMissionItem(const mavlink_message_t& message)
{
    mavlink_mission_item_int_t missionItem;
    mavlink_msg_mission_item_int_decode(&message, &missionItem);

    // An item of another plan type belongs to another transfer (the vehicle's own, or a second
    // ground station's) and must not fill this one.
    if (missionItem.mission_type != _planType) {
        qCDebug(PlanManagerLog) << QStringLiteral("_handleMissionItem %1 Incorrect mission_type received expected:actual")
                                       .arg(_planTypeString()) << _planType << missionItem.mission_type;
        return;
    }

    MAV_FRAME frame = static_cast<MAV_FRAME>(missionItem.frame);
    const double param5 = missionIntToCoordinate(missionItem.x, frame);
    const double param6 = missionIntToCoordinate(missionItem.y, frame);
    const double param7 = static_cast<double>(missionItem.z);
    // The coordinates are in degrees by now, so the record gets the plain frame that belongs to
    // such values. The conversion above treats only MAV_FRAME_MISSION specially and is not
    // affected by the renaming.
    if (frame == MAV_FRAME_GLOBAL_INT) {
        frame = MAV_FRAME_GLOBAL;
    } else if (frame == MAV_FRAME_GLOBAL_RELATIVE_ALT_INT) {
        frame = MAV_FRAME_GLOBAL_RELATIVE_ALT;
    }

    const int seq = missionItem.seq;

    // An item nobody waits for is not part of the read; apart from the home announced by ArduPilot
    // it is only logged.
    if (!_checkForExpectedAck(AckMissionItem)) {
        if (_vehicle->apmFirmware() && seq == 0 && _planType == MAV_MISSION_TYPE_MISSION) {
            // ArduPilot announces its home position as item 0.
            _vehicle->setHomePosition(QGeoCoordinate(param5, param6, param7));
        } else {
            qCDebug(PlanManagerLog) << QStringLiteral("_handleMissionItem %1 dropping spurious item seq:command:current").arg(_planTypeString())
                                    << seq << missionItem.command << missionItem.current;
        }
        return;
    }

    qCDebug(PlanManagerLog) << "_handleMissionItem" << _planTypeString() << "sequenceNumber:" << seq << "command:" << missionItem.command;

    if (!_itemIndicesToRead.contains(seq)) {
        qCDebug(PlanManagerLog) << QStringLiteral("_handleMissionItem %1 mission item received item index which was not requested, disregrarding:")
                                       .arg(_planTypeString()) << seq;
        // A repeated item has just used up the expectation. Without arming it again the item still
        // due would be dropped as unexpected, and the timer would fire for AckNone and do nothing,
        // leaving the read stuck.
        _startAckTimeout(AckMissionItem, readItemTimeoutMilliseconds);
        return;
    }
    _itemIndicesToRead.removeOne(seq);

    // A jump whose target is no item number (NaN, 1e30, -1, 2.5) would jump nowhere, or
    // anywhere once converted: the read fails rather than show such a plan.
    int jumpTarget = 0;
    // The test also delivers the target as an int in jumpTarget, which _buildReadItems uses later.
    if (missionItem.command == MAV_CMD_DO_JUMP && !MissionItem::wholeNumber(missionItem.param1, 0, 65535, jumpTarget)) {
        _sendError(InternalError, tr("Mission read failed: item %1 jumps to %2, which is not an item number.")
                                  .arg(seq).arg(static_cast<double>(missionItem.param1)));
        _finishTransaction(false);
        return;
    }

    // Taken as it is; the record is made once the read is acknowledged, so that the vehicle
    // is not kept waiting for the next request, nor for the acknowledgement, meanwhile.
    ReadItem read;
    read.seq          = seq;
    read.command      = static_cast<MAV_CMD>(missionItem.command);
    read.frame        = frame;
    read.params[0]    = missionItem.param1;
    read.params[1]    = missionItem.param2;
    read.params[2]    = missionItem.param3;
    read.params[3]    = missionItem.param4;
    read.params[4]    = param5;
    read.params[5]    = param6;
    read.params[6]    = param7;
    read.autoContinue = missionItem.autocontinue != 0;
    read.current      = missionItem.current != 0;
    read.jumpTarget   = jumpTarget;
    _readItems.append(read);

    // The limit on retries applies to a single item, not to the whole read.
    _retryCount = 0;
    // The vehicle waits for the next request, not for the progress shown.
    const double progress = static_cast<double>(seq) / static_cast<double>(_missionItemCountToRead);
    // Progress is the item's index over the total: the last of 4 items gives 0.75, and
    // _finishTransaction reports 1. In this branch it has to be emitted first, or 0.75 would
    // follow the final 1.
    if (_itemIndicesToRead.isEmpty()) {
        emit progressPct(progress);
        _readTransactionComplete();
    } else {
        _requestNextMissionItem();
        emit progressPct(progress);
    }
}

void PlanManager::_buildReadItems()
{
    // Undoes the shift of jump targets made in writeMissionItems: where the vehicle leaves out the
    // home, a jump to its item 1 becomes a jump to item 2 of the plan. The sequence numbers are
    // kept as they were read.
    const bool homeNumbered = _vehicle->firmwarePlugin()->sendHomePositionToVehicle();
    for (const ReadItem& read : qAsConst(_readItems)) {
        MissionItem* item = new MissionItem(read.seq, read.command, read.frame, read.params[0], read.params[1],
                                            read.params[2], read.params[3], read.params[4], read.params[5],
                                            read.params[6], read.autoContinue, read.current, this);
        if (item->command() == MAV_CMD_DO_JUMP && !homeNumbered) {
            // The vehicle numbers its items without the plan's home item 0.
            item->setParam1(read.jumpTarget + 1);
        }
        _missionItems.append(item);
    }
    _readItems.clear();
}

void PlanManager::_readTransactionComplete()
{
    // The vehicle hears the end first; the records and the plan built from them follow.
    _sendReadAck();
    // Has to run before _finishTransaction, which empties _readItems and then announces the new
    // items.
    _buildReadItems();
    _finishTransaction(true);
}

void PlanManager::_sendReadAck()
{
    qCDebug(PlanManagerLog) << "_readTransactionComplete read sequence complete" << _planTypeString();

    // The acknowledgement leaves before the transaction ends: what follows the end (the plan
    // built from the items, on this thread) takes long enough for the vehicle to send its last
    // item again when the acknowledgement waits in the link's buffer meanwhile.
    _sendMessage("_readTransactionComplete", [&](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* message) {
        // No timer is armed for this message, as the vehicle does not answer it; a failed send is
        // not repeated and the read still counts as complete.
        mavlink_msg_mission_ack_pack_chan(systemId, componentId, channel, message, static_cast<uint8_t>(_vehicle->id()),
                                          MAV_COMP_ID_AUTOPILOT1, MAV_MISSION_ACCEPTED, _planType, 0);
    });
}

// Answers one request with one item. The vehicle sets the pace and the order; the manager sends no
// item without being asked.
void PlanManager::_handleMissionRequest(const mavlink_message_t& message, bool missionItemInt)
{
    MAV_MISSION_TYPE missionType;
    int seq;
    if (missionItemInt) {
        mavlink_mission_request_int_t request;
        mavlink_msg_mission_request_int_decode(&message, &request);
        missionType = static_cast<MAV_MISSION_TYPE>(request.mission_type);
        seq = request.seq;
    } else {
        mavlink_mission_request_t request;
        mavlink_msg_mission_request_decode(&message, &request);
        missionType = static_cast<MAV_MISSION_TYPE>(request.mission_type);
        seq = request.seq;
    }

    if (missionType != _planType) {
        qCDebug(PlanManagerLog) << QStringLiteral("_handleMissionRequest %1 Incorrect mission_type received expected:actual")
                                       .arg(_planTypeString()) << _planType << missionType;
        return;
    }
    if (!_checkForExpectedAck(AckMissionRequest)) {
        return;
    }

    qCDebug(PlanManagerLog) << "_handleMissionRequest" << _planTypeString() << "sequenceNumber" << seq;

    // A sequence number is unsigned, so only the upper end needs a test. With an empty list the
    // bound is -1 and even a request for item 0 ends the upload.
    if (seq > _writeMissionItems.count() - 1) {
        _sendError(RequestOutOfRangeError, tr("Vehicle requested item outside range, count:request %1:%2. Send to Vehicle failed.")
                                               .arg(_writeMissionItems.count()).arg(seq));
        _finishTransaction(false);
        return;
    }

    // Remembered so that a later rejection can name the item concerned.
    _lastMissionRequest = seq;
    // A second request for the same item means that it did not arrive. It is sent again, and the
    // list of outstanding items stays as it is.
    if (!_itemIndicesToWrite.contains(seq)) {
        qCDebug(PlanManagerLog) << QStringLiteral("_handleMissionRequest %1 sequence number requested which has already been sent, sending again:")
                                       .arg(_planTypeString()) << seq;
    } else {
        _itemIndicesToWrite.removeOne(seq);
    }

    const MissionItem* item = _writeMissionItems[seq];
    const MAV_FRAME frame = item->frame();
    qCDebug(PlanManagerLog) << "_handleMissionRequest" << _planTypeString() << "sequenceNumber:command" << seq << item->command();

    _sendMessage("_handleMissionRequest", [&](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* out) {
        // Position goes out as scaled integers, the other parameters and the altitude as floats. A
        // float near 47 degrees has steps of about 0.000004 degrees, some 0.4 m on the ground,
        // while the integer resolves 0.0000001 degrees, about 1 cm.
        mavlink_msg_mission_item_int_pack_chan(systemId, componentId, channel, out, static_cast<uint8_t>(_vehicle->id()),
                                               MAV_COMP_ID_AUTOPILOT1, static_cast<uint16_t>(seq), static_cast<uint8_t>(frame),
                                               static_cast<uint16_t>(item->command()), seq == 0 ? 1 : 0,
                                               item->autoContinue() ? 1 : 0,
                                               static_cast<float>(item->param1()), static_cast<float>(item->param2()),
                                               static_cast<float>(item->param3()), static_cast<float>(item->param4()),
                                               coordinateToMissionInt(item->param5(), frame),
                                               coordinateToMissionInt(item->param6(), frame),
                                               static_cast<float>(item->param7()), _planType);
    });
    // Armed after the last item too: what is awaited then is the final acknowledgement, and its
    // absence is reported by the empty-list case of _ackTimeout.
    _startAckTimeout(AckMissionRequest);
    // The vehicle waits for the item, not for the progress shown.
    emit progressPct(static_cast<double>(seq) / static_cast<double>(_writeMissionItems.count()));
}

void PlanManager::_handleMissionAck(const mavlink_message_t& message)
{
    mavlink_mission_ack_t missionAck;
    mavlink_msg_mission_ack_decode(&message, &missionAck);

    if (missionAck.mission_type != _planType) {
        qCDebug(PlanManagerLog) << QStringLiteral("_handleMissionAck %1 Incorrect mission_type received expected:actual")
                                       .arg(_planTypeString()) << _planType << missionAck.mission_type;
        return;
    }

    const MAV_MISSION_RESULT result = static_cast<MAV_MISSION_RESULT>(missionAck.type);
    // Returns before the expectation and the timer are touched, so the running step goes on as if
    // the message had not come.
    if (_vehicle->apmFirmware() && result == MAV_MISSION_INVALID_SEQUENCE) {
        qCDebug(PlanManagerLog) << "_handleMissionAck ArduPilot sending possibly bogus MAV_MISSION_INVALID_SEQUENCE" << _planTypeString();
        return;
    }

    // Any acknowledgement answers what is expected.
    const AckType_t savedExpectedAck = _expectedAck;
    // Cleared before the result is handled; the saved copy decides what the acknowledgement means.
    // The timer is stopped here because, unlike after the other answers, no further step has to
    // follow.
    _expectedAck = AckNone;
    _ackTimeoutTimer->stop();

    qCDebug(PlanManagerLog) << QStringLiteral("_handleMissionAck %1 type:").arg(_planTypeString()) << _missionResultToString(result);

    switch (savedExpectedAck) {
    case AckNone:
        qCDebug(PlanManagerLog) << QStringLiteral("Vehicle sent unexpected MISSION_ACK message, error: %1").arg(_missionResultToString(result));
        break;
    // During a read the vehicle should deliver a count or an item. An acknowledgement instead
    // means that it broke off, so the read fails whatever result it carries.
    case AckMissionCount:
    case AckMissionItem:
        _sendError(VehicleResultError, _lastMissionReqestString(result));
        _finishTransaction(false);
        break;
    case AckMissionRequest:
        // Acceptance counts only once the vehicle has asked for each item; an earlier one ends the
        // upload as failed, and the plan is not taken over as the vehicle's.
        if (result == MAV_MISSION_ACCEPTED && _itemIndicesToWrite.isEmpty()) {
            qCDebug(PlanManagerLog) << "_handleMissionAck write sequence complete" << _planTypeString();
            _finishTransaction(true);
        } else {
            _sendError(VehicleResultError, _lastMissionReqestString(result));
            _finishTransaction(false);
        }
        break;
    case AckMissionClearAll:
        if (result == MAV_MISSION_ACCEPTED) {
            _finishTransaction(true);
        } else {
            _sendError(VehicleResultError, tr("Vehicle remove all failed. Error: %1").arg(_lastMissionReqestString(result)));
            _finishTransaction(false);
        }
        break;
    case AckGuidedModeItem:
        if (result == MAV_MISSION_ACCEPTED) {
            // The flag keeps a guided item out of the plan bookkeeping: neither list is touched
            // and no sendComplete is emitted.
            _finishTransaction(true, true /* apmGuidedItemWrite */);
        } else {
            _sendError(VehicleResultError, tr("Vehicle returned error: %1. %2Vehicle did not accept guided item.")
                                               .arg(_missionResultToString(result),
                                                    tr("The vehicle may not be in a mode that takes a go-to point. ")));
            _finishTransaction(false, true /* apmGuidedItemWrite */);
        }
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Ending

void PlanManager::_sendError(ErrorCode_t errorCode, const QString& errorMsg)
{
    qCDebug(PlanManagerLog) << "Sending error" << _planTypeString() << errorCode << errorMsg;
    emit error(errorCode, errorMsg);
}

// The single way out of a transaction. Connection, lists, expectation and type are reset before
// the result signals, so that a slot of newMissionItemsAvailable, sendComplete or
// removeAllComplete finds the manager idle and can start the next transaction.
void PlanManager::_finishTransaction(bool success, bool apmGuidedItemWrite)
{
    emit progressPct(1);
    _disconnectFromMavlink();

    _itemIndicesToRead.clear();
    _itemIndicesToWrite.clear();
    _readItems.clear();
    _expectedAck = AckNone;
    _ackTimeoutTimer->stop();

    // Saved first, since the next line sets the type to TransactionNone and the switch still needs
    // it.
    const TransactionType_t currentTransactionType = _transactionInProgress;
    _setTransactionInProgress(TransactionNone);

    switch (currentTransactionType) {
    case TransactionRead:
        if (!success) {
            // A partial download is no mission.
            _clearAndDeleteMissionItems();
        }
        // Emitted after a failed read as well, when the list is empty, so that views do not keep
        // showing deleted records.
        emit newMissionItemsAvailable(false);
        break;
    case TransactionWrite:
        if (apmGuidedItemWrite) {
            break;
        }
        // A successful upload is what the vehicle now holds, and its numbering of the current item
        // starts over.
        if (success) {
            if (_planType == MAV_MISSION_TYPE_MISSION) {
                _currentMissionIndex = -1;
                _lastCurrentIndex = -1;
                emit currentIndexChanged(-1);
                emit lastCurrentIndexChanged(-1);
            }
            // The old records are deleted, then the pointers change lists. _writeMissionItems is
            // emptied without deleting, because its records now belong to _missionItems.
            _clearAndDeleteMissionItems();
            _missionItems = _writeMissionItems;
            _writeMissionItems.clear();
        } else {
            _clearAndDeleteWriteMissionItems();
        }
        // The argument reports an error, hence the negation: false stands for success.
        // removeAllComplete below follows the same rule.
        emit sendComplete(!success);
        break;
    case TransactionRemoveAll:
        emit removeAllComplete(!success);
        break;
    case TransactionNone:
        break;
    }

    if (_resumeMission) {
        // Lowered before the signal, so that a slot starting another resume does not have its flag
        // wiped. The resume signals come after sendComplete.
        _resumeMission = false;
        if (success) {
            emit resumeMissionReady();
        } else {
            emit resumeMissionUploadFail();
        }
    }
}

void PlanManager::_setTransactionInProgress(TransactionType_t type)
{
    // Signals only a real change. The type is stored before the signal, so a slot that asks
    // inProgress() gets the new answer.
    if (_transactionInProgress != type) {
        qCDebug(PlanManagerLog) << "_setTransactionInProgress" << _planTypeString() << type;
        _transactionInProgress = type;
        emit inProgressChanged(inProgress());
    }
}

void PlanManager::_connectToMavlink()
{
    // A retry of the removal passes here again; a second connection would deliver each message
    // twice.
    if (!_vehicleMessages) {
        _vehicleMessages = connect(_vehicle, &Vehicle::mavlinkMessageReceived, this, &PlanManager::_mavlinkMessageReceived);
    }
}

void PlanManager::_disconnectFromMavlink()
{
    if (_vehicleMessages) {
        disconnect(_vehicleMessages);
        // An empty handle tests as false, which lets the next transaction connect again.
        _vehicleMessages = QMetaObject::Connection();
    }
}

void PlanManager::_clearMissionItems()
{
    _clearAndDeleteMissionItems();
}

// Deletes the records without a signal; announcing the change is left to the caller.
void PlanManager::_clearAndDeleteMissionItems()
{
    qDeleteAll(_missionItems);
    _missionItems.clear();
}

void PlanManager::_clearAndDeleteWriteMissionItems()
{
    qDeleteAll(_writeMissionItems);
    _writeMissionItems.clear();
}

// ---------------------------------------------------------------------------------------------
// Texts

QString PlanManager::_ackTypeToString(AckType_t ackType) const
{
    // There is no default label: a value without a case of its own reaches the warning below.
    switch (ackType) {
    case AckNone:               return QStringLiteral("No Ack");
    case AckMissionCount:       return QStringLiteral("MISSION_COUNT");
    case AckMissionItem:        return QStringLiteral("MISSION_ITEM");
    case AckMissionRequest:     return QStringLiteral("MISSION_REQUEST");
    case AckMissionClearAll:    return QStringLiteral("MISSION_CLEAR_ALL");
    case AckGuidedModeItem:     return QStringLiteral("Guided Mode Item");
    }
    qWarning() << "Fell off end of switch statement";
    return QStringLiteral("Internal error");
}

QString PlanManager::_missionResultToString(MAV_MISSION_RESULT result) const
{
    switch (result) {
    case MAV_MISSION_ACCEPTED:          return tr("Mission accepted.");
    case MAV_MISSION_ERROR:             return tr("Unspecified error.");
    case MAV_MISSION_UNSUPPORTED_FRAME: return tr("Coordinate frame is not supported.");
    case MAV_MISSION_UNSUPPORTED:       return tr("Command is not supported.");
    case MAV_MISSION_NO_SPACE:          return tr("Mission item exceeds storage space.");
    case MAV_MISSION_INVALID:           return tr("One of the parameters has an invalid value.");
    case MAV_MISSION_INVALID_PARAM1:    return tr("Param 1 invalid value.");
    case MAV_MISSION_INVALID_PARAM2:    return tr("Param 2 invalid value.");
    case MAV_MISSION_INVALID_PARAM3:    return tr("Param 3 invalid value.");
    case MAV_MISSION_INVALID_PARAM4:    return tr("Param 4 invalid value.");
    case MAV_MISSION_INVALID_PARAM5_X:  return tr("Param 5 invalid value.");
    case MAV_MISSION_INVALID_PARAM6_Y:  return tr("Param 6 invalid value.");
    case MAV_MISSION_INVALID_PARAM7:    return tr("Param 7 invalid value.");
    case MAV_MISSION_INVALID_SEQUENCE:  return tr("Received mission item out of sequence.");
    case MAV_MISSION_DENIED:            return tr("Not accepting any mission commands.");
    default:
        // The result comes from the vehicle as a plain number and may match none of the known
        // names, so the number itself goes into the text.
        qCWarning(PlanManagerLog) << QStringLiteral("Fell off end of switch statement %1 %2").arg(_planTypeString()).arg(static_cast<int>(result));
        return tr("Unknown error: %1.").arg(static_cast<int>(result));
    }
}

// Describes a result together with the item last requested. It reads _writeMissionItems, so it has
// to be called before _finishTransaction empties that list.
QString PlanManager::_lastMissionReqestString(MAV_MISSION_RESULT result) const
{
    QString prefix;
    QString postfix;

    // Fails during a read or a removal, where no upload list exists; the text is then the bare
    // result. The index counts as the vehicle does, so with the home left out item 4 of the plan
    // is named #3.
    if (_lastMissionRequest >= 0 && _lastMissionRequest < _writeMissionItems.count()) {
        const MissionItem* item = _writeMissionItems[_lastMissionRequest];
        const QString friendlyName = _missionCommandTree ? _missionCommandTree->friendlyName(item->command())
                                                         : QStringLiteral("MAV_CMD(%1)").arg(static_cast<int>(item->command()));
        prefix = tr("Item #%1 Command: %2").arg(_lastMissionRequest).arg(friendlyName);

        double value = 0;
        bool   haveValue = true;
        // Adds the value the vehicle objected to. If it rejects parameter 2 of item 3, where that
        // is 10, the text has the result, then "Item #3" with the command, then "Value: 10".
        switch (result) {
        case MAV_MISSION_UNSUPPORTED_FRAME:
            postfix = tr("Frame: %1").arg(static_cast<int>(item->frame()));
            haveValue = false;
            break;
        case MAV_MISSION_INVALID_PARAM1:    value = item->param1(); break;
        case MAV_MISSION_INVALID_PARAM2:    value = item->param2(); break;
        case MAV_MISSION_INVALID_PARAM3:    value = item->param3(); break;
        case MAV_MISSION_INVALID_PARAM4:    value = item->param4(); break;
        case MAV_MISSION_INVALID_PARAM5_X:  value = item->param5(); break;
        case MAV_MISSION_INVALID_PARAM6_Y:  value = item->param6(); break;
        case MAV_MISSION_INVALID_PARAM7:    value = item->param7(); break;
        default:
            haveValue = false;
            break;
        }
        if (haveValue) {
            // Six significant digits: a latitude of 47.3977419 is shown as 47.3977.
            postfix = tr("Value: %1").arg(value, 0, 'g', 6);
        }
    }

    QString text = _missionResultToString(result);
    if (!prefix.isEmpty()) {
        text += QStringLiteral(" ") + prefix;
    }
    if (!postfix.isEmpty()) {
        text += QStringLiteral(" ") + postfix;
    }
    return text;
}
