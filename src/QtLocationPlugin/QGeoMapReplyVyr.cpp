/*
 * Delivers one map or elevation tile, from the tile cache if it is there and otherwise over the
 * network. The constructor queues a cache task, which answers through cacheReply() or
 * cacheError(); the latter starts the download when the internet is active, with a timer running
 * beside it. The download ends in networkReplyFinished(), networkReplyError() or timeout(), and
 * abort() can cut the work short during the cache lookup or the download. _networkReply is null
 * while no download is under way, and the slots and clean-up methods rely on that.
 */
#include "QGeoMapReplyVyr.h"

#include "TerrainTile.h"
#include "VyrMapEngine.h"
#include "VyrMapUrlEngine.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QtLocation/private/qgeotilespec_p.h>

QByteArray QGeoTiledMapReplyVyr::_bingNoTileBytes;

QGeoTiledMapReplyVyr::QGeoTiledMapReplyVyr(QNetworkAccessManager* networkManager, const QNetworkRequest& request,
                                           const QGeoTileSpec& spec, QObject* parent)
    : QGeoTiledMapReply(spec, parent)
    , _tileRequest(request)
    , _network(networkManager)
{
    // Shared by all replies and read by the first one; after a failed read it stays empty and the
    // next reply tries again.
    if (_bingNoTileBytes.isEmpty()) {
        QFile file(QStringLiteral(":/res/BingNoTileBytes.dat"));
        if (file.open(QIODevice::ReadOnly)) {
            _bingNoTileBytes = file.readAll();
        }
    }

    // Without a URL the reply is finished before the constructor returns, when no one can be
    // connected yet, so the creator has to look at isFinished().
    if (_tileRequest.url().isEmpty()) {
        if (_placeholderTile.isEmpty()) {
            QFile file(QStringLiteral(":/res/notile.png"));
            if (file.open(QIODevice::ReadOnly)) {
                _placeholderTile = file.readAll();
            }
        }
        setMapImageData(_placeholderTile);
        setMapImageFormat(QStringLiteral("png"));
        setFinished(true);
        setCached(false);
        return;
    }

    auto* task = new VyrFetchTileTask(_tileHash());
    connect(task, &VyrFetchTileTask::tileFetched, this, &QGeoTiledMapReplyVyr::cacheReply);
    connect(task, &VyrMapTask::error, this, &QGeoTiledMapReplyVyr::cacheError);
    VyrMapEngine::instance()->addTask(task);
}

QGeoTiledMapReplyVyr::~QGeoTiledMapReplyVyr()
{
    _dropNetworkReply();
}

QString QGeoTiledMapReplyVyr::_mapName() const
{
    return VyrMapEngine::instance()->urlFactory()->getTypeFromId(tileSpec().mapId());
}

// Lookup and storing both take their key from here; if the two differed, a stored tile would not
// be found again.
QString QGeoTiledMapReplyVyr::_tileHash() const
{
    return VyrMapEngine::instance()->getTileHash(_mapName(), tileSpec().x(), tileSpec().y(), tileSpec().zoom());
}

bool QGeoTiledMapReplyVyr::_isElevation() const
{
    return VyrMapEngine::instance()->urlFactory()->isElevationMap(tileSpec().mapId());
}

void QGeoTiledMapReplyVyr::_dropNetworkReply()
{
    // The network reply stops talking to this one before it is aborted, so that the abort
    // reports nothing here; it is freed on the next pass of the event loop, or with its
    // network manager.
    if (_networkReply) {
        _networkReply->disconnect(this);
        _networkReply->abort();
    }
    _releaseNetworkReply();
}

// Also works with no network reply, as for an abort() during the cache lookup. deleteLater()
// matters because the slots call this from within a signal of that network reply.
void QGeoTiledMapReplyVyr::_releaseNetworkReply()
{
    _fetchTimer.stop();
    if (_networkReply) {
        _networkReply->deleteLater();
    }
    _networkReply = nullptr;
}

void QGeoTiledMapReplyVyr::cacheReply(VyrCacheTile* tile)
{
    // The cache may answer after abort(), which has already dealt with the request; the tile still
    // has to be freed here, as on the normal path below.
    if (_aborted) {
        tile->deleteLater();
        return;
    }
    if (_isElevation()) {
        emit terrainDone(tile->bytes(), QNetworkReply::NoError);
    } else {
        setMapImageData(tile->bytes());
        setMapImageFormat(tile->format());
        setFinished(true);
        setCached(true);
    }
    tile->deleteLater();
}

void QGeoTiledMapReplyVyr::cacheError(VyrMapTask::TaskType type, QString /*errorString*/)
{
    if (_aborted) {
        return;
    }
    if (!VyrMapEngine::instance()->isInternetActive()) {
        if (_isElevation()) {
            emit terrainDone(QByteArray(), QNetworkReply::NetworkSessionFailedError);
        } else {
            setError(QGeoTiledMapReply::CommunicationError, QStringLiteral("Network not available"));
            setFinished(true);
        }
        return;
    }

    if (type != VyrMapTask::FetchTile) {
        qWarning() << "QGeoTiledMapReplyVyr::cacheError() for wrong task";
    }
    // The manager is shared by the replies of its fetcher, so its own proxy is put back right
    // after this request has been made.
    const QNetworkProxy savedProxy = _network->proxy();
    _network->setProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
    QNetworkReply* reply = _network->get(_tileRequest);
    _network->setProxy(savedProxy);
    // The network reply stays a child of its manager, which frees it if it goes first.
    _networkReply = reply;
    connect(reply, &QNetworkReply::finished, this, &QGeoTiledMapReplyVyr::networkReplyFinished);
    connect(reply, &QNetworkReply::errorOccurred, this, &QGeoTiledMapReplyVyr::networkReplyError);
    // The unique connection keeps one expiry from calling timeout() more than once, should this
    // line run again for the same reply.
    connect(&_fetchTimer, &QTimer::timeout, this, &QGeoTiledMapReplyVyr::timeout, Qt::UniqueConnection);
    _fetchTimer.setSingleShot(true);
    _fetchTimer.start(fetchTimeoutMs);
}

void QGeoTiledMapReplyVyr::networkReplyFinished()
{
    _fetchTimer.stop();
    // After a failure networkReplyError() has run first and cleared the pointer, so this only
    // emits aborted.
    if (!_networkReply || _networkReply->error() != QNetworkReply::NoError) {
        emit aborted();
        return;
    }

    UrlFactory*      factory = VyrMapEngine::instance()->urlFactory();
    const QByteArray image   = _networkReply->readAll();
    const QString    format  = factory->getImageFormat(tileSpec().mapId(), image);
    const QString    name    = _mapName();

    if (_isElevation()) {
        const QByteArray tile = TerrainTile::serializeFromAirMapJson(image);
        // A tile that cannot be read back (an empty carpet) is not stored: the cache would
        // serve it for ever in place of asking the service again.
        if (!tile.isEmpty() && TerrainTile(tile).isValid()) {
            VyrMapEngine::instance()->cacheTile(name, _tileHash(), tile, format);
        }
        emit terrainDone(tile, QNetworkReply::NoError);
    } else {
        const MapProvider* provider = name.isEmpty() ? nullptr : factory->providerByName(name);
        // An image equal to the bundled no-tile picture becomes a failure and is not cached. The
        // size test spares most images the byte comparison. If the resource could not be read, the
        // check is skipped and the picture passes as a normal tile.
        if (provider && provider->isBingSource() && !image.isEmpty() && !_bingNoTileBytes.isEmpty() &&
            image.size() == _bingNoTileBytes.size() && image == _bingNoTileBytes) {
            setError(QGeoTiledMapReply::CommunicationError, QStringLiteral("Bing tile above zoom level"));
            setFinished(true);
        } else {
            setMapImageData(image);
            // An image without a known format is still handed to the map but not stored, so a
            // later request has to fetch it again.
            if (!format.isEmpty()) {
                setMapImageFormat(format);
                VyrMapEngine::instance()->cacheTile(name, _tileHash(), image, format);
            }
            setFinished(true);
        }
    }
    _releaseNetworkReply();
}

void QGeoTiledMapReplyVyr::networkReplyError(QNetworkReply::NetworkError error)
{
    _fetchTimer.stop();
    if (!_networkReply) {
        return;
    }
    if (_isElevation()) {
        emit terrainDone(QByteArray(), error);
    } else {
        if (error != QNetworkReply::OperationCanceledError) {
            const QString text = _networkReply->errorString();
            qWarning() << "Fetch tile error:" << VyrMapEngine::instance()->urlFactory()->maskTokens(text);
            setError(QGeoTiledMapReply::CommunicationError, text);
        }
        setFinished(true);
    }
    _releaseNetworkReply();
}

void QGeoTiledMapReplyVyr::timeout()
{
    // A failure, not an empty tile: the map must not take (and keep) nothing as the tile.
    _dropNetworkReply();
    if (_isElevation()) {
        emit terrainDone(QByteArray(), QNetworkReply::TimeoutError);
    } else {
        setError(QGeoTiledMapReply::CommunicationError, QStringLiteral("Tile fetch timed out"));
        // In Qt setError() finishes the reply by itself; the test avoids a second finished signal.
        if (!isFinished()) {
            setFinished(true);
        }
    }
    emit aborted();
}

void QGeoTiledMapReplyVyr::abort()
{
    // The tile fetcher frees a cancelled reply only once it is finished; the cache's answer and
    // the network, when they come later, are ignored.
    _aborted = true;
    _dropNetworkReply();
    // A reply that had already finished keeps its result and only emits aborted.
    if (!isFinished()) {
        setError(QGeoTiledMapReply::CommunicationError, QStringLiteral("Tile request cancelled"));
        if (!isFinished()) {
            setFinished(true);
        }
    }
    emit aborted();
}
