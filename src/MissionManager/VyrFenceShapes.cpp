/*
 * Implements two plain fence shapes, a polygon held as a coordinate list and a circle held as a
 * center plus a radius fact. The copy constructors take over values but neither parent nor
 * connections, while assignment runs through change checks so that listeners to the flag, path and
 * center hear only of what differs. Neither shape tracks a dirty state or handles JSON.
 */
#include "VyrFenceShapes.h"

VyrFencePolygon::VyrFencePolygon(bool inclusion, QObject* parent)
    : QObject(parent)
    , _inclusion(inclusion)
{
}

VyrFencePolygon::VyrFencePolygon(const VyrFencePolygon& other, QObject* parent)
    : QObject(parent)
    , _inclusion(other._inclusion)
    , _vertices(other._vertices)
{
}

const VyrFencePolygon& VyrFencePolygon::operator=(const VyrFencePolygon& other)
{
    // The flag is reported before the vertices are replaced, so a listener to inclusionChanged
    // still reads the old path here.
    setInclusion(other._inclusion);
    if (_vertices != other._vertices) {
        _vertices = other._vertices;
        emit pathChanged();
    }
    return *this;
}

void VyrFencePolygon::setInclusion(bool inclusion)
{
    if (inclusion != _inclusion) {
        _inclusion = inclusion;
        emit inclusionChanged(inclusion);
    }
}

QVariantList VyrFencePolygon::path() const
{
    QVariantList path;
    for (const QGeoCoordinate& vertex : _vertices) {
        path.append(QVariant::fromValue(vertex));
    }
    return path;
}

void VyrFencePolygon::appendVertex(const QGeoCoordinate& coordinate)
{
    _vertices.append(coordinate);
    emit pathChanged();
}

void VyrFencePolygon::clear()
{
    // Clearing an empty polygon emits nothing.
    if (!_vertices.isEmpty()) {
        _vertices.clear();
        emit pathChanged();
    }
}

VyrFenceCircle::VyrFenceCircle(QObject* parent)
    : QObject(parent)
    , _radius(0, QStringLiteral("Radius"), FactMetaData::valueTypeDouble, this)
{
}

VyrFenceCircle::VyrFenceCircle(const QGeoCoordinate& center, double radius, bool inclusion, QObject* parent)
    : QObject(parent)
    , _inclusion(inclusion)
    , _center(center)
    , _radius(0, QStringLiteral("Radius"), FactMetaData::valueTypeDouble, this)
{
    _radius.setRawValue(radius);
}

VyrFenceCircle::VyrFenceCircle(const VyrFenceCircle& other, QObject* parent)
    : QObject(parent)
    , _inclusion(other._inclusion)
    , _center(other._center)
    , _radius(0, QStringLiteral("Radius"), FactMetaData::valueTypeDouble, this)
{
    // Only the value is copied: each circle keeps a fact of its own, so a later edit of the copy's
    // radius does not reach the source.
    _radius.setRawValue(other._radius.rawValue());
}

const VyrFenceCircle& VyrFenceCircle::operator=(const VyrFenceCircle& other)
{
    setInclusion(other._inclusion);
    setCenter(other._center);
    _radius.setRawValue(other._radius.rawValue());
    return *this;
}

void VyrFenceCircle::setInclusion(bool inclusion)
{
    if (inclusion != _inclusion) {
        _inclusion = inclusion;
        emit inclusionChanged(inclusion);
    }
}

void VyrFenceCircle::setCenter(const QGeoCoordinate& center)
{
    if (center != _center) {
        _center = center;
        emit centerChanged(center);
    }
}
