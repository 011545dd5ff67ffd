#pragma once

#include "VyrDirtyItem.h"

#include "QmlObjectListModel.h"

#include <QDomElement>
#include <QGeoCoordinate>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QVariantList>

class KMLDocument;
class VyrQGeoCoordinate;

/// An editable geographic polygon: survey areas, structure scan outlines, fence polygons.
///
/// Each vertex is kept twice in the same order: as a coordinate in `path` (drawn as one
/// shape) and as a VyrQGeoCoordinate in `pathModel` (one drag handle per vertex). Every
/// operation keeps the two lists equal. The ring is closed implicitly. Metric work (area,
/// center, containment, offset) happens on a local east/north plane about the first vertex.
class VyrMapPolygon : public QObject, public VyrDirtyItem
{
    Q_OBJECT

public:
    QMetaObject::Connection connectDirtyChanged(QObject* context, std::function<void(bool)> callback) override
    {
        return connect(this, &VyrMapPolygon::dirtyChanged, context, std::move(callback));
    }
    void clearDirty() override { setDirty(false); }

private:

public:
    explicit VyrMapPolygon(QObject* parent = nullptr);

    /// Takes the other polygon's vertices (flags and selection stay); leaves this one dirty.
    const VyrMapPolygon& operator=(const VyrMapPolygon& other);

    Q_PROPERTY(int                  count           READ count                              NOTIFY countChanged)
    Q_PROPERTY(QVariantList         path            READ path                               NOTIFY pathChanged)
    Q_PROPERTY(double               area            READ area                               NOTIFY pathChanged)
    Q_PROPERTY(QmlObjectListModel*  pathModel       READ qmlPathModel                       CONSTANT)
    Q_PROPERTY(bool                 dirty           READ dirty          WRITE setDirty      NOTIFY dirtyChanged)
    Q_PROPERTY(QGeoCoordinate       center          READ center         WRITE setCenter     NOTIFY centerChanged)
    Q_PROPERTY(bool                 centerDrag      READ centerDrag     WRITE setCenterDrag NOTIFY centerDragChanged)
    Q_PROPERTY(bool                 interactive     READ interactive    WRITE setInteractive NOTIFY interactiveChanged)
    Q_PROPERTY(bool                 isValid         READ isValid                            NOTIFY isValidChanged)
    Q_PROPERTY(bool                 empty           READ empty                              NOTIFY isEmptyChanged)
    Q_PROPERTY(bool                 traceMode       READ traceMode      WRITE setTraceMode  NOTIFY traceModeChanged)
    Q_PROPERTY(bool                 showAltColor    READ showAltColor   WRITE setShowAltColor NOTIFY showAltColorChanged)
    Q_PROPERTY(int                  selectedVertex  READ selectedVertex WRITE selectVertex  NOTIFY selectedVertexChanged)

    Q_INVOKABLE void clear();
    Q_INVOKABLE void appendVertex(const QGeoCoordinate& coordinate);
    Q_INVOKABLE void removeVertex(int vertexIndex);
    Q_INVOKABLE void appendVertices(const QVariantList& varCoords);
    Q_INVOKABLE void adjustVertex(int vertexIndex, const QGeoCoordinate coordinate);
    /// Inserts the midpoint of the edge that starts at the vertex.
    Q_INVOKABLE void splitPolygonSegment(int vertexIndex);
    Q_INVOKABLE bool containsCoordinate(const QGeoCoordinate& coordinate) const;
    /// Moves every edge sideways by distance metres (outwards for a clockwise polygon). False,
    /// with the polygon unchanged, when there is nothing to offset (fewer than 3 vertices) or two
    /// neighbouring edges do not meet (collinear or repeated vertices).
    Q_INVOKABLE bool offset(double distance);
    /// Replaces the vertices with the polygon of a KML or SHP file; shows the error otherwise.
    Q_INVOKABLE bool loadKMLOrSHPFile(const QString& file);
    Q_INVOKABLE QGeoCoordinate vertexCoordinate(int vertex) const;
    /// Puts the vertices in clockwise order as seen on a north-up map.
    Q_INVOKABLE void verifyClockwiseWinding();
    Q_INVOKABLE void beginReset();
    Q_INVOKABLE void endReset();

    void appendVertices(const QList<QGeoCoordinate>& coordinates);

    QList<QGeoCoordinate> coordinateList() const;

    /// Writes the key "polygon" and makes the polygon clean.
    void saveToJson(QJsonObject& json);
    bool loadFromJson(const QJsonObject& json, QString& errorString);

    /// A detached "Polygon" element for a KML placemark.
    QDomElement toKmlPolygonElement(KMLDocument& kmlDoc) const;

    int                 count() const           { return _polygonPath.count(); }
    QVariantList        path() const            { return _polygonPath; }
    double              area() const;
    QmlObjectListModel* qmlPathModel()          { return &_polygonModel; }
    QmlObjectListModel& pathModel()             { return _polygonModel; }
    bool                dirty() const           { return _dirty; }
    QGeoCoordinate      center() const          { return _center; }
    bool                centerDrag() const      { return _centerDrag; }
    bool                interactive() const     { return _interactive; }
    bool                isValid() const         { return _polygonModel.count() >= 3; }
    bool                empty() const           { return _polygonModel.count() == 0; }
    bool                traceMode() const       { return _traceMode; }
    bool                showAltColor() const    { return _showAltColor; }
    int                 selectedVertex() const  { return _selectedVertex; }

    void setDirty(bool dirty);
    void setCenter(QGeoCoordinate newCenter);
    void setCenterDrag(bool centerDrag);
    void setInteractive(bool interactive);
    void setTraceMode(bool traceMode);
    void setShowAltColor(bool showAltColor);
    void selectVertex(int index);

signals:
    void countChanged(int count);
    void pathChanged();
    void dirtyChanged(bool dirty);
    void cleared();
    void centerChanged(QGeoCoordinate center);
    void centerDragChanged(bool centerDrag);
    void interactiveChanged(bool interactive);
    void isValidChanged();
    void isEmptyChanged();
    void traceModeChanged(bool traceMode);
    void showAltColorChanged(bool showAltColor);
    void selectedVertexChanged(int index);

private slots:
    void _polygonModelCountChanged(int count);
    void _polygonModelDirtyChanged(bool dirty);
    void _updateCenter();

private:
    /// East (x) and north (y) metres of each vertex about the first vertex.
    QList<QPointF>  _localPoints() const;
    QPointF         _toLocal(const QGeoCoordinate& coordinate, const QGeoCoordinate& origin) const;
    QGeoCoordinate  _fromLocal(const QPointF& point, const QGeoCoordinate& origin) const;
    VyrQGeoCoordinate* _newVertex(const QGeoCoordinate& coordinate);
    void            _markDirty();
    /// Replaces the vertices inside one reset bracket.
    void            _rebuild(const QList<QGeoCoordinate>& coordinates);

    QVariantList        _polygonPath;
    QmlObjectListModel  _polygonModel;
    bool                _dirty                  = false;
    QGeoCoordinate      _center;
    bool                _centerDrag             = false;
    bool                _ignoreCenterUpdates    = false;
    bool                _interactive            = false;
    bool                _resetActive            = false;
    bool                _traceMode              = false;
    bool                _showAltColor           = false;
    int                 _selectedVertex         = -1;
    int                 _countAtReset           = 0;
};
