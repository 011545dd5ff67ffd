#pragma once

#include "TerrainAnswerSource.h"

/// Answers the plan items' and flight path segments' terrain requests from the terrain tile
/// manager, through batched coordinate queries and path queries. Answers always arrive from the
/// event loop, also when the tiles are in memory already.
class TerrainQueryAnswerSource : public TerrainAnswerSource
{
public:
    TerrainCoordinateAnswer* requestCoordinateHeights(const QList<QGeoCoordinate>& coordinates) override;
    TerrainPathAnswer*       requestPathHeights(const QGeoCoordinate& fromCoord, const QGeoCoordinate& toCoord) override;

    /// Makes the process-wide source the installed one (done at start-up).
    static void install();
};
