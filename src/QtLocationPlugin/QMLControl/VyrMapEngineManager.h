/*
 * Exposes offline map management to QML as properties, invokable methods and change signals on one
 * toolbox object. Calls from QML mostly queue a task and return; the private slots receive the
 * outcome, update the fields and emit the matching signal, so pages should bind to the properties
 * and not read them right after a call. The estimate fields link updateForCurrentView() to
 * startDownload(), and the last two fields keep reloads of the list consistent.
 */
#pragma once

#include "MapProvider.h"
#include "QmlObjectListModel.h"
#include "VyrMapTasks.h"
#include "VyrToolbox.h"

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

// Declared here and defined in the source file, so other files can log under the same category.
Q_DECLARE_LOGGING_CATEGORY(VyrMapEngineManagerLog)

class VyrCachedTileSet;

/// Offline tile sets for the offline map page: the estimate of the tiles and bytes that the
/// visible area needs, new downloads (an image set and, optionally, an elevation set), the list
/// of sets with renaming, deletion, selection, export and import, and the provider and map type
/// lists of the map settings page. It reaches the tile cache only through map tasks.
class VyrMapEngineManager : public VyrTool
{
    Q_OBJECT

public:
    // Stages of an export or import. exportSets() and importSets() first go to ActionNone, then to
    // their own running value if a task is queued; _actionCompleted() sets ActionDone, which stays
    // until resetAction() or the next run.
    enum ImportAction {
        ActionNone,
        ActionImporting,
        ActionExporting,
        ActionDone,
    };
    Q_ENUM(ImportAction)

    Q_PROPERTY(quint64              tileCount       READ tileCount                              NOTIFY tileCountChanged)
    Q_PROPERTY(QString              tileCountStr    READ tileCountStr                           NOTIFY tileCountChanged)
    Q_PROPERTY(quint64              tileSize        READ tileSize                               NOTIFY tileSizeChanged)
    Q_PROPERTY(QString              tileSizeStr     READ tileSizeStr                            NOTIFY tileSizeChanged)
    Q_PROPERTY(QmlObjectListModel*  tileSets        READ tileSets                               NOTIFY tileSetsChanged)
    Q_PROPERTY(QStringList          mapList         READ mapList                                CONSTANT)
    Q_PROPERTY(QStringList          mapProviderList READ mapProviderList                        CONSTANT)
    Q_PROPERTY(quint32              maxMemCache     READ maxMemCache     WRITE setMaxMemCache   NOTIFY maxMemCacheChanged)
    Q_PROPERTY(quint32              maxDiskCache    READ maxDiskCache    WRITE setMaxDiskCache  NOTIFY maxDiskCacheChanged)
    Q_PROPERTY(QString              errorMessage    READ errorMessage                           NOTIFY errorMessageChanged)
    Q_PROPERTY(bool                 fetchElevation  READ fetchElevation  WRITE setFetchElevation NOTIFY fetchElevationChanged)
    Q_PROPERTY(quint32              freeDiskSpace   READ freeDiskSpace                          NOTIFY freeDiskSpaceChanged)
    Q_PROPERTY(quint32              diskSpace       READ diskSpace                              CONSTANT)
    Q_PROPERTY(int                  selectedCount   READ selectedCount                          NOTIFY selectedCountChanged)
    Q_PROPERTY(int                  actionProgress  READ actionProgress                         NOTIFY actionProgressChanged)
    Q_PROPERTY(ImportAction         importAction    READ importAction    WRITE setImportAction  NOTIFY importActionChanged)
    Q_PROPERTY(bool                 importReplace   READ importReplace   WRITE setImportReplace NOTIFY importReplaceChanged)

    VyrMapEngineManager(VyrApplication* app, VyrToolbox* toolbox);
    ~VyrMapEngineManager() override;

    void setToolbox(VyrToolbox* toolbox) override;

    // Returns before the list is filled; each fetched set is announced with its own
    // tileSetsChanged.
    Q_INVOKABLE void        loadTileSets();
    // Call this whenever the view, the zoom span or the map changes, and before startDownload(),
    // which works from the values stored here.
    Q_INVOKABLE void        updateForCurrentView(double lon0, double lat0, double lon1, double lat1, int minZoom,
                                                 int maxZoom, const QString& mapName);
    Q_INVOKABLE void        startDownload(const QString& name, const QString& mapType);
    Q_INVOKABLE void        saveSetting(const QString& key, const QString& value);
    Q_INVOKABLE QString     loadSetting(const QString& key, const QString& defaultValue);
    // Accepts null and does nothing then. Do not keep the pointer after the call: an ordinary set
    // is destroyed once the worker confirms.
    Q_INVOKABLE void        deleteTileSet(VyrCachedTileSet* tileSet);
    // The name actually given can differ from the one asked for, as a number is added when it is
    // already taken.
    Q_INVOKABLE void        renameTileSet(VyrCachedTileSet* tileSet, QString newName);
    Q_INVOKABLE QString     getUniqueName() const;
    Q_INVOKABLE bool        findName(const QString& name) const;
    Q_INVOKABLE void        selectAll();
    Q_INVOKABLE void        selectNone();
    // The default argument is an empty path, which is refused with false, so a caller has to
    // supply a path for anything to happen.
    Q_INVOKABLE bool        exportSets(QString path = QString());
    Q_INVOKABLE bool        importSets(QString path = QString());
    Q_INVOKABLE void        resetAction();
    // Takes a provider as listed in mapProviderList and returns the rest of the names of its maps.
    Q_INVOKABLE QStringList mapTypeList(QString provider);

    quint64             tileCount() const;
    QString             tileCountStr() const;
    quint64             tileSize() const;
    QString             tileSizeStr() const;
    // Gives out the member itself, so the pointer is the same for the manager's whole life and
    // tileSetsChanged tells of changed contents, not of a new model.
    QmlObjectListModel* tileSets() { return &_tileSets; }
    QStringList         mapList() const;
    QStringList         mapProviderList() const;
    quint32             maxMemCache() const;
    quint32             maxDiskCache() const;
    QString             errorMessage() const { return _errorMessage; }
    bool                fetchElevation() const { return _fetchElevation; }
    quint32             freeDiskSpace() const { return _freeDiskSpace; }
    quint32             diskSpace() const { return _diskSpace; }
    // Walks the whole list, unlike the neighbouring getters that return a field.
    int                 selectedCount() const;
    int                 actionProgress() const { return _actionProgress; }
    ImportAction        importAction() const { return _importAction; }
    bool                importReplace() const { return _importReplace; }

    void setMaxMemCache(quint32 size);
    void setMaxDiskCache(quint32 size);
    void setFetchElevation(bool fetchElevation);
    void setImportAction(ImportAction action);
    void setImportReplace(bool replace);

    /// The task's name as the error message shows it.
    static QString taskName(VyrMapTask::TaskType type);

signals:
    void tileCountChanged();
    void tileSizeChanged();
    void tileSetsChanged();
    void maxMemCacheChanged();
    void maxDiskCacheChanged();
    void errorMessageChanged();
    void fetchElevationChanged();
    void freeDiskSpaceChanged();
    void selectedCountChanged();
    void actionProgressChanged();
    void importActionChanged();
    void importReplaceChanged();

public slots:
    // Public, so that objects other than the manager can connect their own tasks' errors to the
    // same message.
    void taskError(VyrMapTask::TaskType type, QString error);

private slots:
    // Ends the creation path: the new set is listed and its download begins.
    void _tileSetSaved(VyrCachedTileSet* set);
    // Receives one set per call, despite the parameter's name, and may discard it in favour of an
    // object already held.
    void _tileSetFetched(VyrCachedTileSet* tileSets);
    void _tileSetDeleted(qulonglong setID);
    void _updateTotals(uint totaltiles, qulonglong totalsize, uint defaulttiles, qulonglong defaultsize);
    // Ends the deletion of the default set, where _tileSetDeleted() serves the other sets.
    void _resetCompleted();
    void _actionCompleted();
    void _actionProgressHandler(int percentage);

private:
    void _updateDiskFreeSpace();
    void _queueCreateSet(VyrCachedTileSet* set);
    VyrCachedTileSet* _setAt(int index) const;

    // Sums over the zoom levels of the last view. Just tileCount and tileSize carry meaning; the
    // column and row members are not summed.
    VyrTileRange        _imageRange;
    // Holds a single level, and stays empty when elevation was switched off at the last estimate.
    VyrTileRange        _elevationRange;
    // Corners and zoom span of the last estimate, in the form startDownload() copies into each new
    // image set.
    double              _topleftLat     = 0.0;
    double              _topleftLon     = 0.0;
    double              _bottomRightLat = 0.0;
    double              _bottomRightLon = 0.0;
    int                 _minZoom        = 0;
    int                 _maxZoom        = 0;
    // Zero until a cache directory exists and has been measured. Counted in units of 1024 bytes,
    // like _diskSpace, and updated together with it.
    quint32             _freeDiskSpace  = 0;
    quint32             _diskSpace      = 0;
    // Must contain nothing but VyrCachedTileSet objects, because _setAt() casts each entry and its
    // callers do not test for null.
    QmlObjectListModel  _tileSets;
    QString             _errorMessage;
    // On by default, so a download brings elevation along unless the user turns it off.
    bool                _fetchElevation = true;
    // Percentage kept within 0 to 100 and set back to 0 when an export or import is queued.
    int                 _actionProgress = 0;
    ImportAction        _importAction   = ActionNone;
    bool                _importReplace  = false;
    /// Sets dropped from the list by a reload while they were downloading; they go back into
    /// the list in place of their fresh copy, so that their download goes on where it is shown.
    QList<VyrCachedTileSet*> _downloadingDropped;
    /// Counts the listings asked for; sets of a listing older than the newest are dropped.
    quint64                  _tileSetsListing = 0;
};
