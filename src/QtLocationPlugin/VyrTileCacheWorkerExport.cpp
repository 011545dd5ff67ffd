// Export of tile sets into a file of the cache's own schema, and import of such a file, by
// replacing the cache or by merging its sets into it. Both run on the worker thread.
#include "VyrTileCacheWorker.h"

#include "VyrMapTasks.h"
#include "VyrMapTileSet.h"
#include "VyrMapUrlEngine.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QRegularExpression>
#include <QVariant>

#include <cmath>
#include <functional>

namespace {

// A second connection name, because a replacing import holds the outside file and the new copy
// open at the same time and Qt tells connections apart by name.
const char* kImportCopySession = "QGeoTileImportCopy";

// Seconds since 1970 in UTC, cut to 32 unsigned bits, which last until the year 2106. The same
// upper limit, UINT32_MAX, is used when the dates of a replacing import are checked.
quint32 now()
{
    return static_cast<quint32>(QDateTime::currentDateTimeUtc().toSecsSinceEpoch());
}

// Callers must first let go of their own QSqlDatabase handles and queries on this connection,
// because Qt cannot remove a connection cleanly while copies of it are alive. That is why the
// export and import code keeps those objects in inner blocks. A name that was not added is
// harmless: the handle is then invalid and the removal does nothing.
void closeConnection(const QString& connection)
{
    {
        // The false keeps database() from opening a closed connection just to close it again. The
        // inner block ends the life of this handle before removeDatabase() runs.
        QSqlDatabase db = QSqlDatabase::database(connection, false);
        if (db.isOpen()) {
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connection);
}

/// True when the file's schema holds name as a real table (not a view).
bool isTable(QSqlDatabase& db, const QString& name)
{
    // The comparison is case-sensitive, so "tiles" does not pass for "Tiles". A failed query, a
    // missing name and a view or index of that name give false alike.
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT type FROM sqlite_master WHERE name = ?"));
    query.addBindValue(name);
    return query.exec() && query.next() && query.value(0).toString() == QLatin1String("table");
}

/// Opens a file that came from outside read-only, with the functions of its schema restricted
/// to harmless ones, and checks that it holds the tables of a tile set file.
bool openOutsideFile(const QString& path, const QString& connection)
{
    // A missing path or a directory ends here, before a connection has been added. The later false
    // returns leave the connection registered, so callers close it by name whatever the answer is.
    if (!QFileInfo(path).isFile()) {
        return false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(path);
    // Read-only also means that SQLite neither creates a missing file nor changes the one it is
    // given.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_ENABLE_SHARED_CACHE"));
    if (!db.open()) {
        qWarning() << "Map Cache SQL error (open import database):" << db.lastError();
        return false;
    }
    QSqlQuery pragma(db);
    pragma.exec(QStringLiteral("PRAGMA trusted_schema = OFF"));
    // TilesDownload is not demanded: the replacing import looks for it itself and the merge does
    // not read it. Views are refused because reading one would run a query that the file itself
    // defines.
    for (const char* table : {"Tiles", "TileSets", "SetTiles"}) {
        if (!isTable(db, QString::fromLatin1(table))) {
            qWarning() << "Import database has no table" << table;
            return false;
        }
    }
    return true;
}

/// Copies the rows of table (the named columns) from one database into the other, keeping ids.
/// A row that check refuses is skipped and counted; check may also mend values (the stored
/// size of a tile is its byte length).
bool copyRows(QSqlDatabase& from, QSqlDatabase& to, const QString& table, const QStringList& columns,
              const std::function<bool(QVariantList&)>& check, int& skipped)
{
    // Forward-only keeps Qt from caching the rows already read; with tile images in them, that
    // cache would grow towards the size of the whole file.
    QSqlQuery select(from);
    select.setForwardOnly(true);
    // Table and column names cannot be bound as parameters, so they are put into the text. They
    // come from constants in this file and must not be taken from the imported one.
    if (!select.exec(QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QStringLiteral(", ")), table))) {
        qWarning() << "Map Cache SQL error (read import table" << table << "):" << select.lastError();
        return false;
    }
    // One mark for each column: the two columns of SetTiles give "INSERT INTO SetTiles(setID,
    // tileID) VALUES(?, ?)".
    QStringList marks;
    for (int i = 0; i < columns.count(); ++i) {
        marks << QStringLiteral("?");
    }
    QSqlQuery insert(to);
    if (!insert.prepare(QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                            .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))))) {
        return false;
    }
    QVariantList values;
    while (select.next()) {
        values.clear();
        for (int i = 0; i < columns.count(); ++i) {
            values.append(select.value(i));
        }
        // The check sees the values by position in the column list and may change them before they
        // are bound. A refused row does not make the copy fail; the function still returns true at
        // the end.
        if (check && !check(values)) {
            skipped++;
            continue;
        }
        for (int i = 0; i < columns.count(); ++i) {
            insert.bindValue(i, values[i]);
        }
        // Unlike a refused row, a row that the target database rejects ends the copy. The caller
        // then rolls back the tables copied so far.
        if (!insert.exec()) {
            qWarning() << "Map Cache SQL error (copy import table" << table << "):" << insert.lastError();
            return false;
        }
    }
    return true;
}

// Accepts whatever QVariant can turn into a number, so the text "12" passes as 12. For 12.5 the
// floor is 12, the two differ and the value is refused. Both limits belong to the range. Callers
// convert with toInt() or toUInt() after this test, so that the value is known to fit.
bool wholeNumber(const QVariant& value, qint64 low, qint64 high)
{
    bool         ok     = false;
    const double number = value.toDouble(&ok);
    return ok && std::isfinite(number) && number == std::floor(number) && number >= low && number <= high;
}

// The limit itself is allowed on both sides: for a latitude, 90 and -90 pass and 90.1 does not.
bool degrees(const QVariant& value, double limit)
{
    bool         ok     = false;
    const double number = value.toDouble(&ok);
    return ok && std::isfinite(number) && std::fabs(number) <= limit;
}

// Bounds the zoom levels of sets, the zoom digits at the end of a tile hash and the z of download
// rows.
constexpr int kMaxZoom      = 23;
// 16777216 bytes; a tile of exactly this size is still accepted.
constexpr int kMaxTileBytes = 16 * 1024 * 1024;

/// A set row as the cache writes it: a name, corners on the globe, a zoom range of the tile
/// grid and a tile count that fits its field.
bool validSetRow(const QString& name, const QVariant& topLat, const QVariant& topLon, const QVariant& bottomLat,
                 const QVariant& bottomLon, const QVariant& minZoom, const QVariant& maxZoom, const QVariant& type,
                 const QVariant& numTiles, const QVariant& defaultSet)
{
    // The order matters: both zoom levels are known to be whole and in range before toInt()
    // compares them. Equal levels are fine, as for a set of a single zoom. The type may be -1
    // here, while validTile() starts at 0.
    return !name.trimmed().isEmpty() && name.size() <= 1024 && degrees(topLat, 90) && degrees(bottomLat, 90) &&
           degrees(topLon, 180) && degrees(bottomLon, 180) && wholeNumber(minZoom, 0, kMaxZoom) &&
           wholeNumber(maxZoom, 0, kMaxZoom) && minZoom.toInt() <= maxZoom.toInt() &&
           wholeNumber(type, -1, INT32_MAX) && wholeNumber(numTiles, 0, UINT32_MAX) && wholeNumber(defaultSet, 0, 1);
}

/// A tile as the cache writes it: a hash of its own form that names its map, a map the
/// program knows, and bytes that are a tile of that map (a terrain tile that reads for the
/// elevation map). The format stored is the one the bytes have.
bool validTile(UrlFactory* factory, const QString& hash, const QVariant& type, const QByteArray& bytes, QString& format)
{
    // The hash is 29 decimal digits: the first ten repeat the map id of the type column and the
    // last three are the zoom. For type 7 it has to begin with 0000000007, and an ending of 012
    // means zoom 12. The form is tested first, so the number conversions below work on digits.
    // Without a factory no tile passes.
    static const QRegularExpression hashForm(QStringLiteral("^[0-9]{29}$"));
    if (!factory || !hashForm.match(hash).hasMatch() || !wholeNumber(type, 0, INT32_MAX) ||
        hash.leftRef(10).toLongLong() != type.toLongLong() || hash.rightRef(3).toInt() > kMaxZoom ||
        bytes.isEmpty() || bytes.size() > kMaxTileBytes) {
        return false;
    }
    // The format is worked out from the bytes, so the format column of the file has no say. An
    // empty answer refuses the tile; callers use the format after a true result.
    format = factory->storableTileFormat(factory->getTypeFromId(type.toInt()), bytes);
    return !format.isEmpty();
}

// The order is part of the contract with the row checks of the replacing import, which use
// positions: here 0 is the set id, 1 the name, 3 to 6 the corners and 12 the date. A column that
// is moved or inserted needs the same change in those checks.
const QStringList kTileSetColumns = {"setID",      "name",          "typeStr", "topleftLat", "topleftLon",
                                     "bottomRightLat", "bottomRightLon", "minZoom", "maxZoom", "type",
                                     "numTiles",   "defaultSet",    "date"};
// The tile check rewrites positions 2 (format) and 4 (size) and may reset 6 (date), so these have
// to stay where they are.
const QStringList kTileColumns     = {"tileID", "hash", "format", "tile", "size", "type", "date"};
const QStringList kSetTileColumns  = {"setID", "tileID"};
const QStringList kDownloadColumns = {"setID", "hash", "type", "x", "y", "z", "state"};

} // namespace

// Writes one set after the other into a fresh file, with a transaction for the tiles of each. The
// first failure ends the whole export and the file is removed. Once the database requirement is
// met, completion is signalled on success and failure alike, after the connection is closed, so
// the receiver finds the file in its final state.
void VyrCacheWorker::_exportSets(VyrMapTask* mtask)
{
    auto* task = static_cast<VyrExportTileTask*>(mtask);
    if (!_requireDatabase(task)) {
        return;
    }
    // SQLite would open an existing file and keep its content, and the export would then be added
    // to the old tables and rows.
    QFile::remove(task->path());
    // Set when the file cannot be trusted to hold what it should: it is then removed.
    bool failed = false;
    {
        // This handle and the queries built on it live in the block, so that they are gone when
        // closeConnection() removes the connection.
        QSqlDatabase dbExport = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QString::fromLatin1(exportSessionName));
        dbExport.setDatabaseName(task->path());
        dbExport.setConnectOptions(QStringLiteral("QSQLITE_ENABLE_SHARED_CACHE"));
        if (!dbExport.open()) {
            qCritical() << "Map Cache SQL error (create export database):" << dbExport.lastError();
            task->setError(QStringLiteral("Error opening export database"));
            failed = true;
        } else {
            // Set before the tables are created, so their pages count towards the limit too.
            if (_exportPageLimit > 0) {
                QSqlQuery limit(dbExport);
                limit.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(_exportPageLimit));
            }
            // No default set is created here: the sets of the task bring their own default flag,
            // and an extra one would be a set nobody asked to export.
            if (!_createDB(dbExport, false)) {
                task->setError(QStringLiteral("Error creating export database"));
                failed = true;
            }
        }
        if (!failed) {
            // Progress runs over every link of every set: a tile shared by two sets is written
            // once and linked to both.
            quint64 expected = 0;
            {
                // Counted in the cache, not in the export file. A count that fails adds nothing to
                // the sum, which makes the progress reach its cap early but does not stop the
                // export.
                QSqlQuery links(*_db);
                links.prepare(QStringLiteral("SELECT COUNT(*) FROM SetTiles WHERE setID = ?"));
                for (VyrCachedTileSet* set : task->sets()) {
                    links.addBindValue(set->setID());
                    if (links.exec() && links.next()) {
                        expected += links.value(0).toULongLong();
                    }
                    links.finish();
                }
            }
            // The sum is a divisor in the progress report, which can still run when a count failed
            // and left zero here.
            if (expected == 0) {
                expected = 1;
            }
            quint64 exported = 0;
            for (VyrCachedTileSet* set : task->sets()) {
                QSqlQuery insertSet(dbExport);
                insertSet.prepare(QStringLiteral(
                    "INSERT INTO TileSets(name, typeStr, topleftLat, topleftLon, bottomRightLat, bottomRightLon, "
                    "minZoom, maxZoom, type, numTiles, defaultSet, date) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
                insertSet.addBindValue(set->name());
                insertSet.addBindValue(set->mapTypeStr());
                insertSet.addBindValue(set->topleftLat());
                insertSet.addBindValue(set->topleftLon());
                insertSet.addBindValue(set->bottomRightLat());
                insertSet.addBindValue(set->bottomRightLon());
                insertSet.addBindValue(set->minZoom());
                insertSet.addBindValue(set->maxZoom());
                insertSet.addBindValue(UrlFactory::mapIdOf(set->type()));
                insertSet.addBindValue(set->totalTileCount());
                insertSet.addBindValue(set->defaultSet() ? 1 : 0);
                // The exported rows carry the time of the export, not the date they have in the
                // cache.
                insertSet.addBindValue(now());
                if (!insertSet.exec()) {
                    qWarning() << "Map Cache SQL error (export tile set):" << insertSet.lastError().text();
                    task->setError(QStringLiteral("Error adding tile set to exported database"));
                    failed = true;
                    break;
                }
                // The insert names no setID, so the new file gives out its own. Links in the file
                // have to use this id; set->setID() is valid in the cache alone.
                const quint64 exportSetId = insertSet.lastInsertId().toULongLong();

                // This cursor stays open and yields tile ids only; the images are fetched one at a
                // time through the second query, so one tile is in memory at once instead of a
                // whole set.
                QSqlQuery setTiles(*_db);
                setTiles.setForwardOnly(true);
                setTiles.prepare(QStringLiteral("SELECT tileID FROM SetTiles WHERE setID = ?"));
                setTiles.addBindValue(set->setID());
                if (!setTiles.exec()) {
                    qWarning() << "Map Cache SQL error (read tiles to export):" << setTiles.lastError().text();
                    task->setError(QStringLiteral("Error reading tiles to export"));
                    failed = true;
                    break;
                }
                // Without a transaction SQLite would commit after each insert, which is very slow
                // for many tiles. The set row above is already committed by itself, so a rollback
                // does not take it back; removing the file does.
                if (!dbExport.transaction()) {
                    task->setError(QStringLiteral("Error adding tiles to exported database"));
                    failed = true;
                    break;
                }
                QSqlQuery tile(*_db);
                tile.prepare(QStringLiteral("SELECT hash, format, tile, type FROM Tiles WHERE tileID = ?"));
                // A hash already in the file was exported with an earlier set: it is not written
                // again, and this set is linked to the tile that is there.
                QSqlQuery insertTile(dbExport);
                insertTile.prepare(
                    QStringLiteral("INSERT OR IGNORE INTO Tiles(hash, format, tile, size, type, date) VALUES(?, ?, ?, ?, ?, ?)"));
                QSqlQuery link(dbExport);
                // An ignored insert yields no new tile id, so the tile is found by its hash. The
                // bound values are set, hash, set. If sets 1 and 2 share a tile, the first writes
                // it and links it to 1; for the second the insert is ignored and the same row is
                // linked to 2. NOT EXISTS keeps a pair from being stored twice.
                link.prepare(QStringLiteral("INSERT INTO SetTiles(tileID, setID) SELECT A.tileID, ? FROM Tiles A WHERE A.hash = ? "
                                            "AND NOT EXISTS (SELECT 1 FROM SetTiles B WHERE B.tileID = A.tileID AND B.setID = ?)"));
                const auto reportProgress = [&]() {
                    ++exported;
                    // With 300 links expected, the 150th reports 50. The cap matters when the
                    // expected number came out too low.
                    emit task->actionProgress(static_cast<int>(qMin<quint64>(exported * 100 / expected, 100)));
                };
                while (!failed && setTiles.next()) {
                    tile.addBindValue(setTiles.value(0));
                    // A link whose tile cannot be read from the cache is passed over without
                    // failing the export. It still counts as progress, because it was part of the
                    // expected number.
                    if (!tile.exec() || !tile.next()) {
                        reportProgress();
                        continue;
                    }
                    const QString hash = tile.value(0).toString();
                    const QByteArray bytes = tile.value(2).toByteArray();
                    insertTile.addBindValue(hash);
                    insertTile.addBindValue(tile.value(1).toString());
                    insertTile.addBindValue(bytes);
                    // The size is taken from the bytes being written, so it fits them whatever the
                    // size column of the cache says.
                    insertTile.addBindValue(bytes.size());
                    insertTile.addBindValue(tile.value(3));
                    insertTile.addBindValue(now());
                    // Releases the read on the cache before the write starts. It has to stay below
                    // the last use of tile.value(), which has no row to read from afterwards.
                    tile.finish();
                    if (!insertTile.exec()) {
                        qWarning() << "Map Cache SQL error (export tile):" << insertTile.lastError().text();
                        failed = true;
                        break;
                    }
                    link.addBindValue(exportSetId);
                    link.addBindValue(hash);
                    link.addBindValue(exportSetId);
                    if (!link.exec()) {
                        qWarning() << "Map Cache SQL error (export tile link):" << link.lastError().text();
                        failed = true;
                        break;
                    }
                    reportProgress();
                }
                // Both statements are reset so that neither is still active on the export file
                // when it is committed.
                insertTile.finish();
                link.finish();
                if (!failed && !dbExport.commit()) {
                    qWarning() << "Map Cache SQL error (export commit):" << dbExport.lastError().text();
                    failed = true;
                }
                // Failed inserts, links and commits meet here, so one place rolls back and sets
                // the error.
                if (failed) {
                    dbExport.rollback();
                    task->setError(QStringLiteral("Error adding tiles to exported database"));
                    break;
                }
            }
        }
    }
    // Closing comes before the removal below, as some systems, Windows among them, refuse to
    // delete a file that is open.
    closeConnection(QString::fromLatin1(exportSessionName));
    if (failed) {
        // A file that lacks what was asked for is not left to be taken for an export.
        QFile::remove(task->path());
        // SQLite names its rollback journal after the database with this suffix, and one can be
        // left behind when a write fails.
        QFile::remove(task->path() + QStringLiteral("-journal"));
    }
    emit task->actionCompleted();
}

// Works in two ways. Replacing builds a complete copy, then swaps files, so it takes effect as a
// whole. Merging commits the tiles of each set separately, so sets merged before a failure stay in
// the cache. Both check rows with the same functions.
void VyrCacheWorker::_importSets(VyrMapTask* mtask)
{
    auto* task = static_cast<VyrImportTileTask*>(mtask);
    if (!_requireDatabase(task)) {
        return;
    }
    // Sharing the export's connection name is possible because tasks run one after the other and
    // both functions remove the connection before they return.
    const QString importSession = QString::fromLatin1(exportSessionName);

    if (task->replace()) {
        // The file is never taken as it is: its rows go into a new file of our own schema, which
        // replaces the cache only once it is complete. Until then the cache stays as it was.
        const QString cacheFile = _databaseFilePath;
        // Both names extend the path of the cache file, so they lie in the same directory and the
        // swap is a plain rename instead of a copy between volumes.
        const QString copyFile  = cacheFile + QStringLiteral(".import");
        const QString keptFile  = cacheFile + QStringLiteral(".previous");
        const QString copySession = QString::fromLatin1(kImportCopySession);
        bool          copied    = false;
        int           skipped   = 0;
        QString       failure   = QStringLiteral("Error opening import database");

        // Rows left from an interrupted import would otherwise mix with the new ones.
        QFile::remove(copyFile);
        if (openOutsideFile(task->path(), importSession)) {
            QSqlDatabase from = QSqlDatabase::database(importSession, false);
            QSqlDatabase to   = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), copySession);
            to.setDatabaseName(copyFile);
            // From here on the outside file has been opened, so a later failure is reported as one
            // of importing.
            failure = QStringLiteral("Error importing tile sets");
            // The copy takes over the file's sets with their ids, the default set included. A
            // default set created here could occupy an id that one of those rows needs.
            if (to.open() && _createDB(to, false)) {
                UrlFactory* factory = _urlFactory;
                const auto checkSet = [](QVariantList& v) {
                    // A bad date is no reason to lose a set: it becomes 0, while the other fields
                    // decide whether the row is kept.
                    if (!wholeNumber(v[12], 0, UINT32_MAX)) {
                        v[12] = 0;
                    }
                    return wholeNumber(v[0], 1, INT64_MAX) &&
                           validSetRow(v[1].toString(), v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]);
                };
                // Positions follow kTileColumns. The bytes decide what is stored as format and
                // size, and a bad date becomes 0 as for sets.
                const auto checkTile = [factory](QVariantList& v) {
                    QString          format;
                    const QByteArray bytes = v[3].toByteArray();
                    if (!wholeNumber(v[0], 1, INT64_MAX) || !validTile(factory, v[1].toString(), v[5], bytes, format)) {
                        return false;
                    }
                    v[2] = format;
                    v[4] = bytes.size();
                    if (!wholeNumber(v[6], 0, UINT32_MAX)) {
                        v[6] = 0;
                    }
                    return true;
                };
                // Tests just that both ids are possible ones; whether the set and the tile made it
                // into the copy is settled by the deletes after copying.
                const auto checkLink = [](QVariantList& v) {
                    return wholeNumber(v[0], 1, INT64_MAX) && wholeNumber(v[1], 1, INT64_MAX);
                };
                const auto checkDownload = [](QVariantList& v) {
                    static const QRegularExpression hashForm(QStringLiteral("^[0-9]{29}$"));
                    return wholeNumber(v[0], 1, INT64_MAX) && hashForm.match(v[1].toString()).hasMatch() &&
                           wholeNumber(v[2], 0, INT32_MAX) && wholeNumber(v[3], 0, INT32_MAX) &&
                           wholeNumber(v[4], 0, INT32_MAX) && wholeNumber(v[5], 0, kMaxZoom) && wholeNumber(v[6], 0, 2);
                };
                // One transaction spans the four tables, so a failure anywhere undoes the rows of
                // the earlier ones too.
                to.transaction();
                // The chain stops at the first table that fails. A file without TilesDownload is
                // complete all the same. The skipped counter adds up refused rows over the tables.
                copied = copyRows(from, to, QStringLiteral("TileSets"), kTileSetColumns, checkSet, skipped) &&
                         copyRows(from, to, QStringLiteral("Tiles"), kTileColumns, checkTile, skipped) &&
                         copyRows(from, to, QStringLiteral("SetTiles"), kSetTileColumns, checkLink, skipped) &&
                         (!isTable(from, QStringLiteral("TilesDownload")) ||
                          copyRows(from, to, QStringLiteral("TilesDownload"), kDownloadColumns, checkDownload, skipped));
                if (copied) {
                    // Links and download rows of refused sets and tiles go with them.
                    QSqlQuery prune(to);
                    // Rows deleted here are not added to the skipped count: a refused tile with
                    // two links counts as one, although three rows are missing from the copy.
                    copied = prune.exec(QStringLiteral("DELETE FROM SetTiles WHERE tileID NOT IN (SELECT tileID FROM Tiles) "
                                                       "OR setID NOT IN (SELECT setID FROM TileSets)")) &&
                             prune.exec(QStringLiteral("DELETE FROM TilesDownload WHERE setID NOT IN (SELECT setID FROM TileSets)"));
                }
                copied = copied && to.commit();
                if (!copied) {
                    to.rollback();
                }
            }
        }
        // The copy must be closed before it is renamed or removed. When the outside file could not
        // be opened, the copy's connection does not exist and the second call does nothing.
        closeConnection(importSession);
        closeConnection(copySession);
        // Up to this point the cache has neither been closed nor moved, so a failed copy leaves it
        // in use as before.
        if (!copied) {
            QFile::remove(copyFile);
            task->setError(failure);
            emit task->actionCompleted();
            return;
        }
        emit task->actionProgress(25);

        // The worker's own connection has to let go of the cache file before that file is moved.
        _closeDatabase();
        // QFile::rename() does not overwrite, so a file kept by an earlier import would block the
        // first rename.
        QFile::remove(keptFile);
        const bool hadCache = QFile::exists(cacheFile);
        // The cache moves to ".previous", then ".import" takes its name. Without a cache file the
        // first step is skipped. If the second rename fails, the old cache sits under the kept
        // name and is put back below.
        bool       swapped  = (!hadCache || QFile::rename(cacheFile, keptFile)) && QFile::rename(copyFile, cacheFile);
        // The new file has set ids of its own.
        _defaultSet = UINT64_MAX;
        // _init() answers whether it failed.
        if (swapped && !_init() && _valid) {
            // The previous cache is deleted only after the new one has been opened and found
            // valid; until then it is the way back.
            QFile::remove(keptFile);
            emit task->actionProgress(50);
        } else {
            // Put the previous cache back.
            QFile::remove(copyFile);
            // Without a kept file the old cache was not moved and still has its own name, so it
            // must not be deleted here.
            if (hadCache && QFile::exists(keptFile)) {
                QFile::remove(cacheFile);
                QFile::rename(keptFile, cacheFile);
            }
            _defaultSet = UINT64_MAX;
            _init();
            task->setError(QStringLiteral("Error importing tile sets"));
        }
        if (_valid) {
            _openDatabase();
        }
        if (skipped) {
            qWarning() << "Map Cache: import skipped" << skipped << "damaged rows";
            task->setError(QStringLiteral("%1 damaged tile sets, tiles or links of the imported database were skipped").arg(skipped));
        }
        emit task->actionProgress(100);
        emit task->actionCompleted();
        return;
    }

    // Merge.
    quint64 tileCount = 0;   ///< links of the file's sets to its tiles
    // Counts tiles read, refused ones included, so that progress moves on over damaged tiles too.
    quint64 processed = 0;
    quint64 imported  = 0;   ///< links added to the cache
    int     skipped   = 0;
    if (!openOutsideFile(task->path(), importSession)) {
        task->setError(QStringLiteral("Error opening import database"));
        closeConnection(importSession);
        emit task->actionCompleted();
        return;
    }
    {
        // As in the export, the block makes sure that handles and queries are gone before the
        // connection is removed.
        QSqlDatabase dbImport = QSqlDatabase::database(importSession, false);
        // Progress runs over every link of every set in the file.
        QSqlQuery    count(dbImport);
        // The join leaves out links to tiles the file lacks, matching the query that later reads
        // the tiles. A count of zero skips the sets altogether, so the division by tileCount below
        // is not reached with zero.
        if (count.exec(QStringLiteral("SELECT COUNT(*) FROM SetTiles B JOIN Tiles A ON A.tileID = B.tileID")) && count.next()) {
            tileCount = count.value(0).toULongLong();
        }
        if (tileCount) {
            QSqlQuery sets(dbImport);
            sets.setForwardOnly(true);
            if (!sets.exec(QStringLiteral("SELECT * FROM TileSets ORDER BY defaultSet DESC, name ASC"))) {
                task->setError(QStringLiteral("No tile set in database"));
            } else {
                // Starts at -1 so that a first progress of 0 differs from it and is sent.
                int  lastProgress = -1;
                bool stopped      = false;
                while (!stopped && sets.next()) {
                    QString       name       = sets.value(QStringLiteral("name")).toString();
                    // This id is valid in the outside file alone and serves to find the set's
                    // tiles there; rows of the cache use targetSet.
                    const quint64 fileSetId  = sets.value(QStringLiteral("setID")).toULongLong();
                    const bool    defaultSet = sets.value(QStringLiteral("defaultSet")).toInt() == 1;
                    if (!validSetRow(name, sets.value(QStringLiteral("topleftLat")), sets.value(QStringLiteral("topleftLon")),
                                     sets.value(QStringLiteral("bottomRightLat")), sets.value(QStringLiteral("bottomRightLon")),
                                     sets.value(QStringLiteral("minZoom")), sets.value(QStringLiteral("maxZoom")),
                                     sets.value(QStringLiteral("type")), sets.value(QStringLiteral("numTiles")),
                                     sets.value(QStringLiteral("defaultSet")))) {
                        qWarning() << "Map Cache: import skips a damaged tile set" << name;
                        skipped++;
                        continue;
                    }
                    // The file's default set gets no row of its own: its tiles are linked to the
                    // default set the cache already has.
                    quint64 targetSet = _defaultSetId();
                    if (!defaultSet) {
                        quint64 existing = 0;
                        // Sets are kept apart by name, so a clash gives the new set a number: if
                        // "Alps" is taken, "Alps 01" is tried, then "Alps 02". The existing set is
                        // not merged into.
                        if (_findSetIdByName(name, existing)) {
                            const QByteArray base = name.toLatin1();
                            QString          candidate;
                            for (int i = 1; i <= 100; ++i) {
                                candidate = QString::asprintf("%s %02d", base.constData(), i);
                                if (!_findSetIdByName(candidate, existing)) {
                                    break;
                                }
                            }
                            name = candidate;
                        }
                        QSqlQuery insertSet(*_db);
                        insertSet.prepare(QStringLiteral(
                            "INSERT INTO TileSets(name, typeStr, topleftLat, topleftLon, bottomRightLat, bottomRightLon, "
                            "minZoom, maxZoom, type, numTiles, defaultSet, date) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
                        insertSet.addBindValue(name);
                        insertSet.addBindValue(sets.value(QStringLiteral("typeStr")).toString());
                        insertSet.addBindValue(sets.value(QStringLiteral("topleftLat")).toDouble());
                        insertSet.addBindValue(sets.value(QStringLiteral("topleftLon")).toDouble());
                        insertSet.addBindValue(sets.value(QStringLiteral("bottomRightLat")).toDouble());
                        insertSet.addBindValue(sets.value(QStringLiteral("bottomRightLon")).toDouble());
                        insertSet.addBindValue(sets.value(QStringLiteral("minZoom")).toInt());
                        insertSet.addBindValue(sets.value(QStringLiteral("maxZoom")).toInt());
                        insertSet.addBindValue(sets.value(QStringLiteral("type")).toInt());
                        // A provisional value from the file; it is replaced by the number of tiles
                        // really linked once some have been.
                        insertSet.addBindValue(sets.value(QStringLiteral("numTiles")).toUInt());
                        // Sets inserted here are ordinary ones, since a default set does not take
                        // this branch; the cache gains no second default.
                        insertSet.addBindValue(0);
                        insertSet.addBindValue(now());
                        if (!insertSet.exec()) {
                            task->setError(QStringLiteral("Error adding imported tile set to database"));
                            stopped = true;
                            break;
                        }
                        targetSet = insertSet.lastInsertId().toULongLong();
                    }

                    quint64   tilesLinked  = 0;
                    quint64   tilesRefused = 0;
                    bool      writeFailed  = false;
                    // Every tile of the set, also those it shares with other sets and those the
                    // cache holds already: each is linked to the set by its hash.
                    QSqlQuery tiles(dbImport);
                    tiles.setForwardOnly(true);
                    tiles.prepare(QStringLiteral("SELECT A.hash, A.format, A.tile, A.type FROM SetTiles B "
                                                 "JOIN Tiles A ON A.tileID = B.tileID WHERE B.setID = ?"));
                    tiles.addBindValue(fileSetId);
                    // The transaction makes the set's tiles and links appear together or not at
                    // all, and spares a commit per insert.
                    if (tiles.exec() && _db->transaction()) {
                        // A hash that is cached already is not written again.
                        QSqlQuery insertTile(*_db);
                        insertTile.prepare(QStringLiteral(
                            "INSERT OR IGNORE INTO Tiles(hash, format, tile, size, type, date) VALUES(?, ?, ?, ?, ?, ?)"));
                        QSqlQuery link(*_db);
                        link.prepare(QStringLiteral(
                            "INSERT INTO SetTiles(tileID, setID) SELECT A.tileID, ? FROM Tiles A WHERE A.hash = ? "
                            "AND NOT EXISTS (SELECT 1 FROM SetTiles B WHERE B.tileID = A.tileID AND B.setID = ?)"));
                        while (tiles.next()) {
                            ++processed;
                            const int progress = static_cast<int>(qMin<quint64>(processed * 100 / tileCount, 100));
                            // Sends a signal when the percentage changes, not for each tile. With
                            // 3000 links, tiles 1 to 29 give 0 and the 30th gives 1.
                            if (progress != lastProgress) {
                                lastProgress = progress;
                                emit task->actionProgress(progress);
                            }
                            const QString    hash  = tiles.value(0).toString();
                            const QByteArray bytes = tiles.value(2).toByteArray();
                            QString          format;
                            // One damaged tile does not spoil its set: it is counted and the rest
                            // goes on, unlike a failed write, which ends the import.
                            if (!validTile(_urlFactory, hash, tiles.value(3), bytes, format)) {
                                qWarning() << "Map Cache: import skips a damaged tile" << hash;
                                ++tilesRefused;
                                continue;
                            }
                            insertTile.addBindValue(hash);
                            insertTile.addBindValue(format);
                            insertTile.addBindValue(bytes);
                            insertTile.addBindValue(bytes.size());
                            insertTile.addBindValue(tiles.value(3).toInt());
                            insertTile.addBindValue(now());
                            if (!insertTile.exec()) {
                                qWarning() << "Map Cache SQL error (import tile):" << insertTile.lastError().text();
                                writeFailed = true;
                                break;
                            }
                            link.addBindValue(targetSet);
                            link.addBindValue(hash);
                            link.addBindValue(targetSet);
                            if (!link.exec()) {
                                qWarning() << "Map Cache SQL error (import tile link):" << link.lastError().text();
                                writeFailed = true;
                                break;
                            }
                            // Zero rows means that the tile was already linked to this set.
                            // Merging the same default set twice therefore counts nothing the
                            // second time.
                            if (link.numRowsAffected() > 0) {
                                ++tilesLinked;
                            }
                        }
                        insertTile.finish();
                        link.finish();
                        if (!writeFailed && !_db->commit()) {
                            qWarning() << "Map Cache SQL error (import commit):" << _db->lastError().text();
                            writeFailed = true;
                        }
                        if (writeFailed) {
                            _db->rollback();
                            // The links counted so far went with the rollback. Left standing, the
                            // count would report an import that did not happen and keep an empty
                            // new set from being removed below.
                            tilesLinked = 0;
                            task->setError(QStringLiteral("Error adding imported tiles to database"));
                            stopped = true;
                        }
                        if (tilesLinked) {
                            QSqlQuery linked(*_db);
                            // Counts the whole target set, not just the new links: a default set
                            // with 40 tiles that gains 10 is stored with 50.
                            linked.prepare(QStringLiteral("SELECT COUNT(A.size) FROM SetTiles B INNER JOIN Tiles A ON "
                                                          "A.tileID = B.tileID WHERE B.setID = ?"));
                            linked.addBindValue(targetSet);
                            if (linked.exec() && linked.next()) {
                                QSqlQuery update(*_db);
                                update.prepare(QStringLiteral("UPDATE TileSets SET numTiles = ? WHERE setID = ?"));
                                update.addBindValue(linked.value(0).toULongLong());
                                update.addBindValue(targetSet);
                                update.exec();
                            }
                        }
                    }
                    imported += tilesLinked;
                    // Limited before the cast, so that the 64-bit count fits an int.
                    skipped += static_cast<int>(qMin<quint64>(tilesRefused, INT32_MAX));
                    // A set inserted above had no links before, so none added means that it is
                    // empty, also after a rollback. The default set is spared, as it belonged to
                    // the cache already.
                    if (!tilesLinked && !defaultSet) {
                        qDebug() << "No tiles in" << name << "Removing it.";
                        _deleteTileSet(targetSet);
                    }
                }
                // Links of skipped sets are in tileCount but are not processed, so the loop alone
                // may end below 100.
                if (!stopped) {
                    emit task->actionProgress(100);
                }
            }
        }
    }
    closeConnection(importSession);
    // Merged tiles and links change the numbers behind the four totals, so the flag that calls
    // them exact is withdrawn.
    _totalsExact = false;
    // A file whose tiles were all damaged, not linked to any of its sets, or all in the cache
    // and its sets already, adds nothing.
    if (!tileCount || !imported) {
        task->setError(QStringLiteral("No unique tiles in imported database"));
    }
    // This error can accompany a partly successful merge: the sets and tiles that passed the
    // checks stay in the cache.
    if (skipped) {
        task->setError(QStringLiteral("%1 damaged tile sets or tiles of the imported database were skipped").arg(skipped));
    }
    emit task->actionCompleted();
}
