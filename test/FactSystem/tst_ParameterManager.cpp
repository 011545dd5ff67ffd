#include "LinkInterface.h"
#include "MAVLinkProtocol.h"
#include "MockParamServer.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "ParameterManager.h"
#include "ProtocolTimer.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VehicleTestFixture.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <cstring>
#include <functional>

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
    void unsupportedWriteTypePacksInt32();
    void writeEchoEndsWrite();
    void refusedValueIsReported();
    void staleEchoKeepsWaitingForLatestValue();
    void writeFailedRevertsToVehicleValue();
    void sameValueSendsNothingForceSends();
    void readByNameAndPrefix();
    void readByNameFails();
    void noPrimaryLinkKeepsRetryBudget();
    void noPrimaryLinkKeepsListRequestRetries();

private:
    void    startVehicle(MAV_AUTOPILOT autopilot = MAV_AUTOPILOT_PX4, uint8_t serverComponent = MAV_COMP_ID_AUTOPILOT1);
    void    attachPeer(quint16 port, MAV_AUTOPILOT autopilot);
    void    settle();
    /// Settles and moves protocol time timeout by timeout until done() holds; the protocol time taken.
    qint64  runUntil(const std::function<bool()>& done, int maxTimeouts = 400);
    void    loadAll();
    void    dropPrimaryLink();
    void    newLinkAndPeer();
    QList<int> readIndices() const;
    int     readCountOfIndex(int index) const;

    VehicleTestFixture          _fixture;
    ManualProtocolTimeSource&   _time = _fixture.clock;
    SharedLinkInterfacePtr      _link;
    SharedLinkInterfacePtr      _secondLink;
    quint16                     _port = 0;
    MockVehiclePeer*            _peer = nullptr;
    MockParamServer*            _server = nullptr;
    Vehicle*                    _vehicle = nullptr;
    ParameterManager*           _manager = nullptr;
    int                         _valuesReceived = 0;
    QMetaObject::Connection     _feed;
};

void TestParameterManager::init()
{
    qRegisterMetaType<Fact*>("Fact*");
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    _fixture.setUp();
    _valuesReceived = 0;
    _link = _fixture.addUdpLink(QStringLiteral("Radio"), &_port);
    QVERIFY(_link);
    _fixture.manager()->heartbeatTimerForTesting()->stop();
}

void TestParameterManager::cleanup()
{
    QObject::disconnect(_feed);
    delete _server;
    _server = nullptr;
    delete _peer;
    _peer = nullptr;
    _vehicle = nullptr;
    _manager = nullptr;
    _link.reset();
    _secondLink.reset();
    _fixture.tearDown();
}

void TestParameterManager::attachPeer(quint16 port, MAV_AUTOPILOT autopilot)
{
    _peer = new MockVehiclePeer(port, 7, MAV_COMP_ID_AUTOPILOT1, autopilot, MAV_TYPE_QUADROTOR);
}

void TestParameterManager::startVehicle(MAV_AUTOPILOT autopilot, uint8_t serverComponent)
{
    attachPeer(_port, autopilot);
    _server = new MockParamServer(_peer, serverComponent);
    _peer->sendHeartbeat();
    _vehicle = _fixture.waitForVehicle(7);
    QVERIFY(_vehicle);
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

void TestParameterManager::settle()
{
    // Real traffic on loopback: wait until every value the peer sent has arrived and nothing moved
    // for a few milliseconds.
    QElapsedTimer guard;
    guard.start();
    qint64 lastSignature = -1;
    int quiet = 0;
    while (guard.elapsed() < 5000) {
        QTest::qWait(2);
        const qint64 signature = _server->valuesSent() + _server->listRequests() * 100000LL
                               + _server->readRequests() * 1000LL + _server->sets().count() * 10000000LL + _valuesReceived;
        if (signature == lastSignature && _server->valuesSent() <= _valuesReceived) {
            if (++quiet >= 8) {
                return;
            }
        } else {
            quiet = 0;
            lastSignature = signature;
        }
    }
}

qint64 TestParameterManager::runUntil(const std::function<bool()>& done, int maxTimeouts)
{
    qint64 elapsed = 0;
    settle();
    for (int i = 0; i < maxTimeouts && !done(); ++i) {
        const qint64 moved = _time.advanceToNextTimeoutOf(_manager);
        if (moved < 0) {
            break;
        }
        elapsed += moved;
        settle();
    }
    return elapsed;
}

void TestParameterManager::loadAll()
{
    _manager->refreshAllParameters();
    runUntil([this] { return _manager->parametersReady(); });
    QVERIFY(_manager->parametersReady());
}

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
        const QString name = QStringLiteral("P%1").arg(i, 4, 10, QLatin1Char('0'));
        QCOMPARE(_manager->getParameter(1, name)->rawValue().toInt(), i);
    }
    QCOMPARE(_manager->loadProgress(), 0.0);
    QVERIFY(_fixture.feedback.messages.isEmpty());

    if (dropRate == 0.0) {
        QVERIFY(_server->reads().isEmpty());                       // an undisturbed stream needs no re-request
    } else {
        QVERIFY(!_server->reads().isEmpty());
        for (const mavlink_param_request_read_t& read : _server->reads()) {
            QCOMPARE(read.param_id[0], '\0');                       // re-requests by index carry no name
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
    QTest::newRow("generic")   << int(MAV_AUTOPILOT_GENERIC)        << false;
}

void TestParameterManager::silentVehicle()
{
    QFETCH(int, autopilot);
    QFETCH(bool, message);
    startVehicle(static_cast<MAV_AUTOPILOT>(autopilot));
    _server->addNumberedParams(5);
    _server->setAnswerListRequests(false);

    QList<qint64> requestTimes;
    _manager->refreshAllParameters();
    qint64 now = 0;
    settle();
    requestTimes << now;
    for (int i = 0; i < 10; ++i) {
        const qint64 moved = _time.advanceToNextTimeoutOf(_manager);
        if (moved < 0) {
            break;
        }
        now += moved;
        const int before = _server->listRequests();
        settle();
        if (_server->listRequests() > before) {
            requestTimes << now;
        }
    }
    QCOMPARE(requestTimes, (QList<qint64>{0, 5000, 10000, 15000, 20000}));
    QCOMPARE(now, 25000);
    QVERIFY(!_manager->parametersReady());
    if (message) {
        QCOMPARE(_fixture.feedback.messages,
                 QStringList{QStringLiteral("Vehicle 7 did not respond to request for parameters. This will cause %1 to be "
                                            "unable to display its full user interface.").arg(QCoreApplication::applicationName())});
    } else {
        QVERIFY(_fixture.feedback.messages.isEmpty());
    }

    // A parameter that arrives later resumes the load.
    _server->setAnswerListRequests(true);
    for (int i = 0; i < 5; ++i) {
        _server->sendParam(i);
    }
    runUntil([this] { return _manager->parametersReady(); });
    QVERIFY(_manager->parametersReady());
}

void TestParameterManager::missingIndexGivenUp()
{
    startVehicle();
    _server->addNumberedParams(100);
    _server->setNeverSend({37});
    QSignalSpy missingSpy(_manager, &ParameterManager::missingParametersChanged);

    _manager->refreshAllParameters();
    settle();
    QVERIFY(!_manager->parametersReady());
    QVERIFY(_server->reads().isEmpty());

    // Five timeouts send the re-request five times, the sixth gives up and completes the load.
    for (int timeout = 1; timeout <= 5; ++timeout) {
        QCOMPARE(_time.advanceToNextTimeoutOf(_manager), qint64(3000));
        settle();
        QCOMPARE(readIndices(), QVector<int>(timeout, 37).toList());
        QVERIFY(!_manager->parametersReady());
    }
    QCOMPARE(_time.advanceToNextTimeoutOf(_manager), qint64(3000));
    settle();
    QCOMPARE(readCountOfIndex(37), 5);
    QVERIFY(_manager->parametersReady());
    QVERIFY(_manager->missingParameters());
    QCOMPARE(missingSpy.count(), 1);
    QCOMPARE(missingSpy.first().first().toBool(), true);
    const QString app = QCoreApplication::applicationName();
    QCOMPARE(_fixture.feedback.messages,
             QStringList{QStringLiteral("%1 was unable to retrieve the full set of parameters from vehicle 7. This will cause %1 "
                                        "to be unable to display its full user interface. If you are using modified firmware, "
                                        "you may need to resolve any vehicle startup errors to resolve the issue. If you are "
                                        "using standard firmware, you may need to upgrade to a newer version to resolve the "
                                        "issue.").arg(app)});
    QVERIFY(!_manager->parameterExists(1, QStringLiteral("P0037")));
    QVERIFY(_manager->parameterExists(1, QStringLiteral("P0038")));
}

void TestParameterManager::reRequestBatchOfEleven()
{
    startVehicle();
    _server->addNumberedParams(100);
    QSet<int> lost;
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
    for (int i = 40; i < 51; ++i) {
        expected << i;
    }
    QCOMPARE(readIndices(), expected);

    // Each answer frees one place that the next missing index takes, until all have arrived.
    _server->setNeverSend({});
    QCOMPARE(_time.advanceToNextTimeoutOf(_manager), qint64(3000));
    settle();
    QVERIFY(_manager->parametersReady());
    QVERIFY(!_manager->missingParameters());
    const QList<int> second = readIndices().mid(11);
    QCOMPARE(second.count(), 30);
    QSet<int> secondSet(second.begin(), second.end());
    QCOMPARE(secondSet, lost);
}

void TestParameterManager::unrequestedBeforeListAnswer()
{
    startVehicle();
    _server->addNumberedParams(3);
    _server->addParam(QStringLiteral("BAT_V"), MAV_PARAM_TYPE_REAL32, 12.5);
    _server->setAnswerListRequests(false);
    QSignalSpy addedSpy(_manager, &ParameterManager::factAdded);

    _manager->refreshAllParameters();
    settle();
    _server->sendParam(3, 65535);
    settle();
    QVERIFY(!_manager->parameterExists(1, QStringLiteral("BAT_V")));
    QCOMPARE(addedSpy.count(), 0);

    for (int i = 0; i < 3; ++i) {
        _server->sendParam(i);
    }
    settle();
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

void TestParameterManager::hashCheckOnlyDroppedForPX4()
{
    QFETCH(int, autopilot);
    QFETCH(bool, stored);
    startVehicle(static_cast<MAV_AUTOPILOT>(autopilot));
    _server->addNumberedParams(2);
    loadAll();
    // The hash is announced outside the indexed list.
    mavlink_message_t message;
    char paramId[16] = {'_', 'H', 'A', 'S', 'H', '_', 'C', 'H', 'E', 'C', 'K'};
    mavlink_msg_param_value_pack_chan(7, 1, MockVehiclePeer::kPackChannel, &message, paramId, 1.0f, MAV_PARAM_TYPE_UINT32, 2, 65535);
    _peer->sendMessage(message);
    _server->sendParam(1);
    QTRY_VERIFY(_valuesReceived >= 4);
    QCOMPARE(_manager->parameterExists(1, QStringLiteral("_HASH_CHECK")), stored);
}

void TestParameterManager::lookups()
{
    startVehicle();
    _server->addParam(QStringLiteral("ZED"), MAV_PARAM_TYPE_INT32, 1);
    _server->addParam(QStringLiteral("ALPHA"), MAV_PARAM_TYPE_INT32, 2);
    _server->addParam(QStringLiteral("alpha"), MAV_PARAM_TYPE_INT32, 3);
    loadAll();

    QCOMPARE(_manager->parameterNames(-1), (QStringList{QStringLiteral("ALPHA"), QStringLiteral("ZED"), QStringLiteral("alpha")}));
    QVERIFY(_manager->parameterExists(-1, QStringLiteral("ZED")));
    QVERIFY(_manager->parameterExists(1, QStringLiteral("ZED")));
    QVERIFY(_manager->parameterExists(-1, QStringLiteral("r.ZED")));        // unknown firmware version: prefix dropped
    QVERIFY(!_manager->parameterExists(-1, QStringLiteral("zed")));
    QVERIFY(!_manager->parameterExists(2, QStringLiteral("ZED")));
    QCOMPARE(_manager->getParameter(-1, QStringLiteral("alpha"))->rawValue().toInt(), 3);
    QCOMPARE(_manager->getParameter(-1, QStringLiteral("ZED")), _manager->getParameter(1, QStringLiteral("ZED")));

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
    std::memcpy(&value, &nine, sizeof(value));
    mavlink_msg_param_value_pack_chan(7, 1, MockVehiclePeer::kPackChannel, &message, paramId, value, MAV_PARAM_TYPE_INT32, 3, 0);
    _peer->sendMessage(message);
    QTRY_COMPARE(zed->rawValue().toInt(), 9);
    QCOMPARE(addedSpy.count(), 0);
    QCOMPARE(changedSpy.count(), 1);
}

void TestParameterManager::defaultComponentGrace()
{
    startVehicle(MAV_AUTOPILOT_PX4, 100);
    _server->addNumberedParams(4);
    _manager->refreshAllParameters();
    settle();
    QVERIFY(_manager->parameterExists(100, QStringLiteral("P0000")));
    QVERIFY(!_manager->parametersReady());
    QVERIFY(_manager->waitingParamTimerForTesting()->isActive());   // still waiting for the default component

    QCOMPARE(_time.advanceToNextTimeoutOf(_manager), qint64(3000));           // grace period
    QVERIFY(_manager->waitingParamTimerForTesting()->isActive());
    QCOMPARE(_time.advanceToNextTimeoutOf(_manager), qint64(3000));           // grace over: load stays incomplete
    QVERIFY(!_manager->waitingParamTimerForTesting()->isActive());
    QVERIFY(!_manager->parametersReady());

    // The default component's first parameter completes the load.
    mavlink_message_t message;
    char paramId[16] = {'S', 'Y', 'S'};
    mavlink_msg_param_value_pack_chan(7, 1, MockVehiclePeer::kPackChannel, &message, paramId, 0.0f, MAV_PARAM_TYPE_INT32, 1, 0);
    _peer->sendMessage(message);
    QTRY_VERIFY(_manager->parametersReady());
    QVERIFY(!_manager->missingParameters());
}

void TestParameterManager::highLatencyLinkReadyAtOnce()
{
    quint16 port = 0;
    SharedLinkInterfacePtr highLatency = _fixture.addUdpLink(QStringLiteral("Satcom"), &port, true);
    QVERIFY(highLatency);
    _link->disconnect();
    _port = port;
    startVehicle();
    _server->addNumberedParams(2);
    QSignalSpy readySpy(_manager, &ParameterManager::parametersReadyChanged);
    QSignalSpy missingSpy(_manager, &ParameterManager::missingParametersChanged);
    _manager->refreshAllParameters();
    QCOMPARE(readySpy.count(), 1);
    QCOMPARE(missingSpy.count(), 1);
    QVERIFY(_manager->missingParameters());
    settle();
    // The request still goes out: once from the vehicle's connect sequence (which reaches its
    // parameter step at once on a high-latency link) and once from here.
    QCOMPARE(_server->listRequests(), 2);
    QVERIFY(_manager->parameterExists(1, QStringLiteral("P0001")));
}

void TestParameterManager::reloadAfterInitialLoad()
{
    startVehicle();
    _server->addNumberedParams(50);
    loadAll();
    QSignalSpy readySpy(_manager, &ParameterManager::parametersReadyChanged);
    _server->setNeverSend({7});
    _manager->refreshAllParameters(1);
    QVERIFY(!_manager->initialRequestTimerForTesting()->isActive());   // no list guard after the initial load
    settle();
    QCOMPARE(_server->listRequests(), 2);
    QCOMPARE(_time.advanceToNextTimeoutOf(_manager), qint64(3000));
    settle();
    QCOMPARE(readIndices(), QList<int>{7});                           // the re-armed index is re-requested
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

void TestParameterManager::typeConversions()
{
    QFETCH(int, factType);
    QFETCH(int, mavType);
    QCOMPARE(int(ParameterManager::factTypeToMavType(static_cast<FactMetaData::ValueType_t>(factType))), mavType);
    QCOMPARE(int(ParameterManager::mavTypeToFactType(static_cast<MAV_PARAM_TYPE>(mavType))), factType);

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
    QTest::newRow("uint8 200")  << int(MAV_PARAM_TYPE_UINT8)  << QVariant(200)   << int(MAV_PARAM_TYPE_UINT8)  << QByteArray::fromHex("c8000000");
    QTest::newRow("int8 -3")    << int(MAV_PARAM_TYPE_INT8)   << QVariant(-3)    << int(MAV_PARAM_TYPE_INT8)   << QByteArray::fromHex("fd000000");
    QTest::newRow("uint16")     << int(MAV_PARAM_TYPE_UINT16) << QVariant(40000) << int(MAV_PARAM_TYPE_UINT16) << QByteArray::fromHex("409c0000");
    QTest::newRow("int16 -2")   << int(MAV_PARAM_TYPE_INT16)  << QVariant(-2)    << int(MAV_PARAM_TYPE_INT16)  << QByteArray::fromHex("feff0000");
    QTest::newRow("uint32")     << int(MAV_PARAM_TYPE_UINT32) << QVariant(4000000000u) << int(MAV_PARAM_TYPE_UINT32) << QByteArray::fromHex("00286bee");
    QTest::newRow("int32 -1")   << int(MAV_PARAM_TYPE_INT32)  << QVariant(-1)    << int(MAV_PARAM_TYPE_INT32)  << QByteArray::fromHex("ffffffff");
    QTest::newRow("float 1.5")  << int(MAV_PARAM_TYPE_REAL32) << QVariant(1.5)   << int(MAV_PARAM_TYPE_REAL32) << QByteArray::fromHex("0000c03f");
    // A Double's value goes out as the IEEE single its param_type announces.
    QTest::newRow("double 2.5") << int(MAV_PARAM_TYPE_REAL64) << QVariant(2.5)   << int(MAV_PARAM_TYPE_REAL32) << QByteArray::fromHex("00002040");
}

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
    _server->addParam(QStringLiteral("LONG_NAME_16CHRS"), static_cast<MAV_PARAM_TYPE>(mavType), 0);
    _server->setEchoWrites(false);
    loadAll();

    Fact* fact = _manager->getParameter(1, QStringLiteral("LONG_NAME_16CHRS"));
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

void TestParameterManager::unsupportedWriteTypePacksInt32()
{
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("Unsupported fact falue type 6")));
    const ParameterManager::ParamSetEncoding encoding =
        ParameterManager::encodeParamSetValue(FactMetaData::valueTypeUint64, QVariant(qulonglong(7)));
    QCOMPARE(int(encoding.paramType), int(MAV_PARAM_TYPE_UINT64));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(encoding.bytes), 4), QByteArray::fromHex("07000000"));
}

void TestParameterManager::writeEchoEndsWrite()
{
    startVehicle();
    _server->addNumberedParams(3);
    loadAll();
    QSignalSpy pendingSpy(_manager, &ParameterManager::pendingWritesChanged);
    QSignalSpy progressSpy(_manager, &ParameterManager::loadProgressChanged);

    _server->setEchoWrites(false);
    _manager->getParameter(1, QStringLiteral("P0000"))->setRawValue(100);
    _manager->getParameter(1, QStringLiteral("P0001"))->setRawValue(101);
    _manager->getParameter(1, QStringLiteral("P0002"))->setRawValue(102);
    settle();
    QVERIFY(_manager->pendingWrites());
    QCOMPARE(pendingSpy.last().first().toBool(), true);

    _server->sendParam(0);
    _server->sendParam(1);
    settle();
    QCOMPARE(_manager->loadProgress(), 0.5);                        // max(3 - 1, 1) / (3 + 1)
    _server->sendParam(2);
    settle();
    QVERIFY(!_manager->pendingWrites());
    QCOMPARE(pendingSpy.last().first().toBool(), false);
    QCOMPARE(_manager->loadProgress(), 0.0);
    QList<float> progress;
    for (const QList<QVariant>& emitted : progressSpy) {
        progress << emitted.first().toFloat();
    }
    // One write, two, three (none echoed), two echoed, all echoed.
    QCOMPARE(progress, (QList<float>{1.0f / 2.0f, 1.0f / 3.0f, 1.0f / 4.0f, 2.0f / 4.0f, 0.0f}));
    QCOMPARE(_manager->getParameter(1, QStringLiteral("P0002"))->rawValue().toInt(), 102);
    QVERIFY(_fixture.feedback.messages.isEmpty());
    QVERIFY(!_manager->waitingParamTimerForTesting()->isActive());
    QCOMPARE(_server->sets().count(), 3);
}

void TestParameterManager::refusedValueIsReported()
{
    startVehicle();
    _server->addNumberedParams(2);
    // The vehicle clamps values above 50.
    _server->setWriteFilter([](const MockParamServer::Param&, uint8_t bytes[4]) {
        qint32 value;
        std::memcpy(&value, bytes, sizeof(value));
        value = qMin(value, 50);
        std::memcpy(bytes, &value, sizeof(value));
    });
    loadAll();
    Fact* fact = _manager->getParameter(1, QStringLiteral("P0001"));
    fact->setRawValue(40);
    settle();
    QVERIFY(_fixture.feedback.messages.isEmpty());
    QCOMPARE(fact->rawValue().toInt(), 40);

    fact->setRawValue(80);
    settle();
    QVERIFY(!_manager->pendingWrites());
    QCOMPARE(fact->rawValue().toInt(), 50);
    QCOMPARE(_fixture.feedback.messages,
             QStringList{QStringLiteral("Parameter write not accepted as sent: veh:7 comp:1 param:P0001 sent:80 vehicle value:50")});
    QCOMPARE(_server->sets().count(), 2);                           // no write of the vehicle's value back
}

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
    QCOMPARE(_server->sets().count(), 2);

    // The echo of 9 arrives while 10 is still on its way: the write goes on.
    mavlink_message_t message;
    char paramId[16] = {'P', '0', '0', '0', '0'};
    float value;
    const qint32 nine = 9;
    std::memcpy(&value, &nine, sizeof(value));
    mavlink_msg_param_value_pack_chan(7, 1, MockVehiclePeer::kPackChannel, &message, paramId, value, MAV_PARAM_TYPE_INT32, 1, 0);
    _peer->sendMessage(message);
    settle();
    QVERIFY(_manager->pendingWrites());
    QCOMPARE(fact->rawValue().toInt(), 10);

    _server->sendParam(0);                                          // the vehicle holds 10
    settle();
    QVERIFY(!_manager->pendingWrites());
    QCOMPARE(fact->rawValue().toInt(), 10);
    QVERIFY(_fixture.feedback.messages.isEmpty());
}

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
    while (_fixture.feedback.messages.isEmpty() && now < 60000) {
        const qint64 moved = _time.advanceToNextTimeoutOf(_manager);
        QVERIFY(moved >= 0);
        now += moved;
        const int before = _server->sets().count();
        settle();
        if (_server->sets().count() > before) {
            sendTimes << now;
        }
    }
    QCOMPARE(sendTimes, (QList<qint64>{0, 3000, 6000, 9000, 12000, 15000}));
    QCOMPARE(now, qint64(18000));
    QCOMPARE(_fixture.feedback.messages, QStringList{QStringLiteral("Parameter write failed: veh:7 comp:1 param:P0002")});
    QCOMPARE(fact->rawValue().toInt(), 2);                          // the vehicle's value again
    QCOMPARE(_server->sets().count(), 6);
    QVERIFY(!_manager->pendingWrites());
    // pendingWritesChanged(false) follows on the next progress update.
    _manager->refreshParameter(1, QStringLiteral("P0000"));
    QCOMPARE(pendingSpy.last().first().toBool(), false);
}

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

    _manager->refreshParametersPrefix(-1, QStringLiteral("CAL_"));
    settle();
    const QList<mavlink_param_request_read_t> reads = _server->reads();
    QCOMPARE(reads.count(), 2);
    QCOMPARE(QByteArray(reads[0].param_id), QByteArray("CAL_A"));
    QCOMPARE(QByteArray(reads[1].param_id), QByteArray("CAL_B"));
    QCOMPARE(int(reads[0].param_index), -1);
    QCOMPARE(int(reads[0].target_component), 1);
    QVERIFY(!_manager->waitingParamTimerForTesting()->isActive()); // answered
    QCOMPARE(_manager->loadProgress(), 0.0);
}

void TestParameterManager::readByNameFails()
{
    startVehicle();
    _server->addNumberedParams(2);
    loadAll();
    _server->setAnswerReads(false);
    _manager->refreshParameter(-1, QStringLiteral("P0001"));
    runUntil([this] { return !_fixture.feedback.messages.isEmpty(); });
    QCOMPARE(_server->readRequests(), 6);
    QCOMPARE(_fixture.feedback.messages, QStringList{QStringLiteral("Parameter read failed: veh:7 comp:1 param:P0001")});
}

void TestParameterManager::noPrimaryLinkKeepsRetryBudget()
{
    startVehicle();
    _server->addNumberedParams(20);
    _server->setNeverSend({5});
    _manager->refreshAllParameters();
    settle();
    QCOMPARE(_time.advanceToNextTimeoutOf(_manager), qint64(3000));
    settle();
    QCOMPARE(readCountOfIndex(5), 1);

    dropPrimaryLink();
    for (int i = 0; i < 10; ++i) {
        QCOMPARE(_time.advanceToNextTimeoutOf(_manager), qint64(3000));
    }
    QVERIFY(!_manager->parametersReady());

    // A new link: the re-requests go on with the retries that were left.
    newLinkAndPeer();
    _server->addNumberedParams(20);
    _server->setNeverSend({5});
    _peer->sendHeartbeat();
    QTRY_VERIFY(!_vehicle->vehicleLinkManager()->primaryLink().expired());
    runUntil([this] { return _manager->parametersReady(); });
    QCOMPARE(readCountOfIndex(5), 4);                               // 5 in all
    QVERIFY(_manager->parametersReady());
    QVERIFY(_manager->missingParameters());
}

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
    QVERIFY(_fixture.feedback.messages.isEmpty());                  // no retry was used up

    newLinkAndPeer();
    _server->addNumberedParams(10);
    _peer->sendHeartbeat();
    QTRY_VERIFY(!_vehicle->vehicleLinkManager()->primaryLink().expired());
    runUntil([this] { return _manager->parametersReady(); });
    QVERIFY(_manager->parametersReady());
    QCOMPARE(_server->listRequests(), 1);
    QVERIFY(_fixture.feedback.messages.isEmpty());
}

void TestParameterManager::dropPrimaryLink()
{
    // The link goes away while the vehicle is kept (as while another link is being taken up).
    _vehicle->vehicleLinkManager()->blockSignals(true);
    _link->disconnect();
    QTRY_VERIFY(_vehicle->vehicleLinkManager()->primaryLink().expired());
    _vehicle->vehicleLinkManager()->blockSignals(false);
}

void TestParameterManager::newLinkAndPeer()
{
    delete _server;
    delete _peer;
    quint16 port = 0;
    _secondLink = _fixture.addUdpLink(QStringLiteral("Second"), &port);
    QVERIFY(_secondLink);
    attachPeer(port, MAV_AUTOPILOT_PX4);
    _server = new MockParamServer(_peer);
}

QTEST_GUILESS_MAIN(TestParameterManager)
#include "tst_ParameterManager.moc"
