/*
 * Feeds ADSBTCPLink from a loopback TCP server and checks which updates come out of the lines it
 * reads. The table-driven test and the fifty-line test both go through exchange(), which sends
 * their chunks and then a sentinel line with an address of its own. The sentinel's update marks
 * the end of the input, so a line that must be ignored is shown to be ignored without waiting for
 * a timeout. The connection failure test uses no exchange and looks only at the error signal.
 */
#include "ADSBTCPLink.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <cmath>

namespace {

// An upper bound in milliseconds for slow machines; the waits end as soon as their condition
// holds.
constexpr int      kWaitMs       = 30000;
// The same address as in the text of kSentinel. No test row may use it, because its update ends
// the collecting and is not recorded.
constexpr uint32_t kSentinelIcao = 0xABCDEF;

// A type 3 line with the given address and position and an altitude of 37000 ft.
QByteArray positionLine(const QByteArray& icao, const QByteArray& lat, const QByteArray& lon, const QByteArray& callsign = QByteArray())
{
    // Callers expect 11277.6 for the altitude, which is 37000 ft in metres: 37000 * 0.3048. The
    // address is hexadecimal text, and the coordinates are passed as text so that rows can send
    // malformed ones.
    return "MSG,3,1,1," + icao + ",1,2008/11/28,23:48:18.611,2008/11/28,23:53:19.161," + callsign + ",37000,,," + lat + "," + lon
           + ",,,0,0,0,0\n";
}

// An identification line with the callsign END. It needs no position, so it gives an update
// whatever the lines before it held.
const QByteArray kSentinel = "MSG,1,1,1,ABCDEF,1,2008/11/28,23:48:18.611,2008/11/28,23:53:19.161,END,,,,,,,,,,,\n";

struct Record {
    uint32_t icao;
    uint32_t flags;
    double   lat;
    double   lon;
    double   altitude;
    double   heading;
    QString  callsign;
};

} // namespace

Q_DECLARE_METATYPE(QList<QByteArray>)

class tst_ADSBTCPLink : public QObject
{
    Q_OBJECT

private slots:
    void readsServerLines_data();
    void readsServerLines();
    void fiftyLinesInOneWrite();
    void connectionFailureReportsError();

private:
    // Starts a link to a fresh loopback server, writes the chunks (then the sentinel line)
    // and answers every update up to the sentinel.
    void exchange(const QList<QByteArray>& chunks, QList<ADSBVehicle::VehicleInfo_t>* received);
};

// The QVERIFY macros here leave only this helper when they fail, so callers have to check
// QTest::currentTestFailed() before they look at the received updates.
void tst_ADSBTCPLink::exchange(const QList<QByteArray>& chunks, QList<ADSBVehicle::VehicleInfo_t>* received)
{
    QTcpServer server;
    // Port 0 lets the system choose a free port, so parallel runs do not collide; the link is then
    // given the port actually chosen.
    QVERIFY2(server.listen(QHostAddress::LocalHost, 0), qPrintable(server.errorString()));

    bool sentinelSeen = false;
    QStringList errors;

    ADSBTCPLink link(QStringLiteral("127.0.0.1"), server.serverPort());
    // Passing the test object as context has the lambda run in its thread, during the event
    // processing of qWait() and QTRY_VERIFY below.
    connect(&link, &ADSBTCPLink::adsbVehicleUpdate, this, [&](ADSBVehicle::VehicleInfo_t info) {
        if (info.icaoAddress == kSentinelIcao) {
            sentinelSeen = true;
        } else if (!sentinelSeen) {
            received->append(info);
        }
    });
    connect(&link, &ADSBTCPLink::error, this, [&](const QString& message) { errors.append(message); });
    // Started only after both signals are connected, so that an early update or error is not
    // missed.
    link.start();

    QVERIFY(server.waitForNewConnection(kWaitMs));
    QTcpSocket* peer = server.nextPendingConnection();
    for (const QByteArray& chunk : chunks) {
        peer->write(chunk);
        // Hands the bytes to the system now, so that each chunk leaves as a write of its own
        // before the pause.
        peer->flush();
        // Give the reader a chance to see the chunks apart.
        QTest::qWait(20);
    }
    peer->write(kSentinel);
    peer->flush();

    // An error also ends the wait, so a failed link is reported with its message at once instead
    // of as a timeout.
    QTRY_VERIFY_WITH_TIMEOUT(sentinelSeen || !errors.isEmpty(), kWaitMs);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QStringLiteral("; "))));
}

// Each row gives the chunks to send, the number of updates expected and the contents of the first
// one. Expected values whose flag is not set are not compared; NaN and the empty string merely
// fill those columns.
void tst_ADSBTCPLink::readsServerLines_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<int>("count");
    QTest::addColumn<uint>("icao");
    QTest::addColumn<uint>("flags");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::addColumn<double>("altitude");
    QTest::addColumn<double>("heading");
    QTest::addColumn<QString>("callsign");

    // A position line's empty callsign field is no callsign.
    const uint located = ADSBVehicle::LocationAvailable | ADSBVehicle::AltitudeAvailable;
    const uint named = located | ADSBVehicle::CallsignAvailable;
    const double nan = std::nan("");

    QTest::newRow("position")
        << QList<QByteArray>{positionLine("4CA2D6", "51.45735", "-1.02826")} << 1 << 0x4CA2D6u << located << 51.45735 << -1.02826
        << 11277.6 << nan << QString();
    QTest::newRow("position with callsign and CRLF")
        << QList<QByteArray>{positionLine("4CA2D6", "51.45735", "-1.02826", "BAW12").replace("\n", "\r\n")} << 1 << 0x4CA2D6u << named
        << 51.45735 << -1.02826 << 11277.6 << nan << QStringLiteral("BAW12");
    QTest::newRow("identification")
        << QList<QByteArray>{"MSG,1,145,256,7404F2,11267,2008/11/28,23:48:18.611,2008/11/28,23:53:19.161,RJA1118,,,,,,,,,,,\n"} << 1
        << 0x7404F2u << uint(ADSBVehicle::CallsignAvailable) << nan << nan << nan << nan << QStringLiteral("RJA1118");
    // The value after the speed 420 is the track, 179, and it comes out as the heading. The speed
    // has no flag in the expected set.
    QTest::newRow("velocity")
        << QList<QByteArray>{"MSG,4,1,1,738065,1,2008/11/28,23:48:18.611,2008/11/28,23:53:19.161,,,420,179,,,0,,0,0,0,0\n"} << 1 << 0x738065u
        << uint(ADSBVehicle::HeadingAvailable) << nan << nan << nan << 179.0 << QString();
    // A zero latitude alone is a position on the equator and counts; it is the pair 0, 0 that
    // heads the ignored lines below.
    QTest::newRow("zero latitude, non-zero longitude")
        << QList<QByteArray>{positionLine("4CA2D6", "0", "8.5")} << 1 << 0x4CA2D6u << located << 0.0 << 8.5 << 11277.6 << nan << QString();
    // The cut falls inside a date, so neither chunk is a usable line; one update comes out only if
    // the reader joins them.
    QTest::newRow("line split over two writes")
        << QList<QByteArray>{"MSG,3,1,1,4CA2D6,1,2008/11/28,23:48:18.611,2008/", "11/28,23:53:19.161,,37000,,,51.45735,-1.02826,,,0,0,0,0\n"} << 1
        << 0x4CA2D6u << located << 51.45735 << -1.02826 << 11277.6 << nan << QString();
    // The first chunk already exceeds the limit with no line end, and its X run sits in the
    // callsign field. Were the line read, it would give an extra update for address 111111 and the
    // count would be 2. The Y tail belongs to the same line and must go with it, up to its line
    // end.
    QTest::newRow("over-long line dropped, next line read")
        << QList<QByteArray>{"MSG,1,1,1,111111,1,,,,," + QByteArray(ADSBTCPLink::kMaxLineLength, 'X'), QByteArray(3000, 'Y') + "\n",
                             positionLine("4CA2D6", "51.45735", "-1.02826")}
        << 1 << 0x4CA2D6u << located << 51.45735 << -1.02826 << 11277.6 << nan << QString();

    // All of these go over one connection, so none may upset the reading of the next. They cover
    // the pair 0, 0, coordinates out of range, not finite or not numeric, and bad addresses:
    // 1000000 in hexadecimal is one more than the largest 24-bit value, FFFFFF. Then come a line
    // without its longitude, message types that give no update even when they hold a position
    // (type 2), a lower-case keyword, other record kinds, and empty or blank callsigns.
    const QList<QByteArray> ignored = {
        positionLine("4CA2D6", "0", "0"),
        positionLine("4CA2D6", "91", "8.5"),
        positionLine("4CA2D6", "-90.5", "8.5"),
        positionLine("4CA2D6", "45", "180.5"),
        positionLine("4CA2D6", "45", "-181"),
        positionLine("4CA2D6", "nan", "8.5"),
        positionLine("4CA2D6", "45", "inf"),
        positionLine("4CA2D6", "45", "east"),
        positionLine("NOTHEX", "45", "8.5"),
        positionLine("1000000", "45", "8.5"),
        "MSG,3,1,1,4CA2D6,1,2008/11/28,23:48:18.611,2008/11/28,23:53:19.161,,37000,,,51.45735\n",
        "MSG,2,1,1,4CA2D6,1,2008/11/28,23:48:18.611,2008/11/28,23:53:19.161,,0,10,180,51.45735,-1.02826,,,0,0,0,-1\n",
        "MSG,5,1,1,4CA2D6,1,2008/11/28,23:48:18.611,2008/11/28,23:53:19.161,,37000,,,,,,,0,,0,0\n",
        "MSG,8,1,1,4CA2D6,1,2008/11/28,23:48:18.611,2008/11/28,23:53:19.161,,,,,,,,,,,,0\n",
        "msg,3,1,1,4CA2D6,1,2008/11/28,23:48:18.611,2008/11/28,23:53:19.161,,37000,,,51.45735,-1.02826,,,0,0,0,0\n",
        "SEL,,496,2286,4CA4E5,27215,2010/02/19,18:06:07.710,2010/02/19,18:06:07.710,RYR1427\n",
        "ID,,496,7162,405637,27928,2010/02/19,18:06:07.115,2010/02/19,18:06:07.115,EZY691A\n",
        "AIR,,496,5906,400F01,27931,2010/02/19,18:06:07.128,2010/02/19,18:06:07.128\n",
        "STA,,5,179,400AE7,10103,2008/11/28,14:58:51.153,2008/11/28,14:58:51.153,RM\n",
        "CLK,,496,-1,,-1,2010/02/19,17:58:13.039,2010/02/19,17:58:13.368\n",
        "MSG,1,145,256,7404F2,11267,2008/11/28,23:48:18.611,2008/11/28,23:53:19.161,,,,,,,,,,,,\n",
        "MSG,1,145,256,7404F2,11267,2008/11/28,23:48:18.611,2008/11/28,23:53:19.161,   ,,,,,,,,,,,\n",
        "MSG\n",
        "\n",
    };
    QTest::newRow("ignored lines") << ignored << 0 << 0u << 0u << nan << nan << nan << nan << QString();
}

void tst_ADSBTCPLink::readsServerLines()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(int, count);

    QList<ADSBVehicle::VehicleInfo_t> received;
    exchange(chunks, &received);
    // A failure inside exchange() does not stop this function, and received.first() would then run
    // on a list that may be empty.
    if (QTest::currentTestFailed()) {
        return;
    }
    QCOMPARE(received.size(), count);
    if (count == 0) {
        return;
    }

    QFETCH(uint, icao);
    QFETCH(uint, flags);
    QFETCH(double, lat);
    QFETCH(double, lon);
    QFETCH(double, altitude);
    QFETCH(double, heading);
    QFETCH(QString, callsign);

    const ADSBVehicle::VehicleInfo_t& info = received.first();
    // The flags are compared exactly, so a field reported without being expected fails here,
    // although the checks below look only at flagged fields.
    QCOMPARE(info.icaoAddress, icao);
    QCOMPARE(info.availableFlags, flags);
    if (flags & ADSBVehicle::LocationAvailable) {
        QVERIFY(info.location.isValid());
        QCOMPARE(info.location.latitude(), lat);
        QCOMPARE(info.location.longitude(), lon);
    }
    if (flags & ADSBVehicle::AltitudeAvailable) {
        QVERIFY(std::fabs(info.altitude - altitude) < 1e-6);
    }
    if (flags & ADSBVehicle::HeadingAvailable) {
        QCOMPARE(info.heading, heading);
    }
    if (flags & ADSBVehicle::CallsignAvailable) {
        QCOMPARE(info.callsign, callsign);
    }
}

void tst_ADSBTCPLink::fiftyLinesInOneWrite()
{
    QByteArray block;
    for (int i = 0; i < 50; ++i) {
        // Addresses run from 100000 to 100031 in hexadecimal and latitudes from 40.00 to 40.49, so
        // a lost, doubled or reordered line shows up at its index.
        block += positionLine(QByteArray::number(0x100000 + i, 16).toUpper(), QByteArray::number(40.0 + i * 0.01, 'f', 2), "8.5");
    }

    QList<ADSBVehicle::VehicleInfo_t> received;
    exchange({block}, &received);
    if (QTest::currentTestFailed()) {
        return;
    }
    QCOMPARE(received.size(), 50);
    for (int i = 0; i < 50; ++i) {
        QCOMPARE(received[i].icaoAddress, uint32_t(0x100000 + i));
        // The latitude was parsed from two-decimal text, while 40.0 + i * 0.01 is computed, so the
        // two may differ in the last bits.
        QVERIFY(std::fabs(received[i].location.latitude() - (40.0 + i * 0.01)) < 1e-9);
    }
}

void tst_ADSBTCPLink::connectionFailureReportsError()
{
    // A port that was just free: nothing listens there any more.
    quint16 port = 0;
    {
        // The inner block ends the probe's life and closes its port before the link tries it.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }

    QStringList errors;
    int updates = 0;
    ADSBTCPLink link(QStringLiteral("127.0.0.1"), port);
    connect(&link, &ADSBTCPLink::error, this, [&](const QString& message) { errors.append(message); });
    connect(&link, &ADSBTCPLink::adsbVehicleUpdate, this, [&](ADSBVehicle::VehicleInfo_t) { ++updates; });
    link.start();

    QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), kWaitMs);
    QVERIFY(!errors.first().isEmpty());
    QCOMPARE(updates, 0);
    // A failed connection is reported but does not end the link, which is still running
    // afterwards.
    QVERIFY(link.isRunning());
}

QTEST_GUILESS_MAIN(tst_ADSBTCPLink)
#include "tst_ADSBTCPLink.moc"
