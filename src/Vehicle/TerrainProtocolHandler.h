#pragma once

#include "MAVLinkLib.h"
#include "ProtocolTimer.h"

#include <QGeoCoordinate>
#include <QLoggingCategory>
#include <QObject>

class TerrainFactGroup;
class Vehicle;

Q_DECLARE_LOGGING_CATEGORY(TerrainProtocolHandlerLog)

/// Answers the vehicle's TERRAIN_REQUEST with one TERRAIN_DATA per requested block, one block
/// every 83 ms, from the ground station's terrain tile cache, and puts TERRAIN_REPORT into the
/// vehicle's terrain fact group.
class TerrainProtocolHandler : public QObject
{
    Q_OBJECT

public:
    TerrainProtocolHandler(Vehicle* vehicle, TerrainFactGroup* terrainFactGroup, QObject* parent = nullptr);

    /// False for TERRAIN_REQUEST and TERRAIN_REPORT, which end here; true for every other message.
    bool mavlinkMessageReceived(const mavlink_message_t message);

    /// A request is being answered.
    bool     requestActive() const { return _requestActive; }
    /// The blocks of the current request that are still to be sent (bit row * 8 + column).
    uint64_t pendingMask() const   { return _request.mask; }

    static constexpr int kSendIntervalMSecs = 83;
    /// Sends in a row that find no link to send on before the request is given up: the vehicle
    /// asks again for what it is missing once it hears from us.
    static constexpr int kMaxUnsentAttempts = 24;
    /// Attempts at one block whose heights the terrain cache cannot give (tiles not fetched, or
    /// fetched without heights) before the block is skipped; the vehicle asks again for what it
    /// still misses. Between attempts the wait doubles from the send interval up to
    /// kMaxHeightRetryIntervalMSecs, so a failing tile fetch is not restarted 12 times a second.
    static constexpr int kMaxHeightAttemptsPerBlock = 12;
    static constexpr int kMaxHeightRetryIntervalMSecs = 5000;
    /// The wait after the given number of failed attempts at one block.
    static int heightRetryIntervalMSecs(int failedAttempts);

public slots:
    void _sendNextTerrainData();

private:
    void _handleTerrainRequest(const mavlink_message_t& message);
    void _handleTerrainReport(const mavlink_message_t& message);
    enum SendResult {
        BlockSent,      ///< sent; its bit is cleared
        NoHeights,      ///< the terrain cache has no heights for it (yet)
        NoLink,         ///< heights known, but no link to send on
    };
    /// One block; its bit stays set unless it was sent.
    SendResult _sendTerrainData(const QGeoCoordinate& swCorner, uint8_t gridBit);

    Vehicle*                    _vehicle;
    TerrainFactGroup*           _terrainFacts;
    bool                        _requestActive = false;
    mavlink_terrain_request_t   _request{};
    int                         _unsentAttempts = 0;
    int                         _heightBlockBit = -1;   ///< the block the height attempts count for
    int                         _heightAttempts = 0;    ///< failed height attempts at that block
    ProtocolTimer               _sendTimer;
};
