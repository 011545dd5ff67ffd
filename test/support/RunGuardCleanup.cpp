#include "RunGuardCleanup.h"

#include "SingleInstanceGuard.h"

#include <QFile>
#include <QSystemSemaphore>

#include <sys/ipc.h>
#include <sys/sem.h>

namespace RunGuardCleanup {

void removeLeftovers(const QString& key)
{
    {
        // Its construction removes the segments nobody alive is attached to.
        SingleInstanceGuard guard(key);
    }
    // A semaphore object in create mode owns the semaphore: its destruction removes the
    // semaphore and its key file.
    QSystemSemaphore lock(SingleInstanceGuard::hashedKey(key, QStringLiteral("_memLockKey")), 1, QSystemSemaphore::Create);
}

int lockSemaphoreId(const QString& key)
{
    const QString keyFile = SingleInstanceGuard::lockKeyFile(key);
    if (!QFile::exists(keyFile)) {
        return -1;
    }
    const key_t systemKey = ::ftok(QFile::encodeName(keyFile).constData(), 'Q');
    return systemKey == -1 ? -1 : ::semget(systemKey, 1, 0);
}

}
