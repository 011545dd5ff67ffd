/*
 * Declares the tile providers for single map services, one small class for each map. They all work
 * alike: the constructor passes its arguments straight to MapProvider, and the class adds its own
 * _buildTileUrl(), which turns a tile's column, row and zoom into the address to fetch. What
 * differs between the maps is thus confined to that one method. The two VWorld classes also hold a
 * Bing version, because they use Bing tiles outside Korea.
 */
#pragma once

#include "MapProvider.h"

/// GSI Contour (standard map).
class JapanStdMapProvider : public MapProvider
{
    Q_OBJECT
public:
    // Referrer, image format, average tile size and style are chosen by whoever creates the
    // provider. This differs from the Bing providers, which fix the format, size and style in
    // their own constructors. The other constructors in this header follow the same pattern, so a
    // new MapProvider constructor parameter has to be added to each of them.
    JapanStdMapProvider(const QString& referrer, const QString& imageFormat, quint32 averageTileSize,
        VyrMapType::MapStyle mapStyle, QObject* parent)
        : MapProvider(referrer, imageFormat, averageTileSize, mapStyle, parent) {}
protected:
    // The signature must match the virtual method in MapProvider exactly; override turns a
    // mismatch into a compile error instead of a method that is silently never called.
    QString _buildTileUrl(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;
};

/// GSI seamless photo.
class JapanSeamlessMapProvider : public MapProvider
{
    Q_OBJECT
public:
    JapanSeamlessMapProvider(const QString& referrer, const QString& imageFormat, quint32 averageTileSize,
        VyrMapType::MapStyle mapStyle, QObject* parent)
        : MapProvider(referrer, imageFormat, averageTileSize, mapStyle, parent) {}
protected:
    QString _buildTileUrl(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;
};

/// GSI anaglyph.
class JapanAnaglyphMapProvider : public MapProvider
{
    Q_OBJECT
public:
    JapanAnaglyphMapProvider(const QString& referrer, const QString& imageFormat, quint32 averageTileSize,
        VyrMapType::MapStyle mapStyle, QObject* parent)
        : MapProvider(referrer, imageFormat, averageTileSize, mapStyle, parent) {}
protected:
    QString _buildTileUrl(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;
};

/// GSI slope.
class JapanSlopeMapProvider : public MapProvider
{
    Q_OBJECT
public:
    JapanSlopeMapProvider(const QString& referrer, const QString& imageFormat, quint32 averageTileSize,
        VyrMapType::MapStyle mapStyle, QObject* parent)
        : MapProvider(referrer, imageFormat, averageTileSize, mapStyle, parent) {}
protected:
    QString _buildTileUrl(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;
};

/// GSI relief.
class JapanReliefMapProvider : public MapProvider
{
    Q_OBJECT
public:
    JapanReliefMapProvider(const QString& referrer, const QString& imageFormat, quint32 averageTileSize,
        VyrMapType::MapStyle mapStyle, QObject* parent)
        : MapProvider(referrer, imageFormat, averageTileSize, mapStyle, parent) {}
protected:
    QString _buildTileUrl(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;
};

/// LINZ aerial basemap; the API key is the App setting linzToken.
class LINZBasemapMapProvider : public MapProvider
{
    Q_OBJECT
public:
    // Takes no key: the key comes from the settings, so creating the provider doesn't depend on
    // one being entered.
    LINZBasemapMapProvider(const QString& referrer, const QString& imageFormat, quint32 averageTileSize,
        VyrMapType::MapStyle mapStyle, QObject* parent)
        : MapProvider(referrer, imageFormat, averageTileSize, mapStyle, parent) {}
protected:
    QString _buildTileUrl(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;
};

/// Statkart topographic map.
class StatkartMapProvider : public MapProvider
{
    Q_OBJECT
public:
    StatkartMapProvider(const QString& referrer, const QString& imageFormat, quint32 averageTileSize,
        VyrMapType::MapStyle mapStyle, QObject* parent)
        : MapProvider(referrer, imageFormat, averageTileSize, mapStyle, parent) {}
protected:
    QString _buildTileUrl(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;
};

/// Eniro topographic map; rows are counted from the south.
class EniroMapProvider : public MapProvider
{
    Q_OBJECT
public:
    EniroMapProvider(const QString& referrer, const QString& imageFormat, quint32 averageTileSize,
        VyrMapType::MapStyle mapStyle, QObject* parent)
        : MapProvider(referrer, imageFormat, averageTileSize, mapStyle, parent) {}
protected:
    // Counting from the south mirrors the row within its zoom level, which has 2^zoom rows. At
    // zoom 3 there are 8 rows, so row 2 counted from the north is row 5 counted from the south (8
    // - 1 - 2).
    QString _buildTileUrl(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;
};

/// the App setting "customURL" with {x}, {y} and {z} or {zoom}; only http and https addresses are used.
class CustomURLMapProvider : public MapProvider
{
    Q_OBJECT
public:
    CustomURLMapProvider(const QString& referrer, const QString& imageFormat, quint32 averageTileSize,
        VyrMapType::MapStyle mapStyle, QObject* parent)
        : MapProvider(referrer, imageFormat, averageTileSize, mapStyle, parent) {}
protected:
    // For column 5, row 3 at zoom 4, a setting that ends in "{z}/{x}/{y}" gives an address that
    // ends in "4/5/3".
    QString _buildTileUrl(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;
};

/// VWorld street map inside Korea, Bing road elsewhere.
class VWorldStreetMapProvider : public MapProvider
{
    Q_OBJECT
public:
    VWorldStreetMapProvider(const QString& referrer, const QString& imageFormat, quint32 averageTileSize,
        VyrMapType::MapStyle mapStyle, QObject* parent)
        : MapProvider(referrer, imageFormat, averageTileSize, mapStyle, parent) {}
protected:
    // The choice between the two services is made for each tile. Column and row alone don't fix a
    // place, as the same pair covers a different area at each zoom, so a test for Korea has to
    // take the zoom into account.
    QString _buildTileUrl(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;
private:
    // Needed here because the class derives from MapProvider and so doesn't inherit the member of
    // the same name from BingMapProvider. For the same reason it doesn't get that class's
    // isBingSource() override.
    const QString _bingVersion = QStringLiteral("563");

};

/// VWorld satellite map inside Korea, Bing satellite elsewhere.
class VWorldSatMapProvider : public MapProvider
{
    Q_OBJECT
public:
    VWorldSatMapProvider(const QString& referrer, const QString& imageFormat, quint32 averageTileSize,
        VyrMapType::MapStyle mapStyle, QObject* parent)
        : MapProvider(referrer, imageFormat, averageTileSize, mapStyle, parent) {}
protected:
    QString _buildTileUrl(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;
private:
    // The same text as in VWorldStreetMapProvider, but a separate member: a change to one has to
    // be repeated in the other to keep both on the same version.
    const QString _bingVersion = QStringLiteral("563");

};
