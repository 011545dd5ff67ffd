/*
 * Runs PlanMasterController through file saves and loads, mission uploads and downloads, and
 * changes of the active vehicle, and checks what it reports at each step. init() builds a fresh
 * controller around a fake mission element, and makeMaster(false) swaps in the real one where a
 * test needs real mission items. Vehicle tests connect a PlanTestVehicle, call start() so the
 * controller takes it up, then let runUntil() drive the transfer until the mock mission server
 * holds the expected items. Operator messages land in _feedback, which the tests count and
 * compare. The time source, the feedback receiver and the element factories are process-wide, so
 * init() sets them and cleanup() puts them back.
 */
#include "AppSettings.h"
#include "GeoFenceController.h"
#include "GeoFenceManager.h"
#include "LinkConfiguration.h"
#include "LandingComplexItem.h"
#include "LinkInterface.h"
#include "MissionItem.h"
#include "MissionManager.h"
#include "MockMissionServer.h"
#include "MultiVehicleManager.h"
#include "PlanCreator.h"
#include "PlanMasterController.h"
#include "PlanTestVehicle.h"
#include "QmlObjectListModel.h"
#include "RallyPointController.h"
#include "SimpleMissionItem.h"
#include "TakeoffMissionItem.h"
#include "MissionController.h"
#include "VyrFencePolygon.h"
#include "VyrMAVLink.h"
#include "ProtocolTimer.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VehicleTestFixture.h"
#include "VyrToolbox.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

/// A mission element that transfers one waypoint through the vehicle's real mission manager
/// and keeps its plan section as given.
class FakeMissionElement : public MissionController
{
public:
    explicit FakeMissionElement(PlanMasterController* master) : MissionController(master) {}

    // Replaces the whole object with the stored section, so whatever load() took in comes back key
    // for key and a test can compare the saved mission exactly.
    void save(QJsonObject& json) override { json = section; }
    bool load(const QJsonObject& json, QString& errorString) override
    {
        // A "bad" key is the switch tests use to make the mission section fail. The old section is
        // left untouched, so a refused load changes nothing here.
        if (json.contains(QStringLiteral("bad"))) {
            errorString = QStringLiteral("bad mission");
            return false;
        }
        // The dirty flag is not touched by a load. Whether the loaded plan counts as dirty is left
        // to the controller.
        section = json;
        return true;
    }
    // Starts a real download on the manager vehicle, but the result is not copied into section.
    // Tests of downloads therefore look at the fence and at the server, not at the mission
    // content.
    void loadFromVehicle() override { _missionManager()->loadFromVehicle(); }
    // Marks the element dirty even if it was empty already.
    void removeAll() override { section = QJsonObject(); setDirty(true); }
    bool showPlanFromManagerVehicle() override { return false; }
    bool supported() const override { return true; }
    // An empty JSON object counts as no mission, so a plan file whose mission is {} leaves this
    // element without items.
    bool containsItems() const override { return !section.isEmpty(); }
    bool syncInProgress() const override { return _missionManager()->inProgress(); }
    bool dirty() const override { return _dirty; }
    void setDirty(bool dirty) override
    {
        // Signals a real change only, so setting the same value twice gives one dirtyChanged.
        if (dirty != _dirty) {
            _dirty = dirty;
            emit dirtyChanged(dirty);
        }
    }
    void sendToVehicle() override
    {
        // The upload ignores section and sends the same two waypoints each time. The first sits in
        // the home position's place and is dropped for PX4, so such a vehicle ends up with one
        // item, at latitude 47.2.
        QList<MissionItem*> items{ new MissionItem(0, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL, 0, 0, 0, 0, 47.1, 8.2, 500,
                                                   true, false, this),
                                   new MissionItem(1, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, 0, 47.2,
                                                   8.3, 50, true, false, this) };
        _missionManager()->writeMissionItems(items);
    }
    void removeAllFromVehicle() override { _missionManager()->removeAll(); }
    bool loadJsonFile(QFile& file, QString& errorString) override { return _loadText(file.readAll(), errorString); }
    // The stream's text is turned back into UTF-8 bytes so that both legacy readers share one
    // check.
    bool loadTextFile(QTextStream& stream, QString& errorString) override { return _loadText(stream.readAll().toUtf8(), errorString); }
    int  readyForSaveState() const override { return 0; }
    void addMissionToKML(KMLPlanDocument&) override {}

    // Public so that tests can plant or read a mission directly. Writing to it raises no signal
    // and sets no dirty flag, so a test that needs a dirty plan calls setDirty() itself.
    QJsonObject section;

private:
    // Looked up on each call, because the manager vehicle changes when the controller goes over to
    // another vehicle. Offline it is the offline editing vehicle.
    MissionManager* _missionManager() const { return masterController()->managerVehicle()->missionManager(); }
    // Accepts text that begins with "ok" and stores it trimmed under "legacy", which makes the
    // section non-empty and containsItems() true. Other text fails with "unreadable" and leaves
    // the section as it was.
    bool _loadText(const QByteArray& text, QString& errorString)
    {
        if (!text.startsWith("ok")) {
            errorString = QStringLiteral("unreadable");
            return false;
        }
        section = QJsonObject{ { QStringLiteral("legacy"), QString::fromUtf8(text.trimmed()) } };
        return true;
    }

    bool _dirty = false;
};

// Text that is not a JSON object gives an empty object instead of an error, so a typo in a literal
// shows up as a failed comparison later.
QJsonObject parse(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}

// One inclusion polygon with three vertices and one exclusion circle. On upload each vertex and
// the circle is an item of its own, which is where the expected count of 3 + 1 = 4 comes from.
// Saved fences are compared with this text as parsed objects, so key order and spacing do not
// matter, but keys and values do.
const QByteArray kFence = R"({"version": 2,
    "polygons": [{"version": 1, "inclusion": true, "polygon": [[47.1, 8.2], [47.2, 8.2], [47.2, 8.3]]}],
    "circles": [{"version": 1, "inclusion": false, "circle": {"center": [47.12, 8.25], "radius": 80}}]})";

// Joins raw JSON fragments without checking them, so each argument must be valid JSON in its
// place. The header is separate so that a test can spoil the file type, the version or a required
// key while the sections stay well formed. The rally point list is empty by default; a test that
// wants points replaces that exact text.
QByteArray planFile(const QByteArray& mission, const QByteArray& fence, const QByteArray& header = R"("fileType": "Plan", "version": 1, "groundStation": "Tarvelin")")
{
    return "{" + header + R"(, "mission": )" + mission + R"(, "geoFence": )" + fence + R"(, "rallyPoints": {"version": 2, "points": []}})";
}

} // namespace

// Holds the objects a single test works on. Qt Test calls init() and cleanup() around each test
// function and around each data row, so rows do not inherit a controller, a vehicle, a folder or
// messages from one another.
class TestPlanMasterController : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void offlineConstruction();
    void saveFileNames_data();
    void saveFileNames();
    void saveError();
    void loadErrors_data();
    void loadErrors();
    void failedSectionKeepsPlan();
    void roundTripKeepsSections();
    void oldFenceFormatLoadsTheRest();
    void itemsBuiltForTheFilesVehicle();
    void legacyFiles_data();
    void legacyFiles();
    void blankCreator();

    void followsActiveVehicle();
    void downloadChain();
    void uploadChain();
    void failedUploadStaysDirty();
    void oneShotDeletesItself();
    void refusedOneShotReleased();
    void vehicleSendPlan();
    void vehicleSendPlanUnreadableFileSendsNothing();
    void connectedDirtyRules();
    void savedToFileFollowsEdits_data();
    void savedToFileFollowsEdits();
    void savedToFileAfterLoads();
    void highLatencyRefused();
    void offlineTransfersDoNothing();
    void vehicleConnectionDisabled();
    void switchingVehiclesKeepsUploadedPlanClean_data();
    void switchingVehiclesKeepsUploadedPlanClean();

private:
    QString write(const QString& name, const QByteArray& contents);
    bool    connectVehicle();
    void    makeMaster(bool fakeMission);

    VehicleTestFixture                      _fixture;
    // Handed to each PlanTestVehicle and also installed as the global time source, so that the
    // vehicle and the protocol code run on the same clock.
    ManualProtocolTimeSource               _time;
    RecordingUserFeedback                   _feedback;
    std::unique_ptr<QTemporaryDir>          _dir;
    std::unique_ptr<PlanTestVehicle>        _plan;
    std::unique_ptr<PlanMasterController>   _master;
    // Set from what PlanTestVehicle::connect() returns and not deleted here. It must be cleared
    // once the vehicle has gone.
    Vehicle*                                _vehicle = nullptr;
};

void TestPlanMasterController::init()
{
    // Keeps debug output out of the test log; warnings still come through, and some tests expect
    // them.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    _fixture.setUp();
    // In place before a controller or vehicle is built, so that nothing in the test starts out on
    // another clock.
    ProtocolTimeSource::setInstance(&_time);
    // The recorder outlives a single test. Messages left from an earlier one would upset the exact
    // counts that the tests compare.
    _feedback.clear();
    VehicleUserFeedback::setInstance(&_feedback);
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(_dir->isValid());
    makeMaster(true);
}

// Takes things down in the reverse order of use: the controller refers to the vehicle and to the
// fixture's toolbox, so it goes first, then the test vehicle, then the fixture.
void TestPlanMasterController::cleanup()
{
    _master.reset();
    _plan.reset();
    _vehicle = nullptr;
    _fixture.tearDown();
    // Both static pointers refer to members of this test object, so they are withdrawn when the
    // test no longer uses them.
    ProtocolTimeSource::setInstance(nullptr);
    VehicleUserFeedback::setInstance(nullptr);
    // Empty factories undo the fake mission element, which would otherwise also reach controllers
    // built elsewhere in the process.
    PlanMasterController::setElementFactories({}, {});
    // Objects released with deleteLater() wait for an event loop. Flushing them here makes them
    // die with the test that created them and not in the middle of the next one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Builds the controller under test, with the fake mission element or with the real one. Tests that
// need real items call it again with false at their start, which discards the controller init()
// made. The new controller is not started; each test calls start() when its spies and vehicle are
// ready.
void TestPlanMasterController::makeMaster(bool fakeMission)
{
    // The old controller goes before the factories change, so two controllers never exist side by
    // side here.
    _master.reset();
    if (fakeMission) {
        // The factory is static: it also applies to controllers a test creates directly, such as
        // the one-shot ones. The second, empty factory leaves the other element as it is, so
        // fences are handled by the real GeoFenceController in both modes.
        PlanMasterController::setElementFactories([](PlanMasterController* m) { return new FakeMissionElement(m); }, {});
    } else {
        PlanMasterController::setElementFactories({}, {});
    }
    _master = std::make_unique<PlanMasterController>(_fixture.toolbox());
    _master->setFlyView(false);
}

// Puts a file into the test's temporary folder and returns its full path, or an empty string if it
// cannot be opened. An existing file of that name is overwritten.
QString TestPlanMasterController::write(const QString& name, const QByteArray& contents)
{
    QFile file(_dir->filePath(name));
    if (!file.open(QIODevice::WriteOnly)) {
        return QString();
    }
    file.write(contents);
    // The contents are flushed and the file closed when the QFile goes out of scope, so a caller
    // can load the path straight away.
    return file.fileName();
}

// Connects the default test vehicle and waits up to five seconds for it to become the active one.
// Returns false if there is no vehicle or the wait runs out. The controller does not take up the
// vehicle until start() is called, so a test can still change settings or attach spies in between.
bool TestPlanMasterController::connectVehicle()
{
    _plan = std::make_unique<PlanTestVehicle>(_fixture, _time);
    _vehicle = _plan->connect();
    // The multi-vehicle manager hands the active vehicle over on a short timer.
    return _vehicle && QTest::qWaitFor([this] { return _fixture.manager()->activeVehicle() == _vehicle; }, 5000);
}

void TestPlanMasterController::offlineConstruction()
{
    QVERIFY(_master->offline());
    QVERIFY(_master->controllerVehicle());
    QVERIFY(_master->controllerVehicle()->isOfflineEditingVehicle());
    // Offline, one vehicle plays both parts. The two differ once a real vehicle is taken up.
    QCOMPARE(_master->managerVehicle(), _master->controllerVehicle());
    QCOMPARE(_master->fileExtension(), QStringLiteral("plan"));
    QCOMPARE(_master->kmlFileExtension(), QStringLiteral("kml"));
    QCOMPARE(_master->loadNameFilters(),
             (QStringList{ "Supported types (*.plan *.mission *.waypoints *.txt)", "All Files (*)" }));
    QCOMPARE(_master->saveNameFilters(), (QStringList{ "Plan Files (*.plan)", "All Files (*)" }));
    QVERIFY(!_master->containsItems());
    QVERIFY(!_master->dirty());

    // Attached before start(), because that is the call that builds the list of plan creators and
    // announces it.
    QSignalSpy creatorsSpy(_master.get(), &PlanMasterController::planCreatorsChanged);
    _master->start();
    QCOMPARE(creatorsSpy.count(), 1);
    QVERIFY(_master->planCreators());
    auto* blank = _master->planCreators()->value<PlanCreator*>(0);
    QCOMPARE(blank->name(), QStringLiteral("Blank"));
    QCOMPARE(blank->imageResource(), QStringLiteral("/qmlimages/PlanCreator/BlankPlanCreator.png"));
}

void TestPlanMasterController::saveFileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("written");

    QTest::newRow("no dot")         << "mission1"       << "mission1.plan";
    // The extension has to be looked for in the file name alone. Searching the whole path would
    // find the dot in "a.b" and leave "mission1" without its .plan.
    QTest::newRow("dot in folder")  << "a.b/mission1"   << "a.b/mission1.plan";
    // A name that already has an extension is kept, even if it is not .plan.
    QTest::newRow("own extension")  << "mission1.json"  << "mission1.json";
    QTest::newRow("non-ASCII")      << "Überflug-Ålesund" << "Überflug-Ålesund.plan";
}

void TestPlanMasterController::saveFileNames()
{
    QFETCH(QString, name);
    QFETCH(QString, written);

    // The "dot in folder" row saves into this folder, so it has to exist beforehand.
    QVERIFY(QDir(_dir->path()).mkpath(QStringLiteral("a.b")));
    QString errorString;
    QVERIFY(_master->geoFenceController()->load(parse(kFence), errorString));
    static_cast<FakeMissionElement*>(_master->missionController())->section = parse(R"({"version": 2, "items": []})");
    // Makes the plan dirty first, so that the clean state checked after the save is the work of
    // the save.
    _master->setDirty(true);

    QSignalSpy fileSpy(_master.get(), &PlanMasterController::currentPlanFileChanged);
    _master->saveToFile(_dir->filePath(name));
    QVERIFY2(_feedback.messages.isEmpty(), qPrintable(_feedback.messages.join('|')));
    QCOMPARE(_master->currentPlanFile(), _dir->filePath(written));
    // One signal even where the name had .plan added: listeners do not see the unfinished name.
    QCOMPARE(fileSpy.count(), 1);
    QVERIFY(!_master->dirty());     // offline: the file is the plan's home

    QFile file(_dir->filePath(written));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    // QJsonObject returns its keys sorted, so the expected list is alphabetical and not in the
    // order of the file.
    QCOMPARE(json.keys(), (QStringList{ "fileType", "geoFence", "groundStation", "mission", "rallyPoints", "version" }));
    QCOMPARE(json[QStringLiteral("fileType")].toString(), QStringLiteral("Plan"));
    QCOMPARE(json[QStringLiteral("groundStation")].toString(), QStringLiteral("Tarvelin"));
    QCOMPARE(json[QStringLiteral("version")].toInt(), 1);
    QCOMPARE(json[QStringLiteral("geoFence")].toObject(), parse(kFence));
    QCOMPARE(json[QStringLiteral("mission")].toObject(), parse(R"({"version": 2, "items": []})"));
}

void TestPlanMasterController::saveError()
{
    // A folder that is a file: no one can write there, root included.
    const QString blocker = write(QStringLiteral("blocker"), "x");
    // A save that works comes first, so there is a current file for the failed save to clear. The
    // spy is made after it and counts just that clearing.
    _master->saveToFile(_dir->filePath(QStringLiteral("first.plan")));
    QCOMPARE(_master->currentPlanFile(), _dir->filePath(QStringLiteral("first.plan")));

    QSignalSpy fileSpy(_master.get(), &PlanMasterController::currentPlanFileChanged);
    const QString target = blocker + QStringLiteral("/plan.plan");
    _master->saveToFile(target);
    QCOMPARE(_feedback.messages.count(), 1);
    // The text after the colon comes from the system and differs between platforms, so only the
    // beginning is compared.
    QVERIFY2(_feedback.messages.first().startsWith(QStringLiteral("Plan save error %1 : ").arg(target)),
             qPrintable(_feedback.messages.first()));
    QVERIFY(_master->currentPlanFile().isEmpty());
    QCOMPARE(fileSpy.count(), 1);
}

void TestPlanMasterController::loadErrors_data()
{
    QTest::addColumn<QByteArray>("contents");   // empty: no file
    // Three kinds of expectation share this column: "%2 %1" asks only that the message ends with
    // the path, "*" accepts any detail, and anything else must match the text after the common
    // prefix exactly.
    QTest::addColumn<QString>("detail");        // %1: the path

    QTest::newRow("missing file")   << QByteArray() << "%2 %1";
    QTest::newRow("not JSON")       << QByteArray("{ nope") << "*";
    // Version 1 is the single version accepted. 2 and 0 test either side of it, with a different
    // message for too new and too old.
    QTest::newRow("version 2")      << planFile("{}", "{}", R"("fileType": "Plan", "version": 2, "groundStation": "Tarvelin")")
                                    << "File version 2 is newer than current supported version 1";
    QTest::newRow("version 0")      << planFile("{}", "{}", R"("fileType": "Plan", "version": 0, "groundStation": "Tarvelin")")
                                    << "File version 0 is no longer supported";
    QTest::newRow("no groundStation") << planFile("{}", "{}", R"("fileType": "Plan", "version": 1)")
                                    << "The following required keys are missing: groundStation";
    QTest::newRow("wrong type")     << planFile("{}", "{}", R"("fileType": "Mission", "version": 1, "groundStation": "x")")
                                    << "Incorrect file type key expected:Plan actual:Mission";
    // The detail reads key, found type, expected type: geoFence was an array where an object
    // belongs.
    QTest::newRow("fence not object") << QByteArray(R"({"fileType": "Plan", "version": 1, "groundStation": "x", "mission": {}, "geoFence": [], "rallyPoints": {}})")
                                    << "Incorrect value type - key:type:expected geoFence:Array:Object";
    QTest::newRow("bad mission")    << planFile(R"({"bad": 1})", kFence) << "Mission: bad mission";
    // An unknown newer fence version refuses the whole file. The older version 1 is treated
    // differently, see oldFenceFormatLoadsTheRest().
    QTest::newRow("bad fence")      << planFile("{}", R"({"version": 3, "polygons": [], "circles": []})")
                                    << "GeoFence supports version 2";
}

void TestPlanMasterController::loadErrors()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, detail);

    // The temporary folder is new for each row, so none.plan is sure to be missing.
    const QString path = contents.isEmpty() ? _dir->filePath(QStringLiteral("none.plan")) : write(QStringLiteral("x.plan"), contents);
    _master->loadFromFile(path);
    QCOMPARE(_feedback.messages.count(), 1);
    const QString message = _feedback.messages.first();
    const QString prefix = QStringLiteral("Error loading Plan file (%1). ").arg(path);
    QVERIFY2(message.startsWith(prefix), qPrintable(message));
    if (detail == QLatin1String("%2 %1")) {
        QVERIFY2(message.endsWith(QLatin1Char(' ') + path), qPrintable(message));
    } else if (detail != QLatin1String("*")) {
        QCOMPARE(message.mid(prefix.length()), detail);
    }
    // The controller started out empty, so a failed load must leave it with neither a file name
    // nor items.
    QVERIFY(_master->currentPlanFile().isEmpty());
    QVERIFY(!_master->containsItems());
}

void TestPlanMasterController::failedSectionKeepsPlan()
{
    const QString first = write(QStringLiteral("first.plan"), planFile(R"({"version": 2, "first": true})", kFence));
    _master->loadFromFile(first);
    QVERIFY2(_feedback.messages.isEmpty(), qPrintable(_feedback.messages.join('|')));
    QCOMPARE(_master->currentPlanFile(), first);
    // This point is in no file. It can only survive the failed load below if the controller
    // restores the plan from memory, so reloading first.plan would not be enough to pass.
    _master->geoFenceController()->setBreachReturnPoint(QGeoCoordinate(47.3, 8.3, 40));
    QVERIFY(_master->dirty());

    // The mission loads, the fence does not: nothing of the second file stays.
    const QString second = write(QStringLiteral("second.plan"),
                                 planFile(R"({"version": 2, "second": true})", R"({"version": 2, "polygons": [{"version": 5, "inclusion": true, "polygon": []}], "circles": []})"));
    _master->loadFromFile(second);
    QCOMPARE(_feedback.messages.count(), 1);
    QVERIFY(_feedback.messages.first().endsWith(QStringLiteral("GeoFence Polygon only supports version 1")));

    // The "first" and "second" keys mark which file a section came from. The second mission was
    // read without error before its fence failed, so finding "first" here shows that it was rolled
    // back.
    QCOMPARE(static_cast<FakeMissionElement*>(_master->missionController())->section, parse(R"({"version": 2, "first": true})"));
    GeoFenceController* fence = _master->geoFenceController();
    QCOMPARE(fence->polygons()->count(), 1);
    QCOMPARE(fence->circles()->count(), 1);
    QCOMPARE(fence->breachReturnPoint().latitude(), 47.3);
    QCOMPARE(_master->currentPlanFile(), first);
    // The unsaved breach return point is back, and so is the flag that says it is unsaved.
    QVERIFY(_master->dirty());
}

// A fence section of version 1 is skipped, not fatal: the file still opens, with an empty fence
// and one message. This differs from a broken fence of the current version, which rejects the
// whole file.
void TestPlanMasterController::oldFenceFormatLoadsTheRest()
{
    makeMaster(false);
    _master->start();
    const QByteArray mission = R"({"version": 2, "firmwareType": 12, "vehicleType": 2,
        "items": [{"type": "SimpleItem", "frame": 3, "command": 16, "autoContinue": true, "params": [0, 0, 0, 0, 47.1, 8.1, 30]}],
        "plannedHomePosition": [47, 8, 400]})";
    QByteArray contents = planFile(mission, R"({"version": 1, "polygon": [[47.1, 8.2], [47.2, 8.2], [47.2, 8.3]]})");
    // planFile() writes an empty rally list. One point is put in so the test can tell that the
    // section after the skipped fence was read too.
    contents.replace(R"("points": [])", R"("points": [[47.05, 8.05, 40]])");
    _master->loadFromFile(write(QStringLiteral("old-fence.plan"), contents));

    // Mission and rally points are there; the fence is empty and the operator is told which.
    QCOMPARE(_feedback.messages.count(), 1);
    QVERIFY2(_feedback.messages.first().contains(QStringLiteral("GeoFence")) && _feedback.messages.first().contains(QStringLiteral("not read")),
             qPrintable(_feedback.messages.first()));
    // The mission settings item at index 0 plus the single waypoint.
    QCOMPARE(_master->missionController()->visualItems()->count(), 2);
    auto* rally = qobject_cast<RallyPointController*>(_master->rallyPointController());
    QVERIFY(rally);
    QCOMPARE(rally->points()->count(), 1);
    QCOMPARE(_master->geoFenceController()->polygons()->count(), 0);
    // In spite of the message the load counts as done, so the file becomes the current one.
    QVERIFY(!_master->currentPlanFile().isEmpty());
}

void TestPlanMasterController::itemsBuiltForTheFilesVehicle()
{
    makeMaster(false);
    _master->start();
    AppSettings* appSettings = _fixture.toolbox()->settingsManager()->appSettings();
    // The offline vehicle is set to a multi-rotor first, unlike the file's fixed wing. If the
    // items were built before the file's types were applied, the takeoff would follow multi-rotor
    // rules and the check below would fail.
    appSettings->offlineEditingVehicleClass()->setRawValue(static_cast<int>(VyrMAVLink::MultiRotor));
    // A fixed-wing plan whose takeoff lies at the home position: a fixed wing launches
    // elsewhere, whatever was open before the file.
    const QByteArray mission = R"({"version": 2, "firmwareType": 12, "vehicleType": 1,
        "items": [{"type": "SimpleItem", "frame": 3, "command": 22, "autoContinue": true, "params": [15, 0, 0, null, 47.0, 8.0, 50]},
                  {"type": "SimpleItem", "frame": 3, "command": 16, "autoContinue": true, "params": [0, 0, 0, null, 47.1, 8.1, 50]}],
        "plannedHomePosition": [47, 8, 400]})";
    _master->loadFromFile(write(QStringLiteral("plane.plan"), planFile(mission, kFence)));
    QVERIFY2(_feedback.messages.isEmpty(), qPrintable(_feedback.messages.join('|')));
    // Index 0 is the mission settings item, so the takeoff, the file's first item, is at 1.
    auto* takeoff = qobject_cast<TakeoffMissionItem*>(_master->missionController()->visualItems()->get(1));
    QVERIFY(takeoff);
    QCOMPARE(_master->controllerVehicle()->vehicleType(), 1);
    QVERIFY(!takeoff->launchTakeoffAtSameLocation());

    // A file that fails puts the types back as they were.
    const int firmwareBefore = _master->controllerVehicle()->firmwareType();
    QByteArray bad = mission;
    // Latitude 200 lies outside the range of -90 to 90, so the load fails in the mission's items,
    // once the vehicle types have had a chance to change.
    bad.replace("47.1, 8.1, 50", "200, 8.1, 50");
    // Types 3 and 2 differ from the present ones. Had the failed load left them in place, the
    // comparisons below would see vehicle type 2 instead of 1.
    bad.replace(R"("firmwareType": 12, "vehicleType": 1)", R"("firmwareType": 3, "vehicleType": 2)");
    _master->loadFromFile(write(QStringLiteral("bad.plan"), planFile(bad, kFence)));
    QCOMPARE(_feedback.messages.count(), 1);
    QVERIFY2(_feedback.messages.first().contains(QStringLiteral("latitude 200")), qPrintable(_feedback.messages.first()));
    QCOMPARE(_master->controllerVehicle()->vehicleType(), 1);
    QCOMPARE(_master->controllerVehicle()->firmwareType(), firmwareBefore);
}

void TestPlanMasterController::roundTripKeepsSections()
{
    // The real mission controller reads the mission section and writes it back.
    makeMaster(false);
    const QByteArray mission = R"({"version": 2, "firmwareType": 12, "vehicleType": 2, "globalPlanAltitudeMode": 1,
        "items": [{"type": "SimpleItem", "frame": 3, "command": 16, "autoContinue": true, "params": [0, 0, 0, 0, 47.1, 8.1, 30]}],
        "plannedHomePosition": [47, 8, 400]})";
    const QString source = write(QStringLiteral("source.plan"), planFile(mission, kFence));
    _master->loadFromFile(source);
    QVERIFY2(_feedback.messages.isEmpty(), qPrintable(_feedback.messages.join('|')));
    QVERIFY(_master->containsItems());
    _master->saveToFile(_dir->filePath(QStringLiteral("copy.plan")));

    QFile copy(_dir->filePath(QStringLiteral("copy.plan")));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    const QJsonObject json = QJsonDocument::fromJson(copy.readAll()).object();
    const QJsonObject savedMission = json[QStringLiteral("mission")].toObject();
    const QJsonObject sourceMission = parse(mission);
    // These values must come back unchanged. The items are checked separately and by selected
    // fields, so extra keys written with an item do not matter here.
    for (const char* key : { "version", "firmwareType", "vehicleType", "globalPlanAltitudeMode", "plannedHomePosition" }) {
        QCOMPARE(savedMission[key], sourceMission[key]);
    }
    const QJsonArray items = savedMission[QStringLiteral("items")].toArray();
    QCOMPARE(items.count(), 1);
    QCOMPARE(items[0].toObject()[QStringLiteral("command")].toInt(), 16);
    // In the params array index 4 is the latitude, after the four command parameters.
    QCOMPARE(items[0].toObject()[QStringLiteral("params")].toArray()[4].toDouble(), 47.1);
    QCOMPARE(json[QStringLiteral("geoFence")].toObject(), parse(kFence));

    // A mission that cannot be read is reported once, with the mission prefix, and changes nothing.
    _feedback.clear();
    _master->loadFromFile(write(QStringLiteral("broken.waypoints"), "Vyr WPL 110\n0\t1\t0\n"));
    QCOMPARE(_feedback.messages.count(), 1);
    QVERIFY2(_feedback.messages[0].endsWith(QStringLiteral("Mission: The mission file is corrupted.")), qPrintable(_feedback.messages[0]));
    // The mission loaded from source.plan is still there after the corrupt file was refused.
    QVERIFY(_master->containsItems());
}

void TestPlanMasterController::legacyFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("error");

    QTest::newRow("waypoints")     << "route.waypoints" << QByteArray("ok QGC WPL 110") << QString();
    QTest::newRow("txt")           << "route.txt"       << QByteArray("ok text") << QString();
    QTest::newRow("legacy json")   << "route.mission"   << QByteArray("ok json") << QString();
    // Does not begin with "ok", so FakeMissionElement refuses it. The message then carries the
    // "Mission: " prefix that the controller puts before the element's own text.
    QTest::newRow("bad waypoints") << "bad.waypoints"   << QByteArray("garbage") << "Mission: unreadable";
}

void TestPlanMasterController::legacyFiles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, contents);
    QFETCH(QString, error);

    const QString path = write(name, contents);
    _master->loadFromFile(path);
    if (error.isEmpty()) {
        QVERIFY2(_feedback.messages.isEmpty(), qPrintable(_feedback.messages.join('|')));
        // Saved later as a plan file beside the original.
        QCOMPARE(_master->currentPlanFile(), _dir->filePath(QFileInfo(name).completeBaseName() + QStringLiteral(".plan")));
        QVERIFY(_master->containsItems());
    } else {
        // Comparing the full list also proves that the failure was reported once.
        QCOMPARE(_feedback.messages, QStringList{ QStringLiteral("Error loading Plan file (%1). %2").arg(path, error) });
        QVERIFY(_master->currentPlanFile().isEmpty());
        QVERIFY(!_master->containsItems());
    }
}

void TestPlanMasterController::blankCreator()
{
    _master->start();
    auto* blank = _master->planCreators()->value<PlanCreator*>(0);
    blank->createPlan(QGeoCoordinate(47, 8));      // empty plan: stays empty
    QVERIFY(!_master->containsItems());

    QString errorString;
    QVERIFY(_master->geoFenceController()->load(parse(kFence), errorString));
    // The fence alone makes the plan non-empty; the mission section is still empty at this point.
    QVERIFY(_master->containsItems());
    blank->createPlan(QGeoCoordinate(47, 8));
    QVERIFY(!_master->containsItems());
    // With no vehicle there is nothing the emptied plan could differ from. When connected,
    // clearing leaves the plan dirty, as connectedDirtyRules() shows.
    QVERIFY(!_master->dirty());                    // offline
}

void TestPlanMasterController::followsActiveVehicle()
{
    QVERIFY(connectVehicle());
    AppSettings* appSettings = _fixture.toolbox()->settingsManager()->appSettings();
    // Deliberately unlike the connected vehicle, which reports 12 and 2. Equal values would pass
    // the check below even if start() copied nothing.
    appSettings->offlineEditingFirmwareClass()->setRawValue(3);
    appSettings->offlineEditingVehicleClass()->setRawValue(1);

    // The spies come before start(), since the controller takes up the already active vehicle
    // inside that call.
    QSignalSpy offlineSpy(_master.get(), &PlanMasterController::offlineChanged);
    QSignalSpy managerSpy(_master.get(), &PlanMasterController::managerVehicleChanged);
    _master->start();
    QVERIFY(!_master->offline());
    QCOMPARE(_master->managerVehicle(), _vehicle);
    QCOMPARE(offlineSpy.count(), 1);
    QCOMPARE(managerSpy.count(), 1);
    // The offline editing vehicle now resembles the connected quadrotor on PX4.
    QCOMPARE(appSettings->offlineEditingFirmwareClass()->rawValue().toInt(), 12);
    QCOMPARE(appSettings->offlineEditingVehicleClass()->rawValue().toInt(), 2);

    // The same vehicle again: nothing.
    _fixture.manager()->setActiveVehicle(_vehicle);
    QCOMPARE(managerSpy.count(), 1);
}

void TestPlanMasterController::downloadChain()
{
    // Built here and not through connectVehicle(), because the server has to hold its waypoints
    // and fence before the vehicle connects.
    _plan = std::make_unique<PlanTestVehicle>(_fixture, _time);
    _plan->server()->setWaypoints(3);
    QList<MockMissionServer::Item> fence{
        MockMissionServer::makeItem(MAV_MISSION_TYPE_FENCE, 0, MAV_CMD_NAV_FENCE_CIRCLE_EXCLUSION, MAV_FRAME_GLOBAL_INT,
                                    120, 0, 0, 0, 471000000, 82000000, 0) };
    _plan->server()->setItems(MAV_MISSION_TYPE_FENCE, fence);
    _vehicle = _plan->connect();
    QVERIFY(_vehicle);
    QVERIFY(QTest::qWaitFor([this] { return _fixture.manager()->activeVehicle() == _vehicle; }, 5000));
    _master->start();

    GeoFenceController* fenceController = _master->geoFenceController();
    // Empties the fence so that the circle found later must come from this download and not from
    // an earlier one.
    fenceController->removeAll();
    _master->setDirty(true);
    // Connecting may already have asked for lists, so the download is measured as a difference
    // from this count.
    const int listRequests = _plan->server()->listRequests();

    QSignalSpy fenceLoaded(fenceController, &GeoFenceController::loadComplete);
    _master->loadFromVehicle();
    QVERIFY(_master->syncInProgress());
    // Both conditions are needed: the fence finishes before the rally points do, so loadComplete
    // alone would end the wait one transfer early.
    QVERIFY(_plan->runUntil([&] { return fenceLoaded.count() == 1 && !_master->syncInProgress(); }));
    // Mission, fence, then rally points.
    QCOMPARE(_plan->server()->listRequests(), listRequests + 3);
    QCOMPARE(fenceController->circles()->count(), 1);
    QVERIFY(!_master->dirty());

    // Asked while a transfer runs: refused.
    _master->loadFromVehicle();
    // The expected warning has to be announced before the call that causes it. Qt Test fails the
    // test if it does not appear.
    QTest::ignoreMessage(QtWarningMsg, "PlanMasterController::loadFromVehicle called while syncInProgress");
    _master->loadFromVehicle();
    // Lets the accepted transfer finish, so that cleanup() does not pull the vehicle away in the
    // middle of it.
    QVERIFY(_plan->runUntil([&] { return !_master->syncInProgress(); }));
}

void TestPlanMasterController::uploadChain()
{
    QVERIFY(connectVehicle());
    _master->start();
    QString errorString;
    QVERIFY(_master->geoFenceController()->load(parse(kFence), errorString));
    _master->setDirty(true);

    _master->sendToVehicle();
    // Clean as soon as the upload begins, not when it ends. A failed transfer sets the flag again,
    // which failedUploadStaysDirty() checks.
    QVERIFY(!_master->dirty());
    // The fence is sent after the mission, so its completion implies the mission's turn is over.
    // Waiting for syncInProgress() to fall covers the rest of the chain.
    QVERIFY(_plan->runUntil([&] {
        return _plan->server()->uploadComplete(MAV_MISSION_TYPE_FENCE) && !_master->syncInProgress();
    }));
    // PX4 keeps no home item: the second waypoint is the vehicle's item 0.
    const QList<MockMissionServer::Item> mission = _plan->server()->items(MAV_MISSION_TYPE_MISSION);
    QCOMPARE(mission.count(), 1);
    // Latitude 47.2 times ten million, the second of the two waypoints from
    // FakeMissionElement::sendToVehicle().
    QCOMPARE(mission.first().x, 472000000);
    QCOMPARE(_plan->server()->items(MAV_MISSION_TYPE_FENCE).count(), 4);
    QVERIFY(!_master->dirty());
}

void TestPlanMasterController::failedUploadStaysDirty()
{
    QVERIFY(connectVehicle());
    _master->start();
    QString errorString;
    QVERIFY(_master->geoFenceController()->load(parse(kFence), errorString));
    _master->setDirty(true);

    // The server now answers uploads with an error. The chain still moves on from mission to
    // fence, so the fence manager's sendComplete is a usable end mark.
    _plan->server()->setUploadResult(MAV_MISSION_ERROR);
    QSignalSpy fenceSent(_vehicle->geoFenceManager(), &GeoFenceManager::sendComplete);
    _master->sendToVehicle();
    QVERIFY(_plan->runUntil([&] { return fenceSent.count() == 1 && !_master->syncInProgress(); }));
    // Neither element reached the vehicle: the plan is not shown as on the vehicle.
    QVERIFY(_master->dirty());
}

void TestPlanMasterController::oneShotDeletesItself()
{
    QVERIFY(connectVehicle());
    // No parent and no smart pointer: with the flag passed below, the controller has to delete
    // itself after sending. The QPointer turns null when that happens.
    auto* oneShot = new PlanMasterController(_fixture.toolbox());
    QPointer<PlanMasterController> watch(oneShot);
    oneShot->startStaticActiveVehicle(_vehicle, true);
    QVERIFY(oneShot->flyView());
    QString errorString;
    QVERIFY(oneShot->geoFenceController()->load(parse(kFence), errorString));
    oneShot->sendToVehicle();
    QVERIFY(_plan->runUntil([&] {
        // runUntil() runs inside the test function, where a deleteLater() may not be carried out
        // by ordinary event processing. Sending the deferred deletes by hand lets the pointer go
        // null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return watch.isNull();
    }));
    // Checked after the deletion, to show that the controller lived until its fence was fully
    // sent.
    QVERIFY(_plan->server()->uploadComplete(MAV_MISSION_TYPE_FENCE));
}

// A refused upload produces no completion signal, so a one-shot controller waiting for one would
// stay in memory forever. It has to release itself on the refusal path as well.
void TestPlanMasterController::refusedOneShotReleased()
{
    QVERIFY(connectVehicle());
    SharedLinkInterfacePtr link = _vehicle->vehicleLinkManager()->primaryLink().lock();
    QVERIFY(link);
    link->linkConfiguration()->setHighLatency(true);

    auto* oneShot = new PlanMasterController(_fixture.toolbox());
    QPointer<PlanMasterController> watch(oneShot);
    oneShot->startStaticActiveVehicle(_vehicle, true);
    oneShot->sendToVehicle();
    // One flush is enough, because the refusal happens inside sendToVehicle() and no transfer has
    // to run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(watch.isNull());
    // The link belongs to the connected vehicle. It is put back to normal so that the second half
    // starts from the same state.
    link->linkConfiguration()->setHighLatency(false);

    // A controller without the flag stays.
    PlanMasterController keeper(_fixture.toolbox());
    keeper.startStaticActiveVehicle(_vehicle);
    link->linkConfiguration()->setHighLatency(true);
    keeper.sendToVehicle();
    link->linkConfiguration()->setHighLatency(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestPlanMasterController::vehicleSendPlan()
{
    QVERIFY(connectVehicle());
    const QString path = write(QStringLiteral("upload.plan"), planFile("{}", kFence));
    QVERIFY(!path.isEmpty());

    // _master is not started here, so the upload does not come from it. The mission in the file is
    // empty; the single mission item expected below is the fake element's fixed waypoint, less the
    // home position.
    _vehicle->sendPlan(path);
    QVERIFY(_plan->runUntil([&] {
        return _plan->server()->uploadComplete(MAV_MISSION_TYPE_FENCE)
            && _plan->server()->uploadComplete(MAV_MISSION_TYPE_MISSION);
    }));
    QCOMPARE(_plan->server()->items(MAV_MISSION_TYPE_FENCE).count(), 4);
    QCOMPARE(_plan->server()->items(MAV_MISSION_TYPE_MISSION).count(), 1);
}

void TestPlanMasterController::vehicleSendPlanUnreadableFileSendsNothing()
{
    QVERIFY(connectVehicle());
    // A fence section the program cannot read: the load fails as a whole.
    const QString path = write(QStringLiteral("broken.plan"), planFile(R"({"bad": true})", kFence));
    // The "bad" key makes the mission section fail while the fence is valid. Nothing may be sent,
    // not even the part that could be read.
    QVERIFY(!path.isEmpty());

    _vehicle->sendPlan(path);
    // The condition never holds, so this runs to its limit of 20 and gives a mistaken upload the
    // chance to happen. The result says nothing and is ignored.
    _plan->runUntil([] { return false; }, 20);
    QVERIFY(!_plan->server()->uploadComplete(MAV_MISSION_TYPE_FENCE));
    QVERIFY(!_plan->server()->uploadComplete(MAV_MISSION_TYPE_MISSION));
    QVERIFY(!_feedback.messages.isEmpty());
}

void TestPlanMasterController::connectedDirtyRules()
{
    QVERIFY(connectVehicle());
    _master->start();
    const QString path = write(QStringLiteral("p.plan"), planFile(R"({"version": 2})", kFence));
    _master->loadFromFile(path);
    QVERIFY(_master->dirty());      // the loaded plan is not on the vehicle
    // Saving clears the flag offline but not here: once connected, dirty means that the plan
    // differs from the vehicle's.
    _master->saveToFile(_dir->filePath(QStringLiteral("q.plan")));
    QVERIFY(_master->dirty());      // nor is the saved one

    // File > Clear while connected leaves the plan dirty (the vehicle still has its own), and the
    // emptied plan is no longer the file's: a later Save must not overwrite it.
    QSignalSpy fileSpy(_master.get(), &PlanMasterController::currentPlanFileChanged);
    _master->removeAll();
    QVERIFY(_master->dirty());
    QVERIFY(_master->currentPlanFile().isEmpty());
    QCOMPARE(fileSpy.count(), 1);
}

void TestPlanMasterController::savedToFileFollowsEdits_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("edit");

    // Each edit runs offline and connected, six rows in all, because dirty() differs between the
    // two while savedToFile() must not.
    for (bool connected : { false, true }) {
        const char* where = connected ? "connected, " : "offline, ";
        // newRow() copies its tag, so the temporary byte array may go at the end of the statement.
        QTest::newRow(QByteArray(where).append("no edit").constData())         << connected << "none";
        QTest::newRow(QByteArray(where).append("waypoint added").constData())  << connected << "waypoint";
        QTest::newRow(QByteArray(where).append("fence vertex moved").constData()) << connected << "fence";
    }
}

// Checks savedToFile() apart from dirty(). The first asks whether the current file matches the
// plan, the second whether the plan is on the vehicle, or in its file when offline.
void TestPlanMasterController::savedToFileFollowsEdits()
{
    QFETCH(bool, connected);
    QFETCH(QString, edit);

    // The edits must raise the change signals of real mission items, which the fake element does
    // not have.
    makeMaster(false);
    if (connected) {
        QVERIFY(connectVehicle());
    }
    _master->start();
    QCOMPARE(_master->offline(), !connected);
    // True only after a save or load, so even an untouched, empty plan starts as not saved.
    QVERIFY(!_master->savedToFile());
    MissionController* mission = _master->missionController();
    mission->insertSimpleMissionItem(QGeoCoordinate(47.1, 8.1), mission->visualItems()->count());
    QString errorString;
    QVERIFY(_master->geoFenceController()->load(parse(kFence), errorString));
    QVERIFY(!_master->savedToFile());

    _master->saveToFile(_dir->filePath(QStringLiteral("saved.plan")));
    QVERIFY2(_feedback.messages.isEmpty(), qPrintable(_feedback.messages.join('|')));
    QVERIFY(_master->savedToFile());
    // Connected, the saved plan is still not the vehicle's.
    QCOMPARE(_master->dirty(), connected);

    if (edit == QLatin1String("waypoint")) {
        mission->insertSimpleMissionItem(QGeoCoordinate(47.2, 8.2), mission->visualItems()->count());
    } else if (edit == QLatin1String("fence")) {
        auto* polygon = _master->geoFenceController()->polygons()->value<VyrFencePolygon*>(0);
        // Moves the first vertex from (47.1, 8.2). The polygon count stays the same, so the
        // controller has to notice a change inside the polygon and not just in the list.
        polygon->adjustVertex(0, QGeoCoordinate(47.15, 8.21));
    }
    // Lets change notices that travel through the event queue arrive before the flag is read.
    QCoreApplication::processEvents();
    QCOMPARE(_master->savedToFile(), edit == QLatin1String("none"));
    if (edit != QLatin1String("none")) {
        // An edit ends both states at once, offline as well as connected.
        QVERIFY(_master->dirty());
        // Saved again, it is the file's once more.
        _master->saveToCurrent();
        QVERIFY(_master->savedToFile());
    }
}

void TestPlanMasterController::savedToFileAfterLoads()
{
    makeMaster(false);
    const QByteArray mission = R"({"version": 2, "firmwareType": 12, "vehicleType": 2, "globalPlanAltitudeMode": 1,
        "items": [{"type": "SimpleItem", "frame": 3, "command": 16, "autoContinue": true, "params": [0, 0, 0, 0, 47.1, 8.1, 30]}],
        "plannedHomePosition": [47, 8, 400]})";
    // A plan file read is the plan as it stands.
    _master->loadFromFile(write(QStringLiteral("read.plan"), planFile(mission, kFence)));
    QVERIFY2(_feedback.messages.isEmpty(), qPrintable(_feedback.messages.join('|')));
    QVERIFY(_master->savedToFile());

    // Read from a name of another extension, the plan file it is saved to does not exist yet.
    _master->loadFromFile(write(QStringLiteral("read.json"), planFile(mission, kFence)));
    // The plan came from read.json but is due to be saved as read.plan. The file it was read from
    // is therefore not the one it belongs to, and savedToFile() stays false although the load
    // worked.
    QCOMPARE(_master->currentPlanFile(), _dir->filePath(QStringLiteral("read.plan")));
    QVERIFY(!_master->savedToFile());

    // Cleared, and after a save that failed: no file holds the plan.
    _master->saveToFile(_dir->filePath(QStringLiteral("again.plan")));
    QVERIFY(_master->savedToFile());
    _master->removeAll();
    QVERIFY(!_master->savedToFile());
    // Saved again so that the flag is true before the failing save, which then has something to
    // take away.
    _master->saveToFile(_dir->filePath(QStringLiteral("again.plan")));
    QVERIFY(_master->savedToFile());
    const QString blocker = write(QStringLiteral("blocker"), "x");
    _master->saveToFile(blocker + QStringLiteral("/plan.plan"));
    // The recorder was not cleared during this test, so a count of one also shows that the earlier
    // loads and saves reported nothing.
    QCOMPARE(_feedback.messages.count(), 1);
    QVERIFY(!_master->savedToFile());
}

void TestPlanMasterController::highLatencyRefused()
{
    QVERIFY(connectVehicle());
    _master->start();
    SharedLinkInterfacePtr link = _vehicle->vehicleLinkManager()->primaryLink().lock();
    QVERIFY(link);
    link->linkConfiguration()->setHighLatency(true);
    // Taken as a baseline, since the server may have received item counts before this point.
    const int counts = _plan->server()->countsReceived();
    _master->sendToVehicle();
    _master->loadFromVehicle();
    // The list is compared in order: the refused upload first, then the refused download, one
    // message for each.
    QCOMPARE(_feedback.messages, (QStringList{ "Upload not supported on high latency links.",
                                               "Download not supported on high latency links." }));
    QVERIFY(!_master->syncInProgress());
    QCOMPARE(_plan->server()->countsReceived(), counts);
    link->linkConfiguration()->setHighLatency(false);
}

void TestPlanMasterController::offlineTransfersDoNothing()
{
    _master->start();
    _master->sendToVehicle();
    _master->loadFromVehicle();
    // Sending and loading offline are dropped without a word to the operator. Removing from the
    // vehicle is different and logs a warning, which has to be announced to Qt Test before the
    // call.
    QVERIFY(_feedback.messages.isEmpty());
    QVERIFY(!_master->syncInProgress());
    QTest::ignoreMessage(QtWarningMsg, "PlanMasterController::removeAllFromVehicle called while offline");
    _master->removeAllFromVehicle();
}

// Without the vehicle connection the plan stays on the offline editing vehicle: the active
// vehicle is not taken up, a plan being edited is left as it is, nothing goes to the vehicle.
// Turned off again, the controller goes over to the active vehicle.
void TestPlanMasterController::vehicleConnectionDisabled()
{
    QVERIFY(connectVehicle());
    QSignalSpy managerSpy(_master.get(), &PlanMasterController::managerVehicleChanged);
    QSignalSpy promptSpy(_master.get(), &PlanMasterController::promptForPlanUsageOnVehicleChange);
    // Set before start(), so the active vehicle is there but is not taken up: offline() stays true
    // and the manager vehicle does not change.
    _master->setDisableVehicleConnection(true);
    _master->start();
    QVERIFY(_master->offline());
    QCOMPARE(_master->managerVehicle(), _master->controllerVehicle());
    QCOMPARE(managerSpy.count(), 0);

    auto* mission = static_cast<FakeMissionElement*>(_master->missionController());
    // Planted directly, so the plan has items while the flag below declares it clean. A clean plan
    // is the one most easily replaced by a vehicle's, so it tests that nothing is loaded over it.
    mission->section = QJsonObject{ { QStringLiteral("items"), 1 } };
    _master->setDirty(false);
    QVERIFY(_master->containsItems());

    const int counts = _plan->server()->countsReceived();
    const int lists = _plan->server()->listRequests();
    _master->sendToVehicle();
    _master->loadFromVehicle();
    QTest::ignoreMessage(QtWarningMsg, "PlanMasterController::removeAllFromVehicle called while offline");
    _master->removeAllFromVehicle();
    QVERIFY(!_master->syncInProgress());
    // Asks the real vehicle's own manager. The controller's syncInProgress() looks at the offline
    // editing vehicle here and would not show a transfer on the connected one.
    QVERIFY(!_vehicle->missionManager()->inProgress());
    QCOMPARE(_plan->server()->countsReceived(), counts);
    QCOMPARE(_plan->server()->listRequests(), lists);

    // Turned off: the vehicle is the plan's again; the edited plan is offered to be kept.
    _master->setDirty(true);
    _master->setDisableVehicleConnection(false);
    QVERIFY(!_master->offline());
    QCOMPARE(_master->managerVehicle(), _vehicle);
    QCOMPARE(managerSpy.count(), 1);
    QCOMPARE(promptSpy.count(), 1);
    QVERIFY(_master->containsItems());

    // And on again: back on the offline editing vehicle.
    _master->setDisableVehicleConnection(true);
    QVERIFY(_master->offline());
    QCOMPARE(_master->managerVehicle(), _master->controllerVehicle());
    // One change over to the vehicle and one back.
    QCOMPARE(managerSpy.count(), 2);

    // The vehicle goes: the clean plan being edited stays.
    _master->setDirty(false);
    QVERIFY(_fixture.disconnectAllAndWaitForVehicles());
    // Still two: the controller had already let go of the vehicle, so its departure changes
    // nothing for the plan.
    QCOMPARE(managerSpy.count(), 2);
    QVERIFY(_master->containsItems());
    // Disconnecting ended the vehicle's life, so the pointer must not be used again.
    _vehicle = nullptr;
}

void TestPlanMasterController::switchingVehiclesKeepsUploadedPlanClean_data()
{
    QTest::addColumn<int>("autopilot");
    QTest::addColumn<int>("vehicleType");
    QTest::addColumn<int>("otherAutopilot");
    QTest::addColumn<int>("otherType");
    QTest::newRow("PX4 plane, PX4 plane") << int(MAV_AUTOPILOT_PX4) << int(MAV_TYPE_FIXED_WING)
                                          << int(MAV_AUTOPILOT_PX4) << int(MAV_TYPE_FIXED_WING);
    // The two autopilots number missions differently: ArduPilot keeps the home position as item 0,
    // PX4 does not. Switching between them shows whether the numbering of one is wrongly applied
    // to the other.
    QTest::newRow("ArduPilot plane, PX4 multi-rotor") << int(MAV_AUTOPILOT_ARDUPILOTMEGA) << int(MAV_TYPE_FIXED_WING)
                                                      << int(MAV_AUTOPILOT_PX4) << int(MAV_TYPE_QUADROTOR);
}

// The plan view follows the active vehicle: switched away and back, it shows each vehicle's own
// plan as that vehicle holds it, and a plan uploaded and left unchanged is not called "not
// uploaded" (nothing asks to discard it, nor to upload it over the vehicle's mission).
void TestPlanMasterController::switchingVehiclesKeepsUploadedPlanClean()
{
    QFETCH(int, autopilot);
    QFETCH(int, vehicleType);
    QFETCH(int, otherAutopilot);
    QFETCH(int, otherType);

    makeMaster(false);
    _plan = std::make_unique<PlanTestVehicle>(_fixture, _time, static_cast<MAV_AUTOPILOT>(autopilot),
                                              static_cast<MAV_TYPE>(vehicleType));
    _vehicle = _plan->connect();
    QVERIFY(_vehicle);
    QVERIFY(QTest::qWaitFor([this] { return _fixture.manager()->activeVehicle() == _vehicle; }, 5000));
    const QGeoCoordinate home(47.3977, 8.5456, 488);
    _vehicle->setHomePosition(home);
    // The last argument sets this vehicle apart from the first, so both can be connected at once.
    // Its server is given two waypoints before it connects, so it has a plan of its own to show.
    PlanTestVehicle second(_fixture, _time, static_cast<MAV_AUTOPILOT>(otherAutopilot), static_cast<MAV_TYPE>(otherType), 2);
    second.server()->setWaypoints(2);
    Vehicle* other = second.connect();
    QVERIFY(other);
    // Makes sure the first vehicle is active when start() runs, whatever connecting the second one
    // did.
    _fixture.manager()->setActiveVehicle(_vehicle);

    // The operator's plan for the first vehicle: takeoff, a waypoint, a loiter, landing; uploaded.
    _master->start();
    QCOMPARE(_master->managerVehicle(), _vehicle);
    MissionController* mission = _master->missionController();
    auto* takeoff = qobject_cast<TakeoffMissionItem*>(mission->insertTakeoffItem(home, 1, true));
    QVERIFY(takeoff);
    // Items in wizard mode still wait for input from the operator. It is ended here and for the
    // landing pattern so that the plan counts as ready to save before it is sent.
    takeoff->setWizardMode(false);
    mission->insertSimpleMissionItem(home.atDistanceAndAzimuth(400, 45), -1);
    auto* loiter = qobject_cast<SimpleMissionItem*>(mission->insertSimpleMissionItem(home.atDistanceAndAzimuth(600, 90), -1));
    QVERIFY(loiter);
    loiter->setCommand(MAV_CMD_NAV_LOITER_TIME);
    VisualMissionItem* land = mission->insertLandItem(home.atDistanceAndAzimuth(300, 180), -1, true);
    QVERIFY(land);
    // What insertLandItem() returns depends on the vehicle: it can be a landing pattern or a plain
    // item. Only the pattern needs its landing point set and its wizard ended.
    if (auto* pattern = qobject_cast<LandingComplexItem*>(land)) {
        pattern->setLandingCoordinate(home.atDistanceAndAzimuth(300, 180));
        pattern->setWizardMode(false);
    }
    QCOMPARE(_master->readyForSaveState(), int(VisualMissionItem::ReadyForSave));
    _master->sendToVehicle();
    QVERIFY(_plan->runUntil([&] { return _plan->server()->uploadComplete(MAV_MISSION_TYPE_MISSION) && !_master->syncInProgress(); }));
    QCoreApplication::processEvents();
    QVERIFY(!_master->dirty());
    // Both figures are taken after the upload and are what each return to this vehicle is compared
    // with.
    const int items = mission->visualItems()->count();
    const int listRequests = _plan->server()->listRequests();

    QSignalSpy promptSpy(_master.get(), &PlanMasterController::promptForPlanUsageOnVehicleChange);
    // A second round catches state that the first switch away and back leaves behind.
    for (int round = 0; round < 2; round++) {
        _fixture.manager()->setActiveVehicle(other);
        // The active vehicle is handed over on a timer, so the comparison is retried until it
        // holds or times out.
        QTRY_COMPARE(_master->managerVehicle(), other);
        // Its own two waypoints after the mission settings: none taken for a home item, whatever
        // the first vehicle numbered.
        QTRY_COMPARE(mission->visualItems()->count(), 1 + 2);
        // Does not count the settings item, so it is one less than the visual items.
        QCOMPARE(mission->missionItemCount(), 2);
        // The plan could turn dirty a little after its items appear. The short wait gives such a
        // late change time to show before the flag is checked.
        QTest::qWait(50);
        QVERIFY2(!_master->dirty(), qPrintable(QStringLiteral("round %1, second vehicle").arg(round)));

        _fixture.manager()->setActiveVehicle(_vehicle);
        QTRY_COMPARE(_master->managerVehicle(), _vehicle);
        QTRY_COMPARE(mission->visualItems()->count(), items);
        QTest::qWait(50);
        // The message names the round and the dirty flag of each of the three elements, which
        // tells at once which part of the plan is to blame.
        QVERIFY2(!_master->dirty(), qPrintable(QStringLiteral("round %1, first vehicle: mission %2 fence %3 rally %4").arg(round)
                                                   .arg(mission->dirty()).arg(_master->geoFenceController()->dirty())
                                                   .arg(_master->rallyPointController()->dirty())));
    }
    // The plan was clean on each of the four switches, so the operator must not have been asked
    // what to do with it.
    QCOMPARE(promptSpy.count(), 0);
    // No download was asked for on any switch.
    QCOMPARE(_plan->server()->listRequests(), listRequests);
}

// The test class is declared in this source file and not in a header, so the code moc generates
// for its signals and slots is included right after this line. Without it the program would not
// link.
QTEST_MAIN(TestPlanMasterController)
#include "tst_PlanMasterController.moc"
