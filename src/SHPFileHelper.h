#pragma once

#include "ShapeFileHelper.h"

#include <QCoreApplication>
#include <QGeoCoordinate>
#include <QList>
#include <QString>

#include <shapefil.h>

/// Reads polygons from ESRI shapefiles through shapelib. The ".prj" beside the file must name
/// geographic WGS84 coordinates or a WGS84 UTM zone; UTM coordinates are converted to latitude
/// and longitude. Every failure leaves a message beginning "SHP file load failed. ".
class SHPFileHelper
{
    Q_DECLARE_TR_FUNCTIONS(SHPFileHelper)

public:
    /// Polygons of more vertices are refused rather than read; fewer than 3 fail too.
    static constexpr int kMaxVertices = 10000;

    static ShapeFileHelper::ShapeType determineShapeType(const QString& shpFile, QString& errorString);
    /// The first entity of a single-part polygon file, in clockwise order, without the closing
    /// vertex and without vertices closer than 5 m to their predecessor.
    static bool loadPolygonFromFile(const QString& shpFile, QList<QGeoCoordinate>& vertices, QString& errorString);
    /// Checks the name and the projection file; utmZone 0 means geographic coordinates.
    static bool validateShapeFiles(const QString& shpFile, int& utmZone, bool& utmSouthernHemisphere, QString& errorString);
    /// validateShapeFiles, then opens the file read-only; null on failure. The caller closes it.
    static SHPHandle openShapeFile(const QString& shpFile, int& utmZone, bool& utmSouthernHemisphere, QString& errorString);

private:
    static QString _failed(const QString& reason);
};
