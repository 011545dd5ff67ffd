#include "AutopilotVersionResponder.h"
#include "FakeTerrainTileManager.h"
#include "MAVLinkProtocol.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "ProtocolTimer.h"
#include "TerrainFactGroup.h"
#include "TerrainProtocolHandler.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VehicleTestFixture.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// In units of 1e-7 degrees, as the messages carry it, so answers can be compared without rounding.
constexpr int32_t kCornerLat = 473977419;
constexpr int32_t kCornerLon = 85455939;

// Each mask bit asks for one block of 4 by 4 heights, in a grid of 8 columns and 7 rows, so bits 0
// to 55 have a meaning. The spacing is the distance between neighbouring heights in metres.
mavlink_message_t terrainRequest(int32_t lat, int32_t lon, uint16_t spacing, uint64_t mask)
{
    mavlink_message_t message;
    mavlink_msg_terrain_request_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, lat, lon, spacing, mask);
    return message;
}

QGeoCoordinate corner()
{
    return QGeoCoordinate(kCornerLat / 1e7, kCornerLon / 1e7);
}

// Block numbers in order of arrival, so a comparison also shows blocks sent twice or in the wrong
// order.
QList<int> bitsOf(const QList<mavlink_message_t>& terrainData)
{
    QList<int> bits;
    for (const mavlink_message_t& message : terrainData) {
        bits.append(mavlink_msg_terrain_data_get_gridbit(&message));
    }
    return bits;
}

} // namespace

// Unlike the clock and the tile manager, the vehicle is not set up in init: each test calls
// connectVehicle itself and checks the result.
class TestTerrainProtocolHandler : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void blocksAnsweredOneByOne_data();
    void blocksAnsweredOneByOne();
    void blockGeometry();
    void heightsTruncated_data();
    void heightsTruncated();
    void blockRetriedUntilHeightsKnown_data();
    void blockRetriedUntilHeightsKnown();
    void heightAttemptsBoundedPerBlock();
    void repeatedRequestKeepsWaiting();
    void newRequestReplacesOld();
    void reportSetsFactsAndEndsThere();
    void unsentBlockRetriedAndBounded();

private:
    bool connectVehicle();
    bool deliver(const mavlink_message_t& message);
    /// Moves the protocol timers by one send interval and lets the frames reach the peer.
    void tick();

    VehicleTestFixture                  _fixture;
    // Installed as the global time source, so it must outlive the vehicle, whose handler has its
    // timers there.
    std::unique_ptr<ManualProtocolTimeSource> _timers;
    // Holds the heights to return, the switches that withhold them and the list of queries; the
    // tests count attempts by that list.
    std::unique_ptr<FakeTerrainTileManager>    _terrain;
    MockVehiclePeer*             _peer = nullptr;
    Vehicle*                            _vehicle = nullptr;
};

void TestTerrainProtocolHandler::init()
{
    _fixture.setUp();
    _timers = std::make_unique<ManualProtocolTimeSource>();
    // Must come before connectVehicle, so that the handler created with the vehicle is driven by
    // this clock and not by real time.
    ProtocolTimeSource::setInstance(_timers.get());
    _terrain = std::make_unique<FakeTerrainTileManager>();
}

void TestTerrainProtocolHandler::cleanup()
{
    // The order matters: the vehicle goes first, while its clock and tile manager still exist. The
    // global pointer is then cleared before the clock it points to is deleted.
    _vehicle = nullptr;
    _fixture.tearDown();
    _terrain.reset();
    ProtocolTimeSource::setInstance(nullptr);
    _timers.reset();
}

bool TestTerrainProtocolHandler::connectVehicle()
{
    _vehicle = _fixture.connectScriptedVehicle(MAV_PROTOCOL_CAPABILITY_MAVLINK2 | MAV_PROTOCOL_CAPABILITY_TERRAIN, true);
    _peer = _fixture.peer();
    if (!_vehicle) {
        return false;
    }
    // Forgets the frames exchanged while connecting, so that counts in the tests begin at zero.
    _peer->clearReceived();
    return _vehicle->terrainProtocolHandler() != nullptr;
}

bool TestTerrainProtocolHandler::deliver(const mavlink_message_t& message)
{
    return _fixture.deliverParsed(*_peer, message);
}

void TestTerrainProtocolHandler::tick()
{
    // Exactly one send interval, enough for the next block to go out or, after the last one, for
    // the request to end.
    _timers->advance(TerrainProtocolHandler::kSendIntervalMSecs);
}

void TestTerrainProtocolHandler::blocksAnsweredOneByOne_data()
{
    QTest::addColumn<quint64>("mask");
    QTest::addColumn<QList<int>>("bits");

    QTest::newRow("bits 0 and 9")       << quint64((1ull << 0) | (1ull << 9))   << QList<int>{ 0, 9 };
    // The last of the 56 blocks, 7 * 8 - 1, and the highest bit that gets an answer.
    QTest::newRow("last block 55")      << quint64(1ull << 55)                  << QList<int>{ 55 };
    QTest::newRow("empty mask")         << quint64(0)                           << QList<int>{};
    // These bits lie outside the grid. Such a request must end like an empty one and not stay
    // active waiting for blocks that do not exist.
    QTest::newRow("only bits 56 to 63") << quint64(0xFF00000000000000ull)       << QList<int>{};
}

void TestTerrainProtocolHandler::blocksAnsweredOneByOne()
{
    QFETCH(quint64, mask);
    QFETCH(QList<int>, bits);
    QVERIFY(connectVehicle());
    TerrainProtocolHandler* handler = _vehicle->terrainProtocolHandler();
    // One height serves for all sixteen points; the loop at the end expects 500 in each place.
    _terrain->presetHeights = { 500.0 };

    QVERIFY(deliver(terrainRequest(kCornerLat, kCornerLon, 100, mask)));
    // The first block goes out at once, each further one a tick later.
    for (int sent = 1; sent <= bits.count(); ++sent) {
        QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_TERRAIN_DATA, sent));
        // Without a tick no further block may follow. For the last block the condition holds
        // either way, and the count on the next line does the checking.
        QVERIFY(_peer->noMessageWithin(MAVLINK_MSG_ID_TERRAIN_DATA, 50) || sent == bits.count());
        QCOMPARE(_peer->receivedCount(MAVLINK_MSG_ID_TERRAIN_DATA), sent);
        // Still active even after the last block: the request ends on the tick after it. With bits
        // 0 and 9 the first tick sends block 9 and the second ends the request. With no valid bit
        // the loop is skipped and the request must already be over.
        QVERIFY(handler->requestActive());
        tick();
    }
    QVERIFY(!handler->requestActive());
    QVERIFY(_peer->noMessageWithin(MAVLINK_MSG_ID_TERRAIN_DATA, 50));

    const QList<mavlink_message_t> data = _peer->received(MAVLINK_MSG_ID_TERRAIN_DATA);
    // Blocks go out from the lowest bit to the highest.
    QCOMPARE(bitsOf(data), bits);
    for (const mavlink_message_t& message : data) {
        mavlink_terrain_data_t terrain;
        mavlink_msg_terrain_data_decode(&message, &terrain);
        // The corner of the whole request, not of the block.
        QCOMPARE(terrain.lat, kCornerLat);
        QCOMPARE(terrain.lon, kCornerLon);
        QCOMPARE(int(terrain.grid_spacing), 100);
        // The answer carries the ground station's own ids, not those of the vehicle that asked.
        QCOMPARE(int(message.sysid), _fixture.protocol()->systemId());
        QCOMPARE(int(message.compid), int(MAV_COMP_ID_MISSIONPLANNER));
        for (int16_t height : terrain.data) {
            QCOMPARE(int(height), 500);
        }
    }
}

void TestTerrainProtocolHandler::blockGeometry()
{
    QVERIFY(connectVehicle());
    // With a spacing of 30 m a block is 4 * 30 = 120 m wide. A single bit keeps it to one query.
    QVERIFY(deliver(terrainRequest(kCornerLat, kCornerLon, 30, 1ull << 10)));
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_TERRAIN_DATA));
    QCOMPARE(bitsOf(_peer->received(MAVLINK_MSG_ID_TERRAIN_DATA)), QList<int>{ 10 });

    // Bit 10 is row 1, column 2: its corner lies 240 m east and 120 m north of the request's.
    QCOMPARE(_terrain->queries.count(), 1);
    const QList<QGeoCoordinate> points = _terrain->queries.first();
    QCOMPARE(points.count(), 16);
    // Bit 10 gives row 10 / 8 = 1 and column 10 % 8 = 2, so two block widths to the east and one
    // to the north.
    const QGeoCoordinate blockCorner = corner().atDistanceAndAzimuth(240, 90).atDistanceAndAzimuth(120, 0);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            // Within a block the points run east first, then north: i counts rows, j columns, and
            // the index is i * 4 + j. Swapping them would still give sixteen valid points, but at
            // the wrong places.
            const QGeoCoordinate expected = blockCorner.atDistanceAndAzimuth(j * 30, 90).atDistanceAndAzimuth(i * 30, 0);
            QVERIFY2(points.at(i * 4 + j).distanceTo(expected) < 0.01, qPrintable(QStringLiteral("point %1").arg(i * 4 + j)));
        }
    }
    // data[5]: 30 m east and 30 m north of the block's corner.
    QVERIFY(qAbs(blockCorner.distanceTo(points.at(5)) - 30 * M_SQRT2) < 0.05);
}

void TestTerrainProtocolHandler::heightsTruncated_data()
{
    QTest::addColumn<double>("height");
    QTest::addColumn<int>("sent");

    QTest::newRow("123.9")  << 123.9    << 123;
    // Tells cutting off from rounding and from rounding down, which would both give -5.
    QTest::newRow("-4.7")   << -4.7     << -4;
    QTest::newRow("-0.5")   << -0.5     << 0;
    QTest::newRow("8848.0") << 8848.0   << 8848;
}

void TestTerrainProtocolHandler::heightsTruncated()
{
    QFETCH(double, height);
    QFETCH(int, sent);
    QVERIFY(connectVehicle());
    // Every point its own height, so that the order of data shows as well.
    const int step = height < 0 ? -1000 : 1000;
    for (int k = 0; k < 16; ++k) {
        _terrain->presetHeights.append(height + k * step);
    }
    QVERIFY(deliver(terrainRequest(kCornerLat, kCornerLon, 10, 1)));
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_TERRAIN_DATA));
    mavlink_terrain_data_t terrain;
    const mavlink_message_t message = _peer->received(MAVLINK_MSG_ID_TERRAIN_DATA).first();
    mavlink_msg_terrain_data_decode(&message, &terrain);
    for (int k = 0; k < 16; ++k) {
        QCOMPARE(int(terrain.data[k]), sent + k * step);
    }
}

void TestTerrainProtocolHandler::blockRetriedUntilHeightsKnown_data()
{
    QTest::addColumn<bool>("notCached");

    QTest::newRow("tile not cached")        << true;
    QTest::newRow("heights missing in tile") << false;
}

void TestTerrainProtocolHandler::blockRetriedUntilHeightsKnown()
{
    QFETCH(bool, notCached);
    QVERIFY(connectVehicle());
    TerrainProtocolHandler* handler = _vehicle->terrainProtocolHandler();
    // Exactly one of the two obstacles is on in each row; both must lead to the same retries.
    _terrain->cached = !notCached;
    _terrain->missingHeights = !notCached;

    // Heights missing inside a cached tile are reported once for the block, not per attempt.
    if (!notCached) {
        // Has to be announced before the request, since the first attempt is made on delivery.
        // QtTest also fails the row if the warning does not come.
        QTest::ignoreMessage(QtWarningMsg, "_sendTerrainData TerrainAtCoordinateQuery::getAltitudesForCoordinates failed");
    }
    // Two blocks, to show that a waiting block also holds back the one after it.
    QVERIFY(deliver(terrainRequest(kCornerLat, kCornerLon, 100, (1ull << 3) | (1ull << 4))));
    // The wait between attempts doubles from the send interval.
    QList<qint64> waits;
    // The first attempt is made when the request arrives, so four attempts have three waits
    // between them: 83, 2 * 83 and 4 * 83 ms.
    const int attempts = 4;
    for (int i = 1; i < attempts; ++i) {
        waits.append(_timers->advanceToNextTimeoutOf(handler));
    }
    QCOMPARE(waits, (QList<qint64>{ 83, 166, 332 }));
    // The same block every time, nothing sent, nothing dropped.
    QCOMPARE(_terrain->queries.count(), attempts);
    for (const QList<QGeoCoordinate>& query : qAsConst(_terrain->queries)) {
        // The first point is the corner of the block, so equal first points mean the same block.
        QCOMPARE(query.first(), _terrain->queries.first().first());
    }
    QVERIFY(_peer->noMessageWithin(MAVLINK_MSG_ID_TERRAIN_DATA, 100));
    // A block leaves the mask only once it is sent or given up, so both bits are still there.
    QCOMPARE(handler->pendingMask(), quint64((1ull << 3) | (1ull << 4)));

    _terrain->cached = true;
    _terrain->missingHeights = false;
    // The next attempt finds the heights and sends block 3.
    _timers->advanceToNextTimeoutOf(handler);
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_TERRAIN_DATA));
    // Once a block went out the next follows at the send interval.
    QCOMPARE(_timers->advanceToNextTimeoutOf(handler), qint64(TerrainProtocolHandler::kSendIntervalMSecs));
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_TERRAIN_DATA, 2));
    QCOMPARE(bitsOf(_peer->received(MAVLINK_MSG_ID_TERRAIN_DATA)), (QList<int>{ 3, 4 }));
    tick();
    QVERIFY(!handler->requestActive());
}

void TestTerrainProtocolHandler::heightAttemptsBoundedPerBlock()
{
    QVERIFY(connectVehicle());
    TerrainProtocolHandler* handler = _vehicle->terrainProtocolHandler();
    _terrain->cached = false;       // a tile fetch that never succeeds

    // One warning per block given up. They are matched in this order, and the test fails if one of
    // them is missing.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("No terrain heights for block 3 after 12 attempts")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("No terrain heights for block 4 after 12 attempts")));
    QVERIFY(deliver(terrainRequest(kCornerLat, kCornerLon, 100, (1ull << 3) | (1ull << 4))));
    TerrainFactGroup* terrainFacts = qobject_cast<TerrainFactGroup*>(_vehicle->terrainFactGroup());
    QVERIFY(terrainFacts);
    // Set up after the first attempt has already failed: one failure is not reported yet, only
    // giving up a block is.
    QSignalSpy unavailableSpy(terrainFacts, &TerrainFactGroup::dataUnavailableChanged);
    qint64 elapsed = 0;
    qint64 longestWait = 0;
    // Two blocks need 24 attempts, so 100 rounds are ample; the bound keeps the test from running
    // forever. A negative result means that the handler has no timeout left.
    for (int i = 0; i < 100 && handler->requestActive(); ++i) {
        const qint64 moved = _timers->advanceToNextTimeoutOf(handler);
        if (moved < 0) {
            break;
        }
        elapsed += moved;
        longestWait = qMax(longestWait, moved);
    }

    // Each block is tried a bounded number of times, then skipped; the request ends.
    QVERIFY(!handler->requestActive());
    // The attempts are counted per block: the second block gets the full number again.
    QCOMPARE(_terrain->queries.count(), 2 * TerrainProtocolHandler::kMaxHeightAttemptsPerBlock);
    QCOMPARE(handler->pendingMask(), quint64(0));
    // The doubling stops at this ceiling, which keeps the whole request below two minutes.
    QCOMPARE(longestWait, qint64(TerrainProtocolHandler::kMaxHeightRetryIntervalMSecs));
    QVERIFY2(elapsed < 2 * 60 * 1000, qPrintable(QString::number(elapsed)));
    QVERIFY(_peer->noMessageWithin(MAVLINK_MSG_ID_TERRAIN_DATA, 100));
    // The blocks given up tell the notice that the terrain cannot be loaded, once.
    QVERIFY(terrainFacts->dataUnavailable());
    // Two blocks were given up but the notice changed once: setting it again sends no signal.
    QCOMPARE(unavailableSpy.count(), 1);

    // Heights to be had again (the network is back): the next block sent clears it.
    _terrain->cached = true;
    // The same area as before, but that request has ended, so this one counts as new and is tried
    // at once.
    QVERIFY(deliver(terrainRequest(kCornerLat, kCornerLon, 100, 1ull << 3)));
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_TERRAIN_DATA));
    QVERIFY(!terrainFacts->dataUnavailable());
    // One change for setting the notice and one for clearing it.
    QCOMPARE(unavailableSpy.count(), 2);
}

void TestTerrainProtocolHandler::repeatedRequestKeepsWaiting()
{
    QVERIFY(connectVehicle());
    TerrainProtocolHandler* handler = _vehicle->terrainProtocolHandler();
    _terrain->cached = false;

    QVERIFY(deliver(terrainRequest(kCornerLat, kCornerLon, 100, 1ull << 3)));
    _timers->advanceToNextTimeoutOf(handler);
    _timers->advanceToNextTimeoutOf(handler);
    // One attempt on arrival and one after each of the two timeouts, 83 and 166 ms.
    QCOMPARE(_terrain->queries.count(), 3);

    // The vehicle asks again for the same area: no extra attempt, the wait goes on.
    QVERIFY(deliver(terrainRequest(kCornerLat, kCornerLon, 100, 1ull << 3)));
    QCOMPARE(_terrain->queries.count(), 3);
    // The third wait in the series. Had the repeated request started over, it would be 83 ms, and
    // a vehicle that keeps asking would defeat the growing waits.
    QCOMPARE(_timers->advanceToNextTimeoutOf(handler), qint64(332));
    QCOMPARE(_terrain->queries.count(), 4);

    // Another area is tried at once.
    QVERIFY(deliver(terrainRequest(kCornerLat + 100000, kCornerLon, 100, 1ull << 3)));
    QCOMPARE(_terrain->queries.count(), 5);
    QVERIFY(handler->requestActive());
}

void TestTerrainProtocolHandler::newRequestReplacesOld()
{
    QVERIFY(connectVehicle());
    TerrainProtocolHandler* handler = _vehicle->terrainProtocolHandler();
    // Three blocks, of which only the first goes out before the next request arrives, so two are
    // still pending then.
    QVERIFY(deliver(terrainRequest(kCornerLat, kCornerLon, 100, 0x7)));
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_TERRAIN_DATA));

    const int32_t otherLat = kCornerLat + 100000;
    QVERIFY(deliver(terrainRequest(otherLat, kCornerLon, 50, 1ull << 20)));
    // Answered at once, without waiting for a tick.
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_TERRAIN_DATA, 2));
    const mavlink_message_t second = _peer->received(MAVLINK_MSG_ID_TERRAIN_DATA).at(1);
    QCOMPARE(int(mavlink_msg_terrain_data_get_gridbit(&second)), 20);
    QCOMPARE(mavlink_msg_terrain_data_get_lat(&second), otherLat);
    QCOMPARE(int(mavlink_msg_terrain_data_get_grid_spacing(&second)), 50);

    // Nothing of the first request is left.
    tick();
    QVERIFY(!handler->requestActive());
    QVERIFY(_peer->noMessageWithin(MAVLINK_MSG_ID_TERRAIN_DATA, 50));
    QCOMPARE(_peer->receivedCount(MAVLINK_MSG_ID_TERRAIN_DATA), 2);
}

void TestTerrainProtocolHandler::reportSetsFactsAndEndsThere()
{
    QVERIFY(connectVehicle());
    auto* terrain = qobject_cast<TerrainFactGroup*>(_vehicle->terrainFactGroup());
    QVERIFY(terrain);
    // The group found by name must be the same object as the one behind the accessor.
    QCOMPARE(_vehicle->getFactGroup(QStringLiteral("terrain")), terrain);
    QCOMPARE(terrain->blocksPending()->rawValue().toDouble(), 0.0);

    // Connected after the vehicle is up, so messages from the connection phase are not counted.
    QSignalSpy vehicleSpy(_vehicle, &Vehicle::mavlinkMessageReceived);
    mavlink_message_t report;
    mavlink_msg_terrain_report_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &report, kCornerLat, kCornerLon,
                                         100, 432.5f, 10.0f, 10, 20);
    QVERIFY(deliver(report));
    QCOMPARE(terrain->blocksPending()->rawValue().toDouble(), 10.0);
    QCOMPARE(terrain->blocksLoaded()->rawValue().toDouble(), 20.0);

    QVERIFY(deliver(terrainRequest(kCornerLat, kCornerLon, 100, 1)));
    mavlink_message_t heartbeat;
    // The control sample: without a message that does get through, a count of zero could also mean
    // that the signal is never sent.
    mavlink_msg_heartbeat_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &heartbeat, MAV_TYPE_QUADROTOR,
                                    MAV_AUTOPILOT_PX4, 0, 0, MAV_STATE_STANDBY);
    QVERIFY(deliver(heartbeat));
    // Only the heartbeat went on to the vehicle's listeners.
    QCOMPARE(vehicleSpy.count(), 1);
    QCOMPARE(int(vehicleSpy.first().first().value<mavlink_message_t>().msgid), int(MAVLINK_MSG_ID_HEARTBEAT));
}

void TestTerrainProtocolHandler::unsentBlockRetriedAndBounded()
{
    QVERIFY(connectVehicle());
    // Turns null by itself when the vehicle is deleted, which the last line waits for.
    QPointer<Vehicle> vehicle(_vehicle);
    TerrainProtocolHandler* handler = _vehicle->terrainProtocolHandler();

    // Between the removal of the last link and the deletion of the vehicle there is no link to
    // send on: the block must stay pending, and the attempts must end.
    int attempts = 0;
    uint64_t maskAfterFirstAttempt = 0;
    // The direct connection runs this inside the signal, at the moment when the links are gone but
    // vehicle and handler still exist. A queued call would come too late for that.
    connect(_vehicle->vehicleLinkManager(), &VehicleLinkManager::allLinksRemoved, this, [&](Vehicle*) {
        // Given straight to the handler, as no link is left to deliver it. This already makes the
        // first attempt, hence the count of 1.
        handler->mavlinkMessageReceived(terrainRequest(kCornerLat, kCornerLon, 100, 0x3));
        attempts = 1;
        maskAfterFirstAttempt = handler->pendingMask();
        // The factor of ten only keeps a handler that does not stop from looping forever; the
        // checks below require the exact limit.
        while (handler->requestActive() && attempts < 10 * TerrainProtocolHandler::kMaxUnsentAttempts) {
            // Called directly in place of the timer, so no time has to pass between the attempts.
            handler->_sendNextTerrainData();
            ++attempts;
        }
    }, Qt::DirectConnection);
    _vehicle->closeVehicle();

    // A block that could not be sent keeps its bit, so both are still set after the first attempt.
    QCOMPARE(maskAfterFirstAttempt, quint64(0x3));
    QCOMPARE(attempts, TerrainProtocolHandler::kMaxUnsentAttempts);
    // The heights are looked up anew on each attempt, so there are as many queries as attempts.
    QCOMPARE(_terrain->queries.count(), TerrainProtocolHandler::kMaxUnsentAttempts);
    // The vehicle is about to be deleted, so cleanup and later code must not find the old pointer.
    _vehicle = nullptr;
    // The deletion happens later from the event loop, which this check keeps running until the
    // pointer is null.
    QTRY_VERIFY_WITH_TIMEOUT(vehicle.isNull(), 30000);
}

QTEST_GUILESS_MAIN(TestTerrainProtocolHandler)
#include "tst_TerrainProtocolHandler.moc"
