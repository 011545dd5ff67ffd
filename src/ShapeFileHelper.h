#pragma once

#include <QGeoCoordinate>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

/// The import front for shapes: decides by the file name whether a file is KML or an ESRI
/// shapefile, offers the file-dialog filters and a shape-type probe to QML, and loads a
/// polygon through the KML or the shapefile reader. Failures are user-readable texts.
class ShapeFileHelper : public QObject
{
    Q_OBJECT

public:
    explicit ShapeFileHelper(QObject* parent = nullptr);

    enum ShapeType {
        Polygon = 0,
        Polyline,
        Error,
    };
    Q_ENUM(ShapeType)

    Q_PROPERTY(QStringList fileDialogKMLFilters      READ fileDialogKMLFilters      CONSTANT)
    Q_PROPERTY(QStringList fileDialogKMLOrSHPFilters READ fileDialogKMLOrSHPFilters CONSTANT)

    /// [ShapeType, error text (empty on success)].
    Q_INVOKABLE QVariantList determineShapeType(const QString& file);

    QStringList fileDialogKMLFilters() const;
    QStringList fileDialogKMLOrSHPFilters() const;

    /// True for a name ending in "kml", false for "shp"; any other name is an error (and true).
    static bool isKmlFile(const QString& file, QString& errorString);
    static bool loadPolygonFromFile(const QString& file, QList<QGeoCoordinate>& vertices, QString& errorString);

    static const char* kmlFileExtension;    ///< "kml"
    static const char* shpFileExtension;    ///< "shp"
};

Q_DECLARE_METATYPE(ShapeFileHelper::ShapeType)
