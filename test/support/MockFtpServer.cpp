/*
 * Answers file transfer requests inside the peer's message handler, while a long burst carries on
 * from timers. Each request addressed to this component is recorded and signalled, stops a running
 * burst and is then answered by opcode, with the scripted silence, loss and empty data applied on
 * the way. One file is open at a time; ReadFile and the burst passes share its path, so OpenFileRO
 * has to come first. Every reply leaves through _send(), whose counter also paces bursts against
 * the receiver.
 */
#include "MockFtpServer.h"

#include "MockVehiclePeer.h"

#include <QTimer>

#include <cstring>

using namespace MavlinkFTP;

MockFtpServer::MockFtpServer(MockVehiclePeer* peer, uint8_t componentId, QObject* parent)
    : QObject(parent)
    , _peer(peer)
    , _componentId(componentId)
{
    _peer->setMessageHandler(MAVLINK_MSG_ID_FILE_TRANSFER_PROTOCOL,
                             [this](const mavlink_message_t& message) { _handle(message); });
}

MockFtpServer::~MockFtpServer()
{
    // The handler captures this, so it has to come off the peer before the object is gone. The
    // peer must still be alive at this point.
    _peer->setMessageHandler(MAVLINK_MSG_ID_FILE_TRANSFER_PROTOCOL, nullptr);
}

void MockFtpServer::addFile(const QString& path, const QByteArray& contents)
{
    _files.insert(path, contents);
}

void MockFtpServer::setSilentOpcode(uint8_t opcode, bool silent)
{
    if (silent) {
        _silentOpcodes.insert(opcode);
    } else {
        _silentOpcodes.remove(opcode);
    }
}

void MockFtpServer::setEmptyDataOpcode(uint8_t opcode, bool empty)
{
    if (empty) {
        _emptyDataOpcodes.insert(opcode);
    } else {
        _emptyDataOpcodes.remove(opcode);
    }
}

QList<Request> MockFtpServer::requests(uint8_t opcode) const
{
    QList<Request> list;
    for (const Request& request : _requests) {
        if (request.hdr.opcode == opcode) {
            list.append(request);
        }
    }
    return list;
}

bool MockFtpServer::_dropDrawn()
{
    // With a rate of 0 no number is drawn, so the seeded sequence advances only while a loss rate
    // is set.
    if (_dropRate > 0.0 && _uniform(_random) < _dropRate) {
        ++_repliesDropped;
        return true;
    }
    return false;
}

void MockFtpServer::_handle(const mavlink_message_t& message)
{
    mavlink_file_transfer_protocol_t ftp;
    mavlink_msg_file_transfer_protocol_decode(&message, &ftp);
    // The match is exact. A request for another system or component is not recorded and does not
    // stop a running burst.
    if (ftp.target_system != _peer->systemId() || ftp.target_component != _componentId) {
        return;
    }
    _gcsSystem    = message.sysid;
    _gcsComponent = message.compid;

    Request request;
    std::memcpy(&request, ftp.payload, sizeof(request));
    // Recorded and signalled before the silent check, so requests that get no answer still show up
    // in requests().
    _requests.append(request);
    emit requestReceived(request);

    // Any new request ends a running burst.
    _burst.active = false;

    if (_silentOpcodes.contains(request.hdr.opcode)) {
        return;
    }

    const uint16_t replySeq = static_cast<uint16_t>(request.hdr.seqNumber + 1);

    switch (request.hdr.opcode) {
    case kCmdOpenFileRO: {
        const QString path = QString::fromUtf8(reinterpret_cast<const char*>(request.data),
                                               qMin<int>(request.hdr.size, kDataLength));
        if (!_files.contains(path)) {
            _nak(request, kErrFailFileNotFound, replySeq);
            return;
        }
        _openPath = path;
        _open     = true;
        Request reply{};
        reply.hdr.session = _sessionId;
        reply.hdr.size    = sizeof(uint32_t);
        // The announced size changes this reply only. ReadFile and bursts go by the real contents,
        // so their EOF comes where the bytes end.
        const quint32 size = _announcedSizes.value(path, static_cast<quint32>(_files.value(path).size()));
        std::memcpy(reply.data, &size, sizeof(size));
        _ack(reply, request);
        return;
    }
    case kCmdBurstReadFile: {
        if (!_open || request.hdr.session != _sessionId) {
            _nak(request, kErrInvalidSession, replySeq);
            return;
        }
        _burst.active     = true;
        _burst.session    = request.hdr.session;
        _burst.offset     = request.hdr.offset;
        _burst.seq        = replySeq;
        _burst.left       = _burstPackets;
        // A pass left on a timer by an earlier burst carries the old number and stops itself.
        // Without this, it would join the new burst and send its packets at twice the pace.
        _burst.generation = ++_burstGeneration;
        _sendBurstPass(_burst.generation);
        return;
    }
    case kCmdReadFile: {
        if (!_open || request.hdr.session != _sessionId) {
            _nak(request, kErrInvalidSession, replySeq);
            return;
        }
        const QByteArray& contents = _files[_openPath];
        // An offset equal to the size is already EOF. This check also keeps the remaining length
        // below positive and the copy inside the contents.
        if (request.hdr.offset >= static_cast<uint32_t>(contents.size())) {
            if (!_dropDrawn()) {
                _nak(request, kErrEOF, replySeq);
            }
            return;
        }
        const int length = _emptyDataOpcodes.contains(kCmdReadFile)
                               ? 0
                               : qMin<int>(qMin<int>(request.hdr.size, kDataLength),
                                           contents.size() - static_cast<int>(request.hdr.offset));
        Request reply{};
        reply.hdr.session = _sessionId;
        reply.hdr.offset  = request.hdr.offset;
        reply.hdr.size    = static_cast<uint8_t>(length);
        std::memcpy(reply.data, contents.constData() + request.hdr.offset, static_cast<size_t>(length));
        if (!_dropDrawn()) {
            _ack(reply, request);
        }
        return;
    }
    case kCmdTerminateSession:
        // The session id is not compared here, and the request is acknowledged even when nothing
        // is open. Later reads get an invalid session error until the next OpenFileRO.
        _open = false;
        _ack(Request{}, request);
        return;
    case kCmdResetSessions:
        _open = false;
        _ack(Request{}, request);
        return;
    default:
        _nak(request, kErrUnknownCommand, replySeq);
        return;
    }
}

// Sends up to _packetsPerPass packets, then queues itself again until the burst ends. A 500 byte
// file with 239 byte packets and no packet limit gives 239, 239 and 22 bytes, then the EOF.
void MockFtpServer::_sendBurstPass(quint64 generation)
{
    if (!_burst.active || _burst.generation != generation) {
        return;
    }
    const QByteArray& contents = _files[_openPath];
    for (int sent = 0; sent < _packetsPerPass; ++sent) {
        // With a window of 64, 100 replies sent and 36 delivered, the burst waits and looks again
        // after 1 ms. Every reply counts as sent, not just burst packets, so the delivered
        // function has to count them all too.
        if (_delivered && _repliesSent - _delivered() >= _deliveryWindow) {
            QTimer::singleShot(1, this, [this, generation] { _sendBurstPass(generation); });
            return;
        }
        Request reply{};
        // The number is taken before any drop is decided, so a lost packet leaves a gap the
        // receiver can notice. A request numbered 10 gives packets 11, 12, 13 and so on, wrapping
        // from 65535 to 0.
        reply.hdr.seqNumber  = _burst.seq++;
        reply.hdr.session    = _burst.session;
        reply.hdr.req_opcode = kCmdBurstReadFile;

        if (_burst.offset >= static_cast<uint32_t>(contents.size())) {
            // End of the file: the burst ends with EOF.
            reply.hdr.opcode        = kRspNak;
            reply.hdr.size          = 1;
            reply.hdr.burstComplete = 1;
            reply.data[0]           = kErrEOF;
            // Cleared even if the EOF itself is dropped: the burst is over and the ground station
            // has to ask again.
            _burst.active = false;
            if (!_dropDrawn()) {
                _send(reply);
            }
            return;
        }

        const bool empty  = _emptyDataOpcodes.contains(kCmdBurstReadFile);
        const int  length = empty ? 0 : qMin<int>(_packetDataSize, contents.size() - static_cast<int>(_burst.offset));
        reply.hdr.opcode = kRspAck;
        reply.hdr.offset = _burst.offset;
        reply.hdr.size   = static_cast<uint8_t>(length);
        std::memcpy(reply.data, contents.constData() + _burst.offset, static_cast<size_t>(length));
        _burst.offset += static_cast<uint32_t>(length);
        bool last = false;
        // With a limit of 3, left goes 3, 2, 1, 0 and the third packet completes the burst. A
        // limit of 0 is never counted down, so that burst runs until EOF. Empty packets do not
        // move the offset and would repeat forever, so the first one ends the burst.
        if (empty || (_burst.left > 0 && --_burst.left == 0)) {
            reply.hdr.burstComplete = 1;
            last = true;
        }

        const int index = _burstPacketIndex++;
        // Scripted drops are tested first and use up no random number. They are not included in
        // _repliesDropped either, which counts random losses only.
        if (!_droppedBurstPackets.contains(index) && !_dropDrawn()) {
            _send(reply);
            ++_burstPacketsSent;
        }
        if (last) {
            _burst.active = false;
            return;
        }
    }
    QTimer::singleShot(0, this, [this, generation] { _sendBurstPass(generation); });
}

void MockFtpServer::_ack(Request reply, const Request& request)
{
    reply.hdr.seqNumber  = static_cast<uint16_t>(request.hdr.seqNumber + 1);
    reply.hdr.opcode     = kRspAck;
    reply.hdr.req_opcode = request.hdr.opcode;
    // Replies that set no session, such as those to TerminateSession and ResetSessions, echo the
    // one in the request.
    if (reply.hdr.session == 0) {
        reply.hdr.session = request.hdr.session;
    }
    _send(reply);
}

void MockFtpServer::_nak(const Request& request, uint8_t error, uint16_t seq, uint8_t burstComplete)
{
    Request reply{};
    reply.hdr.seqNumber     = seq;
    reply.hdr.session       = request.hdr.session;
    reply.hdr.opcode        = kRspNak;
    reply.hdr.req_opcode    = request.hdr.opcode;
    reply.hdr.size          = 1;
    reply.hdr.burstComplete = burstComplete;
    reply.data[0]           = error;
    _send(reply);
}

void MockFtpServer::_send(const Request& reply)
{
    mavlink_message_t message;
    mavlink_msg_file_transfer_protocol_pack_chan(_peer->systemId(), _componentId, MockVehiclePeer::kPackChannel, &message,
                                                 0, _gcsSystem, _gcsComponent, reinterpret_cast<const uint8_t*>(&reply));
    // The peer takes on the server's component id just for this send and gets its own back right
    // after, so its other traffic keeps its usual source.
    const uint8_t ownComponent = _peer->componentId();
    _peer->setComponentId(_componentId);
    _peer->sendMessage(message);
    _peer->setComponentId(ownComponent);
    ++_repliesSent;
}
