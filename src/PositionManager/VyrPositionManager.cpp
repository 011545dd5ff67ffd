#include "VyrPositionManager.h"

#include "VyrNmeaPositionInfoSource.h"

VyrPositionManager::VyrPositionManager(VyrApplication* app, VyrToolbox* toolbox)
    : VyrTool(app, toolbox)
{
}

VyrPositionManager::~VyrPositionManager()
{
    delete _nmeaSource;
}

void VyrPositionManager::setToolbox(VyrToolbox* toolbox)
{
    VyrTool::setToolbox(toolbox);
}

void VyrPositionManager::setNmeaSourceDevice(QIODevice* device)
{
    if (_nmeaSource) {
        _nmeaSource->stopUpdates();
        disconnect(_nmeaSource, nullptr, this, nullptr);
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
    _nmeaSource->setUserEquivalentRangeError(5.1);

    // Switch the current source to the NMEA source.
    if (_currentSource) {
        _currentSource->stopUpdates();
    }
    _currentSource = _nmeaSource;
    _currentSource->setPreferredPositioningMethods(QGeoPositionInfoSource::SatellitePositioningMethods);
    _currentSource->setUpdateInterval(_currentSource->minimumUpdateInterval());
    _currentSource->startUpdates();
}
