#include "GPSManager.h"

GPSManager::GPSManager(VyrApplication* app, VyrToolbox* toolbox)
    : VyrTool(app, toolbox)
{
    // The meta-types GPSPositionMessage and GPSSatelliteMessage are registered here once the
    // receiver drivers that define them land.
}

GPSManager::~GPSManager()
{
    disconnectGPS();
}

void GPSManager::setToolbox(VyrToolbox* toolbox)
{
    VyrTool::setToolbox(toolbox);
}

void GPSManager::connectGPS(const QString& device, const QString& gpsType)
{
    disconnectGPS();
    _device = device;
    _gpsType = gpsType;
    _connected = true;
    emit onConnect();
}

void GPSManager::disconnectGPS()
{
    if (!_connected) {
        return;
    }
    _connected = false;
    _device.clear();
    _gpsType.clear();
    emit onDisconnect();
}
