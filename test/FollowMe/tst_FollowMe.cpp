/*
 * Checks when the ground station streams its position to a vehicle and what the FOLLOW_TARGET
 * messages then contain. A test hands a position to a fake source and moves the fixture's clock so
 * that the send timer fires. It then flushes the link writes and reads what reached the scripted
 * peer. Whether the timer runs depends on the follow setting and, in follow mode, on the flight
 * mode that the peer's heartbeats announce. connectVehicle() has to come before anything that uses
 * _vehicle or _peer.
 */
#include "AppSettings.h"
#include "Fact.h"
#include "FakePositionSource.h"
#include "FirmwarePlugin.h"
#include "FollowMe.h"
#include "MockVehiclePeer.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"
#include "VyrPositionManager.h"
#include "VyrToolbox.h"

#include <QGeoPositionInfo>
#include <QtTest>

#include <memory>

/// The ground station's position streamed to vehicles as FOLLOW_TARGET.
class TestFollowMe : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void reportFromPosition_data();
    void reportFromPosition();
    void invalidPositionSendsNothing();
    void settingSwitchesStream();
    void followModeStartsAndStops();
    void vehicleBeforeSettingIsWatched();
    void intervalFollowsPositionManager_data();
    void intervalFollowsPositionManager();

private:
    void setMode(uint mode);
    bool connectVehicle();
    void sendFlightMode(bool follow);
    QGeoPositionInfo position(double lat, double lon) const;
    FollowMe* followMe() const { return _fixture.toolbox()->followMe(); }

    VehicleTestFixture                    _fixture;
    std::unique_ptr<FakeSourceCorePlugin> _plugin;
    Vehicle*                              _vehicle = nullptr;
    MockVehiclePeer*                      _peer = nullptr;
};

void TestFollowMe::init()
{
    _fixture.setUp();
    // The source's update interval in milliseconds; with 1000 the stream sends every 250 ms, which
    // the tests below count on.
    _plugin.reset(new FakeSourceCorePlugin(1000));
    _plugin->useWith(_fixture.toolbox());
    QVERIFY(_plugin->source && _plugin->source->started());
    // Both may still hold pointers from the test before. They stay null until connectVehicle()
    // fills them.
    _vehicle = nullptr;
    _peer = nullptr;
}

void TestFollowMe::cleanup()
{
    // useWith() tied the plugin to this toolbox, so the toolbox is taken down while the plugin
    // still exists.
    _fixture.tearDown();
    _plugin.reset();
}

void TestFollowMe::setMode(uint mode)
{
    _fixture.toolbox()->settingsManager()->appSettings()->followTarget()->setRawValue(mode);
}

bool TestFollowMe::connectVehicle()
{
    _vehicle = _fixture.connectScriptedVehicle(MAV_PROTOCOL_CAPABILITY_MAVLINK2, true);
    _peer = _fixture.peer();
    // Reports failure through the result, because a QVERIFY in here would leave just this helper
    // and not the test that called it.
    return _vehicle && _peer;
}

void TestFollowMe::sendFlightMode(bool follow)
{
    uint8_t  baseMode = 0;
    uint32_t customMode = 0;
    // For "not following", the first mode the firmware plugin lists is taken, which must not be
    // the follow mode itself.
    const QString mode = follow ? _vehicle->followFlightMode() : _vehicle->firmwarePlugin()->flightModes(_vehicle).first();
    // The mode is not set on the vehicle object. The firmware plugin turns its name into the two
    // mode fields of a heartbeat, the peer sends that, and the wait below ends when the vehicle
    // has taken the mode over.
    QVERIFY(_vehicle->firmwarePlugin()->setFlightMode(mode, &baseMode, &customMode));
    _peer->sendHeartbeat(baseMode, customMode);
    QTRY_COMPARE(_vehicle->flightMode(), mode);
}

QGeoPositionInfo TestFollowMe::position(double lat, double lon) const
{
    // 488.5 can be held exactly in a float, so the altitude can later be compared without a
    // tolerance.
    QGeoPositionInfo info(QGeoCoordinate(lat, lon, 488.5), QDateTime::currentDateTimeUtc());
    // Two different accuracies, so the message shows which one went where: 3 in the first two
    // entries of position_cov, 6 in the third.
    info.setAttribute(QGeoPositionInfo::HorizontalAccuracy, 3.0);
    info.setAttribute(QGeoPositionInfo::VerticalAccuracy, 6.0);
    return info;
}

void TestFollowMe::reportFromPosition_data()
{
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::addColumn<double>("direction");      // NaN: none
    QTest::addColumn<double>("groundSpeed");    // NaN: none
    // Degrees times 10,000,000 as an integer: 47.5 becomes 475000000.
    QTest::addColumn<int>("latInt");
    QTest::addColumn<int>("lonInt");
    // In these rows a position alone gives 1, a direction adds 16, and a speed adds 2 provided
    // there is a direction: 1 + 16 + 2 = 19.
    QTest::addColumn<int>("capabilities");
    QTest::addColumn<double>("vx");
    QTest::addColumn<double>("vy");
    QTest::addColumn<double>("verticalSpeed");  // NaN: none; sent as vel[2], 0 when none

    const double none = qQNaN();
    // The velocity is split into north and east: 5 at 90 degrees gives 5 * cos 90 = 0 for vx and 5
    // * sin 90 = 5 for vy.
    QTest::newRow("direction and speed") << 47.5 << -8.25 << 90.0 << 5.0  << 475000000 << -82500000 << 19 << 0.0 << 5.0 << none;
    QTest::newRow("direction only")      << 47.5 << -8.25 << 90.0 << none << 475000000 << -82500000 << 17 << 0.0 << 0.0 << none;
    // A speed without a direction cannot be split into north and east, so it is neither sent nor
    // announced.
    QTest::newRow("speed only")          << 47.5 << -8.25 << none << 5.0  << 475000000 << -82500000 << 1  << 0.0 << 0.0 << none;
    QTest::newRow("north")               << 47.5 << -8.25 << 0.0  << 2.0  << 475000000 << -82500000 << 19 << 2.0 << 0.0 << none;
    // The vertical speed passes through with its sign, and the capabilities stay at 19.
    QTest::newRow("climbing")            << 47.5 << -8.25 << 0.0  << 2.0  << 475000000 << -82500000 << 19 << 2.0 << 0.0 << -1.5;
    // Fractions of the last unit go toward zero on both sides.
    QTest::newRow("truncated")           << 47.123456789 << -8.123456789 << none << none << 471234567 << -81234567 << 1 << 0.0 << 0.0 << none;
}

void TestFollowMe::reportFromPosition()
{
    QFETCH(double, lat);
    QFETCH(double, lon);
    QFETCH(double, direction);
    QFETCH(double, groundSpeed);
    QFETCH(int, latInt);
    QFETCH(int, lonInt);
    QFETCH(int, capabilities);
    QFETCH(double, vx);
    QFETCH(double, vy);
    QFETCH(double, verticalSpeed);

    QVERIFY(connectVehicle());
    setMode(FollowMe::ModeAlways);
    QVERIFY(followMe()->sending());
    // The source updates every 1000 ms, but sending is not slower than every 250 ms.
    QCOMPARE(followMe()->sendInterval(), 250);

    QGeoPositionInfo info = position(lat, lon);
    // NaN in the table means that the attribute is left out of the position, not that NaN is
    // reported.
    if (!std::isnan(direction)) {
        info.setAttribute(QGeoPositionInfo::Direction, direction);
    }
    if (!std::isnan(groundSpeed)) {
        info.setAttribute(QGeoPositionInfo::GroundSpeed, groundSpeed);
    }
    if (!std::isnan(verticalSpeed)) {
        info.setAttribute(QGeoPositionInfo::VerticalSpeed, verticalSpeed);
    }
    _plugin->source->report(info);
    // Cleared after the report and before the clock moves, so the message counted next belongs to
    // the first tick.
    _peer->clearReceived();
    // One send interval, so the timer fires once. The flush has to follow before the peer can be
    // expected to have the message.
    _fixture.clock.advance(250);
    QVERIFY(_fixture.flushLinkWrites());
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_FOLLOW_TARGET, 1, 30000));

    mavlink_follow_target_t target;
    mavlink_msg_follow_target_decode(&_peer->received(MAVLINK_MSG_ID_FOLLOW_TARGET).first(), &target);
    QCOMPARE(int(target.est_capabilities), capabilities);
    QCOMPARE(target.lat, latInt);
    QCOMPARE(target.lon, lonInt);
    QCOMPARE(target.alt, 488.5f);
    // Cosine and sine of 90 degrees are not exact in floating point, so the horizontal speeds are
    // compared with a tolerance.
    QVERIFY2(qAbs(target.vel[0] - vx) < 1e-5, qPrintable(QString::number(target.vel[0])));
    QVERIFY2(qAbs(target.vel[1] - vy) < 1e-5, qPrintable(QString::number(target.vel[1])));
    QCOMPARE(target.vel[2], std::isnan(verticalSpeed) ? 0.0f : float(verticalSpeed));
    QCOMPARE(target.position_cov[0], 3.0f);
    QCOMPARE(target.position_cov[1], 3.0f);
    QCOMPARE(target.position_cov[2], 6.0f);

    // One report per tick.
    _fixture.clock.advance(250);
    // No new position was reported for this tick; the last one is sent again.
    QVERIFY(_fixture.flushLinkWrites());
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_FOLLOW_TARGET, 2, 30000));
    QVERIFY(_peer->noMessageWithin(MAVLINK_MSG_ID_FOLLOW_TARGET, 50) || _peer->receivedCount(MAVLINK_MSG_ID_FOLLOW_TARGET) == 2);
    QCOMPARE(_peer->receivedCount(MAVLINK_MSG_ID_FOLLOW_TARGET), 2);
}

void TestFollowMe::invalidPositionSendsNothing()
{
    QVERIFY(connectVehicle());
    setMode(FollowMe::ModeAlways);
    _peer->clearReceived();
    // Four send intervals pass, but the source has not reported a position yet, so there is
    // nothing to send.
    _fixture.clock.advance(1000);
    QVERIFY(_fixture.flushLinkWrites());
    // Reads whatever is waiting on the socket first; otherwise a count of 0 could just mean unread
    // data.
    _peer->processPendingDatagrams();
    QCOMPARE(_peer->receivedCount(MAVLINK_MSG_ID_FOLLOW_TARGET), 0);
    QVERIFY(followMe()->sending());         // the timer keeps running
}

void TestFollowMe::settingSwitchesStream()
{
    // Follow mode by default; no vehicle: nothing runs.
    QVERIFY(!followMe()->sending());
    setMode(FollowMe::ModeAlways);
    // "Always" does not depend on a vehicle: the stream runs although none is connected.
    QVERIFY(followMe()->sending());
    // Follow mode with no vehicle in it stops the stream; "always" starts it again.
    setMode(FollowMe::ModeFollowFlightMode);
    QVERIFY(!followMe()->sending());
    setMode(FollowMe::ModeAlways);
    QVERIFY(followMe()->sending());
    setMode(FollowMe::ModeNever);
    QVERIFY(!followMe()->sending());
}

void TestFollowMe::followModeStartsAndStops()
{
    QVERIFY(connectVehicle());
    // Starts from a known mode outside follow, so that the start below is caused by the mode
    // change.
    sendFlightMode(false);
    QVERIFY(!followMe()->sending());
    // Without a reported position the timer would run but send nothing, as
    // invalidPositionSendsNothing() shows.
    _plugin->source->report(position(47.5, 8.5));

    sendFlightMode(true);
    QVERIFY(followMe()->sending());
    _peer->clearReceived();
    _fixture.clock.advance(250);
    QVERIFY(_fixture.flushLinkWrites());
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_FOLLOW_TARGET, 1, 30000));

    sendFlightMode(false);
    QVERIFY(!followMe()->sending());
}

void TestFollowMe::vehicleBeforeSettingIsWatched()
{
    setMode(FollowMe::ModeNever);
    QVERIFY(connectVehicle());
    // The vehicle was there before the setting went to follow mode.
    setMode(FollowMe::ModeFollowFlightMode);
    // The setting leaves follow mode and returns, and the vehicle's mode changes must still be
    // noticed after that.
    setMode(FollowMe::ModeAlways);
    setMode(FollowMe::ModeFollowFlightMode);
    sendFlightMode(false);
    QVERIFY(!followMe()->sending());
    sendFlightMode(true);
    QVERIFY(followMe()->sending());
}

void TestFollowMe::intervalFollowsPositionManager_data()
{
    QTest::addColumn<int>("updateInterval");
    QTest::addColumn<int>("sendInterval");
    // The send interval is the update interval held between kMinIntervalMSecs and 250 ms: 1000 is
    // cut to 250, 100 is used as it is, and 5 is raised to the minimum.
    QTest::newRow("1000 ms") << 1000 << 250;
    QTest::newRow("100 ms")  << 100  << 100;
    QTest::newRow("5 ms")    << 5    << FollowMe::kMinIntervalMSecs;
}

void TestFollowMe::intervalFollowsPositionManager()
{
    QFETCH(int, updateInterval);
    QFETCH(int, sendInterval);

    // Streaming runs when the position manager takes a source of another interval.
    setMode(FollowMe::ModeNever);
    // Takes the place of the plugin init() made, but has no effect on the stream until useWith()
    // hands it over below.
    _plugin.reset(new FakeSourceCorePlugin(updateInterval));
    VyrPositionManager* positionManager = _fixture.toolbox()->positionManager();
    setMode(FollowMe::ModeAlways);
    QVERIFY(followMe()->sending());
    QVERIFY(followMe()->sendInterval() >= FollowMe::kMinIntervalMSecs);

    // The source changes while the timer is running, so the new interval has to reach a stream
    // that has already started.
    _plugin->useWith(_fixture.toolbox());
    QCOMPARE(positionManager->updateInterval(), updateInterval);
    QCOMPARE(followMe()->sendInterval(), sendInterval);
    // Taking over the new interval must not stop the stream.
    QVERIFY(followMe()->sending());
}

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestFollowMe)
#include "tst_FollowMe.moc"
