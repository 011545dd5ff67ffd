// The per-component event handler (queue before definitions, replay, re-request timer) and the
// health and arming-check report.

#include "EventHandler.h"
#include "HealthAndArmingCheckHandler.h"
#include "ProtocolTimer.h"

#include <nlohmann/json.hpp>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

namespace {

// Runs the event handler and the health report collector without a vehicle and compares what they
// emit with values worked out by hand. The handler tests pack messages with eventMessage(), feed
// them to a handler from makeHandler() and read the results from _events and _requests, which its
// callbacks fill. Definitions reach the handler as a path from writeFile(), and its timer follows
// _time, which init() installs before a handler exists. The health tests bypass the handler: they
// parse records from eventRecord() and pass them straight to HealthAndArmingCheckHandler, where
// the order of calls decides the outcome.
constexpr uint8_t kGcsSystem    = 255;
constexpr uint8_t kGcsComponent = 190;
constexpr uint8_t kVehicle      = 1;
constexpr uint8_t kComponent    = 1;

/// Common events of component 0 (the summaries) and the autopilot's own events. Inside raw
/// strings quotes are written as \u0022 and slashes as \/, which moc's scanner reads safely.
const char* kDefinitions = R"({
  "version": 1,
  "components": {
    "0": {
      "namespace": "common",
      "event_groups": {
        "arming_check": { "events": {
            "1010": { "name": "arming_check_summary", "message": "Arming summary" },
            "1011": { "name": "arming_check_summary", "message": "Not the real summary" } } },
        "health": { "events": {
            "1000": { "name": "health_summary", "message": "Health summary" },
            "1001": { "name": "health_summary", "message": "Not the real summary" } } }
      }
    },
    "1": {
      "namespace": "px4",
      "event_groups": {
        "arming_check": { "events": {
            "1": { "name": "gps_bad", "message": "GPS {1} <b>bad</b>", "description": "Check the antenna",
                   "arguments": [ { "name": "a", "type": "uint16_t" }, { "name": "b", "type": "uint8_t" } ] } } },
        "health": { "events": {
            "2": { "name": "baro", "message": "Baro", "arguments": [ { "name": "a", "type": "uint8_t" } ] } } },
        "default": { "events": {
            "3": { "name": "note", "message": "Note <a href=\u0022http:\/\/docs\/x\u0022>docs</a>" } } }
      }
    }
  }
})";

// The component sits in the top 8 bits and the number in the low 24, so eventId(1, 3) is
// 0x01000003. For component 0 the id equals the number, which is why the summaries are written as
// plain 1010 and 1000.
uint32_t eventId(uint8_t component, uint32_t number) { return (uint32_t(component) << 24) | number; }

mavlink_event_t eventRecord(uint32_t id, uint16_t sequence = 0, uint8_t logLevels = 0x66, const QByteArray& arguments = QByteArray())
{
    // Zero-initialised, so argument bytes beyond the given ones read as 0. The second cycle in
    // healthReportComplete() relies on this for its empty summary.
    mavlink_event_t event{};
    event.id = id;
    event.sequence = sequence;
    event.log_levels = logLevels;
    event.event_time_boot_ms = 1000;
    // The argument field holds 40 bytes; longer input is cut to that, shorter input leaves the
    // tail at zero.
    std::memcpy(event.arguments, arguments.constData(), static_cast<size_t>(qMin(arguments.size(), 40)));
    return event;
}

// The default id is the "note" event, which takes no arguments, so the zeroed buffer is enough and
// tests about ordering need to give a sequence number alone.
mavlink_message_t eventMessage(uint16_t sequence, uint32_t id = eventId(1, 3))
{
    mavlink_message_t message;
    uint8_t arguments[40] = {};
    mavlink_msg_event_pack_chan(kVehicle, kComponent, MAVLINK_COMM_0, &message, 0, 0, id, 1000, sequence, 0x66, arguments);
    return message;
}

} // namespace

class EventHandlerTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void queueOverflowDropsOldest();
    void replayWaitsForEventDefinitions_data();
    void replayWaitsForEventDefinitions();
    void unknownEventsDropped();
    void textsAreRichTextWithLinkElements();
    void rerequestTimer();

    void healthReportComplete();
    void healthSequences_data();
    void healthSequences();

private:
    QString writeFile(const QByteArray& content);
    std::unique_ptr<EventHandler> makeHandler();

    QTemporaryDir                                               _dir;
    // Grows with each writeFile() call so that a second definitions file within a test gets a path
    // of its own.
    int                                                         _files = 0;
    ManualProtocolTimeSource                                   _time;
    // Shared by all handlers of a test: a second handler appends behind the events of the first.
    std::vector<std::unique_ptr<events::parser::ParsedEvent>>   _events;
    QList<mavlink_request_event_t>                              _requests;
};

void EventHandlerTest::init()
{
    QVERIFY(_dir.isValid());
    // Has to happen before the test body creates a handler, so that the handler's re-request timer
    // runs on manual time. Qt Test calls init() again before each data row, which also gives every
    // row empty result lists.
    ProtocolTimeSource::setInstance(&_time);
    _events.clear();
    _requests.clear();
}

void EventHandlerTest::cleanup()
{
    _events.clear();
    // The static instance must not keep pointing at _time, which is a member of this object and
    // dies with it. Handlers are locals of the test functions and are gone by now.
    ProtocolTimeSource::setInstance(nullptr);
}

QString EventHandlerTest::writeFile(const QByteArray& content)
{
    const QString path = _dir.filePath(QStringLiteral("events%1.json").arg(++_files));
    QFile file(path);
    // write() returns the number of bytes taken or -1, so the comparison catches a short write as
    // well as a failure. Either one yields an empty path.
    if (!file.open(QFile::WriteOnly) || file.write(content) != content.size()) {
        return QString();
    }
    // The QFile is destroyed on return, which flushes and closes it, so the caller gets a path
    // whose content is complete on disk.
    return path;
}

std::unique_ptr<EventHandler> EventHandlerTest::makeHandler()
{
    // The callbacks capture this and store into the members, so a handler must not outlive the
    // test object. The "dev" string matters to textsAreRichTextWithLinkElements(), whose message
    // has a profile block of that name.
    return std::make_unique<EventHandler>(
        nullptr, QStringLiteral("dev"),
        [this](std::unique_ptr<events::parser::ParsedEvent> event) { _events.push_back(std::move(event)); },
        [this](const mavlink_request_event_t& request) { _requests.append(request); },
        kGcsSystem, kGcsComponent, kVehicle, kComponent);
}

void EventHandlerTest::queueOverflowDropsOldest()
{
    auto handler = makeHandler();
    // No definitions are set, so every event is queued. 60 events exceed the limit of 50 by 10:
    // sequences 0 to 9 fall out and the replay starts at 10.
    for (uint16_t sequence = 0; sequence < 60; ++sequence) {
        handler->handleEvents(eventMessage(sequence));
    }
    QCOMPARE(handler->queuedEventCount(), EventHandler::kMaxQueuedEvents);
    QVERIFY(_events.empty());
    QVERIFY(_requests.isEmpty());   // all came in sequence

    // The replay runs inside setMetadata(), so the queue is empty and the events are recorded as
    // soon as the call returns.
    handler->setMetadata(writeFile(kDefinitions));
    QCOMPARE(handler->queuedEventCount(), 0);
    QCOMPARE(_events.size(), size_t(EventHandler::kMaxQueuedEvents));
    // The newest 50, in arrival order.
    for (size_t i = 0; i < _events.size(); ++i) {
        QCOMPARE(int(_events[i]->eventData().sequence), int(10 + i));
    }
}

void EventHandlerTest::replayWaitsForEventDefinitions_data()
{
    // Three ways for a first file to bring no event definitions: a component without event groups,
    // content that the loader rejects, and text that does not parse. In each case the queued
    // events must survive for a later file.
    QTest::addColumn<QByteArray>("firstFile");

    QTest::newRow("definitions without events")  << QByteArray(R"({ "version": 1, "components": { "1": { "namespace": "px4" } } })");
    QTest::newRow("file that fails to load")     << QByteArray(R"({ "version": 0 })");
    QTest::newRow("not JSON")                    << QByteArray("{");
}

void EventHandlerTest::replayWaitsForEventDefinitions()
{
    QFETCH(QByteArray, firstFile);

    auto handler = makeHandler();
    handler->handleEvents(eventMessage(1));
    handler->handleEvents(eventMessage(2));

    // A replay at this point would find no definition for the two events and lose them, so the
    // count must stay at 2.
    handler->setMetadata(writeFile(firstFile));
    QCOMPARE(handler->queuedEventCount(), 2);
    QVERIFY(_events.empty());

    handler->setMetadata(writeFile(kDefinitions));
    QCOMPARE(handler->queuedEventCount(), 0);
    QCOMPARE(_events.size(), size_t(2));
    QCOMPARE(_events[0]->eventData().sequence, uint16_t(1));
    QCOMPARE(_events[1]->eventData().sequence, uint16_t(2));

    // With definitions, events go straight through.
    handler->handleEvents(eventMessage(3));
    QCOMPARE(_events.size(), size_t(3));
}

void EventHandlerTest::unknownEventsDropped()
{
    auto handler = makeHandler();
    handler->setMetadata(writeFile(kDefinitions));
    // Number 99 has no definition. Once definitions are loaded such an event is discarded instead
    // of queued, yet its sequence still counts, so sequence 2 follows without a gap.
    handler->handleEvents(eventMessage(1, eventId(1, 99)));
    handler->handleEvents(eventMessage(2, eventId(1, 3)));
    QCOMPARE(_events.size(), size_t(1));
    QCOMPARE(_events[0]->name(), std::string("note"));
    QCOMPARE(handler->queuedEventCount(), 0);
}

void EventHandlerTest::textsAreRichTextWithLinkElements()
{
    auto handler = makeHandler();
    handler->setMetadata(writeFile(kDefinitions));
    handler->handleEvents(eventMessage(1, eventId(1, 3)));
    QCOMPARE(_events.size(), size_t(1));
    QCOMPARE(_events[0]->formattedMessage(), std::string("Note <a href=\"http://docs/x\">docs</a>"));

    // Markup that the vehicle's definitions bring along is shown as text.
    const char* hostile = R"({ "version": 1, "components": { "1": { "namespace": "px4", "event_groups": { "default": { "events": {
        "4": { "name": "x", "message": "<profile name=\u0022dev\u0022><img src=x onerror=y></profile> & <a href=\u0022\\\u0022 onclick=\\\u0022z\u0022>l</a>" } } } } } } })";
    // A new handler tracks sequences from scratch, so sequence 1 is accepted again, and its event
    // becomes the second entry in _events.
    auto second = makeHandler();
    second->setMetadata(writeFile(hostile));
    second->handleEvents(eventMessage(1, eventId(1, 4)));
    QCOMPARE(_events.size(), size_t(2));
    // The profile tags vanish and their content stays, as the name matches the handler's "dev".
    // The img tag and the ampersand are escaped. In the link, a backslash before a quote keeps the
    // attribute value open, so the inner quotes become &quot; and onclick remains part of the href
    // value.
    QCOMPARE(_events[1]->formattedMessage(),
             std::string("&lt;img src=x onerror=y&gt; &amp; <a href=\"\\&quot; onclick=\\&quot;z\">l</a>"));
}

void EventHandlerTest::rerequestTimer()
{
    auto handler = makeHandler();
    // Sequence 12 after 10 leaves 11 missing, which is requested at once, before any time passes.
    // 12 itself is withheld, which is why it is sent again at the end.
    handler->handleEvents(eventMessage(10));
    handler->handleEvents(eventMessage(12));
    QCOMPARE(_requests.size(), 1);
    QCOMPARE(_requests[0].first_sequence, uint16_t(11));
    QCOMPARE(_requests[0].last_sequence, uint16_t(11));
    QCOMPARE(_requests[0].target_system, kVehicle);
    QCOMPARE(_requests[0].target_component, kComponent);

    // Pins the period at 100 ms: nothing happens at 99, and the next millisecond brings the second
    // request.
    _time.advance(99);
    QCOMPARE(_requests.size(), 1);
    _time.advance(1);
    QCOMPARE(_requests.size(), 2);

    // Bounded: the handler gives up on 11 and waits for the next event.
    _time.advance(10 * 1000);
    QCOMPARE(_requests.size(), events::EventReceiveProtocol::kMaxRequestsPerEvent);

    handler->handleEvents(eventMessage(11));    // too late: a duplicate now
    handler->handleEvents(eventMessage(12));
    QCOMPARE(handler->queuedEventCount(), 2);   // 10 and 12
}

void EventHandlerTest::healthReportComplete()
{
    events::parser::DefinitionParser parser;
    QVERIFY(parser.loadDefinitions(nlohmann::json::parse(kDefinitions), nullptr));
    parser.config.escapeMarkup = true;

    HealthAndArmingCheckHandler checks;
    QSignalSpy updates(&checks, &HealthAndArmingCheckHandler::update);

    // Bytes 0 to 23 hold 1 to 24, so every byte of a decoded word reveals its offset. In
    // little-endian order bytes 0 to 7 give 0x0807060504030201.
    QByteArray summary(40, '\0');
    for (int i = 0; i < 24; ++i) {
        summary[i] = char(i + 1);
    }
    QByteArray problemArguments;
    problemArguments.append(char(0x34)).append(char(0x12)).append(char(7));     // uint16 0x1234, uint8 7

    // The order is part of the contract: arming summary, problems, health summary. The update
    // signal must come with the last one, hence the count of 0 just before it.
    checks.handleEvent(*parser.parse(eventRecord(1010, 1, 0x66, summary)));
    checks.handleEvent(*parser.parse(eventRecord(eventId(1, 1), 2, 0x63, problemArguments)));
    checks.handleEvent(*parser.parse(eventRecord(eventId(1, 2), 3, 0x64, QByteArray(1, char(9)))));
    QCOMPARE(updates.count(), 0);
    checks.handleEvent(*parser.parse(eventRecord(1000, 4, 0x66, summary)));
    QCOMPARE(updates.count(), 1);

    const HealthAndArmingCheckHandler::Report& report = checks.lastReport();
    QCOMPARE(report.armingSummaryWords[0], quint64(0x0807060504030201));
    QCOMPARE(report.armingSummaryWords[1], quint64(0x100F0E0D0C0B0A09));
    // The arming summary is two 64-bit words followed by one byte, so the byte at offset 16 holds
    // 17. The health summary has a third word there instead, built from offsets 16 to 23.
    QCOMPARE(int(report.armingSummaryByte), 17);
    QCOMPARE(report.healthSummaryWords[2], quint64(0x1817161514131211));
    QCOMPARE(report.problems.size(), 2);
    QCOMPARE(report.problems[0].isHealthProblem, false);
    // {1} stands for the first argument, and 0x1234 is 4660. The b element is left out together
    // with its text.
    QCOMPARE(report.problems[0].message, QStringLiteral("GPS 4660"));
    QCOMPARE(report.problems[0].description, QStringLiteral("Check the antenna"));
    // These are the first two arguments reduced to 8 bits, not the first two raw bytes: 0x1234
    // becomes 0x34, and the next value is 7 rather than 0x12.
    QCOMPARE(int(report.problems[0].argument0), 0x34);
    QCOMPARE(int(report.problems[0].argument1), 7);
    // Taken from the low four bits of the log levels, here 0x63.
    QCOMPARE(int(report.problems[0].logLevel), 3);
    QCOMPARE(report.problems[1].isHealthProblem, true);
    QCOMPARE(int(report.problems[1].argument0), 9);
    // The baro event has one argument, so the second stays 0.
    QCOMPARE(int(report.problems[1].argument1), 0);
    QCOMPARE(checks.expectedKind(), HealthAndArmingCheckHandler::EventKind::ArmingCheckSummary);

    // The next cycle fills the other report; the completed one stays until it completes.
    checks.handleEvent(*parser.parse(eventRecord(1010, 5)));
    checks.handleEvent(*parser.parse(eventRecord(eventId(1, 2), 6)));
    QCOMPARE(checks.lastReport().problems.size(), 2);
    checks.handleEvent(*parser.parse(eventRecord(1000, 7)));
    QCOMPARE(updates.count(), 2);
    QCOMPARE(checks.lastReport().problems.size(), 1);
    QCOMPARE(checks.lastReport().armingSummaryWords[0], quint64(0));
}

void EventHandlerTest::healthSequences_data()
{
    // A: arming check summary (1010), a: a "common" arming_check_summary of another id,
    // P: arming_check problem, Q: health problem, H: health summary (1000), h: one of another id.
    QTest::addColumn<QString>("sequence");
    // In the last column 0 is the state that waits for an arming summary and 1 the state that
    // collects problems.
    QTest::addColumn<int>("updates");
    QTest::addColumn<int>("problems");      // of the last complete report
    QTest::addColumn<int>("expectedKind");  // afterwards

    QTest::newRow("report without problems")        << "AH"     << 1 << 0 << 0;
    QTest::newRow("two problems")                   << "APQH"   << 1 << 2 << 0;
    QTest::newRow("problem before summary dropped") << "P"      << 0 << 0 << 0;
    QTest::newRow("dropped problem, then report")   << "PAPH"   << 1 << 1 << 0;
    // The second A discards the P and Q gathered so far, so the report holds one problem and not
    // three.
    QTest::newRow("second summary restarts")        << "APQAPH" << 1 << 1 << 0;
    QTest::newRow("health summary unexpected")      << "H"      << 0 << 0 << 0;
    QTest::newRow("summary of another id")          << "aPH"    << 0 << 0 << 0;
    // The stray h ends the collection without a report. If it were merely skipped, the H after it
    // would complete one and the update count would be 1.
    QTest::newRow("health summary of another id")   << "APhH"   << 0 << 0 << 0;
    // The problem count is 0 because lastReport() does not expose a report that is still being
    // collected.
    QTest::newRow("collecting problems")            << "APQ"    << 0 << 0 << 1;
}

void EventHandlerTest::healthSequences()
{
    QFETCH(QString, sequence);
    QFETCH(int, updates);
    QFETCH(int, problems);
    QFETCH(int, expectedKind);

    events::parser::DefinitionParser parser;
    QVERIFY(parser.loadDefinitions(nlohmann::json::parse(kDefinitions), nullptr));
    HealthAndArmingCheckHandler checks;
    QSignalSpy updateSpy(&checks, &HealthAndArmingCheckHandler::update);

    const QMap<QChar, uint32_t> ids = {
        { 'A', 1010 }, { 'a', 1011 }, { 'P', eventId(1, 1) }, { 'Q', eventId(1, 2) }, { 'H', 1000 }, { 'h', 1001 },
    };
    for (const QChar kind : sequence) {
        // All records carry sequence 0, so the order of the calls alone drives the state. A letter
        // that is absent from the map would give id 0, which the definitions lack.
        const auto parsed = parser.parse(eventRecord(ids.value(kind)));
        QVERIFY(parsed);
        checks.handleEvent(*parsed);
    }
    QCOMPARE(updateSpy.count(), updates);
    QCOMPARE(checks.lastReport().problems.size(), problems);
    QCOMPARE(int(checks.expectedKind()), expectedKind);
}

// The test class is declared in this source file, so its moc output has to be included here, after
// the class.
QTEST_GUILESS_MAIN(EventHandlerTest)
#include "tst_EventHandler.moc"
