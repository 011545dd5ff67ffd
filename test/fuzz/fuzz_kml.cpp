// Fuzzes the KML reader: the bytes are a ".kml" file, read for its shape type, its first polygon
// and its first polyline. A polygon or polyline read must hold valid coordinates.
#include "KMLHelper.h"

#include <QCoreApplication>
#include <QFile>
#include <QGeoCoordinate>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QString g_file;

void checkCoordinates(const QList<QGeoCoordinate>& coordinates)
{
    for (const QGeoCoordinate& c : coordinates) {
        if (!c.isValid()) {
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    static QTemporaryDir dir;
    g_file = dir.filePath(QStringLiteral("input.kml"));
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        QFile file(g_file);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            std::abort();
        }
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    QString error;
    (void)KMLHelper::determineShapeType(g_file, error);
    QList<QGeoCoordinate> polygon;
    if (KMLHelper::loadPolygon(g_file, polygon, error)) {
        checkCoordinates(polygon);
    } else if (!polygon.isEmpty() || error.isEmpty()) {
        std::abort();   // a failure leaves a message and no result
    }
    QList<QGeoCoordinate> polyline;
    if (KMLHelper::loadPolyline(g_file, polyline, error)) {
        checkCoordinates(polyline);
    }
    return 0;
}
