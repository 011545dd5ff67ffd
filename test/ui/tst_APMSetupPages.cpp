/*
 * Drives setup pages through rows of test data: the wanted vehicle is connected, its parameters
 * get the row's starting values, the page is opened, and one control is used or, for the channel
 * list, only read. The writes, the resulting values and the text or tick of the control are then
 * compared with the row. Window and vehicle are shared between the tests, so rows set the
 * parameters they change up front rather than relying on what an earlier row left. The vehicle is
 * swapped only when a row asks for a different one.
 */
#include "MockParamServer.h"
#include "SetupPageWindow.h"
#include "VyrApplication.h"
#include "WindowTestSupport.h"
#include "XvfbServer.h"

#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

// ArduPilot setup pages in a window of their own on a real X server, each against a scripted
// vehicle on loopback UDP: the copter tuning page's in-flight tuning range, the camera page's
// gimbal outputs and the submarine lights page on old and new firmware. Controls are used with
// the mouse and keyboard; the PARAM_SETs that reach the vehicle are checked, and that opening a
// page writes nothing.
class tst_APMSetupPages : public QObject
{
    Q_OBJECT

public:
    explicit tst_APMSetupPages(VyrApplication* app)
        : _window(app, WindowTestSupport::screenshotDir(QStringLiteral("apm-setup-pages")))
    {
    }

private slots:
    void initTestCase();
    void cleanupTestCase();

    void tuningRange_data();
    void tuningRange();
    void cameraOutputs_data();
    void cameraOutputs();
    void cameraChannelList_data();
    void cameraChannelList();
    void lights_data();
    void lights();
    void noQmlWarnings();

private:
    // NoVehicle is the state before the first connection and while one is being replaced, so it
    // does not match a vehicle that a test asks for. Test data carries the value as an int, and
    // lights() casts it back.
    enum Vehicle { NoVehicle, Copter, OldSub, NewSub };
    /// Connects the vehicle unless it is already the connected one.
    bool _use(Vehicle vehicle);
    /// Sets the values ("NAME=value") on the vehicle, as if it changed them itself.
    bool _prepare(const QStringList& values);
    /// Opens the page and waits for the named item; checks that opening wrote nothing.
    QQuickItem* _open(const QString& url, const QString& item);
    // Name of the running data row, which keeps the screenshots of different rows apart.
    QString _tag() const { return QString::fromLatin1(QTest::currentDataTag()); }

    SetupPageWindow _window;
    // Set only once connectVehicle() has succeeded; _use() compares against it to decide whether
    // to reconnect.
    Vehicle         _vehicle = NoVehicle;
};

void tst_APMSetupPages::initTestCase()
{
    // A failure here makes Qt Test skip the test functions, so they need not check that the window
    // started.
    QVERIFY(_window.start());
}

void tst_APMSetupPages::cleanupTestCase()
{
    QVERIFY(_window.disconnectVehicle());
}

// Connecting gives the vehicle the starting parameters listed below. A call for the vehicle that
// is already connected keeps whatever values earlier rows left on it.
bool tst_APMSetupPages::_use(Vehicle vehicle)
{
    if (vehicle == _vehicle) {
        return true;
    }
    if (!_window.disconnectVehicle()) {
        return false;
    }
    // Cleared before the new connection is tried: if that fails, the next call must not take the
    // old vehicle for connected and return early.
    _vehicle = NoVehicle;
    SetupPageWindow::VehicleSpec spec;
    spec.autopilot = MAV_AUTOPILOT_ARDUPILOTMEGA;
    if (vehicle == Copter) {
        spec.type = MAV_TYPE_QUADROTOR;
        spec.flightSwVersion = SetupPageWindow::releaseVersion(4, 3, 0);
        spec.addParams = [](MockParamServer& params) {
            params.addParam(QStringLiteral("FRAME_CLASS"), MAV_PARAM_TYPE_INT8, 1);
            // Tuning page.
            for (const char* name : {"ATC_RAT_RLL_P", "ATC_RAT_RLL_I", "ATC_RAT_PIT_P", "ATC_RAT_PIT_I"}) {
                params.addParam(QLatin1String(name), MAV_PARAM_TYPE_REAL32, 0.135);
            }
            params.addParam(QStringLiteral("PSC_ACCZ_P"), MAV_PARAM_TYPE_REAL32, 0.5);
            params.addParam(QStringLiteral("PSC_ACCZ_I"), MAV_PARAM_TYPE_REAL32, 1.0);
            params.addParam(QStringLiteral("MOT_SPIN_ARM"), MAV_PARAM_TYPE_REAL32, 0.1);
            params.addParam(QStringLiteral("MOT_SPIN_MIN"), MAV_PARAM_TYPE_REAL32, 0.15);
            params.addParam(QStringLiteral("AUTOTUNE_AXES"), MAV_PARAM_TYPE_INT8, 7);
            for (int channel = 7; channel <= 12; ++channel) {
                params.addParam(QStringLiteral("RC%1_OPTION").arg(channel), MAV_PARAM_TYPE_INT16, 0);
            }
            params.addParam(QStringLiteral("TUNE"), MAV_PARAM_TYPE_INT8, 0);
            params.addParam(QStringLiteral("TUNE_MIN"), MAV_PARAM_TYPE_REAL32, 0.1);
            params.addParam(QStringLiteral("TUNE_MAX"), MAV_PARAM_TYPE_REAL32, 0.9);
            // Camera page.
            params.addArduPilotGimbalParams();
        };
    } else {
        spec.type = MAV_TYPE_SUBMARINE;
        // 3.5.2 is the first firmware that stores the number of brightness steps.
        spec.flightSwVersion = vehicle == OldSub ? SetupPageWindow::releaseVersion(3, 5, 1) : SetupPageWindow::releaseVersion(4, 0, 0);
        // The vehicle is captured by value, so the callback does not depend on this function's
        // argument still existing when it is called.
        spec.addParams = [vehicle](MockParamServer& params) {
            params.addParam(QStringLiteral("FRAME_CONFIG"), MAV_PARAM_TYPE_INT8, 1);
            // Six outputs above channel 8 end at channel 14, which is also the last
            // SERVOn_FUNCTION the loop below adds.
            params.addParam(QStringLiteral("BRD_PWM_COUNT"), MAV_PARAM_TYPE_INT8, 6);
            for (int channel = 5; channel <= 14; ++channel) {
                params.addParam(QStringLiteral("SERVO%1_FUNCTION").arg(channel), MAV_PARAM_TYPE_INT16, 0);
            }
            // A submarine holds just one of the two parameters, so a page that chose the wrong one
            // for the firmware has nothing to read or write.
            if (vehicle == OldSub) {
                params.addParam(QStringLiteral("JS_LIGHTS_STEP"), MAV_PARAM_TYPE_INT16, 100);
            } else {
                params.addParam(QStringLiteral("JS_LIGHTS_STEPS"), MAV_PARAM_TYPE_INT8, 8);
            }
        };
    }
    if (!_window.connectVehicle(spec)) {
        return false;
    }
    _vehicle = vehicle;
    return true;
}

// Stops at the first value that is malformed or cannot be set, leaving the earlier ones in place.
// Tests call it before _open(), so that the page starts from these values and the count of writes
// is taken afterwards.
bool tst_APMSetupPages::_prepare(const QStringList& values)
{
    for (const QString& value : values) {
        const QStringList parts = value.split(QLatin1Char('='));
        if (parts.count() != 2 || !_window.setOnVehicle(parts[0], parts[1].toDouble())) {
            qWarning() << "Could not set" << value << "on the vehicle";
            return false;
        }
    }
    return true;
}

QQuickItem* tst_APMSetupPages::_open(const QString& url, const QString& item)
{
    // Counted before the page loads, so that a write made while its controls are created and bound
    // is caught too.
    const int setsBefore = _window.setCount();
    if (!_window.openPage(url)) {
        return nullptr;
    }
    QQuickItem* found = _window.waitFor(item);
    // Whatever the page would write on opening has arrived by now.
    QTest::qWait(500);
    // Any write gives null even when the item was found, so callers need only check the pointer.
    // The warning lists what was written.
    if (_window.setCount() != setsBefore) {
        qWarning() << "Opening" << url << "wrote" << _window.setsSince(setsBefore);
        return nullptr;
    }
    return found;
}

// "Min:" and "Max:" show and edit the lower and the upper end of the in-flight tuning range.
void tst_APMSetupPages::tuningRange_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<double>("shown");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("parameter");
    QTest::addColumn<QString>("other");
    QTest::addColumn<double>("otherValue");

    // The typed values 0.25 and 1.5 have exact binary forms, so they pass through a 32-bit float
    // unchanged and can be compared as text. They also differ from the starting 0.1 and 0.9, so a
    // field that writes nothing is noticed.
    QTest::newRow("min") << "tuneMinField" << 0.1 << "0.25" << "TUNE_MIN" << "TUNE_MAX" << 0.9;
    QTest::newRow("max") << "tuneMaxField" << 0.9 << "1.5" << "TUNE_MAX" << "TUNE_MIN" << 0.1;
}

void tst_APMSetupPages::tuningRange()
{
    QFETCH(QString, field);
    QFETCH(double, shown);
    QFETCH(QString, typed);
    QFETCH(QString, parameter);
    QFETCH(QString, other);
    QFETCH(double, otherValue);

    QVERIFY(_use(Copter));
    // Both ends are reset, because the first row leaves TUNE_MIN at 0.25 while the second expects
    // 0.1 there.
    QVERIFY(_prepare({QStringLiteral("TUNE_MIN=0.1"), QStringLiteral("TUNE_MAX=0.9")}));
    QQuickItem* textField = _open(QStringLiteral("qrc:/qml/APMTuningComponentCopter.qml"), field);
    QVERIFY(textField);
    // The text is compared as a number, so the page is free to show 0.1 with more decimals, such
    // as 0.10.
    QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(textField, QStringLiteral("text")).toString().toDouble(), shown, 30000);
    _window.grab(QStringLiteral("tuning-range-before-") + _tag());

    const int setsBefore = _window.setCount();
    _window.type(textField, typed);
    QCOMPARE(_window.waitForSets(setsBefore, 1), QStringList{parameter + QLatin1Char('=') + typed});
    QTRY_COMPARE_WITH_TIMEOUT(_window.vehicleValue(parameter).toDouble(), typed.toDouble(), 30000);
    // Both sides are narrowed to float because the parameter is a REAL32: 0.9 stored in 32 bits
    // and widened again is off by about 2e-8, too much for QCOMPARE on doubles. The check shows
    // that editing one end left the other alone.
    QCOMPARE(float(_window.vehicleValue(other).toDouble()), float(otherValue));
    QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(textField, QStringLiteral("text")).toString().toDouble(), typed.toDouble(), 30000);
    _window.grab(QStringLiteral("tuning-range-after-") + _tag());
    _window.closePage();
}

// Each gimbal axis carries its servo function on at most one of the channels 5 to 14.
void tst_APMSetupPages::cameraOutputs_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("axis");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QStringList>("expected");

    // Tilt is on channel 7, channels 9 and 10 are free, and tilt is neither stabilised nor
    // reversed. Every row begins here because each leaves a change behind: after the first one,
    // tilt is on channel 9. The last two zeros make the tick boxes start empty, so that a single
    // click has to switch them on.
    const QStringList tiltOn7{"SERVO7_FUNCTION=7", "SERVO9_FUNCTION=0", "SERVO10_FUNCTION=0", "MNT_STAB_TILT=0", "SERVO7_REVERSED=0"};
    // The old channel is cleared before the new one is set, and the order of the expected list
    // pins that down. The other way round, function 7 would for a moment be on both channels 7 and
    // 9.
    QTest::newRow("tilt moves from channel 7 to 9")
        << tiltOn7 << "gimbalAxis_7" << "outputChannelCombo" << "Channel 7" << "Channel 9"
        << QStringList{"SERVO7_FUNCTION=0", "SERVO9_FUNCTION=7"};
    QTest::newRow("tilt disabled")
        << tiltOn7 << "gimbalAxis_7" << "outputChannelCombo" << "Channel 7" << "Disabled"
        << QStringList{"SERVO7_FUNCTION=0"};
    // Pan has no channel yet, so there is nothing to clear and a single write is expected; tilt
    // stays on channel 7.
    QTest::newRow("pan put on channel 10")
        << tiltOn7 << "gimbalAxis_6" << "outputChannelCombo" << "Disabled" << "Channel 10"
        << QStringList{"SERVO10_FUNCTION=6"};
    // Empty shown and choice values mark a tick box: the test then clicks the control instead of
    // picking an entry, and reads its checked state instead of its text.
    QTest::newRow("tilt stabilised")
        << tiltOn7 << "gimbalAxis_7" << "stabilizeCheckBox" << "" << ""
        << QStringList{"MNT_STAB_TILT=1"};
    // With RC5_REVERSED on the vehicle, reversal is 1 and normal 0 (not -1 and 1).
    QTest::newRow("tilt servo reversed")
        << tiltOn7 << "gimbalAxis_7" << "servoReverseCheckBox" << "" << ""
        << QStringList{"SERVO7_REVERSED=1"};
}

void tst_APMSetupPages::cameraOutputs()
{
    QFETCH(QStringList, before);
    QFETCH(QString, axis);
    QFETCH(QString, control);
    QFETCH(QString, shown);
    QFETCH(QString, choice);
    QFETCH(QStringList, expected);

    QVERIFY(_use(Copter));
    QVERIFY(_prepare(before));
    QQuickItem* box = _open(QStringLiteral("qrc:/qml/APMCameraComponent.qml"), axis);
    QVERIFY(box);
    // Searched inside the axis box, because the other axes have an output list of the same name.
    QQuickItem* item = WindowTestSupport::findItem(box, control, WindowTestSupport::ItemMatch::FirstVisible);
    QVERIFY(item);
    if (!shown.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(item, QStringLiteral("currentText")).toString(), shown, 30000);
    }
    _window.grab(QStringLiteral("camera-before-") + _tag());

    // Taken after the page has settled, so that only writes caused by the control are compared.
    const int setsBefore = _window.setCount();
    if (choice.isEmpty()) {
        _window.click(item);
    } else {
        QVERIFY(_window.choose(item, choice));
    }
    QCOMPARE(_window.waitForSets(setsBefore, expected.count()), expected);
    for (const QString& set : expected) {
        const QStringList parts = set.split(QLatin1Char('='));
        QTRY_COMPARE_WITH_TIMEOUT(_window.vehicleValue(parts[0]).toDouble(), parts[1].toDouble(), 30000);
    }
    if (!choice.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(item, QStringLiteral("currentText")).toString(), choice, 30000);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(QQmlProperty::read(item, QStringLiteral("checked")).toBool(), 30000);
    }
    _window.grab(QStringLiteral("camera-after-") + _tag());
    _window.closePage();
}

// The output lists end at the board's last PWM output (a 7 stands for 3).
void tst_APMSetupPages::cameraChannelList_data()
{
    QTest::addColumn<int>("pwmCount");
    QTest::addColumn<QString>("last");

    // The last entry is channel 8 plus the number of PWM outputs: 8 + 0 = 8, 8 + 3 = 11 for the
    // special value 7, and 8 + 6 = 14. Taking 7 literally would give channel 15, past the channels
    // an axis can use.
    QTest::newRow("no PWM outputs") << 0 << "Channel 8";
    QTest::newRow("seven means three") << 7 << "Channel 11";
    QTest::newRow("six") << 6 << "Channel 14";
}

void tst_APMSetupPages::cameraChannelList()
{
    QFETCH(int, pwmCount);
    QFETCH(QString, last);

    QVERIFY(_use(Copter));
    QVERIFY(_prepare({QStringLiteral("BRD_PWM_COUNT=%1").arg(pwmCount)}));
    QQuickItem* box = _open(QStringLiteral("qrc:/qml/APMCameraComponent.qml"), QStringLiteral("gimbalAxis_8"));
    QVERIFY(box);
    QQuickItem* combo = WindowTestSupport::findItem(box, QStringLiteral("outputChannelCombo"));
    const QStringList entries = _window.entries(combo);
    // Comes first because first(), at() and last() need a list with entries in it.
    QVERIFY(!entries.isEmpty());
    QCOMPARE(entries.first(), QStringLiteral("Disabled"));
    QCOMPARE(entries.at(1), QStringLiteral("Channel 5"));
    QCOMPARE(entries.last(), last);
    _window.closePage();
    // Puts the count back to 6, so that whatever runs next on the same copter finds lists that
    // reach channel 14.
    QVERIFY(_prepare({QStringLiteral("BRD_PWM_COUNT=6")}));
}

// The lights page shows what the vehicle holds without writing it back; a choice writes the
// step size (old firmware) or the number of steps (new firmware).
void tst_APMSetupPages::lights_data()
{
    QTest::addColumn<int>("vehicle");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QStringList>("expected");

    // Old firmware stores a step size, and the count shown is 800 divided by it: 800 / 200 = 4,
    // and choosing 5 writes 800 / 5 = 160. In the next row 800 / 150 = 5.33 is shown as 6, and
    // choosing 2 writes 400.
    QTest::newRow("old firmware, step 200 is 4 steps")
        << int(OldSub) << QStringList{"JS_LIGHTS_STEP=200"} << "brightnessStepsCombo" << "4" << "5"
        << QStringList{"JS_LIGHTS_STEP=160"};
    // Between two exact sizes: the page shows the nearest count above without rounding the value.
    QTest::newRow("old firmware, step 150 shown as 6 steps")
        << int(OldSub) << QStringList{"JS_LIGHTS_STEP=150"} << "brightnessStepsCombo" << "6" << "2"
        << QStringList{"JS_LIGHTS_STEP=400"};
    // 800 / 50 would be 16 steps, but the list stops at 10, the count that belongs to a size of
    // 80. Choosing 1 writes the full 800.
    QTest::newRow("old firmware, step below 80 shown as 10 steps")
        << int(OldSub) << QStringList{"JS_LIGHTS_STEP=50"} << "brightnessStepsCombo" << "10" << "1"
        << QStringList{"JS_LIGHTS_STEP=800"};
    QTest::newRow("new firmware stores the count")
        << int(NewSub) << QStringList{"JS_LIGHTS_STEPS=8"} << "brightnessStepsCombo" << "8" << "3"
        << QStringList{"JS_LIGHTS_STEPS=3"};
    // In these rows function 59 is lights 1 and function 60 is lights 2. As with the gimbal
    // outputs, the old channel is cleared before the new one is set.
    QTest::newRow("lights 1 moves from channel 5 to 9")
        << int(NewSub) << QStringList{"SERVO5_FUNCTION=59", "SERVO9_FUNCTION=0"} << "lights1Combo" << "Channel 5"
        << "Channel 9" << QStringList{"SERVO5_FUNCTION=0", "SERVO9_FUNCTION=59"};
    QTest::newRow("lights 2 put on channel 6")
        << int(NewSub) << QStringList{"SERVO6_FUNCTION=0"} << "lights2Combo" << "Disabled"
        << "Channel 6" << QStringList{"SERVO6_FUNCTION=60"};
}

void tst_APMSetupPages::lights()
{
    QFETCH(int, vehicle);
    QFETCH(QStringList, before);
    QFETCH(QString, control);
    QFETCH(QString, shown);
    QFETCH(QString, choice);
    QFETCH(QStringList, expected);

    QVERIFY(_use(Vehicle(vehicle)));
    QVERIFY(_prepare(before));
    QQuickItem* combo = _open(QStringLiteral("qrc:/qml/APMLightsComponent.qml"), control);
    QVERIFY(combo);
    QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(combo, QStringLiteral("currentText")).toString(), shown, 30000);
    _window.grab(QStringLiteral("lights-before-") + _tag());

    const int setsBefore = _window.setCount();
    QVERIFY(_window.choose(combo, choice));
    QCOMPARE(_window.waitForSets(setsBefore, expected.count()), expected);
    for (const QString& set : expected) {
        const QStringList parts = set.split(QLatin1Char('='));
        QTRY_COMPARE_WITH_TIMEOUT(_window.vehicleValue(parts[0]).toDouble(), parts[1].toDouble(), 30000);
    }
    // The choice must still be shown once the new value is stored: a written size of 160, for
    // instance, has to convert back to 5 steps.
    QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(combo, QStringLiteral("currentText")).toString(), choice, 30000);
    _window.grab(QStringLiteral("lights-after-") + _tag());
    _window.closePage();
}

// Declared last because Qt Test runs the slots in declaration order, so this also covers the
// warnings of the pages opened before it.
void tst_APMSetupPages::noQmlWarnings()
{
    const QStringList warnings = SetupPageWindow::qmlWarnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

// The X server is started while the arguments are evaluated, so it is there before the application
// runs. The test object lives inside the callback and is destroyed while the application still
// exists; the result of qExec(), zero when nothing failed, is handed back from it.
int main(int argc, char* argv[])
{
    return WindowTestSupport::runWithVyrApplication(startXvfb(), argc, argv, [&](VyrApplication& app, const QString&) {
        tst_APMSetupPages test(&app);
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_APMSetupPages.moc"
