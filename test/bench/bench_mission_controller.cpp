// Editing a 1000-item mission in the plan view: an insert at row 1, a removal and a waypoint
// drag, each timed until the queued flight path rebuild and the statistics walk that follow it
// have run. The mission: waypoints, every fourth item a camera trigger command, every tenth
// waypoint with a camera section of its own, and a survey of a 300 m square a quarter in. Runs on the application object, so the
// recalculation signals are compressed as in the program.
#include "AutoConnectIsolation.h"
#include "CameraSection.h"
#include "MissionController.h"
#include "PlanItemTestSupport.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "SimpleMissionItem.h"
#include "SurveyComplexItem.h"
#include "VyrMapPolygon.h"
#include "VyrApplication.h"
#include "VyrToolbox.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Counts the rows inserted by the constructor's loop; the survey comes on top of them. The survey
// row, the removed row and the dragged row are all derived from it: 250, 500 and 501.
constexpr int kItemCount = 1000;

VyrToolbox* g_toolbox = nullptr;

// Lays the items out in lines of 40 running north, each line one step further east. Item 41 is at
// 47.3902, 8.5402, and between items 39 and 40 the path jumps back to the southern edge.
QGeoCoordinate itemCoordinate(int i)
{
    return QGeoCoordinate(47.39 + (i % 40) * 2e-4, 8.54 + (i / 40) * 2e-4, 50);
}

/// One plan of kItemCount items, and a wait for the passes that an edit queues.
class MissionFixture
{
public:
    MissionFixture()
    {
        _master = std::make_unique<PlanMasterController>(g_toolbox);
        _master->setFlyView(false);
        _master->start();
        mission = _master->missionController();
        // This signal stands for the end of the statistics walk. The lambda captures this, so the
        // fixture has to stay where it was constructed.
        QObject::connect(mission, &MissionController::maxAMSLAltitudeChanged, [this] { _statusRan = true; });
        for (int i = 0; i < kItemCount; i++) {
            if (i % 4 == 3) {
                auto* camera = qobject_cast<SimpleMissionItem*>(mission->insertSimpleMissionItem(QGeoCoordinate(), -1));
                camera->setCommand(MAV_CMD_DO_SET_CAM_TRIGG_DIST);
            } else {
                auto* waypoint = qobject_cast<SimpleMissionItem*>(mission->insertSimpleMissionItem(itemCoordinate(i), -1));
                // Multiples of 10 are even and camera rows (3, 7, 11 and so on) are odd, so no
                // tenth item is lost to the other branch: 100 waypoints get here.
                if (i % 10 == 0 && waypoint->cameraSection()) {
                    waypoint->cameraSection()->setSpecifyGimbal(true);
                }
            }
        }
        auto* survey = qobject_cast<SurveyComplexItem*>(
            mission->insertComplexMissionItem(MissionController::surveyComplexItemName(), itemCoordinate(0), kItemCount / 4));
        if (survey) {
            const QGeoCoordinate corner = itemCoordinate(kItemCount / 4);
            survey->surveyAreaPolygon()->clear();
            // Corners in order around the square: south-west, north, north-east, east. 424 m is
            // the diagonal, 300 times the square root of 2. The polygon is cleared first so that
            // it has these four vertices alone.
            survey->surveyAreaPolygon()->appendVertices({ corner, corner.atDistanceAndAzimuth(300, 0),
                                                          corner.atDistanceAndAzimuth(424, 45), corner.atDistanceAndAzimuth(300, 90) });
            survey->setWizardMode(false);
            // Both ends count, hence the + 1: sequence numbers 250 to 259 are 10 items. Without a
            // survey the field stays 0.
            surveyItems = survey->lastSequenceNumber() - survey->sequenceNumber() + 1;
        }
        // Lets the passes queued by the building run here, so that they do not fall into the first
        // timed edit.
        settle();
    }

    /// Runs the event loop until the statistics walk after the segment rebuild has run.
    bool settle()
    {
        // Cleared first, so a signal emitted directly by the edit does not end the wait; only one
        // delivered from the loop below does.
        _statusRan = false;
        QElapsedTimer guard;
        guard.start();
        while (!_statusRan && guard.elapsed() < 10000) {
            // Returns at once when nothing is pending, so the wait spins without sleeping and adds
            // no sleep time to the measurement.
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        return _statusRan;
    }

    MissionController* mission = nullptr;
    int                surveyItems = 0;     ///< mission items the survey generates

private:
    // Declared before _master and so destroyed after it: the terrain source outlives the
    // controllers.
    FakeTerrainAnswerSource                 _terrain;
    std::unique_ptr<PlanMasterController>   _master;
    bool                                    _statusRan = false;
};

void BM_InsertAtRow1(benchmark::State& state)
{
    MissionFixture fixture;
    MissionController* mission = fixture.mission;
    for (auto _ : state) {
        QElapsedTimer wall;
        wall.start();
        mission->insertSimpleMissionItem(itemCoordinate(7), 1);
        const bool ok = fixture.settle();
        // Manual time is given in seconds. It is taken before the clean-up below, which therefore
        // does not count.
        state.SetIterationTime(static_cast<double>(wall.nsecsElapsed()) / 1e9);
        if (!ok) {
            state.SkipWithError("passes did not run");
            break;
        }
        // Takes the new item out again, so every iteration starts with the same number of rows,
        // and settles so that the passes of this removal are not timed with the next insert.
        mission->removeVisualItem(1);
        fixture.settle();
    }
    state.counters["items"] = mission->visualItems()->count();
    state.counters["segments"] = mission->simpleFlightPathSegments()->count();
    state.counters["survey_items"] = fixture.surveyItems;
}

void BM_RemoveItem(benchmark::State& state)
{
    MissionFixture fixture;
    MissionController* mission = fixture.mission;
    const int row = kItemCount / 2;
    for (auto _ : state) {
        QElapsedTimer wall;
        wall.start();
        mission->removeVisualItem(row);
        const bool ok = fixture.settle();
        state.SetIterationTime(static_cast<double>(wall.nsecsElapsed()) / 1e9);
        if (!ok) {
            state.SkipWithError("passes did not run");
            break;
        }
        // Puts a waypoint back at the same row to restore the count. From the second iteration on,
        // the item removed is this waypoint.
        mission->insertSimpleMissionItem(itemCoordinate(row), row);
        fixture.settle();
    }
}

void BM_DragWaypoint(benchmark::State& state)
{
    MissionFixture fixture;
    MissionController* mission = fixture.mission;
    auto* waypoint = mission->visualItems()->value<VisualMissionItem*>(kItemCount / 2 + 1);
    const QGeoCoordinate start = waypoint->coordinate();
    int step = 0;
    for (auto _ : state) {
        QElapsedTimer wall;
        wall.start();
        // Measured from the starting point, not from the last position, so the waypoint does not
        // wander off: 5 m, 10 m, up to 95 m east, then 0 and again. Two successive positions
        // always differ, so each call is a real move.
        waypoint->setCoordinate(start.atDistanceAndAzimuth(5.0 * (++step % 20), 90));
        const bool ok = fixture.settle();
        state.SetIterationTime(static_cast<double>(wall.nsecsElapsed()) / 1e9);
        if (!ok) {
            state.SkipWithError("passes did not run");
            break;
        }
    }
}

} // namespace

BENCHMARK(BM_InsertAtRow1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK(BM_RemoveItem)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK(BM_DragWaypoint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(50);

int main(int argc, char** argv)
{
    QTemporaryDir folder;
    if (!folder.isValid()) {
        return 1;
    }
    // The environment has to be set before the application object exists, since Qt chooses its
    // platform plugin during construction.
    qputenv("HOME", folder.path().toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (folder.path() + QStringLiteral("/cache")).toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    VyrApplication app(argc, argv, folder.path());
    VyrApplication::setRunningUnitTests(true);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    AutoConnectIsolation::switchOff(app.toolbox()->settingsManager()->autoConnectSettings());
    g_toolbox = app.toolbox();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Deleted while the application object still exists. The fixtures that used it were local to
    // their benchmarks and are gone by now.
    delete app.toolbox();
    return 0;
}
