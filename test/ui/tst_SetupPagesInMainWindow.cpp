/*
 * Drives the setup view of the running main window with mouse and keyboard, and judges the outcome
 * by what the QML items show and by which parameter writes reach the mock vehicle. One
 * application, one window and one vehicle connection at a time are shared by all test slots, so
 * the order of the slots is part of the test. The PX4 slots run on the vehicle that initTestCase
 * connects; arduPilotFramePictures replaces it, and the ArduPilot slots after it use that second
 * connection. A typical slot opens a page, notes the number of writes so far, works a control, and
 * compares the writes that came after that mark.
 */
#include "Actuators.h"
#include "AutoPilotPlugin.h"
#include "CompInfoParam.h"
#include "Fact.h"
#include "FactMetaData.h"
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

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLineEdit>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Setup pages as an operator meets them: in the main window at its default size (1280x800),
// opened through the setup view's buttons, against scripted PX4 and ArduPilot vehicles. Long
// pages scroll to their last control with the mouse wheel; the PX4 page list takes the actuator
// page when its metadata comes late; the power page follows numbered batteries without a
// "missing parameters" message; orientations are edited; a parameter file is loaded and sent;
// a value out of range keeps the dialog open with its reason; the bits of a bitmask parameter are
// written as ticked, in a dialog that scrolls to its last control in the 800 px high window.
namespace {

// Parameter metadata of the form a PX4 build produces: orientations and one ranged value.
const char* const kMetaData = R"(<?xml version="1.0" encoding="UTF-8"?>
<parameters>
  <version>3</version>
  <parameter_version_major>1</parameter_version_major>
  <parameter_version_minor>1</parameter_version_minor>
  <group name="Sensors">
    <parameter name="SENS_BOARD_ROT" type="INT32" default="0">
      <short_desc>Board rotation</short_desc>
      <values>
        <value code="0">No rotation</value>
        <value code="2">Yaw 90</value>
        <value code="4">Yaw 180</value>
      </values>
    </parameter>
    <parameter name="CAL_MAG0_ROT" type="INT32" default="-1">
      <short_desc>Rotation of magnetometer 0 relative to airframe</short_desc>
      <values>
        <value code="-1">Internal</value>
        <value code="0">No rotation</value>
        <value code="2">Yaw 90</value>
      </values>
    </parameter>
  </group>
  <group name="Actuator Outputs">
    <parameter name="PWM_MAIN_FUNC1" type="INT32" default="0">
      <short_desc>Output function of channel 1</short_desc>
      <values>
        <value code="0">Disabled</value>
        <value code="101">Motor 1</value>
        <value code="102">Motor 2</value>
        <value code="103">Motor 3</value>
        <value code="104">Motor 4</value>
      </values>
    </parameter>
  </group>
  <group name="SD Logging">
    <parameter name="SDLOG_PROFILE" type="INT32" default="1">
      <short_desc>Logging topic profile</short_desc>
      <bitmask>
        <bit index="0">Default set</bit>
        <bit index="1">Estimator replay</bit>
        <bit index="2">Thermal calibration</bit>
      </bitmask>
    </parameter>
  </group>
  <group name="Multicopter Position Control">
    <parameter name="MPC_XY_CRUISE" type="FLOAT" default="5.0">
      <short_desc>Default horizontal velocity in mission</short_desc>
      <min>3.0</min>
      <max>20.0</max>
      <unit>m/s</unit>
      <decimal>1</decimal>
    </parameter>
  </group>
</parameters>
)";

// One row for each rotor: position x, position y and a sign. initTestCase sends the first two as
// CA_ROTORn_PX and CA_ROTORn_PY and multiplies the third by 0.05 for CA_ROTORn_KM, so rotor 2 gets
// -0.05. Rotors on opposite corners, such as rows 0 and 1, share a sign.
const float kRotors[4][3] = {{0.25f, 0.25f, 1.f}, {-0.25f, -0.25f, 1.f}, {0.25f, -0.25f, -1.f}, {-0.25f, 0.25f, -1.f}};

/// A button text as the button draws it: "&&" is an ampersand, a single "&" only marks the
/// next letter as the shortcut and is not drawn.
QString withoutMnemonics(const QString& text)
{
    QString shown;
    for (int i = 0; i < text.size(); ++i) {
        // The character after an ampersand is taken whatever it is, so "A && B" becomes "A & B"
        // and "&File" becomes "File". An ampersand at the very end has no letter to mark and is
        // kept.
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) {
            ++i;
        }
        shown += text[i];
    }
    return shown;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, between initTestCase and
// cleanupTestCase. Several slots rely on state left by an earlier one, so a new slot has to be
// placed with that in mind.
class tst_SetupPagesInMainWindow : public QObject
{
    Q_OBJECT

public:
    explicit tst_SetupPagesInMainWindow(VyrApplication* app)
        : _app(app)
        , _window(app, WindowTestSupport::screenshotDir(QStringLiteral("setup-pages-main-window")))
    {
    }

private slots:
    void initTestCase();
    void cleanupTestCase();

    void powerFollowsNumberedBatteries();
    // Has to come before longPx4PagesScroll: it is the slot that gives the vehicle its actuator
    // metadata, and the scrolled actuator page is in the list only after that.
    void actuatorPageComesWithLateMetadata();
    void longPx4PagesScroll_data();
    void longPx4PagesScroll();
    void orientationsEdited();
    void compassCalibrationEndsInOrientationDialog();
    void parameterFileLoadedAndSent();
    void parameterFileErrorLinesShown();
    void valueOutOfRangeKeepsTheDialog();
    void notAParameterFileCloses();
    void px4BitmaskBitTicked();
    // This slot swaps the PX4 vehicle for the ArduPilot one. The three slots after it do not
    // connect anything themselves, so running one of them alone would meet the PX4 vehicle of
    // initTestCase.
    void arduPilotFramePictures();
    void arduPilotCameraPageScrolls();
    void arduPilotFollowPageWritesItsParameters();
    void arduPilotBitmaskDialogScrollsAndWrites();
    // Stays last, because it looks at the warnings gathered up to the moment it runs; a slot
    // declared after it would not be covered.
    void noQmlWarnings();

private:
    // Ends the present connection and opens the ArduPilot one; false when a step fails, so that
    // the calling slot can stop with QVERIFY.
    bool _connectArduPilot();
    /// Gives the vehicle's parameter the choices 0, 1, ... named `strings`, as its metadata would.
    void _setEnums(const QString& name, const QStringList& strings);
    // The button with this text in the main window, or null when there is none at that moment.
    // Callers that have to wait for it put the call inside QTRY_VERIFY_WITH_TIMEOUT.
    QQuickItem* _dialogButton(const QString& text) const;
    /// Opens the parameter page's "Load from file..." and picks the file in the file dialog.
    /// Loads the file through the parameter page's Tools menu and the file dialog; with
    /// checkMenu, first checks that the menu lies inside the window with no entry cut.
    void _loadParameterFile(const QString& path, bool checkMenu = false);
    /// Opens the parameter page, searches for the parameter and clicks its row; the dialog's
    /// item `dialogItem` once it shows (null when it did not).
    QQuickItem* _openValueDialog(const QString& name, const QString& dialogItem);

    // Not owned: main passes the address of an application that outlives the test object.
    VyrApplication*                       _app;
    SetupPageWindow                       _window;
    // Built on the peer of the PX4 connection, so it is reset before that connection is closed. It
    // is declared after _window and therefore also destroyed before it. Empty once the ArduPilot
    // vehicle is connected.
    std::unique_ptr<MockCommandResponder> _commands;
    // Holds the parameter files the slots write; the folder and its contents are removed with the
    // test object.
    QTemporaryDir                         _files;
};

// A failed QVERIFY in here makes Qt Test skip all test slots, which is wanted: none of them can
// work without the window and the vehicle.
void tst_SetupPagesInMainWindow::initTestCase()
{
    QVERIFY(_window.start());
    QVERIFY(_files.isValid());
    SetupPageWindow::VehicleSpec spec = SetupPageWindow::px4QuadWithMetaData(kMetaData);
    // Fills the mock's parameter table. The start values matter to the later slots, which expect a
    // write only where the edited value differs from the one given here.
    spec.addParams = [](MockParamServer& params) {
        // Short names for the two parameter types used below; the loops count with n because i is
        // taken.
        const auto i = MAV_PARAM_TYPE_INT32;
        const auto f = MAV_PARAM_TYPE_REAL32;
        // Actuators of a quad X.
        params.addParam(QStringLiteral("CA_AIRFRAME"), i, 0);
        params.addParam(QStringLiteral("CA_ROTOR_COUNT"), i, 4);
        // Rotors count from 0 and outputs from 1: n = 0 gives CA_ROTOR0_* and PWM_MAIN_FUNC1 =
        // 101, n = 3 gives CA_ROTOR3_* and PWM_MAIN_FUNC4 = 104. These are the codes the metadata
        // names "Motor 1" to "Motor 4".
        for (int n = 0; n < 4; ++n) {
            params.addParam(QStringLiteral("CA_ROTOR%1_PX").arg(n), f, kRotors[n][0]);
            params.addParam(QStringLiteral("CA_ROTOR%1_PY").arg(n), f, kRotors[n][1]);
            params.addParam(QStringLiteral("CA_ROTOR%1_PZ").arg(n), f, 0.0);
            params.addParam(QStringLiteral("CA_ROTOR%1_KM").arg(n), f, 0.05 * kRotors[n][2]);
            params.addParam(QStringLiteral("PWM_MAIN_FUNC%1").arg(n + 1), i, 101 + n);
            params.addParam(QStringLiteral("PWM_MAIN_DIS%1").arg(n + 1), i, 900);
            params.addParam(QStringLiteral("PWM_MAIN_MIN%1").arg(n + 1), i, 1000);
            params.addParam(QStringLiteral("PWM_MAIN_MAX%1").arg(n + 1), i, 2000);
        }
        params.addParam(QStringLiteral("PWM_MAIN_REV"), i, 0);
        params.addParam(QStringLiteral("PWM_MAIN_TIM0"), i, 400);
        params.addParam(QStringLiteral("UAVCAN_ENABLE"), i, 0);
        params.addPx4SafetyParams();
        // Sensors page.
        params.addParam(QStringLiteral("SENS_BOARD_ROT"), i, 0);
        // Outside the choices the metadata lists: the editor shows it as unknown.
        params.addParam(QStringLiteral("CAL_MAG0_ROT"), i, 8);
        params.addParam(QStringLiteral("CAL_MAG_SIDES"), i, 63);
        // No second and third compass: read again after a compass calibration all the same.
        for (int n = 1; n <= 2; ++n) {
            params.addParam(QStringLiteral("CAL_MAG%1_ID").arg(n), i, 0);
            params.addParam(QStringLiteral("CAL_MAG%1_ROT").arg(n), i, -1);
        }
        // Parameter editor.
        params.addParam(QStringLiteral("MPC_XY_CRUISE"), f, 5.0);
        // parameterFileLoadedAndSent loads 7.5 for this one, so the 2.5 here is what makes it show
        // up as a difference.
        params.addParam(QStringLiteral("MIS_TAKEOFF_ALT"), f, 2.5);
        // Bit 0 alone is set. px4BitmaskBitTicked adds bit 2 to it and expects 1 + 4 = 5.
        params.addParam(QStringLiteral("SDLOG_PROFILE"), i, 1);
    };
    QVERIFY(_window.connectVehicle(spec));
    // Comes after connectVehicle, since the responder is given the peer that plays this vehicle.
    _commands.reset(new MockCommandResponder(_window.peer()));
    _commands->answer(MAV_CMD_ACTUATOR_TEST, MAV_RESULT_ACCEPTED);
    // The answer only accepts the command. The "[cal]" texts that move the calibration page on are
    // sent by compassCalibrationEndsInOrientationDialog itself.
    _commands->answer(MAV_CMD_PREFLIGHT_CALIBRATION, MAV_RESULT_ACCEPTED);
    // Power, Radio and the others are advanced pages.
    QVERIFY(_window.advancedMode());
}

void tst_SetupPagesInMainWindow::cleanupTestCase()
{
    // The responder goes before the connection whose peer it was built on. After the ArduPilot
    // slots the pointer is already empty, and resetting it again does nothing.
    _commands.reset();
    QVERIFY(_window.disconnectVehicle());
}

QQuickItem* tst_SetupPagesInMainWindow::_dialogButton(const QString& text) const
{
    // The search starts at the root of the window and not at a dialog, which is why
    // _loadParameterFile can use it for the entries of the Tools menu as well.
    return WindowTestSupport::findButton(WindowTestSupport::windowRootItem(_window.window()), text);
}

void tst_SetupPagesInMainWindow::powerFollowsNumberedBatteries()
{
    // The scripted vehicle numbers its batteries: the summary shows the first one, its page
    // counts as set up, and no "missing parameters" message comes, however often the summary
    // asks.
    QVERIFY(_window.openInSetupView(QStringLiteral("summaryButton")));
    QQuickItem* cells = _window.waitFor(QStringLiteral("powerSummaryCells"));
    QVERIFY(cells);
    QCOMPARE(QQmlProperty::read(cells, QStringLiteral("value")).toString(), QStringLiteral("4"));
    QQuickItem* button = _window.waitFor(QStringLiteral("componentButton_Power"));
    QVERIFY(button);
    // Read from the button and, below, from the plugin: the first is what the operator sees for
    // this page, the second is the state of the vehicle as a whole.
    QVERIFY(QQmlProperty::read(button, QStringLiteral("setupComplete")).toBool());
    Vehicle* vehicle = _app->toolbox()->multiVehicleManager()->activeVehicle();
    QVERIFY(vehicle->autopilotPlugin()->setupComplete());
    for (int i = 0; i < 3; ++i) {
        _window.clickSummary(1, 300);
    }
    // The missing-parameter message is gathered for a second before it shows.
    QTest::qWait(2500);
    // Both outcomes without a message pass: no dialog item at all, or one that exists but is
    // hidden. When the check fails, the dialog's title goes into the report.
    QQuickItem* message = _window.find(QStringLiteral("messageDialog"));
    QVERIFY2(!message || !message->isVisible(),
             qPrintable(QQmlProperty::read(message, QStringLiteral("title")).toString()));
    _window.grab(QStringLiteral("summary-numbered-batteries"));
}

void tst_SetupPagesInMainWindow::actuatorPageComesWithLateMetadata()
{
    // Parameters are in, the list is built with Motors; the metadata comes now.
    QVERIFY(_window.openInSetupView(QStringLiteral("summaryButton")));
    QVERIFY(_window.waitFor(QStringLiteral("componentButton_Motors")));
    // This state exists once per connection. After setActuatorsMetadata below, the list holds
    // Actuators instead of Motors, so nothing that sets the metadata may run before this slot.
    QVERIFY(!_window.find(QStringLiteral("componentButton_Actuators")));
    Vehicle* vehicle = _app->toolbox()->multiVehicleManager()->activeVehicle();
    // The path is put together at compile time from the source folder, so the source tree has to
    // be present where the test runs.
    QFile file(QStringLiteral(OSTREVANE_SOURCE_DIR "/test/AutoPilotPlugins/actuators/quad.json"));
    QVERIFY(file.open(QFile::ReadOnly));
    vehicle->setActuatorsMetadata(QJsonDocument::fromJson(file.readAll()));
    QVERIFY(_window.waitFor(QStringLiteral("componentButton_Actuators")));
    // The new entry takes the place of the old one; a list showing both pages would fail here. The
    // wait is needed because the list may change some time after the new button shows.
    QTRY_VERIFY_WITH_TIMEOUT(!_window.find(QStringLiteral("componentButton_Motors")), 30000);

    QVERIFY(_window.openInSetupView(QStringLiteral("componentButton_Actuators")));
    QQuickItem* tabs = _window.waitFor(QStringLiteral("actuatorOutputTabs"));
    QVERIFY(tabs);
    // The highlighted tab is the output shown.
    Actuators* actuators = vehicle->actuators();
    // Checked before the label is read through the same pointer on the next line.
    QVERIFY(actuators->selectedActuatorOutput());
    const QString shown = actuators->selectedActuatorOutput()->label();
    QQuickItem* shownTab = _window.waitFor(QStringLiteral("actuatorOutputTab_") + shown);
    QVERIFY(shownTab);
    // The tab's highlight is set by QML bindings and may follow the item's creation by a moment,
    // hence the repeated check instead of a single read.
    QTRY_VERIFY_WITH_TIMEOUT(QQmlProperty::read(shownTab, QStringLiteral("checked")).toBool(), 30000);
    _window.grab(QStringLiteral("actuators-opened"));

    // The chosen tab is drawn in the highlight colour, the others are not.
    const QImage shot = _window.window()->grabWindow();
    // Reads the pixel 3 to the right of and 3 below the tab's top left corner, near the edge,
    // where the background is drawn. Scene coordinates are used as picture coordinates without
    // scaling, which holds for a device pixel ratio of 1.
    auto fill = [&shot](QQuickItem* tab) {
        return shot.pixelColor(tab->mapToScene(QPointF(3, 3)).toPoint());
    };
    // The expected colour is read from the tab itself, so a change of palette does not break the
    // test; what is compared is the colour asked for and the colour really drawn.
    const QColor highlight = QQmlProperty::read(shownTab, QStringLiteral("fillColor")).value<QColor>();
    QCOMPARE(fill(shownTab), highlight);

    // Each header stands over its values, the wide function choice included.
    for (const char* column : {"Function", "Disarmed", "Far"}) {
        // Header and value are found by names built from the same column text: "Disarmed" and
        // channel 2 give "actuatorTableHeader_Disarmed" and "actuatorTableValue_MAIN 2_Disarmed".
        QQuickItem* header = _window.waitFor(QStringLiteral("actuatorTableHeader_") + QLatin1String(column));
        QVERIFY2(header, column);
        for (int channel = 1; channel <= 4; ++channel) {
            QQuickItem* value = _window.find(QStringLiteral("actuatorTableValue_MAIN %1_%2").arg(channel).arg(QLatin1String(column)));
            QVERIFY2(value, column);
            // Left edges are compared in scene coordinates, because header and value have
            // different parents and their own x values cannot be set against each other.
            const qreal headerLeft = header->mapToScene(QPointF(0, 0)).x();
            const qreal valueLeft = value->mapToScene(QPointF(0, 0)).x();
            // Less than two pixels apart counts as aligned: 120 against 121.5 passes, 120 against
            // 122 does not. The message gives both positions, so a shifted column can be told from
            // the log.
            QVERIFY2(qAbs(headerLeft - valueLeft) < 2,
                     qPrintable(QStringLiteral("%1: header at %2, channel %3 at %4").arg(QLatin1String(column)).arg(headerLeft)
                                    .arg(channel).arg(valueLeft)));
        }
    }

    // The button shows its ampersand.
    QQuickItem* identify = _window.waitFor(QStringLiteral("identifyMotorsButton"));
    QVERIFY(identify);
    QStringList shownTexts;
    // Walks the button's item tree level by level, since the label may sit at any depth below the
    // button. The class is tested by its name because QQuickText is not part of Qt's public
    // headers.
    QList<QQuickItem*> pending{identify};
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        if (item->inherits("QQuickText")) {
            // The text property still holds the mnemonic form. "Identify && Assign Motors" comes
            // out with its ampersand; with a single one the ampersand and nothing else would be
            // dropped, leaving two spaces, and the check below would fail.
            shownTexts << withoutMnemonics(QQmlProperty::read(item, QStringLiteral("text")).toString());
        }
        pending.append(item->childItems());
    }
    QVERIFY2(shownTexts.contains(QStringLiteral("Identify & Assign Motors")), qPrintable(shownTexts.join(QLatin1Char('|'))));

    // Another tab is chosen with the mouse, and highlighted.
    QQuickItem* other = nullptr;
    // Takes the first output whose label differs from the one shown; which one that is depends on
    // the metadata file.
    for (int i = 0; i < actuators->actuatorOutputs()->count(); ++i) {
        const QString label = actuators->actuatorOutputs()->value<ActuatorOutputs::ActuatorOutput*>(i)->label();
        if (label != shown) {
            other = _window.find(QStringLiteral("actuatorOutputTab_") + label);
            break;
        }
    }
    // With a single output there is no second tab to click, and this part is left out.
    if (other) {
        _window.click(other);
        QTRY_VERIFY_WITH_TIMEOUT(actuators->selectedActuatorOutput()->label() != shown, 30000);
        QVERIFY(QQmlProperty::read(other, QStringLiteral("checked")).toBool());
        QVERIFY(!QQmlProperty::read(shownTab, QStringLiteral("checked")).toBool());
        // Goes back to the tab that was shown at first, which also proves that the choice works in
        // both directions.
        _window.click(shownTab);
        QTRY_COMPARE_WITH_TIMEOUT(actuators->selectedActuatorOutput()->label(), shown, 30000);
    }
}

void tst_SetupPagesInMainWindow::longPx4PagesScroll_data()
{
    // The first column is the button that opens the page, the second an item at the page's lower
    // end. The row names also end up in the screenshot names, as in "scrolled-safety".
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("lastControl");
    QTest::addRow("airframe") << "componentButton_Airframe" << "airframeTile_Quadrotor x";
    QTest::addRow("safety") << "componentButton_Safety" << "telemetryLoggingCombo";
    // This row needs the metadata that actuatorPageComesWithLateMetadata has set on the vehicle.
    QTest::addRow("actuators") << "componentButton_Actuators" << "actuatorSafetySwitch";
}

void tst_SetupPagesInMainWindow::longPx4PagesScroll()
{
    QFETCH(QString, button);
    QFETCH(QString, lastControl);
    QVERIFY(_window.openInSetupView(button));
    QQuickItem* control = nullptr;
    // The assignment stands inside the condition because the macro evaluates it again on each try;
    // once it passes, control holds the item found. The same form is used wherever an item is both
    // awaited and needed afterwards.
    QTRY_VERIFY_WITH_TIMEOUT((control = _window.find(lastControl)) != nullptr, 30000);
    // Out of sight at first, brought in with the wheel.
    QVERIFY(!_window.inView(control));
    // The check before this one gives the scrolling its meaning: a page that showed its last
    // control at once would prove nothing about the wheel.
    QVERIFY(_window.scrollTo(control));
    _window.grab(QStringLiteral("scrolled-") + QString::fromLatin1(QTest::currentDataTag()));

    // Reached: the mouse works it.
    if (button == QLatin1String("componentButton_Safety")) {
        // The mark from which writes are counted. It has to be taken before the click, otherwise a
        // fast write could come before it and be missed; writes of earlier slots lie before the
        // mark and do not disturb the comparison.
        const int first = _window.setCount();
        QVERIFY(_window.choose(control, QStringLiteral("Disabled")));
        QCOMPARE(_window.waitForSets(first, 1), QStringList{QStringLiteral("SDLOG_MODE=-1")});
    } else if (button == QLatin1String("componentButton_Actuators")) {
        // Switched on and off again, so that the slots that follow do not start with the outputs
        // enabled.
        _window.click(control);
        QTRY_VERIFY_WITH_TIMEOUT(QQmlProperty::read(control, QStringLiteral("checked")).toBool(), 30000);
        _window.click(control);
        QTRY_VERIFY_WITH_TIMEOUT(!QQmlProperty::read(control, QStringLiteral("checked")).toBool(), 30000);
    } else {
        // The tile is only selected; nothing on the page is pressed that would apply the airframe
        // to the vehicle.
        _window.click(control);
        QTRY_VERIFY_WITH_TIMEOUT(QQmlProperty::read(control, QStringLiteral("selected")).toBool(), 30000);
    }
}

void tst_SetupPagesInMainWindow::orientationsEdited()
{
    QVERIFY(_window.openInSetupView(QStringLiteral("componentButton_Sensors")));
    QQuickItem* button = _window.waitFor(QStringLiteral("setOrientationsButton"));
    QVERIFY(button);
    _window.click(button);
    QQuickItem* board = _window.waitFor(QStringLiteral("boardOrientation"));
    QVERIFY(board);
    QVERIFY(_window.waitFor(QStringLiteral("compassOrientation0")));
    _window.grab(QStringLiteral("orientations"));
    // Searched below the board's row and not in the whole window, so that the editor of a compass
    // row cannot be taken for it.
    QQuickItem* combo = WindowTestSupport::findItem(board, QStringLiteral("factComboBox"), WindowTestSupport::ItemMatch::FirstVisible);
    QVERIFY(combo);
    const int first = _window.setCount();
    // The metadata gives "Yaw 90" the code 2 and the vehicle starts with 0, so exactly one write
    // of SENS_BOARD_ROT=2 is expected.
    QVERIFY(_window.choose(combo, QStringLiteral("Yaw 90")));
    QCOMPARE(_window.waitForSets(first, 1), QStringList{QStringLiteral("SENS_BOARD_ROT=2")});
    // The write has already been seen by now: the choice itself sends the value, and Close merely
    // ends the dialog.
    _window.click(_dialogButton(QStringLiteral("Close")));
    QTRY_VERIFY_WITH_TIMEOUT(!_window.find(QStringLiteral("boardOrientation")), 30000);
}

// Plays both sides of a calibration: the mouse starts it as the operator would, then the mock peer
// sends the status texts a vehicle would send. The page has to follow those texts and end in the
// orientation dialog without a further click.
void tst_SetupPagesInMainWindow::compassCalibrationEndsInOrientationDialog()
{
    QVERIFY(_window.openInSetupView(QStringLiteral("componentButton_Sensors")));
    QQuickItem* compass = _window.waitFor(QStringLiteral("compassButton"));
    QVERIFY(compass);
    _window.click(compass);
    QQuickItem* ok = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((ok = _dialogButton(QStringLiteral("OK"))) != nullptr, 30000);
    _window.click(ok);
    // The texts below are sent only after the command has reached the vehicle, as they would be in
    // a real calibration.
    QTRY_VERIFY_WITH_TIMEOUT(_commands->commandCount(MAV_CMD_PREFLIGHT_CALIBRATION) >= 1, 30000);
    MockVehiclePeer* peer = _window.peer();
    peer->sendStatusText(QStringLiteral("[cal] calibration started: 2 mag"));
    // The disabled button shows that the start text has been taken in. Without this wait both
    // texts could be handled in one go, and the running state would never be checked.
    QTRY_VERIFY_WITH_TIMEOUT(!compass->isEnabled(), 30000);
    peer->sendStatusText(QStringLiteral("[cal] calibration done: mag"));
    // The orientation settings, under the dialog's title.
    QQuickItem* root = WindowTestSupport::windowRootItem(_window.window());
    QTRY_VERIFY_WITH_TIMEOUT(WindowTestSupport::findText(root, QStringLiteral("Compass Calibration Complete")), 30000);
    QVERIFY(_window.waitFor(QStringLiteral("compassOrientation0")));
    QVERIFY(_window.waitFor(QStringLiteral("boardOrientation")));
    _window.grab(QStringLiteral("compass-calibration-complete"));
    _window.click(_dialogButton(QStringLiteral("Close")));
    QTRY_VERIFY_WITH_TIMEOUT(!_window.find(QStringLiteral("compassOrientation0")), 30000);
}

void tst_SetupPagesInMainWindow::parameterFileLoadedAndSent()
{
    // A file as the editor saves it: two values differ from the vehicle's, one is the same.
    Vehicle* vehicle = _app->toolbox()->multiVehicleManager()->activeVehicle();
    const QString path = _files.filePath(QStringLiteral("tuned.params"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Text));
    // Columns are separated by tabs, and the last one is the MAVLink parameter type: 9 for REAL32,
    // 6 for INT32. The first arg() replaces %1 in all three lines with the vehicle's id.
    // SDLOG_MODE gets the value the vehicle holds right now, because the safety row of
    // longPx4PagesScroll may have changed it; that line must give no difference.
    file.write(QStringLiteral("# Vehicle-Id Component-Id Name Value Type\n"
                              "%1\t1\tMIS_TAKEOFF_ALT\t7.5\t9\n"
                              "%1\t1\tRTL_RETURN_ALT\t45\t9\n"
                              "%1\t1\tSDLOG_MODE\t%2\t6\n")
                   .arg(vehicle->id())
                   .arg(_window.vehicleValue(QStringLiteral("SDLOG_MODE")).toInt())
                   .toLatin1());
    file.close();

    // The layout of the menu is checked in this call alone; the other slots load their files
    // without it.
    _loadParameterFile(path, true);
    // A failing QVERIFY inside the helper returns from the helper and not from this slot. Without
    // this check the slot would go on, and later failures would hide the first one.
    if (QTest::currentTestFailed()) {
        return;
    }

    QQuickItem* root = WindowTestSupport::windowRootItem(_window.window());
    const QString differ = QStringLiteral("The following parameters from the loaded file differ from what is currently set on the "
                                          "Vehicle. Click 'Ok' to update them on the Vehicle.");
    QTRY_VERIFY_WITH_TIMEOUT(WindowTestSupport::findText(root, differ), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(_dialogButton(QStringLiteral("OK")), 30000);
    _window.grab(QStringLiteral("parameter-file-differences"));
    const int first = _window.setCount();
    _window.click(_dialogButton(QStringLiteral("OK")));
    // Waits for two writes. They are sorted before the comparison because the order in which they
    // go out is of no concern here; SDLOG_MODE turning up among them would fail the test.
    QStringList sets = _window.waitForSets(first, 2);
    sets.sort();
    QCOMPARE(sets, (QStringList{QStringLiteral("MIS_TAKEOFF_ALT=7.5"), QStringLiteral("RTL_RETURN_ALT=45")}));
    // The vehicle's answers are what the editor shows.
    Fact* takeoff = vehicle->parameterManager()->getParameter(-1, QStringLiteral("MIS_TAKEOFF_ALT"));
    // Waits on the program's own copy of the value, which shows that the write has come back from
    // the vehicle and not merely been sent.
    QTRY_COMPARE_WITH_TIMEOUT(takeoff->rawValue().toDouble(), 7.5, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!WindowTestSupport::findText(root, differ), 30000);
    QQuickItem* search = _window.waitFor(QStringLiteral("parameterSearchField"));
    // The search narrows the list to the one row that is read next.
    _window.type(search, QStringLiteral("MIS_TAKEOFF_ALT"));
    QQuickItem* value = _window.waitFor(QStringLiteral("parameterValue_MIS_TAKEOFF_ALT"));
    QVERIFY(value);
    // The shown text may carry a unit: "7.5 m" is cut at the first space and "7.5" is compared as
    // a number, so "7.50" would pass too.
    QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(value, QStringLiteral("text")).toString().split(QLatin1Char(' ')).first().toDouble(),
                              7.5, 30000);
    _window.grab(QStringLiteral("parameter-file-sent"));
}

// Goes the whole way through the window: Tools menu, menu entry, file dialog. Failures are
// reported with QVERIFY, which only leaves this function, so callers ask
// QTest::currentTestFailed() afterwards.
void tst_SetupPagesInMainWindow::_loadParameterFile(const QString& path, bool checkMenu)
{
    QVERIFY(_window.openInSetupView(QStringLiteral("parametersButton")));
    QQuickItem* tools = _window.waitFor(QStringLiteral("parameterToolsButton"));
    QVERIFY(tools);
    _window.click(tools);
    QQuickItem* load = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((load = _dialogButton(QStringLiteral("Load from file..."))) != nullptr, 30000);
    // The menu's opening transition: an entry clicked during it does nothing.
    QTest::qWait(300);
    if (checkMenu) {
        // The menu is inside the window at 1280x800 and no entry is cut.
        _window.grab(QStringLiteral("parameter-tools-menu"));
        for (const char* text : { "Refresh", "Reset all to firmware's defaults", "Reset to vehicle's configuration defaults",
                                  "Load from file...", "Save to file...", "Clear all RC to Param", "Reboot Vehicle" }) {
            QQuickItem* entry = _dialogButton(QLatin1String(text));
            QVERIFY2(entry, text);
            // Measured in scene coordinates, because the entry's own position is relative to the
            // menu that holds it.
            const QRectF rect = entry->mapRectToScene(QRectF(0, 0, entry->width(), entry->height()));
            QVERIFY2(rect.left() >= 0 && rect.right() <= _window.window()->width() && rect.bottom() <= _window.window()->height(),
                     qPrintable(QStringLiteral("%1 at %2..%3 of %4").arg(QLatin1String(text)).arg(rect.left()).arg(rect.right())
                                    .arg(_window.window()->width())));
            // implicitWidth is the width the entry needs for its content. Half a pixel is allowed
            // for rounding: 200 wide with 200.4 needed passes, with 201 needed the text would be
            // cut and the check fails.
            QVERIFY2(entry->implicitWidth() <= entry->width() + 0.5,
                     qPrintable(QStringLiteral("%1: %2 wide, needs %3").arg(QLatin1String(text)).arg(entry->width()).arg(entry->implicitWidth())));
        }
    }
    _window.click(load);
    // The file dialog is a widget window of its own and not an item of the QML scene, so the
    // helpers that search the scene cannot find it.
    QFileDialog* dialog = WindowTestSupport::waitForFileDialog();
    QVERIFY(dialog);
    // The file's name typed into the dialog's name field, in the file's folder.
    dialog->setDirectory(QFileInfo(path).absolutePath());
    // "fileNameEdit" is the name Qt gives the line edit in its own file dialog. A native dialog of
    // the platform has no such child, and the check below would fail.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    name->setText(QFileInfo(path).fileName());
    // Accepting waits until the dialog has made the full path out of folder and typed name; an
    // earlier accept could return something else.
    QTRY_COMPARE_WITH_TIMEOUT(dialog->selectedFiles(), QStringList{path}, 30000);
    // accept() is protected in QFileDialog but public in QDialog, so it is called through the base
    // class. It is virtual, and the file dialog's own version still runs.
    static_cast<QDialog*>(dialog)->accept();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), 30000);
}

void tst_SetupPagesInMainWindow::parameterFileErrorLinesShown()
{
    // A damaged file: one parameter the vehicle lacks (a row, not ticked), a value its file type
    // cannot hold, a name with a NUL in it, and more bad lines than are listed.
    Vehicle* vehicle = _app->toolbox()->multiVehicleManager()->activeVehicle();
    const QByteArray id = QByteArray::number(vehicle->id());
    QByteArray text = "# Vehicle-Id Component-Id Name Value Type\n";
    text += id + "\t1\tNEW_LIGHT\t7\t1\n";
    text += id + "\t1\tNEW_LEVEL\t300\t1\n";
    // An array and not a pointer, so that sizeof gives its full length.
    static const char nulName[] = "\t1\tSDLOG_MODE\0ZZ\t3\t6\n";
    // The length is passed along because a QByteArray made from the bare pointer would end at the
    // NUL inside the name. Minus one leaves out the NUL that closes the literal.
    text += id + QByteArray(nulName, sizeof(nulName) - 1);
    for (int i = 0; i < 120; i++) {
        text += id + "\t1\tMIS_TAKEOFF_ALT\tx\t9\n";
    }
    const QString path = _files.filePath(QStringLiteral("damaged.params"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();

    // Taken before the file is loaded, so that a write caused by the loading itself would be
    // noticed at the end as well.
    const int first = _window.setCount();
    _loadParameterFile(path);
    if (QTest::currentTestFailed()) {
        return;
    }
    QQuickItem* root = WindowTestSupport::windowRootItem(_window.window());
    const QString differ = QStringLiteral("The following parameters from the loaded file differ from what is currently set on the "
                                          "Vehicle. Click 'Ok' to update them on the Vehicle.");
    QTRY_VERIFY_WITH_TIMEOUT(WindowTestSupport::findText(root, differ), 30000);
    QQuickItem* errors = _window.waitFor(QStringLiteral("diffErrors"));
    QVERIFY(errors);
    const QString errorText = QQmlProperty::read(errors, QStringLiteral("text")).toString();
    QVERIFY2(errorText.contains(QStringLiteral("Line 3: NEW_LEVEL: Value must be within 0 and 255")), qPrintable(errorText));
    // The control character is shown as a question mark, so the text does not end in the middle of
    // the name.
    QVERIFY2(errorText.contains(QStringLiteral("Line 4: SDLOG_MODE?ZZ: the name holds a control character")), qPrintable(errorText));
    // 122 bad lines less the 100 that are listed leaves 22.
    QVERIFY2(errorText.endsWith(QStringLiteral("... and 22 more lines not loaded")), qPrintable(errorText.right(200)));
    // Each listed line is counted with the line break before it, so some text has to stand above
    // the first one.
    QCOMPARE(errorText.count(QStringLiteral("\nLine ")), 100);
    // The list scrolls inside the dialog, which stays inside the window, the row below it.
    QQuickItem* view = _window.waitFor(QStringLiteral("diffErrorsView"));
    QVERIFY(view);
    const QRectF viewRect = view->mapRectToScene(QRectF(0, 0, view->width(), view->height()));
    // The text is higher than the view that shows it, which means there is something to scroll;
    // equal heights would mean that the dialog had grown with the text.
    QVERIFY2(view->height() < errors->height(), qPrintable(QStringLiteral("%1 %2").arg(view->height()).arg(errors->height())));
    QVERIFY(viewRect.top() >= 0 && viewRect.bottom() <= _window.window()->height());
    QQuickItem* row = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((row = WindowTestSupport::findText(root, QStringLiteral("NEW_LIGHT"))) != nullptr, 30000);
    // The row's lower edge is measured: a long error list must not push the row out of the window.
    QVERIFY(row->mapToScene(QPointF(0, row->height())).y() <= _window.window()->height());
    // Stands where the vehicle's value would be, as the vehicle has no NEW_LIGHT.
    QVERIFY(WindowTestSupport::findText(root, QStringLiteral("N/A")));
    _window.grab(QStringLiteral("parameter-file-error-lines"));

    // Ok with the row left unticked writes nothing.
    _window.click(_dialogButton(QStringLiteral("OK")));
    QTRY_VERIFY_WITH_TIMEOUT(!WindowTestSupport::findText(root, differ), 30000);
    // A write that should not come cannot be waited for, so it gets some time to turn up before
    // the list is compared with an empty one.
    QTest::qWait(300);
    QCOMPARE(_window.setsSince(first), QStringList());
}

void tst_SetupPagesInMainWindow::valueOutOfRangeKeepsTheDialog()
{
    QVERIFY(_window.openInSetupView(QStringLiteral("parametersButton")));
    QQuickItem* search = _window.waitFor(QStringLiteral("parameterSearchField"));
    QVERIFY(search);
    // A value its metadata does not list reads as unknown (and, with the rest, raises no warning).
    _window.type(search, QStringLiteral("CAL_MAG0_ROT"));
    QQuickItem* unknown = _window.waitFor(QStringLiteral("parameterValue_CAL_MAG0_ROT"));
    QVERIFY(unknown);
    // The vehicle holds 8 while the metadata lists -1, 0 and 2. The number stays readable in the
    // text instead of being replaced by a listed choice.
    QCOMPARE(QQmlProperty::read(unknown, QStringLiteral("text")).toString(), QStringLiteral("Unknown: 8"));
    _window.type(search, QStringLiteral("MPC_XY_CRUISE"));
    QQuickItem* row = _window.waitFor(QStringLiteral("parameterRow_MPC_XY_CRUISE"));
    QVERIFY(row);
    _window.click(row);
    QQuickItem* field = _window.waitFor(QStringLiteral("parameterValueField"));
    QVERIFY(field);
    // The dialog's opening ends before typing.
    QTest::qWait(400);
    const int first = _window.setCount();
    _window.click(field);
    // Keys go to the window and reach the item with the focus, which is why the field is clicked
    // first. Ctrl+A selects the old value so that the typed digits replace it instead of being
    // added to it.
    QTest::keyClick(_window.window(), Qt::Key_A, Qt::ControlModifier);
    // The loop runs over a QByteArray because a range over the bare literal would include its
    // closing NUL and send that as a key too.
    for (const char c : QByteArray("25")) {
        QTest::keyClick(_window.window(), c);
    }
    // The metadata allows 3 to 20, so 25 has to be refused.
    _window.click(_window.find(QStringLiteral("parameterSaveButton")));
    QQuickItem* message = _window.waitFor(QStringLiteral("parameterValidationMessage"));
    QVERIFY(message);
    QVERIFY(!QQmlProperty::read(message, QStringLiteral("text")).toString().isEmpty());
    // The refused entry is left in the field for the operator to correct.
    QCOMPARE(QQmlProperty::read(field, QStringLiteral("text")).toString(), QStringLiteral("25"));
    _window.grab(QStringLiteral("parameter-out-of-range"));
    // Gives a late close of the dialog or a late write the time to show itself.
    QTest::qWait(500);
    QVERIFY(_window.find(QStringLiteral("parameterValidationMessage")));
    QCOMPARE(_window.setsSince(first), QStringList());

    // A value in range goes out and closes the dialog.
    _window.click(field);
    QTest::keyClick(_window.window(), Qt::Key_A, Qt::ControlModifier);
    for (const char c : QByteArray("12")) {
        QTest::keyClick(_window.window(), c);
    }
    _window.click(_window.find(QStringLiteral("parameterSaveButton")));
    // Counted from the same mark as before the refused 25, so this list would also show a 25 that
    // had been sent late.
    QCOMPARE(_window.waitForSets(first, 1), QStringList{QStringLiteral("MPC_XY_CRUISE=12")});
    QTRY_VERIFY_WITH_TIMEOUT(!_window.find(QStringLiteral("parameterValueField")), 30000);
}

// A file of another kind only informs: its message closes with Close, and nothing is written.
void tst_SetupPagesInMainWindow::notAParameterFileCloses()
{
    const QString path = _files.filePath(QStringLiteral("notes.params"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Text));
    file.write("Battery swapped at 14:02\nProps checked\n");
    file.close();

    // Taken before the loading, so the final comparison covers all that happens from the file
    // dialog to Close.
    const int first = _window.setCount();
    _loadParameterFile(path);
    if (QTest::currentTestFailed()) {
        return;
    }
    QQuickItem* summary = _window.waitFor(QStringLiteral("diffSummary"));
    QVERIFY(summary);
    QVERIFY(QQmlProperty::read(summary, QStringLiteral("text")).toString().startsWith(QStringLiteral("This file is not a parameter file")));
    QQuickItem* close = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((close = _dialogButton(QStringLiteral("Close"))) != nullptr, 30000);
    // With nothing to write there is nothing to confirm or to cancel, so Close has to be the one
    // way out among these three.
    QVERIFY(!_dialogButton(QStringLiteral("Cancel")));
    QVERIFY(!_dialogButton(QStringLiteral("OK")));
    _window.grab(QStringLiteral("not-a-parameter-file"));
    _window.click(close);
    QTRY_VERIFY_WITH_TIMEOUT(!_window.find(QStringLiteral("diffSummary")), 30000);
    QTest::qWait(300);
    QCOMPARE(_window.setsSince(first), QStringList());
}

// The QVERIFY macros return without a value and cannot be used in a function that returns a
// pointer. Each step is therefore checked by hand, and null tells the calling slot that one of
// them failed.
QQuickItem* tst_SetupPagesInMainWindow::_openValueDialog(const QString& name, const QString& dialogItem)
{
    if (!_window.openInSetupView(QStringLiteral("parametersButton"))) {
        return nullptr;
    }
    QQuickItem* search = _window.waitFor(QStringLiteral("parameterSearchField"));
    if (!search) {
        return nullptr;
    }
    _window.type(search, name);
    QQuickItem* row = _window.waitFor(QStringLiteral("parameterRow_") + name);
    if (!row) {
        return nullptr;
    }
    _window.click(row);
    QQuickItem* item = _window.waitFor(dialogItem);
    if (!item) {
        // A picture of the window at this moment, as the caller only learns that the item is
        // missing and not what was shown instead.
        _window.grab(QStringLiteral("value-dialog-missing-") + name);
    }
    // The dialog's opening ends before its controls are used.
    QTest::qWait(400);
    return item;
}

// A PX4 bitmask parameter: the ticked bit goes out, the others stay as they were.
void tst_SetupPagesInMainWindow::px4BitmaskBitTicked()
{
    // Bits are named by their index, so "parameterBit2" is the third one, "Thermal calibration".
    QQuickItem* bit = _openValueDialog(QStringLiteral("SDLOG_PROFILE"), QStringLiteral("parameterBit2"));
    QVERIFY(bit);
    QVERIFY(QQmlProperty::read(_window.find(QStringLiteral("parameterBit0")), QStringLiteral("checked")).toBool());
    QVERIFY(!QQmlProperty::read(bit, QStringLiteral("checked")).toBool());
    // The choices are the value: no text field beside them.
    QVERIFY(!_window.find(QStringLiteral("parameterValueField")));
    const int first = _window.setCount();
    _window.click(bit);
    QTRY_VERIFY_WITH_TIMEOUT(QQmlProperty::read(bit, QStringLiteral("checked")).toBool(), 30000);
    _window.grab(QStringLiteral("px4-bitmask-ticked"));
    _window.click(_window.find(QStringLiteral("parameterSaveButton")));
    // The value was 1, bit 2 adds 4, and 5 goes out as one write on Save; ticking alone must not
    // have sent anything, or the list would hold more.
    QCOMPARE(_window.waitForSets(first, 1), QStringList{QStringLiteral("SDLOG_PROFILE=5")});
    QTRY_VERIFY_WITH_TIMEOUT(!_window.find(QStringLiteral("parameterBit2")), 30000);
}

void tst_SetupPagesInMainWindow::_setEnums(const QString& name, const QStringList& strings)
{
    // To be called only while a vehicle is connected that has this parameter, as both are used
    // directly.
    Vehicle* vehicle = _app->toolbox()->multiVehicleManager()->activeVehicle();
    Fact* fact = vehicle->parameterManager()->getParameter(-1, name);
    // Starts from fresh metadata. Nothing is copied from the old one, so a range or unit the
    // parameter had before is not carried over.
    auto* metaData = new FactMetaData(fact->type(), fact->name(), fact);
    QVariantList values;
    // The position in the list becomes the value: "Undefined", "Quad", "Hexa" stand for 0, 1 and
    // 2. This also keeps both lists at the same length, as setEnumInfo pairs them.
    for (int i = 0; i < strings.count(); ++i) {
        values.append(i);
    }
    metaData->setEnumInfo(strings, values);
    fact->setMetaData(metaData);
}

bool tst_SetupPagesInMainWindow::_connectArduPilot()
{
    // The responder belongs to the peer of the old connection and has to go first. It is not made
    // anew, so the ArduPilot slots must not use _commands.
    _commands.reset();
    if (!_window.disconnectVehicle()) {
        return false;
    }
    SetupPageWindow::VehicleSpec spec;
    spec.autopilot = MAV_AUTOPILOT_ARDUPILOTMEGA;
    spec.type = MAV_TYPE_QUADROTOR;
    spec.flightSwVersion = SetupPageWindow::releaseVersion(4, 3, 0);
    spec.addParams = [](MockParamServer& params) {
        // Class 1 is the entry arduPilotFramePictures names "Quad", and it is the picture
        // "frameImage1" that the slot looks for.
        params.addParam(QStringLiteral("FRAME_CLASS"), MAV_PARAM_TYPE_INT8, 1);
        params.addParam(QStringLiteral("FRAME_TYPE"), MAV_PARAM_TYPE_INT8, 1);
        // The flight modes summary.
        for (int slot = 1; slot <= 6; ++slot) {
            params.addParam(QStringLiteral("FLTMODE%1").arg(slot), MAV_PARAM_TYPE_INT8, 0);
        }
        params.addParam(QStringLiteral("FLTMODE_CH"), MAV_PARAM_TYPE_INT8, 5);
        params.addArduPilotGimbalParams();
        // Every check (bit 0) and bit 9, which the copter's metadata does not name.
        params.addParam(QStringLiteral("ARMING_CHECK"), MAV_PARAM_TYPE_INT32, 1 | (1 << 9));
        // Follow mode, switched off.
        params.addParam(QStringLiteral("FOLL_ENABLE"), MAV_PARAM_TYPE_INT8, 0);
        // The start values here differ from what the follow page is to write: the system goes from
        // 0 to 255, the offset type from 1 to 0 and the altitude type from 0 to 1. Equal values
        // would let the later checks pass without any write.
        params.addParam(QStringLiteral("FOLL_SYSID"), MAV_PARAM_TYPE_UINT8, 0);
        params.addParam(QStringLiteral("FOLL_OFS_TYPE"), MAV_PARAM_TYPE_INT8, 1);
        params.addParam(QStringLiteral("FOLL_ALT_TYPE"), MAV_PARAM_TYPE_INT8, 0);
        params.addParam(QStringLiteral("FOLL_YAW_BEHAVE"), MAV_PARAM_TYPE_INT8, 0);
        for (const char* name : {"FOLL_OFS_X", "FOLL_OFS_Y", "FOLL_OFS_Z"}) {
            params.addParam(QLatin1String(name), MAV_PARAM_TYPE_REAL32, 0.0);
        }
    };
    // Advanced mode is switched on again for the new vehicle, and only when the connection stands.
    return _window.connectVehicle(spec) && _window.advancedMode();
}

void tst_SetupPagesInMainWindow::arduPilotFramePictures()
{
    QVERIFY(_connectArduPilot());
    // The frame classes come from the parameter's metadata.
    _setEnums(QStringLiteral("FRAME_CLASS"), {QStringLiteral("Undefined"), QStringLiteral("Quad"), QStringLiteral("Hexa")});
    QVERIFY(_window.openInSetupView(QStringLiteral("componentButton_Frame")));
    QQuickItem* image = _window.waitFor(QStringLiteral("frameImage1"));
    QVERIFY(image);
    QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(image, QStringLiteral("status")).toInt(), 1 /* Image.Ready */, 30000);
    // The picture has to come from the resources built into the program, not from a file that may
    // be missing on another machine.
    QVERIFY(QQmlProperty::read(image, QStringLiteral("source")).toUrl().toString().startsWith(QLatin1String("qrc:/")));
    _window.grab(QStringLiteral("apm-frame"));
}

void tst_SetupPagesInMainWindow::arduPilotCameraPageScrolls()
{
    // Four named choices, so that the box has entries to pick from; their values are 0 to 3.
    _setEnums(QStringLiteral("MNT_DEFLT_MODE"), {QStringLiteral("Retracted"), QStringLiteral("Neutral"),
                                                 QStringLiteral("MAVLink Targeting"), QStringLiteral("RC Targeting")});
    QVERIFY(_window.openInSetupView(QStringLiteral("componentButton_Camera")));
    QQuickItem* mode = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((mode = _window.find(QStringLiteral("gimbalDefaultMode"))) != nullptr, 30000);
    QVERIFY(!_window.inView(mode));
    QVERIFY(_window.scrollTo(mode));
    _window.grab(QStringLiteral("apm-camera-scrolled"));
    const int first = _window.setCount();
    const QStringList modes = _window.entries(mode);
    QVERIFY(modes.count() > 1);
    // Picks an entry other than the current one. Choosing the current one again would change
    // nothing, and the wait for a write below would be in vain.
    const QString other = modes.first() == QQmlProperty::read(mode, QStringLiteral("currentText")).toString() ? modes.at(1) : modes.first();
    QVERIFY(_window.choose(mode, other));
    // Which entry was chosen depends on the one shown before, so the number of writes is compared
    // and not their text.
    QCOMPARE(_window.waitForSets(first, 1).count(), 1);
}

void tst_SetupPagesInMainWindow::arduPilotFollowPageWritesItsParameters()
{
    // Listed for a vehicle with follow mode; opening it writes nothing.
    const int opened = _window.setCount();
    QVERIFY(_window.openInSetupView(QStringLiteral("componentButton_Follow Me")));
    QQuickItem* enable = _window.waitFor(QStringLiteral("followEnableCheck"));
    QVERIFY(enable);
    QVERIFY(!QQmlProperty::read(enable, QStringLiteral("checked")).toBool());
    QVERIFY(!_window.find(QStringLiteral("followAngleField")));
    _window.grab(QStringLiteral("apm-follow-off"));
    // Time for a write that the opening might cause; the count has to be the same as before the
    // page was opened.
    QTest::qWait(500);
    QCOMPARE(_window.setCount(), opened);

    // Switched on: FOLL_ENABLE 1, and the position fields show.
    _window.click(enable);
    QCOMPARE(_window.waitForSets(opened, 1), QStringList{QStringLiteral("FOLL_ENABLE=1")});
    QQuickItem* angle = _window.waitFor(QStringLiteral("followAngleField"));
    QVERIFY(angle);

    // 30 degrees from north, 10 m away, 8 m up: the offsets north, east and down, the ground
    // station as the one to follow, north-east-down offsets and heights from home.
    _window.type(_window.find(QStringLiteral("followHeightField")), QStringLiteral("8"));
    _window.type(_window.find(QStringLiteral("followDistanceField")), QStringLiteral("10"));
    _window.type(angle, QStringLiteral("30"));
    // True when the vehicle's value is within 0.01 of the given one, which leaves room for 8.66
    // standing for 8.6603 and for the rounding of 32 bit floats.
    auto holds = [this](const char* name, double value) {
        return qAbs(_window.vehicleValue(QLatin1String(name)).toDouble() - value) < 0.01;
    };
    // North is 10 * cos 30 = 8.66 and east 10 * sin 30 = 5. The third offset points down, so 8 m
    // up becomes -8. The fields are typed one after the other, so values in between may reach the
    // vehicle first; the wait is for the final set.
    QTRY_VERIFY_WITH_TIMEOUT(holds("FOLL_OFS_X", 8.66) && holds("FOLL_OFS_Y", 5.0) && holds("FOLL_OFS_Z", -8.0), 30000);
    QCOMPARE(_window.vehicleValue(QStringLiteral("FOLL_SYSID")).toInt(), 255);
    QCOMPARE(_window.vehicleValue(QStringLiteral("FOLL_OFS_TYPE")).toInt(), 0);
    QCOMPARE(_window.vehicleValue(QStringLiteral("FOLL_ALT_TYPE")).toInt(), 1);
    // The line is built from the vehicle's values, with -8 down turned back into "8 m above". Only
    // its beginning is compared, since more text may follow.
    QTRY_VERIFY_WITH_TIMEOUT(QQmlProperty::read(_window.find(QStringLiteral("followVehicleOffsets")), QStringLiteral("text"))
                                 .toString().startsWith(QStringLiteral("On the vehicle: follows system 255 (this ground station), 8.66 m north, 5 m east, 8 m above")),
                             30000);

    // Changed on the vehicle, then sent again from the page's button.
    QVERIFY(_window.setOnVehicle(QStringLiteral("FOLL_OFS_X"), 0.0));
    // Both changes are made on the vehicle's side, without an edit on the page. The button must
    // therefore send the fields again although the operator has not touched them.
    QVERIFY(_window.setOnVehicle(QStringLiteral("FOLL_SYSID"), 7));
    _window.click(_window.find(QStringLiteral("followWriteButton")));
    QTRY_VERIFY_WITH_TIMEOUT(holds("FOLL_OFS_X", 8.66), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(_window.vehicleValue(QStringLiteral("FOLL_SYSID")).toInt(), 255, 30000);

    // The vehicle's heading: facing the ground station.
    QVERIFY(_window.choose(_window.find(QStringLiteral("followYawCombo")), QStringLiteral("Face the ground station")));
    QTRY_COMPARE_WITH_TIMEOUT(_window.vehicleValue(QStringLiteral("FOLL_YAW_BEHAVE")).toInt(), 1, 30000);
    _window.grab(QStringLiteral("apm-follow-set"));
}

// ArduCopter's ARMING_CHECK has 19 named bits: the dialog stays inside the 800 px window and
// scrolls to its last bit and its advanced settings; ticking "Barometer" writes that bit and keeps
// bit 9, which the metadata does not name; manual entry writes the typed number.
void tst_SetupPagesInMainWindow::arduPilotBitmaskDialogScrollsAndWrites()
{
    QQuickItem* barometer = _openValueDialog(QStringLiteral("ARMING_CHECK"), QStringLiteral("parameterBit1"));
    QVERIFY(barometer);
    QCOMPARE(QQmlProperty::read(barometer, QStringLiteral("text")).toString(), QStringLiteral("Barometer"));
    QQuickItem* dialog = _window.find(QStringLiteral("dialogFlickable"));
    QVERIFY(dialog);
    const QRectF dialogRect = dialog->mapRectToScene(QRectF(0, 0, dialog->width(), dialog->height()));
    // The number of bits must not set the dialog's height: the visible part has to fit, and the
    // rest is reached by scrolling.
    QVERIFY2(dialogRect.top() >= 0 && dialogRect.bottom() <= _window.window()->height(),
             qPrintable(QStringLiteral("%1..%2 of %3").arg(dialogRect.top()).arg(dialogRect.bottom()).arg(_window.window()->height())));
    QQuickItem* save = _window.find(QStringLiteral("parameterSaveButton"));
    QVERIFY(save);
    QVERIFY(save->mapToScene(QPointF(0, save->height())).y() <= _window.window()->height());
    _window.grab(QStringLiteral("apm-bitmask-opened"));

    const int first = _window.setCount();
    QVERIFY(_window.scrollTo(barometer));
    _window.click(barometer);
    QTRY_VERIFY_WITH_TIMEOUT(QQmlProperty::read(barometer, QStringLiteral("checked")).toBool(), 30000);
    // With 19 named bits counted from 0, the last one has index 18.
    QQuickItem* last = _window.find(QStringLiteral("parameterBit18"));
    QVERIFY(last);
    QCOMPARE(QQmlProperty::read(last, QStringLiteral("text")).toString(), QStringLiteral("FFT"));
    // Proves that the list is longer than the dialog, so that the scrolling after it really tests
    // something.
    QVERIFY(!_window.inView(last));
    QVERIFY(_window.scrollTo(last));
    QQuickItem* advanced = _window.find(QStringLiteral("parameterAdvancedSettings"));
    QVERIFY(advanced);
    QVERIFY(_window.scrollTo(advanced));
    _window.click(advanced);
    QQuickItem* manual = _window.waitFor(QStringLiteral("parameterManualEntry"));
    QVERIFY(manual);
    // Scrolled to but not ticked in this round, so that Save writes the value made of the ticked
    // bits.
    QVERIFY(_window.scrollTo(manual));
    _window.grab(QStringLiteral("apm-bitmask-scrolled"));
    // Clicked without scrolling back: the button has to stay in sight while the bits scroll.
    _window.click(save);
    // The vehicle held 1 + 512 = 513, and "Barometer" adds 2, so 515 is expected. A dialog that
    // built the value from the named bits alone would write 3.
    QCOMPARE(_window.waitForSets(first, 1), QStringList{QStringLiteral("ARMING_CHECK=%1").arg(1 | 2 | (1 << 9))});
    QTRY_VERIFY_WITH_TIMEOUT(!_window.find(QStringLiteral("parameterBit1")), 30000);
    // The list shows the names of the bits set.
    QQuickItem* value = _window.waitFor(QStringLiteral("parameterValue_ARMING_CHECK"));
    QVERIFY(value);
    // Bit 9 is set as well but has no name in the metadata, so it does not show in this text.
    QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(value, QStringLiteral("text")).toString(), QStringLiteral("All,Barometer"), 30000);

    // Opened again: the bits the vehicle now holds; manual entry writes the number typed.
    barometer = _openValueDialog(QStringLiteral("ARMING_CHECK"), QStringLiteral("parameterBit1"));
    // The first dialog is closed, so its items are looked up again; the earlier pointers must not
    // be used any more.
    QVERIFY(barometer);
    QTRY_VERIFY_WITH_TIMEOUT(QQmlProperty::read(barometer, QStringLiteral("checked")).toBool(), 30000);
    // The text field is there only after manual entry has been ticked.
    QVERIFY(!_window.find(QStringLiteral("parameterValueField")));
    advanced = _window.find(QStringLiteral("parameterAdvancedSettings"));
    QVERIFY(_window.scrollTo(advanced));
    _window.click(advanced);
    manual = _window.waitFor(QStringLiteral("parameterManualEntry"));
    QVERIFY(manual && _window.scrollTo(manual));
    _window.click(manual);
    QQuickItem* field = _window.waitFor(QStringLiteral("parameterValueField"));
    QVERIFY(field);
    QVERIFY(_window.scrollTo(field));
    // A new mark, because counting from the first one would include the 515 written before.
    const int manualFirst = _window.setCount();
    _window.click(field);
    QTest::keyClick(_window.window(), Qt::Key_A, Qt::ControlModifier);
    for (const char c : QByteArray("7")) {
        QTest::keyClick(_window.window(), c);
    }
    _window.grab(QStringLiteral("apm-bitmask-manual"));
    _window.click(_window.find(QStringLiteral("parameterSaveButton")));
    // A typed number replaces the whole value. Bit 9 is therefore gone this time, unlike after
    // ticking a bit: 515 becomes 7.
    QCOMPARE(_window.waitForSets(manualFirst, 1), QStringList{QStringLiteral("ARMING_CHECK=7")});
    QTRY_VERIFY_WITH_TIMEOUT(!_window.find(QStringLiteral("parameterValueField")), 30000);
}

void tst_SetupPagesInMainWindow::noQmlWarnings()
{
    // Binding loops and errors of the program's QML, from every page above.
    const QStringList warnings = SetupPageWindow::qmlWarnings();
    // The warnings themselves are the failure message, one on each line, so the log tells which
    // QML caused them.
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

int main(int argc, char* argv[])
{
    // startXvfb() is an argument and so has run before the function starts, which means that the X
    // server is asked for before the application needs a display.
    return WindowTestSupport::runWithVyrApplication(startXvfb(), argc, argv, [&](VyrApplication& app, const QString&) {
        // Lives inside the lambda, so the window and the vehicle connection are gone before the
        // application is.
        tst_SetupPagesInMainWindow test(&app);
        // The number of failed tests is handed back and becomes the exit code, with 0 for a full
        // pass.
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_SetupPagesInMainWindow.moc"
