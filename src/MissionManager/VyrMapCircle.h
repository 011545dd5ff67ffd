/*
 * Declares a circle that views edit through properties and that other code can watch for unsaved
 * changes through the VyrDirtyItem interface. The center and the radius fact feed one dirty flag,
 * whereas the interactive and rotation flags only steer the display. Once set, the dirty flag
 * stays until setDirty or clearDirty resets it.
 */
#pragma once

#include "VyrDirtyItem.h"

#include "Fact.h"

#include <QGeoCoordinate>
#include <QJsonObject>
#include <QMap>
#include <QObject>

/// An editable geographic circle: a center and a radius in metres, with display flags for a
/// rotation arrow (the vehicle's orbit in progress). Base of the geofence circle.
class VyrMapCircle : public QObject, public VyrDirtyItem
{
    Q_OBJECT

public:
    // Binds the callback to context, so Qt drops the connection when that object is destroyed. The
    // callback hears of later changes only; read dirty() for the state at the time of connecting.
    // The returned handle allows an earlier disconnect.
    QMetaObject::Connection connectDirtyChanged(QObject* context, std::function<void(bool)> callback) override
    {
        return connect(this, &VyrMapCircle::dirtyChanged, context, std::move(callback));
    }
    void clearDirty() override { setDirty(false); }

private:

public:
    explicit VyrMapCircle(QObject* parent = nullptr);

    Q_PROPERTY(bool             dirty               READ dirty              WRITE setDirty              NOTIFY dirtyChanged)
    Q_PROPERTY(QGeoCoordinate   center              READ center             WRITE setCenter             NOTIFY centerChanged)
    Q_PROPERTY(Fact*            radius              READ radius                                         CONSTANT)
    Q_PROPERTY(bool             interactive         READ interactive        WRITE setInteractive        NOTIFY interactiveChanged)
    Q_PROPERTY(bool             showRotation        READ showRotation       WRITE setShowRotation       NOTIFY showRotationChanged)
    Q_PROPERTY(bool             clockwiseRotation   READ clockwiseRotation  WRITE setClockwiseRotation  NOTIFY clockwiseRotationChanged)

    /// Writes the key "circle" ({"center": [lat, lon], "radius": metres}); dirty stays as it is.
    void saveToJson(QJsonObject& json);
    // On false, errorString holds the reason and the circle is unchanged. On true, the interactive
    // and rotation flags are back at their defaults, since the JSON form holds none of them.
    bool loadFromJson(const QJsonObject& json, QString& errorString);

    bool            dirty() const               { return _dirty; }
    QGeoCoordinate  center() const              { return _center; }
    Fact*           radius()                    { return &_radius; }
    // Lets copying code read the radius of a const circle without being able to edit it.
    const Fact*     radius() const              { return &_radius; }
    bool            interactive() const         { return _interactive; }
    bool            showRotation() const        { return _showRotation; }
    bool            clockwiseRotation() const   { return _clockwiseRotation; }

    void setDirty(bool dirty);
    void setCenter(QGeoCoordinate newCenter);
    void setInteractive(bool interactive);
    void setShowRotation(bool showRotation);
    void setClockwiseRotation(bool clockwiseRotation);

    static const char* jsonCircleKey;       ///< "circle"
    static const char* jsonCenterKey;       ///< "center"
    static const char* jsonRadiusKey;       ///< "radius"

signals:
    void dirtyChanged(bool dirty);
    void centerChanged(QGeoCoordinate center);
    void interactiveChanged(bool interactive);
    void showRotationChanged(bool showRotation);
    void clockwiseRotationChanged(bool clockwiseRotation);

public slots:
    // Public so that a derived class can name it as &VyrMapCircle::_setDirty in a connect; for a
    // protected member that expression would not compile there.
    void _setDirty();

protected:
    /// For the fence circle's constructors: the values are taken without marking the circle dirty.
    VyrMapCircle(const QGeoCoordinate& center, double radius, bool showRotation, bool clockwiseRotation,
                 QObject* parent);

private:
    void _init();

    bool                            _dirty              = false;
    QGeoCoordinate                  _center;
    Fact                            _radius;
    bool                            _interactive        = false;
    bool                            _showRotation       = false;
    bool                            _clockwiseRotation  = true;
    QMap<QString, FactMetaData*>    _nameToMetaDataMap;
};
