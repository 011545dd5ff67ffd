/*
 * Keeps the latest state of one target by merging partial reports into it. The constructor passes
 * the first report through update(), the same path that later ones take. update() changes and
 * signals only fields flagged as present, and info() hands the merged state back as a report.
 */
#include "ADSBVehicle.h"

#include "VyrLoggingCategory.h"
#include "VyrMath.h"

#include <QtMath>

ADSBVehicle::ADSBVehicle(const VehicleInfo_t& vehicleInfo, QObject* parent)
    : QObject(parent)
    , _icaoAddress(vehicleInfo.icaoAddress)
    , _altitude(qQNaN())
    , _heading(qQNaN())
{
    // The address is set above, so the mismatch check passes; the signals reach nobody, since
    // nothing can be connected yet.
    update(vehicleInfo);
}

void ADSBVehicle::update(const VehicleInfo_t& vehicleInfo)
{
    if (vehicleInfo.icaoAddress != _icaoAddress) {
        qCWarning(ADSBVehicleManagerLog) << "ICAO address mismatch expected:actual" << _icaoAddress << vehicleInfo.icaoAddress;
        return;
    }

    const uint32_t flags = vehicleInfo.availableFlags;
    if ((flags & CallsignAvailable) && vehicleInfo.callsign != _callsign) {
        _callsign = vehicleInfo.callsign;
        emit callsignChanged();
    }
    if ((flags & LocationAvailable) && vehicleInfo.location != _coordinate) {
        _coordinate = vehicleInfo.location;
        emit coordinateChanged();
    }
    if ((flags & AltitudeAvailable) && !fuzzyCompare(vehicleInfo.altitude, _altitude)) {
        _altitude = vehicleInfo.altitude;
        emit altitudeChanged();
    }
    if ((flags & HeadingAvailable) && !fuzzyCompare(vehicleInfo.heading, _heading)) {
        _heading = vehicleInfo.heading;
        emit headingChanged();
    }
    if ((flags & AlertAvailable) && vehicleInfo.alert != _alert) {
        _alert = vehicleInfo.alert;
        emit alertChanged();
    }
    // Flags add up over reports: a position (4 | 8) followed by a heading (16) leaves 28. The
    // timer restarts even when no value changed, because expired() measures silence, not change.
    _seenFlags |= flags;
    _lastUpdateTimer.start();
}

ADSBVehicle::VehicleInfo_t ADSBVehicle::info() const
{
    VehicleInfo_t info;
    info.icaoAddress    = _icaoAddress;
    info.callsign       = _callsign;
    info.location       = _coordinate;
    info.altitude       = _altitude;
    info.heading        = _heading;
    info.alert          = _alert;
    info.availableFlags = _seenFlags;
    return info;
}
