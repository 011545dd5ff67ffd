#pragma once

#include "MAVLinkLib.h"
#include "MavlinkFTP.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <random>

class MockVehiclePeer;

/// Serves the download side of the MAVLink file transfer protocol for one component of a
/// MockVehiclePeer: OpenFileRO, BurstReadFile, ReadFile, TerminateSession and ResetSessions, with
/// the vehicle's numbering (a reply carries the request's number plus one; the packets of a burst
/// count on from there). Bursts are sent a few packets per event-loop pass, so that a long burst
/// does not overrun the loopback socket. Scripting: burst length and packet size, single burst
/// packets never sent, a seeded random loss of data replies, opcodes left unanswered, and an
/// announced file size that differs from the contents.
class MockFtpServer : public QObject
{
    Q_OBJECT

public:
    MockFtpServer(MockVehiclePeer* peer, uint8_t componentId = MAV_COMP_ID_AUTOPILOT1, QObject* parent = nullptr);
    ~MockFtpServer() override;

    /// path as the ground station asks for it (after the URI prefix), e.g. "/etc/x.json".
    void addFile(const QString& path, const QByteArray& contents);
    /// OpenFileRO announces this size instead of the contents' size.
    void setAnnouncedSize(const QString& path, quint32 size) { _announcedSizes.insert(path, size); }

    // Scripting
    /// Data packets per burst; the last carries burstComplete. 0 (the default): until the end of the file.
    void setBurstPackets(int packets)           { _burstPackets = packets; }
    /// Data bytes per burst packet, 1 to 239 (default 239).
    void setPacketDataSize(int size)            { _packetDataSize = qBound(1, size, MavlinkFTP::kDataLength); }
    /// The burst packets with these running numbers (0 = the first burst packet ever sent) are
    /// never sent; their sequence numbers are used up as if they had been.
    void setDroppedBurstPackets(const QSet<int>& indices) { _droppedBurstPackets = indices; }
    /// Each burst packet (data or the EOF that ends a burst) and each ReadFile reply is dropped
    /// with this probability, drawn from a generator with the seed.
    void setDropRate(double rate, quint32 seed) { _dropRate = rate; _random.seed(seed); }
    /// Requests of the opcode are received but never answered.
    void setSilentOpcode(uint8_t opcode, bool silent = true);
    /// Data replies to requests of the opcode (BurstReadFile or ReadFile) carry no bytes and do
    /// not move on; each burst is then one such packet that completes it.
    void setEmptyDataOpcode(uint8_t opcode, bool empty = true);
    /// Packets sent per event-loop pass during a burst.
    void setPacketsPerPass(int packets)         { _packetsPerPass = qMax(1, packets); }
    /// The session id handed out by OpenFileRO.
    void setSessionId(uint8_t session)          { _sessionId = session; }
    /// Paces bursts: while @p window sent replies have not reached the ground station yet
    /// (@p delivered: how many FTP messages it has taken in), the burst waits, so that a busy
    /// receiving thread loses none to a full socket buffer.
    void setDeliveryWindow(std::function<qint64()> delivered, int window = 64)
    {
        _delivered = std::move(delivered);
        _deliveryWindow = qMax(1, window);
    }

    // What was asked
    QList<MavlinkFTP::Request> requests() const { return _requests; }
    QList<MavlinkFTP::Request> requests(uint8_t opcode) const;
    int  requestCount(uint8_t opcode) const     { return requests(opcode).count(); }
    int  burstPacketsSent() const               { return _burstPacketsSent; }
    int  repliesDropped() const                 { return _repliesDropped; }
    qint64 repliesSent() const                  { return _repliesSent; }
    bool burstRunning() const                   { return _burst.active; }

signals:
    void requestReceived(const MavlinkFTP::Request& request);

private:
    struct Burst {
        bool     active  = false;
        uint8_t  session = 0;
        uint32_t offset  = 0;
        uint16_t seq     = 0;    ///< number of the next packet
        int      left    = 0;    ///< packets left in this burst (0: until end of file)
        quint64  generation = 0;
    };

    void _handle(const mavlink_message_t& message);
    void _ack(MavlinkFTP::Request reply, const MavlinkFTP::Request& request);
    void _nak(const MavlinkFTP::Request& request, uint8_t error, uint16_t seq, uint8_t burstComplete = 0);
    void _send(const MavlinkFTP::Request& reply);
    void _sendBurstPass(quint64 generation);
    bool _dropDrawn();

    MockVehiclePeer*            _peer;
    uint8_t                     _componentId;
    uint8_t                     _gcsSystem      = 255;
    uint8_t                     _gcsComponent   = MAV_COMP_ID_MISSIONPLANNER;
    QMap<QString, QByteArray>   _files;
    QMap<QString, quint32>      _announcedSizes;
    QString                     _openPath;
    bool                        _open           = false;
    uint8_t                     _sessionId      = 3;
    int                         _burstPackets   = 0;
    int                         _packetDataSize = MavlinkFTP::kDataLength;
    int                         _packetsPerPass = 8;
    QSet<int>                   _droppedBurstPackets;
    double                      _dropRate       = 0.0;
    std::mt19937                _random{1};
    std::uniform_real_distribution<double> _uniform{0.0, 1.0};
    QSet<uint8_t>               _silentOpcodes;
    QSet<uint8_t>               _emptyDataOpcodes;
    Burst                       _burst;
    quint64                     _burstGeneration = 0;
    QList<MavlinkFTP::Request>  _requests;
    int                         _burstPacketsSent = 0;
    int                         _burstPacketIndex = 0;
    int                         _repliesDropped   = 0;
    qint64                      _repliesSent      = 0;
    std::function<qint64()>     _delivered;
    int                         _deliveryWindow   = 64;
};
