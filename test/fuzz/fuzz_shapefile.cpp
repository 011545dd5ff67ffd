// Fuzzes the shapefile reader: the bytes hold a ".prj", a ".shx" and a ".shp" file (a 2-byte and
// a 4-byte little-endian length for the first two, the rest is the ".shp"), written side by side
// and read for the shape type and the first polygon.
#include "SHPFileHelper.h"
#include "ShapeFileHelper.h"

#include <QCoreApplication>
#include <QFile>
#include <QGeoCoordinate>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QString g_base;

void write(const QString& path, const uint8_t* data, size_t size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::abort();
    }
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    static QTemporaryDir dir;
    g_base = dir.filePath(QStringLiteral("input"));
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 6) {
        return 0;
    }
    const size_t prjSize = std::min<size_t>(data[0] | (data[1] << 8), size - 6);
    size_t rest = size - 6 - prjSize;
    const size_t shxSize = std::min<size_t>(data[2] | (data[3] << 8) | (size_t(data[4]) << 16) | (size_t(data[5]) << 24), rest);
    const uint8_t* prj = data + 6;
    const uint8_t* shx = prj + prjSize;
    const uint8_t* shp = shx + shxSize;
    rest -= shxSize;
    write(g_base + QStringLiteral(".prj"), prj, prjSize);
    write(g_base + QStringLiteral(".shx"), shx, shxSize);
    write(g_base + QStringLiteral(".shp"), shp, rest);

    const QString shpFile = g_base + QStringLiteral(".shp");
    QString error;
    (void)SHPFileHelper::determineShapeType(shpFile, error);
    QList<QGeoCoordinate> vertices;
    if (ShapeFileHelper::loadPolygonFromFile(shpFile, vertices, error)) {
        for (const QGeoCoordinate& c : vertices) {
            if (!c.isValid()) {
                std::abort();
            }
        }
    }
    return 0;
}
