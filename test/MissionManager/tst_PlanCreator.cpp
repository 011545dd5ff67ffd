/*
 * Checks which plan creators a PlanMasterController offers for a vehicle type, and what each one
 * leaves in the plan when it runs. Each test gets a new fixture from init, makes its own
 * controller through _newPlan and then calls start, because the creator list is null until that
 * call. The list tests compare names, order and object identity. The createPlan test fills the
 * plan first, so one run shows both the clearing of old content and the items put in its place.
 * The controller is built from the fixture's toolbox, so cleanup drops it before the fixture.
 */
#include "ComplexMissionItem.h"
#include "GeoFenceController.h"
#include "MissionController.h"
#include "PlanCreator.h"
#include "PlanItemTestSupport.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "RallyPointController.h"
#include "SettingsManager.h"
#include "AppSettings.h"
#include "SimpleMissionItem.h"
#include "StructureScanComplexItem.h"
#include "TakeoffMissionItem.h"
#include "ToolboxTestFixture.h"
#include "VehicleTestFixture.h"
#include "VyrToolbox.h"

#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {
// Passed to the creator as the map center; the items that createPlan puts in the plan beforehand
// are placed around it by distance in metres and azimuth in degrees clockwise from north.
const QGeoCoordinate kMapCenter(47.3977, 8.5456);
}

class TestPlanCreator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Qt Test pairs a slot with its _data slot by name and calls the test once for each row, with
    // init and cleanup around every call. Renaming one of the two breaks the pair.
    void creatorList_data();
    void creatorList();
    void creatorListFollowsVehicleType();
    void noCreatorsInFlyView();
    void createPlan_data();
    void createPlan();

private:
    // Must be called before _creatorNames and _creator, which both dereference _plan without a
    // check.
    void _newPlan(MAV_TYPE vehicleType);
    QStringList _creatorNames() const;
    PlanCreator* _creator(const QString& name) const;

    VehicleTestFixture                      _fixture;
    // Empty between tests. It is declared after the fixture, so even plain member destruction
    // would drop the plan first.
    std::unique_ptr<PlanMasterController>   _plan;
};

void TestPlanCreator::initTestCase()
{
    ToolboxTestFixture::initTestProcess(QStringLiteral("PlanCreatorTest"));
}

void TestPlanCreator::init()
{
    _fixture.setUp();
}

void TestPlanCreator::cleanup()
{
    _plan.reset();
    _fixture.tearDown();
    // Objects released with deleteLater would otherwise wait for an event loop and could live on
    // into the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestPlanCreator::_newPlan(MAV_TYPE vehicleType)
{
    _plan.reset(newPlanForVehicle(_fixture.toolbox(), MAV_AUTOPILOT_PX4, vehicleType));
    // The view has to be chosen before start: noCreatorsInFlyView passes true at this stage and
    // finds no list after starting.
    _plan->setFlyView(false);       // the plan view's plan
}

QStringList TestPlanCreator::_creatorNames() const
{
    QStringList names;
    QmlObjectListModel* creators = _plan->planCreators();
    // A null list ends the loop at once, so the caller gets an empty name list and a readable
    // comparison failure instead of a crash.
    for (int i = 0; creators && i < creators->count(); i++) {
        names.append(creators->value<PlanCreator*>(i)->name());
    }
    return names;
}

// Returns the first entry with exactly this name, or null if there is no list or no match. The
// entry stays owned by the plan, so callers must not delete it.
PlanCreator* TestPlanCreator::_creator(const QString& name) const
{
    QmlObjectListModel* creators = _plan->planCreators();
    for (int i = 0; creators && i < creators->count(); i++) {
        if (creators->value<PlanCreator*>(i)->name() == name) {
            return creators->value<PlanCreator*>(i);
        }
    }
    return nullptr;
}

void TestPlanCreator::creatorList_data()
{
    QTest::addColumn<int>("vehicleType");
    QTest::addColumn<QStringList>("names");

    // The order counts as well as the content, since creatorList compares by position and reads
    // names[1] to names[3] by index.
    const QStringList three { "Blank", "Survey", "Corridor Scan" };
    // The enum is cast because Qt Test requires a value streamed into a row to have exactly the
    // type its column was declared with.
    QTest::newRow("fixed wing") << int(MAV_TYPE_FIXED_WING)                  << three;
    QTest::newRow("multirotor") << int(MAV_TYPE_QUADROTOR)                   << (three + QStringList{ "Structure Scan" });
    QTest::newRow("VTOL")       << int(MAV_TYPE_VTOL_TAILSITTER_QUADROTOR)   << (three + QStringList{ "Structure Scan" });
    QTest::newRow("rover")      << int(MAV_TYPE_GROUND_ROVER)                << (three + QStringList{ "Structure Scan" });
}

void TestPlanCreator::creatorList()
{
    QFETCH(int, vehicleType);
    QFETCH(QStringList, names);

    _newPlan(static_cast<MAV_TYPE>(vehicleType));
    QVERIFY(!_plan->planCreators());
    _plan->start();
    QCOMPARE(_creatorNames(), names);

    // Each creator's name is the key its item kind is inserted by, and its image is a resource.
    const QStringList imageNames { "BlankPlanCreator", "SurveyPlanCreator", "CorridorScanPlanCreator", "StructureScanPlanCreator" };
    // Image names pair with creators by position. The fixed wing row has three names, so the loop
    // stops before the fourth image.
    for (int i = 0; i < names.count(); i++) {
        PlanCreator* creator = _plan->planCreators()->value<PlanCreator*>(i);
        QCOMPARE(creator->parent(), _plan.get());
        QCOMPARE(creator->imageResource(), QStringLiteral("/qmlimages/PlanCreator/%1.png").arg(imageNames[i]));
        // The leading colon turns the path into a Qt resource path, for example
        // ":/qmlimages/PlanCreator/BlankPlanCreator.png", which QFile can look up.
        QVERIFY2(QFile::exists(QLatin1Char(':') + creator->imageResource()), qPrintable(creator->imageResource()));
    }
    // The comparison starts at index 1 because "Blank" inserts no pattern and so has no item name
    // to match.
    QCOMPARE(names[1], MissionController::surveyComplexItemName());
    QCOMPARE(names[2], MissionController::corridorScanComplexItemName());
    if (names.count() > 3) {
        QCOMPARE(names[3], MissionController::structureScanComplexItemName());
    }
}

// Changes the vehicle class while the plan is live. The list object must survive, because the test
// keeps using the pointer taken before the change.
void TestPlanCreator::creatorListFollowsVehicleType()
{
    _newPlan(MAV_TYPE_QUADROTOR);
    _plan->start();
    QmlObjectListModel* creators = _plan->planCreators();
    QCOMPARE(creators->count(), 4);
    // Index 3 is "Structure Scan". The QPointer turns null when that object is destroyed, which
    // tells a deleted entry from one merely taken off the list.
    QPointer<QObject> structureCreator = creators->get(3);

    AppSettings* appSettings = _fixture.toolbox()->settingsManager()->appSettings();
    appSettings->offlineEditingVehicleClass()->setRawValue(int(MAV_TYPE_FIXED_WING));
    QCOMPARE(_plan->planCreators(), creators);      // the same list, one entry fewer
    QCOMPARE(_creatorNames(), (QStringList{ "Blank", "Survey", "Corridor Scan" }));
    // The deletion may be deferred, so the event loop is run until the pointer clears or the macro
    // times out.
    QTRY_VERIFY(structureCreator.isNull());

    // Going from fixed wing to hexarotor brings the fourth entry back; going on to quadrotor must
    // neither add a second one nor drop it.
    appSettings->offlineEditingVehicleClass()->setRawValue(int(MAV_TYPE_HEXAROTOR));
    QCOMPARE(_creatorNames(), (QStringList{ "Blank", "Survey", "Corridor Scan", "Structure Scan" }));
    appSettings->offlineEditingVehicleClass()->setRawValue(int(MAV_TYPE_QUADROTOR));
    QCOMPARE(creators->count(), 4);
}

void TestPlanCreator::noCreatorsInFlyView()
{
    _newPlan(MAV_TYPE_QUADROTOR);
    _plan->setFlyView(true);
    _plan->start();
    QVERIFY(!_plan->planCreators());
}

void TestPlanCreator::createPlan_data()
{
    QTest::addColumn<QString>("creator");
    QTest::addColumn<int>("vehicleType");

    QTest::newRow("blank")                      << "Blank"          << int(MAV_TYPE_QUADROTOR);
    QTest::newRow("structure scan, multirotor") << "Structure Scan" << int(MAV_TYPE_QUADROTOR);
    QTest::newRow("structure scan, VTOL")       << "Structure Scan" << int(MAV_TYPE_VTOL_TAILSITTER_QUADROTOR);
    QTest::newRow("survey, multirotor")         << "Survey"         << int(MAV_TYPE_QUADROTOR);
    QTest::newRow("survey, fixed wing")         << "Survey"         << int(MAV_TYPE_FIXED_WING);
    QTest::newRow("corridor scan, multirotor")  << "Corridor Scan"  << int(MAV_TYPE_QUADROTOR);
    QTest::newRow("corridor scan, fixed wing")  << "Corridor Scan"  << int(MAV_TYPE_FIXED_WING);
}

void TestPlanCreator::createPlan()
{
    QFETCH(QString, creator);
    QFETCH(int, vehicleType);

    _newPlan(static_cast<MAV_TYPE>(vehicleType));
    _plan->start();
    MissionController* missionController = _plan->missionController();

    // A plan holding a mission, a geofence and rally points.
    missionController->insertSimpleMissionItem(kMapCenter.atDistanceAndAzimuth(300, 45), -1);
    // The two points are opposite corners, 500 m north-west and 500 m south-east of the center, so
    // the diagonal is 1000 m.
    _plan->geoFenceController()->addInclusionPolygon(kMapCenter.atDistanceAndAzimuth(500, 315), kMapCenter.atDistanceAndAzimuth(500, 135));
    qobject_cast<RallyPointController*>(_plan->rallyPointController())->addPoint(kMapCenter.atDistanceAndAzimuth(100, 90));
    // Without these two checks the emptiness checks after createPlan could pass on a plan that
    // never held anything.
    QVERIFY(_plan->geoFenceController()->containsItems());
    QVERIFY(_plan->rallyPointController()->containsItems());

    PlanCreator* planCreator = _creator(creator);
    QVERIFY(planCreator);
    planCreator->createPlan(kMapCenter);

    QVERIFY(!_plan->geoFenceController()->containsItems());
    QVERIFY(!_plan->rallyPointController()->containsItems());
    QmlObjectListModel* visualItems = missionController->visualItems();
    if (creator == QLatin1String("Blank")) {
        // The one item left is the settings item, which containsItems does not count as plan
        // content.
        QCOMPARE(visualItems->count(), 1);
        QVERIFY(!_plan->containsItems());
        return;
    }

    // Settings item, takeoff, the pattern, landing; the takeoff is the current item.
    QCOMPARE(visualItems->count(), 4);
    auto* takeoff = qobject_cast<TakeoffMissionItem*>(visualItems->get(1));
    QVERIFY(takeoff);
    QVERIFY(takeoff->isCurrentItem());
    QCOMPARE(missionController->takeoffMissionItem(), takeoff);
    for (int i = 0; i < visualItems->count(); i++) {
        QCOMPARE(visualItems->value<VisualMissionItem*>(i)->isCurrentItem(), i == 1);
    }

    auto* pattern = qobject_cast<ComplexMissionItem*>(visualItems->get(2));
    QVERIFY(pattern);
    QCOMPARE(pattern->patternName(), creator);
    if (creator == MissionController::structureScanComplexItemName()) {
        // The outline is drawn next: the scan waits in its wizard.
        QVERIFY(qobject_cast<StructureScanComplexItem*>(pattern));
        QVERIFY(pattern->wizardMode());
    }

    // Multirotors come home to land; VTOL and fixed-wing vehicles get their landing pattern.
    VisualMissionItem* landing = visualItems->value<VisualMissionItem*>(3);
    // The quadrotor is the only multirotor type in the table. The other branch tells just fixed
    // wing from VTOL, so a row with a further type needs its own case.
    if (vehicleType == MAV_TYPE_QUADROTOR) {
        auto* rtl = qobject_cast<SimpleMissionItem*>(landing);
        QVERIFY(rtl);
        QCOMPARE(int(rtl->command()), int(MAV_CMD_NAV_RETURN_TO_LAUNCH));
    } else {
        auto* landingPattern = qobject_cast<ComplexMissionItem*>(landing);
        QVERIFY(landingPattern);
        QCOMPARE(landingPattern->patternName(), vehicleType == MAV_TYPE_FIXED_WING ? MissionController::fixedWingLandingComplexItemName()
                                                                                 : MissionController::vtolLandingComplexItemName());
    }
    // A pattern can span several sequence numbers, so the landing is checked against its last one:
    // a pattern ending at 9 puts the landing at 10.
    QCOMPARE(landing->sequenceNumber(), pattern->lastSequenceNumber() + 1);
}

QTEST_MAIN(TestPlanCreator)
#include "tst_PlanCreator.moc"
