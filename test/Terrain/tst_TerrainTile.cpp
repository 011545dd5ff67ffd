/*
 * Builds elevation service replies and binary tiles in memory and checks how a terrain tile
 * converts, validates and looks them up. Most tests feed a JSON reply to the converter, load the
 * resulting bytes into a tile and ask it for heights; others write the bytes by hand to reach
 * headers the converter would not produce. Heights are formulas of row and column, so a wrong
 * index shows up as a wrong number. No server, clock or shared state is involved, so the tests do
 * not depend on each other.
 */
#include "TerrainTile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <cstring>

namespace {

// Distance between neighbouring grid points in degrees. A 0.01 degree tile spans 36 of these and
// so has 37 points along each side.
constexpr double kSpacing = 1.0 / 3600.0;

/// A carpet reply of rows x columns heights, height(r, c) = 100 + r * 10 + c, starting at sw.
QJsonObject carpetReply(double swLat, double swLon, int rows, int columns, const QString& status = QStringLiteral("success"))
{
    QJsonArray carpet;
    for (int r = 0; r < rows; ++r) {
        QJsonArray row;
        for (int c = 0; c < columns; ++c) {
            row.append(100 + r * 10 + c);
        }
        carpet.append(row);
    }
    QJsonObject bounds{{"sw", QJsonArray{swLat, swLon}},
                       {"ne", QJsonArray{swLat + (rows - 1) * kSpacing, swLon + (columns - 1) * kSpacing}}};
    // The average is deliberately not the mean of the grid, which is 298 for 37 x 37 points. A
    // tile reporting 250.5 must have read it from the reply.
    QJsonObject stats{{"min", 100}, {"max", 100 + (rows - 1) * 10 + columns - 1}, {"avg", 250.5}};
    QJsonObject data{{"bounds", bounds}, {"stats", stats}, {"carpet", carpet}};
    return QJsonObject{{"status", status}, {"data", data}};
}

/// A one-column carpet of rows heights (row r: r % 1000 - 500) from (10, 20) to (neLat, 20).
QJsonObject columnReply(int rows, double neLat)
{
    QJsonArray carpet;
    for (int r = 0; r < rows; ++r) {
        carpet.append(QJsonArray{r % 1000 - 500});
    }
    QJsonObject bounds{{"sw", QJsonArray{10.0, 20.0}}, {"ne", QJsonArray{neLat, 20.0}}};
    QJsonObject stats{{"min", -500}, {"max", 499}, {"avg", 0.0}};
    QJsonObject data{{"bounds", bounds}, {"stats", stats}, {"carpet", carpet}};
    return QJsonObject{{"status", "success"}, {"data", data}};
}

QByteArray toBytes(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QJsonObject withCarpet(QJsonObject reply, const QJsonArray& carpet)
{
    // Qt's JSON classes are values: toObject() returns a copy, so each changed level has to be
    // written back into its parent.
    QJsonObject data = reply["data"].toObject();
    data["carpet"]   = carpet;
    reply["data"]    = data;
    return reply;
}

/// A binary header with the given corners and grid sizes, followed by dataBytes bytes of heights.
QByteArray binaryTile(double swLat, double swLon, double neLat, double neLon, qint16 sizeLat, qint16 sizeLon, int dataBytes)
{
    // The header takes 56 bytes: four corner doubles, minimum and maximum at 32 and 34, the
    // average at 40 and the two grid sizes at 48 and 50. Bytes not written below stay zero. All
    // numbers are little-endian.
    QByteArray bytes(56 + dataBytes, '\0');
    auto putDouble = [&bytes](int offset, double v) {
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        qToLittleEndian<quint64>(bits, bytes.data() + offset);
    };
    putDouble(0, swLat);
    putDouble(8, swLon);
    putDouble(16, neLat);
    putDouble(24, neLon);
    qToLittleEndian<qint16>(7, bytes.data() + 32);
    qToLittleEndian<qint16>(900, bytes.data() + 34);
    putDouble(40, 55.5);
    qToLittleEndian<qint16>(sizeLat, bytes.data() + 48);
    qToLittleEndian<qint16>(sizeLon, bytes.data() + 50);
    for (int i = 0; i + 1 < dataBytes; i += 2) {
        // Stores the running index as the height. The loop condition leaves out a last odd byte.
        qToLittleEndian<qint16>(static_cast<qint16>(i / 2), bytes.data() + 56 + i);
    }
    return bytes;
}

} // namespace

class TerrainTileTest : public QObject
{
    Q_OBJECT

private slots:
    void defaultTileIsInvalid();
    void shortHeader();
    void headerWithoutGrid();
    void mismatchedHeaderIsRejected_data();
    void mismatchedHeaderIsRejected();
    void invalidCornersAreRejected_data();
    void invalidCornersAreRejected();
    void largestGridRoundTrips();
    void completeTileWithTrailingBytes();
    void roundTrip();
    void elevationLookup_data();
    void elevationLookup();
    void conversionFailures_data();
    void conversionFailures();
    void truncationAndStats();
    void longRowIsCut();
};

void TerrainTileTest::defaultTileIsInvalid()
{
    TerrainTile tile;
    QVERIFY(!tile.isValid());
    QCOMPARE(tile.gridSizeLat(), qint16(-1));
    QCOMPARE(tile.minElevation(), qint16(-1));
    QCOMPARE(tile.avgElevation(), -1.0);
    QVERIFY(std::isnan(tile.elevation(QGeoCoordinate(47, 8))));
}

void TerrainTileTest::shortHeader()
{
    // One byte short of a full header. The filler is not zero, so a field read from it anyway
    // would be 257 instead of the default -1.
    TerrainTile tile(QByteArray(55, '\x01'));
    QVERIFY(!tile.isValid());
    QCOMPARE(tile.gridSizeLat(), qint16(-1));
    QCOMPARE(tile.gridSizeLon(), qint16(-1));
    QCOMPARE(tile.maxElevation(), qint16(-1));
    QVERIFY(!tile.southWest().isValid());
}

void TerrainTileTest::headerWithoutGrid()
{
    // Corners and sizes agree, so the absent grid is the only reason for rejection. The header
    // fields stay readable even though the tile is invalid.
    const QByteArray bytes = binaryTile(47.0, 8.0, 47.0 + 36 * kSpacing, 8.0 + 36 * kSpacing, 37, 37, 0);
    TerrainTile      tile(bytes);
    QVERIFY(!tile.isValid());
    QCOMPARE(tile.southWest(), QGeoCoordinate(47.0, 8.0));
    QCOMPARE(tile.minElevation(), qint16(7));
    QCOMPARE(tile.maxElevation(), qint16(900));
    QCOMPARE(tile.avgElevation(), 55.5);
    QCOMPARE(tile.gridSizeLat(), qint16(37));
    QCOMPARE(tile.gridSizeLon(), qint16(37));
    QVERIFY(std::isnan(tile.elevation(QGeoCoordinate(47.001, 8.001))));
}

void TerrainTileTest::mismatchedHeaderIsRejected_data()
{
    QTest::addColumn<qint16>("sizeLat");
    QTest::addColumn<qint16>("sizeLon");
    // Corners always span 36 spacings; the data always holds sizeLat * sizeLon values.
    QTest::newRow("grid smaller than its corners") << qint16(2) << qint16(2);
    QTest::newRow("one row short") << qint16(36) << qint16(37);
    QTest::newRow("zero rows") << qint16(0) << qint16(37);
    QTest::newRow("negative columns") << qint16(37) << qint16(-37);
}

void TerrainTileTest::mismatchedHeaderIsRejected()
{
    QFETCH(qint16, sizeLat);
    QFETCH(qint16, sizeLon);
    // Negative sizes count as zero, so the buffer size stays positive. The 64 extra bytes ensure
    // that the data is long enough, which leaves the mismatch in the header as the reason for
    // rejection.
    const int  values = qMax(0, int(sizeLat)) * qMax(0, int(sizeLon));
    TerrainTile tile(binaryTile(47.0, 8.0, 47.0 + 36 * kSpacing, 8.0 + 36 * kSpacing, sizeLat, sizeLon, 2 * values + 64));
    QVERIFY(!tile.isValid());
    // Lies within the corners but beyond a 2 x 2 grid. An index worked out from the corners alone
    // would point past the stored heights.
    QVERIFY(std::isnan(tile.elevation(QGeoCoordinate(47.0 + 35.5 * kSpacing, 8.0 + 35.5 * kSpacing))));
}

void TerrainTileTest::invalidCornersAreRejected_data()
{
    QTest::addColumn<double>("swLat");
    QTest::addColumn<double>("swLon");
    const double nan = std::nan("");
    // Ordered comparisons with NaN are false, so a test such as "difference greater than the
    // tolerance" does not catch it. The corners need a validity check of their own.
    QTest::newRow("NaN corners") << nan << nan;
    QTest::newRow("NaN longitude") << 47.0 << nan;
    QTest::newRow("infinite latitude") << double(INFINITY) << 8.0;
    QTest::newRow("latitude past the pole") << 90.5 << 8.0;
    QTest::newRow("longitude before -180") << 47.0 << -181.0;
}

void TerrainTileTest::invalidCornersAreRejected()
{
    QFETCH(double, swLat);
    QFETCH(double, swLon);
    // Corners that agree with the grid sizes (NaN agrees with NaN), and the whole grid present.
    TerrainTile tile(binaryTile(swLat, swLon, swLat + 36 * kSpacing, swLon + 36 * kSpacing, 37, 37, 2 * 37 * 37));
    QVERIFY(!tile.isValid());
}

void TerrainTileTest::largestGridRoundTrips()
{
    // 32767 rows is the most the header holds: stored and read back whole.
    const QByteArray bytes = TerrainTile::serializeFromAirMapJson(toBytes(columnReply(32767, 10.0 + 32766 * kSpacing)));
    QCOMPARE(bytes.size(), 56 + 2 * 32767);
    TerrainTile tile(bytes);
    QVERIFY(tile.isValid());
    QCOMPARE(tile.gridSizeLat(), qint16(32767));
    // The last row holds 32766 % 1000 - 500 = 266. With a single column, west and east edge
    // coincide, and the lookup must still work.
    QCOMPARE(tile.elevation(QGeoCoordinate(10.0 + 32766 * kSpacing, 20.0)), double(32766 % 1000 - 500));
}

void TerrainTileTest::completeTileWithTrailingBytes()
{
    const QByteArray exact = TerrainTile::serializeFromAirMapJson(toBytes(carpetReply(47.0, 8.0, 37, 37)));
    // 56 header bytes plus 37 * 37 heights of two bytes each: 56 + 2738 = 2794.
    QCOMPARE(exact.size(), 2794);
    QVERIFY(TerrainTile(exact).isValid());
    // Extra bytes after the grid are ignored; only too few make a tile invalid.
    TerrainTile padded(exact + QByteArray(11, '\x7f'));
    QVERIFY(padded.isValid());
    QCOMPARE(padded.elevation(QGeoCoordinate(47.0, 8.0)), 100.0);
}

void TerrainTileTest::roundTrip()
{
    const QByteArray bytes = TerrainTile::serializeFromAirMapJson(toBytes(carpetReply(-33.87, 151.2, 37, 37)));
    TerrainTile      tile(bytes);
    QVERIFY(tile.isValid());
    QCOMPARE(tile.southWest(), QGeoCoordinate(-33.87, 151.2));
    QCOMPARE(tile.northEast().latitude(), -33.87 + 36 * kSpacing);
    QCOMPARE(tile.minElevation(), qint16(100));
    QCOMPARE(tile.maxElevation(), qint16(100 + 360 + 36));
    QCOMPARE(tile.avgElevation(), 250.5);
    QCOMPARE(tile.gridSizeLat(), qint16(37));
    // Grid point (row 5, column 7).
    QCOMPARE(tile.elevation(QGeoCoordinate(-33.87 + 5 * kSpacing, 151.2 + 7 * kSpacing)), 157.0);
}

void TerrainTileTest::elevationLookup_data()
{
    QTest::addColumn<double>("latSteps");
    QTest::addColumn<double>("lonSteps");
    QTest::addColumn<double>("expected");
    // height(r, c) = 100 + 10 r + c
    QTest::newRow("south-west corner") << 0.0 << 0.0 << 100.0;
    // Interpolates in both directions: 100 + 25 + 3.5 = 128.5.
    QTest::newRow("halfway between four points") << 2.5 << 3.5 << 128.5;
    QTest::newRow("a quarter east") << 0.0 << 0.25 << 100.25;
    QTest::newRow("south of the tile") << -3.0 << 1.0 << 101.0;
    // Outside the tile the position is held at the edge, not extrapolated: column 0 gives 140,
    // where extrapolation would give 139.3.
    QTest::newRow("west of the tile") << 4.0 << -0.7 << 140.0;
    // The last grid point has no neighbour further north or east, so the interpolation must not
    // reach beyond the grid here.
    QTest::newRow("north-east corner") << 36.0 << 36.0 << 496.0;
    // Held at row 36: 100 + 360 + 2 = 462.
    QTest::newRow("north of the tile stays on the last row") << 40.0 << 2.0 << 462.0;
    QTest::newRow("east of the tile stays on the last column") << 1.0 << 99.0 << 146.0;
}

void TerrainTileTest::elevationLookup()
{
    QFETCH(double, latSteps);
    QFETCH(double, lonSteps);
    QFETCH(double, expected);
    TerrainTile tile(TerrainTile::serializeFromAirMapJson(toBytes(carpetReply(47.0, 8.0, 37, 37))));
    QVERIFY(tile.isValid());
    const double h = tile.elevation(QGeoCoordinate(47.0 + latSteps * kSpacing, 8.0 + lonSteps * kSpacing));
    QVERIFY2(std::fabs(h - expected) < 1e-6, qPrintable(QString::number(h)));
}

void TerrainTileTest::conversionFailures_data()
{
    QTest::addColumn<QByteArray>("json");
    const QJsonObject good = carpetReply(47.0, 8.0, 37, 37);

    QTest::newRow("not json") << QByteArray("{oops");
    QTest::newRow("not an object") << QByteArray("[1,2]");
    QTest::newRow("status error") << toBytes(carpetReply(47.0, 8.0, 37, 37, QStringLiteral("error")));
    QJsonObject noData = good;
    noData.remove("data");
    QTest::newRow("no data") << toBytes(noData);

    // 0.01 degree bounds but only 36 rows: the spacing does not fit.
    QJsonObject shortCarpet = good;
    QJsonArray  rows        = good["data"].toObject()["carpet"].toArray();
    // Leaves 35 gaps between rows for bounds that span 36 spacings.
    rows.removeLast();
    QTest::newRow("36 rows for 0.01 degree") << toBytes(withCarpet(shortCarpet, rows));

    QJsonArray shortRow = good["data"].toObject()["carpet"].toArray();
    QJsonArray row5     = shortRow[5].toArray();
    row5.removeLast();
    // One short row is enough to refuse the whole reply. A row that is too long is treated
    // differently, see longRowIsCut().
    shortRow[5] = row5;
    QTest::newRow("row with 36 entries") << toBytes(withCarpet(good, shortRow));

    QJsonObject incomplete = good;
    QJsonObject data       = incomplete["data"].toObject();
    QJsonObject bounds     = data["bounds"].toObject();
    bounds["sw"]           = QJsonArray{47.0};
    data["bounds"]         = bounds;
    incomplete["data"]     = data;
    QTest::newRow("incomplete bounds") << toBytes(incomplete);

    QJsonObject noStats = good;
    data                = noStats["data"].toObject();
    QJsonObject stats   = data["stats"].toObject();
    stats.remove("avg");
    data["stats"]    = stats;
    noStats["data"] = data;
    QTest::newRow("stats without avg") << toBytes(noStats);

    // Row counts past what the int16 header holds: with corners that span them, and with
    // corners that match the wrapped count (65536 rows wrap to 0).
    QTest::newRow("32768 rows") << toBytes(columnReply(32768, 10.0 + 32767 * kSpacing));
    // As an int16, 32768 becomes -32768, and that count minus one spans -32769 spacings. These
    // corners fit the wrapped number, so the row count has to be checked before it is narrowed.
    QTest::newRow("32768 rows wrapping negative") << toBytes(columnReply(32768, 10.0 - 32769 * kSpacing));
    QTest::newRow("65537 rows wrapping to one") << toBytes(columnReply(65537, 10.0));
    QTest::newRow("empty carpet") << toBytes(withCarpet(good, QJsonArray()));
    QTest::newRow("latitude past the pole") << toBytes(carpetReply(95.0, 8.0, 37, 37));
    QTest::newRow("longitude past 180") << toBytes(carpetReply(47.0, 181.0, 37, 37));

    // Replaces the single height at row 3, column 4, so the rest of the reply stays valid.
    const auto withHeight = [&good](const QJsonValue& height) {
        QJsonArray carpet = good["data"].toObject()["carpet"].toArray();
        QJsonArray row    = carpet[3].toArray();
        row[4]            = height;
        carpet[3]         = row;
        return toBytes(withCarpet(good, carpet));
    };
    QTest::newRow("height above int16") << withHeight(32768);
    QTest::newRow("height below int16") << withHeight(-32769);
    QTest::newRow("height 1e10") << withHeight(1e10);
    // QJsonValue turns text and null into 0 when asked for a number. Without a check of the type,
    // both would pass as sea level.
    QTest::newRow("height as text") << withHeight(QStringLiteral("12"));
    QTest::newRow("height null") << withHeight(QJsonValue());

    QJsonObject hugeStats = good;
    data                  = hugeStats["data"].toObject();
    stats                 = data["stats"].toObject();
    // Cut to 16 bits this would become 4464, a plausible but wrong maximum.
    stats["max"]          = 70000;
    data["stats"]         = stats;
    hugeStats["data"]     = data;
    QTest::newRow("max stat above int16") << toBytes(hugeStats);
}

void TerrainTileTest::conversionFailures()
{
    QFETCH(QByteArray, json);
    // An empty array is how the converter reports failure, whatever the cause.
    QVERIFY(TerrainTile::serializeFromAirMapJson(json).isEmpty());
}

void TerrainTileTest::truncationAndStats()
{
    QJsonObject reply  = carpetReply(10.0, 20.0, 2, 2);
    QJsonObject data   = reply["data"].toObject();
    // Fractions are cut towards zero: 12.9 becomes 12, and -3.7 becomes -3 where rounding down
    // would give -4.
    data["carpet"]     = QJsonArray{QJsonArray{12.9, -3.7}, QJsonArray{0.5, 7.0}};
    // A fractional minimum and null values end up as 0 and the conversion goes on, whereas a reply
    // lacking the avg entry altogether is refused.
    data["stats"]      = QJsonObject{{"min", 12.5}, {"max", QJsonValue()}, {"avg", QJsonValue()}};
    reply["data"]      = data;
    TerrainTile tile(TerrainTile::serializeFromAirMapJson(toBytes(reply)));
    QVERIFY(tile.isValid());
    QCOMPARE(tile.minElevation(), qint16(0));
    QCOMPARE(tile.maxElevation(), qint16(0));
    QCOMPARE(tile.avgElevation(), 0.0);
    QCOMPARE(tile.elevation(QGeoCoordinate(10.0, 20.0)), 12.0);
    QCOMPARE(tile.elevation(QGeoCoordinate(10.0, 20.0 + kSpacing)), -3.0);
    QVERIFY(std::fabs(tile.elevation(QGeoCoordinate(10.0 + kSpacing, 20.0))) < 1e-6);
}

void TerrainTileTest::longRowIsCut()
{
    const QJsonObject good = carpetReply(47.0, 8.0, 37, 37);
    QJsonArray        rows = good["data"].toObject()["carpet"].toArray();
    QJsonArray        row1 = rows[1].toArray();
    // The surplus value stands far outside the other heights, which reach 496 at most, so it would
    // stand out if it were stored.
    row1.append(30000);
    rows[1] = row1;
    const QByteArray bytes = TerrainTile::serializeFromAirMapJson(toBytes(withCarpet(good, rows)));
    QCOMPARE(bytes.size(), 2794);
    TerrainTile tile(bytes);
    QVERIFY(tile.isValid());
    QCOMPARE(tile.elevation(QGeoCoordinate(47.0 + kSpacing, 8.0 + 36 * kSpacing)), 146.0);
    // The first point of the row after the long one. Had the surplus value been kept, the later
    // heights would have moved by one place and 30000 would be read here instead of 120.
    QCOMPARE(tile.elevation(QGeoCoordinate(47.0 + 2 * kSpacing, 8.0)), 120.0);
}

QTEST_GUILESS_MAIN(TerrainTileTest)
#include "tst_TerrainTile.moc"
