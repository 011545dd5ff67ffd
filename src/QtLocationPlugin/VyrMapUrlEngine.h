#pragma once

#include "MapProvider.h"

#include <QHash>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "AppSettings.h"
#include "MapProviderSettings.h"

class QNetworkAccessManager;

/// The registry of all map providers. It owns one provider per map name, gives every map name
/// its numeric map id, and answers by name or id: tile requests, image formats, average tile
/// sizes, tile grids and area estimates.
///
/// Providers read the App settings (tokens, custom URL) and the map provider host settings.
/// Without explicit groups the factory uses those of the running application's settings manager,
/// or, when there is none (tools and tests), groups of its own over the same settings store.
class UrlFactory : public QObject
{
    Q_OBJECT

public:
    explicit UrlFactory(AppSettings* appSettings = nullptr, MapProviderSettings* hostSettings = nullptr);
    ~UrlFactory() override;

    /// The map id of a map name: the 31-multiplier string hash of its UTF-16 units, shifted
    /// right by one bit (0 to 2^31 - 1). Needs no registered provider.
    static int mapIdOf(const QString& name);

    QString getTypeFromId(int id) const;
    QStringList providerNames() const;

    QNetworkRequest getTileURL(int id, int x, int y, int zoom, QNetworkAccessManager* networkManager);
    QNetworkRequest getTileURL(const QString& name, int x, int y, int zoom, QNetworkAccessManager* networkManager);

    QString getImageFormat(int id, const QByteArray& image) const;
    QString getImageFormat(const QString& name, const QByteArray& image) const;
    /// The format to store bytes under when they really are a tile of the map: a terrain tile
    /// that reads for an elevation map, an image with a known signature for any other; else
    /// empty. Used for bytes from outside that are kept (offline downloads, imports).
    QString storableTileFormat(const QString& name, const QByteArray& bytes) const;

    quint32 averageSizeForType(const QString& name) const;

    int longitudeToTileX(const QString& name, double longitude, int zoom) const;
    int latitudeToTileY(const QString& name, double latitude, int zoom) const;

    VyrTileRange tileRange(int zoom, double topleftLon, double topleftLat, double bottomRightLon,
                           double bottomRightLat, const QString& name) const;

    bool isElevationMap(int id) const;

    /// The provider of a map name or id; null when not registered. Never inserts.
    MapProvider* providerByName(const QString& name) const;
    MapProvider* providerById(int id) const;

    /// The user agent of the Google version-page request (the map engine's user agent text).
    QString userAgent() const;
    void setUserAgent(const QString& userAgent);

    /// The text with every access token of the map providers replaced by "***": the values of
    /// the token settings wherever they appear, and the values of the query items
    /// "access_token", "api", "key" and "token". Use it for every URL or network error text
    /// that goes to the log.
    QString maskTokens(const QString& text) const;

    AppSettings*         appSettings() const  { return _appSettings; }
    MapProviderSettings* hostSettings() const { return _hostSettings; }

    /// The value of a host setting, or of a string App setting (empty when unavailable).
    static QString settingText(class Fact* fact);

    static constexpr quint32 defaultAverageTileSize = 13652;

private:
    void _registerProviders();

    QHash<QString, MapProvider*>    _providers;
    // Guarded: the settings manager's groups go away with the toolbox, before the factory.
    QPointer<AppSettings>           _appSettings;
    QPointer<MapProviderSettings>   _hostSettings;
    QString                         _userAgent;
};
