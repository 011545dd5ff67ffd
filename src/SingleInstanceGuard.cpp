#include "SingleInstanceGuard.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int _segmentSize = 8;

enum class SlotState {
    Free,       ///< no segment at the slot's key
    Running,    ///< a running copy of the program holds it
    Abandoned,  ///< ours, but nobody is attached any more: may be removed
    Taken,      ///< something else: another user's, another size, not readable, or attached
                ///< although its creator is gone (a process that is not a running copy)
};

struct SlotStatus
{
    SlotState state = SlotState::Free;
    int       segmentId = -1;
};

bool _processAlive(pid_t pid)
{
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

SlotStatus _slotStatus(const QString& keyFile)
{
    const QByteArray path = QFile::encodeName(keyFile);
    struct stat fileStatus {};
    if (::stat(path.constData(), &fileStatus) != 0) {
        return {};      // without its key file a slot names no key
    }
    const key_t systemKey = ::ftok(path.constData(), 'Q');
    if (systemKey == -1) {
        return {SlotState::Taken, -1};
    }
    const int id = ::shmget(systemKey, 0, 0);
    if (id == -1) {
        return {errno == ENOENT ? SlotState::Free : SlotState::Taken, -1};
    }
    struct shmid_ds segment {};
    if (::shmctl(id, IPC_STAT, &segment) != 0) {
        return {SlotState::Taken, id};
    }
    if (segment.shm_perm.uid != ::geteuid() || segment.shm_segsz != static_cast<size_t>(_segmentSize)) {
        return {SlotState::Taken, id};
    }
    if (segment.shm_nattch > 0) {
        // A segment that processes are attached to is never removed from under them.
        return {_processAlive(segment.shm_cpid) ? SlotState::Running : SlotState::Taken, id};
    }
    return {SlotState::Abandoned, id};
}

/// Makes the key file when it is missing (with the mode QSharedMemory gives its own key files);
/// false when there is no key file afterwards.
bool _ensureKeyFile(const QString& keyFile)
{
    const QByteArray path = QFile::encodeName(keyFile);
    const int fd = ::open(path.constData(), O_EXCL | O_CREAT | O_RDWR, 0640);
    if (fd != -1) {
        ::close(fd);
        return true;
    }
    return errno == EEXIST;
}

/// Removes an abandoned segment; true when the key is free afterwards.
bool _removeAbandoned(const SlotStatus& status)
{
    return ::shmctl(status.segmentId, IPC_RMID, nullptr) == 0;
}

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
    , _keyFileBase(segmentKeyFile(key, 0))
    , _lockKeyFile(lockKeyFile(key))
    , _memLock(_memLockKey, 1, QSystemSemaphore::Open)
{
    // Bound by its key file: a shared-memory object bound by key would also open a system
    // semaphore of its own, which a killed instance would leave behind.
    _sharedMem.setNativeKey(slotKeyFile(0));

    // Removes the segments that killed instances left behind (nobody alive attached any more);
    // a running instance keeps its segment.
    const bool locked = _lock();
    for (int slot = 0; slot < keySlotCount; ++slot) {
        const QString keyFile = slotKeyFile(slot);
        const SlotStatus status = _slotStatus(keyFile);
        if (status.state == SlotState::Abandoned && _removeAbandoned(status)) {
            QFile::remove(keyFile);
        }
    }
    _unlock(locked);
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    release();
}

QString SingleInstanceGuard::slotKeyFile(int slot) const
{
    return slot == 0 ? _keyFileBase : _keyFileBase + QStringLiteral(".%1").arg(slot);
}

QString SingleInstanceGuard::segmentKeyFile(const QString& key, int slot)
{
    const QString base = _qtKeyFile(QStringLiteral("qipc_sharedmemory_"), hashedKey(key, QStringLiteral("_sharedmemKey")));
    return slot == 0 ? base : base + QStringLiteral(".%1").arg(slot);
}

QString SingleInstanceGuard::lockKeyFile(const QString& key)
{
    return _qtKeyFile(QStringLiteral("qipc_systemsem_"), hashedKey(key, QStringLiteral("_memLockKey")));
}

QString SingleInstanceGuard::_qtKeyFile(const QString& prefix, const QString& key)
{
    // The file name QSharedMemory and QSystemSemaphore derive from a key: their prefix, the
    // key's ASCII letters and the SHA-1 of the key in hex, in the temporary folder.
    QString name = prefix;
    for (const QChar ch : key) {
        if ((ch >= QLatin1Char('a') && ch <= QLatin1Char('z')) || (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z'))) {
            name += ch;
        }
    }
    name += QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex());
    return QDir::tempPath() + QLatin1Char('/') + name;
}

bool SingleInstanceGuard::_lock()
{
    // A semaphore at zero whose last user is gone is nobody's lock (ours are taken with undo, so
    // the count of a killed holder comes back): waiting for it would never end.
    const QByteArray path = QFile::encodeName(_lockKeyFile);
    if (QFile::exists(_lockKeyFile)) {
        const key_t systemKey = ::ftok(path.constData(), 'Q');
        const int id = systemKey == -1 ? -1 : ::semget(systemKey, 1, 0);
        if (id != -1) {
            const int count = ::semctl(id, 0, GETVAL);
            if (count == -1) {
                return false;       // not ours to read, so not ours to take either
            }
            if (count == 0 && !_processAlive(::semctl(id, 0, GETPID))) {
                return false;
            }
        }
    }
    return _memLock.acquire();
}

void SingleInstanceGuard::_unlock(bool locked)
{
    if (locked) {
        _memLock.release();
    }
}

bool SingleInstanceGuard::_instanceInAnySlot() const
{
    for (int slot = 0; slot < keySlotCount; ++slot) {
        if (_slotStatus(slotKeyFile(slot)).state == SlotState::Running) {
            return true;
        }
    }
    return false;
}

bool SingleInstanceGuard::otherInstanceRunning()
{
    if (_sharedMem.isAttached()) {
        return false;
    }
    const bool locked = _lock();
    const bool isRunning = _instanceInAnySlot();
    _unlock(locked);
    return isRunning;
}

bool SingleInstanceGuard::claim()
{
    if (_sharedMem.isAttached()) {
        return true;
    }
    const bool locked = _lock();
    bool created = false;
    if (!_instanceInAnySlot()) {
        // The first slot whose key is free, or can be freed, gets the segment. A key file that
        // is made here may get a number that names a segment already: it is looked at again.
        for (int slot = 0; slot < keySlotCount && !created; ++slot) {
            const QString keyFile = slotKeyFile(slot);
            if (!_ensureKeyFile(keyFile)) {
                continue;
            }
            const SlotStatus status = _slotStatus(keyFile);
            if (status.state == SlotState::Running) {
                break;      // another instance got here without the lock
            }
            if (status.state == SlotState::Taken
                || (status.state == SlotState::Abandoned && !_removeAbandoned(status))) {
                continue;
            }
            _sharedMem.setNativeKey(keyFile);
            created = _sharedMem.create(_segmentSize, QSharedMemory::ReadWrite);
        }
    }
    _unlock(locked);
    return created;
}

void SingleInstanceGuard::release()
{
    const bool locked = _lock();
    if (_sharedMem.isAttached()) {
        _sharedMem.detach();    // removes segment and key file once nobody is attached
    }
    _unlock(locked);
}
