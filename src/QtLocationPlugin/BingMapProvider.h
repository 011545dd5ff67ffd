#pragma once

#include "MapProvider.h"

/// Base of the Bing tile providers; the tile reply recognises them to detect Bing's placeholder
/// image for tiles without imagery.
class BingMapProvider : public MapProvider
{
    Q_OBJECT

public:
    BingMapProvider(const QString& imageFormat, quint32 averageTileSize,
                    VyrMapType::MapStyle mapStyle, QObject* parent);

    bool isBingSource() const override { return true; }

    /// The Bing tile URL of one kind: "r" road (png), "a" satellite or "h" hybrid (jpeg).
    static QString bingUrl(UrlFactory* factory, const QString& kind, const QString& extension,
                           const QString& version, const QString& language, int x, int y, int zoom);

protected:
    const QString _bingVersion;
};

class BingRoadMapProvider : public BingMapProvider
{
    Q_OBJECT
public:
    explicit BingRoadMapProvider(QObject* parent)
        : BingMapProvider(QStringLiteral("png"), 1297, VyrMapType::StreetMap, parent) {}
protected:
    QString _buildTileUrl(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;
};

class BingSatelliteMapProvider : public BingMapProvider
{
    Q_OBJECT
public:
    explicit BingSatelliteMapProvider(QObject* parent)
        : BingMapProvider(QStringLiteral("jpg"), 19597, VyrMapType::SatelliteMapDay, parent) {}
protected:
    QString _buildTileUrl(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;
};

class BingHybridMapProvider : public BingMapProvider
{
    Q_OBJECT
public:
    explicit BingHybridMapProvider(QObject* parent)
        : BingMapProvider(QStringLiteral("jpg"), 19597, VyrMapType::HybridMap, parent) {}
protected:
    QString _buildTileUrl(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;
};
