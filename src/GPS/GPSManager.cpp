#include "GPSManager.h"

#include "GPSMessages.h"

GPSManager::GPSManager(VyrApplication* app, VyrToolbox* toolbox)
    : VyrTool(app, toolbox)
{
    qRegisterMetaType<GPSPositionMessage>("GPSPositionMessage");
    qRegisterMetaType<GPSSatelliteMessage>("GPSSatelliteMessage");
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
