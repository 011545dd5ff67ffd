#pragma once

#include "VyrDirtyItem.h"

#include "QmlObjectListModel.h"

#include <QGeoCoordinate>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QVariantList>

class VyrQGeoCoordinate;

/// An editable geographic polyline: the centre line of a corridor scan.
///
/// As with VyrMapPolygon each vertex is kept as a coordinate in `path` and as a vertex object
/// in `pathModel`, in the same order; every operation keeps the two lists equal.
class VyrMapPolyline : public QObject, public VyrDirtyItem
{
    Q_OBJECT

public:
    QMetaObject::Connection connectDirtyChanged(QObject* context, std::function<void(bool)> callback) override
    {
        return connect(this, &VyrMapPolyline::dirtyChanged, context, std::move(callback));
    }
    void clearDirty() override { setDirty(false); }

private:

public:
    explicit VyrMapPolyline(QObject* parent = nullptr);

    Q_PROPERTY(int                  count           READ count                              NOTIFY countChanged)
    Q_PROPERTY(QVariantList         path            READ path                               NOTIFY pathChanged)
    Q_PROPERTY(QmlObjectListModel*  pathModel       READ qmlPathModel                       CONSTANT)
    Q_PROPERTY(bool                 dirty           READ dirty          WRITE setDirty      NOTIFY dirtyChanged)
    Q_PROPERTY(bool                 interactive     READ interactive    WRITE setInteractive NOTIFY interactiveChanged)
    Q_PROPERTY(bool                 isValid         READ isValid                            NOTIFY isValidChanged)
    Q_PROPERTY(bool                 empty           READ empty                              NOTIFY isEmptyChanged)
    Q_PROPERTY(bool                 traceMode       READ traceMode      WRITE setTraceMode  NOTIFY traceModeChanged)
    Q_PROPERTY(int                  selectedVertex  READ selectedVertex WRITE selectVertex  NOTIFY selectedVertexChanged)

    Q_INVOKABLE void clear();
    Q_INVOKABLE void appendVertex(const QGeoCoordinate& coordinate);
    Q_INVOKABLE void removeVertex(int vertexIndex);
    Q_INVOKABLE void appendVertices(const QList<QGeoCoordinate>& coordinates);
    Q_INVOKABLE void adjustVertex(int vertexIndex, const QGeoCoordinate coordinate);
    /// Inserts the midpoint of the segment that starts at the vertex.
    Q_INVOKABLE void splitSegment(int vertexIndex);
    /// Replaces the vertices with the first LineString of a KML file; shows the error otherwise.
    Q_INVOKABLE bool loadKMLFile(const QString& kmlFile);
    Q_INVOKABLE void beginReset();
    Q_INVOKABLE void endReset();
    Q_INVOKABLE QGeoCoordinate vertexCoordinate(int vertex) const;

    QList<QGeoCoordinate> coordinateList() const;

    /// Writes the key "polyline" and makes the polyline clean.
    void saveToJson(QJsonObject& json);
    bool loadFromJson(const QJsonObject& json, QString& errorString);

    /// The line shifted sideways by distance metres (positive: left of the direction of travel).
    /// How far out a sharp corner of an offset line may reach, as a multiple of the offset.
    static constexpr double kMitreLimit = 2.0;
    QList<QGeoCoordinate> offsetCoordinates(double distance) const;
    /// Great-circle length in metres.
    double length() const;

    int                 count() const           { return _polylinePath.count(); }
    QVariantList        path() const            { return _polylinePath; }
    QmlObjectListModel* qmlPathModel()          { return &_polylineModel; }
    QmlObjectListModel& pathModel()             { return _polylineModel; }
    bool                dirty() const           { return _dirty; }
    bool                interactive() const     { return _interactive; }
    bool                isValid() const         { return _polylineModel.count() >= 2; }
    bool                empty() const           { return _polylineModel.count() == 0; }
    bool                traceMode() const       { return _traceMode; }
    int                 selectedVertex() const  { return _selectedVertex; }

    void setDirty(bool dirty);
    void setInteractive(bool interactive);
    void setTraceMode(bool traceMode);
    void selectVertex(int index);

signals:
    void countChanged(int count);
    void pathChanged();
    void dirtyChanged(bool dirty);
    void cleared();
    void interactiveChanged(bool interactive);
    void isValidChanged();
    void isEmptyChanged();
    void traceModeChanged(bool traceMode);
    void selectedVertexChanged(int index);

private slots:
    void _polylineModelCountChanged(int count);
    void _polylineModelDirtyChanged(bool dirty);

private:
    void                _init();
    VyrQGeoCoordinate*  _newVertex(const QGeoCoordinate& coordinate);
    void                _markDirty();

    QVariantList        _polylinePath;
    QmlObjectListModel  _polylineModel;
    bool                _dirty          = false;
    bool                _interactive    = false;
    bool                _resetActive    = false;
    bool                _traceMode      = false;
    int                 _selectedVertex = -1;
    int                 _countAtReset   = 0;
};
