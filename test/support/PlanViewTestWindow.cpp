/*
 * Drives the real user interface and a scripted vehicle through one plan view test. The steps
 * build on each other: start() finds the window, connectVehicle() makes the peer and its servers,
 * waitForVehicle() records the active vehicle, and openPlanView() uses both the window and that
 * vehicle. The waits run the event loop until a condition holds or a time limit passes, which is
 * what lets the link, the vehicle and the QML make progress. stop() takes everything down again
 * and has to come last.
 */
#include "PlanViewTestWindow.h"

#include "AutopilotVersionResponder.h"
#include "LinkManager.h"
#include "MockMissionServer.h"
#include "MockParamServer.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "SettingsSecretStore.h"
#include "UDPLink.h"
#include "Vehicle.h"
#include "VyrApplication.h"
#include "VyrMapEngine.h"
#include "VyrToolbox.h"
#include "WindowTestSupport.h"

#include <QDebug>
#include <QGeoCoordinate>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

PlanViewTestWindow::PlanViewTestWindow(VyrApplication* app) : _app(app) {}

PlanViewTestWindow::~PlanViewTestWindow()
{
    // The store is this fixture's: nothing may reach it once the fixture is gone.
    SettingsSecrets::setStore(nullptr);
}

bool PlanViewTestWindow::start(const QColor& tileColour)
{
    WindowTestSupport::collectWarnings();
    // The temporary folder is made with this object, so a failure to create it first shows here.
    if (!_mapCache.isValid()) {
        qWarning() << "No folder for the map cache";
        return false;
    }
    if (!WindowTestSupport::serveMapTiles(_app, _tileServer, WindowTestSupport::plainTile(tileColour))) {
        qWarning() << "The tile server did not start";
        return false;
    }
    if (!WindowTestSupport::startUserInterface(_app, &_secrets, _mapCache.path())) {
        qWarning() << "The user interface did not start";
        return false;
    }
    _window = WindowTestSupport::readyMainWindow(_app);
    return _window != nullptr;
}

bool PlanViewTestWindow::connectVehicle(const VehicleSpec& spec)
{
    UDPLink* udpLink = WindowTestSupport::connectUdpLink(_app->toolbox()->linkManager(), spec.linkName);
    if (!udpLink) {
        return false;
    }
    // The peer is given the port the link actually bound, so the link has to exist before the peer
    // does.
    _linkPort = udpLink->boundPort();
    _peer = WindowTestSupport::px4PlanVehicle(_linkPort, spec.type, _version);
    if (!_peer) {
        qWarning() << "The scripted vehicle has no socket";
        return false;
    }
    _params.reset(new MockParamServer(_peer.get()));
    // Set up: no setup page asks for attention (the airframe included).
    _params->addSetupCompleteParams();
    // The test's own parameters go in after the setup ones and before the first heartbeat, so they
    // are in place by the time the vehicle is announced. An empty function is skipped.
    if (spec.addParams) {
        spec.addParams(*_params);
    }
    _server.reset(new MockMissionServer(_peer.get()));
    _peer->sendHeartbeat(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, 0x03040000);
    if (spec.telemetry) {
        // The timer is also the connection's context object, so the callback runs in the timer's
        // thread and the connection ends with the timer.
        QObject::connect(&_telemetryTimer, &QTimer::timeout, &_telemetryTimer, spec.telemetry);
        _telemetryTimer.start(200);
    }
    return true;
}

bool PlanViewTestWindow::waitForVehicle()
{
    MultiVehicleManager* manager = _app->toolbox()->multiVehicleManager();
    // Each of the three waits has its own limit, so a slow start may take up to 30 + 30 + 60
    // seconds before this gives up.
    if (!QTest::qWaitFor([manager]() { return manager->activeVehicle() != nullptr; }, 30000)) {
        qWarning() << "The vehicle did not connect";
        return false;
    }
    _vehicle = manager->activeVehicle();
    if (!QTest::qWaitFor([this]() { return _vehicle->initialPlanRequestComplete(); }, 30000)) {
        qWarning() << "The vehicle's plan did not load";
        return false;
    }
    // The fly view may call the plan complete while the connect sequence still asks for the
    // component information; the mission, fence and rally loads come after it.
    if (!QTest::qWaitFor([this]() { return _vehicle->isInitialConnectComplete(); }, 60000)) {
        qWarning() << "The vehicle's connect sequence did not complete";
        return false;
    }
    return true;
}

PlanMasterController* PlanViewTestWindow::openPlanView(const QGeoCoordinate& center, double zoomLevel)
{
    QQuickItem* root = _window->contentItem();
    WindowTestSupport::clickItem(_window, WindowTestSupport::findItem(root, QStringLiteral("planViewButton"),
                                                                      WindowTestSupport::ItemMatch::PreferVisible));
    QQuickItem* map = nullptr;
    if (!QTest::qWaitFor([&]() {
            // The assignment is intended: the item found by the last poll stays in map for the
            // property writes below.
            return (map = WindowTestSupport::findItem(root, QStringLiteral("planMap"), WindowTestSupport::ItemMatch::FirstVisible));
        }, 30000)) {
        qWarning() << "The plan view's map did not show";
        return nullptr;
    }
    PlanMasterController* plan = WindowTestSupport::planViewController(_window);
    if (!plan) {
        qWarning() << "The plan view has no plan controller";
        return nullptr;
    }
    // The view may come up before its controller has switched to the connected vehicle; returning
    // earlier could hand the test a plan for another one.
    if (!QTest::qWaitFor([&]() { return plan->managerVehicle() == _vehicle; }, 30000)) {
        qWarning() << "The plan view's controller does not manage the vehicle";
        return nullptr;
    }
    // The zoom level is written first, and the centre is not tried if that write fails.
    if (!QQmlProperty::write(map, QStringLiteral("zoomLevel"), zoomLevel)
        || !QQmlProperty::write(map, QStringLiteral("center"), QVariant::fromValue(center))) {
        qWarning() << "The plan map took no zoom level or centre";
        return nullptr;
    }
    return plan;
}

bool PlanViewTestWindow::stop()
{
    _telemetryTimer.stop();
    // There is no peer when connectVehicle() was not called or failed early, so stop() also works
    // after a partial start.
    if (_peer) {
        _peer->stopHeartbeats();
    }
    _app->toolbox()->linkManager()->disconnectAll();
    MultiVehicleManager* manager = _app->toolbox()->multiVehicleManager();
    // A timeout is only remembered: the rest of the teardown still runs, and the result is
    // returned at the end.
    const bool gone = QTest::qWaitFor([manager]() { return manager->vehicles()->count() == 0; }, 30000);
    if (!gone) {
        qWarning() << "A vehicle stayed after its links were disconnected";
    }
    _vehicle = nullptr;
    // The servers and the version responder were built on the raw peer pointer, so the peer is
    // released after them.
    _server.reset();
    _params.reset();
    _version.reset();
    _peer.reset();
    VyrMapEngine::deleteInstance();
    // Collection ends after the map engine is gone, so warnings logged during the teardown up to
    // here are still caught.
    WindowTestSupport::stopCollectingWarnings();
    SettingsSecrets::setStore(nullptr);
    return gone;
}
