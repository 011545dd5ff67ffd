#pragma once

#include "ProtocolTimer.h"
#include "TerrainAnswerSource.h"

#include <QGeoCoordinate>
#include <QLoggingCategory>
#include <QObject>
#include <QVariantList>

Q_DECLARE_LOGGING_CATEGORY(FlightPathSegmentLog)

/// One straight leg of a planned flight path between two coordinates at two AMSL altitudes. It
/// fetches the terrain heights along the leg and tells whether the straight climb or descent
/// between the two altitudes hits the terrain.
class FlightPathSegment : public QObject
{
    Q_OBJECT

public:
    enum SegmentType {
        SegmentTypeTakeoff,         ///< the first 10 m are not checked
        SegmentTypeGeneric,
        SegmentTypeLand,            ///< the last 10 m are not checked
        SegmentTypeTerrainFrame,    ///< flown at a height above terrain: never checked
    };
    Q_ENUM(SegmentType)

    FlightPathSegment(SegmentType segmentType, const QGeoCoordinate& coord1, double coord1AMSLAlt,
                      const QGeoCoordinate& coord2, double coord2AMSLAlt, bool queryTerrainData, QObject* parent);

    Q_PROPERTY(QGeoCoordinate   coordinate1             MEMBER _coord1                  NOTIFY coordinate1Changed)
    Q_PROPERTY(QGeoCoordinate   coordinate2             MEMBER _coord2                  NOTIFY coordinate2Changed)
    Q_PROPERTY(double           coord1AMSLAlt           MEMBER _coord1AMSLAlt           NOTIFY coord1AMSLAltChanged)
    Q_PROPERTY(double           coord2AMSLAlt           MEMBER _coord2AMSLAlt           NOTIFY coord2AMSLAltChanged)
    Q_PROPERTY(bool             specialVisual           MEMBER _specialVisual           NOTIFY specialVisualChanged)
    Q_PROPERTY(QVariantList     amslTerrainHeights      MEMBER _amslTerrainHeights      NOTIFY amslTerrainHeightsChanged)
    Q_PROPERTY(double           distanceBetween         MEMBER _distanceBetween         NOTIFY distanceBetweenChanged)
    Q_PROPERTY(double           finalDistanceBetween    MEMBER _finalDistanceBetween    NOTIFY finalDistanceBetweenChanged)
    Q_PROPERTY(double           totalDistance           MEMBER _totalDistance           NOTIFY totalDistanceChanged)
    Q_PROPERTY(bool             terrainCollision        MEMBER _collisionIsTerrain      NOTIFY terrainCollisionChanged)
    Q_PROPERTY(SegmentType      segmentType             READ segmentType                CONSTANT)
    /// True when the last terrain query failed: the terrain under the leg is unknown, and a false
    /// terrainCollision then only means that no collision could be checked, not that the leg is clear.
    Q_PROPERTY(bool             terrainUnknown          READ terrainUnknown             NOTIFY terrainUnknownChanged)

    QGeoCoordinate  coordinate1() const             { return _coord1; }
    QGeoCoordinate  coordinate2() const             { return _coord2; }
    double          coord1AMSLAlt() const           { return _coord1AMSLAlt; }
    double          coord2AMSLAlt() const           { return _coord2AMSLAlt; }
    bool            specialVisual() const           { return _specialVisual; }
    QVariantList    amslTerrainHeights() const      { return _amslTerrainHeights; }
    double          distanceBetween() const         { return _distanceBetween; }
    double          finalDistanceBetween() const    { return _finalDistanceBetween; }
    double          totalDistance() const           { return _totalDistance; }
    bool            terrainCollision() const        { return _collisionIsTerrain; }
    SegmentType     segmentType() const             { return _segmentType; }
    bool            terrainUnknown() const          { return _terrainUnknown; }

    void setSpecialVisual(bool specialVisual);

public slots:
    void setCoordinate1     (const QGeoCoordinate& coordinate);
    void setCoordinate2     (const QGeoCoordinate& coordinate);
    void setCoord1AMSLAlt   (double alt);
    void setCoord2AMSLAlt   (double alt);

signals:
    void coordinate1Changed         (QGeoCoordinate coordinate);
    void coordinate2Changed         (QGeoCoordinate coordinate);
    void coord1AMSLAltChanged       ();
    void coord2AMSLAltChanged       ();
    void specialVisualChanged       (bool specialVisual);
    void amslTerrainHeightsChanged  ();
    void distanceBetweenChanged     (double distanceBetween);
    void finalDistanceBetweenChanged(double finalDistanceBetween);
    void totalDistanceChanged       (double totalDistance);
    void terrainCollisionChanged    (bool terrainCollision);
    void terrainUnknownChanged      (bool terrainUnknown);

private slots:
    void _sendTerrainPathQuery  ();
    void _terrainDataReceived   (bool success, TerrainPathHeights pathHeights);
    void _updateTotalDistance   ();
    void _updateTerrainCollision();

private:
    void _setTerrainUnknown(bool terrainUnknown);

    QGeoCoordinate      _coord1;
    QGeoCoordinate      _coord2;
    double              _coord1AMSLAlt          = 0;
    double              _coord2AMSLAlt          = 0;
    bool                _specialVisual          = false;
    QVariantList        _amslTerrainHeights;
    double              _distanceBetween        = 0;
    double              _finalDistanceBetween   = 0;
    double              _totalDistance          = 0;
    bool                _collisionIsTerrain     = false;
    bool                _terrainUnknown         = false;
    SegmentType         _segmentType            = SegmentTypeGeneric;
    bool                _queryTerrainData       = false;
    ProtocolTimer       _delayedTerrainPathQueryTimer;
    TerrainPathAnswer*  _currentTerrainPathQuery = nullptr;
};
