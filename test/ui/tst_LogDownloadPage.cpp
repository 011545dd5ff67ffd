/*
 * Drives the log download page and the log section of the settings page in a real window by mouse
 * and keyboard, and checks the result on the page as well as behind it. Before each test a
 * scripted peer is connected as the active vehicle, with a mock log server to answer for it. The
 * test adds its logs, loads a page and clicks through it, finding items by objectName. Replies
 * come over the network and rows are built later, so most results are polled for instead of read
 * once. The helpers for finding, clicking and grabbing work on the view that _load() creates, so a
 * page has to be loaded before they are used.
 */
#include "LogDownloadController.h"
#include "LoopbackHttpsServer.h"
#include "MAVLinkLogManager.h"
#include "MockLogServer.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "QmlWarningCapture.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"
#include "VyrMapEngine.h"
#include "VyrQmlTypes.h"
#include "VyrToolbox.h"
#include "WindowTestSupport.h"
#include "XvfbServer.h"

#include <QApplication>
#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickView>
#include <QStyleHints>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The log download page in a real window against a scripted vehicle on loopback UDP:
// listing, selecting, downloading and erasing. Screenshots go to the build folder.
class tst_LogDownloadPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void listSelectDownload();
    void grownLogStopsBeforeDiskFills();
    void eraseAllAsksFirst();
    void noLogsSaysSo();
    void settingsPageLogSection();

private:
    QQuickItem* _load(const QString& url = QStringLiteral("qrc:/qml/LogDownloadPage.qml"));
    QQuickItem* _find(const QString& objectName) const;
    void        _click(QQuickItem* item);
    void        _grab(const QString& name);
    QString     _text(const QString& objectName) const;

    // Declared first and so destroyed last, after the server and the view that depend on what it
    // sets up.
    VehicleTestFixture             _fixture;
    // Borrowed from the fixture: cleanup() clears the pointer and leaves the object to tearDown().
    MockVehiclePeer*               _peer = nullptr;
    std::unique_ptr<MockLogServer> _server;
    std::unique_ptr<QQuickView>    _view;
    QString                        _screenshotDir;
};

void tst_LogDownloadPage::initTestCase()
{
    _screenshotDir = WindowTestSupport::screenshotDir(QStringLiteral("log-download"));
    QVERIFY(!_screenshotDir.isEmpty());
}

void tst_LogDownloadPage::init()
{
    _fixture.setUp();
    // Takes the fixture's toolbox, so it has to follow setUp() and come before a page is loaded.
    vyrRegisterQmlTypes(nullptr, _fixture.toolbox());
    _peer = _fixture.addLinkWithPeer();
    QVERIFY(_peer);
    // Attached before the vehicle connects, so the peer has its log side from the first exchange
    // on.
    _server.reset(new MockLogServer(_peer));
    Vehicle* vehicle = _fixture.connectPeer(*_peer, 30000);
    QVERIFY(vehicle);
    // The tests count on this vehicle being the active one, so they start only after the manager
    // has gone through its phases.
    QVERIFY(_fixture.waitForManagerPhases());
    QCOMPARE(_fixture.manager()->activeVehicle(), vehicle);
}

void tst_LogDownloadPage::cleanup()
{
    // Taken down in the reverse order of init(): the page first, as it uses the toolbox's objects,
    // then the server built on the peer, and the fixture with both of them gone.
    _view.reset();
    _server.reset();
    _peer = nullptr;
    _fixture.tearDown();
}

// Replaces the view with a new one, so item pointers from an earlier load are no longer valid.
// Returns null if the window is not exposed and active in time, if the page logged a warning of
// its own while loading, or if the view is not Ready; callers check the result before they go on.
QQuickItem* tst_LogDownloadPage::_load(const QString& url)
{
    QStringList logged;
    {
        // Set up before the engine exists, so that warnings from the first bindings are caught
        // too. The block ends the capture before the qWarning() below reports a failed load.
        QmlWarningCapture capture;
        _view.reset(new QQuickView);
        // The program's own QML modules (controls such as the file dialog) live in the resources.
        _view->engine()->addImportPath(QStringLiteral("qrc:/qml"));
        _view->setResizeMode(QQuickView::SizeRootObjectToView);
        _view->resize(1000, 600);
        _view->setSource(QUrl(url));
        _view->show();
        _view->requestActivate();
        if (!QTest::qWaitForWindowExposed(_view.get(), 30000) || !QTest::qWaitForWindowActive(_view.get(), 30000)) {
            return nullptr;
        }
        // Runs the event loop a little longer, so that warnings raised just after the window is
        // shown still reach the capture.
        QTest::qWait(100);
        logged = capture.messages();
    }
    // Only messages that name a qrc:/ source count against the page; those of the platform or the
    // window system do not fail the load.
    const QStringList pageWarnings = logged.filter(QStringLiteral("qrc:/"));
    if (!pageWarnings.isEmpty() || _view->status() != QQuickView::Ready) {
        qWarning() << pageWarnings << _view->errors();
        return nullptr;
    }
    return _view->rootObject();
}

// Searches from the window's content item instead of the page's root, which also covers items
// placed beside the page.
QQuickItem* tst_LogDownloadPage::_find(const QString& objectName) const
{
    return WindowTestSupport::findItem(_view->contentItem(), objectName);
}

// An item that is not there gives an empty text, so a QTRY_COMPARE can poll for a row the table
// has yet to build.
QString tst_LogDownloadPage::_text(const QString& objectName) const
{
    QQuickItem* item = _find(objectName);
    return item ? item->property("text").toString() : QString();
}

void tst_LogDownloadPage::_click(QQuickItem* item)
{
    WindowTestSupport::clickItem(_view.get(), item, true);
}

void tst_LogDownloadPage::_grab(const QString& name)
{
    WindowTestSupport::grabWindow(_view.get(), 200, _screenshotDir, name);
}

void tst_LogDownloadPage::listSelectDownload()
{
    QByteArray first(5000, '\0');
    // The values wrap at 256 (byte 20 holds 260 - 256 = 4) and repeat only every 256 bytes, so a
    // block left at zero or shifted by less than that makes the file comparison fail.
    for (int i = 0; i < first.size(); ++i) {
        first[i] = char(i * 13);
    }
    _server->addLog(first, QDateTime(QDate(2023, 5, 7), QTime(9, 12, 44)));
    _server->addLog(QByteArray(2000, 'b'), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    _server->addLog(QByteArray(10, 'c'));

    QQuickItem* page = _load();
    QVERIFY(page);
    // The page reads the entries through the model's get(): nothing it does may log.
    QmlWarningCapture pageMessages;
    auto* controller = page->findChild<LogDownloadController*>();
    QVERIFY(controller);
    QQuickItem* download = _find(QStringLiteral("downloadButton"));
    QQuickItem* cancel   = _find(QStringLiteral("cancelButton"));
    QVERIFY(download && cancel);
    QVERIFY(!download->isEnabled());
    QVERIFY(!cancel->isEnabled());

    _click(_find(QStringLiteral("refreshButton")));
    // Flag and count together: the rows may be complete while the listing is still open, and the
    // flag alone does not say how many entries came.
    QTRY_VERIFY(!controller->requestingList() && controller->model()->count() == 3);
    QTRY_COMPARE(_text(QStringLiteral("logStatus_2")), QString("Available"));
    QVERIFY(!download->isEnabled());  // nothing selected yet

    _click(_find(QStringLiteral("logRow_0")));
    QTRY_VERIFY(download->isEnabled());
    _grab(QStringLiteral("listed"));

    // The folder through the platform's folder dialog, typed in as the operator would.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // With the server silent the download stays pending, which gives the button checks below a
    // steady state. Otherwise 5000 bytes could be through before Cancel is seen enabled.
    _server->setAnswerData(false);
    _click(download);
    QVERIFY(WindowTestSupport::acceptFileDialog(folder.path()));
    QTRY_VERIFY(cancel->isEnabled());
    QVERIFY(!download->isEnabled());
    QVERIFY(!_find(QStringLiteral("refreshButton"))->isEnabled());
    _server->setAnswerData(true);
    // Moves the fixture's clock past the data timeout, so the unanswered request is repeated
    // without a real wait. The server has to answer again before this, or the repeat would be lost
    // as well.
    _fixture.clock.advance(LogDownloadController::kDataTimeoutMs);
    QTRY_COMPARE(_text(QStringLiteral("logStatus_0")), QString("Downloaded"));
    QTRY_VERIFY(!cancel->isEnabled());
    // Only the selected row was fetched.
    QCOMPARE(_text(QStringLiteral("logStatus_1")), QString("Available"));
    // The name comes from the entry's id and time: id 0 and 7 May 2023, 09:12:44 give
    // log_0_2023-5-7-09-12-44.ulg, with no leading zero in month and day but one in the hour.
    QFile file(QDir(folder.path()).filePath(QStringLiteral("log_0_2023-5-7-09-12-44.ulg")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), first);
    // The table's selection follows the entries after the download.
    QTRY_VERIFY(!download->isEnabled());
    _grab(QStringLiteral("downloaded"));
    const QStringList logged = pageMessages.messages().filter(QStringLiteral("qrc:/"));
    QVERIFY2(logged.isEmpty(), qPrintable(logged.join(QLatin1Char('\n'))));
}

void tst_LogDownloadPage::grownLogStopsBeforeDiskFills()
{
    // Listed with 1000 bytes, the vehicle serves full bins at every offset; the folder's disk
    // holds 16 MiB: the row says the disk is full instead of reading on until it is.
    _server->addLog(MockLogServer::endlessBytes(0, 1000), QDateTime(QDate(2023, 5, 7), QTime(9, 12, 44)));
    _server->setEndless(true);
    QQuickItem* page = _load();
    QVERIFY(page);
    auto* controller = page->findChild<LogDownloadController*>();
    QVERIFY(controller);
    // A fixed answer makes the limit independent of the machine's real disk. It does not shrink as
    // the file grows.
    controller->setFreeSpaceQuery([](const QString&) { return qint64(16) * 1024 * 1024; });
    _click(_find(QStringLiteral("refreshButton")));
    QTRY_VERIFY(!controller->requestingList() && controller->model()->count() == 1);
    _click(_find(QStringLiteral("logRow_0")));
    QQuickItem* download = _find(QStringLiteral("downloadButton"));
    QTRY_VERIFY(download->isEnabled());

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Mutes the default category's warnings while the download runs into the limit; the rules are
    // reset as soon as the error shows.
    QLoggingCategory::setFilterRules(QStringLiteral("default.warning=false"));
    _click(download);
    QVERIFY(WindowTestSupport::acceptFileDialog(folder.path()));
    // Waits for the prefix only. The exact text is compared afterwards, so another reason is
    // printed in full and not hidden behind a timeout.
    QTRY_VERIFY_WITH_TIMEOUT(_text(QStringLiteral("logStatus_0")).startsWith(QStringLiteral("Error: ")), 30000);
    QLoggingCategory::setFilterRules(QString());
    // The reserve is taken from the controller's constant, so changing it needs no edit here. The
    // folder is expected with a trailing separator: /tmp/x is shown as /tmp/x/.
    const QString status = QStringLiteral("Error: disk full: %1 free in %2, and %3 stay free for the telemetry log; the log grew "
                                          "past the 1000 bytes it was listed with")
                               .arg(VyrMapEngine::formatByteSize(16 * 1024 * 1024),
                                    QDir::toNativeSeparators(folder.path() + QLatin1Char('/')),
                                    VyrMapEngine::formatByteSize(LogDownloadController::kTelemetryLogReserveBytes));
    QCOMPARE(_text(QStringLiteral("logStatus_0")), status);
    QQuickItem* statusLabel = _find(QStringLiteral("logStatus_0"));
    QVERIFY(statusLabel->isVisible());
    // Too long for the column: the whole reason shows under the pointer.
    QVERIFY(statusLabel->property("truncated").toBool());
    QTest::mouseMove(_view.get(), statusLabel->mapToScene(QPointF(statusLabel->width() / 2, statusLabel->height() / 2)).toPoint());
    // ToolTip is an attached property: its name resolves only in the label's own QML context,
    // where the import is known.
    QTRY_VERIFY(QQmlProperty::read(statusLabel, QStringLiteral("ToolTip.visible"), qmlContext(statusLabel)).toBool());
    QCOMPARE(QQmlProperty::read(statusLabel, QStringLiteral("ToolTip.text"), qmlContext(statusLabel)).toString(), status);
    // The file is read only after the controller reports the download as over, not as soon as the
    // error text appears.
    QTRY_VERIFY(!controller->downloadingLogs());
    // The listed part is kept.
    QFile file(QDir(folder.path()).filePath(QStringLiteral("log_0_2023-5-7-09-12-44.ulg")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Exactly offsets 0 to 999: bytes received past the listed size are not left in the file.
    QCOMPARE(file.readAll(), MockLogServer::endlessBytes(0, 1000));
    _grab(QStringLiteral("grown-log-disk-full"));
}

void tst_LogDownloadPage::eraseAllAsksFirst()
{
    _server->addLog(QByteArray(100, 'a'));
    QQuickItem* page = _load();
    QVERIFY(page);
    auto* controller = page->findChild<LogDownloadController*>();
    QVERIFY(controller);
    QQuickItem* erase = _find(QStringLiteral("eraseAllButton"));
    QVERIFY(erase && !erase->isEnabled());
    _click(_find(QStringLiteral("refreshButton")));
    QTRY_VERIFY(erase->isEnabled());

    _click(erase);
    QObject* dialog = page->findChild<QObject*>(QStringLiteral("eraseDialog"));
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->property("visible").toBool());
    _grab(QStringLiteral("erase-confirmation"));
    // Checked while the dialog is open: the click on the button alone must not have reached the
    // vehicle.
    QCOMPARE(_server->eraseRequests(), 0);
    QQuickItem* yes = nullptr;
    QList<QQuickItem*> items = { _view->contentItem() };
    // Walks the visual tree breadth first until a visible button reads "Yes". The button type is
    // matched by class name, as its C++ class is private to Qt Quick Controls.
    while (!items.isEmpty() && !yes) {
        QQuickItem* item = items.takeFirst();
        if (item->isVisible() && item->inherits("QQuickAbstractButton") && item->property("text").toString() == QLatin1String("Yes")) {
            yes = item;
        }
        items.append(item->childItems());
    }
    QVERIFY(yes);
    _click(yes);
    QTRY_COMPARE(_server->eraseRequests(), 1);
    // The list has to be idle before its being empty means anything.
    QTRY_VERIFY(!controller->requestingList());
    QCOMPARE(controller->model()->count(), 0);
    QTRY_VERIFY(!erase->isEnabled());
}

// An empty table alone does not bring up the label: it stays hidden until a listing has come back
// with nothing, and hides again once a log is listed.
void tst_LogDownloadPage::noLogsSaysSo()
{
    QQuickItem* page = _load();
    QVERIFY(page);
    auto* controller = page->findChild<LogDownloadController*>();
    QVERIFY(controller);
    QQuickItem* noLogs = _find(QStringLiteral("noLogsLabel"));
    QVERIFY(noLogs);
    QVERIFY(!noLogs->isVisible());   // nothing asked yet
    _click(_find(QStringLiteral("refreshButton")));
    QTRY_VERIFY(!controller->requestingList());
    QTRY_VERIFY(noLogs->isVisible());
    QCOMPARE(noLogs->property("text").toString(), QStringLiteral("No logs"));
    _grab(QStringLiteral("no-logs"));

    // Logs appear on the vehicle: the next listing shows them and the word goes.
    _server->addLog(QByteArray(100, 'a'));
    _click(_find(QStringLiteral("refreshButton")));
    QTRY_COMPARE(controller->model()->count(), 1);
    QTRY_VERIFY(!noLogs->isVisible());
}

// Three stages that build on each other: a logging run is started and stopped, an upload address
// is refused and then another accepted, and the file from that run is uploaded to a server that
// fails it.
void tst_LogDownloadPage::settingsPageLogSection()
{
    // The toolbox's log manager follows the active vehicle; a run shows in the list.
    MAVLinkLogManager* manager = _fixture.toolbox()->mavlinkLogManager();
    QTRY_VERIFY(manager->canStartLog());
    QQuickItem* page = _load(QStringLiteral("qrc:/qml/MavlinkSettings.qml"));
    QVERIFY(page);
    QQuickItem* start = _find(QStringLiteral("startLoggingButton"));
    QQuickItem* stop  = _find(QStringLiteral("stopLoggingButton"));
    QVERIFY(start && stop);
    // Scrolled so that the log section starts at the top of the window.
    auto* flickable = qobject_cast<QQuickItem*>(page);
    // The first child of a Flickable is its content item. A position in it does not change with
    // scrolling, so it can serve as contentY: a button at 900 gives 860 and lands 40 below the
    // window's top, while one at 25 would give -15 and is held at 0.
    const qreal top = start->mapToItem(flickable->childItems().value(0), QPointF(0, 0)).y();
    page->setProperty("contentY", qMax<qreal>(0, top - 40));
    QTest::qWait(100);
    // Clicks go to window coordinates, so a button scrolled out of the window would not be hit.
    QVERIFY(start->mapToScene(QPointF(0, 0)).y() >= 0 && start->mapToScene(QPointF(0, 0)).y() < _view->height());
    QTRY_VERIFY(start->isEnabled());
    QVERIFY(!stop->isEnabled());
    _click(start);
    QTRY_VERIFY(manager->logRunning());
    QTRY_VERIFY(stop->isEnabled());
    QVERIFY(!start->isEnabled());
    QTRY_VERIFY(_find(QStringLiteral("mavlinkLogCheck_0")));
    // The file being written cannot be checked, nor the list's actions used.
    QVERIFY(!_find(QStringLiteral("mavlinkLogCheck_0"))->isEnabled());
    QVERIFY(!_find(QStringLiteral("uploadSelectedButton"))->isEnabled());
    _grab(QStringLiteral("settings-logging"));
    _click(stop);
    QTRY_VERIFY(!manager->logRunning());
    QTRY_VERIFY(_find(QStringLiteral("mavlinkLogCheck_0"))->isEnabled());
    QVERIFY(_find(QStringLiteral("uploadSelectedButton"))->isEnabled());
    _grab(QStringLiteral("settings-stopped"));

    // Uploads stay off until an address is given; one that is not https is refused as it is typed.
    QCOMPARE(manager->uploadURL(), QString());
    manager->setEmailAddress(QStringLiteral("pilot@example.com"));
    QQuickItem* urlField = _find(QStringLiteral("logUploadUrlField"));
    QQuickItem* refused  = _find(QStringLiteral("logUploadUrlRefused"));
    QVERIFY(urlField && refused && !refused->isVisible());
    LoopbackHttpsServer https;
    QVERIFY2(https.start(), qPrintable(https.errorText()));
    // The address is valid https and the server is reached, so the upload fails by the 500 answer
    // and not by the connection.
    https.setStatus("/broken", 500, "oops");
    // A local that lasts to the end of the test, since the upload further down has to accept this
    // server's certificate.
    LoopbackHttpsServer::TrustedTestCertificate trust(https.certificate());
    // Enters an address as an operator would: focus, select all, delete, type, Return. Without the
    // deletion the new text would join what the field already holds. toLatin1() gives 0 for
    // characters beyond Latin-1, so only plain addresses can be typed.
    auto typeUrl = [&](const QString& url) {
        _click(urlField);
        QTest::keyClick(_view.get(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(_view.get(), Qt::Key_Backspace);
        for (const QChar c : url) {
            QTest::keyClick(_view.get(), c.toLatin1());
        }
        QTest::keyClick(_view.get(), Qt::Key_Return);
    };
    // Has to be set before the address is typed. It also makes the test fail if the warning never
    // comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not an https address"));
    // Uses the https server's own port, so the scheme is what gets the address refused.
    typeUrl(QStringLiteral("http://127.0.0.1:%1/upload").arg(https.url("/upload").port()));
    QTRY_VERIFY(refused->isVisible());
    // Neither the manager nor the field keeps the refused address.
    QCOMPARE(manager->uploadURL(), QString());
    QCOMPARE(urlField->property("text").toString(), QString());
    _grab(QStringLiteral("settings-url-refused"));

    // A failed upload shows on the page.
    const QString broken = https.url("/broken").toString();
    typeUrl(broken);
    QTRY_COMPARE(manager->uploadURL(), broken);
    QVERIFY(!refused->isVisible());
    QQuickItem* failedLabel = _find(QStringLiteral("logUploadFailed"));
    QVERIFY(failedLabel && !failedLabel->isVisible());
    // Scrolled so that the file list and its buttons are in the window.
    QQuickItem* logCheck = _find(QStringLiteral("mavlinkLogCheck_0"));
    const qreal listTop = logCheck->mapToItem(flickable->childItems().value(0), QPointF(0, 0)).y();
    // Within the page's bounds, so that it does not spring back while the buttons are clicked.
    const qreal maxY = qMax<qreal>(0, page->property("contentHeight").toReal() - page->height());
    // With a content height of 1500 and a page height of 600, maxY is 900: a list at 1300 asks for
    // 1100 and gets 900, which puts it 400 below the top instead of 200.
    page->setProperty("contentY", qBound<qreal>(0, listTop - 200, maxY));
    QTRY_VERIFY(!page->property("moving").toBool());
    QTest::qWait(100);
    QVERIFY(logCheck->mapToScene(QPointF(0, 0)).y() > 0);
    // The point 20 below the button's top edge has to be in the window, so that enough of the
    // button shows to be clicked.
    QVERIFY(_find(QStringLiteral("uploadSelectedButton"))->mapToScene(QPointF(0, 20)).y() < _view->height());
    _click(logCheck);
    QTRY_VERIFY(manager->logFiles()->count() > 0 && logCheck->property("checked").toBool());
    // The page's own QML signal, for what it tells the operator instead of asking.
    const QMetaObject* pageType = page->metaObject();
    // A signal declared in QML has no C++ member to point to, so the spy takes the method looked
    // up by its signature, which has to match the page's declaration exactly. It is set up before
    // the click so as not to miss the signal.
    QSignalSpy messages(page, pageType->method(pageType->indexOfSignal("messageRequested(QString,QString)")));
    _click(_find(QStringLiteral("uploadSelectedButton")));
    QQuickItem* yes = nullptr;
    // The assignment inside the condition repeats the search at each try, and yes keeps the button
    // once the dialog is up. If none appears, the failure message carries the signal's second
    // argument, the page's own reason.
    QTRY_VERIFY2((yes = WindowTestSupport::findButton(_view->contentItem(), QStringLiteral("Yes"))),
                 qPrintable(messages.isEmpty() ? QStringLiteral("no dialog") : messages.first().value(1).toString()));
    _click(yes);
    QTRY_VERIFY_WITH_TIMEOUT(failedLabel->isVisible(), 30000);
    QTRY_VERIFY(!manager->uploading());
    // One request in all: the failed upload has not been sent a second time.
    QCOMPARE(https.receivedRequests().size(), 1);
    _grab(QStringLiteral("settings-upload-failed"));
}

// startXvfb() is evaluated before the call, so the X server is started before the application is
// made. The test object lives inside the callback, while the application exists, and the result of
// qExec() is handed back as the exit code.
int main(int argc, char* argv[])
{
    return WindowTestSupport::runWithQApplication(startXvfb(), argc, argv, [&]() {
        tst_LogDownloadPage test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_LogDownloadPage.moc"
