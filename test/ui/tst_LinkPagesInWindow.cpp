#include "FlyViewSettings.h"
#include "LinkManager.h"
#include "LogReplayLink.h"
#include "MAVLinkProtocol.h"
#include "MAVLinkTestFrames.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "ReplayLogWriter.h"
#include "SettingsManager.h"
#include "SetupPageWindow.h"
#include "UDPLink.h"
#include "VyrApplication.h"
#include "VyrToolbox.h"
#include "WindowTestSupport.h"
#include "XvfbServer.h"

#include <QDir>
#include <QFile>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The application's main window at 1280x800 on a real X server, without a vehicle at first:
// what an operator meets on the UDP link's settings page (a server address that is none),
// on the fly view's replay bar (the chosen speed for the next replay) and in the messages
// shown for a vehicle of another MAVLink version and for settings that cannot be saved, all
// through the mouse and keyboard.
class tst_LinkPagesInWindow : public QObject
{
    Q_OBJECT

public:
    explicit tst_LinkPagesInWindow(VyrApplication* app)
        : _app(app)
        , _window(app, WindowTestSupport::screenshotDir(QStringLiteral("link-pages")))
    {
    }

private slots:
    void initTestCase();
    void cleanup();

    void udpServerAddressThatIsNoneRefused();
    void replaySpeedCarriesToTheNextReplay();
    void otherProtocolVersionToldOnce();
    // Last: the run's notice of an unwritable store is given once per run.
    void unwritableSettingsToldOnce();

private:
    QQuickItem* _waitFor(const QString& objectName) const { return _window.waitFor(objectName); }
    void        _click(QQuickItem* item) const { _window.click(item); }
    /// Types into the UDP page's server field and clicks "Add Server".
    void        _addServer(const QString& text);

    VyrApplication* _app;
    SetupPageWindow _window;
    QQuickWindow*   _main = nullptr;
    QTemporaryDir   _files;
};

void tst_LinkPagesInWindow::initTestCase()
{
    QVERIFY(_files.isValid());
    QVERIFY(_window.start());
    _main = WindowTestSupport::readyMainWindow(_app);
    QVERIFY(_main);
}

void tst_LinkPagesInWindow::cleanup()
{
    const QStringList warnings = SetupPageWindow::qmlWarnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

void tst_LinkPagesInWindow::_addServer(const QString& text)
{
    WindowTestSupport::typeInto(_main, _waitFor(QStringLiteral("udpHostField")), text);
    _click(_waitFor(QStringLiteral("udpAddServer")));
}

void tst_LinkPagesInWindow::udpServerAddressThatIsNoneRefused()
{
    // A new UDP link on the Comm Links page.
    QVERIFY(_window.showView(QStringLiteral("settings")));
    QQuickItem* commLinks = _waitFor(QStringLiteral("settingsPage1"));
    QVERIFY(commLinks);
    QCOMPARE(QQmlProperty::read(commLinks, QStringLiteral("text")).toString(), QStringLiteral("Comm Links"));
    _click(commLinks);
    _click(_waitFor(QStringLiteral("linkAdd")));
    QQuickItem* type = _waitFor(QStringLiteral("linkTypeCombo"));
    QVERIFY(_window.choose(type, QStringLiteral("UDP")));
    QQuickItem* field = _waitFor(QStringLiteral("udpHostField"));
    QVERIFY(field);
    QQuickItem* problem = WindowTestSupport::findItem(WindowTestSupport::windowRootItem(_main), QStringLiteral("udpHostProblem"));
    QVERIFY(problem);
    QVERIFY(!problem->isVisible());

    struct Case {
        QString typed;
        QString told;
    };
    const QList<Case> refused = {
        { QStringLiteral("300.1.1.1:14551"), QStringLiteral("\"300.1.1.1\" is not an IPv4 address.") },
        { QStringLiteral("10.0.0.5x"), QStringLiteral("\"10.0.0.5x\" is not an IPv4 address.") },
        { QStringLiteral("no-such-host.invalid:14551"), QStringLiteral("Could not resolve host \"no-such-host.invalid\".") },
    };
    for (const Case& c : refused) {
        _addServer(c.typed);
        if (QTest::currentTestFailed()) {
            return;
        }
        // Said on the page, and the typed text stays to be mended.
        QTRY_VERIFY(problem->isVisible());
        QCOMPARE(QQmlProperty::read(problem, QStringLiteral("text")).toString(), c.told);
        QCOMPARE(QQmlProperty::read(field, QStringLiteral("text")).toString(), c.typed);
        if (c.typed.startsWith(QLatin1String("300"))) {
            _window.grab(QStringLiteral("udp-server-refused"));
        }
    }

    // An address is listed as it was typed, and the note goes.
    _addServer(QStringLiteral("127.0.0.1:14551"));
    QTRY_VERIFY(!problem->isVisible());
    QTRY_COMPARE(QQmlProperty::read(field, QStringLiteral("text")).toString(), QString());
    // The page's rows, through the visual tree (the editor hangs below the window's overlay).
    bool listed = false;
    QList<QQuickItem*> pending{ WindowTestSupport::windowRootItem(_main) };
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        pending.append(item->childItems());
        const QString text = QQmlProperty::read(item, QStringLiteral("text")).toString();
        listed |= item->isVisible() && text == QLatin1String("127.0.0.1:14551");
        QVERIFY2(text != QLatin1String(":14551"), "an address that is none was listed");
    }
    QVERIFY(listed);
    _window.grab(QStringLiteral("udp-server-listed"));

    QObject* editor = _main->findChild<QObject*>(QStringLiteral("linkEditor"));
    QVERIFY(editor);
    _click(WindowTestSupport::findButton(WindowTestSupport::windowRootItem(_main), QStringLiteral("Cancel")));
    QTRY_VERIFY(!QQmlProperty::read(editor, QStringLiteral("visible")).toBool());
}

void tst_LinkPagesInWindow::replaySpeedCarriesToTheNextReplay()
{
    // Logs of attitude messages only: they make no vehicle, so one replay may follow another.
    const quint64 start = 1700000000ULL * 1000000ULL;
    QList<ReplayLogWriter::Record> records;
    for (int i = 0; i <= 20; i++) {
        records.append({ start + quint64(i) * 1000000ULL, MAVLinkTestFrames::attitude(1, 1, uint8_t(i), true, uint32_t(i) * 1000) });
    }
    const QString first = _files.filePath(QStringLiteral("first.tlog"));
    const QString second = _files.filePath(QStringLiteral("second.tlog"));
    QVERIFY(!ReplayLogWriter::write(first, records).isEmpty());
    QVERIFY(!ReplayLogWriter::write(second, records).isEmpty());

    QVERIFY(_window.showView(QStringLiteral("fly")));
    Fact* showBar = _app->toolbox()->settingsManager()->flyViewSettings()->showLogReplayStatusBar();
    showBar->setRawValue(true);
    QQuickItem* bar = _waitFor(QStringLiteral("logReplayStatusBar"));
    QVERIFY(bar);
    QObject* controller = QQmlProperty::read(bar, QStringLiteral("controller")).value<QObject*>();
    QVERIFY(controller);
    LinkManager* links = _app->toolbox()->linkManager();

    // The file dialog's choice, as "Load Telemetry Log" hands it to the bar.
    LogReplayLink* link = links->startLogReplay(first);
    QVERIFY(link);
    QVERIFY(QQmlProperty::write(controller, QStringLiteral("link"), QVariant::fromValue(link)));
    QQuickItem* speed = _waitFor(QStringLiteral("logReplaySpeed"));
    QVERIFY(_window.choose(speed, QStringLiteral("2x")));
    QTRY_COMPARE_WITH_TIMEOUT(link->playbackSpeed(), 2.0, 30000);

    links->disconnectAll();
    QTRY_VERIFY_WITH_TIMEOUT(!QQmlProperty::read(controller, QStringLiteral("link")).value<QObject*>(), 30000);
    QTRY_VERIFY(_waitFor(QStringLiteral("logReplayLoad")));

    // The next log plays at the 2x the bar still shows.
    link = links->startLogReplay(second);
    QVERIFY(link);
    QVERIFY(QQmlProperty::write(controller, QStringLiteral("link"), QVariant::fromValue(link)));
    QCOMPARE(QQmlProperty::read(speed, QStringLiteral("displayText")).toString(), QStringLiteral("2x"));
    QTRY_COMPARE_WITH_TIMEOUT(link->playbackSpeed(), 2.0, 30000);
    _window.grab(QStringLiteral("replay-second-log-at-2x"));

    links->disconnectAll();
    QTRY_VERIFY_WITH_TIMEOUT(!QQmlProperty::read(controller, QStringLiteral("link")).value<QObject*>(), 30000);
    showBar->setRawValue(false);
}

void tst_LinkPagesInWindow::otherProtocolVersionToldOnce()
{
    MAVLinkProtocol* protocol = _app->toolbox()->mavlinkProtocol();
    protocol->enableVersionCheck(true);
    LinkManager* links = _app->toolbox()->linkManager();
    UDPLink* link = WindowTestSupport::connectUdpLink(links, QStringLiteral("other version"));
    QVERIFY(link);
    MockVehiclePeer peer(link->boundPort(), 7, MAV_COMP_ID_AUTOPILOT1, MAV_AUTOPILOT_ARDUPILOTMEGA, MAV_TYPE_QUADROTOR);
    QVERIFY(peer.isValid());

    // Heartbeats whose mavlink_version field says 2.
    auto sendHeartbeat = [&peer]() {
        mavlink_message_t message{};
        mavlink_msg_heartbeat_pack(7, MAV_COMP_ID_AUTOPILOT1, &message, MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_ARDUPILOTMEGA, 0, 0,
                                   MAV_STATE_STANDBY);
        _MAV_PAYLOAD_NON_CONST(&message)[8] = 2;
        peer.sendMessage(message);
    };
    sendHeartbeat();
    QObject* dialog = _main->findChild<QObject*>(QStringLiteral("messageDialog"));
    QVERIFY(dialog);
    QTRY_VERIFY_WITH_TIMEOUT(QQmlProperty::read(dialog, QStringLiteral("visible")).toBool(), 30000);
    const QString text = QQmlProperty::read(dialog, QStringLiteral("text")).toString();
    QVERIFY2(text.startsWith(QStringLiteral("Vehicle 7 speaks MAVLink version 2, this ground station version 3"))
                 && text.contains(QStringLiteral("Only accept MAVs with same protocol version")),
             qPrintable(text));
    _window.grab(QStringLiteral("other-protocol-version"));
    _click(WindowTestSupport::findButton(QQmlProperty::read(dialog, QStringLiteral("footer")).value<QQuickItem*>(),
                                         QStringLiteral("OK")));
    QTRY_VERIFY(!QQmlProperty::read(dialog, QStringLiteral("visible")).toBool());

    // More heartbeats: no vehicle, and no second message.
    for (int i = 0; i < 5; i++) {
        sendHeartbeat();
        QTest::qWait(100);
    }
    QVERIFY(!QQmlProperty::read(dialog, QStringLiteral("visible")).toBool());
    QVERIFY(!_app->toolbox()->multiVehicleManager()->getVehicleById(7));

    // With the check cleared the same heartbeats make the vehicle.
    protocol->enableVersionCheck(false);
    QVERIFY(QTest::qWaitFor([&]() {
        sendHeartbeat();
        return _app->toolbox()->multiVehicleManager()->getVehicleById(7) != nullptr;
    }, 30000));
    protocol->enableVersionCheck(true);
    links->disconnectAll();
    QTRY_VERIFY_WITH_TIMEOUT(!_app->toolbox()->multiVehicleManager()->getVehicleById(7), 30000);
}

void tst_LinkPagesInWindow::unwritableSettingsToldOnce()
{
    // The settings file replaced by a folder: no user, root included, can write it.
    const QString iniFile = QSettings().fileName();
    const QString aside = iniFile + QStringLiteral(".aside");
    QVERIFY(QFile::rename(iniFile, aside));
    QVERIFY(QDir().mkpath(iniFile));
    struct Restore {
        QString file;
        QString aside;
        ~Restore()
        {
            QDir(file).removeRecursively();
            QFile::rename(aside, file);
        }
    } restore{ iniFile, aside };

    QObject* dialog = _main->findChild<QObject*>(QStringLiteral("messageDialog"));
    QVERIFY(dialog);
    QVERIFY(!QQmlProperty::read(dialog, QStringLiteral("visible")).toBool());
    QVERIFY(_window.toggleSetting(QStringLiteral("virtualJoystick")));
    QTRY_VERIFY_WITH_TIMEOUT(QQmlProperty::read(dialog, QStringLiteral("visible")).toBool(), 30000);
    const QString text = QQmlProperty::read(dialog, QStringLiteral("text")).toString();
    QVERIFY2(text.startsWith(QStringLiteral("Settings cannot be saved")) && text.contains(iniFile), qPrintable(text));
    _window.grab(QStringLiteral("settings-not-saved"));
    _click(WindowTestSupport::findButton(QQmlProperty::read(dialog, QStringLiteral("footer")).value<QQuickItem*>(),
                                         QStringLiteral("OK")));
    QTRY_VERIFY(!QQmlProperty::read(dialog, QStringLiteral("visible")).toBool());

    // The next change fails the same way: not told again.
    QVERIFY(_window.toggleSetting(QStringLiteral("virtualJoystick")));
    QTest::qWait(500);
    QVERIFY(!QQmlProperty::read(dialog, QStringLiteral("visible")).toBool());
}

int main(int argc, char* argv[])
{
    return WindowTestSupport::runWithVyrApplication(startXvfb(), argc, argv, [&](VyrApplication& app, const QString&) {
        tst_LinkPagesInWindow test(&app);
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_LinkPagesInWindow.moc"
