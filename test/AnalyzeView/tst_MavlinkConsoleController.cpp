/*
 * Runs the console controller against a scripted peer and compares the rows, history, rich text
 * and change marks it offers with the bytes the peer sent or received. init() connects a fresh
 * peer and vehicle before building the controller, so a test starts with a new console. Shell
 * output goes in through shellOutput(), which sends chunks and waits until the vehicle has
 * signalled each one; shellStream() and shellLines() cut longer output down for it. For the other
 * direction the tests flush the link, wait for the peer and read the sent bytes back with
 * receivedShellBytes().
 */
#include "MavlinkConsoleController.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"
#include "VyrPalette.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// Lets output_data() use a list of chunks as a data column, which QTest can only store for types
// known to the meta-type system.
Q_DECLARE_METATYPE(QList<QByteArray>)

// The shell console against a scripted vehicle on loopback UDP: commands leave as
// SERIAL_CONTROL messages for the shell device, the shell's output is laid out as lines with
// its control sequences.
class tst_MavlinkConsoleController : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void commandChunksCountSentBytes();
    void shellEchoRoundTrip();
    void output_data();
    void output();
    void eraseScreenNotifiesEveryBlankedRow();
    void otherDeviceIgnored();
    void keepsLast500Lines();
    void history();
    void historyHolds100();
    void pasteSendsCompleteLines();
    void richTextColoursFollowPalette();
    void newVehicleStartsEmptyLosingKeeps();
    void sendWithoutVehicle();
    void longOutputBrokenIntoRows();
    void changesTrackedForThePage();
    void shownConsoleAsksForThePrompt();

private:
    /// The shell's output, in SERIAL_CONTROL messages of at most 70 bytes each, one per chunk.
    void shellOutput(const QList<QByteArray>& chunks, uint8_t device = SERIAL_CONTROL_DEV_SHELL);
    /// The shell's output of bytes, in chunks of 70 bytes.
    void shellStream(const QByteArray& output);
    /// The shell's output of lines "line 1" to "line <count>", in chunks of 70 bytes.
    void shellLines(int count);
    /// Every byte of the shell commands the peer has received, by count.
    QByteArray receivedShellBytes() const;

    VehicleTestFixture                          _fixture;
    // Comes from the fixture. cleanup() clears this pointer and _vehicle but deletes neither.
    MockVehiclePeer*                            _peer = nullptr;
    Vehicle*                                    _vehicle = nullptr;
    std::unique_ptr<MavlinkConsoleController>   _console;
};

void tst_MavlinkConsoleController::init()
{
    // QSignalSpy finds the types of signal arguments by name, so these typedef names are
    // registered before a test builds its first spy.
    qRegisterMetaType<uint8_t>("uint8_t");
    qRegisterMetaType<uint16_t>("uint16_t");
    qRegisterMetaType<uint32_t>("uint32_t");
    _fixture.setUp();
    _peer = _fixture.addLinkWithPeer();
    QVERIFY(_peer);
    _vehicle = _fixture.connectPeer(*_peer, 30000);
    QVERIFY(_vehicle);
    QTRY_COMPARE_WITH_TIMEOUT(_fixture.manager()->activeVehicle(), _vehicle, 30000);
    // Built last, once the manager reports the vehicle active, so a test can send shell output
    // without calling _setActiveVehicle() first.
    _console.reset(new MavlinkConsoleController(_fixture.manager()));
}

void tst_MavlinkConsoleController::cleanup()
{
    // The console goes before the fixture, because it was built on the fixture's manager.
    _console.reset();
    _vehicle = nullptr;
    _peer = nullptr;
    _fixture.tearDown();
}

void tst_MavlinkConsoleController::shellOutput(const QList<QByteArray>& chunks, uint8_t device)
{
    // The spy exists before the first send, so no message can slip past the count. It watches the
    // vehicle and not the console: messages for other devices count here too, which lets
    // otherDeviceIgnored() wait for output that must leave no row.
    QSignalSpy spy(_vehicle, &Vehicle::mavlinkSerialControl);
    for (const QByteArray& chunk : chunks) {
        // A chunk has to fit the data field of one message. A failed check here leaves only this
        // helper; the calling test runs on and fails at its own comparisons.
        QVERIFY(chunk.size() <= MavlinkConsoleController::kChunkSize);
        _peer->sendSerialOutput(chunk, device);
    }
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), chunks.count(), 30000);
}

void tst_MavlinkConsoleController::shellStream(const QByteArray& output)
{
    QList<QByteArray> chunks;
    // mid() stops at the end of the data, so the last chunk may be short: 150 bytes give chunks of
    // 70, 70 and 10. Empty output gives no chunk, and the wait in shellOutput() is then over at
    // once.
    for (int i = 0; i < output.size(); i += MavlinkConsoleController::kChunkSize) {
        chunks.append(output.mid(i, MavlinkConsoleController::kChunkSize));
    }
    shellOutput(chunks);
}

void tst_MavlinkConsoleController::shellLines(int count)
{
    QByteArray output;
    for (int i = 1; i <= count; i++) {
        // The last line ends with a line feed too, so the console holds one row more than count:
        // the empty one the cursor is on.
        output += "line " + QByteArray::number(i) + "\n";
    }
    shellStream(output);
}

QByteArray tst_MavlinkConsoleController::receivedShellBytes() const
{
    QByteArray bytes;
    for (const mavlink_message_t& message : _peer->received(MAVLINK_MSG_ID_SERIAL_CONTROL)) {
        mavlink_serial_control_t control;
        mavlink_msg_serial_control_decode(&message, &control);
        // Only the first count bytes belong to the command; taking the whole field would mix the
        // zero padding into the result.
        bytes.append(reinterpret_cast<const char*>(control.data), control.count);
    }
    return bytes;
}

void tst_MavlinkConsoleController::commandChunksCountSentBytes()
{
    // 149 characters and the line feed added on sending make 150 bytes, hence 70 + 70 + 10. The
    // 'b' at index 69 is the last byte of the first chunk, so a byte lost, doubled or moved at
    // that border shows up in the final comparison.
    const QString command = QString(149, QLatin1Char('a')).replace(69, 1, QLatin1Char('b'));
    _console->sendCommand(command);
    QVERIFY(_fixture.flushLinkWrites(30000));
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_SERIAL_CONTROL, 3, 30000));

    const QList<mavlink_message_t> messages = _peer->received(MAVLINK_MSG_ID_SERIAL_CONTROL);
    QCOMPARE(messages.count(), 3);
    const QList<int> counts = { 70, 70, 10 };
    for (int i = 0; i < messages.count(); i++) {
        mavlink_serial_control_t control;
        mavlink_msg_serial_control_decode(&messages.at(i), &control);
        QCOMPARE(int(control.device), int(SERIAL_CONTROL_DEV_SHELL));
        QCOMPARE(int(control.flags), 22);
        QCOMPARE(int(control.count), counts.at(i));
        QCOMPARE(int(control.target_system), _vehicle->id());
        QCOMPARE(int(control.target_component), _vehicle->defaultComponentId());
        QCOMPARE(int(messages.at(i).compid), 190);
        // The unused tail must be zero. For the third message this checks bytes 10 to 69; for the
        // two full ones the loop has nothing to do.
        for (int j = control.count; j < 70; j++) {
            QCOMPARE(int(control.data[j]), 0);
        }
    }
    QCOMPARE(receivedShellBytes(), (command + QLatin1Char('\n')).toLocal8Bit());
}

// A scripted shell: echoes every command line and prompts again.
void tst_MavlinkConsoleController::shellEchoRoundTrip()
{
    _peer->setShellEcho("\nnsh> ");
    QSignalSpy spy(_vehicle, &Vehicle::mavlinkSerialControl);
    _console->sendCommand(QStringLiteral("ver all"));
    QVERIFY(_fixture.flushLinkWrites(30000));
    // The comma expression lets the peer read and answer its datagrams on each poll before the
    // count is looked at. Without that step the command could lie unread and the echo would not
    // come.
    QTRY_VERIFY_WITH_TIMEOUT((_peer->processPendingDatagrams(), spy.count() >= 1), 30000);
    QCOMPARE(_console->stringList(), QStringList({ "ver all", "nsh> " }));
}

void tst_MavlinkConsoleController::output_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QStringList>("rows");

    // A line may be spread over messages. The empty string at the end of most expected lists is
    // the row the cursor moved to after the last line feed.
    QTest::newRow("lines") << QList<QByteArray>{ "one\ntw", "o\n" } << QStringList{ "one", "two", "" };
    // ESC[H puts the cursor at the top left and text overwrites what is there: "xy" turns "abcdef"
    // into "xycdef", and ESC[K cuts the row off at the cursor. The line feed then moves to the
    // existing second row and adds none.
    QTest::newRow("erase line") << QList<QByteArray>{ "\x1b[Habcdef\n", "\x1b[Hxy\x1b[K\n" } << QStringList{ "xy", "" };
    // Erasing the screen blanks the rows but keeps their number, so three rows remain with "new"
    // in the first.
    QTest::newRow("erase screen") << QList<QByteArray>{ "\x1b[Hone\ntwo\n", "\x1b[H\x1b[2Jnew" } << QStringList{ "new", "", "" };
    QTest::newRow("sequence split over messages") << QList<QByteArray>{ "\x1b[Hxyz\n", "\x1b", "[Hq\x1b[", "K\n" }
                                                  << QStringList{ "q", "" };
    QTest::newRow("erase screen split") << QList<QByteArray>{ "\x1b[Hab\ncd\n\x1b[H\x1b[2", "Jz" } << QStringList{ "z", "", "" };
    // The literal is split because a hex escape takes in every hex digit that follows, and 'b' is
    // one. The same holds for the split literals further down.
    QTest::newRow("lone escape dropped") << QList<QByteArray>{ "a\x1b" "b\n", "c\n" } << QStringList{ "ab", "c", "" };
    // A held back escape character must not swallow the line feed after it, or "b" would land in
    // the row of "a".
    QTest::newRow("escape before line end") << QList<QByteArray>{ "a\x1b\n", "b\n" } << QStringList{ "a", "b", "" };
    QTest::newRow("cut sequence before line end") << QList<QByteArray>{ "a\x1b[\n", "b\x1b[2\n", "c\n" }
                                                  << QStringList{ "a", "b", "c", "" };
    QTest::newRow("other sequence kept") << QList<QByteArray>{ "\x1b[1mbold\n" } << QStringList{ "\x1b[1mbold", "" };
    // The two bytes of "é" arrive in different messages, so decoding each message on its own would
    // spoil the character.
    QTest::newRow("utf-8 split") << QList<QByteArray>{ "caf\xc3", "\xa9!\n" } << QStringList{ QString::fromUtf8("café!"), "" };
    // Columns count characters, not bytes. "xy" replaces "é" and "1", giving "xy234"; counted in
    // bytes it would replace only the two bytes of "é" and leave "xy1234".
    QTest::newRow("placed by characters") << QList<QByteArray>{ "\x1b[H\xc3\xa9" "1234\n", "\x1b[Hxy\n" }
                                          << QStringList{ "xy234", "" };
    // The cursor stands after three characters, which are five bytes. Erasing from column 5 would
    // leave "bc" in the row.
    QTest::newRow("erase line by characters") << QList<QByteArray>{ "\x1b[H\xc3\xa9\xc3\xa9" "abc\n", "\x1b[H\xc3\xa9\xc3\xa9" "a\x1b[K\n" }
                                              << QStringList{ QString::fromUtf8("ééa"), "" };
    // Erasing the screen leaves the cursor at column 2, where "ab" had taken it, so the blank row
    // is filled up with two spaces before "cd".
    QTest::newRow("text after erased screen") << QList<QByteArray>{ "\x1b[Hab", "\x1b[2Jcd\n" } << QStringList{ "  cd", "" };
}

void tst_MavlinkConsoleController::output()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QStringList, rows);
    shellOutput(chunks);
    QCOMPARE(_console->stringList(), rows);
}

void tst_MavlinkConsoleController::eraseScreenNotifiesEveryBlankedRow()
{
    shellOutput({ "\x1b[Hone\ntwo\nthree\n" });
    QCOMPARE(_console->rowCount(), 4);
    QSignalSpy spy(_console.get(), &QAbstractItemModel::dataChanged);
    shellOutput({ "\x1b[H\x1b[2J" });
    // One signal has to span rows 0 to 3. A view repaints just the reported range, so a shorter
    // one would leave old text on the page.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<QModelIndex>().row(), 0);
    QCOMPARE(spy.at(0).at(1).value<QModelIndex>().row(), 3);
    QCOMPARE(_console->stringList(), QStringList({ "", "", "", "" }));
}

void tst_MavlinkConsoleController::otherDeviceIgnored()
{
    shellOutput({ "telemetry\n" }, SERIAL_CONTROL_DEV_TELEM1);
    shellOutput({ "shell\n" });
    QCOMPARE(_console->stringList(), QStringList({ "shell", "" }));
}

void tst_MavlinkConsoleController::keepsLast500Lines()
{
    shellLines(600);
    QCOMPARE(_console->rowCount(), 500);
    QCOMPARE(_console->stringList().first(), QStringLiteral("line 102"));
    QCOMPARE(_console->stringList().at(498), QStringLiteral("line 600"));
    // The cursor moved with the rows: output goes on at the end.
    shellOutput({ "end\n" });
    QCOMPARE(_console->rowCount(), 500);
    QCOMPARE(_console->stringList().at(498), QStringLiteral("end"));
    QCOMPARE(_console->stringList().at(497), QStringLiteral("line 600"));
}

void tst_MavlinkConsoleController::history()
{
    _console->sendCommand(QStringLiteral("ls\n\nps"));
    _console->sendCommand(QStringLiteral("ps"));             // repeated: kept once
    // "ls", an empty line and "ps" were sent, then "ps" again; the history holds just "ls" and
    // "ps". The argument is the text now in the input line, and it comes back unchanged when there
    // is no entry to move to.
    QCOMPARE(_console->historyUp(QStringLiteral("typed")), QStringLiteral("ps"));
    QCOMPARE(_console->historyUp(QStringLiteral("ps")), QStringLiteral("ls"));
    QCOMPARE(_console->historyUp(QStringLiteral("ls")), QStringLiteral("ls"));          // at the oldest
    QCOMPARE(_console->historyDown(QStringLiteral("ls")), QStringLiteral("ps"));
    QCOMPARE(_console->historyDown(QStringLiteral("ps")), QString());                  // back at the end
    QCOMPARE(_console->historyDown(QStringLiteral("typed")), QStringLiteral("typed"));
}

void tst_MavlinkConsoleController::historyHolds100()
{
    for (int i = 0; i < 101; i++) {
        _console->sendCommand(QStringLiteral("cmd %1").arg(i));
    }
    QString entry;
    int steps = 0;
    QString previous;
    // The loop relies on historyUp() returning its argument at the oldest entry. Since the
    // commands all differ, an equal result can only mean the end: "cmd 0" has dropped out of 101,
    // leaving 100 steps.
    while ((entry = _console->historyUp(previous)) != previous) {
        previous = entry;
        steps++;
    }
    QCOMPARE(steps, 100);
    QCOMPARE(previous, QStringLiteral("cmd 1"));
}

void tst_MavlinkConsoleController::pasteSendsCompleteLines()
{
    QGuiApplication::clipboard()->setText(QStringLiteral("ls\nfree\npart"));
    // The typed text is put before the first pasted line. What follows the last line feed is not
    // sent but returned for the input line.
    QCOMPARE(_console->handleClipboard(QStringLiteral("echo ")), QStringLiteral("part"));
    QVERIFY(_fixture.flushLinkWrites(30000));
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_SERIAL_CONTROL, 1, 30000));
    QCOMPARE(receivedShellBytes(), QByteArray("echo ls\nfree\n"));
    QCOMPARE(_console->historyUp(QString()), QStringLiteral("free"));

    // Without a line end nothing is sent.
    QGuiApplication::clipboard()->setText(QStringLiteral("abc"));
    QCOMPARE(_console->handleClipboard(QStringLiteral("x")), QStringLiteral("xabc"));
}

void tst_MavlinkConsoleController::richTextColoursFollowPalette()
{
    // Covers the markup rules: a level word is coloured only at the start of a line, a space
    // becomes one hard space and a tab four, and angle brackets are escaped so that shell output
    // cannot act as markup.
    shellOutput({ "WARN low <battery>\nERROR\tgone\nfine WARN\n" });
    VyrPalette::setGlobalTheme(VyrPalette::Dark);
    QCOMPARE(_console->property("text").toString(),
             QStringLiteral("<font color=\"#de8500\">WARN</font>&nbsp;low&nbsp;&lt;battery&gt;<br>"
                            "<font color=\"#f32836\">ERROR</font>&nbsp;&nbsp;&nbsp;&nbsp;gone<br>"
                            "fine&nbsp;WARN<br>"));
    VyrPalette::setGlobalTheme(VyrPalette::Light);
    // No output came in between, so the colour must be looked up when the text is read and not
    // when the line arrives.
    QVERIFY(_console->property("text").toString().startsWith(QStringLiteral("<font color=\"#b95604\">WARN</font>")));
    // The theme is global and would otherwise stay changed for the tests that follow.
    VyrPalette::setGlobalTheme(VyrPalette::Dark);
}

void tst_MavlinkConsoleController::newVehicleStartsEmptyLosingKeeps()
{
    shellOutput({ "kept\n" });
    _console->_setActiveVehicle(nullptr);
    QCOMPARE(_console->stringList(), QStringList({ "kept", "" }));
    _console->_setActiveVehicle(_vehicle);
    // Taking a vehicle leaves no rows at all, not one empty row; the first output then creates row
    // 0.
    QCOMPARE(_console->rowCount(), 0);
    shellOutput({ "new" });
    QCOMPARE(_console->stringList(), QStringList({ "new" }));
}

void tst_MavlinkConsoleController::sendWithoutVehicle()
{
    MavlinkConsoleController console(nullptr);
    // Has to be set up before the call that logs the warning. The test also fails if the warning
    // does not come.
    QTest::ignoreMessage(QtWarningMsg, "Internal error");
    console.sendCommand(QStringLiteral("ls"));
    QCOMPARE(console.historyUp(QString()), QStringLiteral("ls"));
}

void tst_MavlinkConsoleController::longOutputBrokenIntoRows()
{
    // Output without line ends: full rows, the rest in the next one, nothing lost.
    const QByteArray output = QByteArray(1500, 'a') + QByteArray(1500, 'b');
    shellStream(output);
    const int row = MavlinkConsoleController::kMaxLineLength;
    // The letters change at byte 1500, inside the second row, so swapped or lost parts would show.
    // A forced break adds no empty row.
    QCOMPARE(_console->stringList(), QStringList({ QString::fromLatin1(output.left(row)), QString::fromLatin1(output.mid(row, row)),
                                                   QString::fromLatin1(output.mid(2 * row)) }));
    shellOutput({ "\nnext" });
    QCOMPARE(_console->rowCount(), 4);
    QCOMPARE(_console->stringList().last(), QStringLiteral("next"));
}

void tst_MavlinkConsoleController::changesTrackedForThePage()
{
    QCOMPARE(_console->takeRemovedRows(), -1);        // a new console: everything is new
    shellLines(600);
    // Reading a mark resets it. These two calls discard the marks left by the 600 lines, so the
    // next reads give 0 and -1 for "nothing changed".
    _console->takeRemovedRows();
    _console->takeFirstChangedRow();
    QCOMPARE(_console->takeRemovedRows(), 0);
    QCOMPARE(_console->takeFirstChangedRow(), -1);

    // Three lines: three rows off the top, the rows from the last one written on are new.
    shellOutput({ "x\ny\n<z>\n" });
    QCOMPARE(_console->takeRemovedRows(), 3);
    // "x" is written on the empty row 499 and the cursor ends on row 502. Dropping three rows
    // moves "x" to 496, so the index counts in rows after the removal.
    QCOMPARE(_console->takeFirstChangedRow(), 496);
    QCOMPARE(_console->rowRichText(496), QStringLiteral("x"));
    QCOMPARE(_console->rowRichText(498), QStringLiteral("&lt;z&gt;"));
    // Rows end at 499; an index past them gives an empty string.
    QCOMPARE(_console->rowRichText(500), QString());

    shellOutput({ "nsh> " });
    QCOMPARE(_console->takeRemovedRows(), 0);
    QCOMPARE(_console->takeFirstChangedRow(), 499);
}

void tst_MavlinkConsoleController::shownConsoleAsksForThePrompt()
{
    // Nothing goes out while the page is not shown.
    QSignalSpy visible(_console.get(), &MavlinkConsoleController::pageVisibleChanged);
    _console->setPageVisible(false);
    // Setting the value it already has emits nothing.
    QCOMPARE(visible.count(), 0);
    QVERIFY(_fixture.flushLinkWrites(30000));
    QCOMPARE(_peer->receivedCount(MAVLINK_MSG_ID_SERIAL_CONTROL), 0);

    // Shown: an empty line, which the shell answers with its prompt; once for the vehicle.
    _console->setPageVisible(true);
    QCOMPARE(visible.count(), 1);
    QVERIFY(_fixture.flushLinkWrites(30000));
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_SERIAL_CONTROL, 1, 30000));
    QCOMPARE(receivedShellBytes(), QByteArray("\n"));
    _console->setPageVisible(false);
    _console->setPageVisible(true);
    QVERIFY(_fixture.flushLinkWrites(30000));
    // Still one message: hiding and showing the page again does not ask the same vehicle twice.
    QCOMPARE(_peer->receivedCount(MAVLINK_MSG_ID_SERIAL_CONTROL), 1);
    QCOMPARE(_console->historyUp(QStringLiteral("typed")), QStringLiteral("typed"));   // no history entry

    // The vehicle again (a new console) while shown: asked again.
    _console->_setActiveVehicle(_vehicle);
    QVERIFY(_fixture.flushLinkWrites(30000));
    // The peer's log still holds the first request, so the second one makes the count 2.
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_SERIAL_CONTROL, 2, 30000));
}

// The clipboard tests need a QGuiApplication, which a main without GUI would not create.
QTEST_MAIN(tst_MavlinkConsoleController)
#include "tst_MavlinkConsoleController.moc"
