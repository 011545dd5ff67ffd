/*
 * Drives a live inspector with MAVLink messages and checks the record tree, the decoded texts, the
 * rates and the charts built from them. Before a test, init() builds an inspector and connects one
 * vehicle as system 1, so a heartbeat is already listed. A test then sends packets with deliver(),
 * finds their results with record() and field(), and uses select() where the record has to be
 * decoded. Where exact ids, order or values matter, tests skip the network and call
 * _receiveMessage, _vehicleAdded or recordValue directly. Time is moved by hand on the fixture's
 * clock, while waiting for packets runs in real time.
 */
#include "MAVLinkInspectorController.h"
#include "MAVLinkProtocol.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"
#include "VyrApplication.h"

#include <QSignalSpy>
#include <QtCharts/QLineSeries>
#include <QtTest>

#include <memory>
#include <vector>

// In Qt 5 the chart classes live in their own namespace; this lets QLineSeries be written without
// a prefix.
QT_CHARTS_USE_NAMESPACE

// The inspector's record tree and its charts, fed by a scripted vehicle on loopback UDP through
// the protocol's messageReceived; rates and chart times on the manual clock.
class tst_MAVLinkInspectorController : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before and cleanup() after each test function, and again for each row
    // of a data-driven one, so no test sees the records of another.
    void init();
    void cleanup();

    void firstMessageActivatesSystemAndSelects();
    void selectionKeptWhenSortedBefore();
    void twoComponentsTwoRecords();
    void textFieldWithoutNul();
    void int8Array();
    void systemTimeTexts();
    void shortPayloadAfterLongReadsZero();
    void unknownIdsShareOneRecord();
    void rateSettles();
    void negativeSelectionSelectsNothing();
    void newRecordInsertedInPlace();
    void recordsCapped();
    void vehiclesBeforeOpeningListed();
    void vehicleTakesPlaceFromOtherSystems();
    void systemCapHoldsForVehicles();

    void chartIndicesAndFields();
    void ringOf3000Points();
    void seriesNeedsTwoPoints();
    void fixedAndAutomaticRange();
    // Qt Test pairs this with constantFieldHasRange() by the _data suffix: it fills the table, and
    // the test then runs once per row.
    void constantFieldHasRange_data();
    void constantFieldHasRange();
    void autoAfterFixedRangeFitsConstant();
    void chartedFieldOfOtherMessageRecorded();
    void lastFieldStopsTimer();
    void deleteChartReleasesFields();
    void deletedSeriesNotTouched();
    void chartedFieldOfRemovedVehicle();
    void chartedFieldOfReaddedVehicle();

private:
    /// Sends the message from the peer and waits until the inspector has counted it.
    bool deliver(const mavlink_message_t& message);
    // Looks in system 1 only and returns null when the system or the record is absent. The
    // component matters because two components sending the same message have a record each.
    VyrMAVLinkMessage*      record(const QString& name, int cid = MAV_COMP_ID_AUTOPILOT1);
    // Accepts a null message and then returns null, so it can be chained onto record().
    VyrMAVLinkMessageField* field(VyrMAVLinkMessage* message, const QString& name);
    /// Selects the record in its system (so that it is decoded).
    void                    select(VyrMAVLinkMessage* message);
    // Values for the first two fields and the last one; the four between are zero. Having the last
    // field settable lets a test choose between a full payload and one that ends in zeros.
    mavlink_message_t       attitude(uint32_t time, float roll, float yawspeed);

    VehicleTestFixture                              _fixture;
    // Not deleted here: cleanup() just clears the pointer before the fixture is torn down.
    MockVehiclePeer*                                _peer = nullptr;
    Vehicle*                                        _vehicle = nullptr;
    // Built on the fixture's manager and protocol, so it has to be destroyed before the fixture
    // goes down.
    std::unique_ptr<MAVLinkInspectorController>     _inspector;
    quint64                                         _delivered = 0;
};

// The inspector is built before the peer connects, so the vehicle and its first heartbeat reach it
// as live events. The opposite order is covered by vehiclesBeforeOpeningListed().
void tst_MAVLinkInspectorController::init()
{
    _fixture.setUp();
    _peer = _fixture.addLinkWithPeer();
    QVERIFY(_peer);
    _inspector.reset(new MAVLinkInspectorController(_fixture.manager(), _fixture.protocol()));
    _vehicle = _fixture.connectPeer(*_peer, 30000);
    QVERIFY(_vehicle);
    QVERIFY(_fixture.waitForManagerPhases());      // the vehicle is the active one now
    // Puts the program start 100 s before the clock's present time. A point recorded now gets x =
    // 100000, and a window of 60 s back from there starts at 40000, still above zero.
    bootTimeMsecs = _fixture.clock.currentMSecsSinceEpoch() - 100000;
}

void tst_MAVLinkInspectorController::cleanup()
{
    // First, while the manager and the protocol it was given still exist.
    _inspector.reset();
    _vehicle = nullptr;
    _peer = nullptr;
    _fixture.tearDown();
}

// Each call has a spy of its own that starts empty, so an earlier message with the same id cannot
// satisfy it. A match needs the message id and the peer's current component id; the contents are
// not compared.
bool tst_MAVLinkInspectorController::deliver(const mavlink_message_t& message)
{
    // Counted by the protocol's signal, whatever else the peer sends meanwhile.
    QSignalSpy spy(_fixture.protocol(), &MAVLinkProtocol::messageReceived);
    // The spy is already connected here, so the signal cannot slip by between sending and
    // listening.
    _peer->sendMessage(message);
    QElapsedTimer timer;
    // This timer runs on real time. The fixture's clock moves by hand, so a limit measured on it
    // would not end the wait.
    timer.start();
    while (timer.elapsed() < 30000) {
        // The list is searched from the start on every pass. qAsConst keeps the range loop from
        // detaching the spy's list.
        for (const QList<QVariant>& arguments : qAsConst(spy)) {
            const auto received = arguments.at(1).value<mavlink_message_t>();
            if (received.msgid == message.msgid && received.compid == _peer->componentId()) {
                return true;
            }
        }
        // Runs the event loop until the next signal or for 50 ms, which lets the packet come in;
        // without it the loop would spin and nothing would be received.
        spy.wait(50);
    }
    return false;
}

// A linear search that returns the first record with this name and component. The shared record of
// unknown ids has an empty name, so tests get it from findUnknownMessage() instead.
VyrMAVLinkMessage* tst_MAVLinkInspectorController::record(const QString& name, int cid)
{
    VyrMAVLinkSystem* system = _inspector->_findSystem(1);
    if (!system) {
        return nullptr;
    }
    for (int i = 0; i < system->messages()->count(); i++) {
        auto* message = system->messages()->value<VyrMAVLinkMessage*>(i);
        if (message->name() == name && int(message->cid()) == cid) {
            return message;
        }
    }
    return nullptr;
}

VyrMAVLinkMessageField* tst_MAVLinkInspectorController::field(VyrMAVLinkMessage* message, const QString& name)
{
    // The null check sits in the loop condition: with no message the loop does not start and the
    // function falls through to null.
    for (int i = 0; message && i < message->fields()->count(); i++) {
        auto* candidate = message->fields()->value<VyrMAVLinkMessageField*>(i);
        if (candidate->name() == name) {
            return candidate;
        }
    }
    return nullptr;
}

// setSelected() takes a row, and rows shift when a record is inserted before them, so the row is
// looked up at each call. System 1 must exist; a record that is not in its list leaves the
// selection as it was.
void tst_MAVLinkInspectorController::select(VyrMAVLinkMessage* message)
{
    VyrMAVLinkSystem* system = _inspector->_findSystem(1);
    for (int i = 0; i < system->messages()->count(); i++) {
        if (system->messages()->get(i) == message) {
            system->setSelected(i);
        }
    }
}

mavlink_message_t tst_MAVLinkInspectorController::attitude(uint32_t time, float roll, float yawspeed)
{
    mavlink_message_t message;
    // The ids 1, 1 given here do not decide where the record is filed: twoComponentsTwoRecords()
    // packs with them too and finds the record under the component set on the peer.
    mavlink_msg_attitude_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, time, roll, 0, 0, 0, 0, yawspeed);
    return message;
}

void tst_MAVLinkInspectorController::firstMessageActivatesSystemAndSelects()
{
    // The heartbeat of the connection already came in.
    VyrMAVLinkSystem* system = _inspector->_findSystem(1);
    QVERIFY(system);
    QCOMPARE(_inspector->activeSystem(), system);
    QCOMPARE(_inspector->systemNames(), QStringList({ "System 1" }));
    QVERIFY(system->messages()->count() >= 1);
    // Counts over all rows, so that both no selection and a double one fail the test, whatever
    // number of records the connection has produced.
    int selected = 0;
    for (int i = 0; i < system->messages()->count(); i++) {
        selected += system->messages()->value<VyrMAVLinkMessage*>(i)->selected() ? 1 : 0;
    }
    QCOMPARE(selected, 1);
    // The system's row number and the record's own flag are two views of one selection and have to
    // agree.
    QVERIFY(system->messages()->value<VyrMAVLinkMessage*>(system->selected())->selected());
    // 257 is 0x101, whose low byte is 1, so the same system is found.
    QVERIFY(_inspector->_findSystem(1 + 256) == system);      // the id's low 8 bits
}

void tst_MAVLinkInspectorController::selectionKeptWhenSortedBefore()
{
    mavlink_message_t time;
    // The values do not matter here; the message is sent so that a record late in the alphabet
    // exists.
    mavlink_msg_system_time_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &time, 0, 5);
    QVERIFY(deliver(time));
    VyrMAVLinkMessage* systemTime = record(QStringLiteral("SYSTEM_TIME"));
    select(systemTime);
    VyrMAVLinkSystem* system = _inspector->_findSystem(1);
    // The row is noted and the spy created after select(), so the signal from that call is not
    // counted below.
    const int before = system->selected();
    QSignalSpy spy(system, &VyrMAVLinkSystem::selectedChanged);

    QVERIFY(deliver(attitude(1, 0, 0)));        // "ATTITUDE" sorts first
    QVERIFY(spy.count() >= 1);
    // The selection belongs to the record, not to the row. With HEARTBEAT and SYSTEM_TIME listed,
    // SYSTEM_TIME is in row 1; ATTITUDE goes in at row 0, so the selected row has to become 2, or
    // the view would jump to HEARTBEAT.
    QCOMPARE(system->selected(), before + 1);
    QCOMPARE(system->messages()->get(system->selected()), systemTime);
    QVERIFY(systemTime->selected());
    QVERIFY(!record(QStringLiteral("ATTITUDE"))->selected());
}

void tst_MAVLinkInspectorController::twoComponentsTwoRecords()
{
    QVERIFY(deliver(attitude(1, 0.5f, 0)));
    // From here the same message id comes from another component, which has to open a second
    // record instead of raising the first one's count.
    _peer->setComponentId(MAV_COMP_ID_CAMERA);
    QVERIFY(deliver(attitude(2, 0.25f, 0)));
    QVERIFY(deliver(attitude(3, 0.25f, 0)));
    VyrMAVLinkMessage* first = record(QStringLiteral("ATTITUDE"));
    VyrMAVLinkMessage* second = record(QStringLiteral("ATTITUDE"), MAV_COMP_ID_CAMERA);
    QVERIFY(first && second && first != second);
    // One message before the change of component and two after it: the counts must not mix.
    QCOMPARE(first->count(), 1u);
    QCOMPARE(second->count(), 2u);
    QCOMPARE(second->id(), quint32(MAVLINK_MSG_ID_ATTITUDE));
    VyrMAVLinkSystem* system = _inspector->_findSystem(1);
    QVERIFY(system->compIDs().contains(MAV_COMP_ID_CAMERA));
    QCOMPARE(system->compIDsStr().first(), QStringLiteral("Comp All"));
    QVERIFY(system->compIDsStr().contains(QStringLiteral("Comp %1").arg(MAV_COMP_ID_CAMERA)));
    // The texts are one longer than the ids because of the leading "Comp All", which stands for no
    // single component.
    QCOMPARE(system->compIDsStr().count(), system->compIDs().count() + 1);
}

void tst_MAVLinkInspectorController::textFieldWithoutNul()
{
    // Exactly as long as the text field of STATUSTEXT, so the payload has no terminating NUL and
    // decoding has to stop at the field's length.
    const QByteArray text(50, 'x');
    mavlink_message_t message;
    mavlink_msg_statustext_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, MAV_SEVERITY_INFO, text.constData(), 0, 0);
    QVERIFY(deliver(message));
    VyrMAVLinkMessage* statusText = record(QStringLiteral("STATUSTEXT"));
    select(statusText);
    VyrMAVLinkMessageField* textField = field(statusText, QStringLiteral("text"));
    QVERIFY(textField);
    QCOMPARE(textField->value(), QString::fromLatin1(text));        // all 50 characters
    QCOMPARE(textField->type(), QStringLiteral("char"));
    // A text has no number to plot, so it must not be offered for charting.
    QVERIFY(!textField->selectable());
    QCOMPARE(field(statusText, QStringLiteral("severity"))->value(), QString::number(MAV_SEVERITY_INFO));

    mavlink_msg_statustext_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, MAV_SEVERITY_INFO, "short", 0, 0);
    QVERIFY(deliver(message));
    // The same field object is refreshed in place, and the text now ends at its NUL: no x of the
    // longer text may remain after "short".
    QCOMPARE(textField->value(), QStringLiteral("short"));
}

void tst_MAVLinkInspectorController::int8Array()
{
    // The other 30 elements are zero. The -1 shows that the bytes are read as signed; read as
    // unsigned it would be 255.
    int8_t values[32] = { -1, 2 };
    mavlink_message_t message;
    mavlink_msg_memory_vect_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, 7, 1, 0, values);
    QVERIFY(deliver(message));
    VyrMAVLinkMessage* vect = record(QStringLiteral("MEMORY_VECT"));
    select(vect);
    VyrMAVLinkMessageField* value = field(vect, QStringLiteral("value"));
    QCOMPARE(value->type(), QStringLiteral("int8_t"));
    QVERIFY2(value->value().startsWith(QStringLiteral("-1, 2, 0, ")), qPrintable(value->value()));
    // 32 elements joined by ", " split into 32 parts. A separator after the last one would give a
    // 33rd, empty part.
    QCOMPARE(value->value().split(QStringLiteral(", ")).count(), 32);
    QVERIFY(!value->value().endsWith(QStringLiteral(", ")));

    // Charted, the first element is the number.
    auto chart = _inspector->createChart();
    QLineSeries series;
    chart->addSeries(value, &series);
    // The first delivery came before the field was charted and left no point, so this second one
    // gives the single point checked next.
    QVERIFY(deliver(message));
    QCOMPARE(value->points().count(), 1);
    QCOMPARE(value->points().first().y(), -1.0);
    QCOMPARE(field(vect, QStringLiteral("address"))->value(), QStringLiteral("7"));
}

void tst_MAVLinkInspectorController::systemTimeTexts()
{
    mavlink_message_t message;
    // Boot time: 3723000 ms is 3723 s, or 3600 + 120 + 3, hence 01:02:03. Unix time:
    // 1700000000000000 µs is 1700000000 s, which is 2023-11-14 22:13:20 in UTC, so the text must
    // not depend on the machine's time zone.
    mavlink_msg_system_time_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, 1700000000000000ull, 3723000);
    QVERIFY(deliver(message));
    VyrMAVLinkMessage* time = record(QStringLiteral("SYSTEM_TIME"));
    select(time);
    QCOMPARE(field(time, QStringLiteral("time_boot_ms"))->value(), QStringLiteral("01:02:03"));
    QCOMPARE(field(time, QStringLiteral("time_unix_usec"))->value(), QStringLiteral("2023 11 14 22:13:20"));
}

void tst_MAVLinkInspectorController::shortPayloadAfterLongReadsZero()
{
    // MAVLink 2 cuts zero bytes off the end of a payload, which the next messages rely on.
    _peer->setMavlink2(true);
    // Yawspeed is last on the wire and 7.25 ends in a nonzero byte, so all 28 payload bytes are
    // sent. In the next message only the time is nonzero: 6 is the bytes 06 00 00 00, and the
    // payload shrinks to a single byte.
    QVERIFY(deliver(attitude(5, 1.5f, 7.25f)));
    VyrMAVLinkMessage* att = record(QStringLiteral("ATTITUDE"));
    select(att);
    QCOMPARE(field(att, QStringLiteral("yawspeed"))->value(), QStringLiteral("7.25"));
    // The trailing zeros are not sent; they read as zeros, not as the last message's values.
    QVERIFY(deliver(attitude(6, 0, 0)));
    QCOMPARE(att->count(), 2u);
    // The one byte that was sent still has to read as a whole 32-bit number.
    QCOMPARE(field(att, QStringLiteral("time_boot_ms"))->value(), QStringLiteral("6"));
    QCOMPARE(field(att, QStringLiteral("roll"))->value(), QStringLiteral("0"));
    QCOMPARE(field(att, QStringLiteral("yawspeed"))->value(), QStringLiteral("0"));
}

void tst_MAVLinkInspectorController::unknownIdsShareOneRecord()
{
    VyrMAVLinkSystem* system = _inspector->_findSystem(1);
    const int before = system->messages()->count();
    QSignalSpy spy(_fixture.protocol(), &MAVLinkProtocol::messageReceived);
    // Twenty different ids, 60000 to 60019. With a record per id, a peer sending unknown messages
    // would fill the list.
    for (uint32_t id = 60000; id < 60020; id++) {
        _peer->sendUnknownMessage(id, QByteArray("\x01\x02\x03", 3));
    }
    // Counts just the ids from 60000 up, so other traffic of the peer does not end the wait early.
    QTRY_VERIFY_WITH_TIMEOUT(std::count_if(spy.cbegin(), spy.cend(), [](const QList<QVariant>& arguments) {
                                 return arguments.at(1).value<mavlink_message_t>().msgid >= 60000;
                             }) == 20, 30000);
    QCOMPARE(system->messages()->count(), before + 1);
    VyrMAVLinkMessage* unknown = system->findUnknownMessage();
    QVERIFY(unknown);
    // One record with the sum of all twenty ids. It has no fields, as there is no description to
    // decode the payload by.
    QCOMPARE(unknown->count(), 20u);
    QCOMPARE(unknown->fields()->count(), 0);
    QVERIFY(unknown->name().isEmpty());
    select(unknown);                                 // decoding an unknown id: nothing, no crash
    QCOMPARE(unknown->fields()->count(), 0);
}

namespace {

// For calls straight into _receiveMessage: there is no parser on that path, so checksum and
// sequence can stay zero and the three ids are what counts.
mavlink_message_t bareMessage(uint8_t systemId, uint8_t componentId, uint32_t messageId)
{
    mavlink_message_t message;
    // The local struct starts with undefined contents; cleared, it has a zero length and an
    // all-zero payload.
    memset(&message, 0, sizeof(message));
    message.sysid = systemId;
    message.compid = componentId;
    message.msgid = messageId;
    return message;
}

// At namespace scope because a Qt message handler is a plain function pointer and cannot carry a
// capture. The test that uses it clears it first.
QStringList inspectorWarnings;

// Keeps warnings of the inspector's logging category and drops everything else. Nothing is passed
// on to the previous handler, so it should be installed only for as long as needed.
void collectInspectorWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg && QLatin1String(context.category) == QLatin1String("MAVLinkInspectorLog")) {
        inspectorWarnings.append(text);
    }
}

} // namespace

void tst_MAVLinkInspectorController::newRecordInsertedInPlace()
{
    VyrMAVLinkSystem* system = _inspector->_findSystem(1);
    QmlObjectListModel* messages = system->messages();
    // Both spies are needed: an insertion shows as rowsInserted, while a rebuilt list shows as
    // modelReset and would make a view lose its place.
    QSignalSpy inserted(messages, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(messages, &QAbstractItemModel::modelReset);
    const int before = messages->count();
    // One new row each, at its sorted place: the list is not rebuilt for every new record.
    for (uint8_t component : { 200, 201, 202 }) {
        // Three components with two messages each make six new records. The link is null because
        // no link is involved in a direct call.
        _inspector->_receiveMessage(nullptr, bareMessage(1, component, MAVLINK_MSG_ID_ATTITUDE));
        _inspector->_receiveMessage(nullptr, bareMessage(1, component, MAVLINK_MSG_ID_VFR_HUD));
    }
    QCOMPARE(messages->count(), before + 6);
    QCOMPARE(inserted.count(), 6);
    QCOMPARE(reset.count(), 0);
    QStringList names;
    for (int i = 0; i < messages->count(); i++) {
        names.append(messages->value<VyrMAVLinkMessage*>(i)->name());
    }
    QStringList sorted = names;
    // Records of different components can have equal names. Since names alone are compared, the
    // order among those equals is left open.
    std::stable_sort(sorted.begin(), sorted.end());
    QCOMPARE(names, sorted);
    // Records were inserted before and after the selected one; its row number has to have moved
    // along with it.
    QVERIFY(messages->value<VyrMAVLinkMessage*>(system->selected())->selected());
}

void tst_MAVLinkInspectorController::recordsCapped()
{
    inspectorWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectInspectorWarnings);
    // A peer cycling through component ids, then through system ids.
    for (uint32_t id : { MAVLINK_MSG_ID_HEARTBEAT, MAVLINK_MSG_ID_SYS_STATUS, MAVLINK_MSG_ID_SYSTEM_TIME }) {
        // Three ids times 255 components offer 765 records to one system, far more than it may
        // hold.
        for (int component = 1; component < 256; component++) {
            _inspector->_receiveMessage(nullptr, bareMessage(1, uint8_t(component), id));
        }
    }
    // Another 254 system ids after system 1, in rising order. Places go to the first comers, so
    // systems 1 to kMaxSystems are listed and kMaxSystems + 1 is the first to be refused.
    for (int systemId = 2; systemId < 256; systemId++) {
        _inspector->_receiveMessage(nullptr, bareMessage(uint8_t(systemId), 1, MAVLINK_MSG_ID_HEARTBEAT));
    }
    // Restored before the checks: a failing QCOMPARE returns from the function at once and would
    // leave the collecting handler installed for later tests.
    qInstallMessageHandler(previous);

    QCOMPARE(_inspector->_findSystem(1)->messages()->count(), MAVLinkInspectorController::kMaxMessagesPerSystem);
    QCOMPARE(_inspector->systems()->count(), MAVLinkInspectorController::kMaxSystems);
    QCOMPARE(_inspector->systemNames().count(), MAVLinkInspectorController::kMaxSystems);
    QVERIFY(!_inspector->_findSystem(MAVLinkInspectorController::kMaxSystems + 1));
    // One warning for hundreds of refusals, over both caps together, so the log does not grow with
    // the traffic.
    QCOMPARE(inspectorWarnings.count(), 1);

    // What is listed still counts.
    VyrMAVLinkMessage* heartbeat = _inspector->_findSystem(2)->findMessage(MAVLINK_MSG_ID_HEARTBEAT, 1);
    QVERIFY(heartbeat);
    _inspector->_receiveMessage(nullptr, bareMessage(2, 1, MAVLINK_MSG_ID_HEARTBEAT));
    // The loop above gave the first count and this message the second: a full list stops new
    // records, not the counting of listed ones.
    QCOMPARE(heartbeat->count(), 2u);
}

// An inspector opened while vehicles exist lists them at once, the active one shown.
void tst_MAVLinkInspectorController::vehiclesBeforeOpeningListed()
{
    // The new inspector is constructed before reset() deletes the old one, so both exist for a
    // moment. The vehicle connected in init(), so the new one gets no added signal for it and has
    // to take it from the manager.
    _inspector.reset(new MAVLinkInspectorController(_fixture.manager(), _fixture.protocol()));
    QCOMPARE(_inspector->systems()->count(), 1);
    QVERIFY(_inspector->_findSystem(1));
    QCOMPARE(_inspector->activeSystem(), _inspector->_findSystem(1));
    QCOMPARE(_inspector->systemNames(), QStringList{ QStringLiteral("System 1") });
    // The new inspector starts without the old one's records, so a message has to come in before
    // one can be looked up.
    QVERIFY(deliver(attitude(1, 0, 0)));
    QVERIFY(record(QStringLiteral("ATTITUDE")));
}

// A peer on a link of its own sends under 40 system ids (no vehicles: no heartbeats) and takes
// every place; a vehicle that connects then still gets its place and its messages are listed.
// Systems that are not vehicles and fall silent are dropped after a while; vehicles stay.
void tst_MAVLinkInspectorController::vehicleTakesPlaceFromOtherSystems()
{
    quint16 port = 0;
    SharedLinkInterfacePtr link = _fixture.addUdpLink(QStringLiteral("Crowd"), &port);
    QVERIFY(link);
    MockVehiclePeer crowd(port, 100);
    // More ids than there are places, so the list is full before the second vehicle appears.
    for (int systemId = 100; systemId < 140; ++systemId) {
        crowd.setSystemId(uint8_t(systemId));
        crowd.sendZeroMessage(MAVLINK_MSG_ID_ATTITUDE);
    }
    QTRY_COMPARE_WITH_TIMEOUT(_inspector->systems()->count(), MAVLinkInspectorController::kMaxSystems, 30000);
    QVERIFY(_inspector->_findSystem(1));

    MockVehiclePeer second(port, 2);
    QVERIFY(_fixture.connectPeer(second, 30000));
    QTRY_VERIFY_WITH_TIMEOUT(_inspector->_findSystem(2), 30000);
    // The count stays at the cap: the vehicle's place came from one of the crowd, and system 1,
    // being a vehicle, keeps its own.
    QCOMPARE(_inspector->systems()->count(), MAVLinkInspectorController::kMaxSystems);
    QCOMPARE(_inspector->systemNames().count(), MAVLinkInspectorController::kMaxSystems);
    second.sendZeroMessage(MAVLINK_MSG_ID_VFR_HUD);
    QTRY_VERIFY_WITH_TIMEOUT(_inspector->_findSystem(2)->findMessage(MAVLINK_MSG_ID_VFR_HUD, MAV_COMP_ID_AUTOPILOT1), 30000);
    QVERIFY(_inspector->_findSystem(1));

    // The crowd falls silent; the vehicles go on.
    _fixture.clock.advance(MAVLinkInspectorController::kSystemSilenceMSecs / 2);
    // Half the allowed silence has passed, so nothing may be dropped yet.
    QCOMPARE(_inspector->systems()->count(), MAVLinkInspectorController::kMaxSystems);
    QVERIFY(deliver(attitude(1, 0, 0)));
    second.sendZeroMessage(MAVLINK_MSG_ID_VFR_HUD);
    // With a silence limit S and a rate interval R, the crowd has now been silent for S/2 + S/2 +
    // R. The extra R puts it one full interval past the limit, so the result does not hang on a
    // tick falling exactly on S.
    _fixture.clock.advance(MAVLinkInspectorController::kSystemSilenceMSecs / 2 + MAVLinkInspectorController::kRateIntervalMSecs);
    QCOMPARE(_inspector->systems()->count(), 2);
    QVERIFY(_inspector->_findSystem(1));
    QVERIFY(_inspector->_findSystem(2));
    QCOMPARE(_inspector->systemNames().count(), 2);
    // Their places are free again.
    crowd.setSystemId(150);
    // A new id that is not a vehicle gets in again, which it could not do while the list was full.
    crowd.sendZeroMessage(MAVLINK_MSG_ID_ATTITUDE);
    QTRY_VERIFY_WITH_TIMEOUT(_inspector->_findSystem(150), 30000);
}

// The cap holds for vehicles too: 40 vehicles on two links, each under its link's own cap,
// leave the inspector at its cap of systems.
void tst_MAVLinkInspectorController::systemCapHoldsForVehicles()
{
    // Created after init() connected the first vehicle, so that one is not among the 40 counted
    // below.
    QSignalSpy added(_fixture.manager(), &MultiVehicleManager::vehicleAdded);
    // Peers and links are held outside the loop so that both fleets still exist while the vehicles
    // are being added.
    std::vector<std::unique_ptr<MockVehiclePeer>> fleets;
    std::vector<SharedLinkInterfacePtr> links;
    for (int fleet = 0; fleet < 2; ++fleet) {
        quint16 port = 0;
        links.push_back(_fixture.addUdpLink(QStringLiteral("Fleet %1").arg(fleet), &port));
        QVERIFY(links.back());
        fleets.push_back(std::make_unique<MockVehiclePeer>(port, 100));
        for (int i = 0; i < 20; ++i) {
            // The first fleet takes ids 100 to 119 and the second 120 to 139, so no id appears on
            // both links.
            fleets.back()->setSystemId(uint8_t(100 + 20 * fleet + i));
            fleets.back()->sendHeartbeat();
        }
    }
    QTRY_COMPARE_WITH_TIMEOUT(added.count(), 40, 60000);
    QCOMPARE(_inspector->systems()->count(), MAVLinkInspectorController::kMaxSystems);
    QCOMPARE(_inspector->systemNames().count(), MAVLinkInspectorController::kMaxSystems);
    // A vehicle does not give up its place to another vehicle; when vehicles alone fill the list,
    // the earlier ones stay.
    QVERIFY(_inspector->_findSystem(1));
}

void tst_MAVLinkInspectorController::rateSettles()
{
    QVERIFY(deliver(attitude(1, 0, 0)));
    VyrMAVLinkMessage* att = record(QStringLiteral("ATTITUDE"));
    _fixture.clock.advance(MAVLinkInspectorController::kRateIntervalMSecs);     // the first message counted
    // One message in the interval and a previous rate of zero: 0.8 * 1 + 0.2 * 0.
    QCOMPARE(att->messageHz(), 0.8);
    // Ten messages a second: 0.8 of the last second's count plus 0.2 of the previous rate.
    double previous = att->messageHz();
    // The rate goes 0.8, then 8 + 0.16 = 8.16, then 8 + 1.632 = 9.632, then 8 + 1.9264 = 9.9264.
    // Three ticks are what brings it within 0.1 of 10.
    for (int tick = 0; tick < 3; tick++) {
        const quint64 target = att->count() + 10;
        for (int i = 0; i < 10; i++) {
            _peer->sendMessage(attitude(2, 0, 0));
        }
        // All ten must be counted before the clock moves, or some would fall into the next
        // interval and both rates would be off.
        QTRY_COMPARE_WITH_TIMEOUT(att->count(), target, 30000);
        QSignalSpy spy(att, &VyrMAVLinkMessage::freqChanged);
        _fixture.clock.advance(MAVLinkInspectorController::kRateIntervalMSecs);
        // One notification per interval, not one per message.
        QCOMPARE(spy.count(), 1);
        const double expected = 8 + 0.2 * previous;
        QVERIFY2(qAbs(att->messageHz() - expected) < 1e-9, qPrintable(QString::number(att->messageHz())));
        previous = expected;
    }
    QVERIFY(qAbs(att->messageHz() - 10) < 0.1);
}

void tst_MAVLinkInspectorController::negativeSelectionSelectsNothing()
{
    VyrMAVLinkSystem* system = _inspector->_findSystem(1);
    // The count is one past the last row, the nearest invalid value. It leaves the selection
    // alone, whereas -1 below is a valid way to clear it.
    system->setSelected(system->messages()->count());      // out of range: ignored
    QVERIFY(system->selected() < system->messages()->count());
    system->setSelected(-1);
    QCOMPARE(system->selected(), -1);
    for (int i = 0; i < system->messages()->count(); i++) {
        QVERIFY(!system->messages()->value<VyrMAVLinkMessage*>(i)->selected());
    }
}

void tst_MAVLinkInspectorController::chartIndicesAndFields()
{
    QVERIFY(deliver(attitude(1, 0, 0)));
    VyrMAVLinkMessage* att = record(QStringLiteral("ATTITUDE"));
    VyrMAVLinkMessageField* roll = field(att, QStringLiteral("roll"));
    MAVLinkChartController* plot1 = _inspector->createChart();
    MAVLinkChartController* plot2 = _inspector->createChart();
    QCOMPARE(plot1->chartIndex(), 0);
    QCOMPARE(plot2->chartIndex(), 1);
    QCOMPARE(_inspector->charts()->count(), 2);

    // These die at the end of the test, before cleanup() deletes the inspector and its charts. A
    // chart therefore has to cope with a series that is already gone, as deletedSeriesNotTouched()
    // checks.
    QLineSeries series1, series2;
    QSignalSpy fieldsSpy(plot1, &MAVLinkChartController::chartFieldsChanged);
    plot1->addSeries(roll, &series1);
    QCOMPARE(fieldsSpy.count(), 1);
    QVERIFY(att->fieldSelected());
    QCOMPARE(roll->series(), &series1);
    QCOMPARE(roll->chartIndex(), 0);
    QVERIFY(plot1->updating());
    plot1->addSeries(roll, &series1);               // again: unchanged
    QCOMPARE(plot1->chartFields().count(), 1);
    // The repeated call must not signal either, or a view would rebuild its legend for nothing.
    QCOMPARE(fieldsSpy.count(), 1);

    // Charted on plot 1: plot 2 refuses it, and removing it there leaves plot 1 alone.
    plot2->addSeries(roll, &series2);
    // A field has one series and one chart at a time. If plot 2 took it over, plot 1 would keep a
    // curve that gets no more points.
    QCOMPARE(plot2->chartFields().count(), 0);
    QCOMPARE(roll->series(), &series1);
    plot2->delSeries(roll);
    QCOMPARE(roll->series(), &series1);
    QCOMPARE(plot1->chartFields().count(), 1);

    QSignalSpy emptySpy(plot2, &MAVLinkChartController::chartFieldsChanged);
    plot2->delSeries(field(att, QStringLiteral("pitch")));     // not in the chart: nothing
    QCOMPARE(emptySpy.count(), 0);
    // Either pointer missing makes the call do nothing; a field without a series could not be
    // drawn.
    plot1->addSeries(nullptr, &series1);
    plot1->addSeries(roll, nullptr);
    QCOMPARE(plot1->chartFields().count(), 1);
}

void tst_MAVLinkInspectorController::ringOf3000Points()
{
    QVERIFY(deliver(attitude(1, 0, 0)));
    VyrMAVLinkMessageField* roll = field(record(QStringLiteral("ATTITUDE")), QStringLiteral("roll"));
    MAVLinkChartController* chart = _inspector->createChart();
    QLineSeries series;
    chart->addSeries(roll, &series);
    // One value more than the ring holds, so 3001 overwrites the oldest, 1, and the values 2 to
    // 3001 remain.
    for (int i = 1; i <= VyrMAVLinkMessageField::kMaxPoints + 1; i++) {
        // Moves the clock by 1 ms so that each point gets a larger x; with equal times the order
        // check below would mean nothing.
        _fixture.clock.stall(1);
        roll->recordValue(QString::number(i), i);
    }
    const QVector<QPointF> points = roll->points();
    QCOMPARE(points.count(), 3000);
    QCOMPARE(points.first().y(), 2.0);
    QCOMPARE(points.last().y(), 3001.0);
    // After the wrap the newest value is stored where the oldest was. points() has to return them
    // in time order all the same, or the curve would run back on itself.
    for (int i = 1; i < points.count(); i++) {
        QVERIFY(points.at(i).x() > points.at(i - 1).x());
    }
    chart->_refreshSeries();
    QCOMPARE(series.count(), 3000);
    QCOMPARE(series.at(0).y(), 2.0);
    QCOMPARE(roll->value(), QStringLiteral("3001"));
}

void tst_MAVLinkInspectorController::seriesNeedsTwoPoints()
{
    QVERIFY(deliver(attitude(1, 0, 0)));
    VyrMAVLinkMessageField* roll = field(record(QStringLiteral("ATTITUDE")), QStringLiteral("roll"));
    MAVLinkChartController* chart = _inspector->createChart();
    QLineSeries series;
    chart->addSeries(roll, &series);
    roll->recordValue(QStringLiteral("1"), 1);
    chart->_refreshSeries();
    // A single point makes no line, so it is held back in the field and the series stays empty.
    QCOMPARE(series.count(), 0);
    _fixture.clock.stall(10);
    roll->recordValue(QStringLiteral("2"), 2);
    _fixture.clock.advance(MAVLinkChartController::kUpdateIntervalMSecs);       // the chart's own refresh
    QCOMPARE(series.count(), 2);
    // The 10 ms by which the clock moved between the two values.
    QCOMPARE(series.at(1).x() - series.at(0).x(), 10.0);
    // Points are milliseconds since the start of the program; the window ends now.
    QCOMPARE(qint64(series.at(1).x()), _fixture.clock.currentMSecsSinceEpoch() - MAVLinkChartController::kUpdateIntervalMSecs - bootTimeMsecs);
    chart->_applyTimeScale();
    // The axis takes date-time values, but they hold milliseconds since the program start, like
    // the points, so that both share one scale.
    QCOMPARE(chart->rangeXMax().toMSecsSinceEpoch(), _fixture.clock.currentMSecsSinceEpoch() - bootTimeMsecs);
    QCOMPARE(chart->rangeXMax().toMSecsSinceEpoch() - chart->rangeXMin().toMSecsSinceEpoch(), 5000);
    // The new span applies at once, from 5 s to 60 s, with no further call to _applyTimeScale().
    chart->setRangeXIndex(3);
    QCOMPARE(chart->rangeXMax().toMSecsSinceEpoch() - chart->rangeXMin().toMSecsSinceEpoch(), 60000);
}

void tst_MAVLinkInspectorController::fixedAndAutomaticRange()
{
    QVERIFY(deliver(attitude(1, 0, 0)));
    VyrMAVLinkMessage* att = record(QStringLiteral("ATTITUDE"));
    VyrMAVLinkMessageField* roll = field(att, QStringLiteral("roll"));
    VyrMAVLinkMessageField* pitch = field(att, QStringLiteral("pitch"));
    MAVLinkChartController* chart = _inspector->createChart();
    QLineSeries rollSeries, pitchSeries;
    chart->addSeries(roll, &rollSeries);

    // Automatic: all negative values give their true maximum.
    for (double value : { -5.0, -1.0, -3.0 }) {
        roll->recordValue(QString(), value);
    }
    QCOMPARE(chart->rangeYMin(), -5.0);
    // A maximum that started from zero would stay at 0 here, above each of the three values.
    QCOMPARE(chart->rangeYMax(), -1.0);

    // A change of 1e-6 or less emits nothing.
    QSignalSpy minSpy(chart, &MAVLinkChartController::rangeYMinChanged);
    roll->recordValue(QString(), -5.0000005);
    // -5.0000005 lies 5e-7 below the old minimum, within the tolerance, so the axis is not redrawn
    // for noise.
    QCOMPARE(minSpy.count(), 0);

    // Fixed "100", then back to automatic: at once the range of the points held.
    QCOMPARE(_inspector->rangeList().at(3), QStringLiteral("100"));
    chart->setRangeYIndex(3);
    QCOMPARE(chart->rangeYMin(), -100.0);
    QCOMPARE(chart->rangeYMax(), 100.0);
    // The field still notes the value while the range is fixed; that is why 500 turns up as the
    // maximum on return to automatic.
    roll->recordValue(QString(), 500);                  // fixed: the range stays
    QCOMPARE(chart->rangeYMax(), 100.0);
    chart->setRangeYIndex(0);
    QCOMPARE(chart->rangeYMin(), -5.0);             // the field's minimum moved by less than 1e-6
    QCOMPARE(chart->rangeYMax(), 500.0);
    chart->setRangeYIndex(99);                          // out of range: ignored
    QCOMPARE(chart->rangeYIndex(), 0u);
    roll->recordValue(QString(), 20);
    // 20 lies inside -5..500: a new value can widen the range but does not shrink it to the latest
    // one.
    QCOMPARE(chart->rangeYMax(), 500.0);

    // Over every field of the chart.
    chart->addSeries(pitch, &pitchSeries);
    pitch->recordValue(QString(), -50);
    // The minimum comes from pitch and the maximum from roll, so the range is the union over both
    // fields.
    QCOMPARE(chart->rangeYMin(), -50.0);
    QCOMPARE(chart->rangeYMax(), 500.0);
}

// A field that keeps one value (a position that does not move, a zero) is drawn in the middle
// of a range around it: an automatic range of no span would leave the axis empty.
void tst_MAVLinkInspectorController::constantFieldHasRange_data()
{
    QTest::addColumn<double>("value");
    // A large value shows whether the margin is still there after rounding, zero whether a margin
    // taken as a share of the value is enough, and the negative row whether the ends stay in
    // order.
    QTest::newRow("latitude in degrees E7") << 473977420.0;
    QTest::newRow("zero") << 0.0;
    QTest::newRow("negative") << -3.5;
}

void tst_MAVLinkInspectorController::constantFieldHasRange()
{
    QFETCH(double, value);
    QVERIFY(deliver(attitude(1, 0, 0)));
    VyrMAVLinkMessageField* roll = field(record(QStringLiteral("ATTITUDE")), QStringLiteral("roll"));
    MAVLinkChartController* chart = _inspector->createChart();
    QLineSeries series;
    chart->addSeries(roll, &series);
    // The range has to hold from the very first value and through the repeats. The centre check
    // allows a relative error of 1e-9, about 0.47 for the latitude row, since the ends are rounded
    // at that size.
    for (int i = 0; i < 3; ++i) {
        roll->recordValue(QString(), value);
        QVERIFY2(chart->rangeYMin() < value && value < chart->rangeYMax(),
                 qPrintable(QStringLiteral("%1..%2").arg(chart->rangeYMin()).arg(chart->rangeYMax())));
        // In the middle.
        QVERIFY(qAbs((chart->rangeYMax() - value) - (value - chart->rangeYMin())) <= qAbs(value) * 1e-9 + 1e-9);
    }
    // A second value gives the range its own span.
    roll->recordValue(QString(), value + 2);
    // The margin around the constant is gone: zero followed by 2 gives exactly 0..2.
    QCOMPARE(chart->rangeYMin(), value);
    QCOMPARE(chart->rangeYMax(), value + 2);
}

// A constant 0.02 charted on a fixed -100..100: choosing "Auto" fits the axis to it at once, with
// no further value needed.
void tst_MAVLinkInspectorController::autoAfterFixedRangeFitsConstant()
{
    QVERIFY(deliver(attitude(1, 0, 0)));
    VyrMAVLinkMessageField* roll = field(record(QStringLiteral("ATTITUDE")), QStringLiteral("roll"));
    MAVLinkChartController* chart = _inspector->createChart();
    QLineSeries series;
    chart->addSeries(roll, &series);
    // Fixed before the first value, so that the values arrive while the automatic range is
    // switched off.
    chart->setRangeYIndex(3);
    for (int i = 0; i < 5; ++i) {
        roll->recordValue(QString(), 0.02);
    }
    QCOMPARE(chart->rangeYMin(), -100.0);
    QCOMPARE(chart->rangeYMax(), 100.0);
    QSignalSpy maxSpy(chart, &MAVLinkChartController::rangeYMaxChanged);
    chart->setRangeYIndex(0);
    QVERIFY(maxSpy.count() >= 1);
    // The limit of 0.05 requires a margin in proportion to the value. A margin of 1 would also
    // surround 0.02, but it would give -0.98..1.02 and fail here.
    QVERIFY2(chart->rangeYMin() < 0.02 && 0.02 < chart->rangeYMax() && chart->rangeYMax() < 0.05,
             qPrintable(QStringLiteral("%1..%2").arg(chart->rangeYMin()).arg(chart->rangeYMax())));
}

// A charted field goes on getting points (and its value text) while another message is shown.
void tst_MAVLinkInspectorController::chartedFieldOfOtherMessageRecorded()
{
    QVERIFY(deliver(attitude(1, 0.5f, 0)));
    VyrMAVLinkMessage* att = record(QStringLiteral("ATTITUDE"));
    VyrMAVLinkMessageField* roll = field(att, QStringLiteral("roll"));
    select(att);
    MAVLinkChartController* chart = _inspector->createChart();
    QLineSeries series;
    chart->addSeries(roll, &series);
    QVERIFY(deliver(attitude(2, 1.0f, 0)));
    // The 0.5 came before the field was charted and is not a point; the 1.0 is the first.
    QCOMPARE(roll->points().count(), 1);

    // Another message is selected: ATTITUDE is no longer shown.
    VyrMAVLinkMessage* heartbeat = record(QStringLiteral("HEARTBEAT"));
    QVERIFY(heartbeat);
    select(heartbeat);
    QVERIFY(!att->selected());
    QVERIFY(deliver(attitude(3, 2.0f, 0)));
    QVERIFY(deliver(attitude(4, 3.0f, 0)));
    // The points are 1, 2 and 3, the last two received while HEARTBEAT was shown. Decoding has to
    // go on for a message that is either selected or charted.
    QCOMPARE(roll->points().count(), 3);
    QCOMPARE(roll->points().last().y(), 3.0);
    QCOMPARE(roll->value(), QStringLiteral("3"));
    QCOMPARE(chart->rangeYMin(), 1.0);
    QCOMPARE(chart->rangeYMax(), 3.0);
    chart->_refreshSeries();
    QCOMPARE(series.count(), 3);

    // An uncharted field of a message that is not shown is not decoded.
    VyrMAVLinkMessageField* pitch = field(att, QStringLiteral("pitch"));
    const QString pitchText = pitch->value();
    // ATTITUDE is now neither selected nor charted, so the next message is counted without being
    // decoded.
    chart->delSeries(roll);
    mavlink_message_t message;
    // Packed by hand because attitude() sends a pitch of 0; the 7 would show in the text if it
    // were decoded.
    mavlink_msg_attitude_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, 5, 0, 7.0f, 0, 0, 0, 0);
    QVERIFY(deliver(message));
    QCOMPARE(pitch->value(), pitchText);
}

void tst_MAVLinkInspectorController::lastFieldStopsTimer()
{
    QVERIFY(deliver(attitude(1, 0, 0)));
    VyrMAVLinkMessage* att = record(QStringLiteral("ATTITUDE"));
    VyrMAVLinkMessageField* roll = field(att, QStringLiteral("roll"));
    MAVLinkChartController* chart = _inspector->createChart();
    QLineSeries series;
    chart->addSeries(roll, &series);
    roll->recordValue(QString(), 1);
    roll->recordValue(QString(), 2);
    chart->_refreshSeries();
    QCOMPARE(series.count(), 2);

    QSignalSpy windowSpy(chart, &MAVLinkChartController::rangeXMaxChanged);
    chart->delSeries(roll);
    // With no fields left there is nothing to redraw, so the periodic refresh has to stop.
    QVERIFY(!chart->updating());
    QCOMPARE(windowSpy.count(), 1);
    QCOMPARE(series.count(), 0);                        // its points dropped
    QVERIFY(!roll->series());
    QVERIFY(!att->fieldSelected());
    // Points are dropped together with the series. Kept, they would be joined by a straight line
    // across the gap when the field is charted again.
    QVERIFY(roll->points().isEmpty());
    // Charted again, it starts with no points.
    chart->addSeries(roll, &series);
    QVERIFY(roll->points().isEmpty());
}

void tst_MAVLinkInspectorController::deleteChartReleasesFields()
{
    QVERIFY(deliver(attitude(1, 0, 0)));
    VyrMAVLinkMessageField* roll = field(record(QStringLiteral("ATTITUDE")), QStringLiteral("roll"));
    // The guarded pointer turns null when the chart is deleted. No event loop runs before the
    // check below, so deleteChart() has to delete at once and not later.
    QPointer<MAVLinkChartController> chart = _inspector->createChart();
    QLineSeries series;
    chart->addSeries(roll, &series);
    QSignalSpy spy(_inspector.get(), &MAVLinkInspectorController::chartsChanged);
    _inspector->deleteChart(chart);
    QVERIFY(!chart);
    QCOMPARE(spy.count(), 1);
    QVERIFY(!roll->series());
    // The field outlives its chart, so its pointers to the chart and the series have to be cleared
    // when the chart goes.
    QVERIFY(!roll->chart());
    roll->recordValue(QStringLiteral("3"), 3);          // no chart left to touch
    QCOMPARE(roll->value(), QStringLiteral("3"));
    _inspector->deleteChart(nullptr);
    QCOMPARE(spy.count(), 1);
}

void tst_MAVLinkInspectorController::deletedSeriesNotTouched()
{
    QVERIFY(deliver(attitude(1, 0, 0)));
    VyrMAVLinkMessageField* roll = field(record(QStringLiteral("ATTITUDE")), QStringLiteral("roll"));
    MAVLinkChartController* chart = _inspector->createChart();
    auto* series = new QLineSeries;
    chart->addSeries(roll, series);
    roll->recordValue(QString(), 1);
    roll->recordValue(QString(), 2);
    delete series;                                      // the view removed it first
    // The field held two points, enough to draw, so this refresh would write to the deleted series
    // if the chart did not know it was gone.
    chart->_refreshSeries();
    // Removing the field has to work without its series, or it would stay bound to this chart for
    // good.
    chart->delSeries(roll);
    QCOMPARE(chart->chartFields().count(), 0);
    QVERIFY(!roll->series());
}

void tst_MAVLinkInspectorController::chartedFieldOfRemovedVehicle()
{
    QVERIFY(deliver(attitude(1, 0, 0)));
    VyrMAVLinkMessage* att = record(QStringLiteral("ATTITUDE"));
    QPointer<VyrMAVLinkMessageField> roll = field(att, QStringLiteral("roll"));
    MAVLinkChartController* chart = _inspector->createChart();
    QLineSeries series;
    chart->addSeries(roll, &series);
    roll->recordValue(QString(), 1);
    roll->recordValue(QString(), 2);
    chart->_refreshSeries();
    // Makes sure there is an active system to lose; otherwise the null check below would prove
    // nothing.
    QVERIFY(_inspector->activeSystem());

    QSignalSpy activeSpy(_inspector.get(), &MAVLinkInspectorController::activeSystemChanged);
    QVERIFY(_fixture.disconnectAllAndWaitForVehicles(30000));
    QVERIFY(activeSpy.count() >= 1);
    QVERIFY(!_inspector->activeSystem());
    // The chart has to let go of the field before the field is deleted, since its refresh would
    // otherwise follow a dangling pointer.
    QCOMPARE(chart->chartFields().count(), 0);
    QVERIFY(!chart->updating());
    QCOMPARE(series.count(), 0);
    QVERIFY(!_inspector->_findSystem(1));
    QVERIFY(_inspector->systemNames().isEmpty());
    // The field is deleted by way of the event loop, some time after its system has left the list,
    // hence the wait.
    QTRY_VERIFY_WITH_TIMEOUT(!roll, 30000);              // deleted with its system
    // Run once more after the field is really gone, to show that the chart kept nothing of it.
    chart->_refreshSeries();
    // The vehicle was removed along with its link, so the pointer must not be used any more.
    _vehicle = nullptr;
}

void tst_MAVLinkInspectorController::chartedFieldOfReaddedVehicle()
{
    QVERIFY(deliver(attitude(1, 0, 0)));
    QPointer<VyrMAVLinkMessageField> roll = field(record(QStringLiteral("ATTITUDE")), QStringLiteral("roll"));
    MAVLinkChartController* chart = _inspector->createChart();
    QLineSeries series;
    chart->addSeries(roll, &series);
    VyrMAVLinkSystem* system = _inspector->_findSystem(1);

    _inspector->_vehicleAdded(_vehicle);                // the same id again
    // The system object is reused and emptied, not replaced, so pointers to it stay good while
    // those to its records and fields do not.
    QCOMPARE(_inspector->_findSystem(1), system);
    QVERIFY(!_inspector->activeSystem());
    // Emptying the system deletes its fields, so the charts have to release them here just as when
    // a vehicle is removed.
    QCOMPARE(chart->chartFields().count(), 0);
    QCOMPARE(system->messages()->count(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!roll, 30000);

    // Messages come in again into the same system.
    QVERIFY(deliver(attitude(2, 0, 0)));
    QVERIFY(record(QStringLiteral("ATTITUDE")));
    // The first record in an emptied system is selected by itself, as it is in a new one.
    QVERIFY(record(QStringLiteral("ATTITUDE"))->selected());
    // The argument is the system id, not a row: the only system listed would be row 0.
    _inspector->setActiveSystem(1);
    QCOMPARE(_inspector->activeSystem(), system);
}

// The test class is defined in this source file, so its meta-object code has to be included here,
// after the class; without it the slots could not be found by name.
QTEST_MAIN(tst_MAVLinkInspectorController)
#include "tst_MAVLinkInspectorController.moc"
