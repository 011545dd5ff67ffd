#pragma once

#include "ShapeFileHelper.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QGeoCoordinate>
#include <QList>
#include <QString>

/// Reads the first polygon or polyline of a KML file. Every failure leaves a complete
/// message, beginning "KML file load failed. ", in errorString and an empty result.
class KMLHelper
{
    Q_DECLARE_TR_FUNCTIONS(KMLHelper)

public:
    static QDomDocument                 loadDocument(const QString& kmlFile, QString& errorString);
    static ShapeFileHelper::ShapeType   determineShapeType(const QString& kmlFile, QString& errorString);
    /// The outer ring of the first "Polygon", without its closing repeat, in clockwise order.
    static bool loadPolygon(const QString& kmlFile, QList<QGeoCoordinate>& vertices, QString& errorString);
    /// The points of the first "LineString" in file order.
    static bool loadPolyline(const QString& kmlFile, QList<QGeoCoordinate>& coords, QString& errorString);

private:
    static bool _parseCoordinates(const QString& text, QList<QGeoCoordinate>& coords, QString& errorString);
    static QString _failed(const QString& reason);
};
