/*
 * Converts the elevation service's JSON reply into a compact little-endian tile, and reads such a
 * tile back to answer interpolated heights. serializeFromAirMapJson() writes the bytes, the
 * byte-array constructor checks and unpacks them, and elevation() works on the unpacked grid.
 * Writer and reader share the byte offsets, the corner check and the edge formula, so the layout
 * can only be changed for both at once. Both refuse a grid that does not agree with its corners:
 * the converter returns an empty array, and the constructor leaves the tile invalid, for which
 * elevation() answers NaN.
 */
#include "TerrainTile.h"

#include "JsonHelper.h"
#include "VyrLoggingCategory.h"
#include "VyrMath.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

VYR_LOGGING_CATEGORY(TerrainTileLog, "TerrainTileLog")

static_assert(offsetof(TerrainTile::TileInfo_s, minElevation) == 32, "TileInfo_s layout");
// The two int16 elevations end at byte 36, but a double is aligned to 8 bytes here, so bytes 36 to
// 39 are padding and the average starts at 40.
static_assert(offsetof(TerrainTile::TileInfo_s, avgElevation) == 40, "TileInfo_s layout");
static_assert(offsetof(TerrainTile::TileInfo_s, gridSizeLat) == 48, "TileInfo_s layout");
// The grid sizes end at byte 52; padding fills the struct up to 56, and the first height follows
// directly after it.
static_assert(sizeof(TerrainTile::TileInfo_s) == TerrainTile::tileInfoSize, "TileInfo_s layout");

namespace {

// Byte offsets of the header fields. The fields are read and written one at a time at these
// offsets, without casting the buffer to TileInfo_s, so the numbers have to agree with the asserts
// above.
constexpr int kSwLat = 0, kSwLon = 8, kNeLat = 16, kNeLon = 24;
constexpr int kMinElevation = 32, kMaxElevation = 34, kAvgElevation = 40;
constexpr int kGridSizeLat = 48, kGridSizeLon = 50;

// Settles the byte order on an integer and then copies the bit pattern into the double. That works
// on hosts of either byte order, needs no alignment of p and keeps to the aliasing rules.
double readDouble(const char* p)
{
    const quint64 bits = qFromLittleEndian<quint64>(p);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

int16_t readInt16(const char* p)
{
    return qFromLittleEndian<qint16>(p);
}

// The reverse of readDouble(): the bit pattern is stored unchanged, so a value comes back exactly
// as it was written.
void writeDouble(char* p, double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    qToLittleEndian<quint64>(bits, p);
}

void writeInt16(char* p, int16_t value)
{
    qToLittleEndian<qint16>(value, p);
}

/// The north-east grid point that a grid of the given size starting at the south-west point has.
double expectedEdge(double sw, int gridSize)
{
    // A grid of n points spans n - 1 steps: 3601 rows starting at latitude 47.0 end at 47.0 + 3600
    // / 3600 = 48.0.
    return sw + (gridSize - 1) * TerrainTile::tileValueSpacingDegrees;
}

/// Rows and columns the int16 grid sizes of the binary form can hold.
constexpr int kMaxGridSize = std::numeric_limits<int16_t>::max();

// Tells whether a cast to int16 is defined. The upper bound is 32768 exclusive, so 32767.5 passes
// and the cast cuts it to 32767. NaN and infinities are refused.
bool fitsInt16(double value)
{
    return std::isfinite(value) && value >= std::numeric_limits<int16_t>::min()
           && value < std::numeric_limits<int16_t>::max() + 1.0;
}

/// Finite corners on the globe; NaN corners would pass the spacing check (NaN matches NaN).
bool cornersValid(double swLat, double swLon, double neLat, double neLon)
{
    for (double lat : {swLat, neLat}) {
        // Both range comparisons are false for NaN, so without isfinite() it would pass as a valid
        // latitude.
        if (!std::isfinite(lat) || lat < -90.0 || lat > 90.0) {
            return false;
        }
    }
    for (double lon : {swLon, neLon}) {
        if (!std::isfinite(lon) || lon < -180.0 || lon > 180.0) {
            return false;
        }
    }
    return true;
}

/// A whole number stored as int16; fractions, null and text become 0. False for a whole number
/// the int16 cannot hold.
bool wholeNumberOrZero(const QJsonValue& value, int16_t& result)
{
    result = 0;
    const double d = value.toDouble(0.0);
    if (!value.isDouble() || std::trunc(d) != d) {
        return true;
    }
    if (!fitsInt16(d)) {
        return false;
    }
    result = static_cast<int16_t>(d);
    return true;
}

} // namespace

// Leaves the member defaults in place: the tile is not valid and elevation() answers NaN.
TerrainTile::TerrainTile() = default;

// Fills the header members before checking them, so a tile refused later still reports the corners
// and sizes it read while isValid() stays false. _isValid is set last, after the grid has been
// copied; it is the sign that _data may be indexed.
TerrainTile::TerrainTile(const QByteArray& byteArray)
{
    if (byteArray.size() < tileInfoSize) {
        qWarning() << "Terrain tile binary data too small for TileInfo_s header";
        return;
    }

    const char* bytes = byteArray.constData();
    _southWest.setLatitude(readDouble(bytes + kSwLat));
    _southWest.setLongitude(readDouble(bytes + kSwLon));
    _northEast.setLatitude(readDouble(bytes + kNeLat));
    _northEast.setLongitude(readDouble(bytes + kNeLon));
    _minElevation = readInt16(bytes + kMinElevation);
    _maxElevation = readInt16(bytes + kMaxElevation);
    _avgElevation = readDouble(bytes + kAvgElevation);
    _gridSizeLat  = readInt16(bytes + kGridSizeLat);
    _gridSizeLon  = readInt16(bytes + kGridSizeLon);

    qCDebug(TerrainTileLog) << "Loading terrain tile: " << _southWest << " - " << _northEast;
    qCDebug(TerrainTileLog) << "min:max:avg:sizeLat:sizeLon" << _minElevation << _maxElevation << _avgElevation
                            << _gridSizeLat << _gridSizeLon;

    // A tile only ever holds a grid that fills its corners at the fixed spacing; a header whose
    // sizes disagree with its corners (or with nothing at all) would send lookups outside the grid.
    if (_gridSizeLat <= 0 || _gridSizeLon <= 0) {
        qWarning() << "Terrain tile grid sizes invalid" << _gridSizeLat << _gridSizeLon;
        return;
    }
    if (!cornersValid(_southWest.latitude(), _southWest.longitude(), _northEast.latitude(), _northEast.longitude())) {
        qWarning() << "Terrain tile corners invalid" << _southWest << _northEast;
        return;
    }
    // The expected edge is a computed double, so it is compared with a tolerance and not for
    // equality. With a south-west latitude of 10.0 and 37 rows, the north edge has to lie at 10.0
    // + 36 / 3600 = 10.01.
    if (!fuzzyCompare(expectedEdge(_southWest.latitude(), _gridSizeLat), _northEast.latitude()) ||
        !fuzzyCompare(expectedEdge(_southWest.longitude(), _gridSizeLon), _northEast.longitude())) {
        qWarning() << "Terrain tile grid sizes do not match its corners" << _gridSizeLat << _gridSizeLon
                   << _southWest << _northEast;
        return;
    }

    // The int16 sizes keep the product inside qint32: at most 32767 * 32767 = 1073676289. Only an
    // array that is too short is refused; bytes after the grid are ignored.
    const qint32 values = static_cast<qint32>(_gridSizeLat) * static_cast<qint32>(_gridSizeLon);
    if (byteArray.size() < tileInfoSize + 2 * static_cast<qint64>(values)) {
        qWarning() << "Terrain tile binary data too small for tile data";
        return;
    }

    _data.resize(values);
    for (qint32 i = 0; i < values; ++i) {
        _data[i] = readInt16(bytes + tileInfoSize + 2 * i);
    }
    _isValid = true;
}

// Finds the grid cell around the coordinate, mixes west to east along the cell's southern and
// northern rows, and then mixes those two results south to north.
double TerrainTile::elevation(const QGeoCoordinate& coordinate) const
{
    if (!_isValid || !_southWest.isValid() || !_northEast.isValid()) {
        qCWarning(TerrainTileLog) << "elevation: Internal error - invalid tile";
        return std::numeric_limits<double>::quiet_NaN();
    }

    const double spacing = tileValueSpacingDegrees;
    const double swLat   = _southWest.latitude();
    const double swLon   = _southWest.longitude();

    // A coordinate beyond an edge is answered on that edge, on every side; the cell indices stay
    // inside the grid (a one-row or one-column tile has no neighbour to mix with).
    const double lon = qBound(swLon, coordinate.longitude(), _northEast.longitude());
    const double lat = qBound(swLat, coordinate.latitude(), _northEast.latitude());

    const int lastLat  = _gridSizeLat - 1;
    const int lastLon  = _gridSizeLon - 1;
    // The last cell starts one point before the edge. With 3601 rows, a latitude on the north edge
    // is about 3600 steps up; the index is held at 3599, latNext is 3600 and the fraction comes
    // out at about 1, which gives the edge row. For a single row, qMax() keeps the upper limit
    // from dropping below 0.
    const int latIndex = qBound(0, static_cast<int>(std::floor((lat - swLat) / spacing)), qMax(0, lastLat - 1));
    const int lonIndex = qBound(0, static_cast<int>(std::floor((lon - swLon) / spacing)), qMax(0, lastLon - 1));
    // In a one-row grid lastLat is 0, so both indices name the same row and mixing them changes
    // nothing.
    const int latNext  = qMin(latIndex + 1, lastLat);
    const int lonNext  = qMin(lonIndex + 1, lastLon);

    // Rounding can push a fraction slightly below 0 or above 1; the bounds keep the answer between
    // the heights at the cell's corners.
    const double lonFraction = qBound(0.0, (lon - (swLon + lonIndex * spacing)) / spacing, 1.0);
    const double latFraction = qBound(0.0, (lat - (swLat + latIndex * spacing)) / spacing, 1.0);

    // With 100 and 110 on the southern row, 120 and 130 on the northern one, lonFraction 0.5 and
    // latFraction 0.25, south is 105, north is 125 and the answer is 105 + 20 * 0.25 = 110.
    const double south = _height(latIndex, lonIndex) + (_height(latIndex, lonNext) - _height(latIndex, lonIndex)) * lonFraction;
    const double north = _height(latNext, lonIndex) + (_height(latNext, lonNext) - _height(latNext, lonIndex)) * lonFraction;
    return south + (north - south) * latFraction;
}

// Checks from the outside in: JSON syntax, status, required keys, corners, statistics, carpet size
// and last each height. Whichever step fails returns an empty array, so a caller never receives a
// partly filled tile. A result that is not empty also meets the constructor's checks, because both
// sides use the same corner, edge and size rules.
QByteArray TerrainTile::serializeFromAirMapJson(const QByteArray& jsonBytes)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(jsonBytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return QByteArray();
    }
    if (!doc.isObject()) {
        qCDebug(TerrainTileLog) << "Terrain tile json doc is no object";
        return QByteArray();
    }
    const QJsonObject rootObject = doc.object();

    QString errorString;
    const QList<JsonHelper::KeyCheck> rootKeys = {
        {QStringLiteral("status"), QJsonValue::String, true},
        {QStringLiteral("data"), QJsonValue::Object, true},
    };
    if (!JsonHelper::checkKeys(rootObject, rootKeys, errorString)) {
        qCDebug(TerrainTileLog) << "Error in reading json: " << errorString;
        return QByteArray();
    }
    // A reply can be well-formed JSON and still report a failure, so the status decides whether
    // the data is used.
    if (rootObject[QStringLiteral("status")].toString() != QLatin1String("success")) {
        qCDebug(TerrainTileLog) << "Invalid terrain tile.";
        return QByteArray();
    }

    const QJsonObject dataObject = rootObject[QStringLiteral("data")].toObject();
    const QList<JsonHelper::KeyCheck> dataKeys = {
        {QStringLiteral("bounds"), QJsonValue::Object, true},
        {QStringLiteral("stats"), QJsonValue::Object, true},
        {QStringLiteral("carpet"), QJsonValue::Array, true},
    };
    if (!JsonHelper::checkKeys(dataObject, dataKeys, errorString)) {
        qCDebug(TerrainTileLog) << "Error in reading json: " << errorString;
        return QByteArray();
    }

    const QJsonObject boundsObject = dataObject[QStringLiteral("bounds")].toObject();
    const QList<JsonHelper::KeyCheck> boundsKeys = {
        {QStringLiteral("sw"), QJsonValue::Array, true},
        {QStringLiteral("ne"), QJsonValue::Array, true},
    };
    if (!JsonHelper::checkKeys(boundsObject, boundsKeys, errorString)) {
        qCDebug(TerrainTileLog) << "Error in reading json: " << errorString;
        return QByteArray();
    }
    const QJsonArray swArray = boundsObject[QStringLiteral("sw")].toArray();
    const QJsonArray neArray = boundsObject[QStringLiteral("ne")].toArray();
    // Each corner is read as latitude, then longitude; further entries are ignored.
    if (swArray.count() < 2 || neArray.count() < 2) {
        qCDebug(TerrainTileLog) << "Incomplete bounding location";
        return QByteArray();
    }

    const QJsonObject statsObject = dataObject[QStringLiteral("stats")].toObject();
    const QList<JsonHelper::KeyCheck> statsKeys = {
        {QStringLiteral("min"), QJsonValue::Double, true},
        {QStringLiteral("max"), QJsonValue::Double, true},
        {QStringLiteral("avg"), QJsonValue::Double, true},
    };
    if (!JsonHelper::checkKeys(statsObject, statsKeys, errorString)) {
        qCDebug(TerrainTileLog) << "Error in reading json: " << errorString;
        return QByteArray();
    }

    const double swLat = swArray[0].toDouble();
    const double swLon = swArray[1].toDouble();
    const double neLat = neArray[0].toDouble();
    const double neLon = neArray[1].toDouble();

    if (!cornersValid(swLat, swLon, neLat, neLon)) {
        qCWarning(TerrainTileLog) << "serialize: bounds outside the globe or not numbers" << swLat << swLon << neLat << neLon;
        return QByteArray();
    }

    int16_t minElevation = 0;
    int16_t maxElevation = 0;
    if (!wholeNumberOrZero(statsObject[QStringLiteral("min")], minElevation)
        || !wholeNumberOrZero(statsObject[QStringLiteral("max")], maxElevation)) {
        qCWarning(TerrainTileLog) << "serialize: elevation stats outside what a tile holds";
        return QByteArray();
    }
    // The average is stored as a double, so its fraction survives, unlike those of min and max.
    const double avgElevation = statsObject[QStringLiteral("avg")].toDouble(0.0);

    // The binary form counts rows and columns in int16: a larger carpet cannot be stored (its
    // count would wrap), and an empty one is no tile.
    const QJsonArray carpetArray = dataObject[QStringLiteral("carpet")].toArray();
    const int        rowCount    = carpetArray.count();
    // The first row sets the width of the grid. In the loop below, a shorter row voids the whole
    // tile, while the surplus values of a longer one are left out.
    const int        columnCount = carpetArray.isEmpty() ? 0 : carpetArray[0].toArray().count();
    if (rowCount < 1 || columnCount < 1 || rowCount > kMaxGridSize || columnCount > kMaxGridSize) {
        qCWarning(TerrainTileLog) << "serialize: carpet size not storable in a tile" << rowCount << columnCount;
        return QByteArray();
    }
    const int16_t gridSizeLat = static_cast<int16_t>(rowCount);
    const int16_t gridSizeLon = static_cast<int16_t>(columnCount);

    const double neLatExpected = expectedEdge(swLat, gridSizeLat);
    const double neLonExpected = expectedEdge(swLon, gridSizeLon);
    // elevation() finds a cell from the south-west corner and the fixed spacing alone, so a carpet
    // that does not fill its bounds would yield heights for the wrong places.
    if (!fuzzyCompare(neLatExpected, neLat) || !fuzzyCompare(neLonExpected, neLon)) {
        qCWarning(TerrainTileLog)
            << QStringLiteral("serialize: Internal error - distance between values incorrect neExpected(%1, %2) "
                              "neActual(%3, %4) sw(%5, %6) gridSize(%7, %8)")
                   .arg(neLatExpected, 0, 'g', -1)
                   .arg(neLonExpected, 0, 'g', -1)
                   .arg(neLat, 0, 'g', -1)
                   .arg(neLon, 0, 'g', -1)
                   .arg(swLat, 0, 'g', -1)
                   .arg(swLon, 0, 'g', -1)
                   .arg(gridSizeLat)
                   .arg(gridSizeLon);
        return QByteArray();
    }

    const qint32 values = static_cast<qint32>(gridSizeLat) * static_cast<qint32>(gridSizeLon);
    // The zero fill also gives the header's padding bytes a fixed value, so equal input produces
    // equal bytes.
    QByteArray   result(tileInfoSize + 2 * values, '\0');
    char*        bytes = result.data();
    writeDouble(bytes + kSwLat, swLat);
    writeDouble(bytes + kSwLon, swLon);
    // The corner from the reply is stored, not the computed one; the constructor's tolerant
    // comparison allows for the small difference.
    writeDouble(bytes + kNeLat, neLat);
    writeDouble(bytes + kNeLon, neLon);
    writeInt16(bytes + kMinElevation, minElevation);
    writeInt16(bytes + kMaxElevation, maxElevation);
    writeDouble(bytes + kAvgElevation, avgElevation);
    writeInt16(bytes + kGridSizeLat, gridSizeLat);
    writeInt16(bytes + kGridSizeLon, gridSizeLon);

    char* grid = bytes + tileInfoSize;
    // Rows are written one after another without gaps, which is the order _height() relies on when
    // it indexes row * gridSizeLon + column.
    for (int row = 0; row < gridSizeLat; ++row) {
        const QJsonArray rowArray = carpetArray[row].toArray();
        if (rowArray.count() < gridSizeLon) {
            qCDebug(TerrainTileLog) << "Expected row array of " << gridSizeLon << ", instead got " << rowArray.count();
            return QByteArray();
        }
        for (int column = 0; column < gridSizeLon; ++column) {
            // A height that is not a number or does not fit int16 is refused rather than
            // stored as a wrapped or made-up value.
            const QJsonValue height = rowArray[column];
            // Fractions are cut towards zero: 12.9 becomes 12 and -3.7 becomes -3. Cutting before
            // the range check lets 32767.9 through as 32767.
            const double     metres = std::trunc(height.toDouble());
            if (!height.isDouble() || !fitsInt16(metres)) {
                qCWarning(TerrainTileLog) << "serialize: height not storable at row" << row << "column" << column;
                return QByteArray();
            }
            writeInt16(grid, static_cast<int16_t>(metres));
            grid += 2;
        }
    }
    return result;
}
