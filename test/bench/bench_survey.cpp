// Survey grid and mission item generation for a 5 x 5 km concave area of 200 vertices at 10 m
// spacing. One iteration gives the survey its polygon (which lays out the transects) and turns the
// transects into mission items. "star": 100 concave corners, where the convex split runs into its
// work limit and the area is flown unsplit; "notched": 2 concave corners, which the split divides.
#include "FakeSecretStore.h"
#include "MissionItem.h"
#include "PlanItemTestSupport.h"
#include "PlanMasterController.h"
#include "SettingsSecretStore.h"
#include "SurveyComplexItem.h"
#include "ToolboxTestFixture.h"
#include "VehicleTestFixture.h"
#include "VyrGeo.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QtMath>

#include <benchmark/benchmark.h>

namespace {

const QGeoCoordinate kCenter(47.3977, 8.5456, 0);

QList<QGeoCoordinate> toGeo(const QList<QPointF>& points)
{
    QList<QGeoCoordinate> coordinates;
    for (const QPointF& point : points) {
        QGeoCoordinate coordinate;
        nedToGeo(point.y(), point.x(), 0, kCenter, &coordinate);
        coordinates << coordinate;
    }
    return coordinates;
}

/// 200 vertices clockwise on a circle of 2500 m radius; every other one pulled in to 1800 m.
QList<QGeoCoordinate> star()
{
    QList<QPointF> points;
    for (int i = 0; i < 200; i++) {
        const double angle = -2 * M_PI * i / 200;
        const double radius = i % 2 ? 1800 : 2500;
        points << QPointF(radius * std::cos(angle), radius * std::sin(angle));
    }
    return toGeo(points);
}

/// 200 vertices clockwise on a circle of 2500 m radius, with one notch cut towards the center.
QList<QGeoCoordinate> notched()
{
    QList<QPointF> points;
    for (int i = 0; i < 197; i++) {
        const double angle = -2 * M_PI * i / 200;
        points << QPointF(2500 * std::cos(angle), 2500 * std::sin(angle));
    }
    const double last = -2 * M_PI * 196 / 200;
    const double first = 0;
    points << QPointF(1200 * std::cos(last), 1200 * std::sin(last)) << QPointF(400, 0)
           << QPointF(1200 * std::cos(first), 1200 * std::sin(first) - 1);
    return toGeo(points);
}

class BenchSurvey : public SurveyComplexItem
{
public:
    using SurveyComplexItem::SurveyComplexItem;
    int transectCount() const { return _transects.count(); }
};

enum Shape { Star, Notched };

void runSurvey(benchmark::State& state, Shape shape, bool split)
{
    FakeSecretStore secrets;
    SettingsSecrets::setStore(&secrets);
    VehicleTestFixture fixture;
    fixture.setUp();
    PlanMasterController* plan = newPlanForVehicle(fixture.toolbox(), MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    auto* survey = new BenchSurvey(plan, false, QString());
    CameraCalc* calc = survey->cameraCalc();
    calc->setCameraBrand(calc->xlatManualCameraName());
    calc->adjustedFootprintSide()->setRawValue(10);
    calc->adjustedFootprintFrontal()->setRawValue(10);
    calc->distanceToSurface()->setRawValue(50);
    survey->turnAroundDistance()->setRawValue(10);
    survey->splitConcavePolygons()->setRawValue(split);
    const QList<QGeoCoordinate> polygon = shape == Star ? star() : notched();

    double items = 0;
    for (auto _ : state) {
        survey->surveyAreaPolygon()->clear();
        survey->surveyAreaPolygon()->appendVertices(polygon);
        QObject parent;
        QList<MissionItem*> missionItems;
        survey->appendMissionItems(missionItems, &parent);
        items = missionItems.count();
        benchmark::DoNotOptimize(items);
    }
    state.counters["transects"] = survey->transectCount();
    state.counters["items"] = items;
    // 1 when the split gave up and the area was flown unsplit.
    state.counters["unsplit"] = fixture.feedback.messages.isEmpty() ? 0 : 1;
    fixture.feedback.clear();

    delete plan;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    fixture.tearDown();
    SettingsSecrets::setStore(nullptr);
}

void BM_SurveyStarUnsplit(benchmark::State& state)    { runSurvey(state, Star, false); }
void BM_SurveyStarSplit(benchmark::State& state)      { runSurvey(state, Star, true); }
void BM_SurveyNotchedUnsplit(benchmark::State& state) { runSurvey(state, Notched, false); }
void BM_SurveyNotchedSplit(benchmark::State& state)   { runSurvey(state, Notched, true); }

} // namespace

BENCHMARK(BM_SurveyStarUnsplit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SurveyStarSplit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SurveyNotchedUnsplit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SurveyNotchedSplit)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ToolboxTestFixture::initTestProcess(QStringLiteral("SurveyBench"));
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
