#include "AppSettings.h"
#include "AutopilotVersionResponder.h"
#include "FakeSecretStore.h"
#include "DevicelessJoystick.h"
#include "Joystick.h"
#include "JoystickManager.h"
#include "LinkManager.h"
#include "MockFtpServer.h"
#include "MockMissionServer.h"
#include "MockParamServer.h"
#include "MockVehiclePeer.h"
#include "ComponentInformationManager.h"
#include "CompInfoParam.h"
#include "MultiVehicleManager.h"
#include "ParameterManager.h"
#include "SettingsManager.h"
#include "UDPLink.h"
#include "Vehicle.h"
#include "VyrApplication.h"
#include "VyrCrc32.h"
#include "VyrMapEngine.h"
#include "VyrToolbox.h"
#include "WindowTestSupport.h"
#include "XvfbServer.h"

#include <QDir>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <cstring>
#include <memory>

// The vehicle setup view in the main window on a real X server, with a scripted vehicle on
// loopback UDP: clicks on Summary switch advanced mode, and a parameter edited with the mouse
// and keyboard reaches the vehicle as PARAM_SET. The pages take their choices from the PX4
// metadata compiled into the program; a second vehicle brings its own parameter metadata.
namespace {

/// A joystick without a device: enough for the setup page to show it.
class PageJoystick : public DevicelessJoystick
{
public:
    PageJoystick() : DevicelessJoystick(QStringLiteral("Page Stick"), 4, 2, 1) {}
};

} // namespace

class tst_SetupView : public QObject
{
    Q_OBJECT

public:
    explicit tst_SetupView(VyrApplication* app) : _app(app) {}

private slots:
    void initTestCase();
    void cleanupTestCase();

    void setupViewOpens();
    void parametersWithoutAdvancedModeSaySo();
    void elevenSummaryClicksToggleAdvancedMode();
    void parameterEditedWithTheMouse();
    void parameterWithoutMetadataSaysSo();
    void joystickPageOpens();
    void safetyPageOffersRcLossActions();
    void airframeChosenAndApplied();
    void vehicleMetadataGivesTheEditorItsRange();
    void firmwarePageShowsItsLog();
    void noQmlWarnings();

private:
    QQuickItem* _find(const QString& objectName) const;
    QImage      _grab(const QString& screenshotName);
    void        _click(QQuickItem* item);
    void        _type(const QString& text);
    bool        _advancedConfig() const;
    /// Connects a scripted PX4 quadrotor over a new UDP link and waits for its parameters; with
    /// parameter metadata JSON, the vehicle serves it over MAVLink FTP as its component information.
    void        _connectVehicle(const QString& linkName, const QByteArray& parameterMetadata);
    void        _search(const QString& text);

    VyrApplication*                     _app;
    QQuickWindow*                       _window = nullptr;
    std::unique_ptr<MockVehiclePeer>    _peer;
    std::unique_ptr<MockParamServer>    _params;
    std::unique_ptr<MockMissionServer>  _mission;
    std::unique_ptr<AutopilotVersionResponder> _version;
    std::unique_ptr<MockFtpServer>      _ftp;
    Vehicle*                            _vehicle = nullptr;
    QString                             _screenshotDir;
    FakeSecretStore                     _secrets;
    QTemporaryDir                       _mapCache;
};

void tst_SetupView::initTestCase()
{
    _screenshotDir = WindowTestSupport::screenshotDir(QStringLiteral("setup-view"));
    QVERIFY(!_screenshotDir.isEmpty());
    WindowTestSupport::collectWarnings();
    SettingsSecrets::setStore(&_secrets);
    AppSettings* appSettings = _app->toolbox()->settingsManager()->appSettings();
    appSettings->firstRunPromptIdsShown()->setRawValue(QStringLiteral("1,2"));

    _app->_initCommon();
    QVERIFY(_mapCache.isValid());
    VyrMapEngine::instance()->init(_mapCache.path());
    QVERIFY(_app->_initUserInterface());
    _window = _app->mainRootWindow();
    QVERIFY(_window);
    _window->resize(1280, 800);
    QVERIFY(QTest::qWaitForWindowExposed(_window));

    _connectVehicle(QStringLiteral("Setup test link"), QByteArray());
}

void tst_SetupView::_connectVehicle(const QString& linkName, const QByteArray& parameterMetadata)
{
    // A PX4 vehicle with a few parameters.
    LinkManager* linkManager = _app->toolbox()->linkManager();
    UDPLink* udpLink = WindowTestSupport::connectUdpLink(linkManager, linkName);
    QVERIFY(udpLink);
    _peer.reset(new MockVehiclePeer(udpLink->boundPort(), 1, MAV_COMP_ID_AUTOPILOT1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR));
    QVERIFY(_peer->isValid());
    _peer->setMavlink2(true);
    _version.reset(new AutopilotVersionResponder(_peer.get(), 0, MAV_PROTOCOL_CAPABILITY_MISSION_INT | MAV_PROTOCOL_CAPABILITY_MAVLINK2,
                                                 0x010E00FF /* 1.14.0 release */));
    if (!parameterMetadata.isEmpty()) {
        _ftp.reset(new MockFtpServer(_peer.get()));
        _ftp->addFile(QStringLiteral("/parameters.json"), parameterMetadata);
        const QJsonObject parameterType{ { "type", int(COMP_METADATA_TYPE_PARAMETER) }, { "uri", "mftp://parameters.json" },
                                         { "fileCrc", qint64(VyrCrc32::of(parameterMetadata)) } };
        const QByteArray general = QJsonDocument(QJsonObject{ { "version", 1 }, { "metadataTypes", QJsonArray{ parameterType } } }).toJson();
        _ftp->addFile(QStringLiteral("/general.json"), general);
        _version->setComponentInformation("mftp://general.json", VyrCrc32::of(general));
    }
    _params.reset(new MockParamServer(_peer.get()));
    _params->addParam(QStringLiteral("SYS_AUTOSTART"), MAV_PARAM_TYPE_INT32, 4001);
    _params->addParam(QStringLiteral("SYS_AUTOCONFIG"), MAV_PARAM_TYPE_INT32, 0);
    // Set up otherwise: no page asks for setup (no radio, calibrated sensors, a battery).
    _params->addParam(QStringLiteral("COM_RC_IN_MODE"), MAV_PARAM_TYPE_INT32, 1);
    _params->addParam(QStringLiteral("CAL_GYRO0_ID"), MAV_PARAM_TYPE_INT32, 1);
    _params->addParam(QStringLiteral("CAL_ACC0_ID"), MAV_PARAM_TYPE_INT32, 2);
    _params->addParam(QStringLiteral("CAL_MAG0_ID"), MAV_PARAM_TYPE_INT32, 3);
    _params->addParam(QStringLiteral("BAT_V_CHARGED"), MAV_PARAM_TYPE_REAL32, 4.2);
    _params->addParam(QStringLiteral("BAT_V_EMPTY"), MAV_PARAM_TYPE_REAL32, 3.5);
    _params->addParam(QStringLiteral("BAT_N_CELLS"), MAV_PARAM_TYPE_INT32, 4);
    _params->addParam(QStringLiteral("MIS_TAKEOFF_ALT"), MAV_PARAM_TYPE_REAL32, 12.5);
    // The safety summary's longest value: "Loiter and land after specified time".
    _params->addParam(QStringLiteral("RTL_LAND_DELAY"), MAV_PARAM_TYPE_REAL32, 5.0);
    // The safety page's failsafe triggers.
    _params->addParam(QStringLiteral("NAV_RCL_ACT"), MAV_PARAM_TYPE_INT32, 2);
    _params->addParam(QStringLiteral("COM_RC_LOSS_T"), MAV_PARAM_TYPE_REAL32, 0.5);
    _params->addParam(QStringLiteral("NAV_DLL_ACT"), MAV_PARAM_TYPE_INT32, 0);
    _params->addParam(QStringLiteral("COM_LOW_BAT_ACT"), MAV_PARAM_TYPE_INT32, 0);
    _params->addParam(QStringLiteral("GF_ACTION"), MAV_PARAM_TYPE_INT32, 1);
    for (const char* name : { "BAT_LOW_THR", "BAT_CRIT_THR", "BAT_EMERGEN_THR", "GF_MAX_HOR_DIST", "GF_MAX_VER_DIST",
                              "RTL_RETURN_ALT", "RTL_DESCEND_ALT", "COM_DISARM_LAND", "MPC_LAND_SPEED" }) {
        _params->addParam(QString::fromLatin1(name), MAV_PARAM_TYPE_REAL32, 1);
    }
    _params->addParam(QStringLiteral("COM_DL_LOSS_T"), MAV_PARAM_TYPE_INT32, 10);
    _params->addParam(QStringLiteral("SDLOG_MODE"), MAV_PARAM_TYPE_INT32, 0);
    // One that no metadata describes.
    _params->addParam(QStringLiteral("OSV_NO_META"), MAV_PARAM_TYPE_INT32, 7);
    _mission.reset(new MockMissionServer(_peer.get()));
    _peer->sendHeartbeat(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, 0x03040000);

    MultiVehicleManager* manager = _app->toolbox()->multiVehicleManager();
    QTRY_VERIFY_WITH_TIMEOUT(manager->activeVehicle(), 30000);
    _vehicle = manager->activeVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(manager->parameterReadyVehicleAvailable(), 60000);
}

void tst_SetupView::cleanupTestCase()
{
    if (_peer) {
        _peer->stopHeartbeats();
    }
    _app->toolbox()->linkManager()->disconnectAll();
    QTRY_VERIFY_WITH_TIMEOUT(!_app->toolbox()->multiVehicleManager()->activeVehicle(), 30000);
    _mission.reset();
    _ftp.reset();
    _params.reset();
    _version.reset();
    _peer.reset();
    WindowTestSupport::stopCollectingWarnings();
    SettingsSecrets::setStore(nullptr);
}

QQuickItem* tst_SetupView::_find(const QString& objectName) const
{
    // Through the visual tree (popups included: they live on the window's overlay). A visible
    // item wins over one that is hidden or on its way out.
    QList<QQuickItem*> pending{_window->contentItem()};
    if (_window->contentItem()->parentItem()) {
        pending = {_window->contentItem()->parentItem()};
    }
    QQuickItem* hidden = nullptr;
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        if (item->objectName() == objectName) {
            if (item->isVisible()) {
                return item;
            }
            hidden = hidden ? hidden : item;
        }
        pending.append(item->childItems());
    }
    return hidden;
}

QImage tst_SetupView::_grab(const QString& screenshotName)
{
    QTest::qWait(300);
    QImage image = _window->grabWindow();
    if (!_screenshotDir.isEmpty()) {
        image.save(QDir(_screenshotDir).filePath(screenshotName + QStringLiteral(".png")));
    }
    return image;
}

void tst_SetupView::_click(QQuickItem* item)
{
    const QPoint center = item->mapToScene(QPointF(item->width() / 2.0, item->height() / 2.0)).toPoint();
    QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, center);
}

void tst_SetupView::_type(const QString& text)
{
    for (const QChar c : text) {
        QTest::keyClick(_window, c.toLatin1());
    }
}

void tst_SetupView::_search(const QString& text)
{
    QQuickItem* search = _find(QStringLiteral("parameterSearchField"));
    QVERIFY(search);
    _click(search);
    QTest::keyClick(_window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(_window, Qt::Key_Backspace);
    _type(text);
}

bool tst_SetupView::_advancedConfig() const
{
    return QQmlProperty::read(_window, QStringLiteral("_advancedConfig")).toBool();
}

void tst_SetupView::setupViewOpens()
{
    // What the autopilot plugin asks for when a page needs setup.
    _app->showSetupView();
    QTRY_VERIFY_WITH_TIMEOUT(_find(QStringLiteral("setupView")), 30000);
    QQuickItem* summary = _find(QStringLiteral("summaryButton"));
    QVERIFY(summary && summary->isVisible());
    // Advanced mode is off: no Firmware button.
    QVERIFY(!_find(QStringLiteral("firmwareButton"))->isVisible());
    QVERIFY(_find(QStringLiteral("parametersButton"))->isVisible());
    // The PX4 pages are listed, the airframe page first.
    QTRY_VERIFY_WITH_TIMEOUT(_find(QStringLiteral("componentButton_Airframe")), 30000);
    QVERIFY(_find(QStringLiteral("componentButton_Airframe"))->isVisible());
    _grab(QStringLiteral("setup-summary"));

    // A summary line far narrower than its label and value (a tile with a long enumeration text
    // in a small window): the value wraps below its own side and keeps clear of the label.
    QQmlComponent narrow(_app->qmlAppEngine());
    narrow.setData("import QtQuick 2.15\nimport QtQuick.Layouts 1.15\nimport Tarvelin.Controls 1.0\n"
                   "ColumnLayout { x: 200; y: 600; width: 220\n"
                   "  ValueRow { label: \"Batt1 critical failsafe:\"; value: \"Loiter and land after specified time\" } }",
                   QUrl());
    std::unique_ptr<QQuickItem> narrowRow(qobject_cast<QQuickItem*>(narrow.create()));
    QVERIFY2(narrowRow, qPrintable(narrow.errorString()));
    narrowRow->setParentItem(_window->contentItem());
    narrowRow->setZ(1000);
    QList<QQuickItem*> labels;
    QList<QQuickItem*> pending{_window->contentItem()};
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        if (item->objectName() == QLatin1String("valueRowLabel") && item->isVisible()) {
            labels.append(item);
        }
        pending.append(item->childItems());
    }
    QVERIFY(labels.count() > 1);
    bool longValueSeen = false;
    for (QQuickItem* label : labels) {
        QQuickItem* value = label->parentItem()->findChild<QQuickItem*>(QStringLiteral("valueRowValue"));
        QVERIFY(value);
        const QString text = QQmlProperty::read(value, QStringLiteral("text")).toString();
        longValueSeen = longValueSeen || text == QLatin1String("Loiter and land after specified time");
        const QRectF labelRect(label->mapToScene(QPointF(0, 0)), QSizeF(QQmlProperty::read(label, QStringLiteral("contentWidth")).toReal(), label->height()));
        const qreal valueWidth = QQmlProperty::read(value, QStringLiteral("contentWidth")).toReal();
        const QRectF valueRect(value->mapToScene(QPointF(value->width() - valueWidth, 0)), QSizeF(valueWidth, value->height()));
        QVERIFY2(text.isEmpty() || !labelRect.intersects(valueRect),
                 qPrintable(QStringLiteral("\"%1\" runs into \"%2\"").arg(text, QQmlProperty::read(label, QStringLiteral("text")).toString())));
    }
    QVERIFY(longValueSeen);
    _grab(QStringLiteral("setup-summary-narrow-line"));
}

// Without advanced mode the parameter editor shows only white-listed parameters (none of this
// vehicle's): it says why and how to see them all, instead of an empty page.
void tst_SetupView::parametersWithoutAdvancedModeSaySo()
{
    QVERIFY(!_advancedConfig());
    _click(_find(QStringLiteral("parametersButton")));
    QQuickItem* notice = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((notice = _find(QStringLiteral("parameterWhiteListNotice"))) && notice->isVisible(), 30000);
    const QString text = QQmlProperty::read(notice, QStringLiteral("text")).toString();
    QVERIFY2(text.contains(QLatin1String("Advanced mode is off")) && text.contains(QLatin1String("(0 here)"))
                 && text.contains(QLatin1String("\"Summary\"")) && text.contains(QLatin1String("eleven times"))
                 && text.contains(QLatin1String("white_listed_params.txt")),
             qPrintable(text));
    QVERIFY(!_find(QStringLiteral("parameterRow_SYS_AUTOSTART")) || !_find(QStringLiteral("parameterRow_SYS_AUTOSTART"))->isVisible());
    // Within the window, on one screen.
    const QPointF bottom = notice->mapToScene(QPointF(0, notice->height()));
    QVERIFY(bottom.y() < _window->height());
    QVERIFY(notice->mapToScene(QPointF(notice->width(), 0)).x() <= _window->width());
    _grab(QStringLiteral("parameters-not-advanced"));
}

void tst_SetupView::elevenSummaryClicksToggleAdvancedMode()
{
    QQuickItem* summary = _find(QStringLiteral("summaryButton"));
    QVERIFY(summary);
    QVERIFY(!_advancedConfig());
    QVERIFY(!_vehicle->advancedConfig());

    // At an operator's pace, 0.25 s apart: every second click is a double click, and counts too.
    WindowTestSupport::clickAtPace(_window, summary, 10, 250);
    QTest::qWait(100);
    QVERIFY(!_advancedConfig());
    WindowTestSupport::clickAtPace(_window, summary, 1, 250);
    QTRY_VERIFY_WITH_TIMEOUT(_advancedConfig(), 30000);
    // Copied into the vehicle, and the advanced-only Firmware button shows.
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->advancedConfig(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(_find(QStringLiteral("firmwareButton"))->isVisible(), 30000);
    _grab(QStringLiteral("setup-advanced"));

    // The count started again: eleven more switch it off.
    WindowTestSupport::clickAtPace(_window, summary, 11, 250);
    QTRY_VERIFY_WITH_TIMEOUT(!_advancedConfig(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!_vehicle->advancedConfig(), 30000);
    // And on again for the parameter editor, which then shows every parameter; spaced clicks
    // count as well.
    for (int i = 0; i < 11; i++) {
        _click(summary);
    }
    QTRY_VERIFY_WITH_TIMEOUT(_advancedConfig(), 30000);
}

void tst_SetupView::parameterEditedWithTheMouse()
{
    _click(_find(QStringLiteral("parametersButton")));
    QTRY_VERIFY_WITH_TIMEOUT(_find(QStringLiteral("parameterEditor")), 30000);

    // The parameter is found by search, typed into the search field.
    QQuickItem* search = _find(QStringLiteral("parameterSearchField"));
    QVERIFY(search);
    _click(search);
    _type(QStringLiteral("takeoff"));
    QQuickItem* row = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((row = _find(QStringLiteral("parameterRow_MIS_TAKEOFF_ALT"))) && row->isVisible()
                                 && row->height() > 0, 30000);
    QVERIFY(!_find(QStringLiteral("parameterRow_SYS_AUTOSTART")) || !_find(QStringLiteral("parameterRow_SYS_AUTOSTART"))->isVisible());
    _grab(QStringLiteral("parameter-search"));

    _click(row);
    QQuickItem* field = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((field = _find(QStringLiteral("parameterValueField"))) && field->isVisible(), 30000);
    // Wait for the dialog's opening to end before typing into it.
    QTest::qWait(400);
    _click(field);
    QTest::keyClick(_window, Qt::Key_A, Qt::ControlModifier);
    _type(QStringLiteral("17.5"));
    _grab(QStringLiteral("parameter-dialog"));
    const int setsBefore = _params->sets().count();
    QTest::keyClick(_window, Qt::Key_Return);

    QTRY_VERIFY_WITH_TIMEOUT(_params->sets().count() > setsBefore, 30000);
    const mavlink_param_set_t set = _params->sets().last();
    QCOMPARE(QByteArray(set.param_id, 16).constData(), "MIS_TAKEOFF_ALT");
    QCOMPARE(set.param_type, uint8_t(MAV_PARAM_TYPE_REAL32));
    QCOMPARE(set.param_value, 17.5f);
    Fact* fact = _vehicle->parameterManager()->getParameter(-1, QStringLiteral("MIS_TAKEOFF_ALT"));
    QTRY_COMPARE_WITH_TIMEOUT(fact->rawValue().toFloat(), 17.5f, 30000);
    // The row shows the new value.
    QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(_find(QStringLiteral("parameterValue_MIS_TAKEOFF_ALT")), QStringLiteral("text"))
                                  .toString().split(QLatin1Char(' ')).first().toDouble(), 17.5, 30000);
    _grab(QStringLiteral("parameter-edited"));
}

void tst_SetupView::parameterWithoutMetadataSaysSo()
{
    // The editor is open from the test before. A parameter that no metadata describes says so in
    // its row; one the PX4 metadata describes shows its description.
    _search(QStringLiteral("OSV_NO"));
    QQuickItem* description = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((description = _find(QStringLiteral("parameterDescription_OSV_NO_META"))) && description->isVisible(), 30000);
    QCOMPARE(QQmlProperty::read(description, QStringLiteral("text")).toString(),
             QStringLiteral("No description: this parameter has no metadata"));
    QCOMPARE(QQmlProperty::read(_find(QStringLiteral("parameterValue_OSV_NO_META")), QStringLiteral("text")).toString().trimmed(),
             QStringLiteral("7"));
    _grab(QStringLiteral("parameter-no-metadata"));

    _search(QStringLiteral("NAV_RCL"));
    QTRY_VERIFY_WITH_TIMEOUT((description = _find(QStringLiteral("parameterDescription_NAV_RCL_ACT"))) && description->isVisible(), 30000);
    QCOMPARE(QQmlProperty::read(description, QStringLiteral("text")).toString(), QStringLiteral("Set RC loss failsafe mode"));
    QCOMPARE(QQmlProperty::read(_find(QStringLiteral("parameterValue_NAV_RCL_ACT")), QStringLiteral("text")).toString(),
             QStringLiteral("Return mode"));
    _grab(QStringLiteral("parameter-with-metadata"));
}

void tst_SetupView::joystickPageOpens()
{
    // The Joystick button shows once a joystick is listed; its page opens on the calibration
    // tab while the joystick is not calibrated.
    JoystickManager* joysticks = _app->toolbox()->joystickManager();
    auto* joystick = new PageJoystick;
    joysticks->addJoystick(joystick);
    QCOMPARE(joysticks->activeJoystick(), static_cast<Joystick*>(joystick));
    QQuickItem* button = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((button = _find(QStringLiteral("joystickButton"))) && button->isVisible(), 30000);
    _click(button);
    QQuickItem* page = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((page = _find(QStringLiteral("joystickConfigPage"))) && page->isVisible(), 30000);
    QQuickItem* tabs = _find(QStringLiteral("joystickTabs"));
    QVERIFY(tabs);
    QCOMPARE(QQmlProperty::read(tabs, QStringLiteral("currentIndex")).toInt(), 2);
    QQuickItem* start = _find(QStringLiteral("joystickNextButton"));
    QTRY_VERIFY_WITH_TIMEOUT(start && start->isVisible(), 30000);
    QCOMPARE(QQmlProperty::read(start, QStringLiteral("text")).toString(), QStringLiteral("Start"));
    _grab(QStringLiteral("setup-joystick"));

    // Start runs the wizard: the first step's instruction shows.
    _click(start);
    QTRY_VERIFY_WITH_TIMEOUT(QQmlProperty::read(_find(QStringLiteral("joystickStatusText")), QStringLiteral("text"))
                                 .toString().startsWith(QStringLiteral("Allow all sticks to center")), 30000);
    QCOMPARE(QQmlProperty::read(start, QStringLiteral("text")).toString(), QStringLiteral("Next"));
    _grab(QStringLiteral("setup-joystick-calibration"));
    _click(_find(QStringLiteral("joystickCancelButton")));
    QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(start, QStringLiteral("text")).toString(), QStringLiteral("Start"), 30000);

    // Its buttons are offered the assignable actions.
    _click(_find(QStringLiteral("joystickTab_1")));
    QTRY_VERIFY_WITH_TIMEOUT(_find(QStringLiteral("buttonAction_0")) && _find(QStringLiteral("buttonAction_0"))->isVisible(), 30000);
    QCOMPARE(QQmlProperty::read(_find(QStringLiteral("buttonAction_0")), QStringLiteral("currentText")).toString(),
             QStringLiteral("No Action"));
    _grab(QStringLiteral("setup-joystick-buttons"));

    _click(_find(QStringLiteral("summaryButton")));
    joysticks->removeJoystick(joystick);
}

void tst_SetupView::safetyPageOffersRcLossActions()
{
    // Through the setup view's own button: the RC loss action offers PX4's actions, from the
    // compiled-in metadata, and shows the vehicle's.
    QQuickItem* button = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((button = _find(QStringLiteral("componentButton_Safety"))) && button->isVisible(), 30000);
    _click(button);
    QQuickItem* combo = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((combo = _find(QStringLiteral("rcLossActionCombo"))) && combo->isVisible(), 30000);
    QVariant model = QQmlProperty::read(combo, QStringLiteral("model"));
    if (model.userType() == qMetaTypeId<QJSValue>()) {
        model = model.value<QJSValue>().toVariant();
    }
    QCOMPARE(model.toStringList(), (QStringList{ QStringLiteral("Hold mode"), QStringLiteral("Return mode"), QStringLiteral("Land mode"),
                                                 QStringLiteral("Terminate"), QStringLiteral("Disarm") }));
    QCOMPARE(QQmlProperty::read(combo, QStringLiteral("currentText")).toString(), QStringLiteral("Return mode"));
    QCOMPARE(QQmlProperty::read(_find(QStringLiteral("geofenceActionCombo")), QStringLiteral("currentText")).toString(),
             QStringLiteral("Warning"));
    QCOMPARE(QQmlProperty::read(_find(QStringLiteral("dataLinkLossActionCombo")), QStringLiteral("currentText")).toString(),
             QStringLiteral("Disabled"));
    _grab(QStringLiteral("setup-safety"));
}

void tst_SetupView::airframeChosenAndApplied()
{
    _click(_find(QStringLiteral("componentButton_Airframe")));
    QTRY_VERIFY_WITH_TIMEOUT(_find(QStringLiteral("airframeTile_Airship")), 30000);
    QQuickItem* tile = _find(QStringLiteral("airframeTile_Airship"));
    QTRY_VERIFY_WITH_TIMEOUT(tile->isVisible() && tile->width() > 0, 30000);
    _grab(QStringLiteral("airframe-page"));
    const int setsBefore = _params->sets().count();
    _click(tile);
    // Choosing sends nothing.
    QTest::qWait(200);
    QCOMPARE(_params->sets().count(), setsBefore);

    _click(_find(QStringLiteral("applyAndRestart")));
    // The dialog's Apply button, on the window's overlay.
    QQuickItem* apply = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((apply = [this]() -> QQuickItem* {
        QList<QQuickItem*> pending{_window->contentItem()->parentItem() ? _window->contentItem()->parentItem() : _window->contentItem()};
        while (!pending.isEmpty()) {
            QQuickItem* item = pending.takeFirst();
            if (item->isVisible() && item->inherits("QQuickAbstractButton")
                && QQmlProperty::read(item, QStringLiteral("text")).toString() == QLatin1String("Apply")) {
                return item;
            }
            pending.append(item->childItems());
        }
        return nullptr;
    }()) != nullptr, 30000);
    _grab(QStringLiteral("airframe-apply"));
    _click(apply);

    // SYS_AUTOSTART = 2507 and SYS_AUTOCONFIG = 1 reach the vehicle.
    auto written = [this, setsBefore](const char* name, float value) {
        const QList<mavlink_param_set_t> sets = _params->sets().mid(setsBefore);
        for (const mavlink_param_set_t& set : sets) {
            if (QString::fromLatin1(set.param_id, int(strnlen(set.param_id, 16))) == QLatin1String(name)) {
                int32_t asInt;
                std::memcpy(&asInt, &set.param_value, sizeof(asInt));
                return asInt == int32_t(value);
            }
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(written("SYS_AUTOSTART", 2507), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(written("SYS_AUTOCONFIG", 1), 30000);
    // Both confirmed: the vehicle is rebooted and the links closed.
    auto rebooted = [this]() {
        for (const mavlink_message_t& message : _peer->received(MAVLINK_MSG_ID_COMMAND_LONG)) {
            if (mavlink_msg_command_long_get_command(&message) == MAV_CMD_PREFLIGHT_REBOOT_SHUTDOWN) {
                return true;
            }
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(rebooted(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!_app->toolbox()->multiVehicleManager()->activeVehicle(), 30000);
}

void tst_SetupView::vehicleMetadataGivesTheEditorItsRange()
{
    // A vehicle that serves its own parameter metadata in the MAVLink schema's form (version 3,
    // with keys this program does not use): the editor shows the parameter's description and
    // range, and refuses a value outside it.
    // The vehicle before is gone (rebooted by the airframe change).
    QVERIFY(!_app->toolbox()->multiVehicleManager()->activeVehicle());
    _mission.reset();
    _params.reset();
    _version.reset();
    _peer.reset();
    const QJsonObject takeoff{ { "name", "MIS_TAKEOFF_ALT" }, { "type", "Float" }, { "shortDesc", "Vendor takeoff height" },
                               { "units", "m" }, { "min", 1 }, { "max", 40 }, { "decimalPlaces", 1 }, { "readOnly", false } };
    const QByteArray metadata = QJsonDocument(QJsonObject{ { "version", 3 }, { "translation", QJsonObject{} },
                                                           { "parameters", QJsonArray{ takeoff } } }).toJson();
    // This vehicle's FTP client takes the real acknowledgement time-out: the unit tests' short
    // one is made for a manual clock, not for a busy window test on the real one.
    VyrApplication::setRunningUnitTests(false);
    _connectVehicle(QStringLiteral("Setup test link 2"), metadata);
    VyrApplication::setRunningUnitTests(true);
    QTRY_VERIFY_WITH_TIMEOUT(!_vehicle->compInfoManager()->compInfoParam(MAV_COMP_ID_AUTOPILOT1)->noJsonMetaData(), 30000);

    // The airframe change left its note that SYS_AUTOSTART takes effect after a reboot.
    if (QQuickItem* ok = WindowTestSupport::findButton(WindowTestSupport::windowRootItem(_window), QStringLiteral("OK"))) {
        _click(ok);
    }
    _grab(QStringLiteral("setup-second-vehicle"));
    QQuickItem* button = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((button = _find(QStringLiteral("parametersButton"))) && button->isVisible(), 30000);
    _click(button);
    QTRY_VERIFY_WITH_TIMEOUT(_find(QStringLiteral("parameterEditor")), 30000);
    _search(QStringLiteral("MIS_TAKEOFF"));
    QQuickItem* row = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((row = _find(QStringLiteral("parameterRow_MIS_TAKEOFF_ALT"))) && row->isVisible() && row->height() > 0, 30000);
    QCOMPARE(QQmlProperty::read(_find(QStringLiteral("parameterDescription_MIS_TAKEOFF_ALT")), QStringLiteral("text")).toString(),
             QStringLiteral("Vendor takeoff height"));

    _click(row);
    QQuickItem* field = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((field = _find(QStringLiteral("parameterValueField"))) && field->isVisible(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(WindowTestSupport::findText(WindowTestSupport::windowRootItem(_window), QStringLiteral("Min: 1.0")), 30000);
    QVERIFY(WindowTestSupport::findText(WindowTestSupport::windowRootItem(_window), QStringLiteral("Max: 40.0")));
    QTest::qWait(400);
    _click(field);
    QTest::keyClick(_window, Qt::Key_A, Qt::ControlModifier);
    _type(QStringLiteral("55"));
    const int setsBefore = _params->sets().count();
    QTest::keyClick(_window, Qt::Key_Return);
    // Refused: the dialog stays, says why, and nothing reaches the vehicle.
    QTest::qWait(500);
    QVERIFY(field->isVisible());
    QCOMPARE(_params->sets().count(), setsBefore);
    _grab(QStringLiteral("parameter-vehicle-metadata-range"));

    _click(field);
    QTest::keyClick(_window, Qt::Key_A, Qt::ControlModifier);
    _type(QStringLiteral("30"));
    QTest::keyClick(_window, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(_params->sets().count() > setsBefore, 30000);
    QCOMPARE(QByteArray(_params->sets().last().param_id, 16).constData(), "MIS_TAKEOFF_ALT");
    QCOMPARE(_params->sets().last().param_value, 30.0f);
}

// The firmware page with a vehicle connected: below its bar, the status log has room to show
// what to do (unplug, plug in, what failed).
void tst_SetupView::firmwarePageShowsItsLog()
{
    QTRY_VERIFY_WITH_TIMEOUT(_advancedConfig(), 30000);
    QQuickItem* button = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((button = _find(QStringLiteral("firmwareButton"))) && button->isVisible(), 30000);
    _click(button);
    QQuickItem* log = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((log = _find(QStringLiteral("firmwareStatusLog"))) && log->isVisible()
                                 && !QQmlProperty::read(log, QStringLiteral("text")).toString().isEmpty(), 30000);
    QQuickItem* view = _find(QStringLiteral("firmwareStatusLogView"));
    QVERIFY(view);
    QTRY_VERIFY2_WITH_TIMEOUT(view->height() >= 150, qPrintable(QString::number(view->height())), 30000);
    const QPointF top = view->mapToScene(QPointF(0, 0));
    QVERIFY(top.y() + 150 <= _window->height());
    QVERIFY2(log->height() >= 100 || QQmlProperty::read(log, QStringLiteral("contentHeight")).toReal() <= log->height(),
             qPrintable(QString::number(log->height())));
    _grab(QStringLiteral("firmware-page-log"));
    // Back to the summary: the page lets go of the board search.
    _click(_find(QStringLiteral("summaryButton")));
    QTest::qWait(500);
}

void tst_SetupView::noQmlWarnings()
{
    const QStringList warnings = WindowTestSupport::collectedWarnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

int main(int argc, char* argv[])
{
    return WindowTestSupport::runWithVyrApplication(startXvfb(), argc, argv, [&](VyrApplication& app, const QString&) {
        tst_SetupView test(&app);
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_SetupView.moc"
