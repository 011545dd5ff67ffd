/*
 * Answers a ground station's mission messages as a vehicle would, working from plans held per
 * mission type in _items. Messages come in through handlers chained onto the peer, which decode
 * them, check the address and note the activity; replies other than MISSION_CURRENT leave through
 * _send(), where they can be lost or rewritten. A download keeps no state between requests. An
 * upload does: _handleCount() resets it, _requestUploadItem() asks for an item and arms the timer,
 * _handleItemInt() takes the expected item, and _finishUpload() stores the plan and acknowledges.
 * The handlers leave _activity and _stalled behind, from which runUntil() decides when to move
 * time on.
 */
#include "MockMissionServer.h"

#include "MockVehiclePeer.h"
#include "ProtocolTimer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace {

/// The vehicle re-requests an upload item after this long without it: several times within the
/// ground station's 1500 ms wait for the next request.
constexpr int kUploadRetryMs    = 250;
// Counted per item, since an accepted item sets the count back to zero. Twenty timeouts in a row
// each repeat the request; the twenty-first abandons the upload, 21 * 250 = 5250 ms after the
// first request for that item.
constexpr int kUploadMaxRetries = 20;

} // namespace

MockMissionServer::MockMissionServer(MockVehiclePeer* peer, uint8_t componentId, QObject* parent)
    : QObject(parent)
    , _peer(peer)
    , _componentId(componentId)
    , _uploadTimer(new ProtocolTimer(this))
{
    // Single shot, because _requestUploadItem() arms it again with every request; once an upload
    // has ended, nothing is left to fire.
    _uploadTimer->setSingleShot(true);
    _uploadTimer->setInterval(kUploadRetryMs);
    connect(_uploadTimer, &ProtocolTimer::timeout, this, &MockMissionServer::_uploadTimeout);

    // Handlers of other servers on the same peer stay: each is chained.
    auto chain = [this](uint32_t messageId, void (MockMissionServer::*handle)(const mavlink_message_t&)) {
        // Must be read before setMessageHandler() replaces it. The earlier handler runs first, and
        // since both see the message, _forMe() has to sort out whose it is.
        const std::function<void(const mavlink_message_t&)> previous = _peer->messageHandler(messageId);
        _peer->setMessageHandler(messageId, [this, previous, handle](const mavlink_message_t& m) {
            if (previous) {
                previous(m);
            }
            (this->*handle)(m);
        });
    };
    chain(MAVLINK_MSG_ID_MISSION_REQUEST_LIST, &MockMissionServer::_handleRequestList);
    chain(MAVLINK_MSG_ID_MISSION_REQUEST_INT,  &MockMissionServer::_handleRequestInt);
    chain(MAVLINK_MSG_ID_MISSION_COUNT,        &MockMissionServer::_handleCount);
    chain(MAVLINK_MSG_ID_MISSION_ITEM_INT,     &MockMissionServer::_handleItemInt);
    chain(MAVLINK_MSG_ID_MISSION_CLEAR_ALL,    &MockMissionServer::_handleClearAll);
    chain(MAVLINK_MSG_ID_MISSION_ACK,          &MockMissionServer::_handleAck);
    chain(MAVLINK_MSG_ID_MISSION_ITEM,         &MockMissionServer::_handleItem);
    chain(MAVLINK_MSG_ID_MISSION_SET_CURRENT,  &MockMissionServer::_handleSetCurrent);
}

MockMissionServer::~MockMissionServer() = default;

// Fields without a parameter stay zero through Item{}: the target system, the target component and
// current. The sequence number is narrowed to 16 bits.
MockMissionServer::Item MockMissionServer::makeItem(MAV_MISSION_TYPE type, int seq, uint16_t command, uint8_t frame,
                                                    float param1, float param2, float param3, float param4,
                                                    int32_t x, int32_t y, float z, bool autocontinue)
{
    Item item{};
    item.seq            = static_cast<uint16_t>(seq);
    item.command        = command;
    item.frame          = frame;
    item.param1         = param1;
    item.param2         = param2;
    item.param3         = param3;
    item.param4         = param4;
    item.x              = x;
    item.y              = y;
    item.z              = z;
    item.autocontinue   = autocontinue ? 1 : 0;
    item.mission_type   = type;
    return item;
}

// Replaces the whole plan of that type. Downloads look items up by list position, so the list has
// to be in sequence order starting at 0.
void MockMissionServer::setItems(MAV_MISSION_TYPE type, const QList<Item>& items)
{
    _items[type] = items;
}

// Each item differs from its neighbours, so a mixed-up order shows in the values. Item 3 gets x
// 474000300, y 85000111 and altitude 23; the altitude starts over at 20 with item 50.
void MockMissionServer::setWaypoints(int count)
{
    QList<Item> items;
    for (int i = 0; i < count; i++) {
        items.append(makeItem(MAV_MISSION_TYPE_MISSION, i, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT_INT,
                              0, 0, 0, 0, 474000000 + i * 100, 85000000 + i * 37, 20.0f + i % 50));
    }
    setItems(MAV_MISSION_TYPE_MISSION, items);
}

// Seeding again restarts the random sequence, so the same seed and the same traffic lose the same
// messages.
void MockMissionServer::setDropRate(double dropRate, quint32 seed)
{
    _dropRate = dropRate;
    _random.seed(seed);
}

bool MockMissionServer::_forMe(uint8_t targetSystem, uint8_t targetComponent) const
{
    return targetSystem == _peer->systemId() && (targetComponent == _componentId || targetComponent == MAV_COMP_ID_ALL);
}

// The draw lies in [0, 1), so a rate of 1.0 loses every message that is put to the test. With a
// rate of 0 no number is drawn and the seeded sequence stays where it is.
bool MockMissionServer::_lose()
{
    if (_dropRate > 0.0 && _uniform(_random) < _dropRate) {
        _dropped++;
        _stalled = true;
        return true;
    }
    return false;
}

// Handlers call this before they decide on a loss: it clears _stalled, and a loss that follows
// sets it again. In the other order a lost message would look like progress to runUntil().
void MockMissionServer::_receivedMessage()
{
    _activity++;
    _stalled = false;
}

// Takes the message by value so that the filter rewrites a private copy. A lost message still
// counts as activity, but the filter does not see it.
void MockMissionServer::_send(mavlink_message_t message, bool mayLose)
{
    _activity++;
    if (mayLose && _lose()) {
        return;
    }
    if (_replyFilter) {
        _replyFilter(message);
    }
    _peer->sendMessage(message);
}

// ---------------------------------------------------------------------------------------------
// Downloads

void MockMissionServer::_handleRequestList(const mavlink_message_t& message)
{
    mavlink_mission_request_list_t request;
    mavlink_msg_mission_request_list_decode(&message, &request);
    if (!_forMe(request.target_system, request.target_component)) {
        return;
    }
    _receivedMessage();
    // Counted ahead of the loss draw, so listRequests() includes requests that went unanswered.
    _listRequests++;
    // Silence is tested first, so a silent server uses up no random numbers.
    if (_silent || _lose()) {
        _stalled = true;
        return;
    }
    // A negative _announcedCount means no override, which leaves 0 usable as a false count. A type
    // without a stored plan yields an empty list and is answered with a count of 0.
    const int count = _announcedCount >= 0 ? _announcedCount : _items.value(request.mission_type).count();
    sendCount(static_cast<MAV_MISSION_TYPE>(request.mission_type), count);
}

void MockMissionServer::_handleRequestInt(const mavlink_message_t& message)
{
    mavlink_mission_request_int_t request;
    mavlink_msg_mission_request_int_decode(&message, &request);
    if (!_forMe(request.target_system, request.target_component)) {
        return;
    }
    _receivedMessage();
    // Repeats and lost requests are recorded too, so a test can follow the station's retries in
    // order.
    _itemRequests.append(request.seq);
    if (_silent || _lose()) {
        _stalled = true;
        return;
    }
    const QList<Item> items = _items.value(request.mission_type);
    // Reached when the announced count is larger than the plan: with 3 items announced as 5,
    // requests 3 and 4 end here without a reply.
    if (request.seq >= items.count()) {
        _stalled = true;
        return;
    }
    const Item& item = items[request.seq];
    if (_legacyItems) {
        mavlink_message_t reply;
        // The float form carries degrees, so 474000000 becomes about 47.4.
        mavlink_msg_mission_item_pack_chan(_peer->systemId(), _peer->componentId(), MockVehiclePeer::kPackChannel, &reply,
                                           255, MAV_COMP_ID_MISSIONPLANNER, item.seq, item.frame, item.command,
                                           item.current, item.autocontinue, item.param1, item.param2, item.param3,
                                           item.param4, item.x * 1e-7f, item.y * 1e-7f, item.z, item.mission_type);
        _send(reply);
        // The ground station does not take the float form: it waits for its timeout.
        _stalled = true;
        return;
    }
    sendItem(item);
}

// Acknowledgements are only recorded. They get no reply, and neither the drop rate nor silence
// keeps them out of acksReceived().
void MockMissionServer::_handleAck(const mavlink_message_t& message)
{
    mavlink_mission_ack_t ack;
    mavlink_msg_mission_ack_decode(&message, &ack);
    if (!_forMe(ack.target_system, ack.target_component)) {
        return;
    }
    _receivedMessage();
    _acksReceived.append(ack);
}

void MockMissionServer::_handleItem(const mavlink_message_t& message)
{
    // Only the guided go-to travels as the float item.
    mavlink_mission_item_t item;
    mavlink_msg_mission_item_decode(&message, &item);
    // The target component is not compared, so guidedItems() can show which component the station
    // addressed. Items with another current value are passed over without counting as activity.
    if (item.target_system != _peer->systemId() || item.current != 2) {
        return;
    }
    _receivedMessage();
    _guidedItems.append(item);
    if (_silent || _lose()) {
        _stalled = true;
        return;
    }
    sendAck(static_cast<MAV_MISSION_TYPE>(item.mission_type), _guidedResult);
}

// ---------------------------------------------------------------------------------------------
// Uploads

void MockMissionServer::_handleCount(const mavlink_message_t& message)
{
    mavlink_mission_count_t count;
    mavlink_msg_mission_count_decode(&message, &count);
    if (!_forMe(count.target_system, count.target_component)) {
        return;
    }
    _receivedMessage();
    _countsReceived++;
    // A count lost here leaves an upload already under way untouched.
    if (_silent || _lose()) {
        _stalled = true;
        return;
    }

    // A count starts over from item 0 even in the middle of an upload, which is what a station
    // repeating its count needs. The completed mark goes as well, so uploadComplete() speaks for
    // the latest upload, while the stored plan stays in place until _finishUpload().
    _uploading = true;
    _uploadType = static_cast<MAV_MISSION_TYPE>(count.mission_type);
    _uploadCount = count.count;
    _nextUploadSeq = 0;
    _uploadRequestsSent = 0;
    _uploadRetries = 0;
    _requestedTwice = false;
    _uploadItems.clear();
    _completedUploads.remove(_uploadType);

    // Nothing to request, so the upload ends at once. With an accepted result, 0 received items
    // match the count of 0 and the stored plan becomes empty.
    if (_uploadCount == 0) {
        _finishUpload(_uploadResult);
        return;
    }
    _requestUploadItem();
}

void MockMissionServer::_requestUploadItem()
{
    // Repeated requests count towards the limit as well. With a limit of 3 and no losses, items 0,
    // 1 and 2 are requested; the call after that stops the timer and sends nothing, leaving the
    // upload open.
    if (_stopAfterRequests >= 0 && _uploadRequestsSent >= _stopAfterRequests) {
        _uploadTimer->stop();
        _stalled = true;
        return;
    }
    int seq = _nextUploadSeq;
    // Affects the first request alone. If it asks for item 3, the station's item 3 does not match
    // _nextUploadSeq 0 and is refused, and the timer then requests item 0.
    if (_firstRequest >= 0 && _uploadRequestsSent == 0) {
        seq = _firstRequest;
    }
    _uploadRequestsSent++;
    sendRequest(_uploadType, seq);
    // Armed whether or not the request was lost, so a lost request and a lost item are recovered
    // in the same way.
    _uploadTimer->start();
}

void MockMissionServer::_uploadTimeout()
{
    if (!_uploading) {
        return;
    }
    // Giving up sends no acknowledgement: the station is left to its own timeout.
    if (++_uploadRetries > kUploadMaxRetries) {
        _uploading = false;
        _stalled = true;
        return;
    }
    _requestUploadItem();
}

void MockMissionServer::_handleItemInt(const mavlink_message_t& message)
{
    mavlink_mission_item_int_t item;
    mavlink_msg_mission_item_int_decode(&message, &item);
    if (!_forMe(item.target_system, item.target_component)) {
        return;
    }
    _receivedMessage();
    // Kept before any check, so itemsReceived() also shows lost, repeated and unexpected items.
    _itemsReceived.append(item);
    if (_silent || _lose()) {
        _stalled = true;
        return;
    }
    // Strict order keeps late duplicates out: when item 5 is awaited, a second copy of item 4 is
    // refused here.
    if (!_uploading || item.mission_type != _uploadType || item.seq != _nextUploadSeq) {
        // Not the item asked for: the re-request timer asks again.
        _stalled = true;
        return;
    }

    _uploadTimer->stop();
    _uploadRetries = 0;
    _uploadItems.append(item);

    // _nextUploadSeq has not moved yet, so this asks for the same item again and its second copy
    // passes the check above. The flag then lets the upload go on.
    if (_requestTwice == item.seq && !_requestedTwice) {
        _requestedTwice = true;
        _requestUploadItem();
        return;
    }

    _nextUploadSeq++;
    // Tested before the normal end, so if both fall on the same item the early result is the one
    // sent.
    if (_ackAfterItems >= 0 && _uploadItems.count() >= _ackAfterItems) {
        _finishUpload(_earlyAckResult);
        return;
    }
    if (_nextUploadSeq >= _uploadCount) {
        _finishUpload(_uploadResult);
        return;
    }
    _requestUploadItem();
}

// Common end of every upload that gets an acknowledgement, whether complete, cut short or empty.
void MockMissionServer::_finishUpload(uint8_t result)
{
    _uploadTimer->stop();
    _uploading = false;
    // An early acknowledgement does not count as a complete upload even when it says accepted:
    // with 5 items announced and 2 received, the previous plan stays and uploadComplete() is
    // false.
    if (result == MAV_MISSION_ACCEPTED && _uploadItems.count() == _uploadCount) {
        QList<Item> stored;
        for (const Item& item : qAsConst(_uploadItems)) {
            if (stored.isEmpty() || stored.last().seq != item.seq) {
                stored.append(item);
            }
        }
        _items[_uploadType] = stored;
        _completedUploads.insert(_uploadType);
    }
    mavlink_message_t ack;
    mavlink_msg_mission_ack_pack_chan(_peer->systemId(), _peer->componentId(), MockVehiclePeer::kPackChannel, &ack,
                                      255, MAV_COMP_ID_MISSIONPLANNER, result, _uploadType, 0);
    // The plan has been stored by now, so the vehicle holds it while the station still waits for
    // the answer. The activity is counted by hand because _send() is skipped.
    if (_dropFinalAck) {
        _activity++;
        _dropped++;
        _stalled = true;
        return;
    }
    // Packed here and not sent with sendAck(), which would expose it to random loss. The reply
    // filter still applies.
    _send(ack, false /* mayLose */);
}

void MockMissionServer::_handleClearAll(const mavlink_message_t& message)
{
    mavlink_mission_clear_all_t clearAll;
    mavlink_msg_mission_clear_all_decode(&message, &clearAll);
    if (!_forMe(clearAll.target_system, clearAll.target_component)) {
        return;
    }
    _receivedMessage();
    _clearAllRequests++;
    if (_silent || _lose()) {
        _stalled = true;
        return;
    }
    // A refused clear leaves the plan in place.
    if (_clearAllResult == MAV_MISSION_ACCEPTED) {
        _items.remove(clearAll.mission_type);
    }
    sendAck(static_cast<MAV_MISSION_TYPE>(clearAll.mission_type), _clearAllResult);
}

// ---------------------------------------------------------------------------------------------
// Sending

void MockMissionServer::sendItem(const Item& item)
{
    mavlink_message_t message;
    // The target is written anew: an item stored from an upload still carries this vehicle's own
    // address.
    mavlink_msg_mission_item_int_pack_chan(_peer->systemId(), _peer->componentId(), MockVehiclePeer::kPackChannel, &message,
                                           255, MAV_COMP_ID_MISSIONPLANNER, item.seq, item.frame, item.command, item.current,
                                           item.autocontinue, item.param1, item.param2, item.param3, item.param4,
                                           item.x, item.y, item.z, item.mission_type);
    _send(message);
}

void MockMissionServer::sendAck(MAV_MISSION_TYPE type, uint8_t result)
{
    mavlink_message_t message;
    mavlink_msg_mission_ack_pack_chan(_peer->systemId(), _peer->componentId(), MockVehiclePeer::kPackChannel, &message,
                                      255, MAV_COMP_ID_MISSIONPLANNER, result, type, 0);
    _send(message);
}

// The count travels in 16 bits, so 65536 would go out as 0.
void MockMissionServer::sendCount(MAV_MISSION_TYPE type, int count)
{
    mavlink_message_t message;
    mavlink_msg_mission_count_pack_chan(_peer->systemId(), _peer->componentId(), MockVehiclePeer::kPackChannel, &message,
                                        255, MAV_COMP_ID_MISSIONPLANNER, static_cast<uint16_t>(count), type, 0);
    _send(message);
}

// Only sends the message. The request count and the retry timer belong to _requestUploadItem(), so
// a direct call does not disturb an upload.
void MockMissionServer::sendRequest(MAV_MISSION_TYPE type, int seq)
{
    mavlink_message_t message;
    if (_legacyRequests) {
        mavlink_msg_mission_request_pack_chan(_peer->systemId(), _peer->componentId(), MockVehiclePeer::kPackChannel, &message,
                                              255, MAV_COMP_ID_MISSIONPLANNER, static_cast<uint16_t>(seq), type);
    } else {
        mavlink_msg_mission_request_int_pack_chan(_peer->systemId(), _peer->componentId(), MockVehiclePeer::kPackChannel,
                                                  &message, 255, MAV_COMP_ID_MISSIONPLANNER, static_cast<uint16_t>(seq), type);
    }
    _send(message);
}

void MockMissionServer::_handleSetCurrent(const mavlink_message_t& message)
{
    mavlink_mission_set_current_t setCurrent;
    mavlink_msg_mission_set_current_decode(&message, &setCurrent);
    // When silent or told to ignore the message, it returns before _receivedMessage(), so
    // runUntil() sees no progress from it.
    if (!_forMe(setCurrent.target_system, setCurrent.target_component) || _silent || _ignoreSetCurrent) {
        return;
    }
    _receivedMessage();
    // With 5 waypoints, 4 is the last number answered; an empty plan answers none.
    if (setCurrent.seq < _items.value(MAV_MISSION_TYPE_MISSION).count()) {
        sendMissionCurrent(setCurrent.seq);
    }
}

void MockMissionServer::sendMissionCurrent(int seq)
{
    _currentItem = seq;
    mavlink_message_t message;
    mavlink_msg_mission_current_pack_chan(_peer->systemId(), _peer->componentId(), MockVehiclePeer::kPackChannel, &message,
                                          static_cast<uint16_t>(seq), 0, 0, 0, 0, 0, 0);
    // Goes straight to the peer, past the drop rate, the reply filter and the activity count.
    _peer->sendMessage(message);
}

// ---------------------------------------------------------------------------------------------
// Driving time

bool MockMissionServer::runUntil(ManualProtocolTimeSource& source, const std::function<bool()>& done, int maxTimeouts)
{
    int timeouts = 0;
    while (!done()) {
        // Let the traffic run until the exchange is stuck on a timeout or everything is quiet.
        QElapsedTimer guard;
        // Limits one round to 10 s of real time, so traffic that never falls quiet cannot hold the
        // loop; time is then moved on regardless.
        guard.start();
        int     quietPolls = 0;
        quint64 lastActivity = _activity;
        int     lastDatagrams = _peer->receivedDatagrams().count();
        while (!done() && guard.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            // Every poll sleeps half a millisecond, so a stalled exchange is left after about 2 ms
            // of quiet (4 polls) and any other after about 20 ms (40 polls).
            QThread::usleep(500);
            // The datagram count catches traffic for other servers on the peer; _activity catches
            // what this server handled or lost.
            const int datagrams = _peer->receivedDatagrams().count();
            if (_activity == lastActivity && datagrams == lastDatagrams) {
                quietPolls++;
            } else {
                quietPolls = 0;
                lastActivity = _activity;
                lastDatagrams = datagrams;
            }
            // Stuck on a loss: nothing is in flight, the next timeout is the ground station's
            // resend (or the server's re-request). Otherwise (parameters and the other protocols
            // of the connect sequence, or a timeout that fired another protocol's timer) wait
            // for a longer silence.
            if ((_stalled && quietPolls >= 4) || quietPolls >= 40) {
                break;
            }
        }
        // Checked again so that time does not move once the condition holds. done() is called many
        // times per round and should have no side effects.
        if (done()) {
            break;
        }
        // With maxTimeouts 3, time moves three times and the fourth attempt returns false.
        if (timeouts++ >= maxTimeouts) {
            return false;
        }
        // Cleared before time moves, or the old loss would cut the next wait to 4 polls even if
        // the timeout belonged to another protocol.
        _stalled = false;
        // A negative result ends the run early, and done() alone decides the outcome.
        if (source.advanceToNextTimeout() < 0) {
            return done();
        }
    }
    return true;
}
