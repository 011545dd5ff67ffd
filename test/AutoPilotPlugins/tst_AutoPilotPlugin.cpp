/*
 * Checks how a plugin's completion state follows its pages, and how often the user is told about
 * an incomplete one. The scripted vehicle starts with CAL_ACC at 0 and CAL_GYRO at 1, so a page on
 * the first begins incomplete and a page on the second complete. Later changes are made on the
 * vehicle's side and sent over the link, so they pass through the Fact to the page and from there
 * to the plugin. The fixture's feedback object records the messages and view requests that result.
 */
#include "AutoPilotPlugin.h"
#include "Fact.h"
#include "GenericAutoPilotPlugin.h"
#include "MockParamServer.h"
#include "MockVehiclePeer.h"
#include "ParameterManager.h"
#include "PlanTestVehicle.h"
#include "Vehicle.h"
#include "VehicleComponent.h"
#include "VehicleTestFixture.h"

#include <QtTest>

#include <memory>

// The setup framework against a scripted vehicle: the plugin's completion bookkeeping, its one
// message and setup-view request, and pages that follow their trigger parameters.
namespace {

/// A page that is set up once its parameter is not 0.
class TestPage : public VehicleComponent
{
    Q_OBJECT

public:
    TestPage(Vehicle* vehicle, AutoPilotPlugin* autopilot, const QString& parameter, const QStringList& triggers)
        : VehicleComponent(vehicle, autopilot, autopilot)
        , _parameter(parameter)
        , _triggers(triggers)
    {
    }

    QString     name() const override               { return _parameter; }
    QString     description() const override        { return QString(); }
    QString     iconResource() const override       { return QString(); }
    bool        requiresSetup() const override      { return true; }
    // Reads the parameter afresh on each call, so no state is kept here. A parameter the vehicle
    // lacks counts as not set up, and testing for it first keeps getParameter from being asked for
    // it. The page needs a vehicle by the time this is called.
    bool        setupComplete() const override
    {
        ParameterManager* parameters = _vehicle->parameterManager();
        return parameters->parameterExists(-1, _parameter) && parameters->getParameter(-1, _parameter)->rawValue().toInt() != 0;
    }
    QUrl        setupSource() const override        { return QUrl(QStringLiteral("qrc:/qml/MotorComponent.qml")); }
    QUrl        summaryQmlSource() const override   { return QUrl(); }
    QStringList triggerParameterNames() const override { return _triggers; }

private:
    QString     _parameter;
    QStringList _triggers;
};

/// A plugin with one page per parameter name, built on the first call, as real plugins do.
class TestPlugin : public AutoPilotPlugin
{
    Q_OBJECT

public:
    TestPlugin(Vehicle* vehicle, const QList<QStringList>& pages)
        : AutoPilotPlugin(vehicle, nullptr)
        , _pages(pages)
    {
    }

    const QVariantList& vehicleComponents() override
    {
        // The empty list doubles as the "not built yet" mark, so later calls return the same page
        // objects.
        if (_components.isEmpty()) {
            for (const QStringList& page : qAsConst(_pages)) {
                // The first entry is the page's parameter and the rest are its triggers: {CAL_ACC,
                // NO_SUCH_PARAM, CAL_ACC} gives a page on CAL_ACC with two triggers. An inner list
                // must therefore not be empty.
                auto* component = new TestPage(_vehicle, this, page.first(), page.mid(1));
                // Called on the finished object, because a base class constructor could not reach
                // the triggerParameterNames() override.
                component->connectTriggerParameters();
                _components.append(QVariant::fromValue(component));
            }
        }
        return _components;
    }
    QString prerequisiteSetup(VehicleComponent*) const override { return QString(); }

private:
    QList<QStringList> _pages;
    QVariantList       _components;
};

} // namespace

class tst_AutoPilotPlugin : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void genericPluginIsComplete();
    void incompletePageWarnsOnce_data();
    void incompletePageWarnsOnce();
    void pageWithoutVehicle();

private:
    Vehicle* _connect(MAV_AUTOPILOT autopilot);
    void     _vehicleChanges(const QString& name, int value);

    // Declared before the vehicle that is built on it: members are destroyed in reverse order, so
    // the vehicle goes first.
    VehicleTestFixture               _fixture;
    std::unique_ptr<PlanTestVehicle> _scripted;
};

void tst_AutoPilotPlugin::init()
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    _fixture.setUp();
}

void tst_AutoPilotPlugin::cleanup()
{
    // The vehicle was built on the fixture and its clock, so it has to go before they are torn
    // down.
    _scripted.reset();
    _fixture.tearDown();
}

Vehicle* tst_AutoPilotPlugin::_connect(MAV_AUTOPILOT autopilot)
{
    _scripted.reset(new PlanTestVehicle(_fixture, _fixture.clock, autopilot));
    _scripted->params()->addParam(QStringLiteral("CAL_ACC"), MAV_PARAM_TYPE_INT32, 0);
    _scripted->params()->addParam(QStringLiteral("CAL_GYRO"), MAV_PARAM_TYPE_INT32, 1);
    Vehicle* vehicle = _scripted->connect();
    // Missing parameters give the same null as a failed connection, so the caller's one check
    // covers both.
    if (vehicle && !vehicle->parameterManager()->parametersReady()) {
        return nullptr;
    }
    return vehicle;
}

// Plays a change made on the vehicle and returns once the Fact has received it. A failed check
// leaves only this helper: the test is marked as failed, but the caller runs on.
void tst_AutoPilotPlugin::_vehicleChanges(const QString& name, int value)
{
    Fact* fact = _scripted->vehicle()->parameterManager()->getParameter(-1, name);
    // Created before sending so that the update cannot be missed. It watches for updates rather
    // than changes, because one caller sends CAL_GYRO with the value 1 it already has.
    QSignalSpy updated(fact, &Fact::vehicleUpdated);
    _scripted->params()->setParamValue(name, value);
    _scripted->params()->sendParam(_scripted->params()->indexOf(name));
    QVERIFY(updated.wait(30000));
    QCOMPARE(fact->rawValue().toInt(), value);
}

void tst_AutoPilotPlugin::genericPluginIsComplete()
{
    Vehicle* vehicle = _connect(MAV_AUTOPILOT_GENERIC);
    QVERIFY(vehicle);
    auto* plugin = qobject_cast<GenericAutoPilotPlugin*>(vehicle->autopilotPlugin());
    QVERIFY(plugin);
    QCOMPARE(plugin->parent(), static_cast<QObject*>(vehicle));
    QVERIFY(plugin->vehicleComponents().isEmpty());
    QVERIFY(plugin->setupComplete());
    QCOMPARE(plugin->prerequisiteSetup(nullptr), QString());
    QVERIFY(_fixture.feedback.messages.isEmpty());
    QCOMPARE(_fixture.feedback.setupViewRequests, 0);
}

void tst_AutoPilotPlugin::incompletePageWarnsOnce_data()
{
    QTest::addColumn<QList<QStringList>>("pages");
    QTest::addColumn<bool>("complete");

    // Each page: its parameter, then its trigger parameters.
    QTest::newRow("all pages complete")
        << QList<QStringList>{{QStringLiteral("CAL_GYRO"), QStringLiteral("CAL_GYRO")}} << true;
    // The unknown trigger stands before CAL_ACC to show that it does not keep the later one from
    // being connected.
    QTest::newRow("one page incomplete")
        << QList<QStringList>{{QStringLiteral("CAL_GYRO"), QStringLiteral("CAL_GYRO")},
                              {QStringLiteral("CAL_ACC"), QStringLiteral("NO_SUCH_PARAM"), QStringLiteral("CAL_ACC")}}
        << false;
}

void tst_AutoPilotPlugin::incompletePageWarnsOnce()
{
    QFETCH(QList<QStringList>, pages);
    QFETCH(bool, complete);

    Vehicle* vehicle = _connect(MAV_AUTOPILOT_GENERIC);
    QVERIFY(vehicle);
    // Drops whatever connecting reported, so the counts below belong to this plugin alone.
    _fixture.feedback.clear();

    TestPlugin plugin(vehicle, pages);
    // Holds for both rows: even with complete pages, the plugin is not complete before its
    // pre-checks have run.
    QVERIFY(!plugin.setupComplete());
    QSignalSpy completeSpy(&plugin, &AutoPilotPlugin::setupCompleteChanged);
    plugin.parametersReadyPreChecks();

    QCOMPARE(plugin.vehicleComponents().count(), pages.count());
    QCOMPARE(plugin.setupComplete(), complete);
    QCOMPARE(completeSpy.count(), complete ? 1 : 0);
    if (complete) {
        QVERIFY(_fixture.feedback.messages.isEmpty());
        QCOMPARE(_fixture.feedback.setupViewRequests, 0);
        return;
    }
    QCOMPARE(_fixture.feedback.messages, QStringList{QString::fromLatin1(AutoPilotPlugin::setupRequiredMessage)});
    QCOMPARE(_fixture.feedback.setupViewRequests, 1);

    // A parameter that no page follows changes nothing.
    _vehicleChanges(QStringLiteral("CAL_GYRO"), 1);
    // The CAL_GYRO page was complete and stays so at 1, while the CAL_ACC page still holds the
    // plugin back.
    QVERIFY(!plugin.setupComplete());

    // The vehicle reports the page's trigger parameter set: the page and the plugin complete,
    // and nobody is told again.
    _vehicleChanges(QStringLiteral("CAL_ACC"), 1);
    QVERIFY(plugin.setupComplete());
    QCOMPARE(completeSpy.count(), 1);
    QCOMPARE(completeSpy.first().first().toBool(), true);
    QCOMPARE(_fixture.feedback.messages.count(), 1);
    QCOMPARE(_fixture.feedback.setupViewRequests, 1);

    // And back: the plugin follows the page both ways.
    _vehicleChanges(QStringLiteral("CAL_ACC"), 0);
    QVERIFY(!plugin.setupComplete());
    // One signal for each direction, while the message count stays at 1: falling back to
    // incomplete does not warn again.
    QCOMPARE(completeSpy.count(), 2);
    QCOMPARE(_fixture.feedback.messages.count(), 1);
}

void tst_AutoPilotPlugin::pageWithoutVehicle()
{
    TestPlugin plugin(nullptr, {});
    // Has to be registered before the page is constructed, and the test fails if the warning does
    // not come.
    QTest::ignoreMessage(QtWarningMsg, "Internal error");
    TestPage page(nullptr, &plugin, QStringLiteral("X"), {});
    QCOMPARE(page.name(), QStringLiteral("X"));
    // Without a vehicle there is nothing to follow.
    page.connectTriggerParameters();
    QVERIFY(plugin.vehicleComponents().isEmpty());
}

QTEST_MAIN(tst_AutoPilotPlugin)
#include "tst_AutoPilotPlugin.moc"
