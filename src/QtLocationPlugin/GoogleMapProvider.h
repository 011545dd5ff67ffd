#pragma once

#include "MapProvider.h"

#include <QMutex>
#include <QNetworkReply>

/// Base of the Google tile providers. Each object asks the Google Maps script page once for the
/// current tile versions; until the answer arrives (or when it fails) the built-in versions
/// are used.
class GoogleMapProvider : public MapProvider
{
    Q_OBJECT

public:
    GoogleMapProvider(const QString& imageFormat, quint32 averageTileSize,
                      VyrMapType::MapStyle mapStyle, QObject* parent);
    ~GoogleMapProvider() override;

    QString streetVersion() const;
    QString satelliteVersion() const;
    QString terrainVersion() const;

private slots:
    void _networkReplyError(QNetworkReply::NetworkError error);
    void _googleVersionCompleted();
    void _replyDestroyed();

protected:
    /// Starts the version request once per object (also without a manager: then never).
    void _tryCorrectGoogleVersions(QNetworkAccessManager* networkManager);
    /// The Google tile URL with server prefix (mt or khm), request word (vt or kh) and the
    /// query of its layer ("lyrs=..." or "v=...").
    QString _googleUrl(const QString& serverPrefix, const QString& request, const QString& layer,
                       int x, int y, int zoom) const;
    static void _getSecGoogleWords(int x, int y, QString& sec1, QString& sec2);

    bool            _versionsFetched = false;
    QNetworkReply*  _versionReply    = nullptr;
    mutable QMutex  _versionMutex;
    QString         _streetVersion;
    QString         _satelliteVersion;
    QString         _terrainVersion;
    QString         _hybridVersion;
    QString         _sWord;
};

class GoogleStreetMapProvider : public GoogleMapProvider
{
    Q_OBJECT
public:
    explicit GoogleStreetMapProvider(QObject* parent)
        : GoogleMapProvider(QStringLiteral("png"), 4913, VyrMapType::StreetMap, parent) {}
protected:
    QString _buildTileUrl(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;
};

class GoogleSatelliteMapProvider : public GoogleMapProvider
{
    Q_OBJECT
public:
    explicit GoogleSatelliteMapProvider(QObject* parent)
        : GoogleMapProvider(QStringLiteral("jpg"), 56887, VyrMapType::SatelliteMapDay, parent) {}
protected:
    QString _buildTileUrl(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;
};

class GoogleTerrainMapProvider : public GoogleMapProvider
{
    Q_OBJECT
public:
    explicit GoogleTerrainMapProvider(QObject* parent)
        : GoogleMapProvider(QStringLiteral("png"), 19391, VyrMapType::TerrainMap, parent) {}
protected:
    QString _buildTileUrl(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;
};

class GoogleHybridMapProvider : public GoogleMapProvider
{
    Q_OBJECT
public:
    explicit GoogleHybridMapProvider(QObject* parent)
        : GoogleMapProvider(QStringLiteral("png"), 56887, VyrMapType::HybridMap, parent) {}
protected:
    QString _buildTileUrl(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;
};
