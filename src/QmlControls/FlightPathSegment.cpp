#include "FlightPathSegment.h"

#include "VyrLoggingCategory.h"
#include "VyrMath.h"

VYR_LOGGING_CATEGORY(FlightPathSegmentLog, "FlightPathSegmentLog")

FlightPathSegment::FlightPathSegment(SegmentType segmentType, const QGeoCoordinate& coord1, double coord1AMSLAlt,
                                     const QGeoCoordinate& coord2, double coord2AMSLAlt, bool queryTerrainData,
                                     QObject* parent)
    : QObject(parent)
    , _coord1(coord1)
    , _coord2(coord2)
    , _coord1AMSLAlt(coord1AMSLAlt)
    , _coord2AMSLAlt(coord2AMSLAlt)
    , _segmentType(segmentType)
    , _queryTerrainData(queryTerrainData)
    , _delayedTerrainPathQueryTimer(this)
{
    _delayedTerrainPathQueryTimer.setInterval(200);
    _delayedTerrainPathQueryTimer.setSingleShot(true);
    connect(&_delayedTerrainPathQueryTimer, &ProtocolTimer::timeout, this, &FlightPathSegment::_sendTerrainPathQuery);

    _updateTotalDistance();
    qCDebug(FlightPathSegmentLog) << this << "new" << coord1 << coord2 << coord1AMSLAlt << coord2AMSLAlt << _totalDistance;
    _sendTerrainPathQuery();
}

void FlightPathSegment::setCoordinate1(const QGeoCoordinate& coordinate)
{
    if (_coord1 != coordinate) {
        _coord1 = coordinate;
        emit coordinate1Changed(_coord1);
        _delayedTerrainPathQueryTimer.start();
        _updateTotalDistance();
    }
}

void FlightPathSegment::setCoordinate2(const QGeoCoordinate& coordinate)
{
    if (_coord2 != coordinate) {
        _coord2 = coordinate;
        emit coordinate2Changed(_coord2);
        _delayedTerrainPathQueryTimer.start();
        _updateTotalDistance();
    }
}

void FlightPathSegment::setCoord1AMSLAlt(double alt)
{
    if (!fuzzyCompare(alt, _coord1AMSLAlt)) {
        _coord1AMSLAlt = alt;
        emit coord1AMSLAltChanged();
        _updateTerrainCollision();
    }
}

void FlightPathSegment::setCoord2AMSLAlt(double alt)
{
    if (!fuzzyCompare(alt, _coord2AMSLAlt)) {
        _coord2AMSLAlt = alt;
        emit coord2AMSLAltChanged();
        _updateTerrainCollision();
    }
}

void FlightPathSegment::setSpecialVisual(bool specialVisual)
{
    if (_specialVisual != specialVisual) {
        _specialVisual = specialVisual;
        emit specialVisualChanged(specialVisual);
    }
}

void FlightPathSegment::_updateTotalDistance()
{
    double newTotalDistance = 0;
    if (_coord1.isValid() && _coord2.isValid()) {
        newTotalDistance = _coord1.distanceTo(_coord2);
    }
    if (!fuzzyCompare(newTotalDistance, _totalDistance)) {
        _totalDistance = newTotalDistance;
        emit totalDistanceChanged(_totalDistance);
    }
}

void FlightPathSegment::_sendTerrainPathQuery()
{
    if (!_queryTerrainData || !_coord1.isValid() || !_coord2.isValid()) {
        return;
    }
    qCDebug(FlightPathSegmentLog) << this << "_sendTerrainPathQuery";

    if (_currentTerrainPathQuery) {
        // The superseded answer still arrives and cleans up after itself; it is not wanted.
        disconnect(_currentTerrainPathQuery, nullptr, this, nullptr);
        _currentTerrainPathQuery = nullptr;
    }

    _amslTerrainHeights.clear();
    _distanceBetween = 0;
    _finalDistanceBetween = 0;
    emit distanceBetweenChanged(0);
    emit finalDistanceBetweenChanged(0);
    emit amslTerrainHeightsChanged();

    _currentTerrainPathQuery = TerrainAnswerSource::instance()->requestPathHeights(_coord1, _coord2);
    connect(_currentTerrainPathQuery, &TerrainPathAnswer::terrainDataReceived, this, &FlightPathSegment::_terrainDataReceived);
}

void FlightPathSegment::_terrainDataReceived(bool success, TerrainPathHeights pathHeights)
{
    qCDebug(FlightPathSegmentLog) << this << "_terrainDataReceived" << success << pathHeights.heights.count();
    if (success) {
        if (!fuzzyCompare(pathHeights.distanceBetween, _distanceBetween)) {
            _distanceBetween = pathHeights.distanceBetween;
            emit distanceBetweenChanged(_distanceBetween);
        }
        if (!fuzzyCompare(pathHeights.finalDistanceBetween, _finalDistanceBetween)) {
            _finalDistanceBetween = pathHeights.finalDistanceBetween;
            emit finalDistanceBetweenChanged(_finalDistanceBetween);
        }
        _amslTerrainHeights.clear();
        for (double height : pathHeights.heights) {
            _amslTerrainHeights.append(height);
        }
        emit amslTerrainHeightsChanged();
    }
    // The answer deletes itself after delivering.
    _currentTerrainPathQuery = nullptr;
    // Without heights no collision can be found: the leg is marked unknown, not clear.
    _setTerrainUnknown(!success);
    _updateTerrainCollision();
}

void FlightPathSegment::_setTerrainUnknown(bool terrainUnknown)
{
    if (terrainUnknown != _terrainUnknown) {
        _terrainUnknown = terrainUnknown;
        emit terrainUnknownChanged(_terrainUnknown);
    }
}

void FlightPathSegment::_updateTerrainCollision()
{
    bool newTerrainCollision = false;

    if (_segmentType != SegmentTypeTerrainFrame) {
        const double slope = (_coord2AMSLAlt - _coord1AMSLAlt) / _totalDistance;
        double x = 0;
        const int count = _amslTerrainHeights.count();
        for (int i = 0; i < count; i++) {
            bool ignore = false;
            if (_segmentType == SegmentTypeTakeoff && x < 10) {
                ignore = true;
            } else if (_segmentType == SegmentTypeLand && x > _totalDistance - 10) {
                ignore = true;
            }
            if (!ignore) {
                bool ok = false;
                double y = _amslTerrainHeights[i].toDouble(&ok);
                if (!ok) {
                    y = 0;
                }
                if (y > (slope * x) + _coord1AMSLAlt) {
                    newTerrainCollision = true;
                    break;
                }
            }
            x += (i == count - 2) ? _finalDistanceBetween : _distanceBetween;
        }
    }

    qCDebug(FlightPathSegmentLog) << this << "_updateTerrainCollision new:old" << newTerrainCollision << _collisionIsTerrain;

    if (newTerrainCollision != _collisionIsTerrain) {
        _collisionIsTerrain = newTerrainCollision;
        emit terrainCollisionChanged(_collisionIsTerrain);
    }
}
