/*
 * Runs the rally point controller through a plan master, first on plan JSON and local edits, then
 * against a mock mission server that plays the vehicle. Points enter by load, addPoint or a
 * vehicle read, and leave by save, sendToVehicle or removal; the tests follow the point list, the
 * current point and the dirty flag along each path. Tests that need a vehicle call connectVehicle
 * first and then drive the protocol with runUntil on a manual time source. The controller and the
 * vehicle's RallyPointManager hold separate point lists, and several tests depend on that
 * difference.
 */
#include "AppSettings.h"
#include "MockMissionServer.h"
#include "MultiVehicleManager.h"
#include "PlanMasterController.h"
#include "PlanTestVehicle.h"
#include "ProtocolTimer.h"
#include "RallyPoint.h"
#include "RallyPointController.h"
#include "RallyPointManager.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"
#include "VyrMAVLink.h"
#include "VyrToolbox.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

using Item = MockMissionServer::Item;

// Text that does not parse gives an empty object, so a typo in a test's JSON shows up as missing
// keys and not as a parse error.
QJsonObject parse(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}

// Each point is latitude, longitude, altitude. saveRoundTrip compares saved output with this text
// once parsed, so the version and the layout must match what save writes.
const QByteArray kTwoPoints = R"({"version": 2, "points": [[47.1, 8.5, 30], [47.2, 8.6, 40]]})";

// Latitude and longitude travel as integers in units of 1e-7 degree: 47.1 becomes 471000000.
// Rounding matters because a product that lands just below the whole number would lose a unit if
// truncated. Even 180 degrees gives 1800000000, which fits in int32_t. The command can be
// overridden to put a foreign item in the rally list.
Item rallyItem(uint16_t seq, double latitude, double longitude, float altitude, uint16_t command = MAV_CMD_NAV_RALLY_POINT)
{
    return MockMissionServer::makeItem(MAV_MISSION_TYPE_RALLY, seq, command, MAV_FRAME_GLOBAL_RELATIVE_ALT_INT, 0, 0, 0, 0,
                                       int32_t(std::lround(latitude * 1e7)), int32_t(std::lround(longitude * 1e7)), altitude);
}

} // namespace

class TestRallyPointController : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void loadSection_data();
    void loadSection();
    void saveRoundTrip();
    void firstPointAltitude_data();
    void firstPointAltitude();
    void removePointRules();
    void editsMarkDirty();

    void upload_data();
    void upload();
    void refusedUploadStaysDirty();
    void downloadSkipsOtherItems();
    void unrequestedReadKeepsPlan();
    void removeAllFromVehicle();

private:
    bool connectVehicle(const QList<Item>& rallyItems = {});
    // The cast is unchecked and _master must exist, so this is valid only between init and
    // cleanup. Fetch the controller anew in each test, since init builds a new master every time.
    RallyPointController* rally() const { return static_cast<RallyPointController*>(_master->rallyPointController()); }

    // The plan and the master are declared after the fixture and the time source they use, so
    // destruction in reverse order would also drop them first.
    VehicleTestFixture                      _fixture;
    ManualProtocolTimeSource               _time;
    std::unique_ptr<PlanTestVehicle>        _plan;
    std::unique_ptr<PlanMasterController>   _master;
    Vehicle*                                _vehicle = nullptr;
};

// Runs before every test and every data row, so no points, dirty flag or vehicle carry over. The
// manual time source is installed before the master is created, so nothing the master builds can
// pick up another clock.
void TestRallyPointController::init()
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    _fixture.setUp();
    ProtocolTimeSource::setInstance(&_time);
    _master = std::make_unique<PlanMasterController>(_fixture.toolbox());
    // The tests exercise the plan view, where a read that was not asked for must not overwrite
    // points being edited.
    _master->setFlyView(false);
}

// Tears down in the reverse order of use: the master was built from the fixture's toolbox and the
// plan holds the fixture and the clock, so both go before tearDown. The time source is unset last.
void TestRallyPointController::cleanup()
{
    _master.reset();
    _plan.reset();
    _vehicle = nullptr;
    _fixture.tearDown();
    ProtocolTimeSource::setInstance(nullptr);
    // Objects released with deleteLater wait for an event loop, and none is running here; flushing
    // them now keeps them from outliving this test and reaching into the next one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Fills the server before connecting, so that the first read already finds the items; upload
// relies on this when it expects the manager to hold the old point. The wait of up to 5 seconds
// lets the vehicle become the active one before the master starts. A false return means the master
// was not started, so callers wrap the call in QVERIFY.
bool TestRallyPointController::connectVehicle(const QList<Item>& rallyItems)
{
    _plan = std::make_unique<PlanTestVehicle>(_fixture, _time);
    _plan->server()->setItems(MAV_MISSION_TYPE_RALLY, rallyItems);
    _vehicle = _plan->connect();
    if (!_vehicle || !QTest::qWaitFor([this] { return _fixture.manager()->activeVehicle() == _vehicle; }, 5000)) {
        return false;
    }
    _master->start();
    return true;
}

// The last column is the point count after the load. loadSection adds one point beforehand, so a
// failed row expects 1, the old point still there, and a successful row expects the count from the
// JSON.
void TestRallyPointController::loadSection_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("points");

    QTest::newRow("two points")     << kTwoPoints << true << QString() << 2;
    QTest::newRow("no points")      << QByteArray(R"({"version": 2, "points": []})") << true << QString() << 0;
    // The first format loads as no points (and the user is told).
    QTest::newRow("version 1")      << QByteArray(R"({"version": 1, "points": [[1, 2, 3]]})") << true << QString() << 0;
    QTest::newRow("version 3")      << QByteArray(R"({"version": 3, "points": []})") << false
                                    << "Rally Points supports version 2" << 1;
    QTest::newRow("no version")     << QByteArray(R"({"points": []})") << false
                                    << "The following required keys are missing: version" << 1;
    QTest::newRow("no points key")  << QByteArray(R"({"version": 2})") << false
                                    << "The following required keys are missing: points" << 1;
    QTest::newRow("points object")  << QByteArray(R"({"version": 2, "points": {}})") << false
                                    << "Incorrect value type - key:type:expected points:object:array" << 1;
    QTest::newRow("2D point")       << QByteArray(R"({"version": 2, "points": [[1, 2]]})") << false
                                    << "Rally: Coordinate array must contain 3 values" << 1;
    // A point that would go out as "no value", or fly elsewhere, is a load error.
    QTest::newRow("latitude 200")   << QByteArray(R"({"version": 2, "points": [[47, 8, 30], [200, 8, 30]]})") << false
                                    << "Rally: point 2 is not a valid latitude, longitude and altitude" << 1;
    QTest::newRow("longitude null") << QByteArray(R"({"version": 2, "points": [[47, null, 30]]})") << false
                                    << "Rally: point 1 is not a valid latitude, longitude and altitude" << 1;
    // 1e308 is a finite double but far above the float maximum of about 3.4e38, and the altitude
    // of a mission item is a float.
    QTest::newRow("altitude 1e308") << QByteArray(R"({"version": 2, "points": [[47, 8, 1e308]]})") << false
                                    << "Rally: point 1 is not a valid latitude, longitude and altitude" << 1;
    QByteArray many = R"({"version": 2, "points": [)";
    // The inclusive bound writes one point more than the limit: with maxPointCount at 1000, i runs
    // from 0 to 1000 and gives 1001 points.
    for (int i = 0; i <= RallyPointController::maxPointCount; i++) {
        many += (i ? "," : "") + QByteArray("[47, 8, 30]");
    }
    many += "]}";
    QTest::newRow("over the cap")   << many << false
                                    << "Rally: the plan has 1001 rally points; at most 1000 are read" << 1;
}

void TestRallyPointController::loadSection()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, loaded);
    QFETCH(QString, error);
    QFETCH(int, points);

    RallyPointController* controller = rally();
    controller->addPoint(QGeoCoordinate(10, 20, 0));
    // Read back instead of reusing the literal, because addPoint replaces the altitude it is
    // given.
    const QGeoCoordinate before = controller->points()->value<RallyPoint*>(0)->coordinate();
    // Clears the dirty flag that addPoint raised; otherwise the checks after the load could not
    // tell its effect from the setup's.
    controller->setDirty(false);
    _fixture.feedback.clear();

    QString errorString;
    QCOMPARE(controller->load(parse(json), errorString), loaded);
    // For the wrong-type row only the presence of a message is checked, not its text.
    if (!loaded && error.startsWith(QLatin1String("Incorrect"))) {
        QVERIFY2(!errorString.isEmpty(), "a key-type message");
    } else {
        QCOMPARE(errorString, error);
    }
    QCOMPARE(controller->points()->count(), points);
    QCOMPARE(controller->containsItems(), points > 0);
    // The cast to QByteArray makes this a comparison of text and not of two char pointers.
    const bool version1 = QTest::currentDataTag() == QByteArray("version 1");
    QCOMPARE(_fixture.feedback.messages.count(), version1 ? 1 : 0);
    if (!loaded) {
        // A failing section leaves the plan's points as they were.
        QCOMPARE(controller->points()->value<RallyPoint*>(0)->coordinate(), before);
        QVERIFY(!controller->dirty());
    } else if (version1) {
        // An old-format section loads as empty yet marks the plan dirty, since what is now in the
        // plan differs from what was in the file.
        QVERIFY(controller->dirty());
        QCOMPARE(controller->currentRallyPoint(), nullptr);
    } else {
        QVERIFY(!controller->dirty());
        // After a good load the first point is current, or none when the section is empty.
        QCOMPARE(controller->currentRallyPoint(), points ? controller->points()->get(0) : nullptr);
    }
}

void TestRallyPointController::saveRoundTrip()
{
    RallyPointController* controller = rally();
    QJsonObject saved;
    // An empty plan still writes the version and an empty array, both of which load requires.
    controller->save(saved);
    QCOMPARE(saved, parse(R"({"version": 2, "points": []})"));

    QString errorString;
    QVERIFY2(controller->load(parse(kTwoPoints), errorString), qPrintable(errorString));
    QCOMPARE(controller->coordinates(), (QList<QGeoCoordinate>{ QGeoCoordinate(47.1, 8.5, 30), QGeoCoordinate(47.2, 8.6, 40) }));
    saved = QJsonObject();
    controller->save(saved);
    QCOMPARE(saved, parse(kTwoPoints));
}

// The first point starts at the plan's default altitude, whatever the vehicle (0 m above home
// would take a multirotor to the ground); the later ones at the last point's.
void TestRallyPointController::firstPointAltitude_data()
{
    QTest::addColumn<int>("vehicleClass");
    QTest::addColumn<double>("altitude");

    QTest::newRow("multirotor") << int(VyrMAVLink::MultiRotor) << 50.0;
    QTest::newRow("fixed wing") << int(VyrMAVLink::FixedWing)  << 50.0;
}

void TestRallyPointController::firstPointAltitude()
{
    QFETCH(int, vehicleClass);
    QFETCH(double, altitude);

    // No vehicle is connected, so the class comes from the offline editing setting. Both rows
    // expect the same altitude, which shows that the class has no influence.
    AppSettings* appSettings = _fixture.toolbox()->settingsManager()->appSettings();
    appSettings->offlineEditingVehicleClass()->setRawValue(vehicleClass);
    // The expected 50 in the data rows is this default; checking it first separates a changed
    // setting from a change in addPoint.
    QCOMPARE(appSettings->defaultMissionItemAltitude()->rawValue().toDouble(), 50.0);

    RallyPointController* controller = rally();
    QSignalSpy currentChanged(controller, &RallyPointController::currentRallyPointChanged);
    // The 999 is dropped in favour of the default, so the point ends up at 50.
    controller->addPoint(QGeoCoordinate(47.1, 8.5, 999));
    QCOMPARE(controller->coordinates().first().altitude(), altitude);
    QVERIFY(controller->dirty());
    QCOMPARE(controller->currentRallyPoint(), controller->points()->get(0));

    // Later points take the last point's altitude, whatever the click carried.
    controller->points()->value<RallyPoint*>(0)->setCoordinate(QGeoCoordinate(47.1, 8.5, 77));
    // The first point was just moved to 77, so the new one gets 77 and not the 5 passed in, nor
    // the default 50.
    controller->addPoint(QGeoCoordinate(47.2, 8.6, 5));
    QCOMPARE(controller->coordinates().last(), QGeoCoordinate(47.2, 8.6, 77));
    QCOMPARE(controller->currentRallyPoint(), controller->points()->get(1));
    // One change for each added point; moving the first point in between does not count as a
    // change of current point.
    QCOMPARE(currentChanged.count(), 2);
}

void TestRallyPointController::removePointRules()
{
    RallyPointController* controller = rally();
    QString errorString;
    QVERIFY(controller->load(parse(R"({"version": 2, "points": [[1, 1, 1], [2, 2, 2], [3, 3, 3], [4, 4, 4]]})"), errorString));
    // Held by pointer because its index shifts as other points go: it starts at 2 and ends at 0.
    QObject* third = controller->points()->get(2);
    QVERIFY(!controller->dirty());

    // With points 1 to 4, removing index 1 leaves 1, 3, 4. The point that moves into the freed
    // slot, here the third, becomes current.
    controller->removePoint(controller->points()->get(1));
    QCOMPARE(controller->points()->count(), 3);
    QCOMPARE(controller->currentRallyPoint(), third);
    QVERIFY(controller->dirty());

    // Removing the last entry leaves no point in its slot, so the new last point becomes current,
    // which is the third again.
    controller->removePoint(controller->points()->get(2));
    QCOMPARE(controller->currentRallyPoint(), third);
    QCOMPARE(controller->coordinates(), (QList<QGeoCoordinate>{ QGeoCoordinate(1, 1, 1), QGeoCoordinate(3, 3, 3) }));

    // A point that is not in the list: the last point becomes current, nothing is removed.
    RallyPoint stranger(QGeoCoordinate(9, 9, 9));
    // Makes the first point current, so that the move to the last one below can be seen.
    controller->setCurrentRallyPoint(controller->points()->get(0));
    controller->setDirty(false);
    controller->removePoint(&stranger);
    QCOMPARE(controller->points()->count(), 2);
    QCOMPARE(controller->currentRallyPoint(), third);
    QVERIFY(!controller->dirty());

    // Index 0 twice: the first call shifts the remaining point down, and the second empties the
    // list and leaves no current point.
    controller->removePoint(controller->points()->get(0));
    controller->removePoint(controller->points()->get(0));
    QCOMPARE(controller->currentRallyPoint(), nullptr);
    QVERIFY(!controller->containsItems());
}

void TestRallyPointController::editsMarkDirty()
{
    RallyPointController* controller = rally();
    QString errorString;
    QVERIFY(controller->load(parse(kTwoPoints), errorString));
    auto* point = controller->points()->value<RallyPoint*>(1);

    // Dragging.
    point->setCoordinate(QGeoCoordinate(47.3, 8.7, 40));
    QVERIFY(controller->dirty());

    // Editing a fact in the item editor.
    controller->setDirty(false);
    // Index 2 is the relative altitude. A RallyPoint does not raise its own dirty flag for a fact
    // edit, so the controller cannot rely on that flag alone to notice this change.
    point->textFieldFacts().at(2).value<Fact*>()->setRawValue(12.5);
    QVERIFY(controller->dirty());
    QCOMPARE(controller->coordinates().at(1), QGeoCoordinate(47.3, 8.7, 12.5));
}

void TestRallyPointController::upload_data()
{
    QTest::addColumn<int>("result");

    QTest::newRow("accepted") << int(MAV_MISSION_ACCEPTED);
    QTest::newRow("refused")  << int(MAV_MISSION_ERROR);
}

// The vehicle starts with a point of its own at 46.9, 7.4 and the plan holds two others, so the
// final checks can tell which list the manager ended up with.
void TestRallyPointController::upload()
{
    QFETCH(int, result);

    QVERIFY(connectVehicle({ rallyItem(0, 46.9, 7.4, 12) }));
    RallyPointController* controller = rally();
    QVERIFY(controller->supported());
    QString errorString;
    QVERIFY(controller->load(parse(kTwoPoints), errorString));
    // A load leaves the plan clean; without this the accepted row would find dirty false whether
    // or not the upload had cleared it.
    controller->setDirty(true);

    _plan->server()->setUploadResult(MAV_MISSION_RESULT(result));
    QSignalSpy sendComplete(_vehicle->rallyPointManager(), &RallyPointManager::sendComplete);
    controller->sendToVehicle();
    QVERIFY(controller->syncInProgress());
    // The transfer advances only while runUntil drives it, so the sync flag above can be checked
    // before anything has been answered.
    QVERIFY(_plan->runUntil([&] { return sendComplete.count() == 1; }));

    const bool accepted = result == MAV_MISSION_ACCEPTED;
    // The signal's argument is true on error, hence the negation.
    QCOMPARE(sendComplete.first().first().toBool(), !accepted);
    const QList<Item> received = _plan->server()->itemsReceived();
    // Both rows expect two items: the refusal comes as the result of the whole upload, after the
    // items have been received.
    QCOMPARE(received.count(), 2);
    QCOMPARE(int(received[1].command), int(MAV_CMD_NAV_RALLY_POINT));
    // 47.2 degrees in units of 1e-7, the second point of kTwoPoints.
    QCOMPARE(received[1].x, 472000000);
    QCOMPARE(received[1].z, 40.0f);
    // Dirty goes only when the vehicle holds the points; a failed upload leaves the vehicle's.
    QCOMPARE(controller->dirty(), !accepted);
    QCOMPARE(_vehicle->rallyPointManager()->points(),
             accepted ? controller->coordinates() : QList<QGeoCoordinate>{ QGeoCoordinate(46.9, 7.4, 12) });
    // The plan keeps its points whatever the vehicle answered, so a refused upload can be tried
    // again.
    QCOMPARE(controller->points()->count(), 2);
}

void TestRallyPointController::refusedUploadStaysDirty()
{
    QVERIFY(connectVehicle());
    RallyPointController* controller = rally();
    controller->addPoint(QGeoCoordinate(47.1, 8.5, 0));
    QVERIFY(controller->dirty());

    // The manager is busy: the controller refuses, the manager also completes a refused write.
    QSignalSpy sendComplete(_vehicle->rallyPointManager(), &RallyPointManager::sendComplete);
    // Starting a read on the manager directly puts the controller in syncInProgress without the
    // controller having asked for anything.
    _vehicle->rallyPointManager()->loadFromVehicle();
    // Has to be registered before the call; QtTest also fails the test if the expected message
    // never appears.
    QTest::ignoreMessage(QtWarningMsg, "RallyPointController::sendToVehicle called while syncInProgress");
    controller->sendToVehicle();
    QVERIFY(controller->dirty());
    QVERIFY(_plan->runUntil([&] { return !controller->syncInProgress(); }));
    // A write that had reached the busy manager would have signalled completion, so zero shows
    // that the controller stopped it first.
    QCOMPARE(sendComplete.count(), 0);
    // The plan had a point: the read nobody asked for in the plan view does not replace it.
    QCOMPARE(controller->points()->count(), 1);
    QVERIFY(controller->dirty());
}

void TestRallyPointController::downloadSkipsOtherItems()
{
    QVERIFY(connectVehicle());
    // Set after the connect, so the vehicle's first read saw an empty list and these items can
    // reach the plan only through the explicit load below. The waypoint sits third of four to show
    // that reading goes on past it.
    _plan->server()->setItems(MAV_MISSION_TYPE_RALLY, { rallyItem(0, 47.1, 8.5, 25), rallyItem(1, 47.2, 8.5, 25),
                                                        rallyItem(2, 47.5, 8.5, 25, MAV_CMD_NAV_WAYPOINT),
                                                        rallyItem(3, 47.3, 8.5, 25) });
    RallyPointController* controller = rally();
    controller->addPoint(QGeoCoordinate(10, 10, 10));
    QSignalSpy loadComplete(controller, &RallyPointController::loadComplete);
    // 16 is the value of MAV_CMD_NAV_WAYPOINT. The inner quotes belong to the expected text, as
    // QDebug prints a QString with quotes around it.
    QTest::ignoreMessage(QtWarningMsg, "\"RallyPointManager load: Unsupported command 16\"");
    controller->loadFromVehicle();
    QVERIFY(_plan->runUntil([&] { return loadComplete.count() == 1; }));
    // The point added at 10, 10 is gone: a read requested through the controller replaces the
    // plan, even a dirty one.
    QCOMPARE(controller->coordinates(), (QList<QGeoCoordinate>{ QGeoCoordinate(47.1, 8.5, 25), QGeoCoordinate(47.2, 8.5, 25),
                                                               QGeoCoordinate(47.3, 8.5, 25) }));
    QVERIFY(!controller->dirty());
    QCOMPARE(controller->currentRallyPoint(), controller->points()->get(0));
}

// Counterpart of downloadSkipsOtherItems: here the read starts on the manager and not on the
// controller, and the edited plan must survive it.
void TestRallyPointController::unrequestedReadKeepsPlan()
{
    QVERIFY(connectVehicle({ rallyItem(0, 47.1, 8.5, 25) }));
    RallyPointController* controller = rally();
    // The plan shows the vehicle's point after the connect.
    QVERIFY(!controller->showPlanFromManagerVehicle());
    QCOMPARE(controller->points()->count(), 1);

    controller->addPoint(QGeoCoordinate(47.9, 8.9, 0));
    QSignalSpy loadComplete(controller, &RallyPointController::loadComplete);
    // Two spies on signals of the same name: the manager's tells that the read has finished, and
    // the controller's must stay silent because the plan did not take the result.
    QSignalSpy managerLoaded(_vehicle->rallyPointManager(), &RallyPointManager::loadComplete);
    _vehicle->rallyPointManager()->loadFromVehicle();
    QVERIFY(_plan->runUntil([&] { return managerLoaded.count() == 1; }));
    QCOMPARE(loadComplete.count(), 0);
    // One point came from the vehicle at 47.1 and one was added at 47.9. Had the read been taken
    // over, only the first would be left and the plan would be clean.
    QCOMPARE(controller->points()->count(), 2);
    QVERIFY(controller->dirty());
}

void TestRallyPointController::removeAllFromVehicle()
{
    QVERIFY(connectVehicle({ rallyItem(0, 47.1, 8.5, 25) }));
    RallyPointController* controller = rally();
    // Brings the vehicle's point into the plan, so there is something to remove on both sides.
    QVERIFY(!controller->showPlanFromManagerVehicle());
    QCOMPARE(controller->points()->count(), 1);

    QSignalSpy loadComplete(controller, &RallyPointController::loadComplete);
    controller->removeAllFromVehicle();
    // Nothing changes in the plan before the vehicle confirms.
    QCOMPARE(controller->points()->count(), 1);
    // The controller reports the finished removal through loadComplete, the same signal as for a
    // download; by then its own list is empty too.
    QVERIFY(_plan->runUntil([&] { return loadComplete.count() == 1; }));
    QCOMPARE(controller->points()->count(), 0);
    QVERIFY(_plan->server()->items(MAV_MISSION_TYPE_RALLY).isEmpty());
}

QTEST_MAIN(TestRallyPointController)
#include "tst_RallyPointController.moc"
