#pragma once

#include "ADSBVehicle.h"
#include "VyrToolbox.h"

#include <QMap>
#include <QTimer>

/// Air traffic from an ADS-B receiver.
class ADSBVehicleManager : public VyrTool
{
    Q_OBJECT

public:
    ADSBVehicleManager(VyrApplication* app, VyrToolbox* toolbox);

    void setToolbox(VyrToolbox* toolbox) override;

    /// Updates the target with the report's ICAO address from the fields the report carries;
    /// a report for an unknown address creates the target only when it carries a location.
    void adsbVehicleUpdate(const ADSBVehicle::VehicleInfo_t& vehicleInfo);

    /// The known target with that address; false when there is none.
    bool adsbVehicleInfo(uint32_t icaoAddress, ADSBVehicle::VehicleInfo_t* vehicleInfo) const;
    int  adsbVehicleCount() const { return _adsbVehicleInfoMap.count(); }

    /// Most targets kept at once; reports for further new addresses are dropped.
    static constexpr int kMaxAdsbVehicles = 2000;

private:
    QMap<uint32_t, QObject*> _adsbICAOMap;
    QTimer                   _adsbVehicleCleanupTimer;
    QMap<uint32_t, ADSBVehicle::VehicleInfo_t> _adsbVehicleInfoMap;
    bool                     _limitLogged = false;
};
