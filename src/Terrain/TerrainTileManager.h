#pragma once

#include <QGeoCoordinate>
#include <QList>

/// The ground station's terrain tile cache as the terrain protocol sees it: heights for a list of
/// coordinates, or "not cached yet" while the tiles are being fetched.
///
/// The tile cache of the maps subsystem installs itself with setInstance(); until one is
/// installed, instance() is a cache that never holds a tile (every query answers "not cached").
class TerrainTileManager
{
public:
    virtual ~TerrainTileManager() = default;

    /// The process-wide cache; the same object on every call until another one is installed.
    static TerrainTileManager* instance();
    /// Installs manager (not owned); nullptr goes back to the empty cache.
    static void setInstance(TerrainTileManager* manager);

    /// True when the tiles of all coordinates are cached: their heights (metres) are appended to
    /// altitudes in coordinate order, and error is set when a cached tile holds no height for a
    /// coordinate. False when a tile is not cached yet: the caller asks again later. Safe to call
    /// from the GUI thread.
    virtual bool getAltitudesForCoordinates(const QList<QGeoCoordinate>& coordinates, QList<double>& altitudes,
                                            bool& error) = 0;
};

/// The cache used while none is installed: it holds no tile.
class NullTerrainTileManager : public TerrainTileManager
{
public:
    bool getAltitudesForCoordinates(const QList<QGeoCoordinate>& coordinates, QList<double>& altitudes,
                                    bool& error) override;
};
