/*
 * Turns a shapefile's first entity into a list of geographic coordinates, or reports why it can't.
 * Both determineShapeType and loadPolygonFromFile go through openShapeFile, which lets
 * validateShapeFiles judge the name and projection before shapelib touches the file. The UTM zone
 * found there travels back by reference and decides how the loader reads each x and y. Nothing is
 * kept between calls; handles and shape objects belong to the smart pointers below, and errors
 * travel in errorString.
 */
#include "SHPFileHelper.h"

#include "VyrGeo.h"
#include "VyrLoggingCategory.h"

#include <QDebug>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <memory>

namespace {
// Used both for dropping closing vertices and for thinning neighbours along the ring.
constexpr double kMinimumVertexSpacing = 5.0; // metres

/// Closes the shapefile however the load ends.
struct ShapeFileCloser {
    // unique_ptr runs its deleter only for a non-null pointer, so a failed open never reaches
    // SHPClose.
    void operator()(SHPInfo* handle) const { SHPClose(handle); }
};
using ShapeFilePtr = std::unique_ptr<SHPInfo, ShapeFileCloser>;

struct ShapeObjectDestroyer {
    void operator()(SHPObject* object) const { SHPDestroyObject(object); }
};
using ShapeObjectPtr = std::unique_ptr<SHPObject, ShapeObjectDestroyer>;
} // namespace

VYR_LOGGING_CATEGORY(SHPFileHelperLog, "SHPFileHelperLog")

namespace {

/// shapelib's own error texts go to the log, not to the console.
void shapelibError(const char* message)
{
    qCDebug(SHPFileHelperLog) << "shapelib:" << message;
}
} // namespace

QString SHPFileHelper::_failed(const QString& reason)
{
    return tr("SHP file load failed. %1").arg(reason);
}

bool SHPFileHelper::validateShapeFiles(const QString& shpFile, int& utmZone, bool& utmSouthernHemisphere, QString& errorString)
{
    // The outputs are reset first because the final return tests errorString: a message left from
    // an earlier call would make a good file fail.
    utmZone = 0;
    utmSouthernHemisphere = false;
    errorString.clear();

    // The comparison is case-sensitive. It also guarantees the four characters that the next step
    // cuts off, so "field.shp" leads to "field.prj".
    if (!shpFile.endsWith(QLatin1String(".shp"))) {
        errorString = _failed(tr("File is not a .shp file: %1").arg(shpFile));
        return false;
    }

    const QString prjFilename = shpFile.left(shpFile.length() - 4) + QLatin1String(".prj");
    QFile prjFile(prjFilename);
    if (!prjFile.exists()) {
        errorString = _failed(tr("File not found: %1").arg(prjFilename));
        return false;
    }
    if (!prjFile.open(QIODevice::ReadOnly | QIODevice::Text)) {
        errorString = _failed(tr("PRJ file open failed: %1").arg(prjFile.errorString()));
        return false;
    }

    QTextStream   stream(&prjFile);
    // Only the first line is examined. An empty file gives an empty string, which matches neither
    // prefix and ends in the unsupported projection message.
    const QString line = stream.readLine();
    if (line.startsWith(QLatin1String("GEOGCS[\"GCS_WGS_1984\","))) {
        utmZone = 0;
    } else if (line.startsWith(QLatin1String("PROJCS[\"WGS_1984_UTM_Zone_"))) {
        const QRegularExpression      regEx(QStringLiteral("^PROJCS\\[\"WGS_1984_UTM_Zone_(\\d+){1,2}([NS]{1})"));
        const QRegularExpressionMatch match = regEx.match(line);
        const QStringList             captures = match.capturedTexts();
        // A match yields three texts: the whole, the digits and the hemisphere letter. "Zone_33S"
        // gives zone 33 and south; no match, or a number too large for int, gives 0 and is refused
        // below.
        const int zone = captures.count() == 3 ? captures[1].toInt() : 0;
        if (zone >= 1 && zone <= 60) {
            utmZone = zone;
            utmSouthernHemisphere = captures[2] == QLatin1String("S");
        } else {
            errorString = _failed(tr("UTM projection is not in supported format. Must be PROJCS[\"WGS_1984_UTM_Zone_##N/S"));
        }
    } else {
        errorString = _failed(tr("Only WGS84 or UTM projections are supported."));
    }

    return errorString.isEmpty();
}

SHPHandle SHPFileHelper::openShapeFile(const QString& shpFile, int& utmZone, bool& utmSouthernHemisphere, QString& errorString)
{
    if (!validateShapeFiles(shpFile, utmZone, utmSouthernHemisphere, errorString)) {
        return nullptr;
    }
    SAHooks hooks;
    // The defaults have to be filled in before Error is replaced, or they would overwrite
    // shapelibError.
    SASetupDefaultHooks(&hooks);
    hooks.Error = shapelibError;
    SHPHandle shpHandle = SHPOpenLL(shpFile.toUtf8().constData(), "rb", &hooks);
    if (!shpHandle) {
        errorString = _failed(tr("SHPOpen failed."));
    }
    return shpHandle;
}

ShapeFileHelper::ShapeType SHPFileHelper::determineShapeType(const QString& shpFile, QString& errorString)
{
    int  utmZone = 0;
    bool utmSouthernHemisphere = false;
    const ShapeFilePtr shpHandle(openShapeFile(shpFile, utmZone, utmSouthernHemisphere, errorString));
    if (!shpHandle) {
        return ShapeFileHelper::Error;
    }

    int cEntities = 0;
    int type = 0;
    SHPGetInfo(shpHandle.get(), &cEntities, &type, nullptr, nullptr);
    qCDebug(SHPFileHelperLog) << "SHPGetInfo" << shpHandle.get() << cEntities << type;

    // Stricter than loadPolygonFromFile, which accepts several entities and reads the first. The
    // count is tested before the type, so an empty file is reported as having no entities whatever
    // its type.
    if (cEntities == 0) {
        errorString = _failed(tr("No entities found."));
    } else if (cEntities != 1) {
        errorString = _failed(tr("More than one entity found."));
    } else if (type != SHPT_POLYGON) {
        errorString = _failed(tr("No supported types found."));
    } else {
        return ShapeFileHelper::Polygon;
    }
    return ShapeFileHelper::Error;
}

bool SHPFileHelper::loadPolygonFromFile(const QString& shpFile, QList<QGeoCoordinate>& vertices, QString& errorString)
{
    int  utmZone = 0;
    bool utmSouthernHemisphere = false;

    // Cleared before anything can fail, so the caller gets an empty list on each error; the result
    // is assigned only at the very end.
    vertices.clear();
    const ShapeFilePtr shpHandle(openShapeFile(shpFile, utmZone, utmSouthernHemisphere, errorString));
    if (!shpHandle) {
        return false;
    }

    int cEntities = 0;
    int type = 0;
    SHPGetInfo(shpHandle.get(), &cEntities, &type, nullptr, nullptr);
    // An exact comparison: shapelib's polygon types with Z or M values have other codes and are
    // refused.
    if (type != SHPT_POLYGON) {
        errorString = _failed(tr("File does not contain a polygon."));
        return false;
    }
    if (cEntities < 1) {
        errorString = _failed(tr("No entities found."));
        return false;
    }

    // Declared after the file handle, so it is destroyed before the file is closed.
    const ShapeObjectPtr shpObject(SHPReadObject(shpHandle.get(), 0));
    if (!shpObject) {
        errorString = _failed(tr("Unable to read the polygon from the file."));
        return false;
    }
    // A hole or a second ring counts as a further part.
    if (shpObject->nParts != 1) {
        errorString = _failed(tr("Only single part polygons are supported."));
        return false;
    }

    // Counts the vertices as stored, closing vertex included, before any are thinned out.
    if (shpObject->nVertices > kMaxVertices) {
        errorString = _failed(tr("The polygon has %1 vertices; at most %2 are read.").arg(shpObject->nVertices).arg(kMaxVertices));
        return false;
    }
    if (shpObject->nVertices > 0 && (!shpObject->padfX || !shpObject->padfY)) {
        errorString = _failed(tr("Unable to read the polygon from the file."));
        return false;
    }

    QList<QGeoCoordinate> loaded;
    for (int i = 0; i < shpObject->nVertices; i++) {
        const double x = shpObject->padfX[i];
        const double y = shpObject->padfY[i];
        QGeoCoordinate coordinate;
        if (utmZone) {
            // Easting and northing are never taken as degrees.
            if (!utmToGeo(x, y, utmZone, utmSouthernHemisphere, coordinate)) {
                errorString = _failed(tr("UTM coordinate of vertex %1 could not be converted.").arg(i + 1));
                return false;
            }
        } else {
            // Written as a negated range test so that NaN, for which each comparison is false, is
            // rejected too.
            if (!(y >= -90.0 && y <= 90.0 && x >= -180.0 && x <= 180.0)) {
                errorString = _failed(tr("Vertex %1 is not a valid latitude and longitude.").arg(i + 1));
                return false;
            }
            // A shapefile's x is the longitude, but QGeoCoordinate takes latitude first.
            coordinate = QGeoCoordinate(y, x);
        }
        loaded.append(coordinate);
    }

    // The ring's closing vertex (and any that ends close to the start) goes.
    if (!loaded.isEmpty()) {
        const QGeoCoordinate first = loaded.first();
        // A ring A B C D A loses its final A and stops at D if D is at least 5 m from A. Three
        // vertices are always left, however close they lie.
        while (loaded.count() > 3 && loaded.last().distanceTo(first) < kMinimumVertexSpacing) {
            loaded.removeLast();
        }
    }

    // Near-duplicate vertices go; the last vertex is never removed here.
    int i = 0;
    // After a removal i stays put, so the kept vertex meets its next neighbour: points at 0, 3, 6
    // and 50 m become 0, 6 and 50. With fewer than three vertices the bound is not positive and
    // the loop is skipped.
    while (i < loaded.count() - 2) {
        if (loaded[i].distanceTo(loaded[i + 1]) < kMinimumVertexSpacing) {
            loaded.removeAt(i + 1);
        } else {
            i++;
        }
    }

    // Tested after the thinning, which can itself reduce a triangle with two close corners to two
    // vertices.
    if (loaded.count() < 3) {
        errorString = _failed(tr("The polygon needs at least 3 vertices; it has %1.").arg(loaded.count()));
        return false;
    }

    // Clockwise on a north-up map, as the KML reader gives it: offsets rely on the order.
    double sum = 0;
    for (int j = 0; j < loaded.count(); j++) {
        const QGeoCoordinate& a = loaded[j];
        const QGeoCoordinate& b = loaded[(j + 1) % loaded.count()];
        // Twice the signed area, positive for clockwise. For latitude/longitude corners (0,0),
        // (1,0), (1,1), (0,1) the edges add 0, 2, 0 and 0, so the sum is 2 and the order stays.
        sum += (b.longitude() - a.longitude()) * (b.latitude() + a.latitude());
    }
    if (sum < 0.0) {
        std::reverse(loaded.begin(), loaded.end());
    }

    vertices = loaded;
    return true;
}
