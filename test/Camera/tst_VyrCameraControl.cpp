/*
 * Drives a VyrCameraControl through a real Vehicle while a scripted camera on the same UDP link
 * answers its commands and parameter messages. Requests go from the control over the link to
 * _responder; the replies reach the vehicle, whose message signal feeds route(), and route()
 * decodes them and calls the control's handlers. Tests set the camera's answers first, then act on
 * the control, and let traffic settle with exchange() or advance() before they look at counters or
 * state. Most timing comes from the manual clock, so retry periods are stepped through and not
 * waited for. Qt warnings are collected in g_warnings, since some refusals are told apart by their
 * text.
 */
#include "AppSettings.h"
#include "CameraTestVehicle.h"
#include "Fact.h"
#include "FirmwarePlugin.h"
#include "LoopbackHttpServer.h"
#include "LinkInterface.h"
#include "MockCameraResponder.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"
#include "VyrCameraControl.h"
#include "VyrCameraFrameGrabber.h"
#include "VyrCameraManager.h"
#include "VyrCameraParamIO.h"
#include "VyrToolbox.h"

#include <QDir>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace {

// The component id the scripted camera sends from. Further controls made inside a test use this id
// plus 1, 2 or 3, or are local objects that route() does not know.
constexpr uint8_t kCameraId = 100;

// A Qt message handler is a plain function without a context pointer, so the record and the
// handler to go back to have to be globals.
QStringList g_warnings;
QtMessageHandler g_previousHandler = nullptr;

// Stores a warning as its category, a space and the text, which is why tests look for the text
// with endsWith() or contains(). Everything except debug output is passed on to the handler that
// was installed before.
void recordWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg) {
        g_warnings.append(QString::fromUtf8(context.category) + QLatin1Char(' ') + text);
    }
    if (g_previousHandler && type != QtDebugMsg) {
        g_previousHandler(type, context, text);
    }
}

/// The camera's settings as a test camera would declare them: Facts added with their I/O.
class SettingsCamera : public VyrCameraControl
{
public:
    using VyrCameraControl::VyrCameraControl;
    VyrCameraParamIO* addSetting(const QString& name, FactMetaData::ValueType_t type, bool writeOnly = false)
    {
        // The Fact is a child of the camera and the metadata a child of the Fact, so deleting the
        // camera in cleanup() frees both.
        auto* fact = new Fact(_compID, name, type, this);
        auto* meta = new FactMetaData(type, fact);
        meta->setWriteOnly(writeOnly);
        fact->setMetaData(meta);
        // The metadata, with its write-only flag, is complete before the Fact is handed over.
        // writeOnlyIsDoneAtOnce() expects the returned I/O object to be done straight away.
        return _addCameraParameter(fact);
    }
    int factChangedCalls = 0;
    // Counts the call and then lets the real handler run, so counting does not change the camera's
    // behaviour.
    void factChanged(Fact* fact) override { ++factChangedCalls; VyrCameraControl::factChanged(fact); }
};

// Takes no picture and notes the file name it was asked for. An empty name is noted too and counts
// as a grab.
class RecordingGrabber : public VyrCameraFrameGrabber
{
public:
    void grabImage(const QString& fileName) override { files.append(fileName); }
    QStringList files;
};

// Fills the head with NULs up to the 128 bytes of a parameter value field, and cuts a longer one
// to that size.
QByteArray bytes128(const QByteArray& head)
{
    return head.leftJustified(128, '\0', true);
}

// Copies the value as it lies in memory, which gives the little-endian order of the wire on a
// little-endian host.
template <typename T>
QByteArray le(T value)
{
    QByteArray out(int(sizeof(T)), '\0');
    std::memcpy(out.data(), &value, sizeof(T));
    return out;
}

} // namespace

/// The camera control and its parameter I/O against a scripted camera (component 100, a second
/// MockVehiclePeer on the vehicle's UDP link) that speaks the real bytes. Retry timings run on the
/// fixture's manual protocol clock.
class TestVyrCameraControl : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void valueCoding_data();
    void valueCoding();
    void unknownValueTypeIsIgnored();
    void writeSendsParamExtSet();
    void writeEndings_data();
    void writeEndings();
    void inProgressKeepsWriteAliveUpToLimit();
    void readRepeatsThenCountsAsDone();
    void forcedReadShowsUnchangedValue();
    void writeOnlyIsDoneAtOnce();

    void initialMode_data();
    void initialMode();
    void photoRefusedUntilCameraIsIdle();
    void takePhotoSendsModeValues_data();
    void takePhotoSendsModeValues();
    void captureStatusRetries();
    void failedCaptureStartRecoversThroughStatus();
    void videoRecordClock();
    void failedResetLeavesCameraUsable_data();
    void failedResetLeavesCameraUsable();
    void zoomLimits_data();
    void zoomLimits();
    void firmwareVersionText_data();
    void firmwareVersionText();
    void capacities_data();
    void capacities();
    void imageCounts();
    void timeLapseGrabsOneFramePerImage();
    void cacheNameIsNeverAPath_data();
    void cacheNameIsNeverAPath();
    void thermalAndPhotoSettings();
    void httpDefinitionIsTakenByVersion();

private:
    /// Creates the control through the firmware plugin (or a SettingsCamera) and runs init().
    VyrCameraControl* createCamera(uint32_t flags, bool settingsCamera = false);
    // Valid only after createCamera() was called with true for its second argument; the cast
    // itself checks nothing.
    SettingsCamera* settingsCamera() { return static_cast<SettingsCamera*>(_camera); }
    /// Moves protocol time in steps of at most 500 ms; after each step everything sent is
    /// answered and the answers have reached the vehicle.
    bool advance(qint64 msecs);
    /// Lets the camera answer what it was sent and waits until the vehicle has its replies.
    bool exchange();
    /// Commands of that id the camera has received.
    int  received(uint16_t command) const { return _responder->commands().commandCount(command); }
    mavlink_command_long_t last(uint16_t command) const;
    void route(const mavlink_message_t& message);

    // Owned by the test and deleted in cleanup(). It stays null until createCamera() or the HTTP
    // test sets it, and route() drops messages until then.
    VyrCameraControl* _camera = nullptr;
    VehicleTestFixture          _fixture;
    // Refers to the clock inside _fixture, so it has to be declared after it.
    ManualProtocolTimeSource&   _time = _fixture.clock;
    SharedLinkInterfacePtr      _link;
    quint16                     _port = 0;
    std::unique_ptr<MockVehiclePeer>    _autopilot;
    std::unique_ptr<MockVehiclePeer>    _cameraPeer;
    std::unique_ptr<MockCameraResponder> _responder;
    Vehicle*                    _vehicle = nullptr;
    std::unique_ptr<QTemporaryDir> _saveDir;
    int                         _routed = 0;
};

void TestVyrCameraControl::init()
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\nCameraControlLog.debug=false"));
    g_warnings.clear();
    // Installed before the vehicle connects, so warnings from the connection are recorded as well.
    g_previousHandler = qInstallMessageHandler(recordWarnings);
    _vehicle = CameraTestVehicle::connectAutopilot(_fixture, _saveDir, _link, _port, _autopilot);
    QVERIFY(_vehicle);
    // The control under test is the only one for the camera: the vehicle's camera manager, which
    // would make its own, does not see the camera.
    QVERIFY(disconnect(_vehicle, &Vehicle::mavlinkMessageReceived, _vehicle->cameraManager(), nullptr));
    // The camera shares system id 1 with the autopilot and differs from it by its component id.
    _cameraPeer.reset(new MockVehiclePeer(_port, 1, kCameraId, MAV_AUTOPILOT_INVALID, MAV_TYPE_CAMERA));
    _responder.reset(new MockCameraResponder(_cameraPeer.get()));
    // The link sends to the peers it has heard from: the camera introduces itself.
    QVERIFY(exchange());
    // Connected last, after the greeting has been exchanged. From here on route() is the way by
    // which camera messages reach the control.
    connect(_vehicle, &Vehicle::mavlinkMessageReceived, this, &TestVyrCameraControl::route);
}

// Runs after a failed test too, so any of the pointers may still be null. The camera goes while
// the vehicle it talks to exists, and the responder goes before the peer it was built on.
void TestVyrCameraControl::cleanup()
{
    // The grabber is a local object of its test and is already gone here, so the pointer to it
    // must not be used again.
    VyrCameraFrameGrabber::setInstance(nullptr);
    delete _camera;
    _camera = nullptr;
    _responder.reset();
    _vehicle = nullptr;
    _fixture.tearDown();
    _cameraPeer.reset();
    _autopilot.reset();
    _link.reset();
    _saveDir.reset();
    // Thermal and photo settings are kept in QSettings. Without this the values stored by one test
    // would be the starting values of the next.
    QSettings().clear();
    // Restored at the end, so that warnings given during the teardown are still recorded.
    qInstallMessageHandler(g_previousHandler);
    g_previousHandler = nullptr;
}

// Does the work of the disconnected camera manager: it decodes the message types that the control
// handles and passes them on. Messages from other components, such as the autopilot's heartbeats,
// stop at the id check.
void TestVyrCameraControl::route(const mavlink_message_t& message)
{
    ++_routed;
    if (!_camera || message.compid != kCameraId) {
        return;
    }
    switch (message.msgid) {
    case MAVLINK_MSG_ID_CAMERA_SETTINGS: {
        mavlink_camera_settings_t m; mavlink_msg_camera_settings_decode(&message, &m); _camera->handleSettings(m); break;
    }
    case MAVLINK_MSG_ID_CAMERA_CAPTURE_STATUS: {
        mavlink_camera_capture_status_t m; mavlink_msg_camera_capture_status_decode(&message, &m); _camera->handleCaptureStatus(m); break;
    }
    case MAVLINK_MSG_ID_STORAGE_INFORMATION: {
        mavlink_storage_information_t m; mavlink_msg_storage_information_decode(&message, &m); _camera->handleStorageInfo(m); break;
    }
    case MAVLINK_MSG_ID_BATTERY_STATUS: {
        mavlink_battery_status_t m; mavlink_msg_battery_status_decode(&message, &m); _camera->handleBatteryStatus(m); break;
    }
    case MAVLINK_MSG_ID_CAMERA_IMAGE_CAPTURED: {
        mavlink_camera_image_captured_t m; mavlink_msg_camera_image_captured_decode(&message, &m); _camera->handleImageCaptured(m); break;
    }
    case MAVLINK_MSG_ID_PARAM_EXT_ACK: {
        mavlink_param_ext_ack_t m; mavlink_msg_param_ext_ack_decode(&message, &m); _camera->handleParamAck(m); break;
    }
    case MAVLINK_MSG_ID_PARAM_EXT_VALUE: {
        mavlink_param_ext_value_t m; mavlink_msg_param_ext_value_decode(&message, &m); _camera->handleParamValue(m); break;
    }
    default:
        break;
    }
}

bool TestVyrCameraControl::exchange()
{
    return CameraTestVehicle::exchange(_fixture, _vehicle, *_cameraPeer, *_autopilot);
}

bool TestVyrCameraControl::advance(qint64 msecs)
{
    while (msecs > 0) {
        // Small steps let a timer fire and its answer arrive before later timers are due. A call
        // with 2750 is made of five steps of 500 ms and one of 250 ms.
        const qint64 step = qMin<qint64>(msecs, 500);
        _time.advance(step);
        msecs -= step;
        mavlink_message_t autopilot;
        // A heartbeat goes out with each step, so the vehicle keeps hearing from its autopilot
        // however far the clock is moved.
        mavlink_msg_heartbeat_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &autopilot, MAV_TYPE_QUADROTOR,
                                        MAV_AUTOPILOT_PX4, 0, 0, MAV_STATE_STANDBY);
        if (!_fixture.deliverToVehicle(_vehicle, *_autopilot, {autopilot}, 30000) || !exchange()) {
            return false;
        }
    }
    return true;
}

// Goes through the whole list and keeps the latest match. If the command was not received the
// result is all zeros, which can look like a real parameter of 0, so check received() first.
mavlink_command_long_t TestVyrCameraControl::last(uint16_t command) const
{
    mavlink_command_long_t found{};
    for (const mavlink_command_long_t& c : _responder->commands().commands()) {
        if (c.command == command) {
            found = c;
        }
    }
    return found;
}

// Sets up what the camera says about itself and creates the control from it. The caller runs
// init(), which lets the parameter tests do without the requests that init() starts.
VyrCameraControl* TestVyrCameraControl::createCamera(uint32_t flags, bool withSettings)
{
    _responder->setInfo(flags, "Vendor", "Model");
    // The mode in the camera's settings agrees with the one the control picks by itself, video
    // before photo. Otherwise the first CAMERA_SETTINGS reply would change the mode under the
    // test.
    _responder->settings.mode_id = (flags & CAMERA_CAP_FLAGS_CAPTURE_VIDEO) ? CAMERA_MODE_VIDEO : CAMERA_MODE_IMAGE;
    if (withSettings) {
        // No parent is given, so cleanup() has to delete the control.
        _camera = new SettingsCamera(&_responder->info, _vehicle, kCameraId, nullptr);
    } else {
        _camera = _vehicle->firmwarePlugin()->createCameraControl(&_responder->info, _vehicle, kCameraId, nullptr);
    }
    return _camera;
}

// ---- Parameter I/O -------------------------------------------------------------------------

void TestVyrCameraControl::valueCoding_data()
{
    QTest::addColumn<int>("factType");
    QTest::addColumn<int>("mavType");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("wire");

    QTest::newRow("INT64 -1") << int(FactMetaData::valueTypeInt64) << int(MAV_PARAM_EXT_TYPE_INT64)
                              << QVariant(qlonglong(-1)) << le<qint64>(-1);
    // The largest 64-bit value has no exact double, so it would come back changed if the coding
    // went through floating point.
    QTest::newRow("UINT64 max") << int(FactMetaData::valueTypeUint64) << int(MAV_PARAM_EXT_TYPE_UINT64)
                                << QVariant(qulonglong(std::numeric_limits<quint64>::max())) << le<quint64>(std::numeric_limits<quint64>::max());
    QTest::newRow("INT8 0xFF") << int(FactMetaData::valueTypeInt8) << int(MAV_PARAM_EXT_TYPE_INT8)
                               << QVariant(-1) << QByteArray("\xFF", 1);
    // 200 is the byte C8. Read as a signed byte it would be -56, so the row shows that the
    // unsigned type is respected.
    QTest::newRow("UINT8 200") << int(FactMetaData::valueTypeUint8) << int(MAV_PARAM_EXT_TYPE_UINT8)
                               << QVariant(200) << QByteArray("\xC8", 1);
    QTest::newRow("INT16 -2") << int(FactMetaData::valueTypeInt16) << int(MAV_PARAM_EXT_TYPE_INT16)
                              << QVariant(-2) << le<qint16>(-2);
    // 4000000000 is above 2147483647, the largest signed 32-bit value, and would turn negative if
    // it were handled as an int.
    QTest::newRow("UINT32") << int(FactMetaData::valueTypeUint32) << int(MAV_PARAM_EXT_TYPE_UINT32)
                            << QVariant(uint(4000000000u)) << le<quint32>(4000000000u);
    QTest::newRow("REAL32 1.5") << int(FactMetaData::valueTypeFloat) << int(MAV_PARAM_EXT_TYPE_REAL32)
                                << QVariant(1.5f) << le<float>(1.5f);
    QTest::newRow("REAL64") << int(FactMetaData::valueTypeDouble) << int(MAV_PARAM_EXT_TYPE_REAL64)
                            << QVariant(-0.25) << le<double>(-0.25);
    QTest::newRow("CUSTOM abc") << int(FactMetaData::valueTypeString) << int(MAV_PARAM_EXT_TYPE_CUSTOM)
                                << QVariant(QByteArray("abc")) << QByteArray("abc");
    // Booleans have no wire type of their own and travel as UINT8, so the value comes back as the
    // number 1.
    QTest::newRow("Bool as UINT8") << int(FactMetaData::valueTypeBool) << int(MAV_PARAM_EXT_TYPE_UINT8)
                                   << QVariant(1) << QByteArray("\x01", 1);
}

void TestVyrCameraControl::valueCoding()
{
    QFETCH(int, factType);
    QFETCH(int, mavType);
    QFETCH(QVariant, value);
    QFETCH(QByteArray, wire);

    QCOMPARE(VyrCameraParamIO::mavTypeFor(static_cast<FactMetaData::ValueType_t>(factType)), mavType);
    const QByteArray encoded = VyrCameraParamIO::encodeValue(value, mavType);
    // The encoded value must fill the whole field: one byte for INT8 is followed by 127 NULs.
    QCOMPARE(encoded, bytes128(wire));
    const QVariant decoded = VyrCameraParamIO::decodeValue(encoded.constData(), mavType);
    // The text is compared because the decoded QVariant may have another type than the one in the
    // row.
    QCOMPARE(decoded.toString(), value.toString());
    if (mavType == MAV_PARAM_EXT_TYPE_INT64) {
        QCOMPARE(decoded.toLongLong(), qlonglong(-1));
    }
}

// 42 is not a parameter type, so the bytes cannot be read. The setting has to keep its value, yet
// the answer must still end the wait for it, or one such setting would hold up the whole camera.
void TestVyrCameraControl::unknownValueTypeIsIgnored()
{
    createCamera(CAMERA_CAP_FLAGS_CAPTURE_IMAGE, true);
    VyrCameraParamIO* io = settingsCamera()->addSetting(QStringLiteral("CAM_EV"), FactMetaData::valueTypeInt32);
    // Stores the value as one that came from the camera and sends nothing. setRawValue() is the
    // way of a user's change and starts a write.
    io->fact()->_containerSetRawValue(5);
    QVERIFY(!VyrCameraParamIO::decodeValue(bytes128("\x01").constData(), 42).isValid());

    // The bytes are zeros, so if they were decoded in spite of the type, the 5 would visibly
    // become 0.
    _responder->sendParamValue(QStringLiteral("CAM_EV"), bytes128(le<qint32>(0)), 42);
    QVERIFY(exchange());
    QCOMPARE(io->fact()->rawValue().toInt(), 5);
    QVERIFY(io->done());
    // A custom text ends at its first NUL.
    QCOMPARE(VyrCameraParamIO::decodeValue(bytes128(QByteArray("ab\0cd", 5)).constData(), MAV_PARAM_EXT_TYPE_CUSTOM).toByteArray(),
             QByteArray("ab"));
}

void TestVyrCameraControl::writeSendsParamExtSet()
{
    createCamera(CAMERA_CAP_FLAGS_CAPTURE_IMAGE, true);
    // The name has 22 characters and param_id holds 16, so "CAM_SHUTTER_SPEE" goes out without a
    // closing NUL. That is why the test reads exactly 16 bytes.
    VyrCameraParamIO* io = settingsCamera()->addSetting(QStringLiteral("CAM_SHUTTER_SPEED_LONG"), FactMetaData::valueTypeFloat);
    io->fact()->setRawValue(1.5f);
    QVERIFY(exchange());
    QCOMPARE(_responder->paramSets(), 1);
    const mavlink_param_ext_set_t set = _responder->receivedSets().first();
    QCOMPARE(int(set.param_type), int(MAV_PARAM_EXT_TYPE_REAL32));
    QCOMPARE(QByteArray(set.param_value, 128), bytes128(le<float>(1.5f)));
    QCOMPARE(QByteArray(set.param_id, 16), QByteArray("CAM_SHUTTER_SPEE"));
    QCOMPARE(int(set.target_system), 1);
    QCOMPARE(int(set.target_component), int(kCameraId));
    const mavlink_message_t frame = _cameraPeer->received(MAVLINK_MSG_ID_PARAM_EXT_SET).first();
    // The frame has to carry the ground station's own ids as sender, 255 and the mission planner
    // component, while the target is the camera.
    QCOMPARE(int(frame.compid), int(MAV_COMP_ID_MISSIONPLANNER));
    QCOMPARE(int(frame.sysid), 255);
    // Accepted (the acknowledgement names the setting by its first 16 bytes): no repeat.
    QVERIFY(advance(10000));
    QCOMPARE(_responder->paramSets(), 1);
    // The cut name in the acknowledgement must still lead to the setting with the long name; a
    // lookup by the full name would log this warning.
    QVERIFY(!g_warnings.join(QLatin1Char('\n')).contains(QStringLiteral("unknown param")));
}

void TestVyrCameraControl::writeEndings_data()
{
    QTest::addColumn<int>("script");
    QTest::addColumn<int>("sets");
    QTest::addColumn<bool>("readBack");

    // The first send and three repeats make four. After that the write is given up and the camera
    // is asked for the value it has.
    QTest::newRow("silence: four sends, then read back") << int(MockCameraResponder::ParamSilent) << 4 << true;
    // A failure counts, and so does the silence before the next send: two sends.
    QTest::newRow("failed, then read back")              << int(MockCameraResponder::ParamFail)   << 2 << true;
    QTest::newRow("unsupported: camera value at once")   << int(MockCameraResponder::ParamUnsupported) << 1 << false;
}

void TestVyrCameraControl::writeEndings()
{
    QFETCH(int, script);
    QFETCH(int, sets);
    QFETCH(bool, readBack);

    createCamera(CAMERA_CAP_FLAGS_CAPTURE_IMAGE, true);
    VyrCameraParamIO* io = settingsCamera()->addSetting(QStringLiteral("CAM_ISO"), FactMetaData::valueTypeUint32);
    // The camera and the Fact both start at 100, so a Fact at 100 in the end shows that 1600 was
    // taken back.
    _responder->setParam(QStringLiteral("CAM_ISO"), bytes128(le<quint32>(100)), MAV_PARAM_EXT_TYPE_UINT32);
    io->fact()->_containerSetRawValue(100u);
    _responder->setParamScript(static_cast<MockCameraResponder::ParamScript>(script));
    // Drops the messages of the setup, so the count at the end belongs to this write.
    _fixture.feedback.clear();

    io->fact()->setRawValue(1600u);
    QVERIFY(exchange());
    // Six retry periods leave room for the longest row: four sends and the read that follows.
    for (int i = 0; i < 6; ++i) {
        QVERIFY(advance(VyrCameraParamIO::kWriteRetryMSecs));
    }
    QCOMPARE(_responder->paramSets(), sets);
    QCOMPARE(_responder->paramReads() > 0, readBack);
    // The Fact never keeps a value the camera did not take.
    QCOMPARE(io->fact()->rawValue().toUInt(), 100u);
    // The user is told once when the write fails and the value has to be read back, and is not
    // told when the camera does not support it.
    QCOMPARE(_fixture.feedback.messages.count(), readBack ? 1 : 0);
}

void TestVyrCameraControl::inProgressKeepsWriteAliveUpToLimit()
{
    createCamera(CAMERA_CAP_FLAGS_CAPTURE_IMAGE, true);
    VyrCameraParamIO* io = settingsCamera()->addSetting(QStringLiteral("CAM_WBMODE"), FactMetaData::valueTypeUint8);
    _responder->setParam(QStringLiteral("CAM_WBMODE"), bytes128(QByteArray("\x02", 1)), MAV_PARAM_EXT_TYPE_UINT8);
    io->fact()->_containerSetRawValue(2);
    // The camera itself stays silent, so the acknowledgements made by hand below are the only ones
    // the write gets.
    _responder->setParamScript(MockCameraResponder::ParamSilent);
    io->fact()->setRawValue(4);
    QVERIFY(exchange());

    // The camera reports "in progress" every 2 s: the write never times out within the limit.
    mavlink_param_ext_ack_t ack{};
    std::memcpy(ack.param_id, "CAM_WBMODE", 10);
    ack.param_type   = MAV_PARAM_EXT_TYPE_UINT8;
    ack.param_result = PARAM_ACK_IN_PROGRESS;
    qint64 elapsed = 0;
    // Fourteen rounds of 2 s reach 28 s, just below the limit. In each round the count of one send
    // shows that the acknowledgement restarted the retry wait.
    while (elapsed < 28000) {
        QVERIFY(advance(2000));
        elapsed += 2000;
        _camera->handleParamAck(ack);
        QCOMPARE(_responder->paramSets(), 1);
        QCOMPARE(_responder->paramReads(), 0);
    }
    // Past 30 s in all the write ends and the camera's value is read back.
    QVERIFY(advance(4000));
    QCOMPARE(_responder->paramSets(), 1);
    QCOMPARE(_responder->paramReads(), 1);
    // The camera still holds 2, and the read puts it in place of the 4 that was not confirmed.
    QCOMPARE(io->fact()->rawValue().toInt(), 2);
    // A late "in progress" of the ended write changes nothing.
    _camera->handleParamAck(ack);
    QVERIFY(advance(4000));
    QCOMPARE(_responder->paramReads(), 1);
    QCOMPARE(_responder->paramSets(), 1);
}

void TestVyrCameraControl::readRepeatsThenCountsAsDone()
{
    createCamera(CAMERA_CAP_FLAGS_CAPTURE_IMAGE, true);
    VyrCameraParamIO* io = settingsCamera()->addSetting(QStringLiteral("CAM_EV"), FactMetaData::valueTypeInt32);
    // Reads are counted but not answered, so every request has to time out.
    _responder->setAnswerReads(false);
    QSignalSpy ready(_camera, &VyrCameraControl::parametersReady);
    io->paramRequest(true);
    QVERIFY(exchange());
    QCOMPARE(_responder->paramReads(), 1);
    for (int i = 1; i <= 3; ++i) {
        // Stopping 500 ms short of the period shows that the repeat does not come early; the next
        // 500 ms bring it. After three rounds there are 1 + 3 = 4 reads.
        QVERIFY(advance(VyrCameraParamIO::kReadRetryMSecs - 500));
        QCOMPARE(_responder->paramReads(), i);
        QVERIFY(advance(500));
        QCOMPARE(_responder->paramReads(), i + 1);
    }
    // The fourth read is still waiting for its answer here. It is the end of that wait which makes
    // the setting count as done.
    QVERIFY(!io->done());
    QVERIFY(advance(VyrCameraParamIO::kReadRetryMSecs * 3));
    QCOMPARE(_responder->paramReads(), 4);
    QVERIFY(io->done());
    // This is the camera's one setting, so giving up on it completes the whole set. The signal
    // comes once, and a silent setting does not keep the camera from becoming ready.
    QCOMPARE(ready.count(), 1);
    QVERIFY(_camera->paramComplete());
}

void TestVyrCameraControl::forcedReadShowsUnchangedValue()
{
    createCamera(CAMERA_CAP_FLAGS_CAPTURE_IMAGE, true);
    VyrCameraParamIO* io = settingsCamera()->addSetting(QStringLiteral("CAM_EV"), FactMetaData::valueTypeInt8);
    io->fact()->_containerSetRawValue(-1);
    // A Uint8-looking byte sent as INT8 0xFF is -1.
    _responder->setParam(QStringLiteral("CAM_EV"), bytes128(QByteArray("\xFF", 1)), MAV_PARAM_EXT_TYPE_INT8);
    // The setup above may have called factChanged(), so the count starts again here.
    settingsCamera()->factChangedCalls = 0;
    QSignalSpy raw(io->fact(), &Fact::rawValueChanged);
    QSignalSpy value(io->fact(), &Fact::valueChanged);
    io->paramRequest(true);
    QVERIFY(exchange());
    QCOMPARE(io->fact()->rawValue().toInt(), -1);
    // A forced read signals the value even if it is the same, so that a control showing a rejected
    // entry is refreshed. factChanged() is for real changes and must not run.
    QCOMPARE(raw.count(), 1);
    QCOMPARE(value.count(), 1);
    QCOMPARE(settingsCamera()->factChangedCalls, 0);
}

// Such a setting cannot be read, so waiting for a value would keep the camera from getting ready.
// Even a forced request sends nothing.
void TestVyrCameraControl::writeOnlyIsDoneAtOnce()
{
    createCamera(CAMERA_CAP_FLAGS_CAPTURE_IMAGE, true);
    VyrCameraParamIO* io = settingsCamera()->addSetting(QStringLiteral("CAM_TRIGGER"), FactMetaData::valueTypeUint8, true);
    QVERIFY(io->done());
    io->paramRequest(true);
    QVERIFY(exchange());
    QVERIFY(advance(VyrCameraParamIO::kReadRetryMSecs * 2));
    QCOMPARE(_responder->paramReads(), 0);
}

// ---- Camera control --------------------------------------------------------------------------

void TestVyrCameraControl::initialMode_data()
{
    QTest::addColumn<uint>("flags");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("modeCommands");

    QTest::newRow("photo only")         << uint(CAMERA_CAP_FLAGS_CAPTURE_IMAGE) << int(VyrCameraControl::CAM_MODE_PHOTO) << 0;
    // Having modes is what makes the control send a mode command at the start; the rows without
    // that flag expect none.
    QTest::newRow("photo with modes")   << uint(CAMERA_CAP_FLAGS_CAPTURE_IMAGE | CAMERA_CAP_FLAGS_HAS_MODES)
                                        << int(VyrCameraControl::CAM_MODE_PHOTO) << 1;
    QTest::newRow("video before photo") << uint(CAMERA_CAP_FLAGS_CAPTURE_IMAGE | CAMERA_CAP_FLAGS_CAPTURE_VIDEO)
                                        << int(VyrCameraControl::CAM_MODE_VIDEO) << 0;
    QTest::newRow("neither")            << 0u << int(VyrCameraControl::CAM_MODE_UNDEFINED) << 0;
}

void TestVyrCameraControl::initialMode()
{
    QFETCH(uint, flags);
    QFETCH(int, mode);
    QFETCH(int, modeCommands);

    createCamera(flags)->init();
    QCOMPARE(int(_camera->cameraMode()), mode);
    QVERIFY(exchange());
    QCOMPARE(received(MAV_CMD_SET_CAMERA_MODE), modeCommands);
    if (modeCommands) {
        // 0 is the image mode in MAV_CMD_SET_CAMERA_MODE.
        QCOMPARE(last(MAV_CMD_SET_CAMERA_MODE).param2, 0.0f);
    }
    // Basic camera: complete at once, then settings, storage (2500 ms) and capture status (2750 ms).
    QVERIFY(_camera->isBasic());
    QVERIFY(_camera->paramComplete());
    QCOMPARE(received(MAV_CMD_REQUEST_CAMERA_SETTINGS), 1);
    QVERIFY(advance(2500));
    QCOMPARE(received(MAV_CMD_REQUEST_STORAGE_INFORMATION), 1);
    QCOMPARE(received(MAV_CMD_REQUEST_CAMERA_CAPTURE_STATUS), 0);
    // Adds up to 3000 ms, which passes the 2750 ms at which the capture status is due.
    QVERIFY(advance(500));
    QCOMPARE(received(MAV_CMD_REQUEST_CAMERA_CAPTURE_STATUS), 1);
    // Matches the row with exactly these two flags. That camera starts in video mode and has no
    // modes to switch between, so a photo is refused.
    if (flags == (CAMERA_CAP_FLAGS_CAPTURE_IMAGE | CAMERA_CAP_FLAGS_CAPTURE_VIDEO)) {
        QVERIFY(!_camera->takePhoto());
        QVERIFY(g_warnings.last().endsWith(QStringLiteral("Camera does not handle image capture while in video mode")));
    }
    if (!(flags & CAMERA_CAP_FLAGS_CAPTURE_VIDEO)) {
        QVERIFY(!_camera->startVideo());
    }
}

// Until the first capture status arrives the control does not know what the camera is doing and
// refuses to start a photo. After a successful call the state is "in progress" at once, before the
// camera has answered.
void TestVyrCameraControl::photoRefusedUntilCameraIsIdle()
{
    createCamera(CAMERA_CAP_FLAGS_CAPTURE_IMAGE)->init();
    QVERIFY(!_camera->takePhoto());
    QVERIFY(g_warnings.last().endsWith(QStringLiteral("Camera not idle")));
    QVERIFY(advance(3000));     // the first capture status arrives
    QCOMPARE(_camera->photoStatus(), VyrCameraControl::PHOTO_CAPTURE_IDLE);
    QVERIFY(_camera->takePhoto());
    QCOMPARE(_camera->photoStatus(), VyrCameraControl::PHOTO_CAPTURE_IN_PROGRESS);
}

void TestVyrCameraControl::takePhotoSendsModeValues_data()
{
    QTest::addColumn<int>("photoMode");
    QTest::addColumn<float>("interval");
    QTest::addColumn<float>("count");

    // A single photo has interval 0 and count 1. A time-lapse sends its interval with count 0,
    // which stands for no limit.
    QTest::newRow("single")     << int(VyrCameraControl::PHOTO_CAPTURE_SINGLE)    << 0.0f << 1.0f;
    QTest::newRow("time-lapse") << int(VyrCameraControl::PHOTO_CAPTURE_TIMELAPSE) << 2.5f << 0.0f;
}

void TestVyrCameraControl::takePhotoSendsModeValues()
{
    QFETCH(int, photoMode);
    QFETCH(float, interval);
    QFETCH(float, count);

    createCamera(CAMERA_CAP_FLAGS_CAPTURE_IMAGE)->init();
    _camera->setPhotoMode(static_cast<VyrCameraControl::PhotoMode>(photoMode));
    // Set for both rows, so the single photo also shows that a stored interval of 2.5 s is not
    // sent with it.
    _camera->setPhotoLapse(2.5);
    _camera->setPhotoLapseCount(0);
    QVERIFY(advance(3000));
    QVERIFY(_camera->takePhoto());
    QVERIFY(exchange());
    QCOMPARE(received(MAV_CMD_IMAGE_START_CAPTURE), 1);
    const mavlink_command_long_t start = last(MAV_CMD_IMAGE_START_CAPTURE);
    QCOMPARE(start.param2, interval);
    QCOMPARE(start.param3, count);
    // An accepted capture is followed by a status request after 1000 ms.
    const int before = received(MAV_CMD_REQUEST_CAMERA_CAPTURE_STATUS);
    QVERIFY(advance(1000));
    QCOMPARE(received(MAV_CMD_REQUEST_CAMERA_CAPTURE_STATUS), before + 1);
    if (photoMode == VyrCameraControl::PHOTO_CAPTURE_TIMELAPSE) {
        // The state now comes from the polled status, which tells a running interval from a single
        // photo in progress.
        QCOMPARE(_camera->photoStatus(), VyrCameraControl::PHOTO_CAPTURE_INTERVAL_IN_PROGRESS);
        QVERIFY(_camera->stopTakePhoto());
        QVERIFY(exchange());
        QCOMPARE(received(MAV_CMD_IMAGE_STOP_CAPTURE), 1);
        QCOMPARE(_camera->photoStatus(), VyrCameraControl::PHOTO_CAPTURE_IDLE);
    }
}

// The first request is sent at 2750 ms and is repeated 500 ms after a failure, at 3250 and 3750
// ms. After three failures the control stops asking, so the following 10 s add nothing.
void TestVyrCameraControl::captureStatusRetries()
{
    createCamera(CAMERA_CAP_FLAGS_CAPTURE_IMAGE)->init();
    _responder->commands().answer(MAV_CMD_REQUEST_CAMERA_CAPTURE_STATUS, MAV_RESULT_FAILED);
    QVERIFY(advance(2750));
    QCOMPARE(received(MAV_CMD_REQUEST_CAMERA_CAPTURE_STATUS), 1);
    QVERIFY(advance(500));
    QCOMPARE(received(MAV_CMD_REQUEST_CAMERA_CAPTURE_STATUS), 2);
    QVERIFY(advance(500));
    QCOMPARE(received(MAV_CMD_REQUEST_CAMERA_CAPTURE_STATUS), 3);
    QVERIFY(advance(10000));
    QCOMPARE(received(MAV_CMD_REQUEST_CAMERA_CAPTURE_STATUS), 3);
}

void TestVyrCameraControl::failedCaptureStartRecoversThroughStatus()
{
    createCamera(CAMERA_CAP_FLAGS_CAPTURE_IMAGE)->init();
    QVERIFY(advance(3000));
    _camera->setPhotoMode(VyrCameraControl::PHOTO_CAPTURE_TIMELAPSE);
    _responder->commands().answer(MAV_CMD_IMAGE_START_CAPTURE, MAV_RESULT_FAILED);
    QVERIFY(_camera->takePhoto());
    QVERIFY(exchange());
    // The failure alone does not set the state back. It stays "in progress" until the camera's own
    // status says that it is idle.
    QCOMPARE(_camera->photoStatus(), VyrCameraControl::PHOTO_CAPTURE_IN_PROGRESS);
    // The capture command is not sent again; a status poll 1000 ms later tells the truth.
    const int polls = received(MAV_CMD_REQUEST_CAMERA_CAPTURE_STATUS);
    QVERIFY(advance(500));
    QCOMPARE(received(MAV_CMD_REQUEST_CAMERA_CAPTURE_STATUS), polls);
    QVERIFY(advance(500));
    QCOMPARE(received(MAV_CMD_REQUEST_CAMERA_CAPTURE_STATUS), polls + 1);
    QCOMPARE(received(MAV_CMD_IMAGE_START_CAPTURE), 1);
    QCOMPARE(_camera->photoStatus(), VyrCameraControl::PHOTO_CAPTURE_IDLE);
}

void TestVyrCameraControl::videoRecordClock()
{
    createCamera(CAMERA_CAP_FLAGS_CAPTURE_VIDEO)->init();
    QVERIFY(advance(3000));
    QCOMPARE(_camera->videoStatus(), VyrCameraControl::VIDEO_CAPTURE_STATUS_STOPPED);
    _time.setMSecsSinceEpoch(0);   // the time of day plays no part in the clock
    QVERIFY(_camera->toggleVideo());
    QVERIFY(exchange());
    QCOMPARE(received(MAV_CMD_VIDEO_START_CAPTURE), 1);
    QCOMPARE(_camera->videoStatus(), VyrCameraControl::VIDEO_CAPTURE_STATUS_RUNNING);
    QCOMPARE(_camera->recordTime(), 0u);
    // Moves the clock without exchanging messages, so the time seen is counted by the control and
    // not reported by the camera.
    _time.advance(333);
    QCOMPARE(_camera->recordTime(), 333u);
    // Setting the wall clock to an hour before the epoch must not disturb the count, which goes on
    // to 333 + 333 = 666 ms.
    _time.setMSecsSinceEpoch(-3600000);
    _time.advance(333);
    QCOMPARE(_camera->recordTime(), 666u);
    // A status while recording is asked 1000 ms after the start, then every 5000 ms.
    const int polls = received(MAV_CMD_REQUEST_CAMERA_CAPTURE_STATUS);
    // 666 + 500 = 1166 ms, past the 1000 ms at which the first poll is due.
    QVERIFY(advance(500));
    QCOMPARE(received(MAV_CMD_REQUEST_CAMERA_CAPTURE_STATUS), polls + 1);
    // The camera's own recording time replaces the local count, and the clock runs on from there.
    // 65000 ms is one minute and five seconds.
    _responder->capture.recording_time_ms = 65000;
    _responder->sendCaptureStatus();
    QVERIFY(exchange());
    QCOMPARE(_camera->recordTime(), 65000u);
    QCOMPARE(_camera->recordTimeStr(), QStringLiteral("00:01:05"));
    _time.advance(333);
    // A range is checked because the count may start a little after the report; 333 ms later it
    // can be 65333 at most.
    QVERIFY(_camera->recordTime() > 65000u && _camera->recordTime() <= 65333u);
    QVERIFY(_camera->toggleVideo());
    QVERIFY(exchange());
    QCOMPARE(_camera->videoStatus(), VyrCameraControl::VIDEO_CAPTURE_STATUS_STOPPED);
    QCOMPARE(_camera->recordTime(), 0u);
}

void TestVyrCameraControl::failedResetLeavesCameraUsable_data()
{
    QTest::addColumn<int>("result");     // -1: no answer
    QTest::newRow("failed")  << int(MAV_RESULT_FAILED);
    QTest::newRow("denied")  << int(MAV_RESULT_DENIED);
    QTest::newRow("silence") << -1;
}

void TestVyrCameraControl::failedResetLeavesCameraUsable()
{
    QFETCH(int, result);

    createCamera(CAMERA_CAP_FLAGS_CAPTURE_IMAGE)->init();
    QVERIFY(advance(3000));
    if (result < 0) {
        _responder->commands().ignore(MAV_CMD_RESET_CAMERA_SETTINGS);
    } else {
        _responder->commands().answer(MAV_CMD_RESET_CAMERA_SETTINGS, static_cast<MAV_RESULT>(result));
    }
    _fixture.feedback.clear();
    _camera->resetSettings();
    QVERIFY(_camera->resetInProgress());
    // While the reset is running no photo may be started.
    QVERIFY(!_camera->takePhoto());
    QVERIFY(exchange());
    if (result < 0) {
        // Each try moves protocol time on by 1000 ms and then looks at the flag, so the command
        // can run out of its repeats. The 30000 ms are real time and end the test if that does not
        // happen.
        QTRY_VERIFY_WITH_TIMEOUT((advance(1000), !_camera->resetInProgress()), 30000);
    }
    QVERIFY(!_camera->resetInProgress());
    QVERIFY(_fixture.feedback.messages.contains(QStringLiteral("The camera did not reset its settings.")));
    // Once the reset has failed the block is lifted again, and the control does not stay locked.
    QVERIFY(_camera->takePhoto());
    QVERIFY(exchange());
    QCOMPARE(received(MAV_CMD_IMAGE_START_CAPTURE), 1);
}

void TestVyrCameraControl::zoomLimits_data()
{
    QTest::addColumn<uint>("flags");
    QTest::addColumn<double>("level");
    QTest::addColumn<int>("sent");
    QTest::addColumn<float>("value");

    // Levels outside 0 to 100 are moved to the nearest end and sent. NaN has no nearest end, so
    // nothing is sent, the same as for a camera without zoom.
    QTest::newRow("150 -> 100")    << uint(CAMERA_CAP_FLAGS_HAS_BASIC_ZOOM) << 150.0 << 1 << 100.0f;
    QTest::newRow("-3 -> 0")       << uint(CAMERA_CAP_FLAGS_HAS_BASIC_ZOOM) << -3.0  << 1 << 0.0f;
    QTest::newRow("42")            << uint(CAMERA_CAP_FLAGS_HAS_BASIC_ZOOM) << 42.0  << 1 << 42.0f;
    QTest::newRow("no zoom")       << 0u << 42.0 << 0 << 0.0f;
    QTest::newRow("NaN")           << uint(CAMERA_CAP_FLAGS_HAS_BASIC_ZOOM) << double(NAN) << 0 << 0.0f;
}

void TestVyrCameraControl::zoomLimits()
{
    QFETCH(uint, flags);
    QFETCH(double, level);
    QFETCH(int, sent);
    QFETCH(float, value);

    // init() is not run, so no other traffic of the control is mixed in.
    createCamera(flags);
    _camera->setZoomLevel(level);
    QVERIFY(exchange());
    QCOMPARE(received(MAV_CMD_SET_CAMERA_ZOOM), sent);
    if (sent) {
        QCOMPARE(last(MAV_CMD_SET_CAMERA_ZOOM).param1, float(ZOOM_TYPE_RANGE));
        QCOMPARE(last(MAV_CMD_SET_CAMERA_ZOOM).param2, value);
    }
    QCOMPARE(_camera->zoomLevel(), 0.0);    // follows CAMERA_SETTINGS only
}

void TestVyrCameraControl::firmwareVersionText_data()
{
    QTest::addColumn<uint>("version");
    QTest::addColumn<QString>("text");
    // The top byte is the major number, the next byte the minor and the low 16 bits the rest. The
    // row with 300 needs more than one byte and would read 44 if it were cut to 8 bits.
    QTest::newRow("1.2.3")   << uint((1u << 24) | (2u << 16) | 3u)   << QStringLiteral("1.2.3");
    QTest::newRow("1.2.300") << uint((1u << 24) | (2u << 16) | 300u) << QStringLiteral("1.2.300");
    QTest::newRow("255.255.65535") << 0xFFFFFFFFu << QStringLiteral("255.255.65535");
}

void TestVyrCameraControl::firmwareVersionText()
{
    QFETCH(uint, version);
    QFETCH(QString, text);
    _responder->setInfo(0, "V", "M", QByteArray(), 0, version);
    // A local control that the vehicle's messages do not reach; it is destroyed before cleanup()
    // runs.
    VyrCameraControl camera(&_responder->info, _vehicle, kCameraId);
    QCOMPARE(camera.firmwareVersion(), text);
}

void TestVyrCameraControl::capacities_data()
{
    QTest::addColumn<float>("capacity");
    QTest::addColumn<bool>("taken");
    QTest::newRow("-1")   << -1.0f << false;
    QTest::newRow("NaN")  << float(NAN) << false;
    QTest::newRow("inf")  << std::numeric_limits<float>::infinity() << false;
    // Finite and positive, but above 4294967295, the largest value of the 32-bit count it would be
    // stored in.
    QTest::newRow("1e12") << 1e12f << false;
    // The fraction is dropped and not rounded: 1234.9 is stored as 1234.
    QTest::newRow("1234.9") << 1234.9f << true;
}

void TestVyrCameraControl::capacities()
{
    QFETCH(float, capacity);
    QFETCH(bool, taken);

    createCamera(CAMERA_CAP_FLAGS_CAPTURE_IMAGE);
    mavlink_storage_information_t storage{};
    storage.status = STORAGE_STATUS_READY;
    // Known good values come first, so a refused report can be recognised by 77 and 5000 staying
    // in place.
    storage.total_capacity = 5000.0f;
    storage.available_capacity = 77.0f;
    _camera->handleStorageInfo(storage);
    QCOMPARE(_camera->storageFree(), 77u);
    QCOMPARE(_camera->storageStatus(), VyrCameraControl::STORAGE_READY);

    storage.total_capacity = capacity;
    storage.available_capacity = capacity;
    _camera->handleStorageInfo(storage);
    // The capture status carries the free space as well, so the same value is sent in by this
    // second way and must meet the same check.
    mavlink_camera_capture_status_t status{};
    status.available_capacity = capacity;
    _camera->handleCaptureStatus(status);
    QCOMPARE(_camera->storageFree(), taken ? 1234u : 77u);
    QCOMPARE(_camera->storageTotal(), taken ? 1234u : 5000u);
}

void TestVyrCameraControl::imageCounts()
{
    createCamera(CAMERA_CAP_FLAGS_CAPTURE_IMAGE)->init();
    _responder->sendImageCaptured(41, 1);
    QVERIFY(exchange());
    // The image index counts from 0, so index 41 means that 42 images exist.
    QCOMPARE(_camera->imageCount(), 42);
    // Every count the camera sets reaches the vehicle's total.
    QSignalSpy total(_vehicle, &Vehicle::totalImageCountInMissionChanged);
    mavlink_camera_image_captured_t captured{};
    captured.capture_result = 1;
    captured.image_index = 41;
    _camera->handleImageCaptured(captured);
    // The same index leaves the camera's count at 42, and still the vehicle's total is signalled.
    QCOMPARE(total.count(), 1);
    // The 0 marks a failed capture, so index 50 must not raise the count to 51.
    _responder->sendImageCaptured(50, 0);
    QVERIFY(exchange());
    QCOMPARE(_camera->imageCount(), 42);
    _camera->saveImageCountAtMissionStart();
    _responder->sendImageCaptured(44, 1);
    QVERIFY(exchange());
    // The count at the mission start was 42. Index 44 makes 45 images, so 45 - 42 = 3 belong to
    // the mission.
    QCOMPARE(_camera->imageCountSinceMissionStart(), 3);

    mavlink_camera_image_captured_t bad{};
    bad.capture_result = 1;
    // One more than this index does not fit into an int32, so the message must be ignored and the
    // count stays 45.
    bad.image_index = std::numeric_limits<int32_t>::max();
    _camera->handleImageCaptured(bad);
    QCOMPARE(_camera->imageCount(), 45);
}

void TestVyrCameraControl::timeLapseGrabsOneFramePerImage()
{
    RecordingGrabber grabber;
    VyrCameraFrameGrabber::setInstance(&grabber);
    createCamera(CAMERA_CAP_FLAGS_CAPTURE_IMAGE)->init();
    QVERIFY(advance(3000));
    _camera->setPhotoMode(VyrCameraControl::PHOTO_CAPTURE_TIMELAPSE);
    QVERIFY(_camera->takePhoto());
    // Starting the time-lapse already asks for one frame, without a file name.
    QCOMPARE(grabber.files, QStringList{QString()});

    // 3 is the status for an interval capture with an image being taken.
    _responder->capture.image_status = 3;
    // The camera repeats its status, so a frame is taken when the count changes and not for each
    // message. The counts 1 and 2 add two files to the first one, which makes three.
    for (int count : {1, 1, 1, 2, 2}) {
        _responder->capture.image_count = count;
        _responder->sendCaptureStatus();
    }
    QVERIFY(exchange());
    QCOMPARE(grabber.files.count(), 3);
    QVERIFY(grabber.files.at(1).startsWith(_saveDir->path() + QStringLiteral("/Photo/")));
    QVERIFY(grabber.files.at(1).endsWith(QStringLiteral(".jpg")));

    // Without a save folder no "Photo" folder is made anywhere.
    _fixture.toolbox()->settingsManager()->appSettings()->savePath()->setRawValue(QString());
    _responder->capture.image_count = 3;
    _responder->sendCaptureStatus();
    QVERIFY(exchange());
    QCOMPARE(grabber.files.count(), 4);
    // The fourth frame is still grabbed, with an empty name in place of a path.
    QCOMPARE(grabber.files.last(), QString());
}

// The name is made of vendor, model and a version of at least three digits. Letters, digits, "-"
// and "_" are kept while dots and slashes are dropped, so "../../etc" becomes "etc" and cannot
// lead out of the cache folder.
void TestVyrCameraControl::cacheNameIsNeverAPath_data()
{
    QTest::addColumn<QByteArray>("vendor");
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("name");

    QTest::newRow("plain")     << QByteArray("Acme") << QByteArray("Cam-9_X") << 7 << QStringLiteral("Acme_Cam-9_X_007.xml");
    QTest::newRow("traversal") << QByteArray("../../etc") << QByteArray("a/b\\c") << 12 << QStringLiteral("etc_abc_012.xml");
    // Fills the whole 32-byte vendor field, so there is no NUL to end the text and reading has to
    // stop at the field's size. Version 1234 shows that three digits are a minimum.
    QTest::newRow("32 bytes, no NUL") << QByteArray(32, 'v') << QByteArray("m.x") << 1234
                                      << QString(32, QLatin1Char('v')) + QStringLiteral("_mx_1234.xml");
}

void TestVyrCameraControl::cacheNameIsNeverAPath()
{
    QFETCH(QByteArray, vendor);
    QFETCH(QByteArray, model);
    QFETCH(int, version);
    QFETCH(QString, name);

    _responder->setInfo(0, vendor, model, QByteArray(), uint16_t(version));
    VyrCameraControl camera(&_responder->info, _vehicle, kCameraId);
    QCOMPARE(camera.cacheFileName(), name);
    // The filter is for the file name alone; vendor() gives back the text as the camera sent it.
    QCOMPARE(camera.vendor().toUtf8(), vendor);
    QCOMPARE(camera.definitionVersion(), uint32_t(version));
}

void TestVyrCameraControl::thermalAndPhotoSettings()
{
    createCamera(CAMERA_CAP_FLAGS_CAPTURE_IMAGE);
    QCOMPARE(_camera->thermalOpacity(), 85.0);
    QSignalSpy opacity(_camera, &VyrCameraControl::thermalOpacityChanged);
    _camera->setThermalOpacity(85.05);
    // A step of 0.05 is too small to count as a change, so nothing is signalled.
    QCOMPARE(opacity.count(), 0);
    _camera->setThermalOpacity(120);
    QCOMPARE(_camera->thermalOpacity(), 100.0);
    QSignalSpy mode(_camera, &VyrCameraControl::thermalModeChanged);
    _camera->setThermalMode(_camera->thermalMode());
    // Setting the mode it already has is signalled all the same, unlike the small step in opacity
    // above.
    QCOMPARE(mode.count(), 1);
    _camera->setPhotoLapse(7.5);

    // A second camera starts from the shared stored values.
    VyrCameraControl other(&_responder->info, _vehicle, kCameraId + 1);
    QCOMPARE(other.photoLapse(), 7.5);
    QCOMPARE(other.thermalOpacity(), 100.0);

    // Stored values the view cannot use: blend at the default opacity; a mode outside the four
    // is not taken.
    QSettings().setValue(QStringLiteral("ThermalMode"), 9);
    QSettings().setValue(QStringLiteral("ThermalOpacity"), QStringLiteral("nan"));
    VyrCameraControl bounded(&_responder->info, _vehicle, kCameraId + 2);
    QCOMPARE(bounded.thermalMode(), VyrCameraControl::THERMAL_BLEND);
    QCOMPARE(bounded.thermalOpacity(), 85.0);
    QSettings().setValue(QStringLiteral("ThermalOpacity"), -40);
    // Unlike "nan", -40 is a number, so it is moved to the lower limit 0 and not replaced by the
    // default of 85.
    QCOMPARE(VyrCameraControl(&_responder->info, _vehicle, kCameraId + 3).thermalOpacity(), 0.0);
    bounded.setThermalMode(static_cast<VyrCameraControl::ThermalViewMode>(7));
    QCOMPARE(bounded.thermalMode(), VyrCameraControl::THERMAL_BLEND);
}

void TestVyrCameraControl::httpDefinitionIsTakenByVersion()
{
    // Over HTTP the camera's definition version is a version number, not the file's CRC-16.
    LoopbackHttpServer server;
    QVERIFY(server.start());
    const QByteArray definition = "<mavlinkcamera><definition version=\"5\"/></mavlinkcamera>\n";
    server.setFile(QStringLiteral("/cam.xml"), definition, "application/xml");
    // Version 5 appears in the cache name as 005, and the "../" of the model is dropped from it.
    _responder->setInfo(CAMERA_CAP_FLAGS_CAPTURE_IMAGE, "Acme", "../Cam", server.url(QStringLiteral("/cam.xml")).toString().toUtf8(), 5);
    _camera = _vehicle->firmwarePlugin()->createCameraControl(&_responder->info, _vehicle, kCameraId, nullptr);
    // Attached between creating the control and init(), because init() starts the download and the
    // signal could otherwise be missed.
    QSignalSpy data(_camera, &VyrComponentControl::dataReady);
    _camera->init();
    // HTTP runs on the real event loop and not on the manual clock, so this waits in real time.
    QTRY_COMPARE_WITH_TIMEOUT(data.count(), 1, 30000);
    QCOMPARE(data.first().first().toByteArray(), definition);
    const QString cached = _saveDir->path() + QStringLiteral("/ComponentDefXMLs/Acme_Cam_005.xml");
    QCOMPARE(_camera->cacheFile(), cached);
    // The file is waited for separately, since the signal by itself does not promise that the file
    // is on disk.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(cached), 30000);
    // The definition declares no parameters, so there is nothing left to read from the camera.
    QVERIFY(_camera->paramComplete());
}

QTEST_MAIN(TestVyrCameraControl)
#include "tst_VyrCameraControl.moc"
