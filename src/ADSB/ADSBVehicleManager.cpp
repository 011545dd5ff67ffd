#include "ADSBVehicleManager.h"

#include "VyrLoggingCategory.h"

ADSBVehicleManager::ADSBVehicleManager(VyrApplication* app, VyrToolbox* toolbox)
    : VyrTool(app, toolbox)
{
}

void ADSBVehicleManager::setToolbox(VyrToolbox* toolbox)
{
    VyrTool::setToolbox(toolbox);
}

void ADSBVehicleManager::adsbVehicleUpdate(const ADSBVehicle::VehicleInfo_t& vehicleInfo)
{
    auto it = _adsbVehicleInfoMap.find(vehicleInfo.icaoAddress);
    if (it == _adsbVehicleInfoMap.end()) {
        if (!(vehicleInfo.availableFlags & ADSBVehicle::LocationAvailable)) {
            return;
        }
        if (_adsbVehicleInfoMap.count() >= kMaxAdsbVehicles) {
            if (!_limitLogged) {
                _limitLogged = true;
                qCWarning(ADSBVehicleManagerLog) << "Too many ADS-B targets, ignoring new addresses beyond" << kMaxAdsbVehicles;
            }
            return;
        }
        _adsbVehicleInfoMap.insert(vehicleInfo.icaoAddress, vehicleInfo);
        return;
    }

    ADSBVehicle::VehicleInfo_t& known = it.value();
    const uint32_t flags = vehicleInfo.availableFlags;
    if (flags & ADSBVehicle::CallsignAvailable) {
        known.callsign = vehicleInfo.callsign;
    }
    if (flags & ADSBVehicle::LocationAvailable) {
        known.location = vehicleInfo.location;
    }
    if (flags & ADSBVehicle::AltitudeAvailable) {
        known.altitude = vehicleInfo.altitude;
    }
    if (flags & ADSBVehicle::HeadingAvailable) {
        known.heading = vehicleInfo.heading;
    }
    if (flags & ADSBVehicle::AlertAvailable) {
        known.alert = vehicleInfo.alert;
    }
    known.availableFlags |= flags;
}

bool ADSBVehicleManager::adsbVehicleInfo(uint32_t icaoAddress, ADSBVehicle::VehicleInfo_t* vehicleInfo) const
{
    auto it = _adsbVehicleInfoMap.constFind(icaoAddress);
    if (it == _adsbVehicleInfoMap.constEnd()) {
        return false;
    }
    if (vehicleInfo) {
        *vehicleInfo = it.value();
    }
    return true;
}
