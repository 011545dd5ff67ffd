#pragma once

#include "VyrDirtyItem.h"

#include <QGeoCoordinate>
#include <QObject>

/// One coordinate with a dirty flag, visible to QML (the vertices of editable map polygons and
/// polylines). Owned by the application: QML never deletes it.
class VyrQGeoCoordinate : public QObject, public VyrDirtyItem
{
    Q_OBJECT

public:
    QMetaObject::Connection connectDirtyChanged(QObject* context, std::function<void(bool)> callback) override
    {
        return connect(this, &VyrQGeoCoordinate::dirtyChanged, context, std::move(callback));
    }
    void clearDirty() override { setDirty(false); }

private:

public:
    VyrQGeoCoordinate(const QGeoCoordinate& coordinate, QObject* parent = nullptr);

    Q_PROPERTY(QGeoCoordinate coordinate READ coordinate WRITE setCoordinate NOTIFY coordinateChanged)
    Q_PROPERTY(bool           dirty      READ dirty      WRITE setDirty      NOTIFY dirtyChanged)

    QGeoCoordinate coordinate() const { return _coordinate; }
    bool           dirty() const { return _dirty; }

    /// A different coordinate is stored, reported and makes the object dirty.
    void setCoordinate(const QGeoCoordinate& coordinate);
    void setDirty(bool dirty);

signals:
    void coordinateChanged(QGeoCoordinate coordinate);
    void dirtyChanged(bool dirty);

private:
    QGeoCoordinate _coordinate;
    bool           _dirty = false;
};
