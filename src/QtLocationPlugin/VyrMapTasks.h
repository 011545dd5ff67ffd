#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <vector>

class VyrCachedTileSet;

/// The set id that stands for "no set": tiles saved with it belong to the default tile set.
constexpr quint64 VyrNoTileSet = UINT64_MAX;

/// One tile's content as it moves between the tile cache and its users.
class VyrCacheTile : public QObject
{
    Q_OBJECT

public:
    VyrCacheTile(const QString& hash, const QByteArray& bytes, const QString& format, const QString& type,
                 quint64 set = VyrNoTileSet)
        : _setId(set), _hash(hash), _bytes(bytes), _format(format), _type(type) {}

    quint64             setId() const   { return _setId; }
    const QString&      hash() const    { return _hash; }
    const QByteArray&   bytes() const   { return _bytes; }
    const QString&      format() const  { return _format; }
    const QString&      type() const    { return _type; }

private:
    quint64     _setId;
    QString     _hash;
    QByteArray  _bytes;
    QString     _format;
    QString     _type;
};

/// One tile of an offline download list.
class VyrTile
{
public:
    enum DownloadState {
        Pending = 0,
        Downloading,
        Failed,
        Complete,     ///< never stored: a completed tile's download row is deleted
    };

    int         x       = 0;
    int         y       = 0;
    int         z       = 0;
    quint64     setId   = VyrNoTileSet;
    QString     hash;
    QString     type    = QStringLiteral("Invalid");
};

/// Base of every request to the tile cache. The requester creates it on its own thread,
/// connects to its signals and hands it to the map engine; the cache worker runs it on its
/// thread and releases it afterwards.
class VyrMapTask : public QObject
{
    Q_OBJECT

public:
    enum TaskType {
        Init = 0,
        TestInternet,
        SaveTile,
        FetchTile,
        FetchTileSets,
        CreateTileSet,
        GetTileDownloadList,
        UpdateTileDownloadState,
        DeleteTileSet,
        RenameTileSet,
        PruneCache,
        Reset,
        ExportSets,
        ImportSets,
    };
    Q_ENUM(TaskType)

    explicit VyrMapTask(TaskType type) : _type(type) {}

    virtual TaskType type() const { return _type; }

    /// Reports a failure to the requester.
    void setError(const QString& errorString = QString()) { emit error(_type, errorString); }

signals:
    void error(VyrMapTask::TaskType type, QString errorString);

private:
    TaskType _type;
};

class VyrTestInternetTask : public VyrMapTask
{
    Q_OBJECT
public:
    VyrTestInternetTask() : VyrMapTask(TestInternet) {}
};

/// Saves one tile; owns it.
class VyrSaveTileTask : public VyrMapTask
{
    Q_OBJECT
public:
    explicit VyrSaveTileTask(VyrCacheTile* tile) : VyrMapTask(SaveTile), _tile(tile) {}
    ~VyrSaveTileTask() override { delete _tile; }

    VyrCacheTile* tile() const { return _tile; }

private:
    VyrCacheTile* _tile;
};

class VyrFetchTileTask : public VyrMapTask
{
    Q_OBJECT
public:
    explicit VyrFetchTileTask(const QString& hash) : VyrMapTask(FetchTile), _hash(hash) {}

    const QString& hash() const { return _hash; }

    /// The receiver owns the tile.
    void setTileFetched(VyrCacheTile* tile) { emit tileFetched(tile); }

signals:
    void tileFetched(VyrCacheTile* tile);

private:
    QString _hash;
};

class VyrFetchTileSetTask : public VyrMapTask
{
    Q_OBJECT
public:
    VyrFetchTileSetTask() : VyrMapTask(FetchTileSets) {}

    /// The receiver owns the set.
    void setTileSetFetched(VyrCachedTileSet* tileSet) { emit tileSetFetched(tileSet); }

signals:
    void tileSetFetched(VyrCachedTileSet* tileSet);
};

/// Creates a tile set. The task owns the set until the worker has saved it; after
/// tileSetSaved the receiver owns it.
class VyrCreateTileSetTask : public VyrMapTask
{
    Q_OBJECT
public:
    explicit VyrCreateTileSetTask(VyrCachedTileSet* tileSet) : VyrMapTask(CreateTileSet), _tileSet(tileSet) {}
    ~VyrCreateTileSetTask() override;

    VyrCachedTileSet* tileSet() const { return _tileSet; }

    void setTileSetSaved()
    {
        _saved = true;
        emit tileSetSaved(_tileSet);
    }

signals:
    void tileSetSaved(VyrCachedTileSet* tileSet);

private:
    VyrCachedTileSet*   _tileSet;
    bool                _saved = false;
};

class VyrGetTileDownloadListTask : public VyrMapTask
{
    Q_OBJECT
public:
    VyrGetTileDownloadListTask(quint64 setID, int count)
        : VyrMapTask(GetTileDownloadList), _setID(setID), _count(count) {}

    quint64 setID() const { return _setID; }
    int     count() const { return _count; }

    /// The receiver owns the tiles.
    void setTileListFetched(const QList<VyrTile*>& tiles) { emit tileListFetched(tiles); }

signals:
    void tileListFetched(QList<VyrTile*> tiles);

private:
    quint64 _setID;
    int     _count;
};

class VyrUpdateTileDownloadStateTask : public VyrMapTask
{
    Q_OBJECT
public:
    VyrUpdateTileDownloadStateTask(quint64 setID, VyrTile::DownloadState state, const QString& hash)
        : VyrMapTask(UpdateTileDownloadState), _setID(setID), _state(state), _hash(hash) {}

    quint64                 setID() const { return _setID; }
    VyrTile::DownloadState  state() const { return _state; }
    const QString&          hash() const  { return _hash; }

private:
    quint64                 _setID;
    VyrTile::DownloadState  _state;
    QString                 _hash;
};

class VyrDeleteTileSetTask : public VyrMapTask
{
    Q_OBJECT
public:
    explicit VyrDeleteTileSetTask(quint64 setID) : VyrMapTask(DeleteTileSet), _setID(setID) {}

    quint64 setID() const { return _setID; }

    void setTileSetDeleted() { emit tileSetDeleted(_setID); }

signals:
    void tileSetDeleted(qulonglong setID);

private:
    quint64 _setID;
};

class VyrRenameTileSetTask : public VyrMapTask
{
    Q_OBJECT
public:
    VyrRenameTileSetTask(quint64 setID, const QString& newName)
        : VyrMapTask(RenameTileSet), _setID(setID), _newName(newName) {}

    quint64         setID() const   { return _setID; }
    const QString&  newName() const { return _newName; }

private:
    quint64 _setID;
    QString _newName;
};

class VyrPruneCacheTask : public VyrMapTask
{
    Q_OBJECT
public:
    explicit VyrPruneCacheTask(quint64 amount) : VyrMapTask(PruneCache), _amount(amount) {}

    quint64 amount() const { return _amount; }

    void setPruned() { emit pruned(); }

signals:
    void pruned();

private:
    quint64 _amount;
};

class VyrResetTask : public VyrMapTask
{
    Q_OBJECT
public:
    VyrResetTask() : VyrMapTask(Reset) {}

    void setResetCompleted() { emit resetCompleted(); }

signals:
    void resetCompleted();
};

/// Writes the given sets (not owned) into a file of the tile cache's schema.
class VyrExportTileTask : public VyrMapTask
{
    Q_OBJECT
public:
    VyrExportTileTask(const std::vector<VyrCachedTileSet*>& sets, const QString& path)
        : VyrMapTask(ExportSets), _sets(sets), _path(path) {}

    const std::vector<VyrCachedTileSet*>& sets() const { return _sets; }
    const QString&                        path() const { return _path; }

    void setExportCompleted() { emit actionCompleted(); }
    void setProgress(int percentage) { emit actionProgress(percentage); }

signals:
    void actionCompleted();
    void actionProgress(int percentage);

private:
    std::vector<VyrCachedTileSet*>  _sets;
    QString                         _path;
};

/// Reads tile sets from a file of the tile cache's schema, merging them into the cache or
/// replacing it.
class VyrImportTileTask : public VyrMapTask
{
    Q_OBJECT
public:
    VyrImportTileTask(const QString& path, bool replace)
        : VyrMapTask(ImportSets), _path(path), _replace(replace) {}

    const QString&  path() const    { return _path; }
    bool            replace() const { return _replace; }

    void setImportCompleted() { emit actionCompleted(); }
    void setProgress(int percentage) { emit actionProgress(percentage); }

signals:
    void actionCompleted();
    void actionProgress(int percentage);

private:
    QString _path;
    bool    _replace;
};

Q_DECLARE_METATYPE(VyrTile)
Q_DECLARE_METATYPE(QList<VyrTile*>)
