/*
 * Turns user actions on offline maps into tasks for the tile cache and turns the results into list
 * and property changes. Each database operation builds a task, connects its result and error
 * signals, then queues it through VyrMapEngine::addTask(); the visible list changes later, when a
 * slot receives the result. updateForCurrentView() stores the area, zoom span and estimates that
 * startDownload() copies into new sets, so it has to run first. A set enters the list once it is
 * saved or fetched. Reloading empties the list and refills it set by set, and a running counter
 * tells a current listing from an outdated one.
 */
#include "VyrMapEngineManager.h"

#include "VyrLoggingCategory.h"
#include "VyrMapEngine.h"
#include "VyrMapTileSet.h"

#include <QLocale>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QSettings>
#include <QStorageInfo>
#include <QVector>

VYR_LOGGING_CATEGORY(VyrMapEngineManagerLog, "VyrMapEngineManagerLog")

namespace {

// One name for three uses: the map type whose tiles are counted, the type given to an elevation
// set, and the test in startDownload() that recognises elevation as the main map.
const QString kElevationMap  = QStringLiteral("Airmap Elevation");
const QString kSettingsGroup = QStringLiteral("VyrOfflineMap");

/// Sums what a download over several zoom levels needs: the tile counts and sizes (the tile
/// columns and rows of one level mean nothing summed, and overflow).
void addRange(VyrTileRange& sum, const VyrTileRange& r)
{
    sum.tileCount += r.tileCount;
    sum.tileSize += r.tileSize;
}

} // namespace

VyrMapEngineManager::VyrMapEngineManager(VyrApplication* app, VyrToolbox* toolbox)
    : VyrTool(app, toolbox)
{
}

VyrMapEngineManager::~VyrMapEngineManager()
{
    // Listed sets were parented to this object when they entered the list, so QObject's destructor
    // deletes them. Clearing the list just drops the pointers, which loadTileSets() also counts on
    // when it keeps a downloading set.
    _tileSets.clear();
}

void VyrMapEngineManager::setToolbox(VyrToolbox* toolbox)
{
    VyrTool::setToolbox(toolbox);
    // Without explicit C++ ownership the QML engine could claim an object without a parent once it
    // reaches script, and its garbage collector could delete the manager.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    // QML needs the type's name to reach the ImportAction values but must not create a second
    // manager.
    qmlRegisterUncreatableType<VyrMapEngineManager>("Tarvelin.VyrMapEngineManager", 1, 0, "VyrMapEngineManager",
                                                    QStringLiteral("Reference only"));
    // Calling instance() creates the engine if nobody has asked for it yet.
    connect(VyrMapEngine::instance(), &VyrMapEngine::updateTotals, this, &VyrMapEngineManager::_updateTotals);
    _updateDiskFreeSpace();
}

// The const_cast lets const readers such as findName() call the model's get(), which is not const.
// The cast yields null for an object of another type, and the callers use the result unchecked, so
// the list must hold VyrCachedTileSet objects and the index must be below count().
VyrCachedTileSet* VyrMapEngineManager::_setAt(int index) const
{
    return qobject_cast<VyrCachedTileSet*>(const_cast<QmlObjectListModel&>(_tileSets).get(index));
}

// Adds the two estimates as updateForCurrentView() last left them; nothing is counted here.
quint64 VyrMapEngineManager::tileCount() const
{
    return _imageRange.tileCount + _elevationRange.tileCount;
}

QString VyrMapEngineManager::tileCountStr() const
{
    // A default-constructed QLocale follows the application's current default locale, so the digit
    // grouping changes with it.
    return QLocale().toString(tileCount());
}

quint64 VyrMapEngineManager::tileSize() const
{
    return _imageRange.tileSize + _elevationRange.tileSize;
}

QString VyrMapEngineManager::tileSizeStr() const
{
    return VyrMapEngine::formatByteSize(tileSize());
}

// Takes the area as two corners, first top left and then bottom right, longitude before latitude
// in each pair. Counting is done by the engine and no set is created.
void VyrMapEngineManager::updateForCurrentView(double lon0, double lat0, double lon1, double lat1, int minZoom,
                                               int maxZoom, const QString& mapName)
{
    // Kept for startDownload(), which receives just a name and a map type and takes everything
    // else from these fields.
    _topleftLon     = lon0;
    _topleftLat     = lat0;
    _bottomRightLon = lon1;
    _bottomRightLat = lat1;
    _minZoom        = minZoom;
    _maxZoom        = maxZoom;

    // Both sums restart from an empty range; otherwise every pan or zoom of the map would add to
    // the previous estimate.
    _imageRange     = VyrTileRange();
    _elevationRange = VyrTileRange();
    VyrMapEngine* engine = VyrMapEngine::instance();
    // Both ends are included: 3 to 5 adds levels 3, 4 and 5. With minZoom above maxZoom the loop
    // does not run and the image estimate stays empty.
    for (int z = minZoom; z <= maxZoom; ++z) {
        addRange(_imageRange, engine->getTileCount(z, lon0, lat0, lon1, lat1, mapName));
    }
    // Elevation is counted once, at level 1, whatever the zoom span; startDownload() gives the
    // elevation set the same single level, so estimate and download agree.
    if (_fetchElevation) {
        addRange(_elevationRange, engine->getTileCount(1, lon0, lat0, lon1, lat1, kElevationMap));
    }
    emit tileCountChanged();
    emit tileSizeChanged();
    qCDebug(VyrMapEngineManagerLog) << "updateForCurrentView" << lat0 << lon0 << lat1 << lon1 << minZoom << maxZoom;
}

// The set is handed to the task and is not yet in the list; _tileSetSaved() puts it there once the
// save is reported.
void VyrMapEngineManager::_queueCreateSet(VyrCachedTileSet* set)
{
    auto* task = new VyrCreateTileSetTask(set);
    // Signals are connected before the task is queued, because the cache thread may finish it
    // before the next statement here runs.
    connect(task, &VyrCreateTileSetTask::tileSetSaved, this, &VyrMapEngineManager::_tileSetSaved);
    connect(task, &VyrMapTask::error, this, &VyrMapEngineManager::taskError);
    VyrMapEngine::instance()->addTask(task);
}

// Queues up to two sets that share the same corners. Area, zoom and totals come from the last
// updateForCurrentView(), so the map type passed here should be the one that was counted there.
void VyrMapEngineManager::startDownload(const QString& name, const QString& mapType)
{
    // An estimate of zero bytes means there is nothing to fetch, so no empty set is created.
    if (_imageRange.tileSize != 0) {
        auto* set = new VyrCachedTileSet(name);
        set->setMapTypeStr(mapType);
        set->setTopleftLat(_topleftLat);
        set->setTopleftLon(_topleftLon);
        set->setBottomRightLat(_bottomRightLat);
        set->setBottomRightLon(_bottomRightLon);
        set->setMinZoom(_minZoom);
        set->setMaxZoom(_maxZoom);
        set->setTotalTileSize(_imageRange.tileSize);
        emit set->totalTilesSizeChanged();
        set->setTotalTileCount(static_cast<quint32>(_imageRange.tileCount));
        emit set->totalTileCountChanged();
        set->setType(mapType);
        _queueCreateSet(set);
    } else {
        qWarning() << "VyrMapEngineManager::startDownload() No Tiles to save";
    }

    // When the chosen map is the elevation source itself, the first branch has already made the
    // set and a second one would fetch the same kind of tiles again. Otherwise a download named
    // "Field" gets a companion called "Field Elevation".
    if (mapType != kElevationMap && _fetchElevation) {
        auto* set = new VyrCachedTileSet(name + QStringLiteral(" Elevation"));
        set->setMapTypeStr(kElevationMap);
        set->setTopleftLat(_topleftLat);
        set->setTopleftLon(_topleftLon);
        set->setBottomRightLat(_bottomRightLat);
        set->setBottomRightLon(_bottomRightLon);
        set->setMinZoom(1);
        set->setMaxZoom(1);
        set->setTotalTileSize(_elevationRange.tileSize);
        emit set->totalTilesSizeChanged();
        set->setTotalTileCount(static_cast<quint32>(_elevationRange.tileCount));
        emit set->totalTileCountChanged();
        set->setType(kElevationMap);
        _queueCreateSet(set);
    } else {
        qWarning() << "VyrMapEngineManager::startDownload() No Tiles to save";
    }
}

void VyrMapEngineManager::_tileSetSaved(VyrCachedTileSet* set)
{
    qCDebug(VyrMapEngineManagerLog) << "New tile set saved (" << set->name() << "). Starting download...";
    // Parent and manager are in place before the set is shown, so a reader reacting to
    // tileSetsChanged finds a complete object.
    set->setParent(this);
    set->setManager(this);
    _tileSets.insert(_tileSets.count(), set);
    emit tileSetsChanged();
    // The download starts last, when the set is already saved and listed and its progress has a
    // place to be seen.
    set->createDownloadTask();
}

// Empties the list at once and refills it asynchronously, one _tileSetFetched() call per set.
// Between the two the list is empty, so callers must not expect the sets to be there on return.
void VyrMapEngineManager::loadTileSets()
{
    if (_tileSets.count()) {
        // Sets dropped by the reload: a downloading one is kept until its fresh copy arrives (it
        // then takes that copy's place), every other one is released.
        for (int i = 0; i < _tileSets.count(); ++i) {
            VyrCachedTileSet* set = _setAt(i);
            if (set->downloading()) {
                _downloadingDropped.append(set);
            } else {
                // Deletion waits for the event loop, by which time the list has been cleared and
                // its users have been told, so no view is left with a dead pointer.
                set->deleteLater();
            }
        }
        _tileSets.clear();
        emit tileSetsChanged();
    }
    // Only the newest listing fills the list: one still on its way from before this reload
    // would otherwise put its sets ahead of the fresh ones (the default set no longer first).
    const quint64 listing = ++_tileSetsListing;
    auto* task = new VyrFetchTileSetTask();
    // The listing number is captured by value. If a second reload raises the counter from 1 to 2,
    // sets that still arrive for listing 1 fail the comparison and are discarded.
    connect(task, &VyrFetchTileSetTask::tileSetFetched, this, [this, listing](VyrCachedTileSet* tileSet) {
        if (listing != _tileSetsListing) {
            tileSet->deleteLater();
            return;
        }
        _tileSetFetched(tileSet);
    });
    connect(task, &VyrMapTask::error, this, &VyrMapEngineManager::taskError);
    VyrMapEngine::instance()->addTask(task);
}

// Takes charge of a set read from the database: it is either discarded as a duplicate, replaced by
// the running object it stands for, or added itself. Identity is the set ID, since names can
// change.
void VyrMapEngineManager::_tileSetFetched(VyrCachedTileSet* tileSet)
{
    // Two listings on their way at once (a reload while one runs) deliver every set twice.
    for (int i = 0; i < _tileSets.count(); ++i) {
        if (_setAt(i)->setID() == tileSet->setID()) {
            tileSet->deleteLater();
            return;
        }
    }
    for (int i = 0; i < _downloadingDropped.count(); ++i) {
        VyrCachedTileSet* running = _downloadingDropped.at(i);
        if (running->setID() == tileSet->setID()) {
            _downloadingDropped.removeAt(i);
            tileSet->deleteLater();
            // From here on the old object stands in for the fresh copy, so the download that holds
            // on to it keeps updating the entry the user sees.
            tileSet = running;
            break;
        }
    }
    tileSet->setParent(this);
    _tileSets.insert(_tileSets.count(), tileSet);
    tileSet->setManager(this);
    emit tileSetsChanged();
}

// The group keeps these keys apart from the application's other settings: key "zoom" is stored as
// "VyrOfflineMap/zoom". loadSetting() must use the same group to find it.
void VyrMapEngineManager::saveSetting(const QString& key, const QString& value)
{
    QSettings settings;
    settings.beginGroup(kSettingsGroup);
    settings.setValue(key, value);
}

QString VyrMapEngineManager::loadSetting(const QString& key, const QString& defaultValue)
{
    QSettings settings;
    settings.beginGroup(kSettingsGroup);
    return settings.value(key, defaultValue).toString();
}

// Marks the set as being deleted right away, while the entry stays listed until the worker reports
// back. A null set is ignored.
void VyrMapEngineManager::deleteTileSet(VyrCachedTileSet* tileSet)
{
    if (!tileSet) {
        return;
    }
    qCDebug(VyrMapEngineManagerLog) << "Deleting tile set " << tileSet->name();
    // The default set is the cache of plain map browsing: deleting it removes its own tiles and
    // leaves it (empty) and every offline set in place; the worker keeps its row.
    tileSet->setDeleting(true);
    emit tileSet->deletingChanged();
    // The task gets the ID and not the pointer, so the answer can still be matched if a reload has
    // replaced the object in the meantime.
    auto* task = new VyrDeleteTileSetTask(tileSet->setID());
    if (tileSet->defaultSet()) {
        connect(task, &VyrDeleteTileSetTask::tileSetDeleted, this, &VyrMapEngineManager::_resetCompleted);
    } else {
        connect(task, &VyrDeleteTileSetTask::tileSetDeleted, this, &VyrMapEngineManager::_tileSetDeleted);
    }
    connect(task, &VyrMapTask::error, this, &VyrMapEngineManager::taskError);
    VyrMapEngine::instance()->addTask(task);
}

// The default set survives its own deletion, so its entry is not removed; a full reload picks up
// its new, empty state.
void VyrMapEngineManager::_resetCompleted()
{
    loadTileSets();
}

// Looks the set up by ID, since the signal carries no pointer. An ID no longer listed removes
// nothing.
void VyrMapEngineManager::_tileSetDeleted(qulonglong setID)
{
    for (int i = 0; i < _tileSets.count(); ++i) {
        VyrCachedTileSet* set = _setAt(i);
        if (set->setID() == setID) {
            // Taken out of the model first, so that the model never refers to a deleted object.
            _tileSets.takeAt(i);
            delete set;
            break;
        }
    }
    emit tileSetsChanged();
}

void VyrMapEngineManager::renameTileSet(VyrCachedTileSet* tileSet, QString newName)
{
    if (!tileSet) {
        return;
    }
    QString name = newName;
    // Tries the plain name first, then numbered ones: with "Field" and "Field (1)" both listed,
    // the result is "Field (2)". The loop ends because the list is finite.
    for (int i = 1; findName(name); ++i) {
        name = QStringLiteral("%1 (%2)").arg(newName).arg(i);
    }
    qCDebug(VyrMapEngineManagerLog) << "Renaming tile set " << tileSet->name() << "to" << name;
    // The object is renamed at once and the database follows through the task, so the page does
    // not wait for the worker.
    tileSet->setName(name);
    auto* task = new VyrRenameTileSetTask(tileSet->setID(), name);
    connect(task, &VyrMapTask::error, this, &VyrMapEngineManager::taskError);
    VyrMapEngine::instance()->addTask(task);
    emit tileSet->nameChanged();
}

// Exact, case-sensitive comparison with the listed sets: "field" does not clash with "Field".
bool VyrMapEngineManager::findName(const QString& name) const
{
    for (int i = 0; i < _tileSets.count(); ++i) {
        if (_setAt(i)->name() == name) {
            return true;
        }
    }
    return false;
}

// Returns the first free number, so gaps are reused: with 001 and 003 taken the answer is "Tile
// Set 002". Three digits are a minimum width, and 1000 follows 999.
QString VyrMapEngineManager::getUniqueName() const
{
    for (int i = 1;; ++i) {
        const QString name = QStringLiteral("Tile Set ") + QString::asprintf("%03d", i);
        if (!findName(name)) {
            return name;
        }
    }
}

void VyrMapEngineManager::selectAll()
{
    for (int i = 0; i < _tileSets.count(); ++i) {
        _setAt(i)->setSelected(true);
    }
}

void VyrMapEngineManager::selectNone()
{
    for (int i = 0; i < _tileSets.count(); ++i) {
        _setAt(i)->setSelected(false);
    }
}

int VyrMapEngineManager::selectedCount() const
{
    // Counted anew on each call, as the selection is stored in the sets themselves and not here.
    int count = 0;
    for (int i = 0; i < _tileSets.count(); ++i) {
        if (_setAt(i)->selected()) {
            ++count;
        }
    }
    return count;
}

// Returns true when an export was queued, not when it has finished; _actionCompleted() reports the
// end. An empty path or an empty selection returns false and leaves the action at ActionNone.
bool VyrMapEngineManager::exportSets(QString path)
{
    _importAction = ActionNone;
    emit importActionChanged();
    if (path.isEmpty()) {
        return false;
    }
    std::vector<VyrCachedTileSet*> sets;
    for (int i = 0; i < _tileSets.count(); ++i) {
        VyrCachedTileSet* set = _setAt(i);
        if (set->selected()) {
            sets.push_back(set);
        }
    }
    if (sets.empty()) {
        return false;
    }
    // The progress shown is that of this export, not the end of the last one.
    _actionProgress = 0;
    emit actionProgressChanged();
    _importAction = ActionExporting;
    emit importActionChanged();
    auto* task = new VyrExportTileTask(sets, path);
    connect(task, &VyrExportTileTask::actionCompleted, this, &VyrMapEngineManager::_actionCompleted);
    connect(task, &VyrExportTileTask::actionProgress, this, &VyrMapEngineManager::_actionProgressHandler);
    connect(task, &VyrMapTask::error, this, &VyrMapEngineManager::taskError);
    VyrMapEngine::instance()->addTask(task);
    return true;
}

// Follows the same sequence as exportSets(), except that no selection is needed. The replace
// choice is handed over here, so changing it afterwards has no effect on a queued import.
bool VyrMapEngineManager::importSets(QString path)
{
    _importAction = ActionNone;
    emit importActionChanged();
    if (path.isEmpty()) {
        return false;
    }
    _actionProgress = 0;
    emit actionProgressChanged();
    _importAction = ActionImporting;
    emit importActionChanged();
    auto* task = new VyrImportTileTask(path, _importReplace);
    connect(task, &VyrImportTileTask::actionCompleted, this, &VyrMapEngineManager::_actionCompleted);
    connect(task, &VyrImportTileTask::actionProgress, this, &VyrMapEngineManager::_actionProgressHandler);
    connect(task, &VyrMapTask::error, this, &VyrMapEngineManager::taskError);
    VyrMapEngine::instance()->addTask(task);
    return true;
}

// Resets the state that the page shows; a task already queued is not touched.
void VyrMapEngineManager::resetAction()
{
    _importAction = ActionNone;
    emit importActionChanged();
}

void VyrMapEngineManager::_actionProgressHandler(int percentage)
{
    // The export counts every tile of a set against an expected total of the set's unique
    // tiles, so a set that shares tiles with the default set would run past 100.
    _actionProgress = qBound(0, percentage, 100);
    emit actionProgressChanged();
}

void VyrMapEngineManager::_actionCompleted()
{
    // Read before it is overwritten, because the end of an import and the end of an export arrive
    // in this same slot.
    const ImportAction previous = _importAction;
    _importAction               = ActionDone;
    emit importActionChanged();
    // An import changes the sets in the database, so the list is read again; an export leaves them
    // as they were.
    if (previous == ActionImporting) {
        loadTileSets();
    }
}

QString VyrMapEngineManager::taskName(VyrMapTask::TaskType type)
{
    switch (type) {
    case VyrMapTask::FetchTileSets:           return QStringLiteral("Fetch Tile Set");
    case VyrMapTask::CreateTileSet:           return QStringLiteral("Create Tile Set");
    case VyrMapTask::GetTileDownloadList:     return QStringLiteral("Get Tile Download List");
    case VyrMapTask::UpdateTileDownloadState: return QStringLiteral("Update Tile Download Status");
    case VyrMapTask::DeleteTileSet:           return QStringLiteral("Delete Tile Set");
    case VyrMapTask::Reset:                   return QStringLiteral("Reset Tile Sets");
    case VyrMapTask::ExportSets:              return QStringLiteral("Export Tile Sets");
    // Task types without a case of their own share this general text.
    default:                                  return QStringLiteral("Database Error");
    }
}

// Common error handler for the tasks queued by this class. The message has three lines: the task's
// name, a heading and the worker's description. A newer error replaces the older one.
void VyrMapEngineManager::taskError(VyrMapTask::TaskType type, QString error)
{
    _errorMessage = QStringLiteral("Error in task: ") + taskName(type) + QStringLiteral("\nError description:\n") + error;
    qWarning() << "VyrMapEngineManager::_taskError()";
    emit errorMessageChanged();
}

void VyrMapEngineManager::_updateTotals(uint totaltiles, qulonglong totalsize, uint defaulttiles, qulonglong defaultsize)
{
    for (int i = 0; i < _tileSets.count(); ++i) {
        VyrCachedTileSet* set = _setAt(i);
        if (set->defaultSet()) {
            // The default set's entry shows the whole cache as its saved amount and the default
            // set's own figures as its total.
            set->setSavedTileSize(totalsize);
            emit set->savedTileSizeChanged();
            set->setSavedTileCount(totaltiles);
            emit set->savedTileCountChanged();
            set->setTotalTileCount(defaulttiles);
            emit set->totalTileCountChanged();
            set->setTotalTileSize(defaultsize);
            emit set->totalTilesSizeChanged();
            return;
        }
    }
    _updateDiskFreeSpace();
}

// Does nothing while the engine has no cache directory, since there is no volume to measure then.
void VyrMapEngineManager::_updateDiskFreeSpace()
{
    const QString path = VyrMapEngine::instance()->getCachePath();
    if (path.isEmpty()) {
        return;
    }
    const QStorageInfo info(path);
    // Bytes divided by 1024, so a volume of 1073741824 bytes gives 1048576.
    const quint32      total = static_cast<quint32>(info.bytesTotal() / 1024);
    const quint32      free  = static_cast<quint32>(info.bytesFree() / 1024);
    qCDebug(VyrMapEngineManagerLog) << info.rootPath() << "has" << free << "Mbytes available.";
    // The signal is sent only when the free figure has moved; the total is refreshed along with
    // it.
    if (_freeDiskSpace != free) {
        _freeDiskSpace = free;
        _diskSpace     = total;
        emit freeDiskSpaceChanged();
    }
}

QStringList VyrMapEngineManager::mapList() const
{
    return VyrMapEngine::instance()->getMapNameList();
}

QStringList VyrMapEngineManager::mapProviderList() const
{
    QStringList providers = mapList();
    // Splits a map name at its first space, so "Alpha Street Map" becomes "Alpha". A name without
    // a space does not match and stays whole.
    const QRegularExpression firstWord(QStringLiteral("^([^\\ ]*) (.*)$"));
    providers.replaceInStrings(firstWord, QStringLiteral("\\1"));
    // Several maps of one provider are now the same word; the first of each is kept, which
    // preserves the order of the map list.
    providers.removeDuplicates();
    return providers;
}

QStringList VyrMapEngineManager::mapTypeList(QString provider)
{
    QStringList types = mapList();
    // Filtering has to come before the cut below, which removes the provider's word from the
    // names: "Alpha Street Map" is matched by "Alpha" and then shortened to "Street Map".
    types             = types.filter(QRegularExpression(provider));
    types.replaceInStrings(QRegularExpression(QStringLiteral("^([^\\ ]*) (.*)$")), QStringLiteral("\\2"));
    types.removeDuplicates();
    return types;
}

quint32 VyrMapEngineManager::maxMemCache() const
{
    return VyrMapEngine::instance()->getMaxMemCache();
}

void VyrMapEngineManager::setMaxMemCache(quint32 size)
{
    // Values above 1024 are lowered to 1024 before the engine sees them, so 4096 is stored as
    // 1024.
    VyrMapEngine::instance()->setMaxMemCache(qMin<quint32>(size, 1024));
}

quint32 VyrMapEngineManager::maxDiskCache() const
{
    return VyrMapEngine::instance()->getMaxDiskCache();
}

void VyrMapEngineManager::setMaxDiskCache(quint32 size)
{
    VyrMapEngine::instance()->setMaxDiskCache(size);
}

void VyrMapEngineManager::setFetchElevation(bool fetchElevation)
{
    // The choice is merely stored; the elevation estimate follows at the next
    // updateForCurrentView().
    _fetchElevation = fetchElevation;
    emit fetchElevationChanged();
}

void VyrMapEngineManager::setImportAction(ImportAction action)
{
    _importAction = action;
    emit importActionChanged();
}

void VyrMapEngineManager::setImportReplace(bool replace)
{
    _importReplace = replace;
    emit importReplaceChanged();
}
