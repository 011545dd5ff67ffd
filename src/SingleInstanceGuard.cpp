#include "SingleInstanceGuard.h"

#include <QCryptographicHash>
#include <QFile>

namespace {
constexpr int _segmentSize = 8;
// Each attempt removes an abandoned segment that the key file's system key named.
constexpr int _maxCreateAttempts = 8;
}

QString SingleInstanceGuard::hashedKey(const QString& key, const QString& salt)
{
    QByteArray data;
    data.append(key.toUtf8());
    data.append(salt.toUtf8());
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex());
}

QString SingleInstanceGuard::defaultKey()
{
    return QStringLiteral("Ostrevane") + QStringLiteral("RunGuardKey");
}

QString SingleInstanceGuard::keyInForce()
{
    const QString testKey = qEnvironmentVariable(testKeyEnvironmentVariable);
    return testKey.isEmpty() ? defaultKey() : testKey;
}

SingleInstanceGuard::SingleInstanceGuard(const QString& key)
    : _key(key)
    , _memLockKey(hashedKey(key, QStringLiteral("_memLockKey")))
    , _sharedmemKey(hashedKey(key, QStringLiteral("_sharedmemKey")))
    , _sharedMem(_sharedmemKey)
    , _memLock(_memLockKey, 1, QSystemSemaphore::Open)
{
    // Attaching and detaching once removes a segment that a crashed instance left behind
    // (no process attached any more); a running instance keeps its segment alive.
    _memLock.acquire();
    {
        QSharedMemory fix(_sharedmemKey);
        fix.attach();
    }
    _memLock.release();
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    release();
}

bool SingleInstanceGuard::otherInstanceRunning()
{
    if (_sharedMem.isAttached()) {
        return false;
    }
    _memLock.acquire();
    const bool isRunning = _sharedMem.attach();
    if (isRunning) {
        _sharedMem.detach();
    }
    _memLock.release();
    return isRunning;
}

bool SingleInstanceGuard::claim()
{
    if (_sharedMem.isAttached()) {
        return true;
    }
    _memLock.acquire();
    bool created = false;
    for (int attempt = 0; attempt < _maxCreateAttempts; ++attempt) {
        // The system key of the segment comes from the key file (its file number). A killed
        // instance leaves its segment behind; once its key file is gone too (a removed
        // temporary folder, a cleaned /tmp), a new key file that reuses the file number names
        // that abandoned segment, and create() would fail for an instance that no longer runs.
        // So the key file is made first, then whatever segment it names is removed unless a
        // process is attached to it, and only then is the segment created.
        bool madeKeyFile = _makeKeyFile();
        {
            QSharedMemory abandoned(_sharedmemKey);
            if (abandoned.attach()) {
                abandoned.detach();     // removes segment and key file once nobody is attached
            }
        }
        madeKeyFile = _makeKeyFile() || madeKeyFile;
        if (_sharedMem.attach()) {
            // Another instance holds the segment.
            _sharedMem.detach();
            break;
        }
        created = _sharedMem.create(_segmentSize, QSharedMemory::ReadWrite);
        if (created) {
            break;
        }
        if (_sharedMem.error() != QSharedMemory::AlreadyExists) {
            if (madeKeyFile) {
                QFile::remove(_sharedMem.nativeKey());
            }
            break;
        }
        // A segment appeared at the key of a key file made anew above: the next pass removes it.
    }
    _memLock.release();
    return created;
}

bool SingleInstanceGuard::_makeKeyFile() const
{
    QFile keyFile(_sharedMem.nativeKey());
    if (keyFile.exists()) {
        return false;
    }
    return keyFile.open(QIODevice::WriteOnly);
}

void SingleInstanceGuard::release()
{
    _memLock.acquire();
    if (_sharedMem.isAttached()) {
        _sharedMem.detach();
    }
    _memLock.release();
}
