/*
 * Converts geographic coordinates to and from three forms: metres north, east and down of an
 * origin, UTM, and MGRS text. The local pair computes an azimuthal equidistant projection on a
 * sphere, so distance and bearing from the origin are kept. The UTM and MGRS functions use
 * GeographicLib instead and turn its exceptions and invalid results into 0, false or an empty
 * string. The two that read UTM or MGRS write the coordinate only on success and leave its
 * altitude as it was.
 */
#include "VyrGeo.h"

#include <GeographicLib/MGRS.hpp>
#include <GeographicLib/UTMUPS.hpp>

#include <cmath>
#include <exception>
#include <limits>

namespace {

// Metres. Both local conversions must use the same radius, or a point would not return to where it
// started.
constexpr double kEarthRadius = 6371000.0;
constexpr double kDegToRad    = 0.017453292519943295;
constexpr double kRadToDeg    = 57.29577951308232;
constexpr double kEpsilon     = std::numeric_limits<double>::epsilon();

} // namespace

// x points north, y east and z down. A point one degree due north of the origin gets an x of about
// 111195, and one 30 m above it a z of -30.
void geoToNed(const QGeoCoordinate& coord, const QGeoCoordinate& origin, double* x, double* y, double* z)
{
    // Equality includes the altitude, so a point straight above the origin goes on to the
    // projection and gets x and y close to 0.
    if (coord == origin) {
        *x = 0.0;
        *y = 0.0;
        *z = 0.0;
        return;
    }

    const double lat    = coord.latitude() * kDegToRad;
    const double lon    = coord.longitude() * kDegToRad;
    const double refLat = origin.latitude() * kDegToRad;
    const double refLon = origin.longitude() * kDegToRad;

    const double sinLat    = std::sin(lat);
    const double cosLat    = std::cos(lat);
    const double cosDLon   = std::cos(lon - refLon);
    const double sinRefLat = std::sin(refLat);
    const double cosRefLat = std::cos(refLat);

    // Rounding can push the cosine of the central angle of two nearly identical points
    // just past 1, where acos would answer NaN.
    const double cosC = std::max(-1.0, std::min(1.0, sinRefLat * sinLat + cosRefLat * cosLat * cosDLon));
    const double c    = std::acos(cosC);
    // c / sin(c) approaches 1 as the angle shrinks, but at exactly 0 it would be 0 / 0.
    const double k    = (std::fabs(c) < kEpsilon) ? 1.0 : (c / std::sin(c));

    *x = k * (cosRefLat * sinLat - sinRefLat * cosLat * cosDLon) * kEarthRadius;
    *y = k * cosLat * std::sin(lon - refLon) * kEarthRadius;
    *z = origin.altitude() - coord.altitude();
}

void nedToGeo(double x, double y, double z, const QGeoCoordinate& origin, QGeoCoordinate* coord)
{
    const double xRad = x / kEarthRadius;
    const double yRad = y / kEarthRadius;
    // The angle at the earth's centre between the origin and the point, in radians; both formulas
    // below build on it.
    const double c    = std::sqrt(xRad * xRad + yRad * yRad);
    const double sinC = std::sin(c);
    const double cosC = std::cos(c);

    const double refLon    = origin.longitude() * kDegToRad;
    const double refLat    = origin.latitude() * kDegToRad;
    const double refSinLat = std::sin(refLat);
    const double refCosLat = std::cos(refLat);

    double lat;
    double lon;
    // At the origin itself c is 0 and the division in the latitude formula would give NaN, so the
    // origin's own position is used.
    if (std::fabs(c) > kEpsilon) {
        lat = std::asin(cosC * refSinLat + (xRad * sinC * refCosLat) / c);
        lon = refLon + std::atan2(yRad * sinC, c * refCosLat * cosC - xRad * refSinLat * sinC);
    } else {
        lat = refLat;
        lon = refLon;
    }

    // The origin's longitude plus a bearing offset can step across the antimeridian;
    // bring it back into [-180, 180] so the result stays a valid coordinate.
    double lonDeg = lon * kRadToDeg;
    // An origin at 179.9 with an offset of 0.3 degrees gives 180.2, which becomes -179.8.
    if (lonDeg > 180.0) {
        lonDeg -= 360.0;
    } else if (lonDeg < -180.0) {
        lonDeg += 360.0;
    }

    coord->setLatitude(lat * kRadToDeg);
    coord->setLongitude(lonDeg);
    // z counts downwards: an origin at 100 m and a z of -30 give 130 m.
    coord->setAltitude(origin.altitude() - z);
}

// Returns the UTM zone, 1 to 60, or 0 where there is none: for an invalid position, or near the
// poles, where the library uses UPS and numbers it 0. The hemisphere is not returned, so a caller
// that wants to convert back with utmToGeo must keep it, for example from the sign of the
// latitude.
int geoToUtm(const QGeoCoordinate& coord, double& easting, double& northing)
{
    try {
        int    zone;
        bool   northp;
        double gamma;
        double k;
        GeographicLib::UTMUPS::Forward(coord.latitude(), coord.longitude(), zone, northp, easting, northing, gamma, k);
        // The library reports an invalid position (NaN) as the zone UTMUPS::INVALID
        // rather than by an exception.
        return zone < 0 ? 0 : zone;
    } catch (const std::exception&) {
        return 0;
    }
}

bool utmToGeo(double easting, double northing, int zone, bool southhemi, QGeoCoordinate& coord)
{
    try {
        double lat;
        double lon;
        double gamma;
        double k;
        // The library asks for the northern hemisphere, so the flag is inverted.
        GeographicLib::UTMUPS::Reverse(zone, !southhemi, easting, northing, lat, lon, gamma, k);
        // Checked before the coordinate is touched, because the library can answer NaN without
        // throwing.
        if (!std::isfinite(lat) || !std::isfinite(lon)) {
            return false;
        }
        coord.setLatitude(lat);
        coord.setLongitude(lon);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

QString geoToMgrs(const QGeoCoordinate& coord)
{
    std::string mgrs;
    try {
        int    zone;
        bool   northp;
        double x;
        double y;
        double gamma;
        double k;
        GeographicLib::UTMUPS::Forward(coord.latitude(), coord.longitude(), zone, northp, x, y, gamma, k);
        // An invalid position comes back as the zone UTMUPS::INVALID, for which the MGRS
        // conversion would answer the text "INVALID".
        if (zone >= 0) {
            // Precision 5 means five digits each for easting and northing, which names a square of
            // 1 m. The latitude is passed along for the choice of the band letter.
            GeographicLib::MGRS::Forward(zone, northp, x, y, coord.latitude(), 5, mgrs);
        }
    } catch (const std::exception&) {
        mgrs.clear();
    }

    const QString text = QString::fromStdString(mgrs);

    // The digits after the last letter are easting and northing run together, so the search goes
    // backwards from the end. An empty text has no letter and is returned as it is.
    int lastLetter = -1;
    for (int i = text.length() - 1; i >= 0; --i) {
        if (!text.at(i).isDigit()) {
            lastLetter = i;
            break;
        }
    }
    if (lastLetter < 0) {
        return text;
    }

    // The difference is one more than the number of digits, and the integer division drops the
    // excess: 33TWN1234567890 gives (15 - 4) / 2 = 5 and becomes 33TWN 12345 67890.
    const int digitsEach = (text.length() - lastLetter) / 2;
    return text.left(lastLetter + 1) + QLatin1Char(' ')
           + text.mid(lastLetter + 1, digitsEach) + QLatin1Char(' ')
           + text.mid(lastLetter + 1 + digitsEach);
}

bool mgrsToGeo(QString mgrs, QGeoCoordinate& coord)
{
    // Removes all white space, so the spaced text from geoToMgrs can be read back.
    mgrs = mgrs.simplified().remove(QLatin1Char(' '));

    try {
        int    zone;
        bool   northp;
        double x;
        double y;
        int    precision;
        double lat;
        double lon;
        double gamma;
        double k;
        // x and y are the centre of the named square, so a position that went through geoToMgrs
        // comes back slightly shifted.
        GeographicLib::MGRS::Reverse(mgrs.toStdString(), zone, northp, x, y, precision);
        if (zone < 0) {
            return false;
        }
        GeographicLib::UTMUPS::Reverse(zone, northp, x, y, lat, lon, gamma, k);
        if (!std::isfinite(lat) || !std::isfinite(lon)) {
            return false;
        }
        coord.setLatitude(lat);
        coord.setLongitude(lon);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
