/*
 * Drives the remote ID manager of a scripted vehicle over a mock peer and checks what reaches the
 * peer and what the manager reports back. Each test starts from a fresh connection with an
 * operator ID set and a fake position source in place. Most tests change settings or report a
 * position, then let tick() advance the fixture clock by one send interval and return what arrived
 * for it. Reports in the other direction come from the peer and are awaited through the event
 * loop. The tests share the manager, the peer and the settings, so the setup order matters: plugin
 * and settings first, connection last.
 */
#include "Fact.h"
#include "FakePositionSource.h"
#include "MAVLinkProtocol.h"
#include "MockVehiclePeer.h"
#include "RemoteIdSettings.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"
#include "VyrRemoteIdManager.h"
#include "VyrToolbox.h"

#include <QGeoPositionInfo>
#include <QSignalSpy>
#include <QtTest>

#include <cstring>
#include <memory>

/// Remote ID: what the ground station sends the vehicle's transmitter once a second, and what
/// it shows of the transmitter's reports.
class TestVyrRemoteIdManager : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before and cleanup() after each test function, and once more for every
    // data row, so rows don't share a vehicle.
    void init();
    void cleanup();

    void sendCycle();
    void agedLivePositionIsPlaceholder();
    // Qt Test pairs this with fixedPosition() by the _data suffix and runs the test once per row.
    void fixedPosition_data();
    void fixedPosition();
    void textsCutAtCharacterEdge_data();
    void textsCutAtCharacterEdge();
    void emptyOperatorIdIsNotSent();
    void transmitterReports();
    void armStatusTimesOut();
    void disablingStopsEverything();
    void descriptionOptions();
    void offeredAsBroadcast_data();
    void offeredAsBroadcast();

private:
    struct Tick {
        // The four counts cover one tick only: the peer's total after it minus the total before.
        // All stay 0 when the tick failed.
        int       systems = 0;
        int       systemUpdates = 0;
        int       operatorIds = 0;
        int       selfIds = 0;
        mavlink_message_t last{};      ///< the tick's SYSTEM or SYSTEM_UPDATE
    };
    /// One second on the vehicle clock and what the peer received for it.
    Tick tick();
    void reportPosition(double lat, double lon, double alt);
    // Reads the operator position from either message kind, so that callers needn't know which one
    // the tick brought. Latitude and longitude are in 1e-7 degrees.
    static void positionOf(const mavlink_message_t& message, int32_t* lat, int32_t* lon, float* alt);

    RemoteIdSettings* settings() const { return _fixture.toolbox()->settingsManager()->remoteIdSettings(); }

    VehicleTestFixture                    _fixture;
    // Declared after _fixture and therefore destroyed before it; cleanup() sets the order
    // explicitly.
    std::unique_ptr<FakeSourceCorePlugin> _plugin;
    // This pointer and the two below are borrowed: the test never deletes them, and init() sets
    // them anew.
    Vehicle*                              _vehicle = nullptr;
    MockVehiclePeer*                      _peer = nullptr;
    VyrRemoteIdManager*                   _manager = nullptr;
};

void TestVyrRemoteIdManager::init()
{
    _fixture.setUp();
    // 2024-01-01 00:00:00 UTC on the wall clock.
    _fixture.clock.setMSecsSinceEpoch(Q_INT64_C(1704067200000));
    _plugin.reset(new FakeSourceCorePlugin(1000));
    // The fake source has to be in the toolbox before the vehicle connects, so that the manager
    // works with it from the start.
    _plugin->useWith(_fixture.toolbox());
    // A non-empty ID is needed for OPERATOR_ID to be sent at all, and sendCycle() expects one in
    // every tick.
    settings()->openDroneIdOperatorId()->setRawValue(QStringLiteral("OP-1234"));
    _vehicle = _fixture.connectScriptedVehicle(MAV_PROTOCOL_CAPABILITY_MAVLINK2, true);
    QVERIFY(_vehicle);
    _peer = _fixture.peer();
    _manager = _vehicle->remoteIdManager();
    QVERIFY(_manager);
    // Sending must already run here. A failed check in init() keeps Qt Test from running the test
    // function, so the tests can rely on these pointers.
    QVERIFY(_manager->sending());
}

void TestVyrRemoteIdManager::cleanup()
{
    // The fixture goes first, because its toolbox was given the plugin and may use it until torn
    // down.
    _fixture.tearDown();
    _plugin.reset();
    _vehicle = nullptr;
    _manager = nullptr;
}

TestVyrRemoteIdManager::Tick TestVyrRemoteIdManager::tick()
{
    // Failures come back as an empty Tick, since QVERIFY returns without a value and can't be used
    // in a function that returns one. Callers notice through their own comparisons: zero counts,
    // or an altitude of 0 where 500 or -1000 is expected.
    Tick result;
    // Takes in what is still waiting from before, so that it lands in the "before" totals and not
    // in this tick's.
    _peer->processPendingDatagrams();
    const int selfIdsBefore = _peer->receivedCount(MAVLINK_MSG_ID_OPEN_DRONE_ID_SELF_ID);
    const int systemsBefore = _peer->receivedCount(MAVLINK_MSG_ID_OPEN_DRONE_ID_SYSTEM);
    const int updatesBefore = _peer->receivedCount(MAVLINK_MSG_ID_OPEN_DRONE_ID_SYSTEM_UPDATE);
    const int operatorsBefore = _peer->receivedCount(MAVLINK_MSG_ID_OPEN_DRONE_ID_OPERATOR_ID);

    // The send timer runs on the fixture clock, so a simulated second passes without a real wait.
    _fixture.clock.advance(VyrRemoteIdManager::kIntervalMSecs);
    if (!_fixture.flushLinkWrites()) {
        return result;
    }
    // SELF_ID is the tick's last message.
    if (!_peer->waitForMessage(MAVLINK_MSG_ID_OPEN_DRONE_ID_SELF_ID, selfIdsBefore + 1, 30000)) {
        return result;
    }
    // With SELF_ID in, the tick's other messages have been received too, so the differences are
    // complete.
    result.selfIds       = _peer->receivedCount(MAVLINK_MSG_ID_OPEN_DRONE_ID_SELF_ID) - selfIdsBefore;
    result.systems       = _peer->receivedCount(MAVLINK_MSG_ID_OPEN_DRONE_ID_SYSTEM) - systemsBefore;
    result.systemUpdates = _peer->receivedCount(MAVLINK_MSG_ID_OPEN_DRONE_ID_SYSTEM_UPDATE) - updatesBefore;
    result.operatorIds   = _peer->receivedCount(MAVLINK_MSG_ID_OPEN_DRONE_ID_OPERATOR_ID) - operatorsBefore;
    // The totals before the tick double as list indexes: with 3 updates before, index 3 is the
    // first new one. value() gives an empty message instead of failing when the tick brought
    // neither kind.
    result.last = result.systems ? _peer->received(MAVLINK_MSG_ID_OPEN_DRONE_ID_SYSTEM).last()
                                 : _peer->received(MAVLINK_MSG_ID_OPEN_DRONE_ID_SYSTEM_UPDATE).value(updatesBefore);
    return result;
}

void TestVyrRemoteIdManager::reportPosition(double lat, double lon, double alt)
{
    // The timestamp is real time, not the fixture clock's, which init() puts at 2024.
    // QGeoPositionInfo counts as valid only with a valid timestamp and coordinate.
    QGeoPositionInfo info(QGeoCoordinate(lat, lon, alt), QDateTime::currentDateTimeUtc());
    info.setAttribute(QGeoPositionInfo::HorizontalAccuracy, 2.0);
    _plugin->source->report(info);
}

void TestVyrRemoteIdManager::positionOf(const mavlink_message_t& message, int32_t* lat, int32_t* lon, float* alt)
{
    if (message.msgid == MAVLINK_MSG_ID_OPEN_DRONE_ID_SYSTEM) {
        mavlink_open_drone_id_system_t system;
        mavlink_msg_open_drone_id_system_decode(&message, &system);
        *lat = system.operator_latitude;
        *lon = system.operator_longitude;
        *alt = system.operator_altitude_geo;
    } else {
        mavlink_open_drone_id_system_update_t update;
        mavlink_msg_open_drone_id_system_update_decode(&message, &update);
        *lat = update.operator_latitude;
        *lon = update.operator_longitude;
        *alt = update.operator_altitude_geo;
    }
}

void TestVyrRemoteIdManager::sendCycle()
{
    // Ten ticks hold exactly two SYSTEM messages at a period of five, whichever tick the cycle
    // starts on.
    QList<int> systemTicks;
    for (int i = 0; i < 10; ++i) {
        // A new report before every tick keeps ageing out of this test.
        reportPosition(47.5, 8.5, 500);
        const Tick t = tick();
        QCOMPARE(t.selfIds, 1);
        QCOMPARE(t.operatorIds, 1);
        QCOMPARE(t.systems + t.systemUpdates, 1);
        if (t.systems) {
            systemTicks.append(i);
        }
        QCOMPARE(int(t.last.compid), int(VyrRemoteIdManager::kComponentId));
        QCOMPARE(int(t.last.sysid), _fixture.protocol()->systemId());
        int32_t lat = 0;
        int32_t lon = 0;
        float   alt = 0;
        positionOf(t.last, &lat, &lon, &alt);
        // Degrees times 1e7: 47.5 becomes 475000000 and 8.5 becomes 85000000.
        QCOMPARE(lat, 475000000);
        QCOMPARE(lon, 85000000);
        QCOMPARE(alt, 500.0f);
    }
    // SYSTEM every fifth second, SYSTEM_UPDATE in the four between.
    QCOMPARE(systemTicks.count(), 2);
    QCOMPARE(systemTicks[1] - systemTicks[0], 5);

    mavlink_open_drone_id_system_t system;
    mavlink_msg_open_drone_id_system_decode(&_peer->received(MAVLINK_MSG_ID_OPEN_DRONE_ID_SYSTEM).last(), &system);
    // SYSTEM counts seconds from 2019-01-01 UTC, not from 1970; 2024-01-01 is 157766400. The clock
    // is read after the tenth tick, so the last SYSTEM must carry that tick's second.
    const uint32_t expected = uint32_t((_fixture.clock.currentMSecsSinceEpoch() - Q_INT64_C(1546300800000)) / 1000);
    QCOMPARE(system.timestamp, expected);
    QCOMPARE(int(system.area_count), 1);
    // -1000 stands for an unknown altitude, as in the placeholder position.
    QCOMPARE(system.area_ceiling, -1000.0f);
    QCOMPARE(int(system.target_system), 0);
    QCOMPARE(int(system.operator_location_type), 1);
}

void TestVyrRemoteIdManager::agedLivePositionIsPlaceholder()
{
    // The only report in this test. It must serve ten ticks, after which the manager may no longer
    // pass it on as the operator's position.
    reportPosition(47.5, 8.5, 500);
    for (int i = 1; i <= 10; ++i) {
        const Tick t = tick();
        int32_t lat = 0;
        int32_t lon = 0;
        float   alt = 0;
        positionOf(t.last, &lat, &lon, &alt);
        QCOMPARE(lat, 475000000);
        QCOMPARE(alt, 500.0f);
    }
    // The eleventh send after the last position: the "unknown" placeholder.
    for (int i = 0; i < 6; ++i) {
        // Six ticks are more than one five-tick cycle, so the placeholder is checked in both
        // SYSTEM and SYSTEM_UPDATE.
        const Tick t = tick();
        // Starting at -1 makes sure that the expected 0 was read from the message.
        int32_t lat = -1;
        int32_t lon = -1;
        float   alt = 0;
        positionOf(t.last, &lat, &lon, &alt);
        QCOMPARE(lat, 0);
        QCOMPARE(lon, 0);
        QCOMPARE(alt, -1000.0f);
    }
}

void TestVyrRemoteIdManager::fixedPosition_data()
{
    QTest::addColumn<int>("classification");
    QTest::addColumn<int>("categoryEu");
    QTest::addColumn<int>("classEu");
    // Classification 0 must send category and class as 0, although the test stores 2 and 3 for
    // both rows.
    QTest::newRow("undeclared") << 0 << 0 << 0;
    QTest::newRow("EU")         << 1 << 2 << 3;
}

void TestVyrRemoteIdManager::fixedPosition()
{
    QFETCH(int, classification);
    QFETCH(int, categoryEu);
    QFETCH(int, classEu);

    // Type 2 takes the position from the settings. No live position is reported here, so the
    // values below can come from nowhere else.
    settings()->operatorLocationType()->setRawValue(2);
    settings()->fixedOperatorPositionLatitude()->setRawValue(47.5);
    settings()->fixedOperatorPositionLongitude()->setRawValue(-8.25);
    settings()->fixedOperatorPositionAltitude()->setRawValue(12.345);
    settings()->openDroneIdClassificationType()->setRawValue(classification);
    settings()->openDroneIdCategoryEU()->setRawValue(2);
    settings()->openDroneIdClassEU()->setRawValue(3);

    bool sawSystem = false;
    for (int i = 0; i < 5; ++i) {
        const Tick t = tick();
        int32_t lat = 0;
        int32_t lon = 0;
        float   alt = 0;
        positionOf(t.last, &lat, &lon, &alt);
        QCOMPARE(lat, 475000000);
        QCOMPARE(lon, -82500000);
        // 12.345 goes out with two decimals, as 12.35. QCOMPARE tolerates only a relative
        // difference of about 1e-5 for floats, so an unrounded 12.345 would fail.
        QCOMPARE(alt, 12.35f);
        // Only SYSTEM carries the location type and the EU fields; SYSTEM_UPDATE has just the
        // position to check.
        if (t.systems) {
            sawSystem = true;
            mavlink_open_drone_id_system_t system;
            mavlink_msg_open_drone_id_system_decode(&t.last, &system);
            QCOMPARE(int(system.operator_location_type), 2);
            QCOMPARE(int(system.classification_type), classification);
            QCOMPARE(int(system.category_eu), categoryEu);
            QCOMPARE(int(system.class_eu), classEu);
        }
    }
    // Five ticks must contain one SYSTEM. Without this check the test could pass with the EU
    // fields never compared.
    QVERIFY(sawSystem);
}

void TestVyrRemoteIdManager::textsCutAtCharacterEdge_data()
{
    QTest::addColumn<QString>("operatorId");
    QTest::addColumn<QByteArray>("operatorBytes");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QByteArray>("descriptionBytes");

    QTest::newRow("short") << "OP-1" << QByteArray("OP-1") << "Survey" << QByteArray("Survey");
    // The limits are 20 bytes for the operator ID and 23 for the description: 25 letters keep 20,
    // 30 digits keep 23.
    QTest::newRow("ASCII too long")
        << "ABCDEFGHIJKLMNOPQRSTUVWXY" << QByteArray("ABCDEFGHIJKLMNOPQRST")
        << "123456789012345678901234567890" << QByteArray("12345678901234567890123");
    // Two-byte characters: byte 21 and byte 24 would start the next character's second half.
    QTest::newRow("two-byte characters")
        << "A" + QString(10, QChar(0x00E9)) << ("A" + QString(9, QChar(0x00E9)).toUtf8())
        << QString(12, QChar(0x00FC)) << QString(11, QChar(0x00FC)).toUtf8();
    // A three-byte character across the edge is left out whole.
    QTest::newRow("three-byte character")
        << "ABCDEFGHIJKLMNOPQR" + QString(QChar(0x20AC)) << QByteArray("ABCDEFGHIJKLMNOPQR")
        << "1234567890123456789012" + QString(QChar(0x20AC)) << QByteArray("1234567890123456789012");
}

void TestVyrRemoteIdManager::textsCutAtCharacterEdge()
{
    QFETCH(QString, operatorId);
    QFETCH(QByteArray, operatorBytes);
    QFETCH(QString, description);
    QFETCH(QByteArray, descriptionBytes);

    settings()->openDroneIdOperatorId()->setRawValue(operatorId);
    // Makes SELF_ID carry the custom text instead of a selected option.
    settings()->isCustomDescription()->setRawValue(true);
    settings()->customDescription()->setRawValue(description);
    settings()->descriptionType()->setRawValue(1);
    QCOMPARE(tick().operatorIds, 1);

    mavlink_open_drone_id_operator_id_t op;
    mavlink_msg_open_drone_id_operator_id_decode(&_peer->received(MAVLINK_MSG_ID_OPEN_DRONE_ID_OPERATOR_ID).last(), &op);
    // A text that fills its field has no terminating zero, so the length search is bounded by the
    // field size.
    QCOMPARE(QByteArray(op.operator_id, int(sizeof(op.operator_id))).left(int(qstrnlen(op.operator_id, sizeof(op.operator_id)))),
             operatorBytes);
    mavlink_open_drone_id_self_id_t self;
    mavlink_msg_open_drone_id_self_id_decode(&_peer->received(MAVLINK_MSG_ID_OPEN_DRONE_ID_SELF_ID).last(), &self);
    QCOMPARE(QByteArray(self.description, int(sizeof(self.description))).left(int(qstrnlen(self.description, sizeof(self.description)))),
             descriptionBytes);
    QCOMPARE(int(self.description_type), 1);
    // What was cut is still whole UTF-8.
    QVERIFY(QString::fromUtf8(descriptionBytes).toUtf8() == descriptionBytes);
}

void TestVyrRemoteIdManager::emptyOperatorIdIsNotSent()
{
    // An empty ID drops OPERATOR_ID alone; the other two messages of the tick still go out.
    settings()->openDroneIdOperatorId()->setRawValue(QString());
    const Tick t = tick();
    QCOMPARE(t.operatorIds, 0);
    QCOMPARE(t.selfIds, 1);
    QCOMPARE(t.systems + t.systemUpdates, 1);
}

void TestVyrRemoteIdManager::transmitterReports()
{
    QVERIFY(!_manager->available());
    QCOMPARE(_manager->armStatusFactStr(), QString());
    QCOMPARE(_manager->armStatusColorIndicator(), VyrRemoteIdManager::TimedOutColor);
    // Created before the first report, to count the change to available and show that the later
    // reports don't repeat it.
    QSignalSpy availableSpy(_manager, &VyrRemoteIdManager::availableChanged);

    // The 1 shows up as the ID type "Serial Number" and the 2 as the aircraft type.
    _peer->sendOpenDroneIdBasicId(1, 2, QByteArray("SN-0042"));
    QTRY_COMPARE(_manager->uasIdFact()->rawValue().toString(), QStringLiteral("SN-0042"));
    QCOMPARE(_manager->idTypeFact()->enumStringValue(), QStringLiteral("Serial Number"));
    QCOMPARE(_manager->uaTypeFact()->enumStringValue(), QStringLiteral("Helicopter or Multirotor"));
    QVERIFY(_manager->available());
    QCOMPARE(availableSpy.count(), 1);

    // A full 20-byte id has no terminating zero.
    _peer->sendOpenDroneIdBasicId(1, 2, QByteArray("ABCDEFGHIJKLMNOPQRST"));
    QTRY_COMPARE(_manager->uasIdFact()->rawValue().toString(), QStringLiteral("ABCDEFGHIJKLMNOPQRST"));

    _peer->sendOpenDroneIdArmStatus(1, QByteArray("No GPS fix"));
    QTRY_COMPARE(_manager->armStatusErrorFact()->rawValue().toString(), QStringLiteral("No GPS fix"));
    QCOMPARE(_manager->armStatusFactStr(), QStringLiteral("Pre Arm Fail Generic"));
    QCOMPARE(_manager->armStatusColorIndicator(), VyrRemoteIdManager::FailedColor);

    _peer->sendOpenDroneIdArmStatus(0, QByteArray());
    QTRY_COMPARE(_manager->armStatusColorIndicator(), VyrRemoteIdManager::GoodToArmColor);
    QCOMPARE(_manager->armStatusFactStr(), QStringLiteral("Good To Arm"));
    // A good status must also clear the error text of the failed one before it.
    QCOMPARE(_manager->armStatusErrorFact()->rawValue().toString(), QString());
    QCOMPARE(availableSpy.count(), 1);
}

void TestVyrRemoteIdManager::armStatusTimesOut()
{
    _peer->sendOpenDroneIdArmStatus(0, QByteArray());
    QTRY_COMPARE(_manager->armStatusColorIndicator(), VyrRemoteIdManager::GoodToArmColor);
    // Created once the indicator is good, so that change isn't counted.
    QSignalSpy colorSpy(_manager, &VyrRemoteIdManager::armStatusColorIndicatorChanged);
    for (int i = 1; i <= 4; ++i) {
        tick();
        QCOMPARE(_manager->armStatusColorIndicator(), VyrRemoteIdManager::GoodToArmColor);
    }
    // The colour is computed when asked for and already shows the timeout here, while the signal
    // follows one tick later.
    tick();
    QCOMPARE(_manager->armStatusColorIndicator(), VyrRemoteIdManager::TimedOutColor);     // fifth tick
    QCOMPARE(colorSpy.count(), 0);
    tick();
    QCOMPARE(colorSpy.count(), 1);      // signalled from the sixth tick on, every tick
    tick();
    QCOMPARE(colorSpy.count(), 2);
}

void TestVyrRemoteIdManager::disablingStopsEverything()
{
    _peer->sendOpenDroneIdBasicId(1, 2, QByteArray("SN-0042"));
    QTRY_COMPARE(_manager->uasIdFact()->rawValue().toString(), QStringLiteral("SN-0042"));

    settings()->enableRemoteID()->setRawValue(false);
    QVERIFY(!_manager->sending());
    // Messages sent before disabling may still be waiting. They are read first and then cleared,
    // or they would count as sent while disabled.
    _peer->processPendingDatagrams();
    _peer->clearReceived();
    // Three seconds would be three sends if the timer still ran.
    _fixture.clock.advance(3000);
    QVERIFY(_fixture.flushLinkWrites());
    QVERIFY(_peer->noMessageWithin(MAVLINK_MSG_ID_OPEN_DRONE_ID_SELF_ID, 100));
    QCOMPARE(_peer->receivedCount(MAVLINK_MSG_ID_OPEN_DRONE_ID_SYSTEM_UPDATE), 0);

    // Reports are ignored while disabled; the facts stay.
    _peer->sendOpenDroneIdArmStatus(0, QByteArray());
    // Differs from the first report in types and ID, so accepting it would show in the ID fact.
    _peer->sendOpenDroneIdBasicId(3, 4, QByteArray("OTHER"));
    _peer->sendHeartbeat();
    QVERIFY(_fixture.flushLinkWrites());
    // Something that must not happen can't be polled for, so the test gives the reports a fixed
    // time to arrive.
    QTest::qWait(100);
    QCOMPARE(_manager->uasIdFact()->rawValue().toString(), QStringLiteral("SN-0042"));
    QCOMPARE(_manager->armStatusFactStr(), QString());

    // Enabled again: sending resumes with the arm indicator timed out.
    settings()->enableRemoteID()->setRawValue(true);
    QVERIFY(_manager->sending());
    // The good status sent while disabled leaves no trace in the indicator.
    QCOMPARE(_manager->armStatusColorIndicator(), VyrRemoteIdManager::TimedOutColor);
    QCOMPARE(tick().selfIds, 1);
}

void TestVyrRemoteIdManager::descriptionOptions()
{
    Fact* selected = settings()->seletedDescriptionFromOptions();
    // A value outside the list, so that saving the options has to replace it with the first one.
    selected->setRawValue(QStringLiteral("Not an option"));
    // Saving refreshes the offered list by itself; the repeated line is offered once.
    QVERIFY(settings()->saveFlightDescriptionOptionsStr(QStringLiteral("Survey flight\nSurvey flight\nTest flight")));
    QCOMPARE(selected->enumStrings(), QStringList({ QStringLiteral("Survey flight"), QStringLiteral("Test flight") }));
    QCOMPARE(selected->rawValue().toString(), QStringLiteral("Survey flight"));

    // A selection among the options stays, and is what SELF_ID carries.
    selected->setRawValue(QStringLiteral("Test flight"));
    // Building the list again must not reset a selection that is still offered.
    _manager->populateFlightDescOptions();
    QCOMPARE(selected->rawValue().toString(), QStringLiteral("Test flight"));
    settings()->isCustomDescription()->setRawValue(false);
    QCOMPARE(tick().selfIds, 1);
    mavlink_open_drone_id_self_id_t self;
    mavlink_msg_open_drone_id_self_id_decode(&_peer->received(MAVLINK_MSG_ID_OPEN_DRONE_ID_SELF_ID).last(), &self);
    QCOMPARE(QByteArray(self.description, int(qstrnlen(self.description, sizeof(self.description)))), QByteArray("Test flight"));
}

void TestVyrRemoteIdManager::offeredAsBroadcast_data()
{
    // The stored options text (as an earlier version may have stored it) and what is offered.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("offered");
    QTest::newRow("carriage returns") << "Survey flight\r\nTest flight\r\n" << QStringList{ "Survey flight", "Test flight" };
    QTest::newRow("blank lines") << "\n  \nMapping\n\n\t\n" << QStringList{ "Mapping" };
    // Lines are trimmed before they are compared, so these three count as one.
    QTest::newRow("trimmed repeats") << " Mapping\nMapping \n\tMapping" << QStringList{ "Mapping" };
    // A line that wouldn't fit the 23-byte description isn't offered at all, rather than being
    // cut. "Pipeline inspection 123" is exactly 23 bytes and stays.
    QTest::newRow("46 bytes left out") << "Pipeline inspection along the northern ridge\nPipeline inspection 123"
                                       << QStringList{ "Pipeline inspection 123" };
}

void TestVyrRemoteIdManager::offeredAsBroadcast()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, offered);
    Fact* selected = settings()->seletedDescriptionFromOptions();
    // Written straight to the fact, without the save function, so the text reaches the manager
    // unprepared and populateFlightDescOptions() has to sort it out.
    settings()->flightDescriptionOptions()->setRawValue(stored);
    _manager->populateFlightDescOptions();
    QCOMPARE(selected->enumStrings(), offered);
    QCOMPARE(selected->rawValue().toString(), offered.first());

    // What is picked is what SELF_ID carries, whole.
    settings()->isCustomDescription()->setRawValue(false);
    QCOMPARE(tick().selfIds, 1);
    mavlink_open_drone_id_self_id_t self;
    mavlink_msg_open_drone_id_self_id_decode(&_peer->received(MAVLINK_MSG_ID_OPEN_DRONE_ID_SELF_ID).last(), &self);
    // The 23-byte option fills the field without a terminating zero, hence the bounded length here
    // as well.
    QCOMPARE(QByteArray(self.description, int(qstrnlen(self.description, sizeof(self.description)))), offered.first().toUtf8());
}

// A QCoreApplication is enough: the tests need an event loop but no display. The moc file is
// included below because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestVyrRemoteIdManager)
#include "tst_VyrRemoteIdManager.moc"
