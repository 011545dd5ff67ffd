/*
 * Declares the Mapbox tile providers, a family whose behaviour sits entirely in the base class.
 * The subclasses just pass style id, tile size and map style on, so the map that appears depends
 * on the id given at construction and not on the class. The base turns that id into a tile URL,
 * with one reserved id that switches to the account and style from the settings.
 */
#pragma once

#include "MapProvider.h"

/// Base of the Mapbox style providers; without a "mapboxToken" setting they serve no tile.
class MapboxMapProvider : public MapProvider
{
    Q_OBJECT

public:
    // There is no image format parameter: the base is given "jpg" as the default for tile data
    // without a known signature.
    MapboxMapProvider(const QString& styleId, quint32 averageTileSize, VyrMapType::MapStyle mapStyle,
                      QObject* parent);

    // The reference is valid as long as the provider lives.
    const QString& styleId() const { return _styleId; }

    // A marker that _buildTileUrl compares with the style id. It does not appear in a URL; the
    // style name from the settings takes its place.
    static constexpr const char* customStyleId = "mapbox.custom";

protected:
    QString _buildTileUrl(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;

    // Fixed at construction and placed unescaped into the URL path, so it must be usable as a path
    // segment.
    const QString _styleId;
};

class MapboxStreetMapProvider : public MapboxMapProvider
{
    Q_OBJECT
public:
    MapboxStreetMapProvider(const QString& styleId, quint32 averageTileSize, VyrMapType::MapStyle mapStyle, QObject* parent)
        : MapboxMapProvider(styleId, averageTileSize, mapStyle, parent) {}
};

class MapboxLightMapProvider : public MapboxMapProvider
{
    Q_OBJECT
public:
    MapboxLightMapProvider(const QString& styleId, quint32 averageTileSize, VyrMapType::MapStyle mapStyle, QObject* parent)
        : MapboxMapProvider(styleId, averageTileSize, mapStyle, parent) {}
};

class MapboxDarkMapProvider : public MapboxMapProvider
{
    Q_OBJECT
public:
    MapboxDarkMapProvider(const QString& styleId, quint32 averageTileSize, VyrMapType::MapStyle mapStyle, QObject* parent)
        : MapboxMapProvider(styleId, averageTileSize, mapStyle, parent) {}
};

class MapboxSatelliteMapProvider : public MapboxMapProvider
{
    Q_OBJECT
public:
    MapboxSatelliteMapProvider(const QString& styleId, quint32 averageTileSize, VyrMapType::MapStyle mapStyle, QObject* parent)
        : MapboxMapProvider(styleId, averageTileSize, mapStyle, parent) {}
};

class MapboxHybridMapProvider : public MapboxMapProvider
{
    Q_OBJECT
public:
    MapboxHybridMapProvider(const QString& styleId, quint32 averageTileSize, VyrMapType::MapStyle mapStyle, QObject* parent)
        : MapboxMapProvider(styleId, averageTileSize, mapStyle, parent) {}
};

class MapboxStreetsBasicMapProvider : public MapboxMapProvider
{
    Q_OBJECT
public:
    MapboxStreetsBasicMapProvider(const QString& styleId, quint32 averageTileSize, VyrMapType::MapStyle mapStyle, QObject* parent)
        : MapboxMapProvider(styleId, averageTileSize, mapStyle, parent) {}
};

class MapboxOutdoorsMapProvider : public MapboxMapProvider
{
    Q_OBJECT
public:
    MapboxOutdoorsMapProvider(const QString& styleId, quint32 averageTileSize, VyrMapType::MapStyle mapStyle, QObject* parent)
        : MapboxMapProvider(styleId, averageTileSize, mapStyle, parent) {}
};

class MapboxBrightMapProvider : public MapboxMapProvider
{
    Q_OBJECT
public:
    MapboxBrightMapProvider(const QString& styleId, quint32 averageTileSize, VyrMapType::MapStyle mapStyle, QObject* parent)
        : MapboxMapProvider(styleId, averageTileSize, mapStyle, parent) {}
};

// The class does not enforce the reserved id: it has to be created with customStyleId to use the
// account and style from the settings.
class MapboxCustomMapProvider : public MapboxMapProvider
{
    Q_OBJECT
public:
    MapboxCustomMapProvider(const QString& styleId, quint32 averageTileSize, VyrMapType::MapStyle mapStyle, QObject* parent)
        : MapboxMapProvider(styleId, averageTileSize, mapStyle, parent) {}
};
