// The vehicle's status texts (chunks, pre-arm errors, speech, escaping) and its events, over a
// scripted vehicle on a loopback link.

#include "ComponentInformationManager.h"
#include "CompInfo.h"
#include "EventHandler.h"
#include "MockCommandResponder.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "ProtocolTimer.h"
#include "UASMessage.h"
#include "UASMessageHandler.h"
#include "VyrToolbox.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VehicleTestFixture.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

namespace {

/// Events of the autopilot. Inside raw strings quotes are written as \u0022 and slashes as \/,
/// which moc's scanner reads safely.
const char* kDefinitions = R"({
  "version": 1,
  "components": {
    "0": {
      "namespace": "common",
      "event_groups": {
        "arming_check": { "events": { "1010": { "name": "arming_check_summary", "message": "Summary" } } },
        "health": { "events": { "1000": { "name": "health_summary", "message": "Health" } } }
      }
    },
    "1": {
      "namespace": "px4",
      "event_groups": {
        "default": { "events": {
            "1": { "name": "takeoff", "message": "Takeoff at {1:.1m}",
                   "description": "line one\nline <two> & more",
                   "arguments": [ { "name": "alt", "type": "float" } ] },
            "2": { "name": "plain", "message": "Plain <a href=\u0022http:\/\/x\u0022>docs</a>" },
            "3": { "name": "empty", "message": "  " } } },
        "calibration": { "events": { "4": { "name": "cal", "message": "Calibrating" } } },
        "arming_check": { "events": { "5": { "name": "gps", "message": "No GPS" } } },
        "other": { "events": { "6": { "name": "other", "message": "Other group" } } }
      }
    }
  }
})";

// Puts component 1 in the top byte and the event's number in the lower 24 bits, so eventId(5) is
// 0x01000005. That matches the component key "1" in kDefinitions. The number is not masked, so it
// must stay below 1 << 24.
uint32_t eventId(uint32_t number) { return (1u << 24) | number; }

/// The texts the vehicle hands to the status-text list, in order: status texts (plain) and
/// rendered events (rich text) alike; each entry holds the signal's arguments.
class PublishedTexts : public QList<QList<QVariant>>
{
public:
    // Must be created after the vehicle and before the messages a test counts, because it records
    // only what is emitted once the connections exist.
    explicit PublishedTexts(Vehicle* vehicle)
    {
        // Both signals share one recorder, so the list keeps their relative order. The argument
        // order matters: published() and the tests read index 1 as component, 2 as severity and 3
        // as text.
        auto record = [this](int uasid, int componentid, int severity, const QString& text) {
            append(QList<QVariant>{ uasid, componentid, severity, text });
        };
        QObject::connect(vehicle, &Vehicle::textMessageReceived, &_context, record);
        QObject::connect(vehicle, &Vehicle::richTextMessageReceived, &_context, record);
    }

private:
    // Receiver for the connections. When it is destroyed Qt drops them, so the lambda's captured
    // this is not used after the list is gone, even if the vehicle lives on.
    QObject _context;
};

} // namespace

// Qt Test runs init() and cleanup() around each test row, so every row starts with a newly
// connected vehicle and an empty text list. Messages travel over a real loopback socket and have
// to be waited for, whereas protocol time moves only when a test advances the manual clock.
class VehicleStatusTextsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void chunkedTexts_data();
    void chunkedTexts();
    void prearmErrorOncePerTenSeconds();
    void prearmErrorForgottenOnceCleared_data();
    void prearmErrorForgottenOnceCleared();
    void prearmTexts_data();
    void prearmTexts();
    void speech_data();
    void speech();
    void px4TextEndingInTabIsDropped();
    void textsAreEscapedForRichText();
    void eventTextIsRichInTheListAndPlainElsewhere();

    void eventsQueueUntilMetadataFromComponentInformation();
    void eventGapRequestedOnTheWire();
    void eventRouting_data();
    void eventRouting();
    void healthReportFromVehicleEvents();
    void healthReportReachesPrearmError();
    void armRefusalReasonReachesTheMessageList();

private:
    // With the default id 0 a text stands alone. A non-zero id makes it one piece of a longer
    // text, ordered by chunkSeq.
    void sendStatusText(uint8_t compId, uint8_t severity, const QByteArray& text, uint16_t id = 0, uint8_t chunkSeq = 0);
    // The low half of logLevels is the severity the tests see: 0x62 is listed with severity 2,
    // 0x64 with 4. The argument matters for event 1 only, the one definition that declares an
    // argument.
    void sendEvent(uint32_t id, uint16_t sequence, uint8_t logLevels = 0x66, float argument = 0.0f);
    // Returns false if the file cannot be written, the vehicle has no events holder for the
    // autopilot, or the handler has no definitions afterwards.
    bool loadDefinitions();
    /// Texts published so far, as "compId:severity:text".
    QStringList published() const;

    VehicleTestFixture                  _fixture;
    // Refers to the clock inside _fixture, so it has to stay declared after _fixture: members are
    // initialised in declaration order. Tests use this name and _fixture.clock for the same clock.
    ManualProtocolTimeSource&            _time = _fixture.clock;
    SharedLinkInterfacePtr              _link;
    // Filled in by addUdpLink() in init(), then used as the port the mock peer talks to.
    quint16                             _port = 0;
    std::unique_ptr<MockVehiclePeer>    _peer;
    Vehicle*                            _vehicle = nullptr;
    std::unique_ptr<PublishedTexts>     _texts;
    // Lives as long as the test object, so all tests share the directory. loadDefinitions()
    // rewrites the same file in it each time.
    QTemporaryDir                       _dir;
};

void VehicleStatusTextsTest::init()
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    QVERIFY(_dir.isValid());
    _fixture.setUp();
    _link = _fixture.addUdpLink(QStringLiteral("Radio"), &_port);
    QVERIFY(_link);
    // The manager's own periodic heartbeat is stopped so that it does not run alongside the
    // scripted traffic.
    _fixture.manager()->heartbeatTimerForTesting()->stop();
    _peer = std::make_unique<MockVehiclePeer>(_port, 1);
    _vehicle = _fixture.connectPeer(*_peer);
    QVERIFY(_vehicle);
    // The tests move the clock for seconds without heartbeats: no link check speaks meanwhile.
    _vehicle->vehicleLinkManager()->setCommunicationLostEnabled(false);
    // Recording starts only once the vehicle is connected, and the feedback is emptied right
    // after. Tests compare whole lists and exact counts, so anything said or listed while
    // connecting would upset them.
    _texts = std::make_unique<PublishedTexts>(_vehicle);
    _fixture.feedback.clear();
}

void VehicleStatusTextsTest::cleanup()
{
    // Taken down in reverse order of use: the recorder that listens to the vehicle, then the peer,
    // then the test's share of the link. The vehicle pointer is not owned here and is cleared
    // before tearDown() so that it cannot dangle into the next test.
    _texts.reset();
    _peer.reset();
    _vehicle = nullptr;
    _link.reset();
    _fixture.tearDown();
}

void VehicleStatusTextsTest::sendStatusText(uint8_t compId, uint8_t severity, const QByteArray& text, uint16_t id, uint8_t chunkSeq)
{
    // The text field is 50 bytes and needs no terminator when full. Shorter texts are padded with
    // zeros, longer ones are cut at 50. A chunked text counts as finished when a piece is shorter
    // than 50, so the padding matters.
    char buffer[50] = {};
    std::memcpy(buffer, text.constData(), static_cast<size_t>(qMin(text.size(), 50)));
    mavlink_message_t message;
    mavlink_msg_statustext_pack_chan(1, compId, MockVehiclePeer::kPackChannel, &message, severity, buffer, id, chunkSeq);
    // The peer takes on the sender's component for this one message and goes back to the
    // autopilot, as which the rest of the test expects it to send.
    _peer->setComponentId(compId);
    _peer->sendMessage(message);
    _peer->setComponentId(MAV_COMP_ID_AUTOPILOT1);
}

void VehicleStatusTextsTest::sendEvent(uint32_t id, uint16_t sequence, uint8_t logLevels, float argument)
{
    uint8_t arguments[40] = {};
    // The float goes as raw bytes into the first four of the 40 argument bytes, where event 1
    // expects its "alt". The rest stays zero.
    std::memcpy(arguments, &argument, sizeof(argument));
    mavlink_message_t message;
    // The two zeros are the destination component and system, which addresses the event to
    // everyone. The sequence number is the caller's job: a skipped number makes the vehicle ask
    // for the missing event.
    mavlink_msg_event_pack_chan(1, MAV_COMP_ID_AUTOPILOT1, MockVehiclePeer::kPackChannel, &message, 0, 0, id, 5000,
                                sequence, logLevels, arguments);
    _peer->sendMessage(message);
}

bool VehicleStatusTextsTest::loadDefinitions()
{
    const QString path = _dir.filePath(QStringLiteral("events.json"));
    QFile file(path);
    // WriteOnly truncates, so a file left by an earlier test is replaced, not appended to.
    if (!file.open(QFile::WriteOnly) || file.write(kDefinitions) < 0) {
        return false;
    }
    // Closing flushes the buffered text, so whoever opens the path next reads the complete JSON.
    file.close();
    // The way component information delivers them: through the events metadata holder.
    CompInfo* holder = _vehicle->compInfoManager()->compInfo(MAV_COMP_ID_AUTOPILOT1, COMP_METADATA_TYPE_EVENTS);
    if (!holder) {
        return false;
    }
    holder->setJson(path, QString());
    // Asked directly after setJson() without running the event loop, so this also checks that the
    // definitions arrive at the handler synchronously.
    return _vehicle->componentEventHandler(MAV_COMP_ID_AUTOPILOT1).hasDefinitions();
}

QStringList VehicleStatusTextsTest::published() const
{
    QStringList texts;
    for (const QList<QVariant>& arguments : *_texts) {
        // The system id at index 0 is left out because there is only one vehicle. The message text
        // is inserted last, so a percent sign followed by a digit inside it is not taken for a
        // placeholder.
        texts << QStringLiteral("%1:%2:%3").arg(arguments[1].toInt()).arg(arguments[2].toInt()).arg(arguments[3].toString());
    }
    return texts;
}

void VehicleStatusTextsTest::chunkedTexts_data()
{
    // Pieces: "component,id,chunk_seq,text" where the text "A50" stands for 50 times "A".
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<int>("advanceMs");         // after the pieces
    QTest::addColumn<QStringList>("expected");  // "component:severity:text"

    const QString a50(50, QLatin1Char('A'));
    const QString b50(50, QLatin1Char('B'));
    // Id 0 means no chunking, so a full 50 bytes are published at once instead of waiting for a
    // continuation.
    QTest::newRow("not chunked, full length")   << QStringList{ "1,0,0,A50" } << 0 << QStringList{ "1:6:" + a50 };
    // "end" has fewer than 50 bytes and thereby closes the text; the result is one entry of 53
    // characters.
    QTest::newRow("two pieces")                 << QStringList{ "1,7,0,A50", "1,7,1,end" } << 0 << QStringList{ "1:6:" + a50 + "end" };
    // Sequence 1 is absent between 0 and 2. The gap is marked with " ... " and the short piece
    // still completes the text.
    QTest::newRow("missing middle piece")       << QStringList{ "1,7,0,A50", "1,7,2,end" } << 0
                                                << QStringList{ "1:6:" + a50 + " ... end" };
    // A new id from the same component ends the unfinished text 7, which is published first with "
    // ... " at its end. The short text 8 follows.
    QTest::newRow("another id finishes first")  << QStringList{ "1,7,0,A50", "1,8,0,short" } << 0
                                                << QStringList{ "1:6:" + a50 + " ... ", "1:6:short" };
    // Both pieces are full, so a third is expected. After 1000 ms without one, the 100 characters
    // are published with " ... " as the tail.
    QTest::newRow("last piece never comes")     << QStringList{ "1,7,0,A50", "1,7,1,B50" } << 1000
                                                << QStringList{ "1:6:" + a50 + b50 + " ... " };
    QTest::newRow("not before the time-out")    << QStringList{ "1,7,0,A50" } << 999 << QStringList{};
    // Pieces are collected per component, so interleaving does not mix them. Component 2 gets its
    // short piece first and is therefore listed first.
    QTest::newRow("components apart")           << QStringList{ "1,7,0,A50", "2,9,0,B50", "2,9,1,two", "1,7,1,one" } << 0
                                                << QStringList{ "2:6:" + b50 + "two", "1:6:" + a50 + "one" };
    // A text finished by one component must not stop the time-out of another one's text.
    QTest::newRow("other component's time-out") << QStringList{ "1,7,0,A50", "2,0,0,hello" } << 1000
                                                << QStringList{ "2:6:hello", "1:6:" + a50 + " ... " };
}

void VehicleStatusTextsTest::chunkedTexts()
{
    QFETCH(QStringList, pieces);
    QFETCH(int, advanceMs);
    QFETCH(QStringList, expected);

    // Counts raw messages, not published texts, because several rows send pieces that publish
    // nothing yet and could not be waited for otherwise.
    int statusTexts = 0;
    connect(_vehicle, &Vehicle::mavlinkMessageReceived, this, [&statusTexts](const mavlink_message_t& message) {
        statusTexts += message.msgid == MAVLINK_MSG_ID_STATUSTEXT ? 1 : 0;
    });
    for (const QString& piece : pieces) {
        const QStringList fields = piece.split(QLatin1Char(','));
        QByteArray text = fields[3].toUtf8();
        // Expands the shorthand: "A50" becomes 50 times "A". Other three-letter texts such as
        // "end" or "two" do not end in "50" and are sent as they are.
        if (text.size() == 3 && text.endsWith("50")) {
            text = QByteArray(50, text[0]);
        }
        sendStatusText(static_cast<uint8_t>(fields[0].toInt()), MAV_SEVERITY_INFO, text,
                       static_cast<uint16_t>(fields[1].toInt()), static_cast<uint8_t>(fields[2].toInt()));
    }
    // Every piece reaches the vehicle before time moves on.
    QTRY_COMPARE(statusTexts, pieces.size());
    // The lambda refers to a local counter, but its receiver is the test object, which outlives
    // this function. The connection has to go before the counter does.
    disconnect(_vehicle, &Vehicle::mavlinkMessageReceived, this, nullptr);
    // Time-outs are expected to run within advance(), so the result is compared without waiting.
    // 1000 ms reaches the limit, 999 ms does not.
    _time.advance(advanceMs);
    QCOMPARE(published(), expected);
}

void VehicleStatusTextsTest::prearmErrorOncePerTenSeconds()
{
    QSignalSpy prearm(_vehicle, &Vehicle::prearmErrorChanged);
    sendStatusText(1, MAV_SEVERITY_WARNING, "PreArm: GPS not ready");
    // The listed text is the sign that the message was handled; the checks after it need no
    // waiting. Repeats are listed each time, and only the signal and the speech are limited.
    QTRY_COMPARE(_texts->count(), 1);
    QCOMPARE(_vehicle->prearmError(), QStringLiteral("PreArm: GPS not ready"));
    QCOMPARE(prearm.count(), 1);
    QCOMPARE(_fixture.feedback.spoken, QStringList{ QStringLiteral("PreArm: GPS not ready") });

    _fixture.clock.advance(9999);
    sendStatusText(1, MAV_SEVERITY_WARNING, "PreArm: GPS not ready");
    QTRY_COMPARE(_texts->count(), 2);
    QCOMPARE(prearm.count(), 1);
    QCOMPARE(_fixture.feedback.spoken.size(), 1);

    // Now 9999 + 1 = 10000 ms since the first announcement. That it is announced again shows that
    // the suppressed repeat at 9999 ms did not restart the ten seconds.
    _fixture.clock.advance(1);
    sendStatusText(1, MAV_SEVERITY_WARNING, "PreArm: GPS not ready");
    QTRY_COMPARE(_texts->count(), 3);
    QCOMPARE(prearm.count(), 2);
    QCOMPARE(_fixture.feedback.spoken.size(), 2);
}

void VehicleStatusTextsTest::prearmErrorForgottenOnceCleared_data()
{
    QTest::addColumn<QString>("clearedBy");
    QTest::newRow("the vehicle reports its checks pass") << QStringLiteral("ready");
    QTest::newRow("the vehicle arms")                    << QStringLiteral("armed");
    QTest::newRow("the text stops repeating")            << QStringLiteral("silence");
}

void VehicleStatusTextsTest::prearmErrorForgottenOnceCleared()
{
    QFETCH(QString, clearedBy);
    const QByteArray text = "PreArm: Battery 1 below minimum arming voltage";
    // The pre-arm bit is set as present and enabled in both cases, which makes readiness known at
    // all. Only the health mask differs: without the bit there, the checks count as failing.
    const auto sysStatus = [this](bool ready) {
        mavlink_message_t message;
        const uint32_t sensors = MAV_SYS_STATUS_SENSOR_3D_GYRO | MAV_SYS_STATUS_PREARM_CHECK;
        mavlink_msg_sys_status_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, sensors, sensors,
                                         ready ? sensors : MAV_SYS_STATUS_SENSOR_3D_GYRO,
                                         500, 12000, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        _peer->sendMessage(message);
    };

    // Checks failing: the vehicle says so in its status and repeats its text every 8 s, which
    // keeps the problem quoted beyond the 35 s that one text lasts.
    sysStatus(false);
    // Waits until readiness has been reported, so that the next check reads a reported "not ready"
    // and not merely an initial value.
    QTRY_VERIFY(_vehicle->readyToFlyAvailable());
    QVERIFY(!_vehicle->readyToFly());
    // Texts go out at 0, 8, 16, 24, 32 and 40 s and the loop ends at 48 s. The first text alone
    // would have expired at 35 s. Each text is waited for before the clock moves, otherwise it
    // would be stamped too late.
    for (int i = 0; i < 6; i++) {
        sendStatusText(1, MAV_SEVERITY_CRITICAL, text);
        QTRY_COMPARE(_texts->count(), i + 1);
        sysStatus(false);
        _fixture.clock.advance(8000);
    }
    QCOMPARE(_vehicle->prearmError(), QString::fromLatin1(text));

    if (clearedBy == QLatin1String("ready")) {
        sysStatus(true);
        QTRY_VERIFY(_vehicle->readyToFly());
        QCOMPARE(_vehicle->prearmError(), QString());
        // Still ready: the status that repeats it changes nothing more.
        sysStatus(true);
        // An unrelated text as a marker: once this seventh entry is listed, the repeated status
        // sent before it has been handled too.
        sendStatusText(1, MAV_SEVERITY_INFO, "EKF3 IMU0 is using GPS");
        QTRY_COMPARE(_texts->count(), 7);
        QCOMPARE(_vehicle->prearmError(), QString());
    } else if (clearedBy == QLatin1String("armed")) {
        // The heartbeat alone reports the armed state; no status with passing checks is sent in
        // this case.
        _peer->sendHeartbeat(MAV_MODE_FLAG_SAFETY_ARMED | MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, 0);
        QTRY_VERIFY(_vehicle->armed());
        QCOMPARE(_vehicle->prearmError(), QString());
    } else {
        // No readiness reported: 35 s after the last repetition it goes.
        _fixture.clock.advance(26999);
        QCOMPARE(_vehicle->prearmError(), QString::fromLatin1(text));
        // The last text came 8000 ms before the loop ended: 8000 + 26999 = 34999 ms keeps it, one
        // more millisecond makes 35000 and drops it.
        _fixture.clock.advance(1);
        QCOMPARE(_vehicle->prearmError(), QString());
    }
}

void VehicleStatusTextsTest::prearmTexts_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("severity");
    QTest::addColumn<bool>("prearm");

    // The "PreArm" prefix counts at any severity tried here but is case-sensitive. "Preflight
    // Fail" is matched regardless of case, yet only as critical or error; an alert, though more
    // severe, does not count.
    QTest::newRow("PreArm")                 << QByteArray("PreArm: Compass")   << int(MAV_SEVERITY_INFO)     << true;
    QTest::newRow("prearm lower case")      << QByteArray("prearm: Compass")   << int(MAV_SEVERITY_ERROR)    << false;
    QTest::newRow("preflight critical")     << QByteArray("PREFLIGHT FAIL")    << int(MAV_SEVERITY_CRITICAL) << true;
    QTest::newRow("preflight error")        << QByteArray("Preflight Fail")    << int(MAV_SEVERITY_ERROR)    << true;
    QTest::newRow("preflight alert")        << QByteArray("preflight fail")    << int(MAV_SEVERITY_ALERT)    << false;
}

void VehicleStatusTextsTest::prearmTexts()
{
    QFETCH(QByteArray, text);
    QFETCH(int, severity);
    QFETCH(bool, prearm);

    sendStatusText(1, static_cast<uint8_t>(severity), text);
    QTRY_COMPARE(_texts->count(), 1);
    // The error keeps the spelling the vehicle sent, so "PREFLIGHT FAIL" is quoted in capitals.
    // Texts that do not qualify are still listed but leave the error empty.
    QCOMPARE(_vehicle->prearmError(), prearm ? QString::fromUtf8(text) : QString());
}

void VehicleStatusTextsTest::speech_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("severity");
    QTest::addColumn<QString>("publishedText");
    QTest::addColumn<bool>("spoken");

    // A leading "#" asks for speech whatever the severity, and is removed from both the listed and
    // the spoken text. Without it, notice is spoken and info is not.
    QTest::newRow("info with #")    << QByteArray("#Takeoff")      << int(MAV_SEVERITY_INFO)    << "Takeoff"     << true;
    QTest::newRow("info")           << QByteArray("Takeoff")       << int(MAV_SEVERITY_INFO)    << "Takeoff"     << false;
    QTest::newRow("notice")         << QByteArray("Landing")       << int(MAV_SEVERITY_NOTICE)  << "Landing"     << true;
    QTest::newRow("critical")       << QByteArray("Low battery")   << int(MAV_SEVERITY_CRITICAL) << "Low battery" << true;
    QTest::newRow("debug")          << QByteArray("EKF tick")      << int(MAV_SEVERITY_DEBUG)   << "EKF tick"    << false;
}

void VehicleStatusTextsTest::speech()
{
    QFETCH(QByteArray, text);
    QFETCH(int, severity);
    QFETCH(QString, publishedText);
    QFETCH(bool, spoken);

    sendStatusText(1, static_cast<uint8_t>(severity), text);
    QTRY_COMPARE(_texts->count(), 1);
    QCOMPARE(_texts->at(0).at(3).toString(), publishedText);
    // Compares the whole list, so a text spoken twice fails as well as one spoken wrongly.
    QCOMPARE(_fixture.feedback.spoken, spoken ? QStringList{ publishedText } : QStringList());
}

void VehicleStatusTextsTest::px4TextEndingInTabIsDropped()
{
    // Dropping texts that end in a tab is PX4 behaviour, so the test means something only if the
    // vehicle was recognised as PX4.
    QVERIFY(_vehicle->px4Firmware());
    sendStatusText(1, MAV_SEVERITY_CRITICAL, "Arming denied\t");
    // The second text marks the end: when it is the only entry, the one with the tab was dropped
    // and is not just late.
    sendStatusText(1, MAV_SEVERITY_CRITICAL, "After");
    QTRY_COMPARE(_texts->count(), 1);
    QCOMPARE(_texts->at(0).at(3).toString(), QStringLiteral("After"));
    QCOMPARE(_fixture.feedback.spoken, QStringList{ QStringLiteral("After") });
}

void VehicleStatusTextsTest::textsAreEscapedForRichText()
{
    UASMessageHandler* handler = _fixture.toolbox()->uasMessageHandler();
    // Without forwarding, critical texts would not reach feedback.criticals, which is compared
    // below.
    handler->enableCriticalMessageForwarding();
    // The handler collects messages of the active vehicle, so texts sent before the hand-over
    // would be missing from its list.
    QTRY_COMPARE_WITH_TIMEOUT(_fixture.manager()->activeVehicle(), _vehicle, 30000);
    const QString text = QStringLiteral("<img src=x onerror=y> & \"q\"");

    // The status text stays plain text on its way ...
    sendStatusText(1, MAV_SEVERITY_CRITICAL, text.toUtf8());
    QTRY_COMPARE(_texts->count(), 1);
    QCOMPARE(_texts->at(0).at(3).toString(), text);
    QTRY_COMPARE(handler->messages().count(), 1);
    QCOMPARE(handler->messages().first()->text(), text);
    QCOMPARE(_fixture.feedback.criticals, QStringList{ text });
    QVERIFY2(handler->latestError().endsWith(text), qPrintable(handler->latestError()));

    // ... and is escaped where it becomes rich text: the display line.
    const QString line = handler->messages().first()->formattedText();
    // Checks the exact escaped form; the next check makes sure that no raw tag is left beside it.
    QVERIFY2(line.contains(QStringLiteral("&lt;img src=x onerror=y&gt; &amp; &quot;q&quot;")), qPrintable(line));
    QVERIFY2(!line.contains(QStringLiteral("<img")), qPrintable(line));
}

void VehicleStatusTextsTest::eventTextIsRichInTheListAndPlainElsewhere()
{
    UASMessageHandler* handler = _fixture.toolbox()->uasMessageHandler();
    handler->enableCriticalMessageForwarding();
    QTRY_COMPARE_WITH_TIMEOUT(_fixture.manager()->activeVehicle(), _vehicle, 30000);
    QVERIFY(loadDefinitions());
    sendEvent(eventId(1), 0, 0x62, 12.34f);     // severity 2 (critical)
    QTRY_COMPARE(handler->messages().count(), 1);

    // The rendered event is rich text already: it is listed as it is, and the plain displays
    // get its text without markup.
    const QString line = handler->messages().first()->formattedText();
    // The description's line break becomes a br tag, while its own angle brackets and ampersand
    // are escaped during rendering. Escaping the line once more would show the entities to the
    // user.
    QVERIFY2(line.contains(QStringLiteral("<small><small>line one<br/>line &lt;two&gt; &amp; more</small></small>")), qPrintable(line));
    const QString plain = handler->messages().first()->text();
    QVERIFY2(plain.startsWith(QStringLiteral("Takeoff at 12.3 m")), qPrintable(plain));
    QVERIFY2(plain.contains(QStringLiteral("line <two> & more")), qPrintable(plain));
    // A leftover entity or tag would mean that the markup was not fully turned back into plain
    // text.
    QVERIFY2(!plain.contains(QLatin1Char('&') + QStringLiteral("amp;")) && !plain.contains(QStringLiteral("<small>")), qPrintable(plain));
    QCOMPARE(_fixture.feedback.criticals, QStringList{ plain });
}

void VehicleStatusTextsTest::eventsQueueUntilMetadataFromComponentInformation()
{
    // No definitions are loaded yet, so the event cannot be rendered. It has to wait in the queue
    // instead of being lost or listed half-finished.
    sendEvent(eventId(1), 0, 0x64, 12.34f);
    QTRY_COMPARE(_vehicle->componentEventHandler(MAV_COMP_ID_AUTOPILOT1).queuedEventCount(), 1);
    QCOMPARE(_texts->count(), 0);

    QVERIFY(loadDefinitions());
    // Loading the definitions empties the queue at once, hence no waiting here. The argument
    // survived the queue: 12.34 with the format .1m gives "12.3 m".
    QCOMPARE(_texts->count(), 1);
    QCOMPARE(published().at(0), QStringLiteral("1:4:Takeoff at 12.3 m<br/><small><small>line one<br/>line &lt;two&gt; &amp; more</small></small>"));

    // Sequence 1 follows the queued event's 0, so no gap is seen. The link in the message text
    // stays markup.
    sendEvent(eventId(2), 1, 0x66);
    QTRY_COMPARE(_texts->count(), 2);
    QCOMPARE(published().at(1), QStringLiteral("1:6:Plain <a href=\"http://x\">docs</a>"));
}

void VehicleStatusTextsTest::eventGapRequestedOnTheWire()
{
    QVERIFY(loadDefinitions());
    sendEvent(eventId(2), 5);
    // The first event received sets the starting point at 5, so 7 leaves exactly 6 missing and the
    // request below names 6 as both first and last.
    sendEvent(eventId(2), 7);
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_REQUEST_EVENT));

    const mavlink_message_t message = _peer->received(MAVLINK_MSG_ID_REQUEST_EVENT).first();
    QCOMPARE(int(message.sysid), 255);
    QCOMPARE(int(message.compid), int(MAV_COMP_ID_MISSIONPLANNER));
    mavlink_request_event_t request;
    mavlink_msg_request_event_decode(&message, &request);
    QCOMPARE(int(request.target_system), 1);
    QCOMPARE(int(request.target_component), int(MAV_COMP_ID_AUTOPILOT1));
    QCOMPARE(int(request.first_sequence), 6);
    QCOMPARE(int(request.last_sequence), 6);

    // The re-request timer asks again.
    _time.advance(100);
    // Waits for a total of two requests, the first one included, so it passes only if the 100 ms
    // timer sent another.
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_REQUEST_EVENT, 2));

    sendEvent(eventId(2), 6);
    QTRY_COMPARE(_texts->count(), 2);   // 5 and 6; 7 comes again on request
}

void VehicleStatusTextsTest::eventRouting_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("logLevels");
    QTest::addColumn<QString>("text");          // published status text, or empty
    QTest::addColumn<int>("calibrationSeverity"); // -2: no calibration signal

    // The severity listed is the low half of the log levels, so 0x66 gives 6. With 0x67 it is 7,
    // debug, and the event is not listed.
    QTest::newRow("default, info")          << 2 << 0x66 << "1:6:Plain <a href=\"http://x\">docs</a>" << -2;
    QTest::newRow("default, debug level")   << 2 << 0x67 << "" << -2;
    QTest::newRow("default, empty message") << 3 << 0x66 << "" << -2;
    // Calibration events go out through their own signal and not to the text list. 0x63 carries
    // severity 3; the 9 in 0x69 is no valid level and arrives as -1.
    QTest::newRow("calibration")            << 4 << 0x63 << "" << 3;
    QTest::newRow("calibration, no level")  << 4 << 0x69 << "" << -1;
    // An arming-check event on its own publishes nothing: it becomes part of a report, which needs
    // the summary events around it.
    QTest::newRow("arming check")           << 5 << 0x63 << "" << -2;
    QTest::newRow("unknown group")          << 6 << 0x66 << "" << -2;
}

void VehicleStatusTextsTest::eventRouting()
{
    QFETCH(int, number);
    QFETCH(int, logLevels);
    QFETCH(QString, text);
    QFETCH(int, calibrationSeverity);

    QVERIFY(loadDefinitions());
    QSignalSpy calibration(_vehicle, &Vehicle::calibrationEventReceived);
    sendEvent(eventId(static_cast<uint32_t>(number)), 0, static_cast<uint8_t>(logLevels));
    // A second, always-published event marks that the first one was handled.
    sendEvent(eventId(2), 1, 0x66);
    // With an empty expectation only the marker is listed, otherwise both events. For the first
    // row both texts are identical, so there the count is what tells them apart.
    QTRY_COMPARE(_texts->count(), text.isEmpty() ? 1 : 2);

    QCOMPARE(published().first(), text.isEmpty() ? QStringLiteral("1:6:Plain <a href=\"http://x\">docs</a>") : text);
    QCOMPARE(calibration.count(), calibrationSeverity == -2 ? 0 : 1);
    if (calibrationSeverity != -2) {
        // Index 2 of the signal holds the severity and index 3 the parsed event, handed over as a
        // shared pointer inside the QVariant.
        QCOMPARE(calibration.at(0).at(2).toInt(), calibrationSeverity);
        const auto event = calibration.at(0).at(3).value<QSharedPointer<events::parser::ParsedEvent>>();
        QVERIFY(event);
        QCOMPARE(event->name(), std::string("cal"));
    }
}

void VehicleStatusTextsTest::healthReportFromVehicleEvents()
{
    QVERIFY(loadDefinitions());
    HealthAndArmingCheckHandler& checks = _vehicle->componentEventHandler(MAV_COMP_ID_AUTOPILOT1).healthAndArmingChecks();
    QSignalSpy updates(&checks, &HealthAndArmingCheckHandler::update);

    // The order makes the report: the arming-check summary opens it, the problems follow, and the
    // health summary completes it. Sequences 0, 1, 2 leave no gap that would hold events back.
    sendEvent(HealthAndArmingCheckHandler::kArmingCheckSummaryId, 0, 0x66);
    sendEvent(eventId(5), 1, 0x63);
    sendEvent(HealthAndArmingCheckHandler::kHealthSummaryId, 2, 0x66);
    // wait() notices only signals emitted after it starts. The second condition accepts an update
    // that was already there.
    QVERIFY(updates.wait(30000) || updates.count() == 1);
    QCOMPARE(updates.count(), 1);
    QCOMPARE(checks.lastReport().problems.size(), 1);
    QCOMPARE(checks.lastReport().problems[0].message, QStringLiteral("No GPS"));
    QCOMPARE(int(checks.lastReport().problems[0].logLevel), 3);
    // The events themselves are no status texts; the report's problem is listed once.
    QCOMPARE(published(), QStringList{ QStringLiteral("1:3:No GPS") });
}

void VehicleStatusTextsTest::healthReportReachesPrearmError()
{
    QVERIFY(loadDefinitions());
    QSignalSpy reports(_vehicle, &Vehicle::healthAndArmingCheckReportChanged);

    // The autopilot's report with a problem: its message is the pre-arm error line.
    sendEvent(HealthAndArmingCheckHandler::kArmingCheckSummaryId, 0, 0x66);
    sendEvent(eventId(5), 1, 0x63);
    sendEvent(HealthAndArmingCheckHandler::kHealthSummaryId, 2, 0x66);
    QTRY_COMPARE(reports.count(), 1);
    QCOMPARE(_vehicle->prearmError(), QStringLiteral("No GPS"));

    // A report without problems clears it again.
    sendEvent(HealthAndArmingCheckHandler::kArmingCheckSummaryId, 3, 0x66);
    // Two summaries with no problem between them form an empty report. The sequence goes on with 3
    // and 4, since numbers start over only with a new vehicle.
    sendEvent(HealthAndArmingCheckHandler::kHealthSummaryId, 4, 0x66);
    QTRY_COMPARE(reports.count(), 2);
    QCOMPARE(_vehicle->prearmError(), QString());

    // ... but not a pre-arm text the vehicle sent on its own.
    sendStatusText(1, MAV_SEVERITY_CRITICAL, "PreArm: Compass not calibrated");
    QTRY_COMPARE(_vehicle->prearmError(), QStringLiteral("PreArm: Compass not calibrated"));
    _peer->setComponentId(MAV_COMP_ID_AUTOPILOT1);
    sendEvent(HealthAndArmingCheckHandler::kArmingCheckSummaryId, 5, 0x66);
    sendEvent(HealthAndArmingCheckHandler::kHealthSummaryId, 6, 0x66);
    QTRY_COMPARE(reports.count(), 3);
    // A report withdraws only an error that came from a report. Waiting for the third report first
    // makes sure that it had its chance to clear this one.
    QCOMPARE(_vehicle->prearmError(), QStringLiteral("PreArm: Compass not calibrated"));
}

// A PX4 vehicle refuses to arm and says why with an arming-check event: the reason is listed
// with the vehicle's messages, once while it lasts, and again when it comes back.
void VehicleStatusTextsTest::armRefusalReasonReachesTheMessageList()
{
    QVERIFY(loadDefinitions());
    MockCommandResponder responder(_peer.get());
    // The refusal itself carries no reason, so whatever the list shows must come from the events
    // sent below.
    responder.answer(MAV_CMD_COMPONENT_ARM_DISARM, MAV_RESULT_DENIED);
    QSignalSpy reports(_vehicle, &Vehicle::healthAndArmingCheckReportChanged);
    UASMessageHandler* messages = _fixture.toolbox()->uasMessageHandler();
    // Counts in the message handler's list, one step beyond the recorded signals. It looks for the
    // reason inside the text, so additions around it do not matter.
    auto listed = [messages]() {
        int count = 0;
        for (const UASMessage* message : messages->messages()) {
            count += message->text().contains(QLatin1String("No GPS")) ? 1 : 0;
        }
        return count;
    };

    // The message list follows the active vehicle once the hand-over to it has finished.
    QTRY_VERIFY(_fixture.manager()->activeVehicleAvailable());
    _vehicle->setArmed(true, false);
    // The arm command must have reached the peer before the reports go out, so that they follow
    // the refusal as on a real vehicle.
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_COMMAND_LONG));
    // Shared by all reports through the lambda's reference. They use 0-2, 3-5, 6-7 and 8-10, the
    // third being shorter because it has no problem; fixed numbers per report would create gaps or
    // repeats.
    uint16_t sequence = 0;
    auto sendReport = [&](bool withProblem) {
        sendEvent(HealthAndArmingCheckHandler::kArmingCheckSummaryId, sequence++, 0x66);
        if (withProblem) {
            sendEvent(eventId(5), sequence++, 0x63);
        }
        sendEvent(HealthAndArmingCheckHandler::kHealthSummaryId, sequence++, 0x66);
    };
    sendReport(true);
    QTRY_COMPARE(reports.count(), 1);
    QTRY_COMPARE(listed(), 1);
    QVERIFY(!_vehicle->armed());

    // The report comes again with the same problem: nothing more is listed.
    sendReport(true);
    // A repeated report is still announced, which gives the test something to wait for before it
    // checks that the list did not grow.
    QTRY_COMPARE(reports.count(), 2);
    QCOMPARE(listed(), 1);
    QCOMPARE(published(), QStringList{ QStringLiteral("1:3:No GPS") });

    // Solved, then back.
    sendReport(false);
    // The report without the problem has to be handled before the next one: it is what makes the
    // same problem count as new again.
    QTRY_COMPARE(reports.count(), 3);
    sendReport(true);
    QTRY_COMPARE(reports.count(), 4);
    QTRY_COMPARE(listed(), 2);
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(VehicleStatusTextsTest)
#include "tst_VehicleStatusTexts.moc"
