#pragma once

#include "FakeSecretStore.h"
#include "LoopbackHttpServer.h"

#include <QColor>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

class AutopilotVersionResponder;
class MockMissionServer;
class MockParamServer;
class MockVehiclePeer;
class PlanMasterController;
class QGeoCoordinate;
class QQuickWindow;
class Vehicle;
class VyrApplication;

/// The main window of a plan-view window test: map tiles of one plain colour from a tile
/// server of the test's own, the user interface at 1280x800, and a scripted PX4 vehicle with
/// missions, fences and rally points on a loopback UDP link of its own, connected in full.
/// The QML warnings of the run are collected from `start` on (WindowTestSupport).
class PlanViewTestWindow
{
public:
    struct VehicleSpec {
        QString                                 linkName;
        int                                     type = 2;  // MAV_TYPE_QUADROTOR
        /// Parameters beyond those of a vehicle whose setup is complete.
        std::function<void(MockParamServer&)>   addParams;
        /// Runs every 200 ms from the first heartbeat on (the vehicle's telemetry).
        std::function<void()>                   telemetry;
    };

    explicit PlanViewTestWindow(VyrApplication* app);
    ~PlanViewTestWindow();

    /// Starts the user interface with the map tiles; false, with the reason logged, when it
    /// does not come up.
    bool start(const QColor& tileColour);
    /// Makes the vehicle and its link: its first heartbeat is sent and its telemetry timer
    /// started, but no event is handled yet, so the test takes its pointers before the
    /// telemetry first runs. False, with the reason logged, when the link or socket failed.
    bool connectVehicle(const VehicleSpec& spec);
    /// Waits until the vehicle is the active one and its connect sequence and plan are
    /// complete; false, with the reason logged, when that does not happen in time.
    bool waitForVehicle();
    /// Opens the plan view from the tool bar, waits until its plan controller manages the
    /// vehicle and looks at `center` at `zoomLevel`; the controller, or null with the reason
    /// logged.
    PlanMasterController* openPlanView(const QGeoCoordinate& center, double zoomLevel);
    /// Stops the telemetry, disconnects every link and waits until no vehicle is left, then
    /// lets the map engine, the warning collection and the secrets store go.
    bool stop();

    QQuickWindow*      window() const { return _window; }
    MockVehiclePeer*   peer() const { return _peer.get(); }
    MockParamServer*   params() const { return _params.get(); }
    MockMissionServer* missionServer() const { return _server.get(); }
    Vehicle*           vehicle() const { return _vehicle; }
    quint16            linkPort() const { return _linkPort; }
    QTimer&            telemetryTimer() { return _telemetryTimer; }

private:
    VyrApplication*                            _app;
    QQuickWindow*                              _window = nullptr;
    std::unique_ptr<MockVehiclePeer>           _peer;
    std::unique_ptr<AutopilotVersionResponder> _version;
    std::unique_ptr<MockParamServer>           _params;
    std::unique_ptr<MockMissionServer>         _server;
    QTimer                                     _telemetryTimer;
    Vehicle*                                   _vehicle = nullptr;
    quint16                                    _linkPort = 0;
    FakeSecretStore                            _secrets;
    LoopbackHttpServer                         _tileServer;
    QTemporaryDir                              _mapCache;
};
