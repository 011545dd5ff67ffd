// Fuzzes the elevation tile readers: the binary form kept in the tile cache, and the elevation
// service's JSON reply converted to it. A converted tile must read back as a valid tile, and
// height lookups on a valid tile, inside and around it, must stay inside its grid.
#include "TerrainTile.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QGeoCoordinate>
#include <QLoggingCategory>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void lookups(const TerrainTile& tile)
{
    if (!tile.isValid()) {
        return;
    }
    const QGeoCoordinate sw = tile.southWest();
    const QGeoCoordinate ne = tile.northEast();
    const double dLat = ne.latitude() - sw.latitude();
    const double dLon = ne.longitude() - sw.longitude();
    for (double f : {-0.5, 0.0, 0.3, 0.5, 0.999, 1.0, 1.5}) {
        for (double g : {-0.5, 0.0, 0.7, 1.0, 1.5}) {
            const double lat = qBound(-90.0, sw.latitude() + f * dLat, 90.0);
            const double lon = qBound(-180.0, sw.longitude() + g * dLon, 180.0);
            const double h = tile.elevation(QGeoCoordinate(lat, lon));
            // Interpolated int16 heights: never outside what int16 holds.
            if (!(h >= -32768.0 && h <= 32767.0)) {
                std::abort();
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    if (data[0] & 1) {
        const QByteArray tile = TerrainTile::serializeFromAirMapJson(bytes);
        if (!tile.isEmpty()) {
            const TerrainTile read(tile);
            if (!read.isValid()) {
                std::abort();   // the converter made a tile its own reader refuses
            }
            lookups(read);
        }
    } else {
        lookups(TerrainTile(bytes));
    }
    return 0;
}
