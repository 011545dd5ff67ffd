/*
 * Stores a geographic box as two corners and derives its centre, outline and size from them on
 * each call. Every derived value checks isValid() first, so a cube that still holds a reset value
 * gives an invalid coordinate, an empty list or 0. width() and height() feed area(), which in turn
 * decides whether polygon2D() clips.
 */
#include "VyrGeoBoundingCube.h"

#include <cmath>

const double VyrGeoBoundingCube::MaxAlt = 1000000.0;

VyrGeoBoundingCube::VyrGeoBoundingCube(QObject* parent)
    : QObject(parent)
{
    reset();
}

VyrGeoBoundingCube::VyrGeoBoundingCube(const QGeoCoordinate& p1, const QGeoCoordinate& p2, QObject* parent)
    : QObject(parent)
    , pointNW(p1)
    , pointSE(p2)
{
}

// QObject cannot be copied, so the new cube starts without a parent and takes over only the
// corners.
VyrGeoBoundingCube::VyrGeoBoundingCube(const VyrGeoBoundingCube& other)
    : QObject(nullptr)
    , pointNW(other.pointNW)
    , pointSE(other.pointSE)
{
}

VyrGeoBoundingCube& VyrGeoBoundingCube::operator=(const VyrGeoBoundingCube& other)
{
    pointNW = other.pointNW;
    pointSE = other.pointSE;
    return *this;
}

bool VyrGeoBoundingCube::operator==(const VyrGeoBoundingCube& other) const
{
    return pointNW == other.pointNW && pointSE == other.pointSE;
}

void VyrGeoBoundingCube::reset()
{
    pointNW = QGeoCoordinate(-90.0, 180.0, MaxAlt);
    pointSE = QGeoCoordinate(90.0, -180.0, -MaxAlt);
}

bool VyrGeoBoundingCube::isValid() const
{
    // The exact comparisons work because reset() stores these same values. A corner without an
    // altitude holds NaN there, which fails the comparison, so two-dimensional corners make the
    // cube invalid.
    return pointNW.isValid() && pointSE.isValid()
        && pointNW.latitude() != -90.0 && pointSE.latitude() != 90.0
        && pointNW.longitude() != 180.0 && pointSE.longitude() != -180.0
        && pointNW.altitude() < MaxAlt && pointSE.altitude() > -MaxAlt;
}

QGeoCoordinate VyrGeoBoundingCube::center() const
{
    if (!isValid()) {
        return QGeoCoordinate();
    }
    // Shifted to 0..180, averaged and shifted back: latitudes 10 and -20 give (100 + 70) / 2 - 90
    // = -5.
    const double lat = (((pointNW.latitude() + 90.0) + (pointSE.latitude() + 90.0)) / 2.0) - 90.0;
    const double lon = (((pointNW.longitude() + 180.0) + (pointSE.longitude() + 180.0)) / 2.0) - 180.0;
    const double alt = (pointNW.altitude() + pointSE.altitude()) / 2.0;
    return QGeoCoordinate(lat, lon, alt);
}

QList<QGeoCoordinate> VyrGeoBoundingCube::polygon2D(double clipTo) const
{
    QList<QGeoCoordinate> coords;
    if (!isValid()) {
        return coords;
    }

    QGeoCoordinate nw = pointNW;
    QGeoCoordinate se = pointSE;
    if (clipTo > 0.0 && clipTo < area()) {
        const QGeoCoordinate c = center();
        const double side          = std::sqrt(clipTo);              // km
        // For clipTo = 4 the side is 2 km, and the corners lie about 1414 m from the centre.
        const double halfDiagonalM = side / std::sqrt(2.0) * 1000.0; // m
        nw = c.atDistanceAndAzimuth(halfDiagonalM, 315.0);
        se = c.atDistanceAndAzimuth(halfDiagonalM, 135.0);
        nw.setAltitude(c.altitude());
        se.setAltitude(c.altitude());
    }
    // The whole ring lies at one altitude: the lower one of the cube, or the centre's when
    // clipped.
    const double alt = se.altitude();
    coords.append(QGeoCoordinate(nw.latitude(), nw.longitude(), alt));
    coords.append(QGeoCoordinate(nw.latitude(), se.longitude(), alt));
    coords.append(QGeoCoordinate(se.latitude(), se.longitude(), alt));
    coords.append(QGeoCoordinate(se.latitude(), nw.longitude(), alt));
    coords.append(QGeoCoordinate(nw.latitude(), nw.longitude(), alt));
    return coords;
}

double VyrGeoBoundingCube::width() const
{
    if (!isValid()) {
        return 0.0;
    }
    const QGeoCoordinate ne(pointNW.latitude(), pointSE.longitude());
    return pointNW.distanceTo(ne);
}

double VyrGeoBoundingCube::height() const
{
    if (!isValid()) {
        return 0.0;
    }
    const QGeoCoordinate sw(pointSE.latitude(), pointNW.longitude());
    return pointNW.distanceTo(sw);
}

double VyrGeoBoundingCube::area() const
{
    if (!isValid()) {
        return 0.0;
    }
    return (width() / 1000.0) * (height() / 1000.0);
}

double VyrGeoBoundingCube::radius() const
{
    if (!isValid()) {
        return 0.0;
    }
    // distanceTo() measures along the surface, so the altitude range does not count.
    return pointNW.distanceTo(pointSE) / 2.0;
}
