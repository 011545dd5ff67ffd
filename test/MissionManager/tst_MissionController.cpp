/*
 * Drives a MissionController through inserting, removing, numbering, saving and loading mission
 * items, and checks the state it leaves behind. Each test gets its controller from _newPlan(),
 * which builds an offline PX4 plan on the fixture's toolbox; cleanup() deletes the plan before the
 * fixture goes. CountingPattern stands in for a complex item that takes up several sequence
 * numbers, and initTestCase() registers it so that the controller can create it by name or from a
 * file. The load tests check a successful load against the expected items and a failed one against
 * the mission as it was.
 */
#include "AppSettings.h"
#include "ComplexItemFactory.h"
#include "ComplexMissionItem.h"
#include "MissionController.h"
#include "MissionItem.h"
#include "MissionSettingsItem.h"
#include "PlanItemTestSupport.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "SimpleMissionItem.h"
#include "TakeoffMissionItem.h"
#include "ToolboxTestFixture.h"
#include "VehicleTestFixture.h"
#include "VyrToolbox.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Both points carry an altitude of 50 m, so a planned home that merely copied the coordinate would
// not pass the check for altitude 0.
const QGeoCoordinate kFirst(47.3977, 8.5456, 50);
const QGeoCoordinate kSecond(47.4000, 8.5500, 50);

/// A complex item that produces a given number of mission items and reads the section objects of
/// the complex item type "testPattern" (its "count" key).
class CountingPattern : public ComplexMissionItem
{
    Q_OBJECT

public:
    CountingPattern(PlanMasterController* masterController, bool flyView)
        : ComplexMissionItem(masterController, flyView)
    {
    }

    // The count is stored before the signal goes out, because lastSequenceNumber() reads it. With
    // sequence number 2 and a count of 12 the signal carries 13, and the controller is expected to
    // renumber the items behind the pattern.
    void setItemCount(int count)
    {
        _count = count;
        emit lastSequenceNumberChanged(lastSequenceNumber());
    }

    void savePreset(const QString&) override                    {}
    void loadPreset(const QString&) override                    {}
    QString presetsSettingsGroup() const override               { return QString(); }

    // Fixed at false, with setDirty() doing nothing, so the pattern never reports a change of its
    // own.
    bool            dirty() const override                      { return false; }
    bool            isSimpleItem() const override               { return false; }
    bool            isStandaloneCoordinate() const override     { return false; }
    // With a coordinate of its own the pattern counts as a coordinate item, not as a child of the
    // item before it.
    bool            specifiesCoordinate() const override        { return true; }
    bool            specifiesAltitudeOnly() const override      { return false; }
    QString         commandDescription() const override         { return QStringLiteral("Counting pattern"); }
    QString         commandName() const override                { return QStringLiteral("Counting pattern"); }
    QString         abbreviation() const override               { return QString(); }
    QGeoCoordinate  coordinate() const override                 { return _coordinate; }
    // Entry and exit are the same point, in line with exitCoordinateSameAsEntry().
    QGeoCoordinate  exitCoordinate() const override             { return _coordinate; }
    double          amslEntryAlt() const override               { return 10; }
    double          amslExitAlt() const override                { return 10; }
    int             sequenceNumber() const override             { return _sequenceNumber; }
    // NaN rather than 0 for the speed and the gimbal angles, since 0 would be a real value.
    double          specifiedFlightSpeed() override             { return qQNaN(); }
    double          specifiedGimbalYaw() override               { return qQNaN(); }
    double          specifiedGimbalPitch() override             { return qQNaN(); }
    bool            exitCoordinateSameAsEntry() const override  { return true; }
    void            setDirty(bool) override                     {}
    void            setCoordinate(const QGeoCoordinate& coordinate) override { _coordinate = coordinate; }
    // Assigning the number it already has emits nothing, so repeated renumbering stays quiet. On a
    // change both signals are needed, because the last number moves along with the first: with a
    // count of 4, going from 0 to 3 moves the last from 3 to 6.
    void            setSequenceNumber(int sequenceNumber) override
    {
        if (sequenceNumber != _sequenceNumber) {
            _sequenceNumber = sequenceNumber;
            emit sequenceNumberChanged(sequenceNumber);
            emit lastSequenceNumberChanged(lastSequenceNumber());
        }
    }
    // The last number is inclusive, hence the -1: a count of 1 gives the item's own number. The
    // next item starts one above this.
    int             lastSequenceNumber() const override         { return _sequenceNumber + _count - 1; }
    // Writes the "count" key that load() requires and the type name under which initTestCase()
    // registers the pattern. The coordinate is not written, so a reloaded pattern has none.
    void            save(QJsonArray& items) override
    {
        items.append(QJsonObject{ { "type", "ComplexItem" }, { "complexItemType", "testPattern" }, { "version", 1 },
                                  { "count", _count } });
    }
    QString         mapVisualQML() const override               { return QString(); }
    // Adds no mission items, whatever the count; these tests look only at the sequence numbers the
    // pattern claims.
    void            appendMissionItems(QList<MissionItem*>&, QObject*) override {}
    void            applyNewAltitude(double) override           {}
    double          additionalTimeDelay() const override        { return 0; }

    QString patternName() const override                        { return QStringLiteral("Counting Pattern"); }
    double  minAMSLAltitude() const override                    { return 10; }
    double  maxAMSLAltitude() const override                    { return 10; }
    double  complexDistance() const override                    { return 0; }
    // Without a "count" key it fails before any member is changed. Otherwise the count is set
    // first, so that the signals from setSequenceNumber() already report the right last number.
    bool    load(const QJsonObject& json, int sequenceNumber, QString& errorString) override
    {
        if (!json.contains("count")) {
            errorString = QStringLiteral("count missing");
            return false;
        }
        _count = json["count"].toInt();
        setSequenceNumber(sequenceNumber);
        return true;
    }
    double  greatestDistanceTo(const QGeoCoordinate&) const override { return 0; }

private:
    QGeoCoordinate  _coordinate;
    int             _sequenceNumber = 0;
    // A new pattern takes up a single number until setItemCount() or load() says otherwise.
    int             _count          = 1;
};

// One number per row, starting with the settings item in row 0. A gap between two neighbours shows
// how many numbers the upper item takes up.
QList<int> sequenceNumbers(MissionController* mission)
{
    QList<int> numbers;
    for (int i = 0; i < mission->visualItems()->count(); i++) {
        numbers.append(mission->visualItems()->value<VisualMissionItem*>(i)->sequenceNumber());
    }
    return numbers;
}

// Compares addresses only and never looks into the object, so it can also be asked about an item
// that has left the list; the answer is then -1.
int rowOf(MissionController* mission, QObject* object)
{
    for (int i = 0; i < mission->visualItems()->count(); i++) {
        if (mission->visualItems()->get(i) == object) {
            return i;
        }
    }
    return -1;
}

// Starts at row 1 to skip the settings item. A row that is not a SimpleMissionItem, such as a
// CountingPattern, appears as -1, while a takeoff item counts as simple and reports its command.
QList<int> commands(MissionController* mission)
{
    QList<int> result;
    for (int i = 1; i < mission->visualItems()->count(); i++) {
        auto* simple = mission->visualItems()->value<SimpleMissionItem*>(i);
        result.append(simple ? simple->command() : -1);
    }
    return result;
}

} // namespace

class TestMissionController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startHoldsOnlySettingsItem();
    void plannedHomeFromFirstCoordinate();
    void numberingFollowsItemCounts();
    void insertIndexes_data();
    void insertIndexes();
    void previousAltitudeCopied_data();
    void previousAltitudeCopied();
    void commandsWithoutCoordinateAreChildren();
    void childListsFollowEdits();
    void removeVisualItem_data();
    void removeVisualItem();
    void removeAllLeavesDirtySettingsItem();
    void travelBoundingCube();
    void sectionRoundTrip();
    void sectionErrorsChangeNothing_data();
    void sectionErrorsChangeNothing();
    void outOfRangeSpeedsIgnored();
    void legacyFiles_data();
    void legacyFiles();
    void legacyV1SurveyAfterItems();

private:
    MissionController* _newPlan(MAV_TYPE vehicleType = MAV_TYPE_QUADROTOR);
    QString _writeFile(const QString& name, const QByteArray& contents);

    VehicleTestFixture      _fixture;
    // Owned by the test: replaced by _newPlan() and deleted by cleanup().
    PlanMasterController*   _plan = nullptr;
    // Shared by all tests of the run; the directory is removed together with this object.
    QTemporaryDir           _dir;
};

// Runs once, before the first init(), so the process setup and the registered kind hold for all
// tests.
void TestMissionController::initTestCase()
{
    ToolboxTestFixture::initTestProcess(QStringLiteral("MissionControllerTest"));
    // The first name is the one insertComplexMissionItem() is called with, the second is the
    // "complexItemType" found in a saved section. Both lead to the same creator function.
    ComplexItemFactory::registerKind(QStringLiteral("Counting Pattern"), QStringLiteral("testPattern"),
                                     [](PlanMasterController* master, bool flyView) -> ComplexMissionItem* {
                                         return new CountingPattern(master, flyView);
                                     });
    QVERIFY(_dir.isValid());
}

void TestMissionController::init()
{
    _fixture.setUp();
}

// The plan was built on the fixture's toolbox, so it has to go before tearDown(). Resetting the
// pointer keeps the delete in the next _newPlan() from hitting a freed plan.
void TestMissionController::cleanup()
{
    delete _plan;
    _plan = nullptr;
    _fixture.tearDown();
}

// Deletes the plan of an earlier call, so a MissionController obtained before must not be used
// afterwards. The mode is set to plan view before start().
MissionController* TestMissionController::_newPlan(MAV_TYPE vehicleType)
{
    delete _plan;
    _plan = newPlanForVehicle(_fixture.toolbox(), MAV_AUTOPILOT_PX4, vehicleType);
    _plan->setFlyView(false);
    _plan->start();
    return _plan->missionController();
}

// Returns an empty path when the file cannot be opened. The file is flushed and closed when the
// function returns, so the caller can open it again for reading at once.
QString TestMissionController::_writeFile(const QString& name, const QByteArray& contents)
{
    const QString path = _dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return QString();
    }
    file.write(contents);
    return path;
}

void TestMissionController::startHoldsOnlySettingsItem()
{
    MissionController* mission = _newPlan();
    QCOMPARE(mission->visualItems()->count(), 1);
    QVERIFY(qobject_cast<MissionSettingsItem*>(mission->visualItems()->get(0)));
    // The settings item takes number 0 and is not counted by containsItems(), so a plan with one
    // row is still empty.
    QCOMPARE(sequenceNumbers(mission), QList<int>({ 0 }));
    QVERIFY(!mission->containsItems());
    QVERIFY(!mission->dirty());
    QCOMPARE(mission->nextSequenceNumber(), mission->settingsItem()->lastSequenceNumber() + 1);
    QVERIFY(!mission->plannedHomePosition().isValid());
    // With nothing else in the list the settings item is the selected one.
    QVERIFY(mission->settingsItem()->isCurrentItem());
}

void TestMissionController::plannedHomeFromFirstCoordinate()
{
    MissionController* mission = _newPlan();
    QSignalSpy homeSpy(mission, &MissionController::plannedHomePositionChanged);
    // An index of -1 appends.
    mission->insertSimpleMissionItem(kFirst, -1);
    const QGeoCoordinate home = mission->plannedHomePosition();
    QVERIFY(home.isValid());
    // The home is derived from the first coordinate: 30 m away at azimuth 0, which is due north,
    // and at altitude 0 rather than the waypoint's 50.
    QCOMPARE(home.altitude(), 0.0);
    QVERIFY(qAbs(kFirst.distanceTo(home) - 30.0) < 0.01);
    QVERIFY(qAbs(kFirst.azimuthTo(home)) < 0.01);
    // At least one signal is asked for, not an exact number, as an insert may report the home more
    // than once.
    QVERIFY(homeSpy.count() >= 1);

    mission->insertSimpleMissionItem(kSecond, -1);
    // Only the first coordinate sets the home; a second waypoint leaves it where it is.
    QCOMPARE(mission->plannedHomePosition(), home);
    QVERIFY(mission->dirty());
    QVERIFY(mission->containsItems());
}

void TestMissionController::numberingFollowsItemCounts()
{
    MissionController* mission = _newPlan();
    mission->insertSimpleMissionItem(kFirst, -1);
    auto* pattern = qobject_cast<CountingPattern*>(mission->insertComplexMissionItem(QStringLiteral("Counting Pattern"), kSecond, -1));
    QVERIFY(pattern);
    pattern->setItemCount(12);
    mission->insertSimpleMissionItem(kSecond, -1);
    // The pattern starts at 2 and takes 12 numbers, 2 to 13, so the waypoint behind it gets 14.
    QCOMPARE(sequenceNumbers(mission), QList<int>({ 0, 1, 2, 14 }));
    QCOMPARE(pattern->lastSequenceNumber(), 13);

    // Growing the pattern later renumbers what follows: 2 to 16 are taken, the waypoint moves to
    // 17 and the next free number is 18.
    pattern->setItemCount(15);
    QCOMPARE(sequenceNumbers(mission), QList<int>({ 0, 1, 2, 17 }));
    QCOMPARE(mission->nextSequenceNumber(), 18);
    QVERIFY(pattern->wizardMode());

    // An unknown pattern name gives null and leaves the list alone: the settings item and three
    // inserted items.
    QVERIFY(!mission->insertComplexMissionItem(QStringLiteral("No Such Pattern"), kSecond, -1));
    QCOMPARE(mission->visualItems()->count(), 4);
}

// The test inserts five items with the same index, and "row" is where the last of them ends up.
// Appending fills rows 3 to 7, so the last is in row 7; with a fixed index each item pushes the
// earlier ones down and the last stays at that index.
void TestMissionController::insertIndexes_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("row");          // where the new item lands

    // The plan holds the settings item and two waypoints (count 3).
    QTest::newRow("append")         << -1 << true  << 7;
    QTest::newRow("row 1")          << 1  << true  << 1;
    QTest::newRow("row 2")          << 2  << true  << 2;
    // An index equal to the count is still valid. Only the first insert appends this way; the
    // other four then go in at row 3, above it.
    QTest::newRow("count appends")  << 3  << true  << 3;
    QTest::newRow("settings row")   << 0  << false << -1;
    QTest::newRow("past count")     << 4  << false << -1;
    // Of the negative values only -1 is accepted.
    QTest::newRow("negative")       << -2 << false << -1;
}

void TestMissionController::insertIndexes()
{
    QFETCH(int, index);
    QFETCH(bool, accepted);
    QFETCH(int, row);

    MissionController* mission = _newPlan();
    mission->insertSimpleMissionItem(kFirst, -1);
    mission->insertSimpleMissionItem(kSecond, -1);
    // The two waypoints made the plan dirty, so the flag is cleared to let the check below see the
    // five inserts alone.
    mission->setDirty(false);

    // A braced list is evaluated from left to right, so the items go in in this order. The first
    // is made current, the second is the takeoff item; both are looked up by position below.
    const QList<VisualMissionItem*> inserted = {
        mission->insertSimpleMissionItem(kFirst, index, true),
        mission->insertTakeoffItem(QGeoCoordinate(), index),
        mission->insertROIMissionItem(kSecond, index),
        mission->insertCancelROIMissionItem(index),
        mission->insertComplexMissionItem(QStringLiteral("Counting Pattern"), kSecond, index),
    };
    for (VisualMissionItem* item : inserted) {
        QCOMPARE(item != nullptr, accepted);
    }
    // Either all five inserts succeed, giving 3 + 5 rows, or none does.
    QCOMPARE(mission->visualItems()->count(), accepted ? 8 : 3);
    QVERIFY(qobject_cast<MissionSettingsItem*>(mission->visualItems()->get(0)));
    QCOMPARE(mission->dirty(), accepted);

    // Numbers stay gap free whatever was inserted where.
    int expected = 0;
    // Follows the chain from item to item through lastSequenceNumber(), so it also holds for items
    // that take up more than one number.
    for (int i = 0; i < mission->visualItems()->count(); i++) {
        auto* item = mission->visualItems()->value<VisualMissionItem*>(i);
        QCOMPARE(item->sequenceNumber(), expected);
        expected = item->lastSequenceNumber() + 1;
    }
    if (accepted) {
        QVERIFY(rowOf(mission, inserted.first()) >= 1);
        QCOMPARE(rowOf(mission, inserted.last()), row);
        // The four later inserts do not ask to become current, so the selection must stay with the
        // first.
        QVERIFY(inserted.first()->isCurrentItem());
        QCOMPARE(mission->takeoffMissionItem(), qobject_cast<TakeoffMissionItem*>(inserted[1]));
    }
}

void TestMissionController::previousAltitudeCopied_data()
{
    QTest::addColumn<int>("globalMode");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("command");        // 16 waypoint, 20 return to launch (no altitude)
    QTest::addColumn<double>("altitude");
    QTest::addColumn<int>("altitudeMode");

    // Has to equal the default altitude that previousAltitudeCopied() writes into the settings.
    const double defaultAlt = 50.0;   // the default mission item altitude
    const int rel = TarvelinQmlGlobal::AltitudeModeRelative;
    const int abs = TarvelinQmlGlobal::AltitudeModeAbsolute;
    const int mixed = TarvelinQmlGlobal::AltitudeModeMixed;
    // The plan holds a waypoint at 70 m absolute in row 1.
    QTest::newRow("after waypoint, relative plan")  << rel   << 2  << 16 << 70.0 << rel;
    // In a mixed plan the new item takes over the altitude mode of the waypoint before it as well
    // as its 70 m.
    QTest::newRow("after waypoint, mixed plan")     << mixed << 2  << 16 << 70.0 << abs;
    QTest::newRow("append copies nothing")          << rel   << -1 << 16 << defaultAlt << rel;
    // The item before row 1 is the settings item, which has no altitude to pass on.
    QTest::newRow("row 1 copies nothing")           << rel   << 1  << 16 << defaultAlt << rel;
}

void TestMissionController::previousAltitudeCopied()
{
    QFETCH(int, globalMode);
    QFETCH(int, index);
    QFETCH(int, command);
    QFETCH(double, altitude);
    QFETCH(int, altitudeMode);
    Q_UNUSED(command)

    MissionController* mission = _newPlan();
    // Set before the first insert, since new items start from this value.
    _fixture.toolbox()->settingsManager()->appSettings()->defaultMissionItemAltitude()->setRawValue(50.0);
    auto* first = qobject_cast<SimpleMissionItem*>(mission->insertSimpleMissionItem(kFirst, -1));
    first->altitude()->setRawValue(70.0);
    // The waypoint becomes absolute before the global mode is chosen, so in the relative rows the
    // new item's mode has to come from the plan and not from its neighbour.
    first->setAltitudeMode(TarvelinQmlGlobal::AltitudeModeAbsolute);
    mission->setGlobalAltitudeMode(static_cast<TarvelinQmlGlobal::AltMode>(globalMode));

    auto* item = qobject_cast<SimpleMissionItem*>(mission->insertSimpleMissionItem(kSecond, index));
    QVERIFY(item);
    QCOMPARE(item->altitude()->rawValue().toDouble(), altitude);
    // Unless the plan is mixed, the global mode decides the item's mode, and the expectation is
    // read from the controller instead of the data row.
    if (globalMode != TarvelinQmlGlobal::AltitudeModeMixed) {
        QCOMPARE(static_cast<int>(item->altitudeMode()), static_cast<int>(mission->globalAltitudeModeDefault()));
    } else {
        QCOMPARE(static_cast<int>(item->altitudeMode()), altitudeMode);
    }
}

void TestMissionController::commandsWithoutCoordinateAreChildren()
{
    MissionController* mission = _newPlan();
    auto* leading = mission->insertCancelROIMissionItem(-1);
    auto* waypoint = mission->insertSimpleMissionItem(kFirst, -1);
    auto* trailing = mission->insertCancelROIMissionItem(-1, true /* makeCurrentItem */);
    QVERIFY(leading && waypoint && trailing);
    QVERIFY(!leading->specifiesCoordinate());

    // No coordinate item comes before the first command, so the settings item takes it as a child.
    QCOMPARE(leading->parentItem(), static_cast<VisualMissionItem*>(mission->settingsItem()));
    QCOMPARE(trailing->parentItem(), waypoint);
    QCOMPARE(waypoint->childItems()->count(), 1);
    // The flag belongs to the direct parent only: the last command was made current, so the
    // waypoint has it and the settings item does not.
    QVERIFY(waypoint->hasCurrentChildItem());
    QVERIFY(!mission->settingsItem()->hasCurrentChildItem());
    // PX4 carries region-of-interest commands of its own; the cancel item is one of them or DO_SET_ROI 0.
    auto* cancel = qobject_cast<SimpleMissionItem*>(trailing);
    QVERIFY(MissionController::isROICancelItem(cancel));
}

void TestMissionController::childListsFollowEdits()
{
    MissionController* mission = _newPlan();
    auto* first = mission->insertSimpleMissionItem(kFirst, -1);
    auto* second = mission->insertSimpleMissionItem(kSecond, -1);
    auto* command = mission->insertCancelROIMissionItem(-1);
    // Rows are now 0 settings, 1 first, 2 second, 3 command.
    QCOMPARE(command->parentItem(), second);

    // The parent goes: the command hangs below the coordinate item before it now.
    mission->removeVisualItem(2);
    QCOMPARE(command->parentItem(), first);
    QCOMPARE(first->childItems()->count(), 1);
    QCOMPARE(first->childItems()->get(0), static_cast<QObject*>(command));

    // That item loses its coordinate: both hang below the settings item, in list order.
    qobject_cast<SimpleMissionItem*>(first)->setCommand(MAV_CMD_DO_CHANGE_SPEED);
    QVERIFY(!first->specifiesCoordinate());
    QCOMPARE(first->parentItem(), static_cast<VisualMissionItem*>(mission->settingsItem()));
    QCOMPARE(command->parentItem(), static_cast<VisualMissionItem*>(mission->settingsItem()));
    // An item that has lost its coordinate can no longer be a parent, so its child list must be
    // emptied, not just added to elsewhere.
    QCOMPARE(first->childItems()->count(), 0);
    QmlObjectListModel* settingsChildren = mission->settingsItem()->childItems();
    QCOMPARE(settingsChildren->count(), 2);
    QCOMPARE(settingsChildren->get(0), static_cast<QObject*>(first));
    QCOMPARE(settingsChildren->get(1), static_cast<QObject*>(command));
}

// A selectedRow of -1 marks a refused index: the count stays at 3 and the plan stays clean.
// Otherwise it is the row that is current after the removal.
void TestMissionController::removeVisualItem_data()
{
    QTest::addColumn<int>("waypoints");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("countAfter");
    QTest::addColumn<int>("selectedRow");

    QTest::newRow("settings item refused")  << 2 << 0 << 3 << -1;
    QTest::newRow("count refused")          << 2 << 3 << 3 << -1;
    QTest::newRow("negative refused")       << 2 << -1 << 3 << -1;
    // Removing the last row selects the row above it, here 1.
    QTest::newRow("last of three")          << 2 << 2 << 2 << 1;
    // The item below moves up into row 1 and becomes current there.
    QTest::newRow("middle of three")        << 2 << 1 << 2 << 1;
    // With the only item gone the selection falls back to the settings item.
    QTest::newRow("only item")              << 1 << 1 << 1 << 0;
}

void TestMissionController::removeVisualItem()
{
    QFETCH(int, waypoints);
    QFETCH(int, index);
    QFETCH(int, countAfter);
    QFETCH(int, selectedRow);

    MissionController* mission = _newPlan();
    for (int i = 0; i < waypoints; i++) {
        mission->insertSimpleMissionItem(i ? kSecond : kFirst, -1);
    }
    mission->setDirty(false);
    // Watches the item only for an index that can be removed; row 0 and out-of-range values leave
    // the pointer null. QPointer turns null by itself when the object is destroyed, which the wait
    // below relies on.
    QPointer<QObject> removed = index > 0 && index < mission->visualItems()->count() ? mission->visualItems()->get(index) : nullptr;

    mission->removeVisualItem(index);
    QCOMPARE(mission->visualItems()->count(), countAfter);
    QCOMPARE(mission->dirty(), selectedRow >= 0);
    QCOMPARE(sequenceNumbers(mission).count(), countAfter);
    for (int i = 0; i < countAfter; i++) {
        // Each waypoint takes one number, so here number and row are equal.
        QCOMPARE(sequenceNumbers(mission)[i], i);
    }
    if (selectedRow >= 0) {
        QVERIFY(mission->visualItems()->value<VisualMissionItem*>(selectedRow)->isCurrentItem());
        // The item leaves the list at once, but the object lives on until the event loop runs, so
        // its row has to be checked before the wait.
        QVERIFY(rowOf(mission, removed) < 0);
        QTRY_VERIFY(removed.isNull());   // released with deferred deletion
    }
    QCOMPARE(mission->containsItems(), countAfter > 1);
}

void TestMissionController::removeAllLeavesDirtySettingsItem()
{
    MissionController* mission = _newPlan();
    mission->insertSimpleMissionItem(kFirst, -1);
    mission->insertTakeoffItem(QGeoCoordinate(), 1);
    // Created after the inserts, so it counts only the signal from removeAll(), which has to be
    // exactly one.
    QSignalSpy itemsSpy(mission, &MissionController::visualItemsChanged);
    mission->removeAll();
    QCOMPARE(mission->visualItems()->count(), 1);
    QVERIFY(qobject_cast<MissionSettingsItem*>(mission->visualItems()->get(0)));
    // settingsItem() has to return the very item that is in row 0 after the reset.
    QCOMPARE(mission->settingsItem(), qobject_cast<MissionSettingsItem*>(mission->visualItems()->get(0)));
    QVERIFY(!mission->takeoffMissionItem());
    // Unlike a freshly started plan, an emptied one counts as changed.
    QVERIFY(mission->dirty());
    QVERIFY(!mission->containsItems());
    QCOMPARE(itemsSpy.count(), 1);
}

void TestMissionController::travelBoundingCube()
{
    MissionController* mission = _newPlan();
    QSignalSpy cubeSpy(mission, &MissionController::missionBoundingCubeChanged);
    // Stands before the takeoff and gets 100 m, the highest altitude of the three, which must not
    // show up in the cube.
    auto* high = qobject_cast<SimpleMissionItem*>(mission->insertSimpleMissionItem(QGeoCoordinate(47.30, 8.40), -1));
    auto* takeoff = qobject_cast<SimpleMissionItem*>(mission->insertTakeoffItem(QGeoCoordinate(), -1));
    takeoff->setCoordinate(QGeoCoordinate(47.35, 8.45));
    auto* low = qobject_cast<SimpleMissionItem*>(mission->insertSimpleMissionItem(QGeoCoordinate(47.40, 8.50), -1));
    high->altitude()->setRawValue(100.0);
    takeoff->altitude()->setRawValue(30.0);
    low->altitude()->setRawValue(50.0);
    mission->insertSimpleMissionItem(QGeoCoordinate(47.40, 8.50), 1);   // restarts the timer
    // Row 1 is the waypoint just inserted, so the three named items remain.
    mission->removeVisualItem(1);

    // The cube follows 5 s after the last change: the waypoint before the takeoff widens the
    // area but not the altitude range, which the takeoff resets.
    QVERIFY(!mission->travelBoundingCube().isValid());
    // All the edits above end in a single signal. The 3000 ms on top of the controller's own delay
    // leave room for a slow machine.
    QTRY_COMPARE_WITH_TIMEOUT(cubeSpy.count(), 1, MissionController::boundingCubeDelayMsecs + 3000);
    // Taken by reference, because the last check compares its address with the pointer the
    // property returns.
    const VyrGeoBoundingCube& cube = mission->travelBoundingCube();
    QVERIFY(cube.isValid());
    // The north-west corner combines the largest latitude with the smallest longitude, the
    // south-east corner the reverse: 47.30 to 47.40 and 8.40 to 8.50 over the three items.
    QCOMPARE(cube.pointNW.latitude(), 47.40);
    QCOMPARE(cube.pointSE.latitude(), 47.30);
    QCOMPARE(cube.pointNW.longitude(), 8.40);
    QCOMPARE(cube.pointSE.longitude(), 8.50);
    // The north-west corner also holds the lowest altitude and the south-east corner the highest.
    // Takeoff at 30 m and waypoint at 50 m give the range.
    QCOMPARE(cube.pointNW.altitude(), 30.0);
    QCOMPARE(cube.pointSE.altitude(), 50.0);
    QCOMPARE(mission->takeoffCoordinate().latitude(), 47.35);

    // QML reads the same cube, told of each change.
    const QMetaProperty property = mission->metaObject()->property(mission->metaObject()->indexOfProperty("travelBoundingCube"));
    QVERIFY(property.isValid() && property.hasNotifySignal());
    // Without the notify signal a QML binding would keep showing the cube from before the change.
    QCOMPARE(property.notifySignal(), QMetaMethod::fromSignal(&MissionController::missionBoundingCubeChanged));
    // The property hands out a pointer to the controller's own cube, not to a copy.
    QCOMPARE(qvariant_cast<VyrGeoBoundingCube*>(property.read(mission)), &cube);
}

void TestMissionController::sectionRoundTrip()
{
    MissionController* mission = _newPlan();
    mission->insertTakeoffItem(QGeoCoordinate(), -1);
    mission->insertSimpleMissionItem(kFirst, -1);
    auto* pattern = qobject_cast<CountingPattern*>(mission->insertComplexMissionItem(QStringLiteral("Counting Pattern"), kSecond, -1));
    // Makes the pattern wide enough for the numbering check after loading to notice a lost count.
    pattern->setItemCount(4);
    mission->insertSimpleMissionItem(kSecond, -1);
    mission->setGlobalAltitudeMode(TarvelinQmlGlobal::AltitudeModeAbsolute);

    QJsonObject section;
    mission->save(section);
    QCOMPARE(section["version"].toInt(), 2);
    QCOMPARE(section["firmwareType"].toInt(), static_cast<int>(MAV_AUTOPILOT_PX4));
    QCOMPARE(section["vehicleType"].toInt(), static_cast<int>(MAV_TYPE_QUADROTOR));
    QCOMPARE(section["globalPlanAltitudeMode"].toInt(), static_cast<int>(TarvelinQmlGlobal::AltitudeModeAbsolute));
    // Checks only that the speeds are written as numbers, since their values come from the
    // settings.
    QVERIFY(section["cruiseSpeed"].isDouble());
    QVERIFY(section["hoverSpeed"].isDouble());
    // Latitude, longitude and altitude, in that order.
    const QJsonArray home = section["plannedHomePosition"].toArray();
    QCOMPARE(home.count(), 3);
    QCOMPARE(home[0].toDouble(), mission->plannedHomePosition().latitude());
    const QJsonArray items = section["items"].toArray();
    // The settings item is not among the items, so index 2 here is the pattern that sits in row 3
    // of the list.
    QCOMPARE(items.count(), 4);
    QCOMPARE(items[2].toObject()["complexItemType"].toString(), QStringLiteral("testPattern"));

    // Read now, because the next _newPlan() deletes the plan that "mission" belongs to.
    const double homeLatitude = mission->plannedHomePosition().latitude();
    MissionController* loaded = _newPlan();
    QString errorString;
    QSignalSpy modeSpy(loaded, &MissionController::globalAltitudeModeChanged);
    QVERIFY2(loaded->load(section, errorString), qPrintable(errorString));
    QVERIFY(errorString.isEmpty());
    QCOMPARE(loaded->visualItems()->count(), 5);
    QVERIFY(qobject_cast<TakeoffMissionItem*>(loaded->visualItems()->get(1)));
    QCOMPARE(loaded->takeoffMissionItem(), qobject_cast<TakeoffMissionItem*>(loaded->visualItems()->get(1)));
    QVERIFY(qobject_cast<CountingPattern*>(loaded->visualItems()->get(3)));
    // The pattern in row 3 takes the four numbers 3 to 6, so the last waypoint gets 7.
    QCOMPARE(sequenceNumbers(loaded), QList<int>({ 0, 1, 2, 3, 7 }));
    QCOMPARE(loaded->globalAltitudeMode(), TarvelinQmlGlobal::AltitudeModeAbsolute);
    QVERIFY(modeSpy.count() >= 1);
    // Loading fills the list without marking the plan as changed.
    QVERIFY(!loaded->dirty());
    QCOMPARE(loaded->plannedHomePosition().latitude(), homeLatitude);

    QJsonObject again;
    loaded->save(again);
    // Saving the loaded plan has to reproduce the section key by key, which also catches a value
    // that loads but is not written back.
    QCOMPARE(again, section);
}

void TestMissionController::sectionErrorsChangeNothing_data()
{
    QTest::addColumn<QByteArray>("items");
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<QString>("error");

    const QByteArray waypoint = R"({"type": "SimpleItem", "frame": 3, "command": 16, "autoContinue": true,
                                    "params": [0, 0, 0, 0, 47.1, 8.1, 30], "doJumpId": 4})";
    // The number in this message counts from 0: the valid waypoint is item 0 and the bare 5 is
    // item 1.
    QTest::newRow("item not object")    << QByteArray("[" + waypoint + ", 5]") << QByteArray()
                                        << QStringLiteral("Mission item 1 is not an object");
    QTest::newRow("unknown type")       << QByteArray(R"([{"type": "Other"}])") << QByteArray()
                                        << QStringLiteral("Unknown item type: Other");
    QTest::newRow("unknown complex")    << QByteArray(R"([{"type": "ComplexItem", "complexItemType": "nope"}])") << QByteArray()
                                        << QStringLiteral("Unsupported complex item type: nope");
    // Command 177 names its target by doJumpId in the first parameter. The only id in the list is
    // the waypoint's 4, so 9 cannot be resolved.
    QTest::newRow("missing jump target") << QByteArray("[" + waypoint + R"(, {"type": "SimpleItem", "frame": 2, "command": 177,
                                            "autoContinue": true, "params": [9, 1, 0, 0, 0, 0, 0]}])") << QByteArray()
                                        << QStringLiteral("Could not find doJumpId: 9");
    // The extra text is placed right behind the items array, hence the leading comma.
    QTest::newRow("altitude mode 7")    << QByteArray("[" + waypoint + "]") << QByteArray(R"(, "globalPlanAltitudeMode": 7)")
                                        << QStringLiteral("Unsupported global plan altitude mode: 7");
    // Values that would fly somewhere else are refused, naming the item.
    QTest::newRow("latitude 200")       << QByteArray(R"([{"type": "SimpleItem", "frame": 3, "command": 16, "autoContinue": true,
                                            "params": [0, 0, 0, 0, 200, 8.1, 30]}])") << QByteArray()
                                        << QStringLiteral("Item 1: latitude 200 is outside -90 to 90");
    // The items array has one entry, and the message calls it item 1.
    QTest::newRow("command 16.5")       << QByteArray(R"([{"type": "SimpleItem", "frame": 3, "command": 16.5, "autoContinue": true,
                                            "params": [0, 0, 0, 0, 47.1, 8.1, 30]}])") << QByteArray()
                                        << QStringLiteral("Item 1: command 16.5 is not a command number (0 to 65535)");
    // One item more than the limit. The entries are empty objects without a type, so the expected
    // message appears only if the count is checked before the items are read.
    QByteArray many = "[";
    for (int i = 0; i < 65536; i++) {
        many += (i ? ",{}" : "{}");
    }
    many += "]";
    QTest::newRow("65536 items")        << many << QByteArray()
                                        << QStringLiteral("The mission has 65536 items; a vehicle takes at most 65535.");
}

void TestMissionController::sectionErrorsChangeNothing()
{
    QFETCH(QByteArray, items);
    QFETCH(QByteArray, extra);
    QFETCH(QString, error);

    MissionController* mission = _newPlan();
    mission->insertSimpleMissionItem(kFirst, -1);
    // The state that must survive the failed load: one waypoint, relative mode and a clean plan.
    mission->setGlobalAltitudeMode(TarvelinQmlGlobal::AltitudeModeRelative);
    mission->setDirty(false);
    Vehicle* vehicle = _plan->controllerVehicle();
    const int vehicleType = vehicle->vehicleType();

    // Firmware type 3 and vehicle type 1 differ from the PX4 quadrotor of the plan, so a load that
    // applied the header before it met the error would show up in the checks below.
    const QByteArray json = R"({"version": 2, "plannedHomePosition": [47.0, 8.0, 400], "firmwareType": 3,
                               "vehicleType": 1, "items": )" + items + extra + "}";
    const QJsonObject section = QJsonDocument::fromJson(json).object();
    // Invalid JSON would give an empty object here, and the load would then fail for a reason the
    // row does not mean.
    QVERIFY(!section.isEmpty());
    QString errorString;
    QVERIFY(!mission->load(section, errorString));
    QCOMPARE(errorString, error);
    // The settings item and the waypoint from before.
    QCOMPARE(mission->visualItems()->count(), 2);
    QCOMPARE(mission->globalAltitudeMode(), TarvelinQmlGlobal::AltitudeModeRelative);
    QCOMPARE(vehicle->vehicleType(), vehicleType);
    QCOMPARE(_fixture.toolbox()->settingsManager()->appSettings()->offlineEditingFirmwareClass()->rawValue().toInt(),
             static_cast<int>(MAV_AUTOPILOT_PX4));
    QVERIFY(!mission->dirty());
}

void TestMissionController::outOfRangeSpeedsIgnored()
{
    MissionController* mission = _newPlan();
    AppSettings* appSettings = _fixture.toolbox()->settingsManager()->appSettings();
    // Known starting values: the file's cruise speed of -3 is out of range and must leave 15,
    // while its hover speed of 7 is valid and replaces 5. One bad speed does not fail the load.
    appSettings->offlineEditingCruiseSpeed()->setRawValue(15.0);
    appSettings->offlineEditingHoverSpeed()->setRawValue(5.0);
    const QJsonObject section = QJsonDocument::fromJson(R"({"plannedHomePosition": [47.0, 8.0, 400], "firmwareType": 12,
        "vehicleType": 2, "cruiseSpeed": -3, "hoverSpeed": 7, "items": []})").object();
    QString errorString;
    QVERIFY2(mission->load(section, errorString), qPrintable(errorString));
    QCOMPARE(appSettings->offlineEditingCruiseSpeed()->rawValue().toDouble(), 15.0);
    QCOMPARE(appSettings->offlineEditingHoverSpeed()->rawValue().toDouble(), 7.0);
    // A section without an altitude mode of its own loads as mixed.
    QCOMPARE(mission->globalAltitudeMode(), TarvelinQmlGlobal::AltitudeModeMixed);
}

void TestMissionController::legacyFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("error");          // empty: the file loads
    QTest::addColumn<QList<int>>("commands");    // of rows 1..
    QTest::addColumn<double>("homeLatitude");    // NaN: no planned home in the file
    QTest::addColumn<int>("jumpTarget");         // param1 of the jump item (row 3), or -1

    // In version 1 the planned home is a complete item with its position in the parameters, and
    // each item has an explicit id.
    const QByteArray v1 = R"({"fileType": "Mission", "groundStation": "Tarvelin", "version": 1, "MAV_AUTOPILOT": 12,
        "plannedHomePosition": {"type": "SimpleItem", "id": 0, "frame": 0, "command": 16, "autoContinue": true,
                                "params": [0, 0, 0, 0, 46.5, 7.5, 500]},
        "complexItems": [],
        "items": [{"type": "SimpleItem", "id": 1, "frame": 3, "command": 22, "autoContinue": true, "params": [0, 0, 0, 0, 46.6, 7.6, 20]},
                  {"type": "SimpleItem", "id": 2, "frame": 3, "command": 16, "autoContinue": true, "params": [0, 0, 0, 0, 46.7, 7.7, 30]}]})";
    // Version 2 has the home as a plain array of latitude, longitude and altitude.
    const QByteArray v2 = R"({"groundStation": "Tarvelin", "version": 2, "firmwareType": 12, "vehicleType": 2,
        "plannedHomePosition": [46.5, 7.5, 500],
        "items": [{"type": "SimpleItem", "frame": 3, "command": 16, "autoContinue": true, "params": [0, 0, 0, 0, 46.7, 7.7, 30], "doJumpId": 1}]})";
    const QByteArray wpl110 = "Vyr WPL 110\n"
                              "0\t1\t0\t16\t0\t0\t0\t0\t46.5\t7.5\t500\t1\n"
                              "1\t0\t3\t22\t0\t0\t0\t0\t46.6\t7.6\t20\t1\n"
                              "2\t0\t3\t16\t0\t0\t0\t0\t46.7\t7.7\t30\t1\n"
                              "3\t0\t2\t177\t1\t2\t0\t0\t0\t0\t0\t1\n";
    // No home line here, and the numbers start at 0 with the takeoff. The settings item takes
    // number 0 in the plan, so each item moves up by one and the jump to 1 has to become 2.
    const QByteArray wpl120 = "Vyr WPL 120\n"
                              "0\t0\t3\t22\t0\t0\t0\t0\t46.6\t7.6\t20\t1\n"
                              "1\t0\t3\t16\t0\t0\t0\t0\t46.7\t7.7\t30\t1\n"
                              "2\t0\t2\t177\t1\t2\t0\t0\t0\t0\t0\t1\n";
    const double noHome = qQNaN();

    QTest::newRow("mission v1")     << "a.mission" << v1 << QString() << QList<int>({ 22, 16 }) << 46.5 << -1;
    QTest::newRow("mission v2")     << "b.mission" << v2 << QString() << QList<int>({ 16 }) << 46.5 << -1;
    QTest::newRow("wpl 110")        << "c.waypoints" << wpl110 << QString() << QList<int>({ 22, 16, 177 }) << 46.5 << 1;
    QTest::newRow("wpl 120")        << "d.waypoints" << wpl120 << QString() << QList<int>({ 22, 16, 177 }) << noHome << 2;
    QTest::newRow("wpl corrupted")  << "e.waypoints" << QByteArray("Vyr WPL 110\n0\t1\t0\t16\t0\t0\n")
                                    << QStringLiteral("The mission file is corrupted.") << QList<int>() << noHome << -1;
    QTest::newRow("wpl latitude 200") << "i.waypoints" << QByteArray("Vyr WPL 120\n0\t0\t3\t16\t0\t0\t0\t0\t200\t7.6\t20\t1\n")
                                    << QStringLiteral("The mission file is corrupted: line 2 (item 0): latitude 200 is outside -90 to 90.")
                                    << QList<int>() << noHome << -1;
    // "inf" can be parsed as a floating-point number, so it takes a separate check for finite
    // values to refuse it.
    QTest::newRow("wpl jump to inf") << "j.waypoints" << QByteArray("Vyr WPL 120\n0\t0\t2\t177\tinf\t2\t0\t0\t0\t0\t0\t1\n")
                                    << QStringLiteral("The mission file is corrupted: line 2 (item 0): param 1 (inf) is not a finite number of the field.")
                                    << QList<int>() << noHome << -1;
    // Counted before any item is built: the damaged first line is never reached.
    QByteArray tooMany = "Vyr WPL 120\ngarbage\n";
    // Space for about 40 bytes per line, so that the array need not grow again and again.
    tooMany.reserve(65537 * 40);
    // Adds 65536 lines; together with the damaged one that makes 65537.
    for (int i = 1; i < 65537; i++) {
        tooMany += QByteArray::number(i) + "\t0\t3\t16\t0\t0\t0\t0\t46.7\t7.7\t30\t1\n";
    }
    QTest::newRow("wpl 65,537 lines") << "k.waypoints" << tooMany
                                      << QStringLiteral("The mission file has more than 65535 items; a vehicle takes at most 65535.")
                                      << QList<int>() << noHome << -1;
    QTest::newRow("wpl header")     << "f.waypoints" << QByteArray("Vyr WPL 100\n")
                                    << QStringLiteral("The mission file is not compatible with this version of %1.").arg(QCoreApplication::applicationName())
                                    << QList<int>() << noHome << -1;
    // "*" accepts any error text as long as there is one.
    QTest::newRow("mission v3")     << "g.mission" << QByteArray(R"({"groundStation": "Tarvelin", "version": 3})")
                                    << QString("*") << QList<int>() << noHome << -1;
    QTest::newRow("mission parse")  << "h.mission" << QByteArray("{ nope")
                                    << QString("*") << QList<int>() << noHome << -1;
}

void TestMissionController::legacyFiles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, contents);
    QFETCH(QString, error);
    QFETCH(QList<int>, commands);
    QFETCH(double, homeLatitude);
    QFETCH(int, jumpTarget);

    MissionController* mission = _newPlan();
    // A mission that must still be there when the load fails.
    mission->insertSimpleMissionItem(kFirst, -1);
    const QString path = _writeFile(name, contents);
    QVERIFY(!path.isEmpty());

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString errorString;
    bool ok = false;
    // The file name ending selects the loader: JSON for ".mission", text for the others.
    if (name.endsWith(QLatin1String(".mission"))) {
        ok = mission->loadJsonFile(file, errorString);
    } else {
        QTextStream stream(&file);
        ok = mission->loadTextFile(stream, errorString);
    }

    if (!error.isEmpty()) {
        QVERIFY(!ok);
        if (error.endsWith(QLatin1Char('*'))) {
            QVERIFY2(!errorString.isEmpty(), qPrintable(errorString));
        } else {
            QCOMPARE(errorString, error);
        }
        QCOMPARE(mission->visualItems()->count(), 2);     // the mission as it was
        // The checks after this point are for files that load.
        return;
    }
    QVERIFY2(ok, qPrintable(errorString));
    // The scope operator is needed because the fetched column "commands" hides the helper function
    // of the same name.
    QCOMPARE(::commands(mission), commands);
    QCOMPARE(mission->globalAltitudeMode(), TarvelinQmlGlobal::AltitudeModeMixed);
    if (qIsNaN(homeLatitude)) {
        // Without a home line the plan view derives one 30 m north of the first coordinate.
        QVERIFY(qAbs(mission->plannedHomePosition().distanceTo(QGeoCoordinate(46.6, 7.6)) - 30.0) < 0.01);
    } else {
        QCOMPARE(mission->plannedHomePosition().latitude(), homeLatitude);
    }
    // Command 22 in the first place has to become a takeoff item, not just a simple item with that
    // command.
    if (commands.first() == 22) {
        QVERIFY(qobject_cast<TakeoffMissionItem*>(mission->visualItems()->get(1)));
    }
    if (jumpTarget >= 0) {
        // Compares the target after loading, so the shift by one for a file without a home line is
        // included.
        QCOMPARE(mission->visualItems()->value<SimpleMissionItem*>(3)->missionItem().param1(), static_cast<double>(jumpTarget));
    }
    int expected = 0;
    for (int i = 0; i < mission->visualItems()->count(); i++) {
        QCOMPARE(mission->visualItems()->value<VisualMissionItem*>(i)->sequenceNumber(), expected);
        expected = mission->visualItems()->value<VisualMissionItem*>(i)->lastSequenceNumber() + 1;
    }
    // The plan was dirty from the waypoint inserted above; a successful load clears that.
    QVERIFY(!mission->dirty());
}

void TestMissionController::legacyV1SurveyAfterItems()
{
    // The built-in kinds first, so that the test kind replaces the built-in survey.
    ComplexItemFactory::registerBuiltInKinds();
    // The registration outlives this test, as the one in initTestCase() does, so a test declared
    // after this one would get the pattern for "survey" too.
    ComplexItemFactory::registerKind(QStringLiteral("Counting Pattern v1"), QStringLiteral("survey"),
                                     [](PlanMasterController* master, bool flyView) -> ComplexMissionItem* {
                                         return new CountingPattern(master, flyView);
                                     });
    // The surveys claim numbers the simple items never reach; they follow the items in order.
    const QByteArray v1 = R"({"fileType": "Mission", "groundStation": "Tarvelin", "version": 1, "MAV_AUTOPILOT": 12,
        "plannedHomePosition": {"type": "SimpleItem", "id": 0, "frame": 0, "command": 16, "autoContinue": true,
                                "params": [0, 0, 0, 0, 46.5, 7.5, 500]},
        "complexItems": [{"id": 2, "count": 3}, {"id": 40, "count": 2}, {"id": 50, "count": 1}],
        "items": [{"type": "SimpleItem", "id": 1, "frame": 3, "command": 16, "autoContinue": true, "params": [0, 0, 0, 0, 46.6, 7.6, 20]},
                  {"type": "SimpleItem", "id": 9, "frame": 3, "command": 16, "autoContinue": true, "params": [0, 0, 0, 0, 46.7, 7.7, 30]}]})";
    MissionController* mission = _newPlan();
    QFile file(_writeFile(QStringLiteral("surveys.mission"), v1));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString errorString;
    QVERIFY2(mission->loadJsonFile(file, errorString), qPrintable(errorString));
    // The survey with id 2 goes between the two waypoints; those with ids 40 and 50 come after the
    // waypoint with id 9.
    QCOMPARE(::commands(mission), QList<int>({ 16, -1, 16, -1, -1 }));
    // The ids give the order only and the numbers are assigned afresh: waypoint 1, survey 2 to 4,
    // waypoint 5, survey 6 to 7, survey 8.
    QCOMPARE(sequenceNumbers(mission), QList<int>({ 0, 1, 2, 5, 6, 8 }));
}

// The moc include at the end covers both Q_OBJECT classes defined in this source file, the pattern
// and the test.
QTEST_MAIN(TestMissionController)
#include "tst_MissionController.moc"
