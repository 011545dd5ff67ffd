#pragma once

#include <QSharedMemory>
#include <QString>
#include <QSystemSemaphore>

/// Makes sure that only one copy of the program runs: the running copy holds a small
/// shared-memory segment; a named system semaphore serialises the attach, create and detach
/// steps of processes that start at the same moment.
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

private:
    /// Creates the shared memory key file if it is missing; true when it made it.
    bool _makeKeyFile() const;

    const QString    _key;
    const QString    _memLockKey;
    const QString    _sharedmemKey;
    QSharedMemory    _sharedMem;
    QSystemSemaphore _memLock;
};
