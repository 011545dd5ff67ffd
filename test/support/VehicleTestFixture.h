#pragma once

#include "LinkInterface.h"
#include "MAVLinkLib.h"
#include "SettingsTestEnvironment.h"
#include "ProtocolTimeSource.h"
#include "VehicleUserFeedback.h"

#include <QList>
#include <QStringList>

#include <memory>

class MockVehiclePeer;

class LinkManager;
class MultiVehicleManager;
class MAVLinkProtocol;
class Vehicle;
class VyrToolbox;

/// Records what the vehicle core would have shown and spoken.
class RecordingUserFeedback : public VehicleUserFeedback
{
public:
    void showAppMessage(const QString& text) override             { messages.append(text); }
    void showCriticalVehicleMessage(const QString& text) override { criticals.append(text); }
    void say(const QString& text) override                        { spoken.append(text); }
    void showSetupView() override                                 { ++setupViewRequests; }
    void clear() { messages.clear(); criticals.clear(); spoken.clear(); setupViewRequests = 0; }

    QStringList messages;
    QStringList criticals;
    QStringList spoken;
    int         setupViewRequests = 0;
};

/// A toolbox on a temporary settings store with a manual vehicle clock and recorded user
/// feedback, plus UDP links on loopback for MockVehiclePeer to talk to.
class VehicleTestFixture
{
public:
    VehicleTestFixture();
    ~VehicleTestFixture();

    /// Builds the toolbox with the automatic connection switched off (AutoConnectIsolation);
    /// call in init(), tearDown() in cleanup().
    void setUp();
    void tearDown();

    /// A connected UDP link listening on a port the system chose for it (written to @p port).
    SharedLinkInterfacePtr addUdpLink(const QString& name, quint16* port, bool highLatency = false);
    /// A UDP link "Loopback" with a scripted vehicle peer on it (system 1, autopilot component).
    /// The fixture holds both until tearDown() or the next call; null when the link could not be
    /// made.
    MockVehiclePeer*        addLinkWithPeer();
    /// addLinkWithPeer() with an AUTOPILOT_VERSION responder announcing capabilities, then
    /// connectPeerWithCapabilities(). Null when any of it fails.
    Vehicle*                connectScriptedVehicle(quint64 capabilities, bool waitForParameterRequest = false);
    /// The peer of addLinkWithPeer(), null before.
    MockVehiclePeer*        peer() const        { return _scriptedPeer.get(); }
    /// Waits until every link's own thread has handed to its socket what was written to the
    /// link so far (writes are queued to that thread): afterwards they are on their way to the
    /// peer, not waiting in the link.
    bool flushLinkWrites(int timeoutMs = 5000);
    /// Disconnects every link and waits until every vehicle is deleted.
    bool disconnectAllAndWaitForVehicles(int timeoutMs = 5000);

    VyrToolbox*             toolbox() const     { return _toolbox; }
    MultiVehicleManager*    manager() const;
    LinkManager*            linkManager() const;
    MAVLinkProtocol*        protocol() const;
    /// Waits for the vehicle of the system id to be created (and made active when it is alone).
    Vehicle*                waitForVehicle(int systemId, int timeoutMs = 5000);
    /// Lets the peer send a heartbeat and waits for the vehicle it creates.
    Vehicle*                connectPeer(MockVehiclePeer& peer, int timeoutMs = 5000);
    /// Lets the peer send a heartbeat and waits for its vehicle and until the vehicle knows its
    /// capabilities (the peer needs an AUTOPILOT_VERSION responder); with
    /// waitForParameterRequest also until the connect sequence has asked the peer for its
    /// parameters. Null when any of it does not happen within the time-out.
    Vehicle*                connectPeerWithCapabilities(MockVehiclePeer& peer, bool waitForParameterRequest = false,
                                                        int timeoutMs = 5000);
    /// Sends each message from the peer and waits until the vehicle has received a message of
    /// its id; false when one does not arrive in time.
    bool                    deliverToVehicle(Vehicle* vehicle, MockVehiclePeer& peer,
                                             const QList<mavlink_message_t>& messages, int timeoutMs = 5000);
    /// Sends the message from the peer and waits until the protocol has parsed this very message
    /// (same id and payload), whatever other traffic of the peer arrives meanwhile.
    bool                    deliverParsed(MockVehiclePeer& peer, const mavlink_message_t& message, int timeoutMs = 5000);
    /// String(expression) evaluated in QML with the program's QML types (registered once per
    /// process) and "vehicle" bound to vehicle; error gets the component's errors when it
    /// cannot be built.
    QString                 evaluateVehicleQml(Vehicle* vehicle, const QString& expression, QString* error);
    /// Runs the event loop until every second phase (of an active-vehicle hand-over or of a
    /// vehicle deletion) that the manager has started has run, and those that these started in
    /// turn, up to @p rounds deep: what a check made afterwards sees is final.
    bool                    waitForManagerPhases(int rounds = 3);

    ManualProtocolTimeSource clock;
    RecordingUserFeedback   feedback;

private:
    SettingsTestEnvironment _settings;
    VyrToolbox*             _toolbox = nullptr;
    SharedLinkInterfacePtr              _scriptedLink;
    std::unique_ptr<MockVehiclePeer>    _scriptedPeer;
};
