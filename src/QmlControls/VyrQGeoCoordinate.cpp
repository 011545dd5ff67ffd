/*
 * Stores one coordinate and marks the object dirty when it changes; both setters compare first, so
 * setting the same value again emits nothing.
 */
#include "VyrQGeoCoordinate.h"

#include <QQmlEngine>

VyrQGeoCoordinate::VyrQGeoCoordinate(const QGeoCoordinate& coordinate, QObject* parent)
    : QObject(parent)
    , _coordinate(coordinate)
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

void VyrQGeoCoordinate::setCoordinate(const QGeoCoordinate& coordinate)
{
    if (coordinate != _coordinate) {
        // Stored before the signals, so a handler that reads coordinate() back gets the new value.
        _coordinate = coordinate;
        emit coordinateChanged(_coordinate);
        setDirty(true);
    }
}

void VyrQGeoCoordinate::setDirty(bool dirty)
{
    if (dirty != _dirty) {
        _dirty = dirty;
        emit dirtyChanged(_dirty);
    }
}
