#include "SingleInstanceGuard.h"

#include <QCryptographicHash>

namespace {
constexpr int _segmentSize = 8;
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
    if (otherInstanceRunning()) {
        return false;
    }
    _memLock.acquire();
    const bool result = _sharedMem.create(_segmentSize, QSharedMemory::ReadWrite);
    _memLock.release();
    if (!result) {
        release();
        return false;
    }
    return true;
}

void SingleInstanceGuard::release()
{
    _memLock.acquire();
    if (_sharedMem.isAttached()) {
        _sharedMem.detach();
    }
    _memLock.release();
}
