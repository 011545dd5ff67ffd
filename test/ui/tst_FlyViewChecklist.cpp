/*
 * Takes one application and one main window through a fixed story: a cell is prepared before any
 * vehicle exists, a mock vehicle then connects and makes the checklist pop up, the telemetry bar
 * is edited, and the checklist is completed until arming is offered. The test functions share the
 * window, the vehicle and the mock servers, so each builds on the state the earlier ones left. A
 * timer keeps the vehicle's telemetry flowing from the second test on. Results are read from QML
 * properties found by object name and from the C++ objects behind them, and warnings collected
 * along the way fail the test in cleanup().
 */
#include "AppSettings.h"
#include "AudioOutput.h"
#include "AutoConnectIsolation.h"
#include "AutopilotVersionResponder.h"
#include "FactValueGrid.h"
#include "FakeSecretStore.h"
#include "InstrumentValueData.h"
#include "LinkManager.h"
#include "MockMissionServer.h"
#include "MockParamServer.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "QmlObjectListModel.h"
#include "RecordingSpeechEngine.h"
#include "SettingsManager.h"
#include "UDPLink.h"
#include "Vehicle.h"
#include "VyrApplication.h"
#include "VyrMapEngine.h"
#include "VyrMapUrlEngine.h"
#include "VyrToolbox.h"
#include "WindowTestSupport.h"
#include "XvfbServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QPointer>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTimer>
#include <QtTest>

#include <memory>

// A statically linked plugin is registered only when it is imported by name; without this line Qt
// Location would not find the map provider.
Q_IMPORT_PLUGIN(QGeoServiceProviderFactoryVyr)

// The fly view in a real window on Xvfb: a cell of the telemetry bar is edited with the mouse
// and keyboard, and an enforced pre-flight checklist is walked through for a scripted vehicle
// on loopback UDP, which may be armed only once everything has passed.
namespace {

// Covers both ways a user's group can be placed. walkChecklistThenArm() expects Lights next to
// Motors in the second group, and Spotter in a group of its own after the third.
const QByteArray kCustomChecklist =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<checklists>\n"
    "  <checklist name=\"MULTI_ROTOR_CHECK_LIST\">\n"
    "    <group name=\"Please arm the vehicle here\">\n"
    "      <item name=\"Lights\" desc=\"Navigation lights on?\"/>\n"
    "    </group>\n"
    "    <group name=\"Field team\">\n"
    "      <item name=\"Spotter\" desc=\"Spotter in place?\"/>\n"
    "    </group>\n"
    "  </checklist>\n"
    "</checklists>\n";

} // namespace

class tst_FlyViewChecklist : public QObject
{
    Q_OBJECT

public:
    explicit tst_FlyViewChecklist(VyrApplication* app) : _app(app) {}

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    // Qt Test runs these slots in the order declared here, not in the order of the definitions
    // below. Moving one breaks the chain: the saved cell must exist before the vehicle, and
    // editing starts by closing the popup that the second test opened.
    void telemetryBarBeforeVehicle();
    void enforcedChecklistOpensForNewVehicle();
    void editTelemetryBarCell();
    void walkChecklistThenArm();

private:
    QQuickItem* _find(const QString& objectName) const;
    QImage      _grab(const QString& screenshotName);
    void        _click(QQuickItem* item);
    void        _clickCheck(const QString& name);
    QString     _checkText(const QString& name) const;
    bool        _checkPassed(const QString& name) const;
    bool        _checklistOpen() const;
    QQuickItem* _visibleButton(const QString& text) const;
    void        _sendTelemetry();

    VyrApplication*                     _app;
    QQuickWindow*                       _window = nullptr;
    std::unique_ptr<MockVehiclePeer>    _peer;
    std::unique_ptr<MockParamServer>    _params;
    std::unique_ptr<MockMissionServer>  _mission;
    // This and the two mock servers are built on the raw pointer of _peer, so they are released
    // before it.
    std::unique_ptr<AutopilotVersionResponder> _version;
    QTimer                              _telemetryTimer;
    Vehicle*                            _vehicle = nullptr;
    // One below the ten satellites that the GPS check asks for, so the check warns instead of
    // passing.
    int                                 _satellites = 9;
    // The grid owns the cell. A QPointer turns null if the cell is deleted, and the later test
    // checks for that before reading the fact.
    QPointer<InstrumentValueData>       _savedBatteryCell;
    QString                             _screenshotDir;
    FakeSecretStore                     _secrets;
    QTemporaryDir                       _mapCache;
    QTemporaryDir                       _savePath;
};

void tst_FlyViewChecklist::initTestCase()
{
    _screenshotDir = WindowTestSupport::screenshotDir(QStringLiteral("fly-view-checklist"));
    QVERIFY(!_screenshotDir.isEmpty());
    WindowTestSupport::collectWarnings();
    // The store is a member of this object, so cleanupTestCase() unregisters it before the object
    // goes away.
    SettingsSecrets::setStore(&_secrets);

    AppSettings* appSettings = _app->toolbox()->settingsManager()->appSettings();
    // Records prompts 1 and 2 as already shown, so that they do not cover the window the test
    // clicks in.
    appSettings->firstRunPromptIdsShown()->setRawValue(QStringLiteral("1,2"));
    appSettings->useChecklist()->setRawValue(true);
    appSettings->enforceChecklist()->setRawValue(true);
    // The user's checklist file, read by every vehicle made from now on.
    QVERIFY(_savePath.isValid());
    QVERIFY(QDir(_savePath.path()).mkdir(QStringLiteral("Checklists")));
    QFile checklist(_savePath.filePath(QStringLiteral("Checklists/custom_checklist_items.xml")));
    QVERIFY(checklist.open(QIODevice::WriteOnly));
    checklist.write(kCustomChecklist);
    checklist.close();
    // Set only after the file has been written and closed, and before any vehicle exists to read
    // it.
    appSettings->savePath()->setRawValue(_savePath.path());

    // No map or terrain service is reached.
    QVERIFY(WindowTestSupport::keepMapServicesOffline() != 0);

    _app->_initCommon();
    QVERIFY(_mapCache.isValid());
    VyrMapEngine::instance()->init(_mapCache.path());
    QVERIFY(_app->_initUserInterface());
    // At 1280x800, drawn by the scene-graph back end the run asks for (OpenGL or software).
    _window = WindowTestSupport::readyMainWindow(_app);
    QVERIFY(_window);
}

// Takes things down from the outside in: telemetry and heartbeats stop, the link closes, and the
// vehicle must be gone before its mock servers are deleted. The timer has to stop first because
// _sendTelemetry() uses _peer without a check.
void tst_FlyViewChecklist::cleanupTestCase()
{
    _telemetryTimer.stop();
    // There is no peer when the run ended before the vehicle test created one.
    if (_peer) {
        _peer->stopHeartbeats();
    }
    _app->toolbox()->linkManager()->disconnectAll();
    QTRY_VERIFY_WITH_TIMEOUT(!_app->toolbox()->multiVehicleManager()->activeVehicle(), 30000);
    _mission.reset();
    _params.reset();
    _version.reset();
    _peer.reset();
    // The map engine was given a directory inside _mapCache, which is removed along with this
    // object, so the engine goes first.
    VyrMapEngine::deleteInstance();
    WindowTestSupport::stopCollectingWarnings();
    SettingsSecrets::setStore(nullptr);
}

// Runs after each test function, so a warning is charged to the test during which it was
// collected.
void tst_FlyViewChecklist::cleanup()
{
    const QStringList warnings = WindowTestSupport::takeWarnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

QQuickItem* tst_FlyViewChecklist::_find(const QString& objectName) const
{
    return WindowTestSupport::findItem(_window->contentItem(), objectName, WindowTestSupport::ItemMatch::PreferVisible);
}

QImage tst_FlyViewChecklist::_grab(const QString& screenshotName)
{
    return WindowTestSupport::grabWindow(_window, 300, _screenshotDir, screenshotName);
}

void tst_FlyViewChecklist::_click(QQuickItem* item)
{
    WindowTestSupport::clickItem(_window, item);
}

// Waits until the named check is visible and has stopped moving, then clicks it. A failed wait
// marks the test as failed but returns from this helper only.
void tst_FlyViewChecklist::_clickCheck(const QString& name)
{
    QQuickItem* check = nullptr;
    QTRY_VERIFY2((check = _find(QStringLiteral("check_") + name)) && check->isVisible(), qPrintable(name));
    // Groups open and close around it: click once the list has settled where it is.
    QPointF previous(-1, -1);
    QPointF now = check->mapToScene(QPointF(0, 0));
    for (int i = 0; i < 50 && now != previous; i++) {
        QTest::qWait(100);
        previous = now;
        now = check->mapToScene(QPointF(0, 0));
    }
    _click(check);
}

// An absent check reads as an empty string, so a polling comparison keeps waiting for it.
QString tst_FlyViewChecklist::_checkText(const QString& name) const
{
    QQuickItem* check = _find(QStringLiteral("check_") + name);
    return check ? QQmlProperty::read(check, QStringLiteral("shownText")).toString() : QString();
}

// An absent check counts as not passed. Where a test asserts that a check has not passed, it first
// compares the check's text, which proves that the item is there.
bool tst_FlyViewChecklist::_checkPassed(const QString& name) const
{
    QQuickItem* check = _find(QStringLiteral("check_") + name);
    return check && QQmlProperty::read(check, QStringLiteral("passed")).toBool();
}

bool tst_FlyViewChecklist::_checklistOpen() const
{
    // A closed pop-up leaves the visual tree.
    QQuickItem* loader = _find(QStringLiteral("preFlightChecklistLoader"));
    return loader && loader->isVisible();
}

// Searches breadth first, so among equal texts the button nearest the window's root wins. The
// class name is matched by part because QML types carry generated suffixes. Returns nullptr when
// nothing fits.
QQuickItem* tst_FlyViewChecklist::_visibleButton(const QString& text) const
{
    QList<QQuickItem*> pending{_window->contentItem()};
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        if (item->isVisible() && QByteArray(item->metaObject()->className()).contains("Button")
            && QQmlProperty::read(item, QStringLiteral("text")).toString() == text) {
            return item;
        }
        pending.append(item->childItems());
    }
    return nullptr;
}

// Sends one round of heartbeat, GPS and battery messages. The first call makes the vehicle appear;
// the timer then repeats it every 200 ms, so the values the checks rely on stay current.
void tst_FlyViewChecklist::_sendTelemetry()
{
    _peer->sendHeartbeat(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, 0x03040000, MAV_STATE_STANDBY);
    mavlink_message_t message;
    mavlink_msg_gps_raw_int_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, 0, GPS_FIX_TYPE_3D_FIX,
                                      473977420, 85455940, 488000, 90, 120, 0, 0, _satellites, 0, 0, 0, 0, 0, 0);
    _peer->sendMessage(message);
    // Cell voltages are in millivolts and UINT16_MAX marks an unused slot, so this is a single
    // reading of 12 V. In the extension array below, zero is the mark for unused.
    const uint16_t voltages[10] = {12000, UINT16_MAX, UINT16_MAX, UINT16_MAX, UINT16_MAX,
                                   UINT16_MAX, UINT16_MAX, UINT16_MAX, UINT16_MAX, UINT16_MAX};
    const uint16_t voltagesExt[4] = {};
    // The battery has id 0 and reports 80 percent remaining, the value that the waiting Battery0
    // cell is later expected to show.
    mavlink_msg_battery_status_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, 0, 0, 0, 0, voltages,
                                         500, 100, -1, 80, 0, MAV_BATTERY_CHARGE_STATE_OK, voltagesExt, 0, 0);
    _peer->sendMessage(message);
}

// Runs while no vehicle exists and leaves behind a cell bound to a battery that is still unknown.
// The vehicle test picks it up through _savedBatteryCell.
void tst_FlyViewChecklist::telemetryBarBeforeVehicle()
{
    auto* grid = qobject_cast<FactValueGrid*>(_find(QStringLiteral("telemetryBarGrid")));
    QVERIFY(grid);
    // The default layout of the multirotor class, loaded from the start.
    QTRY_COMPARE(grid->columns()->count(), 3);
    QCOMPARE(grid->rowCount(), 2);
    // A cell bound to a group that the vehicle makes later (its first battery) binds then.
    InstrumentValueData* cell = grid->cell(2, 1);
    // Has to be set before the call that logs the message. It also works as a check, since Qt Test
    // fails the function if the message never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Unknown FactGroup")));
    cell->setFact(QStringLiteral("Battery0"), QStringLiteral("PercentRemaining"));
    QVERIFY(!cell->fact());
    _savedBatteryCell = cell;
}

// Edits the first cell the way a user would, then checks both the live cell object and the stored
// settings. It needs the checklist popup left open by the previous test, as its first step is to
// close it.
void tst_FlyViewChecklist::editTelemetryBarCell()
{
    // The checklist popup is closed; the bar is edited meanwhile.
    _click(_visibleButton(QStringLiteral("Close")));
    QTRY_VERIFY(!_checklistOpen());
    auto* grid = qobject_cast<FactValueGrid*>(_find(QStringLiteral("telemetryBarGrid")));
    QVERIFY(grid);
    QCOMPARE(grid->columns()->count(), 3);
    // The icons come through the icon provider, drawn in the interface's text colour.
    QQuickItem* icon = nullptr;
    QTRY_VERIFY((icon = _find(QStringLiteral("instrumentValueLabel_0_0"))) && icon->isVisible());
    QQuickItem* iconImage = icon->findChild<QQuickItem*>(QStringLiteral("instrumentValueIcon"));
    QVERIFY(iconImage);
    // An image may still be loading when its item is already visible; grabbing the window before
    // it is ready could miss the icon.
    QTRY_COMPARE(QQmlProperty::read(iconImage, QStringLiteral("status")).toInt(), 1 /* Image.Ready */);
    QImage image = _grab(QStringLiteral("telemetry-bar"));
    // Scene coordinates are used directly as pixel positions in the grabbed image, which holds at
    // a scale of one device pixel per unit.
    const QRect iconRect = iconImage->mapRectToScene(QRectF(0, 0, iconImage->width(), iconImage->height())).toRect();
    int bright = 0;
    // QRect::bottom() is the last row inside the rectangle, so the loop includes it: top 10 and
    // height 20 give rows 10 to 29.
    for (int y = iconRect.top(); y <= iconRect.bottom(); y++) {
        for (int x = iconRect.left(); x <= iconRect.right(); x++) {
            // Counts pixels whose brightness is above 192 of 255. More than ten of them show that
            // the icon was drawn in a light colour, not left blank or dark.
            bright += QColor(image.pixel(x, y)).value() > 0xc0 ? 1 : 0;
        }
    }
    QVERIFY2(bright > 10, qPrintable(QString::number(bright)));

    // Unlock the bar (its pencil shows while the pointer is over it) and open the first cell.
    QQuickItem* bar = _find(QStringLiteral("instrumentValueGrid"));
    QVERIFY(bar);
    QTest::mouseMove(_window, bar->mapToScene(QPointF(bar->width() / 2, bar->height() / 2)).toPoint());
    QQuickItem* pencil = nullptr;
    QTRY_VERIFY((pencil = _find(QStringLiteral("telemetryBarEditButton"))) && pencil->isVisible());
    _click(pencil);
    QTRY_VERIFY(_find(QStringLiteral("appendColumnButton"))->isVisible());
    // The bar grows by its edit buttons: click once it has settled.
    _grab(QStringLiteral("telemetry-bar-unlocked"));
    _click(_find(QStringLiteral("appendColumnButton")));
    QTRY_COMPARE(grid->columns()->count(), 4);

    _grab(QStringLiteral("telemetry-bar-column-added"));
    _click(_find(QStringLiteral("instrumentValue_0_0")));
    QQuickItem* textRadio = nullptr;
    QTRY_VERIFY((textRadio = _find(QStringLiteral("valueEditorTextRadio"))) && textRadio->isVisible());
    _grab(QStringLiteral("value-editor"));
    _click(textRadio);
    InstrumentValueData* cell = grid->cell(0, 0);
    // Switching the cell to text clears its icon, which shows that the radio button reached the
    // C++ object.
    QTRY_VERIFY(cell->icon().isEmpty());
    QQuickItem* field = _find(QStringLiteral("valueEditorTextField"));
    QTRY_VERIFY(field->isVisible());
    _click(field);
    QTRY_VERIFY(field->hasActiveFocus());
    // Selects whatever text the field holds, so that the typed letters replace it instead of being
    // added to it.
    QTest::keyClick(_window, Qt::Key_A, Qt::ControlModifier);
    for (const char key : {'A', 'l', 't'}) {
        QTest::keyClick(_window, key);
    }
    QTest::keyClick(_window, Qt::Key_Return);
    QTRY_COMPARE(cell->text(), QStringLiteral("Alt"));
    _click(_find(QStringLiteral("valueEditorShowUnits")));
    QTRY_VERIFY(!cell->showUnits());

    // Stored at once, in the user's group of the class.
    QSettings settings;
    // The stored columns and rows count from 1, so cell (0, 0) is found under columns/1/rows/1.
    // The size is 4: the three default columns and the one appended above.
    QCOMPARE(settings.value(QStringLiteral("TelemetryBarUserSettings-2/columns/1/rows/1/text")).toString(), QStringLiteral("Alt"));
    QCOMPARE(settings.value(QStringLiteral("TelemetryBarUserSettings-2/columns/1/rows/1/showUnits")).toBool(), false);
    QCOMPARE(settings.value(QStringLiteral("TelemetryBarUserSettings-2/columns/size")).toInt(), 4);
    // The defaults must not be written out as a group of their own; only the user's layout is
    // stored.
    QVERIFY(!settings.childGroups().contains(QStringLiteral("TelemetryBarDefaultSettings-2")));

    // The checklist popup is closed by now, so the visible Close button is the one of the value
    // editor.
    _click(_visibleButton(QStringLiteral("Close")));
    QTRY_VERIFY(!textRadio->isVisible());
    _click(_find(QStringLiteral("telemetryBarEditButton")));
    QTRY_VERIFY(!_find(QStringLiteral("appendColumnButton"))->isVisible());
    _grab(QStringLiteral("telemetry-bar-edited"));
}

// Connects a mock PX4 quadrotor over UDP and checks that the enforced checklist opens by itself,
// after a delay, while arming stays disabled. It leaves the popup open and telemetry running for
// the next tests.
void tst_FlyViewChecklist::enforcedChecklistOpensForNewVehicle()
{
    LinkManager* linkManager = _app->toolbox()->linkManager();
    UDPLink* udpLink = WindowTestSupport::connectUdpLink(linkManager, QStringLiteral("Checklist test link"));
    QVERIFY(udpLink);
    _peer.reset(new MockVehiclePeer(udpLink->boundPort(), 1, MAV_COMP_ID_AUTOPILOT1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR));
    QVERIFY(_peer->isValid());
    _peer->setMavlink2(true);
    // The version packs one number per byte: 01, 0E and 00 give 1.14.0, and FF marks a release.
    _version.reset(new AutopilotVersionResponder(_peer.get(), 0, MAV_PROTOCOL_CAPABILITY_MISSION_INT | MAV_PROTOCOL_CAPABILITY_MAVLINK2,
                                                 0x010E00FF /* 1.14.0 release */));
    _params.reset(new MockParamServer(_peer.get()));
    // A vehicle whose setup is complete: the program stays in the fly view.
    _params->addSetupCompleteParams();
    _mission.reset(new MockMissionServer(_peer.get()));

    MultiVehicleManager* manager = _app->toolbox()->multiVehicleManager();
    // Not valid until started, which lets the lambda below time the first activation only, even if
    // the signal comes again.
    QElapsedTimer sinceActive;
    // Connected before the first telemetry goes out, so the activation cannot be missed.
    QMetaObject::Connection activeConnection = connect(manager, &MultiVehicleManager::activeVehicleChanged, this,
                                                       [&sinceActive](Vehicle* vehicle) {
        if (vehicle && !sinceActive.isValid()) {
            sinceActive.start();
        }
    });
    _sendTelemetry();
    connect(&_telemetryTimer, &QTimer::timeout, this, &tst_FlyViewChecklist::_sendTelemetry);
    _telemetryTimer.start(200);
    QTRY_VERIFY_WITH_TIMEOUT(manager->activeVehicle(), 30000);
    _vehicle = manager->activeVehicle();
    QVERIFY(_vehicle->checklistManager());
    QCOMPARE(_vehicle->checkListState(), Vehicle::CheckListNotSetup);

    // The popup opens by itself a second after the vehicle became active.
    QTRY_VERIFY_WITH_TIMEOUT(_checklistOpen(), 30000);
    QQuickItem* popupContent = _find(QStringLiteral("preFlightChecklistLoader"));
    // The lambda refers to a local timer, so the connection is cut once the popup has been seen.
    disconnect(activeConnection);
    // A QML timer runs on the window's animation clock, which may run a little ahead of the
    // wall clock: "about a second", not at once.
    QVERIFY2(sinceActive.elapsed() >= 500, qPrintable(QString::number(sinceActive.elapsed())));
    QCOMPARE(QQmlProperty::read(popupContent, QStringLiteral("status")).toInt(), 1 /* Loader.Ready */);

    // Arming is not offered, and the first battery bound the waiting cell.
    QQuickItem* arm = _find(QStringLiteral("guidedAction1"));
    QVERIFY(arm);
    QVERIFY(!arm->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(_savedBatteryCell && _savedBatteryCell->fact(), 30000);
    QCOMPARE(_savedBatteryCell->vehicle(), _vehicle);
    QTRY_COMPARE(_savedBatteryCell->fact()->rawValue().toDouble(), 80.0);
    _grab(QStringLiteral("checklist-open"));
}

// Passes the checks group by group, since a later group opens only when the one before is
// complete. Along the way it covers the different kinds of check: confirmed by a click, passed by
// telemetry, accepted despite a warning, and blocked until the cause is gone.
void tst_FlyViewChecklist::walkChecklistThenArm()
{
    QVERIFY(_vehicle);
    AppSettings* appSettings = _app->toolbox()->settingsManager()->appSettings();

    // Opened again from the tool strip: where it was left.
    QQuickItem* action = _find(QStringLiteral("checklistAction"));
    QVERIFY(action && action->isVisible() && action->isEnabled());
    _click(action);
    QTRY_VERIFY(_checklistOpen());

    // First group: the hardware question, the battery, the sensors and the GPS warning.
    QTRY_VERIFY(_find(QStringLiteral("check_Hardware")) && _find(QStringLiteral("check_Hardware"))->isVisible());
    _clickCheck(QStringLiteral("Hardware"));
    QTRY_VERIFY(_checkPassed(QStringLiteral("Hardware")));
    _clickCheck(QStringLiteral("Battery"));
    QTRY_VERIFY(_checkPassed(QStringLiteral("Battery")));
    // Sensors is not clicked: it passes on what the vehicle reports.
    QTRY_VERIFY(_checkPassed(QStringLiteral("Sensors")));
    // Nine satellites: the warning names ten, and one click accepts it.
    QTRY_COMPARE(_checkText(QStringLiteral("GPS")), QStringLiteral("Warning - Sat count below 10."));
    QVERIFY(!_checkPassed(QStringLiteral("GPS")));
    _grab(QStringLiteral("checklist-gps-warning"));
    _clickCheck(QStringLiteral("GPS"));
    QTRY_VERIFY(_checkPassed(QStringLiteral("GPS")));
    _clickCheck(QStringLiteral("Radio Control"));
    QTRY_VERIFY(_checkPassed(QStringLiteral("Radio Control")));

    // The second group opens after the first one passed, with the user's own item in it.
    QQuickItem* motors = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((motors = _find(QStringLiteral("check_Motors"))) && motors->isVisible(), 10000);
    // The finished group has folded up, which moves the items below it; this is why _clickCheck()
    // waits for them to settle.
    QVERIFY(!QQmlProperty::read(_find(QStringLiteral("checkGroup_0")), QStringLiteral("expanded")).toBool());
    QVERIFY(_find(QStringLiteral("check_Lights")) && _find(QStringLiteral("check_Lights"))->isVisible());
    _clickCheck(QStringLiteral("Motors"));
    QTRY_VERIFY(_checkPassed(QStringLiteral("Motors")));
    _clickCheck(QStringLiteral("Mission"));
    QTRY_VERIFY(_checkPassed(QStringLiteral("Mission")));
    _clickCheck(QStringLiteral("Lights"));
    QTRY_VERIFY(_checkPassed(QStringLiteral("Lights")));

    // Without a speech engine (Qt's, where no speech plug-in is installed, only reports a
    // back-end error) nothing can be heard: the sound check fails, and no click gets past it.
    AudioOutput* audio = _app->toolbox()->audioOutput();
    // The fake engine is given the address of this variable, so the variable must live until the
    // engine is replaced further down.
    QTextToSpeech::State backendError = QTextToSpeech::BackendError;
    auto noPlugin = std::make_unique<RecordingSpeechEngine>();
    noPlugin->currentState = &backendError;
    audio->setSpeechEngine(std::move(noPlugin));
    QVERIFY(!audio->speechAvailable());
    QTRY_COMPARE(_checkText(QStringLiteral("Sound output")),
                 QStringLiteral("No text-to-speech engine is available: audio warnings cannot be spoken. Install a speech engine for the system."));
    _clickCheck(QStringLiteral("Sound output"));
    // There is no event to wait for when a click must have no effect, so a wrong pass is given 200
    // ms to show up.
    QTest::qWait(200);
    QVERIFY(!_checkPassed(QStringLiteral("Sound output")));
    _grab(QStringLiteral("checklist-sound-no-engine"));
    // A working engine is back before the muted case, so that the failure there can only come from
    // muting.
    audio->setSpeechEngine(std::make_unique<RecordingSpeechEngine>());
    QVERIFY(audio->speechAvailable());

    // Muted audio fails the sound check, and no click gets past it.
    appSettings->audioMuted()->setRawValue(true);
    QTRY_COMPARE(_checkText(QStringLiteral("Sound output")),
                 QStringLiteral("Vyr audio output is disabled. Please enable it under application settings->general to hear audio warnings!"));
    _clickCheck(QStringLiteral("Sound output"));
    QTest::qWait(200);
    QVERIFY(!_checkPassed(QStringLiteral("Sound output")));
    _grab(QStringLiteral("checklist-sound-muted"));
    // Unmuting lifts the block but does not pass the check; the user still has to confirm it by a
    // click.
    appSettings->audioMuted()->setRawValue(false);
    QTRY_COMPARE(_checkText(QStringLiteral("Sound output")), QStringLiteral("Vyr audio output enabled. System audio output enabled, too?"));
    _clickCheck(QStringLiteral("Sound output"));
    QTRY_VERIFY(_checkPassed(QStringLiteral("Sound output")));

    // Third group, then the user's own group after it.
    QTRY_VERIFY_WITH_TIMEOUT(_find(QStringLiteral("check_Payload")) && _find(QStringLiteral("check_Payload"))->isVisible(), 10000);
    _clickCheck(QStringLiteral("Payload"));
    QTRY_VERIFY(_checkPassed(QStringLiteral("Payload")));
    _clickCheck(QStringLiteral("Wind & weather"));
    QTRY_VERIFY(_checkPassed(QStringLiteral("Wind & weather")));
    _clickCheck(QStringLiteral("Flight area"));
    QTRY_VERIFY(_checkPassed(QStringLiteral("Flight area")));
    _grab(QStringLiteral("checklist-last-group"));
    // The built-in groups are done but Spotter is still open, so a user's own item holds back
    // arming just like a built-in one.
    QVERIFY(!_find(QStringLiteral("guidedAction1"))->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(_find(QStringLiteral("check_Spotter")) && _find(QStringLiteral("check_Spotter"))->isVisible(), 10000);
    QCOMPARE(_vehicle->checkListState() == Vehicle::CheckListPassed, false);
    // The last open item: this click turns the state of the whole checklist to passed.
    _clickCheck(QStringLiteral("Spotter"));

    // All passed: the vehicle says so, arming is offered and the popup closes a second later.
    QTRY_COMPARE_WITH_TIMEOUT(_vehicle->checkListState(), Vehicle::CheckListPassed, 10000);
    QQuickItem* status = _find(QStringLiteral("checklistStatus"));
    QTRY_VERIFY(QQmlProperty::read(status, QStringLiteral("text")).toString().contains(QStringLiteral("(Passed)")));
    _grab(QStringLiteral("checklist-passed"));
    QTRY_VERIFY_WITH_TIMEOUT(!_checklistOpen(), 10000);
    QQuickItem* arm = _find(QStringLiteral("guidedAction1"));
    QTRY_VERIFY(arm->isEnabled());
    _grab(QStringLiteral("checklist-done"));

    // Arming goes out to the vehicle.
    _peer->clearReceived();
    _click(arm);
    QQuickItem* confirm = _find(QStringLiteral("guidedActionConfirm"));
    QTRY_VERIFY(confirm->isVisible());
}

int main(int argc, char* argv[])
{
    // The display is started while the arguments are evaluated, before the application is created.
    // The test object is built inside the callback because it needs the finished application.
    return WindowTestSupport::runWithVyrApplication(startXvfb(), argc, argv, [&](VyrApplication& app, const QString&) {
        tst_FlyViewChecklist test(&app);
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_FlyViewChecklist.moc"
