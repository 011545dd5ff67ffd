/*
 * Checks how ADSBVehicleManager turns reports into a bounded list of targets that are created,
 * updated and dropped after a silence. Some tests hand reports straight to adsbVehicleUpdate();
 * others write the server settings and then call setToolbox(), after which the manager is expected
 * to connect to the given port. In those, text lines travel from a loopback server through the
 * link to the targets, or a failed connection ends as a message to the user. The shared fixture
 * supplies the toolbox, a clock moved by hand and a record of the messages shown.
 */
#include "ADSBTCPLink.h"
#include "ADSBVehicleManager.h"
#include "ADSBVehicleManagerSettings.h"
#include "Fact.h"
#include "ProtocolTimeSource.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "VehicleTestFixture.h"

#include <QHostAddress>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <cmath>

class tst_ADSBVehicleManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void targetCountIsBounded();
    void createdOnlyFromLocation_data();
    void createdOnlyFromLocation();
    void updatesTakeFlaggedFields();
    void staleTargetsExpire();
    void serverLinesReachTheModel();
    void serverErrorIsShown();
    void callsignSurvivesPositionLines();

private:
    void enableServer(quint16 port);
    /// Starts the test's ADS-B server, points the manager at it and answers the manager's connection.
    QTcpSocket* connectToServer(QTcpServer& server, ADSBVehicleManager& manager);

    // One object serves all the tests; init() and cleanup() set it up and tear it down around each
    // of them.
    VehicleTestFixture _fixture;
};

namespace {

// A Qt message handler is a plain function and cannot capture anything, so its count has to live
// outside the test.
int g_limitWarnings = 0;

// While this handler is installed, other messages are swallowed, so it should stay in place only
// briefly.
void countLimitWarnings(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (message.contains(QLatin1String("Too many ADS-B targets"))) {
        ++g_limitWarnings;
    }
}

// Flags only the location, at a fixed longitude of 8.5. A caller that fills in more fields must
// set availableFlags itself, or those values do not count as reported.
ADSBVehicle::VehicleInfo_t located(uint32_t icao, double lat)
{
    ADSBVehicle::VehicleInfo_t info;
    info.icaoAddress    = icao;
    info.location       = QGeoCoordinate(lat, 8.5);
    info.availableFlags = ADSBVehicle::LocationAvailable;
    return info;
}

} // namespace

// Qt Test calls this before each test function and each data row, and cleanup() after it, even
// when the test failed.
void tst_ADSBVehicleManager::init()
{
    _fixture.setUp();
}

void tst_ADSBVehicleManager::cleanup()
{
    _fixture.tearDown();
}

// Has to come before setToolbox() in these tests, so that the address and port are in place when
// the manager gets its toolbox. The port is stored as text.
void tst_ADSBVehicleManager::enableServer(quint16 port)
{
    ADSBVehicleManagerSettings* settings = _fixture.toolbox()->settingsManager()->adsbVehicleManagerSettings();
    settings->adsbServerConnectEnabled()->setRawValue(true);
    settings->adsbServerHostAddress()->setRawValue(QStringLiteral("127.0.0.1"));
    settings->adsbServerPort()->setRawValue(QString::number(port));
}

void tst_ADSBVehicleManager::targetCountIsBounded()
{
    // No toolbox is needed here, since the reports are handed over directly and no time has to
    // pass.
    ADSBVehicleManager manager(nullptr, nullptr);
    const int limit = ADSBVehicleManager::kMaxAdsbVehicles;

    // These addresses start at 0x100000 and the surplus ones at 0x200000, so the two ranges stay
    // apart as long as the limit is at most 0x100000.
    for (int i = 0; i < limit; ++i) {
        manager.adsbVehicleUpdate(located(0x100000 + i, 45.0));
    }
    QCOMPARE(manager.adsbVehicleCount(), limit);
    QCOMPARE(manager.adsbVehicles()->count(), limit);

    // The first address past the limit is reported once; later ones quietly.
    g_limitWarnings = 0;
    const QtMessageHandler previous = qInstallMessageHandler(countLimitWarnings);
    for (int i = 0; i < 10; ++i) {
        manager.adsbVehicleUpdate(located(0x200000 + i, 45.0));
    }
    // Restored before the comparisons, because a failing QCOMPARE returns at once and would leave
    // the counting handler installed.
    qInstallMessageHandler(previous);
    QCOMPARE(g_limitWarnings, 1);
    QCOMPARE(manager.adsbVehicleCount(), limit);
    // Asks only whether the address is known; no copy of the report is wanted.
    QVERIFY(!manager.adsbVehicleInfo(0x200000, nullptr));

    // Targets already known still move.
    manager.adsbVehicleUpdate(located(0x100000, 46.0));
    ADSBVehicle::VehicleInfo_t info;
    QVERIFY(manager.adsbVehicleInfo(0x100000, &info));
    QCOMPARE(info.location.latitude(), 46.0);
}

// A target needs a place on the map, so only rows with the location flag expect one, whatever else
// is flagged.
void tst_ADSBVehicleManager::createdOnlyFromLocation_data()
{
    QTest::addColumn<uint>("flags");
    QTest::addColumn<bool>("created");
    QTest::newRow("callsign")  << uint(ADSBVehicle::CallsignAvailable) << false;
    QTest::newRow("heading")   << uint(ADSBVehicle::HeadingAvailable) << false;
    QTest::newRow("altitude")  << uint(ADSBVehicle::AltitudeAvailable) << false;
    QTest::newRow("location")  << uint(ADSBVehicle::LocationAvailable) << true;
    QTest::newRow("position report") << uint(ADSBVehicle::CallsignAvailable | ADSBVehicle::LocationAvailable | ADSBVehicle::AltitudeAvailable) << true;
}

void tst_ADSBVehicleManager::createdOnlyFromLocation()
{
    QFETCH(uint, flags);
    QFETCH(bool, created);

    ADSBVehicleManager manager(nullptr, nullptr);
    // Every field is filled in every row and only the flags vary. In the "location" row the
    // altitude of 11277.6 is present but not flagged, so the new target must still show NaN.
    ADSBVehicle::VehicleInfo_t info = located(0x4CA2D6, 51.45735);
    info.callsign       = QStringLiteral("BAW123");
    info.altitude       = 11277.6;
    info.heading        = 90;
    info.availableFlags = flags;
    manager.adsbVehicleUpdate(info);

    QCOMPARE(manager.adsbVehicles()->count(), created ? 1 : 0);
    ADSBVehicle* target = manager.adsbVehicle(0x4CA2D6);
    QCOMPARE(!!target, created);
    if (!created) {
        return;
    }
    QCOMPARE(manager.adsbVehicles()->get(0), static_cast<QObject*>(target));
    QCOMPARE(target->icaoAddress(), 0x4CA2D6);
    QCOMPARE(target->coordinate(), QGeoCoordinate(51.45735, 8.5));
    // Fields the first report did not carry stay unknown.
    QCOMPARE(target->callsign(), (flags & ADSBVehicle::CallsignAvailable) ? QStringLiteral("BAW123") : QString());
    QCOMPARE(std::isnan(target->altitude()), !(flags & ADSBVehicle::AltitudeAvailable));
    // No row that creates a target flags the heading, so the 90 above must not come through in any
    // of them.
    QVERIFY(std::isnan(target->heading()));
    QVERIFY(!target->alert());
}

void tst_ADSBVehicleManager::updatesTakeFlaggedFields()
{
    ADSBVehicleManager manager(nullptr, nullptr);
    ADSBVehicle::VehicleInfo_t position = located(0x4CA2D6, 51.45735);
    position.altitude       = 11277.6;
    // Flags the callsign although it is empty, which makes the report say "no callsign" instead of
    // saying nothing about it.
    position.availableFlags = ADSBVehicle::CallsignAvailable | ADSBVehicle::LocationAvailable | ADSBVehicle::AltitudeAvailable;
    manager.adsbVehicleUpdate(position);
    ADSBVehicle* target = manager.adsbVehicle(0x4CA2D6);
    QVERIFY(target);
    // The spies are created after the first report, so their counts start at zero and cover only
    // the changes made below.
    QSignalSpy callsignSpy(target, &ADSBVehicle::callsignChanged);
    QSignalSpy coordinateSpy(target, &ADSBVehicle::coordinateChanged);
    QSignalSpy altitudeSpy(target, &ADSBVehicle::altitudeChanged);
    QSignalSpy headingSpy(target, &ADSBVehicle::headingChanged);

    ADSBVehicle::VehicleInfo_t identification;
    identification.icaoAddress    = 0x4CA2D6;
    identification.callsign       = QStringLiteral("BAW123");
    identification.availableFlags = ADSBVehicle::CallsignAvailable;
    manager.adsbVehicleUpdate(identification);
    QCOMPARE(target->callsign(), QStringLiteral("BAW123"));
    QCOMPARE(callsignSpy.count(), 1);
    // The identification report holds a default location without the flag; taking it over would
    // have moved the target.
    QCOMPARE(coordinateSpy.count(), 0);

    ADSBVehicle::VehicleInfo_t velocity;
    velocity.icaoAddress    = 0x4CA2D6;
    velocity.heading        = 271.5;
    velocity.availableFlags = ADSBVehicle::HeadingAvailable;
    manager.adsbVehicleUpdate(velocity);
    QCOMPARE(target->heading(), 271.5);
    QCOMPARE(headingSpy.count(), 1);
    manager.adsbVehicleUpdate(velocity);
    QCOMPARE(headingSpy.count(), 1);        // the same heading again: no change

    // A later position report with an empty callsign field clears the callsign.
    manager.adsbVehicleUpdate(position);
    QCOMPARE(target->callsign(), QString());
    QCOMPARE(callsignSpy.count(), 2);
    QCOMPARE(altitudeSpy.count(), 0);
    QCOMPARE(manager.adsbVehicles()->count(), 1);

    // A report for another address never changes this target.
    ADSBVehicle::VehicleInfo_t other = located(0x123456, 10.0);
    // Must be announced before the call that logs it. It also makes the test fail if the warning
    // does not come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("ICAO address mismatch")));
    // Goes to the target directly, because the manager would look up 0x123456 and not bring the
    // report to this target.
    target->update(other);
    QCOMPARE(target->coordinate(), QGeoCoordinate(51.45735, 8.5));
}

void tst_ADSBVehicleManager::staleTargetsExpire()
{
    ADSBVehicleManager manager(nullptr, _fixture.toolbox());
    manager.setToolbox(_fixture.toolbox());
    manager.adsbVehicleUpdate(located(0x100001, 45.0));
    manager.adsbVehicleUpdate(located(0x100002, 45.0));
    // A QPointer turns null when its object is destroyed, which lets the end of the test tell a
    // deleted target from one merely taken off the list.
    QPointer<ADSBVehicle> silent = manager.adsbVehicle(0x100001);
    QVERIFY(silent);

    // The second target keeps reporting; the first falls silent at t = 0.
    for (int second = 1; second <= 120; ++second) {
        // Time moves in steps of one second and the other target reports after each step, so only
        // the silent one ages. After 120 steps its age is exactly 120 s, which is still allowed;
        // the step to 121 s drops it.
        _fixture.clock.advance(1000);
        manager.adsbVehicleUpdate(located(0x100002, 45.0 + second * 1e-4));
    }
    QCOMPARE(manager.adsbVehicles()->count(), 2);       // exactly 120 s: still there
    _fixture.clock.advance(1000);
    QCOMPARE(manager.adsbVehicles()->count(), 1);
    QVERIFY(!manager.adsbVehicle(0x100001));
    QVERIFY(manager.adsbVehicle(0x100002));
    // No event loop runs here, so deletions put off with deleteLater() are carried out only by
    // delivering their events explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!silent);

    // A new report for the dropped address makes a new target.
    manager.adsbVehicleUpdate(located(0x100001, 45.0));
    QCOMPARE(manager.adsbVehicles()->count(), 2);
}

// Returns null on failure instead of using QVERIFY, whose plain return does not compile in a
// function with a result; callers verify the pointer. The server must listen first, since its port
// goes into the settings, and the settings must be written before setToolbox(). The returned
// socket is a child of the server and lives no longer than it.
QTcpSocket* tst_ADSBVehicleManager::connectToServer(QTcpServer& server, ADSBVehicleManager& manager)
{
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        qWarning() << server.errorString();
        return nullptr;
    }
    enableServer(server.serverPort());
    manager.setToolbox(_fixture.toolbox());
    // Without a link nobody would connect, so the check comes first and spares the wait of 30
    // seconds.
    if (!manager.tcpLink() || !server.waitForNewConnection(30000)) {
        return nullptr;
    }
    return server.nextPendingConnection();
}

void tst_ADSBVehicleManager::serverLinesReachTheModel()
{
    QTcpServer server;
    // Declared after the server, so it is destroyed first and its link ends while the server still
    // exists.
    ADSBVehicleManager manager(nullptr, _fixture.toolbox());
    QTcpSocket* peer = connectToServer(server, manager);
    QVERIFY(peer);
    // The order of the two lines matters: the position creates the target, and the velocity line
    // alone would not.
    peer->write("MSG,3,1,1,4CA2D6,1,2008/11/28,23:48:18.611,2008/11/28,23:53:19.161,,37000,,,51.45735,-1.02826,,,0,0,0,0\n"
                "MSG,4,1,1,4CA2D6,1,2008/11/28,23:48:18.611,2008/11/28,23:53:19.161,,,420,271.5,,,64,,,,,\n");
    peer->flush();

    // The heading comes from the last line sent, so once it is there the position line has been
    // handled too.
    QTRY_VERIFY_WITH_TIMEOUT(manager.adsbVehicle(0x4CA2D6) && !std::isnan(manager.adsbVehicle(0x4CA2D6)->heading()), 30000);
    ADSBVehicle* target = manager.adsbVehicle(0x4CA2D6);
    QCOMPARE(target->coordinate(), QGeoCoordinate(51.45735, -1.02826));
    QVERIFY(qAbs(target->altitude() - 11277.6) < 1e-6);
    QCOMPARE(target->heading(), 271.5);
    QCOMPARE(target->callsign(), QString());
    QVERIFY(_fixture.feedback.messages.isEmpty());
}

// A receiver's feed: the callsign comes in an identification line (MSG,1) now and then, and the
// position lines (MSG,3), twice a second, leave the callsign field empty.
void tst_ADSBVehicleManager::callsignSurvivesPositionLines()
{
    QTcpServer server;
    ADSBVehicleManager manager(nullptr, _fixture.toolbox());
    QTcpSocket* peer = connectToServer(server, manager);
    QVERIFY(peer);
    const QByteArray position = "MSG,3,1,1,7404F2,1,2008/11/28,23:48:18.611,2008/11/28,23:53:19.161,,37000,,,51.45735,-1.02826,,,0,0,0,0\n";
    // The first position line has to precede the identification, which cannot create a target by
    // itself.
    peer->write(position);
    // The callsign is sent with a trailing blank and expected without it.
    peer->write("MSG,1,1,1,7404F2,1,2008/11/28,23:48:18.611,2008/11/28,23:53:19.161,RJA1118 ,,,,,,,,,,,\n");
    for (int i = 0; i < 20; ++i) {
        peer->write(position);
    }
    // An identification line with no callsign says nothing either.
    peer->write("MSG,1,1,1,7404F2,1,2008/11/28,23:48:18.611,2008/11/28,23:53:19.161,,,,,,,,,,,,\n");
    // Sent last as an end mark: once its heading shows, every line before it has been handled and
    // the callsign can be judged.
    peer->write("MSG,4,1,1,7404F2,1,2008/11/28,23:48:18.611,2008/11/28,23:53:19.161,,,420,271.5,,,64,,,,,\n");
    peer->flush();

    QTRY_VERIFY_WITH_TIMEOUT(manager.adsbVehicle(0x7404F2) && !std::isnan(manager.adsbVehicle(0x7404F2)->heading()), 30000);
    QCOMPARE(manager.adsbVehicle(0x7404F2)->callsign(), QStringLiteral("RJA1118"));
}

void tst_ADSBVehicleManager::serverErrorIsShown()
{
    quint16 port = 0;
    {
        // The probe finds a free port and closes it at the end of the block, so the connection
        // attempt is refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    enableServer(port);

    ADSBVehicleManager manager(nullptr, _fixture.toolbox());
    manager.setToolbox(_fixture.toolbox());
    // The failure arrives asynchronously, so the message is waited for; the count must reach one.
    QTRY_COMPARE_WITH_TIMEOUT(_fixture.feedback.messages.count(), 1, 30000);
    QVERIFY2(_fixture.feedback.messages.first().startsWith(QLatin1String("ADSB Server Error: ")),
             qPrintable(_fixture.feedback.messages.first()));
    // The text must go on after the prefix, so that the user also sees a reason.
    QVERIFY(_fixture.feedback.messages.first().size() > int(strlen("ADSB Server Error: ")));

    // Targets relayed by vehicles keep working.
    manager.adsbVehicleUpdate(located(0x100001, 45.0));
    QCOMPARE(manager.adsbVehicles()->count(), 1);
}

QTEST_GUILESS_MAIN(tst_ADSBVehicleManager)
#include "tst_ADSBVehicleManager.moc"
