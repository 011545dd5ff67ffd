#include "GPSManager.h"
#include "GPSProvider.h"
#include "MockUbxReceiver.h"
#include "MockVehiclePeer.h"
#include "ProtocolTimeSource.h"
#include "RTKSettings.h"
#include "SerialTestLine.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

using Generation = MockUbxReceiver::Generation;
using KeyValues = MockUbxReceiver::KeyValues;

constexpr uint16_t kNavPvt    = UbxFraming::messageId(0x01, 0x07);
constexpr uint16_t kNavSvin   = UbxFraming::messageId(0x01, 0x3B);
constexpr uint16_t kCfgValset = UbxFraming::messageId(0x06, 0x8A);
constexpr uint32_t kTmodeMode = 0x20030001;
constexpr uint32_t kTmodeFixedPosAcc = 0x4003000F;
constexpr uint32_t kTmodeSvinAccLimit = 0x40030011;
constexpr uint32_t kTmodeSvinMinDur = 0x40030010;

/// The value of @p key in the last CFG-VALSET that set it; -1 when none did.
qint64 lastValue(const MockUbxReceiver& receiver, uint32_t key)
{
    qint64 value = -1;
    for (const MockUbxReceiver::Message& message : receiver.messagesOf(kCfgValset)) {
        KeyValues items;
        if (MockUbxReceiver::decodeValset(message.payload, items)) {
            for (const auto& item : items) {
                if (item.first == key) {
                    value = item.second;
                }
            }
        }
    }
    return value;
}

QByteArray navPvt()
{
    QByteArray p(92, '\0');
    p[21] = 0x01;
    p[20] = 3;
    return p;
}

} // namespace

// The RTK base station end to end: GPSManager's provider thread opens a pseudo-terminal on which
// a scripted u-blox receiver plays, configures it, and the RTCM frames it then sends reach a
// scripted vehicle on loopback UDP as GPS_RTCM_DATA.
class tst_GPSManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void boardNameSelectsDriver_data();
    void boardNameSelectsDriver();
    void surveyInThenRtcmToTheVehicle();
    void fixedBaseFromSettings();
    void unplugEndsTheConnection();
    void secondConnectReplacesTheFirst();

private:
    GPSManager* gps() const { return _fixture.toolbox()->gpsManager(); }
    RTKSettings* rtk() const { return _fixture.toolbox()->settingsManager()->rtkSettings(); }

    VehicleTestFixture _fixture;
};

void tst_GPSManager::init()
{
    _fixture.setUp();
    // The provider thread runs its driver on real time.
    ProtocolTimeSource::setInstance(nullptr);
}

void tst_GPSManager::cleanup()
{
    gps()->disconnectGPS();
    _fixture.tearDown();
}

void tst_GPSManager::boardNameSelectsDriver_data()
{
    QTest::addColumn<QString>("boardName");
    QTest::addColumn<int>("type");
    QTest::newRow("Septentrio") << "Septentrio RTK GPS" << int(GPSProvider::GPSType::Septentrio);
    QTest::newRow("trimble in capitals") << "TRIMBLE MB-TWO" << int(GPSProvider::GPSType::Trimble);
    QTest::newRow("u-blox") << "U-blox RTK GPS" << int(GPSProvider::GPSType::UBlox);
    QTest::newRow("anything else") << "RTK GPS" << int(GPSProvider::GPSType::UBlox);
}

void tst_GPSManager::boardNameSelectsDriver()
{
    QFETCH(QString, boardName);
    QFETCH(int, type);
    QCOMPARE(GPSManager::receiverTypeForBoard(boardName), type);
}

void tst_GPSManager::surveyInThenRtcmToTheVehicle()
{
    MockVehiclePeer* peer = _fixture.addLinkWithPeer();
    QVERIFY(peer);
    QVERIFY(_fixture.connectPeer(*peer, 30000));
    peer->clearReceived();

    SerialTestLine line;
    QVERIFY(line.isValid());
    MockUbxReceiver receiver(line, Generation::Generation9, 38400);
    const QByteArray shortFrame = MockUbxReceiver::makeRtcmFrame(100, 0x10);
    const QByteArray longFrame = MockUbxReceiver::makeRtcmFrame(300, 0x20);
    receiver.setRtcmStartBytes(shortFrame + longFrame);

    QSignalSpy connects(gps(), &GPSManager::onConnect);
    QSignalSpy surveys(gps(), &GPSManager::surveyInStatus);
    gps()->connectGPS(line.slavePath(), QStringLiteral("U-blox RTK GPS"));
    QCOMPARE(connects.count(), 1);
    QVERIFY(gps()->connected());

    // Configured: the survey-in with the default settings (2 m, 180 s) was set up.
    QTRY_VERIFY_WITH_TIMEOUT(lastValue(receiver, kTmodeMode) == 1, 30000);
    QCOMPARE(lastValue(receiver, kTmodeSvinAccLimit), qint64(20000));
    QCOMPARE(lastValue(receiver, kTmodeSvinMinDur), qint64(180));

    receiver.sendUbx(kNavSvin, MockUbxReceiver::navSvin(30, 427000000, 64000000, 467000000, 0, 0, 0, 25000, false, true));
    receiver.sendUbx(kNavPvt, navPvt());
    QTRY_VERIFY_WITH_TIMEOUT(surveys.count() >= 1, 30000);
    QCOMPARE(surveys.first().at(1).toFloat(), 2500.0f);
    QCOMPARE(surveys.first().at(5).toBool(), false);
    QCOMPARE(surveys.first().at(6).toBool(), true);

    receiver.sendUbx(kNavSvin, MockUbxReceiver::navSvin(200, 427000000, 64000000, 467000000, 0, 0, 0, 15000, true, false));
    receiver.sendUbx(kNavPvt, navPvt());
    QVERIFY(peer->waitForMessage(MAVLINK_MSG_ID_GPS_RTCM_DATA, 3, 30000));
    QByteArray joined;
    for (const mavlink_message_t& message : peer->received(MAVLINK_MSG_ID_GPS_RTCM_DATA)) {
        mavlink_gps_rtcm_data_t record;
        mavlink_msg_gps_rtcm_data_decode(&message, &record);
        joined.append(reinterpret_cast<const char*>(record.data), record.len);
    }
    QCOMPARE(joined, shortFrame + longFrame);
    QCOMPARE(surveys.last().at(5).toBool(), true);
    QCOMPARE(surveys.last().at(6).toBool(), false);
}

void tst_GPSManager::fixedBaseFromSettings()
{
    rtk()->useFixedBasePosition()->setRawValue(true);
    rtk()->fixedBasePositionLatitude()->setRawValue(47.25);
    rtk()->fixedBasePositionLongitude()->setRawValue(8.5);
    rtk()->fixedBasePositionAltitude()->setRawValue(500.0);
    rtk()->fixedBasePositionAccuracy()->setRawValue(0.5);

    SerialTestLine line;
    QVERIFY(line.isValid());
    MockUbxReceiver receiver(line, Generation::Generation9, 115200);
    gps()->connectGPS(line.slavePath(), QStringLiteral("U-blox RTK GPS"));
    QTRY_VERIFY_WITH_TIMEOUT(lastValue(receiver, kTmodeMode) == 2, 30000);
    // 0.5 m reaches the driver as 500 mm and the receiver in 0.1 mm.
    QCOMPARE(lastValue(receiver, kTmodeFixedPosAcc), qint64(5000));
}

void tst_GPSManager::unplugEndsTheConnection()
{
    SerialTestLine line;
    QVERIFY(line.isValid());
    MockUbxReceiver receiver(line, Generation::Generation9, 38400);
    QSignalSpy disconnects(gps(), &GPSManager::onDisconnect);
    gps()->connectGPS(line.slavePath(), QStringLiteral("U-blox RTK GPS"));
    QTRY_VERIFY_WITH_TIMEOUT(lastValue(receiver, kTmodeMode) == 1, 30000);

    line.unplug();
    QTRY_COMPARE_WITH_TIMEOUT(disconnects.count(), 1, 30000);
    QVERIFY(!gps()->connected());
    // The link manager's later hand-back reports nothing twice.
    gps()->disconnectGPS();
    QCOMPARE(disconnects.count(), 1);
}

void tst_GPSManager::secondConnectReplacesTheFirst()
{
    SerialTestLine first;
    SerialTestLine second;
    QVERIFY(first.isValid() && second.isValid());
    MockUbxReceiver firstReceiver(first, Generation::Generation9, 38400);
    MockUbxReceiver secondReceiver(second, Generation::Generation9, 38400);
    QSignalSpy connects(gps(), &GPSManager::onConnect);
    QSignalSpy disconnects(gps(), &GPSManager::onDisconnect);

    gps()->connectGPS(first.slavePath(), QStringLiteral("U-blox RTK GPS"));
    QTRY_VERIFY_WITH_TIMEOUT(!firstReceiver.messages().isEmpty(), 30000);
    gps()->connectGPS(second.slavePath(), QStringLiteral("U-blox RTK GPS"));
    QCOMPARE(connects.count(), 2);
    QCOMPARE(disconnects.count(), 1);
    QCOMPARE(gps()->connectedDevice(), second.slavePath());

    // The second receiver is configured; the first hears nothing more.
    const int heardByFirst = firstReceiver.messages().size();
    QTRY_VERIFY_WITH_TIMEOUT(lastValue(secondReceiver, kTmodeMode) == 1, 30000);
    QCOMPARE(firstReceiver.messages().size(), heardByFirst);
    // No late end of the first thread takes the new connection down.
    QCoreApplication::processEvents();
    QCOMPARE(disconnects.count(), 1);
    QVERIFY(gps()->connected());
}

QTEST_MAIN(tst_GPSManager)
#include "tst_GPSManager.moc"
