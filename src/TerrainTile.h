#pragma once

#include <QByteArray>
#include <QGeoCoordinate>
#include <QLoggingCategory>
#include <QVector>

Q_DECLARE_LOGGING_CATEGORY(TerrainTileLog)

/// One elevation tile: terrain heights above mean sea level on a regular one-arc-second
/// latitude/longitude grid, read from the compact binary form in which the tile cache keeps
/// elevation tiles, with bilinear height lookup. Also converts the elevation service's JSON
/// "carpet" reply into that binary form.
///
/// Binary form (little-endian): a 56-byte header (TileInfo_s) followed by gridSizeLat rows of
/// gridSizeLon int16 heights, row 0 at the southern edge, value 0 of a row at the western edge.
class TerrainTile
{
public:
    /// Header of the binary form, laid out as the writer stores it.
    struct TileInfo_s {
        double  swLat, swLon, neLat, neLon;
        int16_t minElevation;
        int16_t maxElevation;
        double  avgElevation;
        int16_t gridSizeLat;
        int16_t gridSizeLon;
    };

    static constexpr double tileValueSpacingDegrees = 1.0 / 3600.0;
    static constexpr int    tileInfoSize            = 56;

    TerrainTile();
    /// Reads one binary tile; valid only when the header, a grid that agrees with the header's
    /// corners and the whole grid are present.
    explicit TerrainTile(const QByteArray& byteArray);

    bool isValid() const { return _isValid; }

    /// Interpolated height in metres; NaN when the tile is not valid. A coordinate outside the
    /// tile is answered as if it lay on the nearest edge.
    double elevation(const QGeoCoordinate& coordinate) const;

    QGeoCoordinate southWest() const { return _southWest; }
    QGeoCoordinate northEast() const { return _northEast; }
    int16_t        minElevation() const { return _minElevation; }
    int16_t        maxElevation() const { return _maxElevation; }
    double         avgElevation() const { return _avgElevation; }
    int16_t        gridSizeLat() const { return _gridSizeLat; }
    int16_t        gridSizeLon() const { return _gridSizeLon; }

    /// The binary tile for the elevation service's JSON reply; empty when it cannot be converted.
    static QByteArray serializeFromAirMapJson(const QByteArray& jsonBytes);

private:
    int16_t _height(int row, int column) const { return _data[row * _gridSizeLon + column]; }

    QGeoCoordinate   _southWest;
    QGeoCoordinate   _northEast;
    int16_t          _minElevation = -1;
    int16_t          _maxElevation = -1;
    double           _avgElevation = -1.0;
    QVector<int16_t> _data;          ///< gridSizeLat rows of gridSizeLon values
    int16_t          _gridSizeLat  = -1;
    int16_t          _gridSizeLon  = -1;
    bool             _isValid      = false;
};
