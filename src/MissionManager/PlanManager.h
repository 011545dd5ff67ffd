#pragma once

#include "MAVLinkLib.h"

#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <QVector>

#include <functional>

class MissionCommandTree;
class MissionItem;
class ProtocolTimer;
class Vehicle;

Q_DECLARE_LOGGING_CATEGORY(PlanManagerLog)

/// The MAVLink mission protocol between the ground station and one vehicle for one plan type
/// (mission, geofence or rally points): reads, writes and clears the vehicle's items, one
/// transaction at a time, each step waiting for its reply with a single-shot timer and resent a
/// bounded number of times. Between transactions it keeps the vehicle's items as last read or
/// written.
class PlanManager : public QObject
{
    Q_OBJECT

public:
    PlanManager(Vehicle* vehicle, MAV_MISSION_TYPE planType);
    ~PlanManager() override;

    /// The reply being waited for.
    typedef enum {
        AckNone,                ///< nothing
        AckMissionCount,        ///< MISSION_COUNT after MISSION_REQUEST_LIST
        AckMissionItem,         ///< MISSION_ITEM_INT after MISSION_REQUEST_INT
        AckMissionRequest,      ///< MISSION_REQUEST(_INT) or the final MISSION_ACK of a write
        AckMissionClearAll,     ///< MISSION_ACK after MISSION_CLEAR_ALL
        AckGuidedModeItem,      ///< MISSION_ACK after the guided go-to item
    } AckType_t;

    typedef enum {
        TransactionNone,
        TransactionRead,
        TransactionWrite,
        TransactionRemoveAll,
    } TransactionType_t;

    /// The code of the error signal.
    typedef enum {
        InternalError,
        NoResponseError,
        WriteIncompleteError,
        RequestOutOfRangeError,
        UnusedError4,
        VehicleResultError,
        UnusedError6,
        RetriesExceededError,
    } ErrorCode_t;

    /// Downloads the vehicle's items of the plan type.
    void loadFromVehicle();
    /// Uploads the records; the manager takes them over (it takes nothing when it refuses).
    void writeMissionItems(const QList<MissionItem*>& missionItems);
    /// Clears the vehicle's items of the plan type.
    void removeAll();

    bool inProgress() const { return _transactionInProgress != TransactionNone; }
    /// The vehicle's items as last read or written.
    const QList<MissionItem*>& missionItems() const { return _missionItems; }
    int currentIndex() const     { return _currentMissionIndex; }
    int lastCurrentIndex() const { return _lastCurrentIndex; }
    MAV_MISSION_TYPE planType() const { return _planType; }

    static constexpr int ackTimeoutMilliseconds         = 1500;
    static constexpr int readItemTimeoutMilliseconds    = 250;
    static constexpr int maxRetryCount                  = 5;

    /// Latitude or longitude as the integer of MISSION_ITEM_INT: degrees * 1e7 rounded to nearest
    /// (the value itself in the mission frame); a value that is not a number, or that the field
    /// cannot hold, is sent as INT32_MAX, MAVLink's "not set".
    static int32_t coordinateToMissionInt(double value, MAV_FRAME frame);
    /// The reverse; INT32_MAX reads as NaN.
    static double  missionIntToCoordinate(int32_t value, MAV_FRAME frame);

signals:
    void newMissionItemsAvailable   (bool removeAllRequested);
    void inProgressChanged          (bool inProgress);
    void error                      (int errorCode, const QString& errorMsg);
    void currentIndexChanged        (int currentIndex);
    void lastCurrentIndexChanged    (int lastCurrentIndex);
    void progressPct                (double progressPercentPct);
    void removeAllComplete          (bool error);
    void sendComplete               (bool error);
    void resumeMissionReady         ();
    void resumeMissionUploadFail    ();

private slots:
    void _mavlinkMessageReceived(const mavlink_message_t& message);
    void _ackTimeout();

protected:
    void    _startAckTimeout            (AckType_t ack, int timeoutMilliseconds = ackTimeoutMilliseconds);
    bool    _checkForExpectedAck        (AckType_t receivedAck);
    /// Acknowledges the read, then ends it.
    void    _readTransactionComplete    ();
    /// The read's MISSION_ACK, written out at once.
    void    _sendReadAck                ();
    void    _handleMissionCount         (const mavlink_message_t& message);
    void    _handleMissionItem          (const mavlink_message_t& message);
    void    _handleMissionRequest       (const mavlink_message_t& message, bool missionItemInt);
    void    _handleMissionAck           (const mavlink_message_t& message);
    void    _requestNextMissionItem     ();
    void    _clearMissionItems          ();
    void    _sendError                  (ErrorCode_t errorCode, const QString& errorMsg);
    QString _ackTypeToString            (AckType_t ackType) const;
    QString _missionResultToString      (MAV_MISSION_RESULT result) const;
    void    _finishTransaction          (bool success, bool apmGuidedItemWrite = false);
    void    _requestList                ();
    void    _writeMissionCount          ();
    void    _writeMissionItemsWorker    ();
    void    _clearAndDeleteMissionItems ();
    void    _clearAndDeleteWriteMissionItems();
    QString _lastMissionReqestString    (MAV_MISSION_RESULT result) const;
    void    _removeAllWorker            ();
    void    _connectToMavlink           ();
    void    _disconnectFromMavlink      ();
    void    _listenToVehicle            () { _connectToMavlink(); }
    void    _setTransactionInProgress   (TransactionType_t type);
    QString _planTypeString             () const;
    /// Packs on the primary link's channel as the mission planner component and sends; false
    /// when there is no primary link (nothing sent). The link writes it out before this
    /// returns, not at the next pass of the event loop.
    bool    _sendMessage                (const char* caller,
                                         const std::function<void(uint8_t systemId, uint8_t componentId, uint8_t channel,
                                                                  mavlink_message_t* message)>& pack);
    bool    _homeItemSkipped            () const;

    Vehicle*            _vehicle                = nullptr;
    MissionCommandTree* _missionCommandTree     = nullptr;
    MAV_MISSION_TYPE    _planType;
    ProtocolTimer*      _ackTimeoutTimer        = nullptr;
    AckType_t           _expectedAck            = AckNone;
    int                 _retryCount             = 0;
    TransactionType_t   _transactionInProgress  = TransactionNone;
    bool                _resumeMission          = false;
    QList<int>          _itemIndicesToWrite;
    QList<int>          _itemIndicesToRead;
    int                 _lastMissionRequest     = -1;
    int                 _missionItemCountToRead = -1;
    QList<MissionItem*> _missionItems;
    QList<MissionItem*> _writeMissionItems;
    int                 _currentMissionIndex    = -1;
    int                 _lastCurrentIndex       = -1;

private:
    /// An item of the running read, as it arrived.
    struct ReadItem {
        int     seq          = 0;
        MAV_CMD command      = MAV_CMD_NAV_WAYPOINT;
        MAV_FRAME frame      = MAV_FRAME_GLOBAL;
        double  params[7]    = {};
        bool    autoContinue = false;
        bool    current      = false;
        int     jumpTarget   = 0;
    };
    /// Makes the records of the read's items (in the order received) into the mission items.
    void _buildReadItems();

    QMetaObject::Connection _vehicleMessages;
    QVector<ReadItem>       _readItems;     ///< one block, not one allocation per item
};
