#include "Fact.h"
#include "FactMetaData.h"
#include "MockAccelCalResponder.h"
#include "MockCommandResponder.h"
#include "MockParamServer.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "ParameterManager.h"
#include "SetupPageWindow.h"
#include "Vehicle.h"
#include "VyrApplication.h"
#include "VyrToolbox.h"
#include "WindowTestSupport.h"
#include "XvfbServer.h"

#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <memory>

// ArduPilot setup pages as an operator meets them against current firmware: in the main window
// at 1280x800, opened through Vehicle Setup, against scripted ArduPilot vehicles of the older
// and the current parameter names. The plane's return altitude, the copter's failsafe and fence
// choices, the camera page of the MNT1_/CAM1_ naming, the power page's pins and units, the
// basic tuning values, the six-sided accelerometer calibration that the copter will not cancel
// and the fast compass calibration.
namespace {

constexpr MAV_PARAM_TYPE kInt8  = MAV_PARAM_TYPE_INT8;
constexpr MAV_PARAM_TYPE kInt16 = MAV_PARAM_TYPE_INT16;
constexpr MAV_PARAM_TYPE kInt32 = MAV_PARAM_TYPE_INT32;
constexpr MAV_PARAM_TYPE kFloat = MAV_PARAM_TYPE_REAL32;

constexpr double kLatitude  = 47.3977419;
constexpr double kLongitude = 8.5455938;

/// The compasses of a calibrated copter, as the sensors page reads them.
void addCompassParams(MockParamServer& params)
{
    for (const char* suffix : {"", "2", "3"}) {
        params.addParam(QStringLiteral("COMPASS_DEV_ID%1").arg(QLatin1String(suffix)), kInt32, *suffix ? 0 : 97539);
        params.addParam(QStringLiteral("COMPASS_USE%1").arg(QLatin1String(suffix)), kInt8, 1);
        for (const char* axis : {"X", "Y", "Z"}) {
            params.addParam(QStringLiteral("COMPASS_OFS%1_%2").arg(QLatin1String(suffix), QLatin1String(axis)), kFloat, 12.5);
        }
    }
    params.addParam(QStringLiteral("COMPASS_PRIO1_ID"), kInt32, 97539);
    params.addParam(QStringLiteral("COMPASS_PRIO2_ID"), kInt32, 0);
    params.addParam(QStringLiteral("COMPASS_PRIO3_ID"), kInt32, 0);
    params.addParam(QStringLiteral("COMPASS_CAL_FIT"), kFloat, 16.0);
    params.addParam(QStringLiteral("COMPASS_LEARN"), kInt8, 0);
}

/// What the safety page and the summary read besides the vehicle kind's own parameters.
void addArmingAndBattery(MockParamServer& params)
{
    params.addParam(QStringLiteral("ARMING_CHECK"), kInt32, 1);
    params.addParam(QStringLiteral("BATT_MONITOR"), kInt8, 0);
    // The flight modes summary.
    for (int slot = 1; slot <= 6; ++slot) {
        params.addParam(QStringLiteral("FLTMODE%1").arg(slot), kInt8, 0);
    }
    params.addParam(QStringLiteral("FLTMODE_CH"), kInt8, 5);
}

} // namespace

class tst_APMSetupInMainWindow : public QObject
{
    Q_OBJECT

public:
    explicit tst_APMSetupInMainWindow(VyrApplication* app)
        : _app(app)
        , _window(app, WindowTestSupport::screenshotDir(QStringLiteral("apm-setup-main-window")))
    {
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void planeMotorPage();
    void planeFlightModeChannel();
    void planeReturnAltitude_data();
    void planeReturnAltitude();
    void copterFailsafeChoices();
    void fenceActionChoices();
    void cameraPageOfCurrentFirmware();
    void powerPinsAndUnits();
    void tuningShowsValues();
    void accelCancelRefused();
    void accelStopFollowingAfterRefusedCancel();
    void accelFailureShowsVehicleTexts();
    void fastCompassNorthAndPosition();
    void calibrationLogAndSideColours();
    void cameraPageStartsAGimbal();
    void subCameraTiltSpeed_data();
    void subCameraTiltSpeed();
    void roverMotorOutputs();
    void noQmlWarnings();

private:
    enum Kind { NoVehicle, Plane45, Plane41, Copter, CopterNoMount, Sub47, Sub41, Rover47 };
    bool _use(Kind kind);
    /// Texts of the application messages shown since the last call (each closed with OK).
    QStringList _takeMessages();
    QObject*    _messageDialog() const;
    bool        _messageShown() const;
    /// The message dialog shows (30 s at most); its text, after which it is closed.
    QString _waitForMessage();
    /// Closes the reboot notice that a change of some parameters brings, when it comes.
    void    _dismissRebootNotice();
    QString _text(QQuickItem* item) const { return QQmlProperty::read(item, QStringLiteral("text")).toString(); }
    QString _currentText(QQuickItem* combo) const { return QQmlProperty::read(combo, QStringLiteral("currentText")).toString(); }
    QString _tag() const { return QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')); }
    /// Gives the vehicle's parameter the choices (code, name), as its metadata would.
    void _setChoices(const QString& name, const QVariantList& codes, const QStringList& names);
    void _sendPosition();

    VyrApplication*                       _app;
    SetupPageWindow                       _window;
    std::unique_ptr<MockCommandResponder> _commands;
    std::unique_ptr<MockAccelCalResponder> _accel;
    Kind                                  _kind = NoVehicle;
};

void tst_APMSetupInMainWindow::initTestCase()
{
    QVERIFY(_window.start());
}

void tst_APMSetupInMainWindow::cleanupTestCase()
{
    _commands.reset();
    _accel.reset();
    QVERIFY(_window.disconnectVehicle());
}

void tst_APMSetupInMainWindow::cleanup()
{
    // A message a failed test left open would stand in front of the next test's clicks.
    if (QTest::currentTestFailed()) {
        _takeMessages();
        _window.closePage();
    }
}

bool tst_APMSetupInMainWindow::_use(Kind kind)
{
    if (kind == _kind) {
        return true;
    }
    _commands.reset();
    _accel.reset();
    if (!_window.disconnectVehicle()) {
        return false;
    }
    _kind = NoVehicle;
    SetupPageWindow::VehicleSpec spec;
    spec.autopilot = MAV_AUTOPILOT_ARDUPILOTMEGA;
    if (kind == Plane45 || kind == Plane41) {
        spec.type = MAV_TYPE_FIXED_WING;
        spec.flightSwVersion = kind == Plane45 ? SetupPageWindow::releaseVersion(4, 5, 7) : SetupPageWindow::releaseVersion(4, 1, 0);
        spec.addParams = [kind](MockParamServer& params) {
            addArmingAndBattery(params);
            addCompassParams(params);
            params.addParam(QStringLiteral("THR_FAILSAFE"), kInt8, 1);
            params.addParam(QStringLiteral("THR_FS_VALUE"), kInt16, 950);
            params.addParam(QStringLiteral("FS_GCS_ENABL"), kInt8, 0);
            if (kind == Plane45) {
                // ArduPlane 4.5 and later: meters, ALT_HOLD_RTL no longer exists.
                params.addParam(QStringLiteral("RTL_ALTITUDE"), kFloat, 100);
            } else {
                params.addParam(QStringLiteral("ALT_HOLD_RTL"), kInt32, 10000);
            }
        };
    } else if (kind == Sub47 || kind == Sub41) {
        // ArduSub 4.7 names its mount MNT1_ and has no tilt speed any more; 4.1 has MNT_ with
        // MNT_JSTICK_SPD.
        spec.type = MAV_TYPE_SUBMARINE;
        spec.flightSwVersion = kind == Sub47 ? SetupPageWindow::releaseVersion(4, 7, 0) : SetupPageWindow::releaseVersion(4, 1, 0);
        spec.addParams = [kind](MockParamServer& params) {
            params.addParam(QStringLiteral("FRAME_CONFIG"), kInt8, 1);
            addArmingAndBattery(params);
            addCompassParams(params);
            for (int channel = 1; channel <= 16; ++channel) {
                params.addParam(QStringLiteral("SERVO%1_FUNCTION").arg(channel), kInt16, channel <= 8 ? 33 + channel - 1 : 0);
            }
            if (kind == Sub47) {
                params.addParam(QStringLiteral("MNT1_TYPE"), kInt8, 1);
                params.addParam(QStringLiteral("MNT1_DEFLT_MODE"), kInt8, 3);
                for (const char* axis : {"PITCH", "ROLL", "YAW"}) {
                    params.addParam(QStringLiteral("MNT1_%1_MIN").arg(QLatin1String(axis)), kFloat, -30);
                    params.addParam(QStringLiteral("MNT1_%1_MAX").arg(QLatin1String(axis)), kFloat, 30);
                }
                for (int channel = 1; channel <= 16; ++channel) {
                    params.addParam(QStringLiteral("RC%1_OPTION").arg(channel), kInt16, 0);
                }
            } else {
                params.addParam(QStringLiteral("MNT_TYPE"), kInt8, 1);
                params.addParam(QStringLiteral("MNT_DEFLT_MODE"), kInt8, 3);
                params.addParam(QStringLiteral("MNT_JSTICK_SPD"), kInt8, 20);
                for (const char* axis : {"TILT", "ROLL", "PAN"}) {
                    params.addParam(QStringLiteral("MNT_RC_IN_%1").arg(QLatin1String(axis)), kInt8, 0);
                    params.addParam(QStringLiteral("MNT_STAB_%1").arg(QLatin1String(axis)), kInt8, 0);
                }
                for (const char* axis : {"TIL", "ROL", "PAN"}) {
                    params.addParam(QStringLiteral("MNT_ANGMIN_%1").arg(QLatin1String(axis)), kInt16, -4500);
                    params.addParam(QStringLiteral("MNT_ANGMAX_%1").arg(QLatin1String(axis)), kInt16, 4500);
                }
            }
        };
    } else if (kind == Rover47) {
        // A rover steered by output 1 and driven by output 3.
        spec.type = MAV_TYPE_GROUND_ROVER;
        spec.flightSwVersion = SetupPageWindow::releaseVersion(4, 7, 0);
        spec.addParams = [](MockParamServer& params) {
            params.addParam(QStringLiteral("FRAME_CLASS"), kInt8, 1);
            addArmingAndBattery(params);
            addCompassParams(params);
            for (int channel = 1; channel <= 16; ++channel) {
                params.addParam(QStringLiteral("SERVO%1_FUNCTION").arg(channel), kInt16, channel == 1 ? 26 : channel == 3 ? 70 : 0);
            }
        };
    } else if (kind == CopterNoMount) {
        // ArduCopter 4.3 and later without a gimbal set up: of the mount only MNT1_TYPE, 0.
        spec.type = MAV_TYPE_QUADROTOR;
        spec.flightSwVersion = SetupPageWindow::releaseVersion(4, 5, 7);
        spec.addParams = [](MockParamServer& params) {
            params.addParam(QStringLiteral("FRAME_CLASS"), kInt8, 1);
            params.addParam(QStringLiteral("FRAME_TYPE"), kInt8, 1);
            addArmingAndBattery(params);
            addCompassParams(params);
            params.addParam(QStringLiteral("BRD_PWM_COUNT"), kInt8, 8);
            params.addParam(QStringLiteral("RC5_REVERSED"), kInt8, 0);
            for (int channel = 5; channel <= 14; ++channel) {
                params.addParam(QStringLiteral("SERVO%1_FUNCTION").arg(channel), kInt16, 0);
            }
            for (int channel = 1; channel <= 16; ++channel) {
                params.addParam(QStringLiteral("RC%1_OPTION").arg(channel), kInt16, 0);
            }
            params.addParam(QStringLiteral("MNT1_TYPE"), kInt8, 0);
        };
    } else {
        spec.type = MAV_TYPE_QUADROTOR;
        spec.flightSwVersion = SetupPageWindow::releaseVersion(4, 5, 7);
        spec.addParams = [](MockParamServer& params) {
            params.addParam(QStringLiteral("FRAME_CLASS"), kInt8, 1);
            params.addParam(QStringLiteral("FRAME_TYPE"), kInt8, 1);
            addArmingAndBattery(params);
            addCompassParams(params);
            // Safety page: a copter set to a failsafe action the old fixed list did not have.
            params.addParam(QStringLiteral("FS_GCS_ENABLE"), kInt8, 0);
            params.addParam(QStringLiteral("FS_THR_ENABLE"), kInt8, 7);
            params.addParam(QStringLiteral("FS_THR_VALUE"), kInt16, 975);
            params.addParam(QStringLiteral("FENCE_ENABLE"), kInt8, 1);
            params.addParam(QStringLiteral("FENCE_TYPE"), kInt8, 3);
            params.addParam(QStringLiteral("FENCE_ACTION"), kInt8, 4);
            params.addParam(QStringLiteral("FENCE_RADIUS"), kFloat, 300);
            params.addParam(QStringLiteral("FENCE_ALT_MAX"), kFloat, 100);
            params.addParam(QStringLiteral("RTL_ALT"), kInt32, 1500);
            params.addParam(QStringLiteral("RTL_LOIT_TIME"), kInt32, 5000);
            params.addParam(QStringLiteral("RTL_ALT_FINAL"), kInt16, 0);
            params.addParam(QStringLiteral("LAND_SPEED"), kInt16, 50);
            // Camera page of ArduPilot 4.3 and later: MNT1_, CAM1_ and RC options for the inputs.
            params.addParam(QStringLiteral("BRD_PWM_COUNT"), kInt8, 8);
            params.addParam(QStringLiteral("RC5_REVERSED"), kInt8, 0);
            for (int channel = 5; channel <= 14; ++channel) {
                params.addParam(QStringLiteral("SERVO%1_FUNCTION").arg(channel), kInt16, 0);
                params.addParam(QStringLiteral("SERVO%1_MIN").arg(channel), kInt16, 1100);
                params.addParam(QStringLiteral("SERVO%1_MAX").arg(channel), kInt16, 1900);
                params.addParam(QStringLiteral("SERVO%1_REVERSED").arg(channel), kInt8, 0);
            }
            for (int channel = 1; channel <= 16; ++channel) {
                params.addParam(QStringLiteral("RC%1_OPTION").arg(channel), kInt16, 0);
            }
            params.addParam(QStringLiteral("MNT1_TYPE"), kInt8, 1);
            params.addParam(QStringLiteral("MNT1_DEFLT_MODE"), kInt8, 0);
            for (const char* axis : {"PITCH", "ROLL", "YAW"}) {
                params.addParam(QStringLiteral("MNT1_%1_MIN").arg(QLatin1String(axis)), kFloat, -30);
                params.addParam(QStringLiteral("MNT1_%1_MAX").arg(QLatin1String(axis)), kFloat, 30);
            }
            params.addParam(QStringLiteral("CAM1_TYPE"), kInt8, 1);
            // Power page: a battery on pins no preset uses.
            params.addParam(QStringLiteral("BATT_CAPACITY"), kInt32, 5200);
            params.addParam(QStringLiteral("BATT_ARM_VOLT"), kFloat, 0);
            params.addParam(QStringLiteral("BATT_VOLT_PIN"), kInt8, 12);
            params.addParam(QStringLiteral("BATT_CURR_PIN"), kInt8, 13);
            params.addParam(QStringLiteral("BATT_VOLT_MULT"), kFloat, 10.1);
            params.addParam(QStringLiteral("BATT_AMP_PERVLT"), kFloat, 17.0);
            params.addParam(QStringLiteral("BATT_AMP_OFFSET"), kFloat, 0);
            // Tuning page.
            for (const char* name : {"ATC_RAT_RLL_P", "ATC_RAT_RLL_I", "ATC_RAT_PIT_P", "ATC_RAT_PIT_I"}) {
                params.addParam(QLatin1String(name), kFloat, 0.135);
            }
            params.addParam(QStringLiteral("PSC_ACCZ_P"), kFloat, 0.5);
            params.addParam(QStringLiteral("PSC_ACCZ_I"), kFloat, 1.0);
            params.addParam(QStringLiteral("MOT_SPIN_ARM"), kFloat, 0.1);
            params.addParam(QStringLiteral("MOT_SPIN_MIN"), kFloat, 0.15);
            params.addParam(QStringLiteral("AUTOTUNE_AXES"), kInt8, 7);
            params.addParam(QStringLiteral("TUNE"), kInt8, 0);
            params.addParam(QStringLiteral("TUNE_MIN"), kFloat, 0.1);
            params.addParam(QStringLiteral("TUNE_MAX"), kFloat, 0.9);
        };
    }
    if (!_window.connectVehicle(spec)) {
        return false;
    }
    _commands.reset(new MockCommandResponder(_window.peer()));
    // The six-sided accelerometer calibration as ArduCopter runs it: every position but the one
    // it asks for is refused, and after any position it takes no key press.
    _accel.reset(new MockAccelCalResponder(_window.peer()));
    for (const uint16_t command : {uint16_t(MAV_CMD_PREFLIGHT_CALIBRATION), uint16_t(MAV_CMD_ACCELCAL_VEHICLE_POS)}) {
        _commands->answerWith(command, [this](const mavlink_command_long_t& received) {
            const int result = _accel->answer(received);
            return result == MockAccelCalResponder::kNotServed ? int(MAV_RESULT_ACCEPTED) : result;
        });
    }
    _kind = kind;
    if (!_window.advancedMode()) {
        return false;
    }
    // Whatever the connection showed (the first setup hints) is not the pages' doing.
    _takeMessages();
    return true;
}

QObject* tst_APMSetupInMainWindow::_messageDialog() const
{
    // A popup, not an item: found among the main window's objects.
    QQuickWindow* main = _app->mainRootWindow();
    return main ? main->findChild<QObject*>(QStringLiteral("messageDialog")) : nullptr;
}

bool tst_APMSetupInMainWindow::_messageShown() const
{
    QObject* dialog = _messageDialog();
    return dialog && QQmlProperty::read(dialog, QStringLiteral("opened")).toBool();
}

QStringList tst_APMSetupInMainWindow::_takeMessages()
{
    QStringList texts;
    for (int i = 0; i < 20 && _messageShown(); ++i) {
        QObject* dialog = _messageDialog();
        texts.append(QQmlProperty::read(dialog, QStringLiteral("text")).toString());
        auto* footer = qvariant_cast<QQuickItem*>(QQmlProperty::read(dialog, QStringLiteral("footer")));
        QQuickItem* ok = footer ? WindowTestSupport::findButton(footer, QStringLiteral("OK")) : nullptr;
        if (!ok) {
            qWarning() << "The message dialog has no OK button";
            break;
        }
        _window.click(ok);
        // The next queued message may follow at once.
        if (!QTest::qWaitFor([this, dialog, &texts]() {
                return !_messageShown() || QQmlProperty::read(dialog, QStringLiteral("text")).toString() != texts.last();
            }, 5000)) {
            break;
        }
        QTest::qWait(200);
    }
    return texts;
}

QString tst_APMSetupInMainWindow::_waitForMessage()
{
    if (!QTest::qWaitFor([this]() { return _messageShown(); }, 30000)) {
        return QString();
    }
    return _takeMessages().join(QLatin1Char('\n'));
}

void tst_APMSetupInMainWindow::_dismissRebootNotice()
{
    if (QTest::qWaitFor([this]() { return _messageShown(); }, 3000)) {
        for (const QString& text : _takeMessages()) {
            QVERIFY2(text.contains(QLatin1String("requires a Vehicle reboot")), qPrintable(text));
        }
    }
}

void tst_APMSetupInMainWindow::_setChoices(const QString& name, const QVariantList& codes, const QStringList& names)
{
    Vehicle* vehicle = _app->toolbox()->multiVehicleManager()->activeVehicle();
    Fact* fact = vehicle->parameterManager()->getParameter(-1, name);
    auto* metaData = new FactMetaData(fact->type(), fact->name(), fact);
    metaData->setEnumInfo(names, codes);
    fact->setMetaData(metaData);
}

void tst_APMSetupInMainWindow::_sendPosition()
{
    mavlink_message_t message;
    mavlink_msg_global_position_int_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, 0, qRound(kLatitude * 1e7),
                                              qRound(kLongitude * 1e7), 488000, 0, 0, 0, 0, 35500);
    _window.peer()->sendMessage(message);
}

// The flight mode channel's choice is its channel number: the plane's metadata names channels 1
// to 16, beyond the page's own list of channels up to 8, and the choice written is the channel's code.
void tst_APMSetupInMainWindow::planeFlightModeChannel()
{
    QVERIFY(_use(Plane45));
    QVERIFY(_window.setOnVehicle(QStringLiteral("FLTMODE_CH"), 12));
    QVERIFY(_window.openSetupPage(QStringLiteral("Flight Modes"), QStringLiteral("flightModeChannelCombo")));
    QQuickItem* combo = _window.waitFor(QStringLiteral("flightModeChannelCombo"));
    QVERIFY(combo);
    QTRY_COMPARE_WITH_TIMEOUT(_currentText(combo), QStringLiteral("Channel 12"), 30000);
    _window.grab(QStringLiteral("plane-flight-mode-channel-12"));
    const int first = _window.setCount();
    QVERIFY(_window.choose(combo, QStringLiteral("Channel 8")));
    QCOMPARE(_window.waitForSets(first, 1), QStringList{QStringLiteral("FLTMODE_CH=8")});
    QTRY_COMPARE_WITH_TIMEOUT(_currentText(combo), QStringLiteral("Channel 8"), 30000);
    QVERIFY(_window.setOnVehicle(QStringLiteral("FLTMODE_CH"), 5));
}

// Current ArduPlane keeps its return altitude in RTL_ALTITUDE (meters), older ArduPlane in
// ALT_HOLD_RTL (centimeters): the page edits the one the plane has, without a missing-parameter
// message, and "specified altitude" writes 100 m in either unit.
void tst_APMSetupInMainWindow::planeReturnAltitude_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("parameter");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("specified");

    QTest::newRow("ArduPlane 4.5 RTL_ALTITUDE") << int(Plane45) << "RTL_ALTITUDE" << "80" << "RTL_ALTITUDE=100";
    QTest::newRow("ArduPlane 4.1 ALT_HOLD_RTL") << int(Plane41) << "ALT_HOLD_RTL" << "8000" << "ALT_HOLD_RTL=10000";
}

void tst_APMSetupInMainWindow::planeReturnAltitude()
{
    QFETCH(int, kind);
    QFETCH(QString, parameter);
    QFETCH(QString, typed);
    QFETCH(QString, specified);

    QVERIFY(_use(Kind(kind)));
    QVERIFY(_window.openSetupPage(QStringLiteral("Safety"), QStringLiteral("planeRtlAltitudeField")));
    QQuickItem* field = _window.waitFor(QStringLiteral("planeRtlAltitudeField"));
    QVERIFY(field);
    // The missing-parameter message is gathered for a second before it shows.
    QTest::qWait(2500);
    QCOMPARE(_takeMessages(), QStringList());
    QVERIFY(field->isEnabled());
    _window.grab(QStringLiteral("plane-rtl-opened-") + _tag());

    const int first = _window.setCount();
    QVERIFY(_window.scrollTo(field));
    _window.type(field, typed);
    QCOMPARE(_window.waitForSets(first, 1), QStringList{parameter + QLatin1Char('=') + typed});
    QTRY_COMPARE_WITH_TIMEOUT(_window.vehicleValue(parameter).toDouble(), typed.toDouble(), 30000);

    QQuickItem* current = _window.find(QStringLiteral("planeRtlCurrentAltitude"));
    QVERIFY(current);
    int next = _window.setCount();
    _window.click(current);
    QCOMPARE(_window.waitForSets(next, 1), QStringList{parameter + QStringLiteral("=-1")});
    QTRY_VERIFY_WITH_TIMEOUT(!field->isEnabled(), 30000);

    next = _window.setCount();
    _window.click(_window.find(QStringLiteral("planeRtlSpecifiedAltitude")));
    QCOMPARE(_window.waitForSets(next, 1), QStringList{specified});
    QTRY_VERIFY_WITH_TIMEOUT(field->isEnabled(), 30000);
    _window.grab(QStringLiteral("plane-rtl-after-") + _tag());

    // The summary shows the altitude of the name the plane has.
    QVERIFY(_window.openInSetupView(QStringLiteral("summaryButton")));
    QTest::qWait(2500);
    QCOMPARE(_takeMessages(), QStringList());
    _window.grab(QStringLiteral("plane-summary-") + _tag());
}

// A plane without VTOL motors has its one throttle motor: one slider, no "unable to determine".
void tst_APMSetupInMainWindow::planeMotorPage()
{
    QVERIFY(_use(Plane45));
    QVERIFY(_window.openSetupPage(QStringLiteral("Motors"), QStringLiteral("motorSlider1")));
    QVERIFY(_window.find(QStringLiteral("motorLabel1")));
    QCOMPARE(_text(_window.find(QStringLiteral("motorLabel1"))), QStringLiteral("A"));
    QVERIFY(!_window.find(QStringLiteral("motorSlider2")));
    QVERIFY(!WindowTestSupport::findText(WindowTestSupport::windowRootItem(_window.window()),
                                         QStringLiteral("Warning: Unable to determine motor count")));
    _window.grab(QStringLiteral("plane-motors"));
}

// The copter's throttle failsafe offers the choices of the copter's metadata, each writing its
// own code; a copter set to a value the metadata does not name shows that number.
void tst_APMSetupInMainWindow::copterFailsafeChoices()
{
    QVERIFY(_use(Copter));
    Vehicle* vehicle = _app->toolbox()->multiVehicleManager()->activeVehicle();
    Fact* throttle = vehicle->parameterManager()->getParameter(-1, QStringLiteral("FS_THR_ENABLE"));
    QVERIFY2(throttle->enumStrings().count() >= 5, "the shipped copter metadata names the throttle failsafe actions");

    // The copter's brake-or-land action (7) is one of its metadata's choices.
    QVERIFY(_window.openSetupPage(QStringLiteral("Safety"), QStringLiteral("throttleFailsafeCombo")));
    QQuickItem* combo = _window.waitFor(QStringLiteral("throttleFailsafeCombo"));
    QVERIFY(combo);
    QTRY_COMPARE_WITH_TIMEOUT(_currentText(combo), QStringLiteral("Enabled always Brake or Land"), 30000);
    _window.grab(QStringLiteral("copter-throttle-failsafe-brake"));
    QVERIFY(_window.setOnVehicle(QStringLiteral("FS_THR_ENABLE"), 9));
    QTRY_VERIFY_WITH_TIMEOUT(_currentText(combo).contains(QLatin1Char('9')), 30000);
    _window.grab(QStringLiteral("copter-throttle-failsafe-unlisted"));

    // An entry past the old fixed list's fourth: its code, not its position.
    const int index = throttle->enumValues().indexOf(QVariant(4));
    QVERIFY(index >= 0);
    const QString smartRtl = throttle->enumStrings().at(index);
    QVERIFY(_window.scrollTo(combo));
    const int first = _window.setCount();
    QVERIFY(_window.choose(combo, smartRtl));
    QCOMPARE(_window.waitForSets(first, 1), QStringList{QStringLiteral("FS_THR_ENABLE=4")});
    QTRY_COMPARE_WITH_TIMEOUT(_currentText(combo), smartRtl, 30000);

    // "Always Land" is code 3 wherever it stands in the list.
    const int landIndex = throttle->enumValues().indexOf(QVariant(3));
    QVERIFY(landIndex >= 0);
    const int second = _window.setCount();
    QVERIFY(_window.choose(combo, throttle->enumStrings().at(landIndex)));
    QCOMPARE(_window.waitForSets(second, 1), QStringList{QStringLiteral("FS_THR_ENABLE=3")});
    _window.grab(QStringLiteral("copter-throttle-failsafe-chosen"));

    // The longest choice shows in full.
    QString longest;
    for (const QString& text : throttle->enumStrings()) {
        if (text.size() > longest.size()) {
            longest = text;
        }
    }
    const int third = _window.setCount();
    QVERIFY(_window.choose(combo, longest));
    QCOMPARE(_window.waitForSets(third, 1).size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(_currentText(combo), longest, 30000);
    auto* shown = QQmlProperty::read(combo, QStringLiteral("contentItem")).value<QQuickItem*>();
    QVERIFY(shown);
    const double needed = QQmlProperty::read(shown, QStringLiteral("contentWidth")).toDouble()
                          + QQmlProperty::read(shown, QStringLiteral("leftPadding")).toDouble()
                          + QQmlProperty::read(shown, QStringLiteral("rightPadding")).toDouble();
    QVERIFY2(needed <= shown->width() + 0.5, qPrintable(QStringLiteral("%1: %2 > %3").arg(longest).arg(needed).arg(shown->width())));
    _window.grab(QStringLiteral("copter-throttle-failsafe-longest"));
}

// The fence action: without metadata the page's two named actions, and any other value as its
// number; with the vehicle's metadata its choices, each writing its own code.
void tst_APMSetupInMainWindow::fenceActionChoices()
{
    QVERIFY(_use(Copter));
    // A vehicle whose metadata does not describe the parameter.
    _setChoices(QStringLiteral("FENCE_ACTION"), {}, {});
    QVERIFY(_window.setOnVehicle(QStringLiteral("FENCE_ACTION"), 4));
    QVERIFY(_window.openSetupPage(QStringLiteral("Safety"), QStringLiteral("fenceActionCombo")));
    QQuickItem* combo = _window.waitFor(QStringLiteral("fenceActionCombo"));
    QVERIFY(combo);
    QTRY_COMPARE_WITH_TIMEOUT(_currentText(combo), QStringLiteral("4"), 30000);
    QCOMPARE(_window.entries(combo), (QStringList{QStringLiteral("Report only"), QStringLiteral("RTL or Land"), QStringLiteral("4")}));
    QVERIFY(_window.scrollTo(combo));
    _window.grab(QStringLiteral("fence-action-fallback-unlisted"));
    int first = _window.setCount();
    QVERIFY(_window.choose(combo, QStringLiteral("RTL or Land")));
    QCOMPARE(_window.waitForSets(first, 1), QStringList{QStringLiteral("FENCE_ACTION=1")});
    QTRY_COMPARE_WITH_TIMEOUT(_currentText(combo), QStringLiteral("RTL or Land"), 30000);
    _window.closePage();

    // With metadata (codes out of list order): the entry writes its code.
    _setChoices(QStringLiteral("FENCE_ACTION"), {0, 1, 2, 4}, {QStringLiteral("Report Only"), QStringLiteral("RTL or Land"),
                                                                QStringLiteral("Always Land"), QStringLiteral("Brake or Land")});
    QVERIFY(_window.openSetupPage(QStringLiteral("Safety"), QStringLiteral("fenceActionCombo")));
    combo = _window.waitFor(QStringLiteral("fenceActionCombo"));
    QVERIFY(combo);
    QTRY_COMPARE_WITH_TIMEOUT(_currentText(combo), QStringLiteral("RTL or Land"), 30000);
    QVERIFY(_window.scrollTo(combo));
    first = _window.setCount();
    QVERIFY(_window.choose(combo, QStringLiteral("Brake or Land")));
    QCOMPARE(_window.waitForSets(first, 1), QStringList{QStringLiteral("FENCE_ACTION=4")});
    _window.grab(QStringLiteral("fence-action-metadata"));
}

// ArduPilot 4.3 and later (MNT1_, CAM1_, RC inputs as RC options): the camera page is offered
// and edits those names without a missing-parameter message.
void tst_APMSetupInMainWindow::cameraPageOfCurrentFirmware()
{
    QVERIFY(_use(Copter));
    _takeMessages();
    QVERIFY(_window.openSetupPage(QStringLiteral("Camera"), QStringLiteral("gimbalAxis_7")));
    QTest::qWait(2500);
    QCOMPARE(_takeMessages(), QStringList());
    QQuickItem* tilt = _window.waitFor(QStringLiteral("gimbalAxis_7"));
    QVERIFY(tilt);
    QQuickItem* output = WindowTestSupport::findItem(tilt, QStringLiteral("outputChannelCombo"), WindowTestSupport::ItemMatch::FirstVisible);
    QVERIFY(output);
    _window.grab(QStringLiteral("camera-mnt1-opened"));

    int first = _window.setCount();
    QVERIFY(_window.choose(output, QStringLiteral("Channel 9")));
    QCOMPARE(_window.waitForSets(first, 1), QStringList{QStringLiteral("SERVO9_FUNCTION=7")});
    // An output function takes effect at the next reboot: the program may say so (not again
    // within a short while).
    _dismissRebootNotice();

    // The tilt input is the pitch function (213) of a transmitter channel; an input means RC
    // targeting.
    QQuickItem* input = WindowTestSupport::findItem(tilt, QStringLiteral("rcInputCombo"), WindowTestSupport::ItemMatch::FirstVisible);
    QVERIFY(input);
    QTRY_VERIFY_WITH_TIMEOUT(input->isEnabled(), 30000);
    QCOMPARE(_currentText(input), QStringLiteral("Disabled"));
    first = _window.setCount();
    QVERIFY(_window.choose(input, QStringLiteral("Channel 6")));
    QCOMPARE(_window.waitForSets(first, 2), (QStringList{QStringLiteral("RC6_OPTION=213"), QStringLiteral("MNT1_DEFLT_MODE=3")}));

    QQuickItem* angleMin = WindowTestSupport::findItem(tilt, QStringLiteral("angleMinField"), WindowTestSupport::ItemMatch::FirstVisible);
    QVERIFY(angleMin);
    first = _window.setCount();
    _window.type(angleMin, QStringLiteral("-90"));
    QCOMPARE(_window.waitForSets(first, 1), QStringList{QStringLiteral("MNT1_PITCH_MIN=-90")});
    QVERIFY(_window.find(QStringLiteral("cameraSettings")));
    _window.grab(QStringLiteral("camera-mnt1-edited"));
}

// The calibration log holds only the calibration under way, in its own box below the
// orientation sides, and a side that is done reads clearly on its green.
void tst_APMSetupInMainWindow::calibrationLogAndSideColours()
{
    QVERIFY(_use(Copter));
    QVERIFY(_window.openSetupPage(QStringLiteral("Sensors"), QStringLiteral("gyroButton")));
    _window.click(_window.waitFor(QStringLiteral("gyroButton")));
    QQuickItem* complete = _window.waitFor(QStringLiteral("calibrationCompleteOkButton"));
    QVERIFY(complete);
    QTRY_VERIFY_WITH_TIMEOUT(complete->isVisible(), 30000);
    QQuickItem* log = _window.find(QStringLiteral("statusLog"));
    QVERIFY(log);
    QVERIFY2(_text(log).contains(QLatin1String("Requesting gyro calibration...")), qPrintable(_text(log)));
    _window.click(complete);
    QTRY_VERIFY_WITH_TIMEOUT(!complete->isVisible(), 30000);

    // The six-sided calibration starts with an empty log.
    QQuickItem* accel = _window.waitFor(QStringLiteral("accelButton"));
    QTRY_VERIFY_WITH_TIMEOUT(accel->isEnabled(), 30000);
    _window.click(accel);
    QQuickItem* accelOk = _window.waitFor(QStringLiteral("accelOkButton"));
    QVERIFY(accelOk);
    _window.click(accelOk);
    MockVehiclePeer* peer = _window.peer();
    QTRY_VERIFY_WITH_TIMEOUT(_accel->position() == 1, 30000);
    peer->sendStatusText(QStringLiteral("Place vehicle level and press any key."));
    QTRY_VERIFY_WITH_TIMEOUT(_text(log).contains(QLatin1String("Place vehicle level")), 30000);
    QVERIFY2(!_text(log).contains(QLatin1String("gyro")), qPrintable(_text(log)));
    QQuickItem* next = _window.waitFor(QStringLiteral("nextButton"));
    QTRY_VERIFY_WITH_TIMEOUT(next->isEnabled(), 30000);
    _window.click(next);
    QTRY_COMPARE_WITH_TIMEOUT(_accel->position(), 2, 30000);
    // Many lines: they stay inside the log's box.
    for (int i = 0; i < 30; ++i) {
        peer->sendStatusText(QStringLiteral("Place vehicle on its LEFT side, line %1").arg(i));
    }
    QTRY_VERIFY_WITH_TIMEOUT(_text(log).contains(QLatin1String("line 29")), 30000);
    QQuickItem* downState = _window.find(QStringLiteral("orientationState_Down"));
    QVERIFY(downState);
    QTRY_COMPARE_WITH_TIMEOUT(_text(downState), QStringLiteral("Completed"), 30000);
    QQuickItem* logView = _window.find(QStringLiteral("statusLogView"));
    QVERIFY(logView);
    QVERIFY(_window.scrollTo(downState));
    QTest::qWait(300);
    _window.grab(QStringLiteral("accel-side-done"));
    const QImage image = _window.window()->grabWindow();
    const QRectF stateRect(downState->mapToScene(QPointF(0, 0)), QSizeF(downState->width(), downState->height()));
    const qreal dpr = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1.0;
    const QRect pixels(int(stateRect.x() * dpr), int(stateRect.y() * dpr), int(stateRect.width() * dpr), int(stateRect.height() * dpr));
    const double contrast = WindowTestSupport::textContrast(image, pixels);
    QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("Completed: contrast %1").arg(contrast)));
    // The sides stand above the log, which keeps its lines inside its box.
    QQuickItem* sides = downState->parentItem()->parentItem();
    const qreal sidesBottom = sides->parentItem()->mapToScene(QPointF(0, sides->parentItem()->height())).y();
    QVERIFY2(sidesBottom <= logView->mapToScene(QPointF(0, 0)).y() + 0.5,
             qPrintable(QStringLiteral("sides end at %1, log starts at %2").arg(sidesBottom).arg(logView->mapToScene(QPointF(0, 0)).y())));
    QVERIFY(logView->clip());
    QVERIFY(_window.scrollTo(logView));
    _window.grab(QStringLiteral("accel-log-box"));

    // Finished as the copter asks.
    for (int side = 2; side <= 6; ++side) {
        QTRY_VERIFY_WITH_TIMEOUT(next->isEnabled() && _accel->position() == side, 30000);
        _window.click(next);
        QTRY_VERIFY_WITH_TIMEOUT(_accel->confirmed().contains(side), 30000);
    }
    complete = _window.waitFor(QStringLiteral("calibrationCompleteOkButton"));
    QTRY_VERIFY_WITH_TIMEOUT(complete && complete->isVisible(), 30000);
    _window.click(complete);
    QTRY_VERIFY_WITH_TIMEOUT(!complete->isVisible(), 30000);
    _window.closePage();
}

// ArduPilot 4.3 and later list only MNT1_TYPE until a gimbal type is set: the page offers the
// type, so that a gimbal can be started at all.
void tst_APMSetupInMainWindow::cameraPageStartsAGimbal()
{
    QVERIFY(_use(CopterNoMount));
    _setChoices(QStringLiteral("MNT1_TYPE"), {0, 1, 2}, {QStringLiteral("None"), QStringLiteral("Servo"), QStringLiteral("3DR Solo")});
    QVERIFY(_window.openSetupPage(QStringLiteral("Camera"), QStringLiteral("gimbalType")));
    QQuickItem* type = _window.waitFor(QStringLiteral("gimbalType"));
    QVERIFY(type);
    QTRY_VERIFY_WITH_TIMEOUT(type->isVisible(), 30000);
    QCOMPARE(_currentText(type), QStringLiteral("None"));
    QQuickItem* defaultMode = _window.find(QStringLiteral("gimbalDefaultMode"));
    QVERIFY(!defaultMode || !defaultMode->isVisible());
    QVERIFY(_window.scrollTo(type));
    _window.grab(QStringLiteral("camera-type-only"));
    QCOMPARE(_takeMessages(), QStringList());

    const int first = _window.setCount();
    QVERIFY(_window.choose(type, QStringLiteral("Servo")));
    QCOMPARE(_window.waitForSets(first, 1), QStringList{QStringLiteral("MNT1_TYPE=1")});
    QTRY_COMPARE_WITH_TIMEOUT(_window.vehicleValue(QStringLiteral("MNT1_TYPE")).toInt(), 1, 30000);
    _dismissRebootNotice();
    _window.grab(QStringLiteral("camera-type-chosen"));
    _window.closePage();
}

// The power page's pins show their numbers in full, and a value with its units fits its field.
void tst_APMSetupInMainWindow::powerPinsAndUnits()
{
    QVERIFY(_use(Copter));
    QVERIFY(_window.setOnVehicle(QStringLiteral("BATT_MONITOR"), 4));
    QVERIFY(_window.openSetupPage(QStringLiteral("Power"), QStringLiteral("currentPinField")));
    QQuickItem* currentPin = _window.waitFor(QStringLiteral("currentPinField"));
    QQuickItem* voltagePin = _window.waitFor(QStringLiteral("voltagePinField"));
    QQuickItem* ampPerVolt = _window.waitFor(QStringLiteral("ampPerVoltField"));
    QVERIFY(currentPin && voltagePin && ampPerVolt);
    QCOMPARE(_text(currentPin), QStringLiteral("13"));
    QCOMPARE(_text(voltagePin), QStringLiteral("12"));
    for (QQuickItem* field : {currentPin, voltagePin, ampPerVolt}) {
        QVERIFY2(field->width() + 0.5 >= field->implicitWidth(),
                 qPrintable(QStringLiteral("%1: %2 wide, needs %3").arg(_text(field)).arg(field->width()).arg(field->implicitWidth())));
    }
    QVERIFY(_window.scrollTo(currentPin));
    _window.grab(QStringLiteral("power-pins"));
    const int first = _window.setCount();
    _window.type(currentPin, QStringLiteral("14"));
    QCOMPARE(_window.waitForSets(first, 1), QStringList{QStringLiteral("BATT_CURR_PIN=14")});
    _dismissRebootNotice();
    QVERIFY(_window.setOnVehicle(QStringLiteral("BATT_MONITOR"), 0));
}

// The basic tuning sliders show the values they stand for.
void tst_APMSetupInMainWindow::tuningShowsValues()
{
    QVERIFY(_use(Copter));
    QVERIFY(_window.openSetupPage(QStringLiteral("Tuning"), QStringLiteral("rollPitchSensitivityLabel")));
    QQuickItem* rollPitch = _window.waitFor(QStringLiteral("rollPitchSensitivityLabel"));
    QVERIFY(rollPitch);
    QTRY_VERIFY_WITH_TIMEOUT(_text(rollPitch).endsWith(QLatin1String(": 0.135")), 30000);
    QVERIFY(_text(_window.find(QStringLiteral("climbSensitivityLabel"))).endsWith(QLatin1String(": 0.5")));
    QVERIFY(_text(_window.find(QStringLiteral("spinArmLabel"))).endsWith(QLatin1String(": 0.1")));
    QVERIFY(_text(_window.find(QStringLiteral("spinMinLabel"))).endsWith(QLatin1String(": 0.15")));
    // The value follows the vehicle.
    QVERIFY(_window.setOnVehicle(QStringLiteral("MOT_SPIN_MIN"), 0.2));
    QTRY_VERIFY_WITH_TIMEOUT(_text(_window.find(QStringLiteral("spinMinLabel"))).endsWith(QLatin1String(": 0.2")), 30000);
    _window.grab(QStringLiteral("tuning-values"));
}

// ArduCopter refuses the "failed" position while it waits for a side and goes on asking for it
// every second: Cancel tells the operator so and how to end it, and the page goes on with the
// calibration. From then on the copter takes no key press: Next answers each side with the
// position the copter asks for, and the calibration ends as it would have without the cancel.
void tst_APMSetupInMainWindow::accelCancelRefused()
{
    QVERIFY(_use(Copter));
    MockVehiclePeer* peer = _window.peer();
    QTimer asking;
    asking.setInterval(1000);
    connect(&asking, &QTimer::timeout, this, [this, peer]() {
        if (_accel->position() == 2) {
            peer->sendStatusText(QStringLiteral("Place vehicle on its LEFT side and press any key."));
        }
        _accel->askAgain();
    });

    QVERIFY(_window.openSetupPage(QStringLiteral("Sensors"), QStringLiteral("accelButton")));
    _window.click(_window.waitFor(QStringLiteral("accelButton")));
    QQuickItem* accelOk = _window.waitFor(QStringLiteral("accelOkButton"));
    QVERIFY(accelOk);
    _window.click(accelOk);
    QTRY_VERIFY_WITH_TIMEOUT(_commands->commandCount(MAV_CMD_PREFLIGHT_CALIBRATION) == 1, 30000);
    peer->sendStatusText(QStringLiteral("Place vehicle level and press any key."));
    QQuickItem* next = _window.waitFor(QStringLiteral("nextButton"));
    QVERIFY(next);
    QTRY_VERIFY_WITH_TIMEOUT(next->isEnabled(), 30000);
    _window.click(next);
    QTRY_COMPARE_WITH_TIMEOUT(_accel->position(), 2, 30000);
    asking.start();

    // The page names the side the copter asks for, not its first "press any key" text.
    QQuickItem* help = _window.find(QStringLiteral("orientationHelpText"));
    QVERIFY(help);
    QTRY_COMPARE_WITH_TIMEOUT(_text(help), QStringLiteral("Place the vehicle on its LEFT side and press Next."), 30000);
    QQuickItem* cancel = _window.waitFor(QStringLiteral("cancelButton"));
    QVERIFY(cancel);
    QTRY_VERIFY_WITH_TIMEOUT(cancel->isEnabled() && next->isEnabled(), 30000);
    _window.grab(QStringLiteral("accel-left-asked"));
    _window.click(cancel);
    const QString message = _waitForMessage();
    QVERIFY2(message.contains(QLatin1String("goes on")) && message.contains(QLatin1String("only when every position has been done"))
                 && message.contains(QLatin1String("reboot the vehicle")) && message.contains(QLatin1String("Stop Following")),
             qPrintable(message));
    QCOMPARE(_text(cancel), QStringLiteral("Stop Following"));
    QCOMPARE(_commands->commandCount(MAV_CMD_ACCELCAL_VEHICLE_POS), 2);
    QVERIFY(!_accel->takesKeyPresses());
    // Still on: the left side is asked for, Next and Cancel work.
    QTest::qWait(1500);
    QQuickItem* log = _window.find(QStringLiteral("statusLog"));
    QVERIFY(log);
    QVERIFY2(_text(log).contains(QLatin1String("LEFT side")), qPrintable(_text(log)));
    QVERIFY(next->isEnabled());
    QVERIFY(cancel->isEnabled());
    QVERIFY(WindowTestSupport::findText(WindowTestSupport::windowRootItem(_window.window()), QStringLiteral("Hold Still")));
    _window.grab(QStringLiteral("accel-cancel-refused"));

    // The operator finishes it as told: each Next moves the copter on to its next side, which
    // the page names.
    const char* const asked[] = {"", "", "LEFT side", "RIGHT side", "nose DOWN", "nose UP", "BACK"};
    for (int side = 2; side <= 6; ++side) {
        QTRY_VERIFY2_WITH_TIMEOUT(next->isEnabled() && _accel->position() == side, qPrintable(QString::number(side)), 30000);
        QTRY_VERIFY2_WITH_TIMEOUT(_text(help).contains(QLatin1String(asked[side])), qPrintable(_text(help)), 30000);
        _window.click(next);
        QTRY_VERIFY_WITH_TIMEOUT(_accel->confirmed().contains(side), 30000);
        if (side == 3) {
            QTRY_VERIFY_WITH_TIMEOUT(WindowTestSupport::findText(WindowTestSupport::windowRootItem(_window.window()),
                                                                 QStringLiteral("Completed")), 30000);
            _window.grab(QStringLiteral("accel-after-cancel-right"));
        }
    }
    asking.stop();
    QCOMPARE(_accel->ignoredKeyPresses(), 0);
    QQuickItem* complete = _window.waitFor(QStringLiteral("calibrationCompleteOkButton"));
    QVERIFY(complete);
    QCOMPARE(_accel->outcome(), int(MockAccelCalResponder::kSuccess));
    _window.grab(QStringLiteral("accel-complete-after-cancel"));
    _window.click(complete);
    QTRY_VERIFY_WITH_TIMEOUT(!complete->isVisible(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(_window.find(QStringLiteral("accelButton")) && _window.find(QStringLiteral("accelButton"))->isEnabled(), 30000);
    _window.closePage();
}

// After the refused cancel the operator may leave the calibration instead of finishing it:
// Stop Following returns the page to rest (the calibration buttons back, Next off, the sides
// hidden) and says that the vehicle still runs it until every position is done or it reboots;
// nothing more is sent, and the vehicle's later requests and outcome change nothing.
void tst_APMSetupInMainWindow::accelStopFollowingAfterRefusedCancel()
{
    QVERIFY(_use(Copter));
    QVERIFY(_window.openSetupPage(QStringLiteral("Sensors"), QStringLiteral("accelButton")));
    _window.click(_window.waitFor(QStringLiteral("accelButton")));
    QQuickItem* accelOk = _window.waitFor(QStringLiteral("accelOkButton"));
    QVERIFY(accelOk);
    _window.click(accelOk);
    QQuickItem* next = _window.waitFor(QStringLiteral("nextButton"));
    QVERIFY(next);
    QTRY_VERIFY_WITH_TIMEOUT(next->isEnabled() && _accel->position() == 1, 30000);
    QQuickItem* help = _window.find(QStringLiteral("orientationHelpText"));
    QVERIFY(help);
    QTRY_COMPARE_WITH_TIMEOUT(_text(help), QStringLiteral("Place the vehicle level and press Next."), 30000);
    _window.click(next);
    QTRY_COMPARE_WITH_TIMEOUT(_accel->position(), 2, 30000);
    QQuickItem* cancel = _window.waitFor(QStringLiteral("cancelButton"));
    QVERIFY(cancel);
    QTRY_VERIFY_WITH_TIMEOUT(cancel->isEnabled() && next->isEnabled(), 30000);
    _window.click(cancel);
    QVERIFY(_waitForMessage().contains(QLatin1String("did not accept the cancel")));
    QTRY_COMPARE_WITH_TIMEOUT(_text(cancel), QStringLiteral("Stop Following"), 30000);
    const int positionsSent = _commands->commandCount(MAV_CMD_ACCELCAL_VEHICLE_POS);

    _window.click(cancel);
    const QString message = _waitForMessage();
    QVERIFY2(message.contains(QLatin1String("no longer follows")) && message.contains(QLatin1String("reboot the vehicle")),
             qPrintable(message));
    QQuickItem* accel = _window.find(QStringLiteral("accelButton"));
    QTRY_VERIFY_WITH_TIMEOUT(accel && accel->isEnabled(), 30000);
    QVERIFY(!next->isEnabled());
    QVERIFY(!cancel->isEnabled());
    QCOMPARE(_text(cancel), QStringLiteral("Cancel"));
    QVERIFY(!help->isVisible());
    _window.grab(QStringLiteral("accel-stopped-following"));

    // The copter still asks for its left side, then gives up: the page stays at rest.
    _accel->askAgain();
    QTest::qWait(500);
    QVERIFY(!next->isEnabled());
    _accel->fail();
    QTest::qWait(500);
    QCOMPARE(_takeMessages(), QStringList());
    QCOMPARE(_commands->commandCount(MAV_CMD_ACCELCAL_VEHICLE_POS), positionsSent);
    QVERIFY(_accel->confirmed() == QList<int>{1});
    _window.closePage();
}

// A failed six-sided calibration points to its log: the log holds the vehicle's own texts.
void tst_APMSetupInMainWindow::accelFailureShowsVehicleTexts()
{
    QVERIFY(_use(Copter));
    MockVehiclePeer* peer = _window.peer();
    QVERIFY(_window.openSetupPage(QStringLiteral("Sensors"), QStringLiteral("accelButton")));
    const int starts = _commands->commandCount(MAV_CMD_PREFLIGHT_CALIBRATION);
    _window.click(_window.waitFor(QStringLiteral("accelButton")));
    QQuickItem* accelOk = _window.waitFor(QStringLiteral("accelOkButton"));
    QVERIFY(accelOk);
    _window.click(accelOk);
    QTRY_VERIFY_WITH_TIMEOUT(_commands->commandCount(MAV_CMD_PREFLIGHT_CALIBRATION) == starts + 1, 30000);
    peer->sendStatusText(QStringLiteral("Place vehicle level and press any key."));
    peer->sendCommandLong(MAV_CMD_ACCELCAL_VEHICLE_POS, 1.0f);
    QQuickItem* next = _window.waitFor(QStringLiteral("nextButton"));
    QVERIFY(next);
    QTRY_VERIFY_WITH_TIMEOUT(next->isEnabled(), 30000);
    peer->sendStatusText(QStringLiteral("Calibration FAILED"), MAV_SEVERITY_CRITICAL);
    QTest::qWait(300);
    _accel->fail();
    QCOMPARE(_waitForMessage(), QStringLiteral("Calibration failed. Calibration log will be displayed."));
    QQuickItem* log = _window.find(QStringLiteral("statusLog"));
    QVERIFY(log);
    QVERIFY2(_text(log).contains(QLatin1String("Place vehicle level and press any key."))
                 && _text(log).contains(QLatin1String("Calibration FAILED")),
             qPrintable(_text(log)));
    QVERIFY(_window.scrollTo(log));
    _window.grab(QStringLiteral("accel-failed-log"));
    _window.closePage();
}

// The fast compass calibration says that the vehicle must face north, and fills in the
// vehicle's position when it has one; without one the operator types it (no made-up 0, 0).
void tst_APMSetupInMainWindow::fastCompassNorthAndPosition()
{
    QVERIFY(_use(Copter));
    QVERIFY(!_app->toolbox()->multiVehicleManager()->activeVehicle()->coordinate().isValid());
    QVERIFY(_window.openSetupPage(QStringLiteral("Sensors"), QStringLiteral("compassNorthButton")));
    _window.click(_window.waitFor(QStringLiteral("compassNorthButton")));
    QQuickItem* heading = _window.waitFor(QStringLiteral("compassNorthHeadingText"));
    QVERIFY(heading);
    QVERIFY(_text(heading).contains(QLatin1String("north")));
    QQuickItem* latitude = _window.waitFor(QStringLiteral("compassNorthLatitude"));
    QQuickItem* longitude = _window.waitFor(QStringLiteral("compassNorthLongitude"));
    QQuickItem* ok = _window.waitFor(QStringLiteral("compassNorthOkButton"));
    QVERIFY(latitude && longitude && ok);
    QCOMPARE(_text(latitude), QString());
    QVERIFY(!ok->isEnabled());
    _window.grab(QStringLiteral("fast-compass-no-position"));
    QQuickItem* cancel = _window.waitFor(QStringLiteral("compassNorthCancelButton"));
    QVERIFY(cancel);
    _window.click(cancel);
    QTRY_VERIFY_WITH_TIMEOUT(!heading->isVisible(), 30000);

    // With a position from the vehicle.
    Vehicle* vehicle = _app->toolbox()->multiVehicleManager()->activeVehicle();
    QTRY_VERIFY_WITH_TIMEOUT((_sendPosition(), vehicle->coordinate().isValid()), 30000);
    _window.click(_window.waitFor(QStringLiteral("compassNorthButton")));
    QTRY_VERIFY_WITH_TIMEOUT(heading->isVisible(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(_text(latitude).toDouble(), kLatitude, 30000);
    QCOMPARE(_text(longitude).toDouble(), kLongitude);
    QVERIFY(ok->isEnabled());
    _window.grab(QStringLiteral("fast-compass-position"));
    _window.click(ok);
    QTRY_VERIFY_WITH_TIMEOUT(_commands->commandCount(MAV_CMD_FIXED_MAG_CAL_YAW) == 1, 30000);
    mavlink_command_long_t sent{};
    for (const mavlink_command_long_t& command : _commands->commands()) {
        if (command.command == MAV_CMD_FIXED_MAG_CAL_YAW) {
            sent = command;
        }
    }
    QCOMPARE(sent.param1, 0.0f);
    QCOMPARE(sent.param2, 1.0f);     // the first compass by priority
    QVERIFY(std::abs(double(sent.param3) - kLatitude) < 1e-5);
    QVERIFY(std::abs(double(sent.param4) - kLongitude) < 1e-5);
    // Accepted: the page's completion dialog.
    QQuickItem* complete = _window.waitFor(QStringLiteral("calibrationCompleteOkButton"));
    QVERIFY(complete);
    _window.grab(QStringLiteral("fast-compass-complete"));
    _window.click(complete);
    QTRY_VERIFY_WITH_TIMEOUT(!complete->isVisible(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(_window.find(QStringLiteral("compassNorthButton")) && _window.find(QStringLiteral("compassNorthButton"))->isEnabled(), 30000);
    _window.closePage();
}

// The submarine's camera page offers the tilt speed only where the firmware has MNT_JSTICK_SPD:
// ArduSub 4.7 has none, and its page opens without a "missing parameters" message.
void tst_APMSetupInMainWindow::subCameraTiltSpeed_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("hasSpeed");

    QTest::newRow("ArduSub 4.7") << int(Sub47) << false;
    QTest::newRow("ArduSub 4.1") << int(Sub41) << true;
}

void tst_APMSetupInMainWindow::subCameraTiltSpeed()
{
    QFETCH(int, kind);
    QFETCH(bool, hasSpeed);

    QVERIFY(_use(Kind(kind)));
    QVERIFY(_window.openSetupPage(QStringLiteral("Camera"), QStringLiteral("showAllSettings")));
    // The missing-parameter message is gathered for a second before it shows.
    QTest::qWait(2500);
    QCOMPARE(_takeMessages(), QStringList());
    _window.grab(QStringLiteral("sub-camera-") + _tag());
    QQuickItem* slider = _window.find(QStringLiteral("tiltSpeedSlider"));
    if (!hasSpeed) {
        QVERIFY(!slider);
        QVERIFY(!WindowTestSupport::findText(WindowTestSupport::windowRootItem(_window.window()), QStringLiteral("Camera mount tilt speed:")));
        _window.closePage();
        return;
    }
    QVERIFY(slider);
    QCOMPARE(QQmlProperty::read(slider, QStringLiteral("value")).toInt(), 20);
    QVERIFY(_window.scrollTo(slider));
    const int first = _window.setCount();
    _window.click(slider);
    const QStringList sets = _window.waitForSets(first, 1);
    QCOMPARE(sets.count(), 1);
    const int value = QQmlProperty::read(slider, QStringLiteral("value")).toInt();
    QVERIFY(value > 20);
    QCOMPARE(sets.first(), QStringLiteral("MNT_JSTICK_SPD=%1").arg(value));
    _window.closePage();
}

// A rover has no numbered motors: its Motors page offers the throttle and steering outputs its
// servo functions name, each tested by its own number, and says so when it has none.
void tst_APMSetupInMainWindow::roverMotorOutputs()
{
    QVERIFY(_use(Rover47));
    QVERIFY(_window.openSetupPage(QStringLiteral("Motors"), QStringLiteral("motorSlider1")));
    QQuickItem* root = WindowTestSupport::windowRootItem(_window.window());
    QVERIFY(!WindowTestSupport::findText(root, QStringLiteral("Warning: Unable to determine motor count")));
    QCOMPARE(_text(_window.find(QStringLiteral("motorLabel1"))), QStringLiteral("Throttle"));
    QCOMPARE(_text(_window.find(QStringLiteral("motorLabel2"))), QStringLiteral("Steering"));
    QVERIFY(!_window.find(QStringLiteral("motorSlider3")));
    QVERIFY(!_window.find(QStringLiteral("noMotorOutputs")));

    QQuickItem* safety = _window.waitFor(QStringLiteral("motorSafetySwitch"));
    QVERIFY(safety);
    _window.click(safety);
    QTRY_VERIFY_WITH_TIMEOUT(QQmlProperty::read(safety, QStringLiteral("checked")).toBool(), 30000);
    QQuickItem* steering = _window.find(QStringLiteral("motorSlider2"));
    QVERIFY(steering);
    QTRY_VERIFY_WITH_TIMEOUT(steering->isEnabled(), 30000);
    const int tests = _commands->commandCount(MAV_CMD_DO_MOTOR_TEST);
    _window.click(steering);
    QTRY_VERIFY_WITH_TIMEOUT(_commands->commandCount(MAV_CMD_DO_MOTOR_TEST) > tests, 30000);
    const mavlink_command_long_t test = [this]() {
        for (const mavlink_command_long_t& command : _commands->commands()) {
            if (command.command == MAV_CMD_DO_MOTOR_TEST && command.param3 > 0) {
                return command;
            }
        }
        return mavlink_command_long_t{};
    }();
    QCOMPARE(test.command, uint16_t(MAV_CMD_DO_MOTOR_TEST));
    QCOMPARE(int(test.param1), 2);
    QCOMPARE(int(test.param2), int(MOTOR_TEST_THROTTLE_PERCENT));
    _window.grab(QStringLiteral("rover-motors"));
    _window.click(safety);
    QTRY_VERIFY_WITH_TIMEOUT(!QQmlProperty::read(safety, QStringLiteral("checked")).toBool(), 30000);

    // Outputs set to nothing the page can test: no sliders, and what to set up.
    QVERIFY(_window.setOnVehicle(QStringLiteral("SERVO1_FUNCTION"), 0));
    QVERIFY(_window.setOnVehicle(QStringLiteral("SERVO3_FUNCTION"), 0));
    QQuickItem* none = _window.waitFor(QStringLiteral("noMotorOutputs"));
    QVERIFY(none);
    QVERIFY(_text(none).contains(QLatin1String("SERVOn_FUNCTION")));
    QVERIFY(!_window.find(QStringLiteral("motorSlider1")));
    _window.grab(QStringLiteral("rover-no-outputs"));
    QVERIFY(_window.setOnVehicle(QStringLiteral("SERVO1_FUNCTION"), 26));
    QVERIFY(_window.setOnVehicle(QStringLiteral("SERVO3_FUNCTION"), 70));
    _window.closePage();
}

void tst_APMSetupInMainWindow::noQmlWarnings()
{
    const QStringList warnings = SetupPageWindow::qmlWarnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

int main(int argc, char* argv[])
{
    return WindowTestSupport::runWithVyrApplication(startXvfb(), argc, argv, [&](VyrApplication& app, const QString&) {
        tst_APMSetupInMainWindow test(&app);
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_APMSetupInMainWindow.moc"
