/*
 * Declares the fence shapes as objects that QML can bind to and C++ can read directly. Vertices,
 * flag and center change through methods that emit the matching signal, while the radius is edited
 * through its fact. A circle built from a parent alone is an inclusion area with no center and
 * still needs both center and radius.
 */
#pragma once

#include "Fact.h"

#include <QGeoCoordinate>
#include <QList>
#include <QObject>
#include <QVariantList>

/// A fence polygon: its vertices and whether the vehicle must stay inside (inclusion) or
/// outside it. Copies carry the vertices and the flag.
class VyrFencePolygon : public QObject
{
    Q_OBJECT

public:
    explicit VyrFencePolygon(bool inclusion, QObject* parent = nullptr);
    VyrFencePolygon(const VyrFencePolygon& other, QObject* parent = nullptr);
    const VyrFencePolygon& operator=(const VyrFencePolygon& other);

    // path and count share pathChanged, so one signal refreshes both. Each read of path builds a
    // new list, which costs a copy of every vertex.
    Q_PROPERTY(bool         inclusion   READ inclusion  WRITE setInclusion  NOTIFY inclusionChanged)
    Q_PROPERTY(QVariantList path        READ path                           NOTIFY pathChanged)
    Q_PROPERTY(int          count       READ count                          NOTIFY pathChanged)

    bool                    inclusion() const       { return _inclusion; }
    void                    setInclusion(bool inclusion);
    /// The vertices as QGeoCoordinate values.
    QVariantList            path() const;
    // Gives the stored list itself, not a copy: the reference is valid while the polygon lives and
    // shows later edits. Take a copy before changing the polygon inside a loop over it.
    const QList<QGeoCoordinate>& coordinateList() const { return _vertices; }
    int                     count() const           { return _vertices.count(); }
    void                    appendVertex(const QGeoCoordinate& coordinate);
    void                    clear();

signals:
    void inclusionChanged(bool inclusion);
    void pathChanged();

private:
    bool                    _inclusion = true;
    QList<QGeoCoordinate>   _vertices;
};

/// A fence circle: centre, radius (metres, in a fact for the editor) and the inclusion flag.
class VyrFenceCircle : public QObject
{
    Q_OBJECT

public:
    explicit VyrFenceCircle(QObject* parent = nullptr);
    VyrFenceCircle(const QGeoCoordinate& center, double radius, bool inclusion, QObject* parent = nullptr);
    VyrFenceCircle(const VyrFenceCircle& other, QObject* parent = nullptr);
    const VyrFenceCircle& operator=(const VyrFenceCircle& other);

    Q_PROPERTY(bool             inclusion   READ inclusion  WRITE setInclusion  NOTIFY inclusionChanged)
    Q_PROPERTY(QGeoCoordinate   center      READ center     WRITE setCenter     NOTIFY centerChanged)
    Q_PROPERTY(Fact*            radius      READ radius                         CONSTANT)

    bool            inclusion() const   { return _inclusion; }
    void            setInclusion(bool inclusion);
    QGeoCoordinate  center() const      { return _center; }
    void            setCenter(const QGeoCoordinate& center);
    // The pointer stays the same for the circle's whole life, which is why the property is
    // CONSTANT; a new radius has to be observed on the fact, as the circle has no signal for it.
    Fact*           radius()            { return &_radius; }
    double          radiusMeters() const { return _radius.rawValue().toDouble(); }

signals:
    void inclusionChanged(bool inclusion);
    void centerChanged(QGeoCoordinate center);

private:
    bool            _inclusion = true;
    QGeoCoordinate  _center;
    Fact            _radius;
};
