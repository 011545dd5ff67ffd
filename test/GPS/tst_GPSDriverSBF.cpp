/*
 * Runs GPSDriverSBF against a mock receiver over a test port, with a clock that moves under the
 * test's control. The helpers build binary blocks with known values, the Rig joins clock, port,
 * receiver and driver, and the tests compare the written commands and the filled reports. A
 * position report needs three blocks, DOP, VelCovGeodetic and PVTGeodetic, so most receiving tests
 * send the first two before the one they are about. Bit 0 of the result of receive() marks a new
 * position, and -1 means that nothing was updated.
 */
#include "GPSDriverSBF.h"
#include "GPSDriverTestPort.h"
#include "MockSbfReceiver.h"
#include "MockUbxReceiver.h"
#include "ProtocolTimeSource.h"

#include <QtTest>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

// The twelve commands that follow the serial port setting, in the order they must be written. Each
// one waits for a reply, so a change in their number also changes the time checked in
// configuration().
const QList<QByteArray> kBaseCommands = {
    "setSBFOutput, all, COM1, none, off\n",
    "setDataInOut, USB1, Auto, RTCMv3+SBF\n",
    "setPVTMode, Rover, All, auto\n",
    "setSatelliteTracking, All\n",
    "setSatelliteUsage, All\n",
    "setElevationMask, All, 10\n",
    "setReceiverDynamics, Moderate, Automotive\n",
    "setSBFOutput, Stream1, DSK1, Support, msec100\n",
    "setSBFOutput, Stream2, USB1, DOP+VelCovGeodetic, sec1\n",
    "setSBFOutput, Stream3, USB1, PVTGeodetic, msec200\n",
    "setFileNaming, DSK1, Incremental\n",
    "setFileNaming, DSK1, , 'ra4vavu'\n",
};

constexpr double kDegToRad = M_PI / 180.0;

// Both values are in hundredths, low byte first: 120 is reported as an hdop of 1.2. The offsets
// count from the start of the body, since block() adds the header.
QByteArray dopBlock(uint16_t hdop, uint16_t vdop)
{
    QByteArray body(16, '\0');
    body[12] = char(hdop & 0xFF); body[13] = char(hdop >> 8);
    body[14] = char(vdop & 0xFF); body[15] = char(vdop >> 8);
    return MockSbfReceiver::block(GPSDriverSBF::kBlockDOP, body);
}

// Of the values 0.1, 0.4 and 0.2 used by the tests, the report is expected to carry the largest,
// 0.4, as speed accuracy.
QByteArray velCovBlock(float a, float b, float c)
{
    QByteArray body(20, '\0');
    std::memcpy(body.data() + 8, &a, 4);
    std::memcpy(body.data() + 12, &b, 4);
    std::memcpy(body.data() + 16, &c, 4);
    return MockSbfReceiver::block(GPSDriverSBF::kBlockVelCovGeodetic, body);
}

QByteArray pvtBlock(uint8_t mode, double latDeg = 47.397742, double lonDeg = 8.545594, uint8_t error = 0,
                    float vn = 1.5f, uint8_t satellites = 14)
{
    return MockSbfReceiver::block(GPSDriverSBF::kBlockPVTGeodetic,
                                  MockSbfReceiver::pvtGeodeticBody(mode, error, latDeg * kDegToRad, lonDeg * kDegToRad,
                                                                   540.25, 48.0f, vn, -2.0f, 0.5f, 90.0f, satellites,
                                                                   150, 300, 345600500, 2400));
}

// The members are declared in the order they depend on each other, with the driver last because it
// points into the port and both reports.
struct Rig {
    Rig()
        : port(clock)
        , receiver(port)
    {
        ProtocolTimeSource::setInstance(&clock);
        driver = std::make_unique<GPSDriverSBF>(&GPSDriverTestPort::callback, &port, &position, &satellites);
    }
    ~Rig()
    {
        // The driver is destroyed before its time source is taken away.
        driver.reset();
        ProtocolTimeSource::setInstance(nullptr);
    }
    int configure()
    {
        unsigned baud = 0;
        ReceiverConfig config;
        config.outputMode = GPSOutputMode::RTCM;
        return driver->configure(baud, config);
    }

    ManualProtocolTimeSource clock;
    GPSDriverTestPort port;
    MockSbfReceiver receiver;
    GPSPositionReport position;
    GPSSatelliteReport satellites;
    std::unique_ptr<GPSDriverSBF> driver;
};

} // namespace

class tst_GPSDriverSBF : public QObject
{
    Q_OBJECT

private slots:
    void configuration();
    void fixedBaseCommandsAreWhole();
    void noReplyFailsConfiguration();
    void pvtGeodeticFixTypes_data();
    void pvtGeodeticFixTypes();
    void positionReport();
    void blocksThatDoNotFitAreDropped_data();
    void blocksThatDoNotFitAreDropped();
    void rtcmBetweenBlocks();
    void restart_data();
    void restart();
};

// Time passes on the manual clock alone, so the duration of the configuration can be compared
// exactly: 50 + 12 * 500 = 6050 ms.
void tst_GPSDriverSBF::configuration()
{
    Rig rig;
    QVERIFY(rig.port.isValid());
    const qint64 start = rig.clock.nowMSecs();
    QCOMPARE(rig.configure(), 0);
    QVERIFY(rig.driver->configured());
    QCOMPARE(rig.port.baudRates, QVector<int>{115200});
    QCOMPARE(rig.receiver.commands(), QList<QByteArray>{"setCOMSettings, COM1, baud115200\n"} + kBaseCommands);
    // 50 ms of waiting, then the full 500 ms reply window for each of the twelve commands.
    QCOMPARE(rig.clock.nowMSecs() - start, qint64(50 + 12 * 500));
}

// A base position adds four commands at the end. The accuracy of 100 passed with it appears in
// none of them.
void tst_GPSDriverSBF::fixedBaseCommandsAreWhole()
{
    Rig rig;
    rig.driver->setBasePosition(-47.123456, 172.123456, 1234.5f, 100.0f);
    QCOMPARE(rig.configure(), 0);
    const QList<QByteArray> commands = rig.receiver.commands();
    QCOMPARE(commands.mid(commands.size() - 4),
             (QList<QByteArray>{"setStaticPosGeodetic, Geodetic1, -47.123456, 172.123456, 1234.500000\n",
                                "setAntennaOffset, Main, 0.000000, 0.000000, 0.000000\n",
                                "setReceiverDynamics, Low, Static\n", "setPVTMode, Static, , Geodetic1\n"}));
    // The position command is 69 characters long with its line feed; a buffer of 64 bytes would
    // cut it.
    QVERIFY(commands.at(commands.size() - 4).size() > 63);
}

void tst_GPSDriverSBF::noReplyFailsConfiguration()
{
    Rig rig;
    // Matches the first of the twelve commands by its beginning, so the configuration stops at its
    // first awaited reply.
    rig.receiver.silenceCommand("setSBFOutput, all");
    QCOMPARE(rig.configure(), -1);
    QVERIFY(!rig.driver->configured());
}

void tst_GPSDriverSBF::pvtGeodeticFixTypes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("fixType");
    QTest::newRow("no fix") << 0 << 1;
    QTest::newRow("RTK fixed") << 4 << 6;
    // The mode is taken from the low bits: 0x84 has to give the same type as 4.
    QTest::newRow("RTK fixed, flag bit") << 0x84 << 6;
    QTest::newRow("moving base fixed") << 7 << 6;
    QTest::newRow("RTK float") << 5 << 5;
    QTest::newRow("DGNSS") << 6 << 4;
    QTest::newRow("standalone") << 1 << 3;
}

void tst_GPSDriverSBF::pvtGeodeticFixTypes()
{
    QFETCH(int, mode);
    QFETCH(int, fixType);
    Rig rig;
    QCOMPARE(rig.configure(), 0);
    rig.receiver.send(dopBlock(120, 210) + velCovBlock(0.1f, 0.4f, 0.2f) + pvtBlock(uint8_t(mode)));
    // Tested as a bit, because the same call may report satellites as well.
    QVERIFY(rig.driver->receive(1000) & GPSHelper::PositionUpdated);
    QCOMPARE(int(rig.position.fixType), fixType);
}

void tst_GPSDriverSBF::positionReport()
{
    Rig rig;
    QCOMPARE(rig.configure(), 0);
    // PVTGeodetic alone does not make a report; with DOP and VelCovGeodetic it does.
    rig.receiver.send(pvtBlock(4));
    // The block carries the number of satellites, so that part is reported at once while the
    // position waits for the other two blocks.
    QCOMPARE(rig.driver->receive(1000), int(GPSHelper::SatellitesUpdated));
    rig.receiver.send(dopBlock(120, 210) + velCovBlock(0.1f, 0.4f, 0.2f));
    QCOMPARE(rig.driver->receive(1000), int(GPSHelper::PositionUpdated));
    const GPSPositionReport& p = rig.position;
    QCOMPARE(p.lat, 473977420);
    QCOMPARE(p.lon, 85455940);
    QCOMPARE(p.altEllipsoid, 540250);
    QCOMPARE(p.altMsl, 492250);
    QCOMPARE(p.horizontalAccuracy, 0.75f);
    QCOMPARE(p.verticalAccuracy, 1.5f);
    QCOMPARE(p.hdop, 1.2f);
    QCOMPARE(p.vdop, 2.1f);
    QCOMPARE(p.speedAccuracy, 0.4f);
    QCOMPARE(p.velNorth, 1.5f);
    QCOMPARE(p.velDown, -0.5f);
    // North 1.5 and east -2.0 give sqrt(2.25 + 4) = 2.5 m/s.
    QCOMPARE(p.groundSpeed, 2.5f);
    QVERIFY(std::fabs(p.courseOverGround - float(M_PI / 2)) < 1e-6f);
    QVERIFY(p.velocityValid);
    QCOMPARE(int(p.satellitesUsed), 14);
    QCOMPARE(int(rig.satellites.count), 14);
    // GPS week 2400, 345600.5 s: 1980-01-06 + 2400 weeks + 4 days, no leap seconds.
    const qint64 seconds = 315964800LL + 2400LL * 604800 + 345600;
    QCOMPARE(p.timeUtcUsec, uint64_t(seconds) * 1000000u + 500000u);
    QCOMPARE(rig.port.clockReports.last().seconds, seconds);
    QCOMPARE(rig.port.clockReports.last().nanoseconds, qint64(500000000));
    // The next report waits for the next PVTGeodetic.
    rig.receiver.send(dopBlock(100, 200));
    QCOMPARE(rig.driver->receive(100), -1);
    // Completes a report with the DOP block just sent and the VelCovGeodetic of the earlier one.
    // The 255 satellites have to be read as 0.
    rig.receiver.send(pvtBlock(4, 47.5, 8.5, 0, 700.0f, 255));
    QCOMPARE(rig.driver->receive(1000), int(GPSHelper::PositionUpdated));
    QVERIFY(!rig.position.velocityValid);      // 700 m/s is not believed
    QCOMPARE(int(rig.position.satellitesUsed), 0);
}

// Each row holds a block that must not reach the report: too long, too short, damaged, or with a
// length field of 4.
void tst_GPSDriverSBF::blocksThatDoNotFitAreDropped_data()
{
    QTest::addColumn<QByteArray>("bad");
    QByteArray longBody = MockSbfReceiver::pvtGeodeticBody(4, 0, 0.1, 0.1, 1, 1, 0, 0, 0, 0, 5, 1, 1, 1, 1);
    longBody.append(QByteArray(120, '\x11'));
    QTest::newRow("longer than the buffer") << MockSbfReceiver::block(GPSDriverSBF::kBlockPVTGeodetic, longBody);
    QTest::newRow("length field short of the fields")
        << MockSbfReceiver::block(GPSDriverSBF::kBlockPVTGeodetic, QByteArray(12, '\x22'));
    QByteArray badCrc = pvtBlock(4, 10.0);
    // One flipped bit in the body, made after block() has added the checksum.
    badCrc[20] = char(badCrc[20] ^ 0x01);
    QTest::newRow("bad CRC") << badCrc;
    QTest::newRow("length 4") << MockSbfReceiver::block(GPSDriverSBF::kBlockDOP, QByteArray(), 4);
}

void tst_GPSDriverSBF::blocksThatDoNotFitAreDropped()
{
    QFETCH(QByteArray, bad);
    Rig rig;
    QCOMPARE(rig.configure(), 0);
    // With these two in place only a PVTGeodetic is missing, so a bad one that slipped through
    // would be reported at once.
    rig.receiver.send(dopBlock(120, 210) + velCovBlock(0.1f, 0.4f, 0.2f));
    rig.receiver.send(bad);
    QCOMPARE(rig.driver->receive(100), -1);
    QCOMPARE(rig.position.lat, 0);
    // After the dropped block the parser finds the next one.
    rig.receiver.send(pvtBlock(5, 47.0));
    int result = 0;
    // Getting back in step may take several calls, so -1 results are counted as 0 and the loop
    // ends at the first position.
    for (int pass = 0; pass < 5 && !(result & 1); ++pass) {
        result |= qMax(rig.driver->receive(1000), 0);
    }
    QCOMPARE(result & 1, 1);
    QCOMPARE(rig.position.lat, 470000000);
    QCOMPARE(int(rig.position.fixType), 5);
}

// The frame lies between two blocks and its payload repeats '$'. It must reach the callback
// unchanged, and the blocks around it must still make a report.
void tst_GPSDriverSBF::rtcmBetweenBlocks()
{
    Rig rig;
    QCOMPARE(rig.configure(), 0);
    const QByteArray frame = MockUbxReceiver::makeRtcmFrame(200, 0x24);  // payload holds '$' bytes
    rig.receiver.send(dopBlock(120, 210) + frame + velCovBlock(0.1f, 0.4f, 0.2f) + pvtBlock(4));
    QCOMPARE(rig.driver->receive(1000) & 1, 1);
    QCOMPARE(rig.port.rtcmFrames, QList<QByteArray>{frame});
    QCOMPARE(rig.position.lat, 473977420);
}

void tst_GPSDriverSBF::restart_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("hot") << 1 << false << 0 << QByteArray("ExeResetReceiver, soft, none\n");
    QTest::newRow("warm") << 2 << false << 0 << QByteArray("ExeResetReceiver, soft, PVTData\n");
    QTest::newRow("cold") << 3 << false << 0 << QByteArray("ExeResetReceiver, hard, SatData\n");
    QTest::newRow("no reply") << 1 << true << -2 << QByteArray("ExeResetReceiver, soft, none\n");
    QTest::newRow("unknown kind") << 5 << false << -2 << QByteArray();
}

// Works without configure(). A restart writes a line of S characters before its command; an
// unknown kind gives -2 and writes nothing at all.
void tst_GPSDriverSBF::restart()
{
    QFETCH(int, kind);
    QFETCH(bool, silent);
    QFETCH(int, result);
    QFETCH(QByteArray, command);
    Rig rig;
    if (silent) {
        // The command is still recorded when it gets no answer, so this row checks both the text
        // and the result -2.
        rig.receiver.silenceCommand("ExeReset");
    }
    QCOMPARE(rig.driver->reset(static_cast<GPSHelper::ResetKind>(kind)), result);
    if (command.isEmpty()) {
        QVERIFY(rig.receiver.commands().isEmpty());
    } else {
        QCOMPARE(rig.receiver.commands(), (QList<QByteArray>{"SSSSSSSSSS\n", command}));
    }
}

QTEST_GUILESS_MAIN(tst_GPSDriverSBF)
#include "tst_GPSDriverSBF.moc"
