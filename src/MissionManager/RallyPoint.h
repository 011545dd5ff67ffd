#pragma once

#include "VyrDirtyItem.h"

#include "Fact.h"

#include <QGeoCoordinate>
#include <QMap>
#include <QObject>
#include <QVariantList>

class FactMetaData;

/// One rally point of the plan being edited: its position as three editable facts (latitude,
/// longitude, altitude above home), exposed to the map as one coordinate.
class RallyPoint : public QObject, public VyrDirtyItem
{
    Q_OBJECT

public:
    QMetaObject::Connection connectDirtyChanged(QObject* context, std::function<void(bool)> callback) override
    {
        return connect(this, &RallyPoint::dirtyChanged, context, std::move(callback));
    }
    void clearDirty() override { setDirty(false); }

private:

public:
    RallyPoint(const QGeoCoordinate& coordinate, QObject* parent = nullptr);
    ~RallyPoint() override;

    Q_PROPERTY(QGeoCoordinate   coordinate      READ coordinate     WRITE setCoordinate NOTIFY coordinateChanged)
    Q_PROPERTY(bool             dirty           READ dirty          WRITE setDirty      NOTIFY dirtyChanged)
    Q_PROPERTY(QVariantList     textFieldFacts  READ textFieldFacts CONSTANT)

    /// Always built from the three facts; there is no separate stored coordinate.
    QGeoCoordinate  coordinate() const;
    void            setCoordinate(const QGeoCoordinate& coordinate);
    bool            dirty() const { return _dirty; }
    void            setDirty(bool dirty);
    /// Longitude, Latitude, RelativeAltitude: the order the item editor lists them in.
    QVariantList    textFieldFacts() const { return _textFieldFacts; }

    /// The default of the RelativeAltitude metadata, 0 when it has none.
    static double   defaultAltitude();

signals:
    void coordinateChanged(QGeoCoordinate coordinate);
    void dirtyChanged(bool dirty);

private slots:
    void _sendCoordinateChanged();

private:
    void _factSetup();
    static void _cacheMetaDataMap();

    bool            _dirty = false;
    Fact            _longitudeFact;
    Fact            _latitudeFact;
    Fact            _altitudeFact;
    QVariantList    _textFieldFacts;

    static QMap<QString, FactMetaData*> _metaDataMap;
};
