/*
 * Downloads the tiles of an offline map tile set and formats the set's counts and sizes for
 * display. A download runs as a loop: createDownloadTask asks the cache worker for a batch of
 * tiles, _tileListFetched queues them, _prepareDownload turns queued tiles into network requests,
 * and the reply slots record each result and call _prepareDownload again. The loop ends in
 * _doneWithDownload once the list is exhausted and no reply is outstanding. _replies holds the
 * requests in flight by tile hash, while _downloading, _batchRequested and _noMoreTiles decide
 * whether another batch may be asked for.
 */
#include "VyrMapTileSet.h"

#include "TerrainTile.h"
#include "VyrMapEngine.h"
#include "VyrMapEngineManager.h"
#include "VyrMapUrlEngine.h"
#include "VyrMapTasks.h"
#include "VyrLoggingCategory.h"

#include <QNetworkAccessManager>
#include <QLocale>
#include <QNetworkProxy>

VYR_LOGGING_CATEGORY(VyrCachedTileSetLog, "VyrCachedTileSetLog")

namespace {

// Compared with the type name the URL factory returns; only a tile of this type has its reply
// converted from JSON before it is stored.
const QString kElevationMap = QStringLiteral("Airmap Elevation");

/// A count with the digit grouping of the program's default locale.
QString numberText(quint64 value)
{
    // With a US English default locale, 12345 becomes "12,345".
    return QLocale().toString(value);
}

} // namespace

// One value shared by all sets, read when a request is created, so a change leaves requests
// already in flight alone.
int VyrCachedTileSet::_requestTimeoutMsecs = VyrCachedTileSet::defaultRequestTimeoutMsecs;

void VyrCachedTileSet::setRequestTimeoutMsecs(int msecs)
{
    // Zero or a negative value selects the default: Qt takes a transfer timeout of 0 as no
    // timeout, and a silent server would then hold its request slot indefinitely.
    _requestTimeoutMsecs = msecs > 0 ? msecs : defaultRequestTimeoutMsecs;
}

VyrCachedTileSet::VyrCachedTileSet(const QString& name)
    : _name(name)
{
}

VyrCachedTileSet::~VyrCachedTileSet()
{
    // Requests still in flight have no parent: they must not report to a deleted set.
    for (QNetworkReply* reply : qAsConst(_replies)) {
        // Disconnected first because abort() emits errorOccurred and finished at once, which would
        // run the reply slots on a set that is being destroyed.
        reply->disconnect(this);
        if (reply->isRunning()) {
            reply->abort();
        }
        reply->deleteLater();
    }
    _replies.clear();
    qDeleteAll(_tilesToDownload);
    _tilesToDownload.clear();
}

QString VyrCachedTileSet::totalTileCountStr() const
{
    return numberText(_totalTileCount);
}

QString VyrCachedTileSet::totalTilesSizeStr() const
{
    return VyrMapEngine::formatByteSize(_totalTileSize);
}

QString VyrCachedTileSet::uniqueTileCountStr() const
{
    return numberText(_uniqueTileCount);
}

QString VyrCachedTileSet::uniqueTileSizeStr() const
{
    return VyrMapEngine::formatByteSize(_uniqueTileSize);
}

QString VyrCachedTileSet::savedTileCountStr() const
{
    return numberText(_savedTileCount);
}

QString VyrCachedTileSet::savedTileSizeStr() const
{
    return VyrMapEngine::formatByteSize(_savedTileSize);
}

QString VyrCachedTileSet::errorCountStr() const
{
    return numberText(_errorCount);
}

QString VyrCachedTileSet::downloadStatus() const
{
    if (_defaultSet) {
        return totalTilesSizeStr();
    }
    // Decided by tile counts, not bytes, because the total size is only an estimate while a
    // download runs.
    if (_savedTileCount < _totalTileCount) {
        return savedTileSizeStr() + QStringLiteral(" / ") + totalTilesSizeStr();
    }
    return savedTileSizeStr();
}

bool VyrCachedTileSet::complete() const
{
    // A set with a total of 0 tiles also counts as complete, since 0 >= 0.
    return _defaultSet || _savedTileCount >= _totalTileCount;
}

void VyrCachedTileSet::setSelected(bool sel)
{
    _selected = sel;
    emit selectedChanged();
    if (_manager) {
        emit _manager->selectedCountChanged();
    }
}

// Serves both as the start of a download and as the refill during one. Only a start resets the
// error count and the end-of-list flag, so failures from earlier batches still count when
// _doneWithDownload judges the result.
void VyrCachedTileSet::createDownloadTask()
{
    if (!_downloading) {
        _errorCount  = 0;
        _downloading = true;
        _noMoreTiles = false;
        emit downloadingChanged();
        emit errorCountChanged();
    }

    auto* task = new VyrGetTileDownloadListTask(_id, batchSize);
    connect(task, &VyrGetTileDownloadListTask::tileListFetched, this, &VyrCachedTileSet::_tileListFetched);
    if (_manager) {
        connect(task, &VyrMapTask::error, _manager, &VyrMapEngineManager::taskError);
    }
    VyrMapEngine::instance()->addTask(task);
    emit totalTileCountChanged();
    emit totalTilesSizeChanged();
    // Keeps refills to one outstanding batch until _tileListFetched clears it. The worker emits
    // its result from another thread, so that slot runs later from this thread's event loop and
    // cannot come before this line.
    _batchRequested = true;
}

void VyrCachedTileSet::resumeDownloadTask()
{
    // Queued ahead of the list request, with "*" in place of a single tile's hash, so that tiles
    // left Failed or Downloading are pending again when the list is read.
    auto* task = new VyrUpdateTileDownloadStateTask(_id, VyrTile::Pending, QStringLiteral("*"));
    VyrMapEngine::instance()->addTask(task);
    createDownloadTask();
}

void VyrCachedTileSet::cancelDownloadTask()
{
    if (!_downloading) {
        return;
    }
    // Stop for real: no further requests or batches. Tiles handed out but not fetched stay
    // "Downloading" in the database; a resume hands them out again.
    _downloading = false;
    qDeleteAll(_tilesToDownload);
    _tilesToDownload.clear();
    // The replies are copied and the table emptied before any abort; disconnecting each one keeps
    // the cancel from being counted as tile errors or starting new requests.
    const QList<QNetworkReply*> inFlight = _replies.values();
    _replies.clear();
    for (QNetworkReply* reply : inFlight) {
        reply->disconnect(this);
        if (reply->isRunning()) {
            reply->abort();
        }
        reply->deleteLater();
    }
    emit downloadingChanged();
    emit completeChanged();
}

void VyrCachedTileSet::_tileListFetched(QList<VyrTile*> tiles)
{
    _batchRequested = false;
    if (!_downloading) {
        // A batch that arrives after a cancel: its rows stay "Downloading" until a resume.
        qDeleteAll(tiles);
        return;
    }
    // A short batch means the list is exhausted. If the last batch happens to be exactly full, one
    // more request is made and comes back empty, which also ends up here.
    if (tiles.count() < batchSize) {
        _noMoreTiles = true;
    }
    if (tiles.isEmpty()) {
        // With replies still in flight the end is left to the last of them, whose slot calls
        // _prepareDownload.
        if (_replies.isEmpty()) {
            _doneWithDownload();
        }
        return;
    }
    if (!_networkManager) {
        _networkManager = new QNetworkAccessManager(this);
    }
    for (VyrTile* tile : tiles) {
        _tilesToDownload.enqueue(tile);
    }
    _prepareDownload();
}

void VyrCachedTileSet::_prepareDownload()
{
    if (_tilesToDownload.isEmpty()) {
        if (_noMoreTiles) {
            // Finished once the last request in flight has come back, not before.
            if (_replies.isEmpty()) {
                _doneWithDownload();
            }
        } else if (!_batchRequested) {
            createDownloadTask();
        }
        return;
    }

    // Counting starts at the requests already in flight, so old and new together stay within
    // maxRequests.
    for (int i = _replies.count(); i < maxRequests && !_tilesToDownload.isEmpty(); ++i) {
        VyrTile*        tile    = _tilesToDownload.dequeue();
        QNetworkRequest request = VyrMapEngine::instance()->urlFactory()->getTileURL(tile->type, tile->x, tile->y, tile->z,
                                                                                  _networkManager);
        // The tile object is deleted below, before the answer comes, so the hash travels with the
        // request; the reply slots use it to find the entry in _replies and to name the tile to
        // the worker.
        request.setAttribute(QNetworkRequest::User, tile->hash);
        // A server that takes the request and never answers fails the tile, not the download.
        request.setTransferTimeout(_requestTimeoutMsecs);

        const QNetworkProxy savedProxy = _networkManager->proxy();
        _networkManager->setProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
        QNetworkReply* reply = _networkManager->get(request);
        _networkManager->setProxy(savedProxy);

        // Detached from the network manager, which is a child of this set: the reply slots, the
        // cancel and the destructor release the replies themselves.
        reply->setParent(nullptr);
        connect(reply, &QNetworkReply::finished, this, &VyrCachedTileSet::_networkReplyFinished);
        connect(reply, &QNetworkReply::errorOccurred, this, &VyrCachedTileSet::_networkReplyError);
        _replies.insert(tile->hash, reply);
        delete tile;

        // Asks for the next batch before the queue runs dry, so that requests keep flowing while
        // the worker reads the database.
        if (!_batchRequested && !_noMoreTiles && _tilesToDownload.count() < refillThreshold) {
            createDownloadTask();
        }
    }
}

void VyrCachedTileSet::_networkReplyFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply) {
        qWarning() << "VyrMapEngineManager::networkReplyFinished() NULL Reply";
        return;
    }
    // A failed reply emits errorOccurred before finished, so _networkReplyError has already
    // counted the tile and gone on with the download.
    if (reply->error() != QNetworkReply::NoError) {
        reply->deleteLater();
        return;
    }
    const QString hash = reply->request().attribute(QNetworkRequest::User).toString();
    if (hash.isEmpty()) {
        qWarning() << "VyrMapEngineManager::networkReplyFinished() Empty Hash";
        reply->deleteLater();
        return;
    }
    // Must come before _prepareDownload below: the entry occupies a request slot, and the download
    // only ends when the table is empty.
    if (_replies.remove(hash) == 0) {
        qWarning() << "VyrMapEngineManager::networkReplyFinished() Reply not in list: " << hash;
    }
    qCDebug(VyrCachedTileSetLog) << "Tile fetched" << hash;

    QByteArray    image   = reply->readAll();
    UrlFactory*   factory = VyrMapEngine::instance()->urlFactory();
    // The first ten characters of a tile hash are read as the decimal id of its map type.
    const QString type    = factory->getTypeFromId(hash.left(10).toInt());
    if (type == kElevationMap) {
        image = TerrainTile::serializeFromAirMapJson(image);
    }
    // Kept only when the bytes really are a tile of the set's map (garbage would otherwise be
    // stored under the provider's default format).
    const QString format = factory->storableTileFormat(type, image);
    if (!format.isEmpty()) {
        VyrMapEngine::instance()->cacheTile(type, hash, image, format, _id);
        // Queued after the tile save, since marking a tile Complete deletes its download row.
        VyrMapEngine::instance()->addTask(new VyrUpdateTileDownloadStateTask(_id, VyrTile::Complete, hash));
        _savedTileSize += static_cast<quint64>(image.size());
        _savedTileCount++;
        emit savedTileSizeChanged();
        emit savedTileCountChanged();
        // Every tenth saved tile refreshes the size estimates. For example, 10 tiles of 200000
        // bytes in all average 20000, so a set of 1000 tiles is estimated at 20000000 bytes.
        if (_savedTileCount % 10 == 0) {
            const quint64 avg = _savedTileSize / _savedTileCount;
            _totalTileSize    = avg * _totalTileCount;
            _uniqueTileSize   = avg * _uniqueTileCount;
            emit totalTilesSizeChanged();
            emit uniqueTileSizeChanged();
        }
    } else {
        // Bytes that are no tile (or elevation data that does not convert) are not stored: the
        // tile failed, and a resume asks for it again.
        qWarning() << "VyrCachedTileSet: the tile's reply is no image of a known format:" << hash;
        _errorCount++;
        emit errorCountChanged();
        VyrMapEngine::instance()->addTask(new VyrUpdateTileDownloadStateTask(_id, VyrTile::Failed, hash));
    }
    _prepareDownload();
    reply->deleteLater();
}

// Does all the bookkeeping for a failed request, timeouts included: it counts the error, frees the
// request slot, marks the tile Failed for a later resume and moves on to the next tiles.
void VyrCachedTileSet::_networkReplyError(QNetworkReply::NetworkError error)
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply) {
        return;
    }
    _errorCount++;
    emit errorCountChanged();
    const QString hash = reply->request().attribute(QNetworkRequest::User).toString();
    qCDebug(VyrCachedTileSetLog) << "Error fetching tile" << reply->errorString();
    if (hash.isEmpty()) {
        qWarning() << "VyrMapEngineManager::networkReplyError() Empty Hash";
    } else {
        if (_replies.remove(hash) == 0) {
            qWarning() << "VyrMapEngineManager::networkReplyError() Reply not in list: " << hash;
        }
        if (error != QNetworkReply::OperationCanceledError) {
            qWarning() << "VyrMapEngineManager::networkReplyError() Error:" << reply->errorString();
        } else {
            // Replies of a cancelled or deleted set report nowhere: this one ran out of time.
            qWarning() << "VyrMapEngineManager::networkReplyError() No answer within" << _requestTimeoutMsecs << "ms:" << hash;
        }
        VyrMapEngine::instance()->addTask(new VyrUpdateTileDownloadStateTask(_id, VyrTile::Failed, hash));
    }
    _prepareDownload();
    reply->deleteLater();
}

void VyrCachedTileSet::_doneWithDownload()
{
    // The total becomes the saved count only when nothing is missing: with failed tiles, or
    // tiles that this download never reached, the set stays incomplete and offers a resume.
    if (_errorCount == 0 && _savedTileCount >= _totalTileCount) {
        _totalTileCount = _savedTileCount;
        _totalTileSize  = _savedTileSize;
        quint64 avg     = 0;
        // Also guards the division: the count and size of saved tiles grow together, so a set with
        // nothing saved skips it and gets an average of 0.
        if (_savedTileSize != 0) {
            avg = _savedTileSize / _savedTileCount;
        } else {
            qWarning() << "VyrMapEngineManager::_doneWithDownload _savedTileSize=0 !";
        }
        _uniqueTileSize = avg * _uniqueTileCount;
    }
    emit totalTileCountChanged();
    emit totalTilesSizeChanged();
    emit savedTileSizeChanged();
    emit savedTileCountChanged();
    emit uniqueTileSizeChanged();
    _downloading = false;
    emit downloadingChanged();
    emit completeChanged();
}

// Defined here because VyrMapTasks.h only forward-declares the tile set, and deleting it needs the
// full type. A task that ends without setTileSetSaved takes its set with it, so a receiver of its
// error must not keep the pointer.
VyrCreateTileSetTask::~VyrCreateTileSetTask()
{
    if (!_saved) {
        delete _tileSet;
    }
}
