/*
 * Serves the vehicle's terrain requests from the tile cache and copies its terrain reports into
 * facts. A request is stored whole, and its mask is the record of progress: a bit is cleared when
 * its block was sent or given up. The request handler makes the first attempt at once, and the
 * timer then drives _sendNextTerrainData() until the mask is empty or no link turns up for too
 * long. Blocks without heights are retried at growing intervals, counted per block, while missing
 * links are counted over the whole request.
 */
#include "TerrainProtocolHandler.h"

#include "MAVLinkProtocol.h"
#include "TerrainFactGroup.h"
#include "TerrainTileManager.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VyrLoggingCategory.h"
#include "VyrToolbox.h"

#include <cmath>

VYR_LOGGING_CATEGORY(TerrainProtocolHandlerLog, "TerrainProtocolHandlerLog")

namespace {

// 7 rows of 8 columns make 56 blocks, so bits 0 to 55 of the request mask are looked at.
constexpr int    kBlockRows         = 7;
constexpr int    kBlockColumns      = 8;
constexpr int    kPointsPerSide     = 4;
// MAVLink carries latitude and longitude as integers in units of 1e-7 degree.
constexpr double kDegE7             = 10000000.0;

} // namespace

TerrainProtocolHandler::TerrainProtocolHandler(Vehicle* vehicle, TerrainFactGroup* terrainFactGroup, QObject* parent)
    : QObject(parent)
    , _vehicle(vehicle)
    , _terrainFacts(terrainFactGroup)
    , _sendTimer(this)
{
    _sendTimer.setSingleShot(false);
    _sendTimer.setInterval(kSendIntervalMSecs);
    connect(&_sendTimer, &ProtocolTimer::timeout, this, &TerrainProtocolHandler::_sendNextTerrainData);
}

bool TerrainProtocolHandler::mavlinkMessageReceived(const mavlink_message_t message)
{
    switch (message.msgid) {
    case MAVLINK_MSG_ID_TERRAIN_REQUEST:
        _handleTerrainRequest(message);
        return false;
    case MAVLINK_MSG_ID_TERRAIN_REPORT:
        _handleTerrainReport(message);
        return false;
    default:
        return true;
    }
}

void TerrainProtocolHandler::_handleTerrainRequest(const mavlink_message_t& message)
{
    mavlink_terrain_request_t request;
    mavlink_msg_terrain_request_decode(&message, &request);
    qCDebug(TerrainProtocolHandlerLog) << "TERRAIN_REQUEST" << request.lat / kDegE7 << request.lon / kDegE7
                                       << "spacing" << request.grid_spacing << "mask" << Qt::hex << request.mask;

    // The vehicle repeats its request while it misses blocks. While the heights of this very
    // area are being waited for, a repeat only replaces the mask: the wait goes on, so that the
    // repeats do not start a tile fetch each.
    const bool waitingForSameArea = _requestActive && _heightAttempts > 0 && _sendTimer.isActive()
                                    && request.lat == _request.lat && request.lon == _request.lon
                                    && request.grid_spacing == _request.grid_spacing;
    // The comparison above needs the previous request, so _request may be overwritten only from
    // here on.
    _requestActive = true;
    _unsentAttempts = 0;
    _request = request;
    if (waitingForSameArea) {
        return;
    }
    // A new area starts with fresh height counters, and its first block is tried right away
    // instead of on the next timer tick.
    _heightBlockBit = -1;
    _heightAttempts = 0;
    _sendNextTerrainData();
}

void TerrainProtocolHandler::_handleTerrainReport(const mavlink_message_t& message)
{
    mavlink_terrain_report_t report;
    mavlink_msg_terrain_report_decode(&message, &report);

    _terrainFacts->blocksPending()->setRawValue(report.pending);
    _terrainFacts->blocksLoaded()->setRawValue(report.loaded);

    if (TerrainProtocolHandlerLog().isDebugEnabled()) {
        const QGeoCoordinate coordinate(report.lat / kDegE7, report.lon / kDegE7);
        QList<double> altitudes;
        bool error = false;
        QString vyrHeight;
        if (TerrainTileManager::instance()->getAltitudesForCoordinates({ coordinate }, altitudes, error)) {
            vyrHeight = error || altitudes.isEmpty() ? QStringLiteral("error") : QString::number(altitudes.first());
        } else {
            vyrHeight = QStringLiteral("n/a");
        }
        const QString vehicleHeight = report.spacing != 0 ? QStringLiteral("%1").arg(report.terrain_height, 0, 'g')
                                                          : QStringLiteral("n/a");
        qCDebug(TerrainProtocolHandlerLog) << "TERRAIN_REPORT" << coordinate
                                           << QStringLiteral("Vehicle(%1) Vyr(%2)").arg(vehicleHeight, vyrHeight);
    }
}

// Handles one block per call: the lowest bit still set. The scan restarts at bit 0 each time
// because the mask alone holds the progress. With mask 0b101 the first call sends block 0, the
// second sends block 2, and the third finds nothing and stops the timer.
void TerrainProtocolHandler::_sendNextTerrainData()
{
    if (!_requestActive) {
        return;
    }

    const QGeoCoordinate requestCorner(_request.lat / kDegE7, _request.lon / kDegE7);
    // With a grid spacing of 100 m a block spans 400 m, so the block at row 1, column 2 (bit 10)
    // starts 800 m east and 400 m north of the request corner.
    const double blockSpan = kPointsPerSide * static_cast<double>(_request.grid_spacing);

    for (int row = 0; row < kBlockRows; ++row) {
        for (int column = 0; column < kBlockColumns; ++column) {
            const uint8_t bit = static_cast<uint8_t>(row * kBlockColumns + column);
            // The one is widened to 64 bits first, since bit goes up to 55 and shifting a 32-bit
            // value that far is undefined.
            if (!(_request.mask & (uint64_t(1) << bit))) {
                continue;
            }
            const QGeoCoordinate blockCorner = requestCorner.atDistanceAndAzimuth(column * blockSpan, 90.0)
                                                            .atDistanceAndAzimuth(row * blockSpan, 0.0);
            switch (_sendTerrainData(blockCorner, bit)) {
            case BlockSent:
                if (_terrainFacts) {
                    _terrainFacts->setDataUnavailable(false);
                }
                _unsentAttempts = 0;
                _heightBlockBit = -1;
                _heightAttempts = 0;
                break;
            case NoLink:
                // _sendTerrainData() has already counted this failure. The bit stays set, so the
                // same block is tried again after 83 ms, and 24 failures in a row take about two
                // seconds.
                if (_unsentAttempts >= kMaxUnsentAttempts) {
                    qCWarning(TerrainProtocolHandlerLog) << "No link to send terrain data on: request dropped after"
                                                         << _unsentAttempts << "attempts";
                    _requestActive = false;
                    _unsentAttempts = 0;
                    _sendTimer.stop();
                    return;
                }
                break;
            case NoHeights:
                // The height counter belongs to one block; a failure at another block starts it
                // again from zero.
                if (bit != _heightBlockBit) {
                    _heightBlockBit = bit;
                    _heightAttempts = 0;
                }
                ++_heightAttempts;
                if (_heightAttempts >= kMaxHeightAttemptsPerBlock) {
                    qCWarning(TerrainProtocolHandlerLog) << "No terrain heights for block" << bit << "after"
                                                         << _heightAttempts << "attempts: block skipped";
                    // Without clearing the bit, the scan would come back to this block forever and
                    // never reach those behind it. The break below leaves only the switch, so the
                    // next block follows after the normal send interval.
                    _request.mask &= ~(uint64_t(1) << bit);
                    // The vehicle's terrain load cannot go on from here: the notice says so.
                    if (_terrainFacts) {
                        _terrainFacts->setDataUnavailable(true);
                    }
                    _heightBlockBit = -1;
                    _heightAttempts = 0;
                    break;
                }
                _sendTimer.start(heightRetryIntervalMSecs(_heightAttempts));
                return;
            }
            // Passing the interval also ends a longer height retry wait that may still be set on
            // the timer.
            _sendTimer.start(kSendIntervalMSecs);
            return;
        }
    }

    // Reached only when the scan found no set bit: every requested block was sent or skipped.
    _requestActive = false;
    _sendTimer.stop();
}

// Doubles from 83 ms: 1 failure gives 83, 2 give 166, 6 give 2656, and 7 would give 5312 but are
// capped at 5000. The loop ends once the cap is reached, so a large count cannot overflow.
int TerrainProtocolHandler::heightRetryIntervalMSecs(int failedAttempts)
{
    qint64 interval = kSendIntervalMSecs;
    for (int i = 1; i < failedAttempts && interval < kMaxHeightRetryIntervalMSecs; ++i) {
        interval *= 2;
    }
    return static_cast<int>(qMin<qint64>(interval, kMaxHeightRetryIntervalMSecs));
}

TerrainProtocolHandler::SendResult TerrainProtocolHandler::_sendTerrainData(const QGeoCoordinate& swCorner, uint8_t gridBit)
{
    const double spacing = _request.grid_spacing;
    QList<QGeoCoordinate> coordinates;
    coordinates.reserve(kPointsPerSide * kPointsPerSide);
    for (int i = 0; i < kPointsPerSide; ++i) {          // northward
        for (int j = 0; j < kPointsPerSide; ++j) {      // eastward
            // Points run from the south-west corner, eastward first: point k lies k / 4 steps
            // north and k % 4 steps east. The heights array keeps this order.
            coordinates.append(swCorner.atDistanceAndAzimuth(j * spacing, 90.0).atDistanceAndAzimuth(i * spacing, 0.0));
        }
    }

    QList<double> altitudes;
    bool error = false;
    if (!TerrainTileManager::instance()->getAltitudesForCoordinates(coordinates, altitudes, error)) {
        // Tiles are being fetched: the same block is tried again later.
        return NoHeights;
    }
    if (error || altitudes.count() != coordinates.count()) {
        // Said once per block, not on every attempt.
        if (gridBit != _heightBlockBit || _heightAttempts == 0) {
            qCWarning(TerrainProtocolHandlerLog) << "_sendTerrainData TerrainAtCoordinateQuery::getAltitudesForCoordinates failed";
        }
        return NoHeights;
    }

    int16_t heights[kPointsPerSide * kPointsPerSide];
    for (int k = 0; k < coordinates.count(); ++k) {
        // Heights go out as whole metres, cut toward zero: 12.9 becomes 12 and -3.7 becomes -3.
        heights[k] = static_cast<int16_t>(std::trunc(altitudes[k]));
    }

    // The block counts as answered only once it went out on a link.
    SharedLinkInterfacePtr link = _vehicle->vehicleLinkManager()->primaryLink().lock();
    MAVLinkProtocol* mavlink = _vehicle->toolbox() ? _vehicle->toolbox()->mavlinkProtocol() : nullptr;
    // The link is looked at only after the heights are known, so tiles are fetched even while
    // there is no link.
    if (!link || !mavlink) {
        ++_unsentAttempts;
        qCDebug(TerrainProtocolHandlerLog) << "_sendTerrainData: primary link gone!";
        return NoLink;
    }
    const bool sent = _vehicle->packAndSendOnLink(link.get(), [&](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* message) {
        // The position sent is the corner of the whole request, not of this block; gridBit tells
        // the vehicle which block the heights belong to.
        mavlink_msg_terrain_data_pack_chan(systemId, componentId, channel, message,
                                           _request.lat, _request.lon, _request.grid_spacing, gridBit, heights);
    });
    if (!sent) {
        ++_unsentAttempts;
        return NoLink;
    }
    _request.mask &= ~(uint64_t(1) << gridBit);
    return BlockSent;
}
