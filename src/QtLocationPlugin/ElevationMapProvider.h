#pragma once

#include "MapProvider.h"

/// Base of the providers of terrain elevation tiles instead of images.
class ElevationProvider : public MapProvider
{
    Q_OBJECT
public:
    ElevationProvider(const QString& referrer, const QString& imageFormat, quint32 averageTileSize,
                      VyrMapType::MapStyle mapStyle, QObject* parent)
        : MapProvider(referrer, imageFormat, averageTileSize, mapStyle, parent) {}

    bool isElevationSource() const override { return true; }
};

/// AirMap height carpets on a grid of 0.01 degree cells (the zoom is ignored; rows run from
/// south to north).
class AirmapElevationProvider : public ElevationProvider
{
    Q_OBJECT
public:
    AirmapElevationProvider(const QString& referrer, const QString& imageFormat, quint32 averageTileSize,
                            VyrMapType::MapStyle mapStyle, QObject* parent)
        : ElevationProvider(referrer, imageFormat, averageTileSize, mapStyle, parent) {}

    int longitudeToTileX(double longitude, int zoom) const override;
    int latitudeToTileY(double latitude, int zoom) const override;
    VyrTileRange tileRange(int zoom, double topleftLon, double topleftLat,
                           double bottomRightLon, double bottomRightLat) const override;

    static constexpr double tileSizeDegrees = 0.01;

protected:
    QString _buildTileUrl(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;
};
