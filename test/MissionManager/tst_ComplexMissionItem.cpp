/*
 * Tests the preset, altitude signal and terrain collision code of ComplexMissionItem through a
 * minimal concrete subclass. Presets travel from the pattern's JSON object into QSettings and
 * back, with the store inspected directly as well as through the class. For collisions, a test
 * lays a path, each leg asks a fake terrain source for heights, and the test answers those
 * requests by index, in whatever order it needs. The plan, terrain source and fixture are rebuilt
 * around every test, while patterns are locals that must go before the plan they point to.
 */
#include "ComplexMissionItem.h"
#include "FlightPathSegment.h"
#include "MissionItem.h"
#include "PlanItemTestSupport.h"
#include "PlanMasterController.h"
#include "ToolboxTestFixture.h"
#include "VehicleTestFixture.h"

#include <QJsonArray>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

namespace {

/// The smallest pattern: its presets hold one JSON object, its path is what the test gives.
class TestPattern : public ComplexMissionItem
{
public:
    TestPattern(PlanMasterController* masterController, const QString& presetsGroup)
        : ComplexMissionItem(masterController, false)
        , _presetsGroup(presetsGroup)
    {
    }

    // The pattern's own presets
    void savePreset(const QString& name) override   { _storePresetObject(name, settings); }
    // Replaces the whole object rather than merging, so loading a name that was never stored
    // leaves settings empty.
    void loadPreset(const QString& name) override   { settings = _readPresetObject(name); }
    QString presetsSettingsGroup() const override   { return _presetsGroup; }

    void setPath(const QList<QGeoCoordinate>& path, double amslAlt)
    {
        // The new segments must be appended between the begin and end calls, which mark the
        // rebuild for the base class. Calling setPath() again replaces the earlier path.
        _beginFlightPathSegmentsRebuild();
        // Each leg joins a point to the one before it, so three points give two segments, and an
        // empty or one-point list gives none.
        for (int i = 1; i < path.count(); i++) {
            // Both ends get the same altitude, so the leg is level and the terrain answer alone
            // decides: at 100, ground at 150 collides and ground at 50 does not.
            _appendPatternSegment(FlightPathSegment::SegmentTypeGeneric, path[i - 1], amslAlt, path[i], amslAlt);
        }
        _endFlightPathSegmentsRebuild();
    }
    // Exposes the base class counter, because terrainCollision() gives only yes or no and would
    // hide a wrong number.
    int collidingSegmentCount() const { return _collidingSegmentCount; }

    QJsonObject settings;

    // VisualMissionItem
    bool            dirty() const override                      { return false; }
    bool            isSimpleItem() const override               { return false; }
    bool            isStandaloneCoordinate() const override     { return false; }
    bool            specifiesCoordinate() const override        { return true; }
    bool            specifiesAltitudeOnly() const override      { return false; }
    QString         commandDescription() const override         { return QStringLiteral("Test pattern"); }
    QString         commandName() const override                { return QStringLiteral("Test pattern"); }
    QString         abbreviation() const override               { return QString(); }
    QGeoCoordinate  coordinate() const override                 { return QGeoCoordinate(); }
    QGeoCoordinate  exitCoordinate() const override             { return QGeoCoordinate(); }
    // The entry and exit altitudes are constant and differ, so a signal carrying the wrong one of
    // the two is noticed.
    double          amslEntryAlt() const override               { return 10; }
    double          amslExitAlt() const override                { return 20; }
    int             sequenceNumber() const override             { return 1; }
    double          specifiedFlightSpeed() override             { return qQNaN(); }
    double          specifiedGimbalYaw() override               { return qQNaN(); }
    double          specifiedGimbalPitch() override             { return qQNaN(); }
    bool            exitCoordinateSameAsEntry() const override  { return false; }
    void            setDirty(bool) override                     {}
    void            setCoordinate(const QGeoCoordinate&) override {}
    void            setSequenceNumber(int) override             {}
    int             lastSequenceNumber() const override         { return 1; }
    void            save(QJsonArray&) override                  {}
    QString         mapVisualQML() const override               { return QString(); }
    void            appendMissionItems(QList<MissionItem*>&, QObject*) override {}
    void            applyNewAltitude(double) override           {}
    double          additionalTimeDelay() const override        { return 0; }

    // ComplexMissionItem
    QString patternName() const override                        { return QStringLiteral("Test pattern"); }
    double  minAMSLAltitude() const override                    { return 10; }
    double  maxAMSLAltitude() const override                    { return 20; }
    double  complexDistance() const override                    { return 0; }
    bool    load(const QJsonObject&, int, QString&) override    { return true; }
    double  greatestDistanceTo(const QGeoCoordinate&) const override { return 0; }

private:
    QString _presetsGroup;
};

// Compared as a whole string with what the user is told, so it must match the base class text
// exactly.
const QString kNoPresets = QStringLiteral("This Pattern does not support Presets.");

} // namespace

// Qt Test runs the private slots in order of declaration, with init() and cleanup() around each
// test function and around each data row.
class TestComplexMissionItem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void patternWithoutPresets();
    void presetsStoredAsMaps();
    void invalidPresetNamesRefused_data();
    void invalidPresetNamesRefused();
    void plannedHomeMovesAltitudes();
    void collisionCountAcrossSegments();
    void replacedSegmentsNeverCount();

private:
    VehicleTestFixture                          _fixture;
    // Owned here as a raw pointer: created in init() and deleted in cleanup().
    PlanMasterController*                       _plan = nullptr;
    // Keeps the requests in the order they were made; answerPath() takes an index into that order.
    std::unique_ptr<FakeTerrainAnswerSource>    _terrain;
};

void TestComplexMissionItem::initTestCase()
{
    ToolboxTestFixture::initTestProcess(QStringLiteral("ComplexMissionItemTest"));
}

void TestComplexMissionItem::init()
{
    // The fixture comes first because the plan is built from its toolbox. The terrain source
    // exists before any segment can ask for heights.
    _fixture.setUp();
    _terrain.reset(new FakeTerrainAnswerSource);
    _plan = newPlanForVehicle(_fixture.toolbox(), MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
}

void TestComplexMissionItem::cleanup()
{
    // Teardown runs in reverse: the plan goes while the toolbox it was built from is still up.
    delete _plan;
    _plan = nullptr;
    _terrain.reset();
    _fixture.tearDown();
}

void TestComplexMissionItem::patternWithoutPresets()
{
    TestPattern pattern(_plan, QString());
    QVERIFY(!pattern.presetsSupported());
    QVERIFY(pattern.presetNames().isEmpty());
    QVERIFY(pattern.isIncomplete());
    QVERIFY(!pattern.terrainCollision());

    // The base operations only tell the user.
    pattern.ComplexMissionItem::savePreset(QStringLiteral("A"));
    // Naming the class bypasses virtual dispatch, so this call and the one above run the base
    // versions instead of the overrides in TestPattern.
    pattern.ComplexMissionItem::loadPreset(QStringLiteral("A"));
    QCOMPARE(_fixture.feedback.messages, QStringList({ kNoPresets, kNoPresets }));

    // A pattern without a group never writes to the store.
    pattern.settings = QJsonObject{ { QStringLiteral("x"), 1 } };
    // This time the override runs and reaches the storing helper, which has no group to write to.
    pattern.savePreset(QStringLiteral("A"));
    // Searches the keys of the whole store, so a preset written under an unexpected group would be
    // found too.
    QVERIFY(QSettings().allKeys().filter(QStringLiteral("_presets")).isEmpty());
}

void TestComplexMissionItem::presetsStoredAsMaps()
{
    TestPattern pattern(_plan, QStringLiteral("Survey"));
    QVERIFY(pattern.presetsSupported());
    QSignalSpy namesSpy(&pattern, &ComplexMissionItem::presetNamesChanged);

    // A fraction, a nested object and an array together check that the conversion to a stored map
    // and back keeps structure as well as plain values.
    const QJsonObject first{ { QStringLiteral("spacing"), 25.5 },
                             { QStringLiteral("camera"), QJsonObject{ { QStringLiteral("name"), QStringLiteral("Wide") } } },
                             { QStringLiteral("angles"), QJsonArray{ 0, 90 } } };
    pattern.settings = first;
    pattern.savePreset(QStringLiteral("Fields"));
    pattern.settings = QJsonObject{ { QStringLiteral("spacing"), 10 } };
    pattern.savePreset(QStringLiteral("Roofs"));
    QCOMPARE(namesSpy.count(), 2);
    QCOMPARE(pattern.presetNames(), QStringList({ QStringLiteral("Fields"), QStringLiteral("Roofs") }));

    // Stored in the settings store as a map under the item's group.
    QSettings settings;
    const QVariant stored = settings.value(QStringLiteral("Survey/_presets/Fields"));
    // If the preset were stored as JSON text, toMap() would give an empty map and this value would
    // read 0 instead of 25.5.
    QCOMPARE(stored.toMap().value(QStringLiteral("spacing")).toDouble(), 25.5);

    // Another item of the same kind reads it back.
    TestPattern other(_plan, QStringLiteral("Survey"));
    // The two patterns share only the group name, so the data can have come only from the store.
    other.loadPreset(QStringLiteral("Fields"));
    QCOMPARE(other.settings, first);
    other.loadPreset(QStringLiteral("Missing"));
    // The object held the Fields preset just before, so being empty shows that the failed load
    // cleared it.
    QVERIFY(other.settings.isEmpty());

    // Same name again replaces.
    pattern.settings = QJsonObject{ { QStringLiteral("spacing"), 30 } };
    pattern.savePreset(QStringLiteral("Fields"));
    other.loadPreset(QStringLiteral("Fields"));
    QCOMPARE(other.settings.value(QStringLiteral("spacing")).toDouble(), 30.0);
    QCOMPARE(pattern.presetNames().count(), 2);

    pattern.deletePreset(QStringLiteral("Roofs"));
    QCOMPARE(pattern.presetNames(), QStringList{ QStringLiteral("Fields") });
    // Resets the count so that the next check sees only the deletion of the unknown name.
    namesSpy.clear();
    pattern.deletePreset(QStringLiteral("Never saved"));
    // Deleting a name that does not exist still emits the signal, although the list stays the
    // same.
    QCOMPARE(namesSpy.count(), 1);
    QCOMPARE(pattern.presetNames(), QStringList{ QStringLiteral("Fields") });
    QVERIFY(_fixture.feedback.messages.isEmpty());
}

void TestComplexMissionItem::invalidPresetNamesRefused_data()
{
    // The column name must match the variable in QFETCH. Each row starts with a new fixture, so
    // messages from one row do not add to the next.
    QTest::addColumn<QString>("name");
    QTest::newRow("empty")              << QString();
    QTest::newRow("blank")              << QStringLiteral("   ");
    // QSettings treats a slash as a group separator, so this name would become key North inside a
    // subgroup Fields.
    QTest::newRow("slash")              << QStringLiteral("Fields/North");
    QTest::newRow("backslash")          << QStringLiteral("Fields\\North");
}

void TestComplexMissionItem::invalidPresetNamesRefused()
{
    QFETCH(QString, name);

    TestPattern pattern(_plan, QStringLiteral("CorridorScan"));
    pattern.settings = QJsonObject{ { QStringLiteral("width"), 40 } };
    // Saved before the spy is created, so its own signal is not counted, and it gives the deletion
    // below something to lose.
    pattern.savePreset(QStringLiteral("Kept"));
    QSignalSpy namesSpy(&pattern, &ComplexMissionItem::presetNamesChanged);

    pattern.savePreset(name);
    QCOMPARE(namesSpy.count(), 0);
    QCOMPARE(_fixture.feedback.messages.count(), 1);
    QVERIFY(_fixture.feedback.messages[0].contains(QStringLiteral("not a valid preset name")));

    // Deleting such a name must not take the other presets (an empty key is the whole group).
    pattern.deletePreset(name);
    QCOMPARE(pattern.presetNames(), QStringList{ QStringLiteral("Kept") });
    QSettings settings;
    // Reads the raw keys because a nested one such as CorridorScan/_presets/Fields/North might not
    // show up in presetNames().
    const QStringList keys = settings.allKeys().filter(QStringLiteral("_presets"));
    QCOMPARE(keys, QStringList{ QStringLiteral("CorridorScan/_presets/Kept") });
}

void TestComplexMissionItem::plannedHomeMovesAltitudes()
{
    TestPattern pattern(_plan, QString());
    QSignalSpy entrySpy(&pattern, &VisualMissionItem::amslEntryAltChanged);
    QSignalSpy exitSpy(&pattern, &VisualMissionItem::amslExitAltChanged);
    QSignalSpy minSpy(&pattern, &ComplexMissionItem::minAMSLAltitudeChanged);
    QSignalSpy maxSpy(&pattern, &ComplexMissionItem::maxAMSLAltitudeChanged);
    // The pattern's altitudes are fixed, so the signals must follow from the home position
    // changing, not from a changed value.
    _plan->missionController()->setPlannedHomePosition(QGeoCoordinate(47.0, 8.0, 488));
    QCOMPARE(entrySpy.count(), 1);
    QCOMPARE(entrySpy.last().at(0).toDouble(), 10.0);
    QCOMPARE(exitSpy.count(), 1);
    QCOMPARE(exitSpy.last().at(0).toDouble(), 20.0);
    QCOMPARE(minSpy.count(), 1);
    QCOMPARE(maxSpy.count(), 1);
}

void TestComplexMissionItem::collisionCountAcrossSegments()
{
    TestPattern pattern(_plan, QString());
    QSignalSpy collisionSpy(&pattern, &ComplexMissionItem::terrainCollisionChanged);
    QSignalSpy profileSpy(_plan->missionController(), &MissionController::recalcTerrainProfile);
    const QGeoCoordinate a(47.0, 8.0), b(47.001, 8.0), c(47.002, 8.0);
    pattern.setPath({ a, b, c }, 100);
    QCOMPARE(pattern.flightPathSegments()->count(), 2);
    // Each segment makes its own request: index 0 is leg a to b, index 1 is leg b to c.
    QCOMPARE(_terrain->pathRequests.count(), 2);

    // Terrain above the legs: both collide.
    QVERIFY(_terrain->answerPath(0, true, FakeTerrainAnswerSource::flatPath(12, 150)));
    QVERIFY(_terrain->answerPath(1, true, FakeTerrainAnswerSource::flatPath(12, 150)));
    QCOMPARE(pattern.collidingSegmentCount(), 2);
    QVERIFY(pattern.terrainCollision());
    // The signal follows each change of the count, so the step from 1 to 2 emits again though the
    // answer was already true.
    QCOMPARE(collisionSpy.count(), 2);

    // One clears: still colliding; the other clears: free.
    auto* first = pattern.flightPathSegments()->value<FlightPathSegment*>(0);
    auto* second = pattern.flightPathSegments()->value<FlightPathSegment*>(1);
    first->setCoordinate2(QGeoCoordinate(47.0011, 8.0));
    // The moved segment asks again, and the clock is advanced so that request 2 exists before it
    // is answered. The first two requests needed no such step.
    _fixture.clock.advance(200);
    QVERIFY(_terrain->answerPath(2, true, FakeTerrainAnswerSource::flatPath(12, 50)));
    QVERIFY(pattern.terrainCollision());
    // The count went from 2 to 1, so the signal still carries true.
    QCOMPARE(collisionSpy.last().at(0).toBool(), true);
    // The segments do not share their common point: moving the end of the first left the start of
    // the second alone, so it needs its own change to ask again.
    second->setCoordinate1(QGeoCoordinate(47.0011, 8.0));
    _fixture.clock.advance(200);
    QVERIFY(_terrain->answerPath(3, true, FakeTerrainAnswerSource::flatPath(12, 50)));
    QVERIFY(!pattern.terrainCollision());
    QCOMPARE(collisionSpy.last().at(0).toBool(), false);
    QCOMPARE(pattern.collidingSegmentCount(), 0);

    // The mission's terrain profile is asked to redraw, queued.
    QCoreApplication::processEvents();
    // Checks for at least one signal, not an exact number, so several queued requests may be
    // merged into one.
    QVERIFY(profileSpy.count() >= 1);
}

void TestComplexMissionItem::replacedSegmentsNeverCount()
{
    TestPattern pattern(_plan, QString());
    const QGeoCoordinate a(47.0, 8.0), b(47.001, 8.0);
    pattern.setPath({ a, b }, 100);
    QVERIFY(_terrain->answerPath(0, true, FakeTerrainAnswerSource::flatPath(12, 150)));
    QVERIFY(pattern.terrainCollision());

    // The old segment moves and asks again; the path is rebuilt before its answer arrives.
    auto* old = pattern.flightPathSegments()->value<FlightPathSegment*>(0);
    old->setCoordinate2(QGeoCoordinate(47.0012, 8.0));
    _fixture.clock.advance(200);
    // Request 1 belongs to the old segment and is deliberately left unanswered across the rebuild.
    QCOMPARE(_terrain->pathRequests.count(), 2);

    QSignalSpy collisionSpy(&pattern, &ComplexMissionItem::terrainCollisionChanged);
    pattern.setPath({ a, QGeoCoordinate(47.0, 8.001) }, 100);
    // The rebuild itself drops the old collision, taking the count from 1 to 0 with a single
    // signal, before the new segment has any terrain.
    QCOMPARE(collisionSpy.count(), 1);
    QCOMPARE(collisionSpy.last().at(0).toBool(), false);
    QCOMPARE(pattern.collidingSegmentCount(), 0);
    QCOMPARE(_terrain->pathRequests.count(), 3);

    // The late answer clears the old segment's collision: the item must not count it.
    QVERIFY(_terrain->answerPath(1, true, FakeTerrainAnswerSource::flatPath(12, 50)));
    // If the old segment were still counted, its change from colliding to clear would take the
    // count from 0 to -1.
    QCOMPARE(pattern.collidingSegmentCount(), 0);
    QCOMPARE(collisionSpy.count(), 1);

    // The new segment collides: the count is exactly one.
    QVERIFY(_terrain->answerPath(2, true, FakeTerrainAnswerSource::flatPath(12, 150)));
    // A count that had slipped to -1 would show 0 here and hide a real collision.
    QCOMPARE(pattern.collidingSegmentCount(), 1);
    QVERIFY(pattern.terrainCollision());
    // Delivers pending deleteLater() calls at once, so the old pointer must not be used from here
    // on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(pattern.flightPathSegments()->count(), 1);
}

// Supplies main(). The moc include below is needed because the Q_OBJECT class is declared in this
// source file, not in a header.
QTEST_MAIN(TestComplexMissionItem)
#include "tst_ComplexMissionItem.moc"
