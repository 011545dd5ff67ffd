#pragma once

#include "MAVLinkLib.h"
#include "TerrainAnswerSource.h"

#include <QGeoCoordinate>
#include <QList>
#include <QPointer>

class PlanMasterController;
class VyrToolbox;

/// A terrain answer source for tests, installed for its lifetime: it records every request and
/// answers only when the test says so, in any order, so that superseded and late answers can be
/// played out.
class FakeTerrainAnswerSource : public TerrainAnswerSource
{
public:
    FakeTerrainAnswerSource();
    ~FakeTerrainAnswerSource() override;

    struct CoordinateRequest {
        QList<QGeoCoordinate>               coordinates;
        QPointer<TerrainCoordinateAnswer>   answer;
    };
    struct PathRequest {
        QGeoCoordinate                      fromCoord;
        QGeoCoordinate                      toCoord;
        QPointer<TerrainPathAnswer>         answer;
    };

    TerrainCoordinateAnswer* requestCoordinateHeights(const QList<QGeoCoordinate>& coordinates) override;
    TerrainPathAnswer*       requestPathHeights(const QGeoCoordinate& fromCoord, const QGeoCoordinate& toCoord) override;

    /// Delivers the answer of request index (false when that answer is gone).
    bool answerCoordinates(int index, bool success, const QList<double>& heights);
    bool answerPath(int index, bool success, const TerrainPathHeights& pathHeights);
    /// A path of n samples 10 m apart, all at height.
    static TerrainPathHeights flatPath(int samples, double height);

    QList<CoordinateRequest>    coordinateRequests;
    QList<PathRequest>          pathRequests;
};

/// A plan whose controller vehicle is an offline editing vehicle of the given firmware and type:
/// the offline-editing type settings of the toolbox are set first, as the plan view does when a
/// vehicle of that kind is planned for.
PlanMasterController* newPlanForVehicle(VyrToolbox* toolbox, MAV_AUTOPILOT firmware, MAV_TYPE vehicleType);
