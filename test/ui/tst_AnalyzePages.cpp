/*
 * Drives two QML pages with synthetic clicks and keys and checks both what they show and what
 * reaches the simulated vehicle. For each test, init() builds the fixture, registers the QML types
 * against its toolbox and connects a peer. The test then calls _load(), which creates the window
 * that _find(), _click(), _type() and _grab() work on, so none of these may run before it. Results
 * arrive through the event loop, so most checks poll with QTRY macros. cleanup() takes everything
 * down in reverse.
 */
#include "MAVLinkInspectorController.h"
#include "MavlinkConsoleController.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "QmlWarningCapture.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"
#include "VyrQmlTypes.h"
#include "WindowTestSupport.h"
#include "XvfbServer.h"

#include <QApplication>
#include <QStyleHints>
#include <QDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QTextDocument>
#include <QQuickView>
#include <QtCharts/QXYSeries>
#include <QtTest>

#include <memory>

QT_CHARTS_USE_NAMESPACE

// The analysis pages for the shell console and the MAVLink inspector in a real window, against
// a scripted vehicle on loopback UDP; screenshots go to the build folder.
class tst_AnalyzePages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void consoleTypesAndShowsOutput();
    void inspectorChartsAField();

private:
    QQuickItem* _load(const QString& url);
    QQuickItem* _find(const QString& objectName) const;
    void        _click(QQuickItem* item);
    void        _grab(const QString& name);
    void        _type(const QString& text);

    // One fixture object serves every test; setUp() and tearDown() renew its contents, so pointers
    // taken from it are valid for one test only.
    VehicleTestFixture              _fixture;
    MockVehiclePeer*                _peer = nullptr;
    Vehicle*                        _vehicle = nullptr;
    std::unique_ptr<QQuickView>     _view;
    QString                         _screenshotDir;
};

void tst_AnalyzePages::initTestCase()
{
    // Runs once, before the first init(). A failure here makes Qt Test skip all test functions.
    _screenshotDir = WindowTestSupport::screenshotDir(QStringLiteral("analyze-pages"));
    QVERIFY(!_screenshotDir.isEmpty());
}

void tst_AnalyzePages::init()
{
    _fixture.setUp();
    // Has to follow setUp(), because the types are registered against the toolbox of this test's
    // fixture.
    vyrRegisterQmlTypes(nullptr, _fixture.toolbox());
    _peer = _fixture.addLinkWithPeer();
    QVERIFY(_peer);
    _vehicle = _fixture.connectPeer(*_peer, 30000);
    QVERIFY(_vehicle);
    QVERIFY(_fixture.waitForManagerPhases());
    QCOMPARE(_fixture.manager()->activeVehicle(), _vehicle);
}

void tst_AnalyzePages::cleanup()
{
    // The window goes first, so that no page is left alive while the fixture behind it is torn
    // down.
    _view.reset();
    _vehicle = nullptr;
    _peer = nullptr;
    _fixture.tearDown();
}

// Opens the page in a fresh window and returns its root item, or null if the window is not exposed
// and activated in time, the QML fails to load, or the page logs a warning. Callers must check the
// result before using _find().
QQuickItem* tst_AnalyzePages::_load(const QString& url)
{
    QStringList logged;
    {
        QmlWarningCapture capture;
        _view.reset(new QQuickView);
        _view->setResizeMode(QQuickView::SizeRootObjectToView);
        _view->resize(1200, 800);
        _view->setSource(QUrl(url));
        _view->show();
        _view->requestActivate();
        // Being exposed is not enough: an item gets active focus, and with it the typed keys, only
        // in an active window.
        if (!QTest::qWaitForWindowExposed(_view.get(), 30000) || !QTest::qWaitForWindowActive(_view.get(), 30000)) {
            return nullptr;
        }
        // Lets the event loop turn, so that warnings logged shortly after loading are still
        // captured.
        QTest::qWait(100);
        logged = capture.messages();
    }
    // Only what the page itself logs counts here.
    const QStringList pageWarnings = logged.filter(QStringLiteral("qrc:/"));
    if (!pageWarnings.isEmpty() || _view->status() != QQuickView::Ready) {
        qWarning() << pageWarnings << _view->errors();
        return nullptr;
    }
    return _view->rootObject();
}

// Returns null while the item does not exist, which lets callers poll it with QTRY_VERIFY until a
// delegate has been created.
QQuickItem* tst_AnalyzePages::_find(const QString& objectName) const
{
    // Through the visual tree: view delegates have no QObject parent.
    return WindowTestSupport::findItem(_view->rootObject(), objectName);
}

void tst_AnalyzePages::_click(QQuickItem* item)
{
    WindowTestSupport::clickItem(_view.get(), item, true);
}

void tst_AnalyzePages::_type(const QString& text)
{
    // The keys go to the window, which passes them to the item with active focus, so click the
    // target first. Keep to ASCII text: a character outside Latin-1 would turn into 0.
    for (const QChar c : text) {
        QTest::keyClick(_view.get(), c.toLatin1());
    }
}

void tst_AnalyzePages::_grab(const QString& name)
{
    WindowTestSupport::grabWindow(_view.get(), 200, _screenshotDir, name);
}

void tst_AnalyzePages::consoleTypesAndShowsOutput()
{
    // A shell that echoes each line, warns and prompts again.
    _peer->setShellEcho("\nWARN  low battery\nnsh> ");

    QQuickItem* page = _load(QStringLiteral("qrc:/qml/MavlinkConsolePage.qml"));
    QVERIFY(page);
    QQuickItem* text = _find(QStringLiteral("consoleText"));
    QVERIFY(text);
    auto plainText = [text] {
        return text->property("textDocument").value<QQuickTextDocument*>()->textDocument()->toPlainText();
    };
    // The shell's prompt shows before anything is typed.
    QTRY_VERIFY_WITH_TIMEOUT((_peer->processPendingDatagrams(), plainText().contains(QStringLiteral("nsh> "))), 30000);
    QCOMPARE(_peer->receivedCount(MAVLINK_MSG_ID_SERIAL_CONTROL), 1);
    _grab(QStringLiteral("console-prompt"));

    _click(text);
    QTRY_VERIFY(text->hasActiveFocus());
    _type(QStringLiteral("ver all"));
    QTest::keyClick(_view.get(), Qt::Key_Return);
    QTRY_VERIFY((_peer->processPendingDatagrams(), plainText().contains(QStringLiteral("nsh> ver all\n"))));
    // The echoed command can show before the rest of the reply. Waiting for the closing prompt
    // makes the copy taken next complete.
    QTRY_VERIFY((_peer->processPendingDatagrams(), plainText().endsWith(QStringLiteral("nsh> "))));
    QString shown = plainText();
    QVERIFY(shown.contains(QStringLiteral("WARN  low battery")));
    // The warning word in the palette's colour.
    QVERIFY(text->property("text").toString().contains(QStringLiteral("WARN")));
    // One message came before any typing and one with Return: the seven characters of the command
    // did not go out one by one.
    QCOMPARE(_peer->receivedCount(MAVLINK_MSG_ID_SERIAL_CONTROL), 2);

    // More output is added at the end: what is shown already stays as it is.
    QTextDocument* document = text->property("textDocument").value<QQuickTextDocument*>()->textDocument();
    // This is the offset where the last prompt starts. For "nsh> ver all\nWARN  low battery\nnsh>
    // " it is 31, so a change may begin at 30, the line break, but not earlier.
    const int shownLength = plainText().lastIndexOf(QStringLiteral("nsh> "));
    // Attached only after the earlier output has settled, so that it records just the edits made
    // for the next block. The first signal argument is the position of the edit.
    QSignalSpy changes(document, &QTextDocument::contentsChange);
    _peer->sendSerialOutput("\nsensors: ok\nnsh> ");
    QTRY_VERIFY_WITH_TIMEOUT(plainText().endsWith(QStringLiteral("sensors: ok\nnsh> ")), 30000);
    QVERIFY(!changes.isEmpty());
    for (const QList<QVariant>& change : qAsConst(changes)) {
        // From the line break before the last row on, at the earliest.
        QVERIFY2(change.at(0).toInt() >= shownLength - 1, qPrintable(QStringLiteral("changed from %1").arg(change.at(0).toInt())));
    }

    // Typing goes after the output; Up brings back the last command.
    _type(QStringLiteral("ls"));
    // The unfinished "ls" has to be replaced, not extended: the last row must end in "nsh> ver
    // all".
    QTest::keyClick(_view.get(), Qt::Key_Up);
    QTRY_VERIFY2(plainText().endsWith(QStringLiteral("nsh> ver all")), qPrintable(plainText()));
    _grab(QStringLiteral("console"));
}

void tst_AnalyzePages::inspectorChartsAField()
{
    QQuickItem* page = _load(QStringLiteral("qrc:/qml/MAVLinkInspectorPage.qml"));
    QVERIFY(page);
    auto* inspector = page->findChild<MAVLinkInspectorController*>();
    QVERIFY(inspector);

    mavlink_message_t attitude;
    mavlink_msg_attitude_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &attitude, 10, 0.5f, 0.25f, 0, 0, 0, 0);
    // The inspector lists a message once it has been received, so one ATTITUDE is sent before its
    // row can be clicked to reveal the fields.
    _peer->sendMessage(attitude);
    QTRY_VERIFY(_find(QStringLiteral("message_ATTITUDE")));
    _click(_find(QStringLiteral("message_ATTITUDE")));
    QTRY_VERIFY(_find(QStringLiteral("plot1_roll")) && _find(QStringLiteral("plot1_roll"))->isVisible());

    QStringList logged;
    {
        QmlWarningCapture capture;
        _click(_find(QStringLiteral("plot1_roll")));
        QTRY_COMPARE(inspector->charts()->count(), 1);
        auto* chart = inspector->charts()->value<MAVLinkChartController*>(0);
        QTRY_COMPARE(chart->chartFields().count(), 1);
        auto* roll = qobject_cast<VyrMAVLinkMessageField*>(chart->chartFields().first().value<QObject*>());
        QVERIFY(roll && roll->series());
        // Drawn with OpenGL only where the scene graph has it.
        const bool openGL = qEnvironmentVariable("QT_QUICK_BACKEND") != QLatin1String("software");
        QCOMPARE(roll->series()->useOpenGL(), openGL);
        // A plotted field is not offered on the other plot.
        QVERIFY(!_find(QStringLiteral("plot2_roll"))->isEnabled());

        // Five more samples with rolls of 0.5, 0.6, 0.7, 0.8 and 0.9. The ATTITUDE sent before
        // charting is not counted, so five points are expected although six messages went out.
        for (int i = 0; i < 5; i++) {
            _fixture.clock.stall(100);
            mavlink_msg_attitude_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &attitude, 10 + i, 0.5f + 0.1f * i, 0.25f, 0, 0, 0, 0);
            _peer->sendMessage(attitude);
        }
        QTRY_COMPARE(roll->points().count(), 5);      // recorded from the moment it is charted
        // The series is compared right afterwards without polling, so the chart's update has to
        // run within this call.
        _fixture.clock.advance(MAVLinkChartController::kUpdateIntervalMSecs);
        QCOMPARE(qobject_cast<QXYSeries*>(roll->series())->count(), 5);

        // Unchecked: the chart goes, and with it the series.
        QQuickItem* check = _find(QStringLiteral("plot1_roll"));
        // The click toggles the box, so it must be checked at this point for the click to remove
        // the field.
        QVERIFY(check->property("checked").toBool());
        _click(check);
        // The field is still read after its chart is gone, so it has to outlive the chart and drop
        // its series pointer.
        QTRY_VERIFY(!roll->series());
        QTRY_COMPARE(inspector->charts()->count(), 0);
        QVERIFY(!roll->series());
        QVERIFY(_find(QStringLiteral("plot2_roll"))->isEnabled());
        _grab(QStringLiteral("inspector"));
        // Taken last, so that warnings from removing the chart count as well as those from adding
        // it.
        logged = capture.messages();
    }
    QVERIFY2(logged.filter(QStringLiteral("qrc:/")).isEmpty(), qPrintable(logged.join(QLatin1Char('\n'))));
}

int main(int argc, char* argv[])
{
    // The test object is created inside the callback, so that it lives only while the application
    // object exists. The result of qExec() is handed back as the exit code.
    return WindowTestSupport::runWithQApplication(startXvfb(), argc, argv, [&]() {
        tst_AnalyzePages test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_AnalyzePages.moc"
