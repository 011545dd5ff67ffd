/*
 * Checks how a SimpleMissionItem turns user edits, terrain answers and stored data into a mission
 * record, and how it reports its state back. Every test starts from a new PX4 multi-rotor plan and
 * a fake terrain source, builds items against them and then reads the frame, param values, Facts
 * and signals. Terrain is driven in two steps: advancing the fixture clock lets the pending query
 * go out, and answering it by index delivers or fails it. Tests that need another vehicle type
 * delete the plan and build a new one, which the common cleanup then deletes.
 */
#include "MissionItem.h"
#include "PlanItemTestSupport.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "SimpleMissionItem.h"
#include "ToolboxTestFixture.h"
#include "VehicleTestFixture.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTextStream>
#include <QtTest>

#include <cmath>

// Qt Test stores table columns as QVariant, so both enum types must be declared as metatypes
// before addColumn and QFETCH can use them.
Q_DECLARE_METATYPE(TarvelinQmlGlobal::AltMode)
Q_DECLARE_METATYPE(VisualMissionItem::ReadyForSaveState)

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Exact comparison in which two NaNs count as equal, since NaN == NaN is false in C++. NaN against
// a number is still unequal: same(NaN, 170.0) is false, so a missing terrain height cannot pass
// for a real one.
bool same(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

// Prints both values on failure, where a bare QVERIFY would show just the expression. The
// arguments appear more than once in the expansion, so pass expressions without side effects.
// QVERIFY2 returns from the enclosing function on failure, which limits the macro to functions
// returning void.
#define COMPARE_NAN(actual, expected) \
    QVERIFY2(same((actual), (expected)), qPrintable(QStringLiteral("%1 is %2, expected %3").arg(#actual).arg(actual).arg(expected)))

// Reduces a Fact list to its names in list order, so one comparison covers content, count and
// order together. The list must hold nothing but Fact pointers.
QStringList factNames(QmlObjectListModel* list)
{
    QStringList names;
    for (int i = 0; i < list->count(); i++) {
        names.append(list->value<Fact*>(i)->name());
    }
    return names;
}

} // namespace

// Qt Test runs the private slots in declaration order, except that initTestCase runs once at the
// start, init and cleanup surround every test and every data row, and a slot ending in _data
// supplies the rows for the slot it is named after. Helpers must stay outside the slots section,
// or they would be taken for tests.
class TestSimpleMissionItem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void altitudeModes_data();
    void altitudeModes();
    void calcAboveTerrainWaitsAfterMove();
    void leavingCalcAboveTerrain();
    void altitudeOnlyCommandNeverCalcAboveTerrain();
    void coordinateCommandWithoutPositionNotReady();
    void applyNewAltitude_data();
    void applyNewAltitude();

    void jsonRoundTrip_data();
    void jsonRoundTrip();
    void jsonAltitudeKeyErrors_data();
    void jsonAltitudeKeyErrors();
    void jsonWithoutAltitudeKeys_data();
    void jsonWithoutAltitudeKeys();
    void textLine_data();
    void textLine();
    void downloadedFrames_data();
    void downloadedFrames();
    void speedSectionSavedAndScannedBack();

    void commandChangeOrder();
    void mapCentreHint();
    void unknownCommand();
    void factLists();
    void friendlyEditRules();
    void dirtyRules();
    void loiterRadius();
    void displayValues();
    void vtolPhaseSelectsMetadata();
    void vtolPhaseRebuildLeavesItemClean();
    void flightStatusSeedsSections();

private:
    SimpleMissionItem* _waypoint(double latitude = 47.0, double longitude = 8.0);
    SimpleMissionItem* _loaded(const QJsonObject& json, QString* errorString = nullptr, bool* ok = nullptr);

    VehicleTestFixture                          _fixture;
    // Owned by the test: init creates it and cleanup deletes it. A test may replace it halfway, as
    // long as it leaves either a valid plan or null here.
    PlanMasterController*                       _plan = nullptr;
    std::unique_ptr<FakeTerrainAnswerSource>    _terrain;
};

void TestSimpleMissionItem::initTestCase()
{
    ToolboxTestFixture::initTestProcess(QStringLiteral("SimpleMissionItemTest"));
}

// The toolbox must be set up first because the plan is built from it. The terrain source is in
// place before the plan, so queries from items of that plan reach the fake.
void TestSimpleMissionItem::init()
{
    _fixture.setUp();
    _terrain.reset(new FakeTerrainAnswerSource);
    _plan = newPlanForVehicle(_fixture.toolbox(), MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
}

// Takes things down in the reverse order of init: the plan goes while the terrain source and the
// toolbox still exist. Clearing the pointer keeps a later delete harmless if no new plan was made.
void TestSimpleMissionItem::cleanup()
{
    delete _plan;
    _plan = nullptr;
    _terrain.reset();
    _fixture.tearDown();
}

// Builds an editable item with a valid position. The tests rely on what a new item brings along:
// the waypoint command and an altitude of 50. Setting the coordinate also starts a terrain lookup,
// which stays pending until the clock is advanced, and it can leave the item dirty, so tests of
// the dirty flag reset that first.
SimpleMissionItem* TestSimpleMissionItem::_waypoint(double latitude, double longitude)
{
    auto* item = new SimpleMissionItem(_plan, false, false);
    item->setCoordinate(QGeoCoordinate(latitude, longitude));
    return item;
}

// Loads one JSON object into an item made for loading and returns the item even when the load
// failed. The outcome is therefore visible just through ok and errorString, and callers that
// expect success must check ok before reading values. Sequence number 3 is passed in, matching the
// number jsonRoundTrip gives its item before saving.
SimpleMissionItem* TestSimpleMissionItem::_loaded(const QJsonObject& json, QString* errorString, bool* ok)
{
    auto* item = new SimpleMissionItem(_plan, false, true /* forLoad */);
    QString error;
    const bool loaded = item->load(json, 3, error);
    if (errorString) {
        *errorString = error;
    }
    if (ok) {
        *ok = loaded;
    }
    return item;
}

// ---- Altitude modes ------------------------------------------------------------------------

void TestSimpleMissionItem::altitudeModes_data()
{
    QTest::addColumn<TarvelinQmlGlobal::AltMode>("mode");
    QTest::addColumn<double>("altitude");
    QTest::addColumn<double>("terrain");            // NaN: the terrain query fails
    QTest::addColumn<int>("frame");
    QTest::addColumn<double>("param7");
    QTest::addColumn<double>("amslAltAboveTerrain");
    QTest::addColumn<VisualMissionItem::ReadyForSaveState>("ready");
    QTest::addColumn<double>("amslEntryAlt");       // planned home at 488 m

    const auto ready = VisualMissionItem::ReadyForSave;
    // Relative altitude is added to the planned home: 488 + 50 = 538. The terrain answer of 120 is
    // delivered here too, yet amslAltAboveTerrain is expected to stay NaN, as in the AMSL row.
    QTest::newRow("relative")               << TarvelinQmlGlobal::AltitudeModeRelative << 50.0 << 120.0 << 3 << 50.0 << kNaN << ready << 538.0;
    QTest::newRow("AMSL")                   << TarvelinQmlGlobal::AltitudeModeAbsolute << 50.0 << 120.0 << 0 << 50.0 << kNaN << ready << 50.0;
    // Here the sum is written into the mission record: 50 above terrain at 120 gives param7 170 in
    // the AMSL frame 0. Without terrain there is no number to write, so param7 is NaN and the item
    // may not be saved.
    QTest::newRow("calculated, terrain")    << TarvelinQmlGlobal::AltitudeModeCalcAboveTerrain << 50.0 << 120.0 << 0 << 170.0 << 170.0 << ready << 170.0;
    QTest::newRow("calculated, no terrain") << TarvelinQmlGlobal::AltitudeModeCalcAboveTerrain << 50.0 << kNaN << 0 << kNaN << kNaN
                                            << VisualMissionItem::NotReadyForSaveTerrain << kNaN;
    // In the terrain frame the record keeps the height above ground, param7 30, and the sum 30 +
    // 200 = 230 is used for display and the flight path. A failed query therefore makes the AMSL
    // values NaN but leaves the item ready for saving.
    QTest::newRow("terrain frame, terrain") << TarvelinQmlGlobal::AltitudeModeTerrainFrame << 30.0 << 200.0 << 10 << 30.0 << 230.0 << ready << 230.0;
    QTest::newRow("terrain frame, none")    << TarvelinQmlGlobal::AltitudeModeTerrainFrame << 30.0 << kNaN << 10 << 30.0 << kNaN << ready << kNaN;
}

void TestSimpleMissionItem::altitudeModes()
{
    QFETCH(TarvelinQmlGlobal::AltMode, mode);
    QFETCH(double, altitude);
    QFETCH(double, terrain);
    QFETCH(int, frame);
    QFETCH(double, param7);
    QFETCH(double, amslAltAboveTerrain);
    QFETCH(VisualMissionItem::ReadyForSaveState, ready);
    QFETCH(double, amslEntryAlt);

    // Home has to be known before amslEntryAlt is read, because the relative row is computed from
    // its altitude of 488.
    _plan->missionController()->setPlannedHomePosition(QGeoCoordinate(46.9, 8.0, 488));
    SimpleMissionItem* item = _waypoint();
    item->setAltitudeMode(mode);
    item->altitude()->setRawValue(altitude);

    // The position, mode and altitude were all set before this point, and together they may lead
    // to just one terrain request once the delay has passed.
    _fixture.clock.advance(500);
    QCOMPARE(_terrain->coordinateRequests.count(), 1);
    // The spy is created after the edits, so it records what the terrain answer itself triggers
    // and not the signals from setting up the item.
    QSignalSpy readySpy(item, &VisualMissionItem::readyForSaveStateChanged);
    // A NaN in the terrain column is turned into a failed query with an empty height list, not
    // into a successful answer that contains NaN.
    QVERIFY(_terrain->answerCoordinates(0, !std::isnan(terrain), std::isnan(terrain) ? QList<double>() : QList<double>{ terrain }));

    QCOMPARE(int(item->missionItem().frame()), frame);
    COMPARE_NAN(item->missionItem().param7(), param7);
    COMPARE_NAN(item->amslAltAboveTerrain()->rawValue().toDouble(), amslAltAboveTerrain);
    QCOMPARE(item->readyForSaveState(), ready);
    COMPARE_NAN(item->amslEntryAlt(), amslEntryAlt);
    COMPARE_NAN(item->amslExitAlt(), amslEntryAlt);
    // The two terrain modes must announce the answer even if the state ends up the same, as in the
    // terrain frame row without terrain, which is ready before and after. In the other modes the
    // answer must not trigger the signal.
    const bool terrainMode = mode == TarvelinQmlGlobal::AltitudeModeCalcAboveTerrain || mode == TarvelinQmlGlobal::AltitudeModeTerrainFrame;
    QCOMPARE(readySpy.count() > 0, terrainMode);
}

// After a move the old terrain height belongs to another place, so the computed altitude must
// disappear at once and must not linger until the new answer arrives. Traced with the default
// altitude 50: terrain 120 gives 170, the move gives NaN and not ready, then terrain 80 gives 130.
void TestSimpleMissionItem::calcAboveTerrainWaitsAfterMove()
{
    SimpleMissionItem* item = _waypoint();
    item->setAltitudeMode(TarvelinQmlGlobal::AltitudeModeCalcAboveTerrain);
    _fixture.clock.advance(500);
    QVERIFY(_terrain->answerCoordinates(0, true, { 120 }));
    QCOMPARE(item->missionItem().param7(), 170.0);

    item->setCoordinate(QGeoCoordinate(47.01, 8.0));
    QVERIFY(std::isnan(item->missionItem().param7()));
    QVERIFY(std::isnan(item->amslAltAboveTerrain()->rawValue().toDouble()));
    QCOMPARE(item->readyForSaveState(), VisualMissionItem::NotReadyForSaveTerrain);
    _fixture.clock.advance(500);
    // Requests are numbered in the order they were made, and the answered one keeps its place, so
    // the query caused by the move has index 1.
    QVERIFY(_terrain->answerCoordinates(1, true, { 80 }));
    QCOMPARE(item->missionItem().param7(), 130.0);
    QCOMPARE(item->readyForSaveState(), VisualMissionItem::ReadyForSave);

    // A new altitude is added to the known terrain at once.
    item->altitude()->setRawValue(60.0);
    // No clock step is needed here, since the position did not change: 80 + 60 = 140 is computed
    // from the terrain height already held.
    QCOMPARE(item->missionItem().param7(), 140.0);
    QCOMPARE(item->amslAltAboveTerrain()->rawValue().toDouble(), 140.0);
}

// The calculated and the absolute mode share frame 0, so the frame alone does not show the change.
// What must change is param7: it goes from the sum 170 back to the entered altitude 50. The
// display value amslAltAboveTerrain keeps the 170 from the last answer.
void TestSimpleMissionItem::leavingCalcAboveTerrain()
{
    SimpleMissionItem* item = _waypoint();
    item->setAltitudeMode(TarvelinQmlGlobal::AltitudeModeCalcAboveTerrain);
    _fixture.clock.advance(500);
    QVERIFY(_terrain->answerCoordinates(0, true, { 120 }));
    item->setAltitudeMode(TarvelinQmlGlobal::AltitudeModeAbsolute);
    QCOMPARE(item->missionItem().frame(), MAV_FRAME_GLOBAL);
    QCOMPARE(item->missionItem().param7(), 50.0);
    QCOMPARE(item->amslAltAboveTerrain()->rawValue().toDouble(), 170.0);
}

void TestSimpleMissionItem::altitudeOnlyCommandNeverCalcAboveTerrain()
{
    // Must be set before the items are created and given their commands, because setCommand is
    // where the mission-wide mode is expected to be applied.
    _plan->missionController()->setGlobalAltitudeMode(TarvelinQmlGlobal::AltitudeModeCalcAboveTerrain);

    // A coordinate command takes the mission-wide mode.
    SimpleMissionItem* waypoint = _waypoint();
    waypoint->setCommand(MAV_CMD_NAV_LOITER_UNLIM);
    QCOMPARE(waypoint->altitudeMode(), TarvelinQmlGlobal::AltitudeModeCalcAboveTerrain);

    // An altitude-only command would wait for terrain for ever: it falls back to relative.
    SimpleMissionItem* changeAlt = _waypoint();
    changeAlt->setCommand(MAV_CMD_NAV_CONTINUE_AND_CHANGE_ALT);
    QVERIFY(changeAlt->specifiesAltitudeOnly());
    QCOMPARE(changeAlt->altitudeMode(), TarvelinQmlGlobal::AltitudeModeRelative);
    QCOMPARE(changeAlt->missionItem().frame(), MAV_FRAME_GLOBAL_RELATIVE_ALT);
    // The default altitude is written unchanged, with no terrain added, which is why the item is
    // ready without any query being answered.
    QCOMPARE(changeAlt->missionItem().param7(), 50.0);
    QCOMPARE(changeAlt->readyForSaveState(), VisualMissionItem::ReadyForSave);
}

// A command with a coordinate needs a valid position before it can be saved. The state is
// NotReadyForSaveData, as opposed to the terrain state that stands for a pending or failed height
// query, and setting a position clears it without waiting for terrain.
void TestSimpleMissionItem::coordinateCommandWithoutPositionNotReady()
{
    // No map centre hint was ever given: the new waypoint has no position.
    auto* item = new SimpleMissionItem(_plan, false, false);
    QVERIFY(!item->coordinate().isValid());
    QCOMPARE(item->readyForSaveState(), VisualMissionItem::NotReadyForSaveData);
    item->setCoordinate(QGeoCoordinate(47, 8));
    QCOMPARE(item->readyForSaveState(), VisualMissionItem::ReadyForSave);
}

// The altitude column holds the value expected after 80 is applied. Waypoint and change altitude
// take it over, while landing and change speed stay at the 0 their command gave them.
void TestSimpleMissionItem::applyNewAltitude_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<double>("altitude");

    QTest::newRow("waypoint")       << int(MAV_CMD_NAV_WAYPOINT) << 80.0;
    QTest::newRow("change alt")     << int(MAV_CMD_NAV_CONTINUE_AND_CHANGE_ALT) << 80.0;
    QTest::newRow("land")           << int(MAV_CMD_NAV_LAND) << 0.0;
    QTest::newRow("change speed")   << int(MAV_CMD_DO_CHANGE_SPEED) << 0.0;
}

void TestSimpleMissionItem::applyNewAltitude()
{
    QFETCH(int, command);
    QFETCH(double, altitude);

    SimpleMissionItem* item = _waypoint();
    item->setCommand(command);
    item->applyNewAltitude(80);
    QCOMPARE(item->altitude()->rawValue().toDouble(), altitude);
    // The Fact and the record are checked separately, since a value refused by one must not slip
    // into the other.
    QCOMPARE(item->missionItem().param7(), altitude);
}

// ---- Persistence ---------------------------------------------------------------------------

void TestSimpleMissionItem::jsonRoundTrip_data()
{
    QTest::addColumn<TarvelinQmlGlobal::AltMode>("mode");
    QTest::addColumn<double>("terrain");

    QTest::newRow("relative")       << TarvelinQmlGlobal::AltitudeModeRelative << kNaN;
    QTest::newRow("AMSL")           << TarvelinQmlGlobal::AltitudeModeAbsolute << kNaN;
    QTest::newRow("calculated")     << TarvelinQmlGlobal::AltitudeModeCalcAboveTerrain << 120.0;
    QTest::newRow("terrain frame")  << TarvelinQmlGlobal::AltitudeModeTerrainFrame << 200.0;
}

void TestSimpleMissionItem::jsonRoundTrip()
{
    QFETCH(TarvelinQmlGlobal::AltMode, mode);
    QFETCH(double, terrain);

    SimpleMissionItem* item = _waypoint();
    item->setSequenceNumber(3);
    item->setAltitudeMode(mode);
    item->missionItem().setParam1(4);
    // The calculated and the terrain frame row need an answer before saving, so that there is a
    // computed height to store: 50 + 120 = 170 and 50 + 200 = 250.
    if (!std::isnan(terrain)) {
        _fixture.clock.advance(500);
        QVERIFY(_terrain->answerCoordinates(0, true, { terrain }));
    }

    QJsonArray saved;
    item->save(saved);
    QCOMPARE(saved.count(), 1);
    const QJsonObject object = saved[0].toObject();
    QCOMPARE(object[QStringLiteral("type")].toString(), QStringLiteral("SimpleItem"));
    QCOMPARE(object[QStringLiteral("AltitudeMode")].toInt(), int(mode));
    QCOMPARE(object[QStringLiteral("Altitude")].toDouble(), 50.0);
    const double amsl = item->amslAltAboveTerrain()->rawValue().toDouble();
    // JSON has no NaN, so an unknown height has to be written as null and must come back as NaN
    // after loading.
    QCOMPARE(object[QStringLiteral("AMSLAltAboveTerrain")].isNull(), std::isnan(amsl));

    bool ok = false;
    SimpleMissionItem* loaded = _loaded(object, nullptr, &ok);
    QVERIFY(ok);
    QVERIFY(!loaded->dirty());
    QCOMPARE(loaded->altitudeMode(), mode);
    QCOMPARE(loaded->altitude()->rawValue().toDouble(), 50.0);
    // The clock is not advanced after loading, so no new terrain answer is involved: the height
    // and param7 must be restored from the saved object.
    COMPARE_NAN(loaded->amslAltAboveTerrain()->rawValue().toDouble(), amsl);
    QCOMPARE(loaded->missionItem().frame(), item->missionItem().frame());
    COMPARE_NAN(loaded->missionItem().param7(), item->missionItem().param7());
    QCOMPARE(loaded->missionItem().param1(), 4.0);
    QCOMPARE(loaded->sequenceNumber(), 3);
    QCOMPARE(loaded->coordinate(), item->coordinate());
}

// Modes 0 and 5 are enum values that make no sense for a single item, 9 and -1 lie outside the
// enum, and 1.5 and null are not integers. Each is refused, and the offending value is quoted in
// the message. In the last row the mode 1 is valid, but a stored mode requires the altitude key
// beside it.
void TestSimpleMissionItem::jsonAltitudeKeyErrors_data()
{
    QTest::addColumn<QJsonValue>("mode");
    QTest::addColumn<bool>("withAltitude");
    QTest::addColumn<QString>("error");

    QTest::newRow("mixed")      << QJsonValue(0) << true << QStringLiteral("AltitudeMode 0");
    QTest::newRow("none")       << QJsonValue(5) << true << QStringLiteral("AltitudeMode 5");
    QTest::newRow("beyond")     << QJsonValue(9) << true << QStringLiteral("AltitudeMode 9");
    QTest::newRow("negative")   << QJsonValue(-1) << true << QStringLiteral("AltitudeMode -1");
    QTest::newRow("fraction")   << QJsonValue(1.5) << true << QStringLiteral("AltitudeMode 1.5");
    QTest::newRow("null")       << QJsonValue() << true << QStringLiteral("AltitudeMode null");
    QTest::newRow("missing key") << QJsonValue(1) << false << QStringLiteral("The following required keys are missing: Altitude");
}

void TestSimpleMissionItem::jsonAltitudeKeyErrors()
{
    QFETCH(QJsonValue, mode);
    QFETCH(bool, withAltitude);
    QFETCH(QString, error);

    QJsonArray saved;
    // Starts from an object the item itself saved, so the altered key is the sole reason for the
    // load to fail.
    _waypoint()->save(saved);
    QJsonObject object = saved[0].toObject();
    object[QStringLiteral("AltitudeMode")] = mode;
    if (!withAltitude) {
        object.remove(QStringLiteral("Altitude"));
    }
    QString errorString;
    // Starts as true so that the check below fails unless the load really reported an error.
    bool ok = true;
    _loaded(object, &errorString, &ok);
    QVERIFY(!ok);
    QVERIFY2(errorString.contains(error), qPrintable(errorString));
}

void TestSimpleMissionItem::jsonWithoutAltitudeKeys_data()
{
    QTest::addColumn<int>("frame");
    QTest::addColumn<TarvelinQmlGlobal::AltMode>("mode");

    QTest::newRow("relative frame")     << 3 << TarvelinQmlGlobal::AltitudeModeRelative;
    QTest::newRow("global frame")       << 0 << TarvelinQmlGlobal::AltitudeModeAbsolute;
    QTest::newRow("terrain frame")      << 10 << TarvelinQmlGlobal::AltitudeModeTerrainFrame;
}

void TestSimpleMissionItem::jsonWithoutAltitudeKeys()
{
    QFETCH(int, frame);
    QFETCH(TarvelinQmlGlobal::AltMode, mode);

    // Contains none of the altitude keys, which is a valid form: the mode is then derived from the
    // frame and the altitude from the seventh parameter, 42. Leaving out all the keys is accepted,
    // whereas a mode without its altitude is an error in jsonAltitudeKeyErrors. The null stands in
    // the place of param4.
    const QJsonObject object{
        { QStringLiteral("type"), QStringLiteral("SimpleItem") },
        { QStringLiteral("command"), 16 },
        { QStringLiteral("frame"), frame },
        { QStringLiteral("autoContinue"), true },
        { QStringLiteral("doJumpId"), 4 },
        { QStringLiteral("params"), QJsonArray{ 0, 0, 0, QJsonValue(), 47.0, 8.0, 42.0 } },
    };
    bool ok = false;
    SimpleMissionItem* item = _loaded(object, nullptr, &ok);
    QVERIFY(ok);
    QCOMPARE(item->altitudeMode(), mode);
    QCOMPARE(int(item->missionItem().frame()), frame);
    QCOMPARE(item->altitude()->rawValue().toDouble(), 42.0);
    // The AMSL height cannot be derived from the file alone in any of the rows, so it stays
    // unknown until terrain is looked up.
    QVERIFY(std::isnan(item->amslAltAboveTerrain()->rawValue().toDouble()));
}

void TestSimpleMissionItem::textLine_data()
{
    QTest::addColumn<int>("frame");
    QTest::addColumn<TarvelinQmlGlobal::AltMode>("mode");

    QTest::newRow("relative frame")     << 3 << TarvelinQmlGlobal::AltitudeModeRelative;
    QTest::newRow("global frame")       << 0 << TarvelinQmlGlobal::AltitudeModeAbsolute;
    QTest::newRow("terrain frame")      << 10 << TarvelinQmlGlobal::AltitudeModeTerrainFrame;
}

void TestSimpleMissionItem::textLine()
{
    QFETCH(int, frame);
    QFETCH(TarvelinQmlGlobal::AltMode, mode);

    // Twelve tab-separated fields: sequence number, current flag, frame, command 16 for a
    // waypoint, param1 to param4, latitude, longitude, altitude and the auto-continue flag. With
    // frame 3 this gives a relative altitude of 35.
    QString line = QStringLiteral("1\t0\t%1\t16\t0\t0\t0\t0\t47.5\t8.25\t35\t1\n").arg(frame);
    QTextStream stream(&line);
    auto* item = new SimpleMissionItem(_plan, false, true);
    QVERIFY(item->load(stream));
    QVERIFY(!item->dirty());
    QCOMPARE(item->altitudeMode(), mode);
    QCOMPARE(int(item->missionItem().frame()), frame);
    QCOMPARE(item->altitude()->rawValue().toDouble(), 35.0);
    QCOMPARE(item->coordinate(), QGeoCoordinate(47.5, 8.25));
    // Camera settings belong to waypoints, so the sections must be set up for the loaded command
    // too and not just after an edit.
    QVERIFY(item->cameraSection()->available());

    // Ends after six of the twelve fields. The load has to return false and not fill the rest with
    // zeros.
    QString broken = QStringLiteral("1\t0\t3\t16\t0\t0\n");
    QTextStream brokenStream(&broken);
    QVERIFY(!(new SimpleMissionItem(_plan, false, true))->load(brokenStream));
}

void TestSimpleMissionItem::downloadedFrames_data()
{
    QTest::addColumn<int>("frame");
    QTest::addColumn<TarvelinQmlGlobal::AltMode>("mode");

    QTest::newRow("terrain frame")  << 10 << TarvelinQmlGlobal::AltitudeModeTerrainFrame;
    QTest::newRow("global")         << 0 << TarvelinQmlGlobal::AltitudeModeAbsolute;
    QTest::newRow("relative")       << 3 << TarvelinQmlGlobal::AltitudeModeRelative;
    // Frame 5 leads to the relative mode, but the item must still report frame 5: choosing a mode
    // for display must not rewrite what the vehicle sent.
    QTest::newRow("global int")     << 5 << TarvelinQmlGlobal::AltitudeModeRelative;
}

// Builds the item from a record as it comes from a vehicle. The frame, altitude, sequence number
// and current flag are taken over, and the item starts clean, because taking over a plan is not an
// edit.
void TestSimpleMissionItem::downloadedFrames()
{
    QFETCH(int, frame);
    QFETCH(TarvelinQmlGlobal::AltMode, mode);

    MissionItem record(7, MAV_CMD_NAV_WAYPOINT, static_cast<MAV_FRAME>(frame), 0, 0, 0, 0, 47, 8, 64, true, true);
    SimpleMissionItem item(_plan, false, record);
    QCOMPARE(item.altitudeMode(), mode);
    QCOMPARE(int(item.missionItem().frame()), frame);
    QCOMPARE(item.altitude()->rawValue().toDouble(), 64.0);
    QVERIFY(item.isCurrentItem());
    QVERIFY(!item.dirty());
    QCOMPARE(item.sequenceNumber(), 7);
    // The downloaded position is looked up.
    _fixture.clock.advance(500);
    QCOMPARE(_terrain->coordinateRequests.count(), 1);
}

// A speed section has no object of its own in the plan: it is saved as a separate change speed
// command after the waypoint and folded back into the waypoint by a scan after loading. Sequence
// numbers must leave room for it, so waypoint 2 with a speed ends at 3.
void TestSimpleMissionItem::speedSectionSavedAndScannedBack()
{
    SimpleMissionItem* item = _waypoint();
    item->setSequenceNumber(2);
    item->speedSection()->setSpecifyFlightSpeed(true);
    item->speedSection()->flightSpeed()->setRawValue(12.0);
    QCOMPARE(item->lastSequenceNumber(), 3);

    QJsonArray saved;
    item->save(saved);
    QCOMPARE(saved.count(), 2);
    QVERIFY(saved[0].toObject().contains(QStringLiteral("AltitudeMode")));
    QCOMPARE(saved[1].toObject()[QStringLiteral("command")].toInt(), int(MAV_CMD_DO_CHANGE_SPEED));
    QCOMPARE(saved[1].toObject()[QStringLiteral("doJumpId")].toInt(), 3);
    // The added command is a plain record without an altitude mode, so loading it must work
    // without the altitude keys.
    QVERIFY(!saved[1].toObject().contains(QStringLiteral("AltitudeMode")));

    auto* list = new QmlObjectListModel(_plan);
    for (int i = 0; i < saved.count(); i++) {
        auto* loaded = new SimpleMissionItem(_plan, false, true);
        QString errorString;
        QVERIFY2(loaded->load(saved[i].toObject(), 2 + i, errorString), qPrintable(errorString));
        list->insert(list->count(), loaded);
    }
    auto* first = list->value<SimpleMissionItem*>(0);
    // Index 1 is the item right after the waypoint. A successful scan takes the speed command out
    // of the list, leaving one item, and its 12 moves into the section. If it stayed in the list,
    // the speed would be saved twice.
    QVERIFY(first->speedSection()->scanForSection(list, 1));
    QCOMPARE(list->count(), 1);
    QCOMPARE(first->specifiedFlightSpeed(), 12.0);
    QCOMPARE(first->lastSequenceNumber(), 3);
}

// ---- Editing -------------------------------------------------------------------------------

void TestSimpleMissionItem::commandChangeOrder()
{
    SimpleMissionItem* item = _waypoint();
    item->setDirty(false);
    QStringList order;
    // Repeated dirty signals in a row are collapsed into one entry, so their number does not
    // affect the recorded order.
    connect(item, &SimpleMissionItem::dirtyChanged,                 this, [&order]() { if (order.isEmpty() || order.last() != "dirty") order.append("dirty"); });
    connect(item, &SimpleMissionItem::friendlyEditAllowedChanged,   this, [&order]() { order.append("friendlyEdit"); });
    connect(item, &SimpleMissionItem::altitudeModeChanged,          this, [&order]() { order.append("defaults"); });
    connect(item, &SimpleMissionItem::commandNameChanged,           this, [&order]() { order.append("name"); });
    connect(item, &SimpleMissionItem::showLoiterRadiusChanged,      this, [&order]() { order.append("flags"); });
    connect(item, &SimpleMissionItem::commandChanged,               this, [&order]() { order.append("command"); });
    connect(item, &SimpleMissionItem::cameraSectionChanged,         this, [&order]() { order.append("sections"); });

    CameraSection* oldCamera = item->cameraSection();
    item->setCommand(MAV_CMD_NAV_LOITER_UNLIM);
    // Dirty, friendly-edit notification, defaults, names and flags, then commandChanged, and
    // the sections last (setCommand rebuilds them after the command is set).
    QVERIFY(order.count() >= 7);
    QCOMPARE(order.first(), QStringLiteral("dirty"));
    QVERIFY(order.indexOf("friendlyEdit") < order.indexOf("defaults"));
    QVERIFY(order.indexOf("defaults") < order.indexOf("name"));
    QVERIFY(order.indexOf("name") < order.indexOf("flags"));
    // indexOf returns -1 for an entry that was not recorded, so this line demands that the flags
    // signal was really sent. Together with the next checks it also proves that the command and
    // sections signals came.
    QVERIFY(order.indexOf("flags") > 0);
    const int commandIndex = order.indexOf("command");
    QVERIFY(order.indexOf("flags") < commandIndex);
    QVERIFY(commandIndex < order.indexOf("sections"));
    QVERIFY(item->cameraSection() != oldCamera);
    QVERIFY(!item->cameraSection()->available());       // only waypoints have sections
    QVERIFY(item->dirty());

    // Writing the command Fact directly (the raw combo box) does not rebuild the sections.
    CameraSection* camera = item->cameraSection();
    // Goes past SimpleMissionItem::setCommand straight to the record. The command changes, but the
    // camera section must remain the same object.
    item->missionItem().setCommand(MAV_CMD_NAV_WAYPOINT);
    QCOMPARE(item->cameraSection(), camera);
    QCOMPARE(item->command(), int(MAV_CMD_NAV_WAYPOINT));
}

// Leaving a coordinate command clears the position, so a later coordinate command needs a new one
// and takes it from the map centre hint. If the previous command already had a position, the hint
// is ignored: (10, 10) must not replace (46.5, 7.5).
void TestSimpleMissionItem::mapCentreHint()
{
    SimpleMissionItem* item = _waypoint();
    item->setCommand(MAV_CMD_DO_CHANGE_SPEED);
    QCOMPARE(item->missionItem().param5(), 0.0);
    QCOMPARE(item->missionItem().frame(), MAV_FRAME_MISSION);

    item->setMapCenterHintForCommandChange(QGeoCoordinate(46.5, 7.5));
    item->setCommand(MAV_CMD_NAV_WAYPOINT);
    QCOMPARE(item->coordinate(), QGeoCoordinate(46.5, 7.5));

    // Between two coordinate commands the position stays.
    item->setMapCenterHintForCommandChange(QGeoCoordinate(10, 10));
    item->setCommand(MAV_CMD_NAV_LOITER_UNLIM);
    QCOMPARE(item->coordinate(), QGeoCoordinate(46.5, 7.5));
}

void TestSimpleMissionItem::unknownCommand()
{
    // A number without command metadata, such as one in a plan made elsewhere. The item has to
    // stay usable: it shows the number as its name and offers the seven raw parameters, and it
    // keeps its position even though the command is not known to have one.
    MissionItem record(1, static_cast<MAV_CMD>(31999), MAV_FRAME_GLOBAL, 0, 0, 0, 0, 47, 8, 20, true, false);
    SimpleMissionItem item(_plan, false, record);
    // An expected message must be registered before the call that logs it. Each registration
    // covers one message, and the test fails if that message does not come.
    QTest::ignoreMessage(QtWarningMsg, "Request for command name on unknown command");
    QCOMPARE(item.commandName(), QStringLiteral("Unknown: 31999"));
    QTest::ignoreMessage(QtWarningMsg, "Should not ask for command description on unknown command");
    // The description falls back to the name, so one call logs both warnings and both need to be
    // registered.
    QTest::ignoreMessage(QtWarningMsg, "Request for command name on unknown command");
    QCOMPARE(item.commandDescription(), QStringLiteral("Unknown: 31999"));
    QCOMPARE(item.category(), QString());
    QVERIFY(!item.friendlyEditAllowed());
    QVERIFY(item.rawEdit());
    QVERIFY(!item.specifiesCoordinate());
    QCOMPARE(item.coordinate(), QGeoCoordinate(47, 8));
    QCOMPARE(item.textFieldFacts()->count(), 7);
}

// The friendly view shows just the parameters the command uses, sorted into text, optional and
// enumerated values. The raw view replaces this with all seven parameters plus the command and
// frame as combo boxes, and param4 moves from the optional list to the text fields.
void TestSimpleMissionItem::factLists()
{
    SimpleMissionItem* item = _waypoint();
    QVERIFY(!item->rawEdit());
    // PX4 multi-rotor waypoint: hold time as a text field, yaw as an optional value.
    QCOMPARE(factNames(item->textFieldFacts()), QStringList{ QStringLiteral("Hold") });
    QCOMPARE(factNames(item->nanFacts()), QStringList{ QStringLiteral("Yaw") });
    QCOMPARE(item->comboboxFacts()->count(), 0);
    QCOMPARE(item->textFieldFacts()->value<Fact*>(0)->cookedUnits(), QStringLiteral("secs"));

    item->setRawEdit(true);
    QCOMPARE(factNames(item->textFieldFacts()),
             QStringList({ "Param1", "Param2", "Param3", "Param4", "Lat/X", "Lon/Y", "Alt/Z" }));
    QCOMPARE(item->nanFacts()->count(), 0);
    QCOMPARE(item->comboboxFacts()->count(), 2);
    QCOMPARE(item->comboboxFacts()->value<Fact*>(0), item->missionItem().commandFact());
    QCOMPARE(item->comboboxFacts()->value<Fact*>(1), item->missionItem().frameFact());
    QCOMPARE(item->missionItem().frameFact()->enumStrings().count(), 12);
    // Position in the list equals the frame number, so the combo box can use the index as the
    // frame: entry 10 is the terrain frame.
    QCOMPARE(item->missionItem().frameFact()->enumStrings().at(10), QStringLiteral("MAV_FRAME_GLOBAL_TERRAIN_ALT"));
    QVERIFY(item->missionItem().commandFact()->enumStrings().contains(QStringLiteral("MAV_CMD_NAV_WAYPOINT")));
}

// The friendly view has no place for a switched-off auto-continue flag or a frame other than the
// three global ones, so hiding such values would mislead the user. In that case rawEdit reads true
// without having been set.
void TestSimpleMissionItem::friendlyEditRules()
{
    SimpleMissionItem* item = _waypoint();
    QVERIFY(item->friendlyEditAllowed());

    QSignalSpy rawSpy(item, &SimpleMissionItem::rawEditChanged);
    item->missionItem().setAutoContinue(false);
    QVERIFY(!item->friendlyEditAllowed());
    QVERIFY(item->rawEdit());
    // "Show all values" cannot be switched off while friendly editing is not allowed: the
    // property still reads true after the write.
    item->setRawEdit(false);
    QVERIFY(item->rawEdit());
    QVERIFY(!rawSpy.isEmpty());
    // The refused write is still announced, with true as its argument, so that a bound check box
    // which has already flipped is set back.
    QCOMPARE(rawSpy.last().at(0).toBool(), true);
    item->missionItem().setAutoContinue(true);

    item->missionItem().setFrame(MAV_FRAME_LOCAL_NED);
    QVERIFY(!item->friendlyEditAllowed());
    for (MAV_FRAME frame : { MAV_FRAME_GLOBAL, MAV_FRAME_GLOBAL_RELATIVE_ALT, MAV_FRAME_GLOBAL_TERRAIN_ALT }) {
        item->missionItem().setFrame(frame);
        QVERIFY(item->friendlyEditAllowed());
    }
}

void TestSimpleMissionItem::dirtyRules()
{
    SimpleMissionItem* item = _waypoint();
    item->setDirty(false);
    QSignalSpy dirtySpy(item, &VisualMissionItem::dirtyChanged);
    item->setDirty(false);
    // Setting the flag to the value it already has still sends the signal, so receivers must cope
    // with repeated notifications.
    QCOMPARE(dirtySpy.count(), 1);
    QCOMPARE(dirtySpy.last().at(0).toBool(), false);

    // The same position with another altitude changes nothing.
    item->setCoordinate(QGeoCoordinate(47.0, 8.0, 999));
    QVERIFY(!item->dirty());

    // The raw view gives the parameters new metadata: the item becomes dirty.
    item->setRawEdit(true);
    QVERIFY(item->dirty());
    // Back to the friendly view without enumerated parameters: not dirty again.
    item->setDirty(false);
    item->setRawEdit(false);
    QVERIFY(!item->dirty());

    item->setSequenceNumber(9);
    QVERIFY(item->dirty());
}

// The radius lives in a different parameter depending on the command: param3 for an unlimited
// loiter, param2 for a loiter to altitude. On a waypoint there is none, so reading gives NaN and
// writing must leave both parameters alone.
void TestSimpleMissionItem::loiterRadius()
{
    SimpleMissionItem* waypoint = _waypoint();
    QVERIFY(std::isnan(waypoint->loiterRadius()));
    waypoint->setLoiterRadius(80);
    QCOMPARE(waypoint->missionItem().param2(), 0.0);
    QCOMPARE(waypoint->missionItem().param3(), 0.0);

    delete _plan;
    // The vehicle type is fixed when the plan is made, so testing a fixed wing takes a new plan.
    // Items of the old plan are not used after this.
    _plan = newPlanForVehicle(_fixture.toolbox(), MAV_AUTOPILOT_PX4, MAV_TYPE_FIXED_WING);
    SimpleMissionItem* loiter = _waypoint();
    loiter->setCommand(MAV_CMD_NAV_LOITER_UNLIM);
    QVERIFY(loiter->isLoiterItem());
    QVERIFY(loiter->showLoiterRadius());
    QSignalSpy radiusSpy(loiter, &SimpleMissionItem::loiterRadiusChanged);
    // The sign must survive the write and the read: it gives the direction of the circle and is
    // not an invalid radius.
    loiter->setLoiterRadius(-80);
    QCOMPARE(loiter->missionItem().param3(), -80.0);
    QCOMPARE(loiter->loiterRadius(), -80.0);
    QCOMPARE(radiusSpy.count(), 1);

    loiter->setCommand(MAV_CMD_NAV_LOITER_TO_ALT);
    loiter->setLoiterRadius(60);
    QCOMPARE(loiter->missionItem().param2(), 60.0);
    QCOMPARE(loiter->loiterRadius(), 60.0);
}

// Derived values depend on the command as well as on the parameters. As a waypoint, param1 = 12 is
// a delay and param4 = 270 a yaw. After the change to landing the same getters must give 0 and
// NaN, so nothing of the waypoint leaks into time or heading calculations.
void TestSimpleMissionItem::displayValues()
{
    SimpleMissionItem* item = _waypoint();
    QCOMPARE(item->abbreviation(), QString());
    item->missionItem().setParam1(12);
    QCOMPARE(item->additionalTimeDelay(), 12.0);
    item->missionItem().setParam4(270);
    QCOMPARE(item->specifiedVehicleYaw(), 270.0);
    item->setCommand(MAV_CMD_NAV_LAND);
    QCOMPARE(item->abbreviation(), QStringLiteral("Land"));
    QVERIFY(item->isLandCommand());
    QCOMPARE(item->altitude()->rawValue().toDouble(), 0.0);
    QCOMPARE(item->additionalTimeDelay(), 0.0);
    QVERIFY(std::isnan(item->specifiedVehicleYaw()));
    item->setCommand(MAV_CMD_DO_SET_ROI_LOCATION);
    QCOMPARE(item->abbreviation(), QStringLiteral("ROI"));
    QCOMPARE(item->missionItem().param7(), 0.0);

    QSignalSpy vtolSpy(item, &VisualMissionItem::currentVTOLModeChanged);
    item->setCommand(MAV_CMD_DO_VTOL_TRANSITION);
    QVERIFY(vtolSpy.count() >= 1);
}

// A VTOL vehicle has two sets of parameter metadata, and the flight phase in which the item is
// reached decides between them. Switching to fixed wing and back checks that the lists are rebuilt
// both ways and not just emptied.
void TestSimpleMissionItem::vtolPhaseSelectsMetadata()
{
    delete _plan;
    _plan = newPlanForVehicle(_fixture.toolbox(), MAV_AUTOPILOT_PX4, MAV_TYPE_VTOL_TAILSITTER_QUADROTOR);
    SimpleMissionItem* item = _waypoint();
    QCOMPARE(factNames(item->textFieldFacts()), QStringList{ QStringLiteral("Hold") });
    QCOMPARE(factNames(item->nanFacts()), QStringList{ QStringLiteral("Yaw") });

    // Reached in fixed-wing flight the same waypoint shows the fixed-wing parameters (none).
    MissionController::MissionFlightStatus_t status;
    status.vtolMode = VyrMAVLink::FixedWing;
    item->setMissionFlightStatus(status);
    QCOMPARE(item->textFieldFacts()->count(), 0);
    QCOMPARE(item->nanFacts()->count(), 0);
    status.vtolMode = VyrMAVLink::MultiRotor;
    item->setMissionFlightStatus(status);
    QCOMPARE(factNames(item->textFieldFacts()), QStringList{ QStringLiteral("Hold") });

    // A fly-view copy has no Fact lists, whatever phase it is reached in.
    MissionItem record(1, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, 0, 47, 8, 30, true, false);
    // The second constructor argument marks the item as a fly-view copy. Neither a new phase nor
    // the raw view may fill its lists.
    SimpleMissionItem flyViewItem(_plan, true, record);
    status.vtolMode = VyrMAVLink::FixedWing;
    flyViewItem.setMissionFlightStatus(status);
    flyViewItem.setRawEdit(true);
    QCOMPARE(flyViewItem.textFieldFacts()->count(), 0);
    QCOMPARE(flyViewItem.comboboxFacts()->count(), 0);
}

// The flight path tells each item in which phase it is reached, also right after a plan came
// from the vehicle: the new labels of the parameters (enumerated ones too) change no value, and
// the plan is not called changed.
void TestSimpleMissionItem::vtolPhaseRebuildLeavesItemClean()
{
    delete _plan;
    _plan = newPlanForVehicle(_fixture.toolbox(), MAV_AUTOPILOT_PX4, MAV_TYPE_FIXED_WING);
    SimpleMissionItem* loiter = _waypoint();
    loiter->setCommand(MAV_CMD_NAV_LOITER_TIME);
    // An enumerated parameter is required for this test to mean anything, because giving a Fact
    // new enum strings is the step that could touch its value and mark the item as changed.
    QVERIFY(loiter->comboboxFacts()->count() > 0);
    const QList<double> before = { loiter->missionItem().param1(), loiter->missionItem().param2(),
                                   loiter->missionItem().param3(), loiter->missionItem().param4() };
    loiter->setDirty(false);

    MissionController::MissionFlightStatus_t status;
    status.vtolMode = VyrMAVLink::FixedWing;
    QSignalSpy phaseSpy(loiter, &VisualMissionItem::previousVTOLModeChanged);
    loiter->setMissionFlightStatus(status);
    // Proves that the status was seen as a new phase. Without that signal the lists might not have
    // been rebuilt, and the checks that follow would pass without testing anything.
    QCOMPARE(phaseSpy.count(), 1);
    QVERIFY(loiter->comboboxFacts()->count() > 0);
    QVERIFY(!loiter->dirty());
    // The extra parentheses are needed because the preprocessor would otherwise split the braced
    // list at its commas into several macro arguments.
    QCOMPARE((QList<double>{ loiter->missionItem().param1(), loiter->missionItem().param2(),
                             loiter->missionItem().param3(), loiter->missionItem().param4() }), before);

    // An edit afterwards still counts.
    loiter->missionItem().setParam1(loiter->missionItem().param1() + 5);
    QVERIFY(loiter->dirty());
}

// The flight path passes the speed and gimbal angles in effect at an item into its sections, so
// that a section switched on later starts from the current values. Sections still switched off
// follow the status: 9 for the speed, 30 and -20 for the gimbal.
void TestSimpleMissionItem::flightStatusSeedsSections()
{
    SimpleMissionItem* item = _waypoint();
    MissionController::MissionFlightStatus_t status;
    status.vehicleSpeed = 9;
    status.gimbalYaw = 30;
    status.gimbalPitch = -20;
    item->setMissionFlightStatus(status);
    QCOMPARE(item->speedSection()->flightSpeed()->rawValue().toDouble(), 9.0);
    QCOMPARE(item->cameraSection()->gimbalYaw()->rawValue().toDouble(), 30.0);
    QCOMPARE(item->cameraSection()->gimbalPitch()->rawValue().toDouble(), -20.0);
    QCOMPARE(item->missionGimbalYaw(), 30.0);

    // Sections the user switched on keep their own values; unknown values change nothing.
    item->speedSection()->setSpecifyFlightSpeed(true);
    item->cameraSection()->setSpecifyGimbal(true);
    status.vehicleSpeed = 4;
    status.gimbalYaw = 60;
    item->setMissionFlightStatus(status);
    QCOMPARE(item->speedSection()->flightSpeed()->rawValue().toDouble(), 9.0);
    QCOMPARE(item->cameraSection()->gimbalYaw()->rawValue().toDouble(), 30.0);

    SimpleMissionItem* other = _waypoint();
    // A default-constructed status stands for unknown values. The sections of a new item must then
    // keep their own defaults, speed 5 and yaw 0.
    MissionController::MissionFlightStatus_t unknown;
    other->setMissionFlightStatus(unknown);
    QCOMPARE(other->speedSection()->flightSpeed()->rawValue().toDouble(), 5.0);
    QCOMPARE(other->cameraSection()->gimbalYaw()->rawValue().toDouble(), 0.0);
}

// Supplies main with the application object and runs the slots. The class is declared in a source
// file, so its moc output has to be included here, after the declaration, or the Q_OBJECT members
// would be undefined at link time.
QTEST_MAIN(TestSimpleMissionItem)
#include "tst_SimpleMissionItem.moc"
