#pragma once

#include "MAVLinkLib.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>

#include <functional>
#include <random>

class ManualProtocolTimeSource;
class MockVehiclePeer;
class ProtocolTimer;

/// Serves the MAVLink mission protocol for a MockVehiclePeer, for the mission, fence and rally
/// plan types: answers MISSION_REQUEST_LIST / MISSION_REQUEST_INT downloads, runs uploads
/// started by MISSION_COUNT the way a vehicle does (it requests every item in turn with
/// MISSION_REQUEST_INT, re-requesting on its own timer, and acknowledges the whole), and
/// MISSION_CLEAR_ALL. Messages in both directions can be lost on a seeded random pattern, and
/// the usual vehicle faults can be scripted.
///
/// Time: the server's re-request timer is a ProtocolTimer, so a ManualProtocolTimeSource moves
/// it with the ground station's timers. runUntil() drives such a source: it moves time only when
/// the exchange is stuck on a loss (or, outside a transfer, when nothing moves).
class MockMissionServer : public QObject
{
    Q_OBJECT

public:
    MockMissionServer(MockVehiclePeer* peer, uint8_t componentId = MAV_COMP_ID_AUTOPILOT1, QObject* parent = nullptr);
    ~MockMissionServer() override;

    using Item = mavlink_mission_item_int_t;

    /// An item of the plan type; x and y are degrees * 1e7 for global frames.
    static Item makeItem(MAV_MISSION_TYPE type, int seq, uint16_t command, uint8_t frame,
                         float param1, float param2, float param3, float param4, int32_t x, int32_t y, float z,
                         bool autocontinue = true);

    void        setItems(MAV_MISSION_TYPE type, const QList<Item>& items);
    QList<Item> items(MAV_MISSION_TYPE type) const { return _items.value(type); }
    /// count waypoints (item 0 as home) around 47.4 N, 8.5 E, numbered 0 .. count-1.
    void        setWaypoints(int count);

    // Loss and faults
    /// Every message in either direction is lost with this probability, drawn from a generator
    /// with the seed. The final acknowledgement of an upload is never lost: the protocol has no
    /// way to recover it, and its loss is scripted on its own (setDropFinalAck).
    void setDropRate(double dropRate, quint32 seed);
    void setDropFinalAck(bool drop)                 { _dropFinalAck = drop; }
    /// Receives everything but answers nothing.
    void setSilent(bool silent)                     { _silent = silent; }
    /// Answers item requests with MISSION_ITEM (float) instead of MISSION_ITEM_INT.
    void setLegacyItemReplies(bool legacy)          { _legacyItems = legacy; }
    /// Upload requests go out as MISSION_REQUEST (not _INT).
    void setLegacyRequests(bool legacy)             { _legacyRequests = legacy; }
    /// Uploads: after this many items the vehicle acknowledges with the result at once.
    void setAckAfterItems(int count, uint8_t result = MAV_MISSION_ACCEPTED)
    {
        _ackAfterItems = count;
        _earlyAckResult = result;
    }
    /// Uploads: the final acknowledgement carries this result.
    void setUploadResult(uint8_t result) { _uploadResult = result; }
    /// Uploads: the first request asks for this sequence number instead of 0.
    void setFirstRequest(int seq)                   { _firstRequest = seq; }
    /// Uploads: this item is requested twice in a row.
    void setRequestTwice(int seq)                   { _requestTwice = seq; }
    /// Uploads: the vehicle goes silent after this many item requests.
    void setStopAfterRequests(int count)            { _stopAfterRequests = count; }
    void setClearAllResult(uint8_t result) { _clearAllResult = result; }
    /// The answer to a guided go-to item (MISSION_ITEM with current 2).
    void setGuidedResult(uint8_t result) { _guidedResult = result; }
    /// Downloads: MISSION_COUNT says this many instead of the real count (items past the real
    /// count are never answered).
    void setAnnouncedCount(int count)               { _announcedCount = count; }
    /// Called with every message before it is sent; may rewrite it.
    void setReplyFilter(std::function<void(mavlink_message_t& reply)> filter) { _replyFilter = std::move(filter); }

    // Unsolicited messages, as the vehicle sends them
    void sendItem(const Item& item);
    void sendAck(MAV_MISSION_TYPE type, uint8_t result);
    void sendCount(MAV_MISSION_TYPE type, int count);
    void sendRequest(MAV_MISSION_TYPE type, int seq);
    void sendMissionCurrent(int seq);
    /// The vehicle's current mission item: set by sendMissionCurrent and by a MISSION_SET_CURRENT
    /// of an item it holds, which it answers with MISSION_CURRENT the way ArduPilot does (an
    /// item it does not hold gets no answer); -1 until then.
    int  currentItem() const                    { return _currentItem; }
    /// MISSION_SET_CURRENT is received but not acted on.
    void setIgnoreSetCurrent(bool ignore)       { _ignoreSetCurrent = ignore; }

    // What happened
    int listRequests() const                    { return _listRequests; }
    int countsReceived() const                  { return _countsReceived; }
    QList<int> itemRequests() const             { return _itemRequests; }
    QList<Item> itemsReceived() const           { return _itemsReceived; }
    QList<mavlink_mission_ack_t> acksReceived() const { return _acksReceived; }
    int clearAllRequests() const                { return _clearAllRequests; }
    /// Guided go-to items (MISSION_ITEM with current 2) received, with their target component.
    QList<mavlink_mission_item_t> guidedItems() const { return _guidedItems; }
    int dropped() const                         { return _dropped; }
    bool uploadComplete(MAV_MISSION_TYPE type) const { return _completedUploads.contains(type); }

    /// The exchange waits on a timeout: the last thing the server did was lose, ignore or
    /// answer in a form the ground station does not take.
    bool stalled() const                        { return _stalled; }

    /// Processes events and moves the source timeout by timeout until done() holds; time moves
    /// only when the exchange is stuck (see stalled()) or, outside transfers, nothing has moved
    /// for a while. False when done() never held within maxTimeouts timeouts.
    bool runUntil(ManualProtocolTimeSource& source, const std::function<bool()>& done, int maxTimeouts = 2000);

private:
    bool _forMe(uint8_t targetSystem, uint8_t targetComponent) const;
    bool _lose();
    void _send(mavlink_message_t message, bool mayLose = true);
    void _receivedMessage();
    void _handleRequestList(const mavlink_message_t& message);
    void _handleRequestInt(const mavlink_message_t& message);
    void _handleCount(const mavlink_message_t& message);
    void _handleItemInt(const mavlink_message_t& message);
    void _handleClearAll(const mavlink_message_t& message);
    void _handleAck(const mavlink_message_t& message);
    void _handleItem(const mavlink_message_t& message);
    void _handleSetCurrent(const mavlink_message_t& message);
    void _requestUploadItem();
    void _uploadTimeout();
    void _finishUpload(uint8_t result);

    MockVehiclePeer*        _peer;
    uint8_t                 _componentId;
    QMap<int, QList<Item>>  _items;

    double                  _dropRate = 0.0;
    std::mt19937            _random{1};
    std::uniform_real_distribution<double> _uniform{0.0, 1.0};
    bool                    _dropFinalAck = false;
    int                     _currentItem = -1;
    bool                    _ignoreSetCurrent = false;
    bool                    _silent = false;
    bool                    _legacyItems = false;
    bool                    _legacyRequests = false;
    int                     _ackAfterItems = -1;
    uint8_t                 _earlyAckResult = MAV_MISSION_ACCEPTED;
    uint8_t                 _uploadResult = MAV_MISSION_ACCEPTED;
    uint8_t                 _clearAllResult = MAV_MISSION_ACCEPTED;
    uint8_t                 _guidedResult = MAV_MISSION_ACCEPTED;
    QList<mavlink_mission_item_t> _guidedItems;
    int                     _firstRequest = -1;
    int                     _requestTwice = -1;
    int                     _stopAfterRequests = -1;
    int                     _announcedCount = -1;
    std::function<void(mavlink_message_t&)> _replyFilter;

    // Upload in progress
    bool                    _uploading = false;
    MAV_MISSION_TYPE        _uploadType = MAV_MISSION_TYPE_MISSION;
    int                     _uploadCount = 0;
    int                     _nextUploadSeq = 0;
    int                     _uploadRequestsSent = 0;
    int                     _uploadRetries = 0;
    bool                    _requestedTwice = false;
    QList<Item>             _uploadItems;
    ProtocolTimer*          _uploadTimer = nullptr;
    QSet<int>               _completedUploads;

    int                     _listRequests = 0;
    int                     _countsReceived = 0;
    QList<int>              _itemRequests;
    QList<Item>             _itemsReceived;
    QList<mavlink_mission_ack_t> _acksReceived;
    int                     _clearAllRequests = 0;
    int                     _dropped = 0;
    bool                    _stalled = false;
    quint64                 _activity = 0;
};
