#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QQueue>
#include <QString>

class QNetworkAccessManager;
class VyrMapEngineManager;
class VyrTile;

/// One offline tile set as the offline map page shows it: name, map type, area, zoom range,
/// tile counts and sizes, creation date and state. The tile cache worker fills it from the
/// database; its setters are plain, and whoever changes a counter emits the change signal.
///
/// It also downloads the set's missing tiles: batches of pending tiles come from the tile cache
/// database, up to 12 requests are in flight, every tile is saved through the map engine and its
/// outcome recorded in the database.
class VyrCachedTileSet : public QObject
{
    Q_OBJECT

public:
    explicit VyrCachedTileSet(const QString& name);
    ~VyrCachedTileSet() override;

    /// Tiles of one download-list batch, the most requests in flight, and the number of waiting
    /// tiles below which the next batch is asked for.
    static constexpr int batchSize       = 256;
    static constexpr int maxRequests     = 12;
    static constexpr int refillThreshold = 120;
    /// A tile request without an answer for this long fails (as the map view's do).
    static constexpr int defaultRequestTimeoutMsecs = 10000;
    /// The time-out of every tile request of an offline download (tests shorten it).
    static void setRequestTimeoutMsecs(int msecs);
    static int  requestTimeoutMsecs() { return _requestTimeoutMsecs; }

    Q_INVOKABLE void createDownloadTask();
    Q_INVOKABLE void resumeDownloadTask();
    /// Stops the download: no further request or batch; requests in flight are abandoned. Tiles
    /// not fetched yet are handed out again by a resume.
    Q_INVOKABLE void cancelDownloadTask();

    /// The owning offline map manager: it hears of selection changes and of download-list errors.
    void setManager(VyrMapEngineManager* manager) { _manager = manager; }
    VyrMapEngineManager* manager() const { return _manager; }

    Q_PROPERTY(QString      name                READ name               NOTIFY nameChanged)
    Q_PROPERTY(QString      mapTypeStr          READ mapTypeStr         CONSTANT)
    Q_PROPERTY(double       topleftLon          READ topleftLon         CONSTANT)
    Q_PROPERTY(double       topleftLat          READ topleftLat         CONSTANT)
    Q_PROPERTY(double       bottomRightLon      READ bottomRightLon     CONSTANT)
    Q_PROPERTY(double       bottomRightLat      READ bottomRightLat     CONSTANT)
    Q_PROPERTY(int          minZoom             READ minZoom            CONSTANT)
    Q_PROPERTY(int          maxZoom             READ maxZoom            CONSTANT)
    Q_PROPERTY(quint32      totalTileCount      READ totalTileCount     NOTIFY totalTileCountChanged)
    Q_PROPERTY(QString      totalTileCountStr   READ totalTileCountStr  NOTIFY totalTileCountChanged)
    Q_PROPERTY(quint64      totalTilesSize      READ totalTilesSize     NOTIFY totalTilesSizeChanged)
    Q_PROPERTY(QString      totalTilesSizeStr   READ totalTilesSizeStr  NOTIFY totalTilesSizeChanged)
    Q_PROPERTY(quint32      uniqueTileCount     READ uniqueTileCount    NOTIFY uniqueTileCountChanged)
    Q_PROPERTY(QString      uniqueTileCountStr  READ uniqueTileCountStr NOTIFY uniqueTileCountChanged)
    Q_PROPERTY(quint64      uniqueTileSize      READ uniqueTileSize     NOTIFY uniqueTileSizeChanged)
    Q_PROPERTY(QString      uniqueTileSizeStr   READ uniqueTileSizeStr  NOTIFY uniqueTileSizeChanged)
    Q_PROPERTY(quint32      savedTileCount      READ savedTileCount     NOTIFY savedTileCountChanged)
    Q_PROPERTY(QString      savedTileCountStr   READ savedTileCountStr  NOTIFY savedTileCountChanged)
    Q_PROPERTY(quint64      savedTileSize       READ savedTileSize      NOTIFY savedTileSizeChanged)
    Q_PROPERTY(QString      savedTileSizeStr    READ savedTileSizeStr   NOTIFY savedTileSizeChanged)
    Q_PROPERTY(QString      downloadStatus      READ downloadStatus     NOTIFY savedTileSizeChanged)
    Q_PROPERTY(QDateTime    creationDate        READ creationDate       CONSTANT)
    Q_PROPERTY(bool         complete            READ complete           NOTIFY completeChanged)
    Q_PROPERTY(bool         defaultSet          READ defaultSet         CONSTANT)
    Q_PROPERTY(quint64      setID               READ setID              CONSTANT)
    Q_PROPERTY(bool         deleting            READ deleting           NOTIFY deletingChanged)
    Q_PROPERTY(bool         downloading         READ downloading        NOTIFY downloadingChanged)
    Q_PROPERTY(quint32      errorCount          READ errorCount         NOTIFY errorCountChanged)
    Q_PROPERTY(QString      errorCountStr       READ errorCountStr      NOTIFY errorCountChanged)
    Q_PROPERTY(bool         selected            READ selected           WRITE setSelected NOTIFY selectedChanged)

    const QString&  name() const            { return _name; }
    const QString&  mapTypeStr() const      { return _mapTypeStr; }
    double          topleftLat() const      { return _topleftLat; }
    double          topleftLon() const      { return _topleftLon; }
    double          bottomRightLat() const  { return _bottomRightLat; }
    double          bottomRightLon() const  { return _bottomRightLon; }
    quint32         totalTileCount() const  { return _totalTileCount; }
    quint64         totalTilesSize() const  { return _totalTileSize; }
    quint32         uniqueTileCount() const { return _uniqueTileCount; }
    quint64         uniqueTileSize() const  { return _uniqueTileSize; }
    quint32         savedTileCount() const  { return _savedTileCount; }
    quint64         savedTileSize() const   { return _savedTileSize; }
    int             minZoom() const         { return _minZoom; }
    int             maxZoom() const         { return _maxZoom; }
    bool            defaultSet() const      { return _defaultSet; }
    bool            deleting() const        { return _deleting; }
    bool            downloading() const     { return _downloading; }
    const QDateTime& creationDate() const   { return _creationDate; }
    quint64         setID() const           { return _id; }
    const QString&  type() const            { return _type; }
    quint32         errorCount() const      { return _errorCount; }
    bool            selected() const        { return _selected; }

    QString totalTileCountStr() const;
    QString totalTilesSizeStr() const;
    QString uniqueTileCountStr() const;
    QString uniqueTileSizeStr() const;
    QString savedTileCountStr() const;
    QString savedTileSizeStr() const;
    QString errorCountStr() const;
    QString downloadStatus() const;
    /// The default set, or every tile of the area saved.
    bool    complete() const;

    void setName(const QString& name)           { _name = name; }
    void setMapTypeStr(const QString& typeStr)  { _mapTypeStr = typeStr; }
    void setTopleftLat(double lat)              { _topleftLat = lat; }
    void setTopleftLon(double lon)              { _topleftLon = lon; }
    void setBottomRightLat(double lat)          { _bottomRightLat = lat; }
    void setBottomRightLon(double lon)          { _bottomRightLon = lon; }
    void setTotalTileCount(quint32 num)         { _totalTileCount = num; }
    void setTotalTileSize(quint64 size)         { _totalTileSize = size; }
    void setUniqueTileCount(quint32 num)        { _uniqueTileCount = num; }
    void setUniqueTileSize(quint64 size)        { _uniqueTileSize = size; }
    void setSavedTileCount(quint32 num)         { _savedTileCount = num; }
    void setSavedTileSize(quint64 size)         { _savedTileSize = size; }
    void setMinZoom(int zoom)                   { _minZoom = zoom; }
    void setMaxZoom(int zoom)                   { _maxZoom = zoom; }
    void setCreationDate(const QDateTime& date) { _creationDate = date; }
    void setId(quint64 id)                      { _id = id; }
    void setType(const QString& type)           { _type = type; }
    void setDefaultSet(bool def)                { _defaultSet = def; }
    void setDeleting(bool del)                  { _deleting = del; }
    void setDownloading(bool down)              { _downloading = down; }
    void setErrorCount(quint32 count)           { _errorCount = count; }
    /// Stores the value and announces it, also when it did not change.
    void setSelected(bool selected);

signals:
    void deletingChanged();
    void downloadingChanged();
    void totalTileCountChanged();
    void uniqueTileCountChanged();
    void uniqueTileSizeChanged();
    void totalTilesSizeChanged();
    void savedTileCountChanged();
    void savedTileSizeChanged();
    void completeChanged();
    void errorCountChanged();
    void selectedChanged();
    void nameChanged();

private slots:
    void _tileListFetched(QList<VyrTile*> tiles);
    void _networkReplyFinished();
    void _networkReplyError(QNetworkReply::NetworkError error);

private:
    QString     _name;
    QString     _mapTypeStr;
    double      _topleftLat         = 0.0;
    double      _topleftLon         = 0.0;
    double      _bottomRightLat     = 0.0;
    double      _bottomRightLon     = 0.0;
    quint32     _totalTileCount     = 0;
    quint64     _totalTileSize      = 0;
    quint32     _uniqueTileCount    = 0;
    quint64     _uniqueTileSize     = 0;
    quint32     _savedTileCount     = 0;
    quint64     _savedTileSize      = 0;
    int         _minZoom            = 3;
    int         _maxZoom            = 3;
    bool        _defaultSet         = false;
    bool        _deleting           = false;
    bool        _downloading        = false;
    QDateTime   _creationDate;
    quint64     _id                 = 0;
    QString     _type               = QStringLiteral("Invalid");
    quint32     _errorCount         = 0;
    bool        _selected           = false;

    void _prepareDownload();
    void _doneWithDownload();

    QNetworkAccessManager*          _networkManager = nullptr;
    QHash<QString, QNetworkReply*>  _replies;
    QQueue<VyrTile*>                _tilesToDownload;
    bool                            _noMoreTiles    = false;
    bool                            _batchRequested = false;
    VyrMapEngineManager*            _manager        = nullptr;
    static int                      _requestTimeoutMsecs;
};
