/*
 * Keeps an index of cached files in memory, a map from access counter to tag, in step with pairs
 * of data and record files on disk. initializeDirectory() must run first: it fills the index from
 * the records and sets the next counter, which access() and insert() then hand out and advance.
 * Both write the same counter to the record file and to the map, so the order of use survives a
 * restart. Eviction takes the map's first key, as a smaller counter means an older use.
 */
#include "ComponentInformationCache.h"

#include "VyrLoggingCategory.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

VYR_LOGGING_CATEGORY(ComponentInformationCacheLog, "ComponentInformationCacheLog")

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "cache records are written in the machine's (little-endian) order");

ComponentInformationCache::ComponentInformationCache(const QDir& directory, int maxEntries)
    : _dir(directory)
    , _maxEntries(maxEntries)
{
}

void ComponentInformationCache::initializeDirectory()
{
    if (!_dir.exists() && !_dir.mkpath(QStringLiteral("."))) {
        qCWarning(ComponentInformationCacheLog) << "Failed to create dir" << _dir.path();
    }

    QDirIterator it(_dir.path(), QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(QStringLiteral(".meta"))) {
            // The 5 characters cut off are ".meta": "abc.meta" gives the stem "abc" and so the
            // data file "abc.cache".
            const QString stem      = path.left(path.length() - 5);
            const QString cacheFile = stem + QStringLiteral(".cache");
            QFile file(path);
            CacheMetaRecord record;
            bool valid = false;
            if (file.open(QFile::ReadOnly)) {
                // A record counts only when all 16 bytes could be read, magic and version match
                // and its data file exists; a short or foreign file fails here and the pair is
                // deleted below.
                valid = file.read(reinterpret_cast<char*>(&record), sizeof(record)) == sizeof(record)
                        && record.magic == kMagic && record.version == kVersion
                        && QFile::exists(cacheFile);
                file.close();
            }
            if (valid) {
                const QString tag = QFileInfo(path).fileName().chopped(5);
                _tagsByCounter[record.lastAccess] = tag;
                qCDebug(ComponentInformationCacheLog) << "Found cached file:counter" << path << record.lastAccess;
                // Leaves the next counter one past the highest found: records 3, 7 and 5 give 8. A
                // lower value would make newly used entries look older than those of earlier runs.
                if (record.lastAccess >= _nextCounter) {
                    _nextCounter = record.lastAccess + 1;
                }
            } else {
                qCWarning(ComponentInformationCacheLog) << "Validation failed, removing cache files" << path;
                QFile::remove(path);
                QFile::remove(cacheFile);
            }
        } else if (path.endsWith(QStringLiteral(".cache"))) {
            // Listed through its record file.
        } else {
            QFile::remove(path);
        }
    }

    // The entries found may exceed the limit, for instance when it was larger in an earlier run,
    // so eviction runs at once.
    _entryCount = _tagsByCounter.count();
    removeOldEntries();
}

QString ComponentInformationCache::access(const QString& tag)
{
    const QString metaFile  = _metaFileName(tag);
    const QString cacheFile = _cacheFileName(tag);
    if (!QFile::exists(metaFile) || !QFile::exists(cacheFile)) {
        qCDebug(ComponentInformationCacheLog) << "Cache miss for" << tag;
        return QString();
    }

    qCDebug(ComponentInformationCacheLog) << "Cache hit for" << tag;
    bool    havePrevious = false;
    quint64 previousCounter = 0;
    QFile file(metaFile);
    if (!file.open(QFile::ReadWrite)) {
        qCWarning(ComponentInformationCacheLog) << "Failed to open" << metaFile << file.errorString();
    } else {
        CacheMetaRecord record;
        if (file.read(reinterpret_cast<char*>(&record), sizeof(record)) == sizeof(record)) {
            havePrevious    = true;
            previousCounter = record.lastAccess;
            // Only the counter changes; magic and version go back as they were read. The seek to 0
            // makes the write replace the record instead of appending a second one.
            record.lastAccess = _nextCounter;
            file.seek(0);
            if (file.write(reinterpret_cast<const char*>(&record), sizeof(record)) != sizeof(record)) {
                qCWarning(ComponentInformationCacheLog) << "Meta write failed" << metaFile << file.errorString();
            }
        } else {
            qCWarning(ComponentInformationCacheLog) << "Meta read failed" << metaFile << file.errorString();
        }
        file.close();
    }

    // Without this the tag would stay listed under its old counter too, and be evicted as if it
    // had not been used.
    if (havePrevious) {
        _tagsByCounter.remove(previousCounter);
    }
    _tagsByCounter[_nextCounter++] = tag;
    return cacheFile;
}

QString ComponentInformationCache::insert(const QString& tag, const QString& fileName)
{
    const QString metaFile  = _metaFileName(tag);
    const QString cacheFile = _cacheFileName(tag);
    if (QFile::exists(metaFile) || QFile::exists(cacheFile)) {
        qCDebug(ComponentInformationCacheLog) << "Not inserting, entry already exists" << tag;
        QFile::remove(fileName);
        return cacheFile;
    }

    // The data file is moved before its record is written, so a failed move leaves neither a
    // record nor a counted entry behind.
    if (!QFile::rename(fileName, cacheFile)) {
        qCWarning(ComponentInformationCacheLog) << "File rename failed from:to" << fileName << cacheFile;
        return QString();
    }

    CacheMetaRecord record;
    record.lastAccess = _nextCounter;
    QFile file(metaFile);
    if (!file.open(QFile::WriteOnly | QFile::Truncate)) {
        qCWarning(ComponentInformationCacheLog) << "Failed to open" << metaFile << file.errorString();
    } else {
        if (file.write(reinterpret_cast<const char*>(&record), sizeof(record)) != sizeof(record)) {
            qCWarning(ComponentInformationCacheLog) << "Meta write failed" << metaFile << file.errorString();
        }
        file.close();
    }

    _tagsByCounter[_nextCounter++] = tag;
    ++_entryCount;
    removeOldEntries();
    return cacheFile;
}

void ComponentInformationCache::removeOldEntries()
{
    // QMap is sorted by key, so begin() is the least recently used entry: with a limit of 2 and
    // counters 4, 7 and 9, the entry at 4 goes. The empty check ends the loop even if the count
    // and the map disagree.
    while (_entryCount > _maxEntries && !_tagsByCounter.isEmpty()) {
        auto oldest = _tagsByCounter.begin();
        const quint64 counter = oldest.key();
        const QString tag     = oldest.value();
        qCDebug(ComponentInformationCacheLog) << "Removing cache entry num:counter:file" << _entryCount << counter << tag;
        QFile::remove(_metaFileName(tag));
        QFile::remove(_cacheFileName(tag));
        _tagsByCounter.erase(oldest);
        --_entryCount;
    }
}
