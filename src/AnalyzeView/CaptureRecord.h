#pragma once

#include <cmath>
#include <cstdint>

/// One camera capture read from a flight log: time, sequence number and position.
struct CaptureRecord
{
    double  utcSeconds = 0;     ///< seconds since 1970-01-01 UTC (0 when the log has no time)
    int32_t sequence = 0;
    double  latitude = 0;       ///< degrees
    double  longitude = 0;      ///< degrees, in [-180, 180)
    float   altitude = 0;       ///< metres, as the log stores it

    /// Whether the position is one a photo can be tagged with: finite, latitude within ±90°,
    /// longitude within ±180°, altitude within ±10,000 km.
    bool positionInRange() const
    {
        return std::isfinite(latitude) && std::fabs(latitude) <= 90
               && std::isfinite(longitude) && std::fabs(longitude) <= 180
               && std::isfinite(altitude) && std::fabs(altitude) <= 1e7f;
    }

    /// A longitude brought into [-180, 180): 190 gives -170, -190 gives 170.
    static double normalizedLongitude(double longitude)
    {
        if (!std::isfinite(longitude)) {
            return longitude;
        }
        double value = std::fmod(longitude + 180.0, 360.0);
        if (value < 0) {
            value += 360.0;
        }
        value -= 180.0;
        // fmod of a value just below a multiple of 360 can round up to it.
        return value >= 180.0 ? value - 360.0 : value;
    }
};
