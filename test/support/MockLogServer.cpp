/*
 * Plays the vehicle's log store through handlers set on the peer. List requests are answered at
 * once, while data requests are cut into 90 byte bins and queued, and timer passes send the queue
 * a few bins at a time. The queue holds only ids and offsets; the bytes are looked up when a bin
 * is sent. Ids on the wire start at 0 or 1, and the code converts them to list indices wherever it
 * looks up a log. The numbering should therefore be chosen before requests arrive. Streaming
 * messages are sent directly and use none of this state.
 */
#include "MockLogServer.h"

#include "MockVehiclePeer.h"

#include <QTimer>

#include <cstring>

MockLogServer::MockLogServer(MockVehiclePeer* peer, QObject* parent)
    : QObject(parent)
    , _peer(peer)
{
    _peer->setMessageHandler(MAVLINK_MSG_ID_LOG_REQUEST_LIST, [this](const mavlink_message_t& m) { _handleList(m); });
    _peer->setMessageHandler(MAVLINK_MSG_ID_LOG_REQUEST_DATA, [this](const mavlink_message_t& m) { _handleData(m); });
    // An erase is counted and empties the list, but no reply is sent. The ground station sees the
    // result in its next list request.
    _peer->setMessageHandler(MAVLINK_MSG_ID_LOG_ERASE, [this](const mavlink_message_t&) {
        ++_eraseRequests;
        _logs.clear();
    });
}

MockLogServer::~MockLogServer()
{
    // The handlers capture this, so they are removed while the peer still exists.
    _peer->setMessageHandler(MAVLINK_MSG_ID_LOG_REQUEST_LIST, nullptr);
    _peer->setMessageHandler(MAVLINK_MSG_ID_LOG_REQUEST_DATA, nullptr);
    _peer->setMessageHandler(MAVLINK_MSG_ID_LOG_ERASE, nullptr);
}

void MockLogServer::addLog(const QByteArray& bytes, const QDateTime& time)
{
    addLogWithSize(bytes, static_cast<quint32>(bytes.size()), time);
}

void MockLogServer::addLogWithSize(const QByteArray& bytes, quint32 size, const QDateTime& time)
{
    Log log;
    log.bytes         = bytes;
    log.time          = time;
    log.announcedSize = size;
    _logs.append(log);
}

bool MockLogServer::_dropDrawn()
{
    if (_dropRate > 0.0 && _uniform(_random) < _dropRate) {
        ++_repliesDropped;
        return true;
    }
    return false;
}

void MockLogServer::_sendEntry(int index)
{
    const Log&        log   = _logs.at(index);
    const uint16_t    first = _idsFromOne ? 1 : 0;
    const auto        count = static_cast<uint16_t>(_logs.count());
    mavlink_message_t message;
    // With three logs the ids run 0 to 2 and the last id is 2, or 1 to 3 and the last id is 3 when
    // numbering starts at 1. A log without a valid time is sent with time 0.
    mavlink_msg_log_entry_pack_chan(_peer->systemId(), _peer->componentId(), MockVehiclePeer::kPackChannel, &message,
                                    static_cast<uint16_t>(index + first), count, static_cast<uint16_t>(count - 1 + first),
                                    log.time.isValid() ? static_cast<uint32_t>(log.time.toSecsSinceEpoch()) : 0,
                                    log.announcedSize);
    _peer->sendMessage(message);
}

void MockLogServer::_handleList(const mavlink_message_t& message)
{
    mavlink_log_request_list_t request;
    mavlink_msg_log_request_list_decode(&message, &request);
    _listRequests.append(qMakePair(request.start, request.end));

    mavlink_message_t reply;
    if (_logs.isEmpty()) {
        mavlink_msg_log_entry_pack_chan(_peer->systemId(), _peer->componentId(), MockVehiclePeer::kPackChannel, &reply,
                                        0, 0, 0, 0, 0);
        _peer->sendMessage(reply);
        return;
    }
    const int first = _idsFromOne ? 1 : 0;
    // Only a request that reaches the start of the list gets this extra entry. It is not subject
    // to the random loss.
    if (_idsFromOne && request.start <= first) {
        // ArduPilot answers first with an entry of size 0 that gives the number of logs.
        mavlink_msg_log_entry_pack_chan(_peer->systemId(), _peer->componentId(), MockVehiclePeer::kPackChannel, &reply,
                                        0, static_cast<uint16_t>(_logs.count()),
                                        static_cast<uint16_t>(_logs.count()), 0, 0);
        _peer->sendMessage(reply);
    }
    // The range is clamped to the logs that exist, so a request for 0 to 65535 with three logs
    // gives three entries. A start beyond the last id gives none.
    const int last = qMin<int>(request.end, _logs.count() - 1 + first);
    for (int id = qMax<int>(request.start, first); id <= last; ++id) {
        const int index = id - first;
        if (_silentEntries.contains(index) || _dropDrawn()) {
            continue;
        }
        _sendEntry(index);
    }
}

void MockLogServer::_handleData(const mavlink_message_t& message)
{
    mavlink_log_request_data_t request;
    mavlink_msg_log_request_data_decode(&message, &request);
    // Recorded and signalled before any check, so requests that stay unanswered or name an unknown
    // log are seen too. Those also leave the queue as it is.
    _dataRequests.append({ request.id, request.ofs, request.count });
    emit dataRequested();
    if (!_answerData) {
        return;
    }
    const int index = request.id - (_idsFromOne ? 1 : 0);
    if (index < 0 || index >= _logs.count()) {
        return;
    }
    // A new request replaces what is still queued, as a vehicle does.
    _queue.clear();
    const Log&    log  = _logs.at(index);
    // The larger of the two sizes counts. A log holding 100 bytes but announcing 200 gets bins at
    // 0, 90 and 180 with counts 90, 10 and 0. The sums are done in 64 bits, since offset plus
    // count can exceed 32 bits when a ground station asks for everything.
    const quint64 size = _endless ? quint64(UINT32_MAX)
                                  : qMax<quint64>(log.announcedSize, static_cast<quint64>(log.bytes.size()));
    const quint64 end  = qMin<quint64>(static_cast<quint64>(request.ofs) + request.count, size);
    for (quint64 offset = request.ofs; offset < end; offset += 90) {
        // For offset 0 and count 270, the bins at 0 and 90 are skipped and only the one at 180 is
        // queued.
        if (_onlyLastBin && offset + 90 < end) {
            continue;
        }
        _queue.append({ request.id, static_cast<uint32_t>(offset) });
    }
    // The loop above has queued nothing in this case, so this is the only reply. A request with
    // count 0 gets none.
    if (request.ofs >= size && request.count > 0 && _endOfFileReply) {
        // At or past the end of what it holds: one LOG_DATA with no data, at the offset asked for.
        _queue.append({ request.id, request.ofs });
    }
    // A pass that is already pending picks up the new queue. Starting a second one would double
    // the sending rate.
    if (!_passScheduled && !_queue.isEmpty()) {
        _passScheduled = true;
        QTimer::singleShot(0, this, &MockLogServer::_sendPass);
    }
}

void MockLogServer::_sendPass()
{
    _passScheduled = false;
    for (int i = 0; i < _packetsPerPass && !_queue.isEmpty(); ++i) {
        const Reply reply = _queue.takeFirst();
        // Both lists go by offset alone, whatever the log. removeOne() uses up the entry, so a
        // repeated request for that bin gets through. Dropped bins still count towards the pass.
        if (_neverSent.contains(reply.offset) || _dropOnce.removeOne(reply.offset)) {
            ++_repliesDropped;
            continue;
        }
        if (_dropDrawn()) {
            continue;
        }
        const int        index = reply.id - (_idsFromOne ? 1 : 0);
        const QByteArray bytes = _endless ? endlessBytes(reply.offset, 90)
                                          : _logs.at(index).bytes.mid(static_cast<int>(reply.offset), 90);
        // A forced count changes only the count field; the bytes sent stay the real ones.
        const int        count = _forcedCount >= 0 ? _forcedCount : bytes.size();
        sendLogData(reply.id, reply.offset, static_cast<uint8_t>(count), bytes);
    }
    if (!_queue.isEmpty()) {
        _passScheduled = true;
        QTimer::singleShot(0, this, &MockLogServer::_sendPass);
    }
}

QByteArray MockLogServer::endlessBytes(quint32 offset, int length)
{
    QByteArray bytes(length, Qt::Uninitialized);
    for (int i = 0; i < length; ++i) {
        const quint32 at = offset + static_cast<quint32>(i);
        // Each byte depends only on its absolute offset, so a bin has the same contents however
        // the range was split. Offsets 0, 1 and 2 give 0, 158 and 60. The multiplication is meant
        // to wrap at 32 bits.
        bytes[i] = static_cast<char>((at * 2654435761u) >> 24);
    }
    return bytes;
}

void MockLogServer::sendLogData(uint16_t id, uint32_t offset, uint8_t count, const QByteArray& data)
{
    // Short data is padded with zeros and longer data is cut at 90 bytes. The count is sent as
    // given and need not match the data.
    uint8_t buffer[90] = {};
    std::memcpy(buffer, data.constData(), static_cast<size_t>(qMin(90, data.size())));
    mavlink_message_t message;
    mavlink_msg_log_data_pack_chan(_peer->systemId(), _peer->componentId(), MockVehiclePeer::kPackChannel, &message, id,
                                   offset, count, buffer);
    _peer->sendMessage(message);
}

void MockLogServer::sendLoggingData(uint16_t sequence, uint8_t firstMessageOffset, const QByteArray& data, bool acked)
{
    uint8_t buffer[249] = {};
    // Data beyond 249 bytes is cut off, and the length field gives what was really copied.
    const int length = qMin(249, data.size());
    std::memcpy(buffer, data.constData(), static_cast<size_t>(length));
    mavlink_message_t message;
    if (acked) {
        mavlink_msg_logging_data_acked_pack_chan(_peer->systemId(), _peer->componentId(), MockVehiclePeer::kPackChannel,
                                                 &message, 255, 190, sequence, static_cast<uint8_t>(length),
                                                 firstMessageOffset, buffer);
    } else {
        mavlink_msg_logging_data_pack_chan(_peer->systemId(), _peer->componentId(), MockVehiclePeer::kPackChannel,
                                           &message, 255, 190, sequence, static_cast<uint8_t>(length),
                                           firstMessageOffset, buffer);
    }
    _peer->sendMessage(message);
}
