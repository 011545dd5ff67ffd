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
#include <QVariant>

namespace {

const char* kImportCopySession = "QGeoTileImportCopy";

quint32 now()
{
    return static_cast<quint32>(QDateTime::currentDateTimeUtc().toSecsSinceEpoch());
}

void closeConnection(const QString& connection)
{
    {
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
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT type FROM sqlite_master WHERE name = ?"));
    query.addBindValue(name);
    return query.exec() && query.next() && query.value(0).toString() == QLatin1String("table");
}

/// Opens a file that came from outside read-only, with the functions of its schema restricted
/// to harmless ones, and checks that it holds the tables of a tile set file.
bool openOutsideFile(const QString& path, const QString& connection)
{
    if (!QFileInfo(path).isFile()) {
        return false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_ENABLE_SHARED_CACHE"));
    if (!db.open()) {
        qWarning() << "Map Cache SQL error (open import database):" << db.lastError();
        return false;
    }
    QSqlQuery pragma(db);
    pragma.exec(QStringLiteral("PRAGMA trusted_schema = OFF"));
    for (const char* table : {"Tiles", "TileSets", "SetTiles"}) {
        if (!isTable(db, QString::fromLatin1(table))) {
            qWarning() << "Import database has no table" << table;
            return false;
        }
    }
    return true;
}

/// Copies every row of table (the named columns) from one database into the other, keeping ids.
bool copyRows(QSqlDatabase& from, QSqlDatabase& to, const QString& table, const QStringList& columns)
{
    QSqlQuery select(from);
    select.setForwardOnly(true);
    if (!select.exec(QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QStringLiteral(", ")), table))) {
        qWarning() << "Map Cache SQL error (read import table" << table << "):" << select.lastError();
        return false;
    }
    QStringList marks;
    for (int i = 0; i < columns.count(); ++i) {
        marks << QStringLiteral("?");
    }
    QSqlQuery insert(to);
    if (!insert.prepare(QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                            .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))))) {
        return false;
    }
    while (select.next()) {
        for (int i = 0; i < columns.count(); ++i) {
            insert.bindValue(i, select.value(i));
        }
        if (!insert.exec()) {
            qWarning() << "Map Cache SQL error (copy import table" << table << "):" << insert.lastError();
            return false;
        }
    }
    return true;
}

const QStringList kTileSetColumns = {"setID",      "name",          "typeStr", "topleftLat", "topleftLon",
                                     "bottomRightLat", "bottomRightLon", "minZoom", "maxZoom", "type",
                                     "numTiles",   "defaultSet",    "date"};
const QStringList kTileColumns     = {"tileID", "hash", "format", "tile", "size", "type", "date"};
const QStringList kSetTileColumns  = {"setID", "tileID"};
const QStringList kDownloadColumns = {"setID", "hash", "type", "x", "y", "z", "state"};

} // namespace

void VyrCacheWorker::_exportSets(VyrMapTask* mtask)
{
    auto* task = static_cast<VyrExportTileTask*>(mtask);
    if (!_requireDatabase(task)) {
        return;
    }
    QFile::remove(task->path());
    {
        QSqlDatabase dbExport = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QString::fromLatin1(exportSessionName));
        dbExport.setDatabaseName(task->path());
        dbExport.setConnectOptions(QStringLiteral("QSQLITE_ENABLE_SHARED_CACHE"));
        if (!dbExport.open()) {
            qCritical() << "Map Cache SQL error (create export database):" << dbExport.lastError();
            task->setError(QStringLiteral("Error opening export database"));
        } else if (!_createDB(dbExport, false)) {
            task->setError(QStringLiteral("Error creating export database"));
        } else {
            quint64 expected = 0;
            for (VyrCachedTileSet* set : task->sets()) {
                expected += set->defaultSet() ? set->totalTileCount() : set->uniqueTileCount();
            }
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
                insertSet.addBindValue(now());
                if (!insertSet.exec()) {
                    task->setError(QStringLiteral("Error adding tile set to exported database"));
                    break;
                }
                const quint64 exportSetId = insertSet.lastInsertId().toULongLong();

                QSqlQuery setTiles(*_db);
                setTiles.prepare(QStringLiteral("SELECT tileID FROM SetTiles WHERE setID = ?"));
                setTiles.addBindValue(set->setID());
                if (!setTiles.exec()) {
                    continue;
                }
                dbExport.transaction();
                while (setTiles.next()) {
                    QSqlQuery tile(*_db);
                    tile.prepare(QStringLiteral("SELECT hash, format, tile, type FROM Tiles WHERE tileID = ?"));
                    tile.addBindValue(setTiles.value(0));
                    if (!tile.exec() || !tile.next()) {
                        continue;
                    }
                    const QByteArray bytes = tile.value(2).toByteArray();
                    QSqlQuery        insertTile(dbExport);
                    insertTile.prepare(
                        QStringLiteral("INSERT INTO Tiles(hash, format, tile, size, type, date) VALUES(?, ?, ?, ?, ?, ?)"));
                    insertTile.addBindValue(tile.value(0).toString());
                    insertTile.addBindValue(tile.value(1).toString());
                    insertTile.addBindValue(bytes);
                    insertTile.addBindValue(bytes.size());
                    insertTile.addBindValue(tile.value(3));
                    insertTile.addBindValue(now());
                    if (!insertTile.exec()) {
                        // Already exported with an earlier set.
                        continue;
                    }
                    QSqlQuery link(dbExport);
                    link.prepare(QStringLiteral("INSERT INTO SetTiles(tileID, setID) VALUES(?, ?)"));
                    link.addBindValue(insertTile.lastInsertId());
                    link.addBindValue(exportSetId);
                    link.exec();
                    ++exported;
                    emit task->actionProgress(static_cast<int>(static_cast<double>(exported) / expected * 100.0));
                }
                dbExport.commit();
            }
        }
    }
    closeConnection(QString::fromLatin1(exportSessionName));
    emit task->actionCompleted();
}

void VyrCacheWorker::_importSets(VyrMapTask* mtask)
{
    auto* task = static_cast<VyrImportTileTask*>(mtask);
    if (!_requireDatabase(task)) {
        return;
    }
    const QString importSession = QString::fromLatin1(exportSessionName);

    if (task->replace()) {
        // The file is never taken as it is: its rows go into a new file of our own schema, which
        // replaces the cache only once it is complete. Until then the cache stays as it was.
        const QString cacheFile = _databaseFilePath;
        const QString copyFile  = cacheFile + QStringLiteral(".import");
        const QString keptFile  = cacheFile + QStringLiteral(".previous");
        const QString copySession = QString::fromLatin1(kImportCopySession);
        bool          copied    = false;
        QString       failure   = QStringLiteral("Error opening import database");

        QFile::remove(copyFile);
        if (openOutsideFile(task->path(), importSession)) {
            QSqlDatabase from = QSqlDatabase::database(importSession, false);
            QSqlDatabase to   = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), copySession);
            to.setDatabaseName(copyFile);
            failure = QStringLiteral("Error importing tile sets");
            if (to.open() && _createDB(to, false)) {
                to.transaction();
                copied = copyRows(from, to, QStringLiteral("TileSets"), kTileSetColumns) &&
                         copyRows(from, to, QStringLiteral("Tiles"), kTileColumns) &&
                         copyRows(from, to, QStringLiteral("SetTiles"), kSetTileColumns) &&
                         (!isTable(from, QStringLiteral("TilesDownload")) ||
                          copyRows(from, to, QStringLiteral("TilesDownload"), kDownloadColumns));
                copied = copied && to.commit();
                if (!copied) {
                    to.rollback();
                }
            }
        }
        closeConnection(importSession);
        closeConnection(copySession);
        if (!copied) {
            QFile::remove(copyFile);
            task->setError(failure);
            emit task->actionCompleted();
            return;
        }
        emit task->actionProgress(25);

        _closeDatabase();
        QFile::remove(keptFile);
        const bool hadCache = QFile::exists(cacheFile);
        bool       swapped  = (!hadCache || QFile::rename(cacheFile, keptFile)) && QFile::rename(copyFile, cacheFile);
        // The new file has set ids of its own.
        _defaultSet = UINT64_MAX;
        // _init() answers whether it failed.
        if (swapped && !_init() && _valid) {
            QFile::remove(keptFile);
            emit task->actionProgress(50);
        } else {
            // Put the previous cache back.
            QFile::remove(copyFile);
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
        emit task->actionProgress(100);
        emit task->actionCompleted();
        return;
    }

    // Merge.
    quint64 tileCount = 0;
    if (!openOutsideFile(task->path(), importSession)) {
        task->setError(QStringLiteral("Error opening import database"));
        closeConnection(importSession);
        emit task->actionCompleted();
        return;
    }
    {
        QSqlDatabase dbImport = QSqlDatabase::database(importSession, false);
        QSqlQuery    count(dbImport);
        if (count.exec(QStringLiteral("SELECT COUNT(tileID) FROM Tiles")) && count.next()) {
            tileCount = count.value(0).toULongLong();
        }
        if (tileCount) {
            QSqlQuery sets(dbImport);
            if (!sets.exec(QStringLiteral("SELECT * FROM TileSets ORDER BY defaultSet DESC, name ASC"))) {
                task->setError(QStringLiteral("No tile set in database"));
            } else {
                quint64 currentCount = 0;
                int     lastProgress = -1;
                while (sets.next()) {
                    QString       name       = sets.value(QStringLiteral("name")).toString();
                    const quint64 fileSetId  = sets.value(QStringLiteral("setID")).toULongLong();
                    const bool    defaultSet = sets.value(QStringLiteral("defaultSet")).toInt() != 0;
                    quint64       targetSet  = _defaultSetId();
                    if (!defaultSet) {
                        quint64 existing = 0;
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
                        insertSet.addBindValue(sets.value(QStringLiteral("numTiles")).toUInt());
                        insertSet.addBindValue(0);
                        insertSet.addBindValue(now());
                        if (!insertSet.exec()) {
                            task->setError(QStringLiteral("Error adding imported tile set to database"));
                            break;
                        }
                        targetSet = insertSet.lastInsertId().toULongLong();
                    }

                    quint64   tilesFound = 0;
                    quint64   tilesSaved = 0;
                    QSqlQuery tiles(dbImport);
                    tiles.setForwardOnly(true);
                    tiles.prepare(QStringLiteral(
                        "SELECT hash, format, tile, type FROM Tiles WHERE tileID IN (SELECT A.tileID FROM SetTiles A "
                        "JOIN SetTiles B ON A.tileID = B.tileID WHERE B.setID = ? GROUP BY A.tileID HAVING COUNT(A.tileID) = 1)"));
                    tiles.addBindValue(fileSetId);
                    if (tiles.exec()) {
                        _db->transaction();
                        while (tiles.next()) {
                            ++tilesFound;
                            const QByteArray bytes = tiles.value(2).toByteArray();
                            QSqlQuery        insertTile(*_db);
                            insertTile.prepare(QStringLiteral(
                                "INSERT INTO Tiles(hash, format, tile, size, type, date) VALUES(?, ?, ?, ?, ?, ?)"));
                            insertTile.addBindValue(tiles.value(0).toString());
                            insertTile.addBindValue(tiles.value(1).toString());
                            insertTile.addBindValue(bytes);
                            insertTile.addBindValue(bytes.size());
                            insertTile.addBindValue(tiles.value(3).toInt());
                            insertTile.addBindValue(now());
                            if (!insertTile.exec()) {
                                continue;
                            }
                            QSqlQuery link(*_db);
                            link.prepare(QStringLiteral("INSERT INTO SetTiles(tileID, setID) VALUES(?, ?)"));
                            link.addBindValue(insertTile.lastInsertId());
                            link.addBindValue(targetSet);
                            link.exec();
                            ++tilesSaved;
                            ++currentCount;
                            const int progress = static_cast<int>(static_cast<double>(currentCount) / tileCount * 100.0);
                            if (progress != lastProgress) {
                                lastProgress = progress;
                                emit task->actionProgress(progress);
                            }
                        }
                        _db->commit();
                        if (tilesSaved) {
                            QSqlQuery linked(*_db);
                            linked.prepare(QStringLiteral("SELECT COUNT(size) FROM Tiles A INNER JOIN SetTiles B ON "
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
                    const quint64 alreadyCached = tilesFound - tilesSaved;
                    tileCount = alreadyCached < tileCount ? tileCount - alreadyCached : 0;
                    if (!tilesSaved && !defaultSet) {
                        qDebug() << "No unique tiles in" << name << "Removing it.";
                        _deleteTileSet(targetSet);
                    }
                }
            }
        }
    }
    closeConnection(importSession);
    if (!tileCount) {
        task->setError(QStringLiteral("No unique tiles in imported database"));
    }
    emit task->actionCompleted();
}
