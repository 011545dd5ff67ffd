/*
 * Drives VyrCameraControl with camera definition XML, either handed straight to
 * _loadDefinitionFile() or fetched from a loopback HTTP server after init(). Around each test
 * QtTest runs init() and cleanup(), which build and take down a vehicle with an autopilot peer and
 * a camera peer on one UDP link. Parameter messages travel from the responder over that link to
 * the vehicle, whose mavlinkMessageReceived signal reaches route(), and route() hands them to
 * _camera. exchange() moves the traffic in both directions, and advance() steps the manual clock
 * with an exchange after each step. Warnings gather in a global list that warned() searches,
 * because a load that is refused still returns true.
 */
#include "AppSettings.h"
#include "Fact.h"
#include "FirmwarePlugin.h"
#include "LinkInterface.h"
#include "LoopbackHttpServer.h"
#include "MockCameraResponder.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"
#include "VyrCameraControl.h"
#include "VyrCameraOptions.h"
#include "VyrCameraParamIO.h"
#include "VyrToolbox.h"

#include <QDomDocument>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <memory>

namespace {

// The camera peer, the control and route() all use this id. If they differed, route() would drop
// the camera's messages.
constexpr uint8_t kCameraId = 100;

// Global because a Qt message handler is a plain function and carries no object. init() empties
// it, so warned() does not find warnings of an earlier test.
QStringList g_warnings;
// The handler that was in place before init(), kept so that cleanup() can put it back.
QtMessageHandler g_previousHandler = nullptr;

// Keeps warnings and critical messages for warned() and drops debug output. Info and fatal
// messages go on to the previous handler, so a fatal error is still reported.
void recordWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg || type == QtCriticalMsg) {
        g_warnings.append(text);
    }
    if (g_previousHandler && type != QtDebugMsg && type != QtWarningMsg && type != QtCriticalMsg) {
        g_previousHandler(type, context, text);
    }
}

// Matches by substring and case, so a test can give just the fixed start of a message. Neither the
// order nor the number of warnings matters.
bool warned(const QString& part)
{
    for (const QString& w : qAsConst(g_warnings)) {
        if (w.contains(part)) {
            return true;
        }
    }
    return false;
}

/// A camera whose locale the test chooses, with the definition steps open to the test.
class DefinitionCamera : public VyrCameraControl
{
public:
    using VyrCameraControl::VyrCameraControl;
    using VyrCameraControl::_loadDefinitionFile;
    using VyrCameraControl::_processCondition;

    // To be set before the definition is loaded. The default en_US matches no locale in the
    // definitions used here, so texts stay as written.
    QString locale = QStringLiteral("en_US");

protected:
    // Answers with the test's choice, so the expected texts do not depend on the machine the test
    // runs on.
    QString _localeName() const override { return locale; }
};

QByteArray bytes128(const QByteArray& head)
{
    // The value field of the PARAM_EXT messages has a fixed length of 128 bytes. Short input is
    // padded with zeros, and the last argument makes longer input be cut, so the result is 128
    // bytes for any head. For le<quint8>(1) that is one byte 1 and 127 zeros.
    return head.leftJustified(128, '\0', true);
}

// Copies the value's bytes as they lie in memory, so T must be a plain number type. On a
// little-endian host this is the byte order MAVLink sends: le<quint32>(200) gives C8 00 00 00.
template <typename T>
QByteArray le(T value)
{
    QByteArray out(int(sizeof(T)), '\0');
    std::memcpy(out.data(), &value, sizeof(T));
    return out;
}

// Wraps the body in a root element with a complete header. The body may hold several siblings,
// such as parameters followed by localization. Version 7 is what definitions() compares against
// and what the HTTP tests announce through setInfo().
QByteArray camera(const QByteArray& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<mavlinkcamera>\n"
           "<definition version=\"7\"><model>Survey One</model><vendor>Acme</vendor></definition>\n"
           + body + "\n</mavlinkcamera>\n";
}

// The "de" locale has a text of its own, so a test can tell which locale was taken. "Auto ISO" has
// no translation although it starts with the translated "Auto", which shows that whole texts are
// replaced and not parts of them.
const QByteArray kLocalized = camera(
    "<parameters>"
    " <parameter name=\"CAM_WBMODE\" type=\"uint32\" default=\"0\"><description>White Balance</description>"
    "  <options><option name=\"Auto\" value=\"0\"/><option name=\"Auto ISO\" value=\"1\"/></options></parameter>"
    "</parameters>"
    "<localization>"
    " <locale name=\"de\"><strings original=\"White Balance\" translated=\"Weissabgleich (de)\"/></locale>"
    " <locale name=\"de_DE\"><strings original=\"White Balance\" translated=\"Weißabgleich\"/>"
    "  <strings original=\"Auto\" translated=\"Automatisch\"/></locale>"
    "</localization>");

// The locale name is written with a hyphen, while the locale of the control has an underscore. The
// parameter has no options, so the expected option list is empty.
const QByteArray kAustrian = camera(
    "<parameters>"
    " <parameter name=\"CAM_WBMODE\" type=\"uint32\"><description>White Balance</description></parameter>"
    "</parameters>"
    "<localization><locale name=\"de-AT\"><strings original=\"White Balance\" translated=\"Weißabgleich AT\"/></locale>"
    "</localization>");

/// A range under a condition, an exclusion and a dependent read: A decides, B is hidden, C is
/// limited while A is 1 and D above 0, D is read again when A changes.
const QByteArray kRelations = camera(
    "<parameters>"
    " <parameter name=\"CAM_MODE\" type=\"uint32\" default=\"1\" control=\"0\"><description>Mode</description>"
    "  <options><option name=\"Photo\" value=\"0\"/><option name=\"Video\" value=\"1\"/></options></parameter>"
    " <parameter name=\"A\" type=\"uint8\" default=\"0\"><description>Program</description>"
    "  <updates><update>D</update><update></update></updates>"
    "  <options><option name=\"Auto\" value=\"0\"/>"
    "   <option name=\"Manual\" value=\"1\">"
    "    <exclusions><exclude>B</exclude></exclusions>"
    "    <parameterranges><parameterrange parameter=\"C\" condition=\"A=1 AND D&gt;0\">"
    "     <roption name=\"Low\" value=\"100\"/><roption name=\"Mid\" value=\"200\"/><roption name=\"Bad\" value=\"x\"/>"
    "    </parameterrange></parameterranges></option></options></parameter>"
    " <parameter name=\"B\" type=\"float\" default=\"0\" step=\"0.5\"><description>EV</description></parameter>"
    " <parameter name=\"C\" type=\"uint32\" default=\"100\"><description>ISO</description>"
    "  <options><option name=\"100\" value=\"100\"/><option name=\"200\" value=\"200\"/>"
    "   <option name=\"1600\" value=\"1600\"/></options></parameter>"
    " <parameter name=\"D\" type=\"int32\" default=\"0\"><description>Shutter</description></parameter>"
    "</parameters>");

} // namespace

/// The camera definition file: localisation, settings with options, exclusions, ranges and
/// conditions, over a scripted camera (component 100, a second MockVehiclePeer on the vehicle's
/// UDP link) that speaks the real bytes. Timings run on the fixture's manual protocol clock.
class TestVyrCameraDefinition : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init() and cleanup() around each test function and, for a test with data,
    // around each row. Rows therefore share no vehicle, camera or settings.
    void init();
    void cleanup();

    // QtTest pairs this with definitions() by the _data suffix, so the two names must change
    // together.
    void definitions_data();
    void definitions();
    void translationStaysText();
    void cacheKeepsServedFile();
    void duplicateNameExtendsOptions();
    void failedDefinitionLeavesCameraBasic();
    void limitsAndDefaults();
    void oversizedDefinitionIsRefused_data();
    void oversizedDefinitionIsRefused();
    void conditions_data();
    void conditions();
    void scriptedCameraSettings();

private:
    DefinitionCamera* makeCamera();
    bool exchange();
    bool advance(qint64 msecs);
    void route(const mavlink_message_t& message);
    void sendValue(const QString& name, const QByteArray& value, uint8_t type);

    // Owned by the test and deleted in cleanup(). It is null until a test creates its camera, and
    // route() relies on that.
    DefinitionCamera*           _camera = nullptr;
    VehicleTestFixture          _fixture;
    // Refers into _fixture and so has to be declared after it, since members are initialised in
    // the order of declaration.
    ManualProtocolTimeSource&   _time = _fixture.clock;
    SharedLinkInterfacePtr      _link;
    // Filled in by addUdpLink(). Both peers are built with it, so the link has to exist before
    // them.
    quint16                     _port = 0;
    std::unique_ptr<MockVehiclePeer>    _autopilot;
    std::unique_ptr<MockVehiclePeer>    _cameraPeer;
    // Works on the raw pointer of _cameraPeer. Declared after the peer, it is destroyed before it,
    // and cleanup() keeps the same order.
    std::unique_ptr<MockCameraResponder> _responder;
    // Comes from the fixture and is not deleted here. cleanup() clears the pointer before the
    // fixture is torn down.
    Vehicle*                    _vehicle = nullptr;
    std::unique_ptr<QTemporaryDir> _saveDir;
};

void TestVyrCameraDefinition::init()
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    g_warnings.clear();
    // Installed ahead of the fixture's setUp(), so warnings from the set-up are recorded too.
    g_previousHandler = qInstallMessageHandler(recordWarnings);
    _fixture.setUp();
    _saveDir.reset(new QTemporaryDir);
    QVERIFY(_saveDir->isValid());
    // Gives each test a save path of its own, so that nothing saved under it reaches the next
    // test. The directory is removed when cleanup() resets _saveDir.
    _fixture.toolbox()->settingsManager()->appSettings()->savePath()->setRawValue(_saveDir->path());
    _link = _fixture.addUdpLink(QStringLiteral("Radio"), &_port);
    QVERIFY(_link);
    // Keeps timer-driven heartbeats out of the traffic, which the tests otherwise move step by
    // step with exchange().
    _fixture.manager()->heartbeatTimerForTesting()->stop();
    _autopilot.reset(new MockVehiclePeer(_port, 1, MAV_COMP_ID_AUTOPILOT1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR));
    // Commands to other components, the camera among them, get -1, which is no MAV_RESULT. The
    // autopilot refuses message requests and accepts the rest. The results are cast to int because
    // the return statements of a lambda must agree in type with the -1.
    _autopilot->setCommandHandler([](const mavlink_command_long_t& command, bool) {
        if (command.target_component != MAV_COMP_ID_AUTOPILOT1) {
            return -1;
        }
        return command.command == MAV_CMD_REQUEST_MESSAGE ? int(MAV_RESULT_UNSUPPORTED) : int(MAV_RESULT_ACCEPTED);
    });
    _vehicle = _fixture.connectPeer(*_autopilot);
    QVERIFY(_vehicle);
    // The camera peer appears only once the vehicle has got as far as asking the autopilot for its
    // parameters, so the two start-ups do not mix.
    QVERIFY(_autopilot->waitForMessage(MAVLINK_MSG_ID_PARAM_REQUEST_LIST, 1, 30000));
    _cameraPeer.reset(new MockVehiclePeer(_port, 1, kCameraId, MAV_AUTOPILOT_INVALID, MAV_TYPE_CAMERA));
    _responder.reset(new MockCameraResponder(_cameraPeer.get()));
    // Brings the first camera heartbeats to the vehicle, so the component is known before a test
    // creates its control.
    QVERIFY(exchange());
    // The way by which parameter values and acknowledgements reach _camera in these tests. Without
    // this connection the control would send requests and see no answer.
    connect(_vehicle, &Vehicle::mavlinkMessageReceived, this, &TestVyrCameraDefinition::route);
}

void TestVyrCameraDefinition::cleanup()
{
    // The control was given pointers to the responder's info and to the vehicle, so it goes before
    // both. The responder then goes before its peer.
    delete _camera;
    // route() may still be called while the fixture shuts down, and it must find null and not a
    // deleted camera.
    _camera = nullptr;
    _responder.reset();
    _vehicle = nullptr;
    _fixture.tearDown();
    _cameraPeer.reset();
    _autopilot.reset();
    _link.reset();
    _saveDir.reset();
    // Drops settings stored during the test, which would otherwise persist into the next one.
    QSettings().clear();
    // Put back last, so warnings from the teardown are still caught by recordWarnings().
    qInstallMessageHandler(g_previousHandler);
    g_previousHandler = nullptr;
}

DefinitionCamera* TestVyrCameraDefinition::makeCamera()
{
    // No definition address is given, so the test supplies the XML itself. The control is returned
    // before its init() has been called. Call this once per test, because a second call would
    // overwrite the only pointer that cleanup() deletes.
    _responder->setInfo(CAMERA_CAP_FLAGS_CAPTURE_IMAGE, "Acme", "Survey One");
    _camera = new DefinitionCamera(&_responder->info, _vehicle, kCameraId, nullptr);
    return _camera;
}

void TestVyrCameraDefinition::route(const mavlink_message_t& message)
{
    // Messages can arrive before a test has made its camera. The autopilot's traffic comes from
    // another component on the same vehicle and is dropped here.
    if (!_camera || message.compid != kCameraId) {
        return;
    }
    if (message.msgid == MAVLINK_MSG_ID_PARAM_EXT_VALUE) {
        mavlink_param_ext_value_t m;
        mavlink_msg_param_ext_value_decode(&message, &m);
        _camera->handleParamValue(m);
    } else if (message.msgid == MAVLINK_MSG_ID_PARAM_EXT_ACK) {
        mavlink_param_ext_ack_t m;
        mavlink_msg_param_ext_ack_decode(&message, &m);
        _camera->handleParamAck(m);
    }
}

// Runs three rounds because one answer can lead to another request: a value delivered in the first
// round may cause a read that the peer answers in the second. It does not move the protocol clock,
// so work that waits for a time stays pending.
bool TestVyrCameraDefinition::exchange()
{
    // A heartbeat of the camera after its replies: once the vehicle has it, it has the replies
    // too (one socket, in order).
    for (int round = 0; round < 3; ++round) {
        // What the vehicle has written must have left the link before the peers look at their
        // sockets, or their replies would come a round late.
        if (!_fixture.flushLinkWrites(30000)) {
            return false;
        }
        // Here the peers take in the requests and the responder answers them, ahead of the
        // heartbeat that marks the end of the replies.
        _cameraPeer->processPendingDatagrams();
        _autopilot->processPendingDatagrams();
        mavlink_message_t heartbeat;
        mavlink_msg_heartbeat_pack_chan(1, kCameraId, MockVehiclePeer::kPackChannel, &heartbeat, MAV_TYPE_CAMERA,
                                        MAV_AUTOPILOT_INVALID, 0, 0, MAV_STATE_ACTIVE);
        if (!_fixture.deliverToVehicle(_vehicle, *_cameraPeer, {heartbeat}, 30000)) {
            return false;
        }
    }
    return true;
}

// Moves the clock in steps of at most 250 ms: 500 becomes two steps and 600 would become 250, 250
// and 100. Replies arrive after each step, so a timeout is not passed in one jump while its answer
// is still under way. Zero or less does nothing and returns true.
bool TestVyrCameraDefinition::advance(qint64 msecs)
{
    while (msecs > 0) {
        const qint64 step = qMin<qint64>(msecs, 250);
        _time.advance(step);
        msecs -= step;
        if (!exchange()) {
            return false;
        }
    }
    return true;
}

void TestVyrCameraDefinition::sendValue(const QString& name, const QByteArray& value, uint8_t type)
{
    // Stored before it is sent, so that a later read of the parameter returns the same value and
    // not the old one. Nothing is delivered until the caller runs exchange(), which lets several
    // changes go out together.
    _responder->setParam(name, bytes128(value), type);
    _responder->sendParamValue(name, bytes128(value), type);
}

// ---- Loading -------------------------------------------------------------------------------

void TestVyrCameraDefinition::definitions_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("locale");
    // True where the definition is turned down and the camera is left without settings. The
    // columns after "active" are then not looked at.
    QTest::addColumn<bool>("basic");
    QTest::addColumn<QStringList>("active");
    // The parameter whose texts and options are checked in detail.
    QTest::addColumn<QString>("probe");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QStringList>("options");

    const QStringList wb{QStringLiteral("CAM_WBMODE")};
    QTest::newRow("de_DE takes the exact locale") << kLocalized << "de_DE" << false << wb << "CAM_WBMODE"
                                                  << QString::fromUtf8("Weißabgleich")
                                                  << QStringList{"Automatisch", "Auto ISO"};
    // Without an exact match the first locale named "de_..." is taken; "de" alone is not.
    QTest::newRow("de_CH takes another de_ locale") << kLocalized << "de_CH" << false << wb << "CAM_WBMODE"
                                                    << QString::fromUtf8("Weißabgleich")
                                                    << QStringList{"Automatisch", "Auto ISO"};
    QTest::newRow("en_US stays as written") << kLocalized << "en_US" << false << wb << "CAM_WBMODE"
                                            << "White Balance" << QStringList{"Auto", "Auto ISO"};
    QTest::newRow("de-AT on a de_AT system") << kAustrian << "de_AT" << false << wb << "CAM_WBMODE"
                                             << QString::fromUtf8("Weißabgleich AT") << QStringList();
    // The fallback that serves de_CH does not lead from de_DE to a name with a hyphen, so the text
    // stays English.
    QTest::newRow("de-AT on a de_DE system") << kAustrian << "de_DE" << false << wb << "CAM_WBMODE"
                                             << "White Balance" << QStringList();
    // H has control="0" and is therefore missing from the expected active settings, while X of
    // type Custom is listed like any other.
    QTest::newRow("lower-case float, Custom without control")
        << camera("<parameters><parameter name=\"F\" type=\"float\"><description>F</description></parameter>"
                  "<parameter name=\"X\" type=\"Custom\"><description>X</description></parameter>"
                  "<parameter name=\"H\" type=\"bool\" control=\"0\"><description>H</description></parameter></parameters>")
        << "en_US" << false << QStringList{"F", "X"} << "F" << "F" << QStringList();
    // "abc" is no number and 300 does not fit a uint8, which ends at 255. The names Text and Huge
    // go with their values, leaving two names and two values.
    QTest::newRow("option values that do not convert are dropped")
        << camera("<parameters><parameter name=\"ISO\" type=\"uint8\"><description>ISO</description><options>"
                  "<option name=\"Low\" value=\"10\"/><option name=\"Text\" value=\"abc\"/>"
                  "<option name=\"Huge\" value=\"300\"/><option name=\"High\" value=\"20\"/></options></parameter></parameters>")
        << "en_US" << false << QStringList{"ISO"} << "ISO" << "ISO" << QStringList{"Low", "High"};
    QTest::newRow("parameters without a parameter: basic")
        << camera("<parameters/>") << "en_US" << true << QStringList() << "" << "" << QStringList();
    // Parameter A is usable in itself, yet nothing of it is kept when the header lacks the model.
    QTest::newRow("no model: basic")
        << QByteArray("<c><definition version=\"1\"><vendor>V</vendor></definition><parameters>"
                      "<parameter name=\"A\" type=\"uint8\"><description>A</description></parameter></parameters></c>")
        << "en_US" << true << QStringList() << "" << "" << QStringList();
}

void TestVyrCameraDefinition::definitions()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, locale);
    QFETCH(bool, basic);
    QFETCH(QStringList, active);
    QFETCH(QString, probe);
    QFETCH(QString, description);
    QFETCH(QStringList, options);

    DefinitionCamera* cam = makeCamera();
    cam->locale = locale;
    // Created before the load so that the signal sent during it is counted.
    QSignalSpy activeChanged(cam, &VyrCameraControl::activeSettingsChanged);
    // The load returns true for the basic rows too, so isBasic() is what tells the outcomes apart.
    QVERIFY(cam->_loadDefinitionFile(xml));
    QCOMPARE(cam->isBasic(), basic);
    QCOMPARE(cam->activeSettings(), active);
    if (basic) {
        QVERIFY(cam->factNames().isEmpty());
        return;
    }
    // One signal for the whole load, not one for each parameter.
    QCOMPARE(activeChanged.count(), 1);
    QCOMPARE(cam->version(), 7);
    QCOMPARE(cam->modelName(), QStringLiteral("Survey One"));
    QVERIFY(cam->factExists(probe));
    Fact* fact = cam->getFact(probe);
    QCOMPARE(fact->shortDescription(), description);
    QCOMPARE(fact->enumStrings(), options);
    // Names and values are parallel lists, so an option dropped from one has to be dropped from
    // the other.
    QCOMPARE(fact->enumValues().count(), options.count());
    QVERIFY(cam->paramIO(probe));
    // The control is its own group "camera".
    QCOMPARE(cam->getFact(QStringLiteral("camera.") + probe), fact);
    // What the command buttons are built from is still well-formed XML.
    QDomDocument document;
    QVERIFY(document.setContent(xml));
}

void TestVyrCameraDefinition::translationStaysText()
{
    // The translated text holds a tag, a quote and an ampersand once its entities are decoded. Put
    // back into XML without escaping, it would break the document. "Auto" is both the description
    // and an option name, so both places are checked.
    QByteArray xml = camera(
        "<parameters><parameter name=\"WB\" type=\"uint8\"><description>Auto</description>"
        "<options><option name=\"Auto\" value=\"0\"/><option name=\"Sun\" value=\"1\"/></options></parameter></parameters>"
        "<localization><locale name=\"fr_FR\"><strings original=\"Auto\" translated=\"&lt;b&gt;Auto&quot; &amp; co\"/>"
        "<strings original=\"Sun\" translated=\"Soleil\"/></locale></localization>");
    DefinitionCamera* cam = makeCamera();
    cam->locale = QStringLiteral("fr_FR");
    QVERIFY(cam->_loadDefinitionFile(xml));
    QVERIFY(!cam->isBasic());
    Fact* wb = cam->getFact(QStringLiteral("WB"));
    QCOMPARE(wb->shortDescription(), QStringLiteral("<b>Auto\" & co"));
    QCOMPARE(wb->enumStrings(), (QStringList{QStringLiteral("<b>Auto\" & co"), QStringLiteral("Soleil")}));
    QDomDocument document;
    QVERIFY(document.setContent(xml));
}

void TestVyrCameraDefinition::cacheKeepsServedFile()
{
    // The settings are shown translated, while the cache holds the camera's own file.
    LoopbackHttpServer server;
    QVERIFY(server.start());
    server.setFile(QStringLiteral("/cam.xml"), kLocalized, "application/xml");
    _responder->setInfo(CAMERA_CAP_FLAGS_CAPTURE_IMAGE, "Acme", "Survey One",
                        server.url(QStringLiteral("/cam.xml")).toString().toUtf8(), 7);
    _camera = new DefinitionCamera(&_responder->info, _vehicle, kCameraId, nullptr);
    _camera->locale = QStringLiteral("de_DE");
    _camera->init();
    // The download runs on the event loop in real time, so the test waits here and does not use
    // advance().
    QTRY_VERIFY_WITH_TIMEOUT(_camera->factExists(QStringLiteral("CAM_WBMODE")), 30000);
    QCOMPARE(_camera->getFact(QStringLiteral("CAM_WBMODE"))->shortDescription(), QString::fromUtf8("Weißabgleich"));
    // Waited for separately, as the settings can exist before the file is on disk.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(_camera->cacheFile()), 30000);
    QFile cached(_camera->cacheFile());
    QVERIFY(cached.open(QIODevice::ReadOnly));
    // Compared byte for byte. Translations are looked up by the original text, so a cache with
    // translated texts could not serve another locale later.
    QCOMPARE(cached.readAll(), kLocalized);
}

void TestVyrCameraDefinition::duplicateNameExtendsOptions()
{
    QByteArray xml = camera(
        "<parameters><parameter name=\"A\" type=\"uint8\"><description>First</description>"
        "<options><option name=\"One\" value=\"1\"/></options></parameter>"
        "<parameter name=\"A\" type=\"uint8\"><description>Second</description>"
        "<options><option name=\"Two\" value=\"2\"/></options></parameter></parameters>");
    DefinitionCamera* cam = makeCamera();
    QVERIFY(cam->_loadDefinitionFile(xml));
    QVERIFY(warned(QStringLiteral("Duplicate fact name:")));
    QCOMPARE(cam->factNames(), QStringList{QStringLiteral("A")});
    QCOMPARE(cam->getFact(QStringLiteral("A"))->shortDescription(), QStringLiteral("First"));
    QCOMPARE(cam->getFact(QStringLiteral("A"))->enumStrings(), QStringList{QStringLiteral("One")});
    // The second A creates no new Fact and leaves the description and the Fact's option list of
    // the first alone. Its option is added to the full option names, which is why this list is
    // longer than enumStrings() above.
    QCOMPARE(cam->fullOptionNames(QStringLiteral("A")), (QStringList{QStringLiteral("One"), QStringLiteral("Two")}));
}

void TestVyrCameraDefinition::failedDefinitionLeavesCameraBasic()
{
    // The second parameter's type is unknown: nothing of the definition stays, and the camera
    // comes up as a basic camera instead of waiting for settings that will never be complete.
    QByteArray xml = camera(
        "<parameters><parameter name=\"A\" type=\"uint8\"><description>A</description>"
        "<options><option name=\"One\" value=\"1\"><exclusions><exclude>B</exclude></exclusions>"
        "<parameterranges><parameterrange parameter=\"B\"><roption name=\"x\" value=\"1\"/></parameterrange></parameterranges>"
        "</option></options></parameter>"
        "<parameter name=\"B\" type=\"Float32\"><description>B</description></parameter></parameters>");
    DefinitionCamera* cam = makeCamera();
    QSignalSpy ready(cam, &VyrCameraControl::parametersReady);
    QVERIFY(cam->_loadDefinitionFile(xml));
    QVERIFY(warned(QStringLiteral("Unknown type for parameter B")));
    QVERIFY(warned(QStringLiteral("Unable to load camera parameters from camera definition")));
    QVERIFY(cam->isBasic());
    QVERIFY(cam->factNames().isEmpty());
    QVERIFY(!cam->paramIO(QStringLiteral("A")));
    QVERIFY(cam->exclusions().isEmpty());
    QVERIFY(cam->ranges().isEmpty());
    QVERIFY(cam->fullOptionNames(QStringLiteral("A")).isEmpty());

    // With no address to fetch from and no settings to wait for, init() has to bring the camera to
    // paramComplete() by itself, and signal it once.
    cam->init();
    QTRY_VERIFY_WITH_TIMEOUT(cam->paramComplete(), 30000);
    QCOMPARE(ready.count(), 1);

    // A later good definition still loads.
    QByteArray good = camera("<parameters><parameter name=\"A\" type=\"uint8\"><description>A</description></parameter></parameters>");
    // Uses the same control and the same name A, so remains of the failed load would show up here.
    QVERIFY(cam->_loadDefinitionFile(good));
    QCOMPARE(cam->activeSettings(), QStringList{QStringLiteral("A")});
}

void TestVyrCameraDefinition::limitsAndDefaults()
{
    QByteArray xml = camera(
        "<parameters>"
        "<parameter name=\"U\" type=\"uint8\" default=\"200\" max=\"100\" min=\"5\"><description>U</description></parameter>"
        "<parameter name=\"V\" type=\"uint8\" max=\"300\"><description>V</description></parameter>"
        "<parameter name=\"W\" type=\"double\" default=\"0.5\" decimalPlaces=\"100000000\" step=\"0.25\" unit=\"m\">"
        "<description>W</description></parameter>"
        "<parameter name=\"R\" type=\"uint8\" readonly=\"1\" writeonly=\"yes\"><description>R</description></parameter>"
        "</parameters>");
    DefinitionCamera* cam = makeCamera();
    QVERIFY(cam->_loadDefinitionFile(xml));
    Fact* u = cam->getFact(QStringLiteral("U"));
    // The default of 200 lies above the maximum of 100 and is kept as it is: limits do not clamp a
    // default.
    QCOMPARE(u->rawValue().toUInt(), 200u);
    QCOMPARE(u->metaData()->rawMax().toUInt(), 100u);
    QCOMPARE(u->metaData()->rawMin().toUInt(), 5u);
    // A maximum of 300 does not fit a uint8, so the type's own limit of 255 stays.
    QCOMPARE(cam->getFact(QStringLiteral("V"))->metaData()->rawMax().toUInt(), 255u);
    // V has no default, so its value starts at 0, and the warning checked next comes with that.
    QCOMPARE(cam->getFact(QStringLiteral("V"))->rawValue().toInt(), 0);
    QVERIFY(warned(QStringLiteral("Attempt to access unavailable default value")));
    // Decimal places beyond any use are refused, not turned into a text of that length.
    Fact* w = cam->getFact(QStringLiteral("W"));
    QVERIFY(warned(QStringLiteral("Invalid decimal places value for")));
    QCOMPARE(w->rawIncrement(), 0.25);
    // A text with the requested number of decimals would run to a hundred million characters, so a
    // short one shows that the value was not applied.
    QVERIFY(w->cookedValueString().size() < 32);
    QCOMPARE(w->rawUnits(), QStringLiteral("m"));
    Fact* r = cam->getFact(QStringLiteral("R"));
    // Both "1" and "yes" count as true. The contradiction is warned about, but both flags stay
    // set.
    QVERIFY(r->readOnly() && r->writeOnly());
    QVERIFY(warned(QStringLiteral("Parameter R cannot be both read only and write only")));
    // Already done without a value from the camera, so this parameter does not hold up completion.
    QVERIFY(cam->paramIO(QStringLiteral("R"))->done());
}

void TestVyrCameraDefinition::oversizedDefinitionIsRefused_data()
{
    QTest::addColumn<QByteArray>("xml");
    QByteArray many;
    // One more than the limit in parameters alone, so the row is over it whatever the surrounding
    // elements add.
    for (int i = 0; i < VyrCommandController::kMaxElements + 1; ++i) {
        many += "<parameter name=\"P" + QByteArray::number(i) + "\" type=\"uint8\"/>";
    }
    QTest::newRow("too many elements") << camera("<parameters>" + many + "</parameters>");
    QByteArray deep = "<parameters><parameter name=\"A\" type=\"uint8\"><description>A</description>";
    // The nested options reach the limit by themselves, and the root, parameters and parameter
    // elements above them take the depth past it.
    for (int i = 0; i < VyrCommandController::kMaxDepth; ++i) {
        deep += "<options>";
    }
    // Closed again so that the XML is well formed and depth is the reason for the refusal.
    for (int i = 0; i < VyrCommandController::kMaxDepth; ++i) {
        deep += "</options>";
    }
    QTest::newRow("nested too deep") << camera(deep + "</parameter></parameters>");
    // The entity is only ten characters long, so the refusal is for declaring an entity and not
    // for the size it expands to.
    QTest::newRow("entities") << QByteArray("<!DOCTYPE c [<!ENTITY a \"aaaaaaaaaa\">]><c><definition version=\"1\">"
                                            "<model>M</model><vendor>V</vendor></definition><parameters>"
                                            "<parameter name=\"A\" type=\"uint8\"><description>&a;</description>"
                                            "</parameter></parameters></c>");
    // The filler fills the byte limit exactly and the text around it goes beyond. As a comment it
    // adds no elements, so the element limit is not what refuses it.
    QTest::newRow("too large") << camera("<parameters/><!--" + QByteArray(VyrCommandController::kMaxDefinitionBytes, 'x') + "-->");
}

void TestVyrCameraDefinition::oversizedDefinitionIsRefused()
{
    QFETCH(QByteArray, xml);
    DefinitionCamera* cam = makeCamera();
    QVERIFY(cam->_loadDefinitionFile(xml));
    QVERIFY(warned(QStringLiteral("Camera definition file refused:")));
    QVERIFY(cam->isBasic());
    QVERIFY(cam->factNames().isEmpty());
}

// ---- Conditions ----------------------------------------------------------------------------

void TestVyrCameraDefinition::conditions_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<uint>("iso");
    QTest::addColumn<bool>("holds");

    // Compared as text, 1600 would come before 200 because 1 sorts before 2.
    QTest::newRow("numbers as numbers: 1600 < 200 is false") << "ISO<200" << 1600u << false;
    // Compared as text, 90 would be greater than 100 because 9 sorts after 1.
    QTest::newRow("90 > 100 is false")                       << "ISO>100" << 90u << false;
    QTest::newRow("1600 > 200")                              << "ISO>200" << 1600u << true;
    QTest::newRow("equal")                                   << "ISO=100" << 100u << true;
    QTest::newRow("not equal")                               << "ISO!=100" << 100u << false;
    // EV is shown as 1.50, so a comparison of texts with 1.5 would fail. The ISO column plays no
    // part in rows that test only EV or WB.
    QTest::newRow("float equal as number")                   << "EV=1.5" << 0u << true;
    // WB holds "Auto", which sorts before "Day".
    QTest::newRow("text order for text")                     << "WB<Day" << 0u << true;
    QTest::newRow("text equal")                              << "WB=Auto" << 0u << true;
    // The value 1.5 would satisfy the comparison. Split at the equals sign, however, the name
    // becomes "EV>", which no parameter has, so the result is false.
    QTest::newRow(">= is split at =")                        << "EV>=1" << 0u << false;
    QTest::newRow("no operator")                             << "ISO" << 100u << false;
    QTest::newRow("unknown parameter")                       << "XX=1" << 100u << false;
    QTest::newRow("empty holds")                             << "" << 100u << true;
    QTest::newRow("AND")                                     << "ISO=100 AND WB=Auto" << 100u << true;
    QTest::newRow("AND false")                               << "ISO=100 AND WB=Sun" << 100u << false;
    // The operator is written in lower case here and still recognised.
    QTest::newRow("OR")                                      << "ISO=200 or WB=Auto" << 100u << true;
    QTest::newRow("left to right, no precedence")            << "ISO=1 OR WB=Auto AND EV=0" << 100u << false;
}

void TestVyrCameraDefinition::conditions()
{
    QFETCH(QString, condition);
    QFETCH(uint, iso);
    QFETCH(bool, holds);

    QByteArray xml = camera(
        "<parameters><parameter name=\"ISO\" type=\"uint32\"><description>ISO</description></parameter>"
        "<parameter name=\"EV\" type=\"float\" decimalPlaces=\"2\" default=\"1.5\"><description>EV</description></parameter>"
        "<parameter name=\"WB\" type=\"string\" default=\"Auto\"><description>WB</description></parameter></parameters>");
    DefinitionCamera* cam = makeCamera();
    QVERIFY(cam->_loadDefinitionFile(xml));
    // Sets the stored value directly. setRawValue() is what scriptedCameraSettings() uses for a
    // user's change, which goes out to the camera.
    cam->getFact(QStringLiteral("ISO"))->_containerSetRawValue(iso);
    // Confirms that the text form has two decimals, without which the row comparing EV with 1.5
    // would prove nothing about numbers.
    QCOMPARE(VyrCameraControl::optionText(cam->getFact(QStringLiteral("EV"))), QStringLiteral("1.50"));
    QCOMPARE(cam->_processCondition(condition), holds);
}

// ---- A scripted camera ---------------------------------------------------------------------

void TestVyrCameraDefinition::scriptedCameraSettings()
{
    LoopbackHttpServer server;
    QVERIFY(server.start());
    server.setFile(QStringLiteral("/cam.xml"), kRelations, "application/xml");
    _responder->setInfo(CAMERA_CAP_FLAGS_CAPTURE_IMAGE, "Acme", "Survey One",
                        server.url(QStringLiteral("/cam.xml")).toString().toUtf8(), 7);
    // The responder's types have to match those in kRelations. A starts at 0 so that neither the
    // exclusion nor the range applies, and C starts at 1600, a value the range will not contain.
    _responder->setParam(QStringLiteral("CAM_MODE"), bytes128(le<quint32>(1)), MAV_PARAM_EXT_TYPE_UINT32);
    _responder->setParam(QStringLiteral("A"), bytes128(le<quint8>(0)), MAV_PARAM_EXT_TYPE_UINT8);
    _responder->setParam(QStringLiteral("B"), bytes128(le<float>(0.5f)), MAV_PARAM_EXT_TYPE_REAL32);
    _responder->setParam(QStringLiteral("C"), bytes128(le<quint32>(1600)), MAV_PARAM_EXT_TYPE_UINT32);
    _responder->setParam(QStringLiteral("D"), bytes128(le<qint32>(0)), MAV_PARAM_EXT_TYPE_INT32);
    _camera = new DefinitionCamera(&_responder->info, _vehicle, kCameraId, nullptr);
    QSignalSpy ready(_camera, &VyrCameraControl::parametersReady);
    _camera->init();
    // The camera counts as basic until the definition has been downloaded and loaded.
    QTRY_VERIFY_WITH_TIMEOUT(!_camera->isBasic(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(_responder->paramLists() == 1, 30000);
    // Brings the camera's values back to the control, which it needs before its parameters are
    // complete.
    QVERIFY(exchange());
    QTRY_VERIFY_WITH_TIMEOUT(_camera->paramComplete(), 30000);
    QCOMPARE(ready.count(), 1);
    const mavlink_message_t list = _cameraPeer->received(MAVLINK_MSG_ID_PARAM_EXT_REQUEST_LIST).first();
    QCOMPARE(int(list.compid), int(MAV_COMP_ID_MISSIONPLANNER));
    QCOMPARE(_camera->getFact(QStringLiteral("C"))->rawValue().toUInt(), 1600u);
    QCOMPARE(_camera->getFact(QStringLiteral("B"))->rawValue().toFloat(), 0.5f);
    // CAM_MODE has control="0", so it serves as the camera mode while the list of active settings
    // below leaves it out.
    QCOMPARE(_camera->mode(), _camera->getFact(QStringLiteral("CAM_MODE")));
    const QStringList all{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")};
    QCOMPARE(_camera->activeSettings(), all);
    const QStringList fullC{QStringLiteral("100"), QStringLiteral("200"), QStringLiteral("1600")};
    QCOMPARE(_camera->getFact(QStringLiteral("C"))->enumStrings(), fullC);
    // The range value that does not convert went with its name.
    QCOMPARE(_camera->ranges().count(), 1);
    QCOMPARE(_camera->ranges().first()->optionNames, (QStringList{QStringLiteral("Low"), QStringLiteral("Mid")}));
    QCOMPARE(_camera->ranges().first()->optionVariants.count(), 2);

    // The camera changes A to 1, back and again: B leaves the active list, and D is read again
    // once, 500 ms after.
    QSignalSpy activeChanged(_camera, &VyrCameraControl::activeSettingsChanged);
    // Loading may already have caused reads, so the counts below are taken relative to this one.
    const int readsBefore = _responder->paramReads();
    sendValue(QStringLiteral("A"), le<quint8>(1), MAV_PARAM_EXT_TYPE_UINT8);
    sendValue(QStringLiteral("A"), le<quint8>(0), MAV_PARAM_EXT_TYPE_UINT8);
    sendValue(QStringLiteral("A"), le<quint8>(1), MAV_PARAM_EXT_TYPE_UINT8);
    QVERIFY(exchange());
    // With A at 1 its option Manual is selected, and that option excludes B.
    QCOMPARE(_camera->activeSettings(), (QStringList{QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("D")}));
    QVERIFY(activeChanged.count() >= 1);
    // All three changes of A ask for D, but it waits only once. The empty update element in the
    // definition adds no entry.
    QCOMPARE(_camera->pendingUpdates(), QStringList{QStringLiteral("D")});
    // exchange() does not move the clock, so the read is still waiting.
    QCOMPARE(_responder->paramReads(), readsBefore);
    QVERIFY(advance(500));
    QCOMPARE(_responder->paramReads(), readsBefore + 1);
    QVERIFY(advance(2000));
    // The answer has arrived by now, so the further 2000 ms bring no repeated read.
    QCOMPARE(_responder->paramReads(), readsBefore + 1);
    // A is 1 but D is not above 0: C keeps all its options.
    QCOMPARE(_camera->getFact(QStringLiteral("C"))->enumStrings(), fullC);

    // D rises above 0: C is limited, its value left as it is.
    QSignalSpy enums(_camera->getFact(QStringLiteral("C")), &Fact::enumsChanged);
    sendValue(QStringLiteral("D"), le<qint32>(5), MAV_PARAM_EXT_TYPE_INT32);
    QVERIFY(exchange());
    const QStringList limited{QStringLiteral("Low"), QStringLiteral("Mid")};
    // The condition now holds on both sides: A equals 1 and 5 is greater than 0.
    QCOMPARE(_camera->getFact(QStringLiteral("C"))->enumStrings(), limited);
    // The parameter's own copy of the names has to follow the Fact's list, both when it is limited
    // and when it is restored.
    QCOMPARE(_camera->paramIO(QStringLiteral("C"))->_optNames, limited);
    // 1600 is not among the range's 100 and 200. The value is still what the camera reported, and
    // limiting the choices does not change it.
    QCOMPARE(_camera->getFact(QStringLiteral("C"))->rawValue().toUInt(), 1600u);
    QCOMPARE(enums.count(), 1);

    // A back to 0: B returns, C gets all its options back.
    sendValue(QStringLiteral("A"), le<quint8>(0), MAV_PARAM_EXT_TYPE_UINT8);
    QVERIFY(exchange());
    QCOMPARE(_camera->activeSettings(), all);
    QCOMPARE(_camera->getFact(QStringLiteral("C"))->enumStrings(), fullC);
    QCOMPARE(_camera->paramIO(QStringLiteral("C"))->_optNames, fullC);

    // A user change goes out as PARAM_EXT_SET of the setting's type.
    _camera->getFact(QStringLiteral("C"))->setRawValue(200u);
    QVERIFY(exchange());
    QVERIFY(!_responder->receivedSets().isEmpty());
    const mavlink_param_ext_set_t set = _responder->receivedSets().last();
    // The id is a fixed-size field that need not end in a zero when full, so a given length is
    // compared and not a C string.
    QCOMPARE(QByteArray(set.param_id, 1), QByteArray("C"));
    QCOMPARE(int(set.param_type), int(MAV_PARAM_EXT_TYPE_UINT32));
    // A uint32 takes up the first four bytes of the value field.
    QCOMPARE(QByteArray(set.param_value, 4), le<quint32>(200));

    // A value for a setting the definition does not have is only logged.
    g_warnings.clear();
    // Sent directly and not through sendValue(), so the responder does not take NOPE into its own
    // parameters.
    _responder->sendParamValue(QStringLiteral("NOPE"), bytes128(le<quint8>(1)), MAV_PARAM_EXT_TYPE_UINT8);
    QVERIFY(exchange());
    QVERIFY(warned(QStringLiteral("Received PARAM_EXT_VALUE for unknown param:")));
}

QTEST_MAIN(TestVyrCameraDefinition)
#include "tst_VyrCameraDefinition.moc"
