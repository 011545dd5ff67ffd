/*
 * Follows calibration runs from startCalibration() to calibrationFinished and checks what reached
 * the vehicle. _connect() sets up the compass parameters, connects, and starts a raw IMU stream
 * whose samples come from _held. _start() closes the loop: the worker's text messages turn _held
 * to its next side, which changes the samples the worker sees. A test sets _held to a special case
 * between these two calls, then reads the outcome from the peer's and the parameter server's logs.
 * The orientation and fit tests need no vehicle and call CalWorkerThread directly.
 */
#include "APMCompassCal.h"
#include "CalibrationTestSupport.h"
#include "FakeVehicleAccess.h"
#include "MockParamServer.h"
#include "MockVehiclePeer.h"
#include "ParameterManager.h"
#include "PlanTestVehicle.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

// The ground-side compass calibration: the orientation and fit rules on their own, whole runs
// against a scripted ArduPilot vehicle that streams RAW_IMU from a field sphere while it is
// held on one side after another (the worker's clock is virtual, so six sides take seconds).
using namespace CalibrationTest;

namespace {

QString paramName(const mavlink_param_set_t& set)
{
    // A parameter name of 16 characters has no terminator in the message. The 16-byte copy adds
    // one, and reading it as a C string drops the zero padding of shorter names.
    return QString::fromLatin1(QByteArray(set.param_id, 16).constData());
}

} // namespace

class tst_APMCompassCal : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void orientation_data();
    void orientation();
    void sphereFit_data();
    void sphereFit();

    void sixSides();
    void implausibleFitSendsNothing();
    void cancelDuringStillnessWait();
    void destroyedMidRunRestores();

private:
    bool _connect();
    void _start(APMCompassCal& cal, VirtualWorkerClock& clock, QStringList& texts);
    /// The last value written to each parameter.
    QMap<QString, float> _writes() const;
    QList<mavlink_command_long_t> _commands(uint16_t id) const;
    QList<mavlink_request_data_stream_t> _streamRequests() const;
    /// The raw-sensor stream was last asked for at 2 Hz (the requests go out on the vehicle's clock).
    bool _backToTwoHertz();

    VehicleTestFixture                  _fixture;
    std::unique_ptr<FakeVehicleAccess>  _access;
    std::unique_ptr<PlanTestVehicle>    _scripted;
    Vehicle*                            _vehicle = nullptr;
    // Shared by the stream's callback, which takes samples from it, and the text handler in
    // _start(), which turns it.
    HeldVehicle                         _held;
};

void tst_APMCompassCal::init()
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    _fixture.setUp();
    _access.reset(new FakeVehicleAccess);
    _held = HeldVehicle();
    // Centre, radius and number of points of the simulated field. sixSides() expects the centre
    // back with its signs reversed.
    _held.points = spherePoints(QVector3D(10, -20, 30), 300, 240);
}

void tst_APMCompassCal::cleanup()
{
    // The stream's callback uses _held of this object, so it is stopped before anything is taken
    // down. The orientation and fit tests never connect, which leaves _scripted null here.
    if (_scripted && _scripted->peer()) {
        _scripted->peer()->stopRawImuStream();
    }
    _vehicle = nullptr;
    _access.reset();
    // Built on the fixture and its clock, so it goes before the fixture is torn down.
    _scripted.reset();
    _fixture.tearDown();
}

bool tst_APMCompassCal::_connect()
{
    // Cached parameter files go first, so that values kept from an earlier run cannot take the
    // place of those added below.
    QDir cacheDir(ParameterManager::parameterCacheDir());
    for (const QString& name : cacheDir.entryList(QDir::Files)) {
        cacheDir.remove(name);
    }
    _scripted.reset(new PlanTestVehicle(_fixture, _fixture.clock, MAV_AUTOPILOT_ARDUPILOTMEGA, MAV_TYPE_QUADROTOR, 1));
    MockParamServer* params = _scripted->params();
    params->setFloatValues(true);
    params->addParam(QStringLiteral("COMPASS_DEV_ID"), MAV_PARAM_TYPE_INT32, 97539);
    params->addParam(QStringLiteral("COMPASS_USE"), MAV_PARAM_TYPE_INT8, 1);
    // Three different values, none of them zero: the later checks can tell the axes apart, and a
    // restored offset from a zeroed one.
    params->addParam(QStringLiteral("COMPASS_OFS_X"), MAV_PARAM_TYPE_REAL32, 5.0);
    params->addParam(QStringLiteral("COMPASS_OFS_Y"), MAV_PARAM_TYPE_REAL32, 6.0);
    params->addParam(QStringLiteral("COMPASS_OFS_Z"), MAV_PARAM_TYPE_REAL32, 7.0);
    // A second compass slot without a device, and no third one.
    params->addParam(QStringLiteral("COMPASS_DEV_ID2"), MAV_PARAM_TYPE_INT32, 0);
    params->addParam(QStringLiteral("COMPASS_USE2"), MAV_PARAM_TYPE_INT8, 1);
    params->addParam(QStringLiteral("COMPASS_OFS2_X"), MAV_PARAM_TYPE_REAL32, 1.0);
    params->addParam(QStringLiteral("COMPASS_OFS2_Y"), MAV_PARAM_TYPE_REAL32, 2.0);
    params->addParam(QStringLiteral("COMPASS_OFS2_Z"), MAV_PARAM_TYPE_REAL32, 3.0);
    _vehicle = _scripted->connect();
    // The null check comes first because the wait uses the vehicle. A false return makes the
    // calling test stop at its QVERIFY.
    if (!_vehicle || !QTest::qWaitFor([this]() { return _vehicle->parameterManager()->parametersReady(); }, 30000)) {
        return false;
    }
    _access->useVehicle(_vehicle);
    // Drops the traffic of connecting, so the command and stream request checks see only what the
    // calibration sends.
    _scripted->peer()->clearReceived();
    _scripted->peer()->startRawImuStream(2, [this](int16_t acc[3], int16_t mag[3]) { _held.sample(acc, mag); });
    return true;
}

void tst_APMCompassCal::_start(APMCompassCal& cal, VirtualWorkerClock& clock, QStringList& texts)
{
    cal.setVehicle(_vehicle);
    // The virtual clock has to be in place before the start, or the worker would wait in real
    // time.
    cal.setTiming(clock.timing(&cal));
    connect(&cal, &APMCompassCal::vehicleTextMessage, this, [this, &texts](int, int, int, QString text) {
        texts.append(text);
        // Turned to the next side once the vehicle reports the held one done.
        if (_held.side < 5 && text == QStringLiteral("[cal] %1 side done, rotate to a different side")
                                          .arg(CalWorkerThread::sideName(_held.side))) {
            // Sides run from 0 to 5, so the last turn is from 4 to 5. Comparing with the name of
            // the side now held means a report about another side turns nothing.
            _held.side++;
        }
    });
    cal.startCalibration();
}

QMap<QString, float> tst_APMCompassCal::_writes() const
{
    QMap<QString, float> values;
    for (const mavlink_param_set_t& set : _scripted->params()->sets()) {
        // Later writes replace earlier ones: an offset zeroed at the start and then put back to 5
        // shows as 5. The tests therefore look for 0 during a run and for the old value after it.
        values[paramName(set)] = set.param_value;
    }
    return values;
}

QList<mavlink_command_long_t> tst_APMCompassCal::_commands(uint16_t id) const
{
    QList<mavlink_command_long_t> commands;
    for (const mavlink_message_t& message : _scripted->peer()->received(MAVLINK_MSG_ID_COMMAND_LONG)) {
        mavlink_command_long_t command;
        mavlink_msg_command_long_decode(&message, &command);
        if (command.command == id) {
            commands.append(command);
        }
    }
    return commands;
}

QList<mavlink_request_data_stream_t> tst_APMCompassCal::_streamRequests() const
{
    QList<mavlink_request_data_stream_t> requests;
    for (const mavlink_message_t& message : _scripted->peer()->received(MAVLINK_MSG_ID_REQUEST_DATA_STREAM)) {
        mavlink_request_data_stream_t request;
        mavlink_msg_request_data_stream_decode(&message, &request);
        if (request.req_stream_id == MAV_DATA_STREAM_RAW_SENSORS) {
            requests.append(request);
        }
    }
    return requests;
}

bool tst_APMCompassCal::_backToTwoHertz()
{
    return QTest::qWaitFor([this]() {
        // Stream requests go out on the fixture's clock, which stands still unless it is advanced,
        // so each poll moves it on by 100.
        _fixture.clock.advance(100);
        const QList<mavlink_request_data_stream_t> requests = _streamRequests();
        // Only the newest request counts, since a run may ask for another rate before it goes back
        // to 2.
        return !requests.isEmpty() && requests.last().req_message_rate == 2;
    }, 30000);
}

//-----------------------------------------------------------------------------

void tst_APMCompassCal::orientation_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("z");
    QTest::addColumn<QString>("side");
    // One axis must exceed 800 while the other two stay small: 801 with 199 passes, 900 with 250
    // does not, and exactly 800 is not enough. The sign picks the side, so x at 900 is "back" and
    // at -900 "front".
    QTest::newRow("back") << 900 << 150 << -150 << "back";
    QTest::newRow("front") << -900 << 0 << 0 << "front";
    QTest::newRow("left") << 0 << 801 << 199 << "left";
    QTest::newRow("right") << 10 << -1000 << 10 << "right";
    QTest::newRow("up") << 0 << 0 << 1000 << "up";
    QTest::newRow("down") << -199 << 0 << -900 << "down";
    QTest::newRow("tilted") << 900 << 250 << 0 << "error";
    QTest::newRow("at 800") << 800 << 0 << 0 << "error";
    QTest::newRow("weightless") << 0 << 0 << 0 << "error";
}

void tst_APMCompassCal::orientation()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, z);
    QFETCH(QString, side);
    QCOMPARE(CalWorkerThread::sideName(CalWorkerThread::orientationOf(x, y, z)), side);
}

void tst_APMCompassCal::sphereFit_data()
{
    QTest::addColumn<QVector<QVector3D>>("points");
    QTest::addColumn<bool>("plausible");
    QTest::newRow("field sphere") << spherePoints(QVector3D(10, -20, 30), 300, 240) << true;
    // The centre may lie further out than the radius: 900 against 450 is still accepted, while the
    // 3000 further down is not.
    QTest::newRow("large offsets") << spherePoints(QVector3D(-900, 400, 150), 450, 240) << true;
    QTest::newRow("radius too small") << spherePoints(QVector3D(10, -20, 30), 40, 240) << false;
    QTest::newRow("radius too large") << spherePoints(QVector3D(10, -20, 30), 2000, 240) << false;
    QTest::newRow("offsets too large") << spherePoints(QVector3D(3000, 0, 0), 300, 240) << false;
    // Only a cap of the sphere: the vehicle was hardly turned.
    QTest::newRow("not spread") << spherePoints(QVector3D(10, -20, 30), 300, 240).mid(0, 20) << false;
}

void tst_APMCompassCal::sphereFit()
{
    QFETCH(QVector<QVector3D>, points);
    QFETCH(bool, plausible);
    std::vector<float> x, y, z;
    for (const QVector3D& point : points) {
        x.push_back(point.x());
        y.push_back(point.y());
        z.push_back(point.z());
    }
    const CalWorkerThread::Fit fit = CalWorkerThread::sphereFit(x.data(), y.data(), z.data(), int(x.size()));
    // Returns the reason for a refusal; an empty string means the fit is accepted.
    const QString why = CalWorkerThread::implausibleFit(fit, x.data(), y.data(), z.data(), int(x.size()));
    QCOMPARE(why.isEmpty(), plausible);
    // The numbers are compared for this row only. The fit gives the sphere's centre itself, (10,
    // -20, 30), not the correction that is later sent to the vehicle.
    if (QByteArray(QTest::currentDataTag()) == "field sphere") {
        QVERIFY(std::fabs(fit.x - 10) < 0.05f);
        QVERIFY(std::fabs(fit.y + 20) < 0.05f);
        QVERIFY(std::fabs(fit.z - 30) < 0.05f);
        QVERIFY(std::fabs(fit.radius - 300) < 0.05f);
    }
}

//-----------------------------------------------------------------------------

void tst_APMCompassCal::sixSides()
{
    QVERIFY(_connect());
    APMCompassCal cal;
    VirtualWorkerClock clock;
    QStringList texts;
    // The spy is set up before the start, so that even a run that ends early is counted.
    QSignalSpy finished(&cal, &APMCompassCal::calibrationFinished);
    _start(cal, clock, texts);
    QVERIFY(cal.running());
    // The wait keeps the event loop turning, which delivers the samples and the text messages that
    // turn the vehicle from side to side.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
    QCOMPARE(finished.at(0).at(0).toInt(), int(CalWorkerThread::Succeeded));
    QVERIFY(!cal.running());

    QCOMPARE(texts.first(), QStringLiteral("[cal] calibration started: mag"));
    QVERIFY(texts.contains(QStringLiteral("[cal] pending: back front left right up down")));
    QVERIFY(texts.contains(QStringLiteral("[cal] back side calibration: progress <16>")));
    QVERIFY(texts.contains(QStringLiteral("[cal] progress <16>")));
    // Full progress has to be reported right before the closing message, with nothing in between.
    QCOMPARE(texts.at(texts.count() - 2), QStringLiteral("[cal] progress <100>"));
    QCOMPARE(texts.last(), QStringLiteral("[cal] calibration done: mag"));

    // One offsets command, for the compass with a device; the second slot is left alone.
    QTRY_COMPARE_WITH_TIMEOUT(_commands(MAV_CMD_PREFLIGHT_SET_SENSOR_OFFSETS).count(), 1, 30000);
    const mavlink_command_long_t offsets = _commands(MAV_CMD_PREFLIGHT_SET_SENSOR_OFFSETS).first();
    QCOMPARE(offsets.param1, 2.0f);
    // The offsets cancel the field's centre, so (10, -20, 30) must arrive as about (-10, 20, -30).
    // The tolerance is wider than in sphereFit() because the streamed samples are whole numbers.
    QVERIFY2(std::fabs(offsets.param2 + 10) < 1.0f, qPrintable(QString::number(double(offsets.param2))));
    QVERIFY2(std::fabs(offsets.param3 - 20) < 1.0f, qPrintable(QString::number(double(offsets.param3))));
    QVERIFY2(std::fabs(offsets.param4 + 30) < 1.0f, qPrintable(QString::number(double(offsets.param4))));
    const QMap<QString, float> writes = _writes();
    // The default of -1 tells "never written" from a written zero. After a success the last write
    // stays 0: the old 5 is not put back, and the new offsets travel in the command instead.
    QCOMPARE(writes.value(QStringLiteral("COMPASS_OFS_X"), -1), 0.0f);     // zeroed at the start
    QVERIFY(!writes.contains(QStringLiteral("COMPASS_OFS2_X")));
    QVERIFY(_backToTwoHertz());
}

void tst_APMCompassCal::implausibleFitSendsNothing()
{
    QVERIFY(_connect());
    _held.fixedField = true;        // the field never changes: no sphere to fit
    APMCompassCal cal;
    VirtualWorkerClock clock;
    QStringList texts;
    QSignalSpy finished(&cal, &APMCompassCal::calibrationFinished);
    _start(cal, clock, texts);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
    QCOMPARE(finished.at(0).at(0).toInt(), int(CalWorkerThread::Failed));
    bool error = false;
    for (const QString& text : texts) {
        error = error || text.startsWith(QStringLiteral("[cal] ERROR"));
    }
    QVERIFY(error);
    QVERIFY(!texts.contains(QStringLiteral("[cal] calibration done: mag")));
    // X and Y are compared without a wait of their own, which relies on Z being the last offset
    // put back.
    QTRY_COMPARE_WITH_TIMEOUT(_writes().value(QStringLiteral("COMPASS_OFS_Z")), 7.0f, 30000);
    QCOMPARE(_writes().value(QStringLiteral("COMPASS_OFS_X")), 5.0f);
    QCOMPARE(_writes().value(QStringLiteral("COMPASS_OFS_Y")), 6.0f);
    QVERIFY(_commands(MAV_CMD_PREFLIGHT_SET_SENSOR_OFFSETS).isEmpty());
}

void tst_APMCompassCal::cancelDuringStillnessWait()
{
    QVERIFY(_connect());
    _held.shaking = true;           // never still: the worker waits for stillness
    APMCompassCal cal;
    VirtualWorkerClock clock;
    QStringList texts;
    QSignalSpy finished(&cal, &APMCompassCal::calibrationFinished);
    _start(cal, clock, texts);
    QTRY_VERIFY_WITH_TIMEOUT(texts.contains(QStringLiteral("[cal] hold vehicle still on a pending side")), 30000);
    // Cancels only after the zero has reached the vehicle; before that, finding 5 again would not
    // prove a restore.
    QTRY_COMPARE_WITH_TIMEOUT(_writes().value(QStringLiteral("COMPASS_OFS_X"), -1), 0.0f, 30000);
    cal.cancelCalibration();
    // The message is there as soon as the call returns, while the finished signal and the
    // restoring writes are waited for.
    QCOMPARE(texts.last(), QStringLiteral("[cal] calibration cancelled"));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
    QCOMPARE(finished.at(0).at(0).toInt(), int(CalWorkerThread::Cancelled));
    QTRY_COMPARE_WITH_TIMEOUT(_writes().value(QStringLiteral("COMPASS_OFS_Z")), 7.0f, 30000);
    QCOMPARE(_writes().value(QStringLiteral("COMPASS_OFS_X")), 5.0f);
    // The slot without a device is neither zeroed nor restored.
    QVERIFY(!_writes().contains(QStringLiteral("COMPASS_OFS2_X")));
    QVERIFY(_commands(MAV_CMD_PREFLIGHT_SET_SENSOR_OFFSETS).isEmpty());
    QVERIFY(_backToTwoHertz());
}

void tst_APMCompassCal::destroyedMidRunRestores()
{
    QVERIFY(_connect());
    _held.shaking = true;
    VirtualWorkerClock clock;
    QStringList texts;
    {
        // The inner scope destroys the calibration while its worker still waits for stillness. The
        // clock and the list of texts are declared outside, so they outlive it.
        APMCompassCal cal;
        _start(cal, clock, texts);
        QTRY_COMPARE_WITH_TIMEOUT(_writes().value(QStringLiteral("COMPASS_OFS_Y"), -1), 0.0f, 30000);
    }
    // The old offsets must arrive although the object has gone and cancelCalibration() was never
    // called, so its destruction has to restore them.
    QTRY_COMPARE_WITH_TIMEOUT(_writes().value(QStringLiteral("COMPASS_OFS_Z")), 7.0f, 30000);
    QCOMPARE(_writes().value(QStringLiteral("COMPASS_OFS_X")), 5.0f);
    QCOMPARE(_writes().value(QStringLiteral("COMPASS_OFS_Y")), 6.0f);
    QVERIFY(_commands(MAV_CMD_PREFLIGHT_SET_SENSOR_OFFSETS).isEmpty());
}

QTEST_GUILESS_MAIN(tst_APMCompassCal)
#include "tst_APMCompassCal.moc"
