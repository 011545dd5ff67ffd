#include "AppLogModel.h"
#include "AutoConnectSettings.h"
#include "BrandImageSettings.h"
#include "FactValueGrid.h"
#include "InstrumentValueData.h"
#include "LinkManager.h"
#include "MockParamServer.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "ParameterManager.h"
#include "PseudoTerminal.h"
#include "RemoteIdSettings.h"
#include "SettingsManager.h"
#include "SetupPageWindow.h"
#include "Vehicle.h"
#include "VyrApplication.h"
#include "VyrPositionManager.h"
#include "VyrSerialPortInfo.h"
#include "VyrToolbox.h"
#include "WindowTestSupport.h"
#include "XvfbServer.h"

#include <QFile>
#include <QImage>
#include <QNmeaPositionInfoSource>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSerialPort>
#include <QSettings>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

// The application's main window at 1280x800 on a real X server with a scripted PX4 quadrotor on
// loopback UDP: what an operator does on the General settings page (the brand images of both
// colour schemes, clearing all settings at the next start, the Remote ID description, the NMEA
// GPS device), the clearing of a cell of the fly view's telemetry bar and closing the window
// while parameter writes are pending, all with the mouse and keyboard.
class tst_SettingsPageActions : public QObject
{
    Q_OBJECT

public:
    explicit tst_SettingsPageActions(VyrApplication* app)
        : _app(app)
        , _window(app, WindowTestSupport::screenshotDir(QStringLiteral("settings-page-actions")))
    {
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void outdoorBrandImage();
    void clearSettingsAtNextStart();
    void valueCellCleared();
    void appLogSave();
    void remoteIdCustomDescriptionFitsTheBroadcast();
    void remoteIdOperatorIdFitsTheBroadcast();
    void remoteIdDescriptionOptionsOnePerLine();
    void nmeaDeviceFromTheDetectedPorts();
    void closeQuestionNamesPendingParameterWrites();

private:
    QQuickItem* _item(const QString& objectName) const;
    QQuickItem* _waitFor(const QString& objectName) const { return _window.waitFor(objectName); }
    void        _click(QQuickItem* item) const { _window.click(item); }

    VyrApplication* _app;
    SetupPageWindow _window;
    QQuickWindow*   _main = nullptr;
    QTemporaryDir   _files;
};

void tst_SettingsPageActions::initTestCase()
{
    QVERIFY(_files.isValid());
    QVERIFY(_window.start());
    SetupPageWindow::VehicleSpec spec;
    spec.autopilot = MAV_AUTOPILOT_PX4;
    spec.type = MAV_TYPE_QUADROTOR;
    spec.flightSwVersion = SetupPageWindow::releaseVersion(1, 14, 0);
    QVERIFY(_window.connectVehicle(spec));
    _main = WindowTestSupport::readyMainWindow(_app);
    QVERIFY(_main);
    QVERIFY(_window.showView(QStringLiteral("fly")));
}

void tst_SettingsPageActions::cleanupTestCase()
{
    QVERIFY(_window.disconnectVehicle());
}

void tst_SettingsPageActions::cleanup()
{
    const QStringList warnings = SetupPageWindow::qmlWarnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

QQuickItem* tst_SettingsPageActions::_item(const QString& objectName) const
{
    return WindowTestSupport::findItem(WindowTestSupport::windowRootItem(_main), objectName,
                                       WindowTestSupport::ItemMatch::PreferVisible);
}

void tst_SettingsPageActions::outdoorBrandImage()
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    const QString outdoorFile = _files.filePath(QStringLiteral("outdoor.png"));
    const QString indoorFile = _files.filePath(QStringLiteral("indoor.png"));
    QVERIFY(image.save(outdoorFile));
    image.fill(Qt::cyan);
    QVERIFY(image.save(indoorFile));

    QVERIFY(_window.openGeneralSettings());
    _window.type(_window.settingControl(QStringLiteral("userBrandImageOutdoor"), QStringLiteral("factTextField")), outdoorFile);
    _window.type(_window.settingControl(QStringLiteral("userBrandImageIndoor"), QStringLiteral("factTextField")), indoorFile);
    BrandImageSettings* brand = _app->toolbox()->settingsManager()->brandImageSettings();
    QTRY_COMPARE(brand->userBrandImageOutdoor()->rawValue().toString(), outdoorFile);
    QTRY_COMPARE(brand->userBrandImageIndoor()->rawValue().toString(), indoorFile);

    // The indoor (dark) scheme is in use: its image shows.
    QQuickItem* shown = _waitFor(QStringLiteral("brandImage"));
    QVERIFY(shown);
    QTRY_COMPARE(QQmlProperty::read(shown, QStringLiteral("source")).toUrl(), QUrl::fromLocalFile(indoorFile));

    // The outdoor scheme chosen on the page: the outdoor image.
    QVERIFY(_window.choose(_window.settingControl(QStringLiteral("indoorPalette"), QStringLiteral("factComboBox")),
                           QStringLiteral("Outdoor")));
    QTRY_COMPARE(QQmlProperty::read(shown, QStringLiteral("source")).toUrl(), QUrl::fromLocalFile(outdoorFile));
    QTRY_COMPARE(QQmlProperty::read(shown, QStringLiteral("status")).toInt(), 1 /* Image.Ready */);
    _window.grab(QStringLiteral("brand-image-outdoor"));

    QVERIFY(_window.choose(_window.settingControl(QStringLiteral("indoorPalette"), QStringLiteral("factComboBox")),
                           QStringLiteral("Indoor")));
    QTRY_COMPARE(QQmlProperty::read(shown, QStringLiteral("source")).toUrl(), QUrl::fromLocalFile(indoorFile));
    brand->userBrandImageOutdoor()->setRawValue(QString());
    brand->userBrandImageIndoor()->setRawValue(QString());
}


void tst_SettingsPageActions::clearSettingsAtNextStart()
{
    const QString key = QStringLiteral("DeleteAllSettingsNextBoot");
    QVERIFY(!QSettings().contains(key));
    QVERIFY(_window.openGeneralSettings());
    QQuickItem* clear = _waitFor(QStringLiteral("clearSettingsButton"));
    QVERIFY(clear);
    QVERIFY(_window.scrollTo(clear));
    _click(clear);
    // Asked first: No leaves everything as it is.
    QQuickItem* no = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((no = WindowTestSupport::findButton(WindowTestSupport::windowRootItem(_main), QStringLiteral("No"))),
                             30000);
    _window.grab(QStringLiteral("clear-settings-asked"));
    _click(no);
    QTRY_VERIFY(!WindowTestSupport::findButton(WindowTestSupport::windowRootItem(_main), QStringLiteral("No")));
    QVERIFY(!QSettings().contains(key));

    _click(clear);
    QQuickItem* yes = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((yes = WindowTestSupport::findButton(WindowTestSupport::windowRootItem(_main), QStringLiteral("Yes"))),
                             30000);
    _click(yes);
    QTRY_VERIFY(QSettings().value(key).toBool());
    QQuickItem* keep = _waitFor(QStringLiteral("keepSettingsButton"));
    QVERIFY(keep);
    QVERIFY(_waitFor(QStringLiteral("resetSettingsPendingLabel")));
    _window.grab(QStringLiteral("clear-settings-pending"));

    // The page shown again still knows; Keep Settings undoes it.
    QVERIFY(_window.showView(QStringLiteral("fly")));
    QVERIFY(_window.openGeneralSettings());
    keep = _waitFor(QStringLiteral("keepSettingsButton"));
    QVERIFY(keep);
    QVERIFY(_window.scrollTo(keep));
    _click(keep);
    QTRY_VERIFY(!QSettings().contains(key));
    QVERIFY(_waitFor(QStringLiteral("clearSettingsButton")));
}


void tst_SettingsPageActions::valueCellCleared()
{
    QVERIFY(_window.showView(QStringLiteral("fly")));
    auto* grid = qobject_cast<FactValueGrid*>(_item(QStringLiteral("telemetryBarGrid")));
    QVERIFY(grid);
    InstrumentValueData* cell = grid->cell(0, 0);
    QVERIFY(cell);
    QTRY_VERIFY(cell->fact());
    const QString group = cell->factGroupName();

    // Unlock the bar (its pencil shows while the pointer is over it) and open the first cell.
    QQuickItem* bar = _item(QStringLiteral("instrumentValueGrid"));
    QVERIFY(bar);
    QTest::mouseMove(_main, bar->mapToScene(QPointF(bar->width() / 2, bar->height() / 2)).toPoint());
    QQuickItem* pencil = _waitFor(QStringLiteral("telemetryBarEditButton"));
    QVERIFY(pencil);
    _click(pencil);
    QVERIFY(_waitFor(QStringLiteral("appendColumnButton")));
    _window.grab(QStringLiteral("value-bar-unlocked"));
    _click(_waitFor(QStringLiteral("instrumentValue_0_0")));
    QQuickItem* clear = _waitFor(QStringLiteral("valueEditorClearButton"));
    QVERIFY(clear);
    // Clicked once the dialog has opened out where it stays.
    QPointF previous(-1, -1);
    QPointF now = clear->mapToScene(QPointF(0, 0));
    for (int i = 0; i < 50 && now != previous; i++) {
        QTest::qWait(100);
        previous = now;
        now = clear->mapToScene(QPointF(0, 0));
    }
    _window.grab(QStringLiteral("value-editor-open"));
    QVERIFY(clear->isEnabled());
    _click(clear);
    QTRY_VERIFY(!cell->fact());
    QCOMPARE(cell->factName(), QString());
    QCOMPARE(cell->text(), QString());
    QCOMPARE(cell->factGroupName(), group);
    // The dialog still offers the values to choose a new one from.
    QTRY_VERIFY(_waitFor(QStringLiteral("valueEditorFactCombo")));
    QVERIFY(!clear->isEnabled());
    _window.grab(QStringLiteral("value-cell-cleared"));
    // Stored at once in the user's layout.
    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("TelemetryBarUserSettings-2/columns/1/rows/1/factName")).toString(), QString());
    _click(WindowTestSupport::findButton(WindowTestSupport::windowRootItem(_main), QStringLiteral("Close")));
    QTRY_VERIFY(!WindowTestSupport::findButton(WindowTestSupport::windowRootItem(_main), QStringLiteral("Close")));
    _click(_waitFor(QStringLiteral("telemetryBarEditButton")));
}



// The Console page saves the application log through its file dialog; while a save runs its
// button takes no second one, and a save that fails says so on the page.
void tst_SettingsPageActions::appLogSave()
{
    QVERIFY(_window.showView(QStringLiteral("settings")));
    QQuickItem* console = _waitFor(QStringLiteral("settingsPage4"));
    QVERIFY(console);
    QCOMPARE(QQmlProperty::read(console, QStringLiteral("text")).toString(), QStringLiteral("Console"));
    _click(console);
    QQuickItem* save = _waitFor(QStringLiteral("saveAppLogButton"));
    QVERIFY(save);
    QTRY_VERIFY(save->isEnabled());

    // Into a folder that does not exist: the failure shows beside the button.
    const QString missing = _files.filePath(QStringLiteral("no-such-folder/app.txt"));
    _click(save);
    QVERIFY(WindowTestSupport::acceptFileDialog(missing));
    QQuickItem* error = _waitFor(QStringLiteral("saveAppLogError"));
    QVERIFY(error);
    QTRY_VERIFY(error->isVisible());
    QCOMPARE(QQmlProperty::read(error, QStringLiteral("text")).toString(),
             QStringLiteral("The log could not be saved to %1.").arg(missing));
    QTRY_VERIFY(save->isEnabled());
    _window.grab(QStringLiteral("app-log-save-failed"));

    // A save that works clears the message and leaves the log in the file.
    const QString saved = _files.filePath(QStringLiteral("app.txt"));
    qInfo("a line of this run's log");
    _click(save);
    QVERIFY(WindowTestSupport::acceptFileDialog(saved));
    QTRY_VERIFY(QFile::exists(saved) && QFile(saved).size() > 0);
    QTRY_VERIFY(!error->isVisible());
    QTRY_VERIFY(save->isEnabled());

    // From the start of a save to its end the button is disabled.
    emit AppLogModel::instance()->writeStarted();
    QTRY_VERIFY(!save->isEnabled());
    emit AppLogModel::instance()->writeFinished(true);
    QTRY_VERIFY(save->isEnabled());
}

namespace {

// The description an OPEN_DRONE_ID_SELF_ID carries: its 23-byte field up to the first zero.
QByteArray selfIdDescription(const mavlink_message_t& message)
{
    mavlink_open_drone_id_self_id_t selfId;
    mavlink_msg_open_drone_id_self_id_decode(&message, &selfId);
    const QByteArray field(selfId.description, sizeof(selfId.description));
    const int end = field.indexOf('\0');
    return end < 0 ? field : field.left(end);
}

} // namespace

void tst_SettingsPageActions::remoteIdCustomDescriptionFitsTheBroadcast()
{
    RemoteIdSettings* remoteId = _app->toolbox()->settingsManager()->remoteIdSettings();
    QVERIFY(remoteId->isCustomDescription()->rawValue().toBool());
    QVERIFY(_window.openGeneralSettings());
    QQuickItem* field = _window.settingControl(QStringLiteral("customDescription"), QStringLiteral("factTextField"));
    QVERIFY(field);

    // Typed beyond 23 characters: the rest is not taken.
    _window.type(field, QStringLiteral("Survey of the north field"));
    QTRY_COMPARE(remoteId->customDescription()->rawValue().toString(), QStringLiteral("Survey of the north fie"));

    // Letters of two bytes each: eleven fill 22 of the 23 bytes, a twelfth is refused and an
    // ASCII letter still fits. What was typed is what is broadcast.
    const QString accented = QString(11, QChar(0xE9)) + QLatin1Char('x');
    _click(field);
    QTRY_VERIFY(field->hasActiveFocus());
    QTest::keyClick(_main, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(_main, Qt::Key_Backspace);
    for (int i = 0; i < 14; i++) {
        QTest::sendKeyEvent(QTest::Click, _main, Qt::Key_Eacute, QString(QChar(0xE9)), Qt::NoModifier);
    }
    QTest::keyClick(_main, Qt::Key_X);
    QTest::keyClick(_main, Qt::Key_Return);
    QTRY_COMPARE(remoteId->customDescription()->rawValue().toString(), accented);
    QCOMPARE(QQmlProperty::read(field, QStringLiteral("text")).toString(), accented);
    _window.grab(QStringLiteral("remote-id-custom-description"));

    MockVehiclePeer* peer = _window.peer();
    const int before = peer->receivedCount(MAVLINK_MSG_ID_OPEN_DRONE_ID_SELF_ID);
    QVERIFY(peer->waitForMessage(MAVLINK_MSG_ID_OPEN_DRONE_ID_SELF_ID, before + 1, 30000));
    QCOMPARE(QString::fromUtf8(selfIdDescription(peer->received(MAVLINK_MSG_ID_OPEN_DRONE_ID_SELF_ID).last())), accented);

    remoteId->customDescription()->setRawValue(QStringLiteral("Flight testing"));
}

// The operator ID goes out in a 20-byte field: the settings page takes no more than that, so
// the ID broadcast is the one typed.
void tst_SettingsPageActions::remoteIdOperatorIdFitsTheBroadcast()
{
    RemoteIdSettings* remoteId = _app->toolbox()->settingsManager()->remoteIdSettings();
    const QVariant stored = remoteId->openDroneIdOperatorId()->rawValue();
    QVERIFY(_window.openGeneralSettings());
    QQuickItem* field = _window.settingControl(QStringLiteral("openDroneIdOperatorId"), QStringLiteral("factTextField"));
    QVERIFY(field);

    _window.type(field, QStringLiteral("FIN87astrdge12k8-xyz9876"));
    const QString kept = QStringLiteral("FIN87astrdge12k8-xyz");
    QTRY_COMPARE(remoteId->openDroneIdOperatorId()->rawValue().toString(), kept);
    QCOMPARE(QQmlProperty::read(field, QStringLiteral("text")).toString(), kept);
    _window.grab(QStringLiteral("remote-id-operator-id"));

    MockVehiclePeer* peer = _window.peer();
    const int before = peer->receivedCount(MAVLINK_MSG_ID_OPEN_DRONE_ID_OPERATOR_ID);
    QVERIFY(peer->waitForMessage(MAVLINK_MSG_ID_OPEN_DRONE_ID_OPERATOR_ID, before + 1, 30000));
    mavlink_open_drone_id_operator_id_t operatorId;
    mavlink_msg_open_drone_id_operator_id_decode(&peer->received(MAVLINK_MSG_ID_OPEN_DRONE_ID_OPERATOR_ID).last(), &operatorId);
    const QByteArray sent(operatorId.operator_id, sizeof(operatorId.operator_id));
    QCOMPARE(QString::fromUtf8(sent.left(sent.indexOf('\0') < 0 ? sent.size() : sent.indexOf('\0'))), kept);

    remoteId->openDroneIdOperatorId()->setRawValue(stored);
}

void tst_SettingsPageActions::remoteIdDescriptionOptionsOnePerLine()
{
    RemoteIdSettings* remoteId = _app->toolbox()->settingsManager()->remoteIdSettings();
    const QString stored = remoteId->flightDescriptionOptionsStr();
    QVERIFY(_window.openGeneralSettings());
    QQuickItem* area = _waitFor(QStringLiteral("flightDescriptionOptionsArea"));
    QVERIFY(area);
    QVERIFY(_window.scrollTo(area));
    QCOMPARE(QQmlProperty::read(area, QStringLiteral("text")).toString(), stored);
    QQuickItem* save = _waitFor(QStringLiteral("saveFlightDescriptionOptionsButton"));
    QVERIFY(save);
    QVERIFY(!save->isEnabled());

    // Two descriptions typed one per line, then saved.
    _click(area);
    QTRY_VERIFY(area->hasActiveFocus());
    QTest::keyClick(_main, Qt::Key_A, Qt::ControlModifier);
    auto keys = [this](const QString& text) {
        for (const QChar c : text) {
            QTest::keyClick(_main, c.toLatin1());
        }
    };
    keys(QStringLiteral("Pipeline survey"));
    QTest::keyClick(_main, Qt::Key_Return);
    keys(QStringLiteral("Search and rescue"));
    QTRY_VERIFY(save->isEnabled());
    QVERIFY(_window.scrollTo(save));
    _window.grab(QStringLiteral("remote-id-options-edited"));
    _click(save);
    QTRY_COMPARE(remoteId->flightDescriptionOptions()->rawValue().toString(), QStringLiteral("Pipeline survey\nSearch and rescue"));
    QTRY_VERIFY(!save->isEnabled());

    // The vehicle's Remote ID offers them: the page's choice of description lists them.
    QQuickItem* choice = _window.settingControl(QStringLiteral("seletedDescriptionFromOptions"), QStringLiteral("factComboBox"));
    QVERIFY(choice);
    QTRY_COMPARE(_window.entries(choice), QStringList({ "Pipeline survey", "Search and rescue" }));

    // Only blank lines: not saved, the stored options show again with the reason.
    _click(area);
    QTRY_VERIFY(area->hasActiveFocus());
    QTest::keyClick(_main, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(_main, Qt::Key_Space);
    QTest::keyClick(_main, Qt::Key_Return);
    QTRY_VERIFY(save->isEnabled());
    QVERIFY(_window.scrollTo(save));
    _click(save);
    QQuickItem* error = _waitFor(QStringLiteral("flightDescriptionOptionsError"));
    QVERIFY(error);
    QVERIFY(QQmlProperty::read(error, QStringLiteral("text")).toString().startsWith(QStringLiteral("Not saved")));
    QCOMPARE(QQmlProperty::read(area, QStringLiteral("text")).toString(), QStringLiteral("Pipeline survey\nSearch and rescue"));
    QCOMPARE(remoteId->flightDescriptionOptions()->rawValue().toString(), QStringLiteral("Pipeline survey\nSearch and rescue"));
    _window.grab(QStringLiteral("remote-id-options-refused"));

    // A description longer than the broadcast's 23 bytes: not saved, and the page says why.
    _click(area);
    QTRY_VERIFY(area->hasActiveFocus());
    QTest::keyClick(_main, Qt::Key_A, Qt::ControlModifier);
    keys(QStringLiteral("Mapping"));
    QTest::keyClick(_main, Qt::Key_Return);
    keys(QStringLiteral("Pipeline inspection north"));
    QTRY_VERIFY(save->isEnabled());
    QVERIFY(_window.scrollTo(save));
    _click(save);
    QTRY_COMPARE(QQmlProperty::read(error, QStringLiteral("text")).toString(),
                 QStringLiteral("Not saved: \"Pipeline inspection north\" takes 25 bytes, and a broadcast description holds 23. "
                                "The options stay as they were."));
    QCOMPARE(remoteId->flightDescriptionOptions()->rawValue().toString(), QStringLiteral("Pipeline survey\nSearch and rescue"));
    _window.grab(QStringLiteral("remote-id-options-too-long"));

    // Blanks around a description and empty lines: saved as typed, offered trimmed, once.
    _click(area);
    QTRY_VERIFY(area->hasActiveFocus());
    QTest::keyClick(_main, Qt::Key_A, Qt::ControlModifier);
    keys(QStringLiteral("  Mapping  "));
    QTest::keyClick(_main, Qt::Key_Return);
    QTest::keyClick(_main, Qt::Key_Return);
    keys(QStringLiteral("Mapping"));
    QTRY_VERIFY(save->isEnabled());
    QVERIFY(_window.scrollTo(save));
    _click(save);
    QTRY_COMPARE(remoteId->flightDescriptionOptions()->rawValue().toString(), QStringLiteral("  Mapping  \n\nMapping"));
    QTRY_COMPARE(_window.entries(choice), QStringList({ "Mapping" }));

    QVERIFY(remoteId->saveFlightDescriptionOptionsStr(stored));
}

void tst_SettingsPageActions::nmeaDeviceFromTheDetectedPorts()
{
    PseudoTerminal gps;
    QVERIFY(gps.isValid());
    // A receiver that talks at 9600 baud only, from before the port is plugged in.
    QTimer talker;
    QObject::connect(&talker, &QTimer::timeout, [&gps]() {
        if (gps.baudRate() == 9600) {
            gps.write("$GPGGA,092750.000,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,*76\r\n");
        }
    });
    talker.start(100);
    AutoConnectSettings* autoConnect = _app->toolbox()->settingsManager()->autoConnectSettings();
    autoConnect->nmeaDetectionTimeout()->setRawValue(1);
    // NMEA over UDP, should the pass bind it, on a port of the test's own.
    QUdpSocket freePort;
    QVERIFY(freePort.bind(QHostAddress(QHostAddress::LocalHost), 0));
    autoConnect->nmeaUdpPort()->setRawValue(freePort.localPort());
    freePort.close();
    LinkManager* links = _app->toolbox()->linkManager();

    QVERIFY(_window.openGeneralSettings());
    QQuickItem* port = _window.settingControl(QStringLiteral("autoConnectNmeaPort"), QStringLiteral("nmeaPortComboBox"));
    QVERIFY(port);
    QCOMPARE(_window.entries(port), QStringList({ "UDP Port", "Disabled" }));
    QCOMPARE(QQmlProperty::read(port, QStringLiteral("currentText")).toString(), QStringLiteral("Disabled"));
    QVERIFY(!_window.find(QStringLiteral("setting_autoConnectNmeaBaud")));

    // Plugged in: the link manager's detector finds the receiver at the rate it talks at,
    // after the faster rates stayed silent.
    VyrSerialPortInfo::Description description;
    description.portName = gps.slavePath().section(QLatin1Char('/'), -1);
    description.systemLocation = gps.slavePath();
    VyrSerialPortInfo::setPortSourceForTesting([description]() { return QList<VyrSerialPortInfo>{ VyrSerialPortInfo(description) }; });
    QTRY_VERIFY_WITH_TIMEOUT(links->nmeaPorts().contains(gps.slavePath()), 60000);
    talker.stop();
    QTRY_COMPARE(_window.entries(port), QStringList({ gps.slavePath(), "UDP Port", "Disabled" }));

    // Chosen: the baud rate it was detected at is preselected.
    const int detected = links->getConnectedBaudRateIndexForDevice(gps.slavePath());
    QVERIFY(detected >= 0);
    const QString detectedBaud = links->nmeaBaudRates().at(detected);
    QCOMPARE(detectedBaud, QStringLiteral("9600"));
    QVERIFY(_window.choose(port, gps.slavePath()));
    QTRY_COMPARE(autoConnect->autoConnectNmeaPort()->rawValue().toString(), gps.slavePath());
    QCOMPARE(autoConnect->autoConnectNmeaBaud()->rawValue().toString(), detectedBaud);
    QQuickItem* baud = _window.settingControl(QStringLiteral("autoConnectNmeaBaud"), QStringLiteral("nmeaBaudComboBox"));
    QVERIFY(baud);
    QCOMPARE(QQmlProperty::read(baud, QStringLiteral("currentText")).toString(), detectedBaud);
    QCOMPARE(_window.entries(baud), links->nmeaBaudRates());
    // The link manager hands the port to the ground station's position source.
    auto nmeaPortOfSource = [this]() -> QString {
        auto* source = qobject_cast<QNmeaPositionInfoSource*>(_app->toolbox()->positionManager()->currentSource());
        auto* serial = source ? qobject_cast<QSerialPort*>(source->device()) : nullptr;
        return serial ? serial->portName() : QString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(nmeaPortOfSource(), gps.slavePath().mid(int(strlen("/dev/"))), 30000);
    _window.grab(QStringLiteral("nmea-device-detected"));

    // "UDP Port": the port to listen on is asked instead of a baud rate.
    QVERIFY(_window.choose(port, QStringLiteral("UDP Port")));
    QTRY_COMPARE(autoConnect->autoConnectNmeaPort()->rawValue().toString(), QStringLiteral("UDP Port"));
    QTRY_VERIFY(!_window.find(QStringLiteral("setting_autoConnectNmeaBaud")));
    QVERIFY(_window.settingControl(QStringLiteral("nmeaUdpPort"), QStringLiteral("factTextField")));

    QVERIFY(_window.choose(port, QStringLiteral("Disabled")));
    QTRY_COMPARE(autoConnect->autoConnectNmeaPort()->rawValue().toString(), QStringLiteral("Disabled"));
    autoConnect->autoConnectNmeaBaud()->setRawValue(4800);
    autoConnect->nmeaDetectionTimeout()->setRawValue(3);
    autoConnect->nmeaUdpPort()->setRawValue(14401);
    VyrSerialPortInfo::setPortSourceForTesting([]() { return QList<VyrSerialPortInfo>(); });
    QTRY_VERIFY(links->nmeaPorts().isEmpty());
}

void tst_SettingsPageActions::closeQuestionNamesPendingParameterWrites()
{
    QVERIFY(_window.showView(QStringLiteral("fly")));
    Vehicle* vehicle = _app->toolbox()->multiVehicleManager()->activeVehicle();
    QVERIFY(vehicle);
    MockParamServer* params = _window.params();

    // Closing with nothing pending: only the connection is asked about.
    _main->close();
    QQuickItem* question = _waitFor(QStringLiteral("closeConfirmText"));
    QVERIFY(question);
    QQuickItem* noPending = _item(QStringLiteral("closePendingWritesText"));
    QVERIFY(noPending);
    QVERIFY(!noPending->isVisible());
    _click(WindowTestSupport::findButton(WindowTestSupport::windowRootItem(_main), QStringLiteral("No")));
    QTRY_VERIFY(!question->isVisible());

    // A write the vehicle has not confirmed yet is named.
    params->setEchoWrites(false);
    Fact* cells = vehicle->parameterManager()->getParameter(-1, QStringLiteral("BAT1_N_CELLS"));
    QVERIFY(cells);
    cells->setRawValue(6);
    QTRY_VERIFY(vehicle->parameterManager()->pendingWrites());
    _main->close();
    QQuickItem* pending = _waitFor(QStringLiteral("closePendingWritesText"));
    QVERIFY(pending);
    QCOMPARE(QQmlProperty::read(pending, QStringLiteral("text")).toString(),
             QStringLiteral("Parameter changes are still being written to the vehicle. If you exit now, the vehicle may not receive them."));
    _window.grab(QStringLiteral("close-pending-parameter-writes"));

    // The vehicle confirms the write on its next try: the question says so while it shows.
    params->setEchoWrites(true);
    QTRY_VERIFY_WITH_TIMEOUT(!vehicle->parameterManager()->pendingWrites(), 30000);
    QTRY_VERIFY(!pending->isVisible());
    QVERIFY(question->isVisible());
    // The question grew smaller: its buttons move once it is laid out again, so the click is
    // repeated until it lands.
    QVERIFY(QTest::qWaitFor([this, question]() {
        if (question->isVisible()) {
            _click(WindowTestSupport::findButton(WindowTestSupport::windowRootItem(_main), QStringLiteral("No")));
        }
        return !question->isVisible();
    }, 30000));
    QVERIFY(_main->isVisible());
    QCOMPARE(_window.vehicleValue(QStringLiteral("BAT1_N_CELLS")).toInt(), 6);
}

int main(int argc, char* argv[])
{
    return WindowTestSupport::runWithVyrApplication(startXvfb(), argc, argv, [&](VyrApplication& app, const QString&) {
        tst_SettingsPageActions test(&app);
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_SettingsPageActions.moc"
