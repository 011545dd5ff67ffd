#include "ShapeFileHelper.h"

#include "KMLHelper.h"
#include "SHPFileHelper.h"

const char* ShapeFileHelper::kmlFileExtension = "kml";
const char* ShapeFileHelper::shpFileExtension = "shp";

ShapeFileHelper::ShapeFileHelper(QObject* parent)
    : QObject(parent)
{
}

QVariantList ShapeFileHelper::determineShapeType(const QString& file)
{
    ShapeType shapeType = Error;
    QString   errorString;

    const bool kml = isKmlFile(file, errorString);
    if (errorString.isEmpty()) {
        if (kml) {
            shapeType = KMLHelper::determineShapeType(file, errorString);
        } else {
            shapeType = SHPFileHelper::determineShapeType(file, errorString);
        }
    }

    return QVariantList{ QVariant::fromValue(shapeType), errorString };
}

QStringList ShapeFileHelper::fileDialogKMLFilters() const
{
    return QStringList{ tr("KML Files (*.%1)").arg(QLatin1String(kmlFileExtension)) };
}

QStringList ShapeFileHelper::fileDialogKMLOrSHPFilters() const
{
    return QStringList{ tr("KML/SHP Files (*.%1 *.%2)").arg(QLatin1String(kmlFileExtension), QLatin1String(shpFileExtension)) };
}

bool ShapeFileHelper::isKmlFile(const QString& file, QString& errorString)
{
    errorString.clear();
    if (file.endsWith(QLatin1String(kmlFileExtension))) {
        return true;
    }
    if (file.endsWith(QLatin1String(shpFileExtension))) {
        return false;
    }
    errorString = tr("Shape file load failed. %1")
                      .arg(tr("Unsupported file type. Only .%1 and .%2 are supported.")
                               .arg(QLatin1String(kmlFileExtension), QLatin1String(shpFileExtension)));
    return true;
}

bool ShapeFileHelper::loadPolygonFromFile(const QString& file, QList<QGeoCoordinate>& vertices, QString& errorString)
{
    vertices.clear();
    const bool kml = isKmlFile(file, errorString);
    if (!errorString.isEmpty()) {
        return false;
    }
    if (kml) {
        return KMLHelper::loadPolygon(file, vertices, errorString);
    }
    return SHPFileHelper::loadPolygonFromFile(file, vertices, errorString);
}
