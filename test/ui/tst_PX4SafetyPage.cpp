/*
 * Checks that each choice made on the page reaches the vehicle as exactly the expected parameter
 * write. One simulated vehicle is connected in initTestCase and kept until cleanupTestCase, and
 * each data row opens the page anew through the shared _window. choices puts a starting value on
 * the vehicle, confirms that opening the page wrote nothing, then acts on one control and compares
 * the writes that follow. rawValues makes no choice and looks at how values without a metadata
 * entry are displayed. Parameter values outlive a row, so each row sets the ones it depends on.
 */
#include "CompInfoParam.h"
#include "MockParamServer.h"
#include "SetupPageWindow.h"
#include "VyrApplication.h"
#include "WindowTestSupport.h"
#include "XvfbServer.h"

#include <QFile>
#include <QQmlProperty>
#include <QQuickItem>
#include <QtTest>

// The PX4 safety page in a window of its own on a real X server, against a scripted PX4
// multirotor on loopback UDP: the failsafe actions, the return-to-launch choices, collision
// prevention, the geofence limits, disarming after landing and on-board logging are chosen with
// the mouse, and the PARAM_SETs that reach the vehicle are checked. The failsafe actions come
// with the vehicle's parameter metadata, here a newer metadata file cached as after a firmware
// upgrade; opening the page writes nothing.
namespace {

// A parameter metadata file of the form a PX4 build produces, newer than the compiled-in one.
const char* const kMetaData = R"(<?xml version="1.0" encoding="UTF-8"?>
<parameters>
  <version>3</version>
  <parameter_version_major>1</parameter_version_major>
  <parameter_version_minor>1</parameter_version_minor>
  <group name="Commander">
    <parameter name="COM_LOW_BAT_ACT" type="INT32" default="0">
      <short_desc>Battery failsafe mode</short_desc>
      <values>
        <value code="0">Warning</value>
        <value code="2">Land mode</value>
        <value code="3">Return at critical level, land at emergency level</value>
      </values>
    </parameter>
    <parameter name="COM_DISARM_LAND" type="FLOAT" default="2.0">
      <short_desc>Time-out for auto disarm after landing</short_desc>
      <min>-1</min>
      <max>20</max>
      <unit>s</unit>
      <decimal>2</decimal>
    </parameter>
  </group>
  <group name="Mission">
    <parameter name="NAV_RCL_ACT" type="INT32" default="2">
      <short_desc>Set RC loss failsafe mode</short_desc>
      <values>
        <value code="1">Hold mode</value>
        <value code="2">Return mode</value>
        <value code="3">Land mode</value>
        <value code="5">Terminate</value>
        <value code="6">Disarm</value>
      </values>
    </parameter>
    <parameter name="NAV_DLL_ACT" type="INT32" default="0">
      <short_desc>Set data link loss failsafe mode</short_desc>
      <values>
        <value code="0">Disabled</value>
        <value code="1">Hold mode</value>
        <value code="2">Return mode</value>
        <value code="3">Land mode</value>
        <value code="5">Terminate</value>
        <value code="6">Disarm</value>
      </values>
    </parameter>
  </group>
  <group name="Geofence">
    <parameter name="GF_ACTION" type="INT32" default="2">
      <short_desc>Geofence violation action</short_desc>
      <values>
        <value code="0">None</value>
        <value code="1">Warning</value>
        <value code="2">Hold mode</value>
        <value code="3">Return mode</value>
        <value code="4">Terminate</value>
        <value code="5">Land mode</value>
      </values>
    </parameter>
  </group>
</parameters>
)";

} // namespace

class tst_PX4SafetyPage : public QObject
{
    Q_OBJECT

public:
    explicit tst_PX4SafetyPage(VyrApplication* app)
        : _window(app, WindowTestSupport::screenshotDir(QStringLiteral("px4-safety-page")))
    {
    }

private slots:
    // Qt Test runs initTestCase first, and if a check in it fails, the test functions are not run.
    void initTestCase();
    void cleanupTestCase();

    void choices_data();
    void choices();
    void rawValues_data();
    void rawValues();
    // Qt Test runs the slots in the order of their declaration, so this one has to stay last to
    // see the warnings that the rows above it gave rise to.
    void noQmlWarnings();

private:
    // One window and one vehicle connection serve all rows. It is built with the test object, but
    // nothing may be opened in it until initTestCase has started it.
    SetupPageWindow _window;
};

void tst_PX4SafetyPage::initTestCase()
{
    QVERIFY(_window.start());
    SetupPageWindow::VehicleSpec spec = SetupPageWindow::px4QuadWithMetaData(kMetaData);
    // The spec must be complete before connectVehicle receives it. The lambda captures nothing, so
    // it may be called at any later time. Parameters that the data rows name have to be served
    // from here, SYS_HITL for rawValues among them.
    spec.addParams = [](MockParamServer& params) {
        params.addPx4SafetyParams();
        // Not described by the metadata file above.
        params.addParam(QStringLiteral("SYS_HITL"), MAV_PARAM_TYPE_INT32, 0);
    };
    QVERIFY(_window.connectVehicle(spec));
}

void tst_PX4SafetyPage::cleanupTestCase()
{
    QVERIFY(_window.disconnectVehicle());
}

// Each row reads as: starting values, control to use, text it shows at first, entry to pick,
// writes expected. The values are NAME=number strings. In the first row, COM_LOW_BAT_ACT=0 shows
// as "Warning" in the metadata above, and picking "Land mode", code 2, must send
// COM_LOW_BAT_ACT=2.
void tst_PX4SafetyPage::choices_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("choice");
    // Compared as whole strings and in order, so a number has to be written just as the window
    // helper formats it, for instance 5 and not 5.0.
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("low battery: land")
        << QStringList{"COM_LOW_BAT_ACT=0"} << "lowBatteryActionCombo" << "Warning" << "Land mode"
        << QStringList{"COM_LOW_BAT_ACT=2"};
    QTest::newRow("low battery: return, then land")
        << QStringList{"COM_LOW_BAT_ACT=2"} << "lowBatteryActionCombo" << "Land mode"
        << "Return at critical level, land at emergency level" << QStringList{"COM_LOW_BAT_ACT=3"};
    QTest::newRow("RC loss: land")
        << QStringList{"NAV_RCL_ACT=2"} << "rcLossActionCombo" << "Return mode" << "Land mode"
        << QStringList{"NAV_RCL_ACT=3"};
    QTest::newRow("data link loss: return")
        << QStringList{"NAV_DLL_ACT=0"} << "dataLinkLossActionCombo" << "Disabled" << "Return mode"
        << QStringList{"NAV_DLL_ACT=2"};
    QTest::newRow("data link loss: hold")
        << QStringList{"NAV_DLL_ACT=2"} << "dataLinkLossActionCombo" << "Return mode" << "Hold mode"
        << QStringList{"NAV_DLL_ACT=1"};
    // The same label has different codes in different parameters: "Return mode" is 3 for GF_ACTION
    // but 2 for NAV_DLL_ACT, so an expected number can't be copied from another row.
    QTest::newRow("geofence breach: return")
        << QStringList{"GF_ACTION=1"} << "geofenceActionCombo" << "Warning" << "Return mode"
        << QStringList{"GF_ACTION=3"};
    QTest::newRow("return, then loiter without landing")
        << QStringList{"RTL_LAND_DELAY=0"} << "loiterNoLand" << "" << "" << QStringList{"RTL_LAND_DELAY=-1"};
    QTest::newRow("return, then land after a time")
        << QStringList{"RTL_LAND_DELAY=-1"} << "loiterThenLand" << "" << "" << QStringList{"RTL_LAND_DELAY=60"};
    QTest::newRow("return, then land at once")
        << QStringList{"RTL_LAND_DELAY=-1"} << "landImmediately" << "" << "" << QStringList{"RTL_LAND_DELAY=0"};
    QTest::newRow("collision prevention on")
        << QStringList{"CP_DIST=-1"} << "collisionPreventionCombo" << "Disabled" << "Enabled" << QStringList{"CP_DIST=5"};
    QTest::newRow("collision prevention off")
        << QStringList{"CP_DIST=5"} << "collisionPreventionCombo" << "Enabled" << "Disabled" << QStringList{"CP_DIST=-1"};
    QTest::newRow("geofence radius limited")
        << QStringList{"GF_MAX_HOR_DIST=0"} << "geofenceMaxRadius" << "" << "" << QStringList{"GF_MAX_HOR_DIST=100"};
    QTest::newRow("no disarm after landing")
        << QStringList{"COM_DISARM_LAND=2"} << "disarmAfterCheckBox" << "" << "" << QStringList{"COM_DISARM_LAND=0"};
    QTest::newRow("logging off")
        << QStringList{"SDLOG_MODE=1"} << "telemetryLoggingCombo" << "Enabled" << "Disabled" << QStringList{"SDLOG_MODE=-1"};
    // Switching logging on sends 0, while the row above starts from 1 and also expects "Enabled".
    // Both values therefore have to show as "Enabled", and off followed by on does not bring back
    // a former 1.
    QTest::newRow("logging on")
        << QStringList{"SDLOG_MODE=-1"} << "telemetryLoggingCombo" << "Disabled" << "Enabled" << QStringList{"SDLOG_MODE=0"};
}

void tst_PX4SafetyPage::choices()
{
    QFETCH(QStringList, before);
    QFETCH(QString, control);
    QFETCH(QString, shown);
    QFETCH(QString, choice);
    QFETCH(QStringList, expected);

    for (const QString& value : before) {
        const QStringList parts = value.split(QLatin1Char('='));
        QVERIFY2(_window.setOnVehicle(parts[0], parts[1].toDouble()), qPrintable(value));
    }
    // Counted once the starting values are in place, so the check below covers just what happens
    // from the opening of the page onwards.
    const int setsBefore = _window.setCount();
    QVERIFY(_window.openPage(QStringLiteral("qrc:/qml/SafetyComponent.qml")));
    QQuickItem* item = _window.waitFor(control);
    QVERIFY(item);
    if (!shown.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(item, QStringLiteral("currentText")).toString(), shown, 30000);
    }
    // A write triggered by loading the page may arrive late. Without this pause the comparison
    // with an empty list could pass before such a write was seen.
    QTest::qWait(500);
    QCOMPARE(_window.setsSince(setsBefore), QStringList());
    // The tag becomes part of the screenshot names, so commas and colons are dropped: "low
    // battery: land" gives "safety-before-low battery land".
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).remove(QLatin1Char(',')).remove(QLatin1Char(':'));
    _window.grab(QStringLiteral("safety-before-") + tag);

    const int setsAtChoice = _window.setCount();
    // A row without an entry to pick is a plain click on the control; otherwise the entry is
    // chosen from its list by its text.
    if (choice.isEmpty()) {
        _window.click(item);
    } else {
        QVERIFY(_window.choose(item, choice));
    }
    QCOMPARE(_window.waitForSets(setsAtChoice, expected.count()), expected);
    // Beyond the write having been sent, the value read back must become the new one. The numbers
    // are compared as doubles here, so formatting plays no part.
    for (const QString& set : expected) {
        const QStringList parts = set.split(QLatin1Char('='));
        QTRY_COMPARE_WITH_TIMEOUT(_window.vehicleValue(parts[0]).toDouble(), parts[1].toDouble(), 30000);
    }
    if (!choice.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(item, QStringLiteral("currentText")).toString(), choice, 30000);
    }
    _window.grab(QStringLiteral("safety-after-") + tag);
    _window.closePage();
}

void tst_PX4SafetyPage::rawValues_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("shown");
    // The count includes the entry added for the raw value: the metadata gives COM_LOW_BAT_ACT the
    // codes 0, 2 and 3, and "Unknown: 1" makes four.
    QTest::addColumn<int>("entries");
    QTest::addColumn<bool>("enabled");

    // A value the list does not hold (as an older firmware may have), and a parameter that no
    // metadata describes: the raw number shows, not a blank.
    QTest::newRow("value outside the list") << "COM_LOW_BAT_ACT" << 1 << "lowBatteryActionCombo" << "Unknown: 1" << 4 << true;
    QTest::newRow("no metadata") << "SYS_HITL" << 0 << "hitlCombo" << "0 (no metadata)" << 1 << false;
}

void tst_PX4SafetyPage::rawValues()
{
    QFETCH(QString, name);
    QFETCH(int, value);
    QFETCH(QString, control);
    QFETCH(QString, shown);
    QFETCH(int, entries);
    QFETCH(bool, enabled);

    QVERIFY(_window.setOnVehicle(name, value));
    QVERIFY(_window.openPage(QStringLiteral("qrc:/qml/SafetyComponent.qml")));
    QQuickItem* item = _window.waitFor(control);
    QVERIFY(item);
    // Waiting for the text first lets the control settle, since the entry count and enabled state
    // below are read once, without retrying.
    QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(item, QStringLiteral("currentText")).toString(), shown, 30000);
    QCOMPARE(_window.entries(item).count(), entries);
    QCOMPARE(item->isEnabled(), enabled);
    _window.grab(QStringLiteral("safety-raw-") + QString::fromLatin1(QTest::currentDataTag()));
    _window.closePage();
}

void tst_PX4SafetyPage::noQmlWarnings()
{
    // The warnings come from a static function, so they are not tied to a single page or row.
    // Joined by line breaks, they all appear in the failure message.
    const QStringList warnings = SetupPageWindow::qmlWarnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

int main(int argc, char* argv[])
{
    // startXvfb() is an argument, so it has run before the runner is entered. The test object
    // lives inside the callback and is destroyed while the application it was given still exists.
    // The callback hands back the result of qExec, which is 0 when no test failed.
    return WindowTestSupport::runWithVyrApplication(startXvfb(), argc, argv, [&](VyrApplication& app, const QString&) {
        tst_PX4SafetyPage test(&app);
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_PX4SafetyPage.moc"
