#include "FirmwareTestFiles.h"
#include "FirmwareUpgradeSettings.h"
#include "LinkManager.h"
#include "LoopbackHttpsServer.h"
#include "ProtocolTimeSource.h"
#include "QmlWarningCapture.h"
#include "ScriptedBootloader.h"
#include "SettingsManager.h"
#include "ToolboxTestFixture.h"
#include "VyrQmlTypes.h"
#include "VyrSerialPortInfo.h"
#include "VyrToolbox.h"
#include "WindowTestSupport.h"
#include "XvfbServer.h"

#include <QApplication>
#include <QDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QStyleHints>
#include <QtTest>

#include <memory>
#include <mutex>

// The firmware page in a real window: a board plugged in after the page opened, the firmware
// dialog, Ok, and the flash over TLS downloads to the scripted bootloader.
class tst_FirmwarePage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void replugDialogOkFlashes();
    void boardPresentAtStartAsksForUnplug();

private:
    QQuickItem* _load();
    QQuickItem* _find(const QString& objectName) const;
    void        _click(QQuickItem* item);
    void        _grab(const QString& name);
    QString     _statusText() const;
    QString     _origin() const { return _server->url(QString()).toString(); }
    void        _setPorts(const QList<VyrSerialPortInfo>& ports);

    ToolboxTestFixture                          _fixture;
    // Handed out as a raw pointer to ProtocolTimeSource and to the scripted bootloaders, so init()
    // creates it first and cleanup() deletes it last.
    std::unique_ptr<ManualProtocolTimeSource>   _clock;
    std::unique_ptr<LoopbackHttpsServer>        _server;
    std::unique_ptr<LoopbackHttpsServer::TrustedTestCertificate> _trust;
    std::unique_ptr<QQuickView>                 _view;
    // Guards _ports, since the port source lambda may copy the list on another thread while a test
    // replaces it.
    std::mutex                                  _portsMutex;
    QList<VyrSerialPortInfo>                    _ports;
    QString                                     _screenshotDir;
};

void tst_FirmwarePage::initTestCase()
{
    ToolboxTestFixture::initTestProcess(QStringLiteral("tst_FirmwarePage"));
    _screenshotDir = WindowTestSupport::screenshotDir(QStringLiteral("firmware-page"));
    QVERIFY(!_screenshotDir.isEmpty());
}

void tst_FirmwarePage::init()
{
    _clock.reset(new ManualProtocolTimeSource());
    ProtocolTimeSource::setInstance(_clock.get());
    QVERIFY(_fixture.create());
    vyrRegisterQmlTypes(nullptr, _fixture.toolbox());
    _server.reset(new LoopbackHttpsServer());
    // The server has to be running before _origin() is read for the settings below.
    QVERIFY2(_server->start(), qPrintable(_server->errorText()));
    _trust.reset(new LoopbackHttpsServer::TrustedTestCertificate(_server->certificate()));
    FirmwareUpgradeSettings* settings = _fixture.toolbox()->settingsManager()->firmwareUpgradeSettings();
    // All three settings get the same loopback origin, so release list, manifest and firmware file
    // are all served by _server.
    settings->px4FirmwareServer()->setRawValue(_origin());
    settings->apmFirmwareServer()->setRawValue(_origin());
    settings->px4ReleaseServer()->setRawValue(_origin());
    _server->setFile(QStringLiteral("/repos/PX4/Firmware/releases"), "[{\"prerelease\": false, \"name\": \"v1.14.3\"}]");
    _server->setFile(QStringLiteral("/manifest.json.gz"), FirmwareTestFiles::gzipped("{\"firmware\": []}"));
    // The test object and its _ports outlive a single test, so the list is emptied here; otherwise
    // the next page would start with the previous test's boards.
    _setPorts({});
    VyrSerialPortInfo::setPortSourceForTesting([this]() {
        std::lock_guard<std::mutex> lock(_portsMutex);
        return _ports;
    });
}

void tst_FirmwarePage::cleanup()
{
    // The window goes first because its QML works on objects of the toolbox that
    // _fixture.destroy() takes down. The port source is replaced next, as its lambda captures this
    // object.
    _view.reset();
    VyrSerialPortInfo::setPortSourceForTesting({});
    _fixture.destroy();
    _trust.reset();
    _server.reset();
        ProtocolTimeSource::setInstance(nullptr);
    _clock.reset();
}

void tst_FirmwarePage::_setPorts(const QList<VyrSerialPortInfo>& ports)
{
    std::lock_guard<std::mutex> lock(_portsMutex);
    _ports = ports;
}

// Returns the page's root item, or nullptr when the window is not shown and activated in time, the
// QML fails to load, or the page logs a warning while loading. Callers wrap it in QVERIFY, so a
// page that loads with warnings fails the test.
QQuickItem* tst_FirmwarePage::_load()
{
    QStringList logged;
    {
        QmlWarningCapture capture;
        _view.reset(new QQuickView);
        _view->setResizeMode(QQuickView::SizeRootObjectToView);
        _view->resize(1000, 700);
        // Where the application's own QML modules live, as the application sets it up.
        _view->engine()->addImportPath(QStringLiteral("qrc:/qml"));
        // Imports are resolved while the source loads, so the import path must already be set.
        _view->setSource(QUrl(QStringLiteral("qrc:/qml/FirmwareUpgrade.qml")));
        _view->show();
        _view->requestActivate();
        if (!QTest::qWaitForWindowExposed(_view.get(), 30000) || !QTest::qWaitForWindowActive(_view.get(), 30000)) {
            return nullptr;
        }
        QTest::qWait(100);
        logged = capture.messages();
    }
    // Only messages that mention a qrc:/ address count, which is how QML loaded from resources
    // reports itself; unrelated platform messages do not fail the load.
    const QStringList pageWarnings = logged.filter(QStringLiteral("qrc:/"));
    if (!pageWarnings.isEmpty() || _view->status() != QQuickView::Ready) {
        qWarning() << pageWarnings << _view->errors();
        return nullptr;
    }
    return _view->rootObject();
}

QQuickItem* tst_FirmwarePage::_find(const QString& objectName) const
{
    // From the window's content item: dialogs live in its overlay.
    return WindowTestSupport::findItem(_view->contentItem(), objectName);
}

void tst_FirmwarePage::_click(QQuickItem* item)
{
    WindowTestSupport::clickItem(_view.get(), item, true);
}

void tst_FirmwarePage::_grab(const QString& name)
{
    WindowTestSupport::grabWindow(_view.get(), 200, _screenshotDir, name);
}

// Gives an empty string while the log item does not exist, so polling callers simply try again.
QString tst_FirmwarePage::_statusText() const
{
    QQuickItem* area = _find(QStringLiteral("firmwareStatusLog"));
    return area ? area->property("text").toString() : QString();
}

// Starts with no ports, so the page first waits for a device; the board is added to the list only
// after that prompt has appeared.
void tst_FirmwarePage::replugDialogOkFlashes()
{
    ScriptedBootloader device(ScriptedBootloader::PX4Bootloader, _clock.get());
    device.setBoardId(9);
    device.setRevision(5);
    // The file is built for board id 9, the same id the scripted bootloader was given above.
    _server->setFile(QStringLiteral("/Firmware/stable/px4_fmu-v2_default.px4"), FirmwareTestFiles::px4File(9, 2000));

    QVERIFY(_load());
    QTRY_VERIFY2(_statusText().contains(QStringLiteral("Plug in your device")), qPrintable(_statusText()));
    // Connections are suspended while the page waits for the board, and the end of the test checks
    // that a finished upgrade lifts this again.
    QVERIFY(_fixture.linkManager()->connectionsSuspended());
    _grab(QStringLiteral("plug-in"));

    VyrSerialPortInfo::Description d;
    d.portName = d.systemLocation = device.portPath();
    d.hasVendorIdentifier = d.hasProductIdentifier = true;
    d.vendorIdentifier = 9900;
    d.productIdentifier = 17;
    _setPorts({ VyrSerialPortInfo(d) });
    QTRY_VERIFY(_statusText().contains(QStringLiteral("Found device")));
    QVERIFY(_statusText().contains(QStringLiteral("PX4 FMU V2")));

    // The dialog is a popup: its items live in the window's overlay.
    QTRY_VERIFY(_find(QStringLiteral("firmwareDialogOk")) && _find(QStringLiteral("firmwareDialogOk"))->isVisible());
    QCOMPARE(_find(QStringLiteral("firmwareDialogHeading"))->property("text").toString(),
             QStringLiteral("Detected Pixhawk board. You can select from the following flight stacks:"));
    QTest::qWait(300);  // the dialog's opening transition
    _grab(QStringLiteral("dialog"));
    _click(_find(QStringLiteral("firmwareDialogOk")));

    QTRY_VERIFY2(_statusText().contains(QStringLiteral("Upgrade complete")), qPrintable(_statusText()));
    QTRY_VERIFY(!_find(QStringLiteral("firmwareDialogOk")) || !_find(QStringLiteral("firmwareDialogOk"))->isVisible());
    // One erase and one request for the file show that the flash ran a single time, without a
    // hidden retry.
    QCOMPARE(device.eraseCount(), 1);
    QCOMPARE(_server->requests().count(QStringLiteral("/Firmware/stable/px4_fmu-v2_default.px4")), 1);
    QVERIFY(!_fixture.linkManager()->connectionsSuspended());
    _grab(QStringLiteral("complete"));
}

void tst_FirmwarePage::boardPresentAtStartAsksForUnplug()
{
    ScriptedBootloader first(ScriptedBootloader::PX4Bootloader, _clock.get());
    ScriptedBootloader second(ScriptedBootloader::SiKRadio, _clock.get());
    VyrSerialPortInfo::Description pixhawk;
    pixhawk.portName = pixhawk.systemLocation = first.portPath();
    pixhawk.hasVendorIdentifier = pixhawk.hasProductIdentifier = true;
    pixhawk.vendorIdentifier = 9900;
    pixhawk.productIdentifier = 17;
    // Copying keeps the two identifier flags set; only the path and the ids differ from the first
    // board.
    VyrSerialPortInfo::Description radio = pixhawk;
    radio.portName = radio.systemLocation = second.portPath();
    radio.vendorIdentifier = 1027;
    radio.productIdentifier = 24597;
    // Must come before _load(): the unplug request depends on the ports being there when the page
    // opens.
    _setPorts({ VyrSerialPortInfo(pixhawk), VyrSerialPortInfo(radio) });

    QVERIFY(_load());
    QTRY_VERIFY2(_statusText().contains(QStringLiteral("Please unplug your Pixhawk and/or Radio from USB.")), qPrintable(_statusText()));
    QVERIFY(_statusText().contains(QStringLiteral("prior to firmware upgrade.")));
    QVERIFY(_statusText().contains(QStringLiteral("Multiple devices detected!")));
    // The count covers both entries, and the trailing comma shows that another name follows the
    // first one.
    QVERIFY(_statusText().contains(QStringLiteral("Detected [2]: PX4 FMU V2, ")));
    // Only reported: neither board's bootloader was spoken to.
    QVERIFY(first.commands().isEmpty());
    _grab(QStringLiteral("unplug"));
}

int main(int argc, char* argv[])
{
    return WindowTestSupport::runWithQApplication(startXvfb(), argc, argv, [&]() {
        tst_FirmwarePage test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_FirmwarePage.moc"
