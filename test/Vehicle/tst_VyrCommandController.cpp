/*
 * Loads small command-button definitions written as XML strings into a fresh controller and checks
 * the model that results. Two builders wrap the parts that every definition needs, so that a row
 * spells out only what it tests. A definition can fail as a whole, in which case loading returns
 * false, or lose single buttons while loading still succeeds; most tables check both the return
 * value and the button count. The later tests read buttons by index, follow one press through to
 * the generated parameters, and check which commands and file sizes are accepted.
 */
#include "Fact.h"
#include "FactMetaData.h"
#include "VyrCommandController.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>

// Lets a QVariant hold the parameter vector, which is how the signal spy stores it and how the
// press test reads it back.
Q_DECLARE_METATYPE(QVector<float>)

namespace {

/// A definition whose widget container holds the given buttons.
QByteArray widgetDefinition(const QByteArray& buttons)
{
    // The title is always written, since a container without one makes the whole file fail. The
    // buttons are pasted in unescaped, so callers must pass finished XML.
    return "<command_buttons><widget_container title=\"Payload\">" + buttons + "</widget_container></command_buttons>";
}

/// One button in row 0 whose btn_press sends the given command element.
QByteArray pressButton(const QByteArray& inputs, const QByteArray& command)
{
    // Both arguments are pasted in as raw XML and may be empty. An empty command leaves a
    // btn_press event with nothing to send, which is still a valid button.
    return "<command_button button_text=\"Go\" row_index=\"0\"><inputs>" + inputs + "</inputs>"
           "<events><event name=\"btn_press\">" + command + "</event></events></command_button>";
}

} // namespace

/// The command-button model of a definition file: the grammar, the rows, the input types, the
/// parameter values a press generates, and the bounds on the file.
class TestVyrCommandController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void grammar_data();
    void grammar();
    void containersAndIndexes();
    void rowsInNumericOrder();
    void inputTypes_data();
    void inputTypes();
    void repeatedInputId();
    void pressGeneratesParameters();
    void eventsMergeAndConfirmations();
    void onlyPayloadCommandsLoad_data();
    void onlyPayloadCommandsLoad();
    void bounds_data();
    void bounds();
};

void TestVyrCommandController::initTestCase()
{
    // The spy on commandGenerated records arguments by their registered type, so this must run
    // before any test creates it.
    qRegisterMetaType<QVector<float>>();
    // Many rows load broken definitions on purpose; without this filter the controller's warnings
    // would flood the test output.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\nCommandControllerLog.warning=false"));
}

// The two expected values separate two kinds of error. A fault in the document or a container
// gives false; a fault inside a button gives true with that button left out.
void TestVyrCommandController::grammar_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<int>("buttons");

    // An event on its own, without the events element around it; the last row adds that where it
    // needs it.
    const QByteArray good = "<event name=\"btn_press\"><command command_enum=\"31010\"/></event>";
    // Attributes are passed as raw text so that a row can leave out or spoil exactly one of them.
    auto button = [](const QByteArray& attributes, const QByteArray& body) {
        return "<command_button " + attributes + ">" + body + "</command_button>";
    };

    // The root element is never closed, so the parser itself rejects the text.
    QTest::newRow("not XML")                 << QByteArray("<command_buttons>") << false << 0;
    QTest::newRow("no command_buttons")      << QByteArray("<buttons/>") << false << 0;
    // A file that defines no buttons is valid: it loads and yields none.
    QTest::newRow("empty command_buttons")   << QByteArray("<command_buttons/>") << true << 0;
    // command_buttons need not be the root element; it is also found one level down.
    QTest::newRow("nested below the root")   << QByteArray("<file><command_buttons><widget_container title=\"t\">"
                                                           + button("button_text=\"a\" row_index=\"0\"", "") +
                                                           "</widget_container></command_buttons></file>") << true << 1;
    // The button inside is sound, but the missing title fails the whole load rather than just this
    // container.
    QTest::newRow("container without title") << QByteArray("<command_buttons><widget_container>"
                                                           + button("button_text=\"a\" row_index=\"0\"", "") +
                                                           "</widget_container></command_buttons>") << false << 0;
    QTest::newRow("button without text")     << widgetDefinition(button("row_index=\"0\"", "")) << true << 0;
    QTest::newRow("button without row")      << widgetDefinition(button("button_text=\"a\"", "")) << true << 0;
    QTest::newRow("row not an integer")      << widgetDefinition(button("button_text=\"a\" row_index=\"x\"", "")) << true << 0;
    // -1 parses as an integer, so this needs a range check of its own. The next row shows that
    // zero is the lowest row allowed.
    QTest::newRow("negative row")            << widgetDefinition(button("button_text=\"a\" row_index=\"-1\"", "")) << true << 0;
    // A button without any events is accepted; it simply has nothing to send.
    QTest::newRow("row zero, no events")     << widgetDefinition(button("button_text=\"a\" row_index=\"0\"", "")) << true << 1;
    // An event name outside the known set costs the whole button, not just the event.
    QTest::newRow("unknown event")           << widgetDefinition(button("button_text=\"a\" row_index=\"0\"",
                                                "<events><event name=\"hold\"/></events>")) << true << 0;
    QTest::newRow("event without name")      << widgetDefinition(button("button_text=\"a\" row_index=\"0\"",
                                                "<events><event/></events>")) << true << 0;
    QTest::newRow("command without enum")    << widgetDefinition(button("button_text=\"a\" row_index=\"0\"",
                                                "<events><event name=\"btn_press\"><command/></event></events>")) << true << 0;
    QTest::newRow("enum not an integer")     << widgetDefinition(button("button_text=\"a\" row_index=\"0\"",
                                                "<events><event name=\"btn_press\"><command command_enum=\"x\"/></event></events>")) << true << 0;
    QTest::newRow("component id not an int") << widgetDefinition(button("button_text=\"a\" row_index=\"0\"",
                                                "<events><event name=\"btn_press\"><command command_enum=\"31010\" component_id=\"x\"/></event></events>")) << true << 0;
    // 257 would become 1 if it were cut down to 8 bits, and the command would go to another
    // component. The value must be refused, not wrapped.
    QTest::newRow("component id past 255")   << widgetDefinition(button("button_text=\"a\" row_index=\"0\"",
                                                "<events><event name=\"btn_press\"><command command_enum=\"31010\" component_id=\"257\"/></event></events>")) << true << 0;
    QTest::newRow("param without position")  << widgetDefinition(pressButton("", "<command command_enum=\"31010\"><params><param value=\"1\"/></params></command>")) << true << 0;
    // Positions run from 1 to 7, matching the seven parameters of a command. This row and the next
    // test the values just outside both ends.
    QTest::newRow("param position 8")        << widgetDefinition(pressButton("", "<command command_enum=\"31010\"><params><param position=\"8\" value=\"1\"/></params></command>")) << true << 0;
    QTest::newRow("param position 0")        << widgetDefinition(pressButton("", "<command command_enum=\"31010\"><params><param position=\"0\" value=\"1\"/></params></command>")) << true << 0;
    QTest::newRow("param without value")     << widgetDefinition(pressButton("", "<command command_enum=\"31010\"><params><param position=\"1\"/></params></command>")) << true << 0;
    // No input with the id "speed" exists here, so the parameter has no source for its value and
    // the button is dropped.
    QTest::newRow("param bound to nothing")  << widgetDefinition(pressButton("", "<command command_enum=\"31010\"><params><param position=\"1\" bound_input_ctrl_id=\"speed\"/></params></command>")) << true << 0;
    // The id NONE means that the parameter is not bound, so the literal value is used and no input
    // is looked up.
    QTest::newRow("param bound to NONE")     << widgetDefinition(pressButton("", "<command command_enum=\"31010\"><params><param position=\"1\" bound_input_ctrl_id=\"NONE\" value=\"2\"/></params></command>")) << true << 1;
    QTest::newRow("input without id")        << widgetDefinition(pressButton("<input label=\"l\" default_value=\"0\"/>", "")) << true << 0;
    QTest::newRow("option without value")    << widgetDefinition(pressButton("<input label=\"l\" id=\"i\" default_value=\"0\"><option name=\"a\"/></input>", "")) << true << 0;
    QTest::newRow("float default not a number") << widgetDefinition(pressButton("<input label=\"l\" id=\"i\" default_value=\"fast\"/>", "")) << true << 0;
    // The bad option sits between two good ones, so the check must cover every option and not only
    // the first or the last. The button is dropped, not just the option.
    QTest::newRow("option value not a number") << widgetDefinition(pressButton("<input label=\"l\" id=\"i\" default_value=\"1\"><option name=\"a\" value=\"1\"/><option name=\"b\" value=\"x\"/><option name=\"c\" value=\"3\"/></input>", "")) << true << 0;
    // The first button lacks its text and is skipped. Parsing must then go on at the right
    // element, so that the second one still loads.
    QTest::newRow("a bad button spares the next") << widgetDefinition(button("row_index=\"0\"", good)
                                                     + button("button_text=\"b\" row_index=\"1\"", "<events>" + good + "</events>")) << true << 1;
}

void TestVyrCommandController::grammar()
{
    QFETCH(QByteArray, xml);
    QFETCH(bool, loaded);
    QFETCH(int, buttons);

    VyrCommandController controller;
    QCOMPARE(controller._loadCommandButtonsFromXML(xml), loaded);
    QCOMPARE(controller.buttonCount(), buttons);
    // The double negation turns the pointer into a bool for the comparison. A layout must exist
    // exactly when at least one button survived.
    QCOMPARE(!!controller.getButtonLayout(QStringLiteral("widget_container")), buttons > 0);
}

void TestVyrCommandController::containersAndIndexes()
{
    // The widget container comes first in the file, yet settings buttons take the first indexes.
    QByteArray xml = "<command_buttons>"
                     "<widget_container title=\"Widget\">"
                     "<command_button button_text=\"w0\" row_index=\"0\"/>"
                     "<command_button button_text=\"w1\" row_index=\"0\"/>"
                     "</widget_container>"
                     "<settings_container title=\"Setup\">"
                     "<command_button button_text=\"s0\" row_index=\"0\"/>"
                     "</settings_container>"
                     "</command_buttons>";
    VyrCommandController controller;
    QVERIFY(controller._loadCommandButtonsFromXML(xml));
    // Indexes run across both containers: s0 is 0, w0 is 1 and w1 is 2.
    QCOMPARE(controller.buttonCount(), 3);
    QCOMPARE(controller.getCommandButtonFromIndex(QStringLiteral("0"))->buttonText(), QStringLiteral("s0"));
    QCOMPARE(controller.getCommandButtonFromIndex(QStringLiteral("2"))->buttonText(), QStringLiteral("w1"));
    QCOMPARE(controller.getButtonLayout(QStringLiteral("settings_container"))->title(), QStringLiteral("Setup"));
    // A row lists these controller-wide indexes as strings, not positions within the container, so
    // the widget row starts at 1.
    QCOMPARE(controller.getButtonLayout(QStringLiteral("widget_container"))->buttonIndicesOfRow(QStringLiteral("0")),
             QStringList({QStringLiteral("1"), QStringLiteral("2")}));
    // With three buttons the last index is 2, so this asks for the one just past the end. Bad
    // indexes and unknown container names give null.
    QVERIFY(!controller.getCommandButtonFromIndex(QStringLiteral("3")));
    QVERIFY(!controller.getCommandButtonFromIndex(QStringLiteral("-1")));
    QVERIFY(!controller.getButtonLayout(QStringLiteral("other")));
    controller.sendCommands(7, QStringLiteral("btn_press"));    // nothing, no crash

    // A container without buttons has no layout.
    QByteArray empty = "<command_buttons><settings_container title=\"S\"/></command_buttons>";
    // A separate controller, so that the settings layout loaded above cannot satisfy the check.
    VyrCommandController second;
    QVERIFY(second._loadCommandButtonsFromXML(empty));
    QVERIFY(!second.getButtonLayout(QStringLiteral("settings_container")));
}

void TestVyrCommandController::rowsInNumericOrder()
{
    // The rows are 5, 0, 12 and 5. Sorted as text they would come out as 0, 12, 5, so the data
    // tells numeric order from string order.
    QByteArray xml = widgetDefinition("<command_button button_text=\"a\" row_index=\"5\"/>"
                                      "<command_button button_text=\"b\" row_index=\"0\"/>"
                                      "<command_button button_text=\"c\" row_index=\"12\"/>"
                                      "<command_button button_text=\"d\" row_index=\"5\"/>");
    VyrCommandController controller;
    QVERIFY(controller._loadCommandButtonsFromXML(xml));
    VyrContainerButtonLayout* layout = controller.getButtonLayout(QStringLiteral("widget_container"));
    QVERIFY(layout);
    QCOMPARE(layout->rowIndices(), QStringList({QStringLiteral("0"), QStringLiteral("5"), QStringLiteral("12")}));
    // Both buttons of row 5, a (index 0) and d (index 3), are grouped under it in file order,
    // although other rows lie between them.
    QCOMPARE(layout->buttonIndicesOfRow(QStringLiteral("5")), QStringList({QStringLiteral("0"), QStringLiteral("3")}));
    // A row that does not exist gives an empty list.
    QCOMPARE(layout->buttonIndicesOfRow(QStringLiteral("7")), QStringList());
}

// The options alone decide the type of the input's fact: none gives a float, the values 1 and 0 a
// bool, any other set here an integer with a list of choices.
void TestVyrCommandController::inputTypes_data()
{
    QTest::addColumn<QByteArray>("options");
    QTest::addColumn<QString>("defaultValue");
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("enumStrings");

    QTest::newRow("no options: float")    << QByteArray() << "2.5" << int(FactMetaData::valueTypeFloat) << QStringList();
    // For a bool the option names do not show up as enum strings, hence the empty list.
    QTest::newRow("1 and 0: bool")        << QByteArray("<option name=\"on\" value=\"1\"/><option name=\"off\" value=\"0\"/>")
                                          << "1" << int(FactMetaData::valueTypeBool) << QStringList();
    QTest::newRow("1 and 2: combo")       << QByteArray("<option name=\"one\" value=\"1\"/><option name=\"two\" value=\"2\"/>")
                                          << "2" << int(FactMetaData::valueTypeInt32) << QStringList({"one", "two"});
    // The choices are ordered by name, not by file position: zulu, alpha, mike becomes alpha,
    // mike, zulu.
    QTest::newRow("names sorted")         << QByteArray("<option name=\"zulu\" value=\"3\"/><option name=\"alpha\" value=\"1\"/>"
                                                        "<option name=\"mike\" value=\"2\"/>")
                                          << "1" << int(FactMetaData::valueTypeInt32) << QStringList({"alpha", "mike", "zulu"});
}

void TestVyrCommandController::inputTypes()
{
    QFETCH(QByteArray, options);
    QFETCH(QString, defaultValue);
    QFETCH(int, type);
    QFETCH(QStringList, enumStrings);

    // The press event carries no command, since only the input is of interest here.
    QByteArray xml = widgetDefinition(pressButton("<input label=\"Mode\" id=\"m\" default_value=\"" + defaultValue.toUtf8()
                                                  + "\">" + options + "</input>", ""));
    VyrCommandController controller;
    QVERIFY(controller._loadCommandButtonsFromXML(xml));
    QCOMPARE(controller.buttonCount(), 1);
    // Inputs are looked up by id; the label is only the text shown to the user.
    XMLInput* input = controller.getCommandButtonFromIndex(QStringLiteral("0"))->getXMLInput(QStringLiteral("m"));
    // Both pointers are checked first, because the lines below dereference them without further
    // tests.
    QVERIFY(input && input->fact());
    QCOMPARE(input->inputLabel(), QStringLiteral("Mode"));
    QCOMPARE(int(input->fact()->type()), type);
    QCOMPARE(input->fact()->enumStrings(), enumStrings);
    // Converting to double lets one comparison serve all three types: a true bool reads as 1, the
    // combo as 2, the float as 2.5.
    QCOMPARE(input->fact()->rawValue().toDouble(), defaultValue.toDouble());
}

void TestVyrCommandController::repeatedInputId()
{
    // Two inputs share the id x. Neither is rejected: inputs() lists the id twice, while the
    // lookup by id finds the later one.
    QByteArray xml = widgetDefinition(pressButton("<input label=\"first\" id=\"x\" default_value=\"1\"/>"
                                                  "<input label=\"second\" id=\"x\" default_value=\"2\"/>", ""));
    VyrCommandController controller;
    QVERIFY(controller._loadCommandButtonsFromXML(xml));
    VyrComponentCommandButton* button = controller.getCommandButtonFromIndex(QStringLiteral("0"));
    QCOMPARE(button->inputs(), QStringList({QStringLiteral("x"), QStringLiteral("x")}));
    QCOMPARE(button->getXMLInput(QStringLiteral("x"))->inputLabel(), QStringLiteral("second"));
}

void TestVyrCommandController::pressGeneratesParameters()
{
    // The command covers each source a parameter can have: a bound float, a bound bool, the _nan_
    // marker, text that is no number, and a position given twice. Positions 6 and 7 are left out.
    QByteArray xml = widgetDefinition(pressButton(
        "<input label=\"Speed\" id=\"speed\" default_value=\"3.5\"/>"
        "<input label=\"Lock\" id=\"lock\" default_value=\"1\"><option name=\"yes\" value=\"1\"/><option name=\"no\" value=\"0\"/></input>",
        "<command command_enum=\"31010\" component_id=\"155\"><params>"
        "<param position=\"1\" bound_input_ctrl_id=\"speed\"/>"
        "<param position=\"2\" bound_input_ctrl_id=\"lock\"/>"
        "<param position=\"3\" value=\"_nan_\"/>"
        "<param position=\"4\" value=\"fast\"/>"
        "<param position=\"5\" value=\"1\"/>"
        "<param position=\"5\" value=\"-7.25\"/>"
        "</params></command>"));
    VyrCommandController controller;
    QVERIFY(controller._loadCommandButtonsFromXML(xml));
    VyrComponentCommandButton* button = controller.getCommandButtonFromIndex(QStringLiteral("0"));
    QVERIFY(button);
    // value(0) gives null for an empty list, where at(0) would assert, so a missing command fails
    // the next check instead of ending the run.
    VyrComponentCommand* command = button->event(QStringLiteral("btn_press"))->commands().value(0);
    QVERIFY(command);
    // The command object emits the signal, so the spy must be attached to it after loading and
    // before the first press.
    QSignalSpy generated(command, &VyrComponentCommand::commandGenerated);

    controller.sendCommands(0, QStringLiteral("btn_press"));
    QCOMPARE(generated.count(), 1);
    // The signal's arguments are, in order, the command id, the component id and the parameter
    // vector.
    QCOMPARE(generated.at(0).at(0).toInt(), 31010);
    QCOMPARE(generated.at(0).at(1).toInt(), 155);
    QVector<float> params = generated.at(0).at(2).value<QVector<float>>();
    // The vector always has seven entries, and position n lands in params[n - 1].
    QCOMPARE(params.size(), 7);
    QCOMPARE(params[0], 3.5f);
    QCOMPARE(params[1], 1.0f);
    QVERIFY(std::isnan(params[2]));
    // Unlike a bad input default, a parameter text that is not a number does not drop the button;
    // it is sent as NaN, just like _nan_.
    QVERIFY(std::isnan(params[3]));
    QCOMPARE(params[4], -7.25f);    // the later param of a position wins
    // Positions the definition does not mention go out as 0, not as NaN.
    QCOMPARE(params[5], 0.0f);
    QCOMPARE(params[6], 0.0f);

    // The inputs' current values go out, not their defaults.
    button->getXMLInput(QStringLiteral("speed"))->fact()->setRawValue(12.0);
    button->getXMLInput(QStringLiteral("lock"))->fact()->setRawValue(false);
    controller.sendCommands(0, QStringLiteral("btn_press"));
    // Entry 1 is the second press; the spy keeps all signals since it was created.
    params = generated.at(1).at(2).value<QVector<float>>();
    QCOMPARE(params[0], 12.0f);
    QCOMPARE(params[1], 0.0f);

    // An event the button lacks sends nothing.
    controller.sendCommands(0, QStringLiteral("btn_release"));
    // Still two, from the two presses above.
    QCOMPARE(generated.count(), 2);
}

void TestVyrCommandController::eventsMergeAndConfirmations()
{
    // The first button names btn_press twice with another event between them, has one confirmed
    // event without a prompt and one with a prompt but no command. The second button has no events
    // at all.
    QByteArray xml = widgetDefinition(
        "<command_button button_text=\"Drop\" row_index=\"0\"><events>"
        "<event name=\"btn_press\"><command command_enum=\"31010\"/></event>"
        "<event name=\"confirmed_press\"><command command_enum=\"31011\"/></event>"
        "<event name=\"btn_press\"><command command_enum=\"31012\"/></event>"
        "<event name=\"confirmed_release\" confirmation_prompt=\"Really &lt;b&gt;release&lt;/b&gt;?\"/>"
        "</events></command_button>"
        "<command_button button_text=\"Plain\" row_index=\"1\"/>");
    VyrCommandController controller;
    QVERIFY(controller._loadCommandButtonsFromXML(xml));
    VyrComponentCommandButton* drop = controller.getCommandButtonFromIndex(QStringLiteral("0"));
    // Events of the same name are merged into one, with their commands in file order: 31010, then
    // 31012.
    QCOMPARE(drop->event(QStringLiteral("btn_press"))->commands().count(), 2);
    QCOMPARE(drop->event(QStringLiteral("btn_press"))->commands().at(1)->commandId(), 31012);
    QVERIFY(drop->confirmedPressAvailable());
    // Available even though this event has no command; its presence is enough.
    QVERIFY(drop->confirmedReleaseAvailable());
    // With no prompt in the file, a default text is built around the button's own label.
    QCOMPARE(drop->confirmedPressConfirmationText(), QStringLiteral("Are you sure you want to send the commands for Drop?"));
    // The XML parser decodes the entities, so the prompt contains literal angle brackets. Whatever
    // displays it must treat it as plain text if it is not to be read as markup.
    QCOMPARE(drop->confirmedReleaseConfirmationText(), QStringLiteral("Really <b>release</b>?"));
    VyrComponentCommandButton* plain = controller.getCommandButtonFromIndex(QStringLiteral("1"));
    QVERIFY(!plain->confirmedPressAvailable());
    // A button without the event gives an empty string, not the default question.
    QCOMPARE(plain->confirmedReleaseConfirmationText(), QString());
}

// Pairs a command number with whether a button may send it. The accepted numbers are an explicit
// set, so numbers just outside a range must be refused: 30999 and 31015 fail, while 31000 and
// 31014 pass.
void TestVyrCommandController::onlyPayloadCommandsLoad_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("loads");

    // Commands that fly, stop, arm, re-plan or reconfigure the vehicle.
    QTest::newRow("NAV_WAYPOINT 16")            << 16    << false;
    QTest::newRow("NAV_LAND 21")                << 21    << false;
    // A bare number as the row name marks a value tested only for its place in the numbering.
    QTest::newRow("15")                         << 15    << false;
    QTest::newRow("DO_SET_MODE 176")            << 176   << false;
    QTest::newRow("DO_CHANGE_SPEED 178")        << 178   << false;
    QTest::newRow("DO_SET_HOME 179")            << 179   << false;
    QTest::newRow("DO_FLIGHTTERMINATION 185")   << 185   << false;
    QTest::newRow("DO_CHANGE_ALTITUDE 186")     << 186   << false;
    QTest::newRow("DO_LAND_START 189")          << 189   << false;
    QTest::newRow("DO_GO_AROUND 191")           << 191   << false;
    QTest::newRow("DO_REPOSITION 192")          << 192   << false;
    QTest::newRow("DO_PAUSE_CONTINUE 193")      << 193   << false;
    QTest::newRow("DO_FENCE_ENABLE 207")        << 207   << false;
    QTest::newRow("DO_PARACHUTE 208")           << 208   << false;
    QTest::newRow("DO_MOTOR_TEST 209")          << 209   << false;
    QTest::newRow("DO_SET_MISSION_CURRENT 224") << 224   << false;
    QTest::newRow("PREFLIGHT_CALIBRATION 241")  << 241   << false;
    QTest::newRow("PREFLIGHT_STORAGE 245")      << 245   << false;
    QTest::newRow("REBOOT_SHUTDOWN 246")        << 246   << false;
    QTest::newRow("MISSION_START 300")          << 300   << false;
    QTest::newRow("ACTUATOR_TEST 310")          << 310   << false;
    QTest::newRow("CONFIGURE_ACTUATOR 311")     << 311   << false;
    QTest::newRow("ARM_DISARM 400")             << 400   << false;
    QTest::newRow("REQUEST_MESSAGE 512")        << 512   << false;
    QTest::newRow("30999")                      << 30999 << false;
    QTest::newRow("31015")                      << 31015 << false;
    // The largest 16-bit command number, far above the highest accepted one in this table.
    QTest::newRow("65535")                      << 65535 << false;
    // Payload commands: relay and servo, video, camera, gimbal, gripper, winch, storage, user.
    QTest::newRow("DO_SET_RELAY 181")           << 181   << true;
    QTest::newRow("DO_SET_SERVO 183")           << 183   << true;
    QTest::newRow("DO_CONTROL_VIDEO 200")       << 200   << true;
    QTest::newRow("DO_DIGICAM_CONTROL 203")     << 203   << true;
    QTest::newRow("DO_MOUNT_CONTROL 205")       << 205   << true;
    QTest::newRow("DO_GRIPPER 211")             << 211   << true;
    QTest::newRow("STORAGE_FORMAT 526")         << 526   << true;
    QTest::newRow("SET_CAMERA_ZOOM 531")        << 531   << true;
    QTest::newRow("GIMBAL_MANAGER_PITCHYAW 1000") << 1000 << true;
    QTest::newRow("IMAGE_START_CAPTURE 2000")   << 2000  << true;
    QTest::newRow("VIDEO_START_CAPTURE 2500")   << 2500  << true;
    QTest::newRow("WAYPOINT_USER_1 31000")      << 31000 << true;
    QTest::newRow("USER_1 31010")               << 31010 << true;
    QTest::newRow("USER_5 31014")               << 31014 << true;
    QTest::newRow("DO_WINCH 42600")             << 42600 << true;
}

void TestVyrCommandController::onlyPayloadCommandsLoad()
{
    QFETCH(int, command);
    QFETCH(bool, loads);

    // Whatever component the command names, the autopilot included; the other button stays.
    QByteArray xml = widgetDefinition(pressButton("", "<command command_enum=\"" + QByteArray::number(command)
                                                      + "\" component_id=\"1\"/>")
                                      + "<command_button button_text=\"Other\" row_index=\"1\"><events><event name=\"btn_press\">"
                                        "<command command_enum=\"31011\"/></event></events></command_button>");
    VyrCommandController controller;
    QVERIFY(controller._loadCommandButtonsFromXML(xml));
    // The second button uses an accepted command and must survive either way, so a refusal costs
    // one button and not the file.
    QCOMPARE(controller.buttonCount(), loads ? 2 : 1);
    // The static check must agree with what the loader did; if the two drifted apart, one of these
    // comparisons would fail.
    QCOMPARE(VyrComponentCommand::isPayloadCommand(command), loads);
    // The user is told which button was dropped.
    QCOMPARE(controller.refusedButtons(),
             loads ? QStringList() : QStringList{ QStringLiteral("Go (command %1)").arg(command) });
}

// Each rejected definition goes over one limit while staying small in the other respects, so a
// failure points to the check that is missing. The sizes derive from the controller's constants
// and follow them when they change.
void TestVyrCommandController::bounds_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("loaded");

    QByteArray many = "<command_buttons><widget_container title=\"t\">";
    // Together with the two enclosing elements this makes kMaxElements + 2. The x elements mean
    // nothing to the grammar, but they still count.
    for (int i = 0; i < VyrCommandController::kMaxElements; ++i) {
        many += "<x/>";
    }
    many += "</widget_container></command_buttons>";
    QByteArray deep;
    // One level deeper than allowed, and all tags are closed properly below, so the parser has no
    // syntax error to report instead.
    for (int i = 0; i < VyrCommandController::kMaxDepth + 1; ++i) {
        deep += "<command_buttons>";
    }
    for (int i = 0; i < VyrCommandController::kMaxDepth + 1; ++i) {
        deep += "</command_buttons>";
    }
    // The comment text alone is as long as the limit, and the tags around it push the total over.
    // The document has just one element.
    QByteArray large = "<command_buttons><!--" + QByteArray(VyrCommandController::kMaxDefinitionBytes, 'x') + "--></command_buttons>";
    // Entity b expands to 8 x 10 = 80 characters, which is tiny. The refusal must therefore come
    // from the declaration itself, not from the expanded size.
    QByteArray entities = "<!DOCTYPE d [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
                          "<command_buttons><widget_container title=\"&b;\"/></command_buttons>";

    QTest::newRow("too many elements")  << many << false;
    QTest::newRow("nested too deep")    << deep << false;
    QTest::newRow("too large")          << large << false;
    QTest::newRow("entity declarations") << entities << false;
    // A document type without entity declarations is harmless to the limits and must still load,
    // so the check may not reject every DOCTYPE.
    QTest::newRow("doctype alone")      << QByteArray("<!DOCTYPE command_buttons><command_buttons/>") << true;
}

void TestVyrCommandController::bounds()
{
    QFETCH(QByteArray, xml);
    QFETCH(bool, loaded);

    VyrCommandController controller;
    QCOMPARE(controller._loadCommandButtonsFromXML(xml), loaded);
    // Holds for every row: the rejected files must leave no buttons behind, and the accepted one
    // defines none.
    QCOMPARE(controller.buttonCount(), 0);
}

// The model needs no windows, so the test runs on a QCoreApplication and works without a display.
QTEST_GUILESS_MAIN(TestVyrCommandController)
#include "tst_VyrCommandController.moc"
