#pragma once

#include "TerrainTileManager.h"

#include <QGeoCoordinate>
#include <QList>

#include <functional>

/// A terrain tile cache for tests, installed for its lifetime: either every tile is cached or none
/// is (not-cached mode), and a cached tile may be made to lack heights. The heights are preset:
/// the k-th coordinate of a query gets presetHeights[k] (cycling), else heightAt of it, else 0.
/// Every query is recorded.
class FakeTerrainTileManager : public TerrainTileManager
{
public:
    using HeightFunction = std::function<double(const QGeoCoordinate& coordinate)>;

    FakeTerrainTileManager()  { TerrainTileManager::setInstance(this); }
    ~FakeTerrainTileManager() override { TerrainTileManager::setInstance(nullptr); }

    bool getAltitudesForCoordinates(const QList<QGeoCoordinate>& coordinates, QList<double>& altitudes,
                                    bool& error) override
    {
        queries.append(coordinates);
        if (!cached) {
            return false;
        }
        error = missingHeights;
        for (const QGeoCoordinate& coordinate : coordinates) {
            const int k = altitudes.count();
            altitudes.append(!presetHeights.isEmpty() ? presetHeights.at(k % presetHeights.count())
                                                      : heightAt ? heightAt(coordinate) : 0.0);
        }
        return true;
    }

    bool                            cached          = true;
    bool                            missingHeights  = false;
    QList<double>                   presetHeights;
    HeightFunction                  heightAt;
    QList<QList<QGeoCoordinate>>    queries;
};
