#pragma once

#include <QByteArray>

#include <QNetworkRequest>
#include <QObject>
#include <QString>

class QNetworkAccessManager;
class UrlFactory;

/// Map styles with the numbers of Qt Location's QGeoMapType::MapStyle (whose header is not
/// public), so that the map plugin can pass them on unchanged.
struct VyrMapType {
    enum MapStyle {
        NoMap           = 0,
        StreetMap       = 1,
        SatelliteMapDay = 2,
        TerrainMap      = 4,
        HybridMap       = 5,
        CustomMap       = 100,
    };
};

/// The tiles that an area needs at one zoom level, with an estimate of their bytes.
struct VyrTileRange {
    int     tileX0    = 0;  ///< tile column of the west edge
    int     tileX1    = 0;  ///< tile column of the east edge
    int     tileY0    = 0;  ///< first tile row
    int     tileY1    = 0;  ///< last tile row
    quint64 tileCount = 0;
    quint64 tileSize  = 0;  ///< estimated bytes
};

/// One tile service and one map type of it. Providers are created and owned by the URL factory
/// (their parent) and reached only through it.
class MapProvider : public QObject
{
    Q_OBJECT

public:
    MapProvider(const QString& referrer, const QString& imageFormat, quint32 averageTileSize,
                VyrMapType::MapStyle mapStyle, QObject* parent);

    /// The request of one tile, or a request without URL when the provider cannot serve it.
    virtual QNetworkRequest getTileURL(int x, int y, int zoom, QNetworkAccessManager* networkManager);

    virtual int longitudeToTileX(double longitude, int zoom) const;
    virtual int latitudeToTileY(double latitude, int zoom) const;

    virtual bool isElevationSource() const { return false; }
    virtual bool isBingSource() const { return false; }

    virtual VyrTileRange tileRange(int zoom, double topleftLon, double topleftLat,
                                   double bottomRightLon, double bottomRightLat) const;

    /// The image format text of tile bytes: "png", "jpg", "gif", else the provider's default.
    QString getImageFormat(const QByteArray& image) const;
    /// "png", "jpg" or "gif" for bytes that begin with that image signature, else empty.
    static QString imageSignatureFormat(const QByteArray& image);

    /// The Bing tile key of a tile.
    static QString quadKey(int x, int y, int zoom);

    quint32                 averageTileSize() const { return _averageTileSize; }
    VyrMapType::MapStyle   mapStyle() const        { return static_cast<VyrMapType::MapStyle>(_mapStyle); }
    const QString&          referrer() const        { return _referrerUrl; }
    const QString&          languageTag() const     { return _languageTag; }

protected:
    /// The URL text of one tile; empty when the provider cannot serve it.
    virtual QString _buildTileUrl(int x, int y, int zoom, QNetworkAccessManager* networkManager) = 0;

    /// The factory that owns the provider (its settings and user agent); null without one.
    UrlFactory* _factory() const;

    QString     _referrerUrl;
    QString     _defaultImageFormat;
    quint32     _averageTileSize;
    QByteArray  _userAgentBytes;
    QString     _languageTag;
    int         _mapStyle;
};
