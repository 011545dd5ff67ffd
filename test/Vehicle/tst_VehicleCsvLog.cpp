/*
 * Runs a Vehicle against a mock peer over a loopback UDP link and checks the CSV telemetry files
 * it writes, together with the flight-information request it sends on its periodic tick. A test
 * first sets the logging settings, then connects, then polls the telemetry folder or the peer's
 * received messages until the expected state shows or a timeout ends the wait. init and cleanup
 * give each test a new fixture and a new temporary save folder. main pins the process time zone
 * before Qt starts, so that local time in a file name can be told from UTC.
 */
#include "AppSettings.h"
#include "AutopilotVersionResponder.h"
#include "MAVLinkProtocol.h"
#include "MockCommandResponder.h"
#include "MockVehiclePeer.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"
#include "VyrApplication.h"
#include "VyrToolbox.h"

#include <QApplication>
#include <QDateTime>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <ctime>
#include <memory>

namespace {

/// The time zone the test pins (UTC+05:45), so the file name shows local time, not UTC.
constexpr char kPinnedZone[] = "XYZ-5:45";
// POSIX zone strings count west of Greenwich as positive, so the minus in kPinnedZone means ahead
// of UTC: 5 * 3600 + 45 * 60 = 20700 seconds. Change both constants together.
constexpr qint64 kPinnedOffsetSecs = 5 * 3600 + 45 * 60;

/// Fields of one CSV line as RFC 4180 reads them.
QStringList parseCsvLine(const QString& line)
{
    // One pass over the characters with a single state, inside or outside quotes. The line
    // a,"1,""x""", gives three fields: a, then 1,"x" and then an empty one.
    QStringList fields;
    QString field;
    bool quoted = false;
    for (int i = 0; i < line.size(); i++) {
        const QChar c = line.at(i);
        if (quoted) {
            // A doubled quote inside a quoted field stands for one literal quote. This must be
            // tested before the closing-quote branch, which would otherwise end the field at the
            // first of the two. The size check keeps at(i + 1) in range when the quote is the last
            // character.
            if (c == QLatin1Char('"') && i + 1 < line.size() && line.at(i + 1) == QLatin1Char('"')) {
                field += c;
                // Steps over the second quote of the pair, which would otherwise be read as the
                // closing one.
                i++;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    // The last field has no comma after it, so it is added here. An empty line therefore gives one
    // empty field, and "a," gives two fields.
    fields << field;
    return fields;
}

// A file that cannot be opened gives an empty list, so callers that poll for a line count simply
// go on waiting. SkipEmptyParts drops the empty piece after the final newline, so the count is
// header plus data lines.
QStringList readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class TestVehicleCsvLog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void offWritesNothing();
    void opensOnArmingAndKeepsGrowing();
    void valuesWithSeparatorAreQuoted();
    void batteryAfterOpenStartsNewFile();
    void noSaveFolderNoFileAndRetry();
    void flightInformationRequestEveryTick();
    void flightInformationNotAskedOnceRefused_data();
    void flightInformationNotAskedOnceRefused();

private:
    // Returns false when the link cannot be added or no vehicle appears. Tests set their logging
    // settings before they call it, because the vehicle can start logging as soon as it exists.
    bool connectVehicle();
    QStringList csvFiles() const;
    // Looked up on each call instead of being cached, since the fixture is torn down and set up
    // again between tests.
    AppSettings* appSettings() const { return _fixture.toolbox()->settingsManager()->appSettings(); }

    VehicleTestFixture                  _fixture;
    std::unique_ptr<QTemporaryDir>      _saveDir;
    SharedLinkInterfacePtr              _link;
    quint16                             _port = 0;
    std::unique_ptr<MockVehiclePeer>    _peer;
    // The tests never delete this pointer; it must not be used once the fixture is torn down, so
    // cleanup sets it back to null.
    Vehicle*                            _vehicle = nullptr;
};

void TestVehicleCsvLog::init()
{
    // The fixture comes first, because appSettings() reaches the settings through its toolbox.
    _fixture.setUp();
    _saveDir = std::make_unique<QTemporaryDir>();
    QVERIFY(_saveDir->isValid());
    appSettings()->savePath()->setRawValue(_saveDir->path());
    QVERIFY(QDir(appSettings()->telemetrySavePath()).exists());
}

void TestVehicleCsvLog::cleanup()
{
    // The flight-information tests turn this flag off. It is restored here and not at their end,
    // because a failed QVERIFY returns early while cleanup still runs.
    VyrApplication::setRunningUnitTests(true);
    // Peer and link go before the fixture they were connected through. The save folder goes last,
    // as destroying the QTemporaryDir deletes the directory that a log may still be using during
    // tearDown.
    _peer.reset();
    _link.reset();
    _vehicle = nullptr;
    _fixture.tearDown();
    _saveDir.reset();
}

bool TestVehicleCsvLog::connectVehicle()
{
    // addUdpLink fills _port, which the peer below needs in order to reach the link.
    _link = _fixture.addUdpLink(QStringLiteral("Loopback"), &_port);
    if (!_link) {
        return false;
    }
    // The system id 3 comes back in the log's file name as "vehicle3".
    _peer = std::make_unique<MockVehiclePeer>(_port, 3);
    new AutopilotVersionResponder(_peer.get(), 0, MAV_PROTOCOL_CAPABILITY_MAVLINK2);
    // The responder is created before this heartbeat, so it is in place when the new vehicle
    // begins to ask.
    _peer->sendHeartbeat();
    _vehicle = _fixture.waitForVehicle(3);
    return _vehicle != nullptr;
}

QStringList TestVehicleCsvLog::csvFiles() const
{
    // The names start with the opening time, largest unit first, so sorting by name also sorts by
    // age and last() is the newest file.
    QStringList files = QDir(appSettings()->telemetrySavePath()).entryList({ QStringLiteral("*.csv") }, QDir::Files, QDir::Name);
    for (QString& file : files) {
        file = QDir(appSettings()->telemetrySavePath()).filePath(file);
    }
    return files;
}

void TestVehicleCsvLog::offWritesNothing()
{
    // Logging while disarmed is allowed and the vehicle gets armed as well, so the CSV setting is
    // the one thing left that can hold the file back.
    appSettings()->saveCsvTelemetry()->setRawValue(false);
    appSettings()->telemetrySaveNotArmed()->setRawValue(true);
    QVERIFY(connectVehicle());
    _peer->sendHeartbeat(MAV_MODE_FLAG_SAFETY_ARMED);
    QVERIFY(QTest::qWaitFor([this]() { return _vehicle->armed(); }, 5000));
    // An absence cannot be polled for, so the test waits a fixed time before it looks.
    QTest::qWait(2500);
    QVERIFY(csvFiles().isEmpty());
}

void TestVehicleCsvLog::opensOnArmingAndKeepsGrowing()
{
    appSettings()->saveCsvTelemetry()->setRawValue(true);
    appSettings()->telemetrySaveNotArmed()->setRawValue(false);
    QVERIFY(connectVehicle());
    // Connected but disarmed, with logging while disarmed turned off: no file may appear yet.
    QTest::qWait(1500);
    QVERIFY(csvFiles().isEmpty());

    _peer->sendHeartbeat(MAV_MODE_FLAG_SAFETY_ARMED);
    // Two lines mean the header and a first data line. The count check comes first, so that
    // first() is not called on an empty list.
    QVERIFY(QTest::qWaitFor([this]() { return csvFiles().count() == 1 && readLines(csvFiles().first()).count() >= 2; }, 5000));
    const QDateTime openedUtc = QDateTime::currentDateTimeUtc();

    // Named by the local time of opening in the pinned zone.
    const QString name = QFileInfo(csvFiles().first()).fileName();
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("^(\\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d) vehicle3\\.csv$")).match(name);
    QVERIFY2(match.hasMatch(), qPrintable(name));
    QDateTime named = QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd hh-mm-ss"));
    // This changes the label and not the clock reading, so secsTo returns the zone offset itself.
    // A file opened at 10:00:00 UTC is named 15-45-00, which read as UTC lies 20700 seconds later;
    // a name in UTC would give about 0.
    named.setTimeSpec(Qt::UTC);
    const qint64 offset = openedUtc.secsTo(named);
    // openedUtc is taken after the file was seen, so the offset comes out a little small: two
    // seconds of delay give 20698.
    QVERIFY2(qAbs(offset - kPinnedOffsetSecs) <= 3, qPrintable(QString::number(offset)));

    const QStringList lines = readLines(csvFiles().first());
    const QStringList header = parseCsvLine(lines.first());
    const QStringList ownFacts = QStringLiteral("Timestamp,roll,pitch,heading,rollRate,pitchRate,yawRate,groundSpeed,airSpeed,"
                                                "airSpeedSetpoint,climbRate,altitudeRelative,altitudeAMSL,altitudeTuning,"
                                                "altitudeTuningSetpoint,xTrackError,flightDistance,flightTime,distanceToHome,"
                                                "missionItemIndex,headingToNextWP,headingToHome,distanceToGCS,throttlePct,hobbs")
                                     .split(QLatin1Char(','));
    // The vehicle's own facts fill the first 25 columns in this fixed order, so the first fact
    // group column is at index 25.
    QCOMPARE(header.mid(0, ownFacts.count()), ownFacts);
    QCOMPARE(header.at(ownFacts.count()), QStringLiteral("clock.currentTime"));
    QVERIFY(header.contains(QStringLiteral("distanceSensor.rotationNone")));
    QVERIFY(header.indexOf(QStringLiteral("gps.lat")) < header.indexOf(QStringLiteral("gps2.lat")));
    QVERIFY(header.indexOf(QStringLiteral("estimatorStatus.goodAttitudeEsimate")) < header.indexOf(QStringLiteral("gps.lat")));
    QCOMPARE(header.last(), QStringLiteral("wind.verticalSpeed"));

    const QStringList firstData = parseCsvLine(lines.at(1));
    QCOMPARE(firstData.count(), header.count());
    // Data lines carry colons and milliseconds, unlike the dashes of the file name.
    QVERIFY(QDateTime::fromString(firstData.first(), QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).isValid());
    QCOMPARE(firstData.at(header.indexOf(QStringLiteral("hobbs"))), QStringLiteral("0000:00:00"));
    // A value still unknown writes the text the fact shows for it.
    QVERIFY(std::isnan(_vehicle->roll()->rawValue().toDouble()));
    QCOMPARE(firstData.at(header.indexOf(QStringLiteral("roll"))), _vehicle->roll()->cookedValueString());

    // Disarming keeps the file and its lines coming.
    _peer->sendHeartbeat(0);
    QVERIFY(QTest::qWaitFor([this]() { return !_vehicle->armed(); }, 5000));
    // Counted after the disarm was seen. Growth beyond this number shows that an open log goes on
    // although logging while disarmed is off.
    const int linesAtDisarm = readLines(csvFiles().first()).count();
    QVERIFY(QTest::qWaitFor([&]() { return readLines(csvFiles().first()).count() > linesAtDisarm; }, 5000));
    QCOMPARE(csvFiles().count(), 1);
}

void TestVehicleCsvLog::valuesWithSeparatorAreQuoted()
{
    appSettings()->saveCsvTelemetry()->setRawValue(true);
    // Lets the file open without arming.
    appSettings()->telemetrySaveNotArmed()->setRawValue(true);
    QVERIFY(connectVehicle());
    // Holds both characters that need care, a comma and quotes. It is set before the wait because
    // the test reads it from the first data line.
    _vehicle->hobbs()->setRawValue(QStringLiteral("12,5 \"h\""));

    QVERIFY(QTest::qWaitFor([this]() { return csvFiles().count() == 1 && readLines(csvFiles().first()).count() >= 2; }, 5000));
    const QStringList lines = readLines(csvFiles().first());
    const QStringList header = parseCsvLine(lines.first());
    const QStringList data = parseCsvLine(lines.at(1));
    // An unquoted comma would split the value in two and give one field more than the header.
    QCOMPARE(data.count(), header.count());
    QCOMPARE(data.at(header.indexOf(QStringLiteral("hobbs"))), QStringLiteral("12,5 \"h\""));
    // Checks the raw text too: the value is wrapped in quotes and its inner quotes are doubled, so
    // 12,5 "h" becomes "12,5 ""h""".
    QVERIFY(lines.at(1).contains(QStringLiteral("\"12,5 \"\"h\"\"\"")));
}

void TestVehicleCsvLog::batteryAfterOpenStartsNewFile()
{
    appSettings()->saveCsvTelemetry()->setRawValue(true);
    appSettings()->telemetrySaveNotArmed()->setRawValue(true);
    QVERIFY(connectVehicle());
    QVERIFY(QTest::qWaitFor([this]() { return csvFiles().count() == 1 && readLines(csvFiles().first()).count() >= 2; }, 5000));
    const QString firstFile = csvFiles().first();
    // No battery has been reported yet, so the first header has no column for one.
    QVERIFY(!readLines(firstFile).first().contains(QStringLiteral("battery0.")));

    mavlink_battery_status_t battery{};
    // UINT16_MAX marks a cell as absent in BATTERY_STATUS. With one cell left at 4000 mV the pack
    // voltage is 4.00 V, the text expected at the end.
    std::fill(std::begin(battery.voltages), std::end(battery.voltages), UINT16_MAX);
    battery.voltages[0] = 4000;
    mavlink_message_t message;
    mavlink_msg_battery_status_encode_chan(3, 1, MockVehiclePeer::kPackChannel, &message, &battery);
    _peer->sendMessage(message);

    // The header is already written when the battery turns up, so its columns need a file of their
    // own. last() is that newer file by name order.
    QVERIFY(QTest::qWaitFor([this]() { return csvFiles().count() == 2 && readLines(csvFiles().last()).count() >= 2; }, 6000));
    const QString secondFile = csvFiles().last();
    QVERIFY(secondFile != firstFile);

    // No line of either file has more fields than its header.
    for (const QString& path : { firstFile, secondFile }) {
        const QStringList lines = readLines(path);
        const int fields = parseCsvLine(lines.first()).count();
        for (const QString& line : lines) {
            QCOMPARE(parseCsvLine(line).count(), fields);
        }
    }
    const QStringList header = parseCsvLine(readLines(secondFile).first());
    const QStringList data = parseCsvLine(readLines(secondFile).at(1));
    QCOMPARE(data.at(header.indexOf(QStringLiteral("battery0.voltage"))), QStringLiteral("4.00"));
}

void TestVehicleCsvLog::noSaveFolderNoFileAndRetry()
{
    QTemporaryDir workingDir;
    const QString previousWorkingDir = QDir::currentPath();
    // A relative path built from an empty save folder would end up in the working directory, so an
    // empty one is used to catch a stray file.
    QVERIFY(QDir::setCurrent(workingDir.path()));

    appSettings()->saveCsvTelemetry()->setRawValue(true);
    appSettings()->telemetrySaveNotArmed()->setRawValue(true);
    appSettings()->savePath()->setRawValue(QString());
    QVERIFY(appSettings()->telemetrySavePath().isEmpty());
    QVERIFY(connectVehicle());
    QTest::qWait(2500);
    const QStringList inWorkingDir = QDir(workingDir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot);
    // Put back before the check, so that a failing check leaves the process in its former
    // directory.
    QDir::setCurrent(previousWorkingDir);
    QVERIFY2(inWorkingDir.isEmpty(), qPrintable(inWorkingDir.join(QLatin1Char(' '))));

    // A save folder whose telemetry folder cannot be opened: retried every tick until it can.
    QTemporaryDir saveDir;
    // The temporary QFile closes at the end of the statement and leaves an empty file, which keeps
    // a folder of the same name from being made.
    QVERIFY(QFile(saveDir.filePath(QStringLiteral("Telemetry"))).open(QIODevice::WriteOnly));   // a file in the way
    appSettings()->savePath()->setRawValue(saveDir.path());
    QTest::qWait(1500);
    // The name stays empty as long as no log is open.
    QVERIFY(_vehicle->csvLogFileName().isEmpty());
    QVERIFY(QFile::remove(saveDir.filePath(QStringLiteral("Telemetry"))));
    QVERIFY(QDir(saveDir.path()).mkdir(QStringLiteral("Telemetry")));
    // No setting changes after the folder is made, so the log can open only because the vehicle
    // tries again.
    QVERIFY(QTest::qWaitFor([this]() { return !_vehicle->csvLogFileName().isEmpty(); }, 5000));
    QVERIFY(_vehicle->csvLogFileName().startsWith(saveDir.filePath(QStringLiteral("Telemetry"))));
}

void TestVehicleCsvLog::flightInformationRequestEveryTick()
{
    // Both flight-information tests turn this off before they connect; cleanup turns it on again.
    VyrApplication::setRunningUnitTests(false);
    QVERIFY(connectVehicle());

    // Rescans the peer's COMMAND_LONG messages at each call and keeps this one command, since
    // other commands can arrive as COMMAND_LONG too.
    auto requests = [this]() {
        QList<mavlink_command_long_t> found;
        for (const mavlink_message_t& message : _peer->received(MAVLINK_MSG_ID_COMMAND_LONG)) {
            mavlink_command_long_t command;
            mavlink_msg_command_long_decode(&message, &command);
            if (command.command == MAV_CMD_REQUEST_FLIGHT_INFORMATION) {
                found << command;
            }
        }
        return found;
    };
    QVERIFY(QTest::qWaitFor([&]() { return requests().count() >= 2; }, 6000));
    const QList<mavlink_command_long_t> sent = requests();
    QCOMPARE(sent.at(0).param1, 12345.0f);
    QCOMPARE(sent.at(0).target_system, uint8_t(3));
    QCOMPARE(sent.at(0).target_component, uint8_t(MAV_COMP_ID_AUTOPILOT1));
    // Answered at once, so no tick is refused: the counter moves on by one per request.
    QCOMPARE(sent.at(1).param2, sent.at(0).param2 + 1);
}

void TestVehicleCsvLog::flightInformationNotAskedOnceRefused_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("requests");
    // Not supported: never asked again. Refused or failed: asked no more after three in a row.
    QTest::newRow("unsupported") << int(MAV_RESULT_UNSUPPORTED) << 1;
    QTest::newRow("denied")      << int(MAV_RESULT_DENIED) << 3;
    QTest::newRow("failed")      << int(MAV_RESULT_FAILED) << 3;
}

void TestVehicleCsvLog::flightInformationNotAskedOnceRefused()
{
    QFETCH(int, result);
    QFETCH(int, requests);

    VyrApplication::setRunningUnitTests(false);
    // Every tick writes a line: the lines count the ticks.
    appSettings()->saveCsvTelemetry()->setRawValue(true);
    appSettings()->telemetrySaveNotArmed()->setRawValue(true);
    QVERIFY(connectVehicle());
    // A local object, so it is gone before cleanup resets the peer it was given.
    MockCommandResponder commands(_peer.get());
    commands.answer(MAV_CMD_REQUEST_FLIGHT_INFORMATION, static_cast<MAV_RESULT>(result));

    // Waits for "at least", so that surplus requests end the wait and then fail the exact
    // comparison below.
    QVERIFY(QTest::qWaitFor([&]() { return commands.commandCount(MAV_CMD_REQUEST_FLIGHT_INFORMATION) >= requests; }, 15000));
    QVERIFY(QTest::qWaitFor([this]() { return !_vehicle->csvLogFileName().isEmpty(); }, 5000));
    const QString file = _vehicle->csvLogFileName();
    const int linesBefore = readLines(file).count();
    // Three more ticks: nothing more is asked.
    QVERIFY(QTest::qWaitFor([&]() { return readLines(file).count() >= linesBefore + 3; }, 15000));
    QCOMPARE(commands.commandCount(MAV_CMD_REQUEST_FLIGHT_INFORMATION), requests);
    appSettings()->saveCsvTelemetry()->setRawValue(false);
    appSettings()->telemetrySaveNotArmed()->setRawValue(false);
}

int main(int argc, char* argv[])
{
    // The zone must be set before anything converts to local time, so this comes before
    // QApplication. tzset makes the C library read the changed variable.
    qputenv("TZ", kPinnedZone);
    tzset();
    QApplication app(argc, argv);
    TestVehicleCsvLog test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_VehicleCsvLog.moc"
