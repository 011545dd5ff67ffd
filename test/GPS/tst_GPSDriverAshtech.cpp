/*
 * Runs GPSDriverAshtech against a mock receiver joined to it by a test port and a hand-driven
 * clock, and checks the commands the driver writes and the reports it fills in. Every test builds
 * its own Rig, configures the driver, lets the receiver send sentences and calls receive(), whose
 * result is 1 for a position, 2 for satellites and -1 when nothing was updated. Commands pile up
 * in the mock, so tests that look at a later step clear them first. Survey-in reports also pile up
 * in the port from configure() on, which is why tests count them by index.
 */
#include "GPSDriverAshtech.h"
#include "GPSDriverTestPort.h"
#include "MockAshtechReceiver.h"
#include "MockUbxReceiver.h"
#include "ProtocolTimeSource.h"

#include <QtTest>

#include <cmath>
#include <memory>

namespace {

using S = MockAshtechReceiver;

// Adds the CR LF the mock keeps on recorded commands, so the tables below can be written without
// it and still compare byte for byte.
QList<QByteArray> lines(const QList<QByteArray>& texts)
{
    QList<QByteArray> out;
    for (const QByteArray& text : texts) {
        out.append(text + "\r\n");
    }
    return out;
}

// What configure() must write to a receiver on port B, in this order. The lists are compared
// whole, so an added, missing or moved command fails the test.
const QList<QByteArray> kConfigurationB = lines({
    "$PASHQ,PRT", "$PASHQ,RID", "$PASHS,POP,20", "$PASHS,SNS,SOL", "$PASHS,NME,ALL,B,OFF", "$PASHS,ATM,ALL,B,OFF",
    "$PASHS,OUT,B,ON", "$PASHS,NME,ZDA,B,ON,3", "$PASHS,NME,GST,B,ON,3", "$PASHS,NME,POS,B,ON,0.05",
    "$PASHS,NME,GSV,B,ON,1",
});

// Switches on the correction output once the base position is settled, by averaging or by a given
// position. Its last entry also serves as the sign that the whole sequence went out.
const QList<QByteArray> kRtcmOutputB = lines({
    "$PASHS,NME,POS,B,ON,0.2", "$PASHS,RT3,1074,B,ON,1", "$PASHS,RT3,1084,B,ON,1", "$PASHS,RT3,1094,B,ON,1",
    "$PASHS,RT3,1114,B,ON,1", "$PASHS,RT3,1124,B,ON,1", "$PASHS,RT3,1006,B,ON,1", "$PASHS,RT3,1033,B,ON,31",
    "$PASHS,RT3,1013,B,ON,1", "$PASHS,RT3,1029,B,ON,1", "$PASHS,RT3,1230,B,ON", "$PASHS,RT3,1005,B,ON,1",
    "$PASHS,RT3,1077,B,ON,1", "$PASHS,RT3,1087,B,ON,1",
});

QByteArray pashrPos(const QByteArray& lat = "4723.86452", const QByteArray& lon = "00832.73564",
                    const QByteArray& alt = "488.120", const QByteArray& mode = "13")
{
    return S::sentence("PASHR,POS," + mode + ",17,120000.00," + lat + ",N," + lon + ",E," + alt
                       + ",,90.0,1.9438446,0.5,1.2,0.8,1.1,0.6,P1");
}

// Quality 4 is expected back as fix type 6, and the height of 500.5 m as 500500 mm. The height
// differs from that of pashrPos(), so a report shows which sentence it came from.
QByteArray gga(const QByteArray& lat, const QByteArray& quality = "4")
{
    return S::sentence("GPGGA,120000.00," + lat + ",N,00832.73564,E," + quality
                       + ",12,0.8,500.5,M,48.0,M,1.0,0000");
}

// Owns both ends of the link and the records the driver writes into. The driver holds pointers to
// the port and to both reports, so it must not outlive them.
struct Rig {
    explicit Rig(const QByteArray& id = "MB2,1234", int baud = 115200)
        : port(clock)
        , receiver(port, id, 'B', baud)
    {
        // The clock is installed before the driver is built, so the driver has no moment on
        // another time source.
        ProtocolTimeSource::setInstance(&clock);
        driver = std::make_unique<GPSDriverAshtech>(&GPSDriverTestPort::callback, &port, &position, &satellites);
        // The 180 comes back in the averaging command as $PASHS,POS,AVG,180. The 20000 appears in
        // none of the expected commands.
        driver->setSurveyInSpecs(20000, 180);
    }
    ~Rig()
    {
        // The driver goes first, while the clock it may still ask is installed; then the global
        // pointer is cleared before the clock member dies.
        driver.reset();
        ProtocolTimeSource::setInstance(nullptr);
    }
    // The rate is passed by value, so a rate found by a search would be lost here; portSearch()
    // calls the driver directly for that reason.
    int configure(unsigned baud = 115200)
    {
        ReceiverConfig config;
        config.outputMode = GPSOutputMode::RTCM;
        return driver->configure(baud, config);
    }
    // Joins the results of several calls. A -1 is raised to 0 first, since OR-ing it in would set
    // every bit, and the pass limit keeps a stuck stream from hanging the test.
    int receiveAll()
    {
        int result = 0;
        for (int pass = 0; pass < 20 && port.bytesOnTheirWay(); ++pass) {
            result |= qMax(driver->receive(200), 0);
        }
        return result;
    }

    // The order of the members matters: the port is built from the clock and the receiver from the
    // port.
    ManualProtocolTimeSource clock;
    GPSDriverTestPort port;
    MockAshtechReceiver receiver;
    GPSPositionReport position;
    GPSSatelliteReport satellites;
    std::unique_ptr<GPSDriverAshtech> driver;
};

} // namespace

class tst_GPSDriverAshtech : public QObject
{
    Q_OBJECT

private slots:
    void configuration();
    void portSearch();
    void noReceiverIdFails();
    void proprietaryPositionWinsOverGga();
    void surveyInToRtcm_data();
    void surveyInToRtcm();
    void averagingOverAtOnceStaysValid();
    void otherBoardsStayRovers();
    void fixedBase_data();
    void fixedBase();
    void sentenceAndRtcmInOneRead();
    void satellitesFromGsv();
    void fieldsBeyondIntRefused_data();
    void fieldsBeyondIntRefused();
    void satellitesCountBeyondIntRefused();
};

// Checks the configuration at a known rate. A survey-in report is out already at this point,
// marked active but with NaN as latitude, because no position has been averaged yet.
void tst_GPSDriverAshtech::configuration()
{
    Rig rig;
    QVERIFY(rig.port.isValid());
    QCOMPARE(rig.configure(), 0);
    QCOMPARE(rig.port.baudRates, QVector<int>{115200});
    QCOMPARE(rig.driver->portLetter(), 'B');
    QCOMPARE(rig.driver->board(), GPSDriverAshtech::Board::MBTwo);
    QCOMPARE(rig.receiver.commands(), kConfigurationB);
    QCOMPARE(rig.port.surveyIns.size(), 1);
    QCOMPARE(int(rig.port.surveyIns.first().flags), int(SurveyInReport::Active));
    QVERIFY(std::isnan(rig.port.surveyIns.first().latitude));
}

void tst_GPSDriverAshtech::portSearch()
{
    Rig rig("MB2", 19200);
    // Zero asks the driver to search; the rate it finds is written back into this variable.
    unsigned baud = 0;
    ReceiverConfig config;
    config.outputMode = GPSOutputMode::RTCM;
    QCOMPARE(rig.driver->configure(baud, config), 0);
    QCOMPARE(int(baud), 19200);
    QCOMPARE(rig.port.baudRates, (QVector<int>{9600, 38400, 19200}));
    // Two tries at each silent rate, one at the right one.
    QCOMPARE(rig.receiver.commands().mid(0, 5), lines({"$PASHQ,PRT", "$PASHQ,PRT", "$PASHQ,PRT", "$PASHQ,PRT", "$PASHQ,PRT"}));
    // Two silent rates with two queries each, then one answered query, fill indexes 0 to 4, so the
    // receiver id query follows at 5.
    QCOMPARE(rig.receiver.commands().at(5), QByteArray("$PASHQ,RID\r\n"));
}

// The port query is still answered here, so the failure comes from the missing receiver id alone.
void tst_GPSDriverAshtech::noReceiverIdFails()
{
    Rig rig;
    rig.receiver.silenceCommand("$PASHQ,RID");
    QCOMPARE(rig.configure(), -1);
    QVERIFY(!rig.driver->configured());
}

// GGA is used until the first proprietary position arrives and is ignored afterwards. Without that
// rule two sources with different heights would take turns in one report.
void tst_GPSDriverAshtech::proprietaryPositionWinsOverGga()
{
    Rig rig("OTHER");
    QCOMPARE(rig.configure(), 0);
    rig.receiver.send(gga("4700.00000"));
    QCOMPARE(rig.driver->receive(200), 1);
    QCOMPARE(rig.position.lat, 470000000);
    QCOMPARE(int(rig.position.fixType), 6);
    QCOMPARE(rig.position.altMsl, 500500);

    rig.receiver.send(pashrPos());
    QCOMPARE(rig.driver->receive(200), 1);
    QCOMPARE(rig.position.lat, 473977420);
    QCOMPARE(rig.position.lon, 85455940);
    QCOMPARE(rig.position.altMsl, 488120);
    QCOMPARE(int(rig.position.fixType), 6);
    QCOMPARE(rig.position.groundSpeed, 1.0f);
    // Course 90 puts the whole speed of 1 m/s into the east component. The climb of 0.5 in the
    // sentence turns sign, as the report counts down as positive.
    QVERIFY(std::fabs(rig.position.velEast - 1.0f) < 1e-5f);
    QCOMPARE(rig.position.velDown, -0.5f);
    // From now on GGA no longer moves the position.
    rig.receiver.send(gga("4600.00000"));
    QCOMPARE(rig.driver->receive(200), -1);
    QCOMPARE(rig.position.lat, 473977420);
}

void tst_GPSDriverAshtech::surveyInToRtcm_data()
{
    QTest::addColumn<QByteArray>("receipt");
    QTest::addColumn<int>("flags");
    QTest::newRow("finished") << S::sentence("PASHR,RECEIPT,POS,AVG,FINISHED,1,4723.86452,N,00832.73564,E,488.500")
                              << int(SurveyInReport::Valid);
    QTest::newRow("finished with an error") << S::sentence("PASHR,RECEIPT,POS,AVG,FINISHED,ERR") << 0;
}

// Follows a base from the start of averaging to its end. The reports are numbered 0 from
// configure(), 1 at the start, 2 for progress and 3 for the end.
void tst_GPSDriverAshtech::surveyInToRtcm()
{
    QFETCH(QByteArray, receipt);
    QFETCH(int, flags);
    Rig rig;
    QCOMPARE(rig.configure(), 0);
    rig.receiver.clearCommands();

    // The first complete position starts the averaging.
    rig.receiver.send(pashrPos());
    QCOMPARE(rig.driver->receive(200), 1);
    QCOMPARE(rig.receiver.commands(), lines({"$PASHS,POS,AVG,180", "$PASHS,ANP,OWN,TRM55971.00", "$PASHS,STI,0001"}));
    QVERIFY(rig.driver->correctionOutputStarted());
    QCOMPARE(rig.port.surveyIns.size(), 2);
    QCOMPARE(int(rig.port.surveyIns.last().flags), int(SurveyInReport::Active));

    // Progress in whole seconds, reported when the second changes.
    rig.clock.advance(2100);
    rig.receiver.send(pashrPos());
    QCOMPARE(rig.driver->receive(200), 1);
    QCOMPARE(rig.port.surveyIns.size(), 3);
    QCOMPARE(rig.port.surveyIns.last().duration, 2u);
    QCOMPARE(int(rig.port.surveyIns.last().flags), int(SurveyInReport::Active));

    rig.receiver.clearCommands();
    // The receipt by itself updates no position, so a position follows in the same write. In the
    // error row it also shows that a new position does not start the averaging again.
    rig.receiver.send(receipt + pashrPos());
    rig.receiveAll();
    const SurveyInReport& done = rig.port.surveyIns.at(3);
    QCOMPARE(int(done.flags), flags);
    if (flags) {
        QVERIFY(std::fabs(done.latitude - 47.397742) < 1e-6);
        QVERIFY(std::fabs(done.longitude - 8.545594) < 1e-6);
        QCOMPARE(done.altitude, 488.5f);
        QCOMPARE(done.duration, 2u);
        QCOMPARE(rig.receiver.commands(), kRtcmOutputB);
    } else {
        // A failed averaging gives no base position, so the correction output must stay off.
        QVERIFY(std::isnan(done.latitude));
        QVERIFY(rig.receiver.commands().isEmpty());
    }
}

void tst_GPSDriverAshtech::averagingOverAtOnceStaysValid()
{
    // The end of the averaging comes while the driver still starts it (a receiver that had
    // averaged already): the base stays valid, with no progress of an averaging that is over.
    Rig rig;
    QCOMPARE(rig.configure(), 0);
    rig.receiver.clearCommands();
    rig.receiver.send(pashrPos() + S::sentence("PASHR,RECEIPT,POS,AVG,FINISHED,1,4723.86452,N,00832.73564,E,488.500"));
    rig.receiveAll();
    // The last command of the table stands for the whole output sequence having been written.
    QVERIFY(rig.receiver.commands().contains(kRtcmOutputB.last()));
    QCOMPARE(int(rig.port.surveyIns.last().flags), int(SurveyInReport::Valid));

    // In surveyInToRtcm() the same 2100 ms bring a progress report of 2 s; here the last report
    // has to stay valid.
    rig.clock.advance(2100);
    rig.receiver.send(pashrPos());
    rig.receiveAll();
    QCOMPARE(int(rig.port.surveyIns.last().flags), int(SurveyInReport::Valid));
}

// The survey-in settings from Rig are present here too, yet a board other than MBTwo gets no
// survey-in report and no base commands. It still delivers positions.
void tst_GPSDriverAshtech::otherBoardsStayRovers()
{
    Rig rig("OEM7");
    QCOMPARE(rig.configure(), 0);
    QCOMPARE(rig.driver->board(), GPSDriverAshtech::Board::Other);
    QVERIFY(rig.port.surveyIns.isEmpty());
    rig.receiver.clearCommands();
    rig.receiver.send(pashrPos());
    QCOMPARE(rig.driver->receive(200), 1);
    QVERIFY(rig.receiver.commands().isEmpty());
    QVERIFY(!rig.driver->correctionOutputStarted());
}

void tst_GPSDriverAshtech::fixedBase_data()
{
    QTest::addColumn<bool>("writeFails");
    QTest::newRow("written") << false;
    QTest::newRow("short write") << true;
}

// A given base position replaces the averaging, but its command waits for the first position after
// configure(). The short write is set up after configure(), so that the configuration itself still
// succeeds.
void tst_GPSDriverAshtech::fixedBase()
{
    QFETCH(bool, writeFails);
    Rig rig;
    rig.driver->setBasePosition(-47.5, 8.5, 400.25f, 500.0f);
    QCOMPARE(rig.configure(), 0);
    rig.receiver.clearCommands();
    if (writeFails) {
        rig.port.writesLeft = 0;
    }
    rig.receiver.send(pashrPos());
    // The position is reported even when the base command could not be written; the failure shows
    // in the survey-in report alone.
    QCOMPARE(rig.driver->receive(200), 1);
    const SurveyInReport& report = rig.port.surveyIns.last();
    if (writeFails) {
        QCOMPARE(int(report.flags), 0);
        QVERIFY(std::isnan(report.latitude));
        QVERIFY(rig.receiver.commands().isEmpty());
        return;
    }
    // The sign becomes a hemisphere letter and the half degree 30 minutes: -47.5 is
    // 4730.00000000,S and 8.5 is 830.00000000,E.
    QCOMPARE(rig.receiver.commands(),
             lines({"$PASHS,POS,4730.00000000,S,830.00000000,E,400.25000,PC1"}) + kRtcmOutputB);
    QCOMPARE(int(report.flags), int(SurveyInReport::Valid));
    QCOMPARE(report.latitude, -47.5);
    QCOMPARE(report.longitude, 8.5);
}

// Covers one read that holds sentences and a binary frame. The payload is full of '$', the byte
// that starts a sentence, so a parser that looked for sentences inside the frame would lose it.
void tst_GPSDriverAshtech::sentenceAndRtcmInOneRead()
{
    Rig rig("OEM7");
    QCOMPARE(rig.configure(), 0);
    const QByteArray frame = MockUbxReceiver::makeRtcmFrame(150, 0x24);   // '$' bytes inside
    QByteArray broken = gga("4500.00000");
    // Counted from the end come LF, CR and then the last checksum digit. 'X' is no hex digit, so
    // it cannot match by chance.
    broken[broken.size() - 3] = 'X';                                      // checksum digit
    rig.receiver.send(gga("4700.00000") + frame + broken + gga("4800.00000"));
    QCOMPARE(rig.driver->receive(200), 1);
    QCOMPARE(rig.position.lat, 470000000);
    // The rest of that read is kept: the frame and the next sentence come with the next call.
    QVERIFY(rig.port.rtcmFrames.isEmpty());
    QCOMPARE(rig.driver->receive(200), 1);
    QCOMPARE(rig.port.rtcmFrames, QList<QByteArray>{frame});
    QCOMPARE(rig.position.lat, 480000000);
}

// Six messages of four satellites make 24, more than the 20 the record holds; the surplus is
// dropped and the first 20 stay in order.
void tst_GPSDriverAshtech::satellitesFromGsv()
{
    Rig rig("OEM7");
    QCOMPARE(rig.configure(), 0);
    QByteArray all;
    for (int message = 1; message <= 6; ++message) {
        QByteArray body = "GPGSV,6," + QByteArray::number(message) + ",24";
        for (int i = 0; i < 4; ++i) {
            const int prn = (message - 1) * 4 + i + 1;
            // Every third satellite gets signal strength 0 and must come out as not used; the
            // others get 30 + prn, so prn 4 has 34.
            body += "," + QByteArray::number(prn) + ",45,180," + QByteArray::number(prn % 3 ? 30 + prn : 0);
        }
        all += S::sentence(body);
    }
    rig.receiver.send(all);
    QCOMPARE(rig.driver->receive(200), 2);
    QCOMPARE(int(rig.satellites.count), 20);
    QCOMPARE(int(rig.satellites.svid[19]), 20);
    QCOMPARE(int(rig.satellites.used[2]), 0);   // prn 3: no signal
    QCOMPARE(int(rig.satellites.snr[3]), 34);
    // The azimuth is scaled to one byte: 180 degrees at 255 steps to the circle is 127.5, cut to
    // 127.
    QCOMPARE(int(rig.satellites.azimuth[0]), 127);
}

void tst_GPSDriverAshtech::fieldsBeyondIntRefused_data()
{
    QTest::addColumn<QByteArray>("sentence");
    QTest::addColumn<bool>("proprietary");
    // A value no int holds: the sentence is not used (no fix type made up from it).
    QTest::newRow("GGA quality 1e30") << gga("4600.00000", "1e30") << false;
    QTest::newRow("GGA quality -1") << gga("4600.00000", "-1") << false;
    QTest::newRow("POS mode 1e30") << pashrPos("4600.00000", "00832.73564", "488.120", "1e30") << true;
    QTest::newRow("POS mode -1e30") << pashrPos("4600.00000", "00832.73564", "488.120", "-1e30") << true;
}

void tst_GPSDriverAshtech::fieldsBeyondIntRefused()
{
    QFETCH(QByteArray, sentence);
    QFETCH(bool, proprietary);

    Rig rig("OTHER");
    QCOMPARE(rig.configure(), 0);
    // The good sentence is of the same kind as the bad one. After a proprietary position a GGA
    // would be ignored anyway, and its refusal would prove nothing.
    rig.receiver.send(proprietary ? pashrPos() : gga("4723.86452"));
    QCOMPARE(rig.driver->receive(200), 1);
    QCOMPARE(rig.position.lat, 473977420);
    const int fixType = rig.position.fixType;

    // The bad sentences carry latitude 4600, so one that was accepted would show as 460000000.
    rig.receiver.send(sentence);
    QCOMPARE(rig.driver->receive(200), -1);
    QCOMPARE(rig.position.lat, 473977420);
    QCOMPARE(int(rig.position.fixType), fixType);
}

// Tries the oversized number as satellite count and then as message count. The last sentence is
// sound and shows that a refused one does not block those after it.
void tst_GPSDriverAshtech::satellitesCountBeyondIntRefused()
{
    Rig rig("OEM7");
    QCOMPARE(rig.configure(), 0);
    rig.receiver.send(S::sentence("GPGSV,1,1,1e30,1,45,180,40"));
    QCOMPARE(rig.driver->receive(200), -1);
    QCOMPARE(int(rig.satellites.count), 0);
    rig.receiver.send(S::sentence("GPGSV,1e30,1,4,1,45,180,40"));
    QCOMPARE(rig.driver->receive(200), -1);
    rig.receiver.send(S::sentence("GPGSV,1,1,1,1,45,180,40"));
    QCOMPARE(rig.driver->receive(200), 2);
    QCOMPARE(int(rig.satellites.count), 1);
}

// Supplies a main() with an event loop but no GUI. The generated moc file is included below
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(tst_GPSDriverAshtech)
#include "tst_GPSDriverAshtech.moc"
