// The vehicle's facts that follow its mission and its parameters: heading to the current
// mission item, the current item's number, the hobbs meter, and the camera trigger points that a
// mission load clears. A scripted PX4 vehicle serves its parameters and its mission.

#include "AutopilotVersionResponder.h"
#include "MissionItem.h"
#include "MissionManager.h"
#include "MockMissionServer.h"
#include "MockParamServer.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "ParameterManager.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"

#include <QGeoCoordinate>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// The vehicle's reported position and item 0 of the mission share this point, which is what
// produces the case of a vehicle standing on its target.
constexpr double kHomeLat = 47.40;
constexpr double kHomeLon = 8.50;

// Latitude and longitude go in as degrees and out as integers of 1e-7 degree, so 8.5 becomes
// 85000000. Rounding comes before the cast because a product just below a whole number would
// otherwise be cut to the next lower step.
MockMissionServer::Item waypoint(int seq, double lat, double lon)
{
    return MockMissionServer::makeItem(MAV_MISSION_TYPE_MISSION, seq, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT_INT,
                                       0, 0, 0, 0, static_cast<int32_t>(std::lround(lat * 1e7)),
                                       static_cast<int32_t>(std::lround(lon * 1e7)), 20.0f);
}

} // namespace

class TestVehicleMissionFacts : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void headingAndIndexFollowCurrentItem();
    void hobbsMeterFromParameters();
    void missionLoadClearsTriggerPoints();

private:
    // The helpers report failure as a bool because QVERIFY only returns from the function it
    // stands in; a test has to wrap each call in QVERIFY to stop there.
    bool connectVehicle();
    bool sendPosition(double lat, double lon);
    bool sendMissionCurrent(uint16_t seq);

    VehicleTestFixture                  _fixture;
    SharedLinkInterfacePtr              _link;
    quint16                             _port = 0;
    std::unique_ptr<MockVehiclePeer>    _peer;
    MockParamServer*                    _params = nullptr;
    MockMissionServer*                  _missions = nullptr;
    // Set by connectVehicle() and dereferenced unchecked by both send helpers, so a test connects
    // first.
    Vehicle*                            _vehicle = nullptr;
};

// Runs before each test function. The link comes first since it fills in the port the peer is
// built with, and both servers are in place before connectVehicle() sends the first heartbeat.
void TestVehicleMissionFacts::init()
{
    _fixture.setUp();
    _link = _fixture.addUdpLink(QStringLiteral("Radio"), &_port);
    QVERIFY(_link);
    _peer = std::make_unique<MockVehiclePeer>(_port, 1, MAV_COMP_ID_AUTOPILOT1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    new AutopilotVersionResponder(_peer.get(), 0, 0xE00C);
    _params = new MockParamServer(_peer.get(), MAV_COMP_ID_AUTOPILOT1, _peer.get());
    // One hour of flight in the vehicle's own counter (microseconds, low and high word).
    _params->addParam(QStringLiteral("LND_FLIGHT_T_HI"), MAV_PARAM_TYPE_INT32, QVariant(qint32(0)));
    // 3600000000 is above the int32 maximum of 2147483647, so the parameter carries the same 32
    // bits as -694967296. One hour results only if the reader takes the low word as unsigned
    // again.
    _params->addParam(QStringLiteral("LND_FLIGHT_T_LO"), MAV_PARAM_TYPE_INT32, QVariant(qint32(quint32(3600000000u))));
    _missions = new MockMissionServer(_peer.get(), MAV_COMP_ID_AUTOPILOT1, _peer.get());
    // Item 1 due north of item 0, item 2 due east of item 1, item 3 with longitude 0.
    _missions->setItems(MAV_MISSION_TYPE_MISSION, { waypoint(0, kHomeLat, kHomeLon),
                                                    waypoint(1, kHomeLat + 0.01, kHomeLon),
                                                    waypoint(2, kHomeLat + 0.01, kHomeLon + 0.01),
                                                    waypoint(3, kHomeLat, 0.0) });
}

// The test gives up its own pointers, including its share of the link, before the fixture is torn
// down.
void TestVehicleMissionFacts::cleanup()
{
    _vehicle = nullptr;
    _peer.reset();
    _link.reset();
    _fixture.tearDown();
}

bool TestVehicleMissionFacts::connectVehicle()
{
    _peer->sendHeartbeat();
    _vehicle = _fixture.waitForVehicle(1);
    if (!_vehicle) {
        return false;
    }
    // The item count is read once, right after the initial connect completes, so the mission must
    // have been loaded by then. The 4 has to match the list set in init().
    return QTest::qWaitFor([this]() { return _vehicle->isInitialConnectComplete(); }, 30000)
        && _vehicle->missionManager()->missionItems().count() == 4;
}

// The altitudes are in millimetres: 500 m above sea level and 20 m above home.
bool TestVehicleMissionFacts::sendPosition(double lat, double lon)
{
    mavlink_message_t message;
    mavlink_msg_global_position_int_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, 0,
                                              static_cast<int32_t>(std::lround(lat * 1e7)),
                                              static_cast<int32_t>(std::lround(lon * 1e7)), 500000, 20000, 0, 0, 0, 0);
    return _fixture.deliverToVehicle(_vehicle, *_peer, { message }, 30000);
}

bool TestVehicleMissionFacts::sendMissionCurrent(uint16_t seq)
{
    // The spy exists before the message is sent, so a change cannot slip by unseen. Without a
    // currentIndexChanged signal within 30 seconds the result is false.
    QSignalSpy changed(_vehicle->missionManager(), &MissionManager::currentIndexChanged);
    mavlink_message_t message;
    mavlink_msg_mission_current_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, seq, 0, 0, 0, 0, 0, 0);
    _peer->sendMessage(message);
    return QTest::qWaitFor([&]() { return changed.count() > 0; }, 30000);
}

void TestVehicleMissionFacts::headingAndIndexFollowCurrentItem()
{
    QVERIFY(connectVehicle());
    QVERIFY(sendPosition(kHomeLat, kHomeLon));

    struct Case { uint16_t seq; double heading; };     // NaN: no heading
    const double nan = std::nan("");
    // No two neighbouring entries share a number, so each message is a real change for
    // sendMissionCurrent() to wait for. Ending on item 2 also shows that a heading returns after
    // NaN.
    const Case cases[] = {
        { 1, 0.0 },     // north
        { 0, nan },     // the vehicle is on the item
        { 3, nan },     // longitude exactly 0
        { 7, nan },     // past the end of the list
        { 2, 45.0 },    // north-east (about, at this latitude the bearing is a little more)
    };
    for (const Case& c : cases) {
        QVERIFY(sendMissionCurrent(c.seq));
        const double heading = _vehicle->headingToNextWP()->rawValue().toDouble();
        // NaN is unequal even to itself, so it needs its own test. This branch also keeps item 7
        // away from the at() call below, which needs an index inside the four-item list.
        if (std::isnan(c.heading)) {
            QVERIFY2(std::isnan(heading), qPrintable(QStringLiteral("item %1: %2").arg(c.seq).arg(heading)));
        } else {
            const QGeoCoordinate here(kHomeLat, kHomeLon);
            const QGeoCoordinate item = _vehicle->missionManager()->missionItems().at(c.seq)->coordinate();
            // The narrow check compares with Qt's own bearing; the wide one guards against both
            // being wrong together. For item 2 a degree of longitude shrinks by cos 47.4°, about
            // 0.68, which gives roughly 34 degrees, within 15 of the table's 45.
            QVERIFY2(std::fabs(heading - here.azimuthTo(item)) < 1e-6, qPrintable(QString::number(heading)));
            QVERIFY2(std::fabs(heading - c.heading) < 15.0, qPrintable(QString::number(heading)));
        }
        // PX4 holds no home item: the plan's number is one more than the vehicle's.
        QCOMPARE(_vehicle->missionItemIndex()->rawValue().toInt(), c.seq + 1);
    }
}

void TestVehicleMissionFacts::hobbsMeterFromParameters()
{
    QVERIFY(connectVehicle());
    QTRY_VERIFY_WITH_TIMEOUT(_fixture.manager()->parameterReadyVehicleAvailable(), 30000);
    // 3600000000 microseconds are 3600 seconds, shown as four-digit hours, minutes and seconds.
    QTRY_COMPARE_WITH_TIMEOUT(_vehicle->hobbs()->rawValue().toString(), QStringLiteral("0001:00:00"), 30000);
}

void TestVehicleMissionFacts::missionLoadClearsTriggerPoints()
{
    QVERIFY(connectVehicle());
    QVERIFY(sendPosition(kHomeLat, kHomeLon));

    mavlink_message_t feedback;
    mavlink_msg_camera_feedback_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &feedback, 0, 1, 0, 0,
                                          static_cast<int32_t>(kHomeLat * 1e7), static_cast<int32_t>(kHomeLon * 1e7),
                                          500.0f, 20.0f, 0, 0, 0, 0, 0, 0);
    QVERIFY(_fixture.deliverToVehicle(_vehicle, *_peer, { feedback }, 30000));
    // One point must be there beforehand, or the zero after the load would prove nothing.
    QCOMPARE(qobject_cast<QmlObjectListModel*>(_vehicle->cameraTriggerPoints())->count(), 1);

    // Both spies start after the connect, so they count only what this second load causes.
    QSignalSpy imageCount(_vehicle, &Vehicle::totalImageCountInMissionChanged);
    QSignalSpy loaded(_vehicle->missionManager(), &MissionManager::newMissionItemsAvailable);
    _vehicle->missionManager()->loadFromVehicle();
    // wait() sees only signals that arrive while it runs; the count covers one already emitted
    // inside loadFromVehicle().
    QVERIFY(loaded.wait(30000) || loaded.count() > 0);
    QCOMPARE(qobject_cast<QmlObjectListModel*>(_vehicle->cameraTriggerPoints())->count(), 0);
    QVERIFY(imageCount.count() >= 1);
}

// Runs on a QCoreApplication: the waits get their event loop without needing a display.
QTEST_GUILESS_MAIN(TestVehicleMissionFacts)
#include "tst_VehicleMissionFacts.moc"
