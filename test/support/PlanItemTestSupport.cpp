/*
 * Gives plan item tests terrain heights they control, and plan controllers for a chosen kind of
 * vehicle. A height request gets a fresh answer object, which goes back to the code under test and
 * is also appended, with the request's arguments, to a public list. The test later picks a request
 * by its position in that list and delivers heights or a failure, or leaves it pending.
 */
#include "PlanItemTestSupport.h"

#include "AppSettings.h"
#include "PlanMasterController.h"
#include "SettingsManager.h"
#include "VyrToolbox.h"

FakeTerrainAnswerSource::FakeTerrainAnswerSource()
{
    TerrainAnswerSource::setInstance(this);
}

FakeTerrainAnswerSource::~FakeTerrainAnswerSource()
{
    TerrainAnswerSource::setInstance(nullptr);
    // The lists hold QPointers, so an answer destroyed elsewhere reads as null here and deleting
    // it does nothing; only answers still alive are freed.
    for (const CoordinateRequest& request : coordinateRequests) {
        delete request.answer.data();
    }
    for (const PathRequest& request : pathRequests) {
        delete request.answer.data();
    }
}

TerrainCoordinateAnswer* FakeTerrainAnswerSource::requestCoordinateHeights(const QList<QGeoCoordinate>& coordinates)
{
    auto* answer = new TerrainCoordinateAnswer();
    coordinateRequests.append({ coordinates, answer });
    return answer;
}

TerrainPathAnswer* FakeTerrainAnswerSource::requestPathHeights(const QGeoCoordinate& fromCoord, const QGeoCoordinate& toCoord)
{
    auto* answer = new TerrainPathAnswer();
    pathRequests.append({ fromCoord, toCoord, answer });
    return answer;
}

bool FakeTerrainAnswerSource::answerCoordinates(int index, bool success, const QList<double>& heights)
{
    // Requests count from 0 in the order they were made, separately for coordinates and paths.
    if (index < 0 || index >= coordinateRequests.count() || !coordinateRequests[index].answer) {
        return false;
    }
    coordinateRequests[index].answer->deliver(success, heights);
    return true;
}

bool FakeTerrainAnswerSource::answerPath(int index, bool success, const TerrainPathHeights& pathHeights)
{
    if (index < 0 || index >= pathRequests.count() || !pathRequests[index].answer) {
        return false;
    }
    pathRequests[index].answer->deliver(success, pathHeights);
    return true;
}

TerrainPathHeights FakeTerrainAnswerSource::flatPath(int samples, double height)
{
    TerrainPathHeights path;
    path.distanceBetween = 10;
    // The last interval is as long as the others: 3 samples at height 50 give heights 50, 50, 50
    // and both distances 10.
    path.finalDistanceBetween = 10;
    for (int i = 0; i < samples; i++) {
        path.heights.append(height);
    }
    return path;
}

PlanMasterController* newPlanForVehicle(VyrToolbox* toolbox, MAV_AUTOPILOT firmware, MAV_TYPE vehicleType)
{
    AppSettings* appSettings = toolbox->settingsManager()->appSettings();
    appSettings->offlineEditingFirmwareClass()->setRawValue(static_cast<int>(firmware));
    appSettings->offlineEditingVehicleClass()->setRawValue(static_cast<int>(vehicleType));
    return new PlanMasterController(toolbox);
}
