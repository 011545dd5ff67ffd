/*
 * Turns MAVLink GPS and high-latency messages into facts for the first and second receiver. A
 * message enters through handleMessage, which decodes it and hands its fields to _applyRaw or
 * _setPosition, where they are scaled. Both groups share these two helpers, so a change of scaling
 * there affects both. A message with an id that a group does not handle leaves its facts as they
 * were.
 */
#include "VehicleGPSFactGroup.h"

#include "MAVLinkLib.h"
#include "VyrGeo.h"

#include <QGeoCoordinate>

namespace {

// The marker must suit the width of the field: an unknown 8-bit value is 255, which would pass a
// test against UINT16_MAX and come out as 25.5 with divisor 10. A known 121 with divisor 100 gives
// 1.21.
double dopOrNaN(uint16_t value, double divisor, uint16_t invalid)
{
    return value == invalid ? qQNaN() : value / divisor;
}

} // namespace

VehicleGPSFactGroup::VehicleGPSFactGroup(QObject* parent)
    : FactGroup(1000, QStringLiteral(":/json/Vehicle/GPSFact.json"), parent)
{
    for (Fact* fact : { &_latFact, &_lonFact, &_mgrsFact, &_hdopFact, &_vdopFact, &_courseOverGroundFact,
                        &_lockFact, &_countFact }) {
        _addFact(fact, fact->name());
    }
    // NaN keeps the numeric facts from reading as a real value, such as latitude 0, before the
    // first message.
    const QVariant nan = QVariant(static_cast<double>(std::numeric_limits<float>::quiet_NaN()));
    _latFact.setRawValue(nan);
    _lonFact.setRawValue(nan);
    _mgrsFact.setRawValue(QString());
    _hdopFact.setRawValue(nan);
    _vdopFact.setRawValue(nan);
    _courseOverGroundFact.setRawValue(nan);
}

void VehicleGPSFactGroup::_setPosition(double lat, double lon)
{
    _latFact.setRawValue(lat);
    _lonFact.setRawValue(lon);
    // The MGRS text is derived from the same pair, so it is refreshed here to keep the three facts
    // in step.
    _mgrsFact.setRawValue(geoToMgrs(QGeoCoordinate(lat, lon)));
}

void VehicleGPSFactGroup::_applyRaw(int32_t lat, int32_t lon, uint16_t eph, uint16_t epv, uint16_t cog,
                                    uint8_t fixType, uint8_t satellitesVisible)
{
    // The message holds degrees times 1e7: 473977420 becomes 47.397742.
    _setPosition(lat * 1e-7, lon * 1e-7);
    // 255 means the count is unknown. The fact is an unsigned integer and cannot hold NaN, so 0 is
    // shown.
    _countFact.setRawValue(satellitesVisible == UINT8_MAX ? 0 : satellitesVisible);
    _hdopFact.setRawValue(dopOrNaN(eph, 100.0, UINT16_MAX));
    _vdopFact.setRawValue(dopOrNaN(epv, 100.0, UINT16_MAX));
    // Hundredths of a degree: 9000 becomes 90.0.
    _courseOverGroundFact.setRawValue(cog == UINT16_MAX ? qQNaN() : cog / 100.0);
    _lockFact.setRawValue(fixType);
}

void VehicleGPSFactGroup::handleMessage(Vehicle* /*vehicle*/, mavlink_message_t& message)
{
    switch (message.msgid) {
    case MAVLINK_MSG_ID_GPS_RAW_INT: {
        mavlink_gps_raw_int_t gps;
        mavlink_msg_gps_raw_int_decode(&message, &gps);
        _applyRaw(gps.lat, gps.lon, gps.eph, gps.epv, gps.cog, gps.fix_type, gps.satellites_visible);
        break;
    }
    case MAVLINK_MSG_ID_HIGH_LATENCY: {
        mavlink_high_latency_t highLatency;
        mavlink_msg_high_latency_decode(&message, &highLatency);
        _setPosition(highLatency.latitude / 1e7, highLatency.longitude / 1e7);
        _countFact.setRawValue(0);
        break;
    }
    case MAVLINK_MSG_ID_HIGH_LATENCY2: {
        mavlink_high_latency2_t highLatency2;
        mavlink_msg_high_latency2_decode(&message, &highLatency2);
        _setPosition(highLatency2.latitude * 1e-7, highLatency2.longitude * 1e-7);
        _countFact.setRawValue(0);
        // These fields are 8 bits wide and use divisor 10, so 12 becomes 1.2 and 255 becomes NaN.
        _hdopFact.setRawValue(dopOrNaN(highLatency2.eph, 10.0, UINT8_MAX));
        _vdopFact.setRawValue(dopOrNaN(highLatency2.epv, 10.0, UINT8_MAX));
        break;
    }
    default:
        break;
    }
}

void VehicleGPS2FactGroup::handleMessage(Vehicle* /*vehicle*/, mavlink_message_t& message)
{
    // The base handler is not called, so messages of the first GPS cannot overwrite these facts.
    if (message.msgid != MAVLINK_MSG_ID_GPS2_RAW) {
        return;
    }
    mavlink_gps2_raw_t gps2;
    mavlink_msg_gps2_raw_decode(&message, &gps2);
    _applyRaw(gps2.lat, gps2.lon, gps2.eph, gps2.epv, gps2.cog, gps2.fix_type, gps2.satellites_visible);
}
