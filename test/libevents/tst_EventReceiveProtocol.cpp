// Sequence tracking, re-requests and loss reports of the events receive protocol.

#include "EventsReceiveProtocol.h"

#include <QtTest>

using events::EventReceiveProtocol;

namespace {

// Drives the receive protocol directly with packed MAVLink messages and checks what it hands back
// through its callbacks. Each test builds one or more ProtocolHarness objects, whose methods pack
// a message and pass it to processMessage(), while the callbacks store deliveries, losses,
// requests and the last timer value. No clock runs here: a test calls onTimeout() itself to stand
// for an expired timer. Across the tests the protocol keeps to one pattern: it delivers in
// sequence, withholds what lies beyond a gap, asks for one missing sequence at a time and gives up
// after a fixed number of requests.
constexpr uint8_t kGcsSystem    = 255;
constexpr uint8_t kGcsComponent = 190;
constexpr uint8_t kVehicle      = 1;
constexpr uint8_t kComponent    = 1;

} // namespace

/// A protocol instance with recorded callbacks; messages are packed as the vehicle would send them.
class ProtocolHarness
{
public:
    ProtocolHarness()
    {
        // The callbacks capture this, so a harness has to stay where it was built; the tests keep
        // it as a local variable.
        EventReceiveProtocol::Callbacks callbacks;
        callbacks.errorCallback       = [this](int lost) { losses.append(lost); };
        callbacks.sendRequestCallback = [this](const mavlink_request_event_t& request) { requests.append(request); };
        callbacks.eventCallback       = [this](const mavlink_event_t& event) { delivered.append(event.sequence); };
        // A positive value starts the timer with that many milliseconds, and -1 stops it.
        callbacks.timerCallback       = [this](int timeout) { timer = timeout; ++timerCalls; };
        protocol = std::make_unique<EventReceiveProtocol>(callbacks, kGcsSystem, kGcsComponent, kVehicle, kComponent);
    }

    // The component parameter is the sender in the message header, while the two destination
    // parameters are fields of the event. They are given system first here, but the pack function
    // takes the component first.
    void event(uint16_t sequence, uint32_t timeMs = 5000, uint8_t component = kComponent,
               uint8_t destinationSystem = 0, uint8_t destinationComponent = 0)
    {
        mavlink_message_t message;
        uint8_t arguments[40] = {};
        mavlink_msg_event_pack_chan(kVehicle, component, MAVLINK_COMM_0, &message, destinationComponent,
                                    destinationSystem, 0x01000005, timeMs, sequence, 0x66, arguments);
        protocol->processMessage(message);
    }

    void currentSequence(uint16_t sequence, uint8_t flags = 0)
    {
        mavlink_message_t message;
        mavlink_msg_current_event_sequence_pack_chan(kVehicle, kComponent, MAVLINK_COMM_0, &message, sequence, flags);
        protocol->processMessage(message);
    }

    // Answers a request for the given sequence by saying that the vehicle's oldest stored event is
    // oldestAvailable. The response counts when it names the pending sequence and this ground
    // station; errorResponse() in the test class covers both conditions.
    void errorResponse(uint16_t sequence, uint16_t oldestAvailable, uint8_t targetSystem = kGcsSystem)
    {
        mavlink_message_t message;
        mavlink_msg_response_event_error_pack_chan(kVehicle, kComponent, MAVLINK_COMM_0, &message, targetSystem,
                                                   kGcsComponent, sequence, oldestAvailable, 0);
        protocol->processMessage(message);
    }

    /// The sequences asked for, in order; each request names exactly one.
    QList<int> requestedSequences() const
    {
        QList<int> sequences;
        for (const auto& request : requests) {
            if (request.first_sequence != request.last_sequence || request.target_system != kVehicle
                    || request.target_component != kComponent) {
                // No real sequence is negative, so a request with a range or a wrong target makes
                // any comparison with expected sequences fail.
                sequences.append(-1);
            } else {
                sequences.append(request.first_sequence);
            }
        }
        return sequences;
    }

    std::unique_ptr<EventReceiveProtocol>   protocol;
    QList<int>                              delivered;
    QList<int>                              losses;
    QList<mavlink_request_event_t>          requests;
    // Differs from both -1 and a time-out, so a test that expects -1 also proves that the callback
    // was called.
    int                                     timer = -2;
    int                                     timerCalls = 0;
};

class EventReceiveProtocolTest : public QObject
{
    Q_OBJECT

private slots:
    void firstEventSetsBase();
    void sequenceWraps();
    void gapIsRequestedAndClosed();
    void duplicateIsDropped();
    void currentSequenceCatchesUp();
    void resetFlagSetsBase();
    void timestampStepBack_data();
    void timestampStepBack();
    void errorResponse();
    void eventsAddressedElsewhere_data();
    void eventsAddressedElsewhere();
    void otherMessagesAndComponentsIgnored();
    void rerequestsAreBounded();
};

void EventReceiveProtocolTest::firstEventSetsBase()
{
    ProtocolHarness h;
    // The first event sets the starting point wherever it lies: sequences 0 to 499 are neither
    // requested nor counted as lost.
    h.event(500);
    h.event(501);
    QCOMPARE(h.delivered, QList<int>({ 500, 501 }));
    QVERIFY(h.requests.isEmpty());
    QCOMPARE(h.timer, -1);
}

void EventReceiveProtocolTest::sequenceWraps()
{
    ProtocolHarness h;
    h.event(65534);
    h.event(65535);
    // Sequences are 16-bit, so 0 is the successor of 65535. Compared as plain numbers it would
    // look 65535 steps old and be dropped.
    h.event(0);
    h.event(1);
    QCOMPARE(h.delivered, QList<int>({ 65534, 65535, 0, 1 }));
    QVERIFY(h.requests.isEmpty());

    // A wrap across a gap asks for the sequence after 65535.
    ProtocolHarness gap;
    gap.event(65535);
    gap.event(1);
    QCOMPARE(gap.requestedSequences(), QList<int>({ 0 }));
}

void EventReceiveProtocolTest::gapIsRequestedAndClosed()
{
    ProtocolHarness h;
    h.event(10);
    h.event(11);
    // 13 is withheld, not buffered: it is missing from the deliveries even after 12 arrives and
    // has to be sent again.
    h.event(13);
    QCOMPARE(h.delivered, QList<int>({ 10, 11 }));
    QCOMPARE(h.requestedSequences(), QList<int>({ 12 }));
    QCOMPARE(h.timer, EventReceiveProtocol::kRequestTimeoutMs);

    // The time-out asks again.
    h.protocol->onTimeout();
    QCOMPARE(h.requestedSequences(), QList<int>({ 12, 12 }));

    h.event(12);
    QCOMPARE(h.delivered, QList<int>({ 10, 11, 12 }));
    QCOMPARE(h.timer, -1);
    QCOMPARE(h.requests.size(), 2);     // 13 waits for a newer event or an announcement

    // 14 reveals that 13 is still missing. It is withheld in turn, so the list of deliveries ends
    // with 13.
    h.event(14);
    QCOMPARE(h.requestedSequences().last(), 13);
    h.event(13);
    QCOMPARE(h.delivered, QList<int>({ 10, 11, 12, 13 }));
}

void EventReceiveProtocolTest::duplicateIsDropped()
{
    ProtocolHarness h;
    h.event(10);
    h.event(11);
    // Covers a repeat of the latest event and of an older one. Neither may be delivered twice or
    // be taken for a gap.
    h.event(11);
    h.event(10);
    QCOMPARE(h.delivered, QList<int>({ 10, 11 }));
    QVERIFY(h.requests.isEmpty());
}

void EventReceiveProtocolTest::currentSequenceCatchesUp()
{
    ProtocolHarness h;
    h.event(15);
    // The announcement shows that 16 to 20 exist, but one request is open at a time. Each delivery
    // in the loop triggers the next request, and 20 stops the timer, which makes five requests in
    // total.
    h.currentSequence(20);
    QCOMPARE(h.requestedSequences(), QList<int>({ 16 }));
    for (uint16_t sequence = 16; sequence <= 20; ++sequence) {
        h.event(sequence);
    }
    QCOMPARE(h.delivered, QList<int>({ 15, 16, 17, 18, 19, 20 }));
    QCOMPARE(h.requestedSequences(), QList<int>({ 16, 17, 18, 19, 20 }));
    QCOMPARE(h.timer, -1);

    // Announcing what is already known asks for nothing.
    h.currentSequence(20);
    QCOMPARE(h.requests.size(), 5);
}

void EventReceiveProtocolTest::resetFlagSetsBase()
{
    ProtocolHarness h;
    h.event(100);
    // The flag makes 3 the last known sequence, so 4 is next. Without it, 4 would be 96 behind 100
    // and be dropped as old.
    h.currentSequence(3, 0x01);
    QVERIFY(h.requests.isEmpty());
    h.event(4);
    QCOMPARE(h.delivered, QList<int>({ 100, 4 }));

    // Without the reset flag the first announcement is the base as well.
    ProtocolHarness fresh;
    fresh.currentSequence(7);
    QVERIFY(fresh.requests.isEmpty());
    fresh.event(8);
    QCOMPARE(fresh.delivered, QList<int>({ 8 }));
}

void EventReceiveProtocolTest::timestampStepBack_data()
{
    QTest::addColumn<uint>("firstTime");
    QTest::addColumn<uint>("secondTime");
    QTest::addColumn<bool>("reset");

    // A step of 12000 ms back counts as a restart and one of 9000 ms does not, so the limit lies
    // between them.
    QTest::newRow("12 s back: vehicle restarted")   << 20000u << 8000u << true;
    QTest::newRow("9 s back: judged by sequence")   << 20000u << 11000u << false;
    // 0xFFFF2000 is 57344 ms below the 32-bit wrap, so a small time after it is taken for the
    // clock rolling over. 0xFFFF159E is 60002 ms below it and still counts as a restart.
    QTest::newRow("near the 32-bit wrap")           << 0xFFFF2000u << 1000u << false;
    QTest::newRow("just below the wrap guard")      << 0xFFFF159Eu << 1000u << true;
}

void EventReceiveProtocolTest::timestampStepBack()
{
    QFETCH(uint, firstTime);
    QFETCH(uint, secondTime);
    QFETCH(bool, reset);

    ProtocolHarness h;
    h.event(40, firstTime);
    // With a restart, 3 becomes the new base and is delivered. Otherwise it is 37 behind 40 and
    // dropped as a duplicate.
    h.event(3, secondTime);     // an old sequence number
    QCOMPARE(h.delivered, reset ? QList<int>({ 40, 3 }) : QList<int>({ 40 }));
}

void EventReceiveProtocolTest::errorResponse()
{
    ProtocolHarness h;
    h.event(10);
    h.event(11);
    h.event(13);
    QCOMPARE(h.requestedSequences(), QList<int>({ 12 }));

    h.errorResponse(15, 20);                // not the pending sequence
    h.errorResponse(12, 20, 42);            // another ground station
    QVERIFY(h.losses.isEmpty());

    h.errorResponse(12, 20);
    // Sequences 12 to 19 are gone, 20 - 12 = 8. The withheld 13 is among them, and the protocol
    // goes on by asking for 20 at once.
    QCOMPARE(h.losses, QList<int>({ 8 }));
    QCOMPARE(h.requestedSequences(), QList<int>({ 12, 20 }));
    h.event(20);
    QCOMPARE(h.delivered, QList<int>({ 10, 11, 20 }));
}

void EventReceiveProtocolTest::eventsAddressedElsewhere_data()
{
    QTest::addColumn<int>("destinationSystem");
    QTest::addColumn<int>("destinationComponent");
    QTest::addColumn<bool>("delivered");

    // Zero addresses everyone. Either field alone can exclude this ground station: system 42 is
    // not 255, and component 191 is not 190.
    QTest::newRow("broadcast")          << 0 << 0 << true;
    QTest::newRow("to us")              << int(kGcsSystem) << int(kGcsComponent) << true;
    QTest::newRow("other system")       << 42 << 0 << false;
    QTest::newRow("other component")    << 0 << 191 << false;
}

void EventReceiveProtocolTest::eventsAddressedElsewhere()
{
    QFETCH(int, destinationSystem);
    QFETCH(int, destinationComponent);
    QFETCH(bool, delivered);

    ProtocolHarness h;
    h.event(1);
    h.event(2, 5000, kComponent, static_cast<uint8_t>(destinationSystem), static_cast<uint8_t>(destinationComponent));
    // If the undelivered 2 were ignored altogether, 3 would look like a gap and trigger a request
    // for 2.
    h.event(3);
    // Either way the sequence moves on: 3 follows without a request.
    QCOMPARE(h.delivered, delivered ? QList<int>({ 1, 2, 3 }) : QList<int>({ 1, 3 }));
    QVERIFY(h.requests.isEmpty());
}

void EventReceiveProtocolTest::otherMessagesAndComponentsIgnored()
{
    ProtocolHarness h;
    // Had this event set the base to 1, the later 9 would be withheld and 2 requested.
    h.event(1, 5000, 2);    // another component
    mavlink_message_t heartbeat;
    mavlink_msg_heartbeat_pack_chan(kVehicle, kComponent, MAVLINK_COMM_0, &heartbeat, MAV_TYPE_QUADROTOR,
                                    MAV_AUTOPILOT_PX4, 0, 0, MAV_STATE_STANDBY);
    h.protocol->processMessage(heartbeat);
    QVERIFY(h.delivered.isEmpty());
    h.event(9);
    QCOMPARE(h.delivered, QList<int>({ 9 }));   // the base was not taken from the other component
}

void EventReceiveProtocolTest::rerequestsAreBounded()
{
    ProtocolHarness h;
    h.event(10);
    h.event(12);
    // The first request went out with event 12, and each time-out repeats it until the limit is
    // reached; the time-out after that reports the loss. The bound of 50 keeps the loop finite if
    // no loss is ever reported.
    for (int i = 0; i < 50 && h.losses.isEmpty(); ++i) {
        h.protocol->onTimeout();
    }
    // The missing event was asked for a bounded number of times, then counted as lost.
    QCOMPARE(h.requestedSequences(), QVector<int>(EventReceiveProtocol::kMaxRequestsPerEvent, 11).toList());
    QCOMPARE(h.losses, QList<int>({ 1 }));
    // The withheld 12 does not count as known to be missing, so nothing is pending and the timer
    // stops until another message arrives.
    QCOMPARE(h.timer, -1);

    // The next events come through again: 12 (dropped while 11 was missing) is asked for on 13.
    h.event(13);
    QCOMPARE(h.requestedSequences().last(), 12);
    h.event(12);
    h.event(13);
    QCOMPARE(h.delivered, QList<int>({ 10, 12, 13 }));

    // A catch-up goes on after giving up.
    ProtocolHarness c;
    c.event(10);
    c.currentSequence(13);
    // One request came with the announcement, so this many time-outs use up the remaining ones and
    // then give up on 11. As 13 was announced, the protocol moves straight on to 12 and keeps the
    // timer running, unlike the case above.
    for (int i = 0; i < EventReceiveProtocol::kMaxRequestsPerEvent; ++i) {
        c.protocol->onTimeout();
    }
    QCOMPARE(c.losses, QList<int>({ 1 }));
    QCOMPARE(c.requestedSequences().last(), 12);
    QCOMPARE(c.timer, EventReceiveProtocol::kRequestTimeoutMs);
}

// Defines main() for this test class, so it is built as a program separate from the other test,
// which has its own.
QTEST_GUILESS_MAIN(EventReceiveProtocolTest)
#include "tst_EventReceiveProtocol.moc"
