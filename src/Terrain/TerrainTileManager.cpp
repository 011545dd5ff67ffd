#include "TerrainTileManager.h"

#include <atomic>

namespace {

std::atomic<TerrainTileManager*> s_installed{nullptr};

} // namespace

TerrainTileManager* TerrainTileManager::instance()
{
    static NullTerrainTileManager s_empty;
    TerrainTileManager* installed = s_installed.load();
    return installed ? installed : &s_empty;
}

void TerrainTileManager::setInstance(TerrainTileManager* manager)
{
    s_installed.store(manager);
}

bool NullTerrainTileManager::getAltitudesForCoordinates(const QList<QGeoCoordinate>& /*coordinates*/,
                                                        QList<double>& /*altitudes*/, bool& error)
{
    error = false;
    return false;
}
