/*
 * Drives the actuator model from metadata to outgoing MAVLink commands against a scripted quad
 * whose parameters and command answers the tests choose. Every test starts with a newly connected
 * vehicle, and most then load the metadata, change parameters and let the event loop run, because
 * rebuilds are queued. Two kinds of time are involved: protocol timers follow the fixture's clock
 * and move when a test advances it, while link traffic and answers need real event-loop time.
 * Object pointers taken from the model, such as rows and groups, must be fetched again after a
 * rebuild.
 */
#include "ActuatorComponent.h"
#include "Actuators.h"
#include "PX4AutoPilotPlugin.h"
#include "VehicleComponent.h"
#include "Fact.h"
#include "GeometryImage.h"
#include "MockCommandResponder.h"
#include "MockParamServer.h"
#include "MockVehiclePeer.h"
#include "ParameterManager.h"
#include "PlanTestVehicle.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"

#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

// The PX4 actuator model built from a metadata fixture against a scripted quad: outputs,
// channels, notes, required functions, the mixer tables and rules, the test channels with the
// vehicle answering MAV_CMD_ACTUATOR_TEST, and motor identification.
class tst_ActuatorsModel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void outputsFromMetadata();
    void brokenMetadata_data();
    void brokenMetadata();
    void countBounded_data();
    void countBounded();
    void rebuildsCoalesced();
    void optionFollowsAtOnce();
    void mixerRules();
    void notesAndActions();
    void actuatorTest_data();
    void actuatorTest();
    void temporaryRejection();
    void rebuildStopsDrivenActuators();
    void watchdogOnlyWhileDriven();
    void heldSliderIsPaced_data();
    void heldSliderIsPaced();
    void motorAssignment();
    void motorAssignmentRefusals();
    void pageListOffersActuators();
    void pageListFollowsLateMetadata();

private:
    Actuators* _load(const QByteArray& json = QByteArray());
    // Returns the live fact, so setRawValue() on it acts as an edit of the vehicle's parameter and
    // triggers the model's watchers.
    Fact*      _param(const QString& name) const { return _vehicle->parameterManager()->getParameter(-1, name); }
    void       _settle();
    bool       _waitCommands(int count);

    VehicleTestFixture                    _fixture;
    std::unique_ptr<PlanTestVehicle>      _scripted;
    std::unique_ptr<MockCommandResponder> _commands;
    Vehicle*                              _vehicle = nullptr;
};

namespace {
// An unreadable file gives an empty array, which parses to a null document. The model then stays
// uninitialised, as brokenMetadata() shows, so a missing fixture appears as failures in the tests
// that load it.
QByteArray fixture()
{
    QFile file(QStringLiteral(OSTREVANE_SOURCE_DIR "/test/AutoPilotPlugins/actuators/quad.json"));
    if (!file.open(QFile::ReadOnly)) {
        return QByteArray();
    }
    return file.readAll();
}

// Quad X: rotor positions and spin directions (KM > 0: counter-clockwise).
const float kRotors[4][3] = {{0.25f, 0.25f, 1.f}, {-0.25f, -0.25f, 1.f}, {0.25f, -0.25f, -1.f}, {-0.25f, 0.25f, -1.f}};
}

// Runs before every test function and every data row, so parameter edits and recorded commands do
// not carry over. The parameters must be complete before connect(), since the tests look them up
// without further waiting.
void tst_ActuatorsModel::init()
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\nActuatorsConfigLog.warning=false"));
    _fixture.setUp();
    _scripted.reset(new PlanTestVehicle(_fixture, _fixture.clock));
    MockParamServer* params = _scripted->params();
    params->addParam(QStringLiteral("CA_AIRFRAME"), MAV_PARAM_TYPE_INT32, 0);
    params->addParam(QStringLiteral("CA_ROTOR_COUNT"), MAV_PARAM_TYPE_INT32, 4);
    for (int i = 0; i < 8; ++i) {
        // Parameters exist for eight rotors although the count is 4, so that tests may raise the
        // count. Rotors 4 to 7 repeat the positions of 0 to 3.
        const float* r = kRotors[i % 4];
        params->addParam(QStringLiteral("CA_ROTOR%1_PX").arg(i), MAV_PARAM_TYPE_REAL32, r[0]);
        params->addParam(QStringLiteral("CA_ROTOR%1_PY").arg(i), MAV_PARAM_TYPE_REAL32, r[1]);
        params->addParam(QStringLiteral("CA_ROTOR%1_PZ").arg(i), MAV_PARAM_TYPE_REAL32, 0.0);
        params->addParam(QStringLiteral("CA_ROTOR%1_KM").arg(i), MAV_PARAM_TYPE_REAL32, 0.05 * r[2]);
    }
    for (int i = 1; i <= 4; ++i) {
        // Channels 1 to 4 get functions 101 to 104, so all four motors are assigned from the
        // start. Tests that need an unassigned motor set one of these to 0.
        params->addParam(QStringLiteral("PWM_MAIN_FUNC%1").arg(i), MAV_PARAM_TYPE_INT32, 100 + i);
        params->addParam(QStringLiteral("PWM_MAIN_DIS%1").arg(i), MAV_PARAM_TYPE_INT32, 900);
    }
    // 5 is binary 101: bits 0 and 2 are set and bit 1, which belongs to channel 2, is clear.
    params->addParam(QStringLiteral("PWM_MAIN_REV"), MAV_PARAM_TYPE_INT32, 5);
    params->addParam(QStringLiteral("PWM_MAIN_TIM0"), MAV_PARAM_TYPE_INT32, 400);
    params->addParam(QStringLiteral("UAVCAN_ENABLE"), MAV_PARAM_TYPE_INT32, 0);
    params->addParam(QStringLiteral("CA_SV0_TYPE"), MAV_PARAM_TYPE_INT32, 0);
    params->addParam(QStringLiteral("CA_SV1_TYPE"), MAV_PARAM_TYPE_INT32, 0);
    params->addParam(QStringLiteral("CA_SV0_TRQ"), MAV_PARAM_TYPE_REAL32, 0.9);
    params->addParam(QStringLiteral("CA_SV1_TRQ"), MAV_PARAM_TYPE_REAL32, 0.1);
    _vehicle = _scripted->connect();
    QVERIFY(_vehicle);
    QVERIFY(_vehicle->parameterManager()->parametersReady());
    // The responder is attached once the connection stands, and the feedback is cleared after it,
    // so message counts in the tests start at zero whatever connecting has reported.
    _commands.reset(new MockCommandResponder(_scripted->peer()));
    _fixture.feedback.clear();
}

// Releases in reverse order of construction: the responder was built on the scripted vehicle's
// peer, and the scripted vehicle on the fixture and its clock.
void tst_ActuatorsModel::cleanup()
{
    _vehicle = nullptr;
    _commands.reset();
    _scripted.reset();
    _fixture.tearDown();
}

// Hands the metadata to the vehicle and runs init(), with the quad fixture as the default
// document. The null return covers both a missing model and a change signal that came not at all
// or more than once, so callers must verify the pointer before using it. A non-null result does
// not yet mean that the model is initialised.
Actuators* tst_ActuatorsModel::_load(const QByteArray& json)
{
    QSignalSpy created(_vehicle, &Vehicle::actuatorsChanged);
    _vehicle->setActuatorsMetadata(QJsonDocument::fromJson(json.isEmpty() ? fixture() : json));
    if (created.count() != 1 || !_vehicle->actuators()) {
        return nullptr;
    }
    _vehicle->actuators()->init();
    return _vehicle->actuators();
}

void tst_ActuatorsModel::_settle()
{
    // Coalesced rebuilds and deferred deletions run in the next event-loop turns.
    QCoreApplication::processEvents();
    // processEvents() called from a test does not deliver deferred deletions, so they are sent
    // explicitly. The second processEvents() then runs whatever those deletions have queued.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The count is the total of test commands since init(), not the number of new ones, which is why
// callers pass 1, then 2, then 3. Written data is flushed to the link first, as the responder can
// count a command only after it has arrived.
bool tst_ActuatorsModel::_waitCommands(int count)
{
    if (!_fixture.flushLinkWrites()) {
        return false;
    }
    return QTest::qWaitFor([this, count]() { return _commands->commandCount(MAV_CMD_ACTUATOR_TEST) >= count; }, 30000);
}

void tst_ActuatorsModel::outputsFromMetadata()
{
    Actuators* actuators = _load();
    QVERIFY(actuators);
    QVERIFY(actuators->isInitialized());
    QVERIFY(actuators->showUi());
    QCOMPARE(_vehicle->actuatorsObject(), static_cast<QObject*>(actuators));

    // The output without an enable parameter and without any existing function parameter is gone.
    QCOMPARE(actuators->actuatorOutputs()->count(), 2);
    auto* pwm = actuators->actuatorOutputs()->value<ActuatorOutputs::ActuatorOutput*>(0);
    auto* can = actuators->actuatorOutputs()->value<ActuatorOutputs::ActuatorOutput*>(1);
    QCOMPARE(pwm->label(), QStringLiteral("PWM MAIN"));
    QVERIFY(!pwm->enableParam());
    QCOMPARE(pwm->configParams()->count(), 1);
    // The second enable parameter wins.
    QVERIFY(can->enableParam());
    QCOMPARE(can->enableParam()->label(), QStringLiteral("Enable"));
    QCOMPARE(can->enableParam()->fact(), _param(QStringLiteral("UAVCAN_ENABLE")));
    auto* canChannel = can->subgroups()->value<ActuatorOutputs::ActuatorOutputSubgroup*>(0)
                           ->channels()->value<ActuatorOutputs::ActuatorOutputChannel*>(0);
    // This channel's first configuration finds no parameter, so its fact is null. The output stays
    // in the list all the same, because it has an enable parameter.
    QVERIFY(!canChannel->configInstances()->value<ActuatorOutputs::ChannelConfigInstance*>(0)->fact());

    // Channels listed before the per-channel parameters still get every configuration.
    auto* subgroup = pwm->subgroups()->value<ActuatorOutputs::ActuatorOutputSubgroup*>(0);
    QCOMPARE(subgroup->channels()->count(), 4);
    QCOMPARE(subgroup->channelConfigs()->count(), 4);
    auto* channel2 = subgroup->channels()->value<ActuatorOutputs::ActuatorOutputChannel*>(1);
    QCOMPARE(channel2->configInstances()->count(), 4);
    auto cell = [channel2](int i) { return channel2->configInstances()->value<ActuatorOutputs::ChannelConfigInstance*>(i); };
    // Rows count from 0 and parameter names from 1, so row 1 belongs to PWM_MAIN_FUNC2.
    QCOMPARE(cell(0)->fact(), _param(QStringLiteral("PWM_MAIN_FUNC2")));
    // Bit 1 of 5 (index 2 minus one): a bitset fact reading false.
    QVERIFY(qobject_cast<FactBitset*>(cell(2)->fact()));
    QCOMPARE(cell(2)->fact()->rawValue().toBool(), false);
    // Bit 42 cannot be shown: no fact at all.
    QVERIFY(!cell(3)->fact());
    auto* disarmed = subgroup->channelConfigs()->value<ActuatorOutputs::ChannelConfig*>(1);
    QVERIFY(disarmed->visible());

    // Mixer: the multirotor option with four rotor rows labelled by the prefix.
    QVERIFY(actuators->isMultirotor());
    QCOMPARE(actuators->mixer()->groups()->count(), 1);
    auto* group = actuators->mixer()->groups()->value<Mixer::MixerConfigGroup*>(0);
    QCOMPARE(group->channels()->count(), 4);
    QCOMPARE(group->channels()->value<Mixer::MixerChannel*>(0)->label(), QStringLiteral("Rotor 1 (Motor 1)"));
    QCOMPARE(group->countParam()->fact(), _param(QStringLiteral("CA_ROTOR_COUNT")));
    // Four rotors need functions 101 to 104, and init() has put each of them on a channel, so
    // nothing is unset yet.
    QCOMPARE(actuators->mixer()->requiredFunctions(), (QSet<int>{101, 102, 103, 104}));
    QVERIFY(!actuators->hasUnsetRequiredFunctions());

    // Test channels: four motors with the NaN default and "All Motors" from the last one.
    ActuatorTesting::ActuatorTest* test = actuators->actuatorTest();
    QCOMPARE(test->actuators()->count(), 4);
    auto* motor4 = test->actuators()->value<ActuatorTesting::Actuator*>(3);
    QCOMPARE(motor4->function(), 104);
    QVERIFY(motor4->isMotor());
    // NaN stands for "no drive value" here, and it can be tested only with isnan(), since NaN
    // compares unequal even to itself.
    QVERIFY(std::isnan(motor4->defaultValue()));
    QCOMPARE(motor4->label(), QStringLiteral("Rotor 4 (Motor 4)"));
    QVERIFY(test->allMotorsActuator());
    QCOMPARE(test->allMotorsActuator()->function(), 104);

    // The image records of this vehicle: four motors at the rotor positions.
    const QList<ActuatorGeometry>& records =
        GeometryImage::VehicleGeometryImageProvider::instance()->actuators(_vehicle->id());
    QCOMPARE(records.size(), 4);
    QCOMPARE(records[2].position.y, -0.25f);
    QCOMPARE(records[0].spinDirection, ActuatorGeometry::SpinDirection::CounterClockWise);
    QCOMPARE(records[2].spinDirection, ActuatorGeometry::SpinDirection::ClockWise);
    QCOMPARE(records[0].labelIndexOffset, 1);
    QVERIFY(actuators->imageSource().startsWith(QStringLiteral("image://actuators/geometry/%1/").arg(_vehicle->id())));

    // Unsetting a motor's channel leaves a required function unassigned.
    QSignalSpy unset(actuators, &Actuators::hasUnsetRequiredFunctionsChanged);
    // Function 103 now has no channel. The mixer still requires it, so the flag turns true, and
    // the test list loses that motor and goes from 4 entries to 3.
    _param(QStringLiteral("PWM_MAIN_FUNC3"))->setRawValue(0);
    _settle();
    QVERIFY(unset.count() >= 1);
    QVERIFY(actuators->hasUnsetRequiredFunctions());
    QCOMPARE(test->actuators()->count(), 3);

    // There are two outputs, so index 7 does not exist, and the selection must still be the valid
    // first output afterwards.
    actuators->selectActuatorOutput(7);
    QCOMPARE(actuators->selectedActuatorOutput(), pwm);
}

void tst_ActuatorsModel::brokenMetadata_data()
{
    QTest::addColumn<QByteArray>("json");
    // Two rows are valid JSON without a usable mixer section. The third does not parse, so the
    // model receives a null document.
    QTest::newRow("no mixer") << QByteArray(R"({"outputs_v1":[],"functions_v1":{}})");
    QTest::newRow("null mixer") << QByteArray(R"({"outputs_v1":[],"functions_v1":{},"mixer_v1":null})");
    QTest::newRow("not json") << QByteArray("this is { not json");
}

void tst_ActuatorsModel::brokenMetadata()
{
    QFETCH(QByteArray, json);
    _vehicle->setActuatorsMetadata(QJsonDocument::fromJson(json));
    Actuators* actuators = _vehicle->actuators();
    // Even unusable metadata creates the model object, so callers have to look at isInitialized()
    // and not at the pointer. The output list must stay empty instead of being filled halfway.
    QVERIFY(actuators);
    actuators->init();
    QVERIFY(!actuators->isInitialized());
    QCOMPARE(actuators->actuatorOutputs()->count(), 0);
    // A later, complete document still builds the model.
    _vehicle->setActuatorsMetadata(QJsonDocument::fromJson(fixture()));
    // The second document goes into the same object, so pointers to it stay valid. A failed init()
    // must not block the next one.
    QCOMPARE(_vehicle->actuators(), actuators);
    actuators->init();
    QVERIFY(actuators->isInitialized());
}

void tst_ActuatorsModel::countBounded_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("rows");
    QTest::newRow("six") << 6 << 6;
    // The count comes from a vehicle parameter and may be any integer. Rows are limited by the
    // motor functions that exist, so a million gives 8 rows, and a negative count gives none.
    QTest::newRow("a million") << 1000000 << 8;   // motor functions 101..108
    QTest::newRow("minus one") << -1 << 0;
}

void tst_ActuatorsModel::countBounded()
{
    QFETCH(int, count);
    QFETCH(int, rows);
    Actuators* actuators = _load();
    QVERIFY(actuators);
    _param(QStringLiteral("CA_ROTOR_COUNT"))->setRawValue(count);
    _settle();
    auto* group = actuators->mixer()->groups()->value<Mixer::MixerConfigGroup*>(0);
    QCOMPARE(group->channels()->count(), rows);
}

void tst_ActuatorsModel::rebuildsCoalesced()
{
    Actuators* actuators = _load();
    QVERIFY(actuators);
    // Rebuilds still pending from loading are run first; otherwise they would be counted among
    // those caused by the edits below.
    _settle();
    const int before = actuators->rebuildCount();
    for (int i = 1; i <= 4; ++i) {
        // 105 - i reverses the assignment, 104 on channel 1 down to 101 on channel 4, so all four
        // writes are real changes. Together with the rotor count that makes five changes.
        _param(QStringLiteral("PWM_MAIN_FUNC%1").arg(i))->setRawValue(105 - i);
    }
    _param(QStringLiteral("CA_ROTOR_COUNT"))->setRawValue(5);
    // Until the event loop turns, no rebuild may have run. Afterwards exactly one covers all five
    // edits, and its result already shows the new rotor count.
    QCOMPARE(actuators->rebuildCount(), before);
    _settle();
    QCOMPARE(actuators->rebuildCount(), before + 1);
    auto* group = actuators->mixer()->groups()->value<Mixer::MixerConfigGroup*>(0);
    QCOMPARE(group->channels()->count(), 5);
}

// Airframe 0 gives the multirotor option and 2 the surfaces option. The switch has to replace the
// groups, the multirotor flag and the image records together, as leftover rotor records would keep
// the old quad on screen.
void tst_ActuatorsModel::optionFollowsAtOnce()
{
    Actuators* actuators = _load();
    QVERIFY(actuators);
    // The first option (CA_AIRFRAME==2) is false, yet its parameter is watched.
    _param(QStringLiteral("CA_AIRFRAME"))->setRawValue(2);
    _settle();
    QCOMPARE(actuators->mixer()->selectedMixerOption(), 0);
    QVERIFY(!actuators->isMultirotor());
    QCOMPARE(actuators->mixer()->groups()->count(), 1);
    auto* group = actuators->mixer()->groups()->value<Mixer::MixerConfigGroup*>(0);
    QCOMPARE(group->label(), QStringLiteral("Surfaces"));
    // The records of a servo group without positions: nothing for the image.
    QCOMPARE(GeometryImage::VehicleGeometryImageProvider::instance()->actuators(_vehicle->id()).size(), 0);
}

void tst_ActuatorsModel::mixerRules()
{
    Actuators* actuators = _load();
    QVERIFY(actuators);
    _param(QStringLiteral("CA_AIRFRAME"))->setRawValue(2);
    _settle();
    auto* group = actuators->mixer()->groups()->value<Mixer::MixerConfigGroup*>(0);
    // The three-value fixed column was dropped; the two-value one stays.
    QCOMPARE(group->channelConfigs()->count(), 3);
    QCOMPARE(group->channels()->count(), 2);
    auto* left = group->channels()->value<Mixer::MixerChannel*>(0);
    auto* right = group->channels()->value<Mixer::MixerChannel*>(1);
    // Servo functions start at 201, so the first row is Servo 1. Its label joins the row's own
    // name with the function's label in brackets.
    QCOMPARE(left->actuatorFunction(), 201);
    QCOMPARE(left->label(), QStringLiteral("Left (Servo 1)"));
    auto cellOf = [](Mixer::MixerChannel* channel, int i) {
        return channel->configInstances()->value<Mixer::ChannelConfigInstance*>(i);
    };
    // The fixed column holds one value per row, and the second row gets its second value, -1. That
    // is why a list of three values cannot be used with two rows.
    QCOMPARE(cellOf(right, 2)->fact()->rawValue().toFloat(), -1.f);

    Fact* type0 = _param(QStringLiteral("CA_SV0_TYPE"));
    Fact* torque0 = _param(QStringLiteral("CA_SV0_TRQ"));
    // Select value 1: the default is written, regardless of the old value.
    type0->setRawValue(1);
    // The rule acts inside setRawValue(), without a turn of the event loop: 0.9 is replaced by the
    // default 0.25. The later edit to 0.9 is cut to the maximum of 0.5 in the same direct way.
    QCOMPARE(torque0->rawValue().toFloat(), 0.25f);
    // Editing beyond the bound writes the max back.
    torque0->setRawValue(0.9);
    QCOMPARE(torque0->rawValue().toFloat(), 0.5f);
    QVERIFY(cellOf(left, 1)->visible());
    // Value 2 hides and disables the ruled cell; a value without items shows all again.
    type0->setRawValue(2);
    QVERIFY(!cellOf(left, 1)->visible());
    QVERIFY(!cellOf(left, 1)->enabled());
    type0->setRawValue(3);   // its items had the wrong count: none stored
    QVERIFY(cellOf(left, 1)->visible());
    QVERIFY(cellOf(left, 1)->enabled());
    // The other channel was left alone.
    QCOMPARE(_param(QStringLiteral("CA_SV1_TRQ"))->rawValue().toFloat(), 0.1f);
    // The type column changes trigger full rebuilds (rows are rebuilt after the loop turn).
    _settle();
    // The group is fetched again because the type edits have queued a rebuild, and _settle() has
    // run it and the deferred deletions. The earlier group, left and right pointers must not be
    // used from here on.
    auto* rebuilt = actuators->mixer()->groups()->value<Mixer::MixerConfigGroup*>(0);
    QCOMPARE(rebuilt->channels()->count(), 2);
    QVERIFY(actuators->mixer()->getSpecificLabelForFunction(201).endsWith(QStringLiteral(" (Servo 1)")));
}

void tst_ActuatorsModel::notesAndActions()
{
    Actuators* actuators = _load();
    QVERIFY(actuators);
    auto* pwm = actuators->actuatorOutputs()->value<ActuatorOutputs::ActuatorOutput*>(0);
    // Two channels with the parachute function: the note twice; the landing gear gets no test entry
    // but still counts as configured.
    _param(QStringLiteral("PWM_MAIN_FUNC1"))->setRawValue(402);
    _param(QStringLiteral("PWM_MAIN_FUNC2"))->setRawValue(402);
    _param(QStringLiteral("PWM_MAIN_FUNC3"))->setRawValue(400);
    _settle();
    // Notes are collected per channel and duplicates are kept, so two parachute channels give the
    // same text twice.
    QCOMPARE(pwm->notes(), (QStringList{QStringLiteral("Check the parachute"), QStringLiteral("Check the parachute")}));
    // The test list is built per function, not per channel: 402 sits on two channels and appears
    // once. It also follows 104 in the list, although its channels come first.
    QCOMPARE(actuators->actuatorTest()->actuators()->count(), 2);   // 402 (DEFAULT) and 104
    QCOMPARE(actuators->actuatorTest()->actuators()->value<ActuatorTesting::Actuator*>(1)->function(), 402);
    // Beep is offered for motors only; the spin direction action's condition is false.
    QCOMPARE(actuators->actuatorActions()->count(), 1);
    auto* beep = actuators->actuatorActions()->value<ActuatorActions::ActionGroup*>(0);
    QCOMPARE(beep->label(), QStringLiteral("Beep"));
    QCOMPARE(beep->actions()->count(), 1);
    auto* action = beep->actions()->value<ActuatorActions::Action*>(0);
    // The other three channels no longer carry motor functions, so the motor on channel 4 is the
    // one left to beep.
    QCOMPARE(action->label(), QStringLiteral("Motor 4"));

    _commands->answer(MAV_CMD_CONFIGURE_ACTUATOR, MAV_RESULT_DENIED);
    action->trigger();
    // The second trigger comes before any answer has been processed. It must be dropped, which the
    // command count of 1 confirms below.
    action->trigger();   // still waiting: not sent twice
    QVERIFY(_fixture.flushLinkWrites());
    QTRY_COMPARE_WITH_TIMEOUT(_fixture.feedback.messages.count(), 1, 30000);
    QCOMPARE(_fixture.feedback.messages.first(), QStringLiteral("Actuator action command failed"));
    QCOMPARE(_commands->commandCount(MAV_CMD_CONFIGURE_ACTUATOR), 1);
    const mavlink_command_long_t sent = _commands->commands().last();
    QCOMPARE(sent.param1, 1.f);
    // The command addresses an actuator as 1000 plus its output function, so motor function 104
    // becomes 1104. The test commands in the tests below use the same offset.
    QCOMPARE(sent.param5, 1104.f);
}

void tst_ActuatorsModel::actuatorTest_data()
{
    QTest::addColumn<int>("answer");   // MAV_RESULT, -1 for silence
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("failure");
    QTest::newRow("accepted") << int(MAV_RESULT_ACCEPTED) << QString() << false;
    QTest::newRow("unsupported") << int(MAV_RESULT_UNSUPPORTED) << QStringLiteral("Actuator test command not supported") << true;
    QTest::newRow("denied") << int(MAV_RESULT_DENIED) << QStringLiteral("Actuator test command denied") << true;
    // In this row the vehicle never acknowledges. The empty message means that nothing may be
    // shown, since silence does not count as a failure of the test feature.
    QTest::newRow("silence") << -1 << QString() << false;
}

void tst_ActuatorsModel::actuatorTest()
{
    QFETCH(int, answer);
    QFETCH(QString, message);
    QFETCH(bool, failure);
    if (answer < 0) {
        _commands->ignore(MAV_CMD_ACTUATOR_TEST);
    } else {
        _commands->answer(MAV_CMD_ACTUATOR_TEST, MAV_RESULT(answer));
    }
    Actuators* actuators = _load();
    QVERIFY(actuators);
    _settle();
    ActuatorTesting::ActuatorTest* test = actuators->actuatorTest();
    // Inactive: nothing is sent.
    test->setChannelTo(0, 0.4f);
    test->setActive(true);
    test->setChannelTo(0, 0.4f);
    QVERIFY(_waitCommands(1));
    mavlink_command_long_t first = _commands->commands().first();
    QCOMPARE(first.command, uint16_t(MAV_CMD_ACTUATOR_TEST));
    // These are the parts of a drive command: the value in param1, a time-out of one second in
    // param2, and 1000 + 101 for the first motor in param5. The time-out makes the vehicle stop by
    // itself if the refreshes cease.
    QCOMPARE(first.param1, 0.4f);
    QCOMPARE(first.param2, 1.f);
    QCOMPARE(first.param5, 1101.f);
    QCOMPARE(first.target_component, uint8_t(1));
    if (answer == int(MAV_RESULT_ACCEPTED)) {
        // The accepted result brings no new command at once: the same value waits for its
        // refresh time.
        QVERIFY(_fixture.flushLinkWrites());
        // This wait passes real time while the protocol clock stands still. The answer can arrive,
        // but no refresh falls due, so a second command here would mean that the answer itself
        // triggered a send.
        QTest::qWait(50);
        QCOMPARE(_commands->commandCount(MAV_CMD_ACTUATOR_TEST), 1);
        _fixture.clock.advance(ActuatorTesting::ActuatorTest::kRefreshMSecs);
        QVERIFY(_waitCommands(2));
        // A second channel's new value goes out next.
        test->setChannelTo(0, 0.4f);
        test->setChannelTo(1, 0.2f);
        const int sent = _commands->commandCount(MAV_CMD_ACTUATOR_TEST);
        QVERIFY(_waitCommands(sent + 1));
        bool sawSecond = false;
        // The whole record is searched, so the check does not depend on whether a refresh of the
        // first motor was sent after the second motor's command.
        for (const mavlink_command_long_t& c : _commands->commands()) {
            sawSecond = sawSecond || c.param5 == 1102.f;
        }
        QVERIFY(sawSecond);
        // Stopping: a NaN value with a zero time-out goes out.
        test->setActive(false);
        QVERIFY(_fixture.flushLinkWrites());
        // The stop is polled for, as it may go out only after pending traffic. NaN in param1
        // together with a zero time-out is what tells a stop from a drive command.
        QTRY_VERIFY_WITH_TIMEOUT(std::isnan(_commands->commands().last().param1), 30000);
        QCOMPARE(_commands->commands().last().param2, 0.f);
    } else if (answer < 0) {
        // The vehicle's retries run out on the test clock: no message, no failure.
        for (int i = 0; i < 20 && _commands->commandCount(MAV_CMD_ACTUATOR_TEST) < 4; ++i) {
            // Retries are timed by the test clock, so each round advances it by a second, flushes
            // the link and gives the event loop a moment. The loop ends once four sends are
            // recorded, and the bound of 20 rounds keeps it from running forever.
            _fixture.clock.advance(1000);
            QVERIFY(_fixture.flushLinkWrites());
            QTest::qWait(20);
        }
        QVERIFY(_fixture.feedback.messages.isEmpty());
        QVERIFY(!test->hadFailure());
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(test->hadFailure(), 30000);
        QCOMPARE(_fixture.feedback.messages, QStringList{message});
        // Later rejections show nothing more.
        test->setChannelTo(1, 0.3f);
        // A failure does not block sending: the second channel's command still reaches the
        // vehicle. What is suppressed is a repeated message, so the count stays at 1.
        QVERIFY(_waitCommands(2));
        QTest::qWait(50);
        QCOMPARE(_fixture.feedback.messages.count(), 1);
    }
    QCOMPARE(test->hadFailure(), failure);
}

void tst_ActuatorsModel::temporaryRejection()
{
    _commands->answer(MAV_CMD_ACTUATOR_TEST, MAV_RESULT_TEMPORARILY_REJECTED);
    Actuators* actuators = _load();
    QVERIFY(actuators);
    _settle();
    ActuatorTesting::ActuatorTest* test = actuators->actuatorTest();
    test->setActive(true);
    test->setChannelTo(0, 0.4f);
    QVERIFY(_waitCommands(1));
    QTRY_COMPARE_WITH_TIMEOUT(_fixture.feedback.messages.count(), 1, 30000);
    QCOMPARE(_fixture.feedback.messages.first(), QStringLiteral("Actuator test command temporarily rejected"));
    // A temporary rejection shows its message but is not remembered as a failure, unlike the
    // denied and unsupported answers in actuatorTest().
    QVERIFY(!test->hadFailure());
    // Testing stays possible once the vehicle accepts again.
    _commands->answer(MAV_CMD_ACTUATOR_TEST, MAV_RESULT_ACCEPTED);
    test->setChannelTo(0, 0.5f);
    QVERIFY(_waitCommands(2));
    // Its refresh follows, accepted too.
    test->setChannelTo(0, 0.5f);
    // The same value is handed over before the clock moves, so it waits for its refresh time.
    // Advancing by kRefreshMSecs makes it due and gives the third command.
    _fixture.clock.advance(ActuatorTesting::ActuatorTest::kRefreshMSecs);
    QVERIFY(_waitCommands(3));
    QVERIFY(!test->hadFailure());
}

void tst_ActuatorsModel::rebuildStopsDrivenActuators()
{
    _commands->answer(MAV_CMD_ACTUATOR_TEST, MAV_RESULT_ACCEPTED);
    Actuators* actuators = _load();
    QVERIFY(actuators);
    _settle();
    ActuatorTesting::ActuatorTest* test = actuators->actuatorTest();
    test->setActive(true);
    // Index 2 in the test list is motor 3 with function 103, so its commands carry 1103.
    test->setChannelTo(2, 0.3f);
    QVERIFY(_waitCommands(1));
    // A parameter change rebuilds the list while motor 3 is driven: its stop goes out.
    _param(QStringLiteral("PWM_MAIN_TIM0"))->setRawValue(50);
    _settle();
    QVERIFY(_fixture.flushLinkWrites());
    // The rebuild replaces the list entry that was being driven, so the stop must be sent for the
    // old function. Both fields are checked in one condition because the last recorded command
    // could still be the drive command.
    QTRY_VERIFY_WITH_TIMEOUT(std::isnan(_commands->commands().last().param1)
                                 && _commands->commands().last().param5 == 1103.f, 30000);
    QVERIFY(!test->watchdogRunning());
}

void tst_ActuatorsModel::watchdogOnlyWhileDriven()
{
    _commands->ignore(MAV_CMD_ACTUATOR_TEST);
    Actuators* actuators = _load();
    QVERIFY(actuators);
    _settle();
    ActuatorTesting::ActuatorTest* test = actuators->actuatorTest();
    // The watchdog starts with the first driven value and not with setActive(), so an active page
    // with idle sliders keeps no timer running.
    QVERIFY(!test->watchdogRunning());
    test->setActive(true);
    test->setChannelTo(0, 0.4f);
    QVERIFY(test->watchdogRunning());
    // No refresh for more than 100 ms: the watchdog requests the stop and goes quiet.
    for (int i = 0; i < 3; ++i) {
        // The clock moves on while setChannelTo() is not called again, which is what a vanished
        // page looks like to the model. Several separate steps let the timer fire more than once.
        _fixture.clock.advance(ActuatorTesting::ActuatorTest::kWatchdogMSecs);
    }
    QVERIFY(!test->watchdogRunning());
}

void tst_ActuatorsModel::heldSliderIsPaced_data()
{
    QTest::addColumn<QString>("stop");
    // There are three ways for a drive to end: an explicit stopControl(), switching the whole test
    // off, and plain silence caught by the watchdog. All of them must lead to the same single stop
    // command.
    QTest::newRow("slider released to its minimum") << QStringLiteral("minimum");
    QTest::newRow("switch off")                     << QStringLiteral("switch");
    QTest::newRow("page closed")                    << QStringLiteral("page");
}

void tst_ActuatorsModel::heldSliderIsPaced()
{
    QFETCH(QString, stop);
    _commands->answer(MAV_CMD_ACTUATOR_TEST, MAV_RESULT_ACCEPTED);
    Actuators* actuators = _load();
    QVERIFY(actuators);
    _settle();
    ActuatorTesting::ActuatorTest* test = actuators->actuatorTest();
    auto driveCommands = [this]() {
        int count = 0;
        for (const mavlink_command_long_t& c : _commands->commands()) {
            // Drives and stops share the command and the actuator number, so NaN in param1
            // separates them. A stop must also carry a zero time-out to be counted below.
            count += (c.param5 == 1101.f && !std::isnan(c.param1)) ? 1 : 0;
        }
        return count;
    };
    auto stopCommands = [this]() {
        int count = 0;
        for (const mavlink_command_long_t& c : _commands->commands()) {
            count += (c.param5 == 1101.f && std::isnan(c.param1) && c.param2 == 0.f) ? 1 : 0;
        }
        return count;
    };
    // The page's slider: "Rotor 1" held at 46 %, its value handed over every 50 ms, for one
    // second of protocol time; each step leaves the vehicle time to answer (an unpaced test
    // would send again at every answer).
    auto hold = [&](int steps) {
        for (int step = 0; step < steps; ++step) {
            test->setChannelTo(0, 0.46f);
            // The lambda reports failure through its return value, because QVERIFY contains a bare
            // return and cannot be used in a function that returns bool. The caller wraps the call
            // in QVERIFY instead.
            if (!_fixture.flushLinkWrites()) {
                return false;
            }
            QTest::qWait(20);
            _fixture.clock.advance(50);
        }
        return _fixture.flushLinkWrites();
    };
    test->setActive(true);
    // 20 steps of 50 ms make one second of protocol time with the slider held.
    QVERIFY(hold(20));
    QTest::qWait(50);
    const int perSecond = driveCommands();
    const int expected = 1000 / ActuatorTesting::ActuatorTest::kRefreshMSecs;
    // Too many commands mean that sending is not paced by the refresh interval, and too few mean
    // that refreshes are being missed. The margin of 2 allows for the first send and for how the
    // 50 ms steps fall against the interval.
    QVERIFY2(perSecond >= expected - 2 && perSecond <= expected + 2, qPrintable(QString::number(perSecond)));
    QCOMPARE(stopCommands(), 0);
    // Every command keeps the actuator alive for one second on the vehicle.
    QCOMPARE(_commands->commands().last().param2, 1.f);

    if (stop == QLatin1String("minimum")) {
        test->stopControl(0);
    } else if (stop == QLatin1String("switch")) {
        test->setActive(false);
    } else {
        // The page went away: nothing refreshes the channel, the watchdog stops it.
        for (int i = 0; i < 3; ++i) {
            _fixture.clock.advance(ActuatorTesting::ActuatorTest::kWatchdogMSecs);
        }
    }
    QVERIFY(_fixture.flushLinkWrites());
    // Exactly one stop is expected. The count is compared again after another second, which shows
    // that the stop is neither repeated nor followed by a late drive command.
    QTRY_COMPARE_WITH_TIMEOUT(stopCommands(), 1, 30000);
    const int drivesAtStop = driveCommands();
    // A second later nothing more went out for it.
    for (int i = 0; i < 10; ++i) {
        // Ten steps of 100 ms let any refresh or watchdog timer that is still running fire and put
        // its command on the link.
        _fixture.clock.advance(100);
        QVERIFY(_fixture.flushLinkWrites());
    }
    QTest::qWait(50);
    QCOMPARE(driveCommands(), drivesAtStop);
    QCOMPARE(stopCommands(), 1);
    QVERIFY(!test->watchdogRunning());
}

void tst_ActuatorsModel::motorAssignment()
{
    _commands->answer(MAV_CMD_ACTUATOR_TEST, MAV_RESULT_ACCEPTED);
    Actuators* actuators = _load();
    QVERIFY(actuators);
    _settle();
    actuators->selectActuatorOutput(0);
    QVERIFY(actuators->initMotorAssignment());
    // init() assigned all four motors, so the procedure reorders existing assignments, and its
    // message must not announce that motors will be assigned first.
    QVERIFY(!actuators->motorAssignmentMessage().contains(QStringLiteral("No motors are assigned yet.")));
    QSignalSpy active(actuators, &Actuators::motorAssignmentActiveChanged);
    actuators->startMotorAssignment();
    QVERIFY(actuators->motorAssignmentActive());
    // The first spin does not start immediately but after kSpinTimeoutMSecs on the protocol clock.
    _fixture.clock.advance(MotorAssignment::kSpinTimeoutMSecs);
    QVERIFY(_waitCommands(1));
    const mavlink_command_long_t spin = _commands->commands().last();
    // Identification spins gently and briefly: value 0.15 for half a second, beginning with
    // function 101.
    QCOMPARE(spin.param1, 0.15f);
    QCOMPARE(spin.param2, 0.5f);
    QCOMPARE(spin.param5, 1101.f);

    // Clicks on the drawn image at the ringed motors 2, 0, 3, 1.
    auto* provider = GeometryImage::VehicleGeometryImageProvider::instance();
    for (int motor : {2, 0, 3, 1}) {
        // The rings come from the last draw, so the image is drawn again before each click, as the
        // page would do. A click then hits the motor whose ring is looked up by index.
        provider->drawVehicle(_vehicle->id(), QSize(400, 300));
        QPointF centre;
        for (const auto& marker : provider->markers(_vehicle->id())) {
            if (marker.index == motor) {
                centre = marker.position;
            }
        }
        // A null point means that no marker with this index was found, so the motor was not ringed
        // at this step.
        QVERIFY(!centre.isNull());
        actuators->imageClicked(float(centre.x()), float(centre.y()));
    }
    QVERIFY(!actuators->motorAssignmentActive());
    // The n-th click tells which position the motor on channel n really has, so that channel gets
    // 101 plus the clicked index. Clicks at 2, 0, 3, 1 therefore give 103, 101, 104, 102. The
    // fourth click ends the procedure without a separate call.
    QCOMPARE(_param(QStringLiteral("PWM_MAIN_FUNC1"))->rawValue().toInt(), 103);
    QCOMPARE(_param(QStringLiteral("PWM_MAIN_FUNC2"))->rawValue().toInt(), 101);
    QCOMPARE(_param(QStringLiteral("PWM_MAIN_FUNC3"))->rawValue().toInt(), 104);
    QCOMPARE(_param(QStringLiteral("PWM_MAIN_FUNC4"))->rawValue().toInt(), 102);
}

void tst_ActuatorsModel::motorAssignmentRefusals()
{
    Actuators* actuators = _load();
    QVERIFY(actuators);
    _settle();
    // Only two of the four motors assigned.
    _param(QStringLiteral("PWM_MAIN_FUNC3"))->setRawValue(0);
    _param(QStringLiteral("PWM_MAIN_FUNC4"))->setRawValue(0);
    _settle();
    // A partial assignment is refused, since the procedure needs either a complete set to reorder
    // or an empty one to fill. Here 101 and 102 are assigned while 103 and 104 are not.
    QVERIFY(!actuators->initMotorAssignment());
    QCOMPARE(actuators->motorAssignmentMessage(),
             QStringLiteral("Not all motors are assigned yet. Either clear all existing assignments or assign all motors to an output."));
    // None assigned, four channels: all motors go onto the selected output at start.
    _param(QStringLiteral("PWM_MAIN_FUNC1"))->setRawValue(0);
    _param(QStringLiteral("PWM_MAIN_FUNC2"))->setRawValue(0);
    _settle();
    QVERIFY(actuators->initMotorAssignment());
    QVERIFY(actuators->motorAssignmentMessage().contains(QStringLiteral("No motors are assigned yet.")));
    QVERIFY(actuators->motorAssignmentMessage().contains(QStringLiteral("PWM MAIN")));
    actuators->startMotorAssignment();
    for (int i = 1; i <= 4; ++i) {
        // The functions are written as soon as the procedure starts, 101 to 104 on channels 1 to
        // 4, because a motor can be spun only once it sits on an output.
        QCOMPARE(_param(QStringLiteral("PWM_MAIN_FUNC%1").arg(i))->rawValue().toInt(), 100 + i);
    }
    // A rejected spin aborts and clears the highlights.
    _commands->answer(MAV_CMD_ACTUATOR_TEST, MAV_RESULT_DENIED);
    // The spin is requested directly, without waiting for the timer, after the responder was told
    // to deny it. The denial must end the whole procedure and not just this one spin.
    actuators->spinCurrentMotor();
    QVERIFY(_waitCommands(1));
    QTRY_VERIFY_WITH_TIMEOUT(!actuators->motorAssignmentActive(), 30000);
    QCOMPARE(_fixture.feedback.messages.last(), QStringLiteral("Actuator test command failed"));
    for (const ActuatorGeometry& g : GeometryImage::VehicleGeometryImageProvider::instance()->actuators(_vehicle->id())) {
        QVERIFY(!g.renderOptions.highlight);
    }
}

void tst_ActuatorsModel::pageListOffersActuators()
{
    _vehicle->setActuatorsMetadata(QJsonDocument::fromJson(fixture()));
    // The page list runs the model's first parse and puts the actuator page in the motors' place.
    PX4AutoPilotPlugin plugin(_vehicle, nullptr);
    const QVariantList& pages = plugin.vehicleComponents();
    // This test has not called init() on the model itself, so the initialised state shows that
    // building the page list did it.
    QVERIFY(_vehicle->actuators()->isInitialized());
    ActuatorComponent* page = nullptr;
    QStringList names;
    for (const QVariant& entry : pages) {
        auto* component = entry.value<VehicleComponent*>();
        names << component->name();
        page = page ? page : qobject_cast<ActuatorComponent*>(component);
    }
    QVERIFY2(page, qPrintable(names.join(QLatin1Char(','))));
    QVERIFY(!names.contains(QStringLiteral("Motors")));
    QCOMPARE(page->name(), QStringLiteral("Actuators"));
    QCOMPARE(page->setupSource(), QUrl(QStringLiteral("qrc:/qml/ActuatorComponent.qml")));
    QVERIFY(page->requiresSetup());
    // Setup counts as complete while no required function is unset. All four motors are assigned
    // here, and clearing channel 2 below turns the state to false.
    QVERIFY(page->setupComplete());
    QSignalSpy complete(page, &VehicleComponent::setupCompleteChanged);
    _param(QStringLiteral("PWM_MAIN_FUNC2"))->setRawValue(0);
    _settle();
    QVERIFY(complete.count() >= 1);
    // The signal carries the new state as its argument, so listeners need not query the page
    // again.
    QCOMPARE(complete.last().at(0).toBool(), false);
    QVERIFY(!page->setupComplete());
}

void tst_ActuatorsModel::pageListFollowsLateMetadata()
{
    // The list is built before the vehicle's actuator metadata arrives: Motors first, then
    // Actuators in its place, with the list's change announced once.
    PX4AutoPilotPlugin plugin(_vehicle, nullptr);
    // The names are read from the plugin at each call, so the same lambda serves before and after
    // the page has been exchanged.
    auto names = [&plugin]() {
        QStringList list;
        for (const QVariant& entry : plugin.vehicleComponents()) {
            list << entry.value<VehicleComponent*>()->name();
        }
        return list;
    };
    const QStringList before = names();
    const int motors = before.indexOf(QStringLiteral("Motors"));
    // The index must be above 0, which rules out a missing page (-1) as well as one at the very
    // front. It is used again below to find the replacement.
    QVERIFY2(motors > 0, qPrintable(before.join(QLatin1Char(','))));
    QVERIFY(!before.contains(QStringLiteral("Actuators")));
    QSignalSpy changed(&plugin, &AutoPilotPlugin::vehicleComponentsChanged);
    QSignalSpy complete(&plugin, &AutoPilotPlugin::setupCompleteChanged);

    _vehicle->setActuatorsMetadata(QJsonDocument::fromJson(fixture()));
    // The change is announced within setActuatorsMetadata(), before any turn of the event loop, so
    // the new list can be read directly afterwards.
    QCOMPARE(changed.count(), 1);
    QStringList after = before;
    after[motors] = QStringLiteral("Actuators");
    // The whole list is compared, so the exchange must keep the number and order of the other
    // pages and alter just this one entry.
    QCOMPARE(names(), after);
    auto* page = qobject_cast<ActuatorComponent*>(plugin.vehicleComponents().at(motors).value<VehicleComponent*>());
    QVERIFY(page);
    _settle();

    // The new page is followed like the others: an unset motor output makes the setup incomplete.
    plugin.parametersReadyPreChecks();
    QVERIFY(plugin.setupComplete());
    _param(QStringLiteral("PWM_MAIN_FUNC2"))->setRawValue(0);
    _settle();
    // The page and the plugin are checked separately: the plugin's overall state must react to a
    // page that joined the list after it was first built.
    QVERIFY(!page->setupComplete());
    QVERIFY(!plugin.setupComplete());
    QCOMPARE(complete.last().at(0).toBool(), false);

    // Metadata that comes again changes nothing.
    _vehicle->setActuatorsMetadata(QJsonDocument::fromJson(fixture()));
    // The count is still 1, so the actuator page is not exchanged again and pointers to it, such
    // as page above, are not replaced.
    QCOMPARE(changed.count(), 1);
}

QTEST_MAIN(tst_ActuatorsModel)
#include "tst_ActuatorsModel.moc"
