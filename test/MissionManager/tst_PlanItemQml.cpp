/*
 * Loads the QML editors and map visuals for simple and takeoff mission items in a real engine and
 * checks that they raise no warnings, offer the right altitude modes and carry the takeoff wizard
 * forward. One fixture, type registration and engine serve all tests, while the terrain source,
 * plan and QML objects are renewed for each. Components are made through _create, which collects
 * messages during loading, because QML reports a failed binding as a warning and still returns an
 * object. Teardown goes from the QML objects to the plan and last to the engine and fixture.
 */
#include "MissionItem.h"
#include "PlanItemTestSupport.h"
#include "PlanMasterController.h"
#include "SimpleMissionItem.h"
#include "TakeoffMissionItem.h"
#include "ToolboxTestFixture.h"
#include "VehicleTestFixture.h"
#include "VyrQmlTypes.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QtTest>

#include <memory>

// Lets the enums serve as column types in addColumn and QFETCH. The declarations have to stay at
// global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(MAV_AUTOPILOT)
Q_DECLARE_METATYPE(MAV_TYPE)

namespace {

// A Qt message handler is a plain function without a context argument, so what it collects has to
// live at file scope.
QStringList capturedWarnings;
QtMessageHandler previousHandler = nullptr;

// Collects warnings and critical messages and passes everything except debug output on to the
// handler that was installed before, so the test log still shows them.
void captureWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg) {
        capturedWarnings.append(message);
    }
    if (previousHandler && type != QtDebugMsg) {
        previousHandler(type, context, message);
    }
}

} // namespace

class TestPlanItemQml : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void loadsWithoutWarnings_data();
    void loadsWithoutWarnings();
    void offeredAltitudeModes_data();
    void offeredAltitudeModes();
    void takeoffWizard();

private:
    /// Creates the component with missionItem set; null (and a failure) on errors or warnings.
    QObject* _create(const QString& file, QObject* missionItem);

    VehicleTestFixture                          _fixture;
    std::unique_ptr<QQmlEngine>                 _engine;
    // Set by each test and deleted in cleanup. A test that made a second plan without deleting the
    // first would leak it.
    PlanMasterController*                       _plan = nullptr;
    std::unique_ptr<FakeTerrainAnswerSource>    _terrain;
    // Holds each object that _create built, including those it reported as failed because of
    // warnings.
    QList<QObject*>                             _created;
};

void TestPlanItemQml::initTestCase()
{
    ToolboxTestFixture::initTestProcess(QStringLiteral("PlanItemQmlTest"));
    _fixture.setUp();
    // The types are registered from the fixture's toolbox before any component is loaded, since
    // the QML files are resolved against them.
    vyrRegisterQmlTypes(nullptr, _fixture.toolbox());
    _engine.reset(new QQmlEngine);
    _engine->addImportPath(QStringLiteral("qrc:/qml"));
}

void TestPlanItemQml::cleanupTestCase()
{
    // The engine goes first, while the toolbox given to the type registration still exists.
    _engine.reset();
    _fixture.tearDown();
}

void TestPlanItemQml::init()
{
    _terrain.reset(new FakeTerrainAnswerSource);
}

void TestPlanItemQml::cleanup()
{
    // The QML objects bind to the mission item, so they are destroyed while the plan is still
    // there; the other order could re-evaluate bindings during teardown.
    qDeleteAll(_created);
    _created.clear();
    delete _plan;
    _plan = nullptr;
    _terrain.reset();
}

QObject* TestPlanItemQml::_create(const QString& file, QObject* missionItem)
{
    capturedWarnings.clear();
    previousHandler = qInstallMessageHandler(captureWarnings);
    QQmlComponent component(_engine.get(), QUrl(QStringLiteral("qrc:/qml/") + file));
    // Initial properties are set before the bindings are first evaluated, so the component never
    // passes through a state without its item, unless null is passed on purpose.
    QObject* object = component.createWithInitialProperties({ { QStringLiteral("missionItem"), QVariant::fromValue(missionItem) } });
    // Work that creation left in the event queue runs here, while its warnings are still being
    // captured.
    QCoreApplication::processEvents();
    // Restored before the reports below, so that these do not land in capturedWarnings themselves.
    qInstallMessageHandler(previousHandler);
    if (!object) {
        qWarning() << component.errorString();
        return nullptr;
    }
    // Registered before the warnings are looked at, so an object that fails that check is still
    // deleted in cleanup.
    _created.append(object);
    if (!capturedWarnings.isEmpty()) {
        qWarning() << file << capturedWarnings;
        return nullptr;
    }
    return object;
}

void TestPlanItemQml::loadsWithoutWarnings_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<MAV_TYPE>("vehicleType");
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("takeoff");

    QTest::newRow("editor, waypoint")           << "SimpleItemEditor.qml" << MAV_TYPE_QUADROTOR << int(MAV_CMD_NAV_WAYPOINT) << false;
    QTest::newRow("editor, enumerated params")  << "SimpleItemEditor.qml" << MAV_TYPE_FIXED_WING << int(MAV_CMD_NAV_LOITER_TO_ALT) << false;
    QTest::newRow("editor, land")               << "SimpleItemEditor.qml" << MAV_TYPE_QUADROTOR << int(MAV_CMD_NAV_LAND) << false;
    QTest::newRow("editor, takeoff wizard")     << "SimpleItemEditor.qml" << MAV_TYPE_FIXED_WING << int(MAV_CMD_NAV_TAKEOFF) << true;
    QTest::newRow("map visual, waypoint")       << "SimpleItemMapVisual.qml" << MAV_TYPE_QUADROTOR << int(MAV_CMD_NAV_WAYPOINT) << false;
    QTest::newRow("map visual, loiter circle")  << "SimpleItemMapVisual.qml" << MAV_TYPE_FIXED_WING << int(MAV_CMD_NAV_LOITER_UNLIM) << false;
    QTest::newRow("takeoff visual")             << "TakeoffItemMapVisual.qml" << MAV_TYPE_VTOL_TAILSITTER_QUADROTOR << int(MAV_CMD_NAV_VTOL_TAKEOFF) << true;
}

void TestPlanItemQml::loadsWithoutWarnings()
{
    QFETCH(QString, file);
    QFETCH(MAV_TYPE, vehicleType);
    QFETCH(int, command);
    QFETCH(bool, takeoff);

    _plan = newPlanForVehicle(_fixture.toolbox(), MAV_AUTOPILOT_PX4, vehicleType);
    SimpleMissionItem* item = nullptr;
    if (takeoff) {
        // A plain item plays the settings item here; the takeoff item needs one to hold its launch
        // position.
        auto* settingsItem = new SimpleMissionItem(_plan, false, false);
        item = new TakeoffMissionItem(static_cast<MAV_CMD>(command), _plan, false, settingsItem);
    } else {
        item = new SimpleMissionItem(_plan, false, false);
        item->setCoordinate(QGeoCoordinate(47, 8));
        item->setCommand(command);
        item->setIsCurrentItem(true);
    }

    QObject* object = _create(file, item);
    QVERIFY(object);
    // Changing the item afterwards re-evaluates the bindings without complaint.
    capturedWarnings.clear();
    // The handler is installed by hand because _create has already put the previous one back.
    // Events are processed before it is removed, so delayed binding updates count too.
    previousHandler = qInstallMessageHandler(captureWarnings);
    item->setRawEdit(true);
    item->setCoordinate(QGeoCoordinate(47.1, 8.1));
    item->setWizardMode(false);
    QCoreApplication::processEvents();
    qInstallMessageHandler(previousHandler);
    QVERIFY2(capturedWarnings.isEmpty(), qPrintable(capturedWarnings.join('\n')));

    // Without an item the component still loads cleanly.
    QVERIFY(_create(file, nullptr));
}

void TestPlanItemQml::offeredAltitudeModes_data()
{
    QTest::addColumn<MAV_AUTOPILOT>("firmware");
    QTest::addColumn<int>("command");
    QTest::addColumn<QList<int>>("modes");

    // PX4 does not follow a terrain frame; ArduPilot does.
    QTest::newRow("PX4 waypoint")           << MAV_AUTOPILOT_PX4 << int(MAV_CMD_NAV_WAYPOINT) << QList<int>{ 1, 2, 3 };
    // Against the PX4 row only mode 4 is added; the altitude-only row below lacks mode 3.
    QTest::newRow("ArduPilot waypoint")     << MAV_AUTOPILOT_ARDUPILOTMEGA << int(MAV_CMD_NAV_WAYPOINT) << QList<int>{ 1, 2, 3, 4 };
    // An altitude-only command can never get terrain data: no calculated mode.
    QTest::newRow("ArduPilot change alt")   << MAV_AUTOPILOT_ARDUPILOTMEGA << int(MAV_CMD_NAV_CONTINUE_AND_CHANGE_ALT) << QList<int>{ 1, 2, 4 };
}

void TestPlanItemQml::offeredAltitudeModes()
{
    QFETCH(MAV_AUTOPILOT, firmware);
    QFETCH(int, command);
    QFETCH(QList<int>, modes);

    _plan = newPlanForVehicle(_fixture.toolbox(), firmware, MAV_TYPE_QUADROTOR);
    auto* item = new SimpleMissionItem(_plan, false, false);
    item->setCoordinate(QGeoCoordinate(47, 8));
    item->setCommand(command);
    QObject* editor = _create(QStringLiteral("SimpleItemEditor.qml"), item);
    QVERIFY(editor);

    QList<int> offered;
    // The property arrives as a list of variants. It is turned into ints and compared in order, so
    // a reordered menu fails as well.
    for (const QVariant& mode : QQmlProperty::read(editor, QStringLiteral("offeredAltitudeModes")).toList()) {
        offered.append(mode.toInt());
    }
    QCOMPARE(offered, modes);
}

// The editor and the map visual share nothing but the takeoff item, so a click in one that changes
// the text of the other proves that the state travels through the item.
void TestPlanItemQml::takeoffWizard()
{
    _plan = newPlanForVehicle(_fixture.toolbox(), MAV_AUTOPILOT_PX4, MAV_TYPE_FIXED_WING);
    auto* settingsItem = new SimpleMissionItem(_plan, false, false);
    auto* takeoff = new TakeoffMissionItem(MAV_CMD_NAV_TAKEOFF, _plan, false, settingsItem);
    QVERIFY(takeoff->wizardMode());
    QVERIFY(!takeoff->launchTakeoffAtSameLocation());

    QObject* editor = _create(QStringLiteral("SimpleItemEditor.qml"), takeoff);
    QObject* visual = _create(QStringLiteral("TakeoffItemMapVisual.qml"), takeoff);
    QVERIFY(editor);
    QVERIFY(visual);
    QCOMPARE(QQmlProperty::read(editor, QStringLiteral("wizardText")).toString(),
             QStringLiteral("Click in map to set planned Launch location."));

    // A click on the map sets the launch point, rounded to 8 decimals; a fixed wing stays in the
    // wizard to place its climb-out direction.
    const QGeoCoordinate clicked(47.123456789123, 8.987654321987, 412.123456789);
    // A QML function with untyped parameters takes QVariant arguments, so the coordinate is
    // wrapped. The call returns false if no such function exists.
    QVERIFY(QMetaObject::invokeMethod(visual, "mapClicked", Q_ARG(QVariant, QVariant::fromValue(clicked))));
    // (The stand-in settings item keeps latitude and longitude only.)
    QCOMPARE(takeoff->launchCoordinate().latitude(), 47.12345679);
    // 8.987654321987 rounds down to 8.98765432, while the latitude 47.123456789123 rounds up to
    // 47.12345679, so cutting off digits would fail.
    QCOMPARE(takeoff->launchCoordinate().longitude(), 8.98765432);
    QVERIFY(takeoff->wizardMode());
    QCOMPARE(QQmlProperty::read(editor, QStringLiteral("wizardText")).toString(),
             QStringLiteral("Move 'T' Takeoff to the climbout location. "));
    // The takeoff point went 50 / tan(30 degrees) north of the launch point.
    QVERIFY(qAbs(takeoff->launchCoordinate().distanceTo(takeoff->coordinate()) - 86.6025) < 0.01);
}

QTEST_MAIN(TestPlanItemQml)
#include "tst_PlanItemQml.moc"
