/*
 * Runs ParameterManager against a mock vehicle and compares what the mock servers recorded with
 * the manager's facts, signals, cache file and user messages. startVehicle() sets up the peer, the
 * parameter server and the vehicle, and has to run before a test touches _server or _manager. A
 * test then scripts the server, starts a load, read or write, and calls settle() to let the real
 * traffic finish before it moves the manual clock by one timeout. runUntil() repeats these two
 * steps until a condition holds. Static conversions, hashes and offline parameter files are tested
 * without a peer.
 */
#include "AppSettings.h"
#include "AutoPilotPlugin.h"
#include "AutopilotVersionResponder.h"
#include "FirmwarePlugin.h"
#include "FirmwarePluginManager.h"
#include "LinkInterface.h"
#include "MAVLinkProtocol.h"
#include "MockMissionServer.h"
#include "MockParamServer.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "ParameterManager.h"
#include "ProtocolTimer.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VehicleTestFixture.h"
#include "VyrToolbox.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <malloc.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

namespace {

/// A test autopilot family (MAVLink's autopilot 2, which no real family claims): its rename map
/// and offline-editing parameter file are the test's.
constexpr MAV_AUTOPILOT kTestAutopilot = MAV_AUTOPILOT_SLUGS;

// The overrides hand out whatever the public members hold at the time of the call. Tests fill
// these members before they create a vehicle and clear them afterwards.
class TestParamPlugin : public FirmwarePlugin
{
public:
    const RemapParamNameMajorVersionMap_t& paramNameRemapMajorVersionMap() const override { return remapMap; }
    // A major version without an entry gives 0.
    int     remapParamNameHighestMinorVersion(int majorVersion) const override { return highestMinor.value(majorVersion, 0); }
    QString offlineEditingParamFile(Vehicle*) override { return offlineFile; }

    RemapParamNameMajorVersionMap_t remapMap;
    QMap<int, int>                  highestMinor;
    QString                         offlineFile;
};

class TestParamPluginFactory : public FirmwarePluginFactory
{
public:
    FirmwarePlugin* firmwarePluginForAutopilot(MAV_AUTOPILOT autopilotType, MAV_TYPE) override
    {
        // Returns the address of a member, so the factory keeps ownership and every vehicle of the
        // test autopilot shares one plugin. Other autopilots get null here.
        return autopilotType == kTestAutopilot ? &plugin : nullptr;
    }
    QList<FirmwareClass_t> supportedFirmwareClasses() const override { return { static_cast<FirmwareClass_t>(kTestAutopilot) }; }

    TestParamPlugin plugin;
};

// Lives as long as the program, so anything left in its plugin would carry over into the next
// test.
TestParamPluginFactory testPluginFactory;

/// Describes every parameter as a float from 0 to 10, whatever the vehicle reports.
class FloatMetaDataSource : public ParameterMetaDataSource
{
public:
    // The source owns the metadata it hands out, so it must outlive their use.
    ~FloatMetaDataSource() override { qDeleteAll(_metaData); }

    FactMetaData* metaDataForParameter(int, const QString& name, FactMetaData::ValueType_t) override
    {
        // The reference points at the map entry itself: the first lookup of a name inserts a null
        // pointer, which is then filled in place, and later lookups return the same object.
        FactMetaData*& metaData = _metaData[name];
        if (!metaData) {
            metaData = new FactMetaData(FactMetaData::valueTypeFloat, name);
            metaData->setRawMin(0.0);
            metaData->setRawMax(10.0);
            metaData->setShortDescription(QStringLiteral("Described as a float"));
        }
        return metaData;
    }

private:
    QMap<QString, FactMetaData*>    _metaData;
};

/// Parameter metadata that marks the named parameters volatile.
class VolatileMetaDataSource : public ParameterMetaDataSource
{
public:
    explicit VolatileMetaDataSource(const QSet<QString>& names) : _names(names) {}
    ~VolatileMetaDataSource() override { qDeleteAll(_metaData); }

    FactMetaData* metaDataForParameter(int, const QString& name, FactMetaData::ValueType_t type) override
    {
        // Null means that there is no metadata for this name. Only the names given to the
        // constructor are described, and so marked volatile.
        if (!_names.contains(name)) {
            return nullptr;
        }
        FactMetaData*& metaData = _metaData[name];
        if (!metaData) {
            // Keeps the type the vehicle reported, unlike the float source above. The object is
            // cached by name, so the type of the first request stays.
            metaData = new FactMetaData(type, name);
            metaData->setVolatileValue(true);
        }
        return metaData;
    }

private:
    QSet<QString>                   _names;
    QMap<QString, FactMetaData*>    _metaData;
};

/// What zlib says the hash of the bytes is (register from 0, no final inversion).
quint32 zlibHash(const QByteArray& bytes)
{
    // zlib inverts the register on entry and again on exit. Starting from 0xFFFFFFFF makes the
    // inner register 0, and the XOR undoes the last inversion. Empty input passes 0xFFFFFFFF
    // straight through, and the XOR turns it into 0.
    return static_cast<quint32>(::crc32(0xFFFFFFFFUL, reinterpret_cast<const Bytef*>(bytes.constData()),
                                        static_cast<uInt>(bytes.size())) ^ 0xFFFFFFFFUL);
}

size_t heapInUse()
{
    // Adds the blocks in use in the malloc arenas to those that malloc mapped on their own. Large
    // allocations take the second way and would be missing from the first number.
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

/// Collects the text of the log lines of the parameter manager's categories.
struct LogCapture {
    // Qt takes a plain function pointer as message handler, so the target list has to be static.
    // Null switches the capture off.
    static QStringList* lines;
    static void handler(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        // The category may be null, so it is tested before it is read. Messages that do not match
        // are dropped, not passed on to the previous handler, so the handler should stay installed
        // only as long as needed.
        if (lines && context.category && QByteArray(context.category).startsWith("ParameterManager")) {
            lines->append(message);
        }
    }
};
QStringList* LogCapture::lines = nullptr;

} // namespace

/// The parameter protocol against a scripted vehicle on loopback UDP. The manager's timers run on a
/// manual time source: the tests let the real traffic settle, then move protocol time to the next
/// timeout instantly.
class TestParameterManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fullLoad_data();
    void fullLoad();
    void silentVehicle_data();
    void silentVehicle();
    void missingIndexGivenUp();
    void reRequestBatchOfEleven();
    void unrequestedBeforeListAnswer();
    void hashCheckOnlyDroppedForPX4_data();
    void hashCheckOnlyDroppedForPX4();
    void lookups();
    void defaultComponentGrace();
    void highLatencyLinkReadyAtOnce();
    void reloadAfterInitialLoad();
    void typeConversions_data();
    void typeConversions();
    void writeEncoding_data();
    void writeEncoding();
    void writeKeepsTheVehiclesType();
    void unsupportedWriteTypePacksInt32();
    void writeEchoEndsWrite();
    void refusedValueIsReported();
    void staleEchoKeepsWaitingForLatestValue();
    void writeFailedRevertsToVehicleValue();
    void sameValueSendsNothingForceSends();
    void readByNameAndPrefix();
    void readByNameFails();
    void readsByNamePaced_data();
    void readsByNamePaced();
    void noPrimaryLinkKeepsRetryBudget();
    void noPrimaryLinkKeepsListRequestRetries();

    // Bounds on what one frame can cost
    void falseParamCountBoundedWait_data();
    void falseParamCountBoundedWait();
    void hostileComponentsBoundedMemory();
    void madeUpNamesCappedPerComponent();
    void verboseDumpsProportionate();
    void severalLargeComponents();

    // Cache and hash check
    void cacheHash_data();
    void cacheHash();
    void cacheFileGolden();
    void hashMatchLoadsFromCache();
    void hashMismatchLoadsNormally_data();
    void hashMismatchLoadsNormally();
    void volatileParamsReadFromVehicle_data();
    void volatileParamsReadFromVehicle();
    void hashCheckAloneKeepsListRequestGuard();

    // Files, remapping, white-list
    void writeParametersFile_data();
    void writeParametersFile();
    void offlineEditingParams();
    void offlineEditingLinesThatDoNotFit();
    void remapParamNameToVersion_data();
    void remapParamNameToVersion();
    void whiteList_data();
    void whiteList();

private:
    /// What the parameter manager told the user: every message but the autopilot plugin's setup
    /// reminder, which a vehicle of numbered parameters only rightly gets once they are ready.
    QStringList parameterMessages() const;
    void    startVehicle(MAV_AUTOPILOT autopilot = MAV_AUTOPILOT_PX4, uint8_t serverComponent = MAV_COMP_ID_AUTOPILOT1,
                         uint32_t flightSwVersion = 0, MAV_TYPE vehicleType = MAV_TYPE_QUADROTOR);
    void    attachPeer(quint16 port, MAV_AUTOPILOT autopilot, MAV_TYPE vehicleType = MAV_TYPE_QUADROTOR);
    void    sendForeignParam(uint8_t componentId, const char* name, int count, int index);
    static void writeFile(const QString& path, const QByteArray& bytes);
    static QByteArray readFile(const QString& path);
    void    settle();
    /// Settles and moves protocol time timeout by timeout until done() holds; the protocol time taken.
    qint64  runUntil(const std::function<bool()>& done, int maxTimeouts = 400);
    void    loadAll();
    void    dropPrimaryLink();
    void    newLinkAndPeer();
    QList<int> readIndices() const;
    int     readCountOfIndex(int index) const;

    // Declared before _time, which refers to the clock inside it.
    VehicleTestFixture          _fixture;
    ManualProtocolTimeSource&   _time = _fixture.clock;
    SharedLinkInterfacePtr      _link;
    SharedLinkInterfacePtr      _secondLink;
    // The local port the peer talks to. startVehicle() reads it, so a test that wants another link
    // changes it first.
    quint16                     _port = 0;
    // The servers are built on this peer, so they are deleted before it.
    MockVehiclePeer*            _peer = nullptr;
    MockParamServer*            _server = nullptr;
    MockMissionServer*          _missions = nullptr;   ///< empty plans: the connect sequence ends quietly
    // Not owned: taken from the fixture, and only forgotten in cleanup(). The same holds for the
    // manager, which belongs to the vehicle.
    Vehicle*                    _vehicle = nullptr;
    ParameterManager*           _manager = nullptr;
    // Servers for further components. settle() adds up their counters and cleanup() deletes them,
    // so a test must append each one it creates.
    QList<MockParamServer*>     _extraServers;
    // PARAM_VALUE messages that have arrived from the vehicle since startVehicle(); settle()
    // compares it with the number the servers sent.
    int                         _valuesReceived = 0;
    QMetaObject::Connection     _feed;
};

void TestParameterManager::init()
{
    // QSignalSpy can record the Fact* argument of factAdded only if the type is registered.
    qRegisterMetaType<Fact*>("Fact*");
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    _fixture.setUp();
    // Cache files of earlier tests (the settings folder lives as long as the test program).
    QDir cacheDir(ParameterManager::parameterCacheDir());
    // A leftover cache file for vehicle 7 could turn a normal load into a load from the cache.
    for (const QString& name : cacheDir.entryList(QDir::Files)) {
        cacheDir.remove(name);
    }
    _valuesReceived = 0;
    // Also fills _port with the port that the mock vehicle has to use.
    _link = _fixture.addUdpLink(QStringLiteral("Radio"), &_port);
    QVERIFY(_link);
    _fixture.manager()->heartbeatTimerForTesting()->stop();
}

// Takes the objects down in the reverse order of their use: first the connection that reads
// _manager and _vehicle, then the servers, then the peer they are attached to, and last the link
// and the fixture. Every pointer is nulled, since the same test object runs the next test.
void TestParameterManager::cleanup()
{
    QObject::disconnect(_feed);
    // Null in tests that never call startVehicle(), such as the type conversions.
    if (_manager) {
        _manager->setMetaDataSource(nullptr);
    }
    qDeleteAll(_extraServers);
    _extraServers.clear();
    delete _server;
    _server = nullptr;
    delete _missions;
    _missions = nullptr;
    delete _peer;
    _peer = nullptr;
    _vehicle = nullptr;
    _manager = nullptr;
    _link.reset();
    _secondLink.reset();
    _fixture.tearDown();
}

QStringList TestParameterManager::parameterMessages() const
{
    // Works on a copy: the fixture keeps its full list, and the setup reminder is removed from the
    // copy however often it came.
    QStringList messages = _fixture.feedback.messages;
    messages.removeAll(QString::fromLatin1(AutoPilotPlugin::setupRequiredMessage));
    return messages;
}

void TestParameterManager::attachPeer(quint16 port, MAV_AUTOPILOT autopilot, MAV_TYPE vehicleType)
{
    // System id 7 is what the expected user messages ("veh:7") and the cache file name rely on.
    _peer = new MockVehiclePeer(port, 7, MAV_COMP_ID_AUTOPILOT1, autopilot, vehicleType);
}

// Brings up vehicle 7 in one of two ways. With a version, the parameter server and a version
// responder are in place before the first heartbeat. With version 0 the vehicle never tells its
// version, and the server is attached only after the connect sequence's own list request has gone
// by. The servers start without parameters, so a test adds them before it starts the load.
void TestParameterManager::startVehicle(MAV_AUTOPILOT autopilot, uint8_t serverComponent, uint32_t flightSwVersion,
                                        MAV_TYPE vehicleType)
{
    attachPeer(_port, autopilot, vehicleType);
    // Must be there before the heartbeat, because the connect sequence begins as soon as the
    // vehicle is known.
    _missions = new MockMissionServer(_peer);
    if (flightSwVersion != 0) {
        _server = new MockParamServer(_peer, serverComponent);
        // ArduPilot sends and reads every value as a float; its firmware plugin converts.
        _server->setFloatValues(autopilot == MAV_AUTOPILOT_ARDUPILOTMEGA);
        // Answers the vehicle's AUTOPILOT_VERSION request (the responder belongs to the peer).
        new AutopilotVersionResponder(_peer, 0, MAV_PROTOCOL_CAPABILITY_MAVLINK2, flightSwVersion);
    } else {
        // The connect sequence would time out its requests as the tests move the clock and then
        // ask for the parameters on its own: refusing every REQUEST_MESSAGE takes it to its
        // parameter request at once, which goes unanswered; the tests then start the load.
        _peer->setCommandHandler([](const mavlink_command_long_t& command, bool) {
            // Refuses only the message requests; any other command is accepted.
            return command.command == MAV_CMD_REQUEST_MESSAGE ? int(MAV_RESULT_UNSUPPORTED) : int(MAV_RESULT_ACCEPTED);
        });
    }
    // The first heartbeat makes the vehicle known. Whatever is to answer the connect sequence has
    // to be attached before this line.
    _peer->sendHeartbeat();
    _vehicle = _fixture.waitForVehicle(7);
    QVERIFY(_vehicle);
    if (!_server) {
        // Lets the connect sequence's list request pass while no server is listening. The server
        // created next therefore counts from 0, and tests can expect listRequests() to be 1 after
        // their own first request.
        QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_PARAM_REQUEST_LIST));
        _server = new MockParamServer(_peer, serverComponent);
        _server->setFloatValues(autopilot == MAV_AUTOPILOT_ARDUPILOTMEGA);
    }
    _manager = _vehicle->parameterManager();
    QVERIFY(_manager);
    // The vehicle's dispatch hands the manager the messages of its system id; this only counts
    // the values that arrive.
    _feed = connect(_fixture.protocol(), &MAVLinkProtocol::messageReceived, this,
                    [this](LinkInterface*, const mavlink_message_t& message) {
                        if (_manager && message.sysid == _vehicle->id() && message.msgid == MAVLINK_MSG_ID_PARAM_VALUE) {
                            ++_valuesReceived;
                        }
                    });
}

// Returns once the loopback traffic has come to rest. Protocol time does not move here, so no
// timeout of the manager fires while it waits.
void TestParameterManager::settle()
{
    // Real traffic on loopback: wait until every value the peer sent has arrived, every request
    // the manager wrote has left its link, and nothing moved for a few milliseconds.
    QElapsedTimer guard;
    guard.start();
    qint64 lastSignature = -1;
    int quiet = 0;
    // Bounded in real time: after 5 seconds of traffic that does not come to rest, the function
    // returns all the same.
    while (guard.elapsed() < 5000) {
        // A request still queued on a busy link thread would otherwise look like silence.
        QVERIFY(_fixture.flushLinkWrites());
        QTest::qWait(2);
        qint64 valuesSent = _server->valuesSent();
        // Folds the counters into one number. As they only grow and each has a positive weight, a
        // new list request, read or write changes the sum.
        qint64 requests = _server->listRequests() * 100000LL + _server->readRequests() * 1000LL + _server->sets().count() * 10000000LL;
        for (const MockParamServer* server : qAsConst(_extraServers)) {
            valuesSent += server->valuesSent();
            requests += server->listRequests() * 100000LL + server->readRequests() * 1000LL + server->sets().count() * 10000000LL;
        }
        const qint64 signature = valuesSent + requests + _valuesReceived;
        // Quiet means that nothing changed and no sent value is still under way. The test is "at
        // most" and not "equal", because values that a test sends directly through the peer are
        // received without being counted as sent by a server, and because a replaced server starts
        // again from 0.
        if (signature == lastSignature && valuesSent <= _valuesReceived) {
            // Eight unchanged rounds in a row, each after a wait of 2 ms, so at least 16 ms of
            // silence. Any change starts the count again.
            if (++quiet >= 8) {
                return;
            }
        } else {
            quiet = 0;
            lastSignature = signature;
        }
    }
}

// Returns the protocol time that passed, in milliseconds. It also returns when no timer is left or
// after maxTimeouts steps, so callers check the condition themselves afterwards.
qint64 TestParameterManager::runUntil(const std::function<bool()>& done, int maxTimeouts)
{
    qint64 elapsed = 0;
    // The traffic has to be through before the clock moves. Otherwise a timeout would fire for an
    // answer that is merely still in the socket.
    settle();
    for (int i = 0; i < maxTimeouts && !done(); ++i) {
        const qint64 moved = _time.advanceToNextTimeoutOf(_manager);
        // Negative means that the manager has no timer running, so moving the clock further could
        // not change anything.
        if (moved < 0) {
            break;
        }
        elapsed += moved;
        settle();
    }
    return elapsed;
}

// Completes one ordinary load. It costs one list request, so a second refresh in the same test
// brings the server's count to 2.
void TestParameterManager::loadAll()
{
    _manager->refreshAllParameters();
    runUntil([this] { return _manager->parametersReady(); });
    QVERIFY(_manager->parametersReady());
}

// The indices in the order in which the server recorded the reads. A read by name appears as -1.
QList<int> TestParameterManager::readIndices() const
{
    QList<int> indices;
    for (const mavlink_param_request_read_t& read : _server->reads()) {
        indices.append(read.param_index);
    }
    return indices;
}

int TestParameterManager::readCountOfIndex(int index) const
{
    return readIndices().count(index);
}

//-----------------------------------------------------------------------------
// Initial load

void TestParameterManager::fullLoad_data()
{
    QTest::addColumn<double>("dropRate");
    QTest::newRow("no loss")   << 0.0;
    QTest::newRow("5% loss")   << 0.05;
    QTest::newRow("20% loss")  << 0.20;
}

// Loads 300 parameters with and without loss. Lost values have to be fetched one by one through
// reads by index, and the list itself may be requested only once.
void TestParameterManager::fullLoad()
{
    QFETCH(double, dropRate);
    startVehicle();
    const int count = 300;
    _server->addNumberedParams(count);
    _server->setDropRate(dropRate, 4711);

    QSignalSpy readySpy(_manager, &ParameterManager::parametersReadyChanged);
    QSignalSpy missingSpy(_manager, &ParameterManager::missingParametersChanged);
    QSignalSpy addedSpy(_manager, &ParameterManager::factAdded);
    // Two separate spies could not tell which signal came first, so both signals write into one
    // list. The comparison further down also proves that each was emitted exactly once.
    QStringList order;
    connect(_manager, &ParameterManager::parametersReadyChanged, this, [&order] { order << QStringLiteral("ready"); });
    connect(_manager, &ParameterManager::missingParametersChanged, this, [&order] { order << QStringLiteral("missing"); });

    _manager->refreshAllParameters();
    runUntil([this] { return _manager->parametersReady(); });

    QVERIFY(_manager->parametersReady());
    QVERIFY(!_manager->missingParameters());
    QCOMPARE(order, (QStringList{QStringLiteral("ready"), QStringLiteral("missing")}));
    QCOMPARE(readySpy.count(), 1);
    QCOMPARE(readySpy.first().first().toBool(), true);
    QCOMPARE(missingSpy.first().first().toBool(), false);
    QCOMPARE(addedSpy.count(), count);
    QCOMPARE(_manager->parameterNames(1).count(), count);
    for (int i = 0; i < count; ++i) {
        // Numbered parameters are called P0000, P0001 and so on and hold their own index as value,
        // so P0037 holds 37. A value filed under the wrong name would show here.
        const QString name = QStringLiteral("P%1").arg(i, 4, 10, QLatin1Char('0'));
        QCOMPARE(_manager->getParameter(1, name)->rawValue().toInt(), i);
    }
    // Progress goes back to 0 when a load is complete; it does not stay at 1.
    QCOMPARE(_manager->loadProgress(), 0.0);
    QVERIFY(parameterMessages().isEmpty());

    if (dropRate == 0.0) {
        QVERIFY(_server->reads().isEmpty());                       // an undisturbed stream needs no re-request
    } else {
        QVERIFY(!_server->reads().isEmpty());
        for (const mavlink_param_request_read_t& read : _server->reads()) {
            QCOMPARE(read.param_id[0], '\0');                       // re-requests by index carry no name
            // With loss, no single index may be asked for more often than the retry limit.
            QVERIFY(readCountOfIndex(read.param_index) <= ParameterManager::kMaxRetries);
        }
    }
    QCOMPARE(_server->listRequests(), 1);
}

void TestParameterManager::silentVehicle_data()
{
    QTest::addColumn<int>("autopilot");
    QTest::addColumn<bool>("message");
    QTest::newRow("PX4")       << int(MAV_AUTOPILOT_PX4)            << true;
    QTest::newRow("ArduPilot") << int(MAV_AUTOPILOT_ARDUPILOTMEGA)  << true;
    // Every vehicle's user learns why the interface stays incomplete.
    QTest::newRow("generic")   << int(MAV_AUTOPILOT_GENERIC)        << true;
}

// Measures when the list requests go out to a vehicle that never answers. One request and four
// repeats leave at 0, 5, 10, 15 and 20 seconds, and the timeout at 25 seconds ends the load.
void TestParameterManager::silentVehicle()
{
    QFETCH(int, autopilot);
    QFETCH(bool, message);
    startVehicle(static_cast<MAV_AUTOPILOT>(autopilot));
    _server->addNumberedParams(5);
    _server->setAnswerListRequests(false);

    QSignalSpy readySpy(_manager, &ParameterManager::parametersReadyChanged);
    QList<qint64> requestTimes;
    _manager->refreshAllParameters();
    qint64 now = 0;
    settle();
    requestTimes << now;
    // Ten rounds are more than the five timeouts expected. A timer that went on running would show
    // up in the final value of now.
    for (int i = 0; i < 10; ++i) {
        const qint64 moved = _time.advanceToNextTimeoutOf(_manager);
        if (moved < 0) {
            break;
        }
        now += moved;
        const int before = _server->listRequests();
        settle();
        // Notes the time only if this timeout led to a new request; the last timeout gives up and
        // sends nothing.
        if (_server->listRequests() > before) {
            requestTimes << now;
        }
    }
    QCOMPARE(requestTimes, (QList<qint64>{0, 5000, 10000, 15000, 20000}));
    QCOMPARE(now, 25000);
    // The load ends as failed, so that the connect sequence goes on.
    QVERIFY(_manager->parametersReady());
    // Ready and missing are both true: the load is over, but without its parameters.
    QVERIFY(_manager->missingParameters());
    QCOMPARE(readySpy.count(), 1);
    QCOMPARE(readySpy.first().first().toBool(), true);
    if (message) {
        QCOMPARE(parameterMessages(),
                 QStringList{QStringLiteral("Vehicle 7 did not respond to request for parameters. This will cause %1 to be "
                                            "unable to display its full user interface.").arg(QCoreApplication::applicationName())});
    } else {
        QVERIFY(parameterMessages().isEmpty());
    }

    // Parameters that arrive later are still taken.
    for (int i = 0; i < 5; ++i) {
        // Sent by the vehicle without a request. These values still become facts, but the ready
        // signal must not be emitted a second time.
        _server->sendParam(i);
    }
    // Component -1 stands for the vehicle's default component.
    runUntil([this] { return _manager->parameterExists(-1, QStringLiteral("P0004")); });
    QVERIFY(_manager->parameterExists(-1, QStringLiteral("P0004")));
    QCOMPARE(readySpy.count(), 1);
}

void TestParameterManager::missingIndexGivenUp()
{
    startVehicle();
    _server->addNumberedParams(100);
    // Index 37 is left out of the list and of the answers to reads, so the load can end only by
    // giving up on it.
    _server->setNeverSend({37});
    QSignalSpy missingSpy(_manager, &ParameterManager::missingParametersChanged);

    _manager->refreshAllParameters();
    settle();
    QVERIFY(!_manager->parametersReady());
    // A gap in the list alone starts no read; the re-request waits for the timeout.
    QVERIFY(_server->reads().isEmpty());

    // Five timeouts send the re-request five times, the sixth gives up and completes the load.
    for (int timeout = 1; timeout <= 5; ++timeout) {
        QCOMPARE(_time.advanceToNextTimeoutOf(_manager), qint64(3000));
        settle();
        // The expected list is the number 37 repeated once per timeout so far, so after the third
        // timeout it is 37, 37, 37.
        QCOMPARE(readIndices(), QVector<int>(timeout, 37).toList());
        QVERIFY(!_manager->parametersReady());
    }
    QCOMPARE(_time.advanceToNextTimeoutOf(_manager), qint64(3000));
    settle();
    // The sixth timeout adds no further read, so the count stays at 5 while the load is completed
    // as incomplete.
    QCOMPARE(readCountOfIndex(37), 5);
    QVERIFY(_manager->parametersReady());
    QVERIFY(_manager->missingParameters());
    QCOMPARE(missingSpy.count(), 1);
    QCOMPARE(missingSpy.first().first().toBool(), true);
    const QString app = QCoreApplication::applicationName();
    QCOMPARE(parameterMessages(),
             QStringList{QStringLiteral("%1 was unable to retrieve the full set of parameters from vehicle 7. This will cause %1 "
                                        "to be unable to display its full user interface. If you are using modified firmware, "
                                        "you may need to resolve any vehicle startup errors to resolve the issue. If you are "
                                        "using standard firmware, you may need to upgrade to a newer version to resolve the "
                                        "issue.").arg(app)});
    // The index given up leaves no fact behind, and its neighbour is not affected.
    QVERIFY(!_manager->parameterExists(1, QStringLiteral("P0037")));
    QVERIFY(_manager->parameterExists(1, QStringLiteral("P0038")));
}

void TestParameterManager::reRequestBatchOfEleven()
{
    startVehicle();
    _server->addNumberedParams(100);
    QSet<int> lost;
    // Thirty indices, 40 to 69, are lost: more than two full batches.
    for (int i = 40; i < 70; ++i) {
        lost.insert(i);
    }
    _server->setNeverSend(lost);
    _manager->refreshAllParameters();
    settle();
    QVERIFY(!_manager->parametersReady());

    // The first timeout asks for the 11 lowest; with no answers nothing more goes out.
    QCOMPARE(_time.advanceToNextTimeoutOf(_manager), qint64(3000));
    settle();
    QList<int> expected;
    // The eleven lowest, 40 to 50, in ascending order.
    for (int i = 40; i < 51; ++i) {
        expected << i;
    }
    QCOMPARE(readIndices(), expected);

    // Each answer frees one place that the next missing index takes, until all have arrived.
    _server->setNeverSend({});
    // One more timeout is enough for all 30, because from here on the answers and not the clock
    // drive the next reads.
    QCOMPARE(_time.advanceToNextTimeoutOf(_manager), qint64(3000));
    settle();
    QVERIFY(_manager->parametersReady());
    QVERIFY(!_manager->missingParameters());
    // Skips the 11 reads of the unanswered round. 30 reads that form the same set as the lost
    // indices mean that each was asked for exactly once; their order is left open.
    const QList<int> second = readIndices().mid(11);
    QCOMPARE(second.count(), 30);
    QSet<int> secondSet(second.begin(), second.end());
    QCOMPARE(secondSet, lost);
}

// A value that arrives outside the indexed list counts only once the list itself has begun to
// arrive. Before that it must not create a fact.
void TestParameterManager::unrequestedBeforeListAnswer()
{
    startVehicle();
    _server->addNumberedParams(3);
    _server->addParam(QStringLiteral("BAT_V"), MAV_PARAM_TYPE_REAL32, 12.5);
    _server->setAnswerListRequests(false);
    QSignalSpy addedSpy(_manager, &ParameterManager::factAdded);

    _manager->refreshAllParameters();
    settle();
    // Index 65535 marks a value that does not belong to the indexed list.
    _server->sendParam(3, 65535);
    settle();
    QVERIFY(!_manager->parameterExists(1, QStringLiteral("BAT_V")));
    QCOMPARE(addedSpy.count(), 0);

    // Plays the list by hand, since the server was told not to answer list requests.
    for (int i = 0; i < 3; ++i) {
        _server->sendParam(i);
    }
    settle();
    // The same message as before, which now creates the fact.
    _server->sendParam(3, 65535);
    settle();
    QVERIFY(_manager->parameterExists(1, QStringLiteral("BAT_V")));
    QCOMPARE(_manager->getParameter(1, QStringLiteral("BAT_V"))->rawValue().toFloat(), 12.5f);
}

void TestParameterManager::hashCheckOnlyDroppedForPX4_data()
{
    QTest::addColumn<int>("autopilot");
    QTest::addColumn<bool>("stored");
    QTest::newRow("PX4")       << int(MAV_AUTOPILOT_PX4)           << false;
    QTest::newRow("ArduPilot") << int(MAV_AUTOPILOT_ARDUPILOTMEGA) << true;
}

// Sends a hash value after the load has finished. PX4's is dropped, while for ArduPilot it is an
// ordinary parameter with that name and is stored.
void TestParameterManager::hashCheckOnlyDroppedForPX4()
{
    QFETCH(int, autopilot);
    QFETCH(bool, stored);
    startVehicle(static_cast<MAV_AUTOPILOT>(autopilot));
    _server->addNumberedParams(2);
    loadAll();
    // Only PX4 vehicles keep a cache.
    const bool px4 = autopilot == MAV_AUTOPILOT_PX4;
    // The arguments are vehicle id and component id.
    QCOMPARE(QFileInfo::exists(ParameterManager::parameterCacheFile(7, 1)), px4);
    // The hash is announced outside the indexed list; after the initial load even a matching
    // hash is not checked.
    mavlink_message_t message;
    // The remaining bytes of the 16 are zero and end the name.
    char paramId[16] = {'_', 'H', 'A', 'S', 'H', '_', 'C', 'H', 'E', 'C', 'K'};
    const quint32 hash = _server->parameterHash();
    float hashValue;
    // Copies the bits of the hash into the float field. A numeric conversion would round a 32-bit
    // integer and change the hash.
    std::memcpy(&hashValue, &hash, sizeof(hashValue));
    mavlink_msg_param_value_pack_chan(7, 1, MockVehiclePeer::kPackChannel, &message, paramId, hashValue, MAV_PARAM_TYPE_UINT32, 2, 65535);
    _peer->sendMessage(message);
    // Sent after the hash as a marker: once it has arrived, the hash has been delivered too.
    _server->sendParam(1);
    // Two values from the load, the hash and the marker make four.
    QTRY_VERIFY(_valuesReceived >= 4);
    QCOMPARE(_manager->parameterExists(1, QStringLiteral("_HASH_CHECK")), stored);
    settle();
    // An echo would tell the vehicle that its hash matched, which must not happen after the
    // initial load.
    QVERIFY(_server->hashCheckEchoes().isEmpty());
    if (px4) {
        // The hash computed from the stored file equals the one the vehicle computes over its own
        // parameters.
        QCOMPARE(_manager->cacheMapHash(ParameterManager::deserializeCacheMap(readFile(ParameterManager::parameterCacheFile(7, 1)))),
                 hash);
    }
}

void TestParameterManager::lookups()
{
    startVehicle();
    _server->addParam(QStringLiteral("ZED"), MAV_PARAM_TYPE_INT32, 1);
    _server->addParam(QStringLiteral("ALPHA"), MAV_PARAM_TYPE_INT32, 2);
    _server->addParam(QStringLiteral("alpha"), MAV_PARAM_TYPE_INT32, 3);
    loadAll();

    // Names come back sorted by character code, so capitals stand before small letters and ALPHA
    // and alpha are two parameters.
    QCOMPARE(_manager->parameterNames(-1), (QStringList{QStringLiteral("ALPHA"), QStringLiteral("ZED"), QStringLiteral("alpha")}));
    QVERIFY(_manager->parameterExists(-1, QStringLiteral("ZED")));
    QVERIFY(_manager->parameterExists(1, QStringLiteral("ZED")));
    QVERIFY(_manager->parameterExists(-1, QStringLiteral("r.ZED")));        // unknown firmware version: prefix dropped
    QVERIFY(!_manager->parameterExists(-1, QStringLiteral("zed")));
    QVERIFY(!_manager->parameterExists(2, QStringLiteral("ZED")));
    QCOMPARE(_manager->getParameter(-1, QStringLiteral("alpha"))->rawValue().toInt(), 3);
    QCOMPARE(_manager->getParameter(-1, QStringLiteral("ZED")), _manager->getParameter(1, QStringLiteral("ZED")));

    // An unknown name does not give null but a placeholder fact with component -1 and an empty
    // name. Other failed lookups return the same object, as the comparison below shows, so a
    // caller can read from the result but has to use parameterExists() to learn whether it is
    // real.
    Fact* missing = _manager->getParameter(-1, QStringLiteral("NOPE"));
    QVERIFY(missing);
    QCOMPARE(missing->componentId(), -1);
    QVERIFY(missing->name().isEmpty());
    QCOMPARE(_manager->getParameter(5, QStringLiteral("ZED")), missing);
    QVERIFY(_manager->parameterNames(5).isEmpty());

    // A second arrival with another value updates the fact in place.
    QSignalSpy addedSpy(_manager, &ParameterManager::factAdded);
    Fact* zed = _manager->getParameter(1, QStringLiteral("ZED"));
    QSignalSpy changedSpy(zed, &Fact::rawValueChanged);
    mavlink_message_t message;
    char paramId[16] = {'Z', 'E', 'D'};
    float value;
    const qint32 nine = 9;
    // MAVLink carries an integer parameter as raw bytes in the float field, so 9 is copied and not
    // converted.
    std::memcpy(&value, &nine, sizeof(value));
    mavlink_msg_param_value_pack_chan(7, 1, MockVehiclePeer::kPackChannel, &message, paramId, value, MAV_PARAM_TYPE_INT32, 3, 0);
    _peer->sendMessage(message);
    QTRY_COMPARE(zed->rawValue().toInt(), 9);
    // The pointer taken earlier shows the new value: no second fact is created, and exactly one
    // change is signalled.
    QCOMPARE(addedSpy.count(), 0);
    QCOMPARE(changedSpy.count(), 1);
}

// Only component 100 answers, while the vehicle's default component is 1. The load must not finish
// without the default component, so it stays open even after its timers have run out.
void TestParameterManager::defaultComponentGrace()
{
    startVehicle(MAV_AUTOPILOT_PX4, 100);
    _server->addNumberedParams(4);
    _manager->refreshAllParameters();
    settle();
    QVERIFY(_manager->parameterExists(100, QStringLiteral("P0000")));
    QVERIFY(!_manager->parametersReady());
    // Still waiting for the default component.
    QCOMPARE(_time.nextTimeoutOf(_manager), qint64(ParameterManager::kWaitingParamTimeoutMSecs));

    QCOMPARE(_time.advanceToNextTimeoutOf(_manager), qint64(3000));           // grace period
    QCOMPARE(_time.nextTimeoutOf(_manager), qint64(ParameterManager::kWaitingParamTimeoutMSecs));
    QCOMPARE(_time.advanceToNextTimeoutOf(_manager), qint64(3000));           // grace over: load stays incomplete
    // -1 means that no timer of the manager is left running.
    QCOMPARE(_time.nextTimeoutOf(_manager), qint64(-1));
    QVERIFY(!_manager->parametersReady());

    // The default component's first parameter completes the load.
    mavlink_message_t message;
    char paramId[16] = {'S', 'Y', 'S'};
    // Announces a list of one parameter at index 0, which completes the default component's share.
    mavlink_msg_param_value_pack_chan(7, 1, MockVehiclePeer::kPackChannel, &message, paramId, 0.0f, MAV_PARAM_TYPE_INT32, 1, 0);
    _peer->sendMessage(message);
    QTRY_VERIFY(_manager->parametersReady());
    QVERIFY(!_manager->missingParameters());
}

// On a high-latency link the interface must not wait for a long download, so the manager reports
// ready and missing at once.
void TestParameterManager::highLatencyLinkReadyAtOnce()
{
    quint16 port = 0;
    SharedLinkInterfacePtr highLatency = _fixture.addUdpLink(QStringLiteral("Satcom"), &port, true);
    QVERIFY(highLatency);
    // Leaves the high-latency link as the only one the vehicle can use.
    _link->disconnect();
    // Has to be set before startVehicle(), which passes it to the peer.
    _port = port;
    startVehicle();
    _server->addNumberedParams(2);
    QSignalSpy readySpy(_manager, &ParameterManager::parametersReadyChanged);
    QSignalSpy missingSpy(_manager, &ParameterManager::missingParametersChanged);
    _manager->refreshAllParameters();
    // Checked without settle() in between: both signals come out of the call itself, before any
    // answer can have arrived.
    QCOMPARE(readySpy.count(), 1);
    QCOMPARE(missingSpy.count(), 1);
    QVERIFY(_manager->missingParameters());
    settle();
    // The request still goes out (the connect sequence's own went out before startVehicle attached
    // the server).
    QCOMPARE(_server->listRequests(), 1);
    QVERIFY(_manager->parameterExists(1, QStringLiteral("P0001")));
}

void TestParameterManager::reloadAfterInitialLoad()
{
    startVehicle();
    _server->addNumberedParams(50);
    loadAll();
    QSignalSpy readySpy(_manager, &ParameterManager::parametersReadyChanged);
    // Index 7 was loaded before and is now withheld, so only the reload can miss it.
    _server->setNeverSend({7});
    _manager->refreshAllParameters(1);
    QCOMPARE(_time.nextTimeoutOf(_manager), qint64(-1));     // no list guard after the initial load
    settle();
    // One list request from loadAll() and one from the refresh.
    QCOMPARE(_server->listRequests(), 2);
    QCOMPARE(_time.advanceToNextTimeoutOf(_manager), qint64(3000));
    settle();
    QCOMPARE(readIndices(), QList<int>{7});                           // the re-armed index is re-requested
    // A later reload neither withdraws the ready state nor signals it again, even while an index
    // is open.
    QCOMPARE(readySpy.count(), 0);
    QVERIFY(_manager->parametersReady());
}

//-----------------------------------------------------------------------------
// Type conversions and writes

void TestParameterManager::typeConversions_data()
{
    QTest::addColumn<int>("factType");
    QTest::addColumn<int>("mavType");
    QTest::newRow("uint8")  << int(FactMetaData::valueTypeUint8)  << int(MAV_PARAM_TYPE_UINT8);
    QTest::newRow("int8")   << int(FactMetaData::valueTypeInt8)   << int(MAV_PARAM_TYPE_INT8);
    QTest::newRow("uint16") << int(FactMetaData::valueTypeUint16) << int(MAV_PARAM_TYPE_UINT16);
    QTest::newRow("int16")  << int(FactMetaData::valueTypeInt16)  << int(MAV_PARAM_TYPE_INT16);
    QTest::newRow("uint32") << int(FactMetaData::valueTypeUint32) << int(MAV_PARAM_TYPE_UINT32);
    QTest::newRow("int32")  << int(FactMetaData::valueTypeInt32)  << int(MAV_PARAM_TYPE_INT32);
    QTest::newRow("uint64") << int(FactMetaData::valueTypeUint64) << int(MAV_PARAM_TYPE_UINT64);
    QTest::newRow("int64")  << int(FactMetaData::valueTypeInt64)  << int(MAV_PARAM_TYPE_INT64);
    QTest::newRow("float")  << int(FactMetaData::valueTypeFloat)  << int(MAV_PARAM_TYPE_REAL32);
    QTest::newRow("double") << int(FactMetaData::valueTypeDouble) << int(MAV_PARAM_TYPE_REAL64);
}

// Both directions are checked for each pair, then the fallback: a type without a counterpart
// becomes a 32-bit integer and logs a warning.
void TestParameterManager::typeConversions()
{
    QFETCH(int, factType);
    QFETCH(int, mavType);
    QCOMPARE(int(ParameterManager::factTypeToMavType(static_cast<FactMetaData::ValueType_t>(factType))), mavType);
    QCOMPARE(int(ParameterManager::mavTypeToFactType(static_cast<MAV_PARAM_TYPE>(mavType))), factType);

    // Registers a message that must come; the test fails if it does not appear. It therefore has
    // to stand before the call that logs it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Unsupported fact type")));
    QCOMPARE(int(ParameterManager::factTypeToMavType(FactMetaData::valueTypeString)), int(MAV_PARAM_TYPE_INT32));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Unsupported mav param type")));
    QCOMPARE(int(ParameterManager::mavTypeToFactType(static_cast<MAV_PARAM_TYPE>(42))), int(FactMetaData::valueTypeInt32));
}

void TestParameterManager::writeEncoding_data()
{
    QTest::addColumn<int>("mavType");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("sentType");
    QTest::addColumn<QByteArray>("bytes");
    // The bytes stand in little-endian order as in the message. 200 is 0xC8 and -3 as a signed
    // byte is 0xFD; the bytes above a narrow value are zero and not sign-extended.
    QTest::newRow("uint8 200")  << int(MAV_PARAM_TYPE_UINT8)  << QVariant(200)   << int(MAV_PARAM_TYPE_UINT8)  << QByteArray::fromHex("c8000000");
    QTest::newRow("int8 -3")    << int(MAV_PARAM_TYPE_INT8)   << QVariant(-3)    << int(MAV_PARAM_TYPE_INT8)   << QByteArray::fromHex("fd000000");
    // 40000 is 0x9C40, so 40 comes first and then 9C.
    QTest::newRow("uint16")     << int(MAV_PARAM_TYPE_UINT16) << QVariant(40000) << int(MAV_PARAM_TYPE_UINT16) << QByteArray::fromHex("409c0000");
    QTest::newRow("int16 -2")   << int(MAV_PARAM_TYPE_INT16)  << QVariant(-2)    << int(MAV_PARAM_TYPE_INT16)  << QByteArray::fromHex("feff0000");
    // 4000000000 is 0xEE6B2800. It does not fit a signed 32-bit integer, so the row also shows
    // that the value stays unsigned.
    QTest::newRow("uint32")     << int(MAV_PARAM_TYPE_UINT32) << QVariant(4000000000u) << int(MAV_PARAM_TYPE_UINT32) << QByteArray::fromHex("00286bee");
    QTest::newRow("int32 -1")   << int(MAV_PARAM_TYPE_INT32)  << QVariant(-1)    << int(MAV_PARAM_TYPE_INT32)  << QByteArray::fromHex("ffffffff");
    // 1.5 is the IEEE single 0x3FC00000.
    QTest::newRow("float 1.5")  << int(MAV_PARAM_TYPE_REAL32) << QVariant(1.5)   << int(MAV_PARAM_TYPE_REAL32) << QByteArray::fromHex("0000c03f");
    // A Double's value goes out as the IEEE single its param_type announces.
    QTest::newRow("double 2.5") << int(MAV_PARAM_TYPE_REAL64) << QVariant(2.5)   << int(MAV_PARAM_TYPE_REAL32) << QByteArray::fromHex("00002040");
}

// Writes one value and looks at the raw PARAM_SET the vehicle received: type, four value bytes,
// target and name.
void TestParameterManager::writeEncoding()
{
    QFETCH(int, mavType);
    QFETCH(QVariant, value);
    QFETCH(int, sentType);
    QFETCH(QByteArray, bytes);
    startVehicle();
    if (mavType == MAV_PARAM_TYPE_REAL64) {
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("unsupported MAV_PARAM_TYPE 10")));
    }
    // The name has exactly 16 characters and fills the whole id field. MAVLink then sends no
    // terminating zero, which is why the check below passes the length explicitly.
    _server->addParam(QStringLiteral("LONG_NAME_16CHRS"), static_cast<MAV_PARAM_TYPE>(mavType), 0);
    // Without an echo the write stays open. As the clock is not moved, it is not repeated either,
    // and exactly one PARAM_SET is recorded.
    _server->setEchoWrites(false);
    loadAll();

    Fact* fact = _manager->getParameter(1, QStringLiteral("LONG_NAME_16CHRS"));
    // The two enumerations list the number types in the same order, but MAVLink starts at 1 and
    // the fact types start at 0.
    QCOMPARE(int(fact->type()), mavType - 1);
    fact->setRawValue(value);
    settle();
    QCOMPARE(_server->sets().count(), 1);
    const mavlink_param_set_t set = _server->sets().first();
    QCOMPARE(int(set.param_type), sentType);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(&set.param_value), 4), bytes);
    QCOMPARE(int(set.target_system), 7);
    QCOMPARE(int(set.target_component), 1);
    QCOMPARE(QByteArray(set.param_id, 16), QByteArray("LONG_NAME_16CHRS"));
}

// Metadata that names another type than the vehicle's does not change how a value is written:
// the vehicle would read a float's bytes as an integer.
void TestParameterManager::writeKeepsTheVehiclesType()
{
    startVehicle();
    FloatMetaDataSource metaData;
    // Set before the load, because the facts are created during it.
    _manager->setMetaDataSource(&metaData);
    _server->addParam(QStringLiteral("CELLS"), MAV_PARAM_TYPE_INT32, 4);
    _server->setEchoWrites(false);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Metadata of \"CELLS\" is of type.*the vehicle's type is kept")));
    loadAll();

    Fact* fact = _manager->getParameter(1, QStringLiteral("CELLS"));
    QCOMPARE(int(fact->type()), int(FactMetaData::valueTypeInt32));
    QCOMPARE(fact->shortDescription(), QStringLiteral("Described as a float"));
    // Only the type of the metadata is refused; its description and its range are still used.
    QCOMPARE(fact->cookedMax().toDouble(), 10.0);
    fact->setRawValue(6);
    settle();
    QCOMPARE(_server->sets().count(), 1);
    const mavlink_param_set_t set = _server->sets().first();
    QCOMPARE(int(set.param_type), int(MAV_PARAM_TYPE_INT32));
    // 6 as a 32-bit integer. As a float it would have been 00 00 c0 40, which the vehicle would
    // read as a huge integer.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(&set.param_value), 4), QByteArray::fromHex("06000000"));
    // The source is a local object, so the manager has to let go of it before the function
    // returns.
    _manager->setMetaDataSource(nullptr);
}

// A 64-bit value does not fit the four value bytes. The encoder logs an error and packs the value
// as a 32-bit integer, while the announced type stays the 64-bit one.
void TestParameterManager::unsupportedWriteTypePacksInt32()
{
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("Unsupported fact falue type 6")));
    const ParameterManager::ParamSetEncoding encoding =
        ParameterManager::encodeParamSetValue(FactMetaData::valueTypeUint64, QVariant(qulonglong(7)));
    QCOMPARE(int(encoding.paramType), int(MAV_PARAM_TYPE_UINT64));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(encoding.bytes), 4), QByteArray::fromHex("07000000"));
}

// A write stays pending until the vehicle reports the value. Three writes are opened and then
// closed one by one, and the progress is followed on the way.
void TestParameterManager::writeEchoEndsWrite()
{
    startVehicle();
    _server->addNumberedParams(3);
    loadAll();
    QSignalSpy pendingSpy(_manager, &ParameterManager::pendingWritesChanged);
    QSignalSpy progressSpy(_manager, &ParameterManager::loadProgressChanged);

    // The server takes the values without reporting them, so the test decides when each echo
    // arrives.
    _server->setEchoWrites(false);
    _manager->getParameter(1, QStringLiteral("P0000"))->setRawValue(100);
    _manager->getParameter(1, QStringLiteral("P0001"))->setRawValue(101);
    _manager->getParameter(1, QStringLiteral("P0002"))->setRawValue(102);
    settle();
    QVERIFY(_manager->pendingWrites());
    QCOMPARE(pendingSpy.last().first().toBool(), true);

    // Reports the value the vehicle now holds, which serves as the echo of the write.
    _server->sendParam(0);
    _server->sendParam(1);
    settle();
    QCOMPARE(_manager->loadProgress(), 0.5);                        // max(3 - 1, 1) / (3 + 1)
    _server->sendParam(2);
    settle();
    QVERIFY(!_manager->pendingWrites());
    QCOMPARE(pendingSpy.last().first().toBool(), false);
    QCOMPARE(_manager->loadProgress(), 0.0);
    // Collects the emitted values. Five are expected for six steps, because the first echo changes
    // nothing: with 2 of 3 writes still open the progress is max(3 - 2, 1) / (3 + 1) = 1/4, the
    // same as with all 3 open, so no signal follows.
    QList<float> progress;
    for (const QList<QVariant>& emitted : progressSpy) {
        progress << emitted.first().toFloat();
    }
    // One write, two, three (none echoed), two echoed, all echoed.
    QCOMPARE(progress, (QList<float>{1.0f / 2.0f, 1.0f / 3.0f, 1.0f / 4.0f, 2.0f / 4.0f, 0.0f}));
    QCOMPARE(_manager->getParameter(1, QStringLiteral("P0002"))->rawValue().toInt(), 102);
    QVERIFY(parameterMessages().isEmpty());
    // No retry timer is left, and the next check shows that no write was sent twice.
    QCOMPARE(_time.nextTimeoutOf(_manager), qint64(-1));
    QCOMPARE(_server->sets().count(), 3);
}

// The vehicle may store something other than what it was sent. The fact then takes the vehicle's
// value and the user is told about both numbers.
void TestParameterManager::refusedValueIsReported()
{
    startVehicle();
    _server->addNumberedParams(2);
    // The vehicle clamps values above 50.
    _server->setWriteFilter([](const MockParamServer::Param&, uint8_t bytes[4]) {
        qint32 value;
        std::memcpy(&value, bytes, sizeof(value));
        // 40 passes unchanged, while 80 is stored and echoed as 50.
        value = qMin(value, 50);
        std::memcpy(bytes, &value, sizeof(value));
    });
    loadAll();
    Fact* fact = _manager->getParameter(1, QStringLiteral("P0001"));
    fact->setRawValue(40);
    settle();
    QVERIFY(parameterMessages().isEmpty());
    QCOMPARE(fact->rawValue().toInt(), 40);

    fact->setRawValue(80);
    settle();
    // The differing echo also ends the write; it is not repeated in the hope of another answer.
    QVERIFY(!_manager->pendingWrites());
    QCOMPARE(fact->rawValue().toInt(), 50);
    QCOMPARE(parameterMessages(),
             QStringList{QStringLiteral("Parameter write not accepted as sent: veh:7 comp:1 param:P0001 sent:80 vehicle value:50")});
    QCOMPARE(_server->sets().count(), 2);                           // no write of the vehicle's value back
}

// Two writes to the same parameter overlap, and only the echo of the newer value may end the wait.
// Taking the older echo would set the fact back to 9.
void TestParameterManager::staleEchoKeepsWaitingForLatestValue()
{
    startVehicle();
    _server->addNumberedParams(1);
    loadAll();
    _server->setEchoWrites(false);
    Fact* fact = _manager->getParameter(1, QStringLiteral("P0000"));
    fact->setRawValue(9);
    fact->setRawValue(10);
    settle();
    // Both writes go out at once; the second does not wait for the first one's echo.
    QCOMPARE(_server->sets().count(), 2);

    // The echo of 9 arrives while 10 is still on its way: the write goes on.
    mavlink_message_t message;
    char paramId[16] = {'P', '0', '0', '0', '0'};
    float value;
    const qint32 nine = 9;
    std::memcpy(&value, &nine, sizeof(value));
    // Sent through the peer and not the server, because the server already holds 10 and could not
    // report 9.
    mavlink_msg_param_value_pack_chan(7, 1, MockVehiclePeer::kPackChannel, &message, paramId, value, MAV_PARAM_TYPE_INT32, 1, 0);
    _peer->sendMessage(message);
    settle();
    QVERIFY(_manager->pendingWrites());
    QCOMPARE(fact->rawValue().toInt(), 10);

    _server->sendParam(0);                                          // the vehicle holds 10
    settle();
    QVERIFY(!_manager->pendingWrites());
    QCOMPARE(fact->rawValue().toInt(), 10);
    QVERIFY(parameterMessages().isEmpty());
}

// Follows a write that is never confirmed. It is sent at once and repeated every 3 seconds five
// times, and the timeout at 18 seconds gives up: six messages in all.
void TestParameterManager::writeFailedRevertsToVehicleValue()
{
    startVehicle();
    _server->addNumberedParams(3);
    loadAll();
    _server->setEchoWrites(false);
    QSignalSpy pendingSpy(_manager, &ParameterManager::pendingWritesChanged);
    Fact* fact = _manager->getParameter(1, QStringLiteral("P0002"));
    fact->setRawValue(77);
    settle();

    QList<qint64> sendTimes{0};
    qint64 now = 0;
    // The limit on protocol time ends the loop if the failure message never comes.
    while (parameterMessages().isEmpty() && now < 60000) {
        const qint64 moved = _time.advanceToNextTimeoutOf(_manager);
        QVERIFY(moved >= 0);
        now += moved;
        const int before = _server->sets().count();
        settle();
        // The last timeout sends nothing, so 18000 appears in now but not in sendTimes.
        if (_server->sets().count() > before) {
            sendTimes << now;
        }
    }
    QCOMPARE(sendTimes, (QList<qint64>{0, 3000, 6000, 9000, 12000, 15000}));
    QCOMPARE(now, qint64(18000));
    QCOMPARE(parameterMessages(), QStringList{QStringLiteral("Parameter write failed: veh:7 comp:1 param:P0002")});
    // The fact goes back to 2, the value the vehicle reported during the load, so the interface
    // does not show a value that was never confirmed.
    QCOMPARE(fact->rawValue().toInt(), 2);                          // the vehicle's value again
    QCOMPARE(_server->sets().count(), 6);
    QVERIFY(!_manager->pendingWrites());
    // pendingWritesChanged(false) follows on the next progress update.
    _manager->refreshParameter(1, QStringLiteral("P0000"));
    QCOMPARE(pendingSpy.last().first().toBool(), false);
}

// Setting a fact to the value it already has causes no traffic. forceSetRawValue() sends it
// nevertheless, and the server's echo then closes the write.
void TestParameterManager::sameValueSendsNothingForceSends()
{
    startVehicle();
    _server->addNumberedParams(2);
    loadAll();
    Fact* fact = _manager->getParameter(1, QStringLiteral("P0001"));
    fact->setRawValue(1);
    settle();
    QCOMPARE(_server->sets().count(), 0);
    fact->forceSetRawValue(1);
    settle();
    QCOMPARE(_server->sets().count(), 1);
    QVERIFY(!_manager->pendingWrites());
}

void TestParameterManager::readByNameAndPrefix()
{
    startVehicle();
    _server->addParam(QStringLiteral("CAL_A"), MAV_PARAM_TYPE_INT32, 1);
    _server->addParam(QStringLiteral("CAL_B"), MAV_PARAM_TYPE_INT32, 2);
    _server->addParam(QStringLiteral("cal_c"), MAV_PARAM_TYPE_INT32, 3);
    _server->addParam(QStringLiteral("OTHER"), MAV_PARAM_TYPE_INT32, 4);
    loadAll();

    // The prefix is compared with regard to case, so cal_c is left out, as is OTHER.
    _manager->refreshParametersPrefix(-1, QStringLiteral("CAL_"));
    settle();
    const QList<mavlink_param_request_read_t> reads = _server->reads();
    QCOMPARE(reads.count(), 2);
    QCOMPARE(QByteArray(reads[0].param_id), QByteArray("CAL_A"));
    QCOMPARE(QByteArray(reads[1].param_id), QByteArray("CAL_B"));
    // Index -1 tells the vehicle to go by the name. The component given as -1 is resolved to the
    // real one, 1, before the request is sent.
    QCOMPARE(int(reads[0].param_index), -1);
    QCOMPARE(int(reads[0].target_component), 1);
    QCOMPARE(_time.nextTimeoutOf(_manager), qint64(-1));     // answered
    QCOMPARE(_manager->loadProgress(), 0.0);
}

// A read by name is sent once and repeated five times before it is reported as failed. The message
// names component 1, although the call gave -1.
void TestParameterManager::readByNameFails()
{
    startVehicle();
    _server->addNumberedParams(2);
    loadAll();
    _server->setAnswerReads(false);
    _manager->refreshParameter(-1, QStringLiteral("P0001"));
    runUntil([this] { return !parameterMessages().isEmpty(); });
    QCOMPARE(_server->readRequests(), 6);
    QCOMPARE(parameterMessages(), QStringList{QStringLiteral("Parameter read failed: veh:7 comp:1 param:P0001")});
}

// A calibration asks for every COMPASS_ and INS_ parameter again (144 on a copter). The vehicle
// holds the requests in a short queue and drops what does not fit, so no more reads than the
// index re-request batch are out at a time; each answer lets the next one go, and every value
// ends up refreshed. A read that is never answered is retried and given up as before, without
// holding up the others.
void TestParameterManager::readsByNamePaced_data()
{
    QTest::addColumn<int>("neverAnswered");     // index, -1 for none
    QTest::newRow("every read answered") << -1;
    QTest::newRow("one read never answered") << 70;
}

void TestParameterManager::readsByNamePaced()
{
    QFETCH(int, neverAnswered);
    // More parameters than the vehicle's queue can take, so sending all the requests at once would
    // overflow it.
    constexpr int kCount = 144;
    constexpr int kVehicleQueue = 30;
    startVehicle();
    _server->addNumberedParams(kCount);
    loadAll();
    // New values on the vehicle, as a calibration leaves them.
    for (int i = 0; i < kCount; ++i) {
        // Different from the loaded values, so a fact that was not refreshed can be told from one
        // that was: parameter 5 changes from 5 to 1005.
        _server->setParamValue(QStringLiteral("P%1").arg(i, 4, 10, QLatin1Char('0')), 1000 + i);
    }
    if (neverAnswered >= 0) {
        _server->setNeverSend({neverAnswered});
    }
    // From here on the server holds incoming reads until answerHeldReads() lets them go, and
    // counts those that find the queue full.
    _server->setHeldReadCapacity(kVehicleQueue);
    const int readsBefore = _server->readRequests();

    // Matches all of P0000 to P0143.
    _manager->refreshParametersPrefix(-1, QStringLiteral("P0"));
    // Each round either answers what is held or, if there is nothing to answer, moves the clock by
    // one timeout. The clock therefore stands still while answers are flowing, and a read that is
    // properly answered does not time out. The bound only stops a loop that makes no progress.
    for (int round = 0; round < 2000; ++round) {
        settle();
        QVERIFY2(_server->readsInFlight() <= ParameterManager::kMaxNameReadsInFlight,
                 qPrintable(QStringLiteral("%1 reads in flight").arg(_server->readsInFlight())));
        if (_server->answerHeldReads(kVehicleQueue) > 0) {
            continue;
        }
        // Nothing held: the ground station waits for a time-out, or is done.
        if (_time.advanceToNextTimeoutOf(_manager) < 0) {
            break;
        }
    }
    QCOMPARE(_time.nextTimeoutOf(_manager), qint64(-1));
    // Checks the highest number ever reached as well, since the check inside the loop sees only
    // the moments after settle().
    QVERIFY(_server->maxReadsInFlight() <= ParameterManager::kMaxNameReadsInFlight);
    QCOMPARE(_server->readsDropped(), 0);
    for (int i = 0; i < kCount; ++i) {
        const QString name = QStringLiteral("P%1").arg(i, 4, 10, QLatin1Char('0'));
        // The parameter that was never answered keeps its loaded value, 70, and all others show
        // the new one.
        QCOMPARE(_manager->getParameter(-1, name)->rawValue().toInt(), i == neverAnswered ? i : 1000 + i);
    }
    if (neverAnswered < 0) {
        QCOMPARE(_server->readRequests() - readsBefore, kCount);     // each asked for once
        QVERIFY(parameterMessages().isEmpty());
    } else {
        // Each parameter is asked for once, and the silent one again for each retry.
        QCOMPARE(_server->readRequests() - readsBefore, kCount + ParameterManager::kMaxRetries);
        QCOMPARE(parameterMessages(), QStringList{QStringLiteral("Parameter read failed: veh:7 comp:1 param:P0070")});
    }
    QCOMPARE(_manager->loadProgress(), 0.0);
}

// Timeouts that pass without a link must not count as retries, because nothing was sent. Otherwise
// a short loss of the link would end the load as incomplete.
void TestParameterManager::noPrimaryLinkKeepsRetryBudget()
{
    startVehicle();
    _server->addNumberedParams(20);
    _server->setNeverSend({5});
    _manager->refreshAllParameters();
    settle();
    QCOMPARE(_time.advanceToNextTimeoutOf(_manager), qint64(3000));
    settle();
    // One of the retries for index 5 is now used.
    QCOMPARE(readCountOfIndex(5), 1);

    dropPrimaryLink();
    // Ten timeouts, twice the retry limit: if they counted, the load would have ended by now. The
    // timer keeps running so that the work goes on when a link returns.
    for (int i = 0; i < 10; ++i) {
        QCOMPARE(_time.advanceToNextTimeoutOf(_manager), qint64(3000));
    }
    QVERIFY(!_manager->parametersReady());

    // A new link: the re-requests go on with the retries that were left.
    newLinkAndPeer();
    // newLinkAndPeer() made a new, empty server, so the vehicle's parameters and its silent index
    // have to be set up again.
    _server->addNumberedParams(20);
    _server->setNeverSend({5});
    _peer->sendHeartbeat();
    // The vehicle adopts the new link when it hears the heartbeat there; requests need a primary
    // link to go out on.
    QTRY_VERIFY(!_vehicle->vehicleLinkManager()->primaryLink().expired());
    runUntil([this] { return _manager->parametersReady(); });
    // The new server counts from 0 and sees the four retries left over after the one sent on the
    // old link.
    QCOMPARE(readCountOfIndex(5), 4);                               // 5 in all
    QVERIFY(_manager->parametersReady());
    QVERIFY(_manager->missingParameters());
}

// The same rule for the list request. Eight timeouts without a link are more than the retries a
// list request has, yet neither the failure message nor the end of the load may follow.
void TestParameterManager::noPrimaryLinkKeepsListRequestRetries()
{
    startVehicle();
    _server->addNumberedParams(10);
    _server->setAnswerListRequests(false);
    _manager->refreshAllParameters();
    settle();
    QCOMPARE(_server->listRequests(), 1);

    dropPrimaryLink();
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(_time.advanceToNextTimeoutOf(_manager), qint64(5000));
    }
    QVERIFY(parameterMessages().isEmpty());                  // no retry was used up

    newLinkAndPeer();
    _server->addNumberedParams(10);
    _peer->sendHeartbeat();
    QTRY_VERIFY(!_vehicle->vehicleLinkManager()->primaryLink().expired());
    runUntil([this] { return _manager->parametersReady(); });
    QVERIFY(_manager->parametersReady());
    // Counted by the new server: the first request that goes out on the new link is answered.
    QCOMPARE(_server->listRequests(), 1);
    QVERIFY(parameterMessages().isEmpty());
}

void TestParameterManager::dropPrimaryLink()
{
    // The link goes away while the vehicle is kept (as while another link is being taken up).
    _vehicle->vehicleLinkManager()->blockSignals(true);
    // The signals are blocked around this, so nobody hears of the loss. They are let through again
    // only after the primary link has really expired.
    _link->disconnect();
    QTRY_VERIFY(_vehicle->vehicleLinkManager()->primaryLink().expired());
    _vehicle->vehicleLinkManager()->blockSignals(false);
}

// Replaces the link, the peer and the server; the vehicle and the manager stay. The servers go
// before the peer they are attached to. The new server has no parameters, its counters are at 0,
// and it stands for the default component.
void TestParameterManager::newLinkAndPeer()
{
    delete _server;
    delete _missions;
    _missions = nullptr;
    delete _peer;
    quint16 port = 0;
    _secondLink = _fixture.addUdpLink(QStringLiteral("Second"), &port);
    QVERIFY(_secondLink);
    attachPeer(port, MAV_AUTOPILOT_PX4);
    _server = new MockParamServer(_peer);
}

// Sends one PARAM_VALUE with a freely chosen component, count and index, past every mock server,
// so no server counts it as sent.
void TestParameterManager::sendForeignParam(uint8_t componentId, const char* name, int count, int index)
{
    char paramId[16] = {};
    // Copies at most 16 bytes. The array starts zeroed, so a shorter name is terminated, and a
    // name of 16 characters fills it completely.
    std::memcpy(paramId, name, qMin(std::strlen(name), sizeof(paramId)));
    mavlink_message_t message;
    mavlink_msg_param_value_pack_chan(7, componentId, MockVehiclePeer::kPackChannel, &message, paramId, 0.0f,
                                      MAV_PARAM_TYPE_INT32, static_cast<uint16_t>(count), static_cast<uint16_t>(index));
    // The peer sends under its own component id, so it takes on the foreign one for this message
    // and gets the old one back afterwards.
    const uint8_t peerComponent = _peer->componentId();
    _peer->setComponentId(componentId);
    _peer->sendMessage(message);
    _peer->setComponentId(peerComponent);
}

void TestParameterManager::writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QFile::WriteOnly | QFile::Truncate), qPrintable(path));
    file.write(bytes);
}

// A file that cannot be opened reads as empty, so the comparison in the test fails and not the
// helper.
QByteArray TestParameterManager::readFile(const QString& path)
{
    QFile file(path);
    return file.open(QFile::ReadOnly) ? file.readAll() : QByteArray();
}

//-----------------------------------------------------------------------------
// Bounds on what one frame can cost

void TestParameterManager::falseParamCountBoundedWait_data()
{
    QTest::addColumn<int>("falseComponent");
    QTest::newRow("new component")      << 99;
    QTest::newRow("default component")  << 1;
}

// A single frame claims 65535 parameters. The wait that follows must depend on the retry limit and
// not on the claimed number.
void TestParameterManager::falseParamCountBoundedWait()
{
    QFETCH(int, falseComponent);
    startVehicle();
    _server->addNumberedParams(20);
    // One frame announces 65535 parameters that nobody will ever send.
    sendForeignParam(static_cast<uint8_t>(falseComponent), "FAKE", 65535, 0);
    // Waits until the frame has been handled, so that the load starts with the false count already
    // known.
    QTRY_VERIFY(_manager->parameterExists(falseComponent, QStringLiteral("FAKE")));

    _manager->refreshAllParameters();
    const qint64 waited = runUntil([this] { return _manager->parametersReady(); }, 100);
    QVERIFY(_manager->parametersReady());
    // The first stall, then as many unanswered re-request rounds as an index may be retried.
    QVERIFY2(waited <= (ParameterManager::kMaxRetries + 1) * ParameterManager::kWaitingParamTimeoutMSecs,
             qPrintable(QString::number(waited)));
    QVERIFY(_manager->missingParameters());
    for (int i = 0; i < 20; ++i) {
        QCOMPARE(_manager->getParameter(1, QStringLiteral("P%1").arg(i, 4, 10, QLatin1Char('0')))->rawValue().toInt(), i);
    }
    // One message for the whole load, not one for each index given up.
    QCOMPARE(parameterMessages().count(), 1);
    // The re-requests went out in batches, never more than a batch per round.
    QVERIFY(_server->reads().count() <= (ParameterManager::kMaxRetries) * (ParameterManager::kMaxBatchSize + 1));
}

// Every one of 100 components announces 65535 parameters and sends one. The cost of such a frame
// has to stay small.
void TestParameterManager::hostileComponentsBoundedMemory()
{
    startVehicle();
    _server->addNumberedParams(5);
    loadAll();

    const size_t before = heapInUse();
    for (int component = 100; component < 200; ++component) {
        sendForeignParam(static_cast<uint8_t>(component), "FAKE", 65535, 0);
    }
    // The last component is there, so the earlier frames have been handled as well and the second
    // measurement covers them all.
    QTRY_VERIFY(_manager->parameterExists(199, QStringLiteral("FAKE")));
    const size_t after = heapInUse();
    // Each frame creates one fact and one bit per announced index, not a map node per index
    // (which took about 3 MB per frame).
    const qint64 grown = static_cast<qint64>(after) - static_cast<qint64>(before);
    QVERIFY2(grown < 16 * 1024 * 1024, qPrintable(QStringLiteral("%1 bytes").arg(grown)));
}

// A component may hold more names than it announced, but only kExtraParameterNames more. Beyond
// that, new names are refused and known ones still take new values.
void TestParameterManager::madeUpNamesCappedPerComponent()
{
    startVehicle();
    _server->addNumberedParams(5);
    loadAll();
    // The five real parameters count towards the limit.
    const int cap = 5 + ParameterManager::kExtraParameterNames;

    QStringList lines;
    LogCapture::lines = &lines;
    // The previous handler is kept and put back before the local list goes out of scope.
    const QtMessageHandler previous = qInstallMessageHandler(&LogCapture::handler);
    // Made-up names under the announced count of 5, in batches the loopback socket keeps.
    int sent = 0;
    for (int batch = 0; batch < 30; ++batch) {
        for (int i = 0; i < 50; ++i, ++sent) {
            sendForeignParam(MAV_COMP_ID_AUTOPILOT1, qPrintable(QStringLiteral("MADE_UP_%1").arg(sent)), 5, 0);
        }
        const QString last = QStringLiteral("MADE_UP_%1").arg(sent - 1);
        // Waits after each batch of 50 so that the socket's buffer does not overflow. Once the
        // limit is reached, the batch's last name never appears, so the second condition ends the
        // wait.
        QTRY_VERIFY_WITH_TIMEOUT(_manager->parameterExists(MAV_COMP_ID_AUTOPILOT1, last)
                                     || _manager->parameterNames(MAV_COMP_ID_AUTOPILOT1).count() >= cap, 30000);
    }
    settle();
    qInstallMessageHandler(previous);
    LogCapture::lines = nullptr;

    QCOMPARE(_manager->parameterNames(MAV_COMP_ID_AUTOPILOT1).count(), cap);
    QVERIFY(!_manager->parameterExists(MAV_COMP_ID_AUTOPILOT1, QStringLiteral("MADE_UP_%1").arg(sent - 1)));
    // The warning comes once for the component, not once for each refused name; otherwise the log
    // would grow with the flood.
    QCOMPARE(lines.filter(QStringLiteral("more parameter names than the announced")).count(), 1);
    // Names the component already has still update.
    QVERIFY(_manager->parameterExists(MAV_COMP_ID_AUTOPILOT1, QStringLiteral("MADE_UP_0")));
    _server->setParamValue(QStringLiteral("P0000"), 77);
    _server->sendParam(0);
    QTRY_COMPARE_WITH_TIMEOUT(_manager->getParameter(MAV_COMP_ID_AUTOPILOT1, QStringLiteral("P0000"))->rawValue().toInt(), 77, 30000);
}

// Debug logging must not write out every index that a false count announces. The test measures the
// log volume of one load with a re-request round.
void TestParameterManager::verboseDumpsProportionate()
{
    startVehicle();
    _server->addNumberedParams(40);
    sendForeignParam(1, "FAKE", 65535, 0);
    QTRY_VERIFY(_manager->parameterExists(1, QStringLiteral("FAKE")));

    QStringList lines;
    LogCapture::lines = &lines;
    // Switched on only after the false frame was handled, so the measurement covers the load
    // alone. It is switched off again below, because the rules apply to the whole program.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n"
                                                    "ParameterManagerVerbose1Log.debug=true\n"
                                                    "ParameterManagerVerbose2Log.debug=true\n"
                                                    "ParameterManagerLog.debug=true"));
    const QtMessageHandler previous = qInstallMessageHandler(&LogCapture::handler);
    _manager->refreshAllParameters();
    settle();
    QCOMPARE(_time.advanceToNextTimeoutOf(_manager), qint64(ParameterManager::kWaitingParamTimeoutMSecs));
    settle();
    qInstallMessageHandler(previous);
    LogCapture::lines = nullptr;
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));

    // Counts characters, which for this purpose are as good as bytes.
    qint64 bytes = 0;
    bool sawIndexDump = false;
    for (const QString& line : qAsConst(lines)) {
        bytes += line.size();
        sawIndexDump |= line.contains(QStringLiteral("_waitingReadParamIndexMap:"));
    }
    // Without this, the size limit would also hold if the index dump had never been logged.
    QVERIFY(sawIndexDump);
    // 40 parameters and one re-request round; a dump of every waiting index took ~700 kB a line.
    QVERIFY2(bytes < 200 * 1024, qPrintable(QStringLiteral("%1 bytes in %2 lines").arg(bytes).arg(lines.count())));
}

void TestParameterManager::severalLargeComponents()
{
    // A real vehicle with thousands of parameters on several components over a lossy link loads
    // completely.
    startVehicle();
    _server->addNumberedParams(2000);
    _server->setDropRate(0.05, 17);
    for (uint8_t component : {uint8_t(MAV_COMP_ID_CAMERA), uint8_t(MAV_COMP_ID_GIMBAL)}) {
        auto* server = new MockParamServer(_peer, component);
        server->addNumberedParams(1500);
        server->setDropRate(0.05, component);
        // Handed over to the list so that settle() also waits for this server's values and
        // cleanup() deletes it.
        _extraServers.append(server);
    }
    // A refresh without a component asks all of them, 5000 parameters in all.
    _manager->refreshAllParameters();
    runUntil([this] { return _manager->parametersReady(); });
    QVERIFY(_manager->parametersReady());
    QVERIFY(!_manager->missingParameters());
    QCOMPARE(_manager->parameterNames(1).count(), 2000);
    QCOMPARE(_manager->parameterNames(MAV_COMP_ID_CAMERA).count(), 1500);
    QCOMPARE(_manager->parameterNames(MAV_COMP_ID_GIMBAL).count(), 1500);
}

//-----------------------------------------------------------------------------
// Cache and hash check

void TestParameterManager::cacheHash_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qlonglong>("expected");    // -1: zlib's answer only
    QTest::newRow("abc")    << QByteArray("abc") << qlonglong(0xCA6598D0);
    QTest::newRow("empty")  << QByteArray()      << qlonglong(0);
    QTest::newRow("zero")   << QByteArray(1, '\0') << qlonglong(-1);
    QByteArray noise(4099, '\0');
    // A fixed seed: the standard defines the generator's sequence, so the bytes are the same on
    // every run. The odd length makes the two halves in the test unequal, 2049 and 2050 bytes.
    std::mt19937 random(99);
    for (char& byte : noise) {
        byte = static_cast<char>(random() & 0xFF);
    }
    QTest::newRow("noise")  << noise << qlonglong(-1);
}

// Compares the manager's hash with zlib's over the same bytes, and with a known value where the
// row has one.
void TestParameterManager::cacheHash()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qlonglong, expected);
    const quint32 hash = ParameterManager::crc32(bytes);
    QCOMPARE(hash, zlibHash(bytes));
    if (expected >= 0) {
        QCOMPARE(qlonglong(hash), expected);
    }
    // The register carries over: hashing in two parts gives the hash of the whole.
    const int half = bytes.size() / 2;
    QCOMPARE(ParameterManager::crc32(bytes.mid(half), ParameterManager::crc32(bytes.left(half))), hash);
}

// Pins the cache format byte by byte, so that files written earlier stay readable.
void TestParameterManager::cacheFileGolden()
{
    startVehicle();
    _server->addParam(QStringLiteral("a_low"), MAV_PARAM_TYPE_UINT32, 7u);
    _server->addParam(QStringLiteral("B_FLOAT"), MAV_PARAM_TYPE_REAL32, 0.5);
    _server->addParam(QStringLiteral("A_INT"), MAV_PARAM_TYPE_INT8, -3);
    loadAll();

    // In the bytes below, 0a is the length of "a_low", five characters of two bytes, and 0e that
    // of the seven characters of "B_FLOAT". 3fe0000000000000 is 0.5 as a double, and fffffffd is
    // -3 as a 32-bit integer.
    const QString path = ParameterManager::parameterCacheFile(7, 1);
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("7_1.v2"));
    QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(QSettings().fileName()).absolutePath() + QStringLiteral("/ParamCache"));
    // Count, then the entries from the last name to the first: name (UTF-16BE with its byte
    // length), value type, variant type (3 uint, 38 float, 2 int), null flag, value (a float as
    // a double).
    const QByteArray golden = QByteArray::fromHex(
        "00000003"
        "0000000a" "0061005f006c006f0077" "00000004" "00000003" "00" "00000007"
        "0000000e" "0042005f0046004c004f00410054" "00000008" "00000026" "00" "3fe0000000000000"
        "0000000a" "0041005f0049004e0054" "00000001" "00000002" "00" "fffffffd");
    QCOMPARE(readFile(path).toHex(), golden.toHex());

    const ParameterManager::CacheMap cacheMap = ParameterManager::deserializeCacheMap(golden);
    // The map sorts by name, whatever the order in the file or on the vehicle.
    QCOMPARE(cacheMap.keys(), (QStringList{QStringLiteral("A_INT"), QStringLiteral("B_FLOAT"), QStringLiteral("a_low")}));
    QCOMPARE(cacheMap.value(QStringLiteral("B_FLOAT")).first, int(FactMetaData::valueTypeFloat));
    QCOMPARE(cacheMap.value(QStringLiteral("B_FLOAT")).second.toFloat(), 0.5f);
    // A float takes 8 bytes in the file and 4 in the hash, as on the vehicle.
    QCOMPARE(_manager->cacheMapHash(cacheMap), _server->parameterHash());
    // A damaged file reads as an empty map, whose hash is 0.
    QVERIFY(ParameterManager::deserializeCacheMap(golden.left(golden.size() - 3)).isEmpty());
    QCOMPARE(_manager->cacheMapHash(ParameterManager::CacheMap()), 0u);
}

// The vehicle announces only its hash. If it equals that of the cached file, the facts come from
// the file, and the manager sends the hash back to confirm that it needs no list.
void TestParameterManager::hashMatchLoadsFromCache()
{
    startVehicle();
    // Names no metadata describes: each parameter keeps the type the vehicle gives it.
    _server->addParam(QStringLiteral("U8_CELLS"), MAV_PARAM_TYPE_UINT8, 3);
    _server->addParam(QStringLiteral("FLT"), MAV_PARAM_TYPE_REAL32, 0.25);
    _server->addParam(QStringLiteral("I16"), MAV_PARAM_TYPE_INT16, -2);
    _server->addParam(QStringLiteral("U32"), MAV_PARAM_TYPE_UINT32, 4000000000u);
    _server->setHashCheck(MockParamServer::HashCheckOnly);
    ParameterManager::CacheMap cacheMap;
    cacheMap[QStringLiteral("U8_CELLS")]    = qMakePair(int(FactMetaData::valueTypeUint8), QVariant(3));
    cacheMap[QStringLiteral("FLT")]         = qMakePair(int(FactMetaData::valueTypeFloat), QVariant(0.25f));
    cacheMap[QStringLiteral("I16")]         = qMakePair(int(FactMetaData::valueTypeInt16), QVariant(-2));
    cacheMap[QStringLiteral("U32")]         = qMakePair(int(FactMetaData::valueTypeUint32), QVariant(4000000000u));
    const QString path = ParameterManager::parameterCacheFile(7, 1);
    // Written before the load starts, with the same names, types and values that the server holds,
    // so that both sides compute the same hash.
    writeFile(path, ParameterManager::serializeCacheMap(cacheMap));

    QSignalSpy addedSpy(_manager, &ParameterManager::factAdded);
    QList<float> progress;
    connect(_manager, &ParameterManager::loadProgressChanged, this, [&progress](float value) { progress << value; });
    _manager->refreshAllParameters();
    settle();

    // Reached without moving the clock, so no timeout was needed.
    QVERIFY(_manager->parametersReady());
    QVERIFY(!_manager->missingParameters());
    QCOMPARE(addedSpy.count(), 4);
    QCOMPARE(_manager->getParameter(1, QStringLiteral("U8_CELLS"))->rawValue().toInt(), 3);
    QCOMPARE(_manager->getParameter(1, QStringLiteral("FLT"))->rawValue().toFloat(), 0.25f);
    QCOMPARE(_manager->getParameter(1, QStringLiteral("I16"))->rawValue().toInt(), -2);
    QCOMPARE(_manager->getParameter(1, QStringLiteral("U32"))->rawValue().toUInt(), 4000000000u);
    QVERIFY(_server->reads().isEmpty());                                // nothing asked of the vehicle

    const QList<mavlink_param_set_t> echoes = _server->hashCheckEchoes();
    QCOMPARE(echoes.count(), 1);
    QCOMPARE(int(echoes.first().param_type), int(MAV_PARAM_TYPE_UINT32));
    QCOMPARE(int(echoes.first().target_component), 1);
    quint32 echoed;
    // The hash travels as raw bits in the float field and is copied back out in the same way.
    std::memcpy(&echoed, &echoes.first().param_value, sizeof(echoed));
    QCOMPARE(echoed, _server->parameterHash());
    // The echo is the only write; loading values from the file must not send them to the vehicle.
    QCOMPARE(_server->sets().count(), 1);

    // The progress animates to 1 and returns to 0.
    QTRY_VERIFY_WITH_TIMEOUT(progress.contains(1.0f) && _manager->loadProgress() == 0.0, 30000);
    QCOMPARE(progress.last(), 0.0f);
    // The file is rewritten with the same content at the end of the load.
    QCOMPARE(readFile(path), ParameterManager::serializeCacheMap(cacheMap));
}

// All rows are caches that cannot be used: absent, cut short, meaningless, or well formed but with
// P0001 at 5 where the vehicle has 1.
void TestParameterManager::hashMismatchLoadsNormally_data()
{
    QTest::addColumn<QByteArray>("fileBytes");        // empty: no file
    QTest::addColumn<bool>("diagnostics");
    ParameterManager::CacheMap stale;
    stale[QStringLiteral("P0000")] = qMakePair(int(FactMetaData::valueTypeInt32), QVariant(0));
    stale[QStringLiteral("P0001")] = qMakePair(int(FactMetaData::valueTypeInt32), QVariant(5));
    stale[QStringLiteral("P0002")] = qMakePair(int(FactMetaData::valueTypeInt32), QVariant(2));
    const QByteArray staleBytes = ParameterManager::serializeCacheMap(stale);
    QTest::newRow("no file")                << QByteArray()                             << false;
    QTest::newRow("corrupt file")           << staleBytes.left(staleBytes.size() - 5)  << false;
    QTest::newRow("garbage")                << QByteArray::fromHex("ffffff00") + "not a cache" << false;
    QTest::newRow("stale value")            << staleBytes                               << false;
    QTest::newRow("stale value, debug log") << staleBytes                               << true;
}

void TestParameterManager::hashMismatchLoadsNormally()
{
    QFETCH(QByteArray, fileBytes);
    QFETCH(bool, diagnostics);
    startVehicle();
    _server->addNumberedParams(3);
    // The server announces its hash and then sends the list, as nobody confirms the hash.
    _server->setHashCheck(MockParamServer::HashCheckThenList);
    const QString path = ParameterManager::parameterCacheFile(7, 1);
    QFile::remove(path);
    if (!fileBytes.isEmpty()) {
        writeFile(path, fileBytes);
    }
    if (diagnostics) {
        // With this log category on, the user is also told that the hashes differ; otherwise the
        // fallback to a normal load is silent.
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\nParameterManagerDebugCacheFailureLog.debug=true"));
    }

    loadAll();
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    QVERIFY(!_manager->missingParameters());
    // The vehicle's value and not the 5 from the stale file.
    QCOMPARE(_manager->getParameter(1, QStringLiteral("P0001"))->rawValue().toInt(), 1);
    QVERIFY(_server->hashCheckEchoes().isEmpty());
    QCOMPARE(parameterMessages(),
             diagnostics ? QStringList{QStringLiteral("Parameter cache CRC match failed")} : QStringList());
    // The load rewrote the cache: it now matches the vehicle.
    QCOMPARE(_manager->cacheMapHash(ParameterManager::deserializeCacheMap(readFile(path))), _server->parameterHash());
}

void TestParameterManager::volatileParamsReadFromVehicle_data()
{
    QTest::addColumn<bool>("answered");
    QTest::newRow("vehicle answers")       << true;
    QTest::newRow("vehicle never answers") << false;
}

// A volatile parameter is left out of the hash, so a matching hash says nothing about its cached
// value. It has to be read from the vehicle by name before the load counts as ready.
void TestParameterManager::volatileParamsReadFromVehicle()
{
    QFETCH(bool, answered);
    startVehicle();
    VolatileMetaDataSource metaData({QStringLiteral("V_CNT")});
    _manager->setMetaDataSource(&metaData);
    _server->addParam(QStringLiteral("A"), MAV_PARAM_TYPE_INT32, 1);
    _server->addParam(QStringLiteral("V_CNT"), MAV_PARAM_TYPE_INT32, 42);
    // The second argument names the parameters that the vehicle leaves out of its own hash.
    _server->setHashCheck(MockParamServer::HashCheckOnly, {QStringLiteral("V_CNT")});
    _server->setAnswerReads(answered);

    // The cache holds an old value of the volatile parameter, which the hash does not cover.
    ParameterManager::CacheMap cacheMap;
    cacheMap[QStringLiteral("A")]     = qMakePair(int(FactMetaData::valueTypeInt32), QVariant(1));
    cacheMap[QStringLiteral("V_CNT")] = qMakePair(int(FactMetaData::valueTypeInt32), QVariant(7));
    writeFile(ParameterManager::parameterCacheFile(7, 1), ParameterManager::serializeCacheMap(cacheMap));
    ParameterManager::CacheMap onlyVolatile;
    onlyVolatile[QStringLiteral("V_CNT")] = cacheMap.value(QStringLiteral("V_CNT"));
    // A map that holds nothing but volatile parameters hashes like an empty one.
    QCOMPARE(_manager->cacheMapHash(onlyVolatile), 0u);

    QVariantList volatileValues;
    connect(_manager, &ParameterManager::factAdded, this, [&volatileValues](int, Fact* fact) {
        if (fact->name() == QLatin1String("V_CNT")) {
            // Connected as soon as the fact appears, so that a change to the stale 7 would be
            // recorded even if 42 replaced it at once.
            connect(fact, &Fact::rawValueChanged, fact, [&volatileValues](const QVariant& value) { volatileValues << value; });
        }
    });
    QVariant valueAtReady;
    // Reads the value at the very moment of the signal. A check after the load could not show that
    // ready waited for the answer.
    connect(_manager, &ParameterManager::parametersReadyChanged, this, [this, &valueAtReady] {
        if (_manager->parameterExists(1, QStringLiteral("V_CNT"))) {
            valueAtReady = _manager->getParameter(1, QStringLiteral("V_CNT"))->rawValue();
        }
    });

    _manager->refreshAllParameters();
    runUntil([this] { return _manager->parametersReady(); });
    QVERIFY(_manager->parametersReady());
    QCOMPARE(_server->hashCheckEchoes().count(), 1);
    QCOMPARE(_manager->getParameter(1, QStringLiteral("A"))->rawValue().toInt(), 1);
    QVERIFY(!_server->reads().isEmpty());
    // Nothing but V_CNT is read, by name and without an index; the other parameter comes from the
    // cache.
    for (const mavlink_param_request_read_t& read : _server->reads()) {
        QCOMPARE(QByteArray(read.param_id), QByteArray("V_CNT"));
        QCOMPARE(int(read.param_index), -1);
    }
    if (answered) {
        QCOMPARE(valueAtReady, QVariant(42));
        QVERIFY(!volatileValues.contains(QVariant(7)));
        QCOMPARE(_server->reads().count(), 1);
        QVERIFY(parameterMessages().isEmpty());
    } else {
        // Without an answer there is no fact at all. The cached 7 is not used as a substitute, and
        // the user is told about the failed read.
        QVERIFY(!_manager->parameterExists(1, QStringLiteral("V_CNT")));
        QCOMPARE(parameterMessages(), QStringList{QStringLiteral("Parameter read failed: veh:7 comp:1 param:V_CNT")});
    }
}

// The arrival of the hash alone must not stop the timer that repeats the list request, or the load
// would hang if the list were lost.
void TestParameterManager::hashCheckAloneKeepsListRequestGuard()
{
    startVehicle();
    _server->addNumberedParams(5);
    // The vehicle's hash arrives but its list is lost, and there is no cache to load from.
    _server->setHashCheck(MockParamServer::HashCheckOnly);
    _manager->refreshAllParameters();
    settle();
    QCOMPARE(_server->listRequests(), 1);
    // The timer of the first request is still running after the hash has come in.
    QCOMPARE(_time.nextTimeoutOf(_manager), qint64(ParameterManager::kInitialRequestTimeoutMSecs));

    _server->setHashCheck(MockParamServer::HashCheckThenList);
    QCOMPARE(_time.advanceToNextTimeoutOf(_manager), qint64(ParameterManager::kInitialRequestTimeoutMSecs));
    settle();
    // The timeout repeats the request, and this time the list follows.
    QCOMPARE(_server->listRequests(), 2);
    runUntil([this] { return _manager->parametersReady(); });
    QVERIFY(_manager->parametersReady());
    QVERIFY(!_manager->missingParameters());
    QVERIFY(_server->hashCheckEchoes().isEmpty());
}

//-----------------------------------------------------------------------------
// Files, remapping, white-list

void TestParameterManager::writeParametersFile_data()
{
    QTest::addColumn<int>("autopilot");
    QTest::addColumn<int>("vehicleType");
    QTest::addColumn<uint>("flightSwVersion");
    QTest::addColumn<QString>("header");
    // The version is packed into four bytes: major, minor, patch and release type. 0x010E00FF is
    // 1.14.0 with type 0xFF, an official release, for which nothing is written after the number
    // but the space before it remains. 0x80 is a beta, 0x40 an alpha and 0 a development build.
    QTest::newRow("PX4 release") << int(MAV_AUTOPILOT_PX4) << int(MAV_TYPE_QUADROTOR) << 0x010E00FFu
                                 << QStringLiteral("# Stack: PX4 Pro\n# Vehicle: Multi-Rotor\n# Version: 1.14.0 \n");
    QTest::newRow("PX4 beta")    << int(MAV_AUTOPILOT_PX4) << int(MAV_TYPE_VTOL_TAILSITTER_QUADROTOR) << 0x010E0080u
                                 << QStringLiteral("# Stack: PX4 Pro\n# Vehicle: VTOL\n# Version: 1.14.0 beta\n");
    QTest::newRow("ArduPilot rover alpha") << int(MAV_AUTOPILOT_ARDUPILOTMEGA) << int(MAV_TYPE_GROUND_ROVER) << 0x04050240u
                                 << QStringLiteral("# Stack: ArduPilot\n# Vehicle: Rover\n# Version: 4.5.2 alpha\n");
    QTest::newRow("generic fixed wing dev") << int(MAV_AUTOPILOT_GENERIC) << int(MAV_TYPE_FIXED_WING) << 0x01020300u
                                 << QStringLiteral("# Stack: MAVLink Generic\n# Vehicle: Fixed Wing\n# Version: 1.2.3 dev\n");
}

void TestParameterManager::writeParametersFile()
{
    QFETCH(int, autopilot);
    QFETCH(int, vehicleType);
    QFETCH(uint, flightSwVersion);
    QFETCH(QString, header);
    startVehicle(static_cast<MAV_AUTOPILOT>(autopilot), MAV_COMP_ID_AUTOPILOT1, flightSwVersion, static_cast<MAV_TYPE>(vehicleType));
    _server->addParam(QStringLiteral("ZED"), MAV_PARAM_TYPE_UINT8, 200);
    _server->addParam(QStringLiteral("BAT_N_CELLS"), MAV_PARAM_TYPE_INT32, 3);
    // 0.2 has no exact float form. The file shows the digits of the float the vehicle holds,
    // 0.200000002980232239, so that reading it back gives the same value.
    _server->addParam(QStringLiteral("FLT"), MAV_PARAM_TYPE_REAL32, 0.2);
    // A value that is not a number is written as the placeholder --.-- and not as "nan".
    _server->addParam(QStringLiteral("NANF"), MAV_PARAM_TYPE_REAL32, std::numeric_limits<double>::quiet_NaN());
    auto* camera = new MockParamServer(_peer, MAV_COMP_ID_CAMERA);
    camera->addParam(QStringLiteral("CAM_X"), MAV_PARAM_TYPE_INT16, -5);
    _extraServers.append(camera);
    // The version arrives in its own message and goes into the header, so the test waits for it
    // before it writes.
    QTRY_COMPARE(_vehicle->firmwareMajorVersion(), int(flightSwVersion >> 24));
    loadAll();
    QVERIFY(!_vehicle->gitHash().isEmpty());

    QString text;
    QTextStream stream(&text);
    // Lines are ordered by component and then by name, whatever order the servers used. The last
    // column is the MAVLink type, for example 6 for INT32 and 9 for REAL32.
    _manager->writeParametersToStream(stream);
    const QString expected = QStringLiteral("# Onboard parameters for Vehicle 7\n#\n") + header
                           + QStringLiteral("# Git Revision: %1\n#\n# Vehicle-Id Component-Id Name Value Type\n").arg(_vehicle->gitHash())
                           + QStringLiteral("7\t1\tBAT_N_CELLS\t3\t6\n"
                                            "7\t1\tFLT\t0.200000002980232239\t9\n"
                                            "7\t1\tNANF\t--.--\t9\n"
                                            "7\t1\tZED\t200\t1\n"
                                            "7\t100\tCAM_X\t-5\t4\n");
    QCOMPARE(text, expected);
}

// A vehicle for offline editing takes its parameters from a file while it is being constructed.
// The file mixes good lines with a short one, an unknown type, a second component and a repeated
// name.
void TestParameterManager::offlineEditingParams()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("offline.params"));
    // Fields are separated by tabs: vehicle, component, name, value, type. A signed byte may be
    // given as 255 or as -1, and both read as -1.
    writeFile(path, "# Onboard parameters for Vehicle 1\n"
                    "# any\ttext\there\n"
                    "1\t1\tU8\t200\t1\n"
                    "1\t1\tI8\t255\t2\n"
                    "1\t1\tI8N\t-1\t2\n"
                    "1\t1\tU16\t65535\t3\n"
                    "1\t1\tI16\t-2\t4\n"
                    "1\t1\tU32\t4000000000\t5\n"
                    "1\t1\tI32\t-7\t6\n"
                    "1\t1\tFLT\t0.5\t9\n"
                    "1\t1\tSHORT\t3\n"
                    "\n"
                    "9\t1\tODD\t12\t8\n"
                    "1\t50\tCAM\t4\t6\n"
                    "1\t1\tI32\t9\t6\n");
    testPluginFactory.plugin.offlineFile = path;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("line 11 has fewer than five fields")));
    // ODD has a type the reader does not know; it is logged and the value is kept as an integer.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("Unknown type 8")));
    Vehicle offline(kTestAutopilot, MAV_TYPE_QUADROTOR, _fixture.toolbox()->firmwarePluginManager());
    // The file is read in the constructor, so the shared plugin can be cleared right after it.
    testPluginFactory.plugin.offlineFile.clear();
    ParameterManager* manager = offline.parameterManager();

    QVERIFY(manager->parametersReady());
    QCOMPARE(offline.defaultComponentId(), 1);                          // the last parameter line's component
    // CAM belongs to component 50 and SHORT was skipped, so both are absent here. ODD is present
    // although its line names vehicle 9: the vehicle column does not decide what is loaded.
    QCOMPARE(manager->parameterNames(-1), (QStringList{QStringLiteral("FLT"), QStringLiteral("I16"), QStringLiteral("I32"),
                                                       QStringLiteral("I8"), QStringLiteral("I8N"), QStringLiteral("ODD"), QStringLiteral("U16"),
                                                       QStringLiteral("U32"), QStringLiteral("U8")}));
    QCOMPARE(manager->getParameter(-1, QStringLiteral("U8"))->rawValue(), QVariant(200));
    QCOMPARE(manager->getParameter(-1, QStringLiteral("I8"))->rawValue(), QVariant(-1));
    QCOMPARE(manager->getParameter(-1, QStringLiteral("I8N"))->rawValue(), QVariant(-1));
    QCOMPARE(manager->getParameter(-1, QStringLiteral("U16"))->rawValue(), QVariant(65535));
    QCOMPARE(manager->getParameter(-1, QStringLiteral("I16"))->rawValue(), QVariant(-2));
    QCOMPARE(manager->getParameter(-1, QStringLiteral("U32"))->rawValue(), QVariant(4000000000u));
    QCOMPARE(manager->getParameter(-1, QStringLiteral("I32"))->rawValue(), QVariant(9));   // the later line
    QCOMPARE(manager->getParameter(-1, QStringLiteral("FLT"))->rawValue(), QVariant(0.5f));
    QCOMPARE(manager->getParameter(-1, QStringLiteral("ODD"))->rawValue(), QVariant(12));
    QCOMPARE(int(manager->getParameter(-1, QStringLiteral("I16"))->type()), int(FactMetaData::valueTypeInt16));
    QCOMPARE(manager->getParameter(50, QStringLiteral("CAM"))->rawValue(), QVariant(4));
    QVERIFY(manager->whiteListedParams().isEmpty());                   // the offline vehicle has no white-list

    // A file that cannot be opened: no parameters, ready all the same.
    testPluginFactory.plugin.offlineFile = dir.filePath(QStringLiteral("missing.params"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Unable to open offline editing params file")));
    Vehicle empty(kTestAutopilot, MAV_TYPE_QUADROTOR, _fixture.toolbox()->firmwarePluginManager());
    testPluginFactory.plugin.offlineFile.clear();
    QVERIFY(empty.parameterManager()->parametersReady());
    QVERIFY(empty.parameterManager()->parameterNames(-1).isEmpty());
}

// Nine lines that cannot be used are skipped with a warning each, and the two good ones after them
// are still loaded. A wrong value must not be bent to fit: 300 in a byte would otherwise become
// 300 - 256 = 44.
void TestParameterManager::offlineEditingLinesThatDoNotFit()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("offline.params"));
    writeFile(path, "1\t1\tU8\t300\t1\n"              // line 1: past a byte (was 44)
                    "1\t1\tI32\tabc\t6\n"             // not a number (was 0)
                    "1\t1\t\t5\t6\n"                  // no name
                    "1\tx\tCOMP\t5\t6\n"              // no component number
                    "1\t300\tCOMP\t5\t6\n"            // past a component id
                    "1\t1\tU16\t70000\t3\n"
                    "1\t1\tI16\t40000\t4\n"
                    "1\t1\tFLT\tnan\t9\n"
                    "1\t1\tSEVENTEEN_LETTERS\t1\t6\n"
                    "1\t1\tI8\t-5\t2\n"               // line 10: the writer's form of a negative byte
                    "1\t1\tGOOD\t42\t6\n");
    testPluginFactory.plugin.offlineFile = path;
    // One expected warning per line, so a line skipped in silence fails the test as well.
    for (int line = 1; line <= 9; line++) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("line %1 has .* - skipped$").arg(line)));
    }
    Vehicle offline(kTestAutopilot, MAV_TYPE_QUADROTOR, _fixture.toolbox()->firmwarePluginManager());
    testPluginFactory.plugin.offlineFile.clear();
    ParameterManager* manager = offline.parameterManager();
    QVERIFY(manager->parametersReady());
    // COMP, FLT, U16 and the other skipped names leave no trace, not even a fact with a default
    // value.
    QCOMPARE(manager->parameterNames(-1), (QStringList{QStringLiteral("GOOD"), QStringLiteral("I8")}));
    QCOMPARE(manager->getParameter(-1, QStringLiteral("I8"))->rawValue(), QVariant(-5));
    QCOMPARE(manager->getParameter(-1, QStringLiteral("GOOD"))->rawValue(), QVariant(42));
}

void TestParameterManager::remapParamNameToVersion_data()
{
    QTest::addColumn<uint>("flightSwVersion");          // 0: the vehicle never tells its version
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no prefix")              << 0x01060000u << QStringLiteral("X")   << QStringLiteral("X");
    QTest::newRow("unknown version")        << 0u          << QStringLiteral("r.X") << QStringLiteral("X");
    QTest::newRow("no map for major 2")     << 0x02000000u << QStringLiteral("r.X") << QStringLiteral("X");
    // The name is followed from the newest version downwards to the vehicle's own. For 1.6 only
    // the step for 7 applies, X to Y; for 1.5 the step for 6 follows, Y to Z; for 1.7 and later
    // there is no step to take.
    QTest::newRow("minor 6: renamed in 7")  << 0x01060000u << QStringLiteral("r.X") << QStringLiteral("Y");
    QTest::newRow("minor 5: renamed twice") << 0x01050000u << QStringLiteral("r.X") << QStringLiteral("Z");
    QTest::newRow("minor 7: newest name")   << 0x01070000u << QStringLiteral("r.X") << QStringLiteral("X");
    QTest::newRow("minor 9: above the map") << 0x01090000u << QStringLiteral("r.X") << QStringLiteral("X");
}

void TestParameterManager::remapParamNameToVersion()
{
    QFETCH(uint, flightSwVersion);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    // The plugin is shared by all tests, so the maps are cleared at the end.
    TestParamPlugin& plugin = testPluginFactory.plugin;
    // X was called Y before 1.7, and Z before 1.6.
    plugin.remapMap = {{1, {{7, {{QStringLiteral("X"), QStringLiteral("Y")}}}, {6, {{QStringLiteral("Y"), QStringLiteral("Z")}}}}}};
    plugin.highestMinor = {{1, 7}};
    startVehicle(kTestAutopilot, MAV_COMP_ID_AUTOPILOT1, flightSwVersion);
    // All three names exist on the vehicle, so the lookup succeeds whichever name comes out, and
    // the name of the fact tells which one it was.
    for (const char* paramName : {"X", "Y", "Z"}) {
        _server->addParam(QString::fromLatin1(paramName), MAV_PARAM_TYPE_INT32, 1);
    }
    if (flightSwVersion != 0) {
        // The mapping depends on the version, so it must have arrived first. The minor version is
        // the second byte from the top.
        QTRY_COMPARE(_vehicle->firmwareMajorVersion(), int(flightSwVersion >> 24));
        QCOMPARE(_vehicle->firmwareMinorVersion(), int((flightSwVersion >> 16) & 0xFF));
    }
    loadAll();

    QCOMPARE(_manager->_remapParamNameToVersion(name), expected);
    QVERIFY(_manager->parameterExists(-1, name));
    QCOMPARE(_manager->getParameter(-1, name)->name(), expected);
    plugin.remapMap.clear();
    plugin.highestMinor.clear();
}

// The blank line of the user file comes out as an empty name, which is why extra holds an empty
// string; the comment line is left out.
void TestParameterManager::whiteList_data()
{
    QTest::addColumn<QString>("userFile");              // "-": none; "no save folder": no save path
    QTest::addColumn<QStringList>("extra");
    QTest::newRow("user file")      << QStringLiteral("# comment\nMY_PARAM\n\n") << QStringList{QStringLiteral("MY_PARAM"), QString()};
    QTest::newRow("no user file")   << QStringLiteral("-")              << QStringList();
    QTest::newRow("no save folder") << QStringLiteral("no save folder") << QStringList();
}

void TestParameterManager::whiteList()
{
    QFETCH(QString, userFile);
    QFETCH(QStringList, extra);
    AppSettings* appSettings = _fixture.toolbox()->settingsManager()->appSettings();
    const bool noSaveFolder = userFile == QLatin1String("no save folder");
    const QVariant savePath = appSettings->savePath()->rawValue();
    // Puts the setting back however the function ends, also when a failed check returns early.
    const auto restoreSavePath = qScopeGuard([appSettings, savePath] { appSettings->savePath()->setRawValue(savePath); });
    if (noSaveFolder) {
        appSettings->savePath()->setRawValue(QString());
    }
    const QString folder = appSettings->parameterSavePath();
    const QString path = folder + QStringLiteral("/white_listed_params.txt");
    QCOMPARE(folder.isEmpty(), noSaveFolder);
    if (!noSaveFolder) {
        // Removes a file left by an earlier row, so that "no user file" starts without one.
        QFile::remove(path);
        if (userFile != QLatin1String("-")) {
            writeFile(path, userFile.toUtf8());
        }
    }

    // With an empty folder the path would be "/white_listed_params.txt". Whether that file existed
    // before is noted, so that the last check can tell if one was created there.
    const QString rootFile = QDir::rootPath() + QStringLiteral("white_listed_params.txt");
    const bool rootFileBefore = QFileInfo::exists(rootFile);
    QStringList lines;
    LogCapture::lines = &lines;
    // The white-list is read while the vehicle is being set up, so the log has to be captured
    // around startVehicle().
    const QtMessageHandler previous = qInstallMessageHandler(&LogCapture::handler);
    startVehicle();
    qInstallMessageHandler(previous);
    LogCapture::lines = nullptr;

    // The names built into the manager; those of the user file are added to them and do not
    // replace them.
    QSet<QString> expected{QStringLiteral("LED_BRIGHTNESS"), QStringLiteral("SIM_SPEEDUP"), QStringLiteral("LOG_DISARMED"),
                           QStringLiteral("LED_DISARM_BRGHT"), QStringLiteral("RID_CHANGE"), QStringLiteral("LG_GROUND_LOCK"),
                           QStringLiteral("WPNAV_SPEED")};
    for (const QString& name : qAsConst(extra)) {
        expected.insert(name);
    }
    QCOMPARE(_manager->whiteListedParams(), expected);
    for (const QString& line : qAsConst(lines)) {
        QVERIFY2(!line.contains(QStringLiteral("Unable to open white listed params file")), qPrintable(line));
    }
    if (!noSaveFolder) {
        QVERIFY(QFileInfo::exists(path));                               // created empty when missing
    }
    QCOMPARE(QFileInfo::exists(rootFile), rootFileBefore);              // nothing created at the root
}

// Creates a QCoreApplication without a GUI, so the tests need no display.
QTEST_GUILESS_MAIN(TestParameterManager)
#include "tst_ParameterManager.moc"
