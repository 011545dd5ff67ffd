#pragma once

#include <QSharedMemory>
#include <QString>
#include <QSystemSemaphore>

/// Makes sure that only one copy of the program runs: the running copy holds a small
/// shared-memory segment; a named system semaphore serialises the attach, create and detach
/// steps of processes that start at the same moment.
///
/// System V keys come from the inode of a key file, so a key can name a segment that is not a
/// running copy of this program: one left by a killed copy, one of another user, or one of some
/// other program whose key file happened to get the same number. Only a segment of this
/// program's size, owned by this user, with its creator alive and attached, counts as a running
/// copy. A key that is taken by something else is skipped for the next of a short fixed list of
/// key files, so every start looks in the same places.
class SingleInstanceGuard
{
public:
    explicit SingleInstanceGuard(const QString& key);
    ~SingleInstanceGuard();

    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    bool otherInstanceRunning();
    bool claim();
    void release();

    /// SHA-1 of the UTF-8 bytes of key followed by those of salt, as 40 lower-case hex digits.
    static QString hashedKey(const QString& key, const QString& salt);

    /// The product's key: "Ostrevane" followed by "RunGuardKey".
    static QString defaultKey();

    /// The key in force: defaultKey(), or the value of OSTREVANE_TEST_RUNGUARD_KEY when that
    /// environment variable is set (only the test suite sets it, so that parallel test runs
    /// do not collide with each other or with a running ground station).
    static QString keyInForce();
    static constexpr const char* testKeyEnvironmentVariable = "OSTREVANE_TEST_RUNGUARD_KEY";

    /// Number of key files that are tried in turn.
    static constexpr int keySlotCount = 8;

    /// The key file of slot (0 .. keySlotCount-1). Slot 0 is the file that QSharedMemory
    /// itself derives from the shared-memory key.
    QString slotKeyFile(int slot) const;

    /// The same for key, in the temporary folder in force now.
    static QString segmentKeyFile(const QString& key, int slot);

    /// The key file that QSystemSemaphore makes for the memory lock of key.
    static QString lockKeyFile(const QString& key);

private:
    /// Takes the memory lock; false when the semaphore cannot be had or is at zero with nobody
    /// alive holding it (then the steps run without it rather than refusing or hanging the start).
    bool _lock();
    void _unlock(bool locked);

    static QString _qtKeyFile(const QString& prefix, const QString& key);

    /// True when a running copy holds the segment of one of the slots.
    bool _instanceInAnySlot() const;

    const QString    _key;
    const QString    _memLockKey;
    const QString    _sharedmemKey;
    const QString    _keyFileBase;
    const QString    _lockKeyFile;
    QSharedMemory    _sharedMem;
    QSystemSemaphore _memLock;
};
