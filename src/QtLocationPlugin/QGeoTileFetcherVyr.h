#pragma once

#include <QTimer>
#include <QtLocation/private/qgeotilefetcher_p.h>

class QGeoTiledMappingManagerEngine;
class QGeoTiledMapReply;
class QNetworkAccessManager;

/// Makes one reply per tile that a map view needs (none for a tile the provider cannot
/// serve), and every 30 s asks the map engine to check the internet.
class QGeoTileFetcherVyr : public QGeoTileFetcher
{
    Q_OBJECT

public:
    explicit QGeoTileFetcherVyr(QGeoTiledMappingManagerEngine* parent = nullptr);

    static constexpr int internetCheckIntervalMs = 30000;

public slots:
    void timeout();

private:
    QGeoTiledMapReply* getTileImage(const QGeoTileSpec& spec) override;

    QNetworkAccessManager* _network = nullptr;
    QTimer                 _internetCheckTimer;
};
