#pragma once

#include <QGeoCoordinate>
#include <QString>

// Conversions between geographic coordinates and local or grid coordinates.
//
// The local north/east/down conversions use a spherical earth of radius 6371000 m
// (azimuthal equidistant projection about the origin). The UTM, UPS and MGRS conversions
// use GeographicLib on the WGS-84 ellipsoid. All functions are pure and thread safe; none
// lets a library exception escape.

/// Position of coord relative to origin: x north, y east, z down (metres).
void geoToNed(const QGeoCoordinate& coord, const QGeoCoordinate& origin, double* x, double* y, double* z);

/// Sets latitude, longitude and altitude of *coord from north/east/down metres about origin.
void nedToGeo(double x, double y, double z, const QGeoCoordinate& origin, QGeoCoordinate* coord);

/// UTM zone number (1-60) with easting and northing; 0 in the polar UPS regions and on failure.
int geoToUtm(const QGeoCoordinate& coord, double& easting, double& northing);

/// Sets latitude and longitude of coord (altitude untouched); false and coord unchanged on failure.
bool utmToGeo(double easting, double northing, int zone, bool southhemi, QGeoCoordinate& coord);

/// MGRS reference at 1 m precision, split as "<zone+letters> <easting> <northing>"; empty on failure.
QString geoToMgrs(const QGeoCoordinate& coord);

/// Centre of the MGRS square given by the text (white space ignored); false when not valid MGRS.
bool mgrsToGeo(QString mgrs, QGeoCoordinate& coord);
