/*
 * Runs the application's main window against a scripted autopilot on a local UDP link and checks
 * that piles of notices never get in the pilot's way. The window, the link and the flying vehicle
 * are set up once and shared by the tests, while a timer keeps repeating the telemetry for as long
 * as they run. Each test first empties the notice queues and panels, then posts its own notices
 * through the application and acts on the window with real mouse events. Items are looked up by
 * object name, and results are read from the properties and queue models of the window. Waits use
 * the QTRY macros, because telemetry, commands and panel changes all need the event loop to run.
 */
#include "AutopilotVersionResponder.h"
#include "FakeSecretStore.h"
#include "LinkManager.h"
#include "MockCommandResponder.h"
#include "MockMissionServer.h"
#include "MockParamServer.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "UDPLink.h"
#include "Vehicle.h"
#include "VyrApplication.h"
#include "VyrMapEngine.h"
#include "VyrMapUrlEngine.h"
#include "VyrToolbox.h"
#include "WindowTestSupport.h"
#include "XvfbServer.h"

#include <QAbstractItemModel>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <memory>

// Qt finds a statically linked plugin only if it is imported by name; without this line the class
// is not registered and the map provider is missing at run time.
Q_IMPORT_PLUGIN(QGeoServiceProviderFactoryVyr)

// The application's notices in the main window on Xvfb, with a flying scripted vehicle on
// loopback UDP: a crowd of messages and critical texts leaves the fly view's tool strip, its
// emergency stop and the value panel usable and uncovered, and one click clears each crowd.
namespace {

// Altitude is in metres; the telemetry places the vehicle 30 m above this point.
const QGeoCoordinate kHome(47.397742, 8.545594, 488.0);

/// The item a click at `scenePos` reaches under `item`, as the window delivers it: children
/// above their parent, in the order of their z, later ones above earlier ones of the same z; the
/// popup panels are children of the window's overlay, above everything else.
QQuickItem* clickTargetAt(QQuickItem* item, const QPointF& scenePos)
{
    // An item that is hidden or fully transparent takes its whole subtree out of the search, so a
    // faded-out panel does not count as covering anything.
    if (!item->isVisible() || qFuzzyIsNull(item->opacity())) {
        return nullptr;
    }
    const QPointF local = item->mapFromScene(scenePos);
    // Only a clipping item may rule out its children by its own bounds; without clipping, a child
    // can be drawn and hit outside its parent.
    if (item->clip() && !item->contains(local)) {
        return nullptr;
    }
    QList<QQuickItem*> children = item->childItems();
    // The sort runs upwards in z and the loop below walks it backwards. Stability matters for
    // ties: with siblings A, B, C at z 0, 1, 0 the sorted order is A, C, B, so B is tried first,
    // then C, then A.
    std::stable_sort(children.begin(), children.end(), [](QQuickItem* a, QQuickItem* b) { return a->z() < b->z(); });
    for (auto child = children.crbegin(); child != children.crend(); ++child) {
        if (QQuickItem* hit = clickTargetAt(*child, scenePos)) {
            return hit;
        }
    }
    // The popup overlay passes a click outside a non-modal panel on to what lies below; a modal
    // one would hold it there, which the click on the item itself shows.
    if (item->inherits("QQuickOverlay")) {
        // The overlay's children were searched above, so a panel under the point has already been
        // returned; only the overlay's own full-window area is ignored here.
        return nullptr;
    }
    // An item that takes no left button, such as a plain layout or text, yields null, and the
    // caller goes on to the next sibling below.
    return (item->acceptedMouseButtons() & Qt::LeftButton) && item->contains(local) ? item : nullptr;
}

QRectF sceneRect(QQuickItem* item)
{
    // Maps both corners, so the result is comparable between items with different parents, as the
    // overlap checks need.
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with cleanup() after each test.
// The tests share one window and one vehicle, so a new test has to begin by clearing the notices
// left by the one before.
class tst_MainWindowNotices : public QObject
{
    Q_OBJECT

public:
    explicit tst_MainWindowNotices(VyrApplication* app) : _app(app) {}

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void crowdLeavesStripAndEmergencyStopUsable();
    void oneClickDismissesEachCrowd();
    void longMessageKeepsItsButtonsInTheWindow();

private:
    void        _sendTelemetry();
    QQuickItem* _find(const QString& objectName) const;
    /// The visible item of that name inside the notice panel `panelName`.
    QQuickItem* _inPanel(const QString& panelName, const QString& objectName) const;
    // The content item of a popup, or null if the window has no such panel. A popup is not itself
    // an item, so its geometry has to be reached through this one.
    QQuickItem* _panelItem(const QString& panelName) const;
    // Number of notices waiting behind the one shown, or -1 if the property holds no model, so
    // that a misspelt name is not taken for an empty queue.
    int         _waiting(const char* queueProperty) const;
    void        _postCrowd();
    /// Empties both queues and closes both panels.
    void        _clearNotices();
    void        _click(QQuickItem* item) { WindowTestSupport::clickItem(_window, item, true); }
    QImage      _grab(const QString& name) { return WindowTestSupport::grabWindow(_window, 300, _screenshotDir, name); }

    VyrApplication*                             _app;
    QQuickWindow*                               _window = nullptr;
    // The servers below are built on this peer's raw pointer. They are declared after it, so they
    // are also destroyed before it if cleanupTestCase() did not get to release them.
    std::unique_ptr<MockVehiclePeer>            _peer;
    std::unique_ptr<AutopilotVersionResponder>  _version;
    std::unique_ptr<MockParamServer>            _params;
    std::unique_ptr<MockMissionServer>          _mission;
    std::unique_ptr<MockCommandResponder>       _commands;
    QTimer                                      _telemetryTimer;
    // Not owned; it is the manager's active vehicle and is dropped once the link is down.
    Vehicle*                                    _vehicle = nullptr;
    QString                                     _screenshotDir;
    // The window setup gets the address of this store and the path of the cache directory below,
    // so both live as long as the test object.
    FakeSecretStore                             _secrets;
    QTemporaryDir                               _mapCache;
};

void tst_MainWindowNotices::initTestCase()
{
    _screenshotDir = WindowTestSupport::screenshotDir(QStringLiteral("main-window-notices"));
    QVERIFY(!_screenshotDir.isEmpty());
    WindowTestSupport::collectWarnings();
    // No map or terrain service is reached.
    QVERIFY(WindowTestSupport::keepMapServicesOffline() != 0);
    QVERIFY(_mapCache.isValid());
    _window = WindowTestSupport::showMainWindow(_app, &_secrets, _mapCache.path());
    QVERIFY(_window);

    UDPLink* link = WindowTestSupport::connectUdpLink(_app->toolbox()->linkManager(), QStringLiteral("Notices link"));
    QVERIFY(link);
    // The peer sends to the port the link has bound, so the link has to be connected first.
    _peer = WindowTestSupport::px4Autopilot(link->boundPort(), _version);
    QVERIFY(_peer);
    // The parameter, mission and command servers are in place before the first heartbeat goes out,
    // since that heartbeat makes the vehicle appear and start its requests.
    _params.reset(new MockParamServer(_peer.get()));
    _params->addSetupCompleteParams();
    _mission.reset(new MockMissionServer(_peer.get()));
    _commands.reset(new MockCommandResponder(_peer.get()));
    connect(&_telemetryTimer, &QTimer::timeout, this, &tst_MainWindowNotices::_sendTelemetry);
    _sendTelemetry();
    // Repeats five times a second, driven by the event loop, so it also runs inside the QTRY waits
    // below.
    _telemetryTimer.start(200);

    MultiVehicleManager* manager = _app->toolbox()->multiVehicleManager();
    QTRY_VERIFY_WITH_TIMEOUT(manager->activeVehicle(), 30000);
    _vehicle = manager->activeVehicle();
    // Armed and flying come from the telemetry, the plan request from the mission server; the
    // guided actions are only looked at after both.
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->initialPlanRequestComplete() && _vehicle->armed() && _vehicle->flying(), 30000);
    // The lookup is repeated on each try, because the button may not exist yet when the wait
    // begins.
    QTRY_VERIFY(_find(QStringLiteral("guidedAction10")) && _find(QStringLiteral("guidedAction10"))->isEnabled());
}

void tst_MainWindowNotices::cleanupTestCase()
{
    // Telemetry stops before the link closes, so no further heartbeat arrives while the vehicle is
    // being removed.
    _telemetryTimer.stop();
    _app->toolbox()->linkManager()->disconnectAll();
    MultiVehicleManager* manager = _app->toolbox()->multiVehicleManager();
    QTRY_VERIFY_WITH_TIMEOUT(!manager->activeVehicle(), 30000);
    _vehicle = nullptr;
    // Reverse order of creation: whatever holds a pointer to the peer goes before the peer itself.
    _commands.reset();
    _mission.reset();
    _params.reset();
    _version.reset();
    _peer.reset();
    VyrMapEngine::deleteInstance();
    WindowTestSupport::stopCollectingWarnings();
}

void tst_MainWindowNotices::cleanup()
{
    // Qt Test counts a failure here against the test that just ran, so a warning collected during
    // a test fails it even if its own checks passed.
    const QStringList warnings = WindowTestSupport::takeWarnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

void tst_MainWindowNotices::_sendTelemetry()
{
    if (!_peer) {
        return;
    }
    // Flying: armed, in the air, at its home position.
    _peer->sendHeartbeat(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED | MAV_MODE_FLAG_SAFETY_ARMED, 0x03040000u, MAV_STATE_ACTIVE);
    mavlink_message_t message;
    mavlink_msg_extended_sys_state_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, MAV_VTOL_STATE_UNDEFINED,
                                             MAV_LANDED_STATE_IN_AIR);
    _peer->sendMessage(message);
    // MAVLink wants degrees times 1e7 and millimetres: latitude 47.397742 becomes 473977420, and
    // 488 m plus 30 m becomes 518000. The 30000 after it is the height above home, and has to
    // agree with that 30 m.
    mavlink_msg_global_position_int_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, 0,
                                              qRound(kHome.latitude() * 1e7), qRound(kHome.longitude() * 1e7),
                                              qRound((kHome.altitude() + 30) * 1000), 30000, 0, 0, 0, 0);
    _peer->sendMessage(message);
}

QQuickItem* tst_MainWindowNotices::_find(const QString& objectName) const
{
    return WindowTestSupport::findItem(WindowTestSupport::windowRootItem(_window), objectName,
                                       WindowTestSupport::ItemMatch::PreferVisible);
}

QQuickItem* tst_MainWindowNotices::_panelItem(const QString& panelName) const
{
    QObject* panel = _window->findChild<QObject*>(panelName);
    return panel ? qvariant_cast<QQuickItem*>(panel->property("contentItem")) : nullptr;
}

QQuickItem* tst_MainWindowNotices::_inPanel(const QString& panelName, const QString& objectName) const
{
    QObject* panel = _window->findChild<QObject*>(panelName);
    QQuickItem* content = _panelItem(panelName);
    // The panel's own item holds its header, content and footer.
    QQuickItem* root = content && content->parentItem() ? content->parentItem() : content;
    return panel && root ? WindowTestSupport::findItem(root, objectName, WindowTestSupport::ItemMatch::PreferVisible) : nullptr;
}

int tst_MainWindowNotices::_waiting(const char* queueProperty) const
{
    auto* queue = qvariant_cast<QAbstractItemModel*>(_window->property(queueProperty));
    return queue ? queue->rowCount() : -1;
}

void tst_MainWindowNotices::_clearNotices()
{
    // The queues are emptied before the panels close, so no waiting notice is left to take the
    // place of the one being closed.
    for (const char* queueProperty : {"messageQueueModel", "criticalMessageQueueModel"}) {
        QMetaObject::invokeMethod(qvariant_cast<QObject*>(_window->property(queueProperty)), "clear");
    }
    for (const char* panelName : {"messageDialog", "criticalMessagePopup"}) {
        QMetaObject::invokeMethod(_window->findChild<QObject*>(QString::fromLatin1(panelName)), "close");
    }
    QTRY_VERIFY(!QQmlProperty::read(_window, QStringLiteral("messageDialogVisible")).toBool());
    QTRY_VERIFY(!QQmlProperty::read(_window, QStringLiteral("criticalMessagePopupVisible")).toBool());
}

void tst_MainWindowNotices::_postCrowd()
{
    _clearNotices();
    // What a crowded link leaves behind: a notice per vehicle made, and a vehicle's critical
    // texts, some of them again and again.
    for (int id = 2; id <= 40; ++id) {
        // 39 messages: the first is shown at once and 38 queue up behind it, more than the queue
        // keeps.
        _app->showAppMessage(QStringLiteral("Connected to Vehicle %1").arg(id));
    }
    for (int i = 1; i <= 40; ++i) {
        // 40 posts but 30 different texts: i = 31 to 40 repeat sensors 1 to 10, while i = 30 gives
        // sensor 0. With sensor 1 on show, 29 different texts are left to wait.
        _app->showCriticalVehicleMessage(QStringLiteral("Critical: sensor %1 failure").arg(i % 30));
    }
    QTRY_VERIFY(QQmlProperty::read(_window, QStringLiteral("messageDialogVisible")).toBool());
    QTRY_VERIFY(QQmlProperty::read(_window, QStringLiteral("criticalMessagePopupVisible")).toBool());
}

void tst_MainWindowNotices::crowdLeavesStripAndEmergencyStopUsable()
{
    _postCrowd();
    // Read from the window, so the test follows a changed limit. Both queues must reach it, which
    // holds up to 29, the number of different critical texts that can wait.
    const int bound = _window->property("maximumWaitingNotices").toInt();
    QCOMPARE(_waiting("messageQueueModel"), bound);
    QCOMPARE(_waiting("criticalMessageQueueModel"), bound);
    QQuickItem* more = _inPanel(QStringLiteral("messageDialog"), QStringLiteral("noticeMore"));
    QVERIFY(more && more->isVisible());
    // 38 messages came after the one shown. With a limit of 20, for example, the text reads "and
    // 20 more (18 older not kept)".
    QCOMPARE(QQmlProperty::read(more, QStringLiteral("text")).toString(),
             QStringLiteral("and %1 more (%2 older not kept)").arg(bound).arg(38 - bound));
    _grab(QStringLiteral("notices-crowd"));

    // Neither panel covers the tool strip or the value panel.
    QQuickItem* strip = _find(QStringLiteral("guidedActionsToolStrip"));
    QQuickItem* values = _find(QStringLiteral("instrumentValueGrid"));
    QVERIFY(strip && strip->isVisible());
    QVERIFY(values && values->isVisible());
    for (const QString& panelName : {QStringLiteral("messageDialog"), QStringLiteral("criticalMessagePopup")}) {
        QQuickItem* panelContent = _panelItem(panelName);
        QVERIFY(panelContent);
        // The content item's parent is the whole panel with header and footer, so the overlap
        // check covers its full outline.
        QQuickItem* panelItem = panelContent->parentItem();
        QVERIFY(panelItem);
        const QRectF panelRect = sceneRect(panelItem);
        QVERIFY2(!panelRect.intersects(sceneRect(strip)), qPrintable(panelName));
        QVERIFY2(!panelRect.intersects(sceneRect(values)), qPrintable(panelName));
    }

    // Every button of the strip takes a click: nothing lies over it or holds the window.
    QQuickItem* stop = _find(QStringLiteral("guidedAction10"));
    QVERIFY(stop && stop->isVisible() && stop->isEnabled());
    const QPointF stopCentre = stop->mapToScene(QPointF(stop->width() / 2, stop->height() / 2));
    QQuickItem* target = clickTargetAt(WindowTestSupport::windowRootItem(_window), stopCentre);
    QVERIFY(target);
    // The hit may be a mouse area inside the button, which counts as the button. On failure the
    // message names the class of the item lying on top.
    QVERIFY2(target == stop || stop->isAncestorOf(target), target->metaObject()->className());
    _click(stop);
    QQuickItem* confirm = _find(QStringLiteral("guidedActionConfirm"));
    // The item was looked up once, right after the click; the retries only read its visibility
    // again.
    QTRY_VERIFY(confirm && confirm->isVisible());
    QCOMPARE(QQmlProperty::read(_find(QStringLiteral("guidedConfirmTitle")), QStringLiteral("text")).toString(),
             QStringLiteral("Emergency Stop"));
    _grab(QStringLiteral("notices-emergency-stop-confirm"));

    // The confirmation's slider is reached too, and the command goes out.
    QQuickItem* handle = _find(QStringLiteral("guidedSliderHandle"));
    QQuickItem* slider = _find(QStringLiteral("guidedSlider"));
    QVERIFY(handle && slider);
    const QPointF start = handle->mapToScene(QPointF(handle->width() / 2.0, handle->height() / 2.0));
    // The handle's full travel plus 10 pixels, so that rounding to whole pixels cannot stop it
    // short of the end. A 300 pixel slider with a 50 pixel handle gives 260, or 13 pixels a step.
    const qreal distance = slider->width() - handle->width() + 10;
    QTest::mousePress(_window, Qt::LeftButton, Qt::NoModifier, start.toPoint());
    for (int i = 1; i <= 20; i++) {
        // Moves in twenty small steps with a pause each, so the handle sees a drag and not one
        // jump.
        QTest::mouseMove(_window, (start + QPointF(distance * i / 20, 0)).toPoint(), 10);
    }
    QTest::mouseRelease(_window, Qt::LeftButton, Qt::NoModifier, (start + QPointF(distance, 0)).toPoint(), 10);
    QTRY_VERIFY(!confirm->isVisible());
    // The lambda is called afresh on each try and looks through all commands received, as others
    // may come before or after this one. Comparing floats with == is exact here, since both values
    // are whole numbers a float can hold.
    QTRY_VERIFY_WITH_TIMEOUT([this]() {
        for (const mavlink_command_long_t& command : _commands->commands()) {
            if (command.command == MAV_CMD_COMPONENT_ARM_DISARM && command.param1 == 0.0f && command.param2 == 21196.0f) {
                return true;
            }
        }
        return false;
    }(), 10000);
    // The notices still wait where they were.
    QVERIFY(QQmlProperty::read(_window, QStringLiteral("messageDialogVisible")).toBool());
    QCOMPARE(_waiting("messageQueueModel"), bound);
}

void tst_MainWindowNotices::oneClickDismissesEachCrowd()
{
    _postCrowd();
    // OK shows the next one, and the count of those behind it goes down.
    QObject* dialog = _window->findChild<QObject*>(QStringLiteral("messageDialog"));
    QVERIFY(dialog);
    const QString first = dialog->property("text").toString();
    // Taken before the click, so the check needs only the difference of one and not the limit
    // itself.
    const int waiting = _waiting("messageQueueModel");
    QVERIFY(waiting > 0);
    auto* footer = qvariant_cast<QQuickItem*>(dialog->property("footer"));
    QQuickItem* ok = footer ? WindowTestSupport::findButton(footer, QStringLiteral("OK")) : nullptr;
    QVERIFY(ok);
    _click(ok);
    QTRY_COMPARE(_waiting("messageQueueModel"), waiting - 1);
    // Tried repeatedly, since the dialog may close for a moment before it shows the next message.
    QTRY_VERIFY(QQmlProperty::read(_window, QStringLiteral("messageDialogVisible")).toBool());
    QVERIFY(dialog->property("text").toString() != first);

    // The critical texts that came again are counted on the one shown.
    QObject* popup = _window->findChild<QObject*>(QStringLiteral("criticalMessagePopup"));
    QVERIFY(popup);
    QCOMPARE(popup->property("text").toString(), QStringLiteral("Critical: sensor 1 failure"));
    // Sensor 1 was posted at i = 1 and i = 31, and both count: 2 is the total, not the number of
    // extra copies.
    QCOMPARE(popup->property("repeats").toInt(), 2);
    QQuickItem* repeats = _inPanel(QStringLiteral("criticalMessagePopup"), QStringLiteral("noticeRepeats"));
    QVERIFY(repeats && repeats->isVisible());
    _grab(QStringLiteral("notices-next"));

    for (const QString& panelName : {QStringLiteral("criticalMessagePopup"), QStringLiteral("messageDialog")}) {
        QQuickItem* dismissAll = _inPanel(panelName, QStringLiteral("noticeDismissAll"));
        QVERIFY2(dismissAll && dismissAll->isVisible(), qPrintable(panelName));
        _click(dismissAll);
    }
    QTRY_VERIFY(!QQmlProperty::read(_window, QStringLiteral("messageDialogVisible")).toBool());
    QTRY_VERIFY(!QQmlProperty::read(_window, QStringLiteral("criticalMessagePopupVisible")).toBool());
    // Closed panels alone would not prove this: the waiting notices must be gone too, not just
    // hidden.
    QCOMPARE(_waiting("messageQueueModel"), 0);
    QCOMPARE(_waiting("criticalMessageQueueModel"), 0);
    _grab(QStringLiteral("notices-dismissed"));
}

// A message of thousands of characters scrolls inside its panel: the panel and its OK stay in
// the window.
void tst_MainWindowNotices::longMessageKeepsItsButtonsInTheWindow()
{
    _clearNotices();
    QStringList names;
    for (int i = 0; i < 400; ++i) {
        // 400 names with separators come to roughly 7,100 characters, far more than the panel can
        // show at once.
        names.append(QStringLiteral("1:PARAM_NAME_%1").arg(i));
    }
    _app->showAppMessage(QStringLiteral("Parameters are missing from firmware. Missing params: %1").arg(names.join(QStringLiteral(", "))));
    QTRY_VERIFY(QQmlProperty::read(_window, QStringLiteral("messageDialogVisible")).toBool());
    QObject* dialog = _window->findChild<QObject*>(QStringLiteral("messageDialog"));
    QQuickItem* panelItem = _panelItem(QStringLiteral("messageDialog"))->parentItem();
    const QRectF windowRect(0, 0, _window->width(), _window->height());
    // Waits, because the panel may still be taking its final size and place just after it becomes
    // visible.
    QTRY_VERIFY(windowRect.contains(sceneRect(panelItem)));
    auto* footer = qvariant_cast<QQuickItem*>(dialog->property("footer"));
    QQuickItem* ok = footer ? WindowTestSupport::findButton(footer, QStringLiteral("OK")) : nullptr;
    QVERIFY(ok && ok->isVisible());
    QVERIFY(windowRect.contains(sceneRect(ok)));
    QQuickItem* textArea = _inPanel(QStringLiteral("messageDialog"), QStringLiteral("messageTextArea"));
    QVERIFY(textArea);
    // Shows that the text can be scrolled, so the part that does not fit can still be reached.
    QVERIFY(QQmlProperty::read(textArea, QStringLiteral("interactive")).toBool());
    _grab(QStringLiteral("notices-long-message"));
    _click(ok);
    // Nothing waits behind this message, so OK closes the panel here, whereas with a crowd it
    // moves on to the next one.
    QTRY_VERIFY(!QQmlProperty::read(_window, QStringLiteral("messageDialogVisible")).toBool());
}

int main(int argc, char* argv[])
{
    // startXvfb() is evaluated as an argument, so the display server is started before the
    // application is created.
    return WindowTestSupport::runWithVyrApplication(startXvfb(), argc, argv, [&](VyrApplication& app, const QString&) {
        // Lives inside the callback, so the test object and its members, the temporary map cache
        // among them, are gone before the callback returns to the code that runs the application.
        tst_MainWindowNotices test(&app);
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_MainWindowNotices.moc"
