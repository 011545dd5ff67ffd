/*
 * Checks fixed-wing and VTOL landing patterns: how landing point, heading, distance, loiter circle
 * and glide slope determine each other, which mission commands come out, and how commands or plan
 * files become patterns again. Each test calls _newPlan() for a firmware and vehicle type and then
 * builds its items on that plan, so the plan has to outlive them. landingRows() supplies a
 * well-formed command sequence which the recognition tests alter in one place, feeding it either
 * to the scan functions directly or through the mission controller's load. The last test loads the
 * QML editors and map visuals while a message handler collects their warnings.
 */
#include "FixedWingLandingComplexItem.h"
#include "FlightPathSegment.h"
#include "MissionItem.h"
#include "PlanItemTestSupport.h"
#include "PlanMasterController.h"
#include "PlanViewSettings.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "MissionController.h"
#include "SimpleMissionItem.h"
#include "TakeoffMissionItem.h"
#include "ToolboxTestFixture.h"
#include "VTOLLandingComplexItem.h"
#include "VehicleTestFixture.h"
#include "VyrQmlTypes.h"
#include "VyrToolbox.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

// Test table columns pass their values through QVariant, which needs the type declared.
// newPatternCompleteOncePlaced_data() has a MAV_TYPE column.
Q_DECLARE_METATYPE(MAV_CMD)
Q_DECLARE_METATYPE(MAV_FRAME)
Q_DECLARE_METATYPE(MAV_TYPE)

namespace {

// Shared landing point. Its altitude is 0, and the tests set the landing height through the
// landingAltitude fact instead.
const QGeoCoordinate kLanding(47.3977, 8.5456, 0);
// Stands for a command parameter that is left unset. It never compares equal to itself, so results
// are tested with std::isnan.
const double kNaN = qQNaN();

// One mission command in short form. For commands with a position, p5, p6 and p7 are latitude,
// longitude and altitude.
struct Row {
    MAV_CMD     command;
    MAV_FRAME   frame;
    double      p1, p2, p3, p4, p5, p6, p7;
};

// Index 0 is a waypoint outside the pattern, index 1 the land start, and the last two rows are
// approach and landing. Camera rows go in between, so the tests reach the approach as count - 2.
// Without stops there are 4 rows, with photo and video stops 7.
QList<Row> landingRows(MAV_CMD landCommand, double landParam4, bool photos, bool video)
{
    QList<Row> rows;
    rows.append({ MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, kNaN, 47.40, 8.54, 50 });
    rows.append({ MAV_CMD_DO_LAND_START, MAV_FRAME_MISSION, 0, 0, 0, 0, 0, 0, 0 });
    if (photos) {
        // Stopping photos takes two commands: a trigger distance of 0, then the image stop. Code
        // that counts rows must allow for both.
        rows.append({ MAV_CMD_DO_SET_CAM_TRIGG_DIST, MAV_FRAME_MISSION, 0, 0, 0, 0, 0, 0, 0 });
        rows.append({ MAV_CMD_IMAGE_STOP_CAPTURE, MAV_FRAME_MISSION, 0, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN });
    }
    if (video) {
        rows.append({ MAV_CMD_VIDEO_STOP_CAPTURE, MAV_FRAME_MISSION, 0, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN });
    }
    // The negative radius means counter-clockwise, so a recognised pattern shows radius 80 and
    // clockwise off. The last 1 before the position makes the vehicle leave the circle on the
    // tangent. The centre lies about 367 m north of the landing point, well outside the 80 m
    // circle.
    rows.append({ MAV_CMD_NAV_LOITER_TO_ALT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 1, -80, 0, 1, 47.401, 8.5456, 45 });
    rows.append({ landCommand, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, landParam4, kLanding.latitude(), kLanding.longitude(), 2 });
    return rows;
}

} // namespace

class TestLandingComplexItem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void layoutFromHeadingAndDistance_data();
    void layoutFromHeadingAndDistance();
    void approachInsideCircleThenRadiusChange();
    void approachDraggedCloserThanShortestLeg();
    void amslAltitudes();
    void missionItems_data();
    void missionItems();
    void waypointApproachItem();
    void arduPilotDoesNotStopCamera();
    void fixedWingGlideSlope();
    void glideSlopeNeverGivesDistanceBelowMinimum();
    void moveLandingPosition();
    void newPatternCompleteOncePlaced_data();
    void newPatternCompleteOncePlaced();
    void vtolTransitionDistance();
    void flightPathSegments_data();
    void flightPathSegments();
    void recognition_data();
    void recognition();
    void recognitionFromPlanFile_data();
    void recognitionFromPlanFile();
    void landingHeadingFromTakeoff_data();
    void landingHeadingFromTakeoff();
    void roundTripThroughPlanFile_data();
    void roundTripThroughPlanFile();
    void loadOlderFiles();
    void loadErrors_data();
    void loadErrors();
    void qmlLoadsWithoutWarnings_data();
    void qmlLoadsWithoutWarnings();

private:
    void _newPlan(MAV_AUTOPILOT firmware = MAV_AUTOPILOT_PX4, MAV_TYPE vehicleType = MAV_TYPE_FIXED_WING);
    QmlObjectListModel* _visualItems(const QList<Row>& rows);

    VehicleTestFixture                          _fixture;
    // Owned here and replaced by _newPlan(). Items keep working with this plan, so none may be
    // used once another has been made.
    PlanMasterController*                       _plan = nullptr;
    std::unique_ptr<FakeTerrainAnswerSource>    _terrain;
    std::unique_ptr<QmlObjectListModel>         _items;
};

void TestLandingComplexItem::initTestCase()
{
    ToolboxTestFixture::initTestProcess(QStringLiteral("LandingComplexItemTest"));
}

void TestLandingComplexItem::init()
{
    _fixture.setUp();
    _terrain.reset(new FakeTerrainAnswerSource);
}

void TestLandingComplexItem::cleanup()
{
    // Torn down in reverse order of dependence: the items were built on the plan, and the plan on
    // the fixture's toolbox.
    _items.reset();
    delete _plan;
    _plan = nullptr;
    _terrain.reset();
    _fixture.tearDown();
}

// Deletes the plan in use before creating the next, so call it before building items, not between
// them.
void TestLandingComplexItem::_newPlan(MAV_AUTOPILOT firmware, MAV_TYPE vehicleType)
{
    delete _plan;
    _plan = newPlanForVehicle(_fixture.toolbox(), firmware, vehicleType);
}

// Wraps the rows as simple items numbered from 0, in order. Each call replaces the model, so the
// returned pointer holds until the next call or cleanup().
QmlObjectListModel* TestLandingComplexItem::_visualItems(const QList<Row>& rows)
{
    _items.reset(new QmlObjectListModel);
    int seq = 0;
    for (const Row& row : rows) {
        MissionItem missionItem(seq++, row.command, row.frame, row.p1, row.p2, row.p3, row.p4, row.p5, row.p6, row.p7, true, false);
        _items->insert(_items->count(), new SimpleMissionItem(_plan, false, missionItem));
    }
    return _items.get();
}

void TestLandingComplexItem::layoutFromHeadingAndDistance_data()
{
    QTest::addColumn<bool>("clockwise");
    QTest::addColumn<double>("approachAzimuthFromTangent");

    // Heading 270, distance 300, radius 75: the tangent point is 300 m east of the landing point,
    // the loiter centre north of it when clockwise, south of it otherwise.
    QTest::newRow("clockwise")          << true  << 0.0;
    QTest::newRow("counter-clockwise")  << false << 180.0;
}

void TestLandingComplexItem::layoutFromHeadingAndDistance()
{
    QFETCH(bool, clockwise);
    QFETCH(double, approachAzimuthFromTangent);

    _newPlan();
    FixedWingLandingComplexItem item(_plan, false);
    item.valueSetIsDistance()->setRawValue(true);
    item.landingHeading()->setRawValue(270.0);
    item.landingDistance()->setRawValue(300.0);
    item.loiterRadius()->setRawValue(75.0);
    item.loiterClockwise()->setRawValue(clockwise);
    // Heading, distance and radius alone fix no place on the map. Until the landing point is set,
    // the approach has no valid coordinate and the item holds back saving.
    QCOMPARE(item.readyForSaveState(), VisualMissionItem::NotReadyForSaveData);
    QVERIFY(!item.finalApproachCoordinate().isValid());

    QSignalSpy coordSetSpy(&item, &LandingComplexItem::landingCoordSetChanged);
    item.setLandingCoordinate(kLanding);
    QCOMPARE(coordSetSpy.count(), 1);
    QCOMPARE(item.readyForSaveState(), VisualMissionItem::ReadyForSave);

    const QGeoCoordinate tangent = item.loiterTangentCoordinate();
    QCOMPARE(qRound(kLanding.distanceTo(tangent)), 300);
    // A landing heading of 270 means flying west, so the final leg starts on the opposite side, at
    // 270 - 180 = 90 degrees.
    QCOMPARE(qRound(kLanding.azimuthTo(tangent)), 90);
    const QGeoCoordinate approach = item.finalApproachCoordinate();
    QCOMPARE(qRound(tangent.distanceTo(approach)), 75);
    // Azimuths run from 0 to 360, so a direction just west of north reads as about 359.9 rather
    // than -0.1. The second test accepts that for the expected 0.
    QVERIFY(std::fabs(tangent.azimuthTo(approach) - approachAzimuthFromTangent) < 0.5
            || std::fabs(tangent.azimuthTo(approach) - approachAzimuthFromTangent - 360.0) < 0.5);
    QCOMPARE(approach.altitude(), item.finalApproachAltitude()->rawValue().toDouble());
    QCOMPARE(item.coordinate(), approach);
    QCOMPARE(item.exitCoordinate(), item.landingCoordinate());
    // The 300 m final leg plus the 75 m from the loiter centre to the tangent point.
    QCOMPARE(qRound(item.complexDistance()), 375);

    // Moving the approach point back to the same geometry gives heading and distance back.
    item.setFinalApproachCoordinate(approach.atDistanceAndAzimuth(0.01, 0));
    QCOMPARE(qRound(item.landingHeading()->rawValue().toDouble()), 270);
    QCOMPARE(qRound(item.landingDistance()->rawValue().toDouble()), 300);
}

void TestLandingComplexItem::approachInsideCircleThenRadiusChange()
{
    _newPlan();
    FixedWingLandingComplexItem item(_plan, false);
    item.setLandingCoordinate(kLanding);

    // The loiter circle (75 m) now contains the landing point: the final leg starts at the
    // approach point itself.
    const QGeoCoordinate near = kLanding.atDistanceAndAzimuth(50, 45);
    item.setFinalApproachCoordinate(near);
    QCOMPARE(item.loiterTangentCoordinate(), item.finalApproachCoordinate());
    QCOMPARE(qRound(item.landingDistance()->rawValue().toDouble()), 50);
    QCOMPARE(qRound(item.landingHeading()->rawValue().toDouble()), qRound(near.azimuthTo(kLanding)));

    // Back out, then a new radius moves the approach point so that the final leg stays.
    item.setFinalApproachCoordinate(kLanding.atDistanceAndAzimuth(600, 100));
    const QGeoCoordinate tangent    = item.loiterTangentCoordinate();
    const double heading            = item.landingHeading()->rawValue().toDouble();
    const double distance           = item.landingDistance()->rawValue().toDouble();
    // Two outcomes are possible when the radius grows: move the tangent point or move the centre.
    // The centre has to give way, ending 150 m from an unchanged tangent point.
    item.loiterRadius()->setRawValue(150.0);
    QCOMPARE(item.loiterTangentCoordinate(), tangent);
    QCOMPARE(item.landingHeading()->rawValue().toDouble(), heading);
    QCOMPARE(item.landingDistance()->rawValue().toDouble(), distance);
    QCOMPARE(qRound(item.finalApproachCoordinate().distanceTo(tangent)), 150);
}

void TestLandingComplexItem::approachDraggedCloserThanShortestLeg()
{
    _newPlan();
    FixedWingLandingComplexItem item(_plan, false);
    item.setLandingCoordinate(kLanding);

    // 4 m away and on the landing point itself: the final leg keeps its 10 m minimum and no
    // coordinate becomes NaN.
    for (const QGeoCoordinate& approach : { kLanding.atDistanceAndAzimuth(4, 30), kLanding }) {
        item.setFinalApproachCoordinate(approach);
        QVERIFY(item.landingDistance()->rawValue().toDouble() >= 10.0);
        QVERIFY(item.finalApproachCoordinate().isValid());
        QVERIFY(item.loiterTangentCoordinate().isValid());
        QVERIFY(std::isfinite(item.landingHeading()->rawValue().toDouble()));
        QVERIFY(std::isfinite(item.glideSlope()->rawValue().toDouble()));
        // The limited distance must show in the geometry too. A fact that says 10 m with a tangent
        // point still 4 m away would fail here.
        QCOMPARE(qRound(item.loiterTangentCoordinate().distanceTo(kLanding)), qRound(item.landingDistance()->rawValue().toDouble()));
    }
}

void TestLandingComplexItem::amslAltitudes()
{
    _newPlan();
    FixedWingLandingComplexItem item(_plan, false);
    item.landingAltitude()->setRawValue(5.0);

    // Relative altitudes without a planned home are unknown.
    QVERIFY(std::isnan(item.amslEntryAlt()));
    QVERIFY(std::isnan(item.amslExitAlt()));

    QSignalSpy entrySpy(&item, &VisualMissionItem::amslEntryAltChanged);
    // Home at 400 m turns the default approach height of 40 m into 440 and the landing height of 5
    // m into 405. The signal is needed because the item's own values have not changed.
    _plan->missionController()->setPlannedHomePosition(QGeoCoordinate(47.39, 8.54, 400));
    QVERIFY(entrySpy.count() >= 1);
    QCOMPARE(item.amslEntryAlt(), 440.0);
    QCOMPARE(item.amslExitAlt(), 405.0);
    QCOMPARE(item.maxAMSLAltitude(), 440.0);
    QCOMPARE(item.minAMSLAltitude(), 405.0);

    // Switching the reference keeps the numbers and only changes their meaning: 40 and 5 are now
    // heights above sea level, and home no longer counts.
    item.setAltitudesAreRelative(false);
    QCOMPARE(item.amslEntryAlt(), 40.0);
    QCOMPARE(item.amslExitAlt(), 5.0);
}

// Each row lists the full expected command order. Turning photos on adds two commands and video
// one, always between land start and approach.
void TestLandingComplexItem::missionItems_data()
{
    QTest::addColumn<bool>("photos");
    QTest::addColumn<bool>("video");
    QTest::addColumn<bool>("relative");
    QTest::addColumn<QList<int>>("commands");

    QTest::newRow("both stops")     << true  << true  << true
                                    << QList<int>{ MAV_CMD_DO_LAND_START, MAV_CMD_DO_SET_CAM_TRIGG_DIST, MAV_CMD_IMAGE_STOP_CAPTURE,
                                                   MAV_CMD_VIDEO_STOP_CAPTURE, MAV_CMD_NAV_LOITER_TO_ALT, MAV_CMD_NAV_LAND };
    QTest::newRow("no stops")       << false << false << false
                                    << QList<int>{ MAV_CMD_DO_LAND_START, MAV_CMD_NAV_LOITER_TO_ALT, MAV_CMD_NAV_LAND };
    QTest::newRow("video only")     << false << true  << true
                                    << QList<int>{ MAV_CMD_DO_LAND_START, MAV_CMD_VIDEO_STOP_CAPTURE, MAV_CMD_NAV_LOITER_TO_ALT, MAV_CMD_NAV_LAND };
}

void TestLandingComplexItem::missionItems()
{
    QFETCH(bool, photos);
    QFETCH(bool, video);
    QFETCH(bool, relative);
    QFETCH(QList<int>, commands);

    _newPlan();
    FixedWingLandingComplexItem item(_plan, false);
    // A start other than 0 shows that numbering is relative to the item. With both stops on, six
    // commands take the numbers 7 to 12.
    item.setSequenceNumber(7);
    item.stopTakingPhotos()->setRawValue(photos);
    item.stopTakingVideo()->setRawValue(video);
    item.setAltitudesAreRelative(relative);
    item.loiterClockwise()->setRawValue(false);
    item.landingAltitude()->setRawValue(3.0);
    item.setLandingCoordinate(kLanding);

    QObject parent;
    QList<MissionItem*> items;
    // The objects are created with the given parent, which frees them when it leaves scope at the
    // end of the test.
    item.appendMissionItems(items, &parent);
    QCOMPARE(items.count(), commands.count());
    QCOMPARE(item.lastSequenceNumber(), 7 + commands.count() - 1);
    for (int i = 0; i < items.count(); i++) {
        QCOMPARE(int(items[i]->command()), commands[i]);
        QCOMPARE(items[i]->sequenceNumber(), 7 + i);
        QVERIFY(items[i]->autoContinue());
        QCOMPARE(items[i]->parent(), &parent);
    }

    // The relative flag sets the frame of the approach and the landing together. The land start
    // has no position and stays in the mission frame whatever the flag.
    const MAV_FRAME frame = relative ? MAV_FRAME_GLOBAL_RELATIVE_ALT : MAV_FRAME_GLOBAL;
    // Counted from the end, since the number of camera commands before it varies by row.
    const MissionItem* loiter = items[items.count() - 2];
    QCOMPARE(loiter->frame(), frame);
    QCOMPARE(loiter->param1(), 1.0);
    QCOMPARE(loiter->param2(), -75.0);             // counter-clockwise
    QCOMPARE(loiter->param3(), 0.0);
    QCOMPARE(loiter->param4(), 1.0);
    // For a loiter approach the commanded position is the centre of the circle, not the tangent
    // point where the final leg begins.
    QCOMPARE(loiter->param5(), item.finalApproachCoordinate().latitude());
    QCOMPARE(loiter->param7(), 40.0);
    const MissionItem* land = items.last();
    QCOMPARE(land->frame(), frame);
    QCOMPARE(land->param4(), 0.0);
    QCOMPARE(land->param5(), kLanding.latitude());
    QCOMPARE(land->param6(), kLanding.longitude());
    QCOMPARE(land->param7(), 3.0);
    QCOMPARE(items.first()->frame(), MAV_FRAME_MISSION);
}

// With the loiter and both camera stops off, three commands remain: land start at index 0, the
// approach waypoint at 1 and the landing at 2.
void TestLandingComplexItem::waypointApproachItem()
{
    _newPlan(MAV_AUTOPILOT_PX4, MAV_TYPE_VTOL_TAILSITTER_QUADROTOR);
    VTOLLandingComplexItem item(_plan, false);
    item.useLoiterToAlt()->setRawValue(false);
    item.stopTakingPhotos()->setRawValue(false);
    item.stopTakingVideo()->setRawValue(false);
    item.setLandingCoordinate(kLanding);

    QObject parent;
    QList<MissionItem*> items;
    item.appendMissionItems(items, &parent);
    QCOMPARE(items.count(), 3);
    QCOMPARE(items[1]->command(), MAV_CMD_NAV_WAYPOINT);
    QCOMPARE(items[1]->param1(), 0.0);
    QVERIFY(std::isnan(items[1]->param4()));
    // The VTOL approach height defaults to 30 m, against 40 m for fixed wing in missionItems().
    QCOMPARE(items[1]->param7(), 30.0);
    QCOMPARE(items[2]->command(), MAV_CMD_NAV_VTOL_LAND);
    // An unset yaw is part of a VTOL landing, whereas a fixed-wing landing writes 0. The two
    // checks below make sure the written command is recognised as its own kind and not as the
    // other.
    QVERIFY(std::isnan(items[2]->param4()));
    QVERIFY(VTOLLandingComplexItem::_isVtolLandItem(*items[2]));
    QVERIFY(!FixedWingLandingComplexItem::_isFixedWingLandItem(*items[2]));
}

void TestLandingComplexItem::arduPilotDoesNotStopCamera()
{
    _newPlan(MAV_AUTOPILOT_ARDUPILOTMEGA, MAV_TYPE_FIXED_WING);
    FixedWingLandingComplexItem item(_plan, false);
    QVERIFY(!item.stopTakingPhotos()->rawValue().toBool());
    QVERIFY(!item.stopTakingVideo()->rawValue().toBool());
    // Numbering starts at 0 here, so a last number of 2 means three commands: land start, approach
    // and landing, with no camera stops. Defaults that depend on the firmware must not mark a new
    // item as changed.
    QCOMPARE(item.lastSequenceNumber(), 2);
    QVERIFY(!item.dirty());
}

void TestLandingComplexItem::fixedWingGlideSlope()
{
    _newPlan();
    FixedWingLandingComplexItem item(_plan, false);
    // The default 6 degree slope from 40 m sets the distance.
    QCOMPARE(qRound(item.landingDistance()->rawValue().toDouble() * 10), 3806);
    QCOMPARE(item.glideSlope()->rawValue().toDouble(), 6.0);
    QVERIFY(!item.dirty());
    item.setLandingCoordinate(kLanding);

    // A higher approach with the distance kept: a steeper slope.
    const double distance = item.landingDistance()->rawValue().toDouble();
    // Changing the height leaves the distance alone and moves the slope: atan(60 / 380.57) is
    // about 8.96 degrees.
    item.finalApproachAltitude()->setRawValue(60.0);
    QCOMPARE(qRound(item.landingDistance()->rawValue().toDouble()), qRound(distance));
    QVERIFY(std::fabs(item.glideSlope()->rawValue().toDouble() - qRadiansToDegrees(std::atan(60.0 / distance))) < 0.01);
    QCOMPARE(item.finalApproachCoordinate().altitude(), 60.0);

    // A set slope gives the distance; the approach point moves out along the reverse heading.
    item.glideSlope()->setRawValue(3.0);
    const double expected = 60.0 / std::tan(qDegreesToRadians(3.0));
    QVERIFY(std::fabs(item.landingDistance()->rawValue().toDouble() - expected) < 0.01);
    QCOMPARE(qRound(kLanding.distanceTo(item.loiterTangentCoordinate())), qRound(expected));
    QCOMPARE(item.glideSlope()->rawValue().toDouble(), 3.0);
    QVERIFY(item.dirty());
}

void TestLandingComplexItem::glideSlopeNeverGivesDistanceBelowMinimum()
{
    _newPlan();
    FixedWingLandingComplexItem item(_plan, false);
    item.setLandingCoordinate(kLanding);

    // The approach not above the landing point: no usable slope distance, the fact's minimum holds.
    item.landingAltitude()->setRawValue(40.0);
    item.glideSlope()->setRawValue(5.0);
    QCOMPARE(item.landingDistance()->rawValue().toDouble(), 10.0);
    // With the landing 40 m above the approach the formula gives a negative distance, which must
    // end at the same minimum. The slope too stays at or above its smallest value of 0.1.
    item.landingAltitude()->setRawValue(80.0);
    item.glideSlope()->setRawValue(7.0);
    QCOMPARE(item.landingDistance()->rawValue().toDouble(), 10.0);
    QVERIFY(item.finalApproachCoordinate().isValid());
    QVERIFY(item.glideSlope()->rawValue().toDouble() >= 0.1);
}

void TestLandingComplexItem::moveLandingPosition()
{
    _newPlan();
    FixedWingLandingComplexItem item(_plan, false);
    item.setLandingCoordinate(kLanding);
    const double heading    = item.landingHeading()->rawValue().toDouble();
    const double distance   = item.landingDistance()->rawValue().toDouble();
    // Distance from the landing point to the loiter centre, about 388 m for a 381 m leg and a 75 m
    // radius. Comparing it after the move shows that the circle travelled along.
    const double offset     = item.landingCoordinate().distanceTo(item.finalApproachCoordinate());

    const QGeoCoordinate moved = kLanding.atDistanceAndAzimuth(1000, 0);
    // The whole pattern shifts 1 km north. Heading, distance and offset have to survive, so the
    // approach is carried with the landing point instead of staying behind.
    item.moveLandingPosition(moved);
    QCOMPARE(item.landingCoordinate().latitude(), moved.latitude());
    QCOMPARE(qRound(item.landingHeading()->rawValue().toDouble()), qRound(heading));
    QCOMPARE(qRound(item.landingDistance()->rawValue().toDouble()), qRound(distance));
    QCOMPARE(qRound(item.landingCoordinate().distanceTo(item.finalApproachCoordinate())), qRound(offset));
}

void TestLandingComplexItem::newPatternCompleteOncePlaced_data()
{
    QTest::addColumn<MAV_TYPE>("vehicleType");
    QTest::addColumn<bool>("startsInWizard");

    // Only the fixed-wing pattern starts in wizard mode. Both must become complete through the
    // same step.
    QTest::newRow("fixed wing") << MAV_TYPE_FIXED_WING << true;
    QTest::newRow("VTOL")       << MAV_TYPE_VTOL_TAILSITTER_QUADROTOR << false;
}

void TestLandingComplexItem::newPatternCompleteOncePlaced()
{
    QFETCH(MAV_TYPE, vehicleType);
    QFETCH(bool, startsInWizard);

    // Land on a new plan, as the plan view inserts it: the pattern waits for its landing point,
    // and once that is placed, the plan can be sent and saved.
    _newPlan(MAV_AUTOPILOT_PX4, vehicleType);
    MissionController* mission = _plan->missionController();
    // The coordinate given on insertion, 500 m north of the later landing point, does not count as
    // placing the landing: the pattern and the whole plan stay unready until
    // setLandingCoordinate().
    auto* pattern = qobject_cast<LandingComplexItem*>(mission->insertLandItem(kLanding.atDistanceAndAzimuth(500, 0), -1, true));
    QVERIFY(pattern);
    QCOMPARE(pattern->wizardMode(), startsInWizard);
    QCOMPARE(pattern->readyForSaveState(), VisualMissionItem::NotReadyForSaveData);
    QCOMPARE(_plan->readyForSaveState(), int(VisualMissionItem::NotReadyForSaveData));

    // Created after the insertion, so it records only the changes caused by placing the landing
    // point. The plan relies on this signal to learn that an item became ready.
    QSignalSpy readySpy(pattern, &VisualMissionItem::readyForSaveStateChanged);
    pattern->setLandingCoordinate(kLanding);
    QVERIFY(pattern->landingCoordSet());
    QVERIFY(!pattern->wizardMode());
    QVERIFY(readySpy.count() >= 1);
    QCOMPARE(pattern->readyForSaveState(), VisualMissionItem::ReadyForSave);
    QCOMPARE(_plan->readyForSaveState(), int(VisualMissionItem::ReadyForSave));
    QCOMPARE(_plan->readyForSaveReason(), QString());

    // Moved afterwards, it stays complete.
    pattern->setLandingCoordinate(kLanding.atDistanceAndAzimuth(100, 90));
    QVERIFY(!pattern->wizardMode());
    QCOMPARE(_plan->readyForSaveState(), int(VisualMissionItem::ReadyForSave));
}

void TestLandingComplexItem::vtolTransitionDistance()
{
    _newPlan(MAV_AUTOPILOT_PX4, MAV_TYPE_VTOL_TAILSITTER_QUADROTOR);
    // The setting is read while the item is constructed, so it has to be changed before that.
    Fact* transition = _fixture.toolbox()->settingsManager()->planViewSettings()->vtolTransitionDistance();
    transition->setRawValue(500.0);

    VTOLLandingComplexItem item(_plan, false);
    QCOMPARE(item.landingDistance()->rawValue().toDouble(), 500.0);
    // The setting becomes the default of the fact as well as its value, so resetting the fact also
    // leads to 500 m. The lower limit is 100 m here, against 10 m for fixed wing.
    QCOMPARE(item.landingDistance()->metaData()->rawDefaultValue().toDouble(), 500.0);
    QCOMPARE(item.landingDistance()->metaData()->rawMin().toDouble(), 100.0);
    QCOMPARE(item.finalApproachAltitude()->rawValue().toDouble(), 30.0);
    QVERIFY(!item.dirty());

    item.setLandingCoordinate(kLanding);
    QCOMPARE(qRound(kLanding.distanceTo(item.loiterTangentCoordinate())), 500);
}

void TestLandingComplexItem::flightPathSegments_data()
{
    QTest::addColumn<bool>("vtol");
    QTest::addColumn<bool>("loiter");
    QTest::addColumn<QList<int>>("types");

    const int generic = FlightPathSegment::SegmentTypeGeneric;
    const int land = FlightPathSegment::SegmentTypeLand;
    // The last segment is the descent to the landing point. A loiter approach adds a level one
    // before it, and a VTOL adds another, so a VTOL with a loiter has three.
    QTest::newRow("fixed wing, loiter")     << false << true  << QList<int>{ generic, land };
    QTest::newRow("fixed wing, waypoint")   << false << false << QList<int>{ land };
    QTest::newRow("vtol, loiter")           << true  << true  << QList<int>{ generic, generic, land };
    QTest::newRow("vtol, waypoint")         << true  << false << QList<int>{ generic, land };
}

void TestLandingComplexItem::flightPathSegments()
{
    QFETCH(bool, vtol);
    QFETCH(bool, loiter);
    QFETCH(QList<int>, types);

    _newPlan(MAV_AUTOPILOT_PX4, vtol ? MAV_TYPE_VTOL_TAILSITTER_QUADROTOR : MAV_TYPE_FIXED_WING);
    // The approach heights are relative, so without a home position the segments would have no
    // altitude above sea level.
    _plan->missionController()->setPlannedHomePosition(QGeoCoordinate(47.39, 8.54, 400));
    std::unique_ptr<LandingComplexItem> item(vtol ? static_cast<LandingComplexItem*>(new VTOLLandingComplexItem(_plan, false))
                                                  : new FixedWingLandingComplexItem(_plan, false));
    item->useLoiterToAlt()->setRawValue(loiter);
    item->setLandingCoordinate(kLanding);

    // The rebuild is queued: nothing is built inside the change itself.
    QCOMPARE(item->flightPathSegments()->count(), 0);
    // Connected before the event loop runs again. The rebuild happens inside QTRY_COMPARE, and a
    // spy made after it would miss the signal.
    QSignalSpy profileSpy(_plan->missionController(), &MissionController::recalcTerrainProfile);
    QTRY_COMPARE(item->flightPathSegments()->count(), types.count());
    QVERIFY(profileSpy.count() >= 1);

    const double entry = item->amslEntryAlt();
    const double exit  = item->amslExitAlt();
    for (int i = 0; i < types.count(); i++) {
        auto* segment = qobject_cast<FlightPathSegment*>(item->flightPathSegments()->get(i));
        QCOMPARE(int(segment->segmentType()), types[i]);
        const bool last = i == types.count() - 1;
        QCOMPARE(segment->coord1AMSLAlt(), entry);
        // The vehicle holds its entry altitude over every segment but the last, which alone goes
        // down to the exit altitude.
        QCOMPARE(segment->coord2AMSLAlt(), last ? exit : entry);
        if (last) {
            QCOMPARE(segment->coordinate2(), item->landingCoordinate());
        }
    }
    QCOMPARE(qobject_cast<FlightPathSegment*>(item->flightPathSegments()->get(0))->coordinate1(), item->finalApproachCoordinate());
}

namespace {

/// The columns of the landing sequence recognition tables.
void addRecognitionColumns()
{
    // Names the single change made to otherwise correct rows; the test turns it into an edit.
    // Keeping to one change per table row shows which rule rejected the sequence.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("landCommand");
    QTest::addColumn<double>("landParam4");
    QTest::addColumn<bool>("photos");
    QTest::addColumn<bool>("video");
    QTest::addColumn<QString>("expected");      // "fw", "vtol" or "" (stays simple items)
}

} // namespace

void TestLandingComplexItem::recognition_data()
{
    addRecognitionColumns();

    QTest::newRow("fixed wing, exact")          << "" << int(MAV_CMD_NAV_LAND) << 0.0 << false << false << "fw";
    QTest::newRow("fixed wing, camera stops")   << "" << int(MAV_CMD_NAV_LAND) << 0.0 << true << true << "fw";
    QTest::newRow("photo stop only")            << "" << int(MAV_CMD_NAV_LAND) << 0.0 << true << false << "fw";
    // The VTOL landing is accepted with an unset yaw. The next row differs only in a yaw of 0,
    // which is enough to leave the commands as simple items.
    QTest::newRow("vtol, exact")                << "" << int(MAV_CMD_NAV_VTOL_LAND) << kNaN << false << true << "vtol";
    QTest::newRow("vtol land with yaw 0")       << "" << int(MAV_CMD_NAV_VTOL_LAND) << 0.0 << false << false << "";
    // Frame 3 is the number of the global frame with relative altitude. A land start carries no
    // position and is expected in the mission frame.
    QTest::newRow("land start in frame 3")      << "landStartFrame" << int(MAV_CMD_NAV_LAND) << 0.0 << false << false << "";
    QTest::newRow("land start param set")       << "landStartParam" << int(MAV_CMD_NAV_LAND) << 0.0 << false << false << "";
    QTest::newRow("loiter param3 not 0")        << "loiterParam3" << int(MAV_CMD_NAV_LAND) << 0.0 << false << false << "";
    QTest::newRow("approach frame differs")     << "approachFrame" << int(MAV_CMD_NAV_LAND) << 0.0 << false << false << "";
    QTest::newRow("approach without position")  << "approachNaN" << int(MAV_CMD_NAV_LAND) << 0.0 << false << false << "";
    QTest::newRow("no land start")              << "noLandStart" << int(MAV_CMD_NAV_LAND) << 0.0 << false << false << "";
    QTest::newRow("land param1 set")            << "landParam1" << int(MAV_CMD_NAV_LAND) << 0.0 << false << false << "";
}

void TestLandingComplexItem::recognition()
{
    QFETCH(QString, fault);
    QFETCH(int, landCommand);
    QFETCH(double, landParam4);
    QFETCH(bool, photos);
    QFETCH(bool, video);
    QFETCH(QString, expected);

    _newPlan();
    QList<Row> rows = landingRows(static_cast<MAV_CMD>(landCommand), landParam4, photos, video);
    // These references stay valid only while no row is added or removed. The approach is found
    // from the end, so it is right with or without camera rows.
    Row& landStart  = rows[1];
    Row& approach   = rows[rows.count() - 2];
    Row& land       = rows.last();
    if (fault == QLatin1String("landStartFrame")) {
        landStart.frame = MAV_FRAME_GLOBAL_RELATIVE_ALT;
    } else if (fault == QLatin1String("landStartParam")) {
        landStart.p7 = 1;
    } else if (fault == QLatin1String("loiterParam3")) {
        approach.p3 = 0.5;
    } else if (fault == QLatin1String("approachFrame")) {
        // The landing keeps its relative frame, so the two altitudes no longer share one
        // reference. A pattern has a single flag for both and could not represent them.
        approach.frame = MAV_FRAME_GLOBAL;
    } else if (fault == QLatin1String("approachNaN")) {
        approach.p5 = kNaN;
    } else if (fault == QLatin1String("noLandStart")) {
        landStart.command = MAV_CMD_NAV_WAYPOINT;
    } else if (fault == QLatin1String("landParam1")) {
        land.p1 = 1;
    }
    QmlObjectListModel* items = _visualItems(rows);
    const int before = items->count();

    // The mission controller's order: fixed wing first, VTOL when that finds nothing.
    const bool found = LandingComplexItem::_scanForItem(items, false, _plan, &FixedWingLandingComplexItem::_isFixedWingLandItem,
                                                        &FixedWingLandingComplexItem::_createFixedWingItem)
                    || LandingComplexItem::_scanForItem(items, false, _plan, &VTOLLandingComplexItem::_isVtolLandItem,
                                                        &VTOLLandingComplexItem::_createVtolItem);
    QCOMPARE(found, !expected.isEmpty());
    // A refused sequence must leave the model as it was: the same number of items, all still
    // simple ones.
    if (expected.isEmpty()) {
        QCOMPARE(items->count(), before);
        for (int i = 0; i < items->count(); i++) {
            QVERIFY(qobject_cast<SimpleMissionItem*>(items->get(i)));
        }
        return;
    }

    QCOMPARE(items->count(), 2);    // the waypoint before the sequence, then the pattern
    auto* pattern = qobject_cast<LandingComplexItem*>(items->get(1));
    QVERIFY(pattern);
    QCOMPARE(qobject_cast<VTOLLandingComplexItem*>(pattern) != nullptr, expected == QLatin1String("vtol"));
    // Recognition builds the pattern by setting its values, which must not count as an edit by the
    // user.
    QVERIFY(!pattern->dirty());
    QVERIFY(pattern->landingCoordSet());
    QVERIFY(pattern->altitudesAreRelative());
    QVERIFY(pattern->useLoiterToAlt()->rawValue().toBool());
    // Read from the loiter command's -80: the size becomes the radius and the sign the direction.
    QCOMPARE(pattern->loiterRadius()->rawValue().toDouble(), 80.0);
    QVERIFY(!pattern->loiterClockwise()->rawValue().toBool());
    QCOMPARE(pattern->finalApproachAltitude()->rawValue().toDouble(), 45.0);
    QCOMPARE(pattern->landingAltitude()->rawValue().toDouble(), 2.0);
    QCOMPARE(pattern->landingCoordinate().latitude(), kLanding.latitude());
    QCOMPARE(pattern->stopTakingPhotos()->rawValue().toBool(), photos);
    QCOMPARE(pattern->stopTakingVideo()->rawValue().toBool(), video);
    QVERIFY(pattern->loiterTangentCoordinate().isValid());

    // Written out again, the pattern gives the same commands as were recognised.
    QObject parent;
    QList<MissionItem*> missionItems;
    // The waypoint before the pattern has number 0. That waypoint is also why rows[i + 1] matches
    // item i and why one row fewer is expected.
    pattern->setSequenceNumber(1);
    pattern->appendMissionItems(missionItems, &parent);
    QCOMPARE(missionItems.count(), rows.count() - 1);
    for (int i = 0; i < missionItems.count(); i++) {
        QCOMPARE(int(missionItems[i]->command()), int(rows[i + 1].command));
    }
    // The sign has to return on writing, otherwise the circle would be flown the other way round.
    QCOMPARE(missionItems[missionItems.count() - 2]->param2(), -80.0);
}

void TestLandingComplexItem::recognitionFromPlanFile_data()
{
    addRecognitionColumns();

    QTest::newRow("fixed wing, exact")              << "" << int(MAV_CMD_NAV_LAND) << 0.0 << false << false << "fw";
    QTest::newRow("vtol, camera stops")             << "" << int(MAV_CMD_NAV_VTOL_LAND) << kNaN << true << true << "vtol";
    // The approach may also be a plain waypoint. It is still a landing pattern, with the loiter
    // switched off.
    QTest::newRow("waypoint approach")              << "waypointApproach" << int(MAV_CMD_NAV_LAND) << 0.0 << false << true << "fw";
    QTest::newRow("land start in frame 3")          << "landStartFrame" << int(MAV_CMD_NAV_LAND) << 0.0 << false << false << "";
    QTest::newRow("loiter leaves off the tangent")  << "loiterParam4" << int(MAV_CMD_NAV_LAND) << 0.0 << false << false << "";
    QTest::newRow("waypoint after land start")      << "extraWaypoint" << int(MAV_CMD_NAV_LAND) << 0.0 << false << false << "";
    QTest::newRow("land frame differs")             << "landFrame" << int(MAV_CMD_NAV_LAND) << 0.0 << false << false << "";
    QTest::newRow("vtol land with yaw")             << "" << int(MAV_CMD_NAV_VTOL_LAND) << 90.0 << false << false << "";
    // Recognised, but values out of the facts' limits are brought within them without NaN.
    QTest::newRow("loiter radius 0")                << "radius0" << int(MAV_CMD_NAV_LAND) << 0.0 << false << false << "fw";
    QTest::newRow("approach on the landing point")  << "approachOnLanding" << int(MAV_CMD_NAV_LAND) << 0.0 << false << false << "fw";
}

// Takes the same sequences through the mission controller's load(), so it also covers numbering
// and the place of the pattern among the other items.
void TestLandingComplexItem::recognitionFromPlanFile()
{
    QFETCH(QString, fault);
    QFETCH(int, landCommand);
    QFETCH(double, landParam4);
    QFETCH(bool, photos);
    QFETCH(bool, video);
    QFETCH(QString, expected);

    _newPlan();
    _plan->start();
    QList<Row> rows = landingRows(static_cast<MAV_CMD>(landCommand), landParam4, photos, video);
    Row& landStart  = rows[1];
    Row& approach   = rows[rows.count() - 2];
    Row& land       = rows.last();
    if (fault == QLatin1String("waypointApproach")) {
        // Replaces the whole row: a waypoint at the same position and height, with the parameters
        // a loiter uses back to 0 or unset.
        approach = { MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, kNaN, 47.401, 8.5456, 45 };
    } else if (fault == QLatin1String("landStartFrame")) {
        landStart.frame = MAV_FRAME_GLOBAL_RELATIVE_ALT;
    } else if (fault == QLatin1String("loiterParam4")) {
        approach.p4 = 0;
    } else if (fault == QLatin1String("extraWaypoint")) {
        // Puts a command the pattern does not know between land start and approach. Inserting can
        // move the list's storage, so the references taken above must not be used after this line.
        rows.insert(2, { MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, kNaN, 47.402, 8.546, 50 });
    } else if (fault == QLatin1String("landFrame")) {
        land.frame = MAV_FRAME_GLOBAL;
    } else if (fault == QLatin1String("radius0")) {
        approach.p2 = 0;
    } else if (fault == QLatin1String("approachOnLanding")) {
        // Gives the approach and the landing the same position, a final leg of zero length with no
        // direction.
        approach.p5 = land.p5;
        approach.p6 = land.p6;
    }

    // A plan file's mission section holding the rows as simple items.
    QJsonObject mission;
    // Saving the empty plan supplies the other keys a mission section needs. Only its item list is
    // replaced below.
    _plan->missionController()->save(mission);
    QJsonArray items;
    // Number 0 belongs to the settings item, which load() puts first. That is why an unrecognised
    // sequence ends with 1 + rows.count() visual items.
    int seq = 1;
    for (const Row& row : rows) {
        QJsonObject item;
        MissionItem(seq++, row.command, row.frame, row.p1, row.p2, row.p3, row.p4, row.p5, row.p6, row.p7, true, false).save(item);
        items.append(item);
    }
    mission[QStringLiteral("items")] = items;

    QString error;
    QVERIFY2(_plan->missionController()->load(mission, error), qPrintable(error));
    QmlObjectListModel* visualItems = _plan->missionController()->visualItems();
    if (expected.isEmpty()) {
        QCOMPARE(visualItems->count(), 1 + rows.count());
        for (int i = 1; i < visualItems->count(); i++) {
            QVERIFY(qobject_cast<SimpleMissionItem*>(visualItems->get(i)));
        }
        return;
    }

    QCOMPARE(visualItems->count(), 3);      // settings, the waypoint before the sequence, the pattern
    auto* pattern = qobject_cast<LandingComplexItem*>(visualItems->get(2));
    QVERIFY(pattern);
    QCOMPARE(qobject_cast<VTOLLandingComplexItem*>(pattern) != nullptr, expected == QLatin1String("vtol"));
    QCOMPARE(pattern->sequenceNumber(), 2);
    QCOMPARE(pattern->stopTakingPhotos()->rawValue().toBool(), photos);
    QCOMPARE(pattern->stopTakingVideo()->rawValue().toBool(), video);
    QCOMPARE(pattern->useLoiterToAlt()->rawValue().toBool(), fault != QLatin1String("waypointApproach"));
    // The pattern covers every row but the waypoint. For 4 rows these are three commands numbered
    // 2, 3 and 4, and 2 + 4 - 2 is 4.
    QCOMPARE(pattern->lastSequenceNumber(), 2 + rows.count() - 2);
    // The stored radius may be 0 and the stored leg 0 m long. Both are raised to the minimum of
    // their fact, after which every coordinate and the heading must still be usable.
    QVERIFY(pattern->loiterRadius()->rawValue().toDouble() >= 1.0);
    QVERIFY(pattern->landingDistance()->rawValue().toDouble() >= 10.0);
    for (const QGeoCoordinate& coordinate : { pattern->finalApproachCoordinate(), pattern->loiterTangentCoordinate(), pattern->landingCoordinate() }) {
        QVERIFY(coordinate.isValid());
    }
    QVERIFY(std::isfinite(pattern->landingHeading()->rawValue().toDouble()));
    // Exact values can be expected only where no fault was put in, since limits may have changed
    // them otherwise.
    if (fault.isEmpty()) {
        QCOMPARE(pattern->loiterRadius()->rawValue().toDouble(), 80.0);
        QCOMPARE(pattern->finalApproachCoordinate().latitude(), 47.401);
    }
}

void TestLandingComplexItem::landingHeadingFromTakeoff_data()
{
    QTest::addColumn<bool>("takeoff");
    QTest::addColumn<double>("takeoffDistance");
    QTest::addColumn<double>("expectedHeading");

    // The heading points from the launch position to the takeoff point, here 135 degrees. In the
    // other two rows no such direction exists, and the default of 270 stays.
    QTest::newRow("takeoff to the south-east")  << true  << 400.0 << 135.0;
    QTest::newRow("no takeoff item")            << false << 0.0   << 270.0;
    QTest::newRow("takeoff at the launch point") << true << 0.0   << 270.0;
}

void TestLandingComplexItem::landingHeadingFromTakeoff()
{
    QFETCH(bool, takeoff);
    QFETCH(double, takeoffDistance);
    QFETCH(double, expectedHeading);

    _newPlan();
    _plan->start();
    MissionController* missionController = _plan->missionController();
    const QGeoCoordinate launch(47.39, 8.54, 400);
    missionController->setPlannedHomePosition(launch);
    if (takeoff) {
        auto* takeoffItem = qobject_cast<TakeoffMissionItem*>(missionController->insertTakeoffItem(launch, -1));
        QVERIFY(takeoffItem);
        QVERIFY(takeoffItem->specifiesCoordinate());
        // Separates the two positions, so that the takeoff point can lie away from the launch. At
        // distance 0 they coincide again, which gives the third row.
        takeoffItem->setLaunchTakeoffAtSameLocation(false);
        takeoffItem->setCoordinate(launch.atDistanceAndAzimuth(takeoffDistance, expectedHeading));
        takeoffItem->setLaunchCoordinate(launch);
    }
    FixedWingLandingComplexItem item(_plan, false);
    item.setLandingCoordinate(kLanding);
    // A takeoff already in the plan does not change a new pattern by itself. The heading is taken
    // over only by the explicit call below.
    QCOMPARE(item.landingHeading()->rawValue().toDouble(), 270.0);

    item.setLandingHeadingToTakeoffHeading();
    QCOMPARE(qRound(item.landingHeading()->rawValue().toDouble()), qRound(expectedHeading));
    // The approach is laid out again along the new heading: the final leg arrives on it.
    QCOMPARE(qRound(item.loiterTangentCoordinate().azimuthTo(kLanding)), qRound(expectedHeading) % 360);
}

void TestLandingComplexItem::roundTripThroughPlanFile_data()
{
    QTest::addColumn<bool>("vtol");
    QTest::newRow("fixed wing") << false;
    QTest::newRow("vtol")       << true;
}

// Saves a pattern whose values differ from the defaults and loads it into a fresh one, so a key
// that is lost on the way shows up as a default value.
void TestLandingComplexItem::roundTripThroughPlanFile()
{
    QFETCH(bool, vtol);

    _newPlan(MAV_AUTOPILOT_PX4, vtol ? MAV_TYPE_VTOL_TAILSITTER_QUADROTOR : MAV_TYPE_FIXED_WING);
    auto make = [this, vtol]() -> LandingComplexItem* {
        return vtol ? static_cast<LandingComplexItem*>(new VTOLLandingComplexItem(_plan, false)) : new FixedWingLandingComplexItem(_plan, false);
    };
    std::unique_ptr<LandingComplexItem> original(make());
    original->loiterRadius()->setRawValue(120.0);
    original->loiterClockwise()->setRawValue(false);
    original->stopTakingVideo()->setRawValue(false);
    original->setAltitudesAreRelative(false);
    original->landingAltitude()->setRawValue(12.0);
    original->setLandingCoordinate(kLanding);
    // Set after the landing point, so it overrides the layout made from heading and distance. With
    // a 120 m radius the final leg becomes about 690 m, and heading and distance are derived from
    // this position.
    original->setFinalApproachCoordinate(kLanding.atDistanceAndAzimuth(700, 200));

    QJsonArray saved;
    original->save(saved);
    QCOMPARE(saved.count(), 1);
    const QJsonObject object = saved[0].toObject();
    QCOMPARE(object[QStringLiteral("complexItemType")].toString(), vtol ? QStringLiteral("vtolLandingPattern") : QStringLiteral("fwLandingPattern"));
    // The two kinds count their file versions separately, and the flag for which value was set
    // exists only in the fixed-wing format.
    QCOMPARE(object[QStringLiteral("version")].toInt(), vtol ? 1 : 2);
    QCOMPARE(object.contains(QStringLiteral("valueSetIsDistance")), !vtol);
    // Despite its plural name this key carries the video flag, which was switched off above.
    QCOMPARE(object[QStringLiteral("stopVideoPhotos")].toBool(), false);
    // The altitude travels as the third element of the coordinate, not under a key of its own.
    QCOMPARE(object[QStringLiteral("landCoordinate")].toArray()[2].toDouble(), 12.0);

    std::unique_ptr<LandingComplexItem> loaded(make());
    QString error;
    QVERIFY2(loaded->load(object, 4, error), qPrintable(error));
    QCOMPARE(loaded->sequenceNumber(), 4);
    QCOMPARE(loaded->loiterRadius()->rawValue().toDouble(), 120.0);
    QVERIFY(!loaded->loiterClockwise()->rawValue().toBool());
    QVERIFY(!loaded->stopTakingVideo()->rawValue().toBool());
    QVERIFY(!loaded->altitudesAreRelative());
    QCOMPARE(loaded->landingAltitude()->rawValue().toDouble(), 12.0);
    QVERIFY(loaded->landingCoordSet());
    QCOMPARE(qRound(loaded->landingHeading()->rawValue().toDouble()), qRound(original->landingHeading()->rawValue().toDouble()));
    QCOMPARE(qRound(loaded->landingDistance()->rawValue().toDouble()), qRound(original->landingDistance()->rawValue().toDouble()));
    // Compared by distance rather than for equality, because the tangent point results from
    // calculation and tiny rounding differences are allowed.
    QCOMPARE(loaded->loiterTangentCoordinate().distanceTo(original->loiterTangentCoordinate()) < 0.01, true);
}

void TestLandingComplexItem::loadOlderFiles()
{
    _newPlan();
    // A first-version file: separate relative flags (here differing) and the old approach key.
    const QJsonObject v1 = QJsonDocument::fromJson(R"({
        "version": 1, "type": "ComplexItem", "complexItemType": "fwLandingPattern",
        "loiterCoordinate": [47.401, 8.5456, 55], "landCoordinate": [47.3977, 8.5456, 1],
        "loiterRadius": 0, "loiterClockwise": true,
        "loiterAltitudeRelative": true, "landAltitudeRelative": false })").object();
    FixedWingLandingComplexItem item(_plan, false);
    QString error;
    QVERIFY2(item.load(v1, 1, error), qPrintable(error));
    // The pattern has one flag for both altitudes. Where the old file's two flags differ, the
    // loiter's value wins and the user is told with a message.
    QVERIFY(item.altitudesAreRelative());
    QCOMPARE(_fixture.feedback.messages.count(), 1);
    QVERIFY(_fixture.feedback.messages.first().startsWith(QStringLiteral("Fixed Wing Landing Pattern: Setting the loiter")));
    QVERIFY(item.valueSetIsDistance()->rawValue().toBool());
    // The old key loiterCoordinate is read as the approach position, its third element as the
    // approach height.
    QCOMPARE(item.finalApproachCoordinate().latitude(), 47.401);
    QCOMPARE(item.finalApproachAltitude()->rawValue().toDouble(), 55.0);
    // Keys missing from old files take their defaults; a radius of 0 takes the fact's minimum.
    QVERIFY(item.useLoiterToAlt()->rawValue().toBool());
    QVERIFY(!item.stopTakingPhotos()->rawValue().toBool());
    QCOMPARE(item.loiterRadius()->rawValue().toDouble(), 1.0);
    QVERIFY(item.loiterTangentCoordinate().isValid());
}

void TestLandingComplexItem::loadErrors_data()
{
    QTest::addColumn<bool>("vtol");
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("message");

    // The keys shared by the rows, filled in at %1. A row can then leave out or spoil one key and
    // have no other reason to fail.
    const QString common = QStringLiteral(R"("type": "ComplexItem", "landCoordinate": [47.3977, 8.5456, 1], "loiterRadius": 75, "loiterClockwise": true, "altitudesAreRelative": true)");
    QTest::newRow("fixed wing version 3")   << false << QStringLiteral(R"({"version": 3, "complexItemType": "fwLandingPattern", "landingApproachCoordinate": [47.4, 8.5, 40], %1})").arg(common)
                                            << "fwLandingPattern complex item version 3 not supported";
    QTest::newRow("vtol version 2")         << true << QStringLiteral(R"({"version": 2, "complexItemType": "vtolLandingPattern", "landingApproachCoordinate": [47.4, 8.5, 40], %1})").arg(common)
                                            << "vtolLandingPattern complex item version 2 not supported";
    // The version is valid for a VTOL pattern, so the load must stop at the type name and not at
    // the version.
    QTest::newRow("other kind")             << true << QStringLiteral(R"({"version": 1, "complexItemType": "fwLandingPattern", "landingApproachCoordinate": [47.4, 8.5, 40], %1})").arg(common)
                                            << "does not support loading this complex mission item type: ComplexItem:fwLandingPattern";
    QTest::newRow("no approach")            << true << QStringLiteral(R"({"version": 1, "complexItemType": "vtolLandingPattern", %1})").arg(common)
                                            << "landingApproachCoordinate";
    QTest::newRow("approach without alt")   << true << QStringLiteral(R"({"version": 1, "complexItemType": "vtolLandingPattern", "landingApproachCoordinate": [47.4, 8.5], %1})").arg(common)
                                            << "";
    // A missing or out-of-range position or height would become an invented approach.
    QTest::newRow("approach latitude null") << true << QStringLiteral(R"({"version": 1, "complexItemType": "vtolLandingPattern", "landingApproachCoordinate": [null, 8.5, 40], %1})").arg(common)
                                            << "landingApproachCoordinate is not a valid latitude, longitude and altitude";
    QTest::newRow("approach latitude 200")  << true << QStringLiteral(R"({"version": 1, "complexItemType": "vtolLandingPattern", "landingApproachCoordinate": [200, 8.5, 40], %1})").arg(common)
                                            << "landingApproachCoordinate is not a valid latitude, longitude and altitude";
    // The landing coordinate comes from the shared text, so this row edits it after that has been
    // inserted. A missing height must be refused, not read as 0.
    QTest::newRow("land altitude null")     << true << QStringLiteral(R"({"version": 1, "complexItemType": "vtolLandingPattern", "landingApproachCoordinate": [47.4, 8.5, 40], %1})").arg(common).replace("[47.3977, 8.5456, 1]", "[47.3977, 8.5456, null]")
                                            << "landCoordinate is not a valid latitude, longitude and altitude";
    // Version 2 requires the flag, although a version 1 file loads without it, as loadOlderFiles()
    // shows.
    QTest::newRow("fw v2 no distance flag") << false << QStringLiteral(R"({"version": 2, "complexItemType": "fwLandingPattern", "landingApproachCoordinate": [47.4, 8.5, 40], %1})").arg(common)
                                            << "valueSetIsDistance";
}

void TestLandingComplexItem::loadErrors()
{
    QFETCH(bool, vtol);
    QFETCH(QString, json);
    QFETCH(QString, message);

    _newPlan();
    std::unique_ptr<LandingComplexItem> item(vtol ? static_cast<LandingComplexItem*>(new VTOLLandingComplexItem(_plan, false))
                                                  : new FixedWingLandingComplexItem(_plan, false));
    QJsonParseError parseError;
    const QJsonObject object = QJsonDocument::fromJson(json.toUtf8(), &parseError).object();
    // Makes sure the test's own JSON is well formed. A typing error would give an empty object,
    // which also fails to load, but for the wrong reason.
    QCOMPARE(parseError.error, QJsonParseError::NoError);
    QString error;
    QVERIFY(!item->load(object, 1, error));
    QVERIFY(!error.isEmpty());
    QVERIFY2(error.contains(message), qPrintable(error));
    // A failed load must not leave a pattern that looks placed.
    QVERIFY(!item->landingCoordSet());
}

void TestLandingComplexItem::qmlLoadsWithoutWarnings_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("vtol");
    QTest::newRow("fixed wing editor")  << "FWLandingPatternEditor.qml" << false;
    QTest::newRow("fixed wing visual")  << "FWLandingPatternMapVisual.qml" << false;
    QTest::newRow("vtol editor")        << "VTOLLandingPatternEditor.qml" << true;
    QTest::newRow("vtol visual")        << "VTOLLandingPatternMapVisual.qml" << true;
}

namespace {
// Qt takes the message handler as a plain function, which cannot carry a test object along. The
// collected warnings and the handler to restore therefore live outside the class.
QStringList qmlWarnings;
QtMessageHandler previousHandler = nullptr;
void captureWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg) {
        qmlWarnings.append(message);
    }
    // Messages other than debug output still go to the former handler, so they appear in the test
    // log as well as in the list.
    if (previousHandler && type != QtDebugMsg) {
        previousHandler(type, context, message);
    }
}
} // namespace

void TestLandingComplexItem::qmlLoadsWithoutWarnings()
{
    QFETCH(QString, file);
    QFETCH(bool, vtol);

    _newPlan(MAV_AUTOPILOT_PX4, vtol ? MAV_TYPE_VTOL_TAILSITTER_QUADROTOR : MAV_TYPE_FIXED_WING);
    vyrRegisterQmlTypes(nullptr, _fixture.toolbox());
    // Declared before the engine and the QML objects, so it is destroyed after them and no binding
    // can outlive the item it reads.
    std::unique_ptr<LandingComplexItem> item(vtol ? static_cast<LandingComplexItem*>(new VTOLLandingComplexItem(_plan, false))
                                                  : new FixedWingLandingComplexItem(_plan, false));
    QCOMPARE(item->mapVisualQML().isEmpty(), false);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qml"));
    // The list is shared by all table rows, so warnings of an earlier file have to be dropped
    // first.
    qmlWarnings.clear();
    previousHandler = qInstallMessageHandler(captureWarnings);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qml/") + file));
    // Passes the item as an initial property, so it is there when the bindings are evaluated for
    // the first time. Setting it after creation would let them run without an item.
    std::unique_ptr<QObject> object(component.createWithInitialProperties({ { QStringLiteral("missionItem"), QVariant::fromValue<QObject*>(item.get()) } }));
    QCoreApplication::processEvents();
    // Placing the landing point and changing the approach re-evaluate every binding.
    item->setLandingCoordinate(kLanding);
    // Switches from loiter to waypoint approach, which reaches bindings that the default state
    // leaves unused. The event loop then runs again, so that queued updates fall within the
    // capture.
    item->useLoiterToAlt()->setRawValue(false);
    QCoreApplication::processEvents();
    // The file must also load quietly while there is no mission item at all.
    std::unique_ptr<QObject> empty(component.createWithInitialProperties({ { QStringLiteral("missionItem"), QVariant() } }));
    // Restored before the first check, because a failing check leaves the function at once and the
    // capturing handler would stay installed.
    qInstallMessageHandler(previousHandler);
    QVERIFY2(object, qPrintable(component.errorString()));
    QVERIFY(empty);
    QVERIFY2(qmlWarnings.isEmpty(), qPrintable(qmlWarnings.join('\n')));
    // The two properties differ in form: the editor is given as a full resource URL, the map
    // visual as a bare file name.
    if (file.contains(QLatin1String("Editor"))) {
        QCOMPARE(item->editorQml(), QStringLiteral("qrc:/qml/") + file);
    } else {
        QCOMPARE(item->mapVisualQML(), file);
    }
}

QTEST_MAIN(TestLandingComplexItem)
#include "tst_LandingComplexItem.moc"
