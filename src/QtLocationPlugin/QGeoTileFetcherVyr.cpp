/*
 * Answers Qt's requests for tiles with reply objects that share one network manager, and runs a
 * repeating timer that has the map engine test the internet connection.
 */
#include "QGeoTileFetcherVyr.h"

#include "QGeoMapReplyVyr.h"
#include "VyrMapEngine.h"
#include "VyrMapUrlEngine.h"

#include <QNetworkAccessManager>
#include <QtLocation/private/qgeotilespec_p.h>

QGeoTileFetcherVyr::QGeoTileFetcherVyr(QGeoTiledMappingManagerEngine* parent)
    : QGeoTileFetcher(parent)
    , _network(new QNetworkAccessManager(this))
{
    connect(&_internetCheckTimer, &QTimer::timeout, this, &QGeoTileFetcherVyr::timeout);
    _internetCheckTimer.setSingleShot(false);
    _internetCheckTimer.start(internetCheckIntervalMs);
}

QGeoTiledMapReply* QGeoTileFetcherVyr::getTileImage(const QGeoTileSpec& spec)
{
    const QNetworkRequest request =
        VyrMapEngine::instance()->urlFactory()->getTileURL(spec.mapId(), spec.x(), spec.y(), spec.zoom(), _network);
    // With no URL there is no reply object at all, so the placeholder branch in the constructor of
    // QGeoTiledMapReplyVyr is not reached from here.
    if (request.url().isEmpty()) {
        return nullptr;
    }
    // A child of the fetcher: a reply still under way when the map goes is freed with it.
    return new QGeoTiledMapReplyVyr(_network, request, spec, this);
}

void QGeoTileFetcherVyr::timeout()
{
    VyrMapEngine::instance()->testInternet();
}
