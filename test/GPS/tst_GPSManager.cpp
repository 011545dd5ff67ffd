#include "GPSManager.h"
#include "GPSDriverSBF.h"
#include "GPSProvider.h"
#include "MockAshtechReceiver.h"
#include "MockSbfReceiver.h"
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
    void septentrioBase();
    void trimbleBase();
    void unplugEndsTheConnection();
    void secondConnectReplacesTheFirst();
    void unplugDuringConfigurationEndsTheThread();
    void busyThreadIsHandedItsOwnDeletion();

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

/// The GPS_RTCM_DATA bytes the peer received, joined.
static QByteArray rtcmBytes(const MockVehiclePeer& peer)
{
    QByteArray joined;
    for (const mavlink_message_t& message : peer.received(MAVLINK_MSG_ID_GPS_RTCM_DATA)) {
        mavlink_gps_rtcm_data_t record;
        mavlink_msg_gps_rtcm_data_decode(&message, &record);
        joined.append(reinterpret_cast<const char*>(record.data), record.len);
    }
    return joined;
}

void tst_GPSManager::septentrioBase()
{
    MockVehiclePeer* peer = _fixture.addLinkWithPeer();
    QVERIFY(peer);
    QVERIFY(_fixture.connectPeer(*peer, 30000));
    peer->clearReceived();

    SerialTestLine line;
    QVERIFY(line.isValid());
    MockSbfReceiver receiver(line);
    QSignalSpy satellites(gps(), &GPSManager::satelliteUpdate);
    gps()->connectGPS(line.slavePath(), QStringLiteral("Septentrio RTK GPS"));
    QTRY_VERIFY_WITH_TIMEOUT(receiver.commands().size() >= 13, 30000);
    QCOMPARE(receiver.commands().first(), QByteArray("setCOMSettings, COM1, baud115200\n"));
    QCOMPARE(receiver.commands().at(1), QByteArray("setSBFOutput, all, COM1, none, off\n"));
    QCOMPARE(receiver.commands().last(), QByteArray("setFileNaming, DSK1, , 'ra4vavu'\n"));
    QCOMPARE(line.lineBaudRate(), 115200);

    // Once configured (after the last reply window), blocks and corrections flow; what comes
    // before is read as command replies. Sent until the first frame is through.
    const QByteArray frame = MockUbxReceiver::makeRtcmFrame(60, 0x31);
    const QByteArray pvt = MockSbfReceiver::block(GPSDriverSBF::kBlockPVTGeodetic,
        MockSbfReceiver::pvtGeodeticBody(4, 0, 0.8, 0.15, 500, 48, 0, 0, 0, 0, 12, 10, 10, 1000, 2300));
    auto through = [&] {
        if (!peer->received(MAVLINK_MSG_ID_GPS_RTCM_DATA).isEmpty()) {
            return true;
        }
        receiver.send(frame + pvt);
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(through(), 30000);
    QCOMPARE(rtcmBytes(*peer).left(frame.size()), frame);
    QTRY_VERIFY_WITH_TIMEOUT(!satellites.isEmpty(), 30000);
    QCOMPARE(satellites.first().at(0).toInt(), 12);
    QVERIFY(gps()->connected());
}

void tst_GPSManager::trimbleBase()
{
    MockVehiclePeer* peer = _fixture.addLinkWithPeer();
    QVERIFY(peer);
    QVERIFY(_fixture.connectPeer(*peer, 30000));
    peer->clearReceived();

    SerialTestLine line;
    QVERIFY(line.isValid());
    MockAshtechReceiver receiver(line, "MB2,0001", 'A');
    QSignalSpy surveys(gps(), &GPSManager::surveyInStatus);
    gps()->connectGPS(line.slavePath(), QStringLiteral("Trimble RTK GPS"));
    // Configured at the requested 115200: the MB-Two reports a survey-in waiting for a position.
    QTRY_VERIFY_WITH_TIMEOUT(surveys.count() >= 1, 30000);
    QCOMPARE(receiver.commands().first(), QByteArray("$PASHQ,PRT\r\n"));
    QVERIFY(receiver.commands().contains("$PASHS,NME,POS,A,ON,0.05\r\n"));

    const QByteArray position = MockAshtechReceiver::sentence(
        "PASHR,POS,13,17,120000.00,4723.86452,N,00832.73564,E,488.120,,90.0,1.0,0.0,1.2,0.8,1.1,0.6,P1");
    receiver.send(position);
    QTRY_VERIFY_WITH_TIMEOUT(receiver.commands().contains("$PASHS,POS,AVG,180\r\n"), 30000);
    receiver.send(MockAshtechReceiver::sentence("PASHR,RECEIPT,POS,AVG,FINISHED,1,4723.86452,N,00832.73564,E,488.5"));
    QTRY_VERIFY_WITH_TIMEOUT(receiver.commands().contains("$PASHS,RT3,1087,A,ON,1\r\n"), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(surveys.last().at(5).toBool(), 30000);

    const QByteArray frame = MockUbxReceiver::makeRtcmFrame(90, 0x24);
    receiver.send(frame + position);
    QTRY_COMPARE_WITH_TIMEOUT(rtcmBytes(*peer), frame, 30000);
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

    // The second receiver is configured; the first hears nothing more. What the first thread
    // wrote before it ended may still be on its way through the line: counted once the line has
    // delivered it all and the first port is closed.
    QTRY_VERIFY_WITH_TIMEOUT(first.hostClosed(), 30000);
    const int heardByFirst = firstReceiver.messages().size();
    QTRY_VERIFY_WITH_TIMEOUT(lastValue(secondReceiver, kTmodeMode) == 1, 30000);
    QCOMPARE(firstReceiver.messages().size(), heardByFirst);
    // No late end of the first thread takes the new connection down.
    QCoreApplication::processEvents();
    QCOMPARE(disconnects.count(), 1);
    QVERIFY(gps()->connected());
}

void tst_GPSManager::unplugDuringConfigurationEndsTheThread()
{
    // A receiver that never answers: the driver searches the baud rates.
    SerialTestLine line;
    QVERIFY(line.isValid());
    MockUbxReceiver receiver(line, Generation::Generation9, 4800);
    QSignalSpy disconnects(gps(), &GPSManager::onDisconnect);
    gps()->connectGPS(line.slavePath(), QStringLiteral("U-blox RTK GPS"));
    QTRY_VERIFY_WITH_TIMEOUT(!receiver.messages().isEmpty() || !line.written().isEmpty(), 30000);
    line.unplug();
    // The failed configuration on a port that is gone ends the thread, no endless retries.
    QTRY_COMPARE_WITH_TIMEOUT(disconnects.count(), 1, 30000);
    QVERIFY(!gps()->connected());
}

void tst_GPSManager::busyThreadIsHandedItsOwnDeletion()
{
    // A silent receiver keeps the thread in its baud search (5 x 520 ms) beyond the stop wait.
    SerialTestLine line;
    QVERIFY(line.isValid());
    MockUbxReceiver receiver(line, Generation::Generation9, 4800);
    QSignalSpy connects(gps(), &GPSManager::onConnect);
    QSignalSpy disconnects(gps(), &GPSManager::onDisconnect);
    gps()->connectGPS(line.slavePath(), QStringLiteral("U-blox RTK GPS"));
    QTRY_VERIFY_WITH_TIMEOUT(!line.written().isEmpty(), 30000);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Failed to wait for GPS thread exit"));
    gps()->disconnectGPS();
    QCOMPARE(disconnects.count(), 1);
    QVERIFY(!gps()->connected());

    // A new connection works while the old thread finishes on its own.
    SerialTestLine second;
    MockUbxReceiver secondReceiver(second, Generation::Generation9, 38400);
    gps()->connectGPS(second.slavePath(), QStringLiteral("U-blox RTK GPS"));
    QCOMPARE(connects.count(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(lastValue(secondReceiver, kTmodeMode) == 1, 30000);
    QCOMPARE(disconnects.count(), 1);
    QVERIFY(gps()->connected());
}

QTEST_MAIN(tst_GPSManager)
#include "tst_GPSManager.moc"
