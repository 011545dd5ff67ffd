#pragma once

#include "ShapeFileHelper.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QGeoCoordinate>
#include <QList>
#include <QString>

/// Reads the first polygon or polyline of a KML file. Every failure leaves a complete
/// message, beginning "KML file load failed. ", in errorString and an empty result.
///
/// Limits on what is read: a file of at most kMaxFileBytes, elements nested at most
/// kMaxNestingDepth deep, and at most kMaxVertices points in the polygon or line. A polygon
/// needs at least 3 vertices, a line at least 2.
class KMLHelper
{
    Q_DECLARE_TR_FUNCTIONS(KMLHelper)

public:
    static constexpr qint64 kMaxFileBytes     = 32 * 1024 * 1024;
    static constexpr int    kMaxNestingDepth  = 256;
    static constexpr int    kMaxVertices      = 10000;

    static QDomDocument                 loadDocument(const QString& kmlFile, QString& errorString);
    /// The document in data, checked against the limits above before it is parsed.
    static QDomDocument                 parseDocument(const QByteArray& data, const QString& name, QString& errorString);
    /// The same readers as below, on a document already parsed.
    static bool polygonFromDocument(const QDomDocument& doc, QList<QGeoCoordinate>& vertices, QString& errorString);
    static bool polylineFromDocument(const QDomDocument& doc, QList<QGeoCoordinate>& coords, QString& errorString);
    static ShapeFileHelper::ShapeType   determineShapeType(const QString& kmlFile, QString& errorString);
    /// The outer ring of the first "Polygon", without its closing repeat, in clockwise order.
    static bool loadPolygon(const QString& kmlFile, QList<QGeoCoordinate>& vertices, QString& errorString);
    /// The points of the first "LineString" in file order.
    static bool loadPolyline(const QString& kmlFile, QList<QGeoCoordinate>& coords, QString& errorString);

private:
    static bool _parseCoordinates(const QString& text, QList<QGeoCoordinate>& coords, QString& errorString);
    static QString _failed(const QString& reason);
};
