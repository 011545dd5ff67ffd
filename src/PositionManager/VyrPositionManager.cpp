#include "VyrPositionManager.h"

#include "VyrNmeaPositionInfoSource.h"

#include <QtMath>

#include <cmath>
#include <limits>

VyrPositionManager::VyrPositionManager(VyrApplication* app, VyrToolbox* toolbox)
    : VyrTool(app, toolbox)
    , _gcsHeading(qQNaN())
    , _gcsPositionHorizontalAccuracy(std::numeric_limits<qreal>::infinity())
{
}

VyrPositionManager::~VyrPositionManager()
{
    setNmeaSourceDevice(nullptr);
}

void VyrPositionManager::setToolbox(VyrToolbox* toolbox)
{
    VyrTool::setToolbox(toolbox);
    // The core plugin's makePositionSource and the platform sources are asked here once the
    // core plugin lands.
}

void VyrPositionManager::setNmeaSourceDevice(QIODevice* device)
{
    if (_nmeaSource) {
        _nmeaSource->stopUpdates();
        disconnect(_nmeaSource);
        if (_currentSource == _nmeaSource) {
            _currentSource = nullptr;
        }
        delete _nmeaSource;
        _nmeaSource = nullptr;
    }
    if (!device) {
        return;
    }
    _nmeaSource = new VyrNmeaPositionInfoSource(QNmeaPositionInfoSource::RealTimeMode, this);
    _nmeaSource->setDevice(device);
    // With a range error the NMEA parser reports the horizontal accuracy.
    _nmeaSource->setUserEquivalentRangeError(5.1);
    _currentSource = _nmeaSource;
    _nmeaSource->setPreferredPositioningMethods(QGeoPositionInfoSource::SatellitePositioningMethods);
    connect(_nmeaSource, &QGeoPositionInfoSource::positionUpdated, this, &VyrPositionManager::_positionUpdated);
    _nmeaSource->startUpdates();
}

void VyrPositionManager::_positionUpdated(const QGeoPositionInfo& update)
{
    if (update.hasAttribute(QGeoPositionInfo::HorizontalAccuracy)) {
        const qreal accuracy = update.attribute(QGeoPositionInfo::HorizontalAccuracy);
        if (!qFuzzyCompare(accuracy, _gcsPositionHorizontalAccuracy)) {
            _gcsPositionHorizontalAccuracy = accuracy;
            emit gcsPositionHorizontalAccuracyChanged();
        }
    }
    if (update.coordinate().isValid() && update.coordinate() != _gcsPosition) {
        _gcsPosition = update.coordinate();
        emit gcsPositionChanged(_gcsPosition);
    }
    if (update.hasAttribute(QGeoPositionInfo::Direction)) {
        const qreal heading = update.attribute(QGeoPositionInfo::Direction);
        if (!qFuzzyCompare(heading, _gcsHeading)) {
            _gcsHeading = heading;
            emit gcsHeadingChanged(_gcsHeading);
        }
    }
}
