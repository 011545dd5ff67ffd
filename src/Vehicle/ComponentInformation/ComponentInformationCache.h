#pragma once

#include <QDir>
#include <QLoggingCategory>
#include <QMap>
#include <QObject>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(ComponentInformationCacheLog)

/// Downloaded component metadata files kept on disk, so that a file whose CRC the vehicle
/// announces is downloaded only once. An entry is named by a tag (an opaque file-name stem) and
/// is two files in the cache folder: "<tag>.cache", the data, and "<tag>.meta", a 16-byte record
/// with the entry's last access counter. At most maxEntries entries are kept; the least recently
/// used go first. GUI thread only.
class ComponentInformationCache : public QObject
{
    Q_OBJECT

public:
    ComponentInformationCache(const QDir& directory, int maxEntries);

    /// Creates the folder when missing and rebuilds the entry list from the record files:
    /// invalid pairs and foreign files are deleted. Call once, right after construction.
    void initializeDirectory();

    /// The path of the tag's data file, with its access counter renewed; empty on a miss.
    QString access(const QString& tag);

    /// Moves fileName into the cache as the tag's data file and returns that path. When the tag
    /// exists already, deletes fileName and returns the existing path. Empty when the move failed.
    QString insert(const QString& tag, const QString& fileName);

    /// Evicts least recently used entries while more than maxEntries are counted.
    void removeOldEntries();

    quint64 nextCounterForTesting() const   { return _nextCounter; }
    int     entryCountForTesting() const    { return _entryCount; }
    QList<quint64> countersForTesting() const { return _tagsByCounter.keys(); }

    static constexpr quint32 kMagic   = 0x9a9cad0e;
    static constexpr quint32 kVersion = 0;

private:
    struct CacheMetaRecord {
        quint32 magic   = kMagic;
        quint32 version = kVersion;
        quint64 lastAccess = 0;
    };
    static_assert(sizeof(CacheMetaRecord) == 16, "cache record must be 16 bytes");

    QString _metaFileName(const QString& tag) const     { return _dir.filePath(tag + QStringLiteral(".meta")); }
    QString _cacheFileName(const QString& tag) const    { return _dir.filePath(tag + QStringLiteral(".cache")); }

    QDir                    _dir;
    int                     _maxEntries;
    quint64                 _nextCounter = 0;
    int                     _entryCount  = 0;
    QMap<quint64, QString>  _tagsByCounter;
};
