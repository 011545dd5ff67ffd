#pragma once

#include "VyrMapTasks.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QtLocation/private/qgeotiledmapreply_p.h>

class QNetworkAccessManager;
class VyrCacheTile;

/// One tile request of a map view (or of the terrain tile manager): the tile is looked up in the
/// tile cache first and fetched from the provider only when missing; every fetched tile is
/// stored. Elevation tiles are converted to the binary terrain form and handed over through
/// terrainDone instead of Qt's image data.
class QGeoTiledMapReplyVyr : public QGeoTiledMapReply
{
    Q_OBJECT

public:
    QGeoTiledMapReplyVyr(QNetworkAccessManager* networkManager, const QNetworkRequest& request,
                         const QGeoTileSpec& spec, QObject* parent = nullptr);
    ~QGeoTiledMapReplyVyr() override;

    void abort() override;

    static constexpr int fetchTimeoutMs = 10000;

signals:
    void terrainDone(QByteArray responseBytes, QNetworkReply::NetworkError error);

private slots:
    void networkReplyFinished();
    void networkReplyError(QNetworkReply::NetworkError error);
    void cacheReply(VyrCacheTile* tile);
    void cacheError(VyrMapTask::TaskType type, QString errorString);
    void timeout();

private:
    void    _dropNetworkReply();
    void    _releaseNetworkReply();
    bool    _isElevation() const;
    QString _mapName() const;
    QString _tileHash() const;

    QPointer<QNetworkReply> _networkReply;
    QNetworkRequest         _tileRequest;
    QNetworkAccessManager*  _network = nullptr;
    QByteArray              _placeholderTile;
    QTimer                  _fetchTimer;
    bool                    _aborted = false;

    static QByteArray _bingNoTileBytes;
};
