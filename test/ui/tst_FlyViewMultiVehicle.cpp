#include "AutopilotVersionResponder.h"
#include "LinkManager.h"
#include "MockMissionServer.h"
#include "MockParamServer.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "QmlObjectListModel.h"
#include "SetupPageWindow.h"
#include "UDPLink.h"
#include "Vehicle.h"
#include "VyrApplication.h"
#include "VyrOptions.h"
#include "VyrToolbox.h"
#include "WindowTestSupport.h"
#include "XvfbServer.h"

#include <QElapsedTimer>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

// The fly view's list of the connected vehicles in the main window at 1280x800: hidden with one
// vehicle; with scripted PX4 quadrotors joining over links of their own, a row per vehicle with
// its id, flight mode and arm state that follows the vehicle; a click on a row makes that vehicle
// the active one for the whole window; the list goes with the vehicles, stays clear of the other
// controls of the view, scrolls when the vehicles do not fit, and hides with an option set whose
// showMultiVehicleList reads false.
namespace {

const char* const kMetaData = R"(<?xml version="1.0" encoding="UTF-8"?>
<parameters>
  <version>3</version>
</parameters>
)";

// PX4 custom modes: main mode in bits 16..23, sub mode in bits 24..31.
constexpr uint32_t kPx4Hold     = (3u << 24) | (4u << 16);  // auto, loiter
constexpr uint32_t kPx4Position = 3u << 16;                 // position control

/// A fly-view option set whose multi-vehicle list is switched off.
class NoMultiVehicleListOptions : public VyrFlyViewOptions
{
public:
    explicit NoMultiVehicleListOptions(VyrOptions* options) : VyrFlyViewOptions(options) {}
    bool showMultiVehicleList() const override { return false; }
};

/// A scripted PX4 quadrotor of its own system id on a UDP link of its own, sending a heartbeat
/// with its current mode every 200 ms.
struct ScriptedVehicle {
    UDPLink*                                    link = nullptr;
    std::unique_ptr<MockVehiclePeer>            peer;
    std::unique_ptr<AutopilotVersionResponder>  version;
    std::unique_ptr<MockParamServer>            params;
    std::unique_ptr<MockMissionServer>          mission;
    QTimer                                      heartbeats;
    uint8_t                                     baseMode = MAV_MODE_FLAG_CUSTOM_MODE_ENABLED;
    uint32_t                                    customMode = kPx4Hold;

    ~ScriptedVehicle() { stop(); }

    bool start(LinkManager* links, uint8_t systemId)
    {
        link = WindowTestSupport::connectUdpLink(links, QStringLiteral("Multi-vehicle test link %1").arg(systemId));
        if (!link) {
            return false;
        }
        peer.reset(new MockVehiclePeer(link->boundPort(), systemId, MAV_COMP_ID_AUTOPILOT1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR));
        if (!peer->isValid()) {
            return false;
        }
        peer->setMavlink2(true);
        version.reset(new AutopilotVersionResponder(peer.get(), 0, MAV_PROTOCOL_CAPABILITY_MISSION_INT | MAV_PROTOCOL_CAPABILITY_MAVLINK2,
                                                    0x010E00FF));
        params.reset(new MockParamServer(peer.get()));
        params->addSetupCompleteParams();
        mission.reset(new MockMissionServer(peer.get()));
        QObject::connect(&heartbeats, &QTimer::timeout, peer.get(), [this]() { peer->sendHeartbeat(baseMode, customMode); });
        heartbeats.start(200);
        peer->sendHeartbeat(baseMode, customMode);
        return true;
    }

    /// The vehicle falls silent and its link is disconnected.
    void stop()
    {
        heartbeats.stop();
        if (link) {
            link->disconnect();
            link = nullptr;
        }
    }
};

QRectF sceneRect(QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

} // namespace

class tst_FlyViewMultiVehicle : public QObject
{
    Q_OBJECT

public:
    explicit tst_FlyViewMultiVehicle(VyrApplication* app)
        : _app(app)
        , _window(app, WindowTestSupport::screenshotDir(QStringLiteral("fly-multi-vehicle")))
    {
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void rowsFollowTheVehicles();
    void rowsScrollWhenTheyDoNotFit();
    void optionHidesTheList();
    void noQmlWarnings();

private:
    /// Connects the scripted vehicle `systemId` and waits until it is set up in the manager.
    Vehicle*    _join(ScriptedVehicle& scripted, uint8_t systemId);
    /// Waits until the vehicle `systemId` is set up in the manager.
    Vehicle*    _waitForVehicle(uint8_t systemId);
    /// Closes the message telling of a new vehicle, with its OK button.
    void        _closeConnectedMessage();
    /// The list's row of the vehicle `id`.
    QQuickItem* _row(int id) const;
    QString     _rowText(int id, const QString& label) const;
    /// The rows of the list by their place from the top, as vehicle ids.
    QList<int>  _rowOrder() const;

    VyrApplication*      _app;
    SetupPageWindow      _window;
    MultiVehicleManager* _manager = nullptr;
    Vehicle*             _first = nullptr;
    QQuickItem*          _list = nullptr;
};

void tst_FlyViewMultiVehicle::initTestCase()
{
    QVERIFY(_window.start());
    QVERIFY(_window.connectVehicle(SetupPageWindow::px4QuadWithMetaData(kMetaData)));
    _manager = _app->toolbox()->multiVehicleManager();
    _first = _manager->activeVehicle();
    QVERIFY(_first);
    QQuickWindow* main = _window.window();
    QVERIFY(main);
    main->resize(1280, 800);
    QTRY_COMPARE(main->size(), QSize(1280, 800));
    QVERIFY(_window.showView(QStringLiteral("fly")));
    QVERIFY(_window.waitFor(QStringLiteral("guidedActionsToolStrip")));
    _list = WindowTestSupport::findItem(WindowTestSupport::windowRootItem(main), QStringLiteral("multiVehicleList"));
    QVERIFY(_list);
}

void tst_FlyViewMultiVehicle::cleanupTestCase()
{
    QVERIFY(_window.disconnectVehicle());
}

void tst_FlyViewMultiVehicle::cleanup()
{
    // Each test leaves the first vehicle alone and active.
    QTRY_VERIFY_WITH_TIMEOUT(_manager->vehicles()->count() == 1, 30000);
    if (_manager->activeVehicle() != _first) {
        _manager->setActiveVehicle(_first);
        QTRY_COMPARE(_manager->activeVehicle(), _first);
    }
}

Vehicle* tst_FlyViewMultiVehicle::_join(ScriptedVehicle& scripted, uint8_t systemId)
{
    if (!scripted.start(_app->toolbox()->linkManager(), systemId)) {
        return nullptr;
    }
    return _waitForVehicle(systemId);
}

Vehicle* tst_FlyViewMultiVehicle::_waitForVehicle(uint8_t systemId)
{
    Vehicle* vehicle = nullptr;
    if (!QTest::qWaitFor([&]() { return (vehicle = _manager->getVehicleById(systemId)) != nullptr; }, 30000)
        || !QTest::qWaitFor([vehicle]() { return vehicle->isInitialConnectComplete(); }, 60000)) {
        return nullptr;
    }
    _closeConnectedMessage();
    return vehicle;
}

void tst_FlyViewMultiVehicle::_closeConnectedMessage()
{
    QQuickWindow* main = _window.window();
    if (!QTest::qWaitFor([main]() { return QQmlProperty::read(main, QStringLiteral("messageDialogVisible")).toBool(); }, 5000)) {
        return;
    }
    while (QQmlProperty::read(main, QStringLiteral("messageDialogVisible")).toBool()) {
        QQuickItem* dialog = WindowTestSupport::findItem(WindowTestSupport::windowRootItem(main), QStringLiteral("messageDialog"));
        QQuickItem* ok = nullptr;
        if (!QTest::qWaitFor([&]() { return (ok = WindowTestSupport::findButton(WindowTestSupport::windowRootItem(main), QStringLiteral("OK"))); }, 10000)) {
            QFAIL(qPrintable(QStringLiteral("The message shows no OK button: %1").arg(
                dialog ? QQmlProperty::read(dialog, QStringLiteral("text")).toString() : QString())));
        }
        _window.click(ok);
        QTest::qWait(200);
    }
}

QQuickItem* tst_FlyViewMultiVehicle::_row(int id) const
{
    return WindowTestSupport::findItem(_list, QStringLiteral("multiVehicleRow%1").arg(id), WindowTestSupport::ItemMatch::FirstVisible);
}

QString tst_FlyViewMultiVehicle::_rowText(int id, const QString& label) const
{
    QQuickItem* row = _row(id);
    QQuickItem* item = row ? WindowTestSupport::findItem(row, label) : nullptr;
    return item ? QQmlProperty::read(item, QStringLiteral("text")).toString() : QStringLiteral("<no %1>").arg(label);
}

QList<int> tst_FlyViewMultiVehicle::_rowOrder() const
{
    QList<QPair<qreal, int>> rows;
    for (int i = 0; i < _manager->vehicles()->count(); i++) {
        const int id = _manager->vehicles()->value<Vehicle*>(i)->id();
        if (QQuickItem* row = _row(id)) {
            rows.append({sceneRect(row).top(), id});
        }
    }
    std::sort(rows.begin(), rows.end());
    QList<int> ids;
    for (const auto& row : rows) {
        ids.append(row.second);
    }
    return ids;
}

// The second vehicle's arrival shows the list, a click on its row makes it the active vehicle,
// its mode and arm state show as they change, and the list goes with it.
void tst_FlyViewMultiVehicle::rowsFollowTheVehicles()
{
    // One vehicle: no list.
    QCOMPARE(_manager->vehicles()->count(), 1);
    QVERIFY(!_list->isVisible());
    _window.grab(QStringLiteral("fly-one-vehicle"));

    ScriptedVehicle scripted;
    Vehicle* second = _join(scripted, 2);
    QVERIFY(second);
    QCOMPARE(_manager->activeVehicle(), _first);
    QTRY_VERIFY(_list->isVisible());

    // A row per vehicle, in the manager's order, each with its id, mode and arm state.
    QTRY_COMPARE(_rowOrder(), (QList<int>{1, 2}));
    QTRY_COMPARE(second->flightMode(), QStringLiteral("Hold"));
    QCOMPARE(_rowText(1, QStringLiteral("multiVehicleRowId")), QStringLiteral("Vehicle 1"));
    QCOMPARE(_rowText(2, QStringLiteral("multiVehicleRowId")), QStringLiteral("Vehicle 2"));
    QCOMPARE(_rowText(1, QStringLiteral("multiVehicleRowMode")), _first->flightMode());
    QTRY_COMPARE(_rowText(2, QStringLiteral("multiVehicleRowMode")), QStringLiteral("Hold"));
    QCOMPARE(_rowText(1, QStringLiteral("multiVehicleRowArmed")), QStringLiteral("Disarmed"));
    QCOMPARE(_rowText(2, QStringLiteral("multiVehicleRowArmed")), QStringLiteral("Disarmed"));
    QVERIFY(QQmlProperty::read(_row(1), QStringLiteral("highlighted")).toBool());
    QVERIFY(!QQmlProperty::read(_row(2), QStringLiteral("highlighted")).toBool());

    // Clear of the view's other controls: at the right edge, under the tool bar's selector side.
    const QRectF list = sceneRect(_list);
    QVERIFY2(list.right() <= 1280 && list.top() >= 0, qPrintable(QStringLiteral("%1 %2").arg(list.right()).arg(list.top())));
    for (const QString& name : {QStringLiteral("guidedActionsToolStrip"), QStringLiteral("instrumentValueGrid"),
                                QStringLiteral("instrumentPanel"), QStringLiteral("flyMapControls")}) {
        QQuickItem* other = _window.find(name);
        QVERIFY2(other, qPrintable(name));
        QVERIFY2(!list.intersects(sceneRect(other)), qPrintable(name));
    }
    // Also clear of the confirmation of a guided action.
    QQuickItem* arm = _window.waitFor(QStringLiteral("guidedAction1"));
    QVERIFY(arm);
    _window.click(arm);
    QQuickItem* confirm = _window.waitFor(QStringLiteral("guidedActionConfirm"));
    QVERIFY(confirm);
    QVERIFY(!list.intersects(sceneRect(confirm)));
    _window.grab(QStringLiteral("fly-two-vehicles-confirm"));
    _window.click(_window.waitFor(QStringLiteral("guidedCancel")));
    QTRY_VERIFY(!confirm->isVisible());
    _window.grab(QStringLiteral("fly-two-vehicles"));

    // A click on the second vehicle's row: it is the active vehicle, for the tool bar's
    // selector and the fly view too.
    _window.click(_row(2));
    QTRY_COMPARE(_manager->activeVehicle(), second);
    QQuickItem* flyView = _window.find(QStringLiteral("flyView"));
    QVERIFY(flyView);
    QTRY_COMPARE(QQmlProperty::read(flyView, QStringLiteral("activeVehicle")).value<QObject*>(), static_cast<QObject*>(second));
    QQuickItem* mapItem = WindowTestSupport::findItem(flyView, QStringLiteral("activeVehicleMapItem"));
    QVERIFY(mapItem);
    QTRY_COMPARE(QQmlProperty::read(mapItem, QStringLiteral("vehicle")).value<QObject*>(), static_cast<QObject*>(second));
    QQuickItem* selector = _window.find(QStringLiteral("multiVehicleSelector"));
    QVERIFY(selector);
    QTRY_COMPARE(QQmlProperty::read(selector, QStringLiteral("text")).toString(), QStringLiteral("Vehicle 2"));
    QTRY_VERIFY(QQmlProperty::read(_row(2), QStringLiteral("highlighted")).toBool());
    QVERIFY(!QQmlProperty::read(_row(1), QStringLiteral("highlighted")).toBool());
    _window.grab(QStringLiteral("fly-second-vehicle-active"));

    // The second vehicle armed in another mode: its row shows it, the first's stays.
    scripted.baseMode = MAV_MODE_FLAG_CUSTOM_MODE_ENABLED | MAV_MODE_FLAG_SAFETY_ARMED;
    scripted.customMode = kPx4Position;
    QTRY_VERIFY_WITH_TIMEOUT(second->armed(), 10000);
    QTRY_COMPARE(_rowText(2, QStringLiteral("multiVehicleRowArmed")), QStringLiteral("Armed"));
    QTRY_COMPARE(_rowText(2, QStringLiteral("multiVehicleRowMode")), QStringLiteral("Position"));
    QCOMPARE(_rowText(1, QStringLiteral("multiVehicleRowArmed")), QStringLiteral("Disarmed"));
    _window.grab(QStringLiteral("fly-second-vehicle-armed"));
    scripted.baseMode = MAV_MODE_FLAG_CUSTOM_MODE_ENABLED;
    QTRY_VERIFY_WITH_TIMEOUT(!second->armed(), 10000);
    QTRY_COMPARE(_rowText(2, QStringLiteral("multiVehicleRowArmed")), QStringLiteral("Disarmed"));

    // Back to the first with a click on its row.
    _window.click(_row(1));
    QTRY_COMPARE(_manager->activeVehicle(), _first);
    QTRY_COMPARE(QQmlProperty::read(selector, QStringLiteral("text")).toString(), QStringLiteral("Vehicle 1"));
    QTRY_VERIFY(QQmlProperty::read(_row(1), QStringLiteral("highlighted")).toBool());

    // The second vehicle falls silent and its link goes: so does the list.
    scripted.stop();
    QTRY_VERIFY_WITH_TIMEOUT(_manager->vehicles()->count() == 1, 30000);
    QTRY_VERIFY(!_list->isVisible());
    QCOMPARE(_manager->activeVehicle(), _first);
    _window.grab(QStringLiteral("fly-second-vehicle-gone"));
}

// More vehicles than the room above the instrument panel holds: the rows scroll, the list
// keeps clear of the panel and the last vehicle's row can be scrolled to and clicked.
void tst_FlyViewMultiVehicle::rowsScrollWhenTheyDoNotFit()
{
    // Seven rows fit at 1280x800 under the camera panel, above the map controls.
    constexpr int kVehicles = 8;
    std::vector<std::unique_ptr<ScriptedVehicle>> scripted;
    for (int id = 2; id <= kVehicles; id++) {
        scripted.emplace_back(new ScriptedVehicle);
        QVERIFY2(scripted.back()->start(_app->toolbox()->linkManager(), uint8_t(id)), qPrintable(QString::number(id)));
    }
    for (int id = 2; id <= kVehicles; id++) {
        QVERIFY2(_waitForVehicle(uint8_t(id)), qPrintable(QString::number(id)));
    }
    QTRY_VERIFY(_list->isVisible());
    QQuickItem* view = WindowTestSupport::findItem(_list, QStringLiteral("multiVehicleListView"));
    QVERIFY(view);
    QTRY_COMPARE(QQmlProperty::read(view, QStringLiteral("count")).toInt(), kVehicles);
    QTRY_VERIFY(QQmlProperty::read(view, QStringLiteral("contentHeight")).toReal() > view->height() + 1);
    QQuickItem* scrollBar = WindowTestSupport::findItem(_list, QStringLiteral("multiVehicleListScrollBar"));
    QVERIFY(scrollBar && scrollBar->isVisible());
    const QRectF list = sceneRect(_list);
    for (const QString& name : {QStringLiteral("instrumentPanel"), QStringLiteral("flyMapControls"), QStringLiteral("instrumentValueGrid")}) {
        QQuickItem* other = _window.find(name);
        QVERIFY2(other, qPrintable(name));
        QVERIFY2(!list.intersects(sceneRect(other)), qPrintable(name));
    }
    _window.grab(QStringLiteral("fly-many-vehicles"));

    // The wheel over the list brings the last row into view; a click on it makes it active.
    const QPoint over = list.center().toPoint();
    const QString last = QStringLiteral("multiVehicleRow%1").arg(kVehicles);
    const auto lastRowInView = [&]() {
        QQuickItem* row = WindowTestSupport::findItem(_list, last);
        return row && row->isVisible() && list.contains(sceneRect(row));
    };
    QElapsedTimer clock;
    clock.start();
    for (int notch = 0; notch < 20 && !lastRowInView(); notch++) {
        QWheelEvent wheel(over, _window.window()->mapToGlobal(over), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // A real event's time: the list's scrolling speed is reckoned from it.
        wheel.setTimestamp(ulong(clock.elapsed()) + 1000);
        QCoreApplication::sendEvent(_window.window(), &wheel);
        QTRY_VERIFY(!QQmlProperty::read(view, QStringLiteral("moving")).toBool());
        QTest::qWait(20);
    }
    QTRY_VERIFY(lastRowInView());
    _window.grab(QStringLiteral("fly-many-vehicles-scrolled"));
    _window.click(WindowTestSupport::findItem(_list, last));
    QTRY_COMPARE(_manager->activeVehicle(), _manager->getVehicleById(kVehicles));
    QTRY_COMPARE(QQmlProperty::read(_window.find(QStringLiteral("multiVehicleSelector")), QStringLiteral("text")).toString(),
                 QStringLiteral("Vehicle %1").arg(kVehicles));

    for (auto& vehicle : scripted) {
        vehicle->stop();
    }
    QTRY_VERIFY_WITH_TIMEOUT(_manager->vehicles()->count() == 1, 30000);
    QTRY_VERIFY(!_list->isVisible());
}

// With an option set whose showMultiVehicleList reads false, two vehicles show no list; the
// default set shows it again.
void tst_FlyViewMultiVehicle::optionHidesTheList()
{
    const QVariant standard = QQmlProperty::read(_list, QStringLiteral("flyViewOptions"));
    QVERIFY(standard.value<QObject*>());
    NoMultiVehicleListOptions options(nullptr);
    QVERIFY(QQmlProperty::write(_list, QStringLiteral("flyViewOptions"), QVariant::fromValue<QObject*>(&options)));

    ScriptedVehicle scripted;
    QVERIFY(_join(scripted, 2));
    QCOMPARE(_manager->vehicles()->count(), 2);
    // The tool bar still offers the choice; the fly view shows no list.
    QTRY_VERIFY(_window.find(QStringLiteral("multiVehicleSelector")));
    QVERIFY(!_list->isVisible());
    _window.grab(QStringLiteral("fly-two-vehicles-no-list"));

    QVERIFY(QQmlProperty::write(_list, QStringLiteral("flyViewOptions"), standard));
    QTRY_VERIFY(_list->isVisible());
    QTRY_COMPARE(_rowOrder(), (QList<int>{1, 2}));

    scripted.stop();
    QTRY_VERIFY_WITH_TIMEOUT(_manager->vehicles()->count() == 1, 30000);
    QTRY_VERIFY(!_list->isVisible());
}

void tst_FlyViewMultiVehicle::noQmlWarnings()
{
    const QStringList warnings = SetupPageWindow::qmlWarnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

int main(int argc, char* argv[])
{
    return WindowTestSupport::runWithVyrApplication(startXvfb(), argc, argv, [&](VyrApplication& app, const QString&) {
        tst_FlyViewMultiVehicle test(&app);
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_FlyViewMultiVehicle.moc"
