#pragma once

#include <QGeoCoordinate>
#include <QString>

#include <cstdint>

/// One air-traffic target as the ADS-B sources report it.
namespace ADSBVehicle {

/// Which fields of a report carry information.
enum {
    CallsignAvailable = 1 << 1,
    LocationAvailable = 1 << 2,
    AltitudeAvailable = 1 << 3,
    HeadingAvailable  = 1 << 4,
    AlertAvailable    = 1 << 5,
};

struct VehicleInfo_t {
    uint32_t        icaoAddress     = 0;
    QString         callsign;
    QGeoCoordinate  location;
    double          altitude        = 0;    ///< metres
    double          heading         = 0;    ///< degrees
    bool            alert           = false;
    uint32_t        availableFlags  = 0;
};

} // namespace ADSBVehicle

#include <QMetaType>
Q_DECLARE_METATYPE(ADSBVehicle::VehicleInfo_t)
