/*
 * Tests the setup pages and the two controllers behind them at three levels. Static conversions
 * are checked from tables without a vehicle. Parameter reads, parameter writes and commands go
 * through a scripted vehicle, with mock servers recording what arrives, so the tests can check the
 * messages sent as well as the controller's own answers. The status poll talks to a local HTTP
 * server, while its intervals and time-outs run on the fixture's clock and pass only when a test
 * advances it. init() builds the vehicle for the tests that need one, and must have set the
 * current vehicle before a controller is constructed.
 */
#include "ESP8266Component.h"
#include "ESP8266ComponentController.h"
#include "Fact.h"
#include "FakeVehicleAccess.h"
#include "LoopbackHttpServer.h"
#include "MockCommandResponder.h"
#include "MockParamServer.h"
#include "MockVehiclePeer.h"
#include "MotorComponent.h"
#include "MultiVehicleManager.h"
#include "ParameterManager.h"
#include "PlanTestVehicle.h"
#include "SyslinkComponent.h"
#include "SyslinkComponentController.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"

#include <QtTest>

#include <cstring>

#include <memory>

// The WiFi bridge and Syslink pages' controllers: their parameter texts, the bridge's commands
// and status poll, against a scripted vehicle (system 3: its own id is not a component id) with
// the bridge as component 240, and a loopback HTTP server standing in for the bridge's status.
namespace {
constexpr int kBridge = ESP8266ComponentController::kComponentId;

// The 16-byte name field has no terminator when a name fills it. Copying exactly 16 bytes into a
// QByteArray adds one, and reading that as a C string stops at the first zero, so the padding
// after a shorter name is dropped.
QString paramName(const mavlink_param_set_t& set)
{
    return QString::fromLatin1(QByteArray(set.param_id, 16).constData());
}
} // namespace

class tst_CommonSetupPages : public QObject
{
    Q_OBJECT

private slots:
    void pages_data();
    void pages();
    void packedText_data();
    void packedText();
    void versionText_data();
    void versionText();
    void baudIndex_data();
    void baudIndex();
    void syslinkAddress_data();
    void syslinkAddress();

    void init();
    void cleanup();
    void bridgeParameters();
    void bridgeCommands_data();
    void bridgeCommands();
    void bridgeStatusPoll_data();
    void bridgeStatusPoll();
    void syslinkParameters();

private:
    QList<mavlink_param_set_t> _setsSince(MockParamServer* server, int first);

    VehicleTestFixture                    _fixture;
    FakeVehicleAccess                     _access;
    // The bridge and the command responder below work through this vehicle's peer, so they are
    // declared after it and destroyed before it.
    std::unique_ptr<PlanTestVehicle>      _scripted;
    std::unique_ptr<MockParamServer>      _bridge;
    std::unique_ptr<MockCommandResponder> _commands;
    // Not owned: it comes from _scripted and is valid only as long as that is.
    Vehicle*                              _vehicle = nullptr;
};

//-----------------------------------------------------------------------------
// Pages and formats

void tst_CommonSetupPages::pages_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("summary");
    QTest::newRow("motors") << QStringLiteral("motor") << QStringLiteral("Motors") << false;
    QTest::newRow("WiFi bridge") << QStringLiteral("wifi") << QStringLiteral("WiFi Bridge") << true;
    QTest::newRow("Syslink") << QStringLiteral("syslink") << QStringLiteral("Syslink") << false;
}

void tst_CommonSetupPages::pages()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(bool, summary);

    // Pages of a plugin without a vehicle: usable, with the warning.
    QObject owner;
    // Each row constructs one page and so expects the warning once. It must be registered before
    // the constructor runs.
    QTest::ignoreMessage(QtWarningMsg, "Internal error");
    std::unique_ptr<VehicleComponent> page;
    if (kind == QLatin1String("motor")) {
        page.reset(new MotorComponent(nullptr, nullptr));
    } else if (kind == QLatin1String("wifi")) {
        page.reset(new ESP8266Component(nullptr, nullptr));
    } else {
        page.reset(new SyslinkComponent(nullptr, nullptr));
    }
    QCOMPARE(page->name(), name);
    QVERIFY(!page->description().isEmpty());
    QVERIFY(!page->requiresSetup());
    QVERIFY(page->setupComplete());
    QVERIFY(!page->allowSetupWhileArmed());
    QVERIFY(!page->allowSetupWhileFlying());
    QVERIFY(page->triggerParameterNames().isEmpty());
    // Every file a page names is in the resources.
    QVERIFY2(QFile::exists(QLatin1Char(':') + page->setupSource().path()), qPrintable(page->setupSource().toString()));
    // The icon is a plain path that needs only the colon in front, whereas the QML sources are qrc
    // URLs, whose path() has to be taken first: qrc:/qml/X.qml becomes :/qml/X.qml.
    QVERIFY2(QFile::exists(QLatin1Char(':') + page->iconResource()), qPrintable(page->iconResource()));
    QCOMPARE(!page->summaryQmlSource().isEmpty(), summary);
    if (summary) {
        QVERIFY(QFile::exists(QLatin1Char(':') + page->summaryQmlSource().path()));
    }
}

// Texts are packed as UTF-8, four bytes to a value with the first byte lowest: "word" is 77 6F 72
// 64 and gives 0x64726F77. The character 0xE9 takes the two bytes C3 A9, so two of them give
// 0xA9C3A9C3. With one "a" in front, seven fit in 15 bytes and the sixteenth byte stays unused.
void tst_CommonSetupPages::packedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint32>("first");
    QTest::addColumn<QString>("readBack");

    QTest::newRow("short") << QStringLiteral("word") << quint32(0x64726f77) << QStringLiteral("word");
    QTest::newRow("empty") << QString() << quint32(0) << QString();
    QTest::newRow("twenty characters") << QStringLiteral("abcdefghijklmnopqrst") << quint32(0x64636261)
                                       << QStringLiteral("abcdefghijklmnop");
    // Two-byte characters: nine need 18 bytes; the cut keeps eight whole ones.
    QTest::newRow("cut at a character") << QString(9, QChar(0xE9)) << quint32(0xA9C3A9C3) << QString(8, QChar(0xE9));
    // One byte first: the ninth character would be split at byte 16, so it goes.
    QTest::newRow("odd cut") << (QStringLiteral("a") + QString(8, QChar(0xE9))) << quint32(0xC3A9C361)
                             << (QStringLiteral("a") + QString(7, QChar(0xE9)));
}

void tst_CommonSetupPages::packedText()
{
    QFETCH(QString, text);
    QFETCH(quint32, first);
    QFETCH(QString, readBack);

    const std::array<quint32, 4> values = ESP8266ComponentController::packText(text);
    QCOMPARE(values[0], first);
    QCOMPARE(ESP8266ComponentController::unpackText(values), readBack);
    // Looks at the raw bytes for a split character. A lone first byte at the end would decode to
    // the replacement character, which takes three bytes in UTF-8, so 15 good bytes and half a
    // character would come back as 18.
    QVERIFY(QString::fromUtf8(QByteArray(reinterpret_cast<const char*>(values.data()), 16).constData()).toUtf8().size() <= 16);
}

// The top byte is the major number, the next the minor and the low 16 bits the last: 0x01020003
// reads 1.2.3. That is why the largest text ends in 65535 and not in 255.
void tst_CommonSetupPages::versionText_data()
{
    QTest::addColumn<quint32>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("1.2.3") << quint32(0x01020003) << QStringLiteral("1.2.3");
    QTest::newRow("largest") << quint32(0xFFFFFFFF) << QStringLiteral("255.255.65535");
    QTest::newRow("zero") << quint32(0) << QStringLiteral("0.0.0");
}

void tst_CommonSetupPages::versionText()
{
    QFETCH(quint32, value);
    QFETCH(QString, text);
    QCOMPARE(ESP8266ComponentController::versionText(value), text);
}

void tst_CommonSetupPages::baudIndex_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("index");
    QTest::newRow("57600") << 57600 << 0;
    QTest::newRow("115200") << 115200 << 1;
    QTest::newRow("230400") << 230400 << 2;
    QTest::newRow("460800") << 460800 << 3;
    QTest::newRow("921600") << 921600 << 4;
    // An unlisted rate shares index 4 with 921600, so the index alone does not tell the two apart.
    // The bridge in init() reports 9600 and relies on this.
    QTest::newRow("9600, not listed") << 9600 << 4;
}

void tst_CommonSetupPages::baudIndex()
{
    QFETCH(int, rate);
    QFETCH(int, index);
    QCOMPARE(ESP8266ComponentController::baudIndexOf(rate), index);
}

// The text is one hexadecimal number, split so that the low 32 bits go to the second value and
// anything above to the first: the ten digits E7E7E7E7E7 give 0xE7 and 0xE7E7E7E7. Sixteen digits
// are the most that fit, so the row with seventeen must be refused.
void tst_CommonSetupPages::syslinkAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<quint32>("addr1");
    QTest::addColumn<quint32>("addr2");

    QTest::newRow("default") << QStringLiteral("E7E7E7E7E7") << true << quint32(0xE7) << quint32(0xE7E7E7E7);
    QTest::newRow("lower case") << QStringLiteral("e7e7e7e7e8") << true << quint32(0xE7) << quint32(0xE7E7E7E8);
    QTest::newRow("64 bits") << QStringLiteral("ffffffffffffffff") << true << quint32(0xFFFFFFFF) << quint32(0xFFFFFFFF);
    QTest::newRow("not hex") << QStringLiteral("radio") << false << quint32(0) << quint32(0);
    QTest::newRow("empty") << QString() << false << quint32(0) << quint32(0);
    QTest::newRow("more than 64 bits") << QStringLiteral("1ffffffffffffffff") << false << quint32(0) << quint32(0);
}

void tst_CommonSetupPages::syslinkAddress()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(quint32, addr1);
    QFETCH(quint32, addr2);

    // No valid row expects 1, so a parse that reports success without writing its results is
    // noticed. For refused texts the values are not checked.
    quint32 value1 = 1;
    quint32 value2 = 1;
    QCOMPARE(SyslinkComponentController::parseAddress(text, value1, value2), valid);
    if (valid) {
        QCOMPARE(value1, addr1);
        QCOMPARE(value2, addr2);
        // The text form is lower case, so the input is lowered before comparing. The round trip
        // also shows that joining the two values loses no digits.
        QCOMPARE(SyslinkComponentController::addressText(value1, value2), text.toLower());
    }
}

//-----------------------------------------------------------------------------
// On a scripted vehicle

void tst_CommonSetupPages::init()
{
    // This runs before each test, including the table tests, which need no vehicle. The choice
    // goes by function name: a new vehicle test must start with "bridge" or be added here, or it
    // will run with _vehicle null.
    if (QString::fromLatin1(QTest::currentTestFunction()).startsWith(QLatin1String("bridge"))
        || QString::fromLatin1(QTest::currentTestFunction()) == QLatin1String("syslinkParameters")) {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
        _fixture.setUp();
        // Empties the parameter cache, so that values stored by an earlier test cannot take the
        // place of those the mock servers hold.
        QDir cacheDir(ParameterManager::parameterCacheDir());
        for (const QString& name : cacheDir.entryList(QDir::Files)) {
            cacheDir.remove(name);
        }
        _scripted.reset(new PlanTestVehicle(_fixture, _fixture.clock, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR, 3));
        MockParamServer* params = _scripted->params();
        params->addParam(QStringLiteral("SLNK_RADIO_CHAN"), MAV_PARAM_TYPE_INT32, 80);
        params->addParam(QStringLiteral("SLNK_RADIO_RATE"), MAV_PARAM_TYPE_INT32, 2);
        params->addParam(QStringLiteral("SLNK_RADIO_ADDR1"), MAV_PARAM_TYPE_INT32, 0xE7);
        // The value is too large for a positive int, so the cast carries its 32 bits as a negative
        // number. The controller has to read it back as unsigned to show e7e7e7e7.
        params->addParam(QStringLiteral("SLNK_RADIO_ADDR2"), MAV_PARAM_TYPE_INT32, int(0xE7E7E7E7));
        // A second parameter server on the same peer, answering as the bridge's component. It is
        // filled before connect() so that its parameters are there when the vehicle's are first
        // loaded.
        _bridge.reset(new MockParamServer(_scripted->peer(), kBridge));
        _bridge->addParam(QStringLiteral("SW_VER"), MAV_PARAM_TYPE_UINT32, 0x01020003);
        _bridge->addParam(QStringLiteral("UART_BAUDRATE"), MAV_PARAM_TYPE_UINT32, 9600);
        // The first part of the address is the lowest byte: C0, A8, 01, 0A read 192, 168, 1, 10.
        _bridge->addParam(QStringLiteral("WIFI_IPADDRESS"), MAV_PARAM_TYPE_UINT32, 0x0A01A8C0);   // 192.168.1.10
        // Four values of four bytes hold a text of up to 16 bytes. Only the first SSID value is
        // set, to "word", and the zeros after it end the text there.
        for (int i = 1; i <= 4; i++) {
            _bridge->addParam(QStringLiteral("WIFI_SSID%1").arg(i), MAV_PARAM_TYPE_UINT32, i == 1 ? 0x64726f77 : 0);
            _bridge->addParam(QStringLiteral("WIFI_PASSWORD%1").arg(i), MAV_PARAM_TYPE_UINT32, 0);
        }
        _vehicle = _scripted->connect();
        QVERIFY(_vehicle);
        // The bridge's parameters may still be arriving when connect() returns. One from the last
        // pass of the loop is awaited, so the tests do not start on a half-loaded list.
        QTRY_VERIFY_WITH_TIMEOUT(_vehicle->parameterManager()->parameterExists(kBridge, QStringLiteral("WIFI_SSID4")), 30000);
        // The controllers are constructed without arguments and find their vehicle through this
        // access object.
        _access.useVehicle(_vehicle);
        _commands.reset(new MockCommandResponder(_scripted->peer()));
        // The commands under test are addressed to the bridge, so the acknowledgements have to
        // come from its component too.
        _commands->setAckComponent(kBridge);
    }
}

void tst_CommonSetupPages::cleanup()
{
    // Empty after the table tests, for which init() set nothing up, so there is nothing to tear
    // down either. Otherwise the responder and the bridge go before the vehicle whose peer they
    // use, and the fixture goes last.
    if (_scripted) {
        _vehicle = nullptr;
        _commands.reset();
        _bridge.reset();
        _scripted.reset();
        _fixture.tearDown();
    }
}

// Callers note the count of recorded writes, act, and then pass that count as first, which leaves
// out everything written earlier.
QList<mavlink_param_set_t> tst_CommonSetupPages::_setsSince(MockParamServer* server, int first)
{
    return server->sets().mid(first);
}

void tst_CommonSetupPages::bridgeParameters()
{
    ESP8266ComponentController controller;
    // Compares with the vehicle and not just with null, which shows that the controller picked up
    // the one set in init().
    QCOMPARE(controller.vehicle(), static_cast<QObject*>(_vehicle));
    QCOMPARE(controller.version(), QStringLiteral("1.2.3"));
    QCOMPARE(controller.wifiSSID(), QStringLiteral("word"));
    QCOMPARE(controller.wifiIPAddress(), QStringLiteral("192.168.1.10"));
    // The bridge reports 9600, which is not in the list of rates and so shows as the last index.
    QCOMPARE(controller.baudIndex(), 4);
    // The station settings are not there: read as empty, writes go nowhere, nothing reported.
    QCOMPARE(controller.wifiSSIDSta(), QString());
    controller.setWifiSSIDSta(QStringLiteral("home"));

    // Index 4 is the current one: nothing is written; index 0 writes 57600.
    const int before = _bridge->sets().count();
    controller.setBaudIndex(4);
    // An index below the range is ignored as well, so neither this call nor the one before adds to
    // the count.
    controller.setBaudIndex(-1);
    controller.setBaudIndex(0);
    controller.setWifiSSID(QStringLiteral("abcdefghijklmnopqrst"));
    QVERIFY(_fixture.flushLinkWrites());
    // Five writes: one for the rate and four for the name, whose 20 characters replace all four
    // old values.
    QTRY_COMPARE_WITH_TIMEOUT(_bridge->sets().count(), before + 5, 30000);
    const QList<mavlink_param_set_t> sets = _setsSince(_bridge.get(), before);
    QCOMPARE(paramName(sets.at(0)), QStringLiteral("UART_BAUDRATE"));
    quint32 rate = 0;
    // The message field is a float that carries the integer's bits. Copying the bytes recovers
    // 57600, while a numeric conversion would give a different number.
    std::memcpy(&rate, &sets.at(0).param_value, sizeof(rate));
    QCOMPARE(rate, 57600u);
    // The name's four values in order, the first 16 bytes of it.
    QCOMPARE(paramName(sets.at(1)), QStringLiteral("WIFI_SSID1"));
    QCOMPARE(paramName(sets.at(4)), QStringLiteral("WIFI_SSID4"));
    quint32 last = 0;
    std::memcpy(&last, &sets.at(4).param_value, sizeof(last));
    QCOMPARE(last, 0x706f6e6du);   // "mnop"
    // The controller shows the 16 characters that were stored, not the 20 that were typed, so
    // "qrst" is gone here too.
    QCOMPARE(controller.wifiSSID(), QStringLiteral("abcdefghijklmnop"));

    // Once known, the address stays as it was.
    _vehicle->parameterManager()->getParameter(kBridge, QStringLiteral("WIFI_IPADDRESS"))->setRawValue(0x0B01A8C0);
    // The Fact now holds 0x0B01A8C0, which would read 192.168.1.11. The controller still gives its
    // first reading.
    QCOMPARE(controller.wifiIPAddress(), QStringLiteral("192.168.1.10"));
}

void tst_CommonSetupPages::bridgeCommands_data()
{
    QTest::addColumn<int>("answer");           // MAV_RESULT, or -1 for silence
    QTest::addColumn<bool>("restore");
    QTest::addColumn<bool>("refreshed");
    QTest::addColumn<bool>("error");

    // The only row that expects a refresh: an accepted restore changes the bridge's parameters, so
    // the list has to be requested again. A reboot requests nothing, even when accepted.
    QTest::newRow("restore accepted") << int(MAV_RESULT_ACCEPTED) << true << true << false;
    QTest::newRow("restore denied") << int(MAV_RESULT_DENIED) << true << false << true;
    QTest::newRow("restore unanswered") << -1 << true << false << true;
    QTest::newRow("reboot accepted") << int(MAV_RESULT_ACCEPTED) << false << false << false;
    QTest::newRow("reboot denied") << int(MAV_RESULT_DENIED) << false << false << true;
}

void tst_CommonSetupPages::bridgeCommands()
{
    QFETCH(int, answer);
    QFETCH(bool, restore);
    QFETCH(bool, refreshed);
    QFETCH(bool, error);

    const uint16_t command = restore ? MAV_CMD_PREFLIGHT_STORAGE : MAV_CMD_PREFLIGHT_REBOOT_SHUTDOWN;
    if (answer < 0) {
        _commands->ignore(command);
    } else {
        _commands->answer(command, static_cast<MAV_RESULT>(answer));
    }
    ESP8266ComponentController controller;
    QSignalSpy busy(&controller, &ESP8266ComponentController::busyChanged);
    QSignalSpy results(_vehicle, &Vehicle::mavCommandResult);
    // Loading the parameters has already caused list requests, so a refresh is measured against
    // this count.
    const int listRequests = _bridge->listRequests();
    if (restore) {
        controller.restoreDefaults();
    } else {
        controller.reboot();
    }
    // Checked before any events are processed: the call itself must set busy, not the answer that
    // comes later.
    QVERIFY(controller.busy());
    QCOMPARE(busy.count(), 1);

    // Until the vehicle gives the command up: its acknowledgement time-outs on the test clock.
    for (int i = 0; i < 20 && results.isEmpty(); i++) {
        QVERIFY(_fixture.flushLinkWrites());
        // With an answer on its way, one long wait is enough. For a silent bridge, each pass waits
        // 200 ms of real time and then moves the test clock on by a second, so up to 20 seconds of
        // acknowledgement time-outs go by in about four.
        if (!results.wait(answer < 0 ? 200 : 30000)) {
            _fixture.clock.advance(1000);
        }
    }
    QCOMPARE(results.count(), 1);
    QCOMPARE(results.first().at(2).toInt(), int(command));

    QVERIFY(!controller.busy());
    // Two changes, on with the call and off with the result. A denied or unanswered command must
    // release the controller as well.
    QCOMPARE(busy.count(), 2);
    QCOMPARE(!controller.commandError().isEmpty(), error);
    // Takes the last one recorded, since an unanswered command may have been sent more than once.
    const mavlink_command_long_t sent = _commands->commands().last();
    QCOMPARE(sent.target_component, uint8_t(kBridge));
    // The restore is carried by the first parameter and the reboot by the second, with the other
    // one left at 0.
    QCOMPARE(sent.param1, restore ? 2.0f : 0.0f);
    QCOMPARE(sent.param2, restore ? 0.0f : 1.0f);
    if (refreshed) {
        QTRY_COMPARE_WITH_TIMEOUT(_bridge->listRequests(), listRequests + 1, 30000);
    } else {
        // Something that must not happen cannot be awaited, so an unwanted request gets a moment
        // to arrive before the count is compared.
        QTest::qWait(50);
        QCOMPARE(_bridge->listRequests(), listRequests);
    }
}

void tst_CommonSetupPages::bridgeStatusPoll_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("good") << QStringLiteral("good");
    QTest::newRow("error") << QStringLiteral("error");
    QTest::newRow("slow") << QStringLiteral("slow");
    QTest::newRow("too large") << QStringLiteral("large");
}

void tst_CommonSetupPages::bridgeStatusPoll()
{
    QFETCH(QString, kind);

    LoopbackHttpServer server;
    QVERIFY(server.start());
    const QByteArray good = R"({"vpackets": 1234567, "vsent": 12, "vlost": 0, "gpackets": 1000, "gsent": 999, "glost": 1})";
    if (kind == QLatin1String("good")) {
        server.setFile(QStringLiteral("/status.json"), good, "application/json");
    } else if (kind == QLatin1String("error")) {
        // Well-formed JSON, served like the good answer, so only its content can make the poll
        // count it as a failure.
        server.setFile(QStringLiteral("/status.json"), R"({"errors": [{"message": "busy"}]})", "application/json");
    } else if (kind == QLatin1String("slow")) {
        server.setSlowFile(QStringLiteral("/status.json"), good, 2, 600000);
    } else {
        // Blanks before the value are legal in JSON, so this answer would parse. Only its size,
        // over the limit by the blanks alone, can make it fail.
        server.setFile(QStringLiteral("/status.json"), QByteArray(ESP8266ComponentController::kMaxStatusBytes + 10, ' ') + good);
    }

    ESP8266ComponentController controller;
    controller.setStatusBaseUrl(server.url(QString()));
    QSignalSpy status(&controller, &ESP8266ComponentController::statusChanged);
    QSignalSpy polling(&controller, &ESP8266ComponentController::statusPollingChanged);
    if (kind != QLatin1String("good")) {
        // Each registration swallows one message, so the two expected failures need two. The test
        // also fails if either warning is missing.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Error fetching WiFi Bridge Status: ")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Error fetching WiFi Bridge Status: ")));
    }
    controller.startStatusPolling();
    QVERIFY(controller.statusPolling());

    if (kind == QLatin1String("good")) {
        QVERIFY(status.wait(30000));
        QCOMPARE(controller.vpackets(), QStringLiteral("1,234,567"));
        // Only vpackets is large enough to show the grouping by thousands. This counter checks
        // that a small number stays plain.
        QCOMPARE(controller.glost(), QStringLiteral("1"));
        // The next request one poll interval later, and a counter reset asks for "?r=1" at once.
        QCOMPARE(server.requests(), QStringList{QStringLiteral("/status.json")});
        // The poll interval runs on the test clock, so the second request cannot come before this
        // step.
        _fixture.clock.advance(ESP8266ComponentController::kStatusPollMsecs);
        QVERIFY(status.wait(30000));
        QCOMPARE(server.requests().count(), 2);
        controller.resetCounters();
        QVERIFY(status.wait(30000));
        // The clock was not advanced after the reset, so this request did not wait for the poll
        // interval.
        QCOMPARE(server.requests().last(), QStringLiteral("/status.json?r=1"));
        QVERIFY(controller.statusPolling());
        controller.stopStatusPolling();
        return;
    }

    // Two failures in a row end the polling: the first is followed by one more request.
    for (int failure = 0; failure < 2; failure++) {
        // Waits until the request has reached the server. Moving the clock earlier could let the
        // time-out pass before there is anything to time out.
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().count(), failure + 1, 30000);
        if (kind == QLatin1String("slow")) {
            // The answer is not complete within the time-out.
            QTest::qWait(50);
            _fixture.clock.advance(ESP8266ComponentController::kStatusTimeoutMsecs);
        }
        if (failure == 0) {
            // The failure is handled in its own time, after the server has answered. The clock may
            // move on only once the controller has set its next poll, or the interval would pass
            // before its timer runs and the second request would not come.
            QTRY_VERIFY_WITH_TIMEOUT(_fixture.clock.nextTimeoutOf(&controller) == ESP8266ComponentController::kStatusPollMsecs,
                                     30000);
            _fixture.clock.advance(ESP8266ComponentController::kStatusPollMsecs);
        }
    }
    QTRY_VERIFY_WITH_TIMEOUT(!controller.statusPolling(), 30000);
    // One change when polling started and one when it gave up, so the first failure did not switch
    // it off in between.
    QCOMPARE(polling.count(), 2);
    QCOMPARE(status.count(), 0);
    QCOMPARE(controller.vpackets(), QString());
    // Ten more intervals without a third request show that the timer has really stopped, not just
    // the flag.
    _fixture.clock.advance(10 * ESP8266ComponentController::kStatusPollMsecs);
    QTest::qWait(50);
    QCOMPARE(server.requests().count(), 2);
}

void tst_CommonSetupPages::syslinkParameters()
{
    SyslinkComponentController controller;
    // The default component's radio, though the vehicle's system id is 3.
    QCOMPARE(controller.radioChannel(), 80);
    QCOMPARE(controller.radioRate(), 2);
    QCOMPARE(controller.radioAddress(), QStringLiteral("e7e7e7e7e7"));
    // Three rates make 0 to 2 the valid indexes, so the 3 written below is the first one past the
    // end.
    QCOMPARE(controller.radioRates().count(), 3);

    MockParamServer* params = _scripted->params();
    const int before = params->sets().count();
    QSignalSpy addressSpy(&controller, &SyslinkComponentController::radioAddressChanged);
    // A mistyped address writes nothing (in particular no 0) and shows the address again.
    controller.setRadioAddress(QStringLiteral("E7E7E7E7EG"));
    QCOMPARE(addressSpy.count(), 1);
    controller.setRadioRate(3);             // out of range
    controller.setRadioRate(2);             // unchanged
    QVERIFY(_fixture.flushLinkWrites());
    // Keeps listening for 200 ms, because comparing the count at once could miss a write still on
    // its way.
    QVERIFY(_scripted->peer()->noMessageWithin(MAVLINK_MSG_ID_PARAM_SET, 200));
    QCOMPARE(params->sets().count(), before);

    // Only the last digit differs from the current address, so the upper part stays 0xE7 and just
    // the low 32 bits, now 0xE7E7E7E8, need writing.
    controller.setRadioAddress(QStringLiteral("E7E7E7E7E8"));
    QVERIFY(_fixture.flushLinkWrites());
    QTRY_COMPARE_WITH_TIMEOUT(params->sets().count(), before + 1, 30000);   // ADDR1 is unchanged
    const mavlink_param_set_t set = params->sets().last();
    QCOMPARE(paramName(set), QStringLiteral("SLNK_RADIO_ADDR2"));
    // The write goes to the autopilot's component. Taking the vehicle's system id 3 for a
    // component id would show here.
    QCOMPARE(set.target_component, uint8_t(MAV_COMP_ID_AUTOPILOT1));
    quint32 value = 0;
    std::memcpy(&value, &set.param_value, sizeof(value));
    QCOMPARE(value, 0xE7E7E7E8u);
    QCOMPARE(controller.radioAddress(), QStringLiteral("e7e7e7e7e8"));
}

// Supplies main() for this one test class. The class is declared in a source file, so its
// generated code has to be included below.
QTEST_MAIN(tst_CommonSetupPages)
#include "tst_CommonSetupPages.moc"
